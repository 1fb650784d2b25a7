// The conical spiral and the multi-helix magnetic structure factors.
#include "engine/structure_factors/Magnetic_Common.h"
#include "engine/structure_factors/tests/magnetic_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace conical_helix_test {

namespace {

using namespace mag_test;

constexpr double Deg = Pi / 180.0;

// Atom g of a cone: position, moment length, half-angle (degrees), spiral phase (cycles), and
// on the first atom the axis angles Phi, Theta (degrees).
void Cone_Atom(int g, const Vec3& x, float mom, float phic, float phase, float Phi = 0.0f, float Theta = 0.0f) {
  Magnetic_Atom(g, x, {mom, phic, phase}, {Phi, Theta, 0.0f});
}

class ConicalStrfac : public ::testing::Test {
 protected:
  void SetUp() override {
    Fresh_Magnetic_Job();
    Magnetic_Species(1, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f});
  }
  static float F2(const Vec3& H, int kn, int nat = 1) {
    Phase(1).Nat = nat;
    auto a = Args(1, 0, H);
    const std::array<int, 3> hkl = {int(std::lround(H[0])), int(std::lround(H[1])), int(std::lround(H[2]))};
    SF::Conical_Strfac(a, hkl, kn);
    return a.F2;
  }
};

// Orientation factors and half-angles worked by hand: one moment of 2 at the origin.
TEST_F(ConicalStrfac, AxisAndHalfAngleByHand) {
  Magnetic_Phase(1, "P 1", 5, 1);
  const double p2 = 4.0 * P_Mag * P_Mag;
  struct Case {
    const char* what;
    float phic, Theta;
    Vec3 H;
    int kn;
    double expected;  // units of (2 p)^2
  } cases[] = {
      {"axis along H, fundamental", 30, 0, {0, 0, 1}, 0, 0.0},
      {"axis along H, satellite", 30, 0, {0, 0, 1}, 1, 0.5 * 0.25},
      {"axis across H, fundamental", 30, 0, {1, 0, 0}, 0, 0.75},
      {"axis across H, satellite", 30, 0, {1, 0, 0}, 1, 0.25 * 0.25},
      {"ferromagnet (Phic 0): no satellite", 0, 90, {0, 1, 0}, 1, 0.0},
      {"flat spiral (Phic 90): no fundamental", 90, 90, {0, 1, 0}, 0, 0.0},
      // axis along a, H = (0, 1, 1): A = 0.
      {"axis along a, H across", 60, 90, {0, 1, 1}, 0, 0.25},
  };
  for (const Case& c : cases) {
    Cone_Atom(1, {0, 0, 0}, 2.0f, c.phic, 0.0f, 0.0f, c.Theta);
    SF::Moments_Ready[0] = 0;
    EXPECT_NEAR(F2(c.H, c.kn), c.expected * p2, 1e-6) << c.what;
  }
}

// Two atoms a half cell apart with spiral phases 0 and 1/4: the satellite (1, 0, 0) sums
// e^0 and e^(2 pi i (1/2 - 1/4)) = i, the fundamental e^0 and e^(i pi) = -1.
TEST_F(ConicalStrfac, SpiralPhasesEnterOnlyTheSatellites) {
  Magnetic_Phase(1, "P 1", 5, 2);
  Phase(1).Nvk = 1;
  Phase(1).Kvec_Equiv[0] = 1;  // kappa -1
  Cone_Atom(1, {0, 0, 0}, 2.0f, 30.0f, 0.0f, 0.0f, 0.0f);
  Cone_Atom(2, {0.5f, 0, 0}, 2.0f, 30.0f, 0.25f, 45.0f, 45.0f);  // axis angles of atom 2 ignored
  const double w = 2.0 * P_Mag * 0.5;  // sin 30 x p x Mom
  EXPECT_NEAR(F2({1, 0, 0}, 1, 2), 2.0 * w * w * 0.25, 1e-6);
  EXPECT_NEAR(F2({1, 0, 0}, 0, 2), 0.0, 1e-6);
  const float fundamental = F2({0, 1, 0}, 0, 2);
  Atom(2).Slots.Value[7] = 0.4f;
  EXPECT_NEAR(F2({0, 1, 0}, 0, 2), fundamental, 1e-7);
}

