// Cutscenes on a started script system with a scene: the file's layout and its damaged forms, the
// timeline's begin, update and finish order, skips and the closing step, the action base's start, length
// and envelope rules, the factory, named targets and the script actions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "character/CharacterObject.h"
#include "core/frame/GameFrame.h"
#include "core/settings/GameDebugFeel.h"
#include "core/settings/MainFeel.h"
#include "core/storage/ChunkSaver.h"
#include "cutscene/Cutscene.h"
#include "cutscene/CutsceneAction.h"
#include "cutscene/CutscenePictureActions.h"
#include "cutscene/CutsceneScriptActions.h"
#include "mesh/MeshObject.h"
#include "render/camera/CutsceneCamera.h"
#include "scene/loader/SceneLoader.h"
#include "tests/script/SceneScriptFixture.h"

namespace {

// Chunk bytes: a tag, a little-endian size and the payload.
std::string Chunk(const char* tag, const std::string& payload) {
  // The tag must have at least four characters, because exactly four are read from the pointer
  // without a look at its length.
  std::string bytes(tag, 4);
  const uint32_t size = static_cast<uint32_t>(payload.size());
  // The size is written by shifts, lowest byte first, so it comes out the same on any host. A
  // payload of 93 bytes gives 5D 00 00 00.
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((size >> (8 * i)) & 0xFF);
  return bytes + payload;
}
std::string Int(int32_t value) {
  // Copies the value's own memory, so the bytes match the file's little-endian layout only on a
  // little-endian host. Int(1) gives 01 00 00 00. The explicit length of 4 keeps the zero bytes,
  // at which a plain string conversion would stop.
  return std::string(reinterpret_cast<const char*>(&value), 4);
}
std::string Float(float value) {
  return std::string(reinterpret_cast<const char*>(&value), 4);
}
std::string Text(const std::string& text) {
  // The terminator is part of the payload and counts towards the chunk's size: "Wake" makes five
  // bytes.
  return text + std::string(1, '\0');
}
// An "AcDt" group of an action of the kind with start, length and its own items.
std::string Action(const std::string& name, float start, float length, const std::string& own = "") {
  // The kind's own items come last, after the ones shared by the kinds. The one-byte zero of
  // "AcEv" needs the counted constructor, since a literal "\0" would convert to an empty string
  // and leave a chunk without payload.
  return Chunk("AcDt", Chunk("AcNm", Text(name)) + Chunk("StTm", Float(start)) +
                           Chunk("LenG", Float(length)) + Chunk("TrNo", Int(1)) + Chunk("AcEn", "\x01") +
                           Chunk("AcEv", std::string(1, '\0')) + own);
}
std::string Main(const std::string& body) {
  // Puts the magic in front of the body, so that a test can damage one item and still get past the
  // magic check. Tests that need a wrong or absent magic build their "main" group by hand.
  return Chunk("main", Chunk("mAgc", Int(34235234)) + body);
}

// An action that records what the timeline does to it.
class CRecordingAction final : public CCutsceneAction {
 public:
  // Keeps a reference to the caller's log, so the log has to outlive the action, and with it the
  // cutscene that the action was added to. Tests declare their logs before the cutscene for that
  // reason.
  CRecordingAction(std::vector<std::string>& log, float start, float length) : log_(log) {
    SetStartTime(start);
    SetFixedLength(length);
  }
  void Begin(bool over) override { log_.push_back(over ? "Begin(true)" : "Begin(false)"); }
  // std::to_string writes six decimals, and the first three characters are kept: 1.5 becomes
  // "1.500000" and is logged as "1.5". This suits times below 10 s; 10.5 would be logged as "10.".
  void Update(float t) override { log_.push_back("Update(" + std::to_string(t).substr(0, 3) + ")"); }
  void Finish() override { log_.push_back("Finish"); }
  void ResetTarget() override {}
  const char* GetTypeCaption() const override { return "Recording"; }

 private:
  std::vector<std::string>& log_;
};

// An action with a volume envelope, as the sound-like kinds have.
class CEnvelopeAction final : public CCutsceneAction {
 public:
  void Begin(bool) override {}
  void Update(float) override {}
  void Finish() override {}
  void ResetTarget() override {}
  const char* GetTypeCaption() const override { return "Enveloped"; }
  // Hands out the action's own member, so the pointer is good for as long as the action lives.
  // Through it the base class can scale, evaluate and store the points.
  CVolumeEnvelope* GetVolumeEnvelope() override { return &envelope; }
  void FitEnvelopeToLength() override { FitEnvelope(); }
  const char* Serialize(ChunkSaver& saver) override {
    // The base items come first, then the envelope. One method serves both directions, the saver's
    // mode deciding whether items are written or read, so both sides go through the items in the
    // same order.
    CCutsceneAction::Serialize(saver);
    SerializeEnvelope(saver);
    return nullptr;
  }
  CVolumeEnvelope envelope;
};

class CRecordingHooks final : public CCutsceneHooks {
 public:
  bool ClearSubtitle() override {
    // The count lets a test tell that the timeline really asked for the subtitle to be cleared,
    // and how often.
    ++cleared;
    return true;
  }
  bool ShowSubtitle(CBaseObject*, const char16_t*, const char16_t*) override { return true; }
  int cleared = 0;
};

class Cutscenes : public test::SceneScriptFixture {
 protected:
  void SetUp() override {
    SceneScriptFixture::SetUp();
    // The hooks are installed after the base fixture is up and taken out before it goes down. They
    // are a member of the fixture, so the global pointer must be dropped before the fixture dies.
    SetCutsceneHooks(&hooks_);
  }
  void TearDown() override {
    SetCutsceneHooks(nullptr);
    SceneScriptFixture::TearDown();
  }
  // The cutscene read from the bytes; the load's answer ("" for success).
  std::string LoadBytes(CCutscene& cutscene, const std::string& bytes, bool resolve = true) {
    // The bytes always go to the same file name, which is why the expected error texts in the
    // tests can be built from Path("cut.cutscene").
    const std::string path = Put("cut.cutscene", bytes);
    const char* error = cutscene.Load(path.c_str(), nullptr, resolve);
    // A load answers null for success. It is turned into an empty string here, because a
    // std::string must not be built from a null pointer and the tests compare texts.
    return error ? error : "";
  }
  std::string Logged() {
    std::string all;
    // Ends every line with a newline, so that a search for "a\n" matches only where a logged line
    // ends in "a". Tests call NewTexts() beforehand to drop what was logged earlier.
    for (const std::string& line : NewTexts()) all += line + "\n";
    return all;
  }

