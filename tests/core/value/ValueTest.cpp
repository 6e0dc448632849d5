#include "core/value/Value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/core/log/ConsoleFixture.h"
#include "tests/core/value/StandInObjects.h"

namespace {

class Value : public test::ConsoleFixture {
 protected:
  // The base fixture is set up before the console is started, and CountLines needs that console:
  // it goes straight through console_.
  void SetUp() override {
    ConsoleFixture::SetUp();
    StartConsole();
  }
  // Flushes first, so that lines still queued are counted too. A line must equal the text
  // completely; a longer line that merely contains it adds nothing.
  int CountLines(const std::string& text) {
    console_->Flush();
    int count = 0;
    for (int i = 0; i < console_->GetLineCount(); ++i) count += text == console_->GetLine(i);
    return count;
  }

  // Installs itself as gObjectResolver when constructed and puts the previous one back when
  // destroyed. The objects it makes die with it, so values built from them must not outlive the
  // test.
  test::CStandInResolver objects_;
};

// The mixed rows pin the precedence: flag before path before character before weapon before item,
// and camera before test box. FLAG | PATH | BASE_CHARACTER therefore gives a flag, and without the
// FLAG bit a path.
TEST_F(Value, ObjectKindFollowsTheFirstTypeBitInOrder) {
  struct {
    uint32_t bits;
    int32_t kind;
  } cases[] = {
      {0, CValue::KIND_OBJECT},
      {TYPE_LIGHT_POINT | TYPE_LIGHT_SPOT, CValue::KIND_OBJECT},  // not among the nine
      {TYPE_LIGHT | TYPE_LIGHT_POINT, CValue::KIND_LIGHT},
      {TYPE_WEAPON | TYPE_ITEM, CValue::KIND_WEAPON},
      {TYPE_WEAPON_MODULE | TYPE_ITEM, CValue::KIND_WEAPON_MODULE},
      {TYPE_ITEM, CValue::KIND_ITEM},
      {TYPE_FLAG | TYPE_PATH | TYPE_BASE_CHARACTER, CValue::KIND_FLAG},
      {TYPE_PATH | TYPE_BASE_CHARACTER, CValue::KIND_PATH},
      {TYPE_BASE_CHARACTER | TYPE_WEAPON, CValue::KIND_CHARACTER},
      {TYPE_CAMERA | TYPE_TEST_BOX, CValue::KIND_CAMERA},
      {TYPE_TEST_BOX, CValue::KIND_TEST_BOX},
  };
  for (const auto& c : cases) {
    CBaseObject* object = objects_.Make(1, c.bits);
    const CValue value = MakeObjectValue(object, 77);
    EXPECT_EQ(value.GetKind(), c.kind) << "bits " << c.bits;
    EXPECT_EQ(value.GetObject(), object);
    EXPECT_EQ(value.GetExtra(), 77u);
  }
}

// The value starts with extra 9 and number 3.0. The refused call changes the kind alone: the 123
// passed with the null pointer is dropped too.
TEST_F(Value, SetObjectOfNullLogsOnceAndLeavesTheWordsUnset) {
  CValue value = MakeObjectValue(objects_.Make(5, TYPE_CAMERA), 9);
  value.SetNumber(3.0f);
  value.SetObject(nullptr, 123);
  EXPECT_EQ(value.GetKind(), CValue::KIND_UNSET);
  EXPECT_EQ(value.GetNumber(), 3.0f);  // the old value word
  EXPECT_EQ(value.GetExtra(), 9u);
  EXPECT_EQ(CountLines("Runtime error #EVx01: invalid value set."), 1);
}

// The source was tagged KIND_OBJECT while its bits were 0. Copying reads the bits again, so the
// copy becomes a flag although the source's own tag is out of date.
TEST_F(Value, SetObjectFromRetagsAndRefusesANumber) {
  CBaseObject* object = objects_.Make(3, 0);
  const CValue source = MakeObjectValue(object, 4);
  test::FromObject(object)->typeBits = TYPE_FLAG;  // the object changed kind since
  CValue value;
  value.SetObjectFrom(source);
  EXPECT_EQ(value.GetKind(), CValue::KIND_FLAG);
  EXPECT_EQ(value.GetExtra(), 4u);

  value.SetObjectFrom(MakeNumberValue(2.5f));
  EXPECT_EQ(value.GetKind(), CValue::KIND_UNSET);
  EXPECT_EQ(CountLines("Runtime error #EVx01: invalid value set."), 1);
}

// How much is copied depends on the source's kind: a number brings its value word, an unset value
// just its kind, an object its pointer and extra. Hence 42 and 1.5 survive until the light
// replaces both.
TEST_F(Value, AssignCopiesByKind) {
  CValue destination = MakeObjectValue(objects_.Make(1, TYPE_ITEM), 42);
  destination.Assign(MakeNumberValue(1.5f));
  EXPECT_EQ(destination.GetKind(), CValue::KIND_NUMBER);
  EXPECT_EQ(destination.GetNumber(), 1.5f);
  EXPECT_EQ(destination.GetExtra(), 42u);  // a number leaves extra alone

  CValue unset;
  unset.SetUnset();
  destination.Assign(unset);
  EXPECT_EQ(destination.GetKind(), CValue::KIND_UNSET);
  EXPECT_EQ(destination.GetNumber(), 1.5f);

  CBaseObject* light = objects_.Make(2, TYPE_LIGHT);
  destination.Assign(MakeObjectValue(light, 8));
  EXPECT_EQ(destination.GetKind(), CValue::KIND_LIGHT);
  EXPECT_EQ(destination.GetObject(), light);
  EXPECT_EQ(destination.GetExtra(), 8u);
}

// The position in this table is the kind's number, which is also what Pack writes, so reordering
// kinds would change the meaning of packed values. Numbers outside 0 to 13 give an empty string,
// not null.
TEST(ValueKinds, NamesAndCompatibility) {
  const char* names[] = {"object", "flag",  "character", "item",     "light",  "camera",        "path",
                         "number", "unset", "def-value", "constant", "weapon", "weapon-module", "testbox"};
  for (int32_t kind = 0; kind < CValue::KIND_COUNT; ++kind)
    EXPECT_STREQ(CValue::GetKindName(kind), names[kind]);
  EXPECT_STREQ(CValue::GetKindName(14), "");
  EXPECT_STREQ(CValue::GetKindName(-1), "");

  // Object kinds go with one another, and a constant goes with a number. Unset matches nothing
  // here, not even itself. The loop swaps the arguments as well, because the relation must be
  // symmetric.
  struct {
    int32_t a, b;
    bool compatible;
  } cases[] = {
      {CValue::KIND_UNSET, CValue::KIND_UNSET, false},
      {CValue::KIND_DEF_VALUE, CValue::KIND_NUMBER, false},
      {CValue::KIND_OBJECT, CValue::KIND_UNSET, false},
      {CValue::KIND_CAMERA, CValue::KIND_CHARACTER, true},
      {CValue::KIND_TEST_BOX, CValue::KIND_OBJECT, true},
      {CValue::KIND_CONSTANT, CValue::KIND_NUMBER, true},
      {CValue::KIND_NUMBER, CValue::KIND_OBJECT, false},
      {CValue::KIND_CONSTANT, CValue::KIND_WEAPON, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CValue::KindsCompatible(c.a, c.b), c.compatible) << c.a << " " << c.b;
    EXPECT_EQ(CValue::KindsCompatible(c.b, c.a), c.compatible) << c.b << " " << c.a;
  }
}

// Three little-endian words: value at byte 0, extra at 4, kind at 8. An object's value word is its
// id, so 0x01020304 becomes 4, 3, 2, 1; Unpack looks that id up to get the pointer back.
TEST_F(Value, PacksTwelveBytesWithObjectsById) {
  CBaseObject* character = objects_.Make(0x01020304, TYPE_BASE_CHARACTER);
  uint8_t bytes[CValue::kFileSize];
  MakeObjectValue(character, 0xAABBCCDD).Pack(bytes);
  const uint8_t expected[] = {4, 3, 2, 1, 0xDD, 0xCC, 0xBB, 0xAA, 2, 0, 0, 0};
  EXPECT_EQ(std::memcmp(bytes, expected, sizeof expected), 0);
  CValue back;
  back.Unpack(bytes);
  EXPECT_EQ(back.GetKind(), CValue::KIND_CHARACTER);
  EXPECT_EQ(back.GetObject(), character);
  EXPECT_EQ(back.GetExtra(), 0xAABBCCDDu);

  // -2.0f has the bits 0xC0000000, so its one non-zero byte comes fourth. The 7 at byte 8 is
  // KIND_NUMBER.
  MakeNumberValue(-2.0f).Pack(bytes);
  const uint8_t number[] = {0, 0, 0, 0xC0, 0, 0, 0, 0, 7, 0, 0, 0};
  EXPECT_EQ(std::memcmp(bytes, number, sizeof number), 0);
  back.Unpack(bytes);
  EXPECT_EQ(back.GetKind(), CValue::KIND_NUMBER);
  EXPECT_EQ(back.GetNumber(), -2.0f);

  // A dead object is packed as id -1 and comes back unset.
  test::FromObject(character)->live = false;
  MakeObjectValue(character, 0).Pack(bytes);
  EXPECT_EQ(bytes[0], 0xFF);
  back.Unpack(bytes);
  EXPECT_TRUE(back.IsUnset());
}

TEST_F(Value, UnpackRefusesAKindOutsideTheFourteenAndKeepsTheValue) {
  CBaseObject* light = objects_.Make(6, TYPE_LIGHT);
  const uint32_t kinds[] = {14, 15, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
  for (const uint32_t kind : kinds) {
    CValue value = MakeObjectValue(light, 5);
    // Id 6 is the live light and the extra is 1, not 5, so a partial write before the kind is
    // checked would show.
    uint8_t bytes[CValue::kFileSize] = {6, 0, 0, 0, 1, 0, 0, 0};
    for (int i = 0; i < 4; ++i) bytes[8 + i] = static_cast<uint8_t>(kind >> (8 * i));
    value.Unpack(bytes);
    EXPECT_EQ(value.GetKind(), CValue::KIND_LIGHT) << kind;
    EXPECT_EQ(value.GetObject(), light);
    EXPECT_EQ(value.GetExtra(), 5u);
    // The message prints the kind as signed: 0xFFFFFFFF appears as -1. The kinds differ, so each
    // line is expected once.
    EXPECT_EQ(
        CountLines("Typed value of unknown kind " + std::to_string(static_cast<int32_t>(kind)) + " refused"),
        1)
        << kind;
  }
  // The kinds at both ends of the table still read.
  CBaseObject* box = objects_.Make(7, TYPE_TEST_BOX);
  CValue value;
  const uint8_t testbox[CValue::kFileSize] = {7, 0, 0, 0, 0, 0, 0, 0, 13, 0, 0, 0};
  value.Unpack(testbox);
  EXPECT_EQ(value.GetKind(), CValue::KIND_TEST_BOX);
  EXPECT_EQ(value.GetObject(), box);
  // Kind 0 with the id of a light: the pointer must resolve even though the packed kind is the
  // general one.
  const uint8_t object[CValue::kFileSize] = {6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  value.Unpack(object);
  EXPECT_EQ(value.GetObject(), light);
}

}  // namespace
