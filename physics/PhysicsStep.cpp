// The fixed-rate world step and the script calls deferred while the kit steps.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "core/settings/GlobalFeel.h"
#include "core/time/GlobalTimer.h"
#include "physics/PhysicsContacts.h"
#include "physics/PhysicsControlHooks.h"
#include "physics/PhysicsDetail.h"
#include "physics/PhysicsInst.h"
#include "physics/PhysicsSettings.h"
#include "physics/PhysicsVolume.h"
#include "physics/RagDoll.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/TestBoxObject.h"
#include "script/LuaSystem.h"

namespace {
bool gTimeStepTold = false;
uint32_t gToldTimeStep = 0;
}  // namespace

// The "Time_Step" setting, when it is a step the world can take: a shorter one would make the catch-up
// loop endless (a step of 0 never catches up), a longer one more than the kit steps at once. Otherwise
// the default step, logged once.
float PhysicsTimeStep() {
  constexpr float kShortest = 0.001f, kDefault = 0.03f;
  const float step = PhysicsGlobals().Time_Step;
  if (step >= kShortest && step <= kKaLongestStep) return step;
  // Told once a world for each refused value (compared by its bits: a NaN is told once too).
  uint32_t bits;
  std::memcpy(&bits, &step, sizeof bits);
  if ((!gTimeStepTold || bits != gToldTimeStep) && gConsole) {
    gTimeStepTold = true;
    gToldTimeStep = bits;
    gConsole->print(1, "Physics: Time_Step %g is no step the world can take; %g is used", step, kDefault);
  }
  return kDefault;
}

void ForgetTimeStepReport() {
  gTimeStepTold = false;
}

float PhysicsDampingLimit() {
  return 1.0f / (2.0f * PhysicsTimeStep()) - 0.1f;
}

namespace {

float TimeStep() {
  return PhysicsTimeStep();
}

// Whether the frame time lies more than one step after the last step.
bool StepDue(CGameTime now, CGameTime last, float step) {
  return now.TimeDifference(last) > step;
}

int32_t UserKind(McdModel* model) {
  const auto* data = static_cast<const ModelUserData*>(McdModelGetUserData(model));
  return data ? data->kind : -1;
}

// Whether the pair is of the two user-data kinds, in either order.
bool PairOfKinds(int32_t a, int32_t b, int32_t x, int32_t y) {
  return (a == x && b == y) || (a == y && b == x);
}

bool CutsceneRunning() {
  const CPhysicsControlHooks* control = GetPhysicsControlHooks();
  return control && control->IsCutsceneRunning();
}

CPhysicsControlHooks* gControlHooks = nullptr;

}  // namespace

CPhysicsControlHooks* GetPhysicsControlHooks() {
  return gControlHooks;
}

void SetPhysicsControlHooks(CPhysicsControlHooks* hooks) {
  gControlHooks = hooks;
}

void CPhysicsDetail::ApplyPendingVelocities() {
  if (CutsceneRunning()) return;
  for (CPhysicsInst* i : characterBodies_) i->ApplyPendingVelocity();
}

void CPhysicsDetail::UpdateCharacters(bool anotherStepDue) {
  if (CutsceneRunning()) return;
  // The movement may run scripts (a wake) that delete characters: each is found again by id.
  std::vector<std::pair<int32_t, CBaseObject*>> owners;
  for (CPhysicsInst* i : characterBodies_) owners.emplace_back(i->GetOwner()->id, i->GetOwner());
  for (const auto& [id, owner] : owners) {
    if (!CPhysicsInst::IsAlive(id, owner) || !owner->physicsInst) continue;
    owner->physicsInst->NormaliseRotation();
    if (anotherStepDue && CPhysicsInst::IsAlive(id, owner) && owner->physicsInst)
      owner->physicsInst->UpdateMovement(false);
    if (CPhysicsInst::IsAlive(id, owner) && owner->physicsInst)
      if (CRagDoll* doll = owner->physicsInst->GetRagDoll()) doll->SyncSleepState();
  }
}

// ---- walls at any speed -------------------------------------------------------------------------------

