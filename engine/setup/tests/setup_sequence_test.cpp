// The whole set-up of small jobs read by the control-file reader, and its closing stages on
// job states built by hand: the listings against text worked out from the job, the choice of
// the calculation modes, the limits on the reciprocal metric, the checks that stop a job, and
// the calculated intensity file read back by the intensity-file reader.
#include "engine/setup/tests/phase_stages_support.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/reflections/Integrated_Intensities.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/setup/Setup_Sequence.h"
#include "engine/state/Calculation_Modes.h"
#include "engine/state/Species_Form_Factor_Arrays.h"
#include "numerics/QZTV_Math_General.h"
#include "scattering/QZTV_Element_Tables.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace setup_sequence_test {

namespace {

using namespace setup_test;
using namespace Run_Dimensions;
using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
namespace fs = std::filesystem;


// Returns the control file of the rock-salt example as one string, so that Replace can edit its
// lines by their exact text. If the file cannot be opened the string is empty, and the first
// Replace then fails with the text it was looking for.
std::string Example_Text() {
  std::ifstream in(Examples + "/nacl.pcr");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Changes the first occurrence and leaves later ones alone, so `from` has to be long enough to
// single out its line. If it is not found, the assertion fails and the text stays as it was.
void Replace(std::string& text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

// The example job (NaCl, X-rays, seven refined parameters) with its job line and list options
// changed, read in the scratch directory with the example's data as its data file.
// `extra`, when given, replaces the background code line.
struct Job_Options {
  // The defaults reproduce the numbers already in the example, so a test names just what it
  // changes. job, cry and opt become columns 1, 15 and 18 of the job line, and ls1 becomes column
  // 6 of the list options line.
  int job = 0, cry = 0, opt = 0, ls1 = 0;
  std::string extra;
};
Job_Options Options(int job, int opt = 0, int ls1 = 0, std::string extra = {}) { return {job, 0, opt, ls1, extra}; }
// Edits the text, puts the data file in place, clears the job and then reads it. Fresh_Job has to
// come before Read_Job, because it resets the state that the reader fills; whatever a test wants
// to override must be set after this function returns.
void Read_Example(const Job_Options& o) {
  std::string text = Example_Text();
  // The text sought is matched blank by blank and the replacement is written with the same
  // four-column fields, so the reader finds the numbers at the same positions.
  Replace(text, "   0   5   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0",
          platform::Format("(19I4)", o.job, 5, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, o.cry, 0, 0, o.opt, 0));
  Replace(text, "   0   0   1   0   1   0   0   0   0   1   0   0   0   0   0   0   0",
          platform::Format("(17I4)", 0, 0, 1, 0, 1, o.ls1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0));
  if (!o.extra.empty()) Replace(text, "       21.00        0.00", o.extra);
  fs::create_directories(test_scratch::Path("job"));
  // copy_file reports an error when its target exists, and several tests, some of them twice, come
  // through here; overwriting lets them share the one scratch path.
  fs::copy_file(Examples + "/nacl.dat", test_scratch::Path("job") + "/job.dat", fs::copy_options::overwrite_existing);
  Fresh_Job(1, 5000);
  ASSERT_TRUE(phase_test::Read_Job(text));
}

struct Run_Result {
  Listings listings;
  Lines screen;
};
// The two captures are nested: Screen_Lines redirects the screen while Run_Listed, inside it,
// opens units 7 and 8 around the set-up. The listings leave the inner function through r, the
// screen lines through the outer return value.
Run_Result Run_Setup() {
  Run_Result r;
  r.screen = Screen_Lines([&] { r.listings = Run_Listed([] { Setup_Run::Setup_Run(); }); });
  return r;
}

// Follows a complete set-up from the control file to the chosen calculation modes, with
// optimisation and the reflection list switched on. It checks what the listings say against the
// state left in the arrays.
TEST(SetupSequence, XrayRefinementRunsToItsCalculationModes) {
  Read_Example(Options(0, 1, 1));
  // A leftover value that is expected nowhere below, so the checks can tell an entry that was
  // written from one that was skipped. Entry 1 must be reset to 0 although the job has a single
  // pattern.
  Engine_State::Calculation_Mode.fill(7);
  const auto r = Run_Setup();
  const Lines& out = r.listings.out;
  EXPECT_TRUE(Has_Line(r.screen, " => End of preliminary calculations !"));
  Expect_Lines(From(out, "     --------------------------------------------------------------", 12),
               {"     --------------------------------------------------------------",
                "      SYMBOLIC NAMES AND INITIAL VALUES OF PARAMETERS TO BE VARIED:",
                "     --------------------------------------------------------------",
                "",
                "      ->  Parameter number    1   -> Symbolic Name:       Scale_ph1_pat1        0.00250000",
                "      ->  Parameter number    2   -> Symbolic Name:           Bck_0_pat1       60.00000000",
                "      ->  Parameter number    3   -> Symbolic Name:      U-Cagl_ph1_pat1        0.10000000",
                "      ->  Parameter number    4   -> Symbolic Name:      V-Cagl_ph1_pat1       -0.05000000",
                "      ->  Parameter number    5   -> Symbolic Name:      W-Cagl_ph1_pat1        0.06000000",
                "      ->  Parameter number    6   -> Symbolic Name:      Cell_A_ph1_pat1        5.64020014",
                "      ->  Parameter number    7   -> Symbolic Name:       EtaPV_ph1_pat1        0.50000000",
                "  "});
  // One X-ray phase of profile 5 without microstructure: the fast X-ray routines.
  Expect_Lines(From(out, " => Optimizations for routine tasks applied:", 3),
               {" => Optimizations for routine tasks applied:", " => Calculation mode for patter#:   1  CM_XRAYS       ",
                ""});
  EXPECT_EQ(Engine_State::Calculation_Mode[0], 5);
  EXPECT_EQ(Engine_State::Calculation_Mode[1], 0);
  // The set-up works with the shared tolerance of the mathematics module, and later work must find
  // the default value there again.
  EXPECT_FLOAT_EQ(QZTV_Math_General::eps, 1.0e-5f);
  EXPECT_TRUE(QZTV_Element_Tables::Xray_Form.empty());  // released at the normal end

  // The list shows the Lorentz factor alone; from then on REFS column 3 holds it times the
  // multiplicity.  111 of rock salt comes first, 8 equivalents.
  const int nref = Phase_Pattern(1, 1).NREF;
  // The rows of the reflection list are indexed next, so a run that generated hardly any
  // reflections stops here with a clear message.
  ASSERT_GT(nref, 5);
  const Lines list = From(out, "1No.  Code    H   K   L   Mult       Hw     2theta/TOF       L-factor    d-spacing      TOF_alpha      TOF_Beta", 3);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1], "");
  // The row is read as free-format numbers, so the test depends on the order of the columns and
  // not on their widths; reading ends at the L-factor.
  std::istringstream row(list[2]);
  int no = 0, code = 0, h = 0, k = 0, l = 0, mult = 0;
  float hw = 0, pos = 0, lorentz = 0;
  row >> no >> code >> h >> k >> l >> mult >> hw >> pos >> lorentz;
  EXPECT_EQ(no, 1);
  EXPECT_EQ(code, 1);
  // Absolute values are summed because any of the eight equivalents of 111, such as -1 1 1, may
  // stand for the set.
  EXPECT_EQ(std::abs(h) + std::abs(k) + std::abs(l), 3);
  EXPECT_EQ(mult, 8);
  EXPECT_EQ(MLT(1, 1), 8);
  // The listed Lorentz factor is rounded, and multiplying by 8 enlarges that rounding as well, so
  // the tolerance grows with the factor once it exceeds 1.
  EXPECT_NEAR(REFS(1, 3, 1), 8.0f * lorentz, 8.0e-4f * std::max(1.0f, lorentz));
  // The calculation range kept the control file's 25 to 75.
  EXPECT_FLOAT_EQ(Pattern(1).Plot_Low, 25.0f);
  EXPECT_FLOAT_EQ(Pattern(1).Plot_High, 75.0f);
}

TEST(SetupSequence, WithoutOptimisationEveryModeIsGeneral) {
  Read_Example(Options(0));
  const auto r = Run_Setup();
  // The line of two blanks closes the parameter list, as in the test before; using it as the key
  // shows that the message about optimisation comes directly after that list.
  Expect_Lines(From(r.listings.out, "  ", 3), {"  ", "", " => No optimization for routine tasks"});
  EXPECT_EQ(Engine_State::Calculation_Mode[0], 0);
}

TEST(SetupSequence, PatternCalculationEndsAfterThePreliminaryCalculations) {
  Read_Example(Options(2, 1));
  // With 0.25 the range from 25 to 75 gives 50 / 0.25 + 1 = 201 points, the last of them exactly
  // at 75. The step is set after the reading, so that it replaces the one from the control file.
  Pattern(1).Step = 0.25f;
  Engine_State::Calculation_Mode.fill(11);  // left by an earlier job of the process
  const auto r = Run_Setup();
  EXPECT_EQ(Pattern(1).NPTS, 201);
  EXPECT_FLOAT_EQ(TXV(201, 1), 75.0f);
  // A pure calculation needs one cycle; the ElectronPattern test finds 10 for a job that has data
  // to work on.
  EXPECT_EQ(Job.NCY, 1);
  EXPECT_EQ(r.screen.back(), " => End of preliminary calculations !");
  // The optimisation is requested in the options, but this kind of job finishes before the modes
  // are chosen. The mode must still be 0 at the end, not the 11 left over from before.
  EXPECT_FALSE(Has_Line(r.listings.out, " => Optimizations for routine tasks applied:"));
  EXPECT_FALSE(QZTV_Element_Tables::Xray_Form.empty());  // kept for the next job
  EXPECT_EQ(Engine_State::Calculation_Mode[0], 0);
}

// Codes 4 and -4 differ in where the points come from. The step of 0.5 would give 50 / 0.5 + 1 =
// 101 points, so the count of 501 shows that the data file was read, and 101 that it was not.
TEST(SetupSequence, ElectronPatternReadsItsDataUnlessNegative) {
  Read_Example(Options(4));
  Pattern(1).Step = 0.5f;
  Run_Setup();
  EXPECT_EQ(Pattern(1).NPTS, 501);  // the data file's points, not the 101 of the step
  EXPECT_EQ(Job.NCY, 10);
  Read_Example(Options(-4));
  Pattern(1).Step = 0.5f;
  Run_Setup();
  EXPECT_EQ(Pattern(1).NPTS, 101);
}

TEST(SetupSequence, StopsOfTheSequence) {
  // The reader refuses such a code with its line; a job set up by other routes still stops here.
  Read_Example(Options(0));
  Pattern(1).Job = 7;
  Expect_Stop([] { Setup_Run::Setup_Run(); }, {" Invalid JOBTYP"});
  // The stop happens in a child process, but the 7 was set in this one, so the job is read again;
  // otherwise the first check would stop the second case too.
  Read_Example(Options(0));
  Phase_Pattern(1, 1).Irf = 5;
  Expect_Stop([] { Setup_Run::Setup_Run(); }, {" Illegal IRF value"});
}

// An oversized codeword in the background line makes the codeword pass report an error. The set-up
// then returns to its caller with the warning as its last screen line, without the normal closing
// message, and the form-factor table, which a normal end releases, is still filled.
TEST(SetupSequence, CodewordErrorEndsWithTheWarning) {
  Read_Example(Options(0, 0, 0, "    99999991.0        0.00"));
  const auto r = Run_Setup();
  EXPECT_EQ(r.screen.back(), " => W A R N I N G : error after modifying codes!");
  EXPECT_GT(QZTV_Strings::FindFMT_Status, 0);
  EXPECT_FALSE(Has_Line(r.screen, " => End of preliminary calculations !"));
  EXPECT_FALSE(QZTV_Element_Tables::Xray_Form.empty());
}

// ---- Calculation modes -----------------------------------------------------------------------

struct Mode_Case {
  // One row of the table of modes. The four numbers of a phase apply to the pattern under test,
  // while strain and shift_model are given to all phases of the case, and uni to the pattern
  // itself.
  const char* name;
  bool opt;
  std::vector<std::array<int, 4>> phases;  // Jbt, Npr, Jtyp, contributes
  int uni, strain;
  int mode;
  int shift_model = 0;  // ModS of every phase
};

// The expected numbers follow a pattern: profile 7 starts from 10 and profile 5 from 0, to which
// simple neutron phases add 1 and simple X-ray phases 5. Two X-ray phases of profile 7 would thus
// give 15. Mixed classes, or a phase that is not simple, add nothing and leave the general mode 0
// or 10.
TEST(CalculationModes, RuleOfTheProfilePass) {
  const Mode_Case cases[] = {
      {"no optimisation", false, {{0, 7, 1, 1}}, 0, 0, 0},
      {"neutrons, profile 7", true, {{0, 7, 1, 1}}, 0, 0, 11},
      {"X-rays, profile 7", true, {{0, 7, 0, 1}}, 0, 0, 15},
      {"neutrons, profile 5", true, {{0, 5, 1, 1}}, 0, 0, 1},
      {"X-rays, profile 5", true, {{0, 5, 0, 1}}, 0, 0, 5},
      {"profile 7 off 2theta", true, {{0, 7, 1, 1}}, 1, 0, 10},
      {"strain model", true, {{0, 5, 1, 1}}, 0, 1, 0},
      {"magnetic phase", true, {{1, 7, 1, 1}}, 0, 0, 10},
      {"classes 1 and 5", true, {{0, 7, 1, 1}, {0, 7, 0, 1}}, 0, 0, 10},
      {"classes 1 and 5, profile 5", true, {{0, 5, 1, 1}, {0, 5, 0, 1}}, 0, 0, 0},
      {"non-contributing phase ignored", true, {{0, 7, 1, 1}, {1, 5, 0, 0}}, 0, 0, 11},
      {"no contributing phase", true, {{0, 5, 1, 0}}, 0, 0, 10},
      {"rigid body", true, {{4, 7, 1, 1}}, 0, 0, 10},
      // A phase with an hkl-dependent shift model is not simple (the fast pass does not shift).
      {"neutrons, profile 5, shift model", true, {{0, 5, 1, 1}}, 0, 0, 0, 1},
      {"X-rays, profile 5, shift model", true, {{0, 5, 0, 1}}, 0, 0, 0, -3},
      {"neutrons, profile 7, shift model", true, {{0, 7, 1, 1}}, 0, 0, 10, 105},
  };
  for (const auto& c : cases) {
    // Two patterns are set up and the case is placed on the second, while no phase contributes to
    // the first. A routine that looked at the wrong pattern would then find no phase at all.
    Fresh_Job(2);
    Job.Opt = c.opt;
    Job.Nph = int(c.phases.size());
    Pattern(2).Uni = c.uni;
    for (int ph = 1; ph <= Job.Nph; ++ph) {
      const auto& [jbt, npr, jtyp, contributes] = c.phases[std::size_t(ph - 1)];
      Phase(ph).Jbt = jbt;
      Phase(ph).IstrainModel = c.strain;
      Phase(ph).ModS = c.shift_model;
      auto& pp = Phase_Pattern(ph, 2);
      pp.Npr = npr;
      pp.Jtyp = jtyp;
      pp.Phase_Contrib = contributes;
      Phase_Pattern(ph, 1).Phase_Contrib = 0;
    }
    const Lines out = Run_Listed([] { Setup_Run::Choose_Calculation_Modes(); }).out;
    // The mode array counts patterns from zero, so entry 1 belongs to pattern 2, the number that
    // the listing prints.
    EXPECT_EQ(Engine_State::Calculation_Mode[1], c.mode) << c.name;
    if (c.opt)
      EXPECT_TRUE(Has_Line(out, " => Calculation mode for patter#:   2  " +
                                    std::string(Setup_Run::Calculation_Mode_Names[std::size_t(c.mode)])))
          << c.name;
    else
      Expect_Lines(out, {"", " => No optimization for routine tasks"});
  }
  // The names are printed as they are, trailing blanks included, so an equal length of 15 keeps
  // the listed lines the same width.
  for (auto n : Setup_Run::Calculation_Mode_Names) EXPECT_EQ(n.size(), 15u);
}

// ---- Closing checks --------------------------------------------------------------------------

// A job of one phase on a pattern of `points` points (the first `filled` of the column set).
void Closing_Job(int points = 10, int max_point = 100, int filled = 10) {
  // The counts and variances are set to 5, far above the repair limit, so a test meets no repaired
  // point except those it makes itself. `filled` may exceed `points`, which puts data behind the
  // end of the pattern for the test that checks the loop's upper bound.
  Fresh_Job(1, max_point);
  Job.Nph = 1;
  Pattern(1).NPTS = points;
  for (int i = 1; i <= filled; ++i) {
    TXV(i, 1) = 10.0f + float(i);
    Y(i, 1) = 5.0f;
    VAR(i, 1) = 5.0f;
  }
}

// A hole names its two causes: the place given is the count's line, and a missing line of
// codewords higher up makes the same holes.
const std::string Hole_Cause =
    " => No codeword carries the number(s) above: the number of refined parameters is too large, or a line of"
    " codewords is missing or out of place (every atom line and value line is followed by its codewords)";

// Three parameters are declared, but codes refer just to 1, in a phase slot, and 3, in a global
// pattern slot, which leaves number 2 without a user. The closing checks must name it and stop.
TEST(ClosingChecks, HoleInTheNormalMatrixIsListedAndStops) {
  Closing_Job();
  Job.N_Refined_Par = 3;
  Phase_Pattern(1, 1).Slots.Lcode[0] = 1;
  Pattern(1).Global.Lcode[13] = 3;
  Expect_Stop([] { Setup_Run::Closing_Checks(); },
              {" => Hole in the matrix!, missing element:       2", " Hole(s) in the Normal Matrix", Hole_Cause});
  // The child process wrote its .out listing to this scratch file before it stopped, which is why
  // the parent can still read it.
  const Lines out = File_Lines(test_scratch::Path("stopped.out"));
  EXPECT_TRUE(Has_Line(out, " => Hole in the matrix!, element   2in the Normal matrix is missing"));
  EXPECT_TRUE(Has_Line(out, Hole_Cause));
  // Driven through an atom, a propagation vector and a domain population, nothing is missing.
  Job.N_Refined_Par = 5;
  Phase(1).Nat = 1;
  Engine_State::Atom(1).Slots.Lcode[5] = 2;
  Phase(1).Nvk = 1;
  Phase(1).Kvec_Lcode[0][2] = 4;
  Phase(1).Domain_Set_Index = 1;
  Engine_State::Magnetic_Domain_Sets(1).N_Dom = 2;
  Engine_State::Magnetic_Domain_Sets(1).Pop_Lcode[1][1] = 5.0f;
  // There is nothing to compare afterwards: the check is that the call returns, since a reported
  // hole would end the test process.
  Run_Listed([] { Setup_Run::Closing_Checks(); });
}

TEST(ClosingChecks, ZeroCountsRepairedUpToTheirThreshold) {
  Closing_Job();
  // Points 3 and 4 lie on the two sides of the limit: a variance of exactly 1.0e-6 is repaired,
  // while the next larger float is kept. With the zero at point 5 this makes two repaired points,
  // not three.
  VAR(3, 1) = 1.0e-6f;
  VAR(4, 1) = std::nextafter(1.0e-6f, 1.0f);
  VAR(5, 1) = 0.0f;
  const Lines out = Run_Listed([] { Setup_Run::Closing_Checks(); }).out;
  EXPECT_EQ(phase_test::Count_Prefix(out, " => Zero counts"), 2);
  EXPECT_TRUE(Has_Line(out, " => Zero counts at step no.      3 at 2theta/TOF/E(KeV):        13.0000  Intensity fixed to 1.0 and variance to 1E6"));
  EXPECT_EQ(Y(3, 1), 1.0f);
  EXPECT_EQ(VAR(3, 1), 1.0e6f);
  EXPECT_EQ(VAR(4, 1), std::nextafter(1.0e-6f, 1.0f));
  EXPECT_EQ(VAR(5, 1), 1.0e6f);
  // A search leaves them alone.
  Closing_Job();
  // With Cry 2 the same zero variance must survive the closing checks, so the repair depends on
  // the kind of job as well as on the value.
  Job.Cry = 2;
  VAR(3, 1) = 0.0f;
  Run_Listed([] { Setup_Run::Closing_Checks(); });
  EXPECT_EQ(VAR(3, 1), 0.0f);
}

// The points of a long pattern are sought in blocks: every repaired point, on either side of a
// block's edge, at the ends and not a number, is listed in step order; a point past NPTS is not.
TEST(ClosingChecks, ZeroCountsFoundAlongALongPattern) {
  Closing_Job(600, 1200, 601);
  // The step numbers surround 256 and 512 from both sides and include the first and the last point
  // of the pattern, where a search in blocks could skip or repeat a point.
  const std::vector<int> zero = {1, 255, 256, 257, 300, 512, 513, 600};
  // Point 300 gets a value that is not a number. Comparisons such as `VAR <= limit` are false for
  // it, so the repair has to treat anything not above the limit as a zero count.
  for (int i : zero) VAR(i, 1) = i == 300 ? std::nanf("") : 0.0f;
  VAR(601, 1) = 0.0f;
  const Lines out = Run_Listed([] { Setup_Run::Closing_Checks(); }).out;
  std::vector<int> listed;
  for (const std::string& line : out)
    if (line.rfind(" => Zero counts at step no.", 0) == 0) listed.push_back(std::stoi(line.substr(27, 7)));
  EXPECT_EQ(listed, zero);
  for (int i : zero) {
    EXPECT_EQ(Y(i, 1), 1.0f) << i;
    EXPECT_EQ(VAR(i, 1), 1.0e6f) << i;
  }
  // Point 254 is an ordinary one near the first block edge and must keep its 5. Point 601 holds a
  // zero but lies past NPTS, so it must stay zero.
  EXPECT_EQ(VAR(254, 1), 5.0f);
  EXPECT_EQ(VAR(601, 1), 0.0f);
}

TEST(ClosingChecks, PointCapacityAtItsBoundaryAndFixedScaleIrf) {
  // MaxPOINT 100: 10 points, 50 reflections and 39 observations leave one row free.
  Closing_Job();
  // Points, reflections and observations share one capacity: 10 + 50 + 39 = 99 fits below 100,
  // while the second job with 40 observations reaches 100 and must stop. The sum therefore has to
  // stay below MaxPOINT, not merely equal it.
  Phase_Pattern(1, 1).NREF = 50;
  Phase_Pattern(1, 1).Integrated.Nobs_Phase = 39;
  Phase(1).Jbt = -2;
  Phase_Pattern(1, 1).Irf = 0;
  Run_Listed([] { Setup_Run::Closing_Checks(); });
  // Irf was 0 before the call; for a phase with Jbt -2 the closing checks themselves change it to
  // 2.
  EXPECT_EQ(Phase_Pattern(1, 1).Irf, 2);
  Closing_Job();
  Phase_Pattern(1, 1).NREF = 50;
  Phase_Pattern(1, 1).Integrated.Nobs_Phase = 40;
  Expect_Stop([] { Setup_Run::Closing_Checks(); }, {" Too many reflections or too many points!"});
}

// The three runs have no expectations of their own: each passes by returning, because a stop in
// the closing checks would end the test process. They cover a plain phase, a phase with two
// domains, and a simulation.
TEST(ClosingChecks, FlippingRatioCalibrationOnlyForOnePatternWithoutDomains) {
  Closing_Job();
  Phase_Pattern(1, 1).Irf = 4;
  Run_Listed([] { Setup_Run::Closing_Checks(); });
  Phase(1).N_Domains = 2;
  Run_Listed([] { Setup_Run::Closing_Checks(); });
  Closing_Job();
  Phase_Pattern(1, 1).Irf = 4;
  Job.Cry = 4;  // a simulation has nothing to calibrate against
  Run_Listed([] { Setup_Run::Closing_Checks(); });
}

// ---- Reflection stage pieces -------------------------------------------------------------------

TEST(PhaseReflections, CalculationRangeAgainstDataAndExcludedRegions) {
  struct Case {
    const char* name;
    float low, high;  // 2Th1/TOF1, 2Th2/TOF2 as given
    std::vector<std::array<float, 2>> excluded;
    float want_low, want_high;
  };
  // The data run from 10 to 100, and one percent of that maximum is 1.0. The range 50 to 50.9 is
  // narrower, so the data range replaces it, while 50 to 51 is just wide enough to stay. Excluded
  // regions shorten the range only where they cover one of its ends: 0-12 and 95-180 leave 12 to
  // 95, whereas 20-30 changes nothing.
  const Case cases[] = {
      {"left at zero", 0.0f, 0.0f, {}, 10.0f, 100.0f},
      {"excluded at both ends", 0.0f, 0.0f, {{0.0f, 12.0f}, {95.0f, 180.0f}}, 12.0f, 95.0f},
      {"region not reaching the ends", 0.0f, 0.0f, {{20.0f, 30.0f}}, 10.0f, 100.0f},
      {"inside the data", 20.0f, 80.0f, {}, 20.0f, 80.0f},
      {"beyond the data", 5.0f, 120.0f, {}, 10.0f, 100.0f},
      {"narrower than 1% of the maximum", 50.0f, 50.9f, {}, 10.0f, 100.0f},
      {"just 1% of the maximum", 50.0f, 51.0f, {}, 50.0f, 51.0f},
  };
  for (const auto& c : cases) {
    Fresh_Job(1);
    auto& pt = Pattern(1);
    pt.Thmin = 10.0f;
    pt.Thmax = 100.0f;
    pt.Plot_Low = c.low;
    pt.Plot_High = c.high;
    pt.Nex = int(c.excluded.size());
    for (std::size_t e = 0; e < c.excluded.size(); ++e) pt.Excluded_Regions[e] = c.excluded[e];
    Setup_Run::Fit_Calculation_Range(1);
    EXPECT_FLOAT_EQ(pt.Plot_Low, c.want_low) << c.name;
    EXPECT_FLOAT_EQ(pt.Plot_High, c.want_high) << c.name;
  }
}

// The index rises as the wavelength falls. Both values shorter than the Mo line give 5, so that
// index serves as the remaining case and does not belong to one particular wavelength.
TEST(PhaseReflections, LineIndexOfAnIntensityFileWavelength) {
  EXPECT_EQ(Setup_Run::Line_Index_Of_Wavelength(2.2897f), 1);  // Cr
  EXPECT_EQ(Setup_Run::Line_Index_Of_Wavelength(1.9360f), 2);  // Fe
  EXPECT_EQ(Setup_Run::Line_Index_Of_Wavelength(1.5406f), 3);  // Cu
  EXPECT_EQ(Setup_Run::Line_Index_Of_Wavelength(0.7093f), 4);  // Mo
  EXPECT_EQ(Setup_Run::Line_Index_Of_Wavelength(0.5f), 5);
  EXPECT_EQ(Setup_Run::Line_Index_Of_Wavelength(0.4f), 5);
}

TEST(PhaseReflections, ListRepeatsItsHeaderEverySixtyLines) {
  Fresh_Job(1, 2000);
  Job.Nph = 1;
  Phase_Pattern(1, 1).NREF = 130;
  Phase_Pattern(1, 1).Npr = 7;
  // The values are chosen so that each printed column can be traced to its array: position is the
  // row number, HWL comes from HALFL, HWG from HALFG and ETA from GAM. The third index is taken
  // modulo 100 to keep it at two digits.
  for (int n = 1; n <= 130; ++n) {
    IREFS(n, 1) = Reflection_Input::Pack_Irefs(1, -2, n % 100, 2, 1);
    MLT(n, 1) = 6;
    REFS(n, 1, 1) = 0.1f;
    REFS(n, 2, 1) = float(n);
    REFS(n, 3, 1) = 2.5f;
    HALFL(n, 1) = 0.05f;
    HALFG(n, 1) = 0.08f;
    GAM(n, 1) = 0.5f;
  }
  const Lines out = Run_Listed([] { Setup_Run::Write_Reflection_List(1, 1); }).out;
  const std::string header =
      "1No.  Code    H   K   L   Mult      Hw    2theta/TOF       L-factor       HWL       HWG     ETA ";
  // The 130 rows fall into blocks of 60, 60 and 10, each opened by a header and a blank line,
  // which makes 136 lines. The headers therefore stand at 0, 62 and 124, and the first row at 2.
  ASSERT_EQ(out.size(), 130u + 3u * 2u);
  EXPECT_EQ(out[0], header);
  EXPECT_EQ(out[62], header);
  EXPECT_EQ(out[124], header);
  EXPECT_EQ(out[2], "    1   2      1  -2   1     6       0.100       1.000        2.5000   0.050   0.080   0.500");
}

// An MPOL atom of a profile-matching phase: its form factor tabulated from the published <j0>
// of Nd3+ (Brown, International Tables C, 4.4.5), weight 1 on <j0>.
TEST(PhaseReflections, OrbitalModelFormFactorTable) {
  Fresh_Job(1);
  Job.Nph = 1;
  Pattern(1).Pattern_Flag = 0;  // nothing to read: the reflections are not this test's
  Phase(1).Jbt = 3;
  Phase(1).Nat = 1;
  Phase_Pattern(1, 1).Irf = 2;
  auto& atom = Engine_State::Atom(1);
  atom.Atom_Label = "Nd1";
  atom.Typ = "MPOL";
  atom.Slots.Value[18] = 1.0f;
  // Three pairs of amplitude and exponent followed by a constant. At s = 0 the exponentials are 1
  // and the sum is 0.054 + 0.3101 + 0.6575 - 0.0216 = 1, so the factor in front of the expected
  // value is also the limit of the table at small s.
  const std::array<float, 7> j0{0.054f, 25.0293f, 0.3101f, 12.102f, 0.6575f, 4.7223f, -0.0216f};
  std::copy(j0.begin(), j0.end(), Engine_State::Species_Form_Factors(1).Species_Values[2].begin());
  // The species is given as a negative number whose size is the position of the coefficient set
  // counted from one: -3 refers to Species_Values[2], filled on the line above.
  Engine_State::Atom_Species(1)[0][1] = -3;
  const Lines out = Run_Listed([] { Setup_Run::Phase_Reflections_Stage(1); }).out;
  // Thirteen lines are the title, the description of the grid, a blank line and ten rows of ten
  // values.
  const Lines block = From(out, " => Initial magnetic form-factor for atom: Nd1     MPOL", 13);
  ASSERT_EQ(block.size(), 13u);
  EXPECT_EQ(block[1], "    100 values starting at sinTheta/Lambda=0.01 and ending at sinTheta/Lambda=1.00 (step=0.01): ");
  EXPECT_EQ(block[2], "");
  for (int row = 0; row < 10; ++row) {
    std::istringstream in(block[std::size_t(3 + row)]);
    for (int c = 1; c <= 10; ++c) {
      // Rows count from zero and columns from one, so the first value belongs to s = 0.01 and the
      // last, with row 9 and column 10, to s = 1.00.
      const double s = 0.01 * (10 * row + c), s2 = s * s;
      double f = 0.0;
      in >> f;
      const double want = 0.269542 * (j0[0] * std::exp(-j0[1] * s2) + j0[2] * std::exp(-j0[3] * s2) +
                                      j0[4] * std::exp(-j0[5] * s2) + j0[6]);
      EXPECT_NEAR(f, want, 1.0e-5) << "s = " << s;
    }
  }
}

// ---- Limits, search settings and the parameter list -------------------------------------------

void Limits_Job(const std::array<float, 6>& cell, int slot_first, int slot_last, float low, float high) {
  // Builds a phase whose cell slots first to last, counted from one, share refined parameter 1,
  // and puts a limit pair on that parameter. Slots 6 to 8 together make a cubic edge; slot 10
  // alone is the monoclinic angle.
  Fresh_Job(1);
  Job.Nph = 1;
  Job.Nre = 1;
  ILI(1) = 1;
  VLIM1(1) = low;
  VLIM2(1) = high;
  auto& pp = Phase_Pattern(1, 1);
  pp.Phase_Pattern_Cell = cell;
  for (int s = slot_first; s <= slot_last; ++s) pp.Slots.Lcode[std::size_t(s - 1)] = 1;
}

TEST(ParameterLimits, CellLimitsBecomeLimitsOnTheReciprocalMetric) {
  Limits_Job({4.0f, 4.0f, 4.0f, 90.0f, 90.0f, 90.0f}, 6, 8, 3.9f, 4.1f);
  bool flag = false;
  Setup_Run::Cell_Limits_To_Metric(flag);
  EXPECT_TRUE(flag);
  // The metric element of a cubic cell is 1/a^2, which falls as the edge grows, so the limits
  // change places: 4.1 gives the new lower limit 0.0595 and 3.9 the upper 0.0657. The limits in
  // cell units are kept in the phase, where the two checks below find them.
  EXPECT_NEAR(VLIM1(1), 1.0f / (4.1f * 4.1f), 1.0e-6f);
  EXPECT_NEAR(VLIM2(1), 1.0f / (3.9f * 3.9f), 1.0e-6f);
  EXPECT_FLOAT_EQ(Phase(1).Cell_Lower_Limit[2], 3.9f);
  EXPECT_FLOAT_EQ(Phase(1).Cell_Upper_Limit[0], 4.1f);

  // Monoclinic, b unique: twice GR(1,3) = -2 cos(beta) / (a c sin^2(beta)) grows with beta
  // past 90 degrees, so the high cell gives the upper limit.
  const float a = 5.0f, c = 7.0f;
  Limits_Job({a, 6.0f, c, 90.0f, 100.0f, 90.0f}, 10, 10, 95.0f, 105.0f);
  Setup_Run::Cell_Limits_To_Metric(flag);
  const auto two_gr13 = [&](double beta) {
    const double r = beta * M_PI / 180.0;
    return -2.0 * std::cos(r) / (a * c * std::sin(r) * std::sin(r));
  };
  // For the angle the order stays: 95 degrees gives about 0.0050 and 105 degrees about 0.0159. The
  // conversion must therefore choose the order by the parameter and not swap the limits as a
  // matter of course.
  EXPECT_NEAR(VLIM1(1), two_gr13(95.0), 1.0e-6);
  EXPECT_NEAR(VLIM2(1), two_gr13(105.0), 1.0e-6);
  EXPECT_LT(VLIM1(1), VLIM2(1));

  // A limit on no cell parameter changes nothing.
  Limits_Job({4.0f, 4.0f, 4.0f, 90.0f, 90.0f, 90.0f}, 6, 8, 3.9f, 4.1f);
  // The limit now belongs to parameter 2, while the cell codes still refer to parameter 1. The
  // flag is left true by the calls before, so this also checks that the routine sets it back to
  // false.
  ILI(1) = 2;
  VLIM1(2) = 3.9f;
  Setup_Run::Cell_Limits_To_Metric(flag);
  EXPECT_FALSE(flag);
  EXPECT_FLOAT_EQ(VLIM1(2), 3.9f);
}

TEST(ParameterLimits, LimitListingWithTheModifiedCellLimit) {
  // The example refines the cubic edge as parameter 6.
  Read_Example(Options(0));
  Job.Nre = 1;
  // The arrays are indexed in two ways: ILI, DVX and JPOUT by the position in the list of limits,
  // VLIM1 and VLIM2 by the number of the parameter. Here list entry 1 describes parameter 6.
  ILI(1) = 6;
  VLIM1(6) = 5.5f;
  VLIM2(6) = 5.8f;
  DVX(1) = 0.01f;
  JPOUT(1) = 1;
  const Lines out = Run_Listed([] { EXPECT_TRUE(Setup_Run::Parameter_Limits_Stage()); }).out;
  // The first line repeats the limits as given, the second shows those used internally: 1 / 5.8^2
  // = 0.02973 and 1 / 5.5^2 = 0.03306, so the larger edge again provides the lower limit.
  Expect_Lines(From(out, " => The following parameter limits have been read:", 4),
               {" => The following parameter limits have been read:", "",
                "  -> Parameter no.:    6 Limits:     5.5000    5.8000 Step for SA & BoundaryCond:     0.0100    1",
                "  -> Modified internal limit for cell parameter no.:    6 Limits:      0.02973     0.03306"});
}

TEST(SearchSettings, MonteCarloAndAnnealingEchoes) {
  Fresh_Job(1);
  Job.Cry = 2;
  Job.NCyclM = 5000;
  Job.Num_Ref = 120;
  Job.Nsolu = 3;
  Job.Nscalef = 1;
  Expect_Lines(Run_Listed([] { Setup_Run::Write_Search_Settings(); }).out,
               {"", "  => A number of    5000 random configurations will be tested on  120 observations",
                "     The best   3 solutions will be printed", "     The scale factor will be calculated automatically"});
  // The number of cycles, observations and solutions is carried over from the Monte Carlo part,
  // which is why 5000, 120 and 3 return in the annealing text without being set again.
  Job.Cry = 3;
  Job.T_ini = 3.5f;
  Job.Anneal = 0.9f;
  Job.Accept = 0.1f;
  Job.NumTemps = 80;
  Job.NumThCyc = 2;
  Job.InitConf = 0;
  Job.ISwap = 1;
  // This is the number of entries of the switch list in use; the two numbers filled in below are
  // the ones printed.
  Job.Var_Real_Imag = 2;
  Job.RI_Switch_List[0] = 3;
  Job.RI_Switch_List[1] = 7;
  Job.Nscalef = 0;
  Job.NAlgor = 0;
  Expect_Lines(Run_Listed([] { Setup_Run::Write_Search_Settings(); }).out,
               {"",
                "  => SIMULATED ANNELING PARAMETERS    ",
                "",
                "  => The Initial temperature for SA is    :  3.50000",
                "  => The annealing parameter        is    :    0.900",
                "  => The minimun accepted conf.(%)  is    :  0.10000",
                "  => The maximum number of temperatures is:       80",
                "  => The initial configuration is selected at random",
                "  => A number of    5000 cycles/temperature will be performed on  120 observations",
                "  => A number of       2 thermalization cycles will be performed before taking averages",
                "     The best   3 solutions will be printed",
                "  => Swaping of coordinates are allowed in this SAn run",
                " => Coefficients allowed to switch Real/Imaginary:   3   7",
                "     The scale factor is fixed (or in the parameter set)",
                "     The Corana Algorithm is selected (variable steps)"});
  // A negative code must print nothing at all, even though the annealing settings are still in
  // place.
  Job.Cry = -3;
  EXPECT_TRUE(Run_Listed([] { Setup_Run::Write_Search_Settings(); }).out.empty());
}

TEST(ParameterList, SearchNamesLosePhaseOneSuffixAndAreRightAdjusted) {
  Read_Example(Options(0));
  // The symbolic names are made when the codewords are decoded, so this has to run before the list
  // can be written.
  Refinement_Codes::Decode_Codewords();
  Job.Cry = 3;
  const Lines out = Run_Listed([] { Setup_Run::Write_Parameter_List(); }).out;
  // With a search selected, Scale_ph1_pat1 loses its suffix and is moved to the right end of eight
  // characters. Bck_0_pat1 names no phase and stays as it is. Both sides are padded to 20 so that
  // trailing blanks do not matter.
  EXPECT_EQ(QZTV_Strings::Padded(NAMPAR(1), 20), QZTV_Strings::Padded("   Scale", 20));
  EXPECT_EQ(QZTV_Strings::Padded(NAMPAR(6), 20), QZTV_Strings::Padded("  Cell_A", 20));
  EXPECT_EQ(QZTV_Strings::Padded(NAMPAR(2), 20), QZTV_Strings::Padded("Bck_0_pat1", 20));
  EXPECT_TRUE(Has_Line(out, "      ->  Parameter number    1   -> Symbolic Name:                Scale        0.00250000"));
}

// ---- Calculated intensity file --------------------------------------------------------------------

// Three observations of the rock-salt phase at the top of the reflection rows, with their
// calculated values, extinction factors and q.
void Observations(int nvk) {
  // The job is read first because reading clears the arrays filled below. `nvk` is used twice, as
  // the number of propagation vectors of the phase and as the vector number of each observation,
  // so 0 gives a list without vectors.
  Read_Example(Options(0));
  auto& pp = Phase_Pattern(1, 1);
  Phase(1).Nvk = nvk;
  Phase(1).Kvec_Value[0] = {0.5f, 0.0f, 0.0f};
  pp.Integrated.Lambda = 1.5406f;
  pp.Integrated.Nobs_Phase = 3;
  pp.Irf = 4;
  const int hkl[3][3] = {{1, 1, 1}, {2, 0, 0}, {2, 2, 0}};
  for (int j = 0; j < 3; ++j) {
    // Observations are stored from the top of the reflection rows downwards: the first one is at
    // MaxREFLX, the next at MaxREFLX - 1. The tests here use the same rule to find them.
    const int n = MaxREFLX - j;
    IREFS(n, 1) = Reflection_Input::Pack_Irefs(hkl[j][0], hkl[j][1], hkl[j][2], 1, 1);
    FOBS(n, 1) = 100.0f * float(j + 1);
    CORR(n, 1) = 0.9f;
    // The third observation gets q = 1, the upper end of the accepted range, and the others an
    // ordinary value.
    GAM(n, 1) = j == 2 ? 1.0f : 0.25f;
    IHKL(n, 1) = nvk;
  }
  Control_File::PCR_Title = "Calculated NaCl";
}

// q = 1 is what every reflection of a list simulated without an orientation matrix has: those
// rows are written too; a q of 0 or below, or above 1, is no angle and is left out.
TEST(CalculatedIntFile, WrittenInTheReadersLayoutAndReadBack) {
  Observations(0);
  // The count covers the two additional rows filled below the first three, so the writer does
  // visit them and has to drop them for their q and not because they lie outside the list.
  Phase_Pattern(1, 1).Integrated.Nobs_Phase = 5;
  const int left_out[2][3] = {{3, 1, 1}, {2, 2, 2}};
  const float q_left_out[2] = {0.0f, 1.25f};
  for (int j = 0; j < 2; ++j) {
    const int n = MaxREFLX - 3 - j;
    IREFS(n, 1) = Reflection_Input::Pack_Irefs(left_out[j][0], left_out[j][1], left_out[j][2], 1, 1);
    FOBS(n, 1) = 50.0f;
    CORR(n, 1) = 1.0f;
    GAM(n, 1) = q_left_out[j];
  }
  Setup_Run::Write_Calculated_Int_File(1, 1);
  Expect_Lines(File_Lines("job.int"),
               {"Calculated NaCl", "(3i4,2f13.4,i3,4f8.4)", "!  Lambda  Itypdata  iPow ", "  1.5406       0       0",
                "!  h   k   l      Gcalc   pseudo-sig  Cod Extinction(y) q(=sin^2(gam)",
                "   1   1   1     100.0000       0.1000  1  0.9000  0.2500",
                "   2   0   0     200.0000       0.1000  1  0.9000  0.2500",
                "   2   2   0     300.0000       0.1000  1  0.9000  1.0000"});
  // Read back as the observations of the phase.
  Run_IO::Data_File_Names(1) = "job";
  Run_IO::Data_File_Ext(1) = ".nothere";
  Phase_Pattern(1, 1).Integrated.Nobs_Phase = 0;
  // The stored values are wiped before the reading; otherwise the comparisons below could succeed
  // on what the test itself had put there. The count of 3 afterwards is the five rows less the two
  // that were not written.
  for (int j = 0; j < 5; ++j) FOBS(MaxREFLX - j, 1) = 0.0f;
  Run_Listed([] { Integrated_Intensities::Read_Integrated_Intensities(1, 1); });
  const auto& data = Phase_Pattern(1, 1).Integrated;
  EXPECT_EQ(data.Nobs_Phase, 3);
  EXPECT_FLOAT_EQ(data.Lambda, 1.5406f);
  EXPECT_FLOAT_EQ(FOBS(MaxREFLX, 1), 100.0f);
  EXPECT_FLOAT_EQ(FOBS(MaxREFLX - 1, 1), 200.0f);
  EXPECT_FLOAT_EQ(FOBS(MaxREFLX - 2, 1), 300.0f);
}

// Simulated flipping ratios without an orientation matrix (every q 1, as the simulation
// generates them) read back as the same ratios, q, polarisations and Becker-Coppens terms.
TEST(CalculatedIntFile, FlippingRatiosWithoutMatrixReadBackAsWritten) {
  // Checks that writer and reader agree on the layout for this data type, which holds more than
  // the plain one: the two polarisations in the wavelength line and three further terms with each
  // observation.
  Observations(0);
  auto& data = Phase_Pattern(1, 1).Integrated;
  data.Itypdata = 2;
  data.UB_mat = 0;
  data.polarp = 0.93f;
  data.polarm = 0.88f;
  for (int j = 0; j < 3; ++j) {
    const int n = MaxREFLX - j;
    FOBS(n, 1) = 1.5f + 0.25f * float(j);
    GAM(n, 1) = j == 1 ? 0.6f : 1.0f;
    REFS(n, 1, 1) = 0.01f * float(j + 1);
    REFS(n, 2, 1) = 0.5f;
    REFS(n, 3, 1) = 0.02f;
  }
  std::vector<std::array<float, 5>> written;
  // The values are saved before the writer runs, since the same arrays are wiped and then refilled
  // by the reader.
  for (int j = 0; j < 3; ++j) {
    const int n = MaxREFLX - j;
    written.push_back({FOBS(n, 1), GAM(n, 1), REFS(n, 1, 1), REFS(n, 2, 1), REFS(n, 3, 1)});
  }
  Setup_Run::Write_Calculated_Int_File(1, 1);
  const Lines lines = File_Lines("job.int");
  // Five heading lines and three observations; the polarisations are appended to the fourth line,
  // followed by the 0 of UB_mat.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[3], "  1.5406       2       0   0.93000   0.88000    0");
  // Wipe what the reader fills, then read the file back.
  for (int j = 0; j < 3; ++j) {
    const int n = MaxREFLX - j;
    FOBS(n, 1) = GAM(n, 1) = REFS(n, 1, 1) = REFS(n, 2, 1) = REFS(n, 3, 1) = 0.0f;
  }
  data.polarp = data.polarm = 0.0f;
  data.Nobs_Phase = 0;
  Run_IO::Data_File_Names(1) = "job";
  Run_IO::Data_File_Ext(1) = ".nothere";
  Run_Listed([] { Integrated_Intensities::Read_Integrated_Intensities(1, 1); });
  EXPECT_EQ(data.Nobs_Phase, 3);
  EXPECT_EQ(data.Itypdata, 2);
  EXPECT_FLOAT_EQ(data.polarp, 0.93f);
  EXPECT_FLOAT_EQ(data.polarm, 0.88f);
  for (int j = 0; j < 3; ++j) {
    const int n = MaxREFLX - j;
    const std::array<float, 5> read{FOBS(n, 1), GAM(n, 1), REFS(n, 1, 1), REFS(n, 2, 1), REFS(n, 3, 1)};
    // The file holds a limited number of decimals, so the values agree within 1e-4 and not
    // exactly.
    for (std::size_t c = 0; c < 5; ++c) EXPECT_NEAR(read[c], written[std::size_t(j)][c], 1e-4f) << j << " " << c;
  }
}

TEST(CalculatedIntFile, WithPropagationVectorsEveryObservationReadsBack) {
  // With one propagation vector the format gains a fourth integer, and two lines are added to the
  // heading, the number of vectors and the vector itself. The file grows to seven heading lines
  // and three observations.
  Observations(1);
  Setup_Run::Write_Calculated_Int_File(1, 1);
  const Lines lines = File_Lines("job.int");
  Expect_Lines(Lines(lines.begin(), lines.begin() + 6),
               {"Calculated NaCl", "(4i4,2f13.4,i3,4f8.4)", "!  Lambda  Itypdata  iPow ", "  1.5406       0       0",
                "    1", "    1   0.50000   0.00000   0.00000"});
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[6], "!  h   k   l nvk      Gcalc   pseudo-sig  Cod Extinction(y) q(=sin^2(gam)");
  // The last three numbers are the indices with the propagation vector added: 2 2 0 plus 0.5 0 0
  // gives 2.5 2 0.
  EXPECT_EQ(lines[9], "   2   2   0   1     300.0000       0.1000  1  0.9000  1.0000       2.5000   2.0000   0.0000");
  Run_IO::Data_File_Names(1) = "job";
  Run_IO::Data_File_Ext(1) = ".nothere";
  Run_Listed([] { Integrated_Intensities::Read_Integrated_Intensities(1, 1); });
  EXPECT_EQ(Phase_Pattern(1, 1).Integrated.Nobs_Phase, 3);
  EXPECT_FLOAT_EQ(FOBS(MaxREFLX - 2, 1), 300.0f);
  // The vector number has to survive the round trip too, since h, k and l alone do not tell which
  // vector the observation belongs to.
  EXPECT_EQ(IHKL(MaxREFLX - 2, 1), 1);
}

}  // namespace

}  // namespace setup_sequence_test
