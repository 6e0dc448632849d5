#pragma once
// The script events: every script method and script text the engine raises by name, with its receiver
// and its arguments, in one table, and the helpers that raise them.
//
// A row's arguments are a signature, one letter per argument after self:
//   n  a number            s  a string              f  a flag: the number 1, or nil for false
//   o  a scene object (typed by its script class)  e  an element (typed by its tag)
//   v  a CVector3, handed to the script as its own copy
// A '[' starts the optional tail: when its first argument is absent (a null object, a false flag) the
// whole tail is left out and the script receives fewer arguments, never a nil in their place.
//
// RaiseObjectEvent<SCRIPT_EVENT_...>(receiver, arguments...) and RaiseElementEvent<...> check the
// arguments against the row when they are compiled and choose the call form of CLuaSystem: none, one
// number, one flag, one object, one string (or one element, one object for elements), else the pushed
// arguments. A receiver whose script class lacks the method gets a logged script error, nothing else.
//
// Rows of the kind TEXT are run as script text by their callers (CLuaSystem::DoString with the row's
// format); "GameClose" is raised by CLuaSystem::Close. Methods named by data (animation and sound keys,
// channel end scripts, movement-mode callbacks, cutscene object scripts, timed calls) are raised with
// CLuaSystem::CallObjectMethod under their stored name and have no row.
//
// The contact callbacks follow the mesh object's argument lists: "ContactsCallback" passes has-other (1
// or 0), point and normal, then the other object when there is one; "ContactHitCallback" and
// "ContactSlideCallback" pass the strength, has-other, the point, the normal and the own body name, then
// the other object and its body name when there is one. (The shorter lists once given for the hit and
// slide callbacks, without the strength and has-other, are not used.)

#include <cstddef>
#include <type_traits>

#include "math/Vector3.h"
#include "script/LuaElement.h"
#include "script/LuaSystem.h"

// Scene objects live above the script system: the helpers take them as they are handed in, and the
// code that raises an object event (scene objects and what derives from them) has their class.
class CBaseObject;

enum EScriptEventReceiver {
  SCRIPT_RECEIVER_TEXT,            // script text run by the engine
  SCRIPT_RECEIVER_OBJECT_MANAGER,  // the object manager, typed CObjectManager
  SCRIPT_RECEIVER_OBJECT,          // a scene object of any kind
  SCRIPT_RECEIVER_CHARACTER,       // a character
  SCRIPT_RECEIVER_VEHICLE,         // a vehicle
  SCRIPT_RECEIVER_MESH,            // a mesh object with physics
  SCRIPT_RECEIVER_SCREEN,          // a user-interface screen
  SCRIPT_RECEIVER_ELEMENT,         // a user-interface element (screens included where noted)
  SCRIPT_RECEIVER_ACTION,          // a user-interface action
};

