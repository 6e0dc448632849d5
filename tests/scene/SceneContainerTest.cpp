// Scene containers: a selected subtree exported and imported twice, and the refusals of bad paths and
// damaged files.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/settings/EditFeel.h"
#include "scene/PathObject.h"
#include "scene/SceneIterator.h"
#include "scene/TerrainManager.h"
#include "scene/loader/SceneLoader.h"
#include "tests/scene/TemplateFixture.h"
#include "tests/scene/TerrainTiles.h"
#include "world/terrain/TerrainTile.h"

namespace test {
namespace {

// Exports a selected part of a scene to a text container, imports it again, and compares the new
// objects or terrain tiles with the originals. Tests reach the files in two ways: gSceneLoader
// uses the mounted name "scenes\\...", while the checks read the same file under dir_ / "Scenes".
// MakeSubtree prepares the objects and ExportTiles the tiles, and damaged input is written by hand
// with Put. After each import the tests look at the object manager, at the log through Text, or at
// both, because damaged input can leave some objects behind while the rest is refused.
class Containers : public TemplateFixture {
 protected:
  // The base SetUp runs first because dir_ and fs_ are used right after it. The mount joins the
  // two kinds of path: "scenes\\sel.objcnt" for the loader is Scenes/sel.objcnt in the temporary
  // directory.
  void SetUp() override {
    TemplateFixture::SetUp();
    std::filesystem::create_directories(dir_ / "Scenes");
    ASSERT_TRUE(fs_.MountDirectory("scenes", Path("Scenes").c_str()));
  }
  // Flushes the console before the log is read, otherwise a line posted just before could still be
  // missing. The log grows through the whole test, so a match may come from an earlier step and an
  // absence check covers everything logged so far.
  std::string Text() {
    gConsole->Flush();
    return LogLines();
  }
  // Group G (turned and moved) holding path P with flag F; P is selected with its subtree.
  void MakeSubtree() {
    // The turned and moved parent makes P's world placement differ from its local one. P sits 10
    // units along G's turned x axis, so its world x is 100 + 10 * cos 30 = 108.66 and not 10. An
    // export that wrote local values would be noticed.
    g_ = objects_->CreateObjectFromTemplateName("Null", nullptr);
    g_->Rename("G");
    g_->SetPosition(100.0f, 5.0f, 50.0f);
    g_->SetRotation(CVector3(0.0f, 30.0f, 0.0f));
    p_ = static_cast<CPathObject*>(objects_->CreateObjectFromTemplateName("Path", g_));
    p_->Rename("P");
    p_->SetPosition(10.0f, 0.0f, 0.0f);
    p_->SetRotation(CVector3(0.0f, 45.0f, 0.0f));
    p_->Path_looped = 1;
    f_ = static_cast<CFlagObject*>(objects_->CreateObjectFromTemplateName("Flag", p_));
    f_->Rename("F");
    // F stands away from P's origin, so its world position depends on P's rotation as well as on
    // P's position.
    f_->SetPosition(0.0f, 0.0f, 20.0f);
    // G stays unselected, which makes P the topmost selected object. That is why the export counts
    // two objects, not three.
    p_->Select(SELMODE_SELECT | SELMODE_DOWNTREE);
  }
  // Mode 2 visits every object, starting with the root, so callers also see the root's id 0.
  static std::vector<CBaseObject*> AllObjects() {
    std::vector<CBaseObject*> out;
    CSceneIterator walk(2);
    while (CBaseObject* object = walk.Next()) out.push_back(object);
    return out;
  }
  // Row 3 of the matrix holds the translation, which is the object's position in the world and not
  // the one relative to its parent.
  static CVector3 World(const CBaseObject* o) {
    return CVector3(o->renderMatrix.m[3][0], o->renderMatrix.m[3][1], o->renderMatrix.m[3][2]);
  }

