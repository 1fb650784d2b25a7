// The end of a run: the .new rule of the control-file save with its messages and a target
// that cannot be created, the matrix and correlation listings, weight fractions worked by
// hand, the Bragg block with its BRAG records and the .seq record set, the .bac files of Ppl 2,
// 3 and 4, the noisy .sim pattern, the monitor rescaling, the exchange-file names, and the
// order of the outputs of a refined job.
#include "engine/results/End_Of_Run.h"

#include "engine/least_squares/Reliability_Factors.h"
#include "engine/exchange/Viewer_Files.h"
#include "engine/results/tests/cycle_job_support.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

namespace end_of_run_test {

namespace {

using namespace Run_Dimensions;
using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using setup_test::File_Lines;
using setup_test::Has_Line;
using setup_test::Lines;

class EndOfRun : public testing::Test {
 protected:
  void TearDown() override {
    Run_IO::Screen_Unit = 6;
    for (int u : {1, 2, 7, 8, 60}) platform::Close_Unit(u);
    Run_IO::Sequential_Run = 0;
    End_Of_Run::Noise_Seed = {0, 0};
  }
  // The screen lines of `stage`.
  static Lines Screen(const std::function<void()>& stage) {
    platform::Open_Unit(60, "screen.txt", {platform::File_Status::Replace, platform::File_Action::Write});
    Run_IO::Screen_Unit = 60;
    stage();
    Run_IO::Screen_Unit = 6;
    platform::Close_Unit(60);
    return File_Lines("screen.txt");
  }
  static void Open_Listings() {
    const platform::Open_Options w{platform::File_Status::Replace, platform::File_Action::Write};
    platform::Open_Unit(7, "job.out", w);
    platform::Open_Unit(8, "job.sum", w);
    platform::Open_Unit(2, "job.rpa", w);
  }
  static Lines Closed(int unit, const std::string& file) {
    platform::Close_Unit(unit);
    return File_Lines(file);
  }
  setup_test::Scratch_Working_Directory cwd_;
};

bool Contains(const Lines& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// ---------------------------------------------------------------------------------------
// Control file
// ---------------------------------------------------------------------------------------

TEST_F(EndOfRun, NewFileRule) {
  setup_test::Fresh_Job(1);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    float initial, final_chi2;
    int cry, pcr, sequential;
    bool all_refined, to_new;
  };
  const std::vector<Case> cases{
      {"exactly 1.2 times", 1.0f, 1.2f, 0, 1, 0, true, true},
      {"just better", 1.0f, 1.19f, 0, 1, 0, true, false},
      {"final NaN", 1.0f, nan, 0, 1, 0, true, true},
      {"initial NaN", nan, 1.0f, 0, 1, 0, true, true},
      {"sequential", 1.0f, 5.0f, 0, 1, 1, true, false},
      {"annealing", 1.0f, 5.0f, 3, 1, 0, true, false},
      {"Monte-Carlo", 1.0f, 5.0f, -2, 1, 0, true, false},
      {"integrated data", 1.0f, 5.0f, 1, 1, 0, true, true},
      {"simulated pattern", 1.0f, 5.0f, 0, 1, 0, false, false},
      {"Pcr 2 already", 1.0f, 5.0f, 0, 2, 0, true, false},
  };
  for (const auto& c : cases) {
    Job.Cry = c.cry;
    Job.Pcr = c.pcr;
    Run_IO::Sequential_Run = c.sequential;
    End_Of_Run::All_Refined = c.all_refined;
    EXPECT_EQ(End_Of_Run::New_File_Rule(c.initial, c.final_chi2), c.to_new) << c.name;
  }
}

// A refined job loaded from job.pcr, saved by the rule: in place, to .new with the warning,
// not at all for Pcr 0, and a .new that cannot be created reported with its name.
TEST_F(EndOfRun, SaveControlFile) {
  using namespace cycle_test;
  Model m;
  m.code = {{"Scale", 1}};
  Write_Data(std::vector<double>(401, 100.0));
  Load(m);
  const Lines original = File_Lines("job.pcr");
  const std::vector<std::string> warning{
      " =>  W A R N I N G! ",
      " =>  Current parameters not saved to the current PCR file: final(Chi2) > 1.2*initial(Chi2) ",
      " =>  Current parameters are saved in a file of extension NEW "};
  auto save = [&](int pcr, float initial, float final_chi2) {
    Job.Pcr = pcr;
    Control_File::Initial_Global_Chi2 = initial;
    Job.Global_Chi2_Bragg = final_chi2;
    End_Of_Run::All_Refined = true;
    return Screen([] { End_Of_Run::Save_Control_File(); });
  };
  auto trimmed = [](Lines l) {
    for (auto& s : l) s.erase(s.find_last_not_of(' ') + 1);
    return l;
  };

  // Worse by exactly 1.2: to job.new, with the three lines; the control file untouched.
  Lines screen = save(1, 2.0f, 2.4f);
  EXPECT_EQ(trimmed(screen), trimmed(warning));
  EXPECT_EQ(Job.Pcr, 2);
  EXPECT_TRUE(std::filesystem::exists("job.new"));
  EXPECT_EQ(File_Lines("job.pcr"), original);
  EXPECT_TRUE(Contains(File_Lines("job.new"), "! Current global Chi2 (Bragg contrib.) =      2.400"));
  std::filesystem::remove("job.new");

  // Better: the control file itself is rewritten, silently, and carries the new chi2.
  screen = save(1, 2.0f, 1.5f);
  EXPECT_TRUE(screen.empty());
  EXPECT_FALSE(std::filesystem::exists("job.new"));
  EXPECT_TRUE(Contains(File_Lines("job.pcr"), "! Current global Chi2 (Bragg contrib.) =      1.500"));

  // Pcr 0: nothing written, nothing said.
  std::filesystem::remove("job.pcr");
  screen = save(0, 2.0f, 9.0f);
  EXPECT_TRUE(screen.empty());
  EXPECT_FALSE(std::filesystem::exists("job.pcr"));
  EXPECT_FALSE(std::filesystem::exists("job.new"));

  // A directory in the place of job.new: the failure is named, not passed off as a save.
  std::filesystem::create_directory("job.new");
  screen = save(1, 2.0f, 9.0f);
  ASSERT_EQ(screen.size(), 3u);
  EXPECT_EQ(screen[2], " => The refined parameters were NOT saved: Error replacing file: job.new");
  EXPECT_FALSE(Run_IO::IO_Error_Flag);
  EXPECT_TRUE(Has_Line(Closed(7, "job.out"), " => The refined parameters were NOT saved: Error replacing file: job.new"));
  EXPECT_TRUE(std::filesystem::is_directory("job.new"));
  Close_Listings();
}

// ---------------------------------------------------------------------------------------
// Matrix, correlations and final values
// ---------------------------------------------------------------------------------------

// Variances 400, 100, 100: the pair (1, 2) correlates at exactly 50.5 %, (1, 3) at 50.4 %,
// (2, 3) at -95 %.
void Three_Parameters() {
  setup_test::Fresh_Job(1);
  const float c[3][3] = {{400.0f, 101.0f, 100.8f}, {101.0f, 100.0f, -95.0f}, {100.8f, -95.0f, 100.0f}};
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) RJAC(i, j) = c[i - 1][j - 1];
    VX(i) = 0.5f * float(i);
  }
  NAMPAR(1) = "Scale_ph1_pat1";
  NAMPAR(2) = "Bover_ph1_pat1";
  NAMPAR(3) = "Zero_pat1";
}