// X(id, name, receiver, arguments)
#define ENGINE_SCRIPT_EVENTS(X)                                                     \
  X(KEY_HANDLER, "%s(%d)", TEXT, "")                                                \
  X(SWITCH_TO_CUTSCENE_UI_ON, "SwitchToCutsceneUI(true)", TEXT, "")                 \
  X(SWITCH_TO_CUTSCENE_UI_OFF, "SwitchToCutsceneUI(false)", TEXT, "")               \
  X(ON_SWITCH_LEVEL_TEXT, "gObjectManager:OnSwitchLevel()", TEXT, "")               \
  X(SCREENSHOTS_PROCESS_INPUT, "ScreenShotsProcessInput()", TEXT, "")               \
  X(SAVE_SCRIPT, "gSave.Save", TEXT, "s")                                           \
  X(GAME_CLOSE, "GameClose", OBJECT_MANAGER, "")                                    \
  /* the game flow and the object base */                                           \
  X(ON_INIT, "OnInit", OBJECT, "")                                                  \
  X(ON_INIT_LEVEL, "OnInitLevel", OBJECT, "")                                       \
  X(ON_LEVEL_RELOADED, "OnLevelReloaded", OBJECT, "")                               \
  X(GAME_START, "GameStart", OBJECT, "f")                                           \
  X(GAME_UPDATE_CALLBACK, "GameUpdateCallback", OBJECT, "")                         \
  X(LOCATION_UPDATE_CALLBACK, "LocationUpdateCallback", OBJECT, "")                 \
  X(PHYSICS_UPDATE_CALLBACK, "PhysicsUpdateCallback", OBJECT, "")                   \
  X(ON_SWITCH_LEVEL, "OnSwitchLevel", OBJECT, "s")                                  \
  X(ON_NOTIFY, "OnNotify", OBJECT, "s")                                             \
  X(ON_DELETE, "OnDelete", OBJECT, "")                                              \
  X(ON_TOTAL_DISABLE, "OnTotalDisable", OBJECT, "")                                 \
  X(ON_TOTAL_ENABLE, "OnTotalEnable", OBJECT, "")                                   \
  X(ON_GENERATE_NOISE, "OnGenerateNoise", OBJECT, "n")                              \
  X(ON_HIT, "OnHit", OBJECT, "onnn")                                                \
  X(ON_HIT_OBJECT, "OnHitObject", OBJECT, "onnn")                                   \
  X(ON_HIT_BY_WAVE, "OnHitByWave", OBJECT, "nn[o")                                  \
  X(ON_ATTACK_ROLL_MISS, "OnAttackRollMiss", OBJECT, "[o")                          \
  X(ON_CREATE_PHYSICS_INST, "OnCreatePhysicsInst", OBJECT, "")                      \
  X(ON_DESTROY_PHYSICS_INST, "OnDestroyPhysicsInst", OBJECT, "")                    \
  X(ON_PHYSICS_MOTOR_CALLBACK, "OnPhysicsMotorCallback", OBJECT, "sn")              \
  X(ON_PHYSICS_MOTOR_MOVE_CALLBACK, "OnPhysicsMotorMoveCallback", OBJECT, "snn")    \
  X(ON_PHYSICS_OFFSCREEN_FREEZE, "OnPhysicsOffscreenFreezeCallback", OBJECT, "n")   \
  X(ON_HIT_GROUND, "OnHitGround", OBJECT, "n")                                      \
  X(AUTO_SAVE, "AutoSave", CHARACTER, "")                                           \
  X(ON_ITEM_INIT, "OnItemInit", OBJECT, "")                                         \
  X(ON_START, "OnStart", OBJECT, "")                                                \
  X(ON_STOP, "OnStop", OBJECT, "")                                                  \
  X(ON_LOOSE_FOCUS, "OnLooseFocus", OBJECT, "")                                     \
  X(ON_GET_FOCUS, "OnGetFocus", OBJECT, "")                                         \
  X(ON_CUTSCENE_END, "OnCutsceneEnd", OBJECT, "f")                                  \
  X(ON_SET_DAMAGE, "OnSetDamage", OBJECT, "")                                       \
  /* characters, vehicles, movement and AI */                                       \
  X(REQUEST_BODY_ROTATION, "RequestBodyRotation", CHARACTER, "s")                   \
  X(REQUEST_CAMERA, "RequestCamera", CHARACTER, "s")                                \
  X(ON_PLAYER_ACTION, "OnPlayerAction", CHARACTER, "s")                             \
  X(HIDE_WEAPON, "HideWeapon", CHARACTER, "")                                       \
  X(ON_JUMP_START, "OnJumpStart", CHARACTER, "")                                    \
  X(ON_JUMP_END, "OnJumpEnd", CHARACTER, "")                                        \
  X(TUNNEL_JUMP_IN_BEGIN, "TunnelJumpInBegin", CHARACTER, "o")                      \
  X(TUNNEL_JUMP_OUT_BEGIN, "TunnelJumpOutBegin", CHARACTER, "o")                    \
  X(TUNNEL_JUMP_IN_END, "TunnelJumpInEnd", CHARACTER, "")                           \
  X(TUNNEL_JUMP_OUT_END, "TunnelJumpOutEnd", CHARACTER, "")                         \
  X(CLOSE, "Close", OBJECT, "")                                                     \
  X(ON_PICKED_UP, "OnPickedUp", OBJECT, "o")                                        \
  X(ON_DROPPED, "OnDropped", OBJECT, "o")                                           \
  X(END_SILENT_KILL, "EndSilentKill", CHARACTER, "")                                \
  X(DIE, "Die", CHARACTER, "")                                                      \
  X(COMPUTE_RANDOM_HIT_MARKS, "ComputeRandomHitMarks", CHARACTER, "o")              \
  X(HIT_DOLL_ELEMENT_BY_NAME, "HitDollElementByName", OBJECT, "s")                  \
  X(SETUP_JOINTS_INITIAL_POSITION, "SetupJointsInitialPosition", OBJECT, "")        \
  X(ON_TARGETTED_BY_PLAYER, "OnTargettedByPlayer", CHARACTER, "")                   \
  X(ON_INIT_IN_GAME, "OnInitInGame", OBJECT, "n")                                   \
  X(ON_USE, "OnUse", OBJECT, "")                                                    \
  X(ON_DISABLE, "OnDisable", OBJECT, "")                                            \
  X(ON_ENABLE, "OnEnable", OBJECT, "")                                              \
  X(GAME_UPDATE, "GameUpdate", CHARACTER, "")                                       \
  X(ON_CUTSCENE_BEGIN, "OnCutsceneBegin", CHARACTER, "")                            \
  X(ON_DAMAGE_START, "OnDamageStart", CHARACTER, "n")                               \
  X(ON_DAMAGE_STOP, "OnDamageStop", CHARACTER, "n")                                 \
  X(ON_FINISH_SHOOTING, "OnFinishShooting", CHARACTER, "")                          \
  X(ON_BEGIN_SHOOTING, "OnBeginShooting", CHARACTER, "")                            \
  X(ON_ATTACK, "OnAttack", CHARACTER, "")                                           \
  X(ON_ATTACK_PERFORMED, "OnAttackPerformed", CHARACTER, "")                        \
  X(NO_AMMO_ATTACK, "NoAmmoAttack", CHARACTER, "")                                  \
  X(ON_OUT_OF_AMMO, "OnOutOfAmmo", CHARACTER, "")                                   \
  X(THROW_EXIT, "ThrowExit", CHARACTER, "")                                         \
  X(SELECT_SHOOT_MODE, "SelectShootMode", CHARACTER, "")                            \
  X(ON_PATH_FOUND, "OnPathFound", CHARACTER, "")                                    \
  X(ON_NO_PATH, "OnNoPath", CHARACTER, "")                                          \
  X(ON_OBJECT_SEEN, "OnObjectSeen", OBJECT, "o")                                    \
  X(ON_CORPSE_SEEN, "OnCorpseSeen", CHARACTER, "o")                                 \
  X(ON_PLAYER_SEEN, "OnPlayerSeen", CHARACTER, "on")                                \
  X(ON_NOISE_HEARD, "OnNoiseHeard", CHARACTER, "nvnn[o")                            \
  X(GET_GOOGLE_LEAN_PARAMS, "GetGoogleLeanParams", CHARACTER, "")                   \
  X(INIT_VEHICLE_PHYSICS, "InitVehiclePhysics", VEHICLE, "")                        \
  X(PHYSICS_SETUP_MOTORS, "PhysicsSetupMotors", VEHICLE, "")                        \
  X(DEAD_TIME_CALLBACK, "DeadTimeCallback", VEHICLE, "[f")                          \
  X(BREAK_STATE_CHANGED_CALLBACK, "BreakStateChangedCallback", VEHICLE, "f")        \
  X(CONTACTS_CALLBACK, "ContactsCallback", MESH, "nvv[o")                           \
  X(CONTACT_HIT_CALLBACK, "ContactHitCallback", MESH, "nnvvs[os")                   \
  X(CONTACT_SLIDE_CALLBACK, "ContactSlideCallback", MESH, "nnvvs[os")               \
  X(CONTACT_END_CALLBACK, "ContactEndCallback", MESH, "")                           \
  X(CONTACT_SLIDE_END_CALLBACK, "ContactSlideEndCallback", MESH, "")                \
  X(WATER_SPLASH_CALLBACK, "WaterSplashCallback", MESH, "vvs")                      \
  /* the user interface */                                                          \
  X(SCREEN_ON_PROCESS_INPUT, "OnProcessInput", SCREEN, "")                          \
  X(SCREEN_IS_STANDARD_INPUT_DISABLED, "IsStandardInputDisabled", SCREEN, "")       \
  X(SCREEN_ON_REFRESH, "OnRefresh", SCREEN, "")                                     \
  X(SCREEN_ON_CUTSCENE_BEGIN, "OnCutsceneBegin", SCREEN, "")                        \
  X(SCREEN_ON_CUTSCENE_END, "OnCutsceneEnd", SCREEN, "")                            \
  X(SCREEN_ON_SET_DIALOG_TEXT, "OnSetDialogText", SCREEN, "")                       \
  X(SCREEN_ON_FADE, "OnFade", SCREEN, "")                                           \
  X(SCREEN_IS_FADING_COMPLETE, "IsFadingComplete", SCREEN, "")                      \
  X(SCREEN_ON_BECOME_ACTIVE, "OnBecomeActive", SCREEN, "e")                         \
  X(SCREEN_ON_BECOME_INACTIVE, "OnBecomeInactive", SCREEN, "e")                     \
  X(ELEMENT_ON_OBJECT_DELETED, "OnObjectDeleted", ELEMENT, "o")                     \
  X(ELEMENT_ON_BEFORE_RENDER, "OnBeforeRender", ELEMENT, "")                        \
  X(ELEMENT_ON_AFTER_RENDER, "OnAfterRender", ELEMENT, "")                          \
  X(ELEMENT_ON_BEFORE_SHOW, "OnBeforeShow", ELEMENT, "")                            \
  X(ELEMENT_ON_BEFORE_HIDE, "OnBeforeHide", ELEMENT, "")                            \
  X(ELEMENT_ON_GET_FOCUS, "OnGetFocus", ELEMENT, "")                                \
  X(ELEMENT_ON_LOOSE_FOCUS, "OnLooseFocus", ELEMENT, "")                            \
  X(ELEMENT_ON_L_CLICK, "OnLClick", ELEMENT, "")                                    \
  X(ELEMENT_ON_L_DBL_CLICK, "OnLDblClick", ELEMENT, "")                             \
  X(ELEMENT_ON_R_CLICK, "OnRClick", ELEMENT, "")                                    \
  X(ELEMENT_ON_BEGIN_DRAG, "OnBeginDrag", ELEMENT, "")                              \
  X(ELEMENT_ON_SCREEN_RESOLUTION_CHANGED, "OnScreenResolutionChanged", ELEMENT, "") \
  X(ELEMENT_ON_END_DRAG, "OnEndDrag", ELEMENT, "e")                                 \
  X(ACTION_ON_START, "OnStart", ACTION, "")                                         \
  X(ACTION_ON_EXECUTE, "OnExecute", ACTION, "")                                     \
  X(ACTION_ON_FINISH, "OnFinish", ACTION, "")                                       \
  X(ELEMENT_DELETE, "delete", ELEMENT, "")

