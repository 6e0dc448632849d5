// The object manager's script commands through gObjectManager, and an object's special-effect and
// pathfinder commands: creating a group template's object with
// its init calls in order, the unique and missing-template refusals, duplicating, distances and the
// scene's file name.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "effects/CombatEffect.h"
#include "effects/EffectsLayer.h"
#include "scene/loader/SceneLoader.h"
#include "tests/script/ObjectScriptFixture.h"

namespace {

// SetUp gives each test one script class, Guard, whose four callbacks report through note, and
// four templates that differ in one respect each: a plain object, a group, a unique object and one
// with a special effect. The tests create objects from these in Lua, copy results into Lua
// globals, and then check both the globals and the C++ objects found by name. Errors reads the log
// lines that refused commands leave behind.
class ObjectManagerCommands : public test::ObjectScriptFixture {
 protected:
  void SetUp() override {
    ObjectScriptFixture::SetUp();
    Run("gLua:RegisterClass('Guard', 'CBaseObject')\n"
        "function Guard:GameStart() note(self, 'GameStart') end\n"
        "function Guard:OnInit() note(self, 'OnInit') end\n"
        "function Guard:OnInitLevel() note(self, 'OnInitLevel') end\n"
        "function Guard:OnLevelReloaded() note(self, 'OnLevelReloaded') end\n");
    PutTemplate("Guard", "    LUA_class Guard\n");
    PutTemplate("Post", "    LUA_class Guard\n", "Guard Guard");
    PutTemplate("Boss", "    LUA_class Guard\n    Unique 1\n");
    PutTemplate("Bell", "    Special_effects Ring(sound) wave \"ring.wav\" endEvent \"hush\"\n");
    // The scan comes after all four PutTemplate calls, so that the tests can create every one of
    // them by name.
    ScanTemplates();
    SetVector("here", CVector3(100.0f, 5.0f, 200.0f));
  }
  // The new lines of message type 1.
  std::vector<std::string> Errors() {
    // Calling this consumes the pending lines: whatever NewLines returns is gone afterwards,
    // including lines of other types that are dropped here. Take the errors once after a group of
    // commands and compare them together.
    std::vector<std::string> errors;
    for (const auto& [type, text] : NewLines())
      if (type == 1) errors.push_back(text);
    return errors;
  }
};

TEST_F(ObjectManagerCommands, AGroupTemplatesObjectStartsWithItsMembersAndEachGetsTheInitCallsParentFirst) {
  // Post is a group of two Guard members and has the Guard class itself, so three objects report
  // their calls. The '#team' argument becomes a class word of the new object.
  Run("post = gObjectManager:CreateObject('Post', nil, here, '#team')\n"
      "name = post.Name\n"
      "cls = post:GetLuaClassName()\n");
  // The object is looked up under the name the script reports, so the test does not depend on how
  // the manager names a new object.
  CBaseObject* post = manager_->FindObjectByName(Global("name").c_str());
  ASSERT_NE(post, nullptr);
  EXPECT_EQ(Global("cls"), "Guard");
  const std::string p = post->Name;
  const std::string calls = Global("calls");
  // GameStart runs through the whole group before any OnInit. After that each object gets OnInit,
  // OnInitLevel and OnLevelReloaded as one run, the parent first, then +0, then +1. That makes 3 +
  // 3 * 3 = 12 entries, each ending in a space.
  EXPECT_EQ(calls, p + ":GameStart " + p + "+0:GameStart " + p + "+1:GameStart " + p + ":OnInit " + p +
                       ":OnInitLevel " + p + ":OnLevelReloaded " + p + "+0:OnInit " + p + "+0:OnInitLevel " +
                       p + "+0:OnLevelReloaded " + p + "+1:OnInit " + p + "+1:OnInitLevel " + p +
                       "+1:OnLevelReloaded ");
  // Row 3 of the render matrix holds the translation, so columns 0 and 2 must match the x and z of
  // 'here'.
  EXPECT_FLOAT_EQ(post->renderMatrix.m[3][0], 100.0f);
  EXPECT_FLOAT_EQ(post->renderMatrix.m[3][2], 200.0f);
  EXPECT_TRUE(post->TestClass("#team"));
  EXPECT_TRUE(manager_->GetUpdateList().Contains(post->objfirst));
  EXPECT_NE(post->cellRange[0], -1) << "it is placed in the terrain grid";
  // Creation must be complete when the command returns, with nothing left waiting in the temporary
  // list.
  EXPECT_TRUE(manager_->GetTemporaryList().IsEmpty());
}

TEST_F(ObjectManagerCommands, AMissingOrASecondUniqueTemplateGivesNilAndTheLoggedLines) {
  // The result is thrown away on purpose: it drains lines logged during setup, so the exact
  // comparison below sees only what the missing template logs.
  NewLines();
  Run("missing = gObjectManager:CreateObject('Nowhere', nil, here)");
  EXPECT_EQ(Global("missing"), "nil");
  EXPECT_EQ(Errors(), std::vector<std::string>{"Missing Template Nowhere"});

  // Boss is marked Unique, so the first creation succeeds, and while that object exists both a
  // second creation and a duplicate are refused. The commands share one chunk, so their errors are
  // compared in call order.
  Run("boss = gObjectManager:CreateObject('Boss', nil, here)\n"
      "second = gObjectManager:CreateObject('Boss', nil, here)\n"
      "copy = gObjectManager:DuplicateObject(boss, here)\n");
  EXPECT_NE(Global("boss"), "nil");
  EXPECT_EQ(Global("second"), "nil");
  EXPECT_EQ(Global("copy"), "nil");
  // Each refusal logs two lines, the reason and then the template's name, which makes four. The
  // successful first creation adds none.
  EXPECT_EQ(Errors(),
            (std::vector<std::string>{
                "Error: Cannot create object in game (probable reasons: duplicated unique object or "
                "template not found).",
                "Template Boss",
                "Error: Cannot duplicate object in game (probable reasons: duplicated unique object or "
                "template not found).",
                "Template Boss",
            }));
  ASSERT_NE(manager_->FindObjectByName("Boss"), nullptr) << "the first object is untouched";
}

TEST_F(ObjectManagerCommands, ADuplicateCopiesEverythingButTheNameAndDistancesAreBetweenGlobalPositions) {
  // Fog_enabled is set to 0 before copying because the template does not mention it: a 0 on the
  // twin shows that the object's own value was copied. Clearing calls after the guard exists
  // leaves only the twin's callbacks in it.
  Run("guard = gObjectManager:CreateObject('Guard', nil, here)\n"
      "guard:SetObjectAttribute('Fog_enabled', '0')\n"
      "calls = ''\n"
      "twin = gObjectManager:DuplicateObject(guard, here)\n"
      "gap = gObjectManager:distance(guard, twin)\n"
      "scene = gObjectManager:GetSceneFileName()\n"
      "guardName = guard.Name\n"
      "twinName = twin.Name\n");
  CBaseObject* guard = manager_->FindObjectByName(Global("guardName").c_str());
  CBaseObject* twin = manager_->FindObjectByName(Global("twinName").c_str());
  ASSERT_NE(guard, nullptr);
  ASSERT_NE(twin, nullptr);
  EXPECT_NE(guard, twin);
  EXPECT_EQ(twin->Fog_enabled, 0);
  EXPECT_FLOAT_EQ(twin->renderMatrix.m[3][2], 200.0f) << "it takes the copied place";
  EXPECT_EQ(Global("gap"), "0");
  // A duplicate goes through the same four init calls as a created object. Guard has no members,
  // so there is one entry for each call.
  EXPECT_EQ(Global("calls"), Global("twinName") + ":GameStart " + Global("twinName") + ":OnInit " +
                                 Global("twinName") + ":OnInitLevel " + Global("twinName") +
                                 ":OnLevelReloaded ");
  EXPECT_EQ(Global("scene"), gSceneLoader.GetCurrentScenePath());

  // The guard stays at (100, 5, 200), so the twin is now 3 away in x and 4 in z, and the distance
  // is sqrt(9 + 16) = 5.
  twin->SetPosition(103.0f, 5.0f, 204.0f);
  SetGlobal("twin", twin);
  Run("gap = gObjectManager:distance(guard, twin)");
  EXPECT_EQ(Global("gap"), "5");
  // A nil where an object is required is refused by the binding.
  EXPECT_NE(gLua.DoString("gObjectManager:distance(guard, nil)"), 0);
}

// A call the engine raises runs its script on a thread of its own: the commands' results must come back
// on that thread's stack, not on the main state's (where the call would see its own last argument).
TEST_F(ObjectManagerCommands, InsideACallTheEngineRaisesTheCommandsHandBackTheirOwnResults) {
  // Drop is defined after the guard has been created, and the call must still find it. It stores
  // its results in globals because locals of the raised call could not be read once it has ended.
  Run("guard = gObjectManager:CreateObject('Guard', nil, here)\n"
      "guardName = guard.Name\n"
      "function Guard:Drop()\n"
      "  dropped = gObjectManager:CreateObject('Post', self, here)\n"
      "  twin = gObjectManager:DuplicateObject(self, here)\n"
      "  top = dropped:GetTopParent()\n"
      "  dir = self:GetGlobalDirVector()\n"
      "  results = string.format('%s %s %s %.0f %.0f %.0f', tostring(dropped.Name), tostring(twin.Name),\n"
      "                          tostring(top.Name), dir.x, dir.y, dir.z)\n"
      "end\n");
  CBaseObject* guard = manager_->FindObjectByName(Global("guardName").c_str());
  ASSERT_NE(guard, nullptr);
  // This is the engine's way into a script method, unlike Run, which executes a chunk of text. The
  // test depends on taking this path.
  gLua.CallObjectMethod(guard, "Drop");
  // The names are read again by a separate chunk, so the C++ lookups do not rely on the formatted
  // string being right.
  Run("droppedName = dropped.Name\n"
      "twinName = twin.Name\n");
  CBaseObject* dropped = manager_->FindObjectByName(Global("droppedName").c_str());
  CBaseObject* twin = manager_->FindObjectByName(Global("twinName").c_str());
  ASSERT_NE(dropped, nullptr) << Global("results");
  ASSERT_NE(twin, nullptr) << Global("results");
  EXPECT_NE(dropped, guard);
  EXPECT_NE(twin, guard);
  // Passing self as the second argument of CreateObject makes the guard the parent. That is also
  // why GetTopParent must give the guard's name in the results.
  EXPECT_EQ(dropped->belongsTo, guard);
  // The expected direction comes from the same object in C++ and is formatted with the same %.0f,
  // so the comparison holds whichever way the guard faces.
  const CVector3 dir = guard->GetGlobalDirVector();
  char expected[64];
  std::snprintf(expected, sizeof expected, " %.0f %.0f %.0f", dir.x, dir.y, dir.z);
  EXPECT_EQ(Global("results"),
            Global("droppedName") + " " + Global("twinName") + " " + Global("guardName") + expected);
}

}  // namespace

