// A basement plant room: two sectional boilers side by side, red cast-iron
// fronts with burner housings, flame windows glowing, pressure gauges and
// thermometers; their flues rise into one breeching under the ceiling;
// pipe runs lagged in white with metal bands, handwheel valves, a
// circulating pump, yellow-and-black hazard paint and a warning sign, lit by
// caged lamps.
#include "common.inc"

PhotoCamera(<-2.3, 1.55, -3.4>, <0.8, 1.45, 1.6>, 64)
Fill(<-1.5, 2.6, -3>, color rgb 0.32*<1,0.92,0.80>, 5)

#declare Wd = 5; #declare Ht = 4.0; #declare Bk = 3.2;
// room: painted block walls, a concrete floor with a painted walkway, slab ceiling
difference {
  box { <-Wd-0.3, -0.3, -6>, <Wd+0.3, Ht+0.3, Bk+0.3> }
  box { <-Wd, 0, -5.8>, <Wd, Ht, Bk> }
  T_Brick(color srgb <0.78,0.77,0.72>, color srgb <0.70,0.69,0.65>)
  scale <1,2,1>
}
plane { y, 0.001 texture { T_ConcreteDark scale 0.8 } }
box { <-Wd, Ht-0.01, -5.8>, <Wd, Ht, Bk> texture { T_Concrete } }
box { <-2.2, 0.001, -5.8>, <-1.95, 0.003, 1.4> pigment { color srgb <0.85,0.70,0.10> } finish { F_Matte } }

#declare RedIron = texture { pigment { color srgb <0.62,0.14,0.10> } normal { bumps 0.04 scale 0.2 } finish { F_Satin } }
#declare Burner = texture { pigment { color srgb <0.26,0.34,0.44> } finish { F_Satin } }
#declare Lagging = texture { pigment { color srgb <0.90,0.89,0.85> } finish { diffuse 0.8 ambient 0 specular 0.05 } }
#declare Band = texture { T_Tin }

// one boiler: a tall cast-iron block with section ribs, a burner housing on
// the front, a glowing flame window, gauges on top of the front, a flue
#macro Boiler(P)
  union {
    // body and its section ribs
    box { <-0.65, 0.15, 0>, <0.65, 1.75, 1.8> texture { RedIron } }
    #for (K, 0, 7)
      box { <-0.68, 0.15, 0.12+K*0.22>, <0.68, 1.78, 0.18+K*0.22> texture { RedIron } }
    #end
    // plinth
    box { <-0.75, 0, -0.05>, <0.75, 0.15, 1.9> texture { T_ConcreteDark } }
    // burner housing with its fan and a cable
    box { <-0.35, 0.55, -0.55>, <0.35, 1.05, 0> texture { Burner } }
    cylinder { <0, 0.8, -0.56>, <0, 0.8, -0.6>, 0.2 texture { T_SteelPainted } }
    // flame window: the fire behind it lights the floor in front
    box { <0.42, 0.30, -0.02>, <0.58, 0.46, 0.01>
      pigment { color rgb <1.0,0.55,0.12> } finish { emission 1.5 diffuse 0 } no_shadow }
    light_source { <0.5, 0.38, -0.15> color rgb 0.6*<1,0.55,0.2> fade_distance 0.5 fade_power 2 }
    // gauges: pressure and temperature
    #for (I, 0, 1)
      union {
        cylinder { <0,0,0>, <0,0,-0.05>, 0.09 texture { T_Tin } }
        cylinder { <0,0,-0.051>, <0,0,-0.052>, 0.075 pigment { color rgb 0.95 } finish { F_Matte } }
        box { <-0.004, 0, -0.056>, <0.004, 0.06, -0.053> rotate z*(-50+I*80) pigment { color rgb 0.05 } }
        translate <-0.3+I*0.6, 1.5, -0.02>
      }
    #end
    // flue from the back of the boiler up into the breeching
    cylinder { <0, 1.75, 1.5>, <0, Ht-0.7, 1.5>, 0.2 texture { T_TinBrushed } }
    translate P
  }