  // Pointers into the current scene. They are null until MakeSubtree has run and must not be used
  // once the scene's manager has been replaced.
  CBaseObject* g_ = nullptr;
  CPathObject* p_ = nullptr;
  CFlagObject* f_ = nullptr;
};

TEST_F(Containers, ASelectedSubtreeIsWrittenWithItsTopObjectsWorldMatrix) {
  MakeSubtree();
  // A leftover companion file of an earlier export: the new export has to remove it, or it would
  // be taken to belong to the new container.
  Put("Scenes/sel.objcnt_scripts.vs", "stale");
  ASSERT_TRUE(gSceneLoader.ExportContainer("scenes\\sel.objcnt"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "Scenes/sel.objcnt_scripts.vs"));
  const std::string text = ReadFile(dir_ / "Scenes/sel.objcnt");
  ASSERT_EQ(text.rfind("objcnt\n", 0), 0u) << text;
  // The pieces are searched in turn, each from where the one before was found, so this checks
  // order and tolerates other lines in between. P has parent 0 because G is not exported, while F
  // names P by its id.
  const std::string order[] = {"; file scenes\\sel.objcnt\n",
                               "object-count 2\n",
                               "terrain-count 0\n",
                               "Format-version 2\n",
                               "object " + std::to_string(p_->id) + "\n",
                               "  based-on-template Path\n",
                               "  parent 0\n",
                               "  variables\n",
                               "    Name P\n",
                               "  end-variables\n",
                               "  Location-matrix ",
                               "object " + std::to_string(f_->id) + "\n",
                               "  parent " + std::to_string(p_->id) + "\n"};
  size_t at = 0;
  for (const std::string& piece : order) {
    const size_t found = text.find(piece, at);
    ASSERT_NE(found, std::string::npos) << piece << "\n" << text;
    at = found;
  }
  // Sixteen numbers, row by row: the last row is the world position.
  const size_t matrixAt = text.find("  Location-matrix ") + 18;
  // The offset of 18 skips two blanks, the 15 letters of the keyword and one blank. The stream
  // then gets just the rest of that line, so numbers of later lines cannot be counted as part of
  // the matrix.
  std::istringstream numbers(text.substr(matrixAt, text.find('\n', matrixAt) - matrixAt));
  std::vector<double> values;
  for (double v; numbers >> v;) values.push_back(v);
  ASSERT_EQ(values.size(), 16u);
  // Element 12 is row 3, column 0 (3 * 4 + 0) and element 14 is row 3, column 2, so these are the
  // world x and z.
  EXPECT_NEAR(values[12], World(p_).x, 1e-4);
  EXPECT_NEAR(values[14], World(p_).z, 1e-4);
  EXPECT_EQ(text.find("Location-matrix", matrixAt), std::string::npos) << "the flag's parent is exported";
  // The line end belongs to the search text: without it, id 1 would also match a line such as
  // "object 12".
  EXPECT_EQ(text.find("object " + std::to_string(g_->id) + "\n"), std::string::npos);
}

TEST_F(Containers, ImportingTwiceOffsetsIdsByTheCounterAndKeepsTheWorldPlacement) {
  MakeSubtree();
  ASSERT_TRUE(gSceneLoader.ExportContainer("scenes\\sel.objcnt"));
  CEditFeel edit(FEEL_SCOPE_GLOBAL, nullptr);
  gEditFeel = &edit;
  for (int pass = 0; pass < 2; ++pass) {
    // The counter has to be read before the import, as it is the amount added to each id of the
    // file. With P at 2, F at 3 and a counter of 4, the first copies get 6 and 7. The counter then
    // stands at 8 or more, so the second pass cannot meet the first.
    const int32_t offset = CObjectManager::GetObjectIdCounter();
    ASSERT_TRUE(gSceneLoader.ImportContainer("scenes\\sel.objcnt", 0)) << pass;
    auto* p = dynamic_cast<CPathObject*>(objects_->FindObjectByID(p_->id + offset));
    CBaseObject* f = objects_->FindObjectByID(f_->id + offset);
    ASSERT_TRUE(p && f) << pass;
    // Parent 0 in the file means the root, whereas F's parent id is shifted by the same offset as
    // P's own id and so leads to the new P.
    EXPECT_EQ(p->belongsTo, objects_->GetRoot());
    EXPECT_EQ(f->belongsTo, p);
    EXPECT_EQ(p->Path_looped, 1);
    // The import splits the stored matrix into position, rotation and scale, and renderMatrix is
    // built from those again. Comparing all sixteen elements with a tolerance covers that round
    // trip.
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(p->renderMatrix.m[r][c], p_->renderMatrix.m[r][c], 1e-3f) << r << c;
    }
    // No matrix is stored for F, so its world position comes out right only if its local position
    // was kept and its new parent is placed correctly.
    EXPECT_NEAR((World(f) - World(f_)).length(), 0.0f, 1e-3f);
    for (float a : {p->Rotation.x, p->Rotation.y, p->Rotation.z}) {
      EXPECT_GE(a, 0.0f);
      EXPECT_LT(a, 360.0f);
    }
    // Names that were taken are renamed; the imported objects end selected.
    EXPECT_STRNE(p->Name, "P");
    EXPECT_TRUE(p->IsSelected());
    EXPECT_TRUE(objects_->GetPathsList().Contains(p));
    // F was created after P and has the higher id, so a counter above F's id is above both copies.
    EXPECT_GT(CObjectManager::GetObjectIdCounter(), f->id);
  }
  EXPECT_EQ(objects_->GetTemporaryList().GetFirst(), nullptr);
  gEditFeel = nullptr;
}

TEST_F(Containers, AMirroredMatrixGivesANegativeZScale) {
  // Expanded along the first row: 1 * (0 - 24) - 2 * (0 - 20) + 3 * (0 - 5) = -24 + 40 - 15 = 1.
  EXPECT_FLOAT_EQ(Determinant3x3(1, 2, 3, 0, 1, 4, 5, 6, 0), 1.0f);
  Put("Scenes/m.objcnt",
      "objcnt\nobject-count 1\nterrain-count 0\nFormat-version 2\nobject 7\n  based-on-template Null\n"
      "  parent 0\n  variables\n  end-variables\n"
      "  Location-matrix 2 0 0 0 0 1 0 0 0 0 -3 0 40 50 60 1\n");
  const int32_t offset = CObjectManager::GetObjectIdCounter();
  ASSERT_TRUE(gSceneLoader.ImportContainer("scenes\\m.objcnt", 0));
  CBaseObject* o = objects_->FindObjectByID(7 + offset);
  ASSERT_NE(o, nullptr);
  // The lengths of the matrix rows are 2, 1 and 3 and carry no sign. The determinant, 2 * 1 * -3 =
  // -6, shows the mirroring, and the minus goes to the z scale. The last row gives the position
  // 40, 50, 60.
  EXPECT_FLOAT_EQ(o->Scale.x, 2.0f);
  EXPECT_FLOAT_EQ(o->Scale.z, -3.0f);
  EXPECT_FLOAT_EQ(o->Position.y, 50.0f);
  EXPECT_NEAR(o->renderMatrix.m[2][2], -3.0f, 1e-5f);
}

TEST_F(Containers, BadPathsAndDamagedFilesAreRefusedWithALoggedLine) {
  // With a selection in place there is something to export, so the refusals below come from the
  // paths.
  MakeSubtree();
  EXPECT_FALSE(gSceneLoader.ExportContainer(""));
  EXPECT_FALSE(gSceneLoader.ExportContainer(nullptr));
  EXPECT_FALSE(gSceneLoader.ExportContainer("scenes\\..\\..\\escape.objcnt"));
  EXPECT_FALSE(gSceneLoader.ExportContainer("/tmp/escape.objcnt"));
  EXPECT_FALSE(std::filesystem::exists("/tmp/escape.objcnt"));
  EXPECT_NE(Text().find("Error: cannot export a container to ''"), std::string::npos);
  EXPECT_FALSE(gSceneLoader.ImportContainer("scenes\\missing.objcnt", 0));
  EXPECT_FALSE(gSceneLoader.ImportContainer("../outside.objcnt", 0));

  const int32_t before = objects_->GetRoot()->CountAllDowntree();
  // The column created counts the objects that remain even if the import answers false. An object
  // is made at its parent line, before its variables and matrix are read, so the file cut inside
  // object 2 leaves two and the damaged matrix leaves one.
  struct Case {
    const char* text;
    int created;
    const char* logged;
  } cases[] = {
      {"scene\nobject 1\n  based-on-template Null\n  parent 0\n  variables\n  end-variables\n", 0,
       "is not a container file"},
      {"objcnt\nobject-count -4\nobject 1\n  based-on-template Null\n  parent 0\n", 0,
       "object-count is missing or impossible"},
      {"objcnt\nobject-count 2\nobject 1\n  based-on-template Null\n  parent 0\n  variables\n  "
       "end-variables\n"
       "object 2\n  based-on-template Null\n  parent 1\n  variables\n    Position 1 2",
       2, "ends inside the variables of object 2"},
      {"objcnt\nobject 1\n  based-on-template Null\n  parent 0\n  variables\n  end-variables\n"
       "  Location-matrix 1 0 0 0 0 1 nan 0\n",
       1, "has a damaged Location-matrix"},
      {"objcnt\nobject 1\n  based-on-template Nowhere\n  parent 0\n  variables\n    Name X\n  "
       "end-variables\n",
       0, "could not be created"},
  };
  // The scene is not emptied between rows, so the expected count is a running sum: before, before,
  // before + 2, before + 3, before + 3.
  int expected = before;
  for (const Case& row : cases) {
    Put("Scenes/bad.objcnt", row.text);
    gSceneLoader.ImportContainer("scenes\\bad.objcnt", 0);
    expected += row.created;
    EXPECT_EQ(objects_->GetRoot()->CountAllDowntree(), expected) << row.text;
    EXPECT_NE(Text().find(row.logged), std::string::npos) << row.logged;
  }
  // A file cut short or with an impossible count answers false; an unknown template does not stop it.
  Put("Scenes/bad.objcnt", cases[2].text);
  // Rows are picked by their place in the table, so a row inserted further up has to be followed
  // by a change of these indexes.
  EXPECT_FALSE(gSceneLoader.ImportContainer("scenes\\bad.objcnt", 0));
  Put("Scenes/bad.objcnt", cases[4].text);
  EXPECT_TRUE(gSceneLoader.ImportContainer("scenes\\bad.objcnt", 0));
}

// Ids a real export never writes: each such object is refused with a logged line and the rest of the
// container is imported; no two objects of the scene ever share an id and the counter stays above all.
TEST_F(Containers, HostileIdsRefuseTheirObjectAndNeverGiveTwoObjectsOneId) {
  MakeSubtree();
  const auto block = [](const std::string& id, const std::string& parent) {
    return "object " + id + "\n  based-on-template Null\n  parent " + parent +
           "\n  variables\n  end-variables\n";
  };
  // Used to aim at an existing object. With F at id 3 and an offset of 4, the first row writes id
  // -1, and -1 + 4 would land on 3 if the range were checked after the addition alone.
  const int32_t taken = f_->id;  // an id the scene already has
  struct Case {
    std::string what;
    // The container's text for the id offset of the import.
    std::function<std::string(int32_t offset)> text;
    int created;
    const char* logged;
  } cases[] = {
      {"negative id onto a taken one",
       [&](int32_t offset) { return block(std::to_string(taken - offset), "0"); }, 0,
       "is outside 1..2147483646; the object is skipped"},
      {"id 0", [&](int32_t) { return block("0", "0"); }, 0, "object id 0 is outside 1..2147483646"},
      {"largest id", [&](int32_t) { return block("2147483647", "0"); }, 0,
       "object id 2147483647 is outside 1..2147483646"},
      {"id that overflows with the offset",
       [&](int32_t offset) { return block(std::to_string(2147483647 - offset), "0"); }, 0,
       "cannot take the id 2147483647"},
      {"id repeated in the file", [&](int32_t) { return block("7", "0") + block("7", "0"); }, 1,
       "cannot take the id"},
      // Found by the container fuzz target: a block with a second parent line made a second object.
      {"parent line repeated in a block",
       [&](int32_t) {
         // The words "object 3" stand at the end of the damaged matrix line and open no new block.
         // The second parent line therefore still belongs to the first object 3 and asks for the
         // same id again. The blank after \x8a ends the hex escape.
         return "object 3\n  based-on-template Path\n  parent 0\n  Location-matrix(1 0 \x8a object 3\n"
                "  based-on-template Path\n  parent 0\n  variables\n  end-variables\n";
       },
       1, "cannot take the id"},
      {"parent that overflows with the offset", [&](int32_t) { return block("1", "2147483647"); }, 0,
       "names the parent 2147483647, which no imported object can have"},
      {"negative parent", [&](int32_t) { return block("1", "-3"); }, 0,
       "names the parent -3, which no imported object can have"},
      {"sound ids after a refused one",
       [&](int32_t) { return block("-1", "0") + block("1", "0") + block("2", "1"); }, 2,
       "object id -1 is outside"},
  };
  for (const Case& row : cases) {
    const int32_t before = objects_->GetRoot()->CountAllDowntree();
    // Read again in each row, since an import can move the counter and several rows compute their
    // ids from it. The text must be built with the same offset that the import is about to use.
    const int32_t offset = CObjectManager::GetObjectIdCounter();
    // The declared count of 2 is the same in all rows, though they hold one to three blocks. In
    // the last row both sound objects arrive after a refused one, so reading does not stop after
    // two blocks.
    Put("Scenes/ids.objcnt", "objcnt\nobject-count 2\n" + row.text(offset));
    gSceneLoader.ImportContainer("scenes\\ids.objcnt", 0);
    EXPECT_EQ(objects_->GetRoot()->CountAllDowntree(), before + row.created) << row.what;
    EXPECT_NE(Text().find(row.logged), std::string::npos) << row.what;
    std::set<int32_t> ids;
    int32_t highest = 0;
    for (CBaseObject* object : AllObjects()) {
      // insert answers false in its second member when the id is already in the set, which is how
      // a duplicate shows.
      EXPECT_TRUE(ids.insert(object->id).second) << row.what << ": two objects with id " << object->id;
      EXPECT_GE(object->id, 0) << row.what;
      highest = std::max(highest, object->id);
    }
    EXPECT_GT(CObjectManager::GetObjectIdCounter(), highest) << row.what;
  }
}

TEST_F(Containers, TerrainModesCheckTheTileLinesOrNeedAnAnchorTile) {
  // The count allows one tile, so (3, 4) is taken and the next two lines are surplus. For (70, 4)
  // this means the log speaks of the count and not of the slot range.
  Put("Scenes/t.objcnt",
      "objcnt\nobject-count 0\nterrain-count 1\nFormat-version 2\nterrain 3 4\nterrain-object 3 4\n"
      "terrain-object 70 4\nterrain-object 5 5\n");
  // Without a tile or a flagged slot the checking and importing modes have nothing to anchor on.
  EXPECT_FALSE(gSceneLoader.ImportContainer("scenes\\t.objcnt", 2));
  EXPECT_FALSE(gSceneLoader.ImportContainer("scenes\\t.objcnt", 3));
  EXPECT_NE(Text().find("no terrain tile in the scene to import terrain against"), std::string::npos);
  EXPECT_TRUE(gSceneLoader.ImportContainer("scenes\\t.objcnt", 0));
  EXPECT_EQ(Text().find("terrain cell"), std::string::npos);
  EXPECT_TRUE(gSceneLoader.ImportContainer("scenes\\t.objcnt", 1));
  const std::string log = Text();
  EXPECT_NE(log.find("terrain tile (70, 4) beyond terrain-count 1; skipped."), std::string::npos) << log;
  EXPECT_NE(log.find("terrain tile (5, 5) beyond terrain-count 1; skipped."), std::string::npos) << log;
  EXPECT_EQ(objects_->GetTerrain().GetTileCell(3, 4)->Filled, 1);
  EXPECT_EQ(objects_->GetTerrain().GetTileCell(5, 5)->Filled, 0);
  // The flagged slot anchors the check now, and the container's one tile falls on it.
  EXPECT_TRUE(gSceneLoader.ImportContainer("scenes\\t.objcnt", 2));
  // A count of 5 leaves room for the tile, so here it is the range 0..63 that refuses slot 64. The
  // import still answers true.
  Put("Scenes/t.objcnt", "objcnt\nterrain-count 5\nterrain-object 64 0\n");
  EXPECT_TRUE(gSceneLoader.ImportContainer("scenes\\t.objcnt", 1));
  EXPECT_NE(Text().find("terrain cell (64, 0) outside 0..63; skipped."), std::string::npos);
}

// Containers with terrain tiles: the world layer makes them.
class TerrainContainers : public Containers {
 protected:
  // Tile support is switched on before the base SetUp builds the scene, and the two templates
  // follow once there is a manager to hold them. TearDown goes the opposite way.
  void SetUp() override {
    UseTerrainTiles();
    Containers::SetUp();
    grass_ = AddTileTemplate(Manager(), "Grass");
    rock_ = AddTileTemplate(Manager(), "Rock");
  }
  void TearDown() override {
    Containers::TearDown();
    DropTerrainTiles();
  }
  // Asks gObjectManager at every call, because NewScene replaces the manager and a reference kept
  // from before would be stale.
  CTerrainManager& Terrain() { return gObjectManager->GetTerrain(); }
  // A new empty scene with tiles in the slots given as x, z pairs.
  void NewScene(const std::vector<int>& slots) {
    // objects_ has to let go first: the loader deletes the old manager itself, and a second owner
    // would delete it again. Afterwards the fixture takes over the new one.
    objects_.release();
    gSceneLoader.ResetToEmptyScene();
    objects_.reset(gObjectManager);
    for (size_t i = 0; i + 1 < slots.size(); i += 2)
      ASSERT_TRUE(Terrain().CreateTile(slots[i], slots[i + 1]));
  }
  // Exports tiles (10, 20) and (11, 20), selected, the second shaped; (12, 30) is not selected.
  void ExportTiles() {
    NewScene({10, 20, 11, 20, 12, 30});
    CTerrainTile* shaped = Terrain().GetTile(11, 20);
    shaped->SetHeight(3, 3, 12.5f);
    shaped->GridCells[5].SetTextures(grass_, 0);
    // Rock is used on the unselected tile alone, yet the export lists it beside Grass: the
    // template list covers the scene's tiles, not just the selected ones.
    Terrain().GetTile(12, 30)->GridCells[0].SetTextures(rock_, 0);
    Terrain().GetTileCell(10, 20)->Selected = 1;
    Terrain().GetTileCell(11, 20)->Selected = 1;
    ASSERT_TRUE(gSceneLoader.ExportContainer("scenes\\tiles.objcnt"));
  }
  // Mode 0 ignores the terrain, 1 flags the container's slots as filled without making tiles, 2
  // checks the container against the filled slots and 3 makes the tiles.
  bool Import(int mode) { return gSceneLoader.ImportContainer("scenes\\tiles.objcnt", mode); }

