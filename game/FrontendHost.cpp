/*
 * Keeps the windows laid over the game view (the console and a graph per game counter) and draws
 * them together with the aiming mark and the statistics text. Init fills windows_ with plain
 * pointers to console_ and to the graphs that graphs_ owns; Render and Release then walk that
 * array, so the pointers must not outlive the graphs. Keys and characters go to whichever window
 * focus_ names. Positions are worked out from the view size at the time of layout, so Relayout has
 * to run again when that size changes.
 */
#include "game/FrontendHost.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "character/CharacterObject.h"
#include "character/GameControl.h"
#include "core/data/GameStrings.h"
#include "core/log/Console.h"
#include "core/log/ProcessInfo.h"
#include "core/settings/GameDebugFeel.h"
#include "core/settings/GameFeel.h"
#include "game/Game.h"
#include "platform/window/Cursor.h"
#include "platform/window/Display.h"
#include "platform/window/KeyCodes.h"
#include "platform/window/MainWindow.h"
#include "render/camera/CameraMatrices.h"
#include "render/camera/GameCamera.h"
#include "render/fonts/FontManager.h"
#include "render/fullscreen/FSEffectManager.h"
#include "render/gl/GLExtensions.h"
#include "render/gl/GLState.h"
#include "render/gl/RenderContext.h"
#include "render/textures/RenderStatistics.h"
#include "render/textures/TextureManager.h"
#include "scene/ObjectManager.h"
#include "scene/loader/SceneLoader.h"
#include "sound/SoundEngine.h"
#include "ui/UserInterfaceScreen.h"

CFrontendHost glwfc;

namespace {

// The localised string tables of the globals mount, in their load order.
constexpr const char* kStringTables[] = {"nameStrings.gamestr", "systemStrings.gamestr", "iteminfos.gamestr",
                                         "quests.gamestr", "monsters.gamestr"};

// Both sides must match one entry exactly: 1024x768 passes, 1280x1024 does not.
bool Offered(int width, int height) {
  static const int kSizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1152, 864}, {1280, 960}};
  for (const auto& size : kSizes) {
    if (size[0] == width && size[1] == height) return true;
  }
  return false;
}

}  // namespace

// Rebuilds both lists from nothing, so it can be called again. A mode must pass the depth test,
// then the size test, then the duplicate test before it is recorded.
void CFrontendHost::EnumerateDisplayModes() {
  modes32_.clear();
  modes16_.clear();
  platform::CDisplayMode mode;
  // Ends at the first index the platform refuses, or after 300 modes if it never refuses one.
  for (int i = 0; i < 300 && platform::EnumDisplayMode(i, mode); ++i) {
    // These two depths are skipped before the check below, so they leave no line in the log.
    if (mode.bitsPerPixel == 8 || mode.bitsPerPixel == 4) continue;
    if (mode.bitsPerPixel != 16 && mode.bitsPerPixel != 32) {
      if (gConsole) {
        gConsole->print(2, "Unrecognized color resolution (not 16bit or 32bit): %dx%dx%d", mode.width,
                        mode.height, mode.bitsPerPixel);
      }
      continue;
    }
    if (!Offered(mode.width, mode.height)) continue;
    // The depth picks the list, so one size may stand once in each. The duplicate test compares
    // width and height, the two values a record keeps besides its name.
    std::vector<CDisplayModeRecord>& list = mode.bitsPerPixel == 32 ? modes32_ : modes16_;
    const bool known = std::any_of(list.begin(), list.end(), [&](const CDisplayModeRecord& r) {
      return r.width == mode.width && r.height == mode.height;
    });
    if (known) continue;
    CDisplayModeRecord record{};
    // Writes at most 30 characters and the terminating zero.
    std::snprintf(record.name, 31, "%dx%d", mode.width, mode.height);
    record.width = mode.width;
    record.height = mode.height;
    list.push_back(record);
  }
  // Orders by width and, at equal width, by height: 640x480 comes before 800x600.
  const auto before = [](const CDisplayModeRecord& a, const CDisplayModeRecord& b) {
    return a.width != b.width ? a.width < b.width : a.height < b.height;
  };
  std::sort(modes32_.begin(), modes32_.end(), before);
  std::sort(modes16_.begin(), modes16_.end(), before);
}

