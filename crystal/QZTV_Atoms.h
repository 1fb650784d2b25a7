// Atoms of the crystallographic library: the atom record and the atom list, the magnetic
// atom record and list, the atoms of a whole cell (expansion by symmetry, equivalent
// positions, peaks matched to atoms), symmetry constraints of a site tensor, the atom-list
// report and binary dump, and the cell atom table.
//
// Texts are fixed-length fields in the files and listings (their lengths are given beside
// each field); in memory they are std::string, cut to that length when a routine here
// stores them, and trailing blanks carry no meaning.  Lists hold their atoms in a
// std::vector: atom i (counted from 1) is Atom[i - 1].
#pragma once

#include "crystal/QZTV_Cell_Metrics.h"
#include "platform/array.h"
#include "symmetry/QZTV_Symmetry.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace QZTV_Atoms {

using QZTV_Cell_Metrics::Cell_Type;
using QZTV_Cell_Metrics::Tensor6;
using QZTV_Cell_Metrics::Vec3;
using QZTV_Symmetry::SpaceGroup_Type;

// ---------------------------------------------------------------------------------------
// Error state (kept for callers; no routine of this module raises it)
// ---------------------------------------------------------------------------------------

inline constexpr int Error_Message_Length = 150;
extern bool Atom_Error_Flag;
extern std::string Atom_Error_Message;
void Clear_Module_Error();

// ---------------------------------------------------------------------------------------
// Atom record and atom list
// ---------------------------------------------------------------------------------------

inline constexpr int Label_Length = 20;
inline constexpr int Info_Length = 40;
inline constexpr int N_Free_Values = 25;

struct Atom_Entry_Type {
  std::string Label;                 // 20
  std::string Chem_Symbol;           // 2
  std::string Scatt_Symbol;          // 4
  std::string Wyckoff_Letter = ".";  // 1
  bool Active = true;
  int Z = 0;
  int Mult = 0;
  Vec3 X{};
  Vec3 X_Sigma{};
  Vec3 X_Mult{};
  std::array<int, 3> X_Code{};
  float Occ = 0.0f;
  float Occ_Sigma = 0.0f;
  float Occ_Mult = 0.0f;
  int Occ_Code = 0;
  float Biso = 0.0f;
  float Biso_Sigma = 0.0f;
  float Biso_Mult = 0.0f;
  int Biso_Code = 0;
  std::string Aniso_Kind = "none";     // 4: "beta", "u_ij", "b_ij" or "none"
  std::string Thermal_Type = "isotr";  // 5: "isotr" or "aniso"
  Tensor6 Aniso{};
  Tensor6 Aniso_Sigma{};
  float Ueq = 0.0f;
  Tensor6 Aniso_Mult{};
  std::array<int, 6> Aniso_Code{};
  float Charge = 0.0f;
  float Moment = 0.0f;
  std::array<int, 5> Index{};
  int N_Var = 0;
  std::array<float, N_Free_Values> Var{};
  std::array<float, N_Free_Values> Var_Mult{};
  std::array<int, N_Free_Values> Var_Code{};
  std::string Info = "None";  // 40

  friend bool operator==(const Atom_Entry_Type&, const Atom_Entry_Type&) = default;
};

struct Atom_Set_Type {
  int N_Atoms = 0;
  std::vector<Atom_Entry_Type> Atom;
};

void Init_Atom(Atom_Entry_Type& atom);
// n initialised atoms; the status (when given) is 0, or -1 when the array could not be had.
void Allocate_Atom_List(int n, Atom_Set_Type& list, int* status = nullptr);
// Releases the array; N_Atoms is left as it was.
void Deallocate_Atom_List(Atom_Set_Type& list);
void Copy_Atom_List(const Atom_Set_Type& source, Atom_Set_Type& target);
// Ueq of every atom from its Aniso, taken as U whatever its kind.
void Set_Atom_List_Ueq(const Cell_Type& cell, Atom_Set_Type& list);
// Whether the species of the two labels (the prefix before the first "_") are the pair,
// in either order; a prefix matches a species name that begins with it.
bool Species_Pair_Match(std::string_view label1, std::string_view label2, const std::array<std::string, 2>& pair);
// 8 characters: the species of label 1 in 1-4, of label 2 in 5-8.
std::string Species_Pair_Label(std::string_view label1, std::string_view label2);

