// LU factors, determinants, inverses, singular values, rank, linear dependence and
// eigenproblems, checked against analytic results and exact reconstructions.
#include "numerics/QZTV_Math_General.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <vector>

namespace linear_algebra_test {

namespace mg = QZTV_Math_General;
using platform::Array2;

namespace {

// Takes the values row by row, as a matrix is written on paper. The list must hold at least rows *
// cols values, since the iterator is not checked against its end.
template <class T>
Array2<T> mat(int rows, int cols, std::initializer_list<T> by_rows) {
  // Bounds are given as lower, upper for each dimension, so indices run from 1 as in the formulas.
  Array2<T> a(1, rows, 1, cols);
  auto it = by_rows.begin();
  for (int i = 1; i <= rows; ++i)
    for (int j = 1; j <= cols; ++j) a(i, j) = *it++;
  return a;
}

// A fixed, well-conditioned test matrix with entries of both signs.
template <class T>
Array2<T> sample(int rows, int cols, int seed = 1) {
  // Entries are computed in double and then converted, so the float and double versions are the
  // same matrix up to rounding. For seed 1, a(1,1) = sin(2.0) + 2 = 2.909.
  Array2<T> a(1, rows, 1, cols);
  for (int i = 1; i <= rows; ++i)
    for (int j = 1; j <= cols; ++j)
      a(i, j) = T(std::sin(0.7 * i * seed + 1.3 * j) + (i == j ? 2.0 : 0.0));
  return a;
}

// Strips trailing blanks so that a message compares equal whatever its padding. Leading blanks
// stay, as they belong to the expected texts; an all-blank string becomes empty.
std::string trimmed(const std::string& s) {
  const auto last = s.find_last_not_of(' ');
  return last == std::string::npos ? std::string() : s.substr(0, last + 1);
}

// memcpy reads the representation without breaking the aliasing rules. Comparing bits shows which
// float a decimal literal became, which a comparison with the same literal could not.
std::uint32_t bits(float x) {
  std::uint32_t u;
  std::memcpy(&u, &x, 4);
  return u;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// LU factors, determinants, inverses
// ---------------------------------------------------------------------------------------

TEST(LinearAlgebra, ThresholdsAreTheNearestSingles) {
  // The fixed thresholds of the factorisation and of the inverse's determinant test.
  EXPECT_EQ(bits(1.0e-7f), 0x33D6BF95u);
  EXPECT_EQ(bits(1.0e-36f), 0x03AA2425u);
}

TEST(LinearAlgebra, LuSmallCases) {
  // factors holds L and U packed in one matrix, with L's unit diagonal implied and not stored.
  // record[j-1] is the row exchanged with row j, and parity changes sign with each real exchange:
  // for (0 1; 1 0), rows 1 and 2 are swapped, giving record {2, 2} and parity -1.
  struct Case {
    Array2<float> a;
    bool singular;
    float parity;
    std::vector<int> record;
    std::vector<float> factors;  // by rows
  };
  // In the first case the multiplier is 1, so the second pivot becomes 1 - 1 * 1 = 0 and 1.0e-7 is
  // stored in its place.
  const Case cases[] = {
      // The second pivot vanishes: replaced by 1.0e-7, factorisation completed.
      {mat<float>(2, 2, {1, 1, 1, 1}), true, 1.0f, {1, 2}, {1, 1, 1, 1.0e-7f}},
      // Equal scaled candidates: the lower row stays the pivot.
      {mat<float>(2, 2, {1, 0, 1, 1}), false, 1.0f, {1, 2}, {1, 0, 1, 1}},
      {mat<float>(2, 2, {0, 1, 1, 0}), false, -1.0f, {2, 2}, {1, 0, 0, 1}},
      // A zero row, and a row whose largest magnitude is exactly the threshold: unchanged.
      {mat<float>(2, 2, {3, 4, 0, 0}), true, 1.0f, {1, 2}, {3, 4, 0, 0}},
      {mat<float>(2, 2, {3, 4, 1.0e-7f, -1.0e-7f}), true, 1.0f, {1, 2}, {3, 4, 1.0e-7f, -1.0e-7f}},
  };
  for (const Case& c : cases) {
    // LU_Decomp overwrites its argument, and the determinant below still needs the original.
    Array2<float> a = c.a;
    float d = 0;
    bool singular = false;
    std::vector<int> rec(2, -5);
    mg::LU_Decomp(a, d, singular, rec);
    EXPECT_EQ(singular, c.singular);
    EXPECT_EQ(d, c.parity);
    EXPECT_EQ(rec, c.record);
    EXPECT_EQ(a(1, 1), c.factors[0]);
    EXPECT_EQ(a(1, 2), c.factors[1]);
    EXPECT_EQ(a(2, 1), c.factors[2]);
    EXPECT_EQ(a(2, 2), c.factors[3]);
    float det = 5;
    // A singular matrix gives exactly zero, not the product with the substituted 1.0e-7 pivot. In
    // the regular cases here the pivots multiply to 1, which leaves the parity as the determinant.
    mg::Determinant_R(c.a, 2, det);
    EXPECT_EQ(det, c.singular ? 0.0f : c.parity);
  }
}

TEST(LinearAlgebra, LuReconstructsAndSolves) {
  const int n = 5;
  const Array2<float> a0 = sample<float>(n, n);
  Array2<float> lu = a0;
  float d = 0;
  bool singular = true;
  std::vector<int> rec(n);
  mg::LU_Decomp(lu, d, singular, rec);
  // The checks below divide by the pivots, so they are meaningless for a singular matrix.
  ASSERT_FALSE(singular);
  // Apply the interchanges in order to a copy of A and compare with L U.
  Array2<float> pa = a0;
  // The record is a sequence of exchanges and not a permutation: it must be applied in ascending
  // j, because a later exchange may move a row that an earlier one has already moved. rec[j - 1]
  // == j leaves the row in place.
  for (int j = 1; j <= n; ++j)
    for (int k = 1; k <= n; ++k) std::swap(pa(j, k), pa(rec[j - 1], k));
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= n; ++k) {
      double s = 0;
      // The sum stops at min(i, k) because L is zero above its diagonal and U below it. The stored
      // diagonal belongs to U, so L's is supplied as 1.
      for (int j = 1; j <= std::min(i, k); ++j) s += (j == i ? 1.0 : lu(i, j)) * lu(j, k);
      EXPECT_NEAR(s, pa(i, k), 1e-5);
    }
  // A x = b for a known x, and for a right-hand side whose permuted leading entries are zero.
  for (const std::vector<float>& x : {std::vector<float>{1, -2, 3, 0.5f, 4}, std::vector<float>{0, 0, 0, 0, 1}}) {
    std::vector<float> b(n, 0.0f);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) b[i - 1] += a0(i, j) * x[j - 1];
    // b goes in as the right-hand side and comes back as the solution. lu and rec must stem from
    // the same factorisation and are reused for several right-hand sides.
    mg::LU_Backsub(lu, rec, b);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(b[i], x[i], 1e-5);
  }
  // e_j with only trailing non-zeros after permutation gives the same column of the inverse.
  Array2<float> inv;
  bool sing = true;
  mg::Invert_Matrix(a0, inv, sing);
  ASSERT_FALSE(sing);
  // Column j of the inverse solves A x = e_j, so solving with the unit vectors must reproduce
  // Invert_Matrix column by column, to within a few units in the last place.
  for (int j = 1; j <= n; ++j) {
    std::vector<float> e(n, 0.0f);
    e[j - 1] = 1.0f;
    mg::LU_Backsub(lu, rec, e);
    for (int i = 1; i <= n; ++i) EXPECT_FLOAT_EQ(e[i - 1], inv(i, j));
  }
}

TEST(LinearAlgebra, Determinants) {
  // Integer matrices with known determinants.
  float det = 0;
  // Expanding along the first row: 2(0 + 4) + 3(10 + 1) + 1(8 - 0) = 49.
  mg::Determinant_R(mat<float>(3, 3, {2, -3, 1, 2, 0, -1, 1, 4, 5}), 3, det);
  EXPECT_NEAR(det, 49.0f, 49.0f * 1e-5f);
  // The product is 2 * 3 * 5 = 30; the single exchange of rows 1 and 3 makes it negative, so this
  // case tests the parity.
  mg::Determinant_R(mat<float>(3, 3, {0, 0, 2, 0, 3, 0, 5, 0, 0}), 3, det);
  EXPECT_NEAR(det, -30.0f, 30.0f * 1e-5f);
  Array2<float> id(1, 4, 1, 4, 0.0f);
  for (int i = 1; i <= 4; ++i) id(i, i) = 1;
  mg::Determinant_R(id, 4, det);
  EXPECT_EQ(det, 1.0f);
  // Only the leading block is used, and the matrix is not changed.
  Array2<float> big = mat<float>(3, 3, {4, 7, 99, 2, 6, 99, 99, 99, 99});
  const Array2<float> keep = big;
  // Order 2 inside a 3 x 3 array: 4 * 6 - 7 * 2 = 10. The 99s would change the result if they were
  // read.
  mg::Determinant_R(big, 2, det);
  EXPECT_NEAR(det, 10.0f, 1e-4f);
  EXPECT_EQ(std::memcmp(big.data(), keep.data(), 9 * sizeof(float)), 0);
  // Order 0 gives the empty product, 1, even for an array that was never allocated.
  mg::Determinant_R(Array2<float>(), 0, det);
  EXPECT_EQ(det, 1.0f);

  // Complex: the squared modulus of the complex determinant.
  using C = std::complex<float>;
  // The result is real: |2i|^2 = 4, not the determinant 2i itself.
  mg::Determinant_C(mat<C>(1, 1, {C(0, 2)}), 1, det);
  EXPECT_NEAR(det, 4.0f, 1e-5f);
  const Array2<C> z = mat<C>(2, 2, {C(1, 2), C(0, -1), C(3, 0.5f), C(-2, 1)});
  // Worked out: (1+2i)(-2+i) = -4 - 3i and (-i)(3+0.5i) = 0.5 - 3i, so the determinant is -4.5 and
  // the expected result 20.25.
  const std::complex<double> dz = std::complex<double>(z(1, 1)) * std::complex<double>(z(2, 2)) -
                                  std::complex<double>(z(1, 2)) * std::complex<double>(z(2, 1));
  mg::Determinant_C(z, 2, det);
  EXPECT_NEAR(det, std::norm(dz), std::norm(dz) * 1e-5);
  Array2<C> cid(1, 3, 1, 3, C(0, 0));
  for (int i = 1; i <= 3; ++i) cid(i, i) = 1;
  mg::Determinant_C(cid, 3, det);
  EXPECT_EQ(det, 1.0f);
  mg::Determinant_C(Array2<C>(), 0, det);
  EXPECT_EQ(det, 1.0f);
}

TEST(LinearAlgebra, InvertMatrix) {
  Array2<float> inv;
  bool singular = true;
  // The determinant is 24 - 14 = 10, so the inverse is (6 -7; -2 4) / 10.
  mg::Invert_Matrix(mat<float>(2, 2, {4, 7, 2, 6}), inv, singular);
  EXPECT_FALSE(singular);
  EXPECT_NEAR(inv(1, 1), 0.6f, 1e-6f);
  EXPECT_NEAR(inv(1, 2), -0.7f, 1e-6f);
  EXPECT_NEAR(inv(2, 1), -0.2f, 1e-6f);
  EXPECT_NEAR(inv(2, 2), 0.4f, 1e-6f);

  const Array2<float> a = sample<float>(6, 6, 3);
  std::vector<int> rec(6, 0);
  mg::Invert_Matrix(a, inv, singular, rec);
  ASSERT_FALSE(singular);
  // Record entries are row numbers counted from 1; the zeros put in beforehand would fail this
  // check.
  for (int r : rec) EXPECT_TRUE(r >= 1 && r <= 6);
  for (int i = 1; i <= 6; ++i)
    for (int j = 1; j <= 6; ++j) {
      double s = 0;
      // Summing in double keeps the rounding of the check itself well below the float error being
      // measured.
      for (int k = 1; k <= 6; ++k) s += double(a(i, k)) * inv(k, j);
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 2e-5);
    }

