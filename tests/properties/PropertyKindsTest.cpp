/*
 * Checks how property descriptors turn text into members, write them back as text and place them
 * inside an object. The tests build a descriptor directly and hand it the address of a plain
 * variable as the member; the pointer is untyped, so the variable must have the type that the kind
 * expects. Where a bad number may be refused, the tests built on ConsoleFixture look at two things
 * together: the member still holds its old value, and one error line was logged. The last test
 * pins the order of the static value name tables.
 */
#include "properties/PropertyKinds.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "properties/DynamicString.h"
#include "properties/IntListGrid.h"
#include "properties/ValueLists.h"
#include "tests/core/log/ConsoleFixture.h"

namespace {

// T is not checked against the descriptor, so the caller must pass the type that d reads. Arrays
// work too: they bind by reference without decaying, and their address is that of the first
// element.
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
  // Leading blanks are skipped and reading stops at the first character that cannot continue the
  // number, so "-5 9" gives -5. A text without a number stores 0.
  const Case ints[] = {{" 42", 42, "42"}, {"-5 9", -5, "-5"}, {" x", 0, "0"}, {"", 0, "0"}};
  CIntPropertyDesc intDesc("Count");
  for (const Case& c : ints) {
    // A start value that no row expects shows that ParseText really wrote the member, even where
    // the result is 0.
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
  // The largest 32-bit value, 2^32 - 1, would be lost on the way through a signed int.
  unsignedDesc.ParseText(&u, " 4294967295");
  EXPECT_EQ(Format(unsignedDesc, u), "4294967295");

  const char* const values[] = {"a", "b", "c", nullptr};
  CEnumPropertyDesc enumDesc("Mode", values);
  int32_t index = 2;  // the third value
  // An enum is written as its index, not as its name: "2" and not "c". The null that ends the list
  // is not counted as a value.
  EXPECT_EQ(Format(enumDesc, index), "2");
  EXPECT_EQ(enumDesc.GetValueCount(), 3);
}

// Number texts that a member cannot hold are refused: the member keeps its value and one error says so.
class NumberTexts : public test::ConsoleFixture {
 protected:
  void SetUp() override {
    ConsoleFixture::SetUp();
    gEngineMode = ENGINE_LOCAL_EDITOR;  // keep lines without caring about the log settings
    StartConsole();
  }
  // The refusals logged since the last call.
  int Refusals() {
    // Flushed first so that lines still on their way to the console are counted in this call and
    // not in the next one.
    console_->Flush();
    int count = 0;
    for (int i = seen_; i < console_->GetLineCount(); ++i) {
      const std::string line = console_->GetLine(i);
      count += console_->GetLineType(i) == 1 &&
               line.find("is not a number the property can hold") != std::string::npos;
    }
    // Moves the mark past every line looked at, so a refusal is charged only to the case that
    // caused it.
    seen_ = console_->GetLineCount();
    return count;
  }
  int seen_ = 0;
};

struct NumberCase {
  const char* text;
  bool refused;
  double value;  // what the member holds when the text is taken
};

TEST_F(NumberTexts, IntegerKindsTakeTheLeadingIntegerAndRefuseWhatTheyCannotHold) {
  // The rows show two readings of one text. The integer reading gives the value and the real
  // reading decides whether it fits. " 1e5" is within range as a real, so the leading integer 1 is
  // taken; " 1e10" is 10000000000 as a real, so it is refused although its leading integer is also
  // 1. Fractions are cut toward zero before the range counts, which is why 2147483647.5 still
  // fits.
  const NumberCase cases[] = {
      {" 42", false, 42},
      {" -2147483648", false, INT32_MIN},
      {" 2147483647", false, INT32_MAX},
      {" 2147483647.5", false, INT32_MAX},
      {" 2.9", false, 2},
      {" -2.9", false, -2},
      {" 7 9", false, 7},
      {" x", false, 0},
      {"", false, 0},
      {" 2147483648", true, 0},
      {" -2147483649", true, 0},
      {" 99999999999999999999999", true, 0},
      {" 1e39", true, 0},
      {" -1e39", true, 0},
      {" 1e10", true, 0},
      {" inf", true, 0},
      {" -infinity", true, 0},
      {" nan", true, 0},
      {" 0x1p40", true, 0},
      {" -0x7fffffffff", true, 0},  // the hexadecimal real beyond the range, read after the integer's 0
      {" 0x10", false, 0},
      {" 12abc", false, 12},
      {" 1e5", false, 1},
      {" 5e", false, 5},
      {" .5", false, 0},
  };
  const char* const values[] = {"a", "b", nullptr};
  CIntPropertyDesc intDesc("Count");
  CBoolPropertyDesc boolDesc("Flag");
  CEnumPropertyDesc enumDesc("Mode", values);
  // Bool and enum members are 32-bit integers under the same rules as int: 42 is stored as it is
  // in a flag and in an enum of two values, with no clamping.
  for (const CPropertyDesc* desc :
       {static_cast<const CPropertyDesc*>(&intDesc), static_cast<const CPropertyDesc*>(&boolDesc),
        static_cast<const CPropertyDesc*>(&enumDesc)}) {
    for (const NumberCase& c : cases) {
      int32_t member = 123;
      desc->ParseText(&member, c.text);
      // No row expects 123 as a taken value, so finding it means that the member was left alone.
      EXPECT_EQ(member, c.refused ? 123 : static_cast<int32_t>(c.value))
          << desc->GetName() << " '" << c.text << "'";
      EXPECT_EQ(Refusals(), c.refused ? 1 : 0) << desc->GetName() << " '" << c.text << "'";
    }
  }
}

TEST_F(NumberTexts, UnsignedKindRefusesNegativeAndOversizedNumbers) {
  // " -1" must be refused and not wrap round to 4294967295. A double holds every 32-bit integer
  // exactly, so the casts of the expected values lose nothing.
  const NumberCase cases[] = {
      {" 4294967295", false, 4294967295.0},
      {" 0", false, 0},
      {" 12.5", false, 12},
      {" x", false, 0},
      {" 4294967296", true, 0},
      {" -1", true, 0},
      {" 1e39", true, 0},
      {" nan", true, 0},
      {" -inf", true, 0},
  };
  CUnsignedPropertyDesc desc("Mask");
  for (const NumberCase& c : cases) {
    uint32_t member = 123;
    desc.ParseText(&member, c.text);
    EXPECT_EQ(member, c.refused ? 123u : static_cast<uint32_t>(c.value)) << "'" << c.text << "'";
    EXPECT_EQ(Refusals(), c.refused ? 1 : 0) << "'" << c.text << "'";
  }
}

TEST_F(NumberTexts, FloatKindRefusesNumbersBeyondTheFloatRange) {
  // Too large is refused, too small is not: 1e-50 becomes 0. 1e39 fits a double but not a float,
  // and 1e400 fits neither. " none" starts like "nan" but is no number, so it is taken as 0.
  // FLT_MAX written out in full must be accepted, or a saved value could not be loaded again.
  const NumberCase cases[] = {
      {" 0.5", false, 0.5},
      {" 640", false, 640},
      {" none", false, 0},
      {" 1e-50", false, 0},                                                 // too small for a float: 0
      {" 340282346638528859811704183484516925440.000000", false, FLT_MAX},  // FLT_MAX as "%.6f" writes it
      {" 1e39", true, 0},
      {" -1e39", true, 0},
      {" 1e400", true, 0},
      {" inf", true, 0},
      {" -inf", true, 0},
      {" nan", true, 0},
  };
  CFloatPropertyDesc desc("ScreenWidth");
  for (const NumberCase& c : cases) {
    float member = 123.0f;
    desc.ParseText(&member, c.text);
    EXPECT_EQ(member, c.refused ? 123.0f : static_cast<float>(c.value)) << "'" << c.text << "'";
    EXPECT_EQ(Refusals(), c.refused ? 1 : 0) << "'" << c.text << "'";
  }
}

// A vector is taken whole or not at all. In " 1 1e39 3" the first component is good, yet the
// member keeps 9 8 7 6, so the numbers must all be checked before the first is stored. The refusal
// is logged once for the vector, not once for each component.
TEST_F(NumberTexts, VectorKindRefusesTheWholeVectorForOneBadComponent) {
  struct Case {
    const char* text;
    bool refused;
    float v[4];
  };
  const Case cases[] = {
      {" 1 2", false, {1, 2, 0, 0}}, {" 1 2 3 4 inf", false, {1, 2, 3, 4}},  // a fifth number is not read
      {" 1 1e39 3", true, {}},       {" nan", true, {}},
      {" 1 2 3 -inf", true, {}},
  };
  CVectorPropertyDesc desc("Position");
  for (const Case& c : cases) {
    float member[4] = {9, 8, 7, 6};
    desc.ParseText(member, c.text);
    static const float kOld[4] = {9, 8, 7, 6};
    const float* expected = c.refused ? kOld : c.v;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(member[i], expected[i]) << "'" << c.text << "' " << i;
    EXPECT_EQ(Refusals(), c.refused ? 1 : 0) << "'" << c.text << "'";
  }
}

TEST(PropertyKinds, RealTextsReadAsTheCLibraryReadsThem) {
  // Plain decimals, their edge forms, and the forms only the C library's reader takes.
  const char* const texts[] = {" 0.8799999952316284",
                               "\t\v 3.25",
                               " +0.5",
                               " -0",
                               " .25",
                               " 7.",
                               " 1e",
                               " 1.5e+",
                               " -2.5E-3x",
                               " 123456789012345678901234567890e-10",
                               " 1e-320",
                               " 0x1.8p1",
                               " 0X10",
                               " 00012.500",
                               " +-3",
                               " -.5e1",
                               " 3.4028235e38"};
  CFloatPropertyDesc floatDesc("Speed");
  CVectorPropertyDesc vectorDesc("Position");
  for (const char* text : texts) {
    char* end = nullptr;
    // strtod is the reference. When it finds no number, as in " +-3", it returns 0 and sets end
    // back to the start of the text.
    const double expected = std::strtod(text, &end);
    float member = 9.0f;
    floatDesc.ParseText(&member, text);
    EXPECT_EQ(member, static_cast<float>(expected)) << "'" << text << "'";
    // -0.0 and 0.0 compare equal, so the comparison above cannot see a lost sign; " -0" needs this
    // check.
    EXPECT_EQ(std::signbit(member), std::signbit(expected)) << "'" << text << "'";
    // Each component ends where the C library's reader ends.
    const std::string line = std::string(text) + " 2 " + text + " 4";
    float vector[4] = {};
    vectorDesc.ParseText(vector, line.c_str());
    if (end == text || *end == ' ') {
      const float second = end == text ? 0.0f : 2.0f;
      EXPECT_EQ(vector[0], static_cast<float>(expected)) << "'" << line << "'";
      EXPECT_EQ(vector[1], second) << "'" << line << "'";
    }
  }
}

TEST(PropertyKinds, VectorMissingComponentsBecomeZero) {
  CVectorPropertyDesc d("Position");
  // Filled with nines so that a component missing from the text shows whether it was set to 0 or
  // merely left as it was.
  float v[4] = {9, 9, 9, 9};
  d.ParseText(v, " 1 2");
  EXPECT_EQ(v[0], 1.0f);
  EXPECT_EQ(v[1], 2.0f);
  EXPECT_EQ(v[2], 0.0f);
  EXPECT_EQ(v[3], 0.0f);
  EXPECT_EQ(Format(d, v), "1 2 0 0");
  const float precise[4] = {0.1f, -2.5f, 1e-7f, 3.0f};
  // Vector components are written with up to 16 significant digits of the float widened to double,
  // enough to read the same float back. The float kind's six decimals would turn 1e-7 into
  // 0.000000.
  EXPECT_EQ(Format(d, precise), "0.1000000014901161 -2.5 1.000000011686097e-07 3");
}

TEST(PropertyKinds, FixedStringIsBoundedByItsCapacity) {
  CFixedStringPropertyDesc d("Label", 10);
  char member[10];
  // Filled with 'x' so that the last byte can prove that the rest of the field is cleared, not
  // just terminated.
  std::memset(member, 'x', sizeof member);
  d.ParseText(member, "   hello");
  EXPECT_STREQ(member, "hello");
  EXPECT_EQ(member[9], 0);  // zero-filled
  d.ParseText(member, " twelve_chars");
  // The text has 12 characters and the field 10, so all ten bytes are used. The explicit length is
  // needed because a C string read would run past the array.
  EXPECT_EQ(std::string(member, 10), "twelve_cha");
  EXPECT_EQ(Format(d, member), "twelve_cha");  // no terminator in the member, still exactly 10
  d.ParseText(member, "\ttab");                // only spaces are skipped
  EXPECT_STREQ(member, "\ttab");
}

TEST(PropertyKinds, DynamicStringOfBlanksHoldsNothing) {
  CDynamicStringPropertyDesc d("Script", 1);
  CDynamicString member("old");
  d.ParseText(&member, "   ");
  // Blanks alone release the old text and leave a null pointer, not an empty string, so users of
  // Get() must expect null.
  EXPECT_EQ(member.Get(), nullptr);
  EXPECT_EQ(Format(d, member), "");
  d.ParseText(&member, "  a b  ");
  // Only blanks in front are dropped; those inside and at the end belong to the value.
  EXPECT_STREQ(member.Get(), "a b  ");
}

// SetOffset rounds the start up to the kind's alignment, and the end is the offset plus the kind's
// size. An int at 6574 moves to 6576 and ends at 6580. Fixed strings align to one byte and stay
// where they are; markers and groups take no room at all. A nested object needs more than an int
// does: 780 is a multiple of 4 and still moves to 784.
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
  // "null" stands for a cell that was never made, which differs from a made cell without values,
  // shown as an empty text. Each value is followed by a comma, so 7 and 9 read "7,9,".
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
  // The text is the marker -2561 followed by records of row, column, count and that many values.
  // In the last row "2 0 1 5" and "0 5 1 9" lie outside the 2 by 2 grid, but their counts are
  // still used to step over their values, so "0 1 1 8" is found and stored.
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
    // Parsing changes the grid in place: a cell that the text does not name keeps its values, so
    // loading does not clear the grid first.
    EXPECT_EQ(Cell(1, 1), "4,") << c.text;
    EXPECT_EQ(Cell(0, 0), "null") << c.text;
  }
}

