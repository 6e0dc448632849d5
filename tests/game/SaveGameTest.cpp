/*
 * Writes savegames into a temporary program folder, reads them back through the same SaveGame
 * call, and checks both the bytes on disk and the game state. The fixture points the global
 * settings at its own members, so a test changes a setting or scene value directly and sees
 * whether a load restores it. Three small chunk walkers find fields by tag, which lets tests
 * damage a chosen size or value in an otherwise good file. Most refusal tests follow one order:
 * save, damage the file, plant marker values, load, then check that the markers survived. Further
 * tests cover failed and killed writes, save names and the template list.
 */
#include "game/SaveGame.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/log/Console.h"
#include "core/log/LogSettings.h"
#include "core/log/ProcessInfo.h"
#include "core/settings/GameDebugFeel.h"
#include "core/settings/SceneMainFeel.h"
#include "core/storage/DiskFileUtils.h"
#include "core/storage/FileSystem.h"
#include "core/time/GlobalTimer.h"
#include "game/Game.h"
#include "mesh/MeshLayer.h"
#include "properties/PropertyRegistry.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/templates/BaseTemplate.h"
#include "scene/templates/TemplateManager.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"

namespace {

// The tags of the chunks directly inside the payload [begin, end) of a group.
std::vector<std::string> ChildTags(const std::string& bytes, size_t begin, size_t end) {
  // A chunk is a 4-byte tag, a 4-byte payload size and the payload, so each step moves on by 8 +
  // size. Fewer than 8 bytes left over cannot hold a header and end the walk.
  std::vector<std::string> tags;
  while (begin + 8 <= end) {
    tags.push_back(bytes.substr(begin, 4));
    // The size is copied out with memcpy because a chunk can start at any offset, so the field
    // need not be aligned for a uint32_t.
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + begin + 4, 4);
    begin += 8 + size;
  }
  return tags;
}

// The offset of the first child chunk with the tag inside the payload [begin, end); npos when none.
size_t ChildAt(const std::string& bytes, size_t begin, size_t end, const std::string& tag) {
  while (begin + 8 <= end) {
    // This returns the offset of the header, not of the payload: the chunk's own size field is at
    // the result + 4 and its first child at the result + 8.
    if (bytes.compare(begin, 4, tag) == 0) return begin;
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + begin + 4, 4);
    begin += 8 + size;
  }
  return std::string::npos;
}

class Savegame : public ::testing::Test {
 protected:
  void SetUp() override {
    // Everything SaveGame writes lands below this temporary folder, so it has to be set before any
    // test saves.
    SetProgramDirectory(dir_.Folder());
    RegisterSettingsPropertyLists();
    InitPropertyLists();
    gGameDebugFeel = &debug_;
    // Both scene pointers share one object, so a test sees the same values whichever of them a
    // save or load goes through.
    gSceneFeel = gActiveSceneFeel = &scene_;
    SetSavegameScenePath("scenes\\level\\one.scene");
  }
  void TearDown() override {
    // A load leaves the scene it read.
    delete gObjectManager;
    gGameDebugFeel = nullptr;
    gSceneFeel = gActiveSceneFeel = nullptr;
    SetProgramDirectory("");
  }
  std::string SavePath(const char* name) const {
    return (dir_ / "current-save" / (std::string(name) + ".savegame")).string();
  }
  std::vector<std::string> CurrentSaveEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "current-save"))
      names.push_back(entry.path().filename().string());
    // The directory iterator gives no particular order, so the names are sorted to make
    // comparisons with a fixed list stable.
    std::sort(names.begin(), names.end());
    return names;
  }

  test::CTempDir dir_;
  CGameDebugFeel debug_{1, nullptr};
  CSceneMainFeel scene_{2, nullptr};
};

