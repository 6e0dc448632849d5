/*
 * Turns texture names into GL textures and keeps the counts that decide when their memory goes
 * back. A record moves from registered through loaded to uploaded: RegisterTexture reads the
 * options out of the name, Load fills the image from the compressed cache or the TGA, and Bind
 * uploads it and drops the pixels. The last Unbind only queues the record in releasedList_;
 * FreeTextureSpace later unloads from the front of that queue while bytesInMemory is over budget.
 * Lightmap pages bypass the records but share boundBytes and the dummy's GL name.
 * LoadSystemTextures has to run first, on an empty table, and Release last, while GL calls are
 * still possible.
 */
#include "render/textures/TextureManager.h"

#include <GL/glext.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/log/Console.h"
#include "core/log/ProcessInfo.h"
#include "core/settings/EngineFeel.h"
#include "core/settings/GameDebugFeel.h"
#include "core/settings/GlobalFeel.h"
#include "core/settings/RenderingFeel.h"
#include "core/storage/FileSystem.h"
#include "platform/system/Thread.h"
#include "render/batcher/MeshDataPool.h"
#include "render/buffers/AnimationBuffer.h"
#include "render/buffers/VertexBuffer.h"
#include "render/gl/GLExtensions.h"
#include "render/overlay/Overlay.h"
#include "render/textures/DXTDecoder.h"
#include "render/textures/GLTexture.h"
#include "render/textures/LightmapTexture.h"

CTextureManager* gTextureManager = nullptr;
std::vector<int32_t> gHeldTextures;
CTextureStatisticsSources gTextureStatisticsSources;

namespace {

// Kept at file level because SetRuntimeQuery is static. While it is null, RegisterTexture prints
// no runtime warning.
CTextureManager::TRuntimeQuery gRuntimeQuery = nullptr;

struct CKindInfo {
  const char* directory;
  const char* name;
};
// Indexed by ETextureKind, so the order must follow the enum; the boundary kinds 5 and 10 need
// their empty rows to keep later kinds in place. Each directory is put directly in front of the
// file name, hence the trailing backslash. The UI and clamped UI kinds share a folder and differ
// only in how RegisterTexture sets the clamping.
constexpr CKindInfo kKinds[TEXTURE_KIND_COUNT] = {
    {"textures\\", "object"},
    {"textures\\Characters\\", "character"},
    {"textures\\Sfx\\", "sfx"},
    {"", "abspath"},
    {"locals\\", "local"},
    {"", ""},
    {"textures\\system\\", "system"},
    {"textures\\ui\\", "ui"},
    {"textures\\ui_large\\", "ui_large"},
    {"textures\\ui\\", "ui_clamped"},
    {"", ""},
    {"textures\\ui\\", "ui_non_scalable"},
    {"", "lightmap"},
    {"", "lightmap_terrain"},
    {"", "lightmap_object"},
};

// The order must match ESystemTexture, since a position here becomes the id. The names also carry
// options that RegisterTexture reads: "NoCompression" and "Clamp" switch these textures'
// behaviour.
const char* const kSystemTextures[SYSTEM_TEXTURE_COUNT] = {
    "dummy.tga", "ShadowGradient_NoCompressionClamp.tga", "ShadowMask_NoCompressionClamp.tga",
    "ShadowCircle_Clamp.tga", "fonts.tga"};

constexpr GLuint kSentinelName = kUncreatedTextureName;

// In this engine mode records still go through their states, but glName stays 0 and nothing is
// uploaded.
bool NoGL() {
  return gEngineMode == ENGINE_LOCAL_AGENT;
}

// Reads one member of a settings group through a pointer to member, or gives the fallback while
// the group does not exist yet.
template <typename T>
int Setting(const T* group, int32_t T::*field, int fallback) {
  return group ? group->*field : fallback;
}

int TextureFiltering() {
  return Setting(gRenderingFeel, &CRenderingFeel::Texture_filtering, 1);
}

double MB(double bytes) {
  return bytes / 1048576.0;
}

const char* CompressionName(int32_t compression) {
  switch (compression) {
    case TEXTURE_COMPRESSION_DXT1:
      return "dxt1";
    case TEXTURE_COMPRESSION_DXT3:
      return "dxt3";
    case TEXTURE_COMPRESSION_DXT5:
      return "dxt5";
    default:
      return "none";
  }
}

// Anything that is not DXT3 or DXT5 ends as DXT1, TEXTURE_COMPRESSION_NONE included, so Upload
// tests for NONE before it calls this.
GLenum DxtFormat(int32_t compression) {
  switch (compression) {
    case TEXTURE_COMPRESSION_DXT5:
      return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    case TEXTURE_COMPRESSION_DXT3:
      return GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
    default:
      return GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
  }
}

// v & (v - 1) clears the lowest set bit, so only a single-bit number gives 0: 8 & 7 = 0, but 12 &
// 11 = 8. Zero and negative values are refused first.
bool IsPowerOfTwo(int32_t v) {
  return v > 0 && (v & (v - 1)) == 0;
}

}  // namespace

// ---- free functions

const char* GetTextureKindDirectory(int32_t kind) {
  return kind >= 0 && kind < TEXTURE_KIND_COUNT ? kKinds[kind].directory : "";
}

