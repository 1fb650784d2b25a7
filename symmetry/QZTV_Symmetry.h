// Space-group symmetry of the crystallographic library: symmetry operators and their texts,
// lattices and centring, Hall and Hermann-Mauguin symbols, the closure of generators, point
// groups and Laue classes, the space-group record and its constructor Set_SpaceGroup, orbits
// and stabilisers, listings and symmetry-element symbols.
//
// Conventions of this module:
//  - a rotation is an integer 3 x 3 matrix m[i][j], row i first: the coefficient of input
//    coordinate j in output coordinate i; a point x maps to R x + t;
//  - every routine that can fail sets Symmetry_Error and Symmetry_Error_Message and returns
//    normally; callers test the flag after the call;
//  - tables are indexed from 0 in C++: entry j of a table (counted from 1) is element [j - 1];
//    indices that routines return (rotation indices, lattice types, operator numbers) count
//    from 1 as they always have.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace QZTV_Symmetry {

// Laue classes, numbered from 1 in this order (Laue_Class_List[n - 1] is class n).  The space-group
// tables refer to them by number; 15 and 16 name the cubic classes in their older spelling.
inline constexpr std::array<std::string_view, 16> Laue_Class_List{
    "-1", "2/m", "mmm", "4/m", "4/mmm", "-3 R", "-3m R", "-3",
    "-3m1", "-31m", "6/m", "6/mmm", "m-3", "m-3m", "m3", "m3m"};

// Point groups, numbered from 1 in this order (Point_Group_List[n - 1] is group n); 40 and 41
// are the cubic groups in their older spelling.
inline constexpr std::array<std::string_view, 41> Point_Group_List{
    "1",   "-1",  "2",   "m",    "2/m", "222",  "mm2",  "m2m",  "2mm",  "mmm",   "4",
    "-4",  "4/m", "422", "4mm",  "-42m", "-4m2", "4/mmm", "3",   "-3",   "32",    "3m",
    "-3m", "312", "31m", "-31m", "6",   "-6",   "6/m",  "622",  "6mm",  "-62m",  "-6m2",
    "6/mmm", "23", "m-3", "432", "-43m", "m-3m", "m3",  "m3m"};

using Mat3I = std::array<std::array<int, 3>, 3>;
using Mat3R = std::array<std::array<float, 3>, 3>;
using Vec3 = std::array<float, 3>;
using Vec3I = std::array<int, 3>;

// ---------------------------------------------------------------------------------------
// Symmetry operators and the module error state
// ---------------------------------------------------------------------------------------

struct Symmetry_Operator_Type {
  Mat3I Rotation{};
  Vec3 Translation{};
};

inline constexpr int Symmetry_Message_Length = 150;
// Two translation components are the same when they differ by at most this much.
inline constexpr float Translation_Tolerance = 2.0e-4f;

extern bool Symmetry_Error;
extern std::string Symmetry_Error_Message;

void Init_Err_Symmetry();
// Sets the flag and stores the message cut to 150 characters.
void Set_Symmetry_Error(std::string_view message);

Vec3 Apply_Symop(const Symmetry_Operator_Type& op, const Vec3& x);
bool Equal_Symop(const Symmetry_Operator_Type& a, const Symmetry_Operator_Type& b);
bool Is_New_Symop(const Symmetry_Operator_Type& op, int n, std::span<const Symmetry_Operator_Type> list);
// a applied after b.
Symmetry_Operator_Type Symop_Product(const Symmetry_Operator_Type& a, const Symmetry_Operator_Type& b);
void Inverse_Symop(const Mat3I& rot, const Vec3& trans, Mat3I& rot_inv, Vec3& trans_inv);
bool Has_Hexagonal_Rotations(int n, std::span<const Mat3I> rotations);

// ---------------------------------------------------------------------------------------
// Constant tables
// ---------------------------------------------------------------------------------------

