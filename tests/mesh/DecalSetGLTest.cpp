// Decal sets on a GL context (SDL's offscreen video, Mesa llvmpipe) with the demo data's hit-mark
// texture: a mark on a white mesh wall that stays, fades and goes (A = 10 s, B = 5 s), the setting that
// switches decals off, the fade-in, removal from the front, the group's index limit, the shared group and
// draw call, the atlas cell, the excluded owners and the projection onto the terrain grid with its holes.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/settings/GlobalFeel.h"
#include "game/Game.h"
#include "math/RuntimeRandom.h"
#include "mesh/DecalSet.h"
#include "mesh/MeshData.h"
#include "mesh/MeshLayer.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshRenderItem.h"
#include "mesh/MeshTemplate.h"
#include "properties/PropertyRegistry.h"
#include "render/buffers/AnimationBuffer.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/gl/RenderQueue.h"
#include "scene/TerrainManager.h"
#include "tests/render/shadows/ShadowFixture.h"
#include "tests/support/BackBuffer.h"
#include "tests/support/ReferenceImage.h"
#include "world/WorldLayer.h"
#include "world/terrain/TerrainTile.h"

namespace test {
namespace {

constexpr const char* kMark = "decals\\hitmark.tga";
constexpr int64_t kFrequency = 1000;

CGameTime Time(double seconds) {
  return CGameTime(static_cast<int64_t>(seconds * kFrequency));
}

// A 2 x 2 wall in the xy plane facing +z, in one white material that stops bullets.
void MakeWall(CMeshData& mesh) {
  mesh.AllocateVertices(4, false, false);
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int v = 0; v < 4; ++v)
    mesh.vertices[static_cast<size_t>(v)] = {corners[v][0], corners[v][1], 0, 0, 0, 1, 0, 0};
  mesh.triangles.push_back({{0, 1, 2}});
  mesh.triangles.push_back({{0, 2, 3}});
  mesh.boundingBox = CBoundingBox(CVector3(-1, -1, 0), CVector3(1, 1, 0));
  CMeshMaterial material;
  material.textureName = "white.tga";
  material.shaderName = "#Texture&ConstantColor";
  material.effect = gHardwareShaderManager.FindEffect(material.shaderName.c_str(), true);
  material.endTriangle = 2;
  material.enabledMode = 1;
  material.obstacle = 1;
  mesh.materials.push_back(material);
}

int Brightness(const Rgba& p) {
  return (p[0] + p[1] + p[2]) / 3;
}

class DecalSetGL : public ShadowFixture {
 protected:
  void SetUp() override {
    ShadowFixture::SetUp();
    if (HasFatalFailure()) return;
    RegisterMeshLayer();
    RegisterWorldLayer();
    InitPropertyLists();
    savedFrequency_ = gCounterFrequency;
    gCounterFrequency = kFrequency;
    gCounterFrequencyD = static_cast<double>(kFrequency);
    globals_ = std::make_unique<CGlobalFeel>(FEEL_SCOPE_LOCAL, nullptr);
    globals_->Hit_mark_start_blend_time = 10.0f;
    globals_->Hit_mark_blend_time = 5.0f;
    gGlobalFeel = globals_.get();
    gGame.CurrentFrame = 1;
    gGame.CurrentFrameTime = Time(0);
    gAnimationBuffer = &animationBuffer_;
    animationBuffer_.Reset();
    RuntimeSrand(1);
    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    const uint8_t texels[16] = {255, 255, 255, 255, 255, 255, 255, 255,
                                255, 255, 255, 255, 255, 255, 255, 255};
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glBindTexture(GL_TEXTURE_2D, 0);
    tmpl_ = std::make_unique<CMeshTemplate>(17, "Wall", "Templates\\wall.tmpdata");
    tmpl_->SetDefaults();
    MakeWall(tmpl_->GetMesh());
    tmpl_->PrepareData();
    for (int i = 0; i < tmpl_->GetRenderItemCount(); ++i)
      tmpl_->GetRenderItem(i)->params.textureNames[0] = static_cast<int32_t>(white_);
    wall_ = static_cast<CMeshObject*>(manager_->AddObject(new CMeshObject(), nullptr));
    wall_->SetTemplate(tmpl_.get());
    wall_->SetPosition(0, 0, 0);
  }
  void TearDown() override {
    if (wall_) manager_->DeleteObject(wall_);
    wall_ = nullptr;
    manager_->GetTerrain().DeleteAllTiles();
    tmpl_.reset();
    gAnimationBuffer = nullptr;
    if (white_) glDeleteTextures(1, &white_);
    gGlobalFeel = nullptr;
    globals_.reset();
    gGame.CurrentFrame = 0;
    gGame.CurrentFrameTime = CGameTime();
    gCounterFrequency = savedFrequency_;
    gCounterFrequencyD = static_cast<double>(savedFrequency_);
    ShadowFixture::TearDown();
  }

