#include "core/data/GameStrings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/core/storage/StorageFixture.h"

namespace {

// A ".gamestr" file's bytes: the signature, then the text as UTF-16 little-endian units.
std::string GameStrFile(const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

std::u16string Text(const char16_t* text) {
  return text ? std::u16string(text) : std::u16string(u"<null>");
}

class GameStrings : public test::StorageFixture {
 protected:
  void SetUp() override {
    StorageFixture::SetUp();
    std::filesystem::create_directories(Path("data"));
    ASSERT_TRUE(fs_.MountDirectory("globals", Path("data").c_str()));
  }
  void TearDown() override {
    SetStringCodePage(nullptr);
    StorageFixture::TearDown();
  }
  void PutStrings(const std::string& name, const std::u16string& text) {
    Put("data/" + name, GameStrFile(text));
  }

  CGameStrings table_;
};

TEST_F(GameStrings, TheFirstOfRepeatedKeysAnswersAcrossLinesAndFiles) {
  PutStrings("nameStrings.gamestr", u"Sword\r\nA blade\r\nshield\r\nRound\r\nSWORD\r\nSecond blade\r\n");
  PutStrings("quests.gamestr", u"Shield\r\nFrom quests\r\nQuest1\r\nFind it\r\n");
  ASSERT_TRUE(table_.Load("nameStrings.gamestr"));
  ASSERT_TRUE(table_.Load("quests.gamestr"));
  EXPECT_EQ(table_.GetCount(), 5u);
  EXPECT_EQ(Text(table_.Find("sword")), u"A blade");
  EXPECT_EQ(Text(table_.Find("SHIELD")), u"Round");
  EXPECT_EQ(Text(table_.Find("quest1")), u"Find it");
  EXPECT_EQ(table_.Find("missing"), nullptr);
  EXPECT_EQ(table_.Find(nullptr), nullptr);
}

TEST_F(GameStrings, LinesEndAtCarriageReturnsAndAnUnendedLastPairIsLost) {
  // Line feeds anywhere are dropped; the last text has no carriage return.
  PutStrings("a.gamestr", u"K\n1\rOne\n line\rK2\rlost");
  ASSERT_TRUE(table_.Load("a.gamestr"));
  EXPECT_EQ(Text(table_.Find("K1")), u"One line");
  EXPECT_EQ(table_.Find("K2"), nullptr);
  EXPECT_EQ(table_.GetCount(), 1u);
}

TEST_F(GameStrings, EscapesEmptyTextsAndEmptyKeys) {
  struct Case {
    const char* key;
    const char16_t* text;  // null: no text
  };
  PutStrings("b.gamestr", u"Newline\r\\n\rTwo\rA\\nB\\\\nC\\\rEmpty\r\r\rSkipped\rLast\rx\r");
  ASSERT_TRUE(table_.Load("b.gamestr"));
  const Case cases[] = {{"Newline", u"\n"}, {"Two", u"A\nB\\\nC\\"}, {"Empty", nullptr}, {"Last", u"x"}};
  for (const Case& c : cases) {
    EXPECT_EQ(Text(table_.Find(c.key)), Text(c.text)) << c.key;
  }
  // The pair with the empty key is skipped: "Skipped" was its text, not a key.
  EXPECT_EQ(table_.Find("Skipped"), nullptr);
  EXPECT_EQ(table_.GetCount(), 4u);
}

TEST_F(GameStrings, LongKeysAreCutTo255AndKeysConvertInTheCodePage) {
  std::u16string longKey(300, u'k');
  PutStrings("c.gamestr", longKey + u"\rlong\r" + u"Za\u017C\u00F3\u0142\u0107\rPolish\r");
  ASSERT_TRUE(table_.Load("c.gamestr"));
  EXPECT_EQ(Text(table_.Find(std::string(255, 'k').c_str())), u"long");
  EXPECT_EQ(table_.Find(std::string(256, 'k').c_str()), nullptr);
  // "Zażółć" in CP1250.
  EXPECT_EQ(Text(table_.Find("Za\xBF\xF3\xB3\xE6")), u"Polish");
}

TEST_F(GameStrings, AMissingFileAddsNothing) {
  EXPECT_FALSE(table_.Load("none.gamestr"));
  EXPECT_EQ(table_.GetCount(), 0u);
}

TEST_F(GameStrings, TabbedFilesTakeKeyTabTextAndSkipLinesWithoutTab) {
  const std::string path = Put("tabbed.txt", "first\tOne\\n\r\nno tab here\nsecond\tZa\xBF\xF3\xB3\xE6\n");
  ASSERT_TRUE(table_.LoadTabbed(path.c_str()));
  EXPECT_EQ(table_.GetCount(), 2u);
  EXPECT_EQ(Text(table_.Find("FIRST")), u"One\\n");
  EXPECT_EQ(Text(table_.Find("second")), u"Za\u017C\u00F3\u0142\u0107");
}

TEST(StringCodePage, ConversionsFollowTheConfiguredCodePageAndStayInsideTheirBuffers) {
  char ansi[16];
  EXPECT_EQ(WideToAnsi(ansi, u"\u0105\u20AC?\U0001F600x", sizeof ansi), 5u);
  EXPECT_STREQ(ansi, "\xB9\x80??x");  // U+1F600 has no place in CP1250: one '?'
  SetStringCodePage("CP1252");
  EXPECT_EQ(WideToAnsi(ansi, u"\u00E9\u0105", sizeof ansi), 2u);
  EXPECT_STREQ(ansi, "\xE9?");
  SetStringCodePage(nullptr);

  char16_t wide[4];
  EXPECT_EQ(AnsiToWide("\xB9\xA3xyz", wide, sizeof wide), 3u);  // three units and the terminator
  EXPECT_EQ(std::u16string(wide), u"\u0105\u0141x");
  char small[3];
  EXPECT_EQ(WideToAnsi(small, u"abcdef", sizeof small), 2u);
  EXPECT_STREQ(small, "ab");
}

// A character the code page cannot show, falling where the buffer ends: the conversion stops inside
// the buffer, terminated, and the bytes behind it stay as they were.
TEST(StringCodePage, AnInvalidCharacterAtTheBufferEndWritesNothingBehindIt) {
  struct Case {
    const char* codePage;
    const char16_t* wide;  // converted to ANSI when set
    const char* ansi;      // converted to UTF-16 otherwise
    size_t capacity;       // in characters, terminator included
    const char* expectAnsi;
    const char16_t* expectWide;
  };
  const Case cases[] = {
      {"CP1250", u"ab\U0001F600", nullptr, 3, "ab", nullptr},  // no place for the '?'
      {"CP1250", u"a\U0001F600", nullptr, 3, "a?", nullptr},   // the '?' fits, then the terminator
      {"CP1250", u"\U0001F600", nullptr, 1, "", nullptr},      // room for the terminator only
      {"UTF-8", u"ab\xDC00", nullptr, 3, "ab", nullptr},       // a lone low surrogate
      {"UTF-8", u"a\xDC00", nullptr, 3, "a?", nullptr},
      {"CP1250", u"ab\xD800", nullptr, 3, "ab", nullptr},  // a high surrogate with no partner
      {"CP1250", nullptr, "ab\x81", 3, nullptr, u"ab"},    // 0x81 is not a CP1250 character
      {"CP1250", nullptr, "a\x81", 3, nullptr, u"a?"},
      {"UTF-8", nullptr, "ab\xFF", 3, nullptr, u"ab"},  // never a UTF-8 byte
      {"UTF-8", nullptr, "ab\xC4", 3, nullptr, u"ab"},  // a sequence cut at the text's end
      {"UTF-8", nullptr, "a\xFF", 3, nullptr, u"a?"},
  };
  for (const Case& c : cases) {
    SetStringCodePage(c.codePage);
    const std::string label = std::string(c.codePage) + " capacity " + std::to_string(c.capacity);
    if (c.wide) {
      char buffer[16];
      std::memset(buffer, 0x5A, sizeof buffer);
      EXPECT_EQ(WideToAnsi(buffer, c.wide, c.capacity), std::strlen(c.expectAnsi)) << label;
      EXPECT_STREQ(buffer, c.expectAnsi) << label;
      EXPECT_TRUE(std::all_of(buffer + c.capacity, std::end(buffer), [](char b) { return b == 0x5A; }))
          << label;
    } else {
      char16_t buffer[16];
      std::fill(std::begin(buffer), std::end(buffer), u'\x5A5A');
      EXPECT_EQ(AnsiToWide(c.ansi, buffer, c.capacity * sizeof(char16_t)),
                std::char_traits<char16_t>::length(c.expectWide))
          << label;
      EXPECT_EQ(std::u16string(buffer), c.expectWide) << label;
      EXPECT_TRUE(std::all_of(buffer + c.capacity, std::end(buffer), [](char16_t u) {
        return u == u'\x5A5A';
      })) << label;
    }
  }
  SetStringCodePage(nullptr);
}

}  // namespace
