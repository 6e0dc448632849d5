// A file read as a ".gamestr" string table and as a tab-separated table, then looked up.
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "core/data/GameStrings.h"

namespace {

std::string TempPath(const char* pattern) {
  std::string name = pattern;
  const int fd = mkstemp(name.data());
  if (fd >= 0) close(fd);
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = TempPath("/tmp/fuzz-gamestr-XXXXXX");
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  CGameStrings table;
  table.Load(path.c_str(), nullptr);
  table.LoadTabbed(path.c_str());
  table.Find("Key");
  table.Find("");
  return 0;
}
