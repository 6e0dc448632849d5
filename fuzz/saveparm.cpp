// "saveparm.txt" from outside text: the input's first byte chooses a quicksave, the rest is the scene
// path (as scripts and scene files may give it). The written file must hold exactly three lines, the
// first the title; the rest of the input, taken as a slot name, must never pass the name check with a
// separator or a "." or ".." in it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "game/SaveGame.h"

namespace {

const std::string& Scratch() {
  static const std::string file = [] {
    char name[] = "/tmp/fuzz-saveparm-XXXXXX";
    const std::string folder = mkdtemp(name) ? name : "/tmp";
    return folder + "/saveparm.txt";
  }();
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool quick = (data[0] & 1) != 0;
  const std::string path(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string text = path.c_str();  // a scene path ends at its first zero byte
  const std::string title = SaveParameterTitle(text.c_str(), quick);
  if (title.find('\n') != std::string::npos || title.find('\r') != std::string::npos) __builtin_trap();
  if (!WriteSaveParameters(Scratch(), title)) return 0;
  std::FILE* file = std::fopen(Scratch().c_str(), "rb");
  if (!file) __builtin_trap();
  std::string written;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) written.append(buffer, n);
  std::fclose(file);
  size_t lines = 0;
  for (char c : written) lines += c == '\n';
  if (lines != 3 || written.compare(0, title.size(), title) != 0) __builtin_trap();

  if (IsValidSaveName(text.c_str())) {
    if (text.find_first_of("\\/:") != std::string::npos || text == "." || text == ".." || text.empty())
      __builtin_trap();
  }
  return 0;
}
