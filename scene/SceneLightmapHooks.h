#pragma once
// What the object manager asks of the lightmap code, which lives in the world layer above it: loading
// the scene's lightmap pack into the objects' and tiles' pages, and building the pack from the baked
// pictures. The world layer installs the hooks when it is registered; without them (the scene alone)
// there are no lightmaps to load or build. Main thread.

#include <cstdint>
#include <vector>

class CBaseObject;
class CObjectManager;

// One owner whose pages the pack takes again: an object, or the terrain tile (x, z).
struct CLightmapUpdate {
  bool isObject = true;
  CBaseObject* object = nullptr;
  int32_t tileX = 0;
  int32_t tileZ = 0;
};

class CSceneLightmapHooks {
 public:
  virtual ~CSceneLightmapHooks() = default;
  virtual void LoadLightmaps(CObjectManager& manager) = 0;
  virtual void GenerateLightmapPakFiles(CObjectManager& manager,
                                        const std::vector<CLightmapUpdate>* updates) = 0;
};

// The installed hooks, or null; install null before destroying them.
CSceneLightmapHooks* GetSceneLightmapHooks();
void SetSceneLightmapHooks(CSceneLightmapHooks* hooks);
