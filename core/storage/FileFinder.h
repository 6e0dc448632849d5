#pragma once
// CFileFinder: a listing of one folder of the virtual file system, and the record of that search which
// the drives' FindFirst and FindNext work on.
//
// Use: construct with a virtual folder ("globals\\HardwareShaders\\") and a pattern ("*.cg"), or
// construct empty and Start; then call Next until it returns null, asking IsDirectory after each name.
// The mount point's folder entries come first, then its archive's (a name present in both comes
// twice). Destruction ends the search. The mount point must stay mounted while a search runs. One
// finder is used by one thread.
//
// The drives read the folder (below the mount point, no leading separator; empty for the root) and the
// pattern (empty for every entry), and keep the name and kind they returned last. A folder drive keeps
// its open listing here; a pack keeps two words of state.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/storage/FileInfo.h"

class CFileDrive;
class CFileSystem;
struct CMountPoint;

// A folder drive's listing: the folder's entries, read and sorted when the search starts.
struct CFolderListing {
  std::vector<CFindResult> entries;
  size_t next = 0;
};

class CFileFinder {
 public:
  CFileFinder();
  // Starts a search at once when folder is not null (pattern may be null: every entry).
  CFileFinder(const char* folder, const char* pattern);
  ~CFileFinder();
  CFileFinder(const CFileFinder&) = delete;
  CFileFinder& operator=(const CFileFinder&) = delete;

  // Ends a running search and starts one over the virtual folder ("/" taken as "\\", one trailing
  // separator ignored) through gFileSystem; false when its mount name is unknown.
  bool Start(const char* folder, const char* pattern);
  // The next entry's name (valid until the next call), or null at the end, which ends the search.
  const char* Next();
  // The entry last returned is a folder (false when no search runs).
  bool IsDirectory() const;
  bool IsSearching() const { return mountPoint != nullptr; }

  std::unique_ptr<CFolderListing> findHandle;  // a folder drive's open listing; null when none
  std::string directory;
  std::string pattern;
  std::string currentName;  // the entry returned last; empty before the first
  bool currentIsDirectory = false;
  CMountPoint* mountPoint = nullptr;   // the mount point being listed; null when no search runs
  CFileDrive* currentDrive = nullptr;  // the drive now listed; null before the first entry
  CFileSystem* fileSystem = nullptr;   // the file system of the running search
  uintptr_t opaque0 = 0;               // drive-owned listing state
  uintptr_t opaque1 = 0;
};
