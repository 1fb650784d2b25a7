// Whether any time-reversal line can describe a magnetic structure with a propagation vector.
// A moment Fourier component with vector k repeats at the atom moved by a lattice translation L
// as S exp(-2 pi i k.L).  Two operators g1, g2 that keep k compose to a listed operator g3 plus
// such a translation L12, so the values of the line must satisfy s1 s2 = s3 exp(-2 pi i k.L12).
// With k = 0 (or without screws and glides) the phases are all 1 and some line always does; at
// the zone boundary they can be -1, and then a group may have no line at all: the screw 6_3 of
// P 63/m m c applied six times is the translation (0,0,3), whose phase for k = (0,0,1/2) is -1,
// which no sign to the sixth power gives.  The values are solved for over GF(2) (s = (-1)^x).
#include "engine/parameters/Symmetry_Constraints.h"

#include "crystal/QZTV_Propagation_Vectors.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "symmetry/QZTV_Symmetry.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Refinement_Codes {

namespace {

using QZTV_Symmetry::Mat3I;

Mat3I Product(const Mat3I& a, const Mat3I& b) {
  Mat3I c{};
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j)
      for (std::size_t m = 0; m < 3; ++m) c[i][j] += a[i][m] * b[m][j];
  return c;
}

Vec3 Apply(const Mat3I& r, const Vec3& t, const Vec3& v) {
  Vec3 y = t;
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) y[i] += float(r[i][j]) * v[j];
  return y;
}

bool Identity(const Mat3I& r) {
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j)
      if (r[i][j] != (i == j ? 1 : 0)) return false;
  return true;
}

// Twice k.L as a whole number when exp(-2 pi i k.L) is +1 or -1.
std::optional<int> Twice_Phase(const Vec3& k, const Vec3& l) {
  const double b = 2.0 * (double(k[0]) * l[0] + double(k[1]) * l[1] + double(k[2]) * l[2]);
  if (std::fabs(b - std::round(b)) > 2.0e-3) return std::nullopt;
  return int(std::lround(b));
}

std::string Phase_Text(const Vec3& k, const Vec3& l) {
  const auto twice = Twice_Phase(k, l);
  if (!twice) return "not +1 or -1";
  return (*twice % 2 != 0) ? "-1" : "+1";
}

}  // namespace

