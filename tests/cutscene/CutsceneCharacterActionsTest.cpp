// The speech, change-weapon, mimicry and eyelid actions on characters of in-memory templates, and the
// visual-effect action: subtitles and their clearing, conflicts, weapons made for the cutscene, mouth
// poses, files written and read back.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "character/CharacterChannels.h"
#include "core/frame/GameFrame.h"
#include "cutscene/Cutscene.h"
#include "cutscene/CutsceneCharacterActions.h"
#include "cutscene/CutsceneEffectActions.h"
#include "cutscene/CutsceneMeshActions.h"
#include "cutscene/CutscenePictureActions.h"
#include "cutscene/CutsceneProperties.h"
#include "cutscene/CutsceneSoundAction.h"
#include "effects/CombatEffect.h"
#include "effects/EffectsLayer.h"
#include "effects/vis/VisEffectLibrary.h"
#include "properties/PropertyKinds.h"
#include "properties/PropertyRegistry.h"
#include "sound/SoundStub.h"
#include "tests/character/ItemFixture.h"
#include "tests/sound/SoundFixture.h"

namespace {

// Used both to make the tone and to encode it. The two must agree, or the samples would not have
// the length in seconds that the tests expect.
constexpr int kRate = 22050;

// What the cutscene asked of the interface.
class CSubtitleHooks final : public CCutsceneHooks {
 public:
  // Counts the call and reports success. The count lets a test tell one clearing from a clearing
  // repeated at later steps.
  bool ClearSubtitle() override {
    ++cleared;
    return true;
  }
  // A null name or text is kept as an empty string, because a std::u16string cannot be built from
  // a null pointer.
  bool ShowSubtitle(CBaseObject* speaker, const char16_t* name, const char16_t* text) override {
    ++shown;
    lastSpeaker = speaker;
    lastName = name ? name : u"";
    lastText = text ? text : u"";
    return true;
  }
  int cleared = 0;
  int shown = 0;
  CBaseObject* lastSpeaker = nullptr;
  std::u16string lastName, lastText;
};

// Runs a cutscene on characters from the item fixture, with the interface hooks replaced by
// counters. Tests add actions, call Play, then either step the timeline with times in seconds or
// call Begin on an action directly.
class CharacterActions : public test::ItemFixture {
 protected:
  // The base comes first because the folder and the file system used here are its own. The
  // subtitle state is static and would otherwise leak from one test into the next, so it is reset
  // last, once the new cutscene exists.
  void SetUp() override {
    ItemFixture::SetUp();
    RegisterCutscenePropertyLists();
    InitPropertyLists();
    std::filesystem::create_directories(dir_ / "sounds");
    ASSERT_TRUE(fs_.MountDirectory("sounds", Path("sounds").c_str()));
    savedHooks_ = GetCutsceneHooks();
    SetCutsceneHooks(&hooks_);
    At(100.0);
    cutscene_ = std::make_unique<CCutscene>();
    CCutsceneActionSpeech::ResetSubtitleState();
  }
  // The cutscene goes first, while the object world is still up, because its actions may still own
  // weapons or effects there. The hooks are put back before the base is torn down, since the
  // global pointer would otherwise outlive hooks_.
  void TearDown() override {
    cutscene_.reset();
    gVisEffectLibrary.Clear();
    SetCutsceneHooks(savedHooks_);
    GameFrame().previousGameTime = CGameTime::ZERO;
    ItemFixture::TearDown();
  }
  // Sets both ends of the frame, with the previous frame 0.1 s earlier: At(101.2) gives a frame
  // from 101.1 to 101.2.
  static void At(double seconds) {
    GameFrame().previousGameTime = CGameTime::FromSeconds(seconds - 0.1);
    GameFrame().CurrentFrameTime = CGameTime::FromSeconds(seconds);
  }
  // An Ogg speech sample of the length in the "sounds" folder.
  void PutSpeech(const std::string& name, double seconds) {
    Put("sounds/" + name, test::OggBytes(test::Tone(1, kRate, seconds, 300), 1, kRate));
  }
  // The cutscene takes over the new action; the pointer returned is for looking at it and dangles
  // once the cutscene is destroyed or its actions deleted. SetSpeech already measures the sample,
  // so PutSpeech has to come before this call.
  CCutsceneActionSpeech* Speech(const char* character, const char* file, const char16_t* text,
                                float start = 0.0f) {
    auto* speech = new CCutsceneActionSpeech();
    speech->SetSpeech(character, text, file);
    speech->SetStartTime(start);
    cutscene_->AddAction(speech);
    return speech;
  }
  // The same ownership as in Speech: the cutscene deletes the action. Settings beyond name, start
  // and length are made by the test through the returned pointer.
  template <typename T>
  T* Add(const char* character, float start = 0.0f, float length = 1.0f) {
    auto* action = new T();
    action->SetTargetName(character);
    action->SetStartTime(start);
    action->SetLength(length);
    cutscene_->AddAction(action);
    return action;
  }
  // Resolves the targets before activating, as Begin does nothing for a speech line in an inactive
  // cutscene. The start time is the current frame, so time 0 of the timeline is whatever At set
  // last. No step is taken here.
  void Play() {
    cutscene_->ResolveTargets();
    cutscene_->SetActive(true);
    CCutscene::PlayStartTime = GameFrame().CurrentFrameTime;
  }
  // Writes the fixture's cutscene and reads it into another one. Both calls return null for
  // success, so an empty string means the load had no complaint. The file name is fixed, and a
  // second call in the same test writes to the same path.
  std::string SaveAndLoad(CCutscene& into) {
    const std::string path = Path("actions.cutscene");
    EXPECT_EQ(cutscene_->Save(path.c_str(), nullptr), nullptr);
    const char* error = into.Load(path.c_str(), nullptr, true);
    return error ? error : "";
  }
  // The index goes both into the slot and into the template, and the pose tests later find it
  // again in the channel. The Time of 2.0 is what an action reports as its animation length. The
  // slots share the fixture's idle_ animation.
  void AddSlot(CBaseCharacterTemplate* tmpl, int index, const char* name) {
    auto slot = std::make_unique<CAnimationSlot>(index);
    slot->Name = name;
    slot->Time = 2.0f;
    slot->GetAnimationSetRef() = &idle_;
    tmpl->SetAnimationSlot(index, std::move(slot));
  }

