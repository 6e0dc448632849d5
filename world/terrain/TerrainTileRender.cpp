/*
 * Turns a terrain tile's height field into render items and queues them pass by pass. A draw first
 * tests the tile box, then rebuilds whatever an edit dropped: cells are grouped into blocks,
 * blocks into batches by the textures they show, and the batches share one vertex and one index
 * buffer. Each batch gets an item for the main pass and, outside the local game, items for the
 * editor passes and a wireframe. The render data object owns the items together with the ranges
 * and buffers they point to, so they are built and dropped as a unit. The main geometry has to
 * exist before the wireframe step, which reuses its buffers.
 */
#include "world/terrain/TerrainTileRender.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/log/Console.h"
#include "core/log/ProcessInfo.h"
#include "core/settings/RenderingFeel.h"
#include "core/settings/SceneMainFeel.h"
#include "properties/HardwareShaderParamPackage.h"
#include "render/effects/FixedFunctionEffects.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/effects/RenderEffect.h"
#include "render/gl/RenderQueue.h"
#include "render/shadows/ProjectedShadowManager.h"
#include "render/textures/GLTexture.h"
#include "render/textures/TextureManager.h"
#include "scene/TerrainManager.h"
#include "scene/lights/ObjectLightList.h"
#include "scene/templates/TemplateManager.h"
#include "world/editor/TerrainEditorDraw.h"
#include "world/terrain/TerrainTile.h"
#include "world/terrain/TerrainTileTemplate.h"

