/*
 * Gives a scene template its identity (internal name, file path, time stamp) and the steps that
 * reload, rename or duplicate it. A template without a file holds kNoFile as its path, and the
 * name, availability and copy functions test for that marker before they use the path. Property
 * changes arrive in UpdateProperties and pass through Reload to the objects built from the
 * template. Renaming and copying go through the file system and the template manager, whose
 * registered paths and names decide what is still free.
 */
#include "scene/templates/BaseTemplate.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "core/log/Console.h"
#include "core/log/ProcessInfo.h"
#include "core/storage/FileSystem.h"
#include "core/storage/InputFile.h"
#include "properties/PropertyRegistry.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/templates/CriticalErrorException.h"
#include "scene/templates/TemplateManager.h"

namespace {

// Where the file name of a path begins: after its last folder separator or drive colon.
const char* FileNameStart(const char* path) {
  // The result points into the argument, so it lives only as long as the path does. A path ending
  // in a separator gives an empty string.
  const char* start = path;
  for (const char* c = path; *c; ++c) {
    if (*c == '\\' || *c == '/' || *c == ':') start = c + 1;
  }
  return start;
}

// The calendar time of a DOS date and time (local time), as seconds since the epoch.
std::time_t FromDosDateTime(uint32_t dos) {
  std::tm local{};
  // The DOS year counts from 1980 and tm_year from 1900: a stored 40 becomes 120, the year 2020.
  local.tm_year = static_cast<int>((dos >> 25) & 0x7F) + 80;
  local.tm_mon = static_cast<int>((dos >> 21) & 0x0F) - 1;
  local.tm_mday = static_cast<int>((dos >> 16) & 0x1F);
  local.tm_hour = static_cast<int>((dos >> 11) & 0x1F);
  local.tm_min = static_cast<int>((dos >> 5) & 0x3F);
  local.tm_sec = static_cast<int>(dos & 0x1F) * 2;
  // A negative value lets mktime work out whether daylight saving applied on that date.
  local.tm_isdst = -1;
  return std::mktime(&local);
}

}  // namespace

// --- CTemplatePlug -----------------------------------------------------------------------------------

CTemplatePlug::CTemplatePlug() {
  SetFilePath(nullptr);
}

CPropertyList* CTemplatePlug::GetPropertyList() const {
  return &GetClassPropertyList(PL_CTemplatePlug);
}

void CTemplatePlug::SetFilePath(const char* path) {
  // Null and empty both become kNoFile, so the path is never empty. A path longer than the buffer
  // is cut.
  std::snprintf(filePath_, sizeof filePath_, "%s", path && *path ? path : kNoFile);
}

void CTemplatePlug::SetHeaderName(const char* name) {
  if (!name) name = "";
  // Clears the whole buffer first, so nothing of a longer earlier name stays behind the
  // terminator. The argument must therefore not point into Name.
  std::memset(Name, 0, sizeof Name);
  std::snprintf(Name, kMaxNameLength + 1, "%s", name);
  if (std::strlen(name) > static_cast<size_t>(kMaxNameLength)) {
    // Name holds only the cut form; the full text is kept here and dropped again by the next name
    // that fits.
    overlongName_ = name;
  } else {
    overlongName_.clear();
  }
}

// --- CBaseTemplate -----------------------------------------------------------------------------------

CBaseTemplate::CBaseTemplate() {
  std::snprintf(timeStamp_, sizeof timeStamp_, "%s", kNoTimeStamp);
}

CBaseTemplate::CBaseTemplate(int32_t slotIndex, const char* name, const char* filePath)
    : initialised_(true), slotIndex_(slotIndex) {
  // Unlike SetHeaderName, an overlong name is a critical error here and is not kept aside.
  if (name && std::strlen(name) > static_cast<size_t>(kMaxNameLength)) RaiseCriticalError("BT 1");
  std::snprintf(Name, kMaxNameLength + 1, "%s", name ? name : "");
  SetFilePath(filePath);
  std::snprintf(timeStamp_, sizeof timeStamp_, "%s", kNoTimeStamp);
}

CBaseTemplate::~CBaseTemplate() = default;

