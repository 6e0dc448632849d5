// The camera chunks of a savegame: the bytes as a chunk file whose "ADDS" group a third-person camera
// reads through the savegame saver. A load never changes the camera's class; what was read is written
// out again.
//
// Seeds: CAMERA_CHUNKS_WRITE_SEED=<file> fuzz_camera_chunks writes a default camera's group and exits.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/storage/ChunkSaver.h"
#include "fuzz/ScratchFile.h"
#include "render/camera/GameCamera.h"

namespace {

bool WriteCamera(TPPGameCamera& camera, const char* path) {
  if (!gChunkSaver.Open(ChunkSaver::MODE_WRITE, path, nullptr, nullptr, true)) return false;
  gChunkSaver.BeginChunk("ADDS");
  camera.SaveChunks(ChunkSaver::MODE_WRITE);
  gChunkSaver.EndChunk("ADDS");
  return gChunkSaver.Close();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* seed = std::getenv("CAMERA_CHUNKS_WRITE_SEED")) {
    TPPGameCamera camera(0, 0);
    camera.rollFlag = 1;
    camera.follow = 3;
    WriteCamera(camera, seed);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string input = fuzz::TemporaryFile("/tmp/fuzz-camera-XXXXXX");
  static const std::string output = fuzz::TemporaryFile("/tmp/fuzz-camera-out-XXXXXX");
  fuzz::WriteInput(input, data, size);
  TPPGameCamera camera(0, 0);
  if (!gChunkSaver.Open(ChunkSaver::MODE_READ, input.c_str())) return 0;
  gChunkSaver.BeginChunk("ADDS");
  camera.SaveChunks(ChunkSaver::MODE_READ);
  gChunkSaver.EndChunk("ADDS");
  gChunkSaver.Close();
  gChunkSaver.ClearPassState();
  if (camera.cameraType != CCamera::CAMERA_TPP_GAME) __builtin_trap();
  WriteCamera(camera, output.c_str());
  return 0;
}
