// Laue data written by hand: two intensity files of an F-centred cubic phase read into the
// arrays (comments, the 0 0 0 end, a forbidden reflection, a wavelength outside the range,
// sigma 0, multiphase numbers), their ties to the generated list and the wavelength histogram,
// the corrections of single observations, and the agreement factors and listings of a group.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/reflections/Laue_Data.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/reflections/tests/test_support.h"
#include "engine/services/tests/test_support.h"
#include "platform/system.h"
#include "symmetry/QZTV_Symmetry.h"

namespace laue_data_test {

using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using Laue_Data::Laue;
using namespace Run_Dimensions;

namespace {

int Top(int i) { return MaxREFLX + 1 - i; }  // storage index of the i-th observation read

// F m -3 m, a = 4, one Laue pattern with wavelengths 0.8 to 3.0 and two files.
void Laue_Job() {
  refl_test::New_Job(1, 1, 50, 100);
  QZTV_Symmetry::Set_SpaceGroup("F m -3 m", Phase(1).Phase_Space_Group);
  refl_test::Set_Cell(1, {4.0f, 4.0f, 4.0f, 90.0f, 90.0f, 90.0f});
  auto& pt = Pattern(1);
  pt.Uni = 10;
  pt.Laue_Sets = 2;
  pt.Multiphase_Sxtal = true;
  pt.Lambda_min = 0.8f;
  pt.Lambda_max = 3.0f;
  pt.Thmin = 0.1f;
  pt.Thmax = 0.45f;
  pt.Delta_Stl = 0.01f;
  pt.Intensity_Files = {test_scratch::Path("a.int"), test_scratch::Path("b.int")};
  auto& pp = Phase_Pattern(1, 1);
  pp.Irf = 4;
  pp.Phase_Contrib = 1;
  pp.RMu = {1.0f, 1.0f, 0.0f};
  Laue.Laue_Read_Flag.fill(false);
  refl_test::Write_File(pt.Intensity_Files[0],
                        "Laue file A\n"
                        "! h k l I sigma v3 d v5 beta lambda v8 v9 phase\n"
                        "# a second comment\n"
                        " 1 1 1  100.0 5.0 0 2.3094011 0 0.0 1.21 0 0 1\n"
                        " 2 0 0   50.0 0.0 0 2.0       0 0.0 1.01 0 0 1\n"
                        " 1 0 0   30.0 3.0 0 4.0       0 0.0 1.51 0 0 1\n"
                        " 2 2 0   20.0 2.0 0 1.4142135 0 0.0 3.50 0 0 1\n"
                        " 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
                        " 3 1 1    9.0 1.0 0 1.2060454 0 0.0 1.00 0 0 1\n");
  refl_test::Write_File(pt.Intensity_Files[1], "Laue file B\n 2 2 2  40.0 4.0 0 1.1547005 0 0.0 0.80 0 0 1\n");
}

}  // namespace

TEST(LaueReader, TwoFilesIntoTheArrays) {
  Laue_Job();
  refl_test::Open_Listing();
  engine_test::Screen_Capture screen;
  Laue_Data::Read_Laue_Intensities(1, 1);
  const auto lines = refl_test::Listing();
  const auto& d = Phase_Pattern(1, 1).Integrated;
  ASSERT_EQ(d.Nobs_Phase, 5);
  struct Row {
    int h, k, l, icod, set;
    float sigma, lambda;
  } rows[] = {{1, 1, 1, 1, 1, 5.0f, 1.21f}, {2, 0, 0, 1, 1, 2.0f, 1.01f}, {1, 0, 0, 0, 1, 3.0f, 1.51f},
              {2, 2, 0, 0, 1, 2.0f, 3.5f},  {2, 2, 2, 1, 2, 4.0f, 0.8f}};
  for (int i = 1; i <= 5; ++i) {
    const Row& r = rows[i - 1];
    const int K = Top(i);
    const auto f = Reflection_Input::Decode_Irefs(IREFS(K, 1));
    EXPECT_EQ(f.h, r.h) << i;
    EXPECT_EQ(f.k, r.k) << i;
    EXPECT_EQ(f.l, r.l) << i;
    EXPECT_EQ(f.phase, 1) << i;
    EXPECT_EQ(ICOD(K, 1), r.icod) << i;
    EXPECT_EQ(IWW(K, 1), r.set) << i;
    EXPECT_FLOAT_EQ(SIGM(K, 1), r.sigma) << i;
    EXPECT_FLOAT_EQ(REFS(K, 5, 1), r.lambda) << i;
    EXPECT_EQ(Code_ph(K, 1), 1) << i;
  }
  // d = 2: sin(theta)/lambda 0.25 and 1/sin^2(theta) = 4 (d/lambda)^2.
  EXPECT_FLOAT_EQ(REFS(Top(2), 4, 1), 0.25f);
  EXPECT_NEAR(REFS(Top(2), 3, 1), 4.0 * (2.0 / 1.01) * (2.0 / 1.01), 1e-4);
  // Observed: 111, 200 and 222 (the forbidden and the out-of-range ones are excluded).
  EXPECT_EQ(d.Nobserv, 3);
  EXPECT_EQ(d.Nobs_Fund, 3);
  EXPECT_FLOAT_EQ(d.SumF2, 190.0f);
  EXPECT_NEAR(d.SumF, 10.0 + std::sqrt(50.0) + std::sqrt(40.0), 1e-4);
  EXPECT_FLOAT_EQ(d.MeanVariance, 15.0f);
  EXPECT_FLOAT_EQ(d.SumF2w, 400.0f + 625.0f + 100.0f);
  EXPECT_TRUE(refl_test::Has_Line(
      lines, " -> Reflection: (   1   0   0) with intensity:       30.00(        3.00)  of set  1 is forbidden (excluded)"));
  EXPECT_TRUE(refl_test::Has_Line(
      lines, " -> Reflection: (   2   2   0) with intensity:       20.00(        2.00)  of set  1 is excluded"));
  EXPECT_TRUE(
      refl_test::Has_Line(lines, "    because it is outside then considered wavelength range. Observed Lambda = 3.50000"));
  EXPECT_TRUE(refl_test::Has_Line(lines, " -> Nobserv (I>n*sigma):      3 -> Total Number of reflections:          5"));
  EXPECT_TRUE(refl_test::Has_Line(lines, " -> SumF:        23.4 SumF2:       190.0 SumF2w:      1125.0"));
  EXPECT_TRUE(refl_test::Has_Line(lines, " => Conventional weight: w(H)=1.0/Variance(GobsH)"));

  // A second phase of the same pattern reads no file and gets an empty block.
  Job.Nph = 2;
  Phase(2) = Phase(1);
  Phase_Pattern(2, 1) = Phase_Pattern(1, 1);
  Phase_Pattern(2, 1).Integrated = {};
  refl_test::Open_Listing();
  Laue_Data::Read_Laue_Intensities(1, 2);
  refl_test::Listing();
  EXPECT_EQ(Phase_Pattern(2, 1).Integrated.Nobs_Phase, 0);
}

// Multiphase data: every observation is read into the block of the first phase, and each
// counts, and is compared, for the phase whose number it carries.  Phase 1 has 111 (100,
// sigma 5) and, from the second file, 220 (20, sigma 2); phase 2 has 200 (50, sigma 2) and 222
// (40, sigma 4).  With the calculated intensities 80, 25 (scale 1) and 30 x 2, 20 x 2:
// phase 1 chi = 20^2/25 + 5^2/4 = 22.25, RF2 = 100 * 25 / 120; phase 2 chi = 10^2/4 = 25,
// RF2 = 100 * 10 / 90.
TEST(LaueMultiphase, EachObservationCountsForItsOwnPhase) {
  Laue_Job();
  Job.Nph = 2;
  Phase(2) = Phase(1);
  Phase_Pattern(2, 1) = Phase_Pattern(1, 1);
  refl_test::Write_File(Pattern(1).Intensity_Files[0],
                        "Multiphase A\n"
                        " 1 1 1  100.0 5.0 0 2.3094011 0 0.0 1.21 0 0 1\n"
                        " 2 0 0   50.0 2.0 0 2.0       0 0.0 1.01 0 0 2\n"
                        " 2 2 2   40.0 4.0 0 1.1547005 0 0.0 0.80 0 0 2\n");
  refl_test::Write_File(Pattern(1).Intensity_Files[1], "Multiphase B\n 2 2 0  20.0 2.0 0 1.4142135 0 0.0 1.50 0 0 1\n");
  refl_test::Open_Listing();
  Laue_Data::Read_Laue_Intensities(1, 1);
  Laue_Data::Read_Laue_Intensities(1, 2);
  refl_test::Listing();
  const auto& d1 = Phase_Pattern(1, 1).Integrated;
  const auto& d2 = Phase_Pattern(2, 1).Integrated;
  EXPECT_EQ(d1.Nobs_Phase, 4);
  EXPECT_EQ(d2.Nobs_Phase, 0);
  EXPECT_EQ(d1.Nobserv, 2);
  EXPECT_EQ(d2.Nobserv, 2);
  EXPECT_FLOAT_EQ(d1.SumF2, 120.0f);
  EXPECT_FLOAT_EQ(d2.SumF2, 90.0f);
  EXPECT_NEAR(d1.SumF, 10.0 + std::sqrt(20.0), 1e-4);
  EXPECT_NEAR(d2.SumF, std::sqrt(50.0) + std::sqrt(40.0), 1e-4);
  EXPECT_FLOAT_EQ(d1.MeanVariance, 14.5f);
  EXPECT_FLOAT_EQ(d2.MeanVariance, 10.0f);

  const float ff[] = {80.0f, 30.0f, 20.0f, 25.0f};
  for (int i = 1; i <= 4; ++i) {
    FF(Top(i), 1) = ff[i - 1];
    CORR(Top(i), 1) = 1.0f;
  }
  for (int ph = 1; ph <= 2; ++ph) {
    auto& v = Phase_Pattern(ph, 1).Slots.Value;
    v[0] = v[1] = float(ph);  // Scale and the second file's Scale2
  }
  Laue.Npar_Phase.fill(0);
  Laue_Data::Write_Intensity_Rfactors(1, 1, 2, 1);
  Laue_Data::Write_Intensity_Rfactors(1, 2, 2, 1);
  EXPECT_NEAR(d1.Chi2_Int, 22.25 / 2.0, 1e-5);
  EXPECT_NEAR(Phase_Pattern(1, 1).R_Bragg, 100.0 * 25.0 / 120.0, 1e-4);
  EXPECT_NEAR(d2.Chi2_Int, 25.0 / 2.0, 1e-5);
  EXPECT_NEAR(Phase_Pattern(2, 1).R_Bragg, 100.0 * 10.0 / 90.0, 1e-4);
}

TEST(LaueReader, RefusesWhatItCannotHold) {
  struct Case {
    const char* what;
    void (*change)();
    const char* message;
  } cases[] = {
      {"no reflection", [] { refl_test::Write_File(Pattern(1).Intensity_Files[0], "t\n0 0 0 0 0 0 0 0 0 0 0 0 0\n");
                              Pattern(1).Laue_Sets = 1; }, "Zero reflections!!"},
      {"too many files", [] { Pattern(1).Laue_Sets = 25; }, "At most 24"},
      {"points below reflections", [] { MaxPOINT = 10; }, "raise MaxPOINT"},
  };
  for (const Case& c : cases) {
    Laue_Job();
    c.change();
    refl_test::Open_Listing();
    const auto screen = engine_test::Screen_Of_Failing_Child([] { Laue_Data::Read_Laue_Intensities(1, 1); });
    refl_test::Listing();
    bool found = false;
    for (const auto& l : screen) found = found || l.find(c.message) != std::string::npos;
    EXPECT_TRUE(found) << c.what << ": " << (screen.empty() ? std::string() : screen.back());
  }
}

TEST(LaueWavelengths, TiesAndHistogram) {
  engine_test::In_Scratch_Directory here;
  Laue_Job();
  refl_test::Open_Listing();
  Laue_Data::Read_Laue_Intensities(1, 1);
  engine_test::Screen_Capture screen;
  Laue_Data::Assign_Laue_Wavelengths();
  refl_test::Listing();
  const int nref = Laue.Nref_Laue[0];
  ASSERT_GT(nref, 4);
  // 111, 200, 220 and 222 are tied to their list entries; the forbidden 100 is not.
  for (int i : {1, 2, 4, 5}) {
    const int j = int(KR(Top(i), 1));
    ASSERT_GT(j, 0) << i;
    const auto f = Reflection_Input::Decode_Irefs(IREFS(Top(i), 1));
    const auto& h = Laue.Laue_Hkl[Laue.At(j, 1)];
    EXPECT_EQ(h[0] * h[0] + h[1] * h[1] + h[2] * h[2], f.h * f.h + f.k * f.k + f.l * f.l) << i;
    EXPECT_TRUE(Laue.Laue_Active[Laue.At(j, 1)]);
  }
  EXPECT_EQ(KR(Top(3), 1), 0);
  const auto s = screen.lines();
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0], " => Unasigned    reflections:     1");
  EXPECT_EQ(s[1], " => Asigned      reflections:     4");
  EXPECT_EQ(s[2], platform::Format("(A,I5)", " => Non measured reflections: ", nref - 4));
  // Bins start at 0.8 + (i - 1) 2.2/99: 1.21 in bin 19, 1.01 in 10, 1.51 in 32, 0.8 (the
  // lowest wavelength) in bin 1 and 3.5 (beyond the highest) in bin 100.
  const auto hist = engine_test::File_Lines(test_scratch::Path("exp_wavelength_histogram.dat"));
  ASSERT_EQ(hist.size(), 11u);
  EXPECT_EQ(hist[0], "     0.80000     0.02222     3.00000  !  Histogram of observed wavelengths");
  EXPECT_EQ(hist[1], "       1       0       0       0       0       0       0       0       0       1");
  EXPECT_EQ(hist[2], "       0       0       0       0       0       0       0       0       1       0");
  EXPECT_EQ(hist[4], "       0       1       0       0       0       0       0       0       0       0");
  EXPECT_EQ(hist[10], "       0       0       0       0       0       0       0       0       0       1");
  EXPECT_EQ(Laue.Histogram_Counts[9] + Laue.Histogram_Counts[18] + Laue.Histogram_Counts[31], 3);
}

