// Reports of a molecule, of a list of free atoms and of a molecular crystal.
#include "crystal/QZTV_Molecules.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

#include <algorithm>
#include <cmath>

namespace QZTV_Molecules {

namespace {

using platform::Write;

void line(int unit, std::string_view text) { Write(unit, "(A)", text); }

// A fixed-length field at its full length.
std::string field(std::string_view text, std::size_t width) {
  // Cutting first and padding second gives exactly `width` characters either way, which keeps the
  // columns that follow in place: "C" at width 4 becomes "C" and three blanks.
  std::string s(text.substr(0, std::min(text.size(), width)));
  s.resize(width, ' ');
  return s;
}

std::string trimmed(std::string_view text) { return std::string(QZTV_Strings::Trim(text)); }

// Only a to z are raised, and empty text gives a blank, which matches no coordinate letter and so
// ends in the caller's UNKNOWN case.
char upper_letter(const std::string& text) {
  const char c = text.empty() ? ' ' : text[0];
  return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// The size test comes first, so a short text simply lacks its later letters. Position counts: "TL"
// has T at 0 and L at 1, while "L" alone has no L at 1.
bool at(const std::string& text, std::size_t k, char letter) { return text.size() > k && text[k] == letter; }

}  // namespace

// Every per-atom array is indexed up to N_Atoms without a size test, so each must hold at least
// that many entries. With N_Atoms at zero the headings and the Euler matrix are still written, but
// no atom rows and no centre.
void Write_Molecule_Report(const Molecule_Record_Type& Molecule, std::optional<int> Unit) {
  const int u = Unit.value_or(6);
  const Molecule_Record_Type& m = Molecule;
  const std::string name = trimmed(m.Molecule_Name);
  line(u, "");
  line(u, "");
  line(u, " =>  MOLECULE of name :  " + name);
  const char type = upper_letter(m.Coordinates_Type);
  const char* description = "UNKNOWN ";
  // All the title variants share one layout, with N3 ending at character 60. The cut to 61
  // characters further down relies on this, so a new variant must keep it.
  const char* header_crystal = "Atom    Type      Coor1       Coor2       Coor3   N1  N2  N3      Biso        Occ ";
  switch (type) {
    case 'C':
      description = "CARTESIAN COORDINATES";
      header_crystal = "Atom    Type        XC          YC          ZC    N1  N2  N3      Biso        Occ ";
      break;
    case 'F':
      description = "FRACTIONAL COORDINATES";
      header_crystal = "Atom    Type        X           Y           Z     N1  N2  N3      Biso        Occ ";
      break;
    case 'S':
      description = "SPHERICAL COORDINATES";
      header_crystal = "Atom    Type    distance      Theta       Phi     N1  N2  N3      Biso        Occ ";
      break;
    case 'Z':
      description = "Z-MATRIX";
      header_crystal = "Atom    Type    distance  Bond-Angle Torsion-Ang  N1  N2  N3      Biso        Occ ";
      break;
    default:
      break;
  }
  line(u, std::string("            Type of Molecular description: ") + description);
  Write(u, "(A,I3)", "                          Number of atoms: ", m.N_Atoms);
  const char* codes_label = "                         Refinement codes: ";
  if (m.In_Crystal) {
    Write(u, "(A,3F11.5)", "         Fractional coordinates of centre: ", m.Centre);
    Write(u, "(A,3F11.5)", codes_label, m.Centre_Mult);
    std::array<double, 3> radians;
    // The stored angles are in degrees and stay so; the factor is pi/180, so 90 is shown as
    // 1.57080 beside the original value.
    for (int k = 0; k < 3; ++k) radians[std::size_t(k)] = double(m.Orientation[std::size_t(k)]) * 0.017453292519943295;
    // Any Rotation_Type other than exactly "E", an empty one included, is labelled as polar.
    Write(u, "(A,3F11.5,A,3F9.5,A)",
          m.Rotation_Type == "E" ? "   Orientation EULER angles (alp,bet,gam): " : "   Orientation POLAR angles (PHI,THE,CHI): ",
          m.Orientation, " (radians:", radians, ")");
    Write(u, "(A,3F11.5)", codes_label, m.Orientation_Mult);
    if (at(m.Thermal_Type, 0, 'T')) {
      Write(u, "(A,6F11.5)", "       T-tensor (T11,T22,T33,T12,T13,T23): ", m.T_Tensor);
      Write(u, "(A,6F11.5)", codes_label, m.T_Tensor_Mult);
    }
    if (at(m.Thermal_Type, 1, 'L')) {
      Write(u, "(A,6F11.5)", "       L-tensor (L11,L22,L33,L12,L13,L23): ", m.L_Tensor);
      Write(u, "(A,6F11.5)", codes_label, m.L_Tensor_Mult);
    }
    if (at(m.Thermal_Type, 2, 'S')) {
      const char* labels[3] = {"       S-tensor             (S11,S12,S13): ", "     + Refinement codes     (S21,S22,S23): ",
                               "                            (S31,S32,S33): "};
      // Each line pairs a row of the tensor with the row of its codes, unlike T and L, whose codes
      // have a line of their own.
      for (int i = 0; i < 3; ++i)
        Write(u, "(A,3F11.5,5X,3F11.5)", labels[i], m.S_Tensor[std::size_t(i)], m.S_Tensor_Mult[std::size_t(i)]);
    }
  }
  // The header without its Biso and Occ titles for a molecule outside a crystal.
  const std::string header = m.In_Crystal ? header_crystal : std::string(header_crystal).substr(0, 61);
  Write(u, "(T29,A)", header);
  for (int i = 0; i < m.N_Atoms; ++i) {
    const std::size_t a = std::size_t(i);
    const std::string label = field(m.Atom_Label[a], Molecule_Label_Length);
    const std::string symbol = field(m.Atom_Symbol[a], Molecule_Symbol_Length);
    // Outside a crystal the row ends after the references, and the `continue` also passes over the
    // code line, whatever codes the atom holds.
    if (!m.In_Crystal) {
      Write(u, "(T29,A,2X,A,3F12.5,3I4)", label, symbol, m.Atom_Coords[a], m.Zmatrix_Refs[a]);
      continue;
    }
    Write(u, "(T29,A,2X,A,3F12.5,3I4,2F12.5)", label, symbol, m.Atom_Coords[a], m.Zmatrix_Refs[a], m.Atom_Biso[a],
          m.Atom_Occ[a]);
    const Vec3& c = m.Atom_Coords_Mult[a];
    // The absolute value lets negative codes count. One code above the threshold is enough to
    // print all five.
    const bool coded = std::any_of(c.begin(), c.end(), [](float v) { return std::fabs(v) > 1.0e-5f; }) ||
                       std::fabs(m.Atom_Biso_Mult[a]) > 1.0e-5f || std::fabs(m.Atom_Occ_Mult[a]) > 1.0e-5f;
    // 12X spans the three I4 references, which puts the last two codes under Biso and Occ. T41 is
    // the first coordinate column as long as the label and symbol lengths add up to 10 (29 + 10 +
    // 2).
    if (coded) Write(u, "(T41,3F12.5,12X,2F12.5)", c, m.Atom_Biso_Mult[a], m.Atom_Occ_Mult[a]);
  }
  // Only these two forms can be averaged component by component. With angles the mean misleads:
  // 350 and 10 degrees would give 180, the opposite direction.
  if (type == 'C' || type == 'F') {
    // Dummy atoms ("ZE", "DU") stand for no atom: they take no part in the centre, neither in the
    // sum nor in the count.
    Vec3 sum{};
    int summed = 0;
    for (int i = 0; i < m.N_Atoms; ++i) {
      const std::string symbol = trimmed(m.Atom_Symbol[std::size_t(i)]);
      if (symbol == "ZE" || symbol == "DU") continue;
      for (int k = 0; k < 3; ++k) sum[std::size_t(k)] += m.Atom_Coords[std::size_t(i)][std::size_t(k)];
      ++summed;
    }
    // A molecule of dummy atoms alone has no centre, and the test also prevents a division by
    // zero.
    if (summed > 0) {
      // A plain mean, without weights for mass or occupancy: x values 0.1 and 0.3 beside a dummy
      // at 0.8 give 0.4 / 2 = 0.2.
      for (float& s : sum) s /= float(summed);
      line(u, "");
      line(u, "");
      Write(u, "(A,A,A,3F10.5)", "  => Geometrical centre of molecule ( ", name, " ):", sum);
    }
  }
  line(u, "");
  line(u, "  => Euler Matrix of molecule ( " + name + " ):");
  // The matrix is printed as stored, not rebuilt from the orientation angles.
  for (const auto& row : m.Euler_Matrix) Write(u, "(T29,3F10.5)", row);
}

void Write_Free_Atoms(const std::vector<Atom_Entry_Type>& Atoms, int Count, std::optional<int> Unit) {
  const int u = Unit.value_or(6);
  line(u, " ");
  // This is the count as passed in; a Count of 5 with a list of 3 prints 5 here and then three
  // rows.
  Write(u, "(A,I4)", " => Number of Free Atoms: ", Count);
  line(u, " ");
  Write(u, "(T5,A)", " Atom      Chem        x/a        y/b        z/c       Occ     Biso");
  Write(u, "(T5,A)", "====================================================================");
  // No more atoms than the list holds.
  const int n = std::min(Count, int(Atoms.size()));
  for (int i = 0; i < n; ++i) {
    const Atom_Entry_Type& a = Atoms[std::size_t(i)];
    // T positions are absolute, so T16 goes back into the 20 columns the label fills from column
    // 5; a label of up to 11 characters loses only padding. Occ comes before Biso here, the
    // reverse of the molecule report.
    Write(u, "(T5,A,T16,A,T21,5F11.4)", field(a.Label, 20), field(a.Chem_Symbol, 2), a.X, a.Occ, a.Biso);
  }
}

// The unit is resolved once and handed to each writer, so that all sections land in the same place
// and order.
void Write_Mol_Crystal_Info(const Mol_Crystal_Type& Mol_Crystal, std::optional<int> Unit) {
  const int u = Unit.value_or(6);
  line(u, "");
  line(u, "");
  line(u, "      Molecular Crystal Information  ");
  line(u, "      ----------------------------- ");
  line(u, " ");
  QZTV_Cell_Metrics::Write_Cell_Info(Mol_Crystal.Cell, u);
  line(u, " ");
  line(u, " ");
  QZTV_Symmetry::Write_SpaceGroup_Info(Mol_Crystal.SpaceGroup, u);
  line(u, " ");
  if (Mol_Crystal.N_Free_Atoms > 0) {
    line(u, " ");
    Write_Free_Atoms(Mol_Crystal.Free_Atoms, Mol_Crystal.N_Free_Atoms, u);
    line(u, " ");
  }
  // The smaller of the two counts bounds the loop, and a negative N_Molecules writes nothing.
  // Molecules not marked In_Crystal are reported too, in their shorter form.
  const int n = std::min(Mol_Crystal.N_Molecules, int(Mol_Crystal.Molecules.size()));
  for (int i = 0; i < n; ++i) {
    line(u, " ");
    Write_Molecule_Report(Mol_Crystal.Molecules[std::size_t(i)], u);
    line(u, " ");
  }
}

}  // namespace QZTV_Molecules
