// The game's cutscene: the play request, the frame's step, the end, and the cutscene camera.

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "character/GameControl.h"
#include "core/input/ScriptText.h"
#include "core/log/Console.h"
#include "cutscene/Cutscene.h"
#include "cutscene/CutsceneObjects.h"
#include "game/Game.h"
#include "render/camera/Camera.h"
#include "render/camera/CutsceneCamera.h"
#include "render/camera/GameCamera.h"
#include "script/LuaSystem.h"

namespace {

// Runs one cutscene at a time, from the play request through per-frame steps to its end.
// PlayCutscene swaps in a cutscene camera, loads and starts the cutscene; UpdateCutscene then
// advances it until no time remains, and SkipCutscene is the common teardown, for natural ends as
// well as requested ones. Scripts run inside these steps and may call back in, so cutsceneStepping
// turns an end requested meanwhile into cutsceneStopRequested, which is acted on once the step has
// returned and the cutscene object can be deleted.
constexpr int kEscapeScanCode = 1;

GameCamera* CurrentGameCamera() {
  // Gives null when there is no current camera or it is of another kind, so callers must allow for
  // null.
  return dynamic_cast<GameCamera*>(gCurrentCamera.get());
}

void Error(const char* format, const char* a = "", const char* b = "") {
  if (gConsole) gConsole->print(1, format, a, b);
}

}  // namespace

void CGame::CutsceneCameraOn() {
  // A second call must not save the cutscene camera over the game camera, so the swap happens only
  // while nothing is saved.
  if (!savedGameCamera && gCurrentCamera) {
    auto camera = std::make_unique<CutsceneCamera>(0, 0);
    // View and size are copied before the move below empties gCurrentCamera.
    camera->CopyViewFrom(*gCurrentCamera);
    camera->SetViewport(gCurrentCamera->width, gCurrentCamera->height, 0, 0);
    savedGameCamera = std::move(gCurrentCamera);
    gCurrentCamera = std::move(camera);
  }
  if (Control) Control->UseCutsceneCamera();
}

void CGame::CutsceneCameraOff() {
  if (savedGameCamera) gCurrentCamera = std::move(savedGameCamera);
  if (Control) Control->UseFreeCameraPlayer();
}

int32_t CGame::DisableCutsceneCharactersInScene() {
  return DisableCutsceneCharacters();
}

void CGame::PlayCutscene(const char* name, CBaseObject* object) {
  if (!name || !*name) {
    Error("PlayCutscene: file name required.");
    return;
  }
  if (cutscene) {
    Error("PlayCutscene: cutscene is already playing.");
    return;
  }
  if (cutscenesRefused) {
    Error("PlayCutscene: cutscene %s refused: the scene is changing.", name);
    return;
  }
  cutsceneObject = object;
  if (Control) {
    Control->Targetter.Reset();
    Control->ClearInput();
    Control->Update();
  }
  ResetKeyboard();
  cutscene = new CCutscene();
  const std::string folder = GetCutsceneDirectory(false);
  const size_t length = std::strlen(name);
  constexpr size_t kExtension = sizeof ".cutscene" - 1;
  // The length test keeps the pointer from starting before the name. "a.CUTSCENE" has 10
  // characters, so its last 9 are compared, ignoring case, and it stays as it is; "intro" gets the
  // extension added.
  const bool named = length >= kExtension && strcasecmp(name + length - kExtension, ".cutscene") == 0;
  const std::string path = folder + "\\" + name + (named ? "" : ".cutscene");
  CutsceneCameraOn();
  cutscene->PlayedByGame = 1;
  cutscene->SetActive(true);
  // Load returns null on success and an error text otherwise; on failure the camera swap is undone
  // and the caller still gets its OnCutsceneEnd, with false.
  if (const char* error = cutscene->Load(path.c_str(), nullptr, true)) {
    Error("PlayCutscene: can't load cutscene %s, error: %s", path.c_str(), error);
    delete cutscene;
    cutscene = nullptr;
    CutsceneCameraOff();
    if (CBaseObject* caller = cutsceneObject) {
      // Cleared before the call, since the script may start another cutscene that stores its own
      // object here.
      cutsceneObject = nullptr;
      gLua.CallObjectMethodBool(caller, "OnCutsceneEnd", false);
    }
    return;
  }
  cutsceneEnding = false;
  cutsceneStopRequested = false;
  // The events of the preparation and the start run scripts, which may ask for the end: it comes after.
  cutsceneStepping = true;
  cutscene->Prepare();
  if (cutscene->SwitchUI) RunScriptText("SwitchToCutsceneUI(true)");
  cutscene->Start(CurrentGameCamera());
  cutsceneStepping = false;
  if (cutsceneStopRequested) SkipCutscene();
}