enum EScriptEvent : int {
#define ENGINE_SCRIPT_EVENT_ID(id, name, receiver, arguments) SCRIPT_EVENT_##id,
  ENGINE_SCRIPT_EVENTS(ENGINE_SCRIPT_EVENT_ID)
#undef ENGINE_SCRIPT_EVENT_ID
      SCRIPT_EVENT_COUNT
};

struct CScriptEvent {
  const char* name;  // the method name, or the text of a TEXT row
  EScriptEventReceiver receiver;
  const char* arguments;  // the signature (see above)
};

inline constexpr CScriptEvent kScriptEvents[SCRIPT_EVENT_COUNT] = {
#define ENGINE_SCRIPT_EVENT_ROW(id, name, receiver, arguments) {name, SCRIPT_RECEIVER_##receiver, arguments},
    ENGINE_SCRIPT_EVENTS(ENGINE_SCRIPT_EVENT_ROW)
#undef ENGINE_SCRIPT_EVENT_ROW
};

namespace script_events {

// The signature letter of an argument type.
template <typename T>
constexpr char LetterOf() {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, bool>) {
    return 'f';
  } else if constexpr (std::is_arithmetic_v<U>) {
    return 'n';
  } else if constexpr (std::is_convertible_v<U, const char*>) {
    return 's';
  } else if constexpr (std::is_same_v<U, CVector3>) {
    return 'v';
  } else if constexpr (std::is_convertible_v<U, CBaseObject*> || std::is_same_v<U, std::nullptr_t>) {
    return 'o';
  } else if constexpr (std::is_convertible_v<U, CLuaElement*>) {
    return 'e';
  } else {
    return '?';
  }
}

