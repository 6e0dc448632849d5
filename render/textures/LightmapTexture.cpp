/*
 * Keeps a scene's baked lightmap pages, as TGA pictures in the scene's folder and as one pack of
 * pages. SetCurrentSceneFolder comes first, because the page paths are built from it. On the bake
 * side SaveImage writes pictures, then AddObjectLightmaps and AddTerrainLightmap load them through
 * AddPage into a pack that Save writes out. On the loading side Load hands the file to Read, after
 * which the Find calls and EntryData give access to the pages. Entries point into one shared block
 * by offset, unless they own their bytes, so adding and removing have to keep block, offsets and
 * entry order in agreement.
 */
#include "render/textures/LightmapTexture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/log/Console.h"
#include "core/storage/InputFile.h"
#include "core/storage/OutputFile.h"
#include "render/textures/TextureImage.h"
#include "render/textures/TextureManager.h"

namespace {

// Empty means no scene: the page paths then cannot be built and saving or adding a page is
// refused.
char gSceneFolder[264] = "";

constexpr int32_t kPageCount = 5;

int32_t ReadInt32(const uint8_t* at) {
  return static_cast<int32_t>(static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
                              (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24));
}

void PutInt32(std::vector<uint8_t>& out, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Entry bytes on file by version.
size_t EntryFileSize(int32_t version) {
  // Six 32-bit values make 24 bytes; version 1 adds the page number, version 2 the one-byte
  // format.
  return version <= 0 ? 24 : version == 1 ? 28 : 29;
}

}  // namespace

// The next call on the same thread overwrites the text, so a caller uses or copies it at once.
const char* GetSceneLightmapsDirectory() {
  // A text of each thread's own: the farm's computing thread and the main thread ask at the same time.
  thread_local char directory[280];
  if (!gSceneFolder[0]) return nullptr;
  std::snprintf(directory, sizeof directory, "%s\\Lightmaps", gSceneFolder);
  return directory;
}

void SetCurrentSceneFolder(const char* folder) {
  std::snprintf(gSceneFolder, sizeof gSceneFolder, "%s", folder ? folder : "");
}

// ---- pages

CLightmapTexture::CLightmapTexture() {
  // The starting name belongs to the manager, not to this page; the destructor therefore deletes
  // only when uploaded is set.
  glName = gTextureManager ? gTextureManager->GetGLName(0) : 0;
}

CLightmapTexture::~CLightmapTexture() {
  if (gTextureManager && uploaded) gTextureManager->DeleteLightmapTexture(*this, glName);
}

bool CLightmapTexture::SaveImage(const float* pixels, int32_t width, int32_t height) const {
  char path[300];
  if (!pixels || width < 1 || height < 1 || !GetFileName(path, sizeof path)) return false;
  CTextureImage image;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (count * 4 > 0x7fffffff || !image.Allocate(static_cast<int32_t>(count * 4))) return false;
  uint8_t* out = image.GetData();
  for (size_t i = 0; i < count * 4; ++i) {
    const float v = pixels[i];
    // Infinite and NaN values become 0; clamping alone would let a NaN through to an undefined
    // conversion. The product is cut, not rounded: 0.5 becomes 127.
    out[i] = std::isfinite(v) ? static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f) : 0;
  }
  image.width = image.loadedWidth = width;
  image.height = image.loadedHeight = height;
  image.bitsPerPixel = 32;
  image.dataSize = static_cast<int32_t>(count * 4);
  return image.SaveTGA(path);
}

CObjectLightmapTexture::CObjectLightmapTexture(int32_t pageIndex, int32_t ownerId, const char* ownerName)
    : page(pageIndex), objectId(ownerId), objectName(ownerName ? ownerName : "") {}

