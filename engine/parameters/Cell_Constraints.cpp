#include "engine/parameters/Refinement_Codes.h"
#include "engine/parameters/Symmetry_Constraints.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace Refinement_Codes {

using namespace Engine_State;

std::array<float, 6> Working_Cell{};
QZTV_Cell_Metrics::Cell_Type Current_Cell;
std::array<std::array<float, 3>, 3> Reciprocal_Form{};

namespace {

// A codeword with a multiplier and no number takes the next number with multiplier 1.
void Number_Free_Codeword(float& c, int& counter) {
  int n = 0;
  float m = 0.0f;
  if (Split_Codeword(c, n, m) && n == 0 && std::fabs(c) >= 0.01f) {
    ++counter;
    c = 10.0f * float(counter) + 1.0f;
  }
}

// The unique axis of a monoclinic group: the first letter of the setting text, or its
// second after a leading "-".
char Unique_Axis(const QZTV_Symmetry::SpaceGroup_Type& group) {
  const std::string& s = group.Setting_Choice;
  if (s.empty()) return ' ';
  if (s[0] == '-') return s.size() > 1 ? s[1] : ' ';
  return s[0];
}

// Which reciprocal-metric terms of each phase and pattern the last decode tied to A.
std::array<std::array<std::array<bool, 6>, Engine_Limits::Max_Patterns>, Engine_Limits::NPHT> Tied_Terms{};

// The held direct cell parameters of each phase and pattern (a, b, c, alpha, beta, gamma), with
// the values they keep; each is kept by the reciprocal-metric term of the same place (A for a,
// D for alpha, ...).
struct Held_Cell_Set {
  bool any = false;
  std::array<bool, 6> held{};
  std::array<float, 6> value{};
};
std::array<std::array<Held_Cell_Set, Engine_Limits::Max_Patterns>, Engine_Limits::NPHT> Held_Cells{};
// Counts the decodes, so that a dependence worked out for one decode is not taken for another.
std::atomic<unsigned> Held_Generation{0};

const Held_Cell_Set* Held_Set(int n, int p) {
  if (n < 1 || n > Engine_Limits::NPHT || p < 1 || p > Engine_Limits::Max_Patterns) return nullptr;
  const Held_Cell_Set& h = Held_Cells[std::size_t(n - 1)][std::size_t(p - 1)];
  return h.any ? &h : nullptr;
}

using Terms = std::array<double, 6>;
using Rows = std::array<double, 6>;

// The direct cell as edge lengths and cosines of alpha, beta, gamma from the six terms. The
// direct metric is the inverse of G* = [[A, F/2, E/2], [F/2, B, D/2], [E/2, D/2, C]]: its
// elements are the cofactors over the determinant, which cancels in the cosines.
Rows Direct_Cell(const Terms& x) {
  const double A = x[0], B = x[1], C = x[2], D = 0.5 * x[3], E = 0.5 * x[4], F = 0.5 * x[5];
  const double c00 = B * C - D * D, c11 = A * C - E * E, c22 = A * B - F * F;
  const double c12 = E * F - A * D, c02 = F * D - B * E, c01 = D * E - F * C;
  const double det = A * c00 + F * c01 + E * c02;
  return {std::sqrt(std::fabs(c00 / det)),           std::sqrt(std::fabs(c11 / det)),
          std::sqrt(std::fabs(c22 / det)),           c12 / std::sqrt(std::fabs(c11 * c22)),
          c02 / std::sqrt(std::fabs(c00 * c22)), c01 / std::sqrt(std::fabs(c00 * c11))};
}

// The residuals of the held parameters: length / held length - 1, cos(angle) - cos(held angle).
Rows Residuals(const Held_Cell_Set& h, const Terms& x) {
  const Rows d = Direct_Cell(x);
  Rows r{};
  for (std::size_t k = 0; k < 6; ++k) {
    if (!h.held[k]) continue;
    r[k] = k < 3 ? d[k] / double(h.value[k]) - 1.0 : d[k] - std::cos(double(h.value[k]) * 3.14159265358979323846 / 180.0);
  }
  return r;
}

// d(residual k)/d(term c) by central differences, in double: the terms are single precision,
// so a step of 1e-7 of their size leaves the derivative exact to far more than they carry.
std::array<Rows, 6> Residual_Jacobian(const Held_Cell_Set& h, const Terms& x) {
  const double size = std::max({std::fabs(x[0]), std::fabs(x[1]), std::fabs(x[2])});
  const double step = 1.0e-7 * (size > 0.0 ? size : 1.0);
  std::array<Rows, 6> J{};
  for (std::size_t c = 0; c < 6; ++c) {
    Terms up = x, down = x;
    up[c] += step;
    down[c] -= step;
    const Rows ru = Residuals(h, up), rd = Residuals(h, down);
    for (std::size_t k = 0; k < 6; ++k) J[k][c] = (ru[k] - rd[k]) / (2.0 * step);
  }
  return J;
}

// Solves J_held y = b for the held rows and columns (partial pivoting), b in place; false when
// the held parameters cannot be told apart by their terms.
bool Solve_Held(const Held_Cell_Set& h, const std::array<Rows, 6>& J, Rows& b) {
  std::array<std::size_t, 6> idx{};
  std::size_t m = 0;
  for (std::size_t k = 0; k < 6; ++k)
    if (h.held[k]) idx[m++] = k;
  std::array<std::array<double, 7>, 6> a{};
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t j = 0; j < m; ++j) a[i][j] = J[idx[i]][idx[j]];
    a[i][6] = b[idx[i]];
  }
  for (std::size_t col = 0; col < m; ++col) {
    std::size_t piv = col;
    for (std::size_t r = col + 1; r < m; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[piv][col])) piv = r;
    if (std::fabs(a[piv][col]) < 1.0e-300) return false;
    std::swap(a[piv], a[col]);
    for (std::size_t r = 0; r < m; ++r) {
      if (r == col) continue;
      const double f = a[r][col] / a[col][col];
      for (std::size_t j = col; j < 7; ++j) a[r][j] -= f * a[col][j];
    }
  }
  for (std::size_t i = 0; i < m; ++i) b[idx[i]] = a[i][6] / a[i][i];
  return true;
}