TEST_F(ConicalStrfac, RefinedSpiralPhaseReducedOncePerCycle) {
  Magnetic_Phase(1, "P 1", 5, 3);
  Cone_Atom(1, {0, 0, 0}, 2.0f, 30.0f, 1.25f);
  Cone_Atom(2, {0, 0, 0}, 2.0f, 30.0f, -1.25f);
  Cone_Atom(3, {0, 0, 0}, 2.0f, 30.0f, 1.25f);
  Refine_Atom_Slot(1, 8, 1);
  Refine_Atom_Slot(2, 8, 2);
  F2({1, 0, 0}, 1, 3);
  EXPECT_NEAR(Atom(1).Slots.Value[7], 0.25f, 1e-6);
  EXPECT_NEAR(Atom(2).Slots.Value[7], -0.25f, 1e-6);
  EXPECT_EQ(Atom(3).Slots.Value[7], 1.25f);
}

TEST_F(ConicalStrfac, DerivativesAgainstCentralDifferences) {
  Magnetic_Phase(1, "P 1", 5, 2, {5, 6, 7}, {90, 104, 90});
  Magnetic_Species(1, {0.5f, 10.0f, 0.3f, 3.0f, 0.0f, 0.0f, 0.2f});
  Cone_Atom(1, {0.1f, 0.2f, 0.3f}, 2.0f, 35.0f, 0.1f, 30.0f, 60.0f);
  Cone_Atom(2, {0.6f, 0.1f, 0.8f}, 1.5f, 50.0f, -0.2f, 10.0f, 20.0f);
  Atom(1).Slots.Value[3] = 0.4f;
  Atom(2).Slots.Value[4] = 0.8f;
  for (int g = 1; g <= 2; ++g)
    for (int k = 1; k <= 10; ++k) Refine_Atom_Slot(g, k, 10 * (g - 1) + k, k == 7 ? -0.5f : 1.0f);
  for (int kn : {0, 1}) {
    const Vec3 H = {1, 2, -1};
    Clear_Deriv();
    F2(H, kn, 2);
    std::vector<float> analytic(21);
    for (int p = 1; p <= 20; ++p) analytic[std::size_t(p)] = Run_Dimensions::DERIV(p);
    auto f2 = [&]() {
      SF::Moments_Ready[0] = 0;
      return F2(H, kn, 2);
    };
    for (int g = 1; g <= 2; ++g)
      for (int k = 1; k <= 10; ++k) {
        const int p = 10 * (g - 1) + k;
        const float step = (k == 7 || k >= 9) ? 0.05f : 1e-3f;
        const double numeric = Atom(g).Slots.Mult[std::size_t(k - 1)] * Central_Difference(f2, Atom(g).Slots.Value[std::size_t(k - 1)], step);
        EXPECT_NEAR(analytic[std::size_t(p)], numeric, 2e-3 * (1.0 + std::abs(numeric))) << "kn " << kn << " atom " << g << " slot " << k;
      }
    EXPECT_EQ(analytic[19] + analytic[20], 0.0f);  // the axis lives on the first atom
  }
}

// Helices: per atom Mr, Mi (slots 6, 7) and the angles chi, Phi, Theta (slots 8, 9, 10).
void Helix_Atom(int g, const Vec3& x, float mr, float mi, float chi, float Phi, float Theta, float magph = 0.0f) {
  Magnetic_Atom(g, x, {mr, mi, chi}, {Phi, Theta, 0.0f}, magph);
}

// The Cartesian columns of Q = Rz(Phi) Ry(Theta) Rz(chi), written out.
std::array<double, 3> Helix_R(double chi, double Phi, double Theta) {
  return {std::cos(Phi) * std::cos(Theta) * std::cos(chi) - std::sin(Phi) * std::sin(chi),
          std::sin(Phi) * std::cos(Theta) * std::cos(chi) + std::cos(Phi) * std::sin(chi), -std::sin(Theta) * std::cos(chi)};
}
std::array<double, 3> Helix_I(double chi, double Phi, double Theta) {
  return {-std::cos(Phi) * std::cos(Theta) * std::sin(chi) - std::sin(Phi) * std::cos(chi),
          -std::sin(Phi) * std::cos(Theta) * std::sin(chi) + std::cos(Phi) * std::cos(chi), std::sin(Theta) * std::sin(chi)};
}

