// Magnetic models: the propagation-vector description of a magnetic structure beside the magnetic
// space group.  A model holds the crystallographic operators with, for each, its magnetic
// operators (or instead the irreducible representations with their basis functions), the
// propagation vectors, the lattice and the centrosymmetry; its S-domains live in a domain list and
// the atoms with their Fourier coefficients in a Magnetic_Atom_Set_Type.  Here too: Shubnikov
// groups from a Hermann-Mauguin symbol with primes, the reader of the "mag_structure" block of a
// KXQ file, the reports of models and Shubnikov groups, and the conversions between a model and a
// magnetic space group.
//
// Indices that the records carry (operator, magnetic operator, representation, domain) count from
// 1 as they are read and printed; the arrays below are indexed from 0.
#pragma once

#include "magnetic/QZTV_Magnetic_Symmetry.h"

#include "crystal/QZTV_Atoms.h"
#include "crystal/QZTV_Cell_Metrics.h"
#include "formats/QZTV_Structure_Files.h"
#include "symmetry/QZTV_Symmetry.h"

#include <array>
#include <complex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QZTV_Magnetic_Symmetry {

// Fixed sizes of the model and domain records.
inline constexpr int Max_Irreps = 4;
inline constexpr int Max_Basis_Functions = 12;
inline constexpr int Max_Basis_Operators = 48;
inline constexpr int Max_Propagation_Vectors = 12;
inline constexpr int Max_Model_Lattice_Points = 4;
inline constexpr int Max_Domains = 24;
inline constexpr int Max_Shubnikov_Operators = 192;

inline constexpr std::size_t Model_Name_Length = 31;
inline constexpr std::size_t Coefficient_Frame_Length = 15;
inline constexpr std::size_t Shubnikov_Symbol_Length = 50;
inline constexpr std::size_t Domain_Label_Length = 10;

using Mat3I = QZTV_Symmetry::Mat3I;

// Basis function b of representation r for operator j: Basis_Functions[r][j][b] holds its three
// complex components (all indices from 0 here).
using Basis_Function_Block =
    std::array<std::array<std::array<std::array<std::complex<float>, 3>, Max_Basis_Functions>, Max_Basis_Operators>,
               Max_Irreps>;

struct Magnetic_Model_Type {
  std::string Model_Name;            // 31
  std::string Coefficient_Frame;     // 15: "Crystal_Frame" or "Spherical_Frame"
  std::string BNS_Number_Text;       // 15
  std::string OG_Number_Text;        // 15
  std::string BNS_Symbol_Text;       // 34
  std::string OG_Symbol_Text;        // 34
  int Group_Type = 0;
  int Parent_Group_Number = 0;
  std::string Parent_Group_Symbol;   // 20
  std::string Lattice_Letter;        // 1, upper case
  int Irrep_Count = 0;               // 0: magnetic operators and Fourier coefficients
  std::array<int, Max_Irreps> Irrep_Dimensions{};
  std::array<int, Max_Irreps> Small_Irrep_Dimensions{};
  std::array<int, Max_Irreps> Irrep_Mode_Counts{};
  std::array<std::string, Max_Irreps> Irrep_Ids;               // 15 each
  std::array<std::string, Max_Irreps> Irrep_Direction_Types;   // 20 each
  std::array<std::string, Max_Irreps> Irrep_Actions;           // 20 each
  int Moment_Matrix_Count = 0;       // magnetic operators per crystallographic operator
  int Crystal_Centre_Code = 0;       // 1 acentric, 2 centric with -1 at the origin
  int Magnetic_Centre_Code = 0;      // 1 inversion images negate the moment part, 2 they keep it
  int Propagation_Vector_Count = 0;
  std::array<Vec3, Max_Propagation_Vectors> Propagation_Vectors{};
  int Lattice_Point_Count = 0;       // the null vector included
  std::array<Vec3, Max_Model_Lattice_Points> Centring_Vectors{};
  int Reduced_Operator_Count = 0;
  int General_Multiplicity = 0;
  std::array<int, Max_Irreps> Basis_Function_Counts{};        // negative: complex functions
  std::array<std::array<int, Max_Basis_Functions>, Max_Irreps> Basis_Imaginary_Flags{};  // [r][b]
  Basis_Function_Block Basis_Functions{};
  // Lists, parallel in their first index (the operator).
  std::vector<std::string> Operator_Texts;                                   // 40 each
  std::vector<QZTV_Symmetry::Symmetry_Operator_Type> Operators;
  std::vector<std::vector<std::string>> Moment_Operator_Texts;              // [j][m], 40 each
  std::vector<std::vector<Magnetic_Operator_Type>> Moment_Operators;        // [j][m]; Phase in turns
};

