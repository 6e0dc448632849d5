#include "core/storage/ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "core/log/Console.h"
#include "core/log/ProcessInfo.h"

namespace {

constexpr int kNameTries = 64;

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string RandomSuffix() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937 random(std::random_device{}() ^ static_cast<unsigned>(getpid()));
  std::string suffix(6, 'x');
  for (char& c : suffix) c = kLetters[random() % (sizeof kLetters - 1)];
  return suffix;
}

}  // namespace

bool SyncToDisk(const std::string& nativePath) {
  const int fd = open(nativePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0 || errno == EINVAL;
  close(fd);
  return ok;
}

CReplaceFile::~CReplaceFile() {
  Abandon();
}

bool CReplaceFile::Open(const std::string& target, bool binary) {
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
  for (int i = 0; i < kNameTries && fd < 0; ++i) {
    temporary_ = target + kTemporaryMark + RandomSuffix();
    fd = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const int error = errno;
    temporary_.clear();
    return Fail("utworzyc", error);
  }
  // The new file keeps the old one's permissions.
  if (exists && S_ISREG(existing.st_mode)) fchmod(fd, existing.st_mode & 07777);
  file_ = fdopen(fd, binary ? "wb" : "w");
  if (!file_) {
    const int error = errno;
    close(fd);
    unlink(temporary_.c_str());
    temporary_.clear();
    return Fail("utworzyc", error);
  }
  return true;
}

bool CReplaceFile::Commit() {
  if (!file_) return false;
  int error = 0;
  if (failed_ || std::ferror(file_)) {
    error = EIO;
  } else if (std::fflush(file_) != 0 ||
             (!inPlace_ && !scratch_ && fsync(fileno(file_)) != 0 && errno != EINVAL)) {
    error = errno;
  }
  std::FILE* file = file_;
  file_ = nullptr;
  if (std::fclose(file) != 0 && error == 0) error = errno;
  if (inPlace_) {
    inPlace_ = false;
    return error == 0 ? true : Fail("zapisac", error);
  }
  if (error == 0 && std::rename(temporary_.c_str(), target_.c_str()) != 0) error = errno;
  if (error != 0) {
    unlink(temporary_.c_str());
    temporary_.clear();
    return Fail("zapisac", error);
  }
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
  if (!temporary_.empty()) {
    unlink(temporary_.c_str());
    temporary_.clear();
  }
}

bool CReplaceFile::Fail(const char* what, int error) {
  NoteFailedWrite();
  if (gConsole) {
    gConsole->print(1, "Nie mozna %s pliku %s (%s)\n", what, target_.c_str(), std::strerror(error));
  }
  return false;
}
