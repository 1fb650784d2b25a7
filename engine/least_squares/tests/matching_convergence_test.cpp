// When a profile matching has converged, on sequences of chi2 worked by hand.
#include "engine/least_squares/Matching_Convergence.h"
#include "engine/least_squares/Reliability_Factors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace matching_convergence_test {

namespace {

using Least_Squares::Half_Printed_Digit;
using Least_Squares::Matching_Convergence;

TEST(MatchingConvergence, HalfOfThePrintedDigit) {
  struct Case {
    float chi2, half;
  };
  // G12.4 prints four significant digits; a value that rounds up to the next power of ten is
  // printed with its digits (9.9996 as 10.00).
  const std::vector<Case> cases = {{6.127f, 5e-4f}, {536.2f, 5e-2f},  {5078.0f, 0.5f}, {1.0f, 5e-4f},
                                   {0.999f, 5e-5f}, {9.9996f, 5e-3f}, {0.05f, 5e-6f},  {12345.0f, 5.0f},
                                   {0.0f, 0.0f},    {-6.127f, 5e-4f}};
  for (const Case& c : cases) EXPECT_NEAR(Half_Printed_Digit(c.chi2), c.half, 1e-3 * c.half + 1e-12) << c.chi2;
}

// chi2 from `start`, falling by `falls` in turn, `n` cycles.
std::vector<float> Falling(double start, const std::vector<double>& falls, int n, double shrink = 1.0) {
  std::vector<float> c = {float(start)};
  double fall_scale = 1.0;
  for (int i = 1; i < n; ++i, fall_scale *= shrink) c.push_back(float(start -= fall_scale * falls[std::size_t(i - 1) % falls.size()]));
  return c;
}

// `chi2` followed by `n` cycles from its last value raised by `rise`, falling by `fall` a cycle.
std::vector<float> Then(std::vector<float> chi2, double rise, double fall, int n) {
  double c = double(chi2.back()) + rise;
  for (int i = 0; i < n; ++i, c -= fall) chi2.push_back(float(c));
  return chi2;
}

TEST(MatchingConvergence, ConvergesOnlyWhereChi2StoppedMoving) {
  struct Case {
    const char* what;
    std::vector<float> chi2;
    int converges_at;  // index into chi2 of the first cycle found converged; -1: none
  };
  const std::vector<Case> cases = {
      {"the first cycles have too little to be compared with", {6.0f, 6.0f, 6.0f, 6.0f, 6.0f, 6.0f}, -1},
      {"the same chi2 seven times", {6.0f, 6.0f, 6.0f, 6.0f, 6.0f, 6.0f, 6.0f}, 6},
      {"a rise within half a digit is a standstill", {6.2f, 6.15f, 6.1f, 6.1f, 6.1002f, 6.1003f, 6.1003f}, 6},
      {"a rise beyond it is not", Falling(6.0, {-0.01}, 12), -1},
      // Below 1 the windows stand still within the half unit of the digits of 1 (0.0005), but
      // the cycle that rose by 0.0002 shows it in its own digits: the next one, which fell.
      {"not at a cycle whose printed chi2 rose", {0.8195f, 0.8193f, 0.8192f, 0.8191f, 0.8190f, 0.8190f, 0.8192f, 0.8190f}, 7},
      // Falls halving from 0.0004: over cycles 3 to 6 0.0000875 after 0.0007 before them, and
      // 0.0000875^2 / (0.0007 - 0.0000875) = 0.0000125 to come.
      {"falls that shrink fast enough", Falling(6.0, {0.0004}, 7, 0.5), 6},
      // 0.0004 a cycle, each within the half digit of 0.0005, goes on.
      {"a fall within the digit that does not shrink", Falling(6.0, {0.0004}, 40), -1},
      // Falls of 0.00055 and 0.0003 in turn, as PbSO4 near 1.88: one fall of 0.0003 after one
      // of 0.00055 would leave 0.00036 to come; over three cycles each they stand at 0.0013.
      {"falls that scatter", Falling(1.88, {0.00055, 0.0003}, 60), -1},
      // 0.0011 a cycle from 1.938, shrinking by 0.983 a cycle, a hundred cycles.
      {"a slow geometric fall", Falling(1.938, {0.0011}, 100, 0.983), -1},
      {"chi2 that falls by a digit a cycle", Falling(2.0, {0.001}, 30), -1},
      // A noise-free calculation near 0 moving by many times itself: below 1, the digits of 1,
      // and a window that moved by under a tenth of their half unit stands still.
      {"chi2 near 0", {8.3e-4f, 7.9e-4f, 7.6e-4f, 8.1e-4f, 7.8e-4f, 7.9e-4f, 7.7e-4f}, 6},
      // 0.00003 a cycle from 6: windows of 0.00009, over a tenth of the half digit, that do not
      // shrink.
      {"a small fall that does not shrink", Falling(6.0, {0.00003}, 30), -1},
      {"a fall to the rounding after a large one", {536.2f, 400.1f, 400.1f, 400.1f, 400.1f, 400.1f, 400.1f}, 6},
      // 0.002 a cycle from 51.86, as lactose with its axial widths refined, with a jump of 0.02
      // (the points under the peaks counted anew) after 20 cycles: a window across the jump nets
      // it against the falls, and was taken for a standstill at the cycle of the jump.
      {"a jump between steady falls", Then(Falling(51.86, {0.002}, 20), 0.02, 0.002, 30), -1},
      // Still from the cycle of the jump (20) on: the window of ten cycles to 27 fell by 0.004
      // after 0.02, 0.001 to come.
      {"a jump, then a standstill", Then(Falling(51.86, {0.002}, 20), 0.02, 0.0, 12), 27},
      // Falls of 0.0001 a cycle, a jump of 0.003 at 12 and no change after it: not at the jump,
      // whose printed chi2 rose, but three cycles on, the falls before it and the standstill
      // after it within the half digit (where the jump counted as a rise waited to 22).
      {"a jump after small falls", Then(Falling(6.0, {0.0001}, 12), 0.003, 0.0, 12), 15},
  };
  for (const Case& c : cases) {
    Matching_Convergence watch;
    int at = -1;
    for (std::size_t n = 0; n < c.chi2.size() && at < 0; ++n)
      if (watch.Take(c.chi2[n])) at = int(n);
    EXPECT_EQ(at, c.converges_at) << c.what;
  }
}

TEST(MatchingConvergence, WhatIsLeftToFall) {
  // 8 + 2 / 2^n: after the seventh value, 0.03125 is left to fall, and the windows of three
  // cycles (1.75, then 0.21875) give it: 0.21875^2 / (1.75 - 0.21875).
  Matching_Convergence watch;
  for (int n = 0; n < 6; ++n) {
    watch.Take(float(8.0 + 2.0 / std::pow(2.0, n)));
    EXPECT_TRUE(std::isinf(watch.remaining)) << n;
  }
  watch.Take(8.03125f);
  EXPECT_FLOAT_EQ(watch.remaining, 0.03125f);
}

// A run whose chi2 stands still has not converged while one intensity alone could still lower
// it by more than half the printed digit: a peak that fell to nothing beside stronger ones grows
// back by a factor a cycle, and the run called converged meanwhile ended 1 % above its rerun.
TEST(MatchingConvergence, NotWhileOneIntensityCouldStillLowerChi2) {
  const std::vector<float> still(8, 6.0f);
  struct Case {
    float lone_fall;
    bool converged;
  };
  for (const Case& c : std::vector<Case>{{0.0f, true}, {4e-4f, true}, {6e-4f, false}, {0.3f, false}}) {
    Matching_Convergence watch;
    bool converged = false;
    for (const float chi2 : still) converged = watch.Take(chi2, c.lone_fall);
    EXPECT_EQ(converged, c.converged) << c.lone_fall;
  }
}

// The fall of the weighted sum of squares when one intensity alone takes its least-squares
// value, on two points of weight 1 worked by hand: sum w (y - b - yc)^2 before, less the same
// with the reflection's counts Ic phi scaled to that value (not below 0).
TEST(MatchingConvergence, FallOfOneIntensityAlone) {
  struct Case {
    const char* what;
    float phi[2], net[2], yc[2];
    double Ic, fall;
  };
  const std::vector<Case> cases = {
      // Counts 1, 1 of its own under 3, 5: to 4, 4, residuals 2, 4 to -1, 1: 20 - 2.
      {"alone, too weak", {1.0f, 1.0f}, {3.0f, 5.0f}, {1.0f, 1.0f}, 1.0, 18.0},
      {"at its value", {1.0f, 1.0f}, {3.0f, 5.0f}, {4.0f, 4.0f}, 4.0, 0.0},
      // The counts want -4: held at 0, residuals -4, -6 to -3, -5: 52 - 34.
      {"held at 0", {1.0f, 1.0f}, {-3.0f, -5.0f}, {1.0f, 1.0f}, 1.0, 18.0},
      {"at 0, counts that want less", {1.0f, 1.0f}, {-3.0f, -5.0f}, {0.0f, 0.0f}, 0.0, 0.0},
      // Its own part a thousandth of counts 10, 10 of a stronger peak; the pass's factor is
      // (12 + 5) / (10 + 5), and its value lies 1.6 higher: g = 2, h = 1.25, g^2 / h.
      {"beside a stronger one", {1.0f, 0.5f}, {12.0f, 10.0f}, {10.0f, 10.0f}, 1e-3, 3.2},
  };
  for (const Case& c : cases) {
    Reliability_Factors::Weighted_Share share;
    for (int i = 0; i < 2; ++i) share.Add(c.phi[i], 1.0f, c.net[i], c.yc[i]);
    EXPECT_NEAR(share.Lone_Fall(c.Ic), c.fall, 1e-9) << c.what;
  }
  // The sums of a doublet's two lines add up.
  Reliability_Factors::Weighted_Share a, b;
  a.Add(1.0f, 1.0f, 3.0f, 1.0f);
  b.Add(1.0f, 1.0f, 5.0f, 1.0f);
  EXPECT_NEAR((a + b).Lone_Fall(1.0), 18.0, 1e-9);
}

}  // namespace

}  // namespace matching_convergence_test