TEST_F(Savegame, PlainFormHoldsTheInfoItemsAndSectionsInOrder) {
  debug_.Use_uncompressed_savegame_format = 1;
  CGameTime time(123456);
  // The first argument picks the direction: 0 writes the savegame from the time passed in, 1 reads
  // it and fills that time.
  ASSERT_TRUE(SaveGame(0, &time, "slot"));
  const std::string bytes = test::ReadFile(SavePath("slot"));
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(bytes.substr(0, 4), "SAVE");
  // The outer SAVE header takes bytes 0 to 7, so the groups are walked from offset 8 to the end of
  // the file.
  EXPECT_EQ(ChildTags(bytes, 8, bytes.size()),
            (std::vector<std::string>{"INFO", "GAME", "SCRT", "TPLM", "OBJM", "PHIS", "ADDS"}));
  // INFO is the first group: its tag is at 8, its size at 12 and its payload at 16. A size of 100,
  // for example, would make the payload the bytes from 16 up to 116.
  uint32_t infoSize = 0;
  std::memcpy(&infoSize, bytes.data() + 12, 4);
  EXPECT_EQ(ChildTags(bytes, 16, 16 + infoSize), (std::vector<std::string>{"SCEN", "TIME", "PFTM", "MXID"}));
  EXPECT_NE(bytes.find("scenes\\level\\one.scene"), std::string::npos);
  EXPECT_NE(bytes.find("sc_1"), std::string::npos);
}

TEST_F(Savegame, BothFormsLoadBackWhateverTheSetting) {
  for (int uncompressed : {0, 1}) {
    debug_.Use_uncompressed_savegame_format = uncompressed;
    // Set again in every round, because the value is overwritten before the load to prove that the
    // load brings it back. 777.5 has an exact float form, so the comparison can be exact.
    scene_.Linear_fog_end = 777.5f;
    CGameTime time(99'000'000);
    ASSERT_TRUE(SaveGame(0, &time, "both"));
    const std::string bytes = test::ReadFile(SavePath("both"));
    if (uncompressed) {
      EXPECT_EQ(bytes.substr(0, 4), "SAVE");
    } else {
      ASSERT_GE(bytes.size(), 10u);
      // 0x1F 0x8B is the gzip signature, found here after eight leading bytes. The casts matter
      // where char is signed: 0x8B would otherwise compare as a negative number.
      EXPECT_EQ(static_cast<unsigned char>(bytes[8]), 0x1F);
      EXPECT_EQ(static_cast<unsigned char>(bytes[9]), 0x8B);
    }
    debug_.Use_uncompressed_savegame_format = 1 - uncompressed;  // the reader does not trust the setting
    scene_.Linear_fog_end = 1.0f;
    SetSavegameScenePath("scenes\\other.scene");
    CGameTime loaded;
    ASSERT_TRUE(SaveGame(1, &loaded, "both")) << uncompressed;
    EXPECT_EQ(loaded, time);
    EXPECT_EQ(gGame.CurrentFrameTime, time);
    EXPECT_EQ(scene_.Linear_fog_end, 777.5f);
    EXPECT_EQ(GetSavegameScenePath(), "scenes\\level\\one.scene");
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir_.Path() / "current-save") == false);
}

TEST_F(Savegame, DamagedOrCutSavegamesFailAndChangeNothing) {
  for (int uncompressed : {0, 1}) {
    debug_.Use_uncompressed_savegame_format = uncompressed;
    CGameTime time(5'000'000);
    ASSERT_TRUE(SaveGame(0, &time, "cut"));
    std::string bytes = test::ReadFile(SavePath("cut"));
    // Half the file is kept, so the plain form ends inside its chunks and the compressed form
    // inside its gzip stream.
    test::WriteFile(SavePath("cut"), bytes.substr(0, bytes.size() / 2));
    // These markers differ from what was saved, so a load that failed only after applying part of
    // the file would show up.
    scene_.Linear_fog_end = 3.0f;
    SetSavegameScenePath("scenes\\kept.scene");
    CGameTime loaded(42);
    EXPECT_FALSE(SaveGame(1, &loaded, "cut")) << uncompressed;
    EXPECT_EQ(loaded, CGameTime(42));
    EXPECT_EQ(scene_.Linear_fog_end, 3.0f);
    EXPECT_EQ(GetSavegameScenePath(), "scenes\\kept.scene");
  }
  // A name with no file behind it has to fail in the same way as a damaged one.
  CGameTime none;
  EXPECT_FALSE(SaveGame(1, &none, "never-saved"));
}

