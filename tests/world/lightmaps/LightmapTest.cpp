// Lightmap baking on a GL context (SDL's offscreen video, Mesa): the ray and triangle tests, the
// receiver's own triangle, the enabled modes and texture alpha of blockers, soft-shadow samples, dust
// quads and spheres, the lightmap sizes, baked object pages (ambient, parameter boxes, a lit and
// shadowed floor), terrain pages (whole, and in parts assembled into the same picture) and the scene's
// pack generation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/settings/SceneMainFeel.h"
#include "core/storage/ChunkSaver.h"
#include "mesh/MeshData.h"
#include "mesh/MeshLayer.h"
#include "mesh/MeshLightmapHooks.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshTemplate.h"
#include "properties/PropertyRegistry.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/effects/RenderEffect.h"
#include "render/textures/LightmapTexture.h"
#include "render/textures/TextureImage.h"
#include "scene/LightmapDustObject.h"
#include "scene/ObjectManager.h"
#include "scene/SceneParamsBoxObject.h"
#include "scene/lights/LightObject.h"
#include "scene/templates/TemplateKinds.h"
#include "tests/render/shadows/ShadowFixture.h"
#include "tests/support/TempDir.h"
#include "world/WorldLayer.h"
#include "world/lightmaps/LightmapBake.h"
#include "world/lightmaps/LightmapShadow.h"
#include "world/lightmaps/TerrainLightmapParts.h"
#include "world/terrain/TerrainTile.h"

namespace test {
namespace {

// A square of half size h in the XZ plane at height y, normals up: triangle 0 holds the half with
// x >= z, triangle 1 the other; lightmap coordinates ((x / h + 1) / 2, (z / h + 1) / 2).
void Square(CMeshData& mesh, float h, float y, CRenderEffect* effect) {
  mesh.vertices.clear();
  const float corners[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
  for (const auto& c : corners) {
    CVertex32 v{};
    v.x = c[0];
    v.y = y;
    v.z = c[1];
    v.ny = 1.0f;
    v.u = (c[0] / h + 1.0f) / 2.0f;
    v.v = (c[1] / h + 1.0f) / 2.0f;
    mesh.vertices.push_back(v);
    mesh.lightmapUVs.push_back(CLightmapUV{v.u, v.v});
  }
  mesh.hasLightmapUVs = true;
  mesh.triangles = {CMeshTriangle{{0, 1, 2}}, CMeshTriangle{{0, 2, 3}}};
  mesh.materials.resize(1);
  mesh.materials[0].endTriangle = 2;
  mesh.materials[0].effect = effect;
  mesh.boundingBox = CBoundingBox(CVector3(-h, y - 0.01f, -h), CVector3(h, y + 0.01f, h));
}

class Lightmaps : public ShadowFixture {
 protected:
  void SetUp() override {
    ShadowFixture::SetUp();
    if (HasFatalFailure()) return;
    RegisterWorldLayer();
    RegisterMeshLayer();
    InitPropertyLists();
    gHardwareShaderManager.Init();
    lightmapped_ = gHardwareShaderManager.FindEffect("#Texture&Lightmap", false);
    plain_ = gHardwareShaderManager.FindEffect("#Texture&Light", false);
    ASSERT_NE(lightmapped_, nullptr);
    ASSERT_NE(plain_, nullptr);
    savedScene_ = gSceneFeel;
    gSceneFeel = scene_.get();
    // Beside the fixture's cache folder (mounts may not nest).
    level_ = cacheDir_;
    level_ += "-level";
    std::filesystem::create_directories(level_ / "Lightmaps");
    ASSERT_TRUE(fs_.MountDirectory("level", level_.string().c_str()));
    SetCurrentSceneFolder("level");
    gLastBlockingTriangle = 0;
  }
  void TearDown() override {
    ClearShadowTextureCache();
    SetCurrentSceneFolder(nullptr);
    manager_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(level_, ignored);
    templates_.clear();
    gSceneFeel = savedScene_;
    ShadowFixture::TearDown();
  }

  CMeshTemplate& Template(const char* name, float h, float y, CRenderEffect* effect) {
    templates_.push_back(
        std::make_unique<CMeshTemplate>(static_cast<int32_t>(templates_.size()) + 1, name, nullptr));
    CMeshTemplate& tmpl = *templates_.back();
    tmpl.SetDefaults();
    Square(tmpl.GetMesh(), h, y, effect);
    return tmpl;
  }
  // placed: put in the terrain grid's cells as a game start does; a scene loaded for the editor or a
  // farm agent has its objects outside them.
  CMeshObject* Object(CMeshTemplate& tmpl, const char* name, float x, float y, float z, bool placed = true) {
    auto* object = new CMeshObject();
    tmpl.AddReference();
    object->SetTemplate(&tmpl);
    manager_->AddObject(object, nullptr);
    object->Rename(name);
    object->SetPosition(x, y, z);
    if (placed) object->UpdateSectorPlacement();
    return object;
  }
  bool LoggedPart(const std::string& part) {
    const std::vector<std::string> lines = Lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(part) != std::string::npos; });
  }
  // The baked picture of a page, bottom row first, four bytes a texel.
  std::unique_ptr<CTextureImage> Picture(const char* file) {
    auto image = std::make_unique<CTextureImage>();
    const std::string path = std::string("level\\Lightmaps\\") + file;
    if (!image->LoadTGA(path.c_str(), false)) return nullptr;
    return image;
  }

