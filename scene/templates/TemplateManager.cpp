/*
 * Keeps the template table: a slot is empty, holds a light plug with just a file's type, version,
 * name and path, or holds a full template object. Scanning folders fills slots with plugs from
 * file headers; the first GetTemplate on such a slot builds the class for the plug's type in the
 * same slot and reads its data, and unloading puts a plug back. Slot numbers therefore survive
 * loading and unloading, while pointers to occupants do not. The slots in use lie below
 * slotCount_, and released ones wait in freeSlots_. Init must run before scanning, because it
 * empties the whole table and then registers the built-in templates. Savegames use the same table
 * to hold the templates they name and unload the others.
 */
#include "scene/templates/TemplateManager.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "core/log/ProcessInfo.h"
#include "core/log/ProgressScheme.h"
#include "core/settings/MainFeel.h"
#include "core/storage/ChunkSaver.h"
#include "core/storage/DiskFileUtils.h"
#include "core/storage/FileFinder.h"
#include "scene/ObjectTypes.h"
#include "scene/SceneEffectsHooks.h"
#include "scene/templates/CriticalErrorException.h"
#include "scene/templates/TemplateKinds.h"

// Set by the constructor and cleared by the destructor of the manager it points at, so it is null
// while no manager exists.
CTemplateManager* gTemplateManager = nullptr;

namespace {

constexpr const char* kTemplateExtension = ".tmpdata";
// Folders nest no deeper than this below the scanned one (a linked folder could lead round forever).
constexpr int kMaxScanDepth = 32;

// The builders higher layers registered, by type code without the bit TYPE_NULL.
std::unordered_map<uint32_t, TemplateBuildFunction>& RegisteredBuilders() {
  // A function-local static is built on first use, so a layer may register its builder from a
  // static initialiser without depending on the initialisation order between source files.
  static std::unordered_map<uint32_t, TemplateBuildFunction> builders;
  return builders;
}

// Read once, by the manager's constructor; a maker registered after that has no effect on the
// manager that already exists.
std::vector<TemplateCompanionMaker>& CompanionMakers() {
  static std::vector<TemplateCompanionMaker> makers;
  return makers;
}

template <typename T>
std::unique_ptr<CBaseTemplate> Build(bool initialised, int32_t index, const char* name, const char* path) {
  return CTemplateManager::Build<T>(initialised, index, name, path);
}

// The class of a type code, built with slot, name and path (initialised) or without them: a scene kind
// here, any other by its registered builder. Null for a code without either. May throw
// CriticalErrorException (a name too long).
std::unique_ptr<CBaseTemplate> BuildClass(int32_t typeCode, bool initialised, int32_t index, const char* name,
                                          const char* path) {
  // Unsigned arithmetic keeps the bit masks below free of sign issues. The match in the switch is
  // on the whole code, not on single bits: plain TYPE_LIGHT (1) matches no case here and gives
  // null unless a builder is registered for it.
  uint32_t code = static_cast<uint32_t>(typeCode);
  // Both codes contain the mesh bit 8 along with higher bits. Without this step they would be
  // looked up under their own keys and miss the builder registered for the mesh.
  if (code == 8388616u || code == 9437192u) code = TYPE_MESH;
  // Type codes occur with and without this bit, and both must give the same class: 2050 becomes
  // 2048 (a flag) and 16386 becomes 16384 (a path). The Null template's code 2 becomes 0 and so
  // builds a CGroupTemplate.
  code &= ~static_cast<uint32_t>(TYPE_NULL);
  switch (code) {
    case 0:
      return Build<CGroupTemplate>(initialised, index, name, path);
    case TYPE_LIGHT | TYPE_LIGHT_POINT:
      return Build<CPointLightTemplate>(initialised, index, name, path);
    case TYPE_LIGHT | TYPE_LIGHT_SPOT:
      return Build<CSpotLightTemplate>(initialised, index, name, path);
    case TYPE_LIGHT | TYPE_LIGHT_DIRECTIONAL:
      return Build<CDirectionalLightTemplate>(initialised, index, name, path);
    case TYPE_TEST_BOX:
      return Build<CTestBoxTemplate>(initialised, index, name, path);
    case TYPE_TEST_BOX | TYPE_TEST_SPHERE:
      return Build<CTestSphereTemplate>(initialised, index, name, path);
    case TYPE_TEST_BOX | TYPE_SCENE_PARAMETERS_BOX:
      return Build<CSceneParamsBoxTemplate>(initialised, index, name, path);
    case TYPE_FLAG:
      return Build<CFlagTemplate>(initialised, index, name, path);
    case TYPE_CAMERA:
      return Build<CCameraTemplate>(initialised, index, name, path);
    case TYPE_PATH:
      return Build<CPathTemplate>(initialised, index, name, path);
    case TYPE_BILLBOARD_CONTAINER:
    case TYPE_BILLBOARD: {
      // The billboard objects live in the effects layer: its builders make templates that create them.
      const auto found = RegisteredBuilders().find(code);
      // A registered builder takes precedence for these two kinds only. For the other scene kinds
      // in this switch the registry is not asked, so a builder registered for, say, TYPE_FLAG is
      // stored but not used.
      if (found != RegisteredBuilders().end()) return found->second(initialised, index, name, path);
      if (code == TYPE_BILLBOARD) return Build<CBillboardTemplate>(initialised, index, name, path);
      return Build<CBillboardContainerTemplate>(initialised, index, name, path);
    }
    case TYPE_LIGHTMAP_DUST:
      return Build<CLightmapDustTemplate>(initialised, index, name, path);
    case TYPE_LIGHTMAP_SPHERE_DUST:
      return Build<CLightmapSphereDustTemplate>(initialised, index, name, path);
    default: {
      // The mesh (8) and the kinds of the other higher layers: the item, weapon, weapon module,
      // character and vehicle codes, particle systems (4096), terrain tiles (32) and billboard systems
      // (67108864) as their layers register them.
      const auto found = RegisteredBuilders().find(code);
      return found == RegisteredBuilders().end() ? nullptr : found->second(initialised, index, name, path);
    }
  }
}

// Compares the end of the name without regard to case, so "Box.TMPDATA" matches. The length test
// comes first because a name shorter than the 8 characters of the extension would put the compared
// pointer before its start.
bool HasTemplateExtension(const char* name) {
  const size_t length = std::strlen(name);
  const size_t extension = std::strlen(kTemplateExtension);
  return length >= extension && strcasecmp(name + length - extension, kTemplateExtension) == 0;
}

// A paused game does not count as running, so templates loaded during a pause are not reported as
// runtime loading.
bool IsGameRunning() {
  return GameFrame().running && GameFrame().paused == 0;
}

struct CBuiltIn {
  const char* name;
  int32_t typeCode;
  bool allocatedFirst;  // takes its slot with AllocateSlot and CreateTemplate, not RegisterTemplate
};

// Init takes these in order from an empty table, so the position in this list is the slot number
// when all of them build: Null is 0, Path 8, SectorBox 14. Inserting an entry in the middle shifts
// the slots after it. Path, CameraPath and WallPath share one code, as do TestBox and SectorBox;
// Init tells them apart by name.
constexpr CBuiltIn kBuiltIns[CTemplateManager::kBuiltInCount] = {
    {"Null", 2, true},
    {"PointLight", 129, true},
    {"SpotLight", 257, true},
    {"DirectionalLight", 16777217, true},
    {"TestBox", 512, true},
    {"TestSphere", 1536, true},
    {"Flag", 2050, true},
    {"Camera", 32770, true},
    {"Path", 16386, true},
    {"SceneParametersBox", 536871424, true},
    {"CameraPath", 16386, true},
    {"WallPath", 16386, false},
    {"Billboard", 131072, false},
    {"BillboardContainer", 65536, false},
    {"SectorBox", 512, false},
    {"LightmapDust", 134217728, false},
    {"LightmapSphereDust", 268435456, false},
};

}  // namespace

