// The per-phase stages of the run set-up: what the set-up does for one phase, in the order
// the set-up calls them, after the data of every pattern are in place:
//
//   Phase_Header_Stage         the phase's block opens: title, kind of model per pattern,
//                              magnetic domains, profile matching, own profile function
//   Phase_Symmetry_Stage       counts and the symmetry report (.out, and .sym when Sym is 1)
//   Phase_Atoms_Stage          atom listings by kind, site multiplicities and occupations,
//                              site symmetry and orbits on .sym, symmetry modes
//   Phase_Composition_Stage    multiple-cell matrix, cell content, mass, ATZ and density
//   Phase_Parameters_Stage     per contributing pattern: scale, profile and cell values,
//                              codewords, microstructure models, cell report, local frames
//   Phase_Vectors_Stage        propagation vectors and the distance, angle and moment
//                              constraints
//
// Listings go to the .out file (unit 7), summaries to .sum (unit 8), the symmetry report of
// a phase to .sym (unit 3) when Sym is 1.  Results that later stages and the cycles read are
// kept in the job state (Engine_State): site multiplicities and covalent radii of the atoms,
// the phase's occupation multiplier, vector flags, Cartesian matrices and local frames.
#pragma once

#include "engine/services/Engine_Limits.h"
#include "engine/services/Engine_Units.h"

#include <array>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Setup_Phase {

using Mat3 = std::array<std::array<float, 3>, 3>;

inline constexpr int Out = Engine_Units::Out_Unit;   // .out listing
inline constexpr int Sum = 8;   // .sum listing
inline constexpr int Sym = 3;   // .sym file
inline constexpr int Mdom = 30; // magnetic-domain contributions file

// What the symmetry report leaves for the rest of the set-up: the space-group symbol it
// reported (20 characters) and its centrosymmetry text (25 characters).
extern std::string Current_Symbol;
extern std::string Centro_Text;

// Occupation of every atom of the phase being set up, normalised to the general position
// (Occ x M / m), by the atom's rank in its phase; overwritten phase after phase.
extern std::array<float, Engine_Limits::NATS> Normalised_Occupation;

// The global number before the first atom of the phase.
int First_Atom_Offset(int phase);

// ---- Phase header and kinds of model (the .out and .sum lines) --------------------------
void Phase_Header_Stage(int phase);
// The header of the magnetic-domain contributions file of a phase for one pattern: opens
// Job_Code + "_mdom.hkl" on unit 30 and writes the domain matrices and column heads.
void Write_Domain_File_Header(int phase);

// ---- Symmetry ---------------------------------------------------------------------------
void Phase_Symmetry_Stage(int phase);
// The operator report of the phase on `unit` (7 or 3).  With Isy 0 it also sets the phase's
// Laue class and centrosymmetry code and the current lattice; an illegal symbol stops the run.
void Write_Phase_Symmetry(int phase, int unit);

// ---- Atoms ------------------------------------------------------------------------------
// The whole atoms stage of a phase (nothing for a profile-matching phase without atoms).
void Phase_Atoms_Stage(int phase);
// Whether the phase takes the atoms stage at all.
bool Phase_Lists_Atoms(int phase);
// Per-atom set-up shared by the listings: the multiplicity m of atom n (global number) of the
// phase, stored with the atom; with `occupation`, its normalised occupation at `rank`; with
// `site_block` and Sym 1, its site symmetry and orbit on .sym.
int Atom_Setup(int phase, int n, int rank, bool occupation, bool site_block);
// The multiplicity of a position in the cell of the phase.  A phase given by a magnetic group
// counts the distinct images under its operators, which carry every centring and
// anti-centring of the magnetic cell themselves.
int Site_Multiplicity(int phase, const std::array<float, 3>& x);
void Write_Site_Symmetry(int phase, int n, int multiplicity);
// The listings by kind of phase.
void Crystal_Listing(int phase);
void Magnetic_Listing(int phase, bool heading);
void Crystal_Magnetic_Listing(int phase);
void Rigid_Body_Listing(int phase);
void Modulated_Listing(int phase);
void Symmetry_Mode_Listing(int phase);
// The spherical-harmonics lines of a SASH atom and the density-model lines of the orbital
// species (MULT, DIPO, QUAD, HXAP, DISP).
void Write_SASH_Lines(int n);
void Write_Density_Model_Lines(int n);
bool Is_Density_Model_Type(std::string_view typ);

// ---- Composition, mass and density -------------------------------------------------------
void Phase_Composition_Stage(int phase);
// The cell mass of the phase (atomic mass units) and ATZ = f^2 x mass; stores the site
// multiplicities, normalised occupations and the occupation multiplier f; with `verbose` one
// line per atom on .out.
void Phase_Cell_Mass(int phase, float& mass, float& atz, const bool& verbose);

// ---- Per-pattern parameters --------------------------------------------------------------
// Phase-pattern slots first..first+count-1 (counted from 1), and chosen slots, of a value or
// codeword block.
std::span<const float> Slot_Run(const std::array<float, Engine_Limits::MPAR>& a, int first, int count);
std::vector<float> Picked(const std::array<float, Engine_Limits::MPAR>& a, std::initializer_list<int> slots);
// The value (or, with `codes`, the codeword) lines of a powder pattern's profile listing, from
// the overall scale to the size parameters (time of flight: to the thermal coefficients).
void Powder_Listing_Lines(int phase, int pattern, bool codes);
// The slot of single-crystal scale factor k (1..24): 1-5, 12, 20-34, 36-38.
int Scale_Factor_Slot(int k);
// The domain-fraction lines of a single-crystal phase of `domains` domains, from a value or
// codeword block (fraction k is scale factor k + 1).
void Domain_Fraction_Lines(const std::array<float, Engine_Limits::MPAR>& a, int domains);
void Phase_Parameters_Stage(int phase);
void Write_Profile_Codewords(int phase, int pattern);
void Write_Size_Harmonics(int size_model);
void Write_Strain_Model(int strain_model);
// The size, strain and shift model texts of the phase for one pattern.
void Microstructure_Reports(int phase, int pattern);
// Cell constraints, the cell metrics and the local frames (once per phase: `first`), and the
// Cartesian matrices of the phase.
void Cell_Report_And_Frames(int phase, bool& first);
// The local axes of an atom from four atoms of the phase named on `line` (two axis numbers and
// four labels); the unit matrix with a warning on .out when they cannot be had.
void Atom_Local_Rotation(int offset, int phase, std::string_view line, int length, Mat3& rotation);

// ---- Propagation vectors and constraints -------------------------------------------------
void Phase_Vectors_Stage(int phase);
// The operator text of a constraint's ITnum (cubic or hexagonal table) and its entry number.
void Constraint_Operator(int itnum, int& entry, std::string& text);

}  // namespace Setup_Phase
