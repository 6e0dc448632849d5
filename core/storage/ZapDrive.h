#pragma once
// CZapDrive: a ZAP pack mounted under a name, read in place from a read-only memory mapping.
//
// A pack holds a folder tree: the files' bytes (raw or raw-deflated) from offset 0, then one file table
// per folder, then one record per folder (the root's last), then a 20-byte trailer (magic 0x20031031,
// version 4, first record, root record, largest table). All integers are little-endian 32-bit words
// except the 16-bit counts of a record; names are single components of 1 to 255 bytes, sorted without
// regard to case within each record and table. Mounting reads the trailer and maps the file; nothing
// else is loaded. A lookup is a binary search per path component over offsets read in place, and every
// offset, count, name length and data range is checked against the mapping before it is used: a damaged
// pack fails the lookup with one logged error, never a read outside the map.
//
// Streams keep the mapping alive, so they stay readable after an unmount. Lookups may come from any
// thread; opening and searching run under the file system's lock.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/storage/FileDrive.h"

namespace platform {
class CMappedFile;
}

constexpr uint32_t kZapMagic = 0x20031031;
constexpr uint32_t kZapVersion = 4;
constexpr uint32_t kZapTrailerSize = 20;
constexpr uint32_t kZapFlagDeflated = 1;

class CZapDrive final : public CFileDrive {
 public:
  // Opens and maps the pack (an absolute engine path); ready when its trailer and root record are sound.
  // Logs the magic, version and damaged-header messages.
  explicit CZapDrive(std::string packPath);
  ~CZapDrive() override;

  // A stream of the file (the binary flag is not used): a window into the mapping for a raw file, an
  // inflating reader for a deflated one, the shared null stream for an empty file; null for a folder or
  // a missing name.
  CStreamPtr OpenFile(std::string_view path, bool binary) override;
  bool Exists(std::string_view path) override;
  // Subfolders first, then files, each in the stored order; the pattern (when not empty) applies to both.
  // The finder's opaque0 holds the listed record, opaque1 the index of the current entry.
  bool FindFirst(CFileFinder& finder, CFindResult& out) override;
  bool FindNext(CFileFinder& finder, CFindResult& out) override;
  // A folder gives isDirectory 1, date 0, size 0; the empty path is the root folder.
  bool GetFileInfo(std::string_view path, CFileInfo& out) override;

 private:
  struct CRecord {
    uint32_t position = 0;
    uint16_t subfolders = 0;
    uint16_t files = 0;
    uint32_t table = 0;
  };
  struct CFileEntry {
    std::string_view name;
    uint32_t data = 0;
    uint32_t size = 0;
    uint32_t storedSize = 0;
    uint32_t dosDateTime = 0;
    uint32_t flags = 0;
  };

  bool OpenPack();
  // The record at a position, its offsets and table within the directory; false (logged) when damaged.
  bool ReadRecord(uint32_t position, CRecord& out) const;
  // Subfolder i of a record: its name and record position.
  bool ReadSubfolder(const CRecord& record, uint32_t index, std::string_view& name, uint32_t& child) const;
  // File i of a record's table, with its data range checked.
  bool ReadFile(const CRecord& record, uint32_t index, CFileEntry& out) const;
  // Binary search of a component; -1 when missing, -2 when the pack is damaged.
  int32_t FindSubfolder(const CRecord& record, std::string_view name, uint32_t& child) const;
  int32_t FindFile(const CRecord& record, std::string_view name, CFileEntry& out) const;
  // Walks every component but the last through subfolders; false when one is missing or damaged.
  bool WalkFolders(std::string_view path, CRecord& record, std::string_view& last) const;
  // The next entry at or after index (subfolders when folders is set, then files) that fits the pattern.
  bool FindFrom(CFileFinder& finder, const CRecord& record, bool folders, uint32_t index, CFindResult& out);
  // Logs the first damage found in this pack; returns false for the caller to pass on.
  bool Damaged(uint32_t position) const;

  std::shared_ptr<platform::CMappedFile> map_;
  const uint8_t* data_ = nullptr;
  uint32_t limit_ = 0;  // the bytes before the trailer
  uint32_t directoryStart_ = 0;
  uint32_t rootPosition_ = 0;
  uint32_t largestTable_ = 0;
  mutable std::atomic<bool> damageReported_{false};
};
