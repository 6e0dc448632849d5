/*
 * Sends each path either straight to the local disk or through the table of mounts. GetDriveRoot
 * decides: a path with a root goes to the disk, while for others FindMountPoint cuts off the mount
 * name and the rest goes to that mount's drives. Lookups ask the folder drive before the archive
 * drive, so a loose file hides an archived one of the same name; writing goes to folders only.
 * Mounting, opening and lookups hold lock_, which the private path helpers leave to their callers.
 * SetLocalDrives has to run before paths that begin with a drive name can be recognised.
 */
#include "core/storage/FileSystem.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/log/Console.h"
#include "core/storage/ArchiveSet.h"
#include "core/storage/DirectoryDrive.h"
#include "core/storage/DiskFileStream.h"
#include "core/storage/FileDrive.h"
#include "core/storage/FileOperations.h"
#include "core/storage/NativePath.h"
#include "core/storage/ReplaceFile.h"
#include "core/storage/ZapDrive.h"
#include "core/storage/ZipDrive.h"

namespace {

CFileSystem gDefaultFileSystem;

// The working folder in the engine's form, without a trailing separator (except the root "\\").
bool WorkingFolder(std::string& out) {
  std::string buffer(1024, '\0');
  // ERANGE means the buffer is too small, so it grows (1024, then 2050 bytes) and the call is
  // repeated. Another error, such as a working folder that was deleted, ends the search.
  while (!getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return false;
    buffer.resize(buffer.size() * 2 + 2);
  }
  // Copying from c_str() stops at the terminator; assigning the buffer itself would keep its zero
  // padding in the path.
  out.assign(buffer.c_str());
  ReplaceChar(out, '/', '\\');
  return !out.empty();
}

}  // namespace

CFileSystem* gFileSystem = &gDefaultFileSystem;

CMountPoint::CMountPoint() = default;
CMountPoint::~CMountPoint() = default;

CFileSystem::CFileSystem() = default;

CFileSystem::~CFileSystem() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  mounts_.clear();
}

void CFileSystem::SetLocalDrives(const std::vector<std::string>& drives) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  localDrives_.clear();
  for (const std::string& drive : drives) {
    std::string name = drive;
    if (!name.empty() && IsPathSeparator(name.back())) name.pop_back();
    if (name.empty()) continue;
    // The list stays sorted and free of duplicates without regard to case, because GetDriveRoot
    // searches it by halves with the same comparison.
    const auto at = std::lower_bound(localDrives_.begin(), localDrives_.end(), name, CaseInsensitiveLess);
    if (at != localDrives_.end() && CaseInsensitiveEqual(*at, name)) continue;
    localDrives_.insert(at, name);
  }
}

// ---- paths

std::string CFileSystem::MakePath(const char* name, const char* extension, const char* mount) {
  std::string out;
  MakePath(out, name, extension, mount);
  return out;
}

// Joins mount, name and extension: "data", "a/b" and ".txt" give "data\\a\\b.txt". Null parts are
// left out. The arguments must not point into out, which is cleared before they are read.
void CFileSystem::MakePath(std::string& out, const char* name, const char* extension, const char* mount) {
  out.clear();
  // An empty mount name counts as none: "\\name" would be the disk's root.
  if (mount && *mount) {
    out.assign(mount);
    if (IsPathSeparator(out.back())) {
      out.back() = '\\';
    } else {
      out += '\\';
    }
  }
  std::string_view rest = name ? name : "";
  const size_t leading = CountLeadingSeparators(out);
  const bool onlySeparators = !out.empty() && leading == out.size() && leading <= 2;
  if (onlySeparators && !rest.empty() && IsPathSeparator(rest[0])) {
    // A UNC prefix: at most two leading separators remain.
    out.append(rest);
    // With mount "\\" and name "\\\\srv" the joined text starts with three separators; total is 3,
    // so one is erased and "\\\\srv" remains.
    const size_t total = leading + CountLeadingSeparators(rest);
    if (total > 2) out.erase(0, total - 2);
  } else {
    // The mount part already ends in a separator, so one is taken off the name. Without a mount
    // the name keeps its own and stays a rooted path.
    if (!out.empty() && !rest.empty() && IsPathSeparator(rest[0])) rest.remove_prefix(1);
    out.append(rest);
  }
  if (extension) {
    std::string_view ext = extension;
    if (!ext.empty() && ext[0] == '.') ext.remove_prefix(1);
    // An empty extension adds nothing (Windows drops a trailing dot; Linux would keep it).
    if (!ext.empty()) {
      // A name that already ends in a dot gets no second one: "map." with "txt" becomes "map.txt".
      if (out.empty() || out.back() != '.') out += '.';
      out.append(ext);
    }
  }
  if (!out.empty() && IsPathSeparator(out.back())) out.pop_back();
  ReplaceChar(out, '/', '\\');
}

