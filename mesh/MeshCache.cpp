// The load policy, the `.xbn` mesh cache and Save.
//
// The cache has no magic: little-endian int32 counts and fields, float32 reals, arrays packed. Version
// 10 is written; 8 (no triangle flags, no placements) and 9 (placements) are read. The reader takes the
// whole file into memory and checks every count and length against the bytes left before it allocates,
// and every index against what it indexes, so a damaged file is refused whole ("Damaged mesh cache %s")
// and the source is read again.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/log/Console.h"
#include "core/log/ProcessInfo.h"
#include "core/storage/FileSystem.h"
#include "core/storage/InputFile.h"
#include "core/storage/OutputFile.h"
#include "mesh/MeshData.h"
#include "mesh/MeshPose.h"

namespace {

// Reads little-endian fields from a byte range; every read fails once the range is short.
class CByteReader {
 public:
  // The bytes are borrowed and must outlive the reader.
  CByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // Cannot wrap around, because at_ never moves past size_.
  size_t Left() const { return size_ - at_; }
  // Works in 64 bits so that a hostile-looking count cannot overflow the product: 100,000,000
  // records of 68 bytes are 6.8 billion, far beyond an int32. Negative counts are refused as well.
  bool Has(int64_t count, int64_t elementSize) const {
    return count >= 0 && elementSize >= 0 && count * elementSize <= static_cast<int64_t>(Left());
  }
  bool Bytes(void* out, size_t count) {
    // A read that does not fit copies nothing and leaves the position where it was.
    if (count > Left()) return false;
    // An empty vector may hand over a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (count > 0) std::memcpy(out, data_ + at_, count);
    at_ += count;
    return true;
  }
  // Fields are copied as they lie in memory, so the file's little-endian order is also the order
  // expected of the machine.
  bool Int(int32_t& out) { return Bytes(&out, 4); }
  bool Byte(uint8_t& out) { return Bytes(&out, 1); }
  bool Float(float& out) { return Bytes(&out, 4); }
  bool MatrixField(Matrix& out) { return Bytes(out.m, 64); }
  // A count of elements of the given size that must fit in what is left.
  bool Count(int32_t& out, int64_t elementSize) { return Int(out) && Has(out, elementSize); }
  // A length-prefixed name of at most maxLength bytes (no terminator in the file).
  bool Name(std::string& out, int32_t maxLength) {
    int32_t length;
    // The length is checked against both the caller's limit and the bytes left before any text is
    // copied.
    if (!Int(length) || length < 0 || length > maxLength || !Has(length, 1)) return false;
    out.assign(reinterpret_cast<const char*>(data_ + at_), static_cast<size_t>(length));
    at_ += static_cast<size_t>(length);
    return true;
  }
  // Elements are filled as raw memory, so T must be a plain type without padding or pointers. The
  // size test comes before the resize, so a false count cannot cause a huge allocation.
  template <typename T>
  bool Array(std::vector<T>& out, int32_t count) {
    if (!Has(count, sizeof(T))) return false;
    out.resize(static_cast<size_t>(count));
    return Bytes(out.data(), static_cast<size_t>(count) * sizeof(T));
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// These lists go to and from the file as raw memory, so a changed struct size would change the
// file format. The asserts stop the build in that case.
static_assert(sizeof(CLightmapUV) == 8 && sizeof(CMeshTriangle) == 6 && sizeof(CMeshEdge) == 4);
static_assert(sizeof(CMeshInfluence) == 8 && sizeof(CMeshVertexRange) == 8 && sizeof(CMeshWeight) == 8);

// The counterpart of CByteReader. It appends to a borrowed vector, and Array writes no count, so
// the caller must write that first wherever the reader expects one.
class CByteWriter {
 public:
  explicit CByteWriter(std::vector<uint8_t>& out) : out_(out) {}
  void Bytes(const void* data, size_t count) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    out_.insert(out_.end(), bytes, bytes + count);
  }
  void Int(int32_t value) { Bytes(&value, 4); }
  void Byte(uint8_t value) { Bytes(&value, 1); }
  void Name(const std::string& text) {
    Int(static_cast<int32_t>(text.size()));
    Bytes(text.data(), text.size());
  }
  template <typename T>
  void Array(const std::vector<T>& items) {
    Bytes(items.data(), items.size() * sizeof(T));
  }

 private:
  std::vector<uint8_t>& out_;
};

// The extension of the path's last component, with its '.'; empty when it has none.
std::string FinalExtension(const std::string& path) {
  const size_t separator = path.find_last_of("\\/");
  const size_t dot = path.rfind('.');
  // A dot ahead of the last separator belongs to a folder: "units.v2/tank" has no extension, while
  // "units/tank.xsi" gives ".xsi".
  if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return std::string();
  return path.substr(dot);
}

bool ReadWholeFile(CInputFile& file, std::vector<uint8_t>& out) {
  out.resize(file.GetSize());
  // An empty file counts as read; ReadXbnBytes then refuses it because it has no version field.
  return out.empty() || file.Read(out.data(), static_cast<int32_t>(out.size()));
}

}  // namespace

// Swaps the extension or, when there is none, appends one: "units/tank.xsi" becomes
// "units/tank.xbn" and "units.v2/tank" becomes "units.v2/tank.xbn". Sources that differ only in
// extension therefore share one cache.
std::string CMeshData::CachePath(const char* sourcePath) {
  std::string path = sourcePath ? sourcePath : "";
  const std::string extension = FinalExtension(path);
  path.resize(path.size() - extension.size());
  return path + ".xbn";
}

// Empties the half-filled mesh before reporting, and always returns false so that readers can
// return its result directly.
bool CMeshData::RefuseXbn(const char* fileName) {
  Clear();
  if (gConsole) gConsole->print(1, "Damaged mesh cache %s", fileName ? fileName : "");
  return false;
}

bool CMeshData::ReadXbn(const char* path) {
  CInputFile file;
  // A cache that cannot be opened is not reported as damaged; the mesh is left untouched and Load
  // turns to the source.
  if (!file.Open(path, 1)) return false;
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(file, bytes)) return RefuseXbn(path);
  return ReadXbnBytes(bytes.data(), bytes.size(), path);
}

