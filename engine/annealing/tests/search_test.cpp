// The configuration vector (code lists, moves, set passes, the store of best configurations),
// the Monte-Carlo search on small jobs whose observed intensities come from a direct
// summation, and the solution files of phase blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/annealing/Search_Slots.h"
#include "engine/annealing/Searches.h"
#include "engine/control_file/Control_File.h"
#include "engine/reflections/Reflection_Input.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "engine/services/Run_IO.h"
#include "engine/structure_factors/tests/test_support.h"
#include "platform/tests/scratch.h"
#include "platform/units.h"
#include "symmetry/QZTV_Symmetry.h"

namespace search_test {

namespace {

using Engine_State::Atom;
using Engine_State::Job;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using Run_Dimensions::FOBS;
using Run_Dimensions::ICOD;
using Run_Dimensions::SIGM;
using Run_Dimensions::SOLUC;
using Vec3 = std::array<float, 3>;

struct Run_Stopped {
  std::string text;
};
std::vector<std::string> Screen;

std::vector<std::string> Lines_Of(const std::string& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

class Search_Test : public testing::Test {
 protected:
  void SetUp() override {
    sf_test::Fresh_Job();
    sf_test::Set_Species(1, sf_test::Na_Plus, 11.0f);
    sf_test::Set_Species(2, sf_test::Cl_Minus, 17.0f);
    Screen.clear();
    Run_IO::Screen_Line_Form = [](std::string_view t) { Screen.push_back(std::string(t)); };
    Run_IO::Stop_Form = [](std::string_view t, int) { throw Run_Stopped{std::string(t)}; };
    Run_IO::Message_Value_Form = [](std::string_view t, int i, float, int, std::string_view) {
      Screen.push_back(std::string(t) + " " + std::to_string(i));
    };
    for (int n = 1; n <= Run_Dimensions::MaxPARAM; ++n) Run_Dimensions::NUMPAR(n) = 0;
    Annealing::Solution_Cost.fill(Annealing::Unstored_Cost);
    Job.Nph = 1;
    Run_IO::Job_Code = test_scratch::Path("job");
  }
  void TearDown() override {
    Run_IO::Message_Value_Form = nullptr;
    Run_IO::Screen_Line_Form = nullptr;
    Run_IO::Stop_Form = nullptr;
  }
  static void Code(int a, int j, int code, float mult) {
    Atom(a).Slots.Lcode[std::size_t(j - 1)] = code;
    Atom(a).Slots.Mult[std::size_t(j - 1)] = mult;
  }
  static float& V(int a, int j) { return Atom(a).Slots.Value[std::size_t(j - 1)]; }
  static void Search_Parameters(const std::vector<int>& numbers, float lo = 0.0f, float hi = 1.0f) {
    Job.Nre = int(numbers.size());
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      Run_Dimensions::ILI(int(i) + 1) = numbers[i];
      Run_Dimensions::NUMPAR(numbers[i]) = 1;
      Run_Dimensions::VLIM1(numbers[i]) = lo;
      Run_Dimensions::VLIM2(numbers[i]) = hi;
      Job.N_Refined_Par = std::max(Job.N_Refined_Par, numbers[i]);
    }
  }
  // A domain set of two domains on phase 1 with the given populations; population 1 of
  // domain 1 coded `code`.
  static Engine_State::Magnetic_Domain_Set& Domains(float p1, float p2, int code) {
    Phase(1).Domain_Set_Index = 1;
    auto& set = Engine_State::Magnetic_Domain_Sets(1);
    set = Engine_State::Magnetic_Domain_Set{};
    set.N_Dom = 2;
    set.Pop_Value[0][0] = p1;
    set.Pop_Value[1][0] = p2;
    set.Pop_Lcode[0][0] = float(code);
    set.Pop_Mult[0][0] = 1.0f;
    return set;
  }
};

// Two atom slots with multipliers 1 and -1, an atom slot and a phase slot with one code, two
// populations with one code: what the lists record and what a move changes.
TEST_F(Search_Test, CodeListsAndMoves) {
  Phase(1).Nat = 2;
  Code(1, 1, 1, 1.0f);
  Code(2, 3, 1, -1.0f);
  Code(2, 2, 2, 1.0f);
  Phase_Pattern(1, 1).Slots.Lcode[4] = 2;
  Phase_Pattern(1, 1).Slots.Mult[4] = 1.0f;
  V(1, 1) = 0.1f;
  V(2, 3) = 0.5f;
  auto& set = Domains(0.6f, 0.4f, 3);
  set.Pop_Lcode[1][1] = 3.0f;  // a second population with the same code
  set.Pop_Mult[1][1] = 1.0f;
  Search_Parameters({1, 2, 3});
  Annealing::Parameter_Code_Lists lists;
  Annealing::Build_Parameter_Code_Lists(1, 1, 2, 0, 3, lists);
  EXPECT_EQ(lists.Atom[1], 65 * 1 + 1);
  EXPECT_EQ(lists.Atom[2], 65 * 2 + 2);      // the atom slot wins over the phase slot
  EXPECT_EQ(lists.Phase_Slot[2], 0);
  EXPECT_EQ(lists.Domain[3], 1);             // population 1 of domain 1
  ASSERT_EQ(lists.Atom.size(), 6u);          // tail: the second atom slot, then the population
  EXPECT_EQ(lists.Atom[4], 65 * 2 + 3);
  EXPECT_EQ(lists.Domain[5], 2 + 2);         // population 2 of domain 2
  EXPECT_EQ(lists.Count[1], 2);
  EXPECT_EQ(lists.Count[2], 1);
  EXPECT_EQ(lists.Count[3], -2);

  int cursor = 3;
  float s = 0.2f;
  bool halved = true;
  Annealing::Set_Coded_Parameter_Value(1, 1, 1, cursor, lists.Count[1], lists, s, halved);
  EXPECT_FLOAT_EQ(V(1, 1), 0.3f);
  EXPECT_FLOAT_EQ(V(2, 3), 0.3f);
  EXPECT_EQ(cursor, 4);
  EXPECT_FALSE(halved);
  // The move and its opposite restore every slot.
  cursor = 3;
  s = -0.2f;
  Annealing::Set_Coded_Parameter_Value(1, 1, 1, cursor, lists.Count[1], lists, s, halved);
  EXPECT_NEAR(V(1, 1), 0.1f, 1e-7f);
  EXPECT_NEAR(V(2, 3), 0.5f, 1e-7f);

  // Populations 0.6 and 0.4, shift 0.5: halved once, to 0.85 and 0.15; the second population
  // with the code does not move.
  s = 0.5f;
  Annealing::Set_Coded_Parameter_Value(1, 1, 3, cursor, lists.Count[3], lists, s, halved);
  EXPECT_FLOAT_EQ(s, 0.25f);
  EXPECT_TRUE(halved);
  EXPECT_FLOAT_EQ(set.Pop_Value[0][0], 0.85f);
  EXPECT_FLOAT_EQ(set.Pop_Value[1][0], 0.15f);
  EXPECT_EQ(set.Pop_Value[1][1], 0.0f);
  // A compensating population of 1.2 cannot be brought inside [0, 1]: nothing moves, and
  // the call returns.
  set.Pop_Value[0][0] = 0.3f;
  set.Pop_Value[1][0] = 1.2f;
  s = 0.1f;
  Annealing::Set_Coded_Parameter_Value(1, 1, 3, cursor, lists.Count[3], lists, s, halved);
  EXPECT_TRUE(halved);
  EXPECT_EQ(s, 0.0f);
  EXPECT_EQ(set.Pop_Value[0][0], 0.3f);
  EXPECT_EQ(set.Pop_Value[1][0], 1.2f);
}

// A random configuration inside every box, the followers moved by their multipliers, the
// populations kept; the stored configuration applied back; one parameter set by number.
TEST_F(Search_Test, SetPasses) {
  Phase(1).Nat = 2;
  Code(1, 1, 1, 1.0f);
  Code(2, 1, 1, -0.5f);
  Code(2, 4, 2, 1.0f);
  auto& set = Domains(0.7f, 0.3f, 3);
  Phase_Pattern(1, 1).Slots.Lcode[0] = 4;
  Phase_Pattern(1, 1).Slots.Mult[0] = 2.0f;
  Phase_Pattern(1, 1).Slots.Lcode[1] = 4;
  Phase_Pattern(1, 1).Slots.Mult[1] = 2.0f;
  Search_Parameters({1, 2, 3, 4}, 0.2f, 0.4f);
  Run_Dimensions::VLIM2(2) = 3.0f;
  Run_IO::Init_Random_Seed({11, 13});
  for (int draw = 0; draw < 20; ++draw) {
    const float x1 = V(1, 1), x2 = V(2, 1), s2 = Phase_Pattern(1, 1).Slots.Value[1];
    const float p1 = Phase_Pattern(1, 1).Slots.Value[0];
    Annealing::Random_Configuration_Values(1, 1, 0, 2);
    EXPECT_GE(V(1, 1), 0.2f);
    EXPECT_LT(V(1, 1), 0.4f);
    EXPECT_GE(V(2, 4), 0.2f);
    EXPECT_LT(V(2, 4), 3.0f);
    EXPECT_NEAR(V(2, 1) - x2, -0.5f * (V(1, 1) - x1), 1e-6f);
    EXPECT_NEAR(Phase_Pattern(1, 1).Slots.Value[1] - s2, 2.0f * (Phase_Pattern(1, 1).Slots.Value[0] - p1), 1e-5f);
    EXPECT_EQ(set.Pop_Value[0][0], 0.7f);
  }
  SOLUC(1, 1) = 0.25f;
  SOLUC(2, 1) = 1.5f;
  SOLUC(3, 1) = 0.45f;
  SOLUC(4, 1) = 0.3f;
  const float x2 = V(2, 1), x1 = V(1, 1);
  Annealing::Apply_Configuration_Values(1, 1, 0, 2);
  EXPECT_FLOAT_EQ(V(1, 1), 0.25f);
  EXPECT_NEAR(V(2, 1), x2 - 0.5f * (0.25f - x1), 1e-6f);
  EXPECT_FLOAT_EQ(V(2, 4), 1.5f);
  EXPECT_FLOAT_EQ(set.Pop_Value[0][0], 0.45f);
  EXPECT_FLOAT_EQ(Phase_Pattern(1, 1).Slots.Value[0], 0.3f);

  Annealing::Set_Parameter_Code_Value(1, 1, 0, 2, 2, 2.5f);
  EXPECT_FLOAT_EQ(V(2, 4), 2.5f);
  EXPECT_FLOAT_EQ(Run_Dimensions::DERIV(2), 1.5f);
  std::vector<float> values;
  Annealing::Get_Configuration_Values(1, 1, 0, 2, values);
  EXPECT_FLOAT_EQ(values[1], 0.25f);
  EXPECT_FLOAT_EQ(values[2], 2.5f);
  EXPECT_FLOAT_EQ(values[4], 0.3f);
}

// Insertions: an equal cost stays behind, position Nsolu overwrites, a later phase's
// insertions leave an earlier phase's rows in their ranks; the listing pairs for 8 and 9.
TEST_F(Search_Test, StoreOfBestConfigurations) {
  Job.Nph = 2;
  Job.Nsolu = 3;
  Phase(1).Nat = 1;
  Phase(2).Nat = 1;
  Code(1, 1, 1, 1.0f);
  Code(2, 1, 2, 1.0f);
  Search_Parameters({1, 2});
  auto store = [](int p, int k, float value, float cost) {
    V(p, 1) = value;
    Annealing::Write_Configuration(1, k, 1, p, p - 1, 1, cost, false);
  };
  store(1, 1, 0.1f, 5.0f);
  store(1, 2, 0.2f, 5.0f);  // equal cost: behind the first
  store(1, 1, 0.3f, 1.0f);
  EXPECT_EQ(SOLUC(1, 1), 0.3f);
  EXPECT_EQ(SOLUC(1, 2), 0.1f);
  EXPECT_EQ(SOLUC(1, 3), 0.2f);
  store(1, 3, 0.4f, 4.0f);  // at Nsolu: overwritten, nothing moves
  EXPECT_EQ(SOLUC(1, 2), 0.1f);
  EXPECT_EQ(SOLUC(1, 3), 0.4f);
  Annealing::Solution_Cost.fill(Annealing::Unstored_Cost);
  store(2, 1, 0.7f, 2.0f);
  store(2, 1, 0.6f, 1.0f);
  EXPECT_EQ(SOLUC(2, 1), 0.6f);
  EXPECT_EQ(SOLUC(2, 2), 0.7f);
  EXPECT_EQ(SOLUC(1, 1), 0.3f);  // phase 1 keeps its ranks
  EXPECT_EQ(SOLUC(1, 2), 0.1f);
  EXPECT_EQ(SOLUC(1, 3), 0.4f);
  EXPECT_EQ(Annealing::Solution_Cost[0], 1.0f);
  EXPECT_EQ(Annealing::Solution_Cost[1], 2.0f);

  for (int nre : {8, 9}) {
    std::vector<int> numbers;
    for (int i = 1; i <= nre; ++i) numbers.push_back(10 + i);
    Search_Parameters(numbers);
    for (int i = 1; i <= nre; ++i) SOLUC(10 + i, 1) = 0.125f * float(i);
    Screen.clear();
    Annealing::Write_Configuration(1, 1, 7, 1, 0, 1, 0.5f, true);
    std::vector<std::string> want = {" -> Parameters of configuration no.:  7",
                                     "       11       12       13       14       15       16       17       18",
                                     "   0.1250   0.2500   0.3750   0.5000   0.6250   0.7500   0.8750   1.0000"};
    if (nre == 9) {
      want.push_back("       19");
      want.push_back("   1.1250");
    }
    EXPECT_EQ(Screen, want) << nre;
  }
  Screen.clear();
  Annealing::Write_Configuration(1, 1, 1, 1, 0, 1, 0.5f, true);
  EXPECT_EQ(Screen.size(), 4u);  // configuration 1: no heading
}

// The Monte-Carlo search on a job of one phase (P -1, two atoms) whose observed intensities
// are |F|^2 summed directly over the atoms at their true places.
class Monte_Carlo_Test : public Search_Test {
 protected:
  const std::vector<std::array<int, 3>> Hkl = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1},
                                               {0, 1, 1}, {1, 1, 1}, {2, 0, 0}, {2, 1, 0}, {1, 2, 1}};
  const float True_X = 0.23f;
  void SetUp() override {
    Search_Test::SetUp();
    sf_test::Set_Phase(1, "P -1", {5.1f, 6.2f, 7.3f});
    Phase(1).Nat = 2;
    sf_test::Set_Atom(1, {.x = {0.0f, 0.0f, 0.0f}, .biso = 0.5f, .label = "Na1"});
    sf_test::Set_Atom(2, {.x = {True_X, 0.31f, 0.17f}, .biso = 0.8f, .species = 2, .label = "Cl1"});
    auto& pp = Phase_Pattern(1, 1);
    pp.Irf = 4;
    pp.Integrated.Nobs_Phase = int(Hkl.size());
    pp.Integrated.Lambda = 0.7f;
    pp.Slots.Value[0] = 1.0f;
    const auto& gr = Phase(1).Phase_Cell_Record.GR;
    pp.Slots.Value[5] = gr[0][0];
    pp.Slots.Value[6] = gr[1][1];
    pp.Slots.Value[7] = gr[2][2];
    pp.Slots.Value[8] = 2.0f * gr[1][2];
    pp.Slots.Value[9] = 2.0f * gr[0][2];
    pp.Slots.Value[10] = 2.0f * gr[0][1];
    Observe(1.0f);
    Code(2, 1, 1, 1.0f);
    Search_Parameters({1});
    Job.Cry = 2;
    Job.NCyclM = 40;
    Job.Nsolu = 3;
    Job.Random_Seeds = {5, 7};
  }
  int Row(int i) const { return Run_Dimensions::MaxREFLX - i; }  // i from 0
  void Observe(float scale) {
    double sum = 0.0;
    for (std::size_t i = 0; i < Hkl.size(); ++i) {
      const int r = Row(int(i));
      const Vec3 h = {float(Hkl[i][0]), float(Hkl[i][1]), float(Hkl[i][2])};
      Run_Dimensions::IREFS(r, 1) = Reflection_Input::Pack_Irefs(Hkl[i][0], Hkl[i][1], Hkl[i][2], 1, 1);
      Run_Dimensions::IHKL(r, 1) = 0;
      ICOD(r, 1) = 1;
      FOBS(r, 1) = scale * float(std::norm(sf_test::Direct_F(1, 0, h)));
      SIGM(r, 1) = 1.0f;
      sum += FOBS(r, 1);
    }
    Phase_Pattern(1, 1).Integrated.SumF2 = float(sum);
  }
  // RF2 of the phase as it stands, over every reflection (scale 1), written out.
  double Rf2_Now() const {
    double sum = 0.0, obs = 0.0;
    for (std::size_t i = 0; i < Hkl.size(); ++i) {
      const Vec3 h = {float(Hkl[i][0]), float(Hkl[i][1]), float(Hkl[i][2])};
      const int r = Row(int(i));
      sum += std::abs(FOBS(r, 1) - std::norm(sf_test::Direct_F(1, 0, h)));
      obs += FOBS(r, 1);
    }
    return 100.0 * sum / obs;
  }
  std::vector<float> Reported_Costs() const {
    std::vector<float> costs;
    for (const auto& l : Screen)
      if (l.rfind(" => RF2-Factor for the best solution (all", 0) == 0) costs.push_back(std::stof(l.substr(56)));
    return costs;
  }
};

