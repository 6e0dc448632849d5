/*
 * Builds and tears down the physics world: it creates the kit's universe, fills in the materials,
 * their contact parameters and the table of types kept apart, and parks a probe capsule. The
 * constructor publishes the object through globals, but a world exists only from CreateWorld to
 * DestroyWorld, and the accessors give null outside that span. The steps of CreateWorld depend on
 * their order: the settings need the universe, the contact parameters need the materials, and so
 * does the probe. Kit messages, simulation errors and out-of-range values come back through
 * callbacks that print to the console. The settings part pushes gravity, auto-disable and solver
 * values into the current world.
 */
#include "physics/PhysicsDetail.h"

#include <cmath>

#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "core/settings/GlobalFeel.h"
#include "math/Random.h"
#include "math/RuntimeRandom.h"
#include "physics/PhysicsContacts.h"
#include "physics/PhysicsInst.h"
#include "physics/PhysicsSettings.h"
#include "platform/karma/KarmaJoints.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"

namespace {

// The 23 material pairs whose contact parameters come from the "Globals" settings, in the order they
// are set; `all` pairs every material 0..8 with the first one.
struct CPairParameters {
  const char* prefix;
  CPhysicsDetail::EMaterial a;
  CPhysicsDetail::EMaterial b;
  // Pointers to members, not values: the table can stay constant while SetContactParameters reads
  // the numbers from whichever settings object is current.
  float CGlobalFeel::*friction;
  float CGlobalFeel::*restitution;
  float CGlobalFeel::*adhesion;
  float CGlobalFeel::*softness;
  bool all;
};

// Pastes the prefix into four setting names, so GumMetal reads GumMetal_Friction,
// GumMetal_Restitution, GumMetal_MaxAdhesiveForce and GumMetal_Softness; a row whose settings do
// not exist fails to compile.
#define PAIR(prefix, a, b)                                                           \
  {                                                                                  \
#prefix, CPhysicsDetail::a, CPhysicsDetail::b, &CGlobalFeel::prefix##_Friction,  \
        &CGlobalFeel::prefix##_Restitution, &CGlobalFeel::prefix##_MaxAdhesiveForce, \
        &CGlobalFeel::prefix##_Softness, false                                       \
  }

const CPairParameters kPairParameters[] = {
    PAIR(PlayerDrewno, MATERIAL_DREWNO, MATERIAL_PLAYER),
    PAIR(PlayerLod, MATERIAL_LOD, MATERIAL_PLAYER),
    PAIR(PlayerMetal, MATERIAL_METAL, MATERIAL_PLAYER),
    PAIR(PlayerVehicle, MATERIAL_VEHICLE, MATERIAL_PLAYER),
    PAIR(DrewnoDrewno, MATERIAL_DREWNO, MATERIAL_DREWNO),
    PAIR(DrewnoLod, MATERIAL_DREWNO, MATERIAL_LOD),
    PAIR(DrewnoMetal, MATERIAL_DREWNO, MATERIAL_METAL),
    PAIR(LodLod, MATERIAL_LOD, MATERIAL_LOD),
    PAIR(LodMetal, MATERIAL_LOD, MATERIAL_METAL),
    PAIR(MetalMetal, MATERIAL_METAL, MATERIAL_METAL),
    PAIR(DrewnoGum, MATERIAL_DREWNO, MATERIAL_GUM),
    PAIR(GumGum, MATERIAL_GUM, MATERIAL_GUM),
    PAIR(GumMetal, MATERIAL_GUM, MATERIAL_METAL),
    PAIR(GumLod, MATERIAL_GUM, MATERIAL_LOD),
    PAIR(VehicleVehicle, MATERIAL_VEHICLE, MATERIAL_VEHICLE),
    PAIR(VehicleMetal, MATERIAL_VEHICLE, MATERIAL_METAL),
    PAIR(VehicleDrewno, MATERIAL_VEHICLE, MATERIAL_DREWNO),
    PAIR(VehicleGum, MATERIAL_VEHICLE, MATERIAL_GUM),
    PAIR(VehicleLod, MATERIAL_VEHICLE, MATERIAL_LOD),
    PAIR(Gum2Lod, MATERIAL_GUM2, MATERIAL_LOD),
    PAIR(Gum2Metal, MATERIAL_GUM2, MATERIAL_METAL),
    PAIR(Gum2Drewno, MATERIAL_GUM2, MATERIAL_DREWNO),
    {"Water", CPhysicsDetail::MATERIAL_WATER, CPhysicsDetail::MATERIAL_DREWNO, &CGlobalFeel::Water_Friction,
     &CGlobalFeel::Water_Restitution, &CGlobalFeel::Water_MaxAdhesiveForce, &CGlobalFeel::Water_Softness,
     true},
};
#undef PAIR

// The pairs of types kept apart at the start of every world, besides type 4 with every type and 13
// with every type but 5.
const int32_t kDefaultApart[][2] = {{1, 7}, {1, 8}, {1, 9},  {2, 7},  {2, 8},  {2, 9},  {3, 11}, {5, 6},
                                    {5, 7}, {5, 8}, {5, 9},  {5, 11}, {6, 7},  {6, 8},  {6, 9},  {6, 11},
                                    {7, 8}, {7, 9}, {7, 11}, {8, 9},  {8, 11}, {9, 11}, {10, 11}};

void OnKitWarning(const char* text) {
  if (!gConsole) return;
  gConsole->print(2, "KARMA Warning:");
  // The text goes through "%s" so that a percent sign in a kit message is not taken as a format.
  gConsole->print(2, "%s", text);
}
void OnKitError(const char* text) {
  if (!gConsole) return;
  gConsole->print(1, "KARMA Error:");
  gConsole->print(1, "%s", text);
}
void OnKitDebug(const char* text) {
  if (gConsole) gConsole->print("%s", text);
}
// The kit has put the body back where it stood before the step; its instance is put back at its owner
// at the end of the step (and logged with the owner's name).
void OnSimulationError(MdtBody* body, void* user) {
  if (gConsole) gConsole->print(1, "KARMA ERROR SIM CALLBACK");
  // The user pointer is the one CreateWorld registered with the handler, the CPhysicsDetail
  // itself.
  auto* detail = static_cast<CPhysicsDetail*>(user);
  CPhysicsInst* instance = detail ? detail->GetBodyInstance(body) : nullptr;
  if (instance && gObjectManager) gObjectManager->AddToPendingPhysicsMoveList(instance);
}

// The name of what a kit value was meant for: the owner of the body, of the model or of a joint's body.
const char* RangeHolderName(const KaRangeReport& report) {
  // Tries the most direct holder first: the reported body, the two bodies of the constraint, the
  // model's user data, and last the object named by the current range context. Null means nobody
  // was found, and the caller then prints "the world". The name belongs to the object and is meant
  // for immediate use.
  if (!gPhysicsDetail) return nullptr;
  MdtBody* bodies[3] = {report.body, nullptr, nullptr};
  if (report.constraint) {
    bodies[1] = MdtConstraintGetBody(report.constraint, 0);
    bodies[2] = MdtConstraintGetBody(report.constraint, 1);
  }
  for (MdtBody* body : bodies) {
    CPhysicsInst* instance = body ? gPhysicsDetail->GetBodyInstance(body) : nullptr;
    if (instance && instance->GetOwner()) return instance->GetOwner()->Name;
  }
  const auto* data =
      report.model ? static_cast<const ModelUserData*>(McdModelGetUserData(report.model)) : nullptr;
  if (data && (data->kind == MODEL_USER_OBJECT || data->kind == MODEL_USER_REJECTED) && data->owner)
    return static_cast<const CBaseObject*>(data->owner)->Name;
  if (data && data->kind == MODEL_USER_STATIC_ELEMENT) return "a static element";
  // Reached when the value is not yet tied to an owned body or model; the enclosing CRangeContext
  // then tells for whom the work is done.
  const CBaseObject* context = gPhysicsDetail->GetRangeContext();
  return context ? context->Name : nullptr;
}

void OnValueOutOfRange(const KaRangeReport& report) {
  if (!gConsole) return;
  const char* name = RangeHolderName(report);
  gConsole->print(1, "Physics: the %s for %s is out of range and was %s", KaRangeKindName(report.kind),
                  name ? name : "the world", report.clamped ? "clamped" : "refused");
}

}  // namespace

