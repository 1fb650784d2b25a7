// Bond-valence analysis of a structure: the configuration of ion species formed from an atom
// list, the bond-valence parameters of every cation-anion pair (from the built-in tables or from
// the caller's lines), and the bond-valence sums, coordinations, distortions and global
// instability indices of the atoms, reported in a listing and a summary file.
//
// Usage, in this order: Allocate_BV_Atom_Config, copy the atoms into Atom, Species_From_Atom_List,
// Prepare_BV_Pairs, the geometry module's Distances_Angles_Restraints over the same atoms in the
// same order (it fills Neighbour_Table), Calc_BVS, Free_BV_Atom_Config; test
// Bond_Valence_Error_Flag after each step.
//
// A routine that fails sets Bond_Valence_Error_Flag and Bond_Valence_Error_Message (blank-padded
// to 150 characters) and returns normally; only Init_Err_Bond_Valence and Calc_BVS clear them.
// The pair tables are module state: they describe the configuration prepared last.  One thread.
#pragma once

#include "crystal/QZTV_Atoms.h"
#include "crystal/QZTV_Cell_Metrics.h"
#include "symmetry/QZTV_Symmetry.h"
#include "platform/array.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace QZTV_Bond_Valence {

using QZTV_Atoms::Atom_Entry_Type;

inline constexpr int Error_Message_Length = 150;
inline constexpr int Max_Species = 50;

extern bool Bond_Valence_Error_Flag;
extern std::string Bond_Valence_Error_Message;
void Init_Err_Bond_Valence();
struct BV_Atom_Config_Type;
namespace detail {
inline constexpr std::string_view Incomplete_Configuration =
    " The bond-valence configuration does not hold its atoms and species";
void Set_Error(std::string_view message);  // flag set, message blank-padded or cut to 150
// Whether the pair tables and the geometry module's neighbour table describe the configuration's
// species and atoms, so that every number read from them indexes a table; the error is set when
// they do not.
bool Tables_Fit(const BV_Atom_Config_Type& A);
// The factor that widens a sum of two radii into a bond-length limit: 1 + Tol/100, or 1.2 when
// the tolerance is 0.1 % or less.
float Tolerance_Factor(float tol);
// The species number (1..Num_Species) whose text is the first 4 characters of a word of a
// parameter line in upper case; 0 when there is none.
int Species_Of_Word(const BV_Atom_Config_Type& A, std::string_view word);
// The words of a parameter line, each cut to `width` characters, in `words` (blank before); the
// count as the string module's word splitter gives it.
int Line_Words(std::string_view line, std::span<std::string> words, std::size_t width);
// The records of every cation-anion pair: d0, b and reference, and the two radii.
void Write_Pair_List(int unit, const BV_Atom_Config_Type& A);
// Whether a square table is set up for ns species.
template <class T>
bool Square_Table_Fits(const platform::Array2<T>& table, int ns) {
    return ns > 0 && table.allocated() && table.lbound(1) == 1 && table.lbound(2) == 1 && table.ubound(1) == ns &&
           table.ubound(2) == ns;
}
}  // namespace detail

// The atoms of an asymmetric unit with their ion species.  Species numbers run 1..Num_Species,
// cations first, each group in ascending byte order of its 4-character text ("FE+3", "O-2 ").
// In each atom, Index[0] holds the species number, Var[0] and Var[1] the relative occupancy and
// its standard deviation.
struct BV_Atom_Config_Type {
    int Num_Atoms = 0;
    int Num_Species = 0;
    int Num_Anions = 0;
    int Num_Cations = 0;
    float Tol = 20.0f;             // percent widening of a sum of radii into a bond-length limit
    float N_Atoms_UCell = 0.0f;    // atoms in the conventional cell: sum of occupancy x multiplicity
    std::vector<std::string> Species;   // species k at element k - 1
    std::vector<float> Radius;          // angstrom, of Species at the same element
    std::vector<Atom_Entry_Type> Atom;  // atom i at element i - 1
};

