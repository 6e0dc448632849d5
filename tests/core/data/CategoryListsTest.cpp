/*
 * Tests the category lists, which Load builds from built-in defaults and then extends with the
 * lines of Categories.set. Each test puts the file, or none, into a directory mounted as
 * "globals", sets the global engine mode where it matters, calls Load and looks at the lists by
 * their category index. The mode decides what a missing file means: the game goes on with the
 * defaults, while the other modes tried here create the file or end the program. The last test
 * runs in a child process, because there Load does not return.
 */
#include "core/data/CategoryLists.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/log/ProcessInfo.h"
#include "core/storage/FileSystem.h"
#include "platform/window/MessageBox.h"
#include "tests/core/storage/StorageFixture.h"

namespace {

namespace fs = std::filesystem;

class Categories : public test::StorageFixture {
 protected:
  void SetUp() override {
    StorageFixture::SetUp();
    fs::create_directories(Path("data"));
    ASSERT_TRUE(fs_.MountDirectory("globals", Path("data").c_str()));
  }
  // The engine mode is a global that the tests change, so it is put back for whichever test runs
  // next.
  void TearDown() override {
    gEngineMode = ENGINE_LOCAL_GAME;
    StorageFixture::TearDown();
  }
  // A value can be null, and a std::string must not be made from a null pointer, so such a value
  // is shown as "<null>".
  std::vector<std::string> Values(int list) const {
    std::vector<std::string> out;
    const CCategoryList& values = lists_.GetList(list);
    for (int i = 0; i < values.GetCount(); ++i)
      out.push_back(values.GetValue(i) ? values.GetValue(i) : "<null>");
    return out;
  }

