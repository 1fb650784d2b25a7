// The .sat reader on small files: comments, commas, blank lines, counts at their limits,
// the optional supercell lines, the propagation-vector block, the checked cell, and the
// report's echo to the character.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/units.h"
#include "tools/supercell/supercell_var.h"
#include "tools/supercell/tests/test_support.h"
#include "tools/supercell/window_module.h"

namespace reader_test {

namespace sv = supercell_var;
using supercell_test::Read_Lines;
using supercell_test::Split_Lines;
using supercell_test::Write_File;

namespace {

// Outcome of one read: status stays 0 when input_data returns and otherwise takes the status
// carried by Tool_Stop. The values read are not here but in the supercell_var globals, which the
// tests inspect until the next Read_Sat resets them.
struct Read_Result {
  int status = 0;
  std::vector<std::string> report, window;
};

// Reads the text as a .sat file; every wait of the reader meets the end of an empty input.
Read_Result Read_Sat(const std::string& text) {
  const std::string sat = test_scratch::Path("in.sat"), sup = test_scratch::Path("in.sup");
  const std::string none = test_scratch::Path("empty_input");
  Write_File(sat, text);
  Write_File(none, "");
  // The reader's results are globals that outlive a call, so without this reset a refused file
  // would show values left by the case before it.
  sv::Reset_State();
  // This bare name is what the expected messages quote; the unit itself is opened below on the
  // full scratch path.
  sv::Input_File = "in.sat";
  platform::Open_Unit(platform::Stdin_Unit, none, {platform::File_Status::Old, platform::File_Action::Read});
  platform::Open_Unit(sv::Input_Unit, sat, {platform::File_Status::Old, platform::File_Action::Read});
  platform::Open_Unit(sv::Report_Unit, sup, {platform::File_Status::Replace, platform::File_Action::Write});
  window_module::Open_Main_Window(false);
  Read_Result r;
  // Capture starts after the window is opened, so r.window holds only what input_data writes.
  testing::internal::CaptureStdout();
  try {
    sv::input_data();
  } catch (const sv::Tool_Stop& s) {
    // A refusal arrives as an exception. Catching it here lets the capture end and the units close
    // on both paths, so one refused file does not disturb the next read.
    r.status = s.status;
  }
  r.window = Split_Lines(testing::internal::GetCapturedStdout());
  platform::Close_Unit(sv::Input_Unit);
  // The report must be closed before it is read back, or lines still buffered could be absent from
  // r.report.
  platform::Close_Unit(sv::Report_Unit);
  r.report = Read_Lines(sup);
  return r;
}

// The second line gives NOBS, Tol, Nsol, Idat, Ind and Kvt: one peak, 0.1 degrees tolerance, five
// solutions, angles as input, and the supercell search. The third gives the cell and the
// wavelength.
const char* const Header = "title\n 1 0.1 5 1 1 0\n 4 5 6 90 90 90 1.5406\n";

}  // namespace

TEST(Reader, WorkedObservationAndEcho) {
  Read_Result r = Read_Sat(std::string(Header) + "30.0\n2 1 2\n");
  ASSERT_EQ(r.status, 0);
  // S = 2 sin(15) / 1.5406 = 0.33600. The error is the tolerance in radians times cos(theta) /
  // Lambda: 0.00174533 * 0.965926 / 1.5406 = 0.0010943.
  EXPECT_NEAR(sv::Sobs[0], 0.33600, 5e-6);
  EXPECT_NEAR(sv::Err[0], 0.0010943, 5e-8);
  // Rexp is the relative error in percent, 100 * 0.0010943 / 0.33600 = 0.3257. Smax lies ten
  // errors above the peak: 0.33600 + 0.010943 = 0.34694.
  EXPECT_NEAR(sv::Rexp, 0.3257, 5e-5);
  EXPECT_NEAR(sv::Smax, 0.34694, 5e-6);
  EXPECT_EQ(sv::Ncell, 1);
  // The whole report is compared line by line, blanks included; the title is padded to 80
  // characters. Other tests pick lines by their index in this layout (14 tolerance, 21 solutions,
  // 25 first peak, 30 expected R-factor), so a line added here shifts those too.
  const std::vector<std::string> expected = {
      "",
      "",
      "   *********************************************",
      "   *            PROGRAM SUPERCELL              *",
      "   *********************************************",
      "     (Search of supercells and propagation vectors)",
      "       (Helvorin suite, crystallography tools)",
      "",
      " => Title: ",
      "",
      "",
      "title" + std::string(75, ' '),
      "",
      " => NO. of observations:    1",
      " => Angular tolerance (degrees 2theta):  0.1000",
      " => Cell parameters & Lambda:",
      "              a=    4.0000    b=    5.0000      c=    6.0000",
      "          alpha=   90.0000 beta=   90.0000  gamma=   90.0000",
      "     Wavelength= 1.54060",
      "",
      "",
      " => Number of solutions to be retained:  5",
      " => Input superstructure reflections:",
      "",
      "    2*Theta      Dstar      Error",
      "      30.00     0.3360     0.0011    1",
      "",
      " => The R_factor used below is defined as:",
      "    R_factor= Sum[abs{Sobs-Scal(closest)}/Sobs]    S=2sin(Theta)/Lambda=1/d",
      "    (where the sum is extended to  1 terms)",
      " => The expected maximum R-factor for a solution is: 0.3257",
      "",
      " => Maximum cell: 2a x 1b x 2c",
      "",
      " => The Figure of Merit is defined as:  ",
      "    F.O.M.  = 100/(R_factor x NRef)",
      "    (where NRef is the total number of generated reflections)",
      "",
      "",
      " => Writing partial results ...",
      "",
  };
  EXPECT_EQ(r.report, expected);
  const std::vector<std::string> window = {
      "  ", " => The expected maximum R-factor for a solution is: 0.3257", "  ", " => Writing partial results ...", "  "};
  EXPECT_EQ(r.window, window);
}

TEST(Reader, IdatTwoGivesAngleAndTolerance) {
  // With Idat 2 the peak is S itself and the tolerance is taken as its error unchanged. The angle
  // is worked backwards: 2 asin(0.336 * 1.5406 / 2) = 30.00 degrees.
  Read_Result r = Read_Sat("t\n1 0.002 5 2 1 0\n4 5 6 90 90 90 1.5406\n0.336\n1 1 1\n");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.report[14], " => Tolerance in 1/d=2sin(theta)/Lambda (1/angstroms):0.002000");
  EXPECT_EQ(r.report[25], "      30.00     0.3360     0.0020    1");
}

