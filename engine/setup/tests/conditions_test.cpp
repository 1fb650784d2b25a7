// Conditions of the run of small jobs (X-ray Bragg-Brentano, time-of-flight neutrons,
// electrons, integrated intensities) against listings written out by hand, the edge cases of
// the conditions as a table, and the numerical-profile and intensity-correction files.
#include "engine/setup/tests/setup_run_support.h"

#include "engine/profiles/Peak_Shapes.h"
#include "numerics/profiles/QZTV_CW_Profiles.h"

namespace conditions_test {

namespace {

using namespace setup_test;
using Engine_State::Job;
using Engine_State::Pattern;

// Fixture for the conditions listing. Each test starts from a one-pattern X-ray job with two
// phases, changes a few fields of the global job and pattern, runs the listing, then compares the
// text and the fields that the run itself set.
class Conditions : public testing::Test {
 protected:
  // Tests also call this by hand to get back to the starting job in mid-test, because the state it
  // fills is global and outlives a single listing.
  void SetUp() override {
    Fresh_Job(1);
    Run_IO::Data_File_Names(1) = "nacl";
    Job.Nph = 2;
    auto& pt = Pattern(1);
    pt.Npr = 5;
    pt.Nex = 1;
    // Nor 1 is what brings the March-Dollase line into the listings; the time-of-flight test sets
    // it to 0 and expects the line to be gone.
    pt.Nor = 1;
  }
  // Reads the global state at the moment of the call, so a test must set its fields and write its
  // files first. A second call in the same test lists the state as the first one left it.
  static Listings Conditions_Listing() { return Run_Listed(Setup_Run::Write_Run_Conditions); }
};

TEST_F(Conditions, XrayBraggBrentanoPattern) {
  const Listings l = Conditions_Listing();
  // The label takes 19 columns and the file name the next 20, so the contribution text starts at
  // column 40. The extension counts as part of the name: "nacl.dat" fills 8 of the 20 and the rest
  // is blank.
  const std::string dat = " => DAT file code: nacl.dat             -> Relative contribution: 1.0000";
  Expect_Lines(l.out, {dat,
                       "",
                       " ==> CONDITIONS OF THIS RUN FOR PATTERN No.:  1",
                       "",
                       " => Global Refinement of X-ray powder diffraction data",
                       "    Bragg-Brentano(X-rays) or Debye-Scherrer geometry(Neutrons)",
                       " => Title:Small test job",
                       "",
                       " => Number of phases:    2",
                       " => Number of excluded regions:    1",
                       " => Number of scattering factors supplied:    0",
                       " => March-Dollase model for preferred orientation",
                       " => Conventional weights: w=1.0/Variance(yobs)",
                       " => Asymmetry correction as in J.Appl.Cryst. 26,128(1993)",
                       " => Background refined by polynomial function",
                       " => The    5th default profile function was selected",
                       " => Pseudo-Voigt function (ETA variable)",
                       "                 X-parameter correspond to: ETA=ETA0+X*2theta",
                       "                       pV(x)= ETA*L(x)+(1-ETA)*G(x)"});
  // The summary is not a plain extract of the .out: its title comes before the conditions heading,
  // and the counts, weights, asymmetry and background lines are left out.
  Expect_Lines(l.sum, {dat,
                       " => Title:Small test job",
                       "",
                       " ==> CONDITIONS OF THIS RUN FOR PATTERN No.:  1",
                       "",
                       " => Global Refinement of X-ray powder diffraction data",
                       "    Bragg-Brentano(X-rays) or Debye-Scherrer geometry(Neutrons)",
                       " => The    5th default profile function was selected"});
  // The run does more than list: it also sets these two fields of the pattern, so a change to the
  // writer can alter state as well as text.
  EXPECT_EQ(Pattern(1).Xray_Flag, 1);
  EXPECT_FALSE(Pattern(1).Background_From_File);
}

// A negative Job with Uni 1 selects the neutron time-of-flight texts. The geometry line of the
// X-ray listing has no counterpart here, and Nor 0 removes the preferred-orientation line.
TEST_F(Conditions, TimeOfFlightNeutronPatternWithFourierFilteredBackground) {
  auto& pt = Pattern(1);
  pt.Job = -1;
  pt.Uni = 1;
  pt.Npr = 9;
  pt.Nba = 2;
  // Size and sign of the background code are held apart: 2 with sign -1 stands for -2, the Fourier
  // filter. Setting Nba itself to -2 would not give the state that the writer is tested with.
  pt.Nba_Sign = -1;
  pt.Iwg = 1;
  pt.Nor = 0;
  // The sign of Nsc marks the kind of entry, not the number: -3 is listed as 3 scattering factors
  // supplied.
  Job.Nsc[0] = -3;
  // Starts at 0 so that the 2 checked at the end can come from nothing but the Fourier-filtered
  // background. Write_Output_Options later turns that 2 into its line about the *.bac file.
  Job.Ppl[0] = 0;
  const Listings l = Conditions_Listing();
  Expect_Lines(From(l.out, " => Neutron Time-Of-Flight data", 20),
               {" => Neutron Time-Of-Flight data",
                " => Abcisa variable is T.O.F. in microsecs",
                " => Title:Small test job",
                "",
                " => Number of phases:    2",
                " => Number of excluded regions:    1",
                " => Number of scattering factors supplied:    3",
                " => Maximum Likelihood weighting scheme ( w=1/(calculated variance) )",
                " => Asymmetry correction as in J.Appl.Cryst. 26,128(1993)",
                " => Background adjusted by Fourier filtering ",
                " => The    9th default profile function was selected",
                " => T.O.F Profile Function #1 ",
                "    Decay double Exponential convoluted with pseudo-Voigt:",
                "    Omega(DT) = (1-eta)N {Exp(u).Erfc(y)+ Exp(v).Erfc(z)} +  ",
                "                2N eta/pi{-Im[Exp(p)E1(p)]-Im[Exp(q)E1(q)]}  "});
  EXPECT_EQ(Job.Ppl[0], 2);
  EXPECT_EQ(pt.Xray_Flag, 0);
  // A filtered background counts as one from a file, although the listing has no "Background read
  // from file" line for it.
  EXPECT_TRUE(pt.Background_From_File);
}

// Integrated_Pattern alone, with Cry left at 0, keeps the title, the counts and the weights and
// drops the geometry, asymmetry, background and profile lines. Cry 1 in the next test cuts the
// listing much further.
TEST_F(Conditions, ElectronPatternWithIntegratedIntensitiesKeepsTheGlobalLine) {
  auto& pt = Pattern(1);
  pt.Job = 4;
  pt.Integrated_Pattern = true;
  // With integrated intensities Iwg 2 gives the modified weights, written in terms of GobsH and
  // GcalH.
  pt.Iwg = 2;
  const Listings l = Conditions_Listing();
  Expect_Lines(From(l.out, " ==> CONDITIONS OF THIS RUN FOR PATTERN No.:  1", 20),
               {" ==> CONDITIONS OF THIS RUN FOR PATTERN No.:  1",
                "",
                " => Global Refinement of Electron diffraction data ",
                " => Title:Small test job",
                "",
                " => Number of phases:    2",
                " => Number of excluded regions:    1",
                " => Number of scattering factors supplied:    0",
                " => March-Dollase model for preferred orientation",
                " => Modified weights: w(H)=1.0/(Variance(GobsH)+0.2*(GobsH+2GcalH)/3)"});
}

// With Cry 1 the title, counts and weights all go: the job line is followed directly by the
// correction line. The *.cor file is still read, so its table is checked as well.
TEST_F(Conditions, IntegratedIntensityJobListsTheJobAndCorrectionLinesOnly) {
  Job.Cry = 1;
  auto& pt = Pattern(1);
  pt.Integrated_Pattern = true;
  pt.Cor = 1;
  // 200 table lines: the first 150 are kept.
  std::string cor = "Incident spectrum\n";
  // Row i holds 0.5 + 0.01*i and i, so a value tells which row it came from: row 1 begins with
  // 0.51 and row 150 ends with 150. Rows 151 to 200 are dropped without a stop, unlike a
  // coefficient count that is too large.
  for (int i = 1; i <= 200; ++i) cor += std::to_string(0.5 + 0.01 * i) + "  " + std::to_string(i) + "\n";
  Write_File(test_scratch::Path("job.cor"), cor);
  const Listings l = Conditions_Listing();
  Expect_Lines(From(l.out, " ==> CONDITIONS OF THIS RUN FOR PATTERN No.:  1", 20),
               {" ==> CONDITIONS OF THIS RUN FOR PATTERN No.:  1",
                "",
                " => Refinement/Calculation of X-ray integrated intensity data (Laue or Monochromatic)",
                " => Intensities corrections in file *.cor"});
  const auto& c = pt.Intensity_Correction;
  EXPECT_EQ(c.Table_Count, 150);
  EXPECT_FLOAT_EQ(c.Table[0][0], 0.51f);
  EXPECT_FLOAT_EQ(c.Table[149][1], 150.0f);
}

// Each row gives a name, a change to the starting job, the lines that must appear and the lines
// that must not. A last true looks at the .sum instead of the .out.
TEST_F(Conditions, EdgeCases) {
  // Several rows differ in one sign or number and must stay apart: Nba 3 interpolates linearly
  // while -3 is the 12-term polynomial, and Cry -2 with no parameters passes where Cry 2 stops. A
  // title loses its first four characters when they are COMM, so "COMMENT on NaCl" is listed as
  // "ENT on NaCl".
  const std::vector<Edge_Case> cases = {
      {"blank extension", [] { Run_IO::Data_File_Ext(1) = "      "; },
       {" => DAT file code: nacl                 -> Relative contribution: 1.0000"}, {}},
      {"long name overwritten from column 40", [] { Run_IO::Data_File_Names(1) = "a_very_long_data_file_name_abc"; },
       {" => DAT file code: a_very_long_data_fil -> Relative contribution: 1.0000"}, {}},
      {"COMMENT title", [] { Control_File::PCR_Title = "COMMENT on NaCl"; }, {" => Title:ENT on NaCl"}, {}},
      {"COMM title on .sum", [] { Control_File::PCR_Title = "COMMENT on NaCl"; }, {" => Title:ENT on NaCl"}, {}, true},
      {"Nba 3 positive: linear interpolation", [] { Pattern(1).Nba = 3; },
       {" => Background linearly interpolated between the    3 points given"}, {}},
      {"Nba -7: cubic splines", [] { Pattern(1).Nba = 7; Pattern(1).Nba_Sign = -1; },
       {" => Background interpolated by cubic splines between the    7 points given"}, {}},
      {"Nba -3: 12-term polynomial", [] { Pattern(1).Nba = 3; Pattern(1).Nba_Sign = -1; },
       {" => Background adjusted by 12-terms polynomial function "}, {" => Background read from file"}},
      {"Nba 1: read from file", [] { Pattern(1).Nba = 1; }, {" => Background read from file"}, {}},
      {"Iwg 5 conventional weights", [] { Pattern(1).Iwg = 5; }, {" => Conventional weights: w=1.0/Variance(yobs)"}, {}},
      {"Iwg 3 profile", [] { Pattern(1).Iwg = 3; },
       {" => SHELX-like weights: w = 1 / [ variance(yobs) + (a*P)^2 + b*P + d ]",
        "    User=gigen weighting coefficients:   a        b        d        f",
        "    WGHT                               0.2000   0.0000   0.0000   0.3333"},
       {}},
      {"integrated pattern: no asymmetry, background or profile",
       [] { Pattern(1).Integrated_Pattern = true; Pattern(1).Npr = 6; },
       {" => Conventional weights: w=1.0/Variance(yobs)"},
       {" => Asymmetry correction as in J.Appl.Cryst. 26,128(1993)", " => Background refined by polynomial function",
        " => The    6th default profile function was selected"}},
      {"Cry 1: job line only", [] { Job.Cry = 1; },
       {" => Refinement/Calculation of X-ray integrated intensity data (Laue or Monochromatic)"},
       {" => Title:Small test job", "    Bragg-Brentano(X-rays) or Debye-Scherrer geometry(Neutrons)"}},
      {"Cry -2 with Nre 0 is no Monte-Carlo search", [] { Job.Cry = -2; }, {},
       {" => Montecarlo search for a number of   0 parameters"}},
      {"Job 2 pattern calculation, X-ray", [] { Pattern(1).Job = 2; Pattern(1).Ilo = 2; },
       {" => Pattern calculation, X-ray", "    Transmission Geometry (Flat Sample)"}, {}},
      {"Job -3 pattern calculation, neutrons", [] { Pattern(1).Job = -3; Pattern(1).Ilo = 2; },
       {" => Pattern calculation, Neutrons"}, {"    Transmission Geometry (Flat Sample)"}},
      {"energy-dispersive X-rays", [] { Pattern(1).Uni = 2; },
       {" => Energy Dispersive X-ray data", " => Abcisa variable is Energy in Kev"}, {}},
      {"Monte-Carlo search line", [] { Job.Cry = 2; Job.Nre = 12; },
       {" => Montecarlo search for a number of  12 parameters"}, {}},
      {"annealing line", [] { Job.Cry = 3; Job.Nre = 4; }, {" => Simulated Annealing for a number of   4 parameters"}, {}},
  };
  // SetUp is handed over as the reset between rows. Without it a row such as Cry 1 would suppress
  // the lines that the rows after it look for.
  Check_Cases(cases, [this] { SetUp(); }, Setup_Run::Write_Run_Conditions);
}

TEST_F(Conditions, LinearRestraints) {
  Job.NLI = 1;
  auto& r = Job.Linear_Restraint[0];
  r.Identifier = "Occ";
  // Count must agree with the coefficients and parameter numbers below, which pair up by position:
  // 1.0 goes with parameter 3 and -0.5 with parameter 12.
  r.Count = 2;
  r.Coefficient = {1.0f, -0.5f};
  r.Parameter = {3, 12};
  r.Value = 1.0f;
  r.Sigma = 0.01f;
  const Listings l = Conditions_Listing();
  // The sum is written with a plus between terms and the sign left on the number, hence "+
  // -0.5000". The value and its sigma follow the arrow.
  Expect_Lines(From(l.out, " ==>  GLOBAL LINEAR RESTRAINTS", 6),
               {" ==>  GLOBAL LINEAR RESTRAINTS",
                "",
                " =>  A set of  1 linear restraints have been provided:",
                "    Restraint named: Occ      with   2 coefficients",
                "  1.0000 * Par(  3) + -0.5000 * Par( 12) ->   1.00000+/-   0.01000"});
}

TEST_F(Conditions, TwoPatternsOfProfileSevenInitialiseTheProfileTables) {
  // Replaces the one-pattern job made by SetUp, so the fixture's phase count, profile and excluded
  // region no longer apply.
  Fresh_Job(2);
  Pattern(1).Npr = Pattern(2).Npr = 7;
  // The flag is global and an earlier test may have left it true. Cleared here, it can be true
  // afterwards only if this run prepared the tables.
  QZTV_CW_Profiles::Prof_Tables_Ready = false;
  const Listings l = Conditions_Listing();
  EXPECT_TRUE(QZTV_CW_Profiles::Prof_Tables_Ready);
  EXPECT_TRUE(Has_Line(l.out, " => T-C-H Pseudo-Voigt function "));
  EXPECT_TRUE(Has_Line(l.out, "    divergence as formulated by: "));
}

// Covers the combinations that end the run. Nre is left at 0, which is an error for Cry 2 and Cry
// 3 because a search needs parameters to vary.
TEST_F(Conditions, InvalidJobAndSearchesWithoutParametersStop) {
  Pattern(1).Job = 7;
  Expect_Stop(Setup_Run::Write_Run_Conditions, {" Invalid JOBTYP"});
  // Needed before the next stop: with Job still 7 the run could end on the JOBTYP message and
  // never reach the search check.
  SetUp();
  Job.Cry = 2;
  Expect_Stop(Setup_Run::Write_Run_Conditions, {"Montecarlo search for 0 parameters???"});
  SetUp();
  Job.Cry = 3;
  Expect_Stop(Setup_Run::Write_Run_Conditions, {"Simulated Annealing for 0 parameters???"});
  // With Cry 1 a Job of 7 passes the conditions.
  SetUp();
  Pattern(1).Job = 7;
  Job.Cry = 1;
  // Here it matters only that the run gets through and lists something; the text for Cry 1 is
  // compared elsewhere.
  EXPECT_FALSE(Conditions_Listing().out.empty());
}

// ---------------------------------------------------------------------------------------
// Numerical profile and intensity corrections
// ---------------------------------------------------------------------------------------

TEST_F(Conditions, NumericalProfileReadOnceForTwoPatterns) {
  // Both patterns use profile 8 and share one global table, so the file has to serve for the two
  // of them.
  Fresh_Job(2);
  Pattern(1).Npr = Pattern(2).Npr = 8;
  // Two tables at 20 and 80 degrees; the counts and angles go on over three lines.
  Write_File(test_scratch::Path("job.shp"),
             "User shape\n3\n2\n 20.0 80.0\n-1.0 0.1 9 0.2 9\n0.0 1.0 9 0.9 9\n 1.0 0.1 9\n 0.3 7\n");
  const Listings l = Conditions_Listing();
  // Each point is an abscissa followed by two numbers per table, and tables are indexed before
  // points. The third point runs over a line end: "1.0 0.1 9" gives its abscissa and table 1, "0.3
  // 7" gives table 2, hence Shape[1][2] = 0.3.
  const auto& t = Peak_Profiles::Numerical_Profile_Table;
  EXPECT_EQ(t.NPTS, 3);
  EXPECT_EQ(t.NTAB, 2);
  EXPECT_FLOAT_EQ(t.Angle[1], 80.0f);
  EXPECT_FLOAT_EQ(t.Abscissa[0], -1.0f);
  EXPECT_FLOAT_EQ(t.Shape[1][1], 0.9f);
  EXPECT_FLOAT_EQ(t.Shape[1][2], 0.3f);
  // The second number of each pair is kept outside the table, in an array with the same table and
  // point order; 7 is its only value that is not 9, so a shifted read would show.
  EXPECT_FLOAT_EQ(Setup_Run::Numerical_Profile_Second[1][2], 7.0f);
  EXPECT_TRUE(Setup_Run::Numerical_Profile_Read);
  EXPECT_TRUE(Has_Line(l.out, " => Numerical profile provided by user in file GLOBAL.SHP"));
}

TEST_F(Conditions, FilesThatWouldOverflowOrDoNotReadAreRefused) {
  Pattern(1).Npr = 8;
  // The file ends right after the counts and one angle. The count must therefore be refused before
  // the points are read, or the message would be about a failed read instead.
  Write_File(test_scratch::Path("job.shp"), "User shape\n151 1 20.0\n");
  Expect_Stop(Setup_Run::Write_Run_Conditions, {" => Too many points in numerical profile!", "job.shp"});
  Write_File(test_scratch::Path("job.shp"), "User shape\n3 26 20.0\n");
  Expect_Stop(Setup_Run::Write_Run_Conditions, {"Too many tables in numerical profile", "job.shp"});
  Write_File(test_scratch::Path("job.shp"), "User shape\n2 1 20.0\n0.0 1.0 0.0\nx 1.0 0.0\n");
  Expect_Stop(Setup_Run::Write_Run_Conditions, {"job.shp, line 4:"});
  // With job.shp gone the search goes on to global.shp, and the stop names that file. The test
  // relies on there being no global.shp where it runs.
  std::remove(test_scratch::Path("job.shp").c_str());
  Expect_Stop(Setup_Run::Write_Run_Conditions, {"global.shp"});

  // Takes the profile back from 8 to 5; otherwise the missing shape file would stop the run before
  // the corrections are looked at.
  SetUp();
  Pattern(1).Cor = 2;
  // The third number is the count of coefficients, 151 here, and again no coefficients follow, so
  // the count itself must cause the stop.
  Write_File(test_scratch::Path("job.cor"), "Corrections\n2 1 151\n");
  Expect_Stop(Setup_Run::Write_Run_Conditions, {"Too many coefficients", "job.cor"});
  Pattern(1).Cor = 1;
  Write_File(test_scratch::Path("job.cor"), "Spectrum\n0.5 1.0\n0.6 two\n");
  Expect_Stop(Setup_Run::Write_Run_Conditions, {"job.cor, line 3:"});
}

TEST_F(Conditions, CorrectionCoefficientsOfBothKinds) {
  auto& c = Pattern(1).Intensity_Correction;
  Pattern(1).Cor = 2;
  // Kind 1 lists bare coefficients that may go on over lines: three are asked for, two stand on
  // the first line and 0.25 on the next.
  Write_File(test_scratch::Path("job.cor"), "Polynomial\n1 1 3\n1.0 0.5\n0.25\n");
  Conditions_Listing();
  EXPECT_EQ(c.Kind, 1);
  EXPECT_EQ(c.Count, 3);
  EXPECT_FLOAT_EQ(c.Coeff[2], 0.25f);
  // Kind 2 gives each coefficient with its sigma, so four numbers make two pairs: 1.0 with 0.1 and
  // 2.0 with 0.2. Running again without SetUp also shows that the new file replaces the earlier
  // values.
  Write_File(test_scratch::Path("job.cor"), "Spectrum\n2 2 2\n1.0 0.1 2.0 0.2\n");
  Conditions_Listing();
  EXPECT_EQ(c.Kind, 2);
  EXPECT_EQ(c.Function, 2);
  EXPECT_FLOAT_EQ(c.Coeff[1], 2.0f);
  EXPECT_FLOAT_EQ(c.Sigma[1], 0.2f);
}

}  // namespace

}  // namespace conditions_test
