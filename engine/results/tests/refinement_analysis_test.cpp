// The refinement analysis of a powder pattern: a whole block of a hand-built single-phase
// pattern against the lines worked by hand, the effective numbers of reflections in the
// overlap cases, the excluded margin, shared parameters, the rating table, the warnings, the
// .rpa records and the expected Rp of counting noise.
#include "engine/least_squares/Reliability_Factors.h"
#include "engine/least_squares/tests/test_support.h"
#include "engine/results/Refinement_Analysis.h"

#include "engine/dimensions/Irefs_Code.h"

#include <cmath>
#include <sstream>

namespace refinement_analysis_test {

namespace {

using namespace Run_Dimensions;
using namespace Engine_State;
namespace RA = Refinement_Analysis;
using lsq_test::Has;
using lsq_test::Has_Part;
using lsq_test::Lines;

class Refinement_Analysis : public lsq_test::Job_Test {
 protected:
  void SetUp() override {
    Job_Test::SetUp();
    MaxPOINT = 4000;
    MaxREFLX = 20;
    MaxPARAM = 10;
    Allocate_Arrays();
    auto& pt = Pattern(1);
    pt.Uni = 0;
    pt.Lambda1 = 1.5406f;
    pt.Constant_Step = 1;
    pt.Thmin = 10.0f;
    pt.Step = 0.1f;
    pt.NPTS = 40;
    for (int i = 1; i <= pt.NPTS; ++i) TXV(i, 1) = 10.0f + 0.1f * float(i - 1);
    for (int k = 1; k <= 2; ++k) {
      Phase_Pattern(k, 1).Phase_Contrib = 1;
      Phase(k).Nsym = 4;
      Phase_Pattern(k, 1).Phase_Cell_Volume = 100.0f;
    }
    auto& st = Reliability_Factors::Pattern_Statistics[1];
    st = Reliability_Factors::Pattern_Statistics_Record{};
    st.Sum_Yobs = 1000.0f;
    st.Sum_Ynet = 800.0f;
    st.Rp = 10.0f;
    st.Rp_Conv = 12.0f;
    st.Chi2_B = 3.5f;
    st.N_Bragg_Points = 30;
    st.Sum_W_Diff2_B = 75.0f;
    st.SCOR = 1.5f;
    Job.Rpa = 0;
  }

  // Reflection r: phase, stored position, width and wavelength; the point of its position
  // then lists reflections first..last as its contributors.
  static void Reflection(int r, int phase, float x, float H, int wavelength = 1) {
    REFS(r, 1, 1) = H;
    REFS(r, 2, 1) = x;
    REFS(r, 4, 1) = 2.0f;
    IREFS(r, 1) = Reflection_Input::Pack_Irefs(1, 0, 0, wavelength, phase);
    ++Phase_Pattern(phase, 1).NREF;
  }
  static void Contributors(float x, int first, int last) {
    const int j = int((x - 10.0f) / 0.1f + 1.5f);
    KR(j, 1) = std::int64_t(first) + std::int64_t(MaxREFLX) * last;
  }

  // The listings emptied for another run of the analysis.
  static void Fresh_Listing() {
    const platform::Open_Options w{platform::File_Status::Replace, platform::File_Action::Write};
    for (int u : {2, 7, 8}) platform::Open_Unit(u, Path(u), w);
  }

  RA::Phase_Values chi2_{}, bragg_{}, rf_{}, sums_{};
  void Run(int nph, int n_refined) { RA::Write_Refinement_Analysis(1, nph, n_refined, chi2_, bragg_, rf_, sums_); }

