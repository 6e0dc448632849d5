#pragma once
// CFileFinder: the record of one folder search, which the drives' FindFirst and FindNext work on.
//
// The drives read the folder (below the mount point, no leading separator; empty for the root) and the
// pattern (empty for every entry), and keep the name and kind they returned last. A folder drive keeps
// its open listing here; other drives may keep two words of state. One finder is used by one thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/storage/FileInfo.h"

// A folder drive's listing: the folder's entries, read and sorted when the search starts.
struct CFolderListing {
  std::vector<CFindResult> entries;
  size_t next = 0;
};

class CFileFinder {
 public:
  CFileFinder();
  ~CFileFinder();
  CFileFinder(const CFileFinder&) = delete;
  CFileFinder& operator=(const CFileFinder&) = delete;

  std::unique_ptr<CFolderListing> findHandle;  // a folder drive's open listing; null when none
  std::string directory;
  std::string pattern;
  std::string currentName;  // the entry returned last; empty before the first
  bool currentIsDirectory = false;
  uintptr_t opaque0 = 0;  // drive-owned listing state
  uintptr_t opaque1 = 0;
};