const char* GetTextureKindName(int32_t kind) {
  return kind >= 0 && kind < TEXTURE_KIND_COUNT ? kKinds[kind].name : "";
}

// The sum ignores the order of characters, so "ab" and "ba" both give 195. It only sorts out most
// mismatches; the finders still compare the names themselves.
int32_t TextureNameHash(const char* name) {
  int32_t hash = 0;
  if (!name) return 0;
  for (const char* p = name; *p && *p != '\n'; ++p) hash += std::tolower(static_cast<unsigned char>(*p));
  return hash;
}

// Works out a target size from the scales and the level, then shrinks once by a whole factor. With
// level 3 the cap is 2048 >> 3 = 256, so a 1024x512 image has the target 256x256, the factors 4
// and 2, and is shrunk by 4 to keep its proportions.
void DegradeTextureImage(CTextureImage* image, int32_t kind, const char* name) {
  if (!image || image->width <= 0 || image->height <= 0) return;
  const int32_t oldWidth = image->width, oldHeight = image->height;
  int32_t w = oldWidth, h = oldHeight;
  const int objectScale = Setting(gRenderingFeel, &CRenderingFeel::Object_texture_degradation_scale, 1);
  const int uiScale = Setting(gRenderingFeel, &CRenderingFeel::UI_texture_degradation_scale, 1);
  const int lightmapScale = Setting(gRenderingFeel, &CRenderingFeel::Lightmap_degradation_scale, 1);
  const int level = Setting(gRenderingFeel, &CRenderingFeel::Texture_degradation, 0);
  if (objectScale > 1 && kind < MARK_UI) w /= objectScale, h /= objectScale;
  // This range covers kinds 6 to 9, so the system textures follow the interface scale too.
  if (uiScale > 1 && kind > MARK_UI && kind < MARK_NON_SCALABLE) w /= uiScale, h /= uiScale;
  if (lightmapScale > 1 && kind == LIGHTMAP) w /= lightmapScale, h /= lightmapScale;
  // Levels 1 to 11 give caps from 1024 down to 1; other levels set no cap. The cap applies to
  // kinds below 10, so non-scalable UI and lightmaps escape it.
  if (level > 0 && level <= 11 && kind < MARK_NON_SCALABLE) {
    const int32_t cap = 2048 >> level;
    w = std::min(w, cap);
    h = std::min(h, cap);
  }
  // The divisions above can reach 0 for small images, and the factors below divide by these
  // values.
  w = std::max(w, 1);
  h = std::max(h, 1);
  // DXT stores blocks of 4x4 pixels, so the targets are rounded up to whole blocks: 50 becomes 52
  // and 1 becomes 4.
  if (image->compression != TEXTURE_COMPRESSION_NONE) {
    w = (w + 3) / 4 * 4;
    h = (h + 3) / 4 * 4;
  }
  if (w == oldWidth && h == oldHeight) return;
  // One factor for both sides, from the side that shrinks the most, so that neither exceeds its target.
  const int factorW = static_cast<int>(std::floor(static_cast<double>(oldWidth) / w + 0.5));
  const int factorH = static_cast<int>(std::floor(static_cast<double>(oldHeight) / h + 0.5));
  image->Shrink(std::max(factorW, factorH));
  if (name && gGameDebugFeel && gGameDebugFeel->Report_texture_degradation && gConsole) {
    gConsole->print(6, "Texture %s (%d) degraded %d:%d -> %d:%d", name, kind, oldWidth, oldHeight,
                    image->width, image->height);
  }
}

void SelectTextureCompressionForKind(CTextureImage* image, int32_t kind) {
  if (!image || !gGlobalFeel || !gGlobalFeel->Force_DXT5_compression_for_some_textures) return;
  if (kind == 6 || kind == 7 || kind == 8 || kind == 9 || kind == 11 || kind == 13) {
    image->compressionRequest = TEXTURE_COMPRESSION_DXT5;
  }
}

// ---- records

int32_t CTexture::Load(int32_t mode) {
  // Every mode but TEXTURE_LOAD_PIXELS counts a reference and is satisfied by an image object,
  // even one whose pixels were dropped after the upload. The pixel mode counts nothing and needs
  // the data itself, so it reads the file again when Bind has freed it.
  if (status == TEXTURE_FREE) return -1;
  if (mode == TEXTURE_LOAD_PIXELS) {
    if (image && image->data) return id;
  } else {
    ++loadRefCount;
    if (status >= TEXTURE_LOADED && image) return id;
  }
  // An earlier failure is remembered here, so the disk is not tried again and the request goes
  // straight to the dummy.
  if (cannotLoad) {
    status = TEXTURE_REGISTERED;
    if (id == 0) return 0;
  } else {
    if (LoadImage(mode == TEXTURE_LOAD_PIXELS)) {
      if (gGameDebugFeel && gGameDebugFeel->Report_texture_loading && gConsole) {
        gConsole->print(5, "Loading texture: \"%s\".", name);
      }
      if (gEngineMode != ENGINE_LOCAL_AGENT) DegradeTextureImage(image.get(), kind, name);
      // An uploaded record whose pixels are read back must stay uploaded, or the next Bind would
      // create a second GL texture for it.
      if (status != TEXTURE_UPLOADED) status = TEXTURE_LOADED;
      return id;
    }
    if (mode != TEXTURE_LOAD_QUIET && gConsole) {
      const std::string path = std::string(GetTextureKindDirectory(kind)) + name;
      gConsole->print(1, "DANGER: Cannot load texture %s from '%s'.\nDUMMY will be used instead.", name,
                      path.c_str());
    }
    // Takes back the reference counted above, since this record holds no image; the dummy counts
    // its own in the call at the end.
    if (mode != TEXTURE_LOAD_PIXELS) --loadRefCount;
    image.reset();
    cannotLoad = true;
    status = TEXTURE_REGISTERED;
    if (id == 0) return 0;
  }
  CTexture* dummy = manager ? manager->GetTexture(0) : nullptr;
  return dummy ? dummy->Load(mode) : -1;
}

