// The scene iterator and the scene text file: written, read back, damaged.
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "core/log/ProcessInfo.h"
#include "core/storage/ChunkSaver.h"
#include "properties/PropertyRegistry.h"
#include "render/camera/Camera.h"
#include "scene/GroupObject.h"
#include "scene/PathObject.h"
#include "scene/SceneIterator.h"
#include "scene/TerrainManager.h"
#include "scene/loader/SceneLoader.h"
#include "tests/scene/TemplateFixture.h"
#include "tests/scene/TerrainTiles.h"
#include "world/terrain/TerrainTile.h"

namespace test {
namespace {

// Writes scenes as text, loads them through gSceneLoader and checks the resulting objects, layers,
// templates, terrain and cameras, then saves and reloads to see that they survive. A test usually
// puts a scene.sce under Scenes, loads it and inspects gObjectManager and the log. Loading
// replaces the manager, so objects_ must give up its pointer with release before the load and take
// the current one with reset afterwards; TearDown does this for tests that leave it out. Other
// tests work directly on objects of the empty scene from SetUp. The derived fixtures add a group
// template, terrain tiles or the camera table.
class SceneFile : public TemplateFixture {
 protected:
  void SetUp() override {
    TemplateFixture::SetUp();
    std::filesystem::create_directories(dir_ / "Scenes");
    ASSERT_TRUE(fs_.MountDirectory("scenes", Path("Scenes").c_str()));
    // The mode decides which file a load reads: the editor takes scene.sce, the game scene.scb.
    // Tests of the game's side switch the mode themselves after saving.
    gEngineMode = ENGINE_LOCAL_EDITOR;
    // Every test starts from the loader's empty scene, with no current scene path of an earlier test.
    objects_.release();
    gSceneLoader.ResetToEmptyScene();
    // The reset loaded a new manager, and from here the fixture is its owner again.
    objects_.reset(gObjectManager);
  }
  void TearDown() override {
    // The loader replaces the manager: the fixture owns whichever is current.
    objects_.release();
    // The release just before is needed even when objects_ already holds the current manager:
    // resetting an owner to the pointer it has would delete the manager and keep a dead pointer.
    objects_.reset(gObjectManager);
    // The mode is global and outlives the fixture, so it is put back for the tests that follow.
    gEngineMode = ENGINE_LOCAL_GAME;
    TemplateFixture::TearDown();
  }
  // A file that does not exist gives an empty string, so a search in it finds nothing and the test
  // fails at the check that needed the text.
  std::string Read(const std::string& relative) {
    std::ifstream in(dir_ / relative);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The log so far, once the console thread has written everything posted before the call.
  std::string Text() {
    gConsole->Flush();
    return LogLines();
  }
  // Collects what one iterator delivers until it answers null. Mode 0 gives the topmost selected
  // objects, 1 all selected ones and 2 the whole scene. The root is part of mode 2, so an empty
  // scene has size 1 there.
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
  // The child b comes before its parent's sibling c, which shows that the walk goes down before it
  // goes on.
  EXPECT_EQ(Walk(2), (std::vector<CBaseObject*>{objects_->GetRoot(), a, b, c}));
  // Both parent and child are selected, which separates the modes: mode 0 stops at a and does not
  // enter its subtree, while mode 1 also reports b.
  a->selectionFlags = b->selectionFlags = CBaseObject::SELECTION_SELECTED;
  EXPECT_EQ(Walk(0), (std::vector<CBaseObject*>{a}));
  EXPECT_EQ(Walk(1), (std::vector<CBaseObject*>{a, b}));
  EXPECT_TRUE(Walk(3).empty());
  CSceneIterator walk(2);
  // Four calls use up the root, a, b and c. The two after them show that a finished walk keeps
  // answering null and does not start over.
  for (int i = 0; i < 4; ++i) walk.Next();
  EXPECT_EQ(walk.Next(), nullptr);
  EXPECT_EQ(walk.Next(), nullptr);
}

TEST_F(SceneFile, DamagedFilesKeepWhatWasReadAndLinkOrphansToTheRoot) {
  // One file with several kinds of damage: a scene id that is too long, a negative count, an
  // unknown word, a template without a file, a parent that does not exist, a repeated id and an
  // end inside a variables block. A single load has to get past all of them.
  Put("Scenes/D.scene/scene.sce",
      "scene\nscene-id 12345678901234567890123456789012345\nobject-count -4\nbogus words here\n"
      "using-template Missing 2 1 N/A\n"
      "object 40\n  based-on-template Null\n  parent 0\n  variables\n  Name A\n  end-variables\n"
      "object 41\n  based-on-template Null\n  parent 999\n  variables\n  Name B\n  end-variables\n"
      "object 40\n  based-on-template Null\n  parent 0\n  variables\n  Name C\n  end-variables\n"
      "object 42\n  based-on-template Missing\n  parent 0\n  variables\n"
      "object 43\n  based-on-template Null\n  parent 0\n  variables\n  Name D\n");
  objects_.release();
  // Damage inside the file does not make the load fail: the answer is true and the log carries the
  // complaints.
  EXPECT_TRUE(gSceneLoader.LoadScene("scenes\\D.scene", 0));
  const std::string log = Text();
  EXPECT_NE(log.find("ERROR: Cannot load template (file not found). Internal name: Missing"),
            std::string::npos);
  EXPECT_NE(log.find("Found object C with duplicated ID"), std::string::npos);
  EXPECT_NE(log.find("Error: scene id"), std::string::npos);
  EXPECT_NE(log.find("missing parent 999"), std::string::npos);
  EXPECT_NE(log.find("ends inside the variables of object 43"), std::string::npos);
  // The id in the file has 35 digits and 27 of them are kept, so the value is cut to its field.
  EXPECT_EQ(std::strlen(gObjectManager->GetSceneId()), 27u);
  CBaseObject* a = gObjectManager->FindObjectByName("A");
  CBaseObject* b = gObjectManager->FindObjectByName("B");
  CBaseObject* c = gObjectManager->FindObjectByName("C");
  // D is the object whose variables the file ends in. It was made at its parent line and had its
  // name read, so it stays.
  ASSERT_TRUE(a && b && c && gObjectManager->FindObjectByName("D"));
  EXPECT_EQ(a->id, 40);
  // C came second with id 40, so C is the one that gets a new id and A keeps the one from the
  // file.
  EXPECT_NE(c->id, 40);
  EXPECT_EQ(b->belongsTo, gObjectManager->GetRoot());
}

// Each damaged line is logged by what it names, and the objects after it still load. The variables of
// an object that could not be made are skipped without a line for each of them.
TEST_F(SceneFile, UnknownKeywordsAndDamagedNumbersAreLoggedAndTheRestLoads) {
  // A sound object placed behind each damaged piece. If the reader skipped too much, After would
  // be missing; if it skipped too little, Lost would turn up.
  const std::string after =
      "object 9\n  based-on-template Null\n  parent 0\n  variables\n    Name After\n  end-variables\n";
  // "parent 0" has meaning only inside an object block, which is why at the top level it counts as
  // an unknown keyword. The id rows lie just outside the range on both sides, and 2147483647 is
  // the first value above it.
  const struct {
    const char* text;
    const char* logged;
  } cases[] = {
      {"bogus words here\n",
       "Warning: unknown keyword 'bogus' in the scene file; the rest of its line is skipped."},
      {"parent 0\n", "Warning: unknown keyword 'parent' in the scene file"},
      {"Format-version two\n", "Error: Format-version without a number in the scene file."},
      {"object twelve\n  based-on-template Null\n  parent 0\n  variables\n    Name Lost\n  end-variables\n",
       "Error: object without its id in the scene file; its block is skipped."},
      {"object -5\n  based-on-template Null\n  parent 0\n  variables\n    Name Lost\n  end-variables\n",
       "Error: object id -5 in the scene file is outside 0..2147483646; its block is skipped."},
      {"object 2147483647\n  based-on-template Null\n  parent 0\n  variables\n  end-variables\n",
       "Error: object id 2147483647 in the scene file is outside 0..2147483646"},
      {"terrain\n\t-3\nend-terrain\n",
       "Error: the terrain's tile-template list counts -3 templates, outside 0..10000; none are read."},
      {"terrain\n\t2\n\ttile_a\n", "Error: the terrain's tile-template list ends after 1 of 2 names."},
      {"terrain\n", "Error: the terrain's tile-template list has no count; no tile templates."},
      {"; a comment ends the block\n  variables\n    Name Lost\n  end-variables\n",
       "Warning: variables outside an object in the scene file; skipped up to end-variables."},
      {"object 8\n  based-on-template Null\n  variables\n    Name Lost\n  end-variables\n",
       "Error: object 8 has no parent line in the scene file; its variables are skipped."},
  };
  for (const auto& c : cases) {
    Put("Scenes/K.scene/scene.sce", std::string("scene\n") + c.text + after);
    // The log keeps the lines of earlier rows, so its length before the load is noted and only
    // what comes after that is searched.
    const size_t mark = Text().size();
    objects_.release();
    EXPECT_TRUE(gSceneLoader.LoadScene("scenes\\K.scene", 0)) << c.text;
    objects_.reset(gObjectManager);
    const std::string log = Text().substr(mark);
    EXPECT_NE(log.find(c.logged), std::string::npos) << c.text;
    EXPECT_NE(gObjectManager->FindObjectByName("After"), nullptr) << c.text;
    EXPECT_EQ(gObjectManager->FindObjectByName("Lost"), nullptr) << c.text;
    // Variables without an object to go to must not end up on the root, which would then bear the
    // name Lost.
    EXPECT_NE(gObjectManager->GetRoot()->Name, std::string("Lost")) << c.text;
    // The root and After, nothing else: no half-made object may remain from the damaged block.
    EXPECT_EQ(Walk(2).size(), 2u) << c.text;
  }
  // The variables of an object whose template is missing are skipped quietly: the load says so once.
  Put("Scenes/K.scene/scene.sce",
      "scene\nobject 4\n  based-on-template Missing\n  parent 0\n  variables\n"
      "    Name Lost\n    Position 1 2 3 1\n  end-variables\n" +
          after);
  const size_t mark = Text().size();
  objects_.release();
  EXPECT_TRUE(gSceneLoader.LoadScene("scenes\\K.scene", 0));
  objects_.reset(gObjectManager);
  const std::string log = Text().substr(mark);
  EXPECT_NE(log.find("Error: object 4 of template 'Missing' could not be created."), std::string::npos);
  // Name and Position would be unknown words at the top level. Their absence from the log shows
  // that the block was skipped as a whole up to its end line.
  EXPECT_EQ(log.find("unknown keyword"), std::string::npos) << log;
  EXPECT_NE(gObjectManager->FindObjectByName("After"), nullptr);
}

// An object made with an id already taken when its parent line is read (the root's 0, or the object of
// an earlier parent line of the same block) takes a free id, as a duplicated id does; the first keeps it.
TEST_F(SceneFile, AnObjectMadeUnderATakenIdTakesAnIdOfItsOwn) {
  // The first row asks for id 0, which the root has. The second repeats the parent line, so the
  // first line makes an object with id 6 and the next one asks for 6 again; the name read
  // afterwards belongs to the later object.
  const struct {
    const char* block;
    int32_t kept;  // the id the first holder keeps
  } cases[] = {
      {"object 0\n  based-on-template Null\n  parent 0\n  variables\n    Name Second\n  end-variables\n", 0},
      {"object 6\n  based-on-template Null\n  parent 0\n  parent 0\n  variables\n    Name Second\n"
       "  end-variables\n",
       6},
  };
  for (const auto& c : cases) {
    Put("Scenes/Z0.scene/scene.sce", std::string("scene\n") + c.block +
                                         "object 3\n  based-on-template Null\n  parent 0\n  variables\n"
                                         "    Name Three\n  end-variables\n");
    objects_.release();
    EXPECT_TRUE(gSceneLoader.LoadScene("scenes\\Z0.scene", 0));
    objects_.reset(gObjectManager);
    std::set<int32_t> ids;
    for (CBaseObject* object : Walk(2))
      EXPECT_TRUE(ids.insert(object->id).second) << c.block << ": two objects with id " << object->id;
    CBaseObject* second = gObjectManager->FindObjectByName("Second");
    ASSERT_NE(second, nullptr) << c.block;
    EXPECT_NE(second->id, c.kept) << c.block;
    // The repaired id must also be the one in the index, otherwise the object could be found by
    // name but not by id.
    EXPECT_EQ(gObjectManager->FindObjectByID(second->id), second) << c.block;
    EXPECT_NE(gObjectManager->FindObjectByID(c.kept), nullptr) << c.block;
    EXPECT_EQ(gObjectManager->GetRoot()->id, 0);
    EXPECT_NE(Text().find("Found object Second with duplicated ID"), std::string::npos) << c.block;
  }
  // Found by the scene text fuzz target: with the top id of the range taken, the repair takes a free one.
  Put("Scenes/Z0.scene/scene.sce",
      "scene\nobject 2147483646\n  based-on-template Null\n  parent 0\n  variables\n  end-variables\n"
      "object 12\n  based-on-template Null\n  parent 0\n  variables\n    Name First\n  end-variables\n"
      "object 12\n  based-on-template Null\n  parent 0\n  variables\n    Name Again\n  end-variables\n");
  objects_.release();
  EXPECT_TRUE(gSceneLoader.LoadScene("scenes\\Z0.scene", 0));
  objects_.reset(gObjectManager);
  CBaseObject* again = gObjectManager->FindObjectByName("Again");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(gObjectManager->FindObjectByName("First")->id, 12);
  // The ids in use are 0 for the root, 12 and 2147483646, so the lowest free one is 1.
  EXPECT_EQ(again->id, 1);
  // The repair did not go through the counter, which still stands one above the highest id.
  EXPECT_EQ(CObjectManager::GetObjectIdCounter(), CObjectManager::kMaxObjectId + 1);
}

TEST_F(SceneFile, MissingFileAndHostilePathsLeaveAnEmptySceneAndFalse) {
  objects_.release();
  EXPECT_FALSE(gSceneLoader.LoadScene("scenes\\None.scene", 0));
  EXPECT_NE(Text().find("Error: scene file not found."), std::string::npos);
  // After the failed load there is a manager with just its root, so code that uses gObjectManager
  // can go on without a null check.
  ASSERT_NE(gObjectManager, nullptr);
  EXPECT_EQ(Walk(2).size(), 1u);
  EXPECT_TRUE(gSceneLoader.GetCurrentScenePath().empty());
  // These paths are refused before the loader touches the scene: parent steps, an absolute path, a
  // drive letter and a name that is not mounted. The unchanged pointer checked below shows that
  // the current scene was kept.
  CObjectManager* before = gObjectManager;
  EXPECT_FALSE(gSceneLoader.LoadScene("scenes\\..\\..\\etc.scene", 0));
  EXPECT_FALSE(gSceneLoader.LoadScene("/tmp/x.scene", 0));
  EXPECT_FALSE(gSceneLoader.LoadScene("c:\\x.scene", 0));
  EXPECT_FALSE(gSceneLoader.LoadScene("nomount\\x.scene", 0));
  EXPECT_EQ(gObjectManager, before);
  EXPECT_FALSE(gSceneLoader.SaveScene("scenes\\..\\out.scene", 0));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out.scene"));
  EXPECT_FALSE(gSceneLoader.SaveScene("nomount\\out.scene", 0));
  // An unknown mount name must not be taken as a directory relative to the working directory.
  EXPECT_FALSE(std::filesystem::exists("nomount"));
}

// A template kind that counts its physics creations, to see the game start's physics phase.
class CCountingObject final : public CGroupObject {
 public:
  // Counts the calls and does nothing else, so no physics is needed to see whether and when
  // GameStart asks for it.
  void CreatePhysics(int32_t flag) override { ++physicsCreated; }
  int physicsCreated = 0;
};

TEST_F(SceneFile, ObjectsAreNamedAfterTheirTemplateAndARenameToATakenNameMovesOn) {
  // The display name is the file's name.
  PutTemplate("Crate.tmpdata", TemplateText("Crate", 2, "    Unique 0\n"));
  PutTemplate("Boss.tmpdata", TemplateText("Boss", 2, "    Unique 1\n"));
  Manager().ScanTemplates("templates", false);
  // A fixed counter makes the names predictable: the two crates take 17 and 18.
  CObjectManager::SetObjectIdCounter(17);
  CBaseObject* first = objects_->CreateObjectFromTemplateName("Crate", nullptr);
  CBaseObject* second = objects_->CreateObjectFromTemplateName("Crate", nullptr);
  CBaseObject* boss = objects_->CreateObjectFromTemplateName("Boss", nullptr);
  ASSERT_TRUE(first && second && boss);
  // As a loader or the editor does after creating them: the names go into the index.
  for (CBaseObject* object : {first, second, boss}) object->UpdateProperties();
  EXPECT_EQ(first->id, 17);
  EXPECT_STREQ(first->Name, "Crate-17");
  EXPECT_STREQ(second->Name, "Crate-18");
  EXPECT_STREQ(boss->Name, "Boss");
  // Crate-17 belongs to the first object, so the rename moves on to Crate-18. That is the name
  // this object already has, and it counts as free for its own holder.
  second->Rename("Crate-17");
  EXPECT_STREQ(first->Name, "Crate-17");
  EXPECT_STREQ(second->Name, "Crate-18");
  EXPECT_NE(Text().find("Object named Crate-17 already exists! Renaming to Crate-18"), std::string::npos);
}

TEST_F(SceneFile, UpdatePropertiesMakesTheNameSafeBeforeIndexingItAndBringsAnglesAndLayerInRange) {
  // Together with the default layer the scene has three layers, so the highest valid index is 2.
  objects_->AddLayer("Two");
  objects_->AddLayer("Three");
  CBaseObject* object = objects_->CreateObjectFromTemplateName("Null", nullptr);
  ASSERT_NE(object, nullptr);
  // Written straight into the field, as a loader would do it, so the name has not been checked or
  // indexed before UpdateProperties sees it.
  std::snprintf(object->Name, sizeof object->Name, "%s", "crate no.5?");
  object->Rotation = Vector{-90.0f, 10.0f, 725.0f, 1.0f};
  object->Layer = 12;
  object->UpdateProperties();
  // The blank, the dot and the question mark each become an underscore. Angles are brought into
  // range by whole turns: -90 + 360 = 270 and 725 - 720 = 5. Layer 12 is pulled down to the last
  // one, 2, and -3 further below up to 0.
  EXPECT_STREQ(object->Name, "crate_no_5_");
  EXPECT_FLOAT_EQ(object->Rotation.x, 270.0f);
  EXPECT_FLOAT_EQ(object->Rotation.y, 10.0f);
  EXPECT_FLOAT_EQ(object->Rotation.z, 5.0f);
  EXPECT_EQ(object->Layer, 2);
  object->Layer = -3;
  object->UpdateProperties();
  EXPECT_EQ(object->Layer, 0);
  // "a b" is indexed as "a_b": it meets the object already called so and is renamed.
  CBaseObject* other = objects_->CreateObjectFromTemplateName("Null", nullptr);
  ASSERT_NE(other, nullptr);
  // Differs from the first name in one character, but both give crate_no_5_ once cleaned. Checking
  // for a taken name before the cleaning would miss the clash.
  std::snprintf(other->Name, sizeof other->Name, "%s", "crate no 5?");
  other->UpdateProperties();
  EXPECT_STRNE(other->Name, "crate_no_5_");
  EXPECT_EQ(objects_->FindObjectByName("crate_no_5_"), object);
  // The index holds the name as it is after the rename, so a lookup by the final name reaches the
  // second object.
  EXPECT_EQ(objects_->FindObjectByName(other->Name), other);
}

TEST_F(SceneFile, UpdatePropertiesDeselectsObjectsOnFrozenLayersAndFilteredTypes) {
  CBaseObject* object = objects_->CreateObjectFromTemplateName("Null", nullptr);
  ASSERT_NE(object, nullptr);
  // The flag is set directly because Select has checks of its own and could refuse; here
  // UpdateProperties is to find an object that is already selected.
  object->selectionFlags |= CBaseObject::SELECTION_SELECTED;
  objects_->SetLayerFrozen(0, true);
  object->UpdateProperties();
  EXPECT_FALSE(object->IsSelected());
  // The layer is released again so that the next deselection can come only from the type filter.
  objects_->SetLayerFrozen(0, false);
  object->selectionFlags |= CBaseObject::SELECTION_SELECTED;
  objects_->SetTypeFilter(TYPE_NULL, false, false);
  EXPECT_TRUE(objects_->IsFilteredByType(object));
  object->UpdateProperties();
  EXPECT_FALSE(object->IsSelected());
  // A filtered type cannot be selected in the first place, so the same rule holds in Select and in
  // UpdateProperties.
  object->Select(SELMODE_SELECT);
  EXPECT_FALSE(object->IsSelected());
  EXPECT_FALSE(objects_->IsFilteredByType(nullptr));
}

// A group template "crate" whose group file names a member of "Null" in mixed case, then a template that
// does not exist, then another member that is never made.
class GroupScene : public SceneFile {
 protected:
  static constexpr const char* kOneMember =
      "\n  Based-On-Template Null\n  variables\n    Position 5 6 7 1\n  end-variables\n";
  // Writes the template and the group file it names, then scans, because the manager knows a new
  // template only after a scan. Has to be called before an object is made from "crate".
  void MakeCrate(const std::string& group) {
    PutTemplate("crate.tmpdata", TemplateText("crate", 2) +
                                     "begin-grouping-template\ngroup-template-file crate.group\n"
                                     "end-grouping-template\n");
    PutTemplate("crate.group", group);
    Manager().ScanTemplates("templates", false);
  }
};

TEST_F(GroupScene, AGroupTemplateExpandsIntoNamedMembersUntilATemplateIsMissing) {
  MakeCrate(std::string(kOneMember) + "\n  based-on-template Nowhere\n  variables\n  end-variables\n" +
            "\n  based-on-template Null\n  variables\n  end-variables\n");
  CBaseObject* h = objects_->CreateObjectFromTemplateName("crate", nullptr);
  ASSERT_NE(h, nullptr);
  h->Rename("H");
  // Creating the object does not make its members in this test; that is a separate step, and the
  // members take their names from the holder. The rename to H therefore has to come first.
  h->ExpandGroupTemplate();
  EXPECT_TRUE(h->stateFlags & CBaseObject::STATE_GROUP_EXPANDED);
  ASSERT_NE(h->objfirst, nullptr);
  CBaseObject* member = h->objfirst;
  // One member only: the missing template ends the expansion, so the sound entry behind it is not
  // reached.
  EXPECT_EQ(member->next, nullptr);
  EXPECT_STREQ(member->Name, "H+0");
  EXPECT_TRUE(member->stateFlags & CBaseObject::STATE_GROUP_MEMBER);
  EXPECT_EQ(member->belongsTo, h);
  // The member's position 5, 6, 7 is relative to its holder, so in the world it is added to the
  // holder's own place.
  EXPECT_FLOAT_EQ(member->renderMatrix.m[3][0], h->renderMatrix.m[3][0] + 5.0f);
  EXPECT_FLOAT_EQ(member->renderMatrix.m[3][2], h->renderMatrix.m[3][2] + 7.0f);
  EXPECT_NE(Text().find("Couldn't find a template 'Nowhere' which is a part of Group Template."),
            std::string::npos);
}

TEST_F(GroupScene, NoMembersAreMadeWhileASavegameIsRead) {
  MakeCrate(kOneMember);
  CBaseObject* h = objects_->CreateObjectFromTemplateName("crate", nullptr);
  ASSERT_NE(h, nullptr);
  // The file has to exist to be opened for reading, but its contents do not matter: what counts is
  // that gChunkSaver is in read mode while ExpandGroupTemplate runs.
  Put("Backup/save.dat", "");
  gChunkSaver.Open(ChunkSaver::MODE_READ, "save", "dat", "backup");
  h->ExpandGroupTemplate();
  gChunkSaver.Close();
  EXPECT_EQ(h->objfirst, nullptr);
}

TEST_F(SceneFile, GameStartFillsTheListsRebuildsTheClassListAndSkipsPhysicsForNoPhysics) {
  PutTemplate("door.tmpdata",
              TemplateText("Door", 2, "    Object_class NoPhysics Door\n    Object_targetable 1\n"));
  Manager().ScanTemplates("templates", false);
  CBaseTemplate* door = Manager().GetTemplate(Manager().FindTemplateByName("Door"));
  ASSERT_NE(door, nullptr);
  auto* object = new CCountingObject();
  // The object is made with new and not by the manager, so the test takes the template reference
  // itself before handing the template over. AddObject then puts the object under the root.
  door->AddReference();
  object->SetTemplate(door);
  objects_->AddObject(object, nullptr);
  CBaseObject* plain = objects_->CreateObjectFromTemplateName("Null", nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(object->NeedsUpdate());
  EXPECT_FALSE(plain->NeedsUpdate());
  // Both fields start with the opposite of what the game start should leave, so the later checks
  // on 1 and 0 prove that they were set.
  object->fade.level = 0;
  object->visibilityAnswer = 1;
  // The start runs in six phases from -3 to 2, and both objects go through all of them in order,
  // as the lists and the class list are filled along the way.
  for (int phase = -3; phase <= 2; ++phase) {
    object->GameStart(CGameTime(), phase, false);
    plain->GameStart(CGameTime(), phase, false);
  }
  EXPECT_TRUE(objects_->GetUpdateList().Contains(object));
  EXPECT_TRUE(objects_->GetTargetableList().Contains(object));
  EXPECT_FALSE(objects_->GetUpdateList().Contains(plain));
  // The template's words are stored with a blank at each end. The word NoPhysics in this list is
  // what keeps physicsCreated at 0.
  EXPECT_STREQ(object->CurrentClass.c_str(), " NoPhysics Door ");
  EXPECT_EQ(object->fade.level, 1);
  EXPECT_EQ(object->visibilityAnswer, 0);
  EXPECT_EQ(object->physicsCreated, 0);
  // Carried over from the previous level (flag set), the class list stays as it is.
  object->CurrentClass.Set(" Door ");
  object->GameStart(CGameTime(), 0, true);
  EXPECT_STREQ(object->CurrentClass.c_str(), " Door ");
  // Physics is made in phase 1, and the list is not rebuilt there even with the flag off, so the
  // shortened list is the one that decides.
  object->GameStart(CGameTime(), 1, false);
  EXPECT_EQ(object->physicsCreated, 1);
  // Leaving the manager also takes the object out of the lists that GameStart filled, so no list
  // keeps a pointer to it.
  object->RemoveFromManager();
  EXPECT_FALSE(objects_->GetUpdateList().Contains(object));
  EXPECT_FALSE(objects_->GetTargetableList().Contains(object));
}

TEST_F(SceneFile, LayerLinesSetLayerZeroByAnyCaseOfDefaultAndAddEveryOtherName) {
  // "default" in lower case changes layer 0 and adds none, the two Extra lines add one layer each
  // although the names are equal, and the line without numbers adds none. That makes 3.
  Put("Scenes/L.scene/scene.sce",
      "scene\nlayer default 1 0 1\nlayer Extra 0 1 0\nlayer Extra 0 0 1\nlayer Broken x\n");
  objects_.release();
  ASSERT_TRUE(gSceneLoader.LoadScene("scenes\\L.scene", 0));
  ASSERT_EQ(gObjectManager->GetLayerCount(), 3);
  EXPECT_EQ(gObjectManager->GetLayerFlag1(0), 1);
  EXPECT_EQ(gObjectManager->GetLayerFlag2(0), 0);
  EXPECT_EQ(gObjectManager->GetLayerFlag3(0), 1);
  EXPECT_STREQ(gObjectManager->GetLayer(1)->name.c_str(), "Extra");
  EXPECT_EQ(gObjectManager->GetLayerFlag2(1), 1);
  EXPECT_EQ(gObjectManager->GetLayerFlag3(1), 0);
  EXPECT_EQ(gObjectManager->GetLayerFlag3(2), 1);
  // An index below 0 or equal to the count answers 0 and does not read outside the list.
  EXPECT_EQ(gObjectManager->GetLayerFlag1(-1), 0);
  EXPECT_EQ(gObjectManager->GetLayerFlag1(3), 0);
  EXPECT_NE(Text().find("Error: damaged layer line"), std::string::npos);
}

TEST_F(SceneFile, RemovingALayerMovesItsObjectsToLayerZeroAndLaterOnesDown) {
  for (const char* name : {"One", "Two", "Three"}) objects_->AddLayer(name);
  CBaseObject* onTwo = objects_->CreateObjectFromTemplateName("Null", nullptr);
  CBaseObject* onThree = objects_->CreateObjectFromTemplateName("Null", nullptr);
  ASSERT_TRUE(onTwo && onThree);
  onTwo->Layer = 2;
  onThree->Layer = 3;
  // The layers are Default, One, Two and Three. Taking out index 2 moves Three from 3 to 2, so an
  // object on 3 must move with it, while an object on the removed layer goes to 0.
  objects_->RemoveLayer(2);
  EXPECT_EQ(objects_->GetLayerCount(), 3);
  EXPECT_EQ(onTwo->Layer, 0);
  EXPECT_EQ(onThree->Layer, 2);
  EXPECT_STREQ(objects_->GetLayer(2)->name.c_str(), "Three");
}

TEST_F(SceneFile, ASaveThatCannotOpenItsFileLogsAndAnswersFalse) {
  // A plain file takes the place of the scene's directory, so scene.sce cannot be created inside
  // it.
  Put("Scenes/Z.scene", "a file where the scene directory goes");
  EXPECT_FALSE(gSceneLoader.SaveScene("scenes\\Z.scene", 0));
  EXPECT_NE(Text().find("Error: cannot open the scene file of scenes\\Z.scene for writing."),
            std::string::npos);
  EXPECT_EQ(Text().find("Scene saved successfully"), std::string::npos);
  // The failed save must leave what was there as it was.
  EXPECT_EQ(ReadFile(dir_ / "Scenes/Z.scene"), "a file where the scene directory goes");
}

TEST_F(SceneFile, SavingRemovesStaleSceneTemplateFilesButNeverAGlobalTemplate) {
  PutTemplate("props/crate.tmpdata", TemplateText("Crate", 2));
  Manager().ScanTemplates("templates", false);
  // The scene's own copy bears the name of a global template, and no object uses either. The
  // removal must go by the file in the scene's directory and not by the template's name, or the
  // global one would be lost too.
  Put("Scenes/S.scene/objlst_templates/crate.tmpdata", TemplateText("Crate", 2));
  Put("Scenes/S.scene/objlst_templates/stale.txt", "x");
  ASSERT_TRUE(gSceneLoader.SaveScene("scenes\\S.scene", 0));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "Scenes/S.scene/objlst_templates/crate.tmpdata"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "Scenes/S.scene/objlst_templates/stale.txt"));
  const std::string log = Text();
  EXPECT_NE(log.find("Removing unused file crate.tmpdata (1)"), std::string::npos);
  EXPECT_NE(log.find("Removing unused file stale.txt (1)"), std::string::npos);
  // The global template of the same name stays registered.
  EXPECT_GE(Manager().FindTemplateByName("Crate"), 0);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "Templates/props/crate.tmpdata"));
}