TEST_F(EndOfRun, CorrelationsAndInverseMatrix) {
  Three_Parameters();
  Open_Listings();
  End_Of_Run::Write_Inverse_Matrix(3);
  End_Of_Run::Write_Correlations(3);
  End_Of_Run::Write_Correlations(1);  // nothing is correlated with itself: the heading alone
  const Lines out = Closed(7, "job.out");
  setup_test::Expect_Lines(
      out, {"", " ==> Inverse of the LSQ matrix and final list of shifts:", "",
            "              1          2          3",
            "   1   400.       101.       101.         0.500    ",
            "   2   101.       100.      -95.0          1.00    ",
            "   3   101.      -95.0       100.          1.50    ", "", "",
            " => Parameters with Correlation greater that 50% ==>",
            " -> Correlation of parameter:       Scale_ph1_pat1      with:       Bover_ph1_pat1  ->   51%", "", "",
            " => Parameters with Correlation greater that 50% ==>"});
  EXPECT_EQ(End_Of_Run::Matrix_Row_Format(3), "(i4,3g11.3,g14.3)");
  EXPECT_EQ(End_Of_Run::Matrix_Row_Format(1200), "(i4,1200g11.3,g14.3)");
  // A parameter without variance has no correlation (no division by zero).
  RJAC(3, 3) = 0.0f;
  int k = 0;
  EXPECT_FALSE(End_Of_Run::Correlation_Percent(1, 3, k));
}

TEST_F(EndOfRun, FinalValuesHeadings) {
  Three_Parameters();
  VALX(1) = 1.25f;
  SVALX(1) = 0.5e-3f;
  for (int cry : {0, 3, -3}) {
    Job.Cry = cry;
    Open_Listings();
    End_Of_Run::Write_Final_Values(cry == 0 ? 1 : 0);
    const Lines out = Closed(7, "job.out");
    const bool sa = cry == 3;
    const std::string rule = "     " + std::string(sa ? 87 : 65, '-');
    Lines want{"", rule,
               sa ? "      SYMBOLIC NAMES AND AVERAGE VALUES AND SIGMA OF PARAMETERS USED IN SIMULATED ANNEALING:"
                  : "      SYMBOLIC NAMES AND FINAL VALUES AND SIGMA OF REFINED PARAMETERS:",
               rule, ""};
    if (cry == 0)
      want.push_back("      ->  Parameter number    1 :       Scale_ph1_pat1     1.2500000    ( +/-    0.50000002E-03 )");
    setup_test::Expect_Lines(out, want);
  }
}

