// Constant tables of the 230 space groups: one generator list per group, the 612 tabulated
// settings with their symbols, classes and asymmetric-unit boxes, the transformations between
// setting conventions, and the special Wyckoff positions of 273 settings.
//
// The tables are built in memory from constants; nothing is read from a file.  The module's
// state is process-wide and unguarded, like the rest of the library: one thread.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace QZTV_Symmetry_Tables {

// One tabulated setting of a space group.  Symbols are stored without trailing blanks.
struct SpaceGroup_Info_Type {
    int Group_Number = 0;
    std::string HM_Symbol;            // 12 characters at most, upper case ("P 1 21/C 1", "R 3:R")
    std::string Hall_Symbol;          // 16 characters at most ("-P 2ybc", "P 3*")
    int Laue_Number = 0;              // position in QZTV_Symmetry::Laue_Class_List
    int Point_Group_Number = 0;       // position in QZTV_Symmetry::Point_Group_List
    std::array<int, 6> Asym_Unit{};   // box holding an asymmetric unit: min x, y, z, max x, y, z in 1/24
    std::string Setting_Text;         // setting code, 5 characters at most, empty when blank
};

// Special Wyckoff positions of one setting, one representative position text per Wyckoff letter
// from "a"; the general position is not listed.  Texts beyond Num_Orbit are empty.
struct Wyckoff_Info_Type {
    std::string HM_Symbol;            // key: the setting's symbol as in SpaceGroup_Info_Table
    int Num_Orbit = 0;
    std::array<std::string, 26> Orbit_Text;
};

// ---------------------------------------------------------------- module state

// Entry n (at index n - 1) holds the symbol in columns 1-10, ":" in column 11, a blank and from
// column 13 the generator list, padded with blanks to 120 columns.
extern std::array<std::string, 230> Generator_Table;
extern bool Generator_Table_Filled;

// Set by a failed generator look-up, cleared at the start of every look-up.  The message is
// written only by a failure and never cleared.
extern bool Symmetry_Tables_Error_Flag;
extern std::string Symmetry_Tables_Error_Message;

// Allocatable tables: empty means not allocated.  Record i (counted from 1) is element i - 1.
extern std::vector<SpaceGroup_Info_Type> SpaceGroup_Info_Table;   // 612 records when allocated
extern std::vector<std::string> Setting_Equivalence_Table;         // 230 records of 91 columns
extern std::vector<Wyckoff_Info_Type> Wyckoff_Table;              // 273 records when allocated

inline constexpr int SpaceGroup_Info_Count = 612;
inline constexpr int Wyckoff_Table_Count = 273;

// ---------------------------------------------------------------- generator table

// Writes all 230 entries of Generator_Table.
void Set_Generator_Table();

// Looks up a space group by its number ("12", " 12", "12 P", "12,3") or by its symbol in the
// generator table (case ignored, blanks inside the symbol significant) and returns its generator
// list in `generators`: columns 12 on of the entry, that is a blank followed by the operators
// separated by ";", without trailing blanks.  A failure sets Symmetry_Tables_Error_Flag and the
// message and leaves `generators` empty.
void Generators_From_Table(std::string_view space_group, std::string& generators);

// ---------------------------------------------------------------- fillers and removers

// Allocates the table when it is not allocated, then writes every record with its constants.
void Set_SpaceGroup_Info_Table();
void Set_Setting_Equivalence_Table();
void Set_Wyckoff_Table();

// Release a table; a call on a table that is not allocated does nothing.
void Remove_SpaceGroup_Info_Table();
void Remove_Setting_Equivalence_Table();
void Remove_Wyckoff_Table();

// ---------------------------------------------------------------- searches
// Each scans its table from the first record, the first match winning, and returns the record's
// index counted from 1, or 0 when nothing matches.  They read the tables as they stand and fill
// an unallocated table first.

// First setting of the group number (its first row; origin choice 1 for groups with two origins).
int Info_Index_From_Number(int number);
// First setting whose symbol equals the first 12 characters of the upper-cased text; blanks count.
int Info_Index_From_HM_Symbol(std::string_view symbol);
// First setting whose upper-cased Hall symbol equals the first 16 characters of the upper-cased text.
int Info_Index_From_Hall_Symbol(std::string_view symbol);

// Wyckoff record whose key equals the first 12 characters of `symbol` exactly (case and blanks
// count); 0 for a blank symbol.  A monoclinic setting written with its full symbol, which has no
// record of its own, falls back to the record of its short symbol ("P 1 21/C 1" finds "P 21/C"),
// so that a group built from its number or its Hall symbol still gets its Wyckoff positions.
int Wyckoff_Index_From_Symbol(std::string_view symbol);

// ---------------------------------------------------------------- constant rows
// The generated data (QZTV_Symmetry_Tables_Data.cpp) behind the fillers.
namespace Data {
struct Generator_Row {
    const char* symbol;
    const char* generators;
};
struct Info_Row {
    int number;
    const char* hm;
    const char* hall;
    int laue;
    int point_group;
    std::array<int, 6> box;
    const char* setting;
};
struct Equivalence_Row {
    const char* schoenflies;
    const char* ml;
    const char* ko;
    const char* bc;
    const char* za;
};
struct Wyckoff_Row {
    const char* hm;
    int count;
    std::array<const char*, 26> texts;   // null beyond count
};
extern const std::array<Generator_Row, 230> Generator_Rows;
extern const std::array<Info_Row, 612> Info_Rows;
extern const std::array<Equivalence_Row, 230> Equivalence_Rows;
extern const std::array<Wyckoff_Row, 273> Wyckoff_Rows;
}  // namespace Data

}  // namespace QZTV_Symmetry_Tables
