/*
 * Answers what the script system, the sound code, the settings groups and the renderer ask of the
 * scene, through three stateless static objects and one free function. Each answer is taken at
 * call time from gObjectManager or from the object passed in, so the hooks can stay installed
 * while a manager comes and goes. Where a manager is needed and there is none, a call answers
 * null, false or 0, or does nothing. Installation comes in two independent pairs, and removal
 * clears a slot only while it still holds the hook from here.
 */
#include "scene/SceneHooks.h"

#include "core/settings/SettingsSceneHooks.h"
#include "math/BoundingBox.h"
#include "render/gl/RendererHooks.h"
#include "scene/BaseObject.h"
#include "scene/NotifyEvent.h"
#include "scene/ObjectManager.h"
#include "scene/Scene.h"
#include "scene/TestBoxObject.h"
#include "scene/lights/LightObject.h"
#include "scene/templates/BaseTemplate.h"
#include "script/LuaObjects.h"
#include "sound/SoundStub.h"

namespace {

// Scene objects as the script system reaches them.
class CScriptObjects final : public CScriptSceneHooks {
 public:
  bool IsLiveObject(const void* object) override {
    // Nothing is read through the pointer here: whether it still names an object is just what the
    // manager is asked.
    return gObjectManager && gObjectManager->IsObjectPointerValid(static_cast<const CBaseObject*>(object));
  }
  CBaseObject* FindObjectByName(const char* name) override {
    return gObjectManager ? gObjectManager->FindObjectByName(name) : nullptr;
  }
  // A deleted object waiting for the safe point is out of the scripts' reach: no type, pushed as nil.
  const char* GetLuaClassName(const CBaseObject* object) override {
    return object->deleted ? nullptr : object->GetLuaClassName();
  }
  const char* GetName(const CBaseObject* object) override { return object->Name; }
  int32_t GetId(const CBaseObject* object) override { return object->GetId(); }
  void CollectDowntree(CBaseObject* object, std::vector<CBaseObject*>& objects, bool unique) override {
    object->CollectDowntree(objects, unique);
  }
  void CollectSceneObjects(std::vector<CBaseObject*>& objects) override {
    // Without a manager or a root the vector is left as it came in.
    if (gObjectManager && gObjectManager->GetRoot())
      gObjectManager->GetRoot()->CollectDowntree(objects, false);
  }
  void NotifyObject(CBaseObject* object, CPooledStringId event, int32_t parameter, const CValue& source,
                    const CValue& target) override {
    // The event and its parameter travel in a temporary CNotifyEvent that lives only until
    // OnNotify returns, so a receiver must not keep its address.
    object->OnNotify(CNotifyEvent(event, parameter), source, target);
  }
  void* GetObjectManager() override { return gObjectManager; }
};

// A sound stub's owner and the object manager's list of sound sources.
class CStubOwners final : public CSoundStubHooks {
 public:
  CBaseTemplate* GetOwnerTemplate(const CBaseObject* owner, float& soundRange,
                                  float& minRangePercentage) override {
    CBaseTemplate* objectTemplate = owner->GetTemplate();
    // Without a template the two range outputs stay untouched, so the caller must preset them or
    // test the returned pointer.
    if (objectTemplate) {
      soundRange = objectTemplate->Sound_range;
      minRangePercentage = objectTemplate->Sound_small_range_in_perc;
    }
    return objectTemplate;
  }
  void GetOwnerSoundPosition(const CBaseObject* owner, float& x, float& y, float& z) override {
    CBoundingBox box;
    owner->GetMyBoundingBox(box);
    // The midpoint of the box on each axis: min.x 2 and max.x 6 give cx 4.
    const float cx = (box.min.x + box.max.x) * 0.5f, cy = (box.min.y + box.max.y) * 0.5f,
                cz = (box.min.z + box.max.z) * 0.5f;
    // A centre already in world space is the answer as it stands; sending it through the matrix
    // would apply the owner's placement twice.
    if (owner->typeBits & kWorldSpaceBox) {
      x = cx, y = cy, z = cz;
      return;
    }
    const auto& m = owner->renderMatrix.m;
    // The centre is multiplied as a row vector, and row m[3] adds the translation. With identity
    // axes and m[3] holding (10, 0, 5), the centre (4, 1, 0) becomes (14, 1, 5).
    x = cx * m[0][0] + cy * m[1][0] + cz * m[2][0] + m[3][0];
    y = cx * m[0][1] + cy * m[1][1] + cz * m[2][1] + m[3][1];
    z = cx * m[0][2] + cy * m[1][2] + cz * m[2][2] + m[3][2];
  }
  const char* GetOwnerName(const CBaseObject* owner) override { return owner->Name; }
  void AddSoundSource(CSoundStub* stub) override {
    if (gObjectManager) gObjectManager->AddSoundSource(stub);
  }
  void RemoveSoundSource(CSoundStub* stub) override {
    if (gObjectManager) gObjectManager->RemoveSoundSource(stub);
  }
  int32_t GetRoomEnvironmentAt(float x, float y, float z) override {
    // 0 is the answer without a manager and also for a point in no room box, so a caller cannot
    // tell either case from a room whose own EAX_Environment is 0.
    if (!gObjectManager) return 0;
    // Only room boxes are found, and room boxes are test boxes.
    auto* room = static_cast<CTestBoxObject*>(gObjectManager->FindRoomBoxAtPoint(CVector3(x, y, z), false));
    return room ? room->EAX_Environment : 0;
  }

 private:
  // The owner's box is already in world space.
  static constexpr uint32_t kWorldSpaceBox = 4;
};

CScriptObjects gScriptObjects;
CStubOwners gStubOwners;

class CSceneSettingsSteps final : public CSettingsSceneHooks {
 public:
  void UpdateSceneRoot() override {
    if (gObjectManager && gObjectManager->GetRoot()) gObjectManager->GetRoot()->UpdateProperties();
  }
  void ReapplyLightScales() override { ReapplyLightObjectScales(); }
};

CSceneSettingsSteps gSceneSettingsSteps;

// The Rendering group's rebuild: the terrain of the scene in force builds its render data again.
void InitSceneTerrainTextures() {
  if (gObjectManager) gObjectManager->GetTerrain().InitTextures();
}

}  // namespace

void InstallSceneObjectHooks() {
  // Both slots receive pointers to file-scope statics, which stay valid until the program's static
  // objects are destroyed.
  SetScriptSceneHooks(&gScriptObjects);
  SetSoundStubHooks(&gStubOwners);
}

void RemoveSceneObjectHooks() {
  // Each slot is tested by itself: if another script hook has been set since, it stays, while the
  // sound hook is still cleared.
  if (GetScriptSceneHooks() == &gScriptObjects) SetScriptSceneHooks(nullptr);
  if (GetSoundStubHooks() == &gStubOwners) SetSoundStubHooks(nullptr);
}

void InstallSceneHooks() {
  SetSettingsSceneHooks(&gSceneSettingsSteps);
  SetTerrainTexturesStep(InitSceneTerrainTextures);
}

void RemoveSceneHooks() {
  if (GetSettingsSceneHooks() == &gSceneSettingsSteps) SetSettingsSceneHooks(nullptr);
  // This step is a plain function, so its address is what tells whether the slot is still the
  // scene's.
  if (GetTerrainTexturesStep() == InitSceneTerrainTextures) SetTerrainTexturesStep(nullptr);
}