  int32_t grass_ = 0, rock_ = 0;
};

TEST_F(TerrainContainers, SelectedTilesTravelInlineAndImportOnTheScenesFirstTile) {
  ExportTiles();
  const std::string text = ReadFile(dir_ / "Scenes/tiles.objcnt");
  const char* order[] = {"terrain-count 2\n", "Format-version 2\n",
                         "terrain 10 20\n\t2\n\tGrass\n\tRock\nterrain-object 10 20\n0 0 0 0 ",
                         "terrain-object 11 20\n"};
  size_t at = 0;
  for (const char* piece : order) {
    at = text.find(piece, at);
    ASSERT_NE(at, std::string::npos) << piece << "\n" << text;
  }
  EXPECT_EQ(text.find("terrain-object 12 30"), std::string::npos);

  // The container's first tile lands on the scene's first tile, (3, 7), which stands there already.
  NewScene({3, 7});
  // The height marks the tile that already stands there, so that an overwrite by the container's
  // first tile would be seen.
  Terrain().GetTile(3, 7)->SetHeight(0, 0, 1.0f);
  EXPECT_TRUE(Import(3));
  EXPECT_NE(Text().find("One of the terrain blocks is overlapping!"), std::string::npos);
  EXPECT_EQ(Terrain().CountTiles(), 2);
  EXPECT_EQ(Terrain().GetTile(3, 7)->Heights[0], 1.0f);
  // The shift is taken from the first tiles, (10, 20) to (3, 7), which is -7 and -13. It moves the
  // second tile from (11, 20) to (4, 7).
  const CTerrainTile* imported = Terrain().GetTile(4, 7);
  ASSERT_NE(imported, nullptr);
  EXPECT_EQ(imported->Heights[CTerrainTile::VertexIndex(3, 3)], 12.5f);
  EXPECT_EQ(imported->GridCells[5].Texture0, grass_);
  // The bound lies one unit above the highest vertex: 12.5 + 1 = 13.5.
  EXPECT_FLOAT_EQ(Terrain().GetTileCell(4, 7)->TileMax.y, 13.5f);
  // Mode 0 leaves the terrain alone.
  EXPECT_TRUE(Import(0));
  EXPECT_EQ(Terrain().CountTiles(), 2);
}

// Flagged in a scene without tiles, checked against the flags, then imported where they are; a scene
// whose filled slots do not match fails the check.
TEST_F(TerrainContainers, FlaggedSlotsAreCheckedAndImportedInPlace) {
  ExportTiles();
  NewScene({});
  EXPECT_TRUE(Import(1));
  EXPECT_EQ(Terrain().CountTiles(), 0);
  EXPECT_EQ(Terrain().GetTileCell(10, 20)->Filled, 1);
  EXPECT_EQ(Terrain().GetTileCell(11, 20)->Filled, 1);
  // The first flagged slot is (10, 20), the same as the container's first tile, so the shift is
  // zero and both tiles stay where they were.
  EXPECT_TRUE(Import(2));
  EXPECT_TRUE(Import(3));
  EXPECT_EQ(Terrain().CountTiles(), 2);
  ASSERT_NE(Terrain().GetTile(11, 20), nullptr);
  EXPECT_EQ(Terrain().GetTile(11, 20)->Heights[CTerrainTile::VertexIndex(3, 3)], 12.5f);
  EXPECT_EQ(Text().find("overlapping"), std::string::npos);

  NewScene({0, 0});
  EXPECT_FALSE(Import(2));
  EXPECT_NE(Text().find("holds 2 terrain tiles where the scene has 1 filled slots."), std::string::npos);
  // Two filled slots pass the count, so the places decide. With the anchor at (0, 0) the second
  // tile falls on (1, 0), while the scene has (5, 5).
  NewScene({0, 0, 5, 5});
  EXPECT_FALSE(Import(2));
  EXPECT_NE(Text().find("terrain tile falls on slot (1, 0), which is not filled."), std::string::npos);

  // A tile whose text is damaged stops the import; the tile stays flat.
  std::string damaged = ReadFile(dir_ / "Scenes/tiles.objcnt");
  // The replacement is as long as the original and puts an x where the next number is expected.
  damaged.replace(damaged.find("12.500"), 6, "12.5 x");
  Put("Scenes/tiles.objcnt", damaged);
  NewScene({40, 40});
  EXPECT_FALSE(Import(3));
  EXPECT_NE(Text().find("terrain tile (41, 40) is damaged; reading stops."), std::string::npos);
  // The shift is +30 and +20, which takes (11, 20) to (41, 40). The tile exists before its text is
  // read, so it stays after the failure with height 0.
  ASSERT_NE(Terrain().GetTile(41, 40), nullptr);
  EXPECT_EQ(Terrain().GetTile(41, 40)->Heights[CTerrainTile::VertexIndex(3, 3)], 0.0f);
}

}  // namespace
}  // namespace test