// A scene with a template of its own ("Rock", a group whose group file has another name) and one that
// no object uses: the used one is temporary, written back at every save into the scene being saved,
// and its files stay; the objects find it again after a reload, here and under a new name.
TEST_F(SceneFile, ASceneKeepsItsOwnTemplatesAndTheirFilesThroughSavesAndReloads) {
  // Ends with a slash so that file names can be appended directly.
  const std::string own = "Scenes/S.scene/objlst_templates/";
  // The group file is called rock_parts while the template is called Rock, so a save that names
  // the group file after the template has to write a new file and drop the old one.
  Put(own + "rock.tmpdata", TemplateText("Rock", 2) +
                                "begin-grouping-template\ngroup-template-file rock_parts.group\n"
                                "end-grouping-template\n");
  Put(own + "rock_parts.group", "\n  based-on-template Null\n  variables\n  end-variables\n");
  Put(own + "pebble.tmpdata", TemplateText("Pebble", 2));
  Put("Scenes/S.scene/scene.sce",
      "scene\nobject-count 1\nusing-template Rock 2 1 N/A\n"
      "object 5\n  based-on-template Rock\n  parent 0\n  variables\n    Name R\n  end-variables\n");
  // The same file read the same way three times: from S, from S after its save, from T after a save-as.
  const auto load = [this](const char* scene) -> CBaseObject* {
    objects_.release();
    EXPECT_TRUE(gSceneLoader.LoadScene(scene, 0)) << scene;
    objects_.reset(gObjectManager);
    CBaseObject* rock = gObjectManager->FindObjectByID(5);
    // An ASSERT returns without a value and cannot stand in a lambda that returns a pointer, so
    // the failure is added by hand and null is passed on to the caller's ASSERT.
    if (!rock || !rock->GetTemplate()) {
      ADD_FAILURE() << scene << ": the object lost its template";
      return nullptr;
    }
    EXPECT_STREQ(rock->GetTemplate()->Name, "Rock") << scene;
    EXPECT_TRUE(rock->GetTemplate()->IsTemporary()) << scene;
    // The member is not in the scene text; it comes from the group file, so its presence shows
    // that this file was found as well.
    EXPECT_NE(rock->objfirst, nullptr) << scene << ": the group member is missing";
    return rock;
  };
  ASSERT_NE(load("scenes\\S.scene"), nullptr);

  ASSERT_TRUE(gSceneLoader.SaveScene("scenes\\S.scene", 0));
  EXPECT_TRUE(std::filesystem::exists(dir_ / own / "rock.tmpdata"));
  // The written template names its group file after itself; the other name is no longer used.
  EXPECT_NE(Read(own + "rock.tmpdata").find("group-template-file Rock.group"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir_ / own / "Rock.group"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / own / "pebble.tmpdata"));  // no object used it
  EXPECT_NE(Text().find("Removing unused file pebble.tmpdata (0)"), std::string::npos);
  EXPECT_EQ(Text().find("Removing unused file rock.tmpdata"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_ / own / "rock_parts.group"));
  // Loads what the save has just written, so the new group file name in the template must lead to
  // Rock.group.
  ASSERT_NE(load("scenes\\S.scene"), nullptr);

  // Saved with kind 1 the unchanged file is not written again and every file it uses stays.
  Put(own + "rock.tmpdata", Read(own + "rock.tmpdata") + "untouched\n");
  ASSERT_TRUE(gSceneLoader.SaveScene("scenes\\S.scene", 1));
  EXPECT_NE(Read(own + "rock.tmpdata").find("untouched"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir_ / own / "Rock.group"));

  ASSERT_TRUE(gSceneLoader.SaveScene("scenes\\T.scene", 0));
  // In a new scene the file is named after the template, Rock.tmpdata, whereas S keeps the
  // spelling rock.tmpdata that it was loaded from.
  EXPECT_TRUE(std::filesystem::exists(dir_ / "Scenes/T.scene/objlst_templates/Rock.tmpdata"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "Scenes/T.scene/objlst_templates/Rock.group"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / own / "rock.tmpdata"));  // the old scene keeps its own
  CBaseObject* rock = load("scenes\\T.scene");
  ASSERT_NE(rock, nullptr);
  // After the reload the template must point into T and not back to S, otherwise the next save of
  // T would still depend on the old scene.
  EXPECT_STREQ(rock->GetTemplate()->GetFilePath(), "scenes\\T.scene\\objlst_templates\\Rock.tmpdata");
  EXPECT_EQ(Text().find("unknown keyword"), std::string::npos) << "a saved scene reads without a warning";
}

