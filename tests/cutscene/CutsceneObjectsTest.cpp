// Cutscene objects and the mesh actions on characters and mesh objects of in-memory templates: the
// cutscene-only objects and bystanders around a cutscene, the clean-up when objects are destroyed, the
// player's weapon, the animation, blend, teleport and move actions and their files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "character/MovementModesSpecial.h"
#include "core/data/EnvironmentMaterialManager.h"
#include "core/frame/GameFrame.h"
#include "core/storage/ChunkSaver.h"
#include "cutscene/Cutscene.h"
#include "cutscene/CutsceneAction.h"
#include "cutscene/CutsceneMeshActions.h"
#include "cutscene/CutsceneObjects.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshTemplate.h"
#include "mesh/animation/AnimationManager.h"
#include "mesh/animation/AnimationSlot.h"
#include "tests/character/CharacterFixture.h"

namespace {

// Gives each test a new cutscene, a "Prop" mesh template whose slot 0 is the four second animation
// "Wave", and a clock the test sets by hand. Tests place objects with Mesh or the inherited
// Character, add actions by target name, call Ready to bind the names, then either step with At
// and Update or bracket the checks with Prepare and Finish. The frame times and the two lists of
// cutscene objects are global, so TearDown puts the times back and empties the lists.
class CutsceneObjects : public test::CharacterFixture {
 protected:
  void SetUp() override {
    CharacterFixture::SetUp();
    savedNow_ = GameFrame().CurrentFrameTime;
    savedPrevious_ = GameFrame().previousGameTime;
    // The clock starts at 100 s, and a cutscene started there has its own time zero at that
    // moment: At(100.5) is half a second into it.
    At(100.0);
    cutscene_ = std::make_unique<CCutscene>();
    // Just the state and the duration are filled in, as the tests look at track numbers and times
    // and not at poses.
    wave_.state = CAnimationSet::STATE_BINARY;
    wave_.duration = 4.0f;
    meshTemplate_ = std::make_unique<CMeshTemplate>(90, "Prop", nullptr);
    meshTemplate_->SetDefaults();
    Slot(meshTemplate_.get(), 0, "Wave", 4.0f);
  }
  void TearDown() override {
    cutscene_.reset();
    objects_.reset();  // the objects go before their templates
    // wave_ is a member of the fixture and not a heap object, so the slots let go of it while
    // their templates still exist. slotted_ holds raw pointers, hence the place before
    // meshTemplate_.reset(). A template listed twice is harmless, but a slot with an index of 8 or
    // more would not be reached.
    for (CMeshTemplate* tmpl : slotted_)
      for (int i = 0; i < 8; ++i)
        if (CAnimationSlot* slot = tmpl->GetAnimationSlot(i)) slot->GetAnimationSetRef() = nullptr;
    meshTemplate_.reset();
    CutsceneOnlyObjects().clear();
    CutsceneBystanders().clear();
    GameFrame().CurrentFrameTime = savedNow_;
    GameFrame().previousGameTime = savedPrevious_;
    CharacterFixture::TearDown();
  }
  static void At(double seconds) {
    // The previous frame is put a tenth of a second back whatever the last call was, so a jump
    // from 100.5 to 103 still looks like a 0.1 s frame.
    GameFrame().previousGameTime = CGameTime::FromSeconds(seconds - 0.1);
    GameFrame().CurrentFrameTime = CGameTime::FromSeconds(seconds);
  }
  // The slots share the one wave_, so its duration stays 4 s whatever is passed as seconds. The
  // template takes the slot over and is noted in slotted_ for the clean-up.
  void Slot(CMeshTemplate* tmpl, int index, const char* name, float seconds) {
    auto slot = std::make_unique<CAnimationSlot>(index);
    slot->Name = name;
    slot->Time = seconds;
    slot->GetAnimationSetRef() = &wave_;
    tmpl->SetAnimationSlot(index, std::move(slot));
    slotted_.push_back(tmpl);
  }
  // A mesh object of the prop template under the root.
  CMeshObject* Mesh(const char* name) {
    auto* object = new CMeshObject();
    meshTemplate_->AddReference();
    object->SetTemplate(meshTemplate_.get());
    objects_->AddObject(object, nullptr);
    object->Rename(name);
    return object;
  }
  template <typename T>
  T* Add(const char* target, float start = 0.0f, float length = 1.0f) {
    // The cutscene is handed the raw pointer and the test does not delete it. The caller gets it
    // back to set the fields of the particular kind of action.
    auto* action = new T();
    action->SetTargetName(target);
    action->SetStartTime(start);
    action->SetLength(length);
    cutscene_->AddAction(action);
    return action;
  }
  // Call this after the objects and actions exist: targets are looked up by name first, and the
  // cutscene's list of target objects is then collected from them.
  void Ready() {
    cutscene_->ResolveTargets();
    cutscene_->CollectTargetObjects();
  }
  static void Delete(CBaseObject* object) {
    // The parent drops the object before it is freed, or it would keep a dangling child pointer.
    if (object->belongsTo) object->belongsTo->RemoveChild(object);
    delete object;
  }
  // The action written into a cutscene file and read back into a new cutscene (targets resolved).
  std::string RoundTrip(CCutscene& into) {
    const std::string path = Path("move.cutscene");
    EXPECT_EQ(cutscene_->Save(path.c_str(), nullptr), nullptr);
    const char* error = into.Load(path.c_str(), nullptr, true);
    return error ? error : "";
  }

