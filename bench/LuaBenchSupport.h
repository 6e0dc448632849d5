#pragma once
// Shared pieces of the script benchmarks: the median of a round's figures, and one timed run of a loop
// chunk that takes two operands and a count.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <lua.hpp>

namespace bench {

// The thread's CPU time in seconds: on a shared machine a loop is timed while it runs, not while it waits.
inline double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Runs the loop chunk at stack index `chunk` with the values at `a` and `b` and the count; the seconds
// it took by `now`. A failing chunk ends the program with its message, named after `program`.
inline double TimeLoop(lua_State* L, int chunk, int a, int b, int count, double (*now)(),
                       const char* program) {
  lua_pushvalue(L, chunk);
  lua_pushvalue(L, a);
  lua_pushvalue(L, b);
  lua_pushnumber(L, count);
  const double start = now();
  if (lua_pcall(L, 3, 1, 0) != 0) {
    std::fprintf(stderr, "%s: %s\n", program, lua_tostring(L, -1));
    std::exit(1);
  }
  const double seconds = now() - start;
  lua_pop(L, 1);
  return seconds;
}

}  // namespace bench
