// A kids' fort built from big moving boxes on a living-room rug: walls with
// castle notches cut along the top, an arched doorway with its flap folded
// back, a round window, packing tape on the seams, a paper flag on a stick,
// a striped blanket thrown over the back half as a roof and a torch glowing
// inside.
#include "common.inc"

PhotoCamera(<-1.05, 0.9, -1.95>, <0.3, 0.42, 0.3>, 56)
Fill(<-1.2, 2.2, -2.0>, color rgb 0.55*<1,0.95,0.88>, 3)
// daylight from a window off to the left
light_source { <-4, 3.2, -0.5> color rgb 1.2*<1,0.96,0.88> area_light z*1.2, y*1.2, 4, 4 adaptive 1 }

// the living room: floorboards, a rug, walls on two sides, a skirting board
box { <-10, -0.1, -10>, <10, 0, 10> T_Wood(color srgb <0.62,0.46,0.30>, color srgb <0.52,0.37,0.22>, 2.5) }
box { <-1.6, 0, -1.4>, <1.9, 0.008, 1.9> pigment { color srgb <0.45,0.55,0.62> } finish { F_Matte } }
box { <-10, 0, 2.4>, <10, 2.6, 2.5> pigment { color srgb <0.86,0.82,0.72> } finish { F_Matte } }
box { <3.2, 0, -10>, <3.3, 2.6, 2.5> pigment { color srgb <0.86,0.82,0.72> } finish { F_Matte } }
box { <-10, 2.6, -10>, <10, 2.7, 10> pigment { color srgb <0.95,0.94,0.92> } finish { F_Matte } }
box { <-10, 0, 2.38>, <10, 0.1, 2.4> pigment { color srgb <0.95,0.94,0.90> } finish { F_Satin } }
// the sofa the blanket came from
union {
  superellipsoid { <0.2,0.2> scale <1.1,0.22,0.42> translate <0,0.3,0> }
  superellipsoid { <0.2,0.2> scale <1.1,0.34,0.14> translate <0,0.72,0.3> }
  pigment { color srgb <0.34,0.42,0.30> } finish { F_Matte }
  translate <2.0, 0, 1.85>
}

#declare Card = texture { T_Cardboard }
#declare Tape = texture { pigment { color srgb <0.78,0.64,0.40> } finish { diffuse 0.6 ambient 0 specular 0.4 roughness 0.01 } }
#declare T = 0.012; // board thickness

// one wall panel of the fort: a flat sheet of board Wd wide, Ht tall, its
// top cut into castle notches, lying in the x-y plane
#macro FortWall(Wd, Ht, Notches)
  difference {
    box { <0, 0, 0>, <Wd, Ht, T> }
    #local N = Notches;
    #for (K, 0, N-1)
      box { <(K+0.25)*Wd/N, Ht-0.1, -0.1>, <(K+0.75)*Wd/N, Ht+0.1, 0.1> }
    #end
    texture { Card }
  }
#end

// front wall with the arched door and a round window
#declare FrontW = 1.3; #declare WallH = 0.85;
union {
  difference {
    object { FortWall(FrontW, WallH, 5) }
    union { box { <0.32, -0.1, -0.1>, <0.72, 0.42, 0.1> } cylinder { <0.52, 0.42, -0.1>, <0.52, 0.42, 0.1>, 0.2 } }
    cylinder { <1.02, 0.5, -0.1>, <1.02, 0.5, 0.1>, 0.1 }
  }
  // the door flap, hinged at the door's left side and folded out
  box { <0, 0, 0>, <0.4, 0.42, T> texture { Card } rotate y*-115 translate <0.32, 0, 0> }
  // a strip of tape down the seam and round the window
  box { <0.84, 0, -0.003>, <0.89, WallH-0.1, 0> texture { Tape } }
  // crayon sign above the door
  box { <0.35, 0.66, -0.004>, <0.74, 0.76, -0.001> pigment { color srgb <0.97,0.96,0.92> } finish { F_Matte } }
  text { ttf "timrom.ttf" "KEEP OUT" 0.002, 0 scale 0.065 translate <0.37, 0.685, -0.006>
    pigment { color srgb <0.80,0.12,0.10> } finish { F_Matte } }
  // a crayon sun and grass on the box side
  disc { <1.02, 0.74, -0.003>, -z, 0.045 pigment { color srgb <0.96,0.76,0.10> } finish { F_Matte } }
  box { <0.92, 0.05, -0.003>, <1.25, 0.08, -0.001> pigment { color srgb <0.22,0.58,0.20> } finish { F_Matte } }
  translate <-0.35, 0, -0.35>
}
// side walls and back wall
object { FortWall(1.25, WallH, 5) rotate y*-90 translate <-0.35, 0, -0.35> }
object { FortWall(1.25, WallH, 5) rotate y*-90 translate <0.95, 0, -0.35> }
object { FortWall(FrontW, WallH, 5) translate <-0.35, 0, 0.9> }
// tape along the corners
box { <-0.365, 0, -0.37>, <-0.335, WallH-0.1, -0.33> texture { Tape } }
box { <0.935, 0, -0.37>, <0.965, WallH-0.1, -0.33> texture { Tape } }
// a paper flag on a dowel at the front corner
union {
  cylinder { <0.93, 0, -0.33>, <0.93, 1.35, -0.33>, 0.008 pigment { color srgb <0.70,0.55,0.35> } finish { F_Matte } }
  box { <0.93, 1.12, -0.331>, <1.2, 1.32, -0.329> pigment { color srgb <0.85,0.15,0.12> } finish { F_Matte } }
}

// the blanket roof over the back half, sagging between the walls and
// hanging over the sides
#declare Blanket = height_field {
  function 96, 96 { 1 - pow(abs(2*x-1), 6) - 0.25*pow(y, 3) + 0.025*sin(x*28) + 0.02*sin(y*19) }
  smooth
  translate <-0.5, -1.0, -0.5> scale <1.5, 0.3, 0.9> translate <0.3, WallH+0.03, 0.5>
}
object { Blanket
  pigment { gradient z color_map { [0 color srgb <0.22,0.38,0.52>] [0.8 color srgb <0.22,0.38,0.52>]
                                   [0.8 color srgb <0.90,0.84,0.60>] [1 color srgb <0.90,0.84,0.60>] } scale 0.3 }
  finish { F_Matte } }

// torchlight inside, seen through the doorway and the window
light_source { <0.3, 0.25, 0.35> color rgb 0.9*<1,0.85,0.6> fade_distance 0.35 fade_power 2 }
// a pillow and a stuffed bear inside the door
superellipsoid { <0.4,0.4> scale <0.22,0.07,0.15> translate <0.2, 0.07, 0.3> pigment { color srgb <0.85,0.80,0.90> } finish { F_Matte } }
union {
  sphere { <0, 0.13, 0>, 0.1 } sphere { <0, 0.29, 0>, 0.075 }
  sphere { <-0.05, 0.36, 0>, 0.028 } sphere { <0.05, 0.36, 0>, 0.028 }
  pigment { color srgb <0.58,0.40,0.22> } finish { F_Matte }
  translate <0.05, 0, -0.05>
}
