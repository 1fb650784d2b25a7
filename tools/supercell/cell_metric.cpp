// Basic cells drawn within ranges, the reciprocal metric of a trial cell, S = 1/d of an
// index triple, and the parent reflections of one half of reciprocal space up to Smax.
#include <algorithm>
#include <cmath>

#include "platform/random.h"
#include "tools/supercell/supercell_var.h"

namespace supercell_var {

namespace {
// Index p is 0 to 2 for the edges and 3 to 5 for the angles. With bounds 9.5 and 10.5, a random
// number of 0.25 gives 9.75.
float Draw(int p) { return CellMin[p] + (CellMax[p] - CellMin[p]) * platform::Random_Number(); }
}  // namespace

// With Ncell at 1 the input cell is kept. input_data forces that value when the trial or range
// line is missing, so unset bounds are not drawn from.
void cell_setup() {
  if (Ncell <= 1) return;
  // Every draw ranges around the input cell (the bounds never move); one number per
  // drawn parameter, in the order a, b, c, then the angles.
  switch (Isys) {
    case 2:
      Cell[0] = Draw(0);
      Cell[1] = Draw(1);
      Cell[2] = Draw(2);
      Cell[4] = Draw(4);
      Cell[3] = Cell[5] = 90.0f;
      break;
    case 3:
      Cell[0] = Draw(0);
      Cell[1] = Draw(1);
      Cell[2] = Draw(2);
      Cell[3] = Cell[4] = Cell[5] = 90.0f;
      break;
    case 4:
      // Only a and c are drawn; b is copied from a, so its own bounds play no part. The other
      // cases with tied parameters work alike.
      Cell[0] = Draw(0);
      Cell[2] = Draw(2);
      Cell[1] = Cell[0];
      Cell[3] = Cell[4] = Cell[5] = 90.0f;
      break;
    case 5:
      Cell[0] = Draw(0);
      Cell[3] = Draw(3);
      Cell[1] = Cell[2] = Cell[0];
      Cell[4] = Cell[5] = Cell[3];
      break;
    case 6:
      Cell[0] = Draw(0);
      Cell[2] = Draw(2);
      Cell[1] = Cell[0];
      Cell[3] = Cell[4] = 90.0f;
      Cell[5] = 120.0f;
      break;
    case 7:
      Cell[0] = Draw(0);
      Cell[1] = Cell[2] = Cell[0];
      Cell[3] = Cell[4] = Cell[5] = 90.0f;
      break;
    // Taken for every Isys outside 2 to 7: all six parameters vary freely.
    default:
      for (int p = 0; p < 6; ++p) Cell[p] = Draw(p);
      break;
  }
}

// Works on Trial_Cell, not Cell, and must run before qval and genh, which use the RCell, RSin and
// GCross it sets.
void recip() {
  const float rad = 0.017453292f;
  const float a = Trial_Cell[0], b = Trial_Cell[1], c = Trial_Cell[2];
  const float al = Trial_Cell[3] * rad, be = Trial_Cell[4] * rad, ga = Trial_Cell[5] * rad;
  const float ca = std::cos(al), cb = std::cos(be), cg = std::cos(ga);
  const float sa = std::sin(al), sb = std::sin(be), sg = std::sin(ga);
  const double dca = ca, dcb = cb, dcg = cg;
  // For a = 10 and angles 90, 90, 120 the root is about 0.866, so RCell[0] becomes about 0.1155
  // rather than 0.1.
  const float v = static_cast<float>(double(a) * b * c *
                                     std::sqrt(std::fabs(1.0 - dca * dca - dcb * dcb - dcg * dcg + 2.0 * dca * dcb * dcg)));
  RCell[0] = static_cast<float>(double(b) * c * sa / v);
  RCell[1] = static_cast<float>(double(c) * a * sb / v);
  RCell[2] = static_cast<float>(double(a) * b * sg / v);
  std::array<float, 3> cosr = {static_cast<float>((dcb * dcg - dca) / (double(sb) * sg)),
                               static_cast<float>((dcg * dca - dcb) / (double(sg) * sa)),
                               static_cast<float>((dca * dcb - dcg) / (double(sa) * sb))};
  for (int j = 0; j < 3; ++j) {
    // Taken before the cosine is clamped; fabs keeps the root real when the cosine is slightly
    // beyond 1.
    RSin[j] = static_cast<float>(std::sqrt(std::fabs(1.0 - double(cosr[j]) * cosr[j])));
    // Rounding can push a cosine just beyond 1.
    if (std::fabs(cosr[j]) > 1.0f) cosr[j] = std::copysign(1.0f, cosr[j]);
  }
  // The factor 2 of the mixed terms is already included here, so qval must not apply it again. The
  // order is kl, lh, hk.
  GCross[0] = static_cast<float>(2.0 * RCell[1] * RCell[2] * cosr[0]);
  GCross[1] = static_cast<float>(2.0 * RCell[2] * RCell[0] * cosr[1]);
  GCross[2] = static_cast<float>(2.0 * RCell[0] * RCell[1] * cosr[2]);
}

// For a cubic cell of edge 10 the mixed terms vanish, and 1 1 0 gives the root of 0.02, about
// 0.1414.
float qval(int h, int k, int l) {
  const double x = double(h) * RCell[0], y = double(k) * RCell[1], z = double(l) * RCell[2];
  return static_cast<float>(std::sqrt(x * x + y * y + z * z + double(GCross[0]) * (k * l) +
                                      double(GCross[1]) * (l * h) + double(GCross[2]) * (h * k)));
}

void genh(int region) {
  NRef = 0;
  auto bound = [](float s1, float s2, float r) {
    return 1 + std::max(static_cast<int>(double(Smax) * s1 / r), static_cast<int>(double(Smax) * s2 / r));
  };
  Hmax = bound(RSin[1], RSin[2], RCell[0]);
  Kmax = bound(RSin[0], RSin[2], RCell[1]);
  Lmax = bound(RSin[0], RSin[1], RCell[2]);
  // With Kmax = 4, k runs from 0 to 4 in regions 2 and 3, and from -4 to 4 otherwise.
  const int k0 = (region == 2 || region == 3) ? 0 : -Kmax;
  const int l0 = region == 3 ? 0 : -Lmax;
  for (int h = 0; h <= Hmax; ++h)
    for (int k = k0; k <= Kmax; ++k)
      for (int l = l0; l <= Lmax; ++l) {
        // Keeps one of each pair hkl and -h-k-l, which share the same S, and drops 0 0 0. For h =
        // 0, 0 -1 1 stays and 0 1 -1 goes.
        if (!(h > 0 || (h == 0 && (l > 0 || (l == 0 && k > 0))))) continue;
        // Guards the fixed tables: once Max_Ref entries are stored, generation ends in loop order,
        // not in order of S.
        if (NRef == Max_Ref) return;
        float s = qval(h, k, l);
        if (s <= Smax) {
          Scal[NRef] = s;
          Hkl[NRef] = {h, k, l};
          ++NRef;
        }
      }
}

}  // namespace supercell_var
