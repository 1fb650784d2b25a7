// The parameters of a phase in each pattern: the value and codeword listings of powder,
// time-of-flight and single-crystal patterns, the repaired starting values, the
// microstructure model texts, the cell report and the local frames of density-model atoms.
#include "engine/setup/tests/phase_stages_support.h"

#include "crystal/QZTV_Cell_Metrics.h"
#include "engine/data/Profile_Data_Input.h"
#include "engine/services/Run_IO.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace phase_parameters_test {

namespace {

using namespace Engine_State;
using namespace phase_test;
using setup_test::Expect_Lines;
using setup_test::From;
using setup_test::Has_Line;

// A monoclinic phase (P 21/c, a 5, b 6, c 7, beta 100) in npatt constant-wavelength patterns.
void Monoclinic(int npatt = 1) {
  // The job is rebuilt before anything is set, so a test can call this again inside a loop and
  // start from the same values. Anything a test changes, such as Npr or a slot, has to be set
  // after this call.
  setup_test::Fresh_Job(npatt);
  Phase_From_Symbol(1, "P 21/c", npatt);
  auto& ph = Phase(1);
  // The cell is stored twice, here in the phase's record and below as six numbers in each pattern.
  // Keep both in step: the first test compares the volume the stage computes for the pattern with
  // the volume held in this record.
  QZTV_Cell_Metrics::Set_Cell_Record({5.0f, 6.0f, 7.0f}, {90.0f, 100.0f, 90.0f}, ph.Phase_Cell_Record, "A");
  for (int p = 1; p <= npatt; ++p) {
    auto& pp = Phase_Pattern(1, p);
    pp.Phase_Pattern_Cell = {5.0f, 6.0f, 7.0f, 90.0f, 100.0f, 90.0f};
    pp.Npr = 7;
    // Value is indexed from 0. As the listing in the first test shows, 0 is the scale, 1 the
    // overall temperature factor, 2 to 4 are U, V, W, 14 and 15 are X and Y, and 16 is ETA. X
    // starts negative on purpose: with Npr 7 the plain fixture already triggers the repair to
    // 0.001.
    auto& v = pp.Slots.Value;
    v[0] = 0.0025f, v[16] = 0.5f, v[1] = 0.3f, v[2] = 0.1f, v[3] = -0.05f, v[4] = 0.06f, v[14] = -0.02f, v[15] = 0.05f;
    v[11] = 1.0f;
    // Mult holds the codewords under the same indices as Value, so 11 belongs to the scale in slot
    // 0 and 21 to the cell edge a in slot 5. The other codewords are listed as 0.
    pp.Slots.Mult[0] = 11.0f;
    pp.Slots.Mult[5] = 21.0f;
  }
}

// Runs a stage with the screen output sent to a scratch file, returning the screen lines and
// handing the .out, .sum and .sym listings back through l. Unit 60 keeps clear of units 7, 8 and
// 3, which Run_Stage opens for those listings.
setup_test::Lines Screen_Of(const std::function<void()>& stage, Listings& l) {
  const std::string screen = test_scratch::Path("screen.txt");
  platform::Open_Unit(60, screen, {platform::File_Status::Replace, platform::File_Action::Write});
  Run_IO::Screen_Unit = 60;
  l = Run_Stage(stage);
  // The screen goes back to unit 6 before unit 60 is closed, so later messages don't go to a
  // closed unit. The file is read after the close, when everything written to it has been flushed.
  Run_IO::Screen_Unit = 6;
  platform::Close_Unit(60);
  return setup_test::File_Lines(screen);
}

TEST(PhaseParameters, ConstantWavelengthValuesAndCodewords) {
  Monoclinic();
  Listings l;
  const auto screen = Screen_Of([] { Setup_Phase::Phase_Parameters_Stage(1); }, l);
  // The second argument of From is the heading to start at and the third the number of lines to
  // take. That number has to match the length of the expected list, here 32, so adding a line to
  // the listing means changing both.
  Expect_Lines(From(l.out, " =>-------> PROFILE PARAMETERS FOR PATTERN:  1", 32),
               {" =>-------> PROFILE PARAMETERS FOR PATTERN:  1",
                " => Overall scale factor:   0.250000E-02",
                " => ETA (p-Voigt) OR M (Pearson VII):   0.5000",
                " => Overall temperature factor:      0.30000",
                " => Halfwidth U,V,W:      0.10000    -0.05000     0.06000",
                " => X and Y parameters:      -0.0200      0.0500",
                " => Direct cell parameters:    5.0000   6.0000   7.0000  90.0000 100.0000  90.0000",
                " => Preferred orientation parameters:   1.0000  0.0000",
                " => Asymmetry parameters     :      0.00000     0.00000     0.00000     0.00000",
                " => Strain parameters        :      0.00000     0.00000     0.00000",
                " => Size   parameters        :      0.00000     0.00000",
                " => Further shape parameters (S_L and D_L):   0.00000   0.00000",
                "    S_L is source width/detector distance",
                "    D_L is detector width/detector distance",
                " Input X and/or Y parameters negative!",
                "                (value fixed at 0.001)",
                "",
                " ==> CODEWORDS FOR PROFILE PARAMETERS of PATTERN#  1",
                " => Overall scale factor:   11.000",
                " => ETA (p-Voigt) OR M (Pearson VII):    0.000",
                " => Overall temperature factor:    0.000",
                " => Halfwidth U,V,W:    0.000   0.000   0.000",
                " => X and Y parameters:    0.000   0.000",
                " => Direct cell parameters:   21.000   0.000   0.000   0.000   0.000   0.000",
                " => Preferred orientation parameters:    0.000   0.000",
                " => Asymmetry parameters     :    0.000   0.000   0.000   0.000",
                " => Strain parameters        :    0.000   0.000   0.000",
                " => Size   parameters        :    0.000   0.000",
                " => The  0th model for strain is used",
                "",
                " => Cell constraints according to Laue symmetry: 2/m  ",
                ""});
  // X negative with the profile code 7: set to 0.001 after the listing, Y kept.
  EXPECT_FLOAT_EQ(Phase_Pattern(1, 1).Slots.Value[14], 0.001f);
  EXPECT_FLOAT_EQ(Phase_Pattern(1, 1).Slots.Value[15], 0.05f);
  // The screen shows the same two lines as the listing with \" => \" put in front. The listing
  // lines begin with a blank of their own, which is why two blanks follow the arrow here.
  Expect_Lines(screen, {" =>  Input X and/or Y parameters negative!", " =>                 (value fixed at 0.001)"});
  // The volume of the pattern's cell against the library's cell record.
  EXPECT_NEAR(Phase_Pattern(1, 1).Phase_Pattern_Volume, Phase(1).Phase_Cell_Record.Cell_Volume, 1e-3f);
  // With alpha and gamma at 90 degrees the volume is a*b*c*sin(beta): 5 * 6 * 7 = 210, times
  // sin(100) = 0.9848, gives about 206.81. This checks the volume independently of the library's
  // cell record.
  EXPECT_NEAR(Phase_Pattern(1, 1).Phase_Pattern_Volume, 210.0 * std::sin(100.0 * M_PI / 180.0), 1e-3);
  // The Cartesian matrices of the phase are those of its cell.
  EXPECT_EQ(Phase(1).Phase_Cr_Orth, Phase(1).Phase_Cell_Record.Cr_Orth_cel);
  // The indices are swapped because the phase keeps this matrix transposed. An element off the
  // diagonal is needed for the check, since diagonal elements are the same in a matrix and its
  // transpose.
  EXPECT_EQ(Phase(1).Phase_Orth_Cr_T[0][2], Phase(1).Phase_Cell_Record.Orth_Cr_cel[2][0]);
}

// A negative X or Y of a Thompson-Cox-Hastings phase starts the run at 0.001, each on its own,
// said on the screen and in the listing (which lists the value as read); the rewritten control
// file keeps the raised value. Other profiles keep X and Y as given, and so do values at 0.
TEST(PhaseParameters, NegativeLorentzianWidthsRaisedAndSaid) {
  // x and y are the values before the stage, x_run and y_run those expected after it. One flag
  // covers both because the message is the same whichever of the two was raised.
  struct Case {
    int npr;
    float x, y, x_run, y_run;
    bool said;
  };
  // The rows pin the condition to strictly below 0 with no tolerance: -1.0e-7 is raised to 0.001,
  // while 0 stays 0 and is not lifted to 0.001. In the second row X stays at 0.044015 although Y
  // is replaced, so one negative value must not reset the other.
  const Case cases[] = {
      {7, -0.02f, 0.05f, 0.001f, 0.05f, true},         // X alone
      {7, 0.044015f, -0.000978f, 0.044015f, 0.001f, true},  // Y alone: an instrument's calibration
      {7, -1.0e-7f, -3.0f, 0.001f, 0.001f, true},      // both, however small or large
      {7, 0.0f, 0.0f, 0.0f, 0.0f, false},
      {7, 0.3f, 2.0f, 0.3f, 2.0f, false},
      {5, -0.02f, -0.01f, -0.02f, -0.01f, false},      // pseudo-Voigt: X and Y are mixing terms
  };
  const std::string raised[] = {" Input X and/or Y parameters negative!", "                (value fixed at 0.001)"};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "Npr " << c.npr << ", X " << c.x << ", Y " << c.y);
    Monoclinic();
    Phase_Pattern(1, 1).Npr = c.npr;
    // This is a reference into the job state, so after the stage v shows what the stage left
    // there. It is taken anew in each pass, after Monoclinic has rebuilt the job.
    auto& v = Phase_Pattern(1, 1).Slots.Value;
    v[14] = c.x, v[15] = c.y;
    Listings l;
    const auto screen = Screen_Of([] { Setup_Phase::Phase_Parameters_Stage(1); }, l);
    // Exact comparison is right here: a value is either left untouched or set to the constant
    // 0.001f, with no arithmetic in between that could round.
    EXPECT_EQ(v[14], c.x_run);
    EXPECT_EQ(v[15], c.y_run);
    for (const std::string& line : raised) {
      EXPECT_EQ(Has_Line(l.out, line), c.said) << line;
      EXPECT_EQ(Has_Line(screen, " => " + line), c.said) << line;
    }
  }
}

