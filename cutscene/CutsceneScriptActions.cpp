#include "cutscene/CutsceneScriptActions.h"

#include "core/storage/ChunkSaver.h"
#include "properties/PropertyRegistry.h"
#include "script/LuaSystem.h"

namespace {

// The script system's mode in the game.
constexpr int kGameMode = 0;

bool InGameMode() {
  return gLua.GetStartMode() == kGameMode;
}

// Reads or writes an owned text; an empty text stands for none.
void SaveText(ChunkSaver& saver, const char* tag, std::string& text) {
  saver.SaveString(tag, text);
}

}  // namespace

CPropertyList* CCutsceneActionLuaScript::GetPropertyList() const {
  return &GetClassPropertyList(PL_CCutsceneActionLuaScript);
}

void CCutsceneActionLuaScript::SetScript(const char* text) {
  script_ = text ? text : "";
}

void CCutsceneActionLuaScript::Begin(bool) {
  if (script_.empty() || !InGameMode()) return;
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
  SaveText(saver, "LSsc", script_);
  return nullptr;
}

CPropertyList* CCutsceneActionLuaObjectScript::GetPropertyList() const {
  return &GetClassPropertyList(PL_CCutsceneActionLuaObjectScript);
}

void CCutsceneActionLuaObjectScript::Begin(bool) {
  CBaseObject* target = FindTarget();
  if (!method_.empty() && target && InGameMode()) gLua.CallObjectMethod(target, method_.c_str());
}

const char* CCutsceneActionLuaObjectScript::Serialize(ChunkSaver& saver) {
  CCutsceneObjectAction::Serialize(saver);
  SaveText(saver, "LOSs", method_);
  return nullptr;
}