void CGame::UpdateCutscene() {
  if (!cutscene) return;
  const float end = cutscene->GetEnd();
  if ((keyboardState[kEscapeScanCode] & 0x80) && cutscene->Skippable && cutscene->SkipStart < 0.0f)
    cutscene->BeginSkip();
  // A script line of the step may ask for the end: it comes after the step.
  cutsceneStepping = true;
  const float t = cutscene->Update(CurrentGameCamera());
  cutsceneStepping = false;
  if (cutsceneStopRequested) {
    SkipCutscene();
    return;
  }
  // With an end of 10 and t at 9.6, 0.4 remains; past the end the value is held at 0. A running
  // skip supplies its own remaining time.
  const float remaining =
      cutscene->SkipStart >= 0.0f ? cutscene->GetRemainingTime(t) : std::max(0.0f, end - t);
  if (CCutscene::GetCutsceneSoundFadeTime() >= remaining && !cutscene->SoundsFaded)
    cutscene->FadeOutSceneSounds();
  if (remaining > 0.0f) return;
  // The end takes two frames: the first to reach zero runs the closing step below and sets
  // cutsceneEnding, the next one tears the cutscene down.
  if (cutsceneEnding) {
    SkipCutscene();
    return;
  }
  cutsceneStepping = true;
  cutscene->UpdateTimeline(end + 0.000001f, CurrentGameCamera(), true, true);
  cutsceneStepping = false;
  cutsceneEnding = true;
  if (cutsceneStopRequested) SkipCutscene();
}

void CGame::EndCutsceneAtOnce() {
  if (!cutscene || cutsceneStepping) {
    SkipCutscene();
    return;
  }
  // The closing step a skip runs at its end, unless it ran already: the actions still running finish
  // (the cutscene's music stops, a subtitle goes), those not yet reached begin and finish.
  if (!cutsceneEnding) {
    // An end requested by this step's scripts is only recorded; the SkipCutscene call below ends
    // the cutscene either way.
    cutsceneStepping = true;
    cutscene->UpdateTimeline(cutscene->GetEnd() + 0.000001f, CurrentGameCamera(), true, true);
    cutsceneStepping = false;
    cutsceneEnding = true;
  }
  SkipCutscene();
}

void CGame::EndCutscenesForSceneChange() {
  // The earlier value is put back afterwards, so a refusal already in force survives this call.
  // Meanwhile an OnCutsceneEnd script cannot start a new cutscene.
  const bool refused = cutscenesRefused;
  cutscenesRefused = true;
  EndCutsceneAtOnce();
  cutscenesRefused = refused;
}

void CGame::SkipCutscene() {
  if (!cutscene) return;
  if (cutsceneStepping) {
    cutsceneStopRequested = true;
    return;
  }
  // The end's events run scripts too: a second end asked for meanwhile has nothing left to do.
  cutsceneStepping = true;
  // The game camera returns first, because the control reset and the sound listener update below
  // work on the current camera.
  if (savedGameCamera) gCurrentCamera = std::move(savedGameCamera);
  CCutscene* ending = cutscene;
  ending->Finish();
  if (Control) {
    Control->UseFreeCameraPlayer();
    Control->ResetCameraToPlayer();
  }
  if (GameCamera* camera = CurrentGameCamera()) camera->UpdateSoundListener();
  if (ending->SwitchUI) RunScriptText("SwitchToCutsceneUI(false)");
  // Read before the delete, as the callback needs it afterwards.
  const bool argument = ending->EndEventArgument != 0;
  cutscene = nullptr;
  cutsceneEnding = false;
  delete ending;
  cutsceneStepping = false;
  cutsceneStopRequested = false;
  // The callback comes last, with all cutscene state reset, so it may call PlayCutscene itself.
  if (CBaseObject* caller = cutsceneObject) {
    cutsceneObject = nullptr;
    gLua.CallObjectMethodBool(caller, "OnCutsceneEnd", argument);
  }
}
