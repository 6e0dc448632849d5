/*
 * Writes a file under a temporary name and renames it over its target, and clears away temporary
 * files whose writer is gone. Open creates and locks the temporary file, the caller writes to its
 * stream, and Commit or Abandon ends it. The lock is what the writer and the leftover sweep share:
 * the sweep deletes a file only after taking its lock, and the writer keeps the lock until the
 * rename or removal is done. The list of cache suffixes decides whether a failure is counted or
 * only noted once per folder.
 */
#include "core/storage/ReplaceFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>
#include <set>

#include "core/log/Console.h"
#include "core/log/ProcessInfo.h"

namespace {

constexpr int kNameTries = 64;
// Used both to make the names and to recognise them, so a changed length would keep the sweep from
// finding files left under the old one.
constexpr size_t kSuffixLength = 6;
// Deeper folders than this are not searched for leftovers (a loop of bind mounts, a hostile tree).
constexpr int kMaxLeftoverDepth = 64;

// Guards the two containers below. It is not recursive, so Fail calls IsCacheFileName before it
// takes the lock itself.
std::mutex gCacheLock;
std::vector<std::string> gCacheSuffixes;
std::set<std::string> gCacheFoldersLogged;

// "save/a.bin" gives "save", "/a.bin" gives "/", and a bare name gives "." so that there is a
// folder to open and sync.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string RandomSuffix() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // One generator for each thread, so no lock is needed. The suffix need not be unique: the
  // exclusive creation in Open detects a clash and another name is drawn.
  thread_local std::mt19937 random(std::random_device{}() ^ static_cast<unsigned>(getpid()));
  std::string suffix(kSuffixLength, 'x');
  for (char& c : suffix) c = kLetters[random() % (sizeof kLetters - 1)];
  return suffix;
}

// Device and inode together identify a file whatever its name, which shows whether a path still
// leads to an opened descriptor.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the leftover when no writer holds its lock; the lock is taken first, so a live writer's file
// is never removed.
bool RemoveLeftover(const std::string& path) {
  // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open from waiting if the name has
  // become a pipe.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool removed = false;
  struct stat opened {
  }, named{};
  // The name is looked up again after the lock is taken: a writer may have renamed its file and
  // let go of the lock between the open and the flock. The path then no longer leads to the opened
  // file, and nothing is removed.
  if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      lstat(path.c_str(), &named) == 0 && SameFile(opened, named)) {
    removed = unlink(path.c_str()) == 0;
  }
  close(fd);
  return removed;
}

int RemoveLeftoversBelow(const std::string& folder, int depth) {
  if (depth > kMaxLeftoverDepth) return 0;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return 0;
  // The names are collected and the folder closed before anything is removed or entered, so
  // entries do not vanish during the reading and the recursion does not hold a directory handle
  // for each level.
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names.push_back(entry->d_name);
  }
  closedir(dir);
  int removed = 0;
  for (const std::string& name : names) {
    const std::string path = folder + (folder.back() == '/' ? "" : "/") + name;
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      removed += RemoveLeftoversBelow(path, depth + 1);
    } else if (S_ISREG(info.st_mode) && IsTemporaryFileName(name) && RemoveLeftover(path)) {
      ++removed;
      if (gConsole) gConsole->print(2, "Removed %s, left by a write that did not finish", path.c_str());
    }
  }
  return removed;
}

}  // namespace

