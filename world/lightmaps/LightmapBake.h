#pragma once
// Lightmap baking: the size of a mesh's lightmap, the bake of one object page over the mesh's lightmap
// coordinates, the bake of one terrain tile's page, and the object manager's pack loading and
// generation. Baking runs on the thread that asks for it (main, or the farm's computing thread) and
// reads the scene, its lights and settings without locks.

#include <cstdint>
#include <string>
#include <vector>

#include "math/BoundingBox.h"
#include "math/Matrix.h"
#include "math/Vector.h"

class CMeshData;
class CMeshObject;
class CMeshTemplate;
class CObjectLightmapTexture;
class CObjectManager;
class CTerrainLightmapTexture;
class CTerrainManager;
class CTerrainTile;
struct CLightmapUpdate;
struct CTerrainLightmapRows;
struct CLightmapUV;
struct CMeshMaterial;

// Whether a material's effect draws a lightmap.
bool MaterialNeedsLightmap(const CMeshMaterial& material);
// 8 x max(s1, s2) from the count and the area (Heron) of the lightmapped, enabled triangles, positions
// turned by the matrix when given; 0 when there are none.
int32_t ComputeAutoLightmapSize(const CMeshData& mesh, const Matrix* matrix);
// The template's Lightmap_resolution_x and _y ("default" and "same as x" by the automatic size).
void GetLightmapResolution(const CMeshData& mesh, const CMeshTemplate* meshTemplate, int32_t& width,
                           int32_t& height, const Matrix* matrix);
// The texel rectangle of a triangle's lightmap coordinates in a width x height image.
void GetTriangleTexelRect(const CMeshData& mesh, int32_t triangle, int32_t width, int32_t height, int32_t& x0,
                          int32_t& x1, int32_t& y0, int32_t& y1);
// The weights b1 (of the second corner) and b2 (of the third) of the lightmap point (u, v) over a
// triangle's lightmap corners; false when the solve divides by zero (a texel that then stays as it is).
bool SolveLightmapBarycentric(float u, float v, const CLightmapUV* const* corners, float& b1, float& b2);
// The scene's ambient colour, or that of the last scene-parameters box whose world box overlaps the box
// strictly on all three axes.
Vector GetLightmapAmbient(const CBoundingBox& worldBox);

// The size of the page a bake of the object's mesh (one of its LOD meshes) writes; false when it writes
// none: an object merged into an optimisation result, a mesh without lightmap coordinates or lightmapped
// materials, a size of 0.
bool GetObjectLightmapPageSize(const CMeshObject& object, const CMeshData* mesh, int32_t& w, int32_t& h);
// The page pictures a bake of the object writes (CMeshObject::BuildLightmaps), one for each LOD mesh
// that has a page to bake.
std::vector<std::string> GetObjectLightmapPagePaths(CMeshObject& object);
// Bakes the page of the object's current LOD mesh and writes its picture; nothing for a mesh without a
// page to bake (GetObjectLightmapPageSize). False when the picture could not be written (the writer
// logs it).
bool BuildObjectLightmap(CObjectLightmapTexture& page, CMeshObject& object);

// A terrain page's rows are baked in bands of this many. The shadow test's caches start afresh at every
// band, so that a band baked alone (a farm task of part of a tile) gives the texels a whole-tile bake
// gives it.
constexpr int32_t kTerrainLightmapBandRows = 16;

// Bakes the tile's page at size x size texels and writes its picture; nothing for a size below 2. False
// when there is no scene or the picture could not be written.
bool BakeTerrainLightmap(CTerrainLightmapTexture& page, CTerrainTile& tile, int32_t size);
// Bakes rows firstRow to firstRow + rowCount - 1 of that page into out (rowCount x size texels of four
// floats, clamped and dusted): exactly the texels BakeTerrainLightmap writes there. Nothing for rows
// outside the page. The caller places the scene's objects in the grid first (PlaceSceneObjectsInGrid).
void BakeTerrainLightmapRows(CTerrainLightmapTexture& page, CTerrainTile& tile, int32_t size,
                             int32_t firstRow, int32_t rowCount, float* out);
// Bakes those rows of the page into their part file (TerrainLightmapParts.h); false (logged) when the
// rows are not the page's or the file was not written.
bool BakeTerrainLightmapPart(CTerrainLightmapTexture& page, CTerrainTile& tile, int32_t size,
                             const CTerrainLightmapRows& rows);
// Bakes every tile, or only the tiles of selected slots (each then listed as recomputed).
void ComputeTerrainLightmaps(CTerrainManager& terrain, bool selectedOnly);
// Puts every object of the scene that is not yet in the terrain grid's cells there: the lights gather
// their occluders from the cells, which a game fills at its start, and a bake without one (the editor,
// a farm agent, the bake tool) would find them empty and bake no shadow. Every bake does it first; the
// farm's server does it on the main thread before its computing thread bakes.
void PlaceSceneObjectsInGrid();

// The object manager's pack loading and generation.
void LoadSceneLightmaps(CObjectManager& manager);
// Without updates the pack from scratch (WriteSceneLightmapPack with the ids renumbered), with them the
// loaded pack with those objects' and tiles' pages replaced; then the pack is loaded. False when no pack
// was written.
bool GenerateSceneLightmapPakFiles(CObjectManager& manager, const std::vector<CLightmapUpdate>* updates);
// Whether a page's picture (an engine path) is there: a file that reads, not a folder of its name.
bool LightmapPagePictureExists(const char* path);
// The pack from scratch: every mesh object's pages and every tile's page whose picture is there (ids
// renumbered first with renumber), written whole beside the old pack and put in its place in one
// rename. False (logged, the old pack as it was) when there is no lightmaps folder, a page picture
// that is there does not go into the pack, or the file could not be written.
bool WriteSceneLightmapPack(CObjectManager& manager, bool renumber);

// Installs the mesh and scene hooks of the lightmap code.
void RegisterLightmapHooks();