class HelixStrfac : public ::testing::Test {
 protected:
  void SetUp() override { Fresh_Magnetic_Job(); }
  static float F2(SF::Strfac_Arguments a, const SF::Magnetic_Options& opt = {}) {
    SF::Helix_Strfac(a, opt);
    return a.F2;
  }
};

// A helix about c in an orthogonal cell: R along a, I along b; the +k and -k satellites of a
// circular helix along its axis both carry (p M)^2 / 2, a sine wave (Mi 0) (p Mr)^2 / 4.
TEST_F(HelixStrfac, HelixAboutCAndItsSatellites) {
  Magnetic_Species(1, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f});
  Magnetic_Phase(1, "P 1", 1, 1);
  Phase(1).Hel = 2;
  Phase(1).Nvk = 2;
  Phase(1).Minus_K_Flag = "Y";
  Phase(1).Kvec_Value[0] = {0, 0, 0.2f};
  Phase(1).Kvec_Value[1] = {0, 0, -0.2f};
  Helix_Atom(1, {0, 0, 0}, 2.0f, 3.0f, 0, 0, 0);
  Run_Dimensions::IHKL(1, 1) = 1;
  F2(Args(1, 0, {0, 0, 0.2f}));
  EXPECT_NEAR(Run_Dimensions::Mhv(1, 1, 1).real(), 0.5 * P_Mag * 2.0, 1e-6);
  EXPECT_NEAR(Run_Dimensions::Mhv(2, 1, 1).imag(), 0.5 * P_Mag * 3.0, 1e-6);
  EXPECT_NEAR(std::abs(Run_Dimensions::Mhv(3, 1, 1)) + std::abs(Run_Dimensions::Mhv(1, 1, 1).imag()), 0.0, 1e-6);

  Atom(1).Slots.Value[6] = 2.0f;  // circular
  SF::Moments_Ready[0] = 0;
  const double circular = 0.5 * std::pow(P_Mag * 2.0, 2);
  EXPECT_NEAR(F2(Args(1, 0, {0, 0, 0.2f})), circular, 1e-6);
  Run_Dimensions::IHKL(1, 1) = 2;
  EXPECT_NEAR(F2(Args(1, 0, {0, 0, -0.2f})), circular, 1e-6);
  SF::Magnetic_Options minus;
  minus.Minus_K = true;
  EXPECT_NEAR(F2(Args(1, 0, {0, 0, 0.2f}), minus), circular, 1e-6);
  Atom(1).Slots.Value[6] = 0.0f;  // sine wave along a
  SF::Moments_Ready[0] = 0;
  EXPECT_NEAR(F2(Args(1, 0, {0, 0, 0.2f})), 0.25 * std::pow(P_Mag * 2.0, 2), 1e-6);
  EXPECT_NEAR(F2(Args(1, 0, {1, 0, 0.2f})), 0.25 * std::pow(P_Mag * 2.0, 2) * (1.0 - (1.0 / 25) / (1.0 / 25 + 0.04 / 49)), 1e-6);
}

// In a monoclinic cell with a screw axis the helix equals the moment description (with f =
// 1/2, as Hel 1 gives it) of the moments its angles make.
TEST_F(HelixStrfac, EqualsTheMomentDescriptionOfItsVectors) {
  const Vec3 lengths = {5, 6, 7}, angles = {90, 104, 90};
  Magnetic_Phase(1, "P 1 21 1", 1, 2, lengths, angles);
  Magnetic_Phase(2, "P 1 21 1", 1, 2, lengths, angles);
  for (int n = 1; n <= 2; ++n) {
    Phase(n).Mag_Rot_Index[1][0] = -3;
    Phase(n).MPhas[1][0] = 0.2f;
  }
  Phase(2).Hel = 1;  // with vectors held, f = 1/2 for every reflection
  Phase(2).Nvk = 1;
  Helix_Atom(1, {0.11f, 0.23f, 0.37f}, 2.0f, 1.5f, 20.0f, 40.0f, 70.0f, 0.05f);
  Helix_Atom(2, {0.61f, 0.05f, 0.82f}, 1.0f, 0.0f, -30.0f, 100.0f, 35.0f, -0.1f);
  for (int g = 1; g <= 2; ++g) {
    const auto& v = Atom(g).Slots.Value;
    const auto r = Helix_R(v[7] * Deg, v[8] * Deg, v[9] * Deg), i = Helix_I(v[7] * Deg, v[8] * Deg, v[9] * Deg);
    Vec3 rc{}, ic{};
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) {
        rc[std::size_t(c)] += float(Phase(1).Phase_Orth_Cr[std::size_t(c)][std::size_t(k)] * r[std::size_t(k)] * v[5]);
        ic[std::size_t(c)] += float(Phase(1).Phase_Orth_Cr[std::size_t(c)][std::size_t(k)] * i[std::size_t(k)] * v[6]);
      }
    for (int c = 0; c < 3; ++c) {
      rc[std::size_t(c)] *= lengths[std::size_t(c)];
      ic[std::size_t(c)] *= lengths[std::size_t(c)];
    }
    Magnetic_Atom(g + 2, {v[0], v[1], v[2]}, rc, ic, v[11]);
  }
  for (const Vec3 H : {Vec3{1, 0, 0}, Vec3{1, 2, -1}, Vec3{0.3f, 1, 3}}) {
    for (bool minus_k : {false, true}) {
      SF::Magnetic_Options opt;
      opt.Minus_K = minus_k;
      auto b = Args(2, 2, H);
      SF::Magnetic_Strfac(b, opt);
      const float helix = F2(Args(1, 0, H), opt);
      EXPECT_NEAR(helix, b.F2, 2e-6 * (1 + b.F2)) << H[0] << H[1] << H[2] << minus_k;
    }
  }
}