// No value means that the path is to be looked up among the mounts; an empty root is still a root,
// so callers test the optional and not the text. The view points into path or into localDrives_
// and must not outlive either.
std::optional<std::string_view> CFileSystem::GetDriveRoot(std::string_view path) const {
  if (path.size() > 2 && path[0] == '\\' && path[1] == '\\') {
    const size_t first = path.find('\\', 3);
    if (first == std::string_view::npos) return path;
    if (first == 3) return std::nullopt;  // a one-character server name
    // The root is all before the last separator: "\\\\srv\\share\\a.txt" gives "\\\\srv\\share".
    return path.substr(0, path.rfind('\\'));
  }
  if (!path.empty() && IsPathSeparator(path[0]) && !(path.size() == 2 && path[1] == '\\')) {
    return path.substr(0, 0);  // a Linux path: its root is empty, the rest keeps its separator
  }
  if (localDrives_.empty()) return std::nullopt;
  // Finds the first drive that sorts after the path; the candidate is normally the one before it.
  // With drives "C:" and "D:", "c:\\x" lands on "D:" and steps back to "C:". The list isn't empty
  // here, so a search that ends at end() can step back too.
  auto it =
      std::upper_bound(localDrives_.begin(), localDrives_.end(), path,
                       [](std::string_view a, const std::string& b) { return CaseInsensitiveLess(a, b); });
  if (it != localDrives_.begin() && (it == localDrives_.end() || path.size() >= it->size())) --it;
  const std::string& drive = *it;
  const size_t n = std::min(drive.size(), path.size());
  if (!CaseInsensitiveEqual(path.substr(0, n), std::string_view(drive).substr(0, n))) return std::nullopt;
  // The drive name must end where a path component ends: "C:x" does not belong to "C:".
  if (path.size() > drive.size() && path[drive.size()] != '\\') return std::nullopt;
  return std::string_view(drive);
}

bool CFileSystem::MakeAbsolutePath(std::string_view path, std::string& out) const {
  // A path that has a root is returned with its separators converted but its steps not normalised.
  if (GetDriveRoot(path)) {
    out.assign(path);
    ReplaceChar(out, '/', '\\');
    return true;
  }
  std::string folder;
  if (path.empty() || !WorkingFolder(folder)) {
    if (gConsole) {
      gConsole->print("Nie mozna uzyskac pelnej sciezki dla katalogu %.*s.\n", static_cast<int>(path.size()),
                      path.data());
    }
    return false;
  }
  out = folder;
  // The root folder already ends in a separator. A second one would make "\\\\data", which
  // GetDriveRoot takes for a server name.
  if (out.back() != '\\') out += '\\';
  out.append(path);
  ReplaceChar(out, '/', '\\');
  NormalisePath(out, 0);
  return true;
}

// failureFormat must hold exactly one %s, which receives path; path must not be null.
bool CFileSystem::MountPathAbsolute(const char* path, const char* failureFormat, std::string& out) const {
  if (!MakeAbsolutePath(path, out)) {
    if (gConsole) gConsole->print(failureFormat, path);
    return false;
  }
  // Needed for paths with a root, which MakeAbsolutePath does not normalise; MountDirectory
  // compares the results as text.
  NormalisePath(out, 0);
  return true;
}

// Cuts the mount name off path and leaves the separator after it. With mounts "data" and
// "data\\maps", "data\\maps\\a.txt" matches at lengths 4 and 9; the later match wins and path
// becomes "\\a.txt". When nothing matches, path is unchanged. The result points into mounts_, so
// the caller must keep lock_ held while using it.
CMountPoint* CFileSystem::FindMountPoint(std::string& path) {
  // The longest mount name that the path begins with, followed by a separator or the end.
  CMountPoint* found = nullptr;
  size_t length = 0;
  const std::string_view view(path);
  for (size_t i = 1; i <= view.size(); ++i) {
    if (i < view.size() && !IsPathSeparator(view[i])) continue;
    const auto it = mounts_.find(view.substr(0, i));
    if (it != mounts_.end()) {
      found = &it->second;
      length = i;
    }
  }
  if (found) path.erase(0, length);
  return found;
}

// ---- mounting

std::unique_ptr<CFileDrive> CFileSystem::MakeArchiveDrive(const std::string& absolutePath) {
  const std::string_view path(absolutePath);
  // For a shorter path size() - 4 would wrap round and substr would throw.
  if (path.size() < 4) return nullptr;
  const std::string_view extension = path.substr(path.size() - 4);
  if (CaseInsensitiveEqual(extension, ".zip")) return std::make_unique<CZipDrive>(absolutePath);
  if (CaseInsensitiveEqual(extension, ".zap")) return std::make_unique<CZapDrive>(absolutePath);
  return nullptr;
}