namespace {

// Walks the manager's linked list through SpecialEffects_next and changes nothing. An empty list
// has a null first entry and gives 0.
int SpecialEffects(CObjectManager& manager) {
  int count = 0;
  for (CSpecialEffect* e = manager.GetSpecialEffectsList().GetFirst(); e; e = e->SpecialEffects_next) ++count;
  return count;
}

}  // namespace

// An object starts its template's effect by name and its events reach it; the manager starts one without
// an owner at a point; a nil event does nothing and wrong arguments raise the command's error.
TEST_F(ObjectManagerCommands, ScriptsStartSpecialEffectsOnObjectsAndAtPoints) {
  RegisterEffectsLayer();
  // 'Ring' is the effect name in Bell's Special_effects line. The nil event is sent while that
  // effect runs, so the count of 1 below also shows that it ended nothing.
  Run("bell = gObjectManager:CreateObject('Bell', nil, here)\n"
      "bell:StartSpecialEffect('Ring')\n"
      "bell:SendEventToSpecialEffects(nil)\n"
      "bellName = bell.Name\n");
  ASSERT_EQ(SpecialEffects(*manager_), 1);
  EXPECT_EQ(manager_->GetSpecialEffectsList().GetFirst()->sourceObject,
            manager_->FindObjectByName(Global("bellName").c_str()));
  // Here the text carries a whole effect definition instead of the name of one in a template. The
  // new effect goes to the end of the list, which is why GetLast finds it, and the nil owner
  // leaves sourceObject null.
  Run("gObjectManager:StartSpecialEffect('#Glow(sound) wave \"a.wav\"', 10, 0, nil, here)");
  EXPECT_EQ(SpecialEffects(*manager_), 2);
  EXPECT_EQ(manager_->GetSpecialEffectsList().GetLast()->sourceObject, nullptr);
  // pcall turns the raised error into values, so each refused call can be checked for its message
  // without ending the chunk.
  for (const char* call : {"bell:StartSpecialEffect({})", "bell:StartSpecialEffect('Ring', 0, 5)",
                           "bell:SendEventToSpecialEffects('a', 2)"}) {
    Run(std::string("ok, err = pcall(function() ") + call + " end)");
    EXPECT_EQ(Global("ok"), "false") << call;
    EXPECT_NE(Global("err").find("in function"), std::string::npos) << call << ": " << Global("err");
  }
  // A nil point is a nil reference.
  Run("ok, err = pcall(function() bell:DBGMoveToTileAt(nil) end)");
  EXPECT_EQ(Global("ok"), "false");
  EXPECT_NE(Global("err").find("nil passed as reference"), std::string::npos) << Global("err");
  // None of the refused calls may have started or removed an effect, so the two from above remain.
  EXPECT_EQ(SpecialEffects(*manager_), 2);
}
