// The game object's and the sound engine's script interface as far as the running game needs it:
// CGame (global gGame) makes a user-interface screen current, answers the game keys, pauses and takes
// screenshots; CSoundEngine (global gSoundEngine) plays and stops the music.

#include <cmath>
#include <cstdint>

#include "bindings/BindingSupport.h"
#include "bindings/ScriptPackages.h"
#include "game/Game.h"
#include "script/LuaElement.h"
#include "sound/SoundEngine.h"
#include "ui/UserInterfaceScreen.h"

namespace {

constexpr const char* kGame = "CGame";
constexpr const char* kSound = "CSoundEngine";
constexpr const char* kScreen = "CLEUserInterfaceScreen";

[[noreturn]] void ArgumentError(lua_State* L, const char* name) {
  char message[160];
  std::snprintf(message, sizeof message, "#ferror in function '%s'.", name);
  tolua_error(L, message);
}

// Checks self (of the type) and the argument types from index 2 on (the default flags say which may be
// left out); any surplus argument fails.
void Check(lua_State* L, const char* name, const char* self,
           std::initializer_list<std::pair<int, int>> args) {
  bool ok = tolua_istype(L, 1, tolua_tag(L, self), 0);
  int index = 2;
  for (const auto& [tag, def] : args) ok = ok && tolua_istype(L, index++, tag, def);
  if (!ok || !tolua_isnoobj(L, index)) ArgumentError(L, name);
}

// A number truncated toward zero into the 32-bit range.
int32_t Int(lua_State* L, int index, int32_t def) {
  const double value = tolua_getnumber(L, index, def);
  if (!(value > -2147483648.0)) return INT32_MIN;
  if (!(value < 2147483647.0)) return INT32_MAX;
  return static_cast<int32_t>(std::trunc(value));
}

// ---- CGame ----

int AddInterfaceScreen(lua_State* L) {
  Check(L, "AddInterfaceScreen", kGame, {{tolua_tag(L, kScreen), 0}, {TOLUA_TBOOL, 1}});
  CGame* game = SelfOf<CGame>(L, "AddInterfaceScreen");
  auto* screen = static_cast<CLEUserInterfaceScreen*>(tolua_getusertype(L, 2, nullptr));
  game->AddInterfaceScreen(screen, tolua_getbool(L, 3, false));
  return 0;
}

int GetCurrentScreen(lua_State* L) {
  Check(L, "GetCurrentScreen", kGame, {});
  CLEUserInterfaceScreen* screen = SelfOf<CGame>(L, "GetCurrentScreen")->GetCurrentScreen();
  if (!screen) {
    lua_pushnil(L);
    return 1;
  }
  int tag = screen->GetTag() ? tolua_tag(L, screen->GetTag()) : -1;
  if (tag < 0) tag = tolua_tag(L, kScreen);
  tolua_pushusertype(L, screen, tag);
  return 1;
}

int PauseGame(lua_State* L) {
  Check(L, "PauseGame", kGame, {{TOLUA_TBOOL, 0}, {TOLUA_TBOOL, 1}});
  SelfOf<CGame>(L, "PauseGame")
      ->PauseGame(tolua_getbool(L, 2, false) ? 1 : 0, tolua_getbool(L, 3, false) ? 1 : 0);
  return 0;
}

int IsGamePaused(lua_State* L) {
  Check(L, "IsGamePaused", kGame, {});
  tolua_pushbool(L, SelfOf<CGame>(L, "IsGamePaused")->paused != 0);
  return 1;
}

int MakeScreenShot(lua_State* L) {
  Check(L, "MakeScreenShot", kGame, {{TOLUA_TBOOL, 0}});
  SelfOf<CGame>(L, "MakeScreenShot")->MakeScreenShot(tolua_getbool(L, 2, false));
  return 0;
}

int RenderToBackBufferAndMakeScreenshot(lua_State* L) {
  const char* name = "RenderToBackBufferAndMakeScreenshot";
  Check(L, name, kGame,
        {{LUA_TSTRING, 1},
         {LUA_TNUMBER, 1},
         {LUA_TNUMBER, 1},
         {LUA_TNUMBER, 1},
         {LUA_TNUMBER, 1},
         {LUA_TNUMBER, 1},
         {LUA_TNUMBER, 1},
         {TOLUA_TBOOL, 1}});
  SelfOf<CGame>(L, name)->RenderToBackBufferAndMakeScreenshot(
      tolua_getstring(L, 2, nullptr), Int(L, 3, 0), Int(L, 4, 0),
      static_cast<float>(tolua_getnumber(L, 5, 0)), static_cast<float>(tolua_getnumber(L, 6, 0)),
      static_cast<float>(tolua_getnumber(L, 7, 1)), static_cast<float>(tolua_getnumber(L, 8, 1)),
      tolua_getbool(L, 9, false));
  return 0;
}

template <bool FirstTime>
int GameKeyQuery(lua_State* L) {
  const char* name = FirstTime ? "IsGameKeyFirstTimePressed" : "IsGameKeyPressed";
  Check(L, name, kGame, {{LUA_TNUMBER, 0}});
  bool wentDown = false;
  const bool down = SelfOf<CGame>(L, name)->GetGameKeyState(Int(L, 2, 0), wentDown);
  tolua_pushbool(L, FirstTime ? down && wentDown : down);
  return 1;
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

// ---- CSoundEngine: the music ----

int MusicPlay(lua_State* L) {
  Check(L, "_Music_Play", kSound,
        {{LUA_TSTRING, 0}, {TOLUA_TBOOL, 1}, {LUA_TNUMBER, 1}, {TOLUA_TBOOL, 1}, {TOLUA_TBOOL, 1}});
  SelfOf<CSoundEngine>(L, "_Music_Play")
      ->_Music_Play(tolua_getstring(L, 2, ""), tolua_getbool(L, 3, false), Int(L, 4, 63),
                    tolua_getbool(L, 5, true), tolua_getbool(L, 6, true));
  return 0;
}

template <void (CSoundEngine::*Request)()>
int MusicRequest(lua_State* L, const char* name) {
  Check(L, name, kSound, {});
  (SelfOf<CSoundEngine>(L, name)->*Request)();
  return 0;
}

int MusicStop(lua_State* L) {
  return MusicRequest<&CSoundEngine::_Music_Stop>(L, "_Music_Stop");
}
int MusicPause(lua_State* L) {
  return MusicRequest<&CSoundEngine::_Music_Pause>(L, "_Music_Pause");
}
int MusicResume(lua_State* L) {
  return MusicRequest<&CSoundEngine::_Music_Resume>(L, "_Music_Resume");
}

int MusicSetVolume(lua_State* L) {
  Check(L, "_Music_SetVolume", kSound, {{LUA_TNUMBER, 0}});
  SelfOf<CSoundEngine>(L, "_Music_SetVolume")->_Music_SetVolume(Int(L, 2, 63));
  return 0;
}

int GetSoundEngine(lua_State* L) {
  tolua_pushusertype(L, &gSoundEngine, tolua_tag(L, kSound));
  return 1;
}

}  // namespace

void OpenGameScriptBindings(lua_State* L) {
  tolua_usertype(L, kGame);
  tolua_usertype(L, kScreen);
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
  tolua_globalvar(L, "gGame", GetGame, nullptr);

  tolua_usertype(L, kSound);
  tolua_cclass(L, kSound, "");
  tolua_function(L, kSound, "_Music_Play", MusicPlay);
  tolua_function(L, kSound, "_Music_Stop", MusicStop);
  tolua_function(L, kSound, "_Music_Pause", MusicPause);
  tolua_function(L, kSound, "_Music_Resume", MusicResume);
  tolua_function(L, kSound, "_Music_SetVolume", MusicSetVolume);
  tolua_globalvar(L, "gSoundEngine", GetSoundEngine, nullptr);
}