namespace {

constexpr int kCells = CTerrainTile::kCellsPerSide;
// Upper limit of the block size in cells. At 8 a tile still has 2 x 2 blocks.
constexpr int kMaxDetail = 8;
constexpr int kDefaultLightmapSize = 128;
// Blend weights of a block's first cell below which its second texture, and from which its first
// texture, is not drawn.
constexpr int kSecondTextureFrom = 20;
constexpr int kFirstTextureBelow = 236;
constexpr int32_t kMainLayout =
    VB_POSITION | VB_NORMAL | VB_TEXCOORD0 | VB_TEXCOORD1 | VB_TEXCOORD2 | VB_COLOR;
static_assert(kMainLayout == 95);

// A main vertex as the buffer holds it; 52-byte vertices end before the tangents.
struct CTerrainVertex {
  float position[3];
  float normal[3];
  float texture0[2];
  float lightmap[2];
  float texture1[2];
  uint8_t colour[4];
  float tangents[6];
};
// Vertex records are copied and compared as raw bytes, so the structure must match the buffer
// layout exactly and have no padding.
static_assert(sizeof(CTerrainVertex) == CTerrainTileRenderData::kTangentVertexSize);
// The tangents have to stay the last member: a vertex without them is simply the first 52 bytes of
// the record.
static_assert(offsetof(CTerrainVertex, tangents) == CTerrainTileRenderData::kVertexSize);

// The block size: the Current scene's "Terrain_degradation_factor", doubled for a low-detail tile, 1..8.
int DetailStep(const CTerrainTile& tile) {
  // The factor is clamped before it is doubled and limited again afterwards: a factor of 3 on a
  // low-detail tile gives 6, a factor of 5 gives 10 and ends at 8. The result need not divide 16,
  // which the block loops allow for.
  int d = std::clamp(gActiveSceneFeel ? gActiveSceneFeel->Terrain_degradation_factor : 1, 1, kMaxDetail);
  if (tile.LowDetail) d *= 2;
  return std::min(d, kMaxDetail);
}

// Lightmap texels per side as used for the texture coordinates. A missing scene or a size of 0 or
// less gives 128, so the division by this size is always defined.
int LightmapSize() {
  const int size = gActiveSceneFeel ? gActiveSceneFeel->Terrain_lightmap_size : kDefaultLightmapSize;
  return size > 0 ? size : kDefaultLightmapSize;
}

// Template index 0 means no texture. Null is also the answer when the index names a template of
// another type, because the cast fails; callers treat all these cases alike.
CTerrainTileTemplate* TileTemplate(int32_t index) {
  if (index <= 0 || !gTemplateManager) return nullptr;
  return dynamic_cast<CTerrainTileTemplate*>(gTemplateManager->GetTemplate(index));
}

// The GL name of a template's texture; the texture manager's default texture without one.
int32_t TextureName(int32_t templateIndex) {
  const CTerrainTileTemplate* tmpl = TileTemplate(templateIndex);
  const int32_t id = tmpl ? tmpl->GetTextureId() : SYSTEM_TEXTURE_DUMMY;
  return gTextureManager ? static_cast<int32_t>(gTextureManager->GetGLName(id)) : 0;
}

// The package whose effect draws a batch: the first template's two-texture material, or its one-texture
// material for a one-texture batch. Null unless pixel shaders and the objects' material effects are on
// and the effect is valid.
const CHardwareShaderParamPackage* MaterialPackage(int32_t texture0, int32_t texture1) {
  if (!gHardwareShaderManager.PixelShadersEnabled() || !gRenderingFeel ||
      !gRenderingFeel->Enable_shaders_in_objects)
    return nullptr;
  const CTerrainTileTemplate* first = TileTemplate(texture0);
  if (!first) return nullptr;
  // The pointer returned refers to a member of the template, not to a copy, so it is good only
  // while the template exists. The build uses it at once and does not store it.
  const CHardwareShaderParamPackage& package =
      texture1 ? first->Dual_texture_shader : first->Single_texture_shader;
  return package.effect && package.effect->IsValid() && package.effect->GetName() ? &package : nullptr;
}

// Copies the box kept in the grid's cell record, so the items carry the bounds as they were at
// build time. Without a cell record the box stays as its constructor left it.
CBoundingBox TileBox(const CTerrainTile& tile) {
  CBoundingBox box;
  if (tile.Cell) {
    box.min = tile.Cell->TileMin;
    box.max = tile.Cell->TileMax;
  }
  return box;
}

// A 1 x 1 texture of the colour.
GLuint MakeColourTexture(const Vector& colour) {
  // Clamps before rounding, so components outside 0..1 cannot wrap around in a byte: 0.2 becomes
  // 51, 1.7 becomes 255. The colour's own alpha is ignored and the texel is opaque.
  const auto byte = [](float v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
  };
  const uint8_t texel[4] = {byte(colour.x), byte(colour.y), byte(colour.z), 255};
  const GLuint name = CreateGLTexture(false);
  UploadTexture(GL_TEXTURE_2D, GL_RGBA, GL_RGBA8, 1, 1, texel, TEX_CLAMP_S | TEX_CLAMP_T);
  glBindTexture(GL_TEXTURE_2D, 0);
  // The caller owns the GL name. The render data keeps it as ambientLightmap and deletes it in its
  // destructor.
  return name;
}

constexpr int kNoBuiltInEffect = -1;

// An item over the range bounded by the tile box, with the built-in effect (counted) or none.
std::unique_ptr<CRenderItem> MakeItem(CAGPIndexBufferRange* range, CVertexBuffer* vertices,
                                      const CBoundingBox& box, int builtInEffect) {
  // The item gets plain pointers to the range and the vertex buffer; both must outlive it.
  auto item = std::make_unique<CRenderItem>(range, vertices, nullptr);
  item->SetBounds(box);
  // Without a built-in effect the item is returned with no effect set. The caller then sets a
  // material effect itself, or, for the shadow receiver's item, leaves it so.
  if (builtInEffect != kNoBuiltInEffect)
    item->SetCountedEffect(gHardwareShaderManager.GetBuiltInEffect(builtInEffect));
  return item;
}

void Normalise(float v[3]) {
  // A vector that is practically zero is left as it is, since dividing by its length would give
  // infinities or NaNs.
  if (std::fabs(v[0]) <= 1e-6f && std::fabs(v[1]) <= 1e-6f && std::fabs(v[2]) <= 1e-6f) return;
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  for (int k = 0; k < 3; ++k) v[k] /= length;
}

// The two tangents of a grid vertex: the differences of the grid positions one vertex after and one
// before it along x and along z, normalised. The second is turned over where x cross z points away from
// the normal, so that (x, z, normal) is right-handed: on level ground the second is (0, 0, -1).
void ComputeTangents(const CTerrainManager& grid, int vx, int vz, const CVector3& normal, float out[6]) {
  // Neighbours are asked of the whole grid rather than of the tile, so on a tile's border the
  // differences reach into the next tile and both tiles compute the same tangents for a shared
  // vertex.
  const Vector xa = grid.GetVertexPosition(vx + 1, vz), xb = grid.GetVertexPosition(vx - 1, vz);
  const Vector za = grid.GetVertexPosition(vx, vz + 1), zb = grid.GetVertexPosition(vx, vz - 1);
  float* x = out;
  float* z = out + 3;
  x[0] = xa.x - xb.x, x[1] = xa.y - xb.y, x[2] = xa.z - xb.z;
  z[0] = za.x - zb.x, z[1] = za.y - zb.y, z[2] = za.z - zb.z;
  Normalise(x);
  Normalise(z);
  const float cross[3] = {x[1] * z[2] - x[2] * z[1], x[2] * z[0] - x[0] * z[2], x[0] * z[1] - x[1] * z[0]};
  // On level ground x = (1, 0, 0) and z = (0, 0, 1) give the cross product (0, -1, 0). Its dot
  // product with the normal (0, 1, 0) is -1, so z is turned over.
  if (cross[0] * normal.x + cross[1] * normal.y + cross[2] * normal.z < 0.0f) {
    for (int k = 0; k < 3; ++k) z[k] = -z[k];
  }
}

// The main geometry of a tile while it is built: the vertex records, shared per grid position, and the
// triangle indices.
class CGeometryBuilder {
 public:
  CGeometryBuilder(const CTerrainTile& tile, int vertexSize, bool tangents)
      : tile_(tile), vertexSize_(vertexSize), tangents_(tangents), lightmapSize_(LightmapSize()) {
    std::fill(std::begin(first_), std::end(first_), -1);
  }

