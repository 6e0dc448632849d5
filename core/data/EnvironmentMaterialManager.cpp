#include "core/data/EnvironmentMaterialManager.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "core/log/Console.h"
#include "core/storage/FileSystem.h"
#include "core/storage/InputFile.h"
#include "core/storage/OutputFile.h"
#include "core/storage/PathRules.h"
#include "platform/window/MessageBox.h"

namespace {

CEnvironmentMaterialManager gDefaultMaterialManager;

constexpr const char* kFileName = "Material.set";
constexpr const char* kMount = "globals";
constexpr const char* kBackupMount = "backup\\globals";
constexpr size_t kMaxName = CEnvironmentMaterialEntry::kNameSize - 1;

// The hash of a name with its letters folded (FNV-1a, then mixed).
uint32_t FoldedHash(const char* name, size_t length) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < length; ++i) hash = (hash ^ FoldCase(name[i])) * 16777619u;
  // Mixed, so that the table's low bits depend on every byte.
  hash ^= hash >> 16;
  hash *= 0x7feb352du;
  hash ^= hash >> 15;
  return hash;
}

}  // namespace

CEnvironmentMaterialManager* gMaterialManager = &gDefaultMaterialManager;

CEnvironmentMaterialManager::CEnvironmentMaterialManager() = default;
CEnvironmentMaterialManager::~CEnvironmentMaterialManager() = default;

int32_t CEnvironmentMaterialManager::FindRecord(const char* name, size_t length) const {
  if (table_.empty()) return -1;
  const uint32_t hash = FoldedHash(name, length);
  const size_t mask = table_.size() - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const CSlot& at = table_[slot];
    if (at.record < 0) return -1;
    if (at.hash != hash) continue;
    const CNameRecord& record = records_[static_cast<size_t>(at.record)];
    if (record.keyLength != length) continue;
    const char* key = keys_.data() + record.keyOffset;
    size_t i = 0;
    while (i < length && static_cast<unsigned char>(key[i]) == FoldCase(name[i])) ++i;
    if (i == length) return at.record;
  }
}

void CEnvironmentMaterialManager::PrefetchName(const char* name) const {
  if (table_.empty() || name[0] == ':') return;
  const size_t length = std::min(std::strlen(name), kMaxName);
  __builtin_prefetch(&table_[FoldedHash(name, length) & (table_.size() - 1)]);
}

void CEnvironmentMaterialManager::ReserveNames(size_t names) {
  size_t slots = std::max<size_t>(64, table_.size());
  while (slots < names + names / 3) slots *= 2;
  if (slots == table_.size()) return;
  // Each record placed again by its kept hash.
  std::vector<CSlot> grown(slots, CSlot{0, -1});
  const size_t mask = grown.size() - 1;
  for (size_t r = 0; r < records_.size(); ++r) {
    size_t slot = records_[r].hash & mask;
    while (grown[slot].record >= 0) slot = (slot + 1) & mask;
    grown[slot] = CSlot{records_[r].hash, static_cast<int32_t>(r)};
  }
  table_.swap(grown);
  records_.reserve(names);
}

int32_t CEnvironmentMaterialManager::MakeRecord(const char* name, size_t length) {
  const int32_t found = FindRecord(name, length);
  if (found >= 0) return found;
  // At most three quarters full.
  if (4 * (records_.size() + 1) > 3 * table_.size()) ReserveNames(records_.size() + 1);
  const uint32_t hash = FoldedHash(name, length);
  const size_t mask = table_.size() - 1;
  size_t slot = hash & mask;
  while (table_[slot].record >= 0) slot = (slot + 1) & mask;
  const auto index = static_cast<int32_t>(records_.size());
  table_[slot] = CSlot{hash, index};
  records_.push_back(
      {hash, static_cast<uint32_t>(keys_.size()), static_cast<uint32_t>(length), -1, -1, -1, -1});
  for (size_t i = 0; i < length; ++i) keys_.push_back(static_cast<char>(FoldCase(name[i])));
  return index;
}

