#pragma once
// The .vis elements that carry a template: a particle system of a particle-system template whose
// emission the Generate switch turns on and off, and a mesh object (a mesh template, an animation name
// and a start trigger) that only keeps its settings and draws nothing.

#include <cstdint>
#include <memory>
#include <vector>

#include "effects/vis/VisEffectElement.h"

// The particle records (44 bytes each) that the particle elements of one played effect hold together:
// 65,536, some 2.9 MB.
inline constexpr int32_t kVisParticleRecordsPerEffect = 1 << 16;

class CVisParticleElement : public CVisEffectElement {
 public:
  CVisParticleElement();
  void Update(const Matrix& parent, bool quiet) override;
  void Render(const Matrix& parent, bool draw) override;
  bool Serialize(ChunkSaver& saver) override;
  // The records the element's ring needs to play for lifeSeconds (not finite: for ever): its template's
  // ring, or what the template emits in that time when that is less. 0 without a template.
  int64_t GetWantedRecords(double lifeSeconds) const;
  // Gives the element's system a ring of at most `records` records (0: none).
  void GrantRecords(int32_t records);

  CVisParticleTemplateParameter name;
  CVisBoolParameter generate{true};
  // The Generate value last applied to the emitter; a played copy starts without one.
  uint8_t lastGenerate = 0;
};

class CVisMeshObjectElement : public CVisEffectElement {
 public:
  CVisMeshObjectElement();
  void Stop() override { runningSlot = -1; }
  bool Serialize(ChunkSaver& saver) override;

  CVisMeshTemplateParameter mesh;
  CVisFloatParameter blendMesh{1};
  CVisStringParameter animationName;
  CVisTriggerParameter startAnimation;
  int32_t runningSlot = -1;
};

// Shares kVisParticleRecordsPerEffect out among the particle elements of a played effect that plays for
// lifeSeconds: the smaller asks are met whole, the rest share what is left evenly. An element given less
// than it asks is logged with the effect's name.
void ShareVisParticleRecords(const std::vector<std::unique_ptr<CVisEffectElement>>& elements,
                             double lifeSeconds, const char* effectName);
