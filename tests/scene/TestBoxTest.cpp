// Trigger boxes and spheres in a scene with a real physics world (ODE) and script system (Lua): what
// enters and leaves them and the events their receivers get, compound boxes, deleting objects inside,
// switching objects off, the savegame chunks, room boxes, scene parameter boxes and the script calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "core/settings/GameDebugFeel.h"
#include "core/settings/SceneMainFeel.h"
#include "core/storage/ChunkSaver.h"
#include "render/batcher/MeshDataPool.h"
#include "render/gl/RenderItem.h"
#include "scene/CharacterListLinks.h"
#include "scene/SceneParamsBoxObject.h"
#include "scene/TestBoxObject.h"
#include "scene/templates/TemplateKinds.h"
#include "tests/physics/PhysicsFixture.h"

namespace {

// A player as the scene sees one: it carries the character lists' links.
class CPlayerStandIn : public CBaseObject {
 public:
  CPlayerStandIn() { typeBits |= TYPE_BASE_CHARACTER; }
  CCharacterListLinks* GetCharacterListLinks() override { return &links; }
  CCharacterListLinks links;
};

class TestBoxes : public test::PhysicsFixture {
 protected:
  void SetUp() override {
    PhysicsFixture::SetUp();
    Run("gLua:RegisterClass('Watch', 'CTestBoxObject')\n"
        "function Watch:OnEnter(o) note(self, 'enter=' .. o.Name) end\n"
        "function Watch:OnExit(o) note(self, 'exit=' .. o.Name) end\n"
        "function Watch:OnTotalDisable() end\n"
        "function Watch:OnCreatePhysicsInst() end\n"
        "function Watch:OnDestroyPhysicsInst() end\n"
        "function Watch:OnTotalEnable() end\n"
        "gLua:RegisterClass('Thing', 'CBaseObject')\n"
        "function Thing:OnTotalDisable() note(self, 'off') end\n"
        "function Thing:OnTotalEnable() note(self, 'on') end\n");
    Run("calls = ''");
  }
  // A box of the size at the position (under the parent), watched by the script class, for every object.
  template <typename Box = CTestBoxObject>
  Box* MakeBox(const char* name, const CVector3& size, const CVector3& at, CBaseObject* parent = nullptr) {
    auto* box = new Box();
    manager_->AddObject(box, parent);
    box->Rename(name);
    box->LUA_class.Set("Watch");
    box->Check_for_player_only = 0;
    box->SetScale(size);
    box->SetPosition(at);
    return box;
  }
  // The game start's first phase (top box, receiver, lists), then the trigger volume.
  void Start(CTestBoxObject* box) {
    box->GameStart(CGameTime::ZERO, -3, false);
    box->CreatePhysics(0);
  }
  CBaseObject* Thing(const char* name, const CVector3& at) {
    CBaseObject* object = Make(name, "Thing");
    object->SetPosition(at);
    return object;
  }
  std::string Calls() { return Global("calls"); }
  void ClearCalls() { Run("calls = ''"); }
};

// A noticeable crate dropped into a box on the floor enters once and stays while it rests there; a
// plain dynamic crate never enters; the crate leaves at the first sweep after its centre left.
TEST_F(TestBoxes, ANoticeableObjectEntersOnceStaysAndLeavesWhenItsCentreLeaves) {
  Object("Floor", Template(5, {-200, -10, -200}, {200, 0, 200}), {0, 0, 0});
  CTestBoxObject* box = MakeBox("Trigger", {40, 20, 40}, {0, 10, 0});
  Start(box);
  ASSERT_NE(box->GetPhysicsModel(), nullptr);
  CMeshTemplate* noticed = Template(0);
  noticed->Object_noticable = 1;
  CMeshObject* crate = Object("Crate", noticed, {0, 12, 0});
  Object("Plain", Template(0), {10, 12, 10});
  ClearCalls();
  Run(1.5);
  EXPECT_EQ(Calls(), "Trigger:enter=Crate ");
  EXPECT_EQ(box->GetObjectInsideCount(), 1);
  EXPECT_EQ(box->GetObjectInside(0), crate);
  EXPECT_EQ(box->GetObjectInside(1), nullptr);
  EXPECT_EQ(box->GetObjectInside(-1), nullptr);
  ClearCalls();
  crate->Teleport3({150, 5, 0}, {0, 0, 0}, 1);
  Run(0.2);
  EXPECT_EQ(Calls(), "Trigger:exit=Crate ");
  EXPECT_EQ(box->GetObjectInsideCount(), 0);
}

// The centre test and the inside tests: a touch with the centre outside the box gives nothing, an object
// whose centre stays inside is kept by the sweep without a touch, and a point on a face (or at the
// sphere's radius) is outside.
TEST_F(TestBoxes, OnlyACentreStrictlyInsideEntersAndKeepsAnObjectInside) {
  CTestBoxObject* box = MakeBox("Box", {20, 10, 20}, {0, 0, 0});
  auto* sphere = MakeBox<CTestSphereObject>("Ball", {10, 1, 1}, {100, 0, 0});
  Start(box);
  Start(sphere);
  EXPECT_EQ(sphere->Size.y, 10.0f);
  EXPECT_EQ(sphere->squaredRadius, 100.0f);
  struct Case {
    CTestBoxObject* box;
    CVector3 point;
    bool inside;
  };
  const Case cases[] = {
      {box, {9.9f, 4.9f, -9.9f}, true}, {box, {10, 0, 0}, false},    {box, {0, -5, 0}, false},
      {box, {0, 0, 10.01f}, false},     {sphere, {107, 7, 0}, true}, {sphere, {110, 0, 0}, false},
      {sphere, {100, 0, -10}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.box->IsInside(c.point, true), c.inside) << c.point.x;

  CBaseObject* outside = Thing("Outside", {0, 0, 14});  // its own box reaches into the box
  box->OnObjectEnter(outside, true);
  EXPECT_EQ(box->GetObjectInsideCount(), 0);
  CBaseObject* thing = Thing("Thing", {0, 0, 5});
  box->OnObjectEnter(thing, true);
  box->OnObjectEnter(thing, true);
  EXPECT_EQ(Calls(), "Box:enter=Thing ");
  // Not touched again: the first sweep clears its mark, the next keeps it by its centre.
  box->SweepObjectsInside();
  box->SweepObjectsInside();
  EXPECT_EQ(box->GetObjectInsideCount(), 1);
  thing->SetPosition(CVector3(0, 0, 30));
  box->SweepObjectsInside();
  EXPECT_EQ(Calls(), "Box:enter=Thing Box:exit=Thing ");
}

// An object inside whose centre sways across a face while it touches the box (a figure standing at the
// box's edge) stays inside with its one enter event; once it no longer touches, the sweep lets it go.
TEST_F(TestBoxes, AnObjectInsideThatStillTouchesStaysWhileItsCentreCrossesAFace) {
  CTestBoxObject* box = MakeBox("Box", {20, 10, 20}, {0, 0, 0});
  Start(box);
  CBaseObject* figure = Thing("Figure", {0, 0, 9.9f});
  box->OnObjectEnter(figure, true);
  for (const float z : {10.1f, 9.9f, 10.1f, 10.2f, 9.8f, 10.1f}) {
    figure->SetPosition(CVector3(0, 0, z));
    box->SweepObjectsInside();
    box->OnObjectEnter(figure, true);
  }
  EXPECT_EQ(Calls(), "Box:enter=Figure ");
  EXPECT_EQ(box->GetObjectInsideCount(), 1);
  // No touch after the last one: the first sweep clears its mark, the next lets it go.
  box->SweepObjectsInside();
  box->SweepObjectsInside();
  EXPECT_EQ(Calls(), "Box:enter=Figure Box:exit=Figure ");
  // Touching with its centre outside never enters it again.
  box->OnObjectEnter(figure, true);
  box->SweepObjectsInside();
  EXPECT_EQ(box->GetObjectInsideCount(), 0);
  EXPECT_EQ(Calls(), "Box:enter=Figure Box:exit=Figure ");
}

// Two integrated children make one volume with their top box: moving from one child to the other raises
// nothing, the events come from the top box, and the object carrying the chain never enters it.
TEST_F(TestBoxes, IntegratedChildrenFormOneVolumeThatIgnoresItsCarrier) {
  CBaseObject* carrier = Thing("Carrier", {0, 0, 0});
  CTestBoxObject* top = MakeBox("Top", {2, 2, 2}, {0, 0, 0}, carrier);
  CTestBoxObject* left = MakeBox("Left", {20, 10, 20}, {-10, 0, 0}, top);
  CTestBoxObject* right = MakeBox("Right", {20, 10, 20}, {10, 0, 0}, top);
  for (CTestBoxObject* box : {top, left, right}) box->GameStart(CGameTime::ZERO, -3, false);
  EXPECT_EQ(left->GetTopTestBox(), top);
  EXPECT_EQ(top->GetReceiver(), top);
  EXPECT_EQ(left->GetReceiver(), top);
  CBaseObject* thing = Thing("Thing", {-10, 0, 0});
  left->OnObjectEnter(thing, true);
  thing->SetPosition(CVector3(10, 0, 0));
  top->SweepObjectsInside();
  right->OnObjectEnter(thing, true);
  top->SweepObjectsInside();
  EXPECT_EQ(Calls(), "Top:enter=Thing ");
  EXPECT_EQ(top->GetObjectInsideCount(), 1);
  EXPECT_EQ(left->GetObjectInsideCount(), 0);
  EXPECT_TRUE(left->IsInside(CVector3(10, 0, 0), true));
  EXPECT_FALSE(left->IsInside(CVector3(10, 0, 0), false));
  top->OnObjectEnter(carrier, false);
  left->OnObjectEnter(carrier, false);
  EXPECT_EQ(top->GetObjectInsideCount(), 1);
  // With Send_events_to_parent_object the carrier receives the events.
  CTestBoxObject* sent = MakeBox("Sent", {4, 4, 4}, {0, 0, 0}, carrier);
  sent->Send_events_to_parent_object = 1;
  sent->GameStart(CGameTime::ZERO, -3, false);
  EXPECT_EQ(sent->GetReceiver(), carrier);
}

// Deleting an object inside raises its exit; a disabled box (on no list of the manager) forgets it as
// well, so that enabling it or switching it never reaches a deleted object.
TEST_F(TestBoxes, ADeletedObjectExitsAndEveryBoxForgetsIt) {
  CTestBoxObject* live = MakeBox("Live", {20, 10, 20}, {0, 0, 0});
  CTestBoxObject* off = MakeBox("Off", {20, 10, 20}, {0, 0, 0});
  Start(live);
  Start(off);
  CBaseObject* thing = Thing("Thing", {0, 0, 0});
  manager_->AddObjectToUpdateList(thing);
  live->OnObjectEnter(thing, true);
  off->OnObjectEnter(thing, true);
  off->SwitchTestBox(true);
  ASSERT_EQ(off->GetSwitchedOffList().size(), 1u);
  off->TotalDisable(true, false, false);
  EXPECT_FALSE(manager_->GetTestBoxesList().Contains(off));
  ClearCalls();
  manager_->DeleteObject(thing);
  EXPECT_EQ(Calls(), "Live:exit=Thing Off:exit=Thing ");
  EXPECT_EQ(live->GetObjectInsideCount(), 0);
  EXPECT_EQ(off->GetObjectInsideCount(), 0);
  EXPECT_TRUE(off->GetSwitchedOffList().empty());
  off->TotalDisable(false, false, false);
  off->SwitchTestBox(false);
  off->SweepObjectsInside();
}

// Switching on disables the objects of the Update list inside the volume (not the box, not the rest);
// switching off enables exactly those again. A second switch on lists them twice.
TEST_F(TestBoxes, SwitchingOnAndOffReenablesExactlyTheObjectsItDisabled) {
  CTestBoxObject* box = MakeBox("Box", {20, 10, 20}, {0, 0, 0});
  Start(box);
  CBaseObject* in = Thing("In", {2, 0, 2});
  CBaseObject* out = Thing("Out", {40, 0, 0});
  for (CBaseObject* o : {in, out, static_cast<CBaseObject*>(box)}) manager_->AddObjectToUpdateList(o);
  box->SwitchTestBox(true);
  EXPECT_EQ(Calls(), "In:off ");
  EXPECT_FALSE(manager_->GetUpdateList().Contains(in));
  box->SwitchTestBox(true);
  EXPECT_EQ(box->GetSwitchedOffList().size(), 1u);  // In is off the Update list now
  manager_->AddObjectToUpdateList(in);
  box->SwitchTestBox(true);
  EXPECT_EQ(box->GetSwitchedOffList().size(), 2u);
  ClearCalls();
  box->SwitchTestBox(false);
  EXPECT_EQ(Calls(), "In:on In:on ");
  EXPECT_TRUE(box->GetSwitchedOffList().empty());
  EXPECT_TRUE(manager_->GetUpdateList().Contains(out));
}

class TestBoxSavegame : public TestBoxes {
 protected:
  void SetUp() override {
    TestBoxes::SetUp();
    std::filesystem::create_directories(dir_ / "Backup");
    ASSERT_TRUE(fs_.MountDirectory("backup", Path("Backup").c_str()));
  }
  void Save(CBaseObject* object) {
    ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_WRITE, "box", "sav", "backup"));
    gChunkSaver.SetIdLimit(1 << 30);
    object->SerializeSavegame(0);
    EXPECT_TRUE(gChunkSaver.Close());
    gChunkSaver.SetIdLimit(0);
  }
  // As a savegame load: references name the objects read with it (here the given ones stand in).
  void Load(CBaseObject* object, std::initializer_list<CBaseObject*> others = {}) {
    ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_READ, "box", "sav", "backup"));
    gChunkSaver.SetIdLimit(1 << 30);
    gChunkSaver.RegisterLoadedObject(object);
    for (CBaseObject* other : others) gChunkSaver.RegisterLoadedObject(other);
    // Only the box is read into the running scene: its place in the hierarchy stays as it is.
    CBaseObject* const links[] = {object->belongsTo, object->prev, object->next, object->objfirst,
                                  object->objlast};
    object->SerializeSavegame(1);
    gChunkSaver.ResolveFixUps();
    object->belongsTo = links[0];
    object->prev = links[1];
    object->next = links[2];
    object->objfirst = links[3];
    object->objlast = links[4];
    gChunkSaver.ClearPassState();
    gChunkSaver.ClearLoadedObjects();
    gChunkSaver.Close();
    gChunkSaver.SetIdLimit(0);
    object->RestoreListsAfterLoad();
  }
  std::string SavedBytes() { return test::ReadFile(dir_ / "Backup/box.sav"); }
  void PutSavedBytes(const std::string& bytes) { Put("Backup/box.sav", bytes); }
};

