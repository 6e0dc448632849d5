/*
 * Checks and numbers a node tree held as a flat depth-first array. CheckNodeTree uses an explicit
 * stack and tolerates bad counts, while AssignIndices recurses and indexes unchecked, so the check
 * comes first.
 */
#include "mesh/MeshNode.h"

CMeshNode::CMeshNode() = default;
CMeshNode::~CMeshNode() = default;
CMeshNode::CMeshNode(CMeshNode&&) noexcept = default;
CMeshNode& CMeshNode::operator=(CMeshNode&&) noexcept = default;

void CMeshNode::SetName(const char* name) {
  name_ = name ? name : "";
  nameIndex = -1;
}

int32_t CMeshNode::AssignIndices(std::vector<CMeshNode>& nodes, int32_t parentIndex, int32_t ownIndex) {
  parent = parentIndex;
  index = ownIndex;
  int32_t next = ownIndex + 1;
  for (int32_t child = 0; child < childCount; ++child) {
    // With child counts 2, 1, 0, 0, node 1's subtree returns 3, so node 0's second child is node
    // 3.
    next = nodes[static_cast<size_t>(next)].AssignIndices(nodes, ownIndex, next);
  }
  return next;
}

bool CheckNodeTree(const std::vector<CMeshNode>& nodes, bool checkParents) {
  if (nodes.empty()) return true;
  const int64_t count = static_cast<int64_t>(nodes.size());
  // Each entry: a node whose children are still being walked and how many of them are left.
  struct Open {
    int32_t node;
    int32_t childrenLeft;
  };
  std::vector<Open> open;
  for (int64_t i = 0; i < count; ++i) {
    const CMeshNode& node = nodes[static_cast<size_t>(i)];
    if (node.childCount < 0 || node.childCount >= count) return false;
    while (!open.empty() && open.back().childrenLeft == 0) open.pop_back();
    if (i > 0 && open.empty()) return false;  // a second root: node 0's tree ended early
    const int32_t parent = open.empty() ? -1 : open.back().node;
    if (checkParents && node.parent != parent) return false;
    // Uses up one slot of the parent before the push makes this node the top.
    if (!open.empty()) --open.back().childrenLeft;
    open.push_back({static_cast<int32_t>(i), node.childCount});
  }
  // Every announced child must exist.
  for (const Open& entry : open) {
    // Counts 2, 0 end here with node 0 still owed one child, so the tree is rejected.
    if (entry.childrenLeft != 0) return false;
  }
  return true;
}