// ---------------------------------------------------------------------------------------
// Weight fractions, Bragg block, .seq
// ---------------------------------------------------------------------------------------

void Crystal_Phase(int n, float S, float V, float var_S, float var_V, float atz, float brindley) {
  Phase(n).Jbt = 0;
  Phase(n).ATZ = atz;
  auto& pp = Phase_Pattern(n, 1);
  pp.Phase_Contrib = 1;
  pp.Slots.Value[0] = S;
  pp.Brind = brindley;
  Cycle_Results::Phase_Volume_Stats(n, 1) = {V, var_V, var_S};
}

TEST_F(EndOfRun, WeightFractionsByHand) {
  setup_test::Fresh_Job(1);
  Job.Nph = 4;
  // Terms S V ATZ / B: 2 x 100 x 50 / 1 = 10000 and 1 x 300 x 100 / 2 = 15000, so 40 % and
  // 60 %.  The scales are parameters 1 and 2 (variances 0.04 and 0.01, covariance 0.005; the
  // cells are not refined): dt1 = 5000 dS1, dt2 = 15000 dS2 and
  // d(100 t1 / T) = 100 (0.6 dt1 - 0.4 dt2) / T = 12 dS1 - 24 dS2, whose variance is
  // 144 x 0.04 + 576 x 0.01 - 2 x 12 x 24 x 0.005 = 8.64; the other fraction is 100 less this
  // one, with the same sigma.
  Crystal_Phase(1, 2.0f, 100.0f, 0.04f, 100.0f, 50.0f, 1.0f);
  Crystal_Phase(2, 1.0f, 300.0f, 0.01f, 0.0f, 100.0f, 2.0f);
  Crystal_Phase(3, 5.0f, 500.0f, 0.1f, 1.0f, 80.0f, 1.0f);
  Phase(3).Jbt = -1;  // magnetic only: no fraction
  Crystal_Phase(4, 5.0f, 500.0f, 0.1f, 1.0f, 80.0f, 1.0f);
  Phase(4).Phase_Excluded = true;           // takes part in no refined pattern
  Job.N_Refined_Par = 2;
  for (int n : {1, 2}) {
    Phase_Pattern(n, 1).Slots.Lcode[0] = n;
    Phase_Pattern(n, 1).Slots.Mult[0] = 1.0f;
  }
  RJAC(1, 1) = 0.04f;
  RJAC(2, 2) = 0.01f;
  RJAC(1, 2) = RJAC(2, 1) = 0.005f;
  End_Of_Run::Weight_Fraction[3] = 77.0f;  // a stale value must not survive
  End_Of_Run::Weight_Fraction_Sums(1);
  for (int n = 1; n <= 4; ++n) End_Of_Run::Normalise_Weight_Fraction(n);
  const auto& w = End_Of_Run::Weight_Fraction;
  const auto& s = End_Of_Run::Weight_Fraction_Sigma;
  EXPECT_NEAR(w[0], 40.0f, 1e-4f);
  EXPECT_NEAR(w[1], 60.0f, 1e-4f);
  EXPECT_NEAR(s[0], std::sqrt(8.64), 1e-5);
  EXPECT_EQ(s[0], s[1]);
  for (int n : {3, 4}) {
    EXPECT_EQ(w[std::size_t(n - 1)], 0.0f) << n;
    EXPECT_EQ(s[std::size_t(n - 1)], 0.0f) << n;
  }

  // One phase alone: 100 %, which nothing can move, with sigma 0; a Brindley coefficient below
  // 1e-4 taken as 1 and written back; a zero volume gives 0, not a NaN.
  Job.Nph = 1;
  Phase_Pattern(1, 1).Brind = 0.0f;
  End_Of_Run::Weight_Fraction_Sums(1);
  End_Of_Run::Normalise_Weight_Fraction(1);
  EXPECT_FLOAT_EQ(w[0], 100.0f);
  EXPECT_EQ(s[0], 0.0f);
  EXPECT_EQ(Phase_Pattern(1, 1).Brind, 1.0f);
  Cycle_Results::Phase_Volume_Stats(1, 1)[0] = 0.0f;
  End_Of_Run::Weight_Fraction_Sums(1);
  End_Of_Run::Normalise_Weight_Fraction(1);
  EXPECT_EQ(w[0], 0.0f);
  EXPECT_EQ(s[0], 0.0f);
}

