// The demo level's frame against a minimal program issuing the same draw calls and physics steps, both
// on the same GL driver (llvmpipe when run with LIBGL_ALWAYS_SOFTWARE=1), 640 x 480:
//  - game: the real game on data/ (run from the data folder) with a fixed frame step in a window of
//    SDL's offscreen driver; while the level runs, the whole frame (wall time over the frames), the
//    render counter (scene, interface, overlays, up to the swap) and the physics counter (collision and
//    world step) are sampled, with the world's body counts and the steps a frame;
//  - minimal, with apitrace installed: two traced runs of the game (a long one and a short one of the
//    same start-up) replayed by the trace's player (eglretrace, surfaceless): the long run's frames less
//    the short run's are the game's own GL calls and nothing else; plus, in this process, the steps of a
//    frame on a plain ODE world of as many boxes as the game's world has bodies (as many of them awake),
//    resting on a floor (space collide, contacts, quick step);
//  - minimal, without apitrace: one pass of immediate drawing of a copy of the level's boxes (the floor,
//    the three boxes, the gate's seven boxes and the column) with a point and a spot light, glFinish, and
//    the same ODE steps: a rough stand-in (the game draws much more), shown beside the render counter.
//    It does not issue the game's draw calls, so no ratio is printed then.
// Each round runs both (the game first in the first round, then the order alternates) for the given
// seconds; prints every round's frame times (and, with the replay, their ratio and the median of the
// rounds' ratios), and the game's start-up time to the main loop and peak memory.
//   cd data && SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1 ../build/bench/bench_demo_frame [seconds]
//       [--rounds=5]
// One side alone: --minimal=<seconds> [--bodies=N --awake=N --steps=N --timestep=S] or --game=<seconds>
// prints its "frame <ms>" line.
// The game's program folder (local settings, log, savegames, the instance lock) is GAME_PROGRAM_DIR when
// it is set; else a temporary folder of this run's own, which the sides it starts share and which is
// removed at exit.

#include <GL/gl.h>
#include <SDL.h>
#include <ode/ode.h>
#include <sys/resource.h>

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bindings/ScriptPackages.h"
#include "core/settings/GlobalFeel.h"
#include "game/Game.h"
#include "game/Program.h"
#include "physics/PhysicsDetail.h"
#include "physics/PhysicsSettings.h"
#include "physics/PhysicsWorld.h"
#include "platform/karma/Karma.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// An uncompressed 24-bit TGA as RGB rows; a grey 2 x 2 picture when it cannot be read.
std::vector<uint8_t> ReadTga(const char* path, int& width, int& height) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  width = height = 2;
  if (bytes.size() < 18 || bytes[2] != 2 || static_cast<uint8_t>(bytes[16]) != 24)
    return std::vector<uint8_t>(12, 128);
  width = static_cast<uint8_t>(bytes[12]) | static_cast<uint8_t>(bytes[13]) << 8;
  height = static_cast<uint8_t>(bytes[14]) | static_cast<uint8_t>(bytes[15]) << 8;
  const size_t size = static_cast<size_t>(width) * height * 3;
  if (bytes.size() < 18 + size) return std::vector<uint8_t>(12, 128);
  std::vector<uint8_t> rgb(size);
  for (size_t i = 0; i < size; i += 3) {
    rgb[i] = static_cast<uint8_t>(bytes[18 + i + 2]);
    rgb[i + 1] = static_cast<uint8_t>(bytes[18 + i + 1]);
    rgb[i + 2] = static_cast<uint8_t>(bytes[18 + i]);
  }
  return rgb;
}

GLuint Texture(const char* path) {
  int width = 0, height = 0;
  const std::vector<uint8_t> rgb = ReadTga(path, width, height);
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  return name;
}

