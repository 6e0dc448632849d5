// "freespacemap.data" read from damaged bytes into the object manager's free-space map, its elements
// entering a real physics world. Whatever loads must be sound: every triangle names a vertex of its
// element, every triangle group lies within the triangles, every sharer shares an earlier element of its
// own kind that owns its geometry, every terrain tile has its 289 vertices and 256 cells, every grid
// entry names an element of the list, and every model the map made is in the world; what loaded saves,
// loads and saves again to the same bytes; a world step with boxes dropped onto the first elements runs
// their triangle filters; and once the map is cleared no model of it is left.
//
// Seeds: FREESPACEMAP_WRITE_SEED=<file> fuzz_freespacemap writes a map of every kind (a ladder box, a
// wall box, two grouped boxes, a face and its sharer, a convex hull, a terrain tile with a hole) and
// exits.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "core/log/Console.h"
#include "core/storage/FileSystem.h"
#include "fuzz/ScratchFile.h"
#include "mesh/MeshLayer.h"
#include "mesh/MeshTemplate.h"
#include "physics/PhysicsDetail.h"
#include "platform/karma/Karma.h"
#include "platform/window/MessageBox.h"
#include "properties/PropertyRegistry.h"
#include "scene/ObjectManager.h"
#include "scene/TerrainManager.h"
#include "scene/templates/TemplateManager.h"
#include "world/WorldLayer.h"
#include "world/freespace/FreeSpaceMap.h"
#include "world/terrain/TerrainTile.h"

namespace {

struct CWorld {
  std::string folder;
  std::unique_ptr<CObjectManager> objects;
  CFreeSpaceMap* map = nullptr;
  int32_t models = 0;  // the world's own (its probe)
};

CWorld& World() {
  static CWorld* world = [] {
    auto* w = new CWorld();
    char name[] = "/tmp/fuzz-freespacemap-XXXXXX";
    w->folder = mkdtemp(name) ? name : "/tmp";
    for (const char* sub : {"/Scenes", "/Scenes/In.scene", "/Scenes/Out.scene", "/Scenes/Again.scene"})
      mkdir((w->folder + sub).c_str(), 0700);
    gFileSystem->MountDirectory("scenes", (w->folder + "/Scenes").c_str());
    platform::SetMessageBoxHandler([](const char*, const char*, uint32_t) { return platform::IDOK; });
    // An unstarted console keeps the reader's lines to itself.
    static CConsole console;
    if (!gConsole) gConsole = &console;
    RegisterScenePropertyLists();
    RegisterMeshLayer();
    RegisterWorldLayer();
    InitPropertyLists();
    (new CTemplateManager())->Init();
    w->objects = std::make_unique<CObjectManager>();
    w->objects->CreateSceneRoot();
    w->map = GetFreeSpaceMap(w->objects.get());
    w->models = McdGetModelCount();
    return w;
  }();
  return *world;
}

std::string ReadAllOf(const std::string& path) {
  std::string bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
  }
  return bytes;
}

std::string SaveInto(CFreeSpaceMap& map, const char* scene) {
  if (!map.Save((std::string("scenes\\") + scene).c_str())) __builtin_trap();
  return ReadAllOf(World().folder + "/Scenes/" + scene + "/freespacemap.data");
}