bool CMeshData::ReadXbnBytes(const uint8_t* data, size_t size, const char* fileName) {
  Clear();
  CByteReader in(data, size);
  int32_t version;
  if (!in.Int(version)) return RefuseXbn(fileName);
  // An outdated cache is no damage, so it gets its own message and the mesh simply stays cleared.
  if (version < kOldestXbnVersion) {
    if (gConsole) gConsole->print("Old XBN version found. Skipping...");
    return false;
  }
  int32_t vertexCount, triangleCount, nodeCount, materialCount;
  uint8_t lightmapFlag;
  // The smallest material used in the test below is 21 bytes: three empty names with 4-byte
  // lengths (12), two integers (8) and the two-sided byte (1).
  if (!in.Int(vertexCount) || !in.Int(triangleCount) || !in.Int(nodeCount) || !in.Int(materialCount) ||
      !in.Byte(lightmapFlag)) {
    return RefuseXbn(fileName);
  }
  // Counts are checked against the smallest size their records can have before anything is allocated.
  if (vertexCount < 0 || vertexCount > kMaxVertices || !in.Has(vertexCount, 32) || triangleCount < 0 ||
      !in.Has(triangleCount, 6) || nodeCount < 0 || nodeCount > kMaxHierarchySize || materialCount < 0 ||
      !in.Has(materialCount, 21)) {
    return RefuseXbn(fileName);
  }
  hasLightmapUVs = lightmapFlag != 0;
  // Sizes the vertex lists first; the reads below take their byte counts from those sizes.
  AllocateVertices(vertexCount, hasLightmapUVs, true);
  bool ok = in.Bytes(sourceVertices.data(), sourceVertices.size() * sizeof(CVertex32));
  if (ok && hasLightmapUVs) ok = in.Bytes(lightmapUVs.data(), lightmapUVs.size() * sizeof(CLightmapUV));
  ok = ok && in.Array(triangles, triangleCount);
  if (ok && version >= 10) {
    int32_t flagCount;
    // The flags are optional, but when present there must be exactly one per triangle.
    ok = in.Count(flagCount, 1) && (flagCount == 0 || flagCount == triangleCount) &&
         in.Array(triangleFlags, flagCount);
  }
  int32_t edgeCount;
  ok = ok && in.Count(edgeCount, 4) && in.Array(edges, edgeCount);
  // A node takes at least 148 bytes: type, name length, parent, two 64-byte matrices, child count
  // and weights flag. Checking that here keeps a false node count from being allocated.
  if (!ok || !in.Has(nodeCount, 4 + 4 + 4 + 64 + 64 + 4 + 4)) return RefuseXbn(fileName);

  nodes.resize(static_cast<size_t>(nodeCount));
  std::string text;
  for (int32_t i = 0; ok && i < nodeCount; ++i) {
    CMeshNode& node = nodes[static_cast<size_t>(i)];
    int32_t weightsFlag;
    ok = in.Int(node.type) && in.Name(text, kMaxXbnName) && in.Int(node.parent) &&
         in.MatrixField(node.local) && in.MatrixField(node.bind) && in.Int(node.childCount) &&
         in.Int(weightsFlag);
    if (!ok) break;
    node.SetName(text.c_str());
    // The index is not stored in the file; it is the node's place in the list.
    node.index = i;
    if (weightsFlag != 0) {
      node.weights = std::make_unique<CMeshNodeWeights>();
      int32_t entryCount;
      ok = in.Count(entryCount, sizeof(CMeshWeight)) && in.Array(node.weights->entries, entryCount) &&
           in.Int(node.weights->skinIndex);
    }
  }
  if (!ok) return RefuseXbn(fileName);

  for (int32_t i = 0; ok && i < materialCount; ++i) {
    CMeshMaterial material;
    // The texture name is limited only by the bytes left in the file, while both shader names are
    // held to kMaxXbnName.
    ok = in.Name(material.textureName, static_cast<int32_t>(in.Left())) && in.Int(material.endTriangle) &&
         in.Byte(material.twoSided) && in.Int(material.obstacle) &&
         in.Name(material.shaderName, kMaxXbnName) && in.Name(material.advancedShaderName, kMaxXbnName);
    // Every batch of a cache was registered from the character textures folder.
    material.textureKind = 1;
    if (ok) materials.push_back(std::move(material));
  }
  int32_t influenceCount, rangeCount;
  // Vertex ranges are either absent or one per vertex, since skinning walks them in step with the
  // vertices.
  ok = ok && in.Count(influenceCount, sizeof(CMeshInfluence)) && in.Array(influences, influenceCount) &&
       in.Count(rangeCount, sizeof(CMeshVertexRange)) && (rangeCount == 0 || rangeCount == vertexCount) &&
       in.Array(vertexRanges, rangeCount) && in.Int(skinnedBoneCount);
  placements.clear();
  if (ok && version >= 9) {
    int32_t placementCount;
    // A placement is 68 bytes: a 4-byte object id and a 64-byte matrix.
    ok = in.Count(placementCount, 68);
    for (int32_t i = 0; ok && i < placementCount; ++i) {
      CMeshPlacement placement;
      ok = in.Int(placement.objectId) && in.MatrixField(placement.matrix);
      placements.push_back(placement);
    }
  }
  const char* reason = nullptr;
  // Must come before the steps below, which work on the mesh's contents and would otherwise follow
  // unchecked indices.
  if (!ok || !CheckConsistency(true, &reason)) return RefuseXbn(fileName);

  LookUpEffects();
  ResolveSpecialNodes();
  kind = KIND_XSI;
  // The file holds a single vertex list, read into sourceVertices; skinning fills the vertices
  // list from it before the boxes are computed.
  if (vertexCount > 0) SkinVertices(vertices);
  ComputeLoadedBoxes();
  return true;
}

