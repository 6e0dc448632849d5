// The mesh object and its rag-doll: what the doll asks of the mesh (hierarchy, pose, box, motor keys),
// the bones posed from the doll's elements, and the rag-doll and joint operations that scripts call.

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "mesh/MeshData.h"
#include "mesh/MeshLayer.h"
#include "mesh/MeshNode.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshPose.h"
#include "mesh/MeshTemplate.h"
#include "mesh/animation/AnimSource.h"
#include "mesh/animation/AnimationManager.h"
#include "physics/PhysicsDetail.h"
#include "physics/PhysicsInst.h"
#include "physics/RagDoll.h"
#include "platform/karma/KarmaJoints.h"
#include "sound/SoundStub.h"

namespace {

// Joins a mesh object and its rag-doll in both directions. The hooks object that
// InstallMeshDollHooks registers answers the doll's questions about node names, pose, box and
// motor keys, and takes the animated box back into the mesh. The other way round, ApplyDollPose
// makes matched doll elements the source of the node matrices, and TakeDollPoseOff removes those
// sources once the pose has been computed. The script operations reach the doll through DollOf and
// its joints by name, and they do nothing or report false or zero when the object has no doll,
// element or joint to work on.
constexpr float kRadians = 0.017453292f;

// "Rig.Spine.Head" gives "Head", and a name without a dot comes back whole. The result points into
// the argument, so it lives no longer than that string.
const char* AfterLastDot(const char* name) {
  const char* dot = std::strrchr(name, '.');
  return dot ? dot + 1 : name;
}

// The cast is unchecked, so the type bit has to be tested first. Null and objects of other kinds
// give null, which the hooks turn into false or no action.
CMeshObject* MeshOf(CBaseObject* object) {
  return object && (object->typeBits & TYPE_MESH) ? static_cast<CMeshObject*>(object) : nullptr;
}

// A doll in ghost mode is returned as well; callers for whom that matters test IsGhostMode
// themselves.
CRagDoll* DollOf(const CBaseObject* object) {
  return object && object->physicsInst ? object->physicsInst->GetRagDoll() : nullptr;
}

// A node source of the world-matrix kind: each node mapped to a doll element takes that element's
// bone matrix (relative to the object, as the mesh's node matrices are).
class CDollPoseSource final : public CAnimSource {
 public:
  // This kind supplies whole node matrices through GetNodeMatrix, so Evaluate has only an identity
  // pose to give.
  CDollPoseSource() { kind_ = KIND_NODE_MATRIX; }
  void Evaluate(CPoseTransform& out, float) const override { out = IdentityPose(); }
  float GetLength() const override { return 1.0f; }
  void GetNodeMatrix(Matrix& out, int32_t node) const override {
    // The range test keeps nodes beyond the mapped count out of the table. Without a doll or an
    // element the result is the identity matrix.
    const CRagDollElement* element = doll && node >= 0 && node < static_cast<int32_t>(elementOfNode.size())
                                         ? doll->GetElement(elementOfNode[static_cast<size_t>(node)])
                                         : nullptr;
    out = element ? element->boneMatrix : Matrix::Identity();
  }
  // Not owned. ApplyDollPose sets it anew before it gives this source to a node.
  const CRagDoll* doll = nullptr;
  // Indexed by mesh node; the value is the index of the doll element, or -1 for a node that the
  // doll does not drive.
  std::vector<int32_t> elementOfNode;
};

class CMeshDollHooks final : public CRagDollOwnerHooks {
 public:
  // The names come from the template's own mesh in node order, whatever level of detail the object
  // shows. Without a template the caller's list is left as it was; a mesh without nodes empties it
  // and also gives false.
  bool GetHierarchy(CBaseObject* owner, std::vector<CRagDollNode>& nodes) override {
    CMeshObject* mesh = MeshOf(owner);
    CMeshTemplate* tmpl = mesh ? mesh->GetMeshTemplate() : nullptr;
    if (!tmpl) return false;
    nodes.clear();
    for (const CMeshNode& node : tmpl->GetMesh().nodes)
      nodes.push_back({node.GetName(), node.type == CMeshNode::TYPE_BONE});
    return !nodes.empty();
  }
  bool GetCurrentPose(CBaseObject* owner, std::vector<Matrix>& matrices) override {
    CMeshObject* mesh = MeshOf(owner);
    return mesh && mesh->GetNodePoseMatrices(matrices);
  }
  // This is the box of the template's mesh, not of the present pose. On false the output is not
  // written.
  bool GetMeshBox(CBaseObject* owner, CBoundingBox& out) override {
    CMeshObject* mesh = MeshOf(owner);
    CMeshTemplate* tmpl = mesh ? mesh->GetMeshTemplate() : nullptr;
    if (!tmpl) return false;
    out = tmpl->GetMesh().boundingBox;
    return true;
  }
  int32_t MotorKey(const char* name) override {
    return gAnimationManager ? gAnimationManager->FindAnimation(name) : -1;
  }
  // The box stays in the mesh until the next report or until DeactivatePhysicsAnimation resets it.
  void SetAnimatedBox(CBaseObject* owner, const CBoundingBox& box) override {
    if (CMeshObject* mesh = MeshOf(owner)) mesh->animatedBox = box;
  }
};

// It keeps no state, since the calls about an object name their owner, so one instance serves
// every mesh object. Being static, it outlives the registration of its address.
CMeshDollHooks gMeshDollHooks;

}  // namespace

