// Constraints that the symmetry of a phase puts on its codewords, applied while the control
// file is read and before the codewords are decoded: the cell ties of the Laue class, the
// site symmetry of atom positions and displacement tensors.  A component that carries a
// multiplier but no number takes the next number of a counter (the caller's Maximum_Lcode).
#pragma once

#include "crystal/QZTV_Cell_Metrics.h"
#include "engine/services/Engine_Limits.h"
#include "symmetry/QZTV_Symmetry.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Refinement_Codes {

using Vec3 = std::array<float, 3>;
using Beta6 = std::array<float, 6>;  // beta11, beta22, beta33, beta12, beta13, beta23

// The cell being constrained (a, b, c, alpha, beta, gamma), its record, and the coefficients
// of 1/d^2 = h^2 G11 + k^2 G22 + l^2 G33 + hk (2 G12) + hl (2 G13) + kl (2 G23) in the upper
// triangle (G the reciprocal metric).
extern std::array<float, 6> Working_Cell;
extern QZTV_Cell_Metrics::Cell_Type Current_Cell;
extern std::array<std::array<float, 3>, 3> Reciprocal_Form;

// Ties Working_Cell and the six cell codewords of phase n in pattern p to the phase's Laue
// class.  With a counter it numbers an a (and rhombohedral alpha) codeword that has a
// multiplier and no number, and ends there; without, it builds Current_Cell, the reciprocal
// form and, at the phase's first call, its cell record.  A cell whose metric cannot be
// inverted is a control-file error (FindFMT_Status 100) and is stored nowhere.
void CELL_const(int n, int p, int* counter = nullptr);
// A cell code of the file that the lattice took over when the cell was read (b of a tetragonal
// cell coded with a number of its own, a right angle coded) is noted by CELL_const; once the
// whole file is read each is named by a line on the screen and in the .out listing, and its
// number, which no slot carries any more, is released when the parameters are numbered by
// hand.  The notes are cleared when a read starts.
void Hold_Lattice_Fixed_Cell_Codes();
void Clear_Lattice_Code_Changes();

// The site stabiliser of a position: its order (the identity first), the operator numbers
// (from 1) and the lattice translations added to them.  A crystallographic site has at
// most 48 elements.
struct Site_Stabilizer_Lists {
  int Order = 0;
  std::array<int, 48> Operators{};
  std::array<Vec3, 48> Translations{};
};
Site_Stabilizer_Lists Stabilizer_Of(const Vec3& x, const QZTV_Symmetry::SpaceGroup_Type& group);

// Ties the codewords of x, y, z to the site: a coordinate fixed by symmetry gets 0, one that
// follows another takes its number with the multiplier the site implies (x,2x,0: twice;
// x,-x,z: minus).  The stabiliser is computed when not given; with a unit the analysis is
// traced on it.
void Get_atompos_ctr(const Vec3& x, const QZTV_Symmetry::SpaceGroup_Type& group, int& counter, Vec3& codes,
                     const Site_Stabilizer_Lists* stabilizer = nullptr, std::optional<int> unit = std::nullopt);
// With the numbers given by hand (Aut 0) the codes are the user's, but not the site's own
// constraints: a refined coordinate or displacement term that the site of atom g fixes is held,
// and one that follows another on the site (x,x,z; x,2x,0; beta22 = beta11) takes the number of
// the coordinate it follows with the multiplier the site implies, each change said with a line
// on the screen and in the .out listing naming the atom, the value and the site; numbers that no
// slot carries any more are released.  What the site leaves free keeps the user's codes.
void Hold_Site_Fixed_Codes(int phase, int g);
// Ties the six betas and their codewords to the site; the multiplier of a refined beta is
// always the one its tie gives.
void get_atombet_ctr(const Vec3& x, Beta6& betas, const QZTV_Symmetry::SpaceGroup_Type& group, int& counter,
                     Beta6& codes, const Site_Stabilizer_Lists* stabilizer = nullptr,
                     std::optional<int> unit = std::nullopt);
// Betas B/4 G* of an isotropic B in the phase's cell, beta11 keeping B's codeword and the
// others a multiplier of 1 without a number (0 codes when B is not refined).
void Biso_To_Betas(int phase, float b, float b_code, Beta6& betas, Beta6& codes);

// The lattice translation (a centring vector of the list, the null vector first, plus a whole
// one) that d is within 0.001, if any; the centrings of a phase's group, the null vector first.
std::optional<Vec3> Lattice_Part(const Vec3& d, const std::vector<Vec3>& centrings);
std::vector<Vec3> Phase_Centrings(int phase);
// The operators the magnetic structure factor of a phase sums over on the time-reversal route:
// those listed (the crystal group without centring copies and, with the centre at the origin,
// without the centre), then, when the phase has its centre at the origin, their copies through
// it, whose moment matrix carries the centre's time reversal.  None when a rotation index lies
// outside the table.
struct Route_Operator {
  QZTV_Symmetry::Mat3I Rotation{};
  Vec3 Translation{};
  QZTV_Symmetry::Mat3I Moment{};
};
std::optional<std::vector<Route_Operator>> Time_Reversal_Operators(int phase);
// On the time-reversal route with a propagation vector k equivalent to -k (whose phases are +-1),
// the lines of a refusal when no line of +1 and -1 can describe a magnetic structure: the values of two operators that keep k must
// multiply to that of their product times the phase exp(-2 pi i k.L) of the lattice translation
// L the product carries, and for some groups and vectors no choice of signs does (the screw
// 6_3 of P 63/m m c with k = (0,0,1/2)).  None when some line can, or when it cannot be told.
std::optional<std::vector<std::string>> Time_Reversal_Obstacle(int phase, const Vec3& k);

