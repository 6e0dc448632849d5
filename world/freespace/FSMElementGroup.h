#pragma once
// CFSMElementGroup: boxes of the free-space map that the static-model optimiser merged, standing in the
// physics world as one box. The map's group table owns the groups (sorted by Id, the key through which
// loading finds them); the members only refer to their group. A group's model carries the user data of
// its first member, so that a contact with it reports that element. Main thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "math/Matrix.h"
#include "math/Vector.h"
#include "math/Vector3.h"
#include "world/freespace/FSMElement.h"

class CFSMElementGroup {
 public:
  CFSMElementGroup() = default;
  // Clears the members' group references and releases the physics.
  ~CFSMElementGroup();
  CFSMElementGroup(const CFSMElementGroup&) = delete;
  CFSMElementGroup& operator=(const CFSMElementGroup&) = delete;

  // Appends the element (a null one is ignored) and points its Group here.
  void AddMember(CFSMElement* element);
  // Once: the group's box in the framework's world with its first member's material and user data.
  void CreatePhysics(CPhysicsDetail* framework);
  // The model and geometry go; PhysicsCreated is cleared.
  void ReleasePhysics();
  // Every member's Group is cleared and the member list emptied.
  void ReleaseMembers();
  // The nearest member whose box the segment (physics units) enters, or null.
  CFSMElement* FindNearestHit(const CVector3& start, const CVector3& end) const;

  int32_t CollisionType = 1;
  McdModel* Model = nullptr;
  McdGeometry* Geometry = nullptr;
  std::unique_ptr<CFSMTransform> ModelTransform;
  uint8_t PhysicsCreated = 0;
  uint8_t ReadFlag = 0;
  uint8_t WrittenFlag = 0;
  int32_t Id = -1;
  std::vector<CFSMElement*> Members;
  float AxisSignX = 1.0f;
  float AxisSignY = 1.0f;
  float AxisSignZ = 1.0f;
  Matrix GroupMatrix = Matrix::Identity();  // game units
  Matrix GroupMatrixInverse = Matrix::Identity();
  Vector BoxMin{-1.0f, -1.0f, -1.0f, 1.0f};  // in the group's frame, game units
  Vector BoxMax{1.0f, 1.0f, 1.0f, 1.0f};
};

// The members of a group whose boxes one segment enters, nearest first.
class CFSMSegmentQuery {
 public:
  struct CHitRecord {
    CFSMElement* element = nullptr;
    CVector3 point{0.0f, 0.0f, 0.0f};  // game units
    float distance = 0.0f;             // from the segment's start, game units
  };
  // Start and end in physics units; a null group makes an empty query.
  CFSMSegmentQuery(const CFSMElementGroup* group, const CVector3& start, const CVector3& end);
  ~CFSMSegmentQuery() = default;
  // The element at the cursor, which moves on; null after the last.
  CFSMElement* NextHit();
  void Clear();
  const std::vector<CHitRecord>& GetHits() const { return hits_; }

 private:
  const CFSMElementGroup* group_ = nullptr;
  int32_t cursor_ = 0;
  std::vector<CHitRecord> hits_;
};
