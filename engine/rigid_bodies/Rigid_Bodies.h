// Rigid-body groups of the phases whose job code is 4: their atom lists are cut into groups by
// the atom labels ("C1" opens a group, "C7" and "C12" are its members, "Fe" is a free atom).
// The header atom of a group carries the group's code, origin and orientation, every member
// its internal coordinates; the set-up turns these into the group table and the fractional
// position of every atom once per cycle and phase, and lists what it made of them.
//
// The module also keeps a molecule record of its own for the groups given as Z-matrices
// (Group_Molecule_Type, smaller than the library's molecule record), with its conversions,
// its connectivity and its report.
//
// Slots are the job state's atom slots (Engine_State::Atom(a).Slots.Value, slot j at index
// j - 1); angles stand in radians in the slots and in degrees in the molecule records.
// Every error of the set-up stops the run through Run_IO::Stop_With_Message; the molecule
// conversions report through the module error state instead.
#pragma once

#include "crystal/QZTV_Cell_Metrics.h"
#include "platform/array.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Rigid_Bodies {

using Vec3 = std::array<float, 3>;
using Mat3 = std::array<std::array<float, 3>, 3>;  // m[row][col]
using QZTV_Cell_Metrics::Cell_Type;

inline constexpr int Max_Groups = 90;       // groups of the whole job
inline constexpr int TLS_Slot_Base = 97;    // the n-th TLS group of a phase takes phase slots 97 + 21(n-1) + 1..21
inline constexpr int TLS_Last_Base = 1779;  // 21 slots after this base would not fit the phase's 1800
// Values of a phase's Setup_Done: which set-up built its atoms in the current cycle.  The
// fast one leaves out the TLS tensors, centres of mass and Euler derivatives, so a full
// structure factor asks for the full set-up unless that one ran.
inline constexpr int Setup_None = 0, Setup_Full = 1, Setup_Fast = 2;

// One group of the job (groups of a phase follow those of the earlier phases).
struct Rigid_Group_Type {
  std::string Letters;  // 2 characters: the header's label letters
  int Kind = 0;         // signed: negative asks for the detailed listing
  int IPG = 0;          // 1: centre of mass wanted; for a satellite its reference group
  int Ref_Group = 0;
  int Ref_Atom_1 = 0, Ref_Atom_2 = 0;  // job-wide atom numbers (satellites)
  float Theta = 0.0f, Phi = 0.0f, Chi = 0.0f;
  Mat3 Rotation{};      // Rz(Phi) Ry(Theta)
  Mat3 Chi_Rotation{};  // Rz(Chi)
  Mat3 Euler_Matrix{};  // Rz(Phi) Ry(Theta) Rz(Chi)
  Mat3 Euler_dTheta{}, Euler_dPhi{}, Euler_dChi{};
  Vec3 Origin{};  // fractional
  Vec3 Ref_Point_1{}, Ref_Point_2{};
  float Mass = 0.0f;
  Vec3 Centre_Of_Mass{};  // orthonormal frame, relative to the origin
  int TLS_Flag = 0;
  std::array<float, 6> T{};  // T11 T22 T33 T12 T13 T23 (square angstroms)
  std::array<float, 6> L{};  // same order (square radians)
  std::array<float, 9> S{};  // S11 S22 S33 S12 S13 S23 S21 S31 S32 (radian angstroms)
};

// The group table (1..90) and the counters of the set-up that runs or ran last.
extern platform::Array1<Rigid_Group_Type> Rigid_Group_Table;
extern int N_Groups;             // groups so far in the job
extern int Current_First_Group;  // groups of the phases before the one set up last
extern int Zmatrix_Before;       // Z-matrix groups of the phases before it
extern int Zmatrix_Count;        // running Z-matrix group number
// The Z-matrix groups of the job (1..90): header atom (job-wide) and atom count.
extern platform::Array1<int> Zmatrix_First_Atom;
extern platform::Array1<int> Zmatrix_Atom_Count;

// Per job-wide atom (1..830): the label split, the internal coordinates (r, theta, phi in
// radians, group frame) and the offset from the group origin in the phase's orthonormal
// frame (for a free atom its orthonormal position).
extern platform::Array1<std::string> Label_Letters;  // 2 characters
extern platform::Array1<int> Label_Number;           // 0 free, 1 header, 2.. member
extern platform::Array1<Vec3> Internal_Coordinates;
extern platform::Array1<Vec3> Group_Cartesian;

// Builds the groups of one phase from its atom slots (the TLS tensors from the phase slots of
// the pattern), places their atoms, converts the Uij of free atoms and writes the listing.
// nat: the phase's atoms; first_atom: the atoms of the earlier phases.
void Set_Rigid_Body_Groups(int pattern, int phase, int nat, int first_atom);
// The searches' reduced set-up: the group table and the atom positions only; no listing, no
// file, no tensors, no conversion, no centres of mass.
void Set_Rigid_Body_Groups_Fast(int phase, int nat, int first_atom);

