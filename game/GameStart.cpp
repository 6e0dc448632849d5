// Game start and stop, video settings and the small operations the scripts see.

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/input/KeyBinds.h"
#include "core/input/Mouse.h"
#include "core/log/Console.h"
#include "core/log/ProgressScheme.h"
#include "core/settings/GameFeel.h"
#include "core/settings/UserInterfaceFeel.h"
#include "core/time/GlobalTimer.h"
#include "game/DisplaySize.h"
#include "game/EngineStartup.h"
#include "game/Game.h"
#include "game/Program.h"
#include "physics/PhysicsWorld.h"
#include "platform/system/Thread.h"
#include "render/camera/Camera.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/fullscreen/FSEffectManager.h"
#include "render/gl/GLState.h"
#include "render/gl/RenderContext.h"
#include "render/overlay/Overlay.h"
#include "render/shadows/ProjectedShadowManager.h"
#include "render/textures/TextureManager.h"
#include "scene/ObjectManager.h"
#include "scene/templates/TemplateManager.h"
#include "script/LuaSystem.h"
#include "script/TickScheduler.h"

// Returns true only when an object manager exists to run the begin steps; without one the scripts
// alone start and the result is false. The paused flag stays 1 through the whole start and drops
// to 0 as the last step, after the frame times have been set.
bool CGame::StartGame() {
  const CGameTime start = gGlobalTimer.GetGameTime();
  if (gConsole) gConsole->print("Starting game...");
  // Bindings that are already in place are kept. Otherwise keyBinds_ owns the new object and
  // gKeyBinds is only a plain pointer to it, which StopGame has to clear when the owner lets go.
  if (!gKeyBinds) {
    keyBinds_ = std::make_unique<CKeyBinds>();
    gKeyBinds = keyBinds_.get();
    gKeyBinds->Load();
  }
  paused = 1;
  pauseTime = start;
  gGlobalTimer.SetTime(start, false);
  previousGameTime = CGameTime::ZERO;
  CurrentFrameTime = start;
  CurrentSystemTime = gGlobalTimer.GetUniversalTime();
  CurrentFrameElapsedTime = 0;
  CurrentFrame = 1;
  // The loaded templates' effect descriptions not prepared yet, timed.
  const CGameTime parseStart = gGlobalTimer.GetUniversalTime();
  if (gTemplateManager) gTemplateManager->PrecacheTemplateEffects(false);
  if (gConsole) {
    *gConsole << "parse sfx in templates"
              << " = " << gGlobalTimer.GetUniversalTime().TimeDifference(parseStart) << " sec.";
    gConsole->EndStreamLine(0);
  }
  if (gObjectManager) {
    // Both begin calls get the same start time. gameStarted is set only after them, and StopGame
    // later relies on it to decide whether there is a game to end.
    gObjectManager->sBeginGame(start, 0);
    gObjectManager->cBeginGame(start);
    CPhysicsWorld::ResetStepTime();
    gameStarted = true;
  } else {
    // No scene: the script steps of the begin still run, so that the console and bindings work.
    gTickScheduler.BeginGame(gLua.GetState() != nullptr);
    if (!gLua.GetState()) gLua.Start(0);
    gLua.PlayFile("global", 1);
    gameStarted = false;
  }
  fullScreenEffectsDisabled = false;
  paused = 0;
  return gameStarted;
}

// Also fits a start that returned false: the object part is skipped, while the scheduler, the
// scripts and the key bindings are released either way.
void CGame::StopGame() {
  gProgressScheme.StartScheme(PS_FINISH_GAME);
  const CGameTime start = gGlobalTimer.GetUniversalTime();
  paused = 1;
  // A playing cutscene ends while the objects and scripts it gives back are still there.
  SkipCutscene();
  if (gameStarted) {
    // Cleared before the release calls, so a repeated stop does not end the objects twice.
    gameStarted = false;
    if (gObjectManager) {
      gObjectManager->ReleaseTerrainCells();
      gObjectManager->EndGame();
    }
  }
  gTickScheduler.RemoveAll();
  if (gLua.GetState()) gLua.Close();
  // Saving comes before the reset because gKeyBinds may point at the object keyBinds_ owns. After
  // the reset the pointer would dangle, hence the null that follows.
  if (gKeyBinds) gKeyBinds->Save();
  keyBinds_.reset();
  gKeyBinds = nullptr;
  if (gConsole) {
    gConsole->print("Client SA_STOP in %.2f s", gGlobalTimer.GetUniversalTime().TimeDifference(start));
  }
}