// Whether the argument types match the signature (the '[' aside).
template <typename... TArgs>
constexpr bool Matches(const char* signature) {
  constexpr char letters[] = {LetterOf<TArgs>()..., 0};
  size_t at = 0;
  for (size_t i = 0; signature[i]; ++i) {
    if (signature[i] == '[') continue;
    if (letters[at] != signature[i]) return false;
    ++at;
  }
  return at == sizeof...(TArgs);
}

// The place of the optional tail's first argument, or -1.
constexpr int TailStart(const char* signature) {
  int at = 0;
  for (size_t i = 0; signature[i]; ++i) {
    if (signature[i] == '[') return at;
    ++at;
  }
  return -1;
}

template <typename T>
bool Present(const T& value) {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, bool>) {
    return value;
  } else if constexpr (std::is_pointer_v<U>) {
    return value != nullptr;
  } else if constexpr (std::is_same_v<U, std::nullptr_t>) {
    return false;
  } else {
    return true;
  }
}

// Pushes one argument onto the script state.
template <typename T>
void Push(const T& value) {
  constexpr char letter = LetterOf<T>();
  if constexpr (letter == 'f') {
    gLua.PushFlag(value);
  } else if constexpr (letter == 'n') {
    gLua.PushNumber(static_cast<double>(value));
  } else if constexpr (letter == 's') {
    gLua.PushString(value);
  } else if constexpr (letter == 'v') {
    gLua.PushObject(new CVector3(value), "CVector3", true);
  } else if constexpr (std::is_same_v<std::remove_cvref_t<T>, std::nullptr_t>) {
    gLua.PushObject(static_cast<CBaseObject*>(nullptr));
  } else if constexpr (letter == 'o') {
    gLua.PushObject(static_cast<CBaseObject*>(value));
  } else {
    CLuaElement* element = value;
    gLua.PushObject(element, element ? element->GetTag() : nullptr, false);
  }
}

