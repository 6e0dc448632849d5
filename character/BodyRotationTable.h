#pragma once
// CBodyRotationTable: how strongly each procedural joint of the upper body (body 1, body 2, the head,
// the left and the right arm, in that order) follows the player's view. The X weights scale the yaw
// twist, the Y weights the pitch. flip_yz is kept and copied with the table; the body rotation does not
// read it. Scripts build one and hand it to the character; a new table is all zero. The layout is the
// script type's: the flag as 4 bytes, then the ten floats.

#include <cstddef>
#include <cstdint>

struct CBodyRotationTable {
  uint32_t flip_yz = 0;
  float BODY1_X = 0, BODY2_X = 0, HEAD_X = 0, LEFTARM_X = 0, RIGHTARM_X = 0;
  float BODY1_Y = 0, BODY2_Y = 0, HEAD_Y = 0, LEFTARM_Y = 0, RIGHTARM_Y = 0;

  // The yaw weight and the pitch weight of joint i (0..4); 0 for any other joint.
  float X(int i) const {
    const float x[] = {BODY1_X, BODY2_X, HEAD_X, LEFTARM_X, RIGHTARM_X};
    return i >= 0 && i < 5 ? x[i] : 0.0f;
  }
  float Y(int i) const {
    const float y[] = {BODY1_Y, BODY2_Y, HEAD_Y, LEFTARM_Y, RIGHTARM_Y};
    return i >= 0 && i < 5 ? y[i] : 0.0f;
  }
};
static_assert(sizeof(CBodyRotationTable) == 44);
static_assert(offsetof(CBodyRotationTable, BODY1_X) == 4);
static_assert(offsetof(CBodyRotationTable, BODY1_Y) == 24);
