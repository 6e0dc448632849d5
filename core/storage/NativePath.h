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

#include "core/storage/FileInfo.h"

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

// Looks for a symbolic link among the components of the relative engine path below the Linux folder
// base (the base itself is not looked at), each found as ResolveNativePath finds it; the walk ends at the
// first component that does not exist. The last component counts unless lastMayBeLink (a delete removes
// a link itself). True when a link was met, or a "." or ".." step (callers fold those first); link
// receives its Linux path.
bool FindLinkInPath(std::string_view base, std::string_view relative, bool lastMayBeLink, std::string& link);
// The same for a whole engine path ("/" or a separator first: from the disk's root, else from the
// working folder).
bool FindLinkInPath(std::string_view path, bool lastMayBeLink, std::string& link);

// Forgets every cached folder listing (tests; nothing else needs it).
void ClearNativePathCache();
