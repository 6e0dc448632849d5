// The game object for scripts, CGame (global gGame): the frame's clocks, the display size, the render
// debug mode, the pause, screenshots, the user-interface screen and sound, the game keys, the mouse,
// the targetter point and the cutscenes.
//
// Safe forms: Control never takes nil (the frame uses the control object every frame), and gGame takes
// only itself (the game object owns its devices and cannot be copied member by member).

#include "bindings/BindingSupport.h"
#include "bindings/GamePackage.h"
#include "bindings/MathPackage.h"
#include "character/GameControl.h"
#include "game/Game.h"
#include "math/Vector.h"
#include "math/Vector2.h"
#include "script/LuaElement.h"
#include "ui/UserInterfaceScreen.h"

namespace {

using namespace bind;

// Exposes one CGame object to Lua through small C functions that share a single pattern. Each
// method handler checks the argument list, fetches the receiver from stack index 1, calls the
// game, pushes the result if there is one, and returns how many values it pushed. Variables use
// getter and setter handlers instead, with the assigned value at index 2. Methods of the same
// shape share a template that takes the member function and its script name. OpenGame at the end
// ties the handlers to their names, and the handlers keep no state of their own.
constexpr const char* kGame = "CGame";
constexpr const char* kScreen = "CLEUserInterfaceScreen";
constexpr const char* kControl = "CGameControl";
// The tag carries const, and the clocks are registered without setters, so scripts get them for
// reading.
constexpr const char* kConstTime = "const CGameTime";

// Fetches the receiver of a method call. Handlers use the result without a null test, and most
// call it after Args has accepted the stack, so a new handler should keep that order.
CGame* Self(lua_State* L, const char* method) {
  return SelfOf<CGame>(L, method);
}

// The game object of a variable's access, or the missing-self error naming the variable.
CGame* VariableSelf(lua_State* L, const char* variable) {
  // The cast checks no type by itself; a missing receiver shows up only as the null default, which
  // the next line turns into an error. Callers dereference the result at once, so null must not
  // get past this point.
  auto* game = static_cast<CGame*>(tolua_getusertype(L, 1, nullptr));
  if (!game) RaiseInvalidVariableSelf(L, variable);
  return game;
}

// ---- variables ----

int GetControl(lua_State* L) {
  CGame* game = VariableSelf(L, "Control");
  // An unset control becomes nil, which a script can test for, instead of a user object wrapped
  // around a null pointer.
  if (game->Control) {
    // The control itself is handed out, not a copy, so calls on it from a script act on the one
    // the game holds.
    tolua_pushusertype(L, game->Control, tolua_tag(L, kControl));
  } else {
    lua_pushnil(L);
  }
  return 1;
}

// Stores the pointer; nil is refused, so that no frame runs without a control object.
int SetControl(lua_State* L) {
  CGame* game = VariableSelf(L, "Control");
  // The type is tested before the pointer is fetched, because the static_cast below would accept
  // an object of another class.
  if (!tolua_istype(L, 2, tolua_tag(L, kControl), 0)) InvalidAssignment(L);
  auto* control = static_cast<CGameControl*>(tolua_getusertype(L, 2, nullptr));
  // A value can pass the type test and still hold no pointer, so null needs this second check.
  if (!control) InvalidAssignment(L);
  // Only the pointer changes hands: the former control is not deleted here, and the new one has to
  // live as long as the game uses it.
  game->Control = control;
  return 0;
}

// The clocks are pushed as references into the game object: a kept value shows later frames' times.
template <CGameTime CGameFrame::*kField, const char* kName>
int GetTime(lua_State* L) {
  CGame* game = VariableSelf(L, kName);
  // The member pointer belongs to CGameFrame, and applying it to a CGame works because the game
  // object inherits that part. A script that needs a fixed moment has to read the numbers out
  // instead of keeping the object.
  tolua_pushusertype(L, &(game->*kField), tolua_tag(L, kConstTime));
  return 1;
}
// The names used as template arguments are arrays at namespace scope because C++ does not accept a
// string literal as a template argument. The same array is used for the registration, so the
// script name and the name in an error message stay equal.
constexpr char kCurrentFrameTime[] = "CurrentFrameTime";
constexpr char kCurrentSystemTime[] = "CurrentSystemTime";

int GetCurrentFrameElapsedTime(lua_State* L) {
  tolua_pushnumber(L, VariableSelf(L, "CurrentFrameElapsedTime")->CurrentFrameElapsedTime);
  return 1;
}

int GetCurrentFrame(lua_State* L) {
  // Script numbers are doubles here, so the frame count is converted explicitly. Whole numbers up
  // to 9007199254740992 (2 to the power 53) keep their exact value.
  tolua_pushnumber(L, static_cast<double>(VariableSelf(L, "CurrentFrame")->CurrentFrame));
  return 1;
}

int GetMouseWheelState(lua_State* L) {
  // Scripts read this as mouseWheelState although the member is mouseWheelDelta; the error for a
  // missing receiver uses the script's name.
  tolua_pushnumber(L, VariableSelf(L, "mouseWheelState")->mouseWheelDelta);
  return 1;
}

// displayWidth, displayHeight and RenderDebugMode: signed integers, a number truncated toward zero.
template <int32_t* (*kField)(CGame&), const char* kName>
int GetInteger(lua_State* L) {
  // The template parameter is a function that returns the field's address, so the getter and the
  // setter of one variable share the same accessor and cannot end up on different fields.
  tolua_pushnumber(L, *kField(*VariableSelf(L, kName)));
  return 1;
}
template <int32_t* (*kField)(CGame&), const char* kName>
int SetInteger(lua_State* L) {
  CGame* game = VariableSelf(L, kName);
  // Checked before the write, so a refused assignment leaves the old number in place. An accepted
  // 1023.9 is stored as 1023, and -1.5 as -1.
  if (!tolua_istype(L, 2, LUA_TNUMBER, 0)) InvalidAssignment(L);
  *kField(*game) = Int(L, 2);
  return 0;
}
// The address points into the live game object, so a write through it takes effect at once. The
// setter stores the number and calls nothing else, so a new side effect on resizing would need its
// own handler.
int32_t* DisplayWidth(CGame& game) {
  return &game.displayWidth;
}
int32_t* DisplayHeight(CGame& game) {
  return &game.displayHeight;
}
int32_t* RenderDebugMode(CGame& game) {
  return &game.RenderDebugMode;
}
constexpr char kDisplayWidth[] = "displayWidth";
constexpr char kDisplayHeight[] = "displayHeight";
constexpr char kRenderDebugMode[] = "RenderDebugMode";

// ---- methods ----

int PauseGame(lua_State* L) {
  // The list starts with the receiver at index 1, so a script's first argument is at index 2 and
  // its second at index 3. The same shift applies to every index in the method handlers.
  if (!Args(L, 1, {kGame, "bool", Opt("bool")})) FunctionError(L, "PauseGame");
  // Both flags are passed on as 1 or 0; leaving out the second one gives 0.
  Self(L, "PauseGame")->PauseGame(tolua_getbool(L, 2, false) ? 1 : 0, tolua_getbool(L, 3, false) ? 1 : 0);
  return 0;
}

// A method that takes one boolean.
template <void (CGame::*kCall)(bool), const char* kName>
int BoolCall(lua_State* L) {
  if (!Args(L, 1, {kGame, "bool"})) FunctionError(L, kName);
  (Self(L, kName)->*kCall)(tolua_getbool(L, 2, false));
  return 0;
}
constexpr char kDisableFullScreenEffects[] = "DisableFullScreenEffects";
constexpr char kMakeScreenShot[] = "MakeScreenShot";
constexpr char kBlockInput[] = "BlockInput";
constexpr char kSetScreenShotGameMode[] = "SetScreenShotGameMode";
constexpr char kRenderUIScreen[] = "RenderUIScreen";
constexpr char kEnableMouseConsoleOutput[] = "EnableMouseConsoleOutput";

// A query that answers a boolean.
template <bool (CGame::*kQuery)() const, const char* kName>
int BoolQuery(lua_State* L) {
  if (!Args(L, 1, {kGame})) FunctionError(L, kName);
  tolua_pushbool(L, (Self(L, kName)->*kQuery)());
  return 1;
}
constexpr char kFullScreenEffectsDisabled[] = "FullScreenEffectsDisabled";
constexpr char kIsInputBlocked[] = "IsInputBlocked";
constexpr char kShadersPresent[] = "ShadersPresent";
constexpr char kIsCutsceneActive[] = "IsCutsceneActive";

int IsGamePaused(lua_State* L) {
  if (!Args(L, 1, {kGame})) FunctionError(L, "IsGamePaused");
  // The pause is kept as a number, and any nonzero value counts as paused.
  tolua_pushbool(L, Self(L, "IsGamePaused")->paused != 0);
  return 1;
}

// The picture's side in pixels (0 or less: the display's); the scaled copy of the frame takes 3 bytes a
// pixel, so 4096 by 4096 is 48 MB.
constexpr int32_t kMaxScreenshotSide = 4096;
// The captured part of the screen: right above left and bottom above top by at least this much (the
// viewport grows by its inverse).
constexpr float kMinScreenshotSpan = 0.01f;

// Checks the size and then the rectangle before the game is called, so a refused argument means no
// picture is started.
int RenderToBackBufferAndMakeScreenshot(lua_State* L) {
  const char* name = "RenderToBackBufferAndMakeScreenshot";
  if (!Args(L, 1,
            {kGame, Opt("string"), Opt("number"), Opt("number"), Opt("number"), Opt("number"), Opt("number"),
             Opt("number"), Opt("bool")}))
    FunctionError(L, name);
  // The lower bound is the smallest int so that zero and negative sizes pass and keep their
  // meaning of the display's own side. An omitted width is 0; 4096 is accepted and 4097 is not.
  const int32_t width = IntInRange(L, 3, INT32_MIN, kMaxScreenshotSide, "a width", name, 0);
  const int32_t height = IntInRange(L, 4, INT32_MIN, kMaxScreenshotSide, "a height", name, 0);
  // With all four edges left out the rectangle is 0, 0, 1, 1, which spans 1 in each direction and
  // passes both checks below.
  const float left = FiniteFloat(L, 5, name, 0);
  const float top = FiniteFloat(L, 6, name, 0);
  const float right = FiniteFloat(L, 7, name, 1);
  const float bottom = FiniteFloat(L, 8, name, 1);
  // This also refuses a strip that is too thin, not just reversed edges: 0.5 to 0.505 spans 0.005
  // and fails, while 0.2 to 0.5 passes. The smallest span of 0.01 limits the growth of the
  // viewport to about 100 times.
  if (!(right - left >= kMinScreenshotSpan)) {
    // Index 7 is the right edge. It is recorded as the failing argument before the error is
    // raised, because the call below does not return to this point.
    tolua_keepfailure(L, 7, "number above the left edge");
    tolua_error(L,
                "#ferror (the right edge is not right of the left one) in function "
                "'RenderToBackBufferAndMakeScreenshot'.");
  }
  // Vertical positions grow downwards, so the bottom edge must be the larger number; index 8 is
  // the one recorded as failing.
  if (!(bottom - top >= kMinScreenshotSpan)) {
    tolua_keepfailure(L, 8, "number below the top edge");
    tolua_error(L,
                "#ferror (the bottom edge is not below the top one) in function "
                "'RenderToBackBufferAndMakeScreenshot'.");
  }
  // An omitted name arrives as null, not as an empty string, so the game can tell the two apart.
  Self(L, name)->RenderToBackBufferAndMakeScreenshot(tolua_getstring(L, 2, nullptr), width, height, left, top,
                                                     right, bottom, tolua_getbool(L, 9, false));
  return 0;
}

int AddInterfaceScreen(lua_State* L) {
  if (!Args(L, 1, {kGame, kScreen, Opt("bool")})) FunctionError(L, "AddInterfaceScreen");
  CGame* game = Self(L, "AddInterfaceScreen");
  auto* screen = static_cast<CLEUserInterfaceScreen*>(tolua_getusertype(L, 2, nullptr));
  // The screen is passed by pointer without a copy, and the optional flag is false when left out.
  game->AddInterfaceScreen(screen, tolua_getbool(L, 3, false));
  return 0;
}

int PlayUISound(lua_State* L) {
  if (!Args(L, 1, {kGame, "string", Opt("number"), Opt("number")})) FunctionError(L, "PlayUISound");
  // The two optional numbers fall back to 1 and 0, so a script can pass the name alone.
  const int id =
      Self(L, "PlayUISound")->PlayUISound(tolua_getstring(L, 2, nullptr), Float(L, 3, 1), Float(L, 4, 0));
  tolua_pushnumber(L, id);
  return 1;
}

int GetCameraDirection(lua_State* L) {
  if (!Args(L, 1, {kGame})) FunctionError(L, "GetCameraDirection");
  // The direction goes out through PushCollected as a value for Lua to manage, unlike the clocks,
  // which point into the game object.
  PushCollected(L, Self(L, "GetCameraDirection")->GetCameraDirection(), math_package::kVector);
  return 1;
}

int GetCurrentScreen(lua_State* L) {
  if (!Args(L, 1, {kGame})) FunctionError(L, "GetCurrentScreen");
  // The tag is the one AddInterfaceScreen accepts, so a script can hand the returned screen back
  // to it.
  PushTagged(L, Self(L, "GetCurrentScreen")->GetCurrentScreen(), kScreen);
  return 1;
}

// One body serves both key queries. The flag selects the name used in errors and whether the
// moment of pressing matters.
template <bool FirstTime>
int GameKeyQuery(lua_State* L) {
  const char* name = FirstTime ? "IsGameKeyFirstTimePressed" : "IsGameKeyPressed";
  if (!Args(L, 1, {kGame, "number"})) FunctionError(L, name);
  bool wentDown = false;
  // One call answers both questions: the return value says whether the key is down, and wentDown
  // is filled in by reference.
  const bool down = Self(L, name)->GetGameKeyState(Int(L, 2, 0), wentDown);
  // The condition reads as FirstTime ? (down && wentDown) : down. A key still held from before
  // gives down true and wentDown false, so IsGameKeyPressed answers true and
  // IsGameKeyFirstTimePressed answers false.
  tolua_pushbool(L, FirstTime ? down && wentDown : down);
  return 1;
}

int ApplyVideoSettings(lua_State* L) {
  if (!Args(L, 1, {kGame, "number"})) FunctionError(L, "ApplyVideoSettings");
  Self(L, "ApplyVideoSettings")->ApplyVideoSettings(Int(L, 2));
  return 0;
}

int StartMonitorInput(lua_State* L) {
  if (!Args(L, 1, {kGame, "string"})) FunctionError(L, "StartMonitorInput");
  Self(L, "StartMonitorInput")->StartMonitorInput(tolua_getstring(L, 2, ""));
  return 0;
}

int SetTargetterPosition(lua_State* L) {
  if (!Args(L, 1, {kGame, "number", "number"})) FunctionError(L, "SetTargetterPosition");
  const char* name = "SetTargetterPosition";
  // Both coordinates are read and checked before the game is touched, so a bad y does not leave a
  // new x behind.
  const float x = FiniteFloat(L, 2, name);
  const float y = FiniteFloat(L, 3, name);
  Self(L, name)->SetTargetterPosition(x, y);
  return 0;
}

int GetTargetterPosition(lua_State* L) {
  if (!Args(L, 1, {kGame})) FunctionError(L, "GetTargetterPosition");
  // The script receives its own value; changing it does not move the point, which takes a call to
  // SetTargetterPosition.
  PushCollected(L, Self(L, "GetTargetterPosition")->GetTargetterPosition(), math_package::kVector2);
  return 1;
}

int DisableCutsceneCharactersInScene(lua_State* L) {
  if (!Args(L, 1, {kGame})) FunctionError(L, "DisableCutsceneCharactersInScene");
  Self(L, "DisableCutsceneCharactersInScene")->DisableCutsceneCharactersInScene();
  return 0;
}

int PlayCutscene(lua_State* L) {
  if (!Args(L, 1, {kGame, "string", Opt("CBaseObject")})) FunctionError(L, "PlayCutscene");
  // The calling object is optional, and the game receives null when it is left out.
  auto* caller = static_cast<CBaseObject*>(tolua_getusertype(L, 3, nullptr));
  Self(L, "PlayCutscene")->PlayCutscene(tolua_getstring(L, 2, nullptr), caller);
  return 0;
}

// Covers methods with neither arguments nor a result; returning 0 tells Lua that nothing was
// pushed.
template <void (CGame::*kCall)(), const char* kName>
int Command(lua_State* L) {
  if (!Args(L, 1, {kGame})) FunctionError(L, kName);
  (Self(L, kName)->*kCall)();
  return 0;
}
constexpr char kSkipCutscene[] = "SkipCutscene";
constexpr char kCutsceneCameraOn[] = "CutsceneCameraOn";
constexpr char kCutsceneCameraOff[] = "CutsceneCameraOff";

template <float (CGame::*kQuery)() const, const char* kName>
int NumberQuery(lua_State* L) {
  if (!Args(L, 1, {kGame})) FunctionError(L, kName);
  tolua_pushnumber(L, (Self(L, kName)->*kQuery)());
  return 1;
}
constexpr char kGetMouseWheelDelta[] = "GetMouseWheelDelta";
constexpr char kGetMouseCursorX[] = "GetMouseCursorX";
constexpr char kGetMouseCursorY[] = "GetMouseCursorY";

// ---- the global ----

int GetGame(lua_State* L) {
  // The game is a global object and not a pointer, so there is always an address to push and no
  // nil case as with Control.
  tolua_pushusertype(L, &gGame, tolua_tag(L, kGame));
  return 1;
}

// Only the game object itself is taken, and it stays as it is: there is no other, and it cannot be
// copied over itself member by member.
int SetGame(lua_State* L) {
  // The type test comes first and the address comparison second. Writing gGame = gGame passes and
  // changes nothing; nil or another object raises the error, since neither has this address.
  if (!tolua_istype(L, 2, tolua_tag(L, kGame), 0) || tolua_getusertype(L, 2, nullptr) != &gGame)
    InvalidAssignment(L);
  return 0;
}

}  // namespace

