#pragma once
// CTextureManager (gTextureManager): owns every texture of the engine in one table of CTexture records.
// A texture is registered by name and kind (its id is its index, stable for the run), loaded (its image
// read into memory: the TEXTURE cache or the TGA), bound (uploaded to GL on first use; the pixel copy is
// then dropped) and finally unbound and unloaded. Load and bind references are counted in pairs. GL
// textures nobody binds wait in the released list and are deleted, oldest first, only when the images'
// bytes pass Textures_memory_buffer_in_MB. Id 0 is the dummy texture that stands in for every texture
// that cannot be loaded. Main thread only: every operation may make GL calls.

#include <GL/gl.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "render/textures/TextureImage.h"

class CLightmapPak;
class CLightmapTexture;

enum ETextureKind : int32_t {
  TEXTURE_OBJECT = 0,
  TEXTURE_CHARACTER = 1,
  TEXTURE_SFX = 2,
  TEXTURE_ABS_PATH = 3,
  TEXTURE_LOCAL_FILE = 4,
  MARK_UI = 5,
  TEXTURE_SYSTEM = 6,
  TEXTURE_UI = 7,
  TEXTURE_UI_LARGE = 8,
  TEXTURE_UI_CLAMPED = 9,
  MARK_NON_SCALABLE = 10,
  TEXTURE_UI_NON_SCALABLE = 11,
  LIGHTMAP = 12,
  TEXTURE_LIGHTMAP_TERRAIN = 13,
  TEXTURE_LIGHTMAP_OBJECT = 14,
  TEXTURE_KIND_COUNT = 15,
};

enum ETextureState : int32_t {
  TEXTURE_FREE = 0,
  TEXTURE_REGISTERED = 1,
  TEXTURE_LOADED = 2,
  TEXTURE_UPLOADED = 3,
  TEXTURE_RELEASABLE = 4,
};

// Load modes: normal, the pixels for reading (no reference, no cache), quiet (a failure prints nothing).
enum ETextureLoadMode : int32_t { TEXTURE_LOAD_NORMAL = 0, TEXTURE_LOAD_PIXELS = 1, TEXTURE_LOAD_QUIET = 2 };

// The ids of the system textures, registered first.
enum ESystemTexture : int32_t {
  SYSTEM_TEXTURE_DUMMY = 0,
  SYSTEM_TEXTURE_SHADOW_GRADIENT = 1,
  SYSTEM_TEXTURE_SHADOW_MASK = 2,
  SYSTEM_TEXTURE_SHADOW_CIRCLE = 3,
  SYSTEM_TEXTURE_FONTS = 4,
  SYSTEM_TEXTURE_COUNT = 5,
};

constexpr int kTextureNameSize = 260;

class CTextureManager;

class CTexture {
 public:
  // Returns the id, the dummy's result when the dummy stands in, -1 for a free record.
  int32_t Load(int32_t mode);
  // Hands over an image made elsewhere: counts a load reference; a record without an image becomes
  // loaded with it, otherwise it is dropped. -1 for a free record.
  int32_t AttachImage(std::unique_ptr<CTextureImage> newImage);
  // The GL name, uploading on first use; the dummy's when this one cannot load.
  GLuint Bind();
  void Unbind();
  void UnloadToDisk();
  void Unload();
  void Reload(bool force);
  void Upload();
  bool LoadImage(bool forReading);

  bool clampS = false;
  bool clampT = false;
  bool filtering = true;
  bool mipmaps = true;
  bool compressionAllowed = true;
  bool cubeMap = false;
  bool cannotLoad = false;
  // The pixels come from the program (an effect's generated texture), not from a file: a reload of
  // the textures leaves the record as it is.
  bool generated = false;
  char name[kTextureNameSize] = {};
  int32_t status = TEXTURE_FREE;
  std::unique_ptr<CTextureImage> image;
  int32_t id = 0;
  int32_t kind = 0;
  GLuint glName = 0;
  int32_t nameHash = 0;
  int32_t importSession = 0;
  int32_t loadRefCount = 0;
  int32_t bindRefCount = 0;
  int32_t uploadedBytes = 0;
  CTextureManager* manager = nullptr;
};