  CDecalSet& Decals() { return wall_->GetDecalSet(); }
  // A shot straight at the wall's front, at the point.
  void Shoot(float x, float y, float size = 1.0f, int columns = 1, int rows = 1, float fadeIn = 0.0f) {
    Decals().AddDecal(wall_, CVector3(x, y, 0), CVector3(0, 0, 1), CVector3(0, 0, -1), size, kMark, columns,
                      rows, fadeIn);
  }
  // The wall before a 60-degree camera 3 units in front of it, drawn in the main pass at the time.
  void Frame(double seconds) {
    ++gGame.CurrentFrame;
    gGame.CurrentFrameTime = Time(seconds);
    animationBuffer_.Reset();
    ResetRenderQueue(false);
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60.0, static_cast<double>(kWidth) / kHeight, 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 0, -3);
    Clear(0, 0, 0, 1);
    wall_->Render(21, 0, 0);
    FlushRenderQueue(-1.0f);
  }
  int Centre() { return Brightness(Pixel(kWidth / 2, kHeight / 2)); }
  static CRgbImage ReadFrame() { return test::ReadBackBuffer(kWidth, kHeight); }
  static std::string Fixtures() { return std::string(ENGINE_SOURCE_DIR) + "/tests/fixtures/decals"; }
  uint8_t Alpha(int group, int vertex) {
    return static_cast<uint8_t>(Decals().GetGroup(group).vertices[static_cast<size_t>(vertex)].colour >> 24);
  }

  CAnimationBuffer animationBuffer_{4096};
  std::unique_ptr<CGlobalFeel> globals_;
  std::unique_ptr<CMeshTemplate> tmpl_;
  CMeshObject* wall_ = nullptr;
  GLuint white_ = 0;
  int64_t savedFrequency_ = 0;
};

TEST_F(DecalSetGL, AMarkStaysForASecondsFadesOverBSecondsAndGoes) {
  Frame(0);
  const int bare = Centre();
  ASSERT_GT(bare, 240);  // the white wall

  Shoot(0, 0);
  ASSERT_EQ(Decals().GetDecalCount(), 1);
  Frame(0);
  const int fresh = Centre();
  EXPECT_LT(fresh, bare - 60);
  ExpectMatchesReference(Fixtures(), "wall_mark", ReadFrame());
  const uint8_t full = Alpha(0, 0);
  EXPECT_GE(full, 127);  // opacity 0.5 to 1

  Frame(9);  // unchanged
  EXPECT_EQ(Alpha(0, 0), full);
  EXPECT_NEAR(Centre(), fresh, 1);
  Frame(12);  // two fifths of the fade
  EXPECT_NEAR(Alpha(0, 0), static_cast<int>(0.6f * static_cast<float>(full)), 2);
  EXPECT_GT(Centre(), fresh + 10);
  EXPECT_LT(Centre(), bare - 10);
  Frame(15.001);  // past A + B: removed
  EXPECT_EQ(Decals().GetDecalCount(), 0);
  EXPECT_TRUE(Decals().GetGroup(0).vertices.empty());
  EXPECT_NEAR(Centre(), bare, 1);
}

TEST_F(DecalSetGL, SwitchedOffNoMarkIsMadeAgedOrDrawnAndOldMarksVanishWhenSwitchedBack) {
  Frame(0);
  const int bare = Centre();
  Shoot(0, 0);
  Frame(0);
  const uint8_t full = Alpha(0, 0);

  rendering_->Enable_decal_textures = 0;
  Shoot(0.5f, 0.5f);
  EXPECT_EQ(Decals().GetDecalCount(), 1);
  Frame(12);
  EXPECT_NEAR(Centre(), bare, 1);  // not drawn
  EXPECT_EQ(Alpha(0, 0), full);    // not aged

  rendering_->Enable_decal_textures = 1;
  Frame(20);  // the real age counts: gone at once
  EXPECT_EQ(Decals().GetDecalCount(), 0);
  EXPECT_NEAR(Centre(), bare, 1);
}