void InstallMeshDollHooks() {
  SetRagDollOwnerHooks(&gMeshDollHooks);
}

// ---- the pose --------------------------------------------------------------------------------------

bool CMeshObject::GetNodePoseMatrices(std::vector<Matrix>& out) {
  CMeshTemplate* tmpl = GetMeshTemplate();
  CMeshData* mesh = GetLodMeshData();
  if (!tmpl || !mesh || !currentPose_) return false;
  // The pose has to be current before it is bound below, or the matrices would describe an earlier
  // moment.
  UpdateAnimationNow(true, true);
  CBoundingBox box;
  GetMyBoundingBox(box);
  // The root matrix belongs to the class, not to one mesh. It must be set before
  // ComputePoseMatrices, or the value another object left there would place these nodes.
  CMeshData::SetRootMatrix(tmpl->GetMeshMatrix());
  mesh->SetAnimation(0.0f, nullptr, currentPose_.get(), box);
  mesh->ComputePoseMatrices(nullptr);
  // Of a larger hierarchy only the first kMaxHierarchySize matrices are given.
  const int32_t count = std::min(mesh->GetNodeCount(), kMaxHierarchySize);
  out.resize(static_cast<size_t>(count));
  // The world matrices are shared by all meshes and hold the last computation, so they are copied
  // out at once.
  for (int32_t j = 0; j < count; ++j) out[static_cast<size_t>(j)] = CMeshData::GetWorldMatrix(j);
  return count > 0;
}

// Gives each node with a matching element the doll as its matrix source, leaving the other nodes
// to their animation. It has to run after the tracks are evaluated and before the pose matrices
// are computed. Ghost mode is not tested, so a ghost doll poses the bones too.
void CMeshObject::ApplyDollPose(CMeshData& mesh) {
  const CRagDoll* doll = DollOf(this);
  if (!doll || doll->GetElementCount() == 0 || !currentPose_) return;
  if (!dollSource_) dollSource_ = std::make_unique<CDollPoseSource>();
  auto& source = static_cast<CDollPoseSource&>(*dollSource_);
  source.doll = doll;
  const int32_t count = std::min(mesh.GetNodeCount(), kMaxHierarchySize);
  // Rebuilt on each call, because the mesh may be another level of detail and the doll may have
  // other elements than last time.
  source.elementOfNode.assign(static_cast<size_t>(count), -1);
  bool any = false;
  for (int32_t j = 0; j < count; ++j) {
    CMeshNode& node = mesh.nodes[static_cast<size_t>(j)];
    if (!node.HasName()) continue;
    const char* name = AfterLastDot(node.GetName().c_str());
    for (int32_t e = 0; e < doll->GetElementCount(); ++e) {
      const CRagDollElement* element = doll->GetElement(e);
      // Only the last part of both names counts, without regard to case: node "Rig.head" meets
      // element "Doll.Head". The first matched element wins.
      if (element->matched && strcasecmp(AfterLastDot(element->name), name) == 0) {
        source.elementOfNode[static_cast<size_t>(j)] = e;
        node.SetAnimationSource(dollSource_.get());
        any = true;
        break;
      }
    }
  }
  // A doll is enough to make the pose count, even when no animation track is playing.
  if (any) currentPose_->valid = 1;
}

