// The character's drawing hooks (the draw filter by kind, the frame-mount centre, shadow sizes, the
// once-per-frame animation) and the motion-blur trail: its length programme, the ring of poses and the
// old pose chosen from it, and its savegame items with their refusals.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "character/CharacterChannels.h"
#include "character/MotionBlurTrail.h"
#include "core/frame/GameFrame.h"
#include "core/storage/ChunkSaver.h"
#include "math/TransformDecomposition.h"
#include "tests/character/FaceFixture.h"

namespace {

class Drawing : public test::FaceFixture {
 protected:
  void TearDown() override {
    GameFrame().drawFilter = 0;
    FaceFixture::TearDown();
  }
};

TEST_F(Drawing, TheDrawFilterHidesPlayerCharactersWithBitTwoAndTheOthersWithBitOne) {
  CBaseCharacterTemplate* tmpl = FaceTemplate();
  CBaseCharacterObject* player = Face(tmpl, "Player");
  CBaseCharacterObject* other = Face(tmpl, "Other");
  player->SetPlayerCharacter(true);
  const struct {
    int32_t filter;
    bool player;
    bool other;
  } cases[] = {{0, true, true}, {2, false, true}, {1, true, false}, {3, false, false}};
  uint32_t frame = 10;
  for (const auto& c : cases) {
    GameFrame().CurrentFrame = ++frame;  // the visibility answer is kept for a frame
    GameFrame().drawFilter = c.filter;
    EXPECT_EQ(player->IsVisible(nullptr, 0, 0), c.player) << c.filter;
    EXPECT_EQ(other->IsVisible(nullptr, 0, 0), c.other) << c.filter;
  }
}

TEST_F(Drawing, TheFourFrameMountsGiveTheCentreWhateverTheBox) {
  CBaseCharacterTemplate* framed =
      FaceTemplate({"frame_corner_1", "frame_corner_2", "frame_corner_3", "frame_corner_4"});
  const CVector3 corners[] = {{-2, 0, 0}, {2, 0, 0}, {0, 10, 4}, {0, 2, -4}};
  CMeshData& mesh = framed->GetMesh();
  // The rest matrices of the corners, as a loaded mesh has them.
  for (int i = 0; i < 4; ++i) {
    Matrix& rest = *const_cast<Matrix*>(mesh.GetLocatorMatrix(9 + i));
    rest.m[3][0] = corners[i].x;
    rest.m[3][1] = corners[i].y;
    rest.m[3][2] = corners[i].z;
  }
  for (const CBoundingBox& box : {CBoundingBox(CVector3(-5, 0, -5), CVector3(5, 20, 5)),
                                  CBoundingBox(CVector3(0, 0, 0), CVector3(40, 2, 1))}) {
    mesh.boundingBox = box;
    CBaseCharacterObject* character = Face(framed, "Framed");
    character->SetPosition(CVector3(100, 0, 50));
    CVector3 centre;
    character->GetCenterUsingMarkers(centre);
    EXPECT_NEAR(centre.x, 100.0f, 1e-4f);
    EXPECT_NEAR(centre.y, 3.0f, 1e-4f);
    EXPECT_NEAR(centre.z, 50.0f, 1e-4f);
  }
  // Without the frame mounts: the centre of the box in the world.
  CBaseCharacterObject* plain = Face(FaceTemplate(), "Plain");
  plain->SetPosition(CVector3(100, 0, 50));
  CVector3 centre;
  plain->GetCenterUsingMarkers(centre);
  EXPECT_NEAR(centre.x, 100.0f, 1e-4f);
  EXPECT_NEAR(centre.y, 10.0f, 1e-4f);
}

TEST_F(Drawing, ShadowSizesFollowThePlayerTemplateAndEveryNonPlayerCastsOne) {
  CBaseCharacterTemplate* hero = FaceTemplate();
  hero->Player_character = 1;
  CBaseCharacterObject* player = Face(hero, "Player");
  player->SetPlayerCharacter(true);
  CBaseCharacterObject* other = Face(FaceTemplate(), "Other");
  EXPECT_EQ(player->GetShadowTextureSize(), 256);
  EXPECT_EQ(other->GetShadowTextureSize(), 128);
  EXPECT_TRUE(player->CastsProjectedShadow());
  other->Cast_shadow = 0;
  EXPECT_TRUE(other->CastsProjectedShadow());
}

// The joint nodes of the shared skeleton take the animated character's angles, zero ones too, and a
// deleted character leaves no node pointing at its angles.
TEST_F(Drawing, ProceduralJointsPutEachCharactersOwnAnglesOnTheSharedSkeleton) {
  CBaseCharacterTemplate* tmpl = FaceTemplate({"jnt_klata"});
  tmpl->UpdateProperties();
  const int32_t chest = tmpl->GetAimingBone(CBaseCharacterObject::PROCANIM_BODY2);
  ASSERT_GE(chest, 0);
  CBaseCharacterObject* aiming = Face(tmpl, "Aiming");
  CBaseCharacterObject* resting = Face(tmpl, "Resting");
  aiming->SetProceduralRotation(CBaseCharacterObject::PROCANIM_BODY2, CVector3(0, 30, 0));
  const CMeshNode& node = tmpl->GetMesh().nodes[static_cast<size_t>(chest)];
  aiming->OnBeforeAnimationUpdate();
  ASSERT_NE(node.GetProceduralRotation(), nullptr);
  // The chest rests unturned in the figure's frame: its pitch about the figure's right is about the
  // node's -x.
  EXPECT_NEAR(node.GetProceduralRotation()[0], -30.0f, 1e-3f);
  resting->OnBeforeAnimationUpdate();
  EXPECT_FLOAT_EQ(node.GetProceduralRotation()[0], 0.0f);
  aiming->OnBeforeAnimationUpdate();
  objects_->DeleteObject(aiming);
  EXPECT_EQ(node.GetProceduralRotation(), nullptr);
}

// The procedural angles turn the figure about its own axes whatever way its joints rest: the spine's
// twist (x) is about the figure's up, its pitch (y) about its right. A joint resting with its x along
// the figure's up (the skeletons the angles were made for) takes the angles as they are; an unturned
// one takes the twist about its y, so that the upper body turns instead of bending over.
TEST_F(Drawing, TheUpperBodysTwistTurnsAboutTheFiguresUpWhateverWayTheJointRests) {
  const auto node = [&](const Matrix& rest, const CVector3& angles) {
    CBaseCharacterTemplate* tmpl = FaceTemplate({"jnt_brzuch"});
    tmpl->UpdateProperties();
    const int32_t spine = tmpl->GetAimingBone(CBaseCharacterObject::PROCANIM_BODY1);
    EXPECT_GE(spine, 0);
    tmpl->GetMesh().nodes[static_cast<size_t>(spine)].local = rest;
    CBaseCharacterObject* figure = Face(tmpl, "Figure");
    figure->SetProceduralRotation(CBaseCharacterObject::PROCANIM_BODY1, angles);
    figure->OnBeforeAnimationUpdate();
    const float* turned = tmpl->GetMesh().nodes[static_cast<size_t>(spine)].GetProceduralRotation();
    const CVector3 out = turned ? CVector3(turned[0], turned[1], turned[2]) : CVector3(NAN, NAN, NAN);
    objects_->DeleteObject(figure);
    return out;
  };
  // Rows are the joint's axes in the figure's frame (x left, y up, z forward): x up, y right, z forward.
  Matrix upright = Matrix::Identity();
  upright.m[0][0] = 0, upright.m[0][1] = 1;
  upright.m[1][0] = -1, upright.m[1][1] = 0;
  const CVector3 kept = node(upright, CVector3(20, -10, 0));
  EXPECT_FLOAT_EQ(kept.x, 20.0f);
  EXPECT_FLOAT_EQ(kept.y, -10.0f);
  EXPECT_FLOAT_EQ(kept.z, 0.0f);
  const CVector3 twist = node(Matrix::Identity(), CVector3(20, 0, 0));
  EXPECT_NEAR(twist.x, 0.0f, 1e-3f);
  EXPECT_NEAR(twist.y, 20.0f, 1e-3f);
  EXPECT_NEAR(twist.z, 0.0f, 1e-3f);
  const CVector3 pitch = node(Matrix::Identity(), CVector3(0, -10, 0));
  EXPECT_NEAR(pitch.x, 10.0f, 1e-3f);
  EXPECT_NEAR(pitch.y, 0.0f, 1e-3f);
  EXPECT_NEAR(pitch.z, 0.0f, 1e-3f);
}

TEST_F(Drawing, ACharacterIsAnimatedOncePerFrameAndItsChannelsWithIt) {
  CBaseCharacterObject* face = Face(FaceTemplate());
  face->AddHierarchyChannel(1, 1);
  const CGameTime start = CGameTime::FromSeconds(100.0);
  face->ActivateChannelAnimation(1, "Talk", 0, &start);
  GameFrame().CurrentFrame = 7;
  At(101.0);
  face->UpdateAnimation(GameFrame().CurrentFrameTime, 0);
  const auto* channel = face->FindChannel(1);
  EXPECT_NEAR(channel->track.position, 1.0f, 1e-4f);
  At(101.5);  // the same frame: nothing moves
  face->UpdateAnimation(GameFrame().CurrentFrameTime, 0);
  EXPECT_NEAR(channel->track.position, 1.0f, 1e-4f);
  GameFrame().CurrentFrame = 8;
  face->UpdateAnimation(GameFrame().CurrentFrameTime, 0);
  EXPECT_NEAR(channel->track.position, 1.3f, 1e-4f);
}

// The jaw between nearly equal rotations blends linearly, between distant ones spherically; an open
// rotation on the far side is taken from the near side.
TEST(JawPoses, NearRotationsBlendLinearlyAndFarOnesSpherically) {
  const float h = std::sqrt(0.5f);
  const struct {
    float open[4];
    float t;
    float expected[4];
  } cases[] = {
      // 90 degrees about x: the half-way rotation is 45 degrees, unit length.
      {{h, h, 0, 0}, 0.5f, {std::cos(0.3926991f), std::sin(0.3926991f), 0, 0}},
      // The same from the far side.
      {{-h, -h, 0, 0}, 0.5f, {std::cos(0.3926991f), std::sin(0.3926991f), 0, 0}},
      // Nearly equal (dot product 0.98): linear weights, not renormalised.
      {{0.98f, 0.198997f, 0, 0}, 0.5f, {0.99f, 0.0994987f, 0, 0}},
  };
  for (const auto& c : cases) {
    CPoseTransform closed{{1, 1, 1}, {1, 0, 0, 0}, {0, 0, 0}};
    CPoseTransform open{{3, 1, 1}, {c.open[0], c.open[1], c.open[2], c.open[3]}, {0, 4, 0}};
    const CPoseTransform out = CBaseCharacterObject::BlendJawPoses(closed, open, c.t);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(out.rotation[i], c.expected[i], 1e-5f) << c.open[0] << " " << i;
    EXPECT_FLOAT_EQ(out.scale.x, 2.0f);
    EXPECT_FLOAT_EQ(out.translation.y, 2.0f);
  }
}

class Trail : public test::FaceFixture {
 protected:
  void SetUp() override {
    FaceFixture::SetUp();
    face_ = Face(FaceTemplate());
    At(100.0);
    trail_ = std::make_unique<CMotionBlurTrail>(face_);
  }
  void TearDown() override {
    trail_.reset();
    FaceFixture::TearDown();
  }
  float LengthAt(double seconds) {
    At(seconds);
    trail_->UpdateProgramme();
    return trail_->GetLength();
  }
  // One record per call, 0.04 s apart (a little more than the 1/30 s the ring waits), the world
  // matrix's x translation the record's number.
  void Record(int count, double from) {
    for (int i = 0; i < count; ++i) {
      At(from + i * 0.04);
      Matrix world = Matrix::Identity();
      world.m[3][0] = static_cast<float>(i);
      trail_->RecordPose(world, nullptr, 0);
    }
  }

