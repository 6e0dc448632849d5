#include "scene/TerrainManager.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "core/log/ProcessInfo.h"
#include "core/log/ProgressScheme.h"
#include "core/settings/SceneMainFeel.h"
#include "core/storage/InputFile.h"
#include "core/storage/OutputFile.h"
#include "core/time/GlobalTimer.h"
#include "math/MathHooks.h"
#include "math/Matrix.h"
#include "render/lights/LightSource.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTransform.h"
#include "scene/ObjectTypes.h"
#include "scene/SceneWorldHooks.h"
#include "scene/Sector.h"
#include "scene/TestBoxObject.h"
#include "scene/lights/LightObject.h"
#include "scene/templates/BaseTemplate.h"
#include "scene/templates/TemplateManager.h"

namespace {

constexpr int kLast = CTerrainManager::kGridSize - 1;
constexpr float kEmptyExtent = CTerrainManager::kWorldSize;
// The margin of a slot's tile box: one terrain cell.
constexpr float kTileMargin = 10.0f;

// The low end of a range: truncation of coordinate / 160, at least 0. Past the grid (and NaN) it is 64,
// which no high end reaches.
int LowSlot(float coordinate) {
  const float slot = coordinate / CTerrainManager::kSlotSize;
  if (!(slot < static_cast<float>(CTerrainManager::kGridSize))) return CTerrainManager::kGridSize;
  return slot < 1.0f ? 0 : static_cast<int>(slot);
}

// The high end: truncation toward zero, at most 63; at or below -1 (and NaN) it is -1, below any low end.
int HighSlot(float coordinate) {
  const float slot = coordinate / CTerrainManager::kSlotSize;
  if (!(slot > -1.0f)) return -1;
  return slot >= static_cast<float>(kLast) ? kLast : static_cast<int>(slot);
}

// The slot of one coordinate by truncation toward zero; far values are held to a range an int keeps.
int TruncatedSlot(float coordinate) {
  constexpr float kFar = 1.0e6f;
  const float slot = coordinate / CTerrainManager::kSlotSize;
  if (!(slot > -kFar)) return static_cast<int>(-kFar);
  return slot < kFar ? static_cast<int>(slot) : static_cast<int>(kFar);
}

CTerrainManager::CRange RangeOf(const CBaseObject* object) {
  return {object->cellRange[0], object->cellRange[1], object->cellRange[2], object->cellRange[3]};
}

void StoreRange(CBaseObject* object, const CTerrainManager::CRange& range) {
  object->cellRange[0] = range.firstX;
  object->cellRange[1] = range.lastX;
  object->cellRange[2] = range.firstZ;
  object->cellRange[3] = range.lastZ;
}

bool IsPlaced(const CBaseObject* object) {
  return object->cellRange[0] != -1;
}

void ResetObjectBox(Vector& low, Vector& high) {
  low = Vector(kEmptyExtent, kEmptyExtent, kEmptyExtent, 1.0f);
  high = Vector(-kEmptyExtent, -kEmptyExtent, -kEmptyExtent, 1.0f);
}

// std::min and std::max on x, y and z: MINPS(b, a) answers what std::min(a, b) does (b when b < a, else
// a, NaN included) and MAXPS(b, a) what std::max(a, b) does; w stays as it is.
inline void GrowObjectBox(Vector& low, Vector& high, const CBoundingBox& box) {
  const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
  const __m128 oldLow = _mm_loadu_ps(&low.x);
  const __m128 oldHigh = _mm_loadu_ps(&high.x);
  const __m128 newLow = _mm_min_ps(_mm_loadu_ps(&box.min.x), oldLow);
  const __m128 newHigh = _mm_max_ps(_mm_loadu_ps(&box.max.x), oldHigh);
  _mm_storeu_ps(&low.x, _mm_or_ps(_mm_and_ps(xyz, newLow), _mm_andnot_ps(xyz, oldLow)));
  _mm_storeu_ps(&high.x, _mm_or_ps(_mm_and_ps(xyz, newHigh), _mm_andnot_ps(xyz, oldHigh)));
}

// Clipping only raises lows and lowers highs, so clipping once after several widenings gives what
// clipping after each of them gives.
inline void ClipObjectBox(Vector& low, Vector& high, int x, int z) {
  const float size = CTerrainManager::kSlotSize;
  low.x = std::max(low.x, size * static_cast<float>(x));
  low.z = std::max(low.z, size * static_cast<float>(z));
  high.x = std::min(high.x, size * static_cast<float>(x + 1));
  high.z = std::min(high.z, size * static_cast<float>(z + 1));
}

// How many objects ahead the visibility walk asks for an object's memory.
constexpr int kPrefetchAhead = 4;

bool ObjectBoxInFrustum(const CTerrainTileCell& cell) {
  CBoundingBox box;
  box.min = cell.ObjectMin();
  box.max = cell.ObjectMax();
  return box.IsInFrustum();
}

// The box lies on the inner side of the plane (given in the box's space): its corner least along the
// normal is not below zero.
bool WhollyInside(const CBoundingBox& box, float a, float b, float c, float d) {
  const float x = a < 0.0f ? box.max.x : box.min.x;
  const float y = b < 0.0f ? box.max.y : box.min.y;
  const float z = c < 0.0f ? box.max.z : box.min.z;
  return a * x + b * y + c * z + d >= 0.0f;
}

// The cell's object box lies wholly inside the view: inside every frustum plane (eye space, through
// the view matrix) and every user clip plane (world space). Without a culling context every box is in
// view.
bool ObjectBoxWhollyInView(const CTerrainTileCell& cell) {
  const CCullingContext* context = GetCullingContext();
  if (!context) return true;
  CBoundingBox box;
  box.min = cell.ObjectMin();
  box.max = cell.ObjectMax();
  if (!box.IsValid()) return false;
  const Matrix& view = context->GetViewMatrix();
  const auto& r = view.m;
  const Vector* planes = context->GetClipPlanes();
  for (int i = 0; i < 6; ++i) {
    const Vector& p = planes[i];
    if (!WhollyInside(box, r[0][0] * p.x + r[0][1] * p.y + r[0][2] * p.z + r[0][3] * p.w,
                      r[1][0] * p.x + r[1][1] * p.y + r[1][2] * p.z + r[1][3] * p.w,
                      r[2][0] * p.x + r[2][1] * p.y + r[2][2] * p.z + r[2][3] * p.w,
                      r[3][0] * p.x + r[3][1] * p.y + r[3][2] * p.z + r[3][3] * p.w))
      return false;
  }
  for (int i = 0; i < 6; ++i) {
    const Vector* plane = context->GetClipPlane(i);
    if (plane && !WhollyInside(box, plane->x, plane->y, plane->z, plane->w)) return false;
  }
  return true;
}

// LowSlot and HighSlot on the four ends at once (first x, last x, first z, last z): the same quotients,
// lane by lane. MINPS and MAXPS answer their second operand for a NaN, which sends a NaN low end to 64
// and a NaN high end to -1; what is left is clamped into range and truncated.
inline __m128i RangeLanes(const CBoundingBox& box) {
  const __m128 slots = _mm_div_ps(_mm_setr_ps(box.min.x, box.max.x, box.min.z, box.max.z),
                                  _mm_set1_ps(CTerrainManager::kSlotSize));
  const __m128 lows = _mm_max_ps(
      _mm_min_ps(slots, _mm_set1_ps(static_cast<float>(CTerrainManager::kGridSize))), _mm_setzero_ps());
  const __m128 highs =
      _mm_min_ps(_mm_max_ps(slots, _mm_set1_ps(-1.0f)), _mm_set1_ps(static_cast<float>(kLast)));
  const __m128 lowLanes = _mm_castsi128_ps(_mm_setr_epi32(-1, 0, -1, 0));
  return _mm_cvttps_epi32(_mm_or_ps(_mm_and_ps(lowLanes, lows), _mm_andnot_ps(lowLanes, highs)));
}

// While the game runs, only renderable objects shape the cells' object boxes.
bool ShapesCellBoxes(const CBaseObject* object, bool running) {
  return !running || object->IsRenderable();
}
bool ShapesCellBoxes(const CBaseObject* object) {
  return ShapesCellBoxes(object, GameFrame().running);
}

// The rest of the current line (a line longer than the buffer arrives in pieces); false at the end.
bool ReadRestOfLine(CInputFile& file, std::string& line) {
  char piece[1024];
  if (!file.ReadLine(piece, sizeof piece)) return false;
  line = piece;
  return true;
}

}  // namespace

