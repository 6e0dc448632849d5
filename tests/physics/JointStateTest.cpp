// Joint-state records over real ODE constraints: every saved kind taken from a constraint, written to a
// savegame, read into a fresh record and given to a constraint made anew; the blocks' tags, sizes and
// offsets; refused blocks; the fixed path; and restored constraints that still act in the library.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/storage/ChunkSaver.h"
#include "physics/JointState.h"
#include "platform/karma/KarmaJoints.h"
#include "tests/core/storage/SavedItems.h"
#include "tests/core/storage/StorageFixture.h"

namespace {

float FloatAt(const std::string& block, size_t at) {
  float v = 0;
  std::memcpy(&v, block.data() + at, 4);
  return v;
}

void ExpectNear3(const float* a, const float* b, const char* what) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], 1e-4f) << what << "[" << k << "]";
}

// Pulls the joint's second body away from its first along the primary axis (z) for a while, as a load
// compresses a wheel's suspension: the library's two anchors come apart.
void PullApart(MdtConstraint* c) {
  MdtBody* first = MdtConstraintGetBody(c, 0);
  MdtBody* second = MdtConstraintGetBody(c, 1);
  for (int s = 0; s < 30; ++s) {
    MdtBodyAddForce(second, 0, 0, -20);
    MdtBodyAddForce(first, 0, 0, 20);
    MdtWorldStep(MdtConstraintGetWorld(c), 0.03f);
  }
  for (MdtBody* body : {first, second}) {
    MdtBodySetLinearVelocity(body, 0, 0, 0);
    MdtBodySetAngularVelocity(body, 0, 0, 0);
  }
}

// One universe with two bodies: the first at the origin, the second one unit along x, turned a quarter
// about z (so that body frames and world coordinates differ).
struct CScene {
  CScene() {
    universe = MstUniverseCreate(KaUniverseLimits{});
    world = MstUniverseGetWorld(universe);
    first = MdtBodyCreate(world);
    second = MdtBodyCreate(world);
    MdtBodySetPosition(second, 1, 0, 0);
    const float half = std::sqrt(0.5f);
    MdtBodySetQuaternion(second, half, 0, 0, half);
  }
  ~CScene() { MstUniverseDestroy(universe); }
  // A constraint of the kind between the two bodies at (0.5, 0, 0), primary axis z, orthogonal y.
  MdtConstraint* Make(KaJointKind kind) {
    MdtConstraint* c = MdtConstraintCreate(world, kind);
    EXPECT_NE(c, nullptr);
    MdtConstraintSetBodies(c, first, second);
    const float at[3] = {0.5f, 0, 0};
    const float primary[3] = {0, 0, 1};
    const float orthogonal[3] = {0, 1, 0};
    MdtConstraintSetPosition(c, at);
    MdtConstraintSetAxes(c, primary, orthogonal);
    return c;
  }
  MstUniverse* universe = nullptr;
  MdtWorld* world = nullptr;
  MdtBody* first = nullptr;
  MdtBody* second = nullptr;
};

MdtLimitParams DistinctLimit() {
  MdtLimitParams l;
  l.hasLower = true;
  l.lower = {50, 2, 0.3f, -0.4f};
  l.hasUpper = true;
  l.upper = {80, 3, 0.6f, 0.7f};
  l.limited = true;
  l.driven = true;
  l.driveVelocity = 1.5f;
  l.driveForce = 20;
  l.forceMixing = 0.001f;
  l.softStops = false;
  l.bounce = true;
  return l;
}

void ExpectSameLimit(const MdtConstraint* original, const MdtConstraint* restored) {
  MdtLimitParams a, b;
  ASSERT_TRUE(MdtConstraintGetLimit(original, &a));
  ASSERT_TRUE(MdtConstraintGetLimit(restored, &b));
  EXPECT_EQ(a.hasLower, b.hasLower);
  EXPECT_EQ(a.hasUpper, b.hasUpper);
  for (auto [x, y] : {std::pair{a.lower, b.lower}, std::pair{a.upper, b.upper}}) {
    EXPECT_FLOAT_EQ(x.stiffness, y.stiffness);
    EXPECT_FLOAT_EQ(x.damping, y.damping);
    EXPECT_FLOAT_EQ(x.restitution, y.restitution);
    EXPECT_FLOAT_EQ(x.position, y.position);
  }
  EXPECT_NEAR(a.position, b.position, 1e-5f);
  EXPECT_EQ(a.limited, b.limited);
  EXPECT_EQ(a.driven, b.driven);
  EXPECT_FLOAT_EQ(a.driveVelocity, b.driveVelocity);
  EXPECT_FLOAT_EQ(a.driveForce, b.driveForce);
  EXPECT_FLOAT_EQ(a.forceMixing, b.forceMixing);
  EXPECT_EQ(a.softStops, b.softStops);
  EXPECT_EQ(a.bounce, b.bounce);
}

