// A ZAP pack read from outside: mounted, every folder listed, every file looked up, opened and read
// whole, sought back and read again.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/storage/FileFinder.h"
#include "core/storage/PathRules.h"
#include "core/storage/ZapDrive.h"

namespace {

constexpr int kMaxDepth = 6;
constexpr int kMaxEntries = 256;

void ReadWhole(CFileStream& stream) {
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

void Walk(CZapDrive& drive, const std::string& folder, int depth, int& entries) {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    char name[] = "/tmp/fuzz-zap-XXXXXX.zap";
    const int fd = mkstemps(name, 4);
    if (fd >= 0) close(fd);
    return std::string(name);
  }();
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  std::string enginePath = path;
  ReplaceChar(enginePath, '/', '\\');
  CZapDrive drive(enginePath);
  if (!drive.IsOk()) return 0;
  int entries = 0;
  Walk(drive, "", 0, entries);
  CFileInfo info;
  drive.GetFileInfo("a\\b\\c", info);
  drive.Exists("\\\\");
  drive.OpenFile("x", true);
  return 0;
}
