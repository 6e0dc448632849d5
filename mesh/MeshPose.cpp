#include "mesh/MeshPose.h"

#include "app/log/Console.h"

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
