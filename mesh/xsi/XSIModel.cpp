// CXSIModel: reading an SI_Model with its transforms, base poses, children, mesh, camera and lights;
// the matrix composition and decomposition; the mesh preparation pass.
#include <cmath>
#include <cstring>

#include "mesh/xsi/XSIScene.h"
#include "mesh/xsi/XSITokens.h"

// Rows 0 to 2 are the rotated axes, each multiplied by its own scale, and row 3 is the
// translation, so a row vector is scaled, turned about X, Y and Z in that order, then moved. With
// unit scale and only r.z = 90, row 0 becomes (0, 1, 0): the X axis turns onto +Y.
Matrix XSIComposeSRT(const Vector& s, const Vector& r, const Vector& t) {
  constexpr float kRadians = 3.14159265358979f / 180.0f;
  auto sc = [](float degrees, float& sine, float& cosine) {
    if (degrees == 0.0f) {
      sine = 0.0f, cosine = 1.0f;
    } else {
      sine = std::sin(degrees * kRadians), cosine = std::cos(degrees * kRadians);
    }
  };
  float sx, cx, sy, cy, sz, cz;
  sc(r.x, sx, cx);
  sc(r.y, sy, cy);
  sc(r.z, sz, cz);
  return Matrix(s.x * cy * cz, s.x * cy * sz, s.x * -sy, 0,                                        //
                s.y * (sx * sy * cz - cx * sz), s.y * (sx * sy * sz + cx * cz), s.y * sx * cy, 0,  //
                s.z * (cx * sy * cz + sx * sz), s.z * (cx * sy * sz - sx * cz), s.z * cx * cy, 0,  //
                t.x, t.y, t.z, 1);
}

namespace {

// Determinant expanded along the fourth column, zero entries skipped.
float Determinant(const Matrix& m) {
  // Gives the unsigned 3 x 3 determinant of the first three columns with one row left out; the
  // loop below supplies the sign.
  auto minor3 = [&m](int skipRow) {
    int rows[3], k = 0;
    for (int r = 0; r < 4; ++r)
      if (r != skipRow) rows[k++] = r;
    const float(&a)[4] = m.m[rows[0]];
    const float(&b)[4] = m.m[rows[1]];
    const float(&c)[4] = m.m[rows[2]];
    return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
           a[2] * (b[0] * c[1] - b[1] * c[0]);
  };
  float det = 0.0f;
  for (int r = 0; r < 4; ++r) {
    // For an affine matrix the fourth column is (0, 0, 0, 1), so only row 3 contributes, with sign
    // +1, and the result is the determinant of the upper 3 x 3 part.
    if (m.m[r][3] == 0.0f) continue;
    const float sign = ((r + 3) % 2 == 0) ? 1.0f : -1.0f;
    det += sign * m.m[r][3] * minor3(r);
  }
  return det;
}

// Strikes out one row and one column, takes the determinant of the remaining 3 x 3 and negates it
// when row + column is odd, as for (0, 1).
float Cofactor(const Matrix& m, int row, int column) {
  float sub[3][3];
  int i = 0;
  for (int r = 0; r < 4; ++r) {
    if (r == row) continue;
    int j = 0;
    for (int c = 0; c < 4; ++c) {
      if (c == column) continue;
      sub[i][j++] = m.m[r][c];
    }
    ++i;
  }
  const float minor = sub[0][0] * (sub[1][1] * sub[2][2] - sub[1][2] * sub[2][1]) -
                      sub[0][1] * (sub[1][0] * sub[2][2] - sub[1][2] * sub[2][0]) +
                      sub[0][2] * (sub[1][0] * sub[2][1] - sub[1][1] * sub[2][0]);
  return ((row + column) % 2 == 0) ? minor : -minor;
}

}  // namespace

// With row vectors the product applies a first and b second, so a child's local matrix goes on the
// left and its parent's on the right.
Matrix XSIMultiply(const Matrix& a, const Matrix& b) {
  Matrix out;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      out.m[r][c] =
          a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] + a.m[r][3] * b.m[3][c];
  return out;
}

Matrix XSIInverse(const Matrix& m) {
  float det = Determinant(m);
  // A matrix with a collapsed axis, such as a scale of 0, has no inverse. Dividing by 1 then keeps
  // the entries finite, but the result is the bare adjugate and does not undo m.
  if (std::fabs(det) < 1e-12f) det = 1.0f;
  Matrix out;
  // Row and column are swapped on writing, because the adjugate is the transpose of the cofactor
  // matrix.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out.m[c][r] = Cofactor(m, r, c) / det;
  return out;
}

