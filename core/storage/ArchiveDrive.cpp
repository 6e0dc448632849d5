/*
 * Answers lookups and folder listings from an in-memory table of archive entries. A derived
 * constructor fills the table with AddEntry and then calls AddFolders once; after that the table
 * is only read. Listing keeps its position in the finder's current name, and the shared cursor is
 * just a shortcut for finding that position again.
 */
#include "core/storage/ArchiveDrive.h"

#include <vector>

#include "core/storage/FileFinder.h"

// entries_ is declared before searchCursor_, so the map already exists when its end is taken here.
CArchiveDrive::CArchiveDrive(std::string archivePath)
    : CFileDrive(std::move(archivePath)), searchCursor_(entries_.end()) {}

const CArchiveEntry* CArchiveDrive::FindEntry(std::string_view path) const {
  path.remove_prefix(CountLeadingSeparators(path));
  const auto it = entries_.find(path);
  return it == entries_.end() ? nullptr : &it->second;
}

bool CArchiveDrive::Exists(std::string_view path) {
  return FindEntry(path) != nullptr;
}

bool CArchiveDrive::GetFileInfo(std::string_view path, CFileInfo& out) {
  const CArchiveEntry* entry = FindEntry(path);
  if (!entry) return false;
  out.isDirectory = entry->isDirectory ? 1 : 0;
  out.dosDateTime = entry->dosDate;
  out.size = entry->size;
  return true;
}

void CArchiveDrive::AddEntry(std::string name, const CArchiveEntry& entry) {
  ReplaceChar(name, '/', '\\');
  CArchiveEntry stored = entry;
  if (!name.empty() && name.back() == '\\') {
    name.pop_back();
    // "maps/" has become "maps\" by now and is stored as the folder "maps".
    stored.isDirectory = true;
  }
  if (name.empty()) return;
  entries_.insert_or_assign(std::move(name), stored);
}

void CArchiveDrive::AddFolders() {
  // Gathered first, so the table does not grow while it is being walked.
  std::vector<std::string> folders;
  for (const auto& [path, entry] : entries_) {
    for (size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 1)) {
      // For "a\b\c.txt" this yields "a" and "a\b".
      if (at > 0) folders.push_back(path.substr(0, at));
    }
  }
  CArchiveEntry folder;
  folder.isDirectory = true;
  // An entry already stored under such a path is overwritten, date and place included.
  for (std::string& path : folders) entries_.insert_or_assign(std::move(path), folder);
  searchCursor_ = entries_.end();
}

bool CArchiveDrive::FindFirst(CFileFinder& finder, CFindResult& out) {
  return Find(finder, out);
}

bool CArchiveDrive::FindNext(CFileFinder& finder, CFindResult& out) {
  return Find(finder, out);
}

// Finds the entry that follows finder.currentName. The finder is not changed here, so the caller
// must store the returned name and kind in it before the next step, or the same entry comes back.
bool CArchiveDrive::Find(CFileFinder& finder, CFindResult& out) {
  const std::string& folder = finder.directory;
  const size_t b = folder.size();
  // The entry lies in the folder being listed (at any depth).
  auto inFolder = [&](const std::string& path) {
    return b == 0 || (path.size() > b && path[b] == '\\' && CaseInsensitiveStartsWith(path, folder));
  };
  const size_t nameStart = b == 0 ? 0 : b + 1;

  std::string name = finder.currentName;
  bool nameIsFolder = finder.currentIsDirectory;
  std::string key;
  for (;;) {
    key.assign(folder);
    if (b > 0) key += '\\';
    key += name;
    CEntryMap::const_iterator it;
    // The cursor counts only if it stands on this search's last entry; when searches alternate,
    // the lookup below gives the same position.
    if (searchCursor_ != entries_.end() && CaseInsensitiveEqual(searchCursor_->first, key)) {
      it = std::next(searchCursor_);
    } else {
      it = entries_.upper_bound(key);
    }
    if (!name.empty() && nameIsFolder && it != entries_.end() && inFolder(it->first)) {
      // Pass over the whole subtree of the folder just returned: "]" follows "\\" in the order.
      if (it->first.size() > key.size() && it->first[key.size()] == '\\') {
        it = entries_.upper_bound(key + ']');
      }
    }
    // An entry deeper down (a sibling such as "b.txt" can sort between a folder "b" and its contents)
    // is passed over with its subtree: only the folder's own entries are listed.
    while (it != entries_.end() && inFolder(it->first)) {
      const size_t deeper = it->first.find('\\', nameStart);
      if (deeper == std::string::npos) break;
      // Listing "a" and meeting "a\b\c.txt", the separator found is at 3, so the search resumes
      // after "a\b]".
      it = entries_.upper_bound(it->first.substr(0, deeper) + ']');
    }
    if (it == entries_.end() || !inFolder(it->first)) {
      out.name.clear();
      out.isDirectory = false;
      return false;
    }
    const bool isDirectory = it->second.isDirectory;
    std::string_view found = std::string_view(it->first).substr(nameStart);
    // A rejected file becomes the new starting name and the loop goes on; folders are returned
    // whatever the pattern.
    if (!isDirectory && !finder.pattern.empty() && !WildcardMatch(found, finder.pattern)) {
      name.assign(found);
      nameIsFolder = false;
      searchCursor_ = it;
      continue;
    }
    searchCursor_ = it;
    out.name.assign(found);
    out.isDirectory = isDirectory;
    return true;
  }
}