// Does nothing without a main window. Otherwise the pointer starts from the middle of the screen:
// 1280x960 puts it at 640, 480.
void CFrontendHost::CaptureMouse() {
  platform::CMainWindow* window = platform::CMainWindow::GetMainWindow();
  if (!window) return;
  platform::CaptureMouse(*window);
  int width = 0, height = 0;
  platform::GetScreenSize(width, height);
  platform::SetCursorPosition(width / 2, height / 2);
}

// The order matters: the mode lists exist before their size is read, and the console and graphs
// are registered before the loop that resets them and before the layout.
void CFrontendHost::Init() {
  EnumerateDisplayModes();
  CaptureMouse();
  // Without settings the 16-bit list is the one counted.
  const bool bits32 = gGameFeel && gGameFeel->Is16bitOr32bit != 0;
  currentModeCount_ = static_cast<int>(GetDisplayModes(bits32).size());
  platform::SetNumLock(true);
  windowCount_ = 0;
  std::fill(std::begin(windows_), std::end(windows_), nullptr);
  captured_ = focus_ = nullptr;
  gameReady_ = false;
  lastPointerX_ = lastPointerY_ = 0;
  // The localised texts: an earlier file's key wins over a later one's.
  gGameStrings.Clear();
  for (const char* table : kStringTables) gGameStrings.Load(table);
  AddWindow(&console_);
  // The array was nulled above, so destroying graphs left from an earlier Init leaves no dangling
  // pointer in windows_.
  graphs_.clear();
  for (int i = 0; i < CGame::kCounterCount && windowCount_ < kMaxWindows; ++i) {
    graphs_.push_back(std::make_unique<CGraphWindow>());
    AddWindow(graphs_.back().get());
  }
  for (int i = 0; i < windowCount_; ++i) windows_[i]->Reset();
  LayoutGraphWindows();
  console_.LoadBackground("console_background.tga");
  captured_ = focus_ = nullptr;
  enabled_ = true;
  Relayout();
}

// Windows give up their resources while the pointers are still good; the array is emptied next,
// and graphs_ is cleared after that because it owns the objects pointed to. The console is a
// member and is only cleared.
void CFrontendHost::Release() {
  for (int i = 0; i < windowCount_; ++i) windows_[i]->ReleaseResources();
  windowCount_ = 0;
  std::fill(std::begin(windows_), std::end(windows_), nullptr);
  captured_ = focus_ = nullptr;
  graphs_.clear();
  gGameStrings.Clear();
  console_.Clear();
  enabled_ = false;
}

// Stacks the visible graphs in columns. A hidden one is skipped before x and y move, so it leaves
// no gap. Graph i shows counter i and takes its caption and bounds from row i, so the three must
// keep the same order.
void CFrontendHost::LayoutGraphWindows() {
  int width = 0, height = 0;
  gGame.GetViewSize(width, height);
  for (size_t i = 0; i < graphs_.size(); ++i)
    graphs_[i]->visible = gGame.Counter(static_cast<int>(i)).enabled;
  int x = -132, y = 0;
  for (size_t i = 0; i < graphs_.size(); ++i) {
    CGraphWindow& graph = *graphs_[i];
    if (!graph.visible) continue;
    // A column ends where one more window would reach into the last 66 pixels of the view: with a
    // view 480 high a column holds six (y = 0 to 330).
    if (y != 0 && y + 66 > height - 66) {
      // Steps are the window size plus a gap of two: 134 for a width of 132, 66 for a height of
      // 64. Successive columns therefore start at x = -132, -266, -400.
      x -= 134;
      y = 0;
    }
    graph.SetRect(x, y, 132, 64, width, height);
    y += 66;
    const CGameCounterRow& row = CGame::kCounterRows[i];
    graph.SetScaleBounds(static_cast<int32_t>(row.graphMin), static_cast<int32_t>(row.graphMax));
    graph.SetCaption(row.name);
    graph.SetLabelFlags(row.display[0] != 0, row.display[1] != 0, row.display[2] != 0);
  }
}

// Brings what depends on the view size up to date. The font manager gets the new width before it
// reloads its fonts; it and the interface screen may both be absent.
void CFrontendHost::Relayout() {
  LayoutGraphWindows();
  if (gFontManager) {
    int width = 0, height = 0;
    gGame.GetViewSize(width, height);
    gFontManager->SetScreenWidth(width);
    gFontManager->ReloadAllFonts();
  }
  // The interface's elements follow the new size.
  if (gGame.uiScreen) gGame.uiScreen->OnScreenResolutionChanged();
  // The capture buffer follows the new view size.
  gFSEffectManager.Reset();
}

