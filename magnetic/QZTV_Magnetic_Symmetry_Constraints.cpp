// Moments under the symmetry of their site: the refinement codes and values that the site's
// magnetic stabiliser allows, and the stabiliser and orbits of a point under a magnetic group.
#include "magnetic/QZTV_Magnetic_Symmetry.h"

#include "numerics/QZTV_Math_General.h"
#include "platform/format.h"

#include <algorithm>
#include <cmath>

namespace QZTV_Magnetic_Symmetry {

namespace {

// A trial moment with no special direction: its symmetrised sum shows which components the site
// allows and how they are tied.
constexpr Vec3 Trial_Moment{17.0f, 7.0f, 5.0f};

// Working record of one moment component. A component that follows another takes over its
// parameter number and holds the factor between them in multiplier. The letter "0" is more than
// print text: the final loop tests it to set the code to zero.
struct Component_Constraint {
  std::string letter;   // "a", "0", "-a", " 2a", ...
  float multiplier = 1.0f;
  int parameter = 0;
};

Vec3 times(const QZTV_Symmetry::Mat3I& m, const Vec3& v) {
  Vec3 r{};
  for (int i = 0; i < 3; ++i) r[i] = float(m[i][0]) * v[0] + float(m[i][1]) * v[1] + float(m[i][2]) * v[2];
  return r;
}

}  // namespace

// Operator numbers count from 1, and operator 1 is entered as the identity without being tested,
// so the three results start with one member and the search begins at operator 2. The translation
// stored with a member is the lattice shift that brings the image back onto the position.
void Magnetic_Site_Stabilizer(const Vec3& position, const Magnetic_Space_Group_Type& group, int& order,
                              std::vector<int>& operators, std::vector<Vec3>& translations) {
  order = 1;
  operators.assign(1, 1);
  translations.assign(1, Vec3{});
  const int n = std::min(group.General_Multiplicity, int(group.Operators.size()));
  // Shifts of one cell either way suffice only for a position already reduced to the cell, as
  // Magnetic_Moment_Constraints passes it. With x = 0.5 an operator -x gives -0.5, and i = 1
  // brings it back to 0.5. Since the shifts are the outer loops, members come out ordered by shift
  // first and by operator number second.
  for (int i = -1; i <= 1; ++i)
    for (int j = -1; j <= 1; ++j)
      for (int k = -1; k <= 1; ++k)
        for (int l = 2; l <= n; ++l) {
          const Vec3 y = QZTV_Symmetry::Apply_Symop(group.Operators[std::size_t(l - 1)], position);
          // The tolerance bounds the sum of the three differences in fractional coordinates, not
          // each one separately.
          if (std::fabs(y[0] + float(i) - position[0]) + std::fabs(y[1] + float(j) - position[1]) +
                  std::fabs(y[2] + float(k) - position[2]) <=
              0.001f) {
            ++order;
            operators.push_back(l);
            translations.push_back(Vec3{float(i), float(j), float(k)});
          }
        }
}

// The orbit is found by the moment version with a null moment, so both functions list the same
// positions in the same order; the moments are dropped.
void Magnetic_Point_Orbit(const Vec3& position, const Magnetic_Space_Group_Type& group, int& count,
                          std::vector<Vec3>& positions, std::vector<int>* operators) {
  std::vector<Vec3> moments;
  Magnetic_Moment_Orbit(position, Vec3{}, group, count, positions, moments, operators);
}

// The first entry is the position as given, while later images are reduced by Modulo_Lat. The
// first operator that reaches a position supplies its moment; later ones reaching it are skipped
// without comparing moments, so the moment should already obey the symmetry of its site.
void Magnetic_Moment_Orbit(const Vec3& position, const Vec3& moment, const Magnetic_Space_Group_Type& group,
                           int& count, std::vector<Vec3>& positions, std::vector<Vec3>& moments,
                           std::vector<int>* operators) {
  positions.assign(1, position);
  moments.assign(1, moment);
  if (operators) operators->assign(1, 1);
  const int n = std::min({group.General_Multiplicity, int(group.Operators.size()), int(group.Moment_Operators.size())});
  for (int l = 2; l <= n; ++l) {
    const Vec3 y = QZTV_Math_General::Modulo_Lat(QZTV_Symmetry::Apply_Symop(group.Operators[std::size_t(l - 1)], position));
    bool known = false;
    for (const Vec3& p : positions)
      known = known || QZTV_Symmetry::Lattice_Vector_Test(Vec3{p[0] - y[0], p[1] - y[1], p[2] - y[2]}, "P");
    if (known) continue;
    const auto& mop = group.Moment_Operators[std::size_t(l - 1)];
    Vec3 m = times(mop.Rotation, moment);
    for (float& c : m) c *= mop.Phase;
    positions.push_back(y);
    moments.push_back(m);
    if (operators) operators->push_back(l);
  }
  count = int(positions.size());
}

// Codes are read and rewritten in place. With codes 1, 1, 1 and parameter_number at 5, the
// components first get parameters 6, 7 and 8; on a site that makes all three equal, every code
// ends as 61 and the second and third moment values are set to the first.
void Magnetic_Moment_Constraints(const Vec3& position, Vec3& moment, const Magnetic_Space_Group_Type& group,
                                 int& parameter_number, Vec3& codes, std::optional<int> stabilizer_order,
                                 std::optional<std::span<const int>> stabilizer_operators,
                                 std::optional<std::span<const Vec3>> stabilizer_translations, std::optional<int> unit) {
  // Codes: sign(m) (10 n + |m|).
  std::array<float, 3> given_multiplier{};
  std::array<Component_Constraint, 3> c;
  const char* column_letters[3] = {"a", "b", "c"};
  // A code whose parameter number is no integer (1e20, NaN) is left as given, for its reader
  // to refuse.
  for (int i = 0; i < 3; ++i)
    if (!(std::fabs(codes[i]) / 10.0f < 2147483648.0f)) return;
  for (int i = 0; i < 3; ++i) {
    // Truncation towards zero leaves the sign on the remainder: -23.5 gives parameter 2 and
    // multiplier -3.5.
    given_multiplier[i] = codes[i] - 10.0f * std::trunc(codes[i] / 10.0f);
    // The range test above keeps this quotient below 2^31, so the conversion to int is defined.
    int n = int(std::trunc(std::fabs(codes[i]) / 10.0f));
    if (n < 1 && std::fabs(given_multiplier[i]) > 0.01f) n = ++parameter_number;
    c[i].parameter = n;
    c[i].letter = column_letters[i];
  }
  // With nothing to refine the moment is left as given, even where the site would forbid it.
  if (std::fabs(codes[0]) + std::fabs(codes[1]) + std::fabs(codes[2]) < 0.01f) return;

  const Vec3 x = QZTV_Math_General::Modulo_Lat(position);
  std::vector<int> members;
  // A supplied stabiliser is used only when all three parts are present; otherwise it is computed
  // from the reduced position.
  if (stabilizer_order && stabilizer_operators && stabilizer_translations) {
    // Only members that name an operator of the group count.
    const int order = std::min(*stabilizer_order, int(stabilizer_operators->size()));
    for (int k = 0; k < order; ++k) {
      const int l = (*stabilizer_operators)[std::size_t(k)];
      // A bad number becomes 0 instead of being dropped, so the first place remains that of the
      // identity, which the sum below skips.
      members.push_back(l >= 1 && l <= int(group.Moment_Operators.size()) ? l : 0);
    }
  } else {
    int order = 0;
    std::vector<Vec3> translations;
    Magnetic_Site_Stabilizer(x, group, order, members, translations);
  }

  // Starting from the trial moment itself counts the identity. Adding the images under the other
  // members gives a vector that the whole stabiliser leaves unchanged. A twofold axis along z
  // gives (0, 0, 10): two components vanish and the third is free. A swap of x and y gives (24,
  // 24, 10): the second follows the first.
  Vec3 S = Trial_Moment;
  if (unit) platform::Write(*unit, "(A,I3)", " => Magnetic stabilizer without identity, order:", int(members.size()));
  for (std::size_t k = 1; k < members.size(); ++k) {
    const int l = members[k];
    if (l == 0) continue;
    const std::size_t o = std::size_t(l - 1);
    const Vec3 v = times(group.Moment_Operators[o].Rotation, Trial_Moment);
    for (int i = 0; i < 3; ++i) S[i] += v[i];
    if (unit) {
      const std::string op_text = o < group.Operator_Texts.size() ? group.Operator_Texts[o] : std::string();
      const std::string mom_text = o < group.Moment_Operator_Texts.size() ? group.Moment_Operator_Texts[o] : std::string();
      platform::Write(*unit, "(A,I2,A,A,A,A,3F10.4)", "     Operator ", l, ": ", op_text, "  ", mom_text, v);
    }
  }

  // Rounding to thousandths lets the cases below compare exact integers.
  const int X = int(std::lround(1000.0f * S[0]));
  const int Y = int(std::lround(1000.0f * S[1]));
  const int Z = int(std::lround(1000.0f * S[2]));
  auto zero = [&](int i) {
    c[i].parameter = 0;
    c[i].multiplier = 0.0f;
    c[i].letter = "0";
    moment[i] = 0.0f;
  };
  // Component i follows component j with the multiplier.
  auto follow = [&](int i, int j, float multiplier, const std::string& letter) {
    // The value is taken from component j as it stands now, so ties made earlier are carried along
    // and the order of calls matters.
    c[i].parameter = c[j].parameter;
    c[i].multiplier = multiplier;
    moment[i] = multiplier * moment[j];
    c[i].letter = letter;
  };
  // The component with the larger sum follows the smaller one, and only when their ratio is close
  // to a whole number. The operator x,x-y,z gives sums 34, 17 and 10: r = 2, so the first
  // component becomes twice the second, while 3.4 and 1.7 tie nothing to the third.
  auto ratio_rule = [&](int i, int j, int P, int Q) {
    const float r = float(P) / float(Q);
    if (std::fabs(r) < 1.0f) {
      const int k = Q / P;
      if (std::fabs(1.0f / r - float(k)) < 0.01f)
        follow(j, i, 1.0f / r, platform::Format("(I2,A)", k, column_letters[i]));
    } else {
      const int k = P / Q;
      if (std::fabs(r - float(k)) < 0.01f) follow(i, j, r, platform::Format("(I2,A)", k, column_letters[j]));
    }
  };
  // Equal sums are handled first. A remaining component that is neither zero nor the exact
  // opposite of the equal pair keeps its own parameter.
  if (X == Y && Y == Z) {
    if (X != 0) {
      follow(1, 0, 1.0f, "a");
      follow(2, 0, 1.0f, "a");
    } else {
      zero(0);
      zero(1);
      zero(2);
    }
  } else if (X == Y) {
    if (X != 0) {
      follow(1, 0, 1.0f, "a");
      if (Z == 0) zero(2);
      else if (Z == -X) follow(2, 0, -1.0f, "-a");
    } else {
      zero(0);
      zero(1);
    }
  } else if (X == Z) {
    if (X != 0) {
      follow(2, 0, 1.0f, "a");
      if (Y == 0) zero(1);
      else if (Y == -X) follow(1, 0, -1.0f, "-a");
    } else {
      zero(0);
      zero(2);
    }
  } else if (Y == Z) {
    if (Y != 0) {
      follow(2, 1, 1.0f, "b");
      if (X == 0) zero(0);
      else if (X == -Y) follow(0, 1, -1.0f, "-b");
    } else {
      zero(1);
      zero(2);
    }
  } else {
    // Zero sums are fixed first and left out of the pairs, which also keeps ratio_rule from
    // dividing by zero.
    const std::array<int, 3> v{X, Y, Z};
    for (int i = 0; i < 3; ++i)
      if (v[i] == 0) zero(i);
    const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto& pr : pairs)
      if (v[pr[0]] != 0 && v[pr[1]] != 0) ratio_rule(pr[0], pr[1], v[pr[0]], v[pr[1]]);
  }