TEST_F(IntGrid, FormatsMarkerThenCellRecords) {
  CIntListGrid g(3, 4);
  std::string text;
  desc.FormatText(&g, text);
  // A grid without cells still writes the marker and one blank.
  EXPECT_EQ(text, "-2561 ");
  g.MakeCell(2, 3)->values = {4, 5};
  text.clear();
  desc.FormatText(&g, text);
  EXPECT_EQ(text, "-2561  2 3 2 4 5");

  CIntListGrid back(3, 4);
  // The blank in front stands for the one between a property's name and its value in a written
  // line, which ParseText has to skip.
  desc.ParseText(&back, (" " + text).c_str());
  EXPECT_EQ(back.GetCell(2, 3)->values, (std::vector<int32_t>{4, 5}));
}

TEST_F(IntGrid, AValueNoIntCanHoldRefusesTheWholeText) {
  struct Case {
    const char* text;
    bool refused;
    const char* cell01;
  };
  // One bad value refuses the whole text. In the first row the record for cell (0, 0) is good and
  // comes first, yet that cell must stay null, so nothing may be stored until the text has been
  // read to its end. The last row passes because cutting toward zero brings both numbers back to
  // the limits of an int.
  const Case cases[] = {
      {" -2561  0 0 1 5  0 1 2 5 1e39", true, "null"},
      {" -2561  0 1 1 nan", true, "null"},
      {" -2561  0 1 1 -inf", true, "null"},
      {" -2561  0 1 2 2147483648 1", true, "null"},
      {" -2561  2 0 1 -2147483649", true, "null"},  // also in a cell outside the grid
      {" -2561  0 1 2 2147483647.9 -2147483648.9", false, "2147483647,-2147483648,"},
  };
  // Kept across the cases, so that each one counts only the lines logged since the case before it.
  int seen = 0;
  for (const Case& c : cases) {
    grid = CIntListGrid(2, 2);
    grid.MakeCell(1, 1)->values = {4};
    desc.ParseText(&grid, c.text);
    EXPECT_EQ(Cell(0, 1), c.cell01) << c.text;
    EXPECT_EQ(Cell(0, 0), "null") << c.text;  // nothing before the bad value was kept
    EXPECT_EQ(Cell(1, 1), "4,") << c.text;
    console_->Flush();
    int refusals = 0;
    for (; seen < console_->GetLineCount(); ++seen)
      refusals += std::string(console_->GetLine(seen)).rfind("Property Grid: the value", 0) == 0;
    EXPECT_EQ(refusals, c.refused ? 1 : 0) << c.text;
  }
}