// Pushes the first `count` arguments.
template <typename... TArgs>
void PushFirst(int count, const TArgs&... args) {
  int at = 0;
  ((at++ < count ? Push(args) : void()), ...);
}

// How many arguments go: all of them, or those before an absent optional tail.
template <int Tail, typename... TArgs>
int PresentCount(const TArgs&... args) {
  if constexpr (Tail < 0) {
    return static_cast<int>(sizeof...(TArgs));
  } else {
    bool present = true;
    int at = 0;
    ((at++ == Tail ? (present = Present(args), 0) : 0), ...);
    return present ? static_cast<int>(sizeof...(TArgs)) : Tail;
  }
}

template <typename T>
float AsNumber(const T& value) {
  if constexpr (std::is_arithmetic_v<std::remove_cvref_t<T>>) {
    return static_cast<float>(value);
  } else {
    return 0.0f;
  }
}

// A signature holds only the argument letters and at most one '['.
constexpr bool ValidSignature(const char* signature) {
  int tails = 0;
  for (size_t i = 0; signature[i]; ++i) {
    switch (signature[i]) {
      case 'n':
      case 's':
      case 'f':
      case 'o':
      case 'e':
      case 'v':
        break;
      case '[':
        ++tails;
        break;
      default:
        return false;
    }
  }
  return tails <= 1;
}

