// A plain household bucket standing on a wet concrete yard floor, its wire
// bail standing up over the rim with the grip on top, a sponge beside it.
#include "common.inc"

PhotoCamera(<0, 4.3, -7.6>, <0, 1.55, 0>, 40)
SoftLight(<-6, 10, -4>, color rgb 1.3*<1,0.98,0.95>, 4, 9)
light_source { <4, 5, -8> color rgb 0.25 shadowless }
sky_sphere { pigment { gradient y color_map { [0 color srgb <0.85,0.88,0.92>] [1 color srgb <0.55,0.65,0.80>] } } emission 1 }

plane { y, 0 texture { T_Concrete scale 0.5 } }
box { <-20,0,3.5>, <20,12,3.7> texture { T_ConcreteStained scale 0.6 } }

#declare Rb = 1.0; #declare Rt = 1.3; #declare Hb = 2.2;
#declare Blue = color srgb <0.12,0.36,0.72>;
#declare Plast = texture { pigment { color Blue }
  finish { diffuse 0.7 ambient 0 specular 0.35 roughness 0.02 reflection { 0.02, 0.08 fresnel on } } }
union {
  difference {
    cone { 0, Rb, y*Hb, Rt }
    cone { y*0.06, Rb-0.05, y*(Hb+0.01), Rt-0.05 }
  }
  // rolled rim and stiffening rings
  torus { Rt, 0.06 translate y*Hb }
  torus { Rt-0.02, 0.035 translate y*(Hb-0.25) }
  torus { Rb+0.02, 0.04 translate y*0.04 }
  // handle lugs
  box { <-0.07,-0.12,-0.05>, <0.07,0.12,0.05> translate <Rt-0.03,Hb-0.18,0> }
  box { <-0.07,-0.12,-0.05>, <0.07,0.12,0.05> translate <-Rt+0.03,Hb-0.18,0> }
  texture { Plast }
}
// wire bail: an arch from lug to lug, pivoted a little towards the camera,
// the plastic grip at its crown
union {
  difference {
    torus { Rt+0.02, 0.02 rotate x*90 }
    plane { y, 0 }
    texture { T_Tin }
  }
  cylinder { <-0.3,Rt+0.02,0>, <0.3,Rt+0.02,0>, 0.065 T_Plastic(color srgb <0.12,0.12,0.13>) }
  // the wire hooks through the lugs
  torus { 0.05, 0.015 rotate z*90 translate <Rt+0.02,0,0> texture { T_Tin } }
  torus { 0.05, 0.015 rotate z*90 translate <-Rt-0.02,0,0> texture { T_Tin } }
  rotate x*-20 translate y*(Hb-0.18)
}
// a little water in the bottom catches the light
disc { y*0.5, y, Rb+0.03 material { M_Water } }

// sponge on the floor
superellipsoid { <0.3,0.3> scale <0.45,0.18,0.3> rotate y*25 translate <2.0,0.18,-0.7>
  pigment { color srgb <0.92,0.78,0.18> } normal { granite 0.4 scale 0.05 } finish { F_Matte } }
