// Molecules of the crystallographic library: the molecule and molecular-crystal records, the
// Z-matrix geometry of one atom and the rotation matrix of a molecule, the choice of a
// molecule's reference atoms and its placing in their frame, the connectivity search that
// gives every atom its Z-matrix references, the conversions among the Cartesian ("C"),
// fractional ("F"), spherical ("S") and Z-matrix ("Z") forms of a molecule, atom lists and
// chemical formulas, the readers of molecule and free-atom blocks, and the reports.
//
// Conventions of this module:
//  - reals are single precision; angles are in degrees, through the degree functions of
//    QZTV_Math_General (which go through double and treat multiples of 90 like any angle);
//  - a 3 x 3 matrix is m[i][j], row i first, and acts on column vectors;
//  - atoms are counted from 1 in every number a routine takes, stores or reports (Zmatrix_Refs
//    included); atom k is element k - 1 of the per-atom vectors;
//  - texts are std::string, cut to their field width on storing; trailing blanks carry no
//    meaning, so a reset record holds empty texts;
//  - a conversion takes the molecule and an optional output record (a pointer, a record
//    other than the molecule).  The output is emptied first whatever the outcome; then the
//    type letter (one exact upper-case letter) and the atom count are checked, the work is
//    done on a copy, and the copy is delivered whole into the output or back into the
//    molecule only on success;
//  - a failing routine sets Molecules_Error_Flag and Molecules_Error_Message and returns.  The
//    conversions never clear the state, so a caller clears it (Init_Err_Molecules) before a
//    call whose flag it tests; a routine that tests the flag after calling another takes an
//    earlier, uncleared failure for the call's.  Fix_Reference clears it at its start.
#pragma once

#include "crystal/QZTV_Atoms.h"
#include "crystal/QZTV_Cell_Metrics.h"
#include "symmetry/QZTV_Symmetry.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace QZTV_Molecules {

using QZTV_Atoms::Atom_Entry_Type;
using QZTV_Cell_Metrics::Cell_Type;
using QZTV_Symmetry::SpaceGroup_Type;
using Vec3 = std::array<float, 3>;
using Mat3 = std::array<std::array<float, 3>, 3>;
using IVec3 = std::array<int, 3>;
using IMat3 = std::array<std::array<int, 3>, 3>;

inline constexpr std::size_t Molecule_Name_Length = 80;
inline constexpr std::size_t Molecule_Label_Length = 20;
inline constexpr std::size_t Molecule_Symbol_Length = 4;
inline constexpr std::size_t Molecules_Message_Length = 150;
inline constexpr int Neighbour_Slots = 10;

// One molecule.  It owns its per-atom vectors; assignment copies them (the whole-record copy),
// so two records never share storage.  Either N_Atoms > 0 and every per-atom vector holds
// N_Atoms entries, or N_Atoms is 0 and all are empty.
//
// Refinement companions: the real _Mult fields receive the numbers of a code line, the int
// _Code fields the refined-parameter numbers; the routines here only carry them.  The
// neighbour fields and Atom_Int_Pair are carried and moved with their atoms, never computed.
struct Molecule_Record_Type {
  std::string Molecule_Name;       // 80
  int N_Atoms = 0;
  bool In_Crystal = false;         // Centre and Orientation place it in a cell
  bool Has_Euler_Matrix = false;   // Euler_Matrix belongs to Orientation and Rotation_Type
  bool Has_Connectivity = false;   // Zmatrix_Refs hold a usable set of references
  std::string Rotation_Type;       // 1: "E" Euler angles, "P" polar angles
  std::string Coordinates_Type;    // 1: "C", "F", "S" or "Z"
  std::string Thermal_Type;        // 3: "T", "L", "S" by position for the tensors given
  Vec3 Centre{};                   // fractional position of the molecule's origin
  Vec3 Centre_Mult{};
  IVec3 Centre_Code{};
  Vec3 Orientation{};              // degrees, in the order Rotation_Type names
  Vec3 Orientation_Mult{};
  IVec3 Orientation_Code{};
  std::array<float, 6> T_Tensor{};   // T11, T22, T33, T12, T13, T23
  std::array<float, 6> T_Tensor_Mult{};
  std::array<int, 6> T_Tensor_Code{};
  std::array<float, 6> L_Tensor{};   // L11, L22, L33, L12, L13, L23
  std::array<float, 6> L_Tensor_Mult{};
  std::array<int, 6> L_Tensor_Code{};
  Mat3 S_Tensor{};                   // [i][j] is Sij
  Mat3 S_Tensor_Mult{};
  IMat3 S_Tensor_Code{};
  Mat3 Euler_Matrix{};   // molecule frame -> cell's Cartesian frame: its columns are the molecule's axes

