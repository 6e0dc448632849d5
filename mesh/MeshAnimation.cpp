// Pose evaluation and skinning of the mesh data: the animation binding, node evaluation with blending
// and layering, the ordered channel/node walk, world and skin matrices, CPU skinning (SSE and scalar),
// weight pruning and the facial sources.
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/log/Console.h"
#include "core/settings/GlobalFeel.h"
#include "math/MathHooks.h"
#include "mesh/MeshData.h"
#include "mesh/MeshPose.h"
#include "mesh/animation/AnimSource.h"
#include "mesh/animation/AnimationManager.h"
#include "render/batcher/MeshDataPool.h"

namespace {

// Vectors are rows in this code (translation in m[3]), so a takes effect first and b second, which
// is why callers write local x parent and bind x world. The product is built in a local and
// returned by value, so the result may be assigned over either factor.
Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r.m[i][j] =
          a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    }
  }
  return r;
}

// rotation := rotation x E, E the quaternion of the node's procedural Euler angles.
void ApplyProceduralRotation(CPoseTransform& t, const float* angles) {
  // A null pointer means the node has no procedural rotation, and the rotation stays exactly as it
  // was.
  if (!angles) return;
  float e[4];
  EulerToQuaternion(angles[0], angles[1], angles[2], e);
  // Element 0 is the real part of both quaternions. q points into t itself, so all four products
  // go into r before anything is copied back.
  const float* q = t.rotation;
  const float r[4] = {q[0] * e[0] - q[1] * e[1] - q[2] * e[2] - q[3] * e[3],
                      q[0] * e[1] + q[1] * e[0] + q[2] * e[3] - q[3] * e[2],
                      q[0] * e[2] - q[1] * e[3] + q[2] * e[0] + q[3] * e[1],
                      q[0] * e[3] + q[1] * e[2] - q[2] * e[1] + q[3] * e[0]};
  std::memcpy(t.rotation, r, sizeof(r));
}

// The blend of two transforms, weight 1 - f and f.
CPoseTransform BlendTransforms(const CPoseTransform& a, const CPoseTransform& b, float f) {
  // f = 0 gives a and f = 1 gives b: with f = 0.25, translations of 0 and 8 give 0 x 0.75 + 8 x
  // 0.25 = 2. Scale and translation are mixed per component, while the rotation goes through
  // BlendQuaternions.
  CPoseTransform r;
  const float g = 1.0f - f;
  r.scale =
      CVector3(a.scale.x * g + b.scale.x * f, a.scale.y * g + b.scale.y * f, a.scale.z * g + b.scale.z * f);
  BlendQuaternions(a.rotation, b.rotation, f, r.rotation);
  r.translation =
      CVector3(a.translation.x * g + b.translation.x * f, a.translation.y * g + b.translation.y * f,
               a.translation.z * g + b.translation.z * f);
  return r;
}

// Weights at or below this are dropped by PruneInfluences; 0.01 serves when the global settings
// object does not exist.
float InvalidWeightThreshold() {
  return gGlobalFeel ? gGlobalFeel->Invalid_weight_threshold : 0.01f;
}

}  // namespace

// ---- binding

CMeshPose* CMeshData::SetAnimation(float time, CAnimationSet* set, CMeshPose* pose, const CBoundingBox& box) {
  // Only records the binding; nothing is evaluated here. The Apply methods work on this set, pose
  // and time and do nothing while the set or the pose is null. The returned pose is the one passed
  // in, not the one bound before.
  animationTime_ = time;
  animationSet_ = set;
  animationPose_ = pose;
  animationBox_ = box;
  return pose;
}

// Gives each node a bit mask: 1 upper body, 2 lower body, 3 both. The class runs on from node to
// node in list order, not by parent links, until the next marker. With six nodes, lowerBodyNode 1
// and upperBodyNode 3, the result is 3, 2, 2, 1, 1, 1, so the nodes ahead of the first marker
// answer to either mask.
void CMeshData::GetBodyPartClasses(std::vector<uint8_t>& out) const {
  out.resize(nodes.size());
  uint8_t current = 3;
  for (size_t j = 0; j < nodes.size(); ++j) {
    if (static_cast<int32_t>(j) == upperBodyNode) {
      current = 1;
    } else if (static_cast<int32_t>(j) == lowerBodyNode) {
      current = 2;
    }
    out[j] = current;
  }
}