bool CObjectLightmapTexture::GetFileName(char* out, size_t size) const {
  const char* folder = GetSceneLightmapsDirectory();
  if (!folder) return false;
  // Page 0 of an object named wall is wall.tga, page 2 is wall__2.tga. AddObjectLightmaps builds
  // the same names, so the two must change together.
  if (page == 0) {
    std::snprintf(out, size, "%s\\%s.tga", folder, objectName.c_str());
  } else {
    std::snprintf(out, size, "%s\\%s__%d.tga", folder, objectName.c_str(), page);
  }
  return true;
}

const CLightmapPakEntry* CObjectLightmapTexture::FindEntry(const CLightmapPak& pak) const {
  return pak.FindObjectPage(objectId, page);
}

bool CTerrainLightmapTexture::GetFileName(char* out, size_t size) const {
  const char* folder = GetSceneLightmapsDirectory();
  if (!folder) return false;
  std::snprintf(out, size, "%s\\terrain.%02d.%02d.tga", folder, tileX, tileZ);
  return true;
}

const CLightmapPakEntry* CTerrainLightmapTexture::FindEntry(const CLightmapPak& pak) const {
  return pak.FindTerrainPage(tileX, tileZ);
}

// ---- the pack in memory

CLightmapPak::~CLightmapPak() {
  Clear();
}

void CLightmapPak::Clear() {
  entries.clear();
  packed.reset();
  packedSize = 0;
}

void CLightmapPak::Grow(size_t extra) {
  const size_t count = entries.size();
  const size_t capacity = entries.capacity();
  if (extra == 1) {
    // The growable array's rule: double (2 when empty) when full or more than nine tenths full.
    if (count >= capacity || count * 10 > capacity * 9) entries.reserve(capacity ? capacity * 2 : 2);
    return;
  }
  if (capacity < count + extra) {
    // With no capacity yet, 10 extra entries reserve 12; with 8 entries in a capacity of 8, 10
    // more reserve 8 + 10 + 4 = 22.
    entries.reserve(std::max(count + extra + std::max<size_t>(count / 2, 2), capacity * 2));
  }
}

// An invalid size or missing bytes drops the entry without a message, as does a block that would
// pass 2147483647 bytes. Packed pages are appended to the block in the order of the entries, which
// Write and RemoveEntry build on.
void CLightmapPak::AddEntry(CLightmapPakEntry entry, const uint8_t* bytes, int32_t size, bool pack) {
  if (size < 0 || (size > 0 && !bytes)) return;
  entry.dataSize = size;
  entry.ownData.reset();
  if (pack) {
    const int64_t total = static_cast<int64_t>(packedSize) + size;
    if (total > 0x7fffffff) return;
    std::unique_ptr<uint8_t[]> grown(new uint8_t[static_cast<size_t>(std::max<int64_t>(total, 1))]);
    if (packedSize > 0) std::memcpy(grown.get(), packed.get(), static_cast<size_t>(packedSize));
    if (size > 0) std::memcpy(grown.get() + packedSize, bytes, static_cast<size_t>(size));
    packed = std::move(grown);
    entry.offset = packedSize;
    packedSize = static_cast<int32_t>(total);
  } else {
    entry.ownData.reset(new uint8_t[static_cast<size_t>(std::max(size, 1))]);
    if (size > 0) std::memcpy(entry.ownData.get(), bytes, static_cast<size_t>(size));
    entry.offset = 0;
  }
  Grow(1);
  entries.push_back(std::move(entry));
}

void CLightmapPak::RemoveEntry(size_t index) {
  if (index >= entries.size()) return;
  CLightmapPakEntry& entry = entries[index];
  if (!entry.ownData && entry.dataSize > 0 && entry.offset >= 0 &&
      static_cast<int64_t>(entry.offset) + entry.dataSize <= packedSize) {
    const int32_t cut = entry.dataSize;
    const int32_t remaining = packedSize - cut;
    std::unique_ptr<uint8_t[]> shrunk(new uint8_t[static_cast<size_t>(std::max(remaining, 1))]);
    std::memcpy(shrunk.get(), packed.get(), static_cast<size_t>(entry.offset));
    std::memcpy(shrunk.get() + entry.offset, packed.get() + entry.offset + cut,
                static_cast<size_t>(packedSize - entry.offset - cut));
    packed = std::move(shrunk);
    packedSize = remaining;
    // Later packed pages move down by the bytes cut. With pages of 100, 50 and 30 bytes, removing
    // the second moves the third from offset 150 to 100 and leaves 130 bytes.
    for (size_t i = index + 1; i < entries.size(); ++i) {
      if (!entries[i].ownData) entries[i].offset -= cut;
    }
  }
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
}