CTemplateManager::CTemplateManager() : slots_(kSlotCount) {
  // The companions are made before gTemplateManager is pointed at this manager, so a maker cannot
  // reach it through that global.
  for (TemplateCompanionMaker make : CompanionMakers()) companions_.push_back(make());
  gTemplateManager = this;
  gChunkTemplateLinks = this;
}

CTemplateManager::~CTemplateManager() {
  // Both globals still point here while the templates are destroyed.
  for (int32_t i = 0; i < slotCount_; ++i) slots_[static_cast<size_t>(i)].reset();
  // The templates are gone first: they may still hand things back to a companion.
  while (!companions_.empty()) companions_.pop_back();
  // Cleared only if it still refers to this manager, so a manager created later keeps its own
  // registration.
  if (gTemplateManager == this) gTemplateManager = nullptr;
  if (gChunkTemplateLinks == this) gChunkTemplateLinks = nullptr;
}

// A second call for the same code replaces the first builder, and a null builder removes the
// entry. The key is stored without TYPE_NULL because BuildClass looks it up in that form; 4098 and
// 4096 are therefore one entry.
void CTemplateManager::RegisterTemplateBuilder(int32_t typeCode, TemplateBuildFunction build) {
  const uint32_t code = static_cast<uint32_t>(typeCode) & ~static_cast<uint32_t>(TYPE_NULL);
  if (build) {
    RegisteredBuilders()[code] = build;
  } else {
    RegisteredBuilders().erase(code);
  }
}

void CTemplateManager::RegisterCompanion(TemplateCompanionMaker make) {
  std::vector<TemplateCompanionMaker>& makers = CompanionMakers();
  // A null maker is ignored, and a maker registered twice still yields one companion.
  if (make && std::find(makers.begin(), makers.end(), make) == makers.end()) makers.push_back(make);
}

