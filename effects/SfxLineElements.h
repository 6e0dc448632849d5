#pragma once
// Two special-effect elements that draw their own geometry through the effects batch:
// - "sword-line" (CSfxSwordLineElement) records the path of a blade while a blow is struck (two points
//   a frame: the weapon's tip and head markers, or two nodes of a "usemesh" template) in a ring of 200
//   samples and draws the swept band as a coloured strip that fades along its length and with age.
//   When the ring is full the oldest sample gives way, so the band never vanishes by itself;
// - "fflines" (CSfxFFLinesElement) draws up to 8 textured rays turning about the anchor in a
//   camera-facing plane, fading over the element's last "fade" seconds.
// Main thread only.

#include <cstdint>

#include "effects/SfxElement.h"

class CMeshData;

class CSfxSwordLineElement : public CSfxElement {
 public:
  static constexpr int kRingSize = 200;
  static constexpr int kNameSize = 260;

  void Render() override;
  void Remove(CCombatEffect* instance) override;
  // The end moves to the time plus the life: sampling stops and the band fades out.
  void Stop(CGameTime time) override;
  void OnPhase(int32_t phase, CGameTime time) override;
  void ReadDescription(CCombatEffect* instance, const char* text, CSfxCommonElement* common);

  // One frame's sampling at the game time (at most one sample), as Render does it.
  void Sample(CGameTime now);
  // The samples in the ring, oldest first.
  int32_t GetSampleCount() const;

  int32_t texture = -1;
  int32_t readIndex = 0;
  int32_t writeIndex = 0;
  int32_t count = 0;  // the samples in the ring, 0..200
  Vector samples[kRingSize][2];
  float sampleTimes[kRingSize] = {};
  float lastSampleTime = 0.0f;
  float life = 0.3f;
  Vector upperColour{0.0f, 0.3f, 1.0f, 1.0f};
  Vector lowerColour{0.0f, 0.3f, 0.3f, 1.0f};
  const CMeshData* meshNodes = nullptr;
  float expansion = 0.0f;
  uint8_t standardMatrix = 0;
};

class CSfxFFLinesElement : public CSfxElement {
 public:
  static constexpr int kMaxLines = 8;

  void Render() override;
  void Remove(CCombatEffect* instance) override;
  void ReadDescription(CCombatEffect* instance, const char* text, CSfxCommonElement* common);
  // The angle of a line (degrees) at a time: the turn since the start plus the line's own angle.
  float GetLineAngle(int32_t line, CGameTime now) const;

  int32_t texture = -1;
  float size = 1.0f;
  float endSize = 1.0f;
  float turnRate = 40.0f;  // read as seconds per turn, kept as degrees per second
  float numberOfLines = 2.0f;
  float lineAngles[kMaxLines] = {};
  Vector colour{1.0f, 1.0f, 0.0f, 0.5f};
  float life = 0.0f;
  float fade = 2.0f;
};

// The "tex" texture (default "sword_line.tga") of a "sword-line" or "fflines" text is registered as an
// effect texture and kept loaded for the run, once per texture.
void PreloadSwordLineDescription(const char* text);
void PreloadFFLinesDescription(const char* text);
