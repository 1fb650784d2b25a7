// The job block of a KXQ file: title, phases, commands, pattern kinds and their ranges.
#include "formats/QZTV_Structure_Files.h"
#include "formats/tests/test_support.h"
#include "numerics/QZTV_Strings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace job_block_test {

using namespace QZTV_Structure_Files;
using formats_test::Lines_Of;

namespace {
// The range of lines is counted from 1 and includes both ends. The outcome of the read is not
// returned: it stays in the FindFMT status and report, which a test has to look at before the next
// read.
Job_Description_Type Read_Job(const std::string& text) {
  const auto lines = Lines_Of(text);
  Job_Description_Type job;
  Read_Job_Description(lines, 1, int(lines.size()), job);
  return job;
}
}  // namespace

TEST(Job_Block, EmptyRangeGivesTheDefaults) {
  // The line is not empty, but no job keyword starts it, so every field falls back to its default
  // and the status stays 0.
  const Job_Description_Type job = Read_Job("cell 1 1 1 90 90 90\n");
  EXPECT_EQ(QZTV_Strings::FindFMT_Status, 0);
  EXPECT_EQ(job.Title, " General Job: Tesvora");
  ASSERT_EQ(job.Phase_Count, 1);
  EXPECT_EQ(job.Phase_Name[0], " General Job: Tesvora");
  ASSERT_EQ(job.Pattern_Count, 1);
  EXPECT_EQ(job.Command_Count, 0);
  EXPECT_TRUE(job.Command_Line.empty());
  EXPECT_EQ(job.Pattern_Kind[0], "XRAY_2THE");
  EXPECT_FLOAT_EQ(job.Wavelength[0][0], 1.5405f);
  EXPECT_FLOAT_EQ(job.Two_Theta_Range[0][1], 120.0f);
  // sin(60 deg) / 1.5405, 4 pi times it, 0.5 over it.
  EXPECT_NEAR(job.Stl_Range[0][1], 0.56217, 1e-5);
  EXPECT_NEAR(job.Q_Range[0][1], 7.0645, 1e-4);
  EXPECT_NEAR(job.D_Range[0][0], 0.88941, 1e-5);
  // The range starts at 2 theta = 0, where sin(theta) / lambda is 0 and d = 0.5 / 0 becomes
  // infinite.
  EXPECT_TRUE(std::isinf(job.D_Range[0][1]));
}

TEST(Job_Block, TitlePhasesCommandsAndPatternCount) {
  // Keywords are found in either case. The title is turned into capitals, while phase names and
  // command lines keep the case in which they were written.
  const Job_Description_Type job = Read_Job(R"(title My structure
NPATT 3
phase_1 Iron Oxide
PHASE_2 wustite
cmdl_1 dist 3.2
patt_1 XRAY_2THE 1.54 1.544 0.5 10 150
patt_2 neut_2the 0 0 0 0 0
)");
  EXPECT_EQ(job.Title, "MY STRUCTURE");
  ASSERT_EQ(job.Phase_Count, 2);
  EXPECT_EQ(job.Phase_Name[0], "Iron Oxide");
  EXPECT_EQ(job.Phase_Name[1], "wustite");
  ASSERT_EQ(job.Command_Count, 1);
  EXPECT_EQ(job.Command_Line[0], "dist 3.2");
  ASSERT_EQ(job.Pattern_Count, 2);  // the pattern lines, whatever NPATT says
  EXPECT_EQ(job.Pattern_Kind[0], "XRAY_2THE");
  EXPECT_FLOAT_EQ(job.Wavelength[0][1], 1.544f);
  EXPECT_FLOAT_EQ(job.Wavelength_Ratio[0], 0.5f);
  EXPECT_FLOAT_EQ(job.Two_Theta_Range[0][0], 10.0f);
  EXPECT_FLOAT_EQ(job.Two_Theta_Range[0][1], 150.0f);
  // The sine takes theta, half of the limit: sin(5 deg) / 1.54 = 0.0566.
  EXPECT_NEAR(job.Stl_Range[0][0], std::sin(5.0 * M_PI / 180.0) / 1.54, 1e-6);
  EXPECT_EQ(job.Pattern_Kind[1], "NEUT_2THE");
  // Zeros on a pattern line stand for values not given, so the second pattern gets the default
  // wavelength, copied to its second place, and the default upper limit.
  EXPECT_FLOAT_EQ(job.Wavelength[1][0], 1.5405f);
  EXPECT_FLOAT_EQ(job.Wavelength[1][1], 1.5405f);
  EXPECT_FLOAT_EQ(job.Wavelength_Ratio[1], 0.0f);
  EXPECT_FLOAT_EQ(job.Two_Theta_Range[1][1], 120.0f);

  // NPATT alone creates no patterns: without a pattern line there is the one default pattern.
  EXPECT_EQ(Read_Job("NPATT 2\n").Pattern_Count, 1);
  // A second wavelength of 0 copies the first and drops the ratio.
  const Job_Description_Type one = Read_Job("PATT_1 XRAY_2THE 1.54 0 0.5 10 150\n");
  EXPECT_FLOAT_EQ(one.Wavelength[0][1], 1.54f);
  EXPECT_FLOAT_EQ(one.Wavelength_Ratio[0], 0.0f);
}

