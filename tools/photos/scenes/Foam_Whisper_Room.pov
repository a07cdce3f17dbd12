// An anechoic test chamber: every surface covered in grey foam wedges, a
// tensioned wire-mesh floor across the middle, a single measurement
// microphone on a stand lit by a work lamp.
#include "common.inc"

PhotoCamera(<-1.6, 1.7, -2.6>, <0.3, 1.0, 1.6>, 74)

#declare Hs = 3.2;  // half size of the chamber
#declare Face = union {
  // 0.6 m grid, each cell's wedges turned 90 degrees from its neighbours'
  #for (U, -5, 5)
    #for (V, -5, 5)
      union {
        #for (I, 0, 2)
          prism { linear_spline 0, 0.6, 4, <-0.1,0>, <0,0.55>, <0.1,0>, <-0.1,0>
            translate <-0.2+I*0.2, -0.3, 0> }
        #end
        #if (mod(U+V+20, 2) = 0) rotate z*90 #end
        translate <U*0.6, V*0.6, 0>
      }
    #end
  #end
}
#declare FoamTex = texture { pigment { color srgb <0.50,0.53,0.60> } finish { diffuse 0.8 ambient 0 } }
object { Face rotate y*180 translate z*Hs texture { FoamTex } }
object { Face rotate y*90 translate x*-Hs texture { FoamTex } }
object { Face rotate y*-90 translate x*Hs texture { FoamTex } }
object { Face rotate x*90 translate y*Hs texture { FoamTex } }
object { Face rotate x*-90 translate y*-Hs texture { FoamTex } }
// wire-mesh floor on a steel frame
union {
  #for (X, -Hs+0.6, Hs-0.6, 0.1)
    cylinder { <X, 0, -Hs+0.6>, <X, 0, Hs-0.6>, 0.003 }
  #end
  #for (Z, -Hs+0.6, Hs-0.6, 0.1)
    cylinder { <-Hs+0.6, 0.003, Z>, <Hs-0.6, 0.003, Z>, 0.003 }
  #end
  texture { T_Tin }
}
// microphone on a tripod stand
union {
  cylinder { <0, 0, 0>, <0, 1.3, 0>, 0.012 }
  #for (A, 0, 240, 120) cylinder { <0, 0.25, 0>, <0.35, 0, 0>, 0.01 rotate y*A } #end
  cylinder { <0, 1.3, 0>, <0, 1.32, -0.18>, 0.008 }
  cylinder { <0, 1.32, -0.18>, <0, 1.32, -0.35>, 0.011 }
  sphere { <0, 1.32, -0.35>, 0.012 }
  texture { pigment { color rgb 0.08 } finish { F_Satin } }
  translate <0.3, 0, 1.0>
}
cylinder { <0.3, 1.32, 0.82>, <0.3, 1.32, 0.65>, 0.0125 texture { T_TinBrushed } }
// the work lamp (out of frame) and a little bounce
light_source { <-1.5, 3.0, -1.5> color rgb 3.2*<1,0.96,0.9> area_light x*0.5, z*0.5, 3, 3 adaptive 1 fade_distance 3 fade_power 1 }
Fill(<0, 1.5, 0>, color rgb 0.6, 3)