void Box(float x, float y, float z, float size) {
  static const float corners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1},
                                      {-1, -1, 1},  {1, -1, 1},  {-1, 1, 1},  {1, 1, 1}};
  static const int triangles[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                       {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
  const float h = size / 2;
  for (const auto& t : triangles) {
    for (int k = 0; k < 3; ++k) {
      const float* c = corners[t[k]];
      glNormal3f(c[0] * 0.57735f, c[1] * 0.57735f, c[2] * 0.57735f);
      glTexCoord2f(c[0] > 0 ? 1.0f : 0.0f, c[1] > 0 ? 1.0f : 0.0f);
      glVertex3f(x + c[0] * h, y + c[1] * h, z + c[2] * h);
    }
  }
}

// The column: four sides of nine quads 8 wide and 5 high, and its top.
void Column(float x, float z) {
  const float sides[4][4] = {{-4, -4, 4, -4}, {4, -4, 4, 4}, {4, 4, -4, 4}, {-4, 4, -4, -4}};
  for (const auto& side : sides) {
    const float nx = (side[1] == side[3]) ? 0.0f : (side[0] > 0 ? 1.0f : -1.0f);
    const float nz = (side[1] == side[3]) ? (side[1] > 0 ? 1.0f : -1.0f) : 0.0f;
    for (int ring = 0; ring < 9; ++ring) {
      const float y0 = ring * 5.0f, y1 = y0 + 5.0f;
      const float corners[6][3] = {{side[0], y0, side[1]}, {side[0], y1, side[1]}, {side[2], y1, side[3]},
                                   {side[0], y0, side[1]}, {side[2], y1, side[3]}, {side[2], y0, side[3]}};
      for (const auto& c : corners) {
        glNormal3f(nx, 0, nz);
        glTexCoord2f(c[0] == side[0] ? 0.0f : 1.0f, c[1] / 15.0f);
        glVertex3f(x + c[0], c[1], z + c[2]);
      }
    }
  }
  const float top[6][2] = {{-4, -4}, {-4, 4}, {4, 4}, {-4, -4}, {4, 4}, {4, -4}};
  for (const auto& t : top) {
    glNormal3f(0, 1, 0);
    glTexCoord2f((t[0] + 4) / 8, (t[1] + 4) / 8);
    glVertex3f(x + t[0], 45, z + t[1]);
  }
}

// The plain ODE world: boxes in rows on a floor, the asleep ones disabled.
struct CPlainWorld {
  dWorldID world = nullptr;
  dSpaceID space = nullptr;
  dJointGroupID contacts = nullptr;
};

void PlainNear(void* data, dGeomID a, dGeomID b) {
  auto* w = static_cast<CPlainWorld*>(data);
  dBodyID ba = dGeomGetBody(a), bb = dGeomGetBody(b);
  if ((!ba || !dBodyIsEnabled(ba)) && (!bb || !dBodyIsEnabled(bb))) return;
  dContact contact[8];
  const int n = dCollide(a, b, 8, &contact[0].geom, sizeof(dContact));
  for (int i = 0; i < n; ++i) {
    contact[i].surface.mode = dContactBounce;
    contact[i].surface.mu = 40;
    contact[i].surface.bounce = 0.01;
    contact[i].surface.bounce_vel = 0.05;
    dJointID joint = dJointCreateContact(w->world, w->contacts, &contact[i]);
    dJointAttach(joint, ba, bb);
  }
}

CPlainWorld MakePlainWorld(int bodies, int awake) {
  dInitODE2(0);
  dAllocateODEDataForThread(dAllocateMaskAll);
  CPlainWorld w{dWorldCreate(), dHashSpaceCreate(nullptr), dJointGroupCreate(0)};
  dWorldSetGravity(w.world, 0, -9.81, 0);
  dWorldSetCFM(w.world, 0.001);
  dWorldSetERP(w.world, 0.2);
  dWorldSetQuickStepNumIterations(w.world, 10);
  dGeomID floor = dCreateBox(w.space, 1000, 1, 1000);
  dGeomSetPosition(floor, 0, -0.5, 0);
  for (int i = 0; i < bodies; ++i) {
    dBodyID body = dBodyCreate(w.world);
    dBodySetPosition(body, (i % 20) * 2.0 - 20, 0.5, (i / 20) * 2.0 - 20);
    dGeomID geom = dCreateBox(w.space, 1, 1, 1);
    dGeomSetBody(geom, body);
    if (i >= awake) dBodyDisable(body);
  }
  return w;
}

// The minimal program's mean frame in milliseconds, or a negative number when it cannot run.
double MinimalFrameMs(double seconds, int bodies, int awake, double steps, double timestep) {
  CPlainWorld physics = MakePlainWorld(bodies, awake);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return -1;
  SDL_Window* window = SDL_CreateWindow("minimal", 0, 0, 640, 480, SDL_WINDOW_OPENGL);
  SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
  if (!context) {
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
    return -1;
  }
  SDL_GL_SetSwapInterval(0);
  const GLuint floor = Texture("textures/Characters/props/floor.tga");
  const GLuint box = Texture("textures/Characters/box.tga");
  glViewport(0, 0, 640, 480);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-0.577 * 4 / 3, 0.577 * 4 / 3, -0.577, 0.577, 1, 2000);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHT1);
  int frames = 0;
  double due = 0;
  const auto start = Clock::now();
  while (Seconds(start) < seconds) {
    glClearColor(0.2f, 0.3f, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, -18, -250);
    const float point[4] = {0, 40, 10, 1}, spot[4] = {30, 60, 0, 1}, down[3] = {0, -1, 0};
    glLightfv(GL_LIGHT0, GL_POSITION, point);
    glLightfv(GL_LIGHT1, GL_POSITION, spot);
    glLightfv(GL_LIGHT1, GL_SPOT_DIRECTION, down);
    glLightf(GL_LIGHT1, GL_SPOT_CUTOFF, 45);
    glBindTexture(GL_TEXTURE_2D, floor);
    glBegin(GL_TRIANGLES);
    const float quad[6][2] = {{-60, -60}, {-60, 60}, {60, 60}, {-60, -60}, {60, 60}, {60, -60}};
    for (const auto& q : quad) {
      glNormal3f(0, 1, 0);
      glTexCoord2f((q[0] + 60) / 30, (q[1] + 60) / 30);
      glVertex3f(q[0], 0, q[1]);
    }
    glEnd();
    glBindTexture(GL_TEXTURE_2D, box);
    glBegin(GL_TRIANGLES);
    Box(0, 0.5f, 40, 1);
    Box(-20, 0.5f, -20, 1);
    Box(10, 0.5f, 0, 1);
    const float gate[7][2] = {{-14, 0}, {14, 0}, {-14, 10}, {14, 10}, {-10, 20}, {0, 20}, {10, 20}};
    for (const auto& g : gate) Box(-50 + g[0], 0.5f + g[1], 70, 1);
    Column(40, 10);
    glEnd();
    glFinish();
    // The game's steps a frame on average (a frame of 0.05 s takes one or two steps of 0.03 s).
    due += steps;
    for (; due >= 1.0; due -= 1.0) {
      dSpaceCollide(physics.space, &physics, PlainNear);
      dWorldQuickStep(physics.world, timestep);
      dJointGroupEmpty(physics.contacts);
    }
    ++frames;
  }
  const double ms = 1000.0 * Seconds(start) / frames;
  dSpaceDestroy(physics.space);
  dJointGroupDestroy(physics.contacts);
  dWorldDestroy(physics.world);
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return ms;
}