TEST_F(Monte_Carlo_Test, FindsTheCoordinateAndAppliesSolutionOne) {
  const std::string out = test_scratch::Path("listing.out");
  ASSERT_EQ(platform::Open_Unit(7, out, {.status = platform::File_Status::Replace}), 0);
  Annealing::Monte_Carlo_Search(1);
  platform::Close_Unit(7);
  // The listing of the kept solutions in the .out file.
  const auto listing = Lines_Of(out);
  ASSERT_GE(listing.size(), 8u);
  EXPECT_EQ(listing[1], "          => BEST STARTING CONFIGURATIONS FOR PHASE:  1");
  EXPECT_EQ(listing[3], QZTV_Strings::Padded(" -> Configuration parameters (    10 reflections):", 80));
  EXPECT_EQ(listing[6], platform::Format("(A,I2,A,F8.3,A)", " Sol#:", 1, " RF2=", Annealing::Solution_Cost[0], " :: "));
  EXPECT_EQ(listing[7], "          1");
  EXPECT_EQ(listing[8], platform::Format("(2X,F9.4)", SOLUC(1, 1)));
  const auto& c = Annealing::Solution_Cost;
  EXPECT_LE(c[0], c[1]);
  EXPECT_LE(c[1], c[2]);
  EXPECT_LT(c[2], Annealing::Unstored_Cost);
  // Solution 1 is on the atom, and its RF2 is the one recomputed here.
  EXPECT_EQ(V(2, 1), SOLUC(1, 1));
  EXPECT_NEAR(c[0], Rf2_Now(), 1e-3 * Rf2_Now() + 1e-3);
  // P -1 has x and -x alike: the best of 40 draws lies near one of them.
  EXPECT_LT(std::min(std::abs(V(2, 1) - True_X), std::abs(V(2, 1) - (1.0f - True_X))), 0.05f);
  ASSERT_EQ(Reported_Costs().size(), 1u);
  EXPECT_NEAR(Reported_Costs()[0], Rf2_Now(), 2e-3);
  EXPECT_EQ(Job.Num_Ref, int(Hkl.size()));
  // The banner before the 1st, 5th, 9th ... improvement.
  int banners = 0, improvements = 0;
  for (const auto& l : Screen) {
    if (l == " **** MONTECARLO SEARCH FOR STARTING CONFIGURATION ****") {
      EXPECT_EQ(improvements % 4, 0);
      ++banners;
    }
    if (l.rfind(" => RF2-Factor for the best", 0) == 0 && l.find("(all") == std::string::npos) ++improvements;
  }
  EXPECT_EQ(banners, (improvements + 3) / 4);
  // The same seed repeats the search.
  const float first = V(2, 1);
  Screen.clear();
  Annealing::Monte_Carlo_Search(1);
  EXPECT_EQ(V(2, 1), first);
  // The solution files, best last so that the atoms end at solution 1.
  for (int k = 1; k <= 3; ++k) EXPECT_TRUE(platform::File_Exists(Run_IO::Job_Code + ".so" + std::to_string(k)));
  EXPECT_FALSE(platform::File_Exists(Run_IO::Job_Code + ".so4"));
}

