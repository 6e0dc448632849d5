// The mesh templates (SI_Mesh, SI_Shape, SI_TriangleList, SI_PolygonList, SI_ShapeAnimation) and the
// texture-ordered, welded build of a mesh's vertices and triangles.
#include <strings.h>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <unordered_map>

#include "mesh/xsi/XSIScene.h"
#include "mesh/xsi/XSITokens.h"

namespace {

// The UV set number after one "TEX_COORD_UV" in a data-kind text; 0 when no number follows.
int UVSetNumber(const char* at) {
  // A sign is accepted as well, so "TEX_COORD_UV-1" gives -1; callers must check the range before
  // using the number as a slot.
  int n = 0;
  if (std::sscanf(at, "TEX_COORD_UV%d", &n) != 1) n = 0;
  return n;
}

// Every UV set number the data-kind text names, in order.
std::vector<int> UVSetsOf(const std::string& kinds) {
  // The step of 12 is the length of "TEX_COORD_UV". A text naming TEX_COORD_UV0 and then
  // TEX_COORD_UV3 gives 0 and 3. The order matters, since the index lists are read from the file
  // in that same order.
  std::vector<int> sets;
  for (size_t at = kinds.find("TEX_COORD_UV"); at != std::string::npos;
       at = kinds.find("TEX_COORD_UV", at + 12))
    sets.push_back(UVSetNumber(kinds.c_str() + at));
  return sets;
}

// The count is tested before the vector is sized, so a refused count allocates nothing. On a
// failed read the list may be partly filled.
bool ReadInts(CXSIStream& in, std::vector<int32_t>& out, int64_t count, const char* what, const char* list) {
  if (!in.CountFits(count, 1, what, list)) return false;
  out.assign(static_cast<size_t>(count), 0);
  for (int32_t& value : out) {
    if (!in.Int(value, what, list)) return false;
  }
  return true;
}

}  // namespace

// Reads one shape in either of two storage modes. Plain lists replace whole arrays, while
// "INDEXED" lists overwrite single positions by index, so positions must already hold the points
// to patch; CXSIShapeAnimation::Read puts them there beforehand.
bool CXSIShape::Read(CXSIStream& in) {
  const char* what = "SI_Shape";
  int lists = 0;
  std::string mode;
  if (!in.Token(name, what, "the shape name") || !in.Expect("{", what) ||
      !in.Int(lists, what, "the list count") || !in.CountFits(lists, 2, what, "list") ||
      !in.Quoted(mode, what, "the storage mode"))
    return false;
  const bool indexed = mode == "INDEXED";
  std::string kind;
  for (int l = 0; l < lists; ++l) {
    int count = 0;
    if (!in.Int(count, what, "an entry count") || !in.Quoted(kind, what, "a data kind")) return false;
    if (!indexed) {
      // An empty list leaves the arrays as they were, so positions copied from a base shape
      // survive it.
      if (count == 0) continue;
      if (kind == "POSITION" || kind == "NORMAL") {
        if (!in.CountFits(count, 3, what, kind.c_str())) return false;
        if (kind == "POSITION")
          positions.assign(static_cast<size_t>(count), Vector(0, 0, 0, 1));
        else
          normals.assign(static_cast<size_t>(count), CVector3(0, 0, 0));
        for (int i = 0; i < count; ++i) {
          float f[3];
          if (!in.Floats(f, 3, what, kind.c_str())) return false;
          if (kind == "POSITION")
            positions[static_cast<size_t>(i)] = Vector(f[0], f[1], f[2], 1);
          else
            normals[static_cast<size_t>(i)] = CVector3(f[0], f[1], f[2]);
        }
      } else if (kind == "COLOR") {
        // Colours are read only to move past them; nothing is stored.
        if (!in.CountFits(count, 4, what, "colour")) return false;
        float f[4];
        for (int i = 0; i < count; ++i)
          if (!in.Floats(f, 4, what, "a colour")) return false;
      } else if (kind.compare(0, 12, "TEX_COORD_UV") == 0) {
        // A bare "TEX_COORD_UV" goes to slot 0 and has no name in the file; a numbered kind is
        // followed by its set name.
        int slot = 0;
        auto set = std::make_unique<CXSIUVSet>();
        if (kind != "TEX_COORD_UV") {
          slot = UVSetNumber(kind.c_str());
          if (slot < 0 || slot >= kUVSlots) return in.Fail(what, "UV set number %d outside 0..255", slot);
          if (!in.Quoted(set->name, what, "the UV set name")) return false;
        }
        if (!in.CountFits(count, 2, what, "UV")) return false;
        // UVs are kept flat: entry i has its u at 2 * i and its v at 2 * i + 1.
        set->uv.assign(static_cast<size_t>(count) * 2, 0.0f);
        if (!in.Floats(set->uv.data(), count * 2, what, "a UV")) return false;
        // The lightmap set is recognised by its name in any case, so only a numbered set can
        // become it; if several match, the last one read wins.
        if (kind != "TEX_COORD_UV" && strcasecmp(set->name.c_str(), "lightmap") == 0) lightmapSet = slot;
        uvSets[static_cast<size_t>(slot)] = std::move(set);
      }
    } else {
      // Numbers per entry, the leading index included: index and three floats for a position or
      // normal, index and two for a UV.
      const int numbers = kind == "POSITION" || kind == "NORMAL" ? 4 : kind == "TEX_COORD_UV" ? 3 : 0;
      if (numbers == 0) continue;
      if (!in.CountFits(count, numbers, what, kind.c_str())) return false;
      for (int i = 0; i < count; ++i) {
        int index = 0;
        float f[3];
        if (!in.Int(index, what, "an index") || !in.Floats(f, numbers - 1, what, kind.c_str())) return false;
        // Normals and UVs are read to keep the place in the file, but only positions are patched.
        if (kind != "POSITION") continue;
        if (index < 0 || index >= static_cast<int>(positions.size()))
          return in.Fail(what, "position index %d outside the %d positions", index,
                         static_cast<int>(positions.size()));
        positions[static_cast<size_t>(index)] = Vector(f[0], f[1], f[2], 1);
      }
    }
  }
  return in.Expect("}", what);
}