// Room for n atoms, each given the defaults of Init_Atom; counts 0, Tol 20, N_Atoms_UCell 0.
// Atoms the configuration still holds are released first.
void Allocate_BV_Atom_Config(int n, BV_Atom_Config_Type& A);
// Releases the atoms and sets the four counts to 0; species, radii, Tol and N_Atoms_UCell stay.
void Free_BV_Atom_Config(BV_Atom_Config_Type& A);

// Relative occupancies and N_Atoms_UCell, the species, their radii and each atom's species
// number.  With General_Multiplicity the occupancies are scaled so that the first atom's is 1.
// Radii of cations: ionic radius of the element table (Covalent absent), covalent radius
// (Covalent alone), or the ion-species table (both; below 0.01 read 1.0); then below 0.01 read
// 0.8.  Radii of anions: the anion list (Covalent absent; the covalent radius for an anion
// outside it), covalent radius, or the ion-species table as for cations; no 0.8 floor.
void Species_From_Atom_List(BV_Atom_Config_Type& A, std::optional<int> General_Multiplicity = std::nullopt,
                            std::optional<float> Tolerance = std::nullopt, bool Covalent = false,
                            bool Table_Radii = false);

// ---------------------------------------------------------------- pair parameters

// Square tables (1..Num_Species, 1..Num_Species), symmetric, over species numbers.  Before a
// pair is set: d0 0.0, b 0.37, reference 0 ("Unknown").
extern platform::Array2<float> Pair_D0;
extern platform::Array2<float> Pair_B0;
extern platform::Array2<int> Pair_Ref;

// Parameter lines: cation and anion species texts in either order and any case, d0 and b
// (b 0.37 when only d0 is given), e.g. "Fe+3 O-2 1.759 0.37".  A line's values carry reference 0.
using Parameter_Lines = std::optional<std::span<const std::string>>;

// The tables for the configuration, from BV_Table (with Use_BVEL_Table, from BVEL_Table first
// for a cation it lists).  A cation in neither table is an error unless N_Lines is given; the
// lines are applied once, after the built-in values of every cation, so a line always stands.
void Prepare_BV_Pairs(const BV_Atom_Config_Type& A, std::optional<int> N_Lines = std::nullopt,
                      Parameter_Lines Lines = std::nullopt, bool Use_BVEL_Table = false);
// Applies lines 1..N_Lines to tables set up for this configuration; stops at a failing line.
void Set_External_BV_Pairs(const BV_Atom_Config_Type& A, int N_Lines, std::span<const std::string> Lines);
// s = exp((d0 - d)/b0), sigma_s = s sigma_d / b0.
void Bond_Valence_Value(float d0, float b0, float d, float sigma_d, float& s, float& sigma_s);

// ---------------------------------------------------------------- sums and report

// Bond-valence sums of every atom from the neighbours in QZTV_Geometry::Neighbour_Table: the
// report goes to listing_unit (when given) and the summary file <file_name>_sum.bvs (or
// summary.bvs) is written anew.  Parameter lines, when given, are applied to the pair tables
// first; a failing line ends the call with the error state set and nothing further written.
void Calc_BVS(const BV_Atom_Config_Type& A, std::optional<int> listing_unit = std::nullopt,
              std::optional<int> N_Lines = std::nullopt, Parameter_Lines Lines = std::nullopt,
              std::optional<std::string_view> file_name = std::nullopt);

// ---------------------------------------------------------------- bond-valence-energy parameters

// Square tables (1..Num_Species, 1..Num_Species), symmetric, of the Morse pair potential
// D0 [(exp(alpha (Rmin - d)) - 1)^2 - 1] of each cation-anion pair, with its coordination number
// and cut-off; 0 where no pair is set.  Their references go into Pair_Ref.
extern platform::Array2<float> BVEL_Av_Coord;
extern platform::Array2<float> BVEL_R0;
extern platform::Array2<float> BVEL_R_Cutoff;
extern platform::Array2<float> BVEL_D0;
extern platform::Array2<float> BVEL_Rmin;
extern platform::Array2<float> BVEL_Alpha;