// The value of "--name=<number>", else the fallback.
double Option(int argc, char** argv, const char* name, double fallback) {
  const size_t length = std::strlen(name);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=')
      return std::atof(argv[i] + length + 1);
  }
  return fallback;
}

// Runs this program with one argument and returns the number of its "<key> <number>" line, or -1; the
// other lines of its output are passed on.
struct CGameCounts {
  double bodies = 0, awake = 0, steps = 1, timestep = 0.05, physics = -1, whole = -1;
};

double RunSide(const std::string& self, const std::string& argument, const char* key, double* startup,
               double* memory, CGameCounts* counts = nullptr) {
  const std::string command = "'" + self + "' " + argument + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  double value = -1;
  char line[512];
  const size_t keyLength = std::strlen(key);
  while (std::fgets(line, sizeof line, pipe)) {
    if (std::strncmp(line, key, keyLength) == 0 && line[keyLength] == ' ') {
      value = std::atof(line + keyLength + 1);
    } else if (startup && std::strncmp(line, "startup ", 8) == 0) {
      *startup = std::atof(line + 8);
    } else if (memory && std::strncmp(line, "memory ", 7) == 0) {
      *memory = std::atof(line + 7);
    } else if (counts && std::strncmp(line, "bodies ", 7) == 0) {
      counts->bodies = std::atof(line + 7);
    } else if (counts && std::strncmp(line, "awake ", 6) == 0) {
      counts->awake = std::atof(line + 6);
    } else if (counts && std::strncmp(line, "steps ", 6) == 0) {
      counts->steps = std::atof(line + 6);
    } else if (counts && std::strncmp(line, "timestep ", 9) == 0) {
      counts->timestep = std::atof(line + 9);
    } else if (counts && std::strncmp(line, "physics ", 8) == 0) {
      counts->physics = std::atof(line + 8);
    } else if (counts && std::strncmp(line, "whole ", 6) == 0) {
      counts->whole = std::atof(line + 6);
    }
  }
  pclose(pipe);
  return value;
}

