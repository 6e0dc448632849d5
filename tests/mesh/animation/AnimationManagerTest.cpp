// The animation manager and animation sets: the name registry, the binary file (written, read back,
// older versions, damaged files), the hierarchy text format, the load policy, and the stub pool with
// its reference counts, full pool and failed loads.
#include "mesh/animation/AnimationManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/settings/GameDebugFeel.h"
#include "mesh/animation/ByteReader.h"
#include "tests/mesh/animation/AnimationFixture.h"

namespace {

using AnimationManager = test::AnimationFixture;

// A set of two channels with keys on several tracks and modes.
void FillSet(CAnimationSet& set) {
  auto* hips = new CKeyedAnimSource("Model.Hips", 0);
  // Keys are written as value, then time: {30, 0.5f} is 30 degrees at time 0.5. The three rotation
  // tracks have equal key counts, times and modes because they are merged into one list of
  // rotation keys, and unequal counts would be cut to the shortest.
  hips->SetTrack(CKeyedAnimSource::ROTX, {{0, 0}, {30, 0.5f}, {10, 1}}, 2, 0);
  hips->SetTrack(CKeyedAnimSource::ROTY, {{5, 0}, {0, 0.5f}, {15, 1}}, 2, 0);
  hips->SetTrack(CKeyedAnimSource::ROTZ, {{0, 0}, {90, 0.5f}, {0, 1}}, 2, 0);
  hips->SetTrack(CKeyedAnimSource::TRANSY, {{1, 0}, {2, 1.25f}}, 0, 3);
  // This has to follow the three rotation tracks, since it builds its keys from them.
  hips->BuildRotationKeys(nullptr, true);
  CPoseTransform base = IdentityPose();
  base.translation = CVector3(0, 1, 0);
  hips->SetBasePose(base);
  set.AddChannel(hips);
  auto* spine = new CKeyedAnimSource("Spine", 1);
  spine->SetTrack(CKeyedAnimSource::SCALEZ, {{1, 0}, {2, 0.5f}}, 1, 1);
  set.AddChannel(spine);
  set.name = "walk";
  // Equals the time of the latest key, the second one of TRANSY.
  set.duration = 1.25f;
}

void ExpectSameSets(const CAnimationSet& a, const CAnimationSet& b) {
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.duration, b.duration);
  // An ASSERT leaves just this helper, which is enough to keep the loop below from indexing
  // channels that one of the sets does not have.
  ASSERT_EQ(a.GetChannelCount(), b.GetChannelCount());
  for (int32_t i = 0; i < a.GetChannelCount(); ++i) {
    // The cast is unchecked, so both sets must hold keyed sources; a set with a procedural channel
    // cannot be compared here.
    const auto* x = static_cast<const CKeyedAnimSource*>(a.GetChannel(i));
    const auto* y = static_cast<const CKeyedAnimSource*>(b.GetChannel(i));
    EXPECT_STREQ(x->GetName(), y->GetName());
    EXPECT_EQ(x->GetOwnerId(), y->GetOwnerId());
    // The poses are compared byte for byte, so even a rounding difference from saving and loading
    // would show.
    EXPECT_EQ(std::memcmp(&x->GetBasePose(), &y->GetBasePose(), sizeof(CPoseTransform)), 0);
    for (int t = 0; t < CKeyedAnimSource::kTrackCount; ++t) {
      ASSERT_EQ(x->GetKeyCount(t), y->GetKeyCount(t)) << i << " " << t;
      EXPECT_EQ(x->GetBeforeMode(t), y->GetBeforeMode(t));
      EXPECT_EQ(x->GetAfterMode(t), y->GetAfterMode(t));
      for (int32_t k = 0; k < x->GetKeyCount(t); ++k) EXPECT_EQ(x->GetKeys(t)[k], y->GetKeys(t)[k]);
    }
    // Evaluating also reaches the rotation keys, which are not compared above. 0.3 and 0.77 fall
    // between keys, 1.1 is past the last rotation key but still inside TRANSY, and 3.0 is past
    // them all, so the after modes take part too.
    for (float time : {0.0f, 0.3f, 0.77f, 1.1f, 3.0f}) {
      CPoseTransform p, q;
      x->Evaluate(p, time);
      y->Evaluate(q, time);
      EXPECT_EQ(std::memcmp(&p, &q, sizeof(p)), 0) << time;
    }
  }
}