// With no solution to keep (Nsolu 0) the best configuration is still stored as rank 1 and
// applied, never a column left from an earlier search; nothing is listed and no file written.
TEST_F(Monte_Carlo_Test, NoSolutionKeptStillAppliesTheBest) {
  Job.Nsolu = 0;
  SOLUC(1, 1) = 0.9f;  // stale
  Annealing::Solution_Cost.fill(0.0f);
  Annealing::Monte_Carlo_Search(1);
  EXPECT_NE(SOLUC(1, 1), 0.9f);
  EXPECT_EQ(V(2, 1), SOLUC(1, 1));
  EXPECT_LT(std::min(std::abs(V(2, 1) - True_X), std::abs(V(2, 1) - (1.0f - True_X))), 0.05f);
  EXPECT_NEAR(Annealing::Solution_Cost[0], Rf2_Now(), 1e-3 * Rf2_Now() + 1e-3);
  ASSERT_EQ(Reported_Costs().size(), 1u);
  EXPECT_NEAR(Reported_Costs()[0], Rf2_Now(), 2e-3);
  for (const auto& l : Screen) {
    EXPECT_EQ(l.rfind(" Sol#:", 0), std::string::npos) << l;
    if (l.find("(all") == std::string::npos) {
      EXPECT_EQ(l.rfind(" => RF2-Factor", 0), std::string::npos) << l;
    }
  }
  EXPECT_FALSE(platform::File_Exists(Run_IO::Job_Code + ".so1"));
  // The same best as a search that keeps three.
  const float best = V(2, 1);
  Job.Nsolu = 3;
  Annealing::Monte_Carlo_Search(1);
  EXPECT_EQ(V(2, 1), best);
}

