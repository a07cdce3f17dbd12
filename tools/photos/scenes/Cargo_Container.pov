// Inside an empty steel shipping container, looking out through the open
// doors into a sunny container yard: corrugated walls, plywood floor, the
// door's locking bars in silhouette.
#include "common.inc"

PhotoCamera(<0.25, 1.35, 0.6>, <0, 1.1, 12>, 66)
Daylight(<-0.4, 0.7, -0.6>, color rgb 2.4*<1,0.96,0.9>, color srgb <0.40,0.58,0.85>, color srgb <0.85,0.88,0.90>)
Fill(<0, 1.5, 4>, color rgb 0.25*<1,0.95,0.9>, 5)

#declare Wd = 1.17; #declare Ht = 2.39; #declare Len = 12.0;
// corrugated steel walls and roof: trapezoid ribs as a normal, paint in the pigment
#declare Corr = texture {
  pigment { color srgb <0.72,0.35,0.18> }
  normal { gradient z 1.2 triangle_wave scale 0.28 }
  finish { diffuse 0.7 ambient 0 specular 0.15 roughness 0.04 }
}
difference {
  box { <-Wd-0.05, -0.05, -0.2>, <Wd+0.05, Ht+0.05, Len> }
  box { <-Wd, 0, -1>, <Wd, Ht, Len+1> }
  texture { Corr }
}
box { <-Wd, 0, 0>, <Wd, 0.02, Len>
  pigment { gradient x color_map { [0 color srgb <0.42,0.30,0.18>] [0.97 color srgb <0.48,0.35,0.22>] [1 color srgb <0.3,0.2,0.12>] } scale 0.35 }
  normal { granite 0.1 scale 0.2 } finish { F_Matte } }
// the back wall behind the camera
box { <-Wd, 0, -0.2>, <Wd, Ht, 0> texture { Corr } }
// open doors folded back, with locking bars
#for (S, -1, 1, 2)
  union {
    box { <0, 0, 0>, <0.05, Ht, Wd> texture { Corr } }
    #for (J, 0, 1)
      cylinder { <-0.05, 0.1, 0.3+J*0.5>, <-0.05, Ht-0.1, 0.3+J*0.5>, 0.03 texture { T_SteelPainted } }
    #end
    translate <S*(Wd+0.05), 0, Len>
  }
#end
// lashing rings and a pallet left behind
#for (K, 1, 4)
  torus { 0.04, 0.008 rotate z*90 translate <Wd-0.02, 0.1, K*2.4> texture { T_SteelPainted } }
#end
union {
  #for (I, 0, 4) box { <-0.6, 0.1, I*0.25>, <0.6, 0.13, I*0.25+0.12> } #end
  #for (I, -1, 1) box { <I*0.5-0.05, 0, 0>, <I*0.5+0.05, 0.1, 1.12> } #end
  pigment { color srgb <0.70,0.58,0.40> } finish { F_Matte }
  rotate y*12 translate <0.3, 0.02, 7.5>
}
// the yard outside: asphalt, stacks of containers, cranes
plane { y, 0 pigment { color srgb <0.36,0.36,0.36> } finish { F_Matte } }
#declare Box = box { <0,0,0>, <2.44,2.59,6.1> }
#declare Cols = array[5] { color srgb <0.15,0.30,0.55>, color srgb <0.70,0.15,0.10>, color srgb <0.20,0.45,0.25>, color srgb <0.85,0.65,0.15>, color srgb <0.5,0.5,0.52> }
#for (I, 0, 5)
  #for (J, 0, mod(I*5, 3))
    object { Box texture { pigment { Cols[mod(I*3+J, 5)] } normal { gradient x 0.8 triangle_wave scale 0.3 } finish { F_Matte } }
      translate <-9+I*2.6, J*2.6, 30> }
  #end
#end
union {
  box { <-0.5, 0, -0.5>, <0.5, 30, 0.5> }
  box { <-14, 29, -0.6>, <20, 30.5, 0.6> }
  pigment { color srgb <0.82,0.60,0.12> } finish { F_Matte } translate <8, 0, 55>
}