// The limit is slotCount_, not the table size, so a slot past the used range reads as empty. The
// result may be a plug; code that needs template members must go through TemplateAt or check
// IsTemplate before casting.
CTemplatePlug* CTemplateManager::GetOccupant(int32_t index) const {
  return index >= 0 && index < slotCount_ ? slots_[static_cast<size_t>(index)].get() : nullptr;
}

CBaseTemplate* CTemplateManager::TemplateAt(int32_t index) const {
  CTemplatePlug* occupant = GetOccupant(index);
  return occupant && occupant->IsTemplate() ? static_cast<CBaseTemplate*>(occupant) : nullptr;
}

// --- Slots ------------------------------------------------------------------------------------------

int32_t CTemplateManager::AllocateSlot() {
  // The slot released last is reused first. Entries that are out of range or occupied are dropped
  // from the list for good, and the search goes on.
  while (!freeSlots_.empty()) {
    const int32_t index = freeSlots_.back();
    freeSlots_.pop_back();
    if (index < 0 || index >= slotCount_) continue;
    if (const CTemplatePlug* occupant = slots_[static_cast<size_t>(index)].get()) {
      // Handing the slot out would destroy a template that objects may point at.
      if (gConsole) {
        gConsole->print(1, "Template destruction detected: free slot %d holds %s; another slot is taken",
                        index, occupant->Name);
      }
      continue;
    }
    return index;
  }
  // RaiseCriticalError leaves by a CriticalErrorException, which RegisterTemplate and
  // RegisterTemplateFile turn into a failure result. SetTemplateAt and Init do not catch it.
  if (slotCount_ >= kSlotCount) RaiseCriticalError("Too many templates defined.");
  return slotCount_++;
}

// The slot must already be empty. A slot below the top goes on the free list; releasing the top
// one shrinks the used range instead.
void CTemplateManager::ReleaseSlot(int32_t index) {
  if (index < 0 || index >= slotCount_) return;
  if (index != slotCount_ - 1) {
    freeSlots_.push_back(index);
    return;
  }
  int32_t highest = index;
  while (highest >= 0 && !slots_[static_cast<size_t>(highest)]) --highest;
  // Empty slots under the top go with it: with slotCount_ 10 and slots 7 and 8 empty, releasing 9
  // gives slotCount_ 7. If slots are all empty the count becomes 0.
  slotCount_ = highest + 1;
  // Free entries beyond the new end are removed, since those slots will be handed out again by
  // growing slotCount_; left in the list, the same slot could be given out twice.
  freeSlots_.erase(std::remove_if(freeSlots_.begin(), freeSlots_.end(),
                                  [this](int32_t free) { return free >= slotCount_; }),
                   freeSlots_.end());
}

// Puts a new template into the given slot and destroys whatever was there. The build comes first,
// so a refused name or an unknown type code returns null with the old occupant untouched. The slot
// owns the result; the caller gets a plain pointer.
CBaseTemplate* CTemplateManager::CreateTemplate(int32_t index, int32_t typeCode, const char* name,
                                                const char* filePath) {
  if (index < 0 || index >= kSlotCount) return nullptr;
  std::unique_ptr<CBaseTemplate> tmpl;
  try {
    tmpl = BuildClass(typeCode, true, index, name, filePath);
  } catch (const CriticalErrorException& error) {
    // The box was shown; the template is refused and the slot keeps its occupant.
    if (gConsole) gConsole->print(1, "Template name %.60s... refused: %s", name ? name : "", error.GetText());
    return nullptr;
  }
  if (!tmpl) return nullptr;
  CBaseTemplate* result = tmpl.get();
  slots_[static_cast<size_t>(index)] = std::move(tmpl);
  if (index >= slotCount_) slotCount_ = index + 1;
  // Defaults are set once the template is in its slot, so values a caller wants to differ must be
  // written after this function returns, as Init does.
  result->SetDefaults();
  return result;
}

// Builds a template that belongs to the caller and takes no slot, with its defaults but no name or
// path. Null for the three kinds named here and for codes nobody builds.
std::unique_ptr<CBaseTemplate> CTemplateManager::CreateDefaultTemplate(int32_t typeCode) {
  const uint32_t code = static_cast<uint32_t>(typeCode) & ~static_cast<uint32_t>(TYPE_NULL);
  if (code == TYPE_BILLBOARD || code == TYPE_LIGHTMAP_DUST || code == TYPE_LIGHTMAP_SPHERE_DUST)
    return nullptr;
  std::unique_ptr<CBaseTemplate> tmpl = BuildClass(typeCode, false, 0, nullptr, nullptr);
  if (tmpl) tmpl->SetDefaults();
  return tmpl;
}

