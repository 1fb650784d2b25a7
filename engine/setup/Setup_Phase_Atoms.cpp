// The atoms of a phase: covalent radii, the multiplicity of every atom's site and its
// occupation normalised to the general position, the listing of crystal-structure atoms with
// their codes, and, on the .sym file, the site symmetry and complete orbit of every atom.
// The listings of the other kinds of phase share the per-atom set-up here.
#include "engine/services/Run_IO.h"
#include "engine/setup/Setup_Phase_Stages.h"

#include "engine/state/Engine_State.h"
#include "magnetic/QZTV_Magnetic_Symmetry.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "scattering/QZTV_Element_Tables.h"
#include "symmetry/QZTV_Symmetry.h"

#include <algorithm>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

namespace Setup_Phase {

// Indexed by the atom's rank within its phase, from 0, not by its global number. Each phase writes
// from the start again, so the entries belong to the phase last set up, and those past its atom
// count may be left from an earlier one.
std::array<float, Engine_Limits::NATS> Normalised_Occupation{};

namespace {

using namespace Engine_State;
namespace SY = QZTV_Symmetry;
using platform::Format;
using platform::Write;
using QZTV_Strings::Padded;
using QZTV_Strings::Trim;

// n is the global atom number and `first` a 1-based slot. The result is a view into the atom's own
// storage, not a copy, and subspan does not check its range, so first + count - 1 must not pass
// the last slot.
std::span<const float> Values(int n, int first, int count) {
  return std::span<const float>(Atom(n).Slots.Value).subspan(std::size_t(first - 1), std::size_t(count));
}
std::span<const float> Codes(int n, int first, int count) {
  return std::span<const float>(Atom(n).Slots.Mult).subspan(std::size_t(first - 1), std::size_t(count));
}

// A labelled value line and its code line, both after 17 blanks.
void Atom_Slot_Lines(int n, std::string_view label, int first, int count, std::string_view code_format) {
  // The repeat count is spliced into the format: a count of 6 gives "(17X,A,6F10.5)". The code
  // line takes its descriptor from the caller.
  Write(Out, "(17X,A," + std::to_string(count) + "F10.5)", label, Values(n, first, count));
  Write(Out, "(17X,A," + std::to_string(count) + std::string(code_format) + ")", "Codes: ", Codes(n, first, count));
}

void Covalent_Radii(int phase) {
  const auto& ph = Phase(phase);
  const int a = std::abs(ph.Jbt);
  // Only these kinds of phase get radii; for the others the field of every atom is left as it was.
  if (!(ph.Jbt == 0 || a == 4 || a == 10 || (a == 6 && (ph.Jdi == 3 || ph.Jdi == 4)))) return;
  const int offset = First_Atom_Offset(phase);
  for (int n = offset + 1; n <= offset + ph.Nat; ++n) {
    auto& atom = Atom(n);
    // For these atom kinds the element is looked up from the label instead of the type. The test
    // uses the signed N_t, so a negative value goes by the type.
    const bool by_label = atom.N_t == 1 || atom.N_t == 4 || atom.N_t == 5;
    atom.Covalent_Radius =
        QZTV_Element_Tables::Element_Covalent_Radius(by_label ? Padded(atom.Atom_Label, 6) : Padded(atom.Typ, 4));
  }
}

}  // namespace

// Decides whether the whole atom stage runs. Kind 3 never lists atoms, kind 2 only when it has
// some, and every other kind does even with Nat = 0, in which case the atom loops simply do not
// run.
bool Phase_Lists_Atoms(int phase) {
  const auto& ph = Phase(phase);
  const int a = std::abs(ph.Jbt);
  if (a == 3) return false;
  if (a == 2) return ph.Nat != 0;
  return true;
}

int Site_Multiplicity(int phase, const std::array<float, 3>& x) {
  const auto& ph = Phase(phase);
  // The magnetic group is used only when the phase is flagged for it and the group has been filled
  // in, that is, has a general multiplicity of at least 1. Otherwise the ordinary space group
  // decides.
  if (!ph.Shubnikov_Flag || ph.Phase_Magnetic_Group.General_Multiplicity < 1) return SY::Position_Multiplicity(x, ph.Phase_Space_Group);
  int count = 0;
  std::vector<SY::Vec3> positions;
  // The orbit is generated just for its count; the positions are dropped.
  QZTV_Magnetic_Symmetry::Magnetic_Point_Orbit(QZTV_Math_General::Modulo_Lat(x), ph.Phase_Magnetic_Group, count, positions);
  return count;
}

// `n` finds the atom in the global list and `rank` its place in Normalised_Occupation, so callers
// pass both. The multiplicity is stored on the atom and also returned for the listing's last
// column.
int Atom_Setup(int phase, int n, int rank, bool occupation, bool site_block) {
  const auto& spg = Phase(phase).Phase_Space_Group;
  auto& atom = Atom(n);
  const SY::Vec3 x{atom.Slots.Value[0], atom.Slots.Value[1], atom.Slots.Value[2]};
  const int m = Site_Multiplicity(phase, x);
  atom.Site_Multiplicity = m;
  // Divides by the site's share of the general position. With m = 4 in a group of multiplicity 8,
  // a stored occupation of 0.5 becomes 0.5 / 0.5 = 1. Both counts are cast to float because the
  // integer division 4 / 8 would give 0.
  if (occupation) Normalised_Occupation[std::size_t(rank - 1)] = atom.Slots.Value[4] / (float(m) / float(spg.Multiplicity));
  if (site_block && Job.Sym == 1) Write_Site_Symmetry(phase, n, m);
  return m;
}

void Write_Site_Symmetry(int phase, int n, int multiplicity) {
  const auto& spg = Phase(phase).Phase_Space_Group;
  const auto& atom = Atom(n);
  const auto& v = atom.Slots.Value;
  // The orbit and the stabilizer are worked out from the reduced coordinates, while the heading
  // prints the coordinates as stored, so the two can differ by whole cells.
  const SY::Vec3 x0 = QZTV_Math_General::Modulo_Lat(std::array<float, 3>{v[0], v[1], v[2]});
  std::vector<SY::Vec3> orbit(192);
  std::vector<int> producers(192);
  int count = 0;
  SY::Point_Orbit(x0, spg, count, orbit, producers);
  std::array<int, 48> ops{};
  std::array<SY::Vec3, 48> lattice{};
  int order = 0;
  SY::Site_Stabilizer(x0, spg, order, ops, lattice);
  const std::string label = Padded(atom.Atom_Label, 6);
  Write(Sym, "(A)", "");
  Write(Sym, "(A,A,A,3F10.5,A,I3)", "  -> Information on Atom: ", label, " at position: ", v[0], v[1], v[2],
        "  Multiplicity: ", multiplicity);
  // An order of 1 means that the identity alone leaves the position fixed. For higher orders the
  // list below starts at the second operator, passing over the identity.
  if (order < 2) {
    Write(Sym, "(A)", "     The above atom is in a general position (no constraints in atom positions)");
  } else {
    Write(Sym, "(A)", "     List of symmetry operators and symmetry elements of the site point group:");
    for (int i = 2; i <= order; ++i) {
      // `ops` holds 1-based operator numbers, hence the second subtraction.
      const auto& op = spg.Operators[std::size_t(ops[std::size_t(i - 1)] - 1)];
      SY::Vec3 t = op.Translation;
      // The operator alone may send the atom to an equivalent point in another cell; adding the
      // lattice vector makes the printed operation fix the point itself. An inversion at x = 1/2
      // gives -1/2, and the added 1 brings it back to 1/2.
      for (int c = 0; c < 3; ++c) t[std::size_t(c)] += lattice[std::size_t(i - 1)][std::size_t(c)];
      const std::string text = Padded(SY::Symop_To_Text(op.Rotation, t), 40);
      const std::string symbol = SY::Symmetry_Element_Symbol_Text(text);
      Write(Sym, "(A,I2,A,T20,A,T50,A)", "     Operator ", i, ": ", text, Trim(symbol));
    }
    if (Job.Aut) {
      Write(Sym, "(A,3F10.4)", "     Codes for atom coordinates  (Automatic Constraints):", Codes(n, 1, 3));
      Write(Sym, "(A,6F10.4)", "     Codes for anisotropic betas (Automatic Constraints):", Codes(n, 13, 6));
    }
  }
  Write(Sym, "(A)", "");
  Write(Sym, "(A,A)", "     --> Complete orbit of the atom: ", label);
  Write(Sym, "(A)", "");
  for (int j = 1; j <= count; ++j) {
    const auto& p = orbit[std::size_t(j - 1)];
    const int k = producers[std::size_t(j - 1)];
    // `producers` runs parallel to `orbit` and gives the 1-based number of the operator behind
    // each point. A number outside the text list leaves the last column blank.
    const std::string op_text = k >= 1 && k <= int(spg.Operator_Texts.size()) ? std::string(Trim(spg.Operator_Texts[std::size_t(k - 1)])) : "";
    Write(Sym, "(9X,A,I3,A,T20,3F9.5,4X,A)", std::string(Trim(label)) + "(", j, ")", p[0], p[1], p[2], op_text);
  }
}

void Crystal_Listing(int phase) {
  const auto& ph = Phase(phase);
  Write(Out, "(A)", "");
  Write(Out, "(A)", " => Initial parameters ==>");
  Write(Out, "(A)", " Atom    Ntyp                  X         Y         Z         B         occ.         in  fin  Spc  Mult");
  Write(Out, "(A)", "                             B11       B22       B33       B12       B13       B23");
  const int offset = First_Atom_Offset(phase);
  for (int i = 1; i <= ph.Nat; ++i) {
    const int n = offset + i;
    const auto& atom = Atom(n);
    // Called before the row is written because m is printed in it. The same call fills the
    // normalised occupation and, when asked for, writes the atom's block on the .sym file.
    const int m = Atom_Setup(phase, n, i, true, true);
    Write(Out, "(1X,A,1X,A,12X,5F10.5,7X,4I5)", Padded(atom.Atom_Label, 6), Padded(atom.Typ, 4), Values(n, 1, 5),
          atom.Atom_In_Fin[0], atom.Atom_In_Fin[1], atom.Spc, m);
    Write(Out, "(17X,A,5F10.5)", "Codes: ", Codes(n, 1, 5));
    const int a = std::abs(atom.N_t);
    // The extra lines depend on the size of N_t, not its sign: 2, 3 and 5 show the six betas in
    // slots 13 to 18, and 4 shows fourteen form-factor slots, 19 to 25 and 26 to 32.
    if (a == 2 || a == 3 || a == 5) {
      Atom_Slot_Lines(n, "Betas: ", 13, 6, "F10.5");
    } else if (a == 4) {
      Atom_Slot_Lines(n, "Formf: ", 19, 7, "F10.5");
      Atom_Slot_Lines(n, "Formf: ", 26, 7, "F10.5");
      if (Trim(atom.Typ) == "SASH") Write_SASH_Lines(n);
    }
  }
}

void Write_SASH_Lines(int n) {
  const int k = Atom(n).Spc;
  // Spc is a 1-based row of the table here; a value outside it prints nothing and raises no error.
  if (k < 1 || k > int(Job.SASH_Table.size())) return;
  const auto& r = Job.SASH_Table[std::size_t(k - 1)];
  const std::string kind(Trim(r.Sash_Kind));
  Write(Out, "(2X,A,A,A,I3)", "Symmetry Adapted Spherical Harmonics: ", Padded(r.Sash_Kind, 4), "   Number of coefficients: ",
        r.Sash_Terms);
  Write(Out, "(2X,A)", "Transformation matrix to local cartesian axes: ");
  // The component index changes from line to line and the axis index across it, so each stored
  // axis appears as a column.
  for (int i = 0; i < 3; ++i)
    Write(Out, "(15X,3F10.4)", r.Sash_Axes[0][std::size_t(i)], r.Sash_Axes[1][std::size_t(i)], r.Sash_Axes[2][std::size_t(i)]);
  // The index format has twelve groups, so at most twelve terms are listed, and a negative count
  // lists none. The heading above still shows the count as stored.
  const int c = std::clamp(r.Sash_Terms, 0, 12);
  std::vector<int> indices;
  // Indices are flattened in term order to match the repeated groups of the format: two ylmp terms
  // push six integers, two klj terms push four. Any other kind gets no index line.
  if (kind == "ylmp") {
    for (int j = 0; j < c; ++j)
      for (int q = 0; q < 3; ++q) indices.push_back(r.Sash_Index[std::size_t(j)][std::size_t(q)]);
    Write(Out, "(2X,A,12(3I3,2X))", "Indices of ylmp (l,m,p): ", indices);
  } else if (kind == "klj") {
    for (int j = 0; j < c; ++j)
      for (int q = 0; q < 2; ++q) indices.push_back(r.Sash_Index[std::size_t(j)][std::size_t(q)]);
    Write(Out, "(2X,A,12(2I3,2X))", "Indices of Klj (l,j): ", indices);
  }
}

// SASH is left out on purpose of use: its rows come from a different table, and the caller handles
// it before this test.
bool Is_Density_Model_Type(std::string_view typ) {
  const std::string_view t = Trim(typ);
  return t == "MULT" || t == "DIPO" || t == "QUAD" || t == "HXAP" || t == "DISP";
}

void Write_Density_Model_Lines(int n) {
  const auto& atom = Atom(n);
  const std::string_view typ = Trim(atom.Typ);
  if (typ == "SASH") {
    Write_SASH_Lines(n);
    return;
  }
  // For these types the same Spc field indexes Orbital_Models instead of the SASH table. This
  // filter also means that the final else below can only be DISP, so a type added to
  // Is_Density_Model_Type needs its own branch or it will be described as a hybrid orbital.
  if (!Is_Density_Model_Type(typ) || atom.Spc < 1 || atom.Spc > int(Job.Orbital_Models.size())) return;
  const auto& obj = Job.Orbital_Models[std::size_t(atom.Spc - 1)];
  const auto& ns = obj.Slater_Exponents;
  auto lines = [](std::initializer_list<const char*> texts) {
    for (const char* t : texts) Write(Out, "(2X,A)", t);
  };
  if (typ == "MULT") {
    lines({" Scattering density approximated by multipolar development ", " List of 32 coefficients read:",
           "     A(00+), Zed(s1), B(00+), Zed(s2), A(11+), A(11-), A(10+)",
           "     Zed(1),  A(22+), A(22-),  A(21+), A(21-), A(20+), Zed(2)",
           "     A(33+),  A(33-), A(32+),  A(32-), A(31+), A(31-), A(30-)",
           "     Zed(3),  A(44+), A(44-),  A(43+), A(43-), A(42+), A(42-)", "     A(41+),  A(41-), A(40+),  Zed(4)"});
    // The multipolar model prints the whole exponent array; the single-orbital models print its
    // first entry and the hybrid its first two.
    Write(Out, "(2X,A,6I3)", " Exponents of Slater Functions (ns1,ns2,n1,n2,n3,n4):", ns);
  } else if (typ == "DIPO") {
    lines({" Scattering density from a p-orbital (l=1) ", " List of 6+1 coefficients read:",
           "     Occ, A(11+), A(11-), Phi(11-), A(10+), Phi(10+), Zeff"});
    Write(Out, "(2X,A,I3)", " Radial Model (n):", ns[0]);
  } else if (typ == "QUAD") {
    lines({" Scattering density from a d-orbital (l=2) ", " List of 10+1 coefficients read:",
           "          Occ, A(22+),   A(22-), Phi(22-), A(21+), Phi(21+), A(21-)", "     Phi(21-), A(20+), Phi(20+), Zeff"});
    Write(Out, "(2X,A,I3)", " Radial Model (n):", ns[0]);
  } else if (typ == "HXAP") {
    lines({" Scattering density from a f-orbital (l=3) ", " List of 14+1 coefficients read:",
           "     Occ,      A(33+),   A(33-), Phi(33-),   A(32+), Phi(32+),   A(32-)",
           "     Phi(32-), A(31+), Phi(31+),   A(31-), Phi(31-),   A(30+), Phi(30+)", "     Zeff"});
    Write(Out, "(2X,A,I3)", " Radial Model (n):", ns[0]);
  } else {
    lines({" Scattering density from a hybrid sp-orbital ", " List of 8+1 coefficients read:",
           "          Occ,  A(11+),   A(11-), Phi(11-),   A(10+), Phi(10+),   A(00+)", "     Phi(00+), Zeff(p),  Zeff(s)"});
    Write(Out, "(2X,A,2I3)", " Radial Model (np, ns):", ns[0], ns[1]);
  }
  // The local axes are given in one of two ways, so either the defining text or the angle and axis
  // are shown, never both.
  if (obj.Frame_By_Atoms) {
    Write(Out, "(2X,A)", " Local cartesian axes obtained from the following info: ");
    Write(Out, "(2X,A,A)", " -> V1 V2  Atoms 1->4 : ", Trim(obj.Text));
  } else {
    Write(Out, "(2X,A)", " Rotation to local cartesian axes: ");
    Write(Out, "(15X,A,F8.4,A,3F8.4)", " -> Angle: ", obj.Frame_Angle, "    -> Axis: ", obj.Frame_Axis);
  }
}

void Phase_Atoms_Stage(int phase) {
  if (!Phase_Lists_Atoms(phase)) return;
  const auto& ph = Phase(phase);
  Covalent_Radii(phase);
  // Set before the listings, which run the multiplicity and orbit calculations. The stage does not
  // put an earlier value back when it ends.
  QZTV_Math_General::Set_Epsg(0.001f);
  const int a = std::abs(ph.Jbt);
  // The order of the tests matters: Isy = 2 is checked first, so a phase of kind 4, 10 or 15 with
  // that setting gets the crystal listing and not its own. Kind 6 gets the crystal listing
  // followed by its symmetry modes.
  if (ph.Jbt == 0 || a == 2 || a == 6 || ph.Isy == 2) {
    Crystal_Listing(phase);
    if (a == 6) Symmetry_Mode_Listing(phase);
  } else if (a == 4) {
    Rigid_Body_Listing(phase);
  } else if (a == 10) {
    Crystal_Magnetic_Listing(phase);
  } else if (a == 15) {
    Modulated_Listing(phase);
  } else {
    Magnetic_Listing(phase, ph.Jbt == 1 || ph.Jbt == -1 || a == 5);
  }
  // An anisotropic atom keeps its Biso: the structure factors multiply both terms, which a Biso
  // copied from an equivalent isotropic value counts twice.  Said once per atom, at the set-up.
  const int offset = First_Atom_Offset(phase);
  for (int n = offset + 1; n <= offset + ph.Nat; ++n) {
    const auto& atom = Atom(n);
    const int kind = std::abs(atom.N_t);
    // An atom is reported if its Biso is non-zero or has a non-zero Lcode, so one that starts at 0
    // but carries a code is named too.
    if ((kind != 2 && kind != 3) || (atom.Slots.Value[3] == 0.0f && atom.Slots.Lcode[3] == 0)) continue;
    Run_IO::Write_Screen_Line(Format("(5A,I2,A,F8.4,A)", " => Atom ", std::string(Trim(atom.Atom_Label)), " (",
                                     std::string(Trim(ph.Phase_Name)).substr(0, 20), ", phase", phase,
                                     ") is anisotropic with Biso", atom.Slots.Value[3],
                                     ": the isotropic term is added to the anisotropic one"));
  }
}

}  // namespace Setup_Phase