// Without multiphase every observation belongs to the phase whose block holds it: the same
// ties.  A pattern that is not a Laue pattern leaves the histogram file as it is.
TEST(LaueWavelengths, TiesWithoutMultiphase) {
  engine_test::In_Scratch_Directory here;
  Laue_Job();
  Pattern(1).Multiphase_Sxtal = false;
  refl_test::Open_Listing();
  Laue_Data::Read_Laue_Intensities(1, 1);
  engine_test::Screen_Capture screen;
  Laue_Data::Assign_Laue_Wavelengths();
  refl_test::Listing();
  for (int i : {1, 2, 4, 5}) EXPECT_GT(KR(Top(i), 1), 0) << i;
  const auto s = screen.lines();
  ASSERT_GE(s.size(), 2u);
  EXPECT_EQ(s[1], " => Asigned      reflections:     4");
  const auto before = engine_test::File_Lines(test_scratch::Path("exp_wavelength_histogram.dat"));
  Pattern(1).Uni = 0;
  Pattern(1).Lambda_min = 5.0f;
  Laue_Data::Write_Wavelength_Histogram(1);
  EXPECT_EQ(engine_test::File_Lines(test_scratch::Path("exp_wavelength_histogram.dat")), before);
}

TEST(LaueCorrections, FluxEfficiencyAndExtinction) {
  refl_test::New_Job(1, 1, 20, 40);
  auto& pt = Pattern(1);
  pt.Uni = 10;
  pt.Lambda_min = 1.0f;
  pt.Lambda_max = 3.0f;
  pt.Lambda_norm = 1.5f;
  Laue.Laue_Obs_Flux.assign(4, 1.0f);
  Laue.Laue_Obs_Eff.assign(4, 1.0f);
  Laue.Laue_Obs_Ext.assign(4, 1.0f);
  Laue.Laue_Obs_Hkl.assign(4, {0, 0, 0});
  Job.N_Refined_Par = 3;
  const int i = 20;
  REFS(i, 3, 1) = 2.0f;
  BETI(i, 1) = 60.0f;
  const std::array<float, 3> H{1, 2, 0};
  auto run = [&](float lambda, float s = 0.2f, float F2 = 100.0f) {
    for (int q = 1; q <= 3; ++q) DERIV(q) = 0.0f;
    Laue_Data::Laue_Extinction_Correction(1, i, 1, H, s, lambda, F2, 1);
    return CORR(i, 1);
  };
  // Chebyshev flux c1 = 0.3, c2 = -0.2: 1 at Lambda_norm with zero derivatives; E = 1/cos 60.
  pt.Inc_Spect = 1;
  pt.Global.Value[40] = 0.3f;
  pt.Global.Value[41] = -0.2f;
  pt.Global.Lcode[40] = 1;
  EXPECT_NEAR(run(1.5f), 2.0 * 2.0, 1e-5);
  EXPECT_NEAR(Laue.Laue_Obs_Flux[0], 1.0, 1e-6);
  EXPECT_NEAR(DERIV(1), 0.0, 1e-6);
  EXPECT_EQ(Laue.Laue_Obs_Hkl[0], (std::array<int, 3>{1, 2, 0}));
  // At lambda = 2: x = 0, x0 = -0.5; d1 = 0.5, d2 = -1 - (-0.5) = -0.5; F = exp(-(0.15 + 0.1)).
  EXPECT_NEAR(run(2.0f), 4.0 * std::exp(-0.25), 1e-5);
  EXPECT_NEAR(DERIV(1), -0.5, 1e-5);
  // c1 = 0 ends the series: F = 1 whatever follows.
  pt.Global.Value[40] = 0.0f;
  EXPECT_NEAR(run(2.0f), 4.0, 1e-5);

  // Refinable histogram of three points: linear, with d ln F / dY_j = (1 - t)/F, t/F.
  pt.Inc_Spect = 3;
  pt.Background_Positions[0] = 1.0f;
  pt.Background_Positions[1] = 2.0f;
  pt.Background_Positions[2] = 3.0f;
  for (int k = 0; k < 3; ++k) pt.Global.Value[std::size_t(40 + k)] = 1.0f + float(k);
  pt.Global.Lcode[40] = 0;
  pt.Global.Lcode[41] = 2;
  pt.Global.Lcode[42] = 3;
  EXPECT_NEAR(run(2.25f), 4.0 * 2.25, 1e-5);
  EXPECT_NEAR(DERIV(2), 0.75 / 2.25, 1e-6);
  EXPECT_NEAR(DERIV(3), 0.25 / 2.25, 1e-6);
  // Its last point takes the last interval.
  EXPECT_NEAR(run(3.0f), 4.0 * 3.0, 1e-5);

  // Isotropic extinction: y = (1 + x A)^-1/2, A = 0.001 F2 lambda^3 / sin 2theta; with the
  // three models off the correction is y alone, and its derivative that of ln y.
  pt.Inc_Spect = 0;
  pt.Det_Eff = 2;
  pt.Abs_Model = 0;
  auto& pp = Phase_Pattern(1, 1);
  Phase(1).Ext_Model = 1;
  pp.Slots.Value[12] = 0.5f;
  pp.Slots.Lcode[12] = 1;
  const double A = 0.001 * 100.0 * 8.0 / std::sin(2.0 * std::asin(0.4));
  EXPECT_NEAR(run(2.0f), 2.0 / std::sqrt(1.0 + 0.5 * A), 1e-5);  // Det_Eff 2 keeps the fixed factor, E = 1
  EXPECT_NEAR(DERIV(1), -0.5 * A / (1.0 + 0.5 * A), 1e-5);
  // Anisotropic model with |s lambda| > 1: only the fixed factor, and the warning.
  Phase(1).Ext_Model = 4;
  pt.Det_Eff = 1;
  EXPECT_NEAR(run(3.0f, 0.5f), 2.0, 1e-6);
  EXPECT_TRUE(Job.Ext_Warning_Flag);
  EXPECT_EQ(Job.Ext_Warning_Text,
            " ----> WARNING!: Extinction correction fixed to 1.0 for reflection:     1.00    2.00    0.00  Check cell parameters !!!");
}

