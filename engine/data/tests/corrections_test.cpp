// The Becker-Coppens extinction factor in its analytic cases and its derivatives against
// central differences; the absorption coefficients against published values.
#include "engine/data/Profile_Data_Input.h"

#include <gtest/gtest.h>

#include <cmath>

namespace corrections_test {

namespace pdi = Profile_Data_Input;

namespace {

float Y(float P, const pdi::Extinction_Terms& t, float c, float d, int type) {
  float y = 0.0f;
  pdi::Becker_Coppens_Extinction(P, t, c, d, type, y);
  return y;
}

TEST(Extinction, AnalyticCases) {
  // A = B = 0: y = (1 + 2x)^(-1/2), x = K P c h / L, h = (1 + f^2 / 2d^2)^(-1/2), f = 1.5 c / L.
  const pdi::Extinction_Terms t{2.0f, 0.5f, 0.0f, 0.0f};
  const double f = 1.5 * 0.1 / 0.5, h = 1.0 / std::sqrt(1.0 + f * f / (2.0 * 0.2 * 0.2));
  const double x = 2.0 * 3.0 * 0.1 * h / 0.5;
  float y = 0.0f, dc = 0.0f, dd = 0.0f;
  pdi::Becker_Coppens_Extinction(3.0f, t, 0.1f, 0.2f, 1, y, &dc, &dd);
  EXPECT_NEAR(y, 1.0 / std::sqrt(1.0 + 2.0 * x), 1e-6);
  // Lorentzian mosaic: h = 1 / (1 + f / 1.5d).
  const double hl = 1.0 / (1.0 + f / (1.5 * 0.2));
  EXPECT_NEAR(Y(3.0f, t, 0.1f, 0.2f, 2), 1.0 / std::sqrt(1.0 + 2.0 * 2.0 * 3.0 * 0.1 * hl / 0.5), 1e-6);

  // c = 0: y = 1, dy/dc = -K P / L, dy/dd = 0.
  for (int type : {1, 2}) {
    pdi::Becker_Coppens_Extinction(3.0f, t, 0.0f, 0.2f, type, y, &dc, &dd);
    EXPECT_EQ(y, 1.0f);
    EXPECT_FLOAT_EQ(dc, -12.0f);
    EXPECT_EQ(dd, 0.0f);
  }
  // Any other mosaic type, and values outside the formula's domain: 1 with zero derivatives.
  struct Case {
    float L, d;
    int type;
  };
  for (const Case& k : {Case{0.5f, 0.2f, 0}, Case{0.5f, 0.2f, 3}, Case{0.0f, 0.2f, 1}, Case{-1.0f, 0.2f, 2},
                        Case{0.5f, 0.0f, 1}, Case{0.5f, -0.1f, 2}}) {
    dc = dd = 7.0f;
    pdi::Becker_Coppens_Extinction(3.0f, {2.0f, k.L, 0.3f, 0.1f}, 0.1f, k.d, k.type, y, &dc, &dd);
    EXPECT_EQ(y, 1.0f) << k.type << " " << k.L << " " << k.d;
    EXPECT_EQ(dc, 0.0f);
    EXPECT_EQ(dd, 0.0f);
  }
}

TEST(Extinction, DerivativesAgainstCentralDifferences) {
  for (int type : {1, 2}) {
    for (float c : {0.05f, 0.4f}) {
      const pdi::Extinction_Terms t{1.5f, 0.8f, 0.25f, 0.6f};
      const float P = 2.0f, d = 0.3f;
      float y = 0.0f, dc = 0.0f, dd = 0.0f;
      pdi::Becker_Coppens_Extinction(P, t, c, d, type, y, &dc, &dd);
      const float e = 1e-3f;
      const double nc = (double(Y(P, t, c + e, d, type)) - Y(P, t, c - e, d, type)) / (2.0 * e);
      const double nd = (double(Y(P, t, c, d + e, type)) - Y(P, t, c, d - e, type)) / (2.0 * e);
      EXPECT_NEAR(dc, nc, 2e-3 * std::max(1.0, std::abs(nc))) << type << " " << c;
      EXPECT_NEAR(dd, nd, 2e-3 * std::max(1.0, std::abs(nd))) << type << " " << c;
      EXPECT_NE(dd, 0.0f);
    }
  }
  // Only the derivative asked for is written.
  float y = 0.0f, dd = 5.0f;
  pdi::Becker_Coppens_Extinction(2.0f, {1.5f, 0.8f, 0.25f, 0.6f}, 0.1f, 0.3f, 1, y, nullptr, &dd);
  EXPECT_NE(dd, 5.0f);
}

// Published coefficients at s = 0.5 and s = 1, to five significant digits.
TEST(Absorption, Coefficients) {
  std::array<float, 10> c{};
  pdi::Absorption_Coefficients(0.5f, c);
  const std::array<double, 10> half = {1.7041, -0.18645, 1.697653, -0.30096, 0.0053531,
                                       0.003866, 0.058197, 0.40847, 1.0943, 0.00044365};
  for (std::size_t i = 0; i < 10; ++i) EXPECT_NEAR(c[i], half[i], 5e-5 * std::abs(half[i]) + 1e-9) << "C" << i + 1;
  // The two forms of the Lobanov-Alte da Veiga correction meet at mu R = 3.
  const double x = 3.0;
  const double series = c[2] * x + c[3] * x * x + c[4] * x * x * x + c[5] * x * x * x * x;
  const double power = c[9] + (c[6] - c[9]);
  EXPECT_NEAR(std::exp(-series), power, 2e-4);
  EXPECT_NEAR(std::exp(-series), 0.05831, 1e-5);

  pdi::Absorption_Coefficients(1.0f, c);
  EXPECT_NEAR(c[0], 1.6765, 1e-4);
  EXPECT_NEAR(c[1], -0.4677, 1e-4);
  EXPECT_NEAR(c[5], -0.011838, 1e-6);

  // One set per pattern: two banks keep their own.
  pdi::Absorption_Coefficients(0.5f, pdi::Tof_Abs_Coeff(1));
  pdi::Absorption_Coefficients(1.0f, pdi::Tof_Abs_Coeff(2));
  EXPECT_NE(pdi::Tof_Abs_Coeff(1)[0], pdi::Tof_Abs_Coeff(2)[0]);
}

}  // namespace

}  // namespace corrections_test
