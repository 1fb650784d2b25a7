// The cycles on a set of integrated intensities calculated from known parameters: two unit
// scatterers in P 1, observations of scale x |F(H)|^2; the scale, linear in the intensities,
// lands from a wrong start in the first cycle and the second converges with the closing call.
#include "engine/control_file/Control_File_Frame.h"
#include "engine/least_squares/Normal_Equations.h"
#include "engine/least_squares/Refinement_Cycles.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/structure_factors/tests/two_scatterer_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace integrated_cycles_test {

namespace {

using namespace mag_test;
using namespace Run_Dimensions;

std::vector<std::pair<int, int>> Calls;
// The cycles move the scale by its shift before each listing call, which only counts here.
void Shift_Scale(int& cycle, int& status) { Calls.push_back({cycle, status}); }

TEST(Integrated_Cycles, ScaleLandsInOneCycle) {
  Two_Scatterers_In_P1();
  Job.Cry = 1;
  Job.NCY = 5;
  Job.Integrated_Phase_Present = 1;
  Job.N_Refined_Par = 1;
  auto& pt = Engine_State::Pattern(1);
  pt.Pattern_Flag = 1;
  pt.Integrated_Pattern = true;
  pt.Job = 1;
  pt.Iwg = 0;
  auto& pp = Phase_Pattern(1, 1);
  pp.Irf = 4;
  pp.Phase_Contrib = 1;
  pp.Integrated.Lambda = 1.0f;
  pp.RMu = {1.0f, 1.0f, 0.0f};
  for (int s = 6; s <= 8; ++s) pp.Slots.Value[std::size_t(s - 1)] = 0.04f;  // a = 5
  pp.Slots.Value[0] = 1.0f;
  pp.Slots.Lcode[0] = 1;
  pp.Slots.Mult[0] = 1.0f;
  Control_File::W_PAT[0] = 1.0f;
  const float scale = 2.5f;
  const std::vector<std::array<int, 3>> hkl{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}, {2, 0, 0}};
  pp.Integrated.Nobs_Phase = int(hkl.size());
  int r = MaxREFLX;
  for (const auto& h : hkl) {
    IREFS(r, 1) = Reflection_Input::Pack_Irefs(h[0], h[1], h[2], 0, 1);
    IHKL(r, 1) = 0;
    ICOD(r, 1) = 1;
    FOBS(r, 1) = float(scale * F2_Of(h));
    SIGM(r, 1) = 0.5f;
    REFS(r, 4, 1) = 0.1f;
    --r;
  }
  Calls.clear();
  Least_Squares::Write_Cycle_Results = &Shift_Scale;
  int abnormal = 0;
  Least_Squares::Refinement_Cycles(abnormal, 1);
  EXPECT_EQ(abnormal, 0);
  EXPECT_EQ(Calls, (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {2, 123}}));
  EXPECT_NEAR(pp.Slots.Value[0], scale, 2.0e-6f);
}

}  // namespace

}  // namespace integrated_cycles_test