// Creates the class table first, because the variables and functions that follow are attached to
// it by name. The empty string in the class call stands where a base class would be named.
void game_package::OpenGame(lua_State* L) {
  tolua_cclass(L, kGame, "");
  tolua_tablevar(L, kGame, "Control", GetControl, SetControl);
  tolua_tablevar(L, kGame, kCurrentFrameTime, GetTime<&CGameFrame::CurrentFrameTime, kCurrentFrameTime>,
                 nullptr);
  tolua_tablevar(L, kGame, kCurrentSystemTime, GetTime<&CGameFrame::CurrentSystemTime, kCurrentSystemTime>,
                 nullptr);
  // A null setter marks the variable as read-only for scripts; the clocks and the frame count are
  // registered the same way.
  tolua_tablevar(L, kGame, "CurrentFrameElapsedTime", GetCurrentFrameElapsedTime, nullptr);
  tolua_tablevar(L, kGame, "CurrentFrame", GetCurrentFrame, nullptr);
  tolua_tablevar(L, kGame, "mouseWheelState", GetMouseWheelState, nullptr);
  tolua_tablevar(L, kGame, kDisplayWidth, GetInteger<DisplayWidth, kDisplayWidth>,
                 SetInteger<DisplayWidth, kDisplayWidth>);
  tolua_tablevar(L, kGame, kDisplayHeight, GetInteger<DisplayHeight, kDisplayHeight>,
                 SetInteger<DisplayHeight, kDisplayHeight>);
  tolua_tablevar(L, kGame, kRenderDebugMode, GetInteger<RenderDebugMode, kRenderDebugMode>,
                 SetInteger<RenderDebugMode, kRenderDebugMode>);
  tolua_function(L, kGame, "PauseGame", PauseGame);
  tolua_function(L, kGame, "IsGamePaused", IsGamePaused);
  tolua_function(L, kGame, kDisableFullScreenEffects,
                 BoolCall<&CGame::DisableFullScreenEffects, kDisableFullScreenEffects>);
  tolua_function(L, kGame, kFullScreenEffectsDisabled,
                 BoolQuery<&CGame::FullScreenEffectsDisabled, kFullScreenEffectsDisabled>);
  tolua_function(L, kGame, kMakeScreenShot, BoolCall<&CGame::MakeScreenShot, kMakeScreenShot>);
  tolua_function(L, kGame, "RenderToBackBufferAndMakeScreenshot", RenderToBackBufferAndMakeScreenshot);
  tolua_function(L, kGame, "AddInterfaceScreen", AddInterfaceScreen);
  tolua_function(L, kGame, kBlockInput, BoolCall<&CGame::BlockInput, kBlockInput>);
  tolua_function(L, kGame, kIsInputBlocked, BoolQuery<&CGame::IsInputBlocked, kIsInputBlocked>);
  tolua_function(L, kGame, "PlayUISound", PlayUISound);
  tolua_function(L, kGame, "GetCameraDirection", GetCameraDirection);
  tolua_function(L, kGame, "GetCurrentScreen", GetCurrentScreen);
  tolua_function(L, kGame, "IsGameKeyFirstTimePressed", GameKeyQuery<true>);
  tolua_function(L, kGame, "IsGameKeyPressed", GameKeyQuery<false>);
  tolua_function(L, kGame, "ApplyVideoSettings", ApplyVideoSettings);
  tolua_function(L, kGame, kShadersPresent, BoolQuery<&CGame::ShadersPresent, kShadersPresent>);
  tolua_function(L, kGame, "StartMonitorInput", StartMonitorInput);
  tolua_function(L, kGame, "SetTargetterPosition", SetTargetterPosition);
  tolua_function(L, kGame, "GetTargetterPosition", GetTargetterPosition);
  tolua_function(L, kGame, "DisableCutsceneCharactersInScene", DisableCutsceneCharactersInScene);
  tolua_function(L, kGame, "PlayCutscene", PlayCutscene);
  tolua_function(L, kGame, kSkipCutscene, Command<&CGame::SkipCutscene, kSkipCutscene>);
  tolua_function(L, kGame, kIsCutsceneActive, BoolQuery<&CGame::IsCutsceneActive, kIsCutsceneActive>);
  tolua_function(L, kGame, kCutsceneCameraOn, Command<&CGame::CutsceneCameraOn, kCutsceneCameraOn>);
  tolua_function(L, kGame, kCutsceneCameraOff, Command<&CGame::CutsceneCameraOff, kCutsceneCameraOff>);
  tolua_function(L, kGame, kSetScreenShotGameMode,
                 BoolCall<&CGame::SetScreenShotGameMode, kSetScreenShotGameMode>);
  tolua_function(L, kGame, kRenderUIScreen, BoolCall<&CGame::RenderUIScreen, kRenderUIScreen>);
  tolua_function(L, kGame, kEnableMouseConsoleOutput,
                 BoolCall<&CGame::EnableMouseConsoleOutput, kEnableMouseConsoleOutput>);
  tolua_function(L, kGame, kGetMouseWheelDelta, NumberQuery<&CGame::GetMouseWheelDelta, kGetMouseWheelDelta>);
  tolua_function(L, kGame, kGetMouseCursorX, NumberQuery<&CGame::GetMouseCursorX, kGetMouseCursorX>);
  tolua_function(L, kGame, kGetMouseCursorY, NumberQuery<&CGame::GetMouseCursorY, kGetMouseCursorY>);
  // The global goes through the getter and setter pair instead of holding a stored value, so every
  // assignment to gGame passes the check in SetGame.
  tolua_globalvar(L, "gGame", GetGame, SetGame);
}