// The replay's "Rendered <n> frames in <s> secs" of a trace; false when it did not run.
bool Replay(const std::string& trace, double& frames, double& seconds) {
  const std::string command = "WAFFLE_PLATFORM=surfaceless_egl eglretrace --headless -b '" + trace + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  bool found = false;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    if (std::sscanf(line, "Rendered %lf frames in %lf secs", &frames, &seconds) == 2) found = true;
  }
  pclose(pipe);
  return found;
}

// The game's traced frames replayed by the trace's own player (the same GL calls, nothing else): a long
// run's trace less a short run's (the same start-up and loading), in milliseconds a frame.
double ReplayFrameMs(const std::string& longTrace, const std::string& shortTrace) {
  double f1 = 0, s1 = 0, f2 = 0, s2 = 0;
  if (!Replay(shortTrace, f1, s1) || !Replay(longTrace, f2, s2) || f2 <= f1) return -1;
  return 1000.0 * (s2 - s1) / (f2 - f1);
}

// The plain ODE world's steps of a frame, in milliseconds a frame (no GL).
double PlainPhysicsMs(const CGameCounts& counts) {
  CPlainWorld w = MakePlainWorld(static_cast<int>(counts.bodies), static_cast<int>(counts.awake));
  constexpr int kFrames = 600;
  double due = 0;
  const auto start = Clock::now();
  for (int f = 0; f < kFrames; ++f) {
    for (due += counts.steps; due >= 1.0; due -= 1.0) {
      dSpaceCollide(w.space, &w, PlainNear);
      dWorldQuickStep(w.world, counts.timestep);
      dJointGroupEmpty(w.contacts);
    }
  }
  const double ms = 1000.0 * Seconds(start) / kFrames;
  dSpaceDestroy(w.space);
  dJointGroupDestroy(w.contacts);
  dWorldDestroy(w.world);
  return ms;
}

double Median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int GameSide(double seconds);