  CSubtitleHooks hooks_;
  // The hooks in place before the test. They are kept because hooks_ is a member and must not stay
  // installed after the fixture is gone.
  CCutsceneHooks* savedHooks_ = nullptr;
  std::unique_ptr<CCutscene> cutscene_;
};

TEST_F(CharacterActions, ASpeechLineShowsItsSubtitleUntilTheHideDelayAfterItsEnd) {
  PutSpeech("guard_01_hello.ogg", 1.5);
  CBaseCharacterObject* guard = Character(Template(), "Guard-3");
  CCutsceneActionSpeech* speech = Speech("Guard-3", "guard_01_hello.ogg", u"Hi\nthere");
  EXPECT_NEAR(speech->GetLength(), 1.5f, 0.01f) << "the length is the sample's";
  EXPECT_FALSE(speech->HasFreeLength());
  // A speech line refuses a length of its own: after asking for 9 s it still reports the 1.5 s of
  // its sample.
  speech->SetLength(9.0f);
  EXPECT_NEAR(speech->GetLength(), 1.5f, 0.01f);
  EXPECT_STREQ(speech->GetDescription(), "Speech [guard_01_hello.ogg] @ Guard-3");
  Play();
  ASSERT_TRUE(speech->Resolved);
  cutscene_->UpdateTimeline(0.0f, nullptr, false, false);
  EXPECT_TRUE(speech->IsPlaying());
  EXPECT_EQ(guard->GetSoundStub()->IsSpeaking(), 1) << "the stub's speech flag is set at the start";
  ASSERT_EQ(hooks_.shown, 1);
  EXPECT_EQ(hooks_.lastSpeaker, guard);
  EXPECT_EQ(hooks_.lastName, u"Guard-3");
  EXPECT_EQ(hooks_.lastText, u"Hi\nthere");
  EXPECT_TRUE(CCutscene::SubtitleClearPending);
  EXPECT_NEAR(CCutscene::SubtitleClearTime, 1.5f + 2.0f, 0.01f) << "start + length + the hide delay";

  cutscene_->UpdateTimeline(1.6f, nullptr, false, false);
  EXPECT_FALSE(speech->IsPlaying()) << "finished past its end";
  EXPECT_EQ(hooks_.cleared, 0) << "the subtitle outlives the line";
  // The clearing is due at 0 + 1.5 + 2.0 = 3.5, and the steps at 3.4 and 3.6 bracket it. The
  // subtitle's end hangs on the timeline and not on the action, which already finished at the 1.6
  // step.
  cutscene_->UpdateTimeline(3.4f, nullptr, false, false);
  EXPECT_EQ(hooks_.cleared, 0);
  cutscene_->UpdateTimeline(3.6f, nullptr, false, false);
  EXPECT_EQ(hooks_.cleared, 1);
  EXPECT_FALSE(CCutscene::SubtitleClearPending);
  cutscene_->UpdateTimeline(4.0f, nullptr, false, false);
  EXPECT_EQ(hooks_.cleared, 1) << "cleared once";
}

// The game's closing step comes at the end, which the last step may have passed already: the subtitle
// still goes.
TEST_F(CharacterActions, TheClosingStepClearsASubtitleDueAfterTheEnd) {
  // The line starts at 0.5 and lasts 1.0, so its subtitle is due to go at 0.5 + 1.0 + 2.0 = 3.5,
  // two seconds after the cutscene's end at 1.5.
  PutSpeech("a.ogg", 1.0);
  Character(Template(), "Guard");
  cutscene_->TotalTime = 1.5f;
  Speech("Guard", "a.ogg", u"x", 0.5f);
  Play();
  cutscene_->UpdateTimeline(0.0f, nullptr, false, false);
  cutscene_->UpdateTimeline(0.6f, nullptr, false, false);
  ASSERT_EQ(hooks_.shown, 1);
  cutscene_->UpdateTimeline(1.7f, nullptr, false, false);  // past the end of 1.5
  EXPECT_EQ(hooks_.cleared, 0) << "due at 3.5";
  // This step lies before the previous one at 1.7 and well before 3.5, so the clearing cannot come
  // from the due time; the two true arguments mark the closing step. The small addition still
  // counts in a float near 1.5, whose neighbours are about 0.00000012 apart.
  cutscene_->UpdateTimeline(cutscene_->GetEnd() + 0.000001f, nullptr, true, true);
  EXPECT_EQ(hooks_.cleared, 1);
  EXPECT_FALSE(CCutscene::SubtitleClearPending);
}

TEST_F(CharacterActions, ALineWithoutSubtitlesOrTextShowsNoneButStillSpeaks) {
  PutSpeech("a.ogg", 1.0);
  Character(Template(), "Guard");
  struct Case {
    int32_t subtitles;
    const char16_t* text;
  };
  // Three ways to have no subtitle: switched off despite a text, switched on with a null text, and
  // switched on with an empty one. Speaking must not depend on any of them.
  for (const Case& c : {Case{0, u"words"}, Case{1, nullptr}, Case{1, u""}}) {
    // A fresh cutscene for each case, which also deletes the action of the case before. The static
    // subtitle state is reset after the swap, and the counter is zeroed, so nothing carries over.
    cutscene_ = std::make_unique<CCutscene>();
    CCutsceneActionSpeech::ResetSubtitleState();
    hooks_.shown = 0;
    CCutsceneActionSpeech* speech = Speech("Guard", "a.ogg", c.text);
    speech->DisplaySubtitles = c.subtitles;
    Play();
    cutscene_->UpdateTimeline(0.0f, nullptr, false, false);
    EXPECT_TRUE(speech->IsPlaying()) << c.subtitles;
    EXPECT_EQ(hooks_.shown, 0) << c.subtitles;
    EXPECT_FALSE(CCutscene::SubtitleClearPending);
    EXPECT_EQ(CCutscene::SubtitleClearTime, 0.0f);
    // Asking directly gives false as well, so the refusal sits in ShowSubtitle itself and not just
    // in the step that starts the line.
    EXPECT_FALSE(speech->ShowSubtitle());
  }
}

TEST_F(CharacterActions, ASpeechLineNeedsItsCharacterASampleAndAnActiveCutscene) {
  PutSpeech("a.ogg", 1.0);
  Put("sounds/broken.ogg", "not an ogg stream");
  Character(Template(), "Guard");
  // One line for each reason to fail, and one that works. They are resolved together, which shows
  // that a failed action does not stop those after it.
  CCutsceneActionSpeech* missing = Speech("Nobody", "a.ogg", u"x");
  CCutsceneActionSpeech* broken = Speech("Guard", "broken.ogg", u"x");
  CCutsceneActionSpeech* good = Speech("Guard", "a.ogg", u"x");
  cutscene_->ResolveTargets();
  EXPECT_FALSE(missing->Resolved);
  EXPECT_FALSE(broken->Resolved) << "an unreadable sample has length 0";
  EXPECT_EQ(broken->GetLength(), 0.0f);
  EXPECT_TRUE(good->Resolved);
  // Not active: nothing is said.
  good->Begin(false);
  EXPECT_FALSE(good->IsPlaying());
  EXPECT_EQ(hooks_.shown, 0);
  // A name without ".ogg" measures as 0 in the property update.
  good->SetSpeechFile("a.wav");
  good->UpdateProperties();
  EXPECT_EQ(good->GetLength(), 0.0f);
  good->SetSpeechFile("a.ogg");
  // The property update clamps the volume, here from 3.0 to 1.0, and measures the sample again, so
  // the length returns from 0 to 1 s.
  good->Volume = 3.0f;
  good->UpdateProperties();
  EXPECT_NEAR(good->GetLength(), 1.0f, 0.01f);
  EXPECT_EQ(good->Volume, 1.0f);
}

TEST_F(CharacterActions, ASkipFadesTheLineOnceAndADestroyedSpeakerIsForgotten) {
  PutSpeech("long.ogg", 3.0);
  CBaseCharacterObject* guard = Character(Template(), "Guard");
  CCutsceneActionSpeech* speech = Speech("Guard", "long.ogg", u"x");
  Play();
  cutscene_->UpdateTimeline(0.0f, nullptr, false, false);
  cutscene_->UpdateTimeline(0.5f, nullptr, false, false);
  EXPECT_FALSE(speech->IsSkipFadeStarted());
  // The fade looks at the time of the step before. At 0.6 that is 0.5, which is 0 s after the
  // skip; at 0.8 it is 0.6, which is 0.1 s after it, and the fade begins.
  cutscene_->SkipStart = 0.5f;
  cutscene_->UpdateTimeline(0.6f, nullptr, false, false);  // the factor follows the last step: still 0
  EXPECT_FALSE(speech->IsSkipFadeStarted());
  cutscene_->UpdateTimeline(0.8f, nullptr, false, false);
  EXPECT_TRUE(speech->IsSkipFadeStarted());
  EXPECT_EQ(speech->GetTarget(), guard);
  // Taken out of its parent before the delete, so the parent keeps no dangling child. The action
  // learns of the deletion by itself: its target turns null and it stops playing.
  guard->belongsTo->RemoveChild(guard);
  delete guard;
  EXPECT_EQ(speech->GetTarget(), nullptr);
  EXPECT_FALSE(speech->IsPlaying());
  // One step inside the 3 s line and one past its end: neither the update nor the finish may touch
  // the deleted speaker.
  cutscene_->UpdateTimeline(1.0f, nullptr, false, false);
  cutscene_->UpdateTimeline(4.0f, nullptr, false, false);
}

// Two speech lines conflict when they share a character, two mimicries when they share the channel
// as well. Actions of different types do not conflict here, nor do two weapon changes on one
// character.
TEST_F(CharacterActions, ActionsOnOneCharacterConflictByTheirChannels) {
  PutSpeech("a.ogg", 1.0);
  auto speech = [](const char* who) {
    auto action = std::make_unique<CCutsceneActionSpeech>();
    action->SetTargetName(who);
    return action;
  };
  auto mimicry = [](const char* who, int32_t channel) {
    auto action = std::make_unique<CCutsceneActionMimicry>();
    action->SetTargetName(who);
    action->ChannelIndex = channel;
    return action;
  };
  EXPECT_TRUE(speech("Guard")->ConflictsWith(*speech("Guard")));
  EXPECT_FALSE(speech("Guard")->ConflictsWith(*speech("Cook")));
  EXPECT_TRUE(mimicry("Guard", 0)->ConflictsWith(*mimicry("Guard", 0)));
  EXPECT_FALSE(mimicry("Guard", 0)->ConflictsWith(*mimicry("Guard", 1)));
  EXPECT_FALSE(mimicry("Guard", 0)->ConflictsWith(*speech("Guard")));
  CCutsceneActionEyesLids lids;
  lids.SetTargetName("Guard");
  EXPECT_FALSE(lids.ConflictsWith(*mimicry("Guard", 0))) << "the eyelids work in channel -1";
  CCutsceneActionChangeWeapon a, b;
  a.SetTargetName("Guard");
  b.SetTargetName("Guard");
  EXPECT_FALSE(a.ConflictsWith(b));
}

TEST_F(CharacterActions, ASpeechLineIsWrittenAndReadBackWithItsText) {
  PutSpeech("guard_01_hello.ogg", 1.5);
  Character(Template(), "Guard-3");
  // The text mixes Polish letters with a line break, so the file must keep both UTF-16 characters
  // outside ASCII and a newline inside a value.
  CCutsceneActionSpeech* speech = Speech("Guard-3", "guard_01_hello.ogg", u"Zażółć\ngęślą");
  speech->Volume = 0.5f;
  speech->Sound3D = 1;
  speech->DisplaySubtitles = 0;
  speech->TrackNumber = 4;
  CCutscene loaded;
  EXPECT_EQ(SaveAndLoad(loaded), "");
  ASSERT_EQ(loaded.GetActions().size(), 1u);
  const auto* back = dynamic_cast<const CCutsceneActionSpeech*>(loaded.GetActions()[0]);
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back->GetTargetName(), "Guard-3");
  EXPECT_STREQ(back->GetSpeechFile(), "guard_01_hello.ogg");
  EXPECT_EQ(back->GetText(), u"Zażółć\ngęślą");
  EXPECT_EQ(back->Volume, 0.5f);
  EXPECT_EQ(back->Sound3D, 1);
  EXPECT_EQ(back->DisplaySubtitles, 0);
  EXPECT_EQ(back->TrackNumber, 4);
  // The length agrees with the sample and the target is resolved without a call to ResolveTargets:
  // the load has done that work.
  EXPECT_NEAR(back->GetLength(), 1.5f, 0.01f);
  EXPECT_TRUE(back->Resolved);