// The terms of phase n in pattern p as doubles.
Terms Current_Terms(int n, int p) {
  const auto& v = Phase_Pattern(n, p).Slots.Value;
  Terms x{};
  for (std::size_t c = 0; c < 6; ++c) x[c] = double(v[5 + c]);
  return x;
}

// d(dependent term)/d(term c) at x: the held residuals stay 0, so
// J_dep dx_dep + J_c dx_c = 0 for every term c that is not dependent.
std::array<std::array<double, 6>, 6> Dependence_At(const Held_Cell_Set& h, const Terms& x) {
  std::array<std::array<double, 6>, 6> T{};
  for (std::size_t c = 0; c < 6; ++c) T[c][c] = h.held[c] ? 0.0 : 1.0;
  const auto J = Residual_Jacobian(h, x);
  for (std::size_t c = 0; c < 6; ++c) {
    if (h.held[c]) continue;
    Rows b{};
    for (std::size_t k = 0; k < 6; ++k) b[k] = -J[k][c];
    if (!Solve_Held(h, J, b)) continue;
    for (std::size_t k = 0; k < 6; ++k)
      if (h.held[k]) T[k][c] = b[k];
  }
  return T;
}

}  // namespace

bool Held_Cell_Value(int n, int p, int i, float& value) {
  const Held_Cell_Set* h = Held_Set(n, p);
  if (!h || i < 0 || i > 5 || !h->held[std::size_t(i)]) return false;
  value = h->value[std::size_t(i)];
  return true;
}

void Keep_Held_Cell(int n, int p) {
  const Held_Cell_Set* h = Held_Set(n, p);
  if (!h) return;
  Terms x = Current_Terms(n, p);
  // Newton on the dependent terms; the shifts of one cycle leave them close, so a few steps
  // reach the double-precision solution.
  for (int it = 0; it < 30; ++it) {
    Rows r = Residuals(*h, x);
    double worst = 0.0;
    for (double v : r) worst = std::max(worst, std::fabs(v));
    if (worst < 1.0e-15) break;
    if (!Solve_Held(*h, Residual_Jacobian(*h, x), r)) return;
    for (std::size_t k = 0; k < 6; ++k)
      if (h->held[k]) x[k] -= r[k];
  }
  auto& v = Phase_Pattern(n, p).Slots.Value;
  for (std::size_t k = 0; k < 6; ++k)
    if (h->held[k]) v[5 + k] = float(x[k]);
}

std::array<std::array<double, 6>, 6> Metric_Term_Dependence(int n, int p) {
  const Held_Cell_Set* h = Held_Set(n, p);
  if (h) return Dependence_At(*h, Current_Terms(n, p));
  std::array<std::array<double, 6>, 6> T{};
  for (std::size_t c = 0; c < 6; ++c) T[c][c] = 1.0;
  return T;
}