CPropertyList* CBaseTemplate::GetPropertyList() const {
  return &GetClassPropertyList(PL_CBaseTemplate);
}

void CBaseTemplate::UpdateProperties() {
  CItem::UpdateProperties();
  // The light form of reload: materials are refreshed and objects rebuilt, but the template's data
  // is not released.
  Reload(false);
}

// Resets the properties and the loaded mark, but leaves Name, the file path and the time stamp
// alone, so the template keeps its identity.
void CBaseTemplate::SetDefaults() {
  Type = 0;
  loaded_ = false;
  Format_version = 0;
  std::memset(Last_modified, 0, sizeof Last_modified);
  Sound_range = 200.0f;
  Sound_small_range_in_perc = 10.0f;
  Speech_volume_multiplicator = 1.0f;
  Wireframe_color = Vector(0.0f, 0.0f, 0.0f, 1.0f);
  LUA_initializer.Clear();
  LUA_class.Clear();
  Object_usable = 0;
  Object_targetable = 0;
  Object_noticable = 0;
  Manual_targeting_only = 0;
  Object_class.Clear();
  Unique = UNIQUE_STANDARD;
  Special_effects.Clear();
  Never_blend_automatically = 0;
  Blending_time = 0.5f;
  Blending_value = 0.5f;
  Special_blend_mode = 0;
  Editor_only = 0;
  Pickup_distance = 0.0f;
  TemporaryTemplate = 0;
}

bool CBaseTemplate::HasFile() const {
  return std::strcmp(filePath_, kNoFile) != 0;
}

void CTemplatePlug::GetTemplateName(char* out, size_t size) const {
  if (!out || size == 0) return;
  if (std::strcmp(filePath_, kNoFile) == 0) {
    std::snprintf(out, size, "%s", Name);
    return;
  }
  // The dot is searched for after the last separator, because folders carry dots too:
  // "a.scene\door.v2.tmpdata" gives "door.v2".
  const char* start = FileNameStart(filePath_);
  const char* dot = std::strrchr(start, '.');
  const size_t length = dot ? static_cast<size_t>(dot - start) : std::strlen(start);
  std::snprintf(out, size, "%.*s", static_cast<int>(length), start);
}

std::string CTemplatePlug::GetTemplateName() const {
  char name[kPathSize];
  GetTemplateName(name, sizeof name);
  return name;
}

bool CBaseTemplate::IsFileAvailable() const {
  // A template without a file has nothing to miss, and the local game mode answers true without
  // looking at the disk.
  if (std::strcmp(filePath_, kNoFile) == 0 || gEngineMode == ENGINE_LOCAL_GAME) return true;
  return gFileSystem && gFileSystem->FileExists(filePath_, nullptr, nullptr);
}

void CBaseTemplate::UpdateFileTimeStamp() {
  CInputFile file(filePath_, 1);
  // A file that cannot be opened leaves the previous stamp in place.
  if (!file.IsOpen()) return;
  std::time_t seconds = 0;
  long milliseconds = 0;
  struct stat info {};
  if (std::FILE* data = file.GetData(); data && fstat(fileno(data), &info) == 0) {
    seconds = info.st_mtim.tv_sec;
    milliseconds = info.st_mtim.tv_nsec / 1'000'000;
  } else {
    // An archive entry: its DOS time (local, two-second steps).
    seconds = FromDosDateTime(file.GetFileTime());
  }
  // Both sources are seconds since the epoch by now, so both are written in UTC. Fields are not
  // padded, as in "2020-3-7-9-5-0-120", so stamps can be compared for equality but not sorted as
  // text.
  std::tm utc{};
  if (!gmtime_r(&seconds, &utc)) return;
  std::snprintf(timeStamp_, sizeof timeStamp_, "%d-%d-%d-%d-%d-%d-%d", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(milliseconds));
}

void CBaseTemplate::RefreshObjects() {
  if (!gObjectManager || !gObjectManager->GetRoot()) return;
  // The objects are gathered before the first rebuild, so the tree is not being walked while
  // render data changes.
  std::vector<CBaseObject*> objects;
  gObjectManager->GetRoot()->CollectDowntree(objects, false);
  for (CBaseObject* object : objects) {
    if (object->GetTemplate() == this) object->RebuildRenderData(false);
  }
}