// Undoes XSIComposeSRT for the scale and the angles; the translation is left to the caller, who
// takes it from row 3. Each row is a unit axis times its scale, so the row lengths are the scales.
void XSIDecomposeSRT(const Matrix& m, Vector& s, Vector& r) {
  auto length = [&m](int row) {
    return std::sqrt(m.m[row][0] * m.m[row][0] + m.m[row][1] * m.m[row][1] + m.m[row][2] * m.m[row][2]);
  };
  s = Vector(length(0), length(1), length(2), 1);
  // Lengths lose the sign, so a mirrored matrix gets its minus on Z whichever axis was mirrored.
  // Scale (-1, 1, 1) without rotation comes back as (1, 1, -1) with X and Z at 180 degrees, which
  // composes to the same matrix.
  if (Determinant(m) < 0.0f) s.z = -s.z;
  auto row = [&m](int i, float scale, float out[3]) {
    // An axis of scale 0 has no direction left; a zero row avoids the division by zero.
    for (int c = 0; c < 3; ++c) out[c] = scale != 0.0f ? m.m[i][c] / scale : 0.0f;
  };
  float a[3], b[3], c[3];
  row(0, s.x, a);
  row(1, s.y, b);
  row(2, s.z, c);
  // In the composed matrix this entry is minus the sine of the Y angle, hence the negation in asin
  // below.
  const float sine = a[2];
  float x, y, z;
  // Away from the poles the cosine of Y is positive and cancels out of both atan2 calls. Close to
  // +1 or -1 it vanishes, X and Z turn about the same axis and cannot be told apart, so the other
  // branches set Z to 0 and give the whole turn to X.
  if (sine > -0.999999f && sine < 0.999999f) {
    x = std::atan2(b[2], c[2]);
    y = std::asin(-sine);
    z = std::atan2(a[1], a[0]);
  } else if (sine <= -0.999999f) {
    // Y is 90 degrees here, and with Z at 0 the first column of rows 1 and 2 holds the sine and
    // cosine of X.
    x = std::atan2(b[0], c[0]);
    y = 1.5707964f;
    z = 0.0f;
  } else {
    // Y is 270 degrees here, so the same two entries hold the negated sine and cosine of X.
    x = std::atan2(-b[0], -c[0]);
    y = 4.71238911151886f;
    z = 0.0f;
  }
  auto degrees = [](float radians) {
    float d = radians * 57.29578f;
    // Negative angles move up one full turn, so -90 is reported as 270.
    if (d < 0.0f) d += 360.0f;
    return d;
  };
  r = Vector(degrees(x), degrees(y), degrees(z), 1);
}

// Each step detaches the follower before its predecessor is deleted, so that destructor finds no
// sibling to follow. Children are still released by recursion, whose depth Read limits with
// kMaxDepth.
CXSIModel::~CXSIModel() {
  // A long sibling chain is released in a loop, not by nested destructors.
  std::unique_ptr<CXSIModel> next = std::move(nextSibling);
  while (next) next = std::move(next->nextSibling);
}

// Only this model and its subtree are searched, so a lookup over the whole scene has to start at
// the root. Among equal names the first in depth-first order wins.
CXSIModel* CXSIModel::FindByName(const char* wanted) {
  if (name == wanted) return this;
  for (CXSIModel* child = firstChild.get(); child; child = child->nextSibling.get()) {
    if (CXSIModel* found = child->FindByName(wanted)) return found;
  }
  return nullptr;
}

bool CXSIModel::ReadTopLevel(CXSIScene& scene, CXSIStream& in) {
  auto model = std::make_unique<CXSIModel>();
  // The parent link must be in place before Read, because ApplyBasePose combines the pose with the
  // parent's while the model is still being read.
  model->parent = this;
  bool camera = false;
  if (!model->Read(scene, in, 1, camera)) return false;
  if (camera) return true;  // a top-level camera model is dropped with its children
  // Top-level models keep their file order, whereas InsertChild sorts nested ones by name.
  std::unique_ptr<CXSIModel>* slot = &firstChild;
  while (*slot) slot = &(*slot)->nextSibling;
  *slot = std::move(model);
  return true;
}

void CXSIModel::InsertChild(std::unique_ptr<CXSIModel> child) {
  // The slot is the link to be rewritten, either firstChild or some nextSibling, so the front,
  // middle and end need no separate cases. With "arm" and "leg" present, "head" stops at the link
  // to "leg" and takes it over as its follower.
  std::unique_ptr<CXSIModel>* slot = &firstChild;
  if (name == "MDL-body_down") {
    while (*slot) slot = &(*slot)->nextSibling;
  } else {
    while (*slot && (*slot)->name < child->name) slot = &(*slot)->nextSibling;
  }
  child->nextSibling = std::move(*slot);
  *slot = std::move(child);
}

