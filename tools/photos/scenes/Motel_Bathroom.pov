// A small roadside motel bathroom: mint-green wall tiles, a white tub with
// a shower curtain half drawn, a pedestal sink under a mirror, a buzzing
// light bar and a towel folded on the rail.
#include "common.inc"

PhotoCamera(<0.35, 1.6, -1.3>, <-0.1, 1.15, 2.0>, 72)

#declare Wd = 1.1; #declare Ht = 2.4; #declare Dp = 2.3;
#declare Tiles = T_Tiles(color srgb <0.62,0.80,0.70>, color srgb <0.85,0.86,0.82>, 0.15)
// walls: tiles to 1.5 m, painted above
#declare Walls = difference {
  box { <-Wd-0.1, 0, -1.6>, <Wd+0.1, Ht, Dp+0.1> }
  box { <-Wd, 0.001, -1.7>, <Wd, Ht-0.001, Dp> }
}
object { Walls clipped_by { plane { y, 1.5 } } texture { Tiles } }
object { Walls clipped_by { plane { y, 1.5 inverse } } pigment { color srgb <0.92,0.90,0.82> } finish { F_Satin } }
// side walls need the tile grid turned to face x
object { Walls clipped_by { plane { y, 1.5 } } clipped_by { plane { z, Dp-0.01 } } texture { Tiles rotate y*90 } }
box { <-Wd, 1.48, Dp-0.02>, <Wd, 1.52, Dp> pigment { color srgb <0.20,0.40,0.32> } finish { F_Glossy } }
box { <-Wd, Ht, -1.6>, <Wd, Ht+0.1, Dp> pigment { color rgb 0.9 } finish { F_Matte } }
// floor: small hex-ish mosaic approximated by checker
plane { y, 0.001 pigment { checker color srgb <0.92,0.92,0.90>, color srgb <0.30,0.32,0.34> scale 0.05 } finish { F_Satin } }
// tub along the back wall
#declare Tub = difference {
  superellipsoid { <0.2, 0.2> scale <Wd, 0.28, 0.38> translate <0, 0.28, Dp-0.38> }
  superellipsoid { <0.3, 0.3> scale <Wd-0.06, 0.3, 0.32> translate <0, 0.56, Dp-0.38> }
}
object { Tub texture { T_Ceramic } }
// shower curtain on its rail, a sine-folded sheet
cylinder { <-Wd, 2.0, Dp-0.76>, <Wd, 2.0, Dp-0.76>, 0.012 texture { T_Tin } }
box { <-Wd+0.02, 0.5, -0.01>, <0.1, 1.98, 0.01>
  pigment { color srgb <0.92,0.92,0.88> } normal { gradient x 0.8 sine_wave scale 0.12 }
  finish { diffuse 0.7 ambient 0 specular 0.1 } translate z*(Dp-0.76) }
// pedestal sink and mirror on the right wall
union {
  cylinder { <0, 0, 0>, <0, 0.75, 0>, 0.1 }
  difference { sphere { 0, 1 scale <0.28,0.12,0.23> } sphere { 0, 1 scale <0.25,0.1,0.2> translate y*0.03 } plane { y, 0 inverse } translate y*0.82 }
  texture { T_Ceramic }
  translate <Wd-0.3, 0, 0.7>
}
cylinder { <Wd-0.08, 0.86, 0.7>, <Wd-0.2, 0.9, 0.7>, 0.015 texture { T_Tin } }
box { <Wd-0.02, 1.1, 0.45>, <Wd-0.01, 1.7, 0.95> texture { pigment { color rgb 0.3 } finish { reflection 0.9 ambient 0 diffuse 0 } } }
// the light bar over the mirror
box { <Wd-0.1, 1.78, 0.45>, <Wd-0.02, 1.86, 0.95> pigment { color rgb 1 } finish { emission 1.5 diffuse 0 } no_shadow }
light_source { <Wd-0.2, 1.82, 0.7> color rgb 1.0*<1,0.97,0.88> area_light z*0.4, y*0.05, 3, 1 adaptive 0 fade_distance 1.2 fade_power 1 }
Fill(<0, 2.1, 0>, color rgb 0.25*<1,0.97,0.9>, 2)
// towel rail on the left wall with a towel
cylinder { <-Wd+0.05, 1.2, 0.2>, <-Wd+0.05, 1.2, 0.9>, 0.012 texture { T_Tin } }
box { <-Wd+0.03, 0.7, 0.25>, <-Wd+0.08, 1.22, 0.85> pigment { color srgb <0.95,0.95,0.93> } normal { bumps 0.2 scale 0.01 } finish { F_Matte } }
