// The closing lines of the control file: limit lines, search and single-crystal settings and
// linear restraints read from fixtures in the writer's layout and written back byte for
// byte; the profile-intensity file; the readers' own errors.
#include "engine/control_file/Closing_Lines.h"
#include "engine/control_file/tests/section_io.h"

#include <gtest/gtest.h>

namespace closing_lines_test {

namespace {

using namespace Engine_State;
using QZTV_Strings::FindFMT_Line_Number;
using QZTV_Strings::FindFMT_Status;

// A job with small parameter arrays, cleared, and no search settings left from a test before.
void Closing_Job(int cry, int nre, int nli = 0) {
  Run_Dimensions::MaxPARAM = 40;
  Run_Dimensions::MaxPOINT = 100;
  Run_Dimensions::MaxREFLX = 300;
  Run_Dimensions::MaxOVERL = 50;
  Run_Dimensions::NPATT = 1;
  Run_Dimensions::Allocate_Arrays();
  pcr_test::Fresh_Job(1, true);
  Job = Job_Record{};
  Phase(1).Isy = 0;
  Pattern(1).UB_Given = false;
  Job.Cry = cry;
  Job.Nre = nre;
  Job.NLI = nli;
}

int Line_Count(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

// Reads the text with the reader, checks that every line was taken, and returns what the
// writer writes back.
std::string Read_Then_Write(const std::string& text, void (*reader)(), void (*writer)(int), const std::string& name) {
  EXPECT_TRUE(pcr_test::Read_With(text, reader, name + ".in")) << pcr_test::Report();
  EXPECT_EQ(FindFMT_Line_Number, Line_Count(text));
  return pcr_test::Write_With(writer, name + ".out");
}

// Read, write, and read and write the copy again: the file and the state come back.
void Round_Trip(const std::string& fixture, void (*reader)(), void (*writer)(int), void (*setup)()) {
  const std::string expected = pcr_test::File_Text(pcr_test::Fixture(fixture));
  setup();
  const std::string first = Read_Then_Write(expected, reader, writer, "pass1");
  EXPECT_EQ(first, expected);
  const Job_Record state = Job;
  setup();
  EXPECT_EQ(Read_Then_Write(first, reader, writer, "pass2"), expected);
  EXPECT_EQ(Job.NCyclM, state.NCyclM);
  EXPECT_EQ(Job.Random_Seeds, state.Random_Seeds);
}

TEST(ClosingLines, AnnealingRoundTrip) {
  Round_Trip("closing_anneal.pcr", Control_File::Read_Limits_And_Searches, Control_File::Write_Limits_And_Searches, [] {
    Closing_Job(3, 3);
    Phase(1).Isy = -2;
  });
  using namespace Run_Dimensions;
  EXPECT_EQ(Job.N_Refined_Par, 9);  // the largest parameter of the limit lines
  EXPECT_EQ(ILI(1), 4);
  EXPECT_EQ(ILI(3), 2);
  EXPECT_FLOAT_EQ(VLIM1(9), -1.0f);
  EXPECT_FLOAT_EQ(VLIM2(2), 5.0f);
  EXPECT_FLOAT_EQ(DVX(1), 0.05f);  // stored positive, marked as given negative
  EXPECT_EQ(VX(1), 1.0f);
  EXPECT_EQ(VX(2), 0.0f);
  EXPECT_EQ(JPOUT(1), 1);
  EXPECT_EQ(NUMPAR(9), 1);
  EXPECT_EQ(NUMPAR(5), 0);
  EXPECT_EQ(NAMPAR(4), "X_Fe                ");
  EXPECT_FLOAT_EQ(Job.Accept, 20.0f);
  EXPECT_TRUE(Job.Accept_Negative);
  EXPECT_EQ(Job.Random_Seeds, (std::array<int, 8>{1234, 1234, 1234, 1234, 1234, 1234, 1234, 1234}));
  EXPECT_EQ(Job.NCyclM, 200);
  EXPECT_EQ(Job.Num_Ref, 500);
  EXPECT_EQ(Job.Var_Real_Imag, 2);
  EXPECT_EQ(Job.RI_Switch_List[1], 7);
}

TEST(ClosingLines, MonteCarloAndSingleCrystalRoundTrips) {
  Round_Trip("closing_montecarlo.pcr", Control_File::Read_Limits_And_Searches, Control_File::Write_Limits_And_Searches,
             [] { Closing_Job(2, 1); });
  EXPECT_EQ(Job.NCyclM, 10000);  // Nconfg
  EXPECT_EQ(Job.Nscalef, 1);
  EXPECT_EQ(Job.N_Refined_Par, 4);

  Round_Trip("closing_sxtal.pcr", Control_File::Read_Limits_And_Searches, Control_File::Write_Limits_And_Searches,
             [] { Closing_Job(4, 0); });
  EXPECT_TRUE(Pattern(1).UB_Given);
  EXPECT_FLOAT_EQ(Pattern(1).Sxtal_Lambda, 0.84f);
  EXPECT_FLOAT_EQ(Pattern(1).UB_matrix[2][0], -0.05f);
  EXPECT_FLOAT_EQ(Job.Polarm, -0.2f);

  // A later job without a matrix does not write the earlier one back.
  Closing_Job(4, 0);
  Pattern(1).UB_Given = true;
  const std::string without = "  0.8400       1       0   0.10000  -0.20000    0\n";
  const std::string written = Read_Then_Write(without, Control_File::Read_Limits_And_Searches,
                                              Control_File::Write_Limits_And_Searches, "nomatrix");
  EXPECT_FALSE(Pattern(1).UB_Given);
  EXPECT_EQ(written.substr(written.find("  0.84")), without);
}

TEST(ClosingLines, StepsAndSeedsAsWritten) {
  // Least squares: steps and boundary conditions are not written.
  Closing_Job(0, 1);
  EXPECT_EQ(Read_Then_Write("   3      0.0000      1.0000     -0.0500   1  Occ\n", Control_File::Read_Limits_And_Searches,
                            Control_File::Write_Limits_And_Searches, "lsq"),
            "! Limits for selected parameters :\n   3      0.0000      1.0000      0.0000   0  Occ                 \n");
  // A tiny negative step is written as -0.001; Cry -3 writes limits in the search form but
  // reads and writes no annealing lines; no seed: the six-name header.
  Closing_Job(-3, 1);
  EXPECT_EQ(Read_Then_Write("   3      0.0000      1.0000     -0.0001   1  Occ\n", Control_File::Read_Limits_And_Searches,
                            Control_File::Write_Limits_And_Searches, "tiny"),
            "! Limits for selected parameters (+ steps & BoundCond for SA):\n"
            "   3      0.0000      1.0000     -0.0010   1  Occ                 \n");
  Closing_Job(3, 0);
  const std::string written =
      Read_Then_Write("  1.0 0.9 5.0 10 20 1\n 100 1 0 1 0\n 0 0\n", Control_File::Read_Limits_And_Searches,
                      Control_File::Write_Limits_And_Searches, "noseed");
  EXPECT_EQ(Job.Random_Seeds[7], 0);
  EXPECT_EQ(written.substr(0, written.find("! NCyclM")),
            "!  T_ini    Anneal   Accept  NumTemps NumThCyc InitConf\n"
            "  1.00000   0.9000  5.00000       10       20        1\n");
}

TEST(ClosingLines, LinearRestraintsRoundTrip) {
  Round_Trip("linear_restraints.pcr", Control_File::Read_Linear_Restraints, Control_File::Write_Linear_Restraints,
             [] { Closing_Job(0, 0, 2); });
  const auto& bond = Job.Linear_Restraint[1];
  EXPECT_EQ(bond.Identifier, "Bond    ");
  EXPECT_EQ(bond.Count, 2);
  EXPECT_FLOAT_EQ(bond.Sigma, 0.005f);
  EXPECT_EQ(bond.Parameter[1], 13);
  EXPECT_FLOAT_EQ(bond.Coefficient[1], -1.0f);
  EXPECT_EQ(bond.Parameter[2], 0);

  // The current value kept by the cycle is written in the comment and ignored on reading;
  // extra pairs beyond the count are ignored, missing ones read as 0.
  Closing_Job(0, 0, 1);
  Job.Linear_Restraint[0].Current_Value = 0.987654f;
  const std::string written = Read_Then_Write("Sum  2  1.0  0.01\n 1.0 5 1.0 6 1.0 7\n", Control_File::Read_Linear_Restraints,
                                              Control_File::Write_Linear_Restraints, "current");
  EXPECT_NE(written.find("-> Current calculated value:         0.987654\n  1.0000  5   1.0000  6\n"), std::string::npos)
      << written;
  Closing_Job(0, 0, 1);
  Read_Then_Write("Sum  3  1.0  0.01\n 1.0 5\n", Control_File::Read_Linear_Restraints, Control_File::Write_Linear_Restraints,
                  "short");
  EXPECT_EQ(Job.Linear_Restraint[0].Parameter[2], 0);
  EXPECT_EQ(Job.Linear_Restraint[0].Coefficient[1], 0.0f);
  // No restraints: nothing read or written.
  Closing_Job(0, 0, -1);
  EXPECT_EQ(Read_Then_Write("", Control_File::Read_Linear_Restraints, Control_File::Write_Linear_Restraints, "none"), "");
}

TEST(ClosingLines, ProfileIntensityFile) {
  Closing_Job(3, 0);
  Job.Spr_File_Names[0] = pcr_test::Fixture("profile_points");  // no point: ".spr" is added
  Control_File::Read_Spr_File(1);
  ASSERT_EQ(FindFMT_Status, 0) << pcr_test::Report();
  EXPECT_EQ(Job.Num_Ref, 40);  // taken from Neff
  EXPECT_EQ(Job.Spr_Point_Count, 2);
  ASSERT_EQ(Job.Spr_Points.size(), 3u);
  const auto& first = Job.Spr_Points[0];
  EXPECT_EQ(first.count, 17);
  EXPECT_EQ(first.Rev_NRef2, 300 - 26 + 1);
  EXPECT_EQ(first.Rev_NRef1, 300 - 10 + 1);
  ASSERT_EQ(first.contributions.size(), 17u);
  EXPECT_FLOAT_EQ(first.contributions[7], 7.5f);
  EXPECT_FLOAT_EQ(first.contributions[16], 16.5f);
  EXPECT_FLOAT_EQ(first.ycal, 1480.5f);
  EXPECT_FLOAT_EQ(first.x, 20.0f);
  EXPECT_EQ(Job.Spr_Points[1].count, 0);  // NRef2 below NRef1
  EXPECT_TRUE(Job.Spr_Points[1].contributions.empty());
  EXPECT_FLOAT_EQ(Job.Spr_Sum_Yobs, 1800.0f);
  // The point that stops the reading counts in the mean of sigma2, over all three points.
  EXPECT_FLOAT_EQ(Job.Spr_Mean_Sigma2, (1500.0f + 310.0f + 1000.0f) / 3.0f);

  // A name with an extension is opened as it stands; an empty file of points.
  const std::string empty = test_scratch::Path("empty.prf");
  std::ofstream(empty) << "! Npoi  Neff x-unit\n     0     5     0\n!\n!\n";
  Job.Spr_File_Names[0] = empty;
  Job.Num_Ref = 7;
  Control_File::Read_Spr_File(1);
  EXPECT_EQ(FindFMT_Status, 0) << pcr_test::Report();
  EXPECT_EQ(Job.Spr_Point_Count, 0);
  EXPECT_EQ(Job.Num_Ref, 7);
  EXPECT_EQ(Job.Spr_Mean_Sigma2, 0.0f);
}

// The readers' own errors: the report, the status and the line met.
struct Error_Case {
  const char* name;
  int cry, nre, nli, isy;
  const char* text;
  const char* report;
  int line;
};

TEST(ClosingLines, OwnErrors) {
  const Error_Case cases[] = {
      {"nre", 0, 41, 0, 0, "",
       " The number of limit lines, Nre =      41 is above the maximum number of parameters MaxPARAM =    40\n", 0},
      {"parameter", 0, 2, 0, 0, "  3 0 1 0 0 A\n  41 0 1 0 0 B\n",
       " Wrong parameter number      41 in the limit line #   2\n", 2},
      {"switch", 3, 0, 0, -2, " 1 1 1 1 1 1\n 1 1 1 1 1\n 1 13\n",
       " Var-Real/Imag =    13 is above the 12 coefficients that may switch\n", 3},
      {"restraint", 0, 0, 3, 0, "A 1 1.0 0.1\n 1.0 2\nB 1 x 0.1\n", " Error reading the  3 linear restraints# \n", 3},
      {"nli", 0, 0, 31, 0, "", " Number of linear restraints NLI =    31 is above the maximum: 30\n", 0},
      {"pairs", 0, 0, 1, 0, "A 11 1.0 0.1\n", " Number of coefficients    11 above 10 in linear restraint #  1\n", 1},
      // Restraints that would be left out or given no finite weight, and search limits that leave a
      // parameter no room or never move it: mistakes of the file, refused at their line.
      {"no terms", 0, 0, 1, 0, "A 0 1.0 0.1\n", " Number of coefficients 0 of linear restraint #1 is below 1\n", 1},
      {"negative count", 0, 0, 2, 0, "A 1 1.0 0.1\n 1.0 2\nB -2147483648 1.0 0.1\n",
       " Number of coefficients -2147483648 of linear restraint #2 is below 1\n", 3},
      {"sigma zero", 0, 0, 1, 0, "A 1 1.0 0.0\n", " Linear restraint #1: the standard deviation Sigma must be above 0, not 0.00000\n", 1},
      {"sigma negative", 0, 0, 1, 0, "A 1 1.0 -0.5\n 1.0 2\n",
       " Linear restraint #1: the standard deviation Sigma must be above 0, not -0.50000\n", 1},
      {"parameter beyond", 0, 0, 1, 0, "A 2 1.0 0.1\n 1.0 2 1.0 41\n",
       " Linear restraint #1: the parameter number 41 of term 2 is outside the refined parameters 1 to 40\n", 2},
      {"parameter negative", 0, 0, 1, 0, "A 1 1.0 0.1\n 1.0 -3\n",
       " Linear restraint #1: the parameter number -3 of term 1 is outside the refined parameters 1 to 40\n", 2},
      {"parameter 0 with a coefficient", 0, 0, 1, 0, "A 1 1.0 0.1\n 2.0 0\n",
       " Linear restraint #1: the parameter number 0 of term 1 is outside the refined parameters 1 to 40\n", 2},
      {"limits high-low", 3, 2, 0, 0, "  3 0.0 1.0 0.1 0 A\n  4 1.0 0.0 0.1 0 B\n",
       " Limit line #2 (parameter 4): the lower limit 1.00000 is above the upper limit 0.00000\n", 2},
      {"limits high-low of a Monte-Carlo search", 2, 1, 0, 0, "  4 1.0 0.5 0.0 0 B\n",
       " Limit line #1 (parameter 4): the lower limit 1.00000 is above the upper limit 0.50000\n", 1},
      {"step zero", 3, 1, 0, 0, "  3 0.0 1.0 0.0 0 A\n",
       " Limit line #1 (parameter 3): the step is 0, and the search would never move the parameter\n", 1},
  };
  for (const Error_Case& c : cases) {
    SCOPED_TRACE(c.name);
    Closing_Job(c.cry, c.nre, c.nli);
    Phase(1).Isy = c.isy;
    pcr_test::Open_Text(c.text, std::string(c.name) + ".pcr");
    QZTV_Strings::FindFMT_Reset(0);
    Control_File::Read_Limits_And_Searches();
    if (FindFMT_Status == 0) Control_File::Read_Linear_Restraints();
    platform::Close_Unit(Control_File::Control_Unit);
    EXPECT_EQ(FindFMT_Status, 100);
    EXPECT_EQ(pcr_test::Report(), c.report);
    EXPECT_EQ(FindFMT_Line_Number, c.line);
  }
}

TEST(ClosingLines, ProfileIntensityFileErrors) {
  struct Spr_Case {
    const char* name;
    const char* text;
    const char* line;
  };
  const Spr_Case cases[] = {
      {"missing", nullptr, ""},
      {"short", "! Npoi  Neff x-unit\n     2     5     0\n!\n!\n     1     1     1     2  1. 1. 1. 1. 1. 1. 1.\n", " => at line       6\n"},
      {"toomany", "! Npoi  Neff x-unit\n   101     5     0\n", " => at line       2: Npoi outside 0..MaxPOINT\n"},
      {"range", "! Npoi  Neff x-unit\n     1   999     0\n!\n!\n     1     1     1   301  1. 1. 1. 1. 1. 1. 1.\n",
       " => at line       5: more contributing reflections than MaxREFLX\n"},
      {"contribution", "! Npoi  Neff x-unit\n     1     5     0\n!\n!\n     1     1     1     2  1. 1. 1. 1. 1. 1. 1.\n"
                       "                              abc\n", " => at line       6\n"},
  };
  for (const Spr_Case& c : cases) {
    SCOPED_TRACE(c.name);
    Closing_Job(3, 0);
    const std::string path = test_scratch::Path(std::string(c.name) + ".spr");
    if (c.text) std::ofstream(path) << c.text;
    Job.Spr_File_Names[0] = path;
    Control_File::Read_Spr_File(1);
    EXPECT_EQ(FindFMT_Status, 100);
    EXPECT_EQ(pcr_test::Report(), " Error reading the profile intensity file: " + path + "\n" + c.line);
  }
}

}  // namespace

}  // namespace closing_lines_test
