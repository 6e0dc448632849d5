// The object tree: child order, reordering, moving between parents, the schematic layout, unlinking,
// deleting and duplicating subtrees.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "tests/scene/SceneFixture.h"

namespace {

using test::ExpectSameMatrix;

using Hierarchy = test::SceneFixture;

// The children's names, first to last; the chain is also walked backwards and every link checked.
std::string Chain(const CBaseObject* parent) {
  std::string names;
  // The checks in here are EXPECT_ and not ASSERT_, because ASSERT_ returns without a value and so
  // cannot stand in a function that returns a string. The walk goes on after a broken link, and
  // the caller still gets the names.
  std::vector<const CBaseObject*> forward;
  for (const CBaseObject* c = parent->objfirst; c; c = c->next) {
    EXPECT_EQ(c->belongsTo, parent) << c->Name;
    if (!c->next) {
      EXPECT_EQ(c, parent->objlast) << c->Name;
    }
    forward.push_back(c);
    // The space goes in front of a name once something stands before it, so three children give "A
    // B C" with no space at either end, and a parent without children gives an empty string.
    names += names.empty() ? "" : " ";
    names += c->Name;
  }
  std::vector<const CBaseObject*> backward;
  // Each step back is inserted at the front, so a sound chain gives the order of the forward walk
  // and the two vectors can be compared whole. A prev link that skips or repeats a child shows as
  // a difference.
  for (const CBaseObject* c = parent->objlast; c; c = c->prev) backward.insert(backward.begin(), c);
  EXPECT_EQ(forward, backward) << names;
  // Without children the forward loop never looks at objlast, so the end pointer gets its own
  // check.
  if (forward.empty()) {
    EXPECT_EQ(parent->objlast, nullptr);
  }
  return names;
}

// AddChild picks the place from the type bits: an object with TYPE_ITEM goes before the first
// child, so a later item stands ahead of an earlier one, and the mesh is appended.
TEST_F(Hierarchy, ItemsGoToTheFrontAndOtherKindsToTheEnd) {
  CBaseObject* parent = Make("Parent");
  // Made with new instead of Make, because the type bits have to be set before the object is
  // linked to its parent.
  CBaseObject* item = new CBaseObject();
  item->typeBits |= TYPE_ITEM;
  item->Rename("item");
  parent->AddChild(item);
  CBaseObject* mesh = new CBaseObject();
  mesh->typeBits |= TYPE_MESH;
  mesh->Rename("mesh");
  parent->AddChild(mesh);
  EXPECT_EQ(Chain(parent), "item mesh");
  CBaseObject* item2 = new CBaseObject();
  // With both bits set the item bit decides, so item2 goes to the front although it is a mesh as
  // well.
  item2->typeBits |= TYPE_ITEM | TYPE_MESH;
  item2->Rename("item2");
  parent->AddChild(item2);
  EXPECT_EQ(Chain(parent), "item2 item mesh");
}

// SetLastChild turns the chain like a ring instead of moving one child: in A B C D, making B the
// last brings what stood behind it to the front, which gives C D A B and not A C D B.
// SetChildAfter moves the one child: A behind C in A B C gives B C A. A request that is already
// met, or a child placed behind itself, leaves the chain as it was.
TEST_F(Hierarchy, ReorderingChildren) {
  struct Case {
    const char* what;
    int children;
    // The operation: SetLastChild of `child` (after = -2), else SetChildAfter (child, after or null at -1).
    int child;
    int after;
    const char* chain;
  } cases[] = {
      {"B becomes the last", 4, 1, -2, "C D A B"}, {"the last stays", 4, 3, -2, "A B C D"},
      {"C to the front", 3, 2, -1, "C A B"},       {"A behind C", 3, 0, 2, "B C A"},
      {"already behind", 3, 1, 0, "A B C"},        {"already first", 3, 0, -1, "A B C"},
      {"behind itself", 3, 1, 1, "A B C"},
  };
  for (const Case& c : cases) {
    CBaseObject* parent = Make();
    std::vector<CBaseObject*> kids;
    for (int i = 0; i < c.children; ++i)
      kids.push_back(Make(std::string(1, static_cast<char>('A' + i)).c_str(), parent));
    // The -2 has to be tested first, since the other branch takes a negative index for "no
    // predecessor" and passes null, which means the front.
    if (c.after == -2) {
      parent->SetLastChild(kids[c.child]);
    } else {
      parent->SetChildAfter(kids[c.child], c.after < 0 ? nullptr : kids[c.after]);
    }
    EXPECT_EQ(Chain(parent), c.chain) << c.what;
    Delete(parent);
  }
}

TEST_F(Hierarchy, ReorderingRefusesObjectsOfAnotherParent) {
  CBaseObject* parent = Make("P");
  CBaseObject* a = Make("A", parent);
  Make("B", parent);
  CBaseObject* stranger = Make("X");
  // The stranger is tried in each role: as the child to move, as the predecessor and as the new
  // last child. Chain also checks belongsTo, so a half-made link would show even if the names came
  // out right.
  parent->SetChildAfter(stranger, a);
  parent->SetChildAfter(a, stranger);
  parent->SetLastChild(stranger);
  EXPECT_EQ(Chain(parent), "A B");
  EXPECT_EQ(stranger->belongsTo, Root());
}

// Children stand 60 apart, each row 30 below the one before. A first row of n begins at the
// parent's x minus 30 * (n - 1): for three children 500 - 60 = 440, for six 500 - 150 = 350.
TEST_F(Hierarchy, ChildrenAreLaidOutInCentredRowsOfSixBelowTheParent) {
  CBaseObject* parent = Make();
  parent->Schematic_position_X = 500.0f;
  parent->Schematic_position_Y = 100.0f;
  std::vector<CBaseObject*> kids;
  for (int i = 0; i < 3; ++i) kids.push_back(Make(nullptr, parent));
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(kids[i]->Schematic_position_X, 440.0f + 60.0f * i);
    EXPECT_FLOAT_EQ(kids[i]->Schematic_position_Y, 70.0f);
  }
  // Adding children lays out the earlier ones again: the first moves from 440 to 350 once the row
  // is full. The seventh opens a second row at the left edge of the first, not centred by itself.
  for (int i = 0; i < 4; ++i) kids.push_back(Make(nullptr, parent));
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(kids[i]->Schematic_position_X, 350.0f + 60.0f * i) << i;
    EXPECT_FLOAT_EQ(kids[i]->Schematic_position_Y, 70.0f) << i;
  }
  EXPECT_FLOAT_EQ(kids[6]->Schematic_position_X, 350.0f);
  EXPECT_FLOAT_EQ(kids[6]->Schematic_position_Y, 40.0f);
  // The grandchildren follow their parent's new place.
  CBaseObject* grandchild = Make(nullptr, kids[6]);
  // With the first child sent to the end, kids[6] becomes the sixth: x = 350 + 60 * 5 = 650 in the
  // first row at y = 70. Its only child sits straight below it, at 70 - 30 = 40.
  parent->SetLastChild(kids[0]);
  EXPECT_FLOAT_EQ(kids[6]->Schematic_position_X, 650.0f);
  EXPECT_FLOAT_EQ(grandchild->Schematic_position_X, 650.0f);
  EXPECT_FLOAT_EQ(grandchild->Schematic_position_Y, 40.0f);
}

