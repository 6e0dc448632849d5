#pragma once
// CReplaceFile: writes a file whole and puts it in place only once it is complete.
//
// The bytes go to a new file beside the target, "<name>.tmp-XXXXXX" (created exclusively, with the
// target's permissions when it exists), which holds an exclusive lock (flock) on it until it is renamed
// or removed. Commit flushes it, syncs it to the disk, renames it over the target and syncs the folder,
// so that a crash or a failed write at any point leaves either the old file or the whole new one, never
// a cut one. A file that is not committed is removed; one left by a killed process is found by its name
// and its free lock (RemoveTemporaryLeftovers). A target that is a device or a pipe is written itself
// (nothing to replace). Failures are logged (in Polish, with the system's reason) and counted
// (NoteFailedWrite), except those of cache files (SetCacheFileSuffixes): a cache that cannot be written
// is a warning, once per folder, and not counted. One thread at a time.

#include <cstdio>
#include <string>
#include <vector>

// Syncs a written file, or a folder after a rename in it, to the disk; false when it cannot.
bool SyncToDisk(const std::string& nativePath);

// The name is one of our temporary files: "<name>.tmp-" and six letters or digits, nothing after.
bool IsTemporaryFileName(const std::string& name);
// Removes, in the folder and every folder below it (links are not followed), the plain files whose
// names are temporary file names and that no live writer holds (a killed write's leftovers). Any other
// entry stays. The number removed; each removal is logged. Any thread.
int RemoveTemporaryLeftovers(const std::string& nativeFolder);

// The name endings (compared without regard to case, e.g. ".xbn") of the cache files: files made again
// from their sources whenever they are missing, whose failed writes are therefore not counted. Replaces
// the list; the start-up fills it in. Any thread.
void SetCacheFileSuffixes(const std::vector<std::string>& suffixes);
bool IsCacheFileName(const std::string& path);

class CReplaceFile {
 public:
  CReplaceFile() = default;
  // Abandons a file that was not committed.
  ~CReplaceFile();
  CReplaceFile(const CReplaceFile&) = delete;
  CReplaceFile& operator=(const CReplaceFile&) = delete;

  // Opens a new temporary file beside the target (a Linux path). False when it cannot be made.
  bool Open(const std::string& target, bool binary);
  bool IsOpen() const { return file_ != nullptr; }
  // The stream of the temporary file; null when not open.
  std::FILE* GetFile() const { return file_; }
  const std::string& GetTarget() const { return target_; }

  // Marks the file as failed (a caller's own write check); Commit then abandons it.
  void SetFailed() { failed_ = true; }
  // A working copy that is read at once and thrown away (an unpacked savegame): Commit still renames it
  // only when whole, but does not wait for the disk.
  void SetScratch() { scratch_ = true; }
  // Puts the complete file in place (see above). False, with the temporary removed and the old target
  // untouched, when any write, the flush, the sync or the rename failed. Closes the file either way.
  bool Commit();
  // Closes and removes the temporary file; the target stays as it was.
  void Abandon();

  // The prefix of every temporary file name, after the target's name.
  static constexpr const char* kTemporaryMark = ".tmp-";

 private:
  bool Fail(const char* what, int error);
  // Closes the lock on the temporary file (after its rename or removal).
  void Unlock();

  std::FILE* file_ = nullptr;
  int lock_ = -1;  // a second descriptor of the temporary file, holding its lock
  std::string target_;
  std::string temporary_;
  bool failed_ = false;
  bool inPlace_ = false;  // the target is a device or a pipe, written itself
  bool scratch_ = false;
};
