// The sequential mode of the console program on the bundled temperature series of CuO
// (examples/cuo_series.pcr with cuo_t1.dat .. cuo_t4.dat, simulated by make_cuo_series.py):
// every pattern refined to the cell and displacements of its own temperature, what a series
// leaves behind (the starting control file, the .seq records, the table of values), and how a
// pattern that refines nothing and a damaged data file in the middle of the series show.
#include "frontend/console/tests/test_support.h"
#include "platform/format.h"
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sys/stat.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace sequential_series_test {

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
  // A sound series never comes near the range watch.
  EXPECT_EQ(File_Text(test_scratch::Path("cuo_series.log")).find("physical range"), std::string::npos);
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
                                             "      Reading control file *.PCR ...",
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
                                      "REASON   Reading control file *.PCR ... Reading intensity file of pattern  1  cuo_t2.dat Data file cuo_t2.dat, "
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
  // U V W held where the widths of the peaks below 40 deg come out negative (and are repaired):
  // the fit stays poor and does not converge in the 20 cycles.  (Such a fit wanders: held at W
  // 0.0005, negative below 47 deg, the second pattern's stopped on a singular matrix at cycle 18
  // once peaks narrower than a step were drawn at 0.7 to 1 step in place of a step or a spike.)
  const std::string widths = "   0.020000  -0.010000   0.010000", codes = "      1.000      1.000      1.000";
  ASSERT_NE(pcr.find(widths), std::string::npos);
  pcr.replace(pcr.find(widths), widths.size(), "   0.020000  -0.010000   0.001000");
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


// The console line of a file: the name from column 6, the outcome from column 70.
std::string Progress(const std::string& file, const std::string& outcome) {
  std::string line = "      ## Helvorin processing " + file;
  line.resize(69, ' ');
  return line + outcome;
}

// A GSAS bank of the bundled LaB6 pattern whose counts are all one value, far above the job's
// background: nothing in it depends on the peaks.  At 2000 counts the Gaussian widths went
// below 0 at every peak and the run stopped on a singular matrix; they are now kept at or
// above 0.  The matching's steps that raise chi2 are taken back (once it diverged, the
// background running away), and from the values of the file before it no step brings it to a
// fit: the run ends without converging, and must not say it did (its shortest steps, judged
// over other peak windows than its point's, once had it "converged" with Rp 100 %).
std::string Flat_Gsas(const std::string& intact) {
  std::istringstream in(intact);
  std::string text, line;
  for (int n = 0; std::getline(in, line); ++n) {
    if (n < 2) {
      text += line + "\n";
      continue;
    }
    for (std::size_t k = 0; k < line.size(); k += 8) text += "  200000";
    text += "\n";
  }
  return text;
}

// One series with a file the cycles do not bring to convergence, one read short with the
// reader's warning and one number without its file: it runs to its end, each marked on its line
// and in the table.
TEST(SequentialSeries, UnconvergedShortAndMissingFilesAreEachMarkedAndTheSeriesRunsToItsEnd) {
  end_to_end::Copy_Example("lab6.pcr");
  const std::string intact = File_Text(std::string(EXAMPLES_DIR) + "/NIST660CBI.gsas");
  Write_File(test_scratch::Path("lab1.gsas"), intact);
  // The bank cut to 700 of its lines (the BANK line still announces 8378 points).
  std::size_t cut = 0;
  for (int n = 0; n < 700; ++n) cut = intact.find('\n', cut) + 1;
  Write_File(test_scratch::Path("lab2.gsas"), intact.substr(0, cut));
  Write_File(test_scratch::Path("lab4.gsas"), Flat_Gsas(intact));
  const auto run = Run_Console(test_scratch::Dir(), {Seq, "lab6", "lab.gsas", "1", "4", "YNNNN", "n"});
  EXPECT_NE(run.status, 0) << run.text;
  EXPECT_EQ(run.text.find("STOPPED"), std::string::npos) << run.text;
  const std::size_t short_line = run.text.find(Progress("lab2.gsas", ": Chi2 = "));
  ASSERT_NE(short_line, std::string::npos) << run.text;
  const std::string line = run.text.substr(short_line, run.text.find('\n', short_line) - short_line);
  EXPECT_NE(line.find("  DATA WARNING"), std::string::npos) << line;
  // Points in the cut bank: 699 lines of 10 counts after its BANK line.
  EXPECT_NE(run.text.find("      => Warning: the BANK line of lab2.gsas announces 8378 points, the bank holds 6980"),
            std::string::npos)
      << run.text;
  EXPECT_NE(run.text.find(Progress("lab3.gsas", ": NOT FOUND\n")), std::string::npos) << run.text;
  const std::size_t flat_line = run.text.find(Progress("lab4.gsas", ": Chi2 = "));
  ASSERT_NE(flat_line, std::string::npos) << run.text;
  // It runs out of its 60 cycles, or stops where no step lowers chi2 from values at which the
  // peaks fit none of the counts: either way not converged.
  EXPECT_NE(run.text.substr(flat_line, run.text.find('\n', flat_line) - flat_line).find("  NOT CONVERGED in "),
            std::string::npos)
      << run.text;
  for (const char* count : {" => Read with a warning (marked above):     1", " => Not converged (marked above):     1",
                            " => NOT FOUND, not run (marked above):     1", " => Number of processed files:     3",
                            " => Abnormal end...Details in lab6.log file"})
    EXPECT_NE(run.text.find(count), std::string::npos) << count << "\n" << run.text;
  EXPECT_TRUE(fs::exists(test_scratch::Path("lab2.prf")));
  EXPECT_TRUE(fs::exists(test_scratch::Path("lab4.prf")));

  const auto rows = Table("lab6_series.tsv");
  ASSERT_EQ(rows.size(), 4u);
  const std::vector<std::string> status = {rows[0].at("status"), rows[1].at("status"), rows[2].at("status"),
                                           rows[3].at("status")};
  EXPECT_NE(status[0].find("CONVERGED"), std::string::npos);
  EXPECT_EQ(status[0].find("WARNING"), std::string::npos);
  EXPECT_EQ(status[1].substr(status[1].size() - 13), "_DATA_WARNING") << status[1];
  EXPECT_EQ(status[2], "NOT_FOUND");
  EXPECT_EQ(status[3], "NOT_CONVERGED");
  EXPECT_EQ(rows[2].at("data_file"), "lab3");
  EXPECT_EQ(rows[2].at("chi2"), "");
  EXPECT_NE(rows[1].at("chi2"), "");
  // The table says which Rwp it holds: that of the counts, not the conventional one.
  EXPECT_EQ(rows[0].count("Rwp_not_bkg_corrected(%)"), 1u);
}

// A number missing at the start of a downward series: its row waits for the header, which
// only the first job can write (it names the refined parameters).
TEST(SequentialSeries, MissingFirstFileGetsItsRowUnderTheHeader) {
  Copy_Series();
  fs::remove(test_scratch::Path("cuo_t3.dat"));
  const auto run = Run_Console(test_scratch::Dir(), {Seq, "cuo_series", "cuo_t.dat", "3", "2", "NNNNN", "n", "-temp",
                                                     "cuo_t_temperatures.txt"});
  EXPECT_NE(run.status, 0) << run.text;
  EXPECT_NE(run.text.find(Progress("cuo_t3.dat", ": NOT FOUND")), std::string::npos) << run.text;
  const auto rows = Table("cuo_series_series.tsv");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at("data_file"), "cuo_t3");
  EXPECT_EQ(rows[0].at("status"), "NOT_FOUND");
  EXPECT_EQ(rows[0].at("temperature"), "");
  EXPECT_EQ(rows[0].at("Cell_A_ph1_pat1"), "");
  EXPECT_EQ(rows[1].at("data_file"), "cuo_t2");
  EXPECT_EQ(rows[1].at("status"), "CONVERGED");
  EXPECT_DOUBLE_EQ(std::stod(rows[1].at("temperature")), 100.0);
}