// Where the statistics take the figures of other subsystems; a null entry counts as 0.
struct CTextureStatisticsSources {
  int32_t (*lightmapBytes)() = nullptr;                     // the object manager's lightmaps
  void (*fonts)(int32_t& pages, int64_t& bytes) = nullptr;  // the font manager's glyph pages
};
extern CTextureStatisticsSources gTextureStatisticsSources;

class CTextureManager {
 public:
  CTextureManager();
  ~CTextureManager();
  CTextureManager(const CTextureManager&) = delete;
  CTextureManager& operator=(const CTextureManager&) = delete;

  // Registers the five system textures (ids 0 to 4) and loads each.
  void LoadSystemTextures();
  // Unless in start mode 1: binds textures 0 to 4, then 4 again for the overlay font.
  void BindSystemTextures();

  // The id of the name and kind, registering it when new. Never fails; null registers "<system>".
  int32_t RegisterTexture(const char* name, int32_t kind);
  // -1 when absent; 0 for every name while Disable_textures is on.
  int32_t FindTexture(const char* name, int32_t kind) const;
  int32_t FindTextureByName(const char* name) const;
  // -1 for an id outside the table.
  int32_t LoadTexture(int32_t id, int32_t mode);
  GLuint GetGLName(int32_t id) const;
  void UnbindTexture(int32_t id);
  // Reads the record's file again; "<system>" records and generated ones are left alone.
  void ReloadTexture(int32_t id, bool force);
  void ReloadAllTextures(bool force);
  // Deletes released GL textures, oldest first, while the images' bytes exceed the budget.
  void FreeTextureSpace();
  // The statistics block; detail 1 adds one line per loaded texture.
  void ReportStatistics(int32_t detail);
  // The GL texture of one lightmap page of the pak (the dummy's when the pak has no valid entry for it).
  GLuint UploadLightmapTexture(CLightmapTexture& lightmap, const CLightmapPak& pak, bool compressed,
                               bool terrain);
  void DeleteLightmapTexture(CLightmapTexture& lightmap, GLuint name);

  // Editor import (TextureImport.cpp).
  int32_t ImportTexture(const char* sourcePath, int32_t kind);
  int32_t BeginImportSession();

  // Shutdown: held textures, system textures, every record.
  void Release();

  // The record of an id, or null.
  CTexture* GetTexture(int32_t id);
  const CTexture* GetTexture(int32_t id) const;
  int32_t GetTextureCount() const { return static_cast<int32_t>(textures_.size()); }
  const std::vector<int32_t>& GetReleasedList() const { return releasedList_; }

  // Tells whether a game runs and no scene is being loaded (runtime registrations are warned about);
  // the application fills it in at start-up.
  using TRuntimeQuery = bool (*)();
  static void SetRuntimeQuery(TRuntimeQuery query);

  int32_t bytesInMemory = 0;
  uint32_t boundBytes = 0;

 private:
  friend class CTexture;
  void RemoveFromReleased(int32_t id, bool all);

  std::vector<std::unique_ptr<CTexture>> textures_;
  std::vector<int32_t> releasedList_;
  bool registeringSystem_ = false;
};

extern CTextureManager* gTextureManager;
// Textures the effects keep for the whole run (registered, loaded and bound once); emptied at shutdown.
extern std::vector<int32_t> gHeldTextures;

// The directory prefix of a kind ("" for kinds without one).
const char* GetTextureKindDirectory(int32_t kind);
// The kind's name in the statistics ("object", "character", ...; "" for the boundary kinds).
const char* GetTextureKindName(int32_t kind);
// Shrinks the image by the degradation settings; a null name logs nothing.
void DegradeTextureImage(CTextureImage* image, int32_t kind, const char* name);
// DXT5 for the interface kinds when Force_DXT5_compression_for_some_textures is on.
void SelectTextureCompressionForKind(CTextureImage* image, int32_t kind);
// The sum of the lower-cased character codes up to the end or a line feed.
int32_t TextureNameHash(const char* name);
