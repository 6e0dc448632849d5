// A material block read from damaged text: every word keeps its bound, the block written afterwards
// starts with "hardware-shader-name" and ends with "enabled", and reading that output again writes the
// same text once the effect names have settled (a ".cg" ending is dropped on each lookup). The registry
// is not started (no GL here): a block naming no effect has none, and its empty name line is not read
// back the same, so only materials with an effect are read again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "core/log/Console.h"
#include "core/storage/FileSystem.h"
#include "core/storage/InputFile.h"
#include "core/storage/OutputFile.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/materials/Material.h"

namespace {

const std::string& Scratch() {
  static const std::string folder = [] {
    char name[] = "/tmp/fuzz-material-XXXXXX";
    std::string made = mkdtemp(name) ? name : "/tmp";
    gFileSystem->MountDirectory("fuzz", made.c_str());
    // An unstarted console keeps the reader's warnings to itself.
    static CConsole console;
    if (!gConsole) gConsole = &console;
    return made;
  }();
  return folder;
}

std::string FileText(const std::string& path) {
  std::string text;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

std::string Written(const CMaterial& material) {
  {
    COutputFile out;
    if (!out.Open("output.txt", 0, nullptr, "fuzz")) return {};
    material.Write(out);
  }
  return FileText(Scratch() + "/output.txt");
}

void ReadFrom(CMaterial& material, const char* name) {
  CInputFile in;
  if (!in.Open(name, 0, nullptr, "fuzz")) return;
  material.Read(in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Scratch() + "/input.txt";
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  {
    CMaterial material("fuzz");
    ReadFrom(material, "input.txt");
    const std::string first = Written(material);
    if (first.rfind("    hardware-shader-name\t", 0) != 0) __builtin_trap();
    if (first.size() < 12 ||
        first.find("    enabled\t", first.rfind('\n', first.size() - 2) + 1) == std::string::npos)
      __builtin_trap();
    std::string previous = first;
    for (int round = 0; material.effect && round < 8; ++round) {
      {
        COutputFile out;
        if (!out.Open("input.txt", 0, nullptr, "fuzz")) break;
        out.Write(previous.data(), static_cast<int32_t>(previous.size()));
      }
      CMaterial again("fuzz");
      ReadFrom(again, "input.txt");
      const std::string text = Written(again);
      if (text == previous || !again.effect) break;
      // Only the effect names may still change (each lookup drops one ".cg").
      if (round == 7) __builtin_trap();
      previous = text;
    }
  }
  // File effects that nobody holds and whose file does not exist go again.
  gHardwareShaderManager.RefreshShaderFiles();
  return 0;
}
