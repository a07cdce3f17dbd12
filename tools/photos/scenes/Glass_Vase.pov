// A tall clear vase half full of water on a pale shelf, a single stem in it,
// lit from behind-left so the glass edges and the waterline glow.
#declare Rad_Quality = 0;
#include "common.inc"

PhotoCamera(<0.4, 3.3, -10.5>, <0, 2.75, 0>, 38)
SoftLight(<-5, 7, 4>, color rgb 1.1*<1,0.98,0.95>, 5, 5)
light_source { <3, 5, -8> color rgb 0.45 shadowless }
background { color srgb <0.9,0.9,0.88> }

// shelf top and a graded backdrop
box { <-20,-0.4,-10>, <20,0,3> pigment { color srgb <0.88,0.86,0.82> } finish { F_Satin } }
box { <-20,0,3>, <20,20,3.2>
  pigment { gradient y color_map { [0 color srgb <0.78,0.80,0.80>] [1 color srgb <0.50,0.55,0.58>] } scale 8 }
  finish { diffuse 0.9 ambient 0 } }

// sor rather than lathe: glass sends many rays through these surfaces
#declare Outer = sor { 8,
  <0.62,-0.1>, <0.62,0.0>, <0.78,0.6>, <0.60,2.2>, <0.45,3.4>, <0.55,4.0>, <0.62,4.1>, <0.6,4.2> }
#declare Inner = sor { 8,
  <0.55,0.08>, <0.55,0.18>, <0.71,0.6>, <0.54,2.2>, <0.40,3.4>, <0.50,4.0>, <0.57,4.12>, <0.56,4.3> }
// the vase casts a plain shadow: caustics through refracting glass would
// cost minutes and add grain
difference { object { Outer } object { Inner } material { M_Glass } }
// water inside, up to the middle
intersection { object { Inner } plane { y, 1.9 } material { M_Water } no_shadow }
// one stem with a leaf and a white bloom
union {
  cylinder { <0,0.2,0>, <0.25,5.0,0.1>, 0.025 }
  sphere { 0, 1 scale <0.35,0.08,0.14> rotate z*30 translate <0.4,4.3,0.1> }
  pigment { color srgb <0.28,0.45,0.18> } finish { F_Satin }
}
union {
  #for (I, 0, 5)
    sphere { 0, 1 scale <0.12,0.05,0.3> translate z*0.25 rotate x*-35 rotate y*I*60 }
  #end
  sphere { 0, 0.08 pigment { color srgb <0.95,0.8,0.2> } }
  pigment { color srgb <0.97,0.96,0.93> } finish { F_Satin }
  translate <0.26,5.05,0.1>
}