// Replaces the current camera with a fresh one. The settings are read into the camera inputs
// first, and the old camera is destroyed before the new one is constructed. The GL context is made
// current before the camera runs its one empty frame.
void CFrontendHost::CreateDefaultCamera() {
  FillGameCameraInputsFromSettings();
  gCurrentCamera.reset();
  gCurrentCamera = std::make_unique<TPPGameCamera>(0, 0);
  MakeGLContextCurrent(gGame.glContext, false);
  gCurrentCamera->SetViewport(10, 10, 0, 0);
  gCurrentCamera->BeginFrame(nullptr);
  gCurrentCamera->EndFrame();
  const Matrix identity = Matrix::Identity();
  // Puts the sound listener far from the origin, unrotated, along with the new camera.
  const float position[4] = {-1000.0f, -1000.0f, -1000.0f, 1.0f};
  gSoundEngine.SetListenerTransform(&identity.m[0][0], position);
}

// Stores the pointer without taking ownership. Once kMaxWindows entries are in, a further window
// is ignored. The order of calls is the order of drawing, except for the console, which Render
// draws last.
void CFrontendHost::AddWindow(CScreenWindow* window) {
  if (windowCount_ < kMaxWindows) windows_[windowCount_++] = window;
}

// Returns whether the key was used up. Without a focused window, or for Escape when that window
// does not take it, the result is false and the caller may use the key itself.
bool CFrontendHost::OnKeyDown(int virtualKey) {
  if (!focus_) return false;
  if (virtualKey == platform::VK_ESCAPE && !focus_->takesEscape) return false;
  focus_->OnKeyDown(virtualKey);
  return true;
}

bool CFrontendHost::OnChar(int character) {
  if (!focus_) return false;
  focus_->OnChar(character);
  return true;
}

// Draws the overlay between a matching pair of SetOverlayMode calls; there is no early return, so
// the mode is always switched back. While the game is held, nothing but the console is drawn.
void CFrontendHost::Render() {
  int width = 0, height = 0;
  gGame.GetViewSize(width, height);
  SetOverlayMode(true, width, height);
  const bool held = (gGame.paused && gGame.levelSwitchState != 0) ||
                    (gEngineMode == ENGINE_LOCAL_GAME && gGame.startPending);
  // The console is not drawn into a screenshot.
  const bool consoleDrawn = gGame.pendingScreenshots == 0;
  if (held) {
    if (consoleDrawn) console_.Draw();
  } else {
    // Bit 8 of the draw filter (256) hides the windows but leaves the aiming mark, statistics and
    // console.
    const bool windowsDrawn = enabled_ && (gGame.drawFilter & 256) == 0;
    // The disabled flag wins over both of the others.
    const auto drawn = [](const CScreenWindow* w) {
      return (w->visible || w->drawWhenInvisible) && !w->disabled;
    };
    // The console draws itself after the other windows, over them.
    if (windowsDrawn) {
      // A pass of its own: each drawn window finishes PreDraw before the first Draw, and the GL
      // state for flat drawing is set in between, so it holds whatever PreDraw left behind.
      for (int i = 0; i < windowCount_; ++i) {
        if (windows_[i] != &console_ && drawn(windows_[i])) windows_[i]->PreDraw();
      }
    }
    GLDisable(GL_CULL_FACE);
    SetDepthTest(false);
    DrawAimingMark();
    if (windowsDrawn) {
      for (int i = 0; i < windowCount_; ++i) {
        if (windows_[i] != &console_ && drawn(windows_[i])) windows_[i]->Draw();
      }
    }
    // The statistics text goes under the console: an open pane covers it.
    DrawStatistics();
    if (consoleDrawn) console_.Draw();
  }
  SetOverlayMode(false, width, height);
}