// S_L and D_L below 0 are used as given, with a warning on the screen and in the listing.
TEST(PhaseParameters, NegativeAxialDivergenceIsSaid) {
  Monoclinic();
  // Slot 40 holds S_L. D_L is left at 0, the lowest value that gives no warning, so this test also
  // covers that limit.
  Phase_Pattern(1, 1).Slots.Value[40] = -0.01f;
  Listings l;
  const auto screen = Screen_Of([] { Setup_Phase::Phase_Parameters_Stage(1); }, l);
  const std::string warning =
      " => Warning: S_L = -0.01000 of phase 1 in pattern 1 is below 0: S_L and D_L are lengths over the radius, 0 or more";
  EXPECT_TRUE(Has_Line(l.out, warning));
  // The fixture's negative X puts its own message on the screen, so the warning is searched for
  // and counted instead of comparing the whole screen. It must appear exactly once.
  EXPECT_EQ(std::count_if(screen.begin(), screen.end(), [&](const std::string& line) { return line.find(warning) != std::string::npos; }),
            1);
  EXPECT_FLOAT_EQ(Phase_Pattern(1, 1).Slots.Value[40], -0.01f);
  // The text \"D_L = \" would come from a warning about D_L. The ordinary listing lines that
  // mention D_L, such as \"D_L is detector width\", don't contain it and so don't disturb the
  // check.
  for (const auto& line : l.out) EXPECT_EQ(line.find("D_L = "), std::string::npos) << line;
}