// Each flag bit works on its own, and the display check at the end runs even with flags of 0. A
// new size or depth is only recorded here; the main loop's ApplyDisplayChange carries it out and
// clears displayChangePending.
void CGame::ApplyVideoSettings(int flags) {
  if (flags & AVS_REFRESH_TEXTURES) {
    if (gTextureManager) gTextureManager->ReloadAllTextures(false);
  }
  if (flags & AVS_REFRESH_LIGHTMAPS) {
    if (gObjectManager) gObjectManager->LoadLightmaps();
  }
  // Not while the game is loading a scene: the objects and tiles are still being made.
  if ((flags & AVS_REFRESH_MESH_SHADERS) && GetState() != GAME_STATE_LOADING) {
    // A negative glContext means there is no context to select. The reloads below need theirs to
    // be current first.
    if (glContext >= 0) MakeGLContextCurrent(glContext, false);
    gHardwareShaderManager.ReloadAllEffects();
    gProjectedShadowManager.ResetRenderTargets();
    if (gTemplateManager) gTemplateManager->ReloadAllTemplates();
    if (gObjectManager) {
      // The object pointers are gathered into a list first, so the tree is not being walked while
      // its objects rebuild.
      std::vector<CBaseObject*> objects;
      if (CBaseObject* root = gObjectManager->GetRoot()) root->CollectDowntree(objects, false);
      for (CBaseObject* object : objects) object->RebuildRenderData(true);
      gObjectManager->GetTerrain().InitTextures();
    }
  }
  if (flags & AVS_REFRESH_FSE) gFSEffectManager.Reset();
  if (!gGameFeel) return;
  int width = 0, height = 0;
  GetSettingsDisplaySize(fullscreen, width, height);
  if (displayWidth != width || displayHeight != height || is32Bit != (gGameFeel->Is16bitOr32bit == 1)) {
    displayChangePending = true;
    pendingWidth = width;
    pendingHeight = height;
    pending32Bit = gGameFeel->Is16bitOr32bit != 0;
  }
}

void CGame::SetFreeCameraMode(bool on) {
  // Cleared in both directions, so a key latched in one control mode is not carried into the
  // other.
  gameKeyLatches.fill(0);
  controlMode = on ? 1 : 0;
}

int CGame::ResetKeyboard() {
  if (gConsole) gConsole->print("%s", "Reseting keyboard");
  gameKeyLatches.fill(0);
  if (mouse) mouse->CenterCursor();
  ClearMouseButtons();
  return 0;
}

// With the current and previous arrays both zero, comparing them shows neither a press nor a
// release.
void CGame::ClearMouseButtons() {
  mouseButtons.fill(0);
  previousMouseButtons.fill(0);
  handlerMouseButtons.fill(0);
}

void CGame::WaitMinDisplayTime(CGameTime introStart) {
  if (!gGameFeel || !gGameFeel->Show_commercial_screens || !gUserInterfaceFeel) return;
  // With a minimum of 5 s and 3.2 s gone since introStart, 1.8 s remain and the sleep is 1800 ms.
  // A start-up slower than the minimum gives a negative rest and no wait.
  const double rest =
      gUserInterfaceFeel->Min_display_time - gGlobalTimer.GetUniversalTime().TimeDifference(introStart);
  // The group keeps the setting at or below kMaxDisplayTime when it reads it; a script may set it later.
  const double bounded = std::min(rest, static_cast<double>(CUserInterfaceFeel::kMaxDisplayTime));
  if (bounded > 0) SleepUnlessQuitRequested(static_cast<uint32_t>(bounded * 1000.0));
}

// Looks up four keys for screen n in one settings text, for example "P2Delay = 1.5" for n = 2. A
// key that is absent or has no number after it leaves the default of CIntroTimings.
CGame::CIntroTimings CGame::GetIntroTimings(int n) {
  CIntroTimings timings;
  if (!gUserInterfaceFeel || gUserInterfaceFeel->Commercial_screen_params.IsEmpty()) return timings;
  const char* params = gUserInterfaceFeel->Commercial_screen_params.c_str();
  const auto read = [&](const char* key, float& value) {
    char name[32];
    std::snprintf(name, sizeof(name), key, n);
    const char* found = std::strstr(params, name);
    if (!found) return;
    // The doubled percent sign survives this first formatting, so n = 2 yields the scan format
    // "P2Delay = %f". Blanks in a scan format match any run of white space, even none, so
    // "P2Delay=1.5" reads as well.
    char format[48];
    std::snprintf(format, sizeof(format), "%s = %%f", name);
    float read = 0;
    if (std::sscanf(found, format, &read) == 1) value = read;
  };
  read("P%dDelay", timings.delay);
  read("P%dIn", timings.fadeIn);
  read("P%dStill", timings.still);
  read("P%dOut", timings.fadeOut);
  // A screen never holds the start for more than the longest display time.
  const auto bound = [&](const char* key, float& value) {
    // Only the upper end is limited. Negative values pass through: ShowIntroScreen takes a
    // negative delay as 0, and IntroDarkness takes a negative fadeOut as no fade at all.
    if (!(value > CUserInterfaceFeel::kMaxDisplayTime)) return;
    char name[32];
    std::snprintf(name, sizeof(name), key, n);
    if (gConsole) {
      gConsole->print(2, "Commercial_screen_params: %s %g is out of range; %g is used", name,
                      static_cast<double>(value), static_cast<double>(CUserInterfaceFeel::kMaxDisplayTime));
    }
    value = CUserInterfaceFeel::kMaxDisplayTime;
  };
  bound("P%dDelay", timings.delay);
  bound("P%dIn", timings.fadeIn);
  bound("P%dStill", timings.still);
  bound("P%dOut", timings.fadeOut);
  return timings;
}