TEST_F(EndOfRun, PhaseRFactorsAndBraggBlock) {
  setup_test::Fresh_Job(1);
  Job.Nph = 3;
  Job.Rpa = 1;
  Crystal_Phase(1, 2.0f, 62.5f, 0.0f, 4.0e-6f, 319.5f, 1.0f);
  Phase(1).Phase_Name = "Rutile";
  Phase(2).Jbt = 1;
  Phase(2).Phase_Name = "Mag";
  Phase_Pattern(2, 1).Brind = 0.0f;
  Cycle_Results::Phase_Volume_Stats(2, 1) = {0.0f, 0.0f, 0.0f};
  End_Of_Run::Weight_Fraction[1] = 0.0f;
  Phase(3).Phase_Name = "Single crystal";
  Phase_Pattern(3, 1).Irf = 4;  // integrated data: not in the block
  End_Of_Run::Phase_R_Factors(1, 1, {100.0f, 5.25f, 40.0f, 1.4f, 12.0f, 3, {}});
  const Lines screen = Screen([] { End_Of_Run::Phase_R_Factors(1, 2, {0.0f, 0.07f, 0.0f, 0.0f, 0.0f, 0, {}}); });
  EXPECT_EQ(screen, (Lines{" =>Sum(Iobs)=0 for one of the phases: have you really reflections?"}));
  EXPECT_FLOAT_EQ(End_Of_Run::R_Bragg_Table[0][0], 5.25f);
  EXPECT_FLOAT_EQ(Phase_Pattern(1, 1).R_Bragg, 5.25f);
  EXPECT_FLOAT_EQ(End_Of_Run::R_F_Table[0][0], 3.5f);
  EXPECT_FLOAT_EQ(End_Of_Run::Bragg_Chi2_Table[0][0], 12.0f);
  EXPECT_FLOAT_EQ(End_Of_Run::Sum_Iobs_Table[0][1], 1.0f);
  EXPECT_FLOAT_EQ(End_Of_Run::R_Bragg_Table[0][1], 7.0f);
  End_Of_Run::Weight_Fraction[0] = 100.0f;
  End_Of_Run::Weight_Fraction_Sigma[0] = 6.55f;
  Open_Listings();
  End_Of_Run::Write_Bragg_Block(1);
  const Lines block{"",
                    "     -----------------------------------------------------",
                    "     BRAGG R-Factors and weight fractions for Pattern #  1",
                    "     -----------------------------------------------------",
                    "",
                    " => Phase:  1     Rutile",
                    " => Bragg R-factor:   5.25       Vol:   62.500( 0.002)  Fract(%):  100.00( 6.55)",
                    " => Rf-factor=  3.50             ATZ:         319.500   Brindley:  1.0000",
                    "",
                    " => Phase:  2     Mag",
                    " => Magnetic R-factor:   7.00    "};
  setup_test::Expect_Lines(Closed(7, "job.out"), block);
  setup_test::Expect_Lines(Closed(8, "job.sum"), block);
  setup_test::Expect_Lines(Closed(2, "job.rpa"),
                           {"BRAG1    5.250    3.500      62.500     100.000     319.500       1.000",
                            "BRAG2    7.000    0.000       0.000       0.000       0.000       0.000"});
}

TEST_F(EndOfRun, SequentialSummaryFreshThenAppended) {
  setup_test::Fresh_Job(2);
  Run_IO::Job_Code = "job";
  Run_IO::Data_File_Names(1) = "run_0001";
  Job.Nph = 1;
  Job.N_Refined_Par = 2;
  Job.Global_Chi2_Bragg = 1.75f;
  Pattern(1).Tsample = 10.5f;
  Pattern(1).Numor = 1234;
  Pattern(2).Tsample = 20.25f;
  Pattern(2).Numor = 99;
  Crystal_Phase(1, 2.0f, 62.5f, 0.0f, 3.814697265625e-6f, 319.5f, 1.0f);  // sigma 2^-9
  End_Of_Run::R_Bragg_Table[0][0] = 5.25f;
  End_Of_Run::R_F_Table[0][0] = 3.5f;
  End_Of_Run::Weight_Fraction[0] = 100.0f;
  End_Of_Run::Weight_Fraction_Sigma[0] = 0.0f;
  NAMPAR(1) = "Scale_ph1_pat1";
  VALX(1) = 2.0f;
  SVALX(1) = 0.01f;
  NAMPAR(2) = "Bover_ph1_pat1";
  VALX(2) = -0.1f;
  SVALX(2) = 0.25f;  // above twice the value: written as 0 with sigma |value|
  Least_Squares::Last_Cycles_End = Least_Squares::Cycles_End::Cycle_Limit;
  Least_Squares::Cycle_Reached = 20;
  Reliability_Factors::Pattern_Statistics[1].Rwp = 12.5f;
  Reliability_Factors::Pattern_Statistics[1].Chi2 = 1.5f;
  Reliability_Factors::Pattern_Statistics[2] = {};
  Job.Rpa = -3;
  End_Of_Run::Write_Sequential_Summary();
  EXPECT_EQ(Job.Rpa, -2);
  const Lines set{"NEW_REFINEMENT       run_0001",
                  "NUMPAR     2",
                  "N_PATT     2",
                  "NPHASE     1",
                  "PARVAL     0     10.5000     1234   20.2500       99",
                  "GLOBAL_CHI_2       1.75000    ",
                  "     1         R_Bragg(%):     5.2500000         3.5000000    ",
                  "     1   Unit_Cell_Volume:     62.500000        0.19531250E-02",
                  "     1    Weight_Fraction:     100.00000         0.0000000    ",
                  "     1      Scale_ph1_pat1     2.0000000        0.99999998E-02",
                  "     2      Bover_ph1_pat1     0.0000000        0.10000000    ",
                  "STATUS   NOT_CONVERGED CYCLES    20",
                  "     1    Rwp(%) and Chi2:     12.500000         1.5000000    ",
                  "     2    Rwp(%) and Chi2:     0.0000000         0.0000000    "};
  setup_test::Expect_Lines(File_Lines("job.seq"), set);
  // A later run of the series appends its set.
  End_Of_Run::Write_Sequential_Summary();
  Lines twice = set;
  twice.insert(twice.end(), set.begin(), set.end());
  setup_test::Expect_Lines(File_Lines("job.seq"), twice);
  // Rpa -5 starts the file afresh.
  Job.Rpa = -5;
  End_Of_Run::Write_Sequential_Summary();
  EXPECT_EQ(File_Lines("job.seq").size(), set.size());
  // A job that gave nothing still has its record set, which says so.
  End_Of_Run::Write_Sequential_Failure("STOPPED", "Data file run_0001.dat, line 7: error", {"run_0002.dat", "run_0003.dat"});
  Lines failed = set;
  failed.insert(failed.end(), {"NEW_REFINEMENT       run_0001", "STATUS   STOPPED       CYCLES    20",
                               "REASON   Data file run_0001.dat, line 7: error", "NOT_RUN  run_0002.dat",
                               "NOT_RUN  run_0003.dat"});
  setup_test::Expect_Lines(File_Lines("job.seq"), failed);
}

