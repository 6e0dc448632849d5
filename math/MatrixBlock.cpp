#include "math/MatrixBlock.h"

#include <cmath>
#include <utility>

#include "math/detail/Ops.h"

using namespace math_detail;

namespace {

constexpr float kJointDistance = 1.1f;

// The marker's translation row placed by m (all four components take part).
CVector3 PlacedPosition(const Matrix& marker, const Matrix& m) {
  const auto& r = marker.m[3];
  return Xyz(TransformVector(Vector(r[0], r[1], r[2], r[3]), m));
}

// World height of the marker's translation row placed by m (the row times column 1 of m).
float PlacedHeight(const Matrix& marker, const Matrix& m) {
  const auto& r = marker.m[3];
  return r[0] * m.m[0][1] + r[1] * m.m[1][1] + r[2] * m.m[2][1] + r[3] * m.m[3][1];
}

bool Meets(const CVector3& p, const CVector3& q) {
  return Length(Sub(p, q)) <= kJointDistance;
}

}  // namespace

CMatrixBlock& CMatrixBlock::SetMarkers(Matrix marker0, Matrix marker1, Matrix marker2, Matrix marker3) {
  marker[0] = marker0;
  marker[1] = marker1;
  marker[2] = marker2;
  marker[3] = marker3;
  return *this;
}

void CMatrixBlock::Setup(Matrix m) {
  location = m;
}

int CMatrixBlock::CountJoints(const CMatrixBlock& other, Matrix a, Matrix b) const {
  CVector3 mine[4], theirs[4];
  for (int k = 0; k < 4; ++k) {
    mine[k] = PlacedPosition(marker[k], a);
    theirs[k] = PlacedPosition(other.marker[k], b);
  }
  int joints = 0;
  if (Meets(mine[3], theirs[2]) || Meets(mine[3], theirs[0])) ++joints;
  if (Meets(mine[1], theirs[0]) || Meets(mine[1], theirs[2])) ++joints;
  if (Meets(mine[0], theirs[1]) || Meets(mine[0], theirs[3])) ++joints;
  if (Meets(mine[2], theirs[1]) || Meets(mine[2], theirs[3])) ++joints;
  return joints;
}

CMatrixBlockChain::~CMatrixBlockChain() {
  DeleteFollowing();
}

void CMatrixBlockChain::TransformAll(const CMatrixBlock& block, Matrix m) {
  // Slot s takes marker kMarkerOf[s] (the middle two are crossed over).
  static constexpr int kMarkerOf[4] = {0, 2, 1, 3};
  if (!filled) {
    for (int s = 0; s < 4; ++s) slot[s] = Then(block.marker[kMarkerOf[s]], m);
    filled = 1;
    return;
  }
  for (int s = 0; s < 4; ++s) {
    const Matrix& marker = block.marker[kMarkerOf[s]];
    const float height = PlacedHeight(marker, m);
    const float held = slot[s].m[3][1];
    const bool better = s < 2 ? height < held : height > held;  // lower low ends, higher high ends
    if (better) slot[s] = Then(marker, m);
  }
}

void CMatrixBlockChain::Append(std::unique_ptr<CMatrixBlockChain> record) {
  CMatrixBlockChain* last = this;
  while (last->next_) last = last->next_.get();
  last->next_ = std::move(record);
}

void CMatrixBlockChain::DeleteFollowing() {
  // Reverse the followers, then free them from the (former) far end; no recursion however long the list.
  std::unique_ptr<CMatrixBlockChain> rest = std::move(next_);
  std::unique_ptr<CMatrixBlockChain> reversed;
  while (rest) {
    std::unique_ptr<CMatrixBlockChain> following = std::move(rest->next_);
    rest->next_ = std::move(reversed);
    reversed = std::move(rest);
    rest = std::move(following);
  }
  while (reversed) {
    std::unique_ptr<CMatrixBlockChain> nearer = std::move(reversed->next_);
    reversed.reset();
    reversed = std::move(nearer);
  }
}
