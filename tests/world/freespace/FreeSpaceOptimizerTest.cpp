// The static-model optimiser: which boxes of the free-space map merge into one element group, the log of
// its run, the group table it leaves (emptied slots skipped by saving and loading), and its place in the
// map's build and in the renumbering of object ids.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "tests/world/freespace/FreeSpaceFixture.h"
#include "world/freespace/FSMBuild.h"
#include "world/freespace/FSMOptimizer.h"

namespace {

class FreeSpaceOptimizer : public test::FreeSpaceFixture {
 protected:
  // A unit box (10 game units on each side) centred at the point, turned about y by the angle.
  CFSMBoxElement* UnitBox(const CVector3& at, float degrees = 0.0f) {
    const float a = degrees * 3.14159265f / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    const Matrix m(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, at.x, at.y, at.z, 1);
    return AddBox({0, 0, 0}, {10, 10, 10}, m);
  }
  // Runs the optimiser over the list; the lines it logged.
  std::vector<std::string> Optimize() {
    NewLines();
    CFSMOptimizer optimizer(*map_);
    optimizer.Optimize(Root());
    std::vector<std::string> lines;
    for (auto& line : NewLines()) lines.push_back(line.second);
    return lines;
  }
  // The number of distinct groups the box elements ended in.
  int Groups() {
    std::set<const CFSMElementGroup*> groups;
    for (CFSMElement* e = Root()->Next.get(); e; e = e->Next.get()) {
      EXPECT_NE(e->Group, nullptr) << e->Index;
      groups.insert(e->Group);
    }
    return static_cast<int>(groups.size());
  }
  static int ModelsAfter(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
      int n = -1;
      if (line.find(" models after opimizing") == std::string::npos) continue;
      if (std::sscanf(line.c_str(), "FSM: %d", &n) == 1) return n;
    }
    return -1;
  }
};

TEST_F(FreeSpaceOptimizer, BoxesMergeOnlyWhenTheyFillTheBoxAroundThem) {
  struct {
    const char* what;
    std::vector<CVector3> at;
    std::vector<float> turn;
    int ladder;  // index of a ladder box, or -1
    int groups;
  } cases[] = {
      {"side by side", {{100, 0, 100}, {110, 0, 100}}, {0, 0}, -1, 1},
      {"side by side along z, far from the first", {{3000, 50, 3000}, {3000, 50, 3010}}, {0, 0}, -1, 1},
      {"touching only at an edge", {{100, 0, 100}, {110, 0, 110}}, {0, 0}, -1, 2},
      {"a ladder beside a box", {{100, 0, 100}, {110, 0, 100}}, {0, 0}, 1, 2},
      {"one turned by 45 degrees", {{100, 0, 100}, {110, 0, 100}}, {0, 45}, -1, 2},
      {"both turned alike", {{100, 0, 100}, {100 + 7.0710678f, 0, 100 + 7.0710678f}}, {45, 45}, -1, 1},
      {"three in a row", {{100, 0, 100}, {110, 0, 100}, {120, 0, 100}}, {0, 0, 0}, -1, 1},
      {"stacked", {{100, 0, 100}, {100, 10, 100}}, {0, 0}, -1, 1},
      {"apart", {{100, 0, 100}, {130, 0, 100}}, {0, 0}, -1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    map_->Reset();
    std::vector<CFSMBoxElement*> boxes;
    for (size_t i = 0; i < c.at.size(); ++i) boxes.push_back(UnitBox(c.at[i], c.turn[i]));
    if (c.ladder >= 0) boxes[c.ladder]->AddKindFlags(CFSMElement::KIND_FLAG_LADDER);
    const std::vector<std::string> lines = Optimize();
    EXPECT_EQ(Groups(), c.groups);
    // The models left are the groups left in the table, emptied slots not counted.
    EXPECT_EQ(ModelsAfter(lines), c.groups);
    EXPECT_EQ(map_->GetGroupCount(), c.groups);
    // Every group holds each of its elements once, and each of them refers to it.
    size_t members = 0;
    for (const auto& group : map_->Groups) {
      if (!group) continue;
      members += group->Members.size();
      for (const CFSMElement* e : group->Members) EXPECT_EQ(e->Group, group.get());
      EXPECT_EQ(map_->FindGroup(group->Id), group.get());
    }
    EXPECT_EQ(members, c.at.size());
  }
}

// Three in a row: the first boxes pair up, the last phase joins the third; its box spans all three.
TEST_F(FreeSpaceOptimizer, ThreeInARowEndInOneGroupSpanningThemAndLeaveAnEmptiedSlot) {
  UnitBox({100, 0, 100});
  UnitBox({110, 0, 100});
  UnitBox({120, 0, 100});
  const std::vector<std::string> lines = Optimize();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "FSM: 3 models before opimizing"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "FSM: 1 models after opimizing"), lines.end());
  ASSERT_EQ(map_->Groups.size(), 2u);  // the model absorbed in the last phase left its slot empty
  const CFSMElementGroup* kept = Root()->Next->Group;
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(map_->Groups[kept->Id].get(), kept);
  EXPECT_EQ(map_->Groups[1 - kept->Id], nullptr);
  const float length = kept->BoxMax.x - kept->BoxMin.x;
  EXPECT_NEAR(length, 30.0f, 1e-3f);
  EXPECT_NEAR(kept->BoxMax.z - kept->BoxMin.z, 10.0f, 1e-3f);
}

