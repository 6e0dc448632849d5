/*
 * Loads, saves and empties scenes through the global object, template, texture and file system
 * managers. A load checks the path, deletes the old scene, parses the scene file token by token
 * into a new object manager and finishes with terrain, lightmaps and textures; a refused file
 * leaves a bare scene root. A save writes the same keywords back, puts extra object data into a
 * chunk file beside the text, and copies lightmaps and scripts from the current scene's folder.
 * The current scene path ties the two together: it names the folder those copies and the lightmaps
 * come from, so the order in which it changes matters.
 */
#include "scene/loader/SceneLoader.h"

#include <pwd.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include "core/log/Console.h"
#include "core/log/ProcessInfo.h"
#include "core/log/ProgressScheme.h"
#include "core/reflection/PropertyList.h"
#include "core/save/SavegameNames.h"
#include "core/settings/FeelManager.h"
#include "core/settings/SceneMainFeel.h"
#include "core/storage/ChunkSaver.h"
#include "core/storage/FileFinder.h"
#include "core/storage/FileSystem.h"
#include "core/storage/InputFile.h"
#include "core/storage/OutputFile.h"
#include "render/camera/Camera.h"
#include "render/textures/LightmapTexture.h"
#include "render/textures/TextureManager.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/SceneIterator.h"
#include "scene/SceneWorldHooks.h"
#include "scene/TerrainManager.h"
#include "scene/templates/BaseTemplate.h"
#include "scene/templates/TemplateManager.h"
#include "script/TickScheduler.h"
#include "sound/SoundEngine.h"

CSceneLoader gSceneLoader;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kDashLine =
    "--------------------------------------------------------------------------";
constexpr const char* kShortDashLine = "-------------------------------------------------------";
// The sound engine's generic room level while a scene loads.
constexpr int kLoadingRoomLevel = -1670;
// The settings scope of the "Current scene" group.
constexpr int32_t kSceneScope = 2;
// A count of the scene file beyond this is taken for damage: it would only size the progress.
constexpr int32_t kMaxCount = 10'000'000;
// The reader's token and line buffer.
constexpr size_t kTokenSize = 255;

// The steady clock never runs backwards, so a change of the system time during a load cannot give
// a negative duration.
double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A step's time in the console's stream form: the text, " = ", the seconds and " sec.".
void LogTime(const char* text, Clock::time_point start) {
  gConsole->print("%s = %.3f sec.", text, SecondsSince(start));
}

// The strings of the account record live in the local buffer, hence the copy before returning. A
// missing entry, or a record that does not fit into the 1024 bytes, gives an empty name, and the
// save goes on without one.
std::string UserName() {
  passwd entry{};
  passwd* found = nullptr;
  char buffer[1024];
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) != 0 || !found) return "";
  return std::string(found->pw_name).substr(0, 255);
}

// The game mode reads the "scb" file, which SaveScene writes for kind 4; every other engine mode
// reads the "sce" file that the other kinds write.
const char* SceneExtension() {
  return gEngineMode == ENGINE_LOCAL_GAME ? "scb" : "sce";
}

// Skips the rest of the line the reader stands in, however long.
void SkipLine(CInputFile& file) {
  char line[kTokenSize + 1];
  if (!file.ReadLine(line, sizeof line)) return;
  // A piece of 255 characters fills the buffer, so more of the line may follow; a shorter piece
  // ends it. A line of 600 characters takes three reads, of 255, 255 and 90.
  while (std::strlen(line) == kTokenSize && file.ReadLine(line, sizeof line)) {
  }
}

// Reads a token, cut to the reader's buffer.
bool ReadToken(CInputFile& file, std::string& token) {
  if (!file.ReadWord(token)) return false;
  // The excess is dropped here rather than left in the stream, so an overlong word still counts as
  // a single token.
  if (token.size() > kTokenSize) token.resize(kTokenSize);
  return true;
}

// Reads a count of the file; a negative or huge one is logged and taken as 0 (`valid` false).
int32_t ReadCount(CInputFile& file, const char* keyword, bool* valid = nullptr) {
  // Cleared first, so that both error returns report it. The caller needs the flag because a
  // declared 0 and an unreadable count both return 0: the former is compared with what the file
  // holds, the latter is not.
  if (valid) *valid = false;
  int32_t count = 0;
  if (file.Scanf("%d", &count) != 1) {
    gConsole->print(1, "Error: %s without a number in the scene file.", keyword);
    return 0;
  }
  if (count < 0 || count > kMaxCount) {
    gConsole->print(1, "Error: %s %d in the scene file is out of range; taken as 0.", keyword, count);
    return 0;
  }
  if (valid) *valid = true;
  return count;
}

// The first bytes of a word for the log: printable characters as they are, others as \xNN.
std::string Printable(const std::string& word) {
  constexpr size_t kShown = 32;
  std::string out;
  for (size_t i = 0; i < word.size() && i < kShown; ++i) {
    const unsigned char c = static_cast<unsigned char>(word[i]);
    // The backslash is escaped as well, so a "\x" in the log always comes from an escaped byte and
    // never from the file's own text.
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    }
  }
  if (word.size() > kShown) out += "...";
  return out;
}

// Empties the editing views' camera table.
void ClearCameraTable() {
  for (auto& row : gCameraTable)
    for (std::unique_ptr<CCamera>& slot : row) slot.reset();
}

// Skips a variables block up to and including its "end-variables".
void SkipVariables(CInputFile& file) {
  // A failed ReadWord does not end the loop, the end of the file does. A block without its end
  // word therefore runs the reader to the end of the file.
  std::string word;
  while (!file.IsEof()) {
    if (file.ReadWord(word) && word == CPropertyList::kEndWord) return;
  }
}