  // Every pivot passes, but the determinant (1e-42) is below 1.0e-36: the factors come back.
  Array2<float> tiny(1, 7, 1, 7, 0.0f);
  // 1.0e-6 lies above the pivot threshold of 1.0e-7, but seven of them multiply to 1e-42. This
  // separates the determinant test from the pivot test.
  for (int i = 1; i <= 7; ++i) tiny(i, i) = 1.0e-6f;
  std::vector<int> rec7(7, 0);
  mg::Invert_Matrix(tiny, inv, singular, rec7);
  EXPECT_TRUE(singular);
  // The factors of a diagonal matrix are the matrix itself, so 1.0e-6 here, where an inverse would
  // hold 1.0e6. A caller must look at singular before using inv.
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(inv(i, i), 1.0e-6f);

  // A zero row stops at once: the plain copy, the identity record.
  std::vector<int> rec3(3, 0);
  const Array2<float> zr = mat<float>(3, 3, {1, 2, 3, 0, 0, 0, 4, 5, 6});
  mg::Invert_Matrix(zr, inv, singular, rec3);
  EXPECT_TRUE(singular);
  // The record was passed in as zeros, so the identity shows that it is set up before the zero row
  // ends the work.
  EXPECT_EQ(rec3, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(std::memcmp(inv.data(), zr.data(), 9 * sizeof(float)), 0);
  // The (1,1),(1,1) matrix returns its LU form.
  mg::Invert_Matrix(mat<float>(2, 2, {1, 1, 1, 1}), inv, singular);
  EXPECT_TRUE(singular);
  // Here the singularity appears during elimination, so inv holds the finished factors with the
  // substituted pivot and not a copy of the input.
  EXPECT_EQ(inv(2, 2), 1.0e-7f);

  // An empty matrix counts as regular.
  mg::Invert_Matrix(Array2<float>(), inv, singular);
  EXPECT_FALSE(singular);
}

TEST(LinearAlgebra, Matinv) {
  Array2<float> a = mat<float>(2, 2, {4, 7, 2, 6});
  // Works in place: the inverse replaces the matrix. The third argument, which reports
  // singularity, may be left out.
  mg::Matinv(a, 2);
  EXPECT_NEAR(a(1, 1), 0.6f, 1e-6f);
  EXPECT_NEAR(a(1, 2), -0.7f, 1e-6f);
  EXPECT_NEAR(a(2, 1), -0.2f, 1e-6f);
  EXPECT_NEAR(a(2, 2), 0.4f, 1e-6f);

  Array2<float> id(1, 4, 1, 4, 0.0f);
  for (int i = 1; i <= 4; ++i) id(i, i) = 1;
  mg::Matinv(id, 4);
  // Exact equality is possible because inverting the identity involves no rounding.
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(id(i, j), i == j ? 1.0f : 0.0f);

  // Full pivoting on a general matrix; only the leading block of a larger array is touched.
  const Array2<float> s = sample<float>(5, 5, 2);
  // A 6 x 6 array filled with 42 surrounds the 5 x 5 block, so a write outside the block would
  // show.
  Array2<float> b(1, 6, 1, 6, 42.0f);
  for (int i = 1; i <= 5; ++i)
    for (int j = 1; j <= 5; ++j) b(i, j) = s(i, j);
  bool singular = true;
  mg::Matinv(b, 5, &singular);
  EXPECT_FALSE(singular);
  for (int i = 1; i <= 5; ++i)
    for (int j = 1; j <= 5; ++j) {
      double sum = 0;
      // s still holds the original block, since b has been overwritten by its inverse.
      for (int k = 1; k <= 5; ++k) sum += double(s(i, k)) * b(k, j);
      EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 2e-5);
    }
  // The sixth column must keep its fill, although full pivoting exchanges rows and columns inside
  // the block.
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(b(i, 6), 42.0f);

