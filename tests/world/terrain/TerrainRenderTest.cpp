// Terrain tiles drawn on a GL context (SDL's offscreen video, Mesa): the texture-part mapping, the
// batches the blend and equality rules make, holes, the detail step, shared vertices and tangents, the
// items each pass queues with the tile's lights, the wireframe's height colours, the tile as a
// projected-shadow receiver under a box's shadow, the Rendering group's rebuild, the demo's pond water
// over a tile, and pictures of lit, textured hills of 2 x 2 tiles through the scene pass.

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/frame/GameFrame.h"
#include "core/log/ProcessInfo.h"
#include "core/settings/RenderingFeel.h"
#include "core/settings/SceneMainFeel.h"
#include "game/Game.h"
#include "mesh/MeshData.h"
#include "mesh/MeshLayer.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshTemplate.h"
#include "properties/PropertyRegistry.h"
#include "render/buffers/AnimationBuffer.h"
#include "render/effects/FixedFunctionEffects.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/effects/RenderEffect.h"
#include "render/gl/CullingContext.h"
#include "render/gl/RenderQueue.h"
#include "render/gl/RendererHooks.h"
#include "render/shadows/ProjectedShadowManager.h"
#include "scene/SceneHooks.h"
#include "scene/Sector.h"
#include "scene/TestBoxObject.h"
#include "scene/lights/ObjectLightList.h"
#include "scene/templates/TemplateManager.h"
#include "tests/render/shadows/ShadowFixture.h"
#include "tests/support/BackBuffer.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/TempDir.h"
#include "world/WorldLayer.h"
#include "world/terrain/TerrainTile.h"
#include "world/terrain/TerrainTileRender.h"
#include "world/terrain/TerrainTileTemplate.h"

namespace test {
namespace {

using Data = CTerrainTileRenderData;

// Flag bit 0 of the scene pass: the terrain tiles are drawn with the terrain.
constexpr int32_t kTerrainTiles = 0x1;

// 32 x 32 textures of two colours: in 8 x 8 squares, or in diagonal stripes.
CRgbImage Pattern(const uint8_t a[3], const uint8_t b[3], bool stripes) {
  CRgbImage image{32, 32, std::vector<uint8_t>(32 * 32 * 3)};
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const bool first = stripes ? (x + y) / 8 % 2 != 0 : (x / 8 + y / 8) % 2 != 0;
      const uint8_t* c = first ? a : b;
      std::copy(c, c + 3, &image.rgb[static_cast<size_t>(y * 32 + x) * 3]);
    }
  }
  return image;
}

class TerrainRender : public ShadowFixture {
 protected:
  void SetUp() override {
    ShadowFixture::SetUp();
    if (HasFatalFailure()) return;
    RegisterWorldLayer();
    RegisterMeshLayer();
    InitPropertyLists();
    templates_ = std::make_unique<CTemplateManager>();
    templates_->Init();
    // The tile textures come from a folder of the test's own; the system textures are loaded already.
    std::filesystem::create_directories(dir_ / "terrain");
    const uint8_t grassA[3] = {70, 150, 50}, grassB[3] = {40, 110, 30};
    const uint8_t rockA[3] = {160, 150, 140}, rockB[3] = {110, 90, 80};
    ASSERT_TRUE(WriteTga24((dir_ / "terrain" / "grass.tga").string(), Pattern(grassA, grassB, false)));
    ASSERT_TRUE(WriteTga24((dir_ / "terrain" / "rock.tga").string(), Pattern(rockA, rockB, true)));
    ASSERT_TRUE(fs_.MountDirectory("textures", dir_.Folder().c_str()));
    grass_ = AddTileTemplate("Grass", "terrain\\grass.tga", 2, 2);
    rock_ = AddTileTemplate("Rock", "terrain\\rock.tga", 2, 2);
    quarters_ = AddTileTemplate("Quarters", "terrain\\grass.tga", 4, 4);
    // The editor keeps the buffers' local copies, which the tests read; the game's tests switch back.
    gEngineMode = ENGINE_LOCAL_EDITOR;
  }
  void TearDown() override {
    // Nothing queued or registered may outlive the tiles.
    DropQueue();
    gProjectedShadowManager.BeginFrame();
    gRenderingCamera = nullptr;  // the tests' cameras end with them
    suns_.clear();
    manager_.reset();
    templates_.reset();
    ShadowFixture::TearDown();
  }

  int32_t AddTileTemplate(const char* name, const char* texture, int32_t parts, int32_t rows) {
    auto tmpl = std::make_unique<CTerrainTileTemplate>(0, name, nullptr);
    tmpl->SetDefaults();
    tmpl->Texture.Set(texture);
    tmpl->Size_x = parts;
    tmpl->Size_y = rows;
    tmpl->UpdateProperties();
    tmpl->SetLoaded(true);
    return templates_->SetTemplateAt(std::move(tmpl), -1);
  }
  CTerrainTileTemplate& Template(int32_t index) {
    return *dynamic_cast<CTerrainTileTemplate*>(templates_->GetTemplate(index));
  }
  CTerrainManager& Grid() { return manager_->GetTerrain(); }
  // A flat tile of the slot, every cell showing the textures with its part of a 2 x 2 texture.
  CTerrainTile& MakeTile(int x, int z, int32_t first, int32_t second = 0) {
    EXPECT_TRUE(Grid().CreateTile(x, z));
    CTerrainTile& tile = *Grid().GetTile(x, z);
    for (int cx = 0; cx < CTerrainTile::kCellsPerSide; ++cx) {
      for (int cz = 0; cz < CTerrainTile::kCellsPerSide; ++cz) {
        CTerrainGridCell& cell = Cell(tile, cx, cz);
        cell.SetTextures(first, second);
        cell.Part0 = cell.Part1 = static_cast<uint8_t>((cx % 2) | (cz % 2) << 4);
      }
    }
    return tile;
  }
  static CTerrainGridCell& Cell(CTerrainTile& tile, int cx, int cz) {
    return tile.GridCells[CTerrainTile::CellIndex(cx, cz)];
  }
  static void SetBlend(CTerrainTile& tile, int cx, int cz, uint8_t weight) {
    for (int dx = 0; dx < 2; ++dx)
      for (int dz = 0; dz < 2; ++dz) tile.SetTextureBlend(cx + dx, cz + dz, weight);
  }
  static Data& Built(CTerrainTile& tile) {
    tile.InitTextures();
    return *tile.RenderData;
  }
  // A directional light from the direction, listed in every cell.
  CLightSource& Sun(float x, float y, float z) {
    suns_.push_back(std::make_unique<CLightSource>());
    CLightSource& sun = *suns_.back();
    sun.position = Vector(x, y, z, 0.0f);
    sun.UpdateInGrid();
    return sun;
  }
  // The built-in effect of the index, its count given back.
  static CRenderEffect* BuiltIn(int index) {
    CRenderEffect* effect = gHardwareShaderManager.GetBuiltInEffect(index);
    gHardwareShaderManager.ReleaseEffect(effect);
    return effect;
  }
  // Empties the render queue without drawing.
  static void DropQueue() {
    gNRAFlags |= NRA_NODRAW;
    FlushRenderQueue(-1.0f);
    gNRAFlags = kDefaultNRAFlags;
  }
  static std::vector<CRenderItem*> Queued() {
    std::vector<CRenderItem*> items;
    for (int i = 0; i < GetRenderQueueCount(); ++i) items.push_back(GetRenderQueueItem(i));
    return items;
  }
  // A camera above the middle of the tile of slot (0, 0) looking down at it.
  void LookAtFirstTile(PerspectiveCamera& camera) {
    camera.camPosition = Vector(80.0f, 0.0f, 80.0f, 1.0f);
    camera.camRotation = Vector(-60.0f, 0.0f, 0.0f, 1.0f);
    camera.camZoom = 60.0f;
    camera.renderMode = 11;
    camera.BeginFrame(nullptr);
  }
  static CRgbImage ReadFrame() { return test::ReadBackBuffer(kWidth, kHeight); }
  static std::string Fixtures() { return std::string(ENGINE_FIXTURES_DIR) + "/terrain"; }

