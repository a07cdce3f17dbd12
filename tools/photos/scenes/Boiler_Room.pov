// A basement boiler room: a big riveted boiler lagged in grey, a tangle of
// painted pipes and valves, pressure gauges, one warm caged lamp and a
// little daylight from a grimy high window.
#include "common.inc"

PhotoCamera(<-2.4, 1.6, -4.2>, <0.8, 1.6, 3>, 66)
Fill(<-1, 2.5, -2>, color rgb 0.3*<1,0.9,0.75>, 5)

#declare Wd = 4; #declare Ht = 3.4;
// room: painted brick walls, concrete floor, ceiling slab
difference {
  box { <-Wd-0.3, -0.3, -6>, <Wd+0.3, Ht+0.3, 6> }
  box { <-Wd, 0, -5.8>, <Wd, Ht, 5.8> }
  box { <-2, 2.6, 5.7>, <-0.8, 3.2, 6.5> }
  T_Brick(color srgb <0.70,0.68,0.60>, color srgb <0.62,0.60,0.55>)
}
plane { y, 0.001 texture { T_ConcreteDark scale 0.8 } }
box { <-Wd, Ht-0.01, -5.8>, <Wd, Ht, 5.8> texture { T_Concrete } }
// the boiler: a horizontal drum on brick saddles with a firebox door
union {
  cylinder { <0, 0, -1.6>, <0, 0, 2.2>, 1.05 }
  sphere { <0, 0, -1.6>, 1.05 scale <1,1,0.25> }
  texture { pigment { color srgb <0.42,0.45,0.44> } normal { bumps 0.05 scale 0.3 } finish { F_Satin } }
  translate <1.3, 1.45, 1.2>
}
#for (K, 0, 8)
  torus { 1.06, 0.02 rotate x*90 translate <1.3, 1.45, -0.3+K*0.35> texture { T_SteelPainted } }
#end
union {
  cylinder { <0,0,0>, <0,0,-0.1>, 0.35 }
  box { <0.2, -0.03, -0.13>, <0.45, 0.03, -0.1> }
  texture { pigment { color srgb <0.10,0.10,0.10> } finish { F_Satin } }
  translate <1.3, 1.1, -0.7>
}
box { <0.3, 0, 0>, <2.3, 0.5, 0.5> T_Brick(color srgb <0.55,0.25,0.15>, color srgb <0.5,0.48,0.44>) }
box { <0.3, 0, 2.2>, <2.3, 0.5, 2.7> T_Brick(color srgb <0.55,0.25,0.15>, color srgb <0.5,0.48,0.44>) }
// flue rising to the ceiling
cylinder { <1.3, 2.4, 2.6>, <1.3, Ht, 2.6>, 0.25 texture { T_Rust } }
// pipe runs: red flow, green return, along the wall and overhead
#macro Pipe(A, B, R, Col)
  union { cylinder { A, B, R } sphere { A, R*1.25 } sphere { B, R*1.25 }
    texture { pigment { color Col } finish { F_Satin } } }
#end
Pipe(<-Wd+0.2, 0.3, 5>, <-Wd+0.2, 3.0, 5>, 0.07, color srgb <0.60,0.12,0.10>)
Pipe(<-Wd+0.2, 3.0, 5>, <-Wd+0.2, 3.0, -5>, 0.07, color srgb <0.60,0.12,0.10>)
Pipe(<-Wd+0.45, 0.3, 5>, <-Wd+0.45, 2.75, 5>, 0.06, color srgb <0.18,0.40,0.22>)
Pipe(<-Wd+0.45, 2.75, 5>, <-Wd+0.45, 2.75, -5>, 0.06, color srgb <0.18,0.40,0.22>)
Pipe(<1.3, 2.5, 0>, <1.3, 3.0, 0>, 0.08, color srgb <0.60,0.12,0.10>)
Pipe(<1.3, 3.0, 0>, <-Wd+0.2, 3.0, 0>, 0.08, color srgb <0.60,0.12,0.10>)
Pipe(<2.6, 0.3, -0.2>, <2.6, 2.9, -0.2>, 0.05, color srgb <0.75,0.62,0.15>)
Pipe(<2.6, 2.9, -0.2>, <2.6, 2.9, -5>, 0.05, color srgb <0.75,0.62,0.15>)
// a handwheel valve and two gauges
torus { 0.16, 0.018 rotate x*90 translate <-Wd+0.45, 1.5, 4.7> pigment { color srgb <0.65,0.1,0.08> } finish { F_Satin } }
#for (I, 0, 1)
  union {
    cylinder { <0,0,0>, <0,0,-0.05>, 0.12 texture { T_Tin } }
    cylinder { <0,0,-0.051>, <0,0,-0.052>, 0.1 pigment { color rgb 0.95 } finish { F_Matte } }
    box { <-0.004, 0, -0.055>, <0.004, 0.08, -0.053> rotate z*(-40+I*75) pigment { color rgb 0.05 } }
    translate <0.9+I*0.8, 2.55, -0.55>
  }
#end
// caged lamp and the high window
GlowBulb(<-1.2, Ht-0.35, 0.5>, color rgb 1.6*<1,0.78,0.45>, 0.07, 2.5)
light_source { <-1.4, 8, 12> color rgb 1.2*<0.9,0.95,1> area_light x*1, y*0.5, 3, 3 adaptive 1 }
box { <-2, 2.6, 5.9>, <-0.8, 3.2, 5.95> pigment { color rgbf <0.7,0.72,0.65,0.7> } finish { diffuse 0.3 ambient 0 } }
// an old bucket and a shovel for the coal days
cone { <-2.5, 0, 1.8>, 0.16, <-2.5, 0.3, 1.8>, 0.2 open texture { T_TinBrushed } }
