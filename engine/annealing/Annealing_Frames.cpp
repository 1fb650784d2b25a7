// Magnetic frames of the annealing's structure file.
#include "engine/annealing/Annealing_Frames.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/plotfiles/Plot_Files.h"
#include "engine/services/Engine_Limits.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Phase_Kinds.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "symmetry/QZTV_Symmetry.h"

namespace Annealing {

using Engine_State::Atom;
using Engine_State::Phase;
using Plot_Files::Matrix9;
using Plot_Files::Vec3;

namespace {

// Writes the magnetic atoms of a phase as text frames. Write_Annealing_Magnetic_Atoms calls
// Build_Operators and writes the MULT and SYMM header while the phase's flag here is false, then
// sets the flag. Each frame then goes atom by atom through Write_Atom, which runs over the shared
// Operators list, or through Write_Conical_Atom, which writes a single image. The operators must
// be built before any frame reads them, which the header step takes care of.
std::array<bool, Engine_Limits::NPHT> Header_Written{};

// The operator list of the phase being framed: rotation, translation, the moment codes of its
// magnetic matrix sets and their phase terms.
struct Frame_Operator {
  Matrix9 R{};
  Vec3 t{};
  std::array<int, Engine_Limits::NMAGM> code{};
  std::array<float, Engine_Limits::NMAGM> phase{};
};
std::vector<Frame_Operator> Operators;

// Element (i, j) goes to index i + 3j, so row 0, column 2 lands at 6. A sign of -1 gives the
// matrix followed by inversion.
Matrix9 Column_Major(const QZTV_Symmetry::Mat3I& m, int sign) {
  Matrix9 out{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[std::size_t(i + 3 * j)] = float(sign * m[std::size_t(i)][std::size_t(j)]);
  return out;
}

void Build_Operators(int p) {
  const auto& ph = Phase(p);
  const auto& group = ph.Phase_Space_Group;
  const int N = std::min(group.Multiplicity, int(group.Operators.size()));
  Operators.clear();
  // The two indices differ for inverted copies, which take the codes of operator k but the phase
  // terms of row i. Rows past N_EQ are not read and leave zeros.
  auto row = [&](int i, int k) {  // operator i of the table (from 1), taking the codes of k
    Frame_Operator op;
    for (int m = 0; m < Engine_Limits::NMAGM; ++m) {
      if (k <= Engine_Limits::N_EQ) op.code[std::size_t(m)] = ph.Mag_Rot_Index[std::size_t(k - 1)][std::size_t(m)];
      if (i <= Engine_Limits::N_EQ) op.phase[std::size_t(m)] = ph.MPhas[std::size_t(i - 1)][std::size_t(m)];
    }
    return op;
  };
  for (int i = 1; i <= N; ++i) {
    Frame_Operator op = row(i, i);
    op.R = Column_Major(group.Operators[std::size_t(i - 1)].Rotation, 1);
    op.t = group.Operators[std::size_t(i - 1)].Translation;
    Operators.push_back(op);
  }
  // The copies follow the N direct operators: with N = 4 the list has 8 entries, and the fifth is
  // the inverse of the first.
  if (ph.Cen == 2)
    for (int i = 1; i <= N; ++i) {
      // The inverted copy turns the moments as operator i does; its phase term is the
      // table's row N + i where the table has one.
      Frame_Operator op = row(N + i, i);
      op.R = Column_Major(group.Operators[std::size_t(i - 1)].Rotation, -1);
      const Vec3& t = group.Operators[std::size_t(i - 1)].Translation;
      // Inverting Rx + t through the origin gives -Rx - t, so the translation changes sign along
      // with the rotation.
      op.t = {-t[0], -t[1], -t[2]};
      Operators.push_back(op);
    }
  // A conical spiral's atoms are written with the cone of each, not turned by the operators.
  if (Engine_State::Phase_Kind(ph.Jbt).conical_spiral || Operators.empty()) {
    Frame_Operator identity;
    identity.R = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // A single entry makes the image count written to the file 1, in the header and in each frame.
    Operators.assign(1, identity);
  }
}

Vec3 Reduced(const Vec3& x) { return {Reduced_Coordinate(x[0]), Reduced_Coordinate(x[1]), Reduced_Coordinate(x[2])}; }

float Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

std::string Atom_Line(const Engine_State::Atom_Record& atom, const Vec3& x) {
  return platform::Format("(A,A,1X,3F12.5,5X,A)", "ATOM ", QZTV_Strings::Padded(atom.Atom_Label, 6), x,
                          QZTV_Strings::Padded(atom.Typ, 4));
}
std::string Component_Line(const Vec3& re, const Vec3& im, float phi) {
  return platform::Format("(A,5X,6F12.5,F9.5)", "Sk_j ", re, im, phi);
}

// The propagation vector of an atom's moment from its Vek.
int Vector_Number(int vek, const Engine_State::Phase_Record& ph) {
  // Positive values are used directly and 0 means the first vector. For negative ones the flag
  // decides: with Nvk = 4, a Vek of -1 gives 3 when Minus_K_Flag is "Y", otherwise 2.
  if (vek > 0) return vek;
  if (vek == 0) return 1;
  return ph.Minus_K_Flag == "Y" ? -vek + ph.Nvk / 2 : -vek + 1;
}

void Write_Atom(int p, const Engine_State::Atom_Record& atom, int u) {
  const auto& ph = Phase(p);
  const auto& v = atom.Slots.Value;
  const Vec3 r = Reduced({v[0], v[1], v[2]});
  int kv = Vector_Number(atom.Vek, ph);
  // A number outside the vector table falls back to the first vector, which keeps the lookup below
  // in range.
  if (kv <= 0 || kv > Engine_Limits::N_EQ) kv = 1;
  const Vec3 k = ph.Nvk == 0 ? Vec3{} : ph.Kvec_Value[std::size_t(kv - 1)];
  const float phi0 = v[11] + Dot(k, r);
  Vec3 re{v[5], v[6], v[7]}, im{v[8], v[9], v[10]};
  // For these phases slots 5 to 7 and 8 to 10 hold spherical components, so both triples are
  // converted before any moment matrix acts on them.
  if (Engine_State::Phase_Kind(ph.Jbt).spherical_moments) {
    const auto& cell = ph.Phase_Cell_Record;
    Matrix9 orth_cr{};
    // The conversion takes a flat column-major matrix, while the cell record stores rows and
    // columns.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) orth_cr[std::size_t(i + 3 * j)] = cell.Orth_Cr_cel[std::size_t(i)][std::size_t(j)];
    Plot_Files::Moment_Spherical_To_Crystal_Matrix(v[5], v[6], v[7], orth_cr, cell.Cell_Lengths, re);
    Plot_Files::Moment_Spherical_To_Crystal_Matrix(v[8], v[9], v[10], orth_cr, cell.Cell_Lengths, im);
  }
  const int m = atom.Mag;
  std::vector<Vec3> images;
  for (std::size_t j = 0; j < Operators.size(); ++j) {
    const auto& op = Operators[j];
    Vec3 x{};
    Plot_Files::Apply_Affine_Transform(op.R, r, x, op.t, 1);
    // Images are compared inside one cell, so each has to be folded back before the test below.
    x = Reduced(x);
    // An atom on a symmetry element is reached by several operators. Only the first operator that
    // gives a position is written, and its moment matrix and phase term are the ones used.
    if (j >= 1 && std::any_of(images.begin(), images.end(), [&](const Vec3& y) {
          return std::abs(x[0] - y[0]) + std::abs(x[1] - y[1]) + std::abs(x[2] - y[2]) <= 0.0003f;
        }))
      continue;
    images.push_back(x);
    Matrix9 M{1, 0, 0, 0, 1, 0, 0, 0, 1};
    float phase_term = 0.0f;
    // An atom whose Mag is outside 1..NMAGM keeps the identity and a zero phase term, so its
    // moment is written unturned.
    if (m >= 1 && m <= Engine_Limits::NMAGM) {
      const int c = op.code[std::size_t(m - 1)];
      // The size of the code picks the rotation matrix and its sign multiplies it: -5 gives the
      // fifth matrix negated. A code of 0 or beyond 36 gives a zero matrix, so the components are
      // written as zeros.
      M = c == 0 || std::abs(c) > 36 ? Matrix9{}
                                     : Column_Major(QZTV_Symmetry::Rotation_Matrices[std::size_t(std::abs(c) - 1)], c > 0 ? 1 : -1);
      phase_term = op.phase[std::size_t(m - 1)];
    }
    Vec3 re2{}, im2{};
    Plot_Files::Apply_Affine_Transform(M, re, re2, Vec3{}, 0);
    Plot_Files::Apply_Affine_Transform(M, im, im2, Vec3{}, 0);
    const float phi = Dot(k, x) + phi0 + phase_term;
    // Only a Vek of -1, 0 or 1 writes the position line; for other values the component line goes
    // out alone.
    if (std::abs(atom.Vek) <= 1) platform::Write(u, "(A)", Atom_Line(atom, x));
    platform::Write(u, "(A)", Component_Line(re2, im2, phi));
  }
}

void Write_Conical_Atom(int p, const Engine_State::Atom_Record& atom, const Vec3& axis, int u) {
  const auto& ph = Phase(p);
  const auto& v = atom.Slots.Value;
  const float gamma = ph.Phase_Cell_Record.Cell_Angles[2];
  Vec3 re{}, im{};
  // With the axis at azimuth axis[0] and polar angle axis[1], these two directions are
  // perpendicular to it and to each other. An axis at (0, 0) gives the angle pairs (180, 90) and
  // (-90, 90), both in the basal plane.
  Plot_Files::Moment_Spherical_To_Crystal(v[5], axis[0] + 180.0f, 90.0f - axis[1], gamma, re);
  Plot_Files::Moment_Spherical_To_Crystal(v[5], axis[0] - 90.0f, 90.0f, gamma, im);
  // Every operator gives back the atom's own position: one image, no moment operator.
  platform::Write(u, "(A)", Atom_Line(atom, Reduced({v[0], v[1], v[2]})));
  // This extra line holds the constant part of the moment along the cone axis, v[5] times the
  // cosine of v[6]. It has no imaginary part and no phase, and vanishes at 90 degrees.
  if (Engine_State::Phase_Pattern(p, 1).Irf == 0) {
    Vec3 n{}, A{};
    Plot_Files::Moment_Spherical_To_Crystal(1.0f, axis[0], axis[1], gamma, n);
    for (int s = 0; s < 3; ++s) A[std::size_t(s)] = v[5] * QZTV_Math_General::Cosd_sp(v[6]) * n[std::size_t(s)];
    platform::Write(u, "(A)", Component_Line(A, Vec3{}, 0.0f));
  }
  platform::Write(u, "(A)", Component_Line(re, im, v[7] + v[11]));
}

}  // namespace

float Reduced_Coordinate(float x) {
  float y = x - std::floor(x);
  if (y >= 0.99999f) y -= 1.0f;
  // Taking 1 off a value such as 0.999995 leaves about -0.000005, which is set to 0 here so that
  // the result is never negative.
  return y < 0.0f ? 0.0f : y;
}

void Reset_Magnetic_Frames() { Header_Written.fill(false); }

void Write_Annealing_Magnetic_Atoms(int p, int o, int u) {
  const auto& ph = Phase(p);
  // Phases are numbered from 1. The flag stays set until Reset_Magnetic_Frames clears it, so a new
  // file needs that call first.
  if (!Header_Written[std::size_t(p - 1)]) {
    Build_Operators(p);
    const auto& group = ph.Phase_Space_Group;
    const int N = std::min(group.Multiplicity, int(group.Operators.size()));
    platform::Write(u, "(A,2I3)", "MULT ", int(Operators.size()), N);
    for (int i = 1; i <= N; ++i) {
      // The N direct operators get a SYMM line each, blank where the group has no text. Inverted
      // copies get none and show only in the first number of MULT.
      const std::string text = std::size_t(i) <= group.Operator_Texts.size() ? group.Operator_Texts[std::size_t(i - 1)] : "";
      platform::Write(u, "(A,A)", "SYMM ", QZTV_Strings::Padded(text, 50));
    }
    Header_Written[std::size_t(p - 1)] = true;
  }
  // Each frame starts with the number of operators, not the number of images left after duplicates
  // are dropped.
  platform::Write(u, "(A,I3)", "   ", int(Operators.size()));
  const bool conical = Engine_State::Phase_Kind(ph.Jbt).conical_spiral;
  Vec3 axis{};  // the cone axis of the phase's first atom
  for (int i = 1; i <= ph.Nat; ++i) {
    const auto& atom = Atom(o + i);
    // Atoms whose N_t is not 1 are skipped and leave no line in the frame.
    if (atom.N_t != 1) continue;
    if (!conical) {
      Write_Atom(p, atom, u);
      continue;
    }
    // Later atoms reuse this axis, so their own slots 8 and 9 are not read as one.
    if (i == 1) axis = {atom.Slots.Value[8], atom.Slots.Value[9], 0.0f};
    Write_Conical_Atom(p, atom, axis, u);
  }
}

}  // namespace Annealing
