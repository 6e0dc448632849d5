#pragma once
// Lightmap pages and the scene's lightmap pack.
//
// A page is the GL texture of one baked lightmap: up to five per mesh object (one per LOD mesh) and one
// per terrain tile. Its picture is a TGA in the scene's lightmaps folder; for loading, every page of a
// scene is gathered into "lightmaps_texture.pak" in the same folder, read here into CLightmapPak and
// uploaded by CTextureManager::UploadLightmapTexture.
//
// Pack file (little-endian, no magic): version (int32, written as 3), N (int32), N entries, then the
// page data back to back in entry order. Entry of version 2 and above, 29 bytes: object id (-1 for a
// terrain page), tile x, tile z, width, height, data size, page index (int32 each), format code (byte:
// 3 DXT5, 2 DXT3, anything else DXT1). Version 0 entries stop after the data size (page 0, format 2),
// version 1 entries after the page index (format 2). A page's offset is the sum of the sizes before it.
//
// The reader checks the whole file before it keeps anything: a negative count or size, sizes whose sum
// leaves the file, or a short read leave the pack empty. Main thread, or the farm's computing thread
// for its own pack; nothing here is shared.

#include <GL/gl.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CLightmapPak;
struct CLightmapPakEntry;

// The scene's lightmaps folder ("<scene folder>\\Lightmaps"), or null while no scene folder is set. The
// text belongs to the calling thread until its next call. Any thread.
const char* GetSceneLightmapsDirectory();
// The current scene's folder; the scene loader sets it, an empty or null folder means no scene.
void SetCurrentSceneFolder(const char* folder);

// Base of every page texture.
class CLightmapTexture {
 public:
  // The GL name starts as the dummy texture's, so that an unbaked page draws the dummy.
  CLightmapTexture();
  // Deletes the GL texture unless it is the dummy, taking its bytes off the statistics.
  virtual ~CLightmapTexture();
  CLightmapTexture(const CLightmapTexture&) = delete;
  CLightmapTexture& operator=(const CLightmapTexture&) = delete;

  // The page's TGA path into out; false when there is no lightmaps folder.
  virtual bool GetFileName(char* out, size_t size) const = 0;
  // The first entry of the pack that holds this page, or null.
  virtual const CLightmapPakEntry* FindEntry(const CLightmapPak& pak) const = 0;

  // Writes four floats a texel (width x height, row 0 first) as a 32-bit TGA under GetFileName: each
  // channel clamped to [0, 1] (a non-finite value counts as 0), byte = trunc(value x 255), channels in
  // the buffer's order. False when there is no folder or the write failed (the writer logs it).
  bool SaveImage(const float* pixels, int32_t width, int32_t height) const;

  GLuint glName = 0;
  int32_t glBytes = 0;
  // The object that blocked the last shadow ray of a bake; the shadow tests own what it means.
  const void* lastBlocker = nullptr;
  bool uploaded = false;
};

// One page of a mesh object: page 0 for the main mesh, 1 to 4 for its LOD meshes. The owner keeps the
// id and name current (the pack matches by id, the file is named by name).
class CObjectLightmapTexture : public CLightmapTexture {
 public:
  CObjectLightmapTexture(int32_t pageIndex, int32_t ownerId, const char* ownerName);

  // "<folder>\\<name>.tga" for page 0, "<folder>\\<name>__<page>.tga" for the others.
  bool GetFileName(char* out, size_t size) const override;
  const CLightmapPakEntry* FindEntry(const CLightmapPak& pak) const override;

  int32_t width = 0;  // texels, set by baking
  int32_t height = 0;
  int32_t page = 0;
  int32_t objectId = -1;
  std::string objectName;
  void* owner = nullptr;  // the mesh object (opaque here)
  void* mesh = nullptr;   // the mesh being baked
};

// The page of terrain tile (x, z).
class CTerrainLightmapTexture : public CLightmapTexture {
 public:
  CTerrainLightmapTexture(int32_t x, int32_t z) : tileX(x), tileZ(z) {}

