// The hit-mark element on a GL context (the decal textures are uploaded) with the demo data's hit-mark
// texture: a mark on the struck mesh object at the instance's hit, a second one on the far side of a
// glass pane, one on the terrain tile under a terrain hit, none without a hit; and the rays of the
// scattered hit marks (CObjectManager::ComputeRandomHitMarks).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "effects/CombatEffect.h"
#include "effects/EffectsLayer.h"
#include "effects/RandomHitMarks.h"
#include "effects/SfxWorldElements.h"
#include "math/RuntimeRandom.h"
#include "mesh/DecalSet.h"
#include "mesh/MeshData.h"
#include "mesh/MeshLayer.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshTemplate.h"
#include "properties/PropertyRegistry.h"
#include "scene/TerrainManager.h"
#include "tests/render/shadows/ShadowFixture.h"
#include "world/WorldLayer.h"
#include "world/terrain/TerrainTile.h"

namespace test {
namespace {

constexpr const char* kText = "texture \"decals\\hitmark.tga\" size 0.5";

// A pane of glass 2 x 2 and 0.1 thick: its front at z = 0 facing +z, its back at z = -0.1 facing -z.
void MakePane(CMeshData& mesh) {
  mesh.AllocateVertices(8, false, false);
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int side = 0; side < 2; ++side)
    for (int v = 0; v < 4; ++v)
      mesh.vertices[static_cast<size_t>(side * 4 + v)] = {
          corners[v][0], corners[v][1], side ? -0.1f : 0.0f, 0, 0, side ? -1.0f : 1.0f, 0, 0};
  mesh.triangles = {{{0, 1, 2}}, {{0, 2, 3}}, {{4, 6, 5}}, {{4, 7, 6}}};
  mesh.boundingBox = CBoundingBox(CVector3(-1, -1, -0.1f), CVector3(1, 1, 0));
  CMeshMaterial material;
  material.endTriangle = 4;
  material.enabledMode = 1;
  material.obstacle = 1;
  mesh.materials.push_back(material);
}

class HitMarkGL : public ShadowFixture {
 protected:
  void SetUp() override {
    ShadowFixture::SetUp();
    if (HasFatalFailure()) return;
    RegisterMeshLayer();
    RegisterWorldLayer();
    RegisterEffectsLayer();
    InitPropertyLists();
    RuntimeSrand(1);
    tmpl_ = std::make_unique<CMeshTemplate>(17, "Pane", "Templates\\pane.tmpdata");
    tmpl_->SetDefaults();
    MakePane(tmpl_->GetMesh());
    tmpl_->PrepareData();
    pane_ = static_cast<CMeshObject*>(manager_->AddObject(new CMeshObject(), nullptr));
    pane_->SetTemplate(tmpl_.get());
    pane_->SetPosition(0, 0, 0);
  }
  void TearDown() override {
    manager_->DeleteObject(pane_);
    manager_->GetTerrain().DeleteAllTiles();
    tmpl_.reset();
    ShadowFixture::TearDown();
  }
  // The instance's hit: the point, the shot's direction and the surface normal (the second matrix's Z).
  void Hit(const CVector3& point, const CVector3& direction, const CVector3& normal, bool glass) {
    effect_.hit.valid = 1;
    effect_.hit.point = point;
    effect_.hit.direction = direction;
    effect_.hit.secondMatrix = Matrix::Identity();
    effect_.hit.secondMatrix.m[2][0] = normal.x;
    effect_.hit.secondMatrix.m[2][1] = normal.y;
    effect_.hit.secondMatrix.m[2][2] = normal.z;
    effect_.hit.hitGlass = glass ? 1 : 0;
  }
  CSfxHitMarkElement* Mark(const char* text = kText) {
    auto* mark = new CSfxHitMarkElement();
    mark->Start(2, 0.0, 0.05);
    mark->ReadDescription(&effect_, text, nullptr, nullptr, -1);
    return mark;
  }

  std::unique_ptr<CMeshTemplate> tmpl_;
  CMeshObject* pane_ = nullptr;
  CCombatEffect effect_;
};

TEST_F(HitMarkGL, AHitOnAMeshLeavesOneMarkAndThroughGlassASecondOnTheFarSide) {
  effect_.hitObject = pane_;
  Hit(CVector3(0, 0, 0), CVector3(0, 0, -1), CVector3(0, 0, 1), false);
  EXPECT_EQ(Mark()->marks, 1);
  EXPECT_EQ(pane_->GetDecalSet().GetDecalCount(), 1);

  Hit(CVector3(0.3f, 0.3f, 0), CVector3(0, 0, -1), CVector3(0, 0, 1), true);
  EXPECT_EQ(Mark()->marks, 2);
  ASSERT_EQ(pane_->GetDecalSet().GetDecalCount(), 3);
  // The last mark lies on the back face.
  const CDecalGroup& g = pane_->GetDecalSet().GetGroup(0);
  EXPECT_NEAR(g.vertices.back().z, -0.1f, 1e-4f);
}

TEST_F(HitMarkGL, ATerrainHitMarksTheTileUnderThePointAndNoHitMarksNothing) {
  CTerrainManager& grid = manager_->GetTerrain();
  ASSERT_TRUE(grid.CreateTile(1, 1));
  Hit(CVector3(200, 0, 200), CVector3(0, -1, 0), CVector3(0, 1, 0), false);
  EXPECT_EQ(Mark()->marks, 0);  // neither an object nor terrain was hit
  effect_.hitTerrain = 1;
  EXPECT_EQ(Mark()->marks, 1);
  EXPECT_EQ(grid.GetTile(1, 1)->Decals.GetDecalCount(), 1);
  // Without a candidate texture nothing happens.
  EXPECT_EQ(Mark("size 3")->marks, 0);
}

TEST_F(HitMarkGL, ScatteredHitMarkRaysPointDownInTheFirstHalfAndShapedOnesStartWithSixFixedRays) {
  RuntimeSrand(7);
  const auto plain = RandomHitMarkDirections(8, false);
  ASSERT_EQ(plain.size(), 8u);
  for (int i = 0; i < 4; ++i) EXPECT_LE(plain[static_cast<size_t>(i)].y, 0.0f) << i;
  for (const CVector3& d : plain) EXPECT_NEAR(d.length(), 1.0f, 1e-4f);

  const auto shaped = RandomHitMarkDirections(8, true);
  ASSERT_EQ(shaped.size(), 8u);
  EXPECT_EQ(shaped[0].y, -1.0f);
  EXPECT_NEAR(shaped[1].dot(shaped[2]), -1.0f, 1e-5f);
  EXPECT_NEAR(shaped[1].dot(shaped[3]), 0.0f, 1e-5f);
  EXPECT_NEAR(shaped[3].dot(shaped[4]), -1.0f, 1e-5f);
  EXPECT_EQ(shaped[5].y, 1.0f);
  EXPECT_NEAR(shaped[1].y, 0.0f, 1e-6f);  // the turn is about y

  // Switched off, the scatter lays nothing.
  rendering_->Enable_decal_textures = 0;
  manager_->ComputeRandomHitMarks(CVector3(0, 0, 2), 5, 1, "decals\\hitmark.tga", 8, 1, 1, 0.25f, nullptr,
                                  false);
  EXPECT_EQ(pane_->GetDecalSet().GetDecalCount(), 0);
}

}  // namespace
}  // namespace test
