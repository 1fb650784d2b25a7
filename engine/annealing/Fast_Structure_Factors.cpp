// The atom-reflection table, the fast structure factors that read it, and the
// atom orbits.
#include "engine/annealing/Fast_Structure_Factors.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>
#include <vector>

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/reflections/Integrated_Intensities.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/rigid_bodies/Rigid_Body_Strfac.h"
#include "engine/scattering/Species_Scattering.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Atom_Reflection_Table.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Species_Form_Factor_Arrays.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"
#include "symmetry/QZTV_Symmetry.h"

namespace Annealing {

namespace SF = Structure_Factors;
using Engine_State::Atom;
using Engine_State::Job;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;

// Speeds up repeated structure factors by looking up each atom's scattering factor instead of
// computing it. Set_Atom_Reflection_Table fills one row per reflection and atom. The two fast
// routines then read it through Table_Structure_Factor and differ only in where the atom positions
// come from. The table has to be filled first, with the same R1 and the same atoms, because rows
// are found by position alone. Write_Atom_Orbits prints the symmetry images of the atoms, and this
// flag makes it label them on its first call only.
bool Orbit_Labels_Wanted = true;

namespace {

// The magnetic form factor of species m: the tabulated curve when the pattern's
// table code covers it and the curve has points, else <j0> from its
// coefficients.
float Magnetic_Factor(int n, int m, float s2) {
  const auto& s = Engine_State::Species_Form_Factors(n);
  const int nsc = Job.Nsc[std::size_t(n - 1)];
  // A negative code gives the number of species with tables: -3 covers species 1 to 3.
  if (nsc < 0 && m <= -nsc && s.Table_Count[std::size_t(m - 1)] > 0) {
    float value = 0.0f;
    Species_Scattering::Interpolate_Species_Table(n, 2000.0f * std::sqrt(s2), m, value);
    return value;
  }
  const auto& c = s.Species_Values[std::size_t(m - 1)];
  // Three Gaussians in s2 plus a constant; at s2 = 0 it is the sum c[0] + c[2] + c[4] + c[6].
  return c[0] * std::exp(-c[1] * s2) + c[2] * std::exp(-c[3] * s2) + c[4] * std::exp(-c[5] * s2) + c[6];
}

// Column 0 is the species used for scattering and column 1 the one used for the magnetic form
// factor. The callers treat 0 as no species.
int Species(int atom, int pattern, int column) {
  return Engine_State::Atom_Species(atom)[std::size_t(pattern - 1)][std::size_t(column)];
}

// The sum over atoms and operators with the atoms at `position(atom)`.
template <class Position>
void Table_Structure_Factor(SF::Strfac_Arguments& args, int R1, Position position) {
  const int n = args.Pattern, p = args.Phase, nat = args.Nat, r = args.Reflection;
  const float s2 = args.S2;
  const Vec3& h = args.H;
  const bool acentric = args.Cen == 1;
  const auto& species = Engine_State::Species_Form_Factors(n);

  // The phase h.(Rx + t) equals (hR).x + h.t. Both parts are worked out once per operator here, so
  // the atom loop needs only one dot product for each.
  struct Op {
    Vec3 hs{};
    float ht = 0.0f;
  };
  std::vector<Op> ops(std::size_t(std::max(args.Nsym, 0)));
  for (int k = 1; k <= args.Nsym; ++k) {
    SF::Mat3I R;
    Vec3 t;
    SF::Phase_Operator(p, k, R, t);
    auto& op = ops[std::size_t(k - 1)];
    for (int j = 0; j < 3; ++j)
      op.hs[std::size_t(j)] = h[0] * float(R[0][j]) + h[1] * float(R[1][j]) + h[2] * float(R[2][j]);
    op.ht = h[0] * t[0] + h[1] * t[1] + h[2] * t[2];
  }

  float A = 0, A2 = 0, B = 0, B2 = 0;  // f and f'' parts, cosine and sine sums
  for (int i = 1; i <= nat; ++i) {
    const int a = args.First_Atom + i;
    const auto& v = Atom(a).Slots.Value;
    // Slot 4 scales the atom and slot 3 damps it with s2, before any anisotropic term.
    const float T = v[4] * std::exp(-v[3] * s2);
    // Rows run from R1 downwards, nat to a reflection: R1 = 10, r = 8, nat = 5 and i = 2 give row
    // 12. This must match the order in which the table is filled.
    const float f = Engine_State::Atom_Reflection_Table((R1 - r) * nat + i, 1);
    const int sp = Species(a, n, 0);
    const float fpp = sp > 0 ? species.Species_Fpp[std::size_t(sp - 1)] : 0.0f;
    const Vec3 x = position(a);
    // Without anisotropic terms the exponent is 0 and its factor exactly 1: no exponential.
    const bool anisotropic = std::any_of(v.begin() + 12, v.begin() + 18, [](float b) { return b != 0.0f; });
    float C = 0, S = 0;
    for (const auto& op : ops) {
      const Vec3& q = op.hs;
      const float phi = SF::Two_Pi * (q[0] * x[0] + q[1] * x[1] + q[2] * x[2] + op.ht);
      // The rotated indices are used, so the atom's own tensor serves all operators. The
      // off-diagonal terms occur twice in the symmetric tensor, hence the factor 2.
      const float Ta =
          anisotropic
              ? std::exp(-(v[12] * q[0] * q[0] + v[13] * q[1] * q[1] + v[14] * q[2] * q[2] + 2.0f * v[15] * q[0] * q[1] +
                           2.0f * v[16] * q[0] * q[2] + 2.0f * v[17] * q[1] * q[2]))
              : 1.0f;
      C += Ta * std::cos(phi);
      // Sine sums are taken only when Cen is 1. Otherwise S stays 0, and so do B and B2.
      if (acentric) S += Ta * std::sin(phi);
    }
    A += f * T * C;
    A2 += fpp * T * C;
    B += f * T * S;
    B2 += fpp * T * S;
  }
  args.F2 = Rigid_Bodies::Fast_Strfac_Result(args, A, A2, B, B2);
}

}  // namespace

void Set_Atom_Reflection_Table(int n, int p, int first, int R1, int R2, const Metric& metric) {
  const int nat = Phase(p).Nat;
  // The product is formed in 64 bits, so a very large request cannot overflow before it is
  // compared with the limit.
  const long long rows = (long long)(R1 - R2 + 1) * nat;
  if (rows > Run_Dimensions::MaxPOINT) {
    Run_IO::Write_Message_Value("W A R N I N G: Number of atoms x Reflections too big!: NATM x NREF =", int(rows), 0.0f,
                                1);
    Run_IO::Stop_With_Message(
        " To overcome this problem increase MaxPOINT "
        "above NATM x NREF in helvorin.dim",
        1);
    // If the stop call comes back, the table is left as it was.
    return;
  }
  auto& table = Engine_State::Atom_Reflection_Rows;
  if (int(table.size()) != Run_Dimensions::MaxPOINT) table.assign(std::size_t(Run_Dimensions::MaxPOINT), {0.0f, 0.0f});
  const auto& pp = Phase_Pattern(p, n);
  const bool electrons = std::abs(pp.Jtyp) == 4;
  int row = 0;
  for (int r = R1; r >= R2; --r) {
    Vec3 h{};
    float s2 = 0.0f, lambda = 0.0f;
    Search_Reflection(n, p, r, metric, h, s2, lambda);
    Integrated_Intensities::Sxtal_Extinction_Factor(n, r, p, h, s2, lambda);
    for (int i = 1; i <= nat; ++i) {
      const int a = first + i;
      const int sp = Species(a, n, 0);
      float f = 0.0f, fpp = 0.0f;
      // An atom without a species keeps f = 0 and so adds nothing to the sum.
      if (sp > 0) Rigid_Bodies::Species_Factor(n, sp, s2, electrons, f, fpp);
      ++row;
      Engine_State::Atom_Reflection_Table(row, 1) = f;
      const int m = Species(a, n, 1);
      // The second column is written only for atoms with a magnetic species number within
      // 1..N_SPE.
      if (m > 0 && m <= Engine_Limits::N_SPE) Engine_State::Atom_Reflection_Table(row, 2) = Magnetic_Factor(n, m, s2);
    }
  }
}

void Search_Reflection(int n, int p, int r, const Metric& metric, Vec3& h, float& s2, float& lambda) {
  const int kv = Run_Dimensions::IHKL(r, n);
  // With kv = 0 the reflection has no propagation vector. Entry 0 is then read only to keep the
  // index valid, and the zero weight removes it. Otherwise (1, 0, 2) with k = (0.5, 0, 0) gives
  // (1.5, 0, 2).
  const float weight = kv == 0 ? 0.0f : 1.0f;
  const auto& k = Phase(p).Kvec_Value[std::size_t(kv == 0 ? 0 : kv - 1)];
  const auto hkl = Reflection_Input::Decode_Irefs(Run_Dimensions::IREFS(r, n));
  h = {float(hkl.h) + weight * k[0], float(hkl.k) + weight * k[1], float(hkl.l) + weight * k[2]};
  // Each cross term is added once, so the off-diagonal metric entries must already hold the full
  // coefficients, factor 2 included.
  const float inv_d2 = metric[0][0] * h[0] * h[0] + metric[1][1] * h[1] * h[1] + metric[2][2] * h[2] * h[2] +
                       metric[1][2] * h[1] * h[2] + metric[0][2] * h[0] * h[2] + metric[0][1] * h[0] * h[1];
  // This is 1/(4d^2), the square of sin(theta)/lambda: d = 2 gives 0.0625.
  s2 = inv_d2 / 4.0f;
  const auto& pp = Phase_Pattern(p, n);
  // With Jtyp -1 each reflection has its own wavelength in column 5 of REFS; otherwise one value
  // serves the pattern.
  lambda = pp.Jtyp == -1 ? Run_Dimensions::REFS(r, 5, n) : pp.Integrated.Lambda;
}

void Fast_Strfac_Reflection(SF::Strfac_Arguments& args, int R1) {
  Table_Structure_Factor(args, R1, [](int a) {
    const auto& v = Atom(a).Slots.Value;
    return Vec3{v[0], v[1], v[2]};
  });
}

void Fast_Strfac_Table_Reflection(SF::Strfac_Arguments& args, int R1) {
  // The mode tables are built once per phase and reused while this flag is not 0. It has to be set
  // back to 0 when the atoms move, or the old positions are used again.
  int& ready = Job.Atom_Tables_Ready[std::size_t(args.Phase - 1)];
  if (ready == 0) {
    SF::Set_Mode_Tables(args.Phase, args.Nat, args.First_Atom);
    ready = 1;
  }
  // Mode_Positions is indexed by the atom number over all phases, not by the place within this
  // one.
  Table_Structure_Factor(args, R1, [](int a) { return SF::Mode_Positions[std::size_t(a - 1)]; });
}

void Write_Atom_Orbits(int p, int first, int unit) {
  platform::Write_Line(unit, "   ");
  const auto& group = Phase(p).Phase_Space_Group;
  // 192 is the largest number of general positions a space group has in its conventional cell.
  std::array<Vec3, 192> orbit{};
  for (int i = 1; i <= Phase(p).Nat; ++i) {
    const int a = first + i;
    // Later calls put 16 blanks in place of the label, so the line layout stays the same.
    const std::string text =
        Orbit_Labels_Wanted
            ? QZTV_Strings::Padded(
                  QZTV_Strings::Padded(Atom(a).Typ, 4) + "  " + QZTV_Strings::Padded(Atom(a).Atom_Label, 6), 16)
            : std::string(16, ' ');
    const auto& v = Atom(a).Slots.Value;
    int count = 0;
    QZTV_Symmetry::Point_Orbit(Vec3{v[0], v[1], v[2]}, group, count, std::span<Vec3>(orbit));
    for (int k = 0; k < count; ++k) platform::Write(unit, "(3F14.8,10X,A)", orbit[std::size_t(k)], text);
  }
  // The flag is shared by all phases, so a call for one phase also ends the labels of the others.
  Orbit_Labels_Wanted = false;
}

}  // namespace Annealing
