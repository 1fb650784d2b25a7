// The reflection-contribution (.spr) file: written after a profile pass of a constant-wavelength
// and of a time-of-flight profile-matching pattern and read back by the control-file reader,
// each point's share sum agreeing with the calculated profile of the pass; the choice of
// points (nearest of a constant step, the lower of a variable one, above Thmax, excluded
// regions, the second wavelength), the contribution lines of eight, two profile-matching
// phases with a point that the selected phase does not reach, a share worked by hand, and the
// short files (energy, no point, a name with an extension, a file that cannot be opened).
#include "engine/control_file/Closing_Lines.h"
#include "engine/profiles/pattern/Spr_File_Writer.h"
#include "engine/profiles/pattern/Tof_Energy_Profiles.h"
#include "engine/profiles/pattern/tests/test_support.h"
#include "engine/services/tests/test_support.h"
#include "platform/format.h"
#include "platform/tests/scratch.h"
#include "platform/units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace spr_file_test {

namespace {

using namespace cw_test;
namespace PP = Peak_Profiles;
using Engine_State::Job;
using engine_test::File_Lines;

void Listing_On_Scratch() {
  platform::Close_Unit(7);
  ASSERT_EQ(platform::Open_Unit(7, test_scratch::Path("listing.out"), {platform::File_Status::Replace}), 0);
}

// The shares of a point from its contribution lines (8 to a line after 24 columns).
std::vector<float> Shares(const std::vector<std::string>& lines, std::size_t first, int count) {
  std::vector<float> v;
  for (std::size_t l = first; int(v.size()) < count; ++l)
    for (std::size_t c = 24; c + 12 <= lines[l].size(); c += 12) v.push_back(std::stof(lines[l].substr(c, 12)));
  return v;
}

// After a pass over the pattern: the file read back, and at every point the sum of
// Scale x share x F^2 over its reflections against the calculated profile of the pass.
void Check_Round_Trip(float scale, bool ycal_column) {
  const int npts = Pattern(1).NPTS;
  for (int i = 1; i <= npts; ++i) {
    rd::BK(i, 1) = 10.0f;
    rd::Y(i, 1) = rd::YC(i, 1) + 12.0f;
    rd::VAR(i, 1) = 3.0f;
  }
  Job.Spr_File_Names[0] = "job";
  Outside_Inputs::Write_Spr_File(1, npts);
  const auto lines = File_Lines("job.spr");
  Control_File::Read_Spr_File(1);
  ASSERT_EQ(Job.Spr_Point_Count, 3);  // one point per reflection, every one written
  EXPECT_EQ(Job.Num_Ref, 3);
  std::size_t line = 4;
  for (int N = 1; N <= 3; ++N) {
    const auto& p = Job.Spr_Points[std::size_t(N - 1)];
    // The chosen point: the one nearest to the reflection's position.
    const int i = int(std::lround((rd::REFS(N, 2, 1) - Pattern(1).Thmin) / Pattern(1).Step)) + 1;
    EXPECT_EQ(lines[line].substr(0, 24), platform::Format("(4I6)", N, i, 1, 3));
    EXPECT_NEAR(p.x, rd::TXV(i, 1), 0.0005f);
    EXPECT_FLOAT_EQ(p.backg, 10.0f);
    EXPECT_FLOAT_EQ(p.sigma2, 3.0f);
    const float yc = rd::YC(i, 1);
    EXPECT_NEAR(ycal_column ? p.yobs : p.ycal, yc + 2.0f, 1e-3f);  // net intensity
    ASSERT_EQ(p.count, 3);
    // The shares as read back, against the file's own lines.
    EXPECT_EQ(p.contributions, Shares(lines, line + 1, 3));
    double sum = 0.0, rounding = 0.0;
    for (int l = 1; l <= 3; ++l) {
      sum += double(scale) * p.contributions[std::size_t(l - 1)] * rd::FF(l, 1);
      rounding += double(scale) * 0.00005 * rd::FF(l, 1);
    }
    EXPECT_NEAR(sum, yc, 1e-5 * yc + rounding) << "point " << i;
    // The phase intensity (angle-dispersive) or YC (single-phase time of flight) column.
    EXPECT_NEAR(ycal_column ? p.ycal : p.yobs, yc, 1e-5 * yc + 0.0005);
    line += 2;
  }
}

TEST(SprFile, ConstantWavelengthPassReadBackAndTheSharesGiveItsProfile) {
  engine_test::In_Scratch_Directory here;
  New_Pattern(7, 15.0f, 45.0f, 0.01f, 4.0f, 1000.0f);
  Listing_On_Scratch();
  Slot(3) = 0.004f, Slot(4) = -0.002f, Slot(5) = 0.02f, Slot(15) = 0.03f, Slot(16) = 0.04f;
  Slot(1) = 1.3f;
  Pattern(1).AsyLim = 0.0f;
  PP::Order_Contributing_Reflections(1, Pattern(1).NPTS);
  Run_Pass(0);
  Check_Round_Trip(1.3f, false);
  const auto lines = File_Lines("job.spr");
  EXPECT_EQ(lines[1], "     3     3     0");
  EXPECT_EQ(lines[2], "!    N   (i)  NRef1  NRef2   yobs(i)   sigma2(i)     ycal(i)    backg(i)      "
                      "2theta     2theta1     2theta2");
  EXPECT_EQ(lines[3], "!            jLPC_x_Omega(i)(Nref1:Nref2)   ->       Blocks of eight contributions");
}

TEST(SprFile, TimeOfFlightPassReadBackAndTheSharesGiveItsProfile) {
  engine_test::In_Scratch_Directory here;
  New_Pattern(9, 2000.0f, 6000.0f, 1.0f, 4.0f, 1000.0f,
              {{1, 1, 1, 6.0f, 80.0f}, {1, 1, 0, 8.0f, 60.0f}, {1, 0, 0, 10.0f, 100.0f}});
  Listing_On_Scratch();
  auto& pt = Pattern(1);
  pt.Uni = 1;
  pt.Dtt1_Total = 1000.0f;
  for (int k = 1; k <= 3; ++k) rd::CORR(k, 1) = 1.0f;
  Slot(14) = 0.3f, Slot(35) = 0.05f;  // edges
  Slot(5) = 30.0f, Slot(48) = 3.0f, Slot(1) = 1.5f;
  Engine_State::Job.N_Refined_Par = 0;
  int hg = 0, hl = 0;
  for (int k = 1; k <= 3; ++k) PP::Calc_Reflection_Terms_Tof(k, 1, hg, hl);
  PP::Order_Contributing_Reflections(1, pt.NPTS);
  for (int i = 1; i <= pt.NPTS; ++i) {
    const auto r = PP::Unpack_KR(rd::KR(i, 1));
    PP::Current_First_Reflection = r.first;
    PP::Current_Last_Reflection = r.last;
    PP::Calc_Yi_Point_Tof(i, 1, rd::TXV(i, 1));
  }
  Check_Round_Trip(1.5f, true);
  EXPECT_EQ(File_Lines("job.spr")[2].substr(78), "   TOF        TOF1        TOF2");
}

struct Refl {
  int phase, wavelength;
  float pos;
};

// (The tests work in their scratch directory: a name whose path holds a "." anywhere keeps
// it as it stands, for the reader as for the writer.)

// Pattern 1 from 10 to 20 in steps of 0.25 (41 points), Gaussian peaks of width 0.2, every
// point reached by every reflection; phases 1..nph profile-matching.
void Spr_Job(const std::vector<Refl>& refs, int nph = 1) {
  New_Pattern(0, 10.0f, 20.0f, 0.25f, 4.0f, 100.0f, {});
  Job.Nph = nph;
  for (int p = 1; p <= nph; ++p) {
    if (p > 1) Phase(p) = Engine_State::Phase_Record{}, Phase_Pattern(p, 1) = Engine_State::Phase_Pattern_Record{};
    Phase(p).Jbt = 2;
    Phase_Pattern(p, 1).NREF = 0;
    Phase_Pattern(p, 1).Npr = 0;
    Slot(1, p) = 1.0f;
  }
  Pattern(1).AsyLim = 0.0f;
  for (std::size_t r = 0; r < refs.size(); ++r) {
    const int k = int(r) + 1;
    rd::IREFS(k, 1) = Reflection_Input::Pack_Irefs(1, 0, k, refs[r].wavelength, refs[r].phase);
    rd::REFS(k, 1, 1) = 0.2f, rd::REFS(k, 2, 1) = refs[r].pos, rd::REFS(k, 3, 1) = 1.0f;
    rd::FF(k, 1) = 1.0f, rd::CORR(k, 1) = 1.0f, rd::GAM(k, 1) = 0.0f;
    ++Phase_Pattern(refs[r].phase, 1).NREF;
  }
  for (int i = 1; i <= Pattern(1).NPTS; ++i) rd::KR(i, 1) = 1 + std::int64_t(rd::MaxREFLX) * std::int64_t(refs.size());
  Job.Spr_File_Names[0] = "job";
}

std::vector<std::string> Spr_Lines() {
  Outside_Inputs::Write_Spr_File(1, Pattern(1).NPTS);
  return File_Lines("job.spr");
}

TEST(SprFile, PointsChosenAndSharesWorkedByHand) {
  engine_test::In_Scratch_Directory here;
  // 12.125 lies halfway between points 9 (12.0) and 10 (12.25); 15.0 inside an excluded
  // region, 25.0 above Thmax, 17.0 of the second wavelength: no point of their own.
  Spr_Job({{1, 1, 12.125f}, {1, 1, 15.0f}, {1, 2, 17.0f}, {1, 1, 18.0f}, {1, 1, 25.0f}});
  Pattern(1).Nex = 1;
  Pattern(1).Excluded_Regions[0] = {14.5f, 15.5f};
  auto lines = Spr_Lines();
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[1], "     2     5     0");
  // Phase reflection numbers 1..4 for the wavelength-1 reflections (the second wavelength is
  // neither numbered nor a share).  A Gaussian of width 0.2 at 0.125 from its centre is
  // 2 sqrt(ln 2 / pi) / 0.2 x exp(-4 ln 2 (0.125 / 0.2)^2) = 1.5903.
  EXPECT_EQ(lines[4].substr(0, 24), "     1    10     1     4");
  EXPECT_EQ(lines[5].substr(0, 36), std::string(24, ' ') + "      1.5903");
  EXPECT_EQ(lines[5].size(), 24u + 4u * 12u);
  EXPECT_EQ(lines[6].substr(0, 24), "     2    33     1     4");
  // Columns 10 and 11: the positions of the first and last reflections that reach the point.
  EXPECT_EQ(lines[4].substr(24 + 5 * 12), "      12.125      25.000");
  // The same abscissae read point by point give the same points: the nearest, a position
  // halfway between two taking the upper one.
  const auto constant = lines;
  Pattern(1).Constant_Step = 0;
  EXPECT_EQ(Spr_Lines(), constant);
}

