/*
 * Solves dense, symmetric and tridiagonal systems in single precision and allocates the matrices
 * for them. The general dense calls both run GaussJordan, with or without a right-hand side. The
 * symmetric calls first factor the matrix in place with FactorSymmetric and then substitute with
 * SolveFactored, while both tridiagonal calls pass their bands as callables to one elimination. A
 * false result can leave in-place arguments partly overwritten, so callers that need the input
 * afterwards must keep a copy.
 */
#include "math/LinearSolvers.h"

#include <cmath>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace {

// Compared with the raw determinant, so the scale of the entries counts: a 2 x 2 diagonal of 1e-4
// has determinant 1e-8 and is refused.
constexpr float kSmallDeterminant = 1e-6f;
constexpr float kSmallDiagonal = 1e-6f;

// Gauss-Jordan elimination with full pivoting on `a`; every row operation is applied to `rhs` too when
// it is not null. Leaves the inverse in `a`.
bool GaussJordan(int n, float** a, float* rhs) {
  if (n <= 0) return true;
  std::unique_ptr<int[]> scratch(new int[3 * static_cast<size_t>(n)]);
  int* used = scratch.get();
  int* pivotRow = used + n;
  int* pivotColumn = pivotRow + n;
  for (int i = 0; i < n; ++i) used[i] = 0;

  for (int i = 0; i < n; ++i) {
    float largest = 0.0f;
    int row = -1, column = -1;
    for (int j = 0; j < n; ++j) {
      if (used[j]) continue;
      for (int k = 0; k < n; ++k) {
        if (used[k]) continue;
        const float magnitude = std::fabs(a[j][k]);
        if (magnitude > largest) {
          largest = magnitude;
          row = j;
          column = k;
        }
      }
    }
    // Only an exactly zero remainder counts as singular; a nearly singular matrix goes on with a
    // tiny pivot.
    if (largest == 0.0f) return false;

    used[column] = 1;
    if (row != column) {
      // Exchanges row pointers, not entries, to bring the pivot onto the diagonal. The caller's
      // pointer array stays permuted, so entries must be reached through it and not by assuming
      // contiguous rows.
      std::swap(a[row], a[column]);
      if (rhs) std::swap(rhs[row], rhs[column]);
    }
    pivotRow[i] = row;
    pivotColumn[i] = column;

    float* pivotLine = a[column];
    const float pivot = pivotLine[column];
    // Putting 1 in the pivot's place before the division leaves 1 / pivot there, which builds the
    // inverse in the same storage. For the 1 x 1 matrix 4 with right-hand side 8 the results are
    // 0.25 and 2.
    pivotLine[column] = 1.0f;
    for (int k = 0; k < n; ++k) pivotLine[k] /= pivot;
    if (rhs) rhs[column] /= pivot;

    for (int l = 0; l < n; ++l) {
      if (l == column) continue;
      float* line = a[l];
      // Saved before the entry is cleared; the cleared entry then collects its part of the
      // inverse.
      const float f = line[column];
      line[column] = 0.0f;
      for (int k = 0; k < n; ++k) line[k] -= f * pivotLine[k];
      if (rhs) rhs[l] -= f * rhs[column];
    }
  }

  // Row exchanges of the matrix become column exchanges of its inverse, undone here in reverse
  // order. The right-hand side needs no such step, as each unknown already sits at its own index.
  for (int i = n - 1; i >= 0; --i) {
    if (pivotRow[i] == pivotColumn[i]) continue;
    for (int k = 0; k < n; ++k) std::swap(a[k][pivotRow[i]], a[k][pivotColumn[i]]);
  }
  return true;
}

