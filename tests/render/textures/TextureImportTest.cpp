// The editor's texture import without GL: copying a TGA, converting a PIC by the reader or by the
// stand-in converter built beside this test, and the Yes/No boxes (answered by a handler).
#include "render/textures/TextureImport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/window/MessageBox.h"
#include "render/textures/TextureManager.h"
#include "tests/core/settings/SettingsFixture.h"
#include "tests/render/textures/TextureFiles.h"

namespace {

// Runs texture imports through CTextureManager and ConvertPicToTga on files in the test's own
// directory and checks the copied or converted TGA, the texture record and the message boxes. A
// test queues its replies in answers_ before importing; the handler set in SetUp takes them from
// the front and records what was asked in boxes_. Imported files land below the data directory
// that SetUp writes into gMainFeel. SOFT2TGA_EXIT decides how the external converter ends, so it
// is cleared before and after each test.
struct Box {
  std::string text, caption;
};

class TextureImportTest : public test::SettingsFixture {
 protected:
  void SetUp() override {
    SettingsFixture::SetUp();
    // A fatal assertion in the base SetUp ends only that function, so without this check the code
    // would go on and write through gMainFeel.
    if (HasFatalFailure()) return;
    std::snprintf(gMainFeel->Main_data_directory, sizeof gMainFeel->Main_data_directory, "%s",
                  Path("data").c_str());
    platform::SetMessageBoxHandler([this](const char* text, const char* caption, uint32_t) {
      boxes_.push_back({text, caption});
      // An unexpected box gets No instead of stopping the run, and it still shows up in the count
      // of boxes_.
      if (answers_.empty()) return platform::IDNO;
      const int answer = answers_.front();
      answers_.pop_front();
      return answer;
    });
    manager_ = std::make_unique<CTextureManager>();
    manager_->BeginImportSession();
    unsetenv("SOFT2TGA_EXIT");
  }
  void TearDown() override {
    // The handler holds a pointer to this fixture, so it has to go before the fixture does. The
    // manager is released before the base class takes down what it set up.
    platform::SetMessageBoxHandler(nullptr);
    unsetenv("SOFT2TGA_EXIT");
    manager_.reset();
    SettingsFixture::TearDown();
  }
  std::string Destination(const std::string& relative) const { return Path("data/" + relative); }

  std::unique_ptr<CTextureManager> manager_;
  std::vector<Box> boxes_;
  std::deque<int> answers_;
};

// A 2 x 1 PIC with one mixed-run RGBA packet; unknownType makes its packet one the reader cannot read.
std::string SmallPic(bool unreadable = false) {
  std::string file(104, '\0');
  const char magic[4] = {0x53, static_cast<char>(0x80), static_cast<char>(0xF6), 0x34};
  std::memcpy(file.data(), magic, 4);
  std::memcpy(file.data() + 88, "PICT", 4);
  file[93] = 2;
  file[95] = 1;
  // One unchained packet: 8 bits, mixed runs, all four channels. The length is given because the
  // literal starts with a zero byte and would otherwise be empty.
  file += std::string("\x00\x08\x02\xF0", 4);
  // Control byte 0x81 = 129 repeats one pixel 129 - 127 = 2 times, which fills the line. The
  // unreadable form stops after two of that pixel's four bytes, so the reader runs out of data.
  file += unreadable ? std::string("\x81\x01\x02", 3) : std::string("\x81\x01\x02\x03\x04", 5);
  return file;
}

TEST_F(TextureImportTest, ATgaIsCopiedIntoItsKindsFolderOncePerSession) {
  const std::string tga = test::MakeTga(2, 2, 24, test::CountingPixels(2, 2, 24));
  const std::string source = Put("art/Hero.tga", tga);
  answers_ = {platform::IDYES};  // "Import texture failed": locate it (the source path)
  const int32_t id = manager_->ImportTexture(source.c_str(), TEXTURE_CHARACTER);
  ASSERT_GE(id, 0);
  // The record keeps the name in lower case, while the file on disk keeps the spelling of the
  // source. The kind TEXTURE_CHARACTER selects the Characters folder.
  EXPECT_STREQ(manager_->GetTexture(id)->name, "hero.tga");
  EXPECT_EQ(manager_->GetTexture(id)->kind, TEXTURE_CHARACTER);
  EXPECT_EQ(test::ReadFile(Destination("textures/Characters/Hero.tga")), tga);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].caption, "Warning");
  EXPECT_EQ(boxes_[0].text,
            "Import texture failed: " + source +
                "\nChoose YES to locate it on your own.\nChoose NO to use old texture or dummy.");

  // The same texture again in this session: no box, the same id.
  EXPECT_EQ(manager_->ImportTexture(source.c_str(), TEXTURE_CHARACTER), id);
  EXPECT_EQ(boxes_.size(), 1u);

  // A new session finds the copy in place and keeps it on Yes, leaving the session number as it was.
  const int32_t session = manager_->GetTexture(id)->importSession;
  manager_->BeginImportSession();
  answers_ = {platform::IDYES};
  EXPECT_EQ(manager_->ImportTexture(source.c_str(), TEXTURE_CHARACTER), id);
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[1].caption, "Teksturka juz zaimportowana:)");
  EXPECT_EQ(boxes_[1].text,
            "Texture Hero.tga has already been imported.\nDo you want to leave current copy of texture?");
  EXPECT_EQ(manager_->GetTexture(id)->importSession, session);
}