// The same set in an older layout: version 1 or 2 with 20-byte keys, 3 without the key totals.
std::vector<uint8_t> OldFile(const CAnimationSet& set, int32_t version) {
  std::vector<uint8_t> out;
  // Eight bytes take in the space and the zero written after the letters.
  PutBytes(out, "XSIBIN \0", 8);
  PutInt32(out, version);
  // The name is stored as a one-byte length followed by its characters, without a terminator.
  // Channel names below use the same form.
  out.push_back(static_cast<uint8_t>(set.name.size()));
  PutBytes(out, set.name.data(), set.name.size());
  PutInt32(out, set.GetChannelCount());
  PutFloat(out, set.duration);
  for (int32_t i = 0; i < set.GetChannelCount(); ++i) {
    const auto* c = static_cast<const CKeyedAnimSource*>(set.GetChannel(i));
    PutInt32(out, c->GetOwnerId());
    out.push_back(static_cast<uint8_t>(std::strlen(c->GetName())));
    PutBytes(out, c->GetName(), std::strlen(c->GetName()));
    PutInt32(out, 0);
    // The pose is ten floats: three for scale, four for rotation and three for translation, which
    // makes 40 bytes.
    PutBytes(out, &c->GetBasePose(), 40);
    // Each track gets its count and two modes even when it has no keys, so the reader can rely on
    // a fixed number of track headers per channel.
    for (int t = 0; t < CKeyedAnimSource::kTrackCount; ++t) {
      PutInt32(out, c->GetKeyCount(t));
      PutInt32(out, c->GetBeforeMode(t));
      PutInt32(out, c->GetAfterMode(t));
      for (int32_t k = 0; k < c->GetKeyCount(t); ++k) {
        PutFloat(out, c->GetKeys(t)[k].value);
        PutFloat(out, c->GetKeys(t)[k].time);
        // Value and time take 8 bytes, and these three floats bring the key to 20. Their odd
        // values would turn up as a wrong value or time if a reader used the short key size for
        // versions 1 and 2.
        if (version < 3) {
          PutFloat(out, 111.0f);
          PutFloat(out, 222.0f);
          PutFloat(out, 333.0f);
        }
      }
    }
  }
  return out;
}

TEST_F(AnimationManager, NamesMatchAfterTheirLastDotIgnoringCase) {
  const int32_t hips = manager_->FindAnimation("Model.Hips");
  // The registry compares the part after the last dot without regard to case, so "Model.Hips",
  // "Other.hips" and "HIPS" share one index.
  EXPECT_EQ(manager_->FindAnimation("Other.hips"), hips);
  EXPECT_EQ(manager_->FindAnimation("HIPS"), hips);
  // An underscore does not end a registry name. That rule belongs to
  // AnimationNamesMatchToUnderscore, used further down.
  EXPECT_NE(manager_->FindAnimation("Hips_L"), hips);
  EXPECT_EQ(manager_->FindAnimation(""), -1);
  EXPECT_EQ(manager_->FindAnimation(nullptr), -1);
  // The index keeps the spelling it was first registered with, prefix included, whatever spelling
  // later finds it.
  EXPECT_STREQ(manager_->GetAnimationName(hips), "Model.Hips");
  // Indices run from 0, so the count itself is one past the last name and gives null.
  EXPECT_EQ(manager_->GetAnimationName(manager_->GetNameCount()), nullptr);
  EXPECT_TRUE(AnimationNamesMatchToUnderscore("Walk_fast", "walk"));
  EXPECT_FALSE(AnimationNamesMatchToUnderscore("Run_fast", "walk"));
  // A node and a channel of the same name meet by index.
  CMeshNode node;
  node.SetName("Scene.HIPS");
  EXPECT_EQ(node.nameIndex, hips);
}