// The 48 operations of m-3m (24 proper, then their negatives) and the 24 of 6/mmm.
extern const std::array<std::string_view, 48> Cubic_Operator_Texts;
extern const std::array<std::string_view, 48> Cubic_Element_Symbols;
extern const std::array<std::string_view, 48> Cubic_Operator_Labels;
extern const std::array<std::string_view, 48> Cubic_Label_Numbers;
extern const std::array<std::string_view, 48> Cubic_Schoenflies_Symbols;
extern const std::array<std::string_view, 48> Cubic_Axis_Symbols;
extern const std::array<std::string, 48> Cubic_Moment_Texts;
extern const std::array<std::string, 48> Cubic_Displacement_Texts;
extern const std::array<std::string_view, 24> Hexagonal_Operator_Texts;
extern const std::array<std::string_view, 24> Hexagonal_Element_Symbols;
extern const std::array<std::string_view, 24> Hexagonal_Operator_Labels;
extern const std::array<std::string_view, 24> Hexagonal_Label_Numbers;
extern const std::array<std::string_view, 24> Hexagonal_Schoenflies_Symbols;
extern const std::array<std::string_view, 24> Hexagonal_Axis_Symbols;
extern const std::array<std::string, 24> Hexagonal_Moment_Texts;
extern const std::array<std::string, 24> Hexagonal_Displacement_Texts;
// The 24 proper rotations of m-3m followed by the 12 of 6/mmm (all of determinant +1).
extern const std::array<Mat3I, 36> Rotation_Matrices;
// Operator names in the order of the magnetic group database.
extern const std::array<std::string_view, 48> Cubic_Seitz_Names;
extern const std::array<std::string_view, 48> Cubic_Seitz_Operators;
extern const std::array<std::string_view, 24> Hexagonal_Seitz_Names;
extern const std::array<std::string_view, 24> Hexagonal_Seitz_Operators;

extern const std::array<std::string_view, 7> Crystal_System_Names;
// Indexed by the lattice type 1..8 (P A B C I R F Z).
extern const std::array<std::string_view, 8> Bravais_Texts;
// Indexed by the centrosymmetry code 0, 1, 2.
extern const std::array<std::string_view, 3> Centrosymmetry_Texts;
extern const std::array<float, 16> Special_Fractions;
extern const std::array<std::string_view, 16> Special_Fraction_Texts;

// Centring translations of a centred lattice, the null vector first.
struct Lattice_Translation_Set {
  char Letter;
  int Count;
  std::array<Vec3, 4> Vectors;
};
// A, B, C, I, R, F in this order.
extern const std::array<Lattice_Translation_Set, 6> Lattice_Translations;

// ---------------------------------------------------------------------------------------
// Operator texts
// ---------------------------------------------------------------------------------------

// Reads "x,y,z"-type texts from position start (counted from 1).
void Read_Symop_Text(std::string_view text, int start, Mat3I& rot, Vec3& trans, bool check_determinant = true);
void Read_Symop_Text(std::string_view text, int start, Mat3I& rot, bool check_determinant = true);
std::string Symop_To_Text(const Mat3I& rot, const Vec3& trans);
std::string Real_Symop_To_Text(const Mat3R& m, const Vec3& trans);

// ---------------------------------------------------------------------------------------
// Lattices and centring vectors
// ---------------------------------------------------------------------------------------

inline constexpr int Max_Lattice_Points = 192;

struct Lattice_State_Type {
  int Type = 0;             // 1 P, 2 A, 3 B, 4 C, 5 I, 6 R, 7 F, 8 Z; 0 before any setting
  char Letter = '\0';
  bool Hexagonal = false;   // the current group is described on hexagonal axes
  int Count = 0;            // lattice points, the null translation included
  std::array<Vec3, Max_Lattice_Points> Vectors{};  // Vectors[0] is the null vector
};
extern Lattice_State_Type Lattice_State;

void Set_Lattice_From_Symbol(std::string_view symbol);
void Set_Lattice_From_Symbol(std::string_view symbol, int count, std::span<const Vec3> vectors);
void Set_Conventional_Lattice(std::string_view symbol);
// Cleans and closes count vectors held in `vectors` (its size is the capacity) and names
// the lattice.
void Lattice_Type_Of_Centring(int& count, std::span<Vec3> vectors, std::string& letter);
void Lattice_Letter_From_Centring(int count, std::span<const Vec3> vectors, std::string& letter);
void Conventional_Lattice_Letter(int count, std::span<const Vec3> vectors, std::string& letter);
bool Lattice_Vector_Test(const Vec3& v, std::string_view letter);
bool Equal_Symop_Modulo_Lattice(const Symmetry_Operator_Type& op1, const Symmetry_Operator_Type& op2,
                                std::string_view letter);