// Without a usable count there is no telling where the next record begins, so reading ends there:
// "1 1 1 6" is well formed but never reached. A count of 2000000000 is turned down as well, and
// the cell is not made.
TEST_F(IntGrid, NegativeOrAbsurdCountStopsReadingWithAnError) {
  desc.ParseText(&grid, " -2561  0 0 -3 1 2 3  1 1 1 6");
  EXPECT_EQ(Cell(0, 0), "null");
  EXPECT_EQ(Cell(1, 1), "null");  // reading stopped
  desc.ParseText(&grid, " -2561  0 0 2000000000 1");
  EXPECT_EQ(Cell(0, 0), "null");
  console_->Flush();
  // One error for each of the two texts. The size is asserted before the lines are read by index.
  ASSERT_EQ(console_->GetLineCount(), 2);
  EXPECT_EQ(console_->GetLineType(0), 1);
  EXPECT_STREQ(console_->GetLine(0), "Property Grid: invalid int grid entry (0 0 -3), the rest is dropped");
}

}  // namespace

namespace {

TEST(ValueLists, KeyNamesStandAtTheirIndices) {
  CEnumPropertyDesc keys("Move_forward", gKeyNameValues);
  EXPECT_EQ(keys.GetValueCount(), 144);
  // Enum properties are stored as indices, so these positions are part of the saved format.
  // Putting a name in the middle would change what every later number means. The 26 letters fill 1
  // to 26, which puts the digit 0 at 27.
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
  // The closing null is what ends the count of a value list; this one has ten names, at 0 to 9.
  EXPECT_EQ(gBlendFunctionValues[10], nullptr);
}

}  // namespace
