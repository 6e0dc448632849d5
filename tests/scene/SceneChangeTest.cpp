// Savegames of a scene with objects (the object and object-manager chunks, the terrain and the AI map
// read again from the scene's folder), slot saves and loads, and level switches that carry objects into
// the next level.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/log/Console.h"
#include "core/log/ProcessInfo.h"
#include "core/save/SlotFolder.h"
#include "core/settings/GameDebugFeel.h"
#include "core/storage/ChunkSaver.h"
#include "core/storage/DiskFileUtils.h"
#include "game/Game.h"
#include "game/SaveGame.h"
#include "platform/tolua/ToLua.h"
#include "scene/SceneIterator.h"
#include "scene/TerrainManager.h"
#include "scene/lights/LightObject.h"
#include "scene/loader/SceneLoader.h"
#include "script/LuaSystem.h"
#include "script/TickScheduler.h"
#include "tests/scene/TemplateFixture.h"
#include "tests/scene/TerrainTiles.h"
#include "tests/support/FileSizeLimit.h"
#include "world/aimap/AIMap.h"
#include "world/terrain/TerrainTile.h"

namespace test {
namespace {

// One chunk of a plain chunk file: tag, payload offset and size.
struct CChunk {
  std::string tag;
  size_t payload = 0;
  uint32_t size = 0;
};

std::vector<CChunk> Children(const std::string& bytes, size_t begin, size_t end) {
  std::vector<CChunk> chunks;
  while (begin + 8 <= end) {
    CChunk chunk;
    chunk.tag = bytes.substr(begin, 4);
    std::memcpy(&chunk.size, bytes.data() + begin + 4, 4);
    chunk.payload = begin + 8;
    chunks.push_back(chunk);
    begin += 8 + chunk.size;
  }
  return chunks;
}

std::vector<std::string> Tags(const std::vector<CChunk>& chunks) {
  std::vector<std::string> tags;
  for (const CChunk& chunk : chunks) tags.push_back(chunk.tag);
  return tags;
}

const CChunk* Find(const std::vector<CChunk>& chunks, const std::string& tag) {
  for (const CChunk& chunk : chunks)
    if (chunk.tag == tag) return &chunk;
  return nullptr;
}

// Every entry below a folder by its relative path: its kind and its bytes (a link's target).
std::map<std::string, std::string> FolderState(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> state;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = fs::relative(it->path(), folder).string();
    if (it->is_symlink()) {
      state[name] = "link " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      state[name] = "folder";
    } else {
      state[name] = "file " + ReadFile(it->path());
    }
  }
  return state;
}

// The entries that differ between two states of a folder, by name.
std::string Changes(const std::map<std::string, std::string>& before,
                    const std::map<std::string, std::string>& after) {
  std::string changed;
  for (const auto& [name, state] : before) {
    const auto it = after.find(name);
    if (it == after.end() || it->second != state) changed += name + " ";
  }
  for (const auto& [name, state] : after)
    if (!before.count(name)) changed += name + " ";
  return changed;
}

// The scene as a text: every object in depth-first order with its id, parent and template.
std::string SceneState() {
  std::string text;
  if (!gObjectManager || !gObjectManager->GetRoot()) return "no scene";
  std::vector<CBaseObject*> stack{gObjectManager->GetRoot()};
  while (!stack.empty()) {
    CBaseObject* object = stack.back();
    stack.pop_back();
    text += std::string(object->Name) + "#" + std::to_string(object->id) + "<" +
            (object->belongsTo ? std::to_string(object->belongsTo->id) : "-") + ":" +
            (object->baseTemplate ? object->baseTemplate->Name : "") + "\n";
    std::vector<CBaseObject*> children;
    for (CBaseObject* child = object->objlast; child; child = child->prev) children.push_back(child);
    stack.insert(stack.end(), children.begin(), children.end());
  }
  return text;
}

// Whether the scene hangs together: every chain of children runs both ways and ends where its parent
// says, every object is found by its id, the Update list runs both ways over objects of the scene.
std::string SceneFault() {
  if (!gObjectManager || !gObjectManager->GetRoot()) return "no scene";
  CBaseObject* root = gObjectManager->GetRoot();
  if (root->belongsTo || root->prev || root->next) return "the root is linked";
  std::vector<CBaseObject*> seen{root};
  for (size_t i = 0; i < seen.size(); ++i) {
    CBaseObject* parent = seen[i];
    CBaseObject* previous = nullptr;
    for (CBaseObject* child = parent->objfirst; child; child = child->next) {
      if (std::find(seen.begin(), seen.end(), child) != seen.end())
        return "a cycle at " + std::string(child->Name);
      if (child->belongsTo != parent || child->prev != previous)
        return "a broken chain at " + std::string(child->Name);
      seen.push_back(child);
      previous = child;
    }
    if (parent->objlast != previous) return "a wrong last child of " + std::string(parent->Name);
  }
  for (CBaseObject* object : seen)
    if (object->id != -1 && !gObjectManager->FindObjectByID(object->id)) return "an id not indexed";
  CBaseObject* previous = nullptr;
  size_t members = 0;
  for (CBaseObject* o = gObjectManager->GetUpdateList().GetFirst(); o; o = o->Update_next) {
    if (++members > seen.size() || std::find(seen.begin(), seen.end(), o) == seen.end() ||
        o->Update_prev != previous)
      return "a broken Update list";
    previous = o;
  }
  return "";
}

class SceneChange : public TemplateFixture {
 protected:
  void SetUp() override {
    TemplateFixture::SetUp();
    SetProgramDirectory(dir_.Folder() + "/");
    gGameDebugFeel = &debug_;
    debug_.Use_uncompressed_savegame_format = 1;
    std::filesystem::create_directories(dir_ / "Scenes");
    ASSERT_TRUE(fs_.MountDirectory("scenes", Path("Scenes").c_str()));
    gEngineMode = ENGINE_LOCAL_EDITOR;
    PutTemplate("Crate.tmpdata", TemplateText("Crate"));
    PutTemplate("Hero.tmpdata", TemplateText("Hero", 2, "    Unique 1\n"));
    Manager().ScanTemplates("Templates", false);
    objects_.release();
    gSceneLoader.ResetToEmptyScene();
    objects_.reset(gObjectManager);
    gGame.running = true;
    gGame.gameStarted = true;
    gGame.paused = 0;
  }
  void TearDown() override {
    gTickScheduler.RemoveAll();
    gSceneLoader.GetTransferList().clear();
    objects_.release();
    objects_.reset(gObjectManager);
    gGame.running = false;
    gGame.gameStarted = false;
    gEngineMode = ENGINE_LOCAL_GAME;
    gGameDebugFeel = nullptr;
    SetProgramDirectory("");
    TemplateFixture::TearDown();
  }
  // Scene "name" with a group "Group" holding a crate "Box", and a crate "Loose" at the root.
  void PutScene(const std::string& name) {
    Put("Scenes/" + name + ".scene/scene.sce",
        "scene\n"
        "object 10\n  based-on-template Null\n  parent 0\n  variables\n  Name Group\n  end-variables\n"
        "object 11\n  based-on-template Crate\n  parent 10\n  variables\n  Name Box\n"
        "  Position 5 6 7 1\n  end-variables\n"
        "object 12\n  based-on-template Crate\n  parent 0\n  variables\n  Name Loose\n  end-variables\n");
  }
  CBaseObject* Named(const char* name) { return gObjectManager->FindObjectByName(name); }
  // Performs the requested change as the frame update does.
  void Perform() {
    ASSERT_TRUE(gSceneLoader.IsChangePending());
    gSceneLoader.BeginChange();
    gSceneLoader.PerformSceneChange();
    objects_.release();
    objects_.reset(gObjectManager);
  }
  std::vector<std::string> UpdateNames() {
    std::vector<std::string> names;
    for (CBaseObject* o = gObjectManager->GetUpdateList().GetFirst(); o; o = o->Update_next)
      names.push_back(o->Name);
    return names;
  }
  bool Logged(const std::string& text) { return LoggedPart(text); }