struct CKindCase {
  const char* name;
  KaJointKind kind;
  std::vector<std::pair<std::string, uint32_t>> items;  // from "INFO" on
  std::function<void(MdtConstraint*)> set;
  std::function<void(const MdtConstraint*, const MdtConstraint*)> check;
};

std::vector<CKindCase> KindCases() {
  return {
      {"ball",
       KA_JOINT_BALL_AND_SOCKET,
       {{"INFO", 185}},
       [](MdtConstraint* c) {
         const float second[3] = {0.5f, 0.25f, -0.125f};
         MdtConstraintBodySetPosition(c, 1, second);
       },
       [](const MdtConstraint*, const MdtConstraint*) {}},
      {"disabled hinge",
       KA_JOINT_HINGE,
       {{"INFO", 185}, {"JLI1", 62}},
       [](MdtConstraint* c) {
         ASSERT_TRUE(MdtConstraintSetLimit(c, DistinctLimit()));
         PullApart(c);
         MdtConstraintDisable(c);
       },
       [](const MdtConstraint* a, const MdtConstraint* b) {
         EXPECT_FALSE(MdtConstraintIsEnabled(b));
         ExpectSameLimit(a, b);
         MdtLimitParams l;
         MdtConstraintGetLimit(b, &l);
         EXPECT_TRUE(l.hasLower && l.hasUpper && l.limited && l.driven);
       }},
      {"prismatic",
       KA_JOINT_PRISMATIC,
       {{"INFO", 185}, {"JLI1", 62}},
       [](MdtConstraint* c) {
         MdtLimitParams l;
         l.hasUpper = true;
         l.upper = {10, 1, 0.25f, 0.5f};  // the lower stop's third parameter stays 1
         l.limited = true;
         l.position = 0.125f;  // calibrated
         ASSERT_TRUE(MdtConstraintSetLimit(c, l));
       },
       [](const MdtConstraint* a, const MdtConstraint* b) {
         ExpectSameLimit(a, b);
         MdtLimitParams l;
         MdtConstraintGetLimit(b, &l);
         EXPECT_FALSE(l.hasLower);
         EXPECT_FLOAT_EQ(l.upper.restitution, 0.25f);
         EXPECT_FLOAT_EQ(l.lower.restitution, 1.0f);
         EXPECT_NEAR(l.position, 0.125f, 1e-5f);
       }},
      {"skeletal",
       KA_JOINT_SKELETAL,
       {{"INFO", 185}, {"Skel", 148}, {"HdLi", 4}, {"CoLi", 4}, {"SoLi", 4}, {"DrAn", 4}, {"DrLi", 4}},
       [](MdtConstraint* c) {
         MdtSkeletalParams p;
         ASSERT_TRUE(MdtSkeletalGetParams(c, &p));
         p.hardLimitMode = 1;
         p.coneLimitMode = 1;
         p.twistLimitMode = 0;
         p.angularDrive = 1;
         p.linearDrive = 1;
         p.drive[0] = 0.1f, p.drive[1] = 0.2f, p.drive[2] = 0.3f, p.drive[3] = 5;
         p.coneAngle = 0.5f, p.coneSecondaryAngle = 0.4f, p.twistAngle = 0.3f;
         p.cone[0] = 11, p.cone[1] = 12, p.cone[2] = 0.13f;
         p.coneSecondary[0] = 21, p.coneSecondary[1] = 22;
         p.twist[0] = 31, p.twist[1] = 32;
         p.axisForceMixing[0] = 0.01f, p.axisForceMixing[1] = 0.02f, p.axisForceMixing[2] = 0.03f;
         p.axisFudge[0] = 0.5f, p.axisFudge[1] = 0.6f, p.axisFudge[2] = 0.7f;
         ASSERT_TRUE(MdtSkeletalSetParams(c, p));
       },
       [](const MdtConstraint* a, const MdtConstraint* b) {
         MdtSkeletalParams x, y;
         ASSERT_TRUE(MdtSkeletalGetParams(a, &x));
         ASSERT_TRUE(MdtSkeletalGetParams(b, &y));
         EXPECT_EQ(y.hardLimitMode, 1);
         EXPECT_EQ(y.coneLimitMode, 1);
         EXPECT_EQ(y.twistLimitMode, 0);
         EXPECT_EQ(y.angularDrive, 1);
         EXPECT_EQ(y.linearDrive, 1);
         for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(x.drive[k], y.drive[k]);
         EXPECT_FLOAT_EQ(y.coneAngle, 0.5f);
         EXPECT_FLOAT_EQ(y.coneSecondaryAngle, 0.4f);
         EXPECT_FLOAT_EQ(y.twistAngle, 0.3f);
         ExpectNear3(x.cone, y.cone, "cone");
         EXPECT_FLOAT_EQ(y.coneSecondary[1], 22);
         EXPECT_FLOAT_EQ(y.twist[0], 31);
         EXPECT_FLOAT_EQ(y.twist[1], 32);
         ExpectNear3(x.axisForceMixing, y.axisForceMixing, "mixing");
         ExpectNear3(x.axisFudge, y.axisFudge, "fudge");
         for (int k = 0; k < 3; ++k) ExpectNear3(x.axes[k], y.axes[k], "motor axis");
       }},
      {"car wheel",
       KA_JOINT_CAR_WHEEL,
       {{"INFO", 185}, {"CarW", 96}},
       [](MdtConstraint* c) {
         MdtCarWheelSetSteeringDrive(c, 0.5f, 10);
         MdtCarWheelSetHingeDrive(c, 3, 40);
         const float suspension[6] = {100, 5, -0.1f, 0.1f, 0.5f, 0.02f};
         MdtCarWheelSetSuspension(c, suspension);
         // The wheel steered a little, then its suspension compressed, then locked where it stands.
         MdtCarWheelSetSteeringDrive(c, 0.5f, 10);
         for (int s = 0; s < 10; ++s) MdtWorldStep(MdtConstraintGetWorld(c), 0.03f);
         MdtCarWheelSetSteeringDrive(c, 0, 10);
         PullApart(c);
         MdtCarWheelSetSteeringLock(c, true);
       },
       [](const MdtConstraint* a, const MdtConstraint* b) {
         MdtCarWheelParams x, y;
         ASSERT_TRUE(MdtCarWheelGetParams(a, &x));
         ASSERT_TRUE(MdtCarWheelGetParams(b, &y));
         EXPECT_FLOAT_EQ(y.steeringDrive[0], 0);
         EXPECT_FLOAT_EQ(y.steeringDrive[1], 10);
         EXPECT_TRUE(y.steeringLocked);
         EXPECT_GT(std::fabs(x.steeringAngle), 0.05f) << "the wheel was steered";
         EXPECT_NEAR(y.steeringAngle, x.steeringAngle, 1e-4f) << "and keeps its angle";
         EXPECT_GT(std::fabs(x.suspensionPosition), 0.01f) << "the suspension was compressed";
         EXPECT_NEAR(y.suspensionPosition, x.suspensionPosition, 1e-5f) << "and stays so";
         EXPECT_FLOAT_EQ(y.hingeDrive[0], 3);
         EXPECT_FLOAT_EQ(y.hingeDrive[1], 40);
         for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(x.suspension[k], y.suspension[k]);
         ExpectNear3(x.steeringAxis, y.steeringAxis, "steering axis");
         ExpectNear3(x.hingeAxis, y.hingeAxis, "spin axis");
       }},
      {"angular3",
       KA_JOINT_ANGULAR3,
       {{"INFO", 185}, {"Ang3", 12}},
       [](MdtConstraint* c) {
         MdtAngular3SetRotationEnabled(c, true);
         MdtAngular3SetStiffness(c, 30);
         MdtAngular3SetDamping(c, 1.5f);
       },
       [](const MdtConstraint*, const MdtConstraint* b) {
         EXPECT_TRUE(MdtAngular3IsRotationEnabled(b));
         EXPECT_FLOAT_EQ(MdtAngular3GetStiffness(b), 30);
         EXPECT_FLOAT_EQ(MdtAngular3GetDamping(b), 1.5f);
       }},
      {"spring6",
       KA_JOINT_SPRING6,
       {{"INFO", 185}, {"Ang3", 76}},
       [](MdtConstraint* c) {
         MdtSpring6Params p;
         for (int k = 0; k < 3; ++k) {
           p.linearStiffness[k] = 10.0f + k;
           p.linearDamping[k] = 20.0f + k;
           p.angularStiffness[k] = 30.0f + k;
           p.angularDamping[k] = 40.0f + k;
           p.linearRest[k] = 0.1f * (k + 1);
           p.angularRest[k] = 0.01f * (k + 1);
         }
         ASSERT_TRUE(MdtSpring6SetParams(c, p));
       },
       [](const MdtConstraint* a, const MdtConstraint* b) {
         MdtSpring6Params x, y;
         ASSERT_TRUE(MdtSpring6GetParams(a, &x));
         ASSERT_TRUE(MdtSpring6GetParams(b, &y));
         ExpectNear3(x.linearStiffness, y.linearStiffness, "linear stiffness");
         ExpectNear3(x.linearDamping, y.linearDamping, "linear damping");
         ExpectNear3(x.angularStiffness, y.angularStiffness, "angular stiffness");
         ExpectNear3(x.angularDamping, y.angularDamping, "angular damping");
         ExpectNear3(x.linearRest, y.linearRest, "linear rest");
         ExpectNear3(x.angularRest, y.angularRest, "angular rest");
       }},
      {"cone limit",
       KA_JOINT_CONE_LIMIT,
       {{"INFO", 185}, {"CLIn", 16}},
       [](MdtConstraint* c) {
         MdtConeLimitSetAngle(c, 0.6f);
         MdtConeLimitSetStiffness(c, 40);
         MdtConeLimitSetDamping(c, 2);
       },
       [](const MdtConstraint*, const MdtConstraint* b) {
         EXPECT_FLOAT_EQ(MdtConeLimitGetAngle(b), 0.6f);
         EXPECT_NEAR(MdtConeLimitGetCosine(b), std::cos(0.6f), 1e-6f);
         EXPECT_FLOAT_EQ(MdtConeLimitGetStiffness(b), 40);
         EXPECT_FLOAT_EQ(MdtConeLimitGetDamping(b), 2);
       }},
  };
}