  // "<folder>\\terrain.XX.ZZ.tga".
  bool GetFileName(char* out, size_t size) const override;
  const CLightmapPakEntry* FindEntry(const CLightmapPak& pak) const override;

  int32_t tileX = 0;
  int32_t tileZ = 0;
};

// One page of the pack. Its bytes are its own block when it has one, else the pack's packed data at its
// offset.
struct CLightmapPakEntry {
  static constexpr size_t kFileSize = 29;

  int32_t objectId = -1;
  int32_t page = 0;
  int32_t tileX = -1;
  int32_t tileZ = -1;
  std::unique_ptr<uint8_t[]> ownData;
  int32_t width = 0;
  int32_t height = 0;
  int32_t offset = 0;
  int32_t dataSize = 0;
  uint8_t format = 2;
};

class CLightmapPak {
 public:
  CLightmapPak() = default;
  ~CLightmapPak();
  CLightmapPak(const CLightmapPak&) = delete;
  CLightmapPak& operator=(const CLightmapPak&) = delete;

  // Frees every entry's block and the packed data; no entry stays.
  void Clear();

  // Adds every page 0 to 4 of the object whose TGA exists in the lightmaps folder. With useCache the
  // compressed texture cache is read (made first from the TGA when missing); the image is degraded for
  // lightmaps; with pack the bytes go to the packed data, otherwise the entry owns a copy.
  void AddObjectLightmaps(int32_t objectId, const char* objectName, bool useCache, bool pack);
  void AddTerrainLightmap(int32_t x, int32_t z, bool useCache, bool pack);
  // Makes the compressed texture cache of the tile's page picture now, as a pack built with useCache
  // makes it when it finds none (the farm does it for each page done while others still bake, so that
  // the pack at the run's end finds them made). False when the picture does not load. Any thread.
  static bool MakeTerrainLightmapCache(int32_t x, int32_t z);
  // Every entry of the object (its id not -1); the first entry of the tile.
  void RemoveObjectLightmaps(int32_t objectId);
  void RemoveTerrainLightmap(int32_t x, int32_t z);

  // Appends an entry with these bytes (packed or as its own block).
  void AddEntry(CLightmapPakEntry entry, const uint8_t* bytes, int32_t size, bool pack);
  // Removes entry i, cutting its bytes out of the packed data.
  void RemoveEntry(size_t index);

  // Reads the file; the total data size, 0 when it cannot be opened (the pack unchanged) or is damaged
  // (logged, the pack empty).
  int32_t Load(const char* path);
  // Reads a whole file's bytes; as Load.
  int32_t Read(const uint8_t* bytes, size_t size, const char* name);
  // Writes version 3 and the entries, then packedBytes of the packed data when above 0, else every
  // entry's own block in order. An empty pack writes nothing unless writeEmpty is set (then 8 bytes).
  bool Save(const char* path, int32_t packedBytes, bool writeEmpty = false) const;
  bool Write(std::vector<uint8_t>& out, int32_t packedBytes, bool writeEmpty = false) const;

  // The entry's bytes, or null when they do not lie inside the pack.
  const uint8_t* EntryData(const CLightmapPakEntry& entry) const;

  const CLightmapPakEntry* FindObjectPage(int32_t objectId, int32_t page) const;
  const CLightmapPakEntry* FindTerrainPage(int32_t x, int32_t z) const;

  std::vector<CLightmapPakEntry> entries;
  std::unique_ptr<uint8_t[]> packed;
  int32_t packedSize = 0;

 private:
  void Grow(size_t extra);
  void AddPage(const char* tgaPath, int32_t kind, CLightmapPakEntry entry, bool useCache, bool pack);
  // The cache of a page picture made from it; false when the picture does not load.
  static bool MakePageCache(const char* tgaPath, int32_t kind);
};

// Whether the entry's size is exactly the DXT chain of its width, height and format (3 DXT5, 2 DXT3,
// else DXT1); reason names the fault otherwise.
bool LightmapEntryIsWhole(const CLightmapPakEntry& entry, const char*& reason);