CBaseTemplate* CTemplateManager::RegisterTemplate(int32_t typeCode, const char* name, const char* filePath) {
  int32_t index = -1;
  try {
    index = AllocateSlot();
  } catch (const CriticalErrorException&) {
    if (gConsole) gConsole->print(1, "Template %s not registered: the table is full", name ? name : "");
    return nullptr;
  }
  CBaseTemplate* tmpl = CreateTemplate(index, typeCode, name, filePath);
  // An unknown type code or a refused name gives the slot back, so a failed registration leaves no
  // hole in the table.
  if (!tmpl) ReleaseSlot(index);
  return tmpl;
}

// Takes ownership in every case: when -1 is returned for a bad index, the template is destroyed
// with the parameter. Index -1 asks for a free slot; an explicit index replaces its occupant
// without looking at references.
int32_t CTemplateManager::SetTemplateAt(std::unique_ptr<CBaseTemplate> tmpl, int32_t index) {
  if (!tmpl) return -1;
  if (index == -1) index = AllocateSlot();
  if (index < 0 || index >= kSlotCount) return -1;
  tmpl->SetSlotIndex(index);
  slots_[static_cast<size_t>(index)] = std::move(tmpl);
  if (index >= slotCount_) slotCount_ = index + 1;
  return index;
}

// --- Registration and lookup ------------------------------------------------------------------------

void CTemplateManager::Init() {
  // Only modes other than the local game need the terrain tile folder to exist.
  if (gEngineMode != ENGINE_LOCAL_GAME && gMainFeel) {
    MakeDirectoryPath((std::string(gMainFeel->GetTemplatesDirectory()) + "\\Terrain_tiles\\").c_str());
  }
  // Destroys every template regardless of references, so no pointer from before this call may be
  // used afterwards. The free list and the count must be reset with the slots, or the built-ins
  // would not start at slot 0.
  for (auto& slot : slots_) slot.reset();
  freeSlots_.clear();
  slotCount_ = 0;
  for (const CBuiltIn& builtIn : kBuiltIns) {
    CBaseTemplate* tmpl = nullptr;
    if (builtIn.allocatedFirst) {
      const int32_t index = AllocateSlot();
      tmpl = CreateTemplate(index, builtIn.typeCode, builtIn.name, nullptr);
      if (!tmpl) ReleaseSlot(index);
    } else {
      tmpl = RegisterTemplate(builtIn.typeCode, builtIn.name, nullptr);
    }
    if (!tmpl) continue;
    // Has to follow creation, because SetDefaults writes 0 into these flags. The casts hold
    // because BuildClass always makes CPathTemplate and CTestBoxTemplate for these codes, whatever
    // builders are registered.
    if (std::strcmp(builtIn.name, "CameraPath") == 0) static_cast<CPathTemplate*>(tmpl)->Camera_path = 1;
    if (std::strcmp(builtIn.name, "WallPath") == 0) static_cast<CPathTemplate*>(tmpl)->Wall_path = 1;
    if (std::strcmp(builtIn.name, "SectorBox") == 0) static_cast<CTestBoxTemplate*>(tmpl)->Sector_box = 1;
  }
}

void CTemplateManager::ScanTemplates(const char* folder, bool checkDuplicates, bool temporary) {
  if (folder) ScanFolder(folder, checkDuplicates, temporary, 0);
}

// Walks the tree depth first. The folder passed to ScanTemplates has depth 0 and folders down to
// depth 32 are scanned; a folder inside one of depth 32 is reported and skipped, while its
// siblings are still handled.
void CTemplateManager::ScanFolder(const std::string& folder, bool checkDuplicates, bool temporary,
                                  int depth) {
  // The listing is taken whole first: registering opens files, and sub-folders are scanned in their
  // place in it.
  struct CEntry {
    std::string path;
    bool isFolder;
  };
  std::vector<CEntry> entries;
  {
    CFileFinder finder(folder.c_str(), nullptr);
    while (const char* name = finder.Next()) {
      const bool isFolder = finder.IsDirectory();
      // Without this, the scan would enter the same folder or its parent again and again until the
      // depth limit.
      if (isFolder && (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)) continue;
      if (isFolder || HasTemplateExtension(name)) entries.push_back({folder + "\\" + name, isFolder});
    }
  }
  for (const CEntry& entry : entries) {
    if (!entry.isFolder) {
      RegisterTemplateFile(entry.path.c_str(), checkDuplicates, temporary);
    } else if (depth + 1 > kMaxScanDepth) {
      if (gConsole)
        gConsole->print(1, "Templates: folder %s lies too deep and is not scanned", entry.path.c_str());
    } else {
      ScanFolder(entry.path, checkDuplicates, temporary, depth + 1);
    }
  }
}