  std::unique_ptr<CCutscene> cutscene_;
  std::unique_ptr<CMeshTemplate> meshTemplate_;
  std::vector<CMeshTemplate*> slotted_;
  CAnimationSet wave_;
  CGameTime savedNow_, savedPrevious_;
};

TEST_F(CutsceneObjects, BystandersHideCutsceneOnlyObjectsShowAndEverythingComesBack) {
  CBaseCharacterTemplate* tmpl = Template();
  CBaseCharacterObject* actor = Character(tmpl, "Actor");
  CBaseCharacterObject* guard = Character(tmpl, "Guard");
  CBaseCharacterObject* friendly = Character(tmpl, "Friend");
  friendly->ModifyClass("+EnableInCutscene");
  CMeshObject* prop = Mesh("Prop");
  prop->ModifyClass("+CutsceneOnly");
  CMeshObject* extra = Mesh("Extra");
  extra->ModifyClass("+CutsceneOnly");
  // Both cutscene-only props are hidden before any cutscene has been prepared.
  EXPECT_EQ(DisableCutsceneCharacters(), 2);
  EXPECT_TRUE(prop->Hidden && extra->Hidden);

  Add<CCutsceneActionTeleport>("Actor", 0.0f, 0.0f);
  Add<CCutsceneActionAnimation>("Prop")->SetAnimationName("Wave");
  Ready();
  // The two are the actor and the prop. The extra and the guard exist too, but no action names
  // them.
  ASSERT_EQ(cutscene_->targetObjects.size(), 2u);
  cutscene_->Prepare();
  EXPECT_TRUE(guard->Hidden);
  EXPECT_FALSE(OnCharacters(guard)) << "a bystander is disabled";
  EXPECT_FALSE(friendly->Hidden);
  EXPECT_TRUE(OnCharacters(friendly));
  EXPECT_FALSE(prop->Hidden) << "a named cutscene-only object shows";
  EXPECT_TRUE(extra->Hidden) << "one the cutscene does not name stays hidden";
  EXPECT_TRUE(actor->IsInCutscene());
  EXPECT_FALSE(actor->Hidden);
  EXPECT_FALSE(guard->IsInCutscene());

  // Finish undoes what Prepare did: the guard is back among the characters, the prop is hidden
  // again although the cutscene named it, and the global list is emptied.
  cutscene_->Finish();
  EXPECT_FALSE(guard->Hidden);
  EXPECT_TRUE(OnCharacters(guard));
  EXPECT_TRUE(prop->Hidden);
  EXPECT_FALSE(actor->IsInCutscene());
  EXPECT_TRUE(CutsceneOnlyObjects().empty());
}

TEST_F(CutsceneObjects, ADestroyedObjectLeavesTheListsTheTargetsAndTheRunningActions) {
  CBaseCharacterTemplate* tmpl = Template();
  CBaseCharacterObject* guard = Character(tmpl, "Guard");
  CBaseCharacterObject* extra = Character(tmpl, "Extra");
  extra->ModifyClass("+CutsceneOnly");
  CMeshObject* ghost = Mesh("Ghost");
  auto* blend = Add<CCutsceneActionBlend>("Ghost", 0.0f, 2.0f);
  auto* move = Add<CCutsceneActionMove>("Extra", 0.0f, 2.0f);
  Ready();
  // Fills the global lists without Prepare: the extra counts as cutscene-only and the guard as a
  // bystander, while the ghost, a plain mesh object, goes into neither.
  CollectCutsceneObjects();
  ASSERT_EQ(CutsceneOnlyObjects().size(), 1u);
  ASSERT_EQ(CutsceneBystanders().size(), 1u);
  cutscene_->Start(nullptr);
  ASSERT_EQ(blend->GetTarget(), ghost);
  ASSERT_EQ(move->GetTarget(), extra);
  // Two objects are targets of actions, but the one listed is the extra, as its deletion below
  // empties the list. The plain mesh object is not collected.
  ASSERT_EQ(cutscene_->targetObjects.size(), 1u);

  // A second cutscene made meanwhile (and gone again) leaves this one warned.
  { CCutscene other; }
  Delete(guard);
  Delete(extra);
  EXPECT_TRUE(CutsceneOnlyObjects().empty());
  EXPECT_TRUE(CutsceneBystanders().empty());
  EXPECT_TRUE(cutscene_->targetObjects.empty());
  EXPECT_EQ(move->GetTarget(), nullptr);
  // The blend's object goes mid-blend (as a script action might delete it): nothing touches it again.
  At(100.5);
  cutscene_->Update(nullptr);
  Delete(ghost);
  EXPECT_EQ(blend->GetTarget(), nullptr);
  // The blend runs from 100 to 102, so these updates meet it once in its middle and once past its
  // end, both with a null target.
  At(101.0);
  cutscene_->Update(nullptr);
  At(103.0);
  cutscene_->Update(nullptr);
  cutscene_->Finish();
}

TEST_F(CutsceneObjects, ThePlayersWeaponIsTakenForTheCutsceneOnlyWithHideWeapon) {
  CBaseCharacterObject* hero = Character(Template("Player", true), "Hero");
  hero->SetPlayerCharacter(true);
  CMeshObject* gun = Mesh("Gun");
  hero->SetCurrentWeapon(gun, false);
  ASSERT_EQ(hero->GetCurrentWeapon(), gun);
  Add<CCutsceneActionTeleport>("Hero", 0.0f, 0.0f);
  Ready();
  // The same cutscene is prepared and finished twice, so the second pass also shows that the first
  // left nothing behind. With 1 the hero's hands are empty in between, with 0 he keeps the gun
  // throughout.
  for (uint8_t hide : {1, 0}) {
    cutscene_->HideWeapon = hide;
    cutscene_->Prepare();
    EXPECT_EQ(hero->GetCurrentWeapon(), hide ? nullptr : gun) << int(hide);
    cutscene_->Finish();
    EXPECT_EQ(hero->GetCurrentWeapon(), gun) << int(hide);
  }
  // The stored weapon destroyed meanwhile is not given back.
  cutscene_->HideWeapon = 1;
  cutscene_->Prepare();
  // The gun is held by the cutscene alone at this point. Its destruction must clear StoredWeapon,
  // or Finish would hand a freed object to the hero.
  Delete(gun);
  EXPECT_EQ(cutscene_->StoredWeapon, nullptr);
  cutscene_->Finish();
  EXPECT_EQ(hero->GetCurrentWeapon(), nullptr);
}

// A character about to pick up a body lets it go when the cutscene takes it.
TEST_F(CutsceneObjects, ACharacterOnItsWayToPickUpABodyForgetsItWhenTheCutsceneTakesIt) {
  CBaseCharacterObject* hero = Character(Template("Player", true), "Hero");
  hero->SetPlayerCharacter(true);
  // The start phases from -3 to 2 are run before the movement mode is used, and the assertion
  // below ends the test if there is still none.
  for (int phase = -3; phase <= 2; ++phase) hero->GameStart(CGameTime::ZERO, phase, false);
  CMeshObject* body = Mesh("Body");
  ASSERT_NE(hero->GetCurrentMovementMode(), nullptr);
  hero->GetCurrentMovementMode()->ChangeMode(MM_TOPOINT, true);
  ASSERT_EQ(hero->GetActualMovementMode(), MM_TOPOINT);
  // The cast is valid because the assertion above has established that the mode is MM_TOPOINT.
  auto* walk = static_cast<CMovementModeToPoint*>(hero->GetCurrentMovementMode());
  walk->TargetObject = body;
  Add<CCutsceneActionTeleport>("Hero", 0.0f, 0.0f);
  Ready();
  cutscene_->Prepare();
  EXPECT_EQ(walk->TargetObject, nullptr);
  cutscene_->Finish();
}

TEST_F(CutsceneObjects, ABlendFromOneToZeroOverTwoSecondsIsAQuarterAtHalfASecond) {
  CMeshObject* ghost = Mesh("Ghost");
  auto* blend = Add<CCutsceneActionBlend>("Ghost", 0.0f, 2.0f);
  auto* instant = Add<CCutsceneActionBlend>("Ghost", 3.0f, 0.0f);
  instant->BeginAlpha = 0.0f;
  instant->EndAlpha = 0.5f;
  Ready();
  cutscene_->Start(nullptr);
  // The object's blend value runs opposite to the action's alpha: alpha 1 is blend 0. After 0.5 s
  // of 2 s the alpha is 0.75, so the value expected below is 0.25.
  EXPECT_NEAR(ghost->blend.GetValue(GameFrame().CurrentFrameTime, 0), 0.0f, 1e-6);
  At(100.5);
  cutscene_->Update(nullptr);
  EXPECT_NEAR(ghost->blend.GetValue(GameFrame().CurrentFrameTime, 0), 0.25f, 1e-5);
  EXPECT_STREQ(blend->GetDescription(), "BLEND [1.00 -> 0.00]@ Ghost");
  // A blend of length 0 applies its end opacity at once.
  At(103.0);
  // The first blend ended at 102 and the instant one starts at 103, both within this one update.
  // The later one decides: 0.5 comes from its EndAlpha, whereas its BeginAlpha of 0 would give 1.
  cutscene_->Update(nullptr);
  EXPECT_NEAR(ghost->blend.GetValue(GameFrame().CurrentFrameTime, 0), 0.5f, 1e-5);
  blend->BeginAlpha = 1.5f;
  blend->EndAlpha = -0.2f;
  // Alphas are brought into the range 0 to 1 here and not when they are set: 1.5 becomes 1 and
  // -0.2 becomes 0.
  blend->UpdateProperties();
  EXPECT_EQ(blend->BeginAlpha, 1.0f);
  EXPECT_EQ(blend->EndAlpha, 0.0f);
}

// One row: begin and end are fractions of the animation, length is the action's in seconds, and
// scale is the time scale expected from them.
struct CAnimationCase {
  float begin, end, length;
  int loop;
  float scale;
  const char* description;
};

TEST_F(CutsceneObjects, AnAnimationIsStretchedOverTheActionOrLoopsAtItsOwnSpeed) {
  CMeshObject* prop = Mesh("Prop");
  // The scale is the action's length over the length of the part played. From 0.25 to 0.75 of 4 s
  // is 2 s: an action of 1 s gives 0.5, one of 2 s gives 1 and no percentage in the description.
  // The looped row would come to 3 / 4 but keeps 1, and the last would divide by zero.
  const CAnimationCase cases[] = {
      {0.25f, 0.75f, 1.0f, 0, 0.5f, "Anim [Wave]@ Prop (50%)"},
      {0.25f, 0.75f, 2.0f, 0, 1.0f, "Anim [Wave]@ Prop"},
      {0.0f, 1.0f, 3.0f, 1, 1.0f, "Anim [Wave]@ Prop"},
      {0.5f, 0.5f, 1.0f, 0, 1.0f, "Anim [Wave]@ Prop"},  // no part of the animation: no stretch
  };
  for (const CAnimationCase& c : cases) {
    CCutsceneActionAnimation action;
    action.SetTargetName("Prop");
    action.SetAnimationName("Wave");
    action.SetLength(c.length);
    action.AnimationBegin = c.begin;
    action.AnimationEnd = c.end;
    action.Loop = c.loop;
    EXPECT_FLOAT_EQ(action.GetAnimationLength(), 4.0f);
    EXPECT_FLOAT_EQ(action.GetTimeScale(), c.scale) << c.description;
    EXPECT_STREQ(action.GetDescription(), c.description);
    action.Begin(false);
    ASSERT_TRUE(action.IsStarted());
    EXPECT_EQ(prop->GetTrack(0).slotIndex, 0);
    // The track's duration is that of the whole stretched animation, not of the part: 4 * 0.5 = 2
    // s in the first row, whose offset is then 0.25 * 4 * 0.5 = 0.5 s.
    EXPECT_NEAR(prop->GetTrack(0).duration, 4.0f * c.scale, 1e-5) << c.description;
    EXPECT_EQ(prop->GetTrack(0).looped, c.loop);
    // The animation starts at the action's start, begin of the way into it.
    EXPECT_NEAR((prop->GetTrack(0).startTime - prop->GetTrack(0).baseTime).Seconds(),
                c.begin * 4.0f * c.scale, 1e-4);
  }
}

TEST_F(CutsceneObjects, AnAnimationTheMeshLacksIsReportedAndTheLoadGoesOn) {
  Mesh("Prop");
  CCutsceneActionAnimation* missing = Add<CCutsceneActionAnimation>("Prop");
  missing->SetAnimationName("Dance");
  Add<CCutsceneActionAnimation>("Prop", 1.0f)->SetAnimationName("Wave");
  CCutscene read;
  EXPECT_EQ(RoundTrip(read), "Animation: Mesh Prop doesn't have animation Dance,");
  ASSERT_EQ(read.GetActions().size(), 2u);
  // The action that failed stays in the list, marked unresolved, and does not keep the one after
  // it from resolving.
  EXPECT_EQ(read.GetActions()[0]->Resolved, 0);
  EXPECT_EQ(read.GetActions()[1]->Resolved, 1);
  EXPECT_EQ(static_cast<CCutsceneActionAnimation*>(read.GetActions()[1])->AnimationIndex, 0);
  EXPECT_STREQ(missing->CheckTarget(), "Animation: Mesh Prop doesn't have Dance animation");
}

TEST_F(CutsceneObjects, AnAutoVelocityMoveArrivesAtTheLastKeyFacingItsWay) {
  CMeshObject* mover = Mesh("Mover");
  auto* move = Add<CCutsceneActionMove>("Mover", 0.0f, 5.0f);
  move->Mode = CCutsceneActionMove::MODE_AUTO_VELOCITY;
  move->GetKeys()[1].position = CVector3(10.0f, 0.0f, 0.0f);
  Ready();
  cutscene_->Start(nullptr);
  // The speed follows from the path and the action's length: 10 units in 5 s is 2 a second, hence
  // x = 5 after 2.5 s. A way along +x is a heading of 90 degrees.
  EXPECT_FLOAT_EQ(move->Velocity, 2.0f);
  EXPECT_NEAR(mover->GetLocalPosition().x, 0.0f, 1e-5);
  At(102.5);
  cutscene_->Update(nullptr);
  EXPECT_NEAR(mover->GetLocalPosition().x, 5.0f, 1e-4);
  EXPECT_NEAR(mover->GetLocalRotation().y, 90.0f, 1e-3);
  // One second past the end of the action: the mover stands on the last key and has not run on to
  // 12.
  At(106.0);
  cutscene_->Update(nullptr);
  EXPECT_NEAR(mover->GetLocalPosition().x, 10.0f, 1e-4);
  EXPECT_NEAR(mover->GetLocalRotation().y, 90.0f, 1e-3) << "the end keeps the heading of the path's end";
  EXPECT_STREQ(move->GetDescription(), "Move [AutoVelocity]@ Mover");
}

// A character that records which tracks it is asked to align.
class CAligningCharacter final : public CBaseCharacterObject {
 public:
  void CopyTrackAnimation(int32_t targetMask, int32_t sourceMask) override {
    aligned.push_back({targetMask, sourceMask});
    // The call is passed on after it is noted, so the character behaves as an ordinary one.
    CBaseCharacterObject::CopyTrackAnimation(targetMask, sourceMask);
  }
  std::vector<std::pair<int32_t, int32_t>> aligned;
};

// A walk starts the gait's animation and then aligns the character's tracks (the upper body takes the
// whole body's animation); its end does the same for the stand.
TEST_F(CutsceneObjects, AWalkAlignsTheWalkersAnimationTracksAtItsStartAndEnd) {
  CBaseCharacterTemplate* tmpl = Template();
  // Built by hand with the steps that Mesh uses, because the object has to be of the recording
  // class.
  auto* walker = new CAligningCharacter();
  tmpl->AddReference();
  walker->SetTemplate(tmpl);
  objects_->AddObject(walker, nullptr);
  walker->Rename("Walker");
  auto* move = Add<CCutsceneActionMove>("Walker", 0.0f, 2.0f);
  move->Mode = CCutsceneActionMove::MODE_WALK;
  move->GetKeys()[1].position = CVector3(10.0f, 0.0f, 0.0f);
  Ready();
  cutscene_->Start(nullptr);
  using Tracks = std::vector<std::pair<int32_t, int32_t>>;
  EXPECT_EQ(walker->aligned, (Tracks{{1, 2}}));
  At(103.0);
  cutscene_->Update(nullptr);
  // The action ended at 102, so the second, equal pair comes from its end.
  EXPECT_EQ(walker->aligned, (Tracks{{1, 2}, {1, 2}}));
}

TEST_F(CutsceneObjects, TheTurnRateNeverFallsBelowThreeTenthsOfTheTurnSpeed) {
  CMeshObject* mover = Mesh("Mover");
  struct CTurn {
    float headingTo;  // the path's direction, degrees about y
    float degreesPerSecond;
  };
  // At 90 degrees a second, the half turn gets the full rate and turns 9 degrees in 0.1 s. For 10
  // degrees the rate is held at the floor of 0.3 * 90 = 27, which makes 2.7 degrees.
  for (const CTurn& turn : {CTurn{180.0f, 90.0f}, CTurn{10.0f, 27.0f}}) {
    CCutsceneActionMove move;
    move.SetTargetName("Mover");
    move.Mode = CCutsceneActionMove::MODE_CUSTOM;
    move.TurnSpeed = 90.0f;
    const float r = turn.headingTo * 3.14159265f / 180.0f;
    // Heading 0 points along +z and 90 along +x, so the sine goes to x and the cosine to z.
    move.GetKeys()[1].position = CVector3(100.0f * std::sin(r), 0.0f, 100.0f * std::cos(r));
    move.Begin(false);  // stands on the first key facing the way at once
    // Begin has already turned the mover to the path. Setting its rotation back to zero leaves the
    // whole angle still to turn.
    mover->Teleport3(CVector3(0, 0, 0), CVector3(0, 0, 0), 1);
    move.MoveTargetTo(0.0f, 0.1f);
    // How far it turned, either way round (a half turn may go either way).
    const float turned = std::fabs(std::remainder(mover->GetLocalRotation().y, 360.0f));
    EXPECT_NEAR(turned, turn.degreesPerSecond * 0.1f, 1e-3) << turn.headingTo;
  }
}

TEST_F(CutsceneObjects, AGaitOnAnObjectThatIsNoCharacterIsSavedAsCustomAndFloorsAreLookedUp) {
  CEnvironmentMaterialManager materials;
  materials.AddMaterial("stone");
  materials.AddMaterial("grass");
  CEnvironmentMaterialManager* saved = gMaterialManager;
  // The global points at a local object from here on and is put back at the end of the test,
  // before that object goes out of scope.
  gMaterialManager = &materials;
  Mesh("Mover");
  auto* move = Add<CCutsceneActionMove>("Mover", 0.0f, 1.0f);
  move->Mode = CCutsceneActionMove::MODE_SNEAK;
  move->FloorMaterial = 1;
  // This turns the gait into MODE_CUSTOM, as the target is a mesh object, and takes the floor's
  // name from its index: 1 is "grass", the second material added.
  move->UpdateProperties();
  EXPECT_EQ(move->Mode, CCutsceneActionMove::MODE_CUSTOM);
  EXPECT_STREQ(move->GetFloorMaterialName(), "grass");
  EXPECT_EQ(move->GroundMaterial(), 1);
  // An unknown name is kept as it is, but the ground material becomes 255. After loading, the name
  // is still there and the index is -1.
  move->SetFloorMaterialName("nosuch");
  EXPECT_EQ(move->GroundMaterial(), 255);
  CCutscene read;
  RoundTrip(read);
  ASSERT_EQ(read.GetActions().size(), 1u);
  auto* loaded = static_cast<CCutsceneActionMove*>(read.GetActions()[0]);
  EXPECT_EQ(loaded->Mode, CCutsceneActionMove::MODE_CUSTOM);
  EXPECT_STREQ(loaded->GetFloorMaterialName(), "nosuch");
  EXPECT_EQ(loaded->FloorMaterial, -1);
  gMaterialManager = saved;
}

TEST_F(CutsceneObjects, AMovePathKeepsAtMostAHundredKeysInItsFile) {
  Mesh("Mover");
  auto* move = Add<CCutsceneActionMove>("Mover");
  move->Mode = CCutsceneActionMove::MODE_CUSTOM;
  // A new move has two keys, at 0 and 1, so inserting at 2 to 102 adds 101 and makes 103.
  for (int i = 2; i < 103; ++i) move->InsertKey(static_cast<size_t>(i));
  ASSERT_EQ(move->GetKeys().size(), 103u);
  // Index 99 is the last key that fits into the file. Its position shows after loading that the
  // first hundred were kept, and not some other hundred.
  move->GetKeys()[99].position = CVector3(1, 2, 3);
  CCutscene read;
  // The shortened path is no load error; it is merely noted in the log.
  EXPECT_EQ(RoundTrip(read), "");
  EXPECT_NE(FindLogged("Move: a path of 103 keys is saved with its first 100"), "");
  auto* loaded = static_cast<CCutsceneActionMove*>(read.GetActions()[0]);
  ASSERT_EQ(loaded->GetKeys().size(), 100u);
  EXPECT_EQ(loaded->GetKeys()[99].position, CVector3(1, 2, 3));
}

TEST_F(CutsceneObjects, TheFactoryMakesTheFourKindsAndATeleportHasNoLength) {
  for (const char* name : {"Animation", "Blend", "Move", "Teleport"}) {
    std::unique_ptr<CCutsceneAction> action(CreateCutsceneAction(name));
    ASSERT_NE(action, nullptr) << name;
    EXPECT_STREQ(action->GetTypeCaption(), name);
  }
  CMeshObject* box = Mesh("Box");
  auto* teleport = Add<CCutsceneActionTeleport>("Box", 1.0f, 0.0f);
  teleport->SetLength(3.0f);
  // The length of 3 is taken back to 0 here, when the properties are updated.
  teleport->UpdateProperties();
  EXPECT_EQ(teleport->GetLength(), 0.0f);
  teleport->Position = CVector3(5, 6, 7);
  teleport->Rotation[1] = 45.0f;
  Ready();
  cutscene_->Start(nullptr);
  // The teleport is due at 101 and has no length. It must still happen although no frame falls on
  // that moment.
  At(101.5);
  cutscene_->Update(nullptr);
  EXPECT_EQ(box->GetLocalPosition(), CVector3(5, 6, 7));
  EXPECT_NEAR(box->GetLocalRotation().y, 45.0f, 1e-4);
}

}  // namespace
