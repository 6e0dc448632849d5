// Template files: reading and writing the ".tmpdata" text, the group block and the group file, the
// backup copy, the time stamp, cut and damaged files, the defaults of the kinds, renaming, duplicating
// and saving a hierarchy as a group template.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "scene/templates/GroupTemplate.h"
#include "scene/templates/TemplateKinds.h"
#include "scene/templates/TemplateManager.h"
#include "tests/scene/TemplateFixture.h"

namespace {

using TemplateFile = test::TemplateFixture;

// The text is built to differ from what a write produces: Format_version 2 comes back as 3,
// Unknown_property is dropped, and Blending_time is absent so that its default shows. Tests
// compare this constant with whole files, so a change in spacing or in the last newline counts,
// and a changed value must also be changed in the expectations.
const char* const kCrate =
    "template\n"
    "    Type 2\n"
    "    Name Crate\n"
    "    Version 4\n"
    "    Format_version 2\n"
    "    Last_modified 20030512\n"
    "    Sound_range 350.000000\n"
    "    Unknown_property 7 8 9\n"
    "    Unique 1\n"
    "    LUA_class CCrate\n"
    "  end-variables\n"
    "begin-grouping-template\n"
    "group-template-file crate.group\n"
    "end-grouping-template\n";

// The leading empty line, the quotes and the percent sign must all survive a round trip. Text with
// "100% oak" would come out altered if it were ever used as a printf format instead of being
// written as plain data.
const char* const kCrateGroup =
    "\n"
    "  based-on-template Null\n"
    "  variables\n"
    "    Name lid\n"
    "    LUA_initializer self:Say(\"100% oak\")\n"
    "  end-variables\n";

// The time stamp the template keeps for a file: its mtime in UTC with milliseconds.
std::string StampOf(const std::filesystem::path& path) {
  // The word struct is needed because stat is also the name of the function called on the next
  // line.
  struct stat info {};
  // A file that cannot be examined gives an empty string, which IsStampText rejects because its
  // first number is empty.
  if (stat(path.c_str(), &info) != 0) return "";
  std::tm utc{};
  // UTC keeps the expected stamp independent of the time zone of the machine that runs the test.
  gmtime_r(&info.st_mtim.tv_sec, &utc);
  char text[64];
  // tm_year counts from 1900 and tm_mon from 0, hence the two additions. Plain %d pads nothing, so
  // 5 March 2003 starts "2003-3-5-". The division cuts nanoseconds down to whole milliseconds:
  // 7999999 gives 7, not 8.
  std::snprintf(text, sizeof text, "%d-%d-%d-%d-%d-%d-%d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(info.st_mtim.tv_nsec / 1000000));
  return text;
}

// Seven numbers joined by '-', none with a leading zero.
bool IsStampText(const std::string& text) {
  int numbers = 0;
  size_t start = 0;
  // The comparison is <= so that a trailing '-' is caught: for "1-" the second turn starts at 2,
  // equal to the size, finds an empty piece and fails. After the last piece start becomes size +
  // 1, which ends the loop.
  while (start <= text.size()) {
    size_t end = text.find('-', start);
    if (end == std::string::npos) end = text.size();
    const std::string number = text.substr(start, end - start);
    // An empty piece comes from an empty text, a doubled '-' or one at either end, so a negative
    // number fails here too.
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
    // A single "0" is valid, as for the hour at midnight, while "05" is not.
    if (number.size() > 1 && number[0] == '0') return false;
    ++numbers;
    start = end + 1;
  }
  return numbers == 7;
}

TEST_F(TemplateFile, ACrateWithAGroupLoadsAndIsWrittenBackHeadFirstWithItsGroupAndABackup) {
  PutTemplate("props/crate.tmpdata", kCrate);
  PutTemplate("props/crate.group", kCrateGroup);
  Manager().ScanTemplates("Templates", false);
  // The lookup takes the bare file name, without folder or extension; the name inside the file is
  // "Crate", with a capital.
  const int32_t index = Manager().FindTemplateByFileName("crate");
  ASSERT_EQ(index, 17);
  CBaseTemplate* crate = Manager().GetTemplate(index);
  ASSERT_NE(crate, nullptr);
  EXPECT_STREQ(crate->GetClassName(), "CGroupTemplate");
  EXPECT_TRUE(crate->IsLoaded());
  EXPECT_STREQ(crate->Name, "Crate");
  EXPECT_EQ(crate->Version, 4);
  EXPECT_EQ(crate->Format_version, 2);
  EXPECT_FLOAT_EQ(crate->Sound_range, 350.0f);
  EXPECT_FLOAT_EQ(crate->Blending_time, 0.5f);  // missing from the file: the default
  EXPECT_EQ(crate->Unique, CBaseTemplate::UNIQUE_ONE_INSTANCE);
  EXPECT_STREQ(crate->LUA_class.c_str(), "CCrate");
  EXPECT_STREQ(crate->Last_modified, "20030512");
  // This has to stop the test on null, because the next line builds a std::string from the
  // pointer.
  ASSERT_NE(crate->GetGroupText(), nullptr);
  EXPECT_EQ(std::string(crate->GetGroupText()), kCrateGroup);
  // The block names only "crate.group"; the folder in front of it is the template's own. Stored
  // paths use backslashes, while the test reaches the same files on disk with forward slashes.
  EXPECT_STREQ(crate->GetGroupFilePath(), "Templates\\props\\crate.group");
  // The stamp has to be taken before WriteData, which replaces the file and with it the
  // modification time.
  const std::string stamp = StampOf(dir_ / "Templates/props/crate.tmpdata");
  EXPECT_EQ(std::string(crate->GetTimeStampText()), stamp);
  EXPECT_TRUE(IsStampText(stamp)) << stamp;
  EXPECT_TRUE(LoggedPart("Loading template crate (internal name: Crate)"));

  crate->WriteData();
  const std::vector<std::string> lines = FileLines("Templates/props/crate.tmpdata");
  // Stops the test before the iterator ranges and lines[5] below could reach outside a short
  // vector.
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5),
            (std::vector<std::string>{"template", "    Type 2", "    Name Crate", "    Version 4",
                                      "    Format_version 3"}));
  EXPECT_EQ(lines[5], "    Last_modified 20030512");  // kept as read
  EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
            (std::vector<std::string>{"  end-variables", "begin-grouping-template",
                                      "group-template-file crate.group", "end-grouping-template"}));
  // The searches below include the line breaks on both sides, so only a complete line matches:
  // "Unique 10" would not pass for "Unique 1".
  const std::string written = test::ReadFile(dir_ / "Templates/props/crate.tmpdata");
  EXPECT_NE(written.find("\n    Unique 1\n"), std::string::npos);  // an enumeration by its index
  EXPECT_NE(written.find("\n    TemporaryTemplate 0\n"), std::string::npos);
  EXPECT_EQ(written.find("Object_template_properties"), std::string::npos);  // group headings unwritten
  EXPECT_EQ(written.find("Unknown_property"), std::string::npos);
  EXPECT_EQ(test::ReadFile(dir_ / "Templates/props/crate.group"), kCrateGroup);  // verbatim, % and all
  // The backup holds the text as it was before the write, under the same relative path inside
  // Backup.
  EXPECT_EQ(test::ReadFile(dir_ / "Backup/Templates/props/crate.tmpdata"), kCrate);
  // Writing also brings the template in memory up to date: its format version and its time stamp
  // now match the new file.
  EXPECT_EQ(crate->Format_version, 3);
  EXPECT_EQ(std::string(crate->GetTimeStampText()), StampOf(dir_ / "Templates/props/crate.tmpdata"));

  // What was written reads back the same.
  Manager().UnloadTemplate(index);
  // The slot outlives the unloading, so the same index loads the template again, this time from
  // the written file. The pointer is fetched anew instead of going on with crate.
  CBaseTemplate* again = Manager().GetTemplate(index);
  EXPECT_EQ(again->Format_version, 3);
  EXPECT_FLOAT_EQ(again->Sound_range, 350.0f);
  EXPECT_EQ(std::string(again->GetGroupText()), kCrateGroup);
}

