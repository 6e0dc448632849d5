// The local settings file with every local group: its blocks, and every variable read back.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/reflection/PropertyList.h"
#include "core/settings/Feel.h"
#include "tests/core/settings/SettingsFixture.h"

namespace {

using LocalSettingsFile = test::SettingsFixture;

// Formats up to three numbers; a format with fewer placeholders ignores the rest. The result is
// cut at 127 characters.
std::string Text(const char* format, int a, int b = 0, int c = 0) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, format, a, b, c);
  return buffer;
}

// A value text of the descriptor's kind that differs for every position and from the defaults. Numbers
// outside their usual range (a flag of 1012, a key index of 1012) are stored as they are.
std::string ChangedValue(const CPropertyDesc& desc, int position) {
  switch (desc.GetKindCode()) {
    case CPropertyDesc::KIND_VECTOR:
      // Position 3 gives "3.5 -4 0.25 5".
      return Text("%d.5 -%d 0.25 %d", position, position + 1, position + 2);
    case CPropertyDesc::KIND_INT:
    case CPropertyDesc::KIND_BOOL:
    case CPropertyDesc::KIND_ENUM:
      return Text("%d", 1000 + position);
    case CPropertyDesc::KIND_FLOAT:
      // An eighth has an exact binary form, so the value is not rounded on its way through the
      // float.
      return Text("%d.125000", 500 + position);
    case CPropertyDesc::KIND_UNSIGNED:
      // Position 7 gives 3000000007, which is beyond a signed 32-bit integer but within an
      // unsigned one, so a signed conversion anywhere on the way would show.
      return Text("30000%05d", position);
    case CPropertyDesc::KIND_FIXED_STRING:
      // In capitals, because loading turns Selected_events of Game debug into upper case and a
      // text in small letters could come back changed.
      return Text("SOME TEXT %d, WITH BLANKS", position);
    case CPropertyDesc::KIND_DYNAMIC_STRING:
      return Text("a heap text %d", position);
    default:
      return {};
  }
}

// Tells variables from headings and block lines, for which ChangedValue has only an empty text.
bool HasValue(const CPropertyDesc& desc) {
  return desc.GetKindCode() != CPropertyDesc::KIND_GROUP &&
         desc.GetKindCode() != CPropertyDesc::KIND_BLOCK_MARKER;
}

TEST_F(LocalSettingsFile, HoldsTheSixLocalBlocksInRegistrationOrder) {
  // A group of another scope registered among them (as Globals is) stays out of the file.
  CFeel* globals = new CFeel(FEEL_SCOPE_GLOBAL, "Globals");
  // Taking Rendering out and adding it again after Globals puts the foreign group in front of a
  // local one, so the save has to step over it and carry on.
  manager_->Remove(gRenderingFeel);
  manager_->Add(globals);
  manager_->Add(gRenderingFeel);
  int registered = 0;
  for (CFeel* group = manager_->GetFirst(); group; group = group->GetNext()) ++registered;
  ASSERT_EQ(registered, 10);  // nothing was cut from the list
  ASSERT_TRUE(manager_->Save("standard_game", FEEL_SCOPE_LOCAL));
  const std::string text = Local("standard_game.feel");
  ASSERT_EQ(text.rfind("settings\n", 0), 0u);

  std::vector<std::string> names;
  size_t at = std::string("settings\n").size();
  // At the top of each round, at stands on the first character of a block. Stray text between two
  // blocks therefore fails the Name comparison instead of being skipped.
  while (at < text.size()) {
    const std::string nameLine = "    Name ";
    ASSERT_EQ(text.compare(at, nameLine.size(), nameLine), 0) << "block at " << at;
    const size_t lineEnd = text.find('\n', at);
    // For the first block at is 9 and the line ends at 29, so 29 - 9 - 9 = 11 characters are
    // taken: "Directories".
    names.push_back(text.substr(at + nameLine.size(), lineEnd - at - nameLine.size()));
    // The newlines on both sides make the marker a whole line followed by an empty one, so the
    // same words inside a value would not end the block.
    const size_t end = text.find("\nend-variables\n\n", at);
    ASSERT_NE(end, std::string::npos);
    at = end + std::string("\nend-variables\n\n").size();
  }
  EXPECT_EQ(at, text.size());
  EXPECT_EQ(names,
            (std::vector<std::string>{"Directories", "Editor", "Engine", "Game", "Game debug", "Rendering"}));
}

