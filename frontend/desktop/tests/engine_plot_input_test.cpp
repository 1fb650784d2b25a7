// The plot's view of the engine: the shown pattern's arrays and fields as the plot reads them,
// reflections of phases 9 to 16 (negative codes), the time-of-flight zero, and a pattern
// whose arrays are not there.
#include "engine/dimensions/Irefs_Code.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "frontend/desktop/Pattern_Plot.h"

#include <gtest/gtest.h>

namespace engine_plot_input_test {

namespace {

using namespace Desktop_Front_End;
namespace rd = Run_Dimensions;
using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase_Pattern;

class EnginePlotInput : public testing::Test {
 protected:
  void SetUp() override {
    Job = {};
    for (int p = 1; p <= 2; ++p) {
      Pattern(p) = {};
      for (int q = 1; q <= Engine_Limits::NPHT; ++q) Phase_Pattern(q, p) = {};
    }
    for (auto* a : {&rd::TXV, &rd::Y, &rd::YC, &rd::BK}) a->allocate(1, 6, 1, 2, 0.0f);
    rd::REFS.allocate(1, 4, 1, 6, 1, 2, 0.0f);
    rd::IREFS.allocate(1, 4, 1, 2, 0);
  }
  void TearDown() override {
    for (auto* a : {&rd::TXV, &rd::Y, &rd::YC, &rd::BK}) a->release();
    rd::REFS.release();
    rd::IREFS.release();
    Engine_State::Refinement_Controls.Pattern_To_Plot = 1;
    Run_IO::Data_File_Names(2).clear();
    Run_IO::Data_File_Ext(2).clear();
  }
};

// The second pattern of a job, a time-of-flight bank, with reflections of phases 1 and 9.
void Fill_Tof_Bank() {
  Engine_State::Refinement_Controls.Pattern_To_Plot = 2;
  Job.Nph = 9;
  Job.Current_Cycle = 3;
  auto& pt = Pattern(2);
  pt.Uni = 1;
  pt.NPTS = 4;
  pt.Plot_Low = 500;
  pt.Plot_High = 5000;
  pt.Nex = 1;
  pt.Excluded_Regions[0] = {0.0f, 1500.0f};
  pt.Global.Value[0] = 5.0f;  // the refined zero
  pt.Zero_i = 2.0f;           // the instrument's
  pt.Dtt2_Total = 0.5f;
  pt.Tsample = 295.5f;
  pt.Pattern_Chi2 = 2.5f;
  for (int i = 1; i <= 4; ++i) {
    rd::TXV(i, 2) = 1000.0f * float(i);
    rd::Y(i, 2) = 10.0f * float(i);
    rd::YC(i, 2) = 9.0f * float(i);
    rd::BK(i, 2) = 1.0f;
  }
  Run_IO::Data_File_Names(2) = "bank2  ";
  Run_IO::Data_File_Ext(2) = ".dat";
  Phase_Pattern(1, 2).NREF = 2;
  Phase_Pattern(1, 2).Npr = 10;
  Phase_Pattern(9, 2).NREF = 1;
  Phase_Pattern(9, 2).Npr = 9;
  const struct {
    float x, d;
    int phase;
  } refs[] = {{2000, 2, 1}, {3000, 3, 1}, {2500, 2, 9}};
  for (int r = 1; r <= 3; ++r) {
    rd::REFS(r, 2, 2) = refs[r - 1].x;
    rd::REFS(r, 4, 2) = refs[r - 1].d;
    rd::IREFS(r, 2) = Reflection_Input::Pack_Irefs(1, r, 0, 1, refs[r - 1].phase);
  }
}

TEST_F(EnginePlotInput, ShownPatternFromTheEngine) {
  Fill_Tof_Bank();
  const Plot_Input in = Engine_Plot_Input();
  EXPECT_EQ(in.IXUNIT, 1);
  EXPECT_EQ(in.TXV, (std::vector<float>{1000, 2000, 3000, 4000}));
  EXPECT_EQ(in.Y, (std::vector<float>{10, 20, 30, 40}));
  EXPECT_EQ(in.YC, (std::vector<float>{9, 18, 27, 36}));
  EXPECT_EQ(in.Background, (std::vector<float>{1, 1, 1, 1}));
  ASSERT_EQ(in.Excluded.size(), 1u);
  EXPECT_EQ(in.Excluded[0][1], 1500.0f);
  ASSERT_EQ(in.Reflections.size(), 3u);
  EXPECT_EQ(in.Reflections[2].phase, 9);
  EXPECT_EQ(in.Reflections[2].d, 2.0f);
  EXPECT_EQ(Plot_Title(in), "Temperature:   295.50    Cycle:  3     Chi2:  2.50    bank2.dat");

  // The ranges start at the region's end; the ticks of the phase with profile 10 stand at
  // their positions, those of phase 9 (a negative code) in the ninth row, shifted by the zero
  // with the instrument's part and Dtt2 d^2: 2500 + 5 + 2 + 0.5 x 4.
  Set_Plot_Ranges(in);
  EXPECT_EQ(Plot_X_Min, 1500.0f);
  EXPECT_EQ(Plot_X_Max, 4000.0f);
  EXPECT_FLOAT_EQ(Plot_Margin, 0.08f * (40.0f - 10.0f));
  const std::vector<Tick_Line> ticks = Reflection_Ticks(in);
  ASSERT_EQ(ticks.size(), 3u);
  EXPECT_EQ(ticks[0].x, 2000.0f);
  EXPECT_EQ(ticks[1].x, 3000.0f);
  EXPECT_FLOAT_EQ(ticks[2].x, 2509.0f);
  const float s = Plot_Margin / 10.0f;  // m = Nph + 1
  EXPECT_FLOAT_EQ(ticks[2].y_top, 10.0f - 9.0f * s);
  EXPECT_FLOAT_EQ(ticks[2].y_bottom, 10.0f - 11.0f * s);

  // A negative Ipr in an integrated job: no background is asked for.
  Job.Cry = 1;
  Job.Ipr[1] = -1;
  EXPECT_TRUE(Engine_Plot_Input().Background.empty());
}

TEST_F(EnginePlotInput, ArraysNotThere) {
  Fill_Tof_Bank();
  // More points and reflections than the arrays hold: only what they hold is read.
  Pattern(2).NPTS = 50;
  Phase_Pattern(9, 2).NREF = 40;
  Plot_Input in = Engine_Plot_Input();
  EXPECT_EQ(in.TXV.size(), 6u);
  EXPECT_EQ(in.Reflections.size(), 4u);

  // After a job that stopped before its arrays were made, a redraw gets an empty pattern.
  TearDown();
  Engine_State::Refinement_Controls.Pattern_To_Plot = 2;
  in = Engine_Plot_Input();
  EXPECT_TRUE(in.TXV.empty());
  EXPECT_TRUE(in.Y.empty());
  EXPECT_TRUE(in.Reflections.empty());
  Set_Plot_Ranges(in);
  EXPECT_EQ(Plot_Y_Max, -1e10f);
  Plot_Source = &Engine_Plot_Input;
  Plot_Initialised = false;
  Refresh_Plot(1);  // nothing to draw on, nothing to read: no fault
  EXPECT_TRUE(Plot_Initialised);
  Plot_Source = nullptr;
}

}  // namespace

}  // namespace engine_plot_input_test
