// A whitewashed adobe mission church: thick earthen walls, a ceiling of
// round log beams, rows of plain wooden pews, and hard desert sun slanting
// through one high window onto the floor.
#include "common.inc"

PhotoCamera(<1.2, 1.6, -9.5>, <0, 2.4, 10>, 64)
Daylight(<-0.8, 0.9, 0.35>, color rgb 3.0*<1,0.93,0.80>, color srgb <0.40,0.58,0.85>, color srgb <0.85,0.85,0.82>)

#declare Wd = 4.2;
Fill(<0, 5.5, -2>, color rgb 0.55*<1,0.93,0.82>, 6)
Fill(<0, 5.5, 8>, color rgb 0.45*<1,0.93,0.82>, 6)
 #declare Ht = 6.2; #declare Len = 12;
#declare Plaster = texture {
  pigment { bozo scale 1.2 color_map { [0 color srgb <0.86,0.80,0.70>] [1 color srgb <0.92,0.87,0.78>] } }
  normal { bumps 0.12 scale 0.4 }
  finish { diffuse 0.85 ambient 0 }
}
// the shell, with windows in the left wall and a door behind us
difference {
  box { <-Wd-1, -0.2, -12>, <Wd+1, Ht+1, Len+1> }
  box { <-Wd, 0, -11>, <Wd, Ht, Len> }
  #for (K, 0, 2)
    box { <-Wd-2, 3.4, -5+K*5.5>, <-Wd+0.1, 4.8, -4+K*5.5> }
  #end
  texture { Plaster }
}
// round log vigas across the ceiling on their corbels
#for (K, 0, 22)
  cylinder { <-Wd-0.5, Ht-0.2, -10.5+K*1.0>, <Wd+0.5, Ht-0.2, -10.5+K*1.0>, 0.17
    T_Wood(color srgb <0.34,0.22,0.13>, color srgb <0.26,0.16,0.09>, 1) }
#end
box { <-Wd-0.5, Ht-0.42, -11>, <Wd+0.5, Ht-0.38, Len> pigment { color srgb <0.45,0.33,0.2> } finish { F_Matte } translate y*0.43 }
// terracotta tiled floor
plane { y, 0 texture {
  pigment { checker color srgb <0.56,0.34,0.22>, color srgb <0.60,0.37,0.24> scale 0.5 }
  finish { diffuse 0.75 ambient 0 specular 0.15 roughness 0.04 } } }
// pews both sides of the aisle
#declare Pew = union {
  box { <0, 0.42, 0>, <2.9, 0.48, 0.42> }
  box { <0, 0.48, 0.38>, <2.9, 0.95, 0.44> }
  box { <0, 0, 0>, <0.06, 0.95, 0.45> }
  box { <2.84, 0, 0>, <2.9, 0.95, 0.45> }
  T_Wood(color srgb <0.42,0.27,0.15>, color srgb <0.34,0.21,0.11>, 0.6)
}
#for (K, 0, 7)
  object { Pew translate <-Wd+0.4, 0, -4+K*1.2> }
  object { Pew translate <0.7, 0, -4+K*1.2> }
#end
// sanctuary: a raised step, the altar table, a wooden cross on the end wall
box { <-Wd, 0, 7.5>, <Wd, 0.3, Len> texture { Plaster } }
box { <-1.2, 0.3, 9.3>, <1.2, 1.3, 10.2> pigment { color srgb <0.90,0.87,0.80> } finish { F_Matte } }
box { <-1.3, 1.25, 9.2>, <1.3, 1.3, 10.3> pigment { color srgb <0.95,0.94,0.90> } finish { F_Matte } }
union {
  box { <-0.09, 2.2, -0.06>, <0.09, 4.6, 0.06> }
  box { <-0.75, 3.75, -0.06>, <0.75, 3.93, 0.06> }
  T_Wood(color srgb <0.30,0.19,0.10>, color srgb <0.24,0.14,0.07>, 0.5)
  translate z*(Len-0.07)
}
// a niche lit from above in the right wall, with candles
box { <Wd-0.02, 1.2, 3>, <Wd+0.01, 1.23, 3.8> pigment { color srgb <0.9,0.88,0.84> } }
#for (I, 0, 2)
  cylinder { <Wd-0.1, 1.23, 3.2+I*0.2>, <Wd-0.1, 1.45-I*0.04, 3.2+I*0.2>, 0.025 pigment { color srgb <0.95,0.93,0.85> } }
#end
