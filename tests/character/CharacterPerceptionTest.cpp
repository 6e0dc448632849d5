// A character's senses and motor skills on the real physics world: the view cone over distance and its
// exponent, the action ranges, the footstep filter and who hears a noise how loudly, the perception
// step's events and its next check, a second movement command in one physics step, turning, the
// movement speeds by direction and kind, and the path chunks of the savegame.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "character/MovementMode.h"
#include "core/storage/ChunkSaver.h"
#include "scene/SceneAIHooks.h"
#include "tests/character/ai/AIFixture.h"

namespace test {
namespace {

class CharacterPerceptionTest : public AIFixture {
 protected:
  // A point at the distance and the angle (degrees, from +z toward +x) from the point.
  // The character's savegame chunks written alone (what `extra` adds follows them), and read back into
  // another character as a load does.
  void Save(CBaseObject* object, const std::function<void()>& extra = {}) {
    ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_WRITE, "objects", "sav", "backup"));
    gChunkSaver.SetIdLimit(1 << 30);
    if (object) object->SerializeSavegame(0);
    if (extra) extra();
    ASSERT_TRUE(gChunkSaver.Close());
    gChunkSaver.SetIdLimit(0);
  }
  void Load(CBaseObject* object) {
    ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_READ, "objects", "sav", "backup"));
    gChunkSaver.SetIdLimit(1 << 30);
    gChunkSaver.RegisterLoadedObject(object);
    object->SerializeSavegame(1);
    gChunkSaver.ResolveFixUps();
    gChunkSaver.ClearPassState();
    gChunkSaver.ClearLoadedObjects();
    gChunkSaver.Close();
    gChunkSaver.SetIdLimit(0);
  }
  static CVector3 At(const CVector3& from, float distance, float degrees) {
    const float a = degrees * 3.14159265f / 180.0f;
    return from + CVector3(std::sin(a) * distance, 0.0f, std::cos(a) * distance);
  }
};

TEST_F(CharacterPerceptionTest, TheViewConeNarrowsWithDistanceByTheExponent) {
  const CVector3 eye(50.0f, 10.0f, 20.0f);
  CBaseCharacterObject* guard = Person("Guard", eye);
  CBaseCharacterObject* target = Person("Target", eye);
  struct CCase {
    float exponent;
    float distance;
    float angle;
    bool visible;
  };
  // At 0.99 of the range the cone is 90.9 degrees; at 0.1 of it 171 with exponent 1, 90 with 0.
  const CCase cases[] = {{1.0f, 100.0f, 0.0f, false}, {1.0f, 99.0f, 44.0f, true}, {1.0f, 99.0f, 46.5f, false},
                         {1.0f, 10.0f, 80.0f, true},  {0.0f, 10.0f, 44.0f, true}, {0.0f, 10.0f, 46.0f, false},
                         {0.0f, 99.0f, 44.0f, true},  {1.0f, 150.0f, 0.0f, false}};
  for (const CCase& c : cases) {
    tmpl_->Visibility_angle_exponent = c.exponent;
    for (const float side : {1.0f, -1.0f}) {
      target->SetPosition(At(eye, c.distance, side * c.angle));
      EXPECT_EQ(guard->IsInVisibleArea(target, false, CVector3(0, 0, 0), nullptr), c.visible)
          << "exponent " << c.exponent << ", distance " << c.distance << ", angle " << side * c.angle;
    }
  }
  // The range multiplier scales the range.
  tmpl_->Visibility_angle_exponent = 1.0f;
  target->SetPosition(At(eye, 60.0f, 0.0f));
  guard->SetVisibilityRangeMultiplier(0.5f);
  EXPECT_FALSE(guard->IsInVisibleArea(target, false, CVector3(0, 0, 0), nullptr));
  EXPECT_EQ(guard->GetActionRange(2), 50.0f);
}

TEST_F(CharacterPerceptionTest, ActionRanges) {
  CBaseCharacterObject* guard = Person("Guard", Node(5, 5));
  feel_.Character_early_collision_radius = 30.0f;
  tmpl_->Action_range_1 = 12.0f;
  struct CCase {
    int32_t kind;
    float range0;
    float expected;
  };
  for (const CCase& c : {CCase{0, 10.0f, 30.0f}, CCase{0, 45.0f, 45.0f}, CCase{1, 10.0f, 12.0f},
                         CCase{2, 10.0f, 100.0f}, CCase{3, 10.0f, 0.0f}, CCase{-1, 10.0f, 0.0f}}) {
    tmpl_->Action_range_0 = c.range0;
    EXPECT_EQ(guard->GetActionRange(c.kind), c.expected) << "kind " << c.kind << ", range 0 " << c.range0;
  }
}