  // The index of the record of grid vertex (ix, iz) with the given texture coordinates, made when no
  // equal record exists at that position.
  uint16_t Vertex(int ix, int iz, const float texture0[2], const float texture1[2]) {
    const int v = CTerrainTile::VertexIndex(ix, iz);
    const CGridVertex& grid = GridVertex(ix, iz);
    // Zeroed first because records are compared byte by byte; a field left unset would make equal
    // vertices look different.
    CTerrainVertex record{};
    std::memcpy(record.position, grid.position, sizeof record.position);
    std::memcpy(record.normal, grid.normal, sizeof record.normal);
    record.texture0[0] = texture0[0], record.texture0[1] = texture0[1];
    const float l = static_cast<float>(lightmapSize_);
    // Maps the 17 vertices of a side onto the centres of the first and last texel, so filtering
    // does not reach past the page's edge. With 128 texels, ix = 0 gives 0.5 / 128 and ix = 16
    // gives 127 / 128 + 0.5 / 128 = 127.5 / 128.
    const float scale = (l - 1.0f) / (16.0f * l), offset = 0.5f / l;
    record.lightmap[0] = static_cast<float>(ix) * scale + offset;
    record.lightmap[1] = static_cast<float>(iz) * scale + offset;
    record.texture1[0] = texture1[0], record.texture1[1] = texture1[1];
    record.colour[0] = record.colour[1] = record.colour[2] = 255;
    record.colour[3] = tile_.TextureBlend[v];
    if (tangents_) std::memcpy(record.tangents, grid.tangents, sizeof record.tangents);

    // Walks the chain of records already made at this grid position, newest first. Corners of
    // neighbouring blocks merge only when their texture coordinates agree too; otherwise the
    // position gets one more record. The comparison covers vertexSize_ bytes, thus the tangents
    // only when the buffer has them.
    for (int at = first_[v]; at >= 0; at = next_[static_cast<size_t>(at)]) {
      if (std::memcmp(&bytes_[static_cast<size_t>(at) * vertexSize_], &record,
                      static_cast<size_t>(vertexSize_)) == 0)
        return static_cast<uint16_t>(at);
    }
    // The new record becomes the head of its position's chain and links to the former head. next_
    // grows by one entry per record, so its size doubles as the vertex count and as the next
    // index.
    const int index = static_cast<int>(next_.size());
    next_.push_back(first_[v]);
    first_[v] = index;
    const auto* raw = reinterpret_cast<const uint8_t*>(&record);
    bytes_.insert(bytes_.end(), raw, raw + vertexSize_);
    // 16 bits are enough: at most 256 blocks with 4 corners each make 1024 records.
    return static_cast<uint16_t>(index);
  }
  void Triangle(uint16_t a, uint16_t b, uint16_t c) {
    indices_.push_back(a);
    indices_.push_back(b);
    indices_.push_back(c);
  }

  int VertexCount() const { return static_cast<int>(next_.size()); }
  int TriangleCount() const { return static_cast<int>(indices_.size() / 3); }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  const std::vector<uint16_t>& Indices() const { return indices_; }

 private:
  // Cached parts of a vertex that do not depend on the block. The arrays hold nothing meaningful
  // until made is set, and the tangents only when the builder was asked for them.
  struct CGridVertex {
    bool made = false;
    float position[3];
    float normal[3];
    float tangents[6];
  };
  // Position, normal and tangents of a grid vertex, asked of the tile and the grid once.
  const CGridVertex& GridVertex(int ix, int iz) {
    CGridVertex& grid = grid_[CTerrainTile::VertexIndex(ix, iz)];
    if (grid.made) return grid;
    grid.made = true;
    const Vector p = tile_.GetVertexPosition(ix, iz);
    const CVector3 n = tile_.GetVertexNormal(ix, iz);
    grid.position[0] = p.x, grid.position[1] = p.y, grid.position[2] = p.z;
    grid.normal[0] = n.x, grid.normal[1] = n.y, grid.normal[2] = n.z;
    if (tangents_) {
      // Converts the tile's vertex index to one of the whole grid. The origin is in cells, so in
      // tile 2 vertex 5 is grid vertex 32 + 5 = 37.
      ComputeTangents(*tile_.Manager, static_cast<int>(tile_.OriginX) + ix,
                      static_cast<int>(tile_.OriginZ) + iz, n, grid.tangents);
    }
    return grid;
  }