// The order of fields must match ReadXbnBytes exactly, as the file has no tags to find them by. A
// change of layout needs a new kXbnVersion and a version test in the reader.
void CMeshData::WriteXbnBytes(std::vector<uint8_t>& bytes) const {
  bytes.clear();
  CByteWriter out(bytes);
  out.Int(kXbnVersion);
  out.Int(GetVertexCount());
  out.Int(GetTriangleCount());
  out.Int(GetNodeCount());
  out.Int(GetMaterialCount());
  out.Byte(hasLightmapUVs ? 1 : 0);
  // The unskinned vertices are preferred because the reader skins what it loads; skinned ones
  // would be transformed a second time.
  out.Array(HasSourceVertices() ? sourceVertices : vertices);
  if (hasLightmapUVs) out.Array(lightmapUVs);
  out.Array(triangles);
  out.Int(static_cast<int32_t>(triangleFlags.size()));
  out.Array(triangleFlags);
  out.Int(GetEdgeCount());
  out.Array(edges);
  for (const CMeshNode& node : nodes) {
    out.Int(node.type);
    out.Name(node.GetName());
    out.Int(node.parent);
    out.Bytes(node.local.m, 64);
    out.Bytes(node.bind.m, 64);
    out.Int(node.childCount);
    // This flag tells the reader whether an entry count, the entries and a skin index follow.
    out.Int(node.weights ? 1 : 0);
    if (node.weights) {
      out.Int(node.weights->GetEntryCount());
      out.Array(node.weights->entries);
      out.Int(node.weights->skinIndex);
    }
  }
  for (const CMeshMaterial& material : materials) {
    out.Name(material.textureName);
    out.Int(material.endTriangle);
    out.Byte(material.twoSided);
    out.Int(material.obstacle);
    out.Name(material.shaderName);
    out.Name(material.advancedShaderName);
  }
  out.Int(static_cast<int32_t>(influences.size()));
  out.Array(influences);
  out.Int(static_cast<int32_t>(vertexRanges.size()));
  out.Array(vertexRanges);
  out.Int(skinnedBoneCount);
  out.Int(static_cast<int32_t>(placements.size()));
  for (const CMeshPlacement& placement : placements) {
    out.Int(placement.objectId);
    out.Bytes(placement.matrix.m, 64);
  }
}

