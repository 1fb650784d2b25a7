// Soft constraints on distances, angles and moment magnitudes: their penalty terms in the
// normal equations and their listing blocks.
#include "engine/control_file/Control_File.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/least_squares/Least_Squares.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/structure_factors/Magnetic_Structure_Factors.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Least_Squares {

namespace {

using Engine_State::Atom;
using Engine_State::Job;
using Engine_State::Phase;
using Vec = std::array<float, 3>;
using Mat = std::array<Vec, 3>;

constexpr float Degrees_Per_Radian = 57.29577951308232f;
// Indices into Restraint_Stats of a phase; the writers read the statistics back under the same
// index.
constexpr int Distances = 0, Angles = 1, Moments = 2;

// The metric of the phase's cell: G(i, j) = a_i a_j cos(angle between axes i and j).
Mat Cell_Metric(int phase, Vec& cosines) {
  // The cosines are handed back as well as the metric, because the moment constraints need them
  // without the cell lengths.
  const auto& cell = Phase(phase).Phase_Cell_Record;
  const Vec& l = cell.Cell_Lengths;
  for (int i = 0; i < 3; ++i) cosines[std::size_t(i)] = QZTV_Math_General::Cosd_sp(cell.Cell_Angles[std::size_t(i)]);
  const float ca = cosines[0], cb = cosines[1], cg = cosines[2];
  // Lengths 4 and 5 with an angle of 120 degrees between them give 4 * 5 * (-0.5) = -10 off the
  // diagonal. The matrix is symmetric, so a changed term must be changed in both places.
  return {{{l[0] * l[0], l[0] * l[1] * cg, l[0] * l[2] * cb},
           {l[0] * l[1] * cg, l[1] * l[1], l[1] * l[2] * ca},
           {l[0] * l[2] * cb, l[1] * l[2] * ca, l[2] * l[2]}}};
}

Vec Times(const Mat& g, const Vec& v) {
  Vec r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[std::size_t(i)] += g[std::size_t(i)][std::size_t(j)] * v[std::size_t(j)];
  return r;
}
// A plain sum of products: for a length or an angle in the cell, one of the two vectors must first
// have gone through Times with the metric.
float Dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A gradient with respect to a moved position carried back to the atom's own coordinates:
// sign(code) R^T g.
Vec Carried_Back(int code, const Vec& g) {
  // The table starts at 0 and the codes at 1, so code 0 would index before it. The callers test
  // the code with Restraint_Operator_Valid first.
  const auto& r = Structure_Factors::Magnetic_Matrix_Table[std::size_t(std::abs(code) - 1)];
  const float s = code < 0 ? -1.0f : 1.0f;
  Vec out{};
  // The sum runs over the first index of r, which gives the transpose; Restraint_Position sums
  // over the second. The translation is constant and has no part in the derivative.
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) out[std::size_t(j)] += s * float(r[std::size_t(i)][std::size_t(j)]) * g[std::size_t(i)];
  return out;
}

Vec Position(int n) {
  const auto& v = Atom(n).Slots.Value;
  return {v[0], v[1], v[2]};
}

// The terms of one atom's three values (from `first_slot`, counted from 1) with derivatives
// dF: VX(n) += w diff g_n and RJAC(n, n') += w g_n g_n' for the values of this atom only.
void Add_Atom_Block(int n, int first_slot, const Vec& dF, float w, float diff) {
  using namespace Run_Dimensions;
  const auto& s = Atom(n).Slots;
  const int npar = Job.N_Refined_Par;
  std::array<int, 3> code{};
  Vec g{};
  for (int i = 0; i < 3; ++i) {
    const std::size_t k = std::size_t(first_slot - 1 + i);
    code[std::size_t(i)] = s.Lcode[k];
    // Chain rule: the value moves by its multiplier times the parameter shift, so the derivative
    // by the parameter is Mult times the derivative by the value.
    g[std::size_t(i)] = s.Mult[k] * dF[std::size_t(i)];
  }
  for (int i = 0; i < 3; ++i) {
    const int ni = code[std::size_t(i)];
    // Fixed values have code 0 and are passed over; the upper bound keeps the indices within the
    // refined parameters.
    if (ni < 1 || ni > npar) continue;
    // The difference is observed minus calculated and g is the derivative of the calculated
    // quantity, so a positive product pulls the parameter upwards.
    VX(ni) += w * diff * g[std::size_t(i)];
    // All pairs are visited, the mirrored ones too, so values that share a parameter combine
    // correctly: derivatives 1 and 2 on one parameter add 1 + 2 + 2 + 4 = 9, the square of their
    // sum.
    for (int j = 0; j < 3; ++j) {
      const int nj = code[std::size_t(j)];
      if (nj < 1 || nj > npar) continue;
      RJAC(ni, nj) += w * g[std::size_t(i)] * g[std::size_t(j)];
    }
  }
}