// Registers a file by its header alone; its data waits for GetTemplate. Returns the new slot, or
// -1 for a null path, an unreadable header or a full table. With checkDuplicates, a path already
// in the table returns its existing slot.
int32_t CTemplateManager::RegisterTemplateFile(const char* path, bool checkDuplicates, bool temporary) {
  if (!path) return -1;
  int32_t type = 0, version = 0;
  std::string name;
  if (!CGroupTemplate::ReadTemplateHeader(path, type, name, version)) {
    if (gConsole) gConsole->print(1, "%s is no template file: its header cannot be read", path);
    return -1;
  }
  if (checkDuplicates) {
    for (int32_t i = 0; i < slotCount_; ++i) {
      CTemplatePlug* occupant = slots_[static_cast<size_t>(i)].get();
      // Paths are compared exactly, so the same file written with other letter case counts as a
      // different one.
      if (occupant && std::strcmp(occupant->GetFilePath(), path) == 0) {
        if (gConsole) gConsole->print(1, "Warning! Template %s already loaded", path);
        // The mark is only ever added here: registering a known file again as not temporary leaves
        // an earlier temporary mark in place.
        if (temporary) occupant->SetRegisteredTemporary(true);
        return i;
      }
    }
  }
  // The older type codes of the mesh, item and character kinds.
  if (type == 3) type = 8;
  if (type == 4) type = 24;
  if (type == 6) type = 72;
  int32_t index = -1;
  try {
    index = AllocateSlot();
  } catch (const CriticalErrorException&) {
    if (gConsole) gConsole->print(1, "Template file %s not registered: the table is full", path);
    return -1;
  }
  auto plug = std::make_unique<CTemplatePlug>();
  plug->Type = type;
  plug->Version = version;
  plug->SetHeaderName(name.c_str());
  plug->SetFilePath(path);
  plug->SetRegisteredTemporary(temporary);
  slots_[static_cast<size_t>(index)] = std::move(plug);
  return index;
}

// Returns a loaded template at once. A plug is first replaced by a template of its type; a
// template that is not loaded keeps its object and has its data read again. The result is not
// tested for success, so it may still be unloaded; IsTemplateReady tells. Null means an empty slot
// or a class that could not be built.
CBaseTemplate* CTemplateManager::GetTemplate(int32_t index) {
  CTemplatePlug* occupant = GetOccupant(index);
  if (!occupant) return nullptr;
  CBaseTemplate* tmpl = occupant->IsTemplate() ? static_cast<CBaseTemplate*>(occupant) : nullptr;
  if (tmpl && tmpl->IsLoaded()) return tmpl;

  // A copy, like the values taken from the plug below.
  const std::string display = occupant->GetTemplateName();
  if (IsGameRunning()) {
    if (gConsole)
      gConsole->print(2, "Runtime template loading: %s (internal name: %s)", display.c_str(), occupant->Name);
  }
  if (gConsole)
    gConsole->print(0, "Loading template %s (internal name: %s)", display.c_str(), occupant->Name);
  if (!tmpl) {
    // A plug becomes its template. A template that failed to load stays the same object: objects may
    // point at it, so its data is only read again.
    const int32_t type = occupant->Type;
    // Everything needed from the plug is copied before CreateTemplate, which destroys it on
    // success; occupant must not be used after that call.
    const std::string name = occupant->GetFullName();
    const std::string path = occupant->GetFilePath();
    const bool temporary = occupant->IsRegisteredTemporary();
    tmpl = CreateTemplate(index, type, name.c_str(), path.c_str());
    if (!tmpl) {
      if (gConsole) gConsole->print(1, "Cannot load template file.");
      // The plug is still in its slot here, so a later call tries again.
      return nullptr;
    }
    tmpl->SetRegisteredTemporary(temporary);
  }
  LoadData(*tmpl);
  // Runs after the data is read and prepared, and only when an effects layer has installed its
  // hooks.
  if (CSceneEffectsHooks* effects = GetSceneEffectsHooks()) effects->PreloadTemplateEffects(tmpl);
  return tmpl;
}

void CTemplateManager::LoadData(CBaseTemplate& tmpl) {
  tmpl.ReadData();
  // PrepareData works on what ReadData has just filled in, so the order matters.
  tmpl.PrepareData();
  // Last_modified holds letters and digits only; anything else means a damaged value.
  for (int i = 0; i < CBaseTemplate::kLastModifiedSize && tmpl.Last_modified[i]; ++i) {
    // The loop stops at the terminator or at the array's end, whichever comes first. The cast is
    // needed because isalnum is undefined for negative char values. One bad character gives one
    // message, which asks for the template to be saved again.
    if (!std::isalnum(static_cast<unsigned char>(tmpl.Last_modified[i]))) {
      if (gConsole)
        gConsole->print(
            2, "Template [%s] ma jeden z parametrow do dupy. Prosze zapisac ten template jeszcze raz.",
            tmpl.GetTemplateName().c_str());
      break;
    }
  }
}

CBaseTemplate* CTemplateManager::LoadTemplate(const char* fileName) {
  const int32_t index = FindTemplateByFileName(fileName);
  return index < 0 ? nullptr : GetTemplate(index);
}