TEST_F(Monte_Carlo_Test, TrueConfigurationScale2AndRefusals) {
  // With the coordinate's box shrunk to the true value every configuration is exact.
  Run_Dimensions::VLIM1(1) = True_X;
  Run_Dimensions::VLIM2(1) = True_X;
  Observe(2.0f);
  Job.Nscalef = 1;
  for (int j : {1, 2, 3, 4, 5, 12, 20}) Phase_Pattern(1, 1).Slots.Value[std::size_t(j - 1)] = 1.0f;
  Annealing::Monte_Carlo_Search(1);
  EXPECT_NEAR(Annealing::Solution_Cost[0], 0.0f, 1e-3f);
  for (int j : {1, 2, 3, 4, 5, 12}) EXPECT_NEAR(Phase_Pattern(1, 1).Slots.Value[std::size_t(j - 1)], 2.0f, 1e-4f) << j;
  EXPECT_EQ(Phase_Pattern(1, 1).Slots.Value[19], 1.0f);

  // Fewer than two configurations (the grid search's 0 among them) is refused before any
  // phase changes.
  for (int nconfg : {1, 0}) {
    Job.NCyclM = nconfg;
    V(2, 1) = 0.9f;
    EXPECT_THROW(Annealing::Monte_Carlo_Search(1), Run_Stopped);
    EXPECT_EQ(V(2, 1), 0.9f);
  }
}

