// A vast arched airship shed: ribbed steel arches, a silver airship moored
// inside, the great end doors rolled open onto the airfield.
#include "common.inc"

PhotoCamera(<16, 2.0, -40>, <-4, 16, 40>, 74)
Fill(<0, 25, 0>, color rgb 0.6, 60)
Fill(<-10, 8, 20>, color rgb 0.4, 40)
Daylight(<-0.5, 0.8, 0.6>, color rgb 2.0*<1,0.96,0.88>, color srgb <0.45,0.60,0.82>, color srgb <0.86,0.88,0.90>)

#declare R = 36; #declare Len = 180;
// barrel vault shell with a strip of roof glazing along the crown
difference {
  cylinder { <0,0,-70>, <0,0,Len>, R+0.4 }
  cylinder { <0,0,-71>, <0,0,Len+1>, R }
  plane { y, 0 }
  #for (K, 0, 16)
    box { <-3, R-3, -60+K*14>, <3, R+3, -50+K*14> }
  #end
  texture { pigment { color srgb <0.55,0.56,0.55> } finish { F_Matte } }
}
// lattice ribs every 12 m
#for (K, 0, 20)
  intersection {
    torus { R-0.8, 0.7 rotate x*90 translate z*(-66+K*12) }
    plane { y, 0 inverse }
    texture { pigment { color srgb <0.30,0.32,0.34> } finish { F_Satin } }
  }
#end
// floor
plane { y, 0 texture {
  pigment { gradient x color_map { [0 color srgb <0.50,0.49,0.46>] [0.98 color srgb <0.56,0.55,0.52>] [1 color srgb <0.35,0.34,0.32>] } scale 6 }
  finish { diffuse 0.8 ambient 0 specular 0.15 roughness 0.05 reflection { 0.0, 0.08 fresnel on } } } }
// the airship: a long ellipsoid with fins and a gondola
union {
  sphere { 0, 1 scale <14, 14, 70> texture {
      pigment { gradient z color_map { [0 color srgb <0.78,0.79,0.80>] [0.97 color srgb <0.82,0.83,0.84>] [1 color srgb <0.62,0.63,0.64>] } scale 6 }
      finish { diffuse 0.7 ambient 0 specular 0.5 roughness 0.02 } } }
  // four tail fins
  #for (A, 0, 270, 90)
    prism { linear_spline -0.3, 0.3, 4, <0,-69>, <9,-70>, <9,-63>, <0,-52>
      rotate z*(A+45)
      texture { pigment { color srgb <0.60,0.62,0.64> } finish { F_Satin } } }
  #end
  box { <-2.2, -15.5, -6>, <2.2, -12.8, 10> pigment { color srgb <0.25,0.26,0.28> } finish { F_Satin } }
  rotate y*184 translate <-11, 17.5, 55>
}
// mooring mast lines and a tiny ground crew for scale
cylinder { <-4, 3.5, 62>, <-12, 0, 50>, 0.05 pigment { color rgb 0.2 } }
cylinder { <-4, 3.5, 62>, <6, 0, 50>, 0.05 pigment { color rgb 0.2 } }
#for (I, 0, 3)
  union { cylinder { 0, y*1.5, 0.22 } sphere { y*1.7, 0.16 }
    pigment { color srgb <0.18,0.2,0.25> } finish { F_Matte } translate <-10+I*3.2, 0, 30+I*1.5> }
#end
// airfield beyond the open doors
box { <-400, -1, Len+60>, <400, 8, Len+70> pigment { color srgb <0.40,0.48,0.36> } finish { F_Matte } }
