// Inside a derelict shipbuilding hall: rusted steel frames march down both
// sides, a half-built hull's ribs stand on the slipway, daylight pours in
// through broken roof lights and the open river end.
#include "common.inc"

PhotoCamera(<-3.0, 2.2, -22>, <0.5, 7, 30>, 66)
Daylight(<0.4, 0.7, 0.6>, color rgb 2.0*<1,0.95,0.85>, color srgb <0.50,0.62,0.78>, color srgb <0.82,0.84,0.85>)

#declare Len = 80; #declare Half = 14; #declare Eave = 16; #declare Ridge = 22;
#declare Rusty = texture { T_Rust scale 2 }
// concrete floor with rain puddles
plane { y, 0 texture { T_ConcreteDark scale 2 } }
#for (I, 0, 5)
  disc { <-6 + 2.5*I, 0.01, -10 + I*9>, y, 1.8 scale <1.6,1,1>
    texture { pigment { color srgb <0.25,0.26,0.27> } finish { F_Wet } } }
#end
// side walls of corrugated sheet, holed in places, with a band of windows
#for (S, -1, 1, 2)
  difference {
    box { <S*Half-0.1*S, 0, -25>, <S*Half+0.1*S, Eave, Len> }
    #for (K, 0, 9)
      box { <S*Half-1, 9, -20+K*9>, <S*Half+1, 13, -14+K*9> }
    #end
    texture { pigment { gradient z color_map { [0 color srgb <0.36,0.30,0.26>] [0.5 color srgb <0.42,0.36,0.30>] [1 color srgb <0.36,0.30,0.26>] } scale 0.25 }
      finish { F_Matte } }
  }
#end
// portal frames: columns, rafters and a crane rail, every 8 m
#for (K, 0, 10)
  #local Z = -20 + K*8;
  union {
    box { <-Half+0.2, 0, Z-0.3>, <-Half+0.9, Eave, Z+0.3> }
    box { <Half-0.9, 0, Z-0.3>, <Half-0.2, Eave, Z+0.3> }
    // rafters up to the ridge
    cylinder { <-Half, Eave, Z>, <0, Ridge, Z>, 0.3 }
    cylinder { <Half, Eave, Z>, <0, Ridge, Z>, 0.3 }
    // tie beam and struts of the truss
    cylinder { <-Half, Eave, Z>, <Half, Eave, Z>, 0.15 }
    cylinder { <-Half/2, Eave, Z>, <-Half/2, Eave+3, Z>, 0.1 }
    cylinder { <Half/2, Eave, Z>, <Half/2, Eave+3, Z>, 0.1 }
    cylinder { <0, Eave, Z>, <0, Ridge, Z>, 0.1 }
    texture { Rusty }
  }
#end
box { <-Half+0.9, Eave-3.4, -25>, <-Half+1.6, Eave-2.9, Len> texture { Rusty } }
box { <Half-1.6, Eave-3.4, -25>, <Half-0.9, Eave-2.9, Len> texture { Rusty } }
// gantry crane spanning the hall
box { <-Half+1, Eave-2.9, 14>, <Half-1, Eave-1.6, 15.5> pigment { color srgb <0.70,0.52,0.12> } finish { F_Matte } }
cylinder { <2, Eave-2.9, 14.7>, <2, 4, 14.7>, 0.04 texture { T_SteelPainted } }
// roof: sheeting pitched at the rafters, broken roof lights letting the sky in
#declare Slope = degrees(atan2(Ridge-Eave, Half));
#declare RoofHalf = difference {
  box { <0, -0.1, -25>, <vlength(<Half, Ridge-Eave>)+0.6, 0.1, Len> }
  #for (K, 0, 7)
    box { <4, -1, -14+K*9>, <9, 1, -10+K*9> }
  #end
  pigment { color srgb <0.30,0.27,0.24> } finish { F_Matte }
}
object { RoofHalf rotate z*-Slope translate y*Ridge }
object { RoofHalf scale <-1,1,1> rotate z*Slope translate y*Ridge }
Fill(<0, 10, 0>, color rgb 0.35*<1,0.95,0.9>, 20)
// the hull on the slipway: keel on blocks, frames rising from it, and a
// few stringers already tying the frames together
#declare Keel = 1.4;
#declare HullW = function(FrameNo) { 6.0*sin(pi/2*min(1, (FrameNo+1.5)/7)) }
union {
  box { <-0.35, Keel-0.5, -2>, <0.35, Keel, 40> }
  #for (K, 0, 16)
    #local Z = 38 - K*2.3;
    #local Wd = HullW(K);
    intersection {
      torus { Wd, 0.12 rotate x*90 scale <1, 8.1/Wd, 1> translate <0, 9.5, Z> }
      plane { y, 9.5 }
    }
    box { <-0.4, 0, Z-0.4>, <0.4, Keel-0.5, Z+0.4> }
    // raking shores propping the frames
    #if (mod(K, 3) = 0)
      cylinder { <-Wd*0.8, 5, Z>, <-Wd-3, 0, Z>, 0.1 }
      cylinder { <Wd*0.8, 5, Z>, <Wd+3, 0, Z>, 0.1 }
    #end
  #end
  #for (H, 3.5, 9.5, 2.0)
    sphere_sweep { linear_spline 17,
      #for (K, 0, 16)
        #local Wd = HullW(K);
        #local Q = (H-9.5)/8.1;
        <-Wd*sqrt(max(0, 1-Q*Q)), H, 38-K*2.3>, 0.08
      #end
    }
  #end
  // stem post at the bow
  box { <-0.2, Keel, 39.5>, <0.2, 12, 40.3> }
  texture { Rusty }
  translate x*0.5
}
// the river end: open doors and water with a far bank
plane { y, -0.5 clipped_by { plane { z, Len+1 inverse } } material { M_Water } }
box { <-200, -1, 220>, <200, 6, 260> pigment { color srgb <0.42,0.48,0.40> } finish { F_Matte } }