  const CTerrainTile& tile_;
  const int vertexSize_;
  const bool tangents_;
  const int lightmapSize_;
  CGridVertex grid_[CTerrainTile::kVertexCount];
  int first_[CTerrainTile::kVertexCount];  // the last record made at each grid position; -1 for none
  std::vector<int> next_;                  // the record made before it at the same position
  std::vector<uint8_t> bytes_;
  std::vector<uint16_t> indices_;
};

// The textures a block shows after the blend and equality rules: its first and second template, and
// which of the cell's textures the first one is.
struct CBlockTextures {
  int32_t first = 0;
  int32_t second = 0;
  uint8_t firstFrom = 0;
};

// Decides from the block's first cell alone what the whole block shows, even when a coarser step
// makes the block span several cells. Index 0 stands for no texture; if both are 0 the block still
// lands in a batch, drawn with the default texture.
CBlockTextures BlockTextures(const CTerrainTile& tile, int cx, int cz) {
  const CTerrainGridCell& cell = tile.GridCells[CTerrainTile::CellIndex(cx, cz)];
  CBlockTextures t{cell.Texture0, cell.Texture1, 0};
  if (t.first && t.second) {
    // The weights are tested at the cell's own four corners, not at the corners of a larger block.
    const uint8_t corners[4] = {tile.TextureBlend[CTerrainTile::VertexIndex(cx, cz)],
                                tile.TextureBlend[CTerrainTile::VertexIndex(cx, cz + 1)],
                                tile.TextureBlend[CTerrainTile::VertexIndex(cx + 1, cz + 1)],
                                tile.TextureBlend[CTerrainTile::VertexIndex(cx + 1, cz)]};
    const int lo = *std::min_element(corners, corners + 4), hi = *std::max_element(corners, corners + 4);
    // All four corners must agree before a texture is dropped. Weights 0, 5, 10, 19 drop the
    // second texture and 236, 240, 250, 255 drop the first, but 0, 5, 10, 20 keep both.
    if (hi < kSecondTextureFrom) {
      t.second = 0;
    } else if (lo >= kFirstTextureBelow) {
      t.first = 0;
    }
  }
  if (t.first && t.first == t.second && cell.Rotate0() == cell.Rotate1() && cell.Mirror0() == cell.Mirror1())
    t.second = 0;
  // A block left with its second texture alone draws it as its only one.
  if (!t.first && t.second) t = {t.second, 0, 1};
  return t;
}

}  // namespace

// --- The render data ------------------------------------------------------------------------------------

void CTerrainTileRenderDataDeleter::operator()(CTerrainTileRenderData* data) const {
  delete data;
}

// The receiver record points back at this object, so the render data must stay at one address for
// its whole life.
CTerrainTileRenderData::CTerrainTileRenderData(const CTerrainTile& owner) : tile(&owner) {
  receiver.receiver = this;
}

CTerrainTileRenderData::~CTerrainTileRenderData() {
  // The items go first because they hold plain pointers to the ranges and buffers, which are
  // members destroyed only after this body has run.
  wireItem.reset();
  lightmapItem.reset();
  receiverItem.reset();
  for (auto& list : lists) list.clear();
  if (ambientLightmap) DeleteGLTexture(ambientLightmap);
}

CBoundingBox CTerrainTileRenderData::GetShadowReceiverBox() const {
  return TileBox(*tile);
}

// The tile offers a single shadow item, at index 0, covering the whole tile. Any other index gives
// an empty one, and so does index 0 on a tile without geometry.
CShadowReceiverItem CTerrainTileRenderData::GetShadowItem(int index) const {
  CShadowReceiverItem item;
  if (index == 0) item.item = receiverItem.get();
  return item;
}

// --- Building -------------------------------------------------------------------------------------------

void CTerrainTile::ReleaseRenderData() {
  RenderData.reset();
  RenderDataValid = false;
  NeedsSpecularSource = false;
}

// The wireframe follows the main geometry because it adds to the same render data and its lightmap
// item uses the main vertex buffer. The valid flag is set even when no triangle resulted, so an
// entirely hidden tile is not built again on every draw.
void CTerrainTile::InitTextures() {
  ReleaseRenderData();
  BuildRenderData();
  if (gEngineMode != ENGINE_LOCAL_GAME) BuildWireframe();
  RenderDataValid = true;
}

bool CTerrainTile::EnsureRenderData() {
  if (!RenderDataValid) InitTextures();
  return true;
}

void CTerrainTile::GetTexturePartMapping(int column, int row, int rotation, int mirror,
                                         const CTerrainTileTemplate* tmpl, float out[6]) {
  // Coordinates xo and zo count cells from the block's first corner. With a 4 x 4 template, column
  // 2, row 1 and no rotation, u runs from 0.5 to 0.75 along x and v from 0.25 to 0.5 along z.
  // Mirrored, u = -0.25 xo + 0.75 runs the other way over the same part.
  std::fill(out, out + 6, 0.0f);
  if (!tmpl) return;
  // A size below 1 counts as 1, which avoids a division by zero and maps the entire texture to one
  // cell.
  const float u = 1.0f / static_cast<float>(std::max(tmpl->GetSizeX(), 1));
  const float v = 1.0f / static_cast<float>(std::max(tmpl->GetSizeY(), 1));
  const float c = static_cast<float>(column), r = static_cast<float>(row);
  // A, B, E (u = A xo + B zo + E) and F, G, H (v = F xo + G zo + H) by quarter turn and mirror.
  const float table[4][2][6] = {
      {{u, 0, u * c, 0, v, v * r}, {-u, 0, u * (c + 1), 0, v, v * r}},
      {{0, u, u * c, v, 0, v * r}, {0, u, u * c, -v, 0, v * (r + 1)}},
      {{-u, 0, u * (c + 1), 0, -v, v * (r + 1)}, {u, 0, u * c, 0, -v, v * (r + 1)}},
      {{0, -u, u * (c + 1), -v, 0, v * (r + 1)}, {0, -u, u * (c + 1), v, 0, v * r}},
  };
  // Only the low two bits of the rotation count, so 4 is the same as 0, and any mirror value but 0
  // selects the mirrored row.
  std::copy(table[rotation & 3][mirror ? 1 : 0], table[rotation & 3][mirror ? 1 : 0] + 6, out);
}