  // A missing character is reported by the load.
  cutscene_->DeleteActions();
  Speech("Nobody", "guard_01_hello.ogg", u"x");
  CCutscene other;
  EXPECT_EQ(SaveAndLoad(other), "Speech: can't find Character: Nobody,");
}

// ---- change weapon

TEST_F(CharacterActions, AWeaponMadeFromATemplateIsGoneAfterTheCutscene) {
  // The category of the template matches the one the action asks for below; the description shows
  // 10 as "MGun". The guard gets no weapon of his own, so one must be made.
  Gun("Rifle")->Category = 10;
  CBaseCharacterObject* guard = Character(Template(), "Guard");
  auto* change = Add<CCutsceneActionChangeWeapon>("Guard");
  change->Weapon_category = 10;
  change->SetWeaponTemplate("Rifle");
  EXPECT_STREQ(change->GetDescription(), "Change weapon [MGun]@ Guard");
  Play();
  change->Begin(false);
  CBaseObject* made = change->GetCreatedWeapon();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->belongsTo, guard) << "made under the character";
  EXPECT_EQ(guard->GetCurrentWeapon(), made);
  // Kept as a number because the pointer is dead after Finish. Looking the id up is a way to see
  // the deletion without touching freed memory.
  const int32_t id = made->id;
  change->Begin(false);
  EXPECT_EQ(change->GetCreatedWeapon(), made) << "a restart takes the weapon made before";
  // Ending the cutscene removes the weapon it made, so a character does not keep it in play. The
  // action forgets its pointer in the same step.
  cutscene_->Finish();
  EXPECT_EQ(change->GetCreatedWeapon(), nullptr);
  EXPECT_EQ(objects_->FindObjectByID(id), nullptr) << "deleted at the cleanup";
}

