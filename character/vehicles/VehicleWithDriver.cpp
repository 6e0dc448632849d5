// The vehicle with a driver: the driver and its pose hook, the weld joints and their cone limits, the
// driver's procedural pose, and the boxes and fading with the driver.

#include "character/vehicles/VehicleWithDriver.h"

#include <cmath>

#include "mesh/MeshData.h"
#include "mesh/MeshPose.h"
#include "mesh/MeshTemplate.h"
#include "physics/PhysicsDetail.h"
#include "physics/PhysicsInst.h"
#include "physics/PhysicsUnits.h"
#include "platform/karma/KarmaJoints.h"
#include "properties/PropertyRegistry.h"

namespace {

constexpr float kDegToRad = 3.14159265f / 180.0f;

}  // namespace

// ---- driver pose -----------------------------------------------------------------------------------

CDriverPoseAnimation::~CDriverPoseAnimation() {
  // Destruction takes the same path as a change of character, so a living character loses its hook
  // and its mesh nodes lose their pointers before the rotations in entries_ are freed.
  SetCharacter(nullptr);
}

CBaseCharacterObject* CDriverPoseAnimation::GetCharacter() const {
  // The pointer is tested together with the id stored beside it in SetCharacter and is not
  // dereferenced here, since the object behind it may be gone.
  return character_ && CPhysicsInst::IsAlive(characterId_, character_) ? character_ : nullptr;
}

void CDriverPoseAnimation::SetCharacter(CBaseCharacterObject* character) {
  CBaseCharacterObject* previous = GetCharacter();
  // The hook is cleared just when it still is this object, so one that has replaced it in the
  // meantime stays in place.
  if (previous && previous->poseHook == this) previous->poseHook = nullptr;
  // The character's mesh nodes may still point at the rotations.
  if (previous)
    if (CMeshTemplate* tmpl = previous->GetMeshTemplate())
      for (CMeshNode& node : tmpl->GetMesh().nodes)
        for (const CEntry& entry : entries_)
          if (node.GetAnimationSource() == entry.rotation.get()) node.ClearAnimationSource();
  // The entries own the rotations, so they go after the loop above has detached the nodes; the
  // other order would leave dangling pointers in the mesh. Passing the same character again also
  // ends here, and its pose must then be added anew.
  entries_.clear();
  character_ = character;
  characterId_ = character ? character->id : -1;
  if (character_) character_->poseHook = this;
}

void CDriverPoseAnimation::Add(int32_t node, const CVector3& offset, const CVector3& angles) {
  CEntry entry;
  entry.node = node;
  entry.rotation = std::make_unique<CProcAnimRotation>();
  entry.rotation->SetOffset(offset);
  entry.rotation->SetAngleX(angles.x);
  entry.rotation->SetAngleY(angles.y);
  entry.rotation->SetAngleZ(angles.z);
  // A CEntry can be moved but not copied because of its unique_ptr. The rotation keeps its heap
  // address, so the pointers given to mesh nodes in Apply survive the growth of the vector.
  entries_.push_back(std::move(entry));
}

void CDriverPoseAnimation::Apply(CBaseCharacterObject& character) {
  CMeshTemplate* tmpl = character.GetMeshTemplate();
  CMeshPose* pose = character.GetCurrentPose();
  if (!tmpl || !pose) return;
  CMeshData& mesh = tmpl->GetMesh();
  for (const CEntry& entry : entries_) {
    // The index was found when the entry was set up, so it is tested against the mesh the
    // character has now.
    if (entry.node < 0 || entry.node >= mesh.GetNodeCount()) continue;
    // The source is set again on each call, ahead of the evaluation. The node keeps this raw
    // pointer afterwards, which is why SetCharacter searches the mesh for it.
    mesh.nodes[static_cast<size_t>(entry.node)].SetAnimationSource(entry.rotation.get());
    mesh.EvaluateNode(entry.node, 0.0f, *pose);
  }
}

// ---- vehicle with a driver -------------------------------------------------------------------------

CVehicleWithDriverObject::~CVehicleWithDriverObject() {
  pose_.SetCharacter(nullptr);
  welds_.clear();
}

CPropertyList* CVehicleWithDriverObject::GetPropertyList() const {
  return &GetClassPropertyList(PL_CVehicleWithDriverObject);
}

