// Paths, flags and camera objects: the flag chain, numbering, lengths, nearest flags, duplicates,
// bounds, camera rotation and distance, their property lists and savegame chunks.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/settings/GlobalFeel.h"
#include "core/storage/ChunkSaver.h"
#include "math/CubicSpline3.h"
#include "math/Random.h"
#include "properties/ValueLists.h"
#include "scene/CameraObject.h"
#include "scene/PathObject.h"
#include "tests/core/storage/SavedItems.h"
#include "tests/scene/TemplateFixture.h"

namespace test {
namespace {

// Each test builds its own scene through objects_: MakePath creates a path, and AddFlag or
// AddCamera hangs children under it. The order of these calls is the order of the chain, so the
// tests can predict neighbours, numbers and distances from it. Positions given to the helpers are
// relative to the parent.
class Paths : public TemplateFixture {
 protected:
  CPathObject* MakePath(bool looped = false, const char* templateName = "Path") {
    auto* path = static_cast<CPathObject*>(objects_->CreateObjectFromTemplateName(templateName, nullptr));
    EXPECT_NE(path, nullptr);
    path->Path_looped = looped ? 1 : 0;
    // With the path at the origin, the local positions given to its flags are also their global
    // ones, so expected distances can be read straight from the arguments.
    path->SetPosition(0.0f, 0.0f, 0.0f);
    return path;
  }
  CFlagObject* AddFlag(CPathObject* path, float x, float y = 0.0f, float z = 0.0f) {
    auto* flag = static_cast<CFlagObject*>(objects_->CreateObjectFromTemplateName("Flag", path));
    EXPECT_NE(flag, nullptr);
    flag->SetPosition(x, y, z);
    return flag;
  }
  // The parent may be null, which gives a camera that belongs to no path.
  CCameraObject* AddCamera(CBaseObject* parent, float x, float y = 0.0f, float z = 0.0f) {
    auto* camera = static_cast<CCameraObject*>(objects_->CreateObjectFromTemplateName("Camera", parent));
    EXPECT_NE(camera, nullptr);
    camera->SetPosition(x, y, z);
    return camera;
  }
  // Ten flags 10 units apart along x.
  std::vector<CFlagObject*> TenFlags(CPathObject* path) {
    std::vector<CFlagObject*> flags;
    for (int i = 0; i < 10; ++i) flags.push_back(AddFlag(path, 10.0f * static_cast<float>(i)));
    return flags;
  }
  // Follows the list's own links from the first entry, so a comparison with the result checks the
  // order of the properties as well as their presence.
  static std::vector<std::string> Names(const CPropertyList* list) {
    std::vector<std::string> names;
    for (CPropertyDesc* d = list->GetFirst(); d; d = d->GetNext()) names.emplace_back(d->GetName());
    return names;
  }
};

TEST_F(Paths, TemplatesMakeFlagsPathsAndCamerasOnTheirLists) {
  CPathObject* path = MakePath();
  CFlagObject* flag = AddFlag(path, 1.0f);
  CCameraObject* camera = AddCamera(path, 2.0f);
  // The mask is applied because the type value may carry other bits too; only the bits of the
  // tested type have to be set.
  EXPECT_EQ(path->GetType() & TYPE_PATH, TYPE_PATH);
  EXPECT_EQ(flag->GetType() & TYPE_FLAG, TYPE_FLAG);
  EXPECT_EQ(camera->GetType() & TYPE_CAMERA, TYPE_CAMERA);
  EXPECT_TRUE(objects_->GetPathsList().Contains(path));
  EXPECT_TRUE(objects_->GetFlagsList().Contains(flag));
  EXPECT_EQ(flag->GetMyPath(), path);
  auto* camPath = static_cast<CPathObject*>(objects_->CreateObjectFromTemplateName("CameraPath", nullptr));
  auto* wallPath = static_cast<CPathObject*>(objects_->CreateObjectFromTemplateName("WallPath", nullptr));
  ASSERT_TRUE(camPath && wallPath);
  EXPECT_EQ(camPath->Camera_path, 1);
  EXPECT_EQ(wallPath->Wall_path, 1);
  EXPECT_TRUE(wallPath->IsStaticObject());
  EXPECT_FALSE(path->IsStaticObject());
  // Deleting takes them off their lists.
  objects_->DeleteObject(path);
  // Only the path was deleted, yet the flag list is empty: deletion also takes the path's
  // children. Pointers to flag and camera must not be used after this.
  EXPECT_EQ(objects_->GetFlagsList().GetFirst(), nullptr);
  // camPath was created after path and before wallPath, so it moves up to the head once path is
  // gone.
  EXPECT_EQ(objects_->GetPathsList().GetFirst(), camPath);
}

TEST_F(Paths, TheChainSkipsCamerasAndWrapsOnlyOnALoopedPath) {
  CPathObject* path = MakePath();
  CFlagObject* a = AddFlag(path, 0.0f);
  // The camera sits between two flags among the path's children, so a chain that merely took the
  // next sibling would return it instead of b.
  AddCamera(path, 5.0f);
  CFlagObject* b = AddFlag(path, 10.0f);
  CFlagObject* c = AddFlag(path, 20.0f);
  EXPECT_EQ(a->GetNextFlag(), b);
  EXPECT_EQ(b->GetPrevFlag(), a);
  EXPECT_EQ(c->GetNextFlag(), nullptr);
  EXPECT_EQ(a->GetPrevFlag(), nullptr);
  // The member is written directly and the next calls already wrap, so neighbours are worked out
  // from the current value and need no recount.
  path->Path_looped = 1;
  EXPECT_EQ(c->GetNextFlag(), a);
  EXPECT_EQ(a->GetPrevFlag(), c);
  EXPECT_EQ(path->GetFirstFlag(), a);
  EXPECT_EQ(path->GetLastFlag(), c);
  // A single flag on a looped path is its own neighbour; a flag outside a path has none.
  CPathObject* lone = MakePath(true);
  CFlagObject* only = AddFlag(lone, 0.0f);
  EXPECT_EQ(only->GetNextFlag(), only);
  auto* stray = static_cast<CFlagObject*>(objects_->CreateObjectFromTemplateName("Flag", nullptr));
  EXPECT_EQ(stray->GetNextFlag(), nullptr);
  EXPECT_EQ(stray->GetMyPath(), nullptr);
  EXPECT_EQ(stray->GetDistanceToNextFlag(), 0.0f);
}

TEST_F(Paths, NumbersLengthsAndComparisonsOfTenFlags) {
  struct Case {
    bool looped;
    // The result is the first number minus the second, taken the short way round on a loop. Flags
    // 1 and 9 give 1 - 9 = -8 on an open path; with ten flags looped, -8 + 10 = 2, the two steps
    // from 9 over 0 to 1.
    int ab, ba;
  } cases[] = {{true, 2, -2}, {false, -8, 8}};
  for (const Case& row : cases) {
    CPathObject* path = MakePath(row.looped);
    std::vector<CFlagObject*> f = TenFlags(path);
    EXPECT_EQ(path->GetFlagsCount(), 10);
    EXPECT_EQ(f[9]->GetNumberOnPath(), 9);
    EXPECT_EQ(path->CompareFlagsNumbers(f[1], f[9]), row.ab) << row.looped;
    EXPECT_EQ(path->CompareFlagsNumbers(f[9], f[1]), row.ba) << row.looped;
    EXPECT_EQ(path->CompareFlagsNumbers(f[1], nullptr), 0);
    // The closing segment of the loop is not counted.
    EXPECT_FLOAT_EQ(path->GetPathLength(), 90.0f);
    EXPECT_FLOAT_EQ(path->GetSegmentLength(f[2], f[2], true), 0.0f);
    EXPECT_FLOAT_EQ(path->GetSegmentLength(f[2], f[5], false), 30.0f);
    // With the last argument true the length is signed: positive when the first flag lies further
    // along the path than the second. From 20 to 50 gives -30, and the swapped pair gives 30. With
    // false the same pair gives plain 30.
    EXPECT_FLOAT_EQ(path->GetSegmentLength(f[2], f[5], true), -30.0f);
    EXPECT_FLOAT_EQ(path->GetSegmentLength(f[5], f[2], true), 30.0f);
    // A distance of zero is already met at the start, so the flag itself comes back. For 25 the
    // walk adds 10, 20, 30 and stops at the first sum that is large enough, which is f[3].
    EXPECT_EQ(f[0]->GetNextFlagAtMinDistance(0.0f), f[0]);
    EXPECT_EQ(f[0]->GetNextFlagAtMinDistance(25.0f), f[3]);
    EXPECT_EQ(f[9]->GetPrevFlagAtMinDistance(11.0f), f[7]);
  }
  CPathObject* open = MakePath(false);
  std::vector<CFlagObject*> f = TenFlags(open);
  // An open path has nowhere to go on to, so a distance it cannot cover ends on the last flag.
  EXPECT_EQ(f[7]->GetNextFlagAtMinDistance(1000.0f), f[9]);
  // The closest flag to both 43 and 37 is f[4] at 40. The two checks cover a position after that
  // flag (40 + 3) and one before it (40 - 3).
  EXPECT_FLOAT_EQ(open->GetPathLengthAtPos(CVector3(43.0f, 0.0f, 0.0f)), 43.0f);
  EXPECT_FLOAT_EQ(open->GetPathLengthAtPos(CVector3(37.0f, 0.0f, 0.0f)), 37.0f);
  // The position is dropped onto the line of the path: the 4 units of height vanish while x stays
  // at 33, between f[3] and f[4].
  const CVector3 near = open->GetPosNearFlag(CVector3(33.0f, 4.0f, 0.0f), f[3]);
  EXPECT_FLOAT_EQ(near.x, 33.0f);
  EXPECT_FLOAT_EQ(near.y, 0.0f);
  CPathObject* empty = MakePath();
  EXPECT_EQ(empty->GetFlagsCount(), 0);
  EXPECT_FLOAT_EQ(empty->GetPathLength(), 0.0f);
  EXPECT_EQ(empty->GetClosestFlag(CVector3(0, 0, 0)), nullptr);
}

// On a looped path the walk by distance takes the whole laps off a distance beyond one lap: ten flags 10
// apart on a line make a lap of 180 (the closing link is 90), so 1e12 (far beyond what a single-precision
// sum of the links reaches) ends where its remainder does, as 250 ends where 70 does; a lap of no length
// ends at the flag itself.
TEST_F(Paths, TheWalkByDistanceOnALoopEndsWithinALapOfTheDistancesRemainder) {
  CPathObject* path = MakePath(true);
  std::vector<CFlagObject*> f = TenFlags(path);
  // The flags in the order of each walk from f[0], with the distance walked when each is reached.
  std::vector<std::pair<CFlagObject*, float>> forward, backward;
  // The tenth step uses the closing link back to f[0], so k % 10 becomes 0 and the distance jumps
  // from 90 to 180.
  for (int k = 1; k <= 10; ++k)
    forward.emplace_back(f[static_cast<size_t>(k % 10)], k < 10 ? 10.0f * k : 180.0f);
  // Walking backwards, the closing link comes first: f[9] is reached at 180 - 90 = 90, f[8] at
  // 100, and f[0] again at 180.
  for (int k = 9; k >= 0; --k) backward.emplace_back(f[static_cast<size_t>(k)], 180.0f - 10.0f * k);
  // Gives the first flag at or beyond the remaining distance. A remainder of zero means whole laps
  // only and stays on f[0]. Since the remainder is below 180 and each walk ends at 180, the loop
  // finds a flag for every other value.
  const auto reached = [&](const std::vector<std::pair<CFlagObject*, float>>& walk, float rest) {
    if (!(rest > 0.0f)) return f[0];
    for (const auto& [flag, at] : walk) {
      if (at >= rest) return flag;
    }
    return f[0];
  };
  // Near 1e12 neighbouring floats are 65536 apart, so adding links of 10 one by one would never
  // move the sum; the laps have to come off before walking. 180 covers an exact lap, and 135 ends
  // on f[0] forwards but on f[4] (at 140) backwards.
  for (const float distance : {250.0f, 180.0f, 135.0f, 1e12f, 1e12f + 3e5f, 3.4e38f}) {
    const float rest = std::fmod(distance, 180.0f);
    EXPECT_EQ(f[0]->GetNextFlagAtMinDistance(distance), reached(forward, rest)) << distance;
    EXPECT_EQ(f[0]->GetPrevFlagAtMinDistance(distance), reached(backward, rest)) << distance;
  }
  // These two repeat the 250 case with fixed answers, independent of the tables above. The
  // remainder is 70: forwards that is exactly f[7], backwards the first flag met is already f[9]
  // at 90.
  EXPECT_EQ(f[0]->GetNextFlagAtMinDistance(250.0f), f[7]);
  EXPECT_EQ(f[0]->GetPrevFlagAtMinDistance(250.0f), f[9]);
  // Infinity has no remainder and NaN fails every ordered comparison, so neither can drive the
  // walk; both must return the starting flag rather than loop on.
  EXPECT_EQ(f[0]->GetNextFlagAtMinDistance(std::numeric_limits<float>::infinity()), f[0]);
  EXPECT_EQ(f[0]->GetNextFlagAtMinDistance(std::numeric_limits<float>::quiet_NaN()), f[0]);
  // Every flag in one place: the loop has no length and reaches nothing but the flag.
  CPathObject* point = MakePath(true);
  CFlagObject* a = AddFlag(point, 5.0f);
  AddFlag(point, 5.0f);
  AddFlag(point, 5.0f);
  EXPECT_EQ(a->GetNextFlagAtMinDistance(1e12f), a);
  EXPECT_EQ(a->GetPrevFlagAtMinDistance(1.0f), a);
}

// The count is taken on the first request and then kept. Code that adds flags after that has to
// call CountFlags, or it goes on seeing the old number, here 10 instead of 11.
TEST_F(Paths, NumbersStayUntilCountedAgain) {
  CPathObject* path = MakePath();
  std::vector<CFlagObject*> f = TenFlags(path);
  EXPECT_EQ(path->GetFlagsCount(), 10);
  AddFlag(path, 200.0f);
  EXPECT_EQ(path->GetFlagsCount(), 10);
  path->CountFlags();
  EXPECT_EQ(path->GetFlagsCount(), 11);
}

// In the first path the flag at height 20 is nearer (20 against about 33.1), but the other is only
// 14 above the position and wins. In the second path both are more than 15 above, so plain
// distance decides: 20 against 34.
TEST_F(Paths, TheClosestFlagPrefersOneWithinFifteenUnitsOfHeight) {
  CPathObject* path = MakePath();
  AddFlag(path, 0.0f, 20.0f, 0.0f);
  CFlagObject* within = AddFlag(path, 30.0f, 14.0f, 0.0f);
  EXPECT_EQ(path->GetClosestFlag(CVector3(0.0f, 0.0f, 0.0f)), within);
  CPathObject* high = MakePath();
  CFlagObject* nearer = AddFlag(high, 0.0f, 20.0f, 0.0f);
  AddFlag(high, 30.0f, 16.0f, 0.0f);
  EXPECT_EQ(high->GetClosestFlag(CVector3(0.0f, 0.0f, 0.0f)), nearer);
}

TEST_F(Paths, ClosestFlagFromAFlagWalksWhileNearerThanTheStart) {
  // Distances from the origin: 10 (the start), 8, 5, 3, 6, 9, 12.
  CPathObject* path = MakePath();
  std::vector<CFlagObject*> f;
  for (float d : {10.0f, 8.0f, 5.0f, 3.0f, 6.0f, 9.0f, 12.0f}) f.push_back(AddFlag(path, d));
  const CVector3 origin(0.0f, 0.0f, 0.0f);
  // Mode 1 goes forward and keeps the last flag that is still nearer than the start, not the
  // nearest one. From 10 it passes 8, 5, 3, 6 and 9 and stops before 12, giving f[5] although f[3]
  // is closest.
  EXPECT_EQ(path->GetClosestFlagFromFlag(origin, f[0], 1), f[5]);
  // Mode 0 moves a single step, to the neighbour at 8.
  EXPECT_EQ(path->GetClosestFlagFromFlag(origin, f[0], 0), f[1]);
  // Mode 2 walks backwards: starting at 12, every earlier flag is nearer, so it runs to the
  // beginning of the path.
  EXPECT_EQ(path->GetClosestFlagFromFlag(origin, f[6], 2), f[0]);
  // The next flag is at 6, further than the 3 of the start, so there is no step at all. An unknown
  // mode also returns the start, and a null start falls back to the closest flag of the whole
  // path.
  EXPECT_EQ(path->GetClosestFlagFromFlag(origin, f[3], 1), f[3]);
  EXPECT_EQ(path->GetClosestFlagFromFlag(origin, f[3], 7), f[3]);
  EXPECT_EQ(path->GetClosestFlagFromFlag(origin, nullptr, 1), f[3]);
}

// Both flags are 10 units from the origin, so distance cannot tell them apart and the direction
// alone must pick the result.
TEST_F(Paths, FirstFlagByPositionAndDirection) {
  CPathObject* path = MakePath();
  CFlagObject* a = AddFlag(path, 0.0f, 0.0f, 10.0f);
  CFlagObject* b = AddFlag(path, 10.0f, 0.0f, 0.0f);
  const CVector3 origin(0.0f, 0.0f, 0.0f);
  EXPECT_EQ(path->GetFirstFlagFromPosAndDir(origin, CVector3(0, 0, 1), 5.0f, 3), a);
  EXPECT_EQ(path->GetFirstFlagFromPosAndDir(origin, CVector3(1, 0, 0), 5.0f, 3), b);
  EXPECT_EQ(MakePath()->GetFirstFlagFromPosAndDir(origin, CVector3(1, 0, 0), 5.0f, 3), nullptr);
}

// The search by position and direction without a match goes round a looped path as many times as the
// limit says, ending on the candidate of its last step; a limit of two billion answers at once, as the
// same limit's remainder of a lap does, and the most negative one tests once. On an open path it ends on
// the last flag.
TEST_F(Paths, TheSearchByDirectionWithAHugeLimitEndsWhereItsRemainderOfALapDoes) {
  CPathObject* loop = MakePath(true);
  std::vector<CFlagObject*> f = TenFlags(loop);
  const CVector3 origin(0.0f, 0.0f, -5.0f);
  const CVector3 away(0.0f, 0.0f, -1.0f);  // no flag lies that way
  // The smallest 32-bit value is written as a subtraction because 2147483648 does not fit an int
  // literal.
  for (const int32_t limit : {-2147483647 - 1, 0, 1, 7, 10, 11, 25, 2147483647}) {
    // The closest flag is f[0]; each further step is the next flag; one test at least.
    const int32_t last = limit <= 1 ? 0 : (limit - 1) % 10;
    EXPECT_EQ(loop->GetFirstFlagFromPosAndDir(origin, away, 1.0f, limit), f[static_cast<size_t>(last)])
        << limit;
  }
  CPathObject* open = MakePath(false);
  std::vector<CFlagObject*> g = TenFlags(open);
  EXPECT_EQ(open->GetFirstFlagFromPosAndDir(origin, away, 1.0f, 2147483647), g[9]);
  EXPECT_EQ(open->GetFirstFlagFromPosAndDir(origin, away, 1.0f, 4), g[3]);
}

TEST_F(Paths, MovingAFlagClearsItsCachesAndDirtiesTheBoundsButNotTheLength) {
  CPathObject* path = MakePath();
  std::vector<CFlagObject*> f = TenFlags(path);
  // Length, bounds and distance are all read before the move so that their stored values exist;
  // only then can the checks below show which of them the move discards.
  EXPECT_FLOAT_EQ(path->GetPathLength(), 90.0f);
  CBoundingBox box;
  path->GetMyBoundingBox(box);
  EXPECT_FALSE(path->AreBoundsDirty());
  EXPECT_FLOAT_EQ(f[0]->GetDistanceToNextFlag(), 10.0f);
  f[1]->SetPosition(10.0f, 0.0f, 30.0f);
  EXPECT_TRUE(path->AreBoundsDirty());
  EXPECT_NEAR(f[1]->GetDistanceToNextFlag(), std::sqrt(100.0f + 900.0f), 1e-4f);
  // The cached distance of the flag before the moved one depends on it too and must be cleared
  // with it. Both links now span 10 along x and 30 along z, about 31.62.
  EXPECT_NEAR(f[0]->GetDistanceToNextFlag(), std::sqrt(100.0f + 900.0f), 1e-4f);
  EXPECT_FLOAT_EQ(path->GetPathLength(), 90.0f);
  // Asking for the box rebuilds it from the flags, which is why z now reaches 30. The stored
  // length, in contrast, stays at 90 after the move.
  path->GetMyBoundingBox(box);
  EXPECT_FLOAT_EQ(box.max.z, 30.0f);
  EXPECT_FLOAT_EQ(box.max.x, 90.0f);
  CPathObject* empty = MakePath();
  // A path without flags still has a box with some size, reaching 10 units out from its position,
  // rather than an empty or inverted one.
  empty->GetMyBoundingBox(box);
  EXPECT_FLOAT_EQ(box.min.x, -10.0f);
  EXPECT_FLOAT_EQ(box.max.y, 10.0f);
}

TEST_F(Paths, DuplicatingTheLastFlagPlacesTheCopyBeyondItAndAMiddleOneHalfway) {
  CPathObject* path = MakePath();
  // The path is moved off the origin so that local and global positions differ. A mix-up between
  // them would show: the copy of the last flag is at 18 locally and 118 globally.
  path->SetPosition(100.0f, 0.0f, 0.0f);
  CFlagObject* a = AddFlag(path, 0.0f);
  CFlagObject* b = AddFlag(path, 10.0f);
  auto* copy = static_cast<CFlagObject*>(b->DuplicateMeAndChildren(nullptr));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(path->GetLastFlag(), copy);
  EXPECT_FLOAT_EQ(copy->GetGlobalPosition().x, 118.0f);
  EXPECT_FLOAT_EQ(copy->Position.x, 18.0f);
  // The next flag after a is still b, so the copy lands midway between 100 and 110 and is linked
  // in directly behind a, not at the end.
  auto* middle = static_cast<CFlagObject*>(a->DuplicateMeAndChildren(nullptr));
  ASSERT_NE(middle, nullptr);
  EXPECT_EQ(a->next, middle);
  EXPECT_FLOAT_EQ(middle->GetGlobalPosition().x, 105.0f);
  EXPECT_TRUE(objects_->GetFlagsList().Contains(middle));
}

TEST_F(Paths, RandomFlagsComeFromTheEngineGeneratorAndNeverTheFlagItself) {
  CPathObject* path = MakePath();
  std::vector<CFlagObject*> f = TenFlags(path);
  SetRandomSeed(0, 1);
  // The first value after seeding with 1 is 41: 41 mod 9 others = 5, the sixth other flag.
  EXPECT_EQ(f[0]->GetNextRandomFlag(), f[6]);
  // If the flag could draw itself with a chance of one in ten, 50 draws would miss that only about
  // once in 200 runs.
  for (int i = 0; i < 50; ++i) EXPECT_NE(f[3]->GetNextRandomFlag(), f[3]);
  CPathObject* lone = MakePath();
  EXPECT_EQ(AddFlag(lone, 0.0f)->GetNextRandomFlag(), nullptr);
}

TEST_F(Paths, TheNearestPathFiltersByClassAndTiesKeepTheEarlierPath) {
  CPathObject* first = MakePath();
  AddFlag(first, 10.0f);
  CPathObject* second = MakePath();
  AddFlag(second, -10.0f);
  CPathObject* third = MakePath();
  AddFlag(third, 50.0f);
  // The path with this class is also the furthest away, so it can be returned only if the filter
  // removes the nearer ones.
  third->ModifyClass("Road");
  CBaseObject* walker = objects_->CreateObjectFromTemplateName("Null", nullptr);
  walker->SetPosition(0.0f, 0.0f, 0.0f);
  EXPECT_EQ(objects_->GetNearestPath(walker, nullptr), first);
  EXPECT_EQ(objects_->GetNearestPath(walker, ""), first);
  EXPECT_EQ(objects_->GetNearestPath(walker, "Road"), third);
  // The check above shows that the two nearer paths are not of class Road, and still neither is
  // returned: escaping the name with the minus is not enough to be chosen.
  EXPECT_EQ(objects_->GetNearestPath(walker, "-Road Nothing"), nullptr);
  EXPECT_EQ(objects_->GetNearestPath(nullptr, nullptr), nullptr);
}

TEST_F(Paths, RotationsKeepOnlyTheYAngleAndScalingDoesNothing) {
  CPathObject* path = MakePath();
  CFlagObject* flag = AddFlag(path, 0.0f);
  path->SetRotation(CVector3(10.0f, 20.0f, 30.0f));
  flag->SetRotation(CVector3(10.0f, 40.0f, 30.0f));
  EXPECT_FLOAT_EQ(path->Rotation.x, 0.0f);
  EXPECT_FLOAT_EQ(path->Rotation.y, 20.0f);
  EXPECT_FLOAT_EQ(flag->Rotation.z, 0.0f);
  EXPECT_FLOAT_EQ(flag->Rotation.y, 40.0f);
  path->SetScale(2.0f, 2.0f, 2.0f);
  flag->SetScale(CVector3(3.0f, 3.0f, 3.0f));
  EXPECT_FLOAT_EQ(path->Scale.x, 1.0f);
  EXPECT_FLOAT_EQ(flag->Scale.x, 1.0f);
}

TEST_F(Paths, CameraRotationRuleNeverKeepsARoll) {
  CCameraObject* camera = AddCamera(nullptr, 0.0f);
  struct Case {
    CVector3 in, out;
  } cases[] = {
      {{10, 20, 180}, {190, 160, 0}}, {{10, 20, 179.4f}, {10, 20, 0}}, {{-30, 400, 0}, {330, 40, 0}}};
  for (const Case& row : cases) {
    camera->SetRotation(row.in);
    EXPECT_NEAR(camera->Rotation.x, row.out.x, 1e-4f) << row.in.z;
    EXPECT_NEAR(camera->Rotation.y, row.out.y, 1e-4f) << row.in.z;
    EXPECT_EQ(camera->Rotation.z, 0.0f);
  }
  camera->SetScale(4.0f, 4.0f, 4.0f);
  EXPECT_FLOAT_EQ(camera->Scale.y, 1.0f);
}

TEST_F(Paths, CameraViewDistanceAndBoxFollowZoomAndFieldOfView) {
  CGlobalFeel globals{FEEL_SCOPE_GLOBAL, nullptr};
  CGlobalFeel* saved = gGlobalFeel;
  // The global now points at a local object, so it has to be put back before the test returns. The
  // checks in between are EXPECT and not ASSERT, as a failing ASSERT would leave early and keep a
  // dangling pointer.
  gGlobalFeel = &globals;
  globals.TPP_FOV = 60.0f;
  CCameraObject* camera = AddCamera(nullptr, 0.0f);
  EXPECT_FLOAT_EQ(camera->Camera_zoom, 30.0f);
  // The distance is the zoom divided by the tangent of half the field of view: 30 / tan(30°) =
  // 51.96. The box reaches half of that to the sides and runs from 0 to the full distance along z.
  EXPECT_NEAR(camera->GetViewDistance(), 51.96f, 0.01f);
  CBoundingBox box;
  camera->GetMyBoundingBox(box);
  EXPECT_NEAR(box.min.x, -25.98f, 0.01f);
  EXPECT_NEAR(box.max.y, 25.98f, 0.01f);
  EXPECT_FLOAT_EQ(box.min.z, 0.0f);
  EXPECT_NEAR(box.max.z, 51.96f, 0.01f);
  gGlobalFeel = saved;
}

TEST_F(Paths, CamerasOnASplineCameraPathBuildItsCurves) {
  CPathObject* path = MakePath(false, "CameraPath");
  // The type is set before any camera is added. The open curves are never requested explicitly
  // here; they come from adding, moving and turning the cameras.
  path->Path_type = CPathObject::PATH_SPLINE;
  CCameraObject* a = AddCamera(path, 0.0f);
  AddFlag(path, 5.0f);
  CCameraObject* b = AddCamera(path, 10.0f);
  a->SetRotation(CVector3(0.0f, 350.0f, 0.0f));
  b->SetRotation(CVector3(0.0f, 10.0f, 0.0f));
  EXPECT_EQ(a->GetNextCamera(), b);
  EXPECT_EQ(b->GetNextCamera(), nullptr);
  ASSERT_NE(path->GetPositionCurve(), nullptr);
  ASSERT_NE(path->GetAngleCurve(), nullptr);
  EXPECT_FLOAT_EQ(path->GetPositionCurve()->PointAt(1.0f).x, 10.0f);
  // The y angle is unwrapped against the previous key: 10 follows 350 as 370.
  EXPECT_FLOAT_EQ(path->GetAngleCurve()->PointAt(1.0f).y, 370.0f);
  // This is not the roll, which is 0 for both cameras; 30 is the zoom that a new camera starts
  // with.
  EXPECT_FLOAT_EQ(path->GetAngleCurve()->PointAt(0.0f).z, 30.0f);
  path->Path_looped = 1;
  // Writing Path_looped directly rebuilds nothing, so the curves have to be built again by hand.
  // The closed curve then ends where it began, at x = 0 instead of 10.
  path->BuildCameraCurves();
  EXPECT_EQ(path->GetPositionCurve()->GetType(), CCubicSpline3::SPLINE_CLOSED);
  EXPECT_FLOAT_EQ(path->GetPositionCurve()->PointAt(1.0f).x, 0.0f);
  // A camera outside a path changes nothing beyond itself.
  CCameraObject* free = AddCamera(nullptr, 1.0f);
  free->SetPosition(3.0f, 0.0f, 0.0f);
  EXPECT_EQ(free->GetNextCamera(), nullptr);
}

TEST_F(Paths, PropertyListsHoldTheirMembersInOrder) {
  EXPECT_EQ(Names(&GetClassPropertyList(PL_CFlagObject)),
            (std::vector<std::string>{"Flag_properties", "Play_script", "Play_script_for_flag"}));
  EXPECT_EQ(Names(&GetClassPropertyList(PL_CPathObject)),
            (std::vector<std::string>{"Path_properties", "s_pathobject_blk1_begin", "Path_type",
                                      "Path_looped", "Path_width", "Path_height", "Wall_path", "Camera_path",
                                      "Is_Band", "Collides_With_Characters", "Collides_With_Dynamic",
                                      "Collides_With_Camera", "s_pathobject_blk1_end"}));
  EXPECT_EQ(Names(&GetClassPropertyList(PL_CPathTemplate)),
            (std::vector<std::string>{"Camera_path", "Wall_path"}));
  EXPECT_EQ(Names(&GetClassPropertyList(PL_CCameraObject)),
            (std::vector<std::string>{"Camera_properties", "Camera_zoom"}));
  EXPECT_STREQ(gEAXEnvironmentValues[11], "Carpettedhallway");
  EXPECT_STREQ(gEAXEnvironmentValues[22], "Underwater");
  EXPECT_STREQ(gEAXEnvironmentValues[25], "Psychoric");
  EXPECT_STREQ(gEAXEnvironmentValues[52], "Icepalace Small Room");
  // The null entry after index 52 marks the end of the table, so a new name has to go in before
  // it.
  EXPECT_EQ(gEAXEnvironmentValues[53], nullptr);

  CPathObject* path = MakePath();
  path->Path_type = 1;
  path->Path_height = 12.5f;
  const std::string text = path->GetPropertyList()->WriteToString(path);
  EXPECT_NE(text.find("\n    Path_type 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n    Path_height 12.5"), std::string::npos) << text;
  // The block markers are entries of the property list, as checked above, but must not appear in
  // the written text.
  EXPECT_EQ(text.find("s_pathobject"), std::string::npos) << text;
  CFlagObject* flag = AddFlag(path, 0.0f);
  flag->Play_script.Set("Open()");
  EXPECT_NE(flag->GetPropertyList()->WriteToString(flag).find("Play_script Open()"), std::string::npos);
}

TEST_F(Paths, SavegameChunksRoundTripFieldByField) {
  CPathObject* path = MakePath(true);
  path->Path_type = 1;
  path->Path_width = 3.5f;
  path->Path_height = 41.0f;
  path->Is_Band = 1;
  path->Collides_With_Camera = 1;
  CFlagObject* flag = AddFlag(path, 0.0f);
  flag->Play_script.Set("Jump()");
  flag->Play_script_for_flag = 1;
  CCameraObject* camera = AddCamera(nullptr, 0.0f);
  camera->Camera_zoom = 45.0f;

  ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_WRITE, "objects", "sav", "backup"));
  path->SerializeSavegame(0);
  flag->SerializeSavegame(0);
  camera->SerializeSavegame(0);
  ASSERT_TRUE(gChunkSaver.Close());
  const std::string bytes = ReadFile(dir_ / "Backup/objects.sav");
  const std::string block = Payload(bytes, "po_1");
  ASSERT_EQ(block.size(), 44u);
  // Builds a 32-bit value from four bytes, lowest first, whatever the byte order of the machine.
  // The argument is an offset in bytes, not a field number.
  auto word = [&block](int at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(block[at + i])) << (8 * i);
    return v;
  };
  EXPECT_EQ(word(4), 1u);  // Path_type
  EXPECT_EQ(word(8), 1u);  // Path_looped
  float width;
  const uint32_t widthBits = word(12);
  std::memcpy(&width, &widthBits, 4);
  EXPECT_FLOAT_EQ(width, 3.5f);
  EXPECT_EQ(word(28), 1u);  // Is_Band
  // This member is not set by the test, so the stored 1 is the value the path was created with.
  EXPECT_EQ(word(32), 1u);  // Collides_With_Characters
  EXPECT_EQ(word(40), 1u);  // Collides_With_Camera
  // The script is stored with its terminating zero, seven bytes for six characters. The explicit
  // length is needed because a string built from the literal alone would stop before the zero.
  EXPECT_EQ(Payload(bytes, "plSc"), std::string("Jump()\0", 7));
  EXPECT_EQ(Payload(bytes, "plSF").size(), 4u);
  EXPECT_EQ(Payload(bytes, "camz").size(), 4u);

  // These members are overwritten so that the saved values can return only by way of the file.
  path->Path_type = 0;
  path->Path_width = 0.0f;
  path->Path_looped = 0;
  path->Is_Band = 0;
  flag->Play_script.Clear();
  flag->Play_script_for_flag = 0;
  camera->Camera_zoom = 1.0f;
  ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_READ, "objects", "sav", "backup"));
  // The same method reads or writes depending on the mode in which the saver was opened. Objects
  // are read back in the order they were written.
  path->SerializeSavegame(0);
  flag->SerializeSavegame(0);
  camera->SerializeSavegame(0);
  gChunkSaver.Close();
  EXPECT_EQ(path->Path_type, 1);
  EXPECT_EQ(path->Path_looped, 1);
  EXPECT_FLOAT_EQ(path->Path_width, 3.5f);
  EXPECT_FLOAT_EQ(path->Path_height, 41.0f);
  EXPECT_EQ(path->Is_Band, 1);
  EXPECT_STREQ(flag->Play_script.c_str(), "Jump()");
  EXPECT_EQ(flag->Play_script_for_flag, 1);
  EXPECT_FLOAT_EQ(camera->Camera_zoom, 45.0f);
}