TEST_F(LocalSettingsFile, EveryVariableOfEveryGroupReadsBackIntoFreshGroups) {
  // Maps a group's name to its variables, each with the text it is expected to show after the
  // reload.
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> expected;
  for (CFeel* group = manager_->GetFirst(); group; group = group->GetNext()) {
    if (group->GetScope() != FEEL_SCOPE_LOCAL) continue;  // the local file holds the local groups only
    // Counts headings too, since the loop step also runs on continue; the position is the place in
    // the whole list.
    int position = 0;
    for (CPropertyDesc* desc = group->GetPropertyList()->GetFirst(); desc;
         desc = desc->GetNext(), ++position) {
      if (!HasValue(*desc)) continue;
      std::string before;
      desc->FormatText(group, before);
      desc->ParseText(group, ChangedValue(*desc, position).c_str());
      std::string changed;
      // The expected text is read back from the member, since formatting may spell a number
      // differently from the text that was parsed.
      desc->FormatText(group, changed);
      // A value that stayed at its default would pass the final comparison even if the file had
      // lost it.
      EXPECT_NE(changed, before) << group->GetName() << " " << desc->GetName();
      expected[group->GetName()].emplace_back(desc->GetName(), changed);
    }
  }
  ASSERT_TRUE(manager_->Save("round", FEEL_SCOPE_LOCAL));
  // The file is written by now; replacing the groups discards the changed values, so Load has to
  // bring them all back.
  DeleteGroups();
  MakeGroups();
  ASSERT_TRUE(manager_->Load("round", false));

  // A group enters the map with its first variable, so this also shows that none of the six local
  // groups was without one.
  ASSERT_EQ(expected.size(), 6u);
  for (const auto& [groupName, values] : expected) {
    CFeel* group = manager_->Find(groupName.c_str());
    ASSERT_NE(group, nullptr) << groupName;
    for (const auto& [name, value] : values) {
      void* object = group;
      const CPropertyDesc* desc = group->GetPropertyList()->FindInHierarchy(name.c_str(), object);
      ASSERT_NE(desc, nullptr) << name;
      std::string loaded;
      desc->FormatText(object, loaded);
      EXPECT_EQ(loaded, value) << groupName << " " << name;
    }
  }
}

// Each list: its own entries (headings included), its first and last, and how many carry the
// internal-state flag.
struct ListShape {
  EPropertyListId id;
  int entries;
  const char* first;
  const char* last;
  int internal;
};

TEST_F(LocalSettingsFile, ListsHoldTheirEntriesInOrder) {
  const ListShape shapes[] = {
      {PL_CGameFeel, 86, "Start_game_in_fullscreen", "Subtitle", 8},
      {PL_CGameDebugFeel, 78, "Ask_before_switching", "Script_time_limit", 2},
      {PL_CRenderingFeel, 75, "Miscellaneous", "Enable_full_screen_effects", 12},
      {PL_CEditFeel, 51, "Snap", "Template_shortcut_9", 21},
  };
  for (const ListShape& shape : shapes) {
    const CPropertyList& list = GetClassPropertyList(shape.id);
    EXPECT_EQ(list.GetParent(), &GetClassPropertyList(PL_CFeel));
    int entries = 0;
    int internal = 0;
    int previousEnd = 0;
    for (const CPropertyDesc* desc = list.GetFirst(); desc; desc = desc->GetNext()) {
      ++entries;
      // Compares the whole flag value, not a single bit: an entry with any further flag set would
      // not be counted.
      if (desc->GetFlags() == CPropertyDesc::FLAG_INTERNAL) ++internal;
      // Members follow the list order.
      EXPECT_GE(desc->GetOffset(), previousEnd) << desc->GetName();
      // An entry may start exactly where the one before it ends, but no earlier, which rules out
      // overlaps as well as a wrong order. A member moved in the class must therefore move in the
      // list too.
      previousEnd = desc->GetEndOffset();
    }
    EXPECT_EQ(entries, shape.entries) << GetPropertyListClassName(shape.id);
    EXPECT_EQ(internal, shape.internal) << GetPropertyListClassName(shape.id);
    // Stops here for an empty list, whose first entry could not be asked for its name.
    ASSERT_NE(list.GetFirst(), nullptr);
    EXPECT_STREQ(list.GetFirst()->GetName(), shape.first);
    EXPECT_STREQ(list.GetLast()->GetName(), shape.last);
  }
}

}  // namespace