// Allocates three floats per normal, left uninitialised, and makes this object the current one; no
// world is created yet.
CPhysicsDetail::CPhysicsDetail() : normals_(new float[static_cast<size_t>(kNormalCapacity) * 3]) {
  gPhysicsDetail = this;
  gChunkPhysicsLinks = this;
  KaSetRangeHandler(OnValueOutOfRange);
}

// The world goes first, while gPhysicsDetail still points here. ReleaseAssetDatabases is called
// again because DestroyWorld returns early when there is no world. The globals are cleared only if
// they still name this object, so a newer instance keeps its registration.
CPhysicsDetail::~CPhysicsDetail() {
  DestroyWorld();
  ReleaseAssetDatabases();
  if (gPhysicsDetail == this) {
    gPhysicsDetail = nullptr;
    KaSetRangeHandler(nullptr);
  }
  if (gChunkPhysicsLinks == this) gChunkPhysicsLinks = nullptr;
}

// Contexts nest: each remembers the one before it and its destructor puts that back. With A
// outside and B inside, reports name B until B ends, then A again, so they must end in reverse
// order of creation.
CPhysicsDetail::CRangeContext::CRangeContext(const CBaseObject* object)
    : previous_(gPhysicsDetail ? gPhysicsDetail->rangeContext_ : nullptr) {
  if (gPhysicsDetail) gPhysicsDetail->rangeContext_ = object;
}

