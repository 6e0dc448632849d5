#pragma once
// The workers behind CFileSystem::CopyFile, KillFile and CreateFileDirectories: folder trees, folder
// copies and deletes on the local disk, and single-file copy and delete.
//
// Paths are engine paths ("\\" separators). A folder below a drive is given relative to the drive's
// root with its leading separator ("\\sub\\folder"); names are found without regard to case, as
// everywhere on a folder drive. Failures are logged in Polish and end the operation; what was already
// done stays. No lock is taken. Any thread, one operation at a time on a given tree.
//
// Nothing here goes through a symbolic link: a path whose folders include a link, or a "." or ".."
// step, is refused before anything changes (the callers fold their paths first). Links met inside a
// tree are entries of their own: deleted themselves, never entered, never written through. Every file
// written is written whole beside its place and renamed over it (CReplaceFile).

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/storage/FileInfo.h"

class CDirectoryDrive;
struct CMountPoint;

// Where a path lies on the local disk (one per operation).
struct CLocalLocation {
  CLocalLocation();
  ~CLocalLocation();
  CLocalLocation(const CLocalLocation&) = delete;
  CLocalLocation& operator=(const CLocalLocation&) = delete;

  CDirectoryDrive* drive = nullptr;      // the folder drive holding the path; null when none was asked for
  CMountPoint* mountPoint = nullptr;     // the drive's mount point; null for an absolute disk path
  std::string fullPath;                  // the path on the disk (engine form)
  std::optional<std::string> driveRoot;  // the root text of an absolute disk path
  CFileInfo info;
  bool exists = false;
  std::unique_ptr<CDirectoryDrive> ownedDrive;  // a drive made over an absolute path's root
};

// Makes every missing folder of the relative folder behind the drive's root (or behind rootText when
// there is no drive), component by component. A doubled separator (an empty component) fails after the
// folders before it; so does a component that is an existing file.
bool CreateDirectoryTree(CDirectoryDrive* drive, std::string_view rootText, std::string_view relativeFolder);

// Copies the source folder's files (and with recursive its subfolders) into the target folder: into the
// target itself when contentsOnly is set or the target does not exist yet (it is made), else into a
// subfolder of the source's name. Existing files are overwritten.
bool CopyDirectory(CDirectoryDrive& source, std::string_view sourceFolder, CDirectoryDrive& target,
                   std::string_view targetFolder, bool recursive, bool contentsOnly);

// Deletes the folder's files and symbolic links, with recursive its subfolders too, then the folder
// itself unless it still holds subfolders (non-recursive); true when everything asked for went.
bool DeleteDirectoryContents(CDirectoryDrive& drive, std::string_view folder, bool recursive);

// Copies one file over another (made or replaced whole), keeping its modification time.
bool CopyLocalFile(const std::string& source, const std::string& target);
// Deletes one file (a symbolic link itself, not its target).
bool DeleteLocalFile(const std::string& path);

// For a step that writes or deletes: true, with "%s: sciezka %s prowadzi przez dowiazanie symboliczne
// %s.\n" logged (caller, shownPath, the link), when a component of the relative engine path below the
// Linux folder base is a symbolic link (the last one may be when lastMayBeLink) or a "." or ".." step.
bool RefuseLinkedPath(const char* caller, std::string_view shownPath, std::string_view base,
                      std::string_view relative, bool lastMayBeLink);
// The same for a whole engine disk path (from the disk's root, or from the working folder).
bool RefuseLinkedPath(const char* caller, std::string_view path, bool lastMayBeLink);