TEST_F(GroupScene, ASavedSceneReloadsInTheGameWithTheSameIdsNamesParentsAndMembers) {
  MakeCrate(kOneMember);
  CBaseObject* g = objects_->CreateObjectFromTemplateName("Null", nullptr);
  ASSERT_NE(g, nullptr);
  CBaseObject* h = objects_->CreateObjectFromTemplateName("crate", g);
  ASSERT_NE(h, nullptr);
  g->Rename("G");
  h->Rename("H");
  h->ExpandGroupTemplate();
  ASSERT_NE(h->objfirst, nullptr);
  // The ids are copied now because the load deletes these objects together with their manager.
  const int32_t gId = g->id, hId = h->id;
  ASSERT_TRUE(gSceneLoader.SaveScene("scenes\\Y.scene", 0));
  const std::string text = Read("Scenes/Y.scene/scene.sce");
  // The sections of the text in the order in which they are written. Two objects are counted, G
  // and H, as the member H+0 is made from the group file again at each load. G stands before its
  // child H, so a parent is known when its child is read.
  const char* order[] = {"scene\n",
                         "; file scenes\\Y.scene\n",
                         "; version 0.5\n",
                         "; date ",
                         "; user ",
                         "scene-id ",
                         "object-count 2\n",
                         "Format-version 2\n",
                         "template-count 2\n",
                         "using-template Null 2 ",
                         "using-template crate 2 ",
                         "terrain\n\t0\nend-terrain\n",
                         "Freespace-map-defined\n",
                         "AI-map-defined\n",
                         "layer Default 0 0 1\n",
                         "object ",
                         "  based-on-template Null\n",
                         "  parent 0\n",
                         "  variables\n",
                         "    Name G\n",
                         "  end-variables\n",
                         "  based-on-template crate\n",
                         "    Name H\n",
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
  // The offset of 9 skips the keyword and its blank, and the rest of the line is the id with 24
  // characters.
  const size_t idAt = text.find("scene-id ") + 9;
  EXPECT_EQ(text.find('\n', idAt) - idAt, 24u);
  EXPECT_EQ(text.find("H+0"), std::string::npos) << "a group member was written";
  EXPECT_TRUE(std::filesystem::exists(dir_ / "Scenes/Y.scene/scene.dat"));
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "Scenes/Y.scene/objlst_templates"));
  EXPECT_EQ(gSceneLoader.GetCurrentScenePath(), "scenes\\Y.scene");
  EXPECT_NE(Text().find("Scene saved successfully"), std::string::npos);

  // Kind 4 writes scene.scb, the file that the game reads. Deleting scene.sce further below makes
  // sure that the next load cannot fall back on the text file.
  ASSERT_TRUE(gSceneLoader.SaveScene("scenes\\Y.scene", 4));
  ASSERT_TRUE(std::filesystem::exists(dir_ / "Scenes/Y.scene/scene.scb"));
  // A second save kept the first text file in the backup.
  EXPECT_TRUE(std::filesystem::exists(dir_ / "Backup/scenes/Y.scene/scene.sce"));
  std::filesystem::remove(dir_ / "Scenes/Y.scene/scene.sce");

  gEngineMode = ENGINE_LOCAL_GAME;
  objects_.release();
  ASSERT_TRUE(gSceneLoader.LoadScene("scenes\\Y.scene", 0));
  CBaseObject* g2 = gObjectManager->FindObjectByID(gId);
  CBaseObject* h2 = gObjectManager->FindObjectByID(hId);
  ASSERT_TRUE(g2 && h2);
  EXPECT_STREQ(g2->Name, "G");
  EXPECT_STREQ(h2->Name, "H");
  EXPECT_EQ(h2->belongsTo, g2);
  EXPECT_EQ(g2->belongsTo, gObjectManager->GetRoot());
  // Exactly one member again: had the save written H+0 as well, the reload would give H two
  // children.
  ASSERT_NE(h2->objfirst, nullptr);
  EXPECT_EQ(h2->objfirst->next, nullptr);
  EXPECT_STREQ(h2->objfirst->Name, "H+0");
  EXPECT_TRUE(h2->objfirst->stateFlags & CBaseObject::STATE_GROUP_MEMBER);
  const std::string log = Text();
  EXPECT_NE(log.find("--------- Loading scene scenes\\Y.scene"), std::string::npos);
  EXPECT_NE(log.find("Scene loaded in"), std::string::npos);
  // The load also deletes the previous manager and reports the time, which shows that ownership
  // had passed to the loader.
  EXPECT_NE(log.find("Object manager deleted in  = "), std::string::npos);
}