  CRecordingHooks hooks_;
};

TEST_F(Cutscenes, ANewCutsceneIsOneHundredAndOneBytesAndReadsBackItsDefaults) {
  CCutscene cutscene;
  const std::string path = Path("new.cutscene");
  ASSERT_EQ(cutscene.Save(path.c_str(), nullptr), nullptr);
  const std::string bytes = test::ReadFile(path);
  // A one-byte item after its tag: the size 1 in four bytes, then the value 1. The length 5 is
  // given because the text holds zero bytes.
  const std::string flag = std::string("\x01\x00\x00\x00\x01", 5);
  const std::string expected = Chunk(
      "main", Chunk("mAgc", std::string("\x62\x63\x0A\x02", 4)) +
                  Chunk("TlTm", std::string("\x00\x00\x20\x41", 4)) + Chunk("ENDM", Int(0)) + "PPsu" + flag +
                  "PPsm" + flag + "PPsk" + flag + "PPsf" + flag + "PPwh" + flag + Chunk("acNo", Int(0)));
  // The sum: 8 bytes of "main" header, three items of 12 (magic, total time, end mark), five flags
  // of 9 and the 12 of the action count, so 8 + 36 + 45 + 12 = 101. The payload without the header
  // is 93.
  EXPECT_EQ(bytes.size(), 101u);
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(bytes.substr(4, 4), Int(93));
  CCutscene read;
  // Both fields are moved off their defaults first. If the load skipped them, they would still
  // hold 3 and 0 below.
  read.TotalTime = 3.0f;
  read.Skippable = 0;
  ASSERT_EQ(LoadBytes(read, bytes), "");
  EXPECT_FLOAT_EQ(read.TotalTime, 10.0f);
  EXPECT_FLOAT_EQ(read.EndMark, 0.0f);
  for (uint8_t value :
       {read.SwitchUI, read.EndEventArgument, read.Skippable, read.FadeFullScreen, read.HideWeapon})
    EXPECT_EQ(value, 1);
}

TEST_F(Cutscenes, DamagedFilesGiveTheirErrorTextsAndKeepWhatWasRead) {
  // One cutscene takes all the loads of this test, so the counts also show that a load replaces
  // the actions of the one before instead of adding to them.
  CCutscene cutscene;
  EXPECT_EQ(LoadBytes(cutscene, Chunk("main", Chunk("mAgc", Int(1)) + Chunk("acNo", Int(1)) +
                                                  Action("Lua script", 0, 0))),
            "Bad magic, should be 34235234, but is 1.");
  EXPECT_TRUE(cutscene.GetActions().empty());
  // The name differs from the known kind "Lua script" in the case of one letter, and that is
  // enough to find nothing.
  EXPECT_EQ(LoadBytes(cutscene, Main(Chunk("acNo", Int(1)) + Action("lua script", 0, 0))),
            "Unknown action id: 0")
      << "the factory lookup is exact";
  EXPECT_EQ(LoadBytes(cutscene, Main(Chunk("acNo", Int(1)) + Chunk("AcDt", Chunk("StTm", Float(1))))),
            "Unknown action id: 0")
      << "a group without a name";
  // A count beyond the groups ends after the last, keeping what was read.
  const std::string script = Chunk("LSsc", Text("x = 1"));
  EXPECT_EQ(LoadBytes(cutscene, Main(Chunk("acNo", Int(5)) + Action("Lua script", 0, 0, script) +
                                     Action("Lua script", 1, 0, script))),
            "Unknown action id: 0");
  EXPECT_EQ(cutscene.GetActions().size(), 2u);
  // A foreign chunk between two actions: both are read, in order.
  ASSERT_EQ(LoadBytes(cutscene, Main(Chunk("acNo", Int(2)) + Action("Lua script", 1, 0, script) +
                                     Chunk("XTRA", "junk") + Action("Lua script", 2, 0, script))),
            "");
  ASSERT_EQ(cutscene.GetActions().size(), 2u);
  // The differing start times tell the two actions apart, so this also proves that the chunk
  // between them neither swallowed nor reordered one.
  EXPECT_FLOAT_EQ(cutscene.GetActions()[0]->GetStartTime(), 1.0f);
  EXPECT_FLOAT_EQ(cutscene.GetActions()[1]->GetStartTime(), 2.0f);
  // Three object scripts naming a missing object: all three load, each reported.
  const std::string foo =
      Chunk("AarN", std::string("Foo") + std::string(57, '\0')) + Chunk("LOSs", Text("Wake"));
  std::string three;
  for (int i = 0; i < 3; ++i) three += Action("Lua object script", static_cast<float>(i), 0, foo);
  // This load resolves its targets. A target that is not found does not stop the load: its message
  // is appended with a comma and the next action is read, which gives the same text three times.
  const std::string error = LoadBytes(cutscene, Main(Chunk("acNo", Int(3)) + three));
  EXPECT_EQ(error,
            "Lua object script: can't find BaseObject: Foo,Lua object script: can't find BaseObject: Foo,"
            "Lua object script: can't find BaseObject: Foo,");
  EXPECT_EQ(cutscene.GetActions().size(), 3u);
  for (const CCutsceneAction* action : cutscene.GetActions()) EXPECT_EQ(action->Resolved, 0);
  // A 60-character name keeps 59 and a terminator.
  const std::string long60 = Chunk("AarN", std::string(60, 'N')) + Chunk("LOSs", Text("Wake"));
  // The name fills all 60 bytes and brings no terminator of its own, so the last byte has to be
  // given up for one.
  LoadBytes(cutscene, Main(Chunk("acNo", Int(1)) + Action("Lua object script", 0, 0, long60)));
  ASSERT_EQ(cutscene.GetActions().size(), 1u);
  const auto* named = static_cast<const CCutsceneActionLuaObjectScript*>(cutscene.GetActions()[0]);
  EXPECT_EQ(std::string(named->GetTargetName()), std::string(59, 'N'));
  // Seven bytes are fewer than the eight of a chunk header. The cutscene still held the action of
  // the load before, so the empty list below shows that a refused load drops old actions too.
  EXPECT_EQ(LoadBytes(cutscene, "nothing", false), "Damaged cutscene file: " + Path("cut.cutscene") + ".")
      << "bytes that are no chunk file are no cutscene";
  EXPECT_TRUE(cutscene.GetActions().empty());
}

// Files that are not whole, or whose end lies out of reach, are refused whole: the error names the file
// where the file is at fault, no action is read and the playback fields stay as they were.
TEST_F(Cutscenes, FilesThatAreNotWholeOrNeverEndAreRefusedWhole) {
  const std::string path = Path("cut.cutscene");
  const std::string damaged = "Damaged cutscene file: " + path + ".";
  const std::string line = Action("Lua script", 0, 0, Chunk("LSsc", Text("x = 1")));
  // A skip flag of 0, the opposite of what the cutscenes below are given. Had a refused file's
  // fields been taken over, Skippable would turn to 0.
  const std::string playback = Chunk("PPsk", std::string(1, '\0'));
  // Builds a file that is whole and has a valid action, so that the total time and the end mark
  // are the one thing that can get it refused.
  const auto ends = [&](float total, float endMark) {
    return Main(Chunk("TlTm", Float(total)) + Chunk("ENDM", Float(endMark)) + playback +
                Chunk("acNo", Int(1)) + line);
  };
  // An action whose start time claims more bytes than its group holds.
  std::string overlong = Action("Lua script", 0, 0);
  // Overwrites the size behind the tag, in place. The text keeps its length, so the sizes of the
  // groups around it stay right and the item alone is wrong: it claims 400 bytes inside a group of
  // 73.
  overlong.replace(overlong.find("StTm") + 4, 4, Int(400));
  // Some of the numbers: a cut at 40 bytes falls just behind the action group's header (8 of
  // "main", 12 of magic, 12 of count, 8 of header), so the group promises bytes that do not
  // follow. The count -16777215 is FF000001 in hex, a count of 1 whose high byte was damaged.
  const struct {
    const char* what;
    std::string bytes;
    std::string error;
  } cases[] = {
      {"no bytes", "", "No cutscene in " + path + ": it holds no \"main\" group."},
      {"another group", Chunk("mian", Chunk("mAgc", Int(34235234))),
       "No cutscene in " + path + ": it holds no \"main\" group."},
      {"two groups", Main(Chunk("acNo", Int(0))) + Main(Chunk("acNo", Int(0))),
       "No cutscene in " + path + ": it holds 2 \"main\" groups."},
      {"a group past the end", Main(Chunk("acNo", Int(1)) + line).substr(0, 40), damaged},
      {"an action's item past its group", Main(Chunk("acNo", Int(1)) + overlong), damaged},
      {"no magic", Chunk("main", Chunk("acNo", Int(1)) + line), "No magic, should be 34235234."},
      {"a negative count", Main(Chunk("acNo", Int(-16777215)) + line),
       "Bad action count -16777215 in " + path + "."},
      {"a negative count and no action", Main(Chunk("acNo", Int(-1))),
       "Bad action count -1 in " + path + "."},
      {"actions without their count", Main(Chunk("acNx", Int(2)) + line + line),
       "No action count in " + path + ", which holds 2 action group(s)."},
      {"actions with a count of 0", Main(Chunk("acNo", Int(0)) + line),
       "No action count in " + path + ", which holds 1 action group(s)."},
      {"an endless total", ends(INFINITY, 0),
       "The cutscene would never end: total time inf, end mark 0 (at most 86400 s)."},
      {"a total that is no number", ends(NAN, 0),
       "The cutscene would never end: total time nan, end mark 0 (at most 86400 s)."},
      {"an end mark beyond a day", ends(5, 1e6f),
       "The cutscene would never end: total time 5, end mark 1e+06 (at most 86400 s)."},
  };
  for (const auto& c : cases) {
    CCutscene cutscene;
    // 3 is neither the default of 10 nor a total used in the table, so a field that was reset or
    // read shows up as well as one that was kept.
    cutscene.TotalTime = 3.0f;
    cutscene.Skippable = 1;
    // Loaded without resolving, so the text that comes back is about the file and not about
    // objects the scene lacks.
    EXPECT_EQ(LoadBytes(cutscene, c.bytes, false), c.error) << c.what;
    EXPECT_TRUE(cutscene.GetActions().empty()) << c.what;
    EXPECT_FLOAT_EQ(cutscene.TotalTime, 3.0f) << c.what;
    EXPECT_EQ(cutscene.Skippable, 1) << c.what;
  }
  // A long end within the day is a cutscene.
  CCutscene day;
  // Exactly 86400 s passes, so the limit belongs to the allowed range.
  EXPECT_EQ(LoadBytes(day, ends(86400, 0), false), "");
  EXPECT_EQ(day.GetActions().size(), 1u);
}

// A file with one action of each of the sixteen kinds loads whole, and every shorter part of it is refused
// with nothing read.
TEST_F(Cutscenes, EveryPartOfAFileOfAllSixteenKindsIsRefused) {
  // These names must match the factory's spelling to the letter. A new kind has to be added here
  // to be covered, as nothing in the test asks the factory for its list.
  const char* kinds[] = {"CameraCtrl",        "Animation", "Blend",    "ChangeWeapon",
                         "Efx3dvis",          "EfxQuake",  "EyesLids", "Lua script",
                         "Lua object script", "Mimicry",   "Move",     "Music",
                         "Screen fade",       "Sound",     "Speech",   "Teleport"};
  CCutscene all;
  float start = 0.0f;
  for (const char* kind : kinds) {
    CCutsceneAction* action = CreateCutsceneAction(kind);
    ASSERT_NE(action, nullptr) << kind;
    // The start grows before it is used, so the actions stand at 0.5, 1.0 and so on up to 8.0 s,
    // each at its own time.
    action->SetStartTime(start += 0.5f);
    // The cutscene takes the action over; the test does not delete it.
    all.AddAction(action);
  }
  const std::string whole = Path("all.cutscene");
  ASSERT_EQ(all.Save(whole.c_str(), nullptr), nullptr);
  const std::string bytes = test::ReadFile(whole);
  // Whole, it loads every action (the kinds that name objects report the ones this scene lacks).
  CCutscene read;
  // An error text is allowed here, since actions may miss their objects. Errors about the file
  // itself carry its path, so the absence of the path is what tells a loaded file from a refused
  // one.
  EXPECT_EQ(LoadBytes(read, bytes, false).find(Path("cut.cutscene")), std::string::npos);
  ASSERT_EQ(read.GetActions().size(), std::size(kinds));
  // Tries every length from 0 to one byte short of the whole, so cuts fall inside tags, sizes and
  // payloads as well as between chunks.
  for (size_t size = 0; size < bytes.size(); ++size) {
    CCutscene part;
    const std::string error = LoadBytes(part, bytes.substr(0, size), false);
    EXPECT_NE(error, "") << size << " of " << bytes.size() << " bytes";
    EXPECT_NE(error.find(Path("cut.cutscene")), std::string::npos) << error;
    EXPECT_TRUE(part.GetActions().empty()) << size;
  }
}

// Times of a file are brought into 0 to a day, and numbers that are no numbers leave their field as it
// was, each logged.
TEST_F(Cutscenes, ActionTimesAndNumbersOfAFileAreKeptInRange) {
  // Each row gives the start and length in the file, then the values the action must end up with.
  // Negative times and minus infinity go to 0, times beyond a day to 86400, and NaN to 0.
  const struct {
    float start, length;
    float keptStart, keptLength;
  } cases[] = {{-2.0f, 1.0f, 0.0f, 1.0f},
               {NAN, NAN, 0.0f, 0.0f},
               {INFINITY, INFINITY, 86400.0f, 86400.0f},
               {1e9f, -INFINITY, 86400.0f, 0.0f},
               {3.5f, 2.0f, 3.5f, 2.0f}};
  for (const auto& c : cases) {
    CCutscene cutscene;
    // Drops the lines of the row before; otherwise its range message would be found again in the
    // last row, which expects none.
    NewTexts();
    ASSERT_EQ(
        LoadBytes(cutscene, Main(Chunk("acNo", Int(1)) + Action("Screen fade", c.start, c.length)), false),
        "");
    ASSERT_EQ(cutscene.GetActions().size(), 1u);
    EXPECT_FLOAT_EQ(cutscene.GetActions()[0]->GetStartTime(), c.keptStart) << c.start;
    EXPECT_FLOAT_EQ(cutscene.GetActions()[0]->GetLength(), c.keptLength) << c.length;
    // NaN compares unequal to everything, itself included, so the NaN row counts as changed
    // without a test of its own. Only the last row, 3.5 and 2, is left as it is.
    const bool changed = !(c.start == c.keptStart && c.length == c.keptLength);
    EXPECT_EQ(Logged().find("out of range, taken as") != std::string::npos, changed) << c.start;
  }
  // A camera key whose eye is no number keeps its eye; its other numbers are read.
  const std::string key =
      Chunk("Cpos", Float(NAN) + Float(1) + Float(2)) + Chunk("Ctgt", Float(4) + Float(5) + Float(6));
  CCutscene camera;
  NewTexts();
  ASSERT_EQ(LoadBytes(camera, Main(Chunk("acNo", Int(1)) + Action("CameraCtrl", 0, 0, key)), false), "");
  ASSERT_EQ(camera.GetActions().size(), 1u);
  const auto* read = static_cast<const CCutsceneActionCameraCtrl*>(camera.GetActions()[0]);
  const CCutsceneActionCameraCtrl fresh;
  // The eye is taken or refused as one item: its second number, 1, is a proper one and is still
  // not used. The fresh action supplies the defaults to compare with.
  EXPECT_EQ(read->Pose.eye.x, fresh.Pose.eye.x);
  EXPECT_EQ(read->Pose.eye.y, fresh.Pose.eye.y);
  // The target comes after the bad eye in the file, so reading it proves that one refused item
  // does not end the group.
  EXPECT_FLOAT_EQ(read->Pose.target.z, 6.0f);
  EXPECT_NE(Logged().find("CameraCtrl: item 'Cpos' holds nan, which is no finite number"), std::string::npos)
      << Logged();
}

TEST_F(Cutscenes, TheTimelineBeginsUpdatesAndFinishesActionsInOrder) {
  // The logs are declared before the cutscene, which owns the actions that write to them, and so
  // are destroyed after it.
  std::vector<std::string> a, b, c;
  CCutscene cutscene;
  cutscene.AddAction(new CRecordingAction(b, 0, 0));  // start 0, length 0
  cutscene.AddAction(new CRecordingAction(c, 1, 2));  // start 1, length 2
  cutscene.AddAction(new CRecordingAction(a, 2, 0));  // start 2, length 0
  cutscene.ResolveTargets();
  cutscene.UpdateTimeline(0.0f, nullptr, false, false);  // the first frame
  // At the action's start the first step both begins and updates it. It does not finish, although
  // its length is 0, because the time is not yet past its end.
  EXPECT_EQ(b, (std::vector<std::string>{"Begin(false)", "Update(0.0)"}));
  cutscene.UpdateTimeline(0.5f, nullptr, false, false);
  // Finish comes with the first step beyond the end, and that step brings no further update.
  EXPECT_EQ(b, (std::vector<std::string>{"Begin(false)", "Update(0.0)", "Finish"}));
  EXPECT_TRUE(c.empty());
  cutscene.UpdateTimeline(1.5f, nullptr, false, false);
  EXPECT_EQ(c, (std::vector<std::string>{"Begin(false)", "Update(1.5)"}));
  cutscene.UpdateTimeline(2.5f, nullptr, false, false);
  // The step from 1.5 to 2.5 jumps over this action, which starts and ends at 2. It still gets its
  // Begin, with true to say that its end has passed too, and its Finish, but no Update.
  EXPECT_EQ(a, (std::vector<std::string>{"Begin(true)", "Finish"}));
  cutscene.UpdateTimeline(3.0f, nullptr, false, false);
  cutscene.UpdateTimeline(3.5f, nullptr, false, false);
  // The end is 1 + 2 = 3. A step at exactly 3.0 still updates, and 3.5 is the first one past the
  // end.
  EXPECT_EQ(
      c, (std::vector<std::string>{"Begin(false)", "Update(1.5)", "Update(2.5)", "Update(3.0)", "Finish"}));
  // Forward only: an earlier time does nothing; without it the timeline starts over.
  a.clear();
  cutscene.UpdateTimeline(2.0f, nullptr, true, false);
  EXPECT_TRUE(a.empty());
  EXPECT_FLOAT_EQ(CCutscene::LastTime, 3.5f);
  cutscene.UpdateTimeline(2.0f, nullptr, false, false);
  EXPECT_EQ(a, (std::vector<std::string>{"Begin(false)", "Update(2.0)"}))
      << "the first-frame path: 2 < 2 is false";
}

TEST_F(Cutscenes, SkipsEndWithinTheSkipDurationAndTheClosingStepClearsTheSubtitle) {
  CCutscene cutscene;
  // The clock is set before Start, which makes 100 s the play start. From then on the cutscene's
  // time is the frame time less 100.
  GameFrame().CurrentFrameTime = CGameTime::FromSeconds(100.0);
  cutscene.Start(nullptr);
  // A skip lasts 1 s but cannot outlast the cutscene, whose total is the default 10 s. Begun at 5
  // it ends at 6; begun at 9.6 it would end at 10.6 and is cut to 10, which leaves 0.4 s.
  for (const auto& [at, end] : {std::pair{5.0f, 6.0f}, std::pair{9.6f, 10.0f}}) {
    // Puts the cutscene back to not skipping, so that the second pass starts a skip of its own.
    cutscene.SkipStart = -1.0f;
    GameFrame().CurrentFrameTime = CGameTime::FromSeconds(100.0 + at);
    cutscene.BeginSkip();
    EXPECT_NEAR(cutscene.GetRemainingTime(at), end - at, 1e-4) << at;
    EXPECT_FLOAT_EQ(cutscene.GetRemainingTime(end), 0.0f) << at;
    // The skip factor is worked out from the time of the last step and takes no argument, so that
    // time is moved by hand to the skip's end.
    CCutscene::LastTime = end;
    EXPECT_FLOAT_EQ(cutscene.GetSkipFactor(), 1.0f) << at;
  }
  CCutscene::SubtitleClearPending = 1;
  // 50 s lies far behind the end, so the subtitle's own time cannot be what clears it; that leaves
  // the closing step.
  CCutscene::SubtitleClearTime = 50.0f;
  // The end is 10 here, and the next float above 10 is about 0.00000095 away, so the addition does
  // land just past it. From 32 s on, so small an addition would be rounded away.
  cutscene.UpdateTimeline(cutscene.GetEnd() + 0.000001f, nullptr, true, true);
  EXPECT_EQ(CCutscene::SubtitleClearPending, 0);
  EXPECT_EQ(hooks_.cleared, 1);
  // The skip's fade darkens the colour it writes back and reaches black.
  CCutscene::ScreenFadeColour[0] = 1.0f;
  // The skip has run its full length, so its factor is 1: the red that was set to 1 is darkened to
  // 0 and the alpha is full.
  cutscene.DrawScreenFade(nullptr);
  EXPECT_FLOAT_EQ(CCutscene::ScreenFadeColour[0], 0.0f);
  EXPECT_FLOAT_EQ(CCutscene::ScreenFadeColour[3], 1.0f);
  cutscene.SetActive(false);
  // The bit stands for the inactive state: it is set when the cutscene is switched off and cleared
  // when it is switched on.
  EXPECT_NE(GameFrame().drawFilter & 0x200, 0);
  cutscene.SetActive(true);
  EXPECT_EQ(GameFrame().drawFilter & 0x200, 0);
}

TEST_F(Cutscenes, StartLengthAndEnvelopeRules) {
  CEnvelopeAction action;
  action.SetStartTime(-2.0f);
  EXPECT_FLOAT_EQ(action.GetStartTime(), 0.0f);
  action.envelope.points = {{0, 1}, {2, 0.5f}, {4, 1}};
  action.SetFixedLength(4.0f);
  // The points are scaled by the new length over the last point's time, 8 / 4 = 2, so the one at 2
  // moves to 4 and the one at 4 to 8. Their factors stay.
  action.SetLength(8.0f);
  ASSERT_EQ(action.envelope.points.size(), 3u);
  EXPECT_FLOAT_EQ(action.envelope.points[1].time, 4.0f);
  EXPECT_FLOAT_EQ(action.envelope.points[2].time, 8.0f);
  EXPECT_FLOAT_EQ(action.EvaluateEnvelope(4.0f), 0.5f);
  // Between points the factor runs in a straight line: 2 is halfway from 1 at time 0 to 0.5 at
  // time 4, which gives 0.75. Before the first point, its own factor holds.
  EXPECT_FLOAT_EQ(action.EvaluateEnvelope(2.0f), 0.75f);
  EXPECT_FLOAT_EQ(action.EvaluateEnvelope(-1.0f), 1.0f);
  EXPECT_FLOAT_EQ(action.EvaluateEnvelope(8.0f), 1.0f);
  // A last point at 0 keeps the inner points; an empty envelope gives 1.
  action.envelope.points = {{0, 1}, {3, 0.2f}, {0, 1}};
  // The scale would be 5 / 0 here, so the inner point is left at 3.
  action.SetLength(5.0f);
  EXPECT_FLOAT_EQ(action.envelope.points[1].time, 3.0f);
  action.envelope.points.clear();
  EXPECT_FLOAT_EQ(action.EvaluateEnvelope(1.0f), 1.0f);

  // Written and read back; at most 100 points are written, and a stored count outside 0..100 is ignored.
  const auto roundTrip = [&](CEnvelopeAction& written, const std::string& patch) {
    const std::string file = Path("envelope.chunk");
    {
      // The writer is closed, and leaves its scope, before the file is read, so the bytes are all
      // on disk by then.
      ChunkSaver saver;
      EXPECT_TRUE(saver.Open(ChunkSaver::MODE_WRITE, file.c_str()));
      saver.BeginChunk("AcDt");
      written.Serialize(saver);
      saver.EndChunk("AcDt");
      EXPECT_TRUE(saver.Close());
    }
    std::string bytes = test::ReadFile(file);
    // The count is the first thing in the envelope's payload, 8 bytes behind the start of the tag:
    // four of tag and four of size. The patch must be four bytes, or the sizes of the chunks
    // around it no longer fit.
    if (!patch.empty()) bytes.replace(bytes.find("ENVs") + 8, 4, patch);
    Put("envelope.chunk", bytes);
    CEnvelopeAction read;
    // Starts with two points, so a load that ignores the stored count is seen by a result of 2.
    read.envelope.points = {{0, 1}, {0, 1}};
    ChunkSaver saver;
    EXPECT_TRUE(saver.Open(ChunkSaver::MODE_READ, file.c_str()));
    saver.BeginChunk("AcDt");
    read.Serialize(saver);
    saver.EndChunk("AcDt");
    return read.envelope.points;
  };
  CEnvelopeAction three;
  three.envelope.points = {{0, 1}, {1, 0.25f}, {2, 1}};
  three.SetFixedLength(2.0f);
  auto points = roundTrip(three, "");
  ASSERT_EQ(points.size(), 3u);
  EXPECT_FLOAT_EQ(points[1].factor, 0.25f);
  EXPECT_EQ(roundTrip(three, Int(5000)).size(), 2u) << "a damaged count is ignored";
  CEnvelopeAction many;
  many.envelope.points.resize(150);
  // Index 99 is the last point that is still saved. The mark on it shows that the first hundred
  // are kept, with none lost at the edge.
  many.envelope.points[99].factor = 0.5f;
  NewTexts();
  points = roundTrip(many, "");
  ASSERT_EQ(points.size(), 100u);
  EXPECT_FLOAT_EQ(points[99].factor, 0.5f);
  EXPECT_NE(Logged().find("a volume envelope of 150 points is saved with its first 100"), std::string::npos);

  // A length of -1 in the file: the item holds -1, the action 0.
  CCutsceneActionLuaScript script;
  const std::string path = Path("length.chunk");
  {
    ChunkSaver saver;
    ASSERT_TRUE(saver.Open(ChunkSaver::MODE_WRITE, path.c_str()));
    saver.BeginChunk("AcDt");
    float minusOne = -1.0f;
    // The group holds this item alone. Reading it also shows that an action copes with a file that
    // lacks its other items.
    saver.SaveItem("LenG", minusOne);
    saver.EndChunk("AcDt");
    ASSERT_TRUE(saver.Close());
  }
  ChunkSaver saver;
  ASSERT_TRUE(saver.Open(ChunkSaver::MODE_READ, path.c_str()));
  saver.BeginChunk("AcDt");
  script.Serialize(saver);
  saver.EndChunk("AcDt");
  EXPECT_FLOAT_EQ(script.GetLength(), 0.0f);
  EXPECT_FLOAT_EQ(script.GetFittedLength(), 0.0f);
  // A fixed-length kind keeps its length.
  script.SetLength(3.0f);
  EXPECT_FLOAT_EQ(script.GetLength(), 0.0f);

  // A trailing space or another case is enough for the factory to answer null.
  EXPECT_EQ(CreateCutsceneAction("Screen fade "), nullptr);
  EXPECT_EQ(CreateCutsceneAction("LUA SCRIPT"), nullptr);
  CCutsceneAction* made = CreateCutsceneAction("Lua object script");
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->GetTypeCaption(), "Lua object script");
  EXPECT_EQ(made->GetTargetFlags(), 2);
  EXPECT_FALSE(made->HasFreeLength());
  // An action from the factory belongs to the caller until it is added to a cutscene, and this one
  // never is.
  delete made;
}

