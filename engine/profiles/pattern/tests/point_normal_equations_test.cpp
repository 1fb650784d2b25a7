// The point's share of the normal equations, taken column by column over the span of rows with
// a derivative, against the row-by-row form in the same single precision: the same to the bit,
// the lower triangle and the rows without a derivative untouched.
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/profiles/pattern/Point_Normal_Equations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace point_normal_equations_test {

namespace {

namespace rd = Run_Dimensions;

bool Same_Bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(PointNormalEquations, EqualsTheRowByRowFormToTheBit) {
  constexpr int P = 48;
  rd::DERIV.allocate(1, P);
  rd::VX.allocate(1, P);
  rd::RJAC.allocate(1, P, 1, P);
  struct Case {
    int npar;
    std::string zeros;  // rows (from 0) whose derivative is zero: 'z' at that place
  };
  // Block edges of the vector update (7, 8, 9, 17 rows), zero rows at the start, the end and
  // inside the span, a single row, and no derivative at all.
  const std::vector<Case> cases = {{1, ""},          {7, ""},           {8, "z"},       {9, "zz......."},
                                   {17, "..z.z..z"}, {40, "zzzzzzzzzz"}, {45, "....z" + std::string(35, '.') + "zzzzz"},
                                   {12, "zzzzzzzzzzzz"}, {30, std::string(29, 'z')}};
  unsigned seed = 12345u;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return float((seed >> 8) & 0xFFFF) / 65536.0f - 0.5f;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("npar " + std::to_string(c.npar) + " zeros '" + c.zeros + "'");
    std::vector<float> d(std::size_t(c.npar));
    for (int q = 0; q < c.npar; ++q)
      d[std::size_t(q)] = q < int(c.zeros.size()) && c.zeros[std::size_t(q)] == 'z' ? 0.0f : 1000.0f * next();
    // Two points on top of each other, from start values that are not zero.
    std::vector<float> vx(P + 1), rjac((P + 1) * (P + 1));
    for (int q = 1; q <= P; ++q) {
      rd::VX(q) = vx[std::size_t(q)] = next();
      for (int s = 1; s <= P; ++s) rd::RJAC(q, s) = rjac[std::size_t(q * (P + 1) + s)] = next();
    }
    for (int point = 0; point < 2; ++point) {
      const float w = 0.37f + float(point), r = 25.0f * next();
      for (int q = 1; q <= P; ++q) rd::DERIV(q) = q <= c.npar ? d[std::size_t(q - 1)] * (1.0f + float(point)) : 99.0f;
      Peak_Profiles::Add_Point_Normal_Equations(w, r, c.npar);
      for (int q = 1; q <= c.npar; ++q) {
        const float dq = rd::DERIV(q);
        if (dq == 0.0f) continue;
        const float g = w * dq;
        vx[std::size_t(q)] += g * r;
        for (int s = q; s <= c.npar; ++s) rjac[std::size_t(q * (P + 1) + s)] += g * rd::DERIV(s);
      }
    }
    for (int q = 1; q <= P; ++q) {
      EXPECT_TRUE(Same_Bits(rd::VX(q), vx[std::size_t(q)])) << "VX(" << q << ")";
      for (int s = 1; s <= P; ++s)
        EXPECT_TRUE(Same_Bits(rd::RJAC(q, s), rjac[std::size_t(q * (P + 1) + s)])) << "RJAC(" << q << ", " << s << ")";
    }
  }
}

// Through a block's partial sums, as the pattern pass adds them: the points' terms held a few at
// a time and flushed when the partial is read, two blocks through one partial, then RJAC and VX
// gain the total.  The result is the row-by-row sums of each block added to RJAC, to the bit.
TEST(PointNormalEquations, BlocksThroughPartialSumsEqualTheRowByRowForm) {
  constexpr int P = 40;
  rd::DERIV.allocate(1, P);
  rd::VX.allocate(1, P, 0.0f);
  rd::RJAC.allocate(1, P, 1, P, 0.0f);
  unsigned seed = 4242u;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return float((seed >> 8) & 0xFFFF) / 65536.0f - 0.5f;
  };
  Peak_Profiles::Normal_Equations_Partial partial;
  for (const int npar : {37, 9}) {  // the second size makes the partial anew
    SCOPED_TRACE("npar " + std::to_string(npar));
    Peak_Profiles::Normal_Equations_Total total;
    std::vector<double> vx_sum(std::size_t(npar), 0.0), rjac_sum(std::size_t(npar * npar), 0.0);
    for (const int points : {13, 8}) {  // a group left part-full, then one exactly full
      std::vector<float> vx(std::size_t(npar), 0.0f), rjac(std::size_t(npar * npar), 0.0f);
      Peak_Profiles::Collect_Normal_Equations(&partial, npar);
      for (int i = 0; i < points; ++i) {
        // Derivatives over a span that moves with the point, a zero inside it now and then.
        const int lo = (3 * i) % npar, hi = std::min(npar - 1, lo + 5 + (7 * i) % npar);
        for (int q = 1; q <= P; ++q) {
          const bool inside = q - 1 >= lo && q - 1 <= hi && (q + i) % 5 != 0;
          rd::DERIV(q) = inside ? 100.0f * next() : 0.0f;
        }
        const float w = 0.5f + 0.1f * float(i), r = 20.0f * next();
        Peak_Profiles::Add_Point_Normal_Equations(w, r, npar);
        for (int q = 0; q < npar; ++q) {
          if (rd::DERIV(q + 1) == 0.0f) continue;
          const float g = w * rd::DERIV(q + 1);
          vx[std::size_t(q)] += g * r;
          for (int s = q; s < npar; ++s) rjac[std::size_t(q + s * npar)] += g * rd::DERIV(s + 1);
        }
      }
      Peak_Profiles::Collect_Normal_Equations(nullptr, npar);
      Peak_Profiles::Add_Partial_Normal_Equations(partial, total);
      for (int q = 0; q < npar; ++q) {
        vx_sum[std::size_t(q)] += double(vx[std::size_t(q)]);
        for (int s = q; s < npar; ++s) rjac_sum[std::size_t(q + s * npar)] += double(rjac[std::size_t(q + s * npar)]);
      }
    }
    std::vector<float> vx_before(P + 1), rjac_before((P + 1) * (P + 1));
    for (int q = 1; q <= P; ++q) {
      vx_before[std::size_t(q)] = rd::VX(q);
      for (int s = 1; s <= P; ++s) rjac_before[std::size_t(q * (P + 1) + s)] = rd::RJAC(q, s);
    }
    Peak_Profiles::Add_Total_Normal_Equations(total);
    for (int q = 1; q <= P; ++q) {
      const float v = q <= npar ? vx_before[std::size_t(q)] + float(vx_sum[std::size_t(q - 1)]) : vx_before[std::size_t(q)];
      EXPECT_TRUE(Same_Bits(rd::VX(q), v)) << "VX(" << q << ")";
      for (int s = 1; s <= P; ++s) {
        const float before = rjac_before[std::size_t(q * (P + 1) + s)];
        const float m = q <= s && s <= npar ? before + float(rjac_sum[std::size_t(q - 1 + (s - 1) * npar)]) : before;
        EXPECT_TRUE(Same_Bits(rd::RJAC(q, s), m)) << "RJAC(" << q << ", " << s << ")";
      }
    }
  }
}

}  // namespace

}  // namespace point_normal_equations_test