TEST_F(CharacterActions, AWeaponChangeUsesTheCharactersOwnWeaponOrEmptiesTheHand) {
  CWeaponTemplate* pistol = Gun("Pistol");
  pistol->Category = 7;
  Gun("Rifle")->Category = 10;
  CBaseCharacterObject* guard = Character(Template(), "Guard");
  // Made with the guard as its parent, which makes it the character's own weapon and a candidate
  // for the category search.
  CWeaponObject* own = Make<CWeaponObject>(pistol, guard);
  ASSERT_NE(own, nullptr);
  struct Case {
    uint32_t category;
    const char* weaponTemplate;
    bool own;
  };
  // Category 7 finds the guard's pistol, so the template name "Rifle" is ignored and nothing is
  // made. Category 3 matches no weapon he has, and neither an empty nor an unknown template can
  // supply one, so his hand is emptied.
  for (const Case& c : {Case{7, "Rifle", true}, Case{3, "", false}, Case{3, "NoSuchTemplate", false}}) {
    // Puts the pistol back into his hand for each case. Without it the last case would start with
    // the hand already emptied by the one before and would prove nothing.
    guard->SetCurrentWeapon(own, false);
    CCutsceneActionChangeWeapon change;
    change.SetTargetName("Guard");
    change.Weapon_category = c.category;
    change.SetWeaponTemplate(c.weaponTemplate);
    change.Begin(false);
    EXPECT_EQ(change.GetCreatedWeapon(), nullptr) << c.category << c.weaponTemplate;
    EXPECT_EQ(guard->GetCurrentWeapon(), c.own ? own : nullptr) << c.category << c.weaponTemplate;
  }
  EXPECT_STREQ(CCutsceneActionChangeWeapon::GetCategoryName(20), "Unknown");
  EXPECT_STREQ(CCutsceneActionChangeWeapon::GetCategoryName(15), "Sp3");
  EXPECT_STREQ(CCutsceneActionChangeWeapon::GetCategoryName(0), "Unarmed");
}