void CEnvironmentMaterialManager::Clear() {
  entries_.clear();
  entries_.shrink_to_fit();
  nextNamed_.clear();
  nextNamed_.shrink_to_fit();
  nextMember_.clear();
  nextMember_.shrink_to_fit();
  records_.clear();
  records_.shrink_to_fit();
  table_.clear();
  table_.shrink_to_fit();
  keys_.clear();
  keys_.shrink_to_fit();
}

void CEnvironmentMaterialManager::AddMaterial(const char* name) {
  if (!name || name[0] == ':') return;
  std::string_view text(name);
  if (text.size() > kMaxName) {
    if (gConsole) {
      gConsole->print(2, "Material name %s is longer than %d characters; it is cut to fit", name,
                      static_cast<int>(kMaxName));
    }
    text = text.substr(0, kMaxName);
  }
  CEnvironmentMaterialEntry entry;
  std::memcpy(entry.name, text.data(), text.size());
  // Twice the room (2 when there is none) once the array is full or more than nine tenths full.
  const size_t capacity = entries_.capacity();
  if (entries_.size() >= capacity || entries_.size() * 10 > capacity * 9) {
    const size_t room = capacity == 0 ? 2 : capacity * 2;
    entries_.reserve(room);
    nextNamed_.reserve(room);
    nextMember_.reserve(room);
  }
  entries_.push_back(entry);
  nextNamed_.push_back(-1);
  nextMember_.push_back(-1);
  const int32_t added = static_cast<int32_t>(entries_.size() - 1);

  const int32_t namedIndex = MakeRecord(text.data(), text.size());
  CNameRecord& named = records_[static_cast<size_t>(namedIndex)];
  if (named.lastNamed >= 0) {
    nextNamed_[static_cast<size_t>(named.lastNamed)] = added;
  } else {
    named.firstNamed = added;
  }
  named.lastNamed = added;
  const size_t colon = text.find(':');
  if (colon != std::string_view::npos) {
    // A material: its group is the last entry named exactly like the part before the colon.
    CNameRecord& group = records_[static_cast<size_t>(MakeRecord(text.data(), colon))];
    if (group.lastMember >= 0) {
      nextMember_[static_cast<size_t>(group.lastMember)] = added;
    } else {
      group.firstMember = added;
    }
    group.lastMember = added;
    if (group.lastNamed >= 0) entries_.back().parent = group.lastNamed;
  } else {
    // A group: it takes over every material of its name that is still in the list.
    const int32_t first = records_[static_cast<size_t>(namedIndex)].firstMember;
    for (int32_t member = first; member >= 0; member = nextMember_[static_cast<size_t>(member)]) {
      CEnvironmentMaterialEntry& other = entries_[static_cast<size_t>(member)];
      if (other.name[0]) other.parent = added;
    }
  }
  modified_ = true;
}

void CEnvironmentMaterialManager::RemoveMaterial(const char* name) {
  if (!name) return;
  modified_ = true;
  const int32_t index = FindRecord(name, std::strlen(name));
  if (index < 0) return;
  CNameRecord& named = records_[static_cast<size_t>(index)];
  if (named.firstNamed < 0) return;
  const int32_t removed = named.firstNamed;
  named.firstNamed = nextNamed_[static_cast<size_t>(removed)];
  if (named.firstNamed < 0) named.lastNamed = -1;
  nextNamed_[static_cast<size_t>(removed)] = -1;
  entries_[static_cast<size_t>(removed)].name[0] = '\0';
  // Only materials of a group can point at an entry, and only at their group's.
  for (int32_t member = named.firstMember; member >= 0; member = nextMember_[static_cast<size_t>(member)]) {
    CEnvironmentMaterialEntry& other = entries_[static_cast<size_t>(member)];
    if (other.parent == removed) other.parent = -1;
  }
}