void CTerrainTileCell::SettleObjectBox() const {
  Vector low, high;
  ResetObjectBox(low, high);
  GrowObjectBox(low, high, pending_);
  for (const CBaseObject* object : Objects) {
    // An object placed after the leave (without widening the box) was not there to be counted.
    if (object->gridPlacedStamp > leftAt_) continue;
    if (!ShapesCellBoxes(object, leftWhileRunning_)) continue;
    GrowObjectBox(low, high, object->gridBox);
  }
  ClipObjectBox(low, high, slotX_, slotZ_);
  objectMin_ = low;
  objectMax_ = high;
  boundsPending_ = false;
}

CTerrainManager::CTerrainManager()
    : tiles_(new CTerrainTile*[kGridSize * kGridSize]()),
      cells_(new CTerrainTileCell[kGridSize * kGridSize]),
      tileWalks_(new int32_t[kGridSize * kGridSize]()) {
  for (int x = 0; x < kGridSize; ++x) {
    for (int z = 0; z < kGridSize; ++z) {
      CTerrainTileCell& cell = Cell(x, z);
      ResetObjectBox(cell.objectMin_, cell.objectMax_);
      cell.slotX_ = static_cast<int16_t>(x);
      cell.slotZ_ = static_cast<int16_t>(z);
      UpdateTileBounds(x, z);
    }
  }
  ResetObjectBox(globalObjects_.objectMin_, globalObjects_.objectMax_);
}

CTerrainManager::~CTerrainManager() {
  const CGameTime start = gGlobalTimer.GetUniversalTime();
  DeleteAllTiles();
  if (gConsole) {
    *gConsole << "removing terrain objects"
              << " = " << gGlobalTimer.GetUniversalTime().TimeDifference(start) << " sec.";
    gConsole->EndStreamLine(0);
  }
}

static_assert(sizeof(CTerrainManager::CRange) == 4 * sizeof(int32_t), "a range is stored as four lanes");

CTerrainManager::CRange CTerrainManager::RangeOfBox(const CBoundingBox& box) {
  CRange range;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&range), RangeLanes(box));
  return range;
}

CTerrainTileCell* CTerrainManager::GetTileCell(int x, int z) {
  if (x < 0 || x > kLast || z < 0 || z > kLast) return nullptr;
  return &Cell(x, z);
}

CTerrainTileCell* CTerrainManager::GetTileCellAt(const CVector3& point) {
  const float x = point.x / kSlotSize;
  const float z = point.z / kSlotSize;
  // Truncation toward zero: (-1, 0) still falls into slot 0, as it does for a range.
  if (!(x > -1.0f && x < static_cast<float>(kGridSize) && z > -1.0f && z < static_cast<float>(kGridSize)))
    return nullptr;
  return &Cell(static_cast<int>(x), static_cast<int>(z));
}