TEST_F(DecalSetGL, AFadeInStartsAtZeroReachesFullOpacityAndThenStartsItsSteadyTime) {
  Shoot(0, 0, 1.0f, 1, 1, 2.0f);
  ASSERT_EQ(Decals().GetDecalCount(), 1);
  const float opacity = Decals().GetGroup(0).records[0].opacity;
  Frame(0);
  EXPECT_EQ(Alpha(0, 0), 0);
  EXPECT_EQ(Decals().GetGroup(0).steadyCount, 0);
  Frame(1);
  EXPECT_NEAR(Alpha(0, 0), static_cast<int>(0.5f * opacity * 255.0f), 1);
  Frame(2);
  EXPECT_EQ(Alpha(0, 0), static_cast<int>(opacity * 255.0f));
  EXPECT_EQ(Decals().GetGroup(0).steadyCount, 1);
  // Steady from 2 s: still whole at 11 s, fading at 13 s, gone after 17 s.
  Frame(11);
  EXPECT_EQ(Alpha(0, 0), static_cast<int>(opacity * 255.0f));
  Frame(13);
  EXPECT_LT(Alpha(0, 0), static_cast<int>(opacity * 255.0f));
  Frame(16.9);
  EXPECT_EQ(Decals().GetDecalCount(), 1);
  Frame(17.1);
  EXPECT_EQ(Decals().GetDecalCount(), 0);
}

// Records of hand-made decals: vertices and a fan per decal, appended and recorded as the projection
// does.
void AddHandMade(CDecalSet& set, int group, int vertices, float fadeIn) {
  CDecalGroup& g = set.GetGroup(group);
  const auto base = static_cast<uint16_t>(g.vertices.size());
  for (int v = 0; v < vertices; ++v)
    g.vertices.push_back({static_cast<float>(base + v), 0, 0, 0, 0, DecalColour(1.0f)});
  for (int k = 1; k + 1 < vertices; ++k)
    g.indices.insert(g.indices.end(),
                     {base, static_cast<uint16_t>(base + k), static_cast<uint16_t>(base + k + 1)});
  CDecalRecord record;
  record.time = gGame.CurrentFrameTime;
  record.fadeIn = fadeIn;
  record.opacity = 1.0f;
  record.vertexCount = vertices;
  record.indexCount = 3 * (vertices - 2);
  set.AddRecord(group, record);
}

TEST_F(DecalSetGL, RemovingTheOldestDecalsLowersTheOtherIndicesByTheirVertices) {
  CDecalSet& set = Decals();
  const int group = set.FindOrCreateGroup(kMark);
  ASSERT_EQ(group, 0);
  gGame.CurrentFrameTime = Time(0);
  AddHandMade(set, group, 4, 0.0f);
  AddHandMade(set, group, 6, 0.0f);
  gGame.CurrentFrameTime = Time(5);
  AddHandMade(set, group, 5, 0.0f);
  const std::vector<uint16_t> third(set.GetGroup(group).indices.end() - 9, set.GetGroup(group).indices.end());
  Frame(15.5);  // the first two are past 15 s, the third is not
  const CDecalGroup& g = set.GetGroup(group);
  ASSERT_EQ(g.records.size(), 1u);
  ASSERT_EQ(g.vertices.size(), 5u);
  ASSERT_EQ(g.indices.size(), 9u);
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ(g.indices[i], third[i] - 10);
  EXPECT_EQ(g.vertices[0].x, 10.0f);  // the third decal's first vertex
  EXPECT_EQ(g.steadyCount, 1);
}

