// The magnetic block of the .hvx file (lattice, propagation vectors, magnetic symmetry, one
// MATOM line per site with the SKP lines of its Fourier components) and the files of the
// magnetic domains, which draw the same block once per domain.
#include "engine/exchange/Viewer_Files.h"
#include "engine/exchange/Viewer_Internal.h"

#include "engine/control_file/Control_File.h"
#include "engine/exchange/Exchange_Open.h"
#include "engine/services/Engine_Limits.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Phase_Kinds.h"
#include "engine/structure_factors/Magnetic_Structure_Factors.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <cmath>
#include <complex>
#include <cstdlib>

namespace Viewer_Files {

using Engine_State::Atom;
using Engine_State::Phase;
using Plot_Files::Vec3;
using QZTV_Strings::Padded;
using QZTV_Strings::Trim;
using QZTV_Strings::Upper_Case;
using QZTV_Math_General::Cosd_sp;
using QZTV_Math_General::Sind_sp;
using namespace detail;

namespace {

// The text has the columns that the format (A,3F10.5) gives for "K  " and three zeros, so a fixed
// line and a formatted one look alike in the file.
constexpr std::string_view Zero_K_Line = "K     0.00000   0.00000   0.00000";

// How one block is written: the file's mode (-1 for a domain file) and, for a domain file,
// the domain's operator.
struct Block_Form {
  // Above zero it turns on the polyhedron cut of the drawing texts; -10 drops the atoms without a
  // moment in the component description.
  int mode = -1;
  // Borrowed, not owned: the set must outlive the form. Null means that no domain operator is
  // applied.
  const Engine_State::Magnetic_Domain_Set* set = nullptr;
  int domain = 0;  // 0-based
  // The pointer decides, not the mode, because a phase's own magnetic file and a domain file both
  // carry mode -1.
  bool Domain_File() const { return set != nullptr; }
};

// Slot numbers count from 1 here, so slot 6 is Value[5]. There is no range check; k has to be a
// slot the record holds.
float Magnetic_Block_Slot(const Engine_State::Atom_Record& a, int k) { return a.Slots.Value[std::size_t(k - 1)]; }
Vec3 Slots(const Engine_State::Atom_Record& a, int first) { return {Magnetic_Block_Slot(a, first), Magnetic_Block_Slot(a, first + 1), Magnetic_Block_Slot(a, first + 2)}; }
Vec3 Scaled(float s, const Vec3& v) { return {s * v[0], s * v[1], s * v[2]}; }

bool Conical(int phase) { return Engine_State::Phase_Kind(Phase(phase).Jbt).conical_spiral; }

// Propagation-vector count of the K lines: the opposites of a "Y" list are not drawn.
int Drawn_Vectors(int phase) {
  // For a "Y" list the first half is drawn, so a vector and its opposite must not both stand
  // there: Nvk = 4 gives the vectors 1 and 2.
  const auto& ph = Phase(phase);
  return Trim(ph.Minus_K_Flag) == "Y" ? ph.Nvk / 2 : ph.Nvk;
}

// The order of the K lines fixes the vector numbers that the SKP lines refer to. A conical phase
// with Irf 0 gets the zero vector as number 1 and its own vector as number 2; with another Irf its
// own vector is number 1. Write_Conical_Atoms makes the same test on Irf, and the two have to
// change together.
void Write_K_Lines(int unit, int phase, bool conical) {
  const auto& ph = Phase(phase);
  if (conical) {
    if (Engine_State::Phase_Pattern(phase, 1).Irf == 0) Line(unit, Zero_K_Line);
    platform::Write(unit, "(A,3F10.5)", "K  ", ph.Kvec_Value[0]);
    return;
  }
  // A phase without vectors still gets one K line, because Vector_Number turns an atom's 0 into 1
  // and that number needs a line to point to.
  if (ph.Nvk == 0) {
    Line(unit, Zero_K_Line);
    return;
  }
  const int n = std::min(Drawn_Vectors(phase), Engine_Limits::N_EQ);
  for (int k = 1; k <= n; ++k) platform::Write(unit, "(A,3F10.5)", "K  ", ph.Kvec_Value[std::size_t(k - 1)]);
}

void Write_Default_Symmetry(int unit) {
  Line(unit, "SYMM  x,y,z");
  Line(unit, "MSYM  u,v,w,0.0");
}

// The first pass copies the stored lines. The second, asked for when Cen is 2, writes them again
// with each SYMM operator combined with the inversion; the other lines, such as the moment
// operators, are repeated unchanged and so stay below their own SYMM line.
void Write_Stored_Lines(int unit, int phase, bool second_pass) {
  const auto& ph = Phase(phase);
  const int n = std::min(ph.N_Symmetry_Lines, int(ph.Symmetry_Lines.size()));
  for (int k = 0; k < n; ++k) Line(unit, Squeezed_Symmetry_Line(ph.Symmetry_Lines[std::size_t(k)]));
  if (!second_pass) return;
  for (int k = 0; k < n; ++k) {
    const std::string& stored = ph.Symmetry_Lines[std::size_t(k)];
    const std::string left(QZTV_Strings::Strip(stored));
    // Padding to four characters first keeps substr valid for a short or blank line; the keyword
    // is recognised in either case.
    if (Upper_Case(Padded(left, 4).substr(0, 4)) != "SYMM") {
      Line(unit, Squeezed_Symmetry_Line(stored));
      continue;
    }
    QZTV_Symmetry::Mat3I r{};
    QZTV_Symmetry::Vec3 t{};
    QZTV_Symmetry::Read_Symop_Text(left, 5, r, t, false);
    // Only the rotation changes sign and the translation stays. This is the operator acting on the
    // inverted point, R(-x) + t: x,y+1/2,z becomes -x,-y+1/2,-z.
    for (auto& row : r)
      for (int& e : row) e = -e;
    Line(unit, Squeezed_Symmetry_Line("SYMM " + QZTV_Symmetry::Symop_To_Text(r, t)));
  }
}

// The first case that fits wins, so the order matters: a domain file, a conical phase, the
// magnetic group, the stored lines, the time-reversal codes of the space group, and at last the
// identity pair. Stored lines therefore take precedence over the time-reversal codes.
void Write_Symmetry(int unit, int phase, const Block_Form& form) {
  const auto& ph = Phase(phase);
  if (form.Domain_File()) {
    // With Isy -2 Write_Basis_Atoms lists every image as an atom of its own, so the identity is
    // enough here; further operators would repeat the images.
    if (ph.N_Symmetry_Lines == 0 || ph.Isy == -2) Write_Default_Symmetry(unit);
    else Write_Stored_Lines(unit, phase, false);
    return;
  }
  if (Conical(phase)) {
    Write_Default_Symmetry(unit);
  } else if (form.mode == -10 && ph.Isy == 2) {
    const auto& g = ph.Phase_Magnetic_Group;
    for (int k = 0; k < g.General_Multiplicity; ++k) {
      // A text missing from the group's list becomes blank, which keeps SYMM and MSYM lines in
      // pairs and avoids reading past the end of either list.
      const std::string op = k < int(g.Operator_Texts.size()) ? g.Operator_Texts[std::size_t(k)] : "";
      const std::string mop = k < int(g.Moment_Operator_Texts.size()) ? g.Moment_Operator_Texts[std::size_t(k)] : "";
      Line(unit, "SYMM  " + std::string(Trim(op)));
      Line(unit, "MSYM  " + std::string(Trim(mop)) + ",0.0");
    }
  } else if (ph.N_Symmetry_Lines > 0 && ph.Isy != -2) {
    Write_Stored_Lines(unit, phase, ph.Cen == 2);
  } else if (form.mode == -10 && ph.TimeRev_Ops[0] == 1) {
    const auto& g = ph.Phase_Space_Group;
    const int r = std::min(g.Reduced_Count, int(g.Operators.size()));
    // Writes one operator (0-based) with its moment operator; tr is the time-reversal code, +1 or
    // -1, that Symop_To_Moment_Text combines with the rotation.
    auto pair = [&](int op, int tr) {
      const std::string text = op < int(g.Operator_Texts.size()) ? g.Operator_Texts[std::size_t(op)] : "";
      Line(unit, "SYMM " + Padded(text, 50));
      Line(unit, "MSYM " + std::string(Trim(Padded(Symop_To_Moment_Text(g.Operators[std::size_t(op)], tr), 20))) + ",0.0");
    };
    for (int k = 0; k < r; ++k) pair(k, ph.TimeRev_Ops[std::size_t(k)]);
    // With a centre the operators r to 2r - 1 follow. Their code is the product of the code of
    // operator k and the one stored at index r for the centre: -1 and -1 give +1, so that image
    // keeps its time sense.
    if (g.Centro_Code == 2)
      for (int k = 0; k < r && r + k < int(g.Operators.size()); ++k)
        pair(r + k, ph.TimeRev_Ops[std::size_t(k)] * ph.TimeRev_Ops[std::size_t(r)]);
  } else {
    Write_Default_Symmetry(unit);
  }
}

// The atom's drawing text; an ENVELOP comment becomes the envelope of this and the later
// atoms of the block instead.
std::string Magnetic_Text(const Engine_State::Atom_Record& a, bool poly, std::string& envelope) {
  const std::string info = Padded(a.Atom_Info, 80);
  // The keyword is looked for in an upper-case copy, but the envelope is cut from the original so
  // that the user's case survives. It stays in force until a later atom's ENVELOP replaces it.
  if (const int e = Column_Of(Upper_Case(info), "ENVELOP"); e > 0) {
    envelope = Columns(info, e, 80);
    return std::string(132, ' ');
  }
  return poly ? Atom_Drawing_Text(info, {"BOND", "CONN", "POLY"}) : Atom_Drawing_Text(info, {"BOND", "CONN"});
}

int Vector_Number(const Engine_State::Atom_Record& a) { return a.Vek == 0 ? 1 : std::abs(a.Vek); }

void Write_Matom(int unit, std::string_view label, const std::string& symbol, const Vec3& x, const std::string& envelope) {
  platform::Write(unit, "(A,A,2X,A,2X,3F9.5,A)", "MATOM ", label, symbol, x, "  SCALE 1.0 GROUP " + std::string(Trim(envelope)));
}

// A null text ends the line after the phase, without the two blanks that separate a drawing text.
void Write_Skp(int unit, int k, int second, const Vec3& re, const Vec3& im, float phase, const std::string* text) {
  const std::string tail = text ? "  " + std::string(Trim(*text)) : std::string();
  platform::Write(unit, "(A,2I3,3F9.5,2X,3F9.5,2X,F9.5,A)", "SKP         ", k, second, re, im, phase, tail);
}

// The same matrix turns positions and both parts of a moment. Outside a domain file the vector
// comes back unchanged, so callers need no test of their own.
Vec3 Domain_Rotate(const Block_Form& form, const Vec3& v) {
  if (!form.Domain_File()) return v;
  const auto& M = form.set->Dom_Matrix[std::size_t(form.domain)];
  Vec3 out{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[std::size_t(i)] += float(M[std::size_t(i)][std::size_t(j)]) * v[std::size_t(j)];
  return out;
}

Vec3 Domain_Position(const Block_Form& form, const Vec3& x) {
  // In a set without translations the atoms stay where they are and just their moments are turned.
  if (!form.Domain_File() || !form.set->With_Translation) return x;
  Vec3 r = Domain_Rotate(form, x);
  for (int i = 0; i < 3; ++i) r[std::size_t(i)] += form.set->Dom_Translation[std::size_t(form.domain)][std::size_t(i)];
  return r;
}

// The helix: v and w are the first two axes of the frame turned by Chi about z, then by
// Theta about y and Phi about z.
void Helical_Parts(const Engine_State::Atom_Record& a, const Phase_Geometry& g, Vec3& re, Vec3& im) {
  const float mr = Magnetic_Block_Slot(a, 6), mi = Magnetic_Block_Slot(a, 7), chi = Magnetic_Block_Slot(a, 8), phi = Magnetic_Block_Slot(a, 9), theta = Magnetic_Block_Slot(a, 10);
  const float cc = Cosd_sp(chi), sc = Sind_sp(chi), cp = Cosd_sp(phi), sp = Sind_sp(phi), ct = Cosd_sp(theta),
              st = Sind_sp(theta);
  // With chi = 0 these are the axes e1 and e2 of Cone_Of for the same phi and theta; chi then
  // turns the pair within its plane.
  const Vec3 v{cp * ct * cc - sp * sc, sp * ct * cc + cp * sc, -st * cc};
  const Vec3 w{-cp * ct * sc - sp * cc, cp * cc - sp * ct * sc, st * sc};
  re = g.Crystal(Scaled(mr, v));
  im = g.Crystal(Scaled(mi, w));
}

// The cone frame from the axis angles of the phase's first atom: e3 is the cone axis.
struct Cone_Frame {
  Vec3 e1{}, e2{}, e3{};
};
Cone_Frame Cone_Of(const Engine_State::Atom_Record& first) {
  const float phi = Magnetic_Block_Slot(first, 9), theta = Magnetic_Block_Slot(first, 10);
  const float cp = Cosd_sp(phi), sp = Sind_sp(phi), ct = Cosd_sp(theta), st = Sind_sp(theta);
  // At phi = theta = 0 the frame is x, y, z. The angles of the later atoms are not read, so one
  // axis serves the whole phase.
  return {{cp * ct, sp * ct, -st}, {-sp, cp, 0.0f}, {cp * st, sp * st, ct}};
}
void Conical_Parts(const Engine_State::Atom_Record& a, const Cone_Frame& f, const Phase_Geometry& g, Vec3& re, Vec3& im,
                   Vec3& uniform) {
  // psi is the angle between moment and cone axis: a moment of 4 at 30 degrees has 2 turning in
  // the e1, e2 plane and 3.464 along e3. At 90 degrees the uniform part vanishes.
  const float mom = Magnetic_Block_Slot(a, 6), psi = Magnetic_Block_Slot(a, 7);
  const float s = mom * Sind_sp(psi), c = mom * Cosd_sp(psi);
  re = g.Crystal(Scaled(s, f.e1));
  im = g.Crystal(Scaled(s, f.e2));
  uniform = g.Crystal(Scaled(c, f.e3));
}

// Components, spherical, helical and mode-moment descriptions.  `n_mag` counts the phase's
// atoms with N_t 1 or 3 up to this one (the moments listed from the modes).
void Moment_Parts(int phase, const Engine_State::Atom_Record& a, const Phase_Geometry& g, int n_mag, Vec3& re, Vec3& im) {
  const auto& ph = Phase(phase);
  // The helical test comes first, so Hel = 2 overrides what Jbt would choose. The same slots mean
  // different things in each case: slot 7 is an angle in the spherical form and a component in the
  // last one.
  if (ph.Hel == 2) {
    Helical_Parts(a, g, re, im);
  } else if (ph.Jbt == -1 || ph.Jbt == -10) {
    re = g.Spherical(Magnetic_Block_Slot(a, 6), Magnetic_Block_Slot(a, 7), Magnetic_Block_Slot(a, 8));
    im = g.Spherical(Magnetic_Block_Slot(a, 9), Magnetic_Block_Slot(a, 10), Magnetic_Block_Slot(a, 11));
  } else if (Engine_State::Phase_Kind(ph.Jbt).magnetic_modes) {
    const auto& table = Structure_Factors::Moment_Component_Table[std::size_t(phase - 1)];
    const bool magnetic = a.N_t == 1 || a.N_t == 3;
    // The table counts magnetic atoms from 1. An atom without a moment, or a count beyond the
    // table, gets a zero moment instead of a neighbour's.
    re = magnetic && n_mag >= 1 && n_mag <= int(table.size()) ? table[std::size_t(n_mag - 1)] : Vec3{};
    im = {};
  } else {
    re = Slots(a, 6);
    im = Slots(a, 9);
  }
}

void Write_Component_Atoms(int unit, int phase, int offset, const Block_Form& form) {
  const auto& ph = Phase(phase);
  const Phase_Geometry g = Geometry_Of(phase);
  const bool poly = form.mode > 0;
  std::string envelope(132, ' ');
  Cone_Frame cone;
  if (Conical(phase) && ph.Nat > 0) cone = Cone_Of(Atom(offset + 1));
  int n_mag = 0;
  for (int i = 1; i <= ph.Nat; ++i) {
    const auto& a = Atom(offset + i);
    const bool magnetic_atom = a.N_t == 1 || a.N_t == 3;
    // The count follows the same N_t test that Moment_Parts uses to index the moment table, so the
    // two must stay alike.
    if (magnetic_atom) ++n_mag;
    if (form.mode == -10 && !magnetic_atom) continue;
    const Vec3 x = Slots(a, 1);
    // This runs before the site test on purpose of order: an ENVELOP comment counts even when the
    // atom shares a site and gets no MATOM line.
    const std::string text = Magnetic_Text(a, poly, envelope);
    const std::string symbol = Atom_Symbol(a.Typ, 1);
    Vec3 re, im, uniform;
    if (form.Domain_File() && Conical(phase)) Conical_Parts(a, cone, g, re, im, uniform);
    else Moment_Parts(phase, a, g, n_mag, re, im);
    // An atom at the place of an earlier one, with coordinate differences summing to less than
    // 0.001, is a further Fourier component: it adds an SKP line and no MATOM line. That line
    // lands below the last MATOM written, so the components of a site belong next to each other in
    // the atom list. Lattice translations are not removed: x = 0 and x = 1 are two sites. Domain
    // files do not merge sites.
    bool same_site = false;
    if (!form.Domain_File()) {
      for (int j = 1; j < i && !same_site; ++j) {
        const Vec3 y = Slots(Atom(offset + j), 1);
        same_site = std::abs(x[0] - y[0]) + std::abs(x[1] - y[1]) + std::abs(x[2] - y[2]) < 0.001f;
      }
    }
    if (!same_site) Write_Matom(unit, Padded(a.Atom_Label, 6), symbol, Domain_Position(form, x), envelope);
    Write_Skp(unit, Vector_Number(a), a.Mag, Domain_Rotate(form, re), Domain_Rotate(form, im), Magnetic_Block_Slot(a, 12), &text);
  }
}

void Write_Basis_Atoms(int unit, int phase, int offset, const Block_Form& form) {
  const auto& ph = Phase(phase);
  const bool poly = form.mode == -10 || form.mode > 0;
  // Basis-function sets of all phases lie in one sequence, |MagMat| of them for each phase. After
  // phases with 2 and -3 the third starts at 5, and its atom with Mag 1 uses set 6.
  int offs = 0;
  for (int p = 1; p < phase; ++p) offs += std::abs(Phase(p).MagMat);
  const auto& ops = ph.Phase_Space_Group.Operators;
  const int nsym = std::min(ph.Nsym, int(ops.size()));
  std::string envelope(132, ' ');
  for (int i = 1; i <= ph.Nat; ++i) {
    const auto& a = Atom(offset + i);
    if (form.Domain_File() ? !(a.N_t == 1 || a.N_t == 3) : (a.N_t == 0 || a.N_t == 2)) continue;
    const std::string text = Magnetic_Text(a, poly, envelope);
    const std::string symbol = Atom_Symbol(a.Typ, 1);
    // An atom holds nine coefficients: C1..C6 in slots 6-11, C7..C9 in 13-15.
    std::array<float, 9> C{};
    // Slot 12 is skipped because it holds the atom's phase, which goes to the SKP line: m = 6
    // reads slot 11 and m = 7 reads slot 13.
    for (int m = 1; m <= 9; ++m) C[std::size_t(m - 1)] = Magnetic_Block_Slot(a, m <= 6 ? m + 5 : m + 6);
    const int s = offs + a.Mag;
    // An atom whose set lies outside the tables is still drawn, with zero moments.
    const bool set_known = a.Mag >= 1 && s <= Engine_Limits::NIREPS;
    // The domain operator acts on the listed position before the group's operators make the images
    // from it.
    const Vec3 x = Domain_Position(form, Slots(a, 1));
    const int nbas = std::min(ph.N_Bas, 9);
    for (int j = 1; j <= nsym; ++j) {
      const auto& op = ops[std::size_t(j - 1)];
      Vec3 r{};
      for (int k = 0; k < 3; ++k) {
        float v = op.Translation[std::size_t(k)];
        for (int l = 0; l < 3; ++l) v += float(op.Rotation[std::size_t(k)][std::size_t(l)]) * x[std::size_t(l)];
        r[std::size_t(k)] = v;
      }
      // The image number keeps the labels of one atom apart. The I3 field brings blanks, which are
      // removed: Fe1 with image 2 becomes Fe1_2.
      const std::string label =
          Padded(QZTV_Strings::Remove_Blanks(std::string(Trim(a.Atom_Label)) + "_" + platform::Format("(I3)", j)), 10);
      std::array<std::complex<float>, 3> S{};
      if (set_known && j <= Engine_Limits::N_EQ) {
        for (int n = 1; n <= nbas; ++n) {
          // A flag of 1 makes the coefficient purely imaginary: 2 times a real basis vector then
          // lands in the imaginary part of the moment.
          const std::complex<float> c = ph.Coef_Imag_Flags[std::size_t(n - 1)] == 1
                                            ? std::complex<float>(0.0f, C[std::size_t(n - 1)])
                                            : std::complex<float>(C[std::size_t(n - 1)], 0.0f);
          for (int k = 0; k < 3; ++k)
            S[std::size_t(k)] += c * std::complex<float>(Control_File::BASR(k, n - 1, s - 1, j - 1),
                                                         Control_File::BASI(k, n - 1, s - 1, j - 1));
        }
      }
      const Vec3 re{S[0].real(), S[1].real(), S[2].real()}, im{S[0].imag(), S[1].imag(), S[2].imag()};
      Write_Matom(unit, label, symbol, r, envelope);
      // Mag has already served to pick the basis set, so the second number of the SKP line is a
      // plain 1.
      Write_Skp(unit, Vector_Number(a), 1, Domain_Rotate(form, re), Domain_Rotate(form, im), Magnetic_Block_Slot(a, 12), &text);
    }
  }
}

void Write_Conical_Atoms(int unit, int phase, int offset, const Block_Form& form) {
  const auto& ph = Phase(phase);
  // The cone frame is read from the first atom, so an empty phase must leave before that.
  if (ph.Nat <= 0) return;
  const Phase_Geometry g = Geometry_Of(phase);
  const Cone_Frame cone = Cone_Of(Atom(offset + 1));
  const Vec3& k1 = ph.Kvec_Value[0];
  const bool poly = form.mode > 0;
  const bool uniform_line = Engine_State::Phase_Pattern(phase, 1).Irf == 0;
  std::string envelope(132, ' ');
  for (int i = 1; i <= ph.Nat; ++i) {
    const auto& a = Atom(offset + i);
    const Vec3 x = Slots(a, 1);
    const std::string text = Magnetic_Text(a, poly, envelope);
    Vec3 re, im, uniform;
    Conical_Parts(a, cone, g, re, im, uniform);
    // The phase along the helix is in turns: k = (0,0,0.25), z = 0.5 and a slot 8 of 0.1 with slot
    // 12 zero give 0.125 + 0.1 = 0.225.
    const float phase_value = k1[0] * x[0] + k1[1] * x[1] + k1[2] * x[2] + Magnetic_Block_Slot(a, 8) + Magnetic_Block_Slot(a, 12);
    Write_Matom(unit, Padded(a.Atom_Label, 6), Atom_Symbol(a.Typ, 1), x, envelope);
    if (uniform_line) {
      Write_Skp(unit, 1, 1, uniform, Vec3{}, 0.0f, &text);
      // In the phase's own magnetic file the uniform line above already carries the drawing text,
      // so this one goes without it.
      Write_Skp(unit, 2, 1, re, im, phase_value, form.mode == -1 ? nullptr : &text);
    } else {
      Write_Skp(unit, 1, 1, re, im, phase_value, &text);
    }
  }
}

void Write_Block_Body(int unit, int phase, int offset, const Block_Form& form) {
  const auto& ph = Phase(phase);
  Line(unit, " ");
  Line(unit, "{");
  const std::string letter = Padded(ph.Phase_SpG_Symbol, 1).substr(0, 1);
  // With the Shubnikov flag the lattice is given as primitive instead of by the first letter of
  // the symbol; domain files and conical phases keep the letter.
  if (!form.Domain_File() && ph.Shubnikov_Flag && !Conical(phase)) Line(unit, "LATTICE  P");
  else Line(unit, "LATTICE " + letter);
  Write_K_Lines(unit, phase, !form.Domain_File() && Conical(phase));
  Write_Symmetry(unit, phase, form);
  // Isy -2 is tested before the conical kind, so a phase with basis functions is drawn from them
  // in either case.
  if (ph.Isy == -2) Write_Basis_Atoms(unit, phase, offset, form);
  else if (Conical(phase) && !form.Domain_File()) Write_Conical_Atoms(unit, phase, offset, form);
  else Write_Component_Atoms(unit, phase, offset, form);
  Line(unit, "}");
}

}  // namespace

void Write_Magnetic_Block(int unit, int phase, int offset, int mode) {
  Block_Form form;
  form.mode = mode;
  Write_Block_Body(unit, phase, offset, form);
}

void Write_Domain_Viewer_Files(int phase) {
  const auto& ph = Phase(phase);
  const int index = ph.Domain_Set_Index;
  // Set numbers count from 1, so 0 or a number beyond the list means no domain files.
  if (index < 1 || index > int(Engine_State::Magnetic_Domain_Sets.size())) return;
  const auto& set = Engine_State::Magnetic_Domain_Sets(index);
  if (set.Twin || set.N_Dom <= 0) return;
  const int offset = Control_File::Atom_Offset(phase);
  const int n = std::min(set.N_Dom, Engine_State::Max_Magnetic_Domains);
  for (int d = 1; d <= n; ++d) {
    const std::string name =
        Exchange_Files::Job_Stem() + "_ph" + std::to_string(phase) + "_dom" + std::to_string(d) + ".hvx";
    const int unit = Exchange_Files::Open_For_Writing(name);
    if (unit < 0) continue;
    platform::Write(unit, "(A,I2)", "!   FILE for Helvorin Studio: Magnetic Domain #", d);
    platform::Write(unit, "(A,A)", "!Title: ", Padded(ph.Phase_Name, 164));
    platform::Write(unit, "(A,A)", "SPACEG ", Padded(ph.Phase_SpG_Symbol, 20));
    Write_Cell_Part(unit, phase, false);
    Block_Form form;
    form.mode = -1;
    // The set is a reference into the engine's list, so its address stays good for the whole loop;
    // the domain index is 0-based while file names count from 1.
    form.set = &set;
    form.domain = d - 1;
    Write_Block_Body(unit, phase, offset, form);
    platform::Close_Unit(unit);
  }
}

}  // namespace Viewer_Files