// The RF2 groups by hand: reflections below the threshold add their intensity to the next
// lower-numbered one that passes, ICOD 0 takes no part.
TEST_F(Monte_Carlo_Test, OverlapGroupsByHand) {
  Run_Dimensions::VLIM1(1) = True_X;
  Run_Dimensions::VLIM2(1) = True_X;
  Phase_Pattern(1, 1).RMu[1] = 3.0f;
  std::vector<double> calc;
  for (std::size_t i = 0; i < Hkl.size(); ++i)
    calc.push_back(std::norm(sf_test::Direct_F(1, 0, {float(Hkl[i][0]), float(Hkl[i][1]), float(Hkl[i][2])})));
  // Rows 100 and 99 below the threshold (they join row 98), row 97 excluded.
  FOBS(Row(0), 1) = 1.0f;
  FOBS(Row(1), 1) = 2.0f;
  FOBS(Row(2), 1) = 100.0f;
  ICOD(Row(3), 1) = 0;
  FOBS(Row(3), 1) = 1.0e6f;
  double sum = std::abs(100.0 - (calc[0] + calc[1] + calc[2])), obs = 100.0;
  for (std::size_t i = 4; i < Hkl.size(); ++i) {
    sum += std::abs(FOBS(Row(int(i)), 1) - calc[i]);
    obs += FOBS(Row(int(i)), 1);
  }
  obs += 1.0e6;  // observed sum: every reflection that passes, ICOD 0 included
  Annealing::Monte_Carlo_Search(1);
  EXPECT_NEAR(Annealing::Solution_Cost[0], 100.0 * sum / obs, 1e-4);
}

