// Damaged TrueType bytes as the font manager's fonts are built from them: FreeType reads the file, the
// glyphs are rendered into GL alpha pages on a context of SDL's offscreen video, and a text is measured
// and drawn. A refused file leaves an empty font that draws nothing; nothing reads or writes past the
// glyph tables or the pages.
#include <cstdint>
#include <cstdlib>

#include "platform/window/Display.h"
#include "platform/window/MainWindow.h"
#include "render/fonts/Font.h"
#include "render/gl/GLState.h"
#include "render/gl/RenderContext.h"

namespace {

platform::CMainWindow window;

bool StartGL() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  if (!platform::StartVideo()) return false;
  if (!window.Create(platform::CWindowDesc{"fuzz", 64, 64, false, 32}, nullptr)) return false;
  if (CreateGLContext(window.GetSDLWindow(), 0, 0, 0, 0, false) != 0) return false;
  // The renderer is shut down before the statics it made go away, as the game's release does.
  std::atexit([] {
    for (int i = 0; i < kRenderingContextCount; ++i) {
      int index = i;
      DeleteGLContext(index);
    }
    ShutdownRenderer();
    window.Destroy();
  });
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool gl = StartGL();
  if (!gl) return 0;
  CFont font;
  const bool built = font.BuildGlyphCache(data, size, 12);
  const float white[4] = {1, 1, 1, 1};
  SetOverlayMode(true, 64, 64);
  float x = 0, y = 0;
  font.DrawText("AV Zażółć gęślą", x, y, true, white, false);
  const char16_t wide[] = {u'A', u'V', 0x0105, 0xFFFF, 0xD800, 0};
  x = y = 0;
  font.DrawWideText(wide, x, y, true, white, true);
  SetOverlayMode(false, 64, 64);
  if (!built && font.MeasureText("AV") != 0) __builtin_trap();
  return 0;
}
