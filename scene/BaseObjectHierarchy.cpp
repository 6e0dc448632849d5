// The object tree (children chains, moving between parents, the schematic layout, unlinking) and the
// location update that keeps the four matrices in step with Position, Rotation, Scale and the parent.

#include <algorithm>
#include <cmath>

#include "math/VectorOps.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kSchematicStepX = 60.0f;
constexpr float kSchematicStepY = 30.0f;
constexpr int kSchematicRow = 6;

// Sine and cosine of an angle in degrees; exactly 0 gives 0 and 1 without evaluating the functions.
void SinCos(float degrees, float& s, float& c) {
  if (degrees == 0.0f) {
    s = 0.0f;
    c = 1.0f;
    return;
  }
  const float radians = degrees * kRadiansPerDegree;
  s = std::sin(radians);
  c = std::cos(radians);
}

// a x b in row-vector order: a is applied first.
Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r.m[i][j] =
          a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    }
  }
  return r;
}

Matrix RotationX(float degrees) {
  float s, c;
  SinCos(degrees, s, c);
  return Matrix(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
}

Matrix RotationY(float degrees) {
  float s, c;
  SinCos(degrees, s, c);
  return Matrix(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
}

Matrix RotationZ(float degrees) {
  float s, c;
  SinCos(degrees, s, c);
  return Matrix(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

// S(scale) x Rx x Ry x Rz x T(position), written out.
Matrix BuildLocalMatrix(const Vector& position, const Vector& rotation, const Vector& scale) {
  float sx, cx, sy, cy, sz, cz;
  SinCos(rotation.x, sx, cx);
  SinCos(rotation.y, sy, cy);
  SinCos(rotation.z, sz, cz);
  const float kx = scale.x, ky = scale.y, kz = scale.z;
  return Matrix(kx * (cy * cz), kx * (cy * sz), kx * -sy, 0.0f,                                      //
                ky * (sx * sy * cz - cx * sz), ky * (sx * sy * sz + cx * cz), ky * (sx * cy), 0.0f,  //
                kz * (cx * sy * cz + sx * sz), kz * (cx * sy * sz - sx * cz), kz * (cx * cy), 0.0f,  //
                position.x, position.y, position.z, position.w);
}

// T(-position) x Rz(-z) x Ry(-y) x Rx(-x) x S(1 / scale), multiplied from the scale outwards.
Matrix BuildInverseLocalMatrix(const Vector& position, const Vector& rotation, const Vector& scale) {
  const Matrix inverseScale(1.0f / scale.x, 0, 0, 0, 0, 1.0f / scale.y, 0, 0, 0, 0, 1.0f / scale.z, 0, 0, 0,
                            0, 1);
  Matrix m = Multiply(RotationX(-rotation.x), inverseScale);
  m = Multiply(RotationY(-rotation.y), m);
  m = Multiply(RotationZ(-rotation.z), m);
  const Matrix translation(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -position.x, -position.y, -position.z, 1);
  return Multiply(translation, m);
}

float Minor3(const Matrix& m, int skipRow) {
  int r[3], n = 0;
  for (int i = 0; i < 4; ++i) {
    if (i != skipRow) r[n++] = i;
  }
  const float(&a)[4] = m.m[r[0]];
  const float(&b)[4] = m.m[r[1]];
  const float(&c)[4] = m.m[r[2]];
  return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
         a[2] * (b[0] * c[1] - b[1] * c[0]);
}

// Cofactor expansion along column 3; terms whose element is 0 are skipped.
float Determinant(const Matrix& m) {
  float det = 0.0f;
  for (int row = 0; row < 4; ++row) {
    if (m.m[row][3] == 0.0f) continue;
    const float sign = ((row + 3) % 2 == 0) ? 1.0f : -1.0f;
    det += sign * m.m[row][3] * Minor3(m, row);
  }
  return det;
}

float AxisLength(const float (&row)[4]) {
  return std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
}

float ToDegrees(float radians) {
  float degrees = radians * kDegreesPerRadian;
  if (degrees < 0.0f) degrees += 360.0f;
  return degrees;
}

// Position, scale (z negative for a mirroring matrix) and angles in degrees of a transform.
void Decompose(const Matrix& m, Vector& position, Vector& scale, Vector& rotation) {
  position = Vector(m.m[3][0], m.m[3][1], m.m[3][2], m.m[3][3]);
  const float kx = AxisLength(m.m[0]);
  const float ky = AxisLength(m.m[1]);
  float kz = AxisLength(m.m[2]);
  if (Determinant(m) < 0.0f) kz = -kz;
  scale = Vector(kx, ky, kz, 1.0f);
  const float r00 = m.m[0][0] / kx, r01 = m.m[0][1] / kx, r02 = m.m[0][2] / kx;
  const float r10 = m.m[1][0] / ky, r12 = m.m[1][2] / ky;
  const float r20 = m.m[2][0] / kz, r22 = m.m[2][2] / kz;
  const float threshold = 1.0f - 0.000001f;
  float ax, ay, az;
  if (r02 >= threshold) {
    ax = std::atan2(-r10, -r20);
    ay = 1.5f * kPi;
    az = 0.0f;
  } else if (r02 <= -threshold) {
    ax = std::atan2(r10, r20);
    ay = 0.5f * kPi;
    az = 0.0f;
  } else {
    ax = std::atan2(r12, r22);
    ay = std::asin(-r02);
    az = std::atan2(r01, r00);
  }
  rotation = Vector(ToDegrees(ax), ToDegrees(ay), ToDegrees(az), 1.0f);
}

}  // namespace

void CBaseObject::UpdateLocation(bool rebuildLocal, bool updateChildren) {
  if (rebuildLocal) locationMatrix = BuildLocalMatrix(Position, Rotation, Scale);
  inverseLocationMatrix = BuildInverseLocalMatrix(Position, Rotation, Scale);
  if (!belongsTo || (belongsTo->typeBits & TYPE_SCENE)) {
    renderMatrix = locationMatrix;
    inverseRenderMatrix = inverseLocationMatrix;
  } else {
    renderMatrix = Multiply(locationMatrix, belongsTo->renderMatrix);
    inverseRenderMatrix = Multiply(belongsTo->inverseRenderMatrix, inverseLocationMatrix);
  }
  if (Determinant(renderMatrix) < 0.0f) {
    stateFlags |= STATE_MIRRORED;
  } else {
    stateFlags &= static_cast<uint8_t>(~STATE_MIRRORED);
  }
  if (updateChildren) {
    for (CBaseObject* child = objfirst; child; child = child->next) child->UpdateLocation(true, true);
  }
  // Terrain cells, the sound stub and the script callback follow the location once they exist.
  ComputeGlobalBB();
}

void CBaseObject::SetPosition(float x, float y, float z) {
  Position = Vector(x, y, z, 1.0f);
  UpdateLocation(true, true);
}

void CBaseObject::SetPosition(const CVector3& position) {
  if (position.x == Position.x && position.y == Position.y && position.z == Position.z) return;
  SetPosition(position.x, position.y, position.z);
}

void CBaseObject::AddChild(CBaseObject* child) {
  if (!objfirst) {
    objfirst = objlast = child;
    child->prev = child->next = nullptr;
  } else if (child->typeBits & TYPE_ITEM) {
    child->prev = nullptr;
    child->next = objfirst;
    objfirst->prev = child;
    objfirst = child;
  } else {
    child->next = nullptr;
    child->prev = objlast;
    objlast->next = child;
    objlast = child;
  }
  child->belongsTo = this;
  HierarchyNoOp(child);
  ArrangeSchematicChildren();
}

void CBaseObject::RemoveChild(CBaseObject* child) {
  child->belongsTo = nullptr;
  if (child == objfirst) {
    objfirst = child->next;
    if (objfirst) objfirst->prev = nullptr;
  }
  if (child == objlast) {
    objlast = child->prev;
    if (objlast) objlast->next = nullptr;
  }
  if (child->prev) child->prev->next = child->next;
  if (child->next) child->next->prev = child->prev;
}

bool CBaseObject::IsInSubtreeOf(const CBaseObject* ancestor) const {
  for (const CBaseObject* object = this; object; object = object->belongsTo) {
    if (object == ancestor) return true;
  }
  return false;
}

void CBaseObject::ChangeParent(CBaseObject* newParent) {
  if (!newParent) newParent = gObjectManager ? gObjectManager->GetRoot() : nullptr;
  if (!newParent || newParent == this || newParent == belongsTo) return;
  if (Optimized == 2 || newParent->Optimized == 2) return;
  if (newParent->IsInSubtreeOf(this)) return;
  const Matrix local = Multiply(renderMatrix, newParent->inverseRenderMatrix);
  if (belongsTo) belongsTo->RemoveChild(this);
  prev = next = nullptr;
  newParent->AddChild(this);
  Decompose(local, Position, Scale, Rotation);
  UpdateLocation(true, true);
}

void CBaseObject::ArrangeSchematicChildren() {
  int count = 0;
  for (const CBaseObject* child = objfirst; child; child = child->next) ++count;
  if (count == 0) return;
  const float width = count < kSchematicRow ? static_cast<float>(count - 1) * kSchematicStepX
                                            : static_cast<float>(kSchematicRow - 1) * kSchematicStepX;
  const float rowStart = Schematic_position_X - width * 0.5f;
  float x = rowStart;
  float y = Schematic_position_Y - kSchematicStepY;
  int inRow = 0;
  for (CBaseObject* child = objfirst; child; child = child->next) {
    child->Schematic_position_X = x;
    child->Schematic_position_Y = y;
    child->ArrangeSchematicChildren();
    if (++inRow == kSchematicRow) {
      inRow = 0;
      x = rowStart;
      y -= kSchematicStepY;
    } else {
      x += kSchematicStepX;
    }
  }
}

void CBaseObject::UnlinkFromHierarchy() {
  RemoveFromManager();
  ReleaseRenderData();
  for (CBaseObject* child = objfirst; child;) {
    CBaseObject* following = child->next;
    child->ChangeParent(belongsTo);
    child = following;
  }
  if (belongsTo) belongsTo->RemoveChild(this);
}

void CBaseObject::DeleteChildrenAndUnlink() {
  while (CBaseObject* child = objfirst) {
    objfirst = child->next;
    if (objfirst) objfirst->prev = nullptr;
    child->next = child->prev = nullptr;
    delete child;
  }
  objfirst = objlast = nullptr;
  UnlinkFromHierarchy();
}

int32_t CBaseObject::CountAllDowntree() const {
  int32_t count = 1;
  for (const CBaseObject* child = objfirst; child; child = child->next) count += child->CountAllDowntree();
  return count;
}

void CBaseObject::CollectDowntree(std::vector<CBaseObject*>& objects, bool unique) {
  if (!unique || std::find(objects.begin(), objects.end(), this) == objects.end()) objects.push_back(this);
  for (CBaseObject* child = objfirst; child; child = child->next) child->CollectDowntree(objects, unique);
}
