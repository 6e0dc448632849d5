#pragma once
// The fuzz targets of the archive drives (ZAP packs, zip archives): the input written to a scratch file
// with the drive's suffix, mounted, every folder listed, every file looked up, opened and read whole,
// sought back and read again, then a few odd paths asked for.

#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/storage/FileFinder.h"
#include "core/storage/PathRules.h"
#include "fuzz/ScratchFile.h"

namespace fuzz {

inline void ReadWhole(CFileStream& stream) {
  std::vector<char> buffer(stream.GetSize() > 1 << 20 ? 1 << 20 : stream.GetSize());
  if (!buffer.empty()) stream.Read(buffer.data(), static_cast<int32_t>(buffer.size()));
  char c;
  stream.Seek(0);
  for (int i = 0; i < 64 && stream.ReadChar(c); ++i) {
  }
  stream.UngetChar(c);
  stream.Seek(stream.GetSize() / 2);
  while (stream.ReadChar(c)) {
  }
  stream.IsEof();
  stream.Tell();
}

// Lists the folder and reads its files, then its subfolders, to a depth of 6 and 256 entries in all.
template <typename Drive>
void Walk(Drive& drive, const std::string& folder, int depth, int& entries) {
  constexpr int kMaxDepth = 6;
  constexpr int kMaxEntries = 256;
  if (depth > kMaxDepth) return;
  CFileFinder finder;
  finder.directory = folder;
  std::vector<CFindResult> found;
  CFindResult result;
  bool more = drive.FindFirst(finder, result);
  while (more && entries++ < kMaxEntries) {
    found.push_back(result);
    finder.currentName = result.name;
    finder.currentIsDirectory = result.isDirectory;
    more = drive.FindNext(finder, result);
  }
  for (const CFindResult& entry : found) {
    const std::string path = folder.empty() ? entry.name : folder + "\\" + entry.name;
    CFileInfo info;
    drive.GetFileInfo("\\" + path, info);
    if (entry.isDirectory) {
      Walk(drive, path, depth + 1, entries);
    } else if (CStreamPtr stream = drive.OpenFile(path, true)) {
      ReadWhole(*stream);
    }
  }
}

// One input: pattern is the scratch file's mkstemps pattern, ending in the 4-character suffix.
template <typename Drive>
int WalkArchiveDrive(const uint8_t* data, size_t size, const char* pattern) {
  static const std::string path = [pattern] {
    std::string name = pattern;
    const int fd = mkstemps(name.data(), 4);
    if (fd >= 0) close(fd);
    return name;
  }();
  WriteInput(path, data, size);
  std::string enginePath = path;
  ReplaceChar(enginePath, '/', '\\');
  Drive drive(enginePath);
  if (!drive.IsOk()) return 0;
  int entries = 0;
  Walk(drive, "", 0, entries);
  CFileInfo info;
  drive.GetFileInfo("a\\b\\c", info);
  drive.Exists("\\\\");
  drive.OpenFile("x", true);
  return 0;
}

}  // namespace fuzz
