// A shoe box turned into a practice amp on a bedroom floor: a speaker cone
// behind a round hole cut in the front, two knobs, a jack, a patch cable.
#include "common.inc"

PhotoCamera(<-2.5, 2.8, -6.4>, <0.15, 0.6, 0>, 42)
SoftLight(<-7, 9, -4>, color rgb 1.2*<1,0.97,0.93>, 5, 7)
light_source { <4, 5, -8> color rgb 0.25 shadowless }
background { color srgb <0.3,0.3,0.3> }

// floorboards and a skirting wall
box { <-30,-0.4,-10>, <30,0,30> T_Wood(color srgb <0.66,0.50,0.34>, color srgb <0.56,0.41,0.27>, 2.5) }
box { <-30,0,4>, <30,30,4.2> pigment { color srgb <0.62,0.68,0.72> } finish { F_Matte } }
box { <-30,0,3.9>, <30,0.5,4> pigment { color srgb <0.92,0.92,0.90> } finish { F_Satin } }

#declare W = 3.2; #declare D = 1.9; #declare H = 1.15;
#declare Card = texture { pigment { color srgb <0.90,0.88,0.84> } finish { F_Matte } }
union {
  // box with lid on, a round hole cut in the long front face
  difference {
    box { <-W/2, 0, -D/2>, <W/2, H, D/2> }
    box { <-W/2+0.02, 0.02, -D/2+0.02>, <W/2-0.02, H+1, D/2-0.02> }
    cylinder { <-0.55, 0.58, -D>, <-0.55, 0.58, 0>, 0.42 }
    texture { Card }
  }
  // lid with its overhang and a printed brand stripe
  difference {
    box { <-W/2-0.03, H-0.25, -D/2-0.03>, <W/2+0.03, H+0.02, D/2+0.03> }
    box { <-W/2-0.01, H-0.3, -D/2-0.01>, <W/2+0.01, H, D/2+0.01> }
    texture { Card }
  }
  box { <-W/2-0.035, H-0.23, -D/2-0.04>, <W/2+0.035, H-0.17, -D/2-0.03> pigment { color srgb <0.85,0.15,0.10> } finish { F_Matte } }
  text { ttf "timrom.ttf" "size 43" 0.01, 0 scale 0.12 translate <1.0, H-0.14, -D/2-0.035> pigment { color srgb <0.2,0.2,0.2> } }
  // the speaker: dark paper cone and dust cap behind the hole
  union {
    cone { <0,0,0.05>, 0.40, <0,0,0.25>, 0.12 open }
    sphere { <0,0,0.2>, 0.1 scale <1,1,0.5> }
    pigment { color srgb <0.10,0.10,0.10> } finish { diffuse 0.6 ambient 0 specular 0.1 }
    translate <-0.55, 0.58, -D/2>
  }
  torus { 0.42, 0.015 rotate x*90 translate <-0.55, 0.58, -D/2-0.005> texture { T_Tin } }
  // knobs and jack on the front
  #local Caption = array[2] { "VOL", "TONE" }
  #for (I, 0, 1)
    union {
      cylinder { <0,0,0>, <0,0,-0.12>, 0.09 }
      cylinder { <0,0,-0.12>, <0,0,-0.13>, 0.075 }
      box { <-0.008,0.02,-0.131>, <0.008,0.08,-0.12> pigment { color rgb 1 } }
      T_Plastic(color srgb <0.08,0.08,0.08>)
      translate <0.45+I*0.45, 0.62, -D/2>
    }
    text { ttf "timrom.ttf" Caption[I] 0.01, 0 scale 0.08 translate <0.38+I*0.43, 0.4, -D/2-0.005> pigment { color srgb <0.15,0.15,0.15> } }
  #end
  cylinder { <1.25,0.35,-D/2>, <1.25,0.35,-D/2-0.06>, 0.05 texture { T_Tin } }
  // 9 V battery clip leads poking out of a slot
  box { <-W/2-0.001, 0.1, -0.2>, <-W/2+0.01, 0.16, 0.0> pigment { color rgb 0.05 } }
  rotate y*-12
}
// the guitar cable snaking off across the floor
sphere_sweep { b_spline 6,
  <1.6, 0.35, -1.2>, 0.035, <1.55, 0.35, -1.15>, 0.035, <1.7, 0.04, -1.7>, 0.035,
  <2.4, 0.04, -2.3>, 0.035, <3.6, 0.04, -1.9>, 0.035, <4.5, 0.04, -2.6>, 0.035
  T_Plastic(color srgb <0.06,0.06,0.06>) }
