// Standing at the bottom of a narrow concrete service shaft and looking up:
// the poured walls, marked by their shutter joints, run thirty metres to the
// daylight of an open grating; a yellow ladder with its safety cage climbs
// one wall, cable trays full of cables another, caged lamps every few
// metres, the wet floor and a drain at our feet.
#include "common.inc"

PhotoCamera(<-0.95, 1.55, -1.0>, <0.35, 12, 0.45>, 76)

#declare Wd = 1.5; #declare Dp = 1.5; #declare Top = 30;
// shaft walls: poured concrete in 1.2 m lifts
difference {
  box { <-Wd-0.3, -0.5, -Dp-0.3>, <Wd+0.3, Top, Dp+0.3> }
  box { <-Wd, 0, -Dp>, <Wd, Top+1, Dp> }
  texture { pigment { gradient y
      color_map { [0 color srgb <0.50,0.49,0.46>] [0.95 color srgb <0.56,0.55,0.52>] [1 color srgb <0.38,0.37,0.35>] } scale 1.2 }
    normal { bumps 0.05 scale 0.8 } finish { F_Matte } }
}
// the open grating at the top and the sky beyond it
union {
  #for (X, -Wd, Wd, 0.12)
    box { <X, Top-0.05, -Dp>, <X+0.02, Top, Dp> }
  #end
  box { <-Wd, Top-0.12, -0.03>, <Wd, Top, 0.03> }
  texture { pigment { color srgb <0.25,0.26,0.27> } finish { F_Satin } }
}
Daylight(<0.2, 1, 0.3>, color rgb 1.1*<1,0.97,0.92>, color srgb <0.45,0.62,0.90>, color srgb <0.82,0.88,0.95>)

// ladder on the far wall with hoops of a safety cage
union {
  cylinder { <-0.22, 0, Dp-0.2>, <-0.22, Top, Dp-0.2>, 0.025 }
  cylinder { <0.22, 0, Dp-0.2>, <0.22, Top, Dp-0.2>, 0.025 }
  #for (K, 0, 99)
    cylinder { <-0.22, 0.3+K*0.3, Dp-0.2>, <0.22, 0.3+K*0.3, Dp-0.2>, 0.016 }
  #end
  #for (K, 0, 18)
    difference { torus { 0.38, 0.015 translate <0, 2.4+K*1.5, Dp-0.45> } plane { z, Dp-0.2 inverse } }
  #end
  #for (A, -60, 60, 40)
    cylinder { <0.38*sin(radians(A)), 2.4, Dp-0.45-0.38*cos(radians(A))>, <0.38*sin(radians(A)), Top, Dp-0.45-0.38*cos(radians(A))>, 0.012 }
  #end
  texture { pigment { color srgb <0.88,0.72,0.10> } finish { F_Satin } }
}
// cable trays up the right-hand wall, loaded with black and grey cables
#for (J, 0, 1)
  union {
    box { <Wd-0.05, 0.4, -1.1+J*0.6>, <Wd, Top, -0.7+J*0.6> texture { T_TinBrushed } }
    box { <Wd-0.2, 0.4, -1.1+J*0.6>, <Wd, Top, -1.08+J*0.6> texture { T_TinBrushed } }
    box { <Wd-0.2, 0.4, -0.72+J*0.6>, <Wd, Top, -0.7+J*0.6> texture { T_TinBrushed } }
    #for (C, 0, 3)
      cylinder { <Wd-0.09, 0.4, -1.04+J*0.6+C*0.09>, <Wd-0.09, Top, -1.04+J*0.6+C*0.09>, 0.035
        pigment { color srgb <0.08+mod(C,2)*0.25,0.08+mod(C,2)*0.25,0.09+mod(C,2)*0.25> } finish { F_Satin } }
    #end
  }
#end
// a conduit and junction boxes on the left wall
cylinder { <-Wd+0.06, 0, -0.5>, <-Wd+0.06, Top, -0.5>, 0.04 texture { T_SteelPainted } }
#for (K, 0, 4)
  box { <-Wd, 1.6+K*6, -0.7>, <-Wd+0.12, 1.9+K*6, -0.3> texture { T_SteelPainted } }
#end
// caged bulkhead lamps every few metres up the left wall
#for (K, 0, 6)
  GlowBulb(<-Wd+0.12, 2.6+K*4, 0.8>, color rgb 1.0*<1,0.92,0.75>, 0.05, 2.2)
#end
// wet floor with a drain grate and a painted step
box { <-Wd, -0.1, -Dp>, <Wd, 0, Dp> pigment { color srgb <0.26,0.26,0.25> } finish { F_Wet } }
box { <0.2, 0.001, -0.3>, <0.6, 0.004, 0.1> pigment { color srgb <0.12,0.12,0.12> } finish { F_Satin } }
Fill(<0, 1.2, -0.5>, color rgb 0.35*<1,0.95,0.85>, 3)
