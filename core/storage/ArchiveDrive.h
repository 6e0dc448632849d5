#pragma once
// CArchiveDrive: the base of archive drives that read their whole directory when mounted.
//
// The entry table maps each entry path (relative to the archive's root, "\\" separators, no leading or
// trailing separator) to its kind, date, size and place in the archive, ordered without regard to case.
// Every folder above an entry is in the table too, whether or not the archive lists it. The table is
// built once by the kind's constructor and never changes, so lookups may come from any thread.

#include <cstdint>
#include <map>
#include <string>

#include "core/storage/FileDrive.h"
#include "core/storage/PathRules.h"

struct CArchiveEntry {
  bool isDirectory = false;
  uint32_t dosDate = 0;  // as stored; 0 for a folder made up from the entries' paths
  uint32_t size = 0;     // uncompressed; 0 for a folder
  uint64_t offset = 0;   // the entry's place in the archive's directory (0 and 0 for a made-up folder)
  uint64_t index = 0;
};

class CArchiveDrive : public CFileDrive {
 public:
  using CEntryMap = std::map<std::string, CArchiveEntry, CCaseInsensitiveLess>;

  // Not ready until the kind's constructor has read the directory.
  explicit CArchiveDrive(std::string archivePath);

  bool Exists(std::string_view path) override;
  bool GetFileInfo(std::string_view path, CFileInfo& out) override;
  // Lists the entries that lie directly in the finder's folder, in the table's order, folders and files
  // mixed; the pattern applies to files only. FindFirst and FindNext are the same step.
  bool FindFirst(CFileFinder& finder, CFindResult& out) override;
  bool FindNext(CFileFinder& finder, CFindResult& out) override;

  const CEntryMap& GetEntries() const { return entries_; }
  // The entry of a drive path (its leading separators ignored); null when missing.
  const CArchiveEntry* FindEntry(std::string_view path) const;

 protected:
  // Records an entry read from the archive; a name ending in "\\" is a folder. Later duplicates win.
  void AddEntry(std::string name, const CArchiveEntry& entry);
  // Enters every folder above the recorded entries and resets the search cursor.
  void AddFolders();

  CEntryMap entries_;

 private:
  bool Find(CFileFinder& finder, CFindResult& out);

  // The entry last returned by a search; it only speeds up the next step. Searches run under the file
  // system's lock.
  CEntryMap::const_iterator searchCursor_;
};