struct Magnetic_Domain_List_Type {
  int Domain_Count = 0;
  bool Chirality_Domains = false;
  bool Translation_Form = false;     // the last domain line was an "x,y,z" operator
  bool Is_Twin = false;
  std::array<Mat3I, Max_Domains> Domain_Matrices{};
  std::array<Vec3, Max_Domains> Domain_Translations{};
  std::array<std::array<float, 2>, Max_Domains> Populations{};   // [d][0] population, [d][1] chirality partner
  std::array<std::array<std::array<float, 2>, Max_Domains>, 3> Spare_Population_Arrays{};
  std::array<std::array<std::string, 2>, Max_Domains> Domain_Labels;  // 10 each
};

struct Shubnikov_Group_Type {
  std::string Shubnikov_Symbol;      // 50: primes kept, lower case after the lattice symbol
  QZTV_Symmetry::SpaceGroup_Type Space_Group;
  // Per operator of Space_Group (from 0): -1 combined with time inversion, +1 otherwise.
  std::array<int, Max_Shubnikov_Operators> Time_Inversion_Codes{};
};

// Resets every field of the model that is not a list: "Unnamed Model", "Crystal_Frame", lattice
// "P", both centre codes and the lattice-point count 1, everything else zero or blank.  The four
// lists are left as they are.
void Init_Magnetic_Structure(Magnetic_Model_Type& model);

// The domain list as it stands before domain lines are read: one domain, the identity, population 1.
void Init_Magnetic_Domains(Magnetic_Domain_List_Type& domains);

// Builds the Shubnikov group of a Hermann-Mauguin symbol whose time-reversed elements carry a
// prime ("P n m' a"); the first `length` characters of `symbol` count.  The model is reset by
// Init_Magnetic_Structure.  A symbol the space-group constructor rejects leaves the symmetry
// module's error state set.
void Set_Shubnikov_Group(std::string_view symbol, Shubnikov_Group_Type& group, Magnetic_Model_Type& model,
                         int length);

// Reads the "mag_structure" ... "end_mag" block found between lines first and last (from 1; 0
// means the first or the last line of the file) into the model, the atoms and, when given, the
// Shubnikov group and the domains.  `cell` is needed for Fourier coefficients in spherical
// components.  On return first and last are the lines of "mag_structure" and "end_mag".
// Failures go to the module error state; messages name the line of the file that failed.
void Read_Magnetic_Structure_Block(const QZTV_Structure_Files::File_Lines_Type& lines, int& first, int& last,
                                   Magnetic_Model_Type& model, QZTV_Atoms::Magnetic_Atom_Set_Type& atoms,
                                   Shubnikov_Group_Type* shubnikov = nullptr,
                                   Magnetic_Domain_List_Type* domains = nullptr,
                                   const QZTV_Cell_Metrics::Cell_Type* cell = nullptr);

// Writes the model, its atoms in the asymmetric unit and in the primitive cell and, when given,
// the domains to `unit`.  The cell is needed for the moments induced by an applied field.
void Report_Magnetic_Symmetry(int unit, const Magnetic_Model_Type& model,
                              const QZTV_Atoms::Magnetic_Atom_Set_Type& atoms,
                              const Magnetic_Domain_List_Type* domains = nullptr,
                              const QZTV_Cell_Metrics::Cell_Type* cell = nullptr);

// Writes the Shubnikov group with its space group and all its operators (to unit 6 by default).
void Report_Shubnikov_Group(const Shubnikov_Group_Type& group, std::optional<int> unit = std::nullopt);

// Fills a model from a magnetic space group: mode "MC" on the magnetic cell, "CC" on the crystal
// cell (the group must name its parent and the transformation from it); case is ignored and any
// other mode leaves the model reset.  Failures go to the module error state, which is not
// cleared first.
void Magnetic_Model_From_Group(const Magnetic_Space_Group_Type& group, std::string_view mode,
                               Magnetic_Model_Type& model);

// Resets the group and builds the space group that the model's operators generate; nothing of
// that space group is stored in the group.  A failure is the symmetry module's error state.
void Magnetic_Group_From_Model(const Magnetic_Model_Type& model, Magnetic_Space_Group_Type& group);

}  // namespace QZTV_Magnetic_Symmetry