bool CEnvironmentMaterialManager::WriteList(COutputFile& file) const {
  int count = 0;
  for (const CEnvironmentMaterialEntry& entry : entries_) {
    if (entry.name[0]) ++count;
  }
  // The file is a Windows text file: lines end in CR LF.
  bool ok = file.Printf("%d\r\n", count) > 0;
  for (const CEnvironmentMaterialEntry& entry : entries_) {
    if (entry.name[0]) ok = file.Printf("%s\r\n", entry.name) > 0 && ok;
  }
  return file.Printf("*end\r\n") > 0 && ok;
}

void CEnvironmentMaterialManager::ReadList(CInputFile& file) {
  int count = 0;
  if (file.Scanf("%d\n", &count) != 1 || count < 0) {
    if (gConsole) gConsole->print(1, "Material.set: the first line is not a number of names");
    modified_ = false;
    return;
  }
  // The name table sized once for the names the file can hold (each takes at least two bytes), so that
  // a long list is not placed again and again as it grows.
  ReserveNames(std::min<size_t>(static_cast<size_t>(count), file.GetSize() / 2));
  // The names go in in batches: each batch's table slots are asked for from memory while the batch is
  // read, so that the look-ups of a long list do not wait for them one by one.
  constexpr int kBatch = 16;
  std::string words[kBatch];
  for (int read = 0; read < count;) {
    int n = 0;
    bool ended = false;
    for (; n < kBatch && read + n < count; ++n) {
      // A word counts up to its first zero byte, the name it gives: "*end" and a zero byte is the end
      // line.
      std::string& word = words[n];
      if (file.Scanf("%s\n", &word) != 1 || std::strcmp(word.c_str(), "*end") == 0) {
        ended = true;
        break;
      }
      PrefetchName(word.c_str());
    }
    for (int k = 0; k < n; ++k) AddMaterial(words[k].c_str());
    read += n;
    if (ended) {
      if (gConsole) gConsole->print(1, "Material.set: the list ends after %d of %d names", read, count);
      modified_ = false;
      return;
    }
  }
  file.Scanf("%s\n", &words[0]);  // the end line; its text is not tested
  modified_ = false;
}

void CEnvironmentMaterialManager::Load() {
  Clear();
  fileStamp_ = gFileSystem ? gFileSystem->GetFileTime(kFileName, nullptr, kMount) : 0;
  CInputFile file(kFileName, 0, nullptr, kMount);
  if (file.IsOpen()) ReadList(file);
  modified_ = false;
}

bool CEnvironmentMaterialManager::Save() {
  if (!modified_ || !gFileSystem) return false;
  if (gFileSystem->GetFileTime(kFileName, nullptr, kMount) != fileStamp_) {
    const int answer = platform::ShowMessageBox(
        "While you were editing the material list someone else changed the material.set file.\nDo you wish "
        "to overwrite his/her work?",
        "Warning", platform::MB_YESNO | platform::MB_ICONWARNING | platform::MB_SYSTEMMODAL);
    if (answer != platform::IDYES) return false;
  }
  gFileSystem->CopyFile(kFileName, nullptr, kMount, kFileName, nullptr, kBackupMount, false, false);
  bool written = false;
  {
    COutputFile file(kFileName, 0, nullptr, kMount);
    // The list replaces the old one only when it was written whole (a failed write fails the close).
    if (file.IsOpen()) {
      const bool listed = WriteList(file);
      written = file.Close() && listed;
    }
  }
  fileStamp_ = gFileSystem->GetFileTime(kFileName, nullptr, kMount);
  return written;
}

int CEnvironmentMaterialManager::FindMaterial(const char* name) const {
  // Names longer than an entry holds match nothing: every stored name is at most that long.
  const size_t length = name ? std::strlen(name) : 0;
  if (length == 0 || length > kMaxName) return -1;
  const int32_t index = FindRecord(name, length);
  return index < 0 ? -1 : records_[static_cast<size_t>(index)].firstNamed;
}

const char* CEnvironmentMaterialManager::_GetMaterialName(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  const CEnvironmentMaterialEntry& entry = entries_[static_cast<size_t>(index)];
  return entry.name[0] ? entry.name : nullptr;
}
