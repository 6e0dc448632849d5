// A category file ("Categories.set" in "globals") as the start-up reads it: the eleven lists keep their
// built-in values first, then the file's values; every value is found, copied and cut as asked.
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/data/CategoryLists.h"
#include "core/storage/FileSystem.h"
#include "fuzz/ScratchFile.h"

namespace {

struct CWorld {
  std::string folder;
  CCategoryLists defaults;  // the lists of an empty file
};

// A folder of its own mounted as "globals", and the lists of an empty file to compare with.
const CWorld& World() {
  static const CWorld* world = [] {
    char name[] = "/tmp/fuzz-categories-XXXXXX";
    const char* made = mkdtemp(name);
    std::string path = made ? std::string(made) + "/" : std::string("/tmp/");
    gFileSystem->MountDirectory("globals", path.c_str());
    const uint8_t none = 0;
    fuzz::WriteInput(path + "Categories.set", &none, 0);
    auto* w = new CWorld();
    w->folder = path;
    w->defaults.Load();
    return w;
  }();
  return *world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const CWorld& world = World();
  const CCategoryLists& defaults = world.defaults;
  fuzz::WriteInput(world.folder + "Categories.set", data, size);
  CCategoryLists lists;
  lists.Load();
  if (lists.GetListCount() != CCategoryLists::kListCount) __builtin_trap();
  char small[8], whole[CCategoryLists::kLineSize];
  for (int i = 0; i < CCategoryLists::kMaxLists; ++i) {
    const CCategoryList& list = lists.GetList(i);
    const CCategoryList& base = defaults.GetList(i);
    if (list.GetCount() < base.GetCount()) __builtin_trap();
    for (int v = 0; v < list.GetCount(); ++v) {
      const char* value = list.GetValue(v);
      if (v < base.GetCount()) {
        const char* expected = base.GetValue(v);
        if ((value == nullptr) != (expected == nullptr) || (value && std::strcmp(value, expected) != 0))
          __builtin_trap();
      }
      if (!lists.GetValue(i, v, whole, sizeof whole) || !lists.GetValue(i, v, small, sizeof small))
        __builtin_trap();
      if (std::strlen(small) >= sizeof small || std::strncmp(small, whole, std::strlen(small)) != 0)
        __builtin_trap();
      if (value && std::strlen(value) >= CCategoryLists::kLineSize) __builtin_trap();
      if (value && i < lists.GetListCount()) {
        const int found = lists.FindValue(i, value);
        if (found > v || std::strcmp(list.GetValue(found) ? list.GetValue(found) : "", value) != 0)
          __builtin_trap();
      }
    }
    if (lists.GetValue(i, list.GetCount(), small, sizeof small) || small[0]) __builtin_trap();
  }
  return 0;
}