  // A singular matrix is reported and left as given: no infinities.
  const Array2<float> sing = mat<float>(3, 3, {1, 2, 3, 2, 4, 6, 1, 1, 1});
  Array2<float> c = sing;
  // Row 2 is twice row 1, so elimination runs out of usable pivots part way. The byte comparison
  // below requires the input to be intact even then.
  mg::Matinv(c, 3, &singular);
  EXPECT_TRUE(singular);
  EXPECT_EQ(std::memcmp(c.data(), sing.data(), 9 * sizeof(float)), 0);
  Array2<float> zero(1, 2, 1, 2, 0.0f);
  // Without the third argument a caller gets no report from this argument list, but the matrix is
  // still left as it was.
  mg::Matinv(zero, 2);
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j) EXPECT_EQ(zero(i, j), 0.0f);

  Array2<float> empty;
  mg::Matinv(empty, 0, &singular);
  EXPECT_FALSE(singular);
}

// ---------------------------------------------------------------------------------------
// Singular value decomposition
// ---------------------------------------------------------------------------------------

template <class T>
void expect_decomposition(const Array2<T>& a0, const Array2<T>& u, const std::vector<T>& w, const Array2<T>& v,
                          double tol) {
  // Checks A = U diag(w) V^T, with U of size m x n, n values in w and V of size n x n. V is stored
  // untransposed, hence v(j, k) in the sum.
  const int m = a0.ubound(1), n = a0.ubound(2);
  for (int i = 1; i <= m; ++i)
    for (int j = 1; j <= n; ++j) {
      double s = 0;
      for (int k = 1; k <= n; ++k) s += double(u(i, k)) * w[k - 1] * v(j, k);
      EXPECT_NEAR(s, a0(i, j), tol);
    }
  for (int p = 1; p <= n; ++p)
    for (int q = 1; q <= n; ++q) {
      double uu = 0, vv = 0;
      for (int i = 1; i <= m; ++i) uu += double(u(i, p)) * u(i, q);
      for (int i = 1; i <= n; ++i) vv += double(v(i, p)) * v(i, q);
      // With m < n, the n columns of U live in a space of only m dimensions and cannot all be
      // orthonormal, so U is tested for m >= n alone. V is square and is tested for every shape.
      if (m >= n) {
        EXPECT_NEAR(uu, p == q ? 1.0 : 0.0, tol);
      }
      EXPECT_NEAR(vv, p == q ? 1.0 : 0.0, tol);
    }
  for (T x : w) EXPECT_GE(x, T(0));
}

