#include "core/data/EnvironmentMaterialManager.h"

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

// The key of the name indices: names that compare equal without regard to case have the same key.
std::string FoldedName(std::string_view name) {
  std::string key(name);
  for (char& c : key) c = static_cast<char>(FoldCase(c));
  return key;
}

}  // namespace

CEnvironmentMaterialManager* gMaterialManager = &gDefaultMaterialManager;

CEnvironmentMaterialManager::CEnvironmentMaterialManager() = default;
CEnvironmentMaterialManager::~CEnvironmentMaterialManager() = default;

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
    entries_.reserve(capacity == 0 ? 2 : capacity * 2);
  }
  entries_.push_back(entry);
  const int32_t added = static_cast<int32_t>(entries_.size() - 1);

  std::string key = FoldedName(text);
  const size_t colon = key.find(':');
  byName_[key].push_back(added);
  if (colon != std::string::npos) {
    // A material: its group is the last entry named exactly like the part before the colon.
    key.resize(colon);
    byGroup_[key].push_back(added);
    const auto group = byName_.find(key);
    if (group != byName_.end() && !group->second.empty()) entries_.back().parent = group->second.back();
  } else if (const auto members = byGroup_.find(key); members != byGroup_.end()) {
    // A group: it takes over every material of its name that is still in the list.
    for (const int32_t member : members->second) {
      CEnvironmentMaterialEntry& other = entries_[static_cast<size_t>(member)];
      if (other.name[0]) other.parent = added;
    }
  }
  modified_ = true;
}

void CEnvironmentMaterialManager::RemoveMaterial(const char* name) {
  if (!name) return;
  modified_ = true;
  const std::string key = FoldedName(name);
  const auto named = byName_.find(key);
  if (named == byName_.end() || named->second.empty()) return;
  const int32_t removed = named->second.front();
  named->second.erase(named->second.begin());
  entries_[static_cast<size_t>(removed)].name[0] = '\0';
  // Only materials of a group can point at an entry, and only at their group's.
  if (const auto members = byGroup_.find(key); members != byGroup_.end()) {
    for (const int32_t member : members->second) {
      CEnvironmentMaterialEntry& other = entries_[static_cast<size_t>(member)];
      if (other.parent == removed) other.parent = -1;
    }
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
  std::string word;
  for (int i = 0; i < count; ++i) {
    // A word counts up to its first zero byte, the name it gives: "*end" and a zero byte is the end line.
    if (file.Scanf("%s\n", &word) != 1 || std::strcmp(word.c_str(), "*end") == 0) {
      if (gConsole) gConsole->print(1, "Material.set: the list ends after %d of %d names", i, count);
      modified_ = false;
      return;
    }
    AddMaterial(word.c_str());
  }
  file.Scanf("%s\n", &word);  // the end line; its text is not tested
  modified_ = false;
}

void CEnvironmentMaterialManager::Load() {
  entries_.clear();
  entries_.shrink_to_fit();
  byName_.clear();
  byGroup_.clear();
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
  if (!name || !name[0] || std::strlen(name) > kMaxName) return -1;
  const auto named = byName_.find(FoldedName(name));
  return named == byName_.end() || named->second.empty() ? -1 : named->second.front();
}

const char* CEnvironmentMaterialManager::_GetMaterialName(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  const CEnvironmentMaterialEntry& entry = entries_[static_cast<size_t>(index)];
  return entry.name[0] ? entry.name : nullptr;
}