TEST_F(Hierarchy, ChangingParentKeepsTheWorldTransformUnderATurnedScaledParent) {
  CBaseObject* parent = Make("Parent");
  // The fields are written directly, so UpdateLocation has to follow before the matrices can be
  // used. The scale is the same on all axes, so the local matrix under this parent has no shear
  // and can be expressed by position, angles and scale.
  parent->Position = Vector(100.0f, 5.0f, 50.0f, 1.0f);
  parent->Rotation = Vector(0.0f, 90.0f, 0.0f, 1.0f);
  parent->Scale = Vector(2.0f, 2.0f, 2.0f, 1.0f);
  parent->UpdateLocation(true, true);
  CBaseObject* object = Make("Object");
  object->Position = Vector(7.0f, 3.0f, -2.0f, 1.0f);
  object->Rotation = Vector(10.0f, 20.0f, 30.0f, 1.0f);
  object->UpdateLocation(true, true);
  // A copy taken before the move; both changes of parent are measured against it.
  const Matrix world = object->renderMatrix;

  object->ChangeParent(parent);
  EXPECT_EQ(object->belongsTo, parent);
  ExpectSameMatrix(object->renderMatrix, world, 1e-4f, "under the parent");
  // The object keeps its world size of 1 under a parent scaled by 2, so its own scale becomes 1 /
  // 2.
  EXPECT_NEAR(object->Scale.x, 0.5f, 1e-6f);
  EXPECT_NEAR(object->Scale.y, 0.5f, 1e-6f);
  EXPECT_NEAR(object->Scale.z, 0.5f, 1e-6f);

  // A null parent stands for the root.
  object->ChangeParent(nullptr);
  EXPECT_EQ(object->belongsTo, Root());
  ExpectSameMatrix(object->renderMatrix, world, 1e-4f, "back under the root");
}