// Mesh data can be bound by several objects in turn, so a source left in its nodes would make the
// next one follow this doll. Nodes that hold some other source are not touched.
void CMeshObject::TakeDollPoseOff(CMeshData& mesh) {
  const CAnimSource* source = dollSource_.get();
  if (!source) return;
  for (CMeshNode& node : mesh.nodes)
    if (node.GetAnimationSource() == source) node.ClearAnimationSource();
}

// ---- operations ------------------------------------------------------------------------------------

bool CMeshObject::ActivatePhysicsAnimation(float mass, float angularDamping, float linearDamping,
                                           CBaseObject* other) {
  if (!physicsInst) return false;
  if (!physicsInst->CreateDoll(mass, angularDamping, linearDamping, DollOf(other))) return false;
  // Done only once the doll exists: when CreateDoll fails, the box and the sounds of the running
  // animation stay as they were.
  relativeAnimatedBox.Reset();
  if (soundStub) soundStub->ClearAnimationSounds();
  return true;
}

bool CMeshObject::DeactivatePhysicsAnimation() {
  if (!physicsInst) return false;
  // Reset ahead of EndDoll, so the box is gone even when EndDoll fails; the sounds are cleared
  // only after success.
  animatedBox.Reset();
  if (!physicsInst->EndDoll(true)) return false;
  if (soundStub) soundStub->ClearAnimationSounds();
  return true;
}

void CMeshObject::SetDollGhostMode(bool ghost) {
  if (CRagDoll* doll = DollOf(this)) doll->SetGhostMode(ghost);
}

bool CMeshObject::IsDollInGhostMode() const {
  const CRagDoll* doll = DollOf(this);
  return doll && doll->IsGhostMode();
}

// A ghost doll does not count as in use. This and IsDollInGhostMode are thus never both true, and
// both are false without a doll.
bool CMeshObject::IsUsingDoll() const {
  const CRagDoll* doll = DollOf(this);
  return doll && !doll->IsGhostMode();
}

// A doll in use is woken by enabling and ended altogether by disabling. With no doll, or with one
// in ghost mode, the switch works on the object's own body and collision model instead.
void CMeshObject::EnableDoll(bool enable) {
  if (!physicsInst) return;
  CRagDoll* doll = DollOf(this);
  if (doll && !doll->IsGhostMode()) {
    if (enable) {
      doll->WakeUp();
    } else {
      DeactivatePhysicsAnimation();
    }
    return;
  }
  if (MdtBody* body = physicsInst->GetBody()) {
    if (enable) {
      MdtBodyEnable(body);
    } else {
      MdtBodyDisable(body);
    }
  }
  if (McdModel* model = physicsInst->GetModel()) {
    // Membership of the collision space is tested in both directions, so repeated calls neither
    // remove a model twice nor insert it twice.
    if (!enable && McdModelIsInSpace(model)) {
      McdSpaceRemoveModel(model);
    } else if (enable && !McdModelIsInSpace(model) && gPhysicsDetail) {
      gPhysicsDetail->InsertModel(model, physicsInst->GetCollisionType());
      McdSpaceUpdateModel(model);
    }
  }
}

