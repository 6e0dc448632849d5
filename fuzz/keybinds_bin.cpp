// A key bindings file ("keybinds.bin" in "locals") as the game start loads it: the bindings read are
// saved and loaded again and must come back the same, and every one of them runs once as its key goes
// down (without a script system a command is only logged). A damaged file is kept beside as ".bad".
#include <stdlib.h>

#include <cstdint>
#include <string>

#include "core/input/KeyBinds.h"
#include "core/storage/FileSystem.h"
#include "fuzz/ScratchFile.h"

namespace {

// A folder of its own mounted as "locals".
const std::string& Folder() {
  static const std::string folder = [] {
    char name[] = "/tmp/fuzz-keybinds-XXXXXX";
    const char* made = mkdtemp(name);
    std::string path = made ? std::string(made) + "/" : std::string("/tmp/");
    gFileSystem->MountDirectory("locals", path.c_str());
    return path;
  }();
  return folder;
}

bool Same(const CKeyBinds& a, const CKeyBinds& b) {
  if (a.GetBindings().size() != b.GetBindings().size()) return false;
  for (size_t i = 0; i < a.GetBindings().size(); ++i) {
    const CKeyBinds::CBinding& x = a.GetBindings()[i];
    const CKeyBinds::CBinding& y = b.GetBindings()[i];
    if (x.key != y.key || x.hasCommand != y.hasCommand || x.command != y.command) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& folder = Folder();
  fuzz::WriteInput(folder + "keybinds.bin", data, size);
  CKeyBinds binds;
  binds.Load();
  for (const CKeyBinds::CBinding& binding : binds.GetBindings())
    if (!binding.hasCommand && !binding.command.empty()) __builtin_trap();
  if (!binds.Save()) __builtin_trap();
  CKeyBinds again;
  again.Load();
  if (!Same(binds, again)) __builtin_trap();
  uint8_t down[256], up[256] = {};
  for (uint8_t& key : down) key = 0x80;
  again.RunBoundCommands(down, up);
  return 0;
}
