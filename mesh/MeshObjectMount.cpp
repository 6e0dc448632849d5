// Mounting other objects on the bones of a mesh object.

#include "core/log/Console.h"
#include "mesh/MeshData.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshTemplate.h"
#include "mesh/animation/MeshMount.h"
#include "scene/ObjectTransform.h"

// Attaches other objects to bones of the mesh, with a record made on first need that holds one
// point per bone in use. Points come into being by mounting an object or by AddMountPoint, and
// they are dropped when their last use ends. Each point keeps a copy of its bone's matrix,
// refreshed when a pose is evaluated or by RefreshMountBones, and the matrix queries read that
// copy.
CMeshMountRecord* CMeshObject::GetOrCreateMountRecord() {
  if (!mountRecord_) mountRecord_ = std::make_unique<CMeshMountRecord>(this);
  return mountRecord_.get();
}

int32_t CMeshObject::MountToHierarchy(CBaseObject* object, const char* boneName, int32_t,
                                      const Matrix* offset) {
  if (!object) return -1;
  // This precedes the checks, so a call that fails below does not bring an earlier mount back.
  object->ClearMountHierarchy(nullptr);
  if (object->belongsTo && !(object->belongsTo->GetType() & TYPE_SCENE)) {
    if (gConsole)
      gConsole->print(1, "%s:Can't mount %s to hierarchy (object is parented).", Name, object->Name);
    return -1;
  }
  if (!object->SetMountHierarchy(this)) {
    if (gConsole)
      gConsole->print(1, "%s:Can't mount %s to hierarchy (object refuse to do it).", Name, object->Name);
    return -1;
  }
  const CMeshTemplate* tmpl = GetMeshTemplate();
  const int32_t bone = tmpl && boneName ? tmpl->GetMesh().FindNode(boneName) : -1;
  if (bone < 0) {
    if (gConsole) gConsole->print(1, "%s:Can't mount %s to hierarchy (bad bone name).", Name, object->Name);
    // Takes back the SetMountHierarchy above, which was accepted before the bone was looked up.
    object->ClearMountHierarchy(this);
    return -1;
  }
  CMeshMountPoint* point = GetOrCreateMountRecord()->GetOrCreatePoint(bone);
  // Without a given offset the object's present location matrix serves as its placement relative
  // to the bone.
  point->mounted.push_back({object, offset ? *offset : object->locationMatrix});
  return bone;
}

bool CMeshObject::UnmountFromHierarchy(CBaseObject* object, int32_t bone) {
  if (!mountRecord_ || !object) return false;
  int32_t entry = -1;
  CMeshMountPoint* point = mountRecord_->FindMount(object, bone, entry);
  if (!point || entry < 0) return false;
  object->ClearMountHierarchy(this);
  point->mounted.erase(point->mounted.begin() + entry);
  // The point may be gone after this call, so it must not be used any more.
  mountRecord_->DropPointIfUnused(point);
  return true;
}

int32_t CMeshObject::AddMountPoint(const char* boneName) {
  const CMeshTemplate* tmpl = GetMeshTemplate();
  const int32_t bone = tmpl && boneName ? tmpl->GetMesh().FindNode(boneName) : -1;
  if (bone < 0) return -1;
  // The references are counted: two calls for one bone need two calls of ReleaseMountPoint before
  // the point can go.
  ++GetOrCreateMountRecord()->GetOrCreatePoint(bone)->references;
  return bone;
}

bool CMeshObject::ReleaseMountPoint(int32_t bone) {
  if (bone < 0 || !mountRecord_) return false;
  CMeshMountPoint* point = mountRecord_->FindPoint(bone);
  if (!point || point->references <= 0) return false;
  --point->references;
  mountRecord_->DropPointIfUnused(point);
  return true;
}

void CMeshObject::GetMountMatrix(Matrix& out, CBaseObject* object, int32_t bone, int32_t kind) {
  out = Matrix::Identity();
  if (!mountRecord_) return;
  int32_t entry = -1;
  const CMeshMountPoint* point = mountRecord_->FindMount(object, bone, entry);
  if (!point) return;
  // Kind 0 is the bone alone, kind 1 puts the object's offset before it, and kind 2 goes on
  // through renderMatrix into the world. Any other kind, or an object that is not mounted, leaves
  // the identity.
  if (kind == 0) {
    out = point->boneMatrix;
  } else if ((kind == 1 || kind == 2) && entry >= 0) {
    out = MultiplyTransforms(point->mounted[static_cast<size_t>(entry)].offset, point->boneMatrix);
    if (kind == 2) out = MultiplyTransforms(out, renderMatrix);
  }
}

Matrix CMeshObject::GetMountPointMatrix(int32_t bone) const {
  const CMeshMountPoint* point = mountRecord_ ? mountRecord_->FindPoint(bone) : nullptr;
  return point ? point->boneMatrix : Matrix::Identity();
}

void CMeshObject::AlignChildObjectsToMountPositions() {
  if (mountRecord_) mountRecord_->PlaceMountedObjects();
}

void CMeshObject::RefreshMountBones() {
  if (!mountRecord_) return;
  if (UpdateAnimationForFrame(false)) return;  // evaluated now: the bones were copied with the pose
  CMeshTemplate* tmpl = GetMeshTemplate();
  CMeshData* mesh = GetLodMeshData();
  if (!tmpl || !mesh) return;
  if (currentPose_ && poseFrame_ >= 0) {
    // The pose of this frame once more (points made since its evaluation take their bones from it).
    CBoundingBox box;
    GetMyBoundingBox(box);
    CMeshData::SetRootMatrix(tmpl->GetMeshMatrix());
    // The pose is bound again without evaluating the tracks, so the points get the same bones that
    // this frame is drawn with.
    mesh->SetAnimation(0.0f, nullptr, currentPose_.get(), box);
    mesh->ComputePoseMatrices(nullptr);
  } else {
    // A mesh without a pose of its own stands in its rest pose.
    mesh->ComputeRestWorldMatrices();
  }
  mountRecord_->UpdateBoneMatrices();
}

void CMeshObject::GetAnimatedBoundingBoxWithAttachments(CBoundingBox& out) {
  GetAnimatedBoundingBox(out);
  if (!mountRecord_) return;
  for (const auto& point : mountRecord_->GetPoints()) {
    for (const CMountedObject& entry : point->mounted) {
      if (!entry.object) continue;
      CBoundingBox box;
      entry.object->GetMyBoundingBox(box);
      // The offset and then the bone carry the mounted object's box into this object's space,
      // where the two can be joined.
      out.Expand(box, MultiplyTransforms(entry.offset, point->boneMatrix));
    }
  }
}
