// The sequential mode of the console program on the bundled temperature series of CuO
// (examples/cuo_series.pcr with cuo_t1.dat .. cuo_t4.dat, simulated by make_cuo_series.py):
// every pattern refined to the cell and displacements of its own temperature, what a series
// leaves behind (the starting control file, the .seq records, the table of values), and how a
// pattern that refines nothing and a damaged data file in the middle of the series show.
#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using console_test::File_Lines;
using console_test::File_Text;
using console_test::Run_Console;
using console_test::Write_File;

const std::string Seq = "seq";

void Copy_Series(int first_number = 1) {
  end_to_end::Copy_Example("cuo_series.pcr");
  end_to_end::Copy_Example("cuo_t_temperatures.txt");
  for (int i = 1; i <= 4; ++i)
    end_to_end::Copy_Example("cuo_t" + std::to_string(i) + ".dat", "cuo_t" + std::to_string(i - 1 + first_number) + ".dat");
}

std::vector<std::string> Split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, separator)) fields.push_back(field);
  if (!line.empty() && line.back() == separator) fields.push_back("");
  return fields;
}

// The table of refined values: one map from column name to text per row.
std::vector<std::map<std::string, std::string>> Table(const std::string& file) {
  const std::vector<std::string> lines = File_Lines(test_scratch::Path(file));
  std::vector<std::map<std::string, std::string>> rows;
  if (lines.empty()) return rows;
  const std::vector<std::string> header = Split(lines[0], '\t');
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> fields = Split(lines[i], '\t');
    EXPECT_EQ(fields.size(), header.size()) << lines[i];
    std::map<std::string, std::string> row;
    for (std::size_t k = 0; k < header.size() && k < fields.size(); ++k) row[header[k]] = fields[k];
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::string> Lines_Starting(const std::vector<std::string>& lines, const std::string& head) {
  std::vector<std::string> found;
  for (const auto& l : lines)
    if (end_to_end::Starts(l, head)) found.push_back(l);
  return found;
}

std::string Flat_Pattern() {
  std::string text = "! a flat stretch below the first reflection of CuO\n  20.000    0.040   30.000\n";
  for (int i = 0; i < 251; ++i) text += "      80" + std::string(i % 10 == 9 || i == 250 ? "\n" : "");
  return text;
}

TEST(SequentialSeries, EveryPatternRefinedToItsOwnTemperature) {
  Copy_Series();
  const std::string start = File_Text(test_scratch::Path("cuo_series.pcr"));
  const auto run = Run_Console(test_scratch::Dir(), {Seq, "cuo_series", "cuo_t.dat", "1", "4", "YNNNN", "n", "-temp",
                                                     "cuo_t_temperatures.txt"});
  EXPECT_EQ(run.status, 0) << run.text;
  EXPECT_EQ(run.text.find("FAILED"), std::string::npos) << run.text;
  EXPECT_EQ(run.text.find("NOT CONVERGED"), std::string::npos) << run.text;
  EXPECT_NE(run.text.find(" => Normal end...Details in cuo_series.log file"), std::string::npos) << run.text;
  EXPECT_NE(run.text.find(" => The starting control file cuo_series.pcr is kept as cuo_series_init.pcr"), std::string::npos);
  EXPECT_EQ(File_Text(test_scratch::Path("cuo_series_init.pcr")), start);
  EXPECT_NE(File_Text(test_scratch::Path("cuo_series.pcr")), start);
  for (int i = 1; i <= 4; ++i) EXPECT_TRUE(fs::exists(test_scratch::Path("cuo_t" + std::to_string(i) + ".prf")));

  // The .seq file: a record set per pattern, each ending with its status, cycles and fit.
  const std::vector<std::string> seq = File_Lines(test_scratch::Path("cuo_series.seq"));
  EXPECT_EQ(Lines_Starting(seq, "NEW_REFINEMENT").size(), 4u);
  const std::vector<std::string> status = Lines_Starting(seq, "STATUS   CONVERGED     CYCLES");
  EXPECT_EQ(status.size(), 4u);
  const std::vector<std::string> fits = Lines_Starting(seq, "     1    Rwp(%) and Chi2:");
  ASSERT_EQ(fits.size(), 4u);
  for (const std::string& fit : fits) {
    std::istringstream in(fit.substr(26));
    double rwp = 0, chi2 = 0;
    in >> rwp >> chi2;
    EXPECT_GT(rwp, 5.0) << fit;
    EXPECT_LT(rwp, 12.0) << fit;
    EXPECT_NEAR(chi2, 1.0, 0.2) << fit;  // Poisson noise only
  }

  // The table: one row per pattern with the temperature of the -temp file, and every value
  // within 4 sigma of what the simulation put in at that temperature.
  const auto rows = Table("cuo_series_series.tsv");
  ASSERT_EQ(rows.size(), 4u);
  const double temperatures[] = {10, 100, 200, 300};
  double previous_a = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& r = rows[i];
    EXPECT_EQ(r.at("data_file"), "cuo_t" + std::to_string(i + 1));
    EXPECT_DOUBLE_EQ(std::stod(r.at("temperature")), temperatures[i]);
    EXPECT_EQ(r.at("status"), "CONVERGED");
    const double t = temperatures[i], f = 1.0 + 1.0e-5 * (t - 10.0);
    const std::map<std::string, double> truth = {{"Cell_A_ph1_pat1", 4.67951 * f},
                                                 {"Cell_B_ph1_pat1", 3.420647 * f},
                                                 {"Cell_C_ph1_pat1", 5.125283 * f},
                                                 {"Biso_Cu_ph1", 0.20 + 0.0025 * t},
                                                 {"Biso_O_ph1", 0.30 + 0.0030 * t}};
    for (const auto& [name, value] : truth)
      EXPECT_NEAR(std::stod(r.at(name)), value, 4.0 * std::stod(r.at("sigma_" + name))) << name << " at " << t;
    const double a = std::stod(r.at("Cell_A_ph1_pat1"));
    EXPECT_GT(a, previous_a);
    previous_a = a;
  }
}

