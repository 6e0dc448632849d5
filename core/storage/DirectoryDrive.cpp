/*
 * Serves files and folder listings from a mounted disk folder. A path is appended to root_ and
 * normalised by Contain, which refuses one that climbs out, and Resolve then looks for the rest
 * below nativeRoot_. Opening, information, listing and write paths go through Contain first, while
 * Exists looks the path up directly. FindFirst stores a complete sorted listing in the finder, and
 * FindNext walks it until CloseFind or another FindFirst drops it.
 */
#include "core/storage/DirectoryDrive.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "core/log/Console.h"
#include "core/storage/DiskFileStream.h"
#include "core/storage/FileFinder.h"
#include "core/storage/FileOperations.h"
#include "core/storage/NativePath.h"
#include "core/storage/PathRules.h"

namespace {

void LogOutsideRoot(std::string_view path, const std::string& root) {
  if (gConsole) {
    gConsole->print(
        "Proba dostepu do pliku/katalogu %.*s, ktory znajduje sie w katalogu nadrzednym do "
        "zamontowanego %s.\n",
        static_cast<int>(path.size()), path.data(), root.c_str());
  }
}

// Hands out the entry at the listing's cursor and moves the cursor on. At the end, or with no
// listing, out is cleared; the listing itself stays open, so further calls keep returning false.
bool NextListed(CFileFinder& finder, CFindResult& out) {
  CFolderListing* listing = finder.findHandle.get();
  if (!listing || listing->next >= listing->entries.size()) {
    out.name.clear();
    out.isDirectory = false;
    return false;
  }
  out = listing->entries[listing->next++];
  return true;
}

}  // namespace

CDirectoryDrive::CDirectoryDrive(std::string root) : CFileDrive(std::move(root)) {
  // NormalisePath edits its argument, so the test runs on a copy and root_ keeps the spelling it
  // was given.
  std::string check = root_;
  CNativeFileInfo info;
  // The empty root is the root of a Linux path (GetDriveRoot of "\\tmp\\x" is empty).
  const bool resolved = root_.empty() ? ResolveNativePath("/", "", nativeRoot_, &info)
                                      : ResolveNativePath(root_, nativeRoot_, &info);
  if (NormalisePath(check, check.size()) && resolved) ok_ = info.isDirectory;
  if (!ok_ && gConsole) gConsole->print("Nie mozna pobrac informacji o katalogu? (%s)", root_.c_str());
}

// With root "\srv\data", the path "\a\..\b" gives "\srv\data\b", while "\..\x" is refused.
// shownPath serves only the log message, so a caller can report the path as it received it.
bool CDirectoryDrive::Contain(std::string_view path, std::string& full, std::string_view shownPath) {
  full.assign(root_);
  full.append(path);
  ReplaceChar(full, '/', '\\');
  // With a separator behind it, a ".." at the very end is folded (and caught) too.
  full += '\\';
  if (NormalisePath(full, root_.size())) {
    full.pop_back();
    return true;
  }
  LogOutsideRoot(shownPath, root_);
  return false;
}

// full must come from Contain: it then starts with root_, and cutting root_.size() characters
// leaves the part below the root. A shorter string would make substr throw.
bool CDirectoryDrive::Resolve(const std::string& full, std::string& native, CNativeFileInfo* info) {
  return ResolveNativePath(nativeRoot_, std::string_view(full).substr(root_.size()), native, info);
}

CStreamPtr CDirectoryDrive::OpenFile(std::string_view path, bool binary) {
  std::string full;
  if (!Contain(path, full, path)) return nullptr;
  std::string native;
  CNativeFileInfo info;
  // fopen would open a folder too: only plain files are streams.
  if (!Resolve(full, native, &info) || !info.isRegular) return nullptr;
  std::FILE* file = std::fopen(native.c_str(), binary ? "rb" : "r");
  if (!file) return nullptr;
  return CStreamPtr(new CDiskFileStream(file, info.info));
}

bool CDirectoryDrive::FindWritePath(std::string_view path, std::string& native) {
  std::string full;
  if (!Contain(path, full, path)) return false;
  if (RefuseLinkedPath("Zapis do pliku", full, nativeRoot_, std::string_view(full).substr(root_.size()),
                       false))
    return false;
  // The result is ignored because a file about to be written may not exist yet; native is filled
  // in all the same.
  Resolve(full, native, nullptr);
  return true;
}

bool CDirectoryDrive::Exists(std::string_view path) {
  std::string native;
  return ResolveNativePath(nativeRoot_, path, native, nullptr);
}

bool CDirectoryDrive::GetFileInfo(std::string_view path, CFileInfo& out) {
  std::string full;
  if (!Contain(path, full, path)) return false;
  std::string native;
  CNativeFileInfo info;
  if (!Resolve(full, native, &info)) return false;
  out = info.info;
  return true;
}

// The folder is read in one go, so later changes on disk don't show up in FindNext. When nothing
// matches, the result is false but an empty listing stays open, and CloseFind then returns true.
bool CDirectoryDrive::FindFirst(CFileFinder& finder, CFindResult& out) {
  finder.findHandle.reset();
  out.name.clear();
  out.isDirectory = false;
  std::string folder = "\\";
  if (!finder.directory.empty()) {
    folder += finder.directory;
    folder += '\\';
  }
  std::string full;
  if (!Contain(folder, full, finder.directory)) return false;
  std::string native;
  CNativeFileInfo info;
  if (!Resolve(full, native, &info) || !info.isDirectory) return false;
  DIR* dir = opendir(native.c_str());
  if (!dir) return false;

  const std::string& pattern = finder.pattern;
  const bool everything = pattern.empty() || pattern == "*" || pattern == "*.*";
  auto listing = std::make_unique<CFolderListing>();
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (!everything && !WildcardMatch(name, pattern)) continue;
    bool isDirectory = entry->d_type == DT_DIR;
    // Some file systems report no type, and a link reports only itself. fstatat with no flags
    // follows the link, so a link to a folder counts as a folder and a dangling one as a file.
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      struct stat st;
      isDirectory = fstatat(dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    listing->entries.push_back(CFindResult{std::string(name), isDirectory});
  }
  closedir(dir);
  std::sort(listing->entries.begin(), listing->entries.end(), [](const CFindResult& a, const CFindResult& b) {
    // Names differing only in case get a fixed order by bytes, "README" before "Readme", instead
    // of one left to the sort.
    if (CaseInsensitiveEqual(a.name, b.name)) return a.name < b.name;
    return CaseInsensitiveLess(a.name, b.name);
  });
  finder.findHandle = std::move(listing);
  return NextListed(finder, out);
}

bool CDirectoryDrive::FindNext(CFileFinder& finder, CFindResult& out) {
  return NextListed(finder, out);
}

bool CDirectoryDrive::CloseFind(CFileFinder& finder) {
  const bool open = finder.findHandle != nullptr;
  finder.findHandle.reset();
  return open;
}
