// The players' tunnel under a stadium stand: raw board-marked concrete,
// a row of caged ceiling lamps, and at the end the blinding green of the
// pitch under floodlights.
#include "common.inc"

PhotoCamera(<0.5, 1.6, -14>, <0, 1.9, 20>, 60)
Daylight(<0.2, 0.7, -1>, color rgb 2.2*<1,0.97,0.9>, color srgb <0.45,0.60,0.85>, color srgb <0.85,0.88,0.92>)

#declare Wd = 2.6; #declare Ht = 3.2; #declare Len = 26;
// the tunnel: box section, the end open to the pitch, the roof stepping up
// under the rake of the stand
difference {
  box { <-Wd-0.4, -0.5, -20>, <Wd+0.4, Ht+0.4, Len> }
  box { <-Wd, 0, -21>, <Wd, Ht, Len+1> }
  texture { pigment { gradient y turbulence 0.02
      color_map { [0 color srgb <0.55,0.54,0.51>] [0.5 color srgb <0.60,0.59,0.56>] [0.96 color srgb <0.58,0.57,0.54>] [1 color srgb <0.46,0.45,0.43>] } scale 0.3 }
    normal { bumps 0.04 scale 0.6 }
    finish { F_Matte } }
}
// floor: dark rubber walkway over concrete
box { <-Wd, -0.1, -20>, <Wd, 0.01, Len> pigment { color srgb <0.22,0.23,0.24> } finish { diffuse 0.7 ambient 0 specular 0.2 roughness 0.03 } }
box { <-1.0, 0.01, -20>, <1.0, 0.015, Len> pigment { color srgb <0.15,0.35,0.22> } finish { F_Satin } }
// handrails and a row of lamps
#for (S, -1, 1, 2)
  cylinder { <S*(Wd-0.08), 1.0, -20>, <S*(Wd-0.08), 1.0, Len>, 0.03 texture { T_Tin } }
#end
#for (K, 0, 5)
  union {
    box { <-0.25, Ht-0.06, -0.1>, <0.25, Ht, 0.1> pigment { color rgb 0.3 } }
    box { <-0.2, Ht-0.08, -0.07>, <0.2, Ht-0.06, 0.07> pigment { color rgb 1 } finish { emission 2 diffuse 0 } no_shadow }
    translate z*(-10+K*6)
  }
  light_source { <0, Ht-0.3, -10+K*6> color rgb 0.5*<1,0.95,0.85> fade_distance 2 fade_power 2 }
#end
// painted sign over the exit
box { <-1.4, Ht-0.7, Len-0.5>, <1.4, Ht-0.2, Len-0.45> pigment { color srgb <0.12,0.20,0.42> } }
text { ttf "timrom.ttf" "HOME" 0.02, 0 scale 0.32 translate <-0.5, Ht-0.6, Len-0.52> pigment { color rgb 0.95 } }
// the pitch, the far stand and the floodlit sky beyond the mouth
plane { y, 0 clipped_by { plane { z, Len inverse } }
  pigment { gradient x color_map { [0 color srgb <0.20,0.50,0.18>] [0.5 color srgb <0.20,0.50,0.18>] [0.5 color srgb <0.26,0.58,0.22>] [1 color srgb <0.26,0.58,0.22>] } scale 6 }
  finish { diffuse 0.9 ambient 0 emission 0.3 } }
box { <-200, 0, Len+70>, <200, 28, Len+90> rotate x*-25
  pigment { bozo scale 0.5 color_map { [0 color srgb <0.4,0.1,0.1>] [0.5 color srgb <0.7,0.7,0.7>] [1 color srgb <0.15,0.2,0.45>] } }
  finish { diffuse 0.8 ambient 0 emission 0.2 } }
Fill(<0, 2.5, -8>, color rgb 0.3*<1,0.95,0.85>, 6)