void CTerrainManager::UpdateTileBounds(int x, int z) {
  CTerrainTileCell* cell = GetTileCell(x, z);
  if (!cell) return;
  // The square with its margin; an empty slot has the inverted y range.
  cell->TileMin = Vector(kSlotSize * static_cast<float>(x) - kTileMargin, kWorldSize,
                         kSlotSize * static_cast<float>(z) - kTileMargin, 1.0f);
  cell->TileMax = Vector(kSlotSize * static_cast<float>(x + 1) + kTileMargin, -kWorldSize,
                         kSlotSize * static_cast<float>(z + 1) + kTileMargin, 1.0f);
  CSceneWorldHooks* hooks = GetSceneWorldHooks();
  if (CTerrainTile* tile = GetTile(x, z); tile && hooks) hooks->UpdateTileBounds(*tile);
}

const CTerrainTileCell* CTerrainManager::GetTileCell(int x, int z) const {
  if (x < 0 || x > kLast || z < 0 || z > kLast) return nullptr;
  return &cells_[CellIndex(x, z)];
}

bool CTerrainManager::CreateTile(int x, int z) {
  CSceneWorldHooks* hooks = GetSceneWorldHooks();
  if (!hooks || x < 0 || x > kLast || z < 0 || z > kLast || tiles_[CellIndex(x, z)]) return false;
  tiles_[CellIndex(x, z)] = hooks->MakeTile(*this, x, z);
  UpdateTileBounds(x, z);
  return tiles_[CellIndex(x, z)] != nullptr;
}

bool CTerrainManager::DeleteTile(int x, int z) {
  if (x < 0 || x > kLast || z < 0 || z > kLast) return false;
  CTerrainTile*& tile = tiles_[CellIndex(x, z)];
  if (tile) {
    // A tile exists only when the hooks made it.
    GetSceneWorldHooks()->DeleteTile(tile);
    tile = nullptr;
    UpdateTileBounds(x, z);
  }
  return true;
}

void CTerrainManager::DeleteAllTiles() {
  for (int x = 0; x < kGridSize; ++x)
    for (int z = 0; z < kGridSize; ++z) DeleteTile(x, z);
}

int32_t CTerrainManager::CountTiles() const {
  int32_t count = 0;
  for (int i = 0; i < kGridSize * kGridSize; ++i) count += tiles_[i] ? 1 : 0;
  return count;
}

CTerrainTile* CTerrainManager::GetTileAt(float x, float z) const {
  if (!(x > -kSlotSize && x < kWorldSize && z > -kSlotSize && z < kWorldSize)) return nullptr;
  const int tx = static_cast<int>(x / kSlotSize), tz = static_cast<int>(z / kSlotSize);
  if (CTerrainTile* tile = GetTile(tx, tz)) return tile;
  // A point on the low edge of an empty slot belongs to the far edge of the tile before it.
  const bool onX = static_cast<int>(x / 10.0f) % 16 == 0;
  const bool onZ = static_cast<int>(z / 10.0f) % 16 == 0;
  if (onX && onZ) return GetTile(tx - 1, tz - 1);
  if (onX) return GetTile(tx - 1, tz);
  if (onZ) return GetTile(tx, tz - 1);
  return nullptr;
}

float CTerrainManager::GetHeightAt(float x, float z) const {
  const CTerrainTile* tile = GetTileAt(x, z);
  return tile ? GetSceneWorldHooks()->GetHeightAt(*tile, x, z) : kNoHeight;
}

void CTerrainManager::InitTextures() {
  CSceneWorldHooks* hooks = GetSceneWorldHooks();
  if (!hooks) return;  // the scene alone (tools, tests): no tile has render data to rebuild
  for (int i = 0; i < kGridSize * kGridSize; ++i)
    if (tiles_[i]) hooks->InitTextures(*tiles_[i]);
}

void CTerrainManager::UpdateAllTiles() {
  const int32_t count = CountTiles();
  gProgressScheme.StartBlock(PB_TERRAIN_INIT_TEX, count);
  int32_t done = 0;
  for (int i = 0; i < kGridSize * kGridSize; ++i) {
    if (!tiles_[i]) continue;
    ++done;
    if (CSceneWorldHooks* hooks = GetSceneWorldHooks()) hooks->CreateLightmapTexture(*tiles_[i]);
    gProgressScheme.NextElement();
    if (gConsole)
      gConsole->ShowProgress(40.0f + 20.0f * static_cast<float>(done) / static_cast<float>(count));
  }
}

void CTerrainManager::ResetTiles() {
  CSceneWorldHooks* hooks = GetSceneWorldHooks();
  gProgressScheme.StartBlock(PB_TERRAIN_CBEGINGAME, kGridSize * kGridSize);
  for (int i = 0; i < kGridSize * kGridSize; ++i) {
    gProgressScheme.NextElement();
    if (tiles_[i]) hooks->ResetTile(*tiles_[i]);
  }
}

bool CTerrainManager::MarkTileCollected(int x, int z, int32_t walk) {
  if (x < 0 || x > kLast || z < 0 || z > kLast) return false;
  int32_t& mark = tileWalks_[CellIndex(x, z)];
  if (mark == walk) return false;
  mark = walk;
  return true;
}

void CTerrainManager::ReleaseTilesGameData() {
  CSceneWorldHooks* hooks = GetSceneWorldHooks();
  if (!hooks) return;
  for (int i = 0; i < kGridSize * kGridSize; ++i)
    if (tiles_[i]) hooks->ReleaseGameData(*tiles_[i]);
}