TEST(PhaseParameters, StartingValueRepairs) {
  // Slot 11 is the first preferred-orientation parameter and starts at 1.0. With Nor 1 and a
  // nonzero codeword (21) the stage moves it to 0.999; with codeword 0 the parameter is not
  // refined and stays exactly 1.0.
  for (float code : {21.0f, 0.0f}) {
    Monoclinic();
    Pattern(1).Nor = 1;
    Phase_Pattern(1, 1).Slots.Mult[11] = code;
    Phase_Pattern(1, 1).Npr = 5;
    Run_Stage([] { Setup_Phase::Phase_Parameters_Stage(1); });
    EXPECT_FLOAT_EQ(Phase_Pattern(1, 1).Slots.Value[11], code != 0.0f ? 0.999f : 1.0f);
    EXPECT_FLOAT_EQ(Phase_Pattern(1, 1).Slots.Value[14], -0.02f);  // X kept with Npr 5
  }
  Monoclinic();
  // For Jbt -2 the scale factor is not refined: the stage clears the fixture's codeword 11 and
  // says so on the screen. The fixture is rebuilt first so that the Nor and Npr set in the loop
  // play no part.
  Phase(1).Jbt = -2;
  Listings l;
  const auto screen = Screen_Of([] { Setup_Phase::Phase_Parameters_Stage(1); }, l);
  EXPECT_EQ(Phase_Pattern(1, 1).Slots.Mult[0], 0.0f);
  EXPECT_TRUE(Has_Line(screen, " => Scale factor fixed for phase:       1"));
}

