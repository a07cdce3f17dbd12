// A worker's dome-top lunch pail on a scuffed workbench, lid propped open on
// its hinge so the thermos clip and the tin box inside both show.
#include "common.inc"

PhotoCamera(<-3.0, 6.6, -6.6>, <0.1, 1.0, 0.4>, 38)
StudioLights(<-5, 8, -2>, color rgb 1.25*<1,0.96,0.9>, <3, 4, -8>, color rgb 0.22)
// a lamp over the bench shines into the open pail
light_source { <-0.5, 7, -2> color rgb 0.45*<1,0.97,0.92> shadowless fade_distance 5 fade_power 1 }
background { color srgb <0.18,0.17,0.16> }

// workbench top and a wall behind
box { <-20,-0.4,-10>, <20,0,6> T_Wood(color srgb <0.50,0.36,0.22>, color srgb <0.40,0.27,0.16>, 2) }
box { <-20,0,6>, <20,20,6.2> pigment { color srgb <0.45,0.47,0.44> } finish { F_Matte } }

#declare W = 2.6; #declare D = 1.6; #declare H = 1.2;
#declare Paint = texture { pigment { color srgb <0.07,0.08,0.09> }
  finish { diffuse 0.6 ambient 0 specular 0.55 roughness 0.012 reflection { 0.02, 0.1 fresnel on } } }
#declare Chrome = texture { T_Tin }
// the inside is left as bright tinplate, a little dulled by use
#declare TinInside = texture { pigment { color srgb <0.78,0.78,0.76> }
  finish { diffuse 0.55 ambient 0 brilliance 1.5 specular 0.3 roughness 0.04 metallic reflection { 0.08 metallic } } }

// body: an open tray with rounded corners, bare tinplate inside
difference {
  superellipsoid { <0.15,0.15> scale <W/2, H/2, D/2> translate y*H/2 }
  superellipsoid { <0.15,0.15> scale <W/2-0.04, H/2, D/2-0.04> translate y*(H/2+0.05) texture { TinInside } }
  box { <-W, H, -D>, <W, 2*H, D> }
  texture { Paint }
}
// lid: half a squashed cylinder, hinged along the back edge and tilted open
#declare Lid = difference {
  cylinder { <-W/2,0,0>, <W/2,0,0>, D/2 scale <1,0.9,1> }
  cylinder { <-W/2+0.04,0,0>, <W/2-0.04,0,0>, D/2-0.04 scale <1,0.9,1> texture { TinInside } }
  box { <-W,-D,-D>, <W,0,D> }
  texture { Paint }
}
union {
  object { Lid }
  // the thermos clip inside the lid
  cylinder { <-W/2+0.3,0.38,0>, <W/2-0.3,0.38,0>, 0.3 texture { Chrome } }
  // wire bail on the dome
  torus { 0.35, 0.025 rotate x*90 scale <1.4,1,1> translate y*D/2*0.9 texture { Chrome } clipped_by { plane { y, D/2*0.9 inverse } } }
  translate z*-D/2 rotate x*70 translate <0, H, D/2>
}
// hinge pins and front latches
cylinder { <-W/2,H,D/2>, <W/2,H,D/2>, 0.03 texture { Chrome } }
box { <-0.9,H-0.28,-D/2-0.03>, <-0.7,H+0.02,-D/2> texture { Chrome } }
box { < 0.7,H-0.28,-D/2-0.03>, < 0.9,H+0.02,-D/2> texture { Chrome } }

// sandwich in waxed paper and an apple inside the tray
box { <-0.95,0.06,-0.55>, <0.3,0.62,0.45>
  pigment { color srgb <0.93,0.92,0.86> } finish { diffuse 0.8 ambient 0 specular 0.2 roughness 0.05 } }
sphere { <0.72,0.4,-0.05>, 0.34
  pigment { bozo scale <0.05,0.4,0.05> color_map { [0 color srgb <0.62,0.08,0.05>] [1 color srgb <0.78,0.22,0.08>] } }
  finish { diffuse 0.7 ambient 0 specular 0.5 roughness 0.01 } }
cylinder { <0.72,0.7,-0.05>, <0.75,0.84,-0.03>, 0.015 pigment { color srgb <0.28,0.18,0.08> } }

// a folded paper napkin on the bench
box { <1.8,0,-1.6>, <2.6,0.03,-0.9> rotate y*15 pigment { color srgb <0.92,0.90,0.85> } finish { F_Matte } }