  CRenderEffect* lightmapped_ = nullptr;
  CRenderEffect* plain_ = nullptr;
  CSceneMainFeel* savedScene_ = nullptr;
  std::filesystem::path level_;
  std::vector<std::unique_ptr<CMeshTemplate>> templates_;
};

TEST_F(Lightmaps, RayTriangleHitsInsideWithTheSegmentParameter) {
  const CVector3 a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
  struct Case {
    CVector3 origin, dir;
    bool hit;
    float t, u, v;
  };
  const Case cases[] = {
      {{0.5f, 0.5f, -1}, {0, 0, 2}, true, 0.5f, 0.25f, 0.25f},
      {{0.5f, 0.5f, 1}, {0, 0, -4}, true, 0.25f, 0.25f, 0.25f},
      {{1.5f, 1.5f, -1}, {0, 0, 2}, false, 0, 0, 0},  // beyond the long edge
      {{-0.1f, 0.5f, -1}, {0, 0, 2}, false, 0, 0, 0},
      {{0.5f, 0.5f, 1}, {1, 0, 0}, false, 0, 0, 0},  // parallel
  };
  for (const Case& k : cases) {
    float t = 0, u = 0, v = 0;
    ASSERT_EQ(RayTriangle(k.origin, k.dir, a, b, c, t, u, v), k.hit) << k.origin.x << " " << k.origin.z;
    if (!k.hit) continue;
    EXPECT_NEAR(t, k.t, 1e-6f);
    EXPECT_NEAR(u, k.u, 1e-6f);
    EXPECT_NEAR(v, k.v, 1e-6f);
  }
}

TEST_F(Lightmaps, AReceiverNeverShadowsItselfByItsOwnTriangleButByItsOthers) {
  CMeshData mesh;
  Square(mesh, 1.0f, 5.0f, lightmapped_);
  const Vector s(0.5f, 0.0f, -0.5f, 1.0f), t(0.5f, 10.0f, -0.5f, 1.0f);  // through triangle 0
  struct Case {
    int32_t receiverTriangle;
    bool sameObject;
    int32_t cached;
    float expected;
  };
  for (const Case& c : {Case{0, true, 0, 1.0f}, Case{0, true, 1, 1.0f}, Case{1, true, 0, 0.0f},
                        Case{0, false, 0, 0.0f}, Case{-1, false, 7, 0.0f}}) {
    gLastBlockingTriangle = c.cached;
    const float f = GetSegmentTransmission(mesh, s, t, &mesh.materials[0], c.sameObject ? &mesh : nullptr,
                                           c.receiverTriangle, c.sameObject, CShadowAlphaRule{});
    EXPECT_EQ(f, c.expected) << c.receiverTriangle << " " << c.sameObject << " " << c.cached;
  }
  // A segment that ends before the square, or a material that casts no lightmap shadow, passes.
  EXPECT_EQ(GetSegmentTransmission(mesh, s, Vector(0.5f, 4.0f, -0.5f, 1.0f), nullptr, nullptr, -1, false, {}),
            1.0f);
  mesh.materials[0].lightmapShadow = 0;
  gLastBlockingTriangle = 5;
  EXPECT_EQ(GetSegmentTransmission(mesh, s, t, nullptr, nullptr, -1, false, {}), 1.0f);
}

TEST_F(Lightmaps, EnabledModesFourAndFiveLetEachOtherThrough) {
  CMeshData mesh;
  Square(mesh, 1.0f, 5.0f, lightmapped_);
  const Vector s(0.5f, 0.0f, -0.5f, 1.0f), t(0.5f, 10.0f, -0.5f, 1.0f);
  struct Case {
    int32_t blocker, receiver;  // -1: no receiver material
    float expected;
  };
  for (const Case& c : {Case{5, 4, 1.0f}, Case{4, 5, 1.0f}, Case{5, 5, 0.0f}, Case{4, 4, 0.0f},
                        Case{1, 4, 0.0f}, Case{5, -1, 0.0f}, Case{0, 1, 1.0f}, Case{3, 1, 1.0f}}) {
    mesh.materials[0].enabledMode = c.blocker;
    CMeshMaterial receiver;
    receiver.enabledMode = c.receiver;
    EXPECT_EQ(GetTriangleTransmission(mesh, s, t, 0, c.receiver < 0 ? nullptr : &receiver, {}), c.expected)
        << c.blocker << " " << c.receiver;
  }
}

TEST_F(Lightmaps, TextureAlphaLetsLightThroughByTheTemplatesRule) {
  CMeshData mesh;
  Square(mesh, 1.0f, 5.0f, lightmapped_);
  mesh.materials[0].textureName = "fence.tga";
  const Vector s(0.5f, 0.0f, -0.5f, 1.0f), t(0.5f, 10.0f, -0.5f, 1.0f);
  const auto texture = [&](int bits, uint8_t alpha) {
    auto image = std::make_unique<CTextureImage>();
    const uint8_t pixel[4] = {255, 255, 255, alpha};
    image->SetFromBytes(pixel, 1, 1, bits);
    SetShadowTextureImage(mesh.materials[0], std::move(image));
  };
  struct Case {
    int bits;
    uint8_t alpha;
    int32_t blend;
    bool fromTemplate;
    int32_t usage;
    float multiplier;
    float expected;
  };
  const float a64 = 64.0f / 255.0f;
  const Case cases[] = {
      {32, 64, 2, true, 0, 1, 1.0f - a64},  // default on a transparent material
      {32, 64, 0, true, 0, 1, 0.0f},        // default on an opaque one
      {32, 64, 2, true, 2, 1, 0.0f},        // disable alpha
      {32, 64, 0, true, 1, 1, 1.0f - a64},  // force alpha
      {32, 64, 2, true, 3, 1, a64},         // invert alpha
      {32, 128, 2, true, 0, 2, 0.0f},       // doubled: 128 and above block fully
      {32, 127, 2, true, 0, 2, 1.0f - 254.0f / 255.0f},
      {24, 64, 2, true, 0, 1, 0.0f},         // no alpha channel
      {32, 64, 2, false, 0, 1, 1.0f - a64},  // without a template: transparent uses alpha
      {32, 64, 0, false, 0, 1, 0.0f},
  };
  for (const Case& c : cases) {
    texture(c.bits, c.alpha);
    mesh.materials[0].blendMode = c.blend;
    CShadowAlphaRule rule;
    rule.fromTemplate = c.fromTemplate;
    rule.usage = c.usage;
    rule.multiplier = c.multiplier;
    EXPECT_NEAR(GetTriangleTransmission(mesh, s, t, 0, nullptr, rule), c.expected, 1e-5f)
        << c.bits << " " << int(c.alpha) << " " << c.blend << " " << c.usage << " " << c.multiplier;
  }
}

TEST_F(Lightmaps, FourSoftSamplesTraceFiveRaysAndAverageThem) {
  // A small blocker over the centre ray; the samples on the circle of radius 2 pass beside it.
  CMeshTemplate& small = Template("Small", 0.5f, 0.0f, lightmapped_);
  CMeshObject* blocker = Object(small, "blocker", 100, 105, 100);
  auto* light = MakeLight<CPointLightObject>(100, 110, 100);
  light->Soft_shadow_range = 2.0f;
  light->Soft_shader_sample_no = 4;
  light->occluders.Add(blocker);
  CObjectLightmapTexture page(0, 1, "floor");
  const CVector3 s(100, 100, 100), t(100, 110, 100);
  CVector3 points[4];
  SoftShadowSamples(s, t, 2.0f, 4, points);
  for (const CVector3& p : points) {
    EXPECT_NEAR((p - t).length(), 2.0f, 1e-4f);
    EXPECT_NEAR((p - t).dot(t - s), 0.0f, 1e-3f);
  }
  struct Case {
    int32_t shadowing, soft;
    float expected;
  };
  for (const Case& c : {Case{1, 0, 0.0f}, Case{1, 1, 0.8f}, Case{0, 1, 1.0f}}) {
    scene_->Lightmap_shadowing = c.shadowing;
    scene_->Lightmap_soft_shadowing = c.soft;
    const CVector3 f = ComputeShadow(page, s, t, *light, nullptr, nullptr, -1);
    EXPECT_NEAR(f.x, c.expected, 1e-5f) << c.shadowing << " " << c.soft;
    EXPECT_EQ(f.x, f.z);
  }
  EXPECT_EQ(page.lastBlocker, blocker);
}

TEST_F(Lightmaps, DustQuadsFilterTheLightThatCrossesThem) {
  auto* dust = static_cast<CLightmapDustObject*>(manager_->AddObject(new CLightmapDustObject(), nullptr));
  dust->SetPosition(100, 100, 100);
  auto* light = MakeLight<CPointLightObject>(100, 100, 110);
  light->occluders.Add(dust);
  const CVector3 behind(100, 100, 95), lamp(100, 100, 110);
  // Without a texture the quad blocks.
  CVector3 f = ComputeDustFilter(behind, lamp, *light);
  EXPECT_EQ(f.x + f.y + f.z, 0.0f);
  CObjectLightmapTexture page(0, 1, "floor");
  f = ComputeShadow(page, behind, lamp, *light, nullptr, nullptr, -1);
  EXPECT_EQ(f.x + f.y + f.z, 0.0f);
  // A white 24-bit texture with colour (1, 0, 0) makes the light red.
  auto white = std::make_unique<CTextureImage>();
  const uint8_t pixel[3] = {255, 255, 255};
  white->SetFromBytes(pixel, 1, 1, 24);
  dust->SetTextureImage(std::move(white), 1);
  dust->Color = Vector(1, 0, 0, 1);
  f = ComputeDustFilter(behind, lamp, *light);
  EXPECT_EQ(f.x, 1.0f);
  EXPECT_EQ(f.y, 0.0f);
  EXPECT_EQ(f.z, 0.0f);
  struct Case {
    CVector3 s, e;
    int32_t twoSided;
    float green;
  };
  const Case cases[] = {
      {{0, 0, 5}, {0, 0, -5}, 1, 0.0f},    // from the positive side, two-sided
      {{0, 0, 5}, {0, 0, -5}, 0, 1.0f},    // from the positive side, one-sided
      {{0, 0, -5}, {0, 0, 5}, 0, 0.0f},    // from the negative side, one-sided
      {{3, 0, -5}, {3, 0, 5}, 1, 1.0f},    // beside the quad
      {{0, 0, 0}, {1, 0, 0}, 1, 1.0f},     // in its plane: no crossing
      {{0, 0, 2}, {0.5f, 0, 2}, 1, 1.0f},  // parallel to it
  };
  for (const Case& c : cases) {
    dust->Two_sided = c.twoSided;
    const CVector3 g = dust->GetFilter(c.s, c.e);
    EXPECT_TRUE(std::isfinite(g.y));
    EXPECT_EQ(g.y, c.green) << c.s.x << " " << c.s.z << " " << c.twoSided;
  }
}

TEST_F(Lightmaps, ASphereWeighsTheTintByDistanceAndFacing) {
  auto* sphere =
      static_cast<CLightmapSphereDustObject*>(manager_->AddObject(new CLightmapSphereDustObject(), nullptr));
  sphere->SetPosition(100, 100, 100);
  struct Case {
    CVector3 p, n;
    float expected;
  };
  const Case cases[] = {
      {{103, 100, 100}, {-1, 0, 0}, 0.5f},  // distance 3 between falloffs 1 and 5
      {{100.5f, 100, 100}, {-1, 0, 0}, 0.0f},
      {{106, 100, 100}, {-1, 0, 0}, 1.0f},
      {{103, 100, 100}, {1, 0, 0}, 1.0f},  // facing away
  };
  for (const Case& c : cases) {
    const CVector3 f = sphere->GetColorAt(c.p, c.n);
    EXPECT_NEAR(f.x, c.expected, 1e-5f) << c.p.x;
    EXPECT_EQ(f.x, f.z);
  }
  struct Scale {
    float a, b, start, end;
  };
  for (const Scale& s : {Scale{7, 5, 7, 7.35f}, Scale{0.5f, 0.4f, 0.38f, 0.4f}, Scale{2, 3, 2, 3}}) {
    sphere->Start_falloff = 1;
    sphere->End_falloff = 5;
    sphere->SetScale(s.a, s.b, 1);
    EXPECT_NEAR(sphere->Start_falloff, s.start, 1e-5f);
    EXPECT_NEAR(sphere->End_falloff, s.end, 1e-5f);
  }
}

TEST_F(Lightmaps, ATexelWhoseSolveDividesByZeroHasNoWeights) {
  struct Case {
    CLightmapUV a, b, c;
    float u, v;
    bool solved;
    float b1, b2;
  };
  const Case cases[] = {
      {{0, 0}, {1, 0}, {0, 1}, 0.25f, 0.25f, true, 0.25f, 0.25f},
      {{0, 0}, {0, 1}, {1, 0}, 0.25f, 0.5f, true, 0.5f, 0.25f},        // the second edge upright
      {{0, 0}, {1, 0}, {0, 1}, 1.5f, 0.25f, true, 1.5f, 0.25f},        // outside: extrapolated
      {{0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, 0.5f, 0.75f, false, 0, 0},  // corners on one line
      {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, 0.5f, 0.5f, false, 0, 0},
  };
  for (const Case& c : cases) {
    const CLightmapUV* corners[3] = {&c.a, &c.b, &c.c};
    float b1 = 0, b2 = 0;
    ASSERT_EQ(SolveLightmapBarycentric(c.u, c.v, corners, b1, b2), c.solved) << c.u << " " << c.v;
    if (!c.solved) continue;
    EXPECT_NEAR(b1, c.b1, 1e-6f);
    EXPECT_NEAR(b2, c.b2, 1e-6f);
  }
}

TEST_F(Lightmaps, LightmapSizesFollowTheTemplateOrTheTriangles) {
  CMeshTemplate& tmpl = Template("Point", 1.0f, 0.0f, lightmapped_);
  CMeshData& mesh = tmpl.GetMesh();
  mesh.triangles = {CMeshTriangle{{0, 0, 0}}};  // one triangle of area 0
  mesh.materials[0].endTriangle = 1;
  struct Case {
    int32_t x, y, width, height;
  };
  for (const Case& c : {Case{0, 0, 8, 8}, Case{7, 0, 64, 64}, Case{7, 5, 64, 16}}) {
    tmpl.Lightmap_resolution_x = c.x;
    tmpl.Lightmap_resolution_y = c.y;
    int32_t w = 0, h = 0;
    GetLightmapResolution(mesh, &tmpl, w, h, nullptr);
    EXPECT_EQ(w, c.width) << c.x << " " << c.y;
    EXPECT_EQ(h, c.height) << c.x << " " << c.y;
  }
  // 2 triangles of a 20 x 20 square: s1 = 1, s2 = 2^(ceil(0.5 log2 120) - 3) = 2, so 16.
  CMeshData square;
  Square(square, 10.0f, 0.0f, lightmapped_);
  EXPECT_EQ(ComputeAutoLightmapSize(square, nullptr), 16);
  // Without a lightmapped material: size 0, and no picture is baked.
  CMeshTemplate& plain = Template("Plain", 1.0f, 0.0f, plain_);
  EXPECT_EQ(ComputeAutoLightmapSize(plain.GetMesh(), nullptr), 0);
  CMeshObject* object = Object(plain, "plain", 100, 0, 100);
  object->BuildLightmaps();
  EXPECT_FALSE(std::filesystem::exists(level_ / "Lightmaps" / "plain.tga"));
}

// Objects merged into one template: the template takes the atlas's lightmap resolution, so that its page
// is the atlas's size (two pages of 64 x 64 side by side: 128 x 64).
TEST_F(Lightmaps, AMergedTemplateTakesTheAtlasResolution) {
  CMeshTemplate& tmpl = Template("Slab", 1.0f, 0.0f, lightmapped_);
  tmpl.Lightmap_resolution_x = 7;  // 64, and "same as x"
  const std::vector<CBaseObject*> parts = {Object(tmpl, "slabA", 0, 0, 0), Object(tmpl, "slabB", 5, 0, 0)};
  CMeshTemplate merged(90, "Merged", nullptr);
  merged.SetDefaults();
  ASSERT_TRUE(merged.SetMeshFromSurfaces(parts));
  EXPECT_EQ(merged.Lightmap_resolution_x, 8);
  EXPECT_EQ(merged.Lightmap_resolution_y, 7);
  int32_t w = 0, h = 0;
  GetLightmapResolution(merged.GetMesh(), &merged, w, h, nullptr);
  EXPECT_EQ(w, 128);
  EXPECT_EQ(h, 64);
  EXPECT_TRUE(LoggedPart("Lightmap slack space: 0.000000"));
}

// A page whose picture cannot be written (a folder stands at its name) is reported: the object's and
// the tile's bakes answer false.
TEST_F(Lightmaps, APageThatCannotBeWrittenIsReported) {
  CMeshTemplate& tmpl = Template("Floor", 10.0f, 0.0f, lightmapped_);
  tmpl.Lightmap_resolution_x = 4;
  CMeshObject* floor = Object(tmpl, "floor", 100, 0, 100);
  EXPECT_TRUE(floor->BuildLightmaps());
  std::filesystem::remove(level_ / "Lightmaps" / "floor.tga");
  std::filesystem::create_directories(level_ / "Lightmaps" / "floor.tga");
  EXPECT_FALSE(floor->BuildLightmaps());
  ASSERT_TRUE(manager_->GetTerrain().CreateTile(2, 3));
  CTerrainTile& tile = *manager_->GetTerrain().GetTile(2, 3);
  std::filesystem::create_directories(level_ / "Lightmaps" / "terrain.02.03.tga");
  EXPECT_FALSE(tile.ComputeLightmap());
  std::filesystem::remove(level_ / "Lightmaps" / "terrain.02.03.tga");
  EXPECT_TRUE(tile.ComputeLightmap());
}

// A page picture that is there but does not go into the pack (it does not load) leaves the old pack as
// it was: a pack short of a page is never written.
TEST_F(Lightmaps, APackShortOfAPageIsNotWrittenAndTheOldOneStays) {
  CMeshTemplate& tmpl = Template("Floor", 10.0f, 0.0f, lightmapped_);
  tmpl.Lightmap_resolution_x = 4;
  Object(tmpl, "floor", 100, 0, 100);
  const std::filesystem::path pack = level_ / "Lightmaps" / "lightmaps_texture.pak";
  std::ofstream(pack, std::ios::binary) << "old pack";
  std::ofstream(level_ / "Lightmaps" / "floor.tga", std::ios::binary) << "no picture";
  EXPECT_FALSE(WriteSceneLightmapPack(*manager_, false));
  EXPECT_TRUE(LoggedPart("Lightmap pack: the page level\\Lightmaps\\floor.tga could not be packed"));
  EXPECT_EQ(ReadFile(pack), "old pack");
}

// The mesh template's information line tells the automatic lightmap size of its main mesh, by the
// baking's rule (the world layer's hook); without the world layer the size is 0.
TEST_F(Lightmaps, TheTemplatesInfoTextTellsTheAutomaticLightmapSize) {
  CMeshTemplate& tmpl = Template("Square", 10.0f, 0.0f, lightmapped_);
  ASSERT_EQ(ComputeAutoLightmapSize(tmpl.GetMesh(), nullptr), 16);
  EXPECT_STREQ(tmpl.GetInfoText(), "default [16]");
  CMeshTemplate& plain = Template("Plain", 1.0f, 0.0f, plain_);
  EXPECT_STREQ(plain.GetInfoText(), "default [0]");
  CMeshLightmapHooks* hooks = GetMeshLightmapHooks();
  SetMeshLightmapHooks(nullptr);
  EXPECT_STREQ(tmpl.GetInfoText(), "default [0]");
  SetMeshLightmapHooks(hooks);
}

TEST_F(Lightmaps, AnUnlitBakeIsTheAmbientWithAlphaOneAndTheLaterBoxWins) {
  CMeshTemplate& tmpl = Template("Floor", 10.0f, 0.0f, lightmapped_);
  tmpl.Lightmap_resolution_x = 4;  // 8
  CMeshObject* floor = Object(tmpl, "floor", 100, 0, 100);
  floor->BuildLightmaps();
  std::unique_ptr<CTextureImage> image = Picture("floor.tga");
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->width, 8);
  ASSERT_EQ(image->bitsPerPixel, 32);
  for (int i = 0; i < 64; ++i) {
    const uint8_t* p = image->GetData() + i * 4;
    EXPECT_EQ(p[0], 51) << i;
    EXPECT_EQ(p[3], 255) << i;
  }
  // Two overlapping parameter boxes: the later one's ambient.
  for (float red : {0.6f, 0.4f}) {
    auto* box =
        static_cast<CSceneParamsBoxObject*>(manager_->AddObject(new CSceneParamsBoxObject(), nullptr));
    box->SetPosition(100, 0, 100);
    box->SetScale(CVector3(50, 50, 50));
    box->SceneParams.Scene_ambient_color = Vector(red, 0, 0, 1);
    manager_->AddObjectToTestBoxesList(box);
  }
  CBoundingBox world;
  floor->GetGlobalBB(world);
  EXPECT_FLOAT_EQ(GetLightmapAmbient(world).x, 0.4f);
  floor->BuildLightmaps();
  image = Picture("floor.tga");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetData()[0], 102);
}