void Not_Applied(std::string_view kind, int number) {
  Run_IO::Write_Screen_Line(platform::Format("(A,I3,A)", kind, number, " not applied!"));
}

// Mean and rms of a kind from its sums; a kind without applied constraints shows zeros.
void Close_Statistics(Engine_State::Restraint_Statistics& st, float weighted, float plain) {
  if (st.Applied == 0) {
    st.Mean = st.Rms = 0.0f;
    return;
  }
  // The mean uses the weighted squares, which already contain chi2 / sigma^2, while the rms uses
  // the bare squares and keeps the unit of the constraint.
  st.Mean = weighted / float(st.Applied);
  st.Rms = std::sqrt(plain / float(st.Applied));
}

void Phase_Distances(int phase, float chi2, const Mat& g) {
  auto& ph = Phase(phase);
  auto& st = ph.Restraint_Stats[Distances];
  float weighted = 0.0f, plain = 0.0f;
  // The declared number is capped by the size of the array, so a larger Dis cannot run past its
  // end.
  const int count = std::min(ph.Dis, int(ph.Distance_Constraints.size()));
  for (int i = 0; i < count; ++i) {
    auto& c = ph.Distance_Constraints[std::size_t(i)];
    // Atom number 0 marks an atom that is not set. The test must precede Position and the matrix
    // lookup; a skipped constraint is left out of Applied and of both sums.
    if (c.Atoms[0] == 0 || c.Atoms[1] == 0 || !Restraint_Operator_Valid(c.Sym_Op)) {
      Not_Applied(" => Warning distance constraint: ", i + 1);
      continue;
    }
    const Vec p1 = Position(c.Atoms[0]);
    // Only the second atom is moved by the operator and translation; the first is used where it
    // stands.
    const Vec p2 = Restraint_Position(c.Sym_Op, Position(c.Atoms[1]), c.Translation);
    const Vec d = {p1[0] - p2[0], p1[1] - p2[1], p1[2] - p2[2]};
    const Vec gd = Times(g, d);
    // The length squared is d G d. In a cubic cell of edge 4, d = (0.25, 0, 0) gives G d = (4, 0,
    // 0) and a distance of 1.
    const float dist = std::sqrt(Dot(d, gd));
    c.Calculated = dist;
    ++st.Applied;
    // Sigma must not be 0. With chi2 = 2 and sigma = 0.02 the weight is 2 / 0.0004 = 5000.
    const float w = chi2 / (c.Sigma * c.Sigma);
    const float diff = c.Distance - dist;
    weighted += w * diff * diff;
    plain += diff * diff;
    // Two coincident positions have no direction to pull along.
    Vec g1{};
    // G d / dist is the change of the distance per unit of fractional coordinate: in the cubic
    // example it is 4 along x, so a step of 0.01 in x adds 0.04 to the distance.
    if (dist > 0.0f) g1 = {gd[0] / dist, gd[1] / dist, gd[2] / dist};
    // The distance depends on p1 - p2, so the second atom takes the opposite gradient, after it is
    // carried back through its operator.
    Vec g2 = Carried_Back(c.Sym_Op, g1);
    for (float& x : g2) x = -x;
    Add_Atom_Block(c.Atoms[0], 1, g1, w, diff);
    Add_Atom_Block(c.Atoms[1], 1, g2, w, diff);
  }
  Close_Statistics(st, weighted, plain);
}