// One "camera" line of the scene file (row, column, type) and the camera's variables block. The camera
// goes into the table slot of its row and column in the editor modes; the game, and a scene change, keep
// none. A damaged line, an unknown type or a place outside the 4 x 5 table is logged and skipped, its
// block with it, so the rest of the file still loads.
void ReadEditorCamera(CInputFile& file, bool changeRunning) {
  int32_t row = 0, column = 0, type = 0;
  if (file.Scanf("%d %d %d", &row, &column, &type) != 3) {
    gConsole->print(1, "Error: damaged camera line in the scene file; skipped.");
    SkipLine(file);
    return;
  }
  // The camera made here reads its own variables block. An unknown type leaves nothing to read it
  // with, so the block is passed over by its end word instead.
  std::unique_ptr<CCamera> camera = CreateCameraByType(type);
  if (!camera) {
    gConsole->print(1, "Error: camera %d %d of unknown type %d in the scene file; skipped.", row, column,
                    type);
    SkipVariables(file);
    return;
  }
  // The block is read before the slot is checked, so that the reader stands behind it whatever
  // becomes of the camera. On each return before the move into the table, the unique_ptr frees the
  // camera.
  if (!camera->ReadVariables(file))
    gConsole->print(1, "Error: the variables of camera %d %d end with the scene file.", row, column);
  if (row < 0 || row >= kCameraTableRows || column < 0 || column >= kCameraTableColumns) {
    gConsole->print(1, "Error: camera %d %d lies outside the %d x %d camera table; skipped.", row, column,
                    kCameraTableRows, kCameraTableColumns);
    return;
  }
  if (gEngineMode == ENGINE_LOCAL_GAME || changeRunning) return;
  // A second camera line for the same slot replaces the first, which is freed by the assignment.
  gCameraTable[row][column] = std::move(camera);
}

// The cameras of the table, row by row, each as its "camera" line and its variables block.
void WriteCameraTable(COutputFile& file) {
  // Empty slots are left out of the file. A load finds them empty again because it clears the
  // whole table before it reads any camera line.
  for (int32_t row = 0; row < kCameraTableRows; ++row) {
    for (int32_t column = 0; column < kCameraTableColumns; ++column) {
      CCamera* camera = gCameraTable[row][column].get();
      if (!camera) continue;
      file.Printf("   camera %d %d %d\n", row, column, camera->cameraType);
      camera->WriteVariables(file);
    }
  }
}

// The chunk tag of an object's extra data: the four bytes of its id.
void IdTag(int32_t id, char (&tag)[5]) {
  // The bytes are copied in the machine's own order: on a little-endian machine id 258 becomes 2,
  // 1, 0, 0. Save and load both build their tags here, so a data file is read back only with the
  // byte order it was written with.
  std::memcpy(tag, &id, 4);
  tag[4] = '\0';
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  // The sizes are compared first, since strncasecmp over the length of `a` alone would take
  // "level" and "level2" for equal.
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

std::string Lower(std::string text) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char above 0x7f may have.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The path lies below a mount of the file system.
bool IsInsideMounts(const char* path) {
  // Without a file system no path counts as inside, so LoadScene and SaveScene refuse every path.
  if (!gFileSystem) return false;
  std::string resolved = CFileSystem::MakePath(path);
  return gFileSystem->FindMountPoint(resolved) != nullptr;
}

// Collects the walk into a list first, so that callers can renumber objects or expand groups while
// they go through it without disturbing an iterator. The root may be among them, so callers that
// must leave it out compare with GetRoot(). The pointers are not owned and hold only while the
// objects live.
std::vector<CBaseObject*> AllObjects() {
  std::vector<CBaseObject*> objects;
  CSceneIterator walk(2);
  while (CBaseObject* object = walk.Next()) objects.push_back(object);
  return objects;
}

}  // namespace

// Judges the text of the path alone; whether it lies below a mount is a separate test in
// IsInsideMounts. Null and empty paths, a leading slash of either kind and a colon anywhere are
// refused. A component counts as a step upwards only when it is exactly "..", so "a\..\b" is
// refused and "a..b" passes.
bool CSceneLoader::IsSafeScenePath(const char* path) {
  if (!path || !*path) return false;
  if (path[0] == '/' || path[0] == '\\' || std::strchr(path, ':')) return false;
  std::string component;
  for (const char* p = path;; ++p) {
    // The terminating zero is handled like a separator, so that the last component is tested too:
    // "a\.." is refused although no slash follows.
    if (*p == '\\' || *p == '/' || *p == '\0') {
      if (component == "..") return false;
      component.clear();
      if (*p == '\0') break;
    } else {
      component += *p;
    }
  }
  return true;
}

// Leaves gObjectManager null, so the steps guarded by it do nothing until there is a manager
// again. LoadScene and ResetToEmptyScene both call it before they make the new manager.
void CSceneLoader::DeleteScene() {
  gConsole->PushStateString("DELETE SCENE");
  if (gObjectManager) {
    const Clock::time_point start = Clock::now();
    delete gObjectManager;
    LogTime("Object manager deleted in ", start);
  }
  gConsole->PopStateString();
  // Cleared after the delete and not before it: destructors that go through the global would
  // otherwise find it null.
  gObjectManager = nullptr;
}

// `keep` lists templates to spare although nothing may use them yet, as happens in the middle of a
// load; null names none. The texture statistics are reported on both sides of the unload, so the
// log shows what it gained.
void CSceneLoader::UnloadUnusedTemplates(const std::vector<CBaseTemplate*>* keep) {
  gConsole->print("--------------- Texture manager before unloading unused templates ---------------");
  if (gTextureManager) gTextureManager->ReportStatistics(0);
  const Clock::time_point start = Clock::now();
  if (gTemplateManager) gTemplateManager->UnloadUnusedTemplates(keep);
  LogTime("Unloading templates", start);
  // Follows the template unload, so that textures which went out of use with their templates can
  // be freed in the same pass.
  if (gTextureManager) gTextureManager->FreeTextureSpace();
  gConsole->print("--------------- Texture manager AFTER unloading unused templates ---------------");
  if (gTextureManager) gTextureManager->ReportStatistics(0);
}

void CSceneLoader::UpdateTerrainBounds(CTerrainManager& terrain) {
  for (int x = 0; x < CTerrainManager::kGridSize; ++x) {
    for (int z = 0; z < CTerrainManager::kGridSize; ++z) {
      terrain.UpdateTileBounds(x, z);
      terrain.ComputeCellBounds(x, z);
    }
  }
}