void CTerrainTile::BuildRenderData() {
  // Replaces the old render data, wireframe included. Calling this alone does not set
  // RenderDataValid; InitTextures does that once all parts are built.
  RenderData.reset(new CTerrainTileRenderData(*this));
  CTerrainTileRenderData& data = *RenderData;
  const int d = DetailStep(*this);
  data.detail = d;
  NeedsSpecularSource = false;

  // 1. The blocks into batches by the texture pair they show.
  bool tangents = false;
  for (int cx = 0; cx < kCells; cx += d) {
    for (int cz = 0; cz < kCells; cz += d) {
      // A block whose first cell has both triangles cut out adds nothing, not even a batch.
      if (GridCells[CellIndex(cx, cz)].Hole() == 3) continue;
      const CBlockTextures t = BlockTextures(*this, cx, cz);
      auto batch = std::find_if(data.batches.begin(), data.batches.end(), [&](const CTerrainTileBatch& b) {
        return b.texture0 == t.first && b.texture1 == t.second;
      });
      if (batch == data.batches.end()) {
        CTerrainTileBatch made;
        made.texture0 = t.first;
        made.texture1 = t.second;
        if (const CHardwareShaderParamPackage* package = MaterialPackage(t.first, t.second)) {
          made.needsTangents = package->effect->UsesTangents();
          made.needsSpecularSource = package->effect->UsesSpecularSource();
        }
        // All batches share one vertex buffer, so a single batch that needs tangents gives them to
        // every vertex of the tile.
        tangents = tangents || made.needsTangents;
        if (made.needsSpecularSource) NeedsSpecularSource = true;
        data.batches.push_back(std::move(made));
        // The insertion may move the vector's storage, so the iterator is taken anew.
        batch = data.batches.end() - 1;
      }
      // firstFrom belongs to the block and not to the batch key: one cell's first texture and
      // another's second may be the same template and share a batch, yet each block must use the
      // part, rotation and mirror of its own source.
      batch->blocks.push_back({static_cast<uint8_t>(cx), static_cast<uint8_t>(cz), t.firstFrom});
    }
  }

  // 2 and 3. The corner vertices of every block, batch by batch, and its triangles.
  data.vertexSize =
      tangents ? CTerrainTileRenderData::kTangentVertexSize : CTerrainTileRenderData::kVertexSize;
  CGeometryBuilder geometry(*this, data.vertexSize, tangents);
  for (CTerrainTileBatch& batch : data.batches) {
    // Batches are emitted one after another, so each owns a contiguous run of triangles and can be
    // drawn as a range of the shared index buffer.
    batch.firstTriangle = geometry.TriangleCount();
    const CTerrainTileTemplate* first = TileTemplate(batch.texture0);
    const CTerrainTileTemplate* second = TileTemplate(batch.texture1);
    for (const CTerrainTileBatch::CBlock& block : batch.blocks) {
      const CTerrainGridCell& cell = GridCells[CellIndex(block.cx, block.cz)];
      float map0[6], map1[6];
      if (block.firstFrom == 0) {
        GetTexturePartMapping(cell.Part0Column(), cell.Part0Row(), cell.Rotate0(), cell.Mirror0(), first,
                              map0);
      } else {
        GetTexturePartMapping(cell.Part1Column(), cell.Part1Row(), cell.Rotate1(), cell.Mirror1(), first,
                              map0);
      }
      GetTexturePartMapping(cell.Part1Column(), cell.Part1Row(), cell.Rotate1(), cell.Mirror1(), second,
                            map1);
      // The last block of a side ends at the tile's edge when the step does not divide 16.
      const int w = std::min(d, kCells - block.cx), h = std::min(d, kCells - block.cz);
      // Corners in the order (0, 0), (0, h), (w, h), (w, 0). With a step of 3 the blocks start at
      // 0, 3, 6, 9, 12 and 15, and the last has w = 1.
      const int offsets[4][2] = {{0, 0}, {0, h}, {w, h}, {w, 0}};
      uint16_t c[4];
      for (int k = 0; k < 4; ++k) {
        const float xo = static_cast<float>(offsets[k][0]), zo = static_cast<float>(offsets[k][1]);
        // The offsets reach w and h rather than 1, so a block of two cells spans two template
        // parts a side and the texture keeps its scale on the ground at any detail.
        const float uv0[2] = {map0[0] * xo + map0[1] * zo + map0[2], map0[3] * xo + map0[4] * zo + map0[5]};
        const float uv1[2] = {map1[0] * xo + map1[1] * zo + map1[2], map1[3] * xo + map1[4] * zo + map1[5]};
        c[k] = geometry.Vertex(block.cx + offsets[k][0], block.cz + offsets[k][1], uv0, uv1);
      }
      const int hole = cell.Hole();
      // The flag puts the diagonal between corners 0 and 2, otherwise it runs between 1 and 3. Bit
      // 0 of the hole value removes the triangle listed first and bit 1 the second, so which half
      // of the cell disappears depends on the diagonal.
      if (cell.FlipDiagonal()) {
        if (!(hole & 1)) geometry.Triangle(c[0], c[1], c[2]);
        if (!(hole & 2)) geometry.Triangle(c[0], c[2], c[3]);
      } else {
        if (!(hole & 1)) geometry.Triangle(c[0], c[1], c[3]);
        if (!(hole & 2)) geometry.Triangle(c[1], c[2], c[3]);
      }
    }
    batch.triangleCount = geometry.TriangleCount() - batch.firstTriangle;
  }

  // 4. The buffers and the items.
  if (geometry.TriangleCount() == 0) {
    if (gConsole) gConsole->print(1, "Error! All terrain cells are hidden!\n");
    // The render data object stays, with batches but without buffers or items, so the passes find
    // empty lists and null items.
    return;
  }
  const bool game = gEngineMode == ENGINE_LOCAL_GAME;
  data.vertexCount = geometry.VertexCount();
  data.triangleCount = geometry.TriangleCount();
  data.vertices = std::make_unique<CVertexBuffer>(true);
  data.vertices->SetData(kMainLayout | (tangents ? VB_TANGENTS : 0), data.vertexCount,
                         geometry.Bytes().data(), true);
  data.vertices->Upload(game);
  data.indices = std::make_unique<CAGPIndexBuffer>(true);
  data.indices->SetIndices(static_cast<int>(geometry.Indices().size()), geometry.Indices().data(), true);
  data.indices->Upload(game);
  data.wholeTile = std::make_unique<CAGPIndexBufferRange>(data.indices.get(), PRIM_TRIANGLES);
  data.wholeTile->SetRange(0, data.triangleCount * 3);

  // The loaded page; while the tile has none, the scene's ambient colour stands in for it.
  const bool baked = Lightmap && Lightmap->uploaded;
  if (!baked) {
    data.ambientLightmap = MakeColourTexture(gActiveSceneFeel ? gActiveSceneFeel->Scene_ambient_color
                                                              : Vector(0.2f, 0.2f, 0.2f, 1.0f));
  }
  // The items store this GL name, which is why a newly baked page needs the render data dropped
  // before it shows.
  const int32_t lightmap = static_cast<int32_t>(baked ? Lightmap->glName : data.ambientLightmap);

  const CBoundingBox box = TileBox(*this);
  for (CTerrainTileBatch& batch : data.batches) {
    // A batch can be left without triangles, for instance when its only block has a hole value of
    // 1 and 2 combined handled earlier or no triangles emitted; such a batch gets no range and no
    // item.
    if (batch.triangleCount == 0) continue;
    batch.range = std::make_unique<CAGPIndexBufferRange>(data.indices.get(), PRIM_TRIANGLES);
    batch.range->SetRange(batch.firstTriangle * 3, batch.triangleCount * 3);
    const bool two = batch.texture1 != 0;
    const int32_t first = TextureName(batch.texture0);
    const int32_t second = two ? TextureName(batch.texture1) : 0;
    CVertexBuffer* vertices = data.vertices.get();
    CAGPIndexBufferRange* range = batch.range.get();

    // Looked up again with the same arguments as in the batching step, so the effect chosen here
    // is the one whose tangent and specular needs were recorded there.
    const CHardwareShaderParamPackage* package = MaterialPackage(batch.texture0, batch.texture1);
    CRenderEffect* material =
        package ? gHardwareShaderManager.FindEffect(package->effect->GetName(), false) : nullptr;
    // The built-in effects are the fallback, also when the manager does not find the package's
    // effect by name.
    auto main = MakeItem(
        range, vertices, box,
        material ? kNoBuiltInEffect : (two ? FX_TERRAIN_LIGHTMAP_VERTEX_ALPHA : FX_TEXTURE_LIGHTMAP));
    if (material) {
      main->SetCountedEffect(material);
      package->CopyParamsTo(*main);
    }
    // Slot 1 is the lightmap in the main items, so the second texture goes to slot 2. The editor
    // items further down have no lightmap and use slot 1 for the second texture.
    main->params.textureNames[0] = first;
    main->params.textureNames[1] = lightmap;
    main->params.textureNames[2] = second;
    data.lists[CTerrainTileRenderData::LIST_MAIN].push_back(std::move(main));
    // The local game gets only the main list; the lists of the editor passes stay empty there.
    if (game) continue;

    auto constant = MakeItem(range, vertices, box, two ? FX_TERRAIN_VERTEX_ALPHA : FX_TEXTURE_CONSTANT_COLOR);
    auto lit = MakeItem(range, vertices, box, two ? FX_TERRAIN_LIGHT_VERTEX_ALPHA : FX_TEXTURE_LIGHT);
    for (CRenderItem* item : {constant.get(), lit.get()}) {
      item->params.textureNames[0] = first;
      item->params.textureNames[1] = second;
    }
    data.lists[CTerrainTileRenderData::LIST_CONSTANT].push_back(std::move(constant));
    data.lists[CTerrainTileRenderData::LIST_LIT].push_back(std::move(lit));
    data.lists[CTerrainTileRenderData::LIST_UNTEXTURED].push_back(
        MakeItem(range, vertices, box, FX_NO_TEXTURE_LIGHT));
  }
  // Covers all batches in one range and has no effect of its own; GetShadowItem hands it out.
  data.receiverItem = MakeItem(data.wholeTile.get(), data.vertices.get(), box, kNoBuiltInEffect);
}