TEST_F(Savegame, AFailedWriteKeepsThePreviousSavegame) {
  for (int uncompressed : {0, 1}) {
    debug_.Use_uncompressed_savegame_format = uncompressed;
    CGameTime time(1000);
    ASSERT_TRUE(SaveGame(0, &time, "keep"));
    // The earlier file is kept byte for byte, because a successful load alone would not show
    // whether it had been rewritten.
    const std::string before = test::ReadFile(SavePath("keep"));
    CGameTime later(2000);
    {
      test::CFileSizeLimit limit(16);  // every new file of the save fails after 16 bytes
      EXPECT_FALSE(SaveGame(0, &later, "keep")) << uncompressed;
    }
    EXPECT_EQ(test::ReadFile(SavePath("keep")), before) << uncompressed;
    // Exactly one entry means the failed save also removed the partial file it was writing.
    EXPECT_EQ(CurrentSaveEntries(), std::vector<std::string>{"keep.savegame"}) << uncompressed;
  }
}

// A savegame whose length is right but whose inner sizes are damaged is refused before anything of the
// game changes: its clock, frame time, previous time, scene path and scene settings.
TEST_F(Savegame, DamagedInnerSizesAreRefusedBeforeAnythingChanges) {
  // The plain form is needed to edit size fields at known offsets; the compressed variant is
  // packed from the damaged bytes further down.
  debug_.Use_uncompressed_savegame_format = 1;
  scene_.Linear_fog_end = 500.0f;
  // Far above any time the running clock reaches here, yet below 2^62 (about 4.6e18), so the file
  // is valid until it is damaged. If a refused load had set the clock, the comparison with this
  // value would catch it.
  CGameTime saved(4'000'000'000'000'000'000);
  ASSERT_TRUE(SaveGame(0, &saved, "inner"));
  const std::string bytes = test::ReadFile(SavePath("inner"));
  const size_t adds = ChildAt(bytes, 8, bytes.size(), "ADDS");
  ASSERT_NE(adds, std::string::npos);
  // One edit: the signed change is added to the 4-byte size at the given offset, while the length
  // of the file stays the same.
  struct CDamage {
    const char* what;
    size_t sizeAt;  // the size field changed
    int32_t change;
  };
  // INFO's size is at 12. For ADDS the offset is that of its header, so + 4 is its own size, + 8
  // the tag of its first item and + 12 that item's size. Enlarging INFO by 4 makes the next group
  // seem to start in the middle of its tag.
  const CDamage cases[] = {
      {"INFO 4 bytes larger", 12, 4},
      {"INFO 4 bytes smaller", 12, -4},
      {"first item of ADDS 1 byte larger", adds + 12, 1},
      {"ADDS 4 bytes smaller", adds + 4, -4},  // cuts into its last chunk, whatever its size
  };
  for (const CDamage& c : cases) {
    // Every case starts from the good bytes, so the damage of one case never carries over into the
    // next.
    std::string damaged = bytes;
    int32_t size = 0;
    std::memcpy(&size, damaged.data() + c.sizeAt, 4);
    size += c.change;
    std::memcpy(damaged.data() + c.sizeAt, &size, 4);
    for (int compressed : {0, 1}) {
      if (compressed) {
        // The damaged plain bytes are written outside the save folder and then packed onto the
        // savegame's path, so the compressed reader meets the same inner damage in an intact
        // stream.
        test::WriteFile(dir_ / "plain.bin", damaged);
        ASSERT_EQ(GzipPackFile((dir_ / "plain.bin").string().c_str(), SavePath("inner").c_str()), 0);
      } else {
        test::WriteFile(SavePath("inner"), damaged);
      }
      // The markers are planted again for each load, so a change made by one case cannot hide or
      // imitate a change in another.
      scene_.Linear_fog_end = 3.0f;
      SetSavegameScenePath("scenes\\kept.scene");
      gGame.CurrentFrameTime = CGameTime(77);
      gGame.previousGameTime = CGameTime(66);
      gGame.CurrentFrame = 5;
      CGameTime loaded(42);
      EXPECT_FALSE(SaveGame(1, &loaded, "inner")) << c.what << " " << compressed;
      EXPECT_EQ(loaded, CGameTime(42)) << c.what;
      EXPECT_EQ(gGame.CurrentFrameTime, CGameTime(77)) << c.what;
      EXPECT_EQ(gGame.previousGameTime, CGameTime(66)) << c.what;
      EXPECT_EQ(gGame.CurrentFrame, 5u) << c.what;
      EXPECT_LT(gGlobalTimer.GetTime(), saved) << c.what;
      EXPECT_EQ(scene_.Linear_fog_end, 3.0f) << c.what;
      EXPECT_EQ(GetSavegameScenePath(), "scenes\\kept.scene") << c.what;
    }
  }
  // The undamaged bytes load.
  test::WriteFile(SavePath("inner"), bytes);
  CGameTime loaded;
  EXPECT_TRUE(SaveGame(1, &loaded, "inner"));
  EXPECT_EQ(loaded, saved);
  EXPECT_EQ(scene_.Linear_fog_end, 500.0f);
}