Symmetry_Operator_Type Symop_Product_Reduced(const Symmetry_Operator_Type& op1, const Symmetry_Operator_Type& op2,
                                             bool reduce = true);

// ---------------------------------------------------------------------------------------
// Generating routines: Hall symbols, Hermann-Mauguin symbols, closure of generators
// ---------------------------------------------------------------------------------------

// Room of the constructor's work lists.
inline constexpr int Max_Work_Operators = 384;

void Hall_Symbol_To_Symops(int& crystal_system, int& centro_code, int& lattice_index, int& count,
                           std::span<Mat3I> rotations, std::span<Vec3> translations, std::string& bravais,
                           Vec3& centre, int& generator_count, std::string_view hall_symbol);

void HM_Symbol_To_Generators(int& crystal_system, int& centro_code, int& lattice_index, int& count,
                             std::span<Mat3I> rotations, std::span<Vec3> translations, std::string& bravais,
                             std::string_view symbol);
void Reduce_Generator_Translations(int count, int acentric, std::span<Vec3> translations, int* centro_code = nullptr);

void Complete_Group_From_Generators(int& crystal_system, int& centro_code, int& lattice_type, int& count,
                                    std::span<Mat3I> rotations, std::span<Vec3> translations,
                                    std::string& bravais, Vec3& centre, int& generators_kept,
                                    std::string& lattice_symbol);
void Complete_Group_From_Generators(int& crystal_system, int& centro_code, int& lattice_type, int& count,
                                    std::span<Mat3I> rotations, std::span<Vec3> translations,
                                    std::string& bravais, Vec3& centre, int& generators_kept,
                                    std::string& lattice_symbol, int& centring_count,
                                    std::vector<Vec3>& centring_vectors);
void Analyse_Fixed_Symops(int& crystal_system, int& centro_code, int& lattice_type, int n,
                          std::span<const Mat3I> rotations, std::span<const Vec3> translations,
                          std::string& bravais, Vec3& centre, std::string& lattice_letter,
                          std::optional<std::string_view> lattice_text = std::nullopt);
void Analyse_Fixed_Symops_Z(int& crystal_system, int& centro_code, int& lattice_type, int n,
                            std::span<const Mat3I> rotations, std::span<const Vec3> translations,
                            std::string& bravais, Vec3& centre, std::string& lattice_letter);

struct Column_List_Type {
  int Count = 0;
  int Second = 0;
  int Rows = 0;
  std::vector<float> Values;  // Rows x Count, column by column
  bool Allocated = false;
};
void Allocate_Column_List(Column_List_Type& list, int n, bool four_rows = false);

// ---------------------------------------------------------------------------------------
// Space-group record
// ---------------------------------------------------------------------------------------

inline constexpr int Max_Wyckoff_Orbits = 26;
inline constexpr int Max_Orbit_Positions = 48;
inline constexpr int Operator_Text_Length = 50;
inline constexpr int Position_Text_Length = 40;

struct Wyckoff_Orbit_Type {
  int Multiplicity = 0;
  int Position_Count = 0;
  std::string Representative;                              // 40
  std::array<std::string, Max_Orbit_Positions> Positions;  // 40 each
};

struct Wyckoff_Block_Type {
  int Orbit_Count = 0;
  std::array<Wyckoff_Orbit_Type, Max_Wyckoff_Orbits> Orbits;
};

