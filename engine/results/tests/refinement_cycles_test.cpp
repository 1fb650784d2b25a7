// The least-squares cycles on patterns the program calculated from known parameters: the
// linear parameters land in one cycle, the profile, cell and structure parameters return to
// their true values, the sigmas of a noisy pattern agree with the inverse of J^T W J taken by
// central differences, and the cycles end in each of their end states.
#include "engine/results/tests/cycle_job_support.h"

#include <cctype>
#include <functional>

namespace refinement_cycles_test {

namespace {

using namespace cycle_test;
using namespace Run_Dimensions;
using Engine_State::Phase_Pattern;
using setup_test::Has_Line;

class Cycles : public testing::Test {
 protected:
  void TearDown() override {
    Close_Listings();
    Release_Screen();
    Run_IO::Check_Stop_Request = saved_poll_;
    Least_Squares::Write_Cycle_Results = &Cycle_Results::Write_Cycle_Results;
  }
  // The screen lines and messages of the cycles go to a scratch file.
  static void Catch_Screen() {
    platform::Open_Unit(60, "screen.txt", {platform::File_Status::Replace, platform::File_Action::Write});
    Run_IO::Screen_Unit = 60;
  }
  static void Release_Screen() {
    Run_IO::Screen_Unit = 6;
    platform::Close_Unit(60);
  }
  static bool On_Screen(const std::string& part) {
    platform::Flush_Unit(60);
    for (const auto& l : setup_test::File_Lines("screen.txt"))
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  setup_test::Scratch_Working_Directory cwd_;
  void (*saved_poll_)(int&) = Run_IO::Check_Stop_Request;
};

float Slot(int phase, int slot) { return Phase_Pattern(phase, 1).Slots.Value[std::size_t(slot - 1)]; }
float Global(int slot) { return Pattern(1).Global.Value[std::size_t(slot - 1)]; }
float Atom_Slot(int atom, int slot) { return Engine_State::Atom(atom).Slots.Value[std::size_t(slot - 1)]; }

// Scale and a polynomial background enter the pattern linearly: from wrong starts the first
// cycle lands on the true values and the second converges with the closing call.
TEST_F(Cycles, LinearParametersLandInOneCycle) {
  for (bool two_phases : {false, true}) {
    SCOPED_TRACE(two_phases ? "two phases" : "one phase");
    Model truth;
    truth.second_phase = two_phases;
    Model start = truth;
    start.value["Scale"] = 1.4f;
    start.value["B0"] = 90.0f;
    start.value["B1"] = 5.0f;
    start.value["B2"] = 0.0f;
    start.value["Scale2"] = 0.8f;
    start.code = {{"Scale", 1}, {"B0", 2}, {"B1", 3}, {"B2", 4}};
    if (two_phases) start.code["Scale2"] = 5;
    Simulate_Then_Load(truth, start);
    Catch_Screen();
    std::vector<std::pair<int, int>> calls;
    static std::vector<std::pair<int, int>>* seen = nullptr;
    seen = &calls;
    Least_Squares::Write_Cycle_Results = [](int& c, int& s) {
      seen->push_back({c, s});
      Cycle_Results::Write_Cycle_Results(c, s);
    };
    int abnormal = 0;
    Least_Squares::Refinement_Cycles(abnormal, Job.N_Refined_Par);
    EXPECT_EQ(abnormal, 0);
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {2, 123}}));
    EXPECT_NEAR(Slot(1, 1), 2.0f, 2.0e-6f);
    EXPECT_NEAR(Global(14), 120.0f, 1.0e-3f);
    EXPECT_NEAR(Global(15), -15.0f, 1.0e-3f);
    EXPECT_NEAR(Global(16), 6.0f, 1.0e-3f);
    if (two_phases) {
      EXPECT_NEAR(Slot(2, 1), 0.5f, 1.0e-6f);
    }
    for (int k = 1; k <= Job.N_Refined_Par; ++k) EXPECT_EQ(DVX(k), 0.0f) << "parameter " << k;
    EXPECT_TRUE(On_Screen("Convergence reached at this CYCLE !!!!: CYCLE No.       2"));
    EXPECT_TRUE(On_Screen("Normal end, final calculations and writing..."));
    Close_Listings();
  }
}