void CLightmapPak::RemoveObjectLightmaps(int32_t objectId) {
  // Terrain entries carry -1 as their object id, so without this test they would all be removed.
  if (objectId == -1) return;
  // Backwards, because RemoveEntry shifts the entries behind the removed one.
  for (size_t i = entries.size(); i-- > 0;) {
    if (entries[i].objectId == objectId) RemoveEntry(i);
  }
}

void CLightmapPak::RemoveTerrainLightmap(int32_t x, int32_t z) {
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].objectId == -1 && entries[i].tileX == x && entries[i].tileZ == z) {
      RemoveEntry(i);
      return;
    }
  }
}

bool CLightmapPak::MakePageCache(const char* tgaPath, int32_t kind) {
  CTextureImage image;
  if (!image.LoadTGA(tgaPath, false)) return false;
  SelectTextureCompressionForKind(&image, kind);
  // A bake gives the same pack on every run and computer.
  image.reproducibleCompression = true;
  image.SaveCompressedCache(tgaPath);
  // True says only that the picture loaded; AddPage finds out by loading the cache whether it was
  // written.
  return true;
}

bool CLightmapPak::MakeTerrainLightmapCache(int32_t x, int32_t z) {
  const char* folder = GetSceneLightmapsDirectory();
  if (!folder) return false;
  char path[300];
  std::snprintf(path, sizeof path, "%s\\terrain.%02d.%02d.%s", folder, x, z, "tga");
  return MakePageCache(path, TEXTURE_LIGHTMAP_TERRAIN);
}

void CLightmapPak::AddPage(const char* tgaPath, int32_t kind, CLightmapPakEntry entry, bool useCache,
                           bool pack) {
  CTextureImage image;
  if (useCache) {
    // A cache older than the picture (a new bake) is made again.
    if (!image.LoadCompressedCache(tgaPath, true)) {
      if (!MakePageCache(tgaPath, kind)) return;
      if (!image.LoadCompressedCache(tgaPath, false)) return;
    }
  } else if (!image.LoadTGA(tgaPath, false)) {
    // A page without a picture adds nothing, which lets AddObjectLightmaps try all five pages of
    // an object that has fewer.
    return;
  }
  DegradeTextureImage(&image, LIGHTMAP, nullptr);
  if (!image.GetData() || image.dataSize < 0) return;
  // Size and format are read after DegradeTextureImage, so the entry describes the bytes that are
  // stored.
  entry.width = image.width;
  entry.height = image.height;
  entry.format = static_cast<uint8_t>(image.compression);
  AddEntry(std::move(entry), image.GetData(), image.dataSize, pack);
}

void CLightmapPak::AddObjectLightmaps(int32_t objectId, const char* objectName, bool useCache, bool pack) {
  const char* folder = GetSceneLightmapsDirectory();
  if (!folder || !objectName) return;
  // Numbering gaps do not stop the loop, and entries already in the pack are not replaced:
  // FindObjectPage returns the older of two, so RemoveObjectLightmaps belongs before a repeated
  // add.
  for (int32_t i = 0; i < kPageCount; ++i) {
    char path[300];
    if (i == 0) {
      std::snprintf(path, sizeof path, "%s\\%s.%s", folder, objectName, "tga");
    } else {
      std::snprintf(path, sizeof path, "%s\\%s__%d.%s", folder, objectName, i, "tga");
    }
    CLightmapPakEntry entry;
    entry.objectId = objectId;
    entry.page = i;
    AddPage(path, TEXTURE_LIGHTMAP_OBJECT, std::move(entry), useCache, pack);
  }
}

