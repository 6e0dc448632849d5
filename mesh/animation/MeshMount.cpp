/*
 * Keeps the objects mounted on a host's bones, moves them with the host and stores them in its
 * savegame. Bone matrices are copied from the host's pose by UpdateBoneMatrices, and
 * PlaceMountedObjects combines them with the host's render matrix and each object's offset. Points
 * are held by pointer, so their addresses survive growth of the list, but a point dropped or
 * unmounted leaves earlier pointers to it invalid.
 */
#include "mesh/animation/MeshMount.h"

#include <algorithm>

#include "core/log/Console.h"
#include "core/storage/ChunkSaver.h"
#include "mesh/MeshData.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshTemplate.h"
#include "scene/ObjectTransform.h"

int32_t CMeshMountPoint::FindEntry(const CBaseObject* object) const {
  for (size_t i = 0; i < mounted.size(); ++i)
    if (mounted[i].object == object) return static_cast<int32_t>(i);
  return -1;
}

// Deletes the points without telling the mounted objects; only UnmountAll does that.
CMeshMountRecord::~CMeshMountRecord() = default;

CMeshMountPoint* CMeshMountRecord::FindPoint(int32_t bone) const {
  for (const auto& point : points_)
    if (point->bone == bone) return point.get();
  return nullptr;
}

// Looking first keeps the rule of one point per bone, on which FindPoint and FindMount rely when
// they stop at the first match.
CMeshMountPoint* CMeshMountRecord::GetOrCreatePoint(int32_t bone) {
  if (CMeshMountPoint* point = FindPoint(bone)) return point;
  auto point = std::make_unique<CMeshMountPoint>();
  point->bone = bone;
  points_.push_back(std::move(point));
  return points_.back().get();
}

// With a negative bone all points are searched and the first one holding the object wins. With a
// bone given, a null result means that the bone has no point, while entry -1 beside a point means
// that the object is not in it.
CMeshMountPoint* CMeshMountRecord::FindMount(const CBaseObject* object, int32_t bone, int32_t& entry) const {
  entry = -1;
  for (const auto& point : points_) {
    if (bone >= 0 && point->bone != bone) continue;
    const int32_t found = point->FindEntry(object);
    if (bone >= 0) {
      entry = found;
      return point.get();
    }
    if (found >= 0) {
      entry = found;
      return point.get();
    }
  }
  return nullptr;
}

void CMeshMountRecord::DropPointIfUnused(CMeshMountPoint* point) {
  if (!point || point->references > 0 || !point->mounted.empty()) return;
  std::erase_if(points_, [point](const std::unique_ptr<CMeshMountPoint>& p) { return p.get() == point; });
}

void CMeshMountRecord::UpdateBoneMatrices() {
  const CMeshData* mesh = host_ ? host_->GetLodMeshData() : nullptr;
  if (!mesh) return;
  // GetWorldMatrix gets only a node index, not the mesh, so this has to run while the node
  // matrices are those of this host. A point whose bone is out of range keeps its previous matrix.
  for (const auto& point : points_) {
    if (point->bone >= 0 && point->bone < mesh->GetNodeCount() && point->bone < 256)
      point->boneMatrix = CMeshData::GetWorldMatrix(point->bone);
  }
}

void CMeshMountRecord::PlaceMountedObjects() {
  if (!placing || !host_) return;
  // Has to come before the loop, which reads the bone matrices.
  host_->RefreshMountBones();
  for (const auto& point : points_) {
    if (point->mounted.empty()) continue;
    // Computed once per point and shared by its entries. With pure translations, offset (1,0,0),
    // bone (0,2,0) and host (10,0,0) place the object at (11,2,0).
    const Matrix m = MultiplyTransforms(point->boneMatrix, host_->renderMatrix);
    for (CMountedObject& entry : point->mounted) {
      if (entry.object) entry.object->SetGlobalLocation(MultiplyTransforms(entry.offset, m));
    }
  }
}

void CMeshMountRecord::UnmountAll() {
  // Taken out first: an object told to leave must find no entry of its own left to remove.
  std::vector<std::unique_ptr<CMeshMountPoint>> points = std::move(points_);
  points_.clear();
  for (const auto& point : points) {
    for (CMountedObject& entry : point->mounted) {
      if (entry.object) entry.object->ClearMountHierarchy(host_);
    }
  }
}

void CMeshMountRecord::Serialize(ChunkSaver& saver, int32_t mode) {
  const char* hostName = host_ ? host_->Name : "";
  saver.BeginChunk("MOin");
  if (!saver.IsGroupMissing()) {
    if (mode == 0) {
      int32_t count = static_cast<int32_t>(
          std::count_if(points_.begin(), points_.end(), [](const auto& p) { return !p->mounted.empty(); }));
      saver.SaveItem("HMsz", count);
      for (const auto& point : points_) {
        // Skipped here just as in the count above; the two tests must agree or the stored count
        // would not match the points. References and bone matrices are not stored.
        if (point->mounted.empty()) continue;
        saver.SaveItem("HMbi", point->bone);
        int32_t entries = static_cast<int32_t>(point->mounted.size());
        saver.SaveItem("HMmo", entries);
        for (CMountedObject& entry : point->mounted) {
          saver.SaveObjectRef("MDob", entry.object);
          saver.SaveItem("MDof", &entry.offset, static_cast<int32_t>(sizeof(Matrix)));
        }
      }
    } else {
      // The whole group is read before the record changes: impossible counts keep the present points.
      int32_t count = -1;
      saver.SaveItem("HMsz", count);
      // Items of one tag are read in their stored order.
      if (count < 0 || count > kMaxSavedPoints || saver.CountChildren("HMbi") < count ||
          saver.CountChildren("HMmo") < count) {
        if (gConsole) gConsole->print(1, "Object %s: mount record with %d points refused", hostName, count);
      } else {
        std::vector<std::unique_ptr<CMeshMountPoint>> loaded;
        bool bad = false;
        for (int32_t p = 0; p < count && !bad; ++p) {
          auto point = std::make_unique<CMeshMountPoint>();
          saver.SaveItem("HMbi", point->bone);
          int32_t entries = -1;
          saver.SaveItem("HMmo", entries);
          // Tested before the resize, so a damaged count cannot ask for a huge allocation. The
          // point dropped here has no entries yet and so no object references waiting to be
          // patched.
          if (entries < 0 || entries > kMaxSavedEntries) {
            bad = true;
            break;
          }
          // Sized once before reading, because the addresses given to SaveObjectRef must stay
          // valid until the references are patched. Moving the points later moves only their
          // pointers, not the entries.
          point->mounted.resize(static_cast<size_t>(entries));
          for (CMountedObject& entry : point->mounted) {
            saver.SaveObjectRef("MDob", entry.object);
            saver.SaveItem("MDof", &entry.offset, static_cast<int32_t>(sizeof(Matrix)));
          }
          loaded.push_back(std::move(point));
        }
        if (bad) {
          if (gConsole)
            gConsole->print(1, "Object %s: mount record with an impossible entry count refused", hostName);
          // The references already read are patched after the load: their targets stay alive, unused.
          for (auto& point : loaded) refused_.push_back(std::move(point));
        } else {
          points_ = std::move(loaded);
        }
      }
    }
  }
  saver.EndChunk("MOin");
}
