// The scene iterator and the scene text file: written, read back, damaged.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/log/ProcessInfo.h"
#include "scene/SceneIterator.h"
#include "scene/loader/SceneLoader.h"
#include "tests/scene/TemplateFixture.h"

namespace test {
namespace {

class SceneFile : public TemplateFixture {
 protected:
  void SetUp() override {
    TemplateFixture::SetUp();
    std::filesystem::create_directories(dir_ / "Scenes");
    ASSERT_TRUE(fs_.MountDirectory("scenes", Path("Scenes").c_str()));
    gEngineMode = ENGINE_LOCAL_EDITOR;
  }
  void TearDown() override {
    // The loader replaces the manager: the fixture owns whichever is current.
    objects_.release();
    objects_.reset(gObjectManager);
    gEngineMode = ENGINE_LOCAL_GAME;
    TemplateFixture::TearDown();
  }
  std::string Read(const std::string& relative) {
    std::ifstream in(dir_ / relative);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::vector<CBaseObject*> Walk(int mode) {
    std::vector<CBaseObject*> out;
    CSceneIterator walk(mode);
    while (CBaseObject* object = walk.Next()) out.push_back(object);
    return out;
  }
};

TEST_F(SceneFile, IteratorWalksDepthFirstAndModeZeroSkipsSelectedSubtrees) {
  CBaseObject* a = objects_->CreateObjectFromTemplateName("Null", nullptr);
  CBaseObject* b = objects_->CreateObjectFromTemplateName("Null", a);
  CBaseObject* c = objects_->CreateObjectFromTemplateName("Null", nullptr);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(Walk(2), (std::vector<CBaseObject*>{objects_->GetRoot(), a, b, c}));
  a->selectionFlags = b->selectionFlags = CBaseObject::SELECTION_SELECTED;
  EXPECT_EQ(Walk(0), (std::vector<CBaseObject*>{a}));
  EXPECT_EQ(Walk(1), (std::vector<CBaseObject*>{a, b}));
  EXPECT_TRUE(Walk(3).empty());
  CSceneIterator walk(2);
  for (int i = 0; i < 4; ++i) walk.Next();
  EXPECT_EQ(walk.Next(), nullptr);
  EXPECT_EQ(walk.Next(), nullptr);
}

TEST_F(SceneFile, DISABLED_SavedSceneReloadsWithTheSameIdsNamesAndParents) {
  CBaseObject* g = objects_->CreateObjectFromTemplateName("Null", nullptr);
  CBaseObject* h = objects_->CreateObjectFromTemplateName("Null", g);
  ASSERT_TRUE(g && h);
  g->Rename("G");
  h->Rename("H");
  const int32_t gId = g->id, hId = h->id;
  ASSERT_TRUE(gSceneLoader.SaveScene("scenes\\Y.scene", 0));
  const std::string text = Read("Scenes/Y.scene/scene.sce");
  const char* order[] = {"scene\n",
                         "; file scenes\\Y.scene",
                         "; version 0.5",
                         "; date ",
                         "; user ",
                         "scene-id ",
                         "object-count 2\n",
                         "Format-version 2\n",
                         "template-count 1\n",
                         "using-template Null ",
                         "terrain\n\t0\nend-terrain\n",
                         "Freespace-map-defined\n",
                         "AI-map-defined\n",
                         "layer Default 0 0 1\n",
                         "object ",
                         "  based-on-template Null\n",
                         "  parent 0\n",
                         "  variables\n",
                         "  end-variables\n",
                         "cameras\n",
                         "end-cameras\n",
                         "settings\n",
                         "end-settings\n"};
  size_t at = 0;
  for (const char* piece : order) {
    const size_t found = text.find(piece, at);
    ASSERT_NE(found, std::string::npos) << piece << "\n" << text;
    at = found;
  }
  const size_t idAt = text.find("scene-id ") + 9;
  EXPECT_EQ(text.find('\n', idAt) - idAt, 24u);

  objects_.release();
  ASSERT_TRUE(gSceneLoader.LoadScene("scenes\\Y.scene", 0));
  CBaseObject* g2 = gObjectManager->FindObjectByID(gId);
  CBaseObject* h2 = gObjectManager->FindObjectByID(hId);
  ASSERT_TRUE(g2 && h2);
  EXPECT_STREQ(g2->Name, "G");
  EXPECT_STREQ(h2->Name, "H");
  EXPECT_EQ(h2->belongsTo, g2);
  EXPECT_EQ(g2->belongsTo, gObjectManager->GetRoot());
  EXPECT_NE(LogLines().find("--------- Loading scene scenes\\Y.scene"), std::string::npos);
  EXPECT_NE(LogLines().find("Scene loaded in"), std::string::npos);
}

TEST_F(SceneFile, DamagedFilesKeepWhatWasReadAndLinkOrphansToTheRoot) {
  Put("Scenes/D.scene/scene.sce",
      "scene\nscene-id 12345678901234567890123456789012345\nobject-count -4\nbogus words here\n"
      "using-template Missing 2 1 N/A\n"
      "object 40\n  based-on-template Null\n  parent 0\n  variables\n  Name A\n  end-variables\n"
      "object 41\n  based-on-template Null\n  parent 999\n  variables\n  Name B\n  end-variables\n"
      "object 40\n  based-on-template Null\n  parent 0\n  variables\n  Name C\n  end-variables\n"
      "object 42\n  based-on-template Missing\n  parent 0\n  variables\n"
      "object 43\n  based-on-template Null\n  parent 0\n  variables\n  Name D\n");
  objects_.release();
  EXPECT_TRUE(gSceneLoader.LoadScene("scenes\\D.scene", 0));
  const std::string log = LogLines();
  EXPECT_NE(log.find("ERROR: Cannot load template (file not found). Internal name: Missing"),
            std::string::npos);
  EXPECT_NE(log.find("Found object C with duplicated ID"), std::string::npos);
  EXPECT_NE(log.find("Error: scene id"), std::string::npos);
  EXPECT_NE(log.find("missing parent 999"), std::string::npos);
  EXPECT_NE(log.find("ends inside the variables of object 43"), std::string::npos);
  EXPECT_EQ(std::strlen(gObjectManager->GetSceneId()), 27u);
  CBaseObject* a = gObjectManager->FindObjectByName("A");
  CBaseObject* b = gObjectManager->FindObjectByName("B");
  CBaseObject* c = gObjectManager->FindObjectByName("C");
  ASSERT_TRUE(a && b && c && gObjectManager->FindObjectByName("D"));
  EXPECT_EQ(a->id, 40);
  EXPECT_NE(c->id, 40);
  EXPECT_EQ(b->belongsTo, gObjectManager->GetRoot());
}

TEST_F(SceneFile, MissingFileAndHostilePathsLeaveAnEmptySceneAndFalse) {
  objects_.release();
  EXPECT_FALSE(gSceneLoader.LoadScene("scenes\\None.scene", 0));
  EXPECT_NE(LogLines().find("Error: scene file not found."), std::string::npos);
  ASSERT_NE(gObjectManager, nullptr);
  EXPECT_EQ(Walk(2).size(), 1u);
  EXPECT_TRUE(gSceneLoader.GetCurrentScenePath().empty());
  CObjectManager* before = gObjectManager;
  EXPECT_FALSE(gSceneLoader.LoadScene("scenes\\..\\..\\etc.scene", 0));
  EXPECT_FALSE(gSceneLoader.LoadScene("/tmp/x.scene", 0));
  EXPECT_EQ(gObjectManager, before);
  EXPECT_FALSE(gSceneLoader.SaveScene("scenes\\..\\out.scene", 0));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out.scene"));
}

}  // namespace
}  // namespace test
