/*
 * Connects the scene and physics code to the terrain, free-space map, AI map and world queries
 * through two sets of virtual hooks. One hook object answers calls from the scene side, the other
 * those from physics, and both mostly forward to the function that does the work. Neither object
 * holds data: the scene hooks look up a manager's maps on each call, and the physics hooks work
 * from the record or arguments they are given. Nothing here is connected until RegisterWorldLayer
 * has handed both objects over.
 */
#include "world/WorldLayer.h"

#include "mesh/MeshTemplate.h"
#include "physics/PhysicsQueryHooks.h"
#include "physics/PhysicsWorld.h"
#include "scene/BaseObject.h"
#include "scene/ObjectTypes.h"
#include "scene/SceneWorldHooks.h"
#include "scene/TerrainManager.h"
#include "scene/templates/TemplateManager.h"
#include "world/aimap/AIMap.h"
#include "world/editor/TerrainEditorDraw.h"
#include "world/freespace/FSMBuild.h"
#include "world/freespace/FSMWater.h"
#include "world/freespace/FreeSpaceMap.h"
#include "world/lightmaps/LightmapBake.h"
#include "world/lightmaps/MeshMerge.h"
#include "world/queries/CameraOccluders.h"
#include "world/queries/LineOfSight.h"
#include "world/terrain/TerrainFiles.h"
#include "world/terrain/TerrainTile.h"
#include "world/terrain/TerrainTileTemplate.h"

namespace {

// The grid's way into its tiles.
class CWorldHooks final : public CSceneWorldHooks {
 public:
  // Allocated with plain new, and the pointer passes to the caller. It has to come back through
  // DeleteTile, the matching delete.
  CTerrainTile* MakeTile(CTerrainManager& grid, int x, int z) override {
    return new CTerrainTile(grid, x, z);
  }
  void DeleteTile(CTerrainTile* tile) override { delete tile; }
  void UpdateTileBounds(CTerrainTile& tile) override { tile.UpdateBounds(); }
  Vector GetVertexPosition(const CTerrainTile& tile, int ix, int iz) override {
    return tile.GetVertexPosition(ix, iz);
  }
  // Points into the tile's own cells, so the result must not be used after the tile is deleted.
  // The indexes are not checked here.
  CTerrainGridCell* GetGridCell(CTerrainTile& tile, int cx, int cz) override {
    return &tile.GridCells[CTerrainTile::CellIndex(cx, cz)];
  }
  int32_t GetGridCellFlags(const CTerrainTile& tile, int cx, int cz) override {
    return tile.GridCells[CTerrainTile::CellIndex(cx, cz)].Flags;
  }
  Vector GetCellPoint(const CTerrainTile& tile, int cx, int cz, float fx, float fz) override {
    return tile.GetCellPoint(cx, cz, fx, fz);
  }
  float GetHeightAt(const CTerrainTile& tile, float x, float z) override { return tile.GetHeightAt(x, z); }
  // Three conditions must hold: the tile is walkable, the cell has no hole, and the point lies in
  // that cell. The cheap flags are tested first, so the geometric test runs only for cells that
  // can count.
  bool IsPointOnTile(const CTerrainTile& tile, int cx, int cz, float x, float z) override {
    return tile.Walkable && tile.GridCells[CTerrainTile::CellIndex(cx, cz)].Hole() == 0 &&
           tile.IsPointInCell(cx, cz, x, z);
  }
  bool IntersectsSegment(const CTerrainTile& tile, const CVector3& start, const CVector3& delta) override {
    return tile.IntersectsSegment(start, delta);
  }
  void InitTextures(CTerrainTile& tile) override { tile.InitTextures(); }
  void CreateLightmapTexture(CTerrainTile& tile) override { tile.CreateLightmapTexture(); }
  bool RenderTile(CTerrainTile& tile, int32_t pass) override { return tile.Render(pass); }
  void DrawSelectedSlot(const CTerrainManager& grid, int x, int z) override {
    DrawSelectedSlotOverlay(grid, x, z);
  }
  // Reaches only the visit stamp, which is narrower than the hook's name suggests.
  void ResetTile(CTerrainTile& tile) override { tile.ResetVisitStamp(); }
  void ReleaseGameData(CTerrainTile& tile) override { tile.ReleaseGameData(); }

  int32_t LoadTerrainData(CTerrainManager& grid, const char* directory, const int32_t* table,
                          int32_t tableSize) override {
    return ReadTerrainData(grid, directory, table, tableSize);
  }