TEST(SequentialSeries, PatternThatRefinesNothingIsMarkedAndGetsNoPlot) {
  Copy_Series();
  Write_File(test_scratch::Path("cuo_t3.dat"), Flat_Pattern());  // no reflection: nothing to refine
  const auto run = Run_Console(test_scratch::Dir(), {Seq, "cuo_series", "cuo_t.dat", "1", "3", "YNNNN", "n"});
  EXPECT_NE(run.status, 0) << run.text;
  EXPECT_NE(run.text.find("      ## Helvorin processing cuo_t3.dat" + std::string(30, ' ') +
                          ": FAILED, singular normal matrix in cycle 1, nothing refined"),
            std::string::npos)
      << run.text;
  EXPECT_NE(run.text.find(" => FAILED, not refined (marked above):     1"), std::string::npos) << run.text;
  EXPECT_NE(run.text.find(" => Abnormal end...Details in cuo_series.log file"), std::string::npos) << run.text;
  EXPECT_EQ(run.text.find("Normal end"), std::string::npos) << run.text;
  // No plot file under the name of the pattern that was not refined (the job's own .prf is
  // the previous pattern's).
  EXPECT_TRUE(fs::exists(test_scratch::Path("cuo_t2.prf")));
  EXPECT_FALSE(fs::exists(test_scratch::Path("cuo_t3.prf")));

  const std::vector<std::string> seq = File_Lines(test_scratch::Path("cuo_series.seq"));
  ASSERT_GE(seq.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(seq.end() - 3, seq.end()),
            (std::vector<std::string>{"NEW_REFINEMENT       cuo_t3", "STATUS   FAILED        CYCLES     1",
                                      "REASON   singular normal matrix in cycle 1, nothing refined"}));
  const auto rows = Table("cuo_series_series.tsv");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].at("status"), "FAILED");
  EXPECT_EQ(rows[2].at("Cell_A_ph1_pat1"), "");
  EXPECT_EQ(rows[1].at("status"), "CONVERGED");
}

// The first file fails: the control file keeps Rpa -3 (a fresh .seq file), and the later
// jobs must still append to the file the first one made, its failure record kept.
TEST(SequentialSeries, FailedFirstPatternKeepsItsRecordInTheSummary) {
  Copy_Series();
  Write_File(test_scratch::Path("cuo_t1.dat"), Flat_Pattern());
  const auto run = Run_Console(test_scratch::Dir(), {Seq, "cuo_series", "cuo_t.dat", "1", "2", "NNNNN", "n"});
  EXPECT_NE(run.status, 0) << run.text;
  const std::vector<std::string> seq = File_Lines(test_scratch::Path("cuo_series.seq"));
  const std::vector<std::string> sets = Lines_Starting(seq, "NEW_REFINEMENT");
  EXPECT_EQ(sets, (std::vector<std::string>{"NEW_REFINEMENT       cuo_t1", "NEW_REFINEMENT       cuo_t2"}));
  EXPECT_EQ(Lines_Starting(seq, "STATUS   FAILED").size(), 1u);
  EXPECT_EQ(Lines_Starting(seq, "STATUS   CONVERGED").size(), 1u);
}

