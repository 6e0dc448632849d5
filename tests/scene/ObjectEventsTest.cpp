// The object's script events on a real script state: the notify trace and its report modes, "OnDelete"
// once per destroyed object, total disable and enable, noise, hits with the Lua return flag, the range
// call over characters (and a handler that deletes a later character), the physics callbacks and the
// replacement of an object in the scheduled ticks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/settings/GameDebugFeel.h"
#include "core/storage/StringPool.h"
#include "game/Game.h"
#include "scene/ObjectManager.h"
#include "script/TickScheduler.h"
#include "tests/script/ObjectScriptFixture.h"

namespace {

class ObjectEvents : public test::ObjectScriptFixture {
 protected:
  void SetUp() override {
    ObjectScriptFixture::SetUp();
    previousDebug_ = gGameDebugFeel;
    gGameDebugFeel = &debug_;
    previousTime_ = gGame.CurrentFrameTime;
    gGame.CurrentFrameTime = CGameTime::FromSeconds(2.5);
    Run("gLua:RegisterClass('Watcher', 'CBaseObject')\n"
        "function Watcher:OnNotify(name) note(self, 'OnNotify=' .. name) end\n"
        "function Watcher:OnDelete() note(self, 'OnDelete') end\n"
        "function Watcher:OnTotalDisable() note(self, 'OnTotalDisable') end\n"
        "function Watcher:OnTotalEnable() note(self, 'OnTotalEnable') end\n"
        "function Watcher:OnGenerateNoise(s) note(self, 'OnGenerateNoise=' .. s) end\n"
        "function Watcher:OnHit(a, d, t, f) note(self, 'OnHit=' .. a.Name .. ',' .. d .. ',' .. t .. ',' .. "
        "f)\n"
        "  if self.Name == 'Shy' then gObjectManager:SetLuaReturnFlag(false) end\n"
        "end\n"
        "function Watcher:OnHitObject(o, d, t, f) note(self, 'OnHitObject=' .. o.Name .. ',' .. f) end\n"
        "function Watcher:OnHitByWave(s, f, src)\n"
        "  note(self, 'OnHitByWave=' .. s .. ',' .. f .. ',' .. (src and src.Name or 'none'))\n"
        "end\n"
        "function Watcher:OnAttackRollMiss(a) note(self, 'OnAttackRollMiss=' .. (a and a.Name or 'none')) "
        "end\n"
        "function Watcher:OnPhysicsMotorCallback(m, v) note(self, 'Motor=' .. m .. ',' .. v) end\n"
        "function Watcher:OnPhysicsMotorMoveCallback(m, a, b) note(self, 'Move=' .. m .. ',' .. a .. ',' .. "
        "b) end\n"
        "function Watcher:OnPhysicsOffscreenFreezeCallback(f) note(self, 'Freeze=' .. f) end\n"
        "function Watcher:PhysicsUpdateCallback() note(self, 'PhysicsUpdate') end\n"
        "function Watcher:Ring() note(self, 'Ring') end\n");
  }
  void TearDown() override {
    gTickScheduler.RemoveAll();
    gGame.CurrentFrameTime = previousTime_;
    gGameDebugFeel = previousDebug_;
    ObjectScriptFixture::TearDown();
  }
  CBaseObject* Watcher(const char* name, CBaseObject* parent = nullptr) {
    return Make(name, "Watcher", parent);
  }
  // The calls recorded since the last question.
  std::string Calls() {
    std::string calls = Global("calls");
    Run("calls = ''");
    return calls;
  }
  // The new lines of message type 3.
  std::vector<std::string> Traces() {
    std::vector<std::string> traces;
    for (const auto& [type, text] : NewLines())
      if (type == 3) traces.push_back(text);
    return traces;
  }

