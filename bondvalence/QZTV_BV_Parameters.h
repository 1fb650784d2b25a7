// Built-in tables of the bond-valence routines: the ion-species table, the cation-oxide
// bond-valence-energy table, the bond-valence parameter table and the bond-valence-energy
// parameter table, with the constant lists of the 14 anions that index them, their radii and the
// reference texts that every report prints for a pair.
//
// Each table is built in memory from constants by its loader (no file is read) and given back by
// its release.  An empty vector is an unloaded table; entry n (counted from 1) is element n - 1.
// A loader fills an unloaded table and rewrites every entry of a loaded one in place, so an entry
// that a caller changed holds its constant value again; a release of an unloaded table does
// nothing.  Readers scan a table from its first entry and take the first match.
//
// Keys are stored blank-padded to their field's width ("B+3 ", "O-2 "; the cation-oxide table
// in 5 characters, "H+1  "), in upper case; look-ups are case-sensitive.  The module state is
// process-wide and unguarded (one thread), and the module has no error state: a reader handles a
// key that no entry carries.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace QZTV_BV_Parameters {

inline constexpr int Num_BV_Anions = 14;

// ---------------------------------------------------------------- ion-species table

struct BV_Species_Entry_Type {
    int Z = 0;                             // -1 for the pseudo-species "NH+1" and "DU-1"
    std::string Symb;                      // 4 characters: "H+1 ", "LI+1", "O-2 ", "AR-0"
    int Charge = 0;
    int Element_Oxidation_State = 0;
    float Atomic_Weight = 0.0f;
    int Principal_Quantum_Number = 0;
    int Periodic_Group = 0;                // 1-8, 0 for La to Yb, Th and U
    int Block_Type = 0;                    // 0 hydrogen and pseudo-species, 1 main group, 2 d, 3 f
    float Radius = 0.0f;                   // angstrom
    float Softness = 0.0f;
    bool operator==(const BV_Species_Entry_Type&) const = default;
};

inline constexpr int Num_Species_Entries = 183;
extern std::vector<BV_Species_Entry_Type> Species_Table;
void Load_Species_Table();
void Free_Species_Table();

// ---------------------------------------------------------------- cation-oxide energy table

// Ready-made bond-valence-energy parameters of a cation with the oxide anion.  A row whose
// values are all 0 has no parameters: its cation counts as one that the table lacks.
struct BV_Cation_Entry_Type {
    std::string Symb;                      // 5 characters: "H+1  ", "LI+1 ", "NH+1 "
    float Av_Coord = 0.0f;
    float R0 = 0.0f;                       // angstrom
    float R_Cutoff = 0.0f;                 // angstrom
    float D0 = 0.0f;                       // eV
    float Rmin = 0.0f;                     // angstrom
    float Alpha = 0.0f;                    // 1/angstrom, 1/b
    int Refnum = 0;
    bool operator==(const BV_Cation_Entry_Type&) const = default;
};

inline constexpr int Num_Cation_Entries = 132;
extern std::vector<BV_Cation_Entry_Type> Cation_Table;
void Load_Cation_Table();
void Free_Cation_Table();

// ---------------------------------------------------------------- bond-valence parameter table

// Element k of each array belongs to the anion in column k + 1 of BV_Anions.  A pair without
// parameters holds d0 0.0, b 0.37 and reference 0.
struct BV_Pair_Entry_Type {
    std::string Symb;                      // 4 characters, the cation: "AC+3", "B+3 ", "NH+1"
    std::array<float, Num_BV_Anions> D0{};
    std::array<float, Num_BV_Anions> B0{};
    std::array<int, Num_BV_Anions> Refnum{};
    bool operator==(const BV_Pair_Entry_Type&) const = default;
};

inline constexpr int Num_BV_Entries = 246;
extern std::vector<BV_Pair_Entry_Type> BV_Table;
void Load_BV_Table();
void Free_BV_Table();

// ---------------------------------------------------------------- bond-valence-energy table

// Element k as in BV_Pair_Entry_Type.  A slot without parameters holds five zeros; in a filled
// slot only Av_Coord may be 0 (no coordination number given).
struct BVEL_Pair_Entry_Type {
    std::string Symb;                      // 4 characters, the cation
    std::array<float, Num_BV_Anions> R0{};
    std::array<float, Num_BV_Anions> B_Par{};
    std::array<float, Num_BV_Anions> Av_Coord{};
    std::array<float, Num_BV_Anions> R_Cutoff{};
    std::array<int, Num_BV_Anions> Refnum{};
    bool operator==(const BVEL_Pair_Entry_Type&) const = default;
};

inline constexpr int Num_BVEL_Entries = 168;
extern std::vector<BVEL_Pair_Entry_Type> BVEL_Table;
void Load_BVEL_Table();
void Free_BVEL_Table();

// ---------------------------------------------------------------- anions and references

// The anions that index the columns of the two pair tables, 4 characters each, and their radii
// (angstrom), column k at element k - 1.
extern const std::array<std::string_view, Num_BV_Anions> BV_Anions;
extern const std::array<float, Num_BV_Anions> BV_Anion_Radii;

// Reference texts 0 to 35 (without trailing blanks); 0 is "Unknown", the reference of a pair
// whose parameters the caller supplies.
inline constexpr int Num_BV_References = 36;
extern const std::array<std::string_view, Num_BV_References> BV_References;

// The column (1-14) of an anion: the first whose text equals all four characters of `species`
// (blank-padded), case counting; 0 for an anion that the tables do not know.
int BV_Anion_Column(std::string_view species);

// ---------------------------------------------------------------- constant rows
// The generated data (QZTV_BV_Parameters_Data.cpp) behind the loaders.
namespace Data {
struct Species_Values {
    int z;
    const char* symb;
    int charge, oxidation_state;
    float weight;
    int quantum_number, group, block;
    float radius, softness;
};
struct Cation_Values {
    const char* symb;
    float av_coord, r0, r_cutoff, d0, rmin, alpha;
    int refnum;
};
struct BV_Values {
    const char* symb;
    std::array<float, Num_BV_Anions> d0, b0;
    std::array<int, Num_BV_Anions> refnum;
};
struct BVEL_Values {
    const char* symb;
    std::array<float, Num_BV_Anions> r0, b_par, av_coord, r_cutoff;
    std::array<int, Num_BV_Anions> refnum;
};
extern const std::array<Species_Values, Num_Species_Entries> Species_Rows;
extern const std::array<Cation_Values, Num_Cation_Entries> Cation_Rows;
extern const std::array<BV_Values, Num_BV_Entries> BV_Rows;
extern const std::array<BVEL_Values, Num_BVEL_Entries> BVEL_Rows;
}  // namespace Data

}  // namespace QZTV_BV_Parameters
