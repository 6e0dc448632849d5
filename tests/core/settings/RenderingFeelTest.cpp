/*
 * Loads small settings blocks into the rendering group and checks the values it ends up with, the
 * calls it makes on the renderer and scene hooks, and the text a fresh group saves. Loading runs
 * the group's update pass, which corrects values and then calls the hooks if they are installed;
 * Rebuild is a separate step with its own call.
 */
#include "core/settings/RenderingFeel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings/SettingsSceneHooks.h"
#include "tests/core/settings/SettingsFixture.h"

namespace {

// Records what the group asks of the renderer and of the scene.
class CRecordingHooks final : public CRenderingFeelHooks, public CSettingsSceneHooks {
 public:
  void ResetFullScreenEffects() override { calls.push_back("reset effects"); }
  void ReallocateEffectsBatcher(int32_t extraThousandsOfVertices) override {
    calls.push_back("batcher " + std::to_string(extraThousandsOfVertices));
  }
  void InitTerrainTextures() override { calls.push_back("terrain textures"); }
  void UpdateSceneRoot() override { calls.push_back("scene root"); }
  void ReapplyLightScales() override { calls.push_back("light scales"); }

  std::vector<std::string> calls;
};

class RenderingGroup : public test::SettingsFixture {
 protected:
  // Wraps the lines in a complete settings block, writes it to the mounted "locals" folder and
  // loads it. A failed assertion here leaves this helper alone, so the calling test still runs on.
  void LoadBlock(const std::string& lines) {
    Put("locals/rendering.feel", "settings\n    Name Rendering\n" + lines + "end-variables\n\n");
    ASSERT_TRUE(manager_->Load("rendering", false));
  }
};

TEST_F(RenderingGroup, TerrainVerticesAreAtLeastOneUnitLarge) {
  // Values below 1 are raised to 1, so 0.5 and -4 both give 1 while 3.0 is kept. NaN compares
  // false with everything, so the limit has to be written in a way that turns it into 1 as well.
  const struct {
    const char* text;
    float size;
  } cases[] = {{"0.5", 1.0f}, {"3.0", 3.0f}, {"0", 1.0f}, {"-4", 1.0f}, {"1", 1.0f}, {"nan", 1.0f}};
  for (const auto& c : cases) {
    LoadBlock(std::string("    Terrain_vertices_size ") + c.text + "\n");
    EXPECT_EQ(gRenderingFeel->Terrain_vertices_size, c.size) << c.text;
  }
}

TEST_F(RenderingGroup, TheUpdatePassAndRebuildReachTheInstalledHooks) {
  LoadBlock("    Terrain_vertices_size 0.25\n");  // nothing installed: only the group's own part
  EXPECT_EQ(gRenderingFeel->Terrain_vertices_size, 1.0f);
  gRenderingFeel->Rebuild();

  CRecordingHooks hooks;
  SetRenderingFeelHooks(&hooks);
  SetSettingsSceneHooks(&hooks);
  LoadBlock("    Extra_thousands_of_vertices_for_effects 3\n");
  // The comparison covers order as well as content: the effects are reset before the batcher is
  // made again with the loaded 3, and the light scales come last.
  EXPECT_EQ(hooks.calls, (std::vector<std::string>{"reset effects", "batcher 3", "light scales"}));
  hooks.calls.clear();
  gRenderingFeel->Rebuild();
  EXPECT_EQ(hooks.calls, (std::vector<std::string>{"terrain textures"}));
}

TEST_F(RenderingGroup, AFreshGroupWritesItsListIndicesAndVectors) {
  ASSERT_TRUE(manager_->Save("standard_game", FEEL_SCOPE_LOCAL));
  const std::string text = Local("standard_game.feel");
  // Entries that hold several rows also fix the order of those rows. Long fractions such as
  // 0.300000011920929 are the float 0.3 printed with double precision.
  for (const char* line :
       {"    Name Rendering\n    Degrade_to_wireframe_if_fps_is_less_than 30\n", "    Texture_filtering 1\n",
        "    Keyframe_interpolation 2\n    Animation_interpolation 1\n", "    Dynamic_shadows 2\n",
        "    Grid_size 5 5 5 1\n",
        "    Sector_box_fill_color 0.5 0.300000011920929 0.300000011920929 0.2000000029802322\n",
        "    Terrain_lower_height -200.000000\n", "    Vertex_shader_profile \n",
        "    Game_screen_properties 640x480, 32bits, 75Hz\n",
        "    Enable_full_screen_effects 1\nend-variables\n\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
}

}  // namespace
