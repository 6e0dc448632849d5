// Pose evaluation and skinning: the ordered channel/node walk with body-part masks, blending, kind 3
// sources, world and skin matrices, weight pruning, and SSE skinning against the scalar variant.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "core/settings/GlobalFeel.h"
#include "math/MathHooks.h"
#include "mesh/MeshData.h"
#include "mesh/MeshPose.h"
#include "mesh/MeshTemplate.h"
#include "mesh/animation/AnimationManager.h"
#include "tests/mesh/animation/AnimationFixture.h"

namespace {

using PoseEvaluation = test::AnimationFixture;

// A chain of three nodes Root > Hips > Leg, each 1 along x from its parent.
void MakeChain(CMeshData& mesh) {
  const char* names[] = {"Root", "Hips", "Leg"};
  mesh.nodes.resize(3);
  for (int i = 0; i < 3; ++i) {
    CMeshNode& node = mesh.nodes[static_cast<size_t>(i)];
    node.SetName(names[i]);
    node.childCount = i < 2 ? 1 : 0;
    node.local = Matrix::Identity();
    node.local.m[3][0] = i == 0 ? 0.0f : 1.0f;
  }
  mesh.nodes[0].AssignIndices(mesh.nodes, -1, 0);
}

// A source that writes its node's world matrix itself.
class CMatrixSource final : public CAnimSource {
 public:
  CMatrixSource() : CAnimSource("Leg", 0) { kind_ = KIND_NODE_MATRIX; }
  void GetNodeMatrix(Matrix& out, int32_t) const override {
    out = Matrix::Identity();
    out.m[3][1] = 42.0f;
  }
  void Evaluate(CPoseTransform&, float) const override {
    ADD_FAILURE() << "a kind 3 source is not evaluated";
  }
  float GetLength() const override { return 1.0f; }
};

TEST_F(PoseEvaluation, ChannelsMeetNodesInOrderAndDriveTheWorldMatrices) {
  CMeshData mesh;
  MakeChain(mesh);
  CAnimationSet set;
  auto* hips = new CKeyedAnimSource("Model.Hips", 0);
  hips->SetTrack(CKeyedAnimSource::TRANSY, {{0, 0}, {4, 1}}, 3, 3);
  // Hips' translation x stays its base pose's 0 unless set: give it 1, as its rest matrix.
  CPoseTransform base = IdentityPose();
  base.translation = CVector3(1, 0, 0);
  hips->SetBasePose(base);
  set.AddChannel(hips);
  set.AddChannel(new CMatrixSource());
  CMeshPose pose(3, -1, -1, 0);
  pose.valid = 1;
  CMeshData::SetRootMatrix(Matrix::Identity());
  mesh.SetAnimation(0.5f, &set, &pose, CBoundingBox());
  mesh.ApplyAnimation(3, nullptr, 0.0f, 0.0f, 0);
  // More nodes than channels: Root, which has no channel, is skipped; Hips and Leg get theirs.
  EXPECT_EQ(mesh.nodes[0].GetAnimationSource(), nullptr);
  EXPECT_EQ(mesh.nodes[1].GetAnimationSource(), hips);
  EXPECT_EQ(pose.GetTransform(1).translation.y, 2.0f);
  mesh.ComputePoseMatrices(nullptr);
  EXPECT_EQ(CMeshData::GetWorldMatrix(0).m[3][0], 0.0f);
  EXPECT_EQ(CMeshData::GetWorldMatrix(1).m[3][0], 1.0f);
  EXPECT_EQ(CMeshData::GetWorldMatrix(1).m[3][1], 2.0f);
  // The kind 3 source writes the Leg's world matrix, whatever its parent.
  EXPECT_EQ(CMeshData::GetWorldMatrix(2).m[3][1], 42.0f);
  EXPECT_EQ(CMeshData::GetWorldMatrix(2).m[3][0], 0.0f);
  EXPECT_EQ(mesh.ClearAnimationSources(3), 3);
  EXPECT_EQ(mesh.nodes[1].GetAnimationSource(), nullptr);
  EXPECT_EQ(mesh.ClearAnimationSources(3), 0);

  // More channels than nodes: a channel no node has is skipped.
  CAnimationSet wider;
  wider.AddChannel(new CKeyedAnimSource("Extra", 9));
  auto* root = new CKeyedAnimSource("Root", 0);
  wider.AddChannel(root);
  wider.AddChannel(new CKeyedAnimSource("Hips", 1));
  wider.AddChannel(new CKeyedAnimSource("Leg", 2));
  mesh.ClearNodeSources();
  mesh.SetAnimation(0.0f, &wider, &pose, CBoundingBox());
  mesh.ApplyAnimation(3, nullptr, 0.0f, 0.0f, 0);
  EXPECT_EQ(mesh.nodes[0].GetAnimationSource(), root);
  EXPECT_NE(mesh.nodes[2].GetAnimationSource(), nullptr);
}

TEST_F(PoseEvaluation, BlendingRunsOnlyInsideTheBlendTime) {
  CMeshData mesh;
  MakeChain(mesh);
  CAnimationSet set;
  auto* root = new CKeyedAnimSource("Root", 0);
  root->SetTrack(CKeyedAnimSource::TRANSZ, {{10, 0}, {10, 1}}, 3, 3);
  set.AddChannel(root);
  CMeshPose previous(3, -1, -1, 0);  // translation z 0 everywhere
  const struct {
    float elapsed, blendTime, expected;
  } cases[] = {{0.25f, 1.0f, 2.5f}, {1.0f, 1.0f, 10.0f}, {0.5f, 0.0f, 10.0f}};
  for (const auto& c : cases) {
    CMeshPose pose(3, -1, -1, 0);
    pose.valid = 1;
    mesh.ClearNodeSources();
    mesh.SetAnimation(0.5f, &set, &pose, CBoundingBox());
    mesh.ApplyAnimation(3, &previous, c.elapsed, c.blendTime, 0);
    EXPECT_FLOAT_EQ(pose.GetTransform(0).translation.z, c.expected) << c.elapsed << " " << c.blendTime;
  }
}

TEST_F(PoseEvaluation, BodyPartMasksPickTheirNodes) {
  CMeshData mesh;
  const char* names[] = {"Root", "Upper_body", "Arm", "Lower_body", "Leg"};
  mesh.nodes.resize(5);
  for (int i = 0; i < 5; ++i) {
    mesh.nodes[static_cast<size_t>(i)].SetName(names[i]);
    mesh.nodes[static_cast<size_t>(i)].childCount = i == 0 ? 2 : (i == 1 || i == 3 ? 1 : 0);
  }
  mesh.nodes[0].AssignIndices(mesh.nodes, -1, 0);
  mesh.upperBodyNode = 1;
  mesh.lowerBodyNode = 3;
  CAnimationSet set;
  for (const char* name : names) set.AddChannel(new CKeyedAnimSource(name, 0));
  const struct {
    int mask;
    const char* driven;
  } cases[] = {{1, "11100"}, {2, "10011"}, {3, "11111"}};
  for (const auto& c : cases) {
    CMeshPose pose(5, 1, 3, 0);
    mesh.ClearNodeSources();
    mesh.SetAnimation(0.0f, &set, &pose, CBoundingBox());
    mesh.ApplyAnimation(c.mask, nullptr, 0, 0, 1);
    std::string driven;
    for (const CMeshNode& node : mesh.nodes) driven += node.GetAnimationSource() ? '1' : '0';
    EXPECT_EQ(driven, c.driven) << c.mask;
  }
}

// One vertex per case, with its influences.
void AddVertex(CMeshData& mesh, std::initializer_list<CMeshInfluence> influences) {
  CMeshVertexRange range{static_cast<int32_t>(mesh.influences.size()),
                         static_cast<int32_t>(influences.size())};
  for (const CMeshInfluence& i : influences) mesh.influences.push_back(i);
  mesh.vertexRanges.push_back(range);
}

TEST_F(PoseEvaluation, PruningDropsWeakInfluencesAndRenormalises) {
  CGlobalFeel globals(FEEL_SCOPE_GLOBAL, "Globals");
  globals.Invalid_weight_threshold = 0.05f;
  gGlobalFeel = &globals;
  CMeshData mesh;
  mesh.skinnedBoneCount = 2;
  AddVertex(mesh, {{0, 0.2f}, {1, 0.2f}});
  AddVertex(mesh, {{0, 0.01f}});
  AddVertex(mesh, {{0, 0.04f}, {1, 0.6f}, {0, 0.05f}});
  mesh.PruneInfluences();
  gGlobalFeel = nullptr;
  EXPECT_EQ(CountLogged("Removed: 3 influences"), 1);
  ASSERT_EQ(mesh.influences.size(), 3u);
  EXPECT_EQ(mesh.vertexRanges[0], (CMeshVertexRange{0, 2}));
  EXPECT_EQ(mesh.vertexRanges[1], (CMeshVertexRange{2, 0}));
  EXPECT_EQ(mesh.vertexRanges[2], (CMeshVertexRange{2, 1}));
  EXPECT_FLOAT_EQ(mesh.influences[0].weight, 0.5f);
  EXPECT_FLOAT_EQ(mesh.influences[1].weight, 0.5f);
  EXPECT_FLOAT_EQ(mesh.influences[2].weight, 1.0f);
  // The vertex left without influences skins to the origin.
  mesh.sourceVertices.assign(3, CVertex32{1, 2, 3, 0, 1, 0, 0.5f, 0.25f});
  std::vector<Matrix> skin(2, Matrix::Identity());
  std::vector<CVertex32> out(3);
  mesh.SkinVerticesScalar(out.data(), mesh.sourceVertices.data(), skin.data());
  EXPECT_EQ(out[1], (CVertex32{0, 0, 0, 0, 0, 0, 0.5f, 0.25f}));
  EXPECT_EQ(out[0], mesh.sourceVertices[0]);
}

Matrix RandomTransform(std::mt19937& random) {
  std::uniform_real_distribution<float> angle(-180.0f, 180.0f), offset(-5.0f, 5.0f), scale(0.5f, 2.0f);
  CPoseTransform pose;
  pose.scale = CVector3(scale(random), scale(random), scale(random));
  EulerToQuaternion(angle(random), angle(random), angle(random), pose.rotation);
  pose.translation = CVector3(offset(random), offset(random), offset(random));
  return PoseToMatrix(pose);
}

TEST_F(PoseEvaluation, SSEAndScalarSkinningAgreeOnRandomPoses) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> coordinate(-3.0f, 3.0f), weight(0.0f, 1.0f);
  std::uniform_int_distribution<int> bone(0, 7), count(0, 4);
  CMeshData mesh;
  mesh.skinnedBoneCount = 8;
  for (int v = 0; v < 300; ++v) {
    CVertex32 vertex{
        coordinate(random), coordinate(random), coordinate(random), 0, 0, 1, weight(random), 0.5f};
    mesh.sourceVertices.push_back(vertex);
    CMeshVertexRange range{static_cast<int32_t>(mesh.influences.size()), count(random)};
    for (int k = 0; k < range.count; ++k) mesh.influences.push_back({bone(random), weight(random)});
    mesh.vertexRanges.push_back(range);
  }
  std::vector<CVertex32> sse(mesh.sourceVertices.size()), scalar(mesh.sourceVertices.size());
  float worst = 0.0f;
  for (int p = 0; p < 500; ++p) {
    std::vector<Matrix> skin;
    for (int b = 0; b < 8; ++b) skin.push_back(RandomTransform(random));
    mesh.SkinVerticesSSE(sse.data(), mesh.sourceVertices.data(), skin.data());
    mesh.SkinVerticesScalar(scalar.data(), mesh.sourceVertices.data(), skin.data());
    for (size_t v = 0; v < sse.size(); ++v) {
      const float* a = &sse[v].x;
      const float* b = &scalar[v].x;
      for (int f = 0; f < 8; ++f) worst = std::max(worst, std::fabs(a[f] - b[f]));
    }
  }
  EXPECT_LE(worst, 1e-5f);
  // The switch picks the variant; both give these values.
  SetSSESupportWord(0);
  std::vector<CVertex32> chosen(sse.size());
  std::vector<Matrix> identity(8, Matrix::Identity());
  mesh.SkinVerticesWithMatrices(chosen.data(), mesh.sourceVertices.data(), identity.data());
  SetSSESupportWord(2);
  mesh.SkinVerticesWithMatrices(sse.data(), mesh.sourceVertices.data(), identity.data());
  for (size_t v = 0; v < sse.size(); ++v) {
    for (int f = 0; f < 8; ++f) EXPECT_NEAR((&chosen[v].x)[f], (&sse[v].x)[f], 1e-5f);
  }
}

