// The demo level's frame and CPU with the projected shadows and the full-screen effects on (the default
// settings) against the same level with both off, each run of the game a process of its own on data/
// (run from the data folder), with a program folder of its own in the temporary folder holding the
// Rendering settings of its side, and a fixed frame step, in a window of SDL's offscreen driver.
//
// While the level runs, the game's frame counters (the render counter, the scene up to the swap, plus
// the physics counter) are sampled once a frame and the process's CPU time (all its threads, the
// software rasteriser's among them) over the sampled seconds is taken as CPU milliseconds a drawn frame,
// the work measure, and as CPU seconds over wall seconds, which each run prints but no ratio takes: it
// says how many cores a side kept busy, which moves with what the machine gives it, not with the work. Each
// round runs every side once, the order rotating from round to round; prints every run, each round's
// ratios against the side with both off and the range and median of every ratio over the rounds, with
// the machine's load average before and after.
//   cd data && SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1 ../build/bench/bench_demo_features
//       [--seconds=6] [--rounds=5] [--sides=on,off,shadows,effects]
// One side alone: --side=<shadows 0..3>,<effects 0 or 1> --seconds=S prints its "frame", "cpu", "cores",
// "frames" and "memory" lines.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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
// One run of the game with the given settings: the figures it prints.
int Side(int shadows, int effects, double seconds) {
  char folder[] = "/tmp/bench_demo_features_XXXXXX";
  if (!mkdtemp(folder)) return 1;
  bench::UseSideFolder(folder, folder, shadows, effects);

  std::vector<double> frames;
  double cores = -1, cpuPerFrame = -1;
  uint32_t drawn = 0;
  std::thread watcher([&] {
    const auto launched = Clock::now();
    while (gGame.CurrentFrame < 2 && Seconds(launched) < 120)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    gGame.Counter(CGame::COUNTER_RENDERING).enabled = true;
    gGame.Counter(CGame::COUNTER_COLLISION).enabled = true;
    // One second to settle (the level's first frames load what they draw), then the sampled seconds.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto sampling = Clock::now();
    const double cpuStart = CpuSeconds();
    const uint32_t first = gGame.CurrentFrame;
    uint32_t last = first;
    while (Seconds(sampling) < seconds) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      const uint32_t frame = gGame.CurrentFrame;
      if (frame == last) continue;
      last = frame;
      const float render = gGame.Counter(CGame::COUNTER_RENDERING).value;
      const float step = gGame.Counter(CGame::COUNTER_COLLISION).value;
      if (render > 0) frames.push_back(render + step);
    }
    const double wall = Seconds(sampling);
    const double cpu = CpuSeconds() - cpuStart;
    drawn = gGame.CurrentFrame - first;
    cores = cpu / wall;
    cpuPerFrame = drawn > 0 ? 1000.0 * cpu / drawn : -1;
    RequestGameQuit();
  });
  InstallScriptPackages();
  const int code = GameMain("window");
  watcher.join();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("frame %.4f\n", Median(frames));
  std::printf("cores %.4f\n", cores);
  std::printf("cpu %.4f\n", cpuPerFrame);
  std::printf("frames %u\n", drawn);
  std::printf("memory %.2f\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return code;
}

struct CSide {
  const char* name;
  int shadows, effects;
};

struct CFigures {
  double frame = -1, cores = -1, cpu = -1, memory = -1;
};

