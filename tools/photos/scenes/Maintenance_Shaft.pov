// Looking down a narrow concrete service shaft from a grating landing: a
// steel ladder drops past cable trays and caged lamps into the dark.
#include "common.inc"

PhotoCamera(<0.55, 0.0, -0.55>, <0.05, -6, 0.25>, 74)

#declare Wd = 1.3; #declare Dp = 1.1;
// shaft walls, poured concrete with shutter lines
difference {
  box { <-Wd-0.3, -30, -Dp-0.3>, <Wd+0.3, 3, Dp+0.3> }
  box { <-Wd, -31, -Dp>, <Wd, 4, Dp> }
  texture { pigment { gradient y
      color_map { [0 color srgb <0.52,0.51,0.48>] [0.97 color srgb <0.56,0.55,0.52>] [1 color srgb <0.40,0.39,0.37>] } scale 1.2 }
    normal { bumps 0.05 scale 0.8 } finish { F_Matte } }
}
// ladder on the far wall with a safety cage
union {
  cylinder { <-0.22, -30, Dp-0.2>, <-0.22, 1, Dp-0.2>, 0.025 }
  cylinder { <0.22, -30, Dp-0.2>, <0.22, 1, Dp-0.2>, 0.025 }
  #for (K, 0, 100)
    cylinder { <-0.22, 1-K*0.3, Dp-0.2>, <0.22, 1-K*0.3, Dp-0.2>, 0.016 }
  #end
  #for (K, 0, 20)
    difference { torus { 0.38, 0.015 translate <0, 0.5-K*1.5, Dp-0.45> } plane { z, Dp-0.2 inverse } }
  #end
  texture { pigment { color srgb <0.85,0.70,0.12> } finish { F_Satin } }
}
// cable trays and conduits on the side wall
#for (J, 0, 2)
  box { <-Wd, -30, -0.7+J*0.3>, <-Wd+0.08, 3, -0.62+J*0.3> texture { T_TinBrushed } }
  cylinder { <-Wd+0.1, -30, -0.66+J*0.3>, <-Wd+0.1, 3, -0.66+J*0.3>, 0.02
    pigment { color srgb <0.1,0.1,0.1> } finish { F_Satin } }
#end
cylinder { <Wd-0.08, -30, -0.3>, <Wd-0.08, 3, -0.3>, 0.04 texture { T_SteelPainted } }
// caged lamps every few metres, fading downwards
#for (K, 0, 5)
  GlowBulb(<Wd-0.15, -1.5-K*4, 0.5>, color rgb 0.9*<1,0.92,0.75>, 0.05, 1.8)
#end
// the grating landing we stand on, seen at the bottom edge
union {
  #for (X, -Wd, 0.2, 0.05)
    box { <X, -0.64, -Dp>, <X+0.008, -0.6, -0.3> }
  #end
  box { <-Wd, -0.64, -0.32>, <0.2, -0.6, -0.3> }
  texture { pigment { color srgb <0.28,0.29,0.3> } finish { F_Satin } }
}
// bottom of the shaft, a sump with a puddle
box { <-Wd, -30, -Dp>, <Wd, -29.9, Dp> pigment { color srgb <0.2,0.2,0.2> } finish { F_Wet } }
light_source { <0, 2.5, 0> color rgb 0.8*<1,0.95,0.85> fade_distance 3 fade_power 1 }
