// Animation channels of a character: their order by id, bones by name, the track through a slot's
// range with its end script, the base-pose controls, mimicry and eyelids, and the savegame with its
// refusals of damaged chunks.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "character/CharacterChannels.h"
#include "core/storage/ChunkSaver.h"
#include "math/Random.h"
#include "mesh/animation/AnimSource.h"
#include "sound/SoundStub.h"
#include "tests/character/FaceFixture.h"

namespace {

// Exercises a face character's animation channels through the character's own calls and reads the
// results from the channel objects. Tracks follow absolute time: UpdateAt sets the frame clock and
// updates with a delta of zero. The eyelid tests do the reverse and pass a zero time with a delta.
// SaveAndLoad writes the channels through the global gChunkSaver and reads them into the same
// character; the damage test writes its chunks by hand and shares Load. Mimicry builds on the same
// fixture for the mouth, the lids and the speech level.
class Channels : public test::FaceFixture {
 protected:
  void SetUp() override {
    FaceFixture::SetUp();
    face_ = Face(FaceTemplate());
  }
  std::vector<int32_t> Ids() const {
    std::vector<int32_t> ids;
    for (const auto& channel : face_->GetChannels()) ids.push_back(channel->GetId());
    return ids;
  }
  // Null both for an id without a channel and for a channel of another type, such as type 2.
  CHierarchyChannel* Hierarchy(int32_t id) {
    return dynamic_cast<CHierarchyChannel*>(face_->FindChannel(id));
  }
  void UpdateAt(double seconds, int32_t flags = 1) {
    At(seconds);
    face_->UpdateChannels(GameFrame().CurrentFrameTime, 0.0f, flags);
  }
  // The channels written alone and read back into the same character.
  void SaveAndLoad() {
    // The saver must be closed before Load opens the same file again. A failed ASSERT leaves this
    // helper and not the calling test, which goes on.
    ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_WRITE, "chan", "sav", "backup"));
    face_->SerializeChannels(0);
    ASSERT_TRUE(gChunkSaver.Close());
    Load();
  }
  void Load() {
    ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_READ, "chan", "sav", "backup"));
    face_->SerializeChannels(1);
    gChunkSaver.Close();
  }

  CBaseCharacterObject* face_ = nullptr;
};

TEST_F(Channels, ChannelsListByIdOneEachAndGoWithMinusOne) {
  for (int32_t id : {5, 2, 9, 5}) face_->AddHierarchyChannel(id, 1);
  face_->AddHierarchyChannel(7, 3);  // no such type
  EXPECT_EQ(Ids(), (std::vector<int32_t>{2, 5, 9}));
  face_->RemoveHierarchyChannel(5);
  EXPECT_EQ(Ids(), (std::vector<int32_t>{2, 9}));
  face_->RemoveHierarchyChannel(-1);
  EXPECT_TRUE(Ids().empty());
}

TEST_F(Channels, BonesAreFoundByTheirLastNamePartAndChildrenByTheirParents) {
  face_->AddHierarchyChannel(1, 1);
  // Matches Bip01.szczdn by the part after the dot, with case ignored; the unknown name on the
  // next line sets no bit.
  face_->AddBoneToHierarchyChannel(1, "SZCZDN");
  face_->AddBoneToHierarchyChannel(1, "nothing");
  face_->AddBonesChildrenToHierarchyChannel(1, "brow", false);
  const CBitVector& bones = face_->FindChannel(1)->GetBones();
  EXPECT_EQ(bones.GetBitCount(), 10);
  EXPECT_EQ(bones.GetByteSize(), 2);
  std::vector<int32_t> set;
  for (int32_t i = 0; i < bones.GetBitCount(); ++i)
    if (bones.Get(i)) set.push_back(i);
  EXPECT_EQ(set, (std::vector<int32_t>{Node("Bip01.szczdn"), Node("browTip")}));
  face_->RemoveBoneFromHierarchyChannel(1, "szczdn");
  EXPECT_FALSE(bones.Get(Node("Bip01.szczdn")));
}

