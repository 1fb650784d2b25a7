// The final reflection pass: the partition of two overlapping peaks worked by hand with the
// floors, the reflection list's head every sixty lines and its layouts; the micro-structural
// line of a Lorentzian sample broadening against the Scherrer relation, the De Keijser
// integral breadth, resolution-limited and size-less reflections; the size file over
// directions with its diagram read back by the library's dump readers; the time-of-flight
// look-up file read back by the resolution reader; the reflection record files.
#include "engine/results/Final_Reflections.h"

#include "crystal/QZTV_Atoms.h"
#include "crystal/QZTV_Cell_Metrics.h"
#include "engine/data/Resolution_Function.h"
#include "engine/dimensions/Irefs_Code.h"
#include "engine/least_squares/tests/test_support.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/reflections/tests/test_support.h"
#include "engine/profiles/pattern/Parameter_Kinds.h"
#include "engine/services/Run_IO.h"
#include "platform/format.h"
#include "platform/units.h"
#include "symmetry/QZTV_Symmetry.h"
#include "symmetry/QZTV_Symmetry_Settings.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace final_reflections_test {

namespace {

using namespace Run_Dimensions;
using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
namespace FR = Final_Results;
namespace S = Peak_Profiles::Phase_Slots;
using lsq_test::File_Lines;
using lsq_test::Lines;

float& Slot(int slot, int j = 1) { return Phase_Pattern(j, 1).Slots.Value[std::size_t(slot - 1)]; }

// The normalised Gaussian of FWHM H at distance delta.
double Gauss(double delta, double H) {
  return 2.0 * std::sqrt(std::log(2.0) / M_PI) / H * std::exp(-4.0 * std::log(2.0) * delta * delta / (H * H));
}

class Final_Test : public lsq_test::Job_Test {
 protected:
  void SetUp() override {
    Job_Test::SetUp();
    MaxPOINT = 400;
    MaxREFLX = 200;
    Allocate_Arrays();
    Run_IO::Job_Code = test_scratch::Path("job");
    FR::Tof_Lookup_Flag.fill(false);
    FR::Tof_Lookup_Unit = 0;
    auto& pt = Pattern(1);
    pt.Job = 0;
    pt.Lambda1 = pt.Lambda2 = 1.54056f;
    pt.Wdt = 2.0f;
    pt.Ymax = 1000.0f;
    pt.Constant_Step = 1;
    pt.Thmax = 150.0f;
    auto& pp = Phase_Pattern(1, 1);
    pp.Phase_Contrib = 1;
    pp.Npr = 0;
    Phase(1).Phase_Name = "Corundum";
    Phase(1).Phase_SpG_Symbol = "R -3 c";
    pp.Phase_Pattern_Cell = {4.7589f, 4.7589f, 12.991f, 90.0f, 90.0f, 120.0f};
    Slot(S::Scale) = 2.0f;
  }
  void TearDown() override {
    for (int u : {9, 10, 11, 16, 29}) platform::Close_Unit(u);
    Job_Test::TearDown();
  }