// The moment components (x, y, z along the cell axes) of atom g that add nothing to any
// magnetic structure factor of the run, in a phase of given moments whose magnetic symmetry is
// known from the control file: a crystal group with the time reversal of its operators (every
// term of the sum, each image of the site with the phase exp(2 pi i k.L) that each propagation
// vector of the moment gives the lattice translation L bringing the image onto it), or a
// magnetic space group.  None where it cannot be told.
std::array<bool, 3> Forbidden_Moment_Components(int phase, int g);
// Refined moment components of atom g that its site does not need are held or tied, each with a
// line naming it on the screen and in the .out listing (a number no other slot uses is released
// when numbering is by hand).  The structure factors depend on the real moment m only through
// its part Q m off the directions they do not depend on (Q the projection onto the complement
// of those directions orthogonal in the cell's metric: the moments the site allows, when the
// line describes a magnetic group); on axes that are not orthogonal (hexagonal twofold axes and
// mirrors) the components of Q m are coupled.  The moment becomes Q m (the same intensities),
// the coded components whose rows of Q are independent and that scatter at all are kept, and
// each other coded one follows them as the allowed moments do (held at 0, tied to the one it
// is a multiple of with that multiplier, else held at its value), with a line.  Where the user
// tied components to one another already, only those that add nothing are held at 0.
void Hold_Forbidden_Moments(int phase, int g);
// The line that says why a refined moment parameter of atom g has no derivative when its site
// is the cause: the moment it starts from (components along the unit vectors of a, b, c; the one
// given, where Hold_Forbidden_Moments put it on what the site allows) has no part the site
// allows, so that it scatters nothing.  Phases of given moments whose magnetic symmetry the
// control file gives (components or modulus and angles); none otherwise.
std::optional<std::string> Moment_Forbidden_By_Site(int phase, int g, const Vec3& moment);

// The directions along which a shift of the origin leaves every operator of the group as it
// is (none in a centric group or a non-polar one): the cell axes that are, or else a single
// lattice direction; P 1 gives x, y and z, P 1 2 1 gives y, P 1 m 1 x and z, P 4 m m z.
std::vector<std::array<int, 3>> Floating_Origin_Directions(const QZTV_Symmetry::SpaceGroup_Type& group);
// A crystal-structure phase (Jbt 0, atoms first_atom + 1 .. last_atom, codes still codewords) whose
// origin floats along such a direction: one shift of every atom along it is a direction of the
// refined parameters that moves nothing else (decided from the numbers and multipliers of the
// codes: a coordinate along it not refined, ties that relate x and -x of two atoms, or a number
// shared with a slot that is not a position fix the origin).  That coordinate of the heaviest
// atom is held with every slot that carries its number (what its site or the user ties to it:
// no tie is broken), its number released when numbering is by hand, with a line on the screen
// and in the .out listing.
void Hold_Floating_Origin(int phase, int first_atom, int last_atom);

// Prepares the codewords of every phase for the automatic numbering at a control-file read:
// Maximum_Lcode from all codewords, the opposite propagation vectors, the phase commands,
// the cell ties in every pattern and the site constraints of positions, betas and moments.
// With debug it writes its work to Job_Code + "_debug.inf" (unit 98).
void Set_Symmetry_Constraints(bool debug);
inline constexpr int Symmetry_Debug_Unit = 98;

// What a phase's commands ask of its atoms: VARY, FIX (by flag or by atom label), FIX_ (atom
// types whose codewords are all fixed) and SAME (atom types sharing one Biso parameter).
// Rebuilt for every phase.
struct Phase_Command_Settings {
  bool Vary_Xyz = false, Vary_Mxmymz = false, Vary_B = false, Vary_Cell = false;
  float Xyz_Multiplier = 0.0f, Mxmymz_Multiplier = 0.0f, B_Multiplier = 0.0f;
  bool Fix_Xyz = false, Fix_Mxmymz = false, Fix_B = false, Fix_Cell = false;
  // Atom labels (6 characters) by word: xyz_, x_, y_, z_, b_; at most 48 each.
  struct Label_Lists {
    std::vector<std::string> Xyz, X, Y, Z, B;
  };
  Label_Lists Vary_Labels, Fix_Labels;
  std::vector<std::string> Fixed_Types;  // 4 characters, the last FIX_ line
  std::vector<std::string> Same_Words;   // 12 characters, the last SAME line
  std::vector<int> Same_Numbers;         // one parameter number per pair
};
inline constexpr int Max_Command_Labels = 48;

// DLIM keywords of a text (the name line, or a command line from its first column): each
// gives the phase's d-spacing limit for one pattern.
void Read_Dlim_Keywords(int phase, const std::string& text, bool command_line);
// VARY and FIX keywords of the phase name line.
void Read_Name_Line_Keywords(const std::string& name, Phase_Command_Settings& settings);
// One line of the phase's COMMANDS block; a SAME line takes new parameter numbers from
// Maximum_Lcode and loses the minus signs of its values in the stored line.
void Read_Command_Line(int phase, std::string& line, Phase_Command_Settings& settings);
// VARY b and VARY b_ on one atom (before the same-site rule).
void Apply_Vary_B(const Phase_Command_Settings& settings, int atom);
// The other command effects on one atom, before its site constraints.
void Apply_Phase_Commands(const Phase_Command_Settings& settings, int atom);

}  // namespace Refinement_Codes