void CTerrainManager::RenderTileObjects(int32_t pass) {
  CSceneWorldHooks* hooks = GetSceneWorldHooks();
  if (!hooks) return;
  int firstX = 0, lastX = kLast, firstZ = 0, lastZ = kLast;
  if (pass == 11) {
    // The window of Visible_terrain_size slots around the camera's slot, as the objects of the pass.
    const int radius = gActiveSceneFeel ? gActiveSceneFeel->Visible_terrain_size : 1;
    const CVector3 eye = RenderingEyePosition();
    const int gx = TruncatedSlot(eye.x), gz = TruncatedSlot(eye.z);
    firstX = std::max(gx - radius, 0), lastX = std::min(gx + radius, kLast);
    firstZ = std::max(gz - radius, 0), lastZ = std::min(gz + radius, kLast);
  }
  // Every pass but the window's draws the editor's overlay of each selected slot, with or without a tile.
  for (int x = firstX; x <= lastX; ++x) {
    for (int z = firstZ; z <= lastZ; ++z) {
      if (pass != 11 && cells_[CellIndex(x, z)].Selected) hooks->DrawSelectedSlot(*this, x, z);
      if (CTerrainTile* tile = tiles_[CellIndex(x, z)]) hooks->RenderTile(*tile, pass);
    }
  }
}

void CTerrainManager::SelectAllTiles() {
  for (int i = 0; i < kGridSize * kGridSize; ++i)
    if (tiles_[i]) cells_[i].Selected = 1;
}

void CTerrainManager::ClearCellSelection() {
  for (int i = 0; i < kGridSize * kGridSize; ++i) cells_[i].Selected = 0;
}

bool CTerrainManager::AnyTileSelected() const {
  for (int i = 0; i < kGridSize * kGridSize; ++i) {
    if (cells_[i].Selected) return true;
  }
  return false;
}

Vector CTerrainManager::GetVertexPosition(int vx, int vz) const {
  const Vector flat(10.0f * static_cast<float>(vx), 0.0f, 10.0f * static_cast<float>(vz), 1.0f);
  if (vx < 0 || vx > 1024 || vz < 0 || vz > 1024) return flat;
  const int tx = vx / 16, tz = vz / 16, ix = vx % 16, iz = vz % 16;
  CSceneWorldHooks* hooks = GetSceneWorldHooks();
  if (const CTerrainTile* tile = GetTile(tx, tz)) return hooks->GetVertexPosition(*tile, ix, iz);
  // The copies on the far edges of the tiles before it.
  if (ix == 0) {
    if (iz == 0)
      if (const CTerrainTile* tile = GetTile(tx - 1, tz - 1)) return hooks->GetVertexPosition(*tile, 16, 16);
    if (const CTerrainTile* tile = GetTile(tx - 1, tz)) return hooks->GetVertexPosition(*tile, 16, iz);
  }
  if (iz == 0)
    if (const CTerrainTile* tile = GetTile(tx, tz - 1)) return hooks->GetVertexPosition(*tile, ix, 16);
  return flat;
}

float CTerrainManager::GetVertexHeight(int vx, int vz) const {
  if (vx < 0 || vz < 0) return 0.0f;
  const CTerrainTile* tile = GetTile(vx / 16, vz / 16);
  return tile ? GetSceneWorldHooks()->GetVertexPosition(*tile, vx % 16, vz % 16).y : 0.0f;
}

CTerrainTile* CTerrainManager::GetTileAtCell(int cx, int cz) const {
  if (cx < 0 || cx > 1023 || cz < 0 || cz > 1023) return nullptr;
  return GetTile(cx / 16, cz / 16);
}

CTerrainGridCell* CTerrainManager::GetGridCell(int cx, int cz) const {
  CTerrainTile* tile = GetTileAtCell(cx, cz);
  return tile ? GetSceneWorldHooks()->GetGridCell(*tile, cx % 16, cz % 16) : nullptr;
}

int32_t CTerrainManager::GetGridCellFlags(int cx, int cz) const {
  const CTerrainTile* tile = GetTileAtCell(cx, cz);
  return tile ? GetSceneWorldHooks()->GetGridCellFlags(*tile, cx % 16, cz % 16) : -1;
}

Vector CTerrainManager::GetCellPoint(int cx, int cz, float fx, float fz) const {
  if (const CTerrainTile* tile = GetTileAtCell(cx, cz))
    return GetSceneWorldHooks()->GetCellPoint(*tile, cx % 16, cz % 16, fx, fz);
  return Vector(10.0f * (static_cast<float>(cx) + fx), 0.0f, 10.0f * (static_cast<float>(cz) + fz), 1.0f);
}

bool CTerrainManager::IsPointOnTerrain(float x, float z) const {
  if (!(x > -20.0f && x < kWorldSize + 20.0f && z > -20.0f && z < kWorldSize + 20.0f)) return false;
  const int cx = static_cast<int>(x / 10.0f), cz = static_cast<int>(z / 10.0f);
  CSceneWorldHooks* hooks = GetSceneWorldHooks();
  for (int i = cx - 1; i <= cx + 1; ++i) {
    for (int j = cz - 1; j <= cz + 1; ++j) {
      const CTerrainTile* tile = GetTileAtCell(i, j);
      if (tile && hooks->IsPointOnTile(*tile, i % 16, j % 16, x, z)) return true;
    }
  }
  return false;
}

bool CTerrainManager::IntersectsSegment(const CVector3& start, const CVector3& delta) const {
  CSceneWorldHooks* hooks = GetSceneWorldHooks();
  for (int i = 0; i < kGridSize * kGridSize; ++i)
    if (tiles_[i] && hooks->IntersectsSegment(*tiles_[i], start, delta)) return true;
  return false;
}