// ---------------------------------------------------------------------------------------
// Pattern files
// ---------------------------------------------------------------------------------------

// Twelve points from 10 degrees in steps of 0.5; background 100 + i, calculated 50, observed
// such that the difference of point 1 is -2.5 and of point 2 is +2.5.
void Twelve_Points() {
  setup_test::Fresh_Job(1);
  Run_IO::Job_Code = "job";
  Run_IO::Data_File_Names(1) = "data1";
  auto& pt = Pattern(1);
  pt.NPTS = 12;
  pt.Thmin = 10.0f;
  pt.Step = 0.5f;
  pt.Thmax = 15.5f;
  pt.Tsample = 295.0f;
  pt.Global.Value[0] = 0.25f;
  pt.Zero_i = -0.05f;
  for (int i = 1; i <= 12; ++i) {
    TXV(i, 1) = 10.0f + 0.5f * float(i - 1);
    BK(i, 1) = 100.0f + float(i);
    YC(i, 1) = 50.0f;
    Y(i, 1) = 150.0f + float(i) + float(i - 1);
    VAR(i, 1) = 16.0f;
  }
  Y(1, 1) = 148.5f;  // 148.5 - 101 - 50 = -2.5
  Y(2, 1) = 154.5f;  // 154.5 - 102 - 50 = +2.5
}

TEST_F(EndOfRun, PplFiles) {
  Twelve_Points();
  const float zero = End_Of_Run::Total_Zero(1);
  EXPECT_FLOAT_EQ(zero, 0.2f);
  const std::string job512 = "job" + std::string(509, ' ');
  const std::string data512 = "data1" + std::string(507, ' ');

  // Ppl 3, constant step: one header line and the rounded differences ten to a line; a
  // stale longer file is replaced.
  setup_test::Write_File("job.bac", std::string(40, 'x') + "\n" + std::string(40, 'y') + "\n" + std::string(40, 'z') + "\n");
  Job.Ppl[0] = 3;
  // An error state left by an earlier writer does not stop this open.
  Run_IO::Set_IO_Error(" => Error opening file: job.pl1");
  End_Of_Run::Write_Ppl_File(1, zero);
  setup_test::Expect_Lines(File_Lines("job.bac"),
                           {"        9.800000        0.500000       15.300000  Difference of: " + job512,
                            "      -3       3       2       3       4       5       6       7       8       9",
                            "      10      11"});

  // Ppl 2, points off a constant step: the background against the zero-corrected abscissa.
  Pattern(1).Constant_Step = 0;
  Job.Ppl[0] = 2;
  End_Of_Run::Write_Ppl_File(1, zero);
  Lines bac = File_Lines("job.bac");
  ASSERT_EQ(bac.size(), 13u);
  EXPECT_EQ(bac[0], "!  Background of: " + data512);
  EXPECT_EQ(bac[1], "        9.8000      101.0000");
  EXPECT_EQ(bac[12], "       15.3000      112.0000");

  // Ppl 3 off a constant step names the job code.
  Job.Ppl[0] = 3;
  End_Of_Run::Write_Ppl_File(1, zero);
  bac = File_Lines("job.bac");
  EXPECT_EQ(bac[0], "!  Difference pattern for : " + job512);
  EXPECT_EQ(bac[1], "        9.8000       -2.5000");

  // Ppl 4 ignores the step flag: XYDATA with Y - YC and sigma.
  Pattern(1).Constant_Step = 1;
  Job.Ppl[0] = 4;
  End_Of_Run::Write_Ppl_File(1, zero);
  bac = File_Lines("job.bac");
  ASSERT_EQ(bac.size(), 18u);
  const Lines head{"XYDATA",
                   "Zero-corrected difference pattern + background of:" + job512,
                   "INTER   1.0  1.0  0      0.500000",
                   "TEMP      295.0000",
                   "2Theta/TOF/E(KeV)     Intensity         Sigma",
                   std::string(45, '-')};
  EXPECT_EQ(Lines(bac.begin(), bac.begin() + 6), head);
  EXPECT_EQ(bac[6], "           9.8000         98.50          4.00");
}