void CPhysicsDetail::HoldBodiesAtWalls() {
  // Every object body that moved since its last place outside the walls: when its way from there meets a
  // static element it collides with (a wall, an invisible border, the ground), its instance goes back to
  // its bodies' last such places, at rest. Contacts alone let a body through a thin wall when one step
  // carries it past the wall's middle, or when it ends up inside and is pushed out on the far side.
  std::vector<const CPhysicsInst*> crossed;
  for (const auto& [body, instance] : bodyOwners_) {
    if (!instance || !MdtBodyIsEnabled(body)) continue;
    if (std::find(crossed.begin(), crossed.end(), instance) != crossed.end()) continue;
    const auto good = goodPlaces_.find(body);
    if (good == goodPlaces_.end()) continue;
    float now[16];
    MdtBodyGetTransform(body, now);
    const CVector3 from(good->second.transform[12], good->second.transform[13], good->second.transform[14]);
    const CVector3 to(now[12], now[13], now[14]);
    if ((to - from).length() < kWallSweepTravel) continue;
    const int32_t flags =
        instance->GetDescription().character ? COLLISION_SWEEP_CHARACTER : COLLISION_SWEEP_DYNAMIC;
    LOSData hit;
    // The back of a one-sided face lets it through, as its contacts do.
    LineOfSight(from, to, flags | COLLISION_FLAG_BOOLEAN | COLLISION_FLAG_SINGLE_SIDED, nullptr, nullptr,
                nullptr, hit);
    if (hit.Type != P_LOS_NONE) crossed.push_back(instance);
  }
  for (const auto& [body, instance] : bodyOwners_) {
    if (!instance) continue;
    const bool back = std::find(crossed.begin(), crossed.end(), instance) != crossed.end();
    const auto good = goodPlaces_.find(body);
    if (back && good != goodPlaces_.end()) {
      const_cast<CPhysicsInst*>(instance)->HoldBodyAt(const_cast<MdtBody*>(body), good->second.transform);
      continue;
    }
    // The place stands as the body's last one outside the walls once it moved far enough from it.
    float now[16];
    MdtBodyGetTransform(body, now);
    if (good != goodPlaces_.end()) {
      const CVector3 from(good->second.transform[12], good->second.transform[13], good->second.transform[14]);
      if ((CVector3(now[12], now[13], now[14]) - from).length() < kWallSweepTravel) continue;
    }
    std::memcpy(goodPlaces_[body].transform, now, sizeof now);
  }
}

void CPhysicsDetail::ForgetWallPlace(const MdtBody* body) {
  goodPlaces_.erase(body);
}

void CPhysicsDetail::ResetStepTime() {
  lastStepTime_ = gGlobalTimer.GetLastFrameTime() - stepLag_;
}

void CPhysicsDetail::Update() {
  if (!universe_) return;
  // 1-2
  if (gPhysicsSettings && !gPhysicsSettings->Enabled) return;
  steppedThisFrame_ = false;
  // 3: the frame time does not change during the loop. Catch-up has no upper bound.
  const CGameTime now = gGlobalTimer.GetLastFrameTime();
  while (StepDue(now, lastStepTime_, TimeStep())) StepOnce();
  // 4: the player walks on from the frame's last step.
  if (steppedThisFrame_ && !CutsceneRunning())
    if (CPhysicsInst* player = GetPlayerBody()) player->UpdateMovement(true);
  // 5-6
  FreezeIdleInstances(now);
  EndStoppedContacts();
}

void CPhysicsDetail::SweepTestBoxes() {
  if (!gObjectManager) return;
  // The exits' handlers may delete boxes: each box is looked up again before its sweep.
  std::vector<int32_t> boxes;
  for (CTestBoxObject* box = gObjectManager->GetTestBoxesList().GetFirst(); box; box = box->TestBoxes_next)
    boxes.push_back(box->id);
  for (const int32_t id : boxes) {
    CBaseObject* object = gObjectManager->FindObjectByID(id);
    if (object && (object->typeBits & TYPE_TEST_BOX))
      static_cast<CTestBoxObject*>(object)->SweepObjectsInside();
  }
}

