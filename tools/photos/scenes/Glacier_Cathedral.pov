// The nave of an ice cave: a tall pointed vault of blue glacier ice with
// rib-like folds, daylight glowing through the thin roof and a bright
// opening at the far end.
#include "common.inc"

PhotoCamera(<0.4, 1.6, -10>, <0, 4.0, 20>, 70)
Daylight(<0.2, 0.6, 1>, color rgb 1.6*<0.95,0.97,1>, color srgb <0.55,0.70,0.90>, color srgb <0.92,0.95,1.0>)
light_source { <0, 9, 10> color rgb 0.5*<0.55,0.8,1.0> shadowless fade_distance 8 fade_power 1 }

// Pointed arch: the intersection of two offset circles, spanning 8 m, 9 m high.
#declare Arch = function(x, y) { max(sqrt(pow(x-2.6,2)+y*y) - 6.6, sqrt(pow(x+2.6,2)+y*y) - 6.6) }
#declare Fvault = function(x, y, z) {
  Arch(x, y) + 0.35*sin(z*1.3 + 0.8*sin(y*0.6)) + 0.45*f_noise3d(x*0.35, y*0.35, z*0.25)
}
isosurface {
  function { -Fvault(x, y, z) }
  contained_by { box { <-9, -0.5, -14>, <9, 9.5, 28> } }
  open
  max_gradient 2.2
  accuracy 0.01
  texture {
    // ice is deep blue low down and glows pale where the roof is thin
    pigment { gradient y turbulence 0.25
      color_map {
        [0.00 color srgb <0.10,0.32,0.52>]
        [0.40 color srgb <0.28,0.60,0.80>]
        [0.75 color srgb <0.62,0.85,0.95>]
        [1.00 color srgb <0.85,0.96,1.00>] }
      scale 9.5 }
    normal { bumps 0.25 scale <0.8,0.4,0.8> }
    finish { diffuse 0.55 ambient 0 emission 0.35 specular 0.6 roughness 0.01
             reflection { 0.03, 0.15 fresnel on } }
  }
}
// trampled snow and meltwater on the floor
plane { y, 0
  texture {
    pigment { bozo scale 1.5 color_map { [0 color srgb <0.80,0.86,0.90>] [1 color srgb <0.92,0.95,0.98>] } }
    normal { bumps 0.15 scale 0.3 }
    finish { diffuse 0.8 ambient 0 specular 0.2 roughness 0.05 }
  }
}
// the opening: bright snowfield beyond
box { <-30,-1,28.5>, <30,0.3,200> pigment { color srgb <0.95,0.97,1.0> } finish { diffuse 1 ambient 0 emission 0.4 } }
