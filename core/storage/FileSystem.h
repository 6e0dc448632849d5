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

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/storage/FileStream.h"
#include "core/storage/PathRules.h"

class CArchiveSet;
class CDirectoryDrive;
class CFileDrive;
class CFileFinder;
class CReplaceFile;
struct CLocalLocation;

// Told the display text of every file packed into an archive while collection finishes.
class CCollectProgress {
 public:
  virtual ~CCollectProgress() = default;
  virtual void Report(const char* text) = 0;
};

// One mounted name: its drives, the path of the last archive mounted there and, while collecting, the
// set of files it used.
struct CMountPoint {
  CMountPoint();
  ~CMountPoint();
  CMountPoint(const CMountPoint&) = delete;
  CMountPoint& operator=(const CMountPoint&) = delete;

  std::unique_ptr<CFileDrive> archiveDrive;
  std::unique_ptr<CDirectoryDrive> folderDrive;
  std::unique_ptr<CArchiveSet> archiveSet;  // the files recorded while collecting; null otherwise
  std::string archivePath;                  // kept after the archive is unmounted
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
  // Mounts a ".zip" archive or a ".zap" pack (by its extension, any case) under the name, replacing the
  // name's previous archive; the mount point is made even when the archive then fails.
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
  // A new file for writing the built path, owned by the caller, or null: the path must be absolute or
  // lie in a mount point's folder (never above it), and no component of it may be a symbolic link. The
  // file replaces the old one when it is committed (CReplaceFile). Folders are not created.
  std::unique_ptr<CReplaceFile> OpenForWrite(const char* path, bool binary);
  // A file or folder of that name exists (folder first, then archive).
  bool FileExists(const char* name, const char* extension, const char* mount);
  // The file's DOS date and time (local), 0 when missing.
  uint32_t GetFileTime(const char* name, const char* extension, const char* mount);

  // ---- copying, deleting and folder trees (local disk only: an absolute path or a mount point's
  // folder, never an archive). They take no lock: the mount table changes only at start-up, release and
  // collection. Failures are logged in Polish. Every path is folded completely ("." and ".." steps, never
  // above an absolute path's root or a mount point's folder) and refused when one of its folders is a
  // symbolic link before any guard looks at it and before anything changes.

  // Copies a file or a folder. A file copied onto an existing folder lands inside it under its own name;
  // the target's missing folders are made first. A folder copied onto an existing folder lands in a
  // subfolder of its own name unless contentsOnly is set; recursive copies subfolders too and refuses a
  // target inside the source, around it or equal to it. A partial copy is not undone.
  bool CopyFile(const char* sourceName, const char* sourceExtension, const char* sourceMount,
                const char* targetName, const char* targetExtension, const char* targetMount, bool recursive,
                bool contentsOnly);
  // Deletes a file, or a folder's files (and, with recursive, its subfolders and itself; without it the
  // folder stays when it holds subfolders). Refuses a mount point's or disk's root, a mounted folder and
  // a folder holding one. Symbolic links are removed, never followed.
  bool KillFile(const char* name, const char* extension, const char* mount, bool recursive);
  // Makes every missing folder of the path, the last component included (callers pass folder paths).
  bool CreateFileDirectories(const char* name, const char* extension, const char* mount);
  // Resolves a built path to the local disk: on return path holds the folded part below the location's
  // drive root. caller ("CopyFile", "KillFile") begins the messages. makeDrive gives an absolute path a
  // folder drive of its own over its root; reportMissing makes a missing path a failure; lastMayBeLink
  // lets the last component be a link (a delete removes the link itself).
  bool ResolveLocalPath(const char* caller, std::string& path, bool makeDrive, bool reportMissing,
                        CLocalLocation& out, bool lastMayBeLink = false);
  // The root of a mounted folder that lies inside the absolute folder (or, without onlyInside, also one
  // that holds it), or null. Equal paths do not count.
  const std::string* FindMountedDirectory(std::string_view folder, bool onlyInside);
  // The absolute folder is a mounted folder's root (as stored or as the disk resolves it).
  bool IsMountedDirectory(std::string_view folder);
  // Prints to the standard output; LogLastError adds the system's description of errno.
  static void PrintToStdout(const char* format, ...) __attribute__((format(printf, 1, 2)));
  void LogLastError(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // ---- folder enumeration (under the lock; see CFileFinder)

  // Finds the finder's mount point and makes its folder relative to it; false when none.
  bool BeginSearch(CFileFinder& finder);
  // The next entry: the folder drive's, then the archive's; false at the end.
  bool SearchNext(CFileFinder& finder);
  // Ends the search; false when the folder drive had no listing open or the archive refused.
  bool EndSearch(CFileFinder& finder);

  // ---- archive sets: recording the files used per mount point and packing them

  // Turns collection on: every mount point gets an empty set whose target is its archive's path with the
  // extension ".zip" (zip set) or ".zap", and loses its archive, so that files come from its folder.
  void StartCollecting(bool zip);
  // Records a file that a loader opens (same arguments as its open); nothing while collection is off,
  // for folders, for files no drive knows or on mount points made while collecting. Any thread.
  void CollectFile(const char* name, bool compress, const char* extension, const char* mount);
  // Writes every set with entries to "<target>.tmp", renames it over the target when complete, deletes
  // the sets and turns collection off. The new archives are not mounted.
  void FinishCollecting();
  // The listener of packed files (may be null); the caller keeps it alive while collection finishes.
  void SetCollectProgress(CCollectProgress* listener);
  CCollectProgress* GetCollectProgress() const { return progress_; }
  bool IsCollecting() const { return collecting_.load(std::memory_order_acquire); }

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
  std::atomic<bool> collecting_{false};
  CCollectProgress* progress_ = nullptr;
  char errorText_[1024] = {};
};

// The one file system, made before the program starts; tests may point it elsewhere.
extern CFileSystem* gFileSystem;
