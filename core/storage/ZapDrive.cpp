/*
 * Serves files and folder listings out of one read-only pack that is mapped into memory. OpenPack
 * checks the trailer and the root record; after that, folder records and file entries are decoded
 * straight from the mapping whenever a lookup needs them. A lookup walks the path folder by
 * folder, then searches the last component by bisection. The pack holds file bytes first, then
 * file tables, then folder records, then the trailer, and each reader checks its positions against
 * these borders before it touches the data. Damage found on the way is reported through Damaged
 * and ends the lookup as a failure.
 */
#include "core/storage/ZapDrive.h"

#include "core/log/Console.h"
#include "core/storage/FileFinder.h"
#include "core/storage/NativePath.h"
#include "core/storage/PathRules.h"
#include "core/storage/ZapFileStream.h"
#include "platform/system/MappedFile.h"

namespace {

// Put together from single bytes, so it works at any alignment and on any host byte order. Entries
// follow names of varying length, so their numbers can start at odd positions. The casts come
// before the shifts because a byte shifted by 24 could overflow an int.
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Names order without regard to case over their common length, then the shorter first.
int CompareNames(std::string_view a, std::string_view b) {
  // The same order as CaseInsensitiveLess, but in three ways, so that a bisection step needs one
  // comparison to tell equal, before and after apart.
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = FoldCase(a[i]);
    const unsigned char y = FoldCase(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Cuts the next component off the path (separators before it skipped); empty when none is left.
std::string_view NextComponent(std::string_view& path) {
  // From "\maps\a.txt" this returns "maps" and leaves "\a.txt"; the separator stays for the next
  // call to skip.
  size_t start = 0;
  while (start < path.size() && IsPathSeparator(path[start])) ++start;
  size_t end = start;
  while (end < path.size() && !IsPathSeparator(path[end])) ++end;
  const std::string_view component = path.substr(start, end - start);
  path.remove_prefix(end);
  return component;
}

bool OnlySeparators(std::string_view path) {
  // Also true for an empty path.
  return CountLeadingSeparators(path) == path.size();
}

// Both are negative while a hit is an index from 0 up, so a test for < 0 covers the two failures
// together, and only callers that report damage have to tell them apart.
constexpr int32_t kMissing = -1;
constexpr int32_t kDamaged = -2;

}  // namespace

CZapDrive::CZapDrive(std::string packPath)
    : CFileDrive(std::move(packPath)), map_(std::make_shared<platform::CMappedFile>()) {
  // After a failed opening the object still exists, but ok_ makes the lookups answer "not found"
  // without touching data_.
  ok_ = OpenPack();
  if (!ok_) map_->Close();
}

CZapDrive::~CZapDrive() = default;

bool CZapDrive::OpenPack() {
  std::string native;
  ResolveNativePath(root_, native, nullptr);
  if (!map_->Open(native.c_str())) return false;
  const uint64_t size = map_->GetSize();
  uint8_t trailer[kZapTrailerSize];
  // The size is tested first, since the subtraction would wrap around for a file shorter than the
  // trailer. The trailer is read with ReadAt because the pack is not mapped yet.
  if (size < kZapTrailerSize || !map_->ReadAt(size - kZapTrailerSize, trailer, sizeof trailer)) return false;
  const uint32_t magic = Le32(trailer);
  const uint32_t version = Le32(trailer + 4);
  directoryStart_ = Le32(trailer + 8);
  rootPosition_ = Le32(trailer + 12);
  largestTable_ = Le32(trailer + 16);
  if (magic != kZapMagic) {
    if (gConsole) {
      gConsole->print("Niewlasciwy magiczny numerek :) dla ZAP %d, powinno byc %d\n",
                      static_cast<int32_t>(magic), static_cast<int32_t>(kZapMagic));
    }
    return false;
  }
  if (version != kZapVersion) {
    if (gConsole) {
      gConsole->print("Niewlasciwa wersja archuwum ZAP %d, powinna byc %d\n", static_cast<int32_t>(version),
                      static_cast<int32_t>(kZapVersion));
    }
    return false;
  }
  // Positions are 32-bit: a pack cannot reach beyond 4 GB.
  const uint64_t trailerAt = size - kZapTrailerSize;
  limit_ = trailerAt > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(trailerAt);
  // The records must begin no later than the root record, and both must lie no later than the
  // trailer. The readers below rely on this order when they use directoryStart_ and limit_ as
  // borders.
  const bool sound = directoryStart_ <= trailerAt && directoryStart_ <= rootPosition_ &&
                     rootPosition_ <= trailerAt && largestTable_ != 0;
  if (!sound) {
    if (gConsole) {
      gConsole->print(
          "Uszkodzony naglowek archiwum ZAP, wejscie do katalogu glownego %d, max. rozm. zbioru plikow %d",
          static_cast<int32_t>(rootPosition_), static_cast<int32_t>(largestTable_));
    }
    return false;
  }
  if (!map_->Map()) {
    if (gConsole) gConsole->print("nie mozna utworzyc mapowania dla calego archiwum.\n");
    return false;
  }
  // ReadRecord reads through this pointer, so the root record can be checked only after the
  // mapping.
  data_ = map_->GetData();
  // The root record must at least be whole; everything else is checked as it is reached.
  CRecord root;
  if (!ReadRecord(rootPosition_, root)) {
    if (gConsole) {
      gConsole->print(
          "Uszkodzony naglowek archiwum ZAP, wejscie do katalogu glownego %d, max. rozm. zbioru plikow %d",
          static_cast<int32_t>(rootPosition_), static_cast<int32_t>(largestTable_));
    }
    return false;
  }
  return true;
}

// Returns false so that callers can report and fail in one statement. The exchange sets the flag
// and fetches its old value in one step, so only the first report is logged, even with several
// threads.
bool CZapDrive::Damaged(uint32_t position) const {
  if (!damageReported_.exchange(true) && gConsole) {
    gConsole->print("Uszkodzone archiwum ZAP %s, bledne dane katalogu na pozycji %u.\n", root_.c_str(),
                    position);
  }
  return false;
}

// ---- reading the directory in place

bool CZapDrive::ReadRecord(uint32_t position, CRecord& out) const {
  // Records lie between the first record and the trailer; their tables before the first record.
  if (position < directoryStart_ || uint64_t{position} + 8 > limit_) return false;
  const uint8_t* p = data_ + position;
  out.position = position;
  out.subfolders = Le16(p);
  out.files = Le16(p + 2);
  out.table = Le32(p + 4);
  // The subfolder offsets follow the 8-byte head. A record at 1000 with 3 subfolders needs 1000 +
  // 8 + 12 = 1020 bytes below the limit. This lets ReadSubfolder read any offset of a checked
  // record without another test.
  if (uint64_t{position} + 8 + uint64_t{out.subfolders} * 4 > limit_) return false;
  // A folder without files may hold any table position, since it is not used.
  if (out.files > 0 && uint64_t{out.table} + uint64_t{out.files} * 4 > directoryStart_) return false;
  return true;
}

bool CZapDrive::ReadSubfolder(const CRecord& record, uint32_t index, std::string_view& name,
                              uint32_t& child) const {
  if (index >= record.subfolders) return false;
  const uint64_t offsets = uint64_t{record.position} + 8;
  // Offsets count from the start of the offset list, not of the record. For a record at 1000 the
  // list starts at 1008, entry 2 is read at 1016, and a value of 12 there leads to 1020.
  const uint64_t entry = offsets + Le32(data_ + offsets + uint64_t{index} * 4);
  if (entry + 1 > limit_) return false;
  const uint32_t length = data_[entry];
  // An entry is a length byte, the name, and the child's 4-byte position. The length byte had to
  // be checked and read before the rest could be measured.
  if (length == 0 || entry + 1 + length + 4 > limit_) return false;
  // The name is a view into the mapping, not a copy, so it must not outlive the mapping.
  name = std::string_view(reinterpret_cast<const char*>(data_ + entry + 1), length);
  child = Le32(data_ + entry + 1 + length);
  return true;
}

bool CZapDrive::ReadFile(const CRecord& record, uint32_t index, CFileEntry& out) const {
  if (index >= record.files) return false;
  // As for subfolders, but the offset counts from the start of the table, and the entry has to end
  // before directoryStart_ because file tables lie below the records.
  const uint64_t entry = uint64_t{record.table} + Le32(data_ + record.table + uint64_t{index} * 4);
  if (entry + 1 > directoryStart_) return false;
  const uint32_t length = data_[entry];
  // Six 4-byte words follow the name. The one at offset 16 is not read, but it counts towards the
  // 24.
  if (length == 0 || entry + 1 + length + 24 > directoryStart_) return false;
  const uint8_t* words = data_ + entry + 1 + length;
  out.name = std::string_view(reinterpret_cast<const char*>(data_ + entry + 1), length);
  out.data = Le32(words);
  out.size = Le32(words + 4);
  out.storedSize = Le32(words + 8);
  out.dosDateTime = Le32(words + 12);
  out.flags = Le32(words + 20);
  return true;
}

// Bisection, which works only if the pack stores the names in the order of CompareNames; in an
// unsorted folder existing names could be missed. Of "art", "maps" and "sound", a search for
// "MAPS" looks at index 1 first and returns 1.
int32_t CZapDrive::FindSubfolder(const CRecord& record, std::string_view name, uint32_t& child) const {
  int64_t low = 0;
  // Signed, so that a folder without entries gives -1 and the loop does not run.
  int64_t high = static_cast<int64_t>(record.subfolders) - 1;
  std::string_view found;
  while (low <= high) {
    const int64_t middle = (low + high) / 2;
    uint32_t position = 0;
    if (!ReadSubfolder(record, static_cast<uint32_t>(middle), found, position)) return kDamaged;
    const int order = CompareNames(name, found);
    if (order == 0) {
      child = position;
      return static_cast<int32_t>(middle);
    }
    if (order < 0) {
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  return kMissing;
}

int32_t CZapDrive::FindFile(const CRecord& record, std::string_view name, CFileEntry& out) const {
  int64_t low = 0;
  int64_t high = static_cast<int64_t>(record.files) - 1;
  CFileEntry entry;
  while (low <= high) {
    const int64_t middle = (low + high) / 2;
    if (!ReadFile(record, static_cast<uint32_t>(middle), entry)) return kDamaged;
    const int order = CompareNames(name, entry.name);
    if (order == 0) {
      // Written only on a hit, so the caller's entry is unchanged after a miss or damage.
      out = entry;
      return static_cast<int32_t>(middle);
    }
    if (order < 0) {
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  return kMissing;
}

// Enters every folder but the last component, which is returned unresolved because it may name a
// folder or a file. For "\maps\town\a.txt" the record ends at "town" and last is "a.txt". A
// trailing separator is ignored, and an empty path gives the root record with an empty last.
bool CZapDrive::WalkFolders(std::string_view path, CRecord& record, std::string_view& last) const {
  if (!ReadRecord(rootPosition_, record)) return Damaged(rootPosition_);
  last = NextComponent(path);
  while (!OnlySeparators(path)) {
    uint32_t child = 0;
    const int32_t found = FindSubfolder(record, last, child);
    if (found == kDamaged) return Damaged(record.position);
    if (found == kMissing) return false;
    if (!ReadRecord(child, record)) return Damaged(child);
    last = NextComponent(path);
  }
  return true;
}

// ---- lookups

bool CZapDrive::GetFileInfo(std::string_view path, CFileInfo& out) {
  if (!ok_) return false;
  CRecord record;
  std::string_view last;
  if (!WalkFolders(path, record, last)) return false;
  uint32_t child = 0;
  // An empty last component means the root itself, which counts as a folder. Folders are searched
  // before files, so a folder hides a file of the same name.
  const int32_t folder = last.empty() ? 0 : FindSubfolder(record, last, child);
  if (folder == kDamaged) return Damaged(record.position);
  if (folder >= 0) {
    out = CFileInfo{1, 0, 0};
    return true;
  }
  CFileEntry entry;
  const int32_t file = FindFile(record, last, entry);
  if (file == kDamaged) return Damaged(record.position);
  if (file < 0) return false;
  out = CFileInfo{0, entry.dosDateTime, entry.size};
  return true;
}

bool CZapDrive::Exists(std::string_view path) {
  CFileInfo scratch;
  return GetFileInfo(path, scratch);
}

CStreamPtr CZapDrive::OpenFile(std::string_view path, bool binary) {
  if (!ok_) return nullptr;
  CRecord record;
  std::string_view last;
  if (!WalkFolders(path, record, last) || last.empty()) return nullptr;
  CFileEntry entry;
  const int32_t file = FindFile(record, last, entry);
  if (file == kDamaged) Damaged(record.position);
  // Takes in kDamaged as well, which was reported just above.
  if (file < 0) return nullptr;
  // Decided before the flags and the data position are checked, so those fields do not matter for
  // an empty file.
  if (entry.size == 0) return CStreamPtr(GetNullFileStream());
  const CFileInfo info{0, entry.dosDateTime, entry.size};
  const uint32_t kind = entry.flags & 0xFF;
  // The low byte holds the kind of storage; any higher bit or an unknown kind is treated as
  // damage, not ignored.
  if ((entry.flags & ~0xFFu) != 0 || kind > kZapFlagDeflated) {
    Damaged(record.table);
    return nullptr;
  }
  // The bytes lie before the file tables.
  const uint32_t stored = kind == kZapFlagDeflated ? entry.storedSize : entry.size;
  if (uint64_t{entry.data} + stored > directoryStart_) {
    Damaged(record.table);
    return nullptr;
  }
  if (kind != kZapFlagDeflated) return CStreamPtr(new CZapStoredStream(info, map_, data_ + entry.data));
  CStreamPtr stream = CZapInflateStream::Open(info, map_, data_ + entry.data, stored);
  if (!stream && gConsole) gConsole->print("Nie mozna utworzyc zstream.\n");
  return stream;
}

// ---- listing

bool CZapDrive::FindFrom(CFileFinder& finder, const CRecord& record, bool folders, uint32_t index,
                         CFindResult& out) {
  // Looks through the subfolders from index on, then the files, and stops at the first match. When
  // folders is false, index counts files and the first loop is skipped.
  const std::string& pattern = finder.pattern;
  if (folders) {
    for (uint32_t i = index; i < record.subfolders; ++i) {
      std::string_view name;
      uint32_t child = 0;
      if (!ReadSubfolder(record, i, name, child)) {
        Damaged(record.position);
        // A damaged subfolder entry ends only the folder part; the files are still listed.
        break;
      }
      if (pattern.empty() || WildcardMatch(name, pattern)) {
        out.name.assign(name);
        out.isDirectory = true;
        finder.opaque1 = i;
        return true;
      }
    }
    // The start index belonged to the subfolders, so the files begin at their own 0.
    index = 0;
  }
  for (uint32_t i = index; i < record.files; ++i) {
    CFileEntry entry;
    if (!ReadFile(record, i, entry)) {
      Damaged(record.table);
      break;
    }
    if (pattern.empty() || WildcardMatch(entry.name, pattern)) {
      out.name.assign(entry.name);
      out.isDirectory = false;
      finder.opaque1 = i;
      return true;
    }
  }
  out.name.clear();
  out.isDirectory = false;
  // Marks the search as finished; a further FindNext sees the 0 and fails.
  finder.opaque0 = 0;
  return false;
}

bool CZapDrive::FindFirst(CFileFinder& finder, CFindResult& out) {
  out.name.clear();
  out.isDirectory = false;
  finder.opaque0 = 0;
  if (!ok_) return false;
  CRecord record;
  std::string_view last;
  if (!WalkFolders(finder.directory, record, last)) return false;
  // WalkFolders stops before the last component, but here that component is the folder to list, so
  // it is entered too. When it is empty, the root is listed.
  if (!last.empty()) {
    uint32_t child = 0;
    const int32_t found = FindSubfolder(record, last, child);
    if (found == kDamaged) return Damaged(record.position);
    if (found < 0) return false;
    if (!ReadRecord(child, record)) return Damaged(child);
  }
  // Position + 1, so that 0 means "not set".
  finder.opaque0 = uintptr_t{record.position} + 1;
  return FindFrom(finder, record, true, 0, out);
}

bool CZapDrive::FindNext(CFileFinder& finder, CFindResult& out) {
  if (finder.opaque0 == 0) {
    if (gConsole) gConsole->print("Blad iteratora plikow (ZAP), opaque0 nie jest ustawiony.\n");
    out.name.clear();
    out.isDirectory = false;
    return false;
  }
  // The finder keeps only the record's position and the last index, so the record is decoded and
  // checked again for each step.
  CRecord record;
  const uintptr_t position = finder.opaque0 - 1;
  // The finder's field can be wider than 32 bits, so the range is tested before the cast could cut
  // the value.
  if (position > UINT32_MAX || !ReadRecord(static_cast<uint32_t>(position), record)) {
    finder.opaque0 = 0;
    out.name.clear();
    out.isDirectory = false;
    return Damaged(static_cast<uint32_t>(position));
  }
  const bool inFolders = finder.currentIsDirectory;
  // Index and kind belong together: opaque1 counts subfolders or files depending on
  // currentIsDirectory, which FindFrom does not set itself.
  const uint32_t count = inFolders ? record.subfolders : record.files;
  if (finder.opaque1 >= count) {
    if (gConsole) {
      gConsole->print("Blad iteratora plikow (ZAP), opaque1 ma bledna wartosc %d.\n",
                      static_cast<int32_t>(finder.opaque1));
    }
    out.name.clear();
    out.isDirectory = false;
    return false;
  }
  // Goes on behind the last hit. After subfolder 1 of 2 the start is 2, so the folder loop finds
  // nothing to do and the listing moves on to file 0.
  return FindFrom(finder, record, inFolders, static_cast<uint32_t>(finder.opaque1) + 1, out);
}
