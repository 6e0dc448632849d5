// The mesh data side of the dotXSI import: the scene's results become the mesh's vertices, lightmap
// UVs, triangles, nodes, texture batches and vertex influences.
#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/log/Console.h"
#include "core/storage/InputFile.h"
#include "mesh/MeshData.h"
#include "mesh/MeshException.h"
#include "mesh/MeshPose.h"
#include "mesh/xsi/XSIScene.h"
#include "render/textures/TextureManager.h"

// Runs twice over the same nodes. Any pass but 2 only counts, adding to each vertex's count and to
// total; pass 2 writes the influences. Between the two the caller must turn the counts into first
// offsets and set every count back to 0, as ImportXsiStream does.
void CMeshNodeWeights::Distribute(int pass, int32_t counter, std::vector<CMeshVertexRange>& ranges,
                                  std::vector<CMeshInfluence>& influences, int32_t& total) {
  const int32_t vertexCount = static_cast<int32_t>(ranges.size());
  if (pass != 2) {
    // Pass 2 stores its own counter in each influence, so a node must get the same number in both
    // passes or its influences would name another skinIndex.
    skinIndex = counter;
    for (const CMeshWeight& w : entries) {
      // Both passes skip the same out-of-range vertices, so the slots counted are exactly the
      // slots filled.
      if (w.vertex < 0 || w.vertex >= vertexCount) continue;
      ++ranges[static_cast<size_t>(w.vertex)].count;
      ++total;
    }
    return;
  }
  for (const CMeshWeight& w : entries) {
    if (w.vertex < 0 || w.vertex >= vertexCount) continue;
    CMeshVertexRange& range = ranges[static_cast<size_t>(w.vertex)];
    // In pass 2 count is the write cursor: with first 4 and one influence already written, the
    // next goes to slot 5.
    const size_t slot = static_cast<size_t>(range.first) + static_cast<size_t>(range.count);
    if (slot >= influences.size()) continue;
    influences[slot] = CMeshInfluence{counter, w.weight};
    ++range.count;
  }
}

namespace {

// The first ".pic" becomes ".tga" and the name ends there; failing that the first ".jpg" likewise.
std::string ImportedTextureName(const std::string& texture) {
  // ".pic" is tried over the whole name before ".jpg", and case matters: "a.jpg.pic" becomes
  // "a.jpg.tga", while "a.PIC" stays as it is.
  for (const char* extension : {".pic", ".jpg"}) {
    const size_t at = texture.find(extension);
    if (at != std::string::npos) return texture.substr(0, at) + ".tga";
  }
  return texture;
}

}  // namespace

// A stream that has a C file behind it is parsed directly and that file is not closed here.
// Otherwise the whole entry is read into memory, and only the stream opened on that buffer is
// closed.
bool CMeshData::ImportXsi(CInputFile& stream, const char* sourceName) {
  if (std::FILE* file = stream.GetData()) return ImportXsiStream(file, sourceName);
  // An archive entry: its bytes as a C stream.
  std::vector<char> bytes(static_cast<size_t>(stream.GetSize()));
  if (!bytes.empty() && !stream.Read(bytes.data(), static_cast<int32_t>(bytes.size()))) {
    Clear();
    if (gConsole) gConsole->print(1, "Damaged dotXSI file %s: a short read", sourceName ? sourceName : "");
    return false;
  }
  // fmemopen may refuse a buffer of size zero, so an empty entry is parsed as a single newline.
  if (bytes.empty()) bytes.push_back('\n');
  std::FILE* memory = fmemopen(bytes.data(), bytes.size(), "r");
  if (!memory) {
    Clear();
    return false;
  }
  // The memory stream reads straight from bytes, so the buffer has to live until fclose.
  const bool ok = ImportXsiStream(memory, sourceName);
  std::fclose(memory);
  return ok;
}