bool CMeshObject::EnableConstraintsForDoll(const char* first, const char* second, bool enable) {
  CRagDoll* doll = DollOf(this);
  return doll && !doll->IsGhostMode() && doll->SetConstraintsBetween(first, second, enable);
}

// Read from the element's pose record, not from its body. Zero also stands for a missing doll or
// element, so the caller cannot tell that case from a position at the origin.
CVector3 CMeshObject::GetDollElementInitialPos(const char* element) const {
  const CRagDoll* doll = DollOf(this);
  const CRagDollElement* e = doll ? doll->FindElement(element) : nullptr;
  return e ? e->pose.GetVector(CRagDollElement::POSE_POSITION) : CVector3(0, 0, 0);
}

CVector3 CMeshObject::GetDollElementInitialRot(const char* element) const {
  const CRagDoll* doll = DollOf(this);
  const CRagDollElement* e = doll ? doll->FindElement(element) : nullptr;
  return e ? e->pose.GetVector(CRagDollElement::POSE_ANGLES) : CVector3(0, 0, 0);
}

// Switches collision for one pair of bodies. Both objects need a doll, and both bodies must be in
// the same physics world. Passing this object as `other` pairs two elements of its own doll.
bool CMeshObject::EnableCollisionWithDoll(bool enable, const char* element, CBaseObject* other,
                                          const char* otherElement) {
  const CRagDoll* own = DollOf(this);
  const CRagDoll* theirs = DollOf(other);
  if (!own || !theirs) return false;
  const auto bodyOf = [](const CRagDoll* doll, const char* name) -> MdtBody* {
    // "TopBody" is a reserved name for the root body and is compared with case; any other name is
    // looked up among the elements.
    if (name && std::strcmp(name, "TopBody") == 0) return doll->GetRootBody();
    const CRagDollElement* e = doll->FindElement(name);
    return e ? e->body : nullptr;
  };
  MdtBody* a = bodyOf(own, element);
  MdtBody* b = bodyOf(theirs, otherElement);
  if (!a || !b || MdtBodyGetWorld(a) != MdtBodyGetWorld(b)) return false;
  // Collision between two bodies is the pair of their models.
  McdModel* ma = nullptr;
  McdModel* mb = nullptr;
  // The model is found by searching the doll's list for the body. If several models share that
  // body, the last one is taken.
  for (McdModel* m : own->Models())
    if (McdModelGetBody(m) == a) ma = m;
  for (McdModel* m : theirs->Models())
    if (McdModelGetBody(m) == b) mb = m;
  if (!ma || !mb) return false;
  if (enable) {
    McdSpaceEnablePair(ma, mb);
  } else {
    McdSpaceDisablePair(ma, mb);
  }
  return true;
}

namespace {

// A joint of any other kind counts as not found, so the operations below read and write skeletal
// parameters on skeletal joints only.
MdtConstraint* SkeletalJoint(const CBaseObject* object, const char* name) {
  const CRagDoll* doll = DollOf(object);
  MdtConstraint* joint = doll ? doll->FindJointByName(name) : nullptr;
  return joint && MdtConstraintGetKind(joint) == KA_JOINT_SKELETAL ? joint : nullptr;
}

}  // namespace

bool CMeshObject::SetSkeletalDollJointAngularDrive(const char* joint, const CVector3& first,
                                                   const CVector3& second) {
  MdtConstraint* c = SkeletalJoint(this, joint);
  // Filled with the joint's present settings first, so that writing it back changes only the
  // fields set here. The other joint operations work the same way.
  MdtSkeletalParams p;
  if (!c || !MdtSkeletalGetParams(c, &p)) return false;
  // The drive holds the present relative orientation: no turning about any axis, with the torque the
  // larger of the two triples allows.
  p.angularDrive = 1;
  p.drive[0] = p.drive[1] = p.drive[2] = 0.0f;
  // Triples (0, 5, 2) and (3, 1, 0) give 5. The closing 0 keeps the value from going negative when
  // all six numbers are.
  p.drive[3] = std::max({second.x, second.y, second.z, first.x, first.y, first.z, 0.0f});
  return MdtSkeletalSetParams(c, p);
}