  CTempDir dir_;
  std::unique_ptr<CTemplateManager> templates_;
  int32_t grass_ = 0, rock_ = 0, quarters_ = 0;
  std::vector<std::unique_ptr<CLightSource>> suns_;  // each leaves the grid when it goes
};

int Brightness(const Rgba& p) {
  return (p[0] + p[1] + p[2]) / 3;
}

// The four corners (xo, zo) of a cell mapped through the coefficients.
std::vector<std::pair<float, float>> Corners(const float m[6]) {
  std::vector<std::pair<float, float>> out;
  for (const auto& [xo, zo] : {std::pair{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}})
    out.emplace_back(m[0] * xo + m[1] * zo + m[2], m[3] * xo + m[4] * zo + m[5]);
  return out;
}

TEST_F(TerrainRender, APartOfAFourByFourTextureMapsOntoItsSquareInEveryOrientation) {
  const CTerrainTileTemplate& tmpl = Template(quarters_);
  float m[6];
  CTerrainTile::GetTexturePartMapping(1, 2, 0, 0, &tmpl, m);
  auto corners = Corners(m);
  EXPECT_FLOAT_EQ(corners[0].first, 0.25f);
  EXPECT_FLOAT_EQ(corners[0].second, 0.5f);
  EXPECT_FLOAT_EQ(corners[2].first, 0.5f);
  EXPECT_FLOAT_EQ(corners[2].second, 0.75f);
  CTerrainTile::GetTexturePartMapping(1, 2, 0, 1, &tmpl, m);
  EXPECT_FLOAT_EQ(Corners(m)[0].first, 0.5f);
  EXPECT_FLOAT_EQ(Corners(m)[0].second, 0.5f);

  // Every quarter turn, mirrored or not, maps the cell's corners onto the four corners of the part's
  // square, and corner (0, 0) goes where the table puts it.
  struct CCase {
    int rotation, mirror;
    float u00, v00;
  };
  const CCase cases[] = {{0, 0, 0.25f, 0.5f}, {0, 1, 0.5f, 0.5f},   {1, 0, 0.25f, 0.5f}, {1, 1, 0.25f, 0.75f},
                         {2, 0, 0.5f, 0.75f}, {2, 1, 0.25f, 0.75f}, {3, 0, 0.5f, 0.75f}, {3, 1, 0.5f, 0.5f}};
  for (const CCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "rotation " << c.rotation << " mirror " << c.mirror);
    CTerrainTile::GetTexturePartMapping(1, 2, c.rotation, c.mirror, &tmpl, m);
    corners = Corners(m);
    EXPECT_FLOAT_EQ(corners[0].first, c.u00);
    EXPECT_FLOAT_EQ(corners[0].second, c.v00);
    std::vector<std::pair<float, float>> square = {
        {0.25f, 0.5f}, {0.25f, 0.75f}, {0.5f, 0.75f}, {0.5f, 0.5f}};
    for (const auto& corner : corners) {
      auto hit = std::find_if(square.begin(), square.end(), [&](const auto& s) {
        return std::fabs(s.first - corner.first) < 1e-6f && std::fabs(s.second - corner.second) < 1e-6f;
      });
      ASSERT_NE(hit, square.end()) << corner.first << ", " << corner.second;
      square.erase(hit);
    }
  }
  CTerrainTile::GetTexturePartMapping(1, 2, 1, 0, nullptr, m);
  EXPECT_EQ(std::vector<float>(m, m + 6), std::vector<float>(6, 0.0f));
}

TEST_F(TerrainRender, BlendWeightsAndEqualTexturesDecideWhichTexturesABlockDraws) {
  struct CCase {
    const char* name;
    int32_t first, second;
    uint8_t blend;
    int flags;  // extra bits of the cell's Flags
    int32_t drawnFirst, drawnSecond;
    int effect;  // list 1's built-in effect
  };
  const CCase cases[] = {
      {"both weights up to 19: first only", grass_, rock_, 19, 0, grass_, 0, FX_TEXTURE_LIGHTMAP},
      {"a weight of 20 keeps both", grass_, rock_, 20, 0, grass_, rock_, FX_TERRAIN_LIGHTMAP_VERTEX_ALPHA},
      {"235 keeps both", grass_, rock_, 235, 0, grass_, rock_, FX_TERRAIN_LIGHTMAP_VERTEX_ALPHA},
      {"weights from 236: second only", grass_, rock_, 236, 0, rock_, 0, FX_TEXTURE_LIGHTMAP},
      {"equal textures collapse", grass_, grass_, 128, 0, grass_, 0, FX_TEXTURE_LIGHTMAP},
      {"equal textures turned apart stay two", grass_, grass_, 128, 1 << 3, grass_, grass_,
       FX_TERRAIN_LIGHTMAP_VERTEX_ALPHA},
      {"equal textures mirrored apart stay two", grass_, grass_, 128, CTerrainGridCell::kMirror0, grass_,
       grass_, FX_TERRAIN_LIGHTMAP_VERTEX_ALPHA},
      {"no first texture: the second alone", 0, rock_, 128, 0, rock_, 0, FX_TEXTURE_LIGHTMAP},
      {"no texture: the default texture", 0, 0, 128, 0, 0, 0, FX_TEXTURE_LIGHTMAP},
  };
  CTerrainTile& tile = MakeTile(0, 0, grass_);
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.name);
    CTerrainGridCell& cell = Cell(tile, 4, 6);
    cell.SetTextures(c.first, c.second);
    cell.Flags = static_cast<uint16_t>((cell.Flags & ~0x3f) | c.flags);
    cell.Part1 = 0x01;  // the second texture shows column 1 of its 2 x 2 parts
    SetBlend(tile, 4, 6, c.blend);
    const Data& data = Built(tile);
    const bool alone = c.drawnFirst == grass_ && c.drawnSecond == 0;
    ASSERT_EQ(data.batches.size(), alone ? 1u : 2u);
    const CTerrainTileBatch& batch = data.batches.back();
    EXPECT_EQ(batch.texture0, c.drawnFirst);
    EXPECT_EQ(batch.texture1, c.drawnSecond);
    EXPECT_EQ(data.lists[Data::LIST_MAIN].back()->effect, BuiltIn(c.effect));
    if (!alone) {
      ASSERT_EQ(batch.blocks.size(), 1u);
      EXPECT_EQ(batch.triangleCount, 2);
    }
    if (c.first == grass_ && c.drawnFirst == rock_) {
      // The first texture's coordinates come from the cell's second part: u starts at column 1.
      EXPECT_EQ(batch.blocks[0].firstFrom, 1);
      ASSERT_NE(data.vertices->GetData(), nullptr);
      const uint16_t corner = data.indices->GetIndices()[batch.firstTriangle * 3];
      const float* u =
          reinterpret_cast<const float*>(data.vertices->GetData() + corner * data.vertexSize + 24);
      EXPECT_FLOAT_EQ(u[0], 0.5f);
    }
  }
}

