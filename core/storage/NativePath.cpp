/*
 * Turns engine paths into Linux paths and looks for symbolic links along them. A lookup first asks
 * the disk for the path as spelt; after a miss it walks the components, and FindSpelling matches
 * each one against a folder listing. The listings sit in one process-wide map guarded by
 * gCacheLock and are checked against the folder's modification time at each use. The link search
 * shares that matching but examines each step with lstat, so links are seen rather than followed.
 */
#include "core/storage/NativePath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/storage/PathRules.h"

namespace {

// Reaching this count drops the whole cache before a new folder is added; listings are simply read
// again on demand.
constexpr size_t kMaxCachedFolders = 4096;
// A listing read less than this long after the folder's last change is read again on the next miss:
// file systems with coarse time stamps could hide a change made in the same tick.
constexpr std::time_t kSettleSeconds = 2;

struct CFolderNames {
  timespec modified{};
  std::time_t readAt = 0;
  // Folded name -> the spellings present, in byte order.
  std::unordered_map<std::string, std::vector<std::string>> byFolded;
};

// Guards Cache() and every iterator into it; FindSpelling holds it even while reading a folder, so
// other threads' lookups wait.
std::mutex gCacheLock;
std::unordered_map<std::string, CFolderNames>& Cache() {
  static std::unordered_map<std::string, CFolderNames> cache;
  return cache;
}

std::string Fold(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = static_cast<char>(FoldCase(c));
  return folded;
}

// Expects the result of stat, so a link is described by its target. info->size has the full
// length, while the nested 32-bit size keeps only the low half: 5368709120 bytes becomes
// 1073741824.
void Describe(const struct stat& st, CNativeFileInfo* info) {
  if (!info) return;
  info->exists = true;
  info->isDirectory = S_ISDIR(st.st_mode);
  info->isRegular = S_ISREG(st.st_mode);
  info->size = static_cast<uint64_t>(st.st_size);
  info->info.isDirectory = info->isDirectory ? 1 : 0;
  info->info.dosDateTime = ToDosDateTime(st.st_mtim.tv_sec);
  info->info.size = static_cast<uint32_t>(st.st_size);
}

// A folder that cannot be opened leaves an empty listing, so its components count as missing.
void ReadFolder(const std::string& folder, CFolderNames& names) {
  names.byFolded.clear();
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    names.byFolded[Fold(name)].emplace_back(name);
  }
  closedir(dir);
  // readdir promises no order; sorting makes the choice among spellings that differ only in case
  // repeatable.
  for (auto& [folded, spellings] : names.byFolded) std::sort(spellings.begin(), spellings.end());
}