TEST_F(CharacterActions, AMadeWeaponAScriptDeletedIsNotDeletedAgain) {
  Gun("Rifle")->Category = 10;
  Character(Template(), "Guard");
  auto* change = Add<CCutsceneActionChangeWeapon>("Guard");
  change->Weapon_category = 10;
  change->SetWeaponTemplate("Rifle");
  Play();
  change->Begin(false);
  CBaseObject* made = change->GetCreatedWeapon();
  ASSERT_NE(made, nullptr);
  // Deletes the weapon behind the action's back. The action's pointer must turn null at once,
  // because both Finish and the destruction of the cutscene would otherwise delete freed memory.
  objects_->DeleteObject(made);
  EXPECT_EQ(change->GetCreatedWeapon(), nullptr);
  cutscene_->Finish();  // would delete it a second time
  cutscene_.reset();
}

TEST_F(CharacterActions, AWeaponChangeIsWrittenAndReadBack) {
  Character(Template(), "Guard");
  auto* change = Add<CCutsceneActionChangeWeapon>("Guard");
  change->Weapon_category = 12;
  change->SetWeaponTemplate("Grenade");
  CCutscene loaded;
  EXPECT_EQ(SaveAndLoad(loaded), "");
  // Uses at(0), which throws when the load brought no action, where an index would read past the
  // end.
  const auto* back = dynamic_cast<const CCutsceneActionChangeWeapon*>(loaded.GetActions().at(0));
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back->CharacterName, "Guard");
  EXPECT_EQ(back->Weapon_category, 12u);
  EXPECT_STREQ(back->Weapon_template, "Grenade");
}

// ---- mimicry and eyelids

TEST_F(CharacterActions, SpeechMimicryOffersNoPoseAnimationsAndInstallsTheTwoPoses) {
  // Five slots for two offered names: the two poses are left out while speech mimicry is on, and
  // "mimicry_smile" fails the prefix for its small m.
  CBaseCharacterTemplate* tmpl = Template();
  AddSlot(tmpl, 1, "Mimicry_talk_a");
  AddSlot(tmpl, 2, "Mimicry_talk_pose1");
  AddSlot(tmpl, 3, "Mimicry_talk_pose2");
  AddSlot(tmpl, 4, "mimicry_smile");  // the prefix is compared exactly
  AddSlot(tmpl, 5, "Mimicry_frown");
  CBaseCharacterObject* guard = Character(tmpl, "Guard");
  auto* mimicry = Add<CCutsceneActionMimicry>("Guard", 0.0f, 2.0f);
  mimicry->SetMimicryName("Mimicry_talk_a");
  // Null means no error. The check also fills the global CutsceneAnimationNames, sorted and ended
  // by a null entry, and sets Mimicry to the position of the chosen name: 1, after
  // "Mimicry_frown".
  EXPECT_EQ(mimicry->CheckTarget(), nullptr);
  EXPECT_STREQ(CutsceneAnimationNames[0], "Mimicry_frown");
  EXPECT_STREQ(CutsceneAnimationNames[1], "Mimicry_talk_a");
  EXPECT_EQ(CutsceneAnimationNames[2], nullptr);
  EXPECT_EQ(mimicry->Mimicry, 1);
  EXPECT_NEAR(mimicry->GetAnimationLength(), 2.0f, 1e-4f);

  // With speech mimicry off the poses become ordinary choices. The list is now frown, talk_a,
  // talk_pose1, talk_pose2, so the second pose stands at 3 and the closing null at 4.
  mimicry->Speech_mimicry = 0;
  EXPECT_EQ(mimicry->BuildMimicryList(), nullptr);
  EXPECT_STREQ(CutsceneAnimationNames[3], "Mimicry_talk_pose2");
  EXPECT_EQ(CutsceneAnimationNames[4], nullptr);
  // Switched on again before the start, because the base poses checked below belong to speech
  // mimicry.
  mimicry->Speech_mimicry = 1;

  Play();
  mimicry->Begin(false);
  auto* channel = dynamic_cast<CHierarchyChannel*>(guard->FindChannel(0));
  ASSERT_NE(channel, nullptr) << "the mimicry's channel is set up";
  // The numbers are the slot indices given to AddSlot. "Mimicry_talk_a" leads to them through its
  // name: the part before the last underscore, with _pose1 or _pose2 added.
  EXPECT_EQ(channel->basePoses[0].slot, 2) << "Mimicry_talk_pose1";
  EXPECT_EQ(channel->basePoses[1].slot, 3) << "Mimicry_talk_pose2";
  // Takes both poses out of the channel again; -1 stands for no slot. A character must not keep
  // the cutscene's mouth poses after its action is reset.
  mimicry->ResetTarget();
  EXPECT_EQ(channel->basePoses[0].slot, -1);
  EXPECT_EQ(channel->basePoses[1].slot, -1);
}

TEST_F(CharacterActions, APoseNameKeepsTheNameBeforeItsLastUnderscore) {
  // 8 + 49 + 2 characters. Cutting "_a" leaves 57, and "_pose1" would bring the pose name to 63;
  // the function refuses it and does not shorten it.
  const std::string longName = "Mimicry_" + std::string(49, 'x') + "_a";  // 59 characters
  struct Case {
    std::string name;
    bool made;
    const char* pose;
  };
  for (const Case& c : {Case{"Mimicry_talk_a", true, "Mimicry_talk_pose1"},
                        Case{"Mimicry_big_smile_b", true, "Mimicry_big_smile_pose1"},
                        Case{"Mimicryless", false, ""}, Case{longName, false, ""}}) {
    // Left uninitialised on purpose of the check below: on refusal the function must write an
    // empty string, as the comparison reads the buffer in those cases too.
    char pose[CCutsceneActionMimicry::kNameSize];
    EXPECT_EQ(CCutsceneActionMimicry::MakePoseName(c.name.c_str(), "_pose1", pose), c.made) << c.name;
    EXPECT_STREQ(pose, c.pose) << c.name;
  }
}

