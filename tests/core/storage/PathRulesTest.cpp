/*
 * Checks the path rules mostly through tables: each row holds an input and its expected result,
 * and a loop runs the code on every row. The free helpers are called directly, while joining paths
 * and finding drive roots go through CFileSystem. Failure messages in the loops carry the row's
 * input, since the line number is the same for all rows.
 */
#include "core/storage/PathRules.h"

#include <gtest/gtest.h>

#include <string>

#include "core/storage/FileSystem.h"

namespace {

TEST(PathRules, CaseInsensitiveLessFoldsLettersAndPutsPrefixesFirst) {
  EXPECT_TRUE(CaseInsensitiveLess("abc", "ABD"));
  EXPECT_FALSE(CaseInsensitiveLess("ABD", "abc"));
  EXPECT_TRUE(CaseInsensitiveLess("ab", "abc"));
  // Names that differ only in case are less in neither direction, so an ordered container using
  // this comparison would treat them as one key.
  EXPECT_FALSE(CaseInsensitiveLess("Abc", "aBC"));
  EXPECT_FALSE(CaseInsensitiveLess("aBC", "Abc"));
  // Folding goes to lower case: "_" (0x5F) sorts before "a" but after "Z"'s raw value.
  EXPECT_TRUE(CaseInsensitiveLess("_", "A"));
  // Bytes above 0x7F compare as unsigned.
  EXPECT_TRUE(CaseInsensitiveLess("z", "\xE9"));
  EXPECT_TRUE(CaseInsensitiveEqual("Textures\\A.TGA", "textures\\a.tga"));
}

struct MakePathCase {
  const char* name;
  const char* extension;
  const char* mount;
  const char* expected;
};

TEST(PathRules, MakePathJoinsMountNameAndExtension) {
  // Joining leaves one separator between mount and name and one dot before the extension,
  // whichever side brings them: "name." with "txt" gives "name.txt". A mount made only of
  // separators adds just those the name lacks: "srv" under two backslashes gets both, while a name
  // that already starts with two stays as it is.
  const MakePathCase cases[] = {
      {"a/b", "tga", "textures", "textures\\a\\b.tga"},
      {"C:\\x\\f", ".txt", nullptr, "C:\\x\\f.txt"},
      {"\\a.txt", nullptr, "globals\\", "globals\\a.txt"},
      {"\\a.txt", nullptr, "globals/", "globals\\a.txt"},
      {"a/b/", nullptr, nullptr, "a\\b"},
      {"name.", "txt", "m", "m\\name.txt"},
      {"\\\\srv\\x", nullptr, "\\\\", "\\\\srv\\x"},
      {"\\\\srv\\x", nullptr, "\\", "\\\\srv\\x"},
      {"srv", nullptr, "\\\\", "\\\\srv"},
      {"keybinds", "bin", "locals", "locals\\keybinds.bin"},
      {"freespacemap.data", nullptr, "scenes\\level1", "scenes\\level1\\freespacemap.data"},
      {"tmp/x", nullptr, "/", "\\tmp\\x"},
      // An empty extension or mount adds nothing.
      {"a", "", "", "a"},
  };
  for (const MakePathCase& c : cases) {
    EXPECT_EQ(CFileSystem::MakePath(c.name, c.extension, c.mount), c.expected)
        << c.name << " " << (c.extension ? c.extension : "-") << " " << (c.mount ? c.mount : "-");
  }
}

struct NormaliseCase {
  const char* path;
  // Length of the leading part that folding must leave whole; with 4, "C:\d" is protected.
  size_t root;
  bool ok;
  const char* expected;  // when ok
};

TEST(PathRules, NormalisePathFoldsStepsAndGuardsTheRoot) {
  // A ".." removes the folder before it only if a separator follows the dots and another stands
  // before that folder, so "C:\d\.." and "a\..\b" stay unchanged. In "\r\a\..\..\x" with root 2
  // the first step up removes "\a"; the second would remove "\r", which lies within the root, so
  // the call fails.
  const NormaliseCase cases[] = {
      {"C:\\d\\a\\.\\b\\..\\c", 0, true, "C:\\d\\a\\c"},
      {"C:\\d\\..\\x", 4, false, nullptr},
      {"C:\\d\\..", 4, true, "C:\\d\\.."},
      {"a\\..\\b", 0, true, "a\\..\\b"},
      {"\\x\\..\\y", 0, true, "\\y"},
      {"\\.\\x", 0, true, "x"},
      {".\\x", 0, true, "x"},
      {".\\x", 1, false, nullptr},
      {"\\r\\a\\..\\..\\x", 2, false, nullptr},
      {"\\root\\a\\b\\..\\..\\x", 5, true, "\\root\\x"},
      {"\\root\\..\\..\\x", 0, true, "\\..\\x"},
      {"a\\..\\..\\b", 0, true, "a\\..\\..\\b"},
      {"\\root\\.\\.\\x", 5, true, "\\root\\x"},
  };
  for (const NormaliseCase& c : cases) {
    std::string path = c.path;
    EXPECT_EQ(NormalisePath(path, c.root), c.ok) << c.path;
    // After a refusal only the return value is checked; the content of the path is left open.
    if (c.ok) {
      EXPECT_EQ(path, c.expected) << c.path;
    }
  }
}

struct WildcardCase {
  const char* name;
  const char* pattern;
  bool matches;
};

TEST(PathRules, WildcardMatchTable) {
  // A star must be able to stretch past its first fit: in "abcbc" against "a*c" the first "c"
  // leaves "bc" over, so the star has to take "bcb". "*.*" has no special meaning and needs a real
  // dot, and "?" takes exactly one character.
  const WildcardCase cases[] = {
      {"A.TGA", "*.tga", true},
      {"a.b.tga", "*.tga", true},
      {"a.b.TGA", "*.tga", true},
      {"a.tg", "*.tga", false},
      {"abc", "*.*", false},
      {"a.b", "*.*", true},
      {"ABC", "a?c", true},
      {"ac", "a?c", false},
      {"anything at all", "*", true},
      {"", "*", true},
      {"a", "a*", true},
      {"abcbc", "a*c", true},
      {"abcbd", "a*c", false},
      {"xaxb", "*a*b", true},
      {"ab", "*a*b", true},
      {"aab", "*ab", true},
      {"abab", "*ab", true},
      {"aXa", "*a", true},
      {"", "", true},
      {"a", "", false},
      {"abc", "abc", true},
      {"abc", "ab", false},
      {"ab", "abc", false},
      {"mesh_01.xsi", "mesh_??.xsi", true},
      {"mesh_1.xsi", "mesh_??.xsi", false},
      // The name runs out while a literal is still wanted: no match, even after a star.
      {"a", "a*b", false},
      {"abc", "abc*.txt", false},
      {"abc.txt", "abc*.txt", true},
  };
  for (const WildcardCase& c : cases) {
    EXPECT_EQ(WildcardMatch(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
  }
}

TEST(PathRules, SmallHelpers) {
  EXPECT_EQ(CountLeadingSeparators("\\/\\a\\b"), 3u);
  EXPECT_EQ(CountLeadingSeparators("a\\"), 0u);
  std::string name = "globals\\";
  TrimMountName(name);
  EXPECT_EQ(name, "globals");
  TrimMountName(name);
  EXPECT_EQ(name, "globals");
  name = "x//";
  TrimMountName(name);
  // One call takes off a single separator, so the second slash of "x//" stays.
  EXPECT_EQ(name, "x/");
  std::string text = "a/b/c";
  ReplaceChar(text, '/', '\\');
  EXPECT_EQ(text, "a\\b\\c");
}

TEST(PathRules, GetDriveRootKnowsDrivesUncAndLinuxPaths) {
  CFileSystem fs;
  // Only the drives listed here count as absolute, which is why "E:\x" has no root below.
  fs.SetLocalDrives({"C:\\", "D:\\"});
  struct Case {
    const char* path;
    const char* root;  // null: not absolute
  };
  const Case cases[] = {
      {"c:\\games", "C:"},
      {"C:", "C:"},
      {"d:\\x\\y", "D:"},
      {"C:x", nullptr},
      {"games\\x", nullptr},
      {"E:\\x", nullptr},
      {"\\\\srv\\share\\dir\\f", "\\\\srv\\share\\dir"},
      {"\\\\srv", "\\\\srv"},
      {"\\\\s\\share", nullptr},
      {"/home/x", ""},
      {"\\home\\x", ""},
  };
  for (const Case& c : cases) {
    const auto root = fs.GetDriveRoot(c.path);
    if (!c.root) {
      EXPECT_FALSE(root.has_value()) << c.path;
    } else {
      // This has to stop the test, because the next line dereferences the optional. An empty root
      // is still a value: "/home/x" is absolute with root "".
      ASSERT_TRUE(root.has_value()) << c.path;
      EXPECT_EQ(*root, c.root) << c.path;
    }
  }
  // Without configured drives, drive letters are not absolute on Linux.
  CFileSystem bare;
  EXPECT_FALSE(bare.GetDriveRoot("C:\\x").has_value());
}

}  // namespace
