// The simulated annealing on small jobs whose observed intensities come from a direct
// summation over the atoms at their true places: the Metropolis rule with its random draws,
// the boundaries, the step update, the temperatures and stop tests, the switch moves, the
// files and listings, the refusals before the search, and a search that finds the structure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "engine/annealing/Search_Slots.h"
#include "engine/annealing/Searches.h"
#include "engine/annealing/run/Simulated_Annealing.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/rigid_bodies/Rigid_Body_Strfac.h"
#include "engine/services/Run_IO.h"
#include "engine/services/tests/test_support.h"
#include "engine/structure_factors/tests/magnetic_test_support.h"
#include "engine/structure_factors/tests/test_support.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/tests/scratch.h"
#include "platform/units.h"

namespace annealing_run_test {

namespace {

using Engine_State::Atom;
using Engine_State::Job;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using namespace Run_Dimensions;
using Vec3 = std::array<float, 3>;

struct Run_Stopped {
  std::string text;
};

using engine_test::File_Lines;

// The last value of a line of blank-separated numbers.
float Last_Value(const std::string& line) {
  std::istringstream in(line);
  float v = 0.0f;
  for (float x; in >> x;) v = x;
  return v;
}

std::vector<std::string> Screen;

class Annealing_Test : public testing::Test {
 public:
  const Vec3 True_Cl = {0.23f, 0.31f, 0.17f};
  std::vector<std::array<int, 3>> Hkl;
  std::vector<float> Script;  // scripted deviates, repeated from the last when used up
  int Draws = 0;

