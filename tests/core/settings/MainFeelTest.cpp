/*
 * Checks how the main settings group turns folder texts into paths: plain names are joined to the
 * main data folder, absolute ones stand alone, and a path too long for the result comes back empty
 * with a log line. Some getters share a result buffer, so a returned pointer is good until the
 * next such call.
 */
#include "core/settings/MainFeel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/core/settings/SettingsFixture.h"

namespace {

using Directories = test::SettingsFixture;

void Set(char (&member)[CMainFeel::kFolderSize], const char* text) {
  std::snprintf(member, sizeof member, "%s", text);
}

TEST_F(Directories, FoldersResolveUnderTheMainFolderUnlessAbsolute) {
  Set(gMainFeel->Main_data_directory, "D:\\Data");
  struct Case {
    const char* folder;
    const char* resolved;
  };
  // Two leading backslashes, a leading slash or a drive letter make a folder absolute. One leading
  // backslash does not, so that case is joined and shows two in a row.
  const Case cases[] = {
      {"Templates", "D:\\Data\\Templates"},       {"E:\\T", "E:\\T"},
      {"\\\\server\\share", "\\\\server\\share"}, {"/srv/game/templates", "/srv/game/templates"},
      {"\\single", "D:\\Data\\\\single"},
  };
  for (const Case& c : cases) {
    Set(gMainFeel->Templates_directory, c.folder);
    EXPECT_STREQ(gMainFeel->GetTemplatesDirectory(), c.resolved) << c.folder;
  }
  Set(gMainFeel->Main_data_directory, ".");
  EXPECT_STREQ(gMainFeel->MakeDataPath("globals.zap", false), ".\\globals.zap");
}

TEST_F(Directories, TheCompressedTexturesFolderKeepsItsOwnBuffer) {
  const char* compressed = gMainFeel->GetCompressedTexturesDirectory();
  const char* templates = gMainFeel->GetTemplatesDirectory();
  const std::string templatesCopy = templates;
  const char* scenes = gMainFeel->GetScenesDirectory();
  EXPECT_STREQ(compressed, ".\\Compressed Textures");
  EXPECT_STREQ(scenes, ".\\Scenes");
  EXPECT_EQ(templates, scenes);  // the shared buffer was overwritten
  EXPECT_EQ(templatesCopy, ".\\Templates");
}

TEST_F(Directories, APathTooLongForTheResultIsRefused) {
  // 259 characters and a terminator just fill the member; with the 8 characters of the main folder
  // and its backslash in front, the path would need 267.
  const std::string longFolder(259, 'f');
  Set(gMainFeel->Main_data_directory, "D:\\Data");
  Set(gMainFeel->Templates_directory, longFolder.c_str());
  EXPECT_STREQ(gMainFeel->GetTemplatesDirectory(), "");
  EXPECT_TRUE(Logged("Path too long, refused: D:\\Data\\" + longFolder));
  // A folder text filled to its capacity has no terminator and is still read safely.
  std::memset(gMainFeel->Sounds_directory, 'a', sizeof gMainFeel->Sounds_directory);
  // The colon makes the text absolute, so it comes back unjoined at its full 260 characters.
  gMainFeel->Sounds_directory[1] = ':';
  EXPECT_EQ(std::string(gMainFeel->GetSoundsDirectory()), std::string("a:") + std::string(258, 'a'));
}

}  // namespace
