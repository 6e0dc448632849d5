#pragma once
// CArchiveSet: the files one mount point used while collection was on, and the writers that pack them
// into a zip archive (minizip) or a ZAP pack.
//
// A set is made by CFileSystem::StartCollecting and owned by its mount point; CFileSystem::CollectFile
// adds to it and CFileSystem::FinishCollecting writes and deletes it. The writers read every entry back
// through the set's mount name, so the files must still be there; a writer that fails removes the file
// it was writing. Entries are kept in path order without regard to case (a file recorded twice is one
// entry). Used under the file system's lock.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/storage/PathRules.h"

class CCollectProgress;
class CDirectoryDrive;
class CFileDrive;

struct CArchiveSetEntry {
  std::string displayText;   // what the progress listener is told: the entry's path
  uint32_t dosDateTime = 0;  // the file's DOS date and time; the writers take it from the file they read
  // The pack writer's bookkeeping: size, stored size, data position, reserved.
  uint32_t size = 0;
  uint32_t storedSize = 0;
  uint32_t dataPosition = 0;
  uint32_t reserved = 0;
  bool compress = true;  // deflate the file (else store it raw)
};

class CArchiveSet {
 public:
  using CEntryMap = std::map<std::string, CArchiveSetEntry, CCaseInsensitiveLess>;
  static constexpr size_t kBufferSize = 131072;

  // target: the archive to write; mountName: where the entries are read back from.
  CArchiveSet(std::string target, std::string mountName, bool zip);
  ~CArchiveSet();
  CArchiveSet(const CArchiveSet&) = delete;
  CArchiveSet& operator=(const CArchiveSet&) = delete;

  // Records the file at path (below the mount point) of the drive that knows it; a path leaving the
  // drive's root is refused with "Proba dodania do archiwum pliku".
  void AddFile(const CFileDrive& drive, std::string_view path, const CArchiveSetEntry& entry);
  // Writes the entries as a zip archive to the target path (deflated or stored, as each entry asks);
  // true and written when complete, else the target is removed.
  bool WriteZip(CCollectProgress* progress);
  // Writes the entries as a ZAP pack to the target path; true and written when complete, else the
  // target is removed.
  bool WriteZap(CCollectProgress* progress);

  const CEntryMap& GetEntries() const { return entries_; }
  const std::string& GetTargetPath() const { return targetPath_; }
  void SetTargetPath(std::string path) { targetPath_ = std::move(path); }
  const std::string& GetMountName() const { return mountName_; }
  bool IsZip() const { return zip_; }
  bool IsWritten() const { return written_; }
  void SetWritten(bool written) { written_ = written; }

 private:
  CEntryMap entries_;
  std::string targetPath_;
  std::string mountName_;
  bool zip_;
  bool written_ = false;
  std::unique_ptr<char[]> firstBuffer_;   // while a writer runs
  std::unique_ptr<char[]> secondBuffer_;  // while the pack writer runs
};
