// The lightmap pages of a mesh object: one per mesh, made when asked, baked through the world layer.

#include "mesh/MeshLightmapHooks.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshTemplate.h"

namespace {
// Makes the lightmap pages of a mesh object on first request, one per level of detail, and bakes
// them through hooks that are registered from outside and not owned here. BuildLightmaps gets its
// pages from GetLightmapPage, so baking also creates them; without hooks it returns false.
CMeshLightmapHooks* gMeshLightmapHooks = nullptr;
}  // namespace

CMeshLightmapHooks* GetMeshLightmapHooks() {
  return gMeshLightmapHooks;
}
void SetMeshLightmapHooks(CMeshLightmapHooks* hooks) {
  gMeshLightmapHooks = hooks;
}

// Never creates a page, so null can also mean that it has not been made yet.
CObjectLightmapTexture* CMeshObject::FindLightmapPage(int32_t level) const {
  if (level < 0 || level >= kLightmapPageCount) return nullptr;
  return lightmapPages[level].get();
}

CObjectLightmapTexture* CMeshObject::GetLightmapPage(int32_t level) {
  if (level < 0 || level >= kLightmapPageCount) return nullptr;
  CMeshData* mesh = GetMeshDataOfLod(level);
  if (!mesh) return nullptr;
  std::unique_ptr<CObjectLightmapTexture>& page = lightmapPages[level];
  if (!page) page = std::make_unique<CObjectLightmapTexture>(level, id, Name);
  // Set again on every request, because the id, name or mesh may have changed since the page was
  // made.
  page->objectId = id;
  page->objectName = Name;
  page->owner = this;
  page->mesh = mesh;
  return page.get();
}

bool CMeshObject::BuildLightmaps() {
  if (!gMeshLightmapHooks) return false;
  const int32_t saved = lodLevel;
  bool written = true;
  for (int32_t level = 0; level < kLightmapPageCount; ++level) {
    if (level > 0 && !GetMeshDataOfLod(level)) continue;
    CObjectLightmapTexture* page = GetLightmapPage(level);
    if (!page) continue;
    // BuildPage gets the object at the level being baked; the level in use is put back after the
    // loop.
    lodLevel = level;
    // One failed page makes the result false, but the remaining levels are still baked.
    if (!gMeshLightmapHooks->BuildPage(*page, *this)) written = false;
  }
  lodLevel = saved;
  return written;
}
