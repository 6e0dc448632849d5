// The free-space map's grid and elements: the squares an element's 17 sample points enter, the
// normalised transform with its axis signs, the geometry built from a template's mesh (mirrored
// winding, flat boxes, unused vertices, wall and walkable flags) and from a terrain tile (diagonals,
// holes, material bits), the object links, and the object manager's steps that reach the map.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "physics/PhysicsDetail.h"
#include "scene/loader/SceneLoader.h"
#include "tests/world/freespace/FreeSpaceFixture.h"
#include "world/terrain/TerrainTile.h"

namespace {

class FreeSpaceElements : public test::FreeSpaceFixture {
 protected:
  // The squares that list the element, as "cx,cz" in grid order (an element listed twice in a square
  // shows twice).
  std::string SquaresOf(const CFSMElement* element) {
    std::string squares;
    for (int cx = 0; cx < CFreeSpaceMap::kGridSize; ++cx) {
      for (int cz = 0; cz < CFreeSpaceMap::kGridSize; ++cz) {
        for (const ModelUserData* record : map_->GetCell(cx, cz)) {
          if (record != &element->UserData) continue;
          if (!squares.empty()) squares += " ";
          squares += std::to_string(cx) + "," + std::to_string(cz);
        }
      }
    }
    return squares;
  }
  static float Length(const Matrix& m, int row) {
    return std::sqrt(m.m[row][0] * m.m[row][0] + m.m[row][1] * m.m[row][1] + m.m[row][2] * m.m[row][2]);
  }
};

TEST_F(FreeSpaceElements, AnElementOutsideTheGridLandsInTheBorderColumn) {
  const struct {
    float x;
    const char* squares;
  } cases[] = {{-5, "0,1"}, {10240, "63,1"}, {20000, "63,1"}, {170, "1,1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    map_->Reset();
    EXPECT_EQ(SquaresOf(AddBox({0, 0, 0}, {2, 2, 2}, Placed({c.x, 0, 200}))), c.squares);
  }
}

TEST_F(FreeSpaceElements, ABoxIsFoundOnlyInTheSquaresItsSamplePointsFallInto) {
  // A thin box along the diagonal through (161, 163): it crosses square (0, 1) near the corner at
  // (160, 160), but its points fall into (0, 0) and (1, 1) only.
  const float c = 0.70710678f;
  const Matrix turned(c, 0, c, 0, 0, 1, 0, 0, -c, 0, c, 0, 161, 0, 163, 1);
  // Its points go back and forth between the two squares, entering each four times.
  const CFSMBoxElement* box = AddBox({0, 0.5f, 0}, {28.284f, 1, 0.2f}, turned);
  EXPECT_EQ(SquaresOf(box), "0,0 0,0 0,0 0,0 1,1 1,1 1,1 1,1");
  // Corners on both sides of x = 160, the centre and the halfway points on one.
  map_->Reset();
  const CFSMBoxElement* wide = AddBox({0, 0, 0}, {20, 2, 20}, Placed({166, 0, 80}));
  EXPECT_EQ(SquaresOf(wide), "0,0 0,0 1,0 1,0");
}

TEST_F(FreeSpaceElements, TheTransformLosesItsScalesAndKeepsItsTranslation) {
  const Matrix scaled(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 50, 60, 70, 1);
  CFSMBoxElement box;
  box.SetMatrix(scaled);
  for (int row = 0; row < 3; ++row) {
    EXPECT_NEAR(Length(box.GameMatrix, row), 1.0f, 1e-6f);
    EXPECT_NEAR(box.GameMatrix.m[row][row], 1.0f, 1e-6f);
  }
  EXPECT_FLOAT_EQ(box.GameMatrix.m[3][0], 50.0f);
  EXPECT_FLOAT_EQ(box.GameMatrix.m[3][2], 70.0f);
  EXPECT_FLOAT_EQ(box.PhysicsMatrix.m[3][1], 6.0f);
  EXPECT_EQ(box.Mirrored, 0);
  EXPECT_EQ(box.AxisSignZ, 1.0f);
  // A turned one keeps its rotation.
  const float s = std::sin(0.5f), c = std::cos(0.5f);
  const Matrix turned(2 * c, 0, -2 * s, 0, 0, 3, 0, 0, 4 * s, 0, 4 * c, 0, 0, 0, 0, 1);
  box.SetMatrix(turned);
  EXPECT_NEAR(box.GameMatrix.m[0][0], c, 1e-5f);
  EXPECT_NEAR(box.GameMatrix.m[0][2], -s, 1e-5f);
  EXPECT_NEAR(box.GameMatrix.m[2][0], s, 1e-5f);
  EXPECT_NEAR(box.GameMatrixInverse.m[0][2], s, 1e-5f);
}

TEST_F(FreeSpaceElements, AMirroredMeshTurnsItsWindingAndKeepsItsFacesUp) {
  CMeshTemplate* face = FaceTemplate(10);
  const CFSMFaceElement* plain = AddMesh<CFSMFaceElement>(face, Placed({100, 0, 100}));
  const Matrix mirror(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 300, 0, 100, 1);
  const CFSMFaceElement* mirrored = AddMesh<CFSMFaceElement>(face, mirror);
  EXPECT_EQ(mirrored->AxisSignZ, -1.0f);
  EXPECT_EQ(mirrored->AxisSignX, 1.0f);
  EXPECT_EQ(mirrored->Mirrored, 1);
  // Another mirroring: a geometry of its own.
  EXPECT_EQ(mirrored->SourceIndex, -1);
  EXPECT_EQ(plain->Triangles, (std::vector<uint16_t>{0, 3, 2, 0, 2, 1}));
  EXPECT_EQ(mirrored->Triangles, (std::vector<uint16_t>{2, 3, 0, 1, 2, 0}));
  // Both faces point up in the world.
  for (const CFSMFaceElement* e : {plain, mirrored}) {
    for (int t = 0; t < 2; ++t) {
      const CVector3 n(e->TriangleNormals[t * 3], e->TriangleNormals[t * 3 + 1],
                       e->TriangleNormals[t * 3 + 2]);
      EXPECT_NEAR(e->GameMatrix.Mult3(n).y, 1.0f, 1e-5f);
    }
  }
  // The mirrored corner lands where the mirror puts it: local (-10, 0, -10) at world x 310.
  const CVector3 corner(mirrored->Vertices[0] * 10, mirrored->Vertices[1] * 10, mirrored->Vertices[2] * 10);
  const CVector3 world = mirrored->GameMatrix.MultFrom3To3(corner);
  EXPECT_NEAR(world.x, 310.0f, 1e-4f);
  EXPECT_NEAR(world.z, 90.0f, 1e-4f);
}

TEST_F(FreeSpaceElements, TheMeshGivesItsBoxItsSurfacesAndOnlyTheVerticesItUses) {
  CMeshTemplate* face = FaceTemplate(10);
  CMeshData& mesh = face->GetMesh();
  // A fifth vertex only a non-obstacle group uses, then a one-sided group of kind 3 and material 6.
  CVertex32 extra{};
  extra.x = 40;
  mesh.vertices.push_back(extra);
  mesh.triangles.push_back({{4, 0, 1}});
  mesh.triangles.push_back({{0, 1, 2}});
  CMeshMaterial none;
  none.endTriangle = 3;
  none.obstacle = 0;
  mesh.materials.push_back(none);
  CMeshMaterial passable;
  passable.endTriangle = 4;
  passable.obstacle = 3;
  passable.twoSided = 0;
  passable.environmentMaterial = 6;
  mesh.materials.push_back(passable);
  face->Is_Wall = 1;
  face->Corner_DistanceXmin = 7;
  face->Near_Distance = 2;
  face->Walkable = 2;
  const CFSMFaceElement* e = AddMesh<CFSMFaceElement>(face, Placed({100, 0, 100}));
  // The flat mesh is 0.02 thick.
  EXPECT_FLOAT_EQ(e->LocalMin.y, -0.01f);
  EXPECT_FLOAT_EQ(e->LocalMax.y, 0.01f);
  EXPECT_FLOAT_EQ(e->LocalMax.x, 10.0f);
  EXPECT_EQ(e->VertexCount, 4);
  EXPECT_EQ(e->TriangleCount, 3);
  ASSERT_EQ(e->TriangleGroups.size(), 2u);
  EXPECT_EQ(e->TriangleGroups[0].Flags, 1);
  EXPECT_EQ(e->TriangleGroups[0].Solid, 1);
  EXPECT_EQ(e->TriangleGroups[1].FirstTriangle, 2);
  EXPECT_EQ(e->TriangleGroups[1].EndTriangle, 3);
  EXPECT_EQ(e->TriangleGroups[1].Flags, 0x83);
  EXPECT_EQ(e->TriangleGroups[1].Solid, 0);
  EXPECT_EQ(e->TriangleGroups[1].SurfaceMaterial, 6);
  // A stairs wall is walkable and keeps the wall's distances.
  EXPECT_EQ(e->KindFlags, CFSMElement::KIND_FLAG_WALKABLE);
  EXPECT_FLOAT_EQ(e->WallCornerXMin, 7.0f);
  EXPECT_FLOAT_EQ(e->WallNearDistance, 2.0f);
  EXPECT_EQ(SquaresOf(e).substr(0, 3), "0,0");
}

TEST_F(FreeSpaceElements, ATerrainTileGivesItsCellsTrianglesByDiagonalAndHole) {
  ASSERT_TRUE(manager_->GetTerrain().CreateTile(1, 2));
  CTerrainTile* tile = manager_->GetTerrain().GetTile(1, 2);
  tile->SetHeight(1, 1, 10.0f);
  const struct {
    int cx, cz;
    uint16_t flags;
    int triangles;
  } cells[] = {{0, 0, 0, 2},
               {1, 0, CTerrainGridCell::kFlipDiagonal, 2},
               {2, 0, 0x0080, 1},
               {3, 0, 0x0100, 1},
               {4, 0, CTerrainGridCell::kHoleMask, 0}};
  for (const auto& c : cells) tile->GridCells[CTerrainTile::CellIndex(c.cx, c.cz)].Flags = c.flags;
  auto made = std::make_unique<CFSMTerrainElement>();
  made->Tile = tile;
  made->BuildGeometry(*map_);
  const CFSMTerrainElement* e = Add(std::move(made));
  EXPECT_EQ(e->TerrainVertexCount, 289);
  EXPECT_EQ(e->CellCount, 256);
  EXPECT_FLOAT_EQ(e->Center.x, 16.0f);
  EXPECT_FLOAT_EQ(e->Center.z, 32.0f);
  // Vertex (ix, iz) at 17 iz + ix, in physics units.
  EXPECT_FLOAT_EQ(e->TerrainVertices[(17 * 1 + 1) * 3], 17.0f);
  EXPECT_FLOAT_EQ(e->TerrainVertices[(17 * 1 + 1) * 3 + 1], 1.0f);
  EXPECT_FLOAT_EQ(e->TerrainVertices[(17 * 1 + 1) * 3 + 2], 33.0f);
  for (const auto& c : cells) {
    SCOPED_TRACE(c.cx);
    const int cell = 16 * c.cz + c.cx;
    // Without a tile template the material bits are those of no material (255).
    EXPECT_EQ(e->CellFlags[cell] >> 3, 31);
    EXPECT_EQ(e->CellFlags[cell] & 7,
              ((c.flags & CTerrainGridCell::kFlipDiagonal) ? 1 : 0) | ((c.flags >> 7) << 1));
    CVector3 triangles[2][3];
    EXPECT_EQ(e->GetCellTriangles(c.cx, c.cz, triangles), c.triangles);
    const float* normals = &e->CellNormals[cell * 6];
    // A cell with a triangle has an upward first normal; the hole's stay zero.
    EXPECT_EQ(normals[1] > 0.0f, c.triangles > 0);
    EXPECT_EQ(normals[4] > 0.0f, c.triangles == 2);
    for (int t = 0; t < c.triangles; ++t) {
      const CVector3 n = (triangles[t][1] - triangles[t][0]).cross(triangles[t][2] - triangles[t][1]);
      EXPECT_GT(n.y, 0.0f);
    }
  }
  // The raised vertex (1, 1) is the second triangle's corner in cell (0, 0), the first's once flipped.
  CVector3 plain[2][3], flipped[2][3];
  e->GetCellTriangles(0, 0, plain);
  e->GetCellTriangles(1, 0, flipped);
  EXPECT_FLOAT_EQ(plain[0][0].y + plain[0][1].y + plain[0][2].y, 0.0f);
  EXPECT_FLOAT_EQ(plain[1][1].y, 10.0f);
  EXPECT_FLOAT_EQ(flipped[0][0].x, 170.0f);
}

TEST_F(FreeSpaceElements, ElementsFindOnlyTheirMeshObjectsByIdAtGameBegin) {
  CMeshObject* mesh = Object("Mesh", Template(1), {0, 0, 0});
  CBaseObject* plain = Make("Plain");
  CFSMBoxElement* a = AddBox({0, 0, 0}, {2, 2, 2});
  CFSMBoxElement* b = AddBox({0, 0, 0}, {2, 2, 2});
  CFSMBoxElement* c = AddBox({0, 0, 0}, {2, 2, 2});
  a->SetObjectId(mesh->id);
  b->SetObjectId(plain->id);
  c->SetObjectId(99999);
  map_->ResolveObjectLinks();
  EXPECT_EQ(a->Object, mesh);
  EXPECT_EQ(b->Object, nullptr);
  EXPECT_EQ(c->Object, nullptr);
  // An empty map does nothing.
  map_->Clear();
  map_->ResolveObjectLinks();
  map_->Render();
  EXPECT_EQ(map_->Root, nullptr);
}

TEST_F(FreeSpaceElements, TheObjectManagerMakesItsMapAndEmptiesItBeforeThePhysicsWorldGoes) {
  const int32_t models = McdGetModelCount(), geometries = McdGetGeometryCount();
  CMeshTemplate* face = FaceTemplate(10);
  AddMesh<CFSMFaceElement>(face, Placed({100, 0, 100}));
  AddMesh<CFSMFaceElement>(face, Placed({300, 0, 100}));
  AddBox({0, 0, 0}, {2, 2, 2}, Placed({500, 0, 100}));
  Enter();
  EXPECT_EQ(McdGetModelCount(), models + 3);
  EXPECT_EQ(McdGetGeometryCount(), geometries + 2);
  // Deleting the scene releases every model and the shared geometry once, while the world still
  // stands; the world's probe goes with the world.
  manager_->DeleteAll();
  EXPECT_EQ(map_->Root, nullptr);
  EXPECT_EQ(McdGetModelCount(), models - 1);
  EXPECT_EQ(McdGetGeometryCount(), geometries - 1);
  for (const auto& cell : map_->Cells) EXPECT_EQ(cell.Count(), 0);
}

TEST_F(FreeSpaceElements, AnExplosionGathersEachElementOfItsSquaresOnce) {
  // Across four squares, so listed several times.
  const CFSMBoxElement* box = AddBox({0, 0, 0}, {40, 2, 40}, Placed({160, 0, 160}));
  Enter();
  std::vector<CPhysicsDetail::CBodyRecord> records;
  detail_->CollectBodiesInRadius({160, 0, 160}, 100, records);
  int found = 0;
  for (const auto& record : records) {
    if (record.user != &box->UserData) continue;
    ++found;
    EXPECT_EQ(record.model, nullptr);
    EXPECT_EQ(record.body, nullptr);
  }
  EXPECT_EQ(found, 1);
}

}  // namespace

namespace {

TEST_F(FreeSpaceElements, ASavedSceneCarriesItsMapAndLoadingTheSceneReadsIt) {
  AddBox({0, 0, 0}, {20, 20, 20}, Placed({100, 10, 100}));
  AddBox({0, 0, 0}, {20, 20, 20}, Placed({300, 10, 100}));
  ASSERT_TRUE(gSceneLoader.SaveScene(kFolder, 4));
  EXPECT_EQ(test::ReadFile(DataPath()).size(), 7u + 2 * 167u + 4u);
  // The loader (of the game: the scene's "scb" file) replaces the manager; the old one's map goes
  // with it.
  manager_.release();
  ASSERT_TRUE(gSceneLoader.LoadScene(kFolder, 0));
  manager_.reset(gObjectManager);
  map_ = GetFreeSpaceMap(manager_.get());
  ASSERT_NE(map_, nullptr);
  ASSERT_EQ(map_->GetElementCount(), 2);
  EXPECT_NE(Root()->Next->Model, nullptr);
}

}  // namespace