// Takes the animation source off the nodes whose class shares a bit with mask. Without a bound set
// it returns 0 and leaves the nodes alone; otherwise it returns the mesh's whole node count, not
// the number of nodes cleared.
int32_t CMeshData::ClearAnimationSources(int mask) {
  if (!animationSet_) return 0;
  // Each class has at least one of the two bits, so mask 3 reaches every node and the classes need
  // not be worked out.
  if (mask == 3) {
    for (CMeshNode& node : nodes) node.ClearAnimationSource();
  } else {
    std::vector<uint8_t> classes;
    GetBodyPartClasses(classes);
    for (size_t j = 0; j < nodes.size(); ++j) {
      if (classes[j] & mask) nodes[j].ClearAnimationSource();
    }
  }
  // The set is unbound even when only one half of the body was cleared, so SetAnimation must come
  // after this call and before the next Apply call.
  animationSet_ = nullptr;
  return GetNodeCount();
}

// Unlike ClearAnimationSources, this leaves the bound set in place and takes no mask.
void CMeshData::ClearNodeSources() {
  for (CMeshNode& node : nodes) node.ClearSources();
}

// ---- node evaluation

void CMeshData::EvaluateNode(int32_t j, float time, CMeshPose& pose) const {
  // Works directly in the pose's slot for node j, so j must be valid for both the mesh and the
  // pose. The procedural rotation comes after the source so that it turns the rotation the source
  // has just given.
  const CMeshNode& node = nodes[static_cast<size_t>(j)];
  CPoseTransform& t = pose.GetTransform(j);
  if (const CAnimSource* source = node.GetAnimationSource()) source->Evaluate(t, time);
  ApplyProceduralRotation(t, node.GetProceduralRotation());
}

namespace {

// The blended node evaluation: the previous pose's transform towards the evaluated one.
void EvaluateBlended(const CMeshData& mesh, int32_t j, float time, CMeshPose& pose, const CMeshPose& previous,
                     float blendTime, float elapsed) {
  const CMeshNode& node = mesh.nodes[static_cast<size_t>(j)];
  // Falls back to plain evaluation when the node does not blend, the blend time is practically
  // zero, the blend is over, or the previous pose has no such node. The negated comparisons also
  // send NaN times this way, and the 1e-6 limit protects the division below.
  if (node.blend == 0 || !(blendTime > 1e-6f) || !(elapsed < blendTime) || j >= previous.GetNodeCount()) {
    mesh.EvaluateNode(j, time, pose);
    return;
  }
  // The share of the new pose: 0.1 s into a 0.4 s blend gives 0.25, so three quarters still come
  // from the previous pose.
  const float f = elapsed / blendTime;
  // The new transform is built in a copy and the pose's slot is written only at the end, so the
  // blend still reads the old value if previous is the same pose.
  CPoseTransform scratch = pose.GetTransform(j);
  if (const CAnimSource* source = node.GetAnimationSource()) source->Evaluate(scratch, time);
  ApplyProceduralRotation(scratch, node.GetProceduralRotation());
  pose.GetTransform(j) = BlendTransforms(previous.GetTransform(j), scratch, f);
}

// Evaluates the node's own source, then pulls the result towards a by wa and that mixture towards
// b by wb. The weights therefore apply in turn: with wa = wb = 0.5 a translation ends up as a
// quarter own source, a quarter a and half b. Nodes with blend 0 ignore both layers.
void EvaluateLayered(const CMeshData& mesh, int32_t j, float time, CMeshPose& pose, const CMeshPose* a,
                     float wa, const CMeshPose* b, float wb) {
  const CMeshNode& node = mesh.nodes[static_cast<size_t>(j)];
  if (node.blend == 0) {
    mesh.EvaluateNode(j, time, pose);
    return;
  }
  CPoseTransform r = pose.GetTransform(j);
  if (const CAnimSource* source = node.GetAnimationSource()) source->Evaluate(r, time);
  // Either layer is left out when its pose is null or too short for node j. A tiny wb skips the
  // second blend, whereas a zero wa still runs the first one with all the weight on r.
  if (a && j < a->GetNodeCount()) r = BlendTransforms(r, a->GetTransform(j), wa);
  if (b && wb > 1e-6f && j < b->GetNodeCount()) r = BlendTransforms(r, b->GetTransform(j), wb);
  pose.GetTransform(j) = r;
}

}  // namespace

