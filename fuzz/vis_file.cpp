// A .vis visual-effect file read from damaged bytes: the element list is read, every element is a kind
// the factory makes, the effect's bounds pass runs (quiet, no owner), and what was read is written out
// and must read back whole.
//
// Seeds: VIS_FILE_WRITE_SEED=<file> fuzz_vis_file writes an effect with one default element of every
// kind the factory makes and exits.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/log/Console.h"
#include "core/storage/ChunkSaver.h"
#include "effects/vis/VisEffectLibrary.h"
#include "fuzz/ScratchFile.h"

namespace {

using CElements = std::vector<std::unique_ptr<CVisEffectElement>>;

bool Write(CElements& elements, const char* path) {
  ChunkSaver saver;
  if (!saver.Open(ChunkSaver::MODE_WRITE, path, nullptr, nullptr, true)) return false;
  SerializeVisEffectElements(saver, elements);
  return saver.Close();
}

bool Read(CElements& elements, const char* path) {
  ChunkSaver saver;
  if (!saver.Open(ChunkSaver::MODE_READ, path)) return false;
  const bool good = SerializeVisEffectElements(saver, elements, path);
  saver.Close();
  return good;
}

void Prepare() {
  static CConsole console;
  if (!gConsole) gConsole = &console;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Prepare();
  if (const char* seed = std::getenv("VIS_FILE_WRITE_SEED")) {
    CElements elements;
    for (int32_t kind = 0; kind < VISFX_KIND_COUNT; ++kind)
      if (CVisEffectElement* element = CreateVisEffectElement(kind)) elements.emplace_back(element);
    std::exit(Write(elements, seed) ? 0 : 1);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Prepare();
  static const std::string input = fuzz::TemporaryFile("/tmp/fuzz-vis-XXXXXX");
  static const std::string output = fuzz::TemporaryFile("/tmp/fuzz-vis-out-XXXXXX");
  fuzz::WriteInput(input, data, size);
  CVisEffect effect;
  if (!Read(effect.elements, input.c_str())) {
    if (!effect.elements.empty()) __builtin_trap();  // a refused file keeps nothing
    return 0;
  }
  for (const auto& element : effect.elements) {
    if (!element || !GetVisEffectElementKindName(element->kind)) __builtin_trap();
  }
  CVisEffectLibrary::ComputeBounds(effect, true);
  if (!Write(effect.elements, output.c_str())) return 0;
  CElements again;
  if (!Read(again, output.c_str()) || again.size() != effect.elements.size()) __builtin_trap();
  return 0;
}