TEST_F(PoseEvaluation, TheTangentPathSkinsTangentsByTheRotationOnly) {
  CMeshData mesh;
  mesh.skinnedBoneCount = 1;
  AddVertex(mesh, {{0, 1.0f}});
  const CVertex32 source{1, 0, 0, 0, 1, 0, 0.25f, 0.75f};
  const CTangentFrame frame{{1, 0, 0}, {0, 0, 1}};
  CPoseTransform pose = IdentityPose();
  EulerToQuaternion(0, 0, 90, pose.rotation);
  pose.translation = CVector3(10, 0, 0);
  const Matrix skin = PoseToMatrix(pose);
  CVertex56 out;
  mesh.SkinVerticesWithTangents(&out, &source, &frame, &skin);
  EXPECT_NEAR(out.x, 10.0f, 1e-5f);
  EXPECT_NEAR(out.y, 1.0f, 1e-5f);
  EXPECT_NEAR(out.tx, 0.0f, 1e-5f);
  EXPECT_NEAR(out.ty, 1.0f, 1e-5f);
  EXPECT_NEAR(out.bz, 1.0f, 1e-5f);
  EXPECT_NEAR(out.nx, -1.0f, 1e-5f);
  EXPECT_EQ(out.u, 0.25f);
}

TEST_F(PoseEvaluation, TheJawMovesOnlyWhileSpeaking) {
  CMeshData mesh;
  const char* names[] = {"Root", "szczdn"};
  mesh.nodes.resize(2);
  for (int i = 0; i < 2; ++i) mesh.nodes[static_cast<size_t>(i)].SetName(names[i]);
  mesh.nodes[0].childCount = 1;
  mesh.nodes[0].AssignIndices(mesh.nodes, -1, 0);
  mesh.ResolveSpecialNodes();
  ASSERT_NE(mesh.GetFacialSource(2), nullptr);
  EXPECT_EQ(mesh.GetFacialSource(0), nullptr);  // no eye node, no eye source
  CPoseTransform jaw = IdentityPose();
  EulerToQuaternion(20, 0, 0, jaw.rotation);
  mesh.SetJawTransform(jaw);
  EXPECT_NEAR(mesh.GetFacialSource(2)->GetAngles()[0], 20.0f, 1e-3f);
  mesh.SetEyeAngles(5, 6);  // no eye sources: nothing happens
  CAnimationSet set;
  for (int flags : {1, 0}) {
    CMeshPose pose(2, -1, -1, 0);
    mesh.ClearNodeSources();
    mesh.SetAnimation(0.0f, &set, &pose, CBoundingBox());
    mesh.ApplyAnimation(1, nullptr, 0, 0, flags);
    EXPECT_EQ(mesh.nodes[1].GetAnimationSource() != nullptr, flags == 0);
    EXPECT_NEAR(pose.GetTransform(1).rotation[1], flags == 0 ? std::sin(10.0f * 0.017453292f) : 0.0f, 1e-5f);
  }
}