class JointStates : public test::StorageFixture {
 protected:
  void SetUp() override {
    StorageFixture::SetUp();
    std::filesystem::create_directories(dir_ / "Backup");
    ASSERT_TRUE(fs_.MountDirectory("backup", Path("Backup").c_str()));
  }
  std::string Save(CJointState& record) {
    EXPECT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_WRITE, "joints", "sav", "backup"));
    record.Serialize(0);
    EXPECT_TRUE(gChunkSaver.Close());
    return test::ReadFile(dir_ / "Backup/joints.sav");
  }
  void Load(CJointState& record) {
    ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_READ, "joints", "sav", "backup"));
    record.Serialize(1);
    gChunkSaver.Close();
  }
  // Whether a logged line holds the text.
  bool Mentioned(const std::string& text) {
    for (const std::string& line : Lines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  // Writes plain items as a savegame of their own.
  void WriteItems(const std::vector<std::pair<std::string, std::string>>& items) {
    ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_WRITE, "joints", "sav", "backup"));
    for (auto [tag, bytes] : items)
      gChunkSaver.SaveItem(tag.c_str(), bytes.data(), static_cast<int32_t>(bytes.size()));
    ASSERT_TRUE(gChunkSaver.Close());
  }
};

TEST_F(JointStates, EveryKindComesBackFromTheSavegame) {
  for (const CKindCase& kind : KindCases()) {
    SCOPED_TRACE(kind.name);
    CScene before;
    MdtConstraint* original = before.Make(kind.kind);
    kind.set(original);
    std::unique_ptr<CJointState> saved = CJointState::Create(kind.kind);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->GetKind(), kind.kind);
    saved->Attach(original);
    saved->Capture();
    EXPECT_EQ(saved->GetFirstBody(), before.first);
    EXPECT_EQ(saved->GetSecondBody(), before.second);
    const std::string file = Save(*saved);
    EXPECT_EQ(test::ItemRun(file, "INFO", kind.items.back().first), kind.items);

    // A fresh universe with the bodies where they were, a fresh constraint between them.
    CScene after;
    for (auto [from, to] : {std::pair{before.first, after.first}, std::pair{before.second, after.second}}) {
      float place[16];
      MdtBodyGetTransform(from, place);
      MdtBodySetTransform(to, place);
    }
    MdtConstraint* restored = MdtConstraintCreate(after.world, kind.kind);
    ASSERT_NE(restored, nullptr);
    MdtConstraintSetBodies(restored, after.first, after.second);
    std::unique_ptr<CJointState> loaded = CJointState::Create(kind.kind);
    Load(*loaded);
    loaded->Attach(restored);
    loaded->Apply();

    EXPECT_EQ(MdtConstraintIsEnabled(restored), MdtConstraintIsEnabled(original));
    float a[3], b[3], ao[3], bo[3];
    for (int i = 0; i < 2; ++i) {
      MdtConstraintBodyGetPosition(original, i, a);
      MdtConstraintBodyGetPosition(restored, i, b);
      ExpectNear3(a, b, "attachment");
      MdtConstraintBodyGetAxes(original, i, a, ao);
      MdtConstraintBodyGetAxes(restored, i, b, bo);
      ExpectNear3(a, b, "primary axis");
      ExpectNear3(ao, bo, "orthogonal axis");
    }
    MdtConstraintGetPosition(original, a);
    MdtConstraintGetPosition(restored, b);
    ExpectNear3(a, b, "position");
    // The library's own anchors, each body's apart: where its solver holds the bodies.
    float la[2][3], lb[2][3];
    if (MdtConstraintGetLibraryAnchors(original, la[0], la[1])) {
      ASSERT_TRUE(MdtConstraintGetLibraryAnchors(restored, lb[0], lb[1]));
      ExpectNear3(la[0], lb[0], "the library's first anchor");
      ExpectNear3(la[1], lb[1], "the library's second anchor");
    }
    kind.check(original, restored);
  }
}

