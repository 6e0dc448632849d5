#pragma once
// CMeshPose: the pose buffer of one mesh object, one transform per node (scale, rotation quaternion w
// first, translation), a valid flag, the body-part node indices and the optional skin matrices (one per
// skinned bone). Its evaluation belongs to the animation code.

#include <cstdint>
#include <memory>
#include <vector>

#include "math/Matrix.h"
#include "math/TransformDecomposition.h"

// At most this many nodes a mesh: node world matrices live in one shared table of this size.
inline constexpr int kMaxHierarchySize = 256;

class CMeshPose {
 public:
  // Body-part indices of -1 are stored as 0. Allocates at once.
  CMeshPose(int32_t nodeCount, int32_t upperBodyNode, int32_t lowerBodyNode, int32_t skinMatrixCount);
  CMeshPose(const CMeshPose&) = delete;
  CMeshPose& operator=(const CMeshPose&) = delete;

  // One fresh transform per node (none for 0 nodes) and, when skinMatrixCount is above 0, the skin
  // matrices; the valid flag becomes 0. Logs "MAX_HIERARCHY_SIZE too low!\n" (type 1) when the node
  // count is above 256 and goes on.
  void Allocate(int32_t nodeCount, int32_t skinMatrixCount);

  // A fresh transform: scale (1, 1, 1), rotation (1, 0, 0, 0), translation (0, 0, 0).
  static CPoseTransform FreshTransform();

  CPoseTransform& GetTransform(int32_t index) { return transforms_[static_cast<size_t>(index)]; }
  const CPoseTransform& GetTransform(int32_t index) const { return transforms_[static_cast<size_t>(index)]; }
  int32_t GetNodeCount() const { return nodeCount_; }
  int32_t GetUpperBodyNode() const { return upperBodyNode_; }
  int32_t GetLowerBodyNode() const { return lowerBodyNode_; }
  // Null without skin matrices; 16-byte aligned.
  Matrix* GetSkinMatrices() { return skinMatrices_.empty() ? nullptr : skinMatrices_.data(); }
  int32_t GetSkinMatrixCount() const { return static_cast<int32_t>(skinMatrices_.size()); }

  int32_t valid = 0;

 private:
  std::vector<CPoseTransform> transforms_;
  std::vector<Matrix> skinMatrices_;  // Matrix is 16 floats; the vector's storage is 16-byte aligned
  int32_t upperBodyNode_ = 0;
  int32_t lowerBodyNode_ = 0;
  int32_t nodeCount_ = 0;
};