CBaseCharacterObject* CVehicleWithDriverObject::GetDriver() const {
  // After a load the id is still pending: the first call takes it from the driver, or makes it -1
  // without one, and later calls compare against that. This late step in a const method is why
  // driverId_ is mutable.
  if (driverId_ == kPendingId) driverId_ = driver_ ? driver_->id : -1;
  return driver_ && CPhysicsInst::IsAlive(driverId_, driver_) ? driver_ : nullptr;
}

void CVehicleWithDriverObject::SetDriver(CBaseCharacterObject* driver) {
  driver_ = driver;
  driverId_ = driver ? driver->id : -1;
  // This drops the previous pose entries too, so SetupDriverProceduralAnimation has to be called
  // after SetDriver, not before.
  pose_.SetCharacter(driver);
  if (!driver) welds_.clear();
}

void CVehicleWithDriverObject::InvalidateVehiclePhysics() {
  CVehicleObject::InvalidateVehiclePhysics();
  // Indices handed out by earlier weld calls are void from here on, and numbering starts again at
  // 0.
  welds_.clear();
}

void CVehicleWithDriverObject::PhysicsPosition(const CVector3& position, float out[3]) const {
  // The matrix is applied before the scaling, so its translation is converted to physics units as
  // well.
  const CVector3 p = renderMatrix.IsIdentity() ? position : renderMatrix.MultFrom3To3(position);
  out[0] = p.x * physics_units::kToPhysics;
  out[1] = p.y * physics_units::kToPhysics;
  out[2] = p.z * physics_units::kToPhysics;
}

int32_t CVehicleWithDriverObject::Weld(int32_t kind, const char* driverBody, const char* vehicleBody,
                                       const CVector3& position) {
  // 1, 2
  CBaseCharacterObject* driver = GetDriver();
  if (!driver || !driver->physicsInst || !physicsInst || !gPhysicsDetail) return -1;
  MdtBody* first = driverBody ? driver->physicsInst->FindBody(driverBody) : nullptr;
  MdtBody* second = vehicleBody ? physicsInst->FindBody(vehicleBody) : nullptr;
  // Both bodies are resolved before a joint is created, so a wrong name leaves nothing behind in
  // the world.
  if (!first || !second) return -1;
  // 3
  MdtConstraint* joint = MdtConstraintCreate(gPhysicsDetail->GetWorld(), static_cast<KaJointKind>(kind));
  if (!joint) return -1;
  MdtConstraintSetBodies(joint, first, second);
  float at[3];
  PhysicsPosition(position, at);
  MdtConstraintSetPosition(joint, at);
  MdtConstraintEnable(joint);
  // 4
  welds_.push_back(joint);
  // The index is the place in welds_, which cone limits share: if the first weld gets 0, its cone
  // limit gets 1 and the next weld 2.
  return static_cast<int32_t>(welds_.size()) - 1;
}

int32_t CVehicleWithDriverObject::WeldDriverWithBSJoint(const char* driverBody, const char* vehicleBody,
                                                        const CVector3& position) {
  return Weld(KA_JOINT_BALL_AND_SOCKET, driverBody, vehicleBody, position);
}

int32_t CVehicleWithDriverObject::WeldDriverWithLinear1Joint(const char* driverBody, const char* vehicleBody,
                                                             const CVector3& position) {
  return Weld(KA_JOINT_PRISMATIC, driverBody, vehicleBody, position);
}

