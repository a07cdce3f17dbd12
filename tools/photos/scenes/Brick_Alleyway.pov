// A narrow back alley between two old brick buildings after rain: fire
// escapes, a dumpster, drainpipes, wet cobbles shining under a strip of sky.
#include "common.inc"

PhotoCamera(<0.4, 1.6, -10>, <-0.2, 3.2, 20>, 60)
Daylight(<0.35, 1, 0.45>, color rgb 1.8*<1,0.96,0.9>, color srgb <0.55,0.65,0.80>, color srgb <0.85,0.87,0.88>)
Fill(<0, 3, -6>, color rgb 0.25, 10)

#declare Wd = 2.3; #declare Len = 40;
#declare BrickA = T_Brick(color srgb <0.52,0.24,0.16>, color srgb <0.55,0.52,0.47>)
#declare BrickB = T_Brick(color srgb <0.46,0.27,0.20>, color srgb <0.50,0.48,0.45>)
// two building faces with windows
#for (S, -1, 1, 2)
  difference {
    box { <S*Wd, 0, -12>, <S*(Wd+1), 16, Len> }
    #for (F, 0, 3)
      #for (K, 0, 4)
        box { <S*(Wd-0.1), 3+F*3.4, K*7-4>, <S*(Wd+0.2), 4.8+F*3.4, K*7-2.8> }
      #end
    #end
    texture { #if (S < 0) BrickA #else BrickB #end rotate y*90 }
  }
  // dark glazing and stone sills
  #for (F, 0, 3)
    #for (K, 0, 4)
      box { <S*(Wd+0.15), 3+F*3.4, K*7-4>, <S*(Wd+0.2), 4.8+F*3.4, K*7-2.8>
        pigment { color srgb <0.10,0.12,0.14> } finish { F_Glossy } }
      box { <S*(Wd-0.08), 2.92+F*3.4, K*7-4.1>, <S*(Wd+0.1), 3.0+F*3.4, K*7-2.7>
        pigment { color srgb <0.70,0.68,0.62> } finish { F_Matte } }
    #end
  #end
  // drainpipe
  cylinder { <S*(Wd-0.1), 0, 6*(S+1)+1>, <S*(Wd-0.1), 16, 6*(S+1)+1>, 0.06 texture { T_SteelPainted } }
#end
// fire escape on the left wall: landings and rails
#for (F, 0, 2)
  union {
    box { <-Wd, 3+F*3.4-0.1, 2.5>, <-Wd+1.0, 3+F*3.4-0.05, 6.5> }
    #for (Z, 2.5, 6.5, 0.25)
      cylinder { <-Wd+1.0, 3+F*3.4, Z>, <-Wd+1.0, 3+F*3.4+0.9, Z>, 0.012 }
    #end
    cylinder { <-Wd+1.0, 3+F*3.4+0.9, 2.5>, <-Wd+1.0, 3+F*3.4+0.9, 6.5>, 0.025 }
    cylinder { <-Wd+0.5, 3+F*3.4, 6.3>, <-Wd+0.5, 3+(F+1)*3.4, 3.0>, 0.02 }
    pigment { color srgb <0.12,0.12,0.12> } finish { F_Satin }
  }
#end
// wet cobbles, with rain standing in the hollows
#declare Cobbles = texture {
  pigment { cells scale 0.18 color_map { [0 color srgb <0.28,0.27,0.26>] [1 color srgb <0.36,0.34,0.32>] } }
  normal { crackle 0.4 scale 0.18 }
  finish { diffuse 0.6 ambient 0 specular 0.5 roughness 0.01 reflection { 0.03, 0.3 fresnel on } }
}
#declare Puddle = texture {
  pigment { color srgb <0.10,0.10,0.11> }
  finish { diffuse 0.2 ambient 0 specular 0.8 roughness 0.002 reflection { 0.25, 0.9 fresnel on } }
}
plane { y, 0 texture { bozo turbulence 0.4 scale <1.2,1,3>
  texture_map { [0 Cobbles] [0.62 Cobbles] [0.64 Puddle] [1 Puddle] } } }
// a green dumpster and a few bags
union {
  box { <0, 0.15, 0>, <1.1, 1.3, 1.8> }
  box { <-0.02, 1.3, -0.02>, <1.12, 1.38, 1.82> rotate z*-4 }
  pigment { color srgb <0.13,0.32,0.20> } finish { F_Satin }
  translate <Wd-1.25, 0, 9>
}
sphere { <Wd-0.5, 0.3, 11.3>, 0.4 scale <1,0.8,1> pigment { color srgb <0.06,0.06,0.07> } finish { F_Glossy } }
sphere { <Wd-0.9, 0.3, 11.6>, 0.35 scale <1,0.85,1> pigment { color srgb <0.06,0.06,0.07> } finish { F_Glossy } }
// lamp over a back door
GlowBulb(<-Wd+0.3, 3.0, 14>, color rgb 1.2*<1,0.8,0.5>, 0.08, 3)
// the street at the alley's end
difference {
  box { <-40, 0, Len+8>, <40, 14, Len+9> }
  #for (F, 0, 3) #for (K, -6, 6) box { <K*3-0.6, 1.5+F*3.2, Len+7>, <K*3+0.6, 3.3+F*3.2, Len+8.3> } #end #end
  pigment { color srgb <0.78,0.72,0.62> } finish { F_Matte }
}
box { <-40, 0, Len+8.3>, <40, 14, Len+8.5> pigment { color srgb <0.15,0.17,0.2> } finish { F_Glossy } }
box { <-40, -0.01, Len>, <40, 0.0, Len+8> pigment { color srgb <0.32,0.32,0.33> } finish { F_Matte } }