  CGameDebugFeel debug_{1, nullptr};
};

// The object manager's section and each object's chunks, in their order and sizes.
TEST_F(SceneChange, ASlotSaveWritesTheObjectChunksAndTheDescription) {
  PutScene("A");
  objects_.release();
  ASSERT_TRUE(gSceneLoader.LoadScene("scenes\\A.scene", 0));
  objects_.reset(gObjectManager);
  gObjectManager->AddObjectToUpdateList(Named("Loose"));
  ASSERT_TRUE(gSceneLoader.SaveGame("savegame-1", false));

  const std::filesystem::path slot = dir_ / "savegame-1";
  const std::string bytes = ReadFile(slot / "-(MAIN)-.savegame");
  ASSERT_EQ(bytes.substr(0, 4), "SAVE");
  const auto top = Children(bytes, 8, bytes.size());
  const CChunk* objm = Find(top, "OBJM");
  ASSERT_NE(objm, nullptr);
  const auto section = Children(bytes, objm->payload, objm->payload + objm->size);
  EXPECT_EQ(Tags(section),
            (std::vector<std::string>{"IdSt", "SelO", "SelI", "^Up4", "^Up5", "^Sp4", "^Sp5", "^An4", "^An5",
                                      "TMap", "FMap", "Objs", "ShDt", "dbl1"}));
  EXPECT_EQ(Find(section, "dbl1")->size, 32u);
  const CChunk* shdt = Find(section, "ShDt");
  const auto slots = Children(bytes, shdt->payload, shdt->payload + shdt->size);
  ASSERT_EQ(slots.size(), 8u);
  for (const CChunk& s : slots) EXPECT_EQ(s.size, 16u);
  const CChunk* objs = Find(section, "Objs");
  int32_t count = 0;
  std::memcpy(&count, bytes.data() + objs->payload, 4);
  EXPECT_EQ(count, 4);  // the root, Group, Box, Loose
  const auto elems = Children(bytes, objs->payload + 4, objs->payload + objs->size);
  ASSERT_EQ(Tags(elems), std::vector<std::string>(4, "elem"));
  const auto box = Children(bytes, elems[2].payload, elems[2].payload + elems[2].size);
  EXPECT_EQ(Tags(box), (std::vector<std::string>{"tpl:", "$id$", "$par", "$nxt", "$prv", "$c-1", "$c-l",
                                                 "$mnt", "blk1", "blk2", "CLAS", "LuCl", "OScN", "rMat",
                                                 "iMat", "^Up1", "^An1", "^Sp1", "blen"}));
  const std::vector<uint32_t> sizes = {6, 4, 4, 4, 4, 4, 4, 4, 148, 3, 1, 1, 0, 64, 64, 1, 1, 1, 72};
  for (size_t i = 0; i < sizes.size() && i < box.size(); ++i) EXPECT_EQ(box[i].size, sizes[i]) << box[i].tag;
  EXPECT_EQ(bytes.substr(box[0].payload, 6), std::string("Crate\0", 6));
  // The Update list's sole member links to nothing either way.
  const auto loose = Children(bytes, elems[3].payload, elems[3].payload + elems[3].size);
  const CChunk* up2 = Find(loose, "^Up2");
  ASSERT_NE(up2, nullptr);
  int32_t next = 0;
  std::memcpy(&next, bytes.data() + up2->payload, 4);
  EXPECT_EQ(next, -1);

  const std::vector<std::string> lines = FileLines("savegame-1/saveparm.txt");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "A");
  EXPECT_FALSE(lines[1].empty());
  EXPECT_FALSE(lines[2].empty());

  ASSERT_TRUE(gSceneLoader.SaveGame("savegame-0", true));
  EXPECT_EQ(FileLines("savegame-0/saveparm.txt")[0], "Quicksave");
  for (const char* refused : {"", ".", "..", "a/b", "..\\x"})
    EXPECT_FALSE(gSceneLoader.SaveGame(refused, false));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "Templates"));  // nothing of the program folder went
}

// The driver restores hierarchy, ids, names and the saved Update-list order exactly.
TEST_F(SceneChange, LoadingRestoresHierarchyIdsNamesAndListOrder) {
  PutScene("A");
  objects_.release();
  ASSERT_TRUE(gSceneLoader.LoadScene("scenes\\A.scene", 0));
  CBaseObject* box = Named("Box");
  CBaseObject* loose = Named("Loose");
  CBaseObject* group = Named("Group");
  gObjectManager->AddObjectToUpdateList(loose);
  gObjectManager->AddObjectToUpdateList(box);
  gObjectManager->AddObjectToUpdateList(group);
  box->blend.channels[0].active = 1;
  box->blend.channels[0].start = CGameTime(123456789);
  box->blend.channels[0].targetValue = 0.5f;
  box->OriginalSceneName.Set("scenes\\Z.scene");
  loose->OriginalSceneName.Set("elsewhere\\Q.scene");
  CGameTime time(1000);
  ASSERT_TRUE(SaveGame(0, &time, "state"));
  const int32_t boxId = box->id, looseId = loose->id, groupId = group->id;

  gSceneLoader.DeleteScene();
  ASSERT_TRUE(SaveGame(1, &time, "state"));
  objects_.reset(gObjectManager);
  box = Named("Box");
  loose = Named("Loose");
  group = Named("Group");
  ASSERT_TRUE(box && loose && group);
  EXPECT_EQ(box->id, boxId);
  EXPECT_EQ(loose->id, looseId);
  EXPECT_EQ(group->id, groupId);
  EXPECT_EQ(gObjectManager->FindObjectByID(boxId), box);
  EXPECT_EQ(box->belongsTo, group);
  EXPECT_EQ(group->belongsTo, gObjectManager->GetRoot());
  EXPECT_EQ(gObjectManager->GetRoot()->objfirst, group);
  EXPECT_EQ(gObjectManager->GetRoot()->objlast, loose);
  EXPECT_EQ(box->GetLocalPosition().x, 5.0f);
  EXPECT_EQ(UpdateNames(), (std::vector<std::string>{"Loose", "Box", "Group"}));
  EXPECT_EQ(box->blend.channels[0].start, CGameTime(123456789));
  EXPECT_EQ(box->blend.channels[0].targetValue, 0.5f);
  EXPECT_STREQ(box->OriginalSceneName.c_str(), "scenes\\Z.scene");
  EXPECT_STREQ(loose->OriginalSceneName.c_str(), "elsewhere\\Q.scene");
  EXPECT_EQ(group->OriginalSceneName.Get(), nullptr);
  EXPECT_EQ(gObjectManager->GetIdIndexSize(), 4);
  EXPECT_GT(CObjectManager::GetObjectIdCounter(), boxId);
}