CPhysicsDetail::CRangeContext::~CRangeContext() {
  if (gPhysicsDetail) gPhysicsDetail->rangeContext_ = previous_;
}

MdtWorld* CPhysicsDetail::GetWorld() const {
  return universe_ ? MstUniverseGetWorld(universe_) : nullptr;
}
McdSpace* CPhysicsDetail::GetSpace() const {
  return universe_ ? MstUniverseGetSpace(universe_) : nullptr;
}
MstBridge* CPhysicsDetail::GetBridge() const {
  return universe_ ? MstUniverseGetBridge(universe_) : nullptr;
}

// Calling this with a world present replaces that world, so pointers into the old one must not be
// kept across the call.
void CPhysicsDetail::CreateWorld() {
  if (universe_) DestroyWorld();
  // 1-2: the universe with its limits; the primitive and convex geometry come with the kit.
  stepCount_ = 0;
  stepLag_ = CGameTime::ZERO;
  goodPlaces_.clear();
  // Every world starts from the same random streams (the explosion's noise, the effects' flicker, the
  // runtime generator of data and perception), so that one scene or savegame plays the same in every
  // world of a process; a loaded savegame then puts back the streams it saved.
  ResetRandomStreams();
  RuntimeSrand(1);
  ForgetTimeStepReport();
  universe_ = MstUniverseCreate(KaUniverseLimits{});
  // 3
  if (gPhysicsSettings) gPhysicsSettings->Refresh();
  // 4
  KaSetMessageHandlers(OnKitWarning, OnKitError, OnKitDebug);
  MstBridgeSetNormalRepairFunction(GetBridge(), CPhysicsContacts::RepairNormal);
  // The handler receives this pointer, so the object has to outlive the universe; the destructor
  // ensures it by destroying the world first.
  MdtWorldSetSimErrorHandler(GetWorld(), OnSimulationError, this);
  // 5: the default material, then the nine others in order.
  materials_[MATERIAL_DREWNO] = MstBridgeGetDefaultMaterial(GetBridge());
  // The order of creation matters: GetCollisionMaterial answers with the enum value itself when
  // there is no world, which agrees with the real ids only if materials are made in enum order.
  for (int32_t m = MATERIAL_LOD; m < MATERIAL_COUNT; ++m)
    materials_[m] = MstBridgeGetNewMaterial(GetBridge());
  // 6-7
  RegisterPairCallbacks();
  // Looks the parameters up by the ids in materials_, so it has to follow the loop that fills
  // them.
  SetContactParameters();
  // 8: assets are instanced by the kit itself; the pair table.
  SetDefaultPairTable();
  McdSpaceSetPairTable(GetSpace(), pairTable_);
  // 9
  CreateProbe();
  // 10
  worldCreated_ = true;
  // Switches the waves off and zeroes them, so a previous world's waves do not carry over into
  // this one.
  if (gPhysicsSettings)
    gPhysicsSettings->SetupWaterWaves(false, CVector3::ZERO, CVector3::ZERO, CVector3::ZERO, CVector3::ZERO,
                                      0.0f);
}

