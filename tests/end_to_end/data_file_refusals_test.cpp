// Data files that the readers refuse, run by the built console program on the bundled NaCl
// job as a user would: numbers that are not finite, a scan step of zero, and files read with
// the format code of another format.  Every run ends with a non-zero status, the data file and
// the line on the screen, and the reason.
#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace data_file_refusals_test {

namespace {

using console_test::File_Text;
using console_test::Run_Console;
using console_test::Write_File;

// The text with line `line` (from 1) replaced.
std::string With_Line(const std::string& text, int line, const std::string& replacement) {
  std::size_t start = 0;
  for (int k = 1; k < line; ++k) start = text.find('\n', start) + 1;
  const std::size_t end = text.find('\n', start);
  return text.substr(0, start) + replacement + text.substr(end);
}

// The control file with the format code Ins of its pattern (word 11 of line 7) set.
std::string With_Ins(const std::string& pcr, int ins) {
  std::string line = "   0   0   1   0   1   0   0   0   0   1   " + std::to_string(ins) + "   0   0   0   0   0   0";
  return With_Line(pcr, 7, line);
}

}  // namespace

TEST(DataFileRefusals, ConsoleRunsStopAtTheLine) {
  const std::string pcr = File_Text(std::string(EXAMPLES_DIR) + "/nacl.pcr");
  const std::string dat = File_Text(std::string(EXAMPLES_DIR) + "/nacl.dat");
  // A UXD scan as a diffractometer writes it, a comment line before the keyword heading.
  const std::string uxd = "; NaCl, written by the diffractometer\n_FILEVERSION = 1\n_START = 25.0\n"
                          "_STEPSIZE = 0.05\n_COUNTS\n 66 63 61 58 57 55 54 53\n 52 51 50 49 49 48 47 46\n";
  // A CSV scan whose third row gives 1e38 for its angle.
  const std::string csv = "Title 1,NaCl\nData angle range,25.000,25.100\nScan step size,0.050\nNo. of points,3\n"
                          "[Scan points]\nAngle,Counts\n25.000,66\n25.050,63\n1e38,61\n";
  ASSERT_NE(pcr.find("!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins"), std::string::npos);
  const struct {
    const char* name;
    int ins;
    std::string data_name, data, where, message;
  } cases[] = {
      {"NaN intensity", 0, "nacl.dat", With_Line(dat, 5, "     NaN      49      63"), "nacl.dat, line 5:",
       " A number of the data file is not finite (NaN or infinity)"},
      {"infinite intensity", 0, "nacl.dat", With_Line(dat, 4, "  66 63 -Infinity 58"), "nacl.dat, line 4:",
       " A number of the data file is not finite (NaN or infinity)"},
      {"zero step", 0, "nacl.dat", With_Line(dat, 3, "  25.000    0.000   75.000"), "nacl.dat, line 3:",
       " The scan step must be above 0, not 0.00000"},
      {"free format read as X, Y, sigma", 10, "nacl.dat", dat, "nacl.dat, line ",
       " The abscissa goes back from the line before"},
      {"free format read as a two-axis file", 5, "nacl.dat", dat, "nacl.dat, line 5:",
       " THMAX (63.0000) lies below THMIN (65.0000): the line is not the range of a file of format code 5"},
      {"time-of-flight GSAS bank on an angle pattern", 12, "PG3_22048.gsa",
       File_Text(std::string(EXAMPLES_DIR) + "/PG3_22048.gsa"), "PG3_22048.gsa, line 14:",
       " The bank's binning SLOG is one of time-of-flight data, and the pattern is not of time of flight (Job 0 or above)"},
      {"GSAS read as a numor file", 2, "NIST660CBI.gsas",
       File_Text(std::string(EXAMPLES_DIR) + "/NIST660CBI.gsas"), "NIST660CBI.gsas, line 2:",
       " This line opens the heading of a GSAS or multi-bank file"},
      {"UXD read as free format", 0, "nacl.uxd", uxd, "nacl.uxd, line 2:",
       " This line opens the heading of a UXD file (format code 9), not a file of format code 0"},
      {"UXD read as variable counting times", 11, "nacl.uxd", uxd, "nacl.uxd, line 2:",
       " This line opens the heading of a UXD file (format code 9), not a file of format code 11"},
      {"UXD read as variable counting times, no title", -11, "nacl.uxd", uxd.substr(uxd.find('_')), "nacl.uxd, line 1:",
       " This line opens the heading of a UXD file (format code 9), not a file of format code -11"},
      {"CSV angle of 1e38", 13, "nacl.csv", csv, "nacl.csv, line 9:",
       " The angle of this row, 0.100000E+39, lies beyond 180 degrees: the rows of a CSV file give 2theta"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write_File(test_scratch::Path("nacl.pcr"), With_Ins(pcr, c.ins));
    Write_File(test_scratch::Path(c.data_name), c.data);
    const auto run = Run_Console(test_scratch::Dir(), {"nacl", c.data_name});
    EXPECT_NE(run.status, 0) << run.text;
    EXPECT_NE(run.text.find("Data file " + c.where), std::string::npos) << run.text;
    EXPECT_NE(run.text.find(c.message), std::string::npos) << run.text;
    // The data file the user gave is left as it was.
    EXPECT_EQ(File_Text(test_scratch::Path(c.data_name)), c.data);
  }
}

// An intensity file that is an endless stream (a link to /dev/zero) is no regular file: it is
// refused when it is opened, with what it is, not read into the memory; one regular file of a
// single line without end is refused at that line, for that reason.
TEST(DataFileRefusals, IntensityFileWithoutLineEndsIsRefusedAtItsLine) {
  end_to_end::Copy_Example("aminoquinoline_sa.pcr");
  std::filesystem::create_symlink("/dev/zero", test_scratch::Path("endless.int"));
  auto run = Run_Console(test_scratch::Dir(), {"aminoquinoline_sa", "endless"});
  EXPECT_NE(run.status, 0) << run.text;
  EXPECT_NE(run.text.find("; endless.int (a device, not a file)"), std::string::npos) << run.text;
  EXPECT_EQ(run.text.find("format item"), std::string::npos) << run.text;
  Write_File(test_scratch::Path("long.int"), std::string(5000000, '7'));
  run = Run_Console(test_scratch::Dir(), {"aminoquinoline_sa", "long"});
  EXPECT_NE(run.status, 0) << run.text;
  EXPECT_NE(run.text.find("long.int, line 1:"), std::string::npos) << run.text;
  EXPECT_NE(run.text.find(" characters: no such file holds such lines"), std::string::npos) << run.text;
  EXPECT_EQ(run.text.find("format item"), std::string::npos) << run.text;
}

}  // namespace data_file_refusals_test
