/*
 * Copies, removes, searches, compares, reads and packs files and folders named by engine paths.
 * The public functions translate their paths with NativeDiskPath, and the helpers in the unnamed
 * namespace work on the Linux paths that result. Return values differ: file copies and
 * GzipPackFile give 0 for success and 1 for failure, GzipUnpackFile gives 1 for success and 0 for
 * failure, and the tree functions give 0 or -1.
 */
#include "app/storage/DiskFileUtils.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/log/Console.h"
#include "app/storage/GzlStream.h"
#include "app/storage/NativePath.h"
#include "app/storage/PathRules.h"

namespace {

constexpr size_t kCopyBlock = 64 * 1024;
constexpr uint32_t kPackBlock = 20000;

// The Linux spelling of an engine disk path, each existing component matched without regard to case.
std::string NativeDiskPath(const char* path) {
  std::string out;
  // The result is not checked, because the path may also name a destination that does not exist
  // yet.
  ResolveNativePath(path ? path : "", out, nullptr);
  return out;
}

// Copies everything left in source to destination; false when a read or a write fails.
bool CopyContent(std::FILE* source, std::FILE* destination) {
  std::vector<char> block(kCopyBlock);
  for (;;) {
    const size_t got = std::fread(block.data(), 1, block.size(), source);
    if (got > 0 && std::fwrite(block.data(), 1, got, destination) != got) return false;
    // A block that is not full means either the end of the file or an error; only ferror tells
    // them apart.
    if (got < block.size()) return std::ferror(source) == 0;
  }
}

bool IsWildcardName(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

// The entries of a folder but "." and "..", by name.
std::vector<std::string> ListFolder(const std::string& folder, bool* opened = nullptr) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  // Lets the caller tell a folder that cannot be opened from an empty one, since both give an
  // empty list.
  if (opened) *opened = dir != nullptr;
  if (!dir) return names;
  // All names are collected before the folder is closed, so callers may delete entries while they
  // go through the list.
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  closedir(dir);
  return names;
}

std::string Join(const std::string& folder, const std::string& name) {
  // No separator is added after an empty folder, as that would turn a relative name into one at
  // the root.
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// Removes the contents depth first, because rmdir accepts only an empty folder. Failures on single
// entries are not reported on the spot: whatever remains makes the final rmdir fail, which gives
// -1.
int RemoveNativeTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return -1;
  if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0 ? 0 : -1;
  for (const std::string& name : ListFolder(path)) {
    const std::string entry = Join(path, name);
    struct stat entrySt;
    if (lstat(entry.c_str(), &entrySt) != 0) continue;
    // A link is an entry of its own: removing it never touches what it points to.
    if (S_ISDIR(entrySt.st_mode)) {
      RemoveNativeTree(entry);
    } else {
      unlink(entry.c_str());
    }
  }
  return rmdir(path.c_str()) == 0 ? 0 : -1;
}

void MakeNativeFolders(const std::string& path) {
  // Every prefix that ends before a separator is a folder; the last component only with a separator
  // after it.
  for (size_t i = 1; i < path.size(); ++i) {
    // "a/b/c" creates "a" and "a/b", while "a/b/c/" creates "c" too. Starting at 1 skips the
    // root's own separator, and mkdir simply fails on folders that already exist.
    if (path[i] == '/' && path[i - 1] != '/') mkdir(path.substr(0, i).c_str(), 0777);
  }
}

bool CopyNativeFile(const std::string& source, const std::string& destination) {
  // Opening the same file for writing would empty it before it could be read.
  if (source == destination) return true;
  std::FILE* in = std::fopen(source.c_str(), "rb");
  if (!in) return false;
  std::FILE* out = std::fopen(destination.c_str(), "wb");
  if (!out) {
    std::fclose(in);
    return false;
  }
  bool ok = CopyContent(in, out);
  std::fclose(in);
  // Closing flushes the last buffered bytes, so a full disk may show up only here. The call stands
  // first so that the file is closed even if the copy failed.
  ok = std::fclose(out) == 0 && ok;
  return ok;
}

int CopyNativeTree(const std::string& source, const std::string& destination) {
  if (source == destination) return 0;
  // An existing destination is removed, so the result holds nothing but the copied entries. A path
  // shorter than 6 characters is not removed, and the copy is merged into it.
  if (destination.size() >= 6) RemoveNativeTree(destination);
  // The added separator makes MakeNativeFolders create the last component as well.
  MakeNativeFolders(destination.back() == '/' ? destination : destination + "/");
  bool opened = false;
  const std::vector<std::string> names = ListFolder(source, &opened);
  int result = opened ? 0 : -1;
  for (const std::string& name : names) {
    const std::string from = Join(source, name);
    const std::string to = Join(destination, name);
    struct stat st;
    if (lstat(from.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // One failed entry sets the result to -1 but does not stop the others from being copied.
      if (CopyNativeTree(from, to) != 0) result = -1;
    } else if (S_ISLNK(st.st_mode)) {
      // A linked file is copied by its content; a linked folder is not followed (it could hold the tree).
      struct stat target;
      // A link that is broken, or that leads to something other than a regular file, is skipped
      // without counting as an error.
      if (stat(from.c_str(), &target) == 0 && S_ISREG(target.st_mode) && !CopyNativeFile(from, to))
        result = -1;
    } else if (!CopyNativeFile(from, to)) {
      result = -1;
    }
  }
  return result;
}

void ReportDamagedStream(const char* source) {
  if (gConsole) gConsole->print(1, "GzipUnpackFile: '%s' is truncated or damaged", source);
}

}  // namespace

int CopyDiskFile(const char* source, const char* destination) {
  // Equal paths count as a failure here, whereas CopyDirectoryTree returns 0 for them.
  if (!source || !destination || std::strcmp(source, destination) == 0) return 1;
  std::FILE* in = std::fopen(NativeDiskPath(source).c_str(), "rb");
  if (!in) return 1;
  std::FILE* out = std::fopen(NativeDiskPath(destination).c_str(), "wb");
  if (!out) {
    std::fclose(in);
    return 1;
  }
  bool ok = CopyContent(in, out);
  std::fclose(in);
  ok = std::fclose(out) == 0 && ok;
  return ok ? 0 : 1;
}

// Copies from the source's current position; both files stay open and remain the caller's to
// close.
int CopyStream(std::FILE* source, std::FILE* destination) {
  if (!source || !destination) return 1;
  return CopyContent(source, destination) ? 0 : 1;
}

bool DiskFileExists(const char* path) {
  if (!path || !*path) return false;
  std::string native;
  ToNativePath(path, native);
  const size_t slash = native.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : native.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
  if (!IsWildcardName(name)) {
    std::string found;
    return ResolveNativePath(native, found, nullptr);
  }
  // "*.*" is every name, as the find-first functions have it.
  if (name == "*.*") name = "*";
  for (const std::string& entry : ListFolder(folder.empty() ? folder : NativeDiskPath(folder.c_str()))) {
    if (WildcardMatch(entry, name)) return true;
  }
  return false;
}

int RemoveDirectoryTree(const char* path) {
  // A short path could be a drive or the root: never emptied.
  if (!path || std::strlen(path) < 6) return 0;
  // Separators at the end are cut before lstat, which would otherwise follow a link written as
  // "link/" and describe the folder behind it.
  std::string native = NativeDiskPath(path);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  // A link given as the folder is removed itself; a plain file is no folder to remove.
  struct stat st;
  if (lstat(native.c_str(), &st) != 0) return -1;
  if (S_ISLNK(st.st_mode)) return unlink(native.c_str()) == 0 ? 0 : -1;
  if (!S_ISDIR(st.st_mode)) return -1;
  return RemoveNativeTree(native);
}

int CopyDirectoryTree(const char* source, const char* destination) {
  if (!source || !destination || std::strcmp(source, destination) == 0) return 0;
  // Once the final separators are gone, "saves" and "saves/" compare as equal in CopyNativeTree,
  // which then returns before it removes anything.
  std::string from = NativeDiskPath(source);
  std::string to = NativeDiskPath(destination);
  while (from.size() > 1 && from.back() == '/') from.pop_back();
  while (to.size() > 1 && to.back() == '/') to.pop_back();
  return CopyNativeTree(from, to);
}

// True also when either file cannot be examined, not just the first. Equal times give false;
// within the same second the nanoseconds decide, so 5 against 9 is older.
bool IsOlderOrMissing(const char* first, const char* second) {
  struct stat a, b;
  if (!first || !second || stat(NativeDiskPath(first).c_str(), &a) != 0 ||
      stat(NativeDiskPath(second).c_str(), &b) != 0) {
    return true;
  }
  if (a.st_mtim.tv_sec != b.st_mtim.tv_sec) return a.st_mtim.tv_sec < b.st_mtim.tv_sec;
  return a.st_mtim.tv_nsec < b.st_mtim.tv_nsec;
}

void MakeDirectoryPath(const char* path) {
  if (!path || !*path) return;
  // For "logs/run.txt" only "logs" is created; the last component needs a separator after it.
  MakeNativeFolders(NativeDiskPath(path));
}

std::unique_ptr<char[]> ReadWholeDiskFile(const char* path, const char* mode, size_t* size) {
  if (size) *size = 0;
  if (!path) return nullptr;
  // A mode is used only if it starts with 'r'; with "w" the file would be emptied by opening it.
  std::FILE* file = std::fopen(NativeDiskPath(path).c_str(), mode && *mode == 'r' ? mode : "rb");
  if (!file) return nullptr;
  struct stat st;
  const size_t length =
      fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) : 0;
  // The extra zeroed byte ends the content, so it can be used as a C string. An empty file or one
  // that is not regular gives a valid buffer holding just that byte; null means that the path was
  // null or could not be opened.
  std::unique_ptr<char[]> buffer(new char[length + 1]());
  const size_t got = length > 0 ? std::fread(buffer.get(), 1, length, file) : 0;
  std::fclose(file);
  if (size) *size = got;
  return buffer;
}