// ---- the ordered walks

namespace {

// The ordered walk of the set's channels over the nodes: a channel and a node meet when their names do;
// on a mismatch the longer of the two lists steps on. `visit(channel, node, j)` runs for each meeting.
template <class Visit>
void ForEachChannelOnItsNode(const CAnimationSet& set, std::vector<CMeshNode>& nodes, int32_t nodeCount,
                             Visit visit) {
  // Both lists must name their common nodes in the same order, since neither index ever goes back.
  // With nodes A, B, C, D and channels A, C, the walk meets at A, steps over node B and meets at
  // C. A name in the shorter list that the longer one lacks uses up the longer list and ends the
  // walk.
  const int32_t channelCount = set.GetChannelCount();
  // Decided once, from the mesh's full node list rather than the clamped nodeCount. Lists of equal
  // length step the nodes.
  const bool fewerNodes = static_cast<int32_t>(nodes.size()) < channelCount;
  int32_t i = 0, j = 0;
  while (i < channelCount && j < nodeCount) {
    CAnimSource* channel = set.GetChannel(i);
    CMeshNode& node = nodes[static_cast<size_t>(j)];
    if (channel->GetNameIndex() != node.nameIndex) {
      if (fewerNodes) {
        ++i;
      } else {
        ++j;
      }
      continue;
    }
    visit(channel, node, j);
    // Both lists move on after a meeting, so a channel or node is visited at most once.
    ++i;
    ++j;
  }
}

}  // namespace

// Gives the bound set's channels to nodes of the masked classes that have no source yet, and
// evaluates them into the bound pose. Because taken nodes are skipped, the first of several sets
// wins: a set applied with mask 1 also takes the class 3 nodes, and a later one with mask 2 gets
// only what is left.
void CMeshData::ApplyAnimation(int mask, const CMeshPose* previous, float elapsed, float blendTime,
                               int flags) {
  CMeshPose* pose = animationPose_;
  if (!pose || !animationSet_) return;
  // The pose may have been made for a different number of nodes; only indices valid in both are
  // touched.
  const int32_t nodeCount = std::min(GetNodeCount(), pose->GetNodeCount());
  const int32_t jaw = facialNodes[2];
  // The jaw gets its facial source before the walk, so the walk finds it occupied and no channel
  // replaces it. Bit 0 of flags turns this off and leaves the jaw to the set's channel. The jaw is
  // evaluated directly, without blending.
  if ((mask & 1) && jaw >= 0 && jaw < nodeCount && !(flags & 1) && facialSources_[2]) {
    nodes[static_cast<size_t>(jaw)].SetAnimationSource(facialSources_[2].get());
    EvaluateNode(jaw, animationTime_, *pose);
  }
  std::vector<uint8_t> classes;
  GetBodyPartClasses(classes);
  // Blending needs a previous pose and a bound pose already marked valid; otherwise the nodes take
  // the new animation at once.
  const bool blended = previous && pose->valid;
  ForEachChannelOnItsNode(
      *animationSet_, nodes, nodeCount, [&](CAnimSource* channel, CMeshNode& node, int32_t j) {
        if ((classes[static_cast<size_t>(j)] & mask) && !node.GetAnimationSource()) {
          node.SetAnimationSource(channel);
          // Node-matrix channels produce no pose transform. Their node only gets the source here,
          // and UpdateWorldMatrix later takes the matrix from it.
          if (channel->GetKind() != CAnimSource::KIND_NODE_MATRIX) {
            if (blended) {
              EvaluateBlended(*this, j, animationTime_, *pose, *previous, blendTime, elapsed);
            } else {
              EvaluateNode(j, animationTime_, *pose);
            }
          }
        }
      });
}