TEST_F(Paths, RestoringListsAfterALoadPutsFlagsAndPathsBack) {
  CPathObject* path = MakePath();
  CFlagObject* flag = AddFlag(path, 0.0f);
  // Taking both off their lists by hand imitates objects whose members are loaded but which are
  // not registered yet.
  objects_->RemoveObjectFromPathsList(path);
  objects_->RemoveObjectFromFlagsList(flag);
  path->RestoreListsAfterLoad();
  flag->RestoreListsAfterLoad();
  EXPECT_TRUE(objects_->GetPathsList().Contains(path));
  EXPECT_TRUE(objects_->GetFlagsList().Contains(flag));
  // The box was never asked for in this test, so restoring the path also brings its bounds up to
  // date.
  EXPECT_FALSE(path->AreBoundsDirty());
}

TEST_F(Paths, DebugBatchesOfALongPathStayWithinTheirSize) {
  struct Case {
    int flags;
    bool wall, looped;
  } cases[] = {{3000, false, true}, {3000, true, false}, {2, false, false}};
  for (const Case& row : cases) {
    CPathObject* path = MakePath(row.looped);
    path->Wall_path = row.wall ? 1 : 0;
    for (int i = 0; i < row.flags; ++i) AddFlag(path, 10.0f * static_cast<float>(i));
    const std::vector<CPathObject::CDrawBatch> batches = path->BuildDebugBatches();
    size_t lineVertices = 0, shapes = 0;
    for (const CPathObject::CDrawBatch& batch : batches) {
      EXPECT_LE(batch.vertices.size(), static_cast<size_t>(CPathObject::kDrawBatchVertices));
      // Indices count from the start of their own batch, so each must stay below that batch's
      // vertex count and not the total.
      for (uint16_t index : batch.indices) ASSERT_LT(index, batch.vertices.size());
      // A batch without indices belongs to the line. Indexed batches hold the shapes, one per
      // segment, with 4 vertices for a wall and 3 otherwise.
      if (batch.indices.empty()) {
        lineVertices += batch.vertices.size();
      } else {
        shapes += batch.vertices.size() / (row.wall ? 4 : 3);
      }
    }
    const size_t segments = static_cast<size_t>(row.flags - 1 + (row.looped ? 1 : 0));
    EXPECT_EQ(shapes, segments) << row.flags;
    // The line's pieces share their joining vertices.
    const size_t linePieces = (segments + 1 + CPathObject::kDrawBatchVertices - 2) /
                              static_cast<size_t>(CPathObject::kDrawBatchVertices - 1);
    // An unbroken line has one vertex more than it has segments, and each piece after the first
    // repeats the vertex where it joins. Two flags give one segment, one piece and 2 vertices.
    EXPECT_EQ(lineVertices, segments + 1 + (linePieces - 1)) << row.flags;
    // The flags lie at height 0, so the drawing is raised 2.5 units above them.
    EXPECT_FLOAT_EQ(batches.front().vertices.front().y, 2.5f);
  }
}

}  // namespace
}  // namespace test
