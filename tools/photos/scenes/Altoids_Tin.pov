// A mint tin on a desk, lid flipped open on its hinge, a few white mints
// loose in the tray and one on the desk.
#include "common.inc"

PhotoCamera(<-0.9, 3.0, -3.6>, <0.05, 0.2, 0.3>, 30)
SoftLight(<-5, 9, -1>, color rgb 1.3*<1,0.97,0.93>, 4, 7)
light_source { <4, 5, -6> color rgb 0.22 shadowless }
background { color srgb <0.2,0.2,0.2> }

// desk: dark walnut
box { <-20,-0.4,-20>, <20,0,20> T_Wood(color srgb <0.32,0.20,0.12>, color srgb <0.24,0.14,0.08>, 1.2) }

#declare L = 0.95; #declare Wd = 0.60; #declare Hb = 0.17; #declare Hl = 0.05;
#declare Red = texture { pigment { color srgb <0.66,0.08,0.07> }
  finish { diffuse 0.6 ambient 0 specular 0.6 roughness 0.006 reflection { 0.03, 0.2 fresnel on } } }
// rounded-corner slab spanning y -1..1; boxes and cylinders rather than a
// superellipsoid, which costs minutes with reflections at full size
#declare Rc = 0.09;
#declare Shell = union {
  box { <-L/2+Rc, -1, -Wd/2>, <L/2-Rc, 1, Wd/2> }
  box { <-L/2, -1, -Wd/2+Rc>, <L/2, 1, Wd/2-Rc> }
  #for (X, -1, 1, 2) #for (Z, -1, 1, 2)
    cylinder { <X*(L/2-Rc), -1, Z*(Wd/2-Rc)>, <X*(L/2-Rc), 1, Z*(Wd/2-Rc)>, Rc }
  #end #end
}
// tray: a rounded rectangle of tinplate, unprinted inside
union {
  difference {
    object { Shell scale <1, Hb, 1> translate y*Hb }
    object { Shell scale <0.97, Hb, 0.95> translate y*(Hb+0.015) }
    plane { y, Hb inverse }
  }
  texture { T_Tin }
}
// band of red print on the tray's outside
difference {
  object { Shell scale <1.003, Hb*0.7, 1.006> translate y*Hb*0.7 }
  object { Shell scale <0.99, Hb, 0.99> translate y*Hb }
  texture { Red }
}
// lid: hinged at the back edge and opened past upright
union {
  difference {
    object { Shell scale <1.01, Hl, 1.01> }
    object { Shell scale <0.98, Hl, 0.97> translate y*-0.012 }
    plane { y, 0 }
    texture { Red }
  }
  // lettering on the lid (seen from inside it reads mirrored, so it faces up)
  text { ttf "timrom.ttf" "CURIOUSLY STRONG" 0.01, 0 scale 0.055 translate <-0.28,0.52,-0.001> rotate x*90
         pigment { color srgb <0.95,0.92,0.85> } translate y*-0.5 }
  translate z*-Wd/2 rotate x*105 translate <0, Hb, Wd/2>
}
// mints: little chalky discs
// a rounded disc: cylinder core with a torus round its edge
#declare Mint = union {
  cylinder { <0,-0.028,0>, <0,0.028,0>, 0.05 }
  torus { 0.05, 0.025 scale <1,1.1,1> }
  pigment { color srgb <0.95,0.95,0.93> } normal { granite 0.2 scale 0.02 } finish { diffuse 0.85 ambient 0 specular 0.05 } }
#declare Pos = array[9] {
  <-0.30,0.06,-0.12>, <-0.12,0.06,-0.14>, <0.08,0.06,-0.10>, <0.27,0.06,-0.15>,
  <-0.25,0.06,0.10>, <-0.05,0.06,0.08>, <0.15,0.07,0.11>, <0.02,0.11,-0.02>, <0.33,0.06,0.07> }
#for (I, 0, 8)
  object { Mint rotate <I*7, 0, I*11-30> translate Pos[I] }
#end
object { Mint translate <0.72, 0.028, -0.55> }
object { Mint rotate z*8 translate <0.60, 0.03, -0.72> }