// The match is case-sensitive, may be anywhere in the name, and the first entry of the table wins:
// "ArmL_Head" gives 1 for "Head", not 2. A name with none of the parts gives 0.
uint8_t CXSITriangleList::BodyPartOf(const std::string& groupName) {
  static const char* const kParts[] = {"Head", "ArmL", "ArmR", "LegL", "LegR", "Special"};
  for (int i = 0; i < 6; ++i)
    if (groupName.find(kParts[i]) != std::string::npos) return static_cast<uint8_t>(i + 1);
  return 0;
}

// Reads one index per triangle corner for each list, in the fixed order positions, normals,
// colours, UV sets. Index values aren't checked here but in Build, when the shape's arrays are
// known.
bool CXSITriangleList::Read(CXSIStream& in) {
  const char* what = templateName = "SI_TriangleList";
  // Kept so that Build can report a bad index at this group's place in the file, long after it was
  // read.
  filePosition = std::ftell(in.file);
  std::string groupName, kinds;
  if (!in.Token(groupName, what, "the group name")) return false;
  bodyPart = BodyPartOf(groupName);
  if (!XSISeekToken(in.file, "{", false)) return in.Fail(what, "the file ends before \"{\"");
  if (!in.Int(triangleCount, what, "the triangle count") ||
      !in.CountFits(int64_t{triangleCount}, 3, what, "triangle") ||
      !in.Quoted(kinds, what, "the data kinds") || !in.Quoted(materialName, what, "the material name"))
    return false;
  // Widened before multiplying, so a large count can't overflow 32 bits.
  const int64_t n = int64_t{triangleCount} * 3;
  if (!ReadInts(in, positionIndices, n, what, "position indices")) return false;
  // Build takes a normal index for every corner, so a group without them can't be used.
  if (kinds.find("NORMAL") == std::string::npos) return in.Fail(what, "a group without normal indices");
  if (!ReadInts(in, normalIndices, n, what, "normal indices")) return false;
  // The colour indices lie between the normals and the UVs, so they have to be read even though
  // they are dropped.
  std::vector<int32_t> colours;
  if (kinds.find("COLOR") != std::string::npos && !ReadInts(in, colours, n, what, "colour indices"))
    return false;
  for (int set : UVSetsOf(kinds)) {
    if (set < 0 || set >= CXSIShape::kUVSlots) return in.Fail(what, "UV set number %d outside 0..255", set);
    if (!ReadInts(in, uvIndices[static_cast<size_t>(set)], n, what, "UV indices")) return false;
  }
  return in.Expect("}", what);
}