uint32_t CTerrainTile::GetHeightColour(float height) {
  // Without a Rendering group, the group's defaults.
  static const CRenderingFeel kDefaults(0, nullptr);
  const CRenderingFeel& feel = gRenderingFeel ? *gRenderingFeel : kDefaults;
  // Scales the height to f = 0 at the lower and 1 at the upper limit, then blends low to middle
  // below 0.5 and middle to high above. With limits 0 and 100, height 75 gives f = 0.75 and equal
  // shares of middle and high; heights outside the limits take the end colours.
  const float lower = feel.Terrain_lower_height, upper = feel.Terrain_upper_height;
  const float range = upper - lower;
  // Equal limits would divide by zero; the colour then switches from low to high at that height.
  const float f = range != 0.0f ? (height - lower) / range : (height >= upper ? 1.0f : 0.0f);
  const Vector& low = feel.Terrain_lower_wireframe_color;
  const Vector& middle = feel.Terrain_middle_wireframe_color;
  const Vector& high = feel.Terrain_upper_wireframe_color;
  Vector colour;
  if (f >= 1.0f) {
    colour = high;
  } else if (f <= 0.0f) {
    colour = low;
  } else if (f >= 0.5f) {
    const float a = 2.0f * f - 1.0f, b = 2.0f - 2.0f * f;
    colour = Vector(a * high.x + b * middle.x, a * high.y + b * middle.y, a * high.z + b * middle.z,
                    a * high.w + b * middle.w);
  } else {
    const float a = 2.0f * f, b = 1.0f - 2.0f * f;
    colour = Vector(a * middle.x + b * low.x, a * middle.y + b * low.y, a * middle.z + b * low.z,
                    a * middle.w + b * low.w);
  }
  // Truncates rather than rounds, so 0.5 gives 127. Red ends up in the lowest byte and alpha in
  // the highest.
  const auto byte = [](float v) { return static_cast<uint32_t>(std::clamp(v * 255.0f, 0.0f, 255.0f)); };
  return byte(colour.x) | byte(colour.y) << 8 | byte(colour.z) << 16 | byte(colour.w) << 24;
}

