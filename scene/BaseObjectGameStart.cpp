// The object and its template: applying edited properties, the group expansion of group templates,
// whether the object needs the per-frame update, and the phases of the game start.

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "core/reflection/PropertyList.h"
#include "core/storage/ChunkSaver.h"
#include "core/storage/InputFile.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/templates/BaseTemplate.h"
#include "scene/templates/TemplateManager.h"
#include "script/LuaSystem.h"
#include "script/ScriptEvents.h"

namespace {

// The longest word of a group file that is taken as it stands; a longer one is cut.
constexpr size_t kGroupWordSize = 255;

// The class list (" A B ") holds the word.
bool ClassListHas(const CDynamicString& classes, const char* word) {
  const std::string list = classes.c_str();
  return list.find(std::string(" ") + word + " ") != std::string::npos;
}

}  // namespace

void CBaseObject::UpdateProperties() {
  CItem::UpdateProperties();
  // A read name fills its field without a terminator when it is longer: it is cut to 59 characters.
  Name[kMaxNameLength] = '\0';
  // The name is made safe before it is indexed, so that "a b" and "a_b" meet in the index.
  for (char* c = Name; *c; ++c) {
    if (*c == ' ' || *c == '.' || *c == '?') *c = '_';
  }
  CObjectManager* manager = gObjectManager;
  if (manager) manager->AddToNameIndex(this);
  const int32_t layers = manager ? manager->GetLayerCount() : 1;
  if (Layer < 0) Layer = 0;
  if (Layer >= layers) Layer = layers - 1;
  if (!IsSelected() && baseTemplate) drawColour = baseTemplate->Wireframe_color;
  if (Frozen) Select(SELMODE_UNSELECT);
  if (manager && (manager->GetLayerFlag2(Layer) || manager->IsFilteredByType(this))) Select(SELMODE_UNSELECT);
  for (float* angle : {&Rotation.x, &Rotation.y, &Rotation.z}) {
    float turned = std::fmod(*angle + 360.0f, 360.0f);
    // Angles below -360 still land in [0, 360).
    if (turned < 0.0f) turned += 360.0f;
    *angle = turned;
  }
  RebuildRenderData(false);
}

void CBaseObject::ExpandGroupTemplate() {
  const char* groupPath = baseTemplate ? baseTemplate->GetGroupFilePath() : nullptr;
  // Savegames restore group members themselves.
  if (!groupPath || gChunkSaver.GetMode() != ChunkSaver::MODE_CLOSED) return;
  stateFlags |= STATE_GROUP_EXPANDED;
  CInputFile file;
  if (!file.Open(groupPath, 0)) {
    gConsole->print(1, "Couldn't open the group file %s of template %s.", groupPath, baseTemplate->Name);
    return;
  }
  int32_t number = 0;
  std::string word;
  while (!file.IsEof() && file.ReadWord(word)) {
    if (strcasecmp(word.c_str(), "based-on-template") != 0) continue;
    if (!file.ReadWord(word)) break;
    if (word.size() > kGroupWordSize) word.resize(kGroupWordSize);
    const int32_t slot = gTemplateManager ? gTemplateManager->FindTemplateByName(word.c_str()) : -1;
    CBaseTemplate* memberTemplate = slot >= 0 ? gTemplateManager->GetTemplate(slot) : nullptr;
    if (!memberTemplate) {
      gConsole->print(1, "Couldn't find a template '%s' which is a part of Group Template.", word.c_str());
      return;
    }
    CBaseObject* member = memberTemplate->CreateObject();
    if (!member) return;
    member->stateFlags |= STATE_GROUP_MEMBER;
    member->GetPropertyList()->Read(member, file);
    char name[kNameSize + 16];
    std::snprintf(name, sizeof name, "%s+%d", Name, number++);
    const size_t length = strnlen(name, kMaxNameLength);
    std::memcpy(member->Name, name, length);
    member->Name[length] = '\0';
    AddChild(member);
    member->UpdateLocation(true, true);
    member->UpdateProperties();
  }
}

bool CBaseObject::NeedsUpdate() const {
  if (baseTemplate && !baseTemplate->Object_class.IsEmpty()) return true;
  if (baseTemplate && !baseTemplate->LUA_class.IsEmpty()) return true;
  if (!Object_class_modifier.IsEmpty() || !CurrentClass.IsEmpty()) return true;
  if (IsUsable()) return true;
  if (baseTemplate && baseTemplate->Object_targetable) return true;
  return !LUA_initializer.IsEmpty();
}

void CBaseObject::GameStart(CGameTime startTime, int32_t phase, bool flag) {
  CObjectManager* manager = gObjectManager;
  switch (phase) {
    case -3:
      if (!manager) return;
      if (NeedsUpdate()) manager->AddObjectToUpdateList(this);
      if (IsUsable()) manager->AddObjectToUsableList(this);
      if (baseTemplate && baseTemplate->Object_targetable) manager->AddObjectToTargetableList(this);
      return;
    case 1:
      if (!ClassListHas(CurrentClass, "NoPhysics") && !ClassListHas(CurrentClass, "CutsceneOnly"))
        CreatePhysics(0);
      visibilityFrame = 0;
      visibilityAnswer = 0;
      return;
    case 0: {
      // An object carried over from the previous level leaves the old level's grid cells.
      if (flag && manager) manager->GetTerrain().UnregisterObject(this);
      for (CObjectBlendChannel& channel : blend.channels) channel.active = 0;
      fade.Reset();
      if (!flag) {
        CurrentClass.Clear();
        if (baseTemplate && !baseTemplate->Object_class.IsEmpty())
          CurrentClass.Set((std::string(" ") + baseTemplate->Object_class.c_str() + " ").c_str());
        if (!Object_class_modifier.IsEmpty()) ModifyClass(Object_class_modifier.c_str());
      }
      // A restarted object's methods that the script time limit stopped are called again.
      gLua.ResumeCalls(this);
      GameFrame().BeginCounter(CGameFrame::COUNTER_LUA);
      RaiseObjectEvent<SCRIPT_EVENT_GAME_START>(this, flag);
      GameFrame().EndCounter(CGameFrame::COUNTER_LUA);
      return;
    }
    default:
      return;
  }
}

void CBaseObject::OnSwitchLevel(const char* levelName) {
  GameFrame().BeginCounter(CGameFrame::COUNTER_LUA);
  RaiseObjectEvent<SCRIPT_EVENT_ON_SWITCH_LEVEL>(this, levelName ? levelName : "");
  GameFrame().EndCounter(CGameFrame::COUNTER_LUA);
}
