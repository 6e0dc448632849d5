/*
 * Draws the terrain editor's overlays in immediate-mode GL, from the whole grid down to one tile's
 * cells and vertices. Several of the functions also serve picking: while GL is in selection mode
 * they load a name before each primitive, so that a hit can be traced back to a slot, cell or
 * vertex. A local CDrawState sets up the common state, knows whether names are wanted and restores
 * the attributes when the function returns. The functions need a current GL context and must be
 * called outside glBegin and glEnd; for picking, the name stack must already hold an entry,
 * because glLoadName replaces the top one.
 */
#include "world/editor/TerrainEditorDraw.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "math/BoundingBox.h"
#include "scene/TerrainManager.h"
#include "world/editor/TerrainEditing.h"
#include "world/terrain/TerrainTile.h"
#include "world/terrain/TerrainTileRender.h"

namespace {

constexpr int kSlots = CTerrainManager::kGridSize;
constexpr int kCells = CTerrainTile::kCellsPerSide;
constexpr float kSlotSize = CTerrainTile::kTileSize;

// Names are loaded only while GL selects; drawing for the eye leaves the name stack alone.
bool Selecting() {
  // Starts as GL_RENDER so that a failed query, which leaves the variable untouched, counts as
  // ordinary drawing.
  GLint mode = GL_RENDER;
  glGetIntegerv(GL_RENDER_MODE, &mode);
  return mode == GL_SELECT;
}

// The editor's overlays draw untextured and unlit, with their own line and point sizes; the state
// they change is given back.
class CDrawState {
 public:
  CDrawState() {
    // These groups cover what the functions below change: enables, colour, line width, point size
    // and blend function. Matrices are not among them. A function that changes state of another
    // kind must add its bit here or restore that state itself.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT | GL_POINT_BIT | GL_DEPTH_BUFFER_BIT |
                 GL_COLOR_BUFFER_BIT);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FOG);
    // Asked once per object, so the render mode must not change while the object lives.
    naming_ = Selecting();
  }
  ~CDrawState() { glPopAttrib(); }
  // A copy would pop the attribute stack a second time.
  CDrawState(const CDrawState&) = delete;
  CDrawState& operator=(const CDrawState&) = delete;

  // GL forbids glLoadName between glBegin and glEnd, which is why callers that name their
  // primitives open a new glBegin for each one.
  void Name(uint32_t name) const {
    if (naming_) glLoadName(name);
  }
  // Has no undo of its own: the depth test comes back when the enclosing CDrawState is destroyed,
  // so one must be alive at the call.
  static void OnTop() { glDisable(GL_DEPTH_TEST); }

 private:
  bool naming_ = false;
};

void Vertex(const Vector& p) {
  glVertex3f(p.x, p.y, p.z);
}

CBoundingBox TileBox(const CTerrainTile& tile) {
  CBoundingBox box;
  if (tile.Cell) {
    box.min = tile.Cell->TileMin;
    box.max = tile.Cell->TileMax;
  }
  return box;
}

// A tile without a Cell has no bounds to test and counts as out of view.
bool InFrustum(const CTerrainTile& tile) {
  return tile.Cell && TileBox(tile).IsInFrustum();
}

// An empty slot gives 0, so its overlay is drawn flat at height 0.
float CornerHeight(const CTerrainTile* tile, int ix, int iz) {
  return tile ? tile->Heights[CTerrainTile::VertexIndex(ix, iz)] : 0.0f;
}

}  // namespace

// ---- The grid ----------------------------------------------------------------------------------------