// A game killed while it writes a savegame (here by the file size limit's signal) leaves its temporary
// file in the current-save folder, which every start empties, never in the system's temporary folder;
// the previous savegame stays whole.
TEST_F(Savegame, AKilledSaveLeavesNothingOutsideTheCurrentSaveFolder) {
  // Both variables name an empty folder, so a temporary file created through the system's
  // temporary path would be found there.
  std::filesystem::create_directories(dir_ / "tmp");
  setenv("TMP", (dir_ / "tmp").string().c_str(), 1);
  setenv("TMPDIR", (dir_ / "tmp").string().c_str(), 1);
  debug_.Use_uncompressed_savegame_format = 0;
  CGameTime time(1000);
  // A complete save comes first: it creates the file that must survive the kill and the bytes to
  // compare it with.
  ASSERT_TRUE(SaveGame(0, &time, "slot"));
  const std::string before = test::ReadFile(SavePath("slot"));
  // The limit and the signal act on the whole process, so the save that dies runs in a child and
  // the test runner lives on.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit is lowered; a write beyond it raises SIGXFSZ.
    limit.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &limit);
    // The default action ends the process. A handler or an ignored signal inherited from the
    // parent would turn the kill into an ordinary write error.
    std::signal(SIGXFSZ, SIG_DFL);
    CGameTime later(2000);
    SaveGame(0, &later, "slot");
    // Reached only if the save was not killed, which the signal check in the parent then reports.
    // _exit skips the exit handlers and static destructors that the child copied from the test
    // runner.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Removed before the next ASSERT, which returns from the test when it fails and would leave the
  // variables set for later tests.
  unsetenv("TMP");
  unsetenv("TMPDIR");
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "tmp"));
  EXPECT_EQ(test::ReadFile(SavePath("slot")), before);
  const std::vector<std::string> left = CurrentSaveEntries();
  // More than one entry proves that the kill came in the middle of writing; without it the name
  // check below could pass with nothing left behind.
  EXPECT_GT(left.size(), 1u);
  for (const std::string& name : left) {
    // rfind with position 0 tests for a prefix: it can match only at the start of the name.
    EXPECT_TRUE(name == "slot.savegame" || name.rfind("fisav", 0) == 0) << name;
  }
}

