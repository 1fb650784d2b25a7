// Magnetic symmetry: the record of a magnetic space group (Shubnikov group) and the module's
// error state.
//
// The record is the common currency of the magnetic side of the library: the table, control-file
// and magnetic-CIF constructors fill it, the moment constraints, writers, listings and the engine
// read it.  It owns its lists; copying a record copies them (plain value semantics).
#pragma once

#include "symmetry/QZTV_Symmetry.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace QZTV_Magnetic_Symmetry {

// Field widths of the record's texts: a text is cut to its width when it is stored.
inline constexpr std::size_t Magnetic_Message_Length = 150;
inline constexpr std::size_t Number_Text_Length = 15;
inline constexpr std::size_t Symbol_Text_Length = 34;
inline constexpr std::size_t Parent_Symbol_Length = 20;
inline constexpr std::size_t Transformation_Text_Length = 80;
inline constexpr std::size_t Crystal_System_Length = 12;
inline constexpr std::size_t Lattice_Type_Length = 3;
inline constexpr std::size_t Lattice_Type_Symbol_Length = 4;
inline constexpr std::size_t Centrosymmetry_Text_Length = 80;
inline constexpr std::size_t Irrep_Id_Length = 15;
inline constexpr std::size_t Irrep_Kind_Length = 20;
inline constexpr std::size_t Propagation_Label_Length = 15;
inline constexpr std::size_t Operator_Text_Length = 40;

// An integer rotation acting on the moment components (stored by rows like every 3 x 3 matrix of
// the library) and one real: the time inversion (+1 or -1) in a group, a phase in a magnetic model.
struct Magnetic_Operator_Type {
  std::array<std::array<int, 3>, 3> Rotation{};
  float Phase = 0.0f;

  bool operator==(const Magnetic_Operator_Type&) const = default;
};

struct Magnetic_Space_Group_Type {
  int Shubnikov_Number = 0;          // 1..1651 for a group of the magnetic table, else 0
  std::string BNS_Number_Text;       // 15
  std::string OG_Number_Text;        // 15
  std::string BNS_Symbol_Text;       // 34
  std::string OG_Symbol_Text;        // 34
  std::string Point_Group_Symbol;    // 34
  int Group_Type = 0;                // 1 colourless, 2 grey, 3 black-white, 4 with anti-translations
  int Parent_Group_Number = 0;
  std::string Parent_Group_Symbol;   // 20
  bool Is_Standard_Setting = false;
  bool Magnetic_CIF_Texts = false;
  bool Magnetic_Cell_Given = true;
  bool Moment_Constraints_Given = false;
  std::string Transform_To_Parent;       // 80
  std::string Transform_From_Parent;     // 80
  std::string Transform_To_Standard;     // 80
  std::string Transform_From_Standard;   // 80
  std::string Crystal_System;            // 12
  std::string Lattice_Type;              // 3
  std::string Lattice_Type_Symbol;       // 4
  int Lattice_Point_Count = 0;           // null vector included
  int Anti_Translation_Count = 0;
  std::vector<std::array<float, 3>> Centring_Vectors;        // the null vector first
  std::vector<std::array<float, 3>> Anti_Centring_Vectors;
  std::string Centrosymmetry_Text;       // 80
  int Centre_Code = 0;
  std::array<float, 3> Centre_Position{};
  int Reduced_Operator_Count = 0;
  int General_Multiplicity = 0;
  int Generator_Count = 0;
  int Spare_Count = 0;
  int Propagation_Vector_Count = 0;
  int Irrep_Count = 0;
  std::vector<int> Irrep_Dimensions;
  std::vector<int> Small_Irrep_Dimensions;
  std::vector<int> Irrep_Mode_Counts;
  std::vector<std::string> Irrep_Ids;                // 15 each
  std::vector<std::string> Irrep_Direction_Types;    // 20 each
  std::vector<std::string> Irrep_Actions;            // 20 each
  std::vector<std::string> Propagation_Vector_Labels;  // 15 each
  std::vector<std::array<float, 3>> Propagation_Vectors;
  std::vector<std::string> Spare_Texts;              // 40 each
  std::vector<std::string> Operator_Texts;           // 40 each, "x,y+1/2,-z"
  std::vector<QZTV_Symmetry::Symmetry_Operator_Type> Operators;
  std::vector<std::string> Moment_Operator_Texts;    // 40 each, "u,-v,w" (or "mx,-my,mz")
  std::vector<Magnetic_Operator_Type> Moment_Operators;
};

