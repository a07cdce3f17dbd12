// Standing on the deck of a concrete skate bowl in a park, late afternoon:
// steel coping round the lip, smooth grey transitions sprayed with tags and
// pieces, one wall in the sun and the other in shade, a board on the flat.
#include "common.inc"

PhotoCamera(<-4.6, 1.7, -6.6>, <0.8, -1.3, 1.2>, 66)
Daylight(<-0.8, 0.5, 0.35>, color rgb 2.3*<1,0.9,0.76>, color srgb <0.35,0.55,0.85>, color srgb <0.88,0.85,0.80>)
Fill(<0, 1, 0>, color rgb 0.12*<0.8,0.9,1>, 8)

// the pit: a rounded-rectangle bowl with deep, smooth transitions
#declare Pit = superellipsoid { <0.3, 0.5> scale <6.5, 2.6, 4.6> }
#declare Concrete = texture {
  pigment { bozo scale 1.5 color_map { [0 color srgb <0.66,0.65,0.62>] [1 color srgb <0.72,0.71,0.68>] } }
  normal { bumps 0.03 scale 0.5 }
  finish { diffuse 0.8 ambient 0 specular 0.12 roughness 0.04 }
}
#declare Paint = pigment {
  bozo turbulence 0.7 octaves 4 scale <1.4,0.7,1.4>
  color_map {
    [0.00 color rgbt <0.15,0.55,0.85,0>]
    [0.16 color rgbt <0.15,0.55,0.85,0>]
    [0.16 color rgbt <1,1,1,1>]
    [0.40 color rgbt <1,1,1,1>]
    [0.40 color rgbt <0.95,0.75,0.10,0>]
    [0.53 color rgbt <0.95,0.75,0.10,0>]
    [0.53 color rgbt <0.10,0.10,0.10,0>]
    [0.55 color rgbt <0.10,0.10,0.10,0>]
    [0.55 color rgbt <1,1,1,1>]
    [0.74 color rgbt <1,1,1,1>]
    [0.74 color rgbt <0.85,0.20,0.45,0>]
    [0.88 color rgbt <0.55,0.30,0.75,0>]
    [0.88 color rgbt <1,1,1,1>]
    [1.00 color rgbt <1,1,1,1>] }
}
difference {
  box { <-16, -4, -14>, <16, 0, 14> }
  object { Pit }
  texture { Concrete }
  // layers of spray paint on the walls: ragged fills where it covers, bare
  // concrete where it does not; the lip and the flat bottom stay clean
  texture {
    pigment { gradient y
      pigment_map {
        [0.00 color rgbt 1]
        [0.19 color rgbt 1]
        [0.19 Paint]
        [0.82 Paint]
        [0.82 color rgbt 1]
        [1.00 color rgbt 1] }
      scale 2.6 translate y*-2.6 }
    finish { diffuse 0.75 ambient 0 specular 0.2 roughness 0.03 }
  }
}
// paint on the walls: letters and fills carved onto a thin skin of the pit
#declare Skin = difference { object { Pit scale 1.0 } object { Pit scale 0.996 } }
#macro Tag(Str, Sc, Rot, Pos, Col)
  intersection {
    text { ttf "timrom.ttf" Str 30, 0 translate z*-15 scale <Sc, Sc, 1> rotate Rot translate Pos }
    object { Skin }
    pigment { color Col } finish { diffuse 0.75 ambient 0 specular 0.2 roughness 0.03 }
  }
#end
#macro Spray(P, R, Col)
  intersection { sphere { P, R } object { Skin } pigment { color Col } finish { diffuse 0.75 ambient 0 specular 0.2 roughness 0.03 } }
#end
Tag("SKATE", 1.5, <0, 90, 0>, <0, -1.9, 3.8>, color srgb <0.08,0.08,0.10>)
Tag("ZOOT", 1.3, <0, 0, 0>, <-1.5, -1.9, 0>, color srgb <0.90,0.25,0.15>)
Tag("kR1", 0.8, <0, -30, 0>, <-3.5, -1.5, 0>, color srgb <0.20,0.70,0.35>)
Tag("wax", 0.6, <0, 0, 0>, <0.5, -1.2, 0>, color srgb <0.95,0.95,0.95>)
// steel pool coping and a band of blue tile just under it
#declare Rim = difference { object { Pit scale <1.004, 0.03, 1.006> } object { Pit scale <0.99, 0.1, 0.985> } }
object { Rim texture { T_Tin } }
intersection { object { Skin } plane { y, -0.07 inverse } plane { y, -0.32 }
  pigment { gradient x color_map { [0 color srgb <0.12,0.35,0.60>] [0.92 color srgb <0.12,0.35,0.60>] [0.92 color srgb <0.8,0.8,0.78>] [1 color srgb <0.8,0.8,0.78>] } scale 0.15 }
  finish { F_Glossy } }
// a skateboard on the flat bottom
union {
  superellipsoid { <0.2,0.2> scale <0.40,0.02,0.11> pigment { color srgb <0.85,0.30,0.10> } finish { F_Satin } }
  #for (X, -1, 1, 2)
    #for (Z, -1, 1, 2)
      cylinder { <X*0.28,-0.06,Z*0.07>, <X*0.28,-0.06,Z*0.11>, 0.027 pigment { color srgb <0.92,0.9,0.8> } }
    #end
  #end
  rotate y*30 translate <0.3, -2.5, -0.2>
}
// grass and trees round the park, a chain-link fence post line
plane { y, -0.02 clipped_by { box { <-16,-1,-14>, <16,1,14> inverse } }
  pigment { bozo scale 3 color_map { [0 color srgb <0.34,0.46,0.20>] [1 color srgb <0.40,0.52,0.24>] } } finish { F_Matte } }
#for (I, 0, 9)
  union {
    cylinder { 0, y*3, 0.25 pigment { color srgb <0.30,0.22,0.15> } }
    #for (J, 0, 9)
      sphere { <sin(J*2.4)*2.2, 4+mod(J*1.7, 3), cos(J*2.4)*2.0>, 2.0+mod(J*0.7, 1)
        pigment { color srgb <0.18+mod(J*0.05,0.08), 0.30+mod(I*0.03,0.06), 0.13> } normal { bumps 0.7 scale 0.5 } finish { F_Matte } }
    #end
    translate <-30+I*7.5, 0, 24+mod(I*7,6)>
  }
#end
#for (I, 0, 12)
  cylinder { <-16+I*2.7, 0, 13.5>, <-16+I*2.7, 2, 13.5>, 0.03 texture { T_Tin } }
#end