TEST_F(AnimationManager, TheBinaryFileIsWrittenAsVersionFourAndReadsBackEqual) {
  CAnimationSet set;
  FillSet(set);
  // Saving adds ".bin" to the name and writes into the folder mounted as "animations", which is
  // why the file is found under AnimPath.
  ASSERT_TRUE(set.SaveBinary("walk.xsi"));
  const std::string bytes = test::ReadFile(AnimPath("walk.xsi.bin"));
  // The eight magic bytes, then the version as a 32-bit integer with its low byte first.
  const unsigned char head[] = {0x58, 0x53, 0x49, 0x42, 0x49, 0x4E, 0x20, 0x00, 0x04, 0x00, 0x00, 0x00};
  ASSERT_GE(bytes.size(), sizeof(head));
  EXPECT_EQ(std::memcmp(bytes.data(), head, sizeof(head)), 0);

  CAnimationSet read;
  ASSERT_TRUE(read.LoadBinary("walk.xsi"));
  EXPECT_EQ(read.state, CAnimationSet::STATE_BINARY);
  ExpectSameSets(set, read);
}

TEST_F(AnimationManager, OlderVersionsReadToTheSameSet) {
  CAnimationSet set;
  FillSet(set);
  // Versions 1 and 2 differ from 3 in key size, so both ways of reading a key are covered.
  for (int32_t version : {1, 2, 3}) {
    const std::vector<uint8_t> file = OldFile(set, version);
    CAnimationSet read;
    ASSERT_TRUE(read.LoadBinaryBytes(file.data(), file.size(), "old.bin")) << version;
    ExpectSameSets(set, read);
    // And its version 4 rewrite reads the same again.
    std::vector<uint8_t> rewritten;
    // The set read from the old layout is saved and loaded once more, which would show anything
    // the old reader had left out or filled in differently.
    read.SaveBinaryBytes(rewritten);
    CAnimationSet again;
    ASSERT_TRUE(again.LoadBinaryBytes(rewritten.data(), rewritten.size(), "new.bin"));
    ExpectSameSets(set, again);
  }
}