TEST(SingularValues, ReconstructsInBothPrecisions) {
  // Tall, square and wide shapes, then a single row and a single column.
  for (auto [m, n] : {std::pair{6, 4}, std::pair{4, 4}, std::pair{3, 5}, std::pair{1, 3}, std::pair{5, 1}}) {
    SCOPED_TRACE(std::to_string(m) + "x" + std::to_string(n));
    const Array2<double> a0 = sample<double>(m, n, 5);
    Array2<double> u = a0, v(1, n, 1, n);
    std::vector<double> w(n);
    // Set beforehand so that the check after the call proves that success clears the flag.
    mg::Math_Error_Flag = true;
    // The matrix is passed in u and replaced by U, which is why a0 is kept for the comparison.
    mg::SVDcmp_dp(u, w, v);
    EXPECT_FALSE(mg::Math_Error_Flag);
    expect_decomposition(a0, u, w, v, 1e-12);

    const Array2<float> f0 = sample<float>(m, n, 5);
    Array2<float> uf = f0, vf(1, n, 1, n);
    std::vector<float> wf(n);
    mg::SVDcmp_sp(uf, wf, vf);
    EXPECT_FALSE(mg::Math_Error_Flag);
    expect_decomposition(f0, uf, wf, vf, 2e-5);
  }
}

TEST(SingularValues, KnownValuesUnsorted) {
  // A^T A of (3 0; 4 5) has eigenvalues 45 and 5.
  Array2<double> a = mat<double>(2, 2, {3, 0, 4, 5});
  Array2<double> v(1, 2, 1, 2);
  std::vector<double> w(2);
  mg::SVDcmp_dp(a, w, v);
  // No order of the singular values is promised, so the test sorts a copy. For this matrix A^T A =
  // (25 20; 20 25), with trace 50 = 45 + 5 and determinant 225 = 45 * 5.
  std::vector<double> sorted = w;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_NEAR(sorted[0], std::sqrt(5.0), 1e-14);
  EXPECT_NEAR(sorted[1], std::sqrt(45.0), 1e-14);

  // Diagonal matrices keep their order; the signs move into U and V.
  a = mat<double>(2, 2, {-3, 0, 0, 2});
  mg::SVDcmp_dp(a, w, v);
  // Singular values are never negative, so the sign of -3 has to go into the vectors: (-1) * 3 * 1
  // = -3 for the first and (-1) * 2 * (-1) = 2 for the second.
  EXPECT_EQ(w, (std::vector<double>{3, 2}));
  EXPECT_EQ(a(1, 1), -1.0);
  EXPECT_EQ(a(2, 2), -1.0);
  EXPECT_EQ(v(1, 1), 1.0);
  EXPECT_EQ(v(2, 2), -1.0);
  EXPECT_EQ(a(1, 2) + a(2, 1) + v(1, 2) + v(2, 1), 0.0);

  a = mat<double>(2, 2, {2, 0, 0, 3});
  mg::SVDcmp_dp(a, w, v);
  // The values are not put in descending order. Signs cancel in pairs, (-1) * 2 * (-1) = 2;
  // flipping both vectors of a pair would be an equally valid decomposition, so these lines pin
  // down the sign convention.
  EXPECT_EQ(w, (std::vector<double>{2, 3}));
  EXPECT_EQ(a(1, 1), -1.0);
  EXPECT_EQ(a(2, 2), -1.0);
  EXPECT_EQ(v(1, 1), -1.0);
  EXPECT_EQ(v(2, 2), -1.0);
}