// A name that neither the texture record nor the destination path can hold is not imported: a cut
// name would register another texture.
TEST_F(TextureImportTest, ANameTooLongForTheRecordIsNotImported) {
  const std::string source = "art\\" + std::string(256, 'x') + ".pic";
  const int32_t before = manager_->GetTextureCount();
  EXPECT_EQ(manager_->ImportTexture(source.c_str(), TEXTURE_CHARACTER), -1);
  EXPECT_EQ(manager_->GetTextureCount(), before);
  // The name is refused before any question is asked, and no record is added.
  EXPECT_TRUE(boxes_.empty());
  bool logged = false;
  // Searching backwards from position 0 tests whether the line starts with the text. The 256
  // characters counted leave out the folder and the extension.
  for (const std::string& line : Lines())
    logged |= line.rfind("A texture name of 256 characters is too long to import: art\\xxx", 0) == 0;
  EXPECT_TRUE(logged);
}

TEST_F(TextureImportTest, APicIsConvertedByTheReader) {
  const std::string source = Put("art/stone.pic", SmallPic());
  answers_ = {platform::IDYES};
  const int32_t id = manager_->ImportTexture(source.c_str(), TEXTURE_OBJECT);
  // BeginImportSession returns the number of the session it starts, so the import above belongs to
  // the one before it.
  EXPECT_EQ(manager_->GetTexture(id)->importSession, manager_->BeginImportSession() - 1);
  const std::string tga = test::ReadFile(Destination("textures/stone.tga"));
  // The 18-byte header is followed by 2 pixels of 4 bytes. The PIC's red-green-blue-alpha 1,2,3,4
  // is written blue first as 3,2,1,4, once for each pixel of the run.
  ASSERT_EQ(tga.size(), 18u + 8u);
  EXPECT_EQ(tga[2], 2);
  EXPECT_EQ(tga[12], 2);
  EXPECT_EQ(tga[16], 32);
  EXPECT_EQ(tga[17], 8);
  EXPECT_EQ(tga.substr(18), std::string("\x03\x02\x01\x04\x03\x02\x01\x04", 8));
}

TEST_F(TextureImportTest, APicTheReaderRefusesGoesToTheConverterWithPlainArguments) {
  // The space and the quotes have to reach the converter unchanged inside one argument, which the
  // exact comparison of the .args file shows.
  const std::string source = Put("art/odd name \"x\".pic", SmallPic(true));
  const std::string destination = Path("art/odd.tga");
  ASSERT_EQ(ConvertPicToTga(GetTextureConverterPath().c_str(), source.c_str(), destination.c_str()), 0);
  EXPECT_EQ(test::ReadFile(destination + ".args"), source + "\n" + destination + "\n-R\n");
  EXPECT_TRUE(std::filesystem::exists(destination));

  // The converter inherits this variable and exits with 1, and that code is passed on. A converter
  // that cannot be started gives -1 instead.
  setenv("SOFT2TGA_EXIT", "1", 1);
  EXPECT_EQ(ConvertPicToTga(GetTextureConverterPath().c_str(), source.c_str(), Path("art/fails.tga").c_str()),
            1);
  EXPECT_EQ(ConvertPicToTga("/nonexistent/soft2tga", source.c_str(), Path("art/none.tga").c_str()), -1);
  // SOFT2TGA_EXIT is still 1 here, so a result of -1 shows that a source that does not exist is
  // turned down without running the converter.
  EXPECT_EQ(
      ConvertPicToTga(GetTextureConverterPath().c_str(), Path("missing.pic").c_str(), destination.c_str()),
      -1);
  // A TGA the reader's image cannot be written to is a failure, not a success.
  EXPECT_NE(ConvertPicToTga("", Put("art/good.pic", SmallPic()).c_str(), "/nonexistent/folder/x.tga"), 0);
}

TEST_F(TextureImportTest, AConverterExitOf1FailsTheImport) {
  setenv("SOFT2TGA_EXIT", "1", 1);
  const std::string source = Put("art/bad.pic", SmallPic(true));
  // Yes locates the source, whose conversion then fails. No to the repeated question settles for
  // the old texture or the dummy, and the last Yes keeps later warnings on.
  answers_ = {platform::IDYES, platform::IDNO, platform::IDYES};
  const int32_t id = manager_->ImportTexture(source.c_str(), TEXTURE_OBJECT);
  EXPECT_FALSE(std::filesystem::exists(Destination("textures/bad.tga")));
  ASSERT_EQ(boxes_.size(), 3u);
  EXPECT_EQ(boxes_[1].text.rfind("Import texture failed: ", 0), 0u);
  EXPECT_EQ(boxes_[2].text, "bad.tga will be used.\n\nDo you want to receive subsequent warnings?");
  EXPECT_STREQ(manager_->GetTexture(id)->name, "bad.tga");
  // The texture is registered under its TGA name even though no file was made; a session of 0
  // shows that nothing was imported for it.
  EXPECT_EQ(manager_->GetTexture(id)->importSession, 0);
}

TEST_F(TextureImportTest, TheDummyAsksOnceUntilWarningsAreSwitchedOff) {
  // The No switches further warnings off, so the second import shows no box. Both calls return 0
  // while the texture count stays 0, so the dummy adds no record of its own.
  answers_ = {platform::IDNO};
  EXPECT_EQ(manager_->ImportTexture("system\\dummy.tga", TEXTURE_OBJECT), 0);
  EXPECT_EQ(manager_->ImportTexture("system\\dummy.tga", TEXTURE_OBJECT), 0);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(
      boxes_[0].text,
      "Material without a texture found.\nIn fact its not a big deal, as there MAY be no face using it.\n"
      "dummy.tga will be used instead.\n\nDo you want to receive subsequent warnings?");
  EXPECT_EQ(manager_->GetTextureCount(), 0);
  // A new session switches the warnings on again. No answer is queued for this box, so the handler
  // replies No.
  manager_->BeginImportSession();
  manager_->ImportTexture("system\\dummy.tga", TEXTURE_OBJECT);
  EXPECT_EQ(boxes_.size(), 2u);
}

}  // namespace
