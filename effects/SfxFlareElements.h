#pragma once
// The sprite elements that keep a picture for an effect at the element's anchor: "flare"
// (CSfxFlareElement), a glow sprite, and "knock-stars" (CSfxKnockStarsElement), a ring of stars circling
// a stunned character's head. Both register, load and bind an effect texture when read and give it back
// when removed. The instance draws its elements only through Render, which both keep empty; their
// RenderPass routines (the flare's pass 2, the stars' pass 1) are called by no pass of the renderer.
// Main thread only.

#include <cstdint>

#include "effects/SfxElement.h"

class CSfxFlareElement : public CSfxElement {
 public:
  static constexpr int kNameSize = 200;

  void Remove(CCombatEffect* instance) override;
  void ReadDescription(CCombatEffect* instance, const char* text, CSfxCommonElement* common);
  // Pass 2: the flare's place at the anchor and its animation frame; draws nothing.
  void RenderPass(int32_t pass);

  int32_t texture = -1;
  float color[4] = {1, 1, 1, 1};
  float size = 20.0f;
  float animate = 0.0f;
  float sizeInAnimation = 0.0f;
  // What RenderPass worked out: the anchor's matrix and the frame 0..7 (-1 without animation).
  Matrix placement = Matrix::Identity();
  int32_t frame = -1;
};

class CSfxKnockStarsElement : public CSfxElement {
 public:
  static constexpr int kNameSize = 200;

  void Remove(CCombatEffect* instance) override;
  void ReadDescription(CCombatEffect* instance, const char* text, CSfxCommonElement* common);
  // Pass 1: the ring of camera-facing stars through the effects batch; then the ring turns on.
  void RenderPass(int32_t pass);

  float color[4] = {1, 1, 1, 0.5f};
  Vector scale{1, 1, 1, 1};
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
