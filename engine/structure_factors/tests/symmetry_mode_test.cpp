// The symmetry-mode structure factor: zero amplitudes give the nuclear structure factor of the
// undistorted atoms, non-zero ones that of the positions displaced by hand; amplitude
// derivatives against central differences (with a refined position slot taking its own
// component, and a negative multiplier); two mode phases keep their tables apart in a cycle.
#include "engine/structure_factors/tests/test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace symmetry_mode_test {

namespace {

using namespace sf_test;
namespace RD = Run_Dimensions;

class Modes : public testing::Test {
 protected:
  void SetUp() override {
    Fresh_Job();
    Set_Species(1, Na_Plus, 11, 0.1f, 0.0f);
    Set_Species(2, Cl_Minus, 17, 0.2f, 0.6f);
    Mode_Phase(1, 0);
  }
  // Phase n of job code 6 with two atoms after `first` atoms; amplitude 1 moves "Ti1" along
  // two lines and "O1" along one, amplitude 2 moves "O1".
  void Mode_Phase(int n, int first) {
    Set_Phase(n, "P 21 21 21", {5.0f, 6.0f, 7.0f});
    auto& ph = Phase(n);
    ph.Jbt = 6;
    ph.Nat = 2;
    Set_Atom(first + 1, {.x = {0.21f, 0.13f, 0.37f}, .biso = 0.5f, .species = 1, .label = "Ti1"});
    Set_Atom(first + 2, {.x = {0.31f, 0.72f, 0.05f}, .biso = 0.7f, .occ = 0.8f, .species = 2, .label = "O1"});
    ph.Vector_Modes = {{.Nm = 1, .Atm = "Ti1", .Irrep = "GM4+", .Coeff = 0.5f, .V = {0.1f, 0.0f, 0.05f}},
                       {.Nm = 2, .Atm = "O1", .Irrep = "GM4+", .Coeff = 1.0f, .V = {0.0f, 0.08f, 0.0f}},
                       {.Nm = 1, .Atm = "O1", .Irrep = "GM4+", .Coeff = 0.3f, .V = {0.02f, 0.02f, 0.0f}},
                       {.Nm = 1, .Atm = "Ti1", .Irrep = "GM4+", .Coeff = 0.5f, .V = {0.0f, 0.04f, 0.0f}},
                       {.Nm = 2, .Atm = "Zr9", .Irrep = "GM4+", .Coeff = 1.0f, .V = {0.3f, 0.3f, 0.3f}}};
    ph.N_vector_modes = 5;
    ph.N_amplitudes = 2;
    Amplitude(n, 1) = 0.0f;
    Amplitude(n, 2) = 0.0f;
    Job.Atom_Tables_Ready[std::size_t(n - 1)] = 0;
  }
  float& Amplitude(int n, int k) { return Phase_Pattern(n, 1).Slots.Value[std::size_t(96 + k)]; }
  void Refine_Amplitude(int n, int k, int p, float m = 1.0f) {
    Phase_Pattern(n, 1).Slots.Lcode[std::size_t(96 + k)] = p;
    Phase_Pattern(n, 1).Slots.Mult[std::size_t(96 + k)] = m;
    Job.N_Refined_Par = std::max(Job.N_Refined_Par, p);
  }
  static float Mode_F2(SF::Strfac_Arguments a) {
    SF::Symmetry_Mode_Strfac(a);
    return a.F2;
  }
  static float Nuclear_F2(SF::Strfac_Arguments a) {
    SF::Nuclear_Strfac(a);
    return a.F2;
  }
};

TEST_F(Modes, DisplacedPositions) {
  const Vec3 h = {1, 2, 3};
  const float undistorted = Nuclear_F2(Args(1, 0, h));
  EXPECT_EQ(Mode_F2(Args(1, 0, h)), undistorted);

  Amplitude(1, 1) = 0.4f;
  Amplitude(1, 2) = -0.7f;
  Job.Atom_Tables_Ready[0] = 0;
  const float mode = Mode_F2(Args(1, 0, h));
  EXPECT_EQ(Job.Atom_Tables_Ready[0], 1);
  // By hand: Ti1 moves by 0.4 (0.5 (0.1, 0, 0.05) + 0.5 (0, 0.04, 0)), O1 by
  // 0.4 x 0.3 (0.02, 0.02, 0) - 0.7 (0, 0.08, 0); the line naming no atom does nothing.
  auto& ti = Atom(1).Slots.Value;
  auto& o = Atom(2).Slots.Value;
  ti[0] += 0.4f * 0.05f, ti[1] += 0.4f * 0.02f, ti[2] += 0.4f * 0.025f;
  o[0] += 0.4f * 0.006f, o[1] += 0.4f * 0.006f - 0.7f * 0.08f;
  const float displaced = Nuclear_F2(Args(1, 0, h));
  EXPECT_NEAR(mode, displaced, 1e-5 * displaced);
  EXPECT_GT(std::abs(mode - undistorted), 1e-2 * undistorted);
  // Within the cycle the tables stay: a changed amplitude shows in the next one.
  Amplitude(1, 1) = 0.0f;
  EXPECT_EQ(Mode_F2(Args(1, 0, h)), mode);
}

TEST_F(Modes, AmplitudeDerivativesAndTwoPhases) {
  Amplitude(1, 1) = 0.4f;
  Amplitude(1, 2) = -0.7f;
  Refine_Amplitude(1, 1, 1);
  Refine_Amplitude(1, 2, 2, -1.0f);
  Refine_Atom_Slot(1, 1, 3);  // Ti1 x refined on its own
  Refine_Atom_Slot(2, 4, 4);  // O1 B
  const auto args = Args(1, 0, {1, 2, 3});
  Clear_Deriv();
  const float value = Mode_F2(args);
  const std::array<float, 4> d = {RD::DERIV(1), RD::DERIV(2), RD::DERIV(3), RD::DERIV(4)};
  const auto fresh = [&] {
    Job.Atom_Tables_Ready[0] = 0;
    return Mode_F2(args);
  };
  const double fd1 = Central_Difference(fresh, Amplitude(1, 1), 1e-3f);
  const double fd2 = Central_Difference(fresh, Amplitude(1, 2), 1e-3f);
  const double fd3 = Central_Difference(fresh, Atom(1).Slots.Value[0], 1e-3f);
  const double fd4 = Central_Difference(fresh, Atom(2).Slots.Value[3], 1e-2f);
  const double tol = 2e-3 * value;
  // Ti1's x component goes to its own slot only: amplitude 1 gets the rest (0.05 = dx/dQ1).
  EXPECT_NEAR(d[0] + 0.05 * d[2], fd1, tol);
  EXPECT_GT(std::abs(0.05 * d[2]), 10 * tol);
  EXPECT_NEAR(d[1], -fd2, tol);
  EXPECT_NEAR(d[2], fd3, tol);
  EXPECT_NEAR(d[3], fd4, tol);

  // A second mode phase set up in the same cycle leaves the first one's tables as they are.
  Mode_Phase(2, 2);
  Amplitude(2, 1) = 0.9f;
  Refine_Amplitude(2, 1, 5);
  Mode_F2(Args(2, 2, {2, 1, 1}));
  EXPECT_EQ(Job.Atom_Tables_Ready[1], 1);
  Clear_Deriv();
  EXPECT_EQ(Mode_F2(args), value);
  EXPECT_EQ(RD::DERIV(1), d[0]);
  EXPECT_EQ(RD::DERIV(2), d[1]);
  EXPECT_EQ(RD::DERIV(5), 0.0f);
}

}  // namespace

}  // namespace symmetry_mode_test