TEST_F(EndOfRun, SimulatedPatternCounts) {
  setup_test::Fresh_Job(1, 4000);
  Run_IO::Job_Code = "job";
  auto& pt = Pattern(1);
  pt.NPTS = 4000;
  pt.Thmin = 5.0f;
  pt.Step = 0.05f;
  pt.Thmax = 204.75f;
  for (int i = 1; i <= pt.NPTS; ++i) Y(i, 1) = 100.0f;
  End_Of_Run::Noise_Seed = {1234567, 89};
  End_Of_Run::Write_Simulated_Pattern(1);
  const Lines sim = File_Lines("job.sim");
  ASSERT_EQ(sim.size(), 501u);  // the header and 4000 counts eight to a line
  EXPECT_EQ(sim[0], "        5.000000        0.050000      204.750000  Small test job");
  std::vector<double> counts;
  for (std::size_t k = 1; k < sim.size(); ++k) {
    EXPECT_EQ(sim[k].size(), 80u);
    for (std::size_t c = 0; c < 80; c += 10) counts.push_back(std::stod(sim[k].substr(c, 10)));
  }
  double mean = 0.0, var = 0.0;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    mean += counts[i];
    EXPECT_EQ(float(counts[i]), Y(int(i) + 1, 1));
  }
  mean /= double(counts.size());
  for (double c : counts) var += (c - mean) * (c - mean);
  var /= double(counts.size() - 1);
  // Poisson counts of mean 100: the mean within 5 of its standard errors (0.16), the
  // variance within 5 of its (2.2).
  EXPECT_NEAR(mean, 100.0, 0.8);
  EXPECT_NEAR(var, 100.0, 11.0);
  // The same seed gives the same counts; a COMM title loses its keyword.
  for (int i = 1; i <= pt.NPTS; ++i) Y(i, 1) = 100.0f;
  Control_File::PCR_Title = "COMM Noisy run";
  End_Of_Run::Write_Simulated_Pattern(1);
  const Lines again = File_Lines("job.sim");
  EXPECT_EQ(again[0], "        5.000000        0.050000      204.750000   Noisy run");
  EXPECT_EQ(Lines(again.begin() + 1, again.end()), Lines(sim.begin() + 1, sim.end()));
}

TEST_F(EndOfRun, MonitorRescaling) {
  Twelve_Points();
  Pattern(1).NPTS = 6;
  // The file declares 10 points (1 to 10 by 1) for a pattern of 6: six pairs are read.
  setup_test::Write_File("data1.dat", "h1\nh2\nh3\nh4\n 1.0 1.0 10.0\n"
                                      "  100.     1000.  200.     2000.  100.     1100.  200.     2100.  100.     1200.\n"
                                      "  300.     3000.  400.     4000.  100.     1300.  100.     1400.  100.     1500.\n");
  const Lines screen = Screen([] { End_Of_Run::Monitor_Rescale(1); });
  EXPECT_EQ(screen, (Lines{" => Monitor file data1.dat declares 10 points, the pattern has 6: the points beyond are ignored"}));
  // Mean monitor over the six read: (100 + 200 + 100 + 200 + 100 + 300) / 6 = 1000 / 6.
  const float monitor[6] = {100, 200, 100, 200, 100, 300}, raw[6] = {1000, 2000, 1100, 2100, 1200, 3000};
  for (int i = 1; i <= 6; ++i) {
    EXPECT_FLOAT_EQ(VAR(i, 1), monitor[i - 1]);
    EXPECT_FLOAT_EQ(Y(i, 1), raw[i - 1]);
    EXPECT_NEAR(YC(i, 1), 50.0f * monitor[i - 1] / (1000.0f / 6.0f), 1e-3f);
  }
  EXPECT_EQ(YC(7, 1), 50.0f);  // beyond the pattern: untouched

  // All monitor counts zero: a warning and no rescaling.
  Twelve_Points();
  Pattern(1).NPTS = 2;
  setup_test::Write_File("data1.dat", "h1\nh2\nh3\nh4\n 1.0 1.0 2.0\n    0.     1000.    0.     2000.\n");
  EXPECT_EQ(Screen([] { End_Of_Run::Monitor_Rescale(1); }),
            (Lines{" => Mean monitor count of data1.dat is zero: calculated profile not rescaled"}));
  EXPECT_EQ(YC(1, 1), 50.0f);

  // No file: named, nothing changed.
  std::filesystem::remove("data1.dat");
  EXPECT_EQ(Screen([] { End_Of_Run::Monitor_Rescale(1); }),
            (Lines{" => Error opening file: data1.dat (calculated profile not rescaled to the monitor counts)"}));
  EXPECT_EQ(YC(1, 1), 50.0f);
}

