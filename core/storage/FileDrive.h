#pragma once
// CFileDrive: a source of files behind a mount point (a disk folder, a zip archive, a pack).
//
// Every path a drive takes is relative to its mount point, as CFileSystem::FindMountPoint leaves it:
// normally a separator and the rest ("\\sub\\file.ext"), or empty for the mount point's own root.
// Opening and searching run under the file system's lock; Exists and GetFileInfo may be called from any
// thread while the drive is mounted.

#include <string>
#include <string_view>

#include "core/storage/FileInfo.h"
#include "core/storage/FileStream.h"

class CFileFinder;

class CFileDrive {
 public:
  explicit CFileDrive(std::string root) : root_(std::move(root)) {}
  virtual ~CFileDrive() = default;
  CFileDrive(const CFileDrive&) = delete;
  CFileDrive& operator=(const CFileDrive&) = delete;

  // A new stream of the file, or null when it is missing or cannot be opened.
  virtual CStreamPtr OpenFile(std::string_view path, bool binary) = 0;
  // A file or folder of that path exists.
  virtual bool Exists(std::string_view path) = 0;
  // The first entry of the finder's folder that fits its pattern; false (and an empty name) when none.
  virtual bool FindFirst(CFileFinder& finder, CFindResult& out) = 0;
  // The next entry after the finder's current one; false (and an empty name) at the end.
  virtual bool FindNext(CFileFinder& finder, CFindResult& out) = 0;
  // Ends a search of this drive.
  virtual bool EndFind(CFileFinder& finder) { return true; }
  // The file's or folder's information; false when it is missing.
  virtual bool GetFileInfo(std::string_view path, CFileInfo& out) = 0;

  // The drive could be made ready (only ready drives are mounted).
  bool IsOk() const { return ok_; }
  // The folder's absolute path without a trailing separator, or the archive's path.
  const std::string& GetRoot() const { return root_; }

 protected:
  bool ok_ = false;
  std::string root_;
};