// Finds the mark's place in view pixels, y counted downwards. x and y are written only when the
// result is true; onTarget may already be set when it is false.
bool CFrontendHost::GetAimingMark(float& x, float& y, bool& onTarget) const {
  const CGameControl* control = gGame.Control;
  const GameCamera* camera = CGameControl::GetGameCamera();
  const CBaseObject* player = gObjectManager ? gObjectManager->GetFirstPlayerCharacter() : nullptr;
  // No mark while the player is hidden (driving the car, for one).
  if (!gGame.gameStarted || !control || !camera || gGame.IsCutsceneActive() || !player || player->Hidden)
    return false;
  int width = 0, height = 0;
  gGame.GetViewSize(width, height);
  if (width <= 0 || height <= 0) return false;
  const CTargetter& targetter = control->Targetter;
  // A target is a figure the strike or shot goes to; anything else the ray meets is only where it goes.
  const CBaseObject* target = targetter.LineOfSight.Target;
  onTarget = target && target->IsCharacter();
  float u = 0, v = 0;  // 0..1 from the left and from the top
  if (targetter.Mode == CTargetter::MODE_AUTOMATIC) {
    // The automatic targetter aims only at a target it chose, through its moving aim point.
    if (!target) return false;
    u = targetter.autotargetterScreenPosition.x;
    v = targetter.autotargetterScreenPosition.y;
  } else {
    // The manual targetter aims along the ray through its screen point; on a figure, at the point it
    // chose on it.
    float nx = targetter.ScreenAimPoint.x, ny = targetter.ScreenAimPoint.y;
    if (onTarget) {
      // The point hit, through the view and the last rendered projection.
      const CVector3& t = targetter.TargetPoint;
      const Vector p =
          camera_math::Transform(Vector(t.x, t.y, t.z, 1.0f),
                                 camera_math::Multiply(camera->viewMatrix, camera->GetProjectionMatrix()));
      // A point behind the camera or in its plane has no place on the screen. Written as a negated
      // comparison so that a NaN is refused too.
      if (!(p.w > 1e-6f)) return false;
      nx = p.x / p.w;
      ny = p.y / p.w;
    }
    // Turns -1..1 with y up into 0..1 with y down: nx = 0, ny = 0.5 gives u = 0.5, v = 0.25, which
    // in an 800x600 view is pixel 400, 150.
    u = (nx + 1.0f) * 0.5f;
    v = 1.0f - (ny + 1.0f) * 0.5f;
  }
  if (!std::isfinite(u) || !std::isfinite(v) || u < 0 || u > 1 || v < 0 || v > 1) return false;
  x = u * static_cast<float>(width);
  y = v * static_cast<float>(height);
  return true;
}

void CFrontendHost::DrawAimingMark() const {
  float x = 0, y = 0;
  bool onTarget = false;
  if (!GetAimingMark(x, y, onTarget)) return;
  static const uint8_t kOutline[4] = {0, 0, 0, 255};
  static const uint8_t kFree[4] = {235, 235, 220, 255};
  static const uint8_t kTarget[4] = {255, 48, 32, 255};
  const uint8_t* colour = onTarget ? kTarget : kFree;
  // Flat colour whatever the interface's drawing left on: no texture unit, fog or lighting.
  for (int unit = 3; unit >= 0; --unit) {
    // Counting down leaves unit 0 active for the drawing that follows.
    GlActiveTexture(GL_TEXTURE0_ARB + unit);
    GLDisable(GL_TEXTURE_2D);
  }
  GLDisable(GL_FOG);
  GLDisable(GL_LIGHTING);
  SetBlendMode(R_NONE);
  // Four arms round an open centre (so the point aimed at stays visible), each outlined in black.
  const float gap = 5, arm = 10, half = 1.5f;
  // The first pass draws each arm one pixel larger on all sides in black, the second covers its
  // middle with the colour. For x = 100 the left arm spans 85 to 95 and its outline 84 to 96.
  for (int pass = 0; pass < 2; ++pass) {
    const float o = pass == 0 ? 1.0f : 0.0f;
    const uint8_t* c = pass == 0 ? kOutline : colour;
    DrawFilledQuad(x - gap - arm - o, y - half - o, x - gap + o, y + half + o, c);
    DrawFilledQuad(x + gap - o, y - half - o, x + gap + arm + o, y + half + o, c);
    DrawFilledQuad(x - half - o, y - gap - arm - o, x + half + o, y - gap + o, c);
    DrawFilledQuad(x - half - o, y + gap - o, x + half + o, y + gap + arm + o, c);
  }
}

