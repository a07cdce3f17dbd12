// An old brick-vaulted underground reservoir: rows of square brick piers
// carry shallow arches, a skin of still water reflects them, light comes
// from a single opening in the vault.
#include "common.inc"

PhotoCamera(<-1.0, 1.4, -6>, <2, 2.4, 20>, 66)

#declare S = 4.0;        // pier spacing
#declare PH = 2.8;       // pier height to the springing
#declare Brick = T_Brick(color srgb <0.56,0.30,0.20>, color srgb <0.62,0.58,0.50>)
#declare Pier = box { <-0.35, -1, -0.35>, <0.35, PH, 0.35> }
// vault: a bay of cross vaults repeated; built as a solid with arches cut out
#declare Bays = union {
  #for (I, -3, 4)
    #for (K, -2, 8)
      object { Pier translate <I*S, 0, K*S> }
    #end
  #end
}
object { Bays texture { Brick } }
difference {
  box { <-3.5*S, PH, -2.5*S>, <4.5*S, PH+1.8, 8.5*S> }
  #for (I, -3, 4)
    cylinder { <I*S+S/2, PH, -3*S>, <I*S+S/2, PH, 9*S>, S/2-0.35 scale <1,0.75,1> translate <-(I*S+S/2)*0.0, 0, 0> }
  #end
  #for (K, -2, 8)
    cylinder { <-4*S, PH, K*S+S/2>, <5*S, PH, K*S+S/2>, S/2-0.35 scale <1,0.75,1> }
  #end
  // opening in the vault letting in a shaft of daylight
  cylinder { <2*S+S/2, 0, 4*S+S/2>, <2*S+S/2, 10, 4*S+S/2>, 0.6 }
  // the vaults were rendered in lime: pale, stained by a century of damp
  texture { pigment { bozo scale <0.6,2,0.6> turbulence 0.3
      color_map { [0 color srgb <0.60,0.56,0.48>] [1 color srgb <0.70,0.66,0.58>] } }
    finish { F_Matte } }
}
// water over a silted floor
plane { y, -0.4 pigment { color srgb <0.25,0.22,0.18> } finish { F_Matte } }
plane { y, 0.3 material {
  texture { pigment { color rgbf <0.1,0.13,0.1,0.5> }
    normal { ripples 0.015 frequency 1 scale 3 }
    finish { ambient 0 diffuse 0.03 specular 0.5 roughness 0.003 reflection { 0.25, 0.85 fresnel on } conserve_energy } }
  interior { ior 1.33 } } }
// the daylight falling through the opening, and caged work lamps
light_source { <2*S+S/2, 30, 4*S+S/2> color rgb 3*<1,0.96,0.88> spotlight radius 2 falloff 4 point_at <2*S+S/2, 0, 4*S+S/2> }
GlowBulb(<-0.3, 2.6, 2*S>, color rgb 1.6*<1,0.78,0.48>, 0.07, 3)
GlowBulb(<-0.3, 2.6, 5*S>, color rgb 1.6*<1,0.78,0.48>, 0.07, 3)
GlowBulb(<S-0.3, 2.6, 8*S>, color rgb 1.6*<1,0.78,0.48>, 0.07, 3)
background { color rgb 0.8 }
Fill(<0, 2.5, 2>, color rgb 0.5*<1,0.85,0.65>, 6)
Fill(<3, 2.5, 14>, color rgb 0.5*<1,0.85,0.65>, 8)