// Before 3.00 the pose just read is relative to the parent; from 3.00 on it is already global and
// the local one is derived from it. Both use the parent's matrices as they stand at this moment,
// so a parent's pose has to come before its nested models in the file.
void CXSIModel::ApplyBasePose() {
  if (!parent) return;
  if (!IsXSI300()) {
    globalBasePose = XSIMultiply(localBasePose, parent->globalBasePose);
    // The inverse of local * parent is the inverse of the parent times the inverse of local, in
    // that order.
    inverseGlobalBasePose = XSIMultiply(parent->inverseGlobalBasePose, XSIInverse(localBasePose));
  } else {
    globalBasePose = localBasePose;
    inverseGlobalBasePose = XSIInverse(globalBasePose);
    // Solves global = local * parent for local; the global pose must be saved first, since this
    // overwrites the matrix that was read.
    localBasePose = XSIMultiply(globalBasePose, XSIInverse(parent->globalBasePose));
  }
}

// Takes the templates inside the model in whatever order they come, until the model's own closing
// brace; nested models recurse with depth + 1.
bool CXSIModel::Read(CXSIScene& scene, CXSIStream& in, int depth, bool& isCamera) {
  const char* what = "SI_Model";
  if (depth > kMaxDepth) return in.Fail(what, "models nested more than %d deep", kMaxDepth);
  if (++scene.modelCount > kMaxModels) return in.Fail(what, "more than %d models", kMaxModels);
  if (!in.Token(name, what, "the model name") || !in.Expect("{", what)) return false;
  const bool looseRoom = IsXSI300();
  // Set once localBasePose has come from a base pose template or from the first SRT transform, so
  // that neither a later SRT nor the fallback at the end replaces it.
  bool basePoseRead = false;
  std::string token;
  for (;;) {
    if (!XSIReadToken(in.file, token)) {
      // A failed read ends the parse only at the end of the file or on a read error; without this
      // test a truncated file would loop forever.
      if (std::feof(in.file) || std::ferror(in.file))
        return in.Fail(what, "the file ends before the closing brace of %s", name.c_str());
      continue;
    }
    if (token == "}") break;
    if (token == "FrameTransformMatrix") {
      if (!XSIReadMatrix(in.file, localTransform))
        return in.Fail("FrameTransformMatrix", "sixteen numbers expected");
      translation = Vector(localTransform.m[3][0], localTransform.m[3][1], localTransform.m[3][2], 1);
      XSIDecomposeSRT(localTransform, scaling, rotation);
      localBasePose = localTransform;
    } else if (token == "SI_FrameBasePoseMatrix") {
      if (!XSIReadMatrix(in.file, localBasePose))
        return in.Fail("SI_FrameBasePoseMatrix", "sixteen numbers expected");
      basePoseRead = true;
      ApplyBasePose();
    } else if (token == "SI_Transform") {
      std::string transformName;
      if (!in.Token(transformName, "SI_Transform", "the transform name") || !in.Expect("{", "SI_Transform"))
        return false;
      Vector s, r, t;
      if (!XSIReadVector(in.file, s) || !XSIReadVector(in.file, r) || !XSIReadVector(in.file, t))
        return in.Fail("SI_Transform", "scaling, rotation and translation expected");
      // A name starting with "SRT" marks the current transform; any other name marks the base
      // pose.
      if (transformName.compare(0, 3, "SRT") == 0) {
        scaling = s, rotation = r, translation = t;
        localTransform = XSIComposeSRT(s, r, t);
        if (!basePoseRead) {
          localBasePose = localTransform;
          basePoseRead = true;
        }
      } else {
        localBasePose = XSIComposeSRT(s, r, t);
        basePoseRead = true;
        ApplyBasePose();
      }
      if (!in.Expect("}", "SI_Transform")) return false;
    } else if (token == "SI_TransformAnimation") {
      if (!curves.ReadTransformAnimation(in)) return false;
    } else if (token == "SI_FCurve") {
      if (!curves.ReadFCurve(in, looseRoom)) return false;
    } else if (token == "SI_Model") {
      auto child = std::make_unique<CXSIModel>();
      child->parent = this;
      // The child's flag is not looked at: a nested camera model stays in the tree, and only
      // ReadTopLevel drops one.
      bool childCamera = false;
      if (!child->Read(scene, in, depth + 1, childCamera)) return false;
      InsertChild(std::move(child));
    } else if (token == "SI_Mesh") {
      // In animation-only mode only the shapes are read, so a shape animation is not lost.
      mesh = std::make_unique<CXSIMesh>();
      if (!mesh->Read(in, GetXSIAnimationOnlyMode())) return false;
    } else if (token == "SI_Camera") {
      camera = std::make_unique<CXSICamera>();
      CXSICamera& c = *camera;
      if (!in.Token(c.name, "SI_Camera", "the camera name") || !in.Expect("{", "SI_Camera") ||
          !in.Floats(c.position, 3, "SI_Camera", "the position") ||
          !in.Floats(c.interest, 3, "SI_Camera", "the interest") ||
          !in.Float(c.roll, "SI_Camera", "the roll") ||
          !in.Float(c.fieldOfView, "SI_Camera", "the field of view") ||
          !in.Float(c.nearPlane, "SI_Camera", "the near plane") ||
          !in.Float(c.farPlane, "SI_Camera", "the far plane") || !in.Expect("}", "SI_Camera"))
        return false;
    } else if (token == "SI_Visibility") {
      // The value is read to check the syntax and move past the template; it is not stored.
      int visible = 0;
      if (!in.Expect("{", "SI_Visibility") || !in.Int(visible, "SI_Visibility", "the visibility") ||
          !in.Expect("}", "SI_Visibility"))
        return false;
    } else if (token == "SI_Light") {
      CXSILight light;
      if (!in.Token(light.name, "SI_Light", "the light name") || !in.Expect("{", "SI_Light") ||
          !in.Int(light.kind, "SI_Light", "the light kind"))
        return false;
      for (Vector& v : light.vectors) {
        float f[3];
        if (!in.Floats(f, 3, "SI_Light", "a vector")) return false;
        v = Vector(f[0], f[1], f[2], 1);
      }
      if (!in.Floats(light.values, 2, "SI_Light", "a value") || !in.Expect("}", "SI_Light")) return false;
      // Inserting at the front leaves the lights in reverse file order.
      lights.insert(lights.begin(), std::move(light));
    } else {
      if (!in.SkipTemplate(token.c_str())) return false;
    }
  }
  isCamera = camera != nullptr;
  if (!basePoseRead) localBasePose = localTransform;
  // Runs after the closing brace because the defaults for missing components come from
  // localTransform, which any earlier template may still have changed.
  if (IsXSI300() && !mesh) curves.MergeComponents(localTransform);
  return true;
}

