// Radial integrals against the closed form of the 1s function and against quadrature of the
// radial functions built here; their derivatives against central differences; the stops.
#include "engine/orbital/Orbital_Models.h"
#include "engine/orbital/tests/test_support.h"
#include "engine/services/tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace radial_test {

namespace om = Orbital_Models;
using namespace orbital_test;

namespace {

// Asks for orders up to L = 6, so element M of J holds order 2M. Both arrays start at zero, and
// the derivatives with respect to Z are dropped unless the caller passes dJ.
std::array<float, 4> Hydrogen(int n, int l, float Z, float k, std::array<float, 4>* dJ = nullptr) {
  std::array<float, 4> J{}, d{};
  om::Hydrogen_Radial_Function(n, l, 6, Z, k, J, d);
  if (dJ) *dJ = d;
  return J;
}

std::array<float, 4> Slater(int n, float zeta, float k, std::array<float, 4>* dJ = nullptr) {
  std::array<float, 4> J{}, d{};
  om::Slater_Radial_Integrals(n, 6, zeta, k, J, d);
  if (dJ) *dJ = d;
  return J;
}

}  // namespace

TEST(RadialIntegrals, HydrogenOneSClosedForm) {
  for (float Z : {1.0f, 2.5f, 7.0f})
    for (float k : {0.0f, 1.0f, 4.0f, 12.0f}) {
      // At k = 0 the closed form is 1. For Z = 1, k = 4, x is about 1.058 and the expected value
      // about 0.2225.
      const double x = k * a0 / (2 * Z);
      EXPECT_NEAR(Hydrogen(1, 0, Z, k)[0], 1.0 / ((1 + x * x) * (1 + x * x)), 2e-6) << Z << " " << k;
    }
}

TEST(RadialIntegrals, HydrogenAgainstQuadrature) {
  struct Case {
    int n, l;
    float Z;
  };
  // The 2s and 4d cases have n - l - 1 = 1, so their radial functions change sign once; the other
  // three have no node.
  for (const Case c : {Case{2, 0, 2.0f}, Case{2, 1, 3.0f}, Case{3, 2, 4.0f}, Case{4, 2, 5.0f}, Case{4, 3, 6.0f}})
    for (float k : {0.0f, 2.0f, 6.0f, 11.0f}) {
      const auto J = Hydrogen(c.n, c.l, c.Z, k);
      // The density decays as exp(-2Zr / (n a0)), which is exp(-80) here, so the cut-off tail is
      // negligible. Scaling with n / Z also keeps the Simpson step fine for each orbital: 2s with
      // Z = 2 ends near 21.2 angstrom, in steps of about 0.0035.
      const double r_max = 40.0 * c.n * a0 / c.Z;
      // The density of an l orbital has the orders L <= 2l only.
      for (int M = 0; M <= c.l; ++M) {
        const double ref = Radial_Quadrature(
            [&](double r) { return std::pow(Hydrogen_R(c.n, c.l, c.Z, r), 2); }, 2 * M, k, r_max);
        EXPECT_NEAR(J[std::size_t(M)], ref, 3e-6) << c.n << c.l << " k " << k << " L " << 2 * M;
      }
      // <j0>(0) = 1, <j_L>(0) = 0.
      if (k == 0.0f) {
        // J[0] is compared with itself, so this line tests only that the higher orders are exactly
        // 0; the next one tests J[0].
        EXPECT_EQ(J, (std::array<float, 4>{J[0], 0, 0, 0}));
        EXPECT_NEAR(J[0], 1.0f, 2e-6);
      }
    }
}

TEST(RadialIntegrals, SlaterAgainstQuadrature) {
  for (int n = 1; n <= 5; ++n)
    for (float k : {0.0f, 3.0f, 9.0f}) {
      const float zeta = 1.5f + 0.7f * n;
      const auto J = Slater(n, zeta, k);
      // r^(2n) reaches the orders L <= 2n + 1 of the Slater-Bessel integral.
      for (int M = 0; M <= std::min(3, n); ++M) {
        // The integrand r^(2n+2) exp(-2 zeta r) peaks at (n + 1) / zeta, at most 6 / zeta here,
        // far inside the limit of 60 / zeta.
        const double ref =
            Radial_Quadrature([&](double r) { return std::pow(Slater_R(n, zeta, r), 2); }, 2 * M, k, 60.0 / zeta);
        EXPECT_NEAR(J[std::size_t(M)], ref, 3e-6) << n << " k " << k << " L " << 2 * M;
      }
    }
  // lmax selects how many orders are written; the rest stay 0.
  std::array<float, 4> J{9, 9, 9, 9}, dJ{9, 9, 9, 9};
  // The arrays come in filled with 9, so the zeros expected below can only have been written by
  // the routine.
  om::Slater_Radial_Integrals(2, 2, 3.0f, 2.0f, J, dJ);
  EXPECT_NE(J[1], 0.0f);
  EXPECT_EQ(J[2], 0.0f);
  EXPECT_EQ(dJ[3], 0.0f);
}