TEST_F(Savegame, NamesStayInsideTheCurrentSaveFolder) {
  CGameTime time;
  for (const char* name : {"", "..", ".", "../escape", "a/b", "a\\b"}) {
    EXPECT_FALSE(IsValidSaveName(name)) << name;
    EXPECT_FALSE(SaveGame(0, &time, name)) << name;
  }
  // Seen from the save folder, "../escape" would land here, one level up.
  EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "escape.savegame"));
  // The leading Scenes folder goes and the remaining separators, of either kind, become
  // underscores: "scenes/a/b" leaves "a/b", which gives "a_b". The extension stays, as the next
  // line shows.
  EXPECT_EQ(GetSceneSaveName("scenes/a/b"), "a_b");
  EXPECT_EQ(GetSceneSaveName("scenes\\lvl\\x.scene"), "lvl_x.scene");
  // Only the Scenes folder is stripped: a path outside it keeps its whole text.
  EXPECT_EQ(GetSceneSaveName("short"), "short");
}

// The payload of the first chunk with the tag inside [begin, end), or npos.
size_t ChildPayload(const std::string& bytes, size_t begin, size_t end, const std::string& tag,
                    size_t& size) {
  // Unlike ChildAt, this returns where the payload starts, ready to be searched for children, and
  // hands back its length. The size argument is left untouched when the tag is not found.
  while (begin + 8 <= end) {
    uint32_t length = 0;
    std::memcpy(&length, bytes.data() + begin + 4, 4);
    if (bytes.compare(begin, 4, tag) == 0) {
      size = length;
      return begin + 8;
    }
    begin += 8 + length;
  }
  return std::string::npos;
}

