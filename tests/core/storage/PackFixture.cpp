/*
 * Builds ZAP packs for tests and reads files back. WritePack puts the items on disk, collects them
 * in an archive set through the mount "src" and writes the pack, which a test can then mount and
 * check with Text. Word and PutWord read and patch 32-bit values in a pack's raw bytes.
 */
#include "tests/core/storage/PackFixture.h"

#include "core/storage/ArchiveSet.h"
#include "core/storage/DirectoryDrive.h"
#include "core/storage/InputFile.h"
#include "core/storage/PathRules.h"

namespace test {

std::string PackFixture::Absolute(const std::string& relative) {
  std::string out;
  fs_.MakeAbsolutePath(Path(relative), out);
  return out;
}

bool PackFixture::WritePack(const std::string& pack, const std::vector<CPackItem>& items) {
  for (const CPackItem& item : items) {
    std::string native = item.name;
    ReplaceChar(native, '\\', '/');
    Put("src/" + native, item.content);
  }
  // A second pack in the same test finds "src" already mounted and reuses it.
  if (!fs_.GetMountPoints().count("src") && !fs_.MountDirectory("src", Path("src").c_str())) return false;
  const CMountPoint& mount = fs_.GetMountPoints().find("src")->second;
  CArchiveSet set(Absolute(pack), "src", false);
  for (const CPackItem& item : items) {
    CArchiveSetEntry entry;
    entry.compress = item.compress;
    set.AddFile(*mount.folderDrive, "\\" + item.name, entry);
  }
  return set.WriteZap(nullptr) && set.IsWritten();
}

std::string PackFixture::Text(const char* name, const char* mount) {
  CInputFile file;
  if (!file.Open(name, 1, nullptr, mount)) return "<missing>";
  std::string text(file.GetSize(), '\0');
  // An empty file skips the read and gives an empty text, not "<short>".
  if (!text.empty() && !file.Read(text.data(), static_cast<int32_t>(text.size()))) return "<short>";
  return text;
}

uint32_t Word(const std::string& bytes, size_t at) {
  // Bytes are taken as unsigned so that 0x80 and above do not sign-extend: 78 56 34 12 gives
  // 0x12345678.
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void PutWord(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
}

}  // namespace test