TEST_F(AnimationManager, ADamagedBinaryFileIsRefusedWithItsNameAndLeavesTheSetEmpty) {
  CAnimationSet set;
  FillSet(set);
  std::vector<uint8_t> good;
  set.SaveBinaryBytes(good);
  // Every cut of the file is refused.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    CAnimationSet read;
    EXPECT_FALSE(read.LoadBinaryBytes(good.data(), cut, "cut.bin")) << cut;
    EXPECT_EQ(read.GetChannelCount(), 0);
  }
  // Works on a fresh copy of the good bytes, so each case is damaged in one place only.
  auto patched = [&](size_t at, int32_t value) {
    std::vector<uint8_t> bytes = good;
    std::memcpy(bytes.data() + at, &value, 4);
    return bytes;
  };
  // 13 is 8 bytes of magic, 4 of version and 1 of name length. With "walk" the channel count
  // stands at 17.
  const size_t channelCountAt = 13 + set.name.size();
  // Passes the channel count and duration (8), owner id (4), name length (1), the 10 characters of
  // the name, a 4-byte field, the pose (40) and the key total of version 4 (4). That is 71 bytes,
  // so the first track's key count stands at 88. A change of the file layout must be followed
  // here.
  const size_t firstTrackAt = channelCountAt + 8 + 4 + 1 + std::strlen("Model.Hips") + 4 + 40 + 4;
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"wrong magic", patched(0, 0x41495358)},
      {"version 0", patched(8, 0)},
      {"a huge channel count", patched(channelCountAt, 0x7fffffff)},
      {"a negative channel count", patched(channelCountAt, -1)},
      {"a key count past the end", patched(firstTrackAt, 100000)},
      {"a negative key count", patched(firstTrackAt, -3)},
  };
  for (const auto& c : cases) {
    // The log is emptied for each case so that the count of 1 below belongs to this load alone.
    ClearLog();
    CAnimationSet read;
    EXPECT_FALSE(read.LoadBinaryBytes(c.bytes.data(), c.bytes.size(), "bad.bin")) << c.what;
    EXPECT_EQ(read.GetChannelCount(), 0) << c.what;
    // A refused file leaves the set in its initial state, not half marked as loaded.
    EXPECT_EQ(read.state, CAnimationSet::STATE_NOT_LOADED) << c.what;
    EXPECT_EQ(CountLogged("Damaged animation file 'bad.bin'"), 1) << c.what;
  }
  // A name longer than the 59-character field.
  CAnimationSet longName;
  FillSet(longName);
  longName.name = std::string(70, 'n');
  std::vector<uint8_t> bytes;
  longName.SaveBinaryBytes(bytes);
  // The saved name holds 59 characters. The length byte is raised to 70 and the 11 missing
  // characters are inserted after them, so all that follows still lines up and the length itself
  // has to cause the refusal.
  bytes[12] = 70;
  bytes.insert(bytes.begin() + 13 + 59, 11, 'n');
  CAnimationSet read;
  EXPECT_FALSE(read.LoadBinaryBytes(bytes.data(), bytes.size(), "long.bin"));
}

TEST_F(AnimationManager, AnXsiNameLoadsItsBinaryFileAndReportsIt) {
  CGameDebugFeel debug(FEEL_SCOPE_LOCAL, "Game debug");
  debug.Report_loaded_animations = 1;
  // The global points at a local object, so it is set back to null right after the load that needs
  // the setting.
  gGameDebugFeel = &debug;
  CAnimationSet set;
  FillSet(set);
  ASSERT_TRUE(set.SaveBinary("walk.xsi"));
  CAnimationSet* loaded = nullptr;
  // The caller names the dotXSI file, and the manager finds the ".bin" beside it by itself.
  ASSERT_TRUE(manager_->AcquireAnimation("walk.xsi", loaded, false));
  gGameDebugFeel = nullptr;
  EXPECT_EQ(CountLogged("Loading animation (bin): 'walk.xsi.bin'"), 1);
  ExpectSameSets(set, *loaded);

  // Without its binary file or its dotXSI source: an empty, listed set.
  CAnimationSet* missing = nullptr;
  // Acquiring succeeds even when no file is found. The caller gets an empty set that holds a stub
  // and one reference, and must release it like a loaded one.
  ASSERT_TRUE(manager_->AcquireAnimation("run.xsi", missing, false));
  EXPECT_EQ(missing->state, CAnimationSet::STATE_NOT_LOADED);
  EXPECT_EQ(missing->name, "<Not_loaded>");
  EXPECT_EQ(CountLogged("Animation file 'run.xsi' not found"), 1);
  EXPECT_EQ(manager_->GetReferenceCount(missing), 1);
  EXPECT_TRUE(manager_->ReleaseAnimation(missing));
  EXPECT_TRUE(manager_->ReleaseAnimation(loaded));
  EXPECT_EQ(manager_->GetUsedStubCount(), 0);
}