// Same scheme as Phase_Distances for the angle at the second atom, with separate operators for the
// second and third atoms.
void Phase_Angles(int phase, float chi2, const Mat& g) {
  auto& ph = Phase(phase);
  auto& st = ph.Restraint_Stats[Angles];
  float weighted = 0.0f, plain = 0.0f;
  const int count = std::min(ph.Ang, int(ph.Angle_Constraints.size()));
  for (int i = 0; i < count; ++i) {
    auto& c = ph.Angle_Constraints[std::size_t(i)];
    if (c.Atoms[0] == 0 || c.Atoms[1] == 0 || c.Atoms[2] == 0 || !Restraint_Operator_Valid(c.Sym_Op[0]) ||
        !Restraint_Operator_Valid(c.Sym_Op[1])) {
      Not_Applied(" => Warning angle constraint: ", i + 1);
      continue;
    }
    const Vec p1 = Position(c.Atoms[0]);
    const Vec p2 = Restraint_Position(c.Sym_Op[0], Position(c.Atoms[1]), c.Translation[0]);
    const Vec p3 = Restraint_Position(c.Sym_Op[1], Position(c.Atoms[2]), c.Translation[1]);
    // Both arms start at the second atom, the vertex; the signs of the gradients below rely on
    // this.
    const Vec b1 = {p1[0] - p2[0], p1[1] - p2[1], p1[2] - p2[2]};
    const Vec b2 = {p3[0] - p2[0], p3[1] - p2[1], p3[2] - p2[2]};
    const Vec gb1 = Times(g, b1), gb2 = Times(g, b2);
    const float l1 = std::sqrt(Dot(b1, gb1)), l2 = std::sqrt(Dot(b2, gb2));
    // The division needs both arms to be longer than 0.
    const float cosa = Dot(b1, gb2) / (l1 * l2);
    const float angle = QZTV_Math_General::Acosd_sp(cosa);
    c.Calculated = angle;
    ++st.Applied;
    const float w = chi2 / (c.Sigma * c.Sigma);
    const float diff = c.Angle - angle;
    weighted += w * diff * diff;
    plain += diff * diff;
    // The residual is in degrees, so is the derivative: dA = -(180/pi) d(cos A) / sin A.
    const float sina = std::sqrt(std::fabs(1.0f - cosa * cosa));
    // At 0 or 180 degrees the sine vanishes and the derivative has no finite value. Zero leaves
    // the normal equations unchanged, while the constraint still counts in the statistics.
    const float da = sina > 0.0f ? -Degrees_Per_Radian / sina : 0.0f;
    Vec d1{}, d2{}, d12{};
    for (std::size_t k = 0; k < 3; ++k) {
      // Derivative of the cosine with respect to the first arm: the first term comes from the
      // scalar product, the second from the arm's own length. The next line is the same with the
      // arms exchanged.
      d1[k] = da * (gb2[k] / (l1 * l2) - cosa * gb1[k] / (l1 * l1));
      d2[k] = da * (gb1[k] / (l1 * l2) - cosa * gb2[k] / (l2 * l2));
      d12[k] = d1[k] + d2[k];
    }
    // Moving the vertex changes both arms by the opposite amount, so its gradient is minus the sum
    // of the two arm gradients.
    Vec g2 = Carried_Back(c.Sym_Op[0], d12);
    for (float& x : g2) x = -x;
    Add_Atom_Block(c.Atoms[0], 1, d1, w, diff);
    Add_Atom_Block(c.Atoms[1], 1, g2, w, diff);
    Add_Atom_Block(c.Atoms[2], 1, Carried_Back(c.Sym_Op[1], d2), w, diff);
  }
  Close_Statistics(st, weighted, plain);
}