// A savegame clock or id limit that no game can have saved (outside 0 to 2^62 ticks, a negative limit)
// and an object id that would leave the id counter no room are refused before anything of the game
// changes: the clock, the frame times and the scene stay.
TEST_F(Savegame, ExtremeClocksIdLimitsAndIdsAreRefused) {
  debug_.Use_uncompressed_savegame_format = 1;
  (new CObjectManager())->CreateSceneRoot();  // a scene of the root alone; the fixture deletes it
  CGameTime saved(5'000'000);
  ASSERT_TRUE(SaveGame(0, &saved, "clock"));
  const std::string bytes = test::ReadFile(SavePath("clock"));
  size_t infoSize = 0, objmSize = 0, objsSize = 0, elemSize = 0, size = 0;
  const size_t info = ChildPayload(bytes, 8, bytes.size(), "INFO", infoSize);
  const size_t objm = ChildPayload(bytes, 8, bytes.size(), "OBJM", objmSize);
  ASSERT_NE(info, std::string::npos);
  ASSERT_NE(objm, std::string::npos);
  const size_t objs = ChildPayload(bytes, objm, objm + objmSize, "Objs", objsSize);
  ASSERT_NE(objs, std::string::npos);
  // The chunks in Objs start after four leading bytes, hence the + 4. The scene holds the root
  // alone, so the first elem is the root.
  const size_t root = ChildPayload(bytes, objs + 4, objs + objsSize, "elem", elemSize);
  ASSERT_NE(root, std::string::npos);
  // EXPECT is used because ASSERT returns without a value, which a lambda returning an offset
  // cannot do. Each call overwrites the shared size, which is not used afterwards.
  const auto at = [&](size_t begin, size_t end, const char* tag) {
    const size_t payload = ChildPayload(bytes, begin, end, tag, size);
    EXPECT_NE(payload, std::string::npos) << tag;
    return payload;
  };
  const size_t time = at(info, info + infoSize, "TIME");
  const size_t previous = at(info, info + infoSize, "PFTM");
  const size_t limit = at(info, info + infoSize, "MXID");
  const size_t id = at(root, root + elemSize, "$id$");
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  // Each case overwrites one field in a fresh copy of the good file and says whether that file
  // must still load. The pairs around a bound pin it exactly: 2^62 loads and 2^62 + 1 does not, 0
  // loads and -1 does not.
  const struct {
    const char* what;
    size_t offset;
    int64_t value;
    int width;  // bytes
    bool loads;
  } cases[] = {
      {"TIME max", time, kMax, 8, false},
      {"TIME min", time, kMin, 8, false},
      {"TIME -1", time, -1, 8, false},
      {"TIME 2^62 + 1", time, (int64_t{1} << 62) + 1, 8, false},
      {"PFTM max", previous, kMax, 8, false},
      {"PFTM min", previous, kMin, 8, false},
      {"MXID -1", limit, -1, 4, false},
      {"MXID min", limit, std::numeric_limits<int32_t>::min(), 4, false},
      {"root id max", id, std::numeric_limits<int32_t>::max(), 4, false},
      {"root id at the limit", id, 1, 4, false},
      {"TIME 2^62", time, int64_t{1} << 62, 8, true},
      {"TIME 0", time, 0, 8, true},
      {"MXID max", limit, std::numeric_limits<int32_t>::max(), 4, true},
  };
  for (const auto& c : cases) {
    std::string damaged = bytes;
    // Copies the low bytes of the 64-bit value, which come first on a little-endian machine. With
    // width 4, -1 gives FF FF FF FF, which is -1 as a 32-bit number too.
    std::memcpy(damaged.data() + c.offset, &c.value, static_cast<size_t>(c.width));
    test::WriteFile(SavePath("clock"), damaged);
    gGame.CurrentFrameTime = CGameTime(77);
    gGame.previousGameTime = CGameTime(66);
    SetSavegameScenePath("scenes\\kept.scene");
    const CGameTime clock = gGlobalTimer.GetTime();
    CGameTime loaded(42);
    EXPECT_EQ(SaveGame(1, &loaded, "clock"), c.loads) << c.what;
    if (c.loads) {
      // An accepted load may have moved the global clock as far as 2^62, so it is put back before
      // the next case reads it as its starting point. The checks for unchanged values do not apply
      // to such a load.
      gGlobalTimer.SetTime(clock, false);
      continue;
    }
    EXPECT_EQ(loaded, CGameTime(42)) << c.what;
    EXPECT_EQ(gGame.CurrentFrameTime, CGameTime(77)) << c.what;
    EXPECT_EQ(gGame.previousGameTime, CGameTime(66)) << c.what;
    EXPECT_EQ(GetSavegameScenePath(), "scenes\\kept.scene") << c.what;
    // The clock may run on during the load, so it is compared with a margin instead of for
    // equality.
    EXPECT_LT(gGlobalTimer.GetTime().TimeDifference(clock), 60.0) << c.what;  // the clock was not set
  }
}