// ---------------------------------------------------------------------------------------
// Magnetic atom record and list
// ---------------------------------------------------------------------------------------

inline constexpr int Moment_Block_Words = 925;
inline constexpr int Moment_Extra_Words = 144;
inline constexpr int Chi_Extra_Words = 19;

struct Magnetic_Atom_Entry_Type {
  std::string Label;                 // 10
  std::string Chem_Symbol;           // 2
  std::string Scatt_Symbol;          // 4
  std::string Wyckoff_Letter = ".";  // 1
  bool Active = true;
  int Z = 0;
  int Mult = 1;
  Vec3 X{};
  Vec3 X_Sigma{};
  Vec3 X_Mult{};
  std::array<int, 3> X_Code{};
  float Occ = 0.0f;
  float Occ_Sigma = 0.0f;
  float Occ_Mult = 0.0f;
  int Occ_Code = 0;
  float Biso = 0.0f;
  float Biso_Sigma = 0.0f;
  float Biso_Mult = 0.0f;
  int Biso_Code = 0;
  std::string Aniso_Kind = "none";     // 4
  std::string Thermal_Type = "isotr";  // 5
  Tensor6 Aniso{};
  Tensor6 Aniso_Sigma{};
  float Ueq = 0.0f;
  Tensor6 Aniso_Mult{};
  std::array<int, 6> Aniso_Code{};
  float Charge = 0.0f;
  float Moment = 0.0f;
  std::array<int, 5> Index{};
  int N_Var = 0;
  std::array<float, N_Free_Values> Var{};
  std::array<float, N_Free_Values> Var_Mult{};
  std::array<int, N_Free_Values> Var_Code{};
  std::string Info;  // 40, blank
  // Data of the magnetic model, laid out by its readers and writers (at most 12 sets of
  // moment coefficients per atom).  Words 14 to 16 (counted from 1) of the block hold an
  // induced moment.
  std::array<float, Moment_Block_Words> Moment_Block{};
  std::array<float, Moment_Extra_Words> Moment_Extra{};
  std::string Magnetic_Kind = "none";  // 4
  std::string Magnetic_Flag = " ";     // 1
  Tensor6 Chi{};                       // susceptibility tensor of the site
  std::array<float, Chi_Extra_Words> Chi_Extra{};
};

struct Magnetic_Atom_Set_Type {
  int N_Atoms = 0;
  bool Has_Option = false;
  int Option = 0;
  Vec3 Direction{0.0f, 0.0f, 1.0f};
  std::vector<Magnetic_Atom_Entry_Type> Atom;
};

void Init_Magnetic_Atom(Magnetic_Atom_Entry_Type& atom);
void Magnetic_Atom_List_Allocate(int n, Magnetic_Atom_Set_Type& list, std::optional<int> option = std::nullopt,
                                 const Vec3* direction = nullptr);
void Deallocate_Magnetic_Atom_List(Magnetic_Atom_Set_Type& list);

// ---------------------------------------------------------------------------------------
// Cell atom table
// ---------------------------------------------------------------------------------------

inline constexpr int Table_Free_Values = 10;

// The atoms of a cell as parallel arrays (atom i, from 1, at index i - 1 of the vectors and
// at column i of the two-dimensional arrays) and room for a neighbour list of each atom.
struct Cell_Atom_Table_Type {
  int N_Atoms = 0;
  std::vector<std::string> Labels;                                 // t, 20 each
  std::vector<Vec3> Xyz;                                           // t
  std::vector<float> Charge;                                       // t
  std::vector<float> Moment;                                       // t
  std::vector<std::array<float, Table_Free_Values>> Var_Free;      // t
  std::vector<int> Neighbour_Count;                                // t
  platform::Array2<int> Neighbour_Index;                           // (1..o, 1..t)
  platform::Array2<float> Neighbour_Distance;                      // (1..o, 1..t)
  platform::Array2<Vec3> Neighbour_Translation;                    // (1..o, 1..t)
  std::vector<float> Distance_List;                                // t x o
  std::vector<std::string> Distance_Labels;                        // t x o, 20 each
  int Distinct_Count = 0;  // entries of Distance_List in use (the distinct distances)
};