void DrawSelectedSlotOverlay(const CTerrainManager& grid, int x, int z) {
  if (x < 0 || z < 0 || x >= kSlots || z >= kSlots) return;
  const CTerrainTile* tile = grid.GetTile(x, z);
  const float x0 = kSlotSize * static_cast<float>(x), z0 = kSlotSize * static_cast<float>(z);
  // Listed in order around the slot, so consecutive entries share an edge. Index 16 is the tile's
  // own copy of its far edge, so no neighbour has to exist.
  const Vector corners[4] = {
      {x0, CornerHeight(tile, 0, 0), z0},
      {x0 + kSlotSize, CornerHeight(tile, 16, 0), z0},
      {x0 + kSlotSize, CornerHeight(tile, 16, 16), z0 + kSlotSize},
      {x0, CornerHeight(tile, 0, 16), z0 + kSlotSize},
  };
  CDrawState state;
  CDrawState::OnTop();
  glLineWidth(5.0f);
  glColor4f(0.0f, 0.3f, 1.0f, 1.0f);
  // The four edges of the slot.
  static constexpr int kEdges[4][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
  glBegin(GL_LINES);
  for (const auto& edge : kEdges) {
    Vertex(corners[edge[0]]);
    Vertex(corners[edge[1]]);
  }
  glEnd();
}

void DrawSlotOutline(int x, int z) {
  const float x0 = kSlotSize * static_cast<float>(x), z0 = kSlotSize * static_cast<float>(z);
  CDrawState state;
  // One name covers the whole outline, so a hit on any side reports the slot. No colour is set
  // here or in DrawSlotQuads; the caller's current one applies.
  state.Name(TerrainPickNames::Slot(x, z));
  glBegin(GL_LINE_STRIP);
  glVertex3f(x0, 0.0f, z0);
  glVertex3f(x0 + kSlotSize, 0.0f, z0);
  glVertex3f(x0 + kSlotSize, 0.0f, z0 + kSlotSize);
  glVertex3f(x0, 0.0f, z0 + kSlotSize);
  // A line strip does not close itself, hence the first corner again.
  glVertex3f(x0, 0.0f, z0);
  glEnd();
}

void DrawSlotQuads() {
  CDrawState state;
  // Slots without a tile are drawn too, at height 0, so they can be picked as well.
  for (int x = 0; x < kSlots; ++x) {
    for (int z = 0; z < kSlots; ++z) {
      const float x0 = kSlotSize * static_cast<float>(x), z0 = kSlotSize * static_cast<float>(z);
      state.Name(TerrainPickNames::Slot(x, z));
      glBegin(GL_QUADS);
      glVertex3f(x0, 0.0f, z0);
      glVertex3f(x0, 0.0f, z0 + kSlotSize);
      glVertex3f(x0 + kSlotSize, 0.0f, z0 + kSlotSize);
      glVertex3f(x0 + kSlotSize, 0.0f, z0);
      glEnd();
    }
  }
}

// Sets no state of its own; DrawCellFans makes a CDrawState for each tile.
void DrawTileCellFans(const CTerrainManager& grid) {
  for (int x = 0; x < kSlots; ++x)
    for (int z = 0; z < kSlots; ++z)
      if (const CTerrainTile* tile = grid.GetTile(x, z)) DrawCellFans(*tile);
}

void DrawTerrainOutline() {
  const float size = kSlotSize * kSlots;
  CDrawState state;
  glColor4f(1.0f, 0.3f, 0.0f, 1.0f);
  glBegin(GL_LINE_LOOP);
  glVertex3f(0.0f, 0.0f, 0.0f);
  glVertex3f(size, 0.0f, 0.0f);
  glVertex3f(size, 0.0f, size);
  glVertex3f(0.0f, 0.0f, size);
  glEnd();
}

void DrawVertexRectangle(const CTerrainManager& grid, uint32_t first, uint32_t second) {
  if (first == 0) return;
  int ax = 0, az = 0, bx = 0, bz = 0;
  TerrainPickNames::DecodeVertex(first, ax, az);
  if (second != 0) {
    TerrainPickNames::DecodeVertex(second, bx, bz);
  } else {
    // With a single pick the rectangle shrinks to the one cell that starts at that vertex.
    bx = ax;
    bz = az;
  }
  // From the smaller to one past the larger number on both axes, kept inside the grid's vertices.
  const int last = CTerrainEditing::kLastVertex;
  // The picks may come in either order. Vertex (3, 5) alone gives x 3..4 and z 5..6.
  const int x0 = std::clamp(std::min(ax, bx), 0, last), x1 = std::clamp(std::max(ax, bx) + 1, 0, last);
  const int z0 = std::clamp(std::min(az, bz), 0, last), z1 = std::clamp(std::max(az, bz) + 1, 0, last);
  CDrawState state;
  glLineWidth(3.0f);
  glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
  glBegin(GL_LINE_STRIP);
  // Walks the four sides through every vertex so that the line follows the relief. Each later side
  // starts one step past the corner already emitted, and the last one ends on the starting vertex,
  // which closes the strip.
  for (int x = x0; x <= x1; ++x) Vertex(grid.GetVertexPosition(x, z0));
  for (int z = z0 + 1; z <= z1; ++z) Vertex(grid.GetVertexPosition(x1, z));
  for (int x = x1 - 1; x >= x0; --x) Vertex(grid.GetVertexPosition(x, z1));
  for (int z = z1 - 1; z >= z0; --z) Vertex(grid.GetVertexPosition(x0, z));
  glEnd();
}

void DrawBrush(const CTerrainManager& grid, uint32_t centre, int32_t radius, float heightA, float heightB) {
  if (centre == 0 || radius <= 0) return;
  int32_t cx = 0, cz = 0;
  CTerrainEditing::UnpackVertex(centre - 1, cx, cz);
  const int last = CTerrainEditing::kLastVertex;
  const int64_t r = radius;
  const int x0 = static_cast<int>(std::max<int64_t>(cx - r, 0)),
            x1 = static_cast<int>(std::min<int64_t>(cx + r, last));
  const int z0 = static_cast<int>(std::max<int64_t>(cz - r, 0)),
            z1 = static_cast<int>(std::min<int64_t>(cz + r, last));
  const double r2 = static_cast<double>(r) * static_cast<double>(r);
  // The same strict limit as in ApplyBrush, compared as squares to avoid the root. The products
  // are doubles because a centre far outside the grid would overflow int.
  const auto inside = [&](int x, int z) {
    const double dx = x - cx, dz = z - cz;
    return dx * dx + dz * dz < r2;
  };
  CDrawState state;
  // The disc's vertices; the first and last of each row and column are its boundary.
  std::vector<std::pair<int, int>> rowFirst, rowLast, columnFirst, columnLast;
  glPointSize(6.0f);
  glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
  glBegin(GL_POINTS);
  for (int z = z0; z <= z1; ++z) {
    // -1 marks a row in which no vertex has been found; real numbers are never negative here.
    int first = -1, lastX = -1;
    for (int x = x0; x <= x1; ++x) {
      if (!inside(x, z)) continue;
      Vertex(grid.GetVertexPosition(x, z));
      if (first < 0) first = x;
      lastX = x;
    }
    if (first >= 0) {
      rowFirst.emplace_back(first, z);
      rowLast.emplace_back(lastX, z);
    }
  }
  glEnd();
  // Columns are needed besides rows: where the rim runs nearly along x, row ends lie far apart,
  // and the column ends fill the gaps.
  for (int x = x0; x <= x1; ++x) {
    int first = -1, lastZ = -1;
    for (int z = z0; z <= z1; ++z) {
      if (!inside(x, z)) continue;
      if (first < 0) first = z;
      lastZ = z;
    }
    if (first >= 0) {
      columnFirst.emplace_back(x, first);
      columnLast.emplace_back(x, lastZ);
    }
  }
  for (const auto* list : {&rowFirst, &rowLast, &columnFirst, &columnLast}) {
    glBegin(GL_LINE_STRIP);
    for (const auto& [x, z] : *list) Vertex(grid.GetVertexPosition(x, z));
    glEnd();
  }
  // heightB only decides whether the cone appears. The test for an empty disc, as with a centre
  // far outside the grid, protects ring.front() below.
  if (heightA < heightB || rowFirst.empty()) return;
  // The boundary as one ring around the centre.
  std::vector<std::pair<int, int>> ring;
  for (const auto* list : {&rowFirst, &rowLast, &columnFirst, &columnLast})
    ring.insert(ring.end(), list->begin(), list->end());
  // The four lists overlap, and unique removes only neighbouring duplicates, so the ring is sorted
  // first. Radius 2 well inside the grid gives 12 entries and 8 distinct vertices.
  std::sort(ring.begin(), ring.end());
  ring.erase(std::unique(ring.begin(), ring.end()), ring.end());
  // Sorting by angle puts the boundary in order around the centre, as the fan and the loop need.
  std::sort(ring.begin(), ring.end(), [&](const auto& a, const auto& b) {
    return std::atan2(a.second - cz, a.first - cx) < std::atan2(b.second - cz, b.first - cx);
  });
  Vector top = grid.GetVertexPosition(cx, cz);
  top.y += heightA;
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(0.25f, 0.9f, 0.0f, 0.2f);
  glBegin(GL_TRIANGLE_FAN);
  Vertex(top);
  for (const auto& [x, z] : ring) Vertex(grid.GetVertexPosition(x, z));
  // A fan stays open unless its first rim vertex is repeated; the line loop further down closes by
  // itself.
  Vertex(grid.GetVertexPosition(ring.front().first, ring.front().second));
  glEnd();
  glDisable(GL_BLEND);
  glLineWidth(5.0f);
  glColor4f(0.25f, 0.9f, 0.0f, 1.0f);
  glBegin(GL_LINE_LOOP);
  for (const auto& [x, z] : ring) Vertex(grid.GetVertexPosition(x, z));
  glEnd();
}

// ---- One tile ----------------------------------------------------------------------------------------

void DrawFlatCellQuads(const CTerrainTile& tile) {
  if (!InFrustum(tile)) return;
  CDrawState state;
  // The scale must not leak into later drawing, and CDrawState does not save matrices, so this one
  // is pushed and popped here. The matrix mode stays on GL_MODELVIEW afterwards.
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glScalef(10.0f, 10.0f, 10.0f);
  for (int cx = 0; cx < kCells; ++cx) {
    for (int cz = 0; cz < kCells; ++cz) {
      // Origins count cells, and the scale turns them into world units: OriginX 16 and cx 3 give x
      // from 190 to 200, at a fixed height of 20.
      const float x = tile.OriginX + static_cast<float>(cx), z = tile.OriginZ + static_cast<float>(cz);
      state.Name(TerrainPickNames::FlatCell(cx, cz));
      glBegin(GL_QUADS);
      glVertex3f(x, 2.0f, z);
      glVertex3f(x, 2.0f, z + 1.0f);
      glVertex3f(x + 1.0f, 2.0f, z + 1.0f);
      glVertex3f(x + 1.0f, 2.0f, z);
      glEnd();
    }
  }
  glPopMatrix();
}

void DrawCellQuads(const CTerrainTile& tile) {
  if (!InFrustum(tile)) return;
  CDrawState state;
  // Positions come from the origin and Heights alone, so the horizontal displacements play no part
  // in these quads.
  const auto corner = [&](int ix, int iz) {
    glVertex3f((tile.OriginX + static_cast<float>(ix)) * CTerrainTile::kCellSize,
               tile.Heights[CTerrainTile::VertexIndex(ix, iz)],
               (tile.OriginZ + static_cast<float>(iz)) * CTerrainTile::kCellSize);
  };
  for (int cx = 0; cx < kCells; ++cx) {
    for (int cz = 0; cz < kCells; ++cz) {
      // Cells are numbered across the whole terrain: cx 3 in tile column 2 is 2 x 16 + 3 = 35.
      state.Name(TerrainPickNames::GlobalCell(tile.TileX * kCells + cx, tile.TileZ * kCells + cz));
      glBegin(GL_QUADS);
      corner(cx, cz);
      corner(cx, cz + 1);
      corner(cx + 1, cz + 1);
      corner(cx + 1, cz);
      glEnd();
    }
  }
}

void DrawVertexPoints(const CTerrainTile& tile) {
  CDrawState state;
  glDisable(GL_DEPTH_TEST);
  glPointSize(5.0f);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  // Index 16 is the next tile's vertex 0: it is drawn (and picked) there.
  for (int ix = 0; ix < kCells; ++ix) {
    for (int iz = 0; iz < kCells; ++iz) {
      state.Name(TerrainPickNames::Vertex(tile.TileX, tile.TileZ, ix, iz));
      glBegin(GL_POINTS);
      Vertex(tile.GetVertexPosition(ix, iz));
      glEnd();
    }
  }
}

void DrawVertices(const CTerrainTile& tile) {
  CDrawState state;
  CDrawState::OnTop();
  glPointSize(5.0f);
  // The wireframe's vertices: the grid at the tile's detail step with its far edge.
  const int d = std::max(tile.RenderData ? tile.RenderData->detail : 1, 1);
  std::vector<int> steps;
  for (int i = 0; i < kCells; i += d) steps.push_back(i);
  // The far edge is added separately because the loop stops short of it: step 4 gives 0, 4, 8, 12,
  // 16 and step 3 ends with 15, 16.
  steps.push_back(kCells);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glBegin(GL_POINTS);
  for (int ix : steps)
    for (int iz : steps) Vertex(tile.GetVertexPosition(ix, iz));
  glEnd();
  glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
  glBegin(GL_POINTS);
  // Drawn after the white points and without a depth test, so red covers white. The detail step is
  // not applied: vertex 5 shows even at step 4.
  for (const int32_t v : tile.SelectedVertices) {
    const int ix = v % CTerrainTile::kVerticesPerSide, iz = v / CTerrainTile::kVerticesPerSide;
    // Numbers from 289 up would fall outside the tile's 17 x 17 vertices.
    if (ix > kCells || iz > kCells) continue;
    Vertex(tile.GetVertexPosition(ix, iz));
  }
  glEnd();
}

void DrawCellFans(const CTerrainTile& tile) {
  CDrawState state;
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  for (int cx = 0; cx < kCells; ++cx) {
    for (int cz = 0; cz < kCells; ++cz) {
      state.Name(TerrainPickNames::DisplacedCell(tile.TileX, tile.TileZ, cx, cz));
      glBegin(GL_TRIANGLE_FAN);
      // The starting vertex fixes the diagonal, here from (cx + 1, cz) to (cx, cz + 1). Four
      // corners at different heights rarely lie in one plane, so another start would give a
      // different surface.
      Vertex(tile.GetVertexPosition(cx + 1, cz));
      Vertex(tile.GetVertexPosition(cx, cz));
      Vertex(tile.GetVertexPosition(cx, cz + 1));
      Vertex(tile.GetVertexPosition(cx + 1, cz + 1));
      glEnd();
    }
  }
}
