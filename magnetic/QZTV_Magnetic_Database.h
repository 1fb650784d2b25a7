// The table of the 1651 magnetic space groups (Shubnikov groups) in their standard settings: per
// group its BNS and OG numbers and symbols, its type, for type 4 the transformation from the BNS to
// the OG description, and the operators, lattice vectors and Wyckoff sites of the BNS description
// and, for type 4, again of the OG description; beside them the two tables of point operators.
//
// The table is read from "magnetic_data.txt" (Docs under the directory named by HELVORIN, or the
// project's own data folder when the variable is unset), is held compactly (every list sized by the
// file's own counts) and is kept for the whole process once read; a failed read never replaces the
// table in use.  It can also be dumped to and loaded from "magnetic_data.bin" in the working
// directory, and any of its groups listed.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QZTV_Magnetic_Database {

using Mat3I = std::array<std::array<int, 3>, 3>;   // m[row][column]
using Vec3I = std::array<int, 3>;
using Mat3R = std::array<std::array<float, 3>, 3>;
using Vec3 = std::array<float, 3>;

inline constexpr int Magnetic_Group_Count = 1651;
inline constexpr int Nonhex_Point_Count = 48;
inline constexpr int Hex_Point_Count = 24;
// Capacities of one group: they bound every count the table files may hold.
inline constexpr int Max_Magnetic_Operators = 96;
inline constexpr int Max_Site_Positions = 96;
inline constexpr int Max_Wyckoff_Sites = 27;
inline constexpr int Max_Lattice_Vectors = 6;
inline constexpr std::size_t Database_Message_Length = 256;

// Field widths of the texts of the table (a text is cut to its width when stored).
inline constexpr std::size_t Point_Name_Length = 8;
inline constexpr std::size_t Point_Text_Length = 10;
inline constexpr std::size_t Number_Text_Width = 12;
inline constexpr std::size_t Symbol_Width = 14;

// An operator of a group's operator list: point-operator number, translation numerators over a
// denominator, time inversion (+1 or -1).
struct Magnetic_Operator_Entry {
  int Point = 0;
  Vec3I Translation{};
  int Denominator = 1;
  int Time_Inversion = 1;
  bool operator==(const Magnetic_Operator_Entry&) const = default;
};

// A lattice vector: numerators over a denominator.
struct Lattice_Vector_Entry {
  Vec3I Vector{};
  int Denominator = 1;
  bool operator==(const Lattice_Vector_Entry&) const = default;
};

// A position of a Wyckoff site: translation numerators over a denominator, the matrix acting on
// the coordinates and the one acting on the moment components.
struct Wyckoff_Position_Entry {
  Vec3I Translation{};
  int Denominator = 1;
  Mat3I Matrix{};
  Mat3I Moment_Matrix{};
  bool operator==(const Wyckoff_Position_Entry&) const = default;
};

struct Wyckoff_Site_Entry {
  int Multiplicity = 0;
  char Letter = ' ';
  std::vector<Wyckoff_Position_Entry> Positions;   // its size is the position count
  bool operator==(const Wyckoff_Site_Entry&) const = default;
};

// One description of a group (BNS, or OG for type 4), each with its own counts.
struct Magnetic_Description_Entry {
  std::vector<Magnetic_Operator_Entry> Operators;
  std::vector<Lattice_Vector_Entry> Lattice_Vectors;
  std::vector<Wyckoff_Site_Entry> Wyckoff_Sites;
  bool operator==(const Magnetic_Description_Entry&) const = default;
};

struct Magnetic_Group_Entry {
  std::array<int, 2> BNS_Number_Parts{};
  std::string BNS_Number_Text;   // 12
  std::string BNS_Symbol;        // 14
  std::array<int, 3> OG_Number_Parts{};
  std::string OG_Number_Text;    // 12
  std::string OG_Symbol;         // 14
  int Group_Type = 0;
  // Type 4 only: x_OG = M x_BNS + shift / denominator.
  Mat3I BNS_To_OG_Matrix{};
  Vec3I BNS_To_OG_Shift{};
  int BNS_To_OG_Shift_Denominator = 1;
  Magnetic_Description_Entry BNS;
  Magnetic_Description_Entry OG;   // type 4 only
  bool operator==(const Magnetic_Group_Entry&) const = default;
};

struct Magnetic_Database_Type {
  std::array<std::string, Nonhex_Point_Count> Nonhex_Point_Names;   // 8
  std::array<std::string, Nonhex_Point_Count> Nonhex_Point_Texts;   // 10
  std::array<Mat3I, Nonhex_Point_Count> Nonhex_Point_Matrices{};
  std::array<std::string, Hex_Point_Count> Hex_Point_Names;
  std::array<std::string, Hex_Point_Count> Hex_Point_Texts;
  std::array<Mat3I, Hex_Point_Count> Hex_Point_Matrices{};
  std::vector<Magnetic_Group_Entry> Groups;   // group g (from 1) is Groups[g - 1]; 1651 once read
  bool operator==(const Magnetic_Database_Type&) const = default;
};

// ---------------------------------------------------------------- module state

extern Magnetic_Database_Type Magnetic_Database;
extern bool Magnetic_Database_Allocated;
extern bool Magnetic_Database_Error_Flag;
extern std::string Magnetic_Database_Error_Message;   // 256 characters at most

// True while a completely read table is held.
bool Magnetic_Database_Loaded();

// Marks the table as present; it reserves nothing, the reader sizes every list.
void Allocate_Magnetic_Database();
// Releases the table; the next construction reads the file again.
void Deallocate_Magnetic_Database();

// The path of the table file: HELVORIN's Docs folder, or the project's data folder when the
// variable is unset or blank (empty when neither is known).
std::string Magnetic_Database_File();

// Reads "magnetic_data.txt" anew.  On success the table read replaces the one held; on failure
// the error state says why and the table held is unchanged.
void Read_Magnetic_Database();

// ---------------------------------------------------------------- binary form

// Writes the table held to "magnetic_data.bin" in the working directory, replacing the file.
void Write_Magnetic_Database_Bin();
// Reads "magnetic_data.bin" from the working directory; the table read replaces the one held
// only when the whole file was read and every count fits.
void Read_Magnetic_Database_Bin();

// ---------------------------------------------------------------- listings

// The full listing of a group of the table; the Wyckoff positions in a non-standard setting when
// both the setting matrix and the origin shift are given.
void write_magnetic_data(int Group_Number, std::optional<int> Unit = std::nullopt,
                         const std::optional<Mat3R>& Setting_Matrix = std::nullopt,
                         const std::optional<Vec3>& Origin_Shift = std::nullopt, std::optional<bool> Direct = std::nullopt,
                         std::optional<std::string_view> Description_Choice = std::nullopt);
// One item a line.
void List_Magnetic_Group(int Group_Number, int Unit);
// Free-form records, one value (or one site) a record.
void Dump_Magnetic_Group(int Group_Number, int Unit);

}  // namespace QZTV_Magnetic_Database