TEST(SingularValues, DegenerateShapesAndErrors) {
  // Zero matrix with m >= n: w zero, V the identity, U the first columns of the identity.
  Array2<double> a(1, 4, 1, 3, 0.0), v(1, 3, 1, 3, 7.0);
  std::vector<double> w(3, 7.0);
  // v and w start at 7 so that entries left unwritten would show. A zero matrix fixes no
  // directions, yet the routine must still deliver orthonormal columns.
  mg::SVDcmp_dp(a, w, v);
  EXPECT_FALSE(mg::Math_Error_Flag);
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(a(i, j), i == j ? 1.0 : 0.0);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(w[i - 1], 0.0);
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(v(i, j), i == j ? 1.0 : 0.0);
  }
  // No rows.
  Array2<double> norows(1, 0, 1, 2);
  // The array declared just before this has upper bound 0 under lower bound 1, which is zero rows.
  // There are still two columns, so w and V keep size 2 and must be filled.
  Array2<double> v2(1, 2, 1, 2, 7.0);
  std::vector<double> w2(2, 7.0);
  mg::SVDcmp_dp(norows, w2, v2);
  EXPECT_FALSE(mg::Math_Error_Flag);
  EXPECT_EQ(w2, (std::vector<double>{0, 0}));
  EXPECT_EQ(v2(1, 1) * v2(2, 2), 1.0);
  // No columns.
  Array2<double> nocols(1, 3, 1, 0), v0;
  std::vector<double> w0;
  // With no columns an empty w and an unallocated v are the matching shapes, so this is no
  // dimension error.
  mg::SVDcmp_dp(nocols, w0, v0);
  EXPECT_FALSE(mg::Math_Error_Flag);

  // Mismatched extents: the message, nothing changed.
  Array2<double> b = mat<double>(2, 2, {1, 2, 3, 4});
  Array2<double> vbad(1, 2, 1, 3, 9.0);
  std::vector<double> wok(2, 9.0), wbad(3, 9.0);
  // V must be n x n; 2 x 3 does not fit a matrix with two columns. The extents are checked before
  // any work, which is why b and wok keep their contents.
  mg::SVDcmp_dp(b, wok, vbad);
  EXPECT_TRUE(mg::Math_Error_Flag);
  EXPECT_EQ(trimmed(mg::Math_Error_Message), " => Physical dimensions of arguments in SVDcmp_dp are not compatible");
  EXPECT_EQ(b(1, 2), 2.0);
  EXPECT_EQ(wok[0], 9.0);
  Array2<float> bf = mat<float>(2, 2, {1, 2, 3, 4}), vf(1, 2, 1, 2);
  // This time w is the wrong length: three values for two columns.
  std::vector<float> wf(3);
  mg::SVDcmp_sp(bf, wf, vf);
  EXPECT_EQ(trimmed(mg::Math_Error_Message), " => Physical dimensions of arguments in SVDcmp_sp are not compatible");

  // A matrix that cannot converge (not-a-number entries) ends with the convergence message.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Array2<double> bad = mat<double>(2, 2, {nan, 1, 1, nan});
  // Comparisons with not-a-number are false, so no off-diagonal element ever passes as negligible
  // and the iteration limit ends the loop.
  mg::SVDcmp_dp(bad, wok, v2);
  EXPECT_TRUE(mg::Math_Error_Flag);
  EXPECT_EQ(trimmed(mg::Math_Error_Message), " => SVDcmp_dp: convergence not reached !");
}

TEST(SingularValues, PythagAndOuterProduct) {
  EXPECT_EQ(mg::Pythag_dp(3, 4), 5.0);
  EXPECT_EQ(mg::Pythag_dp(4, 3), 5.0);
  EXPECT_EQ(mg::Pythag_dp(0, 0), 0.0);
  // Squaring 1e300 directly would overflow, so the larger argument has to be factored out before
  // the squares are formed.
  EXPECT_DOUBLE_EQ(mg::Pythag_dp(1e300, 1e300), std::sqrt(2.0) * 1e300);
  // The arguments are not interchangeable at the very bottom of the range: with a zero beside it,
  // 1e-310 gives 0 as the second argument but is returned unchanged as the first.
  EXPECT_EQ(mg::Pythag_dp(0, 1e-310), 0.0);
  EXPECT_EQ(mg::Pythag_dp(1e-310, 0), 1e-310);
  EXPECT_EQ(mg::Pythag_sp(-3, 4), 5.0f);
  // The squares, near 1e61, exceed the float range, while the result fits easily.
  EXPECT_FLOAT_EQ(mg::Pythag_sp(3e30f, 4e30f), 5e30f);

  const std::vector<double> a{1, 2}, b{3, 4, 5};
  // Element (i, j) is a_i * b_j, so the first vector sets the rows: o(2,3) = 2 * 5 = 10.
  const Array2<double> o = mg::Outerprod_dp(a, b);
  ASSERT_EQ(o.ubound(1), 2);
  ASSERT_EQ(o.ubound(2), 3);
  EXPECT_EQ(o(1, 1), 3.0);
  EXPECT_EQ(o(1, 3), 5.0);
  EXPECT_EQ(o(2, 2), 8.0);
  EXPECT_EQ(o(2, 3), 10.0);
  const Array2<float> e = mg::Outerprod_sp(std::vector<float>{}, std::vector<float>{1, 2});
  // An empty factor gives an unallocated array; a caller has to test allocated() before asking for
  // elements.
  EXPECT_FALSE(e.allocated());
}

// ---------------------------------------------------------------------------------------
// Rank and linear dependence
// ---------------------------------------------------------------------------------------