// The phase block of a crystal structure, line by line; the codes and multipliers stay.
TEST_F(Monte_Carlo_Test, PhaseBlockOfACrystalStructure) {
  auto& ph = Phase(1);
  ph.Phase_Name = "NaCl test";
  ph.Phase_SpG_Symbol = "P -1";
  ph.Jbt = 0;
  ph.Isy = 0;
  ph.More = 0;
  ph.Nvk = 4;
  ph.Minus_K_Flag = "Y";
  ph.Phase_Command_Count = 0;
  Atom(1).Typ = "NA";
  Atom(2).Typ = "CL";
  Atom(2).N_t = 2;
  Atom(2).Slots.Value[12] = 0.01f;
  Code(2, 1, 1, 1.0f);
  Code(2, 13, 1, -0.5f);
  Job.Nsolu = 2;  // solution 2 never stored: no file
  Annealing::Solution_Cost[0] = 1.25f;
  SOLUC(1, 1) = 0.3f;
  Annealing::Write_Phase_Block(1);
  EXPECT_EQ(Atom(2).Slots.Mult[12], -0.5f);
  EXPECT_EQ(Atom(2).Slots.Lcode[12], 1);
  EXPECT_FLOAT_EQ(V(2, 1), 0.3f);
  EXPECT_NEAR(V(2, 13), 0.01f - 0.5f * (0.3f - True_X), 1e-6f);
  const std::vector<std::string> want = {
      "!",
      "!  Data for PHASE number:   1  ==> Current R_Bragg:     1.25",
      "NaCl test",
      "!",
      "!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth     ATZ   Nvk Npr More",
      "   2   0   0 0.0 0.0 0.0   0   0   0   0   0        0.00  -2   0   0",
      "!",
      "P -1                     <--Space group symbol",
      "!Atom   Typ       X        Y        Z     Biso      Occ     In Fin N_t  /Codes",
      "Na1    NA      0.00000  0.00000  0.00000  0.50000  1.00000   0   0   0",
      "                  0.00     0.00     0.00     0.00     0.00",
      "Cl1    CL      0.30000  0.31000  0.17000  0.80000  1.00000   0   0   2",
      "                 11.00     0.00     0.00     0.00     0.00",
  };
  EXPECT_FALSE(platform::File_Exists(Run_IO::Job_Code + ".so2"));
  auto lines = Lines_Of(Run_IO::Job_Code + ".so1");
  ASSERT_GE(lines.size(), want.size() + 2);
  for (auto& l : lines) l = std::string(QZTV_Strings::Trim(l));
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(lines[i], want[i]) << i;
  EXPECT_EQ(lines[want.size()].substr(0, 13), "     -0.02500");
  EXPECT_EQ(lines[want.size() + 1], "         0.00     0.00     0.00     0.00     0.00     0.00");
}

// The rotation numbers of the magnetic matrices: the cubic and hexagonal proper rotations in
// the order of the International Tables' symmetry-operation lists.
TEST(Rotation_Numbers, MatchTheTablesTriplets) {
  const std::vector<std::string> want = {
      "x,y,z",   "-x,-y,z", "-x,y,-z", "x,-y,-z", "z,x,y",   "z,-x,-y", "-z,-x,y", "-z,x,-y",  "y,z,x",
      "-y,z,-x", "y,-z,-x", "-y,-z,x", "y,x,-z",  "-y,-x,-z", "y,-x,z", "-y,x,z",  "x,z,-y",   "-x,z,y",
      "-x,-z,-y", "x,-z,y", "z,y,-x",  "z,-y,x",  "-z,y,x",  "-z,-y,-x", "x,y,z",  "-y,x-y,z", "-x+y,-x,z",
      "-x,-y,z", "y,-x+y,z", "x-y,x,z", "y,x,-z", "x-y,-y,-z", "-x,-x+y,-z", "-y,-x,-z", "-x+y,y,-z", "x,x-y,-z"};
  const char* axis = "xyz";
  for (int i = 0; i < 36; ++i) {
    const auto& R = QZTV_Symmetry::Rotation_Matrices[std::size_t(i)];
    std::string text;
    for (int r = 0; r < 3; ++r) {
      std::string row;
      for (int c = 0; c < 3; ++c) {
        if (R[std::size_t(r)][std::size_t(c)] == 0) continue;
        if (R[std::size_t(r)][std::size_t(c)] < 0) row += "-";
        else if (!row.empty()) row += "+";
        row += axis[c];
      }
      text += (r ? "," : "") + row;
    }
    EXPECT_EQ(text, want[std::size_t(i)]) << i + 1;
  }
}

}  // namespace