// t = n m atoms, o = max(t, nint(0.74048 (d / 1.1)^3)) neighbours per atom; every array is
// sized for these and cleared, also on a table that was allocated before.
void Allocate_Cell_Atom_Table(int n, int m, float d, Cell_Atom_Table_Type& table);
// Releases every array; N_Atoms is left as it was.
void Deallocate_Cell_Atom_Table(Cell_Atom_Table_Type& table);
// The list must hold at least the table's N_Atoms atoms (and the table the list's).
void Cell_Table_To_Atom_List(const Cell_Atom_Table_Type& table, Atom_Set_Type& list);
void Atom_List_To_Cell_Table(const Atom_Set_Type& list, Cell_Atom_Table_Type& table);

// ---------------------------------------------------------------------------------------
// Atoms of the cell
// ---------------------------------------------------------------------------------------

struct Equiv_Positions_Type {
  int N_Positions = 0;
  std::string Chem_Symbol;          // 2
  std::vector<std::string> Labels;  // 20 each
  std::vector<Vec3> Positions;      // fractional
};

// Every distinct copy of every active atom, with the occupancies of coinciding copies merged.
// With conventional false only the operators of a primitive cell are applied.
void Expand_Atoms_In_Cell(const SpaceGroup_Type& group, const Atom_Set_Type& atoms, Atom_Set_Type& result,
                          bool conventional);
// Fills the table (growing it when it is too small for the atoms) and sets Mult of every atom
// to the number of its distinct positions; optionally lists the positions on the unit.
void Fill_Cell_Atom_Table(int unit, bool listing, bool conventional, const SpaceGroup_Type& group,
                          Atom_Set_Type& atoms, Cell_Atom_Table_Type& table);
void Atom_Equivalent_Positions(const SpaceGroup_Type& group, const Cell_Type& cell, const Atom_Set_Type& atoms,
                               std::vector<Equiv_Positions_Type>& result, std::optional<int> unit = std::nullopt);
// peaks[j] = x, y, z, height of peak j + 1.
void Merge_Peaks_With_Atoms(const Cell_Type& cell, const Atom_Set_Type& atoms, int np,
                            std::span<const std::array<float, 4>> peaks, const SpaceGroup_Type& group,
                            Atom_Set_Type& result);

// ---------------------------------------------------------------------------------------
// Tensor site constraints
// ---------------------------------------------------------------------------------------

// Makes the tensor (11, 22, 33, 12, 13, 23) obey the symmetry of the site and gives its
// components tied refinement codes and multipliers.  The stabiliser (its order and the
// operator numbers, identity first) is the caller's when both are given, otherwise it is
// computed from the position.
void Tensor_Site_Constraints(const Vec3& x, Tensor6& values, const SpaceGroup_Type& group, int& counter,
                             std::array<int, 6>& codes, Tensor6& multipliers,
                             std::optional<int> order = std::nullopt,
                             std::optional<std::span<const int>> operators = std::nullopt,
                             std::optional<int> unit = std::nullopt);

// ---------------------------------------------------------------------------------------
// Report and binary dump
// ---------------------------------------------------------------------------------------

// Layout 0 (default) or 1 (with moment, charge and activity); unit 6 by default.
void Write_Atom_List_Info(const Atom_Set_Type& list, int layout = 0, std::optional<int> unit = std::nullopt,
                          const Cell_Type* cell = nullptr);
// N_Atoms as one record, then one record of 599 bytes per atom.
void Dump_Atom_List_Unformatted(const Atom_Set_Type& list, int unit);
void Read_Atom_List_Unformatted(Atom_Set_Type& list, int unit, bool& ok);

}  // namespace QZTV_Atoms