// With EFF_MOMENT, a satellite of a phase whose vectors were given as k alone (Nvk negative,
// doubled at the read to count -k) is multiplied by the number of vectors; nothing else is.
TEST(LaueCorrections, SatelliteMultiplicityOfVectorsGivenAsKAlone) {
  refl_test::New_Job(1, 1, 20, 40);
  Pattern(1).Uni = 10;
  auto& ph = Phase(1);
  ph.Nvk = 4;
  const std::array<float, 3> H{1.5f, 0.0f, 0.0f};
  struct Case {
    const char* flag;
    bool eff_moment;
    int ivk;
    float corr;
  } cases[] = {{"Y", true, 1, 4.0f}, {"Y", true, 0, 1.0f}, {"N", true, 1, 1.0f}, {"Y", false, 1, 1.0f}};
  for (const Case& c : cases) {
    ph.Minus_K_Flag = c.flag;
    ph.Eff_Moment = c.eff_moment;
    IHKL(20, 1) = c.ivk;
    Laue_Data::Laue_Extinction_Correction(1, 20, 1, H, 0.2f, 1.0f, 10.0f, 0);
    EXPECT_FLOAT_EQ(CORR(20, 1), c.corr) << c.flag << c.eff_moment << c.ivk;
  }
}

// Three observations in reading order: a member (-1) and the 100 that closes its group, then
// a single 50; F^2 20, 25, 30 at scale 2 and correction 1, sigma 5.  Ical 40 + 50 = 90 against
// 100 (D = 10, r = 2) and 60 against 50 (D = -10, r = -2): chi = 8, SumF2w = 500,
// RF2w = 100 sqrt(8/500), RF2 = 100 * 20/150, RF = 100 (|10 - sqrt 90| + |sqrt 50 - sqrt 60|)
// / (10 + sqrt 50), Chi2 = 8 / 2.
TEST(LaueRfactors, GroupWorkedByHand) {
  engine_test::In_Scratch_Directory here;
  refl_test::New_Job(1, 1, 10, 20);
  Run_IO::Job_Code = "laue";
  Run_IO::Pattern_Suffix = "";
  auto& pt = Pattern(1);
  pt.Uni = 10;
  pt.Prf = 3;
  pt.Iwg = 0;
  auto& pp = Phase_Pattern(1, 1);
  pp.Irf = 4;
  pp.RMu = {1.0f, 1.0f, 0.0f};
  pp.Slots.Value[0] = 2.0f;
  auto& d = pp.Integrated;
  d.Nobs_Phase = 3;
  d.Nobserv = 2;
  d.SumF2 = 150.0f;
  d.SumF = 10.0f + std::sqrt(50.0f);
  const float fobs[] = {-1.0f, 100.0f, 50.0f}, ff[] = {20.0f, 25.0f, 30.0f}, stl[] = {0.3f, 0.2f, 0.1f};
  const int hkl[3][3] = {{1, 0, 0}, {1, 1, 1}, {2, 0, 0}};
  for (int i = 1; i <= 3; ++i) {
    const int K = Top(i);
    IREFS(K, 1) = Reflection_Input::Pack_Irefs(hkl[i - 1][0], hkl[i - 1][1], hkl[i - 1][2], 1, 1);
    ICOD(K, 1) = 1;
    IWW(K, 1) = 1;
    FOBS(K, 1) = fobs[i - 1];
    SIGM(K, 1) = 5.0f;
    FF(K, 1) = ff[i - 1];
    CORR(K, 1) = 1.0f;
    REFS(K, 4, 1) = stl[i - 1];
    REFS(K, 5, 1) = 1.0f;
  }
  Laue.Npar_Phase[0] = 0;
  Laue.Nobs_Laue = 2;
  Laue.Laue_Obs_Lambda = {2.0f, 1.5f};
  Laue.Laue_Obs_Flux = {0.5f, 0.25f};
  Laue.Laue_Obs_Abs = {1.0f, 1.0f};
  Laue.Laue_Obs_Eff = {1.0f, 1.0f};
  Laue.Laue_Obs_Ext = {1.0f, 0.9f};
  Laue.Laue_Obs_Hkl = {{1, 1, 1}, {2, 0, 0}};
  Laue_Data::Write_Intensity_Rfactors(1, 1, 2, 1);
  EXPECT_NEAR(d.Chi2_Int, 4.0, 1e-5);
  EXPECT_NEAR(d.SumF2w, 500.0, 1e-3);
  EXPECT_NEAR(pp.R_Bragg, 100.0 * 20.0 / 150.0, 1e-4);

  // The final call with the .out listing and .sum open (and the Fourier unit on request).
  auto final_call = [](bool fourier) {
    const auto wr = platform::Open_Options{platform::File_Status::Replace, platform::File_Action::Write};
    if (fourier) platform::Open_Unit(9, test_scratch::Path("laue.fou"), wr);
    refl_test::Open_Listing();
    platform::Open_Unit(8, test_scratch::Path("job.sum"), wr);
    Laue_Data::Write_Intensity_Rfactors(1, 1, 1, 1);
    platform::Close_Unit(8);
    if (fourier) platform::Close_Unit(9);
    return refl_test::Listing();
  };
  const auto out = final_call(false);
  const auto sum = engine_test::File_Lines(test_scratch::Path("job.sum"));
  EXPECT_TRUE(refl_test::Has_Line(out, "   1   0   0   0     1                   40.0000        0.0000                   1.00000"
                                       "            0.30000       1.00000  "));
  EXPECT_TRUE(refl_test::Has_Line(out, "   1   1   1   0     1     100.0000      50.0000        0.0000        2.0000     1.00000"
                                       "            0.20000       1.00000"));
  EXPECT_TRUE(refl_test::Has_Line(out, " =>    RF2 -factor :   13.3    "));
  EXPECT_TRUE(refl_test::Has_Line(sum, " =>    RF2w-factor :   12.6    "));
  EXPECT_TRUE(refl_test::Has_Line(sum, " =>    Chi2(Intens):   4.00    "));
  EXPECT_TRUE(refl_test::Has_Line(sum, "     R-Factors and Chi2 for Integrated Intensity Pattern #  1"));
  const double rf = 100.0 * (std::abs(10.0 - std::sqrt(90.0)) + std::abs(std::sqrt(50.0) - std::sqrt(60.0))) / (10.0 + std::sqrt(50.0));
  EXPECT_NEAR(rf, 6.96, 0.01);

  // The .prf listing in ascending sin(theta)/lambda, the badly fitted pair, the corrections
  // in ascending wavelength.
  const auto prf = engine_test::File_Lines(test_scratch::Path("laue.prf"));
  ASSERT_EQ(prf.size(), 4u);
  EXPECT_EQ(prf[2], "     0.10000       50.00       60.00        5.00       -2.00   2   0   0    0  ");
  EXPECT_EQ(prf[3], "     0.20000      100.00       90.00        5.00        2.00   1   1   1    0  ");
  const auto bad = engine_test::File_Lines(test_scratch::Path("laue_bad_refl.hkl"));
  ASSERT_EQ(bad.size(), 7u);
  EXPECT_EQ(bad[2], "  => PCR-file:laue.pcr");
  EXPECT_EQ(bad[5], "   1   1   1   0     1     100.0000      90.0000        2.0000");
  const auto corr = engine_test::File_Lines(test_scratch::Path("correction_file.inf"));
  ASSERT_EQ(corr.size(), 3u);
  EXPECT_EQ(corr[1], "   2   0   0     1.50000     0.25000     1.00000     1.00000     0.90000");
  EXPECT_EQ(corr[2], "   1   1   1     2.00000     0.50000     1.00000     1.00000     1.00000");

  // Fourier lines (code 1) for every member of a group with a = sqrt(Iobs/G), e = a sigma /
  // (2 Iobs) and sigma(F) = max(0.001 Fo, e / (scale CORR)).
  Job.Cry = 1;
  Job.Fou[0] = 1;
  final_call(true);
  const auto fou = engine_test::File_Lines(test_scratch::Path("laue.fou"));
  ASSERT_EQ(fou.size(), 4u);
  EXPECT_EQ(fou[0].substr(0, 15), " Phase No.:   1");
  EXPECT_EQ(fou[1], "    1    0    0    4.4721    0.0000    4.7140    0.0132");
  EXPECT_EQ(fou[2], "    1    1    1    5.0000    0.0000    5.2705    0.0132");
  EXPECT_EQ(fou[3], "    2    0    0    5.4772    0.0000    5.0000    0.0228");

  // Flipping ratios write no Fourier line (only the phase's head), and a phase with as many
  // refined parameters as observations reports its chi-square as 0.
  pp.Integrated.Itypdata = 2;
  Laue.Npar_Phase[0] = 2;
  final_call(true);
  EXPECT_EQ(engine_test::File_Lines(test_scratch::Path("laue.fou")).size(), 1u);
  EXPECT_EQ(d.Chi2_Int, 0.0f);
  pp.Integrated.Itypdata = 0;

  // A simulation observes what it calculates and lists no badly fitted reflection.
  Job.Cry = 4;
  Job.Fou[0] = 0;
  platform::Delete_File(test_scratch::Path("laue_bad_refl.hkl"));
  final_call(false);
  EXPECT_FLOAT_EQ(FOBS(Top(2), 1), 50.0f);
  EXPECT_FLOAT_EQ(FOBS(Top(3), 1), 60.0f);
  EXPECT_FALSE(platform::File_Exists(test_scratch::Path("laue_bad_refl.hkl")));
}

}  // namespace laue_data_test