TEST_F(Lightmaps, ALightAboveTheFloorLightsItAndABlockerShadowsItsMiddle) {
  CMeshTemplate& tmpl = Template("Floor", 10.0f, 0.0f, lightmapped_);
  tmpl.Lightmap_resolution_x = 5;  // 16
  CMeshObject* floor = Object(tmpl, "floor", 100, 0, 100);
  CMeshTemplate& roof = Template("Roof", 3.0f, 0.0f, lightmapped_);
  Object(roof, "roof", 100, 10, 100);
  auto* light = MakeLight<CPointLightObject>(100, 20, 100);
  light->Start_falloff = 500;
  light->End_falloff = 1000;
  light->UpdateProperties();
  floor->BuildLightmaps();
  std::unique_ptr<CTextureImage> image = Picture("floor.tga");
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->width, 16);
  const auto red = [&](int x, int y) { return image->GetData()[(y * 16 + x) * 4]; };
  EXPECT_LE(red(8, 8), 60);   // under the roof: about the ambient
  EXPECT_GT(red(1, 1), 120);  // lit
}

// Objects of a scene that no game has started are outside the grid's cells, where the lights gather
// their occluders: the bake puts them there first, so that the roof still shadows the floor.
TEST_F(Lightmaps, ABlockerOutsideTheGridsCellsStillShadows) {
  CMeshTemplate& tmpl = Template("Floor", 10.0f, 0.0f, lightmapped_);
  tmpl.Lightmap_resolution_x = 5;  // 16
  CMeshObject* floor = Object(tmpl, "floor", 100, 0, 100, false);
  CMeshTemplate& roof = Template("Roof", 3.0f, 0.0f, lightmapped_);
  Object(roof, "roof", 100, 10, 100, false);
  auto* light = MakeLight<CPointLightObject>(100, 20, 100);
  light->Start_falloff = 500;
  light->End_falloff = 1000;
  light->UpdateProperties();
  floor->BuildLightmaps();
  std::unique_ptr<CTextureImage> image = Picture("floor.tga");
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->width, 16);
  const auto red = [&](int x, int y) { return image->GetData()[(y * 16 + x) * 4]; };
  EXPECT_LE(red(8, 8), 60);   // under the roof: about the ambient
  EXPECT_GT(red(1, 1), 120);  // lit
}