std::optional<std::vector<std::string>> Time_Reversal_Obstacle(int phase, const Vec3& k) {
  const auto& ph = Engine_State::Phase(phase);
  const std::string letter = ph.Phase_Space_Group.Lattice_Letter.empty() ? "P" : ph.Phase_Space_Group.Lattice_Letter;
  // Only a vector equivalent to its opposite gives phases of +-1 alone, for which a line of
  // signs is the whole description; along a screw axis an incommensurate vector gives phases
  // that no sign follows by nature, and the route takes such structures as they are given.
  if (!QZTV_Propagation_Vectors::K_Equal_To_Minus_K(k, letter)) return std::nullopt;
  const auto ops = Time_Reversal_Operators(phase);
  if (!ops || ops->empty()) return std::nullopt;
  const std::vector<Vec3> centrings = Phase_Centrings(phase);
  // The operators that keep k (modulo the reciprocal lattice): only their values are tied by k.
  std::vector<std::size_t> keep;
  for (std::size_t i = 0; i < ops->size(); ++i) {
    const Mat3I& r = (*ops)[i].Rotation;
    Vec3 image{};
    for (std::size_t c = 0; c < 3; ++c)
      for (std::size_t m = 0; m < 3; ++m) image[c] += k[m] * float(r[m][c]);
    if (QZTV_Propagation_Vectors::K_Equal_Modulo_Lattice(image, k, letter)) keep.push_back(i);
  }
  if (keep.size() > 64) return std::nullopt;
  auto op_text = [&](std::size_t i) {
    return std::string(QZTV_Strings::Trim(QZTV_Symmetry::Symop_To_Text((*ops)[i].Rotation, (*ops)[i].Translation)));
  };
  const std::string head =
      platform::Format("(A,I0,A,3F8.4,A)", " => Phase ", phase, ": no time-reversal line describes a magnetic structure with k = (",
                       k[0], k[1], k[2], ")");
  const std::string advice = " => give it by its magnetic group (Isy 2), or in a subgroup whose operators allow it";
  // An operator whose power that is a pure translation carries a phase its sign cannot follow:
  // s^n = exp(-2 pi i k.T) has no solution s = +-1 for n even and a phase -1, or for a phase
  // that is neither +1 nor -1.
  for (std::size_t i : keep) {
    const Route_Operator& g = (*ops)[i];
    Mat3I r = g.Rotation;
    Vec3 t = g.Translation;
    int n = 1;
    while (!Identity(r) && n <= 12) {
      t = Apply(g.Rotation, g.Translation, t);
      r = Product(g.Rotation, r);
      ++n;
    }
    if (!Identity(r) || n == 1) continue;
    const auto twice = Twice_Phase(k, t);
    if (twice && (*twice % 2 == 0 || n % 2 != 0)) continue;
    return std::vector<std::string>{
        head,
        platform::Format("(A,A,A,I0,A,A,A,A)", " => the operator ", op_text(i), " applied ", n,
                         " times is the translation ", QZTV_Strings::Vector_To_Fraction_Text(t), " of phase exp(-2 pi i k.t) ",
                         Phase_Text(k, t)) +
            ": no sign gives that",
        advice};
  }
  // The products: x_i + x_j + x_l = b (mod 2), one bit row per pair, solved by elimination.
  std::vector<std::uint64_t> rows;
  std::vector<int> rhs;
  for (std::size_t a = 0; a < keep.size(); ++a)
    for (std::size_t b = 0; b < keep.size(); ++b) {
      const Route_Operator& g1 = (*ops)[keep[a]];
      const Route_Operator& g2 = (*ops)[keep[b]];
      const Mat3I r = Product(g1.Rotation, g2.Rotation);
      const Vec3 t = Apply(g1.Rotation, g1.Translation, g2.Translation);
      std::optional<std::size_t> found;
      std::optional<Vec3> lattice;
      for (std::size_t c = 0; c < keep.size() && !found; ++c) {
        const Route_Operator& g3 = (*ops)[keep[c]];
        if (g3.Rotation != r) continue;
        lattice = Lattice_Part(Vec3{t[0] - g3.Translation[0], t[1] - g3.Translation[1], t[2] - g3.Translation[2]}, centrings);
        if (lattice) found = c;
      }
      if (!found) return std::nullopt;  // not a group as listed: nothing to tell
      const auto twice = Twice_Phase(k, *lattice);
      if (!twice)
        return std::vector<std::string>{
            head,
            " => the operators " + op_text(keep[a]) + " and " + op_text(keep[b]) + " compose with the translation " +
                QZTV_Strings::Vector_To_Fraction_Text(*lattice) + ", whose phase exp(-2 pi i k.t) is not +1 or -1",
            advice};
      rows.push_back((std::uint64_t(1) << a) ^ (std::uint64_t(1) << b) ^ (std::uint64_t(1) << *found));
      rhs.push_back(*twice % 2 != 0 ? 1 : 0);
    }
  std::size_t rank = 0;
  for (std::size_t bit = 0; bit < keep.size(); ++bit) {
    const std::uint64_t mask = std::uint64_t(1) << bit;
    std::size_t p = rank;
    while (p < rows.size() && !(rows[p] & mask)) ++p;
    if (p == rows.size()) continue;
    std::swap(rows[p], rows[rank]);
    std::swap(rhs[p], rhs[rank]);
    for (std::size_t q = 0; q < rows.size(); ++q)
      if (q != rank && (rows[q] & mask)) {
        rows[q] ^= rows[rank];
        rhs[q] ^= rhs[rank];
      }
    ++rank;
  }
  for (std::size_t q = rank; q < rows.size(); ++q)
    if (rows[q] == 0 && rhs[q] != 0)
      return std::vector<std::string>{
          head, " => the phases exp(-2 pi i k.t) of the lattice translations of its operators' products follow no choice of +1 and -1",
          advice};
  return std::nullopt;
}

}  // namespace Refinement_Codes
