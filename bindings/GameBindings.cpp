// The game object for scripts, CGame (global gGame): makes a user-interface screen current, answers the
// game keys, pauses, takes screenshots and plays cutscenes.

#include "bindings/BindingSupport.h"
#include "bindings/GamePackage.h"
#include "game/Game.h"
#include "script/LuaElement.h"
#include "ui/UserInterfaceScreen.h"

namespace {

using namespace bind;

constexpr const char* kGame = "CGame";
constexpr const char* kScreen = "CLEUserInterfaceScreen";

// ---- CGame ----

int AddInterfaceScreen(lua_State* L) {
  if (!Args(L, 1, {kGame, kScreen, Opt("bool")})) FunctionError(L, "AddInterfaceScreen");
  CGame* game = SelfOf<CGame>(L, "AddInterfaceScreen");
  auto* screen = static_cast<CLEUserInterfaceScreen*>(tolua_getusertype(L, 2, nullptr));
  game->AddInterfaceScreen(screen, tolua_getbool(L, 3, false));
  return 0;
}

int GetCurrentScreen(lua_State* L) {
  if (!Args(L, 1, {kGame})) FunctionError(L, "GetCurrentScreen");
  PushTagged(L, SelfOf<CGame>(L, "GetCurrentScreen")->GetCurrentScreen(), kScreen);
  return 1;
}

int PauseGame(lua_State* L) {
  if (!Args(L, 1, {kGame, "bool", Opt("bool")})) FunctionError(L, "PauseGame");
  SelfOf<CGame>(L, "PauseGame")
      ->PauseGame(tolua_getbool(L, 2, false) ? 1 : 0, tolua_getbool(L, 3, false) ? 1 : 0);
  return 0;
}

int IsGamePaused(lua_State* L) {
  if (!Args(L, 1, {kGame})) FunctionError(L, "IsGamePaused");
  tolua_pushbool(L, SelfOf<CGame>(L, "IsGamePaused")->paused != 0);
  return 1;
}

int MakeScreenShot(lua_State* L) {
  if (!Args(L, 1, {kGame, "bool"})) FunctionError(L, "MakeScreenShot");
  SelfOf<CGame>(L, "MakeScreenShot")->MakeScreenShot(tolua_getbool(L, 2, false));
  return 0;
}

int RenderToBackBufferAndMakeScreenshot(lua_State* L) {
  const char* name = "RenderToBackBufferAndMakeScreenshot";
  if (!Args(L, 1,
            {kGame, Opt("string"), Opt("number"), Opt("number"), Opt("number"), Opt("number"), Opt("number"),
             Opt("number"), Opt("bool")}))
    FunctionError(L, name);
  SelfOf<CGame>(L, name)->RenderToBackBufferAndMakeScreenshot(
      tolua_getstring(L, 2, nullptr), Int(L, 3, 0), Int(L, 4, 0), Float(L, 5, 0), Float(L, 6, 0),
      Float(L, 7, 1), Float(L, 8, 1), tolua_getbool(L, 9, false));
  return 0;
}

template <bool FirstTime>
int GameKeyQuery(lua_State* L) {
  const char* name = FirstTime ? "IsGameKeyFirstTimePressed" : "IsGameKeyPressed";
  if (!Args(L, 1, {kGame, "number"})) FunctionError(L, name);
  bool wentDown = false;
  const bool down = SelfOf<CGame>(L, name)->GetGameKeyState(Int(L, 2, 0), wentDown);
  tolua_pushbool(L, FirstTime ? down && wentDown : down);
  return 1;
}

int PlayCutscene(lua_State* L) {
  if (!Args(L, 1, {kGame, "string", Opt("CBaseObject")})) FunctionError(L, "PlayCutscene");
  auto* caller = static_cast<CBaseObject*>(tolua_getusertype(L, 3, nullptr));
  SelfOf<CGame>(L, "PlayCutscene")->PlayCutscene(tolua_getstring(L, 2, nullptr), caller);
  return 0;
}

int IsCutsceneActive(lua_State* L) {
  if (!Args(L, 1, {kGame})) FunctionError(L, "IsCutsceneActive");
  tolua_pushbool(L, SelfOf<CGame>(L, "IsCutsceneActive")->IsCutsceneActive());
  return 1;
}

template <void (CGame::*kCall)()>
int GameCommand(lua_State* L, const char* name) {
  if (!Args(L, 1, {kGame})) FunctionError(L, name);
  (SelfOf<CGame>(L, name)->*kCall)();
  return 0;
}

int SkipCutscene(lua_State* L) {
  return GameCommand<&CGame::SkipCutscene>(L, "SkipCutscene");
}
int CutsceneCameraOn(lua_State* L) {
  return GameCommand<&CGame::CutsceneCameraOn>(L, "CutsceneCameraOn");
}
int CutsceneCameraOff(lua_State* L) {
  return GameCommand<&CGame::CutsceneCameraOff>(L, "CutsceneCameraOff");
}

int DisableCutsceneCharactersInScene(lua_State* L) {
  if (!Args(L, 1, {kGame})) FunctionError(L, "DisableCutsceneCharactersInScene");
  SelfOf<CGame>(L, "DisableCutsceneCharactersInScene")->DisableCutsceneCharactersInScene();
  return 0;
}

int GetCurrentFrame(lua_State* L) {
  tolua_pushnumber(L, static_cast<double>(SelfOf<CGame>(L, "CurrentFrame")->CurrentFrame));
  return 1;
}

int GetCurrentFrameElapsedTime(lua_State* L) {
  tolua_pushnumber(L, SelfOf<CGame>(L, "CurrentFrameElapsedTime")->CurrentFrameElapsedTime);
  return 1;
}

int GetGame(lua_State* L) {
  tolua_pushusertype(L, &gGame, tolua_tag(L, kGame));
  return 1;
}

}  // namespace

void game_package::OpenGame(lua_State* L) {
  tolua_cclass(L, kGame, "");
  tolua_tablevar(L, kGame, "CurrentFrameElapsedTime", GetCurrentFrameElapsedTime, nullptr);
  tolua_tablevar(L, kGame, "CurrentFrame", GetCurrentFrame, nullptr);
  tolua_function(L, kGame, "PauseGame", PauseGame);
  tolua_function(L, kGame, "IsGamePaused", IsGamePaused);
  tolua_function(L, kGame, "MakeScreenShot", MakeScreenShot);
  tolua_function(L, kGame, "RenderToBackBufferAndMakeScreenshot", RenderToBackBufferAndMakeScreenshot);
  tolua_function(L, kGame, "AddInterfaceScreen", AddInterfaceScreen);
  tolua_function(L, kGame, "GetCurrentScreen", GetCurrentScreen);
  tolua_function(L, kGame, "IsGameKeyFirstTimePressed", GameKeyQuery<true>);
  tolua_function(L, kGame, "IsGameKeyPressed", GameKeyQuery<false>);
  tolua_function(L, kGame, "DisableCutsceneCharactersInScene", DisableCutsceneCharactersInScene);
  tolua_function(L, kGame, "PlayCutscene", PlayCutscene);
  tolua_function(L, kGame, "SkipCutscene", SkipCutscene);
  tolua_function(L, kGame, "IsCutsceneActive", IsCutsceneActive);
  tolua_function(L, kGame, "CutsceneCameraOn", CutsceneCameraOn);
  tolua_function(L, kGame, "CutsceneCameraOff", CutsceneCameraOff);
  tolua_globalvar(L, "gGame", GetGame, nullptr);
}
