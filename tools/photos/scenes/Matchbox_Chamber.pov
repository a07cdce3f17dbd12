// A kitchen matchbox with its drawer half pulled out, matches lying in rows,
// one burnt match beside it on an old wooden table.
#include "common.inc"

PhotoCamera(<-1.0, 2.8, -3.6>, <0.15, 0.15, 0.0>, 32)
SoftLight(<-6, 8, -2>, color rgb 1.25*<1,0.96,0.9>, 4, 7)
light_source { <4, 5, -6> color rgb 0.22 shadowless }
background { color srgb <0.16,0.15,0.14> }

box { <-20,-0.4,-20>, <20,0,20> T_Wood(color srgb <0.55,0.40,0.26>, color srgb <0.45,0.31,0.19>, 1.5) }

#declare L = 1.1; #declare Wd = 0.7; #declare Hb = 0.32; #declare T = 0.012;
// the outer sleeve: printed paper over card, striking strips on the sides
union {
  difference {
    box { <-L/2, 0, -Wd/2>, <L/2, Hb, Wd/2> }
    box { <-L, T, -Wd/2+T>, <L, Hb-T, Wd/2-T> }
  }
  box { <-L/2+0.0, Hb-0.001, -Wd/2+0.06>, <L/2, Hb+0.001, Wd/2-0.06>
    pigment { color srgb <0.90,0.83,0.55> } finish { F_Matte } }
  text { ttf "timrom.ttf" "SAFETY MATCHES" 0.01, 0 scale 0.085 rotate x*90 translate <-0.38, Hb+0.003, 0.06>
    pigment { color srgb <0.12,0.14,0.35> } }
  text { ttf "timrom.ttf" "average contents 40" 0.01, 0 scale 0.05 rotate x*90 translate <-0.2, Hb+0.003, -0.1>
    pigment { color srgb <0.12,0.14,0.35> } }
  box { <-L/2+0.04, 0.04, -Wd/2-0.001>, <L/2-0.04, Hb-0.04, -Wd/2+0.001>
    pigment { color srgb <0.30,0.18,0.12> } normal { granite 0.4 scale 0.01 } finish { F_Matte } }
  pigment { color srgb <0.15,0.20,0.45> } finish { F_Matte }
  rotate y*-8
}
// the drawer, pulled out towards the right
#declare Match = union {
  box { <-0.45,-0.012,-0.012>, <0.4,0.012,0.012> pigment { color srgb <0.88,0.76,0.55> } finish { F_Matte } }
  sphere { <0.43,0,0>, 1 scale <0.045,0.02,0.02> translate <0.415,0,0> pigment { color srgb <0.62,0.08,0.06> }
    finish { diffuse 0.7 ambient 0 specular 0.15 } }
}
union {
  difference {
    box { <-L/2+0.02, T, -Wd/2+T+0.003>, <L/2-0.02, Hb-T-0.004, Wd/2-T-0.003> }
    box { <-L/2+0.03, T+0.01, -Wd/2+T+0.013>, <L/2-0.03, Hb, Wd/2-T-0.013> }
    pigment { color srgb <0.82,0.74,0.58> } finish { F_Matte }
  }
  #for (I, 0, 11)
    #for (K, 0, 1)
      object { Match rotate x*(I*13+K*5) translate <(K=0 ? 0 : 0.02)*(I-5), 0.04+K*0.025, -0.27+I*0.049> }
    #end
  #end
  translate x*0.55 rotate y*-8
}
// a spent match
union {
  box { <-0.45,-0.012,-0.012>, <0.2,0.012,0.012> pigment { color srgb <0.85,0.74,0.55> } finish { F_Matte } }
  box { <0.2,-0.011,-0.011>, <0.4,0.011,0.011> pigment { color srgb <0.08,0.07,0.06> } }
  sphere { <0.42,0,0>, 0.02 pigment { color srgb <0.05,0.05,0.05> } }
  rotate y*30 translate <-0.6, 0.012, -0.75>
}