// A scene with terrain tiles: the savegame names the tile templates and the scene's directory, and
// loading it takes the tiles from the scene's "terrain.data" again.
class TerrainSceneChange : public SceneChange {
 protected:
  void SetUp() override {
    UseTerrainTiles();
    SceneChange::SetUp();
    grass_ = AddTileTemplate(Manager(), "Grass");
  }
  void TearDown() override {
    SceneChange::TearDown();
    DropTerrainTiles();
  }
  int32_t grass_ = 0;
};

TEST_F(TerrainSceneChange, ASavegameReloadsTheTerrainFromTheScenesFile) {
  PutScene("A");
  objects_.release();
  ASSERT_TRUE(gSceneLoader.LoadScene("scenes\\A.scene", 0));
  objects_.reset(gObjectManager);
  ASSERT_TRUE(gObjectManager->GetTerrain().CreateTile(6, 2));
  CTerrainTile* tile = gObjectManager->GetTerrain().GetTile(6, 2);
  tile->SetHeight(1, 1, 4.0f);
  tile->GridCells[3].SetTextures(0, grass_);
  ASSERT_TRUE(gSceneLoader.SaveScene("scenes\\A.scene", 0));
  // A change after the scene was saved: the savegame keeps no terrain shapes.
  tile->SetHeight(0, 0, 99.0f);
  CGameTime time(1000);
  ASSERT_TRUE(SaveGame(0, &time, "state"));

  objects_.release();
  gSceneLoader.DeleteScene();
  ASSERT_TRUE(SaveGame(1, &time, "state"));
  objects_.reset(gObjectManager);
  CTerrainManager& terrain = gObjectManager->GetTerrain();
  EXPECT_EQ(terrain.CountTiles(), 1);
  EXPECT_EQ(terrain.FileVersion, 10);
  tile = terrain.GetTile(6, 2);
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->Heights[CTerrainTile::VertexIndex(1, 1)], 4.0f);
  EXPECT_EQ(tile->Heights[0], 0.0f);
  EXPECT_EQ(tile->GridCells[3].Texture1, grass_);
  EXPECT_FLOAT_EQ(terrain.GetTileCell(6, 2)->TileMax.y, 5.0f);
  ASSERT_NE(Named("Box"), nullptr);
}

// A savegame holds no AI map: loading one reads the scene's "aimap.data" again into the new manager's
// map, so that the path finder has its tiles after the load.
TEST_F(TerrainSceneChange, ASavegameLoadsTheAIMapAgainFromTheScenesFolder) {
  PutScene("A");
  objects_.release();
  ASSERT_TRUE(gSceneLoader.LoadScene("scenes\\A.scene", 0));
  objects_.reset(gObjectManager);
  CAIMap* map = GetAIMap();
  ASSERT_NE(map, nullptr);
  for (int i = 0; i < 2; ++i) {
    auto tile = std::make_unique<CAIMapTile>();
    tile->Columns = 1;
    tile->Rows = 1;
    tile->Nodes.resize(1);
    tile->Grid.Add(&tile->Nodes[0]);
    tile->Bounds.Set(CVector3(10.0f * i, 0, 0), CVector3(10.0f * i + 5, 5, 5));
    map->Tiles.push_back(std::move(tile));
  }
  map->Bounds.Set(CVector3(0, 0, 0), CVector3(20, 5, 5));
  map->BuildOctree();
  const std::vector<uint8_t> saved = map->Serialize();
  ASSERT_TRUE(gSceneLoader.SaveScene("scenes\\A.scene", 0));
  CGameTime time(1000);
  ASSERT_TRUE(SaveGame(0, &time, "state"));

  objects_.release();
  gSceneLoader.DeleteScene();
  ASSERT_TRUE(SaveGame(1, &time, "state"));
  objects_.reset(gObjectManager);
  map = GetAIMap();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->Tiles.size(), 2u);
  EXPECT_EQ(map->Serialize(), saved);
  ASSERT_NE(Named("Box"), nullptr);
}

// A light writes its own chunks after the base ones and comes back on the Lights list.
TEST_F(SceneChange, LightsKeepTheirChunksThroughASavegame) {
  auto* lamp =
      static_cast<CLightObject*>(gObjectManager->CreateObjectFromTemplateName("PointLight", nullptr));
  ASSERT_NE(lamp, nullptr);
  lamp->Rename("Lamp");
  lamp->End_falloff = 321.0f;
  CGameTime time(1000);
  ASSERT_TRUE(SaveGame(0, &time, "light"));
  const std::string bytes = ReadFile(dir_ / "current-save" / "light.savegame");
  const auto top = Children(bytes, 8, bytes.size());
  const CChunk* objm = Find(top, "OBJM");
  const auto inObjm = Children(bytes, objm->payload, objm->payload + objm->size);
  const CChunk* objs = Find(inObjm, "Objs");
  const auto elems = Children(bytes, objs->payload + 4, objs->payload + objs->size);
  ASSERT_EQ(elems.size(), 2u);
  const auto chunks = Tags(Children(bytes, elems[1].payload, elems[1].payload + elems[1].size));
  const auto blen = std::find(chunks.begin(), chunks.end(), "blen");
  ASSERT_NE(blen, chunks.end());
  EXPECT_NE(std::find(blen, chunks.end(), "lo_1"), chunks.end());

  objects_.release();
  gSceneLoader.DeleteScene();
  ASSERT_TRUE(SaveGame(1, &time, "light"));
  objects_.reset(gObjectManager);
  auto* loaded = static_cast<CLightObject*>(Named("Lamp"));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->End_falloff, 321.0f);
  EXPECT_TRUE(gObjectManager->GetLightsList().Contains(loaded));
}

