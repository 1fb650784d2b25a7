// The bundled NaCl example: a pattern simulated by examples/make_example_data.py with the
// unpolarised factor (1 + cos^2 2theta), Poisson noise from a fixed seed, U V W = 0.10, -0.05,
// 0.06. Refined by the built console program in a scratch copy of examples/, it must end at the
// chi2 of its noise (1.07 over all points), a Bragg R-factor near 1 %, and the simulated U V W.
// A wrong polarisation (Cthm 0: no cos^2 2theta term) leaves chi2 2.5, R 11 % and a negative U.
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace nacl_example_test {

namespace {

using namespace end_to_end;

// The numbers after `head` on the first line that starts with it and on the `count` - 1 lines
// after it, first and second word of each (value and standard deviation).
std::vector<std::array<double, 2>> Block_After(const std::vector<std::string>& lines, const std::string& head, int count) {
  std::vector<std::array<double, 2>> v;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!Starts(lines[i], head)) continue;
    for (std::size_t k = 0; k < std::size_t(count) && i + k < lines.size(); ++k) {
      std::istringstream in(k == 0 ? lines[i].substr(head.size()) : lines[i + k]);
      std::array<double, 2> pair{};
      in >> pair[0] >> pair[1];
      v.push_back(pair);
    }
    break;
  }
  return v;
}

TEST(EndToEndNaclExample, EndsAtTheSimulatedProfile) {
  Copy_Example("nacl.pcr");
  Copy_Example("nacl.dat");
  Run_And_Check_Normal_End("nacl", "nacl.dat");
  const auto sum = File_Lines(test_scratch::Path("nacl.sum"));

  // All points: the first block of agreement factors.
  std::size_t at = 0;
  while (at < sum.size() && !Starts(sum[at], " => Rp:")) ++at;
  ASSERT_LT(at, sum.size());
  EXPECT_NEAR(std::stod(sum[at].substr(sum[at].find("Chi2:") + 5)), 1.07, 0.02) << sum[at];
  const auto bragg = Block_After(sum, " => Bragg R-factor:", 1);
  ASSERT_EQ(bragg.size(), 1u);
  EXPECT_LT(bragg[0][0], 2.0);

  const auto uvw = Block_After(sum, " => Halfwidth parameters :", 3);
  ASSERT_EQ(uvw.size(), 3u);
  const std::array<double, 3> simulated{0.10, -0.05, 0.06};
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_GT(uvw[k][1], 0.0) << "parameter " << k;
    EXPECT_NEAR(uvw[k][0], simulated[k], uvw[k][1]) << "parameter " << k;
  }
}

// A multiplier scales the derivative as it scales the shift: the scale refined alone on its
// codeword with multiplier 0.5 or 2 ends at the same value, deviation and chi2 as with 1
// (a derivative that took the sign of the multiplier only halved or doubled every shift
// and the listed deviation).
TEST(EndToEndNaclExample, TheScaleEndsTheSameWhateverItsMultiplier) {
  Copy_Example("nacl.dat");
  const auto control = File_Lines(std::string(EXAMPLES_DIR) + "/nacl.pcr");
  std::vector<std::array<double, 2>> scales;
  std::vector<std::string> chi2;
  for (const std::string codeword : {"11.00000", "10.50000", "12.00000"}) {
    std::vector<std::string> lines = control;
    bool replaced = false;
    for (std::size_t i = 0; i + 2 < lines.size() && !replaced; ++i)
      if (Starts(lines[i], "!  Scale ")) {
        const auto at = lines[i + 2].find("11.00000");
        ASSERT_NE(at, std::string::npos) << lines[i + 2];
        lines[i + 2].replace(at, 8, codeword);
        replaced = true;
      }
    ASSERT_TRUE(replaced);
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    Write_File(test_scratch::Path("nacl.pcr"), text);
    Run_And_Check_Normal_End("nacl", "nacl.dat");
    const auto sum = File_Lines(test_scratch::Path("nacl.sum"));
    const auto scale = Block_After(sum, " => overall scale factor :", 1);
    ASSERT_EQ(scale.size(), 1u) << codeword;
    scales.push_back(scale[0]);
    for (const auto& l : sum)
      if (Starts(l, " => Rp:")) {
        chi2.push_back(l.substr(l.find("Chi2:")));
        break;
      }
  }
  ASSERT_EQ(chi2.size(), 3u);
  for (std::size_t k = 1; k < 3; ++k) {
    EXPECT_NEAR(scales[k][0], scales[0][0], 1e-3 * scales[0][1]) << "case " << k;
    EXPECT_NEAR(scales[k][1], scales[0][1], 1e-3 * scales[0][1]) << "case " << k;
    EXPECT_EQ(chi2[k], chi2[0]) << "case " << k;
  }
}

// The peak windows of the starting widths are found again at the first convergence; the cycle
// after it is the first at the new windows, whose chi2 is another function's and not compared
// with the one before: it does not converge, and the run converges at a later cycle whose chi2
// did not rise above the one before it.
TEST(EndToEndNaclExample, WindowsFoundAgainAreFollowedByACycleThatDidNotRaiseChi2) {
  Copy_Example("nacl.pcr");
  Copy_Example("nacl.dat");
  const auto run = Run_Console(test_scratch::Dir(), {"nacl", "nacl.dat"});
  ASSERT_EQ(run.status, 0) << run.text;
  int cycle = 0, converged = 0;
  std::vector<int> found_again, first_at_new;
  std::map<int, double> chi2;  // the first printed in each cycle
  const std::string chi2_head = "Global user-weigthed Chi2 (Bragg contrib.):";
  const std::string converged_head = "Convergence reached at this CYCLE !!!!: CYCLE No.";
  for (const auto& line : run.output) {
    if (const auto at = line.find("=>>> CYCLE:"); at != std::string::npos) cycle = std::stoi(line.substr(at + 11));
    if (const auto at = line.find(chi2_head); at != std::string::npos && !chi2.count(cycle))
      chi2[cycle] = std::stod(line.substr(at + chi2_head.size()));
    if (Starts(line, " => The peaks have moved or changed width since their windows were set")) found_again.push_back(cycle);
    if (line.find("Conv. not yet reached -> first cycle at the peak windows found again") != std::string::npos)
      first_at_new.push_back(cycle);
    if (const auto at = line.find(converged_head); at != std::string::npos)
      converged = std::stoi(line.substr(at + converged_head.size()));
  }
  // Found at the convergence of cycles 3 and 5: their next cycles' shifts are small too.
  ASSERT_FALSE(found_again.empty()) << run.text;
  for (int& n : found_again) ++n;
  EXPECT_EQ(first_at_new, found_again) << run.text;
  ASSERT_GE(converged, found_again.back() + 1) << run.text;
  EXPECT_LE(chi2[converged], chi2[converged - 1]) << run.text;
}

}  // namespace

}  // namespace nacl_example_test