// Compares the internal name exactly and returns the lowest matching slot, plugs included; nothing
// is loaded. The scope object measures the time of the search.
int32_t CTemplateManager::FindTemplateByName(const char* name) {
  if (!name) return -1;
  CPerfScope timing(nameSearchCounter_);
  for (int32_t i = 0; i < slotCount_; ++i) {
    const CTemplatePlug* occupant = slots_[static_cast<size_t>(i)].get();
    if (occupant && std::strcmp(occupant->Name, name) == 0) return i;
  }
  return -1;
}

// Matches the name GetTemplateName gives for each occupant, not its internal Name, so the two
// searches can find different slots for the same text.
int32_t CTemplateManager::FindTemplateByFileName(const char* name) const {
  if (!name) return -1;
  char fileName[CTemplatePlug::kPathSize];
  for (int32_t i = 0; i < slotCount_; ++i) {
    const CTemplatePlug* occupant = slots_[static_cast<size_t>(i)].get();
    if (!occupant) continue;
    occupant->GetTemplateName(fileName, sizeof fileName);
    if (std::strcmp(fileName, name) == 0) return i;
  }
  return -1;
}

int32_t CTemplateManager::FindTemplateByPath(const char* path) const {
  if (!path) return -1;
  for (int32_t i = 0; i < slotCount_; ++i) {
    const CTemplatePlug* occupant = slots_[static_cast<size_t>(i)].get();
    if (occupant && std::strcmp(occupant->GetFilePath(), path) == 0) return i;
  }
  return -1;
}

// Steps through the loaded templates; start with cursor 0 and pass the same variable until null
// comes back. With loaded templates in slots 2 and 5 it returns slot 2 leaving cursor 3, then slot
// 5 leaving 6, then null.
CBaseTemplate* CTemplateManager::NextLoadedTemplate(int32_t& cursor) const {
  for (; cursor < slotCount_; ++cursor) {
    CBaseTemplate* tmpl = TemplateAt(cursor);
    if (tmpl && tmpl->IsLoaded()) {
      ++cursor;
      return tmpl;
    }
  }
  return nullptr;
}

int32_t CTemplateManager::GetTemplateType(int32_t index) const {
  const CTemplatePlug* occupant = GetOccupant(index);
  return occupant ? occupant->Type : 0;
}

// The text belongs to the occupant, so do not keep the pointer across loading, unloading or
// removing this slot. Null for an empty slot.
const char* CTemplateManager::GetTemplateName(int32_t index) const {
  const CTemplatePlug* occupant = GetOccupant(index);
  return occupant ? occupant->Name : nullptr;
}

const char* CTemplateManager::GetTemplateFileName(int32_t index) const {
  const CTemplatePlug* occupant = GetOccupant(index);
  return occupant ? occupant->GetFilePath() : nullptr;
}

// False for a plug, and unlike GetTemplate it never starts a load.
bool CTemplateManager::IsTemplateReady(int32_t index) const {
  const CBaseTemplate* tmpl = TemplateAt(index);
  return tmpl && tmpl->IsLoaded();
}

const char* CTemplateManager::GetEditorTemplatePath() {
  return gMainFeel ? gMainFeel->GetTemplatesDirectory() : "Templates";
}

// Gives the template a name and a path that no slot uses yet. For "big box" in a free table the
// results are "big_box:1" and "big_box.tmpdata". The two numbers are counted separately. If the
// template is itself in the table, its present name and path count as taken.
void CTemplateManager::MakeUniqueTemplateName(CBaseTemplate* tmpl, const char* baseName, const char* folder) {
  if (!tmpl) return;
  std::string base = baseName ? baseName : "";
  std::replace(base.begin(), base.end(), ' ', '_');
  auto nameTaken = [this](const std::string& name) {
    for (int32_t i = 0; i < slotCount_; ++i) {
      const CTemplatePlug* occupant = slots_[static_cast<size_t>(i)].get();
      if (occupant && name == occupant->Name) return true;
    }
    return false;
  };
  std::string name;
  for (int n = 1;; ++n) {
    // The suffix always fits: a long base name is shortened in front of it.
    const std::string suffix = ":" + std::to_string(n);
    const size_t room = static_cast<size_t>(CTemplatePlug::kMaxNameLength) - suffix.size();
    // The suffix is always added, even when the base name is free. A longer number leaves less
    // room for the base, so room is worked out anew for each try.
    name = base.substr(0, room) + suffix;
    if (!nameTaken(name)) break;
  }
  const std::string where = folder ? folder : GetEditorTemplatePath();
  std::string path;
  for (int b = 0;; ++b) {
    // The first try has no number; then come "big_box_1.tmpdata", "big_box_2.tmpdata" and so on.
    // Taken means registered in the table; the disk is not consulted.
    path = where + "\\" + base + (b == 0 ? std::string() : "_" + std::to_string(b)) + kTemplateExtension;
    if (FindTemplateByPath(path.c_str()) < 0) break;
  }
  std::snprintf(tmpl->Name, CTemplatePlug::kMaxNameLength + 1, "%s", name.c_str());
  tmpl->SetFilePath(path.c_str());
}