// A temporary program folder for the game when GAME_PROGRAM_DIR is not set, removed with this object.
class CProgramFolder {
 public:
  CProgramFolder() {
    if (const char* set = std::getenv("GAME_PROGRAM_DIR"); set && *set) return;
    std::string name = (std::filesystem::temp_directory_path() / "bench_demo_frame.XXXXXX").string();
    if (!mkdtemp(name.data())) {
      std::fprintf(stderr, "cannot make a program folder under %s\n", name.c_str());
      return;
    }
    folder_ = name;
    setenv("GAME_PROGRAM_DIR", (folder_ + "/").c_str(), 1);
  }
  ~CProgramFolder() {
    if (folder_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  CProgramFolder(const CProgramFolder&) = delete;
  CProgramFolder& operator=(const CProgramFolder&) = delete;
  // False when one was needed and could not be made.
  bool Ready() const {
    const char* set = std::getenv("GAME_PROGRAM_DIR");
    return set && *set;
  }

 private:
  std::string folder_;
};

}  // namespace

int main(int argc, char** argv) {
  setenv("GAME_FIXED_FRAME_STEP", "0.05", 0);
  const CProgramFolder programFolder;
  if (!programFolder.Ready()) return 1;
  if (const double minimalSeconds = Option(argc, argv, "--minimal", 0); minimalSeconds > 0) {
    const double steps = Option(argc, argv, "--steps", 1);
    std::printf("frame %.4f\n",
                MinimalFrameMs(minimalSeconds, static_cast<int>(Option(argc, argv, "--bodies", 0)),
                               static_cast<int>(Option(argc, argv, "--awake", 0)), steps,
                               Option(argc, argv, "--timestep", 0.05)));
    return 0;
  }
  if (const double gameSeconds = Option(argc, argv, "--game", 0); gameSeconds > 0)
    return GameSide(gameSeconds);

  const double seconds = argc > 1 && argv[1][0] != '-' ? std::atof(argv[1]) : 5.0;
  const int rounds = std::max(1, static_cast<int>(Option(argc, argv, "--rounds", 5)));
  char self[4096] = {};
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) {
    std::fprintf(stderr, "cannot find this program\n");
    return 1;
  }
  char secondsText[32];
  std::snprintf(secondsText, sizeof secondsText, "%g", seconds);
  std::vector<double> minimals, games, ratios, startups, memories, physics;
  CGameCounts counts;
  // With apitrace installed the minimal side is the trace player replaying a traced run of the game
  // (the game's own GL calls) plus the plain ODE world's steps; else the immediate drawing above.
  const bool replay = std::system("command -v apitrace >/dev/null && command -v eglretrace >/dev/null") == 0;
  const std::string trace = "/tmp/bench_demo_frame." + std::to_string(getpid()) + ".trace";
  const std::string shortTrace = "/tmp/bench_demo_frame." + std::to_string(getpid()) + ".short.trace";
  if (replay) {
    for (const auto& [file, length] :
         {std::pair{trace, std::string(secondsText)}, std::pair{shortTrace, std::string("0.2")}}) {
      const std::string command =
          "apitrace trace --api egl -o '" + file + "' '" + self + "' --game=" + length + " >/dev/null 2>&1";
      if (std::system(command.c_str()) != 0) std::fprintf(stderr, "the traced run failed\n");
    }
    RunSide(self, std::string("--game=") + secondsText, "frame", nullptr, nullptr, &counts);
  } else {
    std::printf("apitrace is not installed: the minimal side draws its own copy of the level's boxes\n");
  }
  std::vector<double> replays, plains, renders;
  for (int round = 0; round < rounds; ++round) {
    double minimal = -1, game = -1, startup = -1, memory = -1;
    for (int side = 0; side < 2; ++side) {
      if ((side + round) % 2 == 1 && replay) {
        const double drawn = ReplayFrameMs(trace, shortTrace);
        const double stepped = PlainPhysicsMs(counts);
        if (drawn > 0) {
          replays.push_back(drawn);
          plains.push_back(stepped);
          minimal = drawn + stepped;
        }
      } else if ((side + round) % 2 == 1) {
        char world[160];
        std::snprintf(world, sizeof world, " --bodies=%g --awake=%g --steps=%g --timestep=%g", counts.bodies,
                      counts.awake, counts.steps, counts.timestep);
        minimal = RunSide(self, std::string("--minimal=") + secondsText + world, "frame", nullptr, nullptr);
      } else {
        game = RunSide(self, std::string("--game=") + secondsText, "frame", &startup, &memory, &counts);
        if (counts.physics >= 0) physics.push_back(counts.physics);
        // Against the replay: the whole frame (everything the game does a frame, up to the next one).
        if (replay) {
          renders.push_back(game);
          game = counts.whole;
        }
      }
    }
    std::printf("round %d: minimal %.3f ms, demo %.3f ms", round + 1, minimal, game);
    if (minimal > 0 && game > 0) {
      ratios.push_back(game / minimal);
      minimals.push_back(minimal);
      games.push_back(game);
      if (replay) std::printf(", ratio %.2f", game / minimal);
    }
    std::printf("\n");
    if (startup > 0) startups.push_back(startup);
    if (memory > 0) memories.push_back(memory);
  }
  if (ratios.empty()) {
    std::fprintf(stderr, "no round ran both sides\n");
    return 1;
  }
  std::printf("game world: %g bodies, %g awake, %g steps of %g s a frame\n", counts.bodies, counts.awake,
              counts.steps, counts.timestep);
  if (replay) {
    std::remove(trace.c_str());
    std::remove(shortTrace.c_str());
    std::printf("replayed GL frame     %8.3f ms (median of %d rounds; the traced run's frames)\n",
                Median(replays), rounds);
    std::printf("plain ODE steps       %8.3f ms a frame (median of %d rounds)\n", Median(plains), rounds);
    std::printf("demo render counter   %8.3f ms (median of %d rounds; part of the demo frame)\n",
                Median(renders), rounds);
  }
  std::printf("minimal GL+ODE frame  %8.3f ms (median of %d rounds)\n", Median(minimals), rounds);
  std::printf("demo physics a frame  %8.3f ms (median of %d rounds; part of the demo frame)\n",
              Median(physics), rounds);
  std::printf("demo level frame      %8.3f ms (median of %d rounds)\n", Median(games), rounds);
  if (replay)
    std::printf("ratio demo / minimal  %8.2f (median of the rounds' ratios)\n", Median(ratios));
  else
    std::printf(
        "ratio demo / minimal  none: without apitrace the minimal side does not draw the game's frame\n");
  std::printf("start-up to the level %8.3f s (to the second frame of the main loop)\n", Median(startups));
  std::printf("peak memory           %8.1f MB\n", Median(memories));
  return 0;
}

