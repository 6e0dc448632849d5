#include "core/storage/DiskFileUtils.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

#include "core/log/Console.h"
#include "core/storage/FileOperations.h"
#include "core/storage/GzlStream.h"
#include "core/storage/NativePath.h"
#include "core/storage/PathRules.h"
#include "core/storage/ReplaceFile.h"

namespace {

constexpr size_t kCopyBlock = 64 * 1024;
constexpr uint32_t kPackBlock = 20000;

// The Linux spelling of an engine disk path, each existing component matched without regard to case.
std::string NativeDiskPath(const char* path) {
  std::string out;
  ResolveNativePath(path ? path : "", out, nullptr);
  return out;
}

// A disk path made ready for a step that changes the disk: absolute (a relative one below the working
// folder), "." and ".." folded, and no component a symbolic link (the last may be when lastMayBeLink).
// False, logged with the caller's name, otherwise; folded receives the engine form.
bool PrepareChange(const char* caller, const char* path, bool lastMayBeLink, std::string& folded) {
  folded.clear();
  if (!path || !*path) return false;
  if (!IsPathSeparator(path[0])) {
    char* cwd = getcwd(nullptr, 0);
    if (!cwd) return false;
    folded = cwd;
    std::free(cwd);
    folded += '/';
  }
  folded += path;
  if (!FoldPathSteps(folded, 0)) {
    if (gConsole)
      gConsole->print("%s: proba dostepu do pliku %s, znajdujacego sie poza katalogiem \\.\n", caller, path);
    return false;
  }
  return !RefuseLinkedPath(caller, folded, lastMayBeLink);
}

// Copies everything left in source to destination; false when a read or a write fails.
bool CopyContent(std::FILE* source, std::FILE* destination) {
  std::vector<char> block(kCopyBlock);
  for (;;) {
    const size_t got = std::fread(block.data(), 1, block.size(), source);
    if (got > 0 && std::fwrite(block.data(), 1, got, destination) != got) return false;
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
  if (opened) *opened = dir != nullptr;
  if (!dir) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  closedir(dir);
  return names;
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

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
    if (path[i] == '/' && path[i - 1] != '/') mkdir(path.substr(0, i).c_str(), 0777);
  }
}

// Copies the file into a new one that replaces the destination whole.
bool CopyNativeFile(const std::string& source, const std::string& destination) {
  if (source == destination) return true;
  std::FILE* in = std::fopen(source.c_str(), "rb");
  if (!in) return false;
  CReplaceFile out;
  if (!out.Open(destination, true)) {
    std::fclose(in);
    return false;
  }
  if (!CopyContent(in, out.GetFile())) out.SetFailed();
  std::fclose(in);
  return out.Commit();
}

int CopyNativeTree(const std::string& source, const std::string& destination) {
  if (source == destination) return 0;
  if (destination.size() >= 6) RemoveNativeTree(destination);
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
      if (CopyNativeTree(from, to) != 0) result = -1;
    } else if (S_ISLNK(st.st_mode)) {
      // A linked file is copied by its content; a linked folder is not followed (it could hold the tree).
      struct stat target;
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
  if (!source || !destination || std::strcmp(source, destination) == 0) return 1;
  std::FILE* in = std::fopen(NativeDiskPath(source).c_str(), "rb");
  if (!in) return 1;
  std::string target;
  CReplaceFile out;
  if (!PrepareChange("CopyDiskFile", destination, false, target) ||
      !out.Open(NativeDiskPath(target.c_str()), true)) {
    std::fclose(in);
    return 1;
  }
  if (!CopyContent(in, out.GetFile())) out.SetFailed();
  std::fclose(in);
  return out.Commit() ? 0 : 1;
}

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
  // A short path could be a drive or the root: never emptied, as it is given nor once it is folded.
  if (!path || std::strlen(path) < 6) return 0;
  std::string folded;
  if (!PrepareChange("RemoveDirectoryTree", path, true, folded)) return -1;
  if (folded.size() < 6) return 0;
  std::string native = NativeDiskPath(folded.c_str());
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
  std::string folded;
  if (!PrepareChange("CopyDirectoryTree", destination, true, folded)) return -1;
  std::string from = NativeDiskPath(source);
  std::string to = NativeDiskPath(folded.c_str());
  while (from.size() > 1 && from.back() == '/') from.pop_back();
  while (to.size() > 1 && to.back() == '/') to.pop_back();
  return CopyNativeTree(from, to);
}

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
  // Folding drops a trailing separator, which says that the last component is a folder.
  const bool folder = IsPathSeparator(path[std::strlen(path) - 1]);
  std::string folded;
  if (!PrepareChange("MakeDirectoryPath", path, false, folded)) return;
  std::string native = NativeDiskPath(folded.c_str());
  if (folder) native += '/';
  MakeNativeFolders(native);
}

