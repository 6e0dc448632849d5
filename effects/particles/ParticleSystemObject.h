#pragma once
// CParticleSystemObject: the scene object that places a particle system in a scene (type 4096), made
// from a CParticleSystemTemplate. It embeds one CParticleSystem and drives it from the object's life:
// the game start (phase 0) binds and starts it, the animated list gives it the game time every frame,
// the render passes 11 and 21 draw it at the object's world matrix, scripts start and stop emission
// ("OnStart", "OnStop"), savegames keep it. When the template's render effect has a vertex program and
// baked particles, one prepared render item over the template's baked buffer draws them instead (the
// hardware path) and the embedded system holds no particle records. Main thread.

#include <cstdint>
#include <memory>

#include "effects/particles/ParticleSystem.h"
#include "scene/BaseObject.h"

class CParticleSystemTemplate;
class CRenderItem;

class CParticleSystemObject : public CBaseObject {
 public:
  // The size the object manager is told.
  static constexpr int32_t kObjectSize = 1048;
  // The pass flag without which the object is not visible, and the passes that draw particles.
  static constexpr int32_t kParticlePassFlag = 0x8000;
  static constexpr int32_t kParticlePass = 11;
  static constexpr int32_t kLatePass = 21;

  CParticleSystemObject();
  ~CParticleSystemObject() override;

  const char* GetClassName() const override { return "CParticleSystemObject"; }
  CPropertyList* GetPropertyList() const override;
  // The base update; the always-visible (grid-global) state follows the template's Attached_to_camera;
  // the ring is sized again.
  void UpdateProperties() override;
  // The base binding, then the template's texture into the system's handle.
  void SetTemplate(CBaseTemplate* objectTemplate) override;
  // Never with particles disabled by the debug mask or without the pass flag 0x8000; always when
  // attached to the camera; else the base test.
  bool IsVisible(const Vector* frustum, int32_t passType, int32_t passFlags) override;
  // The hardware item, when the template's effect has a vertex program and baked particles.
  void PrepareRenderData() override;
  void ReleaseRenderData() override;
  // Passes other than 11 and 21 draw the box as a wire box; those two draw the particles.
  void Render(int32_t passType, int32_t argument2, int32_t argument3) override;
  // (-10..10 per axis - BBox_center) x BBox_scale.
  void GetMyBoundingBox(CBoundingBox& out) const override;
  void UpdateAnimation(CGameTime time, int32_t flags) override { system.SetTime(time); }
  bool TotalDisable(bool disable, bool recursive, bool physics) override;
  bool NeedsUpdate() const override { return true; }
  // Every phase joins the animated list; phase 0 binds the system and starts it at the game's time,
  // then "OnStart".
  void GameStart(CGameTime startTime, int32_t phase, bool flag) override;
  // Off the animated list, the base removal, emission stopped, then "OnStop".
  void RemoveFromManager() override;
  int32_t GetObjectSize() const override { return kObjectSize; }
  // The base chunks, then the system's.
  void SerializeSavegame(int32_t pass) override;
  // The base, then the template's texture again.
  void RestoreListsAfterLoad() override;

  // The script methods.
  // Emission from now + delay seconds, then "OnStart".
  void StartSpawning(float delay = 0.0f);
  // Emission stops (live particles fade out), then "OnStop".
  void StopSpawning();
  // The multiplier clamped to 0..1; a changed one restarts the emission clock one interval of the new
  // rate after the system's time.
  void SetSpawnRateMultiplicator(float multiplier = 1.0f);
  bool IsSpawning() const { return system.spawning != 0; }

  CParticleSystemTemplate* GetParticleTemplate() const;

  std::unique_ptr<CRenderItem> hardwareItem;
  CParticleSystem system;

 private:
  // "OnStart" or "OnStop" on the object's script class.
  void RaiseEvent(bool start);
};