// Reads polygons of any size and stores them as triangles in the same lists that Read fills, so
// Build needn't know which template a group came from.
bool CXSITriangleList::ReadPolygons(CXSIStream& in) {
  const char* what = templateName = "SI_PolygonList";
  filePosition = std::ftell(in.file);
  std::string groupName, kinds;
  int polygons = 0, corners = 0;
  if (!in.Token(groupName, what, "the group name")) return false;
  bodyPart = BodyPartOf(groupName);
  if (!XSISeekToken(in.file, "{", false)) return in.Fail(what, "the file ends before \"{\"");
  if (!in.Int(polygons, what, "the polygon count") || !in.CountFits(polygons, 1, what, "polygon") ||
      !in.Quoted(kinds, what, "the data kinds") || !in.Quoted(materialName, what, "the material name") ||
      !in.Int(corners, what, "the corner total"))
    return false;
  if (kinds.find("NORMAL") == std::string::npos) return in.Fail(what, "a group without normal indices");
  std::vector<int32_t> sizes;
  if (!ReadInts(in, sizes, polygons, what, "corner counts")) return false;
  int64_t triangles = 0, total = 0;
  for (int32_t size : sizes) {
    if (size < 3) return in.Fail(what, "a polygon with %d corners", size);
    // A polygon of n corners makes n - 2 triangles: a quad and a pentagon give 2 + 3 = 5 triangles
    // from 9 corners. Fewer than three corners would add zero or a negative number.
    triangles += size - 2;
    total += size;
  }
  // Each corner needs at least a position and a normal index, hence two numbers per corner.
  if (!in.CountFits(total, 2, what, "corner")) return false;
  triangleCount = static_cast<int32_t>(triangles);
  // Splits each polygon into a fan around its first corner while reading. Indices 5 6 7 8 become 5
  // 6 7 and 5 7 8. Each list goes through the same sizes, so the corners of positions, normals and
  // UVs stay in step.
  auto fan = [&](std::vector<int32_t>& out, const char* list) {
    out.clear();
    out.reserve(static_cast<size_t>(triangles) * 3);
    for (int32_t size : sizes) {
      int a = 0, b = 0;
      if (!in.Int(a, what, list) || !in.Int(b, what, list)) return false;
      for (int32_t k = 2; k < size; ++k) {
        int x = 0;
        if (!in.Int(x, what, list)) return false;
        out.push_back(a), out.push_back(b), out.push_back(x);
        b = x;
      }
    }
    return true;
  };
  if (!fan(positionIndices, "position indices") || !fan(normalIndices, "normal indices")) return false;
  if (kinds.find("COLOR") != std::string::npos) {
    std::vector<int32_t> colours;
    // Colours are dropped, so they are read as one run of all the corners without being split.
    if (!ReadInts(in, colours, total, what, "colour indices")) return false;
  }
  for (int set : UVSetsOf(kinds)) {
    if (set < 0 || set >= CXSIShape::kUVSlots) return in.Fail(what, "UV set number %d outside 0..255", set);
    if (!fan(uvIndices[static_cast<size_t>(set)], "UV indices")) return false;
  }
  return in.Expect("}", what);
}

bool CXSIShapeAnimation::Read(CXSIStream& in) {
  const char* what = "SI_ShapeAnimation";
  int count = 0;
  if (!in.Token(name, what, "the name") || !in.Expect("{", what)) return false;
  XSIExpectToken(in.file, "\"LINEAR\"");
  if (!in.Int(count, what, "the key-shape count") || !in.CountFits(count, 4, what, "key shape")) return false;
  keyShapes.clear();
  for (int i = 0; i < count; ++i) {
    auto shape = std::make_unique<CXSIShape>();
    // Each key shape starts from the base positions, so an "INDEXED" one need list only the points
    // that move. The base shape has to be read before the animation for this to work.
    if (baseShape) shape->positions = baseShape->positions;
    if (!in.Expect("SI_Shape", what) || !shape->Read(in)) return false;
    keyShapes.push_back(std::move(shape));
  }
  if (!in.Expect("SI_FCurve", what)) return false;
  if (!curve.Read(in)) return in.Fail(what, "the SHPANIM curve could not be read");
  return in.Expect("}", what);
}