bool CFileSystem::MountDirectory(const char* mountName, const char* folderPath) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (!mountName || !folderPath) return false;
  std::string native;
  CNativeFileInfo info;
  if (!ResolveNativePath(folderPath, native, &info) || !info.isDirectory) {
    if (gConsole) gConsole->print("Proba zamontowania nie istniejacego katalogu %s.\n", folderPath);
    return false;
  }
  std::string absolute;
  if (!MountPathAbsolute(
          folderPath,
          "Przy probie zamontowania katalogu %s, nie udalo sie przeksztalcic sciezki wzglednej na "
          "bezwzgledna.\n",
          absolute)) {
    return false;
  }
  // Without its trailing separator before the comparison, so that "x\\" and "x" are the same folder.
  if (absolute.size() > 1) TrimMountName(absolute);

  // Refuses a folder that lies inside a mounted one or contains it, since one file could then be
  // reached under two different relative paths. Mounts that hold just an archive don't take part.
  for (const auto& [name, mount] : mounts_) {
    if (!mount.folderDrive) continue;
    std::string mounted;
    if (!MakeAbsolutePath(mount.folderDrive->GetRoot(), mounted)) continue;
    if (mounted.size() > 1) TrimMountName(mounted);
    const size_t n = std::min(mounted.size(), absolute.size());
    if (!CaseInsensitiveEqual(std::string_view(mounted).substr(0, n),
                              std::string_view(absolute).substr(0, n))) {
      continue;
    }
    // After equal first n characters, a separator next in the longer path means nesting. Against a
    // mounted "\\srv\\data" (n = 9), "\\srv\\data\\maps" is refused and "\\srv\\data2" passes. Two
    // equal paths pass as well, so one folder can be mounted under several names.
    const bool inside =
        (absolute.size() > n && absolute[n] == '\\') || (mounted.size() > n && mounted[n] == '\\');
    if (inside) {
      if (gConsole) {
        gConsole->print(
            "Wykryto probe podlaczenia katalogu %s, ktory \"zachodzi\" na zamontowany wczesniej "
            "katalog %s.\n",
            folderPath, mount.folderDrive->GetRoot().c_str());
      }
      return false;
    }
  }

  auto drive = std::make_unique<CDirectoryDrive>(absolute);
  if (!drive->IsOk()) {
    if (gConsole) gConsole->print("Nie mozna podlaczyc katalogu %s.\n", absolute.c_str());
    return false;
  }
  std::string name = mountName;
  TrimMountName(name);
  // An existing entry is kept, so an archive already mounted under this name stays beside the new
  // folder; an earlier folder drive is replaced. The table is first touched here, after the checks
  // that can fail.
  mounts_.try_emplace(name).first->second.folderDrive = std::move(drive);
  return true;
}

bool CFileSystem::MountArchive(const char* mountName, const char* archivePath) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (!mountName || !archivePath) return false;
  std::string name = mountName;
  TrimMountName(name);
  CMountPoint& mount = mounts_.try_emplace(name).first->second;
  std::string absolute;
  if (!MountPathAbsolute(
          archivePath,
          "Przy probie zamontowania archiwum %s, nie udalo sie przeksztalcic sciezki wzglednej na "
          "bezwzgledna.\n",
          absolute)) {
    return false;
  }
  mount.archivePath = absolute;
  std::unique_ptr<CFileDrive> drive = MakeArchiveDrive(absolute);
  if (!drive) {
    if (gConsole) gConsole->print("Nieznany typ archiwum %s.\n", absolute.c_str());
    return false;
  }
  if (!drive->IsOk()) {
    if (gConsole) gConsole->print("Nie mozna podlaczyc archiwum %s.\n", absolute.c_str());
    return false;
  }
  // Reached only with a drive that reports itself usable, so a failed attempt leaves an archive
  // mounted earlier under this name in service.
  mount.archiveDrive = std::move(drive);
  return true;
}

void CFileSystem::UnmountDirectory(const char* mountName) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (!mountName) return;
  std::string name = mountName;
  TrimMountName(name);
  const auto it = mounts_.find(name);
  if (it == mounts_.end()) return;
  it->second.folderDrive.reset();
  // The entry goes once neither drive is left. Until then FindMountPoint still picks it;
  // afterwards its paths can match a shorter mount name, as "data\\maps\\a.txt" would match
  // "data".
  if (!it->second.archiveDrive) mounts_.erase(it);
}