// Two objects inside are saved; the load resolves them to objects at other addresses (their order by
// address the other way round): the reloaded list is sorted again, so their next touches raise no
// second enter and the sweep keeps both.
TEST_F(TestBoxSavegame, AReloadedInsideListIsSortedByTheNewAddressesAndRaisesNoSecondEnter) {
  CTestBoxObject* box = MakeBox("Box", {20, 10, 20}, {0, 0, 0});
  Start(box);
  CBaseObject* a = Thing("A", {-5, 0, 0});
  CBaseObject* b = Thing("B", {5, 0, 0});
  box->OnObjectEnter(a, true);
  box->OnObjectEnter(b, true);
  const int32_t firstId = box->GetObjectInside(0)->id, secondId = box->GetObjectInside(1)->id;
  Save(box);
  const std::string saved = SavedBytes();

  // Stand-ins with the saved ids, the one that takes the first saved id at the higher address.
  CBaseObject* x = Thing("X", {-5, 0, 0});
  CBaseObject* y = Thing("Y", {5, 0, 0});
  if (std::less<CBaseObject*>()(y, x)) std::swap(x, y);
  manager_->DeleteObject(a);
  manager_->DeleteObject(b);
  manager_->DeleteObject(box);
  y->SetId(firstId);
  x->SetId(secondId);
  auto* reloaded = new CTestBoxObject();
  manager_->AddObject(reloaded, nullptr);
  reloaded->LUA_class.Set("Watch");
  PutSavedBytes(saved);
  Load(reloaded, {x, y});
  ASSERT_EQ(reloaded->GetObjectInsideCount(), 2);
  EXPECT_EQ(reloaded->GetObjectInside(0), x);
  EXPECT_EQ(reloaded->GetObjectInside(1), y);
  EXPECT_EQ(reloaded->Size.x, 20.0f);
  reloaded->SetReceiver(reloaded);
  ClearCalls();
  reloaded->OnObjectEnter(x, true);
  reloaded->OnObjectEnter(y, true);
  reloaded->SweepObjectsInside();
  reloaded->SweepObjectsInside();
  EXPECT_EQ(Calls(), "");
  EXPECT_EQ(reloaded->GetObjectInsideCount(), 2);
}

