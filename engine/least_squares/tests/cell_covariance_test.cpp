// The direct cell and its standard deviations from the reciprocal metric coefficients,
// against closed forms for an orthorhombic cell and, for a monoclinic and a triclinic cell,
// against the inverse of the metric taken in double here with the sigmas propagated through
// central differences of the six cell values.
#include "engine/least_squares/Least_Squares.h"
#include "engine/least_squares/tests/test_support.h"

#include <cmath>

namespace cell_covariance_test {

namespace {

using LS_V = Least_Squares::Cell_Covariance;
using Six = std::array<double, 6>;

constexpr double Deg = 3.14159265358979323846 / 180.0;

// The coefficients (A, B, C, D, E, F) of a direct cell: the inverse of its metric tensor.
Six Coefficients(const Six& cell) {
  const double a = cell[0], b = cell[1], c = cell[2];
  const double ca = std::cos(cell[3] * Deg), cb = std::cos(cell[4] * Deg), cg = std::cos(cell[5] * Deg);
  const double g[3][3] = {{a * a, a * b * cg, a * c * cb}, {a * b * cg, b * b, b * c * ca}, {a * c * cb, b * c * ca, c * c}};
  const double det = g[0][0] * (g[1][1] * g[2][2] - g[1][2] * g[2][1]) - g[0][1] * (g[1][0] * g[2][2] - g[1][2] * g[2][0]) +
                     g[0][2] * (g[1][0] * g[2][1] - g[1][1] * g[2][0]);
  auto inv = [&](int i, int j) {
    const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
    return (g[i1][j1] * g[i2][j2] - g[i1][j2] * g[i2][j1]) / det;
  };
  return {inv(0, 0), inv(1, 1), inv(2, 2), 2 * inv(1, 2), 2 * inv(0, 2), 2 * inv(0, 1)};
}

// The direct cell of coefficients: the inverse of G* in double.
Six Cell_Of(const Six& q) {
  const double g[3][3] = {{q[0], q[5] / 2, q[4] / 2}, {q[5] / 2, q[1], q[3] / 2}, {q[4] / 2, q[3] / 2, q[2]}};
  const double det = g[0][0] * (g[1][1] * g[2][2] - g[1][2] * g[2][1]) - g[0][1] * (g[1][0] * g[2][2] - g[1][2] * g[2][0]) +
                     g[0][2] * (g[1][0] * g[2][1] - g[1][1] * g[2][0]);
  auto inv = [&](int i, int j) {
    const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
    return (g[i1][j1] * g[i2][j2] - g[i1][j2] * g[i2][j1]) / det;
  };
  const double a = std::sqrt(inv(0, 0)), b = std::sqrt(inv(1, 1)), c = std::sqrt(inv(2, 2));
  return {a, b, c, std::acos(inv(1, 2) / (b * c)) / Deg, std::acos(inv(0, 2) / (a * c)) / Deg, std::acos(inv(0, 1) / (a * b)) / Deg};
}

// First-order propagation of a covariance through central differences.
Six Propagated_Sigmas(const Six& q, const std::array<Six, 6>& cov) {
  std::array<Six, 6> jac{};  // jac[k][i] = d cell_i / d q_k
  for (std::size_t k = 0; k < 6; ++k) {
    Six up = q, dn = q;
    const double h = 1e-6 * std::fabs(q[k]) + 1e-9;
    up[k] += h;
    dn[k] -= h;
    const Six cu = Cell_Of(up), cd = Cell_Of(dn);
    for (std::size_t i = 0; i < 6; ++i) jac[k][i] = (cu[i] - cd[i]) / (2 * h);
  }
  Six out{};
  for (std::size_t i = 0; i < 6; ++i) {
    double s = 0;
    for (std::size_t k = 0; k < 6; ++k)
      for (std::size_t l = 0; l < 6; ++l) s += jac[k][i] * cov[k][l] * jac[l][i];
    out[i] = std::sqrt(s);
  }
  return out;
}

TEST(Cell_Covariance, OrthorhombicClosedForm) {
  const std::array<float, 3> len{4.0f, 5.5f, 7.25f};
  const std::array<float, 3> sig_coef{2.0e-5f, 1.0e-5f, 4.0e-6f};
  std::array<float, 6> cell{};
  LS_V V{};
  for (std::size_t i = 0; i < 3; ++i) {
    cell[i] = 1.0f / (len[i] * len[i]);
    V[i][i] = sig_coef[i] * sig_coef[i];
  }
  const std::array<float, 6> coef = cell;
  Least_Squares::Cell_From_Metric_With_Sigmas(V, cell, 1.0f);
  for (std::size_t i = 0; i < 3; ++i) {
    const double A = coef[i];
    EXPECT_NEAR(cell[i], 1.0 / std::sqrt(A), 1e-5);
    EXPECT_NEAR(V[i][i], sig_coef[i] / (2.0 * std::pow(A, 1.5)), 1e-4 * V[i][i]);
  }
  for (std::size_t i = 3; i < 6; ++i) {
    EXPECT_EQ(cell[i], 90.0f);
    EXPECT_EQ(V[i][i], 0.0f);
  }
  // A factor scales every variance.
  std::array<float, 6> again = coef;
  LS_V W{};
  for (std::size_t i = 0; i < 3; ++i) W[i][i] = sig_coef[i] * sig_coef[i];
  Least_Squares::Cell_From_Metric_With_Sigmas(W, again, 4.0f);
  EXPECT_NEAR(W[2][2], 2.0f * V[2][2], 1e-4 * V[2][2]);
}

TEST(Cell_Covariance, MonoclinicAndTriclinicAgainstInverseMetric) {
  const std::array<Six, 2> cells{Six{5.4321, 6.789, 7.1234, 90.0, 103.45, 90.0}, Six{5.1, 6.2, 7.3, 81.5, 97.25, 112.75}};
  for (const Six& given : cells) {
    const Six q = Coefficients(given);
    // A covariance with correlations: sigma_k = 2e-4 |q_k| (D, F of the monoclinic cell fixed).
    std::array<Six, 6> cov{};
    Six s{};
    for (std::size_t k = 0; k < 6; ++k) s[k] = std::fabs(q[k]) > 1e-12 ? 2e-4 * std::fabs(q[k]) + 1e-7 : 0.0;
    for (std::size_t k = 0; k < 6; ++k)
      for (std::size_t l = 0; l < 6; ++l) cov[k][l] = (k == l ? 1.0 : 0.3) * s[k] * s[l];
    std::array<float, 6> cell{};
    LS_V V{};
    for (std::size_t k = 0; k < 6; ++k) {
      cell[k] = float(q[k]);
      for (std::size_t l = 0; l < 6; ++l) V[k][l] = float(cov[k][l]);
    }
    Least_Squares::Cell_From_Metric_With_Sigmas(V, cell, 1.0f);
    const Six ref = Cell_Of(q);
    const Six sig = Propagated_Sigmas(q, cov);
    for (std::size_t i = 0; i < 6; ++i) {
      EXPECT_NEAR(cell[i], ref[i], i < 3 ? 2e-5 * ref[i] : 2e-4) << "cell value " << i;
      EXPECT_NEAR(cell[i], given[i], i < 3 ? 2e-5 * ref[i] : 2e-4) << "cell value " << i;
      // An angle whose own coefficient is fixed has sigma 0 whatever the others do.
      if (i >= 3 && s[i] == 0.0) EXPECT_EQ(V[i][i], 0.0f) << "sigma " << i;
      else EXPECT_NEAR(V[i][i], sig[i], 2e-3 * sig[i] + 1e-9) << "sigma " << i;
    }
  }
}

TEST(Cell_Covariance, EqualAxesTakeTheSigmaOfB) {
  // a = b with only B carrying variance: a lists the sigma of b.
  const float A = 1.0f / 16.0f;
  std::array<float, 6> cell{A, A, 1.0f / 36.0f, 0, 0, 0};
  LS_V V{};
  V[1][1] = 1.0e-10f;
  Least_Squares::Cell_From_Metric_With_Sigmas(V, cell, 1.0f);
  EXPECT_FLOAT_EQ(cell[0], cell[1]);
  EXPECT_GT(V[1][1], 0.0f);
  EXPECT_EQ(V[0][0], V[1][1]);
  // A rounding-negative variance gives sigma 0.
  std::array<float, 6> c2{A, A, 1.0f / 36.0f, 0, 0, 0};
  LS_V N{};
  N[2][2] = -1.0e-12f;
  Least_Squares::Cell_From_Metric_With_Sigmas(N, c2, 1.0f);
  EXPECT_EQ(N[2][2], 0.0f);
}

class Cell_From_Slots : public lsq_test::Job_Test {};

TEST_F(Cell_From_Slots, CovarianceFromRjacByCodesAndMultipliers) {
  // A cubic cell refined through A alone: B and C tied to A, D, E, F fixed.
  auto& g = Engine_State::Phase_Pattern(1, 1).Slots;
  const float A = 1.0f / (5.0f * 5.0f);
  for (std::size_t k = 0; k < 3; ++k) {
    g.Value[5 + k] = A;
    g.Lcode[5 + k] = 2;
    g.Mult[5 + k] = 1.0f;
  }
  Run_Dimensions::RJAC(2, 2) = 1.0e-10f;
  Run_Dimensions::RJAC(1, 1) = 5.0f;  // a parameter no cell slot uses
  std::array<float, 6> cell{};
  LS_V V{};
  Least_Squares::Cell_Covariance_Matrix(1, V, cell, 1);
  EXPECT_NEAR(cell[0], 5.0f, 1e-5f);
  // G_11 = 4BC / (4ABC) = 1/A depends on A alone: sigma_a = 1e-5 / (2 A^1.5).
  EXPECT_NEAR(V[0][0], 1.0e-5 / (2.0 * std::pow(double(A), 1.5)), 1e-6);
  EXPECT_EQ(V[0][0], V[1][1]);
  for (std::size_t i = 3; i < 6; ++i) {
    EXPECT_EQ(cell[i], 90.0f);
    EXPECT_EQ(V[i][i], 0.0f);
  }
  EXPECT_FLOAT_EQ(V[0][1], 1.0e-10f);  // the off-diagonal keeps the covariance of the coefficients
  EXPECT_EQ(V[0][3], 0.0f);
}

}  // namespace

}  // namespace cell_covariance_test