TEST_F(SceneFile, ARealPathWithAFlagIsWrittenAndReadBackAsAPathWithItsFlag) {
  auto* p = static_cast<CPathObject*>(objects_->CreateObjectFromTemplateName("Path", nullptr));
  ASSERT_NE(p, nullptr);
  p->Rename("P");
  // Values set by hand before the save, on the path and on the flag, so that the reload has
  // something to bring back beyond names and ids.
  p->Path_looped = 1;
  p->Path_width = 3.0f;
  auto* f = static_cast<CFlagObject*>(objects_->CreateObjectFromTemplateName("Flag", p));
  ASSERT_NE(f, nullptr);
  f->Rename("F");
  f->SetPosition(5.0f, 0.0f, 7.0f);
  f->Play_script.Set("Wave()");
  const int32_t pId = p->id, fId = f->id;
  ASSERT_TRUE(gSceneLoader.SaveScene("scenes\\R.scene", 4));
  const std::string text = Read("Scenes/R.scene/scene.scb");
  for (const char* piece : {"using-template Path 16386 ", "using-template Flag 2050 ", "    Name P\n",
                            "    Path_looped 1\n", "    Name F\n", "    Play_script Wave()\n"})
    EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;

  gEngineMode = ENGINE_LOCAL_GAME;
  objects_.release();
  ASSERT_TRUE(gSceneLoader.LoadScene("scenes\\R.scene", 0));
  // The dynamic casts check that the objects come back as their own types and not as plain base
  // objects with the same ids.
  auto* p2 = dynamic_cast<CPathObject*>(gObjectManager->FindObjectByID(pId));
  auto* f2 = dynamic_cast<CFlagObject*>(gObjectManager->FindObjectByID(fId));
  ASSERT_TRUE(p2 && f2);
  EXPECT_EQ(f2->GetMyPath(), p2);
  EXPECT_EQ(p2->GetFirstFlag(), f2);
  // The path is looped and has a single flag, so the flag after the last one is the first one,
  // which is the same flag.
  EXPECT_EQ(f2->GetNextFlag(), f2);
  EXPECT_FLOAT_EQ(p2->Path_width, 3.0f);
  EXPECT_STREQ(f2->Play_script.c_str(), "Wave()");
  // The lists are filled during the load, not just the tree: code that walks paths or flags by
  // list would otherwise miss them.
  EXPECT_TRUE(gObjectManager->GetPathsList().Contains(p2));
  EXPECT_TRUE(gObjectManager->GetFlagsList().Contains(f2));
  EXPECT_EQ(gObjectManager->FindObjectByName("F"), f2);
}

