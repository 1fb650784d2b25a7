// The atom keyword file of a phase: every image of every atom under the phase's operators,
// with the moment and the magnetic phase of each image for a magnetic phase.
#include "engine/exchange/Viewer_Files.h"
#include "engine/exchange/Viewer_Internal.h"

#include "engine/services/Engine_Limits.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace Viewer_Files {

using Engine_State::Atom;
using Engine_State::Phase;
using Plot_Files::Vec3;
using QZTV_Math_General::Cosd_sp;
using QZTV_Math_General::Sind_sp;
using QZTV_Strings::Padded;
using QZTV_Strings::Trim;
using namespace detail;

namespace {

using Code_Table = std::array<std::array<int, Engine_Limits::NMAGM>, Engine_Limits::N_EQ>;

// Slot numbers count from 1, so slot 1 is Value[0]. Mult below follows the same numbering, which
// keeps a value and its multiplier under one number.
float Slot(const Engine_State::Atom_Record& a, int k) { return a.Slots.Value[std::size_t(k - 1)]; }
float Mult(const Engine_State::Atom_Record& a, int k) { return a.Slots.Mult[std::size_t(k - 1)]; }
Vec3 Slots(const Engine_State::Atom_Record& a, int first) { return {Slot(a, first), Slot(a, first + 1), Slot(a, first + 2)}; }
float Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Matrix9 is stored by columns: row i, column j lies at i + 3 * j. A matrix built for this
// function must be filled in the same order.
Vec3 Times(const Plot_Files::Matrix9& m, const Vec3& v) {
  Vec3 out{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[std::size_t(i)] += m[std::size_t(i + 3 * j)] * v[std::size_t(j)];
  return out;
}

// The tolerance applies to each coordinate as it stands, without wrapping by a cell: 0.0001 and
// 0.9999 are different positions here.
bool Within(const Vec3& a, const Vec3& b) {
  return std::abs(a[0] - b[0]) <= 0.0002f && std::abs(a[1] - b[1]) <= 0.0002f && std::abs(a[2] - b[2]) <= 0.0002f;
}
bool Listed(const std::vector<Vec3>& list, const Vec3& x) {
  for (const Vec3& y : list)
    if (Within(y, x)) return true;
  return false;
}

// Brought into [0, 0.99999) by whole cells, L the net shift.
Vec3 Reduced(const Vec3& x, Vec3& L) {
  Vec3 r = x;
  // L is what was added to x, so the result is x + L. For -1.25 two passes add 1 each, giving 0.75
  // with L = 2; for 1.3 the result is 0.3 with L = -1. The caller needs this sign for the phase of
  // a moment.
  L = {};
  bool changed = true;
  while (changed) {
    changed = false;
    for (int c = 0; c < 3; ++c)
      if (r[std::size_t(c)] < 0.0f) {
        r[std::size_t(c)] += 1.0f;
        L[std::size_t(c)] += 1.0f;
        changed = true;
      }
    for (int c = 0; c < 3; ++c)
      if (r[std::size_t(c)] >= 0.99999f) {
        r[std::size_t(c)] -= 1.0f;
        L[std::size_t(c)] -= 1.0f;
        changed = true;
      }
  }
  return r;
}

// One pass per coordinate, as the expansions of name lines take it.
Vec3 Reduced_Once(Vec3 q) {
  // A coordinate moves by one cell at most in each direction: 1.25 gives 0.25 and -0.25 gives
  // 0.75, but 2.3 gives 1.3.
  for (float& c : q) {
    if (c >= 0.99999f) c -= 1.0f;
    if (c < 0.0f) c += 1.0f;
  }
  return q;
}

std::string Usage_Text(bool displacive, bool magnetic) {
  // A vector with neither flag is still marked MAG, with one leading blank instead of the two of a
  // purely magnetic one.
  const char* t = displacive && magnetic ? "DEP MAG" : magnetic ? "  MAG" : displacive ? "  DEP" : " MAG";
  return Padded(t, 16);
}

void Write_Name_Line(int unit, const Engine_State::Atom_Record& a, int serial, const Vec3& x) {
  const std::string name = Padded(std::string(Trim(a.Atom_Label)) + "_" + std::to_string(serial), 10);
  platform::Write(unit, "(A8,1X,3F8.5)", name, x);
}

void Write_Vector_Lines(int unit, int phase, bool conical) {
  const auto& ph = Phase(phase);
  int c = std::abs(ph.Nvk);
  // With the flag "Y" half of the vectors are listed: Nvk = -4 gives 2, the sign of Nvk having
  // been dropped first.
  if (Trim(ph.Minus_K_Flag) == "Y") c /= 2;
  c = std::min(c, Engine_Limits::N_EQ);
  // A conical phase with Irf 0 in pattern 1 lists a zero vector as number 1 and its own first
  // vector as number 2. The MK_P lines of Write_Atm_File use the same two numbers under the same
  // condition, so the two places must change together.
  if (conical && Engine_State::Phase_Pattern(phase, 1).Irf == 0) {
    platform::Write(unit, "(A,I3)", "VECK ", c + 1);
    platform::Write(unit, "(A,I1,A,3F9.5)", "Vk_", 1, " ", Vec3{});
    platform::Write(unit, "(A,I1,A,3F9.5)", "Vk_", 2, " ", ph.Kvec_Value[0]);
    return;
  }
  platform::Write(unit, "(A,I3)", "VECK ", c);
  for (int j = 1; j <= c; ++j) {
    // A vector number of two digits or more is written whole.
    const bool displacive = ph.Kvec_Has_Displacements[std::size_t(j)] != 0;
    const bool magnetic = ph.Kvec_Has_Moments[std::size_t(j - 1)] != 0;
    platform::Write(unit, "(A,3F9.5,3X,A)", "Vk_" + std::to_string(j) + " ", ph.Kvec_Value[std::size_t(j - 1)],
                    Usage_Text(displacive, magnetic));
  }
}

}  // namespace

// Writes the header, settles the operator list, then takes the atoms one by one. The phase's atoms
// are Atom(atom_offset + 1) to Atom(atom_offset + Nat). Beyond the file, a call leaves the
// module's lattice set to this phase and may zero Sym_Trans[0].
void Write_Atm_File(int phase, int atom_offset) {
  auto& ph = Phase(phase);
  const int jbt = ph.Jbt, aj = std::abs(jbt), jdi = ph.Jdi;
  // A phase with |Jbt| = 15 and Jdi = 2 is modulated but not magnetic: it gets the vector lines in
  // the header, while its atoms are written as plain name lines.
  const bool magnetic = aj == 1 || aj == 5 || aj == 10 || (aj == 15 && jdi != 2);
  const bool modulated = aj == 15;
  const bool conical = aj == 5;
  const std::string symbol = Padded(ph.Phase_SpG_Symbol, 20);
  const int irf = Engine_State::Phase_Pattern(phase, 1).Irf;

  // The lattice is shared module state, and the reference taken next is read for each image
  // further down. It must therefore describe this phase before the atom loop starts.
  Engine_State::Set_Phase_Lattice(phase);
  const auto& lattice = QZTV_Symmetry::Lattice_State;
  const int unit = Open_Phase_File_Or_Stop(18, phase);
  if (unit < 0) return;
  const auto& cell = ph.Phase_Cell_Record;
  platform::Write(unit, "(A,I3)", "TITLE  Atom coordinates of phase no:", phase);
  platform::Write(unit, "(A,6F11.6)", "CELL ", cell.Cell_Lengths, cell.Cell_Angles);
  platform::Write(unit, "(A,A)", "SPGR ", symbol);
  if (magnetic || modulated) {
    platform::Write(unit, "(A,I3)", "JBTV ", 1);
    Write_Vector_Lines(unit, phase, conical);
  }

  // The operators.  A centric magnetic phase takes the group generated by its reduced
  // operators and the inversion, each inverted operator with the matrix of the operator it
  // comes from: both are this writer's own copies, so the phase keeps its group for the
  // outputs that follow.
  QZTV_Symmetry::SpaceGroup_Type rebuilt;
  const QZTV_Symmetry::SpaceGroup_Type* group = &ph.Phase_Space_Group;
  Code_Table codes = ph.Mag_Rot_Index;
  int n = 0;
  if (magnetic && ph.Cen == 2) {
    const auto& g = ph.Phase_Space_Group;
    std::vector<std::string> generators;
    for (int k = 0; k < g.Reduced_Count && k < int(g.Operator_Texts.size()); ++k)
      generators.push_back(Padded(Trim(g.Operator_Texts[std::size_t(k)]), 80));
    generators.push_back(Padded("-x,-y,-z", 80));
    QZTV_Symmetry::Set_SpaceGroup("", rebuilt, std::span<const std::string>(generators), int(generators.size()), "GEN");
    // Building a group sets the module's lattice: the phase's own is the one left behind.
    Engine_State::Set_Phase_Lattice(phase);
    group = &rebuilt;
    // The copy below relies on operator r + j being the inverted form of operator j. With r = 4,
    // rows 5 to 8 take the codes of rows 1 to 4. Atoms that share a Mag column just repeat the
    // same copy.
    const int r = rebuilt.Reduced_Count;
    for (int i = 1; i <= ph.Nat; ++i) {
      const int s = Atom(atom_offset + i).Mag;
      if (s < 1 || s > Engine_Limits::NMAGM) continue;
      for (int j = 1; j <= r && r + j <= Engine_Limits::N_EQ; ++j)
        codes[std::size_t(r + j - 1)][std::size_t(s - 1)] = codes[std::size_t(j - 1)][std::size_t(s - 1)];
    }
    n = rebuilt.Multiplicity;
  } else {
    // The reduced operators alone suffice here: where the whole cell is wanted, the inverted and
    // centred images are added after each atom's operator loop.
    n = ph.Phase_Space_Group.Reduced_Count;
  }
  // The count is held to the operators actually stored, and n is then reset to the size of the
  // list, so the image loop cannot index past it.
  std::vector<QZTV_Symmetry::Symmetry_Operator_Type> ops(group->Operators.begin(),
                                                        group->Operators.begin() + std::min<std::ptrdiff_t>(
                                                                                       n, std::ptrdiff_t(group->Operators.size())));
  n = int(ops.size());
  // Only the positive code 5 is cut to one operator; -5 keeps its list. The zero translation is
  // also stored in the phase itself, so it outlasts this call.
  if (jbt == 5 || n == 0) {
    n = 1;
    if (ops.empty()) ops.push_back({{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {}});
    ops.resize(1);
    ops[0].Translation = {};
    ph.Sym_Trans[0] = {0.0f, 0.0f, 0.0f};
  }

  const Phase_Geometry geometry = Geometry_Of(phase);
  std::array<Vec3, 3> U{};  // cone vectors, set at the phase's first atom
  std::vector<Vec3> list;   // the images of the current atom as generated
  for (int i = 1; i <= ph.Nat; ++i) {
    const auto& a = Atom(atom_offset + i);
    // With |Jbt| 10 or 15 and |Jdi| = 1, only atoms whose N_t is 1 or 3 are written.
    if ((aj == 10 || aj == 15) && std::abs(jdi) == 1 && !(a.N_t == 1 || a.N_t == 3)) continue;
    Vec3 kv{}, R{}, I{}, F{};
    if (magnetic) {
      // A positive Vek is the vector number and 0 means the first. A negative one is moved on by
      // half of Nvk under the flag "Y", otherwise by 1: Vek = -1 with Nvk = 4 gives vector 3 with
      // the flag and 2 without.
      int v = a.Vek > 0 ? a.Vek : a.Vek == 0 ? 1 : std::abs(a.Vek) + (Trim(ph.Minus_K_Flag) == "Y" ? ph.Nvk / 2 : 1);
      if (v > Engine_Limits::N_EQ) v = 1;
      kv = ph.Kvec_Value[std::size_t(v - 1)];
      if (conical) {
        // The skip above never applies to a conical phase, so its first atom always sets U, and
        // the later atoms reuse it whatever their own slots 9 and 10 hold.
        if (i == 1) {
          const float phi = Slot(a, 9), theta = Slot(a, 10);
          const float cp = Cosd_sp(phi), sp = Sind_sp(phi), ct = Cosd_sp(theta), st = Sind_sp(theta);
          const Vec3& L = geometry.lengths;
          // Three perpendicular directions, each component scaled by the matching length: U[2]
          // points along the angles phi and theta, U[0] and U[1] lie across it. With both angles 0
          // they are (L0, 0, 0), (0, L1, 0) and (0, 0, L2).
          U = {Vec3{L[0] * cp * ct, L[1] * sp * ct, -L[2] * st}, Vec3{-L[0] * sp, L[1] * cp, 0.0f},
               Vec3{L[0] * cp * st, L[1] * sp * st, L[2] * ct}};
        }
        // The moment m is split by psi into a part m sin(psi) across the cone axis, for R and I,
        // and a part m cos(psi) along it, for F. At psi = 90 nothing is left for F.
        const float m = Slot(a, 6), psi = Slot(a, 7);
        const float s = m * Sind_sp(psi), c = m * Cosd_sp(psi);
        R = Times(geometry.orth_cr, {s * U[0][0], s * U[0][1], s * U[0][2]});
        I = Times(geometry.orth_cr, {s * U[1][0], s * U[1][1], s * U[1][2]});
        if (irf == 0) F = Times(geometry.orth_cr, {c * U[2][0], c * U[2][1], c * U[2][2]});
      } else if (jbt == -1 || jbt == -10 || jbt == -15) {
        // For these negative codes slots 6 to 11 hold two spherical triples; for the others they
        // are used directly as components.
        R = geometry.Spherical(Slot(a, 6), Slot(a, 7), Slot(a, 8));
        I = geometry.Spherical(Slot(a, 9), Slot(a, 10), Slot(a, 11));
      } else {
        R = Slots(a, 6);
        I = Slots(a, 9);
      }
    }
    const Vec3 x = Slots(a, 1);
    const std::string label = Padded(a.Atom_Label, 6);
    list.clear();
    for (int j = 1; j <= n; ++j) {
      const auto& op = ops[std::size_t(j - 1)];
      Vec3 X = x;
      // The conical case leaves X at the atom's own position for every operator, so the test
      // against the list below drops all images after the first.
      if (!conical) {
        for (int r = 0; r < 3; ++r) {
          float s = op.Translation[std::size_t(r)];
          for (int c = 0; c < 3; ++c) s += float(op.Rotation[std::size_t(r)][std::size_t(c)]) * x[std::size_t(c)];
          X[std::size_t(r)] = s;
        }
      }
      Vec3 L{};
      const Vec3 Xr = Reduced(X, L);
      // The comparison uses X before reduction. In a centred non-magnetic phase repeated images
      // are kept. Since a dropped image never enters the list, the serial numbers run without
      // gaps.
      if (j >= 2 && (lattice.Count == 1 || magnetic) && Listed(list, X)) continue;
      list.push_back(X);
      const int serial = int(list.size());

      // These stay unrotated for a conical phase, for Mag = 0 and for an operator beyond the code
      // table.
      Vec3 Rj = R, Ij = I;
      float P = 0.0f;
      if (magnetic) {
        // Moving the image by L cells changes its phase by k.L: x = -0.25 is written as 0.75 with
        // L = 1, which for k = 0.5 adds 0.5.
        P = (ph.Nvk != 0 ? Dot(kv, L) : 0.0f) + Slot(a, 12);
        if (conical) {
          // Xr is X + L, so with Nvk not 0 the two vector terms combine to -k.X and the choice of
          // cell drops out.
          P += Slot(a, 8) - Dot(kv, Xr);
        } else if (a.Mag != 0 && a.Mag <= Engine_Limits::NMAGM && j <= Engine_Limits::N_EQ) {
          // The code is a matrix number counted from 1 with a sign: -3 takes minus the third
          // matrix. A code of 0 or beyond the table leaves M zero, and so both moment vectors.
          const int c = codes[std::size_t(j - 1)][std::size_t(a.Mag - 1)];
          Plot_Files::Matrix9 M{};
          if (c != 0 && std::abs(c) <= int(QZTV_Symmetry::Rotation_Matrices.size())) {
            const auto& T = QZTV_Symmetry::Rotation_Matrices[std::size_t(std::abs(c) - 1)];
            const float sign = c > 0 ? 1.0f : -1.0f;
            for (int r = 0; r < 3; ++r)
              for (int s = 0; s < 3; ++s) M[std::size_t(r + 3 * s)] = sign * float(T[std::size_t(r)][std::size_t(s)]);
          }
          Rj = Times(M, R);
          Ij = Times(M, I);
          P += ph.MPhas[std::size_t(j - 1)][std::size_t(a.Mag - 1)];
        }
      }

      if (jdi == -1) {
        // Vek may be 0 or negative, but the vector number written is at least 1.
        const int K = std::max(std::abs(a.Vek), 1);
        auto atom_line = [&] {
          platform::Write(unit, "(A,A,1X,5F9.5,5X,A)", "ATOM ", label, Xr, Slot(a, 4), 1.0f, Padded(a.Typ, 4));
        };
        const char* mk = "(A,I3,1X,6F9.3,F9.5)";
        if (magnetic && conical) {
          atom_line();
          if (irf != 0) {
            platform::Write(unit, mk, "MK_P ", K, Rj, Ij, P);
          } else {
            platform::Write(unit, mk, "MK_P ", 1, F, Vec3{}, 0.0f);
            platform::Write(unit, mk, "MK_P ", 2, Rj, Ij, P);
          }
        } else {
          // An atom with |Vek| of 2 or more adds only its MK_P line, without an ATOM line of its
          // own.
          if (std::abs(a.Vek) <= 1) atom_line();
          platform::Write(unit, mk, "MK_P ", K, Rj, Ij, P);
        }
      } else if (magnetic) {
        platform::Write(unit, "(A,1X,A,I3,1X,I2,1X,5F8.5,3F8.3)", label, Padded(a.Typ, 4), a.Mag, a.Vek, Xr, Slot(a, 4),
                        1.0f, Rj);
        platform::Write(unit, "(16X,8F8.2)", std::span<const float>(a.Slots.Mult.data(), 8));
        platform::Write(unit, "(6F8.3,F8.5)", Ij, Slot(a, 13), Slot(a, 14), Slot(a, 15), P);
        // Multiplier 12 comes last so that it stands in the place of P on the line before, to
        // which slot 12 contributes.
        platform::Write(unit, "(7F8.2)", Mult(a, 9), Mult(a, 10), Mult(a, 11), Mult(a, 13), Mult(a, 14), Mult(a, 15),
                        Mult(a, 12));
      } else {
        // Name lines from the operators carry X as generated, not brought into the cell.
        Write_Name_Line(unit, a, serial, X);
      }
    }

    // The whole cell content of a non-magnetic phase: the inverted images, then the
    // centred ones, each new image once.
    if (!magnetic && std::abs(jdi) == 2) {
      if (ph.Cen == 2) {
        // The size is fixed before the loop because the list grows inside it; only the images from
        // the operators are inverted.
        const std::size_t before = list.size();
        for (std::size_t e = 0; e < before; ++e) {
          const Vec3 q = Reduced_Once({-list[e][0], -list[e][1], -list[e][2]});
          if (Listed(list, q)) continue;
          list.push_back(q);
          Write_Name_Line(unit, a, int(list.size()), q);
        }
      }
      if (lattice.Count >= 2) {
        // Counted again so that the inverted images are centred as well. Vector 1 is passed over,
        // and the images of one centring are not shifted by the next.
        const std::size_t before = list.size();
        for (int v = 2; v <= lattice.Count; ++v) {
          const Vec3& t = lattice.Vectors[std::size_t(v - 1)];
          for (std::size_t e = 0; e < before; ++e) {
            // For example 0.75 + 0.5 = 1.25 is brought back to 0.25 before it is compared with the
            // list.
            const Vec3 q = Reduced_Once({list[e][0] + t[0], list[e][1] + t[1], list[e][2] + t[2]});
            if (Listed(list, q)) continue;
            list.push_back(q);
            Write_Name_Line(unit, a, int(list.size()), q);
          }
        }
      }
    }
  }
  platform::Close_Unit(unit);
}

}  // namespace Viewer_Files
