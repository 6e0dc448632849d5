// The object manager: its start state, the name and id indexes, id generation and renumbering,
// creation from templates, removal of editor objects, the resolver the floor's values save through, the
// scene the renderer's light records and cameras ask, and the teardown.

#include "scene/ObjectManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/settings/SceneMainFeel.h"
#include "core/value/Value.h"
#include "render/camera/CameraSceneHooks.h"
#include "render/lights/LightSource.h"
#include "tests/scene/SceneFixture.h"

namespace {

using ObjectManager = test::SceneFixture;

// Packs the value into its file form and reads the first four bytes with the lowest first: 4242 is
// 0x1092, stored as 92 10 00 00. The bytes are widened to unsigned before the shift, because a
// byte of 128 or more shifted by 24 does not fit a signed int.
uint32_t FirstWord(const CValue& value) {
  uint8_t bytes[CValue::kFileSize];
  value.Pack(bytes);
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

TEST_F(ObjectManager, StartsWithOneDefaultLayerAnEmptySceneAndPublishesItself) {
  EXPECT_EQ(gObjectManager, manager_);
  EXPECT_EQ(gObjectResolver, manager_);
  // Asserted, not just expected, because the layer is dereferenced below.
  ASSERT_EQ(manager_->GetLayerCount(), 1);
  const CObjectManager::CLayer* layer = manager_->GetLayer(0);
  EXPECT_STREQ(layer->name.c_str(), "Default");
  EXPECT_EQ(layer->flags[0], 0);
  EXPECT_EQ(layer->flags[1], 0);
  EXPECT_EQ(layer->flags[2], 1);
  EXPECT_EQ(manager_->GetCurrentLayer(), 0);
  EXPECT_FALSE(manager_->IsNameIndexDirty());
  EXPECT_EQ(manager_->GetRenderEnableFlag(), 1);
  EXPECT_STREQ(manager_->GetSceneId(), "");
  for (int i = 0; i < CObjectManager::kSyncSlotCount; ++i) {
    EXPECT_EQ(manager_->GetSyncSlot(i).time, CGameTime::ZERO);
    EXPECT_EQ(manager_->GetSyncSlot(i).flag, 0);
  }
  EXPECT_EQ(manager_->GetSceneFade().cachedFrame, -1);
  EXPECT_TRUE(manager_->GetUsableList().IsEmpty());
  EXPECT_TRUE(manager_->GetBlendedList().IsEmpty());

  CBaseObject* root = Root();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetId(), 0);
  EXPECT_STREQ(root->Name, "#SCENE#");
  EXPECT_NE(root->GetType() & TYPE_SCENE, 0u);
  // Row 3 of the render matrix holds the translation, so the root stands at zero in x and z.
  EXPECT_EQ(root->renderMatrix.m[3][0], 0.0f);
  EXPECT_EQ(root->renderMatrix.m[3][2], 0.0f);
  EXPECT_EQ(manager_->FindObjectByID(0), root);
  // The lower-case spelling finds the root as well: the name index ignores case.
  EXPECT_EQ(manager_->FindObjectByName("#scene#"), root);
}

TEST_F(ObjectManager, DoorAndDoorAreOneRenameAndOneLineWhenTheNameIndexIsBuilt) {
  // Puts the name index out of date, so the two objects made next are not entered until
  // BuildNameIndex runs.
  manager_->ClearNameIndex();
  CBaseObject* upper = Make();
  CBaseObject* lower = Make();
  // The names are written straight into the buffers, so two names that differ only in case can
  // stand side by side until the index is built.
  std::strcpy(upper->Name, "Door");
  std::strcpy(lower->Name, "door");
  EXPECT_EQ(manager_->FindObjectByName("Door"), nullptr);  // dirty: nothing is found by name
  EXPECT_EQ(manager_->FindObjectByName("#SCENE#"), nullptr);

  EXPECT_TRUE(manager_->BuildNameIndex());
  // Either object may keep its name, so the test first finds out which one did. If "Door" stays,
  // the other becomes "Door-0" and not "door-0", since the suffix is put on the name already in
  // the index.
  const bool upperKept = std::strcmp(upper->Name, "Door") == 0;
  CBaseObject* kept = upperKept ? upper : lower;
  CBaseObject* renamed = upperKept ? lower : upper;
  EXPECT_EQ(std::string(renamed->Name), std::string(kept->Name) + "-0");  // the series of the name found
  EXPECT_EQ(manager_->FindObjectByName("DOOR"), kept);
  EXPECT_EQ(manager_->FindObjectByName(renamed->Name), renamed);
  EXPECT_EQ(manager_->FindObjectByName("#SCENE#"), Root());
  EXPECT_FALSE(manager_->BuildNameIndex());  // already built
  // One clash gives one log line; the second BuildNameIndex call returned early and added none.
  EXPECT_EQ(Count(Lines(), "already exists! Renaming to"), 1);
}

TEST_F(ObjectManager, GenerateObjectIdGoesOnFromTheHighestIdComparedSigned) {
  struct Case {
    std::vector<int32_t> ids;
    int32_t next;
  };
  // The ids are compared as signed numbers: read as unsigned, -1 would be the highest id and 10
  // would not lead to 11.
  const Case cases[] = {
      {{41, 7, 12}, 42},
      {{-1, 10}, 11},             // an object without an id
      {{-7, -2147483647, 3}, 4},  // negative ids from a file
      {{}, 1},                    // the root alone
  };
  for (const Case& c : cases) {
    std::vector<CBaseObject*> objects;
    for (int32_t id : c.ids) {
      CBaseObject* object = Make();
      object->SetId(id);
      objects.push_back(object);
    }
    // The result is also the counter's new value and is not used up by the call, so the object
    // made next gets this same id.
    EXPECT_EQ(manager_->GenerateObjectId(), c.next);
    EXPECT_EQ(CObjectManager::GetObjectIdCounter(), c.next);
    CBaseObject* fresh = Make();
    EXPECT_EQ(fresh->GetId(), c.next);
    objects.push_back(fresh);
    // The highest id is searched among the live objects, so a row must leave only the root for the
    // next one.
    for (CBaseObject* o : objects) Delete(o);
  }
}

// Ids read from files may take the top of the range: the counter then stops above it and new objects
// take the lowest free ids; a counter set outside the range does the same.
TEST_F(ObjectManager, AnExhaustedCounterHandsOutTheLowestFreeIds) {
  CBaseObject* top = Make();
  top->SetId(CObjectManager::kMaxObjectId);
  CBaseObject* one = Make();
  one->SetId(1);
  // One above the highest permitted id is the counter's exhausted state. From here new objects get
  // the lowest free id; 0 is the root's and 1 is taken, so 2 and 3 follow.
  EXPECT_EQ(manager_->GenerateObjectId(), CObjectManager::kMaxObjectId + 1);
  CBaseObject* second = Make();
  CBaseObject* third = Make();
  EXPECT_EQ(second->GetId(), 2);
  EXPECT_EQ(third->GetId(), 3);
  // Handing out a free id does not move the exhausted counter.
  EXPECT_EQ(CObjectManager::GetObjectIdCounter(), CObjectManager::kMaxObjectId + 1);
  // An object at the very top (a damaged savegame) leaves the counter there too.
  top->SetId(2147483647);
  // The highest id plus one would overflow a signed 32-bit number, so the result stays at that
  // highest id.
  EXPECT_EQ(manager_->GenerateObjectId(), 2147483647);
  EXPECT_EQ(Make()->GetId(), 4);
  // A counter below the range also leads to the search for free ids: 1 to 4 are in use, so 5 is
  // next.
  CObjectManager::SetObjectIdCounter(-20);
  EXPECT_EQ(Make()->GetId(), 5);
  // The object with the top id still lives, so this puts the counter back above the range, and 6
  // is the next free id.
  manager_->GenerateObjectId();
  EXPECT_EQ(Make()->GetId(), 6);
}

TEST_F(ObjectManager, RenumberingKeepsTheRootAndTheOptimisationLinks) {
  CBaseObject* a = Make("A");
  CBaseObject* result = Make("Result");
  CBaseObject* b = Make("B", a);
  CBaseObject* merged = Make("Merged");
  // The ids are set out of tree order, so that renumbering has to change them and cannot pass by
  // leaving them alone.
  a->SetId(900);
  result->SetId(77);
  b->SetId(13);
  merged->SetId(5);
  merged->Optimized = 1;
  // Names the object Result by its id, 77. When that id becomes 3, this field has to change with
  // it, or the link would point at no object or at a wrong one.
  merged->Optimized_source = 77;

  manager_->RenumberObjectIds();
  EXPECT_EQ(Root()->GetId(), 0);
  EXPECT_EQ(a->GetId(), 1);  // depth first: A, its child B, then Result, Merged
  EXPECT_EQ(b->GetId(), 2);
  EXPECT_EQ(result->GetId(), 3);
  EXPECT_EQ(merged->GetId(), 4);
  EXPECT_EQ(merged->Optimized_source, result->GetId());
  // The last id given was 4, so the counter stands at 5 and the next object cannot collide with a
  // renumbered one.
  EXPECT_EQ(CObjectManager::GetObjectIdCounter(), 5);
  // The id index must follow as well: the new ids find their objects, and the old 900 finds
  // nothing.
  for (CBaseObject* o : {Root(), a, b, result, merged}) EXPECT_EQ(manager_->FindObjectByID(o->GetId()), o);
  EXPECT_EQ(manager_->FindObjectByID(900), nullptr);
}

TEST_F(ObjectManager, AClearedIdIndexFindsNothingUntilItIsBuilt) {
  CBaseObject* object = Make();
  manager_->ClearIdIndex();
  EXPECT_EQ(manager_->FindObjectByID(object->GetId()), nullptr);
  Make();  // created while out of date: not indexed one by one
  EXPECT_EQ(manager_->GetIdIndexSize(), 0);
  manager_->BuildIdIndex();
  EXPECT_EQ(manager_->FindObjectByID(object->GetId()), object);
  EXPECT_EQ(manager_->FindObjectByID(0), Root());
  // The three are the root, the first object and the one created while the index was out of date;
  // building picks up what was skipped.
  EXPECT_EQ(manager_->GetIdIndexSize(), 3);
}

TEST_F(ObjectManager, AUniqueTemplateRefusesASecondLiveObject) {
  test::CCrateTemplate& one = Template("Statue", CBaseTemplate::UNIQUE_ONE_INSTANCE);
  test::CCrateTemplate& more = Template("Bench", CBaseTemplate::UNIQUE_MORE_INSTANCES);
  CBaseObject* first = manager_->CreateObjectFromTemplateObject(&one, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(manager_->CreateObjectFromTemplateObject(&one, nullptr), nullptr);
  // The refused creation must not count as a reference, or the template would stay blocked after
  // its only object is gone.
  EXPECT_EQ(one.GetReferenceCount(), 1);
  // Deleting the object gives its reference back, which frees the template for the next creation.
  Delete(first);
  EXPECT_NE(manager_->CreateObjectFromTemplateObject(&one, nullptr), nullptr);

  EXPECT_NE(manager_->CreateObjectFromTemplateObject(&more, nullptr), nullptr);
  EXPECT_NE(manager_->CreateObjectFromTemplateObject(&more, nullptr), nullptr);
  EXPECT_EQ(more.GetReferenceCount(), 2);

  CBaseTemplate nothing;  // the base kind creates no object
  EXPECT_EQ(manager_->CreateObjectFromTemplateObject(&nothing, nullptr), nullptr);
  EXPECT_EQ(manager_->CreateObjectFromTemplateObject(nullptr, nullptr), nullptr);
}

TEST_F(ObjectManager, AChildCreatedUnderAnotherParentStandsAtItsOrigin) {
  test::CCrateTemplate& crate = Template();
  CBaseObject* cart = manager_->CreateObjectFromTemplateObject(&crate, nullptr);
  cart->SetPosition(10.0f, 2.0f, -3.0f);
  // With a parent other than the root, the new object's local position is set to zero. Its render
  // matrix then carries the cart's place, 10, 2, -3, in row 3.
  CBaseObject* onTop = manager_->CreateObjectFromTemplateObject(&crate, cart);
  ASSERT_NE(onTop, nullptr);
  EXPECT_EQ(onTop->belongsTo, cart);
  EXPECT_EQ(onTop->Position.x, 0.0f);
  EXPECT_EQ(onTop->Position.y, 0.0f);
  EXPECT_EQ(onTop->Position.z, 0.0f);
  EXPECT_EQ(onTop->renderMatrix.m[3][0], 10.0f);
  EXPECT_EQ(onTop->renderMatrix.m[3][1], 2.0f);
  EXPECT_EQ(onTop->renderMatrix.m[3][2], -3.0f);
  // Under the root an object keeps its own position.
  EXPECT_EQ(cart->belongsTo, Root());
  CBaseObject* loose = manager_->CreateObjectFromTemplateObject(&crate, nullptr);
  // The x of 4000 is kept here, while the child created from the same template under the cart was
  // set to 0.
  EXPECT_EQ(loose->Position.x, 4000.0f);
}

TEST_F(ObjectManager, NewObjectsTakeSchematicPlacesInRowsOfSix) {
  CSceneMainFeel scene(2, nullptr);
  // The global points at a local object, so it has to be reset before the test returns.
  gSceneFeel = &scene;
  scene.Initial_X_position_on_Schematic_View = 0.0f;
  scene.Initial_Y_position_on_Schematic_View = 0.0f;
  test::CCrateTemplate& crate = Template();
  // Columns are 60 apart and rows 30 downwards. Object 6 is the seventh: it starts the second row,
  // back at x 0 with y -30.
  const float expected[7][2] = {{0, 0}, {60, 0}, {120, 0}, {180, 0}, {240, 0}, {300, 0}, {0, -30}};
  for (int i = 0; i < 7; ++i) {
    CBaseObject* object = manager_->CreateObjectFromTemplateObject(&crate, nullptr);
    EXPECT_EQ(object->Schematic_position_X, expected[i][0]) << i;
    EXPECT_EQ(object->Schematic_position_Y, expected[i][1]) << i;
  }
  gSceneFeel = nullptr;
}

TEST_F(ObjectManager, RemovingEditorObjectsDeletesThemWithTheirDescendants) {
  test::CCrateTemplate& helper = Template("Helper");
  test::CCrateTemplate& prop = Template("Prop");
  helper.Editor_only = 1;
  CBaseObject* marker = manager_->CreateObjectFromTemplateObject(&helper, nullptr);
  // This one comes from an ordinary template and is not merged, so it is removed only because its
  // parent is.
  CBaseObject* underMarker = manager_->CreateObjectFromTemplateObject(&prop, marker);
  CBaseObject* merged = manager_->CreateObjectFromTemplateObject(&prop, nullptr);
  merged->Optimized = 1;  // merged into an optimisation result
  CBaseObject* kept = manager_->CreateObjectFromTemplateObject(&prop, nullptr);
  CBaseObject* keptChild = manager_->CreateObjectFromTemplateObject(&prop, kept);
  // The ids are copied beforehand, because the three objects no longer exist when they are looked
  // up.
  const int32_t ids[] = {marker->GetId(), underMarker->GetId(), merged->GetId()};
  // Membership in a list shows that removal also takes a descendant off the manager's lists.
  manager_->AddObjectToUsableList(underMarker);

  EXPECT_TRUE(marker->IsStaticObject());
  EXPECT_TRUE(merged->IsStaticObject());
  EXPECT_FALSE(kept->IsStaticObject());
  manager_->RemoveEditorObjects();
  for (int32_t id : ids) EXPECT_EQ(manager_->FindObjectByID(id), nullptr) << id;
  EXPECT_TRUE(manager_->GetUsableList().IsEmpty());
  // The count includes the root itself: root, kept and its child make 3, the same number the log
  // line gives as left.
  EXPECT_EQ(Root()->CountAllDowntree(), 3);
  EXPECT_EQ(keptChild->belongsTo, kept);
  EXPECT_EQ(helper.GetReferenceCount(), 0);
  // Four objects were made from this template; the one under the marker and the merged one are
  // gone, which leaves two references.
  EXPECT_EQ(prop.GetReferenceCount(), 2);
  const std::string lines = Lines();
  EXPECT_NE(lines.find("Removing 3 objects, 3 left."), std::string::npos) << lines;
}

TEST_F(ObjectManager, AValueSavesALiveObjectByIdAndADeletedOneAsMinusOne) {
  CBaseObject* barrel = Make("Barrel");
  barrel->SetId(4242);
  const CValue value = MakeObjectValue(barrel, 3);
  EXPECT_EQ(value.GetKind(), CValue::KIND_OBJECT);
  // The id is looked up when the value is packed, not when it is made. The same value therefore
  // gives 4242 now and -1, read as 0xFFFFFFFF, once the barrel is deleted.
  EXPECT_EQ(FirstWord(value), 4242u);
  Delete(barrel);
  EXPECT_EQ(FirstWord(value), 0xFFFFFFFFu);
}

// The light records and the cameras reach the scene through the manager while it lives: its grid lists a
// record and its root gives the background. Without a manager a record joins no cell; a new manager
// without a root lists records again but gives no scene.
TEST_F(ObjectManager, LightRecordsAndCamerasAskTheManagerWhileItLives) {
  CLightSource light;
  light.SetRange(5, 10);
  light.position = Vector(105, 0, 105, 1);
  light.UpdateInGrid();
  ASSERT_TRUE(light.IsInGrid());
  // The cell is found through the range the light recorded for itself in UpdateInGrid, so that
  // range and the grid's own list must agree.
  CTerrainTileCell* cell = manager_->GetTerrain().GetTileCell(light.cellRange[0], light.cellRange[2]);
  ASSERT_NE(cell, nullptr);
  EXPECT_TRUE(cell->Lights.Contains(&light));
  ASSERT_NE(GetCameraSceneHooks(), nullptr);
  // The -1 entries are start values that the hook has to overwrite with the root's colour.
  Vector background(-1, -1, -1, -1);
  ASSERT_TRUE(GetCameraSceneHooks()->GetSceneBackgroundColor(background));
  const Vector expected = manager_->GetRoot()->GetBackgroundColor();
  EXPECT_FLOAT_EQ(background.x, expected.x);
  EXPECT_FLOAT_EQ(background.y, expected.y);
  EXPECT_FLOAT_EQ(background.z, expected.z);
  light.RemoveFromGrid();
  EXPECT_FALSE(light.IsInGrid());
  EXPECT_FALSE(cell->Lights.Contains(&light));

  delete manager_;
  // Nulled because the manager was deleted by hand and the pointer must not be left dangling for
  // the fixture's teardown.
  manager_ = nullptr;
  EXPECT_EQ(GetLightSourceHooks(), nullptr);
  EXPECT_EQ(GetCameraSceneHooks(), nullptr);
  light.UpdateInGrid();
  EXPECT_FALSE(light.IsInGrid());

  manager_ = new CObjectManager();
  ASSERT_NE(GetCameraSceneHooks(), nullptr);
  // The same start values now have the opposite purpose: without a root the call returns false and
  // must leave the argument as it was.
  Vector untouched(-1, -1, -1, -1);
  EXPECT_FALSE(GetCameraSceneHooks()->GetSceneBackgroundColor(untouched));
  EXPECT_FLOAT_EQ(untouched.x, -1.0f);
  light.UpdateInGrid();
  EXPECT_TRUE(light.IsInGrid());
  // The light ends with this function, before the fixture is torn down, so it leaves the new
  // manager's grid here.
  light.RemoveFromGrid();
}

TEST_F(ObjectManager, DeletionLogsItsTimedStepsAndWithdrawsTheManager) {
  Make("Crate");
  // A child under Cart gives the teardown a nested subtree besides the single crate.
  Make("Barrel", Make("Cart"));
  delete manager_;
  manager_ = nullptr;
  EXPECT_EQ(gObjectManager, nullptr);
  EXPECT_EQ(gObjectResolver, nullptr);
  const std::string lines = Lines();
  size_t at = 0;
  for (const char* step :
       {"Removing effects = ", "Removing gsc = ", "Removing sectors = ", "Removing scene objects = "}) {
    // The search starts where the previous step was found, so a step logged too early counts as
    // missing. The assertion stops the loop then, since npos is no position to go on from.
    const size_t found = lines.find(step, at);
    ASSERT_NE(found, std::string::npos) << step << " missing or out of order in\n" << lines;
    EXPECT_NE(lines.find(" sec.", found), std::string::npos);
    at = found;
  }
}

}  // namespace
