// Two tin cans joined by a taut string across a kitchen table: the near can
// lies on its side facing us, the far one stands at the other end.
#include "common.inc"

PhotoCamera(<-1.6, 2.2, -5.0>, <0.8, 0.7, 2.0>, 42)
SoftLight(<-6, 9, 2>, color rgb 1.25*<1,0.97,0.92>, 5, 7)
light_source { <3, 4, -8> color rgb 0.25 shadowless }
// a low fill from the lens side so the near can's mouth is not a black hole
light_source { <-2.5, 0.6, -4> color rgb 0.35*<1,0.97,0.92> shadowless }
background { color srgb <0.25,0.24,0.22> }

box { <-30,-0.4,-10>, <30,0,30> T_Wood(color srgb <0.72,0.56,0.38>, color srgb <0.62,0.46,0.30>, 3) }
box { <-30,0,14>, <30,30,14.2> pigment { color srgb <0.70,0.72,0.66> } finish { F_Matte } }

#declare R = 0.42; #declare H = 1.0;
#declare Can = union {
  difference {
    cylinder { 0, y*H, R }
    cylinder { y*0.03, y*(H+0.1), R-0.01 }
    normal { gradient y 0.5 scale 0.09 }
  }
  torus { R-0.004, 0.012 translate y*H }
  torus { R-0.004, 0.012 translate y*0.015 }
  texture { T_Tin }
}
#declare Label = difference {
  cylinder { y*0.12, y*(H-0.12), R+0.003 }
  cylinder { 0, y*H, R-0.002 }
}
// near can lying on its side, bottom towards the camera's left
union {
  object { Can }
  object { Label pigment { color srgb <0.85,0.72,0.20> } finish { F_Satin } }
  // knot showing through the punched hole in the bottom
  sphere { 0, 0.03 scale <1,0.6,1> translate y*-0.01 pigment { color srgb <0.85,0.80,0.68> } }
  rotate z*90 rotate y*-20 translate <0, R, 0>
}
// far can standing, its label green
union {
  object { Can }
  object { Label pigment { color srgb <0.25,0.45,0.25> } finish { F_Satin } }
  rotate x*-90 translate <0, R, 0> rotate y*10 translate <2.6, 0, 6.0>
}
// the string, slightly sagging between the two cans
sphere_sweep { b_spline 5,
  <-0.5, R, -1.2>, 0.01,
  <0.0, R, 0.0>, 0.01,
  <1.3, R+0.05, 3.0>, 0.01,
  <2.55, R, 5.9>, 0.01,
  <3.8, R, 8.8>, 0.01
  pigment { color srgb <0.88,0.84,0.74> } finish { F_Matte } }
