// Reflections of the crystallographic library: the reflection records and lists, the
// reciprocal asymmetric units of the Laue classes, systematic absences, equivalence and
// multiplicity of reflections, the generators of reflection lists (sorted by sin(theta)/lambda,
// in scan order, or over the whole sphere), the search of the reflection conditions of a space
// group, the description of the reciprocal asymmetric unit and the reflection-list writer.
//
// Conventions of this module:
//  - a reflection is an integer triple (h, k, l); its Friedel mate is (-h, -k, -l);
//  - an operator acts on a reflection from the right: component j of h R is the sum over i of
//    h_i R(i, j), R(i, j) being rotation[i - 1][j - 1] of the operator;
//  - reals (real reciprocal vectors, phase shifts h . t) are compared with the tolerance
//    Reflection_Tolerance; the nearest integer rounds halves away from zero;
//  - lists hold their entries in std::vector or caller-supplied spans: entry i (counted from 1)
//    is element [i - 1]; counts that routines return count entries from 1 as usual;
//  - the only failure of the module (an unrecognised Laue class in Write_Asu_Description) sets
//    Reflections_Error_Flag and Reflections_Error_Message; the routine returns normally.
//
// The routines that take a magnetic space group live in the magnetic layer
// (magnetic/QZTV_Reflections_Magnetic.h), in this same namespace.
#pragma once

#include "crystal/QZTV_Cell_Metrics.h"
#include "symmetry/QZTV_Symmetry.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace QZTV_Reflections {

using QZTV_Cell_Metrics::Cell_Type;
using QZTV_Symmetry::SpaceGroup_Type;
using QZTV_Symmetry::Symmetry_Operator_Type;
using Vec3 = std::array<float, 3>;
using Vec3I = std::array<int, 3>;

// Real reflections and phase shifts are equal when they differ by at most this much.
inline constexpr float Reflection_Tolerance = 2.0e-4f;

// ---------------------------------------------------------------------------------------
// Error state
// ---------------------------------------------------------------------------------------

inline constexpr int Error_Message_Length = 150;
extern bool Reflections_Error_Flag;
extern std::string Reflections_Error_Message;

// Flag false, message blank.
void Clear_Module_Error();

// ---------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------

// One reflection.  Kind: 0 nuclear only, 1 magnetic only, 2 both; only the magnetic generator
// sets it.
struct Hkl_Entry_Type {
  Vec3I H{};
  int Mult = 0;
  float S = 0.0f;  // sin(theta)/lambda
  int Kind = 0;
};

// One reflection with structure-factor values.
struct Hkl_SF_Entry_Type {
  Vec3I H{};
  int Mult = 0;
  float Fo = 0.0f;   // |Fobs|
  float Fc = 0.0f;   // |Fc|
  float SFo = 0.0f;  // standard deviation of |Fobs|
  float S = 0.0f;    // sin(theta)/lambda
  std::array<std::int32_t, 6> Extra_Words{};
};

// A list of reflections with structure factors: entry i is Ref[i - 1].  An empty set has
// Nref 0 and an empty Ref.
struct Hkl_SF_Set_Type {
  int Nref = 0;
  std::vector<Hkl_SF_Entry_Type> Ref;
};

// ---------------------------------------------------------------------------------------
// Reciprocal asymmetric units of the Laue classes
// ---------------------------------------------------------------------------------------

// The representative of h (h or -h) in the asymmetric unit of the group's Laue class, or
// 0 0 0 when neither lies in it.
Vec3I Laue_Asu_Test(const Vec3I& h, const SpaceGroup_Type& group);
// The first image h R (over the reduced operators) that the asymmetric-unit test accepts.
Vec3I Hkl_To_Asu(const Vec3I& h, const SpaceGroup_Type& group);

Vec3I Asu_Test_Triclinic(const Vec3I& h);
// Unique axis "a", "b" or "c" (first character, either case); blank or absent means "b".
Vec3I Asu_Test_Monoclinic(const Vec3I& h, std::optional<std::string_view> axis = std::nullopt);
Vec3I Asu_Test_Orthorhombic(const Vec3I& h);
Vec3I Asu_Test_Tetragonal(const Vec3I& h, std::string_view laue);  // "4/m", "4/mmm"
Vec3I Asu_Test_Trigonal(const Vec3I& h, std::string_view laue);    // "-3", "-3m", "-31m"
Vec3I Asu_Test_Hexagonal(const Vec3I& h, std::string_view laue);   // "6/m", "6/mmm"
Vec3I Asu_Test_Cubic(const Vec3I& h, std::string_view laue);       // "m-3", "m-3m"

// ---------------------------------------------------------------------------------------
// Absence, equivalence, multiplicity, metrics of single reflections
// ---------------------------------------------------------------------------------------