// Runs this program for one side and reads the figures it prints.
CFigures RunSide(const std::string& self, const CSide& side, double seconds) {
  char command[1024];
  std::snprintf(command, sizeof command, "'%s' --side=%d,%d --seconds=%g 2>/dev/null", self.c_str(),
                side.shadows, side.effects, seconds);
  CFigures figures;
  FILE* pipe = popen(command, "r");
  if (!pipe) return figures;
  char line[256];
  while (std::fgets(line, sizeof line, pipe)) {
    double value = 0;
    char key[32] = {};
    if (std::sscanf(line, "%31s %lf", key, &value) != 2) continue;
    if (std::strcmp(key, "frame") == 0) figures.frame = value;
    if (std::strcmp(key, "cores") == 0) figures.cores = value;
    if (std::strcmp(key, "cpu") == 0) figures.cpu = value;
    if (std::strcmp(key, "memory") == 0) figures.memory = value;
  }
  if (pclose(pipe) != 0) figures = CFigures();
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  const char* secondsText = Value(argc, argv, "--seconds");
  const double seconds = secondsText ? std::atof(secondsText) : 6.0;
  if (!(seconds > 0) || seconds > 600) return 1;
  if (const char* side = Value(argc, argv, "--side")) {
    int shadows = 2, effects = 1;
    if (std::sscanf(side, "%d,%d", &shadows, &effects) != 2 || shadows < 0 || shadows > 3 || effects < 0 ||
        effects > 1)
      return 1;
    return Side(shadows, effects, seconds);
  }
  const char* roundsText = Value(argc, argv, "--rounds");
  const int rounds = roundsText ? std::clamp(std::atoi(roundsText), 1, 100) : 5;
  const CSide all[] = {{"on", 2, 1}, {"off", 0, 0}, {"shadows", 2, 0}, {"effects", 0, 1}};
  std::vector<CSide> sides;
  const std::string wanted = Value(argc, argv, "--sides") ? Value(argc, argv, "--sides") : "on,off";
  for (const CSide& side : all) {
    const std::string name = side.name;
    const size_t at = ("," + wanted + ",").find("," + name + ",");
    if (at != std::string::npos) sides.push_back(side);
  }
  if (sides.size() < 2 || std::string(sides[1].name) != "off") {
    // The side with both off is the yardstick: it is always run, second in the list.
    sides.erase(std::remove_if(sides.begin(), sides.end(),
                               [](const CSide& s) { return std::string(s.name) == "off"; }),
                sides.end());
    sides.insert(sides.begin() + (sides.empty() ? 0 : 1), all[1]);
  }
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();

  std::printf("load average before: %s\n", Load().c_str());
  const size_t n = sides.size();
  std::vector<std::vector<double>> frameRatios(n), cpuRatios(n), memories(n);
  for (int round = 0; round < rounds; ++round) {
    std::vector<CFigures> figures(n);
    for (size_t k = 0; k < n; ++k) {
      const size_t s = (k + static_cast<size_t>(round)) % n;
      figures[s] = RunSide(self, sides[s], seconds);
      std::printf("round %d %-8s frame %7.3f ms  cpu/wall %5.2f  cpu %7.3f ms a frame  peak %6.1f MB\n",
                  round + 1, sides[s].name, figures[s].frame, figures[s].cores, figures[s].cpu,
                  figures[s].memory);
      std::fflush(stdout);
    }
    const CFigures& off = figures[1];
    if (off.frame <= 0 || off.cpu <= 0) continue;
    std::printf("round %d ratios against off:", round + 1);
    for (size_t s = 0; s < n; ++s) {
      memories[s].push_back(figures[s].memory);
      if (s == 1 || figures[s].frame <= 0) continue;
      frameRatios[s].push_back(figures[s].frame / off.frame);
      cpuRatios[s].push_back(figures[s].cpu / off.cpu);
      std::printf("  %s frame %.2f cpu %.2f", sides[s].name, frameRatios[s].back(), cpuRatios[s].back());
    }
    std::printf("\n");
  }
  const auto range = [](const std::vector<double>& v) {
    if (v.empty()) return std::string("none");
    char text[96];
    std::snprintf(text, sizeof text, "%.2f-%.2f, median %.2f", *std::min_element(v.begin(), v.end()),
                  *std::max_element(v.begin(), v.end()), Median(v));
    return std::string(text);
  };
  for (size_t s = 0; s < n; ++s) {
    if (s == 1) {
      std::printf("%-8s peak memory median %.1f MB\n", sides[s].name, Median(memories[s]));
      continue;
    }
    std::printf("%-8s / off: frame %s; cpu a frame %s; peak memory median %.1f MB\n", sides[s].name,
                range(frameRatios[s]).c_str(), range(cpuRatios[s]).c_str(), Median(memories[s]));
  }
  std::printf("load average after: %s\n", Load().c_str());
  return 0;
}
