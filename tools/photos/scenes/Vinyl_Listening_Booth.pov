// A record shop's listening booth: slatted wood walls, a turntable on a
// shelf with a record spinning, headphones hanging, a crate of LPs and a
// warm pendant lamp.
#include "common.inc"

PhotoCamera(<0.1, 1.55, -1.25>, <-0.15, 1.05, 1.0>, 66)
Fill(<0, 2.0, -0.8>, color rgb 0.35*<1,0.9,0.75>, 3)

#declare Wd = 0.85; #declare Ht = 2.3; #declare Dp = 1.0;
// slatted walls
#declare Slats = texture {
  pigment { gradient x color_map {
      [0 color srgb <0.20,0.12,0.07>] [0.12 color srgb <0.55,0.36,0.20>] [0.9 color srgb <0.50,0.32,0.18>] [1 color srgb <0.20,0.12,0.07>] } scale 0.09 }
  normal { gradient x 0.6 scale 0.09 }
  finish { F_Satin }
}
box { <-Wd, 0, Dp>, <Wd, Ht, Dp+0.05> texture { Slats } }
box { <-Wd-0.05, 0, -1.5>, <-Wd, Ht, Dp> texture { Slats rotate y*90 } }
box { <Wd, 0, -1.5>, <Wd+0.05, Ht, Dp> texture { Slats rotate y*90 } }
box { <-Wd, Ht, -1.5>, <Wd, Ht+0.05, Dp> pigment { color srgb <0.15,0.12,0.10> } }
box { <-Wd, -0.05, -1.5>, <Wd, 0, Dp> texture { T_Carpet } }
// shelf with the turntable
box { <-Wd, 0.86, 0.35>, <Wd, 0.9, Dp> T_Wood(color srgb <0.30,0.20,0.12>, color srgb <0.24,0.15,0.08>, 0.5) }
union {
  box { <-0.23, 0, -0.18>, <0.23, 0.09, 0.18> pigment { color srgb <0.08,0.08,0.08> } finish { F_Glossy } }
  cylinder { <-0.05, 0.09, 0>, <-0.05, 0.1, 0>, 0.15 texture { T_TinBrushed } }
  // the record with its red label
  cylinder { <-0.05, 0.1, 0>, <-0.05, 0.103, 0>, 0.15
    pigment { color srgb <0.03,0.03,0.03> } normal { onion 0.3 scale 0.004 translate x*-0.05 } finish { F_Glossy } }
  cylinder { <-0.05, 0.103, 0>, <-0.05, 0.104, 0>, 0.045 pigment { color srgb <0.75,0.12,0.10> } }
  // tonearm
  cylinder { <0.17, 0.09, 0.12>, <0.17, 0.14, 0.12>, 0.018 texture { T_Tin } }
  cylinder { <0.17, 0.13, 0.12>, <0.02, 0.12, -0.09>, 0.006 texture { T_Tin } }
  translate <-0.1, 0.9, 0.65>
}
// headphones on a hook
union {
  difference { torus { 0.09, 0.012 rotate x*90 } plane { y, -0.02 } }
  cylinder { <-0.1, -0.05, 0>, <-0.07, -0.05, 0>, 0.045 }
  cylinder { <0.07, -0.05, 0>, <0.1, -0.05, 0>, 0.045 }
  pigment { color srgb <0.08,0.08,0.09> } finish { F_Satin }
  rotate y*15 translate <0.5, 1.45, Dp-0.1>
}
// crate of records on the floor
union {
  difference { box { <0,0,0>, <0.36,0.3,0.36> } box { <0.02,0.02,0.02>, <0.34,0.4,0.34> } T_Wood(color srgb <0.6,0.45,0.28>, color srgb <0.5,0.36,0.2>, 0.5) }
  #for (I, 0, 12)
    box { <0.03, 0.02, 0.03+I*0.024>, <0.33, 0.33, 0.045+I*0.024>
      pigment { color srgb <mod(I*0.37,1)*0.7+0.1, mod(I*0.61,1)*0.5+0.1, mod(I*0.23,1)*0.6+0.15> } finish { F_Satin } }
  #end
  rotate y*-10 translate <-0.7, 0, 0.0>
}
// posters and the pendant lamp
box { <-0.55, 1.35, Dp-0.01>, <-0.15, 1.95, Dp> pigment { color srgb <0.85,0.55,0.18> } finish { F_Matte } }
box { <-0.50, 1.55, Dp-0.012>, <-0.20, 1.85, Dp-0.01> pigment { color srgb <0.15,0.18,0.30> } finish { F_Matte } }
cylinder { <0.05, Ht, 0.2>, <0.05, 1.85, 0.2>, 0.004 pigment { color rgb 0.05 } }
difference { cone { <0.05, 1.85, 0.2>, 0.03, <0.05, 1.72, 0.2>, 0.14 } cone { <0.05, 1.84, 0.2>, 0.025, <0.05, 1.715, 0.2>, 0.135 }
  pigment { color srgb <0.15,0.35,0.30> } finish { F_Satin } }
light_source { <0.05, 1.76, 0.2> color rgb 1.2*<1,0.82,0.55> fade_distance 0.8 fade_power 2
  spotlight radius 50 falloff 80 point_at <0.05, 0, 0.2> }