// ---------------------------------------------------------------------------------------
// Exchange-file names
// ---------------------------------------------------------------------------------------

TEST_F(EndOfRun, ExchangeNames) {
  setup_test::Fresh_Job(1);
  Run_IO::Job_Code = "abc";
  EXPECT_EQ(End_Of_Run::Mcif_File_Name(3), "abc3.mcif");
  EXPECT_EQ(End_Of_Run::Mcif_File_Name(12), "abc12.mcif");
  struct Case {
    const char* comment;
    bool found;
    std::array<int, 3> triple;
  };
  for (const Case& c : {Case{"#Cell Info MULTCELL 2 2 1", true, {2, 2, 1}}, Case{"# box multcell 3,1,2", true, {3, 1, 2}},
                        Case{"# MULTCELL", true, {1, 1, 1}}, Case{"# MULTCELL x y", true, {1, 1, 1}},
                        Case{"# BOX -0.1 1.1", false, {7, 7, 7}}}) {
    std::array<int, 3> t{7, 7, 7};
    EXPECT_EQ(End_Of_Run::Read_Multcell(c.comment, t), c.found) << c.comment;
    EXPECT_EQ(t, c.triple) << c.comment;
  }
  // The host of a magnetic phase: "magph" and its number in seven columns.
  Job.Nph = 12;
  Phase(1).Phase_Name = "Nuclear magph2 ";
  Phase(2).Phase_Name = "Spins";
  Phase(3).Phase_Name = "Other magph31";
  Phase(4).Phase_Name = "Other magph12";
  EXPECT_EQ(Viewer_Files::Viewer_Host_Phase(2), 1);
  EXPECT_EQ(Viewer_Files::Viewer_Host_Phase(3), 0);
  EXPECT_EQ(Viewer_Files::Viewer_Host_Phase(12), 4);
}

// ---------------------------------------------------------------------------------------
// Gates of the dispatcher
// ---------------------------------------------------------------------------------------

// Two patterns of five points and a profile-matching phase that contributes to neither: with
// Cry 0 both get their plot file; a Monte-Carlo job (Cry 2) stops its pattern pass after the
// first pattern, so no plot file and no Bragg block; an excluded pattern writes no .bac file.
TEST_F(EndOfRun, PatternPassGates) {
  for (int cry : {0, 2}) {
    SCOPED_TRACE(cry);
    setup_test::Fresh_Job(2);
    Run_IO::Job_Code = "job";
    Job.Nph = 1;
    Job.Cry = cry;
    Job.Pcr = 0;
    Phase(1).Jbt = 2;
    for (int p = 1; p <= 2; ++p) {
      Pattern(p).NPTS = 5;
      Pattern(p).Prf = 1;
      Job.Ppl[std::size_t(p - 1)] = 2;
      for (int i = 1; i <= 5; ++i) {
        TXV(i, p) = 10.0f + float(i);
        Y(i, p) = YC(i, p) = 10.0f;
        VAR(i, p) = 10.0f;
      }
    }
    Pattern(2).Pattern_Flag = 0;
    Run_IO::Data_File_Names(2) = "other";
    std::filesystem::remove("job.prf");
    Open_Listings();
    End_Of_Run::Write_Final_Results(16);
    const Lines out = Closed(7, "job.out");
    EXPECT_EQ(std::filesystem::exists("job.prf"), cry == 0);
    EXPECT_EQ(Contains(out, "BRAGG R-Factors and weight fractions for Pattern #  1"), cry == 0);
    EXPECT_TRUE(Contains(out, " SYMBOLIC NAMES AND FINAL VALUES AND SIGMA OF REFINED PARAMETERS:"));
    // Both patterns would write job.bac: it names the data file of pattern 1 only.
    const Lines bac = File_Lines("job.bac");
    ASSERT_FALSE(bac.empty());
    EXPECT_NE(bac[0].find("  Background of: " + Run_IO::Data_File_Names(1)), std::string::npos);
    EXPECT_FALSE(Contains(bac, "other"));
    EXPECT_FALSE(platform::Unit_Connected(2));
    EXPECT_EQ(Pattern(1).Plot_Maximum, 10.0f);
  }
}

