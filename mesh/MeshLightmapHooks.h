#pragma once
// What a mesh object asks of the lightmap baking, which lives in the world layer above it: baking the
// page of its current LOD mesh, and the automatic lightmap size of a mesh. The world layer installs the
// hooks when it is registered; without them nothing is baked. The thread that bakes (main, or the farm's
// computing thread).

#include <cstdint>

class CMeshData;
class CMeshObject;
class CObjectLightmapTexture;

class CMeshLightmapHooks {
 public:
  virtual ~CMeshLightmapHooks() = default;
  // False when the page was to be baked and its picture could not be written.
  virtual bool BuildPage(CObjectLightmapTexture& page, CMeshObject& object) = 0;
  // The size the baking gives a lightmap of the mesh when the template asks for "default".
  virtual int32_t GetAutoLightmapSize(const CMeshData& mesh) = 0;
};

CMeshLightmapHooks* GetMeshLightmapHooks();
void SetMeshLightmapHooks(CMeshLightmapHooks* hooks);
