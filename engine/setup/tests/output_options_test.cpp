// Output options, the run record, the instrument lines, the number of cycles, and the
// instrument listing (low-angle line, background points, excluded regions, scattering
// entries) of small jobs against text written out by hand.
#include "engine/setup/tests/setup_run_support.h"

#include "engine/data/Data_Formats.h"
#include "engine/state/Species_Form_Factor_Arrays.h"
#include "scattering/QZTV_Element_Tables.h"

namespace output_options_test {

namespace {

using namespace setup_test;
using Engine_State::Job;
using Engine_State::Pattern;

// Fixture for the options and the instrument listing. It gives the pattern distinct, non-zero
// instrument values, so that a line printed from the wrong field shows up in the text.
class Output_Options : public testing::Test {
 protected:
  void SetUp() override {
    Fresh_Job(1);
    Run_IO::Data_File_Names(1) = "nacl";
    auto& pt = Pattern(1);
    pt.Lambda1 = 1.54056f;
    pt.Lambda2 = 1.54439f;
    // The listed Alpha2/Alpha1 ratio comes from these weights, 0.5 here. Whether it was given as
    // negative is kept apart in Ratio_Negative, which adds a line but leaves the ratio positive.
    pt.Wavelength_Weights = {1.0f, 0.5f};
    pt.Cthm = 0.8f;
    pt.AsyLim = 30.0f;
    // Non-zero so that the line naming the correction type is written; with both at zero the
    // values are still listed but the type is not.
    pt.muR = {0.5f, 0.5f};
    pt.Iabscor = 2;
    pt.Wdt = 8.0f;
    // Any number other than 1 would do: it lets the tests tell a job that keeps its cycles from
    // one that is forced to a single cycle.
    Job.NCY = 10;
  }
  static Listings Options() { return Run_Listed(Setup_Run::Write_Output_Options); }
};

// Switches on most of the options at once to fix the order of their lines. Print options that
// belong to a pattern sit in arrays of Job, others in the pattern itself.
TEST_F(Output_Options, XrayPatternListing) {
  // Arrays of Job count patterns from 0 while Pattern() counts from 1, so index 0 goes with
  // Pattern(1).
  const std::size_t i = 0;
  Job.Ipr[i] = 1;
  Job.Ppl[i] = 1;
  Pattern(1).Prf = 1;
  Job.Ls1[i] = 1;
  Job.Ls2[i] = 1;
  Job.Ls3[i] = 1;  // one phase: switched off
  Job.Mat = 1;
  // The correlation matrix needs more than one refined parameter; with a single one its line is
  // dropped even when Mat is 1.
  Job.N_Refined_Par = 3;
  Pattern(1).Ana = 1;
  const Listings l = Options();
  Expect_Lines(l.out, {"",
                       " ==> INPUT/OUTPUT OPTIONS:",
                       "",
                       " => Output Obs and Calc intensities on last cycle",
                       " => Generate line printer plot",
                       " => Generate file *.PRF for plot",
                       " => Print reflection list",
                       " => Output Correlation Matrix",
                       " => Generate new input file *.PCR",
                       "",
                       " => Data supplied in free format for pattern:  1",
                       " => Print corrected data",
                       " => Wavelengths:  1.54056 1.54439",
                       " => Alpha2/Alpha1 ratio:   0.5000",
                       " => Cos(Monochromator angle)=   0.8000",
                       " => Asymmetry correction for angles lower than   30.000 degrees",
                       " => Absorption correction (AC), muR-eff =   0.5000  0.5000",
                       " => AC : Cylinder Debye-Scherrer (Hewat formula)",
                       " => Base of peaks: 2.0*HW*    8.00",
                       "",
                       " => Number of cycles:   10",
                       " => Relaxation factors ==>    for coordinates:  1.00",
                       " => for anisotropic temperature factors:  1.00",
                       " => for halfwidth/strain/size parameters:  1.00",
                       " => for lattice constants and propagation vectors:  1.00",
                       " => EPS-value for convergence:    0.1"});
  // The summary has the analysis line, which the .out lacks, and omits the print options, the
  // ratio, the asymmetry limit and the cycles.
  Expect_Lines(l.sum, {"",
                       " => Data supplied in free format for pattern:  1",
                       " => Analysis of refinement at the end",
                       " => Wavelengths:  1.54056 1.54439",
                       " => Cos(Monochromator angle)=   0.8000",
                       " => Absorption correction (AC), muR-eff =   0.5000  0.5000",
                       " => AC : Cylinder Debye-Scherrer (Hewat formula)",
                       " => Base of peaks: 2.0*HW*    8.00"});
  // The option is cleared in the job itself and not just left out of the text. With two phases it
  // stays and gives the merged reflection list.
  EXPECT_EQ(Job.Ls3[0], 0);
}

TEST_F(Output_Options, EdgeCases) {
  // Rows have the same layout as in the conditions tests: change, lines wanted, lines not wanted,
  // and true for the .sum. Note the pairs: an unknown Ins is reported on the .sum but not on the
  // .out, and Job 3 forces one cycle where 4 and -4 keep the ten.
  const std::vector<Edge_Case> cases = {
      {"Ratio given as -0.5", [] { Pattern(1).Ratio_Negative = 1; },
       {" => Alpha2/Alpha1 ratio:   0.5000", " => Different U,V,W parameters for Lambda(2) will be read"}, {}},
      {"muR 0: zeros and no correction type", [] { Pattern(1).muR = {0.0f, 0.0f}; },
       {" => Absorption correction (AC), muR-eff =   0.0000  0.0000"},
       {" => AC : Cylinder Debye-Scherrer (Hewat formula)"}},
      {"synchrotron data: polarization line", [] { Pattern(1).Ins = 4; Pattern(1).Rpolarz = 0.95f; },
       {" => Data in BNBL(Synchrotron) format for pattern:  1", " => Polarization=   0.9500"}, {}},
      {"time of flight: absorption type and peak base only", [] { Pattern(1).Uni = 1; Pattern(1).Ins = 10; },
       {" => X-Y type of data: 2theta/TOF/E(Kev) Intens sigma for pattern:  1", " => Absorption correction type: 2",
        " => Base of peaks: 2.0*HW*    8.00"},
       {" => Wavelengths:  1.54056 1.54439"}},
      // A code the reader does not know (a simulated pattern's is not checked).
      {"Ins 15 on .sum", [] { Pattern(1).Ins = 15; }, {" => Invalid instr parameter for pattern:  1"}, {}, true},
      {"Ins 15 not on .out", [] { Pattern(1).Ins = 15; }, {}, {" => Invalid instr parameter for pattern:  1"}},
      // The multi-bank and PANalytical formats are listed as the others are.
      {"Ins 14 on .out", [] { Pattern(1).Ins = 14; }, {" => Data in multi-bank TOF format for pattern:  1"},
       {" => Invalid instr parameter for pattern:  1"}},
      {"Ins 13 on .sum", [] { Pattern(1).Ins = 13; },
       {" => Data in PANalytical format (XRDML, CSV, UDF or JCP) for pattern:  1"},
       {" => Invalid instr parameter for pattern:  1"}, true},
      {"Ppl 2 after a Fourier-filtered background", [] { Job.Ppl[0] = 2; }, {" => Generate bacground file *.bac"}, {}},
      {"two phases keep Ls3", [] { Job.Nph = 2; Job.Ls3[0] = 1; }, {" => Print merged reflection list"}, {}},
      {"Ls2 -4", [] { Job.Ls2[0] = -4; }, {" => Plot pattern at each cycle"}, {}},
      {"Mat 1 with one refined parameter", [] { Job.Mat = 1; Job.N_Refined_Par = 1; }, {},
       {" => Output Correlation Matrix"}},
      {"Job 3 forces one cycle", [] { Pattern(1).Job = 3; }, {" => Number of cycles:    1"}, {}},
      {"Job 4 keeps the cycles", [] { Pattern(1).Job = 4; }, {" => Number of cycles:   10"}, {}},
      {"Job -4 keeps the cycles", [] { Pattern(1).Job = -4; }, {" => Number of cycles:   10"}, {}},
      {"Cry 2: one cycle, short relaxation, no EPS", [] { Job.Cry = 2; },
       {" => Number of cycles:    1", " => for anisotropic temperature factors:  1.00"},
       {" => for halfwidth/strain/size parameters:  1.00", " => EPS-value for convergence:    0.1",
        " => Wavelengths:  1.54056 1.54439"}},
      {"Cry 1: EPS listed, no profile options", [] { Job.Cry = 1; Job.Ipr[0] = 1; },
       {" => EPS-value for convergence:    0.1"}, {" => Output Obs and Calc intensities on last cycle"}},
      {"integrated pattern: no options", [] { Pattern(1).Integrated_Pattern = true; Job.Ipr[0] = 1; }, {},
       {" => Output Obs and Calc intensities on last cycle", " => Data supplied in free format for pattern:  1"}},
  };
  Check_Cases(cases, [this] { SetUp(); }, Setup_Run::Write_Output_Options);
}

// Every data format is listed by its row's line, on the .out and the .sum, with the pattern
// number after it.
TEST_F(Output_Options, EveryDataFormatListedByItsLine) {
  // Walks through the reader's own table of formats, so a row added there is tested here without a
  // change.
  for (const auto& format : Profile_Data_Input::Data_Formats()) {
    // Starts each format from the same job, as the previous round has run the listing on the
    // global state.
    SetUp();
    Pattern(1).Ins = format.code;
    const Listings l = Options();
    // The pattern number is printed three columns wide after the text of the row, which gives two
    // blanks and a 1.
    const std::string line = std::string(format.listing) + "  1";
    EXPECT_TRUE(Has_Line(l.out, line)) << format.code << ": " << line;
    EXPECT_TRUE(Has_Line(l.sum, line)) << format.code << ": " << line;
    // Looked for on the .sum, since the .out does not carry this message even for an unknown code.
    EXPECT_FALSE(Has_Line(l.sum, " => Invalid instr parameter for pattern:  1")) << format.code;
  }
}

// Runs the options twice with the run record switched on, to show that the second record is added
// after the first and does not replace it.
TEST_F(Output_Options, RunRecordOfTwoRunsAppended) {
  Job.Rpa = 1;
  Job.Sym = 1;
  Control_File::PCR_Title = "COMMNaCl run";
  // A fixed text in place of the clock, so that the record can be compared character by character.
  Run_IO::Date_Time_Text = "    Date: 17/12/2026  Time: 10:11:12.130";
  Options();
  // The units are closed by hand after each run, before the next run opens its files and before
  // File_Lines reads them back.
  platform::Close_Unit(2);
  platform::Close_Unit(3);
  // Makes the second record differ from the first in one place that can be checked, the last
  // column of its first GLB1 line.
  Job.Cry = 1;
  Options();
  platform::Close_Unit(2);
  platform::Close_Unit(3);
  const Lines rpa = File_Lines(Run_IO::Job_Code + ".rpa");
  // Text fields are written at full width with trailing blanks: the four letters of "nacl" and 508
  // blanks make 512. The title has lost its leading COMM here too.
  const Lines record = {
      "TITL NaCl run",
      "FILES => PCR-file : " + Run_IO::Job_Code,
      "FILES => DAT-files: nacl" + std::string(508, ' '),
      "DATE & TIME     Date: 17/12/2026  Time: 10:11:12.130" + std::string(30, ' '),
      "REM   NPHASE    IDUM   IASG    NRELL   ICRYG ",
      "GLB1     1       0       0       0       0",
      "REM   JOBTYP   NPROF  NBCKGD   NEXCRG   NSCAT   NORI",
      "GLB1     0       7       0       0       0       0",
      "REM    IWGT    ILOR   IRESO    ISTEP    IXUNIT  ICORR ",
      "GLB2     0       0       0       0       0       0",
      "REM   IOT   IPL   IPC   MAT   NXT  lst1  lst2  lst3  NLIN  PL_PRF",
      "OUT1    0     0     0     0     1     0     0     0     0     1",
      "REM   instr  JCIL  JSY  jlkh  jfou ISHOR ianaly",
      "OUT2    0     1     1     0     0     0     0",
      "REM    MAT   NXT   NLIN  JCIL  JSY  ISHOR ",
      "OUT1    0     1     0     1     1     0",
      "REM    IOT   IPL   IPC  LST1  LST2  LST3  ",
      "OUT2    0     0     0     0     0     0",
      "REM  PL_PRF INSTR  JLKH JFOU  IANALY",
      "OUT3    1     0     0     0     0"};
  // Twice the length of one record proves that both runs are there, and it must hold before the
  // iterators below are moved by one record. One record has 20 lines, so 40 are expected.
  ASSERT_EQ(rpa.size(), 2 * record.size());
  Expect_Lines(Lines(rpa.begin(), rpa.begin() + long(record.size())), record);
  // Skips the 20 lines of the first record and then five more, which lands on the first GLB1 line
  // of the second; its last column, ICRYG, is now 1.
  EXPECT_EQ(rpa[record.size() + 5], "GLB1     1       0       0       0       1");
  const Lines sym = File_Lines(Run_IO::Job_Code + ".sym");
  // After two runs the .sym still has a single title line, so unlike the .rpa it does not grow
  // from run to run.
  Expect_Lines(sym, {" NaCl run"});
}

TEST_F(Output_Options, UnopenableRunRecordStops) {
  Job.Rpa = 1;
  // The directory does not exist, so opening the record for appending must fail and stop the run
  // with the name of the file.
  Run_IO::Job_Code = test_scratch::Path("missing_dir/job");
  Expect_Stop(Setup_Run::Write_Output_Options, {"Error opening file:", "job.rpa"});
}

// ---------------------------------------------------------------------------------------
// Instrument listing
// ---------------------------------------------------------------------------------------

TEST_F(Output_Options, LowAngleLineBackgroundPointsAndExcludedRegions) {
  auto& pt = Pattern(1);
  // Set by hand because Write_Run_Conditions, which normally sets it, is not run in this test.
  pt.Xray_Flag = 1;
  pt.Sent0 = 5.0f;
  pt.Nba = 4;
  pt.Nex = 2;
  pt.Bkg_Points_Refined = true;
  pt.Thmin = 5.0f;
  pt.Thmax = 80.0f;
  const float positions[] = {10.0f, 20.0f, 25.0f, 60.0f};
  // The heights and codes sit from slot 14 (index 13) on. Point i has height 100 + i and code 10*i
  // + 1, so the codes 11, 21, 31 and 41 refine parameters 1 to 4.
  for (int i = 1; i <= 4; ++i) {
    pt.Background_Positions[std::size_t(i - 1)] = positions[i - 1];
    pt.Global.Value[std::size_t(12 + i)] = 100.0f + float(i);
    pt.Global.Mult[std::size_t(12 + i)] = 10.0f * float(i) + 1.0f;  // parameters 1 to 4
  }
  // The second region lies inside the first, so the included data are 5 to 18 and 70 to 80. The
  // point at 25 falls into both regions, which is why its line appears twice in the listing.
  pt.Excluded_Regions[0] = {18.0f, 70.0f};
  pt.Excluded_Regions[1] = {24.0f, 26.0f};
  // Must agree with the highest parameter number in the codes, as the listing lowers it by one for
  // the point it fixes.
  Job.N_Refined_Par = 4;
  const Listings l = Run_Listed(Setup_Run::Write_Instrument_Listing);
  // The points at 20 and 60 stand in the first region but shape the included data below 18
  // and above 70: they stay refined.  The one at 25 reaches only excluded data: it is fixed
  // and listed for both regions, and its parameter number goes to the one above it.
  Expect_Lines(l.out, {" => Low angle scale factor multiplied by sin(theta)/sin(t0), where t0=    5.00",
                       " => Background height fixed to      103.00 at point (in excluded region):        25.00",
                       " => Background point Bck_2 at 25.00 (codeword 31.00) shapes no included point: not refined",
                       " => Background height fixed to      103.00 at point (in excluded region):        25.00",
                       "",
                       " => Excluded regions for Pattern#  1",
                       "    From     to",
                       "     18.0000     70.0000",
                       "     24.0000     26.0000",
                       " => Number of Least-Squares parameters varied:     3"});
  // Parameters 1 and 2 lie below the removed number 3 and keep their codes 11 and 21. The point at
  // 25 drops to 0, and the one at 60 moves from parameter 4 to 3, so its code goes from 41 to 31
  // and the numbering has no gap.
  EXPECT_EQ(pt.Global.Mult[13], 11.0f);  // slot 14: the point at 10
  EXPECT_EQ(pt.Global.Mult[14], 21.0f);
  EXPECT_EQ(pt.Global.Mult[15], 0.0f);
  EXPECT_EQ(pt.Global.Mult[16], 31.0f);
  // Gives the second point a code different from its neighbours, so that the code column of the
  // next listing can be told apart: 1.00 at 10 and 0.00 at 20.
  for (int i = 1; i <= 4; ++i) pt.Global.Mult[std::size_t(12 + i)] = i == 2 ? 0.0f : 1.0f;

  // Six or more points are listed with their codes; with Cry 1 no background lines at all.
  pt.Nba = 6;
  // Without excluded regions no point is fixed or renumbered, so the codes are listed as set.
  pt.Nex = 0;
  const Listings six = Run_Listed(Setup_Run::Write_Instrument_Listing);
  // Four lines cover the two headings and the first two points. Points 5 and 6 are given no
  // positions in this test and are not compared.
  Expect_Lines(From(six.out, " => Background ==> ", 4), {" => Background ==> ", "    Position   Intensity",
                                                        "       10.00      101.00        1.00",
                                                        "       20.00      102.00        0.00"});
  Job.Cry = 1;
  const Listings cry = Run_Listed(Setup_Run::Write_Instrument_Listing);
  EXPECT_FALSE(Has_Line(cry.out, " => Background ==> "));
}

// Adds the element table and a short way to fill in scattering entries. The listing changes the
// entries as well as printing them, so the tests check both the text and the stored values.
class Scattering_Entries : public Output_Options {
 protected:
  // The base version has to be called explicitly, as this one hides it. It comes first because it
  // builds the fresh job.
  void SetUp() override {
    Output_Options::SetUp();
    // Entries that take their coefficients by element name, such as the iron entry of type 2
    // below, need this table in memory.
    QZTV_Element_Tables::Load_Xray_Form_Table();
  }
  static Engine_State::Species_Form_Factor_Arrays& S() { return Engine_State::Species_Form_Factors(1); }
  // k counts entries from 1, the arrays from 0. v1 and v2 are the two dispersion terms for X-rays
  // but the real and imaginary scattering lengths for neutrons, since both use the same storage.
  static void Entry(int k, const char* name, float v1, float v2, int type) {
    S().Species_Name[std::size_t(k - 1)] = name;
    S().Species_Fp[std::size_t(k - 1)] = v1;
    S().Species_Fpp[std::size_t(k - 1)] = v2;
    S().Species_Kind[std::size_t(k - 1)] = type;
  }
  static Lines Listing() { return Run_Listed([] { Setup_Run::Write_Scattering_Entries(1); }).out; }
};

// For type 0 with X-rays the coefficients are those supplied with the entry. None are given for
// the oxygen here and its line shows zeros, so the element table is not consulted.
TEST_F(Scattering_Entries, XrayEntriesAreLowerCasedAndListed) {
  Job.Nsc[0] = 2;
  Entry(1, "FE3", 0.1f, 0.2f, 0);
  Entry(2, "O", 0.0f, 0.0f, 0);
  S().Species_Values[0] = {};
  // Nine numbers make one set, 0.5 to 4.5 here: four pairs of a and b, then the constant c at
  // index 8.
  for (int j = 0; j < 9; ++j) S().Species_Values[0][std::size_t(j)] = 0.5f * float(j + 1);
  Expect_Lines(Listing(),
               {" => Scattering factors ==>",
                " -> For fe3  Dfp=  0.100000 Dfpp=  0.200000",
                "    Coefficients:   0.500000  1.000000  1.500000  2.000000  2.500000  3.000000  3.500000  4.000000  4.500000",
                " -> For o    Dfp=  0.000000 Dfpp=  0.000000",
                "    Coefficients:   0.000000  0.000000  0.000000  0.000000  0.000000  0.000000  0.000000  0.000000  0.000000"});
  // The lower-cased name is written back into the entry, so what runs later sees "fe3" and not
  // "FE3".
  EXPECT_EQ(S().Species_Name[0], "fe3");
  EXPECT_EQ(S().Species_Name[1], "o");
}

TEST_F(Scattering_Entries, NeutronLengthsClearTheCoefficients) {
  Pattern(1).Job = 1;
  Job.Nsc[0] = 1;
  Entry(1, "Fe", 0.945f, 0.0f, 0);
  // A leftover value, put in so that the zero checked below proves the listing cleared it. The
  // name of a neutron entry keeps its capital, unlike that of an X-ray one.
  S().Species_Values[0][3] = 2.0f;
  Expect_Lines(Listing(), {" => Scattering lengths (real & imaginary parts) ==>", "    For Fe     0.945000  0.000000"});
  EXPECT_EQ(S().Species_Values[0][3], 0.0f);
  EXPECT_EQ(S().Species_Name[0], "Fe");
}

// Type 2 makes a neutron entry behave as an X-ray one: the heading speaks of factors, the name is
// lower-cased and the coefficients come from the table, while the first value is still listed in
// the Dfp column.
TEST_F(Scattering_Entries, NeutronEntryOfTypeTwoTakesTheXrayCoefficients) {
  Pattern(1).Job = 1;
  Job.Nsc[0] = 1;
  Entry(1, "Fe", 0.945f, 0.0f, 2);
  const Lines out = Listing();
  // Guards the indexing below, which would read past the end of a shorter listing.
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], " => Scattering factors ==>");
  EXPECT_EQ(out[1], " -> For fe   Dfp=  0.945000 Dfpp=  0.000000");
  // Iron from the International Tables coefficients: a1 = 11.7695, b1 = 4.7611, c = 1.0369.
  EXPECT_EQ(out[2].substr(0, 38), "    Coefficients:  11.769500  4.761100");
  // Index 8 is the constant c. Checking the array shows that the table's set was stored in the
  // entry and not just printed.
  EXPECT_FLOAT_EQ(S().Species_Values[0][8], 1.0369f);
}

