/*
 * Holds the program's single physics detail object and the hooks through which scene objects reach
 * their physics instances. A static holder builds both before main and registers the hooks. The
 * scene then calls the hooks, which forward to the object's instance, doll or first volume, or
 * count living scene roots to make and destroy the world. The static CPhysicsWorld calls at the
 * end go straight to the same detail object, without that count. Many hooks use the object's
 * instance untested, so a caller has to make sure that there is one.
 */
#include "physics/PhysicsWorld.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/log/Console.h"
#include "core/settings/GlobalFeel.h"
#include "physics/PhysicsDetail.h"
#include "physics/PhysicsInst.h"
#include "physics/PhysicsSettings.h"
#include "physics/PhysicsUnits.h"
#include "physics/PhysicsVolume.h"
#include "physics/RagDoll.h"
#include "render/batcher/MeshDataPool.h"
#include "scene/BaseObject.h"
#include "scene/ScenePhysicsHooks.h"

// Defined beside the holder, so that whatever uses the global also links the holder that sets it.
CPhysicsDetail* gPhysicsDetail = nullptr;

namespace {

// The script's material names, in their order, and the world's materials they stand for.
struct CNamedMaterial {
  const char* name;
  CPhysicsDetail::EMaterial material;
};
constexpr CNamedMaterial kBodyMaterials[] = {
    {"Drewno", CPhysicsDetail::MATERIAL_DREWNO},   {"Metal", CPhysicsDetail::MATERIAL_METAL},
    {"Lod", CPhysicsDetail::MATERIAL_LOD},         {"Guma", CPhysicsDetail::MATERIAL_GUM},
    {"Vehicle", CPhysicsDetail::MATERIAL_VEHICLE}, {"Guma2", CPhysicsDetail::MATERIAL_GUM2},
    {"Water", CPhysicsDetail::MATERIAL_WATER},
};

// Each parameter is optional: a negative damping or a null material leaves that value as it was.
// The dampings are set before the material is looked at, so a missing model or an unknown material
// still leaves them changed.
void SetDollBodyParams(CPhysicsDetail& detail, CBaseObject* object, const char* bodyName, float first,
                       float second, const char* materialName) {
  CRagDoll* doll = object->physicsInst ? object->physicsInst->GetRagDoll() : nullptr;
  if (!doll) {
    if (gConsole) gConsole->print(1, "SetBodyParams: object %s doesn't use doll", object->Name);
    return;
  }
  MdtBody* body = doll->GetBodyByName(bodyName);
  McdModel* model = nullptr;
  if (body) {
    // The material belongs to the collision model, not to the body, so the model bound to that
    // body is searched for.
    for (McdModel* m : doll->Models())
      if (McdModelGetBody(m) == body) model = m;
  } else if (std::strcmp(bodyName, "bigroot") == 0) {
    // The root is kept apart from the doll's elements, so its name gets a test of its own when the
    // lookup fails. Unlike the material names it must match in case.
    body = doll->GetRootBody();
    model = doll->GetRootModel();
  }
  if (!body) {
    if (gConsole)
      gConsole->print(1, "SetBodyParams: object %s :doll doesn't have body %s", object->Name, bodyName);
    return;
  }
  const float limit = PhysicsDampingLimit();
  // The limit only caps: with a limit of 0.5 a request of 0.8 gives 0.5 and one of 0.2 stays 0.2,
  // while 0 is a valid request for no damping.
  if (first >= 0.0f) MdtBodySetLinearVelocityDamping(body, std::min(first, limit));
  if (second >= 0.0f) MdtBodySetAngularVelocityDamping(body, std::min(second, limit));
  if (!materialName) return;
  if (!model) {
    if (gConsole)
      gConsole->print(1, "SetBodyParams: object %s :body %s doesnt have model, material ignored",
                      object->Name, bodyName);
    return;
  }
  for (const CNamedMaterial& m : kBodyMaterials) {
    if (strcasecmp(m.name, materialName) != 0) continue;
    if (detail.GetWorld()) {
      McdModelSetMaterial(model, detail.GetMaterialId(m.material));
    } else if (gConsole) {
      gConsole->print(1, "SetBodyParams: PhysicsDetail =NULL");
    }
    return;
  }
  if (gConsole)
    gConsole->print(1, "SetBodyParams: object %s: unknown material %s", object->Name, materialName);
}

// The scene's roots share one world: it exists from the first living root to the last. The objects'
// physics operations reach their instances here.
class CWorldHooks final : public CScenePhysicsHooks {
 public:
  explicit CWorldHooks(CPhysicsDetail& detail) : detail_(detail) {}
  void CreateWorld() override {
    // With two roots the count goes 0, 1, 2 and only the first step makes the world; on the way
    // back only the step from 1 to 0 destroys it. A destroy without a matching create is ignored,
    // so the count can't fall below zero.
    if (roots_++ == 0) detail_.CreateWorld();
  }
  void DestroyWorld() override {
    if (roots_ > 0 && --roots_ == 0) detail_.DestroyWorld();
  }
  void ForgetObject(CBaseObject* object) override { detail_.ForgetObject(object); }

