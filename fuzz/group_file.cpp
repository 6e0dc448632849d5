// A group file read with its template: a fixed template file names "g.group", whose bytes the input
// gives; the template is loaded (the group text read whole) and written back, and the group file
// written must hold exactly the bytes read.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "core/storage/FileSystem.h"
#include "mesh/MeshLayer.h"
#include "platform/window/MessageBox.h"
#include "properties/PropertyRegistry.h"
#include "scene/BaseObject.h"
#include "scene/templates/BaseTemplate.h"
#include "scene/templates/TemplateManager.h"

namespace {

// The static's initialiser runs on the first call alone, so the folders, mounts and registrations
// are made once per process and later inputs reuse them.
const std::string& Scratch() {
  static const std::string folder = [] {
    // mkdtemp writes the generated name over the X's, so this has to be a writable array. If it
    // fails, the two folders go straight under /tmp.
    char name[] = "/tmp/fuzz-group-XXXXXX";
    std::string made = mkdtemp(name) ? name : "/tmp";
    mkdir((made + "/Templates").c_str(), 0700);
    mkdir((made + "/Backup").c_str(), 0700);
    gFileSystem->MountDirectory("templates", (made + "/Templates").c_str());
    gFileSystem->MountDirectory("backup", (made + "/Backup").c_str());
    platform::SetMessageBoxHandler([](const char*, const char*, uint32_t) { return platform::IDOK; });
    RegisterScenePropertyLists();
    RegisterMeshLayer();
    InitPropertyLists();
    (new CTemplateManager())->Init();
    return made;
  }();
  return folder;
}

// A file that cannot be opened gives the same empty string as an empty file.
std::string Contents(const std::string& path) {
  std::string text;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

void Write(const std::string& path, const void* data, size_t size) {
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char kTemplate[] =
      "template\n    Type 2\n    Name Grouped\n    Version 1\n  end-variables\n"
      "begin-grouping-template\ngroup-template-file g.group\nend-grouping-template\n";
  const std::string folder = Scratch() + "/Templates/";
  Write(folder + "g.tmpdata", kTemplate, std::strlen(kTemplate));
  Write(folder + "g.group", data, size);
  CTemplateManager& manager = *gTemplateManager;
  const int32_t index = manager.RegisterTemplateFile("Templates\\g.tmpdata", false);
  if (index < 0) __builtin_trap();
  CBaseTemplate* tmpl = manager.GetTemplate(index);
  if (!tmpl || !tmpl->IsLoaded()) __builtin_trap();
  const std::string read(reinterpret_cast<const char*>(data), size);
  // Empty input is left out because Contents could not tell an empty group file from one that was
  // never written.
  if (size > 0) {
    if (!tmpl->GetGroupText()) __builtin_trap();
    // With the input's own copy gone, the comparison below can pass only if WriteData created the
    // file again; otherwise the bytes written above would match by themselves.
    std::remove((folder + "g.group").c_str());
    tmpl->WriteData();
    if (Contents(folder + "g.group") != read) __builtin_trap();
  }
  // The manager lives on between inputs, so the entry is taken out before the next run registers
  // the same file name.
  manager.RemoveTemplate(index);
  return 0;
}