TEST_F(DecalSetGL, ASteadyDecalMadeWhileAnotherFadesInKeepsTheGeometryInRecordOrder) {
  CDecalSet& set = Decals();
  const int group = set.FindOrCreateGroup(kMark);
  gGame.CurrentFrameTime = Time(0);
  AddHandMade(set, group, 4, 30.0f);  // still fading in long after
  AddHandMade(set, group, 3, 0.0f);   // steady: its geometry goes in front
  const CDecalGroup& g = set.GetGroup(group);
  ASSERT_EQ(g.steadyCount, 1);
  EXPECT_EQ(g.records[0].vertexCount, 3);
  EXPECT_EQ(g.vertices[0].x, 4.0f);  // the steady decal's vertices first
  EXPECT_EQ(g.indices[0], 0);
  EXPECT_EQ(g.indices[3], 3);  // the fading decal's fan follows
  Frame(15.5);                 // the steady one expires; the fading one keeps its own vertices
  ASSERT_EQ(g.records.size(), 1u);
  ASSERT_EQ(g.vertices.size(), 4u);
  EXPECT_EQ(g.vertices[0].x, 0.0f);
  for (uint16_t index : g.indices) EXPECT_LT(index, 4);
}

TEST_F(DecalSetGL, AGroupOf4095IndicesTakesOneMoreDecalAndOneOf4096None) {
  CDecalSet& set = Decals();
  const int group = set.FindOrCreateGroup(kMark);
  for (int count : {4095, 4096}) {
    CDecalGroup& g = set.GetGroup(group);
    g.indices.assign(static_cast<size_t>(count), 0);
    const size_t before = g.indices.size();
    Shoot(0, 0);
    EXPECT_EQ(set.GetGroup(group).indices.size() > before, count == 4095) << count;
  }
}

TEST_F(DecalSetGL, TwoMarksOfOneTextureShareAGroupAndOneDrawCall) {
  Shoot(-0.5f, 0, 0.5f);
  Shoot(0.5f, 0, 0.5f);
  EXPECT_EQ(Decals().GetGroupCount(), 1);
  EXPECT_EQ(Decals().GetDecalCount(), 2);
  ResetRenderQueue(false);
  const int before = gMeshEffects.GetItemsUsed();
  Decals().Render(1.0f, nullptr);
  EXPECT_EQ(gMeshEffects.GetItemsUsed() - before, 1);
}

TEST_F(DecalSetGL, AFourByTwoAtlasGivesCoordinatesInsideOneCell) {
  for (int shot = 0; shot < 6; ++shot) {
    Shoot(0, 0, 1.0f, 4, 2);
    const CDecalGroup& g = Decals().GetGroup(0);
    const CDecalRecord& record = g.records.back();
    ASSERT_GT(record.vertexCount, 2);
    float uLow = 2, uHigh = -1, vLow = 2, vHigh = -1;
    for (size_t v = g.vertices.size() - static_cast<size_t>(record.vertexCount); v < g.vertices.size(); ++v) {
      uLow = std::min(uLow, g.vertices[v].u);
      uHigh = std::max(uHigh, g.vertices[v].u);
      vLow = std::min(vLow, g.vertices[v].v);
      vHigh = std::max(vHigh, g.vertices[v].v);
    }
    const float cellU = std::floor(uLow * 4.0f + 1e-4f) / 4.0f,
                cellV = std::floor(vLow * 2.0f + 1e-4f) / 2.0f;
    EXPECT_GE(uLow, cellU - 1e-4f);
    EXPECT_LE(uHigh, cellU + 0.25f + 1e-4f);
    EXPECT_GE(vLow, cellV - 1e-4f);
    EXPECT_LE(vHigh, cellV + 0.5f + 1e-4f);
    EXPECT_NEAR(uHigh - uLow, 0.25f, 1e-3f);  // the whole square lies on the wall
  }
}

TEST_F(DecalSetGL, CharactersItemsAndTemplatesWithoutHitMarksTakeNoDecal) {
  struct Case {
    uint32_t type;
    int32_t allow;
  };
  for (const Case& c : {Case{TYPE_BASE_CHARACTER, 1}, Case{TYPE_ITEM, 1}, Case{0, 0}}) {
    wall_->typeBits |= c.type;
    tmpl_->Allow_hit_marks = c.allow;
    Shoot(0, 0);
    EXPECT_EQ(Decals().GetDecalCount(), 0) << c.type;
    wall_->typeBits &= ~c.type;
    tmpl_->Allow_hit_marks = 1;
  }
  Shoot(0, 0);
  EXPECT_EQ(Decals().GetDecalCount(), 1);
}