// --- Unloading and removal --------------------------------------------------------------------------

bool CTemplateManager::UnloadTemplate(int32_t index) {
  CBaseTemplate* tmpl = TemplateAt(index);
  if (!tmpl) return true;
  if (tmpl->GetReferenceCount() != 0 || !tmpl->HasFile()) return false;
  if (gConsole) gConsole->print(0, "Unloading template %s", tmpl->Name);
  auto plug = std::make_unique<CTemplatePlug>();
  plug->Type = tmpl->Type;
  plug->Version = tmpl->Version;
  plug->SetHeaderName(tmpl->Name);
  plug->SetFilePath(tmpl->GetFilePath());
  plug->SetRegisteredTemporary(tmpl->IsRegisteredTemporary());
  // This assignment destroys the template, so the plug must have taken all its values from it
  // before.
  slots_[static_cast<size_t>(index)] = std::move(plug);
  return true;
}

void CTemplateManager::RemoveTemplate(int32_t index) {
  CTemplatePlug* occupant = GetOccupant(index);
  if (!occupant) return;
  if (occupant->IsTemplate()) {
    const auto* tmpl = static_cast<const CBaseTemplate*>(occupant);
    // A template without a file is silently kept, since it could not be loaded again. Plugs skip
    // both checks, as no object can refer to them.
    if (!tmpl->HasFile()) return;
    if (tmpl->GetReferenceCount() > 0) {
      if (gConsole)
        gConsole->print(1, "Error: template %s is still used by %d objects; it is not removed", tmpl->Name,
                        tmpl->GetReferenceCount());
      return;
    }
  }
  if (gConsole) gConsole->print(0, "Removing template %s", occupant->Name);
  // The slot is emptied before its release; ReleaseSlot looks for the highest occupied slot and
  // would not shrink the range if this one were still full.
  slots_[static_cast<size_t>(index)].reset();
  ReleaseSlot(index);
}

void CTemplateManager::UnloadTemporaryTemplates() {
  if (gConsole) gConsole->print(3, "Unloading temporary templates");
  // RemoveTemplate may lower slotCount_ during the loop, so the limit is read anew each time.
  // Removing slot 9 of 10 when slot 8 is empty leaves 8 slots, and the loop ends there.
  for (int32_t i = 0; i < slotCount_; ++i) {
    const CTemplatePlug* occupant = GetOccupant(i);
    if (!occupant) continue;
    // A template decides this through IsTemporary, while a plug has only the mark set at
    // registration. Temporary templates still in use are reported and stay.
    const bool temporary = occupant->IsTemplate() ? static_cast<const CBaseTemplate*>(occupant)->IsTemporary()
                                                  : occupant->IsRegisteredTemporary();
    if (temporary) RemoveTemplate(i);
  }
}

void CTemplateManager::UnloadUnreferencedTemplates() {
  for (int32_t i = 0; i < slotCount_; ++i) {
    const CBaseTemplate* tmpl = TemplateAt(i);
    // Temporary templates are passed over here; UnloadTemporaryTemplates is the call that removes
    // them. UnloadTemplate itself leaves referenced and fileless ones alone.
    if (!(tmpl && tmpl->IsTemporary())) UnloadTemplate(i);
  }
}

void CTemplateManager::UnloadUnusedTemplates(const std::vector<CBaseTemplate*>* keep) {
  if (keep) {
    for (CBaseTemplate* tmpl : *keep) {
      // The extra reference makes UnloadTemplate refuse these templates even if no object uses
      // them. It lasts for this call only. Null entries are skipped, and a template listed twice
      // gains and loses two references, so the counts end as they began.
      if (tmpl) tmpl->AddReference();
    }
  }
  UnloadUnreferencedTemplates();
  if (keep) {
    for (CBaseTemplate* tmpl : *keep) {
      if (tmpl) tmpl->ReleaseReference();
    }
  }
}

// --- Data of the loaded templates -------------------------------------------------------------------

void CTemplateManager::ReloadAllTemplates() {
  // The cursor has already moved past a template before it is reloaded.
  int32_t cursor = 0;
  while (CBaseTemplate* tmpl = NextLoadedTemplate(cursor)) tmpl->Reload(true);
}

void CTemplateManager::ReloadFlaggedTemplates() {
  int32_t cursor = 0;
  while (CBaseTemplate* tmpl = NextLoadedTemplate(cursor)) tmpl->ReloadIfFlagged();
}