// Each file takes the temperature of the line that names it whole: lines of names that hold
// the data file's name inside them (a longer number, a prefix, a second extension) come first
// and are passed over; a folder before the name still names it.
TEST(SequentialSeries, TemperatureOfTheLineThatNamesTheFileWhole) {
  Copy_Series();
  Write_File(test_scratch::Path("names.txt"),
             "cuo_t10.dat  TSAMP 555.0\nxcuo_t1.dat  TSAMP 999.0\ncuo_t1.dat.bak TSAMP 888.0\n"
             "cuo_t1.dat  TSAMP 10.0\ncuo_t2.dat2 TSAMP 777.0\nold/cuo_t2.dat TSAMP 100.0\n");
  const auto run =
      Run_Console(test_scratch::Dir(), {Seq, "cuo_series", "cuo_t.dat", "1", "2", "NNNNN", "n", "-temp", "names.txt"});
  EXPECT_EQ(run.status, 0) << run.text;
  const auto rows = Table("cuo_series_series.tsv");
  ASSERT_EQ(rows.size(), 2u);
  const double temperatures[] = {10, 100};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].at("data_file"), "cuo_t" + std::to_string(i + 1));
    EXPECT_DOUBLE_EQ(std::stod(rows[i].at("temperature")), temperatures[i]);
  }
}