TEST(SprFile, NineSharesTakeTwoLines) {
  engine_test::In_Scratch_Directory here;
  std::vector<Refl> refs;
  for (int k = 0; k < 9; ++k) refs.push_back({1, 1, 11.0f + 0.5f * float(k)});
  Spr_Job(refs);
  const auto lines = Spr_Lines();
  ASSERT_EQ(lines.size(), 4u + 9u * 3u);
  EXPECT_EQ(lines[4].substr(0, 24), "     1     5     1     9");
  EXPECT_EQ(lines[5].size(), 24u + 8u * 12u);
  EXPECT_EQ(lines[6].size(), 24u + 12u);
}

TEST(SprFile, TwoProfileMatchingPhasesAndPointsTheLastOneDoesNotReach) {
  engine_test::In_Scratch_Directory here;
  // Points from both phases; shares of phase 2 only, numbered within phase 2.  Point 9 is
  // reached by reflection 1 alone (phase 1), point 13 by 3 and 4, point 17 by 3 alone.
  Spr_Job({{1, 1, 12.0f}, {2, 1, 14.0f}, {1, 1, 13.0f}, {2, 1, 16.0f}}, 2);
  rd::KR(9, 1) = 1 + std::int64_t(rd::MaxREFLX) * 1;
  rd::KR(13, 1) = 3 + std::int64_t(rd::MaxREFLX) * 4;
  rd::KR(17, 1) = 3 + std::int64_t(rd::MaxREFLX) * 3;
  const auto lines = Spr_Lines();
  EXPECT_EQ(lines[1], "     4     4     0");
  ASSERT_EQ(lines.size(), 4u + 4u + 2u);
  EXPECT_EQ(lines[4].substr(0, 48), "     1     9     1     0       0.000       1.000");
  EXPECT_EQ(lines[4].substr(24 + 5 * 12), "       0.000       0.000");
  EXPECT_EQ(lines[5].substr(0, 24), "     2    13     2     2");
  EXPECT_EQ(lines[7].substr(0, 24), "     3    17     2     1");
  EXPECT_EQ(lines[8].substr(0, 24), "     4    25     1     2");
}