TEST(PhaseParameters, MarchDollaseAxes) {
  Monoclinic();
  Pattern(1).Nor = 2;
  auto& pp = Phase_Pattern(1, 1);
  pp.naxes = 2;
  pp.N_Int_steps = 5;
  pp.PO_Directions[0] = {1.0f, 0.0f, 0.0f, 0.0f};
  pp.PO_Directions[1] = {0.0f, 0.0f, 1.0f, 0.0f};
  const float v[] = {1.1f, 0.6f, 0.9f, 0.4f}, c[] = {31.0f, 41.0f, 0.0f, 0.0f};
  // From slot 84 on, each axis takes two neighbouring slots, the March-Dollase coefficient and
  // then its fraction. Axis 1 thus reads 1.1 and 0.6 from slots 84 and 85, axis 2 reads 0.9 and
  // 0.4 from 86 and 87, and the codewords in Mult follow the same layout.
  for (int k = 0; k < 4; ++k) pp.Slots.Value[std::size_t(84 + k)] = v[k], pp.Slots.Mult[std::size_t(84 + k)] = c[k];
  const auto l = Run_Stage([] { Setup_Phase::Phase_Parameters_Stage(1); });
  Expect_Lines(From(l.out, " =>  March-Dollase multi-axial model for preferred orientation (naxes, NOrstp)", 5),
               {" =>  March-Dollase multi-axial model for preferred orientation (naxes, NOrstp)", "     2     5",
                "!    Pref-hkl           MD-r   Code(MD-r)    Fraction  Code(Fract.)",
                "  1.00  0.00  0.00      1.1000   31.000      0.6000   41.000",
                "  0.00  0.00  1.00      0.9000    0.000      0.4000    0.000"});
}

TEST(PhaseParameters, TimeOfFlightAbsorptionAndCodewords) {
  for (int npr : {9, 10, 7}) {
    Monoclinic();
    auto& pat = Pattern(1);
    pat.Uni = 1;
    pat.Iabscor = 2;
    // Global slot 8 holds twice the sine of theta. For 2theta 90 that is 2 * sin(45) = 1.4142, and
    // the stage has to halve it, because the expected coefficients below are computed from sin(45)
    // itself.
    pat.Global.Value[8] = 2.0f * std::sin(float(M_PI) / 4.0f);  // 2theta 90
    Phase_Pattern(1, 1).Npr = npr;
    // Cleared before the run so that the zeros expected for Npr 7 show that this run computed
    // nothing, and are not mixed up with coefficients left by the passes for 9 and 10.
    Profile_Data_Input::Tof_Abs_Coeff(1) = {};
    const auto l = Run_Stage([] { Setup_Phase::Phase_Parameters_Stage(1); });
    std::array<float, 10> want{};
    if (npr != 7) Profile_Data_Input::Absorption_Coefficients(std::sin(float(M_PI) / 4.0f), want);
    EXPECT_EQ(Profile_Data_Input::Tof_Abs_Coeff(1), want);
    EXPECT_TRUE(Has_Line(l.out, " => Codeword - Overall scale factor:  0.110000E+02"));
    EXPECT_TRUE(Has_Line(l.out, " => Codewords - Direct cell parameters:   21.000   0.000   0.000   0.000   0.000   0.000"));
    // The four thermal parameters belong to Npr 10 alone, so both their values and their codewords
    // must be absent from the listings for 9 and 7.
    EXPECT_EQ(Count_Prefix(l.out, " => Codewords - Thermal alpha0t,beta0t,alpha1t,beta1t:"), npr == 10 ? 1 : 0);
    EXPECT_EQ(Count_Prefix(l.out, " => Thermal alpha0t,beta0t,alpha1t,beta1t:"), npr == 10 ? 1 : 0);
    // In a time-of-flight pattern the slots that hold U, V, W elsewhere are listed as Sig-2,
    // Sig-1, Sig-0, so the fixture's 0.1, -0.05 and 0.06 reappear here under other names.
    EXPECT_TRUE(Has_Line(l.out, " => T.O.F. Gaussian variances Sig-2, Sig-1, Sig-0:      0.10000    -0.05000     0.06000"));
  }
}

