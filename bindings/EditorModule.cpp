// The Editor module of the editor start-up mode: message boxes and the editor's script commands (scenes,
// templates, speech cutscenes).

#include "bindings/BindingSupport.h"
#include "bindings/ScriptPackages.h"
#include "core/log/Console.h"
#include "cutscene/SpeechTexts.h"
#include "platform/window/MessageBox.h"
#include "scene/ObjectManager.h"
#include "scene/loader/SceneLoader.h"
#include "scene/templates/BaseTemplate.h"
#include "scene/templates/TemplateManager.h"

namespace {

using namespace bind;

constexpr CConstant kConstants[] = {
    {"MB_OK", 0},          {"MB_OKCANCEL", 1}, {"MB_RETRYCANCEL", 5}, {"MB_YESNO", 4},
    {"MB_YESNOCANCEL", 3}, {"IDABORT", 3},     {"IDCANCEL", 2},       {"IDIGNORE", 5},
    {"IDNO", 7},           {"IDOK", 1},        {"IDRETRY", 4},        {"IDYES", 6},
};

// MessageBox (text, optional caption, optional box type defaulting to 1) -> the button pressed.
int MessageBox(lua_State* L) {
  if (!Args(L, 1, {"string", Opt("string"), Opt("number")})) FunctionError(L, "MessageBox");
  const char* text = tolua_getstring(L, 1, nullptr);
  const char* caption = tolua_getstring(L, 2, "Quillmere Editor Script");
  const int type = Int(L, 3, 1);
  tolua_pushnumber(
      L, platform::ShowMessageBox(text ? text : "", caption ? caption : "", static_cast<uint32_t>(type)));
  return 1;
}

// Editor commands that do nothing in this program; their arguments are still checked.
int RedrawAllViewports(lua_State* L) {
  if (!Args(L, 1, {})) FunctionError(L, "RedrawAllViewports");
  return 0;
}

int Debug(lua_State* L) {
  if (!Args(L, 1, {Opt("string")})) FunctionError(L, "Debug");
  return 0;
}

int ObjectProperties(lua_State* L) {
  if (!Args(L, 1, {"CBaseObject"})) FunctionError(L, "ObjectProperties");
  return 0;
}

int Properties(lua_State* L) {
  if (!Args(L, 1, {"string"})) FunctionError(L, "Properties");
  return 0;
}

// AutoFillAnimations (template name): loads the named template and writes its file back. The editor's
// animation auto-fill itself has nothing to fill here. A name no template has does nothing.
int AutoFillAnimations(lua_State* L) {
  if (!Args(L, 1, {"string"})) FunctionError(L, "AutoFillAnimations");
  const char* name = tolua_getstring(L, 1, nullptr);
  if (!gTemplateManager || !name) return 0;
  const int32_t index = gTemplateManager->FindTemplateByName(name);
  if (index < 0) return 0;
  if (CBaseTemplate* loaded = gTemplateManager->GetTemplate(index)) loaded->WriteData();
  return 0;
}

int RemoveEditorObjects(lua_State* L) {
  if (!Args(L, 1, {})) FunctionError(L, "RemoveEditorObjects");
  if (gObjectManager) gObjectManager->RemoveEditorObjects();
  return 0;
}

// SaveScene (scene name) and LoadScene (scene name): the scene loader's plain save and load. The loader
// refuses, with a logged line, a name that is absolute, climbs out with ".." or lies in no mount.
int SaveScene(lua_State* L) {
  if (!Args(L, 1, {"string"})) FunctionError(L, "SaveScene");
  gSceneLoader.SaveScene(tolua_getstring(L, 1, ""), 0);
  return 0;
}

int LoadScene(lua_State* L) {
  if (!Args(L, 1, {"string"})) FunctionError(L, "LoadScene");
  gSceneLoader.LoadScene(tolua_getstring(L, 1, ""), 0);
  return 0;
}

// CreateSpeechCutscene (sample list, translated text file, cutscene file, mount of the two inputs, mount
// for saving): builds the cutscene of speech lines; the line names the fourth argument.
int CreateSpeechCutsceneCommand(lua_State* L) {
  if (!Args(L, 1, {"string", "string", "string", "string", "string"})) FunctionError(L, "CreateSpeechCutscene");
  const char* samples = tolua_getstring(L, 1, "");
  const char* texts = tolua_getstring(L, 2, "");
  const char* cutscene = tolua_getstring(L, 3, "");
  const char* mount = tolua_getstring(L, 4, "");
  const char* saveMount = tolua_getstring(L, 5, "");
  const bool built = CreateSpeechCutscene(samples, texts, mount, cutscene, saveMount);
  if (gConsole)
    gConsole->print(built ? "Speech cutscene %s created." : "Error while creating speech cutscene %s.", mount);
  return 0;
}

}  // namespace

void OpenEditorScriptModule(lua_State* L) {
  tolua_open(L);
  tolua_usertype(L, "CBaseObject");
  tolua_module(L, "Editor");
  for (const CConstant& constant : kConstants) tolua_constant(L, "Editor", constant.name, constant.value);
  tolua_function(L, "Editor", "MessageBox", MessageBox);
  tolua_function(L, "Editor", "AutoFillAnimations", AutoFillAnimations);
  tolua_function(L, "Editor", "RedrawAllViewports", RedrawAllViewports);
  tolua_function(L, "Editor", "Debug", Debug);
  tolua_function(L, "Editor", "ObjectProperties", ObjectProperties);
  tolua_function(L, "Editor", "Properties", Properties);
  tolua_function(L, "Editor", "RemoveEditorObjects", RemoveEditorObjects);
  tolua_function(L, "Editor", "SaveScene", SaveScene);
  tolua_function(L, "Editor", "LoadScene", LoadScene);
  tolua_function(L, "Editor", "CreateSpeechCutscene", CreateSpeechCutsceneCommand);
}

void CloseEditorScriptModule(lua_State* L) {
  lua_pushnil(L);
  lua_setglobal(L, "Editor");
}
