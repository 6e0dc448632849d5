#include "properties/PropertyKinds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "properties/DynamicString.h"
#include "properties/IntListGrid.h"
#include "properties/ValueLists.h"
#include "tests/app/log/ConsoleFixture.h"

namespace {

template <typename T>
std::string Format(const CPropertyDesc& d, const T& member) {
  std::string text;
  d.FormatText(&member, text);
  return text;
}

TEST(PropertyKinds, NumbersParseAndFormatAsTheirTextForms) {
  struct Case {
    const char* input;
    int32_t asInt;
    const char* intText;
  };
  const Case ints[] = {{" 42", 42, "42"},
                       {"-5 9", -5, "-5"},
                       {" x", 0, "0"},
                       {"", 0, "0"},
                       {" 99999999999", INT32_MAX, "2147483647"}};
  CIntPropertyDesc intDesc("Count");
  for (const Case& c : ints) {
    int32_t member = 123;
    intDesc.ParseText(&member, c.input);
    EXPECT_EQ(member, c.asInt) << c.input;
    EXPECT_EQ(Format(intDesc, member), c.intText);
  }

  CFloatPropertyDesc floatDesc("Speed");
  float f = 1;
  floatDesc.ParseText(&f, " 0.5");
  EXPECT_EQ(Format(floatDesc, f), "0.500000");
  floatDesc.ParseText(&f, " none");
  EXPECT_EQ(f, 0.0f);

  CUnsignedPropertyDesc unsignedDesc("Mask");
  uint32_t u = 0;
  unsignedDesc.ParseText(&u, " 4294967295");
  EXPECT_EQ(Format(unsignedDesc, u), "4294967295");

  const char* const values[] = {"a", "b", "c", nullptr};
  CEnumPropertyDesc enumDesc("Mode", values);
  int32_t index = 2;  // the third value
  EXPECT_EQ(Format(enumDesc, index), "2");
  EXPECT_EQ(enumDesc.GetValueCount(), 3);
}

TEST(PropertyKinds, VectorMissingComponentsBecomeZero) {
  CVectorPropertyDesc d("Position");
  float v[4] = {9, 9, 9, 9};
  d.ParseText(v, " 1 2");
  EXPECT_EQ(v[0], 1.0f);
  EXPECT_EQ(v[1], 2.0f);
  EXPECT_EQ(v[2], 0.0f);
  EXPECT_EQ(v[3], 0.0f);
  EXPECT_EQ(Format(d, v), "1 2 0 0");
  const float precise[4] = {0.1f, -2.5f, 1e-7f, 3.0f};
  EXPECT_EQ(Format(d, precise), "0.1000000014901161 -2.5 1.000000011686097e-07 3");
}

TEST(PropertyKinds, FixedStringIsBoundedByItsCapacity) {
  CFixedStringPropertyDesc d("Label", 10);
  char member[10];
  std::memset(member, 'x', sizeof member);
  d.ParseText(member, "   hello");
  EXPECT_STREQ(member, "hello");
  EXPECT_EQ(member[9], 0);  // zero-filled
  d.ParseText(member, " twelve_chars");
  EXPECT_EQ(std::string(member, 10), "twelve_cha");
  EXPECT_EQ(Format(d, member), "twelve_cha");  // no terminator in the member, still exactly 10
  d.ParseText(member, "\ttab");                // only spaces are skipped
  EXPECT_STREQ(member, "\ttab");
}

TEST(PropertyKinds, DynamicStringOfBlanksHoldsNothing) {
  CDynamicStringPropertyDesc d("Script", 1);
  CDynamicString member("old");
  d.ParseText(&member, "   ");
  EXPECT_EQ(member.Get(), nullptr);
  EXPECT_EQ(Format(d, member), "");
  d.ParseText(&member, "  a b  ");
  EXPECT_STREQ(member.Get(), "a b  ");
}

TEST(PropertyKinds, OffsetsFollowEachKindsAlignment) {
  struct Case {
    std::unique_ptr<CPropertyDesc> desc;
    int start;
    int offset;
    int end;
  };
  Case cases[] = {
      {std::make_unique<CIntPropertyDesc>("i"), 13, 16, 20},
      {std::make_unique<CVectorPropertyDesc>("v"), 13, 16, 32},
      {std::make_unique<CNestedPropertyDesc>("n", nullptr, 4), 13, 16, 20},
      {std::make_unique<CNestedPropertyDesc>("n", nullptr, 100), 780, 784, 884},
      {std::make_unique<CNestedPropertyDesc>("n", nullptr, 100), 784, 784, 884},
      {std::make_unique<CFixedStringPropertyDesc>("s", 60), 13, 13, 73},
      {std::make_unique<CFixedStringPropertyDesc>("s", 10), 6564, 6564, 6574},
      {std::make_unique<CIntPropertyDesc>("i"), 6574, 6576, 6580},
      {std::make_unique<CBlockMarkerPropertyDesc>("b"), 13, 13, 13},
      {std::make_unique<CGroupPropertyDesc>("g"), 13, 13, 13},
      {std::make_unique<CIntListPropertyDesc>("l"), 13, 16, 44},
      {std::make_unique<CObjectPropertyDesc>("o"), 13, 16, 324},
      {std::make_unique<CDynamicStringPropertyDesc>("d"), 13, 16, 20},
  };
  for (Case& c : cases) {
    c.desc->SetOffset(c.start);
    EXPECT_EQ(c.desc->GetOffset(), c.offset) << c.desc->GetKindCode() << " at " << c.start;
    EXPECT_EQ(c.desc->GetEndOffset(), c.end) << c.desc->GetKindCode() << " at " << c.start;
  }
}

class IntGrid : public test::ConsoleFixture {
 protected:
  void SetUp() override {
    ConsoleFixture::SetUp();
    gEngineMode = ENGINE_LOCAL_EDITOR;  // keep lines without caring about the log settings
    StartConsole();
  }
  std::string Cell(int r, int c) const {
    const CIntList* cell = grid.GetCell(r, c);
    if (!cell) return "null";
    std::string text;
    for (int32_t v : cell->values) text += std::to_string(v) + ",";
    return text;
  }
  CIntListPropertyDesc desc{"Grid"};
  CIntListGrid grid{2, 2};
};

TEST_F(IntGrid, TextSetsOnlyTheCellsItNames) {
  grid.MakeCell(1, 1)->values = {4};
  struct Case {
    const char* text;
    const char* cell01;
  };
  const Case cases[] = {
      {" -2561 ", "null"},   // only the marker: nothing changes
      {" 0 0 1 5", "null"},  // no marker: nothing changes
      {" -2561  0 1 2 7 9", "7,9,"},
      {" -2561  0 1 2 7.9 -3.5", "7,-3,"},          // truncated toward zero
      {" -2561  2 0 1 5  0 5 1 9  0 1 1 8", "8,"},  // out-of-range records are read past
  };
  for (const Case& c : cases) {
    grid = CIntListGrid(2, 2);
    grid.MakeCell(1, 1)->values = {4};
    desc.ParseText(&grid, c.text);
    EXPECT_EQ(Cell(0, 1), c.cell01) << c.text;
    EXPECT_EQ(Cell(1, 1), "4,") << c.text;
    EXPECT_EQ(Cell(0, 0), "null") << c.text;
  }
}

TEST_F(IntGrid, FormatsMarkerThenCellRecords) {
  CIntListGrid g(3, 4);
  std::string text;
  desc.FormatText(&g, text);
  EXPECT_EQ(text, "-2561 ");
  g.MakeCell(2, 3)->values = {4, 5};
  text.clear();
  desc.FormatText(&g, text);
  EXPECT_EQ(text, "-2561  2 3 2 4 5");

  CIntListGrid back(3, 4);
  desc.ParseText(&back, (" " + text).c_str());
  EXPECT_EQ(back.GetCell(2, 3)->values, (std::vector<int32_t>{4, 5}));
}

TEST_F(IntGrid, NegativeOrAbsurdCountStopsReadingWithAnError) {
  desc.ParseText(&grid, " -2561  0 0 -3 1 2 3  1 1 1 6");
  EXPECT_EQ(Cell(0, 0), "null");
  EXPECT_EQ(Cell(1, 1), "null");  // reading stopped
  desc.ParseText(&grid, " -2561  0 0 2000000000 1");
  EXPECT_EQ(Cell(0, 0), "null");
  console_->Flush();
  ASSERT_EQ(console_->GetLineCount(), 2);
  EXPECT_EQ(console_->GetLineType(0), 1);
  EXPECT_STREQ(console_->GetLine(0), "Property Grid: invalid int grid entry (0 0 -3), the rest is dropped");
}

}  // namespace

namespace {

TEST(ValueLists, KeyNamesStandAtTheirIndices) {
  CEnumPropertyDesc keys("Move_forward", gKeyNameValues);
  EXPECT_EQ(keys.GetValueCount(), 144);
  const std::pair<int, const char*> cases[] = {{0, "(none)"},
                                               {1, "A"},
                                               {27, "0"},
                                               {37, "ARROW LEFT"},
                                               {104, "NUMPAD MULTIPLY"},
                                               {105, "JOYPAD KEY 0"},
                                               {140, "JOYPAD RIGHT"},
                                               {143, "MOUSE KEY 2"}};
  for (const auto& [index, name] : cases) EXPECT_STREQ(gKeyNameValues[index], name) << index;
  EXPECT_STREQ(gBlendFunctionValues[9], "R_ONE_SRC_ALPHA");
  EXPECT_EQ(gBlendFunctionValues[10], nullptr);
}

}  // namespace