TEST(Rank, CountsSingularValuesAboveTolerance) {
  int r = -1;
  const Array2<double> d = mat<double>(2, 2, {2, 0, 0, 1});
  // The singular values of this diagonal matrix are 2 and 1, and both exceed 0.5.
  mg::Rank_dp(d, 0.5, r);
  EXPECT_EQ(r, 2);
  mg::Rank_dp(d, 1.0, r);
  EXPECT_EQ(r, 1);  // equal to tol is not counted
  EXPECT_EQ(d(1, 1), 2.0);

  const Array2<double> z(1, 3, 1, 2, 0.0);
  mg::Rank_dp(z, 0.0, r);
  EXPECT_EQ(r, 0);
  // A negative tolerance lets even zero singular values count, so the result is the number of
  // columns.
  mg::Rank_dp(z, -1.0, r);
  EXPECT_EQ(r, 2);
  mg::Rank_dp(Array2<double>(1, 3, 1, 0), 0.0, r);
  EXPECT_EQ(r, 0);

  // Rank 2 of a 3 x 3 matrix, unchanged by zero rows and columns around it.
  const Array2<float> f = mat<float>(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  // Row 3 is 2 * row 2 - row 1, so the exact rank is 2. In float the third singular value comes
  // out at rounding level and not necessarily as zero, hence a tolerance above zero.
  mg::Rank_sp(f, 1e-4f, r);
  EXPECT_EQ(r, 2);
  // The surrounding zeros make the matrix 5 x 4 and add only zero singular values, so the count
  // must not move.
  Array2<float> g(1, 5, 1, 4, 0.0f);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) g(i, j) = f(i, j);
  mg::Rank_sp(g, 1e-4f, r);
  EXPECT_EQ(r, 2);
  EXPECT_EQ(f(3, 3), 9.0f);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  mg::Rank_dp(mat<double>(2, 2, {nan, 1, 1, nan}), 0.0, r);
  // Rank 0 is also what a failed decomposition returns. The error flag is the one thing that tells
  // it apart from a true zero matrix.
  EXPECT_EQ(r, 0);
  EXPECT_TRUE(mg::Math_Error_Flag);
}

TEST(LinearDependence, RowsAndColumns) {
  struct Case {
    std::vector<float> v;
    bool dep;
  };
  // Rows (1,0,0) and (0,1,0); the tolerance is absolute.
  const Array2<float> rows = mat<float>(2, 3, {1, 0, 0, 0, 1, 0});
  const Array2<int> rows_i = mat<int>(2, 3, {1, 0, 0, 0, 1, 0});
  // (1,1,0) is the sum of the rows and (0,0,1) is perpendicular to both. (0,0,1e-7) is independent
  // in exact arithmetic but falls below the tolerance, so it counts as dependent.
  for (const Case& c : {Case{{1, 1, 0}, true}, Case{{0, 0, 1}, false}, Case{{0, 0, 1.0e-7f}, true}}) {
    // Starting from the opposite answer makes a call that leaves dep unset fail.
    bool dep = !c.dep;
    // The vector length decides how the matrix is read: 3 matches the second extent, so its rows
    // form the set. With the 3 x 2 matrix further down it matches the first, and the columns are
    // used.
    mg::Linear_DependentR(c.v, 3, rows, 2, 3, dep);
    EXPECT_EQ(dep, c.dep);
    EXPECT_FALSE(mg::Math_Error_Flag);
    // Conversion to int would turn 1.0e-7 into 0 and change the case, so the integer routine gets
    // just the vectors it can represent.
    if (c.v[2] == 0 || c.v[2] == 1) {
      const std::vector<int> vi(c.v.begin(), c.v.end());
      mg::Linear_DependentI(vi, 3, rows_i, 2, 3, dep);
      EXPECT_EQ(dep, c.dep);
    }
  }
  // Columns (1,0,0) and (0,1,0).
  const Array2<float> cols = mat<float>(3, 2, {1, 0, 0, 1, 0, 0});
  for (const Case& c : {Case{{2, -1, 0}, true}, Case{{0, 0, 5}, false}}) {
    bool dep = !c.dep;
    // (2,-1,0) = 2 * column 1 - column 2, while (0,0,5) leaves the plane the columns span.
    mg::Linear_DependentR(c.v, 3, cols, 3, 2, dep);
    EXPECT_EQ(dep, c.dep);
  }
  bool dep = false;
  // A set that is itself dependent.
  mg::Linear_DependentR(std::vector<float>{0, 0, 1}, 3, mat<float>(2, 3, {1, 2, 0, 2, 4, 0}), 2, 3, dep);
  // v itself is no multiple of the rows, but row 2 is twice row 1. The answer is about the rows
  // and v taken together, not about v alone.
  EXPECT_TRUE(dep);
  // Empty set: v alone decides by its length.
  Array2<float> none(1, 1, 1, 3, 0.0f);
  mg::Linear_DependentR(std::vector<float>{0, 3e-7f, 0}, 3, none, 0, 3, dep);
  // A lone vector is dependent when it is practically zero. The limit lies between the 3e-7 here
  // and the 3e-6 below.
  EXPECT_TRUE(dep);
  mg::Linear_DependentR(std::vector<float>{0, 3e-6f, 0}, 3, none, 0, 3, dep);
  EXPECT_FALSE(dep);
  // Square sets are dependent at once, with the error state clear.
  mg::Math_Error_Flag = true;
  // Two vectors and v make three in a space of two dimensions, which are dependent whatever their
  // values, so the square shape settles the answer.
  mg::Linear_DependentI(std::vector<int>{1, 0}, 2, mat<int>(2, 2, {1, 0, 0, 1}), 2, 2, dep);
  EXPECT_TRUE(dep);
  EXPECT_FALSE(mg::Math_Error_Flag);
}

