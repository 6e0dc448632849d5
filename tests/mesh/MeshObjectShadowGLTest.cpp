// Mesh objects as casters and receivers of the projected shadows on a GL context (SDL's offscreen video,
// Mesa): a mesh box over a mesh floor under one low sun registers its caster, the floor's receiver
// pass is drawn and the read-back floor is darker where the box's shadow falls and nowhere else;
// with texture shadows the box gets a blob under it instead; a floor whose template receives no shadows
// stays lit; the frame's shadow triangles reach the profiler's "ShdTri" row.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "game/Game.h"
#include "mesh/MeshData.h"
#include "mesh/MeshLayer.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshRenderItem.h"
#include "mesh/MeshTemplate.h"
#include "properties/PropertyRegistry.h"
#include "render/buffers/AnimationBuffer.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/gl/RenderQueue.h"
#include "render/lights/LightSource.h"
#include "render/shadows/ProjectedShadowManager.h"
#include "tests/render/shadows/ShadowFixture.h"

namespace test {
namespace {

// A box mesh from (-h, bottom, -h) to (h, top, h) in one textured material.
void MakeBox(CMeshData& mesh, float h, float bottom, float top) {
  mesh.AllocateVertices(8, false, false);
  for (int v = 0; v < 8; ++v) {
    const float x = (v & 1) ? h : -h, y = (v & 2) ? top : bottom, z = (v & 4) ? h : -h;
    mesh.vertices[static_cast<size_t>(v)] = {x, y, z, 0, 1, 0, (v & 1) ? 1.0f : 0.0f, (v & 4) ? 1.0f : 0.0f};
  }
  const uint16_t faces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                 {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
  for (const auto& f : faces) mesh.triangles.push_back({{f[0], f[1], f[2]}});
  mesh.boundingBox = CBoundingBox(CVector3(-h, bottom, -h), CVector3(h, top, h));
  CMeshMaterial material;
  material.textureName = "white.tga";
  material.shaderName = "#Texture&ConstantColor";
  material.effect = gHardwareShaderManager.FindEffect(material.shaderName.c_str(), true);
  material.endTriangle = 12;
  material.enabledMode = 1;
  material.twoSided = 1;
  mesh.materials.push_back(material);
}

int Brightness(const Rgba& p) {
  return (p[0] + p[1] + p[2]) / 3;
}

class MeshObjectShadows : public ShadowFixture {
 protected:
  void SetUp() override {
    ShadowFixture::SetUp();
    if (HasFatalFailure()) return;
    RegisterMeshLayer();
    InitPropertyLists();
    gGame.CurrentFrame = 1;
    gAnimationBuffer = &animationBuffer_;
    animationBuffer_.Reset();
    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    const uint8_t texels[4 * 4] = {255, 255, 255, 255, 255, 255, 255, 255,
                                   255, 255, 255, 255, 255, 255, 255, 255};
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glBindTexture(GL_TEXTURE_2D, 0);

    // One sun low in the +x sky that casts shadows: the shadow light stands up and to the right of the
    // box, its shadow falls towards -x.
    rendering_->Use_default_light = 0;
    rendering_->Dynamic_lighting = 1;
    sun_.position = Vector(0.8f, 0.6f, 0.0f, 0.0f);
    sun_.castsDynamicShadows = 1;
    sun_.UpdateInGrid();

    // The floor's top at y = 0; a 10-unit box standing on it, its origin at its base.
    floor_ = &MakeObject(MakeTemplate("Floor", 100.0f, -2.0f, 0.0f, 0), 0, 0, 0);
    box_ = &MakeObject(MakeTemplate("Box", 5.0f, 0.0f, 10.0f, 1), 0, 0, 0);
  }
  void TearDown() override {
    // The manager forgets this frame's casters and receivers before the objects go.
    gProjectedShadowManager.BeginFrame();
    sun_.RemoveFromGrid();
    for (CMeshObject* object : objects_) Delete(object);
    objects_.clear();
    templates_.clear();
    gAnimationBuffer = nullptr;
    if (white_) glDeleteTextures(1, &white_);
    gGame.CurrentFrame = 0;
    ShadowFixture::TearDown();
  }

  CMeshTemplate& MakeTemplate(const char* name, float h, float bottom, float top, int32_t dynamicShadow) {
    auto tmpl =
        std::make_unique<CMeshTemplate>(17, name, (std::string("Templates\\") + name + ".tmpdata").c_str());
    tmpl->SetDefaults();
    tmpl->Dynamic_shadow = dynamicShadow;
    MakeBox(tmpl->GetMesh(), h, bottom, top);
    tmpl->PrepareData();
    for (int i = 0; i < tmpl->GetRenderItemCount(); ++i)
      tmpl->GetRenderItem(i)->params.textureNames[0] = static_cast<int32_t>(white_);
    templates_.push_back(std::move(tmpl));
    return *templates_.back();
  }
  CMeshObject& MakeObject(CMeshTemplate& tmpl, float x, float y, float z) {
    auto* object = static_cast<CMeshObject*>(manager_->AddObject(new CMeshObject(), nullptr));
    object->SetTemplate(&tmpl);
    object->SetPosition(x, y, z);
    object->UpdateSectorPlacement();
    objects_.push_back(object);
    return *object;
  }
  // One frame of both objects before the camera above, the floor's top read back.
  void Frame() {
    ++gGame.CurrentFrame;
    TopCamera();
    Clear(0, 0, 0, 1);
    ResetRenderQueue(false);
    floor_->Render(21, 0, 0);
    box_->Render(21, 0, 0);
    TopCamera();
    FlushRenderQueue(-1.0f);
    TopCamera();
  }

  CAnimationBuffer animationBuffer_{4096};
  GLuint white_ = 0;
  CLightSource sun_;
  std::vector<std::unique_ptr<CMeshTemplate>> templates_;
  std::vector<CMeshObject*> objects_;
  CMeshObject* floor_ = nullptr;
  CMeshObject* box_ = nullptr;
};

TEST_F(MeshObjectShadows, ABoxUnderALowSunCastsOntoTheFloorAndItselfAsProjectedShadowReceivers) {
  Frame();
  ASSERT_TRUE(box_->ReceivesProjectedShadows());
  ASSERT_FALSE(box_->GetRenderList(CMeshObject::LIST_SHADOW_CASTER).empty());
  ASSERT_TRUE(floor_->GetRenderList(CMeshObject::LIST_SHADOW_CASTER).empty());
  ASSERT_EQ(gProjectedShadowManager.GetCasterCount(), 0);  // the frame has ended
  EXPECT_GT(gProjectedShadowManager.GetFrameTriangleCount(), 0);
  EXPECT_EQ(floor_->GetShadowReceiverRecord().lastResult, 1);

  // The shadow: from the box's foot on the -x side out to where the light through its top edge meets
  // the floor (the light stands about 40 to the right and 30 up of the box's middle).
  // Without the box's shadow no receiver pass is drawn.
  box_->Cast_shadow = 0;
  Frame();
  EXPECT_EQ(gProjectedShadowManager.GetFrameTriangleCount(), 0);
  EXPECT_GE(Brightness(At(-9, 0, 0)), 250);
}

TEST_F(MeshObjectShadows, ABoxUnderALowSunDarkensTheFloorWhereItsShadowFallsAndNowhereElse) {
  // The light stands about 40 to the right of the box and 30 above its middle: the shadow runs from the
  // box's foot at x = -5 out to about x = -23, widening from the box's half width 5 towards 7.
  struct CCase {
    const char* name;
    bool alphaTested;          // the material's silhouette comes from its texture's alpha
    const char* casterEffect;  // what draws the silhouette into the shadow image
  };
  const CCase cases[] = {
      {"plain material", false, "#StandardShaderShadowToTexture"},
      {"alpha-tested material", true, "#CStandardShaderAlphaFromTextureConstantColor&ConstantColor"}};
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < templates_[1]->GetRenderItemCount(); ++i)
      templates_[1]->GetRenderItem(i)->alphaTestMode = c.alphaTested ? 1 : 0;
    box_->PrepareRenderData();
    const auto& casters = box_->GetRenderList(CMeshObject::LIST_SHADOW_CASTER);
    ASSERT_FALSE(casters.empty());
    ASSERT_STREQ(casters.front()->effect->GetName(), c.casterEffect);
    Frame();
    ASSERT_EQ(floor_->GetShadowReceiverRecord().lastResult, 1);
    for (const auto& p : {std::array<double, 2>{-7, 0}, {-12, 0}, {-18, 0}, {-21, 0}, {-10, 4}, {-10, -4}}) {
      SCOPED_TRACE(testing::Message() << "shadowed " << p[0] << ", " << p[1]);
      EXPECT_LT(Brightness(At(p[0], 0, p[1])), 215);
    }
    // Darkest at the foot, fading towards the far end.
    EXPECT_LT(Brightness(At(-7, 0, 0)), Brightness(At(-21, 0, 0)));
    for (const auto& p : {std::array<double, 2>{15, 0}, {-30, 0}, {-10, 12}, {-10, -12}, {0, 20}, {0, -20}}) {
      SCOPED_TRACE(testing::Message() << "lit " << p[0] << ", " << p[1]);
      EXPECT_GE(Brightness(At(p[0], 0, p[1])), 250);
    }
  }
}

TEST_F(MeshObjectShadows, TheFramesShadowTrianglesGoToTheProfilersShadowTriangleRow) {
  ASSERT_STREQ(CGame::kCounterRows[CGame::COUNTER_SHADOW_TRIANGLES].name, "ShdTri");
  float published = -1.0f;
  gRenderQueueCounters.shadowTriangles = &published;
  struct CCase {
    const char* name;
    int32_t dynamicShadows;
    float triangles;
  };
  // Projected: the receiver passes draw the floor's and the box's 12 triangles again; texture: the
  // blob's two; none: nothing.
  const CCase cases[] = {{"projected", 2, 24.0f}, {"texture", 1, 2.0f}, {"none", 0, 0.0f}};
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.name);
    rendering_->Dynamic_shadows = c.dynamicShadows;
    gProjectedShadowManager.ResetRenderTargets();
    Frame();
    EXPECT_EQ(published, c.triangles);
    EXPECT_EQ(published, static_cast<float>(gProjectedShadowManager.GetFrameTriangleCount()));
  }
  gRenderQueueCounters.shadowTriangles = nullptr;
}

