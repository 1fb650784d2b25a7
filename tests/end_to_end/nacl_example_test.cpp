// The bundled NaCl example: a pattern simulated by examples/make_example_data.py with the
// unpolarised factor (1 + cos^2 2theta), Poisson noise from a fixed seed, U V W = 0.10, -0.05,
// 0.06. Refined by the built console program in a scratch copy of examples/, it must end at the
// chi2 of its noise (1.07 over all points), a Bragg R-factor near 1 %, and the simulated U V W.
// A wrong polarisation (Cthm 0: no cos^2 2theta term) leaves chi2 2.5, R 11 % and a negative U.
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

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

}  // namespace