TEST_F(TemplateFile, TheGroupBlockOpensWithTheExactWordAndItsOtherWordsInAnyCase) {
  struct CCase {
    const char* name;
    const char* block;
    bool grouped;
  };
  // Only the opening word is case-sensitive: "Begin-" leaves the template without a group, while
  // the two later words match in mixed case. The end of the file closes an open block as well as
  // the end word does, but a block that names no file gives no group.
  const CCase cases[] = {
      {"exact", "begin-grouping-template\ngroup-template-file crate.group\nend-grouping-template\n", true},
      {"mixed", "begin-grouping-template\nGroup-Template-File crate.group\nEND-grouping-Template\n", true},
      {"capital", "Begin-grouping-template\ngroup-template-file crate.group\nend-grouping-template\n", false},
      {"unended", "begin-grouping-template\ngroup-template-file crate.group\n", true},
      {"unnamed", "begin-grouping-template\ngroup-template-file\n", false},
  };
  PutTemplate("other/crate.group", kCrateGroup);  // read from the template's own folder only
  for (const CCase& c : cases) {
    // Every case gets a folder of its own with a readable group file in it, so a missing group can
    // only come from the wording of the block.
    PutTemplate(std::string(c.name) + "/crate.group", kCrateGroup);
    PutTemplate(std::string(c.name) + "/box.tmpdata", TemplateText(c.name) + c.block);
    // The joined path is a temporary string that lives until the whole statement is done, so
    // c_str() stays valid during the call.
    const int32_t index = Manager().RegisterTemplateFile(
        ("Templates\\" + std::string(c.name) + "\\box.tmpdata").c_str(), false);
    CBaseTemplate* box = Manager().GetTemplate(index);
    ASSERT_NE(box, nullptr) << c.name;
    EXPECT_TRUE(box->IsLoaded()) << c.name;
    EXPECT_EQ(box->GetGroupText() != nullptr, c.grouped) << c.name;
    if (c.grouped) {
      EXPECT_EQ(std::string(box->GetGroupText()), kCrateGroup) << c.name;
    }
  }
}