TEST_F(Cutscenes, ScriptActionsRunTheirLinesAndCallTheirObjects) {
  Make("Guard", "Guard");
  Run("gLua:RegisterClass('Guard', 'CBaseObject')\n"
      "function Guard:Wake() gConsole:print('woken ' .. self.Name) end");
  CCutscene cutscene;
  auto* line = new CCutsceneActionLuaScript();
  // The doubled backslash puts a backslash and an "n" into the script, two characters and no line
  // break.
  line->SetScript("gConsole:print('a')\\ngConsole:print('b')");
  auto* call = new CCutsceneActionLuaObjectScript();
  call->SetTargetName("Guard");
  call->SetMethod("Wake");
  auto* statement = new CCutsceneActionLuaObjectScript();
  statement->SetTargetName("Guard");
  // A whole statement where the action before has a bare method name. The name is called on the
  // object; the statement is run as it stands, with the object as "self".
  statement->SetMethod("gConsole:print('self is ' .. self.Name)");
  cutscene.AddAction(line);
  cutscene.AddAction(call);
  cutscene.AddAction(statement);
  EXPECT_TRUE(cutscene.ResolveTargets());
  NewTexts();
  cutscene.UpdateTimeline(0.0f, nullptr, false, false);
  const std::string logged = Logged();
  EXPECT_NE(logged.find("a\n"), std::string::npos) << logged;
  EXPECT_NE(logged.find("b\n"), std::string::npos) << logged;
  EXPECT_NE(logged.find("woken Guard"), std::string::npos) << logged;
  EXPECT_NE(logged.find("self is Guard"), std::string::npos) << logged;
  // Running the line has replaced the two-character escape by a carriage return and a line feed in
  // the stored text itself, so this is also the text that gets saved.
  EXPECT_EQ(std::string(line->GetScript()), "gConsole:print('a')\r\ngConsole:print('b')");
  line->Begin(false);  // again: nothing left to replace, the same text runs
  EXPECT_EQ(std::string(line->GetScript()), "gConsole:print('a')\r\ngConsole:print('b')");

  // Written and read back: the same kinds, fields and texts.
  const std::string path = Path("scripts.cutscene");
  ASSERT_EQ(cutscene.Save(path.c_str(), nullptr), nullptr);
  CCutscene read;
  // An empty error means that the object was found again too, as this load resolves its targets.
  ASSERT_EQ(LoadBytes(read, test::ReadFile(path)), "");
  ASSERT_EQ(read.GetActions().size(), 3u);
  EXPECT_STREQ(static_cast<CCutsceneActionLuaObjectScript*>(read.GetActions()[1])->GetMethod(), "Wake");
  EXPECT_EQ(read.GetActions()[1]->Resolved, 1);
}