// A slot load through the scene change: names, ids, parents and the paused state come back; a missing
// or damaged slot keeps the running game.
TEST_F(SceneChange, LoadGameRestoresTheSlotAndAMissingSlotKeepsTheGame) {
  PutScene("A");
  objects_.release();
  ASSERT_TRUE(gSceneLoader.LoadScene("scenes\\A.scene", 0));
  objects_.reset(gObjectManager);
  const int32_t boxId = Named("Box")->id;
  for (int paused : {1, 0}) {
    gGame.paused = paused;
    ASSERT_TRUE(gSceneLoader.SaveGame("savegame-1", false));
    EXPECT_EQ(gGame.paused, paused);
    gGame.paused = 1 - paused;
    ASSERT_TRUE(gSceneLoader.LoadGame("savegame-1"));
    Perform();
    EXPECT_TRUE(Logged("Scene loader mode: LOAD SAVEGAME"));
    ASSERT_NE(Named("Box"), nullptr);
    EXPECT_EQ(Named("Box")->id, boxId);
    EXPECT_EQ(Named("Box")->belongsTo, Named("Group"));
    EXPECT_EQ(gGame.paused, paused) << paused;
    EXPECT_EQ(gSceneLoader.GetCurrentScenePath(), "scenes\\A.scene");
    EXPECT_TRUE(gGame.running);
  }

  CObjectManager* running = gObjectManager;
  EXPECT_FALSE(gSceneLoader.LoadGame("savegame-7"));
  // A slot whose savegame is cut is refused whole too.
  std::filesystem::copy(dir_ / "savegame-1", dir_ / "savegame-2", std::filesystem::copy_options::recursive);
  const std::string bytes = ReadFile(dir_ / "savegame-2" / "-(MAIN)-.savegame");
  Put("savegame-2/-(MAIN)-.savegame", bytes.substr(0, bytes.size() - 40));
  const std::string working = ReadFile(dir_ / "current-save" / "-(MAIN)-.savegame");
  EXPECT_FALSE(gSceneLoader.LoadGame("savegame-2"));
  EXPECT_FALSE(gSceneLoader.IsChangePending());
  EXPECT_EQ(gObjectManager, running);
  EXPECT_NE(Named("Box"), nullptr);
  EXPECT_EQ(ReadFile(dir_ / "current-save" / "-(MAIN)-.savegame"), working);
}

TEST_F(SceneChange, AFailedSaveKeepsThePreviousSlotByteForByte) {
  PutScene("A");
  objects_.release();
  ASSERT_TRUE(gSceneLoader.LoadScene("scenes\\A.scene", 0));
  objects_.reset(gObjectManager);
  ASSERT_TRUE(gSceneLoader.SaveGame("savegame-1", false));
  const std::string before = ReadFile(dir_ / "savegame-1" / "-(MAIN)-.savegame");
  const std::string parameters = ReadFile(dir_ / "savegame-1" / "saveparm.txt");
  Named("Box")->Rename("Changed");
  {
    CFileSizeLimit limit(64);  // every new file of the save fails after 64 bytes
    EXPECT_FALSE(gSceneLoader.SaveGame("savegame-1", false));
  }
  EXPECT_EQ(ReadFile(dir_ / "savegame-1" / "-(MAIN)-.savegame"), before);
  EXPECT_EQ(ReadFile(dir_ / "savegame-1" / "saveparm.txt"), parameters);
  EXPECT_TRUE(Logged("Saving the game into savegame-1 failed; the previous savegame of the slot is kept"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "savegame-1.new"));
}

// The slot replacement's renames, counted: the one that would be the n-th kills the process instead.
int gRenamesBeforeKill = 0;
int KillingRename(const char* from, const char* to) {
  if (--gRenamesBeforeKill == 0) raise(SIGKILL);
  return std::rename(from, to);
}

// A save killed at any step of replacing its slot: at every moment either the old or the new slot is
// whole, and the next look at the slot finds it (the load here); what the kill left beside it goes.
TEST_F(SceneChange, ASaveKilledWhileItReplacesTheSlotLeavesAWholeSlot) {
  namespace fs = std::filesystem;
  PutScene("A");
  objects_.release();
  ASSERT_TRUE(gSceneLoader.LoadScene("scenes\\A.scene", 0));
  objects_.reset(gObjectManager);
  const int32_t boxId = Named("Box")->id;
  const struct {
    const char* name;
    bool hadSlot;
    int killAt;            // the rename that kills: 1 the first, 2 the second
    const char* expected;  // the box's name after the load, null when no slot is found
  } cases[] = {
      {"before the old slot is moved aside", true, 1, "Box"},
      {"between moving the old slot aside and the new one in", true, 2, "Changed"},
      {"a first save before its copy is moved in", false, 1, nullptr},
  };
  const auto box = [&] { return gObjectManager->FindObjectByID(boxId); };
  for (const auto& c : cases) {
    const std::string slot = "savegame-" + std::to_string(&c - cases + 1);
    ASSERT_NE(box(), nullptr) << c.name;
    box()->Rename("Box");
    if (c.hadSlot) ASSERT_TRUE(gSceneLoader.SaveGame(slot.c_str(), false)) << c.name;
    box()->Rename("Changed");
    // Only the forking thread goes on in the child: a lock another thread holds at the fork stays held
    // there. The console's thread is the only other one; flushed, it waits idle and holds none (not
    // even the allocator's, which the child's save needs).
    if (gConsole) gConsole->Flush();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The console's thread is not in the child, and a lock it held at the fork stays held: the child
      // saves without a log.
      gConsole = nullptr;
      gRenamesBeforeKill = c.killAt;
      SetSlotRenameFunction(KillingRename);
      gSceneLoader.SaveGame(slot.c_str(), false);
      _exit(0);
    }
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 3000 && !ended; ++i) {
      ended = waitpid(child, &status, WNOHANG) == child;
      if (!ended) usleep(10000);
    }
    if (!ended) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
    ASSERT_TRUE(ended) << c.name << ": the saving child did not end";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << c.name;
    if (c.killAt == 2) {
      // Killed in the middle: the slot's own name is gone, its two copies lie beside it.
      EXPECT_FALSE(fs::exists(dir_ / slot)) << c.name;
      EXPECT_TRUE(fs::exists(dir_ / (slot + ".old"))) << c.name;
      EXPECT_TRUE(fs::exists(dir_ / (slot + ".new"))) << c.name;
    }
    box()->Rename("Running");
    const bool loaded = gSceneLoader.LoadGame(slot.c_str());
    EXPECT_EQ(loaded, c.expected != nullptr) << c.name;
    if (loaded) {
      Perform();
      EXPECT_NE(Named(c.expected), nullptr) << c.name;
      EXPECT_TRUE(fs::exists(dir_ / slot / "-(MAIN)-.savegame")) << c.name;
    }
    EXPECT_FALSE(fs::exists(dir_ / (slot + ".old"))) << c.name;
    EXPECT_FALSE(fs::exists(dir_ / (slot + ".new"))) << c.name;
  }
  // A new copy that did not finish (a file's write cut off in it) beside the old slot: the old one.
  fs::rename(dir_ / "savegame-1", dir_ / "savegame-9.old");
  Put("savegame-9.new/-(MAIN)-.savegame.tmp-a1b2c3", "cut");
  box()->Rename("Running");
  ASSERT_TRUE(gSceneLoader.LoadGame("savegame-9"));
  Perform();
  EXPECT_NE(Named("Box"), nullptr);
  EXPECT_FALSE(fs::exists(dir_ / "savegame-9.old"));
  EXPECT_FALSE(fs::exists(dir_ / "savegame-9.new"));
}