namespace {

// The game on data/ for the given seconds after its second frame: prints the median of its render
// counter, the start-up time and the peak memory.
int GameSide(double seconds) {
  // The game: the start-up time to the main loop, then the render and physics counters sampled once a
  // frame slot, and the world's bodies and steps.
  const auto launched = Clock::now();
  double startup = -1;
  std::vector<float> samples, physics;
  int32_t bodies = 0, awake = 0, steps = 0;
  uint32_t frames = 0;
  double whole = -1;
  std::thread watcher([&] {
    while (gGame.CurrentFrame < 2 && Seconds(launched) < 120)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    startup = Seconds(launched);
    gGame.Counter(CGame::COUNTER_RENDERING).enabled = true;
    gGame.Counter(CGame::COUNTER_COLLISION).enabled = true;
    const auto sampling = Clock::now();
    uint32_t last = gGame.CurrentFrame;
    CPhysicsDetail* detail = CPhysicsWorld::GetDetail();
    const uint32_t firstFrame = last;
    const int32_t firstStep = detail ? detail->GetStepCount() : 0;
    while (Seconds(sampling) < seconds) {
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
      const uint32_t frame = gGame.CurrentFrame;
      if (frame == last) continue;
      last = frame;
      const float render = gGame.Counter(CGame::COUNTER_RENDERING).value;
      const float step = gGame.Counter(CGame::COUNTER_COLLISION).value;
      if (render > 0) {
        samples.push_back(render + step);
        physics.push_back(step);
      }
    }
    frames = gGame.CurrentFrame - firstFrame;
    whole = frames > 0 ? 1000.0 * Seconds(sampling) / frames : -1.0;
    if (detail && detail->GetWorld()) {
      steps = detail->GetStepCount() - firstStep;
      bodies = MdtWorldGetBodyCount(detail->GetWorld());
      awake = MdtWorldGetEnabledBodyCount(detail->GetWorld());
    }
    RequestGameQuit();
  });
  InstallScriptPackages();
  const int code = GameMain("window");
  watcher.join();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);

  const auto median = [](std::vector<float>& v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1.0 : static_cast<double>(v[v.size() / 2]);
  };
  std::printf("frame %.4f\n", median(samples));
  std::printf("physics %.4f\n", median(physics));
  std::printf("whole %.4f\n", whole);
  std::printf("bodies %d\n", bodies);
  std::printf("awake %d\n", awake);
  std::printf("steps %.4f\n", frames > 0 ? static_cast<double>(steps) / frames : 1.0);
  std::printf("timestep %g\n", static_cast<double>(PhysicsGlobals().Time_Step));
  std::printf("startup %.4f\n", startup);
  std::printf("memory %.2f\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  return code;
}

}  // namespace