// Switches the hard, cone and twist limits on and takes the angles in degrees: 45, 30 and 90 are
// stored as about 0.785, 0.524 and 1.571 radians.
bool CMeshObject::SetSkeletalDollJointHardLimits(const char* joint, float a, float b, float c) {
  MdtConstraint* constraint = SkeletalJoint(this, joint);
  MdtSkeletalParams p;
  if (!constraint || !MdtSkeletalGetParams(constraint, &p)) return false;
  p.hardLimitMode = 1;
  p.coneLimitMode = p.twistLimitMode = 1;
  p.coneAngle = a * kRadians;
  p.coneSecondaryAngle = b * kRadians;
  p.twistAngle = c * kRadians;
  return MdtSkeletalSetParams(constraint, p);
}

// Only the switch changes, so a drive set up earlier keeps its target and torque while it is off.
bool CMeshObject::EnableSkeletalDollJointAngularDrive(const char* joint, bool enable) {
  MdtConstraint* c = SkeletalJoint(this, joint);
  MdtSkeletalParams p;
  if (!c || !MdtSkeletalGetParams(c, &p)) return false;
  p.angularDrive = enable ? 1 : 0;
  return MdtSkeletalSetParams(c, p);
}

// The limits shrink from their present values, so each call narrows them further: 60 degrees
// becomes 19.8, and a second call makes that about 6.5.
bool CMeshObject::FreezeDollSkeletalJoint(const char* joint) {
  MdtConstraint* c = SkeletalJoint(this, joint);
  MdtSkeletalParams p;
  if (!c || !MdtSkeletalGetParams(c, &p)) return false;
  // Anchored where the two bodies stand now, with every limit a third of what it was.
  float position[3];
  if (MdtBody* first = MdtConstraintGetBody(c, 0)) {
    MdtBodyGetPosition(first, position);
    // Starts as a copy of the first position, so a joint with a single body is anchored at that
    // body. With bodies at x = 2 and x = 4 the anchor goes to x = 3.
    float second[3] = {position[0], position[1], position[2]};
    if (MdtBody* other = MdtConstraintGetBody(c, 1)) MdtBodyGetPosition(other, second);
    for (int k = 0; k < 3; ++k) position[k] = 0.5f * (position[k] + second[k]);
    MdtConstraintSetPosition(c, position);
  }
  p.coneAngle *= 0.33f;
  p.coneSecondaryAngle *= 0.33f;
  p.twistAngle *= 0.33f;
  for (float& v : p.cone) v *= 0.33f;
  for (float& v : p.coneSecondary) v *= 0.33f;
  for (float& v : p.twist) v *= 0.33f;
  MdtSkeletalSetParams(c, p);
  return true;
}

bool CMeshObject::FreezeDollHingeJoint(const char* joint, float angle, float limit1, float limit2,
                                       int32_t mode, float value) {
  const CRagDoll* doll = DollOf(this);
  MdtConstraint* c = doll ? doll->FindJointByName(joint) : nullptr;
  MdtLimitParams limit;
  if (!c || !MdtConstraintGetLimit(c, &limit)) return false;
  // The hinge reads the angle where it stands; mode 1 drives it with the value as its force.
  limit.position = angle * kRadians;
  limit.hasLower = limit.hasUpper = limit.limited = true;
  // Scripts may give the two limits in either order: 30 and -10 become a lower limit of about
  // -0.175 and an upper one of about 0.524 radians.
  limit.lower.position = std::min(limit1, limit2) * kRadians;
  limit.upper.position = std::max(limit1, limit2) * kRadians;
  // Any mode other than 0 switches the drive on; the force is stored either way.
  limit.driven = mode != 0;
  limit.driveForce = value;
  return MdtConstraintSetLimit(c, limit);
}