void CPhysicsDetail::SetContactParameters() {
  const CGlobalFeel& feel = PhysicsGlobals();
  MstBridge* bridge = GetBridge();
  for (const CPairParameters& pair : kPairParameters) {
    // An ordinary row has first equal to last and makes one pass; the Water row runs from
    // MATERIAL_DREWNO to MATERIAL_PLAYER and ignores b.
    const int32_t last = pair.all ? MATERIAL_PLAYER : pair.b;
    const int32_t first = pair.all ? MATERIAL_DREWNO : pair.b;
    for (int32_t other = first; other <= last; ++other) {
      MdtContactParams* params = MstBridgeGetContactParams(bridge, materials_[pair.a], materials_[other]);
      // A pair without parameters is skipped and the remaining pairs are still set.
      if (!params) continue;
      MdtContactParamsSetType(params, MDT_CONTACT_FRICTION_2D);
      MdtContactParamsSetFriction(params, feel.*pair.friction);
      MdtContactParamsSetRestitution(params, feel.*pair.restitution);
      MdtContactParamsSetMaxAdhesiveForce(params, feel.*pair.adhesion);
      MdtContactParamsSetSoftness(params, feel.*pair.softness);
    }
  }
}

// A set bit keeps two types apart, so clearing the words first lets all types meet. The first two
// entries of the array are not part of the bits and stay untouched.
void CPhysicsDetail::SetDefaultPairTable() {
  for (int32_t w = 0; w < kPairTableWords; ++w) pairTable_[2 + w] = 0;
  for (int32_t t = 0; t < kTypeCount; ++t) {
    SetTypePairCollision(4, t, true);
    // Type 5 is left out, which makes it the one type that 13 meets by default.
    if (t != 5) SetTypePairCollision(13, t, true);
  }
  for (const auto& pair : kDefaultApart) SetTypePairCollision(pair[0], pair[1], true);
}

// Needs the universe and the materials. The probe goes in as type 4, which the default table keeps
// apart from every type, and its body is disabled, so it takes no part in ordinary collisions.
void CPhysicsDetail::CreateProbe() {
  probeGeometry_ = McdCapsuleCreate(1.0f, 1.0f);
  probeModel_ = McdModelCreate(probeGeometry_);
  probeBody_ = MdtBodyCreate(GetWorld());
  McdModelSetTransformPtr(probeModel_, probeTransform_);
  McdModelSetBody(probeModel_, probeBody_);
  McdModelSetMaterial(probeModel_, materials_[MATERIAL_PLAYER]);
  McdModelSetUserData(probeModel_, &probeUserData_);
  MdtBodyDisable(probeBody_);
  InsertModel(probeModel_, 4);
  McdSpaceUpdateModel(probeModel_);
  // Identity rotation with the translation in the last four numbers: (0, 4000, 0), far up the y
  // axis.
  const float parked[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 4000, 0, 1};
  MdtBodySetTransform(probeBody_, parked);
  McdModelUpdate(probeModel_);
}

