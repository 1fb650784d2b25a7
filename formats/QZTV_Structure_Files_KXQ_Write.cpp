// The KXQ writer: a structure, or a molecular crystal with its free atoms and MOLEX blocks, as a
// KXQ file that the KXQ reader and the molecule block reader read back.
#include "crystal/QZTV_Molecules.h"
#include "formats/QZTV_Structure_Files.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>

namespace QZTV_Structure_Files {

namespace {

using platform::Format;
using platform::Write_Line;
using QZTV_Molecules::Molecule_Record_Type;

// Writes a structure as lines of text to a numbered unit, 6 where a section writer is given none.
// Both forms of Write_KXQ put out the same heading with cell and space group, and then the atoms;
// the molecular form goes on with one block for each molecule. Values with a sigma are cut or
// padded to a set column, while the numbers of a molecule block may widen theirs, since that block
// is made of words in a fixed order. Column headings and derived values go on lines that start
// with "!".
std::string padded(std::string_view text, std::size_t width) {
  std::string s(text.substr(0, std::min(text.size(), width)));
  s.resize(width, ' ');
  return s;
}

std::string trimmed(std::string_view text) { return std::string(QZTV_Strings::Trim(text)); }

// The first `width` characters of the value(sigma) text, blank-padded.
std::string value_sigma(float value, float sigma, std::size_t width) {
  return padded(QZTV_Strings::Value_Sigma_Text(value, sigma, 30), width);
}

// A number right-justified in `width` columns; a value that fills the field gets a wider one,
// so that one blank always parts it from the field before.
std::string widened(std::string text, std::size_t width) {
  text = trimmed(text);
  const std::size_t first = text.find_first_not_of(' ');
  text = first == std::string::npos ? std::string() : text.substr(first);
  // "1.50000" in 11 columns gets four blanks; "12345" in 5 columns gets one and takes six, because
  // the total is at least the text plus one.
  return std::string(std::max(width, text.size() + 1) - text.size(), ' ') + text;
}

std::string fixed(float value, int width, int decimals) {
  // Width 11 with 5 decimals gives "(F31.5)": the 20 spare columns leave room for large numbers,
  // and widened() then strips the padding and sets the real width.
  std::string text = Format("(F" + std::to_string(width + 20) + "." + std::to_string(decimals) + ")", value);
  return widened(text, std::size_t(width));
}

std::string integer(int value, int width) { return widened(std::to_string(value), std::size_t(width)); }

// A refinement code or tensor value as the shortest fixed-point text that reads back as the
// same single-precision number (a whole code without decimals), in `width` columns.
std::string exact(float value, int width, int min_decimals) {
  std::string text;
  // For 0.1 and no minimum, "0" reads back as 0 and is refused, then "0.1" gives the same float
  // and ends the search. With a minimum of 5 the first text tried is already "0.10000".
  for (int d = min_decimals; d <= 12; ++d) {
    // Room for the longest finite case: a sign, 39 digits, the point and 12 decimals make 53
    // characters.
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, double(value), std::chars_format::fixed, d);
    text.assign(buffer, r.ptr);
    float back = 0.0f;
    std::from_chars(text.data(), text.data() + text.size(), back);
    if (back == value) break;
  }
  return widened(text, std::size_t(width));
}

void head_lines(int unit, const Cell_Type& cell, const SpaceGroup_Type& spg, std::optional<std::string_view> title) {
  if (title) Write_Line(unit, "TITLE " + trimmed(*title));
  Write_Line(unit, "!  Automatically generated KXQ file (Write_KXQ)");
  Write_Line(unit, "!         a               b               c            alpha           beta            gamma");
  std::string line = "Cell ";
  for (int k = 0; k < 3; ++k) line += value_sigma(cell.Cell_Lengths[std::size_t(k)], cell.Length_Sigmas[std::size_t(k)], 16);
  for (int k = 0; k < 3; ++k) line += value_sigma(cell.Cell_Angles[std::size_t(k)], cell.Angle_Sigmas[std::size_t(k)], 16);
  Write_Line(unit, line);
  // The group number is only a remark here; the symbol on the Spgr line below is what names the
  // group.
  Write_Line(unit, Format("(A,I3)", "!     Space Group # ", spg.Number));
  Write_Line(unit, "Spgr  " + padded(spg.HM_Symbol, 20));
}

std::string tensor_fields(const Tensor6& values, const Tensor6& sigmas) {
  std::string s;
  for (int k = 0; k < 6; ++k) s += value_sigma(values[std::size_t(k)], sigmas[std::size_t(k)], 14);
  return s;
}

void atom_section(int unit, std::span<const Atom_Entry_Type> atoms, const Cell_Type* cell) {
  if (atoms.empty()) {
    Write_Line(unit, "!  No atoms ...");
    return;
  }
  // At least 4, so that the unsigned width - 3 in the heading stays positive. With a longest label
  // of 6 characters the labels all end in column 14, one past the heading word.
  std::size_t width = 4;
  for (const auto& a : atoms) width = std::max(width, std::size_t(QZTV_Strings::Len_Trim(a.Label)));
  Write_Line(unit, "!     " + std::string(width - 3, ' ') +
                       "Atom  Type     x/a           y/b           z/c           Biso          Occ           Spin    "
                       "Charge    Info");
  for (const auto& a : atoms) {
    const std::string label = trimmed(a.Label);
    std::string line = "Atom   " + std::string(width + 1 - label.size(), ' ') + label + "  ";
    // The cut to two characters keeps the unsigned 2 - chem.size() from wrapping round. "O" gets
    // one blank before it and "Fe" none.
    const std::string chem = trimmed(a.Chem_Symbol).substr(0, 2);
    line += std::string(2 - chem.size(), ' ') + chem + "   ";
    for (int k = 0; k < 3; ++k) line += value_sigma(a.X[std::size_t(k)], a.X_Sigma[std::size_t(k)], 14);
    line += value_sigma(a.Biso, a.Biso_Sigma, 14) + value_sigma(a.Occ, a.Occ_Sigma, 14);
    line += Format("(2F8.2)", a.Moment, a.Charge) + "   # " + padded(a.Info, 40);
    Write_Line(unit, line);
    // Only an anisotropic atom is followed by a tensor line, written in the kind it is stored in,
    // so the stored values are not converted on the way out.
    if (a.Thermal_Type != "aniso") continue;
    if (a.Aniso_Kind == "beta") {
      Write_Line(unit, "Beta   " + tensor_fields(a.Aniso, a.Aniso_Sigma));
      // The other form of the tensor depends on the cell, so it is left out when no cell is given.
      // It goes on a "!" line, apart from the stored one.
      if (cell)
        Write_Line(unit, "!U_ij  " + tensor_fields(QZTV_Cell_Metrics::Beta_To_U(a.Aniso, *cell),
                                                   QZTV_Cell_Metrics::Beta_To_U(a.Aniso_Sigma, *cell)));
    } else if (a.Aniso_Kind == "u_ij") {
      Write_Line(unit, "U_ij  " + tensor_fields(a.Aniso, a.Aniso_Sigma));
      if (cell)
        Write_Line(unit, "!Beta  " + tensor_fields(QZTV_Cell_Metrics::U_To_Beta(a.Aniso, *cell),
                                                   QZTV_Cell_Metrics::U_To_Beta(a.Aniso_Sigma, *cell)));
    }
  }
}

// A view into the crystal's own atoms, not a copy, so it must not outlive the crystal. A negative
// count gives an empty view, and a count above the stored atoms is cut to them.
std::span<const Atom_Entry_Type> free_atoms(const Mol_Crystal_Type& x) {
  const std::size_t n = std::min(std::size_t(std::max(x.N_Free_Atoms, 0)), x.Free_Atoms.size());
  return std::span<const Atom_Entry_Type>(x.Free_Atoms.data(), n);
}

char upper(const std::string& text) {
  // Empty text gives a blank, which matches no coordinate letter and so leads to the general
  // column heading.
  const char c = text.empty() ? ' ' : text[0];
  return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// One MOLEX block that the block reader reads back into the same molecule.
void molex_block(int unit, const Molecule_Record_Type& m) {
  Write_Line(unit, "");
  // A name with blanks, or none, is one quoted word of the header.
  std::string name = trimmed(m.Molecule_Name);
  if (name.empty() || name.find(' ') != std::string::npos) name = "\"" + name + "\"";
  Write_Line(unit, "MOLEX  " + integer(m.N_Atoms, 3) + "  " + name + "  " + m.Coordinates_Type.substr(0, 1));
  Write_Line(unit, "!    Xc         Yc          Zc        Phi        Theta      Chi     TypeAngles TypeThermal");
  // The reader takes any rotation letter but "E" for "P", and the thermal letters by position:
  // a blank letter or type would leave the position line short of its eight words.
  const std::string rotation = trimmed(m.Rotation_Type).empty() ? "P" : m.Rotation_Type.substr(0, 1);
  std::string thermal = m.Thermal_Type.substr(0, std::min<std::size_t>(3, m.Thermal_Type.size()));
  if (trimmed(thermal).empty()) {
    thermal = "NONE";
  } else {
    thermal = trimmed(thermal);
    // "T S" becomes "TXS": the text stays one word and S stays in third place, where the tensor
    // test below looks for it. "NONE" has no T, L or S in its matching place, so it brings no
    // tensor lines.
    std::replace(thermal.begin(), thermal.end(), ' ', 'X');
  }
  std::string line;
  for (float v : m.Centre) line += fixed(v, 11, 5);
  for (float v : m.Orientation) line += fixed(v, 11, 5);
  Write_Line(unit, line + std::string(6, ' ') + rotation + std::string(10, ' ') + thermal);
  line.clear();
  // Codes have no minimum of decimals, so 121 is written as "121" and 0.5 as "0.5".
  for (float v : m.Centre_Mult) line += exact(v, 10, 0);
  for (float v : m.Orientation_Mult) line += exact(v, 10, 0);
  Write_Line(unit, line + "   ! Refinemencodes");
  // Used in pairs below, the values of a tensor first and its codes on the next line. The values
  // keep at least 5 decimals, the codes as few as they need.
  auto values_line = [&](auto values, int min_decimals, int width) {
    std::string l;
    for (float v : values) l += exact(v, width, min_decimals);
    Write_Line(unit, l);
  };
  auto flat = [](const QZTV_Molecules::Mat3& s) {
    std::array<float, 9> f{};
    // Row by row: k = 5 is row 1, column 2, counted from 0.
    for (int k = 0; k < 9; ++k) f[std::size_t(k)] = s[std::size_t(k / 3)][std::size_t(k % 3)];
    return f;
  };
  // These tests use the same text that went out on the position line, so the letters announced
  // there and the tensors that follow agree. The order T, L, S is part of the layout.
  if (thermal.size() > 0 && thermal[0] == 'T') {
    values_line(m.T_Tensor, 5, 11);
    values_line(m.T_Tensor_Mult, 0, 10);
  }
  if (thermal.size() > 1 && thermal[1] == 'L') {
    values_line(m.L_Tensor, 5, 11);
    values_line(m.L_Tensor_Mult, 0, 10);
  }
  if (thermal.size() > 2 && thermal[2] == 'S') {
    values_line(flat(m.S_Tensor), 5, 11);
    values_line(flat(m.S_Tensor_Mult), 0, 10);
  }
  const char* header = "!Atom   Type      Coor1       Coor2       Coor3   N1  N2  N3      Biso        Occ ";
  switch (upper(m.Coordinates_Type)) {
    case 'C': header = "!Atom   Type        XC          YC          ZC    N1  N2  N3      Biso        Occ "; break;
    case 'F': header = "!Atom   Type        X           Y           Z     N1  N2  N3      Biso        Occ "; break;
    case 'S': header = "!Atom   Type    distance      Theta       Phi     N1  N2  N3      Biso        Occ "; break;
    case 'Z': header = "!Atom   Type    distance  Bond-Angle Torsion-Ang  N1  N2  N3      Biso        Occ "; break;
    default: break;
  }
  Write_Line(unit, header);
  // Each of the atom arrays must hold N_Atoms entries, the same count the block's first line
  // gives.
  for (int i = 0; i < m.N_Atoms; ++i) {
    const std::size_t a = std::size_t(i);
    line = padded(m.Atom_Label[a], 20) + "  " + padded(m.Atom_Symbol[a], 4);
    for (float v : m.Atom_Coords[a]) line += fixed(v, 12, 5);
    for (int r : m.Zmatrix_Refs[a]) line += integer(r, 4);
    line += fixed(m.Atom_Biso[a], 12, 5) + fixed(m.Atom_Occ[a], 12, 5);
    Write_Line(unit, line);
  }
}

}  // namespace

void Write_KXQ(int Unit, const Cell_Type& Cell, const SpaceGroup_Type& SpG, const Atom_Set_Type& Atoms,
               std::optional<std::string_view> Title) {
  head_lines(Unit, Cell, SpG, Title);
  Write_KXQ_Atoms(Atoms, Unit, &Cell);
}

void Write_KXQ(int Unit, const Mol_Crystal_Type& Mol_Crystal, std::optional<std::string_view> Title) {
  head_lines(Unit, Mol_Crystal.Cell, Mol_Crystal.SpaceGroup, Title);
  Write_KXQ_Molecule_Block(Mol_Crystal, Unit);
}

void Write_KXQ_Atoms(const Atom_Set_Type& Atoms, std::optional<int> Unit, const Cell_Type* Cell) {
  const std::size_t n = std::min(std::size_t(std::max(Atoms.N_Atoms, 0)), Atoms.Atom.size());
  atom_section(Unit.value_or(6), std::span<const Atom_Entry_Type>(Atoms.Atom.data(), n), Cell);
}

void Write_KXQ_Free_Atoms(const Mol_Crystal_Type& Mol_Crystal, std::optional<int> Unit) {
  atom_section(Unit.value_or(6), free_atoms(Mol_Crystal), &Mol_Crystal.Cell);
}

void Write_KXQ_Molecule_Block(const Mol_Crystal_Type& Mol_Crystal, std::optional<int> Unit) {
  const int unit = Unit.value_or(6);
  // A crystal without free atoms gets no atom section here, whereas a direct call of
  // Write_KXQ_Free_Atoms writes the "No atoms" remark.
  if (!free_atoms(Mol_Crystal).empty()) Write_KXQ_Free_Atoms(Mol_Crystal, unit);
  // The smaller of the count and the stored molecules; a negative count writes none.
  const int n = std::min(Mol_Crystal.N_Molecules, int(Mol_Crystal.Molecules.size()));
  for (int i = 0; i < n; ++i) molex_block(unit, Mol_Crystal.Molecules[std::size_t(i)]);
}

}  // namespace QZTV_Structure_Files