TEST_F(Lightmaps, ALowDetailTileBakesAtHalfTheSize) {
  scene_->Terrain_lightmap_size = 33;
  ASSERT_TRUE(manager_->GetTerrain().CreateTile(2, 3));
  CTerrainTile& tile = *manager_->GetTerrain().GetTile(2, 3);
  tile.LowDetail = 1;
  EXPECT_EQ(tile.GetLightmapSize(), 16);
  tile.ComputeLightmap();
  std::unique_ptr<CTextureImage> image = Picture("terrain.02.03.tga");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 16);
  EXPECT_EQ(image->height, 16);
  EXPECT_EQ(image->GetData()[0], 51);  // no light: the ambient
}

TEST(TerrainLightmapParts, APageSplitsIntoBandsOfSixteenRowsAndAShorterLastOne) {
  struct Case {
    int32_t size;
    std::vector<CTerrainLightmapRows> parts;
  };
  const Case cases[] = {
      {128, {{0, 16}, {16, 16}, {32, 16}, {48, 16}, {64, 16}, {80, 16}, {96, 16}, {112, 16}}},
      {40, {{0, 16}, {16, 16}, {32, 8}}},
      {16, {{0, 16}}},
      {2, {{0, 2}}},
      {1, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitTerrainLightmapRows(c.size), c.parts) << c.size;
}

// A lit tile with a roof over part of it, baked whole and then in parts (last part first, the shadow
// caches disturbed between parts): the assembled page is the whole bake's picture byte for byte, and
// the part files are gone. The roof's second triangle casts no lightmap shadow, but blocks a ray when
// the last blocking triangle (1, left by another bake) points at it: what the caches hold at the start of
// a band decides texels, so every band must start them afresh in a whole bake and in a part alike.
TEST_F(Lightmaps, ATileBakedInPartsGivesTheWholeBakesPicture) {
  scene_->Terrain_lightmap_size = 40;  // parts of 16, 16 and 8 rows
  ASSERT_TRUE(manager_->GetTerrain().CreateTile(2, 3));
  CTerrainTile& tile = *manager_->GetTerrain().GetTile(2, 3);
  for (int ix = 0; ix <= 16; ++ix) tile.SetHeight(ix, 5, 12.0f);
  manager_->GetTerrain().UpdateTileBounds(2, 3);
  CMeshTemplate& roof = Template("Roof", 40.0f, 0.0f, lightmapped_);
  std::vector<CMeshMaterial>& materials = roof.GetMesh().materials;
  materials.push_back(materials[0]);
  materials[0].endTriangle = 1;
  materials[1].lightmapShadow = 0;
  Object(roof, "roof", 380, 60, 580);
  gLastBlockingTriangle = 0;
  auto* light = MakeLight<CPointLightObject>(400, 200, 560);
  light->Start_falloff = 5000;
  light->End_falloff = 10000;
  light->UpdateProperties();
  tile.ComputeLightmap();
  const std::filesystem::path page = level_ / "Lightmaps" / "terrain.02.03.tga";
  const std::string whole = ReadFile(page);
  ASSERT_FALSE(whole.empty());
  std::unique_ptr<CTextureImage> image = Picture("terrain.02.03.tga");
  ASSERT_NE(image, nullptr);
  int shadowed = 0, lit = 0;
  for (int i = 0; i < 40 * 40; ++i) (image->GetData()[i * 4] < 80 ? shadowed : lit) += 1;
  ASSERT_GT(shadowed, 0);  // the roof's shadow and the light both show
  ASSERT_GT(lit, 0);
  std::filesystem::remove(page);

  std::vector<CTerrainLightmapRows> parts = SplitTerrainLightmapRows(tile.GetLightmapSize());
  ASSERT_EQ(parts.size(), 3u);
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    gLastBlockingTriangle = 1;
    ASSERT_TRUE(tile.ComputeLightmapPart(it->First, it->Count));
  }
  EXPECT_FALSE(std::filesystem::exists(page));
  ASSERT_TRUE(AssembleTerrainLightmapParts(2, 3, tile.GetLightmapSize(), parts));
  EXPECT_TRUE(ReadFile(page) == whole) << "the assembled page differs from the whole bake";
  for (const auto& entry : std::filesystem::directory_iterator(level_ / "Lightmaps"))
    EXPECT_NE(entry.path().extension(), ".part") << entry.path();
  EXPECT_FALSE(tile.ComputeLightmapPart(32, 9));  // past the last row
}