// The tables for the configuration.  With Use_Softness, D0 and Rmin are derived from the energy
// table's R0, b and coordination and the softness, charges, quantum numbers and block of the two
// ions; without it, the cation-oxide table's values are copied (every anion must be O-2).  A
// cation that the table lacks takes the caller's lines (all applied, once per such cation), or
// is an error without them.
void Prepare_BVEL_Pairs(const BV_Atom_Config_Type& A, std::optional<int> N_Lines = std::nullopt,
                        Parameter_Lines Lines = std::nullopt, bool Use_Softness = false);
// Lines of at least eight words: cation and anion in either order and any case, then Nc, R0,
// cut-off, D0, Rmin, alpha; reference 0.  Stops at a failing line.
void Set_External_BVEL_Pairs(const BV_Atom_Config_Type& A, int N_Lines, std::span<const std::string> Lines);

// ---------------------------------------------------------------- instability index with repulsion

// The instability index over every atom (atoms without bonds included, weighted by multiplicity
// times relative occupancy): 100 sum|r1| w / N_Atoms_UCell, or with rms 100 sqrt(sum r1^2 w /
// N_Atoms_UCell); 0 when the cell holds no atoms.  The repulsion is the unweighted sum over
// like-charged neighbour entries of (0.8 R/d)^18, R the sum of the two radii.  An atom whose
// Var[4] exceeds 0.01 is left out.  Var[2] of each atom handled receives its effective
// coordination number.  Prints nothing; tables that do not describe the configuration are an
// error (results 0).
void GII_With_Repulsion(BV_Atom_Config_Type& A, float& gii, float* repulsion = nullptr, bool rms = false);
// The same over every atom, mean-absolute form, with the like-charge term q q'/d + (R/d)^18.
void GII_Variant(BV_Atom_Config_Type& A, float& gii, float& repulsion);

// ---------------------------------------------------------------- maps

// Energy in eV of a test ion (its species text, any case) over an nx x ny x nz grid of the cell
// (point (i, j, k) at ((i-1)/nx, (j-1)/ny, (k-1)/nz)): Morse terms to every counter-ion image
// and screened Coulomb terms from every like-charged image within Dr_Max; the atoms of the test
// species take no part.  With all four of Delta_E, Mobility_Volume, E_Min and N_Pixels: the
// minimum, the points within Delta_E above it and their volume.  The grid goes to
// <Grid_Root>_bvel.pgrid; with Density_Form, the map file <Grid_Root>.map too (true: the values
// in blocks, false: a record per point).  Energy_Grid receives a copy of the map.
void BVEL_Map(const BV_Atom_Config_Type& A, const QZTV_Symmetry::SpaceGroup_Type& SpG,
              const QZTV_Cell_Metrics::Cell_Type& Cell, std::string_view Grid_Root, int nx, int ny, int nz,
              std::string_view Test_Ion, float Dr_Max, std::optional<float> Delta_E = std::nullopt,
              float* Mobility_Volume = nullptr, float* E_Min = nullptr, int* N_Pixels = nullptr,
              std::optional<bool> Density_Form = std::nullopt, platform::Array3<float>* Energy_Grid = nullptr);

// Bond-valence sum of a test ion over the grid, from the counter-ion images within the cutoff.
// With delta: only points whose sum lies within delta of the ion's valence and where like-charged
// images repel by at most 0.01 keep their sum, and their volume goes to `volume`; without it,
// every point keeps its sum and the map file lists the favourable positions (deviation below
// 0.15, merged within 0.8 A, best first).  Writes <root>.map and <root>_bvs.pgrid.
void BVS_Map(const BV_Atom_Config_Type& A, const QZTV_Symmetry::SpaceGroup_Type& SpG,
             const QZTV_Cell_Metrics::Cell_Type& Cell, std::string_view root, int ndimx, int ndimy, int ndimz,
             std::string_view test_ion, float cutoff, std::optional<float> delta = std::nullopt,
             float* volume = nullptr);

// Radius of an ion species from the ion-species table (loaded when it is not), 1.0 when the
// table has none or one below 0.01.
void Species_Radius(std::string_view species, float& radius);

}  // namespace QZTV_Bond_Valence