  bool SaveTileTemplates(CTerrainManager& grid, COutputFile& file, const char* directory) override {
    return WriteTileTemplates(grid, file, directory);
  }
  bool ExportText(CTerrainManager& grid, COutputFile& file) override {
    return WriteTerrainExport(grid, file);
  }
  bool LoadTileText(CTerrainTile& tile, CInputFile& file, int32_t formatVersion) override {
    return tile.LoadText(file, formatVersion);
  }
  void TransferSaveGame(CTerrainManager& grid, int32_t mode) override { TransferTerrainSaveGame(grid, mode); }

  // The leading :: matters here and in the similar calls below. Without it the name would resolve
  // to this member function, which would call itself without end.
  void CreateFreeSpaceMap(CObjectManager& manager) override { ::CreateFreeSpaceMap(manager); }
  void DestroyFreeSpaceMap(CObjectManager& manager) override { ::DestroyFreeSpaceMap(manager); }
  void ClearFreeSpaceMap(CObjectManager& manager) override {
    // The map is looked up anew each time, as it can be created and destroyed through the hooks
    // above. A manager without one makes the call do nothing.
    if (CFreeSpaceMap* map = GetFreeSpaceMap(&manager)) map->Clear();
  }
  void LoadFreeSpaceMap(CObjectManager& manager, const char* directory) override {
    if (CFreeSpaceMap* map = GetFreeSpaceMap(&manager)) map->Load(directory);
  }
  bool SaveFreeSpaceMap(CObjectManager& manager, const char* directory) override {
    CFreeSpaceMap* map = GetFreeSpaceMap(&manager);
    // False covers both a missing map and a failed save; the caller cannot tell them apart.
    return map && map->Save(directory);
  }
  void TransferFreeSpaceSaveGame(CObjectManager& manager, int32_t mode) override {
    if (CFreeSpaceMap* map = GetFreeSpaceMap(&manager)) map->LoadFromSceneDirIfEnabled(mode);
  }
  void ResolveFreeSpaceLinks(CObjectManager& manager) override {
    if (CFreeSpaceMap* map = GetFreeSpaceMap(&manager)) map->ResolveObjectLinks();
  }
  void RenderFreeSpaceMap(CObjectManager& manager) override {
    if (CFreeSpaceMap* map = GetFreeSpaceMap(&manager)) map->Render();
  }
  void RebuildFreeSpaceMap(CObjectManager& manager) override {
    CFreeSpaceMap* map = GetFreeSpaceMap(&manager);
    // Needs a map that already has a root. A manager with no map, or with a map that has no root,
    // is left as it is, so a rebuild never creates the map itself.
    if (map && map->Root) BuildFreeSpaceMap(*map, manager);
  }

  // The AI map follows the same pattern as the free-space map: void calls do nothing without a
  // map, and saving then returns false.
  void CreateAIMap(CObjectManager& manager) override { ::CreateAIMap(manager); }
  void DestroyAIMap(CObjectManager& manager) override { ::DestroyAIMap(manager); }
  void ClearAIMap(CObjectManager& manager) override {
    if (CAIMap* map = GetAIMap(&manager)) map->Clear();
  }
  void LoadAIMap(CObjectManager& manager, const char* directory) override {
    if (CAIMap* map = GetAIMap(&manager)) map->Load(directory);
  }
  bool SaveAIMap(CObjectManager& manager, const char* directory) override {
    CAIMap* map = GetAIMap(&manager);
    return map && map->Save(directory);
  }
  void RenderAIMap(CObjectManager& manager) override {
    if (CAIMap* map = GetAIMap(&manager)) map->Render();
  }

