// The scene object's record: id, defaults and matrices, property text, names, and what deletion leaves.

#include "scene/BaseObject.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/scene/SceneFixture.h"

namespace {

using BaseObject = test::SceneFixture;

// Builds objects in the fixture's scene, changes them, and checks both sides of the result: the
// object's own fields and what the manager finds by id, by name or by pointer. Tests that look at
// lookups repeat them after a change, so an index entry left behind shows up as a wrong hit.
// Objects hang in a tree under Root(), and deletion or a change of parent is checked for the whole
// branch. Matrices are compared row by row, with the translation in row 3.
void ExpectRow(const Matrix& m, int row, float a, float b, float c, float d, const char* what) {
  EXPECT_FLOAT_EQ(m.m[row][0], a) << what << " row " << row;
  EXPECT_FLOAT_EQ(m.m[row][1], b) << what << " row " << row;
  EXPECT_FLOAT_EQ(m.m[row][2], c) << what << " row " << row;
  EXPECT_FLOAT_EQ(m.m[row][3], d) << what << " row " << row;
}

TEST_F(BaseObject, NewObjectTakesTheCounterAndStartsWithItsDefaultsAndValidMatrices) {
  // The counter holds the id that the next object takes, so it has to be read before the object is
  // built.
  const int32_t counter = CObjectManager::GetObjectIdCounter();
  // Plain new instead of the fixture's Make, so the values below are the constructor's own.
  auto* object = new CBaseObject();
  EXPECT_EQ(object->GetId(), counter);
  EXPECT_EQ(CObjectManager::GetObjectIdCounter(), counter + 1);
  // The constructor has already entered the object in the id index; no call to add it comes in
  // between.
  EXPECT_EQ(manager_->FindObjectByID(counter), object);

  EXPECT_STREQ(object->GetClassName(), "CBaseObject");
  EXPECT_EQ(object->GetItemKind(), 2);
  EXPECT_EQ(object->GetType(), 0u);
  EXPECT_STREQ(object->Name, "");
  EXPECT_EQ(object->Position.x, 4000.0f);
  EXPECT_EQ(object->Position.y, 0.0f);
  EXPECT_EQ(object->Position.z, 4000.0f);
  EXPECT_EQ(object->Position.w, 1.0f);
  EXPECT_EQ(object->Scale.x, 1.0f);
  EXPECT_EQ(object->Scale.y, 1.0f);
  EXPECT_EQ(object->Scale.z, 1.0f);
  EXPECT_EQ(object->Fog_enabled, 1);
  EXPECT_EQ(object->Hidden, 0);
  EXPECT_STREQ(object->Difficulty_levels, "0123456789");
  EXPECT_EQ(object->stateFlags, CBaseObject::STATE_COLLISION_ENABLED);
  EXPECT_TRUE(object->IsCollisionEnabled());
  EXPECT_FALSE(object->IsSelected());
  EXPECT_EQ(object->fade.level, 1);
  EXPECT_EQ(object->fade.suppressed, 0);
  EXPECT_EQ(object->fade.distance, FLT_MAX);
  EXPECT_EQ(object->fade.ratio, 1.0f);
  EXPECT_EQ(object->blend.channels[0].active, 0);
  EXPECT_EQ(object->blend.channels[1].active, 0);
  for (int32_t cell : object->cellRange) EXPECT_EQ(cell, -1);
  EXPECT_EQ(object->drawColour.w, 1.0f);

  // Nothing has called UpdateLocation yet, so these matrices must already match the default
  // position: no turn, scale 1, and (4000, 0, 4000) in row 3.
  for (const Matrix* m : {&object->locationMatrix, &object->renderMatrix}) {
    ExpectRow(*m, 0, 1, 0, 0, 0, "global");
    ExpectRow(*m, 1, 0, 1, 0, 0, "global");
    ExpectRow(*m, 2, 0, 0, 1, 0, "global");
    ExpectRow(*m, 3, 4000, 0, 4000, 1, "global");
  }
  // The inverse of a pure translation only changes its sign: 4000 becomes -4000.
  for (const Matrix* m : {&object->inverseLocationMatrix, &object->inverseRenderMatrix}) {
    ExpectRow(*m, 0, 1, 0, 0, 0, "inverse");
    ExpectRow(*m, 3, -4000, 0, -4000, 1, "inverse");
  }
  delete object;
}

TEST_F(BaseObject, PropertyTextStartsWithNameAndPlacementAndLeavesOutMarkersAndHeading) {
  CBaseObject* object = Make("Barrel");
  object->Object_usable = 2;
  const std::string text = object->GetPropertyList()->WriteToString(object);
  // rfind with start 0 can match only at the very beginning, so a result of 0 means that the text
  // starts with these two properties in this order.
  EXPECT_EQ(text.rfind("    Name Barrel\n    Position ", 0), 0u) << text;
  const size_t rotation = text.find("\n    Rotation ");
  const size_t scale = text.find("\n    Scale ");
  ASSERT_NE(rotation, std::string::npos) << text;
  EXPECT_LT(rotation, scale);
  // The line breaks on both sides make this match a whole line; a value of 20 would not pass for
  // 2.
  EXPECT_NE(text.find("\n    Object_usable 2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n    Difficulty_levels 0123456789\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("s_baseobject"), std::string::npos) << text;
  EXPECT_EQ(text.find("Object_properties"), std::string::npos) << text;
  // Counting line breaks counts written properties, 21 - 3 = 18, so adding a property to the list
  // changes this number.
  EXPECT_EQ(Count(text, "\n"), 18) << text;  // 21 descriptors, two markers and the heading unwritten
}

TEST_F(BaseObject, SetIdMovesTheIndexEntryAndKeepsBothHoldersOfOneId) {
  CBaseObject* a = Make();
  CBaseObject* b = Make();
  const int32_t old = a->GetId();
  a->SetId(500);
  EXPECT_EQ(manager_->FindObjectByID(500), a);
  // The entry under the old id has to go, or the lookup would return an object that no longer has
  // that id.
  EXPECT_EQ(manager_->FindObjectByID(old), nullptr);
  b->SetId(500);
  CBaseObject* found = manager_->FindObjectByID(500);
  // With two holders of one id, which of them is found is left open.
  EXPECT_TRUE(found == a || found == b);
  // Removal must match the object and not just the id; otherwise deleting one holder would also
  // lose the other's entry.
  Delete(a);
  EXPECT_EQ(manager_->FindObjectByID(500), b);
  EXPECT_EQ(manager_->FindObjectByID(123456), nullptr);  // an unknown id finds nothing
}

// A wanted name that ends in a number counts up from it (Box7 gives Box8, or Box9 if that is taken
// too); one without a number gets -0, then -1 and so on. The new name keeps the spelling of the
// object already there, so CRATE becomes Crate-0.
TEST_F(BaseObject, ATakenNameGetsTheNextFreeNameOfItsSeries) {
  struct Case {
    std::vector<const char*> taken;
    const char* wanted;
    const char* given;
  };
  const Case cases[] = {
      {{"Box"}, "Box", "Box-0"},
      {{"Box7"}, "Box7", "Box8"},
      {{"Box", "Box-0", "Box-1"}, "Box", "Box-2"},
      {{"Box7", "Box8"}, "Box7", "Box9"},
      {{"Crate"}, "CRATE", "Crate-0"},  // names match without regard to case
      {{"Lamp-9"}, "Lamp-9", "Lamp-10"},
  };
  for (const Case& c : cases) {
    std::vector<CBaseObject*> objects;
    for (const char* name : c.taken) objects.push_back(Make(name));
    CBaseObject* object = Make(c.wanted);
    EXPECT_STREQ(object->Name, c.given) << c.wanted;
    EXPECT_EQ(manager_->FindObjectByName(c.given), object) << c.wanted;
    objects.push_back(object);
    // Names must be free again for the next case: a leftover Box would cause the third case's own
    // first Box to be renamed.
    for (CBaseObject* o : objects) Delete(o);
  }
  // One line for each of the six cases, however many taken names were skipped on the way to the
  // free one.
  EXPECT_EQ(Count(Lines(), "already exists! Renaming to"), 6);
}

TEST_F(BaseObject, ARenameLogsTheClashWithBothNames) {
  Make("Door");
  Make("Door");
  const std::string lines = Lines();
  EXPECT_NE(lines.find("Object named Door already exists! Renaming to Door-0"), std::string::npos) << lines;
}

TEST_F(BaseObject, LongNamesStayUniqueWithinFiftyNineCharacters) {
  const std::string base(70, 'x');
  std::vector<CBaseObject*> objects;
  std::set<std::string> names;
  // The first object keeps the bare name and the other 13 take -0 to -12, so -10 arrives at i =
  // 11.
  for (int i = 0; i < 14; ++i) {  // crosses -9 to -10, where the suffix grows
    CBaseObject* object = Make(base.c_str());
    const std::string name = object->Name;
    EXPECT_LE(name.size(), 59u) << i;
    EXPECT_TRUE(names.insert(name).second) << "duplicate " << name;
    EXPECT_EQ(manager_->FindObjectByName(object->Name), object) << name;
    objects.push_back(object);
  }
  EXPECT_EQ(names.count(base.substr(0, 59)), 1u);  // the first keeps the cut name itself
  // The suffix replaces the end of the name instead of being added to it: 57 + 2 and 56 + 3
  // characters both make 59.
  EXPECT_EQ(names.count(base.substr(0, 57) + "-0"), 1u);
  EXPECT_EQ(names.count(base.substr(0, 56) + "-12"), 1u);
}

TEST_F(BaseObject, RenameCutsAtFiftyNineCharactersAndWritesNothingPastName) {
  CBaseObject* object = Make();
  const std::string longName(300, 'n');
  object->Rename(longName.c_str());
  EXPECT_EQ(std::strlen(object->Name), 59u);
  EXPECT_EQ(object->Position.x, 4000.0f);  // the field behind Name
  // The index holds the cut name, so the lookup uses the first 59 characters.
  EXPECT_EQ(manager_->FindObjectByName(longName.substr(0, 59).c_str()), object);
  // A null name empties Name and also takes the old name out of the index.
  object->Rename(nullptr);
  EXPECT_STREQ(object->Name, "");
  EXPECT_EQ(manager_->FindObjectByName(longName.substr(0, 59).c_str()), nullptr);
}

TEST_F(BaseObject, DeletingAParentRemovesTheSubtreeFromBothIndexes) {
  // The sizes are compared as differences, since the scene may already hold entries.
  const int32_t ids = manager_->GetIdIndexSize();
  const int32_t names = manager_->GetNameIndexSize();
  CBaseObject* parent = Make("Cart");
  CBaseObject* wheel = Make("Wheel", parent);
  CBaseObject* bolt = Make("Bolt", wheel);
  CBaseObject* sibling = Make("Horse");
  const std::vector<CBaseObject*> subtree = {parent, wheel, bolt};
  std::vector<int32_t> subtreeIds;
  // The ids are copied now because the objects can't be read after the deletion.
  for (CBaseObject* o : subtree) subtreeIds.push_back(o->GetId());
  // The deepest object goes on the update list, so deleting its grandparent has to clear that list
  // as well.
  manager_->AddObjectToUpdateList(bolt);

  Delete(parent);
  for (int32_t id : subtreeIds) EXPECT_EQ(manager_->FindObjectByID(id), nullptr) << id;
  for (const char* name : {"Cart", "Wheel", "Bolt"})
    EXPECT_EQ(manager_->FindObjectByName(name), nullptr) << name;
  for (CBaseObject* o : subtree) EXPECT_FALSE(manager_->IsObjectPointerValid(o));
  EXPECT_FALSE(manager_->IsObjectPointerValid(nullptr));
  EXPECT_TRUE(manager_->GetUpdateList().IsEmpty());
  EXPECT_TRUE(manager_->IsObjectPointerValid(sibling));
  // Four objects were added and three went with the parent, which leaves the sibling.
  EXPECT_EQ(manager_->GetIdIndexSize(), ids + 1);
  EXPECT_EQ(manager_->GetNameIndexSize(), names + 1);
  // Being both first and last shows that the root's child list was closed up again round the
  // sibling.
  EXPECT_EQ(Root()->objfirst, sibling);
  EXPECT_EQ(Root()->objlast, sibling);
}

// A writer's liveness batch answers from one set: it still sees what is destroyed and added meanwhile,
// and a detached object stays not live, as outside the batch.
TEST_F(BaseObject, ALivenessBatchGivesTheAnswersOfTheWalk) {
  CBaseObject* cart = Make("Cart");
  CBaseObject* wheel = Make("Wheel", cart);
  CBaseObject* horse = Make("Horse");
  // Its constructor gives it an id entry, but it has no place in the tree, and that is what makes
  // it not live.
  CBaseObject detached;
  manager_->BeginLivenessBatch();
  manager_->BeginLivenessBatch();  // batches nest
  EXPECT_TRUE(manager_->IsObjectPointerValid(wheel));
  EXPECT_TRUE(manager_->IsObjectPointerValid(Root()));
  EXPECT_FALSE(manager_->IsObjectPointerValid(&detached));
  // Inside a batch the deletion must take the whole subtree out of the set, so the wheel goes
  // along with the cart.
  Delete(cart);
  EXPECT_FALSE(manager_->IsObjectPointerValid(cart));
  EXPECT_FALSE(manager_->IsObjectPointerValid(wheel));
  EXPECT_TRUE(manager_->IsObjectPointerValid(horse));
  CBaseObject* late = Make("Late", horse);
  EXPECT_TRUE(manager_->IsObjectPointerValid(late));
  // This ends only the inner batch; the deletion that follows still happens inside the outer one.
  manager_->EndLivenessBatch();
  Delete(late);
  EXPECT_FALSE(manager_->IsObjectPointerValid(late));
  manager_->EndLivenessBatch();
  EXPECT_TRUE(manager_->IsObjectPointerValid(horse));
  EXPECT_FALSE(manager_->IsObjectPointerValid(late));
}

TEST_F(BaseObject, ATemplateCountsItsLiveObjectsAndNamesThem) {
  test::CCrateTemplate& standard = Template("Crate");
  test::CCrateTemplate& unique = Template("Chest", CBaseTemplate::UNIQUE_ONE_INSTANCE);
  CBaseObject* crate = manager_->CreateObjectFromTemplateObject(&standard, nullptr);
  CBaseObject* chest = manager_->CreateObjectFromTemplateObject(&unique, nullptr);
  ASSERT_TRUE(crate && chest);
  // An ordinary template adds the object's id to its name, while a unique one gives its name
  // unchanged.
  EXPECT_EQ(std::string(crate->Name), "Crate-" + std::to_string(crate->GetId()));
  EXPECT_STREQ(chest->Name, "Chest");
  EXPECT_EQ(crate->GetTemplate(), &standard);
  EXPECT_EQ(standard.GetReferenceCount(), 1);
  Delete(crate);
  Delete(chest);
  EXPECT_EQ(standard.GetReferenceCount(), 0);
  EXPECT_EQ(unique.GetReferenceCount(), 0);
}

TEST_F(BaseObject, MovingToAnotherParentKeepsTheWorldTransform) {
  CBaseObject* parent = Make();
  parent->Position = Vector(100.0f, 20.0f, -50.0f, 1.0f);
  parent->Rotation = Vector(0.0f, 90.0f, 0.0f, 1.0f);
  parent->Scale = Vector(2.0f, 2.0f, 2.0f, 1.0f);
  // The parent's matrices must be up to date before the child's are computed from them.
  parent->UpdateLocation(true, true);
  CBaseObject* child = Make(nullptr, parent);
  child->Position = Vector(5.0f, 0.0f, 0.0f, 1.0f);
  child->UpdateLocation(true, true);
  const Matrix world = child->renderMatrix;
  // The parent's scale makes the child's offset 5 * 2 = 10, and 90 degrees about y turns +x into
  // -z: z = -50 - 10 = -60.
  ExpectRow(world, 3, 100.0f, 20.0f, -60.0f, 1.0f, "child under the parent");

  // A null parent means the root.
  child->ChangeParent(nullptr);
  EXPECT_EQ(child->belongsTo, Root());
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(child->renderMatrix.m[r][c], world.m[r][c], 1e-3f) << r << c;
  }
  // The child's own scale was 1 and its turn 0; it now carries the parent's 2 and 90 degrees
  // itself.
  EXPECT_NEAR(child->Scale.x, 2.0f, 1e-5f);
  EXPECT_NEAR(child->Rotation.y, 90.0f, 1e-3f);

  child->ChangeParent(child);  // itself: refused
  EXPECT_EQ(child->belongsTo, Root());
  CBaseObject* grandchild = Make(nullptr, child);
  // Accepting this would close a loop in the tree, with each object above the other.
  child->ChangeParent(grandchild);  // its own subtree: refused
  EXPECT_EQ(child->belongsTo, Root());
  EXPECT_EQ(grandchild->belongsTo, child);
}

}  // namespace