// Render calls this once per frame that is not held, so each graph gains one sample per such
// frame. Sampling comes before the early return and so goes on without a font or debug settings; a
// pause stops it.
void CFrontendHost::DrawStatistics() {
  if (!gGame.paused) {
    for (size_t i = 0; i < graphs_.size(); ++i) {
      graphs_[i]->AddSample(static_cast<int32_t>(gGame.Counter(static_cast<int>(i)).value));
    }
  }
  CFont* font = GetSystemFont();
  if (!font || !gGameDebugFeel) return;
  int width = 0, height = 0;
  gGame.GetViewSize(width, height);
  const float top = StatisticsTop(height);
  float x = 0, y = top;
  char line[256];
  if (gGameDebugFeel->Display_statistics) DrawStatisticsLines(*font, y);
  if (gGameDebugFeel->Display_animated_objects && gObjectManager) {
    static const float kGrey[4] = {0.7f, 0.7f, 0.7f, 1};
    static const float kDarkGrey[4] = {0.3f, 0.3f, 0.3f, 1};
    float column = 8, widest = 0;
    for (CBaseObject* o = gObjectManager->GetAnimatedList().GetFirst(); o; o = o->Animated_next) {
      const bool visibleNow = o->visibilityAnswer != 0;
      std::snprintf(line, sizeof(line), "%s %s", o->Name, visibleNow ? "Vis" : "");
      // DrawText moves x to the end of the text and y to the next line, which is why x is set anew
      // for each name and then tells how wide the column has become.
      x = column;
      font->DrawText(line, x, y, true, visibleNow ? kDarkGrey : kGrey, false);
      widest = std::max(widest, x);
      // Near the bottom the list goes on in a new column, 8 pixels right of the longest text so
      // far. In a view 600 high this happens once y reaches 580.
      if (y >= height - 20) {
        column = widest + 8;
        y = top + 8;
      }
    }
  }
  static const float kWhite[4] = {1, 1, 1, 1};
  if (gGameDebugFeel->Display_scene_name) {
    const char* scene = gSceneLoader.GetCurrentScenePath().c_str();
    // Right-aligned with a margin of 10: a text 150 wide in a view 800 wide starts at 640.
    x = static_cast<float>(width) - font->MeasureText(scene) - 10.0f;
    y = static_cast<float>(height - 80);
    font->DrawText(scene, x, y, true, kWhite, false);
  }
  if (gGameDebugFeel->Display_PC_info && gObjectManager) {
    CBaseObject* player = gObjectManager->GetPlayerCharactersList().GetFirst();
    // The type bit is tested first because the static_cast below checks nothing itself.
    if (player && (player->GetType() & TYPE_BASE_CHARACTER)) {
      const std::string info = static_cast<CBaseCharacterObject*>(player)->GetWeaponInfoLine();
      x = static_cast<float>(width) - font->MeasureText(info.c_str()) - 10.0f;
      y = static_cast<float>(height - 60);
      font->DrawText(info.c_str(), x, y, true, kWhite, false);
    }
  }
}

// Advances the caller's y line by line, so the list of animated objects starts below this block.
void CFrontendHost::DrawStatisticsLines(CFont& font, float& y) {
  static const float kWhite[4] = {1, 1, 1, 1};
  float x = 0;
  char line[256];
  const auto draw = [&](const char* text) {
    x = 0;
    font.DrawText(text, x, y, true, kWhite, false);
  };
  const float fps = gGame.Counter(CGame::COUNTER_FPS).value;
  // At 50 frames per second this reads "FPS 50, Frame time=20.0ms".
  std::snprintf(line, sizeof(line), "FPS %.0f, Frame time=%.1fms", fps, 1000.0f / fps);
  draw(line);
  const double bound = gTextureManager ? gTextureManager->boundBytes / 1048576.0 : 0.0;
  std::snprintf(line, sizeof(line), "%fMB on-demand textures bound.", bound);
  draw(line);
  std::snprintf(line, sizeof(line), "%d texture bind changes. %d bind changes with same texture.",
                gRenderStatistics.binds, gRenderStatistics.repeatedBinds);
  draw(line);
  const int filter = gGame.drawFilter;
  // A set bit switches its feature off: a filter of 5 (bits 0 and 2) shows Chars and Meshes as off
  // and the rest as on.
  const auto state = [filter](int bit) { return (filter & (1 << bit)) ? "off" : "on"; };
  std::snprintf(line, sizeof(line), "Chars %s * Particles %s * Meshes %s * Terrain %s", state(0), state(1),
                state(2), state(3));
  draw(line);
  std::snprintf(line, sizeof(line), "Rayshooting %s * Anims %s *", state(7), state(4));
  draw(line);
  std::snprintf(line, sizeof(line), "Sound in scripts %s * Setting model position %s", state(5), state(6));
  draw(line);
}
