// Standing on the floor of an empty steel grain silo and looking up: the
// corrugated wall rises into the cone of the roof, where sunlight falls
// through the open top hatch and a ladder climbs the wall.
#include "common.inc"

PhotoCamera(<-1.2, 1.6, -4.4>, <0.5, 4.6, 3.5>, 80)
Daylight(<0.25, 1, 0.2>, color rgb 2.8*<1,0.95,0.86>, color srgb <0.40,0.58,0.85>, color srgb <0.75,0.82,0.90>)

#declare R = 5.5; #declare H = 16;
// corrugated galvanised wall: a sine ripple along the height, bolted seams
difference {
  cylinder { 0, y*H, R+0.2 }
  cylinder { -y, y*(H+1), R }
  box { <-0.45, 0, 0>, <0.45, 1.9, R+1> rotate y*20 }
  texture {
    pigment { gradient y color_map { [0 color srgb <0.62,0.63,0.62>] [0.5 color srgb <0.70,0.71,0.70>] [1 color srgb <0.62,0.63,0.62>] } scale 0.25 }
    normal { gradient y 0.5 scale 0.25 sine_wave }
    finish { diffuse 0.55 ambient 0 brilliance 1.6 specular 0.35 roughness 0.04 metallic }
  }
  texture {
    // rust streaks and stains of old grain dust low on the wall
    pigment { bozo scale <0.3,3,0.3> turbulence 0.2
      color_map { [0 color rgbt <0.45,0.3,0.16,0.3>] [0.4 color rgbt <1,1,1,1>] [1 color rgbt <1,1,1,1>] } }
  }
}
// roof cone with a ring of rafters and a square hatch open to the sky
difference {
  cone { y*H, R+0.2, y*(H+4.2), 0.6 }
  cone { y*(H-0.01), R, y*(H+4.0), 0.45 }
  cylinder { y*H, y*(H+6), 0.45 }
  box { <1.2, H+1.8, -0.6>, <2.6, H+4, 0.6> }
  texture { pigment { color srgb <0.55,0.56,0.56> } finish { F_Brushed } }
}
#for (A, 0, 345, 15)
  cylinder { <R-0.05, H, 0>, <0.5, H+3.9, 0>, 0.05 rotate y*A texture { T_SteelPainted } }
#end
// ladder up the wall
union {
  cylinder { <-0.25, 0.2, 0>, <-0.25, H, 0>, 0.025 }
  cylinder { <0.25, 0.2, 0>, <0.25, H, 0>, 0.025 }
  #for (K, 0, 52)
    cylinder { <-0.25, 0.4+K*0.3, 0>, <0.25, 0.4+K*0.3, 0>, 0.018 }
  #end
  texture { T_SteelPainted }
  translate z*(R-0.3) rotate y*-35
}
// the farmyard seen through the access door
plane { y, -0.01 pigment { color srgb <0.55,0.50,0.40> } finish { F_Matte } }
// the sweep auger lying across the floor from the central sump
union {
  cylinder { <0, 0.2, 0>, <R-0.3, 0.2, 0>, 0.04 }
  #for (K, 0, 60)
    torus { 0.16, 0.012 rotate z*90 rotate x*20 translate <0.3+K*0.08, 0.2, 0> }
  #end
  box { <-0.15, 0, -0.15>, <0.3, 0.3, 0.15> }
  texture { T_SteelPainted }
  rotate y*-60 translate <0.6, 0, 1.2>
}
// the floor: concrete with a drift of leftover grain round the sump
plane { y, 0 texture { T_Concrete } }
sphere { <1.2, -1.4, 2>, 2 scale <1.3,0.8,1.3> pigment { color srgb <0.82,0.68,0.38> } normal { granite 0.3 scale 0.03 } finish { F_Matte } }
Fill(<0, 3, 0>, color rgb 0.35*<1,0.95,0.85>, 6)