// Fills the mesh from one parsed scene. The mesh is cleared first, and each failure returns false
// with it empty: the size limits are tested before anything is stored, and a failed consistency
// check clears it again.
bool CMeshData::ImportXsiStream(std::FILE* stream, const char* sourceName) {
  Clear();
  const char* shown = sourceName ? sourceName : "";
  CXSIScene scene;
  if (!scene.Parse(stream, shown)) return false;

  std::vector<CMeshVertex> imported;
  const int32_t vertexCount = scene.GetVertices(imported);
  // Triangle corners are narrowed to uint16_t further down, so the vertex count has to be limited
  // before that.
  if (vertexCount > kMaxVertices) {
    if (gConsole)
      gConsole->print(1, "Model %s welds to %d vertices, more than %d: not imported", shown, vertexCount,
                      kMaxVertices);
    return false;
  }
  const int32_t nodeCount = scene.CountModels();
  if (nodeCount > kMaxHierarchySize) {
    if (gConsole)
      gConsole->print(1, "Model %s has %d nodes, more than %d: not imported", shown, nodeCount,
                      kMaxHierarchySize);
    return false;
  }

  AllocateVertices(vertexCount, true, true);
  bool anyLightmap = false;
  for (int32_t i = 0; i < vertexCount; ++i) {
    const CMeshVertex& v = imported[static_cast<size_t>(i)];
    sourceVertices[static_cast<size_t>(i)] = CVertex32{v.x, v.y, v.z, v.nx, v.ny, v.nz, v.u, v.v};
    lightmapUVs[static_cast<size_t>(i)] = CLightmapUV{v.lu, v.lv};
    // One non-zero coordinate is enough. A mesh whose lightmap UVs are all (0, 0) counts as having
    // none, which is also what welding yields for groups without a lightmap set.
    anyLightmap = anyLightmap || v.lu != 0.0f || v.lv != 0.0f;
  }
  hasLightmapUVs = anyLightmap;
  if (!anyLightmap) {
    if (gConsole)
      gConsole->print(
          2,
          "Warning! Mesh contains no lightmap mapping. Automatic one will be generated.\nLightmap "
          "quality loss may occur\n");
    lightmapUVs.clear();
  }

  std::vector<int32_t> indices;
  std::vector<uint8_t> flags;
  const int32_t triangleCount = scene.GetTriangles(indices, flags);
  triangles.resize(static_cast<size_t>(triangleCount));
  for (int32_t t = 0; t < triangleCount; ++t) {
    // Corner k of triangle t is at t * 3 + k, so triangle 2 takes indices 6, 7 and 8.
    for (int k = 0; k < 3; ++k)
      triangles[static_cast<size_t>(t)].v[k] = static_cast<uint16_t>(indices[static_cast<size_t>(t) * 3 + k]);
  }
  bool anyFlag = false;
  for (uint8_t f : flags) anyFlag = anyFlag || f != 0;
  if (anyFlag) {
    triangleFlags = std::move(flags);
    if (gConsole) gConsole->print("Triangle flags present\n");
  }

  scene.GetNodes(nodes);
  name = scene.name;
  scene.GetTextureBatches(materials);
  for (CMeshMaterial& material : materials) {
    material.textureName = ImportedTextureName(material.textureName);
    material.textureKind = 1;
  }
  LookUpEffects();
  BuildEdges();
  ResolveSpecialNodes();

  // Influences are packed in three steps: count per vertex, turn counts into offsets, then fill.
  // Counts of 2, 0 and 1 give first offsets 0, 2 and 2, and a total of 3.
  skinnedBoneCount = 0;
  influences.clear();
  vertexRanges.clear();
  if (vertexCount > 0) {
    vertexRanges.assign(static_cast<size_t>(vertexCount), CMeshVertexRange());
    int32_t counter = 0, total = 0;
    for (CMeshNode& node : nodes) {
      if (node.weights) node.weights->Distribute(1, counter++, vertexRanges, influences, total);
    }
    int32_t running = 0;
    for (CMeshVertexRange& range : vertexRanges) {
      range.first = running;
      running += range.count;
      // Pass 2 counts up again from zero while it fills the slots.
      range.count = 0;
    }
    if (total == 0) {
      vertexRanges.clear();
    } else {
      influences.assign(static_cast<size_t>(total), CMeshInfluence());
      // The number of nodes with weights, including a node whose weights were all skipped.
      skinnedBoneCount = counter;
      counter = 0;
      for (CMeshNode& node : nodes) {
        if (node.weights) node.weights->Distribute(2, counter++, vertexRanges, influences, total);
      }
    }
  }
  PruneInfluences();

  kind = KIND_XSI;
  const char* reason = nullptr;
  // The check comes before skinning and the triangle passes, so they run only on a mesh that
  // passed it.
  if (!CheckConsistency(true, &reason)) {
    Clear();
    if (gConsole) gConsole->print(1, "Damaged dotXSI file %s: %s", shown, reason ? reason : "");
    return false;
  }
  if (vertexCount > 0) SkinVertices(vertices);
  RemoveDegenerateFaces();
  OptimizeVertexCache();
  ComputeLoadedBoxes();
  return true;
}