// Whether the next line of the file is an entry of the tile-template list: entries are indented, the
// keyword lines around the list are not.
static bool NextIsListEntry(CInputFile& file) {
  CFileStream& stream = file.GetStream();
  if (stream.Fetch(1) == 0) return false;
  const char c = *stream.Window();
  return c == '\t' || c == ' ';
}

int32_t CTerrainManager::Load(CInputFile& file, const std::string& directory) {
  // The count and the rest of its line; then one name per line after a tab. The count is bounded by
  // the template slots, which the list cannot name more of. A list cut short ends before the first line
  // that is no entry, so that the scene reader still meets the keyword there.
  int32_t count = 0;
  std::string line;
  if (file.Scanf("%d", &count) != 1) {
    if (gConsole)
      gConsole->print(1, "Error: the terrain's tile-template list has no count; no tile templates.");
    count = 0;
  } else {
    if (count < 0 || count > CTemplateManager::kSlotCount) {
      if (gConsole)
        gConsole->print(
            1, "Error: the terrain's tile-template list counts %d templates, outside 0..%d; none are read.",
            count, CTemplateManager::kSlotCount);
      count = 0;
    }
    ReadRestOfLine(file, line);
  }
  std::vector<int32_t> table(static_cast<size_t>(count) + 1, 0);
  for (int32_t i = 1; i <= count; ++i) {
    if (!NextIsListEntry(file) || !ReadRestOfLine(file, line)) {
      if (gConsole)
        gConsole->print(1, "Error: the terrain's tile-template list ends after %d of %d names.", i - 1,
                        count);
      break;
    }
    size_t begin = line.find_first_not_of(" \t");
    std::string name = begin == std::string::npos ? std::string() : line.substr(begin);
    while (!name.empty() && (name.back() == '\r' || name.back() == ' ' || name.back() == '\t'))
      name.pop_back();
    if (name.size() > 256) name.resize(256);
    const int32_t index = gTemplateManager ? gTemplateManager->FindTemplateByName(name.c_str()) : -1;
    CBaseTemplate* tmpl = index > 0 ? gTemplateManager->GetTemplate(index) : nullptr;
    if (tmpl && (tmpl->GetType() & TYPE_TERRAIN_TILE)) {
      table[static_cast<size_t>(i)] = index;  // GetTemplate has loaded it
    } else if (gConsole) {
      gConsole->print(1, "Error! Terrain tile definition not found (%s)\n", name.c_str());
    }
  }
  return LoadTerrainData(directory, table.data(), static_cast<int32_t>(table.size()));
}

int32_t CTerrainManager::LoadTerrainData(const std::string& directory, const int32_t* table,
                                         int32_t tableSize) {
  CSceneWorldHooks* hooks = GetSceneWorldHooks();
  if (!hooks) {
    DeleteAllTiles();
    FileVersion = 0;
    return 0;
  }
  return hooks->LoadTerrainData(*this, directory.c_str(), table, tableSize);
}

bool CTerrainManager::SaveTileTemplates(COutputFile& file, const char* directory) {
  if (CSceneWorldHooks* hooks = GetSceneWorldHooks()) return hooks->SaveTileTemplates(*this, file, directory);
  return file.Printf("\t%d\n", 0) >= 0;
}

bool CTerrainManager::ExportText(COutputFile& file) {
  if (CSceneWorldHooks* hooks = GetSceneWorldHooks()) return hooks->ExportText(*this, file);
  return file.Printf("\t%d\n", 0) >= 0;
}

bool CTerrainManager::LoadTileText(int x, int z, CInputFile& file, int32_t formatVersion) {
  CTerrainTile* tile = GetTile(x, z);
  return tile && GetSceneWorldHooks()->LoadTileText(*tile, file, formatVersion);
}

void CTerrainManager::TransferSaveGame(int32_t mode) {
  if (CSceneWorldHooks* hooks = GetSceneWorldHooks()) hooks->TransferSaveGame(*this, mode);
}

CVector3 CTerrainManager::GetNormal(int cx, int cz, float fx, float fz) const {
  const Vector l = fx >= 1.0f ? GetCellPoint(cx, cz, fx - 1.0f, fz) : GetCellPoint(cx - 1, cz, fx, fz);
  const Vector r = fx <= 0.0f ? GetCellPoint(cx, cz, fx + 1.0f, fz) : GetCellPoint(cx + 1, cz, fx, fz);
  const Vector d = fz >= 1.0f ? GetCellPoint(cx, cz, fx, fz - 1.0f) : GetCellPoint(cx, cz - 1, fx, fz);
  const Vector u = fz <= 0.0f ? GetCellPoint(cx, cz, fx, fz + 1.0f) : GetCellPoint(cx, cz + 1, fx, fz);
  const CVector3 alongZ(u.x - d.x, u.y - d.y, u.z - d.z);
  const CVector3 alongX(r.x - l.x, r.y - l.y, r.z - l.z);
  const CVector3 normal = alongZ.cross(alongX);
  const float length = normal.length();
  if (length == 0.0f) return CVector3(1.0f, 0.0f, 0.0f);
  return CVector3(normal.x / length, normal.y / length, normal.z / length);
}

bool CTerrainManager::IntersectRayTriangle(const CVector3& origin, const CVector3& direction, float& t,
                                           const CVector3& a, const CVector3& b, const CVector3& c) {
  const CVector3 edge1 = b - a, edge2 = c - a;
  const CVector3 p = direction.cross(edge2);
  const float det = edge1.dot(p);
  if (std::fabs(det) < 1e-6f) return false;
  const float inverse = 1.0f / det;
  const CVector3 s = origin - a;
  const float u = s.dot(p) * inverse;
  if (u < 0.0f || u > 1.0f) return false;
  const CVector3 q = s.cross(edge1);
  const float v = direction.dot(q) * inverse;
  if (v < 0.0f || u + v > 1.0f) return false;
  t = edge2.dot(q) * inverse;
  return true;
}

