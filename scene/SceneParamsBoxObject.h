#pragma once
// CSceneParamsBoxObject: a trigger box that carries a whole set of scene settings (an embedded
// "Current scene" group). While the first player character is inside, or after a script asked for it,
// the box's settings are the ones in force (gActiveSceneFeel); leaving brings the scene's own settings
// (gSceneFeel) back. A box never leaves the pointer on itself once it is removed or destroyed.
// Main thread.

#include <cstdint>

#include "core/settings/SceneMainFeel.h"
#include "scene/TestBoxObject.h"

class CSceneParamsBoxObject : public CTestBoxObject {
 public:
  // TYPE_SCENE_PARAMETERS_BOX; the embedded settings (scene scope) are owned by the box.
  CSceneParamsBoxObject();
  // The scene's own settings come back (without applying) when the box's are in force.
  ~CSceneParamsBoxObject() override;

  const char* GetClassName() const override { return "CSceneParamsBoxObject"; }
  CPropertyList* GetPropertyList() const override;
  // The box pass, then the embedded settings' own pass, in force or not.
  void UpdateProperties() override;
  // True without Affects_shaders, else the base answer.
  bool IsStaticObject() const override;
  // Only boxes that apply their settings join the Update list.
  bool NeedsUpdate() const override { return Affects_shaders != 0; }
  // The base removal; the scene's own settings come back when the box's are in force.
  void RemoveFromManager() override;
  int32_t GetObjectSize() const override { return static_cast<int32_t>(sizeof(CSceneParamsBoxObject)); }
  // The box chunks, the embedded settings' chunks, then "ActV" (1 when the box's settings are in force;
  // reading it puts them in force without applying them).
  void SerializeSavegame(int32_t pass) override;
  // The first player character entering: the box's settings come into force.
  void OnEnterHook(CBaseObject* object) override;
  // The first player character leaving, with Restore_shaders_on_exit and the box's settings in force:
  // the scene's own come back.
  void OnExitHook(CBaseObject* object) override;

  // Script operations.
  void SetAsActiveParams();
  void RemoveAsActiveParams();
  // The scene's own settings come into force and are always applied.
  static void SelectStandardSceneParans();
  bool IsActiveParams() const { return gActiveSceneFeel == &SceneParams; }

  int32_t Affects_shaders = 1;
  int32_t Restore_shaders_on_exit = 1;
  int32_t Crap_align = 0;
  CSceneMainFeel SceneParams;

 private:
  // The scene's own settings in force, applied when asked.
  void RestoreStandard(bool apply);
};

// Registers the property list builder of the box.
void RegisterSceneParamsBoxPropertyLists();
