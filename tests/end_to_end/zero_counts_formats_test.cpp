// A point without counts weighs the same in every data format. The bundled X-ray PbSO4
// pattern, with one and with ten of its counts set to 0, is written in each layout users give
// (with a deviation of 0 where the layout carries one, the root of the counts) and refined by
// the bundled job: a zero count must drop out of the fit, so that every format gives the cell
// edge and chi2 of the untouched pattern (a zero count weighed as one count pulls the fit 8
// deviations away and doubles chi2), and the listing names each such point once.
#include "engine/data/Data_Formats.h"
#include "frontend/console/tests/test_support.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace zero_counts_formats_test {

namespace {

using console_test::File_Lines;
using console_test::Run_Console;
using console_test::Write_File;

constexpr double Thmin = 10.0, Step = 0.025;

// The counts of the bundled file: a GSAS bank of ten (count number, counts) pairs a record.
std::vector<long> Bundled_Counts() {
  std::ifstream in(std::string(EXAMPLES_DIR) + "/PBSO4.XRA");
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  std::vector<long> y;
  while (std::getline(in, line) && y.size() < 6001) {
    line.resize(80, ' ');
    for (int k = 0; k < 10 && y.size() < 6001; ++k) y.push_back(std::stol(line.substr(std::size_t(8 * k + 2), 6)));
  }
  return y;
}

std::string Printed(const char* format, double v) {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

double X(std::size_t i) { return Thmin + Step * double(i); }

struct Layout {
  const char* name;
  int ins;
  const char* extension;
  std::string (*write)(const std::vector<long>&);
};

std::string Free(const std::vector<long>& y) {
  std::string s = "10.000 0.025 160.000\n";
  for (std::size_t i = 0; i < y.size(); ++i) s += std::to_string(y[i]) + ((i + 1) % 10 == 0 ? "\n" : " ");
  return s + "\n";
}

std::string Gsas_Std(const std::vector<long>& y) {
  std::string s = "PbSO4 written again\n";
  s += "BANK 1  6001  601 CONST 1000 2.5 0 0 STD\n";
  for (std::size_t i = 0; i < y.size(); ++i) s += Printed("  %6.0f", double(y[i])) + ((i + 1) % 10 == 0 ? "\n" : "");
  return s + "\n";
}

std::string Gsas_Esd(const std::vector<long>& y) {
  std::string s = "PbSO4 written again\nBANK 1  6001 1201 CONST 1000 2.5 0 0 ESD\n";
  for (std::size_t i = 0; i < y.size(); ++i)
    s += Printed("%8.1f", double(y[i])) + Printed("%8.3f", std::sqrt(double(y[i]))) + ((i + 1) % 5 == 0 ? "\n" : "");
  return s + "\n";
}

std::string Gsas_Fxye(const std::vector<long>& y) {
  std::string s = "PbSO4 written again\nBANK 1  6001 6001 CONST 1000 2.5 0 0 FXYE\n";
  for (std::size_t i = 0; i < y.size(); ++i)
    s += Printed("%10.2f", 100.0 * X(i)) + Printed("%10.1f", double(y[i])) + Printed("%10.4f", std::sqrt(double(y[i]))) + "\n";
  return s;
}

std::string Xy_Sigma(const std::vector<long>& y) {
  std::string s = "c1\nc2\nc3\nc4\nc5\nc6\n";
  for (std::size_t i = 0; i < y.size(); ++i)
    s += Printed("%9.4f", X(i)) + Printed(" %8.1f", double(y[i])) + Printed(" %9.4f", std::sqrt(double(y[i]))) + "\n";
  return s;
}

std::string Uxd(const std::vector<long>& y) {
  std::string s = "_FILEVERSION = 1\n_START = 10.0\n_STEPSIZE = 0.025\n_COUNTS\n";
  for (std::size_t i = 0; i < y.size(); ++i) s += std::to_string(y[i]) + ((i + 1) % 8 == 0 ? "\n" : " ");
  return s + "\n";
}

std::string Csv(const std::vector<long>& y) {
  std::string s = "Title 1,PbSO4\nData angle range,10.000,160.000\nScan step size,0.025\nNo. of points,6001\n"
                  "[Scan points]\nAngle,Counts\n";
  for (std::size_t i = 0; i < y.size(); ++i) s += Printed("%.3f", X(i)) + "," + std::to_string(y[i]) + "\n";
  return s;
}

const Layout Layouts[] = {
    {"free", 0, ".dat", Free},         {"gsas_std", 12, ".gsas", Gsas_Std}, {"gsas_esd", 12, ".gsas", Gsas_Esd},
    {"gsas_fxye", 12, ".gsas", Gsas_Fxye}, {"xy_sigma", 10, ".xye", Xy_Sigma}, {"uxd", 9, ".uxd", Uxd},
    {"csv", 13, ".csv", Csv},
};

struct Result {
  double a = 0.0, sigma_a = 0.0, chi2 = -1.0;
  int zero_lines = 0;
};

// The bundled job with the format code `ins`, run on `data`.
Result Refine(const std::string& job, int ins, const std::string& data) {
  std::vector<std::string> pcr = File_Lines(std::string(EXAMPLES_DIR) + "/pbso4_xra.pcr");
  for (std::size_t i = 0; i + 1 < pcr.size(); ++i) {
    if (pcr[i].rfind("!Ipr Ppl Ioc", 0) != 0) continue;
    std::istringstream in(pcr[i + 1]);
    std::string line;
    int k = 0;
    for (std::string w; in >> w; ++k) line += Printed("%4.0f", k == 10 ? double(ins) : std::stod(w));
    pcr[i + 1] = line;
  }
  std::string text;
  for (const auto& l : pcr) text += l + "\n";
  Write_File(test_scratch::Path(job + ".pcr"), text);
  const auto run = Run_Console(test_scratch::Dir(), {job, data});
  EXPECT_EQ(run.status, 0) << run.text;
  Result r;
  const auto out = File_Lines(test_scratch::Path(job + ".out"));
  // The listing names the format by the line of its row in the table of formats.
  const Profile_Data_Input::Data_Format* format = Profile_Data_Input::Find_Data_Format(ins);
  EXPECT_NE(format, nullptr) << ins;
  if (format != nullptr) {
    const std::string listed = std::string(format->listing) + "  1";
    EXPECT_TRUE(std::any_of(out.begin(), out.end(), [&](const std::string& l) { return l.rfind(listed, 0) == 0; }))
        << listed;
  }
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i].find("=> Cell parameters:") != std::string::npos && i + 1 < out.size()) {
      std::istringstream in(out[i + 1]);
      double shift = 0.0;
      in >> r.a >> shift >> r.sigma_a;
    }
    if (out[i].find("=> Conventional Rietveld Rp,Rwp,Re and Chi2:") != std::string::npos)
      r.chi2 = std::stod(out[i].substr(out[i].rfind(' ', out[i].find_last_not_of(' ')) + 1));
    if (out[i].find(" => Zero counts at step no.") != std::string::npos) ++r.zero_lines;
  }
  return r;
}