float Metric_Term_Factor(int n, int p, int c, const float (&hk)[6]) {
  const Held_Cell_Set* h = Held_Set(n, p);
  if (!h) return hk[c] * Metric_Term_Weight(n, p, c);
  // The dependence changes only when the terms do (once a cycle), while this is asked for
  // every reflection: each thread keeps the last one it worked out.
  struct Cached {
    unsigned generation = 0;
    int n = 0, p = 0;
    std::array<float, 6> terms{};
    std::array<std::array<double, 6>, 6> T{};
  };
  static thread_local Cached cache;
  const auto& v = Phase_Pattern(n, p).Slots.Value;
  const unsigned generation = Held_Generation.load(std::memory_order_relaxed);
  bool same = cache.generation == generation && cache.n == n && cache.p == p;
  for (std::size_t i = 0; same && i < 6; ++i) same = std::bit_cast<std::uint32_t>(cache.terms[i]) == std::bit_cast<std::uint32_t>(v[5 + i]);
  if (!same) {
    cache.generation = generation;
    cache.n = n;
    cache.p = p;
    for (std::size_t i = 0; i < 6; ++i) cache.terms[i] = v[5 + i];
    cache.T = Dependence_At(*h, Current_Terms(n, p));
  }
  double f = 0.0;
  for (std::size_t d = 0; d < 6; ++d) f += double(hk[d]) * cache.T[d][std::size_t(c)];
  return float(f);
}

bool Metric_Term_Tied(int n, int p, int c) {
  if (n < 1 || n > Engine_Limits::NPHT || p < 1 || p > Engine_Limits::Max_Patterns || c < 0 || c > 5) return false;
  return Tied_Terms[std::size_t(n - 1)][std::size_t(p - 1)][std::size_t(c)];
}

float Metric_Term_Weight(int n, int p, int c) {
  if (!Metric_Term_Tied(n, p, c)) return 1.0f;
  const auto& m = Phase_Pattern(n, p).Slots.Mult;
  return m[5] != 0.0f ? m[std::size_t(5 + c)] / m[5] : 1.0f;
}

void Tie_Metric_Terms() {
  Untie_Metric_Terms();
  for (int n = 1; n <= std::min(Job.Nph, Engine_Limits::NPHT); ++n) {
    const int laue = Phase(n).Phase_Laue_Class;
    for (int p = 1; p <= std::min(Run_Dimensions::NPATT, Engine_Limits::Max_Patterns); ++p) {
      auto& s = Phase_Pattern(n, p).Slots;
      const int a = s.Lcode[5];
      if (a == 0 || s.Value[5] == 0.0f) continue;
      auto& tied = Tied_Terms[std::size_t(n - 1)][std::size_t(p - 1)];
      auto tie = [&](std::size_t c, float ratio) {
        if (s.Lcode[5 + c] != 0) return;
        s.Lcode[5 + c] = a;
        s.Mult[5 + c] = s.Mult[5] * ratio;
        tied[c] = true;
      };
      // The ratio is exact on hexagonal axes (a* = b*, gamma* = 60): F = A.
      if (laue >= 8 && laue <= 12) tie(5, 1.0f);
      // With alpha held, cos alpha* is constant, so D, E and F stay in the ratio they start in.
      if ((laue == 6 || laue == 7) && s.Lcode[8] == 0 && s.Value[8] != 0.0f) {
        for (std::size_t c = 3; c < 6; ++c) tie(c, s.Value[5 + c] / s.Value[5]);
        // The ratio is a single-precision image of cos alpha*, and each cycle's shift rounds
        // again: held as the held angles of the lower lattices are, the three terms are solved
        // again after every shift, so alpha keeps the value it was given to the last digit.
        Held_Cell_Set h;
        h.any = true;
        for (std::size_t k = 3; k < 6; ++k) {
          h.held[k] = true;
          h.value[k] = Phase_Pattern(n, p).Phase_Pattern_Cell[k];
        }
        Held_Cells[std::size_t(n - 1)][std::size_t(p - 1)] = h;
      }
    }
  }
  // The lattices whose angles are free: a held edge or angle is kept by its dependent term.
  for (int n = 1; n <= std::min(Job.Nph, Engine_Limits::NPHT); ++n) {
    const int laue = Phase(n).Phase_Laue_Class;
    if (laue != 1 && laue != 2) continue;
    // A monoclinic cell's two right angles are the lattice's: their terms stay 0.
    const char axis = laue == 2 ? Unique_Axis(Phase(n).Phase_Space_Group) : ' ';
    const std::size_t unique = axis == 'a' ? 3 : axis == 'c' ? 5 : 4;
    for (int p = 1; p <= std::min(Run_Dimensions::NPATT, Engine_Limits::Max_Patterns); ++p) {
      const auto& pp = Phase_Pattern(n, p);
      const auto& s = pp.Slots;
      bool refined = false, held = false;
      Held_Cell_Set h;
      for (std::size_t k = 0; k < 6; ++k) {
        refined = refined || s.Lcode[5 + k] != 0;
        h.held[k] = s.Lcode[5 + k] == 0 && (laue == 1 || k < 3 || k == unique);
        h.value[k] = pp.Phase_Pattern_Cell[k];
        held = held || h.held[k];
      }
      h.any = refined && held;
      Held_Cells[std::size_t(n - 1)][std::size_t(p - 1)] = h;
    }
  }
}

