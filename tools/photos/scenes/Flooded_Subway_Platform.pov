// A disused underground station: white tiled vault, platform edge and
// tracks drowned under still black water that mirrors the last working
// fluorescent tubes; the tunnel mouth fades into darkness.
#include "common.inc"

PhotoCamera(<1.5, 2.55, -12>, <-3.2, 1.0, 10>, 66)

#declare R = 5.2; #declare Len = 40;
// tiled barrel vault (walls and ceiling)
difference {
  cylinder { <0, 0, -20>, <0, 0, Len>, R+0.3 }
  cylinder { <0, 0, -21>, <0, 0, Len+1>, R }
  plane { y, -1 }
  // tunnel mouth at the far end
  box { <-4.2, -1, Len-4>, <-0.2, 3.6, Len+2> }
  texture {
    pigment { function { select(min(abs(x*4-floor(x*4+0.5)), abs(z*6.6-floor(z*6.6+0.5))) - 0.04, 1, 0) }
      color_map { [0 color srgb <0.80,0.80,0.74>] [1 color srgb <0.40,0.40,0.36>] } }
    finish { F_Glossy }
  }
  texture {
    // grime creeping up from the waterline
    pigment { gradient y turbulence 0.05 color_map { [0 color rgbt <0.22,0.2,0.15,0.1>] [0.1 color rgbt <0.3,0.28,0.22,0.5>] [0.16 color rgbt <1,1,1,1>] [1 color rgbt <1,1,1,1>] } scale 12 }
  }
}
// a colour band of tiles with the station name panels
box { <R-0.36, 2.1, -20>, <R-0.3, 2.4, Len> pigment { color srgb <0.12,0.32,0.25> } finish { F_Glossy } }
#for (K, 0, 2)
  union {
    box { <R-0.42, 2.6, -0.9>, <R-0.36, 3.2, 0.9> pigment { color srgb <0.10,0.18,0.38> } finish { F_Glossy } }
    text { ttf "timrom.ttf" "TARN  STREET" 0.02, 0 scale 0.3 rotate y*90 translate <R-0.43, 2.8, 0.75> pigment { color rgb 0.95 } finish { emission 0.1 } }
    translate z*(K*12-4)
  }
#end
// platform on the right, its edge strip still above the water
box { <0.4, -1, -20>, <R, 0.9, Len> texture { T_ConcreteDark } }
box { <0.4, 0.9, -20>, <1.0, 0.92, Len> pigment { color srgb <0.75,0.62,0.16> } finish { F_Satin } }
box { <1.0, 0.9, -20>, <R, 0.91, Len> pigment { checker color srgb <0.32,0.30,0.28>, color srgb <0.36,0.34,0.31> scale 0.6 } finish { F_Wet } }
// benches and a pillar of tiles on the platform
#for (K, 0, 2)
  union {
    box { <3.4, 0.9, -1>, <4.0, 1.35, 1> }
    box { <3.9, 1.35, -1>, <4.0, 1.8, 1> }
    pigment { color srgb <0.35,0.22,0.14> } finish { F_Satin }
    translate z*(K*12+2)
  }
#end
// the flooded track bed: rails just visible under the surface
#for (X, -3.2, -1.2, 1.435)
  box { <X-0.04, -0.3, -20>, <X+0.04, -0.16, Len> texture { T_Rust } }
#end
plane { y, -0.5 pigment { color srgb <0.10,0.09,0.07> } }
plane { y, 0.72
  material {
    texture {
      pigment { color rgbf <0.06,0.08,0.06,0.3> }
      normal { waves 0.12 frequency 0.6 scale 0.8 }
      finish { ambient 0 diffuse 0.08 specular 0.8 roughness 0.002 reflection { 0.08, 0.6 fresnel on } conserve_energy }
    }
    interior { ior 1.33 }
  }
  clipped_by { box { <-R, 0, -20>, <0.4, 1, Len> } }
}
// a signal post and a drifting plank break the surface
union {
  cylinder { <-4.2, -0.5, 18>, <-4.2, 2.6, 18>, 0.06 }
  box { <-4.45, 2.0, 17.95>, <-3.95, 2.9, 18.05> }
  pigment { color srgb <0.12,0.12,0.12> } finish { F_Satin }
}
sphere { <-4.2, 2.2, 17.93>, 0.08 pigment { color srgb <0.5,0.05,0.04> } finish { emission 0.6 } }
box { <-1.2, 0.68, 4>, <-1.0, 0.76, 6.2> rotate y*20 pigment { color srgb <0.35,0.26,0.18> } finish { F_Matte } }
// fluorescent tubes along the crown, a few dead
#for (K, 0, 8)
  #if (mod(K, 3) != 2)
    Tube(<-0.4, 4.6, -8+K*5.2>, <-0.4, 4.6, -6.5+K*5.2>, color rgb <0.85,0.95,0.90>, 0.9)
  #end
  box { <-0.5, 4.66, -8.1+K*5.2>, <-0.3, 4.75, -6.4+K*5.2> pigment { color rgb 0.3 } }
#end
Fill(<0, 3.5, -6>, color rgb 0.2*<0.8,0.95,0.9>, 8)