TEST_F(TerrainRender, HoleBitsHideTheirOwnTriangleAlongEitherDiagonal) {
  struct CCase {
    uint16_t flags;
    int triangles;
  };
  const CCase cases[] = {{0, 512},
                         {0x0080, 511},
                         {0x0100, 511},
                         {0x0180, 510},
                         {CTerrainGridCell::kFlipDiagonal | 0x0080, 511},
                         {CTerrainGridCell::kFlipDiagonal | 0x0180, 510}};
  CTerrainTile& tile = MakeTile(0, 0, grass_);
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.flags);
    Cell(tile, 7, 9).Flags = c.flags;
    const Data& data = Built(tile);
    EXPECT_EQ(data.GetTriangleCount(), c.triangles);
    EXPECT_EQ(data.wholeTile->count, c.triangles * 3);
  }
  // Bit 7 alone leaves exactly the cell's second triangle: with the diagonal from (cx, cz+1) to
  // (cx+1, cz) it is the one that has the corner (cx+1, cz+1).
  Cell(tile, 7, 9).Flags = 0x0080;
  const Data& data = Built(tile);
  const float* vertices = reinterpret_cast<const float*>(data.vertices->GetData());
  const auto at = [&](uint16_t v) { return vertices + v * data.vertexSize / 4; };
  int cornerTriangles = 0;
  const uint16_t* indices = data.indices->GetIndices();
  for (int t = 0; t < data.GetTriangleCount(); ++t) {
    bool hasFarCorner = false, inCell = true;
    for (int k = 0; k < 3; ++k) {
      const float* p = at(indices[t * 3 + k]);
      inCell = inCell && p[0] >= 70.0f && p[0] <= 80.0f && p[2] >= 90.0f && p[2] <= 100.0f;
      hasFarCorner = hasFarCorner || (p[0] == 80.0f && p[2] == 100.0f);
    }
    if (inCell) cornerTriangles += hasFarCorner ? 1 : 100;
  }
  EXPECT_EQ(cornerTriangles, 1);
}

TEST_F(TerrainRender, AllHolesLogAnErrorAndMakeNoGeometry) {
  CTerrainTile& tile = MakeTile(0, 0, grass_);
  for (CTerrainGridCell& cell : tile.GridCells) cell.Flags |= CTerrainGridCell::kHoleMask;
  const Data& data = Built(tile);
  EXPECT_FALSE(data.HasGeometry());
  EXPECT_EQ(CountContaining("Error! All terrain cells are hidden!"), 1);
  PerspectiveCamera camera(kWidth, kHeight);
  LookAtFirstTile(camera);
  ResetRenderQueue(false);
  EXPECT_TRUE(tile.Render(11));
  EXPECT_EQ(GetRenderQueueCount(), 0);
  EXPECT_EQ(CountContaining("Error! All terrain cells are hidden!"), 1) << "the tile is not built again";
}

TEST_F(TerrainRender, TheDetailStepSetsTheBlockSize) {
  struct CCase {
    int factor;
    bool lowDetail;
    int detail, blocks;
  };
  const CCase cases[] = {{1, false, 1, 256}, {4, false, 4, 16},  {4, true, 8, 4},  {8, true, 8, 4},
                         {100, false, 8, 4}, {0, false, 1, 256}, {3, false, 3, 36}};
  CTerrainTile& tile = MakeTile(0, 0, grass_);
  for (int i = 0; i <= 16; ++i) tile.SetHeight(16, i, 5.0f);
  for (const CCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "factor " << c.factor << (c.lowDetail ? " low detail" : ""));
    scene_->Terrain_degradation_factor = c.factor;
    tile.LowDetail = c.lowDetail ? 1 : 0;
    const Data& data = Built(tile);
    EXPECT_EQ(data.detail, c.detail);
    ASSERT_EQ(data.batches.size(), 1u);
    EXPECT_EQ(static_cast<int>(data.batches[0].blocks.size()), c.blocks);
    EXPECT_EQ(data.GetTriangleCount(), 2 * c.blocks);
    // The blocks reach the far edge, and no further.
    float highest = 0.0f, far = 0.0f;
    for (int v = 0; v < data.vertexCount; ++v) {
      const float* p = reinterpret_cast<const float*>(data.vertices->GetData() + v * data.vertexSize);
      far = std::max(far, p[0]);
      highest = std::max(highest, p[1]);
    }
    EXPECT_FLOAT_EQ(far, 160.0f);
    EXPECT_FLOAT_EQ(highest, 5.0f);
  }
}