// A second O atom of no occupancy with its y and B refined: nothing calculated depends on them,
// the normal matrix has a zero diagonal.  A single job stops there; in a series each file fails
// and the series goes on to its end.  (Two identical atoms, whose derivatives are alike, no
// longer stop anything: their rows are damped and the run goes on.)
TEST(SequentialSeries, SingularMatrixFailsTheFileAndTheSeriesGoesOn) {
  Copy_Series();
  std::string pcr = File_Text(test_scratch::Path("cuo_series.pcr"));
  const std::string count = "   2   0   0 0.0 0.0 1.0   0   0   0   0   0        318.180";
  const std::string o = "O      O        0.00000  0.41000  0.25000  0.30000   0.50000   0   0   0    0\n"
                        "                   0.00     1.00     0.00     1.00      0.00\n";
  ASSERT_NE(pcr.find(count), std::string::npos);
  ASSERT_NE(pcr.find(o), std::string::npos);
  pcr.replace(pcr.find(count), 4, "   3");
  std::string empty = "O2" + o.substr(2);
  empty.replace(empty.find("0.30000   0.50000"), 17, "0.30000   0.00000");
  pcr.insert(pcr.find(o) + o.size(), empty);
  Write_File(test_scratch::Path("cuo_series.pcr"), pcr);
  const auto single = Run_Console(test_scratch::Dir(), {"cuo_series", "cuo_t1.dat"});
  EXPECT_NE(single.status, 0) << single.text;
  EXPECT_NE(single.text.find("Singular matrix!!, problem with"), std::string::npos) << single.text;

  const auto run = Run_Console(test_scratch::Dir(), {Seq, "cuo_series", "cuo_t.dat", "1", "3", "NNNNN", "n"});
  EXPECT_NE(run.status, 0) << run.text;
  EXPECT_EQ(run.text.find("STOPPED"), std::string::npos) << run.text;
  for (const char* file : {"cuo_t1.dat", "cuo_t2.dat", "cuo_t3.dat"})
    EXPECT_NE(run.text.find(Progress(file, ": FAILED, singular normal matrix in cycle 1, nothing refined")),
              std::string::npos)
        << file << "\n" << run.text;
  EXPECT_NE(run.text.find(" => FAILED, not refined (marked above):     3"), std::string::npos) << run.text;
  const auto rows = Table("cuo_series_series.tsv");
  ASSERT_EQ(rows.size(), 3u);
  for (const auto& r : rows) EXPECT_EQ(r.at("status"), "FAILED");
  // The control file is still the one the series started from.
  EXPECT_EQ(File_Text(test_scratch::Path("cuo_series.pcr")), pcr);
}