void NoOpFileHook() {}

int GzipUnpackFile(const char* source, const char* destination) {
  if (!source || !destination) return 0;
  std::FILE* in = std::fopen(NativeDiskPath(source).c_str(), "rb");
  if (!in) return 0;
  std::FILE* out = std::fopen(NativeDiskPath(destination).c_str(), "wb");
  if (!out) {
    std::fclose(in);
    return 0;
  }
  // The stream gets a descriptor of its own, apart from the one that fclose releases. The two
  // share one file offset, which is still at the start because nothing has been read through in.
  const int descriptor = dup(fileno(in));
  GzlStream* stream = descriptor >= 0 ? gzldopen(descriptor, "rb") : nullptr;
  if (!stream) {
    if (descriptor >= 0) close(descriptor);
    std::fclose(out);
    std::fclose(in);
    ReportDamagedStream(source);
    return 0;
  }
  std::vector<char> block(kPackBlock);
  // The loop runs on the announced length, not on the end of the file: 50000 bytes are read as
  // 20000, 20000 and 10000.
  uint32_t left = gzluncompressedlength(stream);
  bool ok = true;
  while (left > 0) {
    const uint32_t want = left < kPackBlock ? left : kPackBlock;
    const int got = gzlread(stream, block.data(), want);
    // Short or failed: the stream ended before its announced length.
    if (got != static_cast<int>(want)) {
      ok = false;
      ReportDamagedStream(source);
      break;
    }
    if (std::fwrite(block.data(), 1, want, out) != want) {
      ok = false;
      break;
    }
    left -= want;
  }
  ok = std::fclose(out) == 0 && ok;
  gzlclose(stream);
  std::fclose(in);
  return ok ? 1 : 0;
}

int GzipPackFile(const char* source, const char* destination) {
  if (!source || !destination) return 1;
  std::FILE* in = std::fopen(NativeDiskPath(source).c_str(), "rb");
  if (!in) return 1;
  GzlStream* stream = gzlopen(NativeDiskPath(destination).c_str(), "wb");
  if (!stream) {
    std::fclose(in);
    return 1;
  }
  std::vector<char> block(kPackBlock);
  bool ok = true;
  for (;;) {
    const size_t got = std::fread(block.data(), 1, block.size(), in);
    if (got > 0 && gzlwrite(stream, block.data(), static_cast<uint32_t>(got)) != static_cast<int>(got)) {
      ok = false;
      break;
    }
    // A block that is not full is the last one. A file of exactly 40000 bytes takes a third read,
    // which returns 0 and ends the loop.
    if (got < block.size()) {
      ok = ok && std::ferror(in) == 0;
      break;
    }
  }
  // The close comes first in the expression so that it runs even after a failed write; a negative
  // result turns success into failure.
  ok = gzlclose(stream) >= 0 && ok;
  std::fclose(in);
  return ok ? 0 : 1;
}