TEST_F(CharacterActions, AMimicryTheCharacterLacksIsReportedAndReplaced) {
  CBaseCharacterTemplate* plain = Template("Plain");
  CBaseCharacterTemplate* face = Template("Face");
  // The slots are added in reverse alphabetical order, so the replacement chosen later shows
  // whether the list was sorted: slot order would give "Mimicry_b".
  AddSlot(face, 1, "Mimicry_b");
  AddSlot(face, 2, "Mimicry_a");
  Character(plain, "Plain");
  Character(face, "Face");
  CCutsceneActionMimicry none;
  none.SetTargetName("Plain");
  // ErrorText is shared by the checks and overwritten by the next one. The fatal assertion comes
  // first, so a check that reports nothing cannot be compared with an older text.
  ASSERT_NE(none.CheckTarget(), nullptr);
  EXPECT_STREQ(CCutscene::ErrorText, "Mimicry:: Character Plain doesn't have mimicry animations");
  CCutsceneActionMimicry lacking;
  lacking.SetTargetName("Face");
  lacking.SetMimicryName("Mimicry_z");
  ASSERT_NE(lacking.CheckTarget(), nullptr);
  EXPECT_STREQ(CCutscene::ErrorText, "Mimicry: Character Face doesn't have mimicry Mimicry_z");
  // The check repairs as well as reports: the unknown name is replaced, so calling it changes the
  // action's settings.
  EXPECT_STREQ(lacking.GetMimicryName(), "Mimicry_a") << "the first name of the sorted list";
  CCutsceneActionMimicry unknown;
  unknown.SetTargetName("Nobody");
  ASSERT_NE(unknown.CheckTarget(), nullptr);
  EXPECT_STREQ(CCutscene::ErrorText, "Mimicry:: Unknown Character: Nobody");
}

TEST_F(CharacterActions, FaceActionsAreWrittenAndReadBack) {
  Character(Template(), "Guard");
  auto* mimicry = Add<CCutsceneActionMimicry>("Guard");
  mimicry->ChannelIndex = 3;
  mimicry->SetMimicryName("Mimicry_talk_a");
  mimicry->Speech_mimicry = 0;
  mimicry->Speech_jaw_scale = 0.25f;
  mimicry->Mimicry_animation_loop = 1;
  mimicry->Mimicry_animation_blend_with_prev = 0;
  mimicry->Mimicry_animation_blend_time = 0.75f;
  auto* lids = Add<CCutsceneActionEyesLids>("Guard");
  lids->ChannelIndex = 2;
  // These two are changed so that their loss can be seen: after the load they read 0 and 0.3, the
  // values of a new action, while the channel and the character name come back from the file.
  lids->Enable_eyes_lids_winks = 1;
  lids->Wink_time = 9.0f;
  EXPECT_STREQ(lids->GetDescription(), "Eyes lids @ Guard");
  EXPECT_STREQ(mimicry->GetDescription(), "Mimicry @ Guard");
  CCutscene loaded;
  EXPECT_EQ(SaveAndLoad(loaded), "");
  ASSERT_EQ(loaded.GetActions().size(), 2u);
  const auto* face = dynamic_cast<const CCutsceneActionMimicry*>(loaded.GetActions()[0]);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->ChannelIndex, 3);
  EXPECT_STREQ(face->GetMimicryName(), "Mimicry_talk_a");
  EXPECT_EQ(face->Speech_mimicry, 0);
  EXPECT_EQ(face->Speech_jaw_scale, 0.25f);
  EXPECT_EQ(face->Mimicry_animation_loop, 1);
  EXPECT_EQ(face->Mimicry_animation_blend_with_prev, 0);
  EXPECT_EQ(face->Mimicry_animation_blend_time, 0.75f);
  const auto* eyes = dynamic_cast<const CCutsceneActionEyesLids*>(loaded.GetActions()[1]);
  ASSERT_NE(eyes, nullptr);
  EXPECT_EQ(eyes->ChannelIndex, 2);
  EXPECT_STREQ(eyes->CharacterName, "Guard");
  EXPECT_EQ(eyes->Enable_eyes_lids_winks, 0) << "the wink settings are not stored";
  EXPECT_EQ(eyes->Wink_time, 0.3f);
}

// ---- property lists

// The property names of an item's text, in order.
std::vector<std::string> PropertyNames(const CItem& item) {
  // Takes the first word of each line of the written text. A blank line yields no word and is
  // skipped, so the result is the names in the order they are written.
  std::vector<std::string> names;
  std::istringstream text(item.GetPropertyList()->WriteToString(&item));
  std::string line;
  while (std::getline(text, line)) {
    std::istringstream words(line);
    std::string name;
    if (words >> name) names.push_back(name);
  }
  return names;
}

// The value text of one property.
std::string Value(CItem& item, const char* name) {
  // An unknown property gives an empty text and not a crash, so a renamed property shows up as a
  // failed comparison.
  void* object = &item;
  const CPropertyDesc* d = item.GetPropertyList()->FindInHierarchy(name, object);
  std::string text;
  if (d) d->FormatText(object, text);
  return text;
}