bool CMeshData::WriteXbn(const char* path) const {
  if (gConsole) gConsole->print(2, "Compressing mesh to XBN '%s'", path ? path : "");
  std::vector<uint8_t> bytes;
  // The whole image is built in memory before the file is opened, so the file gets it in one
  // write.
  WriteXbnBytes(bytes);
  COutputFile file;
  if (!file.Open(path, 1)) return false;
  if (!file.Write(bytes.data(), static_cast<int32_t>(bytes.size()))) {
    // A failed write ends in Abandon instead of Close, and the caller gets false.
    file.Abandon();
    return false;
  }
  return file.Close();
}

void CMeshData::Load(const char* sourcePath) {
  Clear();
  const std::string source = sourcePath ? sourcePath : "";
  const std::string cache = CachePath(source.c_str());
  bool loaded = false;
  // In local game mode the cache is tried without comparing file times. In other modes it must be
  // strictly newer than the source; with equal times the source is read.
  bool useCache = gEngineMode == ENGINE_LOCAL_GAME;
  if (!useCache && gFileSystem) {
    const uint32_t sourceTime = gFileSystem->GetFileTime(source.c_str(), nullptr, nullptr);
    const uint32_t cacheTime = gFileSystem->GetFileTime(cache.c_str(), nullptr, nullptr);
    useCache = cacheTime > sourceTime;
  }
  if (useCache) loaded = ReadXbn(cache.c_str());
  // Also reached when the cache was chosen but is missing, outdated or damaged, so a bad cache
  // costs only a slower load and is then rewritten.
  if (!loaded) {
    CInputFile file;
    if (file.Open(source.c_str(), 0)) {
      const bool xsi = FinalExtension(source) == ".xsi";
      // Only the exact extension ".xsi" goes to the importer; anything else is read as a text
      // mesh.
      const bool read = xsi ? ImportXsi(file, source.c_str()) : ReadText(file, source.c_str());
      if (read) {
        // The dotXSI import looks its materials' effects up itself; a text mesh's get theirs here, as a
        // cache's do when it is read.
        if (!xsi) LookUpEffects();
        ResolveSpecialNodes();
        ComputeLoadedBoxes();
        // Only a source read whole replaces the cache.
        WriteXbn(cache.c_str());
        loaded = true;
      }
    }
  }
  // Runs for both routes, after the effects, special nodes and boxes are in place.
  if (loaded) Validate();
  if (gFileSystem) gFileSystem->CollectFile(cache.c_str(), true, nullptr, nullptr);
}

void CMeshData::Save(const char* sourcePath) const {
  const std::string source = sourcePath ? sourcePath : "";
  // A dotXSI source is never written back; for such a mesh only the cache is saved.
  if (FinalExtension(source) != ".xsi") {
    COutputFile file;
    if (file.Open(source.c_str(), 0)) {
      WriteText(file.GetFile());
      file.Close();
    }
  }
  // Written after the source, so that its file time is not the older one when Load compares the
  // two. It is written even if the source could not be opened.
  WriteXbn(CachePath(source.c_str()).c_str());
}
