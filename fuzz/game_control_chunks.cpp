// The game control's chunks of a savegame: the bytes as a chunk file whose "GAME" group the control
// reads through the savegame saver; what was read is written out again. Chunks of another size are
// refused (logged) and leave their fields as they were.
//
// Seeds: GAME_CONTROL_CHUNKS_WRITE_SEED=<file> fuzz_game_control_chunks writes a default control's
// group and exits.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "character/GameControl.h"
#include "core/storage/ChunkSaver.h"
#include "fuzz/ScratchFile.h"

namespace {

bool WriteControl(CGameControl& control, const char* path) {
  if (!gChunkSaver.Open(ChunkSaver::MODE_WRITE, path, nullptr, nullptr, true)) return false;
  gChunkSaver.BeginChunk("GAME");
  control.Serialize(ChunkSaver::MODE_WRITE);
  gChunkSaver.EndChunk("GAME");
  return gChunkSaver.Close();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* seed = std::getenv("GAME_CONTROL_CHUNKS_WRITE_SEED")) {
    CGameControl control;
    control.CameraMode = CAMERA_MODE_LOCKED;
    control.StartQuakeEffect(CGameTime::FromSeconds(3), 2, 1, 1, 1, 1);
    WriteControl(control, seed);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string input = fuzz::TemporaryFile("/tmp/fuzz-game-control-XXXXXX");
  static const std::string output = fuzz::TemporaryFile("/tmp/fuzz-game-control-out-XXXXXX");
  fuzz::WriteInput(input, data, size);
  CGameControl control;
  if (!gChunkSaver.Open(ChunkSaver::MODE_READ, input.c_str())) return 0;
  gChunkSaver.BeginChunk("GAME");
  control.Serialize(ChunkSaver::MODE_READ);
  gChunkSaver.EndChunk("GAME");
  gChunkSaver.ResolveFixUps();
  gChunkSaver.Close();
  gChunkSaver.ClearPassState();
  // No reference can survive a load without its objects.
  if (control.PlayerVehicle || control.LinkedObject || control.SpringTarget || control.Targetter.Focus)
    __builtin_trap();
  WriteControl(control, output.c_str());
  return 0;
}