  CGameDebugFeel debug_{0, nullptr};  // not registered with any settings manager
  CGameDebugFeel* previousDebug_ = nullptr;
  CGameTime previousTime_;
};

TEST_F(ObjectEvents, SendEventCallsOnNotifyAndTracesWhatTheReportModeAsksFor) {
  CBaseObject* obj = Watcher("Obj");
  SetGlobal("obj", obj);
  debug_.Report_generated_events = 1;
  NewLines();
  Run("obj:SendEvent('Alarm')");
  EXPECT_EQ(Calls(), "Obj:OnNotify=Alarm ");
  EXPECT_EQ(Traces(), std::vector<std::string>{"[Obj] << Alarm (2.50)"});

  // A notification's parameter follows its name; 0 leaves the bare name.
  const CValue none;
  gTickScheduler.AddTimedEvent(obj, CGameTime(0), gStringPool.FindOrAdd("Alarm"), 7, none, none, 0, 0);
  gTickScheduler.RunDueTicks(CGameTime(1));
  EXPECT_EQ(Traces(), std::vector<std::string>{"[Obj] << Alarm:7 (2.50)"});
  EXPECT_EQ(Calls(), "Obj:OnNotify=Alarm ");

  // Each mode with an event and whether it is traced. The group keeps Selected_events in upper case.
  std::snprintf(debug_.Selected_events, sizeof debug_.Selected_events, "%s", "\"OPEN\" \"CLOSE\"");
  const struct {
    int32_t mode;
    uint32_t typeBits;
    bool selected;
    const char* event;
    bool traced;
  } cases[] = {
      {0, 0, false, "Open", false},     {3, 0, false, "Open", true},
      {3, 0, false, "OpenDoor", false},  // the quotes are part of the match
      {2, 0, false, "Open", false},     {2, TYPE_BASE_CHARACTER, false, "Open", true},
      {4, 0, false, "Open", false},     {4, 0, true, "Ping", true},
      {5, 0, true, "Ping", false},      {5, 0, true, "Close", true},
      {9, 0, false, "Ping", true},  // any other value traces every event
  };
  for (const auto& c : cases) {
    debug_.Report_generated_events = c.mode;
    obj->typeBits = c.typeBits;
    obj->selectionFlags = c.selected ? CBaseObject::SELECTION_SELECTED : 0;
    obj->SendEvent(c.event);
    const std::vector<std::string> traces = Traces();
    EXPECT_EQ(traces.size(), c.traced ? 1u : 0u) << c.mode << " " << c.event;
    EXPECT_EQ(Calls(), std::string("Obj:OnNotify=") + c.event + " ") << "the script is told in every mode";
  }
  // A blank name sends the empty event "NONE".
  obj->SendEvent("   ");
  EXPECT_EQ(Calls(), "Obj:OnNotify=NONE ");
}

TEST_F(ObjectEvents, DeletingAParentRaisesOnDeleteOnceOnEachOfItsFourObjects) {
  Run("deletes = {}\n"
      "function Watcher:OnDelete() deletes[self.Name] = (deletes[self.Name] or 0) + 1 end\n"
      "function count() local n = 0 for k, v in pairs(deletes) do n = n + v end return n end\n");
  CBaseObject* parent = Watcher("P");
  CBaseObject* a = Watcher("A", parent);
  Watcher("B", parent);
  Watcher("G", a);
  SetGlobal("p", parent);
  manager_->SetSelectedObject(a);
  gTickScheduler.AddTimerCall(a, CGameTime(0), "Ring", 0, 0);
  Run("gObjectManager:DeleteObject(p)\n"
      "total = count()\n");
  EXPECT_EQ(Global("total"), "4");
  for (const char* name : {"P", "A", "B", "G"}) {
    Run(std::string("n = deletes['") + name + "']");
    EXPECT_EQ(Global("n"), "1") << name;
    EXPECT_EQ(manager_->FindObjectByName(name), nullptr) << name;
  }
  EXPECT_EQ(manager_->GetSelectedObject(), nullptr);
  EXPECT_TRUE(gTickScheduler.GetPending().empty());
  Run("gObjectManager:DeleteObject(nil)");  // nothing

  // An object destroyed without DeleteObject is told once too, by its destructor.
  Run("deletes = {}");
  Delete(Watcher("Alone"));
  Run("total = count()");
  EXPECT_EQ(Global("total"), "1");
}

// Inside a deletion scope (the frame's) DeleteObject takes the subtree out of the scene at once, every
// object told "OnDelete" in the order an immediate delete tells them, and frees it only when the scope
// ends: until then the objects stay whole for the walk or callback holding them, but no script hears
// from them or is handed them, and nothing finds them.
TEST_F(ObjectEvents, AnObjectDeletedInsideADeletionScopeIsOutOfTheSceneAndFreedAtItsEnd) {
  Run("function Watcher:OnDelete() note(self, 'OnDelete') end");
  CBaseObject* top = Watcher("Top");
  CBaseObject* mid = Watcher("Mid", top);
  CBaseObject* grand = Watcher("Grand", mid);
  CBaseObject* other = Watcher("Other", top);
  CBaseObject* keeper = Watcher("Keeper");
  const int32_t before = manager_->GetRoot()->CountAllDowntree();
  manager_->AddObjectToUpdateList(mid);
  gTickScheduler.AddTimerCall(grand, CGameTime(0), "Ring", 0, 0);
  SetGlobal("top", top);
  SetGlobal("mid", mid);
  {
    const CObjectManager::CDeletionScope scope;
    Run("gObjectManager:DeleteObject(top)");
    EXPECT_EQ(Calls(), "Mid:OnDelete Other:OnDelete Top:OnDelete Grand:OnDelete ");
    EXPECT_EQ(manager_->GetDeletedObjectCount(), 1u);
    EXPECT_EQ(manager_->GetRoot()->CountAllDowntree(), before - 4);
    for (CBaseObject* o : {top, mid, grand, other}) {
      EXPECT_TRUE(o->deleted) << o->Name;  // still readable: the memory is the object's
      EXPECT_EQ(manager_->FindObjectByID(o->id), nullptr) << o->Name;
      EXPECT_EQ(manager_->FindObjectByName(o->Name), nullptr) << o->Name;
      EXPECT_FALSE(manager_->IsObjectPointerValid(o)) << o->Name;
    }
    EXPECT_FALSE(manager_->GetUpdateList().Contains(mid));
    EXPECT_TRUE(gTickScheduler.GetPending().empty());
    // No event reaches them, scripts get nil for them, and their old script values are empty.
    top->SendEvent("Again");
    keeper->SendEvent("Keep");
    EXPECT_EQ(Calls(), "Keeper:OnNotify=Keep ");
    SetGlobal("again", mid);
    Run("isNil = again == nil\nok = pcall(function() return mid.Name end)");
    EXPECT_EQ(Global("isNil"), "true");
    EXPECT_EQ(Global("ok"), "false");
    // A second delete, or a parent change, does nothing to what waits.
    manager_->DeleteObject(mid);
    mid->ChangeParent(keeper);
    EXPECT_EQ(keeper->objfirst, nullptr);
    EXPECT_EQ(manager_->GetDeletedObjectCount(), 1u);
  }
  EXPECT_EQ(manager_->GetDeletedObjectCount(), 0u);
  EXPECT_EQ(Calls(), "");
  // Without a scope the delete is at once.
  SetGlobal("keeper", keeper);
  Run("gObjectManager:DeleteObject(keeper)");
  EXPECT_EQ(Calls(), "Keeper:OnDelete ");
  EXPECT_EQ(manager_->GetDeletedObjectCount(), 0u);
  EXPECT_EQ(manager_->GetRoot()->CountAllDowntree(), before - 5);
}

// An "OnDelete" handler that deletes an object which is already being destroyed (its own, or a child
// whose destructor raised the event) deletes nothing: every object is destroyed and told exactly once.
TEST_F(ObjectEvents, DeletingAnObjectThatIsBeingDestroyedFromAnOnDeleteHandlerDoesNothing) {
  Run("deletes = {}\n"
      "function Watcher:OnDelete()\n"
      "  deletes[self.Name] = (deletes[self.Name] or 0) + 1\n"
      "  note(self, 'OnDelete')\n"
      "  if self.Name == 'Self' or self.Name == 'Grand' then gObjectManager:DeleteObject(self) end\n"
      "  if self.Name == 'Kid' then keeper:SendEvent('Drop') end\n"
      "end\n"
      "function Watcher:OnNotify(name)\n"
      "  if name == 'Drop' then note(self, 'Drop') gObjectManager:DeleteObject(kid) end\n"
      "end\n");
  const struct {
    const char* what;
    std::function<void()> run;
    const char* calls;
    int32_t kept;  // objects the case leaves in the scene
  } cases[] = {
      // Destroyed without DeleteObject: the destructor raises the event.
      {"destructor", [this] { Delete(Watcher("Self")); }, "Self:OnDelete ", 0},
      // Through DeleteObject: the handler's nested delete of the object in hand does nothing.
      {"DeleteObject",
       [this] {
         SetGlobal("obj", Watcher("Self"));
         Run("gObjectManager:DeleteObject(obj)");
       },
       "Self:OnDelete ", 0},
      // A grandchild is told by its destructor while its parent's subtree goes.
      {"grandchild",
       [this] {
         CBaseObject* top = Watcher("Top");
         Watcher("Grand", Watcher("Mid", top));
         SetGlobal("top", top);
         Run("gObjectManager:DeleteObject(top)");
       },
       "Mid:OnDelete Top:OnDelete Grand:OnDelete ", 0},
      // The child's destructor raises the event; the parent's handler then deletes that child.
      {"child",
       [this] {
         CBaseObject* keeper = Watcher("Keeper");
         CBaseObject* kid = Watcher("Kid", keeper);
         SetGlobal("keeper", keeper);
         SetGlobal("kid", kid);
         Delete(kid);
       },
       "Kid:OnDelete Keeper:Drop ", 1},
  };
  for (const auto& c : cases) {
    Run("deletes = {}");
    const int32_t before = manager_->GetRoot()->CountAllDowntree();
    c.run();
    EXPECT_EQ(Calls(), c.calls) << c.what;
    for (const char* name : {"Self", "Top", "Mid", "Grand", "Kid"}) {
      EXPECT_EQ(manager_->FindObjectByName(name), nullptr) << c.what << " " << name;
      Run(std::string("n = deletes['") + name + "'] or 0");
      EXPECT_LE(std::stoi(Global("n")), 1) << c.what << " " << name;
    }
    EXPECT_EQ(manager_->GetRoot()->CountAllDowntree(), before + c.kept) << c.what;
  }
  // The parent whose handler deleted the child lives on without it.
  CBaseObject* keeper = manager_->FindObjectByName("Keeper");
  ASSERT_NE(keeper, nullptr);
  EXPECT_EQ(keeper->objfirst, nullptr);
}

TEST_F(ObjectEvents, TotalDisableLeavesAndRejoinsTheUpdateListChildrenAfterTheObject) {
  CBaseObject* door = Watcher("Door");
  door->Object_class_modifier.Set("door");  // it needs the update
  Watcher("Hinge", door);                   // it does not
  manager_->AddObjectToUpdateList(door);
  SetGlobal("door", door);
  NewLines();
  Run("first = door:TotalDisable(true, true)\n"
      "second = door:TotalDisable()\n");
  EXPECT_EQ(Global("first"), "1");
  EXPECT_EQ(Global("second"), "nil") << "it was no longer on the Update list";
  EXPECT_FALSE(manager_->GetUpdateList().Contains(door));
  EXPECT_EQ(Calls(), "Door:OnTotalDisable Hinge:OnTotalDisable Door:OnTotalDisable ");
  const auto lines = NewLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], (std::pair<int, std::string>{2, "Total disable: Door"}));

  Run("third = door:TotalDisable(false, true)");
  EXPECT_EQ(Global("third"), "1");
  EXPECT_TRUE(manager_->GetUpdateList().Contains(door));
  EXPECT_FALSE(manager_->GetUpdateList().Contains(door->objfirst)) << "only an object that needs the update";
  EXPECT_EQ(Calls(), "Door:OnTotalEnable Hinge:OnTotalEnable ");
}