// Zero, U, V, W, a free position and both B from perturbed starts return to the values the
// pattern was calculated from, and so does the cell refined on its own; the cycles converge on
// the shifts.
TEST_F(Cycles, ProfileCellAndStructureReturnToTheTruth) {
  struct Case {
    std::map<std::string, float> offset;
    std::map<std::string, float> want;  // what the refined values must come back to
  };
  const std::vector<Case> cases{
      {{{"Zero", 0.03f}, {"U", 0.03f}, {"V", -0.02f}, {"W", 0.02f}, {"Ox", 0.004f}, {"BTi", 0.15f}, {"BO", -0.1f}},
       {{"Zero", 0.02f}, {"U", 0.15f}, {"V", -0.20f}, {"W", 0.15f}, {"Ox", 0.3049f}, {"BTi", 0.40f}, {"BO", 0.50f}}},
      {{{"a", 0.004f}, {"c", -0.003f}}, {{"a", 4.5937f}, {"c", 2.9581f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset.begin()->first);
    Model truth;
    Model start = truth;
    int n = 0;
    for (const auto& [name, d] : c.offset) {
      start.value[name] += d;
      start.code[name] = ++n;
    }
    start.code["Scale"] = ++n;
    start.ncy = 40;
    start.eps = 0.001f;
    start.ias = 1;  // the peak windows follow the moving peaks, as they did in the calculation
    Simulate_Then_Load(truth, start);
    Catch_Screen();
    EXPECT_EQ(Run_Cycles(), 0);
    EXPECT_TRUE(On_Screen("Convergence reached at this CYCLE"));
    const std::map<std::string, float> got{{"Zero", Global(1)},
                                           {"U", Slot(1, 3)},
                                           {"V", Slot(1, 4)},
                                           {"W", Slot(1, 5)},
                                           {"a", Phase_Pattern(1, 1).Phase_Pattern_Cell[0]},
                                           {"c", Phase_Pattern(1, 1).Phase_Pattern_Cell[2]},
                                           {"Ox", Atom_Slot(2, 1)},
                                           {"BTi", Atom_Slot(1, 4)},
                                           {"BO", Atom_Slot(2, 4)}};
    // U, whose standard deviation (0.1) is most of its value, comes back as far as the shift
    // test takes it: to a thousandth of that deviation.
    for (const auto& [name, want] : c.want)
      EXPECT_LT(std::fabs(got.at(name) - want) / std::fabs(want), name == "U" ? 1.0e-3f : 1.0e-4f) << name << " = " << got.at(name);
    Release_Screen();
    Close_Listings();
  }
}

// The end states of the cycles.  The listing is a stand-in that records its calls and may
// move the scale, so that the chi2 of the cycles is what each case needs.
struct End_Case {
  const char* name;
  bool refine;                              // the scale is refined
  std::function<void()> change;             // after the set-up
  float scale_factor;                       // what the listing does to the scale (1: nothing)
  std::vector<std::pair<int, int>> calls;   // (cycle, status) of the listing calls
  int abnormal;
  std::vector<std::string> screen, not_screen;
};

std::vector<std::pair<int, int>> Listing_Calls;
float Listing_Scale_Factor = 1.0f;
// The stand-in takes back the shift the cycles applied to the scale and multiplies the scale by
// the factor instead.
void Stand_In_Listing(int& cycle, int& status) {
  Listing_Calls.push_back({cycle, status});
  float& scale = Phase_Pattern(1, 1).Slots.Value[0];
  scale = (scale - Least_Squares::Applied_Of_Profile(1, 1).shift[1]) * Listing_Scale_Factor;
}
void Finish_In_Cycle_3(int& cycle) {
  if (cycle == 3) cycle = Job.NCY + 1;
}

const std::string Normal_End = "Normal end, final calculations and writing...";
const std::vector<End_Case> End_Cases{
    {"NCY 0", true, [] { Job.NCY = 0; }, 1.0f, {}, 0, {Normal_End}, {"CYCLE:"}},
    {"no refined parameter", false, [] {}, 1.0f, {{1, 0}, {1, 123}}, 0, {Normal_End}, {"Solving L.S."}},
    {"finish request in cycle 3", true,
     [] {
       Job.Ls2[0] = -4;
       Run_IO::Check_Stop_Request = &Finish_In_Cycle_3;
     },
     1.0f, {{1, 0}, {2, 0}, {3, 0}}, 0,
     {" Termination forced by user at cycle       3", " The program proceeds with final calculations", Normal_End}, {}},
    // The chi2 of a profile matching must stand still over windows of three cycles at least:
    // the seventh cycle is the first that may converge.
    {"convergence on the chi2 change", true, [] { Engine_State::Refinement_Controls.Convergence_Test = 0; }, 1.0f,
     {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {7, 123}}, 0, {Normal_End}, {"Conv. not yet reached"}},
    {"cycles exhausted", true, [] { Job.NCY = 2; }, 1.0f, {{1, 0}, {2, 0}}, 0,
     {"Conv. not yet reached -> [Max] Shift(Scale_ph1_pat1)/(eps*Sigma)=", Normal_End}, {}},
    // W = 0.05 with U = 0.15, V = -0.2: 0.15 T^2 - 0.2 T + 0.05 < 0 for 1/3 < tan(theta) < 1,
    // between 36.9 and 90 degrees 2theta, repaired there only.
    {"negative widths", false, [] { Phase_Pattern(1, 1).Slots.Value[4] = 0.05f; }, 1.0f, {{1, 0}, {1, 123}}, 0,
     {"W A R N I N G: negative GAUSSIAN FWHM somewhere in pattern:", "Negative GAUSSIAN and/or LORENTZIAN FWHM detected ...",
      "Restart, eventually, with new values of half-width parameters ...", Normal_End},
     {}},
    // W = -5: below 0 at every reflection, the phase has no Gaussian part anywhere.
    {"a width below 0 at every reflection", false, [] { Phase_Pattern(1, 1).Slots.Value[4] = -5.0f; }, 1.0f, {}, 1,
     {" ==> Phase 1 (", ": its Gaussian width squared is below 0 at every one of its ",
      " The refinement is stopped; the control file is kept as it was"},
     {Normal_End, "Solving L.S."}},
    {"calculation only", true, [] { Pattern(1).Job = 3; }, 1.0f, {}, 0, {Normal_End}, {"Solving L.S."}},
    {"zero diagonal", true, [] { ++Job.N_Refined_Par; }, 1.0f, {}, 1, {"Singular matrix!!, problem with"}, {Normal_End}},
    // With Dum 2 a rising step is not taken back (its rule is to stop), so the chi2 grown a
    // thousandfold meets the divergence test.
    {"divergence after cycle 1", true, [] { Job.Dum = 2; }, 1000.0f, {{1, 0}}, 1,
     {"==> Strong DIVERGENCE!!, at cycle no.:       2",
      "==> The refinement is stopped; the control file is kept as it was", "Unrecoverable divergence!!",
      "WARNING: Abnormal end, final calculations and writing..."},
     {Normal_End}},
};

class End_States : public Cycles, public testing::WithParamInterface<std::size_t> {};

TEST_P(End_States, ListingCallsScreenAndFlag) {
  Model truth;
  Model start = truth;
  start.value["Scale"] = 1.5f;
  const End_Case& c = End_Cases[GetParam()];
  if (c.refine) start.code["Scale"] = 1;
  Simulate_Then_Load(truth, start);
  c.change();
  Catch_Screen();
  Listing_Calls.clear();
  Listing_Scale_Factor = c.scale_factor;
  Least_Squares::Write_Cycle_Results = &Stand_In_Listing;
  int abnormal = 0;
  Least_Squares::Refinement_Cycles(abnormal, Job.N_Refined_Par);
  EXPECT_EQ(abnormal, c.abnormal);
  EXPECT_EQ(Listing_Calls, c.calls);
  for (const auto& t : c.screen) EXPECT_TRUE(On_Screen(t)) << "missing: " << t;
  for (const auto& t : c.not_screen) EXPECT_FALSE(On_Screen(t)) << "present: " << t;
  Run_IO::Check_Stop_Request = saved_poll_;
  Close_Listings();
  if (std::string(c.name) == "divergence after cycle 1") {
    const Lines out = setup_test::File_Lines("job.out");
    EXPECT_TRUE(Has_Line(out, " ==> Strong DIVERGENCE!!, at cycle no.:  2"));
    EXPECT_TRUE(Has_Line(out, "  -> Check wrong box constraints, 0-initial values, etc"));
  }
}

INSTANTIATE_TEST_SUITE_P(Cycles, End_States, testing::Range(std::size_t(0), End_Cases.size()),
                         [](const testing::TestParamInfo<std::size_t>& param_info) {
                           std::string name = End_Cases[param_info.param].name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// An exact start has a chi2 of (nearly) 0 in cycle 1; a small positive chi2 later is no
// divergence, since the reference is then held at a small positive floor.
TEST_F(Cycles, ExactStartIsNoDivergence) {
  Model truth;
  Model start = truth;
  start.code["Scale"] = 1;
  start.ncy = 2;
  Simulate_Then_Load(truth, start);
  Catch_Screen();
  Listing_Calls.clear();
  Listing_Scale_Factor = 1.00001f;
  Least_Squares::Write_Cycle_Results = &Stand_In_Listing;
  int abnormal = 0;
  Least_Squares::Refinement_Cycles(abnormal, Job.N_Refined_Par);
  EXPECT_EQ(abnormal, 0);
  EXPECT_GT(Job.Global_Chi2_Bragg, 0.0f);
  EXPECT_FALSE(On_Screen("DIVERGENCE"));
}

// A listing that overshoots: the scale moves by three times its shift (the cycles applied it
// once), past the minimum, and chi2 of the next cycle rises.  That step is taken back, tried
// shorter from the values it left, and the run ends normally much nearer the truth than it began.
void Overshooting_Listing(int& cycle, int& status) {
  Listing_Calls.push_back({cycle, status});
  Phase_Pattern(1, 1).Slots.Value[0] += 2.0f * Run_Dimensions::VX(1);
}

TEST_F(Cycles, RisingStepIsTakenBackAndShortened) {
  Model truth;
  Model start = truth;
  start.value["Scale"] = 1.5f;
  start.code["Scale"] = 1;
  start.ncy = 12;
  Simulate_Then_Load(truth, start);
  const float from = std::fabs(Phase_Pattern(1, 1).Slots.Value[0] - truth.value["Scale"]);
  Catch_Screen();
  Listing_Calls.clear();
  Least_Squares::Write_Cycle_Results = &Overshooting_Listing;
  int abnormal = 0;
  Least_Squares::Refinement_Cycles(abnormal, Job.N_Refined_Par);
  EXPECT_EQ(abnormal, 0);
  EXPECT_TRUE(On_Screen(" => Chi2 of cycle 2 ("));
  EXPECT_TRUE(On_Screen("its values taken back and its shifts applied again, times"));
  EXPECT_TRUE(On_Screen("Normal end, final calculations and writing..."));
  EXPECT_FALSE(On_Screen("DIVERGENCE"));
  // Taken as they came, such steps would double the distance to the truth at every cycle.
  EXPECT_LT(std::fabs(Phase_Pattern(1, 1).Slots.Value[0] - truth.value["Scale"]), 0.1f * from);
}

// With Dum 2 a chi2 that does not fall stops the program.
TEST_F(Cycles, NoFallOfChi2StopsWithDum2) {
  Model truth;
  Model start = truth;
  start.value["Scale"] = 1.5f;
  start.code["Scale"] = 1;
  start.dum = 2;
  Simulate_Then_Load(truth, start);
  setup_test::Expect_Stop(
      [] {
        Least_Squares::Write_Cycle_Results = &Stand_In_Listing;
        Listing_Scale_Factor = 1.0f;
        int abnormal = 0;
        Least_Squares::Refinement_Cycles(abnormal, Job.N_Refined_Par);
      },
      {" STOP at cycle       2", " because of divergence", " STOP because of divergence"});
}

}  // namespace

namespace {

// Gauss-Jordan inverse of a small symmetric positive matrix, in double.
std::vector<std::vector<double>> Inverse(std::vector<std::vector<double>> a) {
  const std::size_t n = a.size();
  std::vector<std::vector<double>> inv(n, std::vector<double>(n, 0.0));
  for (std::size_t i = 0; i < n; ++i) inv[i][i] = 1.0;
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t piv = k;
    for (std::size_t r = k + 1; r < n; ++r)
      if (std::fabs(a[r][k]) > std::fabs(a[piv][k])) piv = r;
    std::swap(a[k], a[piv]);
    std::swap(inv[k], inv[piv]);
    const double q = a[k][k];
    for (std::size_t j = 0; j < n; ++j) {
      a[k][j] /= q;
      inv[k][j] /= q;
    }
    for (std::size_t r = 0; r < n; ++r) {
      if (r == k) continue;
      const double f = a[r][k];
      for (std::size_t j = 0; j < n; ++j) {
        a[r][j] -= f * a[k][j];
        inv[r][j] -= f * inv[k][j];
      }
    }
  }
  return inv;
}

// On a pattern with Poisson counts, the listed standard deviations are those of the inverse
// of J^T W J scaled by the chi2, J taken here by central differences of the calculated pattern.
TEST_F(Cycles, SigmasAgreeWithTheInverseOfTheNumericalNormalMatrix) {
  Model truth;
  Model start = truth;
  start.value["Scale"] = 1.8f;
  start.value["B0"] = 110.0f;
  start.value["U"] = 0.18f;
  start.value["Ox"] = 0.302f;
  start.value["BO"] = 0.6f;
  start.code = {{"Scale", 1}, {"B0", 2}, {"B1", 3}, {"U", 4}, {"Ox", 5}, {"BO", 6}};
  start.ncy = 20;
  start.eps = 0.01f;
  start.ias = 1;
  Simulate_Then_Load(truth, start, true);
  Catch_Screen();
  ASSERT_EQ(Run_Cycles(), 0);
  ASSERT_TRUE(On_Screen("Convergence reached at this CYCLE"));
  const int P = 6;
  std::vector<float> listed(P);
  for (int k = 1; k <= P; ++k) listed[std::size_t(k - 1)] = SVALX(k);

  // The values each parameter drives, and a step for its difference quotient.
  auto& pp = Phase_Pattern(1, 1).Slots.Value;
  auto& g = Pattern(1).Global.Value;
  auto& ox = Engine_State::Atom(2).Slots.Value;
  const std::vector<std::vector<float*>> drives{{&pp[0]}, {&g[13]}, {&g[14]}, {&pp[2]}, {&ox[0], &ox[1]}, {&ox[3]}};
  const std::vector<float> step{1.0e-3f, 0.05f, 0.05f, 1.0e-3f, 2.0e-4f, 5.0e-3f};
  const std::vector<double> yc = Calculated_Pattern();
  const int npts = Pattern(1).NPTS;
  std::vector<std::vector<double>> J(static_cast<std::size_t>(P));
  for (int k = 0; k < P; ++k) {
    const float h = step[std::size_t(k)];
    std::vector<float> saved;
    for (float* v : drives[std::size_t(k)]) saved.push_back(*v);
    for (float* v : drives[std::size_t(k)]) *v += h;
    const std::vector<double> plus = Calculated_Pattern();
    for (std::size_t j = 0; j < saved.size(); ++j) *drives[std::size_t(k)][j] = saved[j] - h;
    const std::vector<double> minus = Calculated_Pattern();
    for (std::size_t j = 0; j < saved.size(); ++j) *drives[std::size_t(k)][j] = saved[j];
    for (int i = 0; i < npts; ++i) J[std::size_t(k)].push_back((plus[std::size_t(i)] - minus[std::size_t(i)]) / (2.0 * h));
  }
  std::vector<std::vector<double>> N(std::size_t(P), std::vector<double>(std::size_t(P), 0.0));
  double sum_w_d2 = 0.0;
  for (int i = 0; i < npts; ++i) {
    const double w = 1.0 / double(VAR(i + 1, 1));
    const double d = double(Y(i + 1, 1)) - yc[std::size_t(i)];
    sum_w_d2 += w * d * d;
    for (int a = 0; a < P; ++a)
      for (int b = 0; b < P; ++b) N[std::size_t(a)][std::size_t(b)] += w * J[std::size_t(a)][std::size_t(i)] * J[std::size_t(b)][std::size_t(i)];
  }
  const double chi2 = sum_w_d2 / double(Reliability_Factors::Pattern_Statistics[1].N_Bragg_Points - P);
  EXPECT_GT(chi2, 0.5);
  EXPECT_LT(chi2, 2.0);
  const auto inv = Inverse(N);
  for (int k = 0; k < P; ++k) {
    const double want = std::sqrt(inv[std::size_t(k)][std::size_t(k)] * std::max(1.0, chi2));
    EXPECT_NEAR(listed[std::size_t(k)], want, 0.02 * want) << "parameter " << k + 1;
  }
}

// The listing of a converged run: with Sho non-zero only the closing call reaches the .out,
// the .sum is written once, and the blocks of a call come in their order.
TEST_F(Cycles, ListingFrameOrderAndGates) {
  Model truth;
  Model start = truth;
  start.value["Scale"] = 1.4f;
  start.value["B0"] = 90.0f;
  start.code = {{"Scale", 1}, {"B0", 2}};
  start.ncy = 5;
  for (int sho : {0, 1}) {
    SCOPED_TRACE(sho);
    start.sho = sho;
    Simulate_Then_Load(truth, start);
    const std::size_t head_lines = setup_test::File_Lines("job.out").size();
    Catch_Screen();
    ASSERT_EQ(Run_Cycles(), 0);
    Close_Listings();
    Lines out = setup_test::File_Lines("job.out");
    out.erase(out.begin(), out.begin() + long(std::min(head_lines, out.size())));
    const Lines sum = setup_test::File_Lines("job.sum");
    auto count = [](const Lines& lines, const std::string& part) {
      return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
    };
    EXPECT_EQ(count(out, " => CYCLE No.: "), sho == 0 ? 3 : 1);
    EXPECT_EQ(count(sum, " ==> RESULTS OF REFINEMENT:"), 1);
    EXPECT_EQ(count(sum, " => Global user-weigthed Chi2 (Bragg contrib.): "), 1);
    // The closing call, in order.
    const std::vector<std::string> order{" => CYCLE No.:    2",
                                         " =>  Convergence reached at this CYCLE !!!!",
                                         " =>  Parameter shifts set to zero",
                                         " => Phase  1 Name: Rutile",
                                         " ==> GLOBAL PARAMETERS FOR PATTERN#  1",
                                         " => Global user-weigthed Chi2 (Bragg contrib.): "};
    std::size_t at = 0;
    for (const auto& part : order) {
      while (at < out.size() && out[at].find(part) == std::string::npos) ++at;
      EXPECT_LT(at, out.size()) << "not found in order: " << part;
    }
    EXPECT_EQ(out[std::size_t(std::find_if(out.begin(), out.end(), [](const std::string& l) { return l.find(" => CYCLE No.:") != std::string::npos; }) - out.begin()) - 2],
              " " + std::string(120, '+'));
  }
}

}  // namespace

}  // namespace refinement_cycles_test