TEST(PhaseParameters, SingleCrystalScaleFactorsAndDomains) {
  Monoclinic();
  auto& pp = Phase_Pattern(1, 1);
  pp.Irf = 4;
  // Scale factors are listed in whole rows of six. Thirteen factors reach one number into the
  // third row, so 13 to 18 are printed in full and the row 19 to 24 is left out.
  pp.Num_ScaleFact = 13;
  // Scale_Factor_Slot returns a slot counted from 1, hence the -1 for the array index. Factor k
  // gets the value k, so a number in the listing tells which factor it came from.
  for (int k = 1; k <= 24; ++k) pp.Slots.Value[std::size_t(Setup_Phase::Scale_Factor_Slot(k) - 1)] = float(k);
  auto l = Run_Stage([] { Setup_Phase::Phase_Parameters_Stage(1); });
  Expect_Lines(From(l.out, " =>-------> SCALE FACTORS, EXTINCTION AND CELL PARAMETERS FOR PATTERN:  1", 4),
               {" =>-------> SCALE FACTORS, EXTINCTION AND CELL PARAMETERS FOR PATTERN:  1",
                " => Scale factors ( 1: 6) :   0.100000E+01  0.200000E+01  0.300000E+01  0.400000E+01  0.500000E+01  0.600000E+01",
                " => Scale factors ( 7:12) :  0.700000E+01  0.800000E+01  0.900000E+01  0.100000E+02  0.110000E+02  0.120000E+02",
                " => Scale factors (13:18) :  0.130000E+02  0.140000E+02  0.150000E+02  0.160000E+02  0.170000E+02  0.180000E+02"});
  EXPECT_TRUE(Has_Line(l.out, " => Scale factors (13:18):    0.000   0.000   0.000   0.000   0.000   0.000"));
  EXPECT_FALSE(Has_Line(l.out, " => Scale factors (19:24):    0.000   0.000   0.000   0.000   0.000   0.000"));
  // The stage now runs twice more on the same state. One fraction fewer than there are domains is
  // listed, taken from the second scale factor on: 7 domains give the six values 2 to 7 and an
  // empty second row, and 1 domain gives a heading with no numbers.
  for (int domains : {7, 1}) {
    Phase(1).N_Domains = domains;
    l = Run_Stage([] { Setup_Phase::Phase_Parameters_Stage(1); });
    Lines want{" ==> Scale and Domain Fractions:", " => Scale factor :    1.000"};
    if (domains == 7)
      want.insert(want.end(), {" => Domain Fractions ( 1: 6):    2.000   3.000   4.000   5.000   6.000   7.000",
                               "                     ( 7:12): "});
    else
      want.push_back(" => Domain Fractions ( 1: 5): ");
    // The values -0.0200, 0.0500 and 0.5000 are the fixture's slots 14 to 16, read here as
    // extinction parameters. Slot 14 is still negative after the earlier runs although Npr is 7,
    // so the repair of X must not touch a single-crystal pattern.
    want.push_back(
        " => Extinction  parameters:         0.0000        0.0000       -0.0200        0.0500        0.5000        0.0000        0.0000");
    Expect_Lines(From(l.out, " ==> Scale and Domain Fractions:", want.size()), want);
  }
}