// Builds a key whose numbers all follow from eyeX, so that one value identifies its pose. The
// caller owns it until it is added to a cutscene.
CCutsceneActionCameraCtrl* Key(float start, float eyeX, int32_t interpolation) {
  auto* key = new CCutsceneActionCameraCtrl();
  key->SetStartTime(start);
  // Set by hand, since the camera tests do not resolve the cutscenes they build.
  key->Resolved = 1;
  key->Interpolation = interpolation;
  key->Pose.fieldOfView = 40.0f + eyeX;
  key->Pose.eye = CVector3(eyeX, 0.0f, 0.0f);
  key->Pose.target = CVector3(eyeX, 0.0f, 10.0f);
  return key;
}

TEST_F(Cutscenes, CameraKeysPlaceTheCutsceneCameraAlongThePath) {
  CutsceneCamera camera(320, 240);
  const auto eyeAt = [&](CCutscene& cutscene, float t) {
    // The position is read back from the camera, so what is checked is what the cutscene really
    // set, not a value calculated beside it.
    cutscene.SetCamera(t, &camera);
    return camera.ComputeEyePosition().eye;
  };
  // The keys stand at 0 s with eye 0 and at 2 s with eye 4, and the second key's interpolation
  // rules the way between them. Linear at 0.5 s is a quarter of the way, so 1; past the last key
  // the 4 stays. A jump holds 0 until 2 s, while an instant jump shows 4 from the start. The
  // Bezier curve lags behind the line's 1 at 0.5 s.
  const struct {
    int32_t interpolation;
    float t;
    float eyeX;
  } cases[] = {
      {CCutsceneActionCameraCtrl::LINEAR, 0.5f, 1.0f},
      {CCutsceneActionCameraCtrl::LINEAR, 3.0f, 4.0f},
      {CCutsceneActionCameraCtrl::JUMP, 1.9f, 0.0f},
      {CCutsceneActionCameraCtrl::JUMP, 2.0f, 4.0f},
      {CCutsceneActionCameraCtrl::INSTANT_JUMP, 0.0f, 4.0f},
      {CCutsceneActionCameraCtrl::BEZIER, 0.5f, 0.90625f},
      {77, 1.0f, 0.0f},  // a damaged interpolation stays at the previous key
  };
  for (const auto& c : cases) {
    CCutscene cutscene;
    cutscene.AddAction(Key(0.0f, 0.0f, CCutsceneActionCameraCtrl::LINEAR));
    CCutsceneActionCameraCtrl* b = Key(2.0f, 4.0f, c.interpolation);
    cutscene.AddAction(b);
    // Handles depend on the neighbours, the previous key first and the next one second, so they
    // are calculated once both keys exist. Null stands for no neighbour on that side.
    static_cast<CCutsceneActionCameraCtrl*>(cutscene.GetActions()[0])->ComputeHandles(nullptr, b);
    b->ComputeHandles(static_cast<CCutsceneActionCameraCtrl*>(cutscene.GetActions()[0]), nullptr);
    EXPECT_NEAR(eyeAt(cutscene, c.t).x, c.eyeX, 1e-3) << c.interpolation << " at " << c.t;
  }
  CCameraPose pose;
  const CCutsceneActionCameraCtrl* first = Key(1.0f, 7.0f, CCutsceneActionCameraCtrl::JUMP);
  ASSERT_TRUE(CCutsceneActionCameraCtrl::EvaluateCameraPath(nullptr, 0.0f, first, pose));
  EXPECT_FLOAT_EQ(pose.eye.x, 7.0f) << "before the first key, its pose";
  delete first;
  // Two keys at one time: the later is the previous key from then on; a key off track 0 is no key.
  CCutscene cutscene;
  cutscene.AddAction(Key(0.0f, 0.0f, CCutsceneActionCameraCtrl::LINEAR));
  cutscene.AddAction(Key(1.0f, 5.0f, CCutsceneActionCameraCtrl::LINEAR));
  cutscene.AddAction(Key(1.0f, 6.0f, CCutsceneActionCameraCtrl::LINEAR));
  CCutsceneActionCameraCtrl* offTrack = Key(1.5f, 50.0f, CCutsceneActionCameraCtrl::LINEAR);
  offTrack->TrackNumber = 1;
  cutscene.AddAction(offTrack);
  // The key at 1.5 s must not count. If it did, the eye would be 0.4 of the way from 6 to 50 at
  // 1.2 s, which is 23.6.
  EXPECT_NEAR(eyeAt(cutscene, 1.2f).x, 6.0f, 1e-3);
  // Halfway from 0 to 5 is 2.5; with the second of the two as the next key it would be 3.
  EXPECT_NEAR(eyeAt(cutscene, 0.5f).x, 2.5f, 1e-3) << "the first of the two is the next key before 1";

  // Written and read back with its items.
  const std::string path = Path("keys.cutscene");
  ASSERT_EQ(cutscene.Save(path.c_str(), nullptr), nullptr);
  CCutscene read;
  ASSERT_EQ(LoadBytes(read, test::ReadFile(path)), "");
  ASSERT_EQ(read.GetActions().size(), 4u);
  // Index 2 is the later of the two keys at 1 s. That it holds 6 shows that saving and loading
  // keep the order of equal start times, on which the path depends.
  const auto* key = static_cast<const CCutsceneActionCameraCtrl*>(read.GetActions()[2]);
  EXPECT_STREQ(key->GetTypeCaption(), "CameraCtrl");
  EXPECT_FLOAT_EQ(key->Pose.eye.x, 6.0f);
  EXPECT_FLOAT_EQ(key->Pose.fieldOfView, 46.0f);
  EXPECT_EQ(read.GetActions()[3]->TrackNumber, 1);
  EXPECT_FALSE(key->HasFreeLength());
}

