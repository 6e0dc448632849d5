#pragma once
// Small dense and banded linear systems on floats. Every solver returns true on success and false when
// the system is singular by its own test (below); after false the inputs are left partly transformed, so
// a caller that needs them keeps copies. Pure computations on the caller's arrays; any thread.
//
// An n x n matrix is an array of n row pointers, row i column j being matrix[i][j]; the solvers may
// exchange the row pointers. The 2 x 2 and 3 x 3 routines take flat arrays in row order.
//
// Singularity tests:
//   SolveLinear2, SolveLinear3           |determinant| < 1e-6
//   InvertMatrixN, SolveLinearN          the largest magnitude left to pivot on is exactly 0
//   SolveTridiagonal, ...Constant...     a pivot is exactly 0
//   SolveSymmetricN, InvertSymmetricN    |D_i| <= 1e-6 for a diagonal entry of the L D L-transpose

// A new n x n matrix of zeros in row-pointer form (one allocation); free it with DeleteSquareMatrix.
float** NewSquareMatrix(int n);
// Frees a matrix made by NewSquareMatrix (any order of its row pointers); null is allowed.
void DeleteSquareMatrix(int n, float** matrix);
// A new array of n zeros; free it with DeleteVector (null is allowed there).
float* NewZeroVector(int n);
void DeleteVector(float* vector);

// Owns a matrix made by NewSquareMatrix.
class CSquareMatrix {
 public:
  explicit CSquareMatrix(int n) : n_(n), rows_(NewSquareMatrix(n)) {}
  ~CSquareMatrix() { DeleteSquareMatrix(n_, rows_); }
  CSquareMatrix(const CSquareMatrix&) = delete;
  CSquareMatrix& operator=(const CSquareMatrix&) = delete;

  int GetSize() const { return n_; }
  float** Rows() { return rows_; }
  // Sets every entry to 0 (row pointers stay in whatever order the last solver left them).
  void Clear();

 private:
  int n_;
  float** rows_;
};

// Cramer's rule on the 2 x 2 system (a00, a01, a10, a11).
bool SolveLinear2(const float matrix[4], const float rhs[2], float solution[2]);
// The adjugate divided by the determinant (expanded along row 0), times the right side.
bool SolveLinear3(const float matrix[9], const float rhs[3], float solution[3]);

// Gauss-Jordan with full pivoting: replaces the matrix by its inverse.
bool InvertMatrixN(int n, float** matrix);
// As InvertMatrixN, applying every row operation to `rhs` too: rhs becomes the solution (components in
// their given order) and the matrix its inverse.
bool SolveLinearN(int n, float** matrix, float* rhs);

// The tridiagonal system with sub-diagonal sub[0..n-2], diagonal diag[0..n-1], super-diagonal
// super[0..n-2] (row i: sub[i-1] x[i-1] + diag[i] x[i] + super[i] x[i+1]). n >= 1.
bool SolveTridiagonal(int n, const float* sub, const float* diag, const float* super, const float* rhs,
                      float* solution);
// The same with the three diagonals constant.
bool SolveConstantTridiagonal(int n, float sub, float diag, float super, const float* rhs, float* solution);

// Symmetric system through L D L-transpose: reads the lower triangle and the diagonal only, overwrites
// them with L (below the diagonal) and D (on it); rhs becomes the solution.
bool SolveSymmetricN(int n, float** matrix, float* rhs);
// Factorises like SolveSymmetricN and writes the inverse into `out` (an n x n matrix of its own).
bool InvertSymmetricN(int n, float** matrix, float** out);
