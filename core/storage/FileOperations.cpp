/*
 * Copies, deletes and creates files and folders, on plain disk paths and below mounted folders
 * alike. CopyFile and KillFile have ResolveLocalPath turn a name into a drive and a path below its
 * root, then hand folders to the recursive CopyTree and DeleteTree, and files to CopyLocalFile and
 * DeleteLocalFile. CreateFileDirectories folds its path itself and goes to CreateDirectoryTree.
 * Paths are folded before they are tested for symbolic links, so that the test sees the path that
 * is really used. A tree operation stops at its first failure and leaves in place what it has done
 * so far.
 */
#include "core/storage/FileOperations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/log/Console.h"
#include "core/storage/DirectoryDrive.h"
#include "core/storage/DriveFinder.h"
#include "core/storage/FileSystem.h"
#include "core/storage/NativePath.h"
#include "core/storage/PathRules.h"
#include "core/storage/ReplaceFile.h"

namespace {

// Deeper folder copies than this are refused: a symbolic link that leads back up would never end.
constexpr int kMaxCopyDepth = 128;

// An empty path passes too (zero separators, size zero), so "" and "\\" both count as the root.
bool OnlySeparators(std::string_view path) {
  return CountLeadingSeparators(path) == path.size();
}

// The Linux path of an engine path (absolute, or relative to the working folder).
std::string Native(std::string_view enginePath, CNativeFileInfo* info = nullptr) {
  std::string native;
  ResolveNativePath(enginePath, native, info);
  return native;
}

// The Linux path of a path below a folder drive's root.
std::string NativeBelow(const CDirectoryDrive& drive, std::string_view relative,
                        CNativeFileInfo* info = nullptr) {
  std::string native;
  ResolveNativePath(drive.GetNativeRoot(), relative, native, info);
  return native;
}

// lstat looks at the entry itself, not at what it points to. A path that does not exist gives
// false, so a target may be tested before it is created.
bool IsLink(const std::string& native) {
  struct stat st;
  return lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A folder that appeared since the caller looked is accepted. mkdir reports EEXIST for a plain
// file as well, which is why callers look at what exists first.
bool MakeFolder(const std::string& native) {
  return mkdir(native.c_str(), 0777) == 0 || errno == EEXIST;
}

void LogOutside(const char* caller, std::string_view path, std::string_view root) {
  if (!gConsole) return;
  const std::string shownRoot = root.empty() ? std::string("\\") : std::string(root);
  gConsole->print("%s: proba dostepu do pliku %.*s, znajdujacego sie poza katalogiem %s.\n", caller,
                  static_cast<int>(path.size()), path.data(), shownRoot.c_str());
}

// An engine disk path folded for a change: the root of an absolute path kept, the rest folded; a
// relative path is taken below the working folder first. False (logged) when it climbs above its root.
bool FoldDiskPath(const char* caller, const std::string& path, std::string& folded) {
  folded = path;
  if (!gFileSystem->GetDriveRoot(folded) && !gFileSystem->MakeAbsolutePath(path, folded)) return false;
  // The root is looked up again because MakeAbsolutePath may have filled folded anew. Its text is
  // copied before folding changes the string, for the log line.
  const auto root = gFileSystem->GetDriveRoot(folded);
  const size_t rootLength = root ? root->size() : 0;
  const std::string rootText = folded.substr(0, rootLength);
  if (FoldPathSteps(folded, rootLength)) return true;
  LogOutside(caller, path, rootText);
  return false;
}

// Copies a file's bytes into a new file that replaces the target whole.
bool CopyNativeFile(const std::string& from, const std::string& to) {
  std::FILE* in = std::fopen(from.c_str(), "rb");
  if (!in) return false;
  CReplaceFile out;
  if (!out.Open(to, true)) {
    std::fclose(in);
    return false;
  }
  char block[64 * 1024];
  for (;;) {
    const size_t got = std::fread(block, 1, sizeof block, in);
    if (got > 0 && std::fwrite(block, 1, got, out.GetFile()) != got) out.SetFailed();
    // A short read is either the end of the file or an error, and ferror tells them apart. Without
    // it a source failing halfway would pass for a complete, shorter file.
    if (got < sizeof block) {
      if (std::ferror(in)) out.SetFailed();
      break;
    }
  }
  std::fclose(in);
  return out.Commit();
}

// Both absolute paths, compared without regard to case: one lies inside the other, or they are equal.
bool Overlap(std::string_view a, std::string_view b) {
  // The shorter path must match the start of the longer one, which must then go on with a
  // separator. "\\data" overlaps "\\data\\maps", but not "\\database", where longer[5] is 'b'.
  const size_t n = std::min(a.size(), b.size());
  if (!CaseInsensitiveEqual(a.substr(0, n), b.substr(0, n))) return false;
  if (a.size() == b.size()) return true;
  const std::string_view longer = a.size() > b.size() ? a : b;
  return longer[n] == '\\';
}

std::string Join(std::string_view folder, std::string_view name) {
  std::string out(folder);
  out += '\\';
  out.append(name);
  return out;
}

// Settles the destination folder, then copies the entries into it. With contentsOnly off, "\\maps"
// copied to an existing "\\backup" lands in "\\backup\\maps"; when "\\backup" does not exist, it
// is created and takes the contents of "\\maps" directly.
bool CopyTree(CDirectoryDrive& source, const std::string& sourceFolder, CDirectoryDrive& target,
              const std::string& targetFolder, bool recursive, bool contentsOnly, int depth) {
  const std::string& targetRoot = target.GetRoot();
  if (RefuseLinkedPath("CopyFile", targetRoot + targetFolder, target.GetNativeRoot(), targetFolder, false))
    return false;
  std::string destination;
  CFileInfo info;
  if (target.GetFileInfo(targetFolder, info)) {
    if (!info.isDirectory) return false;
    // The drive's root is included so that an empty sourceFolder still yields a name: for a root
    // "\\game\\data" the copy is called "data".
    const std::string sourceFull = source.GetRoot() + sourceFolder;
    const size_t slash = sourceFull.rfind('\\');
    if (contentsOnly || slash == std::string::npos) {
      destination = targetFolder;
    } else {
      destination = Join(targetFolder, std::string_view(sourceFull).substr(slash + 1));
      if (RefuseLinkedPath("CopyFile", targetRoot + destination, target.GetNativeRoot(), destination, false))
        return false;
      CFileInfo existing;
      if (!target.GetFileInfo(destination, existing)) {
        if (!MakeFolder(NativeBelow(target, destination))) {
          if (gConsole)
            gConsole->print("Nie mozna utworzyc katalogu %s\n", (targetRoot + destination).c_str());
          return false;
        }
      } else if (!existing.isDirectory) {
        // A plain file already holds the wanted name, so the contents go into targetFolder itself.
        destination = targetFolder;
      }
    }
  } else {
    if (!CreateDirectoryTree(&target, targetRoot, targetFolder)) return false;
    destination = targetFolder;
  }

  CDriveFinder finder;
  finder.Start(&source, sourceFolder.c_str(), "*.*");
  while (const char* name = finder.Next()) {
    const std::string from = Join(sourceFolder, name);
    const std::string to = Join(destination, name);
    if (finder.IsDirectory()) {
      // A linked folder is not entered: it could lead anywhere, the tree itself included.
      if (!recursive || finder.IsLink()) continue;
      // The top folder has depth 0, so subfolders down to level 128 are copied and one below that
      // ends the whole copy with a failure.
      if (depth >= kMaxCopyDepth) {
        if (gConsole) {
          gConsole->print("Nie mozna skopiowac katalogu %s, zbyt gleboko zagniezdzone katalogi.\n",
                          (source.GetRoot() + from).c_str());
        }
        return false;
      }
      // The destination of a subfolder is already the subfolder of that name: its contents go there.
      if (!CopyTree(source, from, target, to, recursive, true, depth + 1)) return false;
      continue;
    }
    const std::string sourceFile = source.GetRoot() + from;
    const std::string targetFile = targetRoot + to;
    const std::string nativeSource = NativeBelow(source, from);
    const std::string nativeTarget = NativeBelow(target, to);
    // The folders above were tested already, which leaves the file's own name. RefuseLinkedPath is
    // called here just for its log line; the copy fails whatever it returns.
    if (IsLink(nativeTarget)) {
      RefuseLinkedPath("CopyFile", targetFile, target.GetNativeRoot(), to, false);
      return false;
    }
    // A source entry that links to a file is read through the link, so the copy is a plain file. A
    // dangling link does not open and ends the tree copy.
    if (!CopyNativeFile(nativeSource, nativeTarget)) {
      if (gConsole)
        gConsole->print("Nie mozna skopiowac pliku %s na %s.\n", sourceFile.c_str(), targetFile.c_str());
      return false;
    }
  }
  return true;
}

// Works depth first, because rmdir removes a folder only once it is empty. The link test is
// repeated for every subfolder entered, before anything in it is listed or deleted.
bool DeleteTree(CDirectoryDrive& drive, const std::string& folder, bool recursive) {
  const std::string& root = drive.GetRoot();
  if (RefuseLinkedPath("KillFile", root + folder, drive.GetNativeRoot(), folder, false)) return false;
  CDriveFinder finder;
  finder.Start(&drive, folder.c_str(), "*.*");
  bool hasSubfolders = false;
  while (const char* name = finder.Next()) {
    const std::string entry = Join(folder, name);
    if (finder.IsDirectory() && !finder.IsLink()) {
      hasSubfolders = true;
      if (recursive && !DeleteTree(drive, entry, recursive)) return false;
      continue;
    }
    // Links to folders arrive here together with files: unlink removes the link and leaves its
    // target alone, whereas rmdir would fail on it.
    if (unlink(NativeBelow(drive, entry).c_str()) != 0) {
      if (gConsole) gConsole->print("Nie mozna usunac pliku %s\n", (root + entry).c_str());
      return false;
    }
  }
  // Without recursive, the files are deleted but subfolders stay, and then the folder must stay
  // too; the result is still true. A folder that had no subfolders is removed in either mode.
  if (recursive || !hasSubfolders) {
    if (rmdir(NativeBelow(drive, folder).c_str()) != 0) {
      if (gConsole) gConsole->print("Nie mozna usunac katalogu %s.\n", (root + folder).c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

CLocalLocation::CLocalLocation() = default;
CLocalLocation::~CLocalLocation() = default;

// ---- workers

bool RefuseLinkedPath(const char* caller, std::string_view shownPath, std::string_view base,
                      std::string_view relative, bool lastMayBeLink) {
  std::string link;
  // The result is true when the path is refused, so callers give up on true and carry on with
  // false.
  if (!FindLinkInPath(base, relative, lastMayBeLink, link)) return false;
  if (gConsole) {
    gConsole->print("%s: sciezka %.*s prowadzi przez dowiazanie symboliczne %s.\n", caller,
                    static_cast<int>(shownPath.size()), shownPath.data(), link.c_str());
  }
  return true;
}

bool RefuseLinkedPath(const char* caller, std::string_view path, bool lastMayBeLink) {
  if (!path.empty() && IsPathSeparator(path[0]))
    return RefuseLinkedPath(caller, path, "/", path, lastMayBeLink);
  return RefuseLinkedPath(caller, path, "", path, lastMayBeLink);
}

// Creates one prefix after another: "\\a\\b" makes "\\a", then "\\a\\b". A trailing separator is
// accepted, since the walk ends once start reaches the end of the text, while "\\a\\\\b" fails at
// its empty component, with "\\a" already made. relativeFolder must not be empty, as taking a
// component from index 1 would throw. Without a drive, the folders are made below rootText.
bool CreateDirectoryTree(CDirectoryDrive* drive, std::string_view rootText, std::string_view relativeFolder) {
  const std::string_view base = drive ? std::string_view(drive->GetRoot()) : rootText;
  const std::string relative(relativeFolder);
  // The first component begins after the leading separators: at index 1 in "\\a", at index 2 in
  // "\\\\a".
  size_t start = (relative.size() > 2 && relative[1] == '\\') ? 2 : 1;
  for (;;) {
    size_t c = relative.find('\\', start);
    if (c == std::string::npos) c = relative.size();
    const std::string_view component = std::string_view(relative).substr(start, c - start);
    // An empty component, and a step that would leave the folders made so far.
    if (c == start || component == "." || component == "..") {
      if (gConsole)
        gConsole->print("Nie mozna utworzyc katalogu, niepoprawna sciezka %s\n", relative.c_str());
      return false;
    }
    const std::string_view part = std::string_view(relative).substr(0, c);
    std::string full(base);
    full.append(part);
    CNativeFileInfo info;
    const std::string native = drive ? NativeBelow(*drive, part, &info) : Native(full, &info);
    // Every folder on the way is checked as it is reached, so that none of them is a link.
    if (IsLink(native)) {
      if (gConsole) {
        gConsole->print("%s: sciezka %s prowadzi przez dowiazanie symboliczne %s.\n", "CreateDirectoryTree",
                        full.c_str(), native.c_str());
      }
      return false;
    }
    if (info.exists) {
      if (!info.isDirectory) {
        if (gConsole) {
          gConsole->print(
              "Nie mozna utworzyc drzewa katalogow dla %s, sciezka %s wskazuje na istniejacy plik.\n",
              relative.c_str(), full.c_str());
        }
        return false;
      }
    } else if (!MakeFolder(native)) {
      if (gConsole) gConsole->print("Nie mozna utworzyc katalogu %s\n", full.c_str());
      return false;
    }
    start = c + 1;
    if (start >= relative.size()) return true;
  }
}

// The trees must not overlap. That is not tested here; CFileSystem::CopyFile does it before a
// recursive copy.
bool CopyDirectory(CDirectoryDrive& source, std::string_view sourceFolder, CDirectoryDrive& target,
                   std::string_view targetFolder, bool recursive, bool contentsOnly) {
  return CopyTree(source, std::string(sourceFolder), target, std::string(targetFolder), recursive,
                  contentsOnly, 0);
}

// The folder itself goes as well, unless a run without recursive leaves subfolders in it.
bool DeleteDirectoryContents(CDirectoryDrive& drive, std::string_view folder, bool recursive) {
  return DeleteTree(drive, std::string(folder), recursive);
}

bool CopyLocalFile(const std::string& source, const std::string& target) {
  std::string from;
  std::string to;
  // The link test and the copy both use the folded text: "\\a\\link\\..\\b" becomes "\\a\\b", in
  // which link no longer takes part.
  if (!FoldDiskPath("CopyFile", source, from) || !FoldDiskPath("CopyFile", target, to)) return false;
  if (RefuseLinkedPath("CopyFile", from, false) || RefuseLinkedPath("CopyFile", to, false)) return false;
  const std::string nativeFrom = Native(from);
  const std::string nativeTo = Native(to);
  if (!CopyNativeFile(nativeFrom, nativeTo)) {
    if (gConsole) gConsole->print("Nie mozna skopiowac pliku %s na %s.\n", source.c_str(), target.c_str());
    return false;
  }
  // A copy keeps the source's modification time, as the game's backups expect.
  struct stat st;
  if (stat(nativeFrom.c_str(), &st) == 0) {
    // utimensat takes the access time first and the modification time second. It has to follow the
    // commit, since before that nativeTo does not name the new file. Its result is not looked at,
    // so a copy whose times cannot be set still counts as done.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    utimensat(AT_FDCWD, nativeTo.c_str(), times, 0);
  }
  return true;
}

bool DeleteLocalFile(const std::string& path) {
  std::string folded;
  // The last component may be a link, because unlink removes the link itself; the folders leading
  // to it may not.
  if (!FoldDiskPath("KillFile", path, folded) || RefuseLinkedPath("KillFile", folded, true)) return false;
  if (unlink(Native(folded).c_str()) != 0) {
    if (gConsole) gConsole->print("Nie mozna usunac pliku %s\n", path.c_str());
    return false;
  }
  return true;
}

// ---- the file system's operations

bool CFileSystem::ResolveLocalPath(const char* caller, std::string& path, bool makeDrive, bool reportMissing,
                                   CLocalLocation& out, bool lastMayBeLink) {
  // A path with a drive root is taken from that root, any other from its mount point's folder. On
  // success path is cut down to the part below the root: with a mount root "\\game\\data", the
  // rest "\\maps\\..\\a.txt" gives the fullPath "\\game\\data\\a.txt" and the path "\\a.txt".
  if (const auto root = GetDriveRoot(path)) {
    const std::string rootText(*root);
    // The whole path is folded and checked before anything looks at what it names.
    std::string folded = path;
    if (!FoldPathSteps(folded, rootText.size())) {
      LogOutside(caller, path, rootText);
      return false;
    }
    if (RefuseLinkedPath(caller, folded, lastMayBeLink)) return false;
    out.driveRoot = rootText;
    out.fullPath = folded;
    CNativeFileInfo info;
    Native(folded, &info);
    out.exists = info.exists;
    out.info = info.info;
    if (!out.exists && reportMissing) {
      if (gConsole) gConsole->print("%s: nie znaleziono pliku: %s\n", caller, folded.c_str());
      return false;
    }
    path = folded.substr(rootText.size());
    // out.drive stays as it was here. This suits a single file, which is copied by its full path
    // and has its folders made from driveRoot.
    if (!makeDrive) return true;
    // CopyTree and DeleteTree work through a drive, so a plain disk path gets one over its root.
    auto drive = std::make_unique<CDirectoryDrive>(rootText);
    if (!drive->IsOk()) {
      if (gConsole) {
        gConsole->print("%s: nie udalo sie utworzyc klasy obslugujacej naped %s z katalogiem %s.\n", caller,
                        rootText.c_str(), out.fullPath.c_str());
      }
      return false;
    }
    // This drive belongs to out and must not be used after it, whereas a mounted one belongs to
    // its mount point.
    out.drive = drive.get();
    out.ownedDrive = std::move(drive);
    return true;
  }

  CMountPoint* mount = FindMountPoint(path);
  if (!mount || !mount->folderDrive) {
    if (gConsole)
      gConsole->print("%s: nie znaleziono mount pointu lub nie ma on katalogu lokalnego.\n", caller);
    return false;
  }
  CDirectoryDrive* drive = mount->folderDrive.get();
  const std::string& root = drive->GetRoot();
  std::string full = root + path;
  // The root's length marks what folding must leave alone, so "\\..\\x" is refused instead of
  // reaching a neighbour of the mounted folder.
  if (!FoldPathSteps(full, root.size())) {
    LogOutside(caller, path, root);
    return false;
  }
  const std::string relative = full.substr(root.size());
  if (RefuseLinkedPath(caller, full, drive->GetNativeRoot(), relative, lastMayBeLink)) return false;
  out.drive = drive;
  out.mountPoint = mount;
  out.fullPath = full;
  path = relative;
  out.exists = drive->GetFileInfo(path, out.info);
  if (!out.exists && reportMissing) {
    if (gConsole) gConsole->print("%s: nie znaleziono pliku: %s\n", caller, path.c_str());
    return false;
  }
  return true;
}

const std::string* CFileSystem::FindMountedDirectory(std::string_view folder, bool onlyInside) {
  for (const auto& [name, mount] : mounts_) {
    if (!mount.folderDrive) continue;
    const std::string& root = mount.folderDrive->GetRoot();
    std::string absolute;
    if (!MakeAbsolutePath(root, absolute)) continue;
    // The root as the disk has it too, so that a spelling through a linked folder is no way around.
    std::string real;
    // With a null buffer realpath allocates the result, which must go back through free. When it
    // fails, real stays empty and is skipped below.
    if (char* resolved = realpath(mount.folderDrive->GetNativeRoot().c_str(), nullptr)) {
      real = resolved;
      std::free(resolved);
      ReplaceChar(real, '/', '\\');
    }
    for (const std::string* candidate : {&absolute, &real}) {
      if (candidate->empty()) continue;
      if (onlyInside && candidate->size() < folder.size()) continue;
      // Paths of the same length overlap only when they are equal, and that case is left to
      // IsMountedDirectory.
      if (candidate->size() == folder.size()) continue;
      if (Overlap(*candidate, folder)) return &root;
    }
  }
  return nullptr;
}

bool CFileSystem::IsMountedDirectory(std::string_view folder) {
  for (const auto& [name, mount] : mounts_) {
    if (!mount.folderDrive) continue;
    std::string absolute;
    if (MakeAbsolutePath(mount.folderDrive->GetRoot(), absolute) && CaseInsensitiveEqual(absolute, folder))
      return true;
    if (char* resolved = realpath(mount.folderDrive->GetNativeRoot().c_str(), nullptr)) {
      std::string real = resolved;
      std::free(resolved);
      ReplaceChar(real, '/', '\\');
      if (CaseInsensitiveEqual(real, folder)) return true;
    }
  }
  return false;
}

bool CFileSystem::CopyFile(const char* sourceName, const char* sourceExtension, const char* sourceMount,
                           const char* targetName, const char* targetExtension, const char* targetMount,
                           bool recursive, bool contentsOnly) {
  std::string sourcePath = MakePath(sourceName, sourceExtension, sourceMount);
  CLocalLocation source;
  if (!ResolveLocalPath("CopyFile", sourcePath, true, true, source)) return false;
  std::string targetPath = MakePath(targetName, targetExtension, targetMount);
  CLocalLocation target;
  const bool folder = source.info.isDirectory != 0;
  // The target may well be missing, so that is not reported. It needs a drive only when a folder
  // is copied.
  if (!ResolveLocalPath("CopyFile", targetPath, folder, false, target)) return false;

  if (folder) {
    // A folder copied into itself (or into its own subfolder) would never end.
    if (recursive) {
      // The test works both ways: "\\a" to "\\a\\b" is refused, and so is "\\a\\b" to "\\a".
      std::string from;
      std::string to;
      if (MakeAbsolutePath(source.fullPath, from) && MakeAbsolutePath(target.fullPath, to) &&
          Overlap(from, to)) {
        if (gConsole) {
          gConsole->print("Wykryto zachodzenie katalogow %s i %s.\n", source.fullPath.c_str(),
                          target.fullPath.c_str());
        }
        return false;
      }
    }
    return CopyDirectory(*source.drive, sourcePath, *target.drive, targetPath, recursive, contentsOnly);
  }

  std::string targetFull = target.fullPath;
  if (target.exists && target.info.isDirectory) {
    // The copy takes the source's name as the disk spells it.
    const std::string native = Native(source.fullPath);
    const size_t slash = native.rfind('/');
    targetFull += '\\';
    targetFull += std::string_view(native).substr(slash == std::string::npos ? 0 : slash + 1);
  } else {
    const size_t slash = targetPath.rfind('\\');
    // For "\\maps\\a.txt" slash is 5 and "\\maps" is created first. In "\\a.txt" it is 0: the file
    // lies in the root and there is no folder to make.
    if (slash != std::string::npos && slash > 1) {
      const std::string_view rootText =
          target.driveRoot ? std::string_view(*target.driveRoot) : std::string_view();
      if (!CreateDirectoryTree(target.drive, rootText, std::string_view(targetPath).substr(0, slash))) {
        if (gConsole)
          gConsole->print("CopyFile: nie mozna utworzyc drzewa katalogow dla pliku %s.\n",
                          targetFull.c_str());
        return false;
      }
    }
  }
  return CopyLocalFile(source.fullPath, targetFull);
}

bool CFileSystem::KillFile(const char* name, const char* extension, const char* mount, bool recursive) {
  std::string path = MakePath(name, extension, mount);
  CLocalLocation location;
  if (!ResolveLocalPath("KillFile", path, true, true, location, true)) return false;
  // A symbolic link goes itself; its target is never entered.
  if (!location.info.isDirectory || IsLink(Native(location.fullPath)))
    return DeleteLocalFile(location.fullPath);
  std::string absolute;
  if (!MakeAbsolutePath(location.fullPath, absolute)) absolute = location.fullPath;
  // This must come before the deletion, since DeleteTree does not look at mount points. Mounts
  // above the folder do not matter, so a subfolder of a mounted folder can be deleted.
  if (const std::string* mounted = FindMountedDirectory(absolute, true)) {
    if (gConsole) {
      gConsole->print("KillFile: nie mozna usunac katalogu %s, gdyz jego podkatalog %s jest zamontowany.\n",
                      location.fullPath.c_str(), mounted->c_str());
    }
    return false;
  }
  // A mount point's root or a disk's root is never deleted.
  if (OnlySeparators(path)) return false;
  // Nor is a mounted folder named by another path.
  if (IsMountedDirectory(absolute)) {
    if (gConsole)
      gConsole->print("KillFile: nie mozna usunac katalogu %s, gdyz jest zamontowany.\n", absolute.c_str());
    return false;
  }
  return DeleteDirectoryContents(*location.drive, path, recursive);
}

// Every component of the path becomes a folder, the last one included, so callers pass a folder's
// name.
bool CFileSystem::CreateFileDirectories(const char* name, const char* extension, const char* mount) {
  std::string path = MakePath(name, extension, mount);
  if (path.empty()) return false;
  if (const auto root = GetDriveRoot(path)) {
    const std::string rootText(*root);
    std::string folded = path;
    if (!FoldPathSteps(folded, rootText.size())) {
      LogOutside("CreateFileDirectories", path, rootText);
      return false;
    }
    path = folded.substr(rootText.size());
    // The root needs no creating, and CreateDirectoryTree would reject a bare "\\" for its empty
    // component.
    if (OnlySeparators(path)) return true;
    return CreateDirectoryTree(nullptr, rootText, path);
  }
  CMountPoint* point = FindMountPoint(path);
  if (!point || !point->folderDrive) return false;
  const std::string& root = point->folderDrive->GetRoot();
  std::string full = root + path;
  if (!FoldPathSteps(full, root.size())) {
    if (gConsole) {
      gConsole->print(
          "Proba dostepu do pliku/katalogu %s, ktory znajduje sie w katalogu nadrzednym do zamontowanego "
          "%s.\n",
          path.c_str(), root.c_str());
    }
    return false;
  }
  path = full.substr(root.size());
  if (OnlySeparators(path)) return true;
  return CreateDirectoryTree(point->folderDrive.get(), root, path);
}

void CFileSystem::PrintToStdout(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
}

void CFileSystem::LogLastError(const char* format, ...) {
  // errno is saved first, because the printing below may change it.
  const int error = errno;
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::snprintf(errorText_, sizeof errorText_, "%s", std::strerror(error));
  std::printf("Opis bledu win32: %s\n", errorText_);
  std::printf("Opis bledu stdlib: %s\n", std::strerror(error));
}