  // Per atom.
  std::vector<std::string> Atom_Label;    // 20
  std::vector<std::string> Atom_Symbol;   // 4, scattering-factor symbol
  std::vector<int> Atom_Z;
  std::vector<std::array<int, 2>> Atom_Int_Pair;
  std::vector<Vec3> Atom_Coords;          // in the form Coordinates_Type names
  std::vector<Vec3> Atom_Coords_Mult;
  std::vector<IVec3> Atom_Coords_Code;
  std::vector<float> Atom_Biso;
  std::vector<float> Atom_Biso_Mult;
  std::vector<int> Atom_Biso_Code;
  std::vector<float> Atom_Occ;
  std::vector<float> Atom_Occ_Mult;
  std::vector<int> Atom_Occ_Code;
  std::vector<int> Neighbour_Count;
  std::vector<std::array<int, Neighbour_Slots>> Neighbour_Index;
  std::vector<std::array<float, Neighbour_Slots>> Neighbour_Distance;
  std::vector<IVec3> Zmatrix_Refs;        // N1, N2, N3; 0 for none

  bool operator==(const Molecule_Record_Type&) const = default;
};

// A crystal of free atoms and molecules.
struct Mol_Crystal_Type {
  int N_Free_Atoms = 0;
  int N_Molecules = 0;
  int Reserved_1 = 0;
  int Reserved_2 = 0;
  Cell_Type Cell;
  SpaceGroup_Type SpaceGroup;
  std::vector<Atom_Entry_Type> Free_Atoms;
  std::vector<Molecule_Record_Type> Molecules;
};

// ---------------------------------------------------------------- error state

extern bool Molecules_Error_Flag;
extern std::string Molecules_Error_Message;   // 150 characters at most

// Flag false, message empty.
void Init_Err_Molecules();

// ---------------------------------------------------------------- records

// Empties the record (texts blank, numbers zero, the Euler matrix the zero matrix) and, for a
// count above 0, gives it that many blank, zero atoms.
void Reset_Molecule(Molecule_Record_Type& Molecule, std::optional<int> Atom_Count = std::nullopt);

// Empties the crystal; then the molecules (reset, without atoms) and the free atoms (atom
// defaults) for counts above 0.
void Reset_Mol_Crystal(Mol_Crystal_Type& Mol_Crystal, std::optional<int> Free_Atom_Count = std::nullopt,
                       std::optional<int> Molecule_Count = std::nullopt);

// ---------------------------------------------------------------- one atom, the rotation

// Places an atom from its Z-matrix triple (distance, bond angle, torsion) and the positions of
// its references N1, N2, N3.  No checks: the references must be distinct and not collinear.
void Zmatrix_Atom_To_Cartesian(const Vec3& Triple, Vec3& Position, const Vec3& R1, const Vec3& R2, const Vec3& R3);

// The inverse: the triple of an atom at Position against its references; a torsion within
// 0.001 of -180 is stored as +180.  No checks.
void Cartesian_Atom_To_Zmatrix(Vec3& Triple, const Vec3& Position, const Vec3& R1, const Vec3& R2, const Vec3& R3);

// Rz(phi) Ry(theta) Rz(chi); for the letter "E" (upper case only) phi + 90 and chi - 90 are
// used, which makes it Rz(phi) Rx(-theta) Rz(chi).
Mat3 Molecule_Rotation_Matrix(std::string_view Rotation_Type, float Phi, float Theta, float Chi);

// ---------------------------------------------------------------- reference atoms, frame