// Splits a label of `length` characters: the characters before its first digit are the
// letters (two kept, blank-padded), the integer that starts at the digit is the number; a
// label without a digit gives its first two characters and 0.  False (number 0) when the text
// from the first digit on does not read as an integer.
bool Label_Species_Number(std::string_view label, std::string& letters, int& number, int length = 6);
// Looks an element symbol (2 characters, upper-cased in place) up in the mass table:
// mass and missing = 0, or missing = 1.
void Element_Index(std::string& symbol, float& mass, int& missing);
// The two-character element symbol of an atom type: its leading letters, a digit or a sign
// ending the symbol ("O2-" is "O ", "Fe3+" is "FE").
std::string Type_Element_Symbol(std::string_view type);

// The principal axes of T (x 100) and L (in square degrees) of TLS group g on the out unit,
// and on the sum unit too when the cycle is the last one.
void Write_TLS_Eigen(std::string_view letters, const std::array<float, 6>& T, const std::array<float, 6>& L, int g,
                     int out_unit, int sum_unit, int cycle, int last_cycle);
// D (3 x 6): the derivatives of member a's offset in group g by Theta, Phi, Chi and by its
// three internal coordinates as its KIND reads them.
void Group_Atom_Jacobian(int g, int a, std::array<std::array<float, 6>, 3>& D);

// ---------------------------------------------------------------------------------------
// The module's molecule record of a Z-matrix group
// ---------------------------------------------------------------------------------------

// The per-atom arrays are all empty (not allocated) or all of extent N_Atoms.
struct Group_Molecule_Type {
  std::string Molecule_Name;     // 80 characters
  int N_Atoms = 0;
  bool Placed = false;           // Centre, Orient and Euler_Mat are valid
  bool Connected = false;        // Conn holds valid Z-matrix references
  std::string Coordinates_Type;  // 1 character: Z, C, F or S
  std::string Thermal_Type;      // 3 characters
  Vec3 Centre{};                 // fractional position of the first atom
  Vec3 Orient{};                 // PHI, THE, CHI in degrees
  std::array<float, 6> T_Tensor{}, L_Tensor{};
  Mat3 S_Tensor{};
  Mat3 Euler_Mat{};              // molecule frame to the orthonormal crystal frame
  std::vector<std::string> Atom_Label;  // 6 characters
  std::vector<std::string> Atom_Type;   // 4 characters
  std::vector<Vec3> Coor;
  std::vector<float> Biso, Occ;
  std::vector<std::array<int, 3>> Conn;  // N1, N2, N3 (0 none)
  bool Allocated() const { return !Coor.empty(); }
};

// One record per Z-matrix group of the job (1..90).
extern platform::Array1<Group_Molecule_Type> Group_Molecules;

// Every field to its reset value, and n blank atoms when n > 0.
void Reset_Group_Molecule(Group_Molecule_Type& mol, int n);
// The per-atom arrays freed and, for n > 0, made again for n blank atoms (N_Atoms = n).
void Allocate_Group_Molecule(Group_Molecule_Type& mol, int n);
// Z-matrix to Cartesian coordinates in the molecule's frame (atom 1 at the origin, atom 2 on
// +x, atom 3 in the xy plane); an atom whose references are 0 or outside the molecule keeps
// its numbers.
void Group_Zmatrix_to_Cartesian(Group_Molecule_Type& mol);
// Molecule-frame Cartesian to fractional coordinates of the crystal.
void Group_Cartesian_to_Fractional(Group_Molecule_Type& mol, const Cell_Type& cell);
// The derivatives of the molecule-frame Cartesian positions of every atom of a record in
// Z-matrix form (as Group_Zmatrix_to_Cartesian places them) by coordinate c of its atom j
// (c 0 the distance, 1 the bond angle, 2 the torsion, the angles by the radian): an atom moves
// with its own coordinates and with the atoms it is placed from.
std::vector<Vec3> Zmatrix_Position_Derivatives(const Group_Molecule_Type& mol, int j, int c);
// The Z-matrix groups of a phase turned into atoms: positions in slots 1-3, Group_Cartesian and
// Internal_Coordinates; in cycle 1 each molecule is reported three times on the .out unit.
void Group_To_Atoms(int phase);

// Error state of the two conversions below (the message is 132 characters at most).
extern bool Rigid_Body_Error_Flag;
extern std::string Rigid_Body_Error_Message;
// The Z-matrix references of every atom from the interatomic distances (bonded between Dmin
// and Dmax, defaults 0.6 and 3.0).
void Group_Connectivity(Group_Molecule_Type& mol, std::optional<float> Dmin = std::nullopt,
                        std::optional<float> Dmax = std::nullopt);
// A Cartesian molecule turned into a Z-matrix, re-oriented so that atom 1 is its origin, atom
// 2 on x and atom 3 in the xy plane, with Centre and Orient moved to match.
void Group_Cartesian_to_Zmatrix(Group_Molecule_Type& mol, const Cell_Type& cell,
                                std::optional<float> Dmin = std::nullopt, std::optional<float> Dmax = std::nullopt);
// A readable description of a record on a unit (the screen when absent).
void Report_Group_Molecule(const Group_Molecule_Type& mol, std::optional<int> unit = std::nullopt);

}  // namespace Rigid_Bodies
