// The density coefficients of the orbital models: every term of the p, sp, d and f tables
// against the integral over the sphere of the harmonics' product, the distinct d magnitudes
// and the f check rows with their published seven-digit constants, and the pure orbitals.
#include "engine/orbital/Orbital_Common.h"
#include "engine/orbital/tests/test_support.h"

#include <gtest/gtest.h>

#include <set>

namespace gaunt_test {

namespace od = Orbital_Models::detail;
using namespace orbital_test;

namespace {

// The harmonic (l, m, parity) of amplitude i of an orbital of order l (the sp hybrid's fourth
// amplitude is the s function).
std::array<int, 3> Amplitude_Harmonic(int l, int i) {
  if (l == 1 && i == 3) return {0, 0, 1};
  return {l, l - i / 2, i % 2 == 0 ? 1 : -1};
}

// Coefficient a(L, M, parity) of a table at amplitudes c and phases (degrees).
double Coefficient(const std::vector<od::Density_Harmonic>& table, int L, int M, int parity, const std::vector<double>& c,
                   const std::vector<double>& phi) {
  for (const auto& h : table)
    if (h.L == L && h.M == M && (h.parity >= 1) == (parity >= 1)) {
      double a = 0.0;
      for (const auto& t : h.terms) a += t.g * c[std::size_t(t.i)] * c[std::size_t(t.j)] * std::cos((phi[std::size_t(t.i)] - phi[std::size_t(t.j)]) * Pi / 180);
      return a;
    }
  return 0.0;
}

}  // namespace

TEST(DensityCoefficients, TablesAgainstSphereIntegrals) {
  struct Case {
    const char* name;
    const std::vector<od::Density_Harmonic>& table;
    int l, amplitudes;
    double tolerance;  // the p constants are given to seven digits, the others computed
  };
  const std::vector<Case> cases{{"p", od::P_Orbital_Harmonics(), 1, 3, 3e-7},
                                {"sp", od::Sp_Hybrid_Harmonics(), 1, 4, 3e-7},
                                {"d", od::Orbital_Density_Harmonics(2), 2, 5, 5e-8},
                                {"f", od::Orbital_Density_Harmonics(3), 3, 7, 5e-8}};
  for (const Case& c : cases) {
    int terms = 0;
    for (const auto& h : c.table) {
      for (int i = 0; i < c.amplitudes; ++i)
        for (int j = i; j < c.amplitudes; ++j) {
          const auto a = Amplitude_Harmonic(c.l, i), b = Amplitude_Harmonic(c.l, j);
          const double g = (i == j ? 1.0 : 2.0) * Gaunt_By_Quadrature(a[0], a[1], a[2], b[0], b[1], b[2], h.L, h.M, h.parity);
          float in_table = 0.0f;
          for (const auto& t : h.terms)
            if ((t.i == i && t.j == j) || (t.i == j && t.j == i)) in_table = t.g;
          EXPECT_NEAR(in_table, g, c.tolerance) << c.name << " Y(" << h.L << "," << h.M << "," << h.parity << ") " << i << j;
          terms += in_table != 0.0f;
        }
    }
    EXPECT_GT(terms, 0) << c.name;
  }
  // The tables hold the even degrees 2..2l in the order M = -L..L (sine type first); the
  // sp hybrid adds degree 1.
  const auto& f = od::Orbital_Density_Harmonics(3);
  ASSERT_EQ(f.size(), 5u + 9u + 13u);
  EXPECT_EQ((std::array<int, 3>{f[0].L, f[0].M, f[0].parity}), (std::array<int, 3>{2, 2, -1}));
  EXPECT_EQ((std::array<int, 3>{f[4].L, f[4].M, f[4].parity}), (std::array<int, 3>{2, 2, 1}));
  EXPECT_EQ((std::array<int, 3>{f[26].L, f[26].M, f[26].parity}), (std::array<int, 3>{6, 6, 1}));
}

TEST(DensityCoefficients, DistinctMagnitudesOfTheDOrbital) {
  // Every product of two d harmonics with a harmonic of degree 0, 2 or 4.
  std::set<long> seen;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j)
      for (int L = 0; L <= 4; L += 2)
        for (int M = -L; M <= L; ++M) {
          const auto a = Amplitude_Harmonic(2, i), b = Amplitude_Harmonic(2, j);
          const double g = od::Real_Gaunt(2, a[1], a[2], 2, b[1], b[2], L, std::abs(M), M < 0 ? -1 : 1);
          if (std::abs(g) > 1e-9) seen.insert(std::lround(std::abs(g) * 1e7));
        }
  EXPECT_EQ(seen, (std::set<long>{2820948, 1802238, 901119, 1560783, 2417955, 2207281, 1611970, 637187, 1685839, 402993,
                                   2384136}));
}