// Here the bits choose the nodes, and a chosen node takes the new channel even if it already has a
// source. blendBits narrows which of the chosen nodes blend from the previous pose; the rest
// switch at once.
void CMeshData::ApplyAnimationMasked(const CMeshPose* previous, float elapsed, float blendTime,
                                     const CNodeBits& nodeBits, const CNodeBits* blendBits) {
  CMeshPose* pose = animationPose_;
  if (!pose || !animationSet_) return;
  // The node bits are tested by index, so the walk must also stop at kMaxHierarchySize.
  const int32_t nodeCount = std::min({GetNodeCount(), pose->GetNodeCount(), kMaxHierarchySize});
  // Without separate blend bits every chosen node may blend.
  const CNodeBits& blend = blendBits ? *blendBits : nodeBits;
  ForEachChannelOnItsNode(
      *animationSet_, nodes, nodeCount, [&](CAnimSource* channel, CMeshNode& node, int32_t j) {
        if (nodeBits.test(static_cast<size_t>(j))) {
          node.SetAnimationSource(channel);
          if (channel->GetKind() != CAnimSource::KIND_NODE_MATRIX) {
            if (blend.test(static_cast<size_t>(j)) && previous && pose->valid) {
              EvaluateBlended(*this, j, animationTime_, *pose, *previous, blendTime, elapsed);
            } else {
              EvaluateNode(j, animationTime_, *pose);
            }
          }
        }
      });
}

// Lays up to two other poses over the bound animation. A node is taken when it has no source yet
// or its bit is set in nodeBits; a null nodeBits therefore fills in only the nodes still without a
// source.
void CMeshData::ApplyAnimationLayered(const CMeshPose* poseA, float weightA, const CMeshPose* poseB,
                                      float weightB, const CNodeBits* nodeBits, const CNodeBits* weightBits) {
  CMeshPose* pose = animationPose_;
  if (!pose || !animationSet_) return;
  const int32_t nodeCount = std::min({GetNodeCount(), pose->GetNodeCount(), kMaxHierarchySize});
  // Falls back from weightBits to nodeBits, and with neither given every taken node is weighted.
  // These bits gate weightA alone: a node outside them gets 0 for pose A but still the full
  // weightB.
  const CNodeBits* weights = weightBits ? weightBits : nodeBits;
  ForEachChannelOnItsNode(
      *animationSet_, nodes, nodeCount, [&](CAnimSource* channel, CMeshNode& node, int32_t j) {
        if (!node.GetAnimationSource() || (nodeBits && nodeBits->test(static_cast<size_t>(j)))) {
          node.SetAnimationSource(channel);
          if (channel->GetKind() != CAnimSource::KIND_NODE_MATRIX) {
            // A pose not yet marked valid is filled by plain evaluation, with both layers ignored.
            if (pose->valid) {
              const bool weighted = !weights || weights->test(static_cast<size_t>(j));
              EvaluateLayered(*this, j, animationTime_, *pose, poseA, weighted ? weightA : 0.0f, poseB,
                              weightB);
            } else {
              EvaluateNode(j, animationTime_, *pose);
            }
          }
        }
      });
}

// ---- matrices

