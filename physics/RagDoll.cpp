// The rag-doll's construction: instancing the asset, the elements and motors, matching bones, the
// masses and dampings, and the first placement of the bodies (from the owner's pose or another doll).

#include "physics/RagDoll.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/log/Console.h"
#include "core/settings/GlobalFeel.h"
#include "core/storage/ChunkSaver.h"
#include "physics/PhysicsDetail.h"
#include "physics/PhysicsInst.h"
#include "physics/PhysicsSettings.h"
#include "physics/PhysicsUnits.h"
#include "platform/karma/KaAssetInstance.h"
#include "platform/karma/KarmaJoints.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTypes.h"
#include "scene/templates/BaseTemplate.h"
#include "script/LuaSystem.h"

using namespace physics_units;

const CRagDoll* CRagDoll::current_ = nullptr;

namespace {

CRagDollOwnerHooks* gOwnerHooks = nullptr;

// Motor names keyed without the mesh layer: the index in this list.
int32_t LocalMotorKey(const char* name) {
  // The list lives for the whole run and only grows, so a key stays valid once given. Case is
  // ignored: Door gets 0, Lid gets 1 and door gets 0 again.
  static std::vector<std::string> names;
  if (!name || !*name) return -1;
  for (size_t i = 0; i < names.size(); ++i)
    if (strcasecmp(names[i].c_str(), name) == 0) return static_cast<int32_t>(i);
  names.emplace_back(name);
  return static_cast<int32_t>(names.size() - 1);
}

// The text after the last '.', as bone names are compared.
const char* AfterLastDot(const char* name) {
  const char* dot = std::strrchr(name, '.');
  return dot ? dot + 1 : name;
}

float GeometryMass(const McdModel* model) {
  const McdGeometry* geometry = model ? McdModelGetGeometry(model) : nullptr;
  if (!geometry) return 0.0f;
  float relative[16], inertia[9], volume = 0;
  if (!McdGeometryGetMassProperties(geometry, relative, inertia, &volume)) return 0.0f;
  // Volume times a fixed density of 1000: 0.02 gives a mass of 20. Zero stands for no model, no
  // geometry or a shape without mass properties.
  return volume * 1000.0f;
}

// The mass scaled by k within the template's clamp, the inertia by k within its own.
void ScaleMass(MdtBody* body, float k, float massClamp, float inertiaClamp, float inertiaScale) {
  float mass = MdtBodyGetMass(body) * k;
  // One clamp value gives both bounds: with 4 the mass is kept between 0.25 and 4, so 2 scaled by
  // 3 ends at 4. A clamp near zero means no limit.
  if (massClamp > 1e-6f) mass = std::clamp(mass, 1.0f / massClamp, massClamp);
  float inertia[9];
  MdtBodyGetInertiaTensor(body, inertia);
  for (float& term : inertia) term *= k;
  if (inertiaClamp > 1e-6f) {
    // Elements 0, 4 and 8 are the diagonal of the 3x3 tensor; only these are clamped, and the rest
    // keep the plain factor k. The bounds are multiples of inertiaScale, the inertia unit that
    // Build works out from the world's limits.
    for (int d = 0; d < 3; ++d)
      inertia[d * 4] = std::clamp(inertia[d * 4], inertiaScale / inertiaClamp, inertiaScale * inertiaClamp);
  }
  MdtBodySetMass(body, mass);
  MdtBodySetInertiaTensor(body, inertia);
}

float AngleBetween(const CVector3& a, const CVector3& b) {
  const float dot = a.dot(b);
  // Rounding can push the dot product of two unit vectors just past 1 or -1, where acos gives NaN,
  // so both ends are answered directly. The result lies between 0 and pi and has no sign.
  if (dot > 0.999999f) return 0.0f;
  if (dot < -0.999999f) return 3.14159265f;
  return std::acos(dot);
}

CVector3 Row(const float m[16], int r) {
  return CVector3(m[r * 4], m[r * 4 + 1], m[r * 4 + 2]);
}

}  // namespace

