// The group of a template: the group block of its file and the group file beside it.

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/log/Console.h"
#include "core/reflection/PropertyList.h"
#include "core/storage/DiskFileUtils.h"
#include "core/storage/FileSystem.h"
#include "core/storage/InputFile.h"
#include "core/storage/OutputFile.h"
#include "scene/BaseObject.h"
#include "scene/templates/BaseTemplate.h"
#include "scene/templates/TemplateManager.h"

namespace {

// SaveGroupTemplate writes these words. The begin word must already be consumed when
// LoadGroupTemplate starts, which then matches the other two without regard to case.
constexpr const char* kBeginWord = "begin-grouping-template";
constexpr const char* kFileWord = "group-template-file";
constexpr const char* kEndWord = "end-grouping-template";
constexpr size_t kWordSize = 260;

// Where the file name of a path begins: after its last folder separator or drive colon.
size_t FileNameOffset(const std::string& path) {
  // Both slash styles count, as template paths may use either. "a\b.tmpdata" gives 2, and a path
  // with no separator gives 0, so the whole path is the name.
  const size_t at = path.find_last_of("\\/:");
  return at == std::string::npos ? 0 : at + 1;
}

// The whole content of a file of the file system, or false when it does not open or cannot be read.
bool ReadWholeFile(const std::string& path, std::string& text) {
  CInputFile file(path.c_str(), 1);
  if (!file.IsOpen()) return false;
  std::string content(file.GetSize(), '\0');
  // An empty file skips the read and succeeds with empty text. The caller's string is assigned
  // only after a full read, so a failure leaves it as it was.
  if (!content.empty() && !file.Read(content.data(), static_cast<int32_t>(content.size()))) return false;
  text = std::move(content);
  return true;
}

bool WriteWholeFile(const std::string& path, const std::string& text) {
  COutputFile file(path.c_str(), 1);
  return file.IsOpen() && file.Write(text.data(), static_cast<int32_t>(text.size()));
}

// The folder for the group text being built: the system's temporary folder.
std::string TemporaryFolder() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  // The error_code overload reports a missing folder without throwing, and "/tmp" is the fallback.
  return error ? std::string("/tmp") : folder.string();
}

}  // namespace

std::string CBaseTemplate::GroupFilePathFor(const char* templatePath) {
  std::string path = templatePath ? templatePath : "";
  const size_t name = FileNameOffset(path);
  const size_t dot = path.rfind('.');
  // The last dot counts only inside the file name. "maps\door.tmpdata" becomes "maps\door.group",
  // while in "maps.v2\door" the dot at 4 lies before the name at 8, so nothing is cut and ".group"
  // is appended.
  if (dot != std::string::npos && dot >= name) path.erase(dot);
  return path + ".group";
}

// Reads word by word and skips words it does not know, until the end word or the end of the file.
// A block that names no group file leaves the text and path unchanged.
void CBaseTemplate::LoadGroupTemplate(CInputFile& file) {
  char word[kWordSize];
  while (!file.IsEof()) {
    if (file.Scanf("%s", word) != 1) break;
    if (strcasecmp(word, kEndWord) == 0) return;
    if (strcasecmp(word, kFileWord) != 0) continue;
    char groupName[kWordSize] = "";
    if (file.Scanf("%s", groupName) != 1) groupName[0] = '\0';
    // The group file is read from the folder of the template's file, wherever it was written.
    const std::string path = filePath_;
    groupFilePath_ = groupName[0] ? path.substr(0, FileNameOffset(path)) + groupName : std::string();
    // Cleared before the read, so a group file that cannot be read leaves the template without a
    // group, not with the text of an earlier load.
    groupText_.clear();
    if (groupFilePath_.empty()) continue;
    if (gFileSystem) gFileSystem->CollectFile(groupFilePath_.c_str(), true, nullptr, nullptr);
    if (!ReadWholeFile(groupFilePath_, groupText_)) {
      groupText_.clear();
      if (gConsole) {
        gConsole->print(1, "Template %s: its group file %s cannot be read", Name, groupFilePath_.c_str());
      }
    }
  }
}