// A part that is missing, damaged, cut short or of other rows stops the assembly before the page is
// touched; the parts stay for a later look.
TEST_F(Lightmaps, AssemblyRefusesABadPartAndLeavesThePageAndThePartsAlone) {
  scene_->Terrain_lightmap_size = 32;
  ASSERT_TRUE(manager_->GetTerrain().CreateTile(2, 3));
  CTerrainTile& tile = *manager_->GetTerrain().GetTile(2, 3);
  const std::filesystem::path folder = level_ / "Lightmaps";
  const std::filesystem::path first = folder / "terrain.02.03.rows000.part";
  const std::filesystem::path second = folder / "terrain.02.03.rows016.part";
  const std::vector<CTerrainLightmapRows> parts = SplitTerrainLightmapRows(32);
  struct Case {
    const char* what;
    std::function<void()> spoil;
    std::vector<CTerrainLightmapRows> parts;
  };
  const auto flip = [&](size_t at) {
    std::string bytes = ReadFile(second);
    bytes[at] = static_cast<char>(bytes[at] ^ 0x40);
    WriteFile(second, bytes);
  };
  const Case cases[] = {
      {"a missing part", [&] { std::filesystem::remove(second); }, parts},
      {"a texel changed", [&] { flip(100); }, parts},
      {"the header's row count changed", [&] { flip(20); }, parts},
      {"a part cut short", [&] { std::filesystem::resize_file(second, 50); }, parts},
      {"the first part in the second's place",
       [&] { std::filesystem::copy_file(first, second, std::filesystem::copy_options::overwrite_existing); },
       parts},
      {"parts that leave rows out", [] {}, {parts[0]}},
  };
  for (const Case& c : cases) {
    for (const CTerrainLightmapRows& rows : parts)
      ASSERT_TRUE(tile.ComputeLightmapPart(rows.First, rows.Count));
    WriteFile(folder / "terrain.02.03.tga", "canary");
    c.spoil();
    EXPECT_FALSE(AssembleTerrainLightmapParts(2, 3, 32, c.parts)) << c.what;
    EXPECT_EQ(ReadFile(folder / "terrain.02.03.tga"), "canary") << c.what;
    EXPECT_TRUE(std::filesystem::exists(first)) << c.what;
  }
  const std::vector<std::string> lines = Lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("NC: terrain 2:3 not assembled") != std::string::npos;
  }));
}

