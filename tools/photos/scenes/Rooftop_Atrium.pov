// A glass-roofed atrium on top of an office block: a steel-and-glass
// ridge roof over a stone floor, tall potted trees, galleries on two sides
// and the afternoon sky beyond the panes.
#include "common.inc"

PhotoCamera(<-5.5, 1.7, -11>, <1.5, 5.0, 8>, 68)
Daylight(<0.5, 0.85, 0.4>, color rgb 1.5*<1,0.96,0.9>, color srgb <0.35,0.55,0.85>, color srgb <0.80,0.86,0.92>)
Fill(<0, 6, -2>, color rgb 0.15, 14)

#declare Wd = 8; #declare Ht = 7; #declare Len = 14;
// pale stone floor with a reflective polish
plane { y, 0 texture {
  pigment { checker color srgb <0.58,0.56,0.52>, color srgb <0.54,0.52,0.48> scale 1.2 }
  finish { diffuse 0.7 ambient 0 specular 0.3 roughness 0.01 reflection { 0.03, 0.15 fresnel on } } } }
// solid walls left and at the back, a gallery with glass balustrade
#declare Stone = texture { pigment { color srgb <0.74,0.70,0.64> } finish { F_Matte } }
difference {
  box { <-Wd-0.4, 0, -14>, <-Wd, Ht, Len> }
  #for (K, 0, 3) box { <-Wd-1, 0, -8+K*5.5>, <-Wd+1, 2.6, -6+K*5.5> } #end
  texture { Stone }
}
box { <-Wd, 0, Len>, <Wd, Ht, Len+0.4> texture { Stone } }
box { <-Wd, 3.4, 8>, <Wd, 3.7, Len> texture { Stone } }
box { <-Wd, 3.7, 7.98>, <Wd, 4.7, 8.0> material { M_Glass } }
cylinder { <-Wd, 4.7, 7.99>, <Wd, 4.7, 7.99>, 0.03 texture { T_Tin } }
// right side: full-height glazing onto the city
#for (K, -7, 7)
  box { <Wd-0.05, 0, K*2-0.04>, <Wd+0.05, Ht, K*2+0.04> texture { T_SteelPainted } }
#end
box { <Wd-0.08, 0, -14>, <Wd+0.08, 0.3, Len> texture { T_SteelPainted } }
// the glazed ridge roof: two slopes of purlins and mullions; glass is left
// out of the roof panes so the sky reads clean through them
#declare RoofSide = union {
  #for (K, -7, 7)
    box { <0, -0.06, K*2-0.05>, <Wd+0.3, 0.06, K*2+0.05> }
  #end
  #for (J, 0, 4)
    box { <J*Wd/4-0.04, -0.08, -14>, <J*Wd/4+0.04, 0.08, Len> }
  #end
  texture { pigment { color srgb <0.85,0.86,0.86> } finish { F_Satin } }
}
object { RoofSide rotate z*18 translate y*Ht }
object { RoofSide scale <-1,1,1> rotate z*-18 translate y*Ht }
// potted trees
#macro Tree(P, S)
  union {
    cylinder { 0, y*0.8, 0.5 pigment { color srgb <0.30,0.30,0.32> } finish { F_Satin } }
    cylinder { 0, y*2.8*S, 0.07 pigment { color srgb <0.35,0.25,0.18> } }
    #for (I, 0, 7)
      sphere { <sin(I*2.1)*0.6, 2.6*S+mod(I,3)*0.35, cos(I*2.1)*0.6>*<1,1,1>, 0.7*S
        pigment { color srgb <0.20,0.38,0.16> } normal { bumps 0.6 scale 0.15 } finish { F_Satin } }
    #end
    translate P
  }
#end
Tree(<-5.5, 0, 2>, 1.0)
Tree(<-5.5, 0, 9>, 0.9)
Tree(<4.5, 0, 11>, 1.1)
Tree(<6.0, 0, -3>, 0.8)
Tree(<-6.5, 0, -6>, 1.2)
// planters of low shrubs along the glazing
#for (K, -4, 3)
  union {
    box { <6.2, 0, K*2.5-1>, <7.6, 0.5, K*2.5+1> pigment { color srgb <0.35,0.33,0.30> } finish { F_Satin } }
    #for (J, 0, 3)
      sphere { <6.9+sin(J+K)*0.3, 0.6, K*2.5-0.6+J*0.4>, 0.35
        pigment { color srgb <0.22,0.40,0.18> } normal { bumps 0.5 scale 0.1 } finish { F_Matte } }
    #end
  }
#end
// a low bench and a couple of tables
box { <-1.5, 0.4, 3>, <1.5, 0.46, 3.5> T_Wood(color srgb <0.62,0.45,0.28>, color srgb <0.52,0.36,0.21>, 1) }
#for (X, -1.3, 1.3, 2.6) box { <X-0.05, 0, 3.05>, <X+0.05, 0.4, 3.45> texture { T_Tin } } #end
#for (I, 0, 1)
  union {
    cylinder { <0,0,0>, <0,0.72,0>, 0.04 }
    cylinder { <0,0.72,0>, <0,0.75,0>, 0.4 }
    texture { pigment { color srgb <0.92,0.92,0.9> } finish { F_Satin } }
    translate <2+I*2.2, 0, -1+I*3>
  }
#end
// towers beyond the glass
#for (I, 0, 4)
  box { <30, 0, -40+I*22>, <42, 40+mod(I*13,25), -28+I*22>
    pigment { color srgb <0.62,0.66,0.72> } finish { diffuse 0.7 ambient 0 reflection 0.1 } }
#end
plane { y, -0.01 pigment { color srgb <0.5,0.5,0.5> } }
