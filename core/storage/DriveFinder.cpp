/*
 * Lists one folder of a directory drive from a sorted snapshot held in entries_. Start just
 * records the request; the first Next has ReadFolder resolve the path, read and sort, and later
 * calls advance next_ through the vector. IsDirectory and IsLink answer for the entry current_
 * points at, so they mean something only after a Next that returned a name. The end clears drive_,
 * after which Next returns null until another Start.
 */
#include "core/storage/DriveFinder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "core/log/Console.h"
#include "core/storage/DirectoryDrive.h"
#include "core/storage/NativePath.h"
#include "core/storage/PathRules.h"

CDriveFinder::CDriveFinder() = default;
CDriveFinder::~CDriveFinder() = default;

void CDriveFinder::Start(CDirectoryDrive* drive, const char* folder, const char* pattern) {
  drive_ = drive;
  directory_.assign(folder ? folder : "");
  ReplaceChar(directory_, '/', '\\');
  if (!directory_.empty() && directory_[0] == '\\') directory_.erase(0, 1);
  pattern_.assign(pattern ? pattern : "");
  read_ = false;
  entries_.clear();
  next_ = 0;
  current_ = nullptr;
}

bool CDriveFinder::ReadFolder() {
  const std::string& root = drive_->GetRoot();
  std::string folder = root;
  folder += '\\';
  if (!directory_.empty()) {
    folder += directory_;
    folder += '\\';
  }
  if (!NormalisePath(folder, root.size())) {
    if (gConsole) {
      gConsole->print(
          "Proba dostepu do pliku/katalogu %s, ktory znajduje sie w katalogu nadrzednym do "
          "zamontowanego %s.\n",
          directory_.c_str(), root.c_str());
    }
    return false;
  }
  std::string native;
  CNativeFileInfo info;
  if (!ResolveNativePath(drive_->GetNativeRoot(), std::string_view(folder).substr(root.size()), native,
                         &info) ||
      !info.isDirectory) {
    return false;
  }
  DIR* dir = opendir(native.c_str());
  if (!dir) return false;
  const bool everything = pattern_.empty() || pattern_ == "*" || pattern_ == "*.*";
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (!everything && !WildcardMatch(name, pattern_)) continue;
    CEntry found;
    found.name.assign(name);
    struct stat st;
    // The entry is examined without following a link, then a link is examined again through it, so
    // a dangling link counts as no folder. An entry that cannot be examined is left out, and the
    // listing goes on.
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    found.isLink = S_ISLNK(st.st_mode);
    if (found.isLink) {
      found.isDirectory = fstatat(dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    } else {
      found.isDirectory = S_ISDIR(st.st_mode);
    }
    entries_.push_back(std::move(found));
  }
  closedir(dir);
  // Names that differ only in case are ordered by their bytes ("A" before "a"), so that the order
  // stays the same whatever order readdir gives.
  std::sort(entries_.begin(), entries_.end(), [](const CEntry& a, const CEntry& b) {
    if (CaseInsensitiveEqual(a.name, b.name)) return a.name < b.name;
    return CaseInsensitiveLess(a.name, b.name);
  });
  return true;
}

const char* CDriveFinder::Next() {
  if (!drive_) return nullptr;
  if (!read_) {
    // Set before reading, so a folder that fails is not tried again; its empty entries_ lead
    // straight into the end of the listing below.
    read_ = true;
    if (!ReadFolder()) entries_.clear();
  }
  if (next_ >= entries_.size()) {
    drive_ = nullptr;
    current_ = nullptr;
    entries_.clear();
    return nullptr;
  }
  current_ = &entries_[next_++];
  return current_->name.c_str();
}

bool CDriveFinder::IsDirectory() const {
  return drive_ && current_ && current_->isDirectory;
}

bool CDriveFinder::IsLink() const {
  return drive_ && current_ && current_->isLink;
}