TEST(Reader, FileLayoutCases) {
  // Expected state after reading, also for refused files: the globals keep whatever was stored
  // before the stop, and zero shows that the reader never got that far.
  struct Case {
    const char* name;
    std::string text;
    int status;
    int nobs, ncell, iamax;
    float first_obs;
  };
  const std::string cell = " 4 5 6 90 90 90 1.5406\n";
  std::string forty, fortyone;
  for (int i = 0; i < 40; ++i) forty += std::to_string(10 + i) + "\n";
  // A refusal leaves its trace in the numbers: forty-one peaks keep NOBS at 41, and "3 x 2" has
  // already set IaMax to 3. Ncell becomes 1 once the multiples are read, and takes the trial count
  // only when a ranges line follows, so "5 3" alone still gives 1.
  const Case cases[] = {
      {"comments anywhere", "!title\n! c\n 2 0.1 5 1 1 0\n  ! c\n" + cell + "! c\n20\n ! c\n30\n!c\n2 2 2\n", 0, 2, 1, 2, 20},
      {"commas and blanks", "t\n   2,0.1,5,1,1,0\n4,5,6,90,90,90,1.5406\n  20.0\n30\n 2, 2, 2\n", 0, 2, 1, 2, 20},
      // The blank line after the title is the counts line, which gives no values: refused.
      {"blank after title", "t\n\n" + cell + "20\n", 1, 0, 0, 0, 0},
      {"forty peaks", "t\n40 0.1 5 1 1 0\n" + cell + forty + "2 2 2\n", 0, 40, 1, 2, 10},
      {"forty-one peaks", "t\n41 0.1 5 1 1 0\n", 1, 41, 0, 0, 0},
      {"no peaks", "t\n0 0.1 5 1 1 0\n" + cell + "3 3 3\n", 0, 0, 1, 3, 0},
      {"trials and ranges", "t\n1 0.1 5 1 1 0\n" + cell + "20\n2 2 2\n5 3\n0.1 0.1 0.1 0 0 0\n", 0, 1, 5, 2, 20},
      {"trials, no ranges", "t\n1 0.1 5 1 1 0\n" + cell + "20\n2 2 2\n5 3\n", 0, 1, 1, 2, 20},
      {"bad trials, ranges", "t\n1 0.1 5 1 1 0\n" + cell + "20\n2 2 2\nx y\n0.1 0.1 0.1 0 0 0\n", 0, 1, 1, 2, 20},
      {"partial multiples", "t\n1 0.1 5 1 1 0\n" + cell + "20\n3 x 2\n", 1, 1, 0, 3, 20},
      {"kvt 2 is refused at its line", "t\n1 0.1 5 1 1 2\n" + cell + "20\n", 1, 1, 0, 0, 0},
      {"no multiples", "t\n1 0.1 5 1 1 0\n" + cell + "20\n", 1, 1, 0, 0, 20},
      {"missing peak", "t\n2 0.1 5 1 1 0\n" + cell + "20\n", 1, 2, 0, 0, 20},
      {"missing cell", "t\n2 0.1 5 1 1 0\n", 1, 2, 0, 0, 0},
      {"empty file", "", 1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Read_Result r = Read_Sat(c.text);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(sv::NOBS, c.nobs) << c.name;
    EXPECT_EQ(sv::Ncell, c.ncell) << c.name;
    EXPECT_EQ(sv::IaMax, c.iamax) << c.name;
    EXPECT_FLOAT_EQ(sv::Xobs[0], c.first_obs) << c.name;
  }
  // Characters beyond the 120th are not seen.
  Read_Result r = Read_Sat("t\n1 0.1 5 1 1 0\n" + cell + "20\n" + std::string(115, ' ') + "7 3 45\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(sv::IaMax, 7);
  EXPECT_EQ(sv::IbMax, 3);
  EXPECT_EQ(sv::IcMax, 4);
}

TEST(Reader, MessagesAndLimits) {
  Read_Result r = Read_Sat("t\n41 0.1 5 1 1 0\n");
  EXPECT_EQ(r.window.back(), " => Too many lines!, the maximum is: 40 (file in.sat, line 2)... press <enter> to close");
  // The count is refused before anything is written to the report, heading included.
  EXPECT_TRUE(r.report.empty());

  r = Read_Sat("t\n1 0.1 5 1 1 0\n 4 5 6 90 90 90 1.5406\n");
  // A line that is absent is reported with the last line that exists, whereas a line that is
  // present but bad is reported with its own number.
  EXPECT_EQ(r.window.back(),
            " => Error reading list of input data (2theta/ d*) (file in.sat ends after line 3)... press <enter> to close");

  r = Read_Sat("t\n1 0.1 5 1 1 0\n 4 5 6 90 90 90 1.5406\n20\n");
  EXPECT_EQ(r.window.back(), " => IaMax, IbMax & IcMax (file in.sat ends after line 4)... press <enter> to close");

  // Cells that form no cell and a wavelength of zero stop the reader at their line.
  r = Read_Sat("t\n1 0.1 5 1 1 0\n! c\n 4 0 6 90 90 90 1.5406\n20\n1 1 1\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.window.back(), " => Error: the cell parameters form no cell (file in.sat, line 4)... press <enter> to close");
  // Each angle is possible alone, but 120 + 120 + 130 = 370 exceeds the 360 degrees that three
  // angles at a corner can share.
  r = Read_Sat("t\n1 0.1 5 1 1 0\n 4 4 4 120 120 130 1.5406\n20\n1 1 1\n");
  EXPECT_EQ(r.status, 1);
  r = Read_Sat("t\n1 0.1 5 1 1 0\n 4 4 4 90 90 90 0\n20\n1 1 1\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.window.back(), " => Error: the wavelength must be above zero (file in.sat, line 3)... press <enter> to close");

  // Numbers too wide for their fields.
  r = Read_Sat("t\n1 0.1 100 2 1 0\n 4 5 6 90 90 90 1.5406\n0.01\n1 1 1\n");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.report[21], " => Number of solutions to be retained: **");
  EXPECT_EQ(r.report[30], " => The expected maximum R-factor for a solution is: ******");

  // No peaks: the tolerance line shows Err(1), which stays zero.
  r = Read_Sat("t\n0 0.1 5 2 1 0\n 4 5 6 90 90 90 1.5406\n1 1 1\n");
  EXPECT_EQ(r.report[14], " => Tolerance in 1/d=2sin(theta)/Lambda (1/angstroms):0.000000");
  EXPECT_EQ(sv::Smax, 0.0f);
  EXPECT_EQ(sv::Rexp, 0.0f);
}

TEST(Reader, PropagationVectorBlock) {
  const std::string head = "t\n1 0.1 5 1 1 1\n 4 5 6 90 90 90 1.5406\n20\n";
  // Kvt 1 replaces the multiples by this block: lattice and harmonic index, eight conditions, k
  // ranges, mesh counts and the R limit. The last of the eight conditions being 1 is what makes
  // the range and mesh lines expected.
  Read_Result r = Read_Sat(head + "4 1\n 4 1 1 0 1 0 0 1\n0 0.5 0 0.5 0 1\n10 5 4\n15.0\n");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(sv::Nkx, 10);
  EXPECT_FLOAT_EQ(sv::Rmax, 15.0f);
  // Takes the last 19 lines of the report; the comparison below skips the first of them and checks
  // the 18 that belong to this block.
  const std::vector<std::string> tail(r.report.end() - 19, r.report.end());
  const std::vector<std::string> expected = {
      "",
      " => Lattice =  4 => Harmonic index =  1",
      " => I-Centered lattice",
      "",
      " => Propagation vector to be searched between:",
      "     (Kxmin, Kxmax) =  (  0.0000  0.5000)",
      "     (Kymin, Kymax) =  (  0.0000  0.5000)",
      "     (Kzmin, Kzmax) =  (  0.0000  1.0000)",
      "",
      "",
      " => Propagation vector : Components X & Y equal",
      "",
      " => Propagation vector : Component X zero ",
      "",
      " => Propagation vector : Component Z zero ",
      "",
      " => Writing partial results ...",
      "",
  };
  EXPECT_EQ(std::vector<std::string>(tail.begin() + 1, tail.end()), expected);

  // Without ranges the k limits stay 0 and 1 and the next line is the R limit.
  r = Read_Sat(head + "1 0\n 0 0 0 0 0 0 0 0\n12\n");
  ASSERT_EQ(r.status, 0);
  EXPECT_FLOAT_EQ(sv::Rmax, 12.0f);
  EXPECT_FLOAT_EQ(sv::Kzmax, 1.0f);

  r = Read_Sat(head + "1 0\n 0 0 0 0 0 0 0\n12\n");  // seven conditions: the line lacks one
  EXPECT_EQ(r.status, 1);
  r = Read_Sat(head + "1 0\n 0 0 0 0 0 0 0 0\n");
  EXPECT_EQ(r.window.back(),
            " => Error reading R-max to output solutions (file in.sat ends after line 6)... press <enter> to close");
}

// Every line the search needs must give all its values: a word that is not a number or a
// line too short is refused with the file and the line, before anything is searched.
TEST(Reader, RefusalsNameFileAndLine) {
  const std::string cell = " 4 5 6 90 90 90 1.5406\n";
  const struct {
    const char* name;
    std::string text, message;
  } cases[] = {
      {"Nsol not a number", "t\n1 0.1 x 1 1 0\n" + cell + "20\n2 2 2\n",
       " => Error in the line of NOBS, Tol, Nsol, Idat, Ind & Kvt (file in.sat, line 2)"},
      {"counts line short", "t\n! c\n1 0.1 5 1 1\n" + cell + "20\n2 2 2\n",
       " => Error in the line of NOBS, Tol, Nsol, Idat, Ind & Kvt (file in.sat, line 3)"},
      {"cell lacks lambda", "t\n1 0.1 5 1 1 0\n 4 5 6 90 90 90\n20\n2 2 2\n",
       " => Error in the cell parameters & Wavelength (file in.sat, line 3)"},
      {"peak not a number", "t\n2 0.1 5 1 1 0\n" + cell + "20\n2O\n2 2 2\n",
       " => Error in the list of input data (2theta/ d*) (file in.sat, line 5)"},
      {"blank peak line", "t\n1 0.1 5 1 1 0\n" + cell + "\n2 2 2\n",
       " => Error in the list of input data (2theta/ d*) (file in.sat, line 4)"},
      {"multiples short", "t\n1 0.1 5 1 1 0\n" + cell + "20\n2 2\n",
       " => Error in the line of IaMax, IbMax & IcMax (file in.sat, line 5)"},
      {"missing cell", "t\n1 0.1 5 1 1 0\n! only a comment\n",
       " => Error reading cell parameters & Wavelength (file in.sat ends after line 3)"},
      {"no title", "", " => Error reading the title line of the file in.sat (the file has no line 1)"},
      // Values that are not finite, or out of the range a search can take, at their line.
      {"NaN peak", "t\n1 0.1 5 1 1 1\n" + cell + "nan\n",
       " => Error: a number of the list of input data (2theta/ d*) is not finite (file in.sat, line 4)"},
      {"infinite peak", "t\n1 0.1 5 1 1 0\n" + cell + "-inf\n2 2 2\n",
       " => Error: a number of the list of input data (2theta/ d*) is not finite (file in.sat, line 4)"},
      {"edge too large for a real", "t\n1 0.1 5 1 1 1\n 1e300 5 6 90 90 90 1.5406\n20\n",
       " => Error: a number of the cell parameters & Wavelength is not finite (file in.sat, line 3)"},
      {"NaN tolerance", "t\n1 NaN 5 1 1 0\n" + cell + "20\n2 2 2\n",
       " => Error: a number of the line of NOBS, Tol, Nsol, Idat, Ind & Kvt is not finite (file in.sat, line 2)"},
      {"negative tolerance", "t\n1 -0.1 5 1 1 0\n" + cell + "20\n2 2 2\n",
       " => Error: the tolerance must lie from 0 to 180.0 (file in.sat, line 2)"},
      {"tolerance in S too large", "t\n1 1e30 5 2 1 0\n" + cell + "0.2\n2 2 2\n",
       " => Error: the tolerance must lie from 0 to 100.0 (file in.sat, line 2)"},
      {"edge of 1001 A", "t\n1 0.1 5 1 1 1\n 4 1001 6 90 90 90 1.5406\n20\n",
       " => Error: a cell edge above 1000 angstroms is not a basic cell for the search (file in.sat, line 3)"},
      {"peak at 2theta 0", "t\n1 0.1 5 1 1 0\n" + cell + "0\n2 2 2\n",
       " => Error: a peak must lie above 0 and below 180 degrees 2theta (file in.sat, line 4)"},
      {"peak beyond 180", "t\n2 0.1 5 1 1 0\n" + cell + "20\n! c\n181\n2 2 2\n",
       " => Error: a peak must lie above 0 and below 180 degrees 2theta (file in.sat, line 6)"},
      {"S of zero", "t\n1 0.001 5 2 1 0\n" + cell + "0\n2 2 2\n",
       " => Error: a peak must lie above 0 and at most 100.0 (1/angstroms) (file in.sat, line 4)"},
      {"infinite cell range", "t\n1 0.1 5 1 1 0\n" + cell + "20\n2 2 2\n3 1\n0 0 inf 0 0 0\n",
       " => Error: a number of the cell ranges is not finite (file in.sat, line 7)"},
      {"NaN k range", "t\n1 0.1 5 1 1 1\n" + cell + "20\n1 1\n0 0 0 0 0 0 0 1\n0 nan 0 1 0 1\n",
       " => Error: a number of the k-vector ranges is not finite (file in.sat, line 7)"},
      {"infinite R limit", "t\n1 0.1 5 1 1 1\n" + cell + "20\n1 1\n0 0 0 0 0 0 0 0\ninf\n",
       " => Error: a number of the R-max to output solutions is not finite (file in.sat, line 7)"},
      // A line no input file holds (a file that is an endless stream) is refused once the
      // bound is passed, not read into memory whole.
      {"endless title", std::string(70000, 'x'),
       " => Error: the line is longer than 65536 characters: no input file holds such lines (file in.sat, line 1)"},
      {"endless data line", "t\n1 0.1 5 1 1 0\n" + cell + "! c\n" + std::string(70000, ' ') + "20\n2 2 2\n",
       " => Error: the line is longer than 65536 characters: no input file holds such lines (file in.sat, line 5)"},
  };
  for (const auto& c : cases) {
    const Read_Result r = Read_Sat(c.text);
    EXPECT_EQ(r.status, 1) << c.name;
    // back() on an empty vector is undefined, so the test must end here if nothing was written.
    ASSERT_FALSE(r.window.empty()) << c.name;
    // The table leaves out the closing prompt that all these messages share, and it is added here.
    EXPECT_EQ(r.window.back(), c.message + "... press <enter> to close") << c.name;
  }
}

}  // namespace reader_test