TEST_F(TemplateFile, AMissingGroupFileIsLoggedAndTheTemplateKeepsItsPath) {
  PutTemplate("lonely.tmpdata", TemplateText("Lonely") +
                                    "begin-grouping-template\ngroup-template-file gone.group\n"
                                    "end-grouping-template\n");
  CBaseTemplate* lonely =
      Manager().GetTemplate(Manager().RegisterTemplateFile("Templates\\lonely.tmpdata", false));
  ASSERT_NE(lonely, nullptr);
  EXPECT_TRUE(lonely->IsLoaded());
  EXPECT_EQ(lonely->GetGroupText(), nullptr);
  // The path is put together from the template's folder and the name in the block even though
  // nothing could be read there.
  EXPECT_STREQ(lonely->GetGroupFilePath(), "Templates\\gone.group");
  EXPECT_TRUE(Logged("Template Lonely: its group file Templates\\gone.group cannot be read"));
  // Without group text no group block and no group file are written.
  lonely->WriteData();
  EXPECT_EQ(FileLines("Templates/lonely.tmpdata").back(), "  end-variables");
  // Both possible names are checked: one that follows the template's file and one that the block
  // gave.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "Templates/lonely.group"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "Templates/gone.group"));
}

TEST_F(TemplateFile, ACutOrOverlongFileKeepsWhatWasReadWithinEveryField) {
  const std::string longName(90, 'q');
  const std::string longStamp(70, '7');
  // Name occurs twice and the later line wins, so the 90 letters replace "Cut". The text stops in
  // the middle of a key, with no line break and no end-variables; the complete Sound_range line
  // before it must still count.
  PutTemplate("cut.tmpdata", "template\n    Type 2\n    Name Cut\n    Version 1\n    Name " + longName +
                                 "\n    Last_modified " + longStamp +
                                 "\n    Sound_range 12.5\n    Blending_ti");
  const int32_t index = Manager().RegisterTemplateFile("Templates\\cut.tmpdata", false);
  CBaseTemplate* cut = Manager().GetTemplate(index);
  ASSERT_NE(cut, nullptr);
  EXPECT_TRUE(cut->IsLoaded());
  EXPECT_FLOAT_EQ(cut->Sound_range, 12.5f);
  // Of the 90 letters 60 are kept, at indices 0 to 59, which puts the terminator at index 60.
  // Last_modified is cut in the same way, from 70 characters to 40.
  EXPECT_EQ(std::string(cut->Name), longName.substr(0, 60));
  EXPECT_EQ(cut->Name[60], '\0');
  EXPECT_EQ(std::string(cut->Last_modified), longStamp.substr(0, 40));
  EXPECT_TRUE(
      Logged("Template file Templates\\cut.tmpdata ends before end-variables: what was read is kept"));
  EXPECT_FALSE(LoggedPart("Template [cut] ma jeden"));  // digits only: a sound Last_modified
  // A Last_modified that is not all letters and digits is reported, once.
  PutTemplate("dated.tmpdata", TemplateText("Dated", 2, "    Last_modified 12.05.2003 by somebody\n"));
  Manager().GetTemplate(Manager().RegisterTemplateFile("Templates\\dated.tmpdata", false));
  int warnings = 0;
  // Whole lines are counted instead of asking whether the message was logged, since a second
  // report would otherwise go unnoticed. The brackets hold the file name "dated", not the internal
  // name "Dated".
  for (const std::string& line : Lines()) {
    warnings +=
        line == "Template [dated] ma jeden z parametrow do dupy. Prosze zapisac ten template jeszcze raz.";
  }
  EXPECT_EQ(warnings, 1);
  // Without Format_version a file reads as 0.
  PutTemplate("old.tmpdata", TemplateText("Old"));
  EXPECT_EQ(
      Manager().GetTemplate(Manager().RegisterTemplateFile("Templates\\old.tmpdata", false))->Format_version,
      0);
}

