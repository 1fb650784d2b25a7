// Instrumental widths per reflection: the analytic formulas against values worked from
// tan and cos, the table look-up with its edges, the Voigt widths of type -1, and the
// time-of-flight tables.
#include "engine/data/tests/test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace widths_test {

namespace rf = Resolution_Function;
namespace rd = Run_Dimensions;
using data_test::New_Job;

namespace {

class Widths : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto* a : {&rd::GGI, &rd::CCI, &rd::ALFI, &rd::BETI, &rd::SL_I, &rd::DL_I}) a->allocate(1, 4, 1, 2, 0.0f);
  }
  void TearDown() override {
    for (auto* a : {&rd::GGI, &rd::CCI, &rd::ALFI, &rd::BETI, &rd::SL_I, &rd::DL_I}) a->release();
  }
  // Pattern 1 of the type with a table of rows (x, sigma, gamma, S_L, D_L).
  static rf::Pattern_Resolution& Table(int res, int uni, const std::vector<std::array<float, 5>>& rows) {
    New_Job(1, res, uni);
    auto& r = rf::Resolution(1);
    r.IRF_Rows = int(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      r.IRF_X[i] = rows[i][0], r.IRF_Sigma[i] = rows[i][1], r.IRF_Gamma[i] = rows[i][2];
      r.IRF_SL[i] = rows[i][3], r.IRF_DL[i] = rows[i][4];
    }
    return r;
  }
};

TEST_F(Widths, AnalyticFormulas) {
  const double th = 20.0 * M_PI / 180.0;
  const float t1 = float(std::tan(th)), t2 = t1 * t1, c = float(std::cos(th));
  New_Job(1, 1, 0);
  auto& r = rf::Resolution(1);
  r.U_inst = {0.01f, 1.0f}, r.V_inst = {-0.02f, 1.0f}, r.W_inst = {0.03f, 1.0f};
  r.X_inst = {0.0f, 1.0f}, r.Y_inst = {0.05f, 1.0f}, r.Z_inst = {0.0f, 1.0f};
  rf::Instrumental_Widths(1, 1, 2, 40.0f, t2, t1, c);
  EXPECT_NEAR(rd::GGI(2, 1), 0.01 * std::tan(th) * std::tan(th) - 0.02 * std::tan(th) + 0.03, 1e-7);
  EXPECT_NEAR(rd::CCI(2, 1), 0.05 / std::cos(th), 1e-7);
  EXPECT_EQ(rd::SL_I(2, 1), 0.0f);  // no ASYM line

  // The second wavelength takes its own line; ASYM values go to S_L and D_L.
  r.IRF_Has_Asym = true, r.IRF_SL[0] = 0.02f, r.IRF_DL[0] = 0.03f;
  rf::Instrumental_Widths(1, 2, 3, 40.0f, t2, t1, c);
  EXPECT_FLOAT_EQ(rd::GGI(3, 1), t2 + t1 + 1.0f);
  EXPECT_FLOAT_EQ(rd::CCI(3, 1), t1 + 1.0f / c + 1.0f);
  EXPECT_EQ(rd::SL_I(3, 1), 0.02f);
  EXPECT_EQ(rd::DL_I(3, 1), 0.03f);

  // Types 2 and 3, quadratic in the position s = 3.
  Engine_State::Pattern(1).Res = 2;
  rf::Instrumental_Widths(1, 2, 1, 3.0f, 4.0f, 2.0f, 0.5f);
  EXPECT_EQ(rd::GGI(1, 1), 7.0f);   // 4 + 2 + 1
  EXPECT_EQ(rd::CCI(1, 1), 13.0f);  // 9 + 3 + 1
  Engine_State::Pattern(1).Res = 3;
  rf::Instrumental_Widths(1, 2, 1, 3.0f, 4.0f, 2.0f, 0.5f);
  EXPECT_EQ(rd::GGI(1, 1), 13.0f);
  EXPECT_EQ(rd::CCI(1, 1), 13.0f);

  // Types without formulas write nothing, not even the asymmetry.
  for (int type : {0, 5, 6, 7}) {
    Engine_State::Pattern(1).Res = type;
    rf::Instrumental_Widths(1, 1, 4, 40.0f, t2, t1, c);
    EXPECT_EQ(rd::GGI(4, 1), 0.0f);
    EXPECT_EQ(rd::CCI(4, 1), 0.0f);
    EXPECT_EQ(rd::SL_I(4, 1), 0.0f);
  }
}