// The reference is counted even when the record already has an image, so each call needs its own
// UnloadToDisk.
int32_t CTexture::AttachImage(std::unique_ptr<CTextureImage> newImage) {
  if (status == TEXTURE_FREE) return -1;
  ++loadRefCount;
  if (status < TEXTURE_LOADED && newImage) {
    image = std::move(newImage);
    status = TEXTURE_LOADED;
  }
  return id;
}

// Tries the compressed cache when it may, then the TGA, and writes the cache after a successful
// TGA read. False means that the TGA could not be read either, which Load turns into the dummy.
bool CTexture::LoadImage(bool forReading) {
  image = std::make_unique<CTextureImage>();
  const std::string path = std::string(GetTextureKindDirectory(kind)) + name;
  // Reading pixels avoids the cache because its data is compressed. Names with "nocompression",
  // kinds from 10 up and hardware without S3TC also go straight to the TGA.
  const bool useCache = compressionAllowed && !forReading && gRenderingFeel &&
                        gRenderingFeel->Use_texture_compression_extension_if_available &&
                        kind < MARK_NON_SCALABLE && gGLCaps.textureCompressionS3TC;
  char cachePath[kTextureNameSize * 2];
  cachePath[0] = '\0';
  if (useCache) {
    GetTextureCachePath(path.c_str(), cachePath, sizeof cachePath);
    if (image->LoadCompressedCache(path.c_str(), true)) {
      if (gFileSystem) gFileSystem->CollectFile(cachePath, false, nullptr, nullptr);
      return true;
    }
    // Starts from a new image so that nothing left by the failed cache read gets into the TGA
    // load.
    image = std::make_unique<CTextureImage>();
  }
  if (!image->LoadTGA(path.c_str(), true)) {
    if (gFileSystem) gFileSystem->CollectFile(path.c_str(), false, nullptr, nullptr);
    return false;
  }
  const int32_t w = image->width, h = image->height;
  bool sizeOk = IsPowerOfTwo(w) && IsPowerOfTwo(h);
  if (cubeMap) {
    // A cube map's width must be three quarters of a power of two: for w = 384, f = 512 and 3 *
    // 512 / 4 = 384 passes. Going back from f catches the rounding of tiny widths: w = 2 gives f =
    // 2, but 3 * 2 / 4 is 1. A wrong size is only reported; the image is still used.
    const int32_t f = 4 * w / 3;
    sizeOk = IsPowerOfTwo(h) && IsPowerOfTwo(f) && w == 3 * f / 4;
  }
  if (!sizeOk && gConsole)
    gConsole->print(1, "ERROR! Incorrect texture size: %s (%d,%d)", path.c_str(), w, h);
  // The split must come before the cache is saved, because a cache hit returns above without
  // splitting.
  if (cubeMap) image->SplitCubeMap();
  if (useCache) {
    SelectTextureCompressionForKind(image.get(), kind);
    image->SaveCompressedCache(path.c_str());
  }
  if (gFileSystem) gFileSystem->CollectFile(useCache ? cachePath : path.c_str(), false, nullptr, nullptr);
  return true;
}

// Follows this record, or the dummy once this one proves unloadable, until there is a GL name to
// return. The bind reference is counted on the record that is really used, not necessarily on the
// one asked for.
GLuint CTexture::Bind() {
  CTexture* t = this;
  for (;;) {
    if (t->status < TEXTURE_LOADED) {
      if (gConsole) gConsole->print("DANGER: Bind on not loaded texture (%s)? Forcing load!", t->name);
      t->Load(TEXTURE_LOAD_NORMAL);
    }
    if (t->status < TEXTURE_LOADED) {
      // Even the dummy cannot load, so there is nothing left to fall back on and the caller gets
      // GL name 0.
      if (t->id == 0) return 0;
      if (gConsole) gConsole->print("DANGER: Dummy will be used instead!");
      t = t->manager ? t->manager->GetTexture(0) : nullptr;
      if (!t) return static_cast<GLuint>(-1);
      continue;
    }
    ++t->bindRefCount;
    // The GL texture of a released record still exists, so taking it off the queue revives it
    // without a new upload. Left in the queue, it could be deleted while in use.
    if (t->status == TEXTURE_RELEASABLE) {
      t->manager->RemoveFromReleased(t->id, false);
      t->status = TEXTURE_UPLOADED;
    }
    // Only the name is returned here; no GL bind call is made for a texture that is already
    // uploaded.
    if (t->status == TEXTURE_UPLOADED) return t->glName;
    if (!t->image || !t->image->data) {
      if (gConsole) gConsole->print(1, "Error: %s already deleted, reloading...", t->name);
      // Load returns early for a loaded record that has an image object, so the empty one must go
      // before the file is read again.
      t->image.reset();
      t->Load(TEXTURE_LOAD_NORMAL);
      --t->loadRefCount;
      if (!t->image || !t->image->data) {
        // It cannot be read again: the bind goes to the dummy.
        --t->bindRefCount;
        // Back at registered, the next pass finds cannotLoad set and moves on to the dummy.
        t->status = TEXTURE_REGISTERED;
        continue;
      }
    }
    break;
  }
  if (!NoGL()) {
    t->glName = CreateGLTexture(t->image->cubeMap);
    if (t->glName == kSentinelName && gConsole) {
      gConsole->print(1, "Invalid Bind %d", static_cast<int>(platform::CurrentThreadId()));
    }
    t->Upload();
  }
  // The pixels may go only after Upload has read them. The image object stays: its dataSize is
  // added to bytesInMemory below and subtracted again by Unload.
  t->image->FreeData();
  if (!NoGL()) BindGLTexture(t->glName, t->image->cubeMap);
  t->manager->bytesInMemory += t->image->dataSize;
  t->status = TEXTURE_UPLOADED;
  return t->glName;
}

