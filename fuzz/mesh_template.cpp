// A mesh template file into CMeshTemplate::ReadData: the bytes become "Templates\\fuzz.tmpdata" in a
// scratch folder mounted as "templates" (and "backup", where the writer keeps the old file). A text that
// loads is written back and read again by a second template, so the writer's output goes through the
// reader too.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "core/storage/FileSystem.h"
#include "mesh/MeshLayer.h"
#include "mesh/MeshTemplate.h"
#include "platform/window/MessageBox.h"
#include "properties/PropertyRegistry.h"
#include "scene/BaseObject.h"
#include "scene/templates/TemplateManager.h"

namespace {

// One textured triangle as a text mesh, for the "file tri.mesh" of the seed inputs.
constexpr const char kTriangleMesh[] =
    "Version:\t9\nNoMesh:\ttri\n\nTextures: 1\n1\t0\ttextures\\tri.tga\n\nUVMap: 0\n\nVertices: 3\n"
    "0\t0\t0\t0\t0\t1\t0\t0\n1\t0\t0\t0\t0\t1\t1\t0\n0\t1\t0\t0\t0\t1\t0\t1\n\nEdges: 0\n\n\n"
    "Triangles: 1\n0\t1\t2\n";

// The scratch folder with its two mounts (a triangle mesh in the templates folder), the property lists
// and a manager for the group block.
const std::string& Scratch() {
  static const std::string folder = [] {
    char name[] = "/tmp/fuzz-mesh-template-XXXXXX";
    std::string made = mkdtemp(name) ? name : "/tmp";
    mkdir((made + "/Templates").c_str(), 0700);
    mkdir((made + "/Backup").c_str(), 0700);
    if (std::FILE* f = std::fopen((made + "/Templates/tri.mesh").c_str(), "wb")) {
      std::fputs(kTriangleMesh, f);
      std::fclose(f);
    }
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Scratch() + "/Templates/fuzz.tmpdata";
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  bool loaded = false;
  {
    CMeshTemplate tmpl(17, "Fuzz", "Templates\\fuzz.tmpdata");
    tmpl.SetDefaults();
    tmpl.ReadData();
    loaded = tmpl.IsLoaded();
    if (loaded) {
      tmpl.PrepareData();
      tmpl.WriteData();
    }
  }
  if (loaded) {
    CMeshTemplate again(17, "Fuzz", "Templates\\fuzz.tmpdata");
    again.SetDefaults();
    again.ReadData();
    if (!again.IsLoaded()) __builtin_trap();  // what the writer wrote must load
  }
  return 0;
}