// Texts are stored without trailing blanks and cut to the field lengths noted.
struct SpaceGroup_Type {
  int Number = 0;
  std::string HM_Symbol;         // 20
  std::string Hall_Symbol;       // 16
  std::string Generalised_Hall;  // 90
  std::string Crystal_System;    // 12
  std::string Laue_Class;        // 5
  std::string Point_Group;       // 5
  std::string Setting_Choice;    // 5
  std::string Setting_Text;      // 90
  bool Hexagonal_Axes = false;
  std::string Lattice_Letter;    // 1
  std::string Bravais_Symbol;    // 2
  int Lattice_Count = 0;
  std::vector<Vec3> Centring_Vectors;  // the null vector first
  std::string Bravais_Text;      // 51
  std::string Centro_Text;       // 80
  int Centro_Code = 0;           // 0 centric off the origin, 1 acentric, 2 centric at the origin
  Vec3 Centre{};
  int Reduced_Count = 0;
  int Multiplicity = 0;
  int Generator_Count = 0;
  std::vector<Symmetry_Operator_Type> Operators;
  std::vector<std::string> Operator_Texts;  // 50 each
  Wyckoff_Block_Type Wyckoff;
  Vec3 Asym_Min{};
  Vec3 Asym_Max{};
};

bool Same_Space_Group(const SpaceGroup_Type& g1, const SpaceGroup_Type& g2);

// ---------------------------------------------------------------------------------------
// Point group, Laue class and crystal system
// ---------------------------------------------------------------------------------------

int Get_Rotation_Type(const Mat3I& rot);
void Get_Rotation_Index(const Mat3I& rot, int first, int last, int& index);
void Crystal_System_From_Symops(int n, std::span<const Mat3I> rotations, int& crystal_system, std::string& family);
void Crystal_System_From_Symop_Texts(int n, std::span<const std::string> texts, int& crystal_system,
                                     std::string& family);
void Point_Group_From_Symops(const SpaceGroup_Type& group, std::string& laue_class, std::string& point_group);
void Laue_Class_Symbol(int number, std::string& symbol);
void Point_Group_Symbol(int number, std::string& symbol);
int Laue_Symbol_To_Number(std::string_view symbol);
int Point_Group_Symbol_To_Number(std::string_view symbol);

// ---------------------------------------------------------------------------------------
// Setting identification and the constructor
// ---------------------------------------------------------------------------------------

void Identify_Group_Setting(SpaceGroup_Type& group);
void Identify_Group_Setting(SpaceGroup_Type& group, std::string& symbol);

// Builds the record from a Hermann-Mauguin symbol, a Hall symbol, a number, generators
// ("GEN") or a complete operator list ("FIX").  The optional arguments act by presence.
void Set_SpaceGroup(std::string_view symbol, SpaceGroup_Type& spg,
                    std::optional<std::span<const std::string>> generators = std::nullopt,
                    std::optional<int> count = std::nullopt, std::optional<std::string_view> mode = std::nullopt,
                    bool prefer_hall = false);

// ---------------------------------------------------------------------------------------
// Orbits, multiplicities and stabilisers
// ---------------------------------------------------------------------------------------

int Position_Multiplicity(const Vec3& x, const SpaceGroup_Type& group);
float Site_Occupancy_Factor(const Vec3& x, const SpaceGroup_Type& group);

struct Point_Orbit_Options {
  bool use_lattice = false;   // orbit modulo the centred lattice
  bool centre = false;        // components brought into [-1/2, 1/2)
  bool no_reduction = false;  // images not reduced into the cell
};
// orbit.size() (and indices.size() when given) is the capacity; more images than that is an
// error of the module.
void Point_Orbit(const Vec3& x, const SpaceGroup_Type& group, int& count, std::span<Vec3> orbit,
                 std::span<int> indices = {}, Point_Orbit_Options options = {});
void Point_Orbit_Suborbits(const Vec3& x, const SpaceGroup_Type& group, std::span<const int> operator_indices,
                           int& count, std::span<Vec3> orbit, std::span<int> labels, bool primitive = false,
                           bool no_reduction = false);
void Site_Stabilizer(const Vec3& x, const SpaceGroup_Type& group, int& order, std::span<int> operators,
                     std::span<Vec3> translations);

// ---------------------------------------------------------------------------------------
// Listings
// ---------------------------------------------------------------------------------------

void Write_SpaceGroup_Info(const SpaceGroup_Type& group, std::optional<int> unit = std::nullopt, bool full = false);
void Write_Wyckoff_Special_Positions(const Wyckoff_Block_Type& block, std::string_view symbol,
                                     std::optional<int> unit = std::nullopt, std::optional<bool> sorted = std::nullopt);