// Sends the pixels to the existing glName, so Bind creates the name first and Reload can replace
// the content under the same one. Without pixels it does nothing and the old content stays.
void CTexture::Upload() {
  if (!image || !image->data) return;
  const bool cube = image->cubeMap;
  BindGLTexture(glName, cube);
  uint8_t flags = 0;
  if (clampS) flags |= TEX_CLAMP_S;
  if (clampT) flags |= TEX_CLAMP_T;
  if (mipmaps) flags |= TEX_MIPMAPS;
  if (filtering) {
    const int filter = TextureFiltering();
    if (filter == 1) flags |= TEX_LINEAR;
    if (filter == 2) flags |= TEX_LINEAR | TEX_TRILINEAR;
  }
  const bool force16 = gRenderingFeel && gRenderingFeel->Force_16bpp_textures;
  // The default for an image that has neither 32 nor 24 bits per pixel: it is taken as alpha only.
  GLint internal = GL_ALPHA8;
  GLenum source = GL_ALPHA;
  if (image->bitsPerPixel == 32) {
    internal = force16 ? GL_RGB5_A1 : GL_RGBA8;
    source = image->bgrOrder ? GL_BGRA : GL_RGBA;
  } else if (image->bitsPerPixel == 24) {
    internal = force16 ? GL_RGB5 : GL_RGB8;
    source = image->bgrOrder ? GL_BGR : GL_RGB;
  }
  // Removes the previous upload's bytes first, so that a reload under the same name is not counted
  // twice in boundBytes.
  manager->boundBytes -= static_cast<uint32_t>(uploadedBytes);
  uploadedBytes = 0;
  const int faces = cube ? 6 : 1;
  const size_t faceSize = image->FaceSize();
  // The six faces lie one after another in the data, faceSize bytes each, so face 2 starts at 2 *
  // faceSize. GL numbers the face targets consecutively, which lets k select them.
  for (int k = 0; k < faces; ++k) {
    const GLenum target = cube ? static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + k) : GL_TEXTURE_2D;
    const uint8_t* pixels = image->data.get() + faceSize * k;
    if (image->compression != TEXTURE_COMPRESSION_NONE) {
      uploadedBytes += UploadCompressedTexture(target, source, DxtFormat(image->compression), image->width,
                                               image->height, faceSize, pixels, flags);
    } else {
      uploadedBytes += UploadTexture(target, source, internal, image->width, image->height, pixels, flags);
    }
  }
  manager->boundBytes += static_cast<uint32_t>(uploadedBytes);
}

// The last reference queues the record but keeps its GL texture, so a later Bind costs no upload.
// A record that is already releasable is not queued again.
void CTexture::Unbind() {
  if (status != TEXTURE_UPLOADED && status != TEXTURE_RELEASABLE) return;
  --bindRefCount;
  if (bindRefCount > 0 || status == TEXTURE_RELEASABLE) return;
  status = TEXTURE_RELEASABLE;
  // Appending keeps the oldest release at the front, where FreeTextureSpace takes its next
  // candidate.
  manager->releasedList_.push_back(id);
}

// Gives up one load reference; the last one drops a loaded image and returns the record to
// registered. An uploaded record should be unbound first: while it is still bound, this prints the
// error and leaves status and GL texture alone.
void CTexture::UnloadToDisk() {
  if (status < TEXTURE_LOADED) return;
  --loadRefCount;
  // A releasable record keeps its image object, whose size FreeTextureSpace still needs when it
  // unloads it.
  if (loadRefCount > 0 || status == TEXTURE_RELEASABLE) return;
  if (status != TEXTURE_LOADED && gConsole) {
    gConsole->print(
        1, "Error in CTexture:UnloadToDisk, id=%d, file %s, status=%d, bindRefCount=%d, cannotLoad=%d", id,
        name, status, bindRefCount, cannotLoad ? 1 : 0);
  }
  if (image) image->FreeData();
  if (status == TEXTURE_LOADED) {
    image.reset();
    status = TEXTURE_REGISTERED;
  }
}