// L D L-transpose of the lower triangle of `a` in place (D on the diagonal, L below it); `t` is scratch
// of n floats. False as soon as a diagonal entry of D is 1e-6 or less in magnitude.
bool FactorSymmetric(int n, float** a, float* t) {
  for (int i = 0; i < n; ++i) {
    // t[j] is D_j L_ij, reused for the rows below. For [[4, 2], [2, 3]]: D_0 = 4, L_10 = 0.5, t[0]
    // = 2 and D_1 = 3 - 2 * 0.5 = 2.
    for (int j = 0; j < i; ++j) t[j] = a[j][j] * a[i][j];
    float d = a[i][i];
    for (int j = 0; j < i; ++j) d -= t[j] * a[i][j];
    // Negative entries of D are accepted, so the matrix need not be positive definite. Without
    // pivoting, [[0, 1], [1, 0]] fails although it has an inverse.
    if (std::fabs(d) <= kSmallDiagonal) return false;
    a[i][i] = d;
    for (int k = i + 1; k < n; ++k) {
      float s = a[k][i];
      for (int j = 0; j < i; ++j) s -= t[j] * a[k][j];
      a[k][i] = s / d;
    }
  }
  return true;
}

// Solves L D L-transpose x = b for the factorised `a`, b read through `at(i)` (a column of any matrix).
template <class At>
bool SolveFactored(int n, float** a, At at) {
  // Forward substitution, where L has an implied diagonal of 1. With the factors D = (4, 2), L_10
  // = 0.5 and b = (8, 8) it gives (8, 4), the division by D (2, 2), and the backward pass (1, 2).
  for (int i = 0; i < n; ++i) {
    float s = at(i);
    for (int j = 0; j < i; ++j) s -= a[i][j] * at(j);
    at(i) = s;
  }
  for (int i = 0; i < n; ++i) {
    if (std::fabs(a[i][i]) <= kSmallDiagonal) return false;
    at(i) /= a[i][i];
  }
  for (int i = n - 2; i >= 0; --i) {
    float s = at(i);
    // Row i of L-transpose is column i of L, hence a[k][i]; the upper triangle still holds input
    // values and is not read.
    for (int k = i + 1; k < n; ++k) s -= a[k][i] * at(k);
    at(i) = s;
  }
  return true;
}

// Elimination without row exchanges, so a zero pivot fails even if the matrix is invertible. Both
// off-diagonals hold n - 1 entries: sub(i - 1) belongs to row i, super(i - 1) to row i - 1. With
// diagonal 2, off-diagonals 1 and right-hand side (4, 5), the forward pass gives u = (2, 2) and
// g[0] = 0.5, and the backward pass u[0] = 1.
template <class Sub, class Diag, class Super>
bool Tridiagonal(int n, Sub sub, Diag diag, Super super, const float* rhs, float* u) {
  if (n <= 0) return true;
  if (diag(0) == 0.0f) return false;
  std::unique_ptr<float[]> g(new float[n]);
  float e = 1.0f / diag(0);
  u[0] = e * rhs[0];
  for (int i = 1; i < n; ++i) {
    g[i - 1] = super(i - 1) * e;
    const float pivot = diag(i) - sub(i - 1) * g[i - 1];
    if (pivot == 0.0f) return false;
    e = 1.0f / pivot;
    u[i] = e * (rhs[i] - sub(i - 1) * u[i - 1]);
  }
  for (int i = n - 2; i >= 0; --i) u[i] -= g[i] * u[i + 1];
  return true;
}

}  // namespace

float** NewSquareMatrix(int n) {
  if (n <= 0) return nullptr;
  const size_t count = static_cast<size_t>(n);
  // The row pointers, then the n x n entries, in one block.
  void* block = ::operator new(count * sizeof(float*) + count * count * sizeof(float));
  float** rows = static_cast<float**>(block);
  float* entries = reinterpret_cast<float*>(rows + count);
  for (size_t i = 0; i < count * count; ++i) entries[i] = 0.0f;
  for (size_t i = 0; i < count; ++i) rows[i] = entries + i * count;
  return rows;
}

// One delete suffices because pointers and entries share a block, and rows permuted by GaussJordan
// do not change its address.
void DeleteSquareMatrix(int n, float** matrix) {
  ::operator delete(static_cast<void*>(matrix));
}