TEST(Job_Block, TimeOfFlightAndEnergyRanges) {
  // The numbers are the two coefficients and the limits of the time of flight. A first coefficient
  // of 0 becomes 1000, and an upper limit below the lower one is replaced, here by 10000. Then d =
  // 5000 / 1000 = 5 up to 10, and 0.5 / d turns the order round: 0.05 belongs to d = 10.
  Job_Description_Type job = Read_Job("PATT_1 NEUT_TOF 0 0 5000 1000 0\n");
  EXPECT_FLOAT_EQ(job.Dtt1[0], 1000.0f);
  EXPECT_FLOAT_EQ(job.Tof_Range[0][0], 5000.0f);
  EXPECT_FLOAT_EQ(job.Tof_Range[0][1], 10000.0f);
  EXPECT_FLOAT_EQ(job.D_Range[0][0], 5.0f);
  EXPECT_FLOAT_EQ(job.D_Range[0][1], 10.0f);
  EXPECT_FLOAT_EQ(job.Stl_Range[0][0], 0.05f);
  EXPECT_FLOAT_EQ(job.Stl_Range[0][1], 0.1f);
  // TOF = 1000 d + 100 d^2: d^2 + 10 d - 50 = 0 at 5000, d = -5 + sqrt(75).
  job = Read_Job("PATT_1 NEUT_TOF 1000 100 5000 20000 0\n");
  EXPECT_NEAR(job.D_Range[0][0], -5.0 + std::sqrt(75.0), 1e-5);
  // At 20000 the equation is d^2 + 10 d - 200 = 0, whose positive root is -5 + 15 = 10.
  EXPECT_NEAR(job.D_Range[0][1], -5.0 + std::sqrt(225.0), 1e-5);
  EXPECT_NEAR(job.Q_Range[0][1], 4.0 * M_PI * 0.5 / (-5.0 + std::sqrt(75.0)), 1e-4);

  job = Read_Job("PATT_1 XRAY_ENER 0 0 0 0 0\n");
  EXPECT_FLOAT_EQ(job.Dtt1[0], 12.4f);
  EXPECT_FLOAT_EQ(job.Energy_Range[0][1], 0.0f);
  EXPECT_FLOAT_EQ(job.D_Range[0][0], 6.2f);
  EXPECT_FLOAT_EQ(job.D_Range[0][1], 1240.0f);
  // Again 0.5 / d with the ends exchanged: 0.5 / 1240 = 0.000403 and 0.5 / 6.2 = 0.0806.
  EXPECT_NEAR(job.Stl_Range[0][0], 0.000403, 1e-6);
  EXPECT_NEAR(job.Stl_Range[0][1], 0.0806, 1e-4);

  // A kind the reader does not know keeps its name, but its numbers are not taken over: wavelength
  // and ranges stay 0.
  job = Read_Job("PATT_1 SYNCHROTR 1 2 3 4 5\n");
  EXPECT_EQ(job.Pattern_Kind[0], "SYNCHROTR");
  EXPECT_FLOAT_EQ(job.Stl_Range[0][1], 0.0f);
  EXPECT_FLOAT_EQ(job.Wavelength[0][0], 0.0f);
}

TEST(Job_Block, BadPatternLineStopsTheReadAndNamesItsLine) {
  const Job_Description_Type job = Read_Job("phase_1 one\ncmdl x\n\nPATT_1 XRAY_2THE 1.54 1.54 0 10\n");
  EXPECT_NE(QZTV_Strings::FindFMT_Status, 0);
  ASSERT_GE(QZTV_Strings::FindFMT_Report.count, 1);
  // The line number may stand anywhere in the report, so all its lines are searched.
  bool named = false;
  for (int i = 0; i < QZTV_Strings::FindFMT_Report.count; ++i)
    named = named || QZTV_Strings::FindFMT_Report.lines[std::size_t(i)] ==
                         " => Please check your input file at line:      4 !";
  EXPECT_TRUE(named) << QZTV_Strings::FindFMT_Report.lines[0];
  // The phase line before the bad one was good, yet its name is not in the result: after a failed
  // read the status must be checked before the job is used.
  EXPECT_EQ(job.Phase_Name[0], "");
  EXPECT_EQ(job.Pattern_Kind[0], "");
}

}  // namespace job_block_test