// The common tail of LoadScene and ResetToEmptyScene. It also runs after a refused load, on the
// bare root, so `accepted` gates nothing but the update of the scene settings. Callers must have
// set currentScenePath_ before: it is handed on as the scene folder just before the lightmaps are
// loaded.
void CSceneLoader::FinishLoad(bool accepted) {
  gConsole->AutoShow(true);
  gProgressScheme.StartBlock(PB_TERRAIN_INIT_TEX, 1);
  const Clock::time_point start = Clock::now();
  if (gObjectManager) gObjectManager->GetTerrain().UpdateAllTiles();
  LogTime("terrain init tex", start);
  if (accepted && gSceneFeel) gSceneFeel->UpdateProperties();
  // The pages of the scene's lightmap pack go to their objects and tiles.
  SetCurrentSceneFolder(currentScenePath_.c_str());
  const Clock::time_point lightmaps = Clock::now();
  if (gObjectManager) gObjectManager->LoadLightmaps();
  LogTime("load lightmaps ", lightmaps);
  if (gObjectManager) gObjectManager->GetTerrain().InitTextures();
  gConsole->EndProgress();
  gConsole->AutoShow(false);
}

bool CSceneLoader::ResetToEmptyScene() {
  gTickScheduler.RemoveNonSwitchingTicks(transferList_);
  DeleteScene();
  auto* manager = new CObjectManager();
  manager->CreateSceneRoot();
  manager->GenerateObjectId();
  if (gSceneFeel) gSceneFeel->SetDefaults();
  // Emptied before FinishLoad, which would otherwise pass the folder of the deleted scene on to
  // the lightmap load.
  currentScenePath_.clear();
  if (gTemplateManager) gTemplateManager->UnloadTemporaryTemplates();
  UnloadUnusedTemplates(nullptr);
  FinishLoad(true);
  return true;
}

// Returns true when the scene file was accepted. A refused path returns before anything is
// touched, so the old scene stays; a refused file is noticed only after DeleteScene, so the old
// scene is gone and a bare root takes its place. Kind 0 makes the loaded scene the current one,
// kind 2 leaves the temporary templates alone, and kind 3 restores an autosave with the templates
// of the scene that is already current.
bool CSceneLoader::LoadScene(const char* name, int kind) {
  gConsole->print("%s", kDashLine);
  gConsole->print("--------- Loading scene %s", name ? name : "");
  gConsole->print("%s", kDashLine);
  // IsSafeScenePath goes first because it turns a null name away before IsInsideMounts resolves
  // it.
  if (!IsSafeScenePath(name) || !IsInsideMounts(name)) {
    gConsole->print(1, "Error: refused scene path '%s' (absolute, with '..' or outside the mounts).",
                    name ? name : "");
    return false;
  }
  gSoundEngine._SetEAXGenericRoomLevel(kLoadingRoomLevel);
  DeleteScene();
  const bool accepted = ReadSceneFile(name, kind);
  // ReadSceneFile scans the scene's own templates before it opens the file, so they may be present
  // although the scene was refused.
  if (!accepted && gTemplateManager) gTemplateManager->UnloadTemporaryTemplates();
  if (gEngineMode == ENGINE_LOCAL_GAME) {
    gConsole->print("----- Scene loaded. Current template information: -----");
    if (gTemplateManager) gTemplateManager->ReportStatisticsToConsole(false);
    gConsole->print("%s", kShortDashLine);
  }
  // An accepted load of another kind leaves the current scene as it is: after an autosave is
  // restored, lightmaps and later copies still come from the scene's own folder. A refused load of
  // any kind has already emptied the path in ReadSceneFile.
  if (kind == 0) {
    currentScenePath_ = accepted ? name : "";
    // The scene's own scripts ("_local") and its savegame name follow the loaded scene.
    SetSavegameScenePath(currentScenePath_);
  }
  const Clock::time_point start = Clock::now();
  FinishLoad(accepted);
  LogTime("update data", start);
  return accepted;
}