// Damage inside the objects: what is sound loads, one logged line per fault.
TEST_F(SceneChange, DamagedObjectGroupsLoadWhatIsSound) {
  PutScene("A");
  objects_.release();
  ASSERT_TRUE(gSceneLoader.LoadScene("scenes\\A.scene", 0));
  CGameTime time(1000);
  ASSERT_TRUE(SaveGame(0, &time, "base"));
  const std::string path = (dir_ / "current-save" / "base.savegame").string();
  const std::string bytes = ReadFile(path);
  const auto top = Children(bytes, 8, bytes.size());
  const CChunk* objm = Find(top, "OBJM");
  const auto inObjm = Children(bytes, objm->payload, objm->payload + objm->size);
  const CChunk* objs = Find(inObjm, "Objs");
  const auto elems = Children(bytes, objs->payload + 4, objs->payload + objs->size);
  ASSERT_EQ(elems.size(), 4u);

  const auto load = [&](const std::string& damaged) {
    Put("current-save/damaged.savegame", damaged);
    gSceneLoader.DeleteScene();
    CGameTime loaded;
    const bool ok = SaveGame(1, &loaded, "damaged");
    objects_.release();
    objects_.reset(gObjectManager);
    return ok;
  };
  struct {
    const char* what;
    uint32_t count;
    std::vector<const char*> present;
    const char* logged;
  } counts[] = {
      {"count 0", 0u, {}, "Savegame object count 0 does not match the 4 object groups stored; 0 read"},
      {"count 2^31",
       0x80000000u,
       {"Group", "Box", "Loose"},
       "Savegame object count 2147483648 does not match"},
      {"count 2", 2u, {"Group"}, "Savegame object count 2 does not match"},
  };
  for (const auto& c : counts) {
    std::string damaged = bytes;
    std::memcpy(damaged.data() + objs->payload, &c.count, 4);
    EXPECT_TRUE(load(damaged)) << c.what;
    EXPECT_EQ(static_cast<size_t>(gObjectManager->GetRoot()->CountAllDowntree()), 1 + c.present.size())
        << c.what;
    for (const char* name : c.present) EXPECT_NE(Named(name), nullptr) << c.what << " " << name;
    EXPECT_TRUE(Logged(c.logged)) << c.what;
  }

  // An unknown template: Box is skipped, Loose after it still loads.
  std::string unknown = bytes;
  unknown.replace(elems[2].payload + 8, 5, "Xrate");
  EXPECT_TRUE(load(unknown));
  EXPECT_EQ(Named("Box"), nullptr);
  EXPECT_NE(Named("Loose"), nullptr);
  EXPECT_TRUE(Logged("Savegame object 2 of template 'Xrate' skipped (unknown template)"));

  // Box names a parent that no object has: it hangs under the root, the hierarchy stays whole.
  std::string orphan = bytes;
  const auto boxChunks = Children(bytes, elems[2].payload, elems[2].payload + elems[2].size);
  const int32_t nobody = 9999;
  std::memcpy(orphan.data() + Find(boxChunks, "$par")->payload, &nobody, 4);
  EXPECT_TRUE(load(orphan));
  ASSERT_NE(Named("Box"), nullptr);
  EXPECT_EQ(Named("Box")->belongsTo, gObjectManager->GetRoot());
  EXPECT_EQ(gObjectManager->GetRoot()->CountAllDowntree(), 4);
  EXPECT_TRUE(Logged("names no saved parent; linked to the scene root"));
  EXPECT_TRUE(Logged("Savegame hierarchy is damaged; rebuilt from the parents read"));

  // A scene id longer than its field is cut, logged.
  std::string longId = bytes;
  const auto section = Children(bytes, objm->payload, objm->payload + objm->size);
  const std::string id(40, '7');
  const CChunk& idst = section[0];
  ASSERT_EQ(idst.tag, "IdSt");
  longId.replace(idst.payload, idst.size, id + '\0');
  const int32_t grown = static_cast<int32_t>(id.size() + 1) - static_cast<int32_t>(idst.size);
  for (const size_t sizeField : {idst.payload - 4, objm->payload - 4, size_t{4}}) {
    int32_t size = 0;
    std::memcpy(&size, longId.data() + sizeField, 4);
    size += grown;
    std::memcpy(longId.data() + sizeField, &size, 4);
  }
  EXPECT_TRUE(load(longId));
  EXPECT_EQ(std::string(gObjectManager->GetSceneId()), std::string(27, '7'));
  EXPECT_TRUE(Logged("is longer than 27 characters; cut"));
  EXPECT_NE(Named("Loose"), nullptr);

  // A chunk that reaches past its object group is refused before anything changes.
  std::string past = bytes;
  const uint32_t huge = elems[3].size + 100;
  std::memcpy(past.data() + boxChunks[1].payload - 4, &huge, 4);
  CObjectManager* running = gObjectManager;
  Put("current-save/past.savegame", past);
  CGameTime loaded;
  EXPECT_FALSE(SaveGame(1, &loaded, "past"));
  EXPECT_EQ(gObjectManager, running);
  EXPECT_FALSE(CheckSaveGameFile(GetCurrentSaveDirectory(), "past"));
}