TEST_F(Cutscenes, AScreenFadeMovesTheFadeAlphaUnlessASkipRuns) {
  CCutscene cutscene;
  auto* fade = new CCutsceneActionScreenFade();
  EXPECT_FLOAT_EQ(fade->GetLength(), 0.3f);
  fade->SetStartTime(1.0f);
  fade->SetLength(2.0f);
  // Set by hand, as ResolveTargets is not called here.
  fade->Resolved = 1;
  cutscene.AddAction(fade);
  CGameDebugFeel debug{0, nullptr};  // not registered with any settings manager
  CGameDebugFeel* savedDebug = gGameDebugFeel;
  debug.Report_Cutscene_actions = 1;
  // The global settings are swapped for a local object so that the report is switched on for this
  // test alone. The old pointer has to be put back before the local object goes out of scope.
  gGameDebugFeel = &debug;
  cutscene.UpdateTimeline(0.0f, nullptr, false, false);
  cutscene.UpdateTimeline(2.0f, nullptr, false, false);
  // The fade runs from 1 to 3 s, so at 2 s it is halfway and the alpha is 0.5.
  EXPECT_FLOAT_EQ(CCutscene::ScreenFadeColour[3], 0.5f);
  NewTexts();
  cutscene.DrawScreenFade(nullptr);
  EXPECT_NE(Logged().find("Cutscene: Screen fade [0.00, 0.00, 0.00, 0.50]"), std::string::npos);
  cutscene.UpdateTimeline(3.5f, nullptr, false, false);
  EXPECT_FLOAT_EQ(CCutscene::ScreenFadeColour[3], 1.0f);
  gGameDebugFeel = savedDebug;
  // During a skip a fade that begins changes nothing; resetting the target clears the alpha.
  cutscene.SkipStart = 0.0f;
  // A value the fade would not leave at 1.5 s by accident, with a quarter of its way done, is not
  // needed: a skip is running, so the alpha has to stay whatever it was.
  CCutscene::ScreenFadeColour[3] = 0.25f;
  // 1.5 is earlier than the last step at 3.5, and the call does not ask for forward only, so the
  // timeline starts over and the fade begins anew.
  cutscene.UpdateTimeline(1.5f, nullptr, false, false);
  EXPECT_FLOAT_EQ(CCutscene::ScreenFadeColour[3], 0.25f);
  fade->ResetTarget();
  EXPECT_FLOAT_EQ(CCutscene::ScreenFadeColour[3], 0.0f);
}

