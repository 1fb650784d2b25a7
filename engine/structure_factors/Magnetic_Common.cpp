// Helpers shared by the magnetic members.
#include "engine/structure_factors/Magnetic_Common.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/scattering/Species_Scattering.h"
#include "engine/services/Input_Line_Text.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Atom_Reflection_Table.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Species_Form_Factor_Arrays.h"
#include "numerics/QZTV_Strings.h"
#include "platform/system.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Structure_Factors {

using Engine_State::Atom;
using Engine_State::Phase;

// One mark per phase tells whether the moment tables built from that phase's parameters are still
// current. Moment_Table_Stale compares it with a stamp kept by each table's owner, so several
// tables can share one flag. The other helpers are stateless steps of an intensity: cell and
// vector factors, form factor, then the perpendicular part of the moment sum with its gradients.
std::array<int, Engine_Limits::NPHT> Moments_Ready{};

namespace {
// Marks of the moment tables: far above the 1 that a member without a table of its own
// writes, so that such a mark never passes for one of ours.
constexpr int First_Mark = 1000;
int Last_Mark = First_Mark;
}  // namespace

Pattern_Cell Phase_Cell_In_Pattern(int phase, int pattern) {
  const auto& c = Engine_State::Phase_Pattern(phase, pattern).Phase_Pattern_Cell;
  Pattern_Cell cell;
  cell.Lengths = {c[0], c[1], c[2]};
  cell.Cos_Alpha = std::cos(c[3] * Deg_To_Rad);
  cell.Cos_Beta = std::cos(c[4] * Deg_To_Rad);
  cell.Cos_Gamma = std::cos(c[5] * Deg_To_Rad);
  return cell;
}

// Returns 1 for a kn above N_EQ too, which keeps the index kn - 1 inside Kvec_Equiv.
int K_Opposite(int phase, int kn) {
  // Vector 0 (a fundamental reflection) is its own opposite, however the symmetry was given.
  if (kn <= 0 || kn > Engine_Limits::N_EQ) return 1;
  return Phase(phase).Kvec_Equiv[std::size_t(kn - 1)];
}

// With Nvk 4 and no equivalent opposites, vectors 1 and 2 give -1, while 3 and 4 give +1. Vector 0
// gives -1 because K_Opposite returns 1 for it.
float Kappa(int phase, int kn) {
  return (kn > Phase(phase).Nvk / 2 && K_Opposite(phase, kn) == 0) ? 1.0f : -1.0f;
}

float Vector_Factor(int phase, int kn) {
  const auto& ph = Phase(phase);
  return (ph.Nvk != 0 && (ph.Hel == 1 || K_Opposite(phase, kn) == 0)) ? 0.5f : 1.0f;
}

// A refined 1.25 becomes 0.25 and -1.25 becomes -0.25; a slot without a code keeps its value.
void Reduce_Refined_Slot(int atom, int slot) {
  auto& s = Atom(atom).Slots;
  if (s.Lcode[std::size_t(slot - 1)] != 0) s.Value[std::size_t(slot - 1)] = Signed_Fraction(s.Value[std::size_t(slot - 1)]);
}

// A true result obliges the caller to build its table at once, since the stamp is already updated
// and the next call returns false.
bool Moment_Table_Stale(int phase, std::array<int, Engine_Limits::NPHT>& stamp) {
  int& flag = Moments_Ready[std::size_t(phase - 1)];
  int& mine = stamp[std::size_t(phase - 1)];
  if (flag > First_Mark && flag == mine) return false;
  if (flag <= First_Mark || flag > Last_Mark) {
    // Cleared (or set by a member that keeps no table) since the last mark: a new build.
    if (Last_Mark == 2147483647) Last_Mark = First_Mark;
    flag = ++Last_Mark;
  }
  // A flag marked by another table's owner is adopted, not renewed. If one owner sets 1001, a
  // second owner with stamp 0 takes 1001 and builds, and the first owner's table stays valid.
  mine = flag;
  return true;
}

