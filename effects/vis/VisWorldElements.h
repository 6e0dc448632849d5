#pragma once
// The .vis elements that act on the world instead of drawing a surface: a sound played each time its
// trigger fires, a point light and a spot light that each own a scene light record they move, colour and
// size every update, and a script event sent to the object the effect plays for each time its trigger
// fires.

#include "effects/vis/VisEffectElement.h"
#include "render/lights/LightSource.h"

class CVisSoundElement : public CVisEffectElement {
 public:
  CVisSoundElement();
  void Update(const Matrix& parent, bool quiet) override;
  void Preload() override;
  bool Serialize(ChunkSaver& saver) override;

  CVisSoundParameter name;
  CVisTriggerParameter playSound;
  CVisFloatParameter soundRange{200};
  CVisFloatParameter soundSmallRange{30};
  CVisFloatParameter volume{1};
  CVisFloatParameter frequencyRandomizer{0};
};

class CVisLightElement : public CVisEffectElement {
 public:
  CVisLightElement();
  ~CVisLightElement() override;
  void Render(const Matrix& parent, bool draw) override;
  void Update(const Matrix& parent, bool quiet) override;
  bool Serialize(ChunkSaver& saver) override;

  CVisColorParameter color{1, 1, 1, 1};
  CVisBoolParameter turnedOn{true};
  CVisBoolParameter dynamicLight{true};
  CVisBoolParameter affectsCharacters{true};
  CVisBoolParameter castsDynamicShadow{false};
  CVisFloatParameter startFalloff{0.01f};
  CVisFloatParameter endFalloff{30};
  CVisBoolParameter drawLight{true};
  CVisBoolParameter specularModel{false};
  CVisColorParameter specularColor{1, 1, 1, 1};
  CLightSource light;
};

class CVisSpotLightElement : public CVisEffectElement {
 public:
  CVisSpotLightElement();
  ~CVisSpotLightElement() override;
  void Render(const Matrix& parent, bool draw) override;
  void Update(const Matrix& parent, bool quiet) override;
  bool Serialize(ChunkSaver& saver) override;

  CVisColorParameter color{1, 1, 1, 1};
  CVisBoolParameter turnedOn{true};
  CVisFloatParameter startFalloff{10};
  CVisFloatParameter endFalloff{40};
  CVisBoolParameter drawLight{true};
  CVisFloatParameter spreadAngle{20};
  CVisFloatParameter spotExponent{10};
  CLightSource light;
};

class CVisGenerateEventElement : public CVisEffectElement {
 public:
  CVisGenerateEventElement();
  void Update(const Matrix& parent, bool quiet) override;
  bool Serialize(ChunkSaver& saver) override;

  CVisStringParameter eventName;
  CVisTriggerParameter generateEvent;
};