  void SetUp() override {
    sf_test::Fresh_Job();
    sf_test::Set_Species(1, sf_test::Na_Plus, 11.0f);
    sf_test::Set_Species(2, sf_test::Cl_Minus, 17.0f);
    Engine_State::Pattern(1) = Engine_State::Pattern_Record{};
    Screen.clear();
    Run_IO::Screen_Line_Form = [](std::string_view t) { Screen.push_back(std::string(t)); };
    Run_IO::Stop_Form = [](std::string_view t, int) { throw Run_Stopped{std::string(t)}; };
    Run_IO::Message_Value_Form = [](std::string_view t, int i, float, int, std::string_view) {
      Screen.push_back(std::string(t) + " " + std::to_string(i));
    };
    Run_IO::Job_Code = test_scratch::Path("job");
    Annealing::Viewer_Refresh_File = test_scratch::Path("simann.hvx");
    Annealing::Annealing_Deviate = [this] {
      const float u = Script.empty() ? 0.5f : Script[std::size_t(std::min<int>(Draws, int(Script.size()) - 1))];
      ++Draws;
      return u;
    };
    Hkl.clear();
    Draws = 0;
    for (int h = 0; h <= 2; ++h)
      for (int k = 0; k <= 2; ++k)
        for (int l = 0; l <= 2; ++l)
          if (h + k + l > 0) Hkl.push_back({h, k, l});
    sf_test::Set_Phase(1, "P -1", {5.1f, 6.2f, 7.3f});
    Phase(1).Nat = 2;
    Phase(1).Phase_Name = "NaCl test";
    sf_test::Set_Atom(1, {.x = {0.0f, 0.0f, 0.0f}, .biso = 0.5f, .typ = "NA", .label = "Na1"});
    sf_test::Set_Atom(2, {.x = True_Cl, .biso = 0.8f, .species = 2, .typ = "CL", .label = "Cl1"});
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
    pp.Phase_Pattern_Cell = {5.1f, 6.2f, 7.3f, 90.0f, 90.0f, 90.0f};
    Observe();
    Job.Cry = 3;
    Job.Nph = 1;
    Job.T_ini = 1.0f;
    Job.Anneal = 0.9f;
    Job.Accept = 0.0f;
    Job.NumTemps = 1;
    Job.NumThCyc = 0;
    Job.InitConf = 1;
    Job.NCyclM = 1;
    Job.Nsolu = 2;
    Job.NAlgor = 2;
    Job.Random_Seeds = {5, 7};
    Search({1}, {0.0f}, {1.0f}, {0.1f});
  }
  void TearDown() override {
    Run_IO::Message_Value_Form = nullptr;
    Run_IO::Screen_Line_Form = nullptr;
    Run_IO::Stop_Form = nullptr;
    Annealing::Annealing_Deviate = nullptr;
    for (int u : {7, 8, 97, 98, 99}) platform::Close_Unit(u);
  }
  int Row(int i) const { return MaxREFLX - i; }
  // The observed F^2 of phase 1 from a direct summation over the atoms of `phase` (first
  // atom offset `first`) as they stand.
  void Observe(int phase = 1, int first = 0) {
    double sum = 0.0;
    for (std::size_t i = 0; i < Hkl.size(); ++i) {
      const int r = Row(int(i));
      const Vec3 h = {float(Hkl[i][0]), float(Hkl[i][1]), float(Hkl[i][2])};
      IREFS(r, 1) = Reflection_Input::Pack_Irefs(Hkl[i][0], Hkl[i][1], Hkl[i][2], 1, 1);
      IHKL(r, 1) = 0;
      ICOD(r, 1) = 1;
      FOBS(r, 1) = float(std::norm(sf_test::Direct_F(phase, first, h)));
      SIGM(r, 1) = 1.0f;
      REFS(r, 4, 1) = std::sqrt(sf_test::S2_Of(1, h));
      sum += FOBS(r, 1);
    }
    Phase_Pattern(1, 1).Integrated.SumF2 = float(sum);
    Phase_Pattern(1, 1).Integrated.Nobserv = int(Hkl.size());
  }
  // Search parameters 1..: the atom's items (x, y, z, ...) coded 1, 2, 3, ...
  void Search(const std::vector<int>& items, const std::vector<float>& lo, const std::vector<float>& hi,
              const std::vector<float>& steps, int bound = 1, int atom = 2) {
    Job.Nre = int(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      const int j = int(i) + 1;
      Atom(atom).Slots.Lcode[std::size_t(items[i] - 1)] = j;
      Atom(atom).Slots.Mult[std::size_t(items[i] - 1)] = 1.0f;
      ILI(j) = j;
      NUMPAR(j) = 1;
      VLIM1(j) = lo[i];
      VLIM2(j) = hi[i];
      DVX(j) = steps[i];
      JPOUT(j) = bound;
      VX(j) = 0.0f;
      NAMPAR(j) = "Par_" + std::to_string(j) + "_Cl1";
    }
    Job.N_Refined_Par = Job.Nre;
  }
  // RF2 of the phase as it stands (scale 1), from the direct summation.
  double Rf2_Now() const {
    double sum = 0.0, obs = 0.0;
    for (std::size_t i = 0; i < Hkl.size(); ++i) {
      const Vec3 h = {float(Hkl[i][0]), float(Hkl[i][1]), float(Hkl[i][2])};
      sum += std::abs(FOBS(Row(int(i)), 1) - std::norm(sf_test::Direct_F(1, 0, h)));
      obs += FOBS(Row(int(i)), 1);
    }
    return 100.0 * sum / obs;
  }
  float& X() { return Atom(2).Slots.Value[0]; }
  std::vector<std::string> File(const char* extension) const { return File_Lines(Run_IO::Job_Code + extension); }
  void Run() { Annealing::Simulated_Annealing_Run(1, Job.Nre); }
  // A search from a random start on the platform's generator seeded from the job: 40
  // temperatures from 20 cooled by `anneal`, 12 cycles each (the statistics from the third).
  void Search_From_Random_Start(float anneal) {
    Job.InitConf = 0;
    Job.NAlgor = 0;
    Job.T_ini = 20.0f;
    Job.Anneal = anneal;
    Job.NumTemps = 40;
    Job.NCyclM = 12;
    Job.NumThCyc = 2;
    Job.Accept = 0.0f;
    Annealing::Annealing_Deviate = nullptr;
    Run();
  }
};

// A move whose cost does not rise is kept without a draw; a rise at a temperature where
// d / T exceeds 88.7228 draws once and is undone, whatever the draw.
TEST_F(Annealing_Test, MetropolisDraws) {
  Job.T_ini = 1.0e-30f;
  Job.NCyclM = 3;
  // Cycle 1: u = 0.5 proposes the same value; cycles 2 and 3 move by +-0.05 and draw 0.
  Script = {0.5f, 0.75f, 0.0f, 0.25f, 0.0f};
  Run();
  EXPECT_EQ(Draws, 5);
  EXPECT_EQ(X(), True_Cl[0]);
  const auto cfg = File(".cfg");
  ASSERT_EQ(cfg.size(), 5u);  // header, phase header, three cycles
  for (std::size_t i = 2; i < 5; ++i) EXPECT_FLOAT_EQ(Last_Value(cfg[i]), 0.23f) << cfg[i];
  // Every draw after a rise accepted at a high temperature (p near 1, u = 0).
  Job.T_ini = 1000.0f;
  Draws = 0;
  Script = {0.75f, 0.0f};
  Job.NCyclM = 1;
  Run();
  EXPECT_EQ(Draws, 2);
  EXPECT_FLOAT_EQ(Last_Value(File(".cfg")[2]), 0.28f);
  // The best configuration met is applied at the end, with its cost over all reflections in
  // R_Bragg.
  EXPECT_EQ(X(), True_Cl[0]);
  EXPECT_NEAR(Phase_Pattern(1, 1).R_Bragg, Rf2_Now(), 1e-3);
  EXPECT_LT(Phase_Pattern(1, 1).R_Bragg, 1e-3f);
}

// One wrap each way at a periodic boundary; a clamp at the limit otherwise.
TEST_F(Annealing_Test, BoundariesWrapOrClamp) {
  Job.T_ini = 1000.0f;  // p near 1: every move accepted on a draw of 0
  struct Case {
    int bound;
    float u, step, want;
  };
  for (const Case& c : {Case{1, 0.0f, 0.5f, 0.73f}, Case{0, 0.0f, 0.5f, 0.0f}, Case{1, 0.99f, 0.9f, 0.112f},
                        Case{0, 0.99f, 0.9f, 1.0f}}) {
    X() = True_Cl[0];
    Search({1}, {0.0f}, {1.0f}, {c.step}, c.bound);
    Script = {c.u, 0.0f};
    Draws = 0;
    Run();
    EXPECT_NEAR(Last_Value(File(".cfg")[2]), c.want, 1e-4f) << c.bound << " " << c.u;
  }
}

// The steps after a temperature of five cycles by the number of accepted moves: kept at the
// ratios 0.6 and 0.4, widened above and narrowed below, never beyond the limits' width.
TEST_F(Annealing_Test, StepUpdate) {
  Job.NAlgor = 1;
  Job.NCyclM = 5;
  Job.T_ini = 1.0e-30f;
  Job.Accept = 0.01f;
  struct Case {
    int accepted;
    float step, want;
  };
  for (const Case& c : {Case{3, 0.1f, 0.1f}, Case{2, 0.1f, 0.1f}, Case{4, 0.1f, 0.2f}, Case{1, 0.1f, 0.05f},
                        Case{5, 0.4f, 1.0f}}) {
    X() = True_Cl[0];
    Search({1}, {0.0f}, {1.0f}, {c.step});
    // Accepted: u = 0.5 (no move, no draw); rejected: a move and a draw of 0.
    Script.clear();
    for (int m = 0; m < 5; ++m) {
      if (m < c.accepted) {
        Script.push_back(0.5f);
      } else {
        Script.push_back(0.75f);
        Script.push_back(0.0f);
      }
    }
    Draws = 0;
    Run();
    EXPECT_FLOAT_EQ(DVX(1), c.want) << c.accepted;
  }
  // With NAlgor 2 the steps stay.
  Job.NAlgor = 2;
  DVX(1) = 0.4f;
  Script = {0.75f, 0.0f};
  Run();
  EXPECT_FLOAT_EQ(DVX(1), 0.4f);
}

// The first temperature is T_ini, NumTemps bounds their number, and both stop tests.
TEST_F(Annealing_Test, TemperaturesAndStops) {
  Job.NumTemps = 3;
  Job.T_ini = 2.0f;
  Job.Anneal = 0.5f;
  Job.NCyclM = 2;
  Script = {0.5f};  // every move keeps the value: accepted, no draw
  Run();
  EXPECT_EQ(Draws, 6);
  auto anl = File(".anl");
  ASSERT_EQ(anl.size(), 6u);
  EXPECT_EQ(anl[3].substr(0, 14), "   1    2.0000");
  EXPECT_EQ(anl[5].substr(0, 14), "   3    0.5000");
  // <Step> below Accept stops the variable-step search after its first temperature.
  Job.NAlgor = 0;
  Job.Accept = 50.0f;
  Run();
  EXPECT_EQ(File(".anl").size(), 4u);
  // So does an acceptance of at most Accept percent.
  Job.NAlgor = 2;
  Job.Accept = 10.0f;
  Job.T_ini = 1.0e-30f;
  Script = {0.75f, 0.0f};
  Run();
  EXPECT_EQ(File(".anl").size(), 4u);
}

// The Real/Imaginary switches: one draw per coefficient of the list after each cycle's moves,
// 1 for a draw of at least 0.5.
TEST_F(Annealing_Test, SwitchMoves) {
  Phase(1).N_Bas = 3;
  Job.Var_Real_Imag = 2;
  Job.RI_Switch_List[0] = 3;
  Job.RI_Switch_List[1] = 1;
  Phase(1).Coef_Imag_Flags[0] = 1;
  Job.NCyclM = 2;
  Script = {0.5f, 0.5f, 0.2f, 0.5f, 0.7f, 0.3f};
  Run();
  EXPECT_EQ(Draws, 6);
  EXPECT_EQ(Phase(1).Coef_Imag_Flags[2], 1);
  EXPECT_EQ(Phase(1).Coef_Imag_Flags[0], 0);
  // A coefficient outside the phase's is refused before the search.
  Job.RI_Switch_List[1] = 4;
  try {
    Run();
    FAIL();
  } catch (const Run_Stopped& s) {
    EXPECT_NE(s.text.find("coefficient 4 outside the 3 coefficients of phase 1"), std::string::npos) << s.text;
  }
}

// The refusals of settings the search cannot run on, each before any file or phase changes.
TEST_F(Annealing_Test, Refusals) {
  struct Case {
    std::function<void(Annealing_Test&)> set;
    std::string text;
  };
  const std::vector<Case> cases = {
      {[](Annealing_Test&) { Job.Cry = -3; }, "read only with Cry = 3"},
      {[](Annealing_Test&) { Job.NumThCyc = 1; }, "NCyclM (1) must exceed the thermalisation cycles NumThCyc (1)"},
      {[](Annealing_Test& t) {
         for (std::size_t i = 0; i < t.Hkl.size(); ++i) FOBS(t.Row(int(i)), 1) = 0.0f;
       },
       "no observed intensity to compare with in phase 1"},
      {[](Annealing_Test&) {
         Job.Accept_Negative = true;
         Phase_Pattern(1, 1).Integrated.Nobserv = 1;
       },
       "no degrees of freedom for the chi-square of phase 1"},
      {[](Annealing_Test&) {
         Job.Ipr[0] = -2;
         Job.Spr_Sum_Yobs = 0.0f;
       },
       "profile intensities of the .spr file sum to zero (phase 1)"},
      {[](Annealing_Test&) { Run_IO::Job_Code = test_scratch::Path("none") + "/missing/job"; }, "cannot open the file"},
  };
  for (const auto& c : cases) {
    SetUp();
    c.set(*this);
    X() = 0.5f;
    try {
      Run();
      ADD_FAILURE() << c.text;
    } catch (const Run_Stopped& s) {
      EXPECT_NE(s.text.find(c.text), std::string::npos) << s.text;
    }
    EXPECT_EQ(X(), 0.5f);
  }
}

// The files and listings: headers with at most 46 names, cycle and temperature lines, the
// parameters in blocks of eight, the best configurations.
TEST_F(Annealing_Test, FilesAndListings) {
  const std::string out = test_scratch::Path("job.out"), sum = test_scratch::Path("job.sum");
  ASSERT_EQ(platform::Open_Unit(7, out, {.status = platform::File_Status::Replace}), 0);
  ASSERT_EQ(platform::Open_Unit(8, sum, {.status = platform::File_Status::Replace}), 0);
  // Nine parameters: x of the atom, then eight that drive no slot.
  Search({1}, {0.0f}, {1.0f}, {0.1f});
  Job.Nre = 9;
  for (int j = 2; j <= 9; ++j) {
    ILI(j) = 10 + j;
    NUMPAR(10 + j) = 1;
    VLIM1(10 + j) = 0.0f;
    VLIM2(10 + j) = 1.0f;
    DVX(j) = 0.1f;
    NAMPAR(10 + j) = "Long_Name_" + std::to_string(j);
  }
  Job.N_Refined_Par = 19;
  Job.NCyclM = 2;
  Run();
  platform::Close_Unit(7);
  platform::Close_Unit(8);
  const auto anl = File(".anl"), cfg = File(".cfg");
  EXPECT_EQ(anl[0], "! Simulated Anneling Run from Helvorin Q5");
  EXPECT_EQ(cfg[0], anl[0]);
  EXPECT_EQ(anl[1], "! NaCl test                     ");
  std::string names;
  names += "  Par_1_Cl";
  for (int j = 2; j <= 9; ++j) names += "  Long_Nam";
  EXPECT_EQ(anl[2], "! NT    Temp  <R-Factor>   %Accpt     <Step>     Cp   " + names);
  EXPECT_EQ(cfg[1], "! NT    Temp   R-optimum" + names);
  ASSERT_EQ(cfg.size(), 4u);
  EXPECT_EQ(cfg[2].size(), std::size_t(4 + 11 * 10));
  EXPECT_EQ(cfg[2].substr(0, 24), "   1    1.0000    0.0000");
  ASSERT_EQ(anl.size(), 4u);
  EXPECT_EQ(anl[3].size(), std::size_t(4 + 14 * 10));
  EXPECT_EQ(anl[3].substr(0, 54), "   1    1.0000    0.0000  100.0000    0.1000    0.0000");

  const auto listing = File_Lines(out);
  auto find = [&](const std::string& text) {
    return std::find(listing.begin(), listing.end(), text) - listing.begin();
  };
  const auto init = find(" => Initial configuration state vector: ");
  ASSERT_LT(std::size_t(init + 6), listing.size());
  EXPECT_EQ(listing[std::size_t(init + 1)], "   Par_1_Cl Long_Nam Long_Nam Long_Nam Long_Nam Long_Nam Long_Nam Long_Nam");
  EXPECT_EQ(listing[std::size_t(init + 2)], "          1       12       13       14       15       16       17       18");
  EXPECT_EQ(listing[std::size_t(init + 4)], "   Long_Nam");  // the ninth alone
  EXPECT_EQ(listing[std::size_t(init + 5)], "         19");
  EXPECT_EQ(listing[std::size_t(init + 6)], platform::Format("(2X,F9.4)", 0.0f));
  const auto temp = find(" => NT:   1 Temp:  1.0000 (%Acc):100.0000  <Step>:  0.1000  <R-factor(F2)> :  0.0000");
  ASSERT_LT(std::size_t(temp + 13), listing.size());
  EXPECT_EQ(listing[std::size_t(temp + 1)].substr(0, 12), "   Abs|R-F|:");
  EXPECT_EQ(listing[std::size_t(temp + 2)], " => Average value of parameters, sigmas and steps:");
  EXPECT_EQ(listing[std::size_t(temp + 7)], platform::Format("(2X,8F9.4)", std::vector<float>(8, 0.1f)));  // steps
  EXPECT_EQ(listing[std::size_t(temp + 8)], "   Long_Nam");
  const auto best = find("     BEST CONFIGURATIONS FOUND BY Simulated Annealing FOR PHASE:  1");
  ASSERT_LT(std::size_t(best + 6), listing.size());
  EXPECT_EQ(listing[std::size_t(best + 2)], " -> Configuration parameters (    26 reflections):");
  EXPECT_EQ(listing[std::size_t(best + 5)], platform::Format("(A,I2,A,F8.3,A)", " Sol#:", 1, " <R-factor(F2)>: ",
                                                              Annealing::Solution_Cost[0], " :: "));
  EXPECT_EQ(Job.Num_Ref, int(Hkl.size()));

  // Fifty parameters: the files show 46 of them.
  Job.Nre = 50;
  for (int j = 10; j <= 50; ++j) {
    ILI(j) = j;
    NUMPAR(j) = 1;
    VLIM2(j) = 1.0f;
    NAMPAR(j) = "P" + std::to_string(j);
  }
  Job.N_Refined_Par = 50;
  Job.NCyclM = 1;
  Run();
  const auto anl50 = File(".anl");
  EXPECT_EQ(anl50[2].size(), std::size_t(54 + 46 * 10));
  EXPECT_EQ(anl50[3].size(), std::size_t(4 + 51 * 10));
}

// A structure frame per cycle in the .snl file with labels in the first frame only; NFRAMES
// is at most 9999.
TEST_F(Annealing_Test, StructureFrames) {
  Job.Ls2[0] = 6;
  Job.NCyclM = 2;
  Job.NumTemps = 5000;
  Job.Accept = 200.0f;  // stop after the first temperature
  Run();
  const auto snl = File(".snl");
  ASSERT_GE(snl.size(), 7u);
  EXPECT_EQ(snl[1], "NFRAMES 9999");
  EXPECT_EQ(snl[2], platform::Format("(A,6F12.7)", "CELL ", Phase_Pattern(1, 1).Phase_Pattern_Cell));
  EXPECT_EQ(snl[2].substr(0, 29), "CELL    5.0999999   6.1999998");
  EXPECT_EQ(snl[3], "LATT P");
  EXPECT_EQ(snl[4], "Crystal Structure ");
  EXPECT_EQ(snl[5], "   ");
  EXPECT_EQ(snl[6].substr(52), "NA    Na1       ");
  // Second frame: the same positions without labels.
  const std::size_t frame = (snl.size() - 5) / 2;
  EXPECT_EQ(snl[5 + frame], "   ");
  EXPECT_EQ(snl[6 + frame].substr(0, 42), snl[6].substr(0, 42));
  EXPECT_EQ(QZTV_Strings::Trim(snl[6 + frame]), QZTV_Strings::Trim(snl[6].substr(0, 42)));

  // A magnetic phase: its vectors (half of them when only k of each pair is given), then the
  // magnetic frames with their operator header.
  auto& ph = Phase(1);
  ph.Jbt = 1;
  ph.Nvk = 4;
  ph.Minus_K_Flag = "Y";
  ph.Kvec_Value[0] = {0.5f, 0.0f, 0.0f};
  ph.Kvec_Value[1] = {0.0f, 0.25f, -0.125f};
  Job.NumTemps = 2;
  Run();
  const auto magnetic = File(".snl");
  ASSERT_GE(magnetic.size(), 10u);
  EXPECT_EQ(magnetic[1], "NFRAMES    4");
  EXPECT_EQ(magnetic[4], "Magnetic Structure ");
  EXPECT_EQ(magnetic[5], "VECK   2");
  EXPECT_EQ(magnetic[6], "Vk_1   0.50000  0.00000  0.00000");
  EXPECT_EQ(magnetic[7], "Vk_2   0.00000  0.25000 -0.12500");
  EXPECT_EQ(magnetic[8].substr(0, 11), "MULT   4  2");
}

// A search from a random start recovers the chlorine position (x, y, z in a box that holds
// one solution) from the intensities of the true structure.
TEST_F(Annealing_Test, FindsTheStructure) {
  Search({1, 2, 3}, {0.13f, 0.21f, 0.07f}, {0.33f, 0.41f, 0.27f}, {0.05f, 0.05f, 0.05f});
  Job.Nsolu = 3;
  Search_From_Random_Start(0.8f);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(Atom(2).Slots.Value[std::size_t(i)], True_Cl[std::size_t(i)], 0.01f) << i;
  EXPECT_LT(Phase_Pattern(1, 1).R_Bragg, 1.0f);
  EXPECT_NEAR(Phase_Pattern(1, 1).R_Bragg, Rf2_Now(), 1e-3 * Rf2_Now() + 1e-3);
  EXPECT_LE(Annealing::Solution_Cost[0], Annealing::Solution_Cost[1]);
  // The same seed repeats the search; the kept configurations go to the solution files.
  const float x = Atom(2).Slots.Value[0];
  Run();
  EXPECT_EQ(Atom(2).Slots.Value[0], x);
  EXPECT_TRUE(platform::File_Exists(Run_IO::Job_Code + ".so1"));
}

// A rigid plane hexagon (one standard group, members in Cartesian internal coordinates) in
// P -1 is found back from a random start: its origin and three angles searched in boxes that
// hold one solution, against intensities summed directly over the atoms at their true places.
TEST_F(Annealing_Test, FindsARigidGroup) {
  constexpr float Deg = 0.017453292f;
  MaxPOINT = 1000;  // the atom-reflection table of 6 atoms and 62 reflections
  Allocate_Arrays();
  const Vec3 origin = {0.21f, 0.33f, 0.12f};
  const float theta = 50.0f * Deg, phi = 30.0f * Deg, chi = 10.0f * Deg;
  auto& ph = Phase(1);
  ph.Jbt = 4;
  ph.Nat = 6;
  for (int i = 1; i <= 6; ++i) {
    Atom(i) = Engine_State::Atom_Record{};
    Atom(i).Atom_Label = "C" + std::to_string(i);
    Atom(i).Typ = "C";
    Atom(i).Mag = 1;  // Cartesian internal coordinates
    Engine_State::Atom_Species(i)[0][0] = 1;
    auto& v = Atom(i).Slots.Value;
    v[3] = 0.5f;
    v[4] = 1.0f;
    const float angle = 60.0f * Deg * float(i - 1);
    v[8] = 1.39f * std::cos(angle);
    v[9] = 1.39f * std::sin(angle);
  }
  auto& head = Atom(1).Slots.Value;
  head[5] = 1.0f;  // a standard group
  const std::vector<int> items = {12, 13, 14, 7, 8, 15};
  const std::vector<float> truth = {origin[0], origin[1], origin[2], theta, phi, chi};
  for (std::size_t i = 0; i < items.size(); ++i) head[std::size_t(items[i] - 1)] = truth[i];
  // The true atoms, placed by the group set-up, as free atoms of a second phase for the sum.
  Job.Current_Cycle = -1;
  auto place = sf_test::Args(1, 0, {1, 0, 0});
  Rigid_Bodies::Rigid_Body_Atoms_Fast(place);
  sf_test::Set_Phase(2, "P -1", {5.1f, 6.2f, 7.3f});
  Phase(2).Nat = 6;
  std::vector<Vec3> placed;
  for (int i = 1; i <= 6; ++i) {
    const auto& v = Atom(i).Slots.Value;
    placed.push_back({v[0], v[1], v[2]});
    sf_test::Set_Atom(6 + i, {.x = placed.back(), .biso = 0.5f});
  }
  Hkl.clear();
  for (int h = 0; h <= 2; ++h)
    for (int k = -2; k <= 2; ++k)
      for (int l = -2; l <= 2; ++l)
        if (h > 0 || k > 0 || (k == 0 && l > 0)) Hkl.push_back({h, k, l});
  Phase_Pattern(1, 1).Integrated.Nobs_Phase = int(Hkl.size());
  Observe(2, 6);
  Search(items, {0.16f, 0.28f, 0.07f, 35.0f * Deg, 10.0f * Deg, -10.0f * Deg},
         {0.26f, 0.38f, 0.17f, 65.0f * Deg, 50.0f * Deg, 30.0f * Deg},
         {0.03f, 0.03f, 0.03f, 8.0f * Deg, 8.0f * Deg, 8.0f * Deg}, 0, 1);
  for (std::size_t i = 0; i < items.size(); ++i) head[std::size_t(items[i] - 1)] = 0.0f;
  Job.Nsolu = 1;
  Search_From_Random_Start(0.85f);
  EXPECT_LT(Phase_Pattern(1, 1).R_Bragg, 1.0f);
  // The applied configuration places every atom within 0.01 of a true one (the hexagon's
  // own symmetry may swap them).
  Job.Current_Cycle += 1;
  Rigid_Bodies::Rigid_Body_Atoms_Fast(place);
  for (int i = 1; i <= 6; ++i) {
    const auto& v = Atom(i).Slots.Value;
    float nearest = 1.0f;
    for (const Vec3& t : placed)
      nearest = std::min(nearest, std::max({std::abs(v[0] - t[0]), std::abs(v[1] - t[1]), std::abs(v[2] - t[2])}));
    EXPECT_LT(nearest, 0.01f) << "atom " << i;
  }
}

// A random start: the marked parameters of a phase with domains are its populations, drawn
// together and normalised with one more value for the last domain; a marked parameter
// without domains is drawn like any other.  Without temperatures the start is the best.
TEST_F(Annealing_Test, RandomStart) {
  Job.InitConf = 0;
  Job.NumTemps = 0;
  VX(1) = 1.0f;
  Script = {0.4f};
  Run();
  EXPECT_FLOAT_EQ(X(), 0.4f);
  EXPECT_EQ(Draws, 1);
  // With no solution to keep, the best one is still the one applied.
  Job.Nsolu = 0;
  SOLUC(1, 1) = 0.9f;
  Script = {0.35f};
  Draws = 0;
  Run();
  EXPECT_FLOAT_EQ(X(), 0.35f);
  Job.Nsolu = 2;

  // Populations: parameter 2 drives population 1 of domain 1.
  Search({1}, {0.0f}, {1.0f}, {0.1f});
  Job.Nre = 2;
  ILI(2) = 2;
  NUMPAR(2) = 1;
  VLIM1(2) = 0.0f;
  VLIM2(2) = 1.0f;
  VX(2) = 1.0f;
  Job.N_Refined_Par = 2;
  Phase(1).Domain_Set_Index = 1;
  auto& set = Engine_State::Magnetic_Domain_Sets(1);
  set = Engine_State::Magnetic_Domain_Set{};
  set.N_Dom = 2;
  set.Pop_Lcode[0][0] = 2.0f;
  set.Pop_Mult[0][0] = 1.0f;
  Script = {0.6f, 0.2f, 0.3f};  // population, the last domain's value, then x
  Draws = 0;
  Run();
  EXPECT_EQ(Draws, 3);
  EXPECT_FLOAT_EQ(X(), 0.3f);
  EXPECT_FLOAT_EQ(set.Pop_Value[0][0], 0.75f);
  EXPECT_FLOAT_EQ(set.Pop_Value[1][0], 0.25f);
  // More solutions asked than the store holds: ten are kept.
  Job.Nsolu = 12;
  Run();
  EXPECT_NE(std::find(Screen.begin(), Screen.end(), " Nsolu above the store of solutions: the searches keep at most 10"),
            Screen.end());
}

int Plot_Refreshes = 0, Last_Plot = 0;

// Ls2 4: the viewer file after every cycle, the observations as the pattern's points and the
// plot once per temperature.
TEST_F(Annealing_Test, WatchedSearch) {
  Job.Ls2[0] = 4;
  Job.NumTemps = 2;
  Job.NCyclM = 2;
  Plot_Refreshes = 0;
  const auto bound = Run_IO::Refresh_Plot;
  Run_IO::Refresh_Plot = [](int nt) {
    ++Plot_Refreshes;
    Last_Plot = nt;
  };
  Run();
  Run_IO::Refresh_Plot = bound;
  EXPECT_EQ(Plot_Refreshes, 2);
  EXPECT_EQ(Last_Plot, 2);
  EXPECT_EQ(Engine_State::Pattern(1).NPTS, int(Hkl.size()));
  EXPECT_EQ(Y(1, 1), FOBS(MaxREFLX, 1));
  EXPECT_EQ(TXV(1, 1), REFS(MaxREFLX, 4, 1));
  const auto viewer = File_Lines(Annealing::Viewer_Refresh_File);
  EXPECT_GT(viewer.size(), 3u);
}

// The viewer file of a symmetry-mode phase: the header, the atoms at their displaced positions
// and the drawing fragments of their comments.
TEST_F(Annealing_Test, ModeViewerFile) {
  auto& ph = Phase(1);
  ph.Nat = 2;
  ph.Vector_Modes = {{.Nm = 1, .Atm = "Cl1", .Irrep = "GM1+", .Coeff = 0.5f, .V = {0.1f, 0.0f, 0.0f}}};
  Phase_Pattern(1, 1).Slots.Value[97] = 0.2f;  // amplitude 1
  Atom(1).Slots.Value[0] = -0.25f;
  Atom(2).Slots.Value[0] = 0.24f;  // displaced by 0.5 x 0.1 x 0.2 to 0.25
  const std::string file = test_scratch::Path("modes.hvx");
  struct Case {
    std::string info, fragment;
    std::vector<std::string> keyword_lines;
  };
  const std::string bond_poly = "# BOND Na1 Cl1 0 3.0 POLY Na1 Cl1";
  const std::vector<Case> cases = {
      {"# COLOR red", " COLOR  1.00 0.00 0.00 1.00", {}},
      {"COLOR RED 2", "COLOR RED 2", {}},  // RED not followed by six blanks
      {"#COLOR DEEPPINK", "COLOR  1.00 0.08 0.57 1.00", {}},
      {"#COLOR SEAGREEN", "COLOR  0.18 0.54 0.34 1.00", {}},
      {"BOND Na1 Cl1 0 3.0 # COLOR RED", "", {QZTV_Strings::Padded("BOND Na1 Cl1 0 3.0 # COLOR RED", 80)}},
      {bond_poly, "", {QZTV_Strings::Padded(bond_poly, 80).substr(2), QZTV_Strings::Padded(bond_poly, 80).substr(21)}},
  };
  for (const auto& c : cases) {
    Atom(2).Atom_Info = c.info;
    ASSERT_EQ(platform::Open_Unit(30, file, {.status = platform::File_Status::Replace}), 0);
    Annealing::Write_Annealing_Viewer_File(1);
    platform::Close_Unit(30);
    const auto lines = File_Lines(file);
    ASSERT_EQ(lines.size(), 6 + c.keyword_lines.size()) << c.info;
    EXPECT_EQ(lines[0], "!Title: Current Structure output by Simulated Annealing");
    EXPECT_EQ(lines[1], QZTV_Strings::Padded("SPACEG P -1", 80));
    EXPECT_EQ(lines[2], QZTV_Strings::Padded("CELL      5.10000     6.20000     7.30000      90.000      90.000      90.000", 80));
    EXPECT_EQ(lines[3], "box -0.29 1.29  -0.31 1.31 -0.25 1.25");
    // The texts of the coordinates keep the blanks of their field: the numbers start in
    // column 19 whatever their sign.
    EXPECT_EQ(lines[4], "Atom Na1    NA    -0.2500     0.00000     0.00000  ");
    EXPECT_EQ(lines[5], "Atom Cl1    CL    0.25000     0.31000     0.17000  " + c.fragment) << c.info;
    for (std::size_t i = 0; i < c.keyword_lines.size(); ++i) EXPECT_EQ(lines[6 + i], c.keyword_lines[i]);
  }
}

}  // namespace

namespace {

namespace SF = Structure_Factors;

// The cost's magnetic part against separate calls of the fast magnetic member: the domain
// populations weigh the domains' results, the chiral fraction mixes +k and -k, and the part
// is kept in the tail of BK.
TEST(Annealing_Magnetic_Cost, DomainAndChiralMixes) {
  mag_test::Fresh_Magnetic_Job();
  mag_test::Magnetic_Phase(1, "P 1", 1, 2);
  mag_test::Magnetic_Atom(1, {0.1f, 0.2f, 0.3f}, {1.0f, 2.0f, 0.5f}, {0.0f, 0.7f, 0.2f});
  mag_test::Magnetic_Atom(2, {0.6f, 0.1f, 0.8f}, {0.0f, 1.0f, 1.5f}, {0.9f, 0.0f, 0.0f}, 0.3f);
  auto& ph = Phase(1);
  ph.Nvk = 1;
  ph.Kvec_Value[0] = {0.5f, 0.0f, 0.25f};
  ph.Kvec_Equiv[0] = 0;
  auto& pp = Phase_Pattern(1, 1);
  pp.Irf = 4;
  pp.Integrated.Nobs_Phase = 2;
  pp.Slots.Value[0] = 1.0f;
  const auto& gr = ph.Phase_Cell_Record.GR;
  pp.Slots.Value[5] = gr[0][0];
  pp.Slots.Value[6] = gr[1][1];
  pp.Slots.Value[7] = gr[2][2];
  const std::vector<std::array<int, 3>> hkl = {{1, 0, 0}, {0, 1, 1}};
  std::vector<Vec3> H;
  for (std::size_t i = 0; i < hkl.size(); ++i) {
    const int r = MaxREFLX - int(i);
    IREFS(r, 1) = Reflection_Input::Pack_Irefs(hkl[i][0], hkl[i][1], hkl[i][2], 1, 1);
    IHKL(r, 1) = 1;
    ICOD(r, 1) = 1;
    FOBS(r, 1) = 1.0f;
    SIGM(r, 1) = 0.1f;
    H.push_back({float(hkl[i][0]) + 0.5f, float(hkl[i][1]), float(hkl[i][2]) + 0.25f});
    REFS(r, 4, 1) = std::sqrt(sf_test::S2_Of(1, H.back()));
  }
  const int R1 = MaxREFLX, R2 = MaxREFLX - 1;
  Annealing::Set_Atom_Reflection_Table(1, 1, 0, R1, R2, Annealing::Phase_Metric(1, 1));
  auto member = [&](int r, const SF::Magnetic_Options& opt) {
    SF::Strfac_Arguments a;
    a.Reflection = r;
    a.Nsym = ph.Nsym;
    a.Nat = 2;
    a.Cen = ph.Cen;
    a.H = H[std::size_t(R1 - r)];
    a.S2 = REFS(r, 4, 1) * REFS(r, 4, 1);
    SF::Magnetic_Strfac_Fast(a, R1, opt);
    return a.F2;
  };

  // Two domains, the second turning the moments by a four-fold axis along c.
  ph.Domain_Set_Index = 1;
  auto& set = Engine_State::Magnetic_Domain_Sets(1);
  set = Engine_State::Magnetic_Domain_Set{};
  set.N_Dom = 2;
  set.Dom_Matrix[0] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  set.Dom_Matrix[1] = {{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};
  set.Pop_Value[0][0] = 0.7f;
  set.Pop_Value[1][0] = 0.3f;
  float cost = 0.0f;
  Annealing::Annealing_Cost(1, 1, 0, R1, R2, 2.0f, cost);
  for (int r = R1; r >= R2; --r) {
    SF::Magnetic_Options d1, d2;
    d1.Domain_Matrix = &set.Dom_Matrix[0];
    d2.Domain_Matrix = &set.Dom_Matrix[1];
    d1.Domain_Kind = d2.Domain_Kind = 'N';
    const float M1 = member(r, d1), M2 = member(r, d2);
    EXPECT_GT(std::abs(M1 - M2), 1e-3f * M1) << r;
    EXPECT_NEAR(FF(r, 1), 0.7f * M1 + 0.3f * M2, 1e-5f * M1) << r;
    EXPECT_EQ(BK(MaxPOINT - MaxREFLX + r, 1), FF(r, 1));
  }

  // No domains, k not equivalent to -k: (1 - chi) M(+k) + chi M(-k).
  ph.Domain_Set_Index = 0;
  ph.K_Not_Equiv = true;
  pp.Slots.Value[38] = 0.25f;
  Annealing::Annealing_Cost(1, 1, 0, R1, R2, 2.0f, cost);
  for (int r = R1; r >= R2; --r) {
    SF::Magnetic_Options minus;
    minus.Minus_K = true;
    const float plus_k = member(r, {}), minus_k = member(r, minus);
    EXPECT_GT(std::abs(plus_k - minus_k), 1e-3f * plus_k) << r;
    EXPECT_NEAR(FF(r, 1), 0.75f * plus_k + 0.25f * minus_k, 1e-5f * plus_k) << r;
  }
}

}  // namespace

}  // namespace annealing_run_test