// Drops image and GL texture whatever the reference counts say; held binds only bring a warning.
// The record itself stays registered under the same id and can be loaded again.
void CTexture::Unload() {
  if (status <= TEXTURE_REGISTERED) return;
  // The size has to be read before the image is destroyed.
  if (image) manager->bytesInMemory -= image->dataSize;
  image.reset();
  if (!NoGL() && glName != 0) {
    if (bindRefCount > 0 && gConsole) {
      gConsole->print(1, "Warning: releasing texture %s, which has bind ref count=%d, loadRefCount=%d", name,
                      bindRefCount, loadRefCount);
    }
    DeleteGLTexture(glName);
    glName = 0;
    manager->boundBytes -= static_cast<uint32_t>(uploadedBytes);
    uploadedBytes = 0;
  }
  status = TEXTURE_REGISTERED;
  // FreeTextureSpace relies on this removal: it always looks at the front of the queue and would
  // otherwise meet the same id again.
  manager->RemoveFromReleased(id, true);
}

// Reads the file again while ids, GL names and reference counts stay as users of the texture know
// them. Without force, a releasable texture is simply unloaded and a registered one is left alone.
void CTexture::Reload(bool force) {
  if (status == TEXTURE_RELEASABLE && !force) {
    Unload();
    return;
  }
  if (status >= TEXTURE_LOADED) {
    // The old size comes off here and the new one is added at the end, because the file may have
    // changed its dimensions.
    if (image) manager->bytesInMemory -= image->dataSize;
    const int32_t savedStatus = status, savedBinds = bindRefCount, savedLoads = loadRefCount;
    // Poses as a loaded record with a single reference, so that UnloadToDisk drops the image and
    // Load really reads the file. The true counts and status are put back afterwards.
    bindRefCount = 0;
    loadRefCount = 1;
    status = TEXTURE_LOADED;
    UnloadToDisk();
    Load(TEXTURE_LOAD_NORMAL);
    // Must be tested before the status is restored, since a failed Load shows itself by leaving
    // the record registered.
    const bool read = status == TEXTURE_LOADED && image && image->data;
    status = savedStatus;
    // The GL texture keeps its name; a texture that cannot be read again keeps its old pixels in GL.
    if (read && (savedStatus == TEXTURE_UPLOADED || savedStatus == TEXTURE_RELEASABLE) && !NoGL()) Upload();
    bindRefCount = savedBinds;
    loadRefCount = savedLoads;
    if (image) manager->bytesInMemory += image->dataSize;
  } else if (status == TEXTURE_REGISTERED && force) {
    // Reads the file once and gives the reference back at once, so a record nobody else holds ends
    // registered, as it began.
    Load(TEXTURE_LOAD_NORMAL);
    UnloadToDisk();
  }
}

// ---- the manager

CTextureManager::CTextureManager() = default;

// Deletes no GL textures: the records only hold names. Release has to run before.
CTextureManager::~CTextureManager() = default;

void CTextureManager::SetRuntimeQuery(TRuntimeQuery query) {
  gRuntimeQuery = query;
}

CTexture* CTextureManager::GetTexture(int32_t id) {
  return id >= 0 && id < GetTextureCount() ? textures_[id].get() : nullptr;
}

const CTexture* CTextureManager::GetTexture(int32_t id) const {
  return id >= 0 && id < GetTextureCount() ? textures_[id].get() : nullptr;
}

void CTextureManager::LoadSystemTextures() {
  // Skips the lookup in RegisterTexture. With Disable_textures on, FindTexture answers 0 as soon
  // as the table has one entry, and the other four system textures would never get their ids.
  registeringSystem_ = true;
  for (const char* name : kSystemTextures) {
    const int32_t id = RegisterTexture(name, TEXTURE_SYSTEM);
    textures_[id]->Load(TEXTURE_LOAD_NORMAL);
  }
  registeringSystem_ = false;
}

void CTextureManager::BindSystemTextures() {
  if (NoGL() || GetTextureCount() < SYSTEM_TEXTURE_COUNT) return;
  for (int32_t id = 0; id < SYSTEM_TEXTURE_COUNT; ++id) textures_[id]->Bind();
  // A second bind reference on the font texture, held for the overlay; Release gives it back
  // separately.
  SetOverlayFontTexture(textures_[SYSTEM_TEXTURE_FONTS]->Bind());
}

// Scans the table and compares the cheap values, hash and kind, before the names. The same name
// under another kind is a different texture.
int32_t CTextureManager::FindTexture(const char* name, int32_t kind) const {
  if (!name) return -1;
  // Sends every lookup to the dummy; an empty table has no dummy yet, so the search goes on and
  // finds nothing.
  if (gEngineFeel && gEngineFeel->Disable_textures && !textures_.empty()) return 0;
  const int32_t hash = TextureNameHash(name);
  for (const auto& t : textures_) {
    if (t->status != TEXTURE_FREE && t->nameHash == hash && t->kind == kind && strcasecmp(t->name, name) == 0)
      return t->id;
  }
  return -1;
}

// Ignores the kind, so when several kinds share a name the lowest id wins.
int32_t CTextureManager::FindTextureByName(const char* name) const {
  if (!name) return -1;
  if (gEngineFeel && gEngineFeel->Disable_textures && !textures_.empty()) return 0;
  const int32_t hash = TextureNameHash(name);
  for (const auto& t : textures_) {
    if (t->status != TEXTURE_FREE && t->nameHash == hash && strcasecmp(t->name, name) == 0) return t->id;
  }
  return -1;
}