TEST_F(ObjectEvents, NoiseHitsMissesAndPhysicsCallbacksCallTheScriptByName) {
  CBaseObject* guard = Watcher("Guard");
  CBaseObject* shy = Watcher("Shy");
  CBaseObject* thief = Watcher("Thief");
  guard->GenerateNoise(0, 12.5f, false);
  guard->GenerateNoise(0, 0.0f, false);  // no positive strength: nothing
  EXPECT_EQ(Calls(), "Guard:OnGenerateNoise=12.5 ");

  // The return flag is set before the call; a handler may clear it.
  guard->OnHit(nullptr, thief, nullptr, 0, true);
  EXPECT_EQ(manager_->GetLuaReturnFlag(), 1);
  shy->OnHit(nullptr, thief, nullptr, 0, false);
  EXPECT_EQ(manager_->GetLuaReturnFlag(), 0);
  EXPECT_EQ(
      Calls(),
      "Guard:OnHit=Thief,0,0,1 Thief:OnHitObject=Guard,1 Shy:OnHit=Thief,0,0,0 Thief:OnHitObject=Shy,0 ");

  guard->OnHitByWave(40.0f, 0.5f, CVector3(0, 1, 0), thief);
  guard->OnHitByWave(10.0f, 0.25f, CVector3(0, 1, 0), nullptr);
  EXPECT_EQ(manager_->GetLuaReturnFlag(), 1);
  guard->OnAttackRollMiss(thief);
  guard->OnAttackRollMiss(nullptr);
  EXPECT_EQ(Calls(),
            "Guard:OnHitByWave=40,0.5,Thief Guard:OnHitByWave=10,0.25,none Guard:OnAttackRollMiss=Thief "
            "Guard:OnAttackRollMiss=none ");

  guard->OnPhysicsMotorCallback("wheel", 2.0f);
  guard->OnPhysicsMotorMoveCallback("arm", 1.0f, -1.0f);
  guard->OnPhysicsOffscreenFreezeCallback(true);
  guard->CallPhysicsUpdateCallback();  // the flag is not set: nothing
  guard->stateFlags |= CBaseObject::STATE_PHYSICS_CALLBACK;
  guard->CallPhysicsUpdateCallback();
  EXPECT_EQ(Calls(), "Guard:Motor=wheel,2 Guard:Move=arm,1,-1 Guard:Freeze=1 Guard:PhysicsUpdate ");
}