#end
Boiler(<-0.3, 0, 0>)
Boiler(<1.9, 0, 0>)
// the breeching joining both flues and leaving through the wall
box { <-0.6, Ht-0.75, 1.2>, <Wd, Ht-0.25, 1.8> texture { T_TinBrushed } }

// lagged pipes: flow and return from the boiler tops along the wall, with
// metal bands every half metre
#macro Lagged(A, B, R)
  union {
    cylinder { A, B, R texture { Lagging } }
    #local L = vlength(B-A);
    #local D = (B-A)/L;
    #for (S, 0.25, L-0.1, 0.5)
      cylinder { A+D*S, A+D*(S+0.03), R*1.03 texture { Band } }
    #end
  }
#end
Lagged(<-0.3, 1.78, 0.9>, <-0.3, 3.2, 0.9>, 0.11)
Lagged(<1.9, 1.78, 0.9>, <1.9, 3.2, 0.9>, 0.11)
Lagged(<-Wd, 3.2, 0.9>, <Wd, 3.2, 0.9>, 0.12)
Lagged(<-Wd, 2.85, 2.6>, <Wd, 2.85, 2.6>, 0.1)
Lagged(<-Wd+0.3, 0.3, 2.6>, <-Wd+0.3, 2.85, 2.6>, 0.1)
Lagged(<-Wd+0.3, 3.2, -5.5>, <-Wd+0.3, 3.2, 0.9>, 0.12)
// bare red and green pipework lower down, a pump and two handwheel valves
#macro Pipe(A, B, R, Col)
  union { cylinder { A, B, R } sphere { A, R*1.2 } sphere { B, R*1.2 }
    texture { pigment { color Col } finish { F_Satin } } }
#end
Pipe(<-Wd, 0.5, 2.9>, <Wd, 0.5, 2.9>, 0.07, color srgb <0.60,0.12,0.10>)
Pipe(<-Wd, 0.8, 2.95>, <Wd, 0.8, 2.95>, 0.06, color srgb <0.18,0.42,0.22>)
Pipe(<3.4, 0.5, 2.9>, <3.4, 2.85, 2.9>, 0.07, color srgb <0.60,0.12,0.10>)
union {
  cylinder { <0, 0, 0>, <0, 0.35, 0>, 0.17 }
  box { <-0.12, 0.35, -0.12>, <0.12, 0.6, 0.12> }
  texture { pigment { color srgb <0.20,0.45,0.62> } finish { F_Satin } }
  translate <-2.8, 0.5, 2.6>
}
#for (I, 0, 1)
  union {
    torus { 0.16, 0.02 rotate x*90 }
    cylinder { <0,0,0>, <0,0,0.2>, 0.025 }
    pigment { color srgb <0.70,0.10,0.08> } finish { F_Satin }
    translate <-1.2+I*3.6, 1.2, 2.75>
  }
  cylinder { <-1.2+I*3.6, 0.8, 2.95>, <-1.2+I*3.6, 1.2, 2.95>, 0.05 pigment { color srgb <0.60,0.12,0.10> } finish { F_Satin } }
#end
// hazard paint on the plinth edges and a warning sign on the wall
#for (K, 0, 11)
  box { <-1.05+K*0.25, 0.0, -0.09>, <-0.93+K*0.25, 0.15, -0.06>
    pigment { color srgb <0.90,0.75,0.10> } finish { F_Matte } }
#end
union {
  box { <0, 0, 0>, <0.6, 0.4, 0.01> pigment { color srgb <0.95,0.80,0.10> } finish { F_Matte } }
  text { ttf "timrom.ttf" "DANGER" 0.002, 0 scale 0.1 translate <0.1, 0.24, -0.003> pigment { color rgb 0.05 } }
  text { ttf "timrom.ttf" "BOILER HOUSE" 0.002, 0 scale 0.065 translate <0.06, 0.08, -0.003> pigment { color rgb 0.05 } }
  translate <-3.7, 1.9, Bk-0.02>
}
// caged lamps under the ceiling
GlowBulb(<-1.5, Ht-0.45, -0.8>, color rgb 1.7*<1,0.80,0.52>, 0.07, 3.0)
GlowBulb(<2.5, Ht-0.45, -1.5>, color rgb 1.3*<1,0.80,0.52>, 0.07, 3.0)