TEST(DensityCoefficients, CheckRowsOfTheFOrbital) {
  const auto& f = od::Orbital_Density_Harmonics(3);
  const std::vector<double> c{0.31, -0.42, 0.27, 0.5, -0.36, 0.22, 0.48};
  const std::vector<double> phi{0.0, 33.0, -71.0, 140.0, 12.0, -95.0, 250.0};
  auto C = [&](int i) { return c[std::size_t(i - 1)]; };
  auto cs = [&](int i, int j) { return std::cos((phi[std::size_t(i - 1)] - phi[std::size_t(j - 1)]) * Pi / 180); };
  struct Row {
    int L, M, parity;
    double expected;
  };
  const std::vector<Row> rows{
      {6, 6, 1, 0.2548006 * (C(1) * C(1) - C(2) * C(2))},
      {6, 6, -1, 0.5096012 * C(1) * C(2) * cs(2, 1)},
      {6, 0, 1, -0.011854396 * (C(1) * C(1) + C(2) * C(2)) + 0.07112638 * (C(3) * C(3) + C(4) * C(4)) -
                    0.17781593 * (C(5) * C(5) + C(6) * C(6)) + 0.23708792 * C(7) * C(7)},
      {4, 0, 1, 0.07693494 * (C(1) * C(1) + C(2) * C(2)) - 0.17951487 * (C(3) * C(3) + C(4) * C(4)) +
                    0.02564498 * (C(5) * C(5) + C(6) * C(6)) + 0.15386988 * C(7) * C(7)},
      {4, 4, 1, 0.15171775 * (C(3) * C(3) - C(4) * C(4)) - 0.23504013 * C(1) * C(5) * cs(5, 1) +
                    0.23504013 * C(2) * C(6) * cs(2, 6)},
      {2, 0, 1, -0.21026105 * (C(1) * C(1) + C(2) * C(2)) + 0.12615661 * (C(5) * C(5) + C(6) * C(6)) +
                    0.16820884 * C(7) * C(7)},
      {2, 2, 1, 0.14567313 * (C(5) * C(5) - C(6) * C(6)) - 0.18806319 * C(1) * C(5) * cs(5, 1) -
                    0.18806319 * C(2) * C(6) * cs(2, 6) - 0.37612638 * C(3) * C(7) * cs(3, 7)},
  };
  for (const Row& r : rows)
    EXPECT_NEAR(Coefficient(f, r.L, r.M, r.parity, c, phi), r.expected, 2e-7) << r.L << " " << r.M << " " << r.parity;
}

// Pure orbitals: only the coefficients that the density's symmetry allows.
TEST(DensityCoefficients, PureOrbitals) {
  struct Case {
    int l, amplitude;
    std::vector<std::pair<std::array<int, 3>, double>> nonzero;
  };
  const std::vector<Case> cases{
      {1, 2, {{{2, 0, 1}, 0.2523133}}},                                           // p_z
      {2, 4, {{{2, 0, 1}, 0.1802238}, {{4, 0, 1}, 0.2417955}}},                   // d(z^2)
      {2, 0, {{{2, 0, 1}, -0.1802238}, {{4, 0, 1}, 0.0402993}, {{4, 4, 1}, 0.2384136}}},  // d(x^2-y^2)
      {3, 6, {{{2, 0, 1}, 0.16820884}, {{4, 0, 1}, 0.15386988}, {{6, 0, 1}, 0.23708792}}},  // A(30+)
  };
  for (const Case& k : cases) {
    const auto& table = k.l == 1 ? od::P_Orbital_Harmonics() : od::Orbital_Density_Harmonics(k.l);
    std::vector<double> c(std::size_t(2 * k.l + 1), 0.0), phi(c.size(), 47.0);
    c[std::size_t(k.amplitude)] = 1.0;
    for (const auto& h : table) {
      double expected = 0.0;
      for (const auto& [lmp, value] : k.nonzero)
        if (lmp == (std::array<int, 3>{h.L, h.M, h.parity})) expected = value;
      EXPECT_NEAR(Coefficient(table, h.L, h.M, h.parity, c, phi), expected, 1e-7)
          << "l " << k.l << " Y(" << h.L << "," << h.M << "," << h.parity << ")";
    }
  }
  // Equal d(x^2-y^2) and d(xy) amplitudes a quarter turn apart: no Y(4,4,-) term.
  const std::vector<double> c{std::sqrt(0.5), std::sqrt(0.5), 0, 0, 0}, phi{0, 90, 0, 0, 0};
  EXPECT_NEAR(Coefficient(od::Orbital_Density_Harmonics(2), 4, 4, -1, c, phi), 0.0, 1e-7);
  EXPECT_NEAR(Coefficient(od::Orbital_Density_Harmonics(2), 4, 4, -1, c, {0, 0, 0, 0, 0}), 0.47682726 * 0.5, 1e-7);
}

}  // namespace gaunt_test
