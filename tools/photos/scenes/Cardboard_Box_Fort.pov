// A kids' fort built from moving boxes in a living room: flaps for a
// door and a cut-out window, a blanket roof, a torch glowing inside,
// crayon drawings on the walls.
#include "common.inc"

PhotoCamera(<-1.1, 0.75, -1.7>, <0.2, 0.48, 0.3>, 56)
Fill(<-1, 2.3, -1.5>, color rgb 0.6*<1,0.95,0.88>, 3)
light_source { <-4, 3.5, 2> color rgb 1.3*<1,0.95,0.85> area_light z*1.2, y*1.2, 4, 4 adaptive 1 }

// living room: floorboards, a wall, a sofa behind the fort
box { <-10, -0.1, -10>, <10, 0, 10> T_Wood(color srgb <0.62,0.46,0.30>, color srgb <0.52,0.37,0.22>, 2.5) }
box { <-10, 0, 2.6>, <10, 3, 2.7> pigment { color srgb <0.80,0.76,0.66> } finish { F_Matte } }
union {
  superellipsoid { <0.2,0.2> scale <1.2,0.25,0.45> translate <0,0.35,0> }
  superellipsoid { <0.2,0.2> scale <1.2,0.35,0.15> translate <0,0.75,0.35> }
  pigment { color srgb <0.35,0.42,0.50> } finish { F_Matte }
  translate <1.7, 0, 2.0>
}
// the boxes: walls of card with flaps
#macro CardBox(P, S, R)
  union {
    difference { box { <0,0,0>, S } box { <0.01,0.01,0.01>, S-<0.01,-0.1,0.01> } }
    box { <0, S.y-0.002, S.z*0.49>, <S.x, S.y, S.z*0.51> pigment { color srgb <0.80,0.72,0.55> } }
    texture { T_Cardboard }
    rotate y*R translate P
  }
#end
// back wall and sides from big boxes, a window cut in one
difference {
  union {
    CardBox(<-0.6, 0, 0.6>, <0.6, 0.8, 0.55>, 0)
    CardBox(<0.0, 0, 0.6>, <0.6, 0.8, 0.55>, 0)
    CardBox(<-0.62, 0, -0.3>, <0.5, 0.7, 0.85>, 0)
  }
  box { <-0.7, 0.3, -0.1>, <-0.4, 0.55, 0.2> }
}
// a door flap hanging open at the front
box { <0.15, 0, -0.3>, <0.16, 0.7, 0.3> texture { T_Cardboard } rotate y*-50 translate <0.45, 0, -0.3> }
CardBox(<0.6, 0, -0.3>, <0.5, 0.75, 0.9>, 0)
// blanket roof sagging over the top
#declare Blanket = height_field {
  // flat where the box tops hold it, hanging down past the edges, a few folds
  function 96, 96 { 1 - pow(max(abs(2*x-1), abs(2*y-1)), 5) + 0.03*sin(x*30) + 0.03*sin(y*23) }
  smooth
  translate <-0.5, -1.0, -0.5> scale <1.9, 0.45, 1.6> translate <0.2, 0.8, 0.3>
}
object { Blanket
  pigment { gradient x color_map { [0 color srgb <0.70,0.18,0.15>] [0.5 color srgb <0.70,0.18,0.15>] [0.5 color srgb <0.90,0.85,0.75>] [1 color srgb <0.90,0.85,0.75>] } scale 0.2 }
  finish { F_Matte } }
// crayon drawing on the front box
box { <0.7, 0.25, -0.305>, <1.0, 0.55, -0.301> pigment { color srgb <0.96,0.96,0.93> } finish { F_Matte } }
sphere { <0.85, 0.46, -0.31>, 0.04 pigment { color srgb <0.95,0.75,0.1> } }
box { <0.74, 0.28, -0.312>, <0.96, 0.3, -0.31> pigment { color srgb <0.2,0.6,0.2> } }
text { ttf "timrom.ttf" "KEEP OUT" 0.005, 0 scale 0.06 translate <0.68, 0.6, -0.31> pigment { color srgb <0.8,0.1,0.1> } }
// torchlight glowing from inside
light_source { <0.2, 0.3, 0.3> color rgb 0.8*<1,0.85,0.6> fade_distance 0.4 fade_power 2 }
// a stuffed bear peeking out
union {
  sphere { <0, 0.15, 0>, 0.12 } sphere { <0, 0.33, 0>, 0.09 }
  sphere { <-0.06, 0.41, 0>, 0.035 } sphere { <0.06, 0.41, 0>, 0.035 }
  pigment { color srgb <0.55,0.38,0.22> } normal { bumps 0.3 scale 0.01 } finish { F_Matte }
  translate <0.35, 0, -0.45>
}
