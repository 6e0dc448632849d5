/*
 * Steps a search through a virtual folder: the finder carries the state, and the file system works
 * on it under its lock. Start has BeginSearch find the mount point and tidy the pattern; Next has
 * SearchNext ask the folder drive and then the archive drive, and calls EndSearch when both are
 * done. A non-null mountPoint is what marks a running search, so Start, Next and the destructor
 * all test it before they touch fileSystem.
 */
#include "core/storage/FileFinder.h"

#include "core/storage/DirectoryDrive.h"
#include "core/storage/FileDrive.h"
#include "core/storage/FileSystem.h"
#include "core/storage/PathRules.h"

CFileFinder::CFileFinder() = default;

CFileFinder::CFileFinder(const char* folder, const char* pattern) {
  if (folder) Start(folder, pattern);
}

CFileFinder::~CFileFinder() {
  if (IsSearching()) fileSystem->EndSearch(*this);
}

bool CFileFinder::Start(const char* folder, const char* pattern) {
  if (IsSearching()) fileSystem->EndSearch(*this);
  directory.assign(folder ? folder : "");
  ReplaceChar(directory, '/', '\\');
  TrimMountName(directory);
  this->pattern.assign(pattern ? pattern : "");
  if (!gFileSystem) return false;
  return gFileSystem->BeginSearch(*this);
}

const char* CFileFinder::Next() {
  if (!IsSearching()) return nullptr;
  if (!fileSystem->SearchNext(*this)) {
    fileSystem->EndSearch(*this);
    return nullptr;
  }
  return currentName.c_str();
}

bool CFileFinder::IsDirectory() const {
  return IsSearching() && currentIsDirectory;
}

// ---- the file system's side

bool CFileSystem::BeginSearch(CFileFinder& finder) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  finder.mountPoint = nullptr;
  finder.currentDrive = nullptr;
  finder.findHandle.reset();
  CMountPoint* mount = FindMountPoint(finder.directory);
  if (!mount) return false;
  finder.mountPoint = mount;
  finder.fileSystem = this;
  if (!finder.directory.empty()) finder.directory.erase(0, 1);
  finder.currentName.clear();
  finder.currentIsDirectory = false;
  finder.opaque0 = 0;
  finder.opaque1 = 0;
  // "**" is "*"; "*" and "*.*" are every entry.
  std::string& pattern = finder.pattern;
  // The search resumes at the same place after an erase, so longer runs shrink fully: "***"
  // becomes "**" and then "*".
  for (size_t at = pattern.find("**"); at != std::string::npos; at = pattern.find("**", at))
    pattern.erase(at, 1);
  if (pattern == "*" || pattern == "*.*") pattern.clear();
  return true;
}

bool CFileSystem::SearchNext(CFileFinder& finder) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  CMountPoint* mount = finder.mountPoint;
  if (!mount) return false;
  CFindResult found;
  bool ok = false;
  // No current drive means that no entry has been returned yet. A folder drive without a fitting
  // entry hands over to the archive at once; if neither has one, currentDrive stays null and Next
  // ends the search.
  if (!finder.currentDrive) {
    if (mount->folderDrive && mount->folderDrive->FindFirst(finder, found)) {
      finder.currentDrive = mount->folderDrive.get();
      ok = true;
    } else if (mount->archiveDrive && mount->archiveDrive->FindFirst(finder, found)) {
      finder.currentDrive = mount->archiveDrive.get();
      ok = true;
    }
  } else {
    ok = finder.currentDrive->FindNext(finder, found);
    if (!ok && finder.currentDrive == mount->folderDrive.get() && mount->archiveDrive) {
      // The folder is done: the archive's entries follow, from its first one.
      finder.currentName.clear();
      finder.currentIsDirectory = false;
      if (mount->archiveDrive->FindFirst(finder, found)) {
        finder.currentDrive = mount->archiveDrive.get();
        ok = true;
      }
    }
  }
  if (!ok) return false;
  finder.currentName = std::move(found.name);
  finder.currentIsDirectory = found.isDirectory;
  return true;
}

bool CFileSystem::EndSearch(CFileFinder& finder) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  CMountPoint* mount = finder.mountPoint;
  if (!mount) return false;
  bool result = true;
  // Both drives are told, whichever was being listed, and the finder is reset even when one of
  // them reports failure. A second call finds no mount point and returns false.
  if (mount->folderDrive) result = CDirectoryDrive::CloseFind(finder);
  if (mount->archiveDrive && !mount->archiveDrive->EndFind(finder)) result = false;
  finder.mountPoint = nullptr;
  finder.currentDrive = nullptr;
  return result;
}
