// The direct cell and its standard deviations from the six refined coefficients of the
// reciprocal metric, 1/d^2 = A h^2 + B k^2 + C l^2 + D k l + E h l + F h k.
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/least_squares/Least_Squares.h"
#include "engine/parameters/Refinement_Codes.h"
#include "engine/state/Engine_State.h"

#include <cmath>
#include <numbers>

namespace Least_Squares {

namespace {

// A value with its gradient in the six coefficients: the variances propagate through the
// exact first derivatives of the closed forms below.
struct Dual {
  double v = 0.0;
  std::array<double, 6> d{};
};
Dual operator+(const Dual& x, const Dual& y) {
  Dual r{x.v + y.v, {}};
  for (std::size_t i = 0; i < 6; ++i) r.d[i] = x.d[i] + y.d[i];
  return r;
}
Dual operator-(const Dual& x, const Dual& y) {
  Dual r{x.v - y.v, {}};
  for (std::size_t i = 0; i < 6; ++i) r.d[i] = x.d[i] - y.d[i];
  return r;
}
Dual operator*(const Dual& x, const Dual& y) {
  Dual r{x.v * y.v, {}};
  for (std::size_t i = 0; i < 6; ++i) r.d[i] = x.d[i] * y.v + x.v * y.d[i];
  return r;
}
Dual operator/(const Dual& x, const Dual& y) {
  Dual r{x.v / y.v, {}};
  for (std::size_t i = 0; i < 6; ++i) r.d[i] = (x.d[i] * y.v - x.v * y.d[i]) / (y.v * y.v);
  return r;
}
Dual operator*(double k, const Dual& x) {
  Dual r{k * x.v, {}};
  for (std::size_t i = 0; i < 6; ++i) r.d[i] = k * x.d[i];
  return r;
}

double Variance(const std::array<double, 6>& u, const Cell_Covariance& V) {
  double s = 0.0;
  for (std::size_t i = 0; i < 6; ++i)
    for (std::size_t j = 0; j < 6; ++j) s += u[i] * double(V[i][j]) * u[j];
  return s;
}

}  // namespace

void Cell_From_Metric_With_Sigmas(Cell_Covariance& V, std::array<float, 6>& cell, float factor) {
  std::array<Dual, 6> c;
  for (std::size_t i = 0; i < 6; ++i) {
    c[i].v = double(cell[i]);
    c[i].d[i] = 1.0;
  }
  const Dual &A = c[0], &B = c[1], &C = c[2], &D = c[3], &E = c[4], &F = c[5];
  // Four times the determinant of G*, and four times the cofactors of its elements.
  const Dual det4 = 4.0 * A * B * C + D * E * F - A * D * D - B * E * E - C * F * F;
  const std::array<Dual, 3> cof_diag{4.0 * B * C - D * D, 4.0 * A * C - E * E, 4.0 * A * B - F * F};
  // Off-diagonal cofactors in the order alpha (b, c), beta (a, c), gamma (a, b).
  const std::array<Dual, 3> cof_off{E * F - 2.0 * A * D, F * D - 2.0 * B * E, D * E - 2.0 * C * F};
  const double rad = 180.0 / std::numbers::pi;
  std::array<float, 6> out{}, sig{};
  for (std::size_t i = 0; i < 3; ++i) {
    const Dual s = cof_diag[i] / det4;  // G_ii of the direct metric
    const double sv = std::fabs(s.v);
    out[i] = float(std::sqrt(sv));
    sig[i] = float(std::sqrt(double(factor) * std::max(0.0, Variance(s.d, V))) / (2.0 * std::sqrt(sv)));
  }
  static constexpr std::array<std::array<std::size_t, 2>, 3> pairs{{{1, 2}, {0, 2}, {0, 1}}};
  for (std::size_t k = 0; k < 3; ++k) {
    const Dual x = cof_off[k] * cof_off[k] / (cof_diag[pairs[k][0]] * cof_diag[pairs[k][1]]);
    double angle = 90.0, sigma = 0.0;
    if (std::fabs(x.v) > 1.0e-10) {
      angle = std::atan(std::sqrt(std::fabs(1.0 - x.v) / x.v)) * rad;
      sigma = std::sqrt(double(factor) * std::max(0.0, Variance(x.d, V))) / (2.0 * std::sqrt(std::fabs(x.v * (1.0 - x.v)))) * rad;
      if (cof_off[k].v < 0.0) angle = 180.0 - angle;
    }
    // An angle whose own coefficient is not refined has no spread of its own.
    if (std::fabs(V[3 + k][3 + k]) <= 1.0e-30f) sigma = 0.0;
    out[3 + k] = float(angle);
    sig[3 + k] = float(sigma);
  }
  if (std::fabs(out[0] - out[1]) < 1.0e-9f) sig[0] = sig[1];
  cell = out;
  for (std::size_t i = 0; i < 6; ++i) V[i][i] = sig[i];
}

void Cell_Covariance_Matrix(int pattern, Cell_Covariance& V, std::array<float, 6>& cell, int phase) {
  const auto& s = Engine_State::Phase_Pattern(phase, pattern).Slots;
  for (std::size_t i = 0; i < 6; ++i) {
    const int ni = s.Lcode[5 + i];
    cell[i] = s.Value[5 + i];
    for (std::size_t j = 0; j < 6; ++j) {
      const int nj = s.Lcode[5 + j];
      V[i][j] = ni != 0 && nj != 0 ? s.Mult[5 + i] * s.Mult[5 + j] * Run_Dimensions::RJAC(ni, nj) : 0.0f;
    }
  }
  // A term that keeps a held angle moves with the refined ones and shares their spread.
  const auto T = Refinement_Codes::Metric_Term_Dependence(phase, pattern);
  Cell_Covariance W{};
  for (std::size_t i = 0; i < 6; ++i)
    for (std::size_t j = 0; j < 6; ++j) {
      double sum = 0.0;
      for (std::size_t k = 0; k < 6; ++k)
        for (std::size_t l = 0; l < 6; ++l) sum += T[i][k] * double(V[k][l]) * T[j][l];
      W[i][j] = float(sum);
    }
  V = W;
  Cell_From_Metric_With_Sigmas(V, cell, 1.0f);
}

}  // namespace Least_Squares