namespace {

// A job of three phases, one per remaining layout: crystal and magnetic atoms with MAGDOM
// commands and time-reversal values, rigid-body atoms of two label kinds, a magnetic phase
// without atoms.
TEST_F(Search_Test, PhaseBlocksOfMagneticAndRigidBodyPhases) {
  Job.Nph = 3;
  Job.Nsolu = 1;
  Annealing::Solution_Cost[0] = 3.5f;
  auto& p1 = Phase(1);
  p1.Jbt = -10;
  p1.Nat = 1;
  p1.Nvk = 3;
  p1.Minus_K_Flag = "Y";
  p1.TimeRev_Flag = 1;
  p1.Phase_SpG_Symbol = "P m -3 m";
  p1.Nsym = 24;
  p1.Cen = 2;
  for (int i = 0; i < 25; ++i) p1.TimeRev_Ops[std::size_t(i)] = i % 2 ? -1 : 1;
  p1.Phase_Command_Count = 3;
  p1.Phase_Command_Lines[0] = "magdom: 1 0 0";
  p1.Phase_Command_Lines[1] = "MAGDOM list";
  p1.Phase_Command_Lines[2] = "Magdom : 2";
  auto& set = Domains(0.6f, 0.4f, 5);
  Atom(1).Atom_Label = "Fe1";
  Atom(1).Typ = "MFE3";
  Atom(1).Mag = 1;
  Atom(1).Vek = 1;
  Atom(1).N_t = 1;
  V(1, 6) = 2.5f;
  Code(1, 6, 4, -1.0f);
  auto& p2 = Phase(2);
  p2.Jbt = 4;
  p2.Nat = 2;
  p2.Phase_SpG_Symbol = "P 1";
  Atom(2).Atom_Label = "C1";
  Atom(2).Typ = "C";
  Atom(2).Vek = 1;  // DEG
  Atom(2).Mag = 5;  // KIND without a layout
  Atom(3).Atom_Label = "O";
  Atom(3).Typ = "O";
  Atom(3).Spc = 3;
  Atom(3).Atom_Info = "# oxygen";
  V(3, 1) = 0.5f;
  auto& p3 = Phase(3);
  p3.Jbt = 1;
  p3.Nat = 0;
  p3.Phase_SpG_Symbol = "P 1";
  Annealing::Write_Phase_Block(1);
  EXPECT_EQ(set.Pop_Value[0][0], 0.6f);
  auto lines = Lines_Of(Run_IO::Job_Code + ".so1");
  for (auto& l : lines) l = std::string(QZTV_Strings::Trim(l));
  const std::vector<std::string> want = {
      "!",
      "!  Data for PHASE number:   1  ==> Current R_Bragg:     3.50",
      "",
      "!",
      "COMMANDS",
      "magdom:   0.60000   51.00",
      "MAGDOM list",
      "Magdom :   0.40000    0.00",
      "END COMMANDS",
      "!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth     ATZ   Nvk Npr More",
      "   1   0   0 0.0 0.0 0.0 -10   0   0   0   0        0.00  -1   0   0",
      "!",
      "P m -3 m             Magnetic symmetry below",
      "! Time Reversal Operations on Crystal Space Group",
      "  1 -1  1 -1  1 -1  1 -1  1 -1  1 -1  1 -1  1 -1  1 -1  1 -1  1 -1  1 -1",
      "  1",
      "!Atom   Typ    Mag Vek      X         Y         Z       Biso      Occ    N_type",
      "!Line below:Codes",
      "!       Rm      Rphi   Rtheta        Im       Rphi     Rtheta      MagPh",
      "!Line below:Codes or...",
      "!    beta11   beta22   beta33   beta12   beta13   beta23  /Line below:Codes",
      "Fe1    MFE3      1  1    0.00000   0.00000   0.00000   0.00000   0.00000    1",
      "                            0.00      0.00      0.00      0.00      0.00",
      "   2.50000   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000 <-MagPar",
      "    -41.00      0.00      0.00      0.00      0.00      0.00      0.00",
      "!",
      "!  Data for PHASE number:   2  ==> Current R_Bragg:     3.50",
      "",
      "!",
      "!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth     ATZ   Nvk Npr More",
      "   2   0   0 0.0 0.0 0.0   4   0   0   0   0        0.00   0   0   0",
      "!",
      "P 1" + std::string(22, ' ') + "<--Space group symbol",
      "!Atom   Typ       x        y        z         B      Occ       P6     THETA     PHI  Spc",
      "!    r/xc/rho the/yc/phi phi/zc/z   X0       Y0       Z0      CHI    P16:SAT   DEG  KIND",
      "O      O       0.50000  0.00000  0.00000  0.00000  0.00000                      0  0  0  3  # oxygen",
      "                  0.00     0.00     0.00     0.00     0.00",
      "!",
      "!  Data for PHASE number:   3  ==> Current R_Bragg:     3.50",
      "",
      "!",
      "!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth     ATZ   Nvk Npr More",
      "   0   0   0 0.0 0.0 0.0   1   0   0   0   0        0.00   0   0   0",
      "!",
      "P 1" + std::string(22, ' ') + "<--Space group symbol",
      "!Atom   Typ  Mag Vek    X      Y      Z       Biso   Occ      Rx      Ry      Rz",
      "!       Ix     Iy     Iz    beta11  beta22  beta33   MagPh",
      "",
  };
  EXPECT_EQ(lines.size(), want.size());
  for (std::size_t i = 0; i < std::min(lines.size(), want.size()); ++i) EXPECT_EQ(lines[i], want[i]) << i;
}

// A body declared in degrees (DEG 1) is worked in radians: its solution block gives the
// angles back in degrees, as the control file has them, and leaves the atoms as they are.
TEST_F(Search_Test, RigidBodyBlockWritesTheAnglesInTheDeclaredUnit) {
  Job.Nph = 1;
  Job.Nsolu = 1;
  Annealing::Solution_Cost[0] = 3.5f;
  auto& p1 = Phase(1);
  p1.Jbt = 4;
  p1.Nat = 2;
  p1.Phase_SpG_Symbol = "P 1";
  const float rad = 0.017453292519943295f;
  for (int a = 1; a <= 2; ++a) {
    Atom(a).Atom_Label = a == 1 ? "C1" : "C2";
    Atom(a).Typ = "C";
    Atom(a).Vek = 1;  // DEG
    Atom(a).Mag = 0;  // KIND: spherical internal coordinates
  }
  V(1, 1) = 0.25f;
  V(1, 6) = 1.0f;
  V(1, 7) = 42.751f * rad;  // THETA
  V(1, 8) = -30.0f * rad;   // PHI
  V(1, 15) = 120.0f * rad;  // CHI
  V(2, 9) = 1.39f;
  V(2, 10) = 90.0f * rad;
  V(2, 11) = 60.0f * rad;
  Annealing::Write_Phase_Block(1);
  const auto lines = Lines_Of(Run_IO::Job_Code + ".so1");
  const auto line_of = [&](const std::string& head) {
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].rfind(head, 0) == 0) return i;
    return lines.size();
  };
  const std::size_t c1 = line_of("C1"), c2 = line_of("C2");
  ASSERT_LT(c1 + 2, lines.size());
  ASSERT_LT(c2 + 2, lines.size());
  EXPECT_NE(lines[c1].find("  1.00000   42.751  -30.000  0"), std::string::npos) << lines[c1];
  EXPECT_NE(lines[c1 + 2].find("  120.000"), std::string::npos) << lines[c1 + 2];
  EXPECT_EQ(lines[c2 + 2].substr(0, 31), "      1.39000   90.000   60.000") << lines[c2 + 2];
  EXPECT_EQ(Atom(1).Slots.Value[6], 42.751f * rad);  // the run keeps its radians
}

}  // namespace

