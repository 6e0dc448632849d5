// The AI map in the scene's steps, with the world layer registered: every object manager has one, the
// scene file's "AI-map-defined" loads the scene's "aimap.data", saving the scene writes it, and
// deleting the scene empties the map.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/log/ProcessInfo.h"
#include "scene/loader/SceneLoader.h"
#include "tests/scene/TemplateFixture.h"
#include "world/WorldLayer.h"
#include "world/aimap/AIMap.h"

namespace test {
namespace {

// Runs saving, loading and deleting of a scene against the AI map owned by the current object
// manager. The fixture mounts a temporary Scenes folder and shares one manager between objects_
// and gObjectManager. Scene loads change that global, so objects_ lets go before a load and takes
// the global up again after it. FillMap supplies the content whose serialized bytes the tests
// compare.
class AIMapScene : public TemplateFixture {
 protected:
  void SetUp() override {
    RegisterWorldLayer();
    TemplateFixture::SetUp();
    std::filesystem::create_directories(dir_ / "Scenes");
    ASSERT_TRUE(fs_.MountDirectory("scenes", Path("Scenes").c_str()));
    gEngineMode = ENGINE_LOCAL_EDITOR;
    objects_.release();
    gSceneLoader.ResetToEmptyScene();
    objects_.reset(gObjectManager);
  }
  void TearDown() override {
    // Resetting straight to the pointer already held would delete the manager and keep a dangling
    // pointer, so it is released first.
    objects_.release();
    objects_.reset(gObjectManager);
    gEngineMode = ENGINE_LOCAL_GAME;
    TemplateFixture::TearDown();
  }
  // Two tiles, bounds and an octree in the current manager's map.
  static CAIMap& FillMap() {
    CAIMap* map = GetAIMap();
    EXPECT_NE(map, nullptr);
    for (int i = 0; i < 2; ++i) {
      auto tile = std::make_unique<CAIMapTile>();
      tile->Columns = 1;
      tile->Rows = 1;
      tile->Nodes.resize(1);
      // The grid stores the node's address, so Nodes must have its final size before this. Moving
      // the unique_ptr later leaves the tile where it is.
      tile->Grid.Add(&tile->Nodes[0]);
      // The tiles span x 0..5 and 10..15, both inside the map's 0..20.
      tile->Bounds.Set(CVector3(10.0f * i, 0, 0), CVector3(10.0f * i + 5, 5, 5));
      map->Tiles.push_back(std::move(tile));
    }
    map->Bounds.Set(CVector3(0, 0, 0), CVector3(20, 5, 5));
    map->BuildOctree();
    return *map;
  }
  static std::string AsText(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
  }
};

TEST_F(AIMapScene, EveryManagerHasAMapOfItsOwn) {
  ASSERT_NE(GetAIMap(objects_.get()), nullptr);
  EXPECT_EQ(GetAIMap(), GetAIMap(objects_.get()));
  EXPECT_EQ(GetAIMap(nullptr), nullptr);
}

TEST_F(AIMapScene, SavingTheSceneWritesTheMapAndLoadingItReadsItBack) {
  // Taken before the save, as the reference for both the written file and the reloaded map.
  const std::string saved = AsText(FillMap().Serialize());
  ASSERT_TRUE(gSceneLoader.SaveScene("scenes\\A.scene", 0));
  EXPECT_EQ(ReadFile(dir_ / "Scenes/A.scene/aimap.data"), saved);
  const std::string text = ReadFile(dir_ / "Scenes/A.scene/scene.sce");
  EXPECT_NE(text.find("Freespace-map-defined\nAI-map-defined\n"), std::string::npos) << text;
  EXPECT_TRUE(Logged("(SAVE SCENE) Saving AI map"));

  objects_.release();
  ASSERT_TRUE(gSceneLoader.LoadScene("scenes\\A.scene", 0));
  objects_.reset(gObjectManager);
  // Fetched again, since the map filled above belonged to the earlier manager.
  CAIMap* loaded = GetAIMap(objects_.get());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->Tiles.size(), 2u);
  EXPECT_EQ(AsText(loaded->Serialize()), saved);
}

TEST_F(AIMapScene, WithoutTheKeywordTheFileIsNotRead) {
  FillMap();
  ASSERT_TRUE(gSceneLoader.SaveScene("scenes\\B.scene", 0));
  std::string text = ReadFile(dir_ / "Scenes/B.scene/scene.sce");
  const size_t at = text.find("AI-map-defined\n");
  ASSERT_NE(at, std::string::npos);
  text.erase(at, std::string("AI-map-defined\n").size());
  WriteFile(dir_ / "Scenes/B.scene/scene.sce", text);
  // The data file is still there, so an empty map after loading shows that the keyword alone
  // decides.
  ASSERT_TRUE(std::filesystem::exists(dir_ / "Scenes/B.scene/aimap.data"));

  objects_.release();
  ASSERT_TRUE(gSceneLoader.LoadScene("scenes\\B.scene", 0));
  objects_.reset(gObjectManager);
  ASSERT_NE(GetAIMap(), nullptr);
  EXPECT_TRUE(GetAIMap()->Tiles.empty());
}

TEST_F(AIMapScene, DeletingTheSceneEmptiesTheMap) {
  CAIMap& map = FillMap();
  objects_->DeleteAll();
  EXPECT_TRUE(map.Tiles.empty());
  EXPECT_EQ(map.OctreeNodes.Count(), 0);
  EXPECT_FALSE(map.Bounds.IsValid());
  // The map is emptied in place: the manager keeps the same object, so the reference stays usable.
  EXPECT_EQ(GetAIMap(objects_.get()), &map);
}

}  // namespace
}  // namespace test
