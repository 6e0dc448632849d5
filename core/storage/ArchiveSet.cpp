/*
 * Records which files are used while collecting is on and packs them into one archive per mount
 * point. StartCollecting gives each mount an empty set, CollectFile finds the drive that holds a
 * file and adds it through AddFile, and FinishCollecting has each non-empty set written to a
 * temporary file that then replaces the target. The sets and the mounts change under the file
 * system's lock, while the collecting flag can also be read without it.
 */
#include "core/storage/ArchiveSet.h"

#include <minizip/zip.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "core/log/Console.h"
#include "core/log/ProcessInfo.h"
#include "core/storage/DirectoryDrive.h"
#include "core/storage/FileDrive.h"
#include "core/storage/FileSystem.h"
#include "core/storage/InputFile.h"
#include "core/storage/NativePath.h"
#include "core/storage/ReplaceFile.h"

namespace {

std::string Native(std::string_view enginePath) {
  std::string native;
  ResolveNativePath(enginePath, native, nullptr);
  return native;
}

// The set name with the extension of its last component replaced.
std::string TargetPath(const std::string& setName, bool zip) {
  std::string target = setName;
  const size_t dot = target.rfind('.');
  const size_t separator = target.find_last_of("\\/");
  // A dot counts only after the last separator: "data\maps.pak" becomes "data\maps.zip", but
  // "data.v1\maps" keeps its dot and becomes "data.v1\maps.zip".
  if (dot != std::string::npos && (separator == std::string::npos || dot > separator)) target.erase(dot);
  target += zip ? ".zip" : ".zap";
  return target;
}

}  // namespace

CArchiveSet::CArchiveSet(std::string target, std::string mountName, bool zip)
    : targetPath_(std::move(target)), mountName_(std::move(mountName)), zip_(zip) {}

CArchiveSet::~CArchiveSet() = default;

void CArchiveSet::AddFile(const CFileDrive& drive, std::string_view path, const CArchiveSetEntry& entry) {
  const std::string& root = drive.GetRoot();
  std::string full = root;
  full.append(path);
  ReplaceChar(full, '/', '\\');
  if (!NormalisePath(full, root.size())) {
    if (gConsole) {
      gConsole->print("Proba dodania do archiwum pliku %.*s, ktory wychodzi poza zbior %s.\n",
                      static_cast<int>(path.size()), path.data(), root.c_str());
    }
    return;
  }
  // Normalising may leave the path shorter than the root; the min keeps substr from throwing, and
  // the empty result is dropped below.
  std::string relative = full.substr(std::min(full.size(), root.size()));
  relative.erase(0, CountLeadingSeparators(relative));
  if (relative.empty()) return;
  // A file recorded again keeps its first spelling.
  const auto stored = entries_.try_emplace(std::move(relative)).first;
  stored->second = entry;
  // Set after the assignment above, which would otherwise overwrite it. The latest recording
  // decides the date and the compress flag.
  stored->second.displayText = stored->first;
}

// Writes the entries in table order and stops at the first failure. Success is reported only once
// the archive has been closed without error; otherwise the partial file is deleted.
bool CArchiveSet::WriteZip(CCollectProgress* progress) {
  const std::string native = Native(targetPath_);
  zipFile zip = zipOpen64(native.c_str(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  firstBuffer_ = std::make_unique<char[]>(kBufferSize);
  bool ok = true;
  for (auto& [path, entry] : entries_) {
    // Open, not IsOpen: an empty file read from an archive is the (closed-looking) null stream.
    CInputFile file;
    if (!file.Open(path.c_str(), 1, nullptr, mountName_.c_str())) {
      ok = false;
      break;
    }
    // The date comes from the file as opened now and replaces the one noted when it was collected.
    entry.dosDateTime = file.GetFileTime();
    zip_fileinfo info{};
    info.dosDate = entry.dosDateTime;
    // Zip names use "/"; the engine's zip reader takes either separator.
    std::string name = path;
    ReplaceChar(name, '\\', '/');
    if (zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                              entry.compress ? Z_DEFLATED : 0, Z_DEFAULT_COMPRESSION, 0) != ZIP_OK) {
      ok = false;
      break;
    }
    // Copies in pieces: with a buffer of 64, a size of 150 goes as 64, 64 and 22. An empty file
    // skips the loop and still gets its entry.
    uint32_t left = file.GetSize();
    while (ok && left > 0) {
      const uint32_t piece = std::min<uint32_t>(left, kBufferSize);
      ok = file.Read(firstBuffer_.get(), static_cast<int32_t>(piece)) &&
           zipWriteInFileInZip(zip, firstBuffer_.get(), piece) == ZIP_OK;
      left -= piece;
    }
    // Reached after a failed read or write as well, because the entry is still open; the two
    // breaks above leave before one is opened.
    if (zipCloseFileInZip(zip) != ZIP_OK) ok = false;
    if (!ok) break;
    if (progress) progress->Report(entry.displayText.c_str());
  }
  firstBuffer_.reset();
  // Runs after a failure too, since it also releases the zip handle.
  if (zipClose(zip, nullptr) != ZIP_OK) ok = false;
  if (!ok) {
    std::remove(native.c_str());
    return false;
  }
  written_ = true;
  return true;
}

// ---- the file system's side

void CFileSystem::SetCollectProgress(CCollectProgress* listener) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  progress_ = listener;
}