TEST_F(TemplateFile, EachKindAddsTheBitsOfItsClassChainAndItsDefaultsAndIsLoadedWithoutAFile) {
  struct CCase {
    // The code is what the caller registers; the type is what the finished template reports, which
    // may hold more bits.
    int32_t code;
    int32_t type;
    Vector colour;
    bool loadedWithFile;  // loaded at once even when it has a file
    bool helper;
  };
  // Most rows gain the bit 2 from their class chain: 512 becomes 512 + 2 = 514, and 1536, which is
  // 1024 + 512, becomes 1538. The codes 129, 131072 and 134217728 stay as they are, and 2 already
  // has the bit.
  const CCase cases[] = {
      {2, 2, {0.8f, 0.2f, 0.4f, 1.0f}, false, true},
      {129, 129, {0.7f, 0.0f, 0.0f, 1.0f}, false, true},
      {512, 514, {0.0f, 0.5f, 0.0f, 1.0f}, false, true},
      {1536, 1538, {0.0f, 0.5f, 0.0f, 1.0f}, false, true},
      {536871424, 536871426, {1.0f, 0.0f, 1.0f, 1.0f}, false, true},
      {2048, 2050, {0.0f, 0.5f, 0.7f, 1.0f}, false, true},
      {32768, 32770, {0.7f, 0.0f, 0.7f, 1.0f}, false, true},
      {16384, 16386, {1.0f, 0.0f, 0.0f, 1.0f}, false, true},
      {65536, 65538, {0.1f, 0.1f, 1.0f, 1.0f}, false, true},
      {131072, 131072, {0.1f, 0.1f, 1.0f, 1.0f}, true, false},
      {134217728, 134217728, {1.0f, 0.0f, 1.0f, 1.0f}, false, false},
  };
  for (const CCase& c : cases) {
    // The test puts no file at this path, so the template's loaded state shows what registering
    // alone does. The same path serves every kind in turn.
    CBaseTemplate* withFile = Manager().RegisterTemplate(c.code, "WithFile", "Templates\\x.tmpdata");
    CBaseTemplate* without = Manager().RegisterTemplate(c.code, "Without", nullptr);
    ASSERT_NE(withFile, nullptr) << c.code;
    ASSERT_NE(without, nullptr) << c.code;
    EXPECT_EQ(without->GetType(), c.type) << c.code;
    // Exact comparison works here because the colours are plain constants that no arithmetic has
    // rounded.
    EXPECT_EQ(without->Wireframe_color.x, c.colour.x) << c.code;
    EXPECT_EQ(without->Wireframe_color.y, c.colour.y) << c.code;
    EXPECT_EQ(without->Wireframe_color.z, c.colour.z) << c.code;
    EXPECT_TRUE(without->IsLoaded()) << c.code;
    EXPECT_EQ(withFile->IsLoaded(), c.loadedWithFile) << c.code;
    EXPECT_EQ(without->IsHelperTemplate(), c.helper) << c.code;
    EXPECT_FLOAT_EQ(without->Sound_range, 200.0f);
    EXPECT_FLOAT_EQ(without->Sound_small_range_in_perc, 10.0f);
    EXPECT_FLOAT_EQ(without->Speech_volume_multiplicator, 1.0f);
    EXPECT_FLOAT_EQ(without->Blending_value, 0.5f);
  }
  auto* box = static_cast<CTestBoxTemplate*>(Manager().RegisterTemplate(512, "Box", nullptr));
  EXPECT_EQ(box->Check_for_player_only, 1);
  // One sum covers four flags: a single one that defaulted to 1 would make it nonzero.
  EXPECT_EQ(box->Sector_box + box->No_physics + box->Is_room_box + box->TestBoxBody, 0);
  auto* container = Manager().RegisterTemplate(65536, "Container", nullptr);
  EXPECT_TRUE(container->GetContainerFlag());

  // A billboard registered with a path touches no file.
  CBaseTemplate* billboard = Manager().RegisterTemplate(131072, "Board", "Templates\\board.tmpdata");
  billboard->WriteData();
  billboard->ReadData();
  EXPECT_FALSE(std::filesystem::exists(dir_ / "Templates/board.tmpdata"));
  // HasFile tells that a path was given, not that the file exists: the line above has just shown
  // that there is none.
  EXPECT_TRUE(billboard->HasFile());
}

