/*
 * Reads and writes text template files and creates group objects. ReadData and WriteData mirror
 * each other: the property list handles the lines up to the end word, then LoadGroupTemplate or
 * SaveGroupTemplate handles the group block. ReadTemplateHeader parses only the first items and
 * needs no template object.
 */
#include "scene/templates/GroupTemplate.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/log/Console.h"
#include "core/reflection/PropertyList.h"
#include "core/storage/FileSystem.h"
#include "core/storage/InputFile.h"
#include "core/storage/OutputFile.h"
#include "properties/PropertyRegistry.h"
#include "scene/GroupObject.h"
#include "scene/ObjectTypes.h"

namespace {

constexpr size_t kHeaderWordSize = 256;

// A whole word as a 32-bit integer.
bool ParseInt32(const char* word, int32_t& value) {
  // strtoll sets errno on overflow but does not clear it, so an old ERANGE would reject a good
  // number. "12x" fails on the character left over, and "3000000000" fails the range check.
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(word, &end, 10);
  if (end == word || *end != '\0' || errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX)
    return false;
  value = static_cast<int32_t>(parsed);
  return true;
}

}  // namespace

CPropertyList* CGroupTemplate::GetPropertyList() const {
  return &GetClassPropertyList(PL_CGroupTemplate);
}

void CGroupTemplate::SetDefaults() {
  // The base defaults come first because they reset the type and the loaded state set below.
  CBaseTemplate::SetDefaults();
  Type |= TYPE_NULL;
  // Without a file there is nothing to read, so the template counts as loaded at once.
  if (std::strcmp(filePath_, kNoFile) == 0) loaded_ = true;
  Wireframe_color = Vector(0.8f, 0.2f, 0.4f, 1.0f);
}

bool CGroupTemplate::ReadTemplateHeader(const char* path, int32_t& type, std::string& name,
                                        int32_t& version) {
  CInputFile file(path, 0);
  if (!file.IsOpen()) return false;
  char word[kHeaderWordSize];
  char value[kHeaderWordSize];
  // Each call consumes one word, so the order of the calls below is the order of the words in the
  // file.
  auto expect = [&](const char* key) { return file.Scanf("%s", word) == 1 && std::strcmp(word, key) == 0; };
  if (!expect("template") || !expect("Type") || file.Scanf("%s", value) != 1 || !ParseInt32(value, type)) {
    return false;
  }
  if (!expect("Name") || file.Scanf("%s", value) != 1) return false;
  name = value;
  return expect("Version") && file.Scanf("%s", value) == 1 && ParseInt32(value, version);
}

void CGroupTemplate::ReadData() {
  if (gFileSystem) gFileSystem->CollectFile(filePath_, true, nullptr, nullptr);
  CInputFile file(filePath_, 0);
  if (!file.IsOpen()) return;
  // Reset so that a file without this property reads as 0, not as the value of an earlier load.
  Format_version = 0;
  if (!GetPropertyList()->Read(this, file) && gConsole) {
    gConsole->print(2, "Template file %s ends before end-variables: what was read is kept", filePath_);
  }
  char word[kHeaderWordSize] = "";
  if (file.Scanf("%s", word) == 1 && std::strcmp(word, "begin-grouping-template") == 0) {
    LoadGroupTemplate(file);
    file.Scanf("%s", word);
  }
  // Reached even when the properties ended early, so a cut file still gives a loaded template.
  loaded_ = true;
  UpdateFileTimeStamp();
  UpdateProperties();
  file.Close();
}

void CGroupTemplate::WriteData() {
  if (!gFileSystem) return;
  // The old file goes to the "backup" mount under the same name before it is overwritten.
  if (gFileSystem->FileExists(filePath_, nullptr, nullptr)) {
    gFileSystem->CopyFile(filePath_, nullptr, nullptr, filePath_, nullptr, "backup", false, false);
  }
  COutputFile file(filePath_, 0);
  if (!file.IsOpen()) return;
  // Set before the list is written, as the version is itself one of the properties.
  Format_version = 3;
  file.Printf("template\n");
  GetPropertyList()->Write(this, file);
  file.Printf("  %s\n", CPropertyList::kEndWord);
  SaveGroupTemplate(file);
  // Closed first, so that the stamp is taken from the finished file.
  file.Close();
  UpdateFileTimeStamp();
}

bool CGroupTemplate::PostWrite() {
  if (gFileSystem) gFileSystem->CollectFile(filePath_, true, nullptr, nullptr);
  return true;
}

CBaseObject* CGroupTemplate::CreateObject() {
  AddReference();
  auto* object = new CGroupObject();
  object->SetTemplate(this);
  return object;
}
