// Property text read into a small reflected class with one member of most kinds.
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "core/reflection/Item.h"
#include "core/storage/FileSystem.h"
#include "core/storage/InputFile.h"
#include "properties/PropertyListBuilder.h"

namespace {

struct CFuzzItem : CItem {
  float Position[4] = {};
  int32_t Count = 0;
  float Speed = 0;
  char Label[10] = {};
  CDynamicString Script;
  CIntListGrid Grid{3, 3};
};

CPropertyList& List() {
  static CPropertyList list;
  // The list outlives the call, so this test keeps a second input from adding the six members
  // again.
  if (list.IsEmpty()) {
    CPropertyListBuilder b(list);
    PROPERTY_VECTOR(b, CFuzzItem, Position);
    PROPERTY_INT(b, CFuzzItem, Count);
    PROPERTY_FLOAT(b, CFuzzItem, Speed);
    PROPERTY_FIXED_STRING(b, CFuzzItem, Label);
    PROPERTY_DYNAMIC_STRING(b, CFuzzItem, Script, 0);
    PROPERTY_INT_LIST(b, CFuzzItem, Grid);
  }
  return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    char name[] = "/tmp/fuzz-property-XXXXXX";
    const int fd = mkstemp(name);
    // mkstemp leaves the new file open; only its name is needed, since each input reopens it
    // below.
    if (fd >= 0) close(fd);
    return std::string(name);
  }();
  // "wb" truncates, so a short input keeps no tail of a longer one before it, and fclose flushes
  // the bytes before CInputFile opens the path.
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  CInputFile file(path.c_str(), 0);
  // Made anew for each input, so no value carries over from the last.
  CFuzzItem item;
  List().Read(&item, file);
  std::string text = List().WriteToString(&item);
  return 0;
}
