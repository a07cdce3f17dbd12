// A walk-in closet with wall-to-wall carpet: coats and shirts on a rail,
// shoe boxes on the shelf above, the door ajar letting in a wedge of
// bedroom light across the floor.
#include "common.inc"

PhotoCamera(<0.15, 1.45, -0.95>, <-0.05, 1.15, 1.2>, 72)

#declare Wd = 0.9; #declare Ht = 2.35; #declare Dp = 1.2;
// carpeted floor, painted walls, a fabric-lined back wall
box { <-Wd, -0.05, -1.5>, <Wd, 0, Dp> texture { T_Carpet } }
box { <-Wd-0.05, 0, -1.5>, <-Wd, Ht, Dp> pigment { color srgb <0.82,0.78,0.70> } finish { F_Matte } }
box { <Wd, 0, -1.5>, <Wd+0.05, Ht, Dp> pigment { color srgb <0.82,0.78,0.70> } finish { F_Matte } }
box { <-Wd, 0, Dp>, <Wd, Ht, Dp+0.05> pigment { color srgb <0.50,0.42,0.36> } normal { granite 0.1 scale 0.02 } finish { F_Matte } }
box { <-Wd, Ht, -1.5>, <Wd, Ht+0.05, Dp> pigment { color srgb <0.90,0.88,0.84> } finish { F_Matte } }
// shelf and rail
box { <-Wd, 1.8, 0.6>, <Wd, 1.83, Dp> pigment { color srgb <0.92,0.90,0.86> } finish { F_Satin } }
cylinder { <-Wd, 1.7, 0.85>, <Wd, 1.7, 0.85>, 0.014 texture { T_Tin } }
// clothes: coats and shirts hanging as soft slabs on hangers
#declare Cols = array[9] {
  color srgb <0.20,0.22,0.30>, color srgb <0.55,0.15,0.12>, color srgb <0.80,0.78,0.72>,
  color srgb <0.25,0.35,0.25>, color srgb <0.12,0.12,0.13>, color srgb <0.60,0.48,0.30>,
  color srgb <0.35,0.45,0.62>, color srgb <0.72,0.70,0.66>, color srgb <0.42,0.20,0.25> }
// packed tight on the rail and seen from the side, as in any closet: a coat
// or shirt is a flat slab hanging from rounded shoulders, folds running down
#for (I, 0, 15)
  #local X = -Wd + 0.1 + I*0.106;
  #local L = 0.7 + mod(I*0.37, 1)*0.55;
  #local T = 0.03 + mod(I*0.29, 1)*0.03;
  union {
    // hanger hook over the rail
    torus { 0.025, 0.003 rotate z*90 translate y*0.02 texture { T_Tin } }
    cylinder { <0, -0.005, 0>, <0, -0.05, 0>, 0.003 texture { T_Tin } }
    intersection {
      superellipsoid { <0.25, 0.9> scale <T, 0.22, 0.24> translate y*-0.06 }
      plane { y, -0.06 inverse }
      translate y*-0.0
    }
    box { <-T, -0.06-L, -0.24>, <T, -0.06, 0.24> }
    pigment { Cols[mod(I*4, 9)] }
    normal { gradient z 0.35 sine_wave scale 0.09 turbulence 0.2 }
    finish { F_Matte }
    rotate y*(mod(I*17, 9)-4)
    translate <X, 1.7, 0.85>
  }
#end
// shoe boxes on the shelf above, the door ajar letting in a wedge of
// bedroom light across the floor.
#include "common.inc"

PhotoCamera(<0.15, 1.45, -0.95>, <-0.05, 1.15, 1.2>, 72)

#declare Wd = 0.9; #declare Ht = 2.35; #declare Dp = 1.2;
// carpeted floor, painted walls, a fabric-lined back wall
box { <-Wd, -0.05, -1.5>, <Wd, 0, Dp> texture { T_Carpet } }
box { <-Wd-0.05, 0, -1.5>, <-Wd, Ht, Dp> pigment { color srgb <0.82,0.78,0.70> } finish { F_Matte } }
box { <Wd, 0, -1.5>, <Wd+0.05, Ht, Dp> pigment { color srgb <0.82,0.78,0.70> } finish { F_Matte } }
box { <-Wd, 0, Dp>, <Wd, Ht, Dp+0.05> pigment { color srgb <0.50,0.42,0.36> } normal { granite 0.1 scale 0.02 } finish { F_Matte } }
box { <-Wd, Ht, -1.5>, <Wd, Ht+0.05, Dp> pigment { color srgb <0.90,0.88,0.84> } finish { F_Matte } }
// shelf and rail
box { <-Wd, 1.8, 0.6>, <Wd, 1.83, Dp> pigment { color srgb <0.92,0.90,0.86> } finish { F_Satin } }
cylinder { <-Wd, 1.7, 0.85>, <Wd, 1.7, 0.85>, 0.014 texture { T_Tin } }
// clothes: coats and shirts hanging as soft slabs on hangers
#declare Cols = array[9] {
  color srgb <0.20,0.22,0.30>, color srgb <0.55,0.15,0.12>, color srgb <0.80,0.78,0.72>,
  color srgb <0.25,0.35,0.25>, color srgb <0.12,0.12,0.13>, color srgb <0.60,0.48,0.30>,
  color srgb <0.35,0.45,0.62>, color srgb <0.72,0.70,0.66>, color srgb <0.42,0.20,0.25> }
#for (I, 0, 8)
  #local X = -Wd + 0.12 + I*0.2;
  #local L = 0.65 + mod(I*0.37, 1)*0.5;
  union {
    // hanger hook and shoulders
    torus { 0.02, 0.003 rotate z*90 translate y*0.02 texture { T_Tin } }
    superellipsoid { <0.6, 0.3> scale <0.055, L/2, 0.23> translate y*(-L/2-0.03)
      pigment { Cols[I] } normal { bumps 0.15 scale <0.1,0.02,0.1> } finish { F_Matte } }
    rotate y*(mod(I*17, 9)-4)
    translate <X, 1.7, 0.85>
  }
#end
// shoe boxes on the shelf, and shoes on the carpet
#for (I, 0, 3)
  box { <-Wd+0.05+I*0.42, 1.83, 0.68>, <-Wd+0.42+I*0.42, 1.83+0.12+mod(I,2)*0.02, 1.1>
    pigment { color srgb <0.7+mod(I*0.3,0.25), 0.55+mod(I*0.2,0.2), 0.45> } finish { F_Matte } }
#end
#for (I, 0, 2)
  union {
    superellipsoid { <0.5, 0.5> scale <0.05, 0.04, 0.13> translate <-0.06, 0.04, 0> }
    superellipsoid { <0.5, 0.5> scale <0.05, 0.04, 0.13> translate <0.06, 0.04, 0> }
    pigment { color srgb <0.18,0.10,0.06> } finish { F_Glossy }
    rotate y*(I*8-8) translate <-0.5+I*0.35, 0, 0.55>
  }
#end
// the bedroom light through the door behind the camera
light_source { <0.4, 1.6, -2.5> color rgb 1.6*<1,0.93,0.8> area_light x*0.4, y*1.0, 3, 5 adaptive 1 fade_distance 2 fade_power 1 }
Fill(<0, 2.2, -0.5>, color rgb 0.2*<1,0.93,0.8>, 1.5)
