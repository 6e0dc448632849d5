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

  const size_t colon = text.find(':');
  if (colon != std::string_view::npos) {
    // A material: its group is the last entry named exactly like the part before the colon.
    const std::string_view group = text.substr(0, colon);
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (CaseInsensitiveEqual(entries_[i].name, group)) entries_.back().parent = static_cast<int32_t>(i);
    }
  } else {
    // A group: it takes over every material of its name.
    for (CEnvironmentMaterialEntry& other : entries_) {
      const std::string_view otherName(other.name);
      if (otherName.size() > text.size() && otherName[text.size()] == ':' &&
          CaseInsensitiveStartsWith(otherName, text)) {
        other.parent = added;
      }
    }
  }
  modified_ = true;
}

void CEnvironmentMaterialManager::RemoveMaterial(const char* name) {
  if (!name) return;
  modified_ = true;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (!CaseInsensitiveEqual(entries_[i].name, name)) continue;
    entries_[i].name[0] = '\0';
    for (CEnvironmentMaterialEntry& other : entries_) {
      if (other.parent == static_cast<int32_t>(i)) other.parent = -1;
    }
    return;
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
    if (file.Scanf("%s\n", &word) != 1 || word == "*end") {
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

const char* CEnvironmentMaterialManager::_GetMaterialName(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  const CEnvironmentMaterialEntry& entry = entries_[static_cast<size_t>(index)];
  return entry.name[0] ? entry.name : nullptr;
}
