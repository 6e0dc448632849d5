#pragma once
// CDecalSet: the hit marks (bullet holes, scorch marks, splashes) laid on one surface owner. Every mesh
// object owns one whose owner transform is its world matrix (the decal vertices lie in the object's
// frame and move with it); every terrain tile owns one without a transform (world vertices).
//
// The set keeps one group per decal texture, each a vertex and index list drawn in one batch. A decal
// appears with a random opacity, optionally fades in, stays "Hit_mark_start_blend_time" seconds (A),
// fades out over "Hit_mark_blend_time" seconds (B) and is removed, oldest first. A group's records are
// ordered steady first (oldest first), then the ones still fading in; the decals' vertex and index
// ranges follow the same order, so removing from the front takes exactly the oldest decals' geometry.
// With the "Rendering" setting "Enable_decal_textures" off no decal is made, aged or drawn. Decals are
// not saved. Main thread only.

#include <cstdint>
#include <span>
#include <vector>

#include "core/time/GameTime.h"
#include "math/BoundingBox.h"
#include "math/Matrix.h"
#include "math/Vector3.h"

class CMeshObject;
struct CMeshTriangle;
class CTerrainTile;
class CTerrainManager;

// One drawn vertex (vertex format 69: position, texture coordinate, colour), 24 bytes.
struct CDecalVertex {
  float x, y, z;
  float u, v;
  uint32_t colour;  // red, green, blue, alpha in memory order: 0xFFFFFF and the opacity in the top byte
};
static_assert(sizeof(CDecalVertex) == 24);

struct CDecalRecord {
  CGameTime time;  // the creation time, replaced by the time the fade-in ended
  uint8_t spare = 0;
  float fadeIn = 0.0f;   // seconds; 0: none
  float opacity = 1.0f;  // 0.5 to 1
  int32_t vertexCount = 0;
  int32_t indexCount = 0;
};

struct CDecalGroup {
  int32_t texture = 0;      // texture id
  int32_t steadyCount = 0;  // records at the front that have finished fading in
  std::vector<CDecalRecord> records;
  std::vector<CDecalVertex> vertices;
  std::vector<uint16_t> indices;
};

class CDecalSet {
 public:
  // A group takes a decal only while it holds fewer indices than this.
  static constexpr int32_t kMaxGroupIndices = 4096;

  // An empty set; the owner transform (the owner's world matrix, or null for world vertices) is borrowed.
  explicit CDecalSet(const Matrix* ownerTransform = nullptr) : ownerTransform_(ownerTransform) {}
  ~CDecalSet();
  CDecalSet(const CDecalSet&) = delete;
  CDecalSet& operator=(const CDecalSet&) = delete;

  void SetOwnerTransform(const Matrix* ownerTransform) { ownerTransform_ = ownerTransform; }
  const Matrix* GetOwnerTransform() const { return ownerTransform_; }

  // Every group gives back its bind reference on its texture and offers the texture's image back to
  // its disk cache; the groups go.
  void Clear();
  // The group of the texture (registered as an ordinary texture, clamped, filtered and mipmapped), made
  // on first use; -1 when the name registers no texture.
  int32_t FindOrCreateGroup(const char* textureName);
  // Stores the record of the decal whose vertices and indices were just appended to the group's lists:
  // a decal without fade-in joins the steady ones (its geometry moved behind theirs), one with a fade-in
  // goes last.
  void AddRecord(int32_t group, const CDecalRecord& record);
  // Fades decals in and out at the frame's game time and removes the expired ones.
  void UpdateFade();
  // Ages the decals (UpdateFade) and draws every group with indices as one batched object with the
  // opacity and, when given, the box as its bounds. Nothing without "Enable_decal_textures".
  void Render(float opacity, const CBoundingBox* box);

  // A decal cut out of the mesh object's template geometry (its frame), projected along the shot's
  // direction. point and normal in world space; the square has edge `size`; the texture is an atlas of
  // columns x rows cells, one picked at random; fadeIn in seconds. Nothing for characters, items and
  // templates with "Allow_hit_marks" off, a full group or a square that covers no facing triangle.
  void AddDecal(CMeshObject* owner, const CVector3& point, const CVector3& normal, const CVector3& direction,
                float size, const char* textureName, int32_t columns, int32_t rows, float fadeIn);
  // The same on the terrain grid around the point (world space): the 3 x 3 terrain cells around the
  // point's cell, their holes left out. `grid` is the terrain the tile belongs to.
  void AddProjectedDecal(const CTerrainManager& grid, const CVector3& point, const CVector3& normal,
                         const CVector3& direction, float size, const char* textureName, int32_t columns,
                         int32_t rows, float fadeIn);

  // ---- reading the store (tests, statistics)
  int32_t GetGroupCount() const { return static_cast<int32_t>(groups_.size()); }
  CDecalGroup& GetGroup(int32_t index) { return groups_[static_cast<size_t>(index)]; }
  const CDecalGroup& GetGroup(int32_t index) const { return groups_[static_cast<size_t>(index)]; }
  // The number of decals of every group.
  int32_t GetDecalCount() const;

 private:
  // The shared part of the two projections: the candidate triangles (as vertex positions and runs of
  // triangles of corner indices, in the frame the point and axes are given in) cut to the square's
  // volume.
  struct CProjection;
  void Project(CProjection& projection, int32_t group, const std::vector<CVector3>& positions,
               std::span<const std::span<const CMeshTriangle>> runs);
  // Starts a projection: the setting, the group, the opacity, the full-group test, the frame of the
  // square, the atlas cell; false when nothing is to be done.
  bool BeginProjection(CProjection& projection, const char* textureName, const CVector3& point,
                       const CVector3& normal, const CVector3& direction, float size, int32_t columns,
                       int32_t rows, float fadeIn);

  const Matrix* ownerTransform_ = nullptr;
  std::vector<CDecalGroup> groups_;
};

// The decal colour word of an opacity (0..1): the opacity byte (opacity x 255, truncated) on top of
// 0xFFFFFF.
uint32_t DecalColour(float opacity);
