// Space-group symmetry, second part: texts of magnetic operators and symmetry codes, changes of
// setting (tabulated conventions, arbitrary matrices, a group rebuilt in a new cell), the
// multiplication table, the binary dump of a group, the syntax check of Hermann-Mauguin symbols,
// displacement-parameter constraints, subgroups and the generalised symbol of a group.
//
// Everything here works on the records and the module state of QZTV_Symmetry.h and reports its
// failures through the same module error state.
#pragma once

#include "symmetry/QZTV_Symmetry.h"

#include "platform/array.h"

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace QZTV_Symmetry {

// ================================================================ magnetic operator texts, codes

// The operator (R, t) with moment rotation Rm as "(x,y,z;u,v,w)", or, in the magnetic-CIF form,
// as "x,y,z mx,my,mz +1".  The time inversion is +1 exactly when Rm = det(R) R; it is returned
// through `time_inversion` when that is given.
std::string Get_Shubnikov_Operator_Text(const Mat3I& rotation, const Mat3I& moment_rotation, const Vec3& translation,
                                        bool magnetic_cif_form = false, int* time_inversion = nullptr);

// Seitz-type symbol "(2x|1/2,0,0)" of the point operation numbered as in the magnetic database,
// primed when the time inversion is -1.  The cubic or hexagonal names follow the hexagonal flag of
// the current lattice.
std::string Seitz_Symbol_Of_Symop(int point_operation, int time_inversion, const Vec3& translation);

// Reads the moment part of a magnetic operator text ("u,-v,w,+1", "msym -v,u,w,-1") into Rm and
// the number after the last comma into `value` (0 when it is not a number).  With `check` a
// singular Rm is an error.  The integer form reads the number as an integer, the real form as a
// real (a phase).
void Read_Magnetic_Rotation_Text(std::string_view text, Mat3I& moment_rotation, int& value, bool check = false);
void Read_Magnetic_Rotation_Text(std::string_view text, Mat3I& moment_rotation, float& value, bool check = false);

// Symmetry code "_n" or "_n.abc" of operator n with lattice translation L (digits L + 5); blank
// for the identity without translation and for n < 1.
std::string Get_Symmetry_Code(int n, const Vec3& lattice_translation);
void Read_Symmetry_Code(std::string_view text, int& n, Vec3& translation);

// A setting transformation as "(1/2,0,-1/4; a,b,c)", or "(a,b,c; 1/2,0,-1/4)" when `matrix_first`.
std::string Transformation_To_Text(const Mat3I& matrix, const Vec3& origin, bool matrix_first = false);

// A translation as "( 1/2,0, 1/4)".
std::string Translation_To_Text(const Vec3& translation);

// ================================================================ setting conventions

// Rewrites the operators of a tabulated group from the convention `from` to `to` ("IT", "ML",
// "KO", "BC", "ZA").  `entry_text` receives the table entry used last, `second_text` an operator
// text of the conversion.  On failure the group is left exactly as it was.
void Change_Setting_Convention(std::string_view from, std::string_view to, SpaceGroup_Type& group,
                               std::string& entry_text, std::string& second_text);

// ================================================================ arbitrary settings

// An operator with a real rotation, for groups in settings where rotations need not be integral.
struct Real_Symmetry_Operator_Type {
  Mat3R Rotation{};
  Vec3 Translation{};

  bool operator==(const Real_Symmetry_Operator_Type&) const = default;
};

// A space group in an arbitrary setting.
struct NonConv_SpaceGroup_Type {
  int Number = 0;
  std::string HM_Symbol;          // 20
  std::string Hall_Symbol;        // 16
  std::string Generalised_Hall;   // 90
  std::string Crystal_System;     // 12
  std::string Laue_Class;         // 5
  std::string Point_Group;        // 5
  std::string Setting_Choice;     // 5
  std::string Setting_Text;       // 90
  std::string Lattice_Letter;     // 1
  std::string Bravais_Symbol;     // 2
  int Lattice_Count = 1;
  std::vector<Vec3> Centring_Vectors;
  std::string Bravais_Text;       // 51
  std::string Centro_Text;        // 80
  int Centro_Code = 0;            // 0 centric off the origin, 1 acentric, 2 centric at the origin
  Vec3 Centre{};
  int Reduced_Count = 0;
  int Multiplicity = 0;
  int Generator_Count = 0;
  std::vector<Real_Symmetry_Operator_Type> Operators;
  std::vector<std::string> Operator_Texts;   // 50 each
};

// The transformation (matrix, origin) as "a'=a+b, b'=-a+b, c'=2c  -> Origin: (0,0,1/4)".  The
// matrix holds the new axes in its rows, or in its columns when `kind` begins with "IT"/"it".
std::string Setting_Change_Text(const Mat3R& matrix, const Vec3& origin, std::string_view kind = {});

// Carries `group` into the setting (matrix, origin) as a group with real rotations.  Sets the
// current lattice to the lattice of the new cell.
void Setting_Change_NonConv(const Mat3R& matrix, const Vec3& origin, const SpaceGroup_Type& group,
                            NonConv_SpaceGroup_Type& result, std::string_view kind = {});

// Rebuilds `group` in the new cell (matrix, origin) as an ordinary group with integer operators.
// `lattice`, when not empty, names the lattice letter of the new cell.
void kovarin_SG(const Mat3R& matrix, const Vec3& origin, const SpaceGroup_Type& group, SpaceGroup_Type& result,
                std::string_view kind = {}, std::string_view lattice = {});

// ================================================================ multiplication table

// table(i, j) = index k (from 1) of the operator equal, up to a lattice translation, to op_i op_j.
// The reduced list (with the inversion partners) is used, or every operator when `full`.  The
// table keeps the caller's bounds and must reach at least (m, m).
void Set_Multiplication_Table(const SpaceGroup_Type& group, platform::Array2<int>& table, bool full = false);

// ================================================================ dump, read-back, copy

// Writes the group as a plain little-endian byte stream to a unit opened for stream output.
void Dump_SpaceGroup_Unformatted(const SpaceGroup_Type& group, int unit);

// Reads a dump back; `ok` is false when the stream ends early, fails, or holds counts that do not
// fit the record or the bytes left in the stream.
void Read_SpaceGroup_Unformatted(SpaceGroup_Type& group, int unit, bool& ok);

// Copies a group whose real rotations are all integral into an ordinary record.
void Copy_NonStandard_SpaceGroup(const NonConv_SpaceGroup_Type& source, SpaceGroup_Type& target);

// The distinct products op * X of the group's operators (without centring) with the operator X
// given by `text`, counted modulo the centring translations, as texts.
void Get_Coset_Symop_Texts(const SpaceGroup_Type& group, std::string_view text, int& count,
                           std::vector<std::string>& list);

// ================================================================ symbol syntax

// The positions of a Hermann-Mauguin symbol after its lattice letter: 3 rows of 4 characters.
using HM_Symbol_Grid = std::array<std::array<char, 4>, 3>;

// Checks the characters and their order in each position; the result is in the error state.
void Check_HM_Symbol_Syntax(const HM_Symbol_Grid& grid);

bool Is_Rotation_Order_Digit(std::string_view text);
bool Is_Plane_Letter(std::string_view text);
bool Is_Digit_Text(std::string_view text);
bool Is_Coordinate_Letter(std::string_view text);

// ================================================================ displacement constraints

// Relations imposed by a site-symmetry rotation on B11, B22, B33, B12, B13, B23: component i
// equals multipliers[i] times component codes[i] (codes count from 1; -1 undetermined).
void B_Factor_Symmetry_Constraints(const Mat3I& rotation, std::array<int, 6>& codes,
                                   std::array<float, 6>& multipliers);
void B_Factor_Symmetry_Constraints_Text(std::string_view text, std::array<int, 6>& codes,
                                        std::array<float, 6>& multipliers);

// The product of two operator texts (text2 applied first), its translation reduced into [0, 1)
// unless `reduce` is false.
std::string Symop_Text_Product(std::string_view text1, std::string_view text2, bool reduce = true);

// ================================================================ subgroups

// The distinct subgroups generated by the centring translations with none, one or two operators
// of the group, each also with the inversion.  `count` is the number stored in `subgroups` (its
// size is the capacity).  When `member` is given it is resized to Multiplicity rows of
// subgroups.size() entries, and member[k - 1][s - 1] tells whether operator k of the group is an
// operator of subgroup s.
void Subgroups_Of_SpaceGroup(const SpaceGroup_Type& group, std::span<SpaceGroup_Type> subgroups, int& count,
                             std::vector<std::vector<bool>>* member = nullptr);

// The group of the operators that all groups of the list have in common.
void Intersection_SpaceGroups(std::span<const SpaceGroup_Type> groups, SpaceGroup_Type& result);

// ================================================================ generalised symbol

// A compact symbol from a lattice part ("P", "-C") and generator texts: "-P 2 -1(1/4,0,0)".
std::string Generalised_Hall_From_Generators(std::span<const std::string> texts, int n);

}  // namespace QZTV_Symmetry