// A file that is no scene (random bytes, nothing at all) is refused with a line that names the file and
// what stands where the magic word should; the loader leaves an empty scene.
TEST_F(SceneFile, ARandomOrEmptyFileIsRefusedWithALineThatNamesItAndWhatItBeginsWith) {
  std::string noise;
  uint32_t seed = 7;
  for (int i = 0; i < 4096; ++i) {
    // A fixed seed and unsigned arithmetic that wraps give the same 4096 bytes at every run, so a
    // failure can be repeated. The top byte is taken from each step.
    seed = seed * 1103515245u + 12345u;
    noise.push_back(static_cast<char>(seed >> 24));
  }
  noise[0] = '\x01';  // a byte that no scene begins with, before any blank
  // Blanks and line ends before the first word are skipped, so a file made up of them counts as
  // empty. In the last row two line ends come first, which puts 'object' at offset 2, counted from
  // 0.
  const struct {
    std::string bytes;
    const char* logged;
  } cases[] = {
      {noise,
       "Error: scene file scenes\\Z.scene\\scene.sce does not begin with 'scene' (it begins with "
       "'\\x01"},
      {"", "Error: scene file scenes\\Z.scene\\scene.sce is empty; the scene is refused."},
      {" \r\n\t\n", "Error: scene file scenes\\Z.scene\\scene.sce is empty; the scene is refused."},
      {"\n\nobject 4\n  based-on-template Null\n  parent 0\n",
       "Error: scene file scenes\\Z.scene\\scene.sce does not begin with 'scene' (it begins with 'object' at "
       "offset 2); the scene is refused."},
  };
  for (const auto& c : cases) {
    Put("Scenes/Z.scene/scene.sce", c.bytes);
    const size_t mark = Text().size();
    objects_.release();
    EXPECT_FALSE(gSceneLoader.LoadScene("scenes\\Z.scene", 0));
    objects_.reset(gObjectManager);
    const std::string log = Text().substr(mark);
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    // After the refusal just the root is left and no current path is set, so a later save cannot
    // take the refused scene for the open one.
    EXPECT_EQ(Walk(2).size(), 1u);
    EXPECT_TRUE(gSceneLoader.GetCurrentScenePath().empty());
  }
}

