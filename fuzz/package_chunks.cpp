// A shader parameter package read from damaged chunks ("ShdN", "HSPr", "Tx00".."Tx07" inside a group
// "PKG_"): a block of the wrong size is refused, slots without a texture name never keep a stored GL
// name, and what was read is written and read back to the same block and names.
//
// Seeds: PACKAGE_CHUNKS_WRITE_SEED=<file> fuzz_package_chunks writes a package's group and exits.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/log/Console.h"
#include "core/storage/ChunkSaver.h"
#include "fuzz/ScratchFile.h"
#include "properties/HardwareShaderParamPackage.h"

namespace {

bool Write(CHardwareShaderParamPackage& package, const char* path) {
  if (!gChunkSaver.Open(ChunkSaver::MODE_WRITE, path, nullptr, nullptr, true)) return false;
  gChunkSaver.BeginChunk("PKG_");
  package.Serialize(gChunkSaver);
  gChunkSaver.EndChunk("PKG_");
  return gChunkSaver.Close();
}

void Read(CHardwareShaderParamPackage& package, const char* path) {
  if (!gChunkSaver.Open(ChunkSaver::MODE_READ, path)) return;
  gChunkSaver.BeginChunk("PKG_");
  package.Serialize(gChunkSaver);
  gChunkSaver.EndChunk("PKG_");
  gChunkSaver.Close();
  gChunkSaver.ClearPassState();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // An unstarted console keeps the reader's refusals to itself.
  static CConsole console;
  if (!gConsole) gConsole = &console;
  if (const char* seed = std::getenv("PACKAGE_CHUNKS_WRITE_SEED")) {
    CHardwareShaderParamPackage package;
    package.textureNames[0].Set("sky.tga");
    package.textureNames[3].Set("clouds.tga");
    package.block.values[4] = 0.5f;
    Write(package, seed);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string input = fuzz::TemporaryFile("/tmp/fuzz-package-XXXXXX");
  static const std::string output = fuzz::TemporaryFile("/tmp/fuzz-package-out-XXXXXX");
  fuzz::WriteInput(input, data, size);
  CHardwareShaderParamPackage package;
  Read(package, input.c_str());
  for (int slot = 0; slot < CHardwareShaderParamPackage::kTextureSlots; ++slot)
    if (package.textureNames[slot].IsEmpty() && package.block.textureNames[slot] != 0) __builtin_trap();
  if (!Write(package, output.c_str())) return 0;
  CHardwareShaderParamPackage again;
  Read(again, output.c_str());
  if (std::memcmp(&again.block, &package.block, sizeof package.block) != 0) __builtin_trap();
  if (!again.IsEqual(&package)) __builtin_trap();
  return 0;
}
