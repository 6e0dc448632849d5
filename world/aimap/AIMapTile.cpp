#include "world/aimap/AIMapTile.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <numbers>

#include "math/RuntimeRandom.h"

namespace {

float gHeightMinimum = 0.0f;
float gHeightMaximum = 0.0f;

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kInverseSpacing = 0.2f;
// A cell number beyond this is no place of any grid; farther positions map to -1.
constexpr float kFarthestCell = 1.0e9f;

// (dc, dr) of the six directions for an even and an odd column: CAIMapTile::kNeighbourSteps, kept as two
// tables of their own here.
constexpr int32_t kEvenSteps[6][2] = {{0, -1}, {-1, -1}, {-1, 0}, {0, 1}, {1, 0}, {1, -1}};
constexpr int32_t kOddSteps[6][2] = {{0, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}};
constexpr bool SameSteps() {
  for (int d = 0; d < 6; ++d)
    for (int i = 0; i < 2; ++i)
      if (kEvenSteps[d][i] != CAIMapTile::kNeighbourSteps[0][d][i] ||
          kOddSteps[d][i] != CAIMapTile::kNeighbourSteps[1][d][i])
        return false;
  return true;
}
static_assert(SameSteps(), "the neighbour steps differ from CAIMapTile::kNeighbourSteps");

float RandomUnit() {
  return static_cast<float>(RuntimeRand()) / static_cast<float>(kRuntimeRandMax);
}

// trunc(v) for a cell number, -1 when v is no number or too far to count.
int32_t CellNumber(float v) {
  if (!(std::fabs(v) < kFarthestCell)) return -1;
  return static_cast<int32_t>(v);
}

}  // namespace

// --- Heights and directions ----------------------------------------------------------------------------

Vector AIMapRandomColour() {
  const float r = RandomUnit();
  const float g = RandomUnit();
  const float b = RandomUnit();
  return Vector(r, g, b, 1.0f);
}

void SetAIMapHeightRange(float minimum, float maximum) {
  gHeightMinimum = minimum;
  gHeightMaximum = maximum;
}

float GetAIMapHeightMinimum() {
  return gHeightMinimum;
}

float GetAIMapHeightMaximum() {
  return gHeightMaximum;
}

uint8_t EncodeDirectionByte(float x, float z) {
  const float e = (std::atan2(z, x) / kPi + 1.0f) * 0.5f * 254.0f + 0.5f;
  if (!(e > 0.0f)) return 1;
  const float v = std::floor(e);
  return static_cast<uint8_t>((v >= 254.0f ? 254 : static_cast<int32_t>(v)) + 1);
}

const CAIMapDirection* GetAIMapDirectionTable() {
  static const std::array<CAIMapDirection, 256> table = [] {
    std::array<CAIMapDirection, 256> t{};
    t[0] = {0.0f, 0.0f};
    for (int k = 1; k < 256; ++k) {
      const float a = (static_cast<float>(k - 1) / 254.0f * 2.0f - 1.0f) * kPi;
      t[static_cast<size_t>(k)] = {std::cos(a), std::sin(a)};
    }
    return t;
  }();
  return table.data();
}

float CAIMapNode::GetHeight() const {
  return GetHeight(gHeightMinimum, gHeightMaximum);
}

void CAIMapNode::SetHeight(float height) {
  float ratio = (height - gHeightMinimum) / (gHeightMaximum - gHeightMinimum);
  if (!(ratio >= 0.0f)) ratio = 0.0f;  // below the range, and no number
  if (ratio > 1.0f) ratio = 1.0f;
  const uint32_t q = static_cast<uint32_t>(ratio * static_cast<float>(kHeightLevels));
  Word = (Word & ~kHeightMask) | (q & kHeightMask);
}

// --- Walkable surfaces ---------------------------------------------------------------------------------

CAIMapLayerSource::CAIMapLayerSource() : Colour(AIMapRandomColour()) {}