// Codeword reports by Str and the strain model, and the clamp of symmetry-mode amplitudes.
TEST(PhaseParameters, StrainSizeAndModeCodewords) {
  Monoclinic();
  auto& ph = Phase(1);
  // Str 1 with strain model 1 lists the fifteen S_HKL terms in three groups of five, each group as
  // names, values and codes. With the heading and the Lorentzian line that makes 1 + 3 * 3 + 1 =
  // 11 lines.
  ph.Str = 1;
  ph.IstrainModel = 1;
  auto l = Run_Stage([] { Setup_Phase::Write_Profile_Codewords(1, 1); });
  Expect_Lines(From(l.out, " => Generalized S_HKL Strain parameters and codes for Laue Class  -1  ", 11),
               {" => Generalized S_HKL Strain parameters and codes for Laue Class  -1  ",
                "         S_400         S_040         S_004         S_220         S_202",
                "  0.000000E+00  0.000000E+00  0.000000E+00  0.000000E+00  0.000000E+00",
                "      0.000000      0.000000      0.000000      0.000000      0.000000",
                "         S_022         S_211         S_121         S_112         S_310",
                "  0.000000E+00  0.000000E+00  0.000000E+00  0.000000E+00  0.000000E+00",
                "      0.000000      0.000000      0.000000      0.000000      0.000000",
                "         S_301         S_130         S_103         S_013         S_031",
                "  0.000000E+00  0.000000E+00  0.000000E+00  0.000000E+00  0.000000E+00",
                "      0.000000      0.000000      0.000000      0.000000      0.000000",
                " =>  Lorentzian strain coeff.+ code       0.000000      0.000000"});
  // Str 2 replaces the plain size line by the generalized size block and keeps the plain strain
  // line. Str 3, tested next, uses the generalized blocks for both: ten strain terms in two groups
  // of five, then six size terms.
  ph.Str = 2;
  ph.IstrainModel = 0;
  l = Run_Stage([] { Setup_Phase::Write_Profile_Codewords(1, 1); });
  EXPECT_EQ(Count_Prefix(l.out, " => Generalized S_HKL"), 0);
  EXPECT_EQ(Count_Prefix(l.out, " => Generalized Size parameters and codes"), 1);
  EXPECT_EQ(Count_Prefix(l.out, " =>  Lorentzian strain coeff.+ code "), 0);
  EXPECT_TRUE(Has_Line(l.out, " => Strain parameters        :    0.000   0.000   0.000"));
  ph.Str = 3;
  l = Run_Stage([] { Setup_Phase::Write_Profile_Codewords(1, 1); });
  Expect_Lines(From(l.out, " => Generalized Strain parameters and codes", 8),
               {" => Generalized Strain parameters and codes",
                "  0.000000E+00  0.000000E+00  0.000000E+00  0.000000E+00  0.000000E+00",
                "      0.000000      0.000000      0.000000      0.000000      0.000000",
                "  0.000000E+00  0.000000E+00  0.000000E+00  0.000000E+00  0.000000E+00",
                "      0.000000      0.000000      0.000000      0.000000      0.000000",
                " => Generalized Size parameters and codes",
                "  0.000000E+00  0.000000E+00  0.000000E+00  0.000000E+00  0.000000E+00  0.000000E+00",
                "      0.000000      0.000000      0.000000      0.000000      0.000000      0.000000"});
  // Jbt -6 with three structural (limit 1.5) and two magnetic (limit 2.0) amplitudes.
  ph.Str = 0;
  ph.Jbt = -6;
  // Furth covers both kinds of amplitude, 3 + 2 = 5, with the structural ones first. Slots 97 to
  // 99 are therefore held to 1.5 and slots 100 and 101 to 2.0.
  ph.Furth = 5;
  ph.N_amplitudes = 3;
  ph.N_magnetic_amplitudes = 2;
  ph.Max_Amplitude_Given = ph.Max_Magnetic_Amplitude_Given = true;
  ph.Max_Mode_Amplitude = 1.5f;
  ph.Max_Magnetic_Amplitude = 2.0f;
  auto& v = Phase_Pattern(1, 1).Slots.Value;
  // The third value, 1.8, lies between the two limits, so it shows that the structural limit
  // applies up to that slot. The sixth, 9.0, lies past the five amplitudes and has to survive
  // unchanged.
  const float given[] = {-3.0f, 1.0f, 1.8f, 2.5f, -2.1f, 9.0f};
  for (int j = 0; j < 6; ++j) v[std::size_t(97 + j)] = given[j];
  // Besides writing the report, this call changes the state: it clamps the amplitudes in Value, so
  // -3.0 becomes -1.5 and 2.5 becomes 2.0.
  l = Run_Stage([] { Setup_Phase::Write_Profile_Codewords(1, 1); });
  const float want[] = {-1.5f, 1.0f, 1.5f, 2.0f, -2.0f, 9.0f};
  for (int j = 0; j < 6; ++j) EXPECT_EQ(v[std::size_t(97 + j)], want[j]) << j;
  EXPECT_TRUE(Has_Line(l.out, " => Amplitudes of symmetry modes limited to interval: ( -1.5000  1.5000 )"));
  EXPECT_TRUE(Has_Line(l.out, " => Amplitudes of magnetic symmetry modes limited to interval: ( -2.0000  2.0000 )"));
}