TEST_F(Channels, TheTrackRunsThroughTheRangeAndTheEndScriptRunsOnce) {
  face_->AddHierarchyChannel(3, 1);
  const CGameTime start = CGameTime::FromSeconds(100.0);
  face_->ActivateChannelAnimation(3, "Talk", 0, &start, "TalkDone");
  CHierarchyChannel* channel = Hierarchy(3);
  EXPECT_FLOAT_EQ(channel->track.duration, 2.0f);
  const struct {
    double at;
    float position;
    int ends;
  } steps[] = {{100.0, 0.4f, 0}, {101.0, 1.0f, 0}, {101.9, 1.54f, 0}, {103.0, 1.6f, 1}, {104.0, 1.6f, 1}};
  // The range of Talk runs from 0.4 to 1.6 over 2 s: at 101.0 half of it gives 0.4 + 0.6 = 1.0,
  // and at 101.9 the share 0.95 gives 1.54. Past the end the position stays at 1.6, and the update
  // at 104.0 adds no second call of the script.
  for (const auto& s : steps) {
    UpdateAt(s.at);
    EXPECT_NEAR(channel->track.position, s.position, 1e-4f) << s.at;
    EXPECT_EQ(Ends(), s.ends) << s.at;
  }
  // Offset 0.5 starts half-way through the range; flag 4 keeps the end script at the end.
  face_->ActivateChannelAnimation(3, "Talk", 0, &start, "TalkDone", 1.0f, 0.5f);
  UpdateAt(100.0);
  EXPECT_NEAR(channel->track.position, 1.0f, 1e-4f);
  UpdateAt(102.0, 4);
  EXPECT_NEAR(channel->track.position, 1.6f, 1e-4f);
  EXPECT_EQ(Ends(), 1);
  EXPECT_TRUE(channel->HasEndScript());
  // The next activation calls the pending script first; a missing slot stops the channel.
  face_->ActivateChannelAnimation(3, "Smile", 1, &start);
  EXPECT_EQ(Ends(), 2);
  EXPECT_EQ(channel->track.looped, 1);
  face_->ActivateChannelAnimation(3, "Nothing");
  EXPECT_EQ(channel->track.slotIndex, -1);
}

TEST_F(Channels, BasePoseFactorIsClampedAndANegativeSwitchToggles) {
  face_->AddHierarchyChannel(1, 1);
  face_->AddHierarchyChannel(2, 2);
  const struct {
    float given;
    float stored;
  } factors[] = {{1.7f, 1.0f}, {-0.3f, 0.0f}, {0.25f, 0.25f}, {std::nanf(""), 0.0f}};
  // Values outside 0 to 1 go to the nearer end, and a NaN, which has no nearer end, is stored as
  // 0.
  for (const auto& f : factors) {
    face_->SetBasePoseFactorInAnimationChannel(1, f.given);
    EXPECT_FLOAT_EQ(Hierarchy(1)->basePoseFactor, f.stored) << f.given;
  }
  // Each -1 flips the switch, from its initial 0 to 1, 0 and 1 again; the 0 passed afterwards sets
  // it directly.
  for (int32_t expected : {1, 0, 1}) {
    face_->SwitchBasePoseInAnimationChannel(1, -1);
    EXPECT_EQ(Hierarchy(1)->activeBasePose, expected);
  }
  face_->SwitchBasePoseInAnimationChannel(1, 0);
  EXPECT_EQ(Hierarchy(1)->activeBasePose, 0);
  face_->SetBasePoseFactorInAnimationChannel(2, 0.5f);  // not a hierarchy channel: nothing
  face_->SetupBasePoseInAnimationChannel(1, "Smile", 1);
  EXPECT_EQ(Hierarchy(1)->basePoses[1].slot, 1);
  EXPECT_NE(Hierarchy(1)->basePoses[1].pose, nullptr);
  face_->SetupBasePoseInAnimationChannel(1, "Nothing", 0);
  EXPECT_EQ(Hierarchy(1)->basePoses[0].slot, -1);
}

