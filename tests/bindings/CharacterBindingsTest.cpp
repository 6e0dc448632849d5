// The body rotation table and the character's members through a real Lua 5.1 state, on player and other
// characters of the real physics world: the table's fields and life, the live views into the character
// (the rotation table, the map colour, the line-of-sight displacement, path nodes that die with the path),
// the movement modes, procedural rotation, animation by unique id, the overload chains and the checks
// of every index and needed object a script hands over.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "character/CharacterChannels.h"
#include "character/MovementModesContact.h"
#include "scene/SceneAIHooks.h"
#include "tests/bindings/ScriptEval.h"
#include "tests/character/ActionFixture.h"

namespace test {
namespace {

class CharacterBindings : public ActionFixture {
 protected:
  void SetUp() override {
    ActionFixture::SetUp();
    tmpl_->Action_range_0 = 10.0f;
    feel_.Character_early_collision_radius = 40.0f;
  }
  // A character of the template that is no player's: no movement modes, no player list.
  CBaseCharacterObject* Npc(const char* name, const CVector3& at) {
    tmpl_->Player_character = 0;
    CBaseCharacterObject* character = Person(name, at);
    tmpl_->Player_character = 1;
    EXPECT_FALSE(character->IsPlayerCharacter());
    return character;
  }
  // Whether a line holds the part: of the lines given, or of the console's new lines.
  static bool Logged(const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& line : lines)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  bool Logged(const std::string& part) { return Logged(NewTexts(), part); }
  std::string Eval(const std::string& chunk) { return EvalChunk(L(), chunk); }
  bool Fails(const std::string& chunk, const std::string& part) { return EvalFailsWith(L(), chunk, part); }
  // A value of a class the package registers without members (an event, a player action).
  void PushEnum(const char* global, uint32_t* value, const char* type) {
    gLua.PushObject(value, type, false);
    lua_setglobal(L(), global);
  }
  // The whole table, as the script reads it.
  std::string Table(const char* expression) {
    std::string chunk = "local t = " + std::string(expression) + "\nreturn tostring(t.flip_yz)";
    for (const char* f : {"BODY1_X", "BODY2_X", "HEAD_X", "LEFTARM_X", "RIGHTARM_X", "BODY1_Y", "BODY2_Y",
                          "HEAD_Y", "LEFTARM_Y", "RIGHTARM_Y"})
      chunk += std::string(", t.") + f;
    return Eval(chunk);
  }
};

TEST_F(CharacterBindings, TheRotationTableIsAValueAndTheCharactersOwnIsALiveView) {
  EXPECT_EQ(Table("(function() fresh = CBodyRotationTable:new() return fresh end)()"),
            "nil 0 0 0 0 0 0 0 0 0 0");
  Run("fresh:delete()");  // a "new" table lives until its script deletes it
  EXPECT_EQ(Table("CBodyRotationTable:instance()"), "nil 0 0 0 0 0 0 0 0 0 0");
  EXPECT_EQ(Eval("t = CBodyRotationTable:new() t.BODY1_X = 2.5 t.flip_yz = true return t.BODY1_X, t.flip_yz"),
            "2.5 1");
  EXPECT_TRUE(Fails("t.HEAD_X = 'left'", "invalid type in variable assignment"));
  EXPECT_TRUE(Fails("CBodyRotationTable:instance(1)", "instance"));
  // "new" lives until "delete"; "instance" cannot be deleted (the collector frees it).
  EXPECT_EQ(Eval("t:delete() return (pcall(function() return t.BODY1_X end))"), "false");
  EXPECT_TRUE(Fails("CBodyRotationTable:instance():delete()", "delete"));

  CBaseCharacterObject* hero = Hero();
  SetGlobal("hero", hero);
  Run("view = hero.BodyRotationTable\n"
      "view.HEAD_Y = 0.75\n");
  EXPECT_FLOAT_EQ(hero->BodyRotationTable.HEAD_Y, 0.75f);
  EXPECT_EQ(Eval("return hero.BodyRotationTable.HEAD_Y"), "0.75");
  // Handing a table over copies it: a later change of the table stays out.
  Run("t = CBodyRotationTable:new()\nt.RIGHTARM_X = 0.5\nhero:UseNewBodyRotation(t)\nt.RIGHTARM_X = 0.25\n");
  EXPECT_FLOAT_EQ(hero->BodyRotationTable.RIGHTARM_X, 0.5f);
  EXPECT_FLOAT_EQ(hero->BodyRotationTable.HEAD_Y, 0.0f);
  Run("t.LEFTARM_Y = 2\nhero.BodyRotationTable = t\nt.LEFTARM_Y = 3\n");
  EXPECT_FLOAT_EQ(hero->BodyRotationTable.LEFTARM_Y, 2.0f);
  EXPECT_EQ(Eval("return view.LEFTARM_Y"), "2");
  Run("t:delete()");
  EXPECT_TRUE(Fails("hero:UseNewBodyRotation(nil)", "nil passed as reference"));

  // The map colour and the notification time are views too; assigning copies; nil is refused.
  Run("colour = hero.MapColor\ncolour.y = 0.5\nhero.MapColor = Vector:instance(0.25, 1, 0, 1)\n");
  EXPECT_FLOAT_EQ(hero->MapColor.x, 0.25f);
  EXPECT_EQ(Eval("return colour.x, colour.y"), "0.25 1");
  Run("hero.LastTimeNotificated = CGameTime:instance(3)");
  EXPECT_EQ(hero->LastTimeNotificated, CGameTime::FromSeconds(3));
  for (const char* variable : {"BodyRotationTable", "MapColor", "LastTimeNotificated"}) {
    EXPECT_TRUE(Fails(std::string("hero.") + variable + " = nil", "invalid type in variable assignment"))
        << variable;
  }
  EXPECT_FLOAT_EQ(hero->MapColor.x, 0.25f);
  EXPECT_FLOAT_EQ(hero->BodyRotationTable.LEFTARM_Y, 2.0f);
  EXPECT_TRUE(Fails("hero.MapColor = CVector3:instance(1, 2, 3)", "invalid type in variable assignment"));
}

TEST_F(CharacterBindings, ListLinksFlagsAndTheSearchOfCharacters) {
  CBaseCharacterObject* hero = Hero();
  CBaseCharacterObject* guard = Npc("Guard", {70, 10, 50});
  SetGlobal("hero", hero);
  SetGlobal("guard", guard);
  EXPECT_EQ(
      Eval("return hero.Characters_next == guard, guard.Characters_next, guard.Characters_prev == hero"),
      "true nil true");
  EXPECT_EQ(
      Eval("return hero.IsOnPlayerCharactersList, guard.IsOnPlayerCharactersList, guard.IsOnCharactersList"),
      "1 nil 1");
  // A read-only variable takes a script field of its own; the list stays.
  EXPECT_EQ(Eval("guard.Characters_next = 5 return guard.Characters_next"), "5");
  EXPECT_EQ(guard->GetCharacterListLinks()->Characters_next, nullptr);
  Run("guard.Dead = true\nguard.NoiseRangeMultiplier = 0.5\nguard.InfiniteAmmo = 1\n");
  EXPECT_EQ(guard->Dead, 1);
  EXPECT_FLOAT_EQ(guard->NoiseRangeMultiplier, 0.5f);
  EXPECT_EQ(guard->InfiniteAmmo, 1);
  EXPECT_TRUE(Fails("guard.NoiseRangeMultiplier = 'loud'", "invalid type in variable assignment"));
  Run("guard.Dead = false");

  // The action ranges: kind 0 is the larger of the collision radius and the template's range.
  EXPECT_EQ(Eval("return hero:GetActionRange(0), hero:GetActionRange(3), hero:GetActionRange(2)"),
            "40 0 100");
  EXPECT_EQ(Eval("return hero:GetNumberOfObjectsInActionRange(0), hero:GetObjectInActionRange(0, 0)"),
            "0 nil");
  EXPECT_EQ(Eval("return hero:GetNearestCharacterInActionRange(0) == guard"), "true");
  // The sphere list appends: twice lists the guard twice, a reset starts again.
  EXPECT_EQ(Eval("return hero:FillActionSphereList(50, 0), hero:FillActionSphereList(50, 0)"), "1 2");
  EXPECT_EQ(Eval("return hero:GetObjectFromActionShere(1) == guard"), "true");
  EXPECT_TRUE(Fails("hero:GetObjectFromActionShere(2)", "GetObjectFromActionShere"));
  EXPECT_TRUE(Fails("hero:GetObjectFromActionShere(-1)", "GetObjectFromActionShere"));
  EXPECT_EQ(Eval("hero:ResetActionSphereList() return hero:FillActionSphereList(50, 0)"), "1");
  EXPECT_TRUE(Fails("hero:GetObjectFromActionShere(4294967297)", "GetObjectFromActionShere"));

  // A member on an object that is no character is a self error.
  EXPECT_TRUE(Fails("CBaseCharacterObject.GetActionRange(gObjectManager, 0)", "GetActionRange"));
}

TEST_F(CharacterBindings, MovementModesAndProceduralRotation) {
  CBaseCharacterObject* hero = Hero();
  CBaseCharacterObject* guard = Npc("Guard", {70, 10, 50});
  SetGlobal("hero", hero);
  SetGlobal("guard", guard);
  EXPECT_EQ(Eval("return hero:GetActualMovementMode(), guard:GetActualMovementMode()"), "1 0");
  Run("hero:ChangeMovementMode(13, false, true)");
  EXPECT_EQ(hero->GetActualMovementMode(), MM_SNEAK);
  EXPECT_EQ(Eval("return hero:IsSpecialControllerMode(), guard:IsSpecialControllerMode()"), "nil nil");
  Run("hero:RequestRunMode()\nhero:PlayerBlock()\n");
  EXPECT_EQ(Eval("return hero:IsPlayerBlocked(), hero:IsSpecialControllerMode()"), "1 1");
  Run("hero:PlayerUnBlock()");
  EXPECT_EQ(hero->GetActualMovementMode(), MM_RUN);
  // A nil tunnel does nothing.
  Run("hero:TunnelOperate(nil)\nhero:TunnelOperate(nil, 'fan')\n");
  EXPECT_EQ(hero->GetActualMovementMode(), MM_RUN);

  Run("hero:SetProceduralRotation(1, CVector3:instance(10, 20, 30))");
  EXPECT_EQ(hero->proceduralRotation[1], CVector3(10, 20, 30));
  NewLines();
  Run("hero:SetProceduralRotation(2, 0, 400, 0)");
  EXPECT_TRUE(Logged("SetProceduralRotation: angle to height"));
  EXPECT_EQ(hero->proceduralRotation[2], CVector3(0, 0, 0));
  Run("hero:SetProceduralRotation(5, CVector3:instance(1, 2, 3))\nhero:SetProceduralRotation(-1, 1, 2, 3)\n");
  for (const CVector3& angles : hero->proceduralRotation)
    if (&angles != &hero->proceduralRotation[1]) EXPECT_EQ(angles, CVector3(0, 0, 0));
  Run("hero:SetProceduralRotation(3, 0/0, 5, -1/0)");
  EXPECT_EQ(hero->proceduralRotation[3], CVector3(0, 5, 0));
  EXPECT_TRUE(Fails("hero:SetProceduralRotation(3, 1, 2)", "SetProceduralRotation"));
  Run("hero:ResetProcBodyRotation()");
  EXPECT_EQ(hero->proceduralRotation[1], CVector3(0, 0, 0));

  // The channels: four, then every one removed by the call without an id.
  Run("for _, id in ipairs({3, 1, 4, 2}) do hero:AddHierarchyChannel(id, HIERARCHY_ANIMATION_CHANNEL) end");
  ASSERT_EQ(hero->GetChannels().size(), 4u);
  Run("hero:RemoveHierarchyChannel()");
  EXPECT_TRUE(hero->GetChannels().empty());
  Run("hero:StopMotionBlur()");
}

TEST_F(CharacterBindings, AnimationByUniqueIdKeepsALoopAndRestartsOnRequest) {
  CBaseCharacterObject* hero = Hero();
  SetGlobal("hero", hero);
  static uint32_t event = 0;
  PushEnum("event", &event, "eventtype");
  // 1 ACTANIM_LOOP, 4 ACTANIM_RESTART; the run animation (id 10) on both tracks.
  EXPECT_EQ(Eval("return hero:ActivateAnimationByUniidIfDiff(3, 10, 1, event)"), "0.5");
  EXPECT_EQ(hero->trackType[0], 10);
  EXPECT_EQ(Eval("return hero:ActivateAnimationByUniidIfDiff(3, 10, 1, event)"), "0");
  EXPECT_EQ(Eval("return hero:ActivateAnimationByUniidIfDiff(3, 10, 5, event)"), "0.5");
  // A variant the template does not have is the current weapon's.
  EXPECT_EQ(Eval("return hero:ActivateAnimationByUniidIfDiff(1, 2, 0, event, 1000)"), "0.5");
  EXPECT_EQ(hero->trackType[0], 2);
  EXPECT_EQ(Eval("return hero:ActivateAnimationByUniidIfDiff(1, -3, 0, event)"), "0");
  EXPECT_TRUE(Fails("hero:ActivateAnimationByUniidIfDiff(1, 2, 0, nil)", "nil passed as reference"));
  EXPECT_EQ(Eval("return hero:GetAnimationTimeByUniid(0), hero:GetAnimationTimeByUniid(218), "
                 "hero:GetAnimationTimeByUniid(-1)"),
            "0.5 0 0");
  EXPECT_EQ(Eval("return hero:IsSystemAnimation(true)"), "1");
}

TEST_F(CharacterBindings, TheOverloadChainsAndTheFightingMembers) {
  // The victim form passes the distance value 10; with a kind the first form passes 500.
  float x = 10.0f;
  for (const auto& [call, force] : {std::pair{"killer:SilentKillNPC(guard)", 10.0f},
                                    std::pair{"killer:SilentKillNPC(guard, 0)", 500.0f}}) {
    CBaseCharacterObject* killer = Person("Killer", {x, 10, 20});
    CBaseCharacterObject* guard = Npc("Guard", {x, 10, 60});
    x += 40.0f;
    SetGlobal("killer", killer);
    SetGlobal("guard", guard);
    Run(call);
    ASSERT_EQ(killer->GetActualMovementMode(), MM_SILENTKILL) << call;
    auto* kill = static_cast<CMovementModeSilentKill*>(killer->GetCurrentMovementMode());
    EXPECT_EQ(kill->KillKind, 0) << call;
    EXPECT_FLOAT_EQ(kill->Force, force) << call;
    EXPECT_EQ(kill->Victim, guard) << call;
    EXPECT_EQ(guard->Dead, 1) << call;
  }
  CBaseCharacterObject* hero = Hero({90, 10, 90});
  SetGlobal("hero", hero);

  EXPECT_EQ(Eval("return hero:WeaponRangeUsage(nil), hero:WeaponRangeUsage(CVector3:instance(1, 2, 3))"),
            "3.4028234663853e+38 3.4028234663853e+38");
  EXPECT_EQ(Eval("return hero:InAttackRange(CVector3:instance(50, 10, 60))"), "nil");
  for (const char* call : {"hero:InAttackRange(nil)", "hero:IsInVisibleArea(nil)", "hero:UseItem(nil)"})
    EXPECT_TRUE(Fails(call, "nil passed as reference")) << call;
  EXPECT_TRUE(Fails("hero:StartDamageEffect(1, 5, 2)", "StartDamageEffect"));
  EXPECT_TRUE(Fails("hero:StartDamageEffect(-1, 5, 2)", "StartDamageEffect"));

  // An immediate switch to no weapon logs "NULL" as the new one.
  CWeaponObject* gun = Gun(hero);
  SetGlobal("gun", gun);
  Run("hero:SetCurrentWeapon(gun, false)");
  EXPECT_EQ(Eval("return hero:GetCurrentWeapon() == gun, hero:GetCurrentOrQueuedWeapon() == gun"),
            "true true");
  NewLines();
  Run("hero:SetCurrentWeapon(nil, false)");
  const std::vector<std::string> lines = NewTexts();
  EXPECT_TRUE(Logged(lines, "Hero: performing weapon change"));
  EXPECT_TRUE(Logged(lines, "(Hero) Current weapon set to NULL"));
  EXPECT_EQ(Eval("return hero:GetCurrentWeapon(), hero:GetLeftHandItem()"), "nil nil");

  // The displacement's view follows later changes; the three-number form is tried first.
  Run("view = hero:GetLOSEndDisplacement()\nhero:SetLOSEndDisplacement(1, 2, 3)\n");
  EXPECT_EQ(Eval("return view.x, view.y, view.z"), "1 2 3");
  Run("hero:SetLOSEndDisplacement(CVector3:instance(4, 5, 6))");
  EXPECT_EQ(Eval("return view.x, view.y, view.z"), "4 5 6");
  EXPECT_TRUE(Fails("hero:SetLOSEndDisplacement(1, 2)", "SetLOSEndDisplacement"));
  Run("hero:AimAtPoint(50, 10, 90)\nhero:AimAtPoint(CVector3:instance(50, 10, 90), "
      "true)\nhero:AimAtObject(nil)\n");
}

// TakeItem (item, force = false, a number the engine does not use): a free item becomes the character's,
// carried in its backpack; one it has already is taken again only with force; nil does nothing.
TEST_F(CharacterBindings, TakeItemPutsAnItemIntoTheBackpackAndTakesAnOwnOneAgainOnlyByForce) {
  CBaseCharacterObject* hero = Hero({90, 10, 90});
  CWeaponObject* gun = Gun(nullptr);
  ASSERT_NE(gun, nullptr);
  SetGlobal("hero", hero);
  SetGlobal("gun", gun);
  Run("hero:TakeItem(nil)");
  ASSERT_FALSE(gun->IsCarried());
  Run("hero:TakeItem(gun)");
  EXPECT_EQ(gun->belongsTo, hero);
  EXPECT_TRUE(gun->IsCarried());
  EXPECT_EQ(gun->carriedPosition, CItemObject::PLACE_BACKPACK);
  // Moved to a hand, the gun stays there when taken again without force, and goes back with it.
  gun->carriedPosition = CItemObject::PLACE_HAND;
  Run("hero:TakeItem(gun)\nhero:TakeItem(gun, false, 7)");
  EXPECT_EQ(gun->carriedPosition, CItemObject::PLACE_HAND);
  Run("hero:TakeItem(gun, true)");
  EXPECT_EQ(gun->carriedPosition, CItemObject::PLACE_BACKPACK);
}

// GetLOSEnd, bound on the base object, answers the character's own: above its feet by its target height,
// then moved by the line-of-sight displacement in its own frame (y up).
TEST_F(CharacterBindings, TheInheritedLineOfSightEndIsTheCharactersOwn) {
  CBaseCharacterObject* hero = Hero({90, 10, 90});
  SetGlobal("hero", hero);
  const CVector3 feet = hero->GetLocalPosition();
  const CVector3 end = hero->GetLOSEnd();
  ASSERT_GT(end.y, feet.y + 1.0f) << "no target height";
  char expected[128];
  std::snprintf(expected, sizeof expected, "%.3f %.3f %.3f", end.x, end.y, end.z);
  EXPECT_EQ(Eval("local e = hero:GetLOSEnd()\nreturn string.format('%.3f %.3f %.3f', e.x, e.y, e.z)"),
            expected);
  Run("hero:SetLOSEndDisplacement(0, 2, 0)");
  std::snprintf(expected, sizeof expected, "%.3f %.3f %.3f", end.x, end.y + 2.0f, end.z);
  EXPECT_EQ(Eval("local e = hero:GetLOSEnd()\nreturn string.format('%.3f %.3f %.3f', e.x, e.y, e.z)"),
            expected);
}

TEST_F(CharacterBindings, APathNodeIsAViewThatDiesWithThePath) {
  CBaseCharacterObject* guard = Npc("Guard", Node(1, 1));
  SetGlobal("guard", guard);
  SetVector("target", Node(15, 12));
  Run("guard:RequestPath(target)");
  EXPECT_EQ(Eval("return guard:GetPathfinderStatus()"), "1");
  GetSceneAIHooks()->ProcessPathRequests(*manager_, 5.0f);
  ASSERT_EQ(Eval("return guard:GetPathfinderStatus()"), "3");
  ASSERT_GT(guard->GetPathLength(), 1);
  Run("last = guard:GetPathNode(guard:GetPathLength() - 1)");
  EXPECT_EQ(Eval("return last.x == target.x and last.z == target.z"), "true");
  EXPECT_TRUE(Fails("guard:GetPathNode(guard:GetPathLength())", "GetPathNode"));
  EXPECT_TRUE(Fails("guard:GetPathNode(-1)", "GetPathNode"));
  Run("guard:ClearPath()");
  EXPECT_TRUE(Fails("return last.x", "invalid 'self'"));
  EXPECT_TRUE(Fails("guard:GetPathNode(0)", "GetPathNode"));

  // Without a physics instance the avoidance vector is zero.
  guard->DestroyPhysics();
  EXPECT_EQ(Eval("local v = guard:GetCollisionAvoidanceVector(1) return v.x, v.y, v.z"), "0 0 0");
}

}  // namespace
}  // namespace test