// Optimized refuses the move at 2, on the object or on the new parent, but not at 3. A target
// inside the object's own subtree is refused because the link would close a loop and cut the
// subtree off from the root.
TEST_F(Hierarchy, ChangingParentRefusesCyclesAndOptimisationResults) {
  struct Case {
    const char* what;
    int objectOptimized;
    int parentOptimized;
    bool intoOwnSubtree;
    bool moves;
  } cases[] = {
      {"a plain move", 0, 0, false, true},
      {"the object is an optimisation result", 2, 0, false, false},
      {"the new parent is an optimisation result", 0, 2, false, false},
      {"state 3 is not refused", 3, 3, false, true},
      {"into its own subtree", 0, 0, true, false},
  };
  for (const Case& c : cases) {
    CBaseObject* object = Make("Object");
    CBaseObject* grandchild = Make("Grandchild", Make("Child", object));
    CBaseObject* target = c.intoOwnSubtree ? grandchild : Make("Target");
    // Set after the tree is built, so that the states bear on ChangeParent alone.
    object->Optimized = c.objectOptimized;
    target->Optimized = c.parentOptimized;
    object->ChangeParent(target);
    EXPECT_EQ(object->belongsTo, c.moves ? target : Root()) << c.what;
    // Moved or refused, the object keeps its own subtree.
    EXPECT_EQ(grandchild->belongsTo->belongsTo, object) << c.what;
    Delete(object);
    // For the row with its own subtree the target is the grandchild and has gone with the object,
    // so intoOwnSubtree must be tested before target is read.
    if (!c.intoOwnSubtree && target->belongsTo == Root()) Delete(target);
  }
  // Itself and the same parent change nothing.
  CBaseObject* object = Make("Object");
  object->ChangeParent(object);
  object->ChangeParent(Root());
  EXPECT_EQ(object->belongsTo, Root());
  // This holds just if every row above has cleared its objects from the root.
  EXPECT_EQ(Chain(Root()), "Object");
}

TEST_F(Hierarchy, UnlinkingAGroupHandsItsChildrenToTheRootInPlace) {
  CBaseObject* group = Make("Group");
  group->SetPosition(10.0f, 0.0f, 20.0f);
  group->SetRotation(CVector3(0.0f, 45.0f, 0.0f));
  CBaseObject* a = Make("A", group);
  CBaseObject* b = Make("B", group);
  a->SetPosition(1.0f, 2.0f, 3.0f);
  b->SetPosition(-4.0f, 0.0f, 8.0f);
  const Matrix worldA = a->renderMatrix, worldB = b->renderMatrix;
  // Put on the update list so that leaving it can be seen: a deleted group still listed there
  // would be a dangling pointer.
  manager_->AddObjectToUpdateList(group);

  group->UnlinkFromHierarchy();
  EXPECT_EQ(group->belongsTo, nullptr);
  EXPECT_EQ(group->objfirst, nullptr);
  EXPECT_FALSE(group->IsOnUpdateList);
  // The children take over the root's chain in their old order, and their local placement is
  // recomputed to keep the world matrices.
  EXPECT_EQ(Chain(Root()), "A B");
  ExpectSameMatrix(a->renderMatrix, worldA, 1e-4f, "A");
  ExpectSameMatrix(b->renderMatrix, worldB, 1e-4f, "B");
  // The group belongs to no parent any more, so the test deletes it itself.
  delete group;
}

TEST_F(Hierarchy, DeletingTheChildrenKeepsTheObjectAndUnlinksIt) {
  CBaseObject* object = Make("Object");
  CBaseObject* child = Make("Child", object);
  Make("Grandchild", child);
  Make("Second", object);
  // Read now, because the child no longer exists after the call.
  const int32_t childId = child->GetId();
  object->DeleteChildrenAndUnlink();
  EXPECT_EQ(object->CountAllDowntree(), 1);
  EXPECT_EQ(object->belongsTo, nullptr);
  EXPECT_EQ(Root()->objfirst, nullptr);
  // The descendants are gone from the lookup by id and by name, while the object stays registered
  // although it hangs in no tree.
  EXPECT_EQ(manager_->FindObjectByID(childId), nullptr);
  EXPECT_EQ(manager_->FindObjectByName("Grandchild"), nullptr);
  EXPECT_EQ(manager_->FindObjectByName("Object"), object);
  delete object;
}

// The count starts at 1 for the object itself: Leaf, A, B and C make 4, and the root adds itself
// for 5.
TEST_F(Hierarchy, CountAllDowntreeCountsTheSubtreeWithTheObject) {
  CBaseObject* leaf = Make("Leaf");
  EXPECT_EQ(leaf->CountAllDowntree(), 1);
  CBaseObject* a = Make("A", leaf);
  Make("B", leaf);
  Make("C", a);
  EXPECT_EQ(leaf->CountAllDowntree(), 4);
  EXPECT_EQ(Root()->CountAllDowntree(), 5);
}

