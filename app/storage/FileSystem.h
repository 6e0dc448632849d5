#pragma once
// CFileSystem: the virtual file system (gFileSystem).
//
// The game names a file by a name, an optional extension and an optional mount name; MakePath joins
// them ("textures\\a\\b.tga") and the file system resolves the path. A path that is absolute on this
// machine goes straight to the disk: a Linux path ("/..." or "\\..."), a UNC path ("\\\\server\\...")
// or a path on a configured local drive ("C:\\..."). Any other path begins with a mount name. A mount
// point holds up to two drives, a disk folder and an archive; reads try the folder first, so a loose
// file hides the archive's copy. Writing uses the folder only; archives are never written.
//
// Failures are false or null results, explained on the console log in Polish. One recursive lock
// guards mounting, opening and searching; every operation may be called from any thread.

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/storage/FileStream.h"
#include "app/storage/PathRules.h"

class CFileDrive;
class CDirectoryDrive;

// One mounted name: its drives and the path of the last archive mounted there.
struct CMountPoint {
  CMountPoint();
  ~CMountPoint();
  CMountPoint(const CMountPoint&) = delete;
  CMountPoint& operator=(const CMountPoint&) = delete;

  std::unique_ptr<CFileDrive> archiveDrive;
  std::unique_ptr<CDirectoryDrive> folderDrive;
  std::string archivePath;  // kept after the archive is unmounted
};

class CFileSystem {
 public:
  using CMountMap = std::map<std::string, CMountPoint, CCaseInsensitiveLess>;

  CFileSystem();
  ~CFileSystem();
  CFileSystem(const CFileSystem&) = delete;
  CFileSystem& operator=(const CFileSystem&) = delete;

  // Mounts an existing disk folder under the name, replacing the name's previous folder. Refuses a
  // folder that lies inside an already mounted folder or holds one (the same folder again is allowed).
  bool MountDirectory(const char* mountName, const char* folderPath);
  // Mounts a ".zip" archive (by its extension, any case) under the name, replacing the name's previous
  // archive; the mount point is made even when the archive then fails.
  bool MountArchive(const char* mountName, const char* archivePath);
  // Removes the name's folder (or archive); the mount point goes when it holds neither. Streams already
  // open stay readable.
  void UnmountDirectory(const char* mountName);
  void UnmountArchive(const char* mountName);

  // Joins name, extension (may be null) and mount (may be null; a mount name, optionally followed by
  // folders) into one "\\"-separated path. Pure; each call has its own result.
  static std::string MakePath(const char* name, const char* extension = nullptr, const char* mount = nullptr);
  static void MakePath(std::string& out, const char* name, const char* extension, const char* mount);

  // The root of a path that is absolute on this machine: the drive name ("C:"), the UNC root
  // ("\\\\srv\\share\\dir" of "\\\\srv\\share\\dir\\f"), or "" for a Linux path; nullopt otherwise. The
  // view points into the path or into the drive list.
  std::optional<std::string_view> GetDriveRoot(std::string_view path) const;
  // The absolute, normalised, "\\"-separated form of a disk path (relative ones below the working
  // folder); false when it cannot be made.
  bool MakeAbsolutePath(std::string_view path, std::string& out) const;
  // The mount point the path begins with (the longest mount name followed by a separator or the end);
  // that name is removed from the path. Null when none. The pointer stays valid until the name is
  // unmounted.
  CMountPoint* FindMountPoint(std::string& path);

  // A new stream of the built path, or null.
  CStreamPtr OpenStream(const char* path, bool binary);
  // A C stream for writing the built path, owned by the caller, or null: the path must be absolute or
  // lie in a mount point's folder (never above it). Folders are not created.
  std::FILE* OpenForWrite(const char* path, bool binary);
  // A file or folder of that name exists (folder first, then archive).
  bool FileExists(const char* name, const char* extension, const char* mount);
  // The file's DOS date and time (local), 0 when missing.
  uint32_t GetFileTime(const char* name, const char* extension, const char* mount);

  // Drive names ("C:", "D:") that count as absolute roots. Linux has none unless they are given here.
  void SetLocalDrives(const std::vector<std::string>& drives);

  // The lock of mounting, opening and searching (recursive: an operation may open files while it holds
  // it), and the mount table it guards, for the operations built on top of these.
  std::recursive_mutex& GetLock() { return lock_; }
  const CMountMap& GetMountPoints() const { return mounts_; }

 private:
  static std::unique_ptr<CFileDrive> MakeArchiveDrive(const std::string& absolutePath);
  // Absolute form for mounting; logs the failure with the mount kind's message.
  bool MountPathAbsolute(const char* path, const char* failureFormat, std::string& out) const;

  std::vector<std::string> localDrives_;  // sorted without regard to case
  CMountMap mounts_;
  std::recursive_mutex lock_;
};

// The one file system, made before the program starts; tests may point it elsewhere.
extern CFileSystem* gFileSystem;
