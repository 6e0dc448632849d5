// Packing lightmap pages into one atlas: where the pages land, how the root grows, the slack and its
// line, turned pages, the transforms of the coordinates, and the merged template's resolution.
#include "world/lightmaps/LightmapAtlas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mesh/MeshObject.h"
#include "mesh/MeshTemplate.h"
#include "tests/scene/TemplateFixture.h"

namespace test {
namespace {

class LightmapAtlas : public TemplateFixture {
 protected:
  // The console lines (type, text) that begin with the text.
  std::vector<std::pair<int, std::string>> LinesStarting(const std::string& start) {
    Lines();
    std::vector<std::pair<int, std::string>> found;
    for (int i = 0; i < console_->GetLineCount(); ++i)
      if (std::string(console_->GetLine(i)).rfind(start, 0) == 0)
        found.emplace_back(console_->GetLineType(i), console_->GetLine(i));
    return found;
  }
  // Where the transform takes the coordinates (u, v), in texels of the atlas.
  static std::pair<float, float> Texel(const Matrix& m, const CLightmapAtlas& atlas, float u, float v) {
    const CVector3 p = m.MultFrom3To3(CVector3(u, v, 0));
    return {p.x * static_cast<float>(atlas.Width), p.y * static_cast<float>(atlas.Height)};
  }
};

TEST_F(LightmapAtlas, PagesLandLargestFirstAndTheRootGrowsAlongItsShorterSide) {
  const struct {
    std::vector<std::pair<int, int>> pages;
    int width, height;
    float slack;
    int lineType;                                  // 2 a warning
    std::vector<std::pair<float, float>> corners;  // where each page's (0, 0) lands, in request order
  } cases[] = {
      {{{64, 64}, {32, 32}, {32, 32}}, 128, 64, 25.0f, 0, {{0, 0}, {64, 0}, {96, 0}}},
      {{{32, 32}, {64, 64}, {32, 32}}, 128, 64, 25.0f, 0, {{64, 0}, {0, 0}, {96, 0}}},
      {{{64, 64}, {64, 64}, {32, 32}}, 128, 128, 43.75f, 2, {{0, 0}, {64, 0}, {0, 64}}},
      {{{16, 16}}, 16, 16, 0.0f, 0, {{0, 0}}},
      {{}, 0, 0, 0.0f, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width * 1000 + c.height);
    std::vector<Matrix> targets(c.pages.size(), Matrix::Identity());
    std::vector<CLightmapAtlasRequest> requests;
    for (size_t i = 0; i < c.pages.size(); ++i)
      requests.push_back({&targets[i], c.pages[i].first, c.pages[i].second});
    Lines();
    const int before = console_->GetLineCount();
    const CLightmapAtlas atlas = PackAtlasRequests(requests);
    EXPECT_EQ(atlas.Width, c.width);
    EXPECT_EQ(atlas.Height, c.height);
    EXPECT_NEAR(atlas.Slack, c.slack, 1e-4f);
    const auto lines = LinesStarting("Lightmap slack space: ");
    ASSERT_EQ(console_->GetLineCount(), before + 1);
    EXPECT_EQ(lines.back().first, c.lineType) << lines.back().second;
    char expected[64];
    std::snprintf(expected, sizeof expected, "Lightmap slack space: %f", c.slack);
    EXPECT_EQ(lines.back().second.rfind(expected, 0), 0u) << lines.back().second;
    for (size_t i = 0; i < c.corners.size(); ++i) {
      const auto [x, y] = Texel(targets[i], atlas, 0, 0);
      EXPECT_FLOAT_EQ(x, c.corners[i].first) << i;
      EXPECT_FLOAT_EQ(y, c.corners[i].second) << i;
      // The far corner (1, 1) lands at the page's far corner.
      const auto [fx, fy] = Texel(targets[i], atlas, 1, 1);
      EXPECT_FLOAT_EQ(fx - x, static_cast<float>(c.pages[i].first)) << i;
      EXPECT_FLOAT_EQ(fy - y, static_cast<float>(c.pages[i].second)) << i;
    }
  }
}

// A page 32 wide and 64 high goes turned into a free node 64 x 32; its transform swaps u and v.
TEST_F(LightmapAtlas, APageThatFitsOnlyTurnedIsPlacedRotated) {
  LightmapAtlasNode root;
  root.Width = 64;
  root.Height = 32;
  Matrix target = Matrix::Identity();
  const LightmapAtlasNode* placed = InsertAtlasNode(&root, {&target, 32, 64});
  ASSERT_EQ(placed, &root);
  EXPECT_EQ(root.Rotated, 1);
  AssignAtlasTransforms(root);
  // u runs along the atlas's y, v along its x.
  const CVector3 u = target.MultFrom3To3(CVector3(1, 0, 0));
  const CVector3 v = target.MultFrom3To3(CVector3(0, 1, 0));
  EXPECT_FLOAT_EQ(u.x, 0.0f);
  EXPECT_FLOAT_EQ(u.y, 1.0f);
  EXPECT_FLOAT_EQ(v.x, 1.0f);
  EXPECT_FLOAT_EQ(v.y, 0.0f);
  // Taken, the node refuses another page; one that is too large never fits.
  Matrix other = Matrix::Identity();
  EXPECT_EQ(InsertAtlasNode(&root, {&other, 8, 8}), nullptr);
  LightmapAtlasNode small;
  small.Width = small.Height = 16;
  EXPECT_EQ(InsertAtlasNode(&small, {&other, 8, 32}), nullptr);
  EXPECT_EQ(small.Child[0], nullptr);
}

// Objects without lightmapped materials make no page and keep an all-zero transform; the merged
// template's resolutions become log2 + 1 of the atlas (1 for an empty one).
TEST_F(LightmapAtlas, ObjectsWithoutLightmapsMakeNoPage) {
  auto tmpl = std::make_unique<CMeshTemplate>(40, "Plain", nullptr);
  tmpl->SetDefaults();
  auto* object = new CMeshObject();
  tmpl->AddReference();
  object->SetTemplate(tmpl.get());
  objects_->AddObject(object, nullptr);
  CMeshTemplate merged(41, "Merged", nullptr);
  merged.SetDefaults();
  std::vector<Matrix> transforms;
  const CLightmapAtlas atlas = PackLightmapAtlas({object}, transforms, &merged);
  ASSERT_EQ(transforms.size(), 1u);
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(transforms[0].m[r][k], 0.0f);
  EXPECT_EQ(atlas.Width, 0);
  EXPECT_EQ(merged.Lightmap_resolution_x, 1);
  EXPECT_EQ(merged.Lightmap_resolution_y, 1);
  objects_.reset();
}

}  // namespace
}  // namespace test