// Scene A's marked object travels into scene B: logged, under B's root with ids from B's counter, a
// unique one replacing B's object of its name; A's level savegame restores A when switching back.
TEST_F(SceneChange, SwitchLevelCarriesObjectsAndReturnsToTheLevelSavegame) {
  PutScene("A");
  Put("Scenes/B.scene/scene.sce",
      "scene\n"
      "object 50\n  based-on-template Hero\n  parent 0\n  variables\n  Name Hero\n  end-variables\n"
      "object 51\n  based-on-template Crate\n  parent 0\n  variables\n  Name Stay\n  end-variables\n"
      "object 52\n  based-on-template Crate\n  parent 0\n  variables\n  Name Ref\n  end-variables\n");
  objects_.release();
  ASSERT_TRUE(gSceneLoader.LoadScene("scenes\\A.scene", 0));
  objects_.reset(gObjectManager);
  // A unique hero with a child; a timed call of the hero survives, one of a crate that stays does not.
  CBaseObject* hero = gObjectManager->CreateObjectFromTemplateName("Hero", nullptr);
  ASSERT_NE(hero, nullptr);
  CBaseObject* pack = gObjectManager->CreateObjectFromTemplateName("Crate", hero);
  pack->Rename("Pack");
  hero->LUA_initializer.Set("x = 1");
  pack->LUA_initializer.Set("x = 2");
  gTickScheduler.AddTimerCall(hero, CGameTime(1'000'000'000'000), "Later", 0, 0.0f);
  gTickScheduler.AddTimerCall(Named("Loose"), CGameTime(1'000'000'000'000), "Gone", 0, 0.0f);

  gSceneLoader.SwitchLevel("B", "", false, false);
  gSceneLoader.GetTransferList().push_back(hero);
  gSceneLoader.GetTransferList().push_back(pack);  // inside hero: pruned, travels with it
  Perform();
  EXPECT_TRUE(Logged("Scene loader mode: SWITCH LEVEL"));
  EXPECT_TRUE(Logged("** -- Hero"));
  EXPECT_TRUE(Logged("** -- Pack"));
  EXPECT_EQ(gSceneLoader.GetCurrentScenePath(), "scenes\\B.scene");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "current-save" / "A.scene.savegame"));
  CBaseObject* carried = Named("Hero");
  ASSERT_EQ(carried, hero);  // B's own Hero was replaced and deleted
  EXPECT_EQ(carried->belongsTo, gObjectManager->GetRoot());
  EXPECT_EQ(Named("Pack")->belongsTo, carried);
  EXPECT_EQ(gObjectManager->GetRoot()->CountAllDowntree(), 5);  // root, Stay, Ref, Hero, Pack
  // Fresh ids from B's counter (B's highest id was 52), grown by the two carried objects.
  EXPECT_EQ(carried->id, 53);
  EXPECT_EQ(Named("Pack")->id, 54);
  EXPECT_EQ(CObjectManager::GetObjectIdCounter(), 55);
  EXPECT_EQ(gObjectManager->FindObjectByID(53), carried);
  EXPECT_TRUE(gObjectManager->GetUpdateList().Contains(carried));
  ASSERT_EQ(gTickScheduler.GetPending().size(), 1u);
  EXPECT_EQ(gTickScheduler.GetPending()[0]->owner.object, carried);

  // Back to A: restored from its level savegame, its own objects there again.
  gSceneLoader.SwitchLevel("A", "", false, false);
  Perform();
  EXPECT_EQ(gSceneLoader.GetCurrentScenePath(), "scenes\\A.scene");
  EXPECT_TRUE(Logged("... switching to savegame A.scene..."));
  ASSERT_NE(Named("Box"), nullptr);
  EXPECT_EQ(Named("Box")->belongsTo, Named("Group"));
  EXPECT_NE(Named("Hero"), nullptr);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "current-save" / "B.scene.savegame"));
}

// A switch to the level itself loads the level savegame written as it was left, which holds the carried
// hero and its child again: both saved copies are replaced (the child's copy goes inside the hero's),
// and the carried pair stands alone in the level.
TEST_F(SceneChange, ASwitchToTheSameLevelReplacesTheSavedCopiesOfTheCarriedObjectAndItsChild) {
  PutScene("A");
  objects_.release();
  ASSERT_TRUE(gSceneLoader.LoadScene("scenes\\A.scene", 0));
  objects_.reset(gObjectManager);
  CBaseObject* hero = gObjectManager->CreateObjectFromTemplateName("Hero", nullptr);
  ASSERT_NE(hero, nullptr);
  CBaseObject* pack = gObjectManager->CreateObjectFromTemplateName("Crate", hero);
  pack->Rename("Pack");
  const int32_t before = gObjectManager->GetRoot()->CountAllDowntree();

  gSceneLoader.SwitchLevel("A", "", false, false);
  gSceneLoader.GetTransferList().push_back(hero);
  Perform();
  EXPECT_TRUE(Logged("... switching to savegame A.scene..."));
  EXPECT_FALSE(Logged("Error in switching level"));
  EXPECT_EQ(Named("Hero"), hero);
  EXPECT_EQ(Named("Pack"), pack);
  EXPECT_EQ(pack->belongsTo, hero);
  EXPECT_EQ(gObjectManager->GetRoot()->CountAllDowntree(), before);
}

TEST_F(SceneChange, AMissingLevelEndsInAnEmptySceneAndDropsTheCarriedObjects) {
  PutScene("A");
  objects_.release();
  ASSERT_TRUE(gSceneLoader.LoadScene("scenes\\A.scene", 0));
  objects_.reset(gObjectManager);
  gSceneLoader.SwitchLevel("Nowhere", "", false, false);
  gSceneLoader.GetTransferList().push_back(Named("Loose"));
  Perform();
  EXPECT_TRUE(Logged("Error in switching level to scenes\\Nowhere.scene"));
  EXPECT_EQ(gObjectManager->GetRoot()->CountAllDowntree(), 1);
  EXPECT_TRUE(gSceneLoader.GetTransferList().empty());
  EXPECT_TRUE(gGame.running);
  EXPECT_EQ(gSceneLoader.GetCurrentScenePath(), "scenes\\Nowhere.scene");
}