// The demo level's intro (tools/src/make_demo_cutscene.cpp) loads cleanly and runs its line at 0 s; its move
// carries the level's box. The gate's cutscene loads with every action resolved, the hero's line included.
TEST_F(Cutscenes, TheDemoIntroLoadsAndRunsItsLine) {
  // The level's box that the intro moves.
  CBaseObject* mover = manager_->AddObject(new CMeshObject(), nullptr);
  // The actions find their objects by name while the file loads, so the objects must exist and
  // carry their names before that.
  mover->Rename("Mover");
  // The guard who calls out, and the level's sounds.
  manager_->AddObject(new CBaseCharacterObject(), nullptr)->Rename("Guard");
  // The sounds are needed at load time as well: the length of the speech comes from its sample.
  ASSERT_TRUE(fs_.MountDirectory("sounds", (std::string(ENGINE_DATA_DIR) + "/sounds").c_str()));
  CCutscene intro;
  const std::string path = std::string(ENGINE_DATA_DIR) + "/scenes/demo.scene/cutscenes/intro.cutscene";
  // Null means more than a readable file here: with resolving on, a target that was not found
  // would give an error text too.
  ASSERT_EQ(intro.Load(path.c_str(), nullptr, true), nullptr) << CCutscene::ErrorText;
  const struct {
    const char* kind;
    float start;
    float length;
  } expected[] = {{"CameraCtrl", 0, 0}, {"Screen fade", 0, 1}, {"Lua script", 0, 0},   {"Music", 0, 3},
                  {"Move", 0, 1.5f},    {"Speech", 0.5f, 0},   {"CameraCtrl", 1.5f, 0}};
  ASSERT_EQ(intro.GetActions().size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const CCutsceneAction* action = intro.GetActions()[i];
    EXPECT_STREQ(action->GetTypeCaption(), expected[i].kind) << i;
    EXPECT_FLOAT_EQ(action->GetStartTime(), expected[i].start) << i;
    if (std::strcmp(expected[i].kind, "Speech") == 0) {
      EXPECT_GT(action->GetLength(), 0.5f) << "the call's sample";
    } else {
      EXPECT_FLOAT_EQ(action->GetLength(), expected[i].length) << i;
    }
    EXPECT_EQ(action->Resolved, 1) << i;
  }
  EXPECT_FLOAT_EQ(intro.TotalTime, 3.0f);
  NewTexts();
  intro.Start(nullptr);
  EXPECT_NE(Logged().find("Demo level: intro cutscene"), std::string::npos);
  // One step from 0 to 3 s, past the move's end at 1.5 s. No step falls inside the second half of
  // the move, so the box has to be brought to its end position when the action finishes.
  intro.UpdateTimeline(3.0f, nullptr, false, false);
  EXPECT_NEAR(mover->GetLocalPosition().x, 4020.0f, 1e-3) << "the box ends the patrol's first side";

  // The gate's speech belongs to this object, which is why it is added before the second load.
  manager_->AddObject(new CBaseCharacterObject(), nullptr)->Rename("Hero");
  CCutscene gate;
  const std::string gatePath = std::string(ENGINE_DATA_DIR) + "/scenes/demo.scene/cutscenes/gate.cutscene";
  ASSERT_EQ(gate.Load(gatePath.c_str(), nullptr, true), nullptr) << CCutscene::ErrorText;
  const char* gateKinds[] = {"CameraCtrl", "Screen fade", "Lua script", "Music", "Speech", "CameraCtrl"};
  ASSERT_EQ(gate.GetActions().size(), std::size(gateKinds));
  for (size_t i = 0; i < std::size(gateKinds); ++i) {
    EXPECT_STREQ(gate.GetActions()[i]->GetTypeCaption(), gateKinds[i]) << i;
    EXPECT_EQ(gate.GetActions()[i]->Resolved, 1) << i;
  }
  EXPECT_GT(gate.GetActions()[4]->GetLength(), 0.5f) << "the hero's line";
  EXPECT_FLOAT_EQ(gate.TotalTime, 4.0f);
}