void CTerrainTile::BuildWireframe() {
  if (gEngineMode == ENGINE_LOCAL_GAME) return;
  // Keeps existing render data, since the main geometry built just before lives in it, and makes
  // an empty one only when called on its own.
  if (!RenderData) RenderData.reset(new CTerrainTileRenderData(*this));
  CTerrainTileRenderData& data = *RenderData;
  const int d = DetailStep(*this);

  // The grid positions at the step, with the tile's far edge.
  int steps[kCells + 1];
  int n = 0;
  for (int i = 0; i < kCells; i += d) steps[n++] = i;
  // The far edge is added separately because the loop stops before 16: a step of 8 gives 0, 8, 16
  // and a step of 3 gives 0, 3, 6, 9, 12, 15, 16. The array is full at step 1, with 17 entries.
  steps[n++] = kCells;
  const bool colours = !gRenderingFeel || gRenderingFeel->Multicolor_terrain_wireframe;
  struct CWireVertex {
    float position[3];
    uint32_t colour;
  };
  std::vector<CWireVertex> points;
  points.reserve(static_cast<size_t>(n * n));
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const Vector p = GetVertexPosition(steps[i], steps[j]);
      points.push_back({{p.x, p.y, p.z}, GetHeightColour(p.y)});
    }
  }
  std::vector<uint16_t> lines;
  for (int i = 0; i + 1 < n; ++i) {
    for (int j = 0; j + 1 < n; ++j) {
      // As in the main geometry, the first cell of a block speaks for all of it. A cell with only
      // one triangle removed still gets its full outline and diagonal.
      const CTerrainGridCell& cell = GridCells[CellIndex(steps[i], steps[j])];
      if (cell.Hole() == 3) continue;
      const auto at = [n](int a, int b) { return static_cast<uint16_t>(a * n + b); };
      const uint16_t c0 = at(i, j), c1 = at(i, j + 1), c2 = at(i + 1, j + 1), c3 = at(i + 1, j);
      // Five lines as index pairs: the four sides and the diagonal the main geometry uses. A side
      // between two drawn blocks is listed by both.
      const uint16_t pairs[10] = {
          c0, c1, c1, c2, c2, c3, c3, c0, cell.FlipDiagonal() ? c0 : c1, cell.FlipDiagonal() ? c2 : c3};
      lines.insert(lines.end(), pairs, pairs + 10);
    }
  }
  const CBoundingBox box = TileBox(*this);
  if (!lines.empty()) {
    data.wireVertices = std::make_unique<CVertexBuffer>(true);
    if (colours) {
      data.wireVertices->SetData(VB_POSITION | VB_COLOR, static_cast<int>(points.size()), points.data(),
                                 true);
    } else {
      // The colours are left out of the buffer altogether, as its layout then declares positions
      // only.
      std::vector<float> positions;
      for (const CWireVertex& p : points) positions.insert(positions.end(), p.position, p.position + 3);
      data.wireVertices->SetData(VB_POSITION, static_cast<int>(points.size()), positions.data(), true);
    }
    data.wireVertices->Upload(false);
    data.wireIndices = std::make_unique<CAGPIndexBuffer>(true);
    data.wireIndices->SetIndices(static_cast<int>(lines.size()), lines.data(), true);
    data.wireIndices->Upload(false);
    data.wireLines = std::make_unique<CAGPIndexBufferRange>(data.wireIndices.get(), PRIM_LINES);
    data.wireLines->SetRange(0, static_cast<int>(lines.size()));
    data.wireItem =
        MakeItem(data.wireLines.get(), data.wireVertices.get(), box, FX_NO_TEXTURE_CONSTANT_COLOR);
  }
  // The lightmap alone over the whole tile; the default texture until the tile has a baked lightmap.
  if (data.HasGeometry()) {
    // Exists only when the main geometry does, because it draws that geometry's whole range and
    // vertex buffer.
    data.lightmapItem = MakeItem(data.wholeTile.get(), data.vertices.get(), box, FX_LIGHTMAP_ONLY);
    data.lightmapItem->params.textureNames[1] = TextureName(0);
  }
}