// Motors store their key at Build and FindMotor makes it again from the name, so both have to come
// from the same source: the hooks must not be set or removed between the two.
int32_t MotorNameKey(const char* name) {
  if (!name || !*name) return -1;
  return gOwnerHooks ? gOwnerHooks->MotorKey(name) : LocalMotorKey(name);
}

CRagDollOwnerHooks* GetRagDollOwnerHooks() {
  return gOwnerHooks;
}
void SetRagDollOwnerHooks(CRagDollOwnerHooks* hooks) {
  gOwnerHooks = hooks;
}

// ---- elements and motors ---------------------------------------------------------------------------

CRagDollElement::CRagDollElement() {
  pose.Set<int32_t>(kDollContactValues + 8, -1);
  pose.Set<int32_t>(kDollContactValues + 12, -1);
}

CRagDollElement::~CRagDollElement() {
  FreeAlignedTransform();
}

// Made on first use as an identity matrix (elements 0, 5, 10 and 15 are 1) of 64 bytes on a
// 16-byte boundary. The element owns it. A pointer held by a caller ends with
// FreeAlignedTransform, after which the next call makes a fresh one.
float* CRagDollElement::AlignedTransform() {
  if (!aligned_) {
    aligned_ = static_cast<float*>(std::aligned_alloc(16, 64));
    for (int i = 0; i < 16; ++i) aligned_[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  }
  return aligned_;
}

void CRagDollElement::FreeAlignedTransform() {
  std::free(aligned_);
  aligned_ = nullptr;
}

// The unit depends on the kind: a limit gives the joint's position and a steered wheel its angle,
// but a spinning wheel gives its turning rate. Without a readable joint the answer is 0.
float CRagDollMotor::CurrentPosition() const {
  if (kind == KIND_LIMIT) {
    MdtLimitParams limit;
    return driven && MdtConstraintGetLimit(driven, &limit) ? limit.position : 0.0f;
  }
  MdtCarWheelParams wheel;
  if (!driven || !MdtCarWheelGetParams(driven, &wheel)) return 0.0f;
  return kind == KIND_WHEEL_SPIN ? wheel.hingeRate : wheel.steeringAngle;
}

// ---- the doll --------------------------------------------------------------------------------------

CRagDoll::CRagDoll() {
  state_.Set<int32_t>(STATE_SLEEP_STEP, -1);
  state_.Set<int32_t>(STATE_WAKE_STEP, -10);
  state_.Set<int32_t>(STATE_STAMP_STEP, -10);
  state_.bytes[STATE_HAS_BOX] = 1;
  state_.Set<int16_t>(STATE_ROOT_INDEX, -1);
  state_.Set<int32_t>(kDollContactValues + 8, -1);
  state_.Set<int32_t>(kDollContactValues + 12, -1);
  SetLastActivity(CGameTime::ZERO);
}

CRagDoll::~CRagDoll() {
  Release();
  if (current_ == this) current_ = nullptr;
}

CPhysicsInst* CRagDoll::Instance() const {
  return owner_ ? owner_->physicsInst : nullptr;
}

const CPhysicsDescription* CRagDoll::Description() const {
  CPhysicsInst* instance = Instance();
  return instance ? &instance->GetDescription() : nullptr;
}

Matrix CRagDoll::OwnerMatrix() const {
  return owner_ ? owner_->locationMatrix : Matrix::Identity();
}

// The bone matrix is relative to the owner and in game units, so it is combined with the owner's
// matrix first and scaled last: a bone at (0, 5, 0) of an unturned owner at (100, 0, 0) gives a
// body at (10, 0.5, 0).
void CRagDoll::BodyPlacement(const CRagDollElement& element, float out[16]) const {
  Matrix m = MultiplyTransforms(element.boneMatrix, OwnerMatrix());
  for (int c = 0; c < 3; ++c) m.m[3][c] *= kToPhysics;
  ToKitMatrix(m, out);
}

// Runs at the start of each Build and in the destructor, and leaves a doll that can be built
// again. The doll is woken and the bodies' owner entries are removed while the kit's objects still
// exist; the instance is destroyed after that, and the pointers into it are cleared.
void CRagDoll::Release() {
  if (IsAsleep() && instance_) WakeUp();
  for (auto& element : elements_) {
    element->FreeAlignedTransform();
    if (gPhysicsDetail && element->body) gPhysicsDetail->SetBodyOwner(element->body, nullptr);
  }
  if (gPhysicsDetail && rootBody_) gPhysicsDetail->SetBodyOwner(rootBody_, nullptr);
  elements_.clear();
  motors_.clear();
  if (instance_) {
    for (KaAssetInstanceJoint& joint : instance_->joints)
      if (joint.constraint && !MdtConstraintIsEnabled(joint.constraint))
        MdtConstraintEnable(joint.constraint);
    KaAssetInstanceDestroy(instance_);
    instance_ = nullptr;
  }
  rootModel_ = nullptr;
  rootBody_ = nullptr;
  space_ = nullptr;
  rootPairs_.clear();
}

CRagDollElement* CRagDoll::FindElement(const char* name) const {
  if (!name) return nullptr;
  for (const auto& element : elements_)
    if (std::strcmp(element->name, name) == 0) return element.get();
  return nullptr;
}

CRagDollElement* CRagDoll::GetElement(int32_t index) const {
  return index >= 0 && index < GetElementCount() ? elements_[static_cast<size_t>(index)].get() : nullptr;
}

CRagDollElement* CRagDoll::FindElementByBody(const MdtBody* body) const {
  if (!body) return nullptr;
  for (const auto& element : elements_)
    if (element->body == body) return element.get();
  return nullptr;
}

int32_t CRagDoll::IndexOfElement(const CRagDollElement* element) const {
  for (size_t i = 0; i < elements_.size(); ++i)
    if (elements_[i].get() == element) return static_cast<int32_t>(i);
  return -1;
}

CRagDollMotor* CRagDoll::FindMotorByIndex(int32_t index) const {
  for (const auto& motor : motors_)
    if (motor->index == index) return motor.get();
  return nullptr;
}

// An empty or null name means the first motor of that kind. The kind is part of the search because
// the spin and steering motors of one wheel carry the same name.
CRagDollMotor* CRagDoll::FindMotor(const char* name, int32_t kind) const {
  const bool any = !name || !*name;
  const int32_t key = MotorNameKey(name);
  for (const auto& motor : motors_)
    if (motor->kind == kind && (any || motor->nameKey == key)) return motor.get();
  return nullptr;
}

MdtConstraint* CRagDoll::FindJointByName(const char* name) const {
  if (!instance_ || !name) return nullptr;
  for (const KaAssetInstanceJoint& joint : instance_->joints)
    if (joint.constraint && strcasecmp(joint.name.c_str(), name) == 0) return joint.constraint;
  return nullptr;
}

std::vector<McdModel*> CRagDoll::Models() const {
  std::vector<McdModel*> models;
  if (rootModel_) models.push_back(rootModel_);
  for (const auto& element : elements_)
    if (element->model) models.push_back(element->model);
  return models;
}

std::vector<MdtBody*> CRagDoll::Bodies() const {
  std::vector<MdtBody*> bodies;
  if (rootBody_) bodies.push_back(rootBody_);
  for (const auto& element : elements_)
    if (element->body) bodies.push_back(element->body);
  return bodies;
}

// ---- building --------------------------------------------------------------------------------------

bool CRagDoll::Build(CBaseObject* owner, const Matrix& placement, float mass, float angularDamping,
                     float linearDamping, CRagDoll* source) {
  // 1
  Release();
  // Set before Description, which reads it. Each failure below puts it back to null, so that a
  // doll that wasn't built has no owner.
  owner_ = owner;
  const CPhysicsDescription* d = Description();
  if (!d || d->assetDatabase.empty() || d->assetName.empty() || !gPhysicsDetail ||
      !gPhysicsDetail->GetWorld()) {
    owner_ = nullptr;
    return false;
  }
  // 2
  if (source) {
    const CPhysicsDescription* s = source->Description();
    if (!s || s->assetDatabase != d->assetDatabase || s->assetName != d->assetName) {
      if (gConsole)
        gConsole->print(2, "%s:Warning: can't clone ragDoll from %s, karma asset or database is different.",
                        owner->Name, source->owner_ ? source->owner_->Name : "");
      source = nullptr;
    }
  }
  // 3
  KaAssetDB* database = gPhysicsDetail->GetAssetDatabase(d->assetDatabase.c_str());
  if (!database) {
    owner_ = nullptr;
    return false;
  }
  const KaAsset* asset = KaAssetDBLookup(database, d->assetName.c_str());
  if (!asset) {
    if (gConsole) gConsole->print(1, "Error: Couldn't load asset %s", d->assetName.c_str());
    owner_ = nullptr;
    return false;
  }
  float place[16];
  ToKitMatrix(placement, place);
  instance_ = KaAssetInstanceCreate(*asset, gPhysicsDetail->GetWorld(), place);
  if (!instance_) {
    if (gConsole) gConsole->print(1, "Error: Couldn't instantiate asset %s", d->assetName.c_str());
    owner_ = nullptr;
    return false;
  }
  CPhysicsInst* physics = Instance();
  const int32_t collisionType = physics->GetCollisionType();
  const int32_t material = gPhysicsDetail->GetCollisionMaterial(d->material);
  // 4
  for (KaAssetInstancePart& part : instance_->parts) {
    McdModel* model = part.model;
    McdModelSetUserData(model, &physics->GetUserData());
    McdModelSetMaterial(model, material);
    gPhysicsDetail->InsertModel(model, collisionType);
    McdSpaceUpdateModel(model);
    if (!part.body) McdSpaceFreezeModel(model);
    if (!space_) space_ = McdModelGetSpace(model);
    if (part.body) gPhysicsDetail->SetBodyOwner(part.body, physics);
    // The part with this name is the root, held in its own fields and never in elements_, which is
    // why the loops over elements_ are paired with a separate step for it.
    if (part.name == "bigroot") {
      rootModel_ = model;
      rootBody_ = part.body;
      if (rootBody_) McdModelSetUpdateCallback(model, CPhysicsInst::ModelUpdated);
    } else if (part.body) {
      auto element = std::make_unique<CRagDollElement>();
      std::snprintf(element->name, sizeof element->name, "%s", part.name.c_str());
      element->model = model;
      element->body = part.body;
      element->doll = this;
      elements_.push_back(std::move(element));
    }
  }
  // The parts of one doll never collide with each other; the joints hold them together.
  const std::vector<McdModel*> models = Models();
  for (size_t i = 0; i < models.size(); ++i)
    for (size_t j = i + 1; j < models.size(); ++j) McdSpaceDisablePair(models[i], models[j]);
  // 5
  for (const KaAssetInstanceJoint& joint : instance_->joints) {
    if (!joint.constraint) {
      if (joint.refused && gConsole)
        gConsole->print(1,
                        "Error: %s: %s joint %s needs two different bodies; it is left out of the rag-doll",
                        owner->Name, KaJointKindKeyword(joint.kind), joint.name.c_str());
      else if (joint.kind == KA_JOINT_FIXED_PATH && gConsole)
        gConsole->print(2, "%s: fixed-path joint %s is left out of the rag-doll", owner->Name,
                        joint.name.c_str());
      continue;
    }
    const auto addMotor = [&](int32_t kind, MdtConstraint* constraint, MdtConstraint* driven) {
      auto motor = std::make_unique<CRagDollMotor>();
      motor->owner = owner;
      // The count before the push, so a motor's index equals its place in motors_. The returned
      // pointer survives later pushes, since the vector holds owning pointers and the motors
      // themselves don't move.
      motor->index = GetMotorCount();
      motor->kind = kind;
      motor->name = joint.name;
      motor->nameKey = MotorNameKey(joint.name.c_str());
      motor->constraint = constraint;
      motor->driven = driven;
      motors_.push_back(std::move(motor));
      return motors_.back().get();
    };
    if (joint.kind == KA_JOINT_CAR_WHEEL) {
      MdtCarWheelParams wheel;
      MdtCarWheelGetParams(joint.constraint, &wheel);
      // A wheel joint gives up to two motors: spin and, unless the steering is locked, steering.
      // Both leave constraint null and set driven, through which CurrentPosition reads the wheel.
      CRagDollMotor* spin = addMotor(CRagDollMotor::KIND_WHEEL_SPIN, nullptr, joint.constraint);
      spin->block.Set(CRagDollMotor::MOTOR_VALUE, wheel.hingeDrive[0]);
      spin->block.Set(CRagDollMotor::MOTOR_FORCE, wheel.hingeDrive[1]);
      if (!wheel.steeringLocked) {
        CRagDollMotor* steer = addMotor(CRagDollMotor::KIND_WHEEL_STEERING, nullptr, joint.constraint);
        steer->block.Set(CRagDollMotor::MOTOR_VALUE, wheel.steeringDrive[0]);
        steer->block.Set(CRagDollMotor::MOTOR_FORCE, wheel.steeringDrive[1]);
      }
      if (CRagDollElement* element = FindElementByBody(MdtConstraintGetBody(joint.constraint, 1)))
        element->wheelConstraint = joint.constraint;
    } else if (joint.kind == KA_JOINT_HINGE || joint.kind == KA_JOINT_PRISMATIC) {
      MdtLimitParams limit;
      // A hinge or sliding joint becomes a motor only when its limit is driven. Its target starts
      // as the joint's position in the fresh instance, and SetupJointsInitialPosition may shift
      // it.
      if (MdtConstraintGetLimit(joint.constraint, &limit) && limit.driven) {
        CRagDollMotor* motor = addMotor(CRagDollMotor::KIND_LIMIT, joint.constraint, joint.constraint);
        motor->block.Set(CRagDollMotor::MOTOR_TARGET, limit.position);
        motor->block.Set(CRagDollMotor::MOTOR_VALUE, limit.driveVelocity);
        motor->block.Set(CRagDollMotor::MOTOR_FORCE, limit.driveForce);
        motor->block.Set(CRagDollMotor::MOTOR_SPEED, kMotorSpeed);
      }
    }
  }
  // 6
  MatchBones();
  SetupJointsInitialPosition(source);
  // 7
  const float cap = PhysicsDampingLimit();
  // A positive argument wins over the description's value, then the cap applies: an argument of 0,
  // an asset damping of 0.3 and a cap of 0.2 give 0.2.
  const float angular = std::min(angularDamping > 0 ? angularDamping : d->assetAngularDamping, cap);
  const float linear = std::min(linearDamping > 0 ? linearDamping : d->assetLinearDamping, cap);
  // 8
  float sum = 0;
  // Serves the root's state_ and an element's pose alike, which have the flags and the index at
  // the same offsets. The body's user data points into that block, so the block must not move
  // while the body uses it. The masses are added up here, before the scaling in step 9.
  const auto prepareBody = [&](MdtBody* body, McdModel* model, auto& block, int16_t index) {
    block.template Set<int32_t>(CRagDollElement::POSE_CONTACT_FLAGS,
                                block.template Get<int32_t>(CRagDollElement::POSE_CONTACT_FLAGS) | 1);
    block.template Set<int16_t>(CRagDollElement::POSE_INDEX, index);
    if (!body) return;
    MdtBodySetUserData(body, block.bytes.data() + CRagDollElement::POSE_CONTACT_FLAGS);
    MdtBodySetAngularVelocityDamping(body, angular);
    MdtBodySetLinearVelocityDamping(body, linear);
    sum += MdtBodyGetMass(body);
    (void)model;
  };
  if (rootModel_) {
    state_.Set<float>(STATE_ROOT_MASS, GeometryMass(rootModel_));
    prepareBody(rootBody_, rootModel_, state_, -1);
  }
  for (size_t i = 0; i < elements_.size(); ++i) {
    CRagDollElement& element = *elements_[i];
    element.geometryMass = GeometryMass(element.model);
    prepareBody(element.body, element.model, element.pose, static_cast<int16_t>(i));
    McdModelSetUpdateCallback(element.model, ElementModelUpdated);
  }
  // 9
  const float target = mass > 0 ? mass : (d->assetMass > 0 ? d->assetMass : 0.0f);
  if (target > 0 && sum > 0) {
    // Bodies of 2, 3 and 5 with a target of 50 give k = 5 and masses of 10, 15 and 25. The clamps
    // work on each body afterwards, so the total can miss the target. Without a target or a sum
    // the asset's masses stay.
    const float k = target / sum;
    const KaUniverseLimits& limits = MstUniverseGetLimits(gPhysicsDetail->GetUniverse());
    const float inertiaScale = limits.lengthScale * limits.lengthScale * limits.massScale;
    for (MdtBody* body : Bodies()) ScaleMass(body, k, d->bodyMassClamp, d->bodyInertiaClamp, inertiaScale);
  }
  // 10
  for (auto& motor : motors_) {
    if (motor->kind == CRagDollMotor::KIND_WHEEL_SPIN) {
      motor->block.Set(CRagDollMotor::MOTOR_LOWER, -40.0f);
      motor->block.Set(CRagDollMotor::MOTOR_UPPER, 40.0f);
    } else if (motor->kind == CRagDollMotor::KIND_WHEEL_STEERING) {
      // The steering range reaches pi/3, or 60 degrees, to each side of the present angle: 0.2
      // gives about -0.85 to 1.25. The spin range above bounds a rate instead.
      const float angle = motor->CurrentPosition();
      motor->block.Set(CRagDollMotor::MOTOR_LOWER, angle - 1.0471976f);
      motor->block.Set(CRagDollMotor::MOTOR_UPPER, angle + 1.0471976f);
      motor->block.Set(CRagDollMotor::MOTOR_FACTOR, angle);
    }
  }
  // 11
  UpdateMotors();
  for (auto& element : elements_) MeasureElementPose(*element);
  for (int32_t i = 0; i < GetElementCount(); ++i) UpdateElementPose(i);
  return true;
}

void CRagDoll::MatchBones() {
  std::vector<CRagDollNode> nodes;
  if (gOwnerHooks && owner_) gOwnerHooks->GetHierarchy(owner_, nodes);
  // Matched elements are moved over in the order of the mesh hierarchy and the rest follow in
  // asset order: elements arm, head, box with the nodes head, arm become head, arm, box. A
  // moved-out slot is null, which the name test checks for, so an element is used only once.
  std::vector<std::unique_ptr<CRagDollElement>> matched;
  for (size_t n = 0; n < nodes.size(); ++n) {
    if (n != 0 && !nodes[n].isBone) continue;
    const char* bone = AfterLastDot(nodes[n].name.c_str());
    for (auto& element : elements_) {
      if (element && strcasecmp(AfterLastDot(element->name), bone) == 0) {
        element->matched = 1;
        matched.push_back(std::move(element));
        break;
      }
    }
  }
  if (!rootModel_ && matched.empty() && gConsole)
    gConsole->print(2, "%s:Warning: ragDoll bones and mesh hierarchy bones doesn't match.",
                    owner_ ? owner_->Name : "");
  for (auto& element : elements_)
    if (element) matched.push_back(std::move(element));
  elements_ = std::move(matched);
  // The template's bone-box proxy, made by its first doll.
  const CPhysicsDescription* d = Description();
  if (d && d->tmpl && !elements_.empty()) {
    CTemplatePhysicsGeometry& record = d->tmpl->GetPhysicsGeometry();
    // Only the first doll of a template fills the list, in its own element order and with the
    // boxes turned into game units; later dolls find it ready. SetupJointsInitialPosition pairs
    // box i with element i, so the two orders have to agree.
    if (!record.HasBoneBoxProxy()) {
      for (size_t i = 0; i < elements_.size(); ++i) {
        CBoneBoxRecord box;
        box.name = elements_[i]->name;
        box.index = static_cast<int32_t>(i);
        float bounds[6] = {0, 0, 0, 0, 0, 0};
        if (const McdGeometry* g = McdModelGetGeometry(elements_[i]->model)) McdGeometryGetBounds(g, bounds);
        box.box.Set(CVector3(bounds[0], bounds[1], bounds[2]) * kToGame,
                    CVector3(bounds[3], bounds[4], bounds[5]) * kToGame);
        record.boneBoxes.push_back(box);
      }
    }
  }
  if (rootModel_ && gOwnerHooks && owner_) {
    CBoundingBox box;
    if (gOwnerHooks->GetMeshBox(owner_, box)) box_ = box;
  }
}

void CRagDoll::SetupJointsInitialPosition(CRagDoll* source) {
  // 1: another doll's state.
  if (source) {
    // Elements are paired by position, so with 12 here and 10 in the source the first 10 are
    // copied and the last 2 keep their build placement.
    const int32_t count = std::min(GetElementCount(), source->GetElementCount());
    if (source->GetElementCount() != GetElementCount() && gConsole)
      gConsole->print(2, "%s:Warning: cloning from ragDoll %s only first %d elements (%d total).",
                      owner_ ? owner_->Name : "", source->owner_ ? source->owner_->Name : "", count,
                      GetElementCount());
    // The source model's transform is preferred to its body's. A source without a body gives only
    // the placement. A target without a body gets the matrix written into its model's own
    // transform.
    const auto copy = [](MdtBody* body, McdModel* model, MdtBody* fromBody, McdModel* fromModel) {
      if (body) {
        float m[16];
        if (fromModel) {
          McdModelGetTransform(fromModel, m);
        } else if (fromBody) {
          MdtBodyGetTransform(fromBody, m);
        } else {
          return;
        }
        MdtBodySetTransform(body, m);
        if (!fromBody) return;
        const CVector3 v = Read3(MdtBodyGetLinearVelocity, fromBody);
        const CVector3 w = Read3(MdtBodyGetAngularVelocity, fromBody);
        MdtBodySetLinearVelocity(body, v.x, v.y, v.z);
        MdtBodySetAngularVelocity(body, w.x, w.y, w.z);
        // Cleared first, so that the body ends with the source's force and torque and not the sum
        // of both.
        MdtBodyResetForces(body);
        const CVector3 f = Read3(MdtBodyGetForce, fromBody);
        const CVector3 t = Read3(MdtBodyGetTorque, fromBody);
        MdtBodyAddForce(body, f.x, f.y, f.z);
        MdtBodyAddTorque(body, t.x, t.y, t.z);
      } else if (model && fromModel) {
        float m[16];
        McdModelGetTransform(fromModel, m);
        if (float* own = McdModelGetTransformPtr(model)) std::memcpy(own, m, sizeof m);
      }
    };
    copy(rootBody_, rootModel_, source->rootBody_, source->rootModel_);
    for (int32_t i = 0; i < count; ++i) {
      CRagDollElement& e = *elements_[static_cast<size_t>(i)];
      const CRagDollElement& s = *source->elements_[static_cast<size_t>(i)];
      copy(e.body, e.model, s.body, s.model);
    }
    return;
  }
  // 2: the owner's pose.
  const CPhysicsDescription* d = Description();
  if (!owner_ || !gOwnerHooks || !d || !d->tmpl || !d->tmpl->GetPhysicsGeometry().HasBoneBoxProxy()) return;
  std::vector<CRagDollNode> nodes;
  std::vector<Matrix> matrices;
  if (!gOwnerHooks->GetHierarchy(owner_, nodes) || !gOwnerHooks->GetCurrentPose(owner_, matrices)) return;
  const std::vector<CBoneBoxRecord>& proxy = d->tmpl->GetPhysicsGeometry().boneBoxes;
  const Matrix ownerMatrix = OwnerMatrix();
  struct CHingeRecord {
    MdtBody* first;
    MdtBody* second;
    MdtConstraint* hinge;
    float place[2][16];
  };
  std::vector<CHingeRecord> hinges;
  size_t entry = 0;
  // A single pass through both lists works because the boxes stand in hierarchy order and entry
  // advances only on a name match. With boxes head, arm and nodes root, head, neck, arm the
  // matches come at nodes 1 and 3. Unmatched elements stand at the end, so the first of them
  // merely stops the advance.
  for (size_t n = 0; n < nodes.size() && n < matrices.size() && entry < proxy.size(); ++n) {
    if (strcasecmp(AfterLastDot(proxy[entry].name.c_str()), AfterLastDot(nodes[n].name.c_str())) != 0)
      continue;
    CRagDollElement* element = GetElement(static_cast<int32_t>(entry));
    ++entry;
    // Position alone isn't enough: the template's list may come from another doll, so the whole
    // name must agree too. entry has already moved on, hence the -1.
    if (!element || strcasecmp(element->name, proxy[entry - 1].name.c_str()) != 0) continue;
    element->boneMatrix = matrices[n];
    element->pose.SetVector(CRagDollElement::POSE_POSITION,
                            CVector3(matrices[n].m[3][0], matrices[n].m[3][1], matrices[n].m[3][2]));
    if (!element->body) continue;
    float at[16];
    BodyPlacement(*element, at);
    MdtBodySetTransform(element->body, at);
    MeasureElementPose(*element);
    (void)ownerMatrix;
  }
  // Hinges between placed bodies, each pair once.
  if (!instance_) return;
  for (const KaAssetInstanceJoint& joint : instance_->joints) {
    if (joint.kind != KA_JOINT_HINGE || !joint.constraint) continue;
    MdtBody* a = MdtConstraintGetBody(joint.constraint, 0);
    MdtBody* b = MdtConstraintGetBody(joint.constraint, 1);
    // A hinge to the world has only one body, so there is no turn between two bodies to correct.
    if (!a || !b) continue;
    CHingeRecord record{a, b, joint.constraint, {}};
    MdtBodyGetTransform(a, record.place[0]);
    MdtBodyGetTransform(b, record.place[1]);
    hinges.push_back(record);
  }
  if (hinges.empty()) return;
  // Taken before the script call, which may remove objects: the owner is looked up by this id
  // afterwards, and the hinges are left alone if it is no longer the registered one.
  const int32_t id = owner_->id;
  gLua.CallObjectMethod(owner_, "SetupJointsInitialPosition");
  if (!gObjectManager || gObjectManager->FindObjectByID(id) != owner_) return;
  // While a savegame is read the saved joint states bring the limits back.
  if (gChunkSaver.IsReading()) return;
  for (const CHingeRecord& h : hinges) {
    float ta[16], tb[16];
    MdtBodyGetTransform(h.first, ta);
    MdtBodyGetTransform(h.second, tb);
    // The second body's x axis in the first body's frame, now and as placed.
    const auto relative = [](const float first[16], const float second[16]) {
      // Projected on the first body's rows, so a common turn of both bodies changes nothing; only
      // their turn against each other counts.
      const CVector3 x = Row(second, 0);
      return CVector3(x.dot(Row(first, 0)), x.dot(Row(first, 1)), x.dot(Row(first, 2)));
    };
    const float bodies = AngleBetween(relative(ta, tb), relative(h.place[0], h.place[1]));
    float p0[3], o0[3], p1[3], o1[3];
    MdtConstraintBodyGetAxes(h.hinge, 0, p0, o0);
    MdtConstraintBodyGetAxes(h.hinge, 1, p1, o1);
    float axes = AngleBetween(CVector3(o0[0], o0[1], o0[2]), CVector3(o1[0], o1[1], o1[2]));
    for (auto& motor : motors_)
      if (motor->kind == CRagDollMotor::KIND_LIMIT && motor->constraint == h.hinge)
        axes += motor->block.Get<float>(CRagDollMotor::MOTOR_ANGLE_OFFSET);
    // How far the bodies were turned beyond the angle that the hinge's own axes, plus the motor's
    // offset, already account for. Turned by 0.5 with axes at 0.2 the shift is 0.3, and limits of
    // -1 and 1 become -0.7 and 1.3. A full turn is taken back by 2 pi.
    float shift = bodies - axes;
    if (shift >= 6.2831855f) shift -= 6.2831855f;
    if (shift <= -6.2831855f) shift += 6.2831855f;
    if (shift == 0.0f) continue;
    MdtLimitParams limit;
    if (!MdtConstraintGetLimit(h.hinge, &limit)) continue;
    limit.lower.position += shift;
    limit.upper.position += shift;
    MdtConstraintSetLimit(h.hinge, limit);
    // The motor's target moves with the limits, so it keeps its place between them.
    for (auto& motor : motors_)
      if (motor->kind == CRagDollMotor::KIND_LIMIT && motor->constraint == h.hinge)
        motor->block.Set(CRagDollMotor::MOTOR_TARGET, motor->Target() + shift);
  }
}