// Reads the mesh's templates until its closing brace. With shapesOnly set, triangle and polygon
// lists fall through to SkipTemplate like an unknown template, so groups stays as it was.
bool CXSIMesh::Read(CXSIStream& in, bool shapesOnly) {
  const char* what = "SI_Mesh";
  if (!in.Token(name, what, "the mesh name") || !in.Expect("{", what)) return false;
  std::string token;
  for (;;) {
    if (!XSIReadToken(in.file, token)) {
      // A failed token read ends the mesh only at the end of the file or on a stream error;
      // otherwise the loop tries again.
      if (std::feof(in.file) || std::ferror(in.file))
        return in.Fail(what, "the file ends before the closing brace of %s", name.c_str());
      continue;
    }
    if (token == "}") return true;
    if (token == "SI_Shape") {
      if (!baseShape.Read(in)) return false;
    } else if (!shapesOnly && (token == "SI_TriangleList" || token == "SI_PolygonList")) {
      CXSITriangleList group;
      if (!(token == "SI_TriangleList" ? group.Read(in) : group.ReadPolygons(in))) return false;
      groups.push_back(std::move(group));
    } else if (token == "SI_ShapeAnimation") {
      // This points into the mesh itself, so it holds only while the mesh stays at the same
      // address.
      shapeAnimation.baseShape = &baseShape;
      if (!shapeAnimation.Read(in)) return false;
    } else if (!in.SkipTemplate(token.c_str())) {
      return false;
    }
  }
}

// Applies M to the base shape with row vectors, so the translation sits in row 3 and is scaled by
// w. With a translation of 10 along x, point (1, 2, 3, 1) becomes (11, 2, 3, 1). Build copies
// positions into the vertices, so a transform made after it would not reach them.
void CXSIMesh::Transform(const Matrix& M) {
  for (Vector& p : baseShape.positions) {
    // All four results need the old components, so they are copied before p is overwritten.
    const float v[4] = {p.x, p.y, p.z, p.w};
    float r[4];
    for (int c = 0; c < 4; ++c)
      r[c] = v[0] * M.m[0][c] + v[1] * M.m[1][c] + v[2] * M.m[2][c] + v[3] * M.m[3][c];
    p = Vector(r[0], r[1], r[2], r[3]);
  }
  // Normals take only the upper 3x3 part, without translation. They aren't normalised again, so a
  // scaling matrix changes their length.
  for (CVector3& n : baseShape.normals) {
    const CVector3 v = n;
    n = CVector3(v.x * M.m[0][0] + v.y * M.m[1][0] + v.z * M.m[2][0],
                 v.x * M.m[0][1] + v.y * M.m[1][1] + v.z * M.m[2][1],
                 v.x * M.m[0][2] + v.y * M.m[1][2] + v.z * M.m[2][2]);
  }
}

namespace {

// The welded vertices by value: equal vertices (by CMeshVertex equality) hash alike, so the first
// equal vertex is found without a linear search. -0 and +0 are equal and hash alike; a vertex with a
// NaN equals nothing and is never entered.
struct CVertexKey {
  // An FNV-1a style hash over the bits of ten floats. Adding 0.0f turns -0 into +0, which
  // otherwise has different bits. w is left out; vertices differing only there merely share a
  // hash.
  size_t operator()(const CMeshVertex& v) const {
    const float f[10] = {v.x + 0.0f,  v.y + 0.0f, v.z + 0.0f, v.nx + 0.0f, v.ny + 0.0f,
                         v.nz + 0.0f, v.u + 0.0f, v.v + 0.0f, v.lu + 0.0f, v.lv + 0.0f};
    size_t h = 1469598103934665603ull;
    for (float x : f) {
      uint32_t bits;
      std::memcpy(&bits, &x, 4);
      h = (h ^ bits) * 1099511628211ull;
    }
    return h;
  }
};

bool HasNaN(const CMeshVertex& v) {
  const float f[10] = {v.x, v.y, v.z, v.nx, v.ny, v.nz, v.u, v.v, v.lu, v.lv};
  for (float x : f)
    if (std::isnan(x)) return true;
  return false;
}

}  // namespace