void CPhysicsDetail::StepOnce() {
  CGameFrame& frame = GameFrame();
  const float step = TimeStep();
  // 3.1-3.2
  ResetNormalBuffer();
  movedInstances_.clear();
  ++stepCount_;
  // 3.3: the player's camera volumes start empty at their places; 3.4: the test boxes drop what left them.
  if (CPhysicsInst* player = GetPlayerBody()) {
    CPhysicsVolume* first = player->GetFirstVolume();
    CPhysicsVolume* second = player->GetSecondVolume();
    if (first && second) {
      for (CPhysicsVolume* volume : {first, second}) {
        volume->ClearTouches();
        volume->Refresh();
      }
    }
  }
  SweepTestBoxes();
  RunPreStepUpdates();
  // 3.5
  stepping_ = true;
  const auto start = std::chrono::steady_clock::now();
  // 3.6: the face meshes take their poses and the space follows its bodies, then the collision pass with
  // the contact callbacks. (A pose may run an animation's script: each instance is looked up again.)
  frame.BeginCounter(CGameFrame::COUNTER_COLLISION);
  const std::vector<CPhysicsInst*> faces = faceInstances_;
  for (CPhysicsInst* face : faces)
    if (std::find(faceInstances_.begin(), faceInstances_.end(), face) != faceInstances_.end())
      face->RefreshFacePose();
  MstSpaceUpdateAll(GetSpace());
  MstBridgeCollide(GetBridge());
  frame.EndCounter(CGameFrame::COUNTER_COLLISION);
  // The contact events, whose scripts may delete objects, once the pass is over.
  CPhysicsContacts::RaiseQueuedEvents();
  frame.BeginCounter(CGameFrame::COUNTER_COLLISION);
  // 3.7-3.8
  ApplyPendingVelocities();
  ApplyVelocityScales();
  // 3.9
  MdtWorldStep(GetWorld(), step);
  frame.EndCounter(CGameFrame::COUNTER_COLLISION);
  // 3.10
  if (statsRequested_) {
    statsRequested_ = false;
    LogStats(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  // 3.11-3.12
  stepping_ = false;
  lastStepTime_ =
      CGameTime(lastStepTime_.Ticks() + static_cast<int64_t>(static_cast<double>(step) * gCounterFrequencyD));
  stepLag_ = CGameTime::ZERO;
  // 3.13-3.14
  UpdateCharacters(StepDue(gGlobalTimer.GetLastFrameTime(), lastStepTime_, step));
  // The walls hold what the step and the characters' moves carried through them.
  HoldBodiesAtWalls();
  ApplyMovedInstances();
  // 3.15: calls made by the replayed scripts run at once, since the step is over; a call whose object
  // a replayed script deleted is dropped (ForgetObject).
  for (size_t i = 0; i < deferred_.size(); ++i) {
    const CDeferredCall call = deferred_[i];
    if (call.object) RunDeferredCall(call);
  }
  deferred_.clear();
  // 3.16-3.17
  ApplyFreezeRequests();
  RecoverBrokenBodies();
  RecoverFallenCharacters(step);
  // 3.18
  steppedThisFrame_ = true;
}

void CPhysicsDetail::LogStats(double realSeconds) {
  McdSpace* space = GetSpace();
  const int32_t pairs = McdSpaceGetPairCount(space);
  int32_t meshStatic = 0, meshTest = 0, staticTest = 0;
  for (int32_t i = 0; i < pairs; ++i) {
    McdModel* first = nullptr;
    McdModel* second = nullptr;
    McdSpaceGetPair(space, i, &first, &second);
    const int32_t a = UserKind(first);
    const int32_t b = UserKind(second);
    if (PairOfKinds(a, b, MODEL_USER_STATIC_ELEMENT, MODEL_USER_OBJECT)) ++meshStatic;
    if (PairOfKinds(a, b, MODEL_USER_VOLUME, MODEL_USER_OBJECT)) ++meshTest;
    if (PairOfKinds(a, b, MODEL_USER_STATIC_ELEMENT, MODEL_USER_VOLUME)) ++staticTest;
  }
  if (!gConsole) return;
  gConsole->print("Pairs: %d MeshStatic: %d MeshTest: %d StatitTest: %d", pairs, meshStatic, meshTest,
                  staticTest);
  gConsole->print("Bodies: %d Enabled bodies: %d", MdtWorldGetBodyCount(GetWorld()),
                  MdtWorldGetEnabledBodyCount(GetWorld()));
  gConsole->print("Models: %d Geoms: %d", McdGetModelCount(), McdGetGeometryCount());
  gConsole->print("Real Karma Time: %f", realSeconds);
}

// ---- deferred calls --------------------------------------------------------------------------------

// Runs the call at once when the world is not stepping (true when scripts run), else queues it (true).
bool CPhysicsDetail::CallOrDefer(CDeferredCall call, const char* name) {
  call.hasName = name && *name;
  if (call.hasName) call.name = name;
  if (stepping_) {
    deferred_.push_back(std::move(call));
    return true;
  }
  RunDeferredCall(call);
  return gLua.IsStarted();
}

bool CPhysicsDetail::CallObjectMethod(CBaseObject* object, const char* name) {
  return CallOrDefer(CDeferredCall{.kind = 0, .object = object}, name);
}

bool CPhysicsDetail::CallObjectMethodBool(CBaseObject* object, const char* name, bool flag) {
  return CallOrDefer(CDeferredCall{.kind = 1, .object = object, .flag = flag}, name);
}

bool CPhysicsDetail::CallObjectMethodNumber(CBaseObject* object, const char* name, float value) {
  return CallOrDefer(CDeferredCall{.kind = 2, .object = object, .number = value}, name);
}

void CPhysicsDetail::CallObjectMethodObject(CBaseObject* object, const char* name, CBaseObject* argument) {
  CallOrDefer(CDeferredCall{.kind = 3, .object = object, .argument = argument}, name);
}

void CPhysicsDetail::ForgetObject(CBaseObject* object) {
  for (CDeferredCall& call : deferred_) {
    if (call.object == object) call.object = nullptr;
    if (call.argument == object) call.argument = nullptr;
  }
  // The camera volumes hold the records of what they touched.
  if (object && object->physicsInst) ForgetTouches(&object->physicsInst->GetUserData());
}

void CPhysicsDetail::ForgetTouches(const ModelUserData* record) {
  for (CPhysicsInst* i : characterBodies_) {
    for (CPhysicsVolume* volume : {i->GetFirstVolume(), i->GetSecondVolume()})
      if (volume) volume->ForgetObject(record);
  }
}

void CPhysicsDetail::RunDeferredCall(const CDeferredCall& call) {
  const char* name = call.hasName ? call.name.c_str() : nullptr;
  switch (call.kind) {
    case 0:
      gLua.CallObjectMethod(call.object, name);
      break;
    case 1:
      gLua.CallObjectMethodBool(call.object, name, call.flag);
      break;
    case 2:
      gLua.CallObjectMethodNumber(call.object, name, call.number);
      break;
    case 3:
      gLua.CallObjectMethodObject(call.object, name, call.argument);
      break;
    default:
      break;
  }
}