TEST(PhaseParameters, SizeAndShiftModels) {
  struct Case {
    int size, mods;
    Lines want;
  };
  // Each row gives the complete text for one size or shift model, and a model number of 0 prints
  // nothing. The number is written two characters wide: -1 and 30 fit, while -10 needs three and
  // comes out as \"**\". Model 30 has a heading but no description, and shift model 5 has a notice
  // in place of one.
  const Case cases[] = {
      {-1, 0, {" => The -1th model for size is used", " => Needle-like size effect: Lorentzian FWHM",
               "    modeled as HL*cos(theta)=Y + e sin(Phi), Y is the isotropic part",
               "    e is the anisotropic component AND phi=[hkl]^[uvw]", " => Platelet(1) or Needle(-1) axis:   0.0000  0.0000  1.0000"}},
      {-10, 0, {" => The **th model for size is used"}},
      {30, 0, {" => The 30th model for size is used"}},
      {0, -1, {"", " => The -1th model for hkl-dependent Shift is used", " => Uniaxial shifts along a direction [S1,S2,S3] ",
               "     Shift of Bragg reflections of the form: ", "             Shv = Shift1 * cos(Phi)    (Ishif= 1)",
               "          or Shv = Shift1 * sin(Phi)    (Ishif=-1)", "     Where Phi is the angle: between [hkl] and [S1,S2,S3]",
               " => Shift parameters:    0.00000   0.00000   0.00000", "              Codes :    0.00000   0.00000   0.00000",
               " => Shift-cos(1) or Shift-sin(-1) axis:   1.0000  0.0000  0.0000"}},
      {0, 5, {"", " => The  5th model for hkl-dependent Shift is used", " ==> Sorry, no shift model available!   5",
              " => Shift parameters:    0.00000   0.00000   0.00000", "              Codes :    0.00000   0.00000   0.00000"}},
  };
  for (const auto& c : cases) {
    Monoclinic();
    auto& ph = Phase(1);
    ph.Str = 1;
    ph.Size_Model = c.size;
    ph.ModS = c.mods;
    ph.Platelet_Needle_Vector = {0.0f, 0.0f, 1.0f, 0.0f};
    ph.Shift_Axis = {1.0f, 0.0f, 0.0f, 0.0f};
    const auto l = Run_Stage([] { Setup_Phase::Microstructure_Reports(1, 1); });
    Expect_Lines(l.out, c.want);
  }
  Monoclinic();
  auto& ph = Phase(1);
  ph.Str = 2;
  // A negative ModS of -3 goes with three conditions. Each entry holds the factors of H, K and L,
  // then the n multiple and the offset, so {1, 0, 0, 2, 1} is listed as 1H + 0K + 0L = 2n +/- 1.
  // Slot 64 supplies the shift of this second condition.
  ph.ModS = -3;
  ph.Shift_Conditions[0] = {0, 0, 0, 1, 0};
  ph.Shift_Conditions[1] = {1, 0, 0, 2, 1};
  ph.Shift_Conditions[2] = {0, 0, 0, 2, 1};
  Phase_Pattern(1, 1).Slots.Value[64] = 0.25f;
  const auto l = Run_Stage([] { Setup_Phase::Microstructure_Reports(1, 1); });
  // The count covers conditions whose H, K and L factors are all 0. The first and third qualify,
  // the second has 1 for H, which gives 2.
  EXPECT_EQ(ph.Zero_HKL_Shift_Count, 2);
  Expect_Lines(From(l.out, " => Shift conditions and shift parameters", 4),
               {" => Shift conditions and shift parameters",
                "     0H +   0K +   0L =   1n +/-   0   Shift-param:     0.00000  Code:      0.000",
                "     1H +   0K +   0L =   2n +/-   1   Shift-param:     0.25000  Code:      0.000",
                "     0H +   0K +   0L =   2n +/-   1   Shift-param:     0.00000  Code:      0.000"});
  EXPECT_EQ(Count_Prefix(l.out, " => The "), 1);  // Str 2: no size, no strain
}

// A phase over three patterns with a density-model atom rotated -30 degrees about c.
TEST(PhaseParameters, CellReportOnceAndRotationAboutAnAxis) {
  Monoclinic(3);
  // The phase's cell is replaced by one with right angles, so the crystal axes and the Cartesian
  // axes point the same way and the expected frame is a plain rotation about z.
  QZTV_Cell_Metrics::Set_Cell_Record({5.0f, 5.0f, 7.0f}, {90.0f, 90.0f, 90.0f}, Phase(1).Phase_Cell_Record, "A");
  Phase(1).Nat = 1;
  Set_Atom(1, "Cu1", "DIPO", 0.0f, 0.0f, 0.0f);
  // Spc counts density models from 1, so 1 selects Orbital_Models[0], the entry filled in below.
  Atom(1).Spc = 1;
  auto& obj = Job.Orbital_Models[0];
  obj = {};
  obj.Frame_Angle = 30.0f;
  obj.Frame_Axis = {0.0f, 0.0f, 1.0f};
  const auto l = Run_Stage([] { Setup_Phase::Phase_Parameters_Stage(1); });
  // The cell constraints are reported once for each of the three patterns, but the metric
  // information belongs to the phase and must not be repeated with them.
  EXPECT_EQ(Count_Prefix(l.out, " => Cell constraints according to Laue symmetry: "), 3);
  EXPECT_EQ(Count_Prefix(l.out, "        Metric information:"), 1);
  const float c = std::cos(float(M_PI) / 6.0f), s = std::sin(float(M_PI) / 6.0f);
  const auto& r = obj.Frame_Rotation;
  EXPECT_NEAR(r[0][0], c, 1e-6f);
  EXPECT_NEAR(r[0][1], s, 1e-6f);
  // A Frame_Angle of 30 puts +0.5 in row 0 and -0.5 in row 1. The sign matters in the listing too:
  // its first line is column 0 of the matrix, 0.8660, -0.5000, 0.0000.
  EXPECT_NEAR(r[1][0], -s, 1e-6f);
  EXPECT_NEAR(r[1][1], c, 1e-6f);
  EXPECT_NEAR(r[2][2], 1.0f, 1e-6f);
  // Listed column by column.
  Expect_Lines(From(l.out, " => Rotation matrix to local cartesian axis for atom: Cu1    DIPO", 2),
               {" => Rotation matrix to local cartesian axis for atom: Cu1    DIPO", "      0.8660     -0.5000      0.0000"});
}