bool CTerrainManager::IsSameTile(const CVector3& a, const CVector3& b) {
  return std::trunc(a.x / kSlotSize) == std::trunc(b.x / kSlotSize) &&
         std::trunc(a.z / kSlotSize) == std::trunc(b.z / kSlotSize);
}

bool CTerrainManager::ObjectCoversTile(const CBaseObject* object, int x, int z) const {
  CBoundingBox box;
  object->GetGlobalBB(box);
  return RangeOfBox(box).Contains(x, z);
}

bool CTerrainManager::IsObjectInAnyCell(const CBaseObject* object) const {
  CBaseObject* key = const_cast<CBaseObject*>(object);
  for (int i = 0; i < kGridSize * kGridSize; ++i) {
    if (cells_[i].Objects.Contains(key)) return true;
  }
  return false;
}

void CTerrainManager::AddToCells(CBaseObject* object, const CRange& range) {
  for (int x = range.firstX; x <= range.lastX; ++x) {
    for (int z = range.firstZ; z <= range.lastZ; ++z) {
      CTerrainTileCell& cell = Cell(x, z);
      cell.Objects.Add(object, true);
      if (object->physicsInst) cell.PhysicsObjects.Add(object, true);
      if (object->typeBits & TYPE_TEST_BOX) cell.TestBoxes.Add(object, true);
    }
  }
}

void CTerrainManager::RemoveFromCells(CBaseObject* object, const CRange& range) {
  const bool running = GameFrame().running;
  const bool shapes = ShapesCellBoxes(object, running);
  for (int x = std::max(range.firstX, 0); x <= std::min(range.lastX, kLast); ++x) {
    for (int z = std::max(range.firstZ, 0); z <= std::min(range.lastZ, kLast); ++z) {
      CTerrainTileCell& cell = Cell(x, z);
      cell.SettleUnlessRunningIs(running);
      // Leaving this way recomputes nothing; a put-off recompute still counts the box the object had.
      const bool listed = cell.Objects.RemoveLast(object);
      if (listed && shapes && cell.boundsPending_ && object->gridPlacedStamp < cell.leftAt_)
        GrowObjectBox(cell.pending_.min, cell.pending_.max, object->gridBox);
      cell.TestBoxes.RemoveLast(object);
      cell.PhysicsObjects.RemoveLast(object);
    }
  }
}

void CTerrainManager::FirstPlacement(CBaseObject* object) {
  if ((object->stateFlags & CBaseObject::STATE_GRID_GLOBAL) && !globalObjects_.Objects.Contains(object))
    globalObjects_.Objects.Add(object, true);
  CBoundingBox box;
  object->GetGlobalBB(box);
  const CRange range = RangeOfBox(box);
  AddToCells(object, range);
  StoreRange(object, range);
  object->gridBox = box;
  object->gridPlacedStamp = ++events_;
  if (sectorChain_) sectorChain_->UpdateObjectMembership(object, true);
}

inline void CTerrainManager::WidenForStay(CTerrainTileCell& cell, const CBaseObject* object,
                                          const CBoundingBox& box) {
  if (!cell.boundsPending_) {
    GrowObjectBox(cell.objectMin_, cell.objectMax_, box);
    ClipObjectBox(cell.objectMin_, cell.objectMax_, cell.slotX_, cell.slotZ_);
    return;
  }
  // The box the object had at the leave counts, as it would have in a recompute then.
  if (object->gridPlacedStamp < cell.leftAt_)
    GrowObjectBox(cell.pending_.min, cell.pending_.max, object->gridBox);
  GrowObjectBox(cell.pending_.min, cell.pending_.max, box);
}

void CTerrainManager::UpdateObjectCells(CBaseObject* object, const CBoundingBox& box, bool rebuild) {
  if (!object) return;
  if (!IsPlaced(object)) {
    FirstPlacement(object);
    return;
  }
  if (rebuild) {
    RemoveFromCells(object, RangeOf(object));
    FirstPlacement(object);
    return;
  }
  MovePlacedObject(object, box);
}

void CTerrainManager::MovePlacedObject(CBaseObject* object, const CBoundingBox& box) {
  const __m128i lanes = RangeLanes(box);
  const __m128i stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(object->cellRange));
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(lanes, stored)) != 0xffff) {
    CRange now;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&now), lanes);
    MoveBetweenCells(object, box, RangeOf(object), now);
    return;
  }
  // The common move: the same cells, which only widen; no list changes.
  const CRange now = RangeOf(object);
  if (!now.IsEmpty()) {
    const bool running = GameFrame().running;
    const bool shapes = ShapesCellBoxes(object, running);
    for (int x = now.firstX; x <= now.lastX; ++x) {
      CTerrainTileCell* cell = &Cell(x, now.firstZ);
      for (int z = now.firstZ; z <= now.lastZ; ++z, ++cell) {
        cell->SettleUnlessRunningIs(running);
        if (shapes) WidenForStay(*cell, object, box);
      }
    }
  }
  object->gridBox = box;
  if (sectorChain_ && !now.IsEmpty()) UpdateSectorsOfRange(object, now);
}