// Renumbers the atoms so that the three named ones (defaults 1, 2, 3) become atoms 1, 2 and 3,
// the others following in their order; with Has_Connectivity the references keep naming the
// same atoms.  Clears the error state first.
void Fix_Reference(Molecule_Record_Type& Molecule, Molecule_Record_Type* New_Molecule = nullptr,
                   std::optional<int> Origin_Atom = std::nullopt, std::optional<int> X_Axis_Atom = std::nullopt,
                   std::optional<int> XY_Plane_Atom = std::nullopt);

// Puts a Cartesian molecule into the frame of three of its atoms: the origin atom at (0, 0, 0),
// the X-axis atom on +x, the XY-plane atom in the xy plane with y > 0.  Frame_Matrix receives
// the new axes as its columns.
void Fix_Orient_Cartesian(Molecule_Record_Type& Molecule, Molecule_Record_Type* New_Molecule = nullptr,
                          std::optional<int> Origin_Atom = std::nullopt, std::optional<int> X_Axis_Atom = std::nullopt,
                          std::optional<int> XY_Plane_Atom = std::nullopt, Mat3* Frame_Matrix = nullptr);

// ---------------------------------------------------------------- connectivity

// Finds the bonds of a Cartesian molecule (Dmin <= d <= Dmax, defaults 0.6 and 3.0, never
// between two "H"), puts the atoms in connected order when they are not, and stores every
// atom's Z-matrix references.
void Connectivity(Molecule_Record_Type& Molecule, std::optional<float> Dmin = std::nullopt,
                  std::optional<float> Dmax = std::nullopt);

// ---------------------------------------------------------------- conversions

void Spherical_to_Cartesian(Molecule_Record_Type& Molecule, Molecule_Record_Type* New_Molecule = nullptr);
void Cartesian_to_Spherical(Molecule_Record_Type& Molecule, Molecule_Record_Type* New_Molecule = nullptr);
void Zmatrix_to_Cartesian(Molecule_Record_Type& Molecule, Molecule_Record_Type* New_Molecule = nullptr);
// Runs Connectivity on the molecule itself when it has none (this reorders the caller's atoms
// even when an output is given).  For a molecule placed in a crystal the rotation, the angles
// and, with a cell, the centre follow the frame of atoms 1, 2 and 3.
void Cartesian_to_Zmatrix(Molecule_Record_Type& Molecule, Molecule_Record_Type* New_Molecule = nullptr,
                          const Cell_Type* Cell = nullptr, std::optional<float> Dmin = std::nullopt,
                          std::optional<float> Dmax = std::nullopt);
void Spherical_to_ZMatrix(Molecule_Record_Type& Molecule, Molecule_Record_Type* New_Molecule = nullptr,
                          const Cell_Type* Cell = nullptr);

// ---------------------------------------------------------------- fractional coordinates

// Fractional -> Cartesian.  A molecule placed in a crystal comes out in its own axes about its
// centre (y = E^T Cr_Orth_cel (x - Centre)), its rotation matrix stored when it had none; a free
// one is orthogonalised and put into the frame of its atoms 1, 2 and 3 (which clears the error
// state; when those atoms give no frame it stays in the cell's frame with that step's error).
void Fractional_to_Cartesian(Molecule_Record_Type& Molecule, const Cell_Type& Cell,
                             Molecule_Record_Type* New_Molecule = nullptr);
// Cartesian -> fractional for a molecule placed in a crystal: Orth_Cr_cel E y + Centre.
void Cartesian_to_Fractional(Molecule_Record_Type& Molecule, const Cell_Type& Cell,
                             Molecule_Record_Type* New_Molecule = nullptr);

// Two conversions in a row through Cartesian coordinates.  A failing step delivers nothing; its
// message is replaced by the routine's "Intermediate procedure fail (I)!" or "(II)!", except in
// Zmatrix_to_Fractional, where the step's own message stands.
void Zmatrix_to_Fractional(Molecule_Record_Type& Molecule, const Cell_Type& Cell,
                           Molecule_Record_Type* New_Molecule = nullptr);
void Spherical_to_Fractional(Molecule_Record_Type& Molecule, const Cell_Type& Cell,
                             Molecule_Record_Type* New_Molecule = nullptr);
