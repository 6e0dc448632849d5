// The character object's life: its lists as a player and as another character, its modes and actions,
// disabling, the location with the template's extra scale, the ground material, notifications,
// deleted objects, leaving the manager, and the scene's uses of the character lists.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "character/CharacterDamageEffect.h"
#include "core/data/EnvironmentMaterialManager.h"
#include "core/frame/GameFrame.h"
#include "core/storage/StringPool.h"
#include "scene/loader/SceneLoader.h"
#include "sound/SoundStub.h"
#include "tests/character/CharacterFixture.h"

namespace {

using Characters = test::CharacterFixture;

// Puts characters from small templates through their life and checks which manager lists, modes,
// actions and held objects they have at each step. A fresh character stands only on the character
// list; Start runs its game start, where a player template joins the player list and gets its
// modes and actions. SetPlayerCharacter reaches the player list without that step and so makes no
// modes. Several tests lean on global state, namely the material manager, the mode makers, the
// record of deleted objects and the loader's transfer list, and each sets it up and puts it back
// or clears it itself.
CNotifyEvent Event(const char* name) {
  return CNotifyEvent(gStringPool.FindOrAdd(name));
}

TEST_F(Characters, APlayerTemplateMakesAPlayerAtTheGameStartWithItsModesAndActions) {
  CBaseCharacterObject* hero = Character(Template("Hero", true), "Hero");
  EXPECT_TRUE(OnCharacters(hero));
  EXPECT_FALSE(OnPlayers(hero));
  EXPECT_TRUE(hero->GetMovementModes().empty());

  // The player list and the modes are filled by the game start, so the checks for their absence
  // have to come before this call.
  Start(hero);
  EXPECT_TRUE(OnPlayers(hero));
  EXPECT_TRUE(hero->IsPlayerCharacter());
  EXPECT_FALSE(hero->IsNotPlayerControlled());
  EXPECT_FALSE(hero->TestClass("#PC"));  // only SetPlayerCharacter writes the class
  // The kinds that have their classes, sorted; the others are left out.
  std::vector<int32_t> kinds;
  for (const auto& mode : hero->GetMovementModes()) kinds.push_back(mode->GetKind());
  // The vectors are compared with their order, so a mode class added later, or a changed sort, has
  // to be entered here at its sorted place.
  EXPECT_EQ(kinds,
            (std::vector<int32_t>{MM_RUN, MM_JUMP, MM_JUMP_WALK, MM_CLIMB, MM_WALK, MM_SNEAK, MM_CATCH,
                                  MM_SILENTKILL, MM_ROLL, MM_WALL_WALK, MM_NULL, MM_BLOCK, MM_TOPOINT, MM_CARRY,
                                  MM_TUNEL_JUMP_IN, MM_TUNEL_JUMP_OUT, MM_SNEAK_TUNEL, MM_LEAN, MM_CLIMB_JUMP}));
  ASSERT_NE(hero->GetCurrentMovementMode(), nullptr);
  EXPECT_EQ(hero->GetCurrentMovementMode()->GetKind(), MM_RUN);
  // A mode's name can't be worked out from its constant: MM_CLIMB is "ladder" and MM_NULL is
  // "block", the same name that the action AM_BLOCK has.
  EXPECT_STREQ(hero->FindMovementMode(MM_CLIMB)->GetName(), "ladder");
  EXPECT_STREQ(CMovementMode::NameOfKind(MM_CLIMB_JUMP), "ladder_jump");
  EXPECT_STREQ(CMovementMode::NameOfKind(MM_NULL), "block");
  EXPECT_EQ(hero->FindMovementMode(MM_USER), nullptr);
  EXPECT_STREQ(hero->FindMovementMode(MM_CARRY)->GetName(), "carry");
  EXPECT_STREQ(hero->FindMovementMode(MM_SNEAK_TUNEL)->GetName(), "sneak_tunel");
  EXPECT_EQ(hero->FindMovementMode(MM_CARRY)->ActionFlag, 1);
  EXPECT_EQ(hero->FindMovementMode(MM_WALL_WALK)->ActionFlag, 1);
  EXPECT_EQ(hero->FindMovementMode(MM_CATCH)->ActionFlag, 0);
  EXPECT_EQ(hero->FindMovementMode(MM_WALK)->ActionFlag, 1);
  EXPECT_EQ(hero->FindMovementMode(MM_CLIMB)->ActionFlag, 0);
  EXPECT_EQ(hero->FindMovementMode(MM_LEAN)->ActionFlag, 1);
  ASSERT_EQ(hero->GetActions().size(), 8u);
  EXPECT_EQ(hero->GetCurrentAction()->GetKind(), AM_FREE);
  EXPECT_STREQ(hero->FindAction(AM_THROW_LOW)->GetName(), "throwlow");
  EXPECT_STREQ(hero->FindAction(AM_BLOCK)->GetName(), "block");
  EXPECT_EQ(hero->MapColor.x, 1.0f);
  // Phase 1 started "Idle" on both tracks.
  EXPECT_EQ(hero->GetTrack(0).slotIndex, 0);
  EXPECT_EQ(hero->GetTrack(1).slotIndex, 0);
  EXPECT_EQ(hero->trackType[0], 0);

  // The same game start without the player flag in the template leaves the mode list empty and the
  // current action null, so code that serves all characters has to allow for both.
  CBaseCharacterObject* npc = Character(Template("Guard"), "Guard");
  Start(npc);
  EXPECT_TRUE(OnCharacters(npc));
  EXPECT_FALSE(OnPlayers(npc));
  EXPECT_TRUE(npc->GetMovementModes().empty());
  EXPECT_EQ(npc->GetCurrentAction(), nullptr);
}

TEST_F(Characters, AClassNoPCKeepsAPlayerTemplateOffThePlayerList) {
  CBaseCharacterObject* hero = Character(Template("Hero", true), "Hero");
  // Set before Start, because the game start is where the choice is made; here the class outweighs
  // the player flag of the template.
  hero->Object_class_modifier.Set("+NoPC");
  Start(hero);
  EXPECT_FALSE(OnPlayers(hero));
  EXPECT_TRUE(hero->GetMovementModes().empty());
  EXPECT_TRUE(hero->GetActions().empty());
}

TEST_F(Characters, SetPlayerCharacterMovesTheListAndTheClassButMakesNoModes) {
  CBaseCharacterObject* c = Character(Template("Guard"), "Guard");
  c->SetPlayerCharacter(true);
  EXPECT_TRUE(OnPlayers(c));
  EXPECT_TRUE(c->TestClass("#PC -NPC"));
  // Being on the player list does not imply having modes: this character never went through a game
  // start.
  EXPECT_TRUE(c->GetMovementModes().empty());
  c->SetPlayerCharacter(false);
  EXPECT_FALSE(OnPlayers(c));
  EXPECT_TRUE(c->TestClass("NPC -#PC"));
}

TEST_F(Characters, ThePlayerIsNeverDisabledAndOthersLeaveAndRejoinTheirLists) {
  CBaseCharacterObject* hero = Character(Template("Hero", true), "Hero");
  Start(hero);
  // Both tracks and their types are wiped first, so slot 0 further down can only come from the
  // refused disable, which starts the idle animation again although it returns false.
  hero->ResetAnimationState();
  hero->trackType = {-1, -1};
  EXPECT_FALSE(hero->TotalDisable(true, true, true));
  EXPECT_TRUE(OnCharacters(hero));
  EXPECT_TRUE(OnPlayers(hero));
  EXPECT_EQ(hero->GetTrack(0).slotIndex, 0);  // "Idle" again
  EXPECT_EQ(hero->GetTrack(1).slotIndex, 0);

  CBaseCharacterObject* npc = Character(Template("Guard"), "Guard");
  Start(npc);
  // Linked by hand, so that both the leaving and the rejoining of the animated list can be seen.
  objects_->AddObjectToAnimatedList(npc);
  // A local that ends before the fixture's teardown; the disable below clears the character's
  // weapon pointer, so none is left to it.
  CBaseObject sword;
  npc->SetCurrentWeapon(&sword, false);
  EXPECT_TRUE(npc->TotalDisable(true, true, true));
  EXPECT_FALSE(OnCharacters(npc));
  EXPECT_FALSE(objects_->GetAnimatedList().Contains(npc));
  EXPECT_EQ(npc->GetCurrentWeapon(), nullptr);
  // False as the first argument enables the character again, which puts it back on both lists it
  // had left.
  EXPECT_TRUE(npc->TotalDisable(false, true, true));
  EXPECT_TRUE(OnCharacters(npc));
  EXPECT_TRUE(objects_->GetAnimatedList().Contains(npc));
}

TEST_F(Characters, TheExtraScaleScalesTheWorldMatrixAndItsInverse) {
  // The second number is the expected diagonal of the world matrix; an extra scale of 2 gives 2
  // there and 1 / 2 = 0.5 in the inverse.
  const struct {
    float extra;
    float world;
  } cases[] = {{2.0f, 2.0f}, {1.0000005f, 1.0f}, {1.0f, 1.0f}};
  for (const auto& c : cases) {
    CBaseCharacterTemplate* tmpl = Template();
    tmpl->Extra_scale = c.extra;
    CBaseCharacterObject* hero = Character(tmpl, "Hero", {10, 0, 0});
    hero->SetScale(3.0f, 3.0f, 3.0f);  // a character's own scale is always 1
    hero->UpdateLocation(true, true);
    EXPECT_FLOAT_EQ(hero->renderMatrix.m[0][0], c.world) << c.extra;
    EXPECT_FLOAT_EQ(hero->renderMatrix.m[2][2], c.world) << c.extra;
    // The translation row takes no scale: x stays 10 even when the extra scale is 2.
    EXPECT_FLOAT_EQ(hero->renderMatrix.m[3][0], 10.0f * (c.world == 1.0f ? 1.0f : 1.0f)) << c.extra;
    EXPECT_FLOAT_EQ(hero->renderMatrix.m[3][3], 1.0f) << c.extra;
    EXPECT_FLOAT_EQ(hero->inverseRenderMatrix.m[1][1], 1.0f / c.world) << c.extra;
    EXPECT_EQ(hero->Scale.x, 1.0f);
    objects_->DeleteObject(hero);
  }
}

TEST_F(Characters, TheGroundMaterialIsTheParentOfAMaterialOrNoneOutsideTheList) {
  CEnvironmentMaterialManager materials;
  materials.AddMaterial("Drewno");
  materials.AddMaterial("Drewno:deska");
  CEnvironmentMaterialManager* saved = gMaterialManager;
  // The global points at a local from here on and must be put back before the test returns. The
  // checks in between are EXPECTs, which do not leave the test early.
  gMaterialManager = &materials;
  CBaseCharacterObject* hero = Character(Template(), "Hero");
  hero->SetGroundMaterial(1);
  EXPECT_EQ(hero->soundStub, nullptr);  // no stub: nothing stored
  // This call makes the stub, so the check for a null stub has to stand above it.
  CSoundStub* stub = hero->GetSoundStub();
  // "Drewno" has index 0 and "Drewno:deska" index 1. Material 1 is therefore stored as its parent
  // 0, while 0 has no parent and stays 0. With two materials, 2 is the first index outside the
  // list and gives -1, as do 7 and 255.
  const struct {
    int32_t material;
    int32_t stored;
  } cases[] = {{1, 0}, {0, 0}, {255, -1}, {2, -1}, {7, -1}};
  for (const auto& c : cases) {
    // 99 is no expected result, so a call that stored nothing would show, even between two cases
    // that both expect -1.
    stub->SetSurfaceMaterial(99);
    hero->SetGroundMaterial(c.material);
    EXPECT_EQ(stub->GetState().surfaceMaterial, c.stored) << c.material;
  }
  gMaterialManager = saved;
}

TEST_F(Characters, NotificationsAreAnsweredByTheirNames) {
  CBaseCharacterObject* hero = Character(Template(), "Hero");
  // The phase names are matched as a whole and not by their prefix: 0, 2 and 3 are answered,
  // "SFX-PHASE-4" is not.
  const struct {
    const char* name;
    bool handled;
  } cases[] = {{"DEATH", false},           {"!JUMP", true},       {"!SFX-WEAPON-SHOW", true},
               {"!SFX-WEAPON-HIDE", true}, {"SFX-PHASE-0", true}, {"SFX-PHASE-2", true},
               {"SFX-PHASE-3", true},      {"!DLGANIMEND", true}, {"SFX-PHASE-4", false},
               {"Footstep", false}};
  for (const auto& c : cases)
    EXPECT_EQ(hero->OnNotify(Event(c.name), CValue(), CValue()), c.handled) << c.name;
}

// A mode that records the objects it is told of.
std::vector<CBaseObject*> gToldModes;
// It records into a global because the game start makes the mode through a maker, which gives the
// test no handle on it. It takes the kind MM_CARRY, whose maker the test replaces.
class CRecordingMode final : public CMovementMode {
 public:
  explicit CRecordingMode(CBaseCharacterObject& owner) : CMovementMode(&owner, MM_CARRY) {}
  void OnObjectDeleted(CBaseObject* object) override { gToldModes.push_back(object); }
};

TEST_F(Characters, ADeletedObjectIsDroppedByTheCharacterAndItsModes) {
  // Registered before Start, since the modes are made there.
  CMovementMode::RegisterMaker(MM_CARRY, [](CBaseCharacterObject& owner) -> std::unique_ptr<CMovementMode> {
    return std::make_unique<CRecordingMode>(owner);
  });
  gToldModes.clear();
  CBaseCharacterObject* hero = Character(Template("Hero", true), "Hero");
  Start(hero);
  // The makers are shared by all characters, so the recording one is withdrawn as soon as the hero
  // has its modes.
  CMovementMode::RegisterMaker(MM_CARRY, nullptr);
  CBaseObject* sword = objects_->AddObject(new CBaseObject(), nullptr);
  CBaseObject* lamp = objects_->AddObject(new CBaseObject(), nullptr);
  hero->SetCurrentWeapon(sword, false);
  // The sword is now held twice, as the weapon and in the right hand, which is the second
  // argument. One deletion has to clear both places and leave the lamp in the left hand.
  hero->SetHandItems(lamp, sword);
  objects_->DeleteObject(sword);
  EXPECT_EQ(hero->GetCurrentWeapon(), nullptr);
  EXPECT_EQ(hero->GetRightHandItem(), nullptr);
  EXPECT_EQ(hero->GetLeftHandItem(), lamp);
  // The mode is told once per deleted object, however often the character held it. The recorded
  // pointer is stale by now and is only compared, never followed.
  ASSERT_EQ(gToldModes.size(), 1u);
  EXPECT_EQ(gToldModes[0], sword);
}

TEST_F(Characters, APlayerLeavingTheManagerStaysFlaggedAndIsThenRemovedWithoutHarm) {
  CBaseCharacterObject* hero = Character(Template("Hero", true), "Hero");
  CBaseCharacterObject* second = Character(Template("Hero2", true), "Second");
  Start(hero);
  Start(second);
  hero->RemoveFromManager();
  EXPECT_FALSE(OnCharacters(hero));
  EXPECT_EQ(objects_->GetPlayerCharactersList().GetFirst(), second);
  EXPECT_TRUE(hero->IsPlayerCharacter());  // still flagged, linked nowhere
  EXPECT_TRUE(hero->GetMovementModes().empty());
  // The hero still has the flag but is no longer linked. Removing it must clear the flag and leave
  // the list's ends alone, so the second player has to remain both first and last.
  objects_->RemoveObjectFromPlayerCharactersList(hero);
  EXPECT_FALSE(hero->IsPlayerCharacter());
  EXPECT_EQ(objects_->GetPlayerCharactersList().GetFirst(), second);
  EXPECT_EQ(objects_->GetPlayerCharactersList().GetLast(), second);
  objects_->AddObjectToCharactersList(hero);
}

TEST_F(Characters, TheDamageEffectIsTakenOverWithTheDeadFlag) {
  CBaseCharacterObject* a = Character(Template(), "A");
  CBaseCharacterObject* b = Character(Template(), "B");
  b->Dead = 1;
  CCharacterDamageEffect* effect = b->GetDamageEffect();
  // The effect object itself changes hands: the pointer stays the same, its owner becomes the
  // receiver, and the giver is left with none.
  a->TakeOverDamageEffect(b);
  EXPECT_EQ(a->Dead, 1);
  EXPECT_EQ(a->GetDamageEffect(), effect);
  EXPECT_EQ(effect->GetOwner(), a);
  EXPECT_EQ(b->GetDamageEffect(), nullptr);
  b->TakeOverDamageEffect(a);  // without an effect of its own only the flag passes
  EXPECT_EQ(a->GetDamageEffect(), effect);
}

TEST_F(Characters, TheSceneFindsLiveCharactersByClassAndAKindZeroBeginEmptiesThePlayerList) {
  CBaseCharacterObject* dead = Character(Template(), "Dead");
  CBaseCharacterObject* guard = Character(Template(), "Guard");
  dead->ModifyClass("+Soldier");
  guard->ModifyClass("+Soldier");
  // Both characters have the class, so only this flag keeps the search from returning the first
  // one.
  dead->Dead = 1;
  EXPECT_EQ(objects_->FindCharacterByClass("Soldier"), guard);
  EXPECT_EQ(objects_->FindCharacterByClass("Cook"), nullptr);
  EXPECT_EQ(objects_->GetFirstPlayerCharacter(), nullptr);
  guard->SetPlayerCharacter(true);
  EXPECT_EQ(objects_->GetFirstPlayerCharacter(), guard);
  // A game begin of kind 0 starts with an empty player list.
  objects_->sBeginGame(CGameTime::ZERO, 0);
  EXPECT_FALSE(OnPlayers(guard));
}

TEST_F(Characters, CarriedPlayersStandAtTheDestinationOfALevelChange) {
  CBaseObject* start = objects_->CreateObjectFromTemplateName("Flag", nullptr);
  ASSERT_NE(start, nullptr);
  start->Rename("Start");
  start->SetPosition(CVector3(40, 5, -20));
  start->SetRotation(CVector3(0, 90, 0));
  CBaseCharacterObject* hero = Character(Template("Hero", true), "Hero");
  Start(hero);
  // The loader carries the player: out of the hierarchy and the manager, still flagged.
  hero->UnlinkFromHierarchy();
  hero->RemoveFromManager();
  // The list holds plain pointers and is global, so it is emptied right after the transfer.
  gSceneLoader.GetTransferList() = {hero};
  ClearLog();
  objects_->TransferObjects("Start", false, CVector3(0, 0, 0));
  gSceneLoader.GetTransferList().clear();
  EXPECT_TRUE(LoggedPart("[single player]"));
  EXPECT_FLOAT_EQ(hero->renderMatrix.m[3][0], 40.0f);
  EXPECT_FLOAT_EQ(hero->renderMatrix.m[3][2], -20.0f);
  // The transfer links the player into the hierarchy under the root; the player list is joined
  // again only in the game start below.
  EXPECT_EQ(hero->belongsTo, objects_->GetRoot());
  // Its game start as a carried object links it again.
  Start(hero, true);
  EXPECT_TRUE(OnPlayers(hero));
  EXPECT_EQ(objects_->GetFirstPlayerCharacter(), hero);

  // Relative to any named object, with the offset added.
  hero->UnlinkFromHierarchy();
  hero->RemoveFromManager();
  gSceneLoader.GetTransferList() = {hero};
  ClearLog();
  objects_->TransferObjects("Start", true, CVector3(1, 2, 3));
  gSceneLoader.GetTransferList().clear();
  EXPECT_NE(FindLogged("[relative positioning]"), "");
  // The offset is added along the world axes, 40 + 1 = 41 and -20 + 3 = -17, and is not turned by
  // the 90 degrees of "Start".
  EXPECT_FLOAT_EQ(hero->renderMatrix.m[3][0], 41.0f);
  EXPECT_FLOAT_EQ(hero->renderMatrix.m[3][2], -17.0f);
}

}  // namespace