void CTerrainManager::CollectSectors(const CTerrainTileCell& cell) {
  for (CBaseObject* listed : cell.TestBoxes) {
    const auto* box = dynamic_cast<const CTestBoxObject*>(listed);
    CSector* sector = box ? box->sector : nullptr;
    if (!sector) continue;
    const auto at = std::lower_bound(Sectors.begin(), Sectors.end(), sector, std::less<CSector*>());
    if (at == Sectors.end() || *at != sector) Sectors.insert(at, sector);
  }
}

void CTerrainManager::UpdateSectorsOfRange(CBaseObject* object, const CRange& range) {
  Sectors.clear();
  for (int x = range.firstX; x <= range.lastX; ++x) {
    for (int z = range.firstZ; z <= range.lastZ; ++z) CollectSectors(Cell(x, z));
  }
  UpdateCollectedSectors(object);
}

void CTerrainManager::UpdateCollectedSectors(CBaseObject* object) {
  for (CSector* sector : Sectors) sector->UpdateObjectMembership(object, false);
}

void CTerrainManager::MoveBetweenCells(CBaseObject* object, const CBoundingBox& box, const CRange& old,
                                       const CRange& now) {
  const bool running = GameFrame().running;
  const bool shapes = ShapesCellBoxes(object, running);
  Sectors.clear();
  // A sector the object enters or leaves has its box in a cell of one of the two ranges; only those
  // cells are visited. The cells of the old range: the object leaves them or stays.
  if (!old.IsEmpty()) {
    for (int x = old.firstX; x <= old.lastX; ++x) {
      for (int z = old.firstZ; z <= old.lastZ; ++z) {
        CTerrainTileCell& cell = Cell(x, z);
        cell.SettleUnlessRunningIs(running);
        if (sectorChain_) CollectSectors(cell);
        if (now.Contains(x, z)) {
          if (shapes) WidenForStay(cell, object, box);
          continue;
        }
        cell.Objects.RemoveLast(object);
        cell.TestBoxes.RemoveLast(object);
        cell.PhysicsObjects.RemoveLast(object);
        if (shapes) MarkLeft(cell);
      }
    }
  }
  // The cells only of the new range: the object enters them.
  if (!now.IsEmpty()) {
    for (int x = now.firstX; x <= now.lastX; ++x) {
      for (int z = now.firstZ; z <= now.lastZ; ++z) {
        if (old.Contains(x, z)) continue;
        CTerrainTileCell& cell = Cell(x, z);
        cell.SettleUnlessRunningIs(running);
        if (sectorChain_) CollectSectors(cell);
        cell.Objects.Add(object, true);
        if (object->physicsInst) cell.PhysicsObjects.Add(object, true);
        if (object->typeBits & TYPE_TEST_BOX) cell.TestBoxes.Add(object, true);
        if (!shapes) continue;
        if (cell.boundsPending_) {
          GrowObjectBox(cell.pending_.min, cell.pending_.max, box);
        } else {
          GrowObjectBox(cell.objectMin_, cell.objectMax_, box);
          ClipObjectBox(cell.objectMin_, cell.objectMax_, x, z);
        }
      }
    }
  }
  StoreRange(object, now);
  object->gridBox = box;
  if (sectorChain_) UpdateCollectedSectors(object);
}

void CTerrainManager::MarkLeft(CTerrainTileCell& cell) {
  cell.boundsPending_ = true;
  cell.leftWhileRunning_ = GameFrame().running;
  cell.leftAt_ = ++events_;
  cell.pending_.Reset();
}

void CTerrainManager::UnregisterObject(CBaseObject* object) {
  if (!object) return;
  if (IsPlaced(object)) RemoveFromCells(object, RangeOf(object));
  globalObjects_.Objects.Remove(object);
  if (sectorChain_) sectorChain_->RemoveObject(object, true);
  if (object->GetType() & TYPE_LIGHT)
    if (auto* light = dynamic_cast<CLightObject*>(object)) RemoveLightFromCells(&light->GetLightSource());
  StoreRange(object, {-1, -1, -1, -1});
}

void CTerrainManager::RemovePhysicsObjectFromCells(CBaseObject* object) {
  if (!object || !IsPlaced(object)) return;
  const CRange range = RangeOf(object);
  for (int x = std::max(range.firstX, 0); x <= std::min(range.lastX, kLast); ++x) {
    for (int z = std::max(range.firstZ, 0); z <= std::min(range.lastZ, kLast); ++z) {
      Cell(x, z).PhysicsObjects.Remove(object);
    }
  }
}

void CTerrainManager::ComputeCellBounds(int x, int z) {
  if (x < 0 || x > kLast || z < 0 || z > kLast) return;
  CTerrainTileCell& cell = Cell(x, z);
  Vector low, high;
  ResetObjectBox(low, high);
  for (CBaseObject* object : cell.Objects) {
    if (!ShapesCellBoxes(object)) continue;
    CBoundingBox box;
    object->GetGlobalBB(box);
    GrowObjectBox(low, high, box);
  }
  ClipObjectBox(low, high, x, z);
  cell.objectMin_ = low;
  cell.objectMax_ = high;
  cell.boundsPending_ = false;
}

void CTerrainManager::WidenCellBounds(int x, int z, const CBoundingBox& box) {
  if (x < 0 || x > kLast || z < 0 || z > kLast) return;
  CTerrainTileCell& cell = Cell(x, z);
  cell.SettleUnlessRunningIs(GameFrame().running);
  if (cell.boundsPending_) {
    GrowObjectBox(cell.pending_.min, cell.pending_.max, box);
    return;
  }
  GrowObjectBox(cell.objectMin_, cell.objectMax_, box);
  ClipObjectBox(cell.objectMin_, cell.objectMax_, x, z);
}