TEST_F(TerrainRender, VerticesWithEqualRecordsAreSharedAndCarryTheBlendWeight) {
  // Every cell shows the part of a 16 x 16-part texture under it, so neighbouring cells meet with equal
  // texture coordinates: one vertex per grid position, also with a second texture painted the same way.
  const int32_t fine = AddTileTemplate("Fine", "terrain\\grass.tga", 16, 16);
  const int32_t fineRock = AddTileTemplate("FineRock", "terrain\\rock.tga", 16, 16);
  CTerrainTile& tile = MakeTile(0, 0, fine, fineRock);
  for (int cx = 0; cx < 16; ++cx) {
    for (int cz = 0; cz < 16; ++cz)
      Cell(tile, cx, cz).Part0 = Cell(tile, cx, cz).Part1 = uint8_t(cx | cz << 4);
  }
  tile.SetTextureBlend(3, 4, 200);
  const Data& data = Built(tile);
  EXPECT_EQ(data.vertexCount, CTerrainTile::kVertexCount);
  EXPECT_EQ(data.GetTriangleCount(), 512);
  EXPECT_EQ(data.vertexSize, 52);
  EXPECT_EQ(data.vertices->GetStride(), 52);
  EXPECT_EQ(data.vertices->GetLayout(), 95);
  // Vertex (3, 4): position, normal, both textures' coordinates, lightmap coordinates
  // (ix, iz) (L - 1) / 16 L + 0.5 / L, white with the blend weight as alpha.
  const uint8_t* bytes = data.vertices->GetData();
  int found = 0;
  for (int v = 0; v < data.vertexCount; ++v) {
    const float* f = reinterpret_cast<const float*>(bytes + v * 52);
    if (f[0] != 30.0f || f[2] != 40.0f) continue;
    ++found;
    EXPECT_FLOAT_EQ(f[4], 1.0f) << "flat: the normal is up";
    EXPECT_FLOAT_EQ(f[6], 3.0f / 16.0f);
    EXPECT_FLOAT_EQ(f[7], 4.0f / 16.0f);
    EXPECT_FLOAT_EQ(f[8], 3.0f * 127.0f / (16.0f * 128.0f) + 0.5f / 128.0f);
    EXPECT_FLOAT_EQ(f[9], 4.0f * 127.0f / (16.0f * 128.0f) + 0.5f / 128.0f);
    EXPECT_FLOAT_EQ(f[10], 3.0f / 16.0f);
    EXPECT_FLOAT_EQ(f[11], 4.0f / 16.0f);
    EXPECT_EQ(bytes[v * 52 + 48], 255);
    EXPECT_EQ(bytes[v * 52 + 51], 200);
  }
  EXPECT_EQ(found, 1);

  // Where the second texture's parts do not continue (part 0 everywhere), the cells around a position
  // make different records: no two cells share a vertex.
  for (CTerrainGridCell& cell : tile.GridCells) cell.Part1 = 0;
  const Data& split = Built(tile);
  EXPECT_EQ(split.vertexCount, 256 * 4);
  EXPECT_EQ(split.GetTriangleCount(), 512);
}

// A material effect that asks for tangents and the specular source and draws nothing.
class CTangentEffect final : public CRenderEffect {
 public:
  CTangentEffect() : CRenderEffect("TerrainTangents") {}
  bool UsesTangents() const override { return true; }
  bool UsesSpecularSource() const override { return true; }
  bool BeginPass(CRenderItem&, int) override { return false; }
  void EndPass(CRenderItem&) override {}
};

TEST_F(TerrainRender, AMaterialThatAsksForTangentsWidensTheVerticesAndGetsTheSpecularSource) {
  if (!gHardwareShaderManager.PixelShadersEnabled()) GTEST_SKIP() << "no fragment profile";
  CRenderEffect* effect =
      gHardwareShaderManager.RegisterEffect("TerrainTangents", std::make_unique<CTangentEffect>());
  ASSERT_NE(effect, nullptr);
  Template(grass_).Dual_texture_shader.SetShader(effect);
  Template(grass_).Dual_texture_shader.block.values[0] = 0.75f;
  CTerrainTile& tile = MakeTile(0, 0, grass_, rock_);
  Cell(tile, 15, 15).SetTextures(rock_, 0);
  Data& data = Built(tile);
  ASSERT_EQ(data.batches.size(), 2u);
  EXPECT_TRUE(data.batches[0].needsTangents);
  EXPECT_FALSE(data.batches[1].needsTangents) << "the rock has no material";
  EXPECT_TRUE(tile.NeedsSpecularSource);
  EXPECT_EQ(data.vertexSize, 76);
  EXPECT_EQ(data.vertices->GetLayout(), 95 | VB_TANGENTS);
  EXPECT_EQ(data.lists[Data::LIST_MAIN][0]->effect, effect);
  EXPECT_FLOAT_EQ(data.lists[Data::LIST_MAIN][0]->params.values[0], 0.75f) << "the material's values";
  EXPECT_GT(data.lists[Data::LIST_MAIN][0]->params.textureNames[0], 0);
  EXPECT_EQ(data.lists[Data::LIST_MAIN][1]->effect, BuiltIn(FX_TEXTURE_LIGHTMAP));
  // Flat ground: along x (1, 0, 0), along z turned over to (0, 0, -1) so that the frame is right-handed.
  const float* t = reinterpret_cast<const float*>(data.vertices->GetData() + 52);
  EXPECT_EQ(std::vector<float>(t, t + 6), (std::vector<float>{1, 0, 0, 0, 0, -1}));

  // Without the objects' material effects the built-in effects draw, with 52-byte vertices.
  rendering_->Enable_shaders_in_objects = 0;
  const Data& plain = Built(tile);
  EXPECT_EQ(plain.vertexSize, 52);
  EXPECT_FALSE(tile.NeedsSpecularSource);
  EXPECT_EQ(plain.lists[Data::LIST_MAIN][0]->effect, BuiltIn(FX_TERRAIN_LIGHTMAP_VERTEX_ALPHA));
}