float Magnetic_Form_Factor(int pattern, int atom, float s2, float x_table) {
  const int q = Engine_State::Atom_Species(atom)[std::size_t(pattern - 1)][1];
  // An atom without a valid magnetic species scatters nothing here; the test also guards the index
  // q - 1 below.
  if (q < 1 || q > Engine_Limits::N_SPE) return 0.0f;
  const int nsc = Engine_State::Job.Nsc[std::size_t(pattern - 1)];
  // With nsc -2, species 1 and 2 are interpolated from the user table and species 3 uses the
  // exponentials.
  if (nsc < 0 && q <= -nsc) {
    float value = 0.0f;
    Species_Scattering::Interpolate_Species_Table(pattern, x_table, q, value);
    return value;
  }
  const auto& c = Engine_State::Species_Form_Factors(pattern).Species_Values[std::size_t(q - 1)];
  return c[0] * std::exp(-c[1] * s2) + c[2] * std::exp(-c[3] * s2) + c[4] * std::exp(-c[5] * s2) + c[6];
}

float Table_Form_Factor(const Strfac_Arguments& args, int table_reflection, int atom_number) {
  // The table holds one block of Nat entries per reflection, counted from args.Reflection: with
  // Nat 4, two reflections further on, atom 3 is entry 11.
  return Engine_State::Atom_Reflection_Table(args.Nat * (table_reflection - args.Reflection) + atom_number, 2);
}

Vec3 Cell_Components(int phase, const Vec3& lengths, const Vec3& cartesian) {
  // Phase_Orth_Cr yields components per lattice vector; multiplying by the lengths makes them
  // components along unit vectors, the form Perpendicular_Part expects.
  const Vec3 f = Apply(Phase(phase).Phase_Orth_Cr, cartesian);
  return {lengths[0] * f[0], lengths[1] * f[1], lengths[2] * f[2]};
}

// Since 4 s2 is |H|^2, s2 must not be zero. In an orthogonal cell with a = 10, H = (1,0,0) and A =
// (3,4,0), ha is 0.3 and 4 s2 is 0.01, so the value is 25 - 9 = 16, the square of the part across
// H.
Perpendicular_Square Perpendicular_Part(const Vec3& A, const Vec3& B, bool use_b, const Vec3& H, float s2,
                                        const Pattern_Cell& cell) {
  // Metric of the unit vectors: the diagonal is 1 because the lengths are already contained in the
  // components.
  const float g[3][3] = {{1.0f, cell.Cos_Gamma, cell.Cos_Beta},
                         {cell.Cos_Gamma, 1.0f, cell.Cos_Alpha},
                         {cell.Cos_Beta, cell.Cos_Alpha, 1.0f}};
  const Vec3& a = cell.Lengths;
  auto square = [&](const Vec3& v) {
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) sum += g[i][j] * v[i] * v[j];
    return sum;
  };
  auto along_h = [&](const Vec3& v) { return H[0] * v[0] / a[0] + H[1] * v[1] / a[1] + H[2] * v[2] / a[2]; };
  Perpendicular_Square p;
  const float ha = along_h(A), hb = use_b ? along_h(B) : 0.0f;
  p.Value = square(A) - ha * ha / (4.0f * s2);
  if (use_b) p.Value += square(B) - hb * hb / (4.0f * s2);
  for (int i = 0; i < 3; ++i) {
    float ga = 0.0f, gb = 0.0f;
    for (int j = 0; j < 3; ++j) {
      ga += g[i][j] * A[j];
      gb += g[i][j] * B[j];
    }
    // The factor 2 relies on g being symmetric; the second term differentiates ha^2, whose slope
    // by A[i] is 2 ha H[i] / a[i].
    p.GA[i] = 2.0f * (ga - ha * H[i] / (4.0f * s2 * a[i]));
    p.GB[i] = use_b ? 2.0f * (gb - hb * H[i] / (4.0f * s2 * a[i])) : 0.0f;
  }
  return p;
}

Vec3 Row_Times(const Vec3& H, const Mat3I& D) {
  Vec3 r{};
  // D is read by columns, so the result dotted with x equals H dotted with D x.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i] += float(D[j][i]) * H[j];
  return r;
}

Mat3 To_Real(const Mat3I& m) {
  Mat3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = float(m[i][j]);
  return r;
}

Mat3 Product(const Mat3& a, const Mat3& b) {
  Mat3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
  return r;
}

Vec3 Apply(const Mat3& m, const Vec3& v) {
  return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
          m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

void Stop_For_Atom(const std::string& what, int phase, int atom) {
  // The values at fault stand on the atom's lines of the control file: name the place.
  Run_IO::Write_Control_File_Place(Atom(atom).Control_Line);
  Run_IO::Stop_With_Message(" => " + what + " of atom " + std::string(QZTV_Strings::Trim(Atom(atom).Atom_Label)) +
                                " in phase " + std::to_string(phase),
                            1);
  platform::Error_Stop();
}

}  // namespace Structure_Factors