bool Hkl_Is_Absent(const Vec3I& h, const SpaceGroup_Type& group);
bool Vector_Absent(const Vec3& v, const SpaceGroup_Type& group);

bool Hkl_Same(const Vec3I& a, const Vec3I& b);
bool Vector_Equal(const Vec3& a, const Vec3& b);
// True when k is an image of h (or, with the flag true, the negative of one).
bool Hkl_Equivalent(const Vec3I& h, const Vec3I& k, const SpaceGroup_Type& group,
                    std::optional<bool> friedel = std::nullopt);
bool Vector_Equiv(const Vec3& h, const Vec3& k, const SpaceGroup_Type& group,
                  std::optional<bool> friedel = std::nullopt);

// Number of distinct reflections equivalent to h (Friedel mates included when the flag is
// true or the group is centric).
int Hkl_Multiplicity(const Vec3I& h, const SpaceGroup_Type& group, bool friedel);
int Vector_Multiplicity(const Vec3& v, const SpaceGroup_Type& group, bool friedel);

// The distinct equivalents of h: list is resized to twice the reduced number of operators
// (at least 2) and cleared; entries 1 to n are filled.
void Hkl_Equivalent_List(const Vec3I& h, const SpaceGroup_Type& group, bool friedel, int& n,
                         std::vector<Vec3I>& list);
void Vector_Equivalent_List(const Vec3& v, const SpaceGroup_Type& group, bool friedel, int& n,
                            std::vector<Vec3>& list);

Vec3I Hkl_Times_Rotation(const Vec3I& h, const Symmetry_Operator_Type& op);
Vec3 Vector_Times_Rotation(const Vec3& v, const Symmetry_Operator_Type& op);

// sin(theta)/lambda = 0.5 sqrt(h GR h), in single precision.
float Hkl_Stl(const Vec3& v, const Cell_Type& cell);
float Hkl_Stl_Integer(const Vec3I& h, const Cell_Type& cell);

// Unit vector along the reciprocal vector h in the cell's Cartesian frame; the null vector
// has no direction and gives 0 0 0.
Vec3 Hkl_Cartesian(const Vec3I& h, const Cell_Type& cell);
Vec3 Hkl_Unit_Cartesian(const Vec3& v, const Cell_Type& cell);

// True when 2 h . vectors[1] (the second of n centring vectors) is an odd integer.
bool Hkl_Half_Parity(const Vec3I& h, std::span<const Vec3> vectors, int n);

// Upper bound of the number of reflections in the sin(theta)/lambda shell smin..smax of a
// cell of the given volume; divided by half the multiplicity when one is given.
int Max_Reflections_Estimate(float smax, float volume, std::optional<float> smin = std::nullopt,
                             std::optional<int> multiplicity = std::nullopt);

// ---------------------------------------------------------------------------------------
// Generators
// ---------------------------------------------------------------------------------------

// Independent reflections between the limits x1 and x2 (sin(theta)/lambda, either order) in
// scan order; list.size() is the capacity.
void Generate_Reflections_AU(const Cell_Type& cell, const SpaceGroup_Type& group, bool friedel, float x1, float x2,
                             int& count, std::span<Hkl_Entry_Type> list);

// The same ordered by sin(theta)/lambda.  Limit kind "r"/"R": x1 and x2 are d-spacings in
// angstrom; any other text: sin(theta)/lambda.  complete (when given) turns false when the
// list was too short.
void Generate_Reflections_Sorted(const Cell_Type& cell, const SpaceGroup_Type& group, bool friedel, float x1,
                                 float x2, std::string_view limit_kind, int& count, std::span<Hkl_Entry_Type> list,
                                 std::optional<bool> no_order = std::nullopt, bool* complete = nullptr);
void Generate_SF_Reflections_Sorted(const Cell_Type& cell, const SpaceGroup_Type& group, bool friedel, float x1,
                                    float x2, std::string_view limit_kind, int& count,
                                    std::span<Hkl_SF_Entry_Type> list, std::optional<bool> no_order = std::nullopt,
                                    bool* complete = nullptr);
void Generate_Reflection_Set_Sorted(const Cell_Type& cell, const SpaceGroup_Type& group, bool friedel, float x1,
                                    float x2, std::string_view limit_kind, int capacity, Hkl_SF_Set_Type& set,
                                    std::optional<bool> no_order = std::nullopt, bool* complete = nullptr);

// Every non-absent reflection with smin <= s <= smax, equivalents included, in scan order.
// order: (o1, o2, o3) a permutation of 1, 2, 3 naming h, k, l, o1 fastest (default 3, 2, 1);
// limits: hmin, kmin, lmin, hmax, kmax, lmax.
void Generate_Reflections_Unsorted(const Cell_Type& cell, const SpaceGroup_Type& group, float smin, float smax,
                                   int& count, std::span<Hkl_Entry_Type> list,
                                   std::optional<Vec3I> order = std::nullopt,
                                   std::optional<std::array<int, 6>> limits = std::nullopt);