TEST_F(TerrainRender, TheGameBuildsOnlyTheMainItemsAndDropsTheLocalCopies) {
  struct CCase {
    int mode;
    bool editor;
  };
  for (const CCase& c : {CCase{ENGINE_LOCAL_GAME, false}, CCase{ENGINE_LOCAL_EDITOR, true}}) {
    SCOPED_TRACE(c.mode);
    gEngineMode = c.mode;
    CTerrainTile& tile = MakeTile(1, 0, grass_, rock_);
    Cell(tile, 15, 15).SetTextures(rock_, 0);
    const Data& data = Built(tile);
    ASSERT_EQ(data.batches.size(), 2u);
    EXPECT_EQ(data.lists[Data::LIST_MAIN].size(), 2u);
    const size_t editorItems = c.editor ? 2u : 0u;
    for (int list : {Data::LIST_CONSTANT, Data::LIST_LIT, Data::LIST_UNTEXTURED})
      EXPECT_EQ(data.lists[list].size(), editorItems) << list;
    EXPECT_EQ(data.wireItem != nullptr, c.editor);
    EXPECT_EQ(data.lightmapItem != nullptr, c.editor);
    if (gGLCaps.vertexBufferObject) {
      EXPECT_EQ(data.vertices->GetData() == nullptr, !c.editor);
      EXPECT_EQ(data.indices->GetIndices() == nullptr, !c.editor);
    }
    if (c.editor) {
      // Pass 3 in constant colour, pass 4 lit, pass 1 untextured, for two textures and for one.
      EXPECT_EQ(data.lists[Data::LIST_CONSTANT][0]->effect, BuiltIn(FX_TERRAIN_VERTEX_ALPHA));
      EXPECT_EQ(data.lists[Data::LIST_CONSTANT][1]->effect, BuiltIn(FX_TEXTURE_CONSTANT_COLOR));
      EXPECT_EQ(data.lists[Data::LIST_LIT][0]->effect, BuiltIn(FX_TERRAIN_LIGHT_VERTEX_ALPHA));
      EXPECT_EQ(data.lists[Data::LIST_LIT][1]->effect, BuiltIn(FX_TEXTURE_LIGHT));
      EXPECT_EQ(data.lists[Data::LIST_UNTEXTURED][0]->effect, BuiltIn(FX_NO_TEXTURE_LIGHT));
      EXPECT_EQ(data.lists[Data::LIST_CONSTANT][0]->params.textureNames[1],
                data.lists[Data::LIST_MAIN][0]->params.textureNames[2])
          << "the second texture follows the first";
      EXPECT_EQ(data.wireItem->effect, BuiltIn(FX_NO_TEXTURE_CONSTANT_COLOR));
      EXPECT_EQ(data.wireItem->primitives->count, 256 * 10);
      EXPECT_EQ(data.lightmapItem->effect, BuiltIn(FX_LIGHTMAP_ONLY));
      EXPECT_EQ(data.lightmapItem->primitives->count, 512 * 3);
      EXPECT_EQ(data.lightmapItem->params.textureNames[1],
                static_cast<int32_t>(gTextureManager->GetGLName(0)))
          << "the default texture until the tile has a lightmap";
    }
    Grid().DeleteTile(1, 0);
  }
}

TEST_F(TerrainRender, EachPassQueuesItsItemsWithTheTilesLights) {
  gEngineMode = ENGINE_LOCAL_EDITOR;
  scene_->Scene_ambient_color = Vector(0.3f, 0.2f, 0.1f, 1.0f);
  CTerrainTile& tile = MakeTile(0, 0, grass_);
  CLightSource& sun = Sun(0.3f, 1.0f, 0.2f);
  const Data& data = Built(tile);
  PerspectiveCamera camera(kWidth, kHeight);
  LookAtFirstTile(camera);
  struct CCase {
    int32_t pass;
    const CRenderItem* item;  // the one item queued; null for none
    bool lit;                 // with the sun, and the scene's ambient colour (else black)
    bool sceneAmbient;
  };
  const CCase cases[] = {
      {0, data.wireItem.get(), false, false},
      {2, data.wireItem.get(), false, false},
      {1, data.lists[Data::LIST_UNTEXTURED][0].get(), true, true},
      {3, data.lists[Data::LIST_CONSTANT][0].get(), false, false},
      {4, data.lists[Data::LIST_LIT][0].get(), true, true},
      {6, data.lightmapItem.get(), false, false},
      {11, data.lists[Data::LIST_MAIN][0].get(), true, false},
      {21, data.lists[Data::LIST_MAIN][0].get(), true, false},
      {14, nullptr, false, false},
  };
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.pass);
    gCurrentLightSet = CGLLightCache();
    DropQueue();
    ResetRenderQueue(false);
    EXPECT_TRUE(tile.Render(c.pass));
    EXPECT_EQ(Queued(), c.item ? std::vector<CRenderItem*>{const_cast<CRenderItem*>(c.item)}
                               : std::vector<CRenderItem*>{});
    if (!c.item || !c.lit) continue;
    EXPECT_EQ(c.item->lights.GetCount(), 1);
    EXPECT_EQ(c.item->lights.GetPending(0), &sun);
    const Vector ambient = c.item->lights.GetAmbient();
    EXPECT_FLOAT_EQ(ambient.x, c.sceneAmbient ? 0.3f : 0.0f);
    EXPECT_FLOAT_EQ(ambient.z, c.sceneAmbient ? 0.1f : 0.0f);
  }
  // The wireframe: the Rendering colour with the height colours, or the flag colour of a tile that is
  // not walkable.
  ResetRenderQueue(false);
  tile.Render(0);
  EXPECT_TRUE(data.wireItem->flags & RI_VERTEX_COLOURS);
  EXPECT_FLOAT_EQ(data.wireItem->ConstantColour()[2], 0.9f);
  tile.Walkable = 0;
  tile.Render(0);
  EXPECT_FALSE(data.wireItem->flags & RI_VERTEX_COLOURS);
  EXPECT_EQ(std::vector<float>(data.wireItem->ConstantColour(), data.wireItem->ConstantColour() + 4),
            (std::vector<float>{0, 1, 0, 1}));
  // A tile behind the camera is culled.
  MakeTile(0, 5, grass_);
  EXPECT_FALSE(Grid().GetTile(0, 5)->Render(11));
  EXPECT_EQ(Grid().GetTile(0, 5)->RenderData, nullptr) << "a culled tile is not built";
}

TEST_F(TerrainRender, TheGamePassRegistersTheTileAsAShadowReceiverOverItsWholeGeometry) {
  CTerrainTile& tile = MakeTile(0, 0, grass_, rock_);
  Cell(tile, 15, 15).SetTextures(rock_, 0);
  tile.SetHeight(4, 4, 12.0f);
  PerspectiveCamera camera(kWidth, kHeight);
  LookAtFirstTile(camera);
  ResetRenderQueue(false);
  ASSERT_TRUE(tile.Render(11));
  EXPECT_EQ(gProjectedShadowManager.GetFrameReceiverCount(), 1);
  const Data& data = *tile.RenderData;
  ASSERT_EQ(data.GetShadowItemCount(), 1);
  const CRenderItem* receiving = data.GetShadowItem(0).item;
  EXPECT_EQ(receiving->primitives->count, 512 * 3);
  EXPECT_EQ(receiving->vertexBuffer, data.vertices.get());
  EXPECT_TRUE(data.IsTerrainTile());
  const CBoundingBox box = data.GetShadowReceiverBox();
  EXPECT_FLOAT_EQ(box.min.x, -10.0f);
  EXPECT_FLOAT_EQ(box.max.y, 13.0f);
  // The editor's pass 4 is no receiver.
  ResetRenderQueue(false);
  tile.Render(4);
  EXPECT_EQ(gProjectedShadowManager.GetFrameReceiverCount(), 0);
}