void Zmatrix_to_Spherical(Molecule_Record_Type& Molecule, Molecule_Record_Type* New_Molecule = nullptr);
void Fractional_to_Spherical(Molecule_Record_Type& Molecule, const Cell_Type& Cell,
                             Molecule_Record_Type* New_Molecule = nullptr);
void Fractional_to_Zmatrix(Molecule_Record_Type& Molecule, const Cell_Type& Cell,
                           Molecule_Record_Type* New_Molecule = nullptr);


// ---------------------------------------------------------------- atom lists, formulas

using QZTV_Atoms::Atom_Set_Type;

// The molecule as an atom list in the form asked for (the first letter of Target_Type after its
// blanks, "F" when absent; case-sensitive), converted on a copy: the molecule is never changed.
// No atoms give an empty list and no failure; a molecule already in the form asked for needs no
// conversion.  A letter other than "C", "F", "S", "Z", a conversion that needs the cell when none
// is given ("You need the Cell_Type on this routine"), or a failing conversion leave the list
// empty with the error set.  The error state is not cleared.
void Convert_Molecule_Coordinates(const Molecule_Record_Type& Molecule, Atom_Set_Type& Atom_List,
                                  std::optional<std::string_view> Target_Type = std::nullopt,
                                  const Cell_Type* Cell = nullptr);
// The free atoms, then the atoms of every molecule placed in the crystal, in fractional
// coordinates.  The first failing molecule ends the walk; the count is the records filled.
void Mol_Crystal_To_Atom_List(const Mol_Crystal_Type& Mol_Crystal, Atom_Set_Type& Atom_List);

// The chemical formula ("H4C2O1": the elements in the order of the element table, deuterium
// last, every count written) and, when asked, the formula weight.  A formula that is not empty on
// entry keeps its length as a limit; atoms of no known element are left out.  The element table
// is loaded for the call and released at its end.
void Formula_Of_Atom_List(const Atom_Set_Type& Atom_List, std::string& Formula, float* Weight = nullptr);
void Formula_Of_Mol_Crystal(const Mol_Crystal_Type& Mol_Crystal, std::string& Formula, float* Weight = nullptr);
void Formula_Of_Molecule(const Molecule_Record_Type& Molecule, std::string& Formula, float* Weight = nullptr);

// ---------------------------------------------------------------- readers

// One MOLE or MOLEX block from Lines (counted from 1) between Start and End: Start names the
// first line that may hold the header and returns the last line consumed, End + 1 when the
// lines ran out, or unchanged when it was above End.  The molecule is emptied first and the
// error state cleared; on failure the molecule keeps what was read.
void Read_Molecule_From_Lines(std::span<const std::string> Lines, int& Start, int End,
                              Molecule_Record_Type& Molecule);
// The same from the next records of an open unit, which is left after the last record used; the
// torsions of a Z-matrix block are brought into -180 to 180.  Messages end with the file name and
// the record number.
void Read_Molecule_From_Unit(int Unit, Molecule_Record_Type& Molecule);
// An ATOM count line and its atom lines (with VARY code lines) from an open unit.  Atoms grows as
// atom lines are read, new records with the atom defaults; Count is the count read.
void Read_Free_Atom_Lines(int Unit, std::vector<Atom_Entry_Type>& Atoms, int& Count);

// ---------------------------------------------------------------- reports (unit 6 by default)

// Name, form and atom count; for a molecule placed in a crystal its centre, angles and the
// announced T, L, S tensors with their codes; the atom table; the geometrical centre of the
// atoms that are not dummies ("ZE", "DU"), for Cartesian and fractional molecules; the matrix.
void Write_Molecule_Report(const Molecule_Record_Type& Molecule, std::optional<int> Unit = std::nullopt);
// Lists atoms 1 to Count, no more than the list holds.
void Write_Free_Atoms(const std::vector<Atom_Entry_Type>& Atoms, int Count, std::optional<int> Unit = std::nullopt);
// The cell, the space group, the free atoms and every molecule, all on one unit.
void Write_Mol_Crystal_Info(const Mol_Crystal_Type& Mol_Crystal, std::optional<int> Unit = std::nullopt);

}  // namespace QZTV_Molecules