TEST_F(CharacterActions, TheActionsPropertyTextsNameTheirSettingsInOrder) {
  CCutsceneActionSpeech speech;
  speech.SetTargetName("Guard-3");
  speech.SetSpeechFile("guard_01_hello.ogg");
  EXPECT_EQ(PropertyNames(speech),
            (std::vector<std::string>{"StartTime", "Length", "CharacterName", "speech_file", "Volume",
                                      "DisplaySubtitles", "Sound3D"}));
  EXPECT_EQ(Value(speech, "CharacterName"), "Guard-3");
  EXPECT_EQ(Value(speech, "speech_file"), "guard_01_hello.ogg");

  struct Kind {
    const char* type;
    std::vector<std::string> names;
  };
  // The first string is the type name given to CreateCutsceneAction, so the table checks the
  // factory's names together with the property order. A setting added to an action has to be added
  // here in its place.
  const std::vector<Kind> kinds = {
      {"CameraCtrl", {"StartTime", "Length", "Interpolation", "Smooth"}},
      {"Screen fade", {"StartTime", "Length", "Color", "BeginAlpha", "EndAlpha"}},
      {"Sound",
       {"StartTime", "Length", "sound_file", "Sound_Mode", "Loop", "Volume", "WorkingRange",
        "SmallWorkingRange"}},
      {"Efx3dvis", {"StartTime", "Length", "visualization"}},
      {"EfxQuake", {"StartTime", "Length", "xAmplitude", "yAmplitude", "xFreqMult", "yFreqMult"}},
      {"Music", {"StartTime", "Length", "music_file", "Loop"}},
      {"Lua script", {"StartTime", "Length", "Script"}},
      {"Blend", {"StartTime", "Length", "ObjectName", "Begin_alpha", "End_alpha"}},
      {"Lua object script", {"StartTime", "Length", "ObjectName", "Script"}},
      {"Teleport", {"StartTime", "Length", "MeshName"}},
      {"Move",
       {"StartTime", "Length", "MeshName", "Move", "Velocity", "Accelerate_time", "Decelerate_time",
        "Turn_Speed", "Floor_material", "Rotate_object", "Blend_time"}},
      {"Animation",
       {"StartTime", "Length", "MeshName", "Animation", "Loop", "Blend_with_prev_animation", "Blend_time",
        "Animation_Begin", "Animation_End"}},
      {"ChangeWeapon", {"StartTime", "Length", "CharacterName", "Weapon_category", "Weapon_template"}},
      {"Mimicry",
       {"StartTime", "Length", "CharacterName", "Mimicry", "Speech_mimicry", "Speech_jaw_scale",
        "Mimicry_animation_loop", "Mimicry_animation_blend_with_prev", "Mimicry_animation_blend_time"}},
      {"EyesLids",
       {"StartTime", "Length", "CharacterName", "Enable_eyes_lids_winks", "Wink_time", "Wink_min_interval",
        "Wink_max_interval", "Upper_eye_lid_scale", "Lower_eye_lid_scale"}},
  };
  for (const Kind& kind : kinds) {
    // The factory hands over ownership; these actions join no cutscene, so the unique_ptr deletes
    // them.
    std::unique_ptr<CCutsceneAction> action(CreateCutsceneAction(kind.type));
    ASSERT_NE(action, nullptr) << kind.type;
    EXPECT_EQ(PropertyNames(*action), kind.names) << kind.type;
  }
  // The lists of the base classes must exist but hold nothing. An entry in one of them would be no
  // part of what the actions' own tables above describe.
  for (EPropertyListId empty :
       {PL_CutsceneActionBaseA, PL_CCutsceneMeshAction, PL_CutsceneActionBaseB, PL_CutsceneActionBaseC}) {
    EXPECT_TRUE(IsPropertyListBuilt(empty));
    EXPECT_TRUE(GetClassPropertyList(empty).IsEmpty()) << GetPropertyListClassName(empty);
  }
}

TEST_F(CharacterActions, EnumeratedAndUnsignedSettingsReadAsTheirTables) {
  // Gives an empty string when the property is missing, is not an enumeration or has too few
  // values: dynamic_cast passes a null on as null, and the index is checked against the count. A
  // negative index is not checked.
  auto valueName = [](CItem& item, const char* property, int index) -> std::string {
    void* object = &item;
    const auto* d =
        dynamic_cast<const CEnumPropertyDesc*>(item.GetPropertyList()->FindInHierarchy(property, object));
    return d && index < d->GetValueCount() ? d->GetValues()[index] : "";
  };
  CCutsceneActionCameraCtrl camera;
  CCutsceneActionSound sound;
  CCutsceneActionMove move;
  EXPECT_EQ(valueName(camera, "Interpolation", 3), "Bezier");
  EXPECT_EQ(valueName(sound, "Sound_Mode", 1), "3D");
  EXPECT_EQ(valueName(move, "Move", 4), "AutoVelocity");

  CCutsceneActionChangeWeapon change;
  // Larger than the greatest signed 32-bit number, 2147483647. Written as signed it would come out
  // as -294967296.
  change.Weapon_category = 4000000000u;
  EXPECT_EQ(Value(change, "Weapon_category"), "4000000000") << "written as %u";
  // A floor material past the names present stays a number both ways.
  move.FloorMaterial = 300;
  EXPECT_EQ(Value(move, "Floor_material"), "300");
  void* object = &move;
  // The way back: a text that is a plain number is taken as the material's index, so a value
  // without a name survives writing and reading.
  move.GetPropertyList()->FindInHierarchy("Floor_material", object)->ParseText(object, "299");
  EXPECT_EQ(move.FloorMaterial, 299);
}

// ---- visual effects