void Generate_Reflection_Set_Unsorted(const Cell_Type& cell, const SpaceGroup_Type& group, float smin, float smax,
                                      int& count, Hkl_SF_Set_Type& set, std::optional<Vec3I> order = std::nullopt,
                                      std::optional<std::array<int, 6>> limits = std::nullopt);

// The reflection and phase (degrees) carried through one operator.
void Hkl_Equivalent_Phase(const Vec3I& h, float phase, const Symmetry_Operator_Type& op, Vec3I& h_out,
                          float& phase_out);
void Vector_Equivalent_Phase(const Vec3& h, float phase, const Symmetry_Operator_Type& op, Vec3& h_out,
                             float& phase_out);

// ---------------------------------------------------------------------------------------
// Reflection conditions
// ---------------------------------------------------------------------------------------

inline constexpr int Condition_Text_Count = 58;
inline constexpr int Condition_Text_Length = 80;
// Texts 1-6 integral, 7-39 zonal, 40-58 serial conditions (entry n is [n - 1]), 80 characters.
extern std::array<std::string, Condition_Text_Count> Reflection_Condition_Texts;
extern bool Condition_Texts_Loaded;

void Reflection_Conditions_Table();
// Each search writes its report to the unit when one is given; without a unit it only runs.
void Search_Integral_Conditions(const SpaceGroup_Type& group, std::optional<int> unit = std::nullopt);
void Search_Zonal_Conditions(const SpaceGroup_Type& group, std::optional<int> unit = std::nullopt);
void Search_Serial_Conditions(const SpaceGroup_Type& group, std::optional<int> unit = std::nullopt);
void Write_Reflection_Conditions(const SpaceGroup_Type& group, std::optional<int> unit = std::nullopt);
// The three reports as lines: lines are blanked, then n of them filled (without trailing
// blanks, cut to line_length).  A report longer than lines.size() is cut there.
void Reflection_Conditions_Search(const SpaceGroup_Type& group, int& n, std::span<std::string> lines,
                                  int line_length = 132);

// ---------------------------------------------------------------------------------------
// Reciprocal asymmetric-unit description, set allocation, list writer
// ---------------------------------------------------------------------------------------

inline constexpr int Asu_Description_Length = 120;
// " [" + Laue class (5) + "]  " + the 110-character description of the last call.
extern std::string Asu_Description_Text;

void Write_Asu_Description(const SpaceGroup_Type& group, std::optional<int> unit = std::nullopt);

// Empties the set; with n > 0 gives it n zeroed entries (count n in any case when given).
void Allocate_Hkl_SF_Set(Hkl_SF_Set_Type& set, std::optional<int> n = std::nullopt);
// Mode "NUC"/"nuc": neutron title; any other mode or none: X-ray title.
void Write_Reflection_List(const Hkl_SF_Set_Type& set, std::optional<int> unit = std::nullopt,
                           std::optional<std::string_view> mode = std::nullopt);

// ---------------------------------------------------------------------------------------
// Shared by the source files of the reflection routines (not for callers).
// ---------------------------------------------------------------------------------------
namespace detail {
int Nint(float x);  // halves away from zero
bool Is_Zero(const Vec3I& h);
Vec3I Negate(const Vec3I& h);
Vec3 Negate(const Vec3& h);
// The unique-axis letter of a monoclinic setting: 'a', 'b' or 'c' as stored, anything else 'b'.
char Monoclinic_Axis(const SpaceGroup_Type& group);

// The region of a Laue class in which the asymmetric-unit test keeps a reflection; the classes
// 4/m and 6/m share theirs, and so do 4/mmm and 6/mmm.
enum class Asu_Region {
  None,
  Triclinic,
  Monoclinic_A,
  Monoclinic_B,
  Monoclinic_C,
  Orthorhombic,
  Four_Six,           // 4/m, 6/m
  Four_Six_Mirrors,   // 4/mmm, 6/mmm
  Trigonal,           // -3
  Trigonal_31m,       // -31m
  Trigonal_3m1,       // -3m
  Cubic,              // m-3
  Cubic_Mirrors       // m-3m
};

// The asymmetric-unit test of a group, resolved once so that a scan over many reflections does
// not look at the group's texts for each.  On rhombohedral axes the trigonal regions, which are
// drawn on hexagonal axes, are applied to the hexagonal (obverse) indices of the reflection.
struct Asu_Class {
  Asu_Region region = Asu_Region::None;
  bool rhombohedral_axes = false;
};
Asu_Class Asu_Class_Of(const SpaceGroup_Type& group);
// h or -h, whichever lies in the region, or 0 0 0 when neither does.
Vec3I Asu_Test(const Vec3I& h, const Asu_Class& cls);
}  // namespace detail

}  // namespace QZTV_Reflections