TEST_F(PoseEvaluation, AnimatedBoundsGrowOverThirtyFramesASecond) {
  CMeshData mesh;
  mesh.nodes.resize(1);
  mesh.nodes[0].SetName("Bone");
  mesh.nodes[0].type = CMeshNode::TYPE_BONE;
  mesh.nodes[0].weights = std::make_unique<CMeshNodeWeights>();
  mesh.nodes[0].AssignIndices(mesh.nodes, -1, 0);
  mesh.skinnedBoneCount = 1;
  mesh.AllocateVertices(1, false, true);
  AddVertex(mesh, {{0, 1.0f}});
  CAnimationSet set;
  auto* bone = new CKeyedAnimSource("Bone", 0);
  bone->SetTrack(CKeyedAnimSource::TRANSX, {{0, 0}, {3, 1}}, 0, 0);
  set.AddChannel(bone);
  set.state = CAnimationSet::STATE_TEXT;
  set.duration = 1.0f;
  CMeshPose pose(1, -1, -1, 0);
  CBoundingBox a, b;
  set.ComputeAnimatedBounds(mesh, a, b, pose);
  EXPECT_EQ(a.min.x, 0.0f);
  EXPECT_NEAR(a.max.x, 3.0f * 29.0f / 30.0f, 1e-4f);  // the last frame is 29/30 s
  EXPECT_NEAR(b.max.x, 3.0f * 29.0f / 30.0f, 1e-4f);  // no muzzle locator: relative to the origin
  EXPECT_EQ(mesh.vertices[0].x, 0.0f);                // the rest pose is back
  // Shorter than a frame: the boxes stay as they were.
  set.duration = 0.02f;
  CBoundingBox untouched;
  set.ComputeAnimatedBounds(mesh, untouched, b, pose);
  EXPECT_FALSE(untouched.IsValid());
}