TEST_F(MeshObjectShadows, AFloorThatReceivesNoShadowsStaysLit) {
  templates_[0]->Receive_dynamic_shadow = 0;  // "none"
  Frame();
  EXPECT_FALSE(floor_->ReceivesProjectedShadows());
  EXPECT_EQ(floor_->GetShadowReceiverRecord().lastResult, 0);
  EXPECT_GE(Brightness(At(-9, 0, 0)), 250);
}

TEST_F(MeshObjectShadows, TextureShadowsDrawABlobUnderTheBoxUnlessItsTemplateIsFullOnly) {
  rendering_->Dynamic_shadows = 1;
  gProjectedShadowManager.ResetRenderTargets();
  Frame();
  EXPECT_EQ(gProjectedShadowManager.GetFrameTriangleCount(), 2);
  // The blob (half size 10) reaches past the box's foot (half size 5) all round.
  const int beside = Brightness(At(7, 0, 0));
  EXPECT_LT(beside, 250);
  EXPECT_EQ(Brightness(At(-7, 0, 0)), beside);
  EXPECT_GE(Brightness(At(30, 0, 0)), 252);

  templates_[1]->Dynamic_shadow = 2;  // "Full Only"
  Frame();
  EXPECT_EQ(gProjectedShadowManager.GetFrameTriangleCount(), 0);
  EXPECT_GE(Brightness(At(7, 0, 0)), 252);
}

}  // namespace
}  // namespace test