void CheckMap(const CFreeSpaceMap& map) {
  if (!map.Root) __builtin_trap();
  std::set<const ModelUserData*> records;
  int32_t models = 0;
  for (const CFSMElement* e = map.Root->Next.get(); e; e = e->Next.get()) {
    records.insert(&e->UserData);
    if (e->Model) {
      ++models;
      if (!McdModelIsInSpace(e->Model)) __builtin_trap();
    }
    if (e->Kind == CFSMElement::KIND_TERRAIN) {
      if (e->TerrainVertices.size() != 289 * 3 || e->CellFlags.size() != 256 ||
          e->CellNormals.size() != 256 * 6)
        __builtin_trap();
      continue;
    }
    const CFSMElement* source = e->GetGeometrySource();
    if (!source || source->SourceIndex != -1 || source->Kind != e->Kind) __builtin_trap();
    if (source != e && (source->Index >= e->Index || e->SourceIndex != source->Index)) __builtin_trap();
    const int32_t triangles = static_cast<int32_t>(source->Triangles.size() / 3);
    for (uint16_t v : source->Triangles)
      if (v >= source->Vertices.size() / 3) __builtin_trap();
    for (const CFSMTriangleGroup& g : source->TriangleGroups)
      if (g.FirstTriangle > g.EndTriangle || g.EndTriangle > triangles) __builtin_trap();
    if (source->TriangleNormals.size() != source->Triangles.size()) __builtin_trap();
  }
  for (const auto& group : map.Groups) {
    if (group->Members.empty()) __builtin_trap();
    if (group->Model) ++models;
  }
  for (const auto& cell : map.Cells)
    for (const ModelUserData* record : cell)
      if (!records.count(record)) __builtin_trap();
  if (McdGetModelCount() != World().models + models) __builtin_trap();
}

// Every kind of element into the map.
void BuildSeedMap(CFreeSpaceMap& map) {
  map.Reset();
  const auto placed = [](float x, float y, float z) {
    Matrix m = Matrix::Identity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
  };
  const auto box = [&](const CVector3& centre, const CVector3& size, const Matrix& m) {
    auto e = std::make_unique<CFSMBoxElement>();
    e->SetMatrix(m);
    e->SetCenter(centre.x, centre.y, centre.z);
    e->SetSize(size.x, size.y, size.z);
    e->SetLocalBounds(centre - size * 0.5f, centre + size * 0.5f);
    map.RegisterElement(*e);
    CFSMBoxElement* raw = e.get();
    CFSMElement::Append(map.Root.get(), std::move(e));
    return raw;
  };
  CFSMBoxElement* ladder = box({0, 10, 0}, {4, 20, 1}, placed(100, 0, 100));
  auto block = std::make_unique<CMatrixBlock>();
  block->SetMarkers(placed(0, 0, 0), placed(0, 20, 0), placed(1, 0, 0), placed(1, 20, 0));
  ladder->SetLadderBlock(block);
  CFSMBoxElement* wall = box({0, 5, 0}, {40, 10, 2}, placed(300, 0, 100));
  wall->KindFlags = CFSMElement::KIND_FLAG_WALL;
  auto made = std::make_unique<CFSMElementGroup>();
  made->Id = 3;
  made->GroupMatrix = placed(500, 0, 500);
  made->BoxMin = Vector(-20, 0, -10, 1);
  made->BoxMax = Vector(20, 10, 10, 1);
  CFSMElementGroup* group = map.AddGroup(std::move(made));
  group->AddMember(box({-10, 5, 0}, {20, 10, 20}, placed(500, 0, 500)));
  group->AddMember(box({10, 5, 0}, {20, 10, 20}, placed(500, 0, 500)));
  // Kept for the rest of the run: the elements refer to its mesh.
  static CMeshTemplate& cube = *new CMeshTemplate(40, "Cube", nullptr);
  cube.SetDefaults();
  CMeshData& mesh = cube.GetMesh();
  mesh.boundingBox = CBoundingBox(CVector3(-5, -5, -5), CVector3(5, 5, 5));
  for (int k = 0; k < 8; ++k) {
    CVertex32 v{};
    v.x = (k & 1) ? 5.0f : -5.0f;
    v.y = (k & 2) ? 5.0f : -5.0f;
    v.z = (k & 4) ? 5.0f : -5.0f;
    mesh.vertices.push_back(v);
  }
  mesh.triangles = {{{0, 1, 3}}, {{0, 3, 2}}, {{4, 6, 7}}, {{4, 7, 5}}, {{0, 4, 5}}, {{0, 5, 1}},
                    {{2, 3, 7}}, {{2, 7, 6}}, {{0, 2, 6}}, {{0, 6, 4}}, {{1, 5, 7}}, {{1, 7, 3}}};
  CMeshMaterial solid;
  solid.endTriangle = 10;
  solid.obstacle = 1;
  CMeshMaterial oneSided;
  oneSided.endTriangle = 12;
  oneSided.obstacle = 2;
  oneSided.twoSided = 0;
  mesh.materials = {solid, oneSided};
  const auto meshElement = [&](std::unique_ptr<CFSMElement> e, const Matrix& m) {
    e->Template = &cube;
    e->MeshData = &mesh;
    e->SetMatrix(m);
    e->GeometrySource = CFSMElement::FindGeometrySource(map.Root.get(), e.get());
    e->BuildGeometry(map);
    CFSMElement::Append(map.Root.get(), std::move(e));
  };
  meshElement(std::make_unique<CFSMFaceElement>(), placed(1000, 0, 1000));
  meshElement(std::make_unique<CFSMFaceElement>(), placed(1200, 0, 1000));
  meshElement(std::make_unique<CFSMConvexElement>(), placed(1500, 5, 1500));
  CTerrainManager& grid = World().objects->GetTerrain();
  grid.CreateTile(2, 3);
  CTerrainTile* tile = grid.GetTile(2, 3);
  tile->SetHeight(4, 4, 12.0f);
  tile->GridCells[CTerrainTile::CellIndex(1, 2)].Flags |= CTerrainGridCell::kHoleMask;
  auto terrain = std::make_unique<CFSMTerrainElement>();
  terrain->Tile = tile;
  terrain->BuildGeometry(map);
  CFSMElement::Append(map.Root.get(), std::move(terrain));
}