// The temperature file is an input like any other: one that gives no temperature stops the
// series at its first file, with the file, the line and why.
TEST(SequentialSeries, TemperatureFileThatGivesNoTemperatureIsRefused) {
  struct Case {
    std::string name, content;  // content "<dir>": a folder; "<zero>": a link to /dev/zero; "<none>": absent
    std::vector<std::string> reason;
  };
  const std::vector<Case> cases = {
      {"absent.txt", "<none>", {"      File absent.txt:", "      The temperature file does not exist"}},
      {"folder.txt", "<dir>", {"      File folder.txt:", "      The temperature file is not a regular file"}},
      {"zero.txt", "<zero>", {"      File zero.txt:", "      The temperature file is not a regular file"}},
      {"long.txt", std::string(5000000, '7'), {"      File long.txt, line 1:", "      The line is longer than "}},
      {"garbage.txt", "\x01\x02 garbage\nno temperatures here\n",
       {"      File garbage.txt:", "      The temperature file holds no line with TSAMP and a temperature"}},
      {"nan.txt", "cuo_t0.dat  TSAMP 5.0\ncuo_t1.dat  TSAMP nan\n",
       {"      File nan.txt, line 2:", "      The temperature after TSAMP is not a finite number"}},
      {"word.txt", "cuo_t1.dat  TSAMP warm\n",
       {"      File word.txt, line 1:", "      The temperature after TSAMP is not a finite number"}},
  };
  Copy_Series();
  for (const Case& c : cases) {
    const std::string path = test_scratch::Path(c.name);
    if (c.content == "<dir>")
      fs::create_directory(path);
    else if (c.content == "<zero>")
      fs::create_symlink("/dev/zero", path);
    else if (c.content != "<none>")
      Write_File(path, c.content);
    const auto run = Run_Console(test_scratch::Dir(), {Seq, "cuo_series", "cuo_t.dat", "1", "2", "NNNNN", "n", "-temp", c.name});
    EXPECT_NE(run.status, 0) << c.name << "\n" << run.text;
    auto at = std::find(run.output.begin(), run.output.end(), " => The series stops at cuo_t1.dat:");
    ASSERT_NE(at, run.output.end()) << c.name << "\n" << run.text;
    // The block of the stop: the job's stage lines, then the file and the reason.
    std::vector<std::string> block;
    for (++at; at != run.output.end() && at->rfind("      ", 0) == 0; ++at) block.push_back(*at);
    ASSERT_GE(block.size(), 2u) << c.name << "\n" << run.text;
    EXPECT_EQ(block[block.size() - 2], c.reason[0]) << c.name << "\n" << run.text;
    EXPECT_EQ(block.back().substr(0, c.reason[1].size()), c.reason[1]) << c.name << "\n" << run.text;
    EXPECT_EQ(block.front(), "      Reading control file *.PCR ...") << c.name;
  }
}

// The series' copies and its own files are outputs: never written through a link or into a
// file of another name, never over a file the series reads, and one that cannot be written
// is said and ends the series with a non-zero status.
TEST(SequentialSeries, CopiesAndTablesFollowTheOutputRule) {
  Copy_Series();
  const fs::path outside = fs::path(test_scratch::Dir()) / "outside";
  fs::create_directory(outside);
  Write_File((outside / "p.txt").string(), "not a plot file\n");
  Write_File((outside / "h.txt").string(), "not a control file\n");
  fs::create_symlink("outside/p.txt", test_scratch::Path("cuo_t1.prf"));
  fs::create_hard_link(outside / "h.txt", test_scratch::Path("cuo_series_init.pcr"));
  const auto run = Run_Console(test_scratch::Dir(), {Seq, "cuo_series", "cuo_t.dat", "1", "2", "YNNNN", "n"});
  EXPECT_EQ(run.status, 0) << run.text;
  EXPECT_EQ(File_Text((outside / "p.txt").string()), "not a plot file\n");
  EXPECT_EQ(File_Text((outside / "h.txt").string()), "not a control file\n");
  EXPECT_FALSE(fs::is_symlink(test_scratch::Path("cuo_t1.prf")));
  EXPECT_EQ(File_Text(test_scratch::Path("cuo_t1.prf")).substr(0, 20), File_Text(test_scratch::Path("cuo_t2.prf")).substr(0, 20));
  EXPECT_NE(File_Text(test_scratch::Path("cuo_series_init.pcr")), "not a control file\n");

  // Entries where no output may go: a FIFO, a link to a folder; each named, the rest written.
  struct Case {
    std::string name, kind;
  };
  const std::vector<Case> cases = {{"cuo_t1.prf", "fifo"},           {"cuo_t2.prf", "folder link"},
                                   {"cuo_series_series.tsv", "folder link"}, {"cuo_series_init.pcr", "fifo"},
                                   {"cuo_series_debug.inf", "fifo"}};
  for (const Case& c : cases) {
    Copy_Series();
    for (const char* f : {"cuo_t1.prf", "cuo_t2.prf", "cuo_series_series.tsv", "cuo_series_init.pcr", "cuo_series_debug.inf"})
      fs::remove(test_scratch::Path(f));
    if (c.kind == "fifo")
      ASSERT_EQ(::mkfifo(test_scratch::Path(c.name).c_str(), 0644), 0);
    else
      fs::create_directory_symlink("outside", test_scratch::Path(c.name));
    const auto bad = Run_Console(test_scratch::Dir(), {Seq, "cuo_series", "cuo_t.dat", "1", "2", "YNNNN", "n"});
    EXPECT_NE(bad.status, 0) << c.name << "\n" << bad.text;
    EXPECT_NE(bad.text.find("File not written: " + c.name), std::string::npos) << c.name << "\n" << bad.text;
    EXPECT_NE(bad.text.find(Progress("cuo_t2.dat", ": Chi2 = ")), std::string::npos) << c.name << "\n" << bad.text;
    EXPECT_EQ(bad.text.find("Normal end"), std::string::npos) << c.name << "\n" << bad.text;
    EXPECT_EQ(File_Text((outside / "p.txt").string()), "not a plot file\n");
  }

  // Data files that have the names of the kept plot files: the data are kept, the copies not.
  Copy_Series();
  for (int i = 1; i <= 2; ++i) {
    const std::string n = std::to_string(i);
    fs::remove(test_scratch::Path("cuo_t" + n + ".prf"));
    fs::copy_file(test_scratch::Path("cuo_t" + n + ".dat"), test_scratch::Path("cuo_t" + n + ".prf"));
  }
  const std::string data1 = File_Text(test_scratch::Path("cuo_t1.prf")), data2 = File_Text(test_scratch::Path("cuo_t2.prf"));
  const auto named = Run_Console(test_scratch::Dir(), {Seq, "cuo_series", "cuo_t.prf", "1", "2", "YNNNN", "n"});
  EXPECT_NE(named.status, 0) << named.text;
  EXPECT_EQ(File_Text(test_scratch::Path("cuo_t1.prf")), data1);
  EXPECT_EQ(File_Text(test_scratch::Path("cuo_t2.prf")), data2);
  EXPECT_NE(named.text.find(" => The file cuo_t1.prf could not be written: "), std::string::npos) << named.text;
  EXPECT_NE(named.text.find("it is an input of this run"), std::string::npos) << named.text;
}

}  // namespace