// The demo intro with its action count damaged: its high byte (byte 100) makes it negative, a byte of
// its tag (byte 90) leaves the seven actions without one. Either is refused by the file's name.
TEST_F(Cutscenes, TheDemoIntroWithADamagedActionCountIsRefusedByName) {
  const std::string intro =
      test::ReadFile(std::string(ENGINE_DATA_DIR) + "/scenes/demo.scene/cutscenes/intro.cutscene");
  // The damage goes up to byte 100, so the file must be longer than that before a byte is changed.
  ASSERT_GT(intro.size(), 100u);
  // Pins the offsets: the tag takes bytes 89 to 92, its size 93 to 96 and the count 97 to 100. If
  // the demo file's items before the count change in size, this fails first and the offsets below
  // need to move.
  ASSERT_EQ(intro.substr(89, 4), "acNo");
  const std::string path = Path("cut.cutscene");
  const struct {
    size_t at;
    char value;
    std::string error;
  } cases[] = {{100, '\xFF', "Bad action count -16777209 in " + path + "."},
               {90, 'x', "No action count in " + path + ", which holds 7 action group(s)."}};
  for (const auto& c : cases) {
    // Works on a fresh copy, so the two kinds of damage do not add up. The count of 7 with a high
    // byte of FF is FF000007 in hex, or -16777209.
    std::string bytes = intro;
    bytes[c.at] = c.value;
    CCutscene cutscene;
    EXPECT_EQ(LoadBytes(cutscene, bytes, false), c.error) << c.at;
    EXPECT_TRUE(cutscene.GetActions().empty()) << c.at;
  }
}

TEST_F(Cutscenes, TheCutsceneFolderOfTheCurrentScene) {
  // The folder follows the scene directory in the settings, with "Scenes" expected when no
  // settings are loaded. The separator is a backslash on every platform.
  EXPECT_EQ(GetCutsceneDirectory(false),
            std::string(gMainFeel ? gMainFeel->Scenes_directory : "Scenes") + "\\cutscenes");
}

}  // namespace