// The program folder as the game lays it out. A slot name that is an entry of it of another kind (in any
// case), the working folder, or a way out of it is refused with a logged line, through the script
// function too; nothing inside or outside the folder changes. Real slots and new names still save.
TEST_F(SceneChange, SlotNamesNeverReplaceOtherEntriesOfTheProgramFolder) {
  namespace fs = std::filesystem;
  PutScene("A");
  objects_.release();
  ASSERT_TRUE(gSceneLoader.LoadScene("scenes\\A.scene", 0));
  objects_.reset(gObjectManager);
  SetProgramDirectory(Path("game") + "/");
  ASSERT_TRUE(gSceneLoader.SaveGame("savegame-1", false));
  // The files the game writes into its folder later are refused before they exist.
  for (const char* later : {"standard_game.feel", "Other.FEEL", "standard_game.feel.bad",
                            "console_output.html", "keybinds.bin", "game.lock"}) {
    EXPECT_FALSE(gSceneLoader.SaveGame(later, false)) << later;
    EXPECT_FALSE(fs::exists(dir_ / "game" / later)) << later;
  }
  EXPECT_TRUE(
      Logged("Savegame slot name refused: \"standard_game.feel\" (a name of the program's own files)"));
  Put("game/standard_game.feel", "Directories\n  Scenes_directory scenes\nend-variables\n");
  Put("game/console_output.html", "<html>the log</html>");
  Put("game/game.lock", "");
  Put("game/keybinds.bin", "KEYS");
  Put("game/Templates/Crate.tmpdata", TemplateText("Crate"));
  Put("game/globals/scripts/global.lua", "x = 1");
  Put("game/autosave.scene/scene.sce", "scene\n");
  Put("game/savegame-5", "a file, not a slot");
  Put("game/savegame-6/notes.txt", "the player's own notes");
  Put("game/savegame-7/inner/-(MAIN)-.savegame", "a folder inside: not a slot");
  Put("game/empty-save.old", "a file that a save of \"empty-save\" would delete");
  Put("canary", "outside the program folder");
  Put("outside/canary", "behind a link");
  fs::create_directory_symlink(dir_ / "outside", dir_ / "game" / "link");
  std::vector<std::string> names = {"..",
                                    ".",
                                    "../canary",
                                    "../outside",
                                    "..\\canary",
                                    "link/canary",
                                    "savegame-1/../../canary",
                                    "current-save",
                                    "Current-Save",
                                    "TEMPLATES",
                                    "Standard_Game.feel",
                                    "empty-save",
                                    "/tmp",
                                    "c:"};
  for (const auto& entry : fs::directory_iterator(dir_ / "game")) {
    const std::string name = entry.path().filename().string();
    if (name != "savegame-1") names.push_back(name);
  }
  const auto before = FolderState(dir_ / "game");
  const auto outsideBefore = FolderState(dir_ / "outside");
  for (const std::string& name : names) {
    EXPECT_FALSE(gSceneLoader.SaveGame(name.c_str(), false)) << name;
    EXPECT_FALSE(gSceneLoader.LoadGame(name.c_str())) << name;
    EXPECT_FALSE(gSceneLoader.IsChangePending()) << name;
  }
  // The script's way in: the settings file stays a file.
  gLua.Start(0);
  ASSERT_EQ(gLua.DoString("saved = gSceneLoader:SaveGame('standard_game.feel')"), 0);
  ASSERT_EQ(gLua.DoString("refused = tostring(not saved)"), 0);
  lua_getglobal(gLua.GetState(), "refused");
  EXPECT_STREQ(lua_tostring(gLua.GetState(), -1), "true");
  lua_pop(gLua.GetState(), 1);
  gLua.Close();
  gLua.SetRunFlag(false);
  EXPECT_TRUE(
      Logged("Savegame slot name refused: \"standard_game.feel\" (a name of the program's own files)"));
  EXPECT_TRUE(fs::is_regular_file(dir_ / "game" / "standard_game.feel"));
  EXPECT_EQ(Changes(before, FolderState(dir_ / "game")), "");
  EXPECT_EQ(Changes(outsideBefore, FolderState(dir_ / "outside")), "");
  EXPECT_EQ(ReadFile(dir_ / "canary"), "outside the program folder");

  // A slot folder of the game's making is replaced; a new name makes a new slot.
  EXPECT_TRUE(gSceneLoader.SaveGame("savegame-1", false));
  EXPECT_TRUE(gSceneLoader.SaveGame("my save", false));
  EXPECT_TRUE(fs::exists(dir_ / "game" / "my save" / "-(MAIN)-.savegame"));
  EXPECT_TRUE(gSceneLoader.SaveGame("my save", false));
  EXPECT_EQ(ReadFile(dir_ / "canary"), "outside the program folder");
  SetProgramDirectory(dir_.Folder() + "/");
}

// The smallest slot that holds an object besides the root, written item by item: the driver's items,
// the template list, and the crate with its template, id and parent. Every load of it is a new scene.
std::string SmallSlot(const std::string& path) {
  ChunkSaver out;
  if (!out.Open(ChunkSaver::MODE_WRITE, path.c_str(), nullptr, nullptr, true)) return std::string();
  char scene[] = "scenes\\S.scene";
  CGameTime time(5'000'000), previous(4'000'000);
  int32_t limit = 2, templates = 1, objects = 2, rootId = 0, crateId = 1, parent = 0;
  std::string crate = "Crate";
  out.BeginChunk("SAVE");
  out.BeginChunk("INFO");
  out.SaveRelativePath("SCEN", scene, "");
  out.SaveItem("TIME", time);
  out.SaveItem("PFTM", previous);
  out.SaveItem("MXID", limit);
  out.EndChunk("INFO");
  out.BeginChunk("TPLM");
  out.BeginChunkWithInt("TPLS", templates);
  out.SaveString("tpl=", crate);
  out.EndChunk("TPLS");
  out.EndChunk("TPLM");
  out.BeginChunk("OBJM");
  out.BeginChunkWithInt("Objs", objects);
  out.BeginChunk("elem");
  out.SaveItem("$id$", rootId);
  out.EndChunk("elem");
  out.BeginChunk("elem");
  out.SaveString("tpl:", crate);
  out.SaveItem("$id$", crateId);
  out.SaveItem("$par", parent);
  out.EndChunk("elem");
  out.EndChunk("Objs");
  out.EndChunk("OBJM");
  out.EndChunk("SAVE");
  return out.Close() ? ReadFile(path) : std::string();
}

