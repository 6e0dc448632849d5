/*
 * Swaps a finished copy of one savegame folder into the place of another and repairs what an
 * interrupted swap left behind. CopyIntoSlotFolder first runs ResolveSlotFolder, so that the
 * ".new" and ".old" names are free before it copies, syncs and renames. ResolveSlotFolder works
 * only from the names it finds on the disk; no other record of the interrupted step is kept.
 * Entries are tested with lstat, so a link counts as an entry but never as a folder.
 */
#include "core/save/SlotFolder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "core/log/Console.h"
#include "core/save/SavegameNames.h"
#include "core/storage/DiskFileUtils.h"
#include "core/storage/ReplaceFile.h"

namespace {

SlotRenameFunction gRename = nullptr;

int Rename(const std::string& from, const std::string& to) {
  return gRename ? gRename(from.c_str(), to.c_str()) : std::rename(from.c_str(), to.c_str());
}

// "slots/savegame-1" gives "slots" and "savegame-1" gives "."; "/savegame-1" gives "/", where
// cutting at the slash would leave an empty path.
std::string ParentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsEntry(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

bool IsRealFolder(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A finished copy: a folder of savegame files only, none of them a temporary file of a write that did
// not finish, holding the main file.
bool IsWholeCopy(const std::string& folder, const std::string& mainFile) {
  if (!IsSlotFolder(folder)) return false;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return false;
  bool whole = true;
  while (const dirent* entry = readdir(dir))
    if (IsTemporaryFileName(entry->d_name)) whole = false;
  closedir(dir);
  if (!mainFile.empty()) {
    struct stat info {};
    whole = whole && lstat((folder + "/" + mainFile).c_str(), &info) == 0 && S_ISREG(info.st_mode);
  }
  return whole;
}

void Remove(const std::string& folder) {
  if (IsEntry(folder)) RemoveDirectoryTree(folder.c_str());
}

void Log(int type, const char* format, const std::string& folder) {
  if (gConsole) gConsole->print(type, format, folder.c_str());
}

}  // namespace

void SetSlotRenameFunction(SlotRenameFunction rename) {
  gRename = rename;
}

bool ResolveSlotFolder(const std::string& folder, const std::string& mainFile) {
  const std::string fresh = folder + ".new";
  const std::string aside = folder + ".old";
  const std::string parent = ParentOf(folder);
  if (IsEntry(folder)) {
    for (const std::string& leftover : {fresh, aside}) {
      if (!IsEntry(leftover)) continue;
      Remove(leftover);
      Log(2, "Removed %s, left by a savegame copy that did not finish", leftover);
    }
    return true;
  }
  if (IsRealFolder(aside)) {
    // The old folder is moved aside only once the new copy is finished: that copy is the save's result.
    if (IsRealFolder(fresh) && IsWholeCopy(fresh, mainFile) && Rename(fresh, folder) == 0) {
      // The rename has to be on the disk before the old folder goes, or a power cut could leave
      // neither of the two.
      SyncToDisk(parent);
      Remove(aside);
      Log(2, "Savegame folder %s: the copy of a save that was interrupted is taken", folder);
      return true;
    }
    // Reached when the copy is missing, incomplete or could not be moved in; the folder under
    // ".old" is then the savegame to keep.
    Remove(fresh);
    if (Rename(aside, folder) == 0) {
      SyncToDisk(parent);
      Log(2, "Savegame folder %s: a save was interrupted; the previous savegame is kept", folder);
      return true;
    }
    Log(1, "Savegame folder %s: a save was interrupted and the previous savegame cannot be put back", folder);
    return false;
  }
  if (IsEntry(fresh)) {
    Remove(fresh);
    Log(2, "Removed %s, left by a savegame copy that did not finish", fresh);
  }
  return false;
}

bool CopyIntoSlotFolder(const std::string& source, const std::string& folder, const std::string& mainFile) {
  const std::string fresh = folder + ".new";
  const std::string aside = folder + ".old";
  const std::string parent = ParentOf(folder);
  const bool hadOld = ResolveSlotFolder(folder, mainFile);
  // This also catches a false from ResolveSlotFolder that means more than "no folder yet": a
  // previous savegame that could not be put back still stands under ".old", and going on would
  // endanger it.
  if (IsEntry(fresh) || IsEntry(aside)) return false;
  // The whole copy reaches the disk (every file is synced as it is written) before the old folder moves.
  if (CopyDirectoryTree(source.c_str(), fresh.c_str()) != 0 || !SyncToDisk(fresh) || !SyncToDisk(parent)) {
    Remove(fresh);
    return false;
  }
  if (hadOld) {
    if (Rename(folder, aside) != 0) {
      Remove(fresh);
      return false;
    }
    SyncToDisk(parent);
  }
  if (Rename(fresh, folder) != 0) {
    // If this rename fails too, the savegame stays under ".old", where the next ResolveSlotFolder
    // finds it.
    if (hadOld && Rename(aside, folder) == 0) SyncToDisk(parent);
    Remove(fresh);
    return false;
  }
  SyncToDisk(parent);
  if (hadOld) Remove(aside);
  return true;
}