// The template's slot boxes: kept (the animation only bound) when both are valid and nothing forces a
// new measure, grown afresh over the animation otherwise.
TEST_F(PoseEvaluation, SlotBoxesAreMeasuredUnlessValidOnesAreKept) {
  struct Case {
    bool validBoxes;
    bool force;
    float maxX;  // of both boxes afterwards
  };
  const float measured = 3.0f * 29.0f / 30.0f;
  for (const Case& c : {Case{true, false, 7.0f}, Case{true, true, measured}, Case{false, false, measured}}) {
    CMeshTemplate tmpl(17, "Walker", "Templates\\walker.tmpdata");
    tmpl.SetDefaults();
    CMeshData& mesh = tmpl.GetMesh();
    mesh.nodes.resize(1);
    mesh.nodes[0].SetName("Bone");
    mesh.nodes[0].type = CMeshNode::TYPE_BONE;
    mesh.nodes[0].weights = std::make_unique<CMeshNodeWeights>();
    mesh.nodes[0].AssignIndices(mesh.nodes, -1, 0);
    mesh.skinnedBoneCount = 1;
    mesh.AllocateVertices(1, false, true);
    AddVertex(mesh, {{0, 1.0f}});
    CAnimationSet set;
    auto* bone = new CKeyedAnimSource("Bone", 0);
    bone->SetTrack(CKeyedAnimSource::TRANSX, {{0, 0}, {3, 1}}, 0, 0);
    set.AddChannel(bone);
    set.state = CAnimationSet::STATE_TEXT;
    set.duration = 1.0f;
    auto slot = std::make_unique<CAnimationSlot>(0);
    slot->GetAnimationSetRef() = &set;
    if (c.validBoxes) {
      // Wider than the animation reaches: a new measure shrinks them.
      slot->boxA.Set(CVector3(-7, -7, -7), CVector3(7, 7, 7));
      slot->boxB.Set(CVector3(-7, -7, -7), CVector3(7, 7, 7));
    }
    ASSERT_TRUE(tmpl.SetAnimationSlot(0, std::move(slot)));
    tmpl.SetAnimationSlot(1, std::make_unique<CAnimationSlot>(1));  // no animation: passed over
    tmpl.ComputeSlotBoundingBoxes(c.force);
    CAnimationSlot* stored = tmpl.GetAnimationSlot(0);
    EXPECT_NEAR(stored->boxA.max.x, c.maxX, 1e-4f) << c.validBoxes << c.force;
    EXPECT_NEAR(stored->boxB.max.x, c.maxX, 1e-4f) << c.validBoxes << c.force;
    EXPECT_EQ(stored->boxA.min.x, c.maxX == measured ? 0.0f : -7.0f) << c.validBoxes << c.force;
    EXPECT_FALSE(tmpl.GetAnimationSlot(1)->boxA.IsValid());
    EXPECT_EQ(mesh.vertices[0].x, 0.0f);     // the rest pose is back
    stored->GetAnimationSetRef() = nullptr;  // the set is this test's, not the manager's
  }
}

