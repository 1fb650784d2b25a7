// Magnetic symmetry: magnetic CIF files read and written, the completion of a magnetic group
// given as a flat list of operators, and small utilities on the moments of magnetic atoms.
#pragma once

#include "crystal/QZTV_Atoms.h"
#include "crystal/QZTV_Cell_Metrics.h"
#include "magnetic/QZTV_Magnetic_Atom_Data.h"
#include "magnetic/QZTV_Magnetic_Symmetry.h"
#include "symmetry/QZTV_Symmetry.h"

#include <array>
#include <complex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace QZTV_Magnetic_Symmetry {

using QZTV_Atoms::Magnetic_Atom_Set_Type;
using QZTV_Cell_Metrics::Cell_Type;

// ---------------------------------------------------------------- moment utilities

using Complex_Vector = std::array<std::complex<float>, 3>;

// R V times exp(2 pi i p): the operator's matrix applied to one Fourier component, and its real
// taken as a phase p in whole turns.
Complex_Vector Apply_Magnetic_Operator(const Magnetic_Operator_Type& op, const Complex_Vector& component);

// The key under which the magnetic form-factor tables file an ion ("Fe3+" -> "MFE3", "Ce3+" ->
// "JCE3"): "J" for a rare earth, "M" otherwise, the element and one charge digit, upper case.
// Only the first six characters of the ion count.
std::string Magnetic_Form_Factor_Label(std::string_view ion);

// The moment induced in every atom by a field of `strength` along `direction` (crystal axes) through
// its susceptibility tensor, brought first into line with the site symmetry.  The moment becomes
// the real part of the atom's first coefficient set (the imaginary part is cleared).  A listing
// goes to `unit` when one is given.
void Induced_Moments(const Cell_Type& cell, const QZTV_Symmetry::SpaceGroup_Type& space_group, float strength,
                     const Vec3& direction, Magnetic_Atom_Set_Type& atoms, std::optional<int> unit = std::nullopt);

// ---------------------------------------------------------------- magnetic CIF

// Reads a magnetic CIF file (either generation of item names): the cell (only when the file gives
// the cell length a), the complete magnetic group and the magnetic atoms.  Failure: the module
// error state, with the records holding what was built so far.
void Read_Magnetic_CIF(std::string_view file_name, Cell_Type& cell, Magnetic_Space_Group_Type& group,
                       Magnetic_Atom_Set_Type& atoms);

// Turns the flat operator list of `group` (General_Multiplicity entries of the four operator lists)
// into the canonical group: identity first, centring and anti-translations separated, inversion
// found, the reduced set checked against the multiplicity and the whole list rebuilt with fresh
// texts.  Anti_Translation_Count must be 0 on entry.
void Complete_Magnetic_Space_Group(Magnetic_Space_Group_Type& group);

// True when v is a lattice vector (index 0), or differs by a lattice vector from table[index - 1],
// the first such among the first `count` entries.
bool Is_Listed_Translation(const Vec3& v, std::span<const Vec3> table, int count, int& index);

// Writes the structure as a magnetic CIF file to the open unit.  The cell written is
// `magnetic_cell` when the group says a magnetic cell is given, else `cell` when present.
void Write_Magnetic_CIF(int unit, const Cell_Type& magnetic_cell, const Magnetic_Space_Group_Type& group,
                        const Magnetic_Atom_Set_Type& atoms, const Cell_Type* cell = nullptr);

}  // namespace QZTV_Magnetic_Symmetry