TEST(SprFile, ShortFilesAndFailures) {
  engine_test::In_Scratch_Directory here;
  // Energy: the counts line ends the file; a name with an extension keeps it.
  Spr_Job({{1, 1, 12.0f}});
  Pattern(1).Uni = 2;
  Job.Spr_File_Names[0] = "out.dat";
  Outside_Inputs::Write_Spr_File(1, Pattern(1).NPTS);
  EXPECT_EQ(File_Lines("out.dat"), (std::vector<std::string>{"! Npoi  Neff x-unit", "     1     1     2"}));
  // No reflection in range: no point, and no point line.
  Spr_Job({{1, 1, 25.0f}});
  const auto lines = Spr_Lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "     0     0     0");

  engine_test::Screen_Capture screen;
  // Time of flight with a profile code that has no time-of-flight shape: shares of 0.
  Spr_Job({{1, 1, 12.0f}});
  Pattern(1).Uni = 1;
  Phase_Pattern(1, 1).Npr = 5;
  EXPECT_EQ(Spr_Lines()[5], std::string(24, ' ') + "      0.0000");
  // A file that cannot be opened is named, and nothing is written.
  Job.Spr_File_Names[0] = "no_such_directory/job";
  Outside_Inputs::Write_Spr_File(1, Pattern(1).NPTS);
  const auto shown = screen.lines();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], " => No time-of-flight peak shape for profile function 5: the .spr contributions are written as 0");
  EXPECT_EQ(shown[1].rfind(" => Error opening file: no_such_directory/job.spr Unit:", 0), 0u);
}

}  // namespace

}  // namespace spr_file_test