// H = 1 from W alone; eta from X.
TEST_F(Widths, PseudoVoigtToVoigt) {
  struct Case {
    float eta;
    double hg, hl;
  };
  for (const Case& k : {Case{0.0f, 1.0028, 0.0017}, Case{0.5f, 0.7375, 0.4359}, Case{1.0f, -1.0, 0.9953}}) {
    New_Job(1, -1, 0);
    auto& r = rf::Resolution(1);
    r.W_inst[0] = 1.0f, r.X_inst[0] = k.eta;
    rf::Instrumental_Widths(1, 1, 1, 30.0f, 0.5f, 0.7f, 0.9f);
    if (k.hg > 0) EXPECT_NEAR(std::sqrt(rd::GGI(1, 1)), k.hg, 2e-4) << k.eta;
    else EXPECT_LT(rd::GGI(1, 1), 1e-3);
    EXPECT_NEAR(rd::CCI(1, 1), k.hl, 2e-4) << k.eta;
  }
}

TEST_F(Widths, TableLookUp) {
  Table(4, 0, {{10, 0.1f, 0.01f, 9, 9}, {20, 0.2f, 0.02f, 9, 9}, {30, 0.3f, 0.04f, 9, 9}});
  struct Case {
    float s, sigma, gamma;
  };
  for (const Case& k : {Case{25.0f, 0.25f, 0.03f}, Case{5.0f, 0.1f, 0.01f}, Case{10.0f, 0.1f, 0.01f},
                        Case{20.0f, 0.2f, 0.02f}, Case{30.0f, 0.3f, 0.04f}, Case{45.0f, 0.3f, 0.04f}}) {
    rf::Instrumental_Widths(1, 1, 1, k.s, 0.0f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(rd::GGI(1, 1), k.sigma * k.sigma) << k.s;  // the square of the width, not a mean of squares
    EXPECT_FLOAT_EQ(rd::CCI(1, 1), k.gamma) << k.s;
  }
  EXPECT_EQ(rd::SL_I(1, 1), 0.0f);  // type 4 leaves the asymmetry alone

  Table(8, 2, {{10, 0.1f, 0.01f, 0.5f, 0.6f}, {20, 0.2f, 0.02f, 0.7f, 1.0f}});
  rf::Instrumental_Widths(1, 1, 2, 12.5f, 0.0f, 0.0f, 1.0f);
  EXPECT_FLOAT_EQ(rd::GGI(2, 1), 0.125f * 0.125f);
  EXPECT_FLOAT_EQ(rd::SL_I(2, 1), 0.55f);
  EXPECT_FLOAT_EQ(rd::DL_I(2, 1), 0.7f);
}

TEST_F(Widths, TimeOfFlightTables) {
  auto& r = Table(5, 1, {{1.0f, 10.0f, 1.0f, 0, 0}, {2.0f, 20.0f, 3.0f, 0, 0}});
  r.IRF_Alpha[0] = 0.1f, r.IRF_Alpha[1] = 0.3f, r.IRF_Beta[0] = 0.01f, r.IRF_Beta[1] = 0.03f;
  r.IRF_Shift[0] = -2.0f, r.IRF_Shift[1] = 2.0f;
  r.IRF_Has_SigGam = true;
  rf::Interpolate_Resolution_Tables(1, 1, 1.5f);
  EXPECT_FLOAT_EQ(rd::GGI(1, 1), 15.0f);  // sigma squared, interpolated as it stands
  EXPECT_FLOAT_EQ(rd::CCI(1, 1), 2.0f);
  EXPECT_EQ(rd::ALFI(1, 1), 0.0f);
  EXPECT_EQ(rd::BETI(1, 1), 0.0f);
  EXPECT_EQ(rd::SL_I(1, 1), 0.0f);

  r.IRF_Has_AlfBet = r.IRF_Has_Shift = true;
  rf::Interpolate_Resolution_Tables(1, 2, 1.75f);
  EXPECT_FLOAT_EQ(rd::ALFI(2, 1), 0.25f);
  EXPECT_FLOAT_EQ(rd::BETI(2, 1), 0.025f);
  EXPECT_FLOAT_EQ(rd::SL_I(2, 1), 1.0f);
  rf::Interpolate_Resolution_Tables(1, 3, 0.5f);
  EXPECT_EQ(rd::GGI(3, 1), 10.0f);
  EXPECT_EQ(rd::SL_I(3, 1), -2.0f);
}

}  // namespace

}  // namespace widths_test
