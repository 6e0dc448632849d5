#pragma once
// Finding engine paths on the Linux disk.
//
// Engine paths use "\\" as the separator and were written on a case-insensitive system. A lookup tries
// the path as it is spelt first; when that misses, each component is matched against the folder's
// entries without regard to case (an exact spelling still wins), from a per-folder listing that is
// cached and read again whenever the folder changes. Any thread.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/storage/FileInfo.h"

struct CNativeFileInfo {
  bool exists = false;
  bool isDirectory = false;
  bool isRegular = false;  // a plain file (not a folder, device or pipe)
  uint64_t size = 0;
  CFileInfo info;
};

// The Linux form of an engine path: every "\\" becomes "/".
void ToNativePath(std::string_view path, std::string& out);

// Finds the relative engine path below the Linux folder base (taken as it is spelt). out receives the
// Linux path found, or, when it is missing, the spelling matched so far followed by the rest as given.
// True when it exists; info (may be null) describes it.
bool ResolveNativePath(std::string_view base, std::string_view relative, std::string& out,
                       CNativeFileInfo* info);

// The same for a whole engine path: one starting with a separator from "/", any other from the
// working folder.
bool ResolveNativePath(std::string_view path, std::string& out, CNativeFileInfo* info);

// Forgets every cached folder listing (tests; nothing else needs it).
void ClearNativePathCache();
