// The aisle of an old passenger coach: rows of upholstered seats, luggage
// racks, windows full of passing countryside, ceiling lamps running down to
// the connecting door at the far end.
#include "common.inc"

PhotoCamera(<0.15, 1.65, -1.0>, <0, 1.35, 20>, 70)
Daylight(<-0.8, 0.5, 0.3>, color rgb 1.8*<1,0.96,0.9>, color srgb <0.45,0.62,0.88>, color srgb <0.86,0.90,0.92>)
Fill(<0, 2.2, 4>, color rgb 0.35*<1,0.95,0.88>, 6)
Fill(<0, 2.2, 12>, color rgb 0.35*<1,0.95,0.88>, 6)

#declare Wd = 1.45; #declare Len = 20;
// body shell: walls with a window row, curved roof
difference {
  union {
    box { <-Wd-0.1, 0, -2>, <Wd+0.1, 2.05, Len> }
    cylinder { <0, 1.3, -2>, <0, 1.3, Len>, 1.75 scale <1,0.65,1> translate y*0.45 }
  }
  union {
    box { <-Wd, 0.05, -3>, <Wd, 2.05, Len-0.1> }
    cylinder { <0, 1.3, -3>, <0, 1.3, Len-0.1>, 1.65 scale <1,0.65,1> translate y*0.45 }
  }
  #for (K, 0, 9)
    box { <-Wd-0.5, 0.9, -0.3+K*1.9>, <Wd+0.5, 1.75, 1.1+K*1.9> }
  #end
  // the far door
  box { <-0.4, 0.05, Len-0.5>, <0.4, 1.95, Len+1> }
  texture { pigment { color srgb <0.80,0.76,0.64> } finish { F_Satin } }
}
// lower panelling
box { <-Wd, 0.05, -2>, <-Wd+0.02, 0.9, Len> T_Wood(color srgb <0.45,0.28,0.16>, color srgb <0.36,0.21,0.11>, 0.8) }
box { <Wd-0.02, 0.05, -2>, <Wd, 0.9, Len> T_Wood(color srgb <0.45,0.28,0.16>, color srgb <0.36,0.21,0.11>, 0.8) }
// floor runner
box { <-Wd, 0, -2>, <Wd, 0.06, Len> pigment { color srgb <0.30,0.28,0.26> } finish { F_Matte } }
box { <-0.3, 0.06, -2>, <0.3, 0.065, Len> pigment { color srgb <0.45,0.15,0.12> } normal { granite 0.2 scale 0.02 } finish { F_Matte } }
// seats, two by two, facing forward
#declare Seat = union {
  box { <0, 0.42, 0>, <0.95, 0.55, 0.5> }
  superellipsoid { <0.3,0.3> scale <0.475,0.42,0.08> translate <0.475, 0.95, 0.5> }
  box { <0.3, 1.30, 0.42>, <0.65, 1.38, 0.56> pigment { color srgb <0.9,0.9,0.88> } }
  box { <0.05, 0, 0.1>, <0.9, 0.42, 0.4> pigment { color rgb 0.1 } }
  pigment { bozo scale 0.05 color_map { [0 color srgb <0.18,0.26,0.48>] [1 color srgb <0.22,0.30,0.52>] } }
  finish { diffuse 0.8 ambient 0 specular 0.05 }
}
#for (K, 0, 9)
  object { Seat translate <-Wd+0.05, 0.06, -0.2+K*1.9> }
  object { Seat translate <0.4, 0.06, -0.2+K*1.9> }
#end
// luggage racks
#for (S, -1, 1, 2)
  #for (J, 0, 5)
    cylinder { <S*(Wd-0.05-J*0.07), 1.95, -2>, <S*(Wd-0.05-J*0.07), 1.95, Len>, 0.01 texture { T_Tin } }
  #end
#end
// ceiling lamps
#for (K, 0, 6)
  sphere { <0, 2.35, 1+K*3>, 0.12 scale <1,0.4,1> translate y*1.4 pigment { color rgb 1 } finish { emission 1.5 diffuse 0 } no_shadow }
#end
// countryside outside: fields and a treeline
plane { y, -0.5 pigment { bozo scale 8 color_map { [0 color srgb <0.45,0.55,0.25>] [1 color srgb <0.60,0.62,0.30>] } } finish { F_Matte } }
#for (I, 0, 30)
  sphere { <-40 + mod(I*37, 80)*0 - 30, 2, -20+I*4>, 3 pigment { color srgb <0.22,0.34,0.16> } finish { F_Matte } }
  sphere { <35, 2, -20+I*4+1.5>, 3.2 pigment { color srgb <0.24,0.36,0.17> } finish { F_Matte } }
#end