void CMeshData::UpdateWorldMatrix(int32_t j, const CMeshPose* pose) const {
  const CMeshNode& node = nodes[static_cast<size_t>(j)];
  // Reads the parent's stored world matrix, so nodes must be updated in ascending order. A parent
  // index that is negative or not below j falls back to the root matrix, as that parent could not
  // have been updated yet.
  const Matrix& parent = node.parent >= 0 && node.parent < j ? GetWorldMatrix(node.parent) : GetRootMatrix();
  const CAnimSource* source = node.GetAnimationSource();
  if (source && pose && pose->valid && j < pose->GetNodeCount()) {
    // A node-matrix source fills in the node's world matrix directly; the parent's matrix is not
    // multiplied in.
    if (source->GetKind() == CAnimSource::KIND_NODE_MATRIX) {
      source->GetNodeMatrix(GetWorldMatrix(j), j);
      return;
    }
    GetWorldMatrix(j) = Multiply(PoseToMatrix(pose->GetTransform(j)), parent);
    return;
  }
  // Without a source or a usable pose the node keeps its own local matrix but still follows its
  // parent.
  GetWorldMatrix(j) = Multiply(node.local, parent);
}

// Updates the world matrices in node order, which UpdateWorldMatrix relies on, and fills the skin
// matrices in the same pass. skinMatrices may be null when only world matrices are wanted;
// otherwise it needs room for skinnedBoneCount entries.
void CMeshData::ComputePoseMatrices(Matrix* skinMatrices) {
  const int32_t count = std::min(GetNodeCount(), kMaxHierarchySize);
  for (int32_t j = 0; j < count; ++j) {
    UpdateWorldMatrix(j, animationPose_);
    const CMeshNode& node = nodes[static_cast<size_t>(j)];
    // The range test keeps a bad skinIndex from writing outside the array. A vertex goes through
    // the node's bind matrix first and then through its current world matrix.
    if (skinMatrices && node.weights && node.weights->skinIndex >= 0 &&
        node.weights->skinIndex < skinnedBoneCount)
      skinMatrices[node.weights->skinIndex] = Multiply(node.bind, GetWorldMatrix(j));
  }
}

bool CMeshData::IsNamedNode(int32_t index) const {
  // Facial slots without a node hold a negative index, so without this test -1 would be found
  // among them and count as named.
  if (index < 0) return false;
  if (index == lowerBodyNode || index == upperBodyNode) return true;
  return std::find(facialNodes.begin(), facialNodes.end(), index) != facialNodes.end();
}

// Tests the box handed to SetAnimation, so the answer is only as current as that call. A mesh
// without vertices is never visible.
bool CMeshData::IsAnimatedBoxVisible() const {
  return GetVertexCount() > 0 && animationBox_.IsInFrustum();
}

// Computes its own world matrices under the given parent and leaves the mesh's stored ones
// untouched, so a skeleton can be drawn in any pose and place.
void CMeshData::DrawSkeleton(const CMeshPose* pose, const Matrix& parent) const {
  MeshDataPool& pool = gMeshEffects;
  if (nodes.empty() || !pool.IsAllocated()) return;
  const bool posed = pose && pose->valid;
  // Parents come before their children, so one pass in node order gives every world matrix.
  std::vector<Matrix> world(nodes.size());
  std::vector<Matrix> local(nodes.size());
  const Vector white(1.0f, 1.0f, 1.0f, 1.0f);
  for (size_t j = 0; j < nodes.size(); ++j) {
    const CMeshNode& node = nodes[j];
    const bool fromPose =
        posed && node.GetAnimationSource() && static_cast<int32_t>(j) < pose->GetNodeCount();
    local[j] = fromPose ? PoseToMatrix(pose->GetTransform(static_cast<int32_t>(j))) : node.local;
    const bool hasParent = node.parent >= 0 && static_cast<size_t>(node.parent) < j;
    world[j] = Multiply(local[j], hasParent ? world[static_cast<size_t>(node.parent)] : parent);
    // A node without a parent has no bone to draw and is skipped whole, including its coordinate
    // frame.
    if (!hasParent) continue;
    const size_t p = static_cast<size_t>(node.parent);
    if (node.type == CMeshNode::TYPE_BONE || nodes[p].type == CMeshNode::TYPE_BONE) {
      // The translation row of the local matrix is the child's origin in the parent's frame, so
      // the shape runs from parent to child when drawn with the parent's world matrix.
      const CVector3 towards(local[j].m[3][0], local[j].m[3][1], local[j].m[3][2]);
      pool.AddBoneShape(world[p], towards, white);
    }
    if (node.type == CMeshNode::TYPE_LOCATOR || IsNamedNode(static_cast<int32_t>(j)))
      pool.AddCoordinateFrame(world[j], 1.0f);
  }
}