CAIMapLayerSource::~CAIMapLayerSource() = default;

bool CAIMapLayerSource::IsSameKind(const CAIMapLayerSource& other) const {
  return WalkableKind == other.WalkableKind;
}

bool CAIMapLayerSource::CoversPoint(const CVector3& point, float lowerHeight) const {
  return point.x >= Bounds.min.x && point.x <= Bounds.max.x && point.z >= Bounds.min.z &&
         point.z <= Bounds.max.z && Bounds.min.y <= point.y && Bounds.max.y >= lowerHeight;
}

// --- The tile ------------------------------------------------------------------------------------------

CAIMapTile::CAIMapTile() : Colour(AIMapRandomColour()) {}

CAIMapTile::~CAIMapTile() = default;

CAIMapNode* CAIMapTile::GetNode(int32_t c, int32_t r) const {
  if (!IsInGrid(c, r)) return nullptr;
  const int64_t at = int64_t{c} + int64_t{r} * Columns;
  return at < Grid.Count() ? Grid[static_cast<int32_t>(at)] : nullptr;
}

CAIMapNode** CAIMapTile::GetNodeSlot(int32_t c, int32_t r) {
  if (!IsInGrid(c, r)) return nullptr;
  const int64_t at = int64_t{c} + int64_t{r} * Columns;
  return at < Grid.Count() ? &Grid[static_cast<int32_t>(at)] : nullptr;
}

CVector3 CAIMapTile::GetNodePosition(int32_t c, int32_t r) const {
  return GetNodePosition(c, r, GetNode(c, r), gHeightMinimum, gHeightMaximum);
}

void CAIMapTile::PositionToNode(const CVector3& position, int32_t& c, int32_t& r) const {
  c = CellNumber((position.x - OriginX) * kInverseSpacing);
  const float dz = position.z - OriginZ;
  r = CellNumber(((c & 1) ? dz : dz + kHalfSpacing) * kInverseSpacing);
}

void CAIMapTile::StepToNeighbour(int32_t& c, int32_t& r, int32_t direction) {
  if (direction < 0 || direction >= kDirectionCount) return;
  const int32_t* step = (c & 1) ? kOddSteps[direction] : kEvenSteps[direction];
  c += step[0];
  r += step[1];
}

CAIMapNode* CAIMapTile::GetNeighbourNode(int32_t c, int32_t r, int32_t direction) const {
  if (direction < 0 || direction >= kDirectionCount) return nullptr;
  StepToNeighbour(c, r, direction);
  return GetNode(c, r);
}

int32_t CAIMapTile::CountNeighbours(int32_t c, int32_t r) const {
  int32_t count = 0;
  for (int32_t d = 0; d < kDirectionCount; ++d)
    if (GetNeighbourNode(c, r, d)) ++count;
  return count;
}

int32_t CAIMapTile::DirectionToPosition(int32_t c, int32_t r, const CVector3& position) const {
  const CVector3 from = GetNodePosition(c, r);
  const float dx = position.x - from.x;
  const float dz = position.z - from.z;
  const float u = std::atan2(dx, dz) / (2.0f * kPi) + 0.5f + 1.0f / 12.0f;
  const float direction = std::fmod(u, 1.0f) * 6.0f;
  if (!(direction >= 0.0f)) return 0;  // no number
  return direction >= 6.0f ? 5 : static_cast<int32_t>(direction);
}

