// A material list ("Material.set" in "globals") as the start-up loads it: every entry's name fits its
// 60 characters, every parent is -1 or an entry whose name is the group part of the entry's name; the
// list written out and read back gives the same names in the same order. A word that begins with a zero
// byte reads as an empty name, a removed entry, which is not written back.
#include <stdlib.h>
#include <strings.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/data/EnvironmentMaterialManager.h"
#include "core/storage/FileSystem.h"
#include "core/storage/InputFile.h"
#include "core/storage/OutputFile.h"
#include "fuzz/ScratchFile.h"

namespace {

// A folder of its own mounted as "globals".
const std::string& Folder() {
  static const std::string folder = [] {
    char name[] = "/tmp/fuzz-materials-XXXXXX";
    const char* made = mkdtemp(name);
    std::string path = made ? std::string(made) + "/" : std::string("/tmp/");
    gFileSystem->MountDirectory("globals", path.c_str());
    return path;
  }();
  return folder;
}

void Check(const CEnvironmentMaterialManager& list) {
  for (int i = 0; i < list.GetCount(); ++i) {
    const CEnvironmentMaterialEntry& entry = list.GetEntry(i);
    const size_t length = strnlen(entry.name, CEnvironmentMaterialEntry::kNameSize);
    if (length >= CEnvironmentMaterialEntry::kNameSize) __builtin_trap();
    if (entry.parent == -1) continue;
    if (length == 0) __builtin_trap();
    if (entry.parent < 0 || entry.parent >= list.GetCount()) __builtin_trap();
    const char* colon = std::strchr(entry.name, ':');
    if (!colon) __builtin_trap();
    const char* group = list.GetEntry(entry.parent).name;
    const size_t groupLength = static_cast<size_t>(colon - entry.name);
    if (std::strlen(group) != groupLength || strncasecmp(group, entry.name, groupLength) != 0)
      __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& folder = Folder();
  fuzz::WriteInput(folder + "Material.set", data, size);
  CEnvironmentMaterialManager list;
  CEnvironmentMaterialManager* previous = gMaterialManager;
  gMaterialManager = &list;
  list.Load();
  gMaterialManager = previous;
  if (list.IsModified()) __builtin_trap();
  Check(list);
  {
    COutputFile out("copy.set", 0, nullptr, "globals");
    if (!out.IsOpen() || !list.WriteList(out) || !out.Close()) __builtin_trap();
  }
  CEnvironmentMaterialManager copy;
  {
    CInputFile in("copy.set", 0, nullptr, "globals");
    if (!in.IsOpen()) __builtin_trap();
    copy.ReadList(in);
  }
  Check(copy);
  int next = 0;
  for (int i = 0; i < list.GetCount(); ++i) {
    if (!list.GetEntry(i).name[0]) continue;
    if (next >= copy.GetCount() || std::strcmp(copy.GetEntry(next++).name, list.GetEntry(i).name) != 0)
      __builtin_trap();
  }
  if (next != copy.GetCount()) __builtin_trap();
  return 0;
}