TEST_F(CharacterPerceptionTest, AFootstepNoStrongerThanTheLastWithinHalfASecondIsNotSpread) {
  CBaseCharacterObject* walker = Person("Walker", CVector3(50, 10, 50));
  Person("Ear", CVector3(60, 10, 50));
  const CVector3 at(50, 10, 50);
  struct CStep {
    double after;  // seconds after the previous step
    int32_t kind;
    float strength;
    const char* calls;
  };
  const CStep steps[] = {
      {0.0, 0, 20.0f, "Walker:noise=20 Ear:heard=0,20,0.750,Walker "},
      {0.3, 0, 20.0f, "Walker:noise=20 "},  // filtered: only the maker hears of it
      {0.1, 0, 40.0f, "Walker:noise=40 Ear:heard=0,40,0.938,Walker "},
      {0.1, 1, 20.0f, "Walker:noise=20 Ear:heard=1,20,0.750,Walker "},  // other kinds pass
      {0.1, 0, 40.0f, "Walker:noise=40 "},
      {0.6, 0, 40.0f, "Walker:noise=40 Ear:heard=0,40,0.938,Walker "},
  };
  for (const CStep& s : steps) {
    AdvanceNow(s.after);
    ClearCalls();
    walker->GenerateNoise(s.kind, at, s.strength, false);
    EXPECT_EQ(Calls(), s.calls) << "after " << s.after << ", kind " << s.kind << ", strength " << s.strength;
  }
}

TEST_F(CharacterPerceptionTest, ListenersAreLivingNonPlayersWithinTheStrength) {
  CBaseCharacterObject* maker = Person("Maker", CVector3(50, 10, 50));
  Person("Near", CVector3(55, 10, 50));
  Person("Far", CVector3(50, 10, 65));
  Person("Player", CVector3(51, 10, 50), true);
  Person("Dead", CVector3(52, 10, 50))->Dead = 1;
  Person("Beyond", CVector3(75, 10, 50));
  const CVector3 at(50, 10, 50);
  ClearCalls();
  maker->GenerateNoise(3, at, 20.0f, false);
  EXPECT_EQ(Calls(), "Maker:noise=20 Near:heard=3,20,0.938,Maker Far:heard=3,20,0.438,Maker ");
  ClearCalls();
  maker->GenerateNoise(3, at, 20.0f, true);
  EXPECT_EQ(Calls(), "Maker:noise=20 Near:heard=3,20,0.938,Maker ");
  // The noise range multiplier scales the strength; nothing is spread for no strength at all.
  maker->NoiseRangeMultiplier = 0.0f;
  ClearCalls();
  maker->GenerateNoise(3, at, 20.0f, false);
  EXPECT_EQ(Calls(), "");
}

TEST_F(CharacterPerceptionTest, ThePerceptionStepReportsWhatIsSeenAndSchedulesTheNextCheck) {
  CBaseCharacterObject* guard = Person("Guard", CVector3(50, 10, 20));
  CBaseCharacterObject* hero = Person("Hero", CVector3(50, 10, 60), true);
  CBaseCharacterObject* corpse = Person("Corpse", CVector3(60, 10, 70));
  corpse->Dead = 1;
  manager_->AddObjectToNoticeableList(corpse);
  CMeshObject* crate = Object("Crate", Template(0), CVector3(40, 10, 70));
  manager_->AddObjectToNoticeableList(crate);
  Person("Behind", CVector3(50, 10, 5));  // a living character is not reported
  guard->nextVisibilityCheck = CGameTime::ZERO;
  ClearCalls();
  guard->UpdatePerception();
  const std::string calls = Calls();
  EXPECT_NE(calls.find("Guard:seen=Hero,0 "), std::string::npos) << calls;
  EXPECT_NE(calls.find("Guard:corpse=Corpse "), std::string::npos) << calls;
  EXPECT_NE(calls.find("Guard:object=Crate "), std::string::npos) << calls;
  EXPECT_EQ(calls.find("Behind"), std::string::npos) << calls;
  const double next = (guard->nextVisibilityCheck - GameFrame().CurrentFrameTime).Seconds();
  EXPECT_GE(next, 1.0);
  EXPECT_LE(next, 1.3 + 1e-6);
  // Not again before then.
  ClearCalls();
  guard->UpdatePerception();
  EXPECT_EQ(Calls(), "");
  // A player out of sight: the probe moves to the next side point at every check.
  hero->SetPosition(CVector3(50, 10, 0));
  for (const int8_t probe : {1, 2, 0}) {
    guard->nextVisibilityCheck = CGameTime::ZERO;
    ClearCalls();
    guard->UpdatePerception();
    EXPECT_EQ(Calls().find("seen="), std::string::npos);
    EXPECT_EQ(guard->visibilityProbe, probe);
  }
}