TEST_F(PoseEvaluation, MaskedAndLayeredWalksTakeTheNodesOfTheirBits) {
  CMeshData mesh;
  MakeChain(mesh);
  CAnimationSet set;
  for (const char* name : {"Root", "Hips", "Leg"}) {
    auto* channel = new CKeyedAnimSource(name, 0);
    channel->SetTrack(CKeyedAnimSource::TRANSZ, {{8, 0}, {8, 1}}, 3, 3);
    set.AddChannel(channel);
  }
  CNodeBits bits;
  bits.set(1);
  CMeshPose pose(3, -1, -1, 0);
  mesh.SetAnimation(0.5f, &set, &pose, CBoundingBox());
  mesh.ApplyAnimationMasked(nullptr, 0, 0, bits, nullptr);
  EXPECT_EQ(mesh.nodes[0].GetAnimationSource(), nullptr);
  EXPECT_EQ(mesh.nodes[1].GetAnimationSource(), set.GetChannel(1));
  EXPECT_EQ(pose.GetTransform(1).translation.z, 8.0f);
  EXPECT_EQ(pose.GetTransform(2).translation.z, 0.0f);

  // Layered: nodes without a source, and those of the bits, are evaluated and blended with pose A
  // (weight 0.25) where the weight bits hold them.
  CMeshPose layerA(3, -1, -1, 0);  // translation 0
  CNodeBits weights;
  weights.set(2);
  pose.valid = 1;
  mesh.ApplyAnimationLayered(&layerA, 0.25f, nullptr, 0.0f, &bits, &weights);
  EXPECT_FLOAT_EQ(pose.GetTransform(0).translation.z, 8.0f);  // weight bit clear: weight A 0
  EXPECT_FLOAT_EQ(pose.GetTransform(1).translation.z, 8.0f);
  EXPECT_FLOAT_EQ(pose.GetTransform(2).translation.z, 6.0f);  // 8 x 0.75 + 0 x 0.25
}

}  // namespace