// Returns a known record or appends a new one whose options come from words in its name; nothing
// is read from disk yet. FindTexture gives -1 for a null name, so each such call adds another
// "<system>" record.
int32_t CTextureManager::RegisterTexture(const char* name, int32_t kind) {
  if (!registeringSystem_) {
    const int32_t found = FindTexture(name, kind);
    if (found >= 0) return found;
  }
  // The system textures are the manager's own: they are registered whenever it starts.
  if (!registeringSystem_ && gRuntimeQuery && gRuntimeQuery() && gConsole) {
    gConsole->print(2, "Runtime texture registration: %s", name ? name : "<system>");
  }
  auto record = std::make_unique<CTexture>();
  CTexture& t = *record;
  std::snprintf(t.name, sizeof t.name, "%s", name ? name : "<system>");
  // Lower case lets the option words below match however the caller spelled them.
  for (char* p = t.name; *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  t.status = TEXTURE_REGISTERED;
  // Taken before the record is appended, so the id equals its index in the table.
  t.id = GetTextureCount();
  t.kind = kind;
  t.manager = this;
  const std::string lower = t.name;
  t.cubeMap = lower.find("cubemap") != std::string::npos;
  t.compressionAllowed = lower.find("nocompression") == std::string::npos;
  t.mipmaps = lower.find("nomipmaps") == std::string::npos;
  t.filtering = lower.find("nofilter") == std::string::npos;
  // "clampx" and "clampy" must be tested before "clamp", which both contain. For example,
  // "shadowmask_nocompressionclamp.tga" ends uncompressed and clamped on both axes, with mipmaps
  // and filtering still on.
  if (kind == TEXTURE_UI_CLAMPED || t.cubeMap) {
    t.clampS = t.clampT = true;
  } else if (lower.find("clampx") != std::string::npos) {
    t.clampS = true;
  } else if (lower.find("clampy") != std::string::npos) {
    t.clampT = true;
  } else if (lower.find("clamp") != std::string::npos) {
    t.clampS = t.clampT = true;
  }
  t.nameHash = TextureNameHash(t.name);
  // The table owns records through pointers, so t and any CTexture pointer held elsewhere stay
  // valid when the vector grows.
  textures_.push_back(std::move(record));
  return t.id;
}

int32_t CTextureManager::LoadTexture(int32_t id, int32_t mode) {
  CTexture* t = GetTexture(id);
  return t ? t->Load(mode) : -1;
}

// Never uploads: the answer is 0 for an unknown id and also for a record that has not been bound
// yet.
GLuint CTextureManager::GetGLName(int32_t id) const {
  const CTexture* t = GetTexture(id);
  return t ? t->glName : 0;
}

void CTextureManager::UnbindTexture(int32_t id) {
  if (CTexture* t = GetTexture(id)) t->Unbind();
}

void CTextureManager::ReloadTexture(int32_t id, bool force) {
  CTexture* t = GetTexture(id);
  if (t && !t->generated && std::strcmp(t->name, "<system>") != 0) t->Reload(force);
}

void CTextureManager::ReloadAllTextures(bool force) {
  if (gConsole) {
    gConsole->AutoShow(true);
    gConsole->BeginProgress("Reloading textures");
  }
  const int32_t count = GetTextureCount();
  for (int32_t id = 0; id < count; ++id) {
    if (gConsole) gConsole->ShowProgress(id, count);
    ReloadTexture(id, force);
  }
  if (gConsole) {
    gConsole->EndProgress();
    gConsole->AutoShow(false);
  }
}

// Erases the first entry with this id, or all of them. erase returns the following element, so the
// iterator moves on only when nothing was erased.
void CTextureManager::RemoveFromReleased(int32_t id, bool all) {
  for (auto it = releasedList_.begin(); it != releasedList_.end();) {
    if (*it == id) {
      it = releasedList_.erase(it);
      if (!all) return;
    } else {
      ++it;
    }
  }
}

// Stops as soon as the budget is met or the queue is empty. Bound textures are not queued, so
// memory may stay above the budget.
void CTextureManager::FreeTextureSpace() {
  // Widened to 64 bits before the shift, because a setting of 2048 MB or more would not fit in 32
  // bits; the fallback of 128 gives 134217728 bytes.
  const int64_t budget =
      static_cast<int64_t>(Setting(gEngineFeel, &CEngineFeel::Textures_memory_buffer_in_MB, 128)) << 20;
  const int32_t startMemory = bytesInMemory;
  const uint32_t startBound = boundBytes;
  int released = 0;
  while (!releasedList_.empty() && bytesInMemory > budget) {
    const int32_t id = releasedList_.front();
    CTexture* t = GetTexture(id);
    if (!t) {
      // An id without a record has no Unload to take it off the queue, so it is erased here to let
      // the loop advance.
      releasedList_.erase(releasedList_.begin());
      continue;
    }
    if (gConsole) gConsole->print(2, "Releasing texture: %s\n", t->name);
    t->Unload();
    ++released;
  }
  if (released && gConsole) {
    gConsole->print(2, "Free texture space: texs %d, RAM %.2f MB, OpenGL binded data %.2f MB", released,
                    MB(startMemory - bytesInMemory), MB(static_cast<double>(startBound) - boundBytes));
  }
}

void CTextureManager::ReportStatistics(int32_t detail) {
  if (!gConsole) return;
  int counts[4] = {};  // Object, Characters, UI, Other
  int64_t sizes[4] = {};
  int loaded = 0;
  int64_t loadedBytes = 0;
  for (const auto& t : textures_) {
    // Released textures are left out of these counts, although bytesInMemory still includes them.
    if (t->status != TEXTURE_LOADED && t->status != TEXTURE_UPLOADED) continue;
    const int64_t bytes = t->image ? t->image->dataSize : 0;
    const int k = t->kind;
    // Kind 6 counts as UI, while large UI, sfx and files given by path fall under Other.
    const int group = k == TEXTURE_OBJECT                                            ? 0
                      : k == TEXTURE_CHARACTER                                       ? 1
                      : (k == 6 || k == 7 || k == 9 || k == TEXTURE_UI_NON_SCALABLE) ? 2
                                                                                     : 3;
    ++counts[group];
    sizes[group] += bytes;
    ++loaded;
    loadedBytes += bytes;
  }
  const int32_t lightmapBytes =
      gTextureStatisticsSources.lightmapBytes ? gTextureStatisticsSources.lightmapBytes() : 0;
  int32_t fontPages = 0;
  int64_t fontBytes = 0;
  if (gTextureStatisticsSources.fonts) gTextureStatisticsSources.fonts(fontPages, fontBytes);
  const double lightmapMB = lightmapBytes * 0.000001;
  const double fontMB = MB(static_cast<double>(fontBytes));
  const double loadedMB = MB(static_cast<double>(loadedBytes));

  gConsole->print("Texture Manager Statistics");
  gConsole->print("    ");
  gConsole->print("TM textures in memory: %.3fMB", MB(bytesInMemory));
  gConsole->print("    ");
  gConsole->print("TM textures loaded: %d (%.3fMB)", loaded, loadedMB);
  gConsole->print("TM Object: %d (%.3fMB)", counts[0], MB(static_cast<double>(sizes[0])));
  gConsole->print("TM Characters: %d (%.3fMB)", counts[1], MB(static_cast<double>(sizes[1])));
  gConsole->print("TM UI: %d (%.3fMB)", counts[2], MB(static_cast<double>(sizes[2])));
  gConsole->print("TM Other: %d (%.3fMB)", counts[3], MB(static_cast<double>(sizes[3])));
  gConsole->print("    ");
  gConsole->print("Lightmaps size: %.2fMB", lightmapMB);
  gConsole->print("Fonts: %d (%.3fMB)", fontPages, fontMB);
  gConsole->print("    ");
  // The first total sums only textures in use; the second takes bytesInMemory instead, which adds
  // the released ones.
  gConsole->print("Total textures: %.3fMB / (with rel.) %.3fMB", lightmapMB + fontMB + loadedMB,
                  fontMB + MB(static_cast<double>(lightmapBytes) + bytesInMemory));
  gConsole->print("TM textures binded data size %.3fMB", MB(boundBytes) + fontMB);
  gConsole->print("    ");
  gConsole->print("TM Textures list length: %d", GetTextureCount());
  gConsole->print("TM Released textures list length: %d", static_cast<int>(releasedList_.size()));
  if (detail == 1) {
    gConsole->print("     ");
    gConsole->print("TM Details");
    for (const auto& t : textures_) {
      if (t->status != TEXTURE_LOADED && t->status != TEXTURE_UPLOADED) continue;
      const CTextureImage* im = t->image.get();
      gConsole->print("%04d %s %s %dx%dx%d %s %d", t->id, GetTextureKindName(t->kind), t->name,
                      im ? im->width : 0, im ? im->height : 0, im ? im->bitsPerPixel : 0,
                      CompressionName(im ? im->compression : 0), im ? im->dataSize : 0);
    }
  }
  const int64_t animationBytes = gAnimationBuffer ? gAnimationBuffer->GetGLSize() : 0;
  // The batcher's two pools: the GL storage of their vertex and index buffers (0 before they are sized).
  const int64_t effectsBytes = gMeshEffects.GetBufferMemory();
  const int64_t particleBytes = gMeshParticles.GetBufferMemory();
  gConsole->print("AGP vertex and index data: %.3f KB\n",
                  static_cast<double>(gBufferTotals.vertexBytes + gBufferTotals.indexBytes) / 1024.0);
  gConsole->print("AGP animation buffer data: %.3f KB\n", static_cast<double>(animationBytes) / 1024.0);
  gConsole->print("AGP MeshEffects buffer data: %.3f KB\n", static_cast<double>(effectsBytes) / 1024.0);
  gConsole->print("AGP MeshParticle buffer data: %.3f KB\n", static_cast<double>(particleBytes) / 1024.0);
}

// ---- lightmap pages

GLuint CTextureManager::UploadLightmapTexture(CLightmapTexture& lightmap, const CLightmapPak& pak,
                                              bool compressed, bool terrain) {
  // Replaces the page's GL texture with the entry found in the pak and falls back to the dummy's
  // name if that is not possible. The returned name is also stored in the page.
  const GLuint dummyName = GetGLName(0);
  // The dummy's name belongs to record 0 and is shared, so it must not be deleted along with a
  // page.
  if (lightmap.uploaded && lightmap.glName != dummyName) {
    DeleteGLTexture(lightmap.glName);
    boundBytes -= static_cast<uint32_t>(lightmap.glBytes);
    lightmap.glBytes = 0;
  }
  lightmap.uploaded = false;
  lightmap.glBytes = 0;
  // The page's first entry; one whose bytes leave the pack or whose size is not the DXT chain of its
  // width, height and format is dropped and the page keeps the dummy.
  const CLightmapPakEntry* found = lightmap.FindEntry(pak);
  // This text stands for the case where EntryData gives no pointer; LightmapEntryIsWhole is handed
  // the variable for its own checks. A page with no entry at all gets the dummy without a message.
  const char* reason = "its data lies outside the pak";
  const uint8_t* pixels = found ? pak.EntryData(*found) : nullptr;
  if (pixels && !LightmapEntryIsWhole(*found, reason)) pixels = nullptr;
  if (found && !pixels && gConsole) {
    gConsole->print(1, "Lightmap page %d/%d of the pak is damaged (%s): the dummy texture is used",
                    terrain ? found->tileX : found->objectId, terrain ? found->tileZ : found->page, reason);
  }
  GLuint name = dummyName;
  if (pixels && !NoGL()) {
    name = CreateGLTexture(false);
    const uint8_t flags = (TextureFiltering() == 1 || TextureFiltering() == 2)
                              ? static_cast<uint8_t>(TEX_CLAMP_S | TEX_CLAMP_T | TEX_LINEAR)
                              : static_cast<uint8_t>(TEX_CLAMP_S | TEX_CLAMP_T);
    int32_t bytes = 0;
    // The pak numbers its formats differently from this code: 3 means DXT5, 2 means DXT3 and
    // anything else is taken as DXT1.
    const int32_t format = found->format == 3   ? TEXTURE_COMPRESSION_DXT5
                           : found->format == 2 ? TEXTURE_COMPRESSION_DXT3
                                                : TEXTURE_COMPRESSION_DXT1;
    if (compressed) {
      bytes = UploadCompressedTexture(GL_TEXTURE_2D, GL_RGBA, DxtFormat(format), found->width, found->height,
                                      static_cast<size_t>(found->dataSize), pixels, flags);
    } else {
      // Without S3TC the top level is decoded to RGBA.
      const int decoderFormat = format == TEXTURE_COMPRESSION_DXT5   ? 5
                                : format == TEXTURE_COMPRESSION_DXT3 ? 3
                                                                     : 1;
      DXTDecoder decoder(pixels, static_cast<size_t>(found->dataSize), decoderFormat, found->width,
                         found->height);
      decoder.Decode();
      const bool force16 = gRenderingFeel && gRenderingFeel->Force_16bpp_lightmaps;
      if (decoder.GetOutputSize() > 0) {
        bytes = UploadTexture(GL_TEXTURE_2D, GL_RGBA, force16 ? GL_RGB5 : GL_RGBA8, found->width,
                              found->height, decoder.GetOutput(), flags);
      }
    }
    lightmap.glBytes = bytes;
    lightmap.uploaded = true;
  }
  lightmap.glName = name;
  // A page showing the dummy adds nothing, as those bytes are already counted by the dummy's own
  // record.
  if (lightmap.uploaded) boundBytes += static_cast<uint32_t>(lightmap.glBytes);
  return name;
}

void CTextureManager::DeleteLightmapTexture(CLightmapTexture& lightmap, GLuint name) {
  // A page that fell back holds the shared dummy name, which other pages and records still use.
  if (name == GetGLName(0)) return;
  DeleteGLTexture(name);
  boundBytes -= static_cast<uint32_t>(lightmap.glBytes);
  // Cleared so that the same bytes cannot be subtracted from boundBytes a second time.
  lightmap.glBytes = 0;
}

// ---- shutdown

void CTextureManager::Release() {
  // Unbind comes before UnloadToDisk: once its last bind is gone the record is releasable, and
  // UnloadToDisk then returns without printing its error.
  for (int32_t id : gHeldTextures) {
    if (CTexture* t = GetTexture(id)) {
      t->Unbind();
      t->UnloadToDisk();
    }
  }
  gHeldTextures.clear();
  gHeldTextures.shrink_to_fit();
  if (!NoGL() && GetTextureCount() >= SYSTEM_TEXTURE_COUNT) {
    // Mirrors BindSystemTextures: one reference for each texture, then the overlay's extra one on
    // the font, given up after the overlay has let go of the texture.
    for (int32_t id = 0; id < SYSTEM_TEXTURE_COUNT; ++id) textures_[id]->Unbind();
    ClearOverlayFontTexture();
    textures_[SYSTEM_TEXTURE_FONTS]->Unbind();
  }
  // Has to happen while the table and the queue still exist, since Unload updates both byte totals
  // and the released list.
  for (auto& t : textures_) t->Unload();
  // Lightmap pages count in boundBytes too, so a remainder here can come from pages that were not
  // deleted before shutdown.
  if (boundBytes != 0 && gConsole) {
    gConsole->print(2, "Warning: Texture manager has binded data %.3fMB", MB(boundBytes));
  }
  releasedList_.clear();
  textures_.clear();
}