// Matches constraints to atoms by label instead of by number, so one constraint acts on each
// magnetic atom that bears its label, and Applied counts these matches.
void Phase_Moments(int phase, float chi2, const Vec& cosines) {
  using namespace Run_Dimensions;
  auto& ph = Phase(phase);
  auto& st = ph.Restraint_Stats[Moments];
  float weighted = 0.0f, plain = 0.0f;
  const float ca = cosines[0], cb = cosines[1], cg = cosines[2];
  const int first = Control_File::Atom_Offset(phase);
  const int count = std::min(ph.Mom, int(ph.Moment_Constraints.size()));
  // For these phase types values 6 to 8 are taken as moment components along the cell axes; for
  // the others value 6 alone is compared with the constraint.
  const bool components = ph.Jbt == 1 || ph.Jbt == 10 || ph.Jbt == 15;
  for (int n = first + 1; n <= first + ph.Nat; ++n) {
    const auto& atom = Atom(n);
    if (atom.Mag == 0 || atom.Mag == 2) continue;
    const std::string label = QZTV_Strings::Padded(atom.Atom_Label, 6);
    for (int i = 0; i < count; ++i) {
      const auto& c = ph.Moment_Constraints[std::size_t(i)];
      // Both labels are padded to the same width, so the comparison does not depend on how many
      // blanks follow them.
      if (QZTV_Strings::Padded(c.Label, 6) != label) continue;
      ++st.Applied;
      const float w = chi2 / (c.Sigma * c.Sigma);
      const auto& v = atom.Slots.Value;
      float diff = 0.0f;
      if (components) {
        const float mx = v[5], my = v[6], mz = v[7];
        // The components are lengths along the axes, so only the cosines enter. Components 1, 1, 0
        // with gamma = 120 give 1 + 1 - 1 = 1.
        const float m =
            std::sqrt(mx * mx + my * my + mz * mz + 2.0f * mx * my * cg + 2.0f * mx * mz * cb + 2.0f * my * mz * ca);
        diff = c.Moment - m;
        Vec dm{};
        // Derivative of the modulus by each component; in the same example it is (1 - 0.5) / 1 =
        // 0.5 for x. A zero moment has no direction and keeps a zero gradient.
        if (m > 0.0f) dm = {(mx + my * cg + mz * cb) / m, (my + mx * cg + mz * ca) / m, (mz + mx * cb + my * ca) / m};
        Add_Atom_Block(n, 6, dm, w, diff);
      } else {
        diff = c.Moment - v[5];
        const int k = atom.Slots.Lcode[5];
        const float m = atom.Slots.Mult[5];
        // One value depends on one parameter here, so the multiplier is the whole derivative and
        // only the diagonal term is needed.
        if (k >= 1 && k <= Job.N_Refined_Par) {
          VX(k) += w * diff * m;
          RJAC(k, k) += w * m * m;
        }
      }
      weighted += w * diff * diff;
      plain += diff * diff;
    }
  }
  Close_Statistics(st, weighted, plain);
}

// One restraint block: header, one line per constraint, the summary and the rms.
struct Block_Texts {
  std::string_view header, summary_title, sum_label, sm_label, s2_label, rms_label;
};

void Write_Summary(int unit, const Block_Texts& t, const Engine_State::Restraint_Statistics& st) {
  const float chi2 = Job.Global_Chi2_Bragg, s2 = Job.Weighted_Residual_Sum;
  const float sm = chi2 * float(st.Applied) * st.Mean;
  platform::Write(unit, "(/,A,/,A,I3,A,G12.3,4X,A,F12.5,/,A,G12.3,/,A,G12.3)", t.summary_title, t.sum_label,
                  st.Applied, " =", st.Mean, " SM/S2 =", sm / s2, t.sm_label, sm, t.s2_label, s2);
  platform::Write(unit, "(A,I3,A,F10.4)", t.rms_label, st.Applied, "}=", st.Rms);
}

}  // namespace

// The sign selects the inverted matrix and the absolute value, 1 to 36, its place in the table; 0
// stands for no operator.
bool Restraint_Operator_Valid(int code) { return code != 0 && code >= -36 && code <= 36; }

// Needs a code that Restraint_Operator_Valid accepts, because the table is indexed without a
// further test.
std::array<float, 3> Restraint_Position(int code, const std::array<float, 3>& x, const std::array<float, 3>& t) {
  const auto& r = Structure_Factors::Magnetic_Matrix_Table[std::size_t(std::abs(code) - 1)];
  const float s = code < 0 ? -1.0f : 1.0f;
  Vec out{};
  for (std::size_t i = 0; i < 3; ++i) {
    float sum = 0.0f;
    for (std::size_t j = 0; j < 3; ++j) sum += float(r[i][j]) * x[j];
    // The sign acts on the rotated part and not on the translation: with an identity row, a
    // negative code and t = 1, 0.25 goes to 0.75.
    out[i] = s * sum + t[i];
  }
  return out;
}