void Write_Symop_Table_Line(int unit, int number, const Mat3I& rot, const Vec3& trans, float phase, bool magnetic);

// ---------------------------------------------------------------------------------------
// Symmetry-element symbols
// ---------------------------------------------------------------------------------------

std::string Symmetry_Element_Symbol(const Mat3I& rot, const Vec3& trans);
std::string Symmetry_Element_Symbol_Op(const Symmetry_Operator_Type& op);
std::string Symmetry_Element_Symbol_Text(std::string_view text);
std::string Point_Set_Text(const Vec3& x0, const Vec3& c, const Vec3I& k);
void Check_Generator_Matrix(std::string_view generator, bool& valid);
void Check_Generator_Matrix(std::string_view generator, bool& valid, std::string& type_text);
void Operators_For_HM_Symbol(const SpaceGroup_Type& group, std::vector<std::string>& texts,
                             std::vector<int>& numbers, int& count);
std::string Rotation_Moment_Text(const Mat3I& rot);
std::string Rotation_Element_Symbol(const Mat3I& rot);
std::string Rotation_Element_Label(const Mat3I& rot);
std::string Tabulated_Symop_Text(int index, const Vec3& trans);

// ---------------------------------------------------------------------------------------
// Internal helpers shared by the source files of this module (not for callers).
// ---------------------------------------------------------------------------------------
namespace detail {
// Texts
std::string Trim(std::string_view text);                        // trailing blanks removed
std::string Cut(std::string_view text, std::size_t length);     // cut to a field, trimmed
std::string Pad(std::string_view text, std::size_t length);     // cut or blank-padded
std::string Left_Justify(std::string_view text);                // leading blanks to the end
std::string Fraction_Text(float x);                             // the library's fraction text
std::string Vector_Fraction_Text_9(const Vec3& v);
// Matrices
int Determinant_I(const Mat3I& a);
float Determinant_R(const Mat3R& a);
// Returns false when the matrix is singular.
bool Invert_R(const Mat3R& a, Mat3R& inverse);
void Solve_Integer_System(const Mat3I& a, const Vec3& b, Vec3& x0, Vec3& c, Vec3I& k);
Mat3I Multiply(const Mat3I& a, const Mat3I& b);
Mat3I Negate(const Mat3I& a);
Mat3I Identity();
bool Is_Identity(const Mat3I& a);
int Nint(float x);  // nearest integer, halves away from zero
// Operators in integer Seitz form, translations in twelfths of the cell edges (the closure of
// generators and the reading of Hall symbols both work in it).
struct Seitz {
  Mat3I r{};
  Vec3I t{};  // twelfths
};
inline bool operator==(const Seitz& a, const Seitz& b) { return a.r == b.r && a.t == b.t; }
// A number of twelfths brought into 0..11.
inline int Mod12(int v) { return ((v % 12) + 48) % 12; }
// The operator a b, its translation reduced into the cell.
inline Seitz Seitz_Product(const Seitz& a, const Seitz& b) {
  Seitz c;
  c.r = Multiply(a.r, b.r);
  for (int i = 0; i < 3; ++i)
    c.t[i] = Mod12(a.r[i][0] * b.t[0] + a.r[i][1] * b.t[1] + a.r[i][2] * b.t[2] + a.t[i]);
  return c;
}
// Coset representatives of a group with respect to the centring of `Lattice_State` and, for a
// centric group, the centre at `centre` (the inversion x -> 2 centre - x).
// Drops every operator of the first `count` that repeats an earlier kept one up to a centring
// translation or up to the centre, keeping the order; returns the number kept.
int Drop_Repeated_Cosets(int count, std::span<Mat3I> rotations, std::span<Vec3> translations, bool centric,
                         const Vec3& centre);
// Blank when the representatives, the centring and the centre close into a group; otherwise
// what fails.
std::string Why_Cosets_Are_Not_A_Group(int count, std::span<const Mat3I> rotations,
                                       std::span<const Vec3> translations, bool centric, const Vec3& centre);
}  // namespace detail

}  // namespace QZTV_Symmetry
