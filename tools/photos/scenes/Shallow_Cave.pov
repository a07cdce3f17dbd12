// Looking out of a low sandstone cave towards its mouth: the rough roof
// comes down close overhead, daylight floods in over a sandy floor.
#include "common.inc"

PhotoCamera(<0.3, 0.85, -4.8>, <0.0, 0.75, 4.0>, 68)
Daylight(<-0.3, 0.45, 1>, color rgb 2.4*<1,0.95,0.85>, color srgb <0.38,0.55,0.82>, color srgb <0.85,0.88,0.90>)
// a faint lamp near the camera lifts the rock out of pure black
light_source { <0.6, 1.1, -5.5> color rgb 0.7*<1,0.9,0.75> shadowless fade_distance 4 fade_power 1 }

#declare Fcave = function(x, y, z) {
  1 - sqrt(pow(x/3.2, 2) + pow((y-0.35)/1.45, 2) + pow(z/9.0, 2))
    - 0.32*f_noise3d(x*0.7, y*0.9, z*0.5)
    - 0.06*f_noise3d(x*3.0, y*3.0, z*3.0)
}
isosurface {
  function { -Fcave(x, y, z) }
  contained_by { box { <-6, -0.3, -7>, <6, 3.5, 4.0> } }
  open
  max_gradient 3
  accuracy 0.004
  texture {
    pigment { bozo scale <0.6,0.25,0.6> turbulence 0.4
      color_map {
        [0.0 color srgb <0.42,0.33,0.24>]
        [0.5 color srgb <0.58,0.47,0.34>]
        [1.0 color srgb <0.50,0.43,0.36>] } }
    normal { granite 0.12 scale 0.3 }
    finish { diffuse 0.75 ambient 0 specular 0.04 }
  }
}
// sand floor inside and out
plane { y, 0
  texture {
    pigment { bozo scale 2 color_map { [0 color srgb <0.74,0.64,0.48>] [1 color srgb <0.80,0.71,0.55>] } }
    // soft hummocks of trodden sand
    normal { bumps 0.12 scale <0.5,1,0.3> }
    finish { diffuse 0.8 ambient 0 }
  }
}
// a few fallen stones
#declare Stone = superellipsoid { <0.7,0.7> }
object { Stone scale <0.30,0.18,0.22> rotate y*20 translate <-1.1, 0.12, -1.2>
  pigment { color srgb <0.46,0.38,0.30> } normal { granite 0.2 scale 0.1 } finish { F_Matte } }
object { Stone scale <0.16,0.10,0.13> rotate y*-35 translate <1.0, 0.07, 0.6>
  pigment { color srgb <0.50,0.42,0.33> } normal { granite 0.2 scale 0.1 } finish { F_Matte } }
object { Stone scale <0.45,0.25,0.35> rotate y*50 translate <1.6, 0.15, 2.8>
  pigment { color srgb <0.55,0.46,0.36> } normal { granite 0.2 scale 0.1 } finish { F_Matte } }
// the shore beyond the mouth: a low dune and the sea line
// a rocky headland across the bay
sphere { <-14, -26, 70>, 30 scale <1.4,1,1> pigment { bozo scale 3 color_map { [0 color srgb <0.55,0.50,0.40>] [1 color srgb <0.42,0.48,0.30>] } } finish { F_Matte } }
plane { y, 0.02 clipped_by { plane { z, 40 inverse } }
  pigment { color srgb <0.20,0.38,0.50> } finish { diffuse 0.3 ambient 0 reflection { 0.1, 0.5 fresnel on } specular 0.6 roughness 0.01 } interior { ior 1.33 } }