// Refuses a scene only when its file is missing or empty or does not begin with "scene"; damage
// further in is logged and passed over, and the rest still loads. The caller must have deleted the
// old scene. Keywords act in the order they come, so templates have to stand before the first
// object's variables, and parents before their children.
bool CSceneLoader::ReadSceneFile(const char* name, int kind) {
  const Clock::time_point start = Clock::now();
  double templateSeconds = 0.0;
  gConsole->AutoShow(true);
  gConsole->print("%s", "");
  gConsole->PushStateString("LOAD SCENE");
  gConsole->print("Opening scene %s", name);
  std::string ownTemplates = name;
  if (kind == 3) {
    gConsole->print("Loading autosave in restore mode");
    ownTemplates = currentScenePath_;
  }
  // In the game, loading the current scene again with kind 0 keeps its temporary templates.
  // Another scene, or any load outside the game, scans the folder anew. Kind 3 needs its own term
  // because it has just made both paths equal.
  if (kind != 2 && (ownTemplates != currentScenePath_ || gEngineMode != ENGINE_LOCAL_GAME || kind == 3) &&
      gTemplateManager) {
    gTemplateManager->UnloadTemporaryTemplates();
    gConsole->print("Loading OBJLST templates");
    // The scene's own templates are temporary: they go with the next unload of temporary templates.
    gTemplateManager->ScanTemplates((ownTemplates + "\\objlst_templates").c_str(), true, true);
  }
  gConsole->BeginProgress("Loading scene");
  // Done in every mode and before parsing, so that a scene without camera lines does not keep the
  // cameras of the one before it.
  ClearCameraTable();

  auto* manager = new CObjectManager();
  manager->CreateSceneRoot();
  // The index stays dropped during the read and is built once near the end by BuildNameIndex, when
  // the objects are complete.
  manager->ClearNameIndex();

  ChunkSaver extra;
  extra.Open(ChunkSaver::MODE_READ, "scene", "dat", name);
  CInputFile file;
  bool accepted = false;
  bool duplicates = false;
  const bool open = file.Open("scene", 0, SceneExtension(), name);
  if (!open) {
    gConsole->print(1, "Error: scene file not found.");
  } else {
    const std::string path = std::string(name) + "\\scene." + SceneExtension();
    std::string token;
    const bool hasToken = file.ReadWord(token);
    if (!hasToken) {
      gConsole->print(1, "Error: scene file %s is empty; the scene is refused.", path.c_str());
    } else if (token != "scene") {
      // The reader stands behind the word by now, so its length is taken off to name the place
      // where it begins: a 3-byte word at the start of the file leaves the reader at 3 and is
      // reported at offset 0.
      const int32_t at = file.Tell() - static_cast<int32_t>(token.size());
      gConsole->print(1,
                      "Error: scene file %s does not begin with 'scene' (it begins with '%s' at offset %d); "
                      "the scene is refused.",
                      path.c_str(), Printable(token).c_str(), at);
    } else {
      accepted = true;
      bool inObject = false;
      bool objectsStarted = false;
      int32_t objectId = 0;
      int32_t objectCount = 0;
      int32_t objectsRead = 0;
      int32_t templateCount = -1;
      int32_t templatesRead = 0;
      // What the file says it holds (-1 when it does not say) against the blocks it has: a file cut short
      // holds fewer.
      int32_t declaredObjects = -1;
      int32_t declaredTemplates = -1;
      int32_t objectBlocks = 0;
      int32_t shownPercent = -1;
      std::string templateName;
      std::vector<CBaseTemplate*> named;
      CBaseObject* current = nullptr;
      // The variables of an object that was not made are skipped line by line up to their end, without
      // a line in the log for each.
      bool skippingVariables = false;
      while (ReadToken(file, token)) {
        // A comment also closes the open object block. SaveScene writes its comments in the header
        // only, ahead of the first object.
        if (token == ";") {
          inObject = false;
          SkipLine(file);
        } else if (token == "scene-id") {
          std::string id;
          ReadToken(file, id);
          // kSceneIdSize includes the terminating zero, so an id of exactly that many characters
          // is already too long.
          if (id.size() >= static_cast<size_t>(CObjectManager::kSceneIdSize))
            gConsole->print(1, "Error: scene id '%s' too long; cut to %d characters.", id.c_str(),
                            CObjectManager::kSceneIdSize - 1);
          manager->SetSceneId(id.c_str());
        } else if (token == "object-count") {
          bool valid = false;
          objectCount = ReadCount(file, "object-count", &valid);
          declaredObjects = valid ? objectCount : -1;
          // In a file without a template count, or until it comes, the object count serves as the
          // divisor of the template progress.
          if (templateCount < 0) templateCount = objectCount;
        } else if (token == "template-count") {
          bool valid = false;
          templateCount = ReadCount(file, "template-count", &valid);
          declaredTemplates = valid ? templateCount : -1;
          gProgressScheme.StartBlock(PB_TEMPLATES, templateCount);
        } else if (token == "Format-version") {
          int32_t version = 0;
          // Reading the number takes it off the stream; left there, it would come back as the next
          // token and be logged as an unknown keyword.
          if (file.Scanf("%d", &version) != 1)
            gConsole->print(1, "Error: Format-version without a number in the scene file.");
        } else if (token == "terrain") {
          // The tile-template list, then "terrain.data" of the scene's directory. The list's
          // "end-terrain" comes next as a token of its own.
          const Clock::time_point terrainStart = Clock::now();
          manager->GetTerrain().Load(file, name);
          LogTime("Terrain loaded", terrainStart);
        } else if (token == "using-template") {
          gProgressScheme.NextElement();
          char internal[kTokenSize + 1] = {}, stamp[kTokenSize + 1] = {};
          int32_t type = 0, version = 0;
          file.Scanf("%s %d %d %s", internal, &type, &version, stamp);
          // Without a template manager the slot is -1, so each template line is logged as not
          // found and the reading goes on.
          const int32_t slot = gTemplateManager ? gTemplateManager->FindTemplateByName(internal) : -1;
          if (slot < 0) {
            gConsole->print(1, "ERROR: Cannot load template (file not found). Internal name: %s", internal);
          } else {
            const Clock::time_point loadStart = Clock::now();
            CBaseTemplate* tmpl = gTemplateManager->GetTemplate(slot);
            templateSeconds += SecondsSince(loadStart);
            if (tmpl) {
              char display[256];
              tmpl->GetTemplateName(display, sizeof display);
              if (static_cast<int32_t>(tmpl->GetType()) != type) {
                gConsole->print(2,
                                "Warning: New version of template %s (internal name: %s) is of incompatible "
                                "type with version used in scene",
                                display, internal);
              } else if (tmpl->Version != version) {
                gConsole->print(2,
                                "Warning: Currently used version of template %s (internal name: %s) is %d. "
                                "Scene used version %d. Editor will apply currently used version of template "
                                "to all its instances.",
                                display, internal, tmpl->Version, version);
              }
              // Kept even after a warning about its type or version. The list protects the file's
              // templates from the unload that runs before the first object's variables are read,
              // when few objects use them yet.
              named.push_back(tmpl);
            }
          }
          if (templateCount > 0) {
            // Templates fill the first quarter of the bar: with 8 declared, the third line has
            // templatesRead at 2 and shows 2 * 25 / 8 = 6. The minimum holds it at 25 when the
            // file has more than it declares, and kMaxCount keeps the product within 32 bits.
            const int32_t percent = std::min(templatesRead, templateCount) * 25 / templateCount;
            if (percent != shownPercent) gConsole->ShowProgress(static_cast<float>(shownPercent = percent));
          }
          ++templatesRead;
        } else if (token == "object") {
          // Everything kept per block is reset here, so that a block cut short cannot pass its
          // template name or its object on to the next one.
          inObject = true;
          current = nullptr;
          templateName.clear();
          objectId = 0;
          skippingVariables = false;
          const bool hasId = file.Scanf("%d", &objectId) == 1;
          // The root's block (id 0) is not one of the counted objects.
          if (!hasId || objectId != 0) ++objectBlocks;
          if (!hasId) {
            gConsole->print(1, "Error: object without its id in the scene file; its block is skipped.");
            // With inObject false, the block's own keywords no longer match their branches and
            // reach the skipping branch further down, which drops line after line until the end
            // word. The other failures below use the same pair of settings.
            inObject = false;
            skippingVariables = true;
          } else if (objectId < 0 || objectId > CObjectManager::kMaxObjectId) {
            gConsole->print(1,
                            "Error: object id %d in the scene file is outside 0..%d; its block is skipped.",
                            objectId, CObjectManager::kMaxObjectId);
            inObject = false;
            skippingVariables = true;
          } else if (objectId == 0) {
            // The root exists already, so its variables are read straight into it without a parent
            // line.
            current = manager->GetRoot();
          } else if (manager->FindObjectByID(objectId)) {
            gConsole->print(2, "Warning. Object with id= '%d', already exist.", objectId);
            // The object is still created under this id; the pass after the read sorts the clash
            // out. Until then FindObjectByID cannot tell the two apart, so a child line naming the
            // id may mean either.
            duplicates = true;
          }
        } else if (inObject && token == "based-on-template") {
          ReadToken(file, templateName);
        } else if (inObject && token == "parent") {
          int32_t parentId = 0;
          file.Scanf("%d", &parentId);
          // Only objects already made can be found, which is why a parent has to stand before its
          // children in the file.
          CBaseObject* parent = manager->FindObjectByID(parentId);
          if (!parent) {
            gConsole->print(1, "Error: object %d names a missing parent %d; linked to the scene root.",
                            objectId, parentId);
            parent = manager->GetRoot();
          }
          // The id may be taken by now: the root's 0, or an object made by an earlier parent line of
          // this block. The new object then takes a free id with the duplicates.
          if (manager->FindObjectByID(objectId)) duplicates = true;
          // The object is created at its parent line, so "based-on-template" has to come before
          // "parent", as SaveScene writes them.
          current = manager->CreateObjectFromTemplateName(templateName.c_str(), parent);
          if (current) {
            current->SetId(objectId);
          } else {
            gConsole->print(1, "Error: object %d of template '%s' could not be created.", objectId,
                            templateName.c_str());
            inObject = false;
            skippingVariables = true;
          }
        } else if (inObject && token == "variables") {
          // The first variables block marks the end of the template list. The unload runs once,
          // here, and spares what the file has named, so templates left over from earlier scenes
          // make room before the bulk of the objects is read.
          if (!objectsStarted) {
            objectsStarted = true;
            UnloadUnusedTemplates(&named);
            gConsole->print("Loading objects...");
            gProgressScheme.StartBlock(PB_OBJECTS, objectCount);
          }
          gProgressScheme.NextElement();
          if (!current) {
            gConsole->print(
                1, "Error: object %d has no parent line in the scene file; its variables are skipped.",
                objectId);
            inObject = false;
            skippingVariables = true;
            SkipLine(file);
          } else {
            if (!current->GetPropertyList()->Read(current, file))
              gConsole->print(1, "Error: scene file ends inside the variables of object %d.", objectId);
            if (current->HasExtraSavegameData()) {
              char tag[5];
              IdTag(current->id, tag);
              extra.BeginChunk(tag);
              // An object without a chunk of its own in the data file keeps the state its
              // variables gave it. The chunk is still ended, to match BeginChunk.
              if (!extra.IsGroupMissing()) current->SerializeExtraSavegameData(extra);
              extra.EndChunk(tag);
            }
            ++objectsRead;
            // The console hears of whole percents only, not of every object.
            const int32_t percent =
                objectCount > 0 ? 25 + std::min(objectsRead, objectCount) * 25 / objectCount : 50;
            if (percent != shownPercent) gConsole->ShowProgress(static_cast<float>(shownPercent = percent));
            // Location and properties are brought up to date after both the variables and the
            // extra data are in, since either may change what they are worked out from.
            current->UpdateLocation(true, true);
            current->UpdateProperties();
          }
        } else if (token == "settings") {
          // The groups' reader consumes the "end-settings"; without settings groups the block is skipped.
          if (gFeelManager) {
            gFeelManager->ReadGroups(file);
          } else {
            while (ReadToken(file, token) && token != "end-settings") {
            }
          }
        } else if (token == "layer") {
          char layerName[kTokenSize + 1] = {};
          int32_t hidden = 0, frozen = 0, third = 1;
          if (file.Scanf("%s %d %d %d", layerName, &hidden, &frozen, &third) != 4) {
            gConsole->print(1, "Error: damaged layer line '%s' in the scene file.", layerName);
          } else {
            // The first layer is there from the start as index 0 and is not added again. Case is
            // ignored because SaveScene writes it as "Default".
            const int32_t index = strcasecmp(layerName, "default") == 0 ? 0 : manager->AddLayer(layerName);
            manager->SetLayerHidden(index, hidden != 0);
            manager->SetLayerFrozen(index, frozen != 0);
            manager->SetLayerThirdFlag(index, third != 0 ? 0 : 1);
          }
        } else if (token == "camera") {
          ReadEditorCamera(file, IsChangeRunning());
        } else if (token == "Freespace-map-defined") {
          // "freespacemap.data" of the scene's directory.
          gProgressScheme.StartBlock(PB_FSMAP, 0);
          const Clock::time_point mapStart = Clock::now();
          if (CSceneWorldHooks* world = GetSceneWorldHooks()) world->LoadFreeSpaceMap(*manager, name);
          LogTime("FSM loaded", mapStart);
        } else if (token == "AI-map-defined") {
          // "aimap.data" of the scene's directory.
          if (CSceneWorldHooks* world = GetSceneWorldHooks()) world->LoadAIMap(*manager, name);
        } else if (token == "end-terrain" || token == "cameras" || token == "end-cameras") {
          // The terrain list's end and the camera section's brackets carry nothing.
        } else if (skippingVariables) {
          // The file's main keywords are tested before this branch, so a skipped block that lacks
          // its end word does not swallow what follows: the next "object" line is still recognised
          // and ends the skipping.
          if (token == CPropertyList::kEndWord) skippingVariables = false;
          SkipLine(file);
        } else if (token == "variables") {
          gConsole->print(
              2, "Warning: variables outside an object in the scene file; skipped up to end-variables.");
          skippingVariables = true;
          SkipLine(file);
        } else {
          gConsole->print(
              2, "Warning: unknown keyword '%.60s' in the scene file; the rest of its line is skipped.",
              token.c_str());
          SkipLine(file);
        }
      }
      // A file that ends before the templates or objects it declares is cut short or damaged: what it
      // held is kept, and the log says how much is missing.
      const int32_t end = file.Tell();
      // templatesRead counts the template lines, whether or not the template was found, so a
      // template missing on disk is not mistaken for a file cut short.
      if (declaredTemplates >= 0 && templatesRead < declaredTemplates) {
        gConsole->print(1, "Error: scene file %s ends at offset %d with %d of the %d templates it declares.",
                        path.c_str(), end, templatesRead, declaredTemplates);
      }
      if (declaredObjects >= 0 && objectBlocks < declaredObjects) {
        gConsole->print(1,
                        "Error: scene file %s ends at offset %d with %d of the %d objects it declares; %d of "
                        "them loaded.",
                        path.c_str(), end, objectBlocks, declaredObjects, objectsRead);
      } else if (declaredObjects >= 0 && objectBlocks > declaredObjects) {
        gConsole->print(2, "Warning: scene file %s holds %d objects where it declares %d; all are read.",
                        path.c_str(), objectBlocks, declaredObjects);
      }
    }
    gConsole->print("Templates loaded in: %.8f", templateSeconds);
  }

  if (accepted) {
    // Only the timed events of objects carried into this scene survive its load.
    gTickScheduler.RemoveNonSwitchingTicks(transferList_);
    // Has to run ahead of the duplicate pass, which draws its new ids from TakeObjectId.
    manager->GenerateObjectId();
    if (duplicates) {
      // The object met first in depth-first order keeps the id; every later one takes a new id.
      std::vector<int32_t> seen;
      for (CBaseObject* object : AllObjects()) {
        // `seen` is kept sorted so that the search can halve it. With ids 5, 3, 5 it grows to {5}
        // and then {3, 5}; the third object finds its 5 taken and gets a new id.
        const auto at = std::lower_bound(seen.begin(), seen.end(), object->id);
        if (at != seen.end() && *at == object->id) {
          gConsole->print(3, "Found object %s with duplicated ID", object->Name);
          object->SetId(CObjectManager::TakeObjectId());
        } else {
          seen.insert(at, object->id);
        }
      }
    }
    // Taken after the renumbering and before any group is expanded, so objects that the expansion
    // adds are not expanded or updated by these two loops. All groups are expanded before the
    // first object is updated.
    const std::vector<CBaseObject*> objects = AllObjects();
    for (CBaseObject* object : objects)
      if (object != manager->GetRoot()) object->ExpandGroupTemplate();
    for (CBaseObject* object : objects) object->UpdateProperties();
    gConsole->print("Initializing data");
    UpdateTerrainBounds(manager->GetTerrain());
  } else {
    currentScenePath_.clear();
    // What was read so far is dropped as a whole. The new manager with its bare root gives the
    // steps below, and FinishLoad after them, a scene to work on.
    delete manager;
    manager = new CObjectManager();
    manager->CreateSceneRoot();
  }
  manager->BuildNameIndex();
  gConsole->print("Scene loaded in %.2f s", SecondsSince(start));
  gConsole->PopStateString();
  gConsole->EndProgress();
  gConsole->AutoShow(false);
  manager->CompileSectors(false);
  manager->GenerateObjectId();
  file.Close();
  extra.Close();
  return accepted;
}