TEST_F(JointStates, BlocksAreLaidOutAtTheirOffsets) {
  CScene scene;
  MdtConstraint* hinge = scene.Make(KA_JOINT_HINGE);
  const float second[3] = {0.5f, 0.25f, 0};
  MdtConstraintBodySetPosition(hinge, 1, second);
  ASSERT_TRUE(MdtConstraintSetLimit(hinge, DistinctLimit()));
  MdtConstraintDisable(hinge);
  std::unique_ptr<CJointState> record = CJointState::Create(KA_JOINT_HINGE);
  record->Attach(hinge);
  record->Capture();
  const std::string file = Save(*record);

  const std::string info = test::Payload(file, "INFO");
  ASSERT_EQ(info.size(), 185u);
  EXPECT_FLOAT_EQ(FloatAt(info, 4), 0.5f);    // first body's attachment
  EXPECT_FLOAT_EQ(FloatAt(info, 20), 0.25f);  // second body's, y
  EXPECT_FLOAT_EQ(FloatAt(info, 36), 1.0f);   // the axis setter's primary, z
  EXPECT_FLOAT_EQ(FloatAt(info, 44), 1.0f);   // the axis setter's orthogonal, y
  EXPECT_FLOAT_EQ(FloatAt(info, 60), 1.0f);   // first body's primary axis, z
  EXPECT_FLOAT_EQ(FloatAt(info, 92), 1.0f);   // second body's orthogonal axis, y
  EXPECT_FLOAT_EQ(FloatAt(info, 172), 0.5f);  // the reference position
  EXPECT_EQ(info[184], 0);                    // disabled

  const std::string limit = test::Payload(file, "JLI1");
  ASSERT_EQ(limit.size(), 62u);
  EXPECT_EQ(limit[1], 1);  // holds a limit
  EXPECT_EQ(limit[2], 1);  // lower stop
  EXPECT_FLOAT_EQ(FloatAt(limit, 4), 50);
  EXPECT_FLOAT_EQ(FloatAt(limit, 8), 2);
  EXPECT_FLOAT_EQ(FloatAt(limit, 12), 0.3f);
  EXPECT_FLOAT_EQ(FloatAt(limit, 16), -0.4f);
  EXPECT_EQ(limit[20], 1);  // upper stop
  EXPECT_FLOAT_EQ(FloatAt(limit, 24), 80);
  EXPECT_FLOAT_EQ(FloatAt(limit, 32), 0.6f);
  EXPECT_FLOAT_EQ(FloatAt(limit, 36), 0.7f);
  EXPECT_EQ(limit[44], 1);  // driven
  EXPECT_EQ(limit[45], 1);  // limited
  EXPECT_FLOAT_EQ(FloatAt(limit, 48), 1.5f);
  EXPECT_FLOAT_EQ(FloatAt(limit, 52), 20);
  EXPECT_FLOAT_EQ(FloatAt(limit, 56), 0.001f);
  EXPECT_EQ(limit[60], 0);  // hard stops
  EXPECT_EQ(limit[61], 1);  // bouncing

  // The angular3 flag sits at the second byte.
  MdtConstraint* angular = scene.Make(KA_JOINT_ANGULAR3);
  MdtAngular3SetRotationEnabled(angular, true);
  MdtAngular3SetStiffness(angular, 7);
  std::unique_ptr<CJointState> angularRecord = CJointState::Create(KA_JOINT_ANGULAR3);
  angularRecord->Attach(angular);
  angularRecord->Capture();
  const std::string ang3 = test::Payload(Save(*angularRecord), "Ang3");
  ASSERT_EQ(ang3.size(), 12u);
  EXPECT_EQ(ang3[0], 0);
  EXPECT_EQ(ang3[1], 1);
  EXPECT_FLOAT_EQ(FloatAt(ang3, 4), 7);
}

