#include "scene/loader/SceneLoader.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "app/log/Console.h"
#include "app/log/ProcessInfo.h"
#include "app/reflection/PropertyList.h"
#include "app/storage/FileSystem.h"
#include "app/storage/InputFile.h"
#include "app/storage/OutputFile.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/SceneIterator.h"
#include "scene/templates/BaseTemplate.h"
#include "scene/templates/TemplateManager.h"

CSceneLoader gSceneLoader;

namespace {

constexpr const char* kDashLine =
    "--------------------------------------------------------------------------";

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string UserName() {
  passwd entry{};
  passwd* found = nullptr;
  char buffer[1024];
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) != 0 || !found) return "";
  return std::string(found->pw_name).substr(0, 255);
}

const char* SceneExtension() {
  return gEngineMode == ENGINE_LOCAL_GAME ? "scb" : "sce";
}

// Skips the rest of the line the reader stands in.
void SkipLine(CInputFile& file) {
  char line[256];
  file.ReadLine(line, sizeof line);
}

}  // namespace

bool CSceneLoader::IsSafeScenePath(const char* path) {
  if (!path || !*path) return false;
  if (path[0] == '/' || path[0] == '\\' || std::strchr(path, ':')) return false;
  std::string component;
  for (const char* p = path;; ++p) {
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

void CSceneLoader::DeleteScene() {
  if (!gObjectManager) return;
  const auto start = std::chrono::steady_clock::now();
  delete gObjectManager;
  gConsole->print("Object manager deleted in  = %.3f sec.", SecondsSince(start));
  gObjectManager = nullptr;
}

bool CSceneLoader::ResetToEmptyScene() {
  DeleteScene();
  auto* manager = new CObjectManager();
  manager->CreateSceneRoot();
  manager->GenerateObjectId();
  currentScenePath_.clear();
  if (gTemplateManager) gTemplateManager->UnloadTemporaryTemplates();
  return true;
}

bool CSceneLoader::LoadScene(const char* name, int kind) {
  gConsole->print("%s", kDashLine);
  gConsole->print("--------- Loading scene %s", name ? name : "");
  gConsole->print("%s", kDashLine);
  if (!IsSafeScenePath(name)) {
    gConsole->print(1, "Error: refused scene path '%s' (absolute or with '..').", name ? name : "");
    return false;
  }
  DeleteScene();
  const bool accepted = ReadSceneFile(name, kind);
  if (!accepted && gTemplateManager) gTemplateManager->UnloadTemporaryTemplates();
  if (kind == 0) currentScenePath_ = accepted ? name : "";
  return accepted;
}

bool CSceneLoader::ReadSceneFile(const char* name, int kind) {
  const auto start = std::chrono::steady_clock::now();
  gConsole->print("Opening scene %s", name);
  auto* manager = new CObjectManager();
  manager->CreateSceneRoot();
  manager->ClearNameIndex();

  CInputFile file;
  bool accepted = false;
  bool duplicates = false;
  if (!file.Open("scene", 0, SceneExtension(), name)) {
    gConsole->print(1, "Error: scene file not found.");
  } else {
    std::string token;
    if (file.ReadWord(token) && token == "scene") {
      accepted = true;
      bool inObject = false;
      bool objectsStarted = false;
      int32_t objectId = 0;
      char templateName[256] = {};
      CBaseObject* current = nullptr;
      while (file.ReadWord(token)) {
        if (token == ";") {
          inObject = false;
          SkipLine(file);
        } else if (token == "scene-id") {
          char id[256] = {};
          file.Scanf("%s", id);
          if (std::strlen(id) >= static_cast<size_t>(CObjectManager::kSceneIdSize))
            gConsole->print(1, "Error: scene id '%s' too long; cut to %d characters.", id,
                            CObjectManager::kSceneIdSize - 1);
          manager->SetSceneId(id);
        } else if (token == "object-count" || token == "template-count" || token == "Format-version") {
          int32_t count = 0;
          file.Scanf("%d", &count);
          if (count < 0) gConsole->print(1, "Error: negative %s %d in scene file.", token.c_str(), count);
        } else if (token == "using-template") {
          char internal[256] = {}, stamp[256] = {};
          int32_t type = 0, version = 0;
          file.Scanf("%s %d %d %s", internal, &type, &version, stamp);
          const int32_t slot = gTemplateManager ? gTemplateManager->FindTemplateByName(internal) : -1;
          if (slot < 0) {
            gConsole->print(1, "ERROR: Cannot load template (file not found). Internal name: %s", internal);
          } else if (CBaseTemplate* tmpl = gTemplateManager->GetTemplate(slot)) {
            char display[256];
            tmpl->GetTemplateName(display, sizeof display);
            if (tmpl->GetType() != type) {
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
          }
        } else if (token == "object") {
          inObject = true;
          current = nullptr;
          templateName[0] = '\0';
          objectId = 0;
          file.Scanf("%d", &objectId);
          if (objectId == 0) {
            current = manager->GetRoot();
          } else if (manager->FindObjectByID(objectId)) {
            gConsole->print(2, "Warning. Object with id= '%d', already exist.", objectId);
            duplicates = true;
          }
        } else if (inObject && token == "based-on-template") {
          file.Scanf("%s", templateName);
        } else if (inObject && token == "parent") {
          int32_t parentId = 0;
          file.Scanf("%d", &parentId);
          CBaseObject* parent = manager->FindObjectByID(parentId);
          current = nullptr;
          if (!parent) {
            gConsole->print(1, "Error: object %d names a missing parent %d; linked to the scene root.",
                            objectId, parentId);
            parent = manager->GetRoot();
          }
          current = manager->CreateObjectFromTemplateName(templateName, parent);
          if (current) {
            current->SetId(objectId);
          } else {
            gConsole->print(1, "Error: object %d of template '%s' could not be created.", objectId,
                            templateName);
            inObject = false;
          }
        } else if (inObject && token == "variables") {
          if (!objectsStarted) {
            objectsStarted = true;
            gConsole->print("Loading objects...");
          }
          if (current) {
            if (!current->GetPropertyList()->Read(current, file))
              gConsole->print(1, "Error: scene file ends inside the variables of object %d.", objectId);
            current->UpdateLocation(true, true);
            current->UpdateProperties();
          }
        } else if (token == "terrain") {
          // The tile-template list: a count and one name per tile template, up to "end-terrain".
          while (file.ReadWord(token) && token != "end-terrain") {
          }
        } else if (token == "cameras" || token == "end-cameras" || token == "Freespace-map-defined" ||
                   token == "AI-map-defined" || token == "settings" || token == "end-settings") {
        } else {
          SkipLine(file);
        }
      }
    }
  }

  if (accepted) {
    manager->GenerateObjectId();
    if (duplicates) {
      // The object met first in depth-first order keeps the id; every later one takes a new id.
      std::vector<int32_t> seen;
      CSceneIterator walk(2);
      while (CBaseObject* object = walk.Next()) {
        const auto at = std::lower_bound(seen.begin(), seen.end(), object->id);
        if (at != seen.end() && *at == object->id) {
          gConsole->print(3, "Found object %s with duplicated ID", object->Name);
          object->SetId(CObjectManager::TakeObjectId());
        } else {
          seen.insert(at, object->id);
        }
      }
    }
    CSceneIterator walk(2);
    std::vector<CBaseObject*> objects;
    while (CBaseObject* object = walk.Next()) objects.push_back(object);
    for (CBaseObject* object : objects)
      if (object != manager->GetRoot()) object->ExpandGroupTemplate();
    for (CBaseObject* object : objects) object->UpdateProperties();
  } else {
    currentScenePath_.clear();
    delete manager;
    manager = new CObjectManager();
    manager->CreateSceneRoot();
  }
  manager->BuildNameIndex();
  gConsole->print("Scene loaded in %.2f s", SecondsSince(start));
  manager->GenerateObjectId();
  return accepted;
}

bool CSceneLoader::SaveScene(const char* path, int kind) {
  gConsole->print("Opening scene %s", path ? path : "");
  if (!gObjectManager || !IsSafeScenePath(path)) {
    gConsole->print(1, "Error: cannot save scene '%s'.", path ? path : "");
    return false;
  }
  CObjectManager* manager = gObjectManager;
  if (gFileSystem) gFileSystem->CreateFileDirectories("scene", kind == 4 ? "scb" : "sce", path);
  COutputFile file;
  if (!file.Open("scene", 0, kind == 4 ? "scb" : "sce", path)) {
    gConsole->print(1, "Error: cannot open the scene file of %s for writing.", path);
    return false;
  }
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  file.Printf("scene\n; file %s\n", path);
  file.Printf("; version %.1f\n; date %d-%d-%d %d:%d\n", 0.5, local.tm_year + 1900, local.tm_mon + 1,
              local.tm_mday, local.tm_hour, local.tm_min);
  file.Printf("; user %s\n", UserName().c_str());
  if (kind == 0 || kind == 1 || kind == 4) {
    char id[32];
    std::snprintf(id, sizeof id, "%04d%04d%04d%04d%04d%04d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    manager->SetSceneId(id);
    file.Printf("%s %s\n", "scene-id", manager->GetSceneId());
  }
  std::vector<CBaseObject*> objects;
  {
    CSceneIterator walk(2);
    while (CBaseObject* object = walk.Next()) objects.push_back(object);
  }
  int32_t written = 0;
  for (CBaseObject* object : objects)
    if (object != manager->GetRoot() && !(object->stateFlags & CBaseObject::STATE_GROUP_MEMBER)) ++written;
  file.Printf("%s %d\n", "object-count", written);
  file.Printf("%s %d\n", "Format-version", 2);
  std::vector<CBaseTemplate*> used;
  if (gTemplateManager) {
    int32_t cursor = 0;
    while (CBaseTemplate* tmpl = gTemplateManager->NextLoadedTemplate(cursor))
      if (tmpl->GetReferenceCount() != 0) used.push_back(tmpl);
  }
  file.Printf("template-count %d\n", static_cast<int>(used.size()));
  for (CBaseTemplate* tmpl : used) {
    const char* stamp = tmpl->GetTimeStampText();
    file.Printf("using-template %s %d %d %s\n", tmpl->Name, tmpl->GetType(), tmpl->Version,
                stamp && *stamp ? stamp : CBaseTemplate::kNoTimeStamp);
  }
  file.Printf("terrain\n\t0\nend-terrain\n");
  file.Printf("Freespace-map-defined\nAI-map-defined\n");
  for (int32_t i = 0; i < manager->GetLayerCount(); ++i) {
    const CObjectManager::CLayer* layer = manager->GetLayer(i);
    file.Printf("layer %s %d %d %d\n", i == 0 ? "Default" : layer->name.c_str(), layer->flags[0] ? 1 : 0,
                layer->flags[1] ? 1 : 0, layer->flags[2] ? 1 : 0);
  }
  for (CBaseObject* object : objects) {
    if (object == manager->GetRoot() || (object->stateFlags & CBaseObject::STATE_GROUP_MEMBER)) continue;
    file.Printf("object %d\n", object->id);
    if (object->baseTemplate) file.Printf("  based-on-template %s\n", object->baseTemplate->Name);
    file.Printf("  parent %d\n", object->belongsTo ? object->belongsTo->id : 0);
    file.Printf("  variables\n");
    object->GetPropertyList()->Write(object, file);
    file.Printf("  end-variables\n");
  }
  file.Printf("\n\ncameras\nend-cameras\nsettings\nend-settings\n");
  if (!file.Close()) {
    gConsole->print(1, "Error: the scene file of %s could not be written; the old one is kept.", path);
    return false;
  }
  if (kind != 3) currentScenePath_ = path;
  gConsole->print("Scene saved successfully");
  return true;
}