// Orders the groups by texture, then turns each corner's separate position, normal and UV indices
// into one index of a welded vertex. The scene's materials must be known by then. It must run once
// per read: it reorders the key shapes' positions, and a second run would look them up by the old
// numbering. On failure the arrays are left partly filled.
bool CXSIMesh::Build(const CXSIScene& scene, CXSIStream& in) {
  const size_t count = groups.size();
  groupOrder.resize(count);
  for (size_t i = 0; i < count; ++i) groupOrder[i] = static_cast<int32_t>(i);
  auto textureOf = [&](int32_t group) -> const std::string* {
    const CXSIMaterial* m = scene.FindMaterial(groups[static_cast<size_t>(group)].materialName.c_str());
    return m && !m->texture.empty() ? &m->texture : nullptr;
  };
  // Sorts textured groups by descending texture name, which brings equal textures closer together.
  // A pair with an untextured group is never swapped, so such groups keep their places: "a", none,
  // "c" becomes "c", none, "a".
  for (size_t i = 0; i < count; ++i) {
    for (size_t j = i + 1; j < count; ++j) {
      const std::string* a = textureOf(groupOrder[i]);
      const std::string* b = textureOf(groupOrder[j]);
      if (a && b && *a < *b) std::swap(groupOrder[i], groupOrder[j]);
    }
  }
  int64_t total = 0;
  for (const CXSITriangleList& g : groups) total += g.triangleCount;
  triangles.assign(static_cast<size_t>(total) * 3, 0);
  triangleFlags.assign(static_cast<size_t>(total), 0);
  vertices.clear();
  positionMap.clear();
  normalMap.clear();
  // The worst case, in which no two corners share a vertex.
  vertices.reserve(static_cast<size_t>(total) * 3);
  std::unordered_map<CMeshVertex, int32_t, CVertexKey> index;
  index.reserve(static_cast<size_t>(total) * 3);
  const int32_t positionCount = static_cast<int32_t>(baseShape.positions.size());
  const int32_t normalCount = static_cast<int32_t>(baseShape.normals.size());
  size_t triangle = 0;
  for (int32_t g : groupOrder) {
    const CXSITriangleList& group = groups[static_cast<size_t>(g)];
    const CXSIUVSet* lightmap = nullptr;
    const std::vector<int32_t>* lightmapIndices = nullptr;
    // The lightmap needs both the shape's set and this group's indices into it. If either is
    // absent, lu and lv stay 0.
    const int32_t L = baseShape.lightmapSet;
    if (L >= 0 && baseShape.uvSets[static_cast<size_t>(L)] &&
        !group.uvIndices[static_cast<size_t>(L)].empty()) {
      lightmap = baseShape.uvSets[static_cast<size_t>(L)].get();
      lightmapIndices = &group.uvIndices[static_cast<size_t>(L)];
    }
    const CXSIUVSet* texture = nullptr;
    const std::vector<int32_t>* textureIndices = nullptr;
    if (const CXSIMaterial* material = scene.FindMaterial(group.materialName.c_str())) {
      int slot = -1;
      // A material without a texture space uses slot 0; otherwise the first set whose name matches
      // exactly is taken. With no match or no material, the texture UVs stay 0.
      if (material->textureSpaceId.empty()) {
        slot = 0;
      } else {
        for (int s = 0; s < CXSIShape::kUVSlots && slot < 0; ++s) {
          const CXSIUVSet* set = baseShape.uvSets[static_cast<size_t>(s)].get();
          if (set && set->name == material->textureSpaceId) slot = s;
        }
      }
      if (slot >= 0 && baseShape.uvSets[static_cast<size_t>(slot)] &&
          !group.uvIndices[static_cast<size_t>(slot)].empty()) {
        texture = baseShape.uvSets[static_cast<size_t>(slot)].get();
        textureIndices = &group.uvIndices[static_cast<size_t>(slot)];
      }
    }
    const size_t corners = static_cast<size_t>(group.triangleCount) * 3;
    // Fetches one corner's UV pair. A null set is no error and gives (0, 0); a short list or an
    // index outside the set fails. Index 5 reads floats 10 and 11.
    auto uvAt = [&](const CXSIUVSet* set, const std::vector<int32_t>* indices, size_t corner, float& u,
                    float& v) {
      u = v = 0.0f;
      if (!set) return true;
      if (indices->size() < corners)
        return in.FailAt(group.filePosition, group.templateName, "too few UV indices");
      const int32_t i = (*indices)[corner];
      if (i < 0 || i >= set->GetCount())
        return in.FailAt(group.filePosition, group.templateName, "UV index %d outside the %d UVs", i,
                         set->GetCount());
      u = set->uv[static_cast<size_t>(i) * 2];
      v = set->uv[static_cast<size_t>(i) * 2 + 1];
      return true;
    };
    for (size_t t = 0; t < static_cast<size_t>(group.triangleCount); ++t)
      triangleFlags[triangle + t] = group.bodyPart;
    for (size_t corner = 0; corner < corners; ++corner) {
      const int32_t p = group.positionIndices[corner];
      const int32_t n = group.normalIndices[corner];
      // Read accepts a group ahead of its shape, so only here can the indices be tested against
      // the final array sizes.
      if (p < 0 || p >= positionCount)
        return in.FailAt(group.filePosition, group.templateName, "position index %d outside the %d positions",
                         p, positionCount);
      if (n < 0 || n >= normalCount)
        return in.FailAt(group.filePosition, group.templateName, "normal index %d outside the %d normals", n,
                         normalCount);
      CMeshVertex vertex;
      const Vector& position = baseShape.positions[static_cast<size_t>(p)];
      const CVector3& normal = baseShape.normals[static_cast<size_t>(n)];
      vertex.x = position.x, vertex.y = position.y, vertex.z = position.z, vertex.w = position.w;
      vertex.nx = normal.x, vertex.ny = normal.y, vertex.nz = normal.z;
      if (!uvAt(lightmap, lightmapIndices, corner, vertex.lu, vertex.lv) ||
          !uvAt(texture, textureIndices, corner, vertex.u, vertex.v))
        return false;
      // Corners weld by value, not by index: two positions with different numbers but equal
      // coordinates share a vertex if the rest matches. The maps then keep the indices of the
      // first corner.
      int32_t at = -1;
      const bool searchable = !HasNaN(vertex);
      if (searchable) {
        auto found = index.find(vertex);
        if (found != index.end()) at = found->second;
      }
      // vertices, positionMap and normalMap grow together, so one index serves all three.
      if (at < 0) {
        at = static_cast<int32_t>(vertices.size());
        vertices.push_back(vertex);
        positionMap.push_back(p);
        normalMap.push_back(n);
        if (searchable) index.emplace(vertex, at);
      }
      // triangle is still the number placed by earlier groups: after 4 triangles, corner 5 of this
      // group goes to 4 * 3 + 5 = 17.
      triangles[triangle * 3 + corner] = at;
    }
    triangle += static_cast<size_t>(group.triangleCount);
  }
  // Key shapes still follow the file's position numbering. Each is rebuilt so that entry v belongs
  // to vertices[v]: a positionMap of 0, 2, 0 picks positions 0, 2 and 0. A vertex whose position
  // the shape lacks gets the origin.
  for (auto& shape : shapeAnimation.keyShapes) {
    std::vector<Vector> remapped(vertices.size(), Vector(0, 0, 0, 1));
    for (size_t v = 0; v < vertices.size(); ++v) {
      const int32_t p = positionMap[v];
      if (p >= 0 && p < static_cast<int32_t>(shape->positions.size()))
        remapped[v] = shape->positions[static_cast<size_t>(p)];
    }
    shape->positions = std::move(remapped);
  }
  return true;
}