// Gives 1 for black and 0 for the full picture. With fadeIn 1, still 2 and fadeOut 1 the total is
// 4: t = 0.25 gives 0.75, t = 2 gives 0 and t = 3.5 gives 0.5.
float CGame::IntroDarkness(const CIntroTimings& timings, float t) {
  // Must stay the same sum as the total in ShowIntroScreen, or the fade would not end with the
  // loop.
  const float total = std::max(timings.fadeOut, 0.0f) + timings.still + timings.fadeIn;
  // A fadeIn of 0 never gets to the division, since t starts at 0 and is not below it.
  if (t < timings.fadeIn) return 1.0f - t / timings.fadeIn;
  if (t < timings.fadeIn + timings.still || timings.fadeOut < 0) return 0.0f;
  return std::clamp(1.0f - (total - t) / timings.fadeOut, 0.0f, 1.0f);
}

void CGame::ShowIntroScreen(int n) {
  if (!gTextureManager) return;
  char name[64];
  std::snprintf(name, sizeof(name), "commercial_screen_%d.tga", n);
  const int32_t id = gTextureManager->RegisterTexture(name, TEXTURE_UI_LARGE);
  // Screens are optional: a missing picture is not reported.
  const int32_t loaded = gTextureManager->LoadTexture(id, TEXTURE_LOAD_QUIET);
  CTexture* texture = gTextureManager->GetTexture(id);
  if (loaded < 0 || !texture) return;
  if (loaded == 0 || !texture->image) {
    texture->Unload();
    return;
  }
  const int w = texture->image->width, h = texture->image->height;
  const GLuint glName = texture->Bind();
  const CIntroTimings timings = GetIntroTimings(n);

  // The picture is loaded and bound before the delay, so loading time adds to it. A quit request
  // during the wait returns false, and the texture is released before leaving.
  if (!SleepUnlessQuitRequested(static_cast<uint32_t>(std::max(timings.delay, 0.0f) * 1000.0f))) {
    texture->Unbind();
    texture->Unload();
    return;
  }
  MakeGLContextCurrent(glContext, false);
  if (gCurrentCamera) gCurrentCamera->SetViewport(displayWidth, displayHeight, 0, 0);
  SetOverlayMode(true, 1024, 768);
  const float total = std::max(timings.fadeOut, 0.0f) + timings.still + timings.fadeIn;
  // The picture is centred at its own pixel size on a 1024 by 768 overlay, whatever the display
  // size: a width of 512 spans x from 256 to 768.
  const float x0 = static_cast<float>((1024 - w) / 2), y0 = static_cast<float>((768 - h) / 2);
  const float x1 = static_cast<float>((1024 + w) / 2), y1 = static_cast<float>((768 + h) / 2);
  const CGameTime start = gGlobalTimer.GetUniversalTime();
  for (;;) {
    const float t = static_cast<float>(gGlobalTimer.GetUniversalTime().TimeDifference(start));
    const float brightness = std::clamp(1.0f - IntroDarkness(timings, t), 0.0f, 1.0f);
    // The fade is done through the vertex colours, which scale the texture: a brightness of 0.5
    // becomes 127.
    const uint8_t b = static_cast<uint8_t>(brightness * 255.0f);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SetBlendMode(R_NONE);
    glBindTexture(GL_TEXTURE_2D, glName);
    GLEnable(GL_TEXTURE_2D);
    CColoredTexturedVertex quad[4];
    SetColoredTexturedVertex(quad[0], x0, y0, 0, b, b, b, 255, 0, 1);
    SetColoredTexturedVertex(quad[1], x1, y0, 0, b, b, b, 255, 1, 1);
    SetColoredTexturedVertex(quad[2], x1, y1, 0, b, b, b, 255, 1, 0);
    SetColoredTexturedVertex(quad[3], x0, y1, 0, b, b, b, 255, 0, 0);
    DrawVertexArray(GL_QUADS, 4, quad, 3);
    GLDisable(GL_TEXTURE_2D);
    SwapFrameBuffers();
    // Black frames at the start of a fade-in do not count as a first picture.
    if (b > 0) NoteFirstPicture("an intro screen");
    // Tested after the swap, so even a total of 0 shows one frame. As t is the time this frame was
    // drawn with, a positive fadeOut ends on a fully black one.
    if (t >= total || IsGameQuitRequested()) break;
    platform::Sleep(10);
  }
  SetOverlayMode(false, 1024, 768);
  texture->Unbind();
  texture->Unload();
}