// A file cut short holds fewer objects than its "object-count" (or fewer templates than its
// "template-count"): what it holds loads, and a line says so with the counts and where the file ends.
TEST_F(SceneFile, ACutFileLoadsWhatItHoldsAndSaysHowManyOfTheDeclaredObjectsItRead) {
  std::string whole = "scene\nobject-count 4\ntemplate-count 1\nusing-template Null 2 1 N/A\n";
  for (int i = 1; i <= 4; ++i) {
    whole += "object " + std::to_string(i) +
             "\n  based-on-template Null\n  parent 0\n  variables\n    Name O" + std::to_string(i) +
             "\n  end-variables\n";
  }
  // Cut inside the third object's variables.
  const std::string cut = whole.substr(0, whole.find("Name O3") + 4);
  Put("Scenes/C.scene/scene.sce", cut);
  size_t mark = Text().size();
  objects_.release();
  EXPECT_TRUE(gSceneLoader.LoadScene("scenes\\C.scene", 0));
  objects_.reset(gObjectManager);
  std::string log = Text().substr(mark);
  // Object 3 counts as read and as loaded although its variables are incomplete, because it was
  // made at its parent line. Object 4 is missing, hence 3 of 4.
  EXPECT_NE(log.find("Error: scene file scenes\\C.scene\\scene.sce ends at offset " +
                     std::to_string(cut.size()) + " with 3 of the 4 objects it declares; 3 of them loaded."),
            std::string::npos)
      << log;
  EXPECT_NE(gObjectManager->FindObjectByName("O2"), nullptr);
  EXPECT_EQ(gObjectManager->FindObjectByName("O4"), nullptr);

  // Cut among the template lines: no object at all.
  const std::string early = "scene\nobject-count 4\ntemplate-count 3\nusing-template Null 2 1 N/A\n";
  Put("Scenes/C.scene/scene.sce", early);
  mark = Text().size();
  objects_.release();
  EXPECT_TRUE(gSceneLoader.LoadScene("scenes\\C.scene", 0));
  objects_.reset(gObjectManager);
  log = Text().substr(mark);
  EXPECT_NE(log.find("Error: scene file scenes\\C.scene\\scene.sce ends at offset " +
                     std::to_string(early.size()) + " with 1 of the 3 templates it declares."),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("with 0 of the 4 objects it declares; 0 of them loaded."), std::string::npos) << log;

  // Whole, nothing of the kind is said.
  Put("Scenes/C.scene/scene.sce", whole);
  mark = Text().size();
  objects_.release();
  EXPECT_TRUE(gSceneLoader.LoadScene("scenes\\C.scene", 0));
  objects_.reset(gObjectManager);
  log = Text().substr(mark);
  // The words "it declares" are common to both messages above, so one search rules out both.
  EXPECT_EQ(log.find("it declares"), std::string::npos) << log;
  EXPECT_NE(gObjectManager->FindObjectByName("O4"), nullptr);
}

TEST_F(SceneFile, AFileOfOnlyTheMagicWordIsAnEmptySceneAndRootVariablesApplyToTheRoot) {
  // The word stands without a line end, so the reader must accept the end of the file right after
  // it.
  Put("Scenes/E.scene/scene.sce", "scene");
  // Lines end with \r\n here, so a reader that kept the \r would fail on the keywords. Object 0
  // has no template line: its variables go to the root that already exists.
  Put("Scenes/R.scene/scene.sce",
      "scene\r\nobject 0\r\n  variables\r\n    Schematic_position_X 12\r\n  end-variables\r\n"
      "object 5\r\n  based-on-template Null\r\n  parent 0\r\n; a comment ends the block\r\n  variables\r\n"
      "    Name Skipped\r\n  end-variables\r\n");
  objects_.release();
  ASSERT_TRUE(gSceneLoader.LoadScene("scenes\\E.scene", 0));
  EXPECT_EQ(Walk(2).size(), 1u);
  // objects_ is still released from before the first load, so the loader can delete the manager of
  // the first scene by itself.
  ASSERT_TRUE(gSceneLoader.LoadScene("scenes\\R.scene", 0));
  EXPECT_FLOAT_EQ(gObjectManager->GetRoot()->Schematic_position_X, 12.0f);
  EXPECT_EQ(gObjectManager->FindObjectByName("Skipped"), nullptr);
  // Object 5 was made at its parent line and stays, though the comment after it closed the block
  // and its name was skipped.
  EXPECT_EQ(Walk(2).size(), 2u);
}