void CLightmapPak::AddTerrainLightmap(int32_t x, int32_t z, bool useCache, bool pack) {
  const char* folder = GetSceneLightmapsDirectory();
  if (!folder) return;
  char path[300];
  std::snprintf(path, sizeof path, "%s\\terrain.%02d.%02d.%s", folder, x, z, "tga");
  CLightmapPakEntry entry;
  entry.tileX = x;
  entry.tileZ = z;
  AddPage(path, TEXTURE_LIGHTMAP_TERRAIN, std::move(entry), useCache, pack);
}

const uint8_t* CLightmapPak::EntryData(const CLightmapPakEntry& entry) const {
  if (entry.dataSize < 0) return nullptr;
  if (entry.ownData) return entry.ownData.get();
  if (!packed || entry.offset < 0 || static_cast<int64_t>(entry.offset) + entry.dataSize > packedSize) {
    return nullptr;
  }
  return packed.get() + entry.offset;
}

// First match wins. The pointer leads into entries, so adding, removing or reading makes it stale.
const CLightmapPakEntry* CLightmapPak::FindObjectPage(int32_t objectId, int32_t page) const {
  for (const CLightmapPakEntry& entry : entries) {
    if (entry.objectId == objectId && entry.page == page) return &entry;
  }
  return nullptr;
}

const CLightmapPakEntry* CLightmapPak::FindTerrainPage(int32_t x, int32_t z) const {
  for (const CLightmapPakEntry& entry : entries) {
    if (entry.tileX == x && entry.tileZ == z) return &entry;
  }
  return nullptr;
}

// ---- the file

int32_t CLightmapPak::Read(const uint8_t* bytes, size_t size, const char* name) {
  // Cleared first, so a damaged file leaves an empty pack rather than the previous one. The whole
  // table is checked before an entry is made.
  Clear();
  const char* fault = nullptr;
  int32_t version = 0;
  int64_t count = 0;
  if (!bytes || size < 8) {
    fault = "it is shorter than its header";
  } else {
    version = ReadInt32(bytes);
    count = ReadInt32(bytes + 4);
    if (count < 0) fault = "its entry count is negative";
  }
  const size_t entrySize = EntryFileSize(version);
  // The fault test comes first because size - 8 would wrap for a file shorter than 8 bytes.
  if (!fault && static_cast<uint64_t>(count) * entrySize > size - 8) fault = "its entries run past its end";
  int64_t total = 0;
  if (!fault) {
    const uint8_t* at = bytes + 8;
    for (int64_t i = 0; i < count && !fault; ++i, at += entrySize) {
      const int32_t dataSize = ReadInt32(at + 20);
      if (dataSize < 0) fault = "an entry's data size is negative";
      total += dataSize;
    }
    // Two version 3 entries of 100 and 50 bytes need 8 + 58 + 150 = 216 bytes; surplus bytes at
    // the end are accepted.
    if (!fault && (total > 0x7fffffff || static_cast<uint64_t>(total) > size - 8 - count * entrySize)) {
      fault = "its page data runs past its end";
    }
  }
  if (fault) {
    if (gConsole)
      gConsole->print(1, "Lightmap pack '%s' is damaged (%s): no lightmaps are loaded", name, fault);
    return 0;
  }
  Grow(static_cast<size_t>(count));
  const uint8_t* at = bytes + 8;
  // The file holds no offsets: they are running sums of the data sizes, so pages of 100, 50 and 30
  // bytes start at 0, 100 and 150.
  int32_t offset = 0;
  for (int64_t i = 0; i < count; ++i, at += entrySize) {
    CLightmapPakEntry entry;
    entry.objectId = ReadInt32(at);
    entry.tileX = ReadInt32(at + 4);
    entry.tileZ = ReadInt32(at + 8);
    entry.width = ReadInt32(at + 12);
    entry.height = ReadInt32(at + 16);
    entry.dataSize = ReadInt32(at + 20);
    entry.page = version >= 1 ? ReadInt32(at + 24) : 0;
    // Files older than version 2 have no format byte and count as 2, which LightmapEntryIsWhole
    // takes as DXT3.
    entry.format = version >= 2 ? at[28] : 2;
    entry.offset = offset;
    offset += entry.dataSize;
    entries.push_back(std::move(entry));
  }
  packedSize = static_cast<int32_t>(total);
  packed.reset(new uint8_t[static_cast<size_t>(std::max<int64_t>(total, 1))]);
  // After the loop, at stands just past the table, on the first page's data.
  if (total > 0) std::memcpy(packed.get(), at, static_cast<size_t>(total));
  return packedSize;
}

