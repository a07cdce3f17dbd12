// The glass-roofed atrium at the top of an office block, seen from its
// marble floor: galleries with glass balustrades run round three storeys on
// two sides, a pale marble wall with tall windows on the others, a ridge
// roof of glass overhead with its roof lights propped open to the sky,
// planters and trees on the floor.
#include "common.inc"

PhotoCamera(<-7.2, 1.6, -7.6>, <1.2, 6.2, 4.5>, 70)
Daylight(<0.35, 0.9, 0.25>, color rgb 1.5*<1,0.96,0.9>, color srgb <0.32,0.52,0.85>, color srgb <0.78,0.85,0.93>)
Fill(<0, 8, 0>, color rgb 0.32, 16)

#declare Wd = 10; #declare Ht = 15; // a 20 x 20 m court, 15 m to the eaves

// polished marble floor in large squares
plane { y, 0 texture {
  pigment { checker color srgb <0.80,0.78,0.74>, color srgb <0.66,0.64,0.60> scale 2 }
  finish { diffuse 0.7 ambient 0 specular 0.35 roughness 0.008 reflection { 0.04, 0.18 fresnel on } } } }

#declare Stone = texture { pigment { color srgb <0.86,0.83,0.77> } finish { diffuse 0.75 ambient 0 specular 0.1 roughness 0.05 } }
#declare Dark = texture { pigment { color srgb <0.24,0.26,0.28> } finish { F_Satin } }
#declare Office = texture { pigment { color srgb <0.50,0.52,0.54> } finish { F_Matte } }

// two solid marble walls (left and front-left, behind the camera side) with
// tall windows, kept plain
difference {
  box { <-Wd-0.5, 0, -Wd-0.5>, <-Wd, Ht, Wd> }
  #for (K, 0, 3) box { <-Wd-1, 4, -7+K*4.5>, <-Wd+1, 11, -5.6+K*4.5> } #end
  texture { Stone }
}
#for (K, 0, 3) box { <-Wd-0.45, 4, -7+K*4.5>, <-Wd-0.3, 11, -5.6+K*4.5> pigment { color srgb <0.55,0.65,0.72> } finish { F_Glossy } } #end

// galleries: at the back (z = +Wd) and on the right (x = +Wd), three levels
// of floor slabs with glass balustrades and a handrail, offices behind
#macro Gallery()
  union {
    // back wall of the offices with doors and glazing
    box { <-Wd, 0, 2.2>, <Wd, Ht, 2.5> texture { Office } }
    #for (L, 0, 3)
      #local Y = L*3.6;
      // slab edge facing the court
      box { <-Wd, Y+3.3, 0>, <Wd, Y+3.6, 2.2> texture { Stone } }
      // office fronts: a strip of windows and doors along each level
      #for (K, -4, 4)
        box { <K*2.2-0.9, Y+0.3, 2.15>, <K*2.2+0.9, Y+3.0, 2.2> pigment { color srgb <0.62,0.68,0.72> } finish { F_Satin } }
      #end
      #if (L > 0)
        // glass balustrade and its handrail
        // thin glass: a light tint, no refraction (flat panes bend nothing)
        box { <-Wd, Y+0.05, -0.02>, <Wd, Y+1.05, 0.0> pigment { color rgbt <0.80,0.90,0.88,0.8> } finish { diffuse 0.1 ambient 0 specular 0.3 } no_shadow }
        cylinder { <-Wd, Y+1.08, 0>, <Wd, Y+1.08, 0>, 0.035 texture { T_Tin } }
      #end
    #end
    // columns along the gallery edge
    #for (K, -4, 4)
      cylinder { <K*2.2+1.1, 0, 0.3>, <K*2.2+1.1, Ht, 0.3>, 0.22 texture { Stone } }
    #end
  }
#end
object { Gallery() translate z*(Wd-2.5) }
object { Gallery() rotate y*90 translate x*(Wd-2.5) }

// the glass roof: a ridge along x, glazing bars and purlins, panes left out
// so the sky reads clean; a row of roof lights propped open on each slope
#declare RoofSide = union {
  #for (K, -10, 10)
    box { <K-0.04, -0.07, 0>, <K+0.04, 0.07, Wd+0.6> }
  #end
  #for (J, 0, 5)
    box { <-Wd, -0.09, J*Wd/5-0.05>, <Wd, 0.09, J*Wd/5+0.05> }
  #end
  // open roof lights: frames tilted up off the slope
  #for (K, -8, 8, 4)
    box { <K-0.9, 0, 0>, <K+0.9, 0.06, 1.6> rotate x*-25 translate z*(Wd*0.6) }
  #end
  texture { pigment { color srgb <0.90,0.91,0.91> } finish { F_Satin } }
}
object { RoofSide rotate x*20 translate <0, Ht, -Wd> scale <1,1,-1> translate z*0 }
object { RoofSide rotate x*-20 scale <1,1,-1> translate <0, Ht, Wd> scale <1,1,-1> }
// deep steel trusses across the court carry the roof
#for (K, -6, 6, 4)
  union {
    box { <K-0.06, Ht-0.05, -Wd>, <K+0.06, Ht+0.15, Wd> }
    box { <K-0.05, Ht+0.15, -0.1>, <K+0.05, Ht+3.4, 0.1> }
    texture { T_SteelPainted }
  }
#end

// planters with trees and low shrubs on the marble
#macro Tree(P, S)
  union {
    box { <-0.8, 0, -0.8>, <0.8, 0.7, 0.8> texture { Dark } }
    cylinder { 0, y*3.4*S, 0.09 pigment { color srgb <0.36,0.27,0.19> } finish { F_Matte } }
    #for (I, 0, 8)
      sphere { <sin(I*2.3)*0.8, 3.1*S+mod(I,3)*0.45, cos(I*2.3)*0.8>, 0.85*S
        pigment { color srgb <0.22,0.40,0.17> } normal { bumps 0.5 scale 0.2 } finish { F_Satin } }
    #end
    translate P
  }
#end
Tree(<-4.5, 0, 3.5>, 1.1)
Tree(<2.5, 0, 2.0>, 1.0)
Tree(<-1.0, 0, -3.0>, 0.9)
Tree(<4.0, 0, -5.0>, 1.05)
#for (K, 0, 3)
  union {
    box { <-2.6+K*2.4, 0, 6.0>, <-0.8+K*2.4, 0.5, 6.8> texture { Dark } }
    #for (J, 0, 2)
      sphere { <-2.3+K*2.4+J*0.6, 0.65, 6.4>, 0.38
        pigment { color srgb <0.25,0.45,0.20> } normal { bumps 0.5 scale 0.1 } finish { F_Matte } }
    #end
  }
#end
// benches and a pair of café tables
box { <-3.2, 0.42, -0.6>, <-1.0, 0.48, -0.15> T_Wood(color srgb <0.62,0.45,0.28>, color srgb <0.52,0.36,0.21>, 1) }
#for (X, -3.0, -1.2, 1.8) box { <X-0.05, 0, -0.55>, <X+0.05, 0.42, -0.2> texture { T_Tin } } #end
#for (I, 0, 1)
  union {
    cylinder { <0,0,0>, <0,0.72,0>, 0.04 }
    cylinder { <0,0.72,0>, <0,0.75,0>, 0.4 }
    texture { pigment { color srgb <0.94,0.94,0.92> } finish { F_Satin } }
    translate <0.6+I*2.2, 0, 4.2-I*1.5>
  }
#end