namespace {

// Ten patterns cycling 10, 100, 200, 300 K through the bundled series job: the fifth and the
// ninth (10 K) start from the values of the 300 K file before them, far from their minimum.  Their
// first steps overshoot; taken as they came, they took the run away (the scale to nothing and a
// singular matrix, or a cell edge of half its start), and four of the ten files failed.  A rising
// step is now taken back and shortened: no file fails, each ends with its cell where a sound
// refinement leaves it, and the control file holds the values of the last.
TEST(SequentialSeries, FilesStartedFarFromTheirMinimumEndInRangeAndNoneFails) {
  end_to_end::Copy_Example("cuo_series.pcr");
  for (int i = 1; i <= 10; ++i)
    end_to_end::Copy_Example("cuo_t" + std::to_string((i - 1) % 4 + 1) + ".dat", "cuo_t" + std::to_string(i) + ".dat");
  const auto run = Run_Console(test_scratch::Dir(), {Seq, "cuo_series", "cuo_t.dat", "1", "10", "NNNNN", "n"});
  EXPECT_EQ(run.status, 0) << run.text;
  EXPECT_EQ(run.text.find("FAILED"), std::string::npos) << run.text;
  EXPECT_EQ(File_Text(test_scratch::Path("cuo_series.log")).find("physical range"), std::string::npos);

  const auto rows = Table("cuo_series_series.tsv");
  ASSERT_EQ(rows.size(), 10u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_NE(rows[i].at("status"), "FAILED");
    EXPECT_NEAR(std::stod(rows[i].at("Cell_A_ph1_pat1")), 4.68, 0.05);
  }
  // Files that start near their minimum converge as in the series of four.
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 7u}) EXPECT_EQ(rows[i].at("status"), "CONVERGED") << i + 1;
  const double a = std::stod(rows[9].at("Cell_A_ph1_pat1"));
  bool cell_seen = false;
  const auto pcr = File_Lines(test_scratch::Path("cuo_series.pcr"));
  for (std::size_t i = 0; i + 1 < pcr.size(); ++i)
    if (pcr[i].rfind("!     a          b         c", 0) == 0) {
      EXPECT_NEAR(std::stod(pcr[i + 1]), a, 2e-6) << pcr[i + 1];
      cell_seen = true;
    }
  EXPECT_TRUE(cell_seen);
}

}  // namespace

