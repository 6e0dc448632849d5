#pragma once
// CDriveFinder: a listing of one folder of a single folder drive, as the copy and delete operations walk
// folder trees.
//
// Start names the drive, the folder below its root ("\\" separators, one leading separator ignored) and
// the pattern ("*", "*.*" or empty for every entry). The folder is read whole at the first Next, sorted
// without regard to case, "." and ".." left out, so that entries may be removed while the listing
// runs. A symbolic link is listed with its target's kind and reports IsLink, so that a tree walk can
// remove the link instead of descending through it. One finder is used by one thread.

#include <cstddef>
#include <string>
#include <vector>

class CDirectoryDrive;

class CDriveFinder {
 public:
  CDriveFinder();
  ~CDriveFinder();
  CDriveFinder(const CDriveFinder&) = delete;
  CDriveFinder& operator=(const CDriveFinder&) = delete;

  // Ends a running listing and prepares one; nothing is read until Next.
  void Start(CDirectoryDrive* drive, const char* folder, const char* pattern);
  // The next entry's name (valid until the next call), or null at the end (which ends the listing). A
  // folder above the drive's root logs "Proba dostepu do pliku/katalogu" and lists nothing.
  const char* Next();
  bool IsDirectory() const;
  bool IsLink() const;

 private:
  struct CEntry {
    std::string name;
    bool isDirectory = false;
    bool isLink = false;
  };
  bool ReadFolder();

  CDirectoryDrive* drive_ = nullptr;  // null when no listing runs
  std::string directory_;
  std::string pattern_;
  bool read_ = false;
  std::vector<CEntry> entries_;
  size_t next_ = 0;
  const CEntry* current_ = nullptr;
};