void CBaseTemplate::Reload(bool full) {
  if (full) {
    ReleaseData();
    PrepareData();
  } else {
    RefreshMaterials();
  }
  // Comes last in both cases, since the objects must rebuild from the data or materials just
  // renewed.
  RefreshObjects();
}

bool CBaseTemplate::RenameFile(const char* newPath) {
  if (!newPath || !*newPath || !gFileSystem) return false;
  if (gTemplateManager && gTemplateManager->FindTemplateByPath(newPath) >= 0) return false;
  if (!gFileSystem->CopyFile(filePath_, nullptr, nullptr, newPath, nullptr, nullptr, false, false))
    return false;
  // The old file goes only after the copy succeeded. If it cannot be deleted, the copy is removed
  // again and the template keeps its old path.
  if (!gFileSystem->KillFile(filePath_, nullptr, nullptr, false)) {
    gFileSystem->KillFile(newPath, nullptr, nullptr, false);
    return false;
  }
  SetFilePath(newPath);
  return true;
}

// Writes a copy under a free name by taking on the new name and path for the duration of
// WriteData, then restores its own. Returns the newly registered template, or null without a
// manager, without a file or when registration fails.
CBaseTemplate* CBaseTemplate::MakeUniqueName() {
  if (!gTemplateManager || !HasFile()) return nullptr;
  // A free internal name of the series that starts at this one.
  char name[kNameSize];
  char next[kNameSize];
  std::snprintf(name, sizeof name, "%s", Name);
  // Each round continues from the last candidate, so the series moves on until the manager knows
  // no template of that name.
  do {
    ::MakeUniqueName(name, next, kMaxNameLength + 1);
    std::snprintf(name, sizeof name, "%s", next);
  } while (gTemplateManager->FindTemplateByName(name) >= 0);
  // A free file name of the series that starts at the display name, beside the old file.
  char fileName[kPathSize];
  char nextFile[kPathSize];
  GetTemplateName(fileName, sizeof fileName);
  do {
    ::MakeUniqueName(fileName, nextFile, sizeof nextFile);
    std::snprintf(fileName, sizeof fileName, "%s", nextFile);
  } while (gTemplateManager->FindTemplateByFileName(fileName) >= 0);
  // Keeps the trailing separator, so the file name can be appended directly.
  const std::string folder(filePath_, static_cast<size_t>(FileNameStart(filePath_) - filePath_));
  const std::string newPath = folder + fileName + ".tmpdata";

  const std::string oldPath = filePath_;
  const std::string oldName = Name;
  char oldStamp[kTimeStampSize];
  std::memcpy(oldStamp, timeStamp_, sizeof oldStamp);
  // Called while filePath_ still names the old file; the way back below keeps the same order,
  // copying before the path is switched.
  CopyGroupTemplateFile(newPath.c_str());
  SetFilePath(newPath.c_str());
  std::snprintf(Name, kMaxNameLength + 1, "%.60s", name);
  WriteData();
  CopyGroupTemplateFile(oldPath.c_str());
  SetFilePath(oldPath.c_str());
  std::snprintf(Name, kMaxNameLength + 1, "%s", oldName.c_str());
  // The stamp belongs to the old file, so whatever writing the copy did to it is undone.
  std::memcpy(timeStamp_, oldStamp, sizeof oldStamp);

  // A copy of a scene's own template lies beside it and belongs to the scene as well.
  const int32_t index =
      gTemplateManager->RegisterTemplateFile(newPath.c_str(), false, IsRegisteredTemporary());
  return index < 0 ? nullptr : gTemplateManager->GetTemplate(index);
}

// Always returns null, so a caller can return its result directly as the object it could not
// create.
CBaseObject* CBaseTemplate::ObjectClassMissing(const char* objectClass) const {
  if (gConsole) {
    gConsole->print(2, "Template %s creates no object: the class %s is not part of the engine", Name,
                    objectClass);
  }
  return nullptr;
}