// Takes ownership of the new geometry and destroys the old one at once. The model is not switched
// here, so it must no longer use the old geometry. Passing the current geometry does nothing,
// which avoids destroying what is still in use.
void CPhysicsDetail::ReplaceProbeGeometry(McdGeometry* geometry) {
  if (geometry == probeGeometry_) return;
  if (probeGeometry_) McdGeometryDestroy(probeGeometry_);
  probeGeometry_ = geometry;
}

// Does nothing without a world, so repeated calls are harmless. The model is destroyed before the
// geometry and body it refers to, and the universe goes after the lists and queued events that
// refer to its contents.
void CPhysicsDetail::DestroyWorld() {
  if (!universe_) return;
  if (probeModel_) McdModelDestroy(probeModel_);
  probeModel_ = nullptr;
  if (probeGeometry_) McdGeometryDestroy(probeGeometry_);
  probeGeometry_ = nullptr;
  if (probeBody_) MdtBodyDestroy(probeBody_);
  probeBody_ = nullptr;
  dollTimes_.clear();
  characterBodies_.clear();
  faceInstances_.clear();
  ClearSaveLists();
  bodyOwners_.clear();
  CPhysicsContacts::DropQueuedEvents();
  ReleaseAssetDatabases();
  for (int32_t w = 0; w < kPairTableWords; ++w) pairTable_[2 + w] = 0;
  MstUniverseDestroy(universe_);
  worldCreated_ = false;
  deferred_.clear();
  universe_ = nullptr;
  // A negative id marks "no world" for GetCollisionMaterial.
  for (int32_t& id : materials_) id = -1;
}

// The kinds do not follow the enum's order: 1 is metal and 2 is Lod. Kind 0 and unknown kinds give
// MATERIAL_DREWNO, and no kind gives MATERIAL_PLAYER.
int32_t CPhysicsDetail::GetCollisionMaterial(int32_t kind) const {
  EMaterial material = MATERIAL_DREWNO;
  switch (kind) {
    case 1:
      material = MATERIAL_METAL;
      break;
    case 2:
      material = MATERIAL_LOD;
      break;
    case 3:
      material = MATERIAL_GUM;
      break;
    case 4:
      material = MATERIAL_VEHICLE;
      break;
    case 5:
      material = MATERIAL_GUM2;
      break;
    case 6:
      material = MATERIAL_WATER;
      break;
    case 98:
      material = MATERIAL_SENSOR;
      break;
    case 99:
      material = MATERIAL_CAMERA;
      break;
    default:
      break;
  }
  // Without a world the ids are those every world gives.
  return materials_[material] >= 0 ? materials_[material] : static_cast<int32_t>(material);
}

bool CPhysicsDetail::InsertModel(McdModel* model, int32_t type) {
  // Rejected input returns before the counter begins, so BeginCounter and EndCounter stay paired.
  if (!universe_ || !model || type < 0 || type >= kTypeCount) return false;
  CGameFrame& frame = GameFrame();
  frame.BeginCounter(CGameFrame::COUNTER_COLLISION);
  const bool inserted = McdSpaceInsertModel(GetSpace(), model, type);
  frame.EndCounter(CGameFrame::COUNTER_COLLISION);
  return inserted;
}

// Changes the type by removing the model and inserting it again. The type is checked before the
// removal, so a bad one leaves the model where it was. Frozen state and disabled pairs are put
// back afterwards.
void CPhysicsDetail::ChangeModelCollisionType(McdModel* model, int32_t type) {
  if (!model || !McdModelIsInSpace(model) || type < 0 || type >= kTypeCount) return;
  const bool frozen = McdSpaceIsModelFrozen(model);
  if (frozen) McdSpaceUnfreezeModel(model);
  // Re-registering drops the model's disabled pairs; they stay.
  std::vector<McdModel*> pairs;
  // Must run before the removal, while the pairs can still be read.
  CollectDisabledPairs(model, pairs);
  McdSpaceRemoveModel(model);
  InsertModel(model, type);
  RestoreDisabledPairs(model, pairs);
  if (probeModel_) McdSpaceUpdateModel(probeModel_);
  if (frozen) McdSpaceFreezeModel(model);
}

