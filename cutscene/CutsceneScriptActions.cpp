/*
 * Runs Lua when the timeline begins one of these two actions: one hands its stored text to the
 * script system, the other calls a stored method on the object that FindTarget returns. Each Begin
 * does nothing while its text is empty or CutsceneInGameMode() is false. Serialize writes the base
 * class's items before the action's own string.
 */
#include "cutscene/CutsceneScriptActions.h"

#include "core/storage/ChunkSaver.h"
#include "cutscene/Cutscene.h"
#include "cutscene/CutsceneProperties.h"
#include "properties/PropertyRegistry.h"
#include "script/LuaSystem.h"

CPropertyList* CCutsceneActionLuaScript::GetPropertyList() const {
  return &GetClassPropertyList(PL_CCutsceneActionLuaScript);
}

void CCutsceneActionLuaScript::SetScript(const char* text) {
  script_ = text ? text : "";
}

void CCutsceneActionLuaScript::Begin(bool) {
  if (script_.empty() || !CutsceneInGameMode()) return;
  // Two characters replace two, so the length never changes: a, backslash, n, b becomes a, CR, LF,
  // b. The change stays in script_, so a later Begin finds nothing left to replace.
  for (size_t i = 0; i + 1 < script_.size(); ++i) {
    if (script_[i] == '\\' && script_[i + 1] == 'n') {
      script_[i] = '\r';
      script_[i + 1] = '\n';
    }
  }
  gLua.DoString(script_.c_str());
}

const char* CCutsceneActionLuaScript::Serialize(ChunkSaver& saver) {
  CCutsceneAction::Serialize(saver);
  saver.SaveString("LSsc", script_);
  return nullptr;
}

CPropertyList* CCutsceneActionLuaObjectScript::GetPropertyList() const {
  return &GetClassPropertyList(PL_CCutsceneActionLuaObjectScript);
}

void CCutsceneActionLuaObjectScript::Begin(bool) {
  CBaseObject* target = FindTarget();
  if (!method_.empty() && target && CutsceneInGameMode()) gLua.CallObjectMethod(target, method_.c_str());
}

const char* CCutsceneActionLuaObjectScript::Serialize(ChunkSaver& saver) {
  CCutsceneObjectAction::Serialize(saver);
  saver.SaveString("LOSs", method_);
  return nullptr;
}

void CCutsceneActionLuaScript::BuildPropertyList(CPropertyList& list) {
  CPropertyListBuilder b(list);
  CUTSCENE_TEXT(b, "Script", CCutsceneActionLuaScript, script_);
}

void CCutsceneActionLuaObjectScript::BuildPropertyList(CPropertyList& list) {
  CPropertyListBuilder b(list);
  CUTSCENE_FIXED_STRING(b, "ObjectName", CCutsceneActionLuaObjectScript, targetName_);
  CUTSCENE_TEXT(b, "Script", CCutsceneActionLuaObjectScript, method_);
}