// ---- skinning

void CMeshData::SkinVerticesWithMatrices(CVertex32* out, const CVertex32* source,
                                         const Matrix* skinMatrices) const {
  // Both paths fill the same CVertex32 layout. source and out need one vertex per entry of
  // vertexRanges, and skinMatrices must cover every skinIndex the influences use.
  if (UseSSEPath()) {
    SkinVerticesSSE(out, source, skinMatrices);
  } else {
    SkinVerticesScalar(out, source, skinMatrices);
  }
}

void CMeshData::SkinVerticesScalar(CVertex32* out, const CVertex32* source,
                                   const Matrix* skinMatrices) const {
  for (size_t i = 0; i < vertexRanges.size(); ++i) {
    const CVertex32& in = source[i];
    // Texture coordinates pass through unchanged. A vertex without influences ends with position
    // and normal at zero.
    CVertex32 result{0, 0, 0, 0, 0, 0, in.u, in.v};
    const CMeshVertexRange& range = vertexRanges[i];
    for (int32_t k = 0; k < range.count; ++k) {
      const CMeshInfluence& influence = influences[static_cast<size_t>(range.first + k)];
      const Matrix& m = skinMatrices[influence.skinIndex];
      const float w = influence.weight;
      // Each bone moves the point by its whole matrix, and the results are summed by weight:
      // weights 0.75 and 0.25 with bone results 4 and 8 give 5. The weights are expected to add up
      // to 1, which PruneInfluences sees to.
      result.x += w * (in.x * m.m[0][0] + in.y * m.m[1][0] + in.z * m.m[2][0] + m.m[3][0]);
      result.y += w * (in.x * m.m[0][1] + in.y * m.m[1][1] + in.z * m.m[2][1] + m.m[3][1]);
      result.z += w * (in.x * m.m[0][2] + in.y * m.m[1][2] + in.z * m.m[2][2] + m.m[3][2]);
      // Normals leave out the translation row and are not brought back to unit length after the
      // sum.
      result.nx += w * (in.nx * m.m[0][0] + in.ny * m.m[1][0] + in.nz * m.m[2][0]);
      result.ny += w * (in.nx * m.m[0][1] + in.ny * m.m[1][1] + in.nz * m.m[2][1]);
      result.nz += w * (in.nx * m.m[0][2] + in.ny * m.m[1][2] + in.nz * m.m[2][2]);
    }
    out[i] = result;
  }
}