// The spelling of component inside folder, matched without regard to case; false when absent.
bool FindSpelling(const std::string& folder, std::string_view component, std::string& spelling) {
  struct stat st;
  if (stat(folder.empty() ? "." : folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  std::lock_guard<std::mutex> hold(gCacheLock);
  auto& cache = Cache();
  auto it = cache.find(folder);
  // With a folder changed at second 100, a listing read at 101 is read again, while one read at
  // 102 is reused until the modification time differs.
  const bool fresh = it != cache.end() && it->second.modified.tv_sec == st.st_mtim.tv_sec &&
                     it->second.modified.tv_nsec == st.st_mtim.tv_nsec &&
                     it->second.readAt - st.st_mtim.tv_sec >= kSettleSeconds;
  if (!fresh) {
    if (it == cache.end()) {
      if (cache.size() >= kMaxCachedFolders) cache.clear();
      it = cache.emplace(folder, CFolderNames{}).first;
    }
    ReadFolder(folder.empty() ? std::string(".") : folder, it->second);
    // This time was taken before the listing was read, so a later change that moves it makes the
    // next lookup read again.
    it->second.modified = st.st_mtim;
    it->second.readAt = std::time(nullptr);
  }
  const auto found = it->second.byFolded.find(Fold(component));
  if (found == it->second.byFolded.end()) return false;
  const auto& spellings = found->second;
  // With "DATA" and "Data" present, "Data" finds itself, while "data" gets "DATA", the first in
  // byte order.
  const auto exact = std::find(spellings.begin(), spellings.end(), component);
  spelling = exact != spellings.end() ? *exact : spellings.front();
  return true;
}

// An empty path gets no separator, which keeps it relative to the working folder.
void AppendComponent(std::string& path, std::string_view component) {
  if (!path.empty() && path.back() != '/') path += '/';
  path.append(component);
}

}  // namespace

void ToNativePath(std::string_view path, std::string& out) {
  out.assign(path);
  std::replace(out.begin(), out.end(), '\\', '/');
}

bool ResolveNativePath(std::string_view base, std::string_view relative, std::string& out,
                       CNativeFileInfo* info) {
  if (info) *info = CNativeFileInfo{};
  // The spelling as given first.
  out.assign(base);
  size_t start = CountLeadingSeparators(relative);
  if (start < relative.size()) {
    if (!out.empty() && out.back() != '/') out += '/';
    // Only the appended part is converted, since a backslash is a legal character in a Linux
    // folder name.
    const size_t from = out.size();
    out.append(relative.substr(start));
    std::replace(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(), '\\', '/');
  }
  struct stat st;
  if (stat(out.empty() ? "." : out.c_str(), &st) == 0) {
    Describe(st, info);
    return true;
  }
  // Component by component, matching each without regard to case.
  std::string path(base);
  std::string spelling;
  while (start < relative.size()) {
    size_t end = start;
    while (end < relative.size() && !IsPathSeparator(relative[end])) ++end;
    const std::string_view component = relative.substr(start, end - start);
    // ReadFolder leaves these two out of its listings, so they are passed on unmatched.
    if (component == "." || component == "..") {
      AppendComponent(path, component);
    } else if (FindSpelling(path, component, spelling)) {
      AppendComponent(path, spelling);
    } else {
      // Missing: the rest as given.
      AppendComponent(path, relative.substr(start));
      std::replace(path.begin(), path.end(), '\\', '/');
      out.swap(path);
      return false;
    }
    start = end;
    while (start < relative.size() && IsPathSeparator(relative[start])) ++start;
  }
  out.swap(path);
  // A matched name can still fail here, for example a link whose target is gone; out then keeps
  // the path while info stays reset.
  if (stat(out.empty() ? "." : out.c_str(), &st) != 0) return false;
  Describe(st, info);
  return true;
}

bool ResolveNativePath(std::string_view path, std::string& out, CNativeFileInfo* info) {
  if (!path.empty() && IsPathSeparator(path[0])) return ResolveNativePath("/", path, out, info);
  return ResolveNativePath("", path, out, info);
}

bool FindLinkInPath(std::string_view base, std::string_view relative, bool lastMayBeLink, std::string& link) {
  std::string path(base);
  std::string spelling;
  size_t start = CountLeadingSeparators(relative);
  while (start < relative.size()) {
    size_t end = start;
    while (end < relative.size() && !IsPathSeparator(relative[end])) ++end;
    const std::string_view component = relative.substr(start, end - start);
    size_t next = end;
    while (next < relative.size() && IsPathSeparator(relative[next])) ++next;
    // Trailing separators are skipped first, so "a\\b\\" still has "b" as its last component.
    const bool last = next >= relative.size();
    if (component == "." || component == "..") {
      AppendComponent(path, component);
      link = path;
      return true;
    }
    // The spelling as given first, then without regard to case.
    std::string candidate = path;
    AppendComponent(candidate, component);
    struct stat st;
    // lstat reports the link itself, where stat would describe its target.
    if (lstat(candidate.c_str(), &st) != 0) {
      if (!FindSpelling(path, component, spelling)) return false;
      candidate = path;
      AppendComponent(candidate, spelling);
      if (lstat(candidate.c_str(), &st) != 0) return false;
    }
    if (S_ISLNK(st.st_mode) && !(last && lastMayBeLink)) {
      link = candidate;
      return true;
    }
    path.swap(candidate);
    start = next;
  }
  return false;
}

bool FindLinkInPath(std::string_view path, bool lastMayBeLink, std::string& link) {
  if (!path.empty() && IsPathSeparator(path[0])) return FindLinkInPath("/", path, lastMayBeLink, link);
  return FindLinkInPath("", path, lastMayBeLink, link);
}

void ClearNativePathCache() {
  std::lock_guard<std::mutex> hold(gCacheLock);
  Cache().clear();
}
