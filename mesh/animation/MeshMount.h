#pragma once
// CMeshMountRecord: the objects mounted on the bones of one host mesh object. One mount point per bone
// that holds mounted objects or explicit holders (AddMountPoint); each point keeps the bone's matrix in
// the host's model space, copied every time the host's pose is brought up to date, and its mounted
// objects with their offsets. Placing puts each mounted object at offset x bone x host location. Saved
// inside the host's savegame as the group "MOin". Owned by its host; main thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "math/Matrix.h"

class CBaseObject;
class CMeshObject;
class ChunkSaver;

struct CMountedObject {
  CBaseObject* object = nullptr;
  Matrix offset = Matrix::Identity();
};

struct CMeshMountPoint {
  Matrix boneMatrix = Matrix::Identity();
  int32_t bone = -1;
  int32_t references = 0;
  std::vector<CMountedObject> mounted;

  // The entry of the object, or -1.
  int32_t FindEntry(const CBaseObject* object) const;
};

class CMeshMountRecord {
 public:
  // Points and entries beyond these counts in a savegame are refused as damage.
  static constexpr int32_t kMaxSavedPoints = 256;
  static constexpr int32_t kMaxSavedEntries = 1024;

  explicit CMeshMountRecord(CMeshObject* host) : host_(host) {}
  virtual ~CMeshMountRecord();
  CMeshMountRecord(const CMeshMountRecord&) = delete;
  CMeshMountRecord& operator=(const CMeshMountRecord&) = delete;

  CMeshMountPoint* FindPoint(int32_t bone) const;
  // The bone's point, made (identity matrix, no references, no entries) when missing.
  CMeshMountPoint* GetOrCreatePoint(int32_t bone);
  // The point that holds the object: with bone >= 0 only that bone's point (returned even when the
  // object is not in it); `entry` gets the entry or -1.
  CMeshMountPoint* FindMount(const CBaseObject* object, int32_t bone, int32_t& entry) const;
  // Removes and deletes the point when it has neither references nor entries.
  void DropPointIfUnused(CMeshMountPoint* point);
  // Every point's bone matrix from the host mesh's current node matrices.
  void UpdateBoneMatrices();
  // Brings the host's animation up to date, then places every mounted object.
  void PlaceMountedObjects();
  // The "MOin" group; mode 0 writes, 1 reads.
  void Serialize(ChunkSaver& saver, int32_t mode);
  // Tells every mounted object it is unmounted and deletes every point.
  void UnmountAll();

  const std::vector<std::unique_ptr<CMeshMountPoint>>& GetPoints() const { return points_; }
  CMeshObject* GetHost() const { return host_; }
  int32_t placing = 1;

 private:
  CMeshObject* host_;
  std::vector<std::unique_ptr<CMeshMountPoint>> points_;
  std::vector<std::unique_ptr<CMeshMountPoint>> refused_;  // read from a damaged savegame, never used
};
