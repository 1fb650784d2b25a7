// The Fourier filter against a direct discrete transform in double precision: the expected
// result is half the inverse transform of the spectrum times the window.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "engine/plotfiles/Plot_Files.h"

namespace fourier_filter_test {

namespace pf = Plot_Files;

namespace {

// Half of the filtered sequence of x(0..L-1) with F_0 = 1, F_j = max(0, 1 - c j^2),
// F_{L/2} = max(0, 1 - w^2/4), by direct sums.
std::vector<double> Expected(const std::vector<double>& x, int M, double w) {
  const int L = M / 2;
  const double c = (w / M) * (w / M);
  std::vector<double> out(std::size_t(L), 0.0);
  for (int j = 0; j < L; ++j) {
    const int f = j <= L / 2 ? j : L - j;  // frequency of term j
    double F = f == 0 ? 1.0 : f == L / 2 ? std::max(0.0, 1.0 - w * w / 4.0) : std::max(0.0, 1.0 - c * f * f);
    double re = 0.0, im = 0.0;
    for (int t = 0; t < L; ++t) {
      re += x[std::size_t(t)] * std::cos(2.0 * std::numbers::pi * j * t / L);
      im -= x[std::size_t(t)] * std::sin(2.0 * std::numbers::pi * j * t / L);
    }
    re *= F;
    im *= F;
    for (int t = 0; t < L; ++t)
      out[std::size_t(t)] +=
          0.5 *
          (re * std::cos(2.0 * std::numbers::pi * j * t / L) - im * std::sin(2.0 * std::numbers::pi * j * t / L)) / L;
  }
  return out;
}

}  // namespace

TEST(FourierFilter, MatchesTheDirectTransformOfTheWindowedSpectrum) {
  struct Case {
    int points;
    float w;
  };
  for (const Case& k : {Case{60, 0.0f}, Case{60, 3.0f}, Case{100, 20.0f}}) {
    const int n = 2 * k.points;
    int M = 2;
    while (M < int(n + 2.0f * k.w)) M *= 2;
    std::vector<float> y(std::size_t(M), 0.0f);
    std::vector<double> x(std::size_t(M / 2), 0.0);
    for (int i = 0; i < k.points; ++i) {
      const double v = 5.0 + 2.0 * std::sin(0.3 * i) + 0.5 * std::cos(1.7 * i) + (i % 7 == 0 ? 1.0 : 0.0);
      y[std::size_t(i)] = float(v);
      x[std::size_t(i)] = v;
    }
    pf::Fourier_Filter_Pattern(y, n, k.w, 0, M);
    const auto e = Expected(x, M, k.w);
    for (int i = 0; i < M / 2; ++i) ASSERT_NEAR(y[std::size_t(i)], e[std::size_t(i)], 2e-4) << k.w << " " << i;
    for (int i = M / 2; i < M; ++i) ASSERT_EQ(y[std::size_t(i)], 0.0f);
  }
}

TEST(FourierFilter, ConstantPlusCosineComesBackScaledAndHalved) {
  // n = 2000, w = 10: M = 2048, L = 1024; a cosine of frequency j is scaled by 1 - c j^2,
  // from j = 205 on removed; w = 0 halves the sequence; w >= 2 removes the term L/2.
  const int n = 2000, M = 2048, L = 1024;
  const double c = (10.0 / M) * (10.0 / M);
  for (int j : {3, 100, 204, 205, 300}) {
    std::vector<float> y(std::size_t(M), 0.0f);
    for (int t = 0; t < L; ++t) y[std::size_t(t)] = float(4.0 + std::cos(2.0 * std::numbers::pi * j * t / L));
    pf::Fourier_Filter_Pattern(y, n, 10.0f, 0, M);
    const double f = std::max(0.0, 1.0 - c * j * j);
    for (int t = 0; t < L; t += 37)
      ASSERT_NEAR(2.0 * y[std::size_t(t)], 4.0 + f * std::cos(2.0 * std::numbers::pi * j * t / L), 3e-4) << j;
  }
  std::vector<float> y(std::size_t(M), 0.0f);
  for (int t = 0; t < L; ++t) y[std::size_t(t)] = float((t % 2 ? -1.0 : 1.0) + 0.25 * t / L);
  std::vector<float> w0 = y;
  pf::Fourier_Filter_Pattern(w0, n, 0.0f, 0, M);
  for (int t = 0; t < L; t += 11) ASSERT_NEAR(w0[std::size_t(t)], 0.5f * y[std::size_t(t)], 1e-4f);
  // The alternating term is frequency L/2: w = 2 removes it (as does the parabola here).
  std::vector<float> w2 = y;
  pf::Fourier_Filter_Pattern(w2, n, 2.0f, 0, M);
  EXPECT_NEAR(2.0f * (w2[100] - w2[101]), 0.0f, 0.05f);
}

TEST(FourierFilter, CapacityOfMIsEnoughAndOneLessStopsTheRun) {
  // n = 100, w = 0: M = 128.
  std::vector<float> y(128, 1.0f);
  pf::Fourier_Filter_Pattern(y, 100, 0.0f, 0, 128);
  EXPECT_EXIT(pf::Fourier_Filter_Pattern(y, 100, 0.0f, 0, 127), testing::ExitedWithCode(1), "");
}

}  // namespace fourier_filter_test
