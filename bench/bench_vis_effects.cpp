// Frame time of a large .vis effect: a file of 1,024 elements (spheres of 255 x 255 by default, or
// plasma squares), written, loaded through the effect library and played by an "efx3dvis" element, its
// frames drawn into the game's own effects pool (60 thousand vertices, 2,000 objects) and through the
// render queue on the offscreen GL context, seen from afar. Prints the load time, the median and the
// longest frame.
//   bench_vis_effects [--kind=sphere|plasma] [--elements=1024] [--frames=20]

#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/GLBenchSupport.h"
#include "core/frame/GameFrame.h"
#include "core/storage/ChunkSaver.h"
#include "core/storage/FileSystem.h"
#include "core/time/GameTime.h"
#include "effects/CombatEffect.h"
#include "effects/EffectsLayer.h"
#include "effects/SfxEfx3dVisElement.h"
#include "effects/vis/VisEffectLibrary.h"
#include "effects/vis/VisPatternElements.h"
#include "effects/vis/VisShapeElements.h"
#include "mesh/MeshLayer.h"
#include "properties/PropertyRegistry.h"
#include "render/batcher/MeshDataPool.h"
#include "render/gl/RenderQueue.h"
#include "render/textures/TextureManager.h"
#include "scene/BaseObject.h"

using bench::Clock;
using bench::Option;
using bench::Seconds;

namespace {

// Returns a pointer into argv just past the equals sign, or the fallback when no argument matches;
// the first match wins. The character after the name must be '=': for "--kind=plasma" the name is
// 6 characters long, argv[i][6] is '=' and the result points at "plasma", while a longer option
// that merely starts with the name is passed over.
const char* Text(int argc, char** argv, const char* name, const char* fallback) {
  const size_t length = std::strlen(name);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=') return argv[i] + length + 1;
  }
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  // The last argument 0 keeps a value already in the environment, so a caller can choose another
  // driver. Both must be set before the window starts SDL's video.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("GAME_HEADLESS", "1", 0);
  // Anything but exactly "plasma" gives spheres.
  const bool plasma = std::strcmp(Text(argc, argv, "--kind", "sphere"), "plasma") == 0;
  const int count = std::clamp(Option(argc, argv, "--elements", 1024), 1, kVisMaxElements);
  const int frames = std::max(1, Option(argc, argv, "--frames", 20));

  platform::CMainWindow window;
  if (!bench::OpenGLWindow(window, "bench_vis_effects", 320, 240)) return 1;
  gCounterFrequency = 10000000;
  gCounterFrequencyD = 1e7;
  RegisterScenePropertyLists();
  RegisterMeshLayer();
  RegisterEffectsLayer();
  InitPropertyLists();

  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "bench_vis_effects";
  std::filesystem::create_directories(folder / "visefx");
  std::filesystem::create_directories(folder / "cache");
  CFileSystem files;
  // The global points at a local of main, so it is set back to null before main returns.
  gFileSystem = &files;
  files.MountDirectory("globals", folder.string().c_str());
  files.MountDirectory("compressed textures", (folder / "cache").string().c_str());
  // 60 * 1024 is 61,440 vertices. The pool is allocated once and only reset between frames.
  gMeshEffects.Allocate(60 * 1024, 2000);
  int status = 0;
  {
    auto textures = std::make_unique<CTextureManager>();
    gTextureManager = textures.get();
    textures->LoadSystemTextures();
    textures->BindSystemTextures();

    std::vector<std::unique_ptr<CVisEffectElement>> written;
    for (int i = 0; i < count; ++i) {
      if (plasma) {
        auto square = std::make_unique<CVisPlasmaElement>();
        square->kind = VISFX_PLASMA;
        written.push_back(std::move(square));
      } else {
        auto sphere = std::make_unique<CVisSphereElement>();
        sphere->kind = VISFX_SPHERE;
        // Default and current value are set alike, so the sphere has 255 divisions whichever of
        // the two is read.
        sphere->latitude.defaultValue = sphere->latitude.current = 255;
        sphere->longitude.defaultValue = sphere->longitude.current = 255;
        written.push_back(std::move(sphere));
      }
    }
    {
      // The steps run in order and the first failure ends the program. Close is checked too, and
      // the saver is gone before the file is measured and loaded. The "globals" mount turns this
      // name into visefx/large.vis under the temporary folder.
      ChunkSaver saver;
      if (!saver.Open(ChunkSaver::MODE_WRITE, "globals\\visefx\\large.vis") ||
          !SerializeVisEffectElements(saver, written) || !saver.Close()) {
        std::fprintf(stderr, "the effect file cannot be written\n");
        return 2;
      }
    }
    std::printf("%s: %d %s elements, %ju bytes\n", (folder / "visefx" / "large.vis").string().c_str(), count,
                plasma ? "plasma" : "sphere (255 x 255)",
                static_cast<uintmax_t>(std::filesystem::file_size(folder / "visefx" / "large.vis")));
    const Clock::time_point loadStart = Clock::now();
    if (!gVisEffectLibrary.Load("large")) {
      std::fprintf(stderr, "the effect does not load\n");
      return 2;
    }
    std::printf("load: %.3f s\n", Seconds(loadStart));

    CCombatEffect effect;
    auto* player = new CSfxEfx3dVisElement();
    player->Start(1, 0.0, kSfxUnlimitedSeconds);
    // The quoted name is the one the library has just loaded.
    player->ReadDescription(&effect, "name \"large\" life 100", nullptr);
    // Seen from afar (an orthographic view 4,000 units wide): the frame is the effect's work, not the
    // software rasteriser's filling of the window.
    glViewport(0, 0, 320, 240);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // 4,000 by 3,000 units has the 4:3 shape of the 320 x 240 viewport, so a pixel covers 12.5
    // units both ways.
    glOrtho(-2000, 2000, -1500, 1500, -2000, 2000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    std::vector<double> times;
    for (int f = 0; f < frames; ++f) {
      const Clock::time_point start = Clock::now();
      // Effect time advances 0.1 s a frame however long the frame took, so each run plays the same
      // moments: 20 frames cover 0 to 1.9 s.
      const CGameTime now = CGameTime::FromSeconds(0.1 * f);
      GameFrame().CurrentFrameTime = now;
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      ResetRenderQueue(false);
      // Emptied before each frame, not after it, so the count printed after the loop is the last
      // frame's alone.
      gMeshEffects.Reset();
      player->Update(&effect, now);
      player->Render();
      FlushRenderQueue(static_cast<float>(now.Seconds()));
      // Waits until GL has finished the drawing; without it the time could cover little more than
      // issuing the commands.
      glFinish();
      times.push_back(Seconds(start));
    }
    std::printf("frames: %d, median %.4f s, longest %.4f s, objects drawn in the last %d\n", frames,
                bench::Median(times), *std::max_element(times.begin(), times.end()),
                gMeshEffects.GetItemsUsed());
    // The flag is set for this one flush; afterwards the flags return to their default, not to a
    // saved value.
    gNRAFlags |= NRA_NODRAW;
    FlushRenderQueue(-1.0f);
    gNRAFlags = kDefaultNRAFlags;
    // The player goes while its effect and the library's contents still exist, and the texture
    // pointer is cleared before the block destroys the manager.
    player->Remove(&effect);
    gVisEffectLibrary.Clear();
    gTextureManager = nullptr;
  }
  gMeshEffects.Release();
  gFileSystem = nullptr;
  // With an error code remove_all reports failure instead of throwing, so a folder that cannot be
  // removed does not change the exit status.
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return status;
}