// A count of entries beyond the saved entries is cut to them, logged with the box's name.
TEST_F(TestBoxSavegame, ACountBeyondTheSavedEntriesIsCutAndLogged) {
  CTestBoxObject* box = MakeBox("Counted", {20, 10, 20}, {0, 0, 0});
  Start(box);
  CBaseObject* a = Thing("A", {0, 0, 0});
  box->OnObjectEnter(a, true);
  Save(box);
  manager_->DeleteObject(box);
  std::string bytes = SavedBytes();
  const size_t at = bytes.find("oiCn");
  ASSERT_NE(at, std::string::npos);
  bytes[at + 8] = 7;  // the count's low byte, after the tag and the size
  PutSavedBytes(bytes);
  NewLines();
  auto* reloaded = new CTestBoxObject();
  manager_->AddObject(reloaded, nullptr);
  Load(reloaded, {a});
  EXPECT_EQ(reloaded->GetObjectInsideCount(), 1);
  EXPECT_TRUE(Has(NewTexts(), "Savegame box Counted: 7 objects inside, but 1 are saved; 1 kept"));
}

// Room boxes: the first room box of the point's cell whose compound (or, asked so, whose own volume
// with its integrated children) holds the point; none outside; the Temporary list is left empty.
TEST_F(TestBoxes, TheRoomBoxAtAPointIsTheFirstOfItsCellThatHoldsIt) {
  CTestBoxTemplate room(70, "Room", nullptr);
  room.SetDefaults();
  room.Is_room_box = 1;
  CTestBoxObject* hall = MakeBox("Hall", {100, 40, 100}, {4000, 20, 4000});
  CTestBoxObject* alcove = MakeBox("Alcove", {20, 20, 20}, {60, 0, 0}, hall);
  CTestBoxObject* annex = MakeBox("Annex", {20, 20, 20}, {-60, 0, 0}, hall);
  annex->Integrate_with_parent = 0;
  for (CTestBoxObject* box : {hall, alcove, annex}) {
    room.AddReference();
    box->SetTemplate(&room);
    box->GameStart(CGameTime::ZERO, -3, false);
  }
  struct Case {
    CVector3 point;
    bool useBoxItself;
    CTestBoxObject* found;
  };
  const Case cases[] = {
      {{4060, 20, 4000}, false, hall}, {{4060, 20, 4000}, true, hall}, {{3940, 20, 4000}, false, annex},
      {{3940, 20, 4000}, true, annex}, {{4000, 20, 4000}, true, hall}, {{4000, 200, 4000}, false, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(manager_->FindRoomBoxAtPoint(c.point, c.useBoxItself), c.found) << c.point.x << c.useBoxItself;
    EXPECT_TRUE(manager_->GetTemporaryList().IsEmpty());
  }
  manager_->DeleteObject(hall);
}

// The script calls of a box.
TEST_F(TestBoxes, ScriptsAskTheBoxWhatIsInside) {
  CTestBoxObject* box = MakeBox("Box", {20, 10, 20}, {0, 0, 0});
  Start(box);
  CBaseObject* thing = Thing("Thing", {0, 0, 0});
  box->OnObjectEnter(thing, true);
  SetGlobal("box", box);
  SetGlobal("thing", thing);
  Run("result = tostring(box:IsInside(CVector3:instance(1, 1, 1))) .. ' ' .. tostring(box:IsInside(thing)) "
      ".. ' ' ..\n"
      "  box:GetObjectInsideCount() .. ' ' .. box:GetObjectInside(0).Name .. ' ' ..\n"
      "  box:GetTopTestBox().Name\n"
      "box.Check_for_player_only = true\n");
  EXPECT_EQ(Global("result"), "1 1 1 Thing Box");
  EXPECT_EQ(box->Check_for_player_only, 1);
  // An index past the objects inside is refused.
  EXPECT_NE(gLua.DoString("return box:GetObjectInside(1)"), 0);
}

// The Game debug setting Display_collision_boxes: the scene pass draws the trigger volume of every box
// that has one (boxes without physics draw nothing), into the effects batcher.
TEST_F(TestBoxes, DisplayCollisionBoxesDrawsTheTriggerVolumes) {
  gMeshEffects.Allocate(1024, 32);
  CGameDebugFeel debug(FEEL_SCOPE_LOCAL, nullptr);
  gGameDebugFeel = &debug;
  CTestBoxObject* first = MakeBox("First", {20, 10, 20}, {0, 0, 0});
  Start(first);
  CTestBoxObject* second = MakeBox("Second", {20, 10, 20}, {100, 0, 0});
  Start(second);
  CTestBoxObject* idle = MakeBox("Idle", {20, 10, 20}, {200, 0, 0});
  idle->GameStart(CGameTime::ZERO, -3, false);  // on the list, without a volume
  ASSERT_EQ(idle->physicsInst, nullptr);
  for (const int shown : {0, 1}) {
    debug.Display_collision_boxes = shown;
    gMeshEffects.Reset();
    manager_->RenderScene(8, 0);  // a pass that draws nothing else
    EXPECT_EQ(gMeshEffects.GetItemsUsed(), shown ? 2 : 0) << shown;
  }
  // A box with an object inside is drawn red, an empty one white.
  second->OnObjectEnter(Thing("Thing", {100, 0, 5}), true);
  ASSERT_EQ(second->GetObjectInsideCount(), 1);
  gMeshEffects.Reset();
  manager_->RenderScene(8, 0);
  ASSERT_EQ(gMeshEffects.GetItemsUsed(), 2);
  const auto green = [](int item) { return gMeshEffects.GetItem(item)->ConstantColour()[1]; };
  EXPECT_EQ(std::min(green(0), green(1)), 0.0f);
  EXPECT_EQ(std::max(green(0), green(1)), 1.0f);
  gGameDebugFeel = nullptr;
  gMeshEffects.Release();
}

class SceneParamsBoxes : public TestBoxSavegame {
 protected:
  void SetUp() override {
    TestBoxSavegame::SetUp();
    previousScene_ = gSceneFeel;
    previousActive_ = gActiveSceneFeel;
    gSceneFeel = gActiveSceneFeel = &standard_;
    player_ = new CPlayerStandIn();
    manager_->AddObject(player_, nullptr);
    player_->Rename("Player");
    manager_->AddObjectToPlayerCharactersList(player_);
  }
  void TearDown() override {
    manager_.reset();
    gSceneFeel = previousScene_;
    gActiveSceneFeel = previousActive_;
    TestBoxSavegame::TearDown();
  }
  CSceneParamsBoxObject* ParamsBox(const char* name) {
    auto* box = MakeBox<CSceneParamsBoxObject>(name, {100, 100, 100}, {0, 0, 0});
    box->GameStart(CGameTime::ZERO, -3, false);
    return box;
  }
  CSceneMainFeel standard_{2, nullptr};
  CSceneMainFeel* previousScene_ = nullptr;
  CSceneMainFeel* previousActive_ = nullptr;
  CPlayerStandIn* player_ = nullptr;
};

// The player in two nested boxes: the last entered is in force, leaving the first changes nothing,
// leaving the current brings the scene's own back; another object changes nothing.
TEST_F(SceneParamsBoxes, TheLastBoxEnteredIsInForceAndLeavingItBringsTheScenesOwnBack) {
  CSceneParamsBoxObject* outer = ParamsBox("Outer");
  CSceneParamsBoxObject* inner = ParamsBox("Inner");
  outer->OnObjectEnter(Thing("Crate", {0, 0, 0}), true);
  EXPECT_EQ(gActiveSceneFeel, &standard_);
  outer->OnObjectEnter(player_, false);
  EXPECT_EQ(gActiveSceneFeel, &outer->SceneParams);
  inner->OnObjectEnter(player_, false);
  EXPECT_EQ(gActiveSceneFeel, &inner->SceneParams);
  outer->RemoveObject(player_);
  EXPECT_EQ(gActiveSceneFeel, &inner->SceneParams);
  inner->RemoveObject(player_);
  EXPECT_EQ(gActiveSceneFeel, &standard_);
  // Without Restore_shaders_on_exit the box's settings stay.
  outer->Restore_shaders_on_exit = 0;
  outer->OnObjectEnter(player_, false);
  outer->RemoveObject(player_);
  EXPECT_EQ(gActiveSceneFeel, &outer->SceneParams);
  CSceneParamsBoxObject::SelectStandardSceneParans();
  EXPECT_EQ(gActiveSceneFeel, &standard_);
}

// A savegame made inside puts the reloaded box's settings in force; a box removed or destroyed never
// leaves the pointer on itself.
TEST_F(SceneParamsBoxes, AReloadMadeInsideRestoresTheBoxAndNoBoxKeepsThePointerWhenGone) {
  CSceneParamsBoxObject* box = ParamsBox("Inside");
  box->SceneParams.Fog_mode = 2;
  box->OnObjectEnter(player_, false);
  Save(box);
  box->RemoveFromManager();
  EXPECT_EQ(gActiveSceneFeel, &standard_);
  manager_->DeleteObject(box);
  auto* reloaded = new CSceneParamsBoxObject();
  manager_->AddObject(reloaded, nullptr);
  Load(reloaded);
  EXPECT_EQ(gActiveSceneFeel, &reloaded->SceneParams);
  EXPECT_EQ(reloaded->SceneParams.Fog_mode, 2);
  manager_->DeleteObject(reloaded);
  EXPECT_EQ(gActiveSceneFeel, &standard_);
}

}  // namespace