TEST_F(Savegame, TheTemplateGroupNamesTheTemplatesInUseAndLoadsThemBackReportingAVanishedOne) {
  debug_.Use_uncompressed_savegame_format = 1;
  CFixedLogSettings logSettings;
  SetLogSettings(&logSettings);
  CConsole console;
  // The console collects the log lines, so the message about the missing template can be looked up
  // after the load.
  gConsole = &console;
  console.Start();
  RegisterScenePropertyLists();
  RegisterMeshLayer();
  // Run again after SetUp's call, because the scene and mesh property lists have only now been
  // registered.
  InitPropertyLists();
  for (const char* name : {"Crate", "Barrel", "Lamp", "Scenery"}) {
    std::string body = std::string("template\n    Type 2\n    Name ") + name + "\n    Version 1\n";
    if (std::strcmp(name, "Scenery") == 0) body += "    TemporaryTemplate 1\n";
    std::filesystem::create_directories(dir_.Path() / "Templates");
    test::WriteFile(dir_ / "Templates" / (std::string(name) + ".tmpdata"), body + "  end-variables\n");
  }
  // The folder has to be mounted before the scan, which looks for the templates under this mount
  // name.
  ASSERT_TRUE(gFileSystem->MountDirectory("templates", (dir_ / "Templates").c_str()));
  {
    // The manager lives in an inner scope, so it is gone before the folder is unmounted and the
    // console detached.
    CTemplateManager manager;
    manager.Init();
    manager.ScanTemplates("Templates", false);
    const int32_t crate = manager.FindTemplateByName("Crate");
    const int32_t barrel = manager.FindTemplateByName("Barrel");
    const int32_t lamp = manager.FindTemplateByName("Lamp");
    const int32_t scenery = manager.FindTemplateByName("Scenery");
    ASSERT_GE(crate, 17);
    // Live objects hold Crate, Barrel and the temporary Scenery; Lamp is loaded but unused.
    for (int32_t used : {crate, barrel, scenery}) manager.GetTemplate(used)->AddReference();
    ASSERT_TRUE(manager.GetTemplate(lamp)->IsLoaded());

    CGameTime time(77);
    ASSERT_TRUE(SaveGame(0, &time, "templates"));
    const std::string bytes = test::ReadFile(SavePath("templates"));
    size_t groupSize = 0, listSize = 0;
    const size_t group = ChildPayload(bytes, 8, bytes.size(), "TPLM", groupSize);
    ASSERT_NE(group, std::string::npos);
    EXPECT_EQ(ChildTags(bytes, group, group + groupSize), (std::vector<std::string>{"TPLS"}));
    // TPLS holds a 4-byte count and then one chunk per name. The first name is therefore at list +
    // 4 + 8 = list + 12, and the second, after the 7 bytes of "Barrel" and its terminator and
    // another header, at list + 27.
    const size_t list = ChildPayload(bytes, group, group + groupSize, "TPLS", listSize);
    ASSERT_NE(list, std::string::npos);
    int32_t count = 0;
    std::memcpy(&count, bytes.data() + list, 4);
    EXPECT_EQ(count, 2);  // the temporary template and the unused one are left out
    EXPECT_EQ(ChildTags(bytes, list + 4, list + listSize), (std::vector<std::string>{"tpl=", "tpl="}));
    // In slot order (the scan lists Barrel before Crate), each name with its terminator.
    EXPECT_EQ(bytes.substr(list + 4 + 8, 7), std::string("Barrel\0", 7));
    EXPECT_EQ(bytes.substr(list + 4 + 8 + 7 + 8, 6), std::string("Crate\0", 6));

    // Everything goes back to plugs; Barrel then vanishes.
    for (int32_t used : {crate, barrel, scenery}) manager.GetTemplate(used)->ReleaseReference();
    manager.UnloadUnreferencedTemplates();
    EXPECT_FALSE(manager.IsTemplateReady(crate));
    // Lamp is asked for again so that the load finds an unused template to turn back into a plug.
    manager.GetTemplate(lamp);
    manager.RemoveTemplate(barrel);

    CGameTime loaded;
    // A template that no longer exists is reported but does not make the load fail.
    ASSERT_TRUE(SaveGame(1, &loaded, "templates"));
    EXPECT_TRUE(manager.IsTemplateReady(crate));
    EXPECT_EQ(manager.GetOccupant(barrel), nullptr);
    EXPECT_FALSE(manager.IsTemplateReady(lamp));                    // unused: back to a plug by the load
    EXPECT_TRUE(manager.IsTemplateReady(scenery));                  // temporary templates are left alone
    EXPECT_EQ(manager.GetTemplate(crate)->GetReferenceCount(), 0);  // the holds are given back
    // The console is flushed before its lines are read, so that the message is among them.
    console.Flush();
    bool reported = false;
    for (int i = 0; i < console.GetLineCount(); ++i) {
      reported |= std::string(console.GetLine(i)) == "Error - ChunkSaver cannot find template: Barrel";
    }
    EXPECT_TRUE(reported);
    delete gObjectManager;  // its root holds this manager's "Null" template
  }
  gFileSystem->UnmountDirectory("templates");
  // The console and the log settings are locals of this test, so the globals must let go of them
  // before it returns.
  gConsole = nullptr;
  SetLogSettings(nullptr);
}

}  // namespace
