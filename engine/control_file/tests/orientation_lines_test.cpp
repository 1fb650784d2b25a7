// Preferred orientation, asymmetry, shift and shape lines of the profile block: fixtures in
// the writer's layout read and written back, the reader's repairs and its own errors.
#include "engine/control_file/Profile_Block.h"
#include "engine/control_file/tests/section_io.h"
#include "engine/data/Resolution_Function.h"

#include <gtest/gtest.h>

namespace orientation_lines_test {

namespace {

using namespace Engine_State;
using QZTV_Strings::FindFMT_Line_Number;
using QZTV_Strings::FindFMT_Status;

struct Block_Setup {
  int npr = 7, uni = 0, res = 0, nor = 0, ph_shift = 0, ratio_negative = 0, sol = 0, job = 0, irf = 0;
};

void Orientation_Job(const Block_Setup& s) {
  pcr_test::Fresh_Job(1, true);
  Job.Nph = 1;
  Job.Cry = 0;
  Phase(1) = Phase_Record{};
  Phase_Pattern(1, 1) = Phase_Pattern_Record{};
  Phase(1).Sol = s.sol;
  auto& pp = Phase_Pattern(1, 1);
  pp.Npr = s.npr;
  pp.Ph_Shift = s.ph_shift;
  pp.Irf = s.irf;
  auto& p = Pattern(1);
  p.Uni = s.uni;
  p.Res = s.res;
  p.Nor = s.nor;
  p.Ratio_Negative = s.ratio_negative;
  p.Job = s.job;
  Resolution_Function::Resolution(1).IRF_Has_AlfBet = false;
  p.Alpha0_i = 0.5f;
  p.Beta0_i = 0.03f;
  p.Alpha1_i = 0.2f;
  p.Beta1_i = 0.1f;
  p.Alpha0t_i = p.Beta0t_i = p.Alpha1t_i = p.Beta1t_i = 0.0f;
}

void Read_Lines() { Control_File::Read_Orientation_Lines(1, 1); }
void Write_Lines(int unit) { Control_File::Write_Orientation_Lines(unit, 1, 1); }

void Round_Trip(const std::string& fixture, const Block_Setup& setup) {
  SCOPED_TRACE(fixture);
  const std::string expected = pcr_test::File_Text(pcr_test::Fixture(fixture));
  std::string text = expected;
  for (int pass = 1; pass <= 2; ++pass) {
    Orientation_Job(setup);
    ASSERT_TRUE(pcr_test::Read_With(text, Read_Lines, "orientation.pcr")) << pcr_test::Report();
    EXPECT_EQ(FindFMT_Line_Number, int(std::count(expected.begin(), expected.end(), '\n')));
    text = pcr_test::Write_With(Write_Lines, "orientation.out");
    EXPECT_EQ(text, expected) << "pass " << pass;
  }
}

TEST(OrientationLines, RoundTrips) {
  Round_Trip("orientation_cw.pcr", {.nor = 3, .ph_shift = 1, .ratio_negative = 1, .sol = 1});
  const auto& pp = Phase_Pattern(1, 1);
  EXPECT_FLOAT_EQ(pp.Slots.Value[41], 0.03f);  // D_L, slot 42
  EXPECT_FLOAT_EQ(pp.Slots.Value[94], 0.01f);  // Zero_ph, slot 95
  EXPECT_EQ(pp.naxes, 2);
  EXPECT_EQ(pp.N_Int_steps, 20);
  EXPECT_EQ(pp.PO_Directions[1], (std::array<float, 4>{1, 1, 0, 0}));
  EXPECT_FLOAT_EQ(pp.Slots.Value[84], 0.85f);  // MD-r of direction 1, slot 85
  EXPECT_FLOAT_EQ(pp.Slots.Value[87], 0.4f);   // Fraction of direction 2, slot 88
  EXPECT_EQ(Phase(1).ModS, -3);
  EXPECT_EQ(Phase(1).Shift_Conditions[1], (std::array<int, 5>{0, 1, 0, 2, 1}));
  EXPECT_FLOAT_EQ(pp.Slots.Value[64], -0.25f);  // Shift-par of condition 2, slot 65

  Round_Trip("orientation_tof.pcr", {.npr = 10, .uni = 1, .res = 1, .sol = 1, .job = -1});
  EXPECT_FLOAT_EQ(Phase_Pattern(1, 1).Slots.Value[11], 1.0f);  // refined Pref1 of 1 kept with Nor 0
  EXPECT_FLOAT_EQ(Phase_Pattern(1, 1).Slots.Value[62], 0.004f);
  EXPECT_EQ(Phase(1).Shift_Axis[2], 1.0f);
}

TEST(OrientationLines, Repairs) {
  const auto read = [](const Block_Setup& s, const std::string& text) {
    Orientation_Job(s);
    EXPECT_TRUE(pcr_test::Read_With(text, Read_Lines, "repair.pcr")) << pcr_test::Report();
    return Phase_Pattern(1, 1).Slots;
  };
  // Nor 0: a fixed Pref1 of 1 is switched off; a refined one, or any other value, is kept.
  EXPECT_EQ(read({.npr = 5}, "1.0 0 0 0 0 0\n0 0 0 0 0 0\n").Value[11], 0.0f);
  EXPECT_EQ(read({.npr = 5}, "1.0 0 0 0 0 0\n21 0 0 0 0 0\n").Value[11], 1.0f);
  EXPECT_EQ(read({.npr = 5}, "0.8 0 0 0 0 0\n0 0 0 0 0 0\n").Value[11], 0.8f);
  EXPECT_EQ(read({.npr = 5}, "-0.5 0 0 0 0 0\n0 0 0 0 0 0\n").Value[11], -0.5f);
  // Nor 1: no Pref1 means 1.
  EXPECT_EQ(read({.npr = 5, .nor = 1}, "0 0 0 0 0 0\n0 0 0 0 0 0\n").Value[11], 1.0f);
  // Time of flight with Npr 7 keeps only Pref1 and Pref2.
  const auto tof = read({.npr = 7, .uni = 1}, "1 2 3 4 5 6 7 8\n11 21 31 41 51 61 71 81\n");
  EXPECT_EQ(tof.Value[12], 2.0f);
  EXPECT_EQ(tof.Mult[12], 21.0f);
  for (int s : {14, 35, 36, 37, 41, 42}) EXPECT_EQ(tof.Value[std::size_t(s - 1)] + tof.Mult[std::size_t(s - 1)], 0.0f) << s;
  // Multi-axial: an MD-r of 0 is 1, the last fraction is never refined.
  const auto axes = read({.npr = 5, .nor = 2}, "0 0 0 0 0 0\n0 0 0 0 0 0\n 1 0\n 0 0 1 0 0 0.5 31\n");
  EXPECT_EQ(axes.Value[84], 1.0f);
  EXPECT_EQ(axes.Mult[85], 0.0f);
  // With Sol 0 no shift line is read or written, whatever ModS is.
  Orientation_Job({.npr = 5, .sol = 0});
  Phase(1).ModS = -3;
  EXPECT_TRUE(pcr_test::Read_With("0 0 0 0 0 0\n0 0 0 0 0 0\n", Read_Lines, "nosol.pcr"));
  EXPECT_EQ(pcr_test::Write_With(Write_Lines, "nosol.out").find("Shift"), std::string::npos);
  // ModS -102 reads no conditions here; an integrated block starts at the lambda-2 widths.
  read({.npr = 5, .sol = 1}, "0 0 0 0 0 0\n0 0 0 0 0 0\n 0 0 0 -102\n 0 0 0\n");
  EXPECT_EQ(FindFMT_Line_Number, 4);
  read({.npr = 12, .irf = 4}, " 0.5 11 0.25 0\n");
  EXPECT_EQ(Phase_Pattern(1, 1).Slots.Value[40], 0.5f);
  EXPECT_EQ(pcr_test::Write_With(Write_Lines, "shape.out"),
            "!Additional asymmetry parameters (S_L, D_L)\n"
            "   0.50000   11.00   0.25000    0.00            Shape: Shp1 CShp1 & Shp2 CShp2\n");
}

TEST(OrientationLines, TimeOfFlightKappa) {
  // Npr 13: the fourth asymmetry value is Kappa; its shape pair follows.
  Orientation_Job({.npr = 13, .uni = 1});
  ASSERT_TRUE(pcr_test::Read_With("1.1 0 0.1 0.2 0.3 0.4\n0 0 0 0 0 0\n 0.5 0 0 0\n", Read_Lines, "kappa.pcr"));
  EXPECT_EQ(pcr_test::Write_With(Write_Lines, "kappa.out"),
            "!      Pref1      Pref2        alph0       beta0       alph1       Kappa\n"
            "    1.100000    0.000000    0.100000    0.200000    0.300000    0.400000\n"
            "        0.00        0.00        0.00        0.00        0.00        0.00\n"
            "!Additional shape parameters\n"
            "   0.50000    0.00   0.00000    0.00            Shape: Shp1 CShp1 & Shp2 CShp2\n");
}

TEST(OrientationLines, OwnErrors) {
  Orientation_Job({.npr = 5, .nor = 3});
  EXPECT_FALSE(pcr_test::Read_With("0 0 0 0 0 0\n0 0 0 0 0 0\n 6 0\n", Read_Lines, "axes.pcr"));
  EXPECT_EQ(FindFMT_Status, -2);
  EXPECT_EQ(pcr_test::Report(), "  Maximum 5 preferred orientation directions\n");
  Orientation_Job({.npr = 5, .sol = 1});
  EXPECT_FALSE(pcr_test::Read_With("0 0 0 0 0 0\n0 0 0 0 0 0\n 0 0 0 -11\n 0 0 0\n", Read_Lines, "mods.pcr"));
  EXPECT_EQ(FindFMT_Status, 100);
  EXPECT_EQ(FindFMT_Line_Number, 4);
  EXPECT_EQ(pcr_test::Report(), " Too many shift conditions! \n");
}

}  // namespace

}  // namespace orientation_lines_test