TEST(RadialIntegrals, SpCrossAgainstQuadrature) {
  // Starts at 2 because a p function needs n > l = 1; n = 1 is refused, as the death test checks.
  for (int n : {2, 3, 4})
    for (float k : {0.5f, 3.0f, 8.0f}) {
      const float Zp = 3.0f, Zs = 2.2f;
      std::array<float, 2> J{}, dJ{};
      om::Hydrogen_Sp_Cross_Integral(n, Zp, Zs, k, J, dJ);
      // The limit uses Zs, the smaller charge, whose function reaches further out. The s-p product
      // is taken with j_1, hence the odd order.
      const double ref = Radial_Quadrature(
          [&](double r) { return Hydrogen_R(n, 1, Zp, r) * Hydrogen_R(n, 0, Zs, r); }, 1, k, 40.0 * n * a0 / Zs);
      EXPECT_NEAR(J[0], ref, 3e-6) << n << " k " << k;
      EXPECT_EQ(J[1], 0.0f);
    }
}

// The charge and exponent derivatives against central differences of the routines' values.
TEST(RadialIntegrals, DerivativesAgainstCentralDifferences) {
  const float k = 4.0f;
  // The tolerance is absolute (2e-3) for derivatives below 1 in size and relative above that.
  auto check = [](const std::array<float, 4>& dJ, const std::array<float, 4>& up, const std::array<float, 4>& down,
                  float h, const char* what, std::size_t orders) {
    for (std::size_t M = 0; M < orders; ++M)
      EXPECT_NEAR(dJ[M], (up[M] - down[M]) / (2 * h), 2e-3 * std::max(1.0f, std::abs(dJ[M]))) << what << " L " << 2 * M;
  };
  for (auto [n, l] : {std::pair{2, 1}, std::pair{3, 2}, std::pair{4, 0}, std::pair{5, 3}}) {
    std::array<float, 4> dJ{};
    const float Z = 3.5f, h = 0.01f;
    Hydrogen(n, l, Z, k, &dJ);
    // Orders L = 0 to 2l make l + 1 elements: two for n, l = 2, 1 and all four for 5, 3.
    check(dJ, Hydrogen(n, l, Z + h, k), Hydrogen(n, l, Z - h, k), h, "hydrogen", std::size_t(l + 1));
  }
  for (int n = 1; n <= 5; ++n) {
    std::array<float, 4> dJ{};
    const float zeta = 4.0f, h = 0.01f;
    Slater(n, zeta, k, &dJ);
    check(dJ, Slater(n, zeta + h, k), Slater(n, zeta - h, k), h, "Slater", std::size_t(std::min(4, n + 1)));
  }
  std::array<float, 2> J{}, dJ{}, up{}, down{}, scratch{};
  const float Zp = 3.0f, Zs = 2.0f, h = 0.01f;
  om::Hydrogen_Sp_Cross_Integral(3, Zp, Zs, k, J, dJ);
  // The shifted calls write their derivatives to scratch, so dJ keeps those of the unshifted
  // charges for both comparisons.
  om::Hydrogen_Sp_Cross_Integral(3, Zp + h, Zs, k, up, scratch);
  om::Hydrogen_Sp_Cross_Integral(3, Zp - h, Zs, k, down, scratch);
  // Element 0 of dJ is the derivative with respect to Zp, element 1 the one with respect to Zs;
  // both belong to the single integral in J[0].
  EXPECT_NEAR(dJ[0], (up[0] - down[0]) / (2 * h), 1e-4);
  om::Hydrogen_Sp_Cross_Integral(3, Zp, Zs + h, k, up, scratch);
  om::Hydrogen_Sp_Cross_Integral(3, Zp, Zs - h, k, down, scratch);
  EXPECT_NEAR(dJ[1], (up[0] - down[0]) / (2 * h), 1e-4);
}

TEST(RadialIntegralsDeathTest, InvalidPrincipalNumberAndCharge) {
  std::array<float, 4> J{}, dJ{};
  std::array<float, 2> X{}, dX{};
  struct Case {
    std::function<void()> call;
    const char* line;
  };
  // In order: l equal to n, a zero charge, an n too small for a p function, and a negative charge
  // in the second position only.
  const std::vector<Case> cases{
      {[&] { om::Hydrogen_Radial_Function(2, 2, 4, 3.0f, 1.0f, J, dJ); }, " Invalid n in hydrogen-like radial function"},
      {[&] { om::Hydrogen_Radial_Function(3, 1, 2, 0.0f, 1.0f, J, dJ); },
       "Zeff smaller or equal zero in hydrogen-like radial function"},
      {[&] { om::Hydrogen_Sp_Cross_Integral(1, 3.0f, 2.0f, 1.0f, X, dX); }, " Invalid n in hydrogen-like radial function"},
      {[&] { om::Hydrogen_Sp_Cross_Integral(2, 3.0f, -1.0f, 1.0f, X, dX); },
       "Zeff smaller or equal zero in hydrogen-like radial function"},
  };
  // The whole output must be this one line. The messages for n begin with a space of their own, so
  // two spaces follow the arrow there.
  for (const Case& c : cases)
    EXPECT_EQ(engine_test::Screen_Of_Failing_Child(c.call), (std::vector<std::string>{std::string(" => ") + c.line}));
}

}  // namespace radial_test
