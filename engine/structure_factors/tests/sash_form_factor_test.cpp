// The spherical-harmonic density form factor: a one-term l = 0 density against
// c0 c1 f sin(x)/x, the cubic form of the same term, a record whose largest l is not its last
// term, and the derivatives of R, c0 (also at c0 = 0) and the term coefficients through F2.
#include "engine/structure_factors/tests/test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sash_form_factor_test {

namespace {

using namespace sf_test;
namespace RD = Run_Dimensions;

class Sash : public testing::Test {
 protected:
  void SetUp() override {
    Fresh_Job();
    Set_Species(1, Na_Plus, 11, 0.1f, 0.4f);
    Set_Species(2, Cl_Minus, 17, 0.2f, 0.6f);
    Set_Phase(1, "P 1", {5.0f, 6.0f, 7.0f}, {90.0f, 100.0f, 90.0f});
    Phase(1).Nat = 1;
  }
  // Atom g as a SASH density of record k: kind, index triples and the coefficients from
  // slot 19 on (R, c0, c1, ...).
  void Density(int g, int k, const std::string& kind, const std::vector<std::array<int, 3>>& terms,
               const std::vector<float>& slots, const Vec3& x = {0.1f, 0.2f, 0.3f}) {
    Set_Atom(g, {.x = x, .biso = 0.3f, .species = -1, .n_t = 4, .typ = "SASH"});
    Atom(g).Spc = k;
    auto& r = Job.SASH_Table[std::size_t(k - 1)];
    r.Sash_Kind = kind;
    r.Sash_Terms = int(terms.size());
    for (std::size_t i = 0; i < terms.size(); ++i) r.Sash_Index[i] = terms[i];
    r.Sash_Axes = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    for (std::size_t i = 0; i < slots.size(); ++i) Atom(g).Slots.Value[18 + i] = slots[i];
  }
  std::complex<double> Factor(int g, const Vec3& h) {
    float re, im;
    SF::Calc_Form_Factor(1, 1, 1, g, S2_Of(1, h), h, re, im);
    return {re, im};
  }
};

TEST_F(Sash, SphericalTermsAgainstClosedForms) {
  const Vec3 h = {1, 2, -1};
  const double s2 = S2_Of(1, h);
  const double x = 4.0 * Pi * std::sqrt(s2) * 0.8;
  const double radial = 1.3 * 0.7 * std::sin(x) / x;
  for (const char* kind : {"ylmp", "klj "}) {
    Density(1, 1, kind, {{0, kind[0] == 'y' ? 0 : 1, 1}}, {0.8f, 1.3f, 0.7f});
    const auto f = Factor(1, h);
    EXPECT_NEAR(f.real(), radial * Species_F(1, s2), 1e-5) << kind;
    EXPECT_NEAR(f.imag(), radial * 0.4, 1e-6) << kind;
  }
  // The Bessel functions reach the largest l of the record, wherever that term stands.
  Density(1, 1, "ylmp", {{2, 1, 1}, {0, 0, 1}}, {0.8f, 1.3f, 0.7f, 0.4f});
  Density(2, 2, "ylmp", {{0, 0, 1}, {2, 1, 1}}, {0.8f, 1.3f, 0.4f, 0.7f});
  const auto last_small = Factor(1, h), last_large = Factor(2, h);
  EXPECT_NEAR(last_small.real(), last_large.real(), 1e-6);
  EXPECT_NEAR(last_small.imag(), last_large.imag(), 1e-6);
  Density(3, 3, "ylmp", {{0, 0, 1}}, {0.8f, 1.3f, 0.4f});
  EXPECT_GT(std::abs(Factor(3, h).real() - last_large.real()), 1e-3);
}

// The derivatives of slots 19 (R), 20 (c0) and 21.. (the term coefficients) through F2, with a
// second, anomalous, atom in an acentric phase; c0 = 0 keeps its derivative.
TEST_F(Sash, DerivativesAgainstCentralDifferences) {
  Set_Phase(1, "P 21 21 21", {5.0f, 6.0f, 7.0f});
  Phase(1).Nat = 2;
  Set_Atom(2, {.x = {0.31f, 0.72f, 0.05f}, .biso = 0.9f, .occ = 0.6f, .species = 2});
  for (const float c0 : {1.3f, 0.0f}) {
    Density(1, 1, "ylmp", {{0, 0, 1}, {1, 1, 1}, {2, 0, 1}}, {0.8f, c0, 0.7f, 0.3f, -0.5f});
    const std::vector<int> slots = {19, 20, 21, 22, 23};
    for (std::size_t i = 0; i < slots.size(); ++i) Refine_Atom_Slot(1, slots[i], int(i) + 1);
    const auto args = Args(1, 0, {1, 2, 3});
    Clear_Deriv();
    auto a = args;
    SF::Nuclear_Strfac(a);
    std::vector<float> deriv;
    for (std::size_t i = 0; i < slots.size(); ++i) deriv.push_back(RD::DERIV(int(i) + 1));
    for (std::size_t i = 0; i < slots.size(); ++i) {
      const double fd = Central_Difference(
          [&] {
            auto b = args;
            SF::Nuclear_Strfac(b);
            return b.F2;
          },
          Atom(1).Slots.Value[std::size_t(slots[i] - 1)], 1e-3f);
      EXPECT_NEAR(deriv[i], fd, 2e-3 * std::max(std::abs(fd), double(a.F2))) << "c0 " << c0 << " slot " << slots[i];
    }
    if (c0 == 0.0f) {
      EXPECT_NE(deriv[1], 0.0f);
    }
  }
}

}  // namespace

}  // namespace sash_form_factor_test