TEST_F(TemplateFile, ATestBoxWritesItsOwnFlagsAfterTheBaseLinesAndReadsThemBack) {
  auto* box = static_cast<CTestBoxTemplate*>(
      Manager().RegisterTemplate(512, "Trigger", "Templates\\trigger.tmpdata"));
  // The default is 0, so a 1 read back later cannot be a mere default.
  box->TestBoxBody = 1;
  box->WriteData();
  const std::vector<std::string> lines = FileLines("Templates/trigger.tmpdata");
  // Seven lines cover both accesses below: lines[1] and the last six.
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[1], "    Type 514");
  const std::vector<std::string> tail(lines.end() - 6, lines.end());
  EXPECT_EQ(tail,
            (std::vector<std::string>{"    Sector_box 0", "    Check_for_player_only 1", "    No_physics 0",
                                      "    Is_room_box 0", "    TestBoxBody 1", "  end-variables"}));
  const int32_t index = Manager().RegisterTemplateFile("Templates\\trigger.tmpdata", false);
  auto* again = static_cast<CTestBoxTemplate*>(Manager().GetTemplate(index));
  ASSERT_NE(again, nullptr);
  // static_cast does not verify the class, so the name is checked before the box's own field is
  // read.
  EXPECT_STREQ(again->GetClassName(), "CTestBoxTemplate");
  EXPECT_EQ(again->TestBoxBody, 1);
}

