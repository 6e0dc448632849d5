// The mesh template's merged meshes: a main mesh welded from a list of mesh objects (the result of a
// hierarchy optimisation), and a template's own mesh welded once more and saved as a text mesh.
#include <cstdio>
#include <string>
#include <vector>

#include "core/log/Console.h"
#include "core/storage/FileSystem.h"
#include "mesh/MeshTemplate.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"

namespace {

CMeshTemplate::SurfaceWelder gSurfaceWelder = nullptr;

// The path with the extension of its last component replaced (appended when it has none).
std::string WithExtension(const std::string& path, const char* extension) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? path.substr(0, dot) : path) + extension;
}

void KillCache(const std::string& meshPath) {
  if (gFileSystem && !meshPath.empty())
    gFileSystem->KillFile(CMeshData::CachePath(meshPath.c_str()).c_str(), nullptr, nullptr, false);
}

}  // namespace

void CMeshTemplate::SetSurfaceWelder(SurfaceWelder welder) {
  gSurfaceWelder = welder;
}

CMeshTemplate::SurfaceWelder CMeshTemplate::GetSurfaceWelder() {
  return gSurfaceWelder;
}

bool CMeshTemplate::SetMeshFromSurfaces(const std::vector<CBaseObject*>& surfaces) {
  if (surfaces.empty() || !surfaces.front()) {
    if (gConsole) gConsole->print(1, "Mesh template %s: no surfaces to weld", Name);
    return false;
  }
  if (!gSurfaceWelder) {
    if (gConsole) gConsole->print(1, "Mesh template %s: no surface welder to weld its surfaces", Name);
    return false;
  }
  BeginMeshChange();
  mesh_.SetTemplate(&meshOwner_);
  TemporaryTemplate = 1;
  std::snprintf(Name, sizeof Name, "~%s", surfaces.front()->Name);
  mesh_.Clear();
  if (!gSurfaceWelder(mesh_, surfaces, true, this)) {
    if (gConsole) gConsole->print(1, "Mesh template %s: the surfaces welded into no mesh", Name);
    if (gObjectManager) gObjectManager->SetRenderEnableFlag(true);
    return false;
  }
  EndMeshChange(true);
  return true;
}

bool CMeshTemplate::OptimizeMesh() {
  KillCache(meshPath_);
  if (gConsole) gConsole->print("Optimizing mesh template: %s, mesh filename: %s\n", Name, meshPath_.c_str());
  if (!gSurfaceWelder) {
    if (gConsole) gConsole->print(1, "Mesh template %s: no surface welder to optimise its mesh", Name);
    return false;
  }
  CBaseObject* object = CreateObject();
  if (!object) {
    if (gConsole) gConsole->print(1, "Mesh template %s: no object to optimise its mesh from", Name);
    return false;
  }
  object->SetPosition(0.0f, 0.0f, 0.0f);
  object->SetRotation(CVector3(0.0f, 0.0f, 0.0f));
  CMeshData welded;
  welded.SetTemplate(&meshOwner_);
  // The template's own mesh welded again: its lightmap settings stay its own.
  const bool built = gSurfaceWelder(welded, {object}, false, nullptr);
  if (built) {
    // A template that never had a mesh path takes the one its file gives.
    const std::string path = WithExtension(meshPath_.empty() ? std::string(filePath_) : meshPath_, ".mesh");
    welded.Save(path.c_str());
    meshPath_ = path;
    WriteData();
  } else if (gConsole) {
    gConsole->print(1, "Mesh template %s: its mesh welded into no mesh", Name);
  }
  delete object;
  return built;
}