class Duplication : public test::SceneFixture {
 protected:
  // Crate (under the root) with the children Lid and Nail (Nail holds Head) and a group part.
  void SetUp() override {
    // The base fixture comes first, since Template and manager_ are used right after it.
    SceneFixture::SetUp();
    test::CCrateTemplate& crate = Template("Crate");
    crate_ = Create(crate, nullptr, "Crate");
    crate_->SetPosition(10.0f, 20.0f, 30.0f);
    // Values set by hand, after creation, so that the test can tell copied fields from defaults
    // and from a fresh layout.
    crate_->Hidden = 1;
    crate_->Schematic_position_X = 100.0f;
    crate_->Schematic_position_Y = -40.0f;
    lid_ = Create(crate, crate_, "Lid");
    lid_->SetPosition(0.0f, 5.0f, 0.0f);
    nail_ = Create(crate, crate_, "Nail");
    Create(crate, nail_, "Head");
    CBaseObject* part = Create(crate, crate_, "Part");
    part->stateFlags |= CBaseObject::STATE_GROUP_MEMBER;
  }
  // Objects come from a template here, because duplicating asks the source's template for the new
  // object.
  CBaseObject* Create(CBaseTemplate& t, CBaseObject* parent, const char* name) {
    CBaseObject* object = manager_->CreateObjectFromTemplateObject(&t, parent);
    object->Rename(name);
    return object;
  }
  CBaseObject* crate_ = nullptr;
  CBaseObject* lid_ = nullptr;
  CBaseObject* nail_ = nullptr;
};

TEST_F(Duplication, ACopyContinuesTheNameSeriesSitsThirtyToTheRightAndLeavesGroupPartsOut) {
  CBaseObject* copy = crate_->DuplicateMeAndChildren(nullptr);
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->Name, "Crate-0");
  EXPECT_EQ(manager_->FindObjectByName("Crate-0"), copy);
  EXPECT_EQ(copy->belongsTo, Root());
  EXPECT_EQ(copy->GetTemplate(), crate_->GetTemplate());
  EXPECT_FLOAT_EQ(copy->Schematic_position_X, 130.0f);
  EXPECT_FLOAT_EQ(copy->Schematic_position_Y, -40.0f);
  EXPECT_EQ(copy->Hidden, 1);
  // A tolerance of zero: the copy stands exactly where the source does, and only its schematic
  // place is shifted, from 100 to 130.
  ExpectSameMatrix(copy->renderMatrix, crate_->renderMatrix, 0.0f, "copy");
  EXPECT_EQ(Chain(copy), "Lid-0 Nail-0");
  // Part is the source's last child but is not copied, so the copy's last child is Nail-0.
  EXPECT_EQ(Chain(copy->objlast), "Head-0");
  // The crate's height 20 plus the lid's local 5.
  EXPECT_FLOAT_EQ(copy->objfirst->renderMatrix.m[3][1], 25.0f);
  // A second copy takes the next free name; the source keeps its own.
  CBaseObject* again = crate_->DuplicateMeAndChildren(nullptr);
  EXPECT_STREQ(again->Name, "Crate-1");
  EXPECT_STREQ(again->objfirst->Name, "Lid-1");
  EXPECT_STREQ(crate_->Name, "Crate");
}

// A copy placed inside its own source must not be picked up by the copying under way, or it would
// never end. Crate first: 5 objects, a copy of 4, together 9. Then Nail: 9 objects with the one
// group part left out give a copy of 8, together 17.
TEST_F(Duplication, ACopyIntoTheSubtreeItselfIsMadeOnce) {
  const int32_t before = crate_->CountAllDowntree();  // 5, the group part included
  for (CBaseObject* parent : {crate_, nail_}) {
    const int32_t now = crate_->CountAllDowntree();
    CBaseObject* copy = crate_->DuplicateMeAndChildren(parent);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->belongsTo, parent);
    // Every object of the subtree as it was (earlier copies included), but the group part, copied once.
    EXPECT_EQ(copy->CountAllDowntree(), now - 1) << parent->Name;
    EXPECT_EQ(crate_->CountAllDowntree(), now + copy->CountAllDowntree()) << parent->Name;
  }
  EXPECT_GT(crate_->CountAllDowntree(), before);
}

TEST_F(Duplication, AnObjectWhoseTemplateCannotMakeAnotherGivesNoCopy) {
  test::CCrateTemplate& unique = Template("Statue", CBaseTemplate::UNIQUE_ONE_INSTANCE);
  CBaseObject* statue = manager_->CreateObjectFromTemplateObject(&unique, nullptr);
  const int32_t count = Root()->CountAllDowntree();
  EXPECT_EQ(statue->DuplicateMeAndChildren(nullptr), nullptr);
  // The refusal leaves nothing half-made in the tree.
  EXPECT_EQ(Root()->CountAllDowntree(), count);
}

}  // namespace