bool CAIMapTile::FindNearestNode(const CVector3& position, int32_t& c, int32_t& r) const {
  if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) return false;
  if (!(std::fabs(position.x - OriginX) * kInverseSpacing < kFarthestCell) ||
      !(std::fabs(position.z - OriginZ) * kInverseSpacing < kFarthestCell))
    return false;
  int32_t c0 = 0;
  int32_t r0 = 0;
  PositionToNode(position, c0, r0);
  const int64_t cc = c0;
  const int64_t rc = r0;
  const int64_t columns = Columns;
  const int64_t rows = Rows;
  // The cell's squared distance to the position, or -1 for no node.
  const auto score = [&](int64_t x, int64_t z) -> float {
    if (x < 0 || z < 0 || x >= columns || z >= rows) return -1.0f;
    if (!GetNode(static_cast<int32_t>(x), static_cast<int32_t>(z))) return -1.0f;
    const CVector3 p = GetNodePosition(static_cast<int32_t>(x), static_cast<int32_t>(z));
    const float dx = p.x - position.x;
    const float dy = p.y - position.y;
    const float dz = p.z - position.z;
    return dx * dx + dy * dy + dz * dz;
  };
  // Ring R > 0 looks at columns cc - R .. cc + R and rows rc - R .. rc + R only (ring 0 at rows rc and
  // rc + 1), so the rings between ring 0 and the first that reaches the grid hold nothing.
  const int64_t dc = cc < 0 ? -cc : (cc >= columns ? cc - columns + 1 : 0);
  const int64_t dr = rc < 0 ? -rc : (rc >= rows ? rc - rows + 1 : 0);
  const int64_t firstReaching = std::max<int64_t>({1, dc, dr});
  for (int64_t ring = 0;; ring = ring == 0 ? firstReaching : ring + 1) {
    if (cc - ring < 0 && cc + ring >= columns && rc - ring < 0 && rc + ring >= rows) return false;
    // Each step l of the ring looks at (l, rc - R), (l, rc + R) and the two side cells
    // (cc -/+ R, rc - R + 1); the first step that meets a node gives the best of its four cells. The
    // side cells are the same in every step, so when one holds a node the first step decides; otherwise
    // only the steps whose column lies in the grid can meet one.
    const int64_t sideRow = rc - ring + 1;
    const bool sideHolds = score(cc - ring, sideRow) >= 0.0f || score(cc + ring, sideRow) >= 0.0f;
    const int64_t first = sideHolds ? cc - ring : std::max<int64_t>(cc - ring, 0);
    const int64_t last = sideHolds ? cc - ring : std::min<int64_t>(cc + ring, columns - 1);
    for (int64_t l = first; l <= last; ++l) {
      const int64_t cells[4][2] = {
          {l, rc - ring}, {l, rc + ring}, {cc - ring, sideRow}, {cc + ring, sideRow}};
      float best = FLT_MAX;
      bool found = false;
      for (const auto& cell : cells) {
        const float s = score(cell[0], cell[1]);
        if (s < 0.0f) continue;
        // Strictly smaller replaces: the first of equal scores wins.
        if (!found || s < best) {
          best = s;
          c = static_cast<int32_t>(cell[0]);
          r = static_cast<int32_t>(cell[1]);
        }
        found = true;
      }
      if (found) return true;
    }
  }
}

CAIMapLinkEntry* CAIMapTile::GetNodeLink(const CAIMapNode& node) {
  if (node.LinkNumber == 0 || node.LinkNumber > LinkTable.Count()) return nullptr;
  return &LinkTable[node.LinkNumber - 1];
}

const CAIMapLinkEntry* CAIMapTile::GetNodeLink(const CAIMapNode& node) const {
  if (node.LinkNumber == 0 || node.LinkNumber > LinkTable.Count()) return nullptr;
  return &LinkTable[node.LinkNumber - 1];
}

CAIMapLinkEntry* CAIMapTile::EnsureNodeLink(CAIMapNode& node) {
  if (node.LinkNumber != 0) return GetNodeLink(node);
  if (LinkTable.Count() >= 0xFFFF) return nullptr;
  LinkTable.Add(CAIMapLinkEntry{});
  node.LinkNumber = static_cast<uint16_t>(LinkTable.Count());
  return &LinkTable[LinkTable.Count() - 1];
}

void CAIMapTile::RenderSources() const {
  for (const std::unique_ptr<CAIMapLayerSource>& source : Sources)
    if (source) source->Draw();
}
