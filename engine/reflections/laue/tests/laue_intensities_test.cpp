// The per-cycle Laue pass on a tiny phase: two unit scatterers in P 1, whose |F(H)|^2 =
// 2 + 2 cos(2 pi H.x) is known at every H.  Observations point to the entries of a generated
// list (one entry measured twice), form a group -1, -1, 120, come from two data sets with
// their own scales and carry flux, efficiency and extinction corrections; the contributions
// to RJAC and VX are compared with central differences of the groups' calculated intensities.
#include "engine/control_file/Control_File_Frame.h"
#include "engine/reflections/Integrated_Intensities.h"
#include "engine/reflections/Laue_Data.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/reflections/laue/Laue_Intensities.h"
#include "engine/structure_factors/dispatch/Strfac_Dispatch.h"
#include "engine/structure_factors/tests/two_scatterer_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace laue_intensities_test {

namespace {

using namespace mag_test;
using namespace Run_Dimensions;
using Laue_Data::Laue;

struct Obs {
  int entry, set;
  float fobs, lambda;
};
// Reading order: a group of three (the first entry measured twice), a single one, and one
// below its threshold.
const std::vector<Obs> Observations = {
    {1, 1, -1.0f, 1.2f}, {2, 2, -1.0f, 1.6f}, {1, 1, 120.0f, 2.0f}, {3, 2, 30.0f, 1.4f}, {2, 1, 0.5f, 1.8f}};
const std::array<std::array<int, 3>, 3> Entries = {{{1, 0, 0}, {0, 1, 0}, {1, 1, 0}}};

class LauePass : public ::testing::Test {
 protected:
  void SetUp() override {
    Two_Scatterers_In_P1();
    auto& pt = Engine_State::Pattern(1);
    pt.Uni = 10;
    pt.Iwg = 0;
    pt.Inc_Spect = 1;
    pt.Det_Eff = 0;
    pt.Lambda_min = 1.0f;
    pt.Lambda_max = 3.0f;
    pt.Lambda_norm = 1.5f;
    pt.Global.Value[40] = 0.2f;  // Laue_flux_1
    Phase(1).Ext_Model = 1;
    auto& pp = Phase_Pattern(1, 1);
    pp.Irf = 4;
    pp.Phase_Contrib = 1;
    pp.RMu = {1.5f, 1.0f, 0.0f};
    pp.Slots.Value[0] = 0.8f;   // Scale
    pp.Slots.Value[1] = 1.3f;   // Scale2
    pp.Slots.Value[12] = 0.4f;  // Ext1
    Control_File::W_PAT[0] = 2.0f;
    // The generated list of the phase.
    Laue.N_Laue_Phases = 1;
    Laue.Laue_Column.fill(0);
    Laue.Nref_Laue.fill(0);
    Laue.Laue_Column[0] = 1;
    Laue.Nref_Laue[0] = 3;
    Laue.List_Capacity = 3;
    Laue.Laue_Hkl.assign(Entries.begin(), Entries.end());
    Laue.Laue_Stl.clear();
    for (const auto& h : Entries) Laue.Laue_Stl.push_back(std::sqrt(S2_Of(1, {float(h[0]), float(h[1]), float(h[2])})));
    Laue.Laue_Kvec.assign(3, 0);
    Laue.Laue_Active.assign(3, 1);
    Laue.Laue_F2.assign(3, 0.0f);
    for (auto* v : {&Laue.Laue_Obs_Lambda, &Laue.Laue_Obs_Flux, &Laue.Laue_Obs_Abs, &Laue.Laue_Obs_Eff, &Laue.Laue_Obs_Ext})
      v->assign(8, 1.0f);
    Laue.Laue_Obs_Hkl.assign(8, {0, 0, 0});
    // The observations from the top of the arrays down.
    Phase_Pattern(1, 1).Integrated.Nobs_Phase = int(Observations.size());
    int K = MaxREFLX;
    for (const Obs& o : Observations) {
      const auto& h = Entries[std::size_t(o.entry - 1)];
      IREFS(K, 1) = Reflection_Input::Pack_Irefs(h[0], h[1], h[2], 1, 1);
      KR(K, 1) = o.entry;
      ICOD(K, 1) = 1;
      IWW(K, 1) = o.set;
      FOBS(K, 1) = o.fobs;
      SIGM(K, 1) = 3.0f;
      REFS(K, 3, 1) = 1.3f;
      REFS(K, 4, 1) = Laue.Laue_Stl[std::size_t(o.entry - 1)];
      REFS(K, 5, 1) = o.lambda;
      BETI(K, 1) = 30.0f;
      --K;
    }
  }
  static void Clear_Normal_Equations() {
    for (int i = 1; i <= MaxPARAM; ++i) {
      VX(i) = 0.0f;
      for (int j = 1; j <= MaxPARAM; ++j) RJAC(i, j) = 0.0f;
    }
  }
  // The contributions of the two fitted groups (observed 120 and 30, weight w each) to VX and
  // RJAC against central differences of their calculated intensities, as `groups` gives them
  // after a fresh pass, in the refined parameters `values` (numbered 1, 2, ... in this order).
  static void Expect_Normal_Equations(const std::vector<float*>& values,
                                      const std::function<std::array<double, 2>()>& groups, double w) {
    const std::size_t np = values.size();
    std::vector<std::array<double, 2>> dS(np);
    for (std::size_t n = 0; n < np; ++n) {
      const float keep = *values[n], h = 2e-2f * std::max(std::abs(keep), 0.1f);
      *values[n] = keep + h;
      const auto up = groups();
      *values[n] = keep - h;
      const auto down = groups();
      *values[n] = keep;
      for (std::size_t g = 0; g < 2; ++g) dS[n][g] = (up[g] - down[g]) / (2.0 * h);
    }
    const auto S = groups();
    const double r[2] = {120.0 - S[0], 30.0 - S[1]};
    for (std::size_t n = 0; n < np; ++n) {
      const double vx = w * (r[0] * dS[n][0] + r[1] * dS[n][1]);
      EXPECT_NEAR(VX(int(n) + 1), vx, 2e-3 * std::max(1.0, std::abs(vx))) << n + 1;
      for (std::size_t m = n; m < np; ++m) {
        const double a = w * (dS[n][0] * dS[m][0] + dS[n][1] * dS[m][1]);
        EXPECT_NEAR(RJAC(int(n) + 1, int(m) + 1), a, 2e-3 * std::max(1.0, std::abs(a))) << n + 1 << "," << m + 1;
      }
    }
  }
  // The calculated intensities of the group and of the single observation.
  static std::array<double, 2> Groups() {
    Clear_Normal_Equations();
    Laue_Intensities::Calc_Laue_Intensities(1, Job.N_Refined_Par);
    std::array<double, 2> S{0.0, 0.0};
    for (int i = 0; i < 4; ++i) {
      const int K = MaxREFLX - i;
      const double I = double(FF(K, 1)) * Integrated_Intensities::Observation_Scale(1, 1, IWW(K, 1)) * CORR(K, 1);
      S[i < 3 ? 0 : 1] += I;
    }
    return S;
  }
};

TEST_F(LauePass, FSquaredOncePerEntry) {
  Groups();
  for (int j = 1; j <= 3; ++j) EXPECT_NEAR(Laue.Laue_F2[std::size_t(j - 1)], F2_Of(Entries[std::size_t(j - 1)]), 1e-5);
  EXPECT_NEAR(FF(MaxREFLX, 1), FF(MaxREFLX - 2, 1), 0.0);
  // Four processed observations: the one below its threshold is processed too.
  EXPECT_EQ(Laue.Nobs_Laue, 5);
  EXPECT_FLOAT_EQ(Laue.Laue_Obs_Lambda[2], 2.0f);
  // The correction: fixed factor, extinction, flux exp(-c1 (x - x0)) and 1/cos(beta).
  const double F2 = F2_Of({1, 0, 0}), lambda = 2.0, s = Laue.Laue_Stl[0];
  const double A = 0.001 * F2 * lambda * lambda * lambda / std::sin(2.0 * std::asin(s * lambda));
  const double y = 1.0 / std::sqrt(1.0 + 0.4 * A), flux = std::exp(-0.2 * (0.0 - (-0.5)));
  EXPECT_NEAR(CORR(MaxREFLX - 2, 1), 1.3 * y * flux / std::cos(Pi / 6.0), 1e-5);
}

TEST_F(LauePass, NormalEquationsAgainstCentralDifferences) {
  auto& pp = Phase_Pattern(1, 1);
  auto& pt = Engine_State::Pattern(1);
  pp.Slots.Lcode[0] = 1;    // Scale
  pp.Slots.Lcode[1] = 2;    // Scale2
  Refine_Atom_Slot(2, 1, 3);  // x of the second atom
  pt.Global.Lcode[40] = 4;  // Laue_flux_1
  pp.Slots.Lcode[12] = 5;   // Ext1
  Job.N_Refined_Par = 5;
  // The derivatives take the extinction factor as fixed for the structure: a weak extinction
  // keeps its dependence on F^2 below the tolerance.
  pp.Slots.Value[12] = 0.01f;
  const double w = 1.5 * 2.0 / 9.0;  // RMua, the pattern's contribution, 1/sigma^2
  Expect_Normal_Equations({&pp.Slots.Value[0], &pp.Slots.Value[1], &Atom(2).Slots.Value[0], &pt.Global.Value[40],
                           &pp.Slots.Value[12]},
                          Groups, w);
}

// The detector efficiency of the Chebyshev form (Det_Eff 1): its coefficients Laue_DEff_1 and
// Laue_DEff_2, the second tied to a parameter of its own with a multiplier of -0.5, and the
// flux coefficient beside them.
TEST_F(LauePass, DetectorEfficiencyAgainstCentralDifferences) {
  auto& pt = Engine_State::Pattern(1);
  pt.Det_Eff = 1;
  pt.Global.Value[0] = 0.3f;  // Laue_DEff_1
  pt.Global.Value[1] = -0.2f;  // Laue_DEff_2
  pt.Global.Lcode[0] = 1;
  pt.Global.Lcode[1] = 2;
  pt.Global.Mult[1] = -0.5f;
  pt.Global.Lcode[40] = 3;  // Laue_flux_1
  Job.N_Refined_Par = 3;
  Phase_Pattern(1, 1).Slots.Value[12] = 0.01f;
  // Parameter 2 moves Laue_DEff_2 by -0.5 times its shift: its value is a parameter of its own.
  float p2 = 0.0f;
  const auto groups = [&] {
    const float keep = pt.Global.Value[1];
    pt.Global.Value[1] = keep - 0.5f * p2;
    const auto S = Groups();
    pt.Global.Value[1] = keep;
    return S;
  };
  const double w = 1.5 * 2.0 / 9.0;
  Expect_Normal_Equations({&pt.Global.Value[0], &p2, &pt.Global.Value[40]}, groups, w);
}

// The twin-domain form on the same observations: F^2 per observation from its indices and the
// cell's metric, the scale Scale1 times the fraction of its domain (domains 1, 2, 2, 1, 2 with
// fractions 0.3 and 0.7), the single-crystal extinction, and no pattern weight.
class LaueTwinPass : public LauePass {
 protected:
  void SetUp() override {
    LauePass::SetUp();
    Phase(1).N_Domains = 2;
    Job.Any_Domains = true;
    auto& pp = Phase_Pattern(1, 1);
    pp.Slots.Value[1] = 0.3f;  // Dom_x1
    pp.Slots.Value[5] = 1.0f / 25.0f;  // Cell_A .. Cell_C of the 5 x 6 x 7 cell
    pp.Slots.Value[6] = 1.0f / 36.0f;
    pp.Slots.Value[7] = 1.0f / 49.0f;
    pp.Integrated.Lambda = 1.5f;
    const int domains[] = {1, 2, 2, 1, 2};
    for (int i = 0; i < 5; ++i) ICOD(MaxREFLX - i, 1) = domains[i];
  }
  static std::array<double, 2> Twin_Groups() {
    Clear_Normal_Equations();
    Laue_Intensities::Calc_Laue_Intensities_Domains(1, Job.N_Refined_Par);
    std::array<double, 2> S{0.0, 0.0};
    for (int i = 0; i < 4; ++i) {
      const int K = MaxREFLX - i;
      S[i < 3 ? 0 : 1] += double(FF(K, 1)) * Integrated_Intensities::Observation_Scale(1, 1, ICOD(K, 1)) * CORR(K, 1);
    }
    return S;
  }
};

TEST_F(LaueTwinPass, NormalEquationsAgainstCentralDifferences) {
  auto& pp = Phase_Pattern(1, 1);
  pp.Slots.Lcode[0] = 1;  // Scale
  pp.Slots.Lcode[1] = 2;  // Dom_x1
  Refine_Atom_Slot(2, 1, 3);
  pp.Slots.Lcode[12] = 4;  // Ext1
  Job.N_Refined_Par = 4;
  pp.Slots.Value[12] = 0.01f;  // weak: the derivatives take the extinction as fixed for the structure
  const auto S = Twin_Groups();
  // Each observation's own F^2, and the fractions 0.3 and 0.7.
  EXPECT_NEAR(FF(MaxREFLX - 1, 1), F2_Of(Entries[1]), 1e-5);
  EXPECT_NEAR(Integrated_Intensities::Observation_Scale(1, 1, 2), 0.8 * 0.7, 1e-6);
  EXPECT_LT(CORR(MaxREFLX - 2, 1), 1.0f);  // the extinction is in force
  const double w = 1.5 / 9.0;  // RMua over sigma^2: the pattern's contribution does not enter
  Expect_Normal_Equations({&pp.Slots.Value[0], &pp.Slots.Value[1], &Atom(2).Slots.Value[0], &pp.Slots.Value[12]},
                          Twin_Groups, w);
  // The scale ratios of the same pass without derivatives: the two fitted groups, the one
  // below its threshold left out.
  std::array<float, Engine_Limits::NPHT> ratios{};
  Laue_Intensities::Estimate_Phase_Scales(1, ratios);
  EXPECT_NEAR(ratios[0], 150.0 / (S[0] + S[1]), 1e-4);
}

TEST_F(LaueTwinPass, OneDomainTakesTheWholeScale) {
  Phase(1).N_Domains = 1;
  for (int i = 0; i < 5; ++i) ICOD(MaxREFLX - i, 1) = 1;
  auto& pp = Phase_Pattern(1, 1);
  pp.Slots.Lcode[0] = 1;
  pp.Slots.Lcode[1] = 2;
  Job.N_Refined_Par = 2;
  Twin_Groups();
  EXPECT_NEAR(Integrated_Intensities::Observation_Scale(1, 1, 1), 0.8, 1e-6);
  EXPECT_NE(VX(1), 0.0f);
  EXPECT_EQ(VX(2), 0.0f);  // no fraction to refine
  EXPECT_EQ(RJAC(2, 2), 0.0f);
}

TEST_F(LaueTwinPass, DomainBeyondThePhaseStopsTheRun) {
  ICOD(MaxREFLX - 3, 1) = 3;
  Stop_Catcher stop;
  try {
    Twin_Groups();
    FAIL() << "no stop";
  } catch (const Run_Stopped& e) {
    EXPECT_EQ(std::string(e.what()), " => Domain number 3 of observation 4 outside 1 to 2 -> Pattern#  1");
  }
}

// A crystal-and-magnetic phase (Jbt 10) at a fundamental reflection: the nuclear part plus the
// magnetic part summed over its domains with their populations, as the dispatcher sums them,
// but with no population derivatives; with vectors and no time reversal the nuclear part alone,
// and the magnetic store left as it was.
TEST(LaueSwitch, CrystalAndMagneticFundamental) {
  Fresh_Magnetic_Job();
  Set_Species(1, Na_Plus);
  Magnetic_Phase(1, "P 1 21 1", 10, 1, {5, 6, 7}, {90, 104, 90});
  Magnetic_Atom(1, {0.11f, 0.23f, 0.37f}, {1.0f, 0.5f, -0.7f}, {0.3f, -0.4f, 0.9f}, 0.05f, 0.4f, 0.9f);
  auto& ph = Phase(1);
  ph.Domain_Set_Index = 1;
  auto& S = Engine_State::Magnetic_Domain_Sets(1);
  S = Engine_State::Magnetic_Domain_Set{};
  S.N_Dom = 2;
  S.Dom_Matrix[0] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  S.Dom_Matrix[1] = {{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}};
  S.Pop_Value[0][0] = 0.7f;
  S.Pop_Value[1][0] = 0.3f;
  S.Pop_Lcode[0][0] = 5.0f;
  Job.N_Refined_Par = 6;
  IHKL(1, 1) = 0;
  ICOD(1, 1) = 1;
  const Vec3 H = {1, 2, -1};
  SF::Strfac_Arguments d = Args(1, 0, H);
  Clear_Deriv();
  Strfac_Dispatch::Phase_Strfac(d, {1, 2, -1});
  ASSERT_NE(DERIV(5), 0.0f);  // the dispatcher refines the population
  SF::Strfac_Arguments a = Args(1, 0, H);
  float magnetic = 0.0f;
  Clear_Deriv();
  Laue_Intensities::Intensity_Of_Reflection(a, {1, 2, -1}, 0, magnetic);
  EXPECT_NEAR(a.F2, d.F2, 1e-5f * d.F2);
  EXPECT_NEAR(Strfac_Dispatch::Magnetic_Store(1, 1), magnetic, 1e-6f * d.F2);
  EXPECT_GT(magnetic, 0.0f);
  EXPECT_EQ(DERIV(5), 0.0f);

  ph.Nvk = 1;
  ph.Kvec_Value[0] = {0.5f, 0.0f, 0.0f};
  Strfac_Dispatch::Store_Magnetic_Part(1, 1, -7.0f);
  SF::Strfac_Arguments n = Args(1, 0, H);
  SF::Nuclear_Strfac(n);
  Laue_Intensities::Intensity_Of_Reflection(a, {1, 2, -1}, 0, magnetic);
  EXPECT_NEAR(a.F2, n.F2, 1e-6f * n.F2);
  EXPECT_EQ(Strfac_Dispatch::Magnetic_Store(1, 1), -7.0f);
}

TEST_F(LauePass, JobCodesWithoutAStructureFactorGiveZero) {
  SF::Strfac_Arguments a = Args(1, 0, {1.0f, 0.0f, 0.0f});
  float magnetic = -1.0f;
  Laue_Intensities::Intensity_Of_Reflection(a, {1, 0, 0}, 0, magnetic);
  EXPECT_NEAR(a.F2, F2_Of({1, 0, 0}), 1e-5);
  for (int jbt : {3, 15, -4}) {
    Phase(1).Jbt = jbt;
    a.F2 = 7.0f;
    Laue_Intensities::Intensity_Of_Reflection(a, {1, 0, 0}, 0, magnetic);
    EXPECT_EQ(a.F2, 0.0f) << jbt;
  }
}

}  // namespace

}  // namespace laue_intensities_test
