// The point's share of the normal equations, taken column by column over the span of rows with
// a derivative, against the row-by-row form in the same single precision: the same to the bit,
// the lower triangle and the rows without a derivative untouched.
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/profiles/pattern/Point_Normal_Equations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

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

}  // namespace
