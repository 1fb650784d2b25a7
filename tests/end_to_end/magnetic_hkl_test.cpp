// The magnetic reflection file of a magnetic-only phase carries the observed F^2 of the
// Rietveld partition and its RF2. The job (one moment in P 1 with a propagation vector) is
// calculated first; its calculated profile, doubled above the flat background, becomes the
// observed pattern of a second run that refines nothing. Every observed F^2 is then twice the
// calculated one and RF2 = sum|F2 - 2 F2| / sum 2 F2 = 50 %, but for the data's rounding and the
// far tails, where a point whose calculated peak intensity vanishes shares nothing.
#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/pbso4_structures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace magnetic_hkl_test {

namespace {

namespace fs = std::filesystem;
using console_test::File_Lines;
using console_test::Run_Console;
using console_test::Write_File;
using pbso4_test::Starts;
using pbso4_test::Words;

constexpr double Background = 100.0;

// The calculated profile of a column .prf file (Prf 3): the third column of the point lines.
std::vector<double> Calculated_Profile(const std::vector<std::string>& prf) {
  std::vector<double> y;
  bool points = false;
  for (const auto& line : prf) {
    if (Starts(line, " 2Theta")) {
      points = true;
      continue;
    }
    if (!points) continue;
    std::vector<std::string> columns;
    std::stringstream in(line);
    for (std::string c; std::getline(in, c, '\t');) columns.push_back(c);
    if (columns.size() < 5 || Words(columns[1]).empty()) continue;  // a reflection line
    y.push_back(std::stod(columns[2]));
  }
  return y;
}

TEST(EndToEndMagneticHkl, ObservedF2AndRF2OfAMagneticOnlyPhase) {
  const std::string here = fs::path(__FILE__).parent_path().string();
  const std::string dir = test_scratch::Dir();
  const auto job = File_Lines(here + "/testdata/magnetic_only.pcr");
  std::string text;
  for (const auto& l : job) text += l + "\n";
  Write_File(dir + "calc.pcr", text);
  const auto calc = Run_Console(dir, {"calc"});
  ASSERT_EQ(calc.status, 0) << calc.text;
  const auto profile = Calculated_Profile(File_Lines(dir + "calc.prf"));
  ASSERT_EQ(profile.size(), 2201u);  // 10 to 120 degrees by 0.05

  std::ostringstream data;
  data << "! twice the calculated magnetic intensity above the background\n  10.0 0.05 120.0\n";
  for (std::size_t i = 0; i < profile.size(); ++i)
    data << ' ' << std::to_string(Background + 2.0 * (profile[i] - Background)) << ((i + 1) % 10 == 0 ? "\n" : "");
  data << "\n";
  Write_File(dir + "twice.dat", data.str());
  const std::string job_line = "   3   5   1   0";
  const auto at = text.find("\n" + job_line);
  ASSERT_NE(at, std::string::npos);
  text.replace(at + 1, job_line.size(), "   1   5   1   0");
  Write_File(dir + "twice.pcr", text);
  const auto refined = Run_Console(dir, {"twice", "twice.dat"});
  ASSERT_EQ(refined.status, 0) << refined.text;

  const auto hkl = File_Lines(dir + "twice1.hkl");
  ASSERT_GE(hkl.size(), 7u);
  EXPECT_TRUE(Starts(hkl[0], "! Phase No.:   1 Magnetic"));
  const auto head = Words(hkl[1]);
  ASSERT_EQ(head.size(), 8u) << hkl[1];
  EXPECT_EQ(hkl[1].substr(24, 39), " RF2 = Sum{|F2obs-F2cal|}/Sum{F2obs} = ");
  const double rf2 = std::stod(head.back());
  EXPECT_NEAR(rf2, 50.0, 0.3);
  EXPECT_EQ(hkl[5], "   h   k   l   n  Mult      F2(obs)       F2(calc)      Qx     Qy      Qz     d-spacing");
  int lines = 0, inside = 0;
  double sum_obs = 0.0, sum_diff = 0.0;
  for (std::size_t i = 6; i < hkl.size(); ++i) {
    ++lines;
    const double obs = std::stod(hkl[i].substr(21, 14)), calculated = std::stod(hkl[i].substr(35, 14));
    if (hkl[i].find("Excluded from RF2") != std::string::npos) {
      EXPECT_EQ(obs, 0.0) << hkl[i];  // beyond the pattern: no observation
      continue;
    }
    ++inside;
    EXPECT_GT(calculated, 0.0) << hkl[i];
    EXPECT_NEAR(obs, 2.0 * calculated, 0.01 * calculated + 0.002) << hkl[i];
    sum_obs += obs;
    sum_diff += std::abs(obs - calculated);
  }
  EXPECT_EQ(lines, std::stoi(head[0]));
  EXPECT_GT(inside, 10);
  EXPECT_NEAR(rf2, 100.0 * sum_diff / sum_obs, 0.05);
}

}  // namespace

}  // namespace magnetic_hkl_test
