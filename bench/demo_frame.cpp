// The demo level's frame against the replay of its own GL calls, with the default settings (projected
// shadows and full-screen effects on) and with both off, on the same GL driver (llvmpipe when run with
// LIBGL_ALWAYS_SOFTWARE=1), 640 x 480, frames unpaced:
//  - demo: the real game on data/ (run from the data folder) with a fixed frame step in a window of
//    SDL's offscreen driver; after a second of settling, the wall time over the frames drawn (the whole
//    frame: world, scripts, scene, interface, the swap), with the render counter (the scene up to the
//    swap) beside it;
//  - replay: a traced run of the game (apitrace) with the same settings, cut into two traces of the
//    same start, up to its first sampled frames and up to its last ones, replayed by the trace's player
//    (eglretrace, surfaceless, no picture read back): the longer one's replay less the shorter one's is
//    the sampled frames' own GL calls and nothing else.
// Every side's game runs in a process of its own with a program folder of its own holding its Rendering
// settings. Each round runs the demo and the replay of both settings (the order turning from round to
// round) and prints demo / replay for each and default / off for the demo and for the replay, of the
// wall time a frame and of the CPU time a frame (every thread of the process, the software
// rasteriser's among them); at the end the range and the median of every ratio over the rounds, and the
// load average before and after.
//   cd data && SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1 ../build/bench/bench_demo_frame
//       [--seconds=5] [--rounds=5]
// One game alone: --game=<seconds> [--side=<shadows 0..3>,<effects 0 or 1>] prints its "frame",
// "whole", "frames" (sampled), "cpu", "startup" and "memory" lines.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/ProcessBenchSupport.h"
#include "bindings/ScriptPackages.h"
#include "game/Game.h"
#include "game/Program.h"

