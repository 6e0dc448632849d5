#pragma once
// The cutscene's effect actions: a ".vis" visual effect played at a point of the scene from the
// action's start (dated back to it when begun late) until the action is reset or destroyed, and a quake
// of the game camera over the action's length. Main thread.

#include <cstdint>
#include <string>

#include "cutscene/CutsceneAction.h"
#include "math/Vector3.h"

class CSpecialEffect;

class CCutsceneActionEfx3dvis : public CCutsceneAction {
 public:
  CCutsceneActionEfx3dvis();
  // The running effect stops.
  ~CCutsceneActionEfx3dvis() override;
  const char* GetClassName() const override { return "CCutsceneActionEfx3dvis"; }
  static void BuildPropertyList(CPropertyList& list);
  CPropertyList* GetPropertyList() const override;
  // A name longer than 4 characters loses its ".vis" (any case).
  void UpdateProperties() override;
  // The cube reaching 5 units from the position.
  void GetBoundingBox(CBoundingBox& out) const override;
  bool ConflictsWith(const CCutsceneAction&) const override { return false; }
  // Resolved when the effect library has the effect or can load it.
  bool ResolveTarget() override;
  // Stops the running effect and starts a new one at the position, delayed by the lateness.
  void Begin(bool alreadyOver) override;
  void Update(float) override {}
  void Finish() override {}
  void ResetTarget() override { StopEffect(); }
  const char* GetTypeCaption() const override { return "Efx3dvis"; }
  // The common items, "fXn", "fXp", "fXr".
  const char* Serialize(ChunkSaver& saver) override;

  // The running effect, when still in the manager's list, stops, leaves it and is deleted.
  void StopEffect();
  CSpecialEffect* GetRunningEffect() const { return effect_; }

  // The effect's name without its extension.
  std::string visualization;
  CVector3 Position{0.0f, 0.0f, 0.0f};
  CVector3 SecondVector{0.0f, 0.0f, 0.0f};

 private:
  CSpecialEffect* effect_ = nullptr;
};

class CCutsceneActionEfxQuake : public CCutsceneAction {
 public:
  CCutsceneActionEfxQuake();
  const char* GetClassName() const override { return "CCutsceneActionEfxQuake"; }
  static void BuildPropertyList(CPropertyList& list);
  CPropertyList* GetPropertyList() const override;
  // The game control's quake from the action's start over its length.
  void Begin(bool alreadyOver) override;
  void Update(float) override {}
  void Finish() override {}
  void ResetTarget() override;
  const char* GetTypeCaption() const override { return "EfxQuake"; }
  // The common items, "EQxa", "EQya", "EQxf", "EQyf".
  const char* Serialize(ChunkSaver& saver) override;

  float xAmplitude = 0.04f;
  float yAmplitude = 0.04f;
  float xFreqMult = 2.0f;
  float yFreqMult = 3.0f;
};