namespace {

// The range watch of a series reached for certain.  The job refines the background of flat
// patterns (counts alternating between two levels) and nothing else that the data see: its
// phase is there at a scale of 1e-20, so its peaks add nothing to a count in single precision.
// What the watch looks at (the cell edge c, the zero) is coded with the background's parameter
// number, as a mistaken code would share it: nothing in the data holds it, and it moves by its
// multiplier times the background's shift.  The background is linear, so the first cycle
// takes it to the weighted mean of the counts, N / sum(1/y) with the weights 1/y, and the
// next ones only confirm it: every end value is a sum worked here.  The files 1 and 3 sit near the
// starting level of 100 counts and move the watched value a little; file 2 sits at 500 counts
// and moves it out of every physical range.
std::string Watched_Job(const std::string& zero_code, const std::string& a_code, const std::string& c_code,
                        const std::string& slope_code) {
  return "COMM Flat patterns and a phase too faint to show, its cell and zero coded by mistake\n"
         "!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut\n"
         "   0   0   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0\n"
         "!\n"
         "!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana\n"
         "   0   0   1   0   1   0   0   0   0   1   0  -3   0   0   0   0   0\n"
         "!\n"
         "! Lambda1  Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR -> Patt# 1\n"
         " 1.540560 1.540560  0.00000   20.000 12.0000  1.0000  0.0000    0.00    0.0000  0.0000\n"
         "!\n"
         "!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0\n"
         " 10  0.10  1.00  1.00  1.00  1.00    20.0000   0.050000    35.0000   0.000   0.000\n"
         "!\n"
         "!\n"
         "       " + std::string(slope_code == "0.00" ? "1" : "2") + "    !Number of refined parameters\n"
         "!\n"
         "!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE ->Patt# 1\n"
         "  0.00000  " + zero_code + "  0.00000    0.0  0.00000    0.0 0.000000    0.00   0\n"
         "!   Background coefficients/codes  for Pattern#  1  (Polynomial of 6th degree)\n"
         "     100.000       0.000       0.000       0.000       0.000       0.000\n"
         "       11.00        " + slope_code + "        0.00        0.00        0.00        0.00\n"
         "!-------------------------------------------------------------------------------\n"
         "!  Data for PHASE number:   1  ==> Current R_Bragg for Pattern#  1:     0.00\n"
         "!-------------------------------------------------------------------------------\n"
         "Tet\n"
         "!\n"
         "!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More\n"
         "   1   0   0 0.0 0.0 1.0   0   0   0   0   0        100.000   0   0   0\n"
         "!\n"
         "P 4/m m m                <--Space group symbol\n"
         "!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes\n"
         "Cu     CU       0.00000  0.00000  0.00000  0.50000   0.06250   0   0   0    0\n"
         "                   0.00     0.00     0.00     0.00      0.00\n"
         "!-------> Profile Parameters for Pattern #  1\n"
         "!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model\n"
         " 0.10000E-19   0.50000   0.00000   0.00000   0.00000   0.00000       0\n"
         "      0.00000     0.000     0.000     0.000     0.000     0.000\n"
         "!       U         V          W           X           Y        GauSiz   LorSiz Size-Model\n"
         "   0.000000   0.000000   0.010000   0.000000   0.000000   0.000000   0.000000    0\n"
         "      0.000      0.000      0.000      0.000      0.000      0.000      0.000\n"
         "!     a          b         c        alpha      beta       gamma      #Cell Info\n"
         "   3.000000   3.000000   2.000000  90.000000  90.000000  90.000000\n"
         "   " + a_code + "    0.00000  " + c_code + "    0.00000    0.00000    0.00000\n"
         "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4\n"
         "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000\n"
         "     0.00     0.00     0.00     0.00     0.00     0.00\n"
         "!  2Th1/TOF1    2Th2/TOF2  Pattern to plot\n"
         "     20.000       35.000       1\n";
}

// 301 counts from 20 to 35 deg, alternating low, high, low, ...
constexpr int Flat_Points = 301;
std::string Alternating_Pattern(int low, int high) {
  std::string text = "! counts alternating between two levels\n  20.000    0.050   35.000\n";
  for (int i = 0; i < Flat_Points; ++i)
    text += platform::Format("(I8)", i % 2 == 0 ? low : high) + (i % 10 == 9 || i == Flat_Points - 1 ? "\n" : "");
  return text;
}

// The background a flat fit with the weights 1/y reaches: N / sum(1/y).
double Weighted_Level(int low, int high) {
  const int lows = (Flat_Points + 1) / 2, highs = Flat_Points / 2;
  return Flat_Points / (lows / double(low) + highs / double(high));
}

// The multiplier a codeword of parameter 1 holds, as the single-precision word splits.
double Multiplier(const std::string& code) {
  const float word = std::stof(code);
  return double(std::fabs(word) - 10.0f) * (word < 0.0f ? -1.0 : 1.0);
}

// The number after "ended at " in a line of the watch.
double Ended_At(const std::string& line) { return std::stod(line.substr(line.find(" ended at ") + 10)); }

struct Watch_Case {
  const char* what;
  std::string zero_code, a_code, c_code, slope_code;
  const char* table_column;  // the name parameter 1 takes
  const char* first_line;    // the head of the watch's first line, up to its value
  int cycles;                // of the failed job (the zero's: small shifts from its third, whose chi2 rose, so four)
  bool table_holds_level;    // the value of parameter 1 is that of its first slot of multiplier above 0
};

// One series of the three files: the job of case c, file 2 failed by the watch.
void Check_Watch_Case(const Watch_Case& c) {
  const int levels[3][2] = {{110, 130}, {480, 520}, {120, 140}};
  const double start_level = 100.0;
  fs::remove_all(test_scratch::Dir());
  fs::create_directories(test_scratch::Dir());
  const std::string job = Watched_Job(c.zero_code, c.a_code, c.c_code, c.slope_code);
  Write_File(test_scratch::Path("flat.pcr"), job);
  for (int i = 0; i < 3; ++i)
    Write_File(test_scratch::Path("flat" + std::to_string(i + 1) + ".dat"),
               Alternating_Pattern(levels[i][0], levels[i][1]));
  const double level1 = Weighted_Level(levels[0][0], levels[0][1]), level2 = Weighted_Level(levels[1][0], levels[1][1]),
               level3 = Weighted_Level(levels[2][0], levels[2][1]);
  // The value parameter 1 drives, after a job that took the background from `from` to `to`.
  const bool zero = c.zero_code != "0.00";
  const double m = Multiplier(zero ? c.zero_code : c.c_code);
  auto value = [&](double start, double from, double to) {
    return zero ? start + m * (to - from) : 1.0 / std::sqrt(1.0 / (start * start) + m * (to - from));
  };
  const double start = zero ? 0.0 : 2.0;
  const double after1 = value(start, start_level, level1), after3 = value(after1, level1, level3);

  // A single job is the user's to look at: the same file refines to its end.
  const auto single = Run_Console(test_scratch::Dir(), {"flat", "flat2.dat"});
  EXPECT_EQ(single.status, 0) << single.text;
  EXPECT_EQ(single.text.find("physical range"), std::string::npos) << single.text;
  Write_File(test_scratch::Path("flat.pcr"), job);

  const auto run = Run_Console(test_scratch::Dir(), {Seq, "flat", "flat.dat", "1", "3", "NNNNN", "n"});
  EXPECT_EQ(run.status, 1) << run.text;
  EXPECT_NE(run.text.find(Progress("flat1.dat", ": Chi2 = ")), std::string::npos) << run.text;
  const std::string reason =
      "values out of physical range after " + std::to_string(c.cycles) + " cycles, nothing refined";
  EXPECT_NE(run.text.find(Progress("flat2.dat", ": FAILED, " + reason + "\n")), std::string::npos) << run.text;
  EXPECT_NE(run.text.find(Progress("flat3.dat", ": Chi2 = ")), std::string::npos) << run.text;
  EXPECT_NE(run.text.find(" => FAILED, not refined (marked above):     1"), std::string::npos) << run.text;
  EXPECT_NE(run.text.find(" => Abnormal end...Details in flat.log file"), std::string::npos) << run.text;

  // The log keeps the listing's lines: the value, where it started, and its parameter.
  const std::vector<std::string> log = File_Lines(test_scratch::Path("flat.log"));
  const std::vector<std::string> named = Lines_Starting(log, c.first_line);
  ASSERT_EQ(named.size(), 1u);
  const std::string& line = named[0];
  if (std::string(c.first_line).find("no cell") != std::string::npos) {
    // Held a and b and the c of file 1: the metric's C went below 0.
    EXPECT_LT(1.0 / (after1 * after1) + m * (level2 - level1), 0.0);
    EXPECT_EQ(line, c.first_line + platform::Format("(ES10.4,A,ES10.4,A,ES10.4,A)", 3.0f, ", ", 3.0f, ", ",
                                                    float(after1), " A"));
  } else {
    const double expected = value(after1, level1, level2);
    EXPECT_NEAR(Ended_At(line), expected, 1.0e-4 * std::fabs(expected)) << line;
    const std::string from = zero ? "farther from 0 than the range of the pattern (1.5000E+01)"
                                  : "from " + platform::Format("(ES10.4)", float(after1)) +
                                        " A: a refinement moves a cell edge by far less than a third";
    EXPECT_NE(line.find(from), std::string::npos) << line;
  }
  std::size_t at = 0;
  while (log[at] != named[0]) ++at;
  ASSERT_LT(at + 2, log.size());
  EXPECT_EQ(log[at + 1], std::string("==> It was driven by ") + c.table_column + " (no. 1)");
  EXPECT_EQ(log[at + 2], "==> The refinement is stopped; the control file is kept as it was");

  // Its values are kept out of the table; the next file starts from those of file 1.
  const auto rows = Table("flat_series.tsv");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].at("status"), "CONVERGED");
  EXPECT_EQ(rows[1].at("status"), "FAILED");
  EXPECT_EQ(rows[1].at(c.table_column), "");
  EXPECT_EQ(rows[1].at("chi2"), "");
  EXPECT_EQ(rows[2].at("status"), "CONVERGED");
  const double tabled1 = c.table_holds_level ? level1 : after1, tabled3 = c.table_holds_level ? level3 : after3;
  EXPECT_NEAR(std::stod(rows[0].at(c.table_column)), tabled1, 1.0e-5 * std::max(1.0, tabled1));
  EXPECT_NEAR(std::stod(rows[2].at(c.table_column)), tabled3, 1.0e-5 * std::max(1.0, tabled3));

  const std::vector<std::string> seq = File_Lines(test_scratch::Path("flat.seq"));
  std::size_t record = 0;
  while (record < seq.size() && seq[record] != "NEW_REFINEMENT       flat2") ++record;
  ASSERT_LT(record + 2, seq.size());
  EXPECT_EQ(seq[record + 1], "STATUS   FAILED        CYCLES     " + std::to_string(c.cycles));
  EXPECT_EQ(seq[record + 2], "REASON   " + reason);

  // The control file holds the values of file 3, refined from those of file 1.
  const std::vector<std::string> pcr = File_Lines(test_scratch::Path("flat.pcr"));
  bool seen = false;
  for (std::size_t i = 0; i + 1 < pcr.size(); ++i) {
    const std::string& next = pcr[i + 1];
    if (end_to_end::Starts(pcr[i], "!   Background coefficients")) {
      EXPECT_NEAR(std::stod(next), level3, 2e-3) << next;
    } else if (end_to_end::Starts(pcr[i], "!  Zero ")) {
      EXPECT_NEAR(std::stod(next), zero ? after3 : 0.0, 2e-5) << next;
    } else if (end_to_end::Starts(pcr[i], "!     a          b         c")) {
      EXPECT_NEAR(std::stod(end_to_end::Words(next)[2]), zero ? 2.0 : after3, 2e-6) << next;
      seen = true;
    }
  }
  EXPECT_TRUE(seen);
}