TEST_F(TerrainRender, TheTileLightsAreThoseOfItsCellAtTheCentreOfTheTileBox) {
  CTerrainTile& tile = MakeTile(2, 2, grass_);
  Grid().UpdateTileBounds(2, 2);
  // Two specular point lights over the tile, the nearer one to the tile box's centre (400, 0, 400)
  // stronger; one far away is in other cells.
  CLightSource near, far, elsewhere;
  for (CLightSource* light : {&near, &far, &elsewhere}) {
    light->SetRange(10.0f, 200.0f);
    light->specularSource = 1;
    light->dynamic = 1;
  }
  near.position = Vector(410.0f, 20.0f, 400.0f, 1.0f);
  far.position = Vector(350.0f, 20.0f, 350.0f, 1.0f);
  elsewhere.position = Vector(2000.0f, 20.0f, 2000.0f, 1.0f);
  near.SetCurrentColor(Vector(1.0f, 0.5f, 0.25f, 1.0f));
  far.dynamic = 0;
  for (CLightSource* light : {&far, &near, &elsewhere}) light->UpdateInGrid();

  CObjectLightList all;
  all.SelectTileLights(*tile.Cell);
  ASSERT_EQ(all.GetCount(), 2);
  EXPECT_EQ(all.GetEntry(0).light, &near);
  EXPECT_EQ(all.GetEntry(1).light, &far);
  CObjectLightList dynamic;
  dynamic.SelectTileDynamicLights(*tile.Cell);
  ASSERT_EQ(dynamic.GetCount(), 1);
  EXPECT_EQ(dynamic.GetEntry(0).light, &near);

  ComputeTileSpecularSource(*tile.Cell);
  const CSpecularSource& s = gCurrentLightSet.SpecularSource();
  EXPECT_FLOAT_EQ(s.position.x, 410.0f);
  EXPECT_FLOAT_EQ(s.colour.y, 0.5f);
  EXPECT_FLOAT_EQ(s.attenuation[0], near.constantAttenuation);
  near.specularSource = far.specularSource = 0;
  ComputeTileSpecularSource(*tile.Cell);
  EXPECT_FLOAT_EQ(gCurrentLightSet.SpecularSource().position.x, 0.0f) << "no specular light: zeros";
}

TEST_F(TerrainRender, TheRenderingRebuildBuildsTheTerrainOfTheSceneAgain) {
  InstallRendererHooks();
  InstallSceneHooks();
  CTerrainTile& tile = MakeTile(0, 0, grass_);
  tile.InitTextures();
  tile.SetHeight(3, 3, 4.0f);
  ASSERT_FALSE(tile.RenderDataValid);
  rendering_->Rebuild();
  EXPECT_TRUE(tile.RenderDataValid);
  ASSERT_NE(tile.RenderData, nullptr);
  EXPECT_EQ(tile.RenderData->GetTriangleCount(), 512);
  RemoveSceneHooks();
  RemoveRendererHooks();
  EXPECT_EQ(GetTerrainTexturesStep(), nullptr);
}

TEST_F(TerrainRender, TheWireframeColoursHeightsFromTheLowerThroughTheMiddleToTheUpperColour) {
  // Heights -200 to 300 by default: lower (0.2, 0.4, 0.2), middle (0.8, 0.8, 0), upper (0.7, 0, 0).
  struct CCase {
    float height;
    int rgba[4];
  };
  const CCase cases[] = {{-500.0f, {51, 102, 51, 255}}, {-200.0f, {51, 102, 51, 255}},
                         {-75.0f, {127, 153, 25, 255}}, {50.0f, {204, 204, 0, 255}},
                         {175.0f, {191, 102, 0, 255}},  {300.0f, {178, 0, 0, 255}},
                         {1000.0f, {178, 0, 0, 255}}};
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.height);
    const uint32_t packed = CTerrainTile::GetHeightColour(c.height);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(static_cast<int>(packed >> (8 * k) & 0xff), c.rgba[k], 1) << k;
  }
  // The wireframe's vertices carry the colours only while multicolour is on.
  CTerrainTile& tile = MakeTile(0, 0, grass_);
  tile.SetHeight(0, 0, 300.0f);
  EXPECT_EQ(Built(tile).wireVertices->GetLayout(), VB_POSITION | VB_COLOR);
  const uint8_t* first = Built(tile).wireVertices->GetData() + 12;
  EXPECT_EQ(std::vector<int>(first, first + 4), (std::vector<int>{178, 0, 0, 255}));
  rendering_->Multicolor_terrain_wireframe = 0;
  EXPECT_EQ(Built(tile).wireVertices->GetLayout(), VB_POSITION);
}