TEST(SequentialSeries, DamagedFileStopsTheSeriesWithItsNameReasonAndTheFilesNotRun) {
  Copy_Series();
  const std::string intact = File_Text(test_scratch::Path("cuo_t2.dat"));
  Write_File(test_scratch::Path("cuo_t2.dat"), intact.substr(0, 5000));  // cut in the middle of a line
  const auto run = Run_Console(test_scratch::Dir(), {Seq, "cuo_series", "cuo_t.dat", "1", "4", "NNNNN", "n"});
  EXPECT_NE(run.status, 0) << run.text;
  const std::vector<std::string> expected = {" => The series stops at cuo_t2.dat:",
                                             "      Reading intensity file of pattern  1  cuo_t2.dat",
                                             "      Data file cuo_t2.dat, line 63:",
                                             "      Error on Intensity file, check your instr parameter!",
                                             " => Not run (2 files):",
                                             "      cuo_t3.dat",
                                             "      cuo_t4.dat",
                                             " => Details in cuo_series.log file"};
  auto at = std::find(run.output.begin(), run.output.end(), expected[0]);
  ASSERT_NE(at, run.output.end()) << run.text;
  ASSERT_GE(std::size_t(run.output.end() - at), expected.size()) << run.text;
  EXPECT_EQ(std::vector<std::string>(at, at + long(expected.size())), expected);

  const std::vector<std::string> seq = File_Lines(test_scratch::Path("cuo_series.seq"));
  ASSERT_GE(seq.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(seq.end() - 5, seq.end()),
            (std::vector<std::string>{"NEW_REFINEMENT       cuo_t2", "STATUS   STOPPED       CYCLES     0",
                                      "REASON   Reading intensity file of pattern  1  cuo_t2.dat Data file cuo_t2.dat, "
                                      "line 63: Error on Intensity file, check your instr parameter!",
                                      "NOT_RUN  cuo_t3.dat", "NOT_RUN  cuo_t4.dat"}));
  const auto rows = Table("cuo_series_series.tsv");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].at("data_file"), "cuo_t2");
  EXPECT_EQ(rows[1].at("status"), "STOPPED");
}

TEST(SequentialSeries, SeriesNumberedFromZeroAndAnHklRequestTheJobCannotMeet) {
  Copy_Series(0);
  const auto run = Run_Console(test_scratch::Dir(), {Seq, "cuo_series", "cuo_t.dat", "0", "1", "NYNNN", "n"});
  EXPECT_EQ(run.status, 0) << run.text;
  EXPECT_NE(run.text.find("      ## Helvorin processing cuo_t0.dat "), std::string::npos) << run.text;
  EXPECT_NE(run.text.find("      ## Helvorin processing cuo_t1.dat "), std::string::npos) << run.text;
  // The example writes no reflection files (Hkl 0): the request is answered once.
  const std::string hkl = " => HKL files are not kept: the control file asks for none (Hkl = 0 on the Ipr ... Hkl line)";
  EXPECT_NE(run.text.find(hkl), std::string::npos) << run.text;
  EXPECT_EQ(run.text.find(hkl), run.text.rfind(hkl));
}

TEST(SequentialSeries, NegativeWidthHandedOnAndNoConvergenceAreNamed) {
  Copy_Series();
  std::string pcr = File_Text(test_scratch::Path("cuo_series.pcr"));
  // U V W held where the widths of the peaks below 47 deg come out negative (and are repaired):
  // the fit stays poor and does not converge in the 20 cycles.
  const std::string widths = "   0.020000  -0.010000   0.010000", codes = "      1.000      1.000      1.000";
  ASSERT_NE(pcr.find(widths), std::string::npos);
  pcr.replace(pcr.find(widths), widths.size(), "   0.020000  -0.010000   0.000500");
  pcr.replace(pcr.find(codes), codes.size(), "      0.000      0.000      0.000");
  Write_File(test_scratch::Path("cuo_series.pcr"), pcr);
  const auto run = Run_Console(test_scratch::Dir(), {Seq, "cuo_series", "cuo_t.dat", "1", "2", "NNNNN", "n"});
  EXPECT_EQ(run.status, 0) << run.text;
  const std::string negative = " ends with a negative Gaussian or Lorentzian FWHM (U, V, W, X, Y): ";
  EXPECT_NE(run.text.find("      => cuo_t1.dat" + negative + "the next job starts from it"), std::string::npos) << run.text;
  EXPECT_NE(run.text.find("      => cuo_t2.dat" + negative + "the control file keeps it"), std::string::npos) << run.text;
  EXPECT_NE(run.text.find("      NOT CONVERGED in 20 cycles\n"), std::string::npos) << run.text;
  EXPECT_NE(run.text.find(" => Not converged (marked above):     2"), std::string::npos) << run.text;
  const std::vector<std::string> seq = File_Lines(test_scratch::Path("cuo_series.seq"));
  EXPECT_EQ(Lines_Starting(seq, "STATUS   NOT_CONVERGED CYCLES    20").size(), 2u);
  const auto rows = Table("cuo_series_series.tsv");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at("status"), "NOT_CONVERGED");
  EXPECT_EQ(rows[0].at("cycles"), "20");
}

}  // namespace
