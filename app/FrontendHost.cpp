/*
 * Gathers the screen modes the game offers, keeps a fixed table of registered windows and draws
 * the statistics text over the frame. Init fills the mode lists, takes the mouse and resets the
 * window table, the focus and the game-ready flag; Release empties the table and disables the
 * host. Render puts the 2D overlay state around DrawStatistics, which only reads counters and
 * settings kept by other objects.
 */
#include "app/FrontendHost.h"

#include <algorithm>
#include <cstdio>

#include "app/Game.h"
#include "app/log/Console.h"
#include "app/settings/GameDebugFeel.h"
#include "app/settings/GameFeel.h"
#include "platform/window/Cursor.h"
#include "platform/window/Display.h"
#include "platform/window/KeyCodes.h"
#include "platform/window/MainWindow.h"
#include "render/camera/GameCamera.h"
#include "render/fonts/FontManager.h"
#include "render/gl/GLState.h"
#include "render/gl/RenderContext.h"
#include "render/textures/RenderStatistics.h"
#include "render/textures/TextureManager.h"
#include "sound/SoundEngine.h"

CFrontendHost glwfc;

namespace {

// Both numbers must match one entry: 1280x960 passes, while 1280x1024 does not, although its width
// is listed.
bool Offered(int width, int height) {
  static const int kSizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1152, 864}, {1280, 960}};
  for (const auto& size : kSizes) {
    if (size[0] == width && size[1] == height) return true;
  }
  return false;
}

}  // namespace

// Both lists are emptied first, so a repeated call rebuilds them instead of adding to them. The
// stored mode count is not touched here; Init takes it afterwards.
void CFrontendHost::EnumerateDisplayModes() {
  modes32_.clear();
  modes16_.clear();
  platform::CDisplayMode mode;
  // Stops at the first index the platform refuses, and after 300 modes at the latest.
  for (int i = 0; i < 300 && platform::EnumDisplayMode(i, mode); ++i) {
    // Palette depths are passed over silently; another odd depth, such as 24 bits, is reported
    // below before it is skipped.
    if (mode.bitsPerPixel == 8 || mode.bitsPerPixel == 4) continue;
    if (mode.bitsPerPixel != 16 && mode.bitsPerPixel != 32) {
      if (gConsole) {
        gConsole->print(2, "Unrecognized color resolution (not 16bit or 32bit): %dx%dx%d", mode.width,
                        mode.height, mode.bitsPerPixel);
      }
      continue;
    }
    if (!Offered(mode.width, mode.height)) continue;
    std::vector<CDisplayModeRecord>& list = mode.bitsPerPixel == 32 ? modes32_ : modes16_;
    // The platform may list one size several times, for example once for each refresh rate. Only
    // the list of the same depth is searched, so 800x600 can stand once in each list.
    const bool known = std::any_of(list.begin(), list.end(), [&](const CDisplayModeRecord& r) {
      return r.width == mode.width && r.height == mode.height;
    });
    if (known) continue;
    CDisplayModeRecord record{};
    std::snprintf(record.name, 31, "%dx%d", mode.width, mode.height);
    record.width = mode.width;
    record.height = mode.height;
    list.push_back(record);
  }
  // Orders by width and uses the height only to break a tie, so 800x600 comes before 1024x768.
  const auto before = [](const CDisplayModeRecord& a, const CDisplayModeRecord& b) {
    return a.width != b.width ? a.width < b.width : a.height < b.height;
  };
  std::sort(modes32_.begin(), modes32_.end(), before);
  std::sort(modes16_.begin(), modes16_.end(), before);
}

void CFrontendHost::CaptureMouse() {
  platform::CMainWindow* window = platform::CMainWindow::GetMainWindow();
  if (!window) return;
  platform::CaptureMouse(*window);
  int width = 0, height = 0;
  platform::GetScreenSize(width, height);
  // The cursor goes to the middle in whole pixels: a 1024x768 screen gives (512, 384).
  platform::SetCursorPosition(width / 2, height / 2);
}

void CFrontendHost::Init() {
  EnumerateDisplayModes();
  CaptureMouse();
  // Without the Game settings the 16-bit list is the one counted.
  const bool bits32 = gGameFeel && gGameFeel->Is16bitOr32bit != 0;
  // Needs the lists filled by EnumerateDisplayModes above; before that call the count would be
  // that of the old lists.
  currentModeCount_ = static_cast<int>(GetDisplayModes(bits32).size());
  platform::SetNumLock(true);
  windowCount_ = 0;
  std::fill(std::begin(windows_), std::end(windows_), nullptr);
  captured_ = focus_ = nullptr;
  gameReady_ = false;
  lastPointerX_ = lastPointerY_ = 0;
  enabled_ = true;
  Relayout();
}

