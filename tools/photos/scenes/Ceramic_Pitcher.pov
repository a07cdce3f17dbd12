// A glazed stoneware pitcher on a linen-covered table by a window, the
// window's light wrapping round its belly.
#include "common.inc"

PhotoCamera(<-1.5, 3.6, -7.6>, <-0.1, 1.75, 0>, 36)
SoftLight(<-7, 7, -1>, color rgb 1.35*<1,0.97,0.92>, 5, 9)
light_source { <5, 5, -7> color rgb 0.2 shadowless }
background { color srgb <0.2,0.19,0.17> }

// table with linen, wall behind
box { <-20,-0.5,-10>, <20,0,5>
  pigment { gradient x color_map { [0 color srgb <0.86,0.83,0.76>] [0.5 color srgb <0.83,0.80,0.73>] [1 color srgb <0.86,0.83,0.76>] } scale 0.05 }
  finish { F_Matte } }
box { <-20,0,5>, <20,20,5.2> pigment { color srgb <0.60,0.56,0.50> } finish { F_Matte } }

#declare Glaze = texture {
  pigment { gradient y
    color_map { [0 color srgb <0.55,0.42,0.30>] [0.12 color srgb <0.30,0.42,0.48>] [1 color srgb <0.18,0.30,0.38>] }
    scale 3.6 }
  finish { diffuse 0.6 ambient 0 specular 0.7 roughness 0.004 reflection { 0.04, 0.2 fresnel on } conserve_energy }
}
#declare Profile = lathe {
  cubic_spline 11,
  <0.00,-0.1>, <0.00,0.00>, <0.72,0.00>, <0.95,0.5>, <1.05,1.2>, <0.90,2.0>,
  <0.62,2.55>, <0.60,2.85>, <0.70,3.15>, <0.72,3.25>, <0.6,3.3>
}
// the spout: a tapering half-cone trough, tilted up out of a notch in the rim
#declare Spout = intersection {
  difference {
    cone { <0,0,0>, 0.40, <0.62,0,0>, 0.24 }
    cone { <-0.01,0,0>, 0.35, <0.63,0,0>, 0.20 }
  }
  plane { y, 0 }
  rotate z*28
}
union {
  difference {
    object { Profile }
    object { Profile scale <0.93,1,0.93> translate y*0.08 }
    // notch for the spout
    cylinder { <-0.3, 3.2, 0>, <-1.2, 3.55, 0>, 0.30 }
  }
  object { Spout rotate y*180 translate <-0.42, 3.12, 0> }
  // handle: a flattened ring on the right
  intersection {
    torus { 0.75, 0.10 rotate x*90 scale <0.9,1.2,0.55> translate <1.05,2.1,0> }
    plane { x, 0.95 inverse }
  }
  texture { Glaze }
  rotate y*-20
}
// a sprig of dried lavender on the cloth
cylinder { <1.8,0.03,-1.0>, <3.0,0.03,-0.3>, 0.02 pigment { color srgb <0.45,0.5,0.3> } }
sphere_sweep { linear_spline 4, <2.6,0.05,-0.5>,0.05 <2.75,0.05,-0.42>,0.05 <2.9,0.05,-0.35>,0.05 <3.05,0.05,-0.27>,0.04
  pigment { color srgb <0.45,0.35,0.62> } finish { F_Matte } }