// Four atoms of an orthorhombic cell: Fe1 -> O1 along c, O2 -> O3 with a part along a.
void Frame_Atoms() {
  setup_test::Fresh_Job(1);
  Phase_From_Symbol(1, "P 1");
  Phase(1).Nat = 4;
  // With right angles, a difference in fractional coordinates becomes a Cartesian vector by
  // multiplying with the edges. O2 -> O3 is (0.5 * 4, 0.2 * 5, 0.5 * 6) = (2, 1, 3), and Fe1 -> O1
  // is (0, 0, 3).
  QZTV_Cell_Metrics::Set_Cell_Record({4.0f, 5.0f, 6.0f}, {90.0f, 90.0f, 90.0f}, Phase(1).Phase_Cell_Record, "A");
  Set_Atom(1, "Fe1", "FE", 0.0f, 0.0f, 0.0f);
  Set_Atom(2, "O1", "O", 0.0f, 0.0f, 0.5f);
  Set_Atom(3, "O2", "O", 0.0f, 0.0f, 0.0f);
  Set_Atom(4, "O3", "O", 0.5f, 0.2f, 0.5f);
}

TEST(PhaseParameters, LocalAxesFromFourAtoms) {
  Frame_Atoms();
  Setup_Phase::Mat3 m{};
  // The line names two axis numbers and then two pairs of atoms: axis 3 runs along Fe1 -> O1, and
  // axis 1 is taken from O2 -> O3. A successful call writes nothing to the listing.
  const auto l = Run_Stage([&] { Setup_Phase::Atom_Local_Rotation(0, 1, "3 1 Fe1 O1 O2 O3", 80, m); });
  EXPECT_TRUE(l.out.empty());
  // Column 3: Fe1 -> O1 (along c); column 1: the part of O2 -> O3 normal to it (along a and b).
  EXPECT_NEAR(m[2][2], 1.0f, 1e-6f);
  // Taking the part along c out of (2, 1, 3) leaves (2, 1, 0) with length sqrt(5) = 2.236, so
  // column 1 should be about (0.894, 0.447, 0).
  const float bx = 2.0f, by = 1.0f, len = std::sqrt(bx * bx + by * by);
  EXPECT_NEAR(m[0][0], bx / len, 1e-6f);
  EXPECT_NEAR(m[1][0], by / len, 1e-6f);
  EXPECT_NEAR(m[2][0], 0.0f, 1e-6f);
  // Orthonormal and right-handed.
  float det = 0.0f;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      float dot = 0.0f;
      // The dot product runs over rows k for columns i and j, because the local axes are the
      // columns of m.
      for (int k = 0; k < 3; ++k) dot += m[std::size_t(k)][std::size_t(i)] * m[std::size_t(k)][std::size_t(j)];
      EXPECT_NEAR(dot, i == j ? 1.0f : 0.0f, 1e-6f);
    }
  }
  // Orthonormal columns also allow a determinant of -1, a mirrored frame, so the sign is checked
  // separately.
  det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
        m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  EXPECT_NEAR(det, 1.0f, 1e-6f);
}

TEST(PhaseParameters, LocalAxesFailuresGiveTheUnitMatrix) {
  // The lines fail for different reasons: the same axis twice; axis number 0; two parallel
  // directions, since O2 sits on Fe1 and both pairs end at O1; a label that no atom has; and a
  // pair made of one atom, whose vector has length 0.
  for (const char* line : {"1 1 Fe1 O1 O2 O3", "0 2 Fe1 O1 O2 O3", "1 2 Fe1 O1 O2 O1", "1 2 Fe1 O1 O2 Zn9", "1 2 Fe1 Fe1 O2 O3"}) {
    Frame_Atoms();
    Setup_Phase::Mat3 m{};
    // A stray value is planted beforehand, so the test fails if the routine merely returns early
    // or fills in the diagonal instead of writing the whole unit matrix.
    m[0][1] = 5.0f;
    const auto l = Run_Stage([&] { Setup_Phase::Atom_Local_Rotation(0, 1, line, 80, m); });
    EXPECT_EQ(m, (Setup_Phase::Mat3{{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}})) << line;
    Expect_Lines(l.out, {"", "  => WARNING! The given atom information cannot be used for calculating the rotation matrix",
                         std::string("     The input line is:") + line + " -> The rotation matrix is fixed to be the unit matrix", ""});
  }
}

}  // namespace

}  // namespace phase_parameters_test
