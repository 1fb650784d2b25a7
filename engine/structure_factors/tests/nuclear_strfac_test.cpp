// The nuclear structure factor against independent references: closed forms of rock salt and
// caesium chloride with published X-ray coefficients, a single scatterer at the origin, the
// Debye-Waller factor by hand, and the direct sum over every image of every atom for small
// structures of several groups (special positions, anisotropic atoms, anomalous scattering);
// then the storage rules (fixed part, plain mode, phase angle, operator ranges, electrons).
#include "engine/structure_factors/tests/test_support.h"

#include "engine/dimensions/Run_Dimensions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace nuclear_strfac_test {

namespace {

using namespace sf_test;
namespace RD = Run_Dimensions;


float F2(SF::Strfac_Arguments a) {
  SF::Nuclear_Strfac(a);
  return a.F2;
}

void Expect_Near_Rel(double value, double expected, double rel, const std::string& what) {
  EXPECT_NEAR(value, expected, rel * std::max(1.0, std::abs(expected))) << what;
}

class Nuclear : public testing::Test {
 protected:
  void SetUp() override { Fresh_Job(); }
};

// Rock salt: F = 4 (f_Na + f_Cl) for h, k, l all even, 4 (f_Na - f_Cl) all odd; caesium
// chloride: F = f_Cs + f_Cl for h + k + l even, f_Cs - f_Cl odd.  Occupancies are the site
// multiplicity over the general one, as the control file gives them.
TEST_F(Nuclear, RockSaltAndCaesiumChlorideClosedForms) {
  Set_Species(1, Na_Plus);
  Set_Species(2, Cl_Minus);
  Set_Species(3, Cs_Plus);
  Set_Phase(1, "F m -3 m", {5.64f, 5.64f, 5.64f});
  Phase(1).Nat = 2;
  Set_Atom(1, {.x = {0, 0, 0}, .occ = 4.0f / 192.0f, .species = 1});
  Set_Atom(2, {.x = {0.5f, 0.5f, 0.5f}, .occ = 4.0f / 192.0f, .species = 2});
  for (const Vec3 h : {Vec3{2, 0, 0}, Vec3{1, 1, 1}, Vec3{2, 2, 0}, Vec3{3, 1, 1}, Vec3{4, 2, 2}, Vec3{3, 3, 3}}) {
    const float s2 = S2_Of(1, h);
    const bool even = int(h[0]) % 2 == 0;
    const double F = 4.0 * (Species_F(1, s2) + (even ? 1 : -1) * Species_F(2, s2));
    Expect_Near_Rel(F2(Args(1, 0, h)), F * F, 2e-5, "NaCl " + std::to_string(h[0]));
    Expect_Near_Rel(RD::ASFA(1, 1), F, 2e-5, "NaCl A");
    EXPECT_NEAR(RD::BSFA(1, 1), 0.0, 1e-4);
  }

  Set_Phase(2, "P m -3 m", {4.12f, 4.12f, 4.12f});
  Phase(2).Nat = 2;
  Set_Atom(3, {.x = {0, 0, 0}, .occ = 1.0f / 48.0f, .species = 3});
  Set_Atom(4, {.x = {0.5f, 0.5f, 0.5f}, .occ = 1.0f / 48.0f, .species = 2});
  for (const Vec3 h : {Vec3{1, 0, 0}, Vec3{1, 1, 0}, Vec3{1, 1, 1}, Vec3{2, 1, 0}, Vec3{3, 2, 1}}) {
    const float s2 = S2_Of(2, h);
    const bool even = (int(h[0] + h[1] + h[2])) % 2 == 0;
    const double F = Species_F(3, s2) + (even ? 1 : -1) * Species_F(2, s2);
    Expect_Near_Rel(F2(Args(2, 2, h)), F * F, 2e-5, "CsCl");
  }
}

// One scatterer at the origin: f occ exp(-B s^2) in P1, that times the size of the whole
// operator list in a symmorphic group for every allowed reflection; the Debye-Waller factor
// worked by hand.
TEST_F(Nuclear, SingleScattererAtTheOrigin) {
  Set_Species(1, Na_Plus);
  struct Case {
    const char* group;
    int order;
    std::vector<Vec3> reflections;
  };
  const std::vector<Case> cases = {{"P 1", 1, {{1, 0, 0}, {1, 2, 3}, {-2, 1, 4}}},
                                   {"P m -3 m", 48, {{1, 0, 0}, {1, 2, 3}, {4, 1, 0}}},
                                   {"F m -3 m", 192, {{1, 1, 1}, {2, 0, 0}, {4, 2, 0}, {5, 3, 1}}}};
  for (const auto& c : cases) {
    Set_Phase(1, c.group, {4.0f, 4.0f, 4.0f});
    Phase(1).Nat = 1;
    Set_Atom(1, {.x = {0, 0, 0}, .biso = 1.5f, .occ = 0.75f, .species = 1});
    for (const Vec3& h : c.reflections) {
      const float s2 = S2_Of(1, h);
      const double F = c.order * Species_F(1, s2) * 0.75 * std::exp(-1.5 * s2);
      Expect_Near_Rel(F2(Args(1, 0, h)), F * F, 2e-5, c.group);
    }
  }
  // exp(-B s^2) by hand: a unit scatterer, B = 2, s^2 = 1/16 (h = 1 in a 2 A cube).
  Set_Phase(1, "P 1", {2.0f, 2.0f, 2.0f});
  Set_Atom(1, {.x = {0.1f, 0.2f, 0.3f}, .biso = 2.0f, .occ = 1.0f, .species = 0});
  EXPECT_NEAR(F2(Args(1, 0, {1, 0, 0})), std::exp(-2.0 * 2.0 / 16.0), 1e-6);
}

// Small structures with general and special positions, anisotropic atoms and anomalous
// scattering against the direct sum over every image: F2, ASFA and BSFA, in the averaged and
// the plain intensity mode.
TEST_F(Nuclear, AgreesWithTheDirectSumOverEveryImage) {
  Set_Species(1, Na_Plus, 11, 0.12f, 0.0f);
  Set_Species(2, Cl_Minus, 17, 0.35f, 0.70f);  // anomalous
  struct Case {
    const char* group;
    std::vector<Atom_Spec> atoms;
    std::vector<Vec3> reflections;
  };
  const std::array<float, 6> beta = {0.004f, 0.006f, 0.003f, 0.001f, -0.0005f, 0.0008f};
  const std::vector<Case> cases = {
      {"P 1",
       {{.x = {0.11f, 0.23f, 0.37f}, .biso = 0.5f, .species = 1, .beta = beta, .n_t = 2},
        {.x = {0.61f, 0.05f, 0.82f}, .biso = 1.1f, .occ = 0.8f, .species = 2}},
       {{1, 0, 0}, {1, 2, 3}, {-2, 1, 4}, {3, -1, -2}}},
      {"P -1",
       {{.x = {0.11f, 0.23f, 0.37f}, .biso = 0.5f, .species = 1, .beta = beta, .n_t = 2},
        {.x = {0.5f, 0.0f, 0.5f}, .biso = 1.1f, .occ = 0.5f, .species = 2}},
       {{1, 0, 0}, {1, 2, 3}, {-2, 1, 4}}},
      {"P 21/c",
       {{.x = {0.21f, 0.13f, 0.37f}, .biso = 0.7f, .species = 1, .beta = beta, .n_t = 2},
        {.x = {0.0f, 0.5f, 0.0f}, .biso = 0.9f, .occ = 0.5f, .species = 2}},
       {{1, 0, 0}, {0, 1, 1}, {1, 2, 3}, {-2, 1, 4}, {0, 3, 0}}},
      {"P n m a",
       {{.x = {0.21f, 0.25f, 0.37f}, .biso = 0.7f, .occ = 0.5f, .species = 1, .beta = {0.004f, 0.006f, 0.003f, 0, 0.001f, 0}, .n_t = 2},
        {.x = {0.03f, 0.11f, 0.71f}, .biso = 0.9f, .species = 2, .beta = beta, .n_t = 2}},
       {{1, 0, 1}, {2, 1, 0}, {1, 2, 3}, {0, 2, 0}, {3, 1, 2}}},
      {"C 2/c",
       {{.x = {0.0f, 0.17f, 0.25f}, .biso = 0.7f, .occ = 0.5f, .species = 1},
        {.x = {0.13f, 0.31f, 0.07f}, .biso = 0.9f, .species = 2, .beta = beta, .n_t = 2}},
       {{1, 1, 0}, {2, 0, 2}, {1, 3, 1}, {-3, 1, 2}}},
      {"P 21 21 21",
       {{.x = {0.21f, 0.13f, 0.37f}, .biso = 0.7f, .species = 2, .beta = beta, .n_t = 2},
        {.x = {0.43f, 0.77f, 0.09f}, .biso = 0.9f, .species = 1}},
       {{1, 0, 1}, {2, 1, 0}, {1, 2, 3}, {3, 1, 2}}},
  };
  for (const auto& c : cases) {
    Set_Phase(1, c.group, {5.1f, 6.3f, 7.2f}, {90.0f, std::string(c.group).find("c") != std::string::npos ? 104.0f : 90.0f, 90.0f});
    Phase(1).Nat = int(c.atoms.size());
    for (std::size_t j = 0; j < c.atoms.size(); ++j) Set_Atom(int(j) + 1, c.atoms[j]);
    for (const Vec3& h : c.reflections) {
      const Vec3 minus = {-h[0], -h[1], -h[2]};
      const auto Fp = Direct_F(1, 0, h), Fm = Direct_F(1, 0, minus);
      const double averaged = (std::norm(Fp) + std::norm(Fm)) / 2.0;
      const std::string what = std::string(c.group) + " h=" + std::to_string(h[0]) + std::to_string(h[1]) + std::to_string(h[2]);
      Phase_Pattern(1, 1).Irf = 0;
      Expect_Near_Rel(F2(Args(1, 0, h)), averaged, 1e-4, what);
      Expect_Near_Rel(RD::ASFA(1, 1), Fp.real(), 1e-4, what + " A");
      Expect_Near_Rel(RD::BSFA(1, 1), Fp.imag(), 1e-4, what + " B");
      // Integrated intensities of the plain kind: |F(h)|^2 alone.
      Phase_Pattern(1, 1).Irf = 4;
      Phase_Pattern(1, 1).iPow = 1;
      Expect_Near_Rel(F2(Args(1, 0, h)), std::norm(Fp), 1e-4, what + " plain");
      Phase_Pattern(1, 1).iPow = 2;
      Expect_Near_Rel(F2(Args(1, 0, h)), averaged, 1e-4, what + " iPow 2");
      Phase_Pattern(1, 1).Irf = 0;
    }
  }
}

// Without anomalous scattering a centric phase has a real F with phase 0 or pi, and Friedel
// pairs of any phase are equal.
TEST_F(Nuclear, CentricPhaseAnglesAndFriedelPairs) {
  Set_Species(1, Na_Plus);
  Set_Species(2, Cl_Minus);
  Job.Fou[0] = 1;
  Set_Phase(1, "P 21/c", {5.1f, 6.3f, 7.2f}, {90.0f, 104.0f, 90.0f});
  Phase(1).Nat = 2;
  Set_Atom(1, {.x = {0.21f, 0.13f, 0.37f}, .biso = 0.7f, .species = 1});
  Set_Atom(2, {.x = {0.31f, 0.72f, 0.05f}, .biso = 0.9f, .species = 2});
  int negatives = 0;
  for (const Vec3 h : {Vec3{1, 0, 0}, Vec3{0, 1, 1}, Vec3{1, 2, 3}, Vec3{-2, 1, 4}, Vec3{2, 1, 1}, Vec3{1, 1, -2}}) {
    F2(Args(1, 0, h));
    EXPECT_EQ(RD::BSFA(1, 1), 0.0f);
    const float angle = RD::PHASEN(1, 1);
    EXPECT_EQ(angle, RD::ASFA(1, 1) < 0.0f ? 3.1415927f : 0.0f);
    negatives += RD::ASFA(1, 1) < 0.0f;
  }
  EXPECT_GT(negatives, 0);

  Set_Phase(1, "P 21 21 21");
  for (const Vec3 h : {Vec3{1, 2, 3}, Vec3{2, 1, 1}, Vec3{3, 1, 2}}) {
    const float plus = F2(Args(1, 0, h));
    const float minus = F2(Args(1, 0, {-h[0], -h[1], -h[2]}));
    EXPECT_NEAR(plus, minus, 1e-5 * plus);
  }
}

// The phase angle in [0, 2 pi): A < 0 with B = 0 gives pi, a tiny F gives 0 or pi, and it is
// written only when the Fourier output or the phase-angle option asks for it.
TEST_F(Nuclear, PhaseAngleRules) {
  Set_Species(1, Unit_Factor);
  Set_Phase(1, "P 1");
  Phase(1).Nat = 1;
  RD::PHASEN(1, 1) = -7.0f;
  Set_Atom(1, {.x = {0.5f, 0, 0}, .species = 1});
  F2(Args(1, 0, {1, 0, 0}));
  EXPECT_EQ(RD::PHASEN(1, 1), -7.0f);  // not asked for
  for (int rpa : {-1, -4, -5}) {
    Job.Rpa = rpa;
    RD::PHASEN(1, 1) = -7.0f;
    F2(Args(1, 0, {1, 0, 0}));
    EXPECT_FLOAT_EQ(RD::PHASEN(1, 1), 3.1415927f);
  }
  Job.Rpa = 0;
  Job.Fou[0] = 2;
  Set_Atom(1, {.x = {0.75f, 0, 0}, .species = 1});  // F = -i: 3 pi / 2
  F2(Args(1, 0, {1, 0, 0}));
  EXPECT_NEAR(RD::PHASEN(1, 1), 3.0 * Pi / 2.0, 1e-5);
  Set_Atom(1, {.x = {0.5f, 0, 0}, .occ = 1e-3f, .species = 1});  // |F|^2 = 1e-6 < 1e-5
  F2(Args(1, 0, {1, 0, 0}));
  EXPECT_FLOAT_EQ(RD::PHASEN(1, 1), 3.1415927f);
  Set_Atom(1, {.x = {0.0f, 0, 0}, .occ = 1e-3f, .species = 1});
  F2(Args(1, 0, {1, 0, 0}));
  EXPECT_FLOAT_EQ(RD::PHASEN(1, 1), 0.0f);
}

// Irf 3 and -4: the stored ASFA and BSFA are a fixed contribution, divided by the amplitude
// factor, added to A and B and left as they are.
TEST_F(Nuclear, FixedContributionOfIrf3) {
  Set_Species(1, Unit_Factor);
  Set_Phase(1, "P -1");  // amplitude factor 2
  Phase(1).Nat = 1;
  Set_Atom(1, {.x = {0.1f, 0.2f, 0.3f}, .species = 1});
  const Vec3 h = {1, 1, 0};
  const auto F = Direct_F(1, 0, h);
  for (int irf : {3, -4}) {
    Phase_Pattern(1, 1).Irf = irf;
    RD::ASFA(1, 1) = 1.5f;
    RD::BSFA(1, 1) = -0.8f;
    const std::complex<double> total = F + std::complex<double>(1.5, -0.8);
    EXPECT_NEAR(F2(Args(1, 0, h)), std::norm(total), 1e-5);
    EXPECT_EQ(RD::ASFA(1, 1), 1.5f);
    EXPECT_EQ(RD::BSFA(1, 1), -0.8f);
  }
}

// Operator ranges: In 2, Fin 1 drops the atom; 0 in either takes all operators; a range that
// leaves the operator list drops the atom instead of reading past it; In = Fin = 1 takes the
// identity alone.
TEST_F(Nuclear, OperatorRanges) {
  Set_Species(1, Unit_Factor);
  Set_Phase(1, "P 21 21 21");
  Phase(1).Nat = 2;
  Set_Atom(1, {.x = {0.1f, 0.2f, 0.3f}, .species = 1});
  Set_Atom(2, {.x = {0.3f, 0.1f, 0.4f}, .species = 1});
  const Vec3 h = {1, 2, 3};
  const double both = std::norm(Direct_F(1, 0, h));
  Phase(1).Nat = 1;
  const double first = std::norm(Direct_F(1, 0, h));
  Phase(1).Nat = 2;
  EXPECT_NEAR(F2(Args(1, 0, h)), both, 1e-5);
  for (const std::array<int, 2> range : {std::array<int, 2>{2, 1}, {0, 9}, {5, 0}, {-1, 2}, {3, 9}}) {
    Atom(2).Atom_In_Fin = range;
    const bool all = range[0] == 0 || range[1] == 0;
    EXPECT_NEAR(F2(Args(1, 0, h)), all ? both : first, 1e-5) << range[0] << " " << range[1];
  }
  Atom(1).Atom_In_Fin = {1, 1};
  Atom(2).Atom_In_Fin = {2, 1};
  const float angle = float(2 * Pi * (0.1 + 0.4 + 0.9));
  EXPECT_NEAR(F2(Args(1, 0, h)), 1.0, 1e-5);
  F2(Args(1, 0, h));
  EXPECT_NEAR(RD::ASFA(1, 1), std::cos(angle), 1e-5);
}

// Electrons: the Mott-Bethe form 0.023934 (Z - f) / s^2 of a Gaussian species; a tabulated
// species of a pattern with negative Nsc keeps its table value (plus f').
TEST_F(Nuclear, ElectronConversionAndTabulatedSpecies) {
  Set_Species(1, Na_Plus, 11.0f);
  Set_Phase(1, "P 1", {4.0f, 4.0f, 4.0f});
  Phase(1).Nat = 1;
  Set_Atom(1, {.species = 1});
  Phase_Pattern(1, 1).Jtyp = -4;
  const Vec3 h = {1, 1, 0};
  const float s2 = S2_Of(1, h);
  const double fe = 0.023934 * (11.0 - Species_F(1, s2)) / s2;
  Expect_Near_Rel(F2(Args(1, 0, h)), fe * fe, 1e-5, "electrons");

  // A table of two points over 2000 sqrt(s^2): linear between them.
  auto& s = Engine_State::Species_Form_Factors(1);
  Job.Nsc[0] = -1;
  s.Table_Count[0] = 2;
  s.Table_Abscissae[0][0] = 0.0f;
  s.Table_Abscissae[0][1] = 2000.0f;
  s.Species_Values[0][0] = 5.0f;
  s.Species_Values[0][1] = 3.0f;
  s.Species_Fp[0] = 0.25f;
  const double x = 2000.0 * std::sqrt(s2);
  const double f = 5.0 - 2.0 * x / 2000.0 + 0.25;
  Expect_Near_Rel(F2(Args(1, 0, h)), f * f, 1e-5, "table");
}

}  // namespace

}  // namespace nuclear_strfac_test
