// An opened coffee can on the studio sweep, lid leaning against it, a few
// beans spilled: the can's mouth faces the camera a little so the ribbed
// inside shows where the echo lives.
#include "common.inc"

PhotoCamera(<0.9, 2.6, -5.2>, <0, 0.75, 0>, 34)
StudioSweep(color srgb <0.80,0.77,0.72>)
StudioLights(<-4, 7, -3>, color rgb 1.3*<1,0.97,0.92>, <2, 3, -8>, color rgb 0.25)

#declare R = 0.5;
#declare H = 1.4;
// Ribbed steel body: rings pressed into the wall.
#declare Body = difference {
  cylinder { 0, y*H, R }
  cylinder { y*0.04, y*(H+0.1), R-0.012 }
  normal { gradient y 0.6 scale 0.12 }
}
#declare Label = texture {
  pigment { gradient y
    color_map {
      [0.00 color srgb <0.12,0.10,0.09>]
      [0.16 color srgb <0.12,0.10,0.09>]
      [0.16 color srgb <0.70,0.14,0.08>]
      [0.84 color srgb <0.70,0.14,0.08>]
      [0.84 color srgb <0.12,0.10,0.09>]
      [1.00 color srgb <0.12,0.10,0.09>] }
    scale H*0.8 translate y*H*0.1 }
  finish { diffuse 0.7 ambient 0 specular 0.25 roughness 0.02 }
}
union {
  object { Body texture { T_Tin } }
  // paper label wrapped around the middle
  difference {
    cylinder { y*0.14, y*(H-0.14), R+0.004 }
    cylinder { y*0.1, y*H, R-0.001 }
    texture { Label }
  }
  // lettering on the wrap, turned to face the lens
  union {
    PrintOnCylinder("COFFEE", "timrom.ttf", 0.17, 0.66, R, color srgb <0.96,0.90,0.78>)
    PrintOnCylinder("DARK ROAST - 500 g", "timrom.ttf", 0.06, 0.50, R, color srgb <0.96,0.90,0.78>)
    rotate y*-12
  }
  // rolled rims
  torus { R-0.004, 0.014 translate y*H texture { T_Tin } }
  torus { R-0.004, 0.014 translate y*0.02 texture { T_Tin } }
}

// lid leaning on the right
difference {
  cylinder { 0, y*0.06, R+0.025 }
  cylinder { y*0.015, y*0.1, R+0.005 }
  T_Plastic(color srgb <0.55,0.38,0.22>)
  translate <1.05, 0, 0.1>
}

// spilled beans
#declare Bean = union {
  difference { sphere { 0, 1 scale <0.06,0.035,0.045> } box { <-1,-1,-0.004>, <1,1,0.004> } }
  pigment { color srgb <0.20,0.11,0.06> }
  finish { diffuse 0.6 ambient 0 specular 0.5 roughness 0.01 }
}
object { Bean rotate y*20  translate <-0.75, 0.03, -0.40> }
object { Bean rotate y*80  translate <-0.62, 0.03, -0.55> }
object { Bean rotate y*-30 translate <-0.88, 0.03, -0.62> }
object { Bean rotate <0,140,20> translate <-0.55, 0.035, -0.28> }
object { Bean rotate y*5   translate <0.35, 0.03, -0.72> }