// Window pointers are only forgotten, not deleted.
void CFrontendHost::Release() {
  windowCount_ = 0;
  std::fill(std::begin(windows_), std::end(windows_), nullptr);
  captured_ = focus_ = nullptr;
  enabled_ = false;
}

void CFrontendHost::Relayout() {}

void CFrontendHost::CreateDefaultCamera() {
  FillGameCameraInputsFromSettings();
  // The old camera is destroyed before the new one is constructed; with the assignment alone both
  // would exist for a moment.
  gCurrentCamera.reset();
  gCurrentCamera = std::make_unique<TPPGameCamera>(0, 0);
  // The frame below needs a current GL context, so this comes before BeginFrame.
  MakeGLContextCurrent(gGame.glContext, false);
  gCurrentCamera->SetViewport(10, 10, 0, 0);
  gCurrentCamera->BeginFrame(nullptr);
  gCurrentCamera->EndFrame();
  const Matrix identity = Matrix::Identity();
  const float position[4] = {-1000.0f, -1000.0f, -1000.0f, 1.0f};
  gSoundEngine.SetListenerTransform(&identity.m[0][0], position);
}

void CFrontendHost::AddWindow(CScreenWindow* window) {
  // The table stores the bare pointer and does not look for duplicates: a window added twice takes
  // two slots. Once 256 slots are taken, a further window is ignored.
  if (windowCount_ < kMaxWindows) windows_[windowCount_++] = window;
}

// The on-screen window kinds come with the user interface; until then no window holds the focus and
// keys and characters are not used here.
bool CFrontendHost::OnKeyDown(int virtualKey) {
  return false;
}

bool CFrontendHost::OnChar(int character) {
  return false;
}

void CFrontendHost::Render() {
  int width = 0, height = 0;
  gGame.GetViewSize(width, height);
  // Overlay mode is entered and left with the same size, so the size is fetched once, before the
  // pair.
  SetOverlayMode(true, width, height);
  GLDisable(GL_CULL_FACE);
  SetDepthTest(false);
  DrawStatistics();
  SetOverlayMode(false, width, height);
}

void CFrontendHost::DrawStatistics() {
  CFont* font = GetSystemFont();
  if (!font || !gGameDebugFeel || !gGameDebugFeel->Display_statistics) return;
  static const float kWhite[4] = {1, 1, 1, 1};
  float x = 0, y = 0;
  char line[256];
  const auto draw = [&](const char* text) {
    // Each line starts at the left edge again; y is not reset and carries over from one call to
    // the next.
    x = 0;
    font->DrawText(text, x, y, true, kWhite, false);
  };
  const float fps = gGame.Counter(CGame::COUNTER_FPS).value;
  // The frame time is derived from the rate: 50 frames per second print as 20.0ms.
  std::snprintf(line, sizeof(line), "FPS %.0f, Frame time=%.1fms", fps, 1000.0f / fps);
  draw(line);
  // Bytes become binary megabytes, so 3145728 bytes show as 3.000000MB; without a texture manager
  // the figure is 0.
  const double bound = gTextureManager ? gTextureManager->boundBytes / 1048576.0 : 0.0;
  std::snprintf(line, sizeof(line), "%fMB on-demand textures bound.", bound);
  draw(line);
  std::snprintf(line, sizeof(line), "%d texture bind changes. %d bind changes with same texture.",
                gRenderStatistics.binds, gRenderStatistics.repeatedBinds);
  draw(line);
  const int filter = gGame.drawFilter;
  // A set bit means the feature is filtered out. A filter of 5 has bits 0 and 2 set, so Chars and
  // Meshes read "off" while Particles and Terrain read "on".
  const auto state = [filter](int bit) { return (filter & (1 << bit)) ? "off" : "on"; };
  std::snprintf(line, sizeof(line), "Chars %s * Particles %s * Meshes %s * Terrain %s", state(0), state(1),
                state(2), state(3));
  draw(line);
  std::snprintf(line, sizeof(line), "Rayshooting %s * Anims %s *", state(7), state(4));
  draw(line);
  std::snprintf(line, sizeof(line), "Sound in scripts %s * Setting model position %s", state(5), state(6));
  draw(line);
}