// A box mesh from (-h, 0, -h) to (h, top, h) in one material.
void MakeBox(CMeshData& mesh, float h, float top) {
  mesh.AllocateVertices(8, false, false);
  for (int v = 0; v < 8; ++v) {
    const float x = (v & 1) ? h : -h, y = (v & 2) ? top : 0.0f, z = (v & 4) ? h : -h;
    mesh.vertices[static_cast<size_t>(v)] = {x, y, z, 0, 1, 0, 0, 0};
  }
  const uint16_t faces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                 {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
  for (const auto& f : faces) mesh.triangles.push_back({{f[0], f[1], f[2]}});
  mesh.boundingBox = CBoundingBox(CVector3(-h, 0, -h), CVector3(h, top, h));
  CMeshMaterial material;
  material.shaderName = "#NoTextureLight";
  material.effect = gHardwareShaderManager.FindEffect(material.shaderName.c_str(), true);
  material.endTriangle = 12;
  material.enabledMode = 1;
  material.twoSided = 1;
  mesh.materials.push_back(material);
}

TEST_F(TerrainRender, ABoxUnderALowSunCastsItsProjectedShadowOntoTheTile) {
  // A white tile, a 10-unit box standing on its middle and a sun low in the +x sky that casts shadows:
  // the shadow falls towards -x.
  ASSERT_TRUE(WriteTga24((dir_ / "terrain" / "white.tga").string(),
                         CRgbImage{8, 8, std::vector<uint8_t>(8 * 8 * 3, 255)}));
  const int32_t white = AddTileTemplate("White", "terrain\\white.tga", 1, 1);
  CTerrainTile& tile = MakeTile(0, 0, white);
  CLightSource& sun = Sun(0.8f, 0.6f, 0.0f);
  sun.castsDynamicShadows = 1;
  CAnimationBuffer animationBuffer(4096);
  gAnimationBuffer = &animationBuffer;
  CMeshTemplate box(17, "Box", "Templates\\Box.tmpdata");
  box.SetDefaults();
  box.Dynamic_shadow = 1;
  MakeBox(box.GetMesh(), 5.0f, 10.0f);
  box.PrepareData();
  auto* caster = static_cast<CMeshObject*>(manager_->AddObject(new CMeshObject(), nullptr));
  caster->SetTemplate(&box);
  caster->SetPosition(80.0f, 0.0f, 80.0f);
  caster->UpdateSectorPlacement();

  // Looking down from 150 above the box, z towards the bottom of the window.
  glViewport(0, 0, kWidth, kHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(60.0, static_cast<double>(kWidth) / kHeight, 1.0, 1000.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(80, 150, 80, 80, 0, 80, 0, 0, -1);
  Matrix view;
  glGetFloatv(GL_MODELVIEW_MATRIX, &view.m[0][0]);
  gRenderingViewMatrix = &view;
  const auto frame = [&] {
    ++gGame.CurrentFrame;
    Clear(0, 0, 0, 1);
    ResetRenderQueue(false);
    EXPECT_TRUE(tile.Render(21));
    caster->Render(21, 0, 0);
    FlushRenderQueue(-1.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(&view.m[0][0]);
  };
  frame();
  const CTerrainTileRenderData& data = *tile.RenderData;
  EXPECT_EQ(data.receiver.lastResult, 1) << "the caster's volume reaches the tile";
  EXPECT_GT(gProjectedShadowManager.GetFrameTriangleCount(), 512);
  const int lit = Brightness(At(100, 0, 80));
  EXPECT_GT(lit, 100);
  for (double x : {72.0, 66.0}) EXPECT_LT(Brightness(At(x, 0, 80)), lit - 30) << "shadowed at x = " << x;
  EXPECT_EQ(Brightness(At(80, 0, 100)), lit) << "beside the shadow";

  gRenderingViewMatrix = nullptr;
  gProjectedShadowManager.BeginFrame();
  Delete(caster);
  gAnimationBuffer = nullptr;
}

// A scene of one sector: the scene pass gathers what it draws through the sector that holds the eye. The
// draw filter's terrain bit (the scripts' DISABLE_TERRAIN, 0x80) takes the tile out of the picture and
// leaves the box; the meshes' bit (DISABLE_MESHES, 8) takes the box and leaves the tile.
TEST_F(TerrainRender, InASectorTheTerrainBitHidesTheTileAndTheMeshesBitTheBox) {
  CSceneMainFeel feel(FEEL_SCOPE_SCENE, nullptr);
  feel.Scene_ambient_color = feel.No_lightmap_ambient_color = Vector(0.3f, 0.3f, 0.3f, 1.0f);
  gActiveSceneFeel = &feel;
  CTerrainTile& tile = MakeTile(0, 0, grass_);
  Grid().UpdateTileBounds(0, 0);
  CLightSource& sun = Sun(0.3f, 1.0f, 0.2f);
  sun.affectsCharacters = 1;
  sun.UpdateInGrid();
  CAnimationBuffer animationBuffer(4096);
  gAnimationBuffer = &animationBuffer;
  CMeshTemplate box(17, "Box", "Templates\\Box.tmpdata");
  box.SetDefaults();
  MakeBox(box.GetMesh(), 12.0f, 24.0f);
  box.PrepareData();
  auto* crate = static_cast<CMeshObject*>(manager_->AddObject(new CMeshObject(), nullptr));
  crate->SetTemplate(&box);
  crate->SetPosition(80.0f, 0.0f, 80.0f);
  crate->UpdateSectorPlacement();
  // The sector's box over the whole tile and up to the eye (80, 194, 192).
  auto* room = static_cast<CTestBoxObject*>(manager_->AddObject(new CTestBoxObject(), nullptr));
  room->Sector_box = 1;
  room->Size = Vector(160.0f, 250.0f, 260.0f, 1.0f);
  room->UpdateProperties();
  room->SetPosition(CVector3(80.0f, 125.0f, 100.0f));
  manager_->CompileSectors(true);
  ASSERT_NE(manager_->GetSectorChain(), nullptr);
  PerspectiveCamera camera(kWidth, kHeight);
  LookAtFirstTile(camera);
  CVector3 eye;
  camera.GetEyePosition(eye);
  ASSERT_EQ(manager_->GetSectorChain()->FindSectorAtPoint(eye), room->sector);

  const auto grassy = [](const Rgba& p) { return p[1] > p[0] + 15 && p[1] > p[2] + 15; };
  const struct {
    const char* reference;
    int32_t filter;
    bool tile, box;
  } cases[] = {{"sector_tile_and_box", 0, true, true},
               {"sector_without_terrain", DISABLE_TERRAIN, false, true},
               {"sector_without_meshes", DISABLE_MESHES, true, false}};
  static_assert(DISABLE_TERRAIN == 0x80 && DISABLE_MESHES == 8);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    gGame.drawFilter = c.filter;
    ++gGame.CurrentFrame;
    camera.BeginFrame(nullptr);
    ResetRenderQueue(false);
    manager_->RenderScene(11, kTerrainTiles);
    FlushRenderQueue(-1.0f);
    const CRgbImage frame = ReadFrame();
    ExpectMatchesReference(Fixtures(), c.reference, frame);
    // The grass near the edge of the view, the box in its middle.
    EXPECT_EQ(grassy(Pixel(kWidth / 2, 20)), c.tile);
    const Rgba middle = Pixel(kWidth / 2, kHeight / 2);
    EXPECT_EQ(!grassy(middle) && middle[0] + middle[1] + middle[2] > 60, c.box);
  }
  gGame.drawFilter = 0;
  gActiveSceneFeel = nullptr;
  Delete(crate);
  gAnimationBuffer = nullptr;
}

// The demo's pond water (data/templates/props/pond.tmpdata with its mesh and texture) 2 units above a
// tile of white and black squares, looked down on under a sun. The water is queued before the tile, yet
// the translucent pass draws it after: through it the white squares stay clearly lighter than the black
// ones, and the water tints both blue.
TEST_F(TerrainRender, ThePondsWaterIsDrawnOverTheGroundWhichShowsThroughIt) {
  // The shipped files in folders of the test's own: the template writes its mesh cache beside them, and
  // the test's folder is the one the textures are found in.
  const std::filesystem::path data = std::filesystem::path(ENGINE_SOURCE_DIR) / "data";
  CTempDir templates;
  std::filesystem::create_directories(templates / "props");
  for (const char* file : {"pond.tmpdata", "pond.mesh"})
    std::filesystem::copy_file(data / "templates/props" / file, templates / "props" / file);
  ASSERT_TRUE(fs_.MountDirectory("templates", templates.Folder().c_str()));
  std::filesystem::create_directories(dir_ / "Characters/props");
  std::filesystem::copy_file(data / "textures/Characters/props/water.tga",
                             dir_ / "Characters/props/water.tga");
  const uint8_t white[3] = {255, 255, 255}, black[3] = {0, 0, 0};
  ASSERT_TRUE(WriteTga24((dir_ / "terrain" / "squares.tga").string(), Pattern(white, black, false)));
  CTerrainTile& tile = MakeTile(0, 0, AddTileTemplate("Squares", "terrain\\squares.tga", 1, 1));
  // The tile under a sun, the water lit by the scene's ambient colour.
  Sun(0.3f, 1.0f, 0.2f);
  scene_->Scene_ambient_color = Vector(0.8f, 0.8f, 0.8f, 1.0f);
  CMeshTemplate pond(17, "Pond", "Templates\\props\\pond.tmpdata");
  pond.SetDefaults();
  pond.ReadData();
  pond.PrepareData();
  ASSERT_TRUE(pond.IsLoaded());
  ASSERT_EQ(pond.GetRenderItemCount(), 1);
  auto* water = static_cast<CMeshObject*>(manager_->AddObject(new CMeshObject(), nullptr));
  water->SetTemplate(&pond);
  water->SetPosition(80.0f, 2.0f, 80.0f);
  water->UpdateSectorPlacement();

  // Looking down from 100 above the water's middle, z towards the bottom of the window.
  glViewport(0, 0, kWidth, kHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(60.0, static_cast<double>(kWidth) / kHeight, 1.0, 1000.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(80, 100, 80, 80, 0, 80, 0, 0, -1);
  Matrix view;
  glGetFloatv(GL_MODELVIEW_MATRIX, &view.m[0][0]);
  gRenderingViewMatrix = &view;
  // The pixels of a grid of points on the water's surface (it spans 56 to 104 in x and z), in one frame.
  const auto frame = [&](bool withWater) {
    ++gGame.CurrentFrame;
    Clear(0, 0, 0, 1);
    ResetRenderQueue(false);
    if (withWater) water->Render(11, 0, 0);
    EXPECT_TRUE(tile.Render(21));
    FlushRenderQueue(-1.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(&view.m[0][0]);
    std::vector<Rgba> pixels;
    for (double x = 60.0; x <= 100.0; x += 1.0)
      for (double z = 60.0; z <= 100.0; z += 1.0) pixels.push_back(At(x, 2.0, z));
    return pixels;
  };
  const std::vector<Rgba> ground = frame(false);
  const std::vector<Rgba> covered = frame(true);
  // Beside the water the ground is as it was.
  const Rgba bank = At(40.0, 0.0, 80.0);
  frame(false);
  EXPECT_EQ(At(40.0, 0.0, 80.0), bank);

  double light = 0, dark = 0;
  int lights = 0, darks = 0;
  int tinted = 0;
  for (size_t i = 0; i < ground.size(); ++i) {
    const int under = Brightness(ground[i]);
    if (under > 150) light += Brightness(covered[i]), ++lights;
    if (under < 40) dark += Brightness(covered[i]), ++darks;
    tinted += covered[i][2] > covered[i][0] + 30 ? 1 : 0;
  }
  ASSERT_GT(lights, 100);
  ASSERT_GT(darks, 100);
  light /= lights;
  dark /= darks;
  EXPECT_GT(light - dark, 50.0) << "the squares under the water: light " << light << ", dark " << dark;
  EXPECT_LT(light, 200.0) << "the water is not drawn over the white squares";
  EXPECT_GT(tinted, static_cast<int>(ground.size()) * 9 / 10) << "not tinted by the water";

  gRenderingViewMatrix = nullptr;
  Delete(water);
}

// Rolling hills over the four tiles of slots (0, 0) to (1, 1), the same heights on the shared edges.
void MakeHills(CTerrainManager& grid) {
  for (int tx = 0; tx < 2; ++tx) {
    for (int tz = 0; tz < 2; ++tz) {
      CTerrainTile& tile = *grid.GetTile(tx, tz);
      for (int ix = 0; ix <= 16; ++ix) {
        for (int iz = 0; iz <= 16; ++iz) {
          const float x = 160.0f * tx + 10.0f * ix, z = 160.0f * tz + 10.0f * iz;
          tile.SetHeight(ix, iz, 30.0f * std::sin(x / 45.0f) * std::cos(z / 60.0f) + 0.06f * x);
        }
      }
      grid.UpdateTileBounds(tx, tz);
    }
  }
}

TEST_F(TerrainRender, LitTexturedHillsOfFourTilesMatchTheirPictures) {
  struct CCase {
    const char* reference;
    bool blended;
  };
  PerspectiveCamera camera(kWidth, kHeight);
  camera.camPosition = Vector(160.0f, 0.0f, 160.0f, 1.0f);
  camera.camRotation = Vector(-35.0f, 30.0f, 0.0f, 1.0f);
  camera.camZoom = 95.0f;
  camera.renderMode = 11;
  // The eye stands over slot (1, 2): a window of two slots around it holds all four tiles.
  CSceneMainFeel feel(FEEL_SCOPE_SCENE, nullptr);
  feel.Visible_terrain_size = 2;
  gActiveSceneFeel = &feel;
  for (const CCase& c : {CCase{"hills_one_texture", false}, CCase{"hills_two_textures", true}}) {
    SCOPED_TRACE(c.reference);
    for (int tx = 0; tx < 2; ++tx) {
      for (int tz = 0; tz < 2; ++tz) {
        CTerrainTile& tile = MakeTile(tx, tz, grass_, c.blended ? rock_ : 0);
        if (!c.blended) continue;
        // The rock shows along a band across the tiles, fading into the grass at its sides.
        for (int ix = 0; ix <= 16; ++ix) {
          for (int iz = 0; iz <= 16; ++iz) {
            const float x = 160.0f * tx + 10.0f * ix, z = 160.0f * tz + 10.0f * iz;
            const float f = std::clamp(1.5f - std::fabs(x - z - 40.0f) / 50.0f, 0.0f, 1.0f);
            tile.SetTextureBlend(ix, iz, static_cast<uint8_t>(255.0f * f));
          }
        }
      }
    }
    MakeHills(Grid());
    if (suns_.empty()) Sun(0.7f, 0.45f, 0.3f);

    camera.BeginFrame(nullptr);
    ResetRenderQueue(false);
    manager_->RenderScene(11, kTerrainTiles);
    if (!c.blended) {
      EXPECT_EQ(GetRenderQueueCount(), 4) << "one item per tile";
    }
    FlushRenderQueue(-1.0f);
    ExpectMatchesReference(Fixtures(), c.reference, ReadFrame());
    Grid().DeleteAllTiles();
  }
  // Pass 11 draws only the window around the eye's slot.
  feel.Visible_terrain_size = 1;
  MakeTile(0, 0, grass_);
  MakeTile(0, 1, grass_);
  DropQueue();
  ResetRenderQueue(false);
  manager_->RenderScene(11, kTerrainTiles);
  EXPECT_EQ(GetRenderQueueCount(), 1) << "only tile (0, 1) lies within one slot of (1, 2)";
  // Without flag bit 0 the scene pass draws no tiles.
  DropQueue();
  ResetRenderQueue(false);
  manager_->RenderScene(11, 0);
  EXPECT_EQ(GetRenderQueueCount(), 0);
  gActiveSceneFeel = nullptr;
}

}  // namespace
}  // namespace test