TEST_F(CharacterPerceptionTest, ASecondMovementCommandInOnePhysicsStepChangesNothing) {
  CBaseCharacterObject* walker = Person("Walker", Node(5, 5));
  ASSERT_NE(walker->physicsInst, nullptr);
  Run(0.0301);  // a step the character has not moved in yet
  EXPECT_TRUE(walker->MoveIntoDirection(CVector3(0, 0, 1), MM_WALK, true, true));
  const CGameTime commanded = walker->moveCommandTime;
  EXPECT_NE(commanded, CGameTime::ZERO);
  AdvanceNow(0.01);
  EXPECT_TRUE(walker->MoveIntoDirection(CVector3(0, 0, 0), MM_RUN, true, true));
  EXPECT_EQ(walker->moveCommandTime, commanded);
  Run(0.0301);  // one world step
  walker->MoveIntoDirection(CVector3(0, 0, 0), MM_RUN, true, true);
  EXPECT_EQ(walker->moveCommandTime, CGameTime::ZERO);
}

TEST_F(CharacterPerceptionTest, TurningTowardADirection) {
  CBaseCharacterObject* guard = Person("Guard", Node(5, 5));
  GameFrame().CurrentFrameElapsedTime = 0.1f;
  const float yaw = guard->Rotation.y;
  EXPECT_EQ(guard->RotateTowardsVector(CVector3(0.005f, 0, 0.009f), 1.0f, false, 0.0f), 0.0f);
  EXPECT_EQ(guard->Rotation.y, yaw);
  // Within the tolerance: the angle, no turn.
  EXPECT_NEAR(guard->RotateTowardsVector(CVector3(0.1f, 0, 1.0f), 10.0f, false, 0.0f), 5.71f, 0.01f);
  EXPECT_EQ(guard->Rotation.y, yaw);
  // 90 degrees off: (90 / 180)^2 x 180 x 0.1 = 4.5 degrees this frame; a minimum factor of 1 turns 18.
  struct CCase {
    float minimum;
    float step;
  };
  for (const CCase& c : {CCase{0.0f, 4.5f}, CCase{1.0f, 18.0f}}) {
    guard->SetRotation(CVector3(0, 0, 0));
    const CVector3 right(1.0f, 0.0f, 0.0f);
    EXPECT_NEAR(guard->RotateTowardsVector(right, 1.0f, false, c.minimum), 90.0f, 0.01f);
    EXPECT_NEAR(std::fabs(guard->GetAngleToDirection(right)), 90.0f - c.step, 0.01f) << c.minimum;
  }
}

TEST_F(CharacterPerceptionTest, MovementSpeedsByDirectionAndKind) {
  CBaseCharacterObject* walker = Person("Walker", Node(5, 5));
  struct CCase {
    CVector3 direction;
    int32_t kind;
    bool mayIdle;
    float speed;
  };
  const CCase cases[] = {
      {{0, 0, 1}, MM_RUN, true, 30.0f},    {{1, 0, 0}, MM_RUN, true, 20.0f},
      {{0, 0, -1}, MM_RUN, true, 15.0f},   {{0, 0, 1}, MM_WALK, true, 10.0f},
      {{-1, 0, 0}, MM_WALK, true, 8.0f},   {{0, 0, -1}, MM_WALK, true, 6.0f},
      {{0, 0, 1}, MM_SNEAK, true, 5.0f},   {{0.7f, 0, 0.7f}, MM_SNEAK, true, 4.0f},
      {{0, 0, -1}, MM_SNEAK, true, 3.0f},  {{0, 0, 1}, MM_NONE, true, 0.0f},
      {{0, 0, 0.1f}, MM_RUN, false, 0.0f}, {{0, 0, 0.1f}, MM_RUN, true, 0.0f},
  };
  for (const CCase& c : cases) {
    EXPECT_EQ(walker->SelectMovementAnimation(c.direction, c.kind, true, c.mayIdle), c.speed)
        << c.direction.x << "," << c.direction.z << " kind " << c.kind;
  }
  EXPECT_EQ(walker->GetIdleAnimationType(MM_SNEAK), 75);
  EXPECT_EQ(walker->GetIdleAnimationType(MM_WALK), 0);
}