// Passing true turns collision off for the pair. The order of the types does not matter, and types
// out of range are ignored.
void CPhysicsDetail::SetTypePairCollision(int32_t a, int32_t b, bool keepApart) {
  if (a < 0 || b < 0 || a >= kTypeCount || b >= kTypeCount) return;
  const int32_t i = a < b ? a : b;
  const int32_t j = a < b ? b : a;
  // Numbers the pairs as a triangle, a row per larger type. Types 13 and 4 give i = 4, j = 13 and
  // bit 4 + 91 = 95, which is bit 31 of pairTable_[4].
  const int32_t bit = i + j * (j + 1) / 2;
  auto& word = reinterpret_cast<uint32_t&>(pairTable_[2 + bit / 32]);
  // Unsigned, because bit 31 is in use.
  const uint32_t mask = 1u << (bit % 32);
  word = keepApart ? (word | mask) : (word & ~mask);
}

// Reads the same bit as SetTypePairCollision writes, with the sense reversed. Types 9 and 7 give
// bit 7 + 45 = 52, bit 20 of pairTable_[3]; the default table sets it, so the answer is false.
// Types out of range never meet.
bool CPhysicsDetail::TypesMeet(int32_t a, int32_t b) const {
  if (a < 0 || b < 0 || a >= kTypeCount || b >= kTypeCount) return false;
  const int32_t i = a < b ? a : b;
  const int32_t j = a < b ? b : a;
  const int32_t bit = i + j * (j + 1) / 2;
  return ((static_cast<uint32_t>(pairTable_[2 + bit / 32]) >> (bit % 32)) & 1u) == 0;
}

// ---- settings --------------------------------------------------------------------------------------

namespace {
CPhysicsSettings gSettingsObject;
}
CPhysicsSettings* gPhysicsSettings = &gSettingsObject;

// Falls back to default settings, built on first use, while no gGlobalFeel is installed. Fetch the
// reference anew each time, since the object behind it changes once one is installed.
const CGlobalFeel& PhysicsGlobals() {
  static const CGlobalFeel defaults(0, nullptr);
  return gGlobalFeel ? *gGlobalFeel : defaults;
}

// Copies the settings into the current world and does nothing without one; a later change to a
// field reaches the world only through another call.
void CPhysicsSettings::Refresh() {
  MdtWorld* world = gPhysicsDetail ? gPhysicsDetail->GetWorld() : nullptr;
  if (!world) return;
  // Gravity is stored as a positive downward strength: 10 becomes (0, -10, 0).
  MdtWorldSetGravity(world, 0, -Gravity, 0);
  MdtWorldSetAutoDisable(world, UseAutoDisable);
  MdtWorldSetAutoDisableTime(world, AutoDisableTime);
  MdtWorldSetAutoDisableThresholds(world, 0.03f, 0.01f, 0.05f, 0.05f);
  MdtWorldSetInertiaClamp(world, 1000.0f);
  MdtWorldSetMassClamp(world, 10000.0f);
  MdtWorldSetSolver(world, 0);
  const CGlobalFeel& feel = PhysicsGlobals();
  MdtWorldSetEpsilon(world, feel.Physics_World_Epsilon);
  MdtWorldSetGamma(world, feel.Physics_World_Gamma);
  MdtWorldSetMaxLCPIterations(world, feel.Physics_World_Max_LCP_Iterations);
}

// Only stores the values, each vector widened with a fourth component of 0; nothing is passed to
// the kit here.
void CPhysicsSettings::SetupWaterWaves(bool on, const CVector3& a, const CVector3& b, const CVector3& c,
                                       const CVector3& d, float value) {
  WavesOn = on;
  Waves[0] = Vector(a, 0.0f);
  Waves[1] = Vector(b, 0.0f);
  Waves[2] = Vector(c, 0.0f);
  Waves[3] = Vector(d, 0.0f);
  WavesValue = value;
}
