// The cell of a phase as the structure factors use it: the cell constraints of its Laue
// class, the cell metrics (listed once per phase), the local frame of every atom with an
// orbital density model (from an angle and axis, or from four atoms of the phase), and the
// Cartesian conversion matrices kept with the phase.
#include "engine/setup/Setup_Phase_Stages.h"

#include "crystal/QZTV_Cell_Metrics.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Math_3D.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

#include <cmath>
#include <string>

namespace Setup_Phase {

namespace {

using namespace Engine_State;
using platform::Write;
using QZTV_Strings::Padded;
using QZTV_Strings::Trim;
using V3 = std::array<float, 3>;

float Norm(const V3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Multiplies the matrix by x as a column vector. The callers pass differences of fractional
// positions, so the result is a bond-like vector that does not depend on the origin.
V3 To_Cartesian(const Mat3& m, const V3& x) {
  V3 r{};
  for (int i = 0; i < 3; ++i)
    r[std::size_t(i)] = m[std::size_t(i)][0] * x[0] + m[std::size_t(i)][1] * x[1] + m[std::size_t(i)][2] * x[2];
  return r;
}

// The fractional position of the first atom of the phase with the label; false when none has it.
bool Labelled_Position(int offset, int phase, const std::string& label, V3& x) {
  // Both labels are padded to six characters, so trailing blanks make no difference to the
  // comparison.
  const std::string want = Padded(label, 6);
  for (int n = offset + 1; n <= offset + Phase(phase).Nat; ++n) {
    if (Padded(Atom(n).Atom_Label, 6) != want) continue;
    const auto& v = Atom(n).Slots.Value;
    x = {v[0], v[1], v[2]};
    return true;
  }
  return false;
}

// The frame from the line; false when it cannot be had.
bool Frame_From_Atoms(int offset, int phase, std::string_view line, Mat3& rotation) {
  // The line holds two axis numbers i and j and four atom labels A, B, C and D. Axis i lies along
  // A to B, axis j along the part of C to D perpendicular to it, and the remaining axis along
  // their normal. The rotation is written after the last check, so a failure leaves it untouched.
  std::array<std::string, 12> words;
  int count = 0;
  QZTV_Strings::Get_Words(line, words, count);
  if (count < 6) return false;
  int i = 0, j = 0;
  if (platform::List_Read(words[0], i) != 0 || platform::List_Read(words[1], j) != 0) return false;
  if (i < 1 || i > 3 || j < 1 || j > 3 || i == j) return false;
  // The three axis numbers add up to 6, so i = 1 and j = 3 leave k = 2; this relies on the range
  // and inequality checks above.
  const int k = 6 - i - j;
  std::array<V3, 4> x{};
  for (int a = 0; a < 4; ++a)
    if (!Labelled_Position(offset, phase, words[std::size_t(2 + a)], x[std::size_t(a)])) return false;
  const Mat3& m = Phase(phase).Phase_Cell_Record.Cr_Orth_cel;
  const V3 v1 = To_Cartesian(m, {x[1][0] - x[0][0], x[1][1] - x[0][1], x[1][2] - x[0][2]});
  const V3 v2 = To_Cartesian(m, {x[3][0] - x[2][0], x[3][1] - x[2][1], x[3][2] - x[2][2]});
  const float l1 = Norm(v1);
  // A and B at the same position give no direction, and the division below would fail.
  if (l1 < 1.0e-7f) return false;
  const V3 e1{v1[0] / l1, v1[1] / l1, v1[2] / l1};
  V3 n = QZTV_Math_3D::Cross_Product(e1, v2);
  const float ln = Norm(n);
  // As e1 has unit length, ln is the length of the part of v2 perpendicular to it; it vanishes
  // when C and D coincide or their line is parallel to that of A and B.
  if (ln < 1.0e-7f) return false;
  n = {n[0] / ln, n[1] / ln, n[2] / ln};
  const V3 e2 = QZTV_Math_3D::Cross_Product(n, e1);
  // The unit vectors become columns of the matrix, each in the column of its axis number.
  for (int r = 0; r < 3; ++r) {
    rotation[std::size_t(r)][std::size_t(i - 1)] = e1[std::size_t(r)];
    rotation[std::size_t(r)][std::size_t(j - 1)] = e2[std::size_t(r)];
    rotation[std::size_t(r)][std::size_t(k - 1)] = n[std::size_t(r)];
  }
  return true;
}

Mat3 Unit() { return {{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}}; }

}  // namespace

void Atom_Local_Rotation(int offset, int phase, std::string_view line, int length, Mat3& rotation) {
  // A negative length counts as zero and one beyond the end is cut to the line, so substr stays in
  // range.
  const std::string_view text = line.substr(0, std::min<std::size_t>(line.size(), std::size_t(std::max(0, length))));
  rotation = Unit();
  if (Frame_From_Atoms(offset, phase, text, rotation)) return;
  rotation = Unit();
  Write(Out, "(A)", "");
  Write(Out, "(A)", "  => WARNING! The given atom information cannot be used for calculating the rotation matrix");
  Write(Out, "(A,A,A)", "     The input line is:", Trim(text), " -> The rotation matrix is fixed to be the unit matrix");
  Write(Out, "(A)", "");
}

void Cell_Report_And_Frames(int phase, bool& first) {
  auto& ph = Phase(phase);
  const auto& cell = ph.Phase_Cell_Record;
  Write(Out, "(A)", "");
  Write(Out, "(A,A)", " => Cell constraints according to Laue symmetry: ", Padded(ph.Phase_Space_Group.Laue_Class, 5));
  if (first) {
    first = false;
    QZTV_Cell_Metrics::Write_Cell_Info(cell, Out);
    const int offset = First_Atom_Offset(phase);
    for (int n = offset + 1; n <= offset + ph.Nat; ++n) {
      const auto& atom = Atom(n);
      // Spc counts the orbital models from one; an atom whose number has no model is passed over.
      // Atoms with the same Spc share one record, and its frame is written again for each.
      if (!Is_Density_Model_Type(atom.Typ) || atom.Spc < 1 || atom.Spc > int(Job.Orbital_Models.size())) continue;
      auto& obj = Job.Orbital_Models[std::size_t(atom.Spc - 1)];
      if (obj.Frame_By_Atoms)
        Atom_Local_Rotation(offset, phase, Padded(obj.Text, 80), 80, obj.Frame_Rotation);
      else
        obj.Frame_Rotation = QZTV_Cell_Metrics::Rotation_About_Axis(obj.Frame_Axis, -obj.Frame_Angle, &cell);
      Write(Out, "(A)", "");
      Write(Out, "(A,A,1X,A)", " => Rotation matrix to local cartesian axis for atom: ", Padded(atom.Atom_Label, 6),
            Padded(atom.Typ, 4));
      const auto& r = obj.Frame_Rotation;
      // Each printed line is a column of the matrix, that is, one local axis with its three
      // components.
      for (int c = 0; c < 3; ++c) Write(Out, "(3F12.4)", r[0][std::size_t(c)], r[1][std::size_t(c)], r[2][std::size_t(c)]);
    }
  }
  // These copies are renewed on every call, also when first is already false, so they follow a
  // cell that has changed since the listing.
  ph.Phase_Cr_Orth = cell.Cr_Orth_cel;
  ph.Phase_Orth_Cr = cell.Orth_Cr_cel;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) ph.Phase_Orth_Cr_T[std::size_t(i)][std::size_t(j)] = cell.Orth_Cr_cel[std::size_t(j)][std::size_t(i)];
}

}  // namespace Setup_Phase