bool IsTemporaryFileName(const std::string& name) {
  const size_t mark = std::strlen(CReplaceFile::kTemporaryMark);
  // At least one character must stand before the mark. "a.tmp-Ab12Cd" has 12 characters, the mark
  // takes 5 and the suffix 6, so the mark is expected at position 1.
  if (name.size() < 1 + mark + kSuffixLength) return false;
  const size_t at = name.size() - kSuffixLength - mark;
  if (name.compare(at, mark, CReplaceFile::kTemporaryMark) != 0) return false;
  for (size_t i = at + mark; i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

int RemoveTemporaryLeftovers(const std::string& nativeFolder) {
  if (nativeFolder.empty()) return 0;
  return RemoveLeftoversBelow(nativeFolder, 0);
}

void SetCacheFileSuffixes(const std::vector<std::string>& suffixes) {
  std::lock_guard<std::mutex> hold(gCacheLock);
  gCacheSuffixes = suffixes;
  // With a new list, each folder may give its warning once more.
  gCacheFoldersLogged.clear();
}

bool IsCacheFileName(const std::string& path) {
  std::lock_guard<std::mutex> hold(gCacheLock);
  for (const std::string& suffix : gCacheSuffixes) {
    // An empty suffix would fit every path and is passed over. For "WORLD.XBN" and ".xbn" the
    // comparison starts at 9 - 4 = 5.
    if (!suffix.empty() && path.size() >= suffix.size() &&
        strcasecmp(path.c_str() + path.size() - suffix.size(), suffix.c_str()) == 0)
      return true;
  }
  return false;
}

bool SyncToDisk(const std::string& nativePath) {
  // Read-only, because a folder cannot be opened for writing and this serves folders too.
  const int fd = open(nativePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // EINVAL means that the descriptor does not support syncing, which is not treated as a failed
  // write.
  const bool ok = fsync(fd) == 0 || errno == EINVAL;
  close(fd);
  return ok;
}

CReplaceFile::~CReplaceFile() {
  Abandon();
}

bool CReplaceFile::Open(const std::string& target, bool binary) {
  // Ends an earlier file first, so temporary_ is empty and no lock is held from here on.
  Abandon();
  inPlace_ = false;
  scratch_ = false;
  target_ = target;
  failed_ = false;
  struct stat existing;
  const bool exists = stat(target.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode)) {
    // A device or a pipe is written itself: renaming a file over it would put a plain file in its place.
    inPlace_ = true;
    file_ = std::fopen(target.c_str(), binary ? "wb" : "w");
    return file_ ? true : Fail("otworzyc", errno);
  }
  int fd = -1;
  int error = 0;
  for (int i = 0; i < kNameTries && fd < 0; ++i) {
    temporary_ = target + kTemporaryMark + RandomSuffix();
    // O_EXCL makes creation fail when the name exists, so another writer's file is not opened or
    // cut. Only that error leads to another name; others, such as a missing folder, would come
    // back for every name.
    fd = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      error = errno;
      if (error != EEXIST) break;
      continue;
    }
    // The lock tells a leftover sweep that the file is being written. A sweep that came between the
    // creation and the lock has removed the file: then another name.
    lock_ = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    const bool locked = lock_ >= 0 && flock(lock_, LOCK_EX | LOCK_NB) == 0;
    // Saved at once, because the fstat and lstat below may overwrite errno.
    const int lockError = errno;
    struct stat opened {
    }, named{};
    const bool ours =
        fstat(fd, &opened) == 0 && lstat(temporary_.c_str(), &named) == 0 && SameFile(opened, named);
    if (!locked || !ours) {
      // Removed only while the name still leads to our file. A lost file counts as a name clash
      // and the loop goes on, but a lock that cannot be taken ends it.
      if (ours) unlink(temporary_.c_str());
      Unlock();
      close(fd);
      fd = -1;
      error = locked ? EEXIST : lockError;
      if (!locked) break;
    }
  }
  if (fd < 0) {
    temporary_.clear();
    return Fail("utworzyc", error);
  }
  // The new file keeps the old one's permissions.
  if (exists && S_ISREG(existing.st_mode)) fchmod(fd, existing.st_mode & 07777);
  file_ = fdopen(fd, binary ? "wb" : "w");
  if (!file_) {
    error = errno;
    // fdopen takes over the descriptor only when it succeeds, so here it still has to be closed by
    // hand.
    close(fd);
    unlink(temporary_.c_str());
    Unlock();
    temporary_.clear();
    return Fail("utworzyc", error);
  }
  return true;
}

// Keeps the first error and carries on to the closing, so the stream is closed whatever went
// wrong. The flush must come before fsync, which reaches only what the C library has already
// handed to the system.
bool CReplaceFile::Commit() {
  if (!file_) return false;
  int error = 0;
  if (failed_ || std::ferror(file_)) {
    // The write that failed may be long past and its errno lost, so a general input/output error
    // is reported.
    error = EIO;
  } else if (std::fflush(file_) != 0 ||
             (!inPlace_ && !scratch_ && fsync(fileno(file_)) != 0 && errno != EINVAL)) {
    error = errno;
  }
  std::FILE* file = file_;
  // Cleared before fclose, so that a later Abandon cannot close the stream a second time.
  file_ = nullptr;
  // Closing can report a write error of its own, so its result counts as well.
  if (std::fclose(file) != 0 && error == 0) error = errno;
  if (inPlace_) {
    inPlace_ = false;
    return error == 0 ? true : Fail("zapisac", error);
  }
  // Both names are in the same folder, so the rename swaps the file in one step and readers see
  // the old file or the new one.
  if (error == 0 && std::rename(temporary_.c_str(), target_.c_str()) != 0) error = errno;
  if (error != 0) {
    unlink(temporary_.c_str());
    Unlock();
    temporary_.clear();
    return Fail("zapisac", error);
  }
  // Not before the rename: a sweep that got the lock while the file still had its temporary name
  // would delete the finished file.
  Unlock();
  temporary_.clear();
  // The folder too, so that the rename itself survives a crash.
  if (!scratch_ && !SyncToDisk(FolderOf(target_)) && gConsole) {
    gConsole->print(2, "Nie mozna utrwalic katalogu pliku %s (%s)\n", target_.c_str(), std::strerror(errno));
  }
  return true;
}

void CReplaceFile::Abandon() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  inPlace_ = false;
  // For a device or a pipe temporary_ is empty, so the target itself is not unlinked. After Commit
  // it is empty too, which makes the destructor's call harmless.
  if (!temporary_.empty()) {
    unlink(temporary_.c_str());
    temporary_.clear();
  }
  Unlock();
}

void CReplaceFile::Unlock() {
  if (lock_ >= 0) close(lock_);
  lock_ = -1;
}

// Returns false in every case, so callers can return its result directly. The error is passed in
// because the unlink and close calls of the cleanup may have changed errno.
bool CReplaceFile::Fail(const char* what, int error) {
  if (IsCacheFileName(target_)) {
    // The cache is made again from its source next time; the game goes on without it. A folder that
    // refuses one cache (a read-only data folder) refuses them all: one line for it.
    const std::string folder = FolderOf(target_);
    bool first = false;
    {
      std::lock_guard<std::mutex> hold(gCacheLock);
      first = gCacheFoldersLogged.insert(folder).second;
    }
    if (first && gConsole) {
      gConsole->print(2,
                      "Cannot write the cache file %s (%s); the game goes on without it. Other cache files "
                      "of %s that cannot be written are not logged",
                      target_.c_str(), std::strerror(error), folder.c_str());
    }
    return false;
  }
  NoteFailedWrite(target_);
  if (gConsole) {
    gConsole->print(1, "Nie mozna %s pliku %s (%s)\n", what, target_.c_str(), std::strerror(error));
  }
  return false;
}