  for (int i = 0; i < 3; ++i) {
    // A component given with code 0 stays unrefined even when it is tied to another, though its
    // moment value has been adjusted.
    if (std::fabs(given_multiplier[i]) < 0.01f || c[i].letter == "0") {
      codes[i] = 0.0f;
      continue;
    }
    // A minus sign in the given code takes precedence over the sign of the tie. The size of the
    // multiplier comes from the site alone: a free component given as 20.5 is returned as 21, and
    // one tied by -1 to parameter 3 becomes -31.
    const float sign = given_multiplier[i] < 0.0f ? -1.0f : (c[i].multiplier < 0.0f ? -1.0f : 1.0f);
    codes[i] = sign * (10.0f * float(c[i].parameter) + std::fabs(c[i].multiplier));
  }
  if (unit) {
    platform::Write(*unit, "(A,3F10.4)", "     Codes on Moments     : ", codes);
    std::array<std::string, 3> letters;
    for (int i = 0; i < 3; ++i) {
      // Padding to four characters keeps the printed columns aligned, since the letters run from
      // one character to several.
      letters[i] = c[i].letter;
      letters[i].resize(4, ' ');
    }
    platform::Write(*unit, "(A,3(A,1X),6F7.3)", "     Codes and multipliers: ", letters[0], letters[1], letters[2],
                    c[0].multiplier, c[1].multiplier, c[2].multiplier);
    platform::Write(*unit, "(A,3F12.4)", "     Moment_TOT vector    : ", S);
  }
}

}  // namespace QZTV_Magnetic_Symmetry