TEST_F(JointStates, ANewRecordIsEnabledWithUnitThirdStopParameters) {
  auto record = CJointState::Create(KA_JOINT_HINGE);
  EXPECT_EQ(record->Info().enabled, 1);
  EXPECT_EQ(record->GetConstraint(), nullptr);
  auto& limit = static_cast<CLimitedJointState&>(*record).Limit();
  EXPECT_FLOAT_EQ(limit.lower.restitution, 1.0f);
  EXPECT_FLOAT_EQ(limit.upper.restitution, 1.0f);
  EXPECT_EQ(limit.softStops, 1);
  // Without a constraint, capture and apply do nothing.
  record->Capture();
  record->Apply();
  EXPECT_EQ(record->GetFirstBody(), nullptr);

  // A savegame without the limit block leaves the defaults, and the restored hinge gets them.
  WriteItems({{"INFO", std::string(185, '\0')}});
  Load(*record);
  EXPECT_EQ(record->Info().enabled, 0);
  EXPECT_FLOAT_EQ(limit.upper.restitution, 1.0f);
  EXPECT_EQ(limit.holdsLimit, 0);
}

TEST_F(JointStates, ABlockOfTheWrongSizeOrWithNonFiniteNumbersKeepsTheFields) {
  struct CDamage {
    const char* name;
    std::string limit;
  };
  std::string nan(62, '\0');
  const float bad = std::nanf("");
  std::memcpy(nan.data() + 36, &bad, 4);
  for (const CDamage& damage : {CDamage{"short", std::string(60, '\x7f')}, CDamage{"not finite", nan}}) {
    SCOPED_TRACE(damage.name);
    std::string info(185, '\0');
    info[184] = 0;
    WriteItems({{"INFO", info}, {"JLI1", damage.limit}});
    CLimitedJointState record(KA_JOINT_HINGE);
    record.Limit().hasUpper = 1;
    record.Limit().upper.position = 0.75f;
    record.Limit().driveForce = 9;
    Load(record);
    EXPECT_EQ(record.Info().enabled, 0);  // the whole INFO block was read
    EXPECT_EQ(record.Limit().hasUpper, 1);
    EXPECT_FLOAT_EQ(record.Limit().upper.position, 0.75f);
    EXPECT_FLOAT_EQ(record.Limit().driveForce, 9);
    EXPECT_TRUE(Mentioned("JLI1"));
  }
}