  void DestroyInstance(CBaseObject* object) override {
    CPhysicsInst* instance = object->physicsInst;
    if (!instance) return;
    // Destroy runs while the object still points at its instance. The pointer is cleared before
    // the delete, so that nothing finds a half-destroyed instance through the object.
    instance->Destroy();
    object->physicsInst = nullptr;
    delete instance;
  }
  void EnableCollision(CBaseObject* object, bool enable, bool bullets, bool others) override {
    object->physicsInst->EnableCollision(enable, bullets, others);
  }
  void EnableCollisionWithObject(CBaseObject* object, CBaseObject* other, bool enable) override {
    CPhysicsInst* a = object->physicsInst;
    CPhysicsInst* b = other->physicsInst;
    if (!a || !b || !b->GetModel()) return;
    if (a->IsFrozen()) {
      // Out of the space: the pair is kept for its return.
      std::vector<McdModel*>& pairs = a->DisabledPairs();
      // Erasing first keeps the other model on the list at most once, however often the call is
      // repeated; enabling is just the erase.
      pairs.erase(std::remove(pairs.begin(), pairs.end(), b->GetModel()), pairs.end());
      if (!enable) pairs.push_back(b->GetModel());
      return;
    }
    McdModel* ma = a->GetModel();
    McdModel* mb = b->GetModel();
    // The pair calls need both models in one space, so a model that is in none, or in another,
    // ends the call.
    if (!ma || !McdModelGetSpace(ma) || McdModelGetSpace(ma) != McdModelGetSpace(mb)) return;
    if (enable) {
      McdSpaceEnablePair(ma, mb);
    } else {
      McdSpaceDisablePair(ma, mb);
    }
  }
  bool SetFrozen(CBaseObject* object, bool frozen) override { return object->physicsInst->SetFrozen(frozen); }
  void SetOffscreenFreezing(CBaseObject* object, bool allowed) override {
    object->physicsInst->SetOffscreenFreezing(allowed);
  }
  bool IsPhysicsActive(const CBaseObject* object) override { return object->physicsInst->IsPhysicsActive(); }
  bool GetDollRootPosition(const CBaseObject* object, CVector3& position) override {
    const CRagDoll* doll = object->physicsInst->ActiveDoll();
    MdtBody* root = doll ? doll->GetRootBody() : nullptr;
    if (!root) return false;
    float p[3];
    MdtBodyGetPosition(root, p);
    // A root at 0.5 kit units comes out as 5 game units. The position is written even when the
    // result is false for a value that is not finite, so callers must look at the result first.
    position = CVector3(p[0], p[1], p[2]) * physics_units::kToGame;
    return std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z);
  }
  void ReseatDoll(CBaseObject* object) override {
    if (CRagDoll* doll = object->physicsInst->ActiveDoll()) doll->SnapToPose();
  }
  void MoveDollBody(CBaseObject* object, const char* bodyName, const CVector3& velocity) override {
    CRagDoll* doll = object->physicsInst->ActiveDoll();
    MdtBody* body = doll ? doll->GetBodyByName(bodyName) : nullptr;
    if (!body) return;
    if (!std::isfinite(velocity.x) || !std::isfinite(velocity.y) || !std::isfinite(velocity.z)) {
      if (gConsole) gConsole->print(1, "MoveDollBody: object %s: the velocity is not finite", object->Name);
      return;
    }
    MdtBodySetLinearVelocity(body, velocity.x, velocity.y, velocity.z);
  }
  void BrakeJoint(CBaseObject* object, const char* jointName) override {
    CRagDoll* doll = object->physicsInst->ActiveDoll();
    if (!doll) return;
    doll->WakeUp();
    doll->BrakeMotorJoint(jointName);
  }
  void SetPhysicsMotorPosition(CBaseObject* object, const char* motorName, float target, bool report,
                               float value, float force, float speed) override {
    CRagDoll* doll = object->physicsInst->ActiveDoll();
    if (!doll) return;
    // The doll takes these arguments in another order than the hook does, with the report flag
    // last. The instance is activated only after the new target is set.
    doll->SetMotorTarget(motorName, target, value, force, speed, report);
    object->physicsInst->Activate();
  }
  void DrawCollisionGeometry(CBaseObject* object) override {
    const CPhysicsInst* instance = object->physicsInst;
    if (!instance || !gMeshEffects.IsAllocated()) return;
    if (CPhysicsVolume* volume = instance->GetFirstVolume()) volume->DebugRender(gMeshEffects);
  }
  bool IsDollMissingOrFrozen(const CBaseObject* object) override {
    const CPhysicsInst* instance = object->physicsInst;
    // True only for an object whose description wants its doll at once; for others a missing doll
    // is normal and gives false.
    return instance->GetDescription().useAssetImmediately &&
           (!instance->HasActiveRagDoll() || instance->IsFrozen());
  }
  void Activate(CBaseObject* object) override { (void)object->physicsInst->Activate(); }
  bool Teleport(CBaseObject* object, const CVector3& position, const CVector3& angles,
                int32_t flag) override {
    return object->physicsInst->Teleport(position, angles, flag);
  }
  bool AcceptsPlace(const CBaseObject* object, const CVector3& position) override {
    return object->physicsInst->AcceptsPlace(position);
  }
  CVector3 GetVelocity(const CBaseObject* object, bool angular) override {
    return angular ? object->physicsInst->GetPhysicsAngularVelocity()
                   : object->physicsInst->GetPhysicsVelocity();
  }
  void SetVelocity(CBaseObject* object, const CVector3& velocity, bool angular) override {
    if (angular) {
      object->physicsInst->SetPhysicsAngularVelocity(velocity);
    } else {
      object->physicsInst->SetPhysicsVelocity(velocity);
    }
  }
  void AddForce(CBaseObject* object, const CVector3& force) override {
    object->physicsInst->AddPhysicsForce(force);
  }
  void ApplyImpulse(CBaseObject* object, const CVector3& impulse) override {
    object->physicsInst->ApplyImpulse(impulse);
  }
  void ApplyImpulseAtLocalPos(CBaseObject* object, const CVector3& impulse, const CVector3& local) override {
    object->physicsInst->ApplyImpulseAtLocalPos(impulse, local);
  }
  void SteerIntoDirection(CBaseObject* object, const CVector3& direction, float force, bool brake) override {
    object->physicsInst->SteerIntoDirection(direction, force, brake);
  }
  int32_t GetIgnoreFlags(const CBaseObject* object) override { return object->physicsInst->GetIgnoreFlags(); }
  void SetIgnoreFlags(CBaseObject* object, int32_t flags) override {
    object->physicsInst->SetIgnoreFlags(flags);
  }
  bool CreateTriggerVolume(CBaseObject* box, const CVector3& size, bool withBody) override {
    return CPhysicsInst::CreateTestVolume(box, size, withBody);
  }
  void PlaceTriggerVolume(CBaseObject* box, const Matrix& global) override {
    CPhysicsVolume* volume = box->physicsInst ? box->physicsInst->GetFirstVolume() : nullptr;
    if (!volume) return;
    Matrix placement = global;
    // Only the translation is scaled, as the volume expects physics units: 25 becomes 2.5. Working
    // on a copy leaves the caller's matrix in game units.
    for (int k = 0; k < 3; ++k) placement.m[3][k] *= physics_units::kToPhysics;
    volume->SetTransform(placement);
  }
  void ResizeTriggerVolume(CBaseObject* box, const CVector3& size) override {
    CPhysicsVolume* volume = box->physicsInst ? box->physicsInst->GetFirstVolume() : nullptr;
    // The size stays in game units, because SetSize converts it.
    if (volume) volume->SetSize(size.x, size.y, size.z);
  }
  McdModel* GetPhysicsModel(const CBaseObject* object) override {
    const CPhysicsInst* instance = object ? object->physicsInst : nullptr;
    if (!instance) return nullptr;
    // An instance that has a volume but no model of its own, as a trigger box may, is represented
    // by its first volume's model.
    if (McdModel* model = instance->GetModel()) return model;
    const CPhysicsVolume* volume = instance->GetFirstVolume();
    return volume ? volume->GetModel() : nullptr;
  }
  void CallObjectMethodObject(CBaseObject* object, const char* name, CBaseObject* argument) override {
    detail_.CallObjectMethodObject(object, name, argument);
  }
  void SetBodyParams(CBaseObject* object, const char* bodyName, float first, float second,
                     const char* materialName) override {
    SetDollBodyParams(detail_, object, bodyName, first, second, materialName);
  }