void Untie_Metric_Terms() {
  ++Held_Generation;
  for (int n = 1; n <= Engine_Limits::NPHT; ++n)
    for (int p = 1; p <= Engine_Limits::Max_Patterns; ++p) {
      Held_Cells[std::size_t(n - 1)][std::size_t(p - 1)] = {};
      auto& tied = Tied_Terms[std::size_t(n - 1)][std::size_t(p - 1)];
      for (std::size_t c = 0; c < 6; ++c) {
        if (!tied[c]) continue;
        auto& s = Phase_Pattern(n, p).Slots;
        s.Lcode[5 + c] = 0;
        s.Mult[5 + c] = 0.0f;
        tied[c] = false;
      }
    }
}

namespace {

// The cell codes of the file that the lattice took over (a tie to another edge or angle, or a
// value the lattice fixes): each gave a number that no slot of the cell carries any more.
struct Lattice_Code_Change {
  int phase = 0, pattern = 0, slot = 0;  // slot 0..5: a, b, c, alpha, beta, gamma
  int number = 0;                       // the number the file gave it
  float value = 0.0f;                   // the value the lattice gives it
};
std::vector<Lattice_Code_Change> Lattice_Code_Changes;

void Note_Lattice_Code_Changes(int n, int p, const std::array<float, 6>& given, const float* code) {
  for (int i = 1; i < 6; ++i) {
    const int number = Codeword_Number(given[std::size_t(i)]);
    if (number != 0 && number != Codeword_Number(code[i]))
      Lattice_Code_Changes.push_back({n, p, i, number, Working_Cell[std::size_t(i)]});
  }
}

// A value of the file that its lattice overrides (beta 95 in an orthorhombic group, b unlike a in
// a tetragonal one) is said with the value used, so that no cell is changed unseen.
void Say_Lattice_Value_Changes(int n, int p, const std::array<float, 6>& given) {
  static constexpr const char* Names[6] = {"a", "b", "c", "alpha", "beta", "gamma"};
  for (int i = 0; i < 6; ++i) {
    const float used = Working_Cell[std::size_t(i)], was = given[std::size_t(i)];
    if (!(std::fabs(used - was) > 1.0e-4f * std::max(1.0f, std::fabs(used)))) continue;
    Write_Constraint_Line(platform::Format("(A,I0,A,I0,A,A,A,F0.5,A,F0.5,A)", " => Cell of phase ", n, ", pattern ", p, ": ",
                                        Names[i], " = ", was, " is not a value its lattice allows: ", used, " used"));
  }
}

}  // namespace

void Clear_Lattice_Code_Changes() { Lattice_Code_Changes.clear(); }

