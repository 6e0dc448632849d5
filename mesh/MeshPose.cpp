/*
 * Keeps one transform per node for a mesh object and merges transforms from another pose, either
 * by a node mask or by body part. Allocate resets everything and clears the valid flag; both copy
 * methods set it again, and touch only nodes that both poses have.
 */
#include "mesh/MeshPose.h"

#include "core/log/Console.h"

#include <algorithm>
#include <cstring>

CMeshPose::CMeshPose(int32_t nodeCount, int32_t upperBodyNode, int32_t lowerBodyNode, int32_t skinMatrixCount)
    : upperBodyNode_(upperBodyNode < 0 ? 0 : upperBodyNode),
      lowerBodyNode_(lowerBodyNode < 0 ? 0 : lowerBodyNode) {
  Allocate(nodeCount, skinMatrixCount);
}

CPoseTransform CMeshPose::FreshTransform() {
  CPoseTransform transform;
  transform.scale = CVector3(1.0f, 1.0f, 1.0f);
  transform.rotation[0] = 1.0f;
  transform.rotation[1] = transform.rotation[2] = transform.rotation[3] = 0.0f;
  transform.translation = CVector3(0.0f, 0.0f, 0.0f);
  return transform;
}

void CMeshPose::Allocate(int32_t nodeCount, int32_t skinMatrixCount) {
  if (nodeCount > kMaxHierarchySize && gConsole) gConsole->print(1, "MAX_HIERARCHY_SIZE too low!\n");
  nodeCount_ = nodeCount < 0 ? 0 : nodeCount;
  transforms_.assign(static_cast<size_t>(nodeCount_), FreshTransform());
  skinMatrices_.clear();
  if (skinMatrixCount > 0) skinMatrices_.assign(static_cast<size_t>(skinMatrixCount), Matrix::Identity());
  valid = 0;
}

// A null mask copies every shared node. With a mask, nodes from 256 up are left alone, since the
// bitset has no bit for them and test would throw.
void CMeshPose::CopyMasked(const CMeshPose& other, const std::bitset<256>* bits) {
  const int32_t count = std::min(nodeCount_, other.nodeCount_);
  for (int32_t j = 0; j < count; ++j) {
    if (!bits || (j < 256 && bits->test(static_cast<size_t>(j))))
      transforms_[static_cast<size_t>(j)] = other.transforms_[static_cast<size_t>(j)];
  }
  valid = 1;
}

// With upper node 5, lower node 12 and 20 nodes, rest = false copies 5 to 11 and rest = true
// copies 0 to 4 and 12 to 19. A lower node not above the upper one extends the upper part to the
// last node.
void CMeshPose::CopyBodyPart(const CMeshPose& other, bool rest) {
  const int32_t count = std::min(nodeCount_, other.nodeCount_);
  const int32_t begin = upperBodyNode_;
  const int32_t end = lowerBodyNode_ > upperBodyNode_ ? lowerBodyNode_ : count;
  for (int32_t j = 0; j < count; ++j) {
    const bool upper = j >= begin && j < end;
    if (upper != rest) transforms_[static_cast<size_t>(j)] = other.transforms_[static_cast<size_t>(j)];
  }
  valid = 1;
}

// False if either pointer is null; an empty prefix matches any text.
bool NameStartsWith(const char* text, const char* prefix) {
  return text && prefix && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}