 private:
  CPhysicsDetail& detail_;
  int32_t roots_ = 0;
};

// The holder: made before main, destroyed at exit.
struct CHolder {
  CPhysicsDetail detail;
  // Declared after detail, which it refers to: members are built in this order and destroyed in
  // reverse, so the reference holds for the hooks' whole life.
  CWorldHooks hooks{detail};
  CHolder() { SetScenePhysicsHooks(&hooks); }
  ~CHolder() {
    // Hooks that someone else registered in the meantime are left in place. This body runs before
    // the members are destroyed, so the scene loses the pointer first.
    if (GetScenePhysicsHooks() == &hooks) SetScenePhysicsHooks(nullptr);
  }
};
// The null in gPhysicsDetail above is a constant initialiser, set before this object's constructor
// runs, so it can't wipe a value stored during construction.
CHolder gHolder;

}  // namespace

void CPhysicsWorld::CreateWorld() {
  gHolder.detail.CreateWorld();
}
void CPhysicsWorld::DestroyWorld() {
  gHolder.detail.DestroyWorld();
}
void CPhysicsWorld::Update() {
  gHolder.detail.Update();
}
void CPhysicsWorld::ResetStepTime() {
  gHolder.detail.ResetStepTime();
}
int32_t CPhysicsWorld::GetStepCount() {
  return gHolder.detail.GetStepCount();
}
bool CPhysicsWorld::IsStepping() {
  return gHolder.detail.IsStepping();
}
bool CPhysicsWorld::SteppedThisFrame() {
  return gHolder.detail.SteppedThisFrame();
}
void CPhysicsWorld::RenderNotificationStarted(bool started) {
  gHolder.detail.RenderNotificationStarted(started);
}
CPhysicsDetail* CPhysicsWorld::GetDetail() {
  return &gHolder.detail;
}
