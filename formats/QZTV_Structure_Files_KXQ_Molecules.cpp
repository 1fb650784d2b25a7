// Molecules in KXQ files, and the reader of any structure file into a molecular crystal.
#include "crystal/QZTV_Geometry.h"
#include "crystal/QZTV_Molecules.h"
#include "formats/QZTV_Structure_Files.h"
#include "formats/QZTV_Structure_Files_Internal.h"
#include "numerics/QZTV_Strings.h"

#include <algorithm>

namespace QZTV_Structure_Files {

using detail::Left_Adjusted;
using QZTV_Molecules::Molecule_Record_Type;

namespace {

// The block reader's own header test: the left-adjusted line begins with "MOLE", any case.  A
// title or an info text that holds the word elsewhere opens no block.
bool block_header(std::string_view line) { return detail::Begins_With(Left_Adjusted(line), "MOLE"); }

// An "XYZ_FRAME" line: p1, p2 and p0 (fractional) place and orient the molecule.  A line without
// nine numbers, or whose points give no frame, leaves the molecule as its block gave it.
void apply_frame(std::string_view line, const Cell_Type& cell, Molecule_Record_Type& m) {
  const std::string_view rest = line.size() > 9 ? line.substr(9) : std::string_view();
  std::array<float, 10> v{};
  std::array<int, 10> iv{};
  int n = 0;
  QZTV_Strings::GETNUM(rest, v, iv, n);
  if (n < 9) return;
  const Vec3 p1{v[0], v[1], v[2]}, p2{v[3], v[4], v[5]}, p0{v[6], v[7], v[8]};
  float phi = 0, theta = 0, chi = 0;
  QZTV_Geometry::Clear_Module_Error();
  QZTV_Geometry::Frame_Orientation(p1, p2, p0, cell.Cr_Orth_cel, phi, theta, chi, nullptr, "D");
  if (QZTV_Geometry::Geometry_Error) {
    QZTV_Geometry::Clear_Module_Error();
    return;
  }
  m.Orientation = {phi, theta, chi};
  m.Centre = p0;
  m.Euler_Matrix = QZTV_Molecules::Molecule_Rotation_Matrix(m.Rotation_Type, phi, theta, chi);
  m.Has_Euler_Matrix = true;
  m.In_Crystal = true;
}

}  // namespace

void Read_KXQ_Molecules(std::span<const std::string> Lines, int n, Mol_Crystal_Type& Mol_Crystal,
                        std::optional<int> Phase) {
  n = std::clamp(n, 0, int(Lines.size()));
  int first = 0, last = 0;
  if (!detail::KXQ_Phase_Range(Lines, n, Phase.value_or(1), first, last)) return;
  if (last < first) return;
  int count = 0;
  for (int i = first; i <= last; ++i)
    if (block_header(Lines[std::size_t(i - 1)])) ++count;
  if (count == 0) return;
  Mol_Crystal.N_Molecules = count;
  Mol_Crystal.Molecules.assign(std::size_t(count), Molecule_Record_Type{});

  int i = first;
  for (int m = 1; m <= count; ++m) {
    // A header counted above may have been read as a line of the block before it: no molecule
    // is made up for it.
    bool header_left = false;
    for (int k = std::max(i, first); k <= last && !header_left; ++k) header_left = block_header(Lines[std::size_t(k - 1)]);
    if (!header_left) {
      Mol_Crystal.N_Molecules = m - 1;
      Mol_Crystal.Molecules.resize(std::size_t(m - 1));
      return;
    }
    Molecule_Record_Type& molecule = Mol_Crystal.Molecules[std::size_t(m - 1)];
    QZTV_Molecules::Read_Molecule_From_Lines(Lines.first(std::size_t(n)), i, last, molecule);
    if (QZTV_Molecules::Molecules_Error_Flag) {
      // The block reader leaves the index on the line where it stopped.
      detail::Fail(std::string(QZTV_Strings::Trim(QZTV_Molecules::Molecules_Error_Message)),
                   detail::Place(std::min(i, last)));
      Mol_Crystal.N_Molecules = m - 1;
      Mol_Crystal.Molecules.resize(std::size_t(m - 1));
      return;
    }
    // The frame line, if any, stands between this block and the next header.
    for (++i; i <= last; ++i) {
      const std::string_view line = Left_Adjusted(Lines[std::size_t(i - 1)]);
      if (detail::Begins_With(line, "XYZ_FRAME")) {
        apply_frame(line, Mol_Crystal.Cell, molecule);
        ++i;
        break;
      }
      if (detail::Begins_With(line, "MOLE")) break;
    }
  }
}

void Read_Structure_File_Mol(std::string_view File_Name, Mol_Crystal_Type& Mol_Crystal,
                             std::optional<std::string_view> Mode, std::optional<int> Phase,
                             Job_Description_Type* Job, File_Lines_Type* File_Lines,
                             std::optional<std::string_view> Frame) {
  Mol_Crystal = Mol_Crystal_Type{};
  File_Lines_Type own;
  File_Lines_Type* lines = File_Lines ? File_Lines : &own;
  Atom_Set_Type atoms;
  Read_Structure_File(File_Name, Mol_Crystal.Cell, Mol_Crystal.SpaceGroup, atoms, Mode, Phase, Job, lines, Frame);
  const std::string kind =
      Mode ? QZTV_Strings::Lower_Case(Mode->substr(0, std::min<std::size_t>(Mode->size(), 3))) : std::string();
  const bool kxq = kind != "cif" && kind != "pcr" && kind != "shx";
  if (kxq && lines->Line_Count > 0) {
    const detail::Source_Name source(QZTV_Strings::Trim(File_Name));
    Read_KXQ_Molecules(lines->Line_Texts, lines->Line_Count, Mol_Crystal, Phase);
  }
  if (Structure_Files_Error) return;
  Mol_Crystal.N_Free_Atoms = atoms.N_Atoms;
  Mol_Crystal.Free_Atoms = std::move(atoms.Atom);
  Mol_Crystal.Free_Atoms.resize(std::size_t(std::max(atoms.N_Atoms, 0)));
  const Vec3& l = Mol_Crystal.Cell.Cell_Lengths;
  if (l[0] > 0 && l[1] > 0 && l[2] > 0)
    for (auto& m : Mol_Crystal.Molecules) m.In_Crystal = true;
}

}  // namespace QZTV_Structure_Files