// Only adds to VX and RJAC, so the terms of the observed data must be prepared before the call and
// the equations solved after it.
void Apply_Soft_Constraints(const float& chi2) {
  for (int phase = 1; phase <= Job.Nph; ++phase) {
    auto& ph = Phase(phase);
    // Cleared for each call; otherwise Applied would keep growing from cycle to cycle.
    ph.Restraint_Stats = {};
    Vec cosines{};
    const Mat g = Cell_Metric(phase, cosines);
    Phase_Distances(phase, chi2, g);
    Phase_Angles(phase, chi2, g);
    if (ph.Mom > 0) Phase_Moments(phase, chi2, cosines);
  }
}

// Prints the Calculated values and statistics stored by Apply_Soft_Constraints and computes no
// distance itself, so the listing shows the coordinates as they were at that call.
void Write_Distance_Restraints(int phase, bool full_listing, bool last_call) {
  const auto& ph = Phase(phase);
  if (ph.Dis == 0) return;
  static constexpr Block_Texts texts{" => Distance  restraints:      Dobs     Dcalc  diff/sigma",
                                     " => Restraints(dist):",
                                     "         Sum{W(Dobs-Dcal)**2}/",
                                     "    SM= Chi2*Sum{W(Dobs-Dcal)**2} =",
                                     "    S2=      Sum{w(yobs-ycal)**2} =",
                                     "   Rms=Sqrt{Sum[Dobs-Dcal]**2/"};
  const int count = std::min(ph.Dis, int(ph.Distance_Constraints.size()));
  for (int unit : {Out_Unit, Sum_Unit}) {
    // The two units have separate conditions: .out follows the full listing and .sum the last
    // call, so a call may write both, one or neither.
    if ((unit == Out_Unit && !full_listing) || (unit == Sum_Unit && !last_call)) continue;
    platform::Write(unit, "(/,A,/)", texts.header);
    // Constraints that were not applied are listed too, so there can be more lines than the count
    // in the summary.
    for (int i = 0; i < count; ++i) {
      const auto& c = ph.Distance_Constraints[std::size_t(i)];
      platform::Write(unit, "(A,A,A,A,A,2F10.5,F12.5)", "    (", QZTV_Strings::Padded(c.Labels[0], 6), " - ",
                      QZTV_Strings::Padded(c.Labels[1], 6), "):       ", c.Distance, c.Calculated,
                      (c.Distance - c.Calculated) / c.Sigma);
    }
    Write_Summary(unit, texts, ph.Restraint_Stats[Distances]);
  }
}

void Write_Angle_Restraints(int phase, bool full_listing, bool last_call) {
  const auto& ph = Phase(phase);
  if (ph.Ang == 0) return;
  static constexpr Block_Texts texts{" => Angle restraints:       Ang_obs  Ang_calc  diff/sigma    ",
                                     " => Restraints(Angles):",
                                     "         Sum{W(Angobs-Angcal)**2}/",
                                     "    SM= Chi2*Sum{W(Angobs-Angcal)**2} =",
                                     "    S2=      Sum{w(yobs-ycal)**2}     =",
                                     "   Rms=Sqrt{Sum[Angobs-Angcal]**2/"};
  const int count = std::min(ph.Ang, int(ph.Angle_Constraints.size()));
  for (int unit : {Out_Unit, Sum_Unit}) {
    if ((unit == Out_Unit && !full_listing) || (unit == Sum_Unit && !last_call)) continue;
    platform::Write(unit, "(/,A,/)", texts.header);
    for (int i = 0; i < count; ++i) {
      const auto& c = ph.Angle_Constraints[std::size_t(i)];
      // The last column is the misfit in units of sigma, positive when the calculated angle is too
      // small: 109.5 against 108.5 with sigma 0.5 gives 2.
      platform::Write(unit, "(3(A,A),A,2F10.2,F12.5)", "    (", QZTV_Strings::Padded(c.Labels[0], 6), " - ",
                      QZTV_Strings::Padded(c.Labels[1], 6), " - ", QZTV_Strings::Padded(c.Labels[2], 6), "):",
                      c.Angle, c.Calculated, (c.Angle - c.Calculated) / c.Sigma);
    }
    Write_Summary(unit, texts, ph.Restraint_Stats[Angles]);
  }
}

}  // namespace Least_Squares
