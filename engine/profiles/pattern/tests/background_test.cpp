// The background of a point and its derivatives by the coefficients of every background
// model, against an evaluation of each model written out here in double precision; the
// weights of the four schemes for one point worked by hand.
#include "engine/profiles/pattern/tests/test_support.h"
#include "engine/state/Background_Arrays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace background_test {

namespace {

using namespace cw_test;

constexpr double Pi = 3.14159265358979;

double G(int slot) { return double(Glb(slot)); }

// The models as the listing describes them, in double precision.
double Model(double x) {
  const auto& pt = Pattern(1);
  const bool neg = pt.Nba_Sign < 0;
  if (neg && pt.Nba == 4) {
    double s = G(14);
    for (int j = 1; j <= 17; ++j) s += G(14 + j) * std::cos(double(j) * x * Pi / 180.0);
    return s;
  }
  if (neg && pt.Nba == 5) {
    const double u = std::clamp(2.0 * (x - (pt.Thmax + pt.Thmin) / 2.0) / double(pt.Thmax - pt.Thmin), -1.0, 1.0);
    double s = G(14);
    for (int k = 1; k <= 23; ++k) s += G(14 + k) * std::cos(double(k) * std::acos(u));
    return s;
  }
  const double t = x / pt.Bkpos - 1.0;
  double s = 0.0;
  for (int m = 0; m <= 8; ++m) s += G(14 + m) * std::pow(t, m);
  for (int k = 1; k <= 3; ++k) s += G(22 + k) / std::pow(x, k);
  if (neg && pt.Nba == 1) {
    const double Q = 4.0 * Pi * std::sin(x / 2.0 * Pi / 180.0) / pt.Lambda1;
    for (int k = 1; k <= 6; ++k) {
      const double a = Q * G(31 + k);
      s += std::abs(a) < 1.0e-9 ? G(25 + k) : G(25 + k) * std::sin(a) / a;
    }
  }
  return s;
}

void Fill_Background() {
  for (int i = 1; i <= Pattern(1).NPTS; ++i) rd::BK(i, 1) = float(Model(rd::TXV(i, 1)));
}

// DERIV of points with no reflection against central differences of the model in every
// coefficient of `slots`.
void Check_Model(const std::string& name, const std::vector<int>& slots) {
  SCOPED_TRACE(name);
  for (std::size_t q = 0; q < slots.size(); ++q) Glb_Code(slots[q]) = int(q) + 1;
  Peak_Profiles::Current_First_Reflection = 0;
  Engine_State::Job.N_Refined_Par = int(slots.size());
  Fill_Background();
  for (int i : {1, 7, 40, 81}) {
    const double x = rd::TXV(i, 1);
    Peak_Profiles::Calc_Yi_Point(i, 1, float(x));
    EXPECT_FLOAT_EQ(rd::YC(i, 1), 0.0f);
    for (std::size_t q = 0; q < slots.size(); ++q) {
      float& c = Glb(slots[q]);
      const float c0 = c;
      const double h = std::max(1.0e-3, 1.0e-3 * std::abs(c0));
      c = float(c0 + h);
      const double up = Model(x);
      c = float(c0 - h);
      const double down = Model(x);
      c = c0;
      const double num = (up - down) / (double(float(c0 + h)) - double(float(c0 - h)));
      EXPECT_NEAR(rd::DERIV(int(q) + 1), num, 2.0e-3 * std::max(1.0, std::abs(num))) << "slot " << slots[q] << " point " << i;
    }
  }
}

std::vector<int> Slots(int first, int count) {
  std::vector<int> s;
  for (int k = first; k < first + count; ++k) s.push_back(k);
  return s;
}

class Background : public testing::Test {
 protected:
  void SetUp() override {
    New_Pattern(0, 5.0f, 85.0f, 1.0f);
    for (int k = 1; k <= 3; ++k) rd::FF(k, 1) = 0.0f;
    Pattern(1).Bkpos = 40.0f;
    for (int s = 14; s <= 40; ++s) Glb(s) = 0.5f + 0.01f * float(s);
  }
};

TEST_F(Background, EveryModelDerivativeMatchesTheModel) {
  Pattern(1).Nba = 0;
  Check_Model("polynomial", Slots(14, 12));
  Pattern(1).Nba = 3;
  Pattern(1).Nba_Sign = -1;
  Check_Model("twelve terms", Slots(14, 12));
  Pattern(1).Nba = 1;
  for (int k = 1; k <= 6; ++k) Glb(31 + k) = 0.3f + 0.1f * float(k);
  Check_Model("Debye-like terms", Slots(14, 24));
  Pattern(1).Nba = 4;
  Check_Model("cosine series", Slots(14, 18));
  Pattern(1).Nba = 5;
  Check_Model("Chebychev series", Slots(14, 24));
}

// Limits where the terms are undefined: D(k) = 0 takes sin(a)/a -> 1 and its D derivative 0,
// a zero Bkpos drops the powers of t, x = 0 the inverse powers; no NaN or infinity anywhere.
TEST_F(Background, UndefinedTermsGiveTheirLimitsNotNaN) {
  auto& pt = Pattern(1);
  pt.Nba = 1;
  pt.Nba_Sign = -1;
  for (int k = 1; k <= 6; ++k) Glb(31 + k) = 0.0f;
  pt.Bkpos = 0.0f;
  rd::TXV(1, 1) = 0.0f;
  Engine_State::Job.N_Refined_Par = 24;
  for (int q = 1; q <= 24; ++q) Glb_Code(13 + q) = q;
  Peak_Profiles::Current_First_Reflection = 0;
  Peak_Profiles::Calc_Yi_Point(1, 1, 0.0f);
  for (int q = 1; q <= 24; ++q) EXPECT_TRUE(std::isfinite(rd::DERIV(q))) << q;
  EXPECT_EQ(rd::DERIV(1), 1.0f);
  for (int q = 2; q <= 12; ++q) EXPECT_EQ(rd::DERIV(q), 0.0f) << q;
  for (int k = 1; k <= 6; ++k) {
    EXPECT_EQ(rd::DERIV(12 + k), 1.0f) << "Bc " << k;
    EXPECT_EQ(rd::DERIV(18 + k), 0.0f) << "D " << k;
  }
  for (int q = 1; q <= 24; ++q)
    for (int s = q; s <= 24; ++s) ASSERT_TRUE(std::isfinite(rd::RJAC(q, s)));
}

// Linear interpolation between refined background points: the two neighbouring heights take
// 1 - t and t, walking the points in order (the last point those of the point before it, whose
// value it takes); points fixed give nothing.
TEST_F(Background, InterpolatedPointsTakeTheirLinearWeights) {
  auto& pt = Pattern(1);
  pt.Nba = 3;
  pt.Background_Positions[0] = 5.0f;
  pt.Background_Positions[1] = 30.0f;
  pt.Background_Positions[2] = 85.0f;
  pt.Bkg_Points_Refined = true;
  for (int q = 1; q <= 3; ++q) Glb_Code(13 + q) = q;
  Engine_State::Job.N_Refined_Par = 3;
  Peak_Profiles::Current_First_Reflection = 0;
  for (int i = 1; i <= pt.NPTS; ++i) {
    const float x = rd::TXV(i, 1);
    Peak_Profiles::Calc_Yi_Point(i, 1, x);
    const float at = rd::TXV(std::min(i, pt.NPTS - 1), 1);
    const float w1 = at <= 30.0f ? (30.0f - at) / 25.0f : 0.0f;
    const float w3 = at > 30.0f ? (at - 30.0f) / 55.0f : 0.0f;
    ASSERT_NEAR(rd::DERIV(1), w1, 1.0e-5f) << x;
    ASSERT_NEAR(rd::DERIV(2), 1.0f - w1 - w3, 1.0e-5f) << x;
    ASSERT_NEAR(rd::DERIV(3), w3, 1.0e-5f) << x;
  }
  pt.Bkg_Points_Refined = false;
  Peak_Profiles::Calc_Yi_Point(3, 1, rd::TXV(3, 1));
  EXPECT_EQ(rd::DERIV(1), 0.0f);
}

// A background read from a file passes through a (BK at (1 + c) x + d) + b, interpolated
// linearly; its derivatives are those of that value.
TEST_F(Background, FileBackgroundTransformAndItsDerivatives) {
  auto& pt = Pattern(1);
  pt.Nba = 1;
  for (int i = 1; i <= pt.NPTS; ++i) rd::BK(i, 1) = 100.0f + 3.0f * float(i) + 0.05f * float(i * i);
  Glb(14) = 1.2f;
  Glb(15) = 5.0f;
  Glb(16) = 0.01f;
  Glb(17) = 0.3f;
  // Point 21 (x = 25): x' = 1.01 * 25 + 0.3 = 25.55, index r = 21.55 between BK(21) and BK(22).
  const float bk21 = 100.0f + 63.0f + 0.05f * 441.0f, bk22 = 100.0f + 66.0f + 0.05f * 484.0f;
  EXPECT_NEAR(Peak_Profiles::Background_At_Point(21, 1), 1.2f * (bk21 + (bk22 - bk21) * 0.55f) + 5.0f, 1.0e-3f);
  for (int q = 1; q <= 4; ++q) Glb_Code(13 + q) = q;
  Engine_State::Job.N_Refined_Par = 4;
  Peak_Profiles::Current_First_Reflection = 0;
  Peak_Profiles::Calc_Yi_Point(21, 1, rd::TXV(21, 1));
  for (int q = 1; q <= 4; ++q) {
    float& c = Glb(13 + q);
    const float c0 = c, h = 1.0e-3f;
    c = c0 + h;
    const float up = Peak_Profiles::Background_At_Point(21, 1);
    c = c0 - h;
    const float down = Peak_Profiles::Background_At_Point(21, 1);
    c = c0;
    EXPECT_NEAR(rd::DERIV(q), (up - down) / (2.0f * h), 2.0e-2f * std::max(1.0f, std::abs(rd::DERIV(q)))) << q;
  }
}

TEST_F(Background, AdditionalProfilesTakeTheirValues) {
  auto& pt = Pattern(1);
  pt.MORE = 2;
  pt.N_Back_Profiles = 2;
  Engine_State::Bkg_Profiles.allocate(1, rd::MaxPOINT, 1, 10, 1, 1, 0.0f);
  for (int i = 1; i <= pt.NPTS; ++i) {
    Engine_State::Bkg_Profiles(i, 1, 1) = float(i);
    Engine_State::Bkg_Profiles(i, 2, 1) = 2.0f * float(i);
  }
  Glb_Code(291) = 1;
  Glb_Code(292) = 2;
  Engine_State::Job.N_Refined_Par = 2;
  Peak_Profiles::Current_First_Reflection = 0;
  Peak_Profiles::Calc_Yi_Point(9, 1, rd::TXV(9, 1));
  EXPECT_EQ(rd::DERIV(1), 9.0f);
  EXPECT_EQ(rd::DERIV(2), 18.0f);
}

// One point with no reflection: residual r = Y - BK, DERIV(1) = 1 (the constant background
// term), so VX(1) = w' r and RJAC(1, 1) = w' with w' the weight times the pattern's share.
TEST(CwWeights, FourSchemesForOnePointByHand) {
  New_Pattern(0, 5.0f, 85.0f, 1.0f);
  auto& pt = Pattern(1);
  pt.Cnorm = 2.0f;
  Control_File::W_PAT[0] = 0.5f;
  Glb_Code(14) = 1;
  rd::WGHT(1).Coeff = {0.1f, 2.0f, 3.0f, 0.0f, 0.0f, 0.25f};
  struct Case {
    int scheme;
    float weight;  // by hand, Y = 120, BK = 20 (Yc = 20), VAR = 4, IWW = 5
  };
  const Case cases[] = {
      {0, 1.0f / 4.0f},
      {1, 1.0f / (20.0f / 5.0f * 2.0f)},
      {2, 1.0f / ((40.0f + 120.0f) * 0.2f / 3.0f * (40.0f + 120.0f) * 0.2f / 3.0f + 4.0f)},
      {3, 1.0f / (2.0f * 45.0f + 4.5f * 4.5f + 4.0f + 3.0f)},  // v = 0.25 * 120 + 0.75 * 20 = 45
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scheme);
    pt.Iwg = c.scheme;
    rd::Y(10, 1) = 120.0f;
    rd::BK(10, 1) = 20.0f;
    rd::VAR(10, 1) = 4.0f;
    rd::IWW(10, 1) = 5;
    rd::VX(1) = 0.0f;
    rd::RJAC(1, 1) = 0.0f;
    Engine_State::Job.N_Refined_Par = 1;
    Peak_Profiles::Current_First_Reflection = 0;
    Peak_Profiles::Calc_Yi_Point(10, 1, rd::TXV(10, 1));
    EXPECT_NEAR(rd::RJAC(1, 1), 0.5f * c.weight, 1.0e-6f * c.weight);
    EXPECT_NEAR(rd::VX(1), 0.5f * c.weight * 100.0f, 1.0e-4f * c.weight);
    if (c.scheme == 1) {
      EXPECT_FLOAT_EQ(rd::VAR(10, 1), 8.0f);
    }
  }
  // A calculation pattern stores YC and adds nothing to the normal equations.
  pt.Job = 2;
  rd::VX(1) = 0.0f;
  Peak_Profiles::Calc_Yi_Point(10, 1, rd::TXV(10, 1));
  EXPECT_EQ(rd::VX(1), 0.0f);
}

}  // namespace

}  // namespace background_test
