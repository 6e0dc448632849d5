// A sound-material block list read from damaged text: every key keeps at most eight waves and every word
// its bound; what was read is written back and read again to the same text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "core/log/Console.h"
#include "core/storage/FileSystem.h"
#include "core/storage/InputFile.h"
#include "core/storage/OutputFile.h"
#include "sound/SoundMaterial.h"

namespace {

const std::string& Scratch() {
  static const std::string folder = [] {
    char name[] = "/tmp/fuzz-sound-material-XXXXXX";
    std::string made = mkdtemp(name) ? name : "/tmp";
    gFileSystem->MountDirectory("fuzz", made.c_str());
    // An unstarted console keeps the reader's and the wave table's warnings to itself.
    static CConsole console;
    if (!gConsole) gConsole = &console;
    return made;
  }();
  return folder;
}

std::string Written(const CSoundMaterialBlockList& list, const char* name) {
  {
    COutputFile out;
    if (!out.Open(name, 0, nullptr, "fuzz")) return {};
    list.Write(out);
  }
  std::string text;
  if (std::FILE* f = std::fopen((Scratch() + "/" + name).c_str(), "rb")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Scratch() + "/input.txt";
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  CSoundMaterialBlockList list;
  {
    CInputFile in;
    if (!in.Open("input.txt", 0, nullptr, "fuzz")) return 0;
    list.Read(in);
  }
  for (const auto& block : list.blocks) {
    if (block->name.size() > static_cast<size_t>(kMaxSoundMaterialWord)) __builtin_trap();
    for (const auto& key : block->keys) {
      if (key->GetWaveCount() > CSoundKey::kWaves) __builtin_trap();
      if (key->name.size() > static_cast<size_t>(kMaxSoundMaterialWord)) __builtin_trap();
    }
  }
  const std::string once = Written(list, "once.txt");
  CSoundMaterialBlockList again;
  {
    CInputFile in;
    if (!in.Open("once.txt", 0, nullptr, "fuzz")) return 0;
    again.Read(in);
  }
  if (Written(again, "twice.txt") != once) __builtin_trap();
  return 0;
}