TEST_F(JointStates, AFixedPathMakesNoRecordAndNoConstraint) {
  EXPECT_EQ(CJointState::Create(KA_JOINT_FIXED_PATH), nullptr);
  EXPECT_TRUE(Mentioned("fixed-path"));
  EXPECT_EQ(CJointState::Create(KA_JOINT_OTHER), nullptr);
  CScene scene;
  EXPECT_EQ(MdtConstraintCreate(scene.world, KA_JOINT_FIXED_PATH), nullptr);
}

TEST_F(JointStates, SerializeInAModeTheSaverIsNotInDoesNothing) {
  ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_WRITE, "joints", "sav", "backup"));
  CJointState record;
  record.Info().enabled = 0;
  record.Serialize(1);
  EXPECT_EQ(record.Info().enabled, 0);
  gChunkSaver.Close();
  EXPECT_TRUE(Mentioned("does not match"));
  EXPECT_EQ(test::Payload(test::ReadFile(dir_ / "Backup/joints.sav"), "INFO"), "");
}

// The restored constraints act in the library: a hinge holds at its upper stop against a torque, a
// restored disabled hinge lets its body fall, and a cone limit keeps the angle between the axes.
TEST_F(JointStates, RestoredConstraintsActInTheLibrary) {
  auto restore = [this](KaJointKind kind, CScene& scene, const std::function<void(MdtConstraint*)>& set,
                        MdtBody* first) {
    CScene source;
    MdtConstraint* original = MdtConstraintCreate(source.world, kind);
    MdtConstraintSetBodies(original, nullptr, source.second);
    const float at[3] = {0.5f, 0, 0}, z[3] = {0, 0, 1}, y[3] = {0, 1, 0};
    MdtConstraintSetPosition(original, at);
    MdtConstraintSetAxes(original, z, y);
    set(original);
    auto record = CJointState::Create(kind);
    record->Attach(original);
    record->Capture();
    Save(*record);
    MdtConstraint* restored = MdtConstraintCreate(scene.world, kind);
    MdtConstraintSetBodies(restored, first, scene.second);
    auto loaded = CJointState::Create(kind);
    Load(*loaded);
    loaded->Attach(restored);
    loaded->Apply();
    return restored;
  };
  {
    CScene scene;
    MdtConstraint* hinge = restore(
        KA_JOINT_HINGE, scene,
        [](MdtConstraint* c) {
          MdtLimitParams l;
          l.hasLower = l.hasUpper = l.limited = true;
          l.lower.position = -0.3f;
          l.upper.position = 0.3f;
          MdtConstraintSetLimit(c, l);
        },
        nullptr);
    for (int i = 0; i < 120; ++i) {
      MdtBodyAddTorque(scene.second, 0, 0, 5);
      MdtWorldStep(scene.world, 1.0f / 60);
    }
    MdtLimitParams l;
    MdtConstraintGetLimit(hinge, &l);
    EXPECT_NEAR(std::fabs(l.position), 0.3f, 0.05f);
    float p[3];
    MdtBodyGetPosition(scene.second, p);
    EXPECT_NEAR(std::hypot(p[0] - 0.5f, p[1]), 0.5f, 0.01f);  // still on its hinge
  }
  {
    CScene scene;
    MdtWorldSetGravity(scene.world, 0, -10, 0);
    restore(
        KA_JOINT_HINGE, scene, [](MdtConstraint* c) { MdtConstraintDisable(c); }, nullptr);
    for (int i = 0; i < 30; ++i) MdtWorldStep(scene.world, 1.0f / 60);
    float p[3];
    MdtBodyGetPosition(scene.second, p);
    EXPECT_LT(p[1], -1.0f);  // fallen freely
  }
  {
    CScene scene;
    restore(
        KA_JOINT_CONE_LIMIT, scene, [](MdtConstraint* c) { MdtConeLimitSetAngle(c, 0.4f); }, nullptr);
    for (int i = 0; i < 120; ++i) {
      MdtBodySetPosition(scene.second, 1, 0, 0);
      MdtBodySetLinearVelocity(scene.second, 0, 0, 0);
      MdtBodyAddTorque(scene.second, 3, 0, 0);
      MdtWorldStep(scene.world, 1.0f / 60);
    }
    // The second body's primary axis (its frame's x after the quarter turn: world z at rest).
    float m[16];
    MdtBodyGetTransform(scene.second, m);
    const float angle = std::acos(std::clamp(m[10], -1.0f, 1.0f));
    EXPECT_LT(angle, 0.5f);
    EXPECT_GT(angle, 0.3f);  // the torque did turn it as far as the cone lets it
  }
}

}  // namespace