constexpr bool ValidTable() {
  for (const CScriptEvent& event : kScriptEvents) {
    if (!event.name || !event.name[0] || !ValidSignature(event.arguments)) return false;
  }
  return true;
}
static_assert(ValidTable(), "every event has a name and a valid signature");

}  // namespace script_events

// Raises an event of a scene-object row on the receiver.
template <EScriptEvent E, typename... TArgs>
void RaiseObjectEvent(CBaseObject* receiver, const TArgs&... args) {
  constexpr CScriptEvent event = kScriptEvents[E];
  static_assert(event.receiver >= SCRIPT_RECEIVER_OBJECT && event.receiver <= SCRIPT_RECEIVER_MESH,
                "not an event of scene objects");
  static_assert(script_events::Matches<TArgs...>(event.arguments), "the arguments do not match the event");
  namespace se = script_events;
  const int count = se::PresentCount<se::TailStart(event.arguments)>(args...);
  if (count == 0) {
    gLua.CallObjectMethod(receiver, event.name);
    return;
  }
  if constexpr (sizeof...(TArgs) == 1) {
    constexpr char letter = se::LetterOf<TArgs...>();
    if constexpr (letter == 'n') {
      (gLua.CallObjectMethodNumber(receiver, event.name, se::AsNumber(args)), ...);
      return;
    } else if constexpr (letter == 'f') {
      (gLua.CallObjectMethodBool(receiver, event.name, args), ...);
      return;
    } else if constexpr (letter == 's') {
      (gLua.CallObjectMethodString(receiver, event.name, args), ...);
      return;
    } else if constexpr (letter == 'o' && !std::is_same_v<std::remove_cvref_t<TArgs>..., std::nullptr_t>) {
      (gLua.CallObjectMethodObject(receiver, event.name, static_cast<CBaseObject*>(args)), ...);
      return;
    }
  }
  if (!gLua.GetState()) return;
  se::PushFirst(count, args...);
  gLua.CallObjectMethodArgs(count, receiver, event.name);
}

// Raises an event of a user-interface row on the element, screen or action.
template <EScriptEvent E, typename... TArgs>
void RaiseElementEvent(CLuaElement* receiver, const TArgs&... args) {
  constexpr CScriptEvent event = kScriptEvents[E];
  static_assert(event.receiver >= SCRIPT_RECEIVER_SCREEN, "not an event of the user interface");
  static_assert(script_events::Matches<TArgs...>(event.arguments), "the arguments do not match the event");
  namespace se = script_events;
  if constexpr (sizeof...(TArgs) == 0) {
    gLua.CallElementMethod(receiver, event.name);
    return;
  } else if constexpr (sizeof...(TArgs) == 1) {
    constexpr char letter = se::LetterOf<TArgs...>();
    if constexpr (letter == 'e') {
      (gLua.CallElementMethodElement(receiver, event.name, args), ...);
      return;
    } else if constexpr (letter == 'o' && !std::is_same_v<std::remove_cvref_t<TArgs>..., std::nullptr_t>) {
      (gLua.CallElementMethodObject(receiver, event.name, static_cast<CBaseObject*>(args)), ...);
      return;
    }
  }
  if (!gLua.GetState()) return;
  const int count = se::PresentCount<se::TailStart(event.arguments)>(args...);
  se::PushFirst(count, args...);
  gLua.CallElementMethodArgs(count, receiver, event.name);
}