int32_t CLightmapPak::Load(const char* path) {
  CInputFile file;
  // A file that does not open leaves the pack as it was, unlike one that cannot be read.
  if (!path || !file.Open(path, 1)) return 0;
  const uint32_t size = file.GetSize();
  std::vector<uint8_t> bytes(size);
  if (size > 0x7fffffff || (size > 0 && !file.Read(bytes.data(), static_cast<int32_t>(size)))) {
    Clear();
    if (gConsole)
      gConsole->print(1, "Lightmap pack '%s' could not be read whole: no lightmaps are loaded", path);
    return 0;
  }
  return Read(bytes.data(), bytes.size(), path);
}

bool CLightmapPak::Write(std::vector<uint8_t>& out, int32_t packedBytes, bool writeEmpty) const {
  out.clear();
  if (entries.empty() && !writeEmpty) return false;
  PutInt32(out, 3);
  PutInt32(out, static_cast<int32_t>(entries.size()));
  for (const CLightmapPakEntry& entry : entries) {
    PutInt32(out, entry.objectId);
    PutInt32(out, entry.tileX);
    PutInt32(out, entry.tileZ);
    PutInt32(out, entry.width);
    PutInt32(out, entry.height);
    PutInt32(out, entry.dataSize);
    PutInt32(out, entry.page);
    out.push_back(entry.format);
  }
  // A positive packedBytes copies the front of the block as it stands, which matches the table
  // only when the pages all live there in entry order. Otherwise each page is gathered through
  // EntryData, own data included.
  if (packedBytes > 0) {
    const int32_t n = std::min(packedBytes, packedSize);
    if (n > 0) out.insert(out.end(), packed.get(), packed.get() + n);
  } else {
    for (const CLightmapPakEntry& entry : entries) {
      const uint8_t* data = EntryData(entry);
      if (data && entry.dataSize > 0) out.insert(out.end(), data, data + entry.dataSize);
    }
  }
  return true;
}

bool CLightmapPak::Save(const char* path, int32_t packedBytes, bool writeEmpty) const {
  std::vector<uint8_t> bytes;
  // The bytes are built before the file is opened, so a pack that Write refuses does not touch
  // what lies at path.
  if (!path || !Write(bytes, packedBytes, writeEmpty)) return false;
  COutputFile file;
  if (!file.Open(path, 1)) return false;
  if (!file.Write(bytes.data(), static_cast<int32_t>(bytes.size()))) {
    file.Abandon();
    return false;
  }
  return file.Close();
}

bool LightmapEntryIsWhole(const CLightmapPakEntry& entry, const char*& reason) {
  if (entry.width < 1 || entry.height < 1 || entry.width > CTextureImage::kMaxSide ||
      entry.height > CTextureImage::kMaxSide) {
    reason = "its size is not a picture's";
    return false;
  }
  const int32_t format = entry.format == 3   ? TEXTURE_COMPRESSION_DXT5
                         : entry.format == 2 ? TEXTURE_COMPRESSION_DXT3
                                             : TEXTURE_COMPRESSION_DXT1;
  // The size must match exactly; a negative one turns into a huge unsigned value and fails too.
  if (static_cast<uint64_t>(entry.dataSize) != TextureChainSize(format, entry.width, entry.height)) {
    reason = "its data size is not its picture's";
    return false;
  }
  return true;
}
