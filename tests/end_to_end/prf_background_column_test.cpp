// The Backg column of the .prf column layout is the background itself, whatever its kind: the
// bundled NaCl job refined with its polynomial and with three background points instead, its
// plot file written in columns. Far from every NaCl reflection (further than the profile's
// reach, Wdt = 10 half widths) the calculated profile is the background alone, so Ycal and Backg
// must agree there point by point; Ycal - Backg is never negative; the difference column alone
// is shifted below the pattern.
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace prf_background_column_test {

namespace {

using namespace end_to_end;

struct Prf_Point {
  double x, yobs, ycal, diff, backg;
};

// The point lines of a column-layout .prf file: five TAB-separated numbers after the heading.
std::vector<Prf_Point> Prf_Points(const std::vector<std::string>& prf) {
  std::vector<Prf_Point> points;
  std::size_t i = 0;
  while (i < prf.size() && prf[i].find("\tYobs\tYcal\tYobs-Ycal\tBackg") == std::string::npos) ++i;
  for (++i; i < prf.size(); ++i) {
    std::vector<std::string> fields;
    std::stringstream in(prf[i]);
    for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
    if (fields.size() < 5 || fields[1].find_first_not_of(' ') == std::string::npos) break;
    points.push_back({std::stod(fields[0]), std::stod(fields[1]), std::stod(fields[2]), std::stod(fields[3]),
                      std::stod(fields[4])});
  }
  return points;
}

// 2theta of every reflection of the face-centred NaCl cell (h k l all odd or all even) below 80 degrees.
std::vector<double> Nacl_Positions(double a, double lambda) {
  std::vector<double> t;
  for (int h = 0; h <= 8; ++h)
    for (int k = 0; k <= h; ++k)
      for (int l = 0; l <= k; ++l) {
        if (h + k + l == 0 || (h % 2 + k % 2 + l % 2) % 3 != 0) continue;
        const double s = lambda * std::sqrt(double(h * h + k * k + l * l)) / (2.0 * a);
        if (s < 1.0) t.push_back(2.0 * std::asin(s) * 180.0 / 3.14159265358979323846);
      }
  return t;
}

// The control file with its plot file in columns and, when `points` is set, three background
// points (the first refined in place of the polynomial's constant) in place of the polynomial.
std::string Nacl_Job(bool points) {
  std::ostringstream o;
  for (const auto& line : File_Lines(std::string(EXAMPLES_DIR) + "/nacl.pcr")) {
    if (line.rfind("   0   5   1   0   0", 0) == 0 && points) {
      o << "   0   5   1   3" << line.substr(16) << "\n";
    } else if (line.rfind("   0   0   1   0   1   0   0   0   0   1", 0) == 0) {
      o << "   0   0   1   0   1   0   0   0   0   3" << line.substr(40) << "\n";
    } else if (points && line.find("!Number of refined parameters") != std::string::npos) {
      o << "!2Theta/TOF/E(Kev)   Background  for Pattern#  1\n"
        << "    25.0000       60.0000       21.00\n    50.0000       60.0000        0.00\n"
        << "    75.0000       60.0000        0.00\n!\n"
        << line << "\n";
    } else if (points && line.rfind("!   Background coefficients/codes", 0) == 0) {
      continue;
    } else if (points && (line == "      60.000       0.000       0.000       0.000       0.000       0.000" ||
                          line == "       21.00        0.00        0.00        0.00        0.00        0.00")) {
      continue;
    } else {
      o << line << "\n";
    }
  }
  return o.str();
}

class PrfBackgroundColumn : public ::testing::TestWithParam<bool> {};

TEST_P(PrfBackgroundColumn, EqualsYcalAwayFromPeaks) {
  const bool points = GetParam();
  Write_File(test_scratch::Path("nacl.pcr"), Nacl_Job(points));
  Copy_Example("nacl.dat");
  Run_And_Check_Normal_End("nacl", "nacl.dat");
  if (points) {
    // The job really ran on its points: the rewritten control file keeps their block.
    bool kept = false;
    for (const auto& line : File_Lines(test_scratch::Path("nacl.pcr")))
      kept = kept || line.rfind("!2Theta/TOF/E(Kev)   Background", 0) == 0;
    ASSERT_TRUE(kept);
  }
  const auto prf = Prf_Points(File_Lines(test_scratch::Path("nacl.prf")));
  ASSERT_GT(prf.size(), 400u);
  const auto peaks = Nacl_Positions(5.6402, 1.54056);
  int far = 0;
  double top = 0.0;
  for (const auto& p : prf) top = std::max({top, p.yobs, p.ycal});
  for (const auto& p : prf) {
    // Printed to four decimals at most: a half unit of the last printed digit of 1e-3 suffices.
    EXPECT_GE(p.ycal - p.backg, -1.0e-3) << p.x;
    EXPECT_NEAR(p.diff, p.yobs - p.ycal - 0.25 * top, 2.0e-3 * top) << p.x;
    double nearest = 1.0e9;
    for (const double t : peaks) nearest = std::min(nearest, std::fabs(p.x - t));
    if (nearest < 4.0) continue;
    ++far;
    EXPECT_NEAR(p.backg, p.ycal, 1.0e-3) << "at " << p.x;
    EXPECT_GT(p.backg, 30.0) << "at " << p.x;
  }
  EXPECT_GT(far, 50);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PrfBackgroundColumn, ::testing::Values(false, true),
                         [](const auto& param_info) { return param_info.param ? std::string("Points") : std::string("Polynomial"); });

}  // namespace

}  // namespace prf_background_column_test