// A centric phase: B stays zero, so Mi plays no part; a primed centre makes the phase acentric
// with its listed operators.
TEST_F(HelixStrfac, CentricAndPrimedCentre) {
  Magnetic_Phase(1, "P -1", 10, 1);
  Helix_Atom(1, {0.1f, 0.2f, 0.3f}, 2.0f, 1.5f, 20.0f, 40.0f, 70.0f);
  const auto a = Args(1, 0, {1, 2, -1});
  const float centric = F2(a);
  Atom(1).Slots.Value[6] = 0.3f;
  SF::Moments_Ready[0] = 0;
  EXPECT_NEAR(F2(a), centric, 1e-7);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(Run_Dimensions::Mhv(i, 1, 1).imag(), 0.0f);

  Phase(1).TimeRev_Ops[1] = -1;
  const float primed = F2(a);
  auto acentric = a;
  acentric.Cen = 1;
  Phase(1).TimeRev_Ops[1] = 0;
  EXPECT_NEAR(primed, F2(acentric), 1e-7);
  EXPECT_NE(primed, centric);
}

TEST_F(HelixStrfac, DerivativesAgainstCentralDifferences) {
  for (const char* symbol : {"P 1 21 1", "P 1 2/m 1"}) {
    for (bool minus_k : {false, true}) {
      Magnetic_Phase(1, symbol, 1, 1, {5, 6, 7}, {90, 104, 90});
      Phase(1).MPhas[1][0] = 0.15f;
      Helix_Atom(1, {0.11f, 0.23f, 0.37f}, 2.0f, 1.5f, 20.0f, 40.0f, 70.0f, 0.05f);
      Atom(1).Slots.Value[3] = 0.3f;
      Atom(1).Slots.Value[4] = 0.9f;
      Atom(1).Slots.Value[14] = 0.002f;  // beta33
      for (int k = 1; k <= 12; ++k) Refine_Atom_Slot(1, k, k, k == 9 ? 0.5f : 1.0f);
      SF::Magnetic_Options opt;
      opt.Minus_K = minus_k;
      const auto a = Args(1, 0, {1.2f, 2, -1});
      Clear_Deriv();
      F2(a, opt);
      std::vector<float> analytic(13);
      for (int k = 1; k <= 12; ++k) analytic[std::size_t(k)] = Run_Dimensions::DERIV(k);
      auto f2 = [&]() {
        SF::Moments_Ready[0] = 0;
        return F2(a, opt);
      };
      for (int k = 1; k <= 12; ++k) {
        const float step = (k >= 8 && k <= 10) ? 0.05f : 1e-3f;
        const double numeric = Atom(1).Slots.Mult[std::size_t(k - 1)] * Central_Difference(f2, Atom(1).Slots.Value[std::size_t(k - 1)], step);
        EXPECT_NEAR(analytic[std::size_t(k)], numeric, 2e-3 * (1.0 + std::abs(numeric))) << symbol << minus_k << " slot " << k;
      }
    }
  }
}

}  // namespace

}  // namespace conical_helix_test