TEST_F(SceneFile, SavingUnderANewNameCopiesLightmapsCutscenesAndTheLocalScript) {
  Put("Scenes/X.scene/scene.sce", "scene\n");
  Put("Scenes/X.scene/lightmaps/lightmaps_texture.pak", "pak");
  Put("Scenes/X.scene/cutscenes/intro.cut", "cut");
  Put("Scenes/X.scene/_local.lua", "-- local");
  objects_.release();
  // The load sets the current scene path, and that is where the save under a new name takes the
  // extra files from.
  ASSERT_TRUE(gSceneLoader.LoadScene("scenes\\X.scene", 0));
  EXPECT_EQ(gSceneLoader.GetCurrentScenePath(), "scenes\\X.scene");
  ASSERT_TRUE(gSceneLoader.SaveScene("scenes\\W.scene", 0));
  EXPECT_EQ(ReadFile(dir_ / "Scenes/W.scene/lightmaps/lightmaps_texture.pak"), "pak");
  EXPECT_EQ(ReadFile(dir_ / "Scenes/W.scene/cutscenes/intro.cut"), "cut");
  EXPECT_EQ(ReadFile(dir_ / "Scenes/W.scene/_local.lua"), "-- local");
  // After the save the new scene is the current one, so a further save under this name has nothing
  // to copy from X.
  EXPECT_EQ(gSceneLoader.GetCurrentScenePath(), "scenes\\W.scene");
}

// Found by the scene text fuzz target: a "Name" value longer than the field, with bytes above 127.
TEST_F(SceneFile, ANameLongerThanItsFieldIsCutAndTerminated) {
  const std::string longAscii(70, 'n');
  // Bytes such as \xe6 are negative where char is signed, so code that tests characters by value
  // must cope with them. The keyword inside the value is part of the name and starts no line of
  // its own.
  const std::string longHigh = "Markers@    Position 4100 0" + std::string(60, '\xe6') + " 4000 1\x10";
  for (const std::string& value : {longAscii, longHigh}) {
    Put("Scenes/N.scene/scene.sce",
        "scene\nobject 40\n  based-on-template Null\n  parent 0\n  variables\n"
        "    Name " +
            value + "\n  end-variables\n");
    objects_.release();
    ASSERT_TRUE(gSceneLoader.LoadScene("scenes\\N.scene", 0));
    objects_.reset(gObjectManager);
    CBaseObject* object = gObjectManager->FindObjectByID(40);
    ASSERT_NE(object, nullptr);
    // strnlen gives the full size of the field when no terminator is found, so a smaller result
    // proves that the name ends inside it.
    EXPECT_LT(strnlen(object->Name, sizeof object->Name), sizeof object->Name);
  }
}

// A scene with terrain tiles: the tile-template list in the text file, "terrain.data" beside it.
class TerrainScene : public SceneFile {
 protected:
  // Tiles are enabled before the base SetUp, which already replaces the scene once. The templates
  // come last, as they need the manager's template list.
  void SetUp() override {
    UseTerrainTiles();
    SceneFile::SetUp();
    grass_ = AddTileTemplate(Manager(), "Grass");
    rock_ = AddTileTemplate(Manager(), "Rock");
  }
  void TearDown() override {
    SceneFile::TearDown();
    DropTerrainTiles();
  }
  int32_t grass_ = 0, rock_ = 0;
};

TEST_F(TerrainScene, TwoTilesSaveAndLoadBackEqualWithTheirBounds) {
  CTerrainManager& terrain = objects_->GetTerrain();
  ASSERT_TRUE(terrain.CreateTile(2, 3));
  ASSERT_TRUE(terrain.CreateTile(10, 1));
  CTerrainTile* first = terrain.GetTile(2, 3);
  CTerrainTile* second = terrain.GetTile(10, 1);
  first->SetHeight(4, 5, 7.5f);
  // The two texture slots get different templates in different order on the two tiles, so mixed-up
  // slots or list entries would show after the reload.
  first->GridCells[17].SetTextures(rock_, grass_);
  second->SetHeight(0, 0, -3.0f);
  second->GridCells[0].SetTextures(grass_, 0);
  second->Walkable = 0;
  ASSERT_TRUE(gSceneLoader.SaveScene("scenes\\T.scene", 0));
  const std::string text = Read("Scenes/T.scene/scene.sce");
  // (10, 1) comes first: slots are walked z outer, x inner.
  EXPECT_NE(text.find("terrain\n\t2\n\tGrass\n\tRock\nend-terrain\nFreespace-map-defined\n"),
            std::string::npos)
      << text;
  const std::string bytes = Read("Scenes/T.scene/terrain.data");
  // 8 bytes besides the tiles and 5106 for each of the two, 10220 in all. A change of the tile
  // record has to be followed here.
  EXPECT_EQ(bytes.size(), 8u + 2 * 5106u);

  objects_.release();
  ASSERT_TRUE(gSceneLoader.LoadScene("scenes\\T.scene", 0));
  objects_.reset(gObjectManager);
  // Taken anew from the new manager: the reference used before the save, and the tile pointers
  // with it, belonged to the manager that the load deleted.
  CTerrainManager& loaded = objects_->GetTerrain();
  EXPECT_EQ(loaded.CountTiles(), 2);
  EXPECT_EQ(loaded.FileVersion, 10);
  ASSERT_TRUE(loaded.GetTile(2, 3) && loaded.GetTile(10, 1));
  EXPECT_EQ(loaded.GetTile(2, 3)->Heights[CTerrainTile::VertexIndex(4, 5)], 7.5f);
  EXPECT_EQ(loaded.GetTile(2, 3)->GridCells[17].Texture0, rock_);
  EXPECT_EQ(loaded.GetTile(2, 3)->GridCells[17].Texture1, grass_);
  EXPECT_EQ(loaded.GetTile(10, 1)->Walkable, 0);
  // The bounds are not the bare heights but lie one unit outside: 7.5 + 1 = 8.5 at the top and -3
  // - 1 = -4 at the bottom.
  EXPECT_FLOAT_EQ(loaded.GetTileCell(2, 3)->TileMax.y, 8.5f);
  EXPECT_FLOAT_EQ(loaded.GetTileCell(10, 1)->TileMin.y, -4.0f);
  EXPECT_EQ(loaded.GetTileCell(0, 0)->TileMin.y, 10240.0f);
  const std::string log = Text();
  EXPECT_NE(log.find("Terrain loaded = "), std::string::npos);
  EXPECT_NE(log.find("Initializing data"), std::string::npos);
  EXPECT_NE(log.find("terrain init tex = "), std::string::npos);
  EXPECT_EQ(log.find("unknown keyword 'end-terrain'"), std::string::npos);

  ASSERT_TRUE(gSceneLoader.SaveScene("scenes\\U.scene", 0));
  // A second save of the loaded terrain gives the same bytes, so neither reading nor writing loses
  // anything of these tiles.
  EXPECT_EQ(Read("Scenes/U.scene/terrain.data"), bytes);
  EXPECT_NE(Read("Scenes/U.scene/scene.sce").find("terrain\n\t2\n\tGrass\n\tRock\nend-terrain\n"),
            std::string::npos);
}