// ---------------------------------------------------------------- module error state

extern bool Magnetic_Symmetry_Error_Flag;
extern std::string Magnetic_Symmetry_Error_Message;   // 150 characters at most

// Clears the flag and blanks the message.
void Clear_Module_Error();

// Sets the flag and stores the message, cut to its field width; the place that follows (the
// file and line of a reader's message) is kept whole after the cut message.
void Set_Module_Error(std::string_view message, std::string_view place = {});

// ---------------------------------------------------------------- record

// Resets the identification part of the record in place, before a constructor fills it; the
// lists, the lattice and centre fields and their counts are left as they are.
void Init_Magnetic_Space_Group(Magnetic_Space_Group_Type& group);

// ---------------------------------------------------------------- constructors

// Builds a group of the magnetic group table from its BNS symbol, its OG symbol or its number in
// the table, in the standard setting (`Setting` blank or "a,b,c;0,0,0") or in the setting given.
// `Parent` holds the parent group as "symbol [number] transformation-from-parent".  The table is
// read on first need and kept; `Retain_Table` is accepted for callers that still pass it.
void Set_Magnetic_Space_Group(std::string_view Symbol, std::string_view Setting, Magnetic_Space_Group_Type& Group,
                              std::optional<std::string_view> Parent = std::nullopt,
                              std::optional<bool> Magnetic_CIF = std::nullopt,
                              std::optional<bool> Retain_Table = std::nullopt,
                              std::optional<bool> To_Standard = std::nullopt);

// Describes the group `Given` in the setting "a,b,c;0,0,0"-style `Setting` (new axes in terms of
// the old ones and the origin shift).  With `To_Standard` true the text is the way from the wanted
// setting to that of `Given`.  `New` must be another record than `Given`.
void Magnetic_Setting_Change(std::string_view Setting, const Magnetic_Space_Group_Type& Given,
                             Magnetic_Space_Group_Type& New, std::optional<bool> To_Standard = std::nullopt);

// Builds the group of a magnetic phase from its control-file lines first..last (counted from 1 in
// `lines`): a group named with its setting, or one listed operator by operator.  `mode` is "PCR",
// "database" or "KXQ"; `notation` is only tested for presence.
void Read_Magnetic_Group_PCR(std::span<const std::string> lines, int first, int last, Magnetic_Space_Group_Type& group,
                             std::string_view mode, std::optional<std::string_view> notation = std::nullopt);

// The operator text with x, y, z written as mx, my, mz (`magnetic_cif` true) or as u, v, w.
std::string Magnetic_Symop_Text(std::string_view text, bool magnetic_cif);

// ---------------------------------------------------------------- site symmetry of moments

using Vec3 = std::array<float, 3>;

// Makes the refinement codes (sign(m) (10 n + |m|)) and the values of the moment of an atom at
// `position` agree with its site symmetry; `parameter_number` counts the refined parameters.  The
// caller's stabiliser (order, operator numbers from 1, lattice translations) is used when all
// three are given.  Diagnostic lines go to `unit` when it is given.
void Magnetic_Moment_Constraints(const Vec3& position, Vec3& moment, const Magnetic_Space_Group_Type& group,
                                 int& parameter_number, Vec3& codes,
                                 std::optional<int> stabilizer_order = std::nullopt,
                                 std::optional<std::span<const int>> stabilizer_operators = std::nullopt,
                                 std::optional<std::span<const Vec3>> stabilizer_translations = std::nullopt,
                                 std::optional<int> unit = std::nullopt);

// The operators (numbers from 1, the identity first) that leave `position` fixed up to a lattice
// translation of -1, 0 or 1 along each axis, with those translations.
void Magnetic_Site_Stabilizer(const Vec3& position, const Magnetic_Space_Group_Type& group, int& order,
                              std::vector<int>& operators, std::vector<Vec3>& translations);

// The distinct images of a point (the point itself first, unreduced), with the number of the
// operator that gives each.
void Magnetic_Point_Orbit(const Vec3& position, const Magnetic_Space_Group_Type& group, int& count,
                          std::vector<Vec3>& positions, std::vector<int>* operators = nullptr);

// As Magnetic_Point_Orbit, with the image of the moment carried along.
void Magnetic_Moment_Orbit(const Vec3& position, const Vec3& moment, const Magnetic_Space_Group_Type& group,
                           int& count, std::vector<Vec3>& positions, std::vector<Vec3>& moments,
                           std::vector<int>* operators = nullptr);

}  // namespace QZTV_Magnetic_Symmetry