// A box body at the place of each of the first elements with a model, one world step: the elements'
// triangle filters and the contact callbacks meet what was loaded.
void StepWithBoxes(const CFreeSpaceMap& map) {
  CPhysicsDetail* detail = gPhysicsDetail;
  if (!detail || !detail->IsWorldCreated()) return;
  McdGeometry* shape = McdBoxCreate(1.0f, 1.0f, 1.0f);
  std::vector<std::pair<MdtBody*, McdModel*>> boxes;
  int32_t placed = 0;
  for (const CFSMElement* e = map.Root->Next.get(); e && placed < 4; e = e->Next.get()) {
    McdModel* target = e->GetContactModel();
    if (!target) continue;
    float m[16];
    McdModelGetTransform(target, m);
    MdtBody* body = MdtBodyCreate(detail->GetWorld());
    if (!body) break;
    MdtBodySetPosition(body, m[12], m[13] + 0.2f, m[14]);
    McdModel* model = McdModelCreate(shape);
    McdModelSetBody(model, body);
    McdModelSetMaterial(model, detail->GetCollisionMaterial(0));
    detail->InsertModel(model, 2);
    boxes.emplace_back(body, model);
    ++placed;
  }
  if (!boxes.empty()) MstUniverseStep(detail->GetUniverse(), 0.03f);
  for (auto& [body, model] : boxes) {
    McdModelDestroy(model);
    MdtBodyDestroy(body);
  }
  McdGeometryDestroy(shape);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* seed = std::getenv("FREESPACEMAP_WRITE_SEED")) {
    CFreeSpaceMap& map = *World().map;
    BuildSeedMap(map);
    const std::string bytes = SaveInto(map, "Out.scene");
    if (std::FILE* f = std::fopen(seed, "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CWorld& world = World();
  CFreeSpaceMap& map = *world.map;
  fuzz::WriteInput(world.folder + "/Scenes/In.scene/freespacemap.data", data, size);
  map.Load("scenes\\In.scene");
  CheckMap(map);
  StepWithBoxes(map);
  // What loaded saves, loads and saves again alike.
  const std::string written = SaveInto(map, "Out.scene");
  map.Load("scenes\\Out.scene");
  CheckMap(map);
  if (SaveInto(map, "Again.scene") != written) __builtin_trap();
  map.Clear();
  if (McdGetModelCount() != world.models) __builtin_trap();
  return 0;
}
