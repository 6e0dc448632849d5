/*
 * Gives each storage test its own file system and a started console, and supplies helpers that
 * write files and zip archives and collect what streams and drives return. SetUp points
 * gFileSystem at the fixture's member and TearDown puts the earlier pointer back, so code that
 * uses the global works on the test's mounts in between.
 */
#include "tests/core/storage/StorageFixture.h"

#include <minizip/zip.h>

#include <filesystem>

#include "core/storage/FileDrive.h"
#include "core/storage/FileFinder.h"
#include "core/storage/FileStream.h"
#include "core/storage/NativePath.h"

namespace test {

bool WriteZip(const std::string& path, const std::vector<CZipItem>& items) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  bool ok = true;
  for (const CZipItem& item : items) {
    zip_fileinfo info{};
    info.tmz_date = {0, 30, 12, 24, 11, 2003};  // 24 December 2003, 12:30:00
    const int method = item.compress ? Z_DEFLATED : 0;
    // After the first failure the remaining items are skipped, as each step runs only while ok
    // holds.
    ok = ok && zipOpenNewFileInZip64(zip, item.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                     Z_DEFAULT_COMPRESSION, 0) == ZIP_OK;
    if (ok && !item.content.empty()) {
      ok =
          zipWriteInFileInZip(zip, item.content.data(), static_cast<unsigned>(item.content.size())) == ZIP_OK;
    }
    ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
  }
  // zipClose stands first so that it runs even when an item failed; otherwise the handle would
  // stay open.
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}

void StorageFixture::SetUp() {
  ConsoleFixture::SetUp();
  StartConsole();
  previous_ = gFileSystem;
  gFileSystem = &fs_;
  ClearNativePathCache();
}

void StorageFixture::TearDown() {
  // fs_ dies with the fixture, so the global must stop pointing to it here.
  gFileSystem = previous_;
  ConsoleFixture::TearDown();
}

std::string StorageFixture::Put(const std::string& relative, const std::string& content) {
  const std::filesystem::path path = dir_ / relative;
  std::filesystem::create_directories(path.parent_path());
  WriteFile(path, content);
  return path.string();
}

std::vector<std::string> StorageFixture::Lines() { return console_->CopyLines(); }

// The whole line has to equal the text; a partial match does not count.
bool StorageFixture::Logged(const std::string& line) {
  for (const std::string& logged : Lines()) {
    if (logged == line) return true;
  }
  return false;
}

std::string ReadAll(CFileStream& stream) {
  std::string bytes;
  char c;
  while (stream.ReadChar(c)) bytes += c;
  return bytes;
}

std::vector<std::string> ListDrive(CFileDrive& drive, const std::string& folder, const std::string& pattern) {
  CFileFinder finder;
  finder.directory = folder;
  finder.pattern = pattern;
  std::vector<std::string> names;
  CFindResult result;
  bool found = drive.FindFirst(finder, result);
  while (found) {
    names.push_back(result.name + (result.isDirectory ? "/" : ""));
    // FindNext continues from the entry recorded in the finder, so each result is copied back
    // before the next call.
    finder.currentName = result.name;
    finder.currentIsDirectory = result.isDirectory;
    found = drive.FindNext(finder, result);
  }
  // A finished search, including one that found nothing, must leave the name empty.
  EXPECT_TRUE(result.name.empty());
  return names;
}

}  // namespace test