TEST(LinearDependence, ComplexAndErrors) {
  using C = std::complex<float>;
  const Array2<C> row = mat<C>(1, 2, {C(1, 0), C(0, 1)});
  bool dep = false;
  // i * (1, i) = (i, -1).
  mg::Linear_DependentC(std::vector<C>{C(0, 1), C(-1, 0)}, 2, row, 1, 2, dep);
  EXPECT_TRUE(dep);  // i times the row
  // (1, -i) is the complex conjugate of the row. A test that conjugated one side by mistake would
  // call it dependent.
  mg::Linear_DependentC(std::vector<C>{C(1, 0), C(0, -1)}, 2, row, 1, 2, dep);
  EXPECT_FALSE(dep);
  // Columns reading over the complex numbers.
  const Array2<C> col = mat<C>(2, 1, {C(1, 1), C(2, 0)});
  // Worked out: (1+i)(1+i) = 2i and (1+i) * 2 = 2 + 2i.
  mg::Linear_DependentC(std::vector<C>{C(0, 2), C(2, 2)}, 2, col, 2, 1, dep);  // (1+i) times the column
  EXPECT_TRUE(dep);
  mg::Linear_DependentC(std::vector<C>{C(1, 0), C(0, 0)}, 2, col, 2, 1, dep);
  EXPECT_FALSE(dep);

  const Array2<float> b = mat<float>(2, 3, {1, 0, 0, 0, 1, 0});
  dep = false;
  // Length 4 matches neither extent of the 2 x 3 matrix. On an error dep comes back true, so a
  // caller who skips the error state takes the failure for a dependence.
  mg::Linear_DependentR(std::vector<float>{1, 2, 3, 4}, 4, b, 2, 3, dep);
  EXPECT_TRUE(dep);
  EXPECT_EQ(trimmed(mg::Math_Error_Message), " Linear_DependentR: input dimension of vector incompatible with matrix");
  dep = false;
  // Three rows are claimed for an array that has two.
  mg::Linear_DependentI(std::vector<int>{1, 2, 3}, 3, mat<int>(2, 3, {1, 0, 0, 0, 1, 0}), 3, 3, dep);
  EXPECT_TRUE(dep);
  EXPECT_EQ(trimmed(mg::Math_Error_Message), " Linear_DependentI: Error in dimension of input matrix or vector");
  dep = false;
  // The stated length of 2 exceeds the one element supplied.
  mg::Linear_DependentC(std::vector<C>{C(1, 0)}, 2, row, 1, 2, dep);
  EXPECT_TRUE(dep);
  EXPECT_EQ(trimmed(mg::Math_Error_Message), " Linear_DependentC: Error in dimension of input matrix or vector");
}

// ---------------------------------------------------------------------------------------
// Eigenproblems
// ---------------------------------------------------------------------------------------

TEST(Eigen, TwoByTwoSortedAndKeptInOrder) {
  const Array2<float> a = mat<float>(2, 2, {2, 1, 1, 2});
  std::vector<float> values(2);
  Array2<float> vectors;
  // The default order is descending, and column k of vectors belongs to values[k-1]. The input
  // matrix is const and can be reused below.
  mg::Diagonalize_SYMM(a, 2, values, &vectors);
  EXPECT_FALSE(mg::Math_Error_Flag);
  EXPECT_NEAR(values[0], 3.0f, 1e-6f);
  EXPECT_NEAR(values[1], 1.0f, 1e-6f);
  const float r = 1.0f / std::sqrt(2.0f);
  // An eigenvector is fixed only up to its sign, so the test looks at magnitudes and at the
  // relation between components: (1,1) for eigenvalue 3, (1,-1) for eigenvalue 1.
  EXPECT_NEAR(std::fabs(vectors(1, 1)), r, 1e-6f);
  EXPECT_NEAR(vectors(1, 1), vectors(2, 1), 1e-6f);
  EXPECT_NEAR(vectors(1, 2), -vectors(2, 2), 1e-6f);

  const bool keep = false;  // only its presence counts
  // A non-null last argument turns the sorting off, even when it points to false. The values then
  // stay in the order in which the iteration leaves them, here 1 before 3.
  mg::Diagonalize_SYMM(a, 2, values, &vectors, &keep);
  EXPECT_NEAR(values[0], 1.0f, 1e-6f);
  EXPECT_NEAR(values[1], 3.0f, 1e-6f);
  EXPECT_NEAR(vectors(1, 1), -vectors(2, 1), 1e-6f);

  // Numbers above the diagonal are never read.
  const Array2<float> lower = mat<float>(2, 2, {2, -50, 1, 2});
  std::vector<float> v2(2);
  // The -50 would change both eigenvalues if it were used, so a caller needs to fill in the lower
  // triangle and the diagonal only. The vectors argument can be left out.
  mg::Diagonalize_SYMM(lower, 2, v2);
  EXPECT_NEAR(v2[0], 3.0f, 1e-6f);
  EXPECT_NEAR(v2[1], 1.0f, 1e-6f);

  std::vector<float> one(1);
  Array2<float> vec1;
  mg::Diagonalize_SYMM(mat<float>(1, 1, {-4.5f}), 1, one, &vec1);
  EXPECT_EQ(one[0], -4.5f);
  EXPECT_EQ(vec1(1, 1), 1.0f);
}

TEST(Eigen, TridiagonalToeplitzAndDiagonal) {
  // (2 on the diagonal, -1 beside it) has eigenvalues 2 - 2 cos(k pi / (n + 1)).
  const int n = 8;
  Array2<float> a(1, n, 1, n, 0.0f);
  for (int i = 1; i <= n; ++i) {
    a(i, i) = 2;
    if (i > 1) a(i, i - 1) = a(i - 1, i) = -1;
  }
  std::vector<float> values(n);
  Array2<float> vec;
  mg::Diagonalize_SYMM(a, n, values, &vec);
  // The formula rises with k while the results are sorted downwards, hence n + 1 - k: for k = 1 it
  // gives 2 - 2 cos(8 pi / 9) = 3.879, the largest.
  for (int k = 1; k <= n; ++k)
    EXPECT_NEAR(values[k - 1], 2.0 - 2.0 * std::cos((n + 1 - k) * M_PI / (n + 1)), 2e-6);
  // A v = lambda v, and the columns are orthonormal.
  for (int k = 1; k <= n; ++k)
    for (int i = 1; i <= n; ++i) {
      double s = 0, o = 0;
      for (int j = 1; j <= n; ++j) {
        // i serves twice: as the row of A v_k in s and as the number of the other eigenvector in
        // o.
        s += double(a(i, j)) * vec(j, k);
        o += double(vec(j, i)) * vec(j, k);
      }
      EXPECT_NEAR(s, values[k - 1] * vec(i, k), 2e-6);
      EXPECT_NEAR(o, i == k ? 1.0 : 0.0, 2e-6);
    }

  Array2<float> d(1, 3, 1, 3, 0.0f);
  d(1, 1) = -1;
  d(2, 2) = 5;
  d(3, 3) = 2;
  std::vector<float> dv(3);
  mg::Diagonalize_SYMM(d, 3, dv, &vec);
  // The vectors must move with the values: 5 stood in position 2, so the first column is the
  // second unit vector up to sign, and likewise for the other two.
  EXPECT_EQ(dv, (std::vector<float>{5, 2, -1}));
  EXPECT_EQ(std::fabs(vec(2, 1)), 1.0f);
  EXPECT_EQ(std::fabs(vec(3, 2)), 1.0f);
  EXPECT_EQ(std::fabs(vec(1, 3)), 1.0f);
}