// Cases print as their names in test listings.
void PrintTo(const Layout& layout, std::ostream* os) { *os << layout.name; }

class ZeroCounts : public ::testing::TestWithParam<Layout> {};

TEST_P(ZeroCounts, DropOutOfTheFitInEveryFormat) {
  const Layout& layout = GetParam();
  const std::vector<long> counts = Bundled_Counts();
  ASSERT_EQ(counts.size(), 6001u);
  // The untouched pattern as the bundled job reads it.
  std::filesystem::copy_file(std::string(EXAMPLES_DIR) + "/PBSO4.XRA", test_scratch::Path("reference.xra"));
  const Result reference = Refine("reference", 12, "reference.xra");
  ASSERT_GT(reference.sigma_a, 0.0);
  ASSERT_GT(reference.chi2, 0.0);
  EXPECT_EQ(reference.zero_lines, 0);

  for (const int zeros : {0, 1, 10}) {
    SCOPED_TRACE(std::to_string(zeros) + " zero counts");
    std::vector<long> y = counts;
    // Points on peaks and between them, spread over the pattern.
    for (int k = 0; k < zeros; ++k) y[std::size_t(1000 + 457 * k)] = 0;
    const std::string job = std::string(layout.name) + "_" + std::to_string(zeros);
    const std::string data = job + layout.extension;
    Write_File(test_scratch::Path(data), layout.write(y));
    const Result r = Refine(job, layout.ins, data);
    EXPECT_EQ(r.zero_lines, zeros);
    EXPECT_NEAR(r.a, reference.a, 0.1 * reference.sigma_a);
    EXPECT_NEAR(r.chi2, reference.chi2, 0.01 * reference.chi2);
    if (zeros == 0) {
      // The same counts in another layout, at a constant step or point by point: the same fit
      // to the digits the listing prints (the deviations some layouts carry are rounded roots,
      // and a point-by-point abscissa is the printed one, so the peak windows found again at
      // convergence may end the fit a cycle apart: chi2 to two units of its last digit).
      EXPECT_NEAR(r.a, reference.a, 1.5e-6);
      EXPECT_NEAR(r.chi2, reference.chi2, 2.5e-3);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ZeroCounts, ::testing::ValuesIn(Layouts),
                         [](const ::testing::TestParamInfo<Layout>& param_info) { return std::string(param_info.param.name); });

}  // namespace

}  // namespace zero_counts_formats_test