TEST_F(Channels, SaveAndLoadGiveTheSameChannels) {
  face_->AddHierarchyChannel(4, 1);
  face_->AddHierarchyChannel(1, 2);
  face_->AddBoneToHierarchyChannel(4, "WargaPrawa");
  face_->AddBoneToHierarchyChannel(1, "OkoL");
  face_->SetupBasePoseInAnimationChannel(4, "Smile", 1);
  face_->SetBasePoseFactorInAnimationChannel(4, 0.75f);
  face_->SwitchBasePoseInAnimationChannel(4, 1);
  const CGameTime start = CGameTime::FromSeconds(100.0);
  face_->ActivateChannelAnimation(4, "Talk", 0, &start, "TalkDone", 1.0f, 0.25f);
  // Half a second into two, the track is short of its end, so the script is still pending when the
  // channels are written.
  UpdateAt(100.5);
  // A copy, because loading replaces the channels and a reference would not keep the values from
  // before.
  const CChannelTrack track = Hierarchy(4)->track;
  SaveAndLoad();
  ASSERT_EQ(Ids(), (std::vector<int32_t>{1, 4}));
  EXPECT_EQ(face_->FindChannel(1)->GetType(), 2);
  EXPECT_TRUE(face_->FindChannel(1)->GetBones().Get(Node("OkoL")));
  CHierarchyChannel* channel = Hierarchy(4);
  ASSERT_NE(channel, nullptr);
  EXPECT_TRUE(channel->GetBones().Get(Node("WargaPrawa")));
  EXPECT_EQ(channel->track.slotIndex, track.slotIndex);
  EXPECT_EQ(channel->track.baseTime, track.baseTime);
  EXPECT_FLOAT_EQ(channel->track.position, track.position);
  EXPECT_EQ(channel->basePoses[0].slot, 0);
  EXPECT_EQ(channel->basePoses[1].slot, 1);
  // A slot index can be written to the file but a pointer cannot, so the pose has to be found
  // again while loading.
  EXPECT_NE(channel->basePoses[1].pose, nullptr);
  EXPECT_FLOAT_EQ(channel->basePoseFactor, 0.75f);
  EXPECT_EQ(channel->activeBasePose, 1);
  EXPECT_EQ(channel->GetEndScript(), "TalkDone");
}

// Damaged channel chunks are refused, each logged, and the channels after them still read right.
TEST_F(Channels, DamagedChunksAreRefusedAndTheNextChannelReadsRight) {
  // Writes a channel list by hand. count is what the file claims and types is what it really
  // holds, so the two can disagree; the ids run up from 10 in the order of types, also for a type
  // that will be refused.
  const auto write = [](int32_t count, const std::vector<int32_t>& types, int32_t bits, int32_t slot) {
    ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_WRITE, "chan", "sav", "backup"));
    gChunkSaver.SaveItem("ACno", count);
    int32_t id = 10;
    for (int32_t type : types) {
      int32_t t = type;
      gChunkSaver.SaveItem("ACtp", t);
      uint8_t block[72] = {};
      // The block holds the type at byte 4, the id at 8 and the animation slot at 16, and the rest
      // stays zero.
      std::memcpy(block + 4, &t, 4);
      std::memcpy(block + 8, &id, 4);
      std::memcpy(block + 16, &slot, 4);
      gChunkSaver.SaveItem("HC01", block, 72);
      // 10 bits give 2 bytes and 4000 give 501. Every bit is set, so bit 3 tells below whether the
      // mask was kept.
      int32_t size = bits > 0 ? bits / 8 + 1 : 0;
      std::vector<uint8_t> bytes(static_cast<size_t>(size), 0xFF);
      gChunkSaver.SaveItem("BVsi", bits);
      gChunkSaver.SaveItem("BVab", size);
      gChunkSaver.SaveItem("BVar", bytes.data(), size);
      ++id;
    }
    ASSERT_TRUE(gChunkSaver.Close());
  };
  const struct {
    const char* what;
    int32_t count;
    std::vector<int32_t> types;
    int32_t bits;
    int32_t slot;
    std::vector<int32_t> ids;  // the channels read
    bool maskKept;
  } cases[] = {
      {"good", 2, {2, 2}, 10, -1, {10, 11}, true},
      {"count above 256", 300, {2}, 10, -1, {}, true},
      {"unknown type first", 2, {7, 2}, 10, -1, {11}, true},
      {"mask past the nodes", 1, {2}, 4000, -1, {10}, false},
      {"slot past the template's", 1, {2}, 10, 600, {10}, true},
  };
  // The cases share one character, so each Load has to replace the channels of the case before:
  // the count of 300 leaves an empty list although the good case had just filled it with 10 and
  // 11.
  for (const auto& c : cases) {
    write(c.count, c.types, c.bits, c.slot);
    NewTexts();
    Load();
    // Type 7 is dropped along with its block and mask, and the reading picks up at the next
    // channel, id 11.
    EXPECT_EQ(Ids(), c.ids) << c.what;
    if (!c.ids.empty()) {
      const CAnimationChannel* channel = face_->FindChannel(c.ids.back());
      // The mask has one bit for each of the ten nodes in every case that yields a channel,
      // whatever size the file named: the 4000-bit mask is dropped, but its channel stays, with
      // bit 3 clear.
      EXPECT_EQ(channel->GetBones().GetBitCount(), 10) << c.what;
      EXPECT_EQ(channel->GetBones().Get(3), c.maskKept) << c.what;
      EXPECT_EQ(channel->track.slotIndex, -1) << c.what;
    }
    EXPECT_EQ(std::string(c.what) == "good", Count(NewTexts(), "refused") == 0) << c.what;
  }
}

