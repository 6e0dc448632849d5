// The item initializer: the weighted draw, forced choices by section, "*" and "#S" sections, values
// given by object name, quoted names, and names and parts cut at their limit.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "character/ItemInitializer.h"
#include "core/log/Console.h"
#include "math/Random.h"
#include "tests/core/storage/StorageFixture.h"

namespace {

class ItemInitializer : public test::StorageFixture {
 protected:
  CItemInitializerHooks Hooks() {
    CItemInitializerHooks hooks;
    hooks.objectExists = [](const char* name) { return std::string(name) == "Door"; };
    hooks.draw = [] { return RandomFloat(4); };
    hooks.chosen = [this] { ++chosen_; };
    return hooks;
  }
  std::string Run(const char* text, const char* forced = nullptr) {
    return RunItemInitializer(text, forced, "Kit", Hooks());
  }
  int CountLogged(const std::string& part) {
    int count = 0;
    for (const std::string& line : Lines())
      if (line.find(part) != std::string::npos) ++count;
    return count;
  }

  int chosen_ = 0;
};

constexpr const char* kKit = "#P 0 ammo 0 1 0 medkit 0 3 0";

TEST_F(ItemInitializer, TheWeightedDrawPicksMedkitAboutThreeTimesInFour) {
  SetRandomSeed(4, 1);
  int medkits = 0;
  constexpr int kRuns = 400;
  for (int i = 0; i < kRuns; ++i) {
    const std::string result = Run(kKit);
    ASSERT_TRUE(result == "medkit " || result == "ammo ") << result;
    medkits += result == "medkit " ? 1 : 0;
  }
  EXPECT_GT(medkits, kRuns * 65 / 100);
  EXPECT_LT(medkits, kRuns * 85 / 100);
  EXPECT_EQ(chosen_, kRuns);
}

TEST_F(ItemInitializer, AForcedInitializerChoosesByNameOnePartPerSection) {
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Run(kKit, "medkit"), "medkit ");
  EXPECT_EQ(chosen_, 20);

  chosen_ = 0;
  EXPECT_EQ(Run("#P 0 a 0 1 0 b 0 1 0 #P 0 ammo 0 1 0 medkit 0 1 0", "x;medkit"), "medkit ");
  EXPECT_EQ(chosen_, 1);
  EXPECT_EQ(CountLogged("Error: Item Kit has invalid forced initializer"), 1);
  // No part for the second section.
  EXPECT_EQ(Run("#P 0 a 0 1 0 #P 0 b 0 1 0", "a"), "a ");
  EXPECT_EQ(CountLogged("Error: Item Kit has invalid forced initializer"), 2);
}

TEST_F(ItemInitializer, SectionsEntriesAndValuesAsTheTextGivesThem) {
  const struct {
    const char* text;
    const char* forced;
    const char* result;
    int chosen;
  } rows[] = {
      {"#P 0 * 0 1 0", nullptr, "", 1},       // "*" adds nothing
      {"#S 0 medkit 0 1 0", nullptr, "", 1},  // #S adds nothing
      {"junk #p 0 a 0 1 0\\n#s 0 b 0 1 0 #P 1.5 c 0 1 0", nullptr, "a c ", 3},
      {"#P Door a Door 1 0", nullptr, "a ", 1},                      // values by object name
      {"#P Window a 0 1 0 #P 0 b 0 1 0", nullptr, "b ", 1},          // no such object: skipped
      {"#P 0 #P 0 b 0 1 0", nullptr, "b ", 1},                       // no first name: skipped
      {"#P 0 \"two words\" 0 1 0", "two words", "two words ", 1},    // quoted, blanks kept
      {"#P 0 \"say \"\"hi\"\"\" 0 1 0", nullptr, "say \"hi\" ", 1},  // a doubled quote
      {"#P-2 a-b 0 1 0\\nb 0 1 0", "a-b", "a-b ", 1},
      {"", nullptr, "", 0},
      {"no section at all", nullptr, "", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    chosen_ = 0;
    EXPECT_EQ(Run(row.text, row.forced), row.result);
    EXPECT_EQ(chosen_, row.chosen);
  }
}

TEST_F(ItemInitializer, NamesAndPartsAreCutAtTheirLimitWithOneLoggedLineEach) {
  // A name of the longest length is kept whole; one character more is cut, and the canary behind the
  // limit never reaches the result.
  const std::string longest(kMaxInitializerName, 'n');
  EXPECT_EQ(Run(("#P 0 " + longest + " 0 1 0").c_str()), longest + " ");
  EXPECT_EQ(CountLogged("longer than"), 0);
  const std::string tooLong = longest + "Z";
  EXPECT_EQ(Run(("#P 0 " + tooLong + " 0 1 0").c_str()), longest + " ");
  EXPECT_EQ(CountLogged("initializer name longer than 255 characters is cut"), 1);
  // A forced part is cut the same way before the comparison.
  EXPECT_EQ(Run(("#P 0 " + longest + " 0 1 0").c_str(), tooLong.c_str()), longest + " ");
  EXPECT_EQ(CountLogged("initializer part longer than 255 characters is cut"), 1);
}

}  // namespace