TEST_F(ObjectEvents, TheRangeCallCountsEachCharacterOnceAndSurvivesAHandlerThatDeletesTheNext) {
  Run("function Watcher:Seen(c, d)\n"
      "  note(self, c.Name .. '=' .. d)\n"
      "  if c.Name == 'Near' then gObjectManager:DeleteObject(gObjectManager:FindObjectByID(farId)) end\n"
      "end\n");
  const auto place = [this](const char* name, float x, float z, bool character) {
    CBaseObject* object = Watcher(name);
    if (character) object->typeBits |= TYPE_BASE_CHARACTER;
    object->SetPosition(x, 0.0f, z);
    object->UpdateSectorPlacement();
    return object;
  };
  CBaseObject* self = place("Self", 160.0f, 100.0f, true);  // never its own character
  place("Near", 160.0f, 160.0f, true);                      // its box lies in four cells
  place("Crate", 160.0f, 170.0f, false);                    // not a character
  place("Beyond", 160.0f, 400.0f, true);                    // outside the radius
  CBaseObject* far = place("Far", 160.0f, 190.0f, true);    // found after Near, deleted by its handler
  Run("farId = " + std::to_string(far->id));
  self->RunScriptForEachCharacterInRange("Seen", 100.0f, true, 0.0f);
  EXPECT_EQ(Calls(), "Self:Near=60 Far:OnDelete ");
  EXPECT_EQ(manager_->FindObjectByName("Far"), nullptr);
  EXPECT_TRUE(manager_->GetTemporaryList().IsEmpty());

  // At the edge of the grid the cell range is clamped; no name or no radius does nothing.
  CBaseObject* corner = place("Corner", 5.0f, 5.0f, false);
  place("Edge", 15.0f, 5.0f, true);
  corner->RunScriptForEachCharacterInRange("Seen", 50.0f, false, 0.0f);
  corner->RunScriptForEachCharacterInRange("", 50.0f, false, 0.0f);
  corner->RunScriptForEachCharacterInRange("Seen", 0.0f, false, 0.0f);
  EXPECT_EQ(Calls(), "Corner:Edge=10 ");
}

TEST_F(ObjectEvents, AReplacedObjectTakesOverTheScheduledTicks) {
  CBaseObject* old = Watcher("Old");
  CBaseObject* replacement = Watcher("New");
  gTickScheduler.AddTimerCall(old, CGameTime(0), "Ring", 0, 0);
  const CValue none;
  gTickScheduler.AddTimedEvent(replacement, CGameTime(0), gStringPool.FindOrAdd("Ping"), 0,
                               MakeObjectValue(old), none, 0, 0);
  replacement->ReplaceObjectReferences(old, replacement, old->id, replacement->id, 0);
  ASSERT_EQ(gTickScheduler.GetPending().size(), 2u);
  EXPECT_EQ(gTickScheduler.GetPending()[1]->source.GetObject(), replacement);
  gTickScheduler.RunDueTicks(CGameTime(1));
  EXPECT_EQ(Calls(), "New:Ring New:OnNotify=Ping ");
}

}  // namespace
