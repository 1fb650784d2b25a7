// Relations that a site-symmetry operator imposes on the components of an anisotropic
// displacement tensor, and the product of two operators given as texts.
#include "symmetry/QZTV_Symmetry_Settings.h"

#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Math_General_Relations.h"

#include <cmath>
#include <utility>
#include <vector>

namespace QZTV_Symmetry {

namespace {

// Components in the order B11, B22, B33, B12, B13, B23 as index pairs.
constexpr std::array<std::array<int, 2>, 6> Component_Pairs{{{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}}};

// Row p holds the condition that component p of S^T B S equals component p of B.
std::array<std::array<int, 6>, 6> condition_matrix(const Mat3I& r) {
  std::array<std::array<int, 6>, 6> a{};
  for (int p = 0; p < 6; ++p) {
    const int p1 = Component_Pairs[std::size_t(p)][0];
    const int p2 = Component_Pairs[std::size_t(p)][1];
    for (int j = 0; j < 6; ++j) {
      const int k = Component_Pairs[std::size_t(j)][0];
      const int l = Component_Pairs[std::size_t(j)][1];
      int v = (k == l) ? r[k][p1] * r[k][p2] : r[k][p1] * r[l][p2] + r[l][p1] * r[k][p2];
      if (p == j) v -= 1;
      a[std::size_t(p)][std::size_t(j)] = v;
    }
  }
  return a;
}

// Whether the relations make every tensor they describe invariant: each free component in turn is
// set to 1 (the others to 0), the dependent ones follow their chains of codes, and A b must vanish.
bool relations_hold(const std::array<std::array<int, 6>, 6>& a, const std::array<int, 6>& codes,
                    const std::array<float, 6>& multipliers) {
  std::array<int, 6> root{};
  std::array<double, 6> factor{};
  for (int i = 0; i < 6; ++i) {
    int k = i;
    double f = 1.0;
    for (int step = 0; step < 7; ++step) {
      const int c = codes[std::size_t(k)];
      if (c < 1 || c > 6) return false;
      f *= multipliers[std::size_t(k)];
      if (c - 1 == k) break;
      k = c - 1;
      if (step == 6) return false;  // a loop of codes
    }
    root[std::size_t(i)] = k;
    factor[std::size_t(i)] = f;
  }
  for (int r = 0; r < 6; ++r) {
    std::array<double, 6> b{};
    for (int i = 0; i < 6; ++i)
      if (root[std::size_t(i)] == r) b[std::size_t(i)] = factor[std::size_t(i)];
    for (int p = 0; p < 6; ++p) {
      double sum = 0.0;
      for (int j = 0; j < 6; ++j) sum += a[std::size_t(p)][std::size_t(j)] * b[std::size_t(j)];
      if (std::fabs(sum) > 1.0e-4) return false;
    }
  }
  return true;
}

// The relations from the reduced row-echelon form of A: later components are expressed through
// earlier ones.  A component that depends on two free ones stays undetermined (-1).
void solve_relations(const std::array<std::array<int, 6>, 6>& a, std::array<int, 6>& codes,
                     std::array<float, 6>& multipliers) {
  std::vector<std::array<double, 6>> rows(6);
  for (std::size_t p = 0; p < 6; ++p)
    for (std::size_t j = 0; j < 6; ++j) rows[p][j] = a[p][j];
  QZTV_Math_General::Linear_Relations(rows, codes, multipliers);
}

// The tensor is referred to the reciprocal axes and follows the law R B R^T = B, which is
// S^T B S = B for S the transposed inverse of R.  For the rotations of cubic axes S is R itself;
// for those of hexagonal axes it is not, and R^T B R = B would forbid even an isotropic tensor on
// a three-fold axis.
Mat3I transposed_inverse(const Mat3I& r) {
  const int det = detail::Determinant_I(r);
  if (det != 1 && det != -1) return r;
  Mat3I s{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      s[i][j] = det * (r[i1][j1] * r[i2][j2] - r[i1][j2] * r[i2][j1]);
    }
  return s;
}

}  // namespace

void B_Factor_Symmetry_Constraints(const Mat3I& rotation, std::array<int, 6>& codes,
                                   std::array<float, 6>& multipliers) {
  Init_Err_Symmetry();
  multipliers.fill(0.0f);
  codes.fill(-1);
  const auto a = condition_matrix(transposed_inverse(rotation));
  int determined = 0;

  auto row_nonzero = [&](int p) {
    int n = 0;
    for (int j = 0; j < 6; ++j) n += a[std::size_t(p)][std::size_t(j)] != 0;
    return n;
  };

  // A component that no condition involves is free.
  for (int p = 0; p < 6; ++p)
    if (row_nonzero(p) == 0) {
      codes[std::size_t(p)] = p + 1;
      multipliers[std::size_t(p)] = 1.0f;
      ++determined;
    }
  for (int j = 0; j < 6; ++j) {
    bool zero = true;
    for (int p = 0; p < 6; ++p) zero = zero && a[std::size_t(p)][std::size_t(j)] == 0;
    if (zero && codes[std::size_t(j)] == -1) {
      codes[std::size_t(j)] = j + 1;
      multipliers[std::size_t(j)] = 1.0f;
      ++determined;
    }
  }

  // A condition on a single component fixes it at zero.
  if (determined != 6)
    for (int p = 0; p < 6; ++p) {
      if (row_nonzero(p) != 1) continue;
      for (int k = 0; k < 6; ++k)
        if (a[std::size_t(p)][std::size_t(k)] != 0 && codes[std::size_t(k)] == -1) {
          codes[std::size_t(k)] = k + 1;
          ++determined;
          break;
        }
    }

  // A condition on two components ties the second to the first.
  if (determined != 6)
    for (int p = 0; p < 6; ++p) {
      if (row_nonzero(p) != 2) continue;
      int k1 = -1, k2 = -1;
      for (int k = 0; k < 6; ++k)
        if (a[std::size_t(p)][std::size_t(k)] != 0) (k1 < 0 ? k1 : k2) = k;
      const float a1 = float(a[std::size_t(p)][std::size_t(k1)]);
      const float a2 = float(a[std::size_t(p)][std::size_t(k2)]);
      if (codes[std::size_t(k1)] == -1 && codes[std::size_t(k2)] == -1) {
        codes[std::size_t(k1)] = k1 + 1;
        multipliers[std::size_t(k1)] = 1.0f;
        codes[std::size_t(k2)] = k1 + 1;
        multipliers[std::size_t(k2)] = -a1 / a2;
      } else if (codes[std::size_t(k1)] == -1) {
        codes[std::size_t(k1)] = k2 + 1;
        multipliers[std::size_t(k1)] = -a2 / a1;
      } else {
        codes[std::size_t(k2)] = k1 + 1;
        multipliers[std::size_t(k2)] = -a1 / a2;
      }
    }

  // Relations taken pairwise miss what two conditions together force (a 4-fold axis along z
  // makes B13 and B23 zero, not opposite): such results are replaced by the full solution.
  bool complete = true;
  for (int c : codes) complete = complete && c != -1;
  if (complete && !relations_hold(a, codes, multipliers)) solve_relations(a, codes, multipliers);

  for (int c : codes)
    if (c == -1) {
      Set_Symmetry_Error("Symmetry relations in B Factors are wrong! ");
      break;
    }
}

void B_Factor_Symmetry_Constraints_Text(std::string_view text, std::array<int, 6>& codes,
                                        std::array<float, 6>& multipliers) {
  Mat3I rotation{};
  Vec3 translation{};
  Read_Symop_Text(text, 1, rotation, translation);
  B_Factor_Symmetry_Constraints(rotation, codes, multipliers);
}

std::string Symop_Text_Product(std::string_view text1, std::string_view text2, bool reduce) {
  Symmetry_Operator_Type op1, op2;
  Read_Symop_Text(text1, 1, op1.Rotation, op1.Translation);
  // Reading the second text clears the error state; a fault of the first must not get lost.
  const bool first_failed = Symmetry_Error;
  const std::string first_message = Symmetry_Error_Message;
  Read_Symop_Text(text2, 1, op2.Rotation, op2.Translation);
  if (first_failed && !Symmetry_Error) Set_Symmetry_Error(first_message);
  Symmetry_Operator_Type product = Symop_Product(op1, op2);
  if (reduce) product.Translation = QZTV_Math_General::Modulo_Lat(product.Translation);
  return Symop_To_Text(product.Rotation, product.Translation);
}

}  // namespace QZTV_Symmetry