// Kinds 0, 1 and 4 give the scene a new id and make the path the current one; 0 and 1 also write
// the scene's own templates, 1 only those not up to date. Kind 4 writes the "scb" file. Kind 3,
// the autosave, leaves the id and the current path as they are, so that play goes on in the scene
// it came from.
bool CSceneLoader::SaveScene(const char* path, int kind) {
  gConsole->AutoShow(true);
  gConsole->BeginProgress("Saving scene");
  gConsole->print("%s", "");
  gConsole->PushStateString("SAVE SCENE");
  gConsole->print("Opening scene %s", path ? path : "");
  // Undoes the console's state string, progress and auto-show set above. Every return from here on
  // goes through it, so that they stay paired.
  auto finish = [](bool result) {
    gConsole->PopStateString();
    gConsole->EndProgress();
    gConsole->AutoShow(false);
    return result;
  };
  // Once IsInsideMounts has passed, gFileSystem is known not to be null; the code below relies on
  // that and does not test it again.
  if (!gObjectManager || !IsSafeScenePath(path) || !IsInsideMounts(path)) {
    gConsole->print(1,
                    "Error: cannot save scene '%s' (no scene, or a path absolute, with '..' or outside "
                    "the mounts).",
                    path ? path : "");
    return finish(false);
  }
  CObjectManager* manager = gObjectManager;
  const std::string work = kind == 3 ? kAutosavePath : path;
  gFileSystem->CreateFileDirectories(work.c_str(), nullptr, nullptr);
  // The old text file goes to the backup first.
  if (gFileSystem->FileExists("scene", "sce", work.c_str())) {
    const std::string backup = work + "\\scene";
    gFileSystem->CopyFile("scene", "sce", work.c_str(), backup.c_str(), "sce", "backup", false, false);
  }
  for (const char* folder : {"objlst_templates", "lightmaps", "cutscenes"})
    gFileSystem->CreateFileDirectories(folder, nullptr, work.c_str());

  const char* extension = kind == 4 ? "scb" : "sce";
  COutputFile file;
  if (!file.Open("scene", 0, extension, path)) {
    gConsole->print(1, "Error: cannot open the scene file of %s for writing.", path);
    return finish(false);
  }
  ChunkSaver extra;
  extra.Open(ChunkSaver::MODE_WRITE, "scene", "dat", path);

  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  file.Printf("scene\n; file %s\n", path);
  file.Printf("; version %.1f\n; date %d-%d-%d %d:%d\n", 0.5, local.tm_year + 1900, local.tm_mon + 1,
              local.tm_mday, local.tm_hour, local.tm_min);
  file.Printf("; user %s\n", UserName().c_str());
  if (kind == 0 || kind == 1 || kind == 4) {
    char id[64];
    // Each of the six parts is padded to four digits, so the id has 24 characters for a four-digit
    // year and minute 7 appears as 0007. Two saves within the same second get the same id.
    std::snprintf(id, sizeof id, "%04d%04d%04d%04d%04d%04d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    manager->SetSceneId(id);
    file.Printf("%s %s\n", "scene-id", manager->GetSceneId());
  }
  const std::vector<CBaseObject*> objects = AllObjects();
  // The root is left out because every new manager makes its own, and group members because
  // ExpandGroupTemplate brings them back on load. The same test serves the count and the writing
  // loop, so "object-count" agrees with the blocks that follow.
  auto written = [manager](const CBaseObject* object) {
    return object != manager->GetRoot() && !(object->stateFlags & CBaseObject::STATE_GROUP_MEMBER);
  };
  const int32_t objectCount = static_cast<int32_t>(std::count_if(objects.begin(), objects.end(), written));
  file.Printf("%s %d\n", "object-count", objectCount);
  file.Printf("%s %d\n", "Format-version", 2);
  // Collected before anything is printed, since "template-count" has to precede the template
  // lines. Loaded templates without a reference are not named in the file.
  std::vector<CBaseTemplate*> used;
  if (gTemplateManager) {
    int32_t cursor = 0;
    while (CBaseTemplate* tmpl = gTemplateManager->NextLoadedTemplate(cursor))
      if (tmpl->GetReferenceCount() != 0) used.push_back(tmpl);
  }
  file.Printf("template-count %d\n", static_cast<int>(used.size()));
  for (CBaseTemplate* tmpl : used) {
    // The load scans four fields from this line. An empty stamp would make it take the next line's
    // first word as the fourth, so a fixed word is written in its place.
    const char* stamp = tmpl->GetTimeStampText();
    file.Printf("using-template %s %d %d %s\n", tmpl->Name, static_cast<int>(tmpl->GetType()), tmpl->Version,
                stamp && *stamp ? stamp : CBaseTemplate::kNoTimeStamp);
  }
  gConsole->print("Saving terrain");
  // "terrain.data" goes beside the text file.
  file.Printf("terrain\n");
  manager->GetTerrain().SaveTileTemplates(file, path);
  file.Printf("end-terrain\n");
  gConsole->print("Saving freespace map");
  // "freespacemap.data" goes beside the text file.
  if (CSceneWorldHooks* world = GetSceneWorldHooks()) world->SaveFreeSpaceMap(*manager, path);
  file.Printf("Freespace-map-defined\n");
  gConsole->print("Saving AI map");
  // "aimap.data" goes beside the text file.
  if (CSceneWorldHooks* world = GetSceneWorldHooks()) world->SaveAIMap(*manager, path);
  file.Printf("AI-map-defined\n");
  for (int32_t i = 0; i < manager->GetLayerCount(); ++i) {
    const CObjectManager::CLayer* layer = manager->GetLayer(i);
    file.Printf("layer %s %d %d %d\n", i == 0 ? "Default" : layer->name.c_str(), layer->flags[0] ? 1 : 0,
                layer->flags[1] ? 1 : 0, layer->flags[2] ? 1 : 0);
  }
  gConsole->print("Saving objects");
  int32_t objectsWritten = 0;
  for (CBaseObject* object : objects) {
    if (!written(object)) continue;
    file.Printf("object %d\n", object->id);
    if (object->baseTemplate) file.Printf("  based-on-template %s\n", object->baseTemplate->Name);
    file.Printf("  parent %d\n", object->belongsTo ? object->belongsTo->id : 0);
    file.Printf("  variables\n");
    object->GetPropertyList()->Write(object, file);
    file.Printf("  end-variables\n");
    if (object->HasExtraSavegameData()) {
      char tag[5];
      IdTag(object->id, tag);
      extra.BeginChunk(tag);
      object->SerializeExtraSavegameData(extra);
      extra.EndChunk(tag);
    }
    ++objectsWritten;
    // Moves the bar only when the whole percent changes: with 250 objects, 2 * 100 / 250 is 0 and
    // 3 * 100 / 250 is 1, so the third object is the first to show. The divisor cannot be 0 here,
    // because every object written was also counted.
    if (objectsWritten * 100 / objectCount != (objectsWritten - 1) * 100 / objectCount)
      gConsole->ShowProgress(objectsWritten, objectCount);
  }
  file.Printf("\n\ncameras\n");
  WriteCameraTable(file);
  file.Printf("end-cameras\n");
  file.Printf("settings\n");
  if (gFeelManager) gFeelManager->WriteScope(file, kSceneScope);
  file.Printf("end-settings\n");

  gConsole->print("Copying lightmaps");
  // There is nothing to copy without a current scene, or when a scene is saved over itself. An
  // autosave goes without lightmaps, since restoring it takes them from the current scene's
  // folder; it still gets the scripts below.
  if (kind != 3 && !currentScenePath_.empty() && !EqualNoCase(currentScenePath_, work)) {
    for (const char* folder : {"lightmaps", "cutscenes"}) {
      if (gFileSystem->FileExists(folder, nullptr, currentScenePath_.c_str()))
        gFileSystem->CopyFile(folder, nullptr, currentScenePath_.c_str(), folder, nullptr, work.c_str(), true,
                              true);
    }
  }
  gConsole->print("Copying scripts");
  if (!currentScenePath_.empty() && !EqualNoCase(currentScenePath_, work) &&
      gFileSystem->FileExists("_local", "lua", currentScenePath_.c_str()))
    gFileSystem->CopyFile("_local", "lua", currentScenePath_.c_str(), "_local", "lua", work.c_str(), false,
                          false);
  // Must follow the copies, which read from the old path. Set any earlier, source and target would
  // compare equal and nothing would be copied.
  if (kind == 0 || kind == 1 || kind == 4) currentScenePath_ = path;

  if (kind == 0 || kind == 1) {
    gConsole->print("Saving XSI/XS/OBJLST templates");
    // The templates are written before the unused files are removed, so that the clean-up judges
    // the folder with the new files and paths in place.
    WriteOwnTemplates(path, kind, used, objectCount);
    const Clock::time_point start = Clock::now();
    RemoveUnusedTemplateFiles(path);
    LogTime("Deleting unused objlst files", start);
  }
  const bool closed = file.Close();
  extra.Close();
  if (!closed) {
    gConsole->print(1, "Error: the scene file of %s could not be written; the old one is kept.", path);
    return finish(false);
  }
  gConsole->print("Scene saved successfully");
  return finish(true);
}

// Writes only used templates that are temporary and have a file, each as "<name>.tmpdata" in the
// scene's folder, and points them to it; the others keep their place. A template that cannot be
// written is logged and the rest go on.
void CSceneLoader::WriteOwnTemplates(const char* path, int kind, const std::vector<CBaseTemplate*>& used,
                                     int32_t objectCount) {
  const std::string folder = std::string(path) + "\\objlst_templates";
  const int32_t total = objectCount + static_cast<int32_t>(used.size());
  // The progress goes on where the objects ended: with 300 objects and 20 templates, the first
  // template counts as 301 of 320.
  int32_t done = objectCount;
  // File names are found without regard to case: two names that differ only in case share one file.
  std::set<std::string> written;
  for (CBaseTemplate* tmpl : used) {
    ++done;
    if (!tmpl->IsTemporary() || !tmpl->HasFile()) continue;
    // The insert is part of the test: for "Rock" and "rock" the first one met gets the file and
    // the second is refused. The name check runs first, so an unusable name never enters the set.
    if (!IsPlainFileName(tmpl->Name) || !written.insert(Lower(tmpl->Name)).second) {
      gConsole->print(1,
                      "Error: template %s has a name that cannot name a file of its own; it is not written.",
                      tmpl->Name);
      continue;
    }
    const std::string target = folder + "\\" + tmpl->Name + ".tmpdata";
    // Copied before SetFilePath replaces it, so that a failed write can put it back. The new path
    // is set ahead of WriteData, which takes no path of its own.
    const std::string previous = tmpl->GetFilePath();
    tmpl->SetFilePath(target.c_str());
    // Kind 1 keeps a file that is there and up to date.
    if (kind == 1 && tmpl->GetSaved() != 0 && gFileSystem->FileExists(target.c_str(), nullptr, nullptr))
      continue;
    tmpl->WriteData();
    if (!gFileSystem->FileExists(target.c_str(), nullptr, nullptr)) {
      gConsole->print(1, "Error: template %s could not be written to %s; it keeps its file %s.", tmpl->Name,
                      target.c_str(), previous.c_str());
      tmpl->SetFilePath(previous.c_str());
      continue;
    }
    tmpl->SetSaved(1);
    if (total > 0) gConsole->ShowProgress(done, total);
  }
}

// Refuses names that would address something other than one file in the folder: a separator leads
// elsewhere, "*" and "?" can match several files, and "." and ".." are folders.
bool CSceneLoader::IsPlainFileName(const char* name) {
  if (!name || !*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  return std::strpbrk(name, "\\/*?") == nullptr;
}

// Works in three steps: it notes the template slots whose files lie in the folder, deletes the
// files that no loaded template accounts for, then removes the slots of the deleted files. Slots
// without a loaded template do not protect their file.
void CSceneLoader::RemoveUnusedTemplateFiles(const char* path) {
  if (!gTemplateManager) return;
  std::string folder = std::string(path) + "\\objlst_templates";
  std::replace(folder.begin(), folder.end(), '/', '\\');
  // Only the templates whose files lie in this folder keep a file alive there: a global template of the
  // same name does not. A loaded one keeps its own file, its group file and every file of its name.
  std::map<std::string, int32_t> own;
  std::set<std::string> kept;
  // Answers whether the file lies directly in the folder and gives its name in lower case:
  // "Rock.tmpdata" becomes "rock.tmpdata". The whole directory part has to match, so a file in a
  // subfolder does not count. Slashes are made alike first, as both kinds occur in paths.
  auto inFolder = [&folder](const char* filePath, std::string& name) {
    if (!filePath) return false;
    std::string file = filePath;
    std::replace(file.begin(), file.end(), '/', '\\');
    const size_t cut = file.find_last_of('\\');
    if (cut == std::string::npos || !EqualNoCase(file.substr(0, cut), folder)) return false;
    name = Lower(file.substr(cut + 1));
    return true;
  };
  for (int32_t i = 0; i < gTemplateManager->GetSlotCount(); ++i) {
    std::string file;
    if (!inFolder(gTemplateManager->GetTemplateFileName(i), file)) continue;
    const bool ready = gTemplateManager->IsTemplateReady(i);
    if (ready) {
      kept.insert(file);
      CBaseTemplate* tmpl = gTemplateManager->GetTemplate(i);
      std::string group;
      if (tmpl && inFolder(tmpl->GetGroupFilePath(), group)) kept.insert(group);
    }
    std::string stem = file;
    // Only the last extension goes: "rock.tmpdata" gives "rock", while "rock.v2.tmpdata" gives
    // "rock.v2". The folder's entries are cut the same way below, so the two can be compared.
    const size_t dot = stem.rfind('.');
    if (dot != std::string::npos) stem.erase(dot);
    // A loaded template wins over a plug of the same name.
    const auto [at, added] = own.emplace(stem, i);
    if (!added && ready && !gTemplateManager->IsTemplateReady(at->second)) at->second = i;
  }
  std::vector<std::string> files;
  {
    // The names are gathered first, and the scope ends the finder before any file is deleted, so
    // that no listing runs over a folder that is changing. A folder that cannot be listed ends the
    // clean-up with nothing removed.
    CFileFinder finder;
    if (!finder.Start(folder.c_str(), nullptr)) return;
    while (const char* entry = finder.Next()) {
      if (!finder.IsDirectory()) files.push_back(entry);
    }
  }
  std::vector<int32_t> removed;
  for (const std::string& entry : files) {
    std::string stem = Lower(entry);
    if (kept.count(stem) != 0) continue;
    const size_t dot = stem.rfind('.');
    if (dot != std::string::npos) stem.erase(dot);
    const auto found = own.find(stem);
    if (found != own.end() && gTemplateManager->IsTemplateReady(found->second)) continue;
    // The number is 1 for a file that belongs to no slot and 0 for one whose template is known but
    // not loaded.
    gConsole->print(3, "Removing unused file %s (%d)", entry.c_str(), found == own.end() ? 1 : 0);
    gFileSystem->KillFile(entry.c_str(), nullptr, folder.c_str(), false);
    // The slot is only noted here, because `own` still refers to slots by index while the
    // remaining files are looked up.
    if (found != own.end()) removed.push_back(found->second);
  }
  std::sort(removed.begin(), removed.end());
  // Two files can share a slot: with "rock.tmpdata" and "rock.bak" both deleted, its index is in
  // the list twice, and RemoveTemplate must be called for it once. Going upwards relies on a
  // removal leaving the indexes of later slots unchanged.
  removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
  for (int32_t index : removed) gTemplateManager->RemoveTemplate(index);
}