TEST_F(Lightmaps, AHillShadowsTheTerrainBehindItWithTerrainShadowing) {
  scene_->Terrain_lightmap_size = 17;  // one texel per vertex
  ASSERT_TRUE(manager_->GetTerrain().CreateTile(2, 3));
  CTerrainTile& tile = *manager_->GetTerrain().GetTile(2, 3);
  for (int ix = 0; ix <= 16; ++ix) {
    tile.SetHeight(ix, 7, 25.0f);
    tile.SetHeight(ix, 8, 50.0f);
    tile.SetHeight(ix, 9, 25.0f);
  }
  manager_->GetTerrain().UpdateTileBounds(2, 3);
  // Far away towards +z, 45 degrees up: the ridge stands between it and the texels before the ridge.
  auto* light = MakeLight<CPointLightObject>(400, 2000, 2560);
  light->Start_falloff = 50000;
  light->End_falloff = 100000;
  light->UpdateProperties();
  struct Case {
    int32_t shadowing;
    bool behindLit;
  };
  for (const Case& c : {Case{0, true}, Case{1, false}}) {
    scene_->Lightmap_terrain_shadowing = c.shadowing;
    tile.ComputeLightmap();
    std::unique_ptr<CTextureImage> image = Picture("terrain.02.03.tga");
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->width, 17);
    const auto red = [&](int column, int row) { return image->GetData()[(row * 17 + column) * 4]; };
    EXPECT_GT(red(8, 13), 80) << c.shadowing;  // on the light's side
    EXPECT_EQ(red(8, 3) > 80, c.behindLit) << c.shadowing;
  }
}