void Hold_Lattice_Fixed_Cell_Codes() {
  static constexpr const char* Names[6] = {"a", "b", "c", "alpha", "beta", "gamma"};
  // The highest numbers first: releasing a number moves those above it down.
  std::stable_sort(Lattice_Code_Changes.begin(), Lattice_Code_Changes.end(),
                   [](const Lattice_Code_Change& x, const Lattice_Code_Change& y) { return x.number > y.number; });
  for (const Lattice_Code_Change& c : Lattice_Code_Changes) {
    const auto& pp = Phase_Pattern(c.phase, c.pattern);
    const float code = pp.Slots.Mult[std::size_t(5 + c.slot)];
    const std::string where = platform::Format("(A,I2,A,I2,A)", " (phase", c.phase, ", pattern", c.pattern, ")");
    std::string line = " => Cell parameter " + std::string(Names[c.slot]) + where;
    if (Codeword_Number(code) != 0) {
      // The edge or angle it follows: a for the edges, alpha for the angles.
      line += " follows " + std::string(Names[c.slot < 3 ? 0 : 3]) + " in its lattice: refined with it, not on its own";
    } else if (std::fabs(code) >= 0.001f) {
      line += " follows " + std::string(Names[c.slot < 3 ? 0 : 3]) + ", which is not refined: held";
    } else {
      line += c.slot >= 3 ? platform::Format("(A,F7.2,A)", " is fixed at", c.value, " degrees by its lattice: held, not refined")
                          : " is fixed by its lattice: held, not refined";
    }
    Write_Constraint_Line(line);
    Release_Parameter_Number(c.number);
  }
  Lattice_Code_Changes.clear();
}

void CELL_const(int n, int p, int* counter) {
  auto& slots = Phase_Pattern(n, p).Slots.Mult;
  float* code = &slots[5];  // a, b, c, alpha, beta, gamma
  auto& w = Working_Cell;
  if (counter) Number_Free_Codeword(code[0], *counter);
  std::array<float, 6> given{};
  std::copy(code, code + 6, given.begin());
  const std::array<float, 6> given_values = w;
  const float a_code = code[0];
  auto right_angles = [&](std::initializer_list<int> which) {
    for (int i : which) {
      w[std::size_t(i)] = 90.0f;
      code[i] = 0.0f;
    }
  };
  switch (Phase(n).Phase_Laue_Class) {
    case 13:
    case 14:
      w[1] = w[0];
      w[2] = w[0];
      code[1] = code[2] = a_code;
      right_angles({3, 4, 5});
      break;
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
      w[1] = w[0];
      code[1] = a_code;
      right_angles({3, 4});
      w[5] = 120.0f;
      code[5] = 0.0f;
      break;
    case 6:
    case 7:
      w[1] = w[2] = w[0];
      w[4] = w[5] = w[3];
      if (counter) Number_Free_Codeword(code[3], *counter);
      code[1] = code[2] = a_code;
      code[4] = code[5] = code[3];
      break;
    case 4:
    case 5:
      w[1] = w[0];
      code[1] = a_code;
      right_angles({3, 4, 5});
      break;
    case 3:
      right_angles({3, 4, 5});
      break;
    case 2: {
      const char axis = Unique_Axis(Phase(n).Phase_Space_Group);
      if (axis == 'b')
        right_angles({3, 5});
      else if (axis == 'c')
        right_angles({3, 4});
      else if (axis == 'a')
        right_angles({4, 5});
      break;
    }
    default:
      break;
  }
  if (counter) return;
  Note_Lattice_Code_Changes(n, p, given, code);
  Say_Lattice_Value_Changes(n, p, given_values);

  QZTV_Cell_Metrics::Cell_Type cell;
  QZTV_Cell_Metrics::Set_Cell_Record({w[0], w[1], w[2]}, {w[3], w[4], w[5]}, cell, "A");
  if (QZTV_Cell_Metrics::Cell_Error_Flag) {
    // A cell without an inverse metric would give every later reflection a wrong d-spacing.
    auto& report = QZTV_Strings::FindFMT_Report;
    QZTV_Strings::FindFMT_Status = 100;
    report.count = 2;
    report.lines[0] = std::string(QZTV_Strings::Trim(QZTV_Cell_Metrics::Cell_Error_Message));
    report.lines[1] = platform::Format("(a,i2,a,i2)", "    Cell of phase ", n, " in pattern ", p);
    return;
  }
  Current_Cell = cell;
  const auto& g = Current_Cell.GR;
  Reciprocal_Form[0][0] = g[0][0];
  Reciprocal_Form[1][1] = g[1][1];
  Reciprocal_Form[2][2] = g[2][2];
  Reciprocal_Form[0][1] = 2.0f * g[0][1];
  Reciprocal_Form[0][2] = 2.0f * g[0][2];
  Reciprocal_Form[1][2] = 2.0f * g[1][2];
  auto& phase = Engine_State::Phase(n);
  if (!phase.Phase_Cell_Stored) {
    phase.Phase_Cell_Record = Current_Cell;
    phase.Phase_Cell_Stored = true;
  }
}

}  // namespace Refinement_Codes