TEST(Eigen, SortKeepsTheLastOfEqualValues) {
  std::vector<float> d{1, 3, 3, 2};
  Array2<float> v(1, 4, 1, 4, 0.0f);
  for (int j = 1; j <= 4; ++j) v(1, j) = float(j);  // column j labelled j
  // Mode 1 exchanges the columns along with the values. Of the two 3s the later one, from column
  // 3, is moved to the front.
  mg::Eigsrt(d, v, 4, 1);
  EXPECT_EQ(d, (std::vector<float>{3, 3, 2, 1}));
  EXPECT_EQ(v(1, 1), 3.0f);
  std::vector<float> d2{1, 3, 3, 2};
  mg::Eigsrt(d2, v, 4, 0);
  EXPECT_EQ(d2, (std::vector<float>{3, 3, 2, 1}));
  // The first call left label 1 in column 3, so moving the vectors again would have put 1 in front
  // instead of 3.
  EXPECT_EQ(v(1, 1), 3.0f);  // mode other than 1: vectors untouched
}

TEST(Eigen, Hermitian) {
  using C = std::complex<float>;
  std::vector<float> values(2);
  mg::Diagonalize_HERM(mat<C>(1, 1, {C(5, 0)}), 1, values);
  EXPECT_NEAR(values[0], 5.0f, 1e-6f);

  // Hermitian, with conjugate off-diagonal elements i and -i; the eigenvalues are 2 + 1 and 2 - 1.
  const Array2<C> a = mat<C>(2, 2, {C(2, 0), C(0, 1), C(0, -1), C(2, 0)});
  Array2<C> vec;
  mg::Diagonalize_HERM(a, 2, values, &vec);
  EXPECT_FALSE(mg::Math_Error_Flag);
  EXPECT_NEAR(values[0], 3.0f, 1e-5f);
  EXPECT_NEAR(values[1], 1.0f, 1e-5f);
  for (int k = 1; k <= 2; ++k) {
    double norm = 0;
    for (int i = 1; i <= 2; ++i) {
      std::complex<double> s = 0;
      for (int j = 1; j <= 2; ++j) s += std::complex<double>(a(i, j)) * std::complex<double>(vec(j, k));
      // A complex eigenvector is free up to a phase, so the residual A v - lambda v is tested and
      // not the components.
      EXPECT_NEAR(std::abs(s - double(values[k - 1]) * std::complex<double>(vec(i, k))), 0.0, 1e-5);
      norm += std::norm(vec(i, k));
    }
    EXPECT_NEAR(norm, 1.0, 1e-5);
  }
}

TEST(Eigen, DimensionErrorsAndIterationMessage) {
  std::vector<float> values(4, 9.0f);
  // Order 4 is asked of a 3 x 3 matrix. On this error the values are set to zero, so the 9s do not
  // survive and zeros alone are no proof of success.
  mg::Diagonalize_SYMM(Array2<float>(1, 3, 1, 3, 1.0f), 4, values);
  EXPECT_TRUE(mg::Math_Error_Flag);
  EXPECT_EQ(trimmed(mg::Math_Error_Message), " Diagonalize_SYMM: Error in dimension of input matrix: A(m,m) with m < n");
  EXPECT_EQ(values, (std::vector<float>(4, 0.0f)));
  std::vector<float> hv(4, 9.0f);
  mg::Diagonalize_HERM(Array2<std::complex<float>>(1, 3, 1, 3), 4, hv);
  EXPECT_EQ(trimmed(mg::Math_Error_Message), " Diagonalize_HERM: Error in dimension of input matrix: A(m,m) with m < n");
  EXPECT_EQ(hv, (std::vector<float>(4, 0.0f)));

  // Not-a-number entries never split off: the iteration gives up with its message.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // d is the diagonal and e the elements beside it. Three rows have two such couplings, so the
  // leading 0 of e is a filler.
  std::vector<float> d{1, nan, 3}, e{0, 1, 1};
  mg::TQLI1(d, e, 3);
  EXPECT_TRUE(mg::Math_Error_Flag);
  EXPECT_EQ(trimmed(mg::Math_Error_Message), " Too many iterations in TQLI1");
  std::vector<float> d2{1, nan, 3}, e2{0, 1, 1};
  Array2<float> z(1, 3, 1, 3, 0.0f);
  mg::TQLI2(d2, e2, 3, z);
  // The text now names TQLI2, so it was written by this call and is not left over from TQLI1.
  EXPECT_EQ(trimmed(mg::Math_Error_Message), " Too many iterations in TQLI2");
}

}  // namespace linear_algebra_test
