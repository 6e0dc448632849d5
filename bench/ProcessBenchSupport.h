// Helpers of the benchmarks that time whole game processes: clocks, the median, the machine's load,
// "--name=value" arguments and the program folder of a side's game.
#pragma once

#include <sys/resource.h>

#include <cstdlib>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// CPU seconds of this process (all its threads), or with RUSAGE_CHILDREN of its waited-for children.
inline double CpuSeconds(int who = RUSAGE_SELF) {
  rusage usage{};
  getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// The median of the values (the upper one of an even count); -1 for none.
inline double Median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The load averages of the last 1, 5 and 15 minutes, as /proc/loadavg gives them.
inline std::string Load() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// The value of the argument "<name>=value" (name with its dashes), or null.
inline const char* Value(int argc, char** argv, const char* name) {
  const size_t length = std::strlen(name);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=') return argv[i] + length + 1;
  }
  return nullptr;
}

// Points the game this process runs at the program folder `folder` (given to it as `programDir`),
// writing there the Rendering settings of the side: its projected shadows and full-screen effects. The
// folder is also the game's single-instance name; the frame step is 0.05 s unless one is set.
inline void UseSideFolder(const std::string& folder, const std::string& programDir, int shadows, int effects) {
  {
    std::ofstream feel(folder + "/standard_game.feel", std::ios::binary);
    feel << "settings\n    Name Rendering\n    Dynamic_shadows " << shadows
         << "\n    Enable_full_screen_effects " << effects << "\nend-variables\n";
  }
  setenv("GAME_PROGRAM_DIR", programDir.c_str(), 1);
  setenv("GAME_INSTANCE_NAME", folder.c_str(), 1);
  setenv("GAME_FIXED_FRAME_STEP", "0.05", 0);
}

}  // namespace bench