namespace {

// A magnetic atom's four records, with the seven values of its third record in their
// order (9, 10, 11, 13, 14, 15, 12), and a crystal atom with form-factor parameters.
TEST_F(Search_Test, MagneticAndFormFactorAtomRecords) {
  Job.Nph = 2;
  Job.Nsolu = 1;
  Annealing::Solution_Cost[0] = 0.0f;
  Phase(1).Jbt = -1;
  Phase(1).Nat = 1;
  Atom(1).Atom_Label = "Mn";
  Atom(1).Typ = "MMN2";
  Atom(1).Mag = 1;
  Atom(1).Vek = 1;
  for (int j = 1; j <= 15; ++j) V(1, j) = 0.5f * float(j);
  Code(1, 12, 3, 1.0f);
  Phase(2).Jbt = 0;
  Phase(2).Nat = 1;
  Atom(2).Atom_Label = "Si";
  Atom(2).Typ = "SI";
  Atom(2).N_t = 4;
  for (int j = 19; j <= 32; ++j) V(2, j) = 0.01f * float(j);
  Annealing::Write_Phase_Block(1);
  auto lines = Lines_Of(Run_IO::Job_Code + ".so1");
  for (auto& l : lines) l = std::string(QZTV_Strings::Trim(l));
  const auto at = [&](const std::string& start) {
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].rfind(start, 0) == 0) return i;
    return lines.size();
  };
  std::size_t i = at("Mn");
  ASSERT_LT(i + 3, lines.size());
  EXPECT_EQ(lines[i], "Mn     MMN2  1  1  0.50000 1.00000 1.50000 2.00000 2.50000   3.000   3.500   4.000");
  EXPECT_EQ(lines[i + 1], std::string(18, ' ') + "    0.00    0.00    0.00    0.00    0.00    0.00    0.00    0.00");
  EXPECT_EQ(lines[i + 2], "     4.500   5.000   5.500   6.500   7.000   7.500 6.00000");
  EXPECT_EQ(lines[i + 3], "      0.00    0.00    0.00    0.00    0.00    0.00   31.00");
  EXPECT_EQ(lines[i - 2], "!Atom   Typ  Mag Vek    X      Y      Z       Biso   Occ      Rm      Rphi  Rtheta");
  EXPECT_EQ(lines[i - 1], "!       Im   Iphi   Itheta  beta11  beta22  beta33   MagPh");
  i = at("Si");
  ASSERT_LT(i + 5, lines.size());
  EXPECT_EQ(lines[i + 2], "! Form-factor refinable parameters");
  EXPECT_EQ(lines[i + 3], "      0.19000  0.20000  0.21000  0.22000  0.23000  0.24000  0.25000");
  EXPECT_EQ(lines[i + 5], "      0.26000  0.27000  0.28000  0.29000  0.30000  0.31000  0.32000");
  EXPECT_EQ(lines.size(), i + 7);
}

}  // namespace

namespace {

// Nsolu above the store: ten solutions kept and listed, nine files, one line saying so; the
// field stays as read.
TEST_F(Monte_Carlo_Test, MoreSolutionsAskedThanStored) {
  Job.Nsolu = 12;
  Annealing::Monte_Carlo_Search(1);
  EXPECT_EQ(Job.Nsolu, 12);
  int said = 0, listed = 0;
  for (const auto& l : Screen) {
    if (l.find("Nsolu above") != std::string::npos) ++said;
    if (l.rfind(" Sol#:", 0) == 0) ++listed;
  }
  EXPECT_EQ(said, 1);
  EXPECT_EQ(listed, 10);
  EXPECT_TRUE(platform::File_Exists(Run_IO::Job_Code + ".so9"));
  EXPECT_FALSE(platform::File_Exists(Run_IO::Job_Code + ".so1" + "0"));
}

}  // namespace

}  // namespace search_test
