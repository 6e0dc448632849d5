// The game's start-up: launches the real "game window" on data/ (run from the data folder), headless, in
// a fresh program folder of its own, with the intro screens and without them, in turn; reads from each
// run's log the start-up phases ("Start-up phase %d: ...") and the marks "First picture (...) at %.3f s"
// and "First frame of the level at %.3f s" (seconds since the program started), then ends the game as a
// user's system would (SIGTERM). Every figure counts from the launch: the log's "Program start at %.6f s
// of the monotonic clock" tells how long the program took to load before its own clock started (the
// launch is read on the same clock just before the program is started). Prints every run, the range and
// median of each figure, and the machine's load average before and after.
//   cd data && SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1 ../build/bench/bench_startup
//       [--rounds=5] [--game=../build/main/game]

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bench/ProcessBenchSupport.h"

extern char** environ;

namespace {

using bench::Load;
using bench::Value;

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The number after `mark` in the log (its first occurrence), or -1.
double Figure(const std::string& log, const std::string& mark) {
  const size_t at = log.find(mark);
  if (at == std::string::npos) return -1;
  return std::atof(log.c_str() + at + mark.size());
}

struct CRun {
  double picture = -1, level = -1;
  double loading = -1;  // from the launch to the program's own clock
  std::string phases;
};

// One run of the game; the figures of its log.
CRun RunGame(const std::string& game, bool intro) {
  CRun run;
  char folder[] = "/tmp/bench_startup_XXXXXX";
  if (!mkdtemp(folder)) return run;
  {
    std::ofstream feel(std::string(folder) + "/standard_game.feel", std::ios::binary);
    feel << "settings\n    Name Game\n    Show_commercial_screens " << (intro ? 1 : 0) << "\nend-variables\n";
  }
  std::vector<std::string> env = {std::string("GAME_PROGRAM_DIR=") + folder,
                                  std::string("GAME_INSTANCE_NAME=") + folder};
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("GAME_PROGRAM_DIR=", 0) != 0 && entry.rfind("GAME_INSTANCE_NAME=", 0) != 0)
      env.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = game, window = "window";
  char* argv[] = {program.data(), window.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const double launch =
      std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error == 0) {
    const std::filesystem::path logPath = std::filesystem::path(folder) / "console_output.html";
    const auto started = std::chrono::steady_clock::now();
    // The log is written by the console's thread: wait for the level's mark (at most a minute).
    std::string log;
    while (std::chrono::steady_clock::now() - started < std::chrono::seconds(60)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      log = ReadFile(logPath);
      if (log.find("First frame of the level at ") != std::string::npos) break;
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = 0;
        break;
      }
    }
    if (pid > 0) {
      kill(pid, SIGTERM);
      int status = 0;
      waitpid(pid, &status, 0);
    }
    log = ReadFile(logPath);
    const double programStart = Figure(log, "Program start at ");
    if (programStart > 0) {
      run.loading = programStart - launch;
      const auto fromLaunch = [&](double figure) { return figure < 0 ? figure : figure + run.loading; };
      run.picture = fromLaunch(Figure(log, ") at "));
      run.level = fromLaunch(Figure(log, "First frame of the level at "));
    }
    for (int phase = 0; phase <= 4; ++phase) {
      const std::string mark = "Start-up phase " + std::to_string(phase) + ": ";
      const size_t at = log.find(mark);
      if (at == std::string::npos) continue;
      const size_t end = log.find_first_of("<\n", at);
      run.phases += "  " + log.substr(at + 14, end - at - 14);
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return run;
}

std::string Range(std::vector<double> v) {
  if (v.empty()) return "none";
  std::sort(v.begin(), v.end());
  char text[96];
  std::snprintf(text, sizeof text, "%.3f-%.3f s, median %.3f s", v.front(), v.back(), v[v.size() / 2]);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const char* roundsText = Value(argc, argv, "--rounds");
  const int rounds = roundsText ? std::clamp(std::atoi(roundsText), 1, 100) : 5;
  const char* gameText = Value(argc, argv, "--game");
  const std::string game = gameText ? gameText : "../build/main/game";
  if (!std::filesystem::exists(game)) {
    std::fprintf(stderr, "no game program at %s\n", game.c_str());
    return 1;
  }
  std::printf("load average before: %s\n", Load().c_str());
  std::vector<double> loadings, pictures, withIntro, withoutIntro;
  for (int round = 0; round < rounds; ++round) {
    for (int k = 0; k < 2; ++k) {
      const bool intro = (k + round) % 2 == 0;
      const CRun run = RunGame(game, intro);
      std::printf("round %d %-13s loading %.3f s, first picture %.3f s, level's first frame %.3f s; "
                  "phase: time, at (the program's clock)%s\n",
                  round + 1, intro ? "intro" : "without intro", run.loading, run.picture, run.level,
                  run.phases.c_str());
      std::fflush(stdout);
      if (run.loading >= 0) loadings.push_back(run.loading);
      if (intro && run.picture >= 0) pictures.push_back(run.picture);
      if (run.level >= 0) (intro ? withIntro : withoutIntro).push_back(run.level);
    }
  }
  std::printf("launch to the program's own clock:          %s\n", Range(loadings).c_str());
  std::printf("first picture after launch (intro on):      %s\n", Range(pictures).c_str());
  std::printf("level's first frame without the intro:       %s\n", Range(withoutIntro).c_str());
  std::printf("level's first frame after the intro screens: %s\n", Range(withIntro).c_str());
  std::printf("load average after: %s\n", Load().c_str());
  return pictures.empty() ? 1 : 0;
}