void CMeshData::SkinVerticesSSE(CVertex32* out, const CVertex32* source, const Matrix* skinMatrices) const {
  const CMeshInfluence* all = influences.data();
  for (size_t i = 0; i < vertexRanges.size(); ++i) {
    const CVertex32& in = source[i];
    // Each coordinate is spread over a whole register and multiplied by a full matrix row, so x, y
    // and z of the result come out together; the fourth lane carries nothing of use.
    const __m128 px = _mm_set1_ps(in.x), py = _mm_set1_ps(in.y), pz = _mm_set1_ps(in.z);
    const __m128 nx = _mm_set1_ps(in.nx), ny = _mm_set1_ps(in.ny), nz = _mm_set1_ps(in.nz);
    __m128 position = _mm_setzero_ps(), normal = _mm_setzero_ps();
    const CMeshVertexRange& range = vertexRanges[i];
    for (int32_t k = 0; k < range.count; ++k) {
      const CMeshInfluence& influence = all[range.first + k];
      const float* m = &skinMatrices[influence.skinIndex].m[0][0];
      // Unaligned loads, so the matrices need no 16-byte alignment.
      const __m128 r0 = _mm_loadu_ps(m), r1 = _mm_loadu_ps(m + 4), r2 = _mm_loadu_ps(m + 8),
                   r3 = _mm_loadu_ps(m + 12);
      const __m128 w = _mm_set1_ps(influence.weight);
      const __m128 p =
          _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(px, r0), _mm_mul_ps(py, r1)), _mm_mul_ps(pz, r2)), r3);
      const __m128 n = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, r0), _mm_mul_ps(ny, r1)), _mm_mul_ps(nz, r2));
      position = _mm_add_ps(position, _mm_mul_ps(w, p));
      normal = _mm_add_ps(normal, _mm_mul_ps(w, n));
    }
    // Position into floats 0..3, normal into 3..6 (over the position's w), then u and v.
    float* target = &out[i].x;
    // Read before the stores: if out and source are the same buffer, the normal's store overwrites
    // u.
    const float u = in.u, v = in.v;
    _mm_storeu_ps(target, position);
    // Must follow the position's store, whose fourth lane lands on nx. This store's own fourth
    // lane lands on u, so u has to be written after it.
    _mm_storeu_ps(target + 3, normal);
    target[6] = u;
    target[7] = v;
  }
}

// The same weighted sum for vertices with a tangent frame, in scalar code only. frames needs one
// entry per vertex, parallel to source.
void CMeshData::SkinVerticesWithTangents(CVertex56* out, const CVertex32* source, const CTangentFrame* frames,
                                         const Matrix* skinMatrices) const {
  for (size_t i = 0; i < vertexRanges.size(); ++i) {
    const CVertex32& in = source[i];
    const CTangentFrame& f = frames[i];
    CVertex56 r{0, 0, 0, 0, 0, 0, in.u, in.v, 0, 0, 0, 0, 0, 0};
    const CMeshVertexRange& range = vertexRanges[i];
    for (int32_t k = 0; k < range.count; ++k) {
      const CMeshInfluence& influence = influences[static_cast<size_t>(range.first + k)];
      const Matrix& m = skinMatrices[influence.skinIndex];
      const float w = influence.weight;
      // Multiplies by the upper 3 x 3 part and returns column c. Only the position adds the
      // translation row; normal, tangent and binormal are directions and must not shift with the
      // bone.
      auto rotate = [&](float x, float y, float z, int c) {
        return x * m.m[0][c] + y * m.m[1][c] + z * m.m[2][c];
      };
      r.x += w * (rotate(in.x, in.y, in.z, 0) + m.m[3][0]);
      r.y += w * (rotate(in.x, in.y, in.z, 1) + m.m[3][1]);
      r.z += w * (rotate(in.x, in.y, in.z, 2) + m.m[3][2]);
      r.nx += w * rotate(in.nx, in.ny, in.nz, 0);
      r.ny += w * rotate(in.nx, in.ny, in.nz, 1);
      r.nz += w * rotate(in.nx, in.ny, in.nz, 2);
      r.tx += w * rotate(f.tangent[0], f.tangent[1], f.tangent[2], 0);
      r.ty += w * rotate(f.tangent[0], f.tangent[1], f.tangent[2], 1);
      r.tz += w * rotate(f.tangent[0], f.tangent[1], f.tangent[2], 2);
      r.bx += w * rotate(f.binormal[0], f.binormal[1], f.binormal[2], 0);
      r.by += w * rotate(f.binormal[0], f.binormal[1], f.binormal[2], 1);
      r.bz += w * rotate(f.binormal[0], f.binormal[1], f.binormal[2], 2);
    }
    out[i] = r;
  }
}