std::unique_ptr<char[]> ReadWholeDiskFile(const char* path, const char* mode, size_t* size) {
  if (size) *size = 0;
  if (!path) return nullptr;
  std::FILE* file = std::fopen(NativeDiskPath(path).c_str(), mode && *mode == 'r' ? mode : "rb");
  if (!file) return nullptr;
  struct stat st;
  const size_t length =
      fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) : 0;
  std::unique_ptr<char[]> buffer(new char[length + 1]());
  const size_t got = length > 0 ? std::fread(buffer.get(), 1, length, file) : 0;
  std::fclose(file);
  if (size) *size = got;
  return buffer;
}

void NoOpFileHook() {}

int GzipUnpackFile(const char* source, const char* destination) {
  if (!source || !destination) return 0;
  const std::string nativeSource = NativeDiskPath(source);
  std::FILE* in = std::fopen(nativeSource.c_str(), "rb");
  if (!in) return 0;
  std::string target;
  CReplaceFile out;
  if (!PrepareChange("GzipUnpackFile", destination, false, target) ||
      !out.Open(NativeDiskPath(target.c_str()), true)) {
    std::fclose(in);
    return 0;
  }
  out.SetScratch();
  // The whole file is one stream: its prefix must be there and announce exactly the rest of the file.
  unsigned char prefix[8] = {};
  struct stat st;
  const bool framed = std::fread(prefix, 1, sizeof prefix, in) == sizeof prefix &&
                      fstat(fileno(in), &st) == 0 &&
                      (static_cast<off_t>(prefix[4]) | static_cast<off_t>(prefix[5]) << 8 |
                       static_cast<off_t>(prefix[6]) << 16 | static_cast<off_t>(prefix[7]) << 24) +
                              8 ==
                          st.st_size;
  const int descriptor = framed && std::fseek(in, 0, SEEK_SET) == 0 ? dup(fileno(in)) : -1;
  GzlStream* stream = descriptor >= 0 ? gzldopen(descriptor, "rb") : nullptr;
  if (!stream) {
    if (descriptor >= 0) close(descriptor);
    std::fclose(in);
    ReportDamagedStream(source);
    return 0;
  }
  std::vector<char> block(kPackBlock);
  uint32_t left = gzluncompressedlength(stream);
  bool intact = true;
  while (left > 0) {
    const uint32_t want = left < kPackBlock ? left : kPackBlock;
    const int got = gzlread(stream, block.data(), want);
    // Short or failed: the stream ended before its announced length.
    if (got != static_cast<int>(want)) {
      intact = false;
      break;
    }
    if (std::fwrite(block.data(), 1, want, out.GetFile()) != want) {
      out.SetFailed();
      break;
    }
    left -= want;
  }
  // Read on to the member's end, where its CRC and lengths are checked: nothing may follow the announced
  // length.
  char probe;
  if (intact && left == 0 && (gzlread(stream, &probe, 1) != 0 || gzlerror(stream) != Z_STREAM_END))
    intact = false;
  gzlclose(stream);
  std::fclose(in);
  if (!intact) {
    out.Abandon();
    ReportDamagedStream(source);
    return 0;
  }
  return out.Commit() ? 1 : 0;
}

int GzipPackFile(const char* source, const char* destination) {
  if (!source || !destination) return 1;
  std::FILE* in = std::fopen(NativeDiskPath(source).c_str(), "rb");
  if (!in) return 1;
  std::string target;
  CReplaceFile out;
  const int descriptor = PrepareChange("GzipPackFile", destination, false, target) &&
                                 out.Open(NativeDiskPath(target.c_str()), true)
                             ? dup(fileno(out.GetFile()))
                             : -1;
  GzlStream* stream = descriptor >= 0 ? gzldopen(descriptor, "wb") : nullptr;
  if (!stream) {
    if (descriptor >= 0) close(descriptor);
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
    if (got < block.size()) {
      ok = ok && std::ferror(in) == 0;
      break;
    }
  }
  ok = gzlclose(stream) >= 0 && ok;
  std::fclose(in);
  if (!ok) out.SetFailed();
  return out.Commit() ? 0 : 1;
}