// The entry starts with 0.3 and 0.4, and both are listed as zero.
TEST_F(Scattering_Entries, ElectronEntriesLoseTheirDispersion) {
  Pattern(1).Job = 4;
  Job.Nsc[0] = 1;
  Entry(1, "si", 0.3f, 0.4f, 1);
  const Lines out = Listing();
  // Compares the first four lines; whatever follows them in the listing is not checked here.
  Expect_Lines(Lines(out.begin(), out.begin() + 4),
               {" => Scattering factors ==>",
                " => Electron diffraction, scattering factors calculated using the Mott formula fe=(Z-fx(s))/s^2",
                "    The coefficients below correspond to the calculation of fx(s)= Sum{a(i)exp(-b(i)*s^2)}+c  ",
                " -> For si   Dfp=  0.000000 Dfpp=  0.000000"});
  EXPECT_EQ(S().Species_Fp[0], 0.0f);
}

TEST_F(Scattering_Entries, TablesForLinearInterpolation) {
  // A negative count selects tables in place of coefficients: -1 means one entry with a table.
  Job.Nsc[0] = -1;
  Entry(1, "Xx", 0.5f, 0.0f, 1);
  // The table has two points, at 1000/d = 0 and 500, the latter being d = 2. The factors go into
  // Species_Values, the array that otherwise holds the nine coefficients. The name "Xx" is no
  // element and is listed unchanged.
  S().Table_Count[0] = 2;
  S().Table_Abscissae[0][0] = 0.0f;
  S().Table_Abscissae[0][1] = 500.0f;
  S().Species_Values[0][0] = 26.0f;
  S().Species_Values[0][1] = 18.5f;
  Expect_Lines(Listing(), {" => Scattering factors ==>",
                           "",
                           "     *(Tables for Linear Interpolation)*",
                           "",
                           " => For Xx   Dfp=  0.500000 Dfpp=  0.000000",
                           " =>  R*=1000/d       F(R*)   ",
                           "",
                           "       0.00000      26.00000",
                           "     500.00000      18.50000"});
}

}  // namespace

}  // namespace output_options_test