// Returns 0 on success and -1 for another extension, a file that won't open or a failed import. A
// null path has no dot, so it gives -1 too. A texture that can't be imported throws MeshException
// instead, with the geometry already loaded.
int32_t CMeshData::ImportXsiFile(const char* path) {
  Clear();
  const std::string source = path ? path : "";
  const size_t dot = source.rfind('.');
  if (dot == std::string::npos || strcasecmp(source.c_str() + dot, ".xsi") != 0) return -1;
  CInputFile file;
  if (!file.Open(source.c_str(), 0)) return -1;
  if (!ImportXsi(file, source.c_str())) return -1;
  // Without a texture manager the import still succeeds and the materials keep their imported
  // names.
  if (!gTextureManager) return 0;
  gTextureManager->BeginImportSession();
  for (CMeshMaterial& material : materials) {
    const int32_t id = gTextureManager->ImportTexture(material.textureName.c_str(), 1);
    if (id == -1) {
      char text[1024];
      std::snprintf(text, sizeof text, "Import texture %s for model %s", material.textureName.c_str(),
                    source.c_str());
      throw MeshException(text);
    }
    if (const CTexture* texture = gTextureManager->GetTexture(id)) material.textureName = texture->name;
  }
  return 0;
}

namespace {

// The file name of a texture path: what follows its last backslash, slash or colon.
std::string TextureFileName(const std::string& texture) {
  // The colon covers a drive without a folder: "C:wall.pic" gives "wall.pic".
  const size_t slash = texture.find_last_of("\\/:");
  return slash == std::string::npos ? texture : texture.substr(slash + 1);
}

// Drive, folder and file name joined, with a backslash after a folder that ends in no separator.
std::string JoinTexturePath(const char* drive, const char* folder, const std::string& file) {
  // The drive gets no separator of its own: "C:", "\tex" and "a.pic" give "C:\tex\a.pic".
  std::string path = drive ? drive : "";
  const std::string dir = folder ? folder : "";
  path += dir;
  if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') path += '\\';
  return path + file;
}

}  // namespace

// Copies one model's built mesh straight into vertices, without nodes, weights or lightmap UVs. A
// model without a mesh succeeds with no vertices and one untextured material. Texture names keep
// their extension here, unlike in ImportXsiStream.
bool CMeshData::ImportSubscene(const CXSIModel& model, const CXSIScene& scene, const char* drive,
                               const char* folder) {
  Clear();
  kind = KIND_XSI_SUBSCENE;
  const CXSIMesh* mesh = model.mesh.get();
  const int32_t vertexCount = mesh ? mesh->GetVertexCount() : 0;
  if (vertexCount > kMaxVertices) {
    Clear();
    if (gConsole)
      gConsole->print(1, "Model %s welds to %d vertices, more than %d: not imported", model.name.c_str(),
                      vertexCount, kMaxVertices);
    return false;
  }
  AllocateVertices(vertexCount, false, false);
  for (int32_t i = 0; i < vertexCount; ++i) {
    const CMeshVertex& v = mesh->vertices[static_cast<size_t>(i)];
    vertices[static_cast<size_t>(i)] = CVertex32{v.x, v.y, v.z, v.nx, v.ny, v.nz, v.u, v.v};
  }
  const int32_t triangleCount = mesh ? mesh->GetTriangleCount() : 0;
  triangles.resize(static_cast<size_t>(triangleCount));
  for (int32_t t = 0; t < triangleCount; ++t) {
    for (int k = 0; k < 3; ++k)
      triangles[static_cast<size_t>(t)].v[k] =
          static_cast<uint16_t>(mesh->triangles[static_cast<size_t>(t) * 3 + static_cast<size_t>(k)]);
  }

  // With no groups, a single material covers all the triangles.
  if (!mesh || mesh->groupOrder.empty()) {
    CMeshMaterial material;
    material.endTriangle = triangleCount;
    materials.push_back(std::move(material));
  } else {
    int32_t end = 0;
    // Build lays the triangles out in groupOrder, so the running ends are valid only in that
    // order. Groups of 10 and 4 triangles end at 10 and 14.
    for (int32_t group : mesh->groupOrder) {
      const CXSITriangleList& list = mesh->groups[static_cast<size_t>(group)];
      end += list.triangleCount;
      CMeshMaterial material;
      material.endTriangle = end;
      // A group whose material is missing or has no texture stays untextured.
      const CXSIMaterial* found = scene.FindMaterial(list.materialName.c_str());
      if (found && !found->texture.empty()) {
        material.textureName = JoinTexturePath(drive, folder, TextureFileName(found->texture));
        material.textureKind = 3;
      }
      materials.push_back(std::move(material));
    }
  }
  LookUpEffects();
  ComputeBoundingBox(nullptr, boundingBox, nullptr);
  obstacleBox = boundingBox;
  return true;
}