  CBaseCharacterObject* face_ = nullptr;
  std::unique_ptr<CMotionBlurTrail> trail_;
};

TEST_F(Trail, StartAndTimeSettingsGiveTheirLengths) {
  trail_->Start(2.0f);
  EXPECT_FLOAT_EQ(trail_->GetLength(), 0.5f);
  const struct {
    float target;
    float length;
    float stored;
  } cases[] = {{0.3f, 0.3f, 0.3f}, {0.8f, 0.8f, 0.5f}};
  for (const auto& c : cases) {
    trail_->SetTime(c.target, 0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(trail_->GetLength(), c.length);
    EXPECT_FLOAT_EQ(trail_->GetIntensity(), 1.0f);
    EXPECT_FLOAT_EQ(trail_->GetTargetLength(), c.stored);
    EXPECT_FALSE(trail_->IsFading());
  }
}

TEST_F(Trail, TheProgrammeFadesInHoldsAndFadesOutAlongAQuarterSine) {
  trail_->Start(0.0f);
  trail_->SetTime(0.4f, 1.0f, 1.0f, 1.0f);
  const struct {
    double at;
    float length;
    float intensity;
  } steps[] = {{100.5, 0.2f, 0.5f},
               {101.5, 0.4f, 1.0f},
               {102.5, 0.4f * (1.0f - std::sin(3.14159265f / 4.0f)), 1.0f - std::sin(3.14159265f / 4.0f)},
               {103.0, 0.0f, 0.0f}};
  for (const auto& s : steps) {
    EXPECT_NEAR(LengthAt(s.at), s.length, 1e-5f) << s.at;
    EXPECT_NEAR(trail_->GetIntensity(), s.intensity, 1e-5f) << s.at;
  }
  EXPECT_NEAR(1.0f - std::sin(3.14159265f / 4.0f), 0.293f, 1e-3f);
  EXPECT_FALSE(trail_->IsFading());
  // Off: nothing more is recorded.
  Record(3, 104.0);
  EXPECT_EQ(trail_->GetNext(), 0);
  // A negative fade-out keeps the target for good.
  At(110.0);
  trail_->SetTime(0.3f, 0.0f, 0.5f, -1.0f);
  EXPECT_NEAR(LengthAt(111.0), 0.3f, 1e-6f);
  EXPECT_FALSE(trail_->IsFading());
}

TEST_F(Trail, TheRingKeepsSixteenRecordsThirtyASecond) {
  trail_->Start(0.5f);
  At(100.01);
  trail_->RecordPose(Matrix::Identity(), nullptr, 0);
  At(100.02);  // too soon for the next record
  trail_->RecordPose(Matrix::Identity(), nullptr, 0);
  EXPECT_EQ(trail_->GetNext(), 1);
  Record(20, 101.0);
  EXPECT_EQ(trail_->GetCapacity(), 16);
  EXPECT_EQ(trail_->GetNext(), 21 % 16);
  EXPECT_EQ(trail_->GetOldest(), (trail_->GetNext() + 1) % 16);
  // The newest record holds the last matrix.
  EXPECT_FLOAT_EQ(trail_->GetRecord((trail_->GetNext() + 15) % 16).world.m[3][0], 19.0f);
}

TEST_F(Trail, TheSavedRingComesBackAndADamagedOneLeavesNoTrail) {
  trail_->Start(0.4f);
  Record(5, 100.01);
  ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_WRITE, "trail", "sav", "backup"));
  trail_->Serialize(0);
  ASSERT_TRUE(gChunkSaver.Close());
  CMotionBlurTrail loaded(face_);
  ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_READ, "trail", "sav", "backup"));
  EXPECT_TRUE(loaded.Serialize(1));
  gChunkSaver.Close();
  EXPECT_FLOAT_EQ(loaded.GetLength(), 0.4f);
  EXPECT_EQ(loaded.GetNext(), 5);
  EXPECT_EQ(loaded.GetOldest(), 0);
  EXPECT_FLOAT_EQ(loaded.GetRecord(4).world.m[3][0], 4.0f);
  EXPECT_EQ(loaded.GetRecord(4).time, trail_->GetRecord(4).time);

  // Capacity and indices outside the ring are refused.
  const struct {
    int32_t capacity;
    int32_t oldest;
    int32_t next;
    bool taken;
  } blocks[] = {
      {16, 0, 15, true}, {17, 0, 1, false}, {0, 0, 0, false}, {16, -1, 2, false}, {16, 3, 16, false}};
  for (const auto& b : blocks) {
    uint8_t block[CMotionBlurTrail::kSavedBlockSize] = {};
    std::memcpy(block + 4, &b.capacity, 4);
    std::memcpy(block + 8, &b.oldest, 4);
    std::memcpy(block + 12, &b.next, 4);
    ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_WRITE, "trail", "sav", "backup"));
    gChunkSaver.SaveItem("bc_1", block, CMotionBlurTrail::kSavedBlockSize);
    ASSERT_TRUE(gChunkSaver.Close());
    CMotionBlurTrail target(face_);
    ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_READ, "trail", "sav", "backup"));
    EXPECT_EQ(target.Serialize(1), b.taken) << b.capacity << " " << b.oldest << " " << b.next;
    gChunkSaver.Close();
    EXPECT_EQ(target.GetCapacity(), 16);
  }
}

TEST_F(Trail, TheCharacterCreatesNoTrailWithoutShaderPrograms) {
  face_->StartMotionBlur(0.3f);
  face_->SetMotionBlurTime(0.3f, 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(face_->GetMotionBlurTrail(), nullptr);
}

}  // namespace