void CMeshData::PruneInfluences() {
  if (!influences.empty()) {
    const float threshold = InvalidWeightThreshold();
    std::vector<CMeshInfluence> kept;
    kept.reserve(influences.size());
    int32_t removed = 0;
    for (CMeshVertexRange& range : vertexRanges) {
      // The range is pointed at its new place in the packed list, but only after the loop has
      // finished reading through the old first and count.
      const int32_t first = static_cast<int32_t>(kept.size());
      int32_t count = 0;
      for (int32_t k = 0; k < range.count; ++k) {
        const size_t at = static_cast<size_t>(range.first + k);
        // A range that reaches past the list is cut off at its end.
        if (at >= influences.size()) break;
        if (influences[at].weight > threshold) {
          kept.push_back(influences[at]);
          ++count;
        } else {
          ++removed;
        }
      }
      range.first = first;
      range.count = count;
    }
    const int32_t total = static_cast<int32_t>(influences.size());
    // The logged number comes from the list sizes, so influences that no range covers are counted
    // too.
    removed = total - static_cast<int32_t>(kept.size());
    influences = std::move(kept);
    if (gConsole) gConsole->print(2, "Removed: %d influences\n", removed);
  }
  for (const CMeshVertexRange& range : vertexRanges) {
    float sum = 0.0f;
    for (int32_t k = 0; k < range.count; ++k) sum += influences[static_cast<size_t>(range.first + k)].weight;
    // Vertices with no influences, or with a sum that is not positive, are left alone to avoid
    // dividing by zero.
    if (!(sum > 0.0f)) continue;
    for (int32_t k = 0; k < range.count; ++k) influences[static_cast<size_t>(range.first + k)].weight /= sum;
  }
}

// ---- facial sources

void CMeshData::CreateFacialSources() {
  // Makes a source for each facial node the mesh has, so facialNodes must be filled in first.
  // Existing sources are kept, which makes repeated calls harmless. The setters below share the
  // slot order: 0 and 1 eyes, 2 jaw, 3 and 4 upper eyelids, 5 and 6 lower eyelids.
  for (int i = 0; i < kFacialCount; ++i) {
    if (facialNodes[static_cast<size_t>(i)] >= 0 && !facialSources_[static_cast<size_t>(i)])
      facialSources_[static_cast<size_t>(i)] = std::make_unique<CProcAnimRotation>(kFacialSourceNames[i], 0);
  }
}

// Both eyes get the same angles. As in the other facial setters, a slot without a source is passed
// over and the value is not kept for later.
void CMeshData::SetEyeAngles(float x, float y) {
  for (int i = 0; i < 2; ++i) {
    if (CProcAnimRotation* eye = facialSources_[static_cast<size_t>(i)].get()) {
      eye->SetAngleX(x);
      eye->SetAngleY(y);
    }
  }
}

void CMeshData::ResetEyeAngles() {
  SetEyeAngles(0.0f, 0.0f);
}

// Only changes the source; the jaw node shows it once ApplyAnimation has attached and evaluated
// that source.
void CMeshData::SetJawTransform(const CPoseTransform& t) {
  if (facialSources_[2]) facialSources_[2]->SetFromPose(t);
}

void CMeshData::SetEyeTransforms(const CPoseTransform& left, const CPoseTransform& right) {
  if (facialSources_[0]) facialSources_[0]->SetFromPose(left);
  if (facialSources_[1]) facialSources_[1]->SetFromPose(right);
}

void CMeshData::SetUpperEyelidTransforms(const CPoseTransform& left, const CPoseTransform& right) {
  if (facialSources_[3]) facialSources_[3]->SetFromPose(left);
  if (facialSources_[4]) facialSources_[4]->SetFromPose(right);
}

void CMeshData::SetLowerEyelidTransforms(const CPoseTransform& left, const CPoseTransform& right) {
  if (facialSources_[5]) facialSources_[5]->SetFromPose(left);
  if (facialSources_[6]) facialSources_[6]->SetFromPose(right);
}

// An index outside the node list is ignored. The rotation takes effect the next time the node is
// evaluated, on top of its animation source.
void CMeshData::SetNodeProceduralRotation(int32_t node, const float* angles) {
  if (node >= 0 && node < GetNodeCount()) nodes[static_cast<size_t>(node)].SetProceduralRotation(angles);
}
