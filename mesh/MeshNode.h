#pragma once
// CMeshNode: one node of a mesh hierarchy (Null, Bone, Subobject or locator) with its local and bind
// matrices, its child count and, for a Bone, its bone weights. The nodes of a mesh form one tree stored
// depth-first from node 0: every node is followed by its subtree, and a node's children are found by
// walking its child count. CMeshNodeWeights: a bone's (vertex index, weight) pairs.
//
// Main thread only, like the mesh data that owns them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "math/Matrix.h"

class CAnimSource;
class CMeshData;
struct CMeshInfluence;
struct CMeshVertexRange;

struct CMeshWeight {
  int32_t vertex = 0;
  float weight = 0.0f;
  bool operator==(const CMeshWeight&) const = default;
};

class CMeshNodeWeights {
 public:
  std::vector<CMeshWeight> entries;
  // The bone's position among the nodes that carry weights, in node order.
  int32_t skinIndex = 0;

  int32_t GetEntryCount() const { return static_cast<int32_t>(entries.size()); }
  // Pass 1 counts the pairs into the ranges' counts (and the skin index := counter); pass 2 writes
  // (skin index, weight) into each vertex's next free influence. Entries outside the ranges are
  // passed over.
  void Distribute(int pass, int32_t counter, std::vector<CMeshVertexRange>& ranges,
                  std::vector<CMeshInfluence>& influences, int32_t& total);
  bool operator==(const CMeshNodeWeights&) const = default;
};

class CMeshNode {
 public:
  enum EType : int32_t { TYPE_NULL = 0, TYPE_BONE = 1, TYPE_SUBOBJECT = 2, TYPE_LOCATOR = 3 };

  // No name, type Null, identity matrices, blend flag 1, no children, no weights, name index -1.
  CMeshNode();
  ~CMeshNode();
  CMeshNode(const CMeshNode&) = delete;
  CMeshNode& operator=(const CMeshNode&) = delete;
  CMeshNode(CMeshNode&&) noexcept;
  CMeshNode& operator=(CMeshNode&&) noexcept;

  // Replaces the name; an empty name counts as none.
  void SetName(const char* name);
  const std::string& GetName() const { return name_; }
  bool HasName() const { return !name_.empty(); }

  // Stores parent and own index, then walks the children: the first child is the next node, each
  // further child follows the previous child's subtree. Returns the index after the subtree. Called once
  // on node 0 with (-1, 0). The caller has checked that the child counts form one tree
  // (CheckNodeTree), so the walk stays inside the array.
  int32_t AssignIndices(std::vector<CMeshNode>& nodes, int32_t parent, int32_t index);

  void SetAnimationSource(CAnimSource* source) { source_ = source; }
  void ClearAnimationSource() { source_ = nullptr; }
  // Clears the animation source and the procedural rotation.
  void ClearSources() {
    source_ = nullptr;
    proceduralRotation_ = nullptr;
  }
  CAnimSource* GetAnimationSource() const { return source_; }
  void SetProceduralRotation(const float* angles) { proceduralRotation_ = angles; }
  const float* GetProceduralRotation() const { return proceduralRotation_; }

  bool HasWeights() const { return weights != nullptr; }

  int32_t type = TYPE_NULL;
  Matrix local = Matrix::Identity();  // relative to the parent
  Matrix bind = Matrix::Identity();   // inverse bind transform used for skinning
  int32_t blend = 1;                  // 1: takes part in pose blending
  int32_t childCount = 0;
  int32_t parent = -1;
  int32_t index = 0;
  // Index of the name in the animation manager's name registry (set by SetName); -1 without a manager.
  int32_t nameIndex = -1;
  std::unique_ptr<CMeshNodeWeights> weights;  // Bone nodes only

 private:
  std::string name_;
  CAnimSource* source_ = nullptr;
  const float* proceduralRotation_ = nullptr;
};

// True when the child counts of the nodes form one depth-first tree from node 0 that holds exactly
// every node, and every stored parent index is the one that tree gives. Readers call it before they
// trust a hierarchy from a file.
bool CheckNodeTree(const std::vector<CMeshNode>& nodes, bool checkParents);