  // Reduces the full result to its type, with the object hit as an optional extra. A caller that
  // needs only the type passes null for target; otherwise *target is overwritten whatever the
  // outcome.
  int32_t LineOfSight(const CVector3& start, const CVector3& end, int32_t flags, CBaseObject* ignore1,
                      CBaseObject* ignore2, CBaseObject** target) override {
    const LOSData result = CPhysicsWorld::LineOfSight(start, end, flags, ignore1, ignore2);
    if (target) *target = result.Target;
    return result.Type;
  }
};

// The physics' way to the free-space map's elements behind the kind-1 records of its models.
class CElementQueries final : public CPhysicsQueryHooks {
 public:
  // Fills the facts from the element behind the record. On false the facts are left untouched, so
  // the caller must not read them.
  bool DescribeStaticElement(const ModelUserData& record, CStaticElementFacts& facts) const override {
    const CFSMElement* element = ElementOf(record);
    if (!element) return false;
    facts.kind = element->Kind;
    facts.collisionFlags = element->CollisionFlags;
    facts.losOnly = element->LOSOnly != 0;
    facts.kindFlags = element->KindFlags;
    const CMeshTemplate* tmpl = element->Template;
    // The element's own template comes first; only without one is the live object asked for its
    // template. The dynamic_cast gives null for a template of another class, so such an element
    // counts as not walkable, yet the call still returns true.
    if (const CBaseObject* object = tmpl ? nullptr : element->LiveObject())
      tmpl = dynamic_cast<const CMeshTemplate*>(object->GetTemplate());
    facts.walkable = tmpl ? tmpl->Walkable : 0;
    return true;
  }
  // Returns -1 when the record stands for no static element.
  int32_t GetStaticGroundMaterial(const ModelUserData& record, const float point[3]) const override {
    const CFSMElement* element = ElementOf(record);
    if (!element) return -1;
    // A terrain tile's cell under the point; a box or hull of a template, that template's.
    int32_t material = element->GetGroundMaterialAt(point);
    const bool shaped = element->Kind == CFSMElement::KIND_BOX || element->Kind == CFSMElement::KIND_CONVEX;
    // Replaces the value found by point, so this has to come after it. For a box or hull with a
    // template, the point no longer matters; one without a template keeps the element's own
    // answer.
    if (shaped && element->Template) material = element->Template->GetGroundMaterial();
    return material;
  }
  // Appends one grid cell's records to the list without clearing it or looking for repeats, so a
  // caller can gather several cells in one list.
  void CollectStaticRecords(int32_t x, int32_t z, std::vector<ModelUserData*>& out) override {
    const CFreeSpaceMap* map = GetFreeSpaceMap();
    // Valid cells run from 0 to kGridSize - 1 on both axes. Anything outside adds nothing, so
    // callers may ask for neighbours beyond the edge.
    if (!map || x < 0 || z < 0 || x >= CFreeSpaceMap::kGridSize || z >= CFreeSpaceMap::kGridSize) return;
    for (ModelUserData* record : map->GetCell(x, z)) out.push_back(record);
  }
  void LineOfSight(const CVector3& start, const CVector3& end, int32_t flags, CBaseObject* ignore1,
                   CBaseObject* ignore2, const std::vector<ModelUserData*>* explicitList,
                   LOSData& result) override {
    world_queries::LineOfSight(start, end, flags, ignore1, ignore2, explicitList, result);
  }
  bool IntersectSegmentWithObject(CBaseObject* object, const CVector3& start, const CVector3& end,
                                  LOSData& hit, int32_t flags) override {
    return world_queries::IntersectSegmentWithObject(object, start, end, hit, flags);
  }
  bool WaterContact(McdIntersectResult* result, MdtContactGroup* group) override {
    return FSMWaterContact(result, group);
  }
  void RenderWaterDebug(const CBaseObject* owner) override { RenderFSMWaterDebug(owner); }
  void HideCameraOccluder(CBaseObject* object, bool precise) override {
    world_queries::HideCameraOccluder(object, precise);
  }
  void HideCameraOccluders(const ModelUserData& element) override {
    // The owner may be read as an element only for this kind; records of other kinds are ignored.
    if (element.kind == MODEL_USER_STATIC_ELEMENT)
      world_queries::HideCameraOccluders(static_cast<CFSMElement*>(element.owner));
  }

 private:
  // The gate that the const lookups above go through. static_cast checks nothing at run time, so
  // the kind must be compared first; a record of another kind would be read as the wrong type.
  // Null can also mean that the record has no owner, and callers test for both at once.
  static const CFSMElement* ElementOf(const ModelUserData& record) {
    if (record.kind != MODEL_USER_STATIC_ELEMENT) return nullptr;
    return static_cast<const CFSMElement*>(record.owner);
  }
};

// Both objects are handed out by address, so they need static storage: a local object would leave
// the receivers with a dangling pointer.
CWorldHooks gWorldHooks;
CElementQueries gElementQueries;

}  // namespace

// Has to run before the scene or physics can reach this code through the hooks. It first registers
// the terrain tile's template list and builder, then the two hook objects, then the lightmap and
// mesh merge parts.
void RegisterWorldLayer() {
  RegisterTerrainTileTemplateList();
  // Ties the type number to the builder for its class, so the template manager can build a terrain
  // tile template from the number alone.
  CTemplateManager::RegisterTemplateBuilder(TYPE_TERRAIN_TILE,
                                            &CTemplateManager::Build<CTerrainTileTemplate>);
  SetSceneWorldHooks(&gWorldHooks);
  SetPhysicsQueryHooks(&gElementQueries);
  RegisterLightmapHooks();
  RegisterMeshMerge();
}