TEST(SequentialSeries, RangeWatchFailsTheFileWhoseValuesNoRefinementReaches) {
  const Watch_Case cases[] = {
      {"an edge shortened by more than a third", "0.00", "0.00000", "10.00100", "0.00", "Cell_C_ph1_pat1",
       "==> The cell edge c of phase 1 in pattern 1 ended at ", 2, false},
      {"a zero beyond the range of the pattern", "10.05", "0.00000", "0.00000", "0.00", "Zero_pat1",
       "==> The zero of pattern 1 ended at ", 4, false},
      {"a metric that is no cell", "0.00", "0.00000", "-10.00100", "0.00", "Cell_C_ph1_pat1",
       "==> The cell of phase 1 in pattern 1 ended as no cell (its metric is not positive definite) from a, b, c = ", 2,
       true},
      // a coded apart, with the background's slope (which the flat data hold near 0): the edge
      // that ran away is c, and so is the parameter named, not the cell's first.
      {"an edge whose own term is coded apart", "0.00", "20.00100", "10.00100", "21.00", "Cell_C_ph1_pat1",
       "==> The cell edge c of phase 1 in pattern 1 ended at ", 2, false},
  };
  for (const Watch_Case& c : cases) {
    SCOPED_TRACE(c.what);
    Check_Watch_Case(c);
  }
}

}  // namespace

}  // namespace sequential_series_test