  // The three values of the line that starts with head, read as numbers.
  static std::vector<float> Numbers_After(const Lines& lines, const std::string& head) {
    for (const auto& l : lines)
      if (l.rfind(head, 0) == 0) {
        std::vector<float> v;
        std::istringstream in(l.substr(head.size()));
        for (float x; in >> x;) v.push_back(x);
        return v;
      }
    return {};
  }
};

// One phase, three reflections more than a width apart; refined: the zero (global), the scale
// (profile class) and one coordinate (intensity class).
TEST_F(Refinement_Analysis, SinglePhaseBlockAsWorkedByHand) {
  for (int r = 1; r <= 3; ++r) {
    Reflection(r, 1, 10.0f + float(r), 0.1f);
    Contributors(10.0f + float(r), r, r);
  }
  Pattern(1).Global.Lcode[0] = 1;
  Phase_Pattern(1, 1).Slots.Lcode[0] = 2;
  Phase(1).Nat = 1;
  Atom(1).Slots.Lcode[0] = 3;
  chi2_[0] = 6.0f;
  bragg_[0] = 4.0f;
  rf_[0] = 3.0f;
  sums_[0] = 500.0f;
  Job.Rpa = 1;
  Run(1, 3);
  EXPECT_FLOAT_EQ(sums_[0], 1.0f);  // the phase's fraction
  EXPECT_EQ(Read(8), lsq_test::File_Lines(std::string(TESTDATA_DIR) + "/analysis_single_phase.sum"));
  EXPECT_EQ(Read(2), lsq_test::File_Lines(std::string(TESTDATA_DIR) + "/analysis_single_phase.rpa"));
}

TEST_F(Refinement_Analysis, EffectiveNumbersOfOverlappingReflections) {
  // Two reflections of phase 1 at one position count as one; a second-wavelength line beside
  // them is neither counted nor a neighbour; a lone reflection counts as one.
  Reflection(1, 1, 11.0f, 0.1f);
  Reflection(2, 1, 11.0f, 0.1f);
  Reflection(3, 1, 11.0f, 0.1f, 2);
  Contributors(11.0f, 1, 3);
  Reflection(4, 1, 12.0f, 0.1f);
  Contributors(12.0f, 4, 4);
  sums_[0] = 1.0f;
  Run(1, 0);
  const Lines sum = Read(8);
  EXPECT_TRUE(Has(sum, " => Total number of \"independent\" reflections:      3"));
  for (const char* level : {"1.00", "0.50", "0.25"})
    EXPECT_TRUE(Has(sum, std::string("                      at level p=") + level + "  :   2.0")) << level;
  // Nint = 0: the ratios and the degrees of freedom divide by 1.
  EXPECT_EQ(Numbers_After(sum, "      Ratio ( Optimistic view,p=0.25): "), std::vector<float>{2.0f});
  EXPECT_EQ(Numbers_After(sum, "    Phase:  1 Degrees of freedom for p=1, 1/2, 1/4: "), (std::vector<float>{2, 2, 2}));
}

TEST_F(Refinement_Analysis, TwoPhasesOfHalfTheIntensityAtOnePosition) {
  Reflection(1, 1, 11.0f, 0.1f);
  Reflection(2, 2, 11.0f, 0.1f);
  Contributors(11.0f, 1, 2);
  sums_ = {300.0f, 300.0f};
  Run(2, 0);
  EXPECT_FLOAT_EQ(sums_[0], 0.5f);
  EXPECT_FLOAT_EQ(sums_[1], 0.5f);
  const Lines sum = Read(8);
  EXPECT_TRUE(Has(sum, "                      at level p=1.00  :   1.0"));
  // Each reflection adds 0.5 / max(0.5, 1) to the effective number of its phase.
  EXPECT_TRUE(Has(sum, "     1   50.00       0       0       1    0.50    0.50    0.50"));
  EXPECT_TRUE(Has(sum, "     2   50.00       0       0       1    0.50    0.50    0.50"));
}

TEST_F(Refinement_Analysis, ExcludedMarginOnlyWithDummyThree) {
  // A reflection 0.05 below a region, width 0.1 with 8 widths of window: left out only when
  // the margin of Wdt x H applies.
  Pattern(1).Nex = 1;
  Pattern(1).Excluded_Regions[0] = {12.05f, 12.5f};
  Reflection(1, 1, 11.0f, 0.1f);
  Contributors(11.0f, 1, 1);
  Reflection(2, 1, 12.0f, 0.1f);
  Contributors(12.0f, 2, 2);
  sums_[0] = 1.0f;
  for (const auto& [dum, count] : {std::pair{0, "     2"}, std::pair{3, "     1"}}) {
    Job.Dum = dum;
    Phase_Pattern(1, 1).NREF = 2;
    Fresh_Listing();
    Run(1, 0);
    EXPECT_TRUE(Has(Read(8), std::string(" => Total number of \"independent\" reflections: ") + count)) << dum;
  }
}

TEST_F(Refinement_Analysis, SharedParametersAndTheDistinctKindWarning) {
  Reflection(1, 1, 11.0f, 0.1f);
  Contributors(11.0f, 1, 1);
  sums_[0] = 1.0f;
  auto& g = Pattern(1).Global.Lcode;
  g[0] = g[1] = 1;                        // two global slots
  g[2] = 2;                               // a global slot ...
  Phase_Pattern(1, 1).Slots.Lcode[0] = 2;  // ... and the scale
  Phase_Pattern(1, 1).Slots.Lcode[11] = 3;  // preferred orientation: intensity class
  Pattern(1).Job = 1;
  Run(1, 3);
  const Lines sum = Read(8);
  EXPECT_TRUE(Has(sum, "  -> The parameter:    1 appears   2 times"));
  EXPECT_TRUE(Has(sum, "  -> The parameter:    2 appears   2 times"));
  EXPECT_TRUE(Has(sum, "  -> The number of correlated parameters is :   2"));
  EXPECT_FALSE(Has_Part(sum, "Parameter:    1 -> correlation"));
  EXPECT_TRUE(Has(sum, " => WARNING!!!  Parameter:    2 -> correlation of distinct kind"));
  EXPECT_TRUE(Has(sum, "  Are you really dealing with a preferred orientation problem?"));
  EXPECT_TRUE(Has(sum, " =>             Number of global  refined parameters:      2"));
  EXPECT_TRUE(Has(sum, "    Number of intensity-affecting refined parameters:      1"));
  EXPECT_TRUE(Has(sum, " => Please, check carefully what are you doing!"));
  EXPECT_FALSE(Has_Part(sum, "Your refinement"));
}

TEST_F(Refinement_Analysis, RatingTable) {
  struct Case {
    float rw, chi2;
    RA::Rating rating;
  };
  for (const Case& c : {Case{4.9f, 3.1f, RA::Rating::Rather_Good}, Case{4.9f, 2.9f, RA::Rating::Very_Good},
                        Case{4.9f, 3.0f, RA::Rating::Improvable}, Case{5.0f, 1.0f, RA::Rating::Improvable},
                        Case{7.9f, 9.0f, RA::Rating::Improvable}, Case{8.0f, 2.9f, RA::Rating::Statistic},
                        Case{14.9f, 3.0f, RA::Rating::Model}, Case{15.0f, 1.0f, RA::Rating::Model}})
    EXPECT_EQ(RA::Rate_Refinement(c.rw, c.chi2), c.rating) << c.rw << " " << c.chi2;
}

TEST_F(Refinement_Analysis, WarningsAndRatingLines) {
  // Enough resolved reflections for the eclectic ratio, so only chi2 and Rw speak.
  for (int r = 1; r <= 5; ++r) {
    Reflection(r, 1, 10.0f + 0.5f * float(r), 0.1f);
    Contributors(10.0f + 0.5f * float(r), r, r);
  }
  struct Case {
    float chi2, rw;
    std::vector<std::string> present, absent;
  };
  const std::string too_high = "  Reduced Chi-square  TOO HIGH, the model is probably good but";
  for (const Case& c :
       {Case{10.0f, 4.0f, {" => Your refinement seems to be rather good!"}, {too_high}},
        Case{0.5f, 4.0f, {"  Reduced Chi-square  TOO LOW, probably the standard deviations"},
             {" => Your refinement seems to be very good!"}},
        Case{12.0f, 6.0f, {too_high, "  Try to improve the peak shape model!"}, {"Your"}},
        Case{12.0f, 9.0f, {"  Reduced Chi-square and average R-Bragg are TOO HIGH"}, {too_high}},
        Case{2.0f, 9.0f, {" => Chi-square is LOW but the HIGH R-Bragg factor can be due to"}, {}}}) {
    Reliability_Factors::Pattern_Statistics[1].Chi2_B = c.chi2;
    sums_[0] = 1.0f;
    bragg_[0] = c.rw;
    Phase_Pattern(1, 1).NREF = 5;
    Fresh_Listing();
    Run(1, 0);
    const Lines sum = Read(8);
    for (const auto& l : c.present) EXPECT_TRUE(Has(sum, l)) << c.chi2 << " " << c.rw << ": " << l;
    for (const auto& l : c.absent) EXPECT_FALSE(Has_Part(sum, l)) << c.chi2 << " " << c.rw << ": " << l;
  }
}

TEST_F(Refinement_Analysis, NoRpaRecordsWithoutTheSwitch) {
  Reflection(1, 1, 11.0f, 0.1f);
  Contributors(11.0f, 1, 1);
  sums_[0] = 1.0f;
  Run(1, 0);
  EXPECT_TRUE(Read(2).empty());
  EXPECT_FALSE(Read(8).empty());
}

TEST_F(Refinement_Analysis, ExpectedRpIsThatOfCountingNoise) {
  // 4000 points of 10000 counts with their Poisson variance, counted through the all-points
  // flag: the mean |Y - n| of Poisson draws is close to sqrt(2 Y / pi).
  auto& pt = Pattern(1);
  pt.NPTS = 4000;
  pt.All_Points_Flag = true;
  for (int i = 1; i <= pt.NPTS; ++i) {
    TXV(i, 1) = 10.0f + 0.01f * float(i - 1);
    Y(i, 1) = 10000.0f;
    VAR(i, 1) = 10000.0f;
    YC(i, 1) = i <= 1000 ? 9990.0f : 10000.0f;
  }
  auto& st = Reliability_Factors::Pattern_Statistics[1];
  st.Sum_Yobs = 4000.0f * 10000.0f;
  st.Sum_Ynet = st.Sum_Yobs;
  Run(1, 0);
  const Lines sum = Read(8);
  const auto rp = Numbers_After(sum, "  Expected Rp (background uncorrected): ");
  ASSERT_FALSE(rp.empty());
  const float expected = 100.0f * std::sqrt(2.0f * 10000.0f / 3.14159265f) / 10000.0f;
  EXPECT_NEAR(rp[0], expected, 0.05f * expected);
  // The first quarter holds the only residuals.
  EXPECT_TRUE(Has(sum, " => Sum(Yiobs-Yical):    10000.00       0.00       0.00       0.00 <- Four regions"));
}

}  // namespace

}  // namespace refinement_analysis_test