TEST_F(DecalSetGL, AShotFromBehindAndAMarkOffTheWallLeaveNothing) {
  // The wall's back does not face a shot along +z; a square beyond the wall's edge covers nothing.
  Decals().AddDecal(wall_, CVector3(0, 0, 0), CVector3(0, 0, -1), CVector3(0, 0, 1), 1.0f, kMark, 1, 1, 0.0f);
  Shoot(5, 5);
  EXPECT_EQ(Decals().GetDecalCount(), 0);
  // A square over the wall's corner keeps only the part on the wall.
  Shoot(1, 1, 1.0f);
  ASSERT_EQ(Decals().GetDecalCount(), 1);
  for (const CDecalVertex& v : Decals().GetGroup(0).vertices) {
    EXPECT_LE(v.x, 1.0001f);
    EXPECT_LE(v.y, 1.0001f);
    EXPECT_GE(v.x, 0.25f);
  }
}

TEST_F(DecalSetGL, TerrainMarksLieOnTheCellsAndNotInHoles) {
  CTerrainManager& grid = manager_->GetTerrain();
  ASSERT_TRUE(grid.CreateTile(0, 0));
  CTerrainTile* tile = grid.GetTile(0, 0);
  ASSERT_NE(tile, nullptr);
  // A shot straight down on flat ground at (55, 0, 55), cell (5, 5).
  tile->Decals.AddProjectedDecal(grid, CVector3(55, 0, 55), CVector3(0, 1, 0), CVector3(0, -1, 0), 4.0f,
                                 kMark, 1, 1, 0.0f);
  ASSERT_EQ(tile->Decals.GetDecalCount(), 1);
  for (const CDecalVertex& v : tile->Decals.GetGroup(0).vertices) {
    EXPECT_NEAR(v.y, 0.0f, 1e-4f);
    EXPECT_LE(std::hypot(v.x - 55.0f, v.z - 55.0f), 2.0f * 1.4143f);  // inside the turned square
  }
  // With both hole bits on the nine cells around (25, 25) nothing is laid.
  for (int cx = 1; cx <= 3; ++cx)
    for (int cz = 1; cz <= 3; ++cz) tile->GridCells[CTerrainTile::CellIndex(cx, cz)].Flags |= 0x180;
  tile->Decals.AddProjectedDecal(grid, CVector3(25, 0, 25), CVector3(0, 1, 0), CVector3(0, -1, 0), 4.0f,
                                 kMark, 1, 1, 0.0f);
  EXPECT_EQ(tile->Decals.GetDecalCount(), 1);
  // A game's end takes the tile's marks.
  tile->ReleaseGameData();
  EXPECT_EQ(tile->Decals.GetGroupCount(), 0);
}

// A mark takes only the triangles of the materials that stop bullets and are shown, wherever they lie in
// the template's list: the wall's two triangles in materials of their own.
TEST_F(DecalSetGL, AMarkLiesOnlyOnTheMaterialsThatStopBullets) {
  std::vector<CMeshMaterial>& materials = tmpl_->GetMesh().materials;
  materials.push_back(materials[0]);
  materials[0].endTriangle = 1;  // triangle (0, 1, 2): below the diagonal y = x
  materials[1].endTriangle = 2;  // triangle (0, 2, 3): above it
  const struct {
    const char* what;
    int32_t firstObstacle, secondObstacle;
    bool below, above;
  } cases[] = {
      {"both stop bullets", 1, 1, true, true},
      {"the first lets them pass", 0, 1, false, true},
      {"the second lets them pass", 1, 2, true, false},
      {"neither stops them", 2, 0, false, false},
  };
  for (const auto& c : cases) {
    materials[0].obstacle = c.firstObstacle;
    materials[1].obstacle = c.secondObstacle;
    Decals().Clear();
    Shoot(0.0f, 0.0f);
    bool below = false, above = false;
    if (Decals().GetGroupCount() > 0) {
      for (const CDecalVertex& v : Decals().GetGroup(0).vertices) {
        below |= v.y < v.x - 0.01f;
        above |= v.y > v.x + 0.01f;
      }
    }
    EXPECT_EQ(below, c.below) << c.what;
    EXPECT_EQ(above, c.above) << c.what;
  }
}

TEST_F(DecalSetGL, DestroyingTheObjectClearsItsMarks) {
  Shoot(0, 0);
  ASSERT_EQ(Decals().GetDecalCount(), 1);
  wall_->Destroy(0.0f, true);
  EXPECT_EQ(Decals().GetGroupCount(), 0);
}

}  // namespace
}  // namespace test