constexpr const char* kHierarchy =
    "HEADER\n"
    "HIER_NAME Scene-Bip01.Spine 0\n"
    "HIER_NAME Scene-Hips.x 1\n"
    "HIER_END\n"
    "OWNER_ID 1\n"
    "  ANIM etrnx 0\n  BEFORE 3 AFTER 3\n  S 1\n  S w\n  KEYS 2\n"
    "  TIME 0 VALUE 0\n  INTERPOLATION LINEAR\n  TIME 2 VALUE 4\n  INTERPOLATION LINEAR\n"
    "OWNER_ID 9\n"
    "OWNER_ID 0\n"
    "  ANIM rotz 0\n  BEFORE 2 AFTER 3\n  S 1\n  S w\n  KEYS 1\n  TIME 0.5 VALUE 90\n  INTERPOLATION C\n"
    "  ANIM roty 0\n";

TEST_F(AnimationManager, TheHierarchyTextFormatNamesChannelsAndReadsTracks) {
  // The text covers several rules at once. Channels are created by the HIER_NAME lines in their
  // order, while tracks find their channel by OWNER_ID, here 1 before 0. Id 9 has no channel, and
  // the last track breaks off after its header; neither stops the load.
  Put("Anims/walk.XSI", kHierarchy);
  CAnimationSet* set = nullptr;
  // An upper-case XSI extension is not dotXSI: it is hierarchy text, opened as named.
  ASSERT_TRUE(manager_->AcquireAnimation(Path("Anims/walk.XSI").c_str(), set, false));
  ASSERT_EQ(set->GetChannelCount(), 2);
  EXPECT_EQ(set->state, CAnimationSet::STATE_TEXT);
  // The channel name is the part between the dash and the dot: "Scene-Bip01.Spine" gives "Bip01".
  EXPECT_STREQ(set->GetChannel(0)->GetName(), "Bip01");
  EXPECT_STREQ(set->GetChannel(1)->GetName(), "Hips");
  // The format has no name for the set, so it takes that of its first channel.
  EXPECT_EQ(set->name, "Bip01");
  // The latest key time over all channels: 2 from the etrnx track, against 0.5 from rotz.
  EXPECT_EQ(set->duration, 2.0f);
  const auto* hips = static_cast<const CKeyedAnimSource*>(set->FindChannelByOwnerId(1));
  // Halfway between value 0 at time 0 and value 4 at time 2.
  EXPECT_EQ(hips->EvaluateTrack(CKeyedAnimSource::TRANSX, 1.0f), 2.0f);
  // A rotation track that cycles makes all three cycle.
  const auto* bip = static_cast<const CKeyedAnimSource*>(set->FindChannel("Model.Bip01"));
  ASSERT_NE(bip, nullptr);
  // The text gives before mode 2 to rotz alone, so ROTX can have it only from the step that makes
  // the three agree.
  EXPECT_EQ(bip->GetBeforeMode(CKeyedAnimSource::ROTX), 2);
  EXPECT_TRUE(set->ChannelAnimatesRotationOrScale("Bip01"));
  // Hips has a translation track and nothing else, which does not count as rotation or scale.
  EXPECT_FALSE(set->ChannelAnimatesRotationOrScale("Hips"));
  EXPECT_TRUE(manager_->ReleaseAnimation(set));
}

TEST_F(AnimationManager, DamagedHierarchyTextIsLoggedAndStops) {
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"no HIER_END", "HIER_NAME Scene-A.b 0\n"},
      {"a HIER_NAME without its id", "HIER_NAME\nHIER_END\n"},
      {"a track without a track word", "HIER_NAME S-A.b 0\nHIER_END\nOWNER_ID 0\n ANIM pos 0\n"},
  };
  for (const auto& c : cases) {
    ClearLog();
    CAnimationSet set;
    EXPECT_FALSE(set.LoadTextBytes(c.text.data(), c.text.size(), "bad.txt")) << c.what;
    // In the last case the channel had already been created when its track failed, so a failure
    // has to empty the set and not just stop reading.
    EXPECT_EQ(set.GetChannelCount(), 0) << c.what;
    EXPECT_EQ(CountLogged("Damaged animation file 'bad.txt'"), 1) << c.what;
  }
}