  // Points x0, x0 + step, ... with background b; KR marks a contribution at every point.
  static void Points(int n, float x0, float step, float b) {
    auto& pt = Pattern(1);
    pt.NPTS = n;
    pt.Thmin = x0;
    pt.Step = step;
    for (int i = 1; i <= n; ++i) {
      TXV(i, 1) = x0 + step * float(i - 1);
      BK(i, 1) = b;
      YC(i, 1) = b;
      Y(i, 1) = b;
      VAR(i, 1) = 4.0f;
      KR(i, 1) = 1 + std::int64_t(MaxREFLX) * 2;
    }
  }
  // Reflection r of phase j: indices, wavelength, position, FWHM, Lp, F^2, d.
  static void Reflection(int r, int h, int k, int l, float pos, float H, float lp, float ff, float d, int w = 1,
                         int j = 1) {
    IREFS(r, 1) = Reflection_Input::Pack_Irefs(h, k, l, w, j);
    REFS(r, 1, 1) = H;
    REFS(r, 2, 1) = pos;
    REFS(r, 3, 1) = lp;
    REFS(r, 4, 1) = d;
    FF(r, 1) = ff;
    CORR(r, 1) = 1.0f;
    MLT(r, 1) = 6;
    GAM(r, 1) = 0.5f;
  }
  static Lines Out() { return Read(7); }
  static void Open(int unit, const std::string& name) {
    platform::Open_Unit(unit, test_scratch::Path(name), {platform::File_Status::Replace, platform::File_Action::Write});
  }
  static Lines Close_And_Read(int unit, const std::string& name) {
    platform::Close_Unit(unit);
    return File_Lines(test_scratch::Path(name));
  }
};

// ---------------------------------------------------------------------------------------
// The partition
// ---------------------------------------------------------------------------------------

TEST_F(Final_Test, TwoOverlappingPeaksSharedByHand) {
  // Six points 10.0 .. 10.5 (background 5); Gaussian peaks of FWHM 0.1 at 10.13 (G = 2 x 4 x
  // 100 = 800) and 10.38 (G = 400); the observed net counts are 1.2 times the first peak plus
  // 0.9 times the second.  Point 1 is excluded by the ordering; the second window ends on the
  // last point, which takes the width of the last interval.
  Points(6, 10.0f, 0.1f, 5.0f);
  KR(1, 1) = MaxREFLX;
  Phase_Pattern(1, 1).NREF = 2;
  Reflection(1, 1, 0, 0, 10.13f, 0.1f, 4.0f, 100.0f, 2.0f);
  Reflection(2, 1, 1, 0, 10.38f, 0.1f, 4.0f, 50.0f, 1.9f);
  const double G[2] = {800.0, 400.0}, T[2] = {10.13, 10.38}, f[2] = {1.2, 0.9};
  for (int i = 1; i <= 6; ++i) {
    const double x = TXV(i, 1);
    double calc = 0.0, obs = 0.0;
    for (int k = 0; k < 2; ++k) {
      calc += G[k] * Gauss(x - T[k], 0.1);
      obs += f[k] * G[k] * Gauss(x - T[k], 0.1);
    }
    YC(i, 1) = float(5.0 + calc);
    Y(i, 1) = float(5.0 + obs);
  }
  // By hand: window points (|delta| <= 2 H) 2..4 for the first peak, 3..6 for the second.
  const int from[2] = {2, 3}, to[2] = {4, 6};
  for (int k = 0; k < 2; ++k) {
    double A = 0, B = 0, V = 0;
    for (int i = from[k]; i <= to[k]; ++i) {
      const double x = TXV(i, 1), c = Gauss(x - T[k], 0.1) * 0.1;
      const double d = YC(i, 1) - 5.0;
      A += c;
      B += (Y(i, 1) - 5.0) / d * c;
      V += (c / d) * (c / d) * 4.0;
    }
    FR::Final_Reflection v;
    ASSERT_TRUE(FR::Partition_Final_Reflection(1, 1, k + 1, v));
    const double Ic = A * G[k], Io = B * G[k];
    EXPECT_NEAR(v.A, A, 1e-5 * A);
    EXPECT_NEAR(v.Icalc, Ic, 1e-4 * Ic);
    EXPECT_NEAR(v.Iobs, Io, 1e-4 * Io);
    EXPECT_NEAR(v.n, std::sqrt(A / B), 1e-5);
    EXPECT_NEAR(v.Sigma, std::sqrt(Ic * Ic * V + (Io - Ic) * (Io - Ic) * B * B), 1e-3 * v.Sigma);
    const double Fc = std::sqrt(Ic / 8.0), Fo = std::sqrt(Io / 8.0);  // Lp x scale = 8
    EXPECT_NEAR(v.Fcalc, Fc, 1e-4 * Fc);
    EXPECT_NEAR(v.Fobs, Fo, 1e-4 * Fo);
    // Fo^2 = Io / 8, so sigma(Fo^2) = sigma / 8 and sigma(Fo) = sigma(Fo^2) / (2 Fo).
    const double sF = 0.5 * std::sqrt(Ic * Ic * V + (Io - Ic) * (Io - Ic) * B * B) / 8.0 / Fo;
    EXPECT_NEAR(v.sF, sF, 1e-3 * sF);
  }
  // The first peak alone at its own points would give 1.2; the overlap pulls it towards 0.9.
  FR::Final_Reflection v1, v2;
  FR::Partition_Final_Reflection(1, 1, 1, v1);
  FR::Partition_Final_Reflection(1, 1, 2, v2);
  EXPECT_GT(v1.Iobs / v1.Icalc, 1.1f);
  EXPECT_LT(v2.Iobs / v2.Icalc, 1.0f);

  // Floors: a calculated profile at the background shares nothing (Iobs = Icalc, no sigma);
  // a window without contributing points keeps A = B = 1e-8 and finite F columns.
  Points(6, 10.0f, 0.1f, 5.0f);
  FR::Final_Reflection flat;
  FR::Partition_Final_Reflection(1, 1, 1, flat);
  EXPECT_FLOAT_EQ(flat.Iobs, flat.Icalc);
  EXPECT_FLOAT_EQ(flat.Sigma, 0.0f);
  EXPECT_FLOAT_EQ(flat.sF, 0.0f);
  for (int i = 1; i <= 6; ++i) KR(i, 1) = 0;
  FR::Final_Reflection none;
  FR::Partition_Final_Reflection(1, 1, 1, none);
  EXPECT_FLOAT_EQ(none.A, 1.0e-8f);
  EXPECT_FLOAT_EQ(none.B, 1.0e-8f);
  EXPECT_FLOAT_EQ(none.n, 1.0f);
  EXPECT_TRUE(std::isfinite(none.Fobs) && std::isfinite(none.sF));
  EXPECT_NEAR(none.Icalc, 800.0e-8f, 1e-9f);

  // An unobserved peak (counts at the background under the calculated first peak): B is held at
  // 1e-8, so Fobs keeps sqrt(1e-8 G / 8) = 0.001; sigma(F) is sqrt(sigma(F^2)), its value at
  // F = 0, not sigma(F^2) / (2 Fobs), which grows without bound as the peak weakens (a hundred
  // times larger here).
  Points(6, 10.0f, 0.1f, 5.0f);
  KR(1, 1) = MaxREFLX;
  for (int i = 1; i <= 6; ++i) YC(i, 1) = float(5.0 + G[0] * Gauss(TXV(i, 1) - T[0], 0.1));
  FR::Final_Reflection unobserved;
  ASSERT_TRUE(FR::Partition_Final_Reflection(1, 1, 1, unobserved));
  EXPECT_FLOAT_EQ(unobserved.B, 1.0e-8f);
  EXPECT_NEAR(unobserved.Fobs, 1.0e-3f, 1.0e-7f);
  const float sigma_F2 = unobserved.Sigma / 8.0f;
  EXPECT_GT(sigma_F2, 0.0f);
  EXPECT_FLOAT_EQ(unobserved.sF, std::sqrt(sigma_F2));
  EXPECT_GT(0.5f * sigma_F2 / unobserved.Fobs, 50.0f * unobserved.sF);
}

TEST_F(Final_Test, SkippedReflectionsAndPatternsWithoutRefinement) {
  Points(100, 10.0f, 0.1f, 5.0f);
  Pattern(1).Thmax = 19.9f;
  Pattern(1).Nex = 1;
  Pattern(1).Excluded_Regions[0] = {15.0f, 16.0f};
  Reflection(1, 1, 0, 0, 12.0f, 0.1f, 4.0f, 100.0f, 2.0f);
  Reflection(2, 1, 1, 0, 15.5f, 0.1f, 4.0f, 100.0f, 2.0f);  // inside the excluded region
  Reflection(3, 1, 1, 1, 14.9f, 0.1f, 4.0f, 100.0f, 2.0f);  // its window reaches into it
  Reflection(4, 2, 0, 0, 19.95f, 0.1f, 4.0f, 100.0f, 2.0f);  // above the range
  FR::Final_Reflection v;
  EXPECT_TRUE(FR::Partition_Final_Reflection(1, 1, 1, v));
  EXPECT_FALSE(FR::Partition_Final_Reflection(1, 1, 2, v));
  EXPECT_TRUE(FR::Partition_Final_Reflection(1, 1, 3, v));
  Job.Dum = 3;
  EXPECT_FALSE(FR::Partition_Final_Reflection(1, 1, 3, v));
  EXPECT_FALSE(FR::Partition_Final_Reflection(1, 1, 4, v));
  // The shifted position decides, although the unshifted one is listed.
  Job.Dum = 0;
  Pattern(1).Global.Value[0] = -0.1f;
  EXPECT_TRUE(FR::Partition_Final_Reflection(1, 1, 4, v));
  EXPECT_FLOAT_EQ(v.position, 19.95f);

  // Without refinement the calculated intensity stands for the observed one.
  Pattern(1).Job = 2;
  FR::Partition_Final_Reflection(1, 1, 1, v);
  EXPECT_FLOAT_EQ(v.Icalc, 800.0f);
  EXPECT_FLOAT_EQ(v.Iobs, 800.0f);
  EXPECT_FLOAT_EQ(v.Sigma, 0.0f);
  EXPECT_FLOAT_EQ(v.Fobs, v.Fcalc);
  EXPECT_FLOAT_EQ(v.Fcalc, 10.0f);  // sqrt(800 / (4 x 2))
}

// ---------------------------------------------------------------------------------------
// The reflection list
// ---------------------------------------------------------------------------------------

TEST_F(Final_Test, HeadRepeatedEverySixtyLinesOf130Reflections) {
  Points(400, 10.0f, 0.25f, 0.0f);
  Pattern(1).Job = 2;
  Slot(S::Scale) = 1.0f;
  Slot(S::Shape1) = 0.5f;
  Phase_Pattern(1, 1).NREF = 131;
  for (int r = 1; r <= 130; ++r) Reflection(r, 1 + r % 7, r % 5, r % 3, 10.0f + 0.5f * float(r), 0.1f, 1.0f, 1.0f, 2.0f);
  Reflection(131, 9, 9, 9, 200.0f, 0.1f, 1.0f, 1.0f, 2.0f);  // above the range: not listed
  Reflection(1, 1, 0, 0, 10.5f, 0.1f, 1.0f, 1.0f, 2.0f);
  FR::Write_Final_Reflections(1, 1);
  const auto out = Out();
  const std::string head =
      "   No.  Code     H   K   L  Mult      Hw      ETA/M    2theta/TOF     Icalc       Iobs      Sigma     "
      "StrFactor^2    d-hkl       CORR";
  ASSERT_EQ(out.size(), 130u + 9u);
  for (std::size_t at : {1u, 64u, 127u}) {
    EXPECT_EQ(out[at], head) << at;
    EXPECT_EQ(out[at - 1], "");
    EXPECT_EQ(out[at + 1], "");
  }
  EXPECT_EQ(out[3],
            "      1   1      1   0   0     6  0.100000  0.500000      10.500        1.0        1.0      0.000"
            "          1.0000  2.000000      1.000000");
  EXPECT_EQ(out[66].substr(0, 11), "     61   1");
  EXPECT_EQ(out.back().substr(0, 11), "    130   1");
  // A pattern without refinement makes the phase's R-factors 0.
  EXPECT_EQ(FR::Last_Phase_Sums.N_Listed, 130);
  EXPECT_FLOAT_EQ(FR::Last_Phase_Sums.Sum_Iobs, 1.0f);
  EXPECT_FLOAT_EQ(FR::Last_Phase_Sums.Sum_dI, 0.0f);
}

TEST_F(Final_Test, HeadOfEachLayout) {
  struct Case {
    int npr, nvk, jbt, uni;
    std::size_t line;
    std::string head;
  };
  const std::string s = "   No.  Code     H   K   L  ";
  const std::vector<Case> cases = {
      {7, 1, 0, 0, 1, s + "IVK  Mult    Hw    2theta/TOF      Icalc       Iobs      Sigma     HwG       HwL       ETA  "
                          "     H1        H2        H3        d-hkl     CORR"},
      {7, 0, -6, 0, 1, "    Code=0 -> pure nuclear, Code=1 -> pure magnetic, Code=2 -> nuclear and magnetic "},
      {9, 0, 10, 1, 2, s + "Mult     Hw     2theta/TOF      Icalc       Imag       Iobs      Sigma     HwG       HwL     "
                           " ETA        d-hkl    CORR"},
      {7, 0, 0, 0, 1, s + "Mult     Hw         2theta      Icalc       Iobs      Sigma      HwG     HwL       ETA       "
                          "d-hkl        CORR"},
      {9, 0, 0, 1, 1, s + "Mult     Hw     2theta/TOF      Icalc       Iobs      Sigma    HwG     HwL     ETA     d-hkl"
                          "  TOF_alpha  TOF_beta     CORR"},
      {11, 1, 0, 0, 1, s + "IVK  Mult    Hw    2theta/TOF      Icalc       Iobs      Sigma    HwL     HwR     ETAL     "
                           "ETAR     H1      H2      H3      d-hkl     CORR"},
      {11, 0, 10, 0, 1, s + "Mult    Hw    2theta/TOF      Icalc       Imag       Iobs      Sigma    HwL     HwR     "
                            "ETAL     ETAR      d-hkl     CORR"},
      {11, 0, 0, 0, 1, s + "Mult    Hw    2theta/TOF      Icalc       Iobs      Sigma    HwL     HwR     ETAL    ETAR"
                           "       d-hkl     CORR"},
      {5, 1, 0, 0, 1, s + "IVK  Mult      Hw      ETA/M    2theta/TOF     Icalc       Iobs      Sigma      H1     H2"
                          "    H3      d-hkl     CORR"},
      {5, 0, 10, 0, 1, s + "Mult      Hw      ETA/M    2theta/TOF     Icalc       Imag       Iobs      Sigma      d-hkl"
                           "     CORR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    Fresh(20);
    SetUp();
    Points(100, 10.0f, 0.1f, 0.0f);
    Pattern(1).Job = 2;
    Pattern(1).Uni = c.uni;
    Phase_Pattern(1, 1).Npr = c.npr;
    Phase(1).Nvk = c.nvk;
    Phase(1).Kvec_Value[0] = {0.5f, 0.0f, 0.0f};
    Phase(1).Jbt = c.jbt;
    Phase_Pattern(1, 1).NREF = 1;
    Reflection(1, 1, 0, 0, 12.0f, 0.1f, 1.0f, 1.0f, 2.0f);
    REFS(1, 5, 1) = REFS(1, 6, 1) = 0.1f;
    IHKL(1, 1) = c.nvk;
    FR::Write_Final_Reflections(1, 1);
    const auto out = Out();
    ASSERT_GT(out.size(), c.line);
    EXPECT_EQ(out[c.line], c.head);
    // The time-of-flight layout of group A ends with the CORR value its heading names, 14
    // wide after TOF_beta at column 141.
    if (c.npr == 9 && c.jbt == 0) {
      ASSERT_EQ(out.back().size(), 155u);
      EXPECT_NEAR(std::stod(out.back().substr(141)), CORR(1, 1), 1e-6);
      EXPECT_NE(CORR(1, 1), 0.0f);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Micro-structural analysis
// ---------------------------------------------------------------------------------------

class Micro_Test : public Final_Test {
 protected:
  // One reflection at 2theta = 40 of a 2theta pattern with the given observed and
  // instrumental widths; returns the .mic line.
  std::string Line(float HGo, float HGi, float HLo, float HLi, int& no_size, int& no_strain, float& sum_size,
                   float& sum_strain) {
    const double d = 1.54056 / (2.0 * std::sin(20.0 * M_PI / 180.0));
    Reflection(1, 1, 1, 0, 40.0f, 0.2f, 1.0f, 1.0f, float(d));
    HALFG(1, 1) = HGo;
    GGI(1, 1) = HGi * HGi;
    HALFL(1, 1) = HLo;
    CCI(1, 1) = HLi;
    GAM(1, 1) = 0.4f;
    for (int c = 0; c < 3; ++c) Slot(S::Cell_A + c) = float(1.0 / (2.0 * d * d));
    Open(29, "line.mic");
    float s2 = 0, t2 = 0;
    sum_size = sum_strain = 0;
    FR::Reflection_Size_Strain(1, 1, 11.0f, 12.0f, sum_size, sum_strain, s2, t2, no_size, no_strain);
    const auto lines = Close_And_Read(29, "line.mic");
    return lines.empty() ? "" : lines[0];
  }
  // A cubic phase of two reflections with an isotropic size broadening, its size file asked for.
  void Two_Broadened_Reflections() {
    Points(200, 10.0f, 0.25f, 0.0f);
    Pattern(1).Job = 2;
    Pattern(1).Res = 1;
    Phase_Pattern(1, 1).Npr = 7;
    Phase(1).Jvi = -5;
    QZTV_Cell_Metrics::Set_Cell_Record({4.0f, 4.0f, 4.0f}, {90.0f, 90.0f, 90.0f}, Phase(1).Phase_Cell_Record, "A");
    QZTV_Symmetry::Set_SpaceGroup("P m -3 m", Phase(1).Phase_Space_Group);
    for (int c = 0; c < 3; ++c) Slot(S::Cell_A + c) = 1.0f / 16.0f;
    Slot(S::Y) = 0.1f;
    Slot(S::GauSiz) = 0.002f;
    Slot(S::X) = 0.02f;
    Phase_Pattern(1, 1).NREF = 2;
    const float tth[2] = {22.2f, 31.6f};
    for (int r = 1; r <= 2; ++r) {
      const float d = 1.54056f / (2.0f * std::sin(tth[r - 1] / 2.0f * 0.017453292f));
      Reflection(r, 1, r - 1, 0, tth[r - 1], 0.2f, 1.0f, 1.0f, d);
      HALFG(r, 1) = 0.09f;
      GGI(r, 1) = 0.05f * 0.05f;
      HALFL(r, 1) = 0.2f;
      CCI(r, 1) = 0.05f;
    }
    Run_IO::Date_Time_Text = "17/12/2026 20:00:00";
  }
  static std::vector<double> Numbers(const std::string& line) {
    std::istringstream in(line);
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    return v;
  }
};

TEST_F(Micro_Test, LorentzianSizeAgainstScherrerAndDeKeijserBreadth) {
  // A purely Lorentzian isotropic size term Y = 0.1 degrees (FWHM Y / cos theta): the integral
  // breadth of the Lorentzian is pi/2 FWHM, so Scherrer gives D = lambda / (beta cos theta) =
  // 360 lambda / (pi^2 Y) = 561.93 angstroms whatever the angle.
  Slot(S::Y) = 0.1f;
  int no_size = -1, no_strain = -1;
  float sum_size = 0, sum_strain = 0;
  const std::string line = Line(0.08f, 0.05f, 0.20f, 0.06f, no_size, no_strain, sum_size, sum_strain);
  const auto v = Numbers(line);
  ASSERT_EQ(v.size(), 20u) << line;
  EXPECT_EQ(no_size, 0);
  EXPECT_EQ(no_strain, 1);  // no strain parameter
  EXPECT_NEAR(v[9], 360.0 * 1.54056 / (M_PI * M_PI * 0.1), 0.02);
  EXPECT_NEAR(sum_size, v[9], 0.01);
  EXPECT_EQ(v[10], 0.0);
  // betaG and betaL in 1/angstrom x 1000 from the FWHM in degrees, and the De Keijser total.
  const double f = std::cos(20.0 * M_PI / 180.0) / 1.54056;
  const double bG = std::sqrt(std::pow(0.018578455 * 0.08, 2) - std::pow(0.018578455 * 0.05, 2)) * f;
  const double bL = 0.027415568 * (0.20 - 0.06) * f;
  const double k = bL / (std::sqrt(M_PI) * bG);
  const double beta = bG / ((-0.88622695 - 0.234 * std::exp(-2.176 * k)) * k + 0.5 * std::sqrt(M_PI * k * k + 4.0));
  EXPECT_NEAR(v[5], 1000 * bG, 1e-4);
  EXPECT_NEAR(v[6], 1000 * bL, 1e-4);
  EXPECT_NEAR(v[7], 1000 * beta, 1e-4);
  // Integers h k l, the position, H, eta, Icalc and Iobs follow.
  EXPECT_EQ(line.substr(110, 18), "     1     1     0");
  EXPECT_NEAR(v[17], 11.0, 1e-9);
  EXPECT_NEAR(v[18], 12.0, 1e-9);
}

TEST_F(Micro_Test, ResolutionLimitedAndSizelessReflections) {
  int no_size = -1, no_strain = -1;
  float sum_size = 0, sum_strain = 0;
  // HGo below HGi: the limited line with the negative HG^2 and both flags.
  const std::string limited = Line(0.04f, 0.05f, 0.20f, 0.06f, no_size, no_strain, sum_size, sum_strain);
  EXPECT_EQ(limited,
            "  0.4440  0.0400  0.0500  0.2000  0.0600 -0.0009  0.1400     1     1     0     0 <- Resolution limited");
  EXPECT_EQ(no_size, 1);
  EXPECT_EQ(no_strain, 1);
  // No size parameter at all: 99999 and no_size; a strain term X gives a strain.
  Slot(S::X) = 0.05f;
  const auto v = Numbers(Line(0.08f, 0.05f, 0.20f, 0.06f, no_size, no_strain, sum_size, sum_strain));
  EXPECT_EQ(v[9], 99999.0);
  EXPECT_EQ(no_size, 1);
  EXPECT_EQ(no_strain, 0);
  EXPECT_GT(v[10], 0.0);
  EXPECT_FLOAT_EQ(sum_size, 0.0f);
  EXPECT_NEAR(sum_strain, v[10], 1e-3);
  // Time of flight: a broadened reflection writes nothing and raises no flag; energy writes
  // zeros for the breadths, the size and the strain.
  Pattern(1).Uni = 1;
  EXPECT_EQ(Line(0.08f, 0.0f, 0.20f, 0.0f, no_size, no_strain, sum_size, sum_strain), "");
  EXPECT_EQ(no_size + no_strain, 0);
  Pattern(1).Uni = 2;
  const auto e = Numbers(Line(0.08f, 0.0f, 0.20f, 0.0f, no_size, no_strain, sum_size, sum_strain));
  ASSERT_EQ(e.size(), 20u);
  for (int i : {5, 6, 7, 9, 10}) EXPECT_EQ(e[std::size_t(i)], 0.0) << i;
  EXPECT_EQ(no_size + no_strain, 0);
  EXPECT_FLOAT_EQ(sum_strain, 0.0f);
}

TEST_F(Micro_Test, MicFileOfAPhaseWithAveragesAndTheSizeFileOverDirections) {
  Two_Broadened_Reflections();
  FR::Write_Final_Reflections(1, 1);
  const auto mic = File_Lines(Run_IO::Job_Code + "1.mic");
  ASSERT_EQ(mic.size(), 51u + 2u + 2u + 1u);
  EXPECT_EQ(mic[2], "!  Pattern No:  1 Phase No.:   1 Corundum                      ");
  EXPECT_EQ(mic[3].size(), 21u + 512u);
  EXPECT_EQ(mic[7], "!  In some cases the comment \"<- Resolution limited\" appears, this means that the "
                    "reflection is not broadened");
  // Both reflections give a size: an isotropic model gives their common size, spread 0.
  const auto size_at = [](const std::string& l) { return std::stod(l.substr(90, 10)); };
  EXPECT_NEAR(size_at(mic[51]), size_at(mic[52]), 0.02);
  EXPECT_EQ(mic[53], "");
  EXPECT_EQ(mic[54].substr(0, 63), "  Average apparent size   and standard deviation (anisotropy): ");
  EXPECT_LT(std::stod(mic[54].substr(74, 9)), 0.5);  // the spread of equal sizes
  EXPECT_EQ(mic[55].substr(0, 62), "  Average maximum strain and standard deviation (anisotropy): ");

  // The size file over all directions: the isotropic model is the same everywhere.
  const std::string base = Run_IO::Job_Code + "_size_1";
  const auto siz = File_Lines(base + ".siz");
  ASSERT_EQ(siz.size(), 26u + 91u * 361u);
  EXPECT_EQ(siz[0], "  FILE containing size/correlation length (Angstroms) along any direction in space");
  EXPECT_EQ(siz[9], "             P( 1)  :     0.000000   +/-    0.000000                        ");
  const std::string first = siz[26].substr(16, 10);
  for (std::size_t i = 26; i < siz.size(); i += 97) EXPECT_EQ(siz[i].substr(16, 10), first) << siz[i];
  // The cap: the running sum after the first reflection stays below 15000.
  EXPECT_NEAR(std::stod(first), size_at(mic[51]), 0.05);
  // The isotropic strain X tan(theta) is the same maximum strain in every direction, and its
  // diagram, written after the size diagram, carries its own title.
  const auto str = File_Lines(Run_IO::Job_Code + "_strain_1.str");
  ASSERT_EQ(str.size(), 33u + 91u * 361u);
  EXPECT_EQ(str[9], "    Anisotropic strain parameters  : ");
  for (std::size_t i = 33; i < str.size(); i += 97) EXPECT_EQ(str[i].substr(16, 10), str[33].substr(16, 10));
  std::ifstream strain_bin(Run_IO::Job_Code + "_strain_1.bin", std::ios::binary);
  std::string title(20, ' ');
  strain_bin.read(title.data(), 20);
  EXPECT_EQ(title, " Micro-Strain Diagra");

  // The diagram read back with the library's dump readers.
  ASSERT_EQ(platform::Open_Unit(31, base + ".bin",
                                {platform::File_Status::Old, platform::File_Action::Read,
                                 platform::File_Form::Unformatted, platform::File_Access::Stream}),
            0);
  std::vector<std::uint8_t> head(85);
  ASSERT_EQ(platform::Stream_Read(31, head), 0);
  EXPECT_EQ(std::string(head.begin(), head.begin() + 20), "Average-Size Diagram");
  EXPECT_EQ(std::string(head.begin() + 80, head.end()), "04.06");
  QZTV_Cell_Metrics::Cell_Type cell;
  QZTV_Symmetry::SpaceGroup_Type group;
  QZTV_Atoms::Atom_Set_Type atoms;
  bool ok_cell = false, ok_group = false, ok_atoms = false;
  QZTV_Cell_Metrics::Read_Cell_Unformatted(cell, 31, ok_cell);
  QZTV_Symmetry::Read_SpaceGroup_Unformatted(group, 31, ok_group);
  QZTV_Atoms::Read_Atom_List_Unformatted(atoms, 31, ok_atoms);
  ASSERT_TRUE(ok_cell && ok_group && ok_atoms);
  EXPECT_FLOAT_EQ(cell.Cell_Lengths[0], 5.0f);
  EXPECT_EQ(group.Multiplicity, Phase(1).Phase_Space_Group.Multiplicity);
  ASSERT_EQ(atoms.N_Atoms, 1);
  EXPECT_EQ(atoms.Atom[0].Label, "Fedum");
  std::vector<std::uint8_t> rest(600 + 36 + 16 + 28 + 12 + 8 + 24 + 12 + 8 + 61 * 61 * 61 * 4);
  ASSERT_EQ(platform::Stream_Read(31, rest), 0);
  std::vector<std::uint8_t> beyond(1);
  EXPECT_NE(platform::Stream_Read(31, beyond), 0);  // nothing after the grid
  platform::Close_Unit(31);
  platform::Byte_Reader br{rest, 600 + 36 + 16 + 28};
  EXPECT_EQ(br.get_int(), 61);
  EXPECT_EQ(br.get_int(), 61);
  EXPECT_EQ(br.get_int(), 61);
  EXPECT_FLOAT_EQ(br.get_float(), 0.0f);
  EXPECT_FLOAT_EQ(br.get_float(), 20.0f);
  br.pos += 24 + 12 + 8;
  const auto value = [&](int i, int j, int k) {
    platform::Byte_Reader at{rest, br.pos + std::size_t(((i - 1) * 61 * 61 + (j - 1) * 61 + (k - 1)) * 4)};
    return at.get_float();
  };
  // Normalised to 1/1.05 of the largest size: the centre and a point at r = 0.9 lie inside,
  // a point at r = 0.97 and the corner outside.
  EXPECT_EQ(value(31, 31, 31), 20.0f);
  EXPECT_EQ(value(58, 31, 31), 20.0f);
  EXPECT_EQ(value(31, 31, 60), 0.0f);
  EXPECT_EQ(value(1, 1, 1), 0.0f);
  EXPECT_TRUE(std::ifstream(base + ".vts").good());
  EXPECT_TRUE(std::ifstream(base + ".ggrid").good());
}

// A size file that cannot be written (its name taken by a directory) is named on the screen and
// counted against the run's end status; the diagram of the directions is written all the same.
TEST_F(Micro_Test, SizeFileThatCannotBeOpenedIsNamed) {
  Two_Broadened_Reflections();
  const std::string base = Run_IO::Job_Code + "_size_1";
  std::filesystem::create_directory(base + ".siz");
  const std::size_t unwritten = platform::Unwritten_Files().size();
  lsq_test::Screen().clear();
  FR::Write_Final_Reflections(1, 1);
  const auto& shown = lsq_test::Screen();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind(" => Error opening file: " + base + ".siz Unit:", 0), 0u) << shown[0];
  EXPECT_EQ(platform::Unwritten_Files().size(), unwritten + 1);
  EXPECT_TRUE(std::filesystem::is_directory(base + ".siz"));
  EXPECT_TRUE(std::ifstream(base + ".vts").good());
  std::filesystem::remove(base + ".siz");
}

TEST_F(Micro_Test, PhaseWhoseEveryReflectionIsResolutionLimited) {
  Points(200, 10.0f, 0.25f, 0.0f);
  Pattern(1).Job = 2;
  Pattern(1).Res = 1;
  Phase_Pattern(1, 1).Npr = 7;
  Phase(1).Jvi = 5;
  Phase_Pattern(1, 1).NREF = 1;
  Reflection(1, 1, 0, 0, 22.2f, 0.2f, 1.0f, 1.0f, 4.0f);
  HALFG(1, 1) = 0.04f;
  GGI(1, 1) = 0.05f * 0.05f;
  HALFL(1, 1) = 0.2f;
  CCI(1, 1) = 0.05f;
  FR::Write_Final_Reflections(1, 1);
  const auto mic = File_Lines(Run_IO::Job_Code + "1.mic");
  ASSERT_EQ(mic.size(), 51u + 1u + 5u + 5u);
  EXPECT_NE(mic[51].find(" <- Resolution limited"), std::string::npos);
  EXPECT_EQ(mic[53], "  Average apparent size cannot be calculated (no size broadening)! ");
  EXPECT_EQ(mic[55], "                    (2) No size parameter has been refined");
  EXPECT_EQ(mic[58], "  Average apparent strain cannot be calculated! ");
  EXPECT_EQ(mic[61], "                    (3) The resolution function is not properly given");
  EXPECT_FALSE(std::ifstream(Run_IO::Job_Code + "_size_1.siz").good());
  EXPECT_FALSE(std::ifstream(Run_IO::Job_Code + "_strain_1.str").good());
}

// ---------------------------------------------------------------------------------------
// Time-of-flight look-up file
// ---------------------------------------------------------------------------------------

TEST_F(Final_Test, TofLookupFileReadBackGivesTheSameWidths) {
  NPATT = 1;
  auto& pt = Pattern(1);
  pt.Uni = 1;
  pt.Res = 0;
  pt.Thmin = 1000.0f;
  pt.Step = 5.0f;
  pt.Thmax = 20000.0f;
  pt.Dtt1_Total = 7000.0f;
  FR::Tof_Lookup_Path = test_scratch::Path("TOF_irf_file.irf");
  FR::Open_Tof_Lookup_File();
  ASSERT_GT(FR::Tof_Lookup_Unit, 0);
  FR::Write_Tof_Lookup_Bank(1);
  const float d[4] = {1.2f, 1.5f, 1.5005f, 2.1f};
  for (int r = 1; r <= 4; ++r) {
    Reflection(r, 1, 0, 0, 7000.0f * d[r - 1], 10.0f, 1.0f, 1.0f, d[r - 1]);
    HALFG(r, 1) = 10.0f * d[r - 1] * d[r - 1];
    HALFL(r, 1) = 2.0f * d[r - 1];
    REFS(r, 5, 1) = 0.3f / d[r - 1];
    REFS(r, 6, 1) = 0.03f / (d[r - 1] * d[r - 1]);
    FR::Write_Tof_Lookup_Line(1, 1, r);
  }
  FR::Close_Tof_Lookup_Bank(1);
  FR::Close_Tof_Lookup_File();
  auto lines = File_Lines(FR::Tof_Lookup_Path);
  ASSERT_EQ(lines.size(), 2u + 11u + 3u + 2u);
  EXPECT_EQ(lines[2], "! ----------------------------------------------------  Bank 1");
  EXPECT_EQ(lines[6], "TOFRG    1000.00000       5.00000   20000.00000");
  EXPECT_EQ(lines[13], "     1.20000      14.40000       2.40000       0.25000       0.02083       0.00000");
  EXPECT_EQ(lines[16], "NPOINTS     3   <- Remove this line and put NPOINTS in the item LIST_SIG_GAM_ALF_BET");
  EXPECT_EQ(lines[17], "END");

  // As its notes say: the count goes on the keyword line and the NPOINTS line goes.
  std::ofstream edited(FR::Tof_Lookup_Path);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i == 16) continue;
    edited << (i == 12 ? "LIST_SIG_GAM_ALF_BET_SHIFT  3" : lines[i]) << "\n";
  }
  edited.close();
  Resolution_Function::Reset_Resolution_Data();
  pt.Res = 5;
  pt.Job = -1;
  Run_IO::Resolution_File_Names(1) = FR::Tof_Lookup_Path;
  Resolution_Function::Read_Resolution_File(1);
  ASSERT_FALSE(Run_IO::IO_Error_Flag);
  EXPECT_EQ(pt.Npr, 9);
  for (int r : {1, 2, 4}) {
    Resolution_Function::Interpolate_Resolution_Tables(1, r, d[r - 1]);
    EXPECT_NEAR(GGI(r, 1), HALFG(r, 1), 1e-4f) << r;
    EXPECT_NEAR(CCI(r, 1), HALFL(r, 1), 1e-4f) << r;
    EXPECT_NEAR(ALFI(r, 1), REFS(r, 5, 1), 1e-4f) << r;
    EXPECT_NEAR(BETI(r, 1), REFS(r, 6, 1), 1e-4f) << r;
  }
  // Patterns with a resolution file, or not time of flight, make no file.
  Pattern(1).Res = 1;
  FR::Open_Tof_Lookup_File();
  EXPECT_EQ(FR::Tof_Lookup_Unit, 0);
}

// ---------------------------------------------------------------------------------------
// Reflection record files
// ---------------------------------------------------------------------------------------

TEST_F(Final_Test, ReflectionRecordFiles) {
  Points(200, 10.0f, 0.1f, 0.0f);
  Pattern(1).Job = 2;
  Pattern(1).Numor = 1234;
  Pattern(1).Tsample = 295.5f;
  Slot(S::Scale) = 1.0f;
  Phase(1).Occupation_Multiplier = 2.0f;
  Phase_Pattern(1, 1).NREF = 3;
  Reflection(1, 1, 0, 4, 20.5f, 0.1f, 4.0f, 25.0f, 4.3f);
  Reflection(2, 1, 0, 4, 20.55f, 0.1f, 4.0f, 25.0f, 4.3f, 2);  // second line of the doublet
  Reflection(3, 1, 1, 0, 30.0f, 0.1f, 4.0f, 9.0f, 2.38f);
  ASFA(1, 1) = 6.0f;
  BSFA(1, 1) = 8.0f;
  PHASEN(1, 1) = 0.5f;
  Open(9, "job.fou");
  Open(10, "job.hkl");
  Job.Hkl[0] = 4;
  Job.Fou[0] = -1;
  FR::Write_Final_Reflections(1, 1);
  const auto hkl = Close_And_Read(10, "job.hkl");
  ASSERT_EQ(hkl.size(), 6u);
  EXPECT_EQ(hkl[0], " Pattern#  1 Phase No.:  1 Corundum             3 reflections, N&T:     1234  295.50"
                    "    (The # of eff. reflections may be lower)");
  EXPECT_EQ(hkl[1], "!  SPGR: R -3 c;  CELL:      4.75890     4.75890    12.99100    90.00000    90.00000   120.00000");
  EXPECT_EQ(hkl[2], "(3i4,2f14.4,i4,3f8.4)");
  EXPECT_EQ(hkl[3], "  1.5406   0   0");
  EXPECT_EQ(hkl[4], "   1   0   4       25.0000        0.0000   1");
  EXPECT_EQ(hkl[5], "   1   1   0        9.0000        0.0000   1");
  // Fourier file, Fou -1: A' = 3, B' = 4 after the occupancy norm, Fc = 5; without refinement
  // sFo = 0.5 sqrt(Icalc) Fc = 0.5 x 10 x 5.
  const auto fou = Close_And_Read(9, "job.fou");
  ASSERT_EQ(fou.size(), 2u);
  EXPECT_EQ(fou[0], "    1    0    4    5.0000    0.5000    5.0000   25.0000");

  // Hkl 4 with a propagation vector, and the .sav records within 2Th1..2Th2.
  Fresh(20);
  SetUp();
  Points(200, 10.0f, 0.1f, 0.0f);
  Pattern(1).Job = 2;
  Pattern(1).Plot_Low = 25.0f;
  Pattern(1).Plot_High = 40.0f;
  Job.Rpa = 2;
  Phase(1).Nvk = 1;
  Phase(1).Kvec_Value[0] = {0.5f, 0.0f, 0.25f};
  Phase_Pattern(1, 1).NREF = 2;
  Reflection(1, 1, 0, 4, 20.5f, 0.1f, 4.0f, 25.0f, 4.3f);
  Reflection(2, 1, 1, 0, 30.0f, 0.1f, 4.0f, 9.0f, 2.38f);
  IHKL(2, 1) = 1;
  Open(10, "k.hkl");
  Open(11, "job.sav");
  Job.Hkl[0] = 4;
  FR::Write_Final_Reflections(1, 1);
  const auto k = Close_And_Read(10, "k.hkl");
  ASSERT_EQ(k.size(), 8u);
  EXPECT_EQ(k[2], "(4i4,2f14.4,i4,3f8.0)");
  EXPECT_EQ(k[4], "   1");
  EXPECT_EQ(k[5], "  1   0.50000   0.00000   0.25000");
  EXPECT_EQ(k[6].substr(0, 16), "   1   0   4   0");
  const auto sav = Close_And_Read(11, "job.sav");
  ASSERT_EQ(sav.size(), 1u);
  EXPECT_EQ(sav[0], "   1   1   0   6        72.000     30.0000    2.380000");
}

TEST_F(Final_Test, ProfileMatchingFileOfARefinedPhase) {
  Points(60, 10.0f, 0.1f, 5.0f);
  Phase(1).Jbt = 2;
  Phase_Pattern(1, 1).NREF = 1;
  Reflection(1, 1, 0, 0, 12.0f, 0.1f, 4.0f, 100.0f, 2.0f);
  for (int i = 1; i <= 60; ++i) {
    const double g = 800.0 * Gauss(TXV(i, 1) - 12.0, 0.1);
    YC(i, 1) = float(5.0 + g);
    Y(i, 1) = float(5.0 + 1.21 * g);
  }
  FR::Open_Profile_Matching_File(1, 1);
  FR::Write_Final_Reflections(1, 1);
  platform::Close_Unit(16);
  const auto pm = File_Lines(Run_IO::Job_Code + "1.hkl");
  ASSERT_EQ(pm.size(), 3u);
  EXPECT_EQ(pm[0].substr(0, 47), " Pattern#  1 Phase No.:   1 Corundum           ");
  EXPECT_EQ(pm[1].substr(0, 24), "       1       0    0.00");
  // Jbt 2 writes the intensity form: the intensity the counts were calculated with, G = 800
  // (not G / n, with n = sqrt(A / B) = 1 / 1.1, moved towards the observed 968: a rerun from
  // the file would calculate another pattern than the one this run ended with), and sigma.
  FR::Final_Reflection v;
  FR::Partition_Final_Reflection(1, 1, 1, v);
  const float Q = v.G;
  EXPECT_NEAR(Q, 800.0f, 1.0f);
  EXPECT_NEAR(v.n, 1.0f / 1.1f, 1e-3f);
  EXPECT_EQ(pm[2], platform::Format("(3I4,I5,2F15.3,1X,F12.4,1X,F12.4)", 1, 0, 0, 6, Q, std::max(v.Sigma, 0.002f),
                                    12.0f, 0.1f));
}

// The profile-matching file of a phase is a reflection file that a later run reads back: the
// reflections, multiplicities and (Jbt 2) the intensity column come back as written.
TEST(FinalReflectionFiles, ProfileMatchingFileReadBackByTheReflectionReader) {
  const auto nacl_job = [](const std::string& file) {
    refl_test::New_Job(1, 1);
    auto& pt = Pattern(1);
    pt.Job = 2;
    pt.Lambda1 = 1.5406f;
    pt.Thmin = 10.0f;
    pt.Thmax = 100.0f;
    pt.W_w = {1.0e-3f, 1.0e-3f};
    auto& ph = Phase(1);
    QZTV_Symmetry::Set_SpaceGroup("F m -3 m", ph.Phase_Space_Group);
    ph.Phase_Name = "NaCl";
    ph.Jbt = 2;
    ph.Hkl_File[0] = file;
    auto& pp = Phase_Pattern(1, 1);
    pp.Irf = 2;
    pp.Npr = 5;
    pp.Slots.Value[0] = 1.5f;
    refl_test::Set_Cell(1, {5.64f, 5.64f, 5.64f, 90.0f, 90.0f, 90.0f});
    refl_test::Open_Listing();
  };
  const std::string given = test_scratch::Path("given.hkl");
  refl_test::Write_File(given, "Phase No.: 1\nNaCl\n  1  1  1  8  100.0\n  2  0  0  6   50.0\n  2  2  0 12   25.0\n");
  nacl_job(given);
  Reflection_Input::Read_Reflection_File(1, MaxREFLX, 1);
  ASSERT_EQ(Phase_Pattern(1, 1).NREF, 3);
  // Without refinement the file's intensity is G = scale x REFS3 x F^2 x CORR (n = 1).
  std::vector<float> G;
  for (int r = 1; r <= 3; ++r) G.push_back(1.5f * REFS(r, 3, 1) * FF(r, 1) * CORR(r, 1));

  Run_IO::Job_Code = test_scratch::Path("written");
  FR::Open_Profile_Matching_File(1, 1);
  FR::Write_Final_Reflections(1, 1);
  platform::Close_Unit(16);
  refl_test::Listing();

  const std::string written = Run_IO::Job_Code + "1.hkl";
  nacl_job(written);
  Reflection_Input::Read_Reflection_File(1, MaxREFLX, 1);
  refl_test::Listing();
  ASSERT_EQ(Phase_Pattern(1, 1).NREF, 3);
  const int h[] = {1, 2, 2}, k[] = {1, 0, 2}, m[] = {8, 6, 12};
  for (int r = 1; r <= 3; ++r) {
    const auto f = Reflection_Input::Decode_Irefs(IREFS(r, 1));
    EXPECT_EQ(f.h, h[r - 1]);
    EXPECT_EQ(f.k, k[r - 1]);
    EXPECT_EQ(MLT(r, 1), m[r - 1]);
    // The reader takes the intensity column as F^2 x Mult x L x scale x CORR.
    const float read = FF(r, 1) * float(MLT(r, 1)) * REFS(r, 3, 1) * 1.5f * CORR(r, 1);
    EXPECT_NEAR(read, G[std::size_t(r - 1)], 1e-3f * G[std::size_t(r - 1)]);
  }
}

}  // namespace

}  // namespace final_reflections_test