int32_t CTemplateManager::CountLoadedTemplates() const {
  int32_t count = 0;
  for (int32_t i = 0; i < slotCount_; ++i) count += IsTemplateReady(i) ? 1 : 0;
  return count;
}

void CTemplateManager::ReportTemplateCount() const {
  gProgressScheme.StartBlock(PB_FINISH_TEMPLATES, slotCount_);
}

void CTemplateManager::ReportStatisticsToConsole(bool list) const {
  if (!gConsole) return;
  if (list) gConsole->print("Real templates list:");
  int32_t real = 0, loaded = 0, temporary = 0, referenced = 0;
  // Plugs are not counted as real templates. A real one may be unloaded, and such a template
  // enters neither the temporary nor the referenced total even if it has references.
  for (int32_t i = 0; i < slotCount_; ++i) {
    const CBaseTemplate* tmpl = TemplateAt(i);
    if (!tmpl) continue;
    ++real;
    const bool isLoaded = tmpl->IsLoaded();
    loaded += isLoaded ? 1 : 0;
    temporary += isLoaded && tmpl->IsTemporary() ? 1 : 0;
    referenced += isLoaded && tmpl->GetReferenceCount() != 0 ? 1 : 0;
    if (list) {
      gConsole->print((tmpl->Type & TYPE_TERRAIN_TILE) ? 3 : 0, "Template %s, refCount %d %s", tmpl->Name,
                      tmpl->GetReferenceCount(), isLoaded && tmpl->IsTemporary() ? "(temp)" : "");
    }
  }
  if (list) gConsole->print("--------------------------------");
  gConsole->print("All registered templates: %d", slotCount_);
  gConsole->print("Real templates: %d", real);
  gConsole->print("Loaded templates: %d", loaded);
  gConsole->print("Temporary templates: %d", temporary);
  gConsole->print("Referenced templates: %d", referenced);
}

// Writes or reads the list of templates in use, depending on mode. Writing stores those that are
// loaded, not temporary and referenced; reading collects the named ones and then unloads what is
// not needed.
void CTemplateManager::SerializeSavegame(int32_t mode) {
  ChunkSaver& saver = gChunkSaver;
  const bool saving = mode == ChunkSaver::MODE_WRITE;
  auto inSavegame = [](const CBaseTemplate* tmpl) {
    return tmpl && tmpl->IsLoaded() && !tmpl->IsTemporary() && tmpl->GetReferenceCount() > 0;
  };
  int32_t count = 0;
  if (saving) {
    // The count goes in front of the list, so it must use the same test as the writing loop below;
    // a difference would make reading stop early or run past the entries.
    for (int32_t i = 0; i < slotCount_; ++i) count += inSavegame(TemplateAt(i)) ? 1 : 0;
  }
  saver.BeginChunkWithInt("TPLS", count);
  // A savegame without this group unloads nothing. The progress block is still started, with 0
  // elements, and the chunk is closed.
  if (!saving && saver.IsGroupMissing()) {
    gProgressScheme.StartBlock(PB_TEMPLATES, 0);
    saver.EndChunk("TPLS");
    return;
  }
  if (!saving && (count < 0 || count > kSlotCount)) {
    // A savegame cannot name more templates than the table holds.
    if (gConsole) gConsole->print(1, "Savegame template list: count %d out of range, cut", count);
    // A count of -3 becomes 0, and one above kSlotCount becomes kSlotCount, which bounds the loop
    // that follows.
    count = std::clamp(count, 0, kSlotCount);
  }
  gProgressScheme.StartBlock(PB_TEMPLATES, count);
  if (saving) {
    for (int32_t i = 0; i < slotCount_; ++i) {
      CBaseTemplate* tmpl = TemplateAt(i);
      if (!inSavegame(tmpl)) continue;
      gProgressScheme.NextElement();
      saver.SaveTemplateRef("tpl=", tmpl);
    }
  } else {
    std::vector<CBaseTemplate*> named;
    for (int32_t i = 0; i < count; ++i) {
      gProgressScheme.NextElement();
      CBaseTemplate* tmpl = nullptr;
      saver.SaveTemplateRef("tpl=", tmpl);
      // An entry that yields no template is left out, but it has already moved the progress on, so
      // the steps still add up to count.
      if (tmpl) named.push_back(tmpl);
    }
    // Every template the savegame names is held while the others go back to plugs.
    UnloadUnusedTemplates(&named);
  }
  saver.EndChunk("TPLS");
}

// --- CChunkTemplateLinks ----------------------------------------------------------------------------

CBaseTemplate* CTemplateManager::FindTemplate(const char* name) {
  const int32_t index = FindTemplateByName(name);
  return index < 0 ? nullptr : GetTemplate(index);
}

// Gives an empty string for null, unlike the overload taking an index, which returns null for an
// empty slot.
const char* CTemplateManager::GetTemplateName(const CBaseTemplate* tmpl) {
  return tmpl ? tmpl->Name : "";
}