// A small slot with every byte changed in turn: each load either brings back a sound game, or is
// refused with the running game (its objects) and the working folder (its bytes) as they were.
TEST_F(SceneChange, EveryOneByteFlipOfASlotLoadsASoundGameOrChangesNothing) {
  namespace fs = std::filesystem;
  // The program folder lies in memory where the system has a memory folder: every load copies the slot
  // with synced writes.
  struct CProgramFolder {
    fs::path path;
    bool own = false;
    ~CProgramFolder() {
      if (own) fs::remove_all(path);
    }
  } program{dir_ / "game"};
  char memory[] = "/dev/shm/engine-save-flips-XXXXXX";
  if (fs::is_directory("/dev/shm") && mkdtemp(memory)) program = {memory, true};
  SetProgramDirectory(program.path.string() + "/");
  settings_.unsafeButFastConsoleSaving = true;  // the log file stays open between lines
  Put("Scenes/S.scene/scene.sce",
      "scene\nobject 10\n  based-on-template Crate\n  parent 0\n  variables\n  Name Box\n  end-variables\n");
  objects_.release();
  ASSERT_TRUE(gSceneLoader.LoadScene("scenes\\S.scene", 0));
  objects_.reset(gObjectManager);
  ASSERT_TRUE(gSceneLoader.SaveGame("savegame-1", false));  // the working folder as a game leaves it
  const std::string bytes = SmallSlot(Path("small.savegame"));
  ASSERT_FALSE(bytes.empty());
  fs::create_directories(program.path / "savegame-2");
  // Whole, it loads: the crate under the root.
  WriteFile(program.path / "savegame-2" / "-(MAIN)-.savegame", bytes);
  ASSERT_TRUE(gSceneLoader.LoadGame("savegame-2"));
  Perform();
  ASSERT_NE(gObjectManager->FindObjectByID(1), nullptr);
  EXPECT_EQ(gObjectManager->FindObjectByID(1)->belongsTo, gObjectManager->GetRoot());
  EXPECT_STREQ(gObjectManager->FindObjectByID(1)->baseTemplate->Name, "Crate");
  int refused = 0, loaded = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::string damaged = bytes;
    damaged[i] = static_cast<char>(damaged[i] ^ 0xFF);
    WriteFile(program.path / "savegame-2" / "-(MAIN)-.savegame", damaged);
    const std::string scene = SceneState();
    CObjectManager* running = gObjectManager;
    const auto working = FolderState(program.path / "current-save");
    if (!gSceneLoader.LoadGame("savegame-2")) {
      ++refused;
      EXPECT_EQ(gObjectManager, running) << i;
      EXPECT_EQ(SceneState(), scene) << i;
      EXPECT_EQ(Changes(working, FolderState(program.path / "current-save")), "") << i;
      EXPECT_FALSE(gSceneLoader.IsChangePending()) << i;
      continue;
    }
    ++loaded;
    Perform();
    // A change that fails ends in an empty scene named after its target.
    EXPECT_NE(gSceneLoader.GetCurrentScenePath(), "-(MAIN)-") << "byte " << i << " was accepted, then failed";
    EXPECT_EQ(SceneFault(), "") << i;
    EXPECT_TRUE(gGame.running) << i;
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(loaded, 0);
  SetProgramDirectory(dir_.Folder() + "/");
}

// LoadGame without a name switches the current level to itself: it is saved as the level's savegame
// and restored from it; the working folder's main savegame stays. Without a current level there is
// nothing to switch back to.
TEST_F(SceneChange, LoadGameWithoutANameSwitchesBackToTheCurrentLevel) {
  PutScene("A");
  objects_.release();
  ASSERT_TRUE(gSceneLoader.LoadScene("scenes\\A.scene", 0));
  objects_.reset(gObjectManager);
  ASSERT_TRUE(gSceneLoader.SaveGame("savegame-1", false));
  const std::string main = ReadFile(dir_ / "current-save" / "-(MAIN)-.savegame");
  Named("Box")->Rename("Moved");
  const int32_t boxId = Named("Moved")->id;
  ASSERT_TRUE(gSceneLoader.LoadGame(""));
  EXPECT_EQ(gSceneLoader.GetMode(), CSceneLoader::MODE_SWITCH_LEVEL);
  // While the change is pending the working folder is not written.
  EXPECT_FALSE(gSceneLoader.SaveGame("savegame-3", false));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "savegame-3"));
  Perform();
  EXPECT_TRUE(Logged("Scene loader mode: SWITCH LEVEL"));
  EXPECT_TRUE(Logged("... switching to savegame A.scene..."));
  EXPECT_FALSE(Logged("Error in switching level"));
  EXPECT_EQ(gSceneLoader.GetCurrentScenePath(), "scenes\\A.scene");
  ASSERT_NE(Named("Moved"), nullptr);  // the state of the level as it was left
  EXPECT_EQ(Named("Moved")->id, boxId);
  EXPECT_EQ(Named("Moved")->belongsTo, Named("Group"));
  EXPECT_EQ(ReadFile(dir_ / "current-save" / "-(MAIN)-.savegame"), main);
  EXPECT_TRUE(gGame.running);

  objects_.release();
  gSceneLoader.ResetToEmptyScene();
  objects_.reset(gObjectManager);
  EXPECT_FALSE(gSceneLoader.LoadGame(""));
  EXPECT_FALSE(gSceneLoader.IsChangePending());
}

TEST(SceneSaveNames, OriginalSceneNamesAndLevelSaveNamesStripOnlyTheScenesFolder) {
  const struct {
    const char* path;
    const char* saveName;
    const char* packed;
  } cases[] = {
      {"scenes\\A.scene", "A.scene", "\\A.scene"},
      {"Scenes/lvl/x.scene", "lvl_x.scene", "/lvl/x.scene"},
      {"other\\B.scene", "other_B.scene", "|other\\B.scene"},
      {"sc", "sc", "|sc"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetSceneSaveName(c.path), c.saveName) << c.path;
    EXPECT_EQ(PackOriginalSceneName(c.path), c.packed) << c.path;
    const std::string back = UnpackOriginalSceneName(PackOriginalSceneName(c.path).c_str());
    EXPECT_TRUE(back == c.path || (back.substr(6) == std::string(c.path).substr(6))) << c.path;
  }
  EXPECT_EQ(UnpackOriginalSceneName(""), "");
  // The description's first line: a line break in a scene's name cannot add a line.
  EXPECT_EQ(SaveParameterTitle("scenes\\a\nb.scene", false), "a b");
  EXPECT_EQ(SaveParameterTitle("scenes\\demo.scene", true), "Quicksave");
}

TEST_F(SceneChange, ASceneLoadKeepsOnlyTheTicksOfCarriedObjects) {
  PutScene("A");
  CBaseObject* kept = gObjectManager->CreateObjectFromTemplateName("Crate", nullptr);
  CBaseObject* dropped = gObjectManager->CreateObjectFromTemplateName("Crate", nullptr);
  gTickScheduler.AddTimerCall(kept, CGameTime(1'000'000'000'000), "Kept", 0, 0.0f);
  gTickScheduler.AddTimerCall(dropped, CGameTime(1'000'000'000'000), "Dropped", 0, 0.0f);
  gSceneLoader.GetTransferList().push_back(kept);
  kept->belongsTo->RemoveChild(kept);
  kept->belongsTo = nullptr;
  kept->RemoveFromManager();
  objects_.release();
  ASSERT_TRUE(gSceneLoader.LoadScene("scenes\\A.scene", 0));
  objects_.reset(gObjectManager);
  ASSERT_EQ(gTickScheduler.GetPending().size(), 1u);
  EXPECT_STREQ(gTickScheduler.GetPending()[0]->GetMethodName(), "Kept");
  gTickScheduler.RemoveAll();
  gSceneLoader.GetTransferList().clear();
  delete kept;
}

}  // namespace
}  // namespace test