class Mimicry : public Channels {};

TEST_F(Mimicry, SetupStoresTheClampedFactorAndTheJawFollowsTheFlag) {
  face_->SetupMimicry(1.5f, 3, false);
  const CMimicrySettings& settings = face_->GetMimicrySettings();
  EXPECT_FLOAT_EQ(settings.mimicryFactor, 1.0f);
  EXPECT_EQ(settings.mimicryChannelId, 3);
  CHierarchyChannel* channel = Hierarchy(3);
  ASSERT_NE(channel, nullptr);
  for (const char* bone : {"Bip01.szczdn", "WargaPrawa", "PowLUp", "PowRDn", "OkoL"})
    EXPECT_TRUE(channel->GetBones().Get(Node(bone))) << bone;
  EXPECT_FALSE(channel->GetBones().Get(Node("brow")));
  // The lips blend with the base pose; the lids do not.
  EXPECT_TRUE(channel->GetBasePoseBones().Get(Node("WargaPrawa")));
  EXPECT_FALSE(channel->GetBasePoseBones().Get(Node("PowLUp")));
  EXPECT_FALSE(face_->IsSoundStubIdle());  // the mouth is the mimicry's
  face_->SetupMimicry(0.4f, 3, true);
  EXPECT_FALSE(channel->GetBones().Get(Node("Bip01.szczdn")));
  // With the jaw flag the mouth is the stub's: idle while nothing plays on it, busy while a speech does
  // (a speech stream is no source of the stub).
  CSoundStub* stub = face_->GetSoundStub();
  EXPECT_TRUE(face_->IsSoundStubIdle());
  stub->SetSpeaking(1);
  EXPECT_FALSE(face_->IsSoundStubIdle());
  stub->SetSpeaking(0);
  EXPECT_FLOAT_EQ(settings.mimicryFactor, 0.4f);
  face_->DestroyMimicryHierarchyChannels();
  // From here on channel points to a removed object and must not be used.
  EXPECT_EQ(face_->FindChannel(3), nullptr);
  EXPECT_EQ(settings.mimicryChannelId, -1);
}

// The speech level steers the mimicry channel's base-pose blend (1 - level) and switches its base pose
// once each time the level reaches 0.99; a level that is no number counts as silence.
TEST_F(Mimicry, TheSpeechLevelSteersTheMimicryBasePose) {
  face_->SetupMimicry(0.5f, 3, true);
  CSoundStub* stub = face_->GetSoundStub();
  const struct {
    float level;
    float factor;
    int32_t active;
  } steps[] = {{0.25f, 0.75f, 0}, {1.0f, 0.0f, 1},   {0.995f, 0.005f, 1},
               {0.5f, 0.5f, 1},   {0.99f, 0.01f, 0}, {std::nanf(""), 1.0f, 0}};
  // Trace of the switch: 1.0 reaches 0.99 and flips it to 1; 0.995 is still above, so nothing
  // flips; 0.5 falls below and keeps 1; 0.99 reaches the mark again and flips it back to 0. The
  // NaN counts as level 0, so the factor is 1 - 0 = 1.
  for (const auto& s : steps) {
    stub->mouthValue = s.level;
    face_->UpdateSpeechJaw();
    EXPECT_NEAR(Hierarchy(3)->basePoseFactor, s.factor, 1e-5f) << s.level;
    EXPECT_EQ(Hierarchy(3)->activeBasePose, s.active) << s.level;
  }
  EXPECT_FLOAT_EQ(face_->GetMimicrySettings().speechLevel, 0.0f);
}