TEST_F(Lightmaps, AFullPackBuildGathersThePicturesAndAnEmptyOneStillWritesTheFile) {
  CMeshTemplate& tmpl = Template("Floor", 10.0f, 0.0f, lightmapped_);
  tmpl.Lightmap_resolution_x = 4;
  CMeshObject* floor = Object(tmpl, "floor", 100, 0, 100);
  const std::filesystem::path pack = level_ / "Lightmaps" / "lightmaps_texture.pak";
  // Nothing baked: an empty version-3 pack replaces an older file.
  std::ofstream(pack, std::ios::binary) << "stale";
  manager_->GenerateLightmapPakFiles(nullptr);
  EXPECT_EQ(ReadFile(pack), std::string("\x03\0\0\0\0\0\0\0", 8));
  floor->BuildLightmaps();
  manager_->GenerateLightmapPakFiles(nullptr);
  CLightmapPak pak;
  EXPECT_GT(pak.Load("level\\Lightmaps\\lightmaps_texture.pak"), 0);
  ASSERT_EQ(pak.entries.size(), 1u);
  EXPECT_EQ(pak.entries[0].objectId, floor->GetId());
  EXPECT_EQ(pak.entries[0].width, 8);
  // The reload gave the floor its page, uploaded.
  CObjectLightmapTexture* page = floor->FindLightmapPage(0);
  ASSERT_NE(page, nullptr);
  EXPECT_GT(manager_->GetLightmapBytes(), 0);
  EXPECT_TRUE(page->uploaded);
  EXPECT_NE(page->glName, textures_->GetGLName(0));

  // An entry whose size is not the chain of its width, height and format keeps the dummy.
  CLightmapPak damaged;
  CLightmapPakEntry entry;
  entry.objectId = floor->GetId();
  entry.width = 8;
  entry.height = 8;
  entry.format = 1;
  const std::vector<uint8_t> bytes(20, 0x55);
  damaged.AddEntry(std::move(entry), bytes.data(), 20, true);
  EXPECT_EQ(textures_->UploadLightmapTexture(*page, damaged, false, false), textures_->GetGLName(0));
  EXPECT_FALSE(page->uploaded);
}

// The farm makes a finished page's compressed cache while others still bake: the pack built at the end
// takes it and is the pack that makes its caches itself, byte for byte.
TEST_F(Lightmaps, ATerrainCacheMadeAheadGivesTheSamePack) {
  scene_->Terrain_lightmap_size = 32;
  ASSERT_TRUE(manager_->GetTerrain().CreateTile(2, 3));
  CTerrainTile& tile = *manager_->GetTerrain().GetTile(2, 3);
  EXPECT_FALSE(CLightmapPak::MakeTerrainLightmapCache(2, 3));  // no picture yet
  auto* light = MakeLight<CPointLightObject>(400, 200, 560);
  light->Start_falloff = 5000;
  light->End_falloff = 10000;
  light->UpdateProperties();
  tile.ComputeLightmap();
  const std::filesystem::path folder = level_ / "Lightmaps";
  const std::filesystem::path cache = folder / "terrain.02.03.texture";
  manager_->GenerateLightmapPakFiles(nullptr);
  const std::string made = ReadFile(folder / "lightmaps_texture.pak");
  ASSERT_GT(made.size(), 8u);
  ASSERT_TRUE(std::filesystem::exists(cache));
  const std::string cacheBytes = ReadFile(cache);
  std::filesystem::remove(cache);
  std::filesystem::remove(folder / "lightmaps_texture.pak");

  ASSERT_TRUE(CLightmapPak::MakeTerrainLightmapCache(2, 3));
  EXPECT_TRUE(ReadFile(cache) == cacheBytes);
  const auto written = std::filesystem::last_write_time(cache);
  manager_->GenerateLightmapPakFiles(nullptr);
  EXPECT_EQ(std::filesystem::last_write_time(cache), written);  // taken, not made again
  EXPECT_TRUE(ReadFile(folder / "lightmaps_texture.pak") == made) << "the packs differ";
}