namespace {

using bench::CpuSeconds;
using bench::Load;
using bench::Median;
using bench::Seconds;
using bench::Value;

using bench::Clock;
struct CSide {
  const char* name;
  int shadows, effects;
};

constexpr CSide kSides[2] = {{"default", 2, 1}, {"off", 0, 0}};

// A temporary folder, removed with this object.
class CTempFolder {
 public:
  CTempFolder() {
    std::string name = (std::filesystem::temp_directory_path() / "bench_demo_frame.XXXXXX").string();
    if (mkdtemp(name.data())) path_ = name;
  }
  ~CTempFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  CTempFolder(const CTempFolder&) = delete;
  CTempFolder& operator=(const CTempFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The game on data/ for the given seconds after a second of settling from its second frame, with the
// side's Rendering settings in a program folder of its own.
int GameSide(double seconds, int shadows, int effects) {
  const CTempFolder folder;
  if (folder.Path().empty()) return 1;
  bench::UseSideFolder(folder.Path(), folder.Path() + "/", shadows, effects);
  setenv("GAME_UNPACED_FRAMES", "1", 1);

  const auto launched = Clock::now();
  double startup = -1, whole = -1, cpu = -1;
  uint32_t frames = 0;
  std::vector<double> samples;
  std::thread watcher([&] {
    while (gGame.CurrentFrame < 2 && Seconds(launched) < 120)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    startup = Seconds(launched);
    gGame.Counter(CGame::COUNTER_RENDERING).enabled = true;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto sampling = Clock::now();
    const double cpuStart = CpuSeconds(RUSAGE_SELF);
    const uint32_t first = gGame.CurrentFrame;
    uint32_t last = first;
    while (Seconds(sampling) < seconds) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const uint32_t frame = gGame.CurrentFrame;
      if (frame == last) continue;
      last = frame;
      if (const float render = gGame.Counter(CGame::COUNTER_RENDERING).value; render > 0)
        samples.push_back(render);
    }
    frames = gGame.CurrentFrame - first;
    whole = frames > 0 ? 1000.0 * Seconds(sampling) / frames : -1.0;
    cpu = frames > 0 ? 1000.0 * (CpuSeconds(RUSAGE_SELF) - cpuStart) / frames : -1.0;
    RequestGameQuit();
  });
  InstallScriptPackages();
  const int code = GameMain("window");
  watcher.join();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("frame %.4f\n", Median(samples));
  std::printf("whole %.4f\n", whole);
  std::printf("frames %u\n", frames);
  std::printf("cpu %.4f\n", cpu);
  std::printf("startup %.4f\n", startup);
  std::printf("memory %.2f\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  return code;
}

struct CGameFigures {
  double render = -1, whole = -1, cpu = -1;
};

std::string SideArguments(const CSide& side, const std::string& seconds) {
  return "--game=" + seconds + " --side=" + std::to_string(side.shadows) + "," + std::to_string(side.effects);
}

// Runs this program's game side and reads the figures it prints.
CGameFigures RunGame(const std::string& self, const CSide& side, const std::string& seconds) {
  const std::string command = "'" + self + "' " + SideArguments(side, seconds) + " 2>/dev/null";
  CGameFigures figures;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return figures;
  char line[256];
  while (std::fgets(line, sizeof line, pipe)) {
    double value = 0;
    char key[32] = {};
    if (std::sscanf(line, "%31s %lf", key, &value) != 2) continue;
    if (std::strcmp(key, "frame") == 0) figures.render = value;
    if (std::strcmp(key, "whole") == 0) figures.whole = value;
    if (std::strcmp(key, "cpu") == 0) figures.cpu = value;
  }
  if (pclose(pipe) != 0) figures = CGameFigures();
  return figures;
}

// The output of a command, or an empty text when it could not run.
std::string Output(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  pclose(pipe);
  return text;
}

// The number after "<key>" in a text, or -1.
double NumberAfter(const std::string& text, const std::string& key) {
  const size_t at = text.find(key);
  return at == std::string::npos ? -1.0 : std::atof(text.c_str() + at + key.size());
}

// A traced run of this program's game side, cut into two traces of the same start: the run up to the
// first frames it sampled ("start") and up to its last ones ("whole"); their replays differ by the
// sampled frames' GL calls alone.
struct CTraces {
  std::string start, whole;
  double frames = 0;  // between the two ends
};

bool Trace(const std::string& self, const CSide& side, const std::string& seconds, const std::string& folder,
           CTraces& traces) {
  const std::string file = folder + "/" + side.name + ".trace";
  const std::string run = Output("apitrace trace --api egl -o '" + file + "' '" + self + "' " +
                                 SideArguments(side, seconds) + " 2>/dev/null");
  const double sampled = NumberAfter(run, "\nframes ");
  const double total = NumberAfter(Output("apitrace info '" + file + "' 2>/dev/null"), "\"FramesCount\":");
  // A few frames of margin at each end: the sampling starts and ends between frames.
  const long first = static_cast<long>(total - sampled) + 2, last = static_cast<long>(total) - 3;
  if (!(sampled > 20) || first < 1 || last - first < 10) return false;
  traces.start = folder + "/" + side.name + ".start.trace";
  traces.whole = folder + "/" + side.name + ".whole.trace";
  traces.frames = static_cast<double>(last - first);
  for (const auto& [out, end] : {std::pair{traces.start, first}, std::pair{traces.whole, last}}) {
    const std::string trim = "apitrace trim --frames=0-" + std::to_string(end - 1) + " -o '" + out + "' '" +
                             file + "' >/dev/null 2>&1";
    if (std::system(trim.c_str()) != 0) return false;
  }
  std::filesystem::remove(file);
  return true;
}

// The replay's "Rendered <n> frames in <s> secs" of a trace; false when it did not run.
bool Replay(const std::string& trace, double& frames, double& seconds, double& cpu) {
  const double cpuStart = CpuSeconds(RUSAGE_CHILDREN);
  const std::string command = "WAFFLE_PLATFORM=surfaceless_egl eglretrace --headless -b '" + trace + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  bool found = false;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    if (std::sscanf(line, "Rendered %lf frames in %lf secs", &frames, &seconds) == 2) found = true;
  }
  pclose(pipe);
  cpu = CpuSeconds(RUSAGE_CHILDREN) - cpuStart;
  return found;
}

struct CReplayFigures {
  double wall = -1, cpu = -1;  // milliseconds a frame
};

// The sampled frames' replay a frame; negative figures when either replay failed.
CReplayFigures ReplayFrame(const CTraces& traces) {
  double f1 = 0, s1 = 0, c1 = 0, f2 = 0, s2 = 0, c2 = 0;
  CReplayFigures figures;
  if (!Replay(traces.start, f1, s1, c1) || !Replay(traces.whole, f2, s2, c2) || f2 - f1 != traces.frames)
    return figures;
  figures.wall = 1000.0 * (s2 - s1) / traces.frames;
  figures.cpu = 1000.0 * (c2 - c1) / traces.frames;
  return figures;
}

std::string Range(const std::vector<double>& v) {
  if (v.empty()) return "none";
  char text[96];
  std::snprintf(text, sizeof text, "%.2f-%.2f, median %.2f", *std::min_element(v.begin(), v.end()),
                *std::max_element(v.begin(), v.end()), Median(v));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* game = Value(argc, argv, "--game")) {
    const double seconds = std::atof(game);
    int shadows = 2, effects = 1;
    if (const char* side = Value(argc, argv, "--side");
        side && (std::sscanf(side, "%d,%d", &shadows, &effects) != 2 || shadows < 0 || shadows > 3 ||
                 effects < 0 || effects > 1)) {
      std::fprintf(stderr, "--side=<shadows 0..3>,<effects 0 or 1>\n");
      return 1;
    }
    if (!(seconds > 0) || seconds > 600) return 1;
    return GameSide(seconds, shadows, effects);
  }
  const char* secondsText = Value(argc, argv, "--seconds");
  const double seconds = secondsText ? std::atof(secondsText) : 5.0;
  if (!(seconds > 0.5) || seconds > 600) {
    std::fprintf(stderr, "--seconds=<more than 0.5, at most 600>\n");
    return 1;
  }
  const char* roundsText = Value(argc, argv, "--rounds");
  const int rounds = roundsText ? std::clamp(std::atoi(roundsText), 1, 100) : 5;
  if (std::system("command -v apitrace >/dev/null && command -v eglretrace >/dev/null") != 0) {
    std::fprintf(stderr, "apitrace is not installed (tools/packages.txt lists it)\n");
    return 1;
  }
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  const CTempFolder traces;
  if (traces.Path().empty()) return 1;
  char secondsArgument[32];
  std::snprintf(secondsArgument, sizeof secondsArgument, "%g", seconds);