TEST_F(TemplateFile, RenamingRefusesAnotherTemplatesPathAndMovesTheFileOtherwise) {
  PutTemplate("one.tmpdata", TemplateText("One"));
  PutTemplate("two.tmpdata", TemplateText("Two"));
  Manager().ScanTemplates("Templates", false);
  CBaseTemplate* one = Manager().GetTemplate(Manager().FindTemplateByName("One"));
  ASSERT_NE(one, nullptr);
  // A refusal must leave three things alone: the template's stored path, its own file and the file
  // of the other template.
  EXPECT_FALSE(one->RenameFile("Templates\\two.tmpdata"));
  EXPECT_STREQ(one->GetFilePath(), "Templates\\one.tmpdata");
  EXPECT_EQ(test::ReadFile(dir_ / "Templates/two.tmpdata"), TemplateText("Two"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "Templates/one.tmpdata"));

  EXPECT_TRUE(one->RenameFile("Templates\\renamed.tmpdata"));
  EXPECT_STREQ(one->GetFilePath(), "Templates\\renamed.tmpdata");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "Templates/one.tmpdata"));
  // The content is the original text to the byte, so renaming moves the file and does not write
  // the template out again.
  EXPECT_EQ(test::ReadFile(dir_ / "Templates/renamed.tmpdata"), TemplateText("One"));
  EXPECT_FALSE(one->RenameFile("Templates\\missing\\..\\..\\..\\outside.tmpdata"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "outside.tmpdata"));
  // The stored path follows successful renames only; after this second refusal it is still the one
  // set by the first success.
  EXPECT_STREQ(one->GetFilePath(), "Templates\\renamed.tmpdata");
}

TEST_F(TemplateFile, AUniqueCopyTakesTheNextFreeNameAndFileAndCarriesTheGroup) {
  PutTemplate("props/crate.tmpdata", kCrate);
  PutTemplate("props/crate.group", kCrateGroup);
  // This file occupies the file name crate-0 but is called "Other" inside, so the name "Crate-0"
  // stays free. The copy's name and its file name are therefore numbered separately and end up
  // with different suffixes.
  PutTemplate("props/crate-0.tmpdata", TemplateText("Other"));
  Manager().ScanTemplates("Templates", false);
  CBaseTemplate* crate = Manager().GetTemplate(Manager().FindTemplateByName("Crate"));
  ASSERT_NE(crate, nullptr);
  // Despite its name the method returns a new template and leaves the one it is called on under
  // its old name and path.
  CBaseTemplate* copy = crate->MakeUniqueName();
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->Name, "Crate-0");
  EXPECT_STREQ(copy->GetFilePath(), "Templates\\props\\crate-1.tmpdata");  // crate-0 is taken
  EXPECT_TRUE(copy->IsLoaded());
  EXPECT_EQ(std::string(copy->GetGroupText()), kCrateGroup);
  // The copy's group file is named after the copy's own template file, crate-1, so the two
  // templates do not share one group file.
  EXPECT_EQ(test::ReadFile(dir_ / "Templates/props/crate-1.group"), kCrateGroup);
  EXPECT_STREQ(crate->Name, "Crate");
  EXPECT_STREQ(crate->GetFilePath(), "Templates\\props\\crate.tmpdata");
  EXPECT_STREQ(crate->GetGroupFilePath(), "Templates\\props\\crate.group");
  // The source file was not even rewritten: a write would have turned its Format_version 2 into 3.
  EXPECT_EQ(test::ReadFile(dir_ / "Templates/props/crate.tmpdata"), kCrate);
}

