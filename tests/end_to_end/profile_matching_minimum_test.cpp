// The intensities a converged profile matching ends with are those of the lowest chi2 its
// profile and background allow: read back from the reflection file it wrote (Irf 2) and all
// scaled by a common factor, the chi2 of the pattern rises on both sides of 1, and evenly, so
// that the parabola through the three middle points has its lowest point at 1.  Intensities
// that take up part of the background (shared among the reflections by their calculated
// counts alone, the far tails weigh most) sat 1.4 % too high on aminoquinoline_pm: 0.99 gave a
// lower chi2 than the file's own values, and the cycles climbed as the background followed.
#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace profile_matching_minimum_test {

namespace {

using console_test::File_Lines;
using console_test::Run_Console;
using console_test::Write_File;

struct Matching_Job {
  const char* job;   // examples/<job>.pcr, a profile matching
  const char* data;  // its data file
};

void PrintTo(const Matching_Job& e, std::ostream* os) { *os << e.job; }

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  return text;
}

// The chi2 of the first listing of a run: that of the values its files gave, before any shift.
double First_Chi2(const std::vector<std::string>& output) {
  const std::string text = "Global user-weigthed Chi2 (Bragg contrib.):";
  for (const std::string& line : output)
    if (const auto at = line.find(text); at != std::string::npos) return std::atof(line.c_str() + at + text.size());
  return -1.0;
}

class ProfileMatchingMinimum : public ::testing::TestWithParam<Matching_Job> {};

TEST_P(ProfileMatchingMinimum, ExtractedIntensitiesAreWhereChi2IsLowest) {
  const Matching_Job& e = GetParam();
  const std::string pcr = std::string(e.job) + ".pcr", hkl = std::string(e.job) + "1.hkl";
  end_to_end::Copy_Example(pcr);
  end_to_end::Copy_Example(e.data);
  // Rewritten in place, so that it reads back the intensities it extracted.
  std::vector<std::string> lines = File_Lines(test_scratch::Path(pcr));
  for (std::size_t i = 0; i + 1 < lines.size(); ++i)
    if (lines[i].rfind("!Ipr Ppl Ioc Mat Pcr", 0) == 0) lines[i + 1].replace(16, 4, "   1");
  Write_File(test_scratch::Path(pcr), Joined(lines));
  const auto first = Run_Console(test_scratch::Dir(), {e.job, e.data});
  ASSERT_EQ(first.status, 0) << first.text;
  ASSERT_NE(first.text.find("Convergence reached at this CYCLE"), std::string::npos) << e.job << " did not converge";

  // One cycle from the rewritten file: its first listing is the chi2 of the file's values.
  lines = File_Lines(test_scratch::Path(pcr));
  for (std::size_t i = 0; i + 1 < lines.size(); ++i)
    if (lines[i].rfind("!NCY", 0) == 0) {
      const std::size_t end = lines[i + 1].find(' ', lines[i + 1].find_first_not_of(' '));
      lines[i + 1].replace(0, end, std::string(end - 1, ' ') + "1");
    }
  const std::string control = Joined(lines);
  const std::vector<std::string> reflections = File_Lines(test_scratch::Path(hkl));
  ASSERT_GT(reflections.size(), 20u);

  // The reflection records: h k l (3I4), multiplicity (I5), intensity and its sigma (2F15.3), ...
  std::map<double, double> chi2;
  for (const double factor : {0.97, 0.99, 1.0, 1.01, 1.03}) {
    std::vector<std::string> scaled = reflections;
    int records = 0;
    for (std::size_t i = 2; i < scaled.size(); ++i) {
      if (scaled[i].size() < 46) continue;
      const double value = std::atof(scaled[i].substr(17, 15).c_str());
      char field[32];
      std::snprintf(field, sizeof field, "%15.3f", value * factor);
      scaled[i].replace(17, 15, field);
      ++records;
    }
    ASSERT_GT(records, 20);
    Write_File(test_scratch::Path(pcr), control);
    Write_File(test_scratch::Path(hkl), Joined(scaled));
    const auto run = Run_Console(test_scratch::Dir(), {e.job, e.data});
    ASSERT_EQ(run.status, 0) << run.text;
    chi2[factor] = First_Chi2(run.output);
    ASSERT_GT(chi2[factor], 0.0) << run.text;
  }
  const double low = chi2[0.99], mid = chi2[1.0], high = chi2[1.01];
  for (const auto& [factor, value] : chi2) {
    if (factor == 1.0) continue;
    EXPECT_GT(value, mid) << e.job << ": intensities scaled by " << factor;
  }
  // The lowest point of the parabola through 0.99, 1 and 1.01 (the printed chi2 has four
  // digits: the vertex is known to a few parts in ten thousand here).
  const double curvature = low - 2.0 * mid + high;
  ASSERT_GT(curvature, 0.0) << e.job;
  const double vertex = 1.0 + 0.01 * (low - high) / (2.0 * curvature);
  EXPECT_NEAR(vertex, 1.0, 3e-3) << e.job << ": chi2 " << low << " " << mid << " " << high;
}

// A flat background under one wavelength (aminoquinoline_pm), a polynomial one under the two
// lines of K-alpha (lab6), which carry one intensity fitted to the counts under both.
INSTANTIATE_TEST_SUITE_P(Examples, ProfileMatchingMinimum,
                         ::testing::Values(Matching_Job{"aminoquinoline_pm", "aminoquinoline_xray.dat"},
                                           Matching_Job{"lab6", "NIST660CBI.gsas"}),
                         [](const auto& param_info) { return std::string(param_info.param.job); });

}  // namespace

}  // namespace profile_matching_minimum_test
