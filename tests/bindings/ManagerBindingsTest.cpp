// The managers on a real script state: the scene iterator's walks, the scene root under its fixed type,
// the free functions' formulas, the synchronisation table's slots, the template table's reads inside and
// outside the table, the list operations, and the refusals of nil objects and maps.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "scene/PathObject.h"
#include "scene/templates/TemplateManager.h"
#include "tests/bindings/ScriptEval.h"
#include "tests/script/SceneScriptFixture.h"

namespace {

// Fixture for scripts that work on the scene's object manager. Objects are made in C++, handed to
// Lua as globals or found by name, and the results are checked as text through Eval or on manager_
// directly.
class ManagerBindings : public test::SceneScriptFixture {
 protected:
  std::string Eval(const std::string& chunk) { return test::EvalChunk(L(), chunk); }
  bool Fails(const std::string& chunk, const std::string& part) { return test::EvalFailsWith(L(), chunk, part); }
  CBaseObject* MakeAt(const char* name, CBaseObject* parent, float x, float y, float z) {
    CBaseObject* object = Make(name, nullptr, parent);
    object->SetPosition(x, y, z);
    return object;
  }
  // Sets the bit on the object directly, without a call to the manager, and keeps the other
  // selection flags.
  static void Select(CBaseObject* object) { object->selectionFlags |= CBaseObject::SELECTION_SELECTED; }
};

TEST_F(ManagerBindings, TheIteratorWalksTheTreeDepthFirstByItsMode) {
  // The tree is Root with A (children A1 and A2) and B (child B1). A, A1 and B1 are selected, so
  // it holds a selected child under a selected parent and another under an unselected one.
  CBaseObject* a = Make("A");
  CBaseObject* a1 = Make("A1", nullptr, a);
  Make("A2", nullptr, a);
  CBaseObject* b = Make("B");
  CBaseObject* b1 = Make("B1", nullptr, b);
  Select(a);
  Select(a1);
  Select(b1);
  manager_->GetRoot()->Rename("Root");
  // walk adds a blank after each name, hence the trailing blank in the expected texts, and ends at
  // the first nil from Next.
  Run("function walk(it)\n"
      "  local names, o = '', it:Next()\n"
      "  while o do names = names .. o.Name .. ' ' o = it:Next() end\n"
      "  return names\n"
      "end");
  // Mode 2 returns all objects, selected or not, starting with the root itself. The iterator is
  // kept in a global for the steps below.
  EXPECT_EQ(Eval("it = CSceneIterator:instance(2) return walk(it)"), "Root A A1 A2 B B1 ");
  EXPECT_EQ(Eval("return it:Next(), it:Next()"), "nil nil") << "the walk stays over";
  EXPECT_EQ(Eval("it:Restart(2) return it:Next().Name"), "Root");
  const struct {
    const char* mode;
    const char* names;
  } modes[] = {
      {"0", "A B1 "},     // a selected object's children are skipped
      {"1", "A A1 B1 "},  // selected children of selected objects too
      {"7", "A A1 B1 "},  // any other mode walks as 1
      {"0.9", "A B1 "},   // truncated
  };
  // Each mode is tried on a new iterator and through Restart on the used one, which has to drop
  // the earlier position and mode. In mode 0, A is returned and A1 under it is passed over, while
  // B is not selected, so the walk goes on down to B1.
  for (const auto& mode : modes) {
    EXPECT_EQ(Eval(std::string("return walk(CSceneIterator:instance(") + mode.mode + "))"), mode.names) << mode.mode;
    EXPECT_EQ(Eval(std::string("it:Restart(") + mode.mode + ") return walk(it)"), mode.names) << mode.mode;
  }
  EXPECT_TRUE(Fails("CSceneIterator:instance()", "error in function 'instance'."));
  EXPECT_TRUE(Fails("it:delete()", "error in function 'delete'.")) << "the collector owns it";
  // The root is a CScene to scripts whatever its script class says.
  manager_->GetRoot()->LUA_class.Set("CBaseObject");
  EXPECT_EQ(Eval("local s = gObjectManager:GetScene() return s.Name, type(s.SetBackgroundColor)"), "Root function");
}

TEST_F(ManagerBindings, TheFreeFunctionsInterpolateTheShortWayAndMeasureStraightDistances) {
  // A difference above 180 degrees is turned to the other way round: from 0 to 190 becomes -170,
  // half of it is -85, and wrapping gives 275. Exactly 180 is not turned, so half of it is 90.
  // Angles are brought into 0 to 360 with both ends allowed, which is why 720 ends at 360 and -720
  // at 0, and why -90 starts from 270 and reaches 360.
  const struct {
    const char* args;
    const char* result;
  } rotations[] = {
      {"350, 10, 0.5", "360"},  // the sum reaches exactly 360, which stays
      {"10, 350, 0.5", "0"},
      {"0, 180, 0.5", "90"},
      {"0, 190, 0.5", "275"},
      {"-90, 0, 1", "360"},
      {"720, 0, 0", "360"},
      {"0, 90, 2", "180"},  // the fraction is not clamped
      {"-720, 0, 0", "0"},
  };
  for (const auto& rotation : rotations)
    EXPECT_EQ(Eval(std::string("return interpolateRotation(") + rotation.args + ")"), rotation.result)
        << rotation.args;
  // A huge angle wraps by a remainder and an infinite one gives no number: both end.
  EXPECT_EQ(Eval("local r = interpolateRotation(1e30, 0, 0) return r >= 0 and r <= 360"), "true");
  // r ~= r holds just for NaN, which has no fixed text form to compare with.
  EXPECT_EQ(Eval("local r = interpolateRotation(1/0, 0, 0.5) return r ~= r"), "true");
  SetGlobal("o", MakeAt("O", nullptr, 0, 0, 0));
  // The offsets give whole distances, 13 for (3, 4, 12) and 5 for (3, 0, 4), so the text
  // comparison meets no rounding.
  SetGlobal("p", MakeAt("P", nullptr, 3, 4, 12));
  SetGlobal("q", MakeAt("Q", nullptr, 3, 0, 4));
  EXPECT_EQ(Eval("return distance(o, o), distance(o, p), distance(p, o), distance(o, q)"), "0 13 13 5");
  EXPECT_EQ(Eval("return gObjectManager:distance(o, p)"), "13") << "the manager's method agrees";
  EXPECT_TRUE(Fails("distance(o, nil)", "nil passed as reference"));
  EXPECT_TRUE(Fails("distance(o)", "error in function 'distance'."));
}

TEST_F(ManagerBindings, SynchronisationSlotsAreTheRemainderByEightAndNegativeRemaindersAreRefused) {
  Run("t = CGameTime:instance(2)");
  // The slot is cut to a whole number and then reduced by eight: 7.9 gives 7, -0.5 gives 0, and
  // 4294967299, which is 2^32 + 3, gives 3. -8 is allowed because its remainder is 0.
  const struct {
    const char* slot;
    int entry;
  } slots[] = {{"9", 1}, {"7.9", 7}, {"8", 0}, {"-8", 0}, {"-0.5", 0}, {"4294967299", 3}};
  float value = 1.0f;
  // The value grows by one with each round. Entry 0 is written three times, and a value left from
  // an earlier round would not match.
  for (const auto& slot : slots) {
    value += 1.0f;
    Run(std::string("gObjectManager:SetSynchData(") + slot.slot + ", t, " + std::to_string(value) + ", true)");
    const CObjectManager::CSyncSlot& entry = manager_->GetSyncSlot(slot.entry);
    EXPECT_EQ(entry.value, value) << slot.slot;
    EXPECT_EQ(entry.flag, 1) << slot.slot;
    EXPECT_EQ(entry.time, CGameTime::FromSeconds(2.0)) << slot.slot;
  }
  // Entry 1 was filled through slot 9 with its flag set, so this shows that a later call
  // overwrites the flag as well as the value.
  Run("gObjectManager:SetSynchData(1, t, 0.5, false)");
  EXPECT_EQ(manager_->GetSyncSlot(1).flag, 0);
  EXPECT_EQ(manager_->GetSyncSlot(1).value, 0.5f);
  // Entry 7 is watched because -1 would land there if the remainder were taken with a bit mask.
  const float before = manager_->GetSyncSlot(7).value;
  EXPECT_TRUE(Fails("gObjectManager:SetSynchData(-1, t, 9, true)", "error in function 'SetSynchData'."));
  EXPECT_TRUE(Fails("gObjectManager:SetSynchData(-15, t, 9, true)", "error in function 'SetSynchData'."));
  EXPECT_TRUE(Fails("gObjectManager:SetSynchData(1, nil, 9, true)", "nil passed as reference"));
  EXPECT_EQ(manager_->GetSyncSlot(7).value, before) << "no entry is written for a refused slot";
}

TEST_F(ManagerBindings, TemplateSlotsOutsideTheTableReadAsEmpty) {
  // gTemplateManager is tied to this object's lifetime: scripts reach it while it exists and read
  // nil once it has been destroyed, as the end of the test shows.
  auto templates = std::make_unique<CTemplateManager>();
  templates->Init();
  const int32_t first = 0;
  ASSERT_NE(templates->GetTemplateName(first), nullptr);
  // A file name that is not found gives -1, which the reads below accept as a slot that is simply
  // empty.
  EXPECT_EQ(Eval("return gTemplateManager:FindTemplateByFileName('none')"), "-1");
  EXPECT_EQ(Eval("return gTemplateManager:GetTemplateName(0), gTemplateManager:GetTemplateType(0) ~= 0"),
            std::string(templates->GetTemplateName(first)) + " true");
  // The slots are pasted into the chunk as Lua numbers. 1e12 does not fit in 32 bits and
  // -2147483648 is the smallest value that does, so a careless conversion to an index would show
  // here.
  for (const char* slot : {"-1", "10000", "9999", "1e12", "-2147483648"}) {
    EXPECT_EQ(Eval(std::string("local s = ") + slot +
                   " local m = gTemplateManager return m:GetTemplateType(s), m:IsTemplateReady(s), "
                   "m:GetTemplateFileName(s), m:GetTemplateName(s)"),
              "0 nil nil nil")
        << slot;
  }
  EXPECT_EQ(Eval("gTemplateManager = gTemplateManager return gTemplateManager:GetTemplateType(0) ~= 0"), "true");
  EXPECT_TRUE(Fails("gTemplateManager = 5", "invalid type in variable assignment"));
  // Destroying the manager has to clear what scripts see, or the global would point to a deleted
  // object.
  templates.reset();
  EXPECT_EQ(Eval("return gTemplateManager"), "nil");
}

TEST_F(ManagerBindings, ListsAndFindersTakeObjectsAndRefuseNil) {
  CBaseObject* guard = MakeAt("Guard", nullptr, 0, 0, 0);
  auto* path = static_cast<CPathObject*>(manager_->AddObject(new CPathObject(), nullptr));
  path->Rename("Route");
  path->LUA_class.Set("CPathObject");
  // The path is entered in the paths list and gets a CFlagObject child five units from the guard
  // before GetNearestPath(guard) is asked for it.
  manager_->AddObjectToPathsList(path);
  manager_->AddObject(new CFlagObject(), path)->SetPosition(5.0f, 0.0f, 0.0f);
  SetGlobal("guard", guard);
  // A single entry is both first and last of its list. The lists are separate, so the noticeable
  // one is still empty.
  EXPECT_EQ(Eval("gObjectManager:AddObjectToUsableList(guard) gObjectManager:AddObjectToTargetableList(guard)\n"
                 "return gObjectManager.Usable_first.Name, gObjectManager.Usable_last.Name, "
                 "gObjectManager.Targetable_first.Name, gObjectManager.Noticeable_first"),
            "Guard Guard Guard nil");
  // Taking out the sole entry must also clear the list's head, which would otherwise still name
  // the guard.
  EXPECT_EQ(Eval("gObjectManager:RemoveObjectFromUsableList(guard) return gObjectManager.Usable_first"), "nil");
  EXPECT_EQ(Eval("return gObjectManager:FindObjectByName('Guard').Name, gObjectManager:FindObjectByName('x'), "
                 "gObjectManager:IsObjectPointerValid(guard), gObjectManager:IsObjectPointerValid(nil), "
                 "gObjectManager:GetNearestPath(guard).Name, gObjectManager.SelectedObject"),
            "Guard nil 1 nil Route nil");
  Run("gObjectManager:SelectAll(SELMODE_SELECT)");
  EXPECT_TRUE(guard->IsSelected());
  // Covers the list calls, the path search, the duplication and the map variable: in all of them
  // nil is refused with an error before an object is used.
  const char* refusals[] = {
      "gObjectManager:AddObjectToNoticeableList(nil)",
      "gObjectManager:RemoveObjectFromTargetableList(nil)",
      "gObjectManager:GetNearestPath(nil)",
      "gObjectManager:DuplicateObject(nil, CVector3:instance(0, 0, 0))",
      "gObjectManager.fsmap = nil",
  };
  for (const char* refusal : refusals) EXPECT_TRUE(Fails(refusal, "nil passed as reference")) << refusal;
  // A wrong type gets a different message from nil: it fails the check of the assignment and not
  // that of the reference.
  EXPECT_TRUE(Fails("gObjectManager.fsmap = guard", "invalid type in variable assignment"));
  // Assigning the manager to itself is accepted; the usable list still reads as empty, as the
  // removal above left it.
  EXPECT_EQ(Eval("gObjectManager = gObjectManager return gObjectManager.Usable_first"), "nil");
  EXPECT_TRUE(Fails("gObjectManager = guard", "invalid type in variable assignment"));
}

}  // namespace