  CCategoryLists lists_;
};

using Texts = std::vector<std::string>;

TEST_F(Categories, OutsideTheGameAMissingFileIsMadeAndTheDefaultsStand) {
  gEngineMode = ENGINE_LOCAL_EDITOR;
  lists_.Load();
  // The new file has just a comment line. It adds nothing, which is why the attitudes below are
  // still empty.
  EXPECT_EQ(test::ReadFile(Path("data/Categories.set")), "; E - attitudes\r\n");
  ASSERT_EQ(lists_.GetListCount(), 11);
  EXPECT_EQ(lists_.GetList(CATEGORY_WEAPON_TYPES).GetCount(), 16);
  EXPECT_EQ(lists_.GetList(CATEGORY_STANDARD_ANIMATIONS).GetCount(), 217);
  EXPECT_EQ(lists_.GetList(CATEGORY_ATTITUDES).GetCount(), 0);
  // With 217 values, 216 is the last index.
  EXPECT_STREQ(lists_.GetList(CATEGORY_STANDARD_ANIMATIONS).GetValue(216), "Body-Pull-Catch");
  EXPECT_STREQ(lists_.GetList(CATEGORY_STANDARD_ANIMATIONS).GetValue(73), "Attack-w/o-ammo");
  EXPECT_STREQ(lists_.GetList(CATEGORY_LOADING_SCREENS_ALT).GetName(), "Loading screens (alt)");
  EXPECT_EQ(lists_.GetList(CATEGORY_LOADING_SCREENS).GetLetter(), 'e');
  EXPECT_EQ(Values(CATEGORY_CONDITIONAL_OPERATORS), (Texts{"<", "<=", "=", ">=", ">", "=/="}));
  // A second Load builds the same eleven lists.
  lists_.Load();
  // If Load added to what was there, this would be 22 lists; it has to start afresh each time.
  EXPECT_EQ(lists_.GetListCount(), 11);
  EXPECT_EQ(lists_.GetList(CATEGORY_WEAPON_TYPES).GetCount(), 16);
}

TEST_F(Categories, TheGameNeitherMakesTheFileNorNeedsIt) {
  gEngineMode = ENGINE_LOCAL_GAME;
  lists_.Load();
  EXPECT_FALSE(fs::exists(Path("data/Categories.set")));
  EXPECT_EQ(lists_.GetListCount(), 11);
}

TEST_F(Categories, FileLinesAppendAfterTheDefaults) {
  // The first character picks the list, the second is skipped and the last before the line end is
  // dropped, whatever it is. So "W Katana!" gives "Katana", but "W Katana" gives "Katan". "Exy"
  // has nothing left and adds a null value, while "Ex" is too short and adds none. An unknown
  // letter such as Z is ignored.
  Put("data/Categories.set",
      "; E - attitudes\r\n"
      "W Katana!\r\n"
      "W Katana\r\n"
      "Exy\r\n"
      "E Friendly.\r\n"
      "e Fade.\n"
      "Ex\r\n"
      "\r\n"
      "Z Unknown.\r\n"
      "D Fire \r\n");
  lists_.Load();
  // The 16 defaults and two lines from the file; repeated or similar names are not merged.
  EXPECT_EQ(lists_.GetList(CATEGORY_WEAPON_TYPES).GetCount(), 18);
  EXPECT_STREQ(lists_.GetList(CATEGORY_WEAPON_TYPES).GetValue(16), "Katana");
  EXPECT_STREQ(lists_.GetList(CATEGORY_WEAPON_TYPES).GetValue(17), "Katan");
  EXPECT_EQ(Values(CATEGORY_ATTITUDES), (Texts{"<null>", "Friendly"}));
  // Letters are case-sensitive: "e" is the loading screens and "E" the attitudes. This line also
  // ends in a bare line feed, which is accepted like the longer ending.
  EXPECT_EQ(Values(CATEGORY_LOADING_SCREENS), (Texts{"None", "Simple", "Tease", "Hit-and-Hide", "Fade"}));
  EXPECT_EQ(Values(CATEGORY_DAMAGE_EFFECT_TYPES), (Texts{"Standard", "Fire"}));
}

TEST_F(Categories, FindingAndCopyingValues) {
  Put("data/Categories.set", "E Friendly.\r\nExy\r\n");
  lists_.Load();
  EXPECT_EQ(lists_.FindValue(CATEGORY_WEAPON_TYPES, "Pistol"), 7);
  // Case matters in the search, and 0 is the answer for a value that is not found.
  EXPECT_EQ(lists_.FindValue(CATEGORY_WEAPON_TYPES, "pistol"), 0);
  EXPECT_EQ(lists_.FindValue(CATEGORY_WEAPON_TYPES, "Unarmed"), 0);
  // "Friendly" is the first value of its list, so this 0 is a real hit. The answer alone does not
  // tell it from a miss.
  EXPECT_EQ(lists_.FindValue(CATEGORY_ATTITUDES, "Friendly"), 0);
  EXPECT_EQ(lists_.FindValue(CATEGORY_ATTITUDES, ""), 0);  // a null value never matches
  EXPECT_EQ(lists_.FindValue(-1, "Pistol"), 0);
  EXPECT_EQ(lists_.FindValue(40, "Pistol"), 0);

  // Room for seven characters and the closing zero, so "Pistol" fits and a longer name is cut.
  char buffer[8];
  EXPECT_TRUE(lists_.GetValue(CATEGORY_WEAPON_TYPES, 7, buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "Pistol");
  EXPECT_TRUE(lists_.GetValue(CATEGORY_WEAPON_TYPES, 12, buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "Throwab");  // cut to the buffer
  // Index 1 is the null value made by "Exy". It exists, so the call succeeds with an empty text,
  // whereas index 16 below is past the end and fails, with the buffer emptied too.
  EXPECT_TRUE(lists_.GetValue(CATEGORY_ATTITUDES, 1, buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "");
  EXPECT_FALSE(lists_.GetValue(CATEGORY_WEAPON_TYPES, 16, buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "");
  EXPECT_FALSE(lists_.GetValue(CATEGORY_WEAPON_TYPES, -1, buffer, sizeof buffer));
  EXPECT_FALSE(lists_.GetValue(-1, 0, buffer, sizeof buffer));
  EXPECT_FALSE(lists_.GetValue(99, 0, buffer, sizeof buffer));
}

TEST_F(Categories, AFileThatCannotBeMadeEndsTheProgramAsAFailure) {
  // In this style the child process runs the test again from its start instead of going on from a
  // fork, so the set-up before EXPECT_EXIT is executed there as well.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Only an archive under "globals": nothing can be written there.
  fs_.UnmountDirectory("globals");
  ASSERT_TRUE(test::WriteZip(Path("g.zip"), {{"other.txt", "x"}}));
  ASSERT_TRUE(fs_.MountArchive("globals", Path("g.zip").c_str()));
  // Any mode in which a missing file has to be created would do; in the local game Load would
  // simply return.
  gEngineMode = ENGINE_LOCAL_AGENT;
  EXPECT_EXIT(
      {
        platform::SetMessageBoxHandler([](const char* text, const char* caption, uint32_t flags) {
          // EXPECT_EXIT matches its pattern against the child's stderr, so the box's caption, text
          // and flags are printed there.
          std::fprintf(stderr, "box %s: %s (%u)\n", caption, text, flags);
          return platform::IDOK;
        });
        lists_.Load();
      },
      ::testing::ExitedWithCode(1),
      "box Error: Cannot create Categories.set file. Press OK to abort program \\(4096\\)");
}

}  // namespace
