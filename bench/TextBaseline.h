#pragma once
// The C library's share of reading a text file of "name value value ..." lines, which the text-reading
// benchmarks time the engine against: every line read with fgets and every number on it converted.

#include <cstdio>
#include <cstdlib>

namespace bench {

inline double gTextBaselineSink = 0.0;  // keeps the sums alive

inline bool ReadTextWithTheCLibrary(const char* path, char* line, int size) {
  std::FILE* file = std::fopen(path, "r");
  if (!file) return false;
  double sum = 0.0;
  while (std::fgets(line, size, file)) {
    const char* at = line;
    while (*at == ' ') ++at;
    while (*at && *at != ' ' && *at != '\n') ++at;  // the name
    for (;;) {
      char* end = nullptr;
      const double value = std::strtod(at, &end);
      if (end == at) break;
      sum += value;
      at = end;
    }
  }
  std::fclose(file);
  gTextBaselineSink += sum;
  return true;
}

}  // namespace bench
