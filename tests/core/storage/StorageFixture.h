#pragma once
// A started console and a fresh file system (gFileSystem) over a fresh folder, plus helpers that write
// small trees and zip archives.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/storage/FileSystem.h"
#include "tests/core/log/ConsoleFixture.h"

namespace test {

struct CZipItem {
  std::string name;  // "/"-separated; a name ending in "/" is a folder entry
  std::string content;
  bool compress = true;
};

// Writes a zip archive with the items in the given order; false when minizip fails.
bool WriteZip(const std::string& path, const std::vector<CZipItem>& items);

class StorageFixture : public ConsoleFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes a file below the fixture's folder, making its folders.
  std::string Put(const std::string& relative, const std::string& content);
  std::string Path(const std::string& relative) const { return (dir_ / relative).string(); }
  // The console's lines so far (waits until it has taken everything posted).
  std::vector<std::string> Lines();
  // The console's lines that contain the text.
  bool Logged(const std::string& line);

  CFileSystem fs_;
  CFileSystem* previous_ = nullptr;
};

// Everything the stream yields from its position on.
std::string ReadAll(class CFileStream& stream);

// Every name a drive lists for the folder and pattern ("/" after a folder's name).
std::vector<std::string> ListDrive(class CFileDrive& drive, const std::string& folder,
                                   const std::string& pattern);

}  // namespace test