int32_t CVehicleWithDriverObject::AddConeLimitToBSJoint(int32_t index, float coneDegrees, float first,
                                                        float second, const CVector3& position,
                                                        const CVector3& firstAxis,
                                                        const CVector3& secondAxis) {
  if (index < 0 || index >= GetWeldJointCount() || !gPhysicsDetail) return -1;
  MdtConstraint* weld = welds_[static_cast<size_t>(index)];
  if (!weld) return -1;
  // The bodies are read back from the weld, so the limit acts on the same pair in the same order
  // without the caller naming them again.
  MdtBody* a = MdtConstraintGetBody(weld, 0);
  MdtBody* b = MdtConstraintGetBody(weld, 1);
  if (!a || !b) return -1;
  MdtConstraint* cone = MdtConstraintCreate(gPhysicsDetail->GetWorld(), KA_JOINT_CONE_LIMIT);
  if (!cone) return -1;
  MdtConstraintSetBodies(cone, a, b);
  float at[3];
  PhysicsPosition(position, at);
  MdtConstraintSetPosition(cone, at);
  const float normal[3] = {0, 1, 0};
  const float axis0[3] = {firstAxis.x, firstAxis.y, firstAxis.z};
  const float axis1[3] = {secondAxis.x, secondAxis.y, secondAxis.z};
  MdtConstraintBodySetAxes(cone, 0, axis0, normal);
  MdtConstraintBodySetAxes(cone, 1, axis1, normal);
  const float half = coneDegrees * kDegToRad;
  // An argument of 45 degrees arrives here as about 0.785 radians. A NaN or infinite argument
  // skips its setter, and the limit is still made with the joint's initial value.
  if (std::isfinite(half)) MdtConeLimitSetAngle(cone, half);
  if (std::isfinite(first)) MdtConeLimitSetStiffness(cone, first);
  if (std::isfinite(second)) MdtConeLimitSetDamping(cone, second);
  MdtConstraintEnable(cone);
  welds_.push_back(cone);
  return static_cast<int32_t>(welds_.size()) - 1;
}

bool CVehicleWithDriverObject::EnableWeldJoint(bool enable, int32_t index) {
  // A slot whose joint did not come back from a savegame holds null and is skipped.
  const auto apply = [enable](MdtConstraint* joint) {
    if (!joint) return;
    enable ? MdtConstraintEnable(joint) : MdtConstraintDisable(joint);
  };
  if (index < 0) {
    for (MdtConstraint* joint : welds_) apply(joint);
    // True means that the index was accepted, not that a joint was switched: an empty list and a
    // null slot give it too.
    return true;
  }
  if (index >= GetWeldJointCount()) return false;
  apply(welds_[static_cast<size_t>(index)]);
  return true;
}

bool CVehicleWithDriverObject::SetupDriverProceduralAnimation(const char* nodeName, const CVector3& angles) {
  CBaseCharacterObject* driver = GetDriver();
  if (!driver || !nodeName) return false;
  CMeshTemplate* tmpl = driver->GetMeshTemplate();
  if (!tmpl) return false;
  const CMeshData& mesh = tmpl->GetMesh();
  const int32_t node = mesh.FindNode(nodeName);
  if (node < 0) return false;
  const Matrix& local = mesh.nodes[static_cast<size_t>(node)].local;
  // The fourth row of the node's local matrix, its translation, becomes the offset, so the node
  // stays where the skeleton has it while the angles set its rotation.
  pose_.Add(node, CVector3(local.m[3][0], local.m[3][1], local.m[3][2]), angles);
  return true;
}

void CVehicleWithDriverObject::RenderFaded(bool applyFade) {
  CVehicleObject::RenderFaded(applyFade);
  // The driver is drawn with fading whatever applyFade says for the vehicle.
  if (CBaseCharacterObject* driver = GetDriver()) driver->RenderFaded(true);
}

bool CVehicleWithDriverObject::AddShadowImageKey(bool applyFade, CShadowImageHash& hash) {
  if (!CVehicleObject::AddShadowImageKey(applyFade, hash)) return false;
  CBaseCharacterObject* driver = GetDriver();
  // The pointer goes into the key even when it is null, so a vehicle with a driver and the same
  // one without do not share a key by omission.
  hash.AddValue(driver);
  return !driver || driver->AddShadowImageKey(true, hash);
}

void CVehicleWithDriverObject::GetBoundingBoxWithAttachments(CBoundingBox& out) {
  GetMyBoundingBox(out);
  CBaseCharacterObject* driver = GetDriver();
  if (!driver) return;
  CBoundingBox driverBox;
  driver->GetBoundingBoxWithAttachments(driverBox);
  // The driver's box is in the driver's own frame; the product carries it through the world into
  // the vehicle's frame, where out is kept.
  out.Expand(driverBox, inverseRenderMatrix * driver->renderMatrix);
}

void CVehicleWithDriverObject::GetAnimatedBoundingBoxWithAttachments(CBoundingBox& out) {
  GetAnimatedBoundingBox(out);
  CBaseCharacterObject* driver = GetDriver();
  if (!driver) return;
  CBoundingBox driverBox;
  driver->GetAnimatedBoundingBoxWithAttachments(driverBox);
  out.Expand(driverBox, inverseRenderMatrix * driver->renderMatrix);
}