// A damaged list loses only its own entries: the keyword after it still loads, and so do the tiles.
TEST_F(TerrainScene, ACutListEndsAtTheNextKeywordAndTheTilesStillLoad) {
  ASSERT_TRUE(objects_->GetTerrain().CreateTile(1, 1));
  objects_->GetTerrain().GetTile(1, 1)->GridCells[0].SetTextures(grass_, rock_);
  ASSERT_TRUE(gSceneLoader.SaveScene("scenes\\C.scene", 0));
  // Just the text is replaced and terrain.data stays from the save. The list promises two names
  // but has one, and the word object after it must be read as a keyword, not as the second name.
  Put("Scenes/C.scene/scene.sce",
      "scene\nterrain\n\t2\n\tGrass\nobject 9\n  based-on-template Null\n  parent 0\n  variables\n"
      "    Name After\n  end-variables\n");
  objects_.release();
  ASSERT_TRUE(gSceneLoader.LoadScene("scenes\\C.scene", 0));
  objects_.reset(gObjectManager);
  EXPECT_NE(gObjectManager->FindObjectByName("After"), nullptr);
  const CTerrainTile* tile = objects_->GetTerrain().GetTile(1, 1);
  ASSERT_NE(tile, nullptr);
  // The tile refers to the list by position. The first entry still leads to Grass, while the
  // second has no name any more and becomes 0.
  EXPECT_EQ(tile->GridCells[0].Texture0, grass_);
  EXPECT_EQ(tile->GridCells[0].Texture1, 0);  // its name was cut off
  EXPECT_NE(Text().find("Error: the terrain's tile-template list ends after 1 of 2 names."),
            std::string::npos);
}

}  // namespace
// The editing views' camera table, filled from the scene file's "camera" lines.
class SceneCameras : public SceneFile {
 protected:
  void SetUp() override {
    SceneFile::SetUp();
    // The camera properties are registered before the lists are initialised, since lines such as
    // camZoom are read by way of these lists.
    RegisterCameraPropertyLists();
    InitPropertyLists();
    // gCameraTable is global and not part of the manager, so cameras of an earlier test would
    // still be in it.
    Clear();
  }
  void TearDown() override {
    Clear();
    SceneFile::TearDown();
  }
  static void Clear() {
    for (auto& row : gCameraTable)
      for (auto& slot : row) slot.reset();
  }
  // Turns a running number into row and column. The table has 5 columns, so slot 11 is row 2,
  // column 1 (2 * 5 + 1). The table stays the owner; the answer is null for an empty slot.
  static CCamera* Slot(int slot) {
    return gCameraTable[slot / kCameraTableColumns][slot % kCameraTableColumns].get();
  }
  static int Filled() {
    int count = 0;
    // The comparison gives 0 or 1, so adding it counts the filled slots.
    for (int slot = 0; slot < kCameraTableRows * kCameraTableColumns; ++slot) count += Slot(slot) != nullptr;
    return count;
  }
  // Counts over the whole log of the test, so a caller compares the number before and after a
  // load.
  int CameraErrors() {
    int count = 0;
    for (const std::string& line : Lines())
      if (line.find("Error") != std::string::npos && line.find("camera") != std::string::npos) ++count;
    return count;
  }
  // The text from the "cameras" line to the "end-cameras" line, both included.
  static std::string Section(const std::string& text) {
    // The line end in front keeps the search from stopping inside another word and is left out of
    // the result by the + 1. The last line is included by its 12 characters. If either line is
    // missing the result is empty.
    const size_t begin = text.find("\ncameras\n");
    const size_t end = text.find("end-cameras\n");
    if (begin == std::string::npos || end == std::string::npos) return "";
    return text.substr(begin + 1, end + 12 - begin - 1);
  }
};

TEST_F(SceneCameras, ACameraLineFillsTheSlotOfItsRowAndColumnAndAPlaceOutsideTheTableIsLoggedAndSkipped) {
  struct Case {
    int row, column, type;
    int slot;  // -1: skipped with one logged line
  };
  // Valid places give the slot row * 5 + column, up to 3 * 5 + 4 = 19. The refused ones leave the
  // table by row or by column, on either side, and the last has a sound place but a type that is
  // not accepted.
  const Case cases[] = {{0, 0, 4, 0},  {2, 1, 4, 11},  {3, 4, 1, 19},  {1, 3, 2, 8},  {4, 0, 4, -1},
                        {0, 5, 4, -1}, {-1, 2, 4, -1}, {1, -1, 1, -1}, {3, 9, 1, -1}, {1, 1, 6, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + " " + std::to_string(c.column) + " " + std::to_string(c.type));
    // The object block after the cameras shows whether reading went on at the right place, also
    // when the camera was refused.
    Put("Scenes/C.scene/scene.sce",
        "scene\n\n\ncameras\n   camera " + std::to_string(c.row) + " " + std::to_string(c.column) + " " +
            std::to_string(c.type) +
            "\n    camZoom 7.5\n    renderMode 11\nend-variables\nend-cameras\n"
            "object 0\n  variables\n    Schematic_position_X 12\n  end-variables\n");
    const int errorsBefore = CameraErrors();
    objects_.release();
    ASSERT_TRUE(gSceneLoader.LoadScene("scenes\\C.scene", 0));
    objects_.reset(gObjectManager);
    // The camera block is consumed either way: the rest of the file still loads.
    EXPECT_FLOAT_EQ(gObjectManager->GetRoot()->Schematic_position_X, 12.0f);
    if (c.slot < 0) {
      // The table is not cleared between the cases, so a count of 0 here, and of 1 for a valid
      // line, also shows that a load drops the cameras of the scene before.
      EXPECT_EQ(Filled(), 0);
      // Exactly one line for each refused camera: the properties in its block must not add
      // messages of their own.
      EXPECT_EQ(CameraErrors() - errorsBefore, 1);
    } else {
      EXPECT_EQ(Filled(), 1);
      ASSERT_NE(Slot(c.slot), nullptr);
      EXPECT_EQ(Slot(c.slot)->cameraType, c.type);
      EXPECT_FLOAT_EQ(Slot(c.slot)->camZoom, 7.5f);
      EXPECT_EQ(Slot(c.slot)->renderMode, 11);
      EXPECT_EQ(CameraErrors(), errorsBefore);
    }
  }
}

TEST_F(SceneCameras, TheCamerasSectionSurvivesASaveAndReloadAndTheGameKeepsNoEditorCameras) {
  // Two cameras of different types in the first and the last slot. The second sets just its zoom,
  // so the save also has to cope with values that were not in the file.
  Put("Scenes/A.scene/scene.sce",
      "scene\n\n\ncameras\n   camera 0 0 4\n    camZoom 7.5\n    camPosition 1 2 3 1\n    camFOV 0.9\n"
      "end-variables\n   camera 3 4 1\n    camZoom 250\nend-variables\nend-cameras\n");
  objects_.release();
  ASSERT_TRUE(gSceneLoader.LoadScene("scenes\\A.scene", 0));
  ASSERT_EQ(Filled(), 2);
  ASSERT_TRUE(gSceneLoader.SaveScene("scenes\\B.scene", 0));
  const std::string first = Section(Read("Scenes/B.scene/scene.sce"));
  // A match at position 0 means that the section begins with the first camera, with no other line
  // between.
  EXPECT_EQ(first.rfind("cameras\n   camera 0 0 4\n", 0), 0u) << first;
  EXPECT_NE(first.find("\nend-variables\n   camera 3 4 1\n"), std::string::npos) << first;

  ASSERT_TRUE(gSceneLoader.LoadScene("scenes\\B.scene", 0));
  ASSERT_EQ(Filled(), 2);
  // Type 4 comes back as a perspective camera and type 1 as an orthographic one, so the number in
  // the line chooses the class.
  auto* perspective = dynamic_cast<PerspectiveCamera*>(Slot(0));
  ASSERT_NE(perspective, nullptr);
  EXPECT_FLOAT_EQ(perspective->camZoom, 7.5f);
  EXPECT_FLOAT_EQ(perspective->camPosition.y, 2.0f);
  EXPECT_FLOAT_EQ(perspective->camFOV, 0.9f);
  ASSERT_NE(dynamic_cast<OrthoCamera*>(Slot(19)), nullptr);
  EXPECT_FLOAT_EQ(Slot(19)->camZoom, 250.0f);
  ASSERT_TRUE(gSceneLoader.SaveScene("scenes\\D.scene", 0));
  // The section is compared as a whole after another load and save, so any value that changed on
  // the way would show, including those the test does not name.
  EXPECT_EQ(Section(Read("Scenes/D.scene/scene.sce")), first);

  // The game reads the lines and keeps none of the cameras.
  std::filesystem::copy_file(dir_ / "Scenes/D.scene/scene.sce", dir_ / "Scenes/D.scene/scene.scb");
  gEngineMode = ENGINE_LOCAL_GAME;
  ASSERT_TRUE(gSceneLoader.LoadScene("scenes\\D.scene", 0));
  objects_.reset(gObjectManager);
  // The table was filled from scene B until this load, so 0 means that the game's load emptied it
  // and stored nothing from the camera lines.
  EXPECT_EQ(Filled(), 0);
}

}  // namespace test