// Adds to the totals passed in without clearing them, so the caller can start from its own counts.
// The counts are those of built vertices, so Build has to come first.
void CXSIModel::SubtreeTotals(int32_t& vertices, int32_t& triangles) const {
  if (mesh) {
    vertices += mesh->GetVertexCount();
    triangles += mesh->GetTriangleCount();
  }
  for (const CXSIModel* child = firstChild.get(); child; child = child->nextSibling.get())
    child->SubtreeTotals(vertices, triangles);
}

// Numbers vertices and triangles depth first, giving each subtree one unbroken range. If A has 10
// vertices, its child B has 4 and C follows A, their vertex offsets are 0, 10 and 14.
bool CXSIModel::PrepareMeshes(const CXSIScene& scene, CXSIStream& in) {
  // Siblings in a loop, children by recursion (bounded by the nesting limit).
  for (CXSIModel* model = this; model; model = model->nextSibling.get()) {
    int32_t v = 0, t = 0;
    if (model->mesh) {
      // The global pose has to go into the positions and normals before Build turns them into
      // vertices.
      if (IsXSI300()) model->mesh->Transform(model->globalBasePose);
      if (!model->mesh->Build(scene, in)) return false;
      v = model->mesh->GetVertexCount();
      t = model->mesh->GetTriangleCount();
    }
    if (model->firstChild) {
      model->firstChild->vertexOffset = model->vertexOffset + v;
      model->firstChild->triangleOffset = model->triangleOffset + t;
      if (!model->firstChild->PrepareMeshes(scene, in)) return false;
      // The children are built by now, so v and t grow to the size of the whole subtree and the
      // next sibling starts behind it.
      for (const CXSIModel* child = model->firstChild.get(); child; child = child->nextSibling.get())
        child->SubtreeTotals(v, t);
    }
    if (model->nextSibling) {
      model->nextSibling->vertexOffset = model->vertexOffset + v;
      model->nextSibling->triangleOffset = model->triangleOffset + t;
    }
  }
  return true;
}
