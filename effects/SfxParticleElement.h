#pragma once
// CSfxParticleElement ("particle"): a particle system of a particle-system template at the element's
// anchor (sparks at a hit point, smoke at a hand). The element's end always includes the template's
// particle life time: emission stops one life time before the end, so the last particles fade out by
// then. CSfxParticleLineElement ("particle-line") stretches such a system between the anchor and the
// effect's target point: it emits along the line, its particles age faster on a line shorter than the
// reference length, and its emission may stop after a spawning time. Main thread only.

#include <cstdint>

#include "effects/SfxElement.h"
#include "effects/particles/ParticleSystem.h"

class CParticleSystemTemplate;

class CSfxParticleElement : public CSfxElement {
 public:
  static constexpr int kNameSize = 200;

  CSfxParticleElement();
  ~CSfxParticleElement() override;

  void Update(CCombatEffect* instance, CGameTime time) override;
  void Render() override;
  void Remove(CCombatEffect* instance) override;
  // The particles die out: the end moves to the time plus the template's life time.
  void Stop(CGameTime time) override;

  // Attaches the element with the common element, reads the text and starts the system.
  virtual void ReadDescription(CCombatEffect* instance, const char* text, CSfxCommonElement* common);

  const CParticleSystemTemplate* tmpl = nullptr;
  CParticleSystem system;
  uint8_t scaleToCharacterBox = 0;
  uint8_t drawBox = 0;
  Vector scale{1.0f, 1.0f, 1.0f, 1.0f};
  uint8_t visible = 0;
};

class CSfxParticleLineElement : public CSfxParticleElement {
 public:
  bool ParseOwnAttribute(const char* token, CSfxTokens& tokens) override;
  void Update(CCombatEffect* instance, CGameTime time) override;
  void ReadDescription(CCombatEffect* instance, const char* text, CSfxCommonElement* common) override;

  float lineDelay = 0.0f;
  CVector3 startPoint{0.0f, 0.0f, 0.0f};
  CVector3 endPoint{0.0f, 0.0f, 0.0f};
  CGameTime spawnStart;
  float fadeBeginTime = 3.4028235e38f;
  float fadeTime = 0.0f;
  float targetDisplacement = 0.0f;
  float startDisplacement = 0.0f;
  float spawningTime = 3.4028235e38f;
  float referenceLength = 200.0f;
};

// Loads the template of the last "name" of a "particle" or "particle-line" text.
void PreloadParticleDescription(const char* text);