TEST_F(AnimationManager, SetsAreSharedByReferenceCount) {
  Put("Anims/a.anim", kHierarchy);
  const std::string name = Path("Anims/a.anim");
  CAnimationSet *first = nullptr, *second = nullptr;
  ASSERT_TRUE(manager_->AcquireAnimation(name.c_str(), first, false));
  ASSERT_TRUE(manager_->AcquireAnimation(name.c_str(), second, false));
  // The second acquire finds the name already loaded and returns the same set with one more
  // reference.
  EXPECT_EQ(first, second);
  EXPECT_EQ(manager_->GetReferenceCount(first), 2);
  // A forced acquire reloads in place: every holder keeps a valid set.
  Put("Anims/a.anim", "HIER_NAME S-Only.x 0\nHIER_END\n");
  CAnimationSet* third = nullptr;
  // The file has changed on disk and true forces it to be read again. The contents are replaced
  // but the address stays, so first and second now see the single new channel. A forced acquire
  // still adds its own reference, making 3.
  ASSERT_TRUE(manager_->AcquireAnimation(name.c_str(), third, true));
  EXPECT_EQ(third, first);
  EXPECT_EQ(first->GetChannelCount(), 1);
  EXPECT_EQ(manager_->GetReferenceCount(first), 3);
  EXPECT_TRUE(manager_->ReleaseAnimation(first));
  EXPECT_TRUE(manager_->ReleaseAnimation(first));
  // Two of the three references are gone, and the stub stays in use until the last one is
  // released.
  EXPECT_EQ(manager_->GetUsedStubCount(), 1);
  EXPECT_TRUE(manager_->ReleaseAnimation(first));
  EXPECT_EQ(manager_->GetUsedStubCount(), 0);
  // The stub is already free, so one release too many is reported by false and not counted.
  EXPECT_FALSE(manager_->ReleaseAnimation(first));
}

TEST_F(AnimationManager, TheFullPoolRefusesTheNextAnimationAndFailedLoadsLeakNoStubs) {
  // Failed loads, each released: the pool ends as empty as it began.
  for (int i = 0; i < 1500; ++i) {
    CAnimationSet* set = nullptr;
    ASSERT_TRUE(manager_->AcquireAnimation(("missing" + std::to_string(i)).c_str(), set, false));
    ASSERT_TRUE(manager_->ReleaseAnimation(set));
  }
  EXPECT_EQ(manager_->GetUsedStubCount(), 0);
  std::vector<CAnimationSet*> held;
  // The names differ, so each takes a stub of its own. No files are needed, because a set that was
  // not found occupies its stub too.
  for (int i = 0; i < CAnimationManager::kStubCount; ++i) {
    CAnimationSet* set = nullptr;
    ASSERT_TRUE(manager_->AcquireAnimation(("anim" + std::to_string(i)).c_str(), set, false));
    held.push_back(set);
  }
  // Filling the pool has logged a message for each missing file, so the log is emptied before the
  // two errors are counted.
  ClearLog();
  CAnimationSet* extra = nullptr;
  EXPECT_FALSE(manager_->AcquireAnimation("one too many", extra, false));
  EXPECT_EQ(extra, nullptr);
  EXPECT_EQ(CountLogged("Not enough free animation stubs (1000). Soft will die."), 1);
  EXPECT_EQ(CountLogged("animation manager error: not enough animation stubs (1000)"), 1);
  // The loaded ones keep working; one released makes room again.
  CAnimationSet* again = nullptr;
  // A name already in the pool needs no free stub, so sharing still works when the pool is full.
  EXPECT_TRUE(manager_->AcquireAnimation("anim7", again, false));
  EXPECT_EQ(again, held[7]);
  // This set has a single reference, so one release frees its stub. Releasing held[7] would not
  // do, as it was acquired a second time just above.
  EXPECT_TRUE(manager_->ReleaseAnimation(held[3]));
  EXPECT_TRUE(manager_->AcquireAnimation("one too many", extra, false));
}

}  // namespace