TEST_F(Lightmaps, DustItemsTravelThroughTheSavegameAndAnItemOfTheWrongSizeIsRefused) {
  const auto save = [](CBaseObject* object) {
    ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_WRITE, "dust", "sav", "level"));
    gChunkSaver.SetIdLimit(1 << 30);
    object->SerializeSavegame(0);
    EXPECT_TRUE(gChunkSaver.Close());
    gChunkSaver.SetIdLimit(0);
  };
  const auto load = [](CBaseObject* object) {
    ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_READ, "dust", "sav", "level"));
    gChunkSaver.SetIdLimit(1 << 30);
    gChunkSaver.RegisterLoadedObject(object);
    object->SerializeSavegame(1);
    gChunkSaver.ResolveFixUps();
    gChunkSaver.ClearPassState();
    gChunkSaver.ClearLoadedObjects();
    gChunkSaver.Close();
    gChunkSaver.SetIdLimit(0);
  };
  CLightmapDustObject quad;
  quad.Two_sided = 0;
  quad.Color = Vector(0.5f, 0.25f, 1, 1);
  quad.Texture_start_y = 0.75f;
  quad.Texture_file.Set("glass.tga");
  save(&quad);
  CLightmapDustObject back;
  load(&back);
  EXPECT_EQ(back.Two_sided, 0);
  EXPECT_EQ(back.Color.y, 0.25f);
  EXPECT_EQ(back.Texture_start_y, 0.75f);
  EXPECT_STREQ(back.Texture_file.c_str(), "glass.tga");

  // A sphere's 32-byte item read as a quad's 48-byte one: the quad keeps its values.
  CLightmapSphereDustObject sphere;
  sphere.End_falloff = 9;
  save(&sphere);
  CLightmapDustObject other;
  other.Intensity = 0.5f;
  load(&other);
  EXPECT_EQ(other.Intensity, 0.5f);
  EXPECT_EQ(other.Two_sided, 1);
  CLightmapSphereDustObject sphereBack;
  load(&sphereBack);
  EXPECT_EQ(sphereBack.End_falloff, 9.0f);
}

TEST_F(Lightmaps, TheDustTemplatesMakeTheirObjectsSeenOnlyInDustViews) {
  CLightmapDustTemplate quadTemplate(1, "Glass", nullptr);
  quadTemplate.SetDefaults();
  CLightmapSphereDustTemplate sphereTemplate(2, "Haze", nullptr);
  sphereTemplate.SetDefaults();
  std::unique_ptr<CBaseObject> quad(quadTemplate.CreateObject());
  std::unique_ptr<CBaseObject> sphere(sphereTemplate.CreateObject());
  ASSERT_NE(quad, nullptr);
  ASSERT_NE(sphere, nullptr);
  EXPECT_STREQ(quad->GetClassName(), "CLightmapDustObject");
  EXPECT_STREQ(sphere->GetClassName(), "CLightmapSphereDustObject");
  EXPECT_EQ(quad->GetType(), TYPE_LIGHTMAP_DUST);
  EXPECT_EQ(sphere->GetType(), TYPE_LIGHTMAP_SPHERE_DUST);
  EXPECT_TRUE(quad->IsStaticObject());
  EXPECT_FALSE(quad->IsVisible(nullptr, 1, 0));
  EXPECT_FALSE(quad->IsVisible(nullptr, 11, 2048));
  CBoundingBox box;
  sphere->GetMyBoundingBox(box);
  EXPECT_EQ(box.max.y, 5.0f);
  EXPECT_EQ(box.min.x, -5.0f);
}

TEST_F(Lightmaps, RegeneratingOneObjectKeepsTheOtherPagesAndPutsItsOwnAtTheEnd) {
  CMeshTemplate& tmpl = Template("Floor", 10.0f, 0.0f, lightmapped_);
  tmpl.Lightmap_resolution_x = 4;
  CMeshObject* first = Object(tmpl, "first", 100, 0, 100);
  CMeshObject* second = Object(tmpl, "second", 200, 0, 100);
  first->BuildLightmaps();
  second->BuildLightmaps();
  manager_->GenerateLightmapPakFiles(nullptr);
  CLightmapPak before;
  ASSERT_GT(before.Load("level\\Lightmaps\\lightmaps_texture.pak"), 0);
  ASSERT_EQ(before.entries.size(), 2u);
  ASSERT_EQ(before.entries[0].objectId, first->GetId());
  std::vector<CLightmapUpdate> updates(1);
  updates[0].object = first;
  manager_->GenerateLightmapPakFiles(&updates);
  CLightmapPak after;
  ASSERT_GT(after.Load("level\\Lightmaps\\lightmaps_texture.pak"), 0);
  ASSERT_EQ(after.entries.size(), 2u);
  EXPECT_EQ(after.entries[0].objectId, second->GetId());
  EXPECT_EQ(after.entries[1].objectId, first->GetId());
  EXPECT_EQ(after.entries[1].offset, after.entries[0].dataSize);
  EXPECT_TRUE(first->FindLightmapPage(0)->uploaded);
  EXPECT_TRUE(second->FindLightmapPage(0)->uploaded);
}

}  // namespace
}  // namespace test