void CFileSystem::UnmountArchive(const char* mountName) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (!mountName) return;
  std::string name = mountName;
  TrimMountName(name);
  const auto it = mounts_.find(name);
  if (it == mounts_.end()) return;
  it->second.archiveDrive.reset();
  if (!it->second.folderDrive) mounts_.erase(it);
}

// ---- opening

CStreamPtr CFileSystem::OpenStream(const char* path, bool binary) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (!path) return nullptr;
  // A path with a root bypasses the mounts, even when it lies in a mounted folder.
  if (GetDriveRoot(path)) {
    std::string native;
    CNativeFileInfo info;
    // A file that isn't there gives null without a message; one that is found but can't be opened
    // is logged below.
    if (!ResolveNativePath(path, native, &info)) return nullptr;
    // fopen would open a folder too: only plain files are streams.
    std::FILE* file = info.isRegular ? std::fopen(native.c_str(), binary ? "rb" : "r") : nullptr;
    if (!file) {
      if (gConsole) gConsole->print("Nie mozna otworzyc pliku %s.\n", path);
      return nullptr;
    }
    return CStreamPtr(new CDiskFileStream(file, info.info));
  }
  std::string rest = path;
  CMountPoint* mount = FindMountPoint(rest);
  if (!mount) return nullptr;
  if (mount->folderDrive) {
    // A miss in the folder is no failure yet: the archive under the same mount is asked next.
    if (CStreamPtr stream = mount->folderDrive->OpenFile(rest, binary)) return stream;
  }
  if (mount->archiveDrive) return mount->archiveDrive->OpenFile(rest, binary);
  return nullptr;
}

std::unique_ptr<CReplaceFile> CFileSystem::OpenForWrite(const char* path, bool binary) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (!path) return nullptr;
  std::string native;
  if (const auto root = GetDriveRoot(path)) {
    // Steps are folded in a copy, because root may be a view into path and is still needed for the
    // message.
    std::string folded = path;
    if (!FoldPathSteps(folded, root->size())) {
      if (gConsole) {
        // The root is a view without a terminator, so it is copied for %s; the temporary lives
        // until print returns. An empty root is shown as "\\".
        gConsole->print("Zapis do pliku: proba dostepu do pliku %s, znajdujacego sie poza katalogiem %s.\n",
                        path, root->empty() ? "\\" : std::string(*root).c_str());
      }
      return nullptr;
    }
    // Must follow the folding: RefuseLinkedPath also turns down "." and ".." steps, so an unfolded
    // path would be refused for them.
    if (RefuseLinkedPath("Zapis do pliku", folded, false)) return nullptr;
    // The result isn't tested, as the file to be written need not exist yet.
    ResolveNativePath(folded, native, nullptr);
  } else {
    std::string rest = path;
    CMountPoint* mount = FindMountPoint(rest);
    if (!mount || !mount->folderDrive) {
      if (gConsole) {
        gConsole->print(
            "Zapis do pliku: Nie znaleziono mount pointa lub nie jest do niego podlaczony katalog "
            "lokalny.\n");
      }
      return nullptr;
    }
    if (!mount->folderDrive->FindWritePath(rest, native)) return nullptr;
  }
  auto file = std::make_unique<CReplaceFile>();
  if (!file->Open(native, binary)) return nullptr;
  return file;
}

bool CFileSystem::FileExists(const char* name, const char* extension, const char* mount) {
  std::string path = MakePath(name, extension, mount);
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (GetDriveRoot(path)) {
    std::string native;
    // A folder counts as existing too, whereas OpenStream accepts just regular files.
    return ResolveNativePath(path, native, nullptr);
  }
  CMountPoint* point = FindMountPoint(path);
  if (!point) return false;
  // Same order as in OpenStream: the folder first, then the archive.
  if (point->folderDrive && point->folderDrive->Exists(path)) return true;
  return point->archiveDrive && point->archiveDrive->Exists(path);
}

// Gives the time of the copy that a lookup finds first, the folder's before the archive's. 0
// stands for not found, so a file whose stored time is 0 looks the same to the caller.
uint32_t CFileSystem::GetFileTime(const char* name, const char* extension, const char* mount) {
  std::string path = MakePath(name, extension, mount);
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (GetDriveRoot(path)) {
    std::string native;
    CNativeFileInfo info;
    return ResolveNativePath(path, native, &info) ? info.info.dosDateTime : 0;
  }
  CMountPoint* point = FindMountPoint(path);
  if (!point) return 0;
  CFileInfo info;
  if (point->folderDrive && point->folderDrive->GetFileInfo(path, info)) return info.dosDateTime;
  if (point->archiveDrive && point->archiveDrive->GetFileInfo(path, info)) return info.dosDateTime;
  return 0;
}