void CFileSystem::StartCollecting(bool zip) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  // A second start keeps the sets already being filled.
  if (collecting_.load()) return;
  for (auto& [name, mount] : mounts_) {
    std::string setName = mount.archivePath;
    // The set is named after the mount's archive path, else the mounted archive, else the mount
    // itself. The drive's root must be read before the drive is dropped below.
    if (setName.empty()) setName = mount.archiveDrive ? mount.archiveDrive->GetRoot() : name;
    mount.archiveSet = std::make_unique<CArchiveSet>(TargetPath(setName, zip), name, zip);
    // While collecting, files come from the folders only.
    mount.archiveDrive.reset();
  }
  collecting_.store(true, std::memory_order_release);
}

void CFileSystem::CollectFile(const char* name, bool compress, const char* extension, const char* mount) {
  // Checked without the lock first, so ordinary loading pays neither for the path nor for the
  // lock.
  if (!collecting_.load(std::memory_order_acquire)) return;
  std::string path = MakePath(name, extension, mount);
  // Loaders record from their own threads: the sets are changed under the lock.
  std::lock_guard<std::recursive_mutex> hold(lock_);
  // Checked again, because FinishCollecting may have ended the collecting while this thread waited
  // for the lock.
  if (!collecting_.load()) return;
  CMountPoint* point = FindMountPoint(path);
  if (!point || !point->archiveSet) return;
  CFileInfo info;
  const CFileDrive* drive = nullptr;
  // The folder is asked before the archive, so a loose file wins over a packed one of the same
  // name.
  if (point->folderDrive && point->folderDrive->GetFileInfo(path, info)) {
    drive = point->folderDrive.get();
  } else if (point->archiveDrive && point->archiveDrive->GetFileInfo(path, info)) {
    drive = point->archiveDrive.get();
  }
  if (!drive || info.isDirectory) return;
  CArchiveSetEntry entry;
  entry.dosDateTime = info.dosDateTime;
  entry.compress = compress;
  point->archiveSet->AddFile(*drive, path, entry);
}

// Holds the lock throughout the writing, so a loader that is recording a file waits and then finds
// collecting switched off.
void CFileSystem::FinishCollecting() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (!collecting_.load()) return;
  for (auto& [name, mount] : mounts_) {
    CArchiveSet* set = mount.archiveSet.get();
    if (!set) continue;
    if (!set->GetEntries().empty()) {
      // Cleared so that IsWritten afterwards speaks of this run: the steps below need both a true
      // result and a file actually written.
      set->SetWritten(false);
      const std::string finalPath = set->GetTargetPath();
      // Writing beside the target leaves the previous archive in place if the writer fails.
      set->SetTargetPath(finalPath + ".tmp");
      // A file (or a link) left at the temporary name goes first: the writers would write through a link.
      unlink(Native(set->GetTargetPath()).c_str());
      const bool ok = set->IsZip() ? set->WriteZip(progress_) : set->WriteZap(progress_);
      if (ok) {
        mount.archiveDrive.reset();
        // Synced, then renamed over the previous archive in one step, then the folder synced.
        const std::string written = Native(set->GetTargetPath());
        const std::string target = Native(finalPath);
        // The rename is tried only after a successful sync, so unsynced data never replaces the
        // old archive.
        if (set->IsWritten() && (!SyncToDisk(written) || std::rename(written.c_str(), target.c_str()) != 0)) {
          NoteFailedWrite(finalPath);
          if (gConsole) {
            gConsole->print("Nie mozna zmienic nazwy pliku %s na %s.\n", set->GetTargetPath().c_str(),
                            finalPath.c_str());
          }
        } else if (set->IsWritten()) {
          // The folder of "/a/b.zip" is "/a", that of "/b.zip" is "/", and a bare name gives ".".
          const size_t slash = target.rfind('/');
          SyncToDisk(slash == std::string::npos ? std::string(".")
                                                : target.substr(0, slash == 0 ? 1 : slash));
        }
      }
    }
    // The set is dropped whether or not its archive was written, so a failed one is not retried.
    mount.archiveSet.reset();
  }
  collecting_.store(false, std::memory_order_release);
}
