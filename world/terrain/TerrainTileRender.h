#pragma once
// The GPU side of a terrain tile (TerrainTileRender.cpp builds and draws it).
//
// The main geometry is one vertex buffer and one 16-bit index buffer for the whole tile. The tile is cut
// into blocks of d x d cells (d: the detail step); the blocks are grouped into batches by the pair of
// tile textures they show, and every batch owns a range of the index buffer with the items that draw it
// in the render passes:
//   LIST_MAIN        the game and its ordinary passes: first texture, lightmap, second texture with the
//                    template's material effect, or the built-in effects 1 (one texture) and 6 (two);
//   LIST_CONSTANT    pass 3: the textures in constant colour (built-in effects 2 and 8);
//   LIST_LIT         pass 4: the textures lit (built-in effects 0 and 7);
//   LIST_UNTEXTURED  pass 1: lit without texture (built-in effect 3).
// Only LIST_MAIN is built in the game. A vertex is 52 bytes (position, normal, first texture's
// coordinates, lightmap coordinates, second texture's coordinates, colour with the blend weight as its
// alpha), 76 with the two tangents a material effect may ask for; vertices at one grid position are
// shared by every block and batch that makes the same record.
//
// Outside the game the editor's wireframe (the block edges and diagonals at the detail step, coloured by
// height) and the lightmap item over the whole tile are built as well.
//
// The render data is the tile's shadow receiver: the frames that draw its main items register it with
// the projected-shadow manager, which draws the whole tile again under each shadow that reaches its box.
// Main thread, with the GL context current.

#include <GL/gl.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "render/buffers/IndexBuffer.h"
#include "render/buffers/VertexBuffer.h"
#include "render/gl/RenderItem.h"
#include "render/shadows/ShadowCaster.h"

class CTerrainTile;

// The cells of one tile that show the same pair of textures.
struct CTerrainTileBatch {
  // One block: its low corner cell, and which of the cell's textures (0 or 1) the batch's first texture
  // is (a block whose first texture was dropped shows its second as the batch's only one).
  struct CBlock {
    uint8_t cx = 0;
    uint8_t cz = 0;
    uint8_t firstFrom = 0;
  };

  int32_t texture0 = 0;  // template index of the first texture; 0: none (the default texture)
  int32_t texture1 = 0;  // template index of the blended second texture; 0 for a one-texture batch
  bool needsTangents = false;
  bool needsSpecularSource = false;
  std::vector<CBlock> blocks;
  int32_t firstTriangle = 0;
  int32_t triangleCount = 0;
  std::unique_ptr<CAGPIndexBufferRange> range;
};

struct CTerrainTileRenderData final : public IShadowReceiver {
  enum EList : int { LIST_MAIN = 0, LIST_CONSTANT = 1, LIST_LIT = 2, LIST_UNTEXTURED = 3, kListCount = 4 };
  static constexpr int kVertexSize = 52;
  static constexpr int kTangentVertexSize = 76;

  explicit CTerrainTileRenderData(const CTerrainTile& owner);
  // The items go before the buffers they draw; the stand-in lightmap texture is deleted.
  ~CTerrainTileRenderData() override;
  CTerrainTileRenderData(const CTerrainTileRenderData&) = delete;
  CTerrainTileRenderData& operator=(const CTerrainTileRenderData&) = delete;

  // The main geometry exists (some block made a triangle).
  bool HasGeometry() const { return indices != nullptr; }
  int32_t GetTriangleCount() const { return triangleCount; }

  // --- IShadowReceiver: the tile's world-space box, and the whole tile as the one receiving item.
  bool IsTerrainTile() const override { return true; }
  CBoundingBox GetShadowReceiverBox() const override;
  int GetShadowItemCount() const override { return receiverItem ? 1 : 0; }
  CShadowReceiverItem GetShadowItem(int index) const override;

  const CTerrainTile* tile = nullptr;
  int32_t detail = 1;  // the block size in cells
  int32_t vertexSize = kVertexSize;
  int32_t vertexCount = 0;
  int32_t triangleCount = 0;
  std::vector<CTerrainTileBatch> batches;

  std::unique_ptr<CVertexBuffer> vertices;
  std::unique_ptr<CAGPIndexBuffer> indices;
  std::unique_ptr<CAGPIndexBufferRange> wholeTile;  // every triangle: the lightmap and receiver items
  // The lightmap slot's texture while the tile has no baked lightmap: the scene's ambient colour, what a
  // bake without static lights gives.
  GLuint ambientLightmap = 0;
  // The editor's wireframe: positions (and height colours) at the detail step, line pairs.
  std::unique_ptr<CVertexBuffer> wireVertices;
  std::unique_ptr<CAGPIndexBuffer> wireIndices;
  std::unique_ptr<CAGPIndexBufferRange> wireLines;

  // The items (declared after what they point at, so that they go first).
  std::vector<std::unique_ptr<CRenderItem>> lists[kListCount];
  std::unique_ptr<CRenderItem> receiverItem;
  std::unique_ptr<CRenderItem> lightmapItem;
  std::unique_ptr<CRenderItem> wireItem;
  CShadowReceiver receiver;
};