// --- Drawing --------------------------------------------------------------------------------------------

namespace {

// The tile's lights for the pass: its cell record's lights at the centre of the tile box with the
// ambient colour, and its specular source when a material effect reads it.
void SetUpTileLights(const CTerrainTile& tile, const Vector& ambient) {
  // Dereferences the tile's cell record, so it may run only after Render has checked that there is
  // one. The specular source is computed only if some batch's effect asked for it during the
  // build.
  CObjectLightList list;
  list.SetAmbientColor(ambient);
  list.SelectTileLights(*tile.Cell);
  if (tile.NeedsSpecularSource) ComputeTileSpecularSource(*tile.Cell);
}

Vector SceneAmbient() {
  return gActiveSceneFeel ? gActiveSceneFeel->Scene_ambient_color : Vector(0.0f, 0.0f, 0.0f, 1.0f);
}

// Queues a list; true when it held an item.
bool Queue(std::vector<std::unique_ptr<CRenderItem>>& list) {
  // The queue receives plain pointers and the list keeps ownership of the items.
  for (auto& item : list) AddToRenderQueue(item.get());
  return !list.empty();
}

}  // namespace

bool CTerrainTile::Render(int32_t pass) {
  // Tested before the build, so a tile that stays out of view never costs a rebuild. True
  // afterwards means the tile was in view, not that something was queued.
  if (!Cell || !TileBox(*this).IsInFrustum()) return false;
  EnsureRenderData();
  CTerrainTileRenderData* data = RenderData.get();
  if (!data) return true;
  using Data = CTerrainTileRenderData;
  switch (pass) {
    case 0:
    case 2:
      if (CRenderItem* item = data->wireItem.get()) {
        // The item is kept between draws, so both branches set the colour and the flag afresh.
        // Tiles that are walkable and in the AI map area use the wireframe's vertex colours.
        const bool marked = Walkable && AIMapArea;
        if (marked) {
          const Vector colour =
              gRenderingFeel ? gRenderingFeel->Terrain_wireframe_color : Vector(0.8f, 0.8f, 0.9f, 1.0f);
          item->SetConstantColour(colour.x, colour.y, colour.z, colour.w);
          item->flags |= RI_VERTEX_COLOURS;
        } else {
          // The two marks show as red and green: walkable alone is red, AI map area alone is
          // green, neither is black.
          item->SetConstantColour(Walkable ? 1.0f : 0.0f, AIMapArea ? 1.0f : 0.0f, 0.0f, 1.0f);
          item->flags &= static_cast<uint16_t>(~RI_VERTEX_COLOURS);
        }
        AddToRenderQueue(item);
      }
      break;
    case 1:
      SetUpTileLights(*this, SceneAmbient());
      Queue(data->lists[Data::LIST_UNTEXTURED]);
      break;
    case 3:
      Queue(data->lists[Data::LIST_CONSTANT]);
      break;
    case 4:
      SetUpTileLights(*this, SceneAmbient());
      Queue(data->lists[Data::LIST_LIT]);
      break;
    case 6:
      if (data->lightmapItem) AddToRenderQueue(data->lightmapItem.get());
      break;
    case 14:
      DrawVertices(*this);
      break;
    case 15:
      DrawVertexPoints(*this);
      break;
    default:
      // Ambient light is black here, unlike in passes 1 and 4: the main items sample a lightmap,
      // and for an unbaked tile that texture already holds the scene's ambient colour.
      SetUpTileLights(*this, Vector(0.0f, 0.0f, 0.0f, 1.0f));
      // Only a tile that queued main items is registered as a shadow receiver. The manager gets
      // the address of a member of the render data, not a copy.
      if (Queue(data->lists[Data::LIST_MAIN])) gProjectedShadowManager.AddShadowReceiver(&data->receiver);
      {
        // The hit marks, in world space, at full opacity with the tile's box.
        const CBoundingBox box = TileBox(*this);
        Decals.Render(1.0f, &box);
      }
      break;
  }
  return true;
}