TEST_F(CharacterPerceptionTest, TwoCharactersHeadingForEachOtherSteerAside) {
  Object("Floor", Template(5, {-200, -10, -200}, {200, 0, 200}), {50, 0, 50});
  CBaseCharacterObject* a = Person("A", CVector3(50, 0.5f, 40));
  CBaseCharacterObject* b = Person("B", CVector3(50, 0.5f, 60));
  ASSERT_NE(a->physicsInst, nullptr);
  ASSERT_NE(b->physicsInst, nullptr);
  Run(0.1);
  // Standing still: no steering.
  EXPECT_EQ(a->GetCollisionAvoidanceVector(2.0f, false), CVector3(0, 0, 0));
  for (int i = 0; i < 4; ++i) {
    a->physicsInst->DirectMove(CVector3(0, 0, 10));
    b->physicsInst->DirectMove(CVector3(0, 0, -10));
    Run(0.0301);
  }
  const CVector3 v = a->physicsInst->GetVelocity();
  ASSERT_GT(v.z, 1.0f);
  const CVector3 steer = a->GetCollisionAvoidanceVector(2.0f, false);
  EXPECT_NEAR(steer.length(), 1.0f, 1e-4f);
  EXPECT_EQ(steer.y, 0.0f);
  // Turned from the heading by 5 to 45 degrees.
  const float turned = std::fabs(std::atan2(steer.x, steer.z) - std::atan2(v.x, v.z)) * 180.0f / 3.14159265f;
  EXPECT_GE(turned, 5.0f - 0.5f);
  EXPECT_LE(turned, 45.0f + 0.5f);
  // The other is moving away from a character behind it: no steering for B from A.
  b->physicsInst->DirectMove(CVector3(0, 0, 10));
  Run(0.0301);
  EXPECT_EQ(b->GetCollisionAvoidanceVector(2.0f, false), CVector3(0, 0, 0));
}

TEST_F(CharacterPerceptionTest, PathChunksKeepThePathAndAWaitingCharacterAsksAgain) {
  CBaseCharacterObject* done = Person("Done", Node(1, 1));
  done->RequestPath(Node(9, 9), 0);
  GetSceneAIHooks()->ProcessPathRequests(*manager_, 5.0f);
  ASSERT_EQ(done->GetPathfinderStatus(), CBaseCharacterObject::PATHFINDER_PATH_READY);
  Save(done);
  CBaseCharacterObject* copy = Person("Copy", Node(2, 2));
  Load(copy);
  EXPECT_EQ(copy->GetPathNodes(), done->GetPathNodes());
  EXPECT_FALSE(copy->IsPathQueued());

  CBaseCharacterObject* waiting = Person("Waiting", Node(3, 3));
  waiting->RequestPath(Node(12, 4), 0);
  Save(waiting);
  CBaseCharacterObject* again = Person("Again", Node(4, 4));
  Load(again);
  again->Rename("Again");  // the load took the saved name
  EXPECT_TRUE(again->IsPathQueued());
  EXPECT_EQ(again->GetPathfinderStatus(), CBaseCharacterObject::PATHFINDER_WORKING);
  ClearCalls();
  GetSceneAIHooks()->ProcessPathRequests(*manager_, 5.0f);
  EXPECT_EQ(Calls(), "Waiting:found Again:found ");
  EXPECT_EQ(again->GetPathNode(again->GetPathLength() - 1), Node(12, 4));
}

TEST_F(CharacterPerceptionTest, ABrokenPathIsRefusedAndTheCharacterDoesNotWait) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct CCase {
    int32_t count;
    std::vector<float> nodes;  // the "PtDt" payload as floats; none: no item
    const char* logged;
  };
  const CCase cases[] = {
      {100001, {}, "a path of 100001 nodes is refused"},           {-1, {}, "a path of -1 nodes is refused"},
      {2, {1, 2, 3}, "chunk 'PtDt' holds 12 bytes instead of 24"}, {2, {}, "its path of 2 nodes is refused"},
      {2, {1, 2, 3, nan, 5, 6}, "a path node that is no number"},
  };
  CBaseCharacterObject* waiting = Person("Waiting", Node(3, 3));
  waiting->RequestPath(Node(12, 4), 0);
  for (const CCase& c : cases) {
    Save(nullptr, [&] {
      uint8_t queued = 1;
      int32_t count = c.count;
      std::vector<float> nodes = c.nodes;
      gChunkSaver.SaveItem("PtLn", count);
      gChunkSaver.SaveItem("NPcl", queued);
      if (!nodes.empty())
        gChunkSaver.SaveItem("PtDt", nodes.data(), static_cast<int32_t>(nodes.size() * sizeof(float)));
    });
    CBaseCharacterObject* loaded = Person("Loaded", Node(4, 4));
    loaded->RequestPath(Node(5, 5), 0);  // waiting before the load
    NewLines();
    Load(loaded);
    bool found = false;
    for (const auto& [type, text] : NewLines())
      found |= type == 1 && text.find(c.logged) != std::string::npos;
    EXPECT_TRUE(found) << c.logged;
    EXPECT_EQ(loaded->GetPathLength(), 0) << c.logged;
    EXPECT_FALSE(loaded->IsPathQueued()) << c.logged;
    manager_->DeleteObject(loaded);
  }
  // The other character's request is untouched.
  EXPECT_EQ(queue_->GetQueueHead(), waiting);
  EXPECT_EQ(queue_->GetQueueTail(), waiting);
}

}  // namespace
}  // namespace test
