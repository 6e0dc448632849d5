// Property text read from and written to files through the file system.
#include <gtest/gtest.h>

#include <string>

#include "core/reflection/ShaderPackageAccess.h"
#include "core/storage/InputFile.h"
#include "core/storage/OutputFile.h"
#include "tests/core/storage/StorageFixture.h"
#include "tests/properties/SampleItems.h"

namespace {

using test::CSample;

// The registered package access is a member of the fixture, so it lives as long as one test. The
// directory is mounted under "locals", the location name that the tests pass when they open their
// files.
class PropertyText : public test::StorageFixture {
 protected:
  void SetUp() override {
    StorageFixture::SetUp();
    ASSERT_TRUE(fs_.MountDirectory("locals", dir_.Path().c_str()));
    SetShaderPackageAccess(&access_);
  }
  void TearDown() override {
    // The registration points at access_, which dies with the fixture, so it is withdrawn before
    // the base tears down.
    SetShaderPackageAccess(nullptr);
    StorageFixture::TearDown();
  }
  // Reads the text into the sample; the result of Read.
  bool ReadInto(CSample& sample, const std::string& text) {
    // The stem and the extension are separate arguments when the file is opened, so "block.txt"
    // here is "block" and "txt" in the next line.
    Put("block.txt", text);
    CInputFile file("block", 0, "txt", "locals");
    EXPECT_TRUE(file.IsOpen());
    return CSample::List().Read(&sample, file);
  }
  test::FakePackageAccess access_;
};

// The source values differ from the defaults that CSample starts with, so a property that the
// reader missed would show up as its default in the second sample.
TEST_F(PropertyText, WrittenValuesReadBackEqual) {
  CSample source;
  std::snprintf(source.Name, sizeof source.Name, "crate_12");
  source.Position = {0.1f, -7.25f, 1e10f, 1.0f};
  source.Count = 2147483647;
  source.Speed = -0.25f;
  std::snprintf(source.Label, sizeof source.Label, "a b c");
  source.Enabled = 0;
  source.Mode = 1;
  source.Mask = 17;
  source.Script.Set("if x then y() end");
  source.Grid.MakeCell(0, 0)->values = {-3, 0, 8};
  source.Hidden = 44;
  source.Inner.depth = -2;
  source.Shader.effect = "glow";
  source.Shader.strength = 0.75f;
  {
    // The block around the writer ends its lifetime before the file is read back.
    COutputFile out("sample", 0, "txt", "locals");
    ASSERT_TRUE(out.IsOpen());
    CSample::List().Write(&source, out);
    // Write puts out the properties without the end word, as the comparison with WriteToString
    // below shows. Without this line Read would meet the end of the file and return false.
    out.Printf("end-variables\n");
  }
  const std::string text = test::ReadFile(dir_ / "sample.txt");
  EXPECT_EQ(text, CSample::List().WriteToString(&source) + "end-variables\n");

  CSample back;
  CInputFile file("sample", 0, "txt", "locals");
  ASSERT_TRUE(CSample::List().Read(&back, file));
  EXPECT_STREQ(back.Name, "crate_12");
  EXPECT_EQ(back.Position.x, 0.1f);
  EXPECT_EQ(back.Position.y, -7.25f);
  EXPECT_EQ(back.Position.z, 1e10f);
  EXPECT_EQ(back.Count, 2147483647);
  EXPECT_EQ(back.Speed, -0.25f);
  EXPECT_STREQ(back.Label, "a b c");
  EXPECT_EQ(back.Enabled, 0);
  EXPECT_EQ(back.Mode, 1);
  EXPECT_EQ(back.Mask, 17u);
  EXPECT_STREQ(back.Script.c_str(), "if x then y() end");
  EXPECT_EQ(back.Grid.GetCell(0, 0)->values, (std::vector<int32_t>{-3, 0, 8}));
  // The source held 44, and 9 is the default of a new sample, so the value was left out of the
  // text.
  EXPECT_EQ(back.Hidden, 9);  // never written
  EXPECT_EQ(back.Inner.depth, -2);
  EXPECT_STREQ(back.Inner.Name, "inner");
  EXPECT_EQ(back.Shader.effect, "glow");
  EXPECT_EQ(back.Shader.strength, 0.75f);
}

TEST_F(PropertyText, UnknownNamesAreDroppedWordByWord) {
  CSample sample;
  // Bogus, 12 and 13 are dropped as three unknown words. The carriage return after Speed's value
  // does no harm, and Count 99 comes after the end word, so 42 stays.
  EXPECT_TRUE(ReadInto(sample,
                       "    Bogus 12 13\n"
                       "    Unknown Count 42\n"  // a value word that is a name reads the rest of the line
                       "    Speed 2\r\n"
                       "end-variables\n"
                       "    Count 99\n"));
  EXPECT_EQ(sample.Count, 42);
  EXPECT_EQ(sample.Speed, 2.0f);
}

TEST_F(PropertyText, HeadingsConsumeTheirLineAndEndWordIsOnlyANameStop) {
  CSample sample;
  // Look and Sep1 are headings in the list, so the Count and Speed behind them on the same line
  // are not read and keep their defaults, -7 and 0.5. Behind Label the end word stands where a
  // value is expected: it is stored as text, and reading goes on to the next line.
  EXPECT_TRUE(ReadInto(sample,
                       "    Look Count 5\n"
                       "    Label end-variables\n"
                       "    Sep1 Speed 3\n"
                       "end-variables\n"));
  EXPECT_EQ(sample.Count, -7);
  // The length is given explicitly because the ten characters fill Label completely and a C string
  // read would run past it.
  EXPECT_EQ(std::string(sample.Label, sizeof sample.Label), "end-variab");  // filled, no terminator
  EXPECT_EQ(sample.Speed, 0.5f);
}

TEST_F(PropertyText, FileEndingInsideTheBlockKeepsWhatWasRead) {
  CSample sample;
  // Without the end word the result is false, yet the values read before the end stay in the
  // sample. Mode starts at 2, so its 0 comes from the empty value.
  EXPECT_FALSE(ReadInto(sample, "    Count 3\n    Speed 1.5\n    Mode"));
  EXPECT_EQ(sample.Count, 3);
  EXPECT_EQ(sample.Speed, 1.5f);
  EXPECT_EQ(sample.Mode, 0);  // the name met the end of the file: an empty value
}

TEST_F(PropertyText, OverlongWordsAndValuesAreRefusedWithALoggedLine) {
  CSample sample;
  // Both lengths lie beyond the reader's limits. Count follows them in the text to show that
  // reading picks up again after a skipped name and after a cut value.
  const std::string longName(300, 'n');
  const std::string longValue(70000, 'v');
  EXPECT_TRUE(
      ReadInto(sample, "    " + longName + " 5\n    Script " + longValue + "\n    Count 8\nend-variables\n"));
  EXPECT_EQ(sample.Count, 8);
  EXPECT_EQ(std::string(sample.Script.c_str()), longValue.substr(0, 65534));
  EXPECT_TRUE(Logged("Property text: a word of 300 characters skipped"));
  EXPECT_TRUE(Logged("Property Script: value longer than 65535 characters cut"));
}

}  // namespace