TEST_F(FreeSpaceOptimizer, ARunLogsItsPhasesAndAListWithoutBoxesHasNoModels) {
  auto terrain = std::make_unique<CFSMTerrainElement>();
  Add(std::move(terrain));
  const std::vector<std::string> lines = Optimize();
  const std::vector<std::string> expected = {
      "FSM: Optimalization started...", "FSM: Prepare neighbour list = ", "FSM: Prepare layer list:  = ",
      "FSM: Prepare model list:  = ",   "FSM: Optimize model list:  = ",  "FSM: 0 models before opimizing",
      "FSM: 0 models after opimizing"};
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i >= 1 && i <= 4) {
      // The phase's name, then seconds with three decimals.
      EXPECT_EQ(lines[i].rfind(expected[i], 0), 0u) << lines[i];
      double seconds = -1;
      EXPECT_EQ(std::sscanf(lines[i].c_str() + expected[i].size(), "%lf sec.", &seconds), 1) << lines[i];
      EXPECT_EQ(lines[i].substr(lines[i].size() - 9, 1), ".") << lines[i];
    } else {
      EXPECT_EQ(lines[i], expected[i]);
    }
  }
  EXPECT_EQ(map_->GetGroupCount(), 0);
  EXPECT_EQ(Root()->Next->Group, nullptr);
}

// A built map with an emptied slot saves, loads back with its groups, and enters the physics world.
TEST_F(FreeSpaceOptimizer, AnOptimisedMapSavesAndLoadsItsGroups) {
  UnitBox({100, 0, 100});
  UnitBox({110, 0, 100});
  UnitBox({120, 0, 100});
  UnitBox({500, 0, 500});
  Optimize();
  Enter();
  ASSERT_EQ(map_->GetGroupCount(), 2);
  LoadBytes(SaveBytes());
  EXPECT_EQ(map_->GetGroupCount(), 2);
  EXPECT_EQ(Groups(), 2);
  const CFSMElementGroup* row = Root()->Next->Group;
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->Members.size(), 3u);
  EXPECT_NEAR(row->BoxMax.x - row->BoxMin.x, 30.0f, 1e-3f);
  EXPECT_NE(row->Model, nullptr);  // one box in the world for the three
}

// The build groups side-by-side obstacle boxes; renumbering the objects builds the map again, so the
// elements name the new ids.
TEST_F(FreeSpaceOptimizer, TheBuildGroupsObstacleBoxesAndRenumberingRebuildsTheMap) {
  CBaseObject* first = manager_->CreateObjectFromTemplateName("Flag", nullptr);
  ASSERT_NE(first, nullptr);
  CMeshTemplate* plate = FaceTemplate(5.0f);
  plate->Collision_Type = 1;  // "Static BBox"
  CMeshObject* a = Object("A", plate, {1000, 0, 1000});
  CMeshObject* b = Object("B", plate, {1010, 0, 1000});
  BuildFreeSpaceMap(*map_, *manager_);
  ASSERT_NE(Root()->Next, nullptr);
  ASSERT_NE(Root()->Next->Next, nullptr);
  EXPECT_NE(Root()->Next->Group, nullptr);
  EXPECT_EQ(Root()->Next->Group, Root()->Next->Next->Group);
  // The first object goes; renumbering gives the plates lower ids, which the rebuilt map names.
  const std::set<int32_t> before{a->id, b->id};
  manager_->DeleteObject(first);
  manager_->RenumberObjectIds();
  const std::set<int32_t> after{a->id, b->id};
  ASSERT_NE(before, after);
  std::set<int32_t> named;
  for (CFSMElement* e = Root()->Next.get(); e; e = e->Next.get()) named.insert(e->ObjectId);
  EXPECT_EQ(named, after);
  EXPECT_NE(Root()->Next->Group, nullptr);
}

// The demo level's map, made by its data tool with the optimiser: every group loads with its members and
// its model, and none stands in the gate (its boxes are kept out of the map, so the camera passes them).
TEST_F(FreeSpaceOptimizer, TheDemoMapsGroupsLoadAndTheGateIsOutOfThem) {
  LoadBytes(test::ReadFile(std::string(ENGINE_SOURCE_DIR) + "/data/scenes/demo.scene/freespacemap.data"));
  int groups = 0;
  for (const auto& group : map_->Groups) {
    if (!group) continue;
    ++groups;
    EXPECT_FALSE(group->Members.empty());
    EXPECT_NE(group->Model, nullptr);
    const float x = group->GroupMatrix.m[3][0], z = group->GroupMatrix.m[3][2];
    EXPECT_FALSE(std::fabs(x - 3950.0f) <= 25.0f && std::fabs(z - 4070.0f) <= 1.0f) << x << " " << z;
  }
  EXPECT_GT(groups, 0);
}

}  // namespace