void CTerrainManager::ClearCellObjectLists() {
  for (int i = 0; i < kGridSize * kGridSize; ++i) {
    // A put-off recompute still needs the objects it counts.
    if (cells_[i].boundsPending_) cells_[i].SettleObjectBox();
    cells_[i].Objects.Clear();
    cells_[i].Lights.Clear();
    cells_[i].TestBoxes.Clear();
    cells_[i].PhysicsObjects.Clear();
  }
}

void CTerrainManager::ConsiderNearObject(CBaseObject* object, int32_t passType, int32_t passFlags) {
  CObjectManager* manager = gObjectManager;
  if (manager->GetVisibleList().Contains(object)) return;
  if (object->IsRenderable()) {
    if (object->IsVisible(nullptr, passType, passFlags)) manager->AddObjectToVisibleList(object);
  } else if (object->IsOnAnimatedList) {
    manager->AddObjectToTemporaryList(object);
  }
}

void CTerrainManager::CollectVisibleObjects(int32_t passType, int32_t passFlags) {
  CObjectManager* manager = gObjectManager;
  if (!manager) return;
  if (passType != 11 && passType != 12) {
    // Hidden layers are skipped (frozen layers are drawn: no setting names the renderer's switch that would
    // hide them); whether any layer is hidden is asked once a pass.
    bool hiddenLayers = false;
    for (int32_t layer = 0; layer < manager->GetLayerCount() && !hiddenLayers; ++layer)
      hiddenLayers = manager->GetLayerFlag1(layer) != 0;
    for (int i = 0; i < kGridSize * kGridSize; ++i) {
      CTerrainTileCell& cell = cells_[i];
      if (cell.Objects.IsEmpty() || !ObjectBoxInFrustum(cell)) continue;
      // The objects of a cell wholly in view need no box test of their own.
      gObjectCellInView = ObjectBoxWhollyInView(cell);
      CBaseObject* const* objects = cell.Objects.begin();
      const int count = cell.Objects.Count();
      for (int i = 0; i < count; ++i) {
        if (i + kPrefetchAhead < count) objects[i + kPrefetchAhead]->PrefetchVisibility();
        CBaseObject* object = objects[i];
        if (manager->GetVisibleList().Contains(object)) continue;
        if (hiddenLayers && manager->GetLayerFlag1(object->Layer)) continue;
        if (object->IsVisible(nullptr, passType, passFlags)) manager->AddObjectToVisibleList(object);
      }
      gObjectCellInView = false;
    }
    return;
  }
  const int radius = gActiveSceneFeel ? gActiveSceneFeel->Visible_terrain_size : 1;
  const CVector3 eye = RenderingEyePosition();
  const int gx = TruncatedSlot(eye.x), gz = TruncatedSlot(eye.z);
  const int firstX = std::max(gx - radius, 0), lastX = std::min(gx + radius, kLast);
  const int firstZ = std::max(gz - radius, 0), lastZ = std::min(gz + radius, kLast);
  for (CBaseObject* object : globalObjects_.Objects) ConsiderNearObject(object, passType, passFlags);
  const bool everyLayer = gEngineMode == ENGINE_LOCAL_GAME;
  for (int x = firstX; x <= lastX; ++x) {
    for (int z = firstZ; z <= lastZ; ++z) {
      CTerrainTileCell& cell = Cell(x, z);
      if (cell.Objects.IsEmpty() || !ObjectBoxInFrustum(cell)) continue;
      gObjectCellInView = ObjectBoxWhollyInView(cell);
      for (CBaseObject* object : cell.Objects) {
        if (!everyLayer && !manager->GetLayerFlag3(object->Layer)) continue;
        ConsiderNearObject(object, passType, passFlags);
      }
      gObjectCellInView = false;
    }
  }
}

// --- Lights -----------------------------------------------------------------------------------------

void CTerrainManager::UpdateLightCells(CLightSource* light) {
  if (!light) return;
  CRange range{0, kLast, 0, kLast};
  const float radius = light->GetInfluenceRadius();
  if (!std::isinf(radius)) {
    const float x = light->position.x, z = light->position.z;
    range = {LowSlot(x - radius), HighSlot(x + radius), LowSlot(z - radius), HighSlot(z + radius)};
  }
  const bool listed = light->cellRange[0] != -1;
  const CRange old{light->cellRange[0], light->cellRange[1], light->cellRange[2], light->cellRange[3]};
  if (listed) {
    for (int cx = old.firstX; cx <= old.lastX; ++cx) {
      for (int cz = old.firstZ; cz <= old.lastZ; ++cz) {
        if (range.IsEmpty() || !range.Contains(cx, cz)) Cell(cx, cz).Lights.Remove(light);
      }
    }
  }
  if (range.IsEmpty()) {
    for (int32_t& end : light->cellRange) end = -1;
    return;
  }
  for (int cx = range.firstX; cx <= range.lastX; ++cx) {
    for (int cz = range.firstZ; cz <= range.lastZ; ++cz) {
      if (!listed || !old.Contains(cx, cz)) Cell(cx, cz).Lights.Add(light, true);
    }
  }
  light->cellRange[0] = range.firstX;
  light->cellRange[1] = range.lastX;
  light->cellRange[2] = range.firstZ;
  light->cellRange[3] = range.lastZ;
}

void CTerrainManager::RemoveLightFromCells(CLightSource* light) {
  if (!light) return;
  if (light->cellRange[0] != -1) {
    for (int cx = std::max(light->cellRange[0], 0); cx <= std::min(light->cellRange[1], kLast); ++cx) {
      for (int cz = std::max(light->cellRange[2], 0); cz <= std::min(light->cellRange[3], kLast); ++cz)
        Cell(cx, cz).Lights.Remove(light);
    }
  }
  for (int32_t& end : light->cellRange) end = -1;
}