TEST_F(Mimicry, AnEyelidActionMovesTheUpperLidAndKeepSetsTheFactors) {
  face_->SetupEyesLids(1.0f, 20, 21);
  auto* left = dynamic_cast<CEyeLidsChannel*>(face_->FindChannel(20));
  ASSERT_NE(left, nullptr);
  ASSERT_NE(dynamic_cast<CEyeLidsChannel*>(face_->FindChannel(21)), nullptr);
  CProcAnimRotation* upper = left->GetUpperSource();
  ASSERT_NE(upper, nullptr);
  const auto& p = left->GetPositions();
  EXPECT_NEAR(upper->GetOffset().x, p.upperOpen.x, 1e-6f);
  face_->AddEyeLidsAction(true, false, 0.0f, 0.0f, 0.2f, false);
  // Half of the 0.2 s brings the lid half-way between open and closed; the second update finishes
  // the action, which then leaves the queue.
  left->Update(CGameTime::ZERO, 0.1f, 1);
  const CVector3 halfway = (p.upperOpen + p.upperClosed) * 0.5f;
  EXPECT_NEAR(upper->GetOffset().x, halfway.x, 1e-5f);
  EXPECT_NEAR(upper->GetOffset().z, halfway.z, 1e-5f);
  left->Update(CGameTime::ZERO, 0.1f, 1);
  EXPECT_NEAR(upper->GetOffset().x, p.upperClosed.x, 1e-5f);
  EXPECT_TRUE(left->GetQueue().empty());
  // With keep the targets become the lid factors: opening goes only that far.
  face_->AddEyeLidsAction(true, false, 0.5f, 0.5f, 0.0f, true);
  left->Update(CGameTime::ZERO, 0.05f, 1);
  EXPECT_FLOAT_EQ(face_->GetMimicrySettings().upperLidFactor, 0.5f);
  face_->AddEyeLidsAction(true, false, 1.0f, 1.0f, 0.1f, false);
  left->Update(CGameTime::ZERO, 0.2f, 1);
  // Fully open is now 1.0 * 0.5, which is the midpoint between open and closed.
  EXPECT_NEAR(upper->GetOffset().x, ((p.upperOpen + p.upperClosed) * 0.5f).x, 1e-5f);
  // A second setup only changes the factors.
  face_->SetupEyesLids(0.3f, 30, 31);
  EXPECT_EQ(face_->FindChannel(30), nullptr);
  EXPECT_FLOAT_EQ(face_->GetMimicrySettings().lowerLidFactor, 0.3f);
}

TEST_F(Mimicry, WinksComeForBothEyesAtRandomIntervals) {
  face_->SetupEyesLids(1.0f, 20, 21);
  auto* left = dynamic_cast<CEyeLidsChannel*>(face_->FindChannel(20));
  auto* right = dynamic_cast<CEyeLidsChannel*>(face_->FindChannel(21));
  face_->EnableEyesLidsWink(true, 0.1f, 2.0f, 6.0f);
  SetRandomSeed(0, 1);
  face_->UpdateChannels(CGameTime::ZERO, 0.01f, 1);  // the first wink comes at once
  ASSERT_EQ(left->GetQueue().size(), 2u);
  ASSERT_EQ(right->GetQueue().size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_FLOAT_EQ(left->GetQueue()[i].upperTarget, right->GetQueue()[i].upperTarget);
    EXPECT_FLOAT_EQ(left->GetQueue()[i].duration, 0.1f);
  }
  EXPECT_FLOAT_EQ(left->GetQueue()[0].upperTarget, 0.0f);
  EXPECT_FLOAT_EQ(left->GetQueue()[1].upperTarget, 1.0f);
  // The first draw after this seed is 41, so the interval is 2 + 41 * (6 - 2) / 32767, about
  // 2.005, plus the wink's 0.1: about 2.105.
  EXPECT_NEAR(left->GetWinkCountdown(), 2.0f + 41.0f * 4.0f / 32767.0f + 0.1f, 1e-5f);
  // Every further interval lies in 2.1 .. 6.1 s, and no wink is queued while an eye still has actions.
  for (int i = 0; i < 50; ++i) {
    const float before = left->GetWinkCountdown();
    face_->UpdateChannels(CGameTime::ZERO, before, 1);
    EXPECT_GE(left->GetWinkCountdown(), 2.1f - 1e-5f);
    EXPECT_LE(left->GetWinkCountdown(), 6.1f + 1e-5f);
  }
  // The right eye stays busy for 100 s and the left is free, so the empty left queue shows that
  // one busy eye holds the wink back for the other too.
  right->AddAction({0.5f, 0.5f, 100.0f, 0});
  left->ClearActions();
  face_->UpdateChannels(CGameTime::ZERO, left->GetWinkCountdown(), 1);
  EXPECT_TRUE(left->GetQueue().empty());
}

}  // namespace