float* NewZeroVector(int n) {
  return n > 0 ? new float[n]() : nullptr;
}

void DeleteVector(float* vector) {
  delete[] vector;
}

void CSquareMatrix::Clear() {
  for (int i = 0; i < n_; ++i)
    for (int j = 0; j < n_; ++j) rows_[i][j] = 0.0f;
}

bool SolveLinear2(const float m[4], const float b[2], float x[2]) {
  const float det = m[0] * m[3] - m[1] * m[2];
  if (std::fabs(det) < kSmallDeterminant) return false;
  x[0] = (m[3] * b[0] - m[1] * b[1]) / det;
  x[1] = (m[0] * b[1] - m[2] * b[0]) / det;
  return true;
}

bool SolveLinear3(const float m[9], const float b[3], float x[3]) {
  // Cofactors.
  const float c00 = m[4] * m[8] - m[5] * m[7];
  // The minus sign of this cofactor is already in the order of its terms, so the determinant is a
  // plain sum.
  const float c01 = m[5] * m[6] - m[3] * m[8];
  const float c02 = m[3] * m[7] - m[4] * m[6];
  const float det = m[0] * c00 + m[1] * c01 + m[2] * c02;
  if (std::fabs(det) < kSmallDeterminant) return false;
  const float c10 = m[2] * m[7] - m[1] * m[8];
  const float c11 = m[0] * m[8] - m[2] * m[6];
  const float c12 = m[1] * m[6] - m[0] * m[7];
  const float c20 = m[1] * m[5] - m[2] * m[4];
  const float c21 = m[2] * m[3] - m[0] * m[5];
  const float c22 = m[0] * m[4] - m[1] * m[3];
  // The inverse is the transposed cofactor matrix over the determinant.
  x[0] = (c00 * b[0] + c10 * b[1] + c20 * b[2]) / det;
  x[1] = (c01 * b[0] + c11 * b[1] + c21 * b[2]) / det;
  x[2] = (c02 * b[0] + c12 * b[1] + c22 * b[2]) / det;
  return true;
}

bool InvertMatrixN(int n, float** matrix) {
  return GaussJordan(n, matrix, nullptr);
}

bool SolveLinearN(int n, float** matrix, float* rhs) {
  return GaussJordan(n, matrix, rhs);
}

bool SolveTridiagonal(int n, const float* sub, const float* diag, const float* super, const float* rhs,
                      float* solution) {
  return Tridiagonal(
      n, [sub](int i) { return sub[i]; }, [diag](int i) { return diag[i]; },
      [super](int i) { return super[i]; }, rhs, solution);
}

bool SolveConstantTridiagonal(int n, float sub, float diag, float super, const float* rhs, float* solution) {
  return Tridiagonal(
      n, [sub](int) { return sub; }, [diag](int) { return diag; }, [super](int) { return super; }, rhs,
      solution);
}

// On success rhs holds the solution and the matrix its factors, so the matrix cannot be passed in
// again as the original system.
bool SolveSymmetricN(int n, float** matrix, float* rhs) {
  if (n <= 0) return true;
  std::unique_ptr<float[]> t(new float[n]);
  if (!FactorSymmetric(n, matrix, t.get())) return false;
  return SolveFactored(n, matrix, [rhs](int i) -> float& { return rhs[i]; });
}

bool InvertSymmetricN(int n, float** matrix, float** out) {
  if (n <= 0) return true;
  std::unique_ptr<float[]> t(new float[n]);
  if (!FactorSymmetric(n, matrix, t.get())) return false;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) out[i][j] = i == j ? 1.0f : 0.0f;
  // Each column of the identity in out is solved in place. The factors are read again for every
  // column, so out must not share storage with matrix.
  for (int column = 0; column < n; ++column) {
    if (!SolveFactored(n, matrix, [out, column](int i) -> float& { return out[i][column]; })) return false;
  }
  return true;
}
