#pragma once
// The .vis elements that carry a template: a particle system of a particle-system template whose
// emission the Generate switch turns on and off, and a mesh object (a mesh template, an animation name
// and a start trigger) that only keeps its settings and draws nothing.

#include "effects/vis/VisEffectElement.h"

class CVisParticleElement : public CVisEffectElement {
 public:
  CVisParticleElement();
  void Update(const Matrix& parent, bool quiet) override;
  void Render(const Matrix& parent, bool draw) override;
  bool Serialize(ChunkSaver& saver) override;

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
