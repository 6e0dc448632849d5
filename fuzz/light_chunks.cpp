// The light chunks of a saved light: the bytes as a chunk file whose "OBJ_" group a spot light reads
// ("lo_1", "li_1", "angl", "spot"). After any load the flare texture name is terminated and every
// enumeration is in range; what was read is written out again.
//
// Seeds: LIGHT_CHUNKS_WRITE_SEED=<file> fuzz_light_chunks writes a default spot light's group and exits.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/storage/ChunkSaver.h"
#include "fuzz/ScratchFile.h"
#include "scene/lights/LightObject.h"

namespace {

bool WriteLight(CLightObject& light, const char* path) {
  if (!gChunkSaver.Open(ChunkSaver::MODE_WRITE, path, nullptr, nullptr, true)) return false;
  gChunkSaver.BeginChunk("OBJ_");
  light.SaveLightChunks(gChunkSaver);
  gChunkSaver.EndChunk("OBJ_");
  return gChunkSaver.Close();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* seed = std::getenv("LIGHT_CHUNKS_WRITE_SEED")) {
    CSpotLightObject light;
    light.Light_animation_mode = LIGHT_ANIMATION_SINE;
    WriteLight(light, seed);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string input = fuzz::TemporaryFile("/tmp/fuzz-light-XXXXXX");
  static const std::string output = fuzz::TemporaryFile("/tmp/fuzz-light-out-XXXXXX");
  fuzz::WriteInput(input, data, size);
  CSpotLightObject light;
  if (!gChunkSaver.Open(ChunkSaver::MODE_READ, input.c_str())) return 0;
  gChunkSaver.BeginChunk("OBJ_");
  light.SaveLightChunks(gChunkSaver);
  gChunkSaver.EndChunk("OBJ_");
  gChunkSaver.Close();
  gChunkSaver.ClearPassState();
  if (std::memchr(light.Flare_texture_file, 0, sizeof light.Flare_texture_file) == nullptr) __builtin_trap();
  if (light.Light_model_mode < 0 || light.Light_model_mode > 1) __builtin_trap();
  if (light.Light_animation_mode < 0 || light.Light_animation_mode > 9) __builtin_trap();
  if (light.Flare_animation_mode < 0 || light.Flare_animation_mode > 9) __builtin_trap();
  const int32_t mode = light.GetLightSource().modelMode;
  if (mode < 0 || mode > 1) __builtin_trap();
  WriteLight(light, output.c_str());
  return 0;
}