  std::printf("load average before: %s\n", Load().c_str());
  CTraces trace[2];
  for (int s = 0; s < 2; ++s) {
    if (!Trace(self, kSides[s], secondsArgument, traces.Path(), trace[s])) {
      std::fprintf(stderr, "the traced run of %s failed\n", kSides[s].name);
      return 1;
    }
  }

  // Ratios of the wall time and of the CPU time (every thread, the rasteriser's among them) a frame.
  struct CRatios {
    std::vector<double> wall, cpu;
    void Add(double wallRatio, double cpuRatio) {
      wall.push_back(wallRatio);
      cpu.push_back(cpuRatio);
    }
  };
  CRatios demoOverReplay[2], demoOnOff, replayOnOff;
  std::vector<double> demos[2], replays[2], renders[2], demoCpu[2], replayCpu[2];
  for (int round = 0; round < rounds; ++round) {
    CGameFigures demo[2];
    CReplayFigures replay[2];
    // Four runs a round: the demo and the replay of each setting, the order turning from round to round.
    for (int k = 0; k < 4; ++k) {
      const int run = (k + round) % 4;
      const int s = run / 2;
      if (run % 2 == 0)
        demo[s] = RunGame(self, kSides[s], secondsArgument);
      else
        replay[s] = ReplayFrame(trace[s]);
    }
    const bool ran[2] = {demo[0].whole > 0 && demo[0].cpu > 0 && replay[0].wall > 0 && replay[0].cpu > 0,
                         demo[1].whole > 0 && demo[1].cpu > 0 && replay[1].wall > 0 && replay[1].cpu > 0};
    std::printf("round %d:", round + 1);
    for (int s = 0; s < 2; ++s) {
      std::printf("  %s demo %.3f ms (render %.3f, cpu %.3f) replay %.3f ms (cpu %.3f)", kSides[s].name,
                  demo[s].whole, demo[s].render, demo[s].cpu, replay[s].wall, replay[s].cpu);
      if (!ran[s]) continue;
      demoOverReplay[s].Add(demo[s].whole / replay[s].wall, demo[s].cpu / replay[s].cpu);
      demos[s].push_back(demo[s].whole);
      renders[s].push_back(demo[s].render);
      demoCpu[s].push_back(demo[s].cpu);
      replays[s].push_back(replay[s].wall);
      replayCpu[s].push_back(replay[s].cpu);
      std::printf(" ratio %.2f (cpu %.2f)", demoOverReplay[s].wall.back(), demoOverReplay[s].cpu.back());
    }
    if (ran[0] && ran[1]) {
      demoOnOff.Add(demo[0].whole / demo[1].whole, demo[0].cpu / demo[1].cpu);
      replayOnOff.Add(replay[0].wall / replay[1].wall, replay[0].cpu / replay[1].cpu);
      std::printf("  default / off: demo %.2f (cpu %.2f) replay %.2f (cpu %.2f)", demoOnOff.wall.back(),
                  demoOnOff.cpu.back(), replayOnOff.wall.back(), replayOnOff.cpu.back());
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  std::printf("medians, ms a frame:\n");
  for (int s = 0; s < 2; ++s) {
    std::printf("%-8s demo %7.3f (render counter %7.3f, cpu %7.3f), replay %7.3f (cpu %7.3f)\n",
                kSides[s].name, Median(demos[s]), Median(renders[s]), Median(demoCpu[s]), Median(replays[s]),
                Median(replayCpu[s]));
  }
  std::printf("ratios over the rounds (wall time; cpu time):\n");
  for (int s = 0; s < 2; ++s) {
    std::printf("%-8s demo / replay:       %s; %s\n", kSides[s].name, Range(demoOverReplay[s].wall).c_str(),
                Range(demoOverReplay[s].cpu).c_str());
  }
  std::printf("default / off, demo frame:  %s; %s\n", Range(demoOnOff.wall).c_str(),
              Range(demoOnOff.cpu).c_str());
  std::printf("default / off, replay:      %s; %s\n", Range(replayOnOff.wall).c_str(),
              Range(replayOnOff.cpu).c_str());
  std::printf("load average after: %s\n", Load().c_str());
  return demoOverReplay[0].wall.empty() || demoOverReplay[1].wall.empty() ? 1 : 0;
}