class EffectActions : public CharacterActions {
 protected:
  // Copies a real effect file under the name "Sparks", which the tests then ask for. A missing
  // source file leaves the stream empty, and the assertion stops there. The file is put in place
  // before its folder is mounted.
  void SetUp() override {
    CharacterActions::SetUp();
    RegisterEffectsLayer();
    std::ifstream file(std::string(ENGINE_DATA_DIR) + "/globals/visefx/ember_ring.vis", std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    ASSERT_FALSE(bytes.str().empty());
    Put("globals/visefx/Sparks.vis", bytes.str());
    ASSERT_TRUE(fs_.MountDirectory("globals", Path("globals").c_str()));
  }
  // Walks the object manager's linked list, so it counts the effects of the whole world and would
  // notice one that an action started and then lost track of.
  static int SpecialEffects() {
    int count = 0;
    for (CSpecialEffect* e = gObjectManager->GetSpecialEffectsList().GetFirst(); e;
         e = e->SpecialEffects_next)
      ++count;
    return count;
  }
};

TEST_F(EffectActions, AnEffectNameLosesItsExtensionAndAMissingEffectIsPassedOver) {
  struct Case {
    const char* typed;
    const char* stored;
  };
  // The extension is cut without regard to case. A name that is nothing but ".vis" stays as it is,
  // since cutting it would leave no name.
  for (const Case& c : {Case{"Sparks.VIS", "Sparks"}, Case{".vis", ".vis"}, Case{"Sparks", "Sparks"}}) {
    CCutsceneActionEfx3dvis effect;
    effect.visualization = c.typed;
    effect.UpdateProperties();
    EXPECT_EQ(effect.visualization, c.stored) << c.typed;
  }
  CCutsceneActionEfx3dvis fresh;
  EXPECT_EQ(fresh.GetLength(), 5.0f);
  // No file of this name was put in place. The action stays unresolved; the cutscene owns it and
  // deletes it later.
  auto* missing = new CCutsceneActionEfx3dvis();
  missing->visualization = "Nothing";
  cutscene_->AddAction(missing);
  cutscene_->ResolveTargets();
  EXPECT_FALSE(missing->Resolved);
}

TEST_F(EffectActions, AnEffectBegunLateIsDatedBackAndARestartLeavesOne) {
  auto* effect = new CCutsceneActionEfx3dvis();
  effect->visualization = "Sparks";
  effect->Position = CVector3(10.0f, 0.0f, 5.0f);
  effect->SetStartTime(1.0f);
  cutscene_->AddAction(effect);
  Play();
  ASSERT_TRUE(effect->Resolved);
  const CGameTime start = CCutscene::PlayStartTime;
  // Play started at 100 and the action is due at 1.0, that is at 101.0. Beginning at 101.2 is 0.2
  // s late, so the effect's start is set to 101.0 and it appears already under way.
  At(101.2);
  effect->Begin(false);
  CSpecialEffect* running = effect->GetRunningEffect();
  ASSERT_NE(running, nullptr);
  EXPECT_NEAR((running->specialStartTime - GameFrame().CurrentFrameTime).Seconds(), -0.2, 1e-6)
      << "a delay of -0.2 s";
  EXPECT_NEAR((running->specialStartTime - start).Seconds(), 1.0, 1e-6);
  EXPECT_EQ(running->startPoint.x, 10.0f);
  EXPECT_EQ(SpecialEffects(), 1);
  // Finish, a second Begin and Begin(true) must each leave the count at one: the effect may
  // outlast its action, and a restart must not stack a second effect on the first.
  effect->Finish();
  EXPECT_EQ(SpecialEffects(), 1) << "the finish leaves it running";
  effect->Begin(false);
  EXPECT_EQ(SpecialEffects(), 1) << "a restart leaves one";
  effect->Begin(true);
  EXPECT_EQ(SpecialEffects(), 1) << "an action already over starts nothing";
  // Unlike Finish, this removes the running effect and clears the action's pointer. The action
  // stays usable, as the next Begin shows.
  effect->ResetTarget();
  EXPECT_EQ(SpecialEffects(), 0);
  EXPECT_EQ(effect->GetRunningEffect(), nullptr);
  effect->Begin(false);
  EXPECT_EQ(SpecialEffects(), 1);
  // Destroying the cutscene deletes its action, which takes the running effect along; effect is
  // dangling afterwards, so just the count is checked.
  cutscene_.reset();
  EXPECT_EQ(SpecialEffects(), 0) << "destroyed with its cutscene";
}

TEST_F(EffectActions, EffectActionsAreWrittenAndReadBack) {
  auto* effect = new CCutsceneActionEfx3dvis();
  effect->visualization = "Sparks";
  effect->Position = CVector3(1.0f, 2.0f, 3.0f);
  effect->SecondVector = CVector3(4.0f, 5.0f, 6.0f);
  cutscene_->AddAction(effect);
  auto* quake = new CCutsceneActionEfxQuake();
  EXPECT_EQ(quake->GetLength(), 1.5f);
  // Two of the four settings are changed. The other two must come back as the defaults 0.04 and
  // 2.0, which shows that neighbouring fields are not mixed up in the file.
  quake->xAmplitude = 0.5f;
  quake->yFreqMult = 7.0f;
  cutscene_->AddAction(quake);
  CCutscene loaded;
  EXPECT_EQ(SaveAndLoad(loaded), "");
  ASSERT_EQ(loaded.GetActions().size(), 2u);
  const auto* e = dynamic_cast<const CCutsceneActionEfx3dvis*>(loaded.GetActions()[0]);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->visualization, "Sparks");
  EXPECT_EQ(e->Position.z, 3.0f);
  EXPECT_EQ(e->SecondVector.x, 4.0f);
  // The load has found "Sparks" by its stored name, so the action is ready without a separate
  // ResolveTargets.
  EXPECT_TRUE(e->Resolved);
  const auto* q = dynamic_cast<const CCutsceneActionEfxQuake*>(loaded.GetActions()[1]);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->xAmplitude, 0.5f);
  EXPECT_EQ(q->yAmplitude, 0.04f);
  EXPECT_EQ(q->xFreqMult, 2.0f);
  EXPECT_EQ(q->yFreqMult, 7.0f);
}

}  // namespace