// ---------------------------------------------------------------------------------------
// A refined job end to end
// ---------------------------------------------------------------------------------------

// The rutile job refined, then its end: the Ppl 3 file sees the profile before the background
// is added; the .out holds the correlations, the phase banner with its reflection list, the
// Bragg block, the final values and the dimension report in that order; YC and BK hold the
// background afterwards; the .prf is written and the control file rewritten in place.
TEST_F(EndOfRun, OrderOfTheOutputsOfARefinedJob) {
  using namespace cycle_test;
  Model truth;
  Model start = truth;
  start.value["Scale"] = 1.7f;
  start.value["B0"] = 100.0f;
  start.code = {{"Scale", 1}, {"B0", 2}};
  start.ncy = 3;
  start.mat = 1;
  Simulate_Then_Load(truth, start);
  Lines screen = Screen([] { ASSERT_EQ(Run_Cycles(), 0); });
  Job.Ppl[0] = 3;
  Pattern(1).Prf = 3;
  Pattern(1).Ana = 1;
  Job.Pcr = 1;
  Pattern(1).Constant_Step = 0;
  std::vector<float> before(401), background(401);
  for (int i = 1; i <= 401; ++i) {
    background[std::size_t(i - 1)] = Peak_Profiles::Background_At_Point(i, 1);
    before[std::size_t(i - 1)] = YC(i, 1);
  }
  const std::size_t head = File_Lines("job.out").size();
  screen = Screen([] { End_Of_Run::Write_Final_Results(16); });
  platform::Close_Unit(7);
  platform::Close_Unit(8);

  // The difference file: Y - b - YC of the profile without background.
  const Lines bac = File_Lines("job.bac");
  ASSERT_EQ(bac.size(), 402u);
  for (int i : {1, 200, 401}) {
    const float want = Y(i, 1) - background[std::size_t(i - 1)] - before[std::size_t(i - 1)];
    EXPECT_NEAR(std::stod(bac[std::size_t(i)].substr(14)), want, 1e-3) << i;
    EXPECT_FLOAT_EQ(YC(i, 1), before[std::size_t(i - 1)] + background[std::size_t(i - 1)]) << i;
    EXPECT_FLOAT_EQ(BK(i, 1), background[std::size_t(i - 1)]) << i;
  }
  EXPECT_TRUE(std::filesystem::exists("job.prf"));
  EXPECT_TRUE(Contains(File_Lines("job.pcr"), "! Current global Chi2 (Bragg contrib.) ="));
  EXPECT_FALSE(platform::Unit_Connected(1));

  Lines out = File_Lines("job.out");
  out.erase(out.begin(), out.begin() + long(head));
  const std::vector<std::string> order{" => Parameters with Correlation greater that 50% ==>",
                                       " Pattern#  1 Phase No.:   1 Phase name: Rutile",
                                       "     BRAGG R-Factors and weight fractions for Pattern #  1",
                                       "      SYMBOLIC NAMES AND FINAL VALUES AND SIGMA OF REFINED PARAMETERS:",
                                       "      ->  Parameter number    2 : "};
  std::size_t at = 0;
  for (const auto& part : order) {
    const auto it = std::find_if(out.begin() + long(at), out.end(),
                                 [&](const std::string& l) { return l.find(part) != std::string::npos; });
    ASSERT_NE(it, out.end()) << "missing after line " << at << ": " << part;
    at = std::size_t(it - out.begin());
  }
  // The .sum: the Bragg block, then the analysis of the refinement.
  const Lines sum = File_Lines("job.sum");
  const auto bragg = std::find(sum.begin(), sum.end(), "     BRAGG R-Factors and weight fractions for Pattern #  1");
  ASSERT_NE(bragg, sum.end());
  EXPECT_NE(std::find(bragg, sum.end(), "       -    ANALYSIS OF THE REFINEMENT FOR PATTERN #  1   -"), sum.end());
  // The dimension report closes the listing; the phase is listed once, with its own R-factor.
  EXPECT_GT(out.size(), at + 30);
  EXPECT_GT(End_Of_Run::R_Bragg_Table[0][0], 0.0f);
  EXPECT_LT(End_Of_Run::R_Bragg_Table[0][0], 5.0f);
  EXPECT_FLOAT_EQ(End_Of_Run::Weight_Fraction[0], 100.0f);
  EXPECT_EQ(Pattern(1).Plot_Maximum, *std::max_element(&YC(1, 1), &YC(1, 1) + 401) > *std::max_element(&Y(1, 1), &Y(1, 1) + 401)
                                          ? *std::max_element(&YC(1, 1), &YC(1, 1) + 401)
                                          : *std::max_element(&Y(1, 1), &Y(1, 1) + 401));
}

}  // namespace

}  // namespace end_of_run_test