void CBaseTemplate::SaveGroupTemplate(COutputFile& file) {
  // Empty text means no group: neither the block nor the group file is written.
  if (groupText_.empty()) return;
  groupFilePath_ = GroupFilePathFor(filePath_);
  file.Printf("%s\n", kBeginWord);
  // Only the file name is written, without its folder, because loading puts the template's own
  // folder in front. The two files can therefore be moved to another folder together.
  file.Printf("%s %s\n", kFileWord, groupFilePath_.c_str() + FileNameOffset(groupFilePath_));
  file.Printf("%s\n", kEndWord);
  if (!WriteWholeFile(groupFilePath_, groupText_) && gConsole) {
    gConsole->print(1, "Template %s: its group file %s cannot be written", Name, groupFilePath_.c_str());
  }
}

// Unlike SaveGroupTemplate this leaves the template file alone. With group text it also points
// groupFilePath_ at the file beside the given path, which need not be filePath_.
void CBaseTemplate::CopyGroupTemplateFile(const char* path) {
  if (groupText_.empty()) return;
  groupFilePath_ = GroupFilePathFor(path);
  if (!WriteWholeFile(groupFilePath_, groupText_) && gConsole) {
    gConsole->print(1, "Template %s: its group file %s cannot be written", Name, groupFilePath_.c_str());
  }
}

// Works by lending this template to the new one: its group text, path and name are replaced,
// WriteData saves them, and the old values are put back before the new file is registered.
CBaseTemplate* CBaseTemplate::SaveAsGroupTemplate(CBaseObject* object, const char* newName,
                                                  const char* folder) {
  if (!HasFile() || !object || !newName || !folder || !gTemplateManager) return nullptr;
  const std::string previousGroup = groupText_;

  // The entries are written to a private temporary file and read back whole as the group text.
  std::string temporary = TemporaryFolder() + "/grouptemplate_XXXXXX";
  // mkstemp replaces the X characters in place, so the string holds the real file name afterwards.
  // Once fdopen succeeds, fclose also closes the descriptor; the separate close is for when fdopen
  // fails.
  const int descriptor = mkstemp(temporary.data());
  if (descriptor >= 0) {
    if (std::FILE* out = fdopen(descriptor, "w")) {
      // The loop visits only the direct children. A child without a template gets an empty
      // template name.
      for (CBaseObject* child = object->objfirst; child; child = child->next) {
        const CBaseTemplate* childTemplate = child->GetTemplate();
        std::fprintf(out, "\n  based-on-template %s\n  variables\n",
                     childTemplate ? childTemplate->Name : "");
        child->GetPropertyList()->WriteToFile(child, out);
        std::fprintf(out, "  %s\n", CPropertyList::kEndWord);
      }
      size_t size = 0;
      // fclose flushes the buffered entries, so the file is read back only after it reports
      // success.
      if (std::fclose(out) == 0) {
        if (auto text = ReadWholeDiskFile(temporary.c_str(), "rb", &size))
          groupText_.assign(text.get(), size);
      }
    } else {
      close(descriptor);
    }
    std::remove(temporary.c_str());
  }

  const std::string newPath = std::string(folder) + "\\" + newName + ".tmpdata";
  if (gTemplateManager->FindTemplateByName(newName) >= 0 ||
      gTemplateManager->FindTemplateByPath(newPath.c_str()) >= 0) {
    // The group text may already be that of the children, so it must be restored before leaving.
    groupText_ = previousGroup;
    return nullptr;
  }
  const std::string oldPath = filePath_;
  const std::string oldName = Name;
  char oldStamp[kTimeStampSize];
  // WriteData can renew the time stamp for the new file, but this template's own file is not
  // rewritten, so its stamp is saved here and restored below.
  std::memcpy(oldStamp, timeStamp_, sizeof oldStamp);
  CopyGroupTemplateFile(newPath.c_str());
  SetFilePath(newPath.c_str());
  std::snprintf(Name, kMaxNameLength + 1, "%s", newName);
  WriteData();
  // The old text must return before the next copy, or the children's text would be written to the
  // old group file.
  groupText_ = previousGroup;
  CopyGroupTemplateFile(oldPath.c_str());
  SetFilePath(oldPath.c_str());
  std::snprintf(Name, kMaxNameLength + 1, "%s", oldName.c_str());
  std::memcpy(timeStamp_, oldStamp, sizeof oldStamp);

  const int32_t index = gTemplateManager->RegisterTemplateFile(newPath.c_str(), false);
  return index < 0 ? nullptr : gTemplateManager->GetTemplate(index);
}