// A scene's own template copied beside itself: the copy belongs to the scene too and goes with it.
TEST_F(TemplateFile, AUniqueCopyOfASceneTemplateIsTemporaryLikeIt) {
  PutTemplate("scene/rock.tmpdata", TemplateText("Rock"));
  PutTemplate("global.tmpdata", TemplateText("Global"));
  // The order matters: the scene folder is scanned first with the last argument true, which marks
  // its templates as temporary. The scan of the whole tree then passes the same folder again, and
  // rock must still be temporary afterwards.
  Manager().ScanTemplates("Templates\\scene", true, true);
  Manager().ScanTemplates("Templates", true);
  CBaseTemplate* rock = Manager().GetTemplate(Manager().FindTemplateByName("Rock"));
  CBaseTemplate* global = Manager().GetTemplate(Manager().FindTemplateByName("Global"));
  ASSERT_TRUE(rock && global);
  EXPECT_TRUE(rock->IsTemporary());
  EXPECT_FALSE(global->IsTemporary());
  CBaseTemplate* copy = rock->MakeUniqueName();
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->IsTemporary());
  EXPECT_FALSE(global->MakeUniqueName()->IsTemporary());
  // Unloaded to plugs and removed with the scene's templates, loaded or not.
  EXPECT_TRUE(Manager().UnloadTemplate(rock->GetSlotIndex()));
  Manager().UnloadTemporaryTemplates();
  // From here on the test asks the manager by name only and no longer uses rock or copy. A result
  // of -1 means that no template has the name.
  EXPECT_EQ(Manager().FindTemplateByName("Rock"), -1);
  EXPECT_EQ(Manager().FindTemplateByName("Rock-0"), -1);
  EXPECT_GE(Manager().FindTemplateByName("Global"), 0);
  EXPECT_GE(Manager().FindTemplateByName("Global-0"), 0);
}

TEST_F(TemplateFile, AHierarchySavedAsAGroupTemplateListsItsChildrenAndLeavesTheSourceAsItWas) {
  PutTemplate("props/crate.tmpdata", kCrate);
  PutTemplate("props/crate.group", kCrateGroup);
  Manager().ScanTemplates("Templates", false);
  CBaseTemplate* crate = Manager().GetTemplate(Manager().FindTemplateByName("Crate"));
  CBaseTemplate* null = Manager().GetTemplate(Manager().FindTemplateByName("Null"));
  // The pile is the root, and the two boxes are bound with it as their parent. Renaming them makes
  // each recognisable in the group text.
  CBaseObject* pile = Bind(null);
  CBaseObject* left = Bind(null, pile);
  CBaseObject* right = Bind(null, pile);
  left->Rename("left_box");
  right->Rename("right_box");

  // The new template's path is the given folder plus the given name, and its group file gets the
  // same base name.
  CBaseTemplate* saved = crate->SaveAsGroupTemplate(pile, "Pile", "Templates\\props");
  ASSERT_NE(saved, nullptr);
  EXPECT_STREQ(saved->Name, "Pile");
  EXPECT_STREQ(saved->GetFilePath(), "Templates\\props\\Pile.tmpdata");
  // A null group text becomes an empty string, so the checks below fail normally instead of
  // building a std::string from null.
  const std::string group = saved->GetGroupText() ? saved->GetGroupText() : "";
  // Position 0 shows that the text opens directly with the first child: the pile itself gets no
  // entry ahead of it. The entry starts with an empty line, as in kCrateGroup.
  EXPECT_EQ(group.find("\n  based-on-template Null\n  variables\n    Name left_box\n"), 0u);
  EXPECT_NE(group.find("\n  based-on-template Null\n  variables\n    Name right_box\n"), std::string::npos);
  EXPECT_EQ(test::ReadFile(dir_ / "Templates/props/Pile.group"), group);
  // The call goes through crate, yet the pile's group text must not stay behind in it; its name,
  // paths and group file are checked for the same reason.
  EXPECT_EQ(std::string(crate->GetGroupText()), kCrateGroup);
  EXPECT_STREQ(crate->Name, "Crate");
  EXPECT_STREQ(crate->GetFilePath(), "Templates\\props\\crate.tmpdata");
  EXPECT_EQ(test::ReadFile(dir_ / "Templates/props/crate.group"), kCrateGroup);

  // A taken name is refused and changes nothing.
  EXPECT_EQ(crate->SaveAsGroupTemplate(pile, "Pile", "Templates\\props"), nullptr);
  EXPECT_EQ(std::string(crate->GetGroupText()), kCrateGroup);
  // A template without a file cannot be saved so.
  EXPECT_EQ(null->SaveAsGroupTemplate(pile, "Heap", "Templates"), nullptr);
}

}  // namespace
