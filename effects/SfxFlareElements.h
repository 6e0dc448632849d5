#pragma once
// The sprite elements that keep a picture for an effect at the element's anchor: "flare"
// (CSfxFlareElement), a glow sprite, and "knock-stars" (CSfxKnockStarsElement), a ring of stars circling
// a stunned character's head. Both register, load and bind an effect texture when read and give it back
// when removed, and both draw in the effects pass (Render, while the instance runs them and their box is
// in view), queued with the frame's other items: the flare as one camera-facing glow of its picture, size
// and colour added to the scene; the stars as camera-facing quads of their picture on a turning ring.
// Main thread only.

#include <cstdint>
#include <vector>

#include "effects/SfxElement.h"

class CSfxFlareElement : public CSfxElement {
 public:
  static constexpr int kNameSize = 200;

  void Remove(CCombatEffect* instance) override;
  void ReadDescription(CCombatEffect* instance, const char* text, CSfxCommonElement* common);
  // The glow: a camera-facing square of the picture, "size" units across (growing from nothing over
  // the first "sizeInAnim" seconds), in the colour, added to what is behind it (depth tested, not
  // written); also the place at the anchor and the animation frame.
  void Render() override;
  // Room for the glow around the anchor.
  void GetLocalBoundingBox(CBoundingBox& out) override;
  // The size drawn at t seconds after the start.
  float GetDrawnSize(float t) const;

  int32_t texture = -1;
  float color[4] = {1, 1, 1, 1};
  float size = 20.0f;
  float animate = 0.0f;
  float sizeInAnimation = 0.0f;
  // What Render worked out: the anchor's matrix and the frame 0..7 (-1 without animation).
  Matrix placement = Matrix::Identity();
  int32_t frame = -1;
};

class CSfxKnockStarsElement : public CSfxElement {
 public:
  static constexpr int kNameSize = 200;

  void Remove(CCombatEffect* instance) override;
  void ReadDescription(CCombatEffect* instance, const char* text, CSfxCommonElement* common);
  // The ring of camera-facing stars (none for a count below 1, one a degree at most) through the effects
  // batch; then the ring turns on by the turn speed times the frame step.
  void Render() override;
  // The stars' centres and sizes in world space as Render places them (the camera does not enter).
  struct CStar {
    CVector3 centre;
    float size;
  };
  void GetStars(std::vector<CStar>& out);

  float color[4] = {1, 1, 1, 0.5f};
  Vector scale{1, 1, 1, 1};
  // The ring's own offset from the anchor; stays 0: "posvec" is the common offset, which the anchor
  // matrix already carries.
  Vector starOffset{0, 0, 0, 1};
  float starStartScale = 0.7f;
  float starEndScale = 0.0f;
  float turn = 0.0f;
  float turnSpeed = 1500.0f;
  int32_t texture = -1;
  int32_t numberOfStars = 14;
  uint32_t glName = 0;
};

// Registers the "tex" picture of a "flare" text as an effect texture and keeps it loaded for the run,
// once per picture (PreloadedEffectTextures).
void PreloadFlareDescription(const char* text);
