// Refinement codewords, parameter numbers and the cleared job state.
//
// Every refinable quantity sits in a slot of one of five groups (atoms, phase parameters per
// pattern, global parameters per pattern, propagation vectors, magnetic-domain populations),
// held in the records of Engine_State.  A slot's codeword c packs the number n of the refined
// parameter that drives it and the multiplier m by which a shift of n moves it:
//     c = sign(m) (10 n + |m|),   n = trunc(|c| / 10) in single precision,
// with m = 0 and m = -0.0 counting as positive.  The decode turns the codewords into numbers
// and multipliers (and, asked, numbers the refined slots itself); the encode gives the
// codewords back for the control file.
#pragma once

#include "numerics/QZTV_Strings.h"

#include <array>
#include <string>

namespace Refinement_Codes {

// True while the codeword arrays hold multipliers (after a decode), false while they hold
// codewords (after the control file is read, or after an encode).
extern bool Codes_Decoded;
// The highest parameter number in use, set by the last complete decode.
extern int Maximum_Lcode;

// The sign of a multiplier: -1 below zero, +1 otherwise (-0.0 included).
inline float Codeword_Sign(float m) { return m < 0.0f ? -1.0f : 1.0f; }
// One codeword taken apart: false when |c| / 10 is not a number or beyond the 32-bit range
// (no number can be taken from it).
bool Split_Codeword(float c, int& n, float& m);
// The codeword of number n and multiplier m.
float Join_Codeword(float n, float m);
// The parameter number that a codeword carries, 0 when it carries none that can be read.
int Codeword_Number(float c);

// The report of the first codeword of the job that gave no usable number (count 0 when
// none did): the codeword, the room, the parameter and, when the control file gave the
// codeword as written, its line.  It outlives the readers that reuse FindFMT's report.
extern QZTV_Strings::FindFMT_Report_Type First_Code_Error;
// A number of the control file and its line; kept when no codeword can hold it, so that the
// decode can name the line of a bad codeword.
void Note_Control_Number(float value, int line);
// Forgets the numbers noted and the first codeword error (a new control-file read).
void Forget_Code_Errors();

// Replaces every codeword by its multiplier and stores its number; takes the initial values
// into VALX; clears the codes of what belongs to excluded patterns and phases; numbers the
// refined slots itself when the job asks (Aut).  An error in the data sets FindFMT_Status
// to 100 with a two-line report.
void Decode_Codewords();
// The atoms of one phase (first_atom: the atoms of the earlier phases).
void Decode_Atom_Codewords(int phase, int atom_count, int first_atom, int& highest, bool excluded);
// Automatic numbering without gaps, highest being the top number the decode met.
void Renumber_Parameters(int highest);
// Gives back the codewords from numbers and multipliers.
void Encode_Codewords();
// The reciprocal-metric terms that the lattice moves with a*^2 (slots 6..11 hold A = a*^2,
// B, C, D = 2 b*c* cos alpha*, E, F = 2 a*b* cos gamma*): on hexagonal axes F = A (gamma 120),
// on rhombohedral axes with alpha not refined D = E = F = A 2 cos alpha*.  A tied term takes
// the a parameter with the a multiplier times its ratio to A, so a shift of a moves it and the
// derivative by a sums its share; the control file keeps the term's codeword 0.  The decode
// ties them and the encode unties them.
void Tie_Metric_Terms();
void Untie_Metric_Terms();
// True when term c (0..5 for A..F) of phase n in pattern p follows A by a lattice tie.
bool Metric_Term_Tied(int n, int p, int c);
// The factor of the derivative of term c in the a parameter: its ratio to A when tied, else 1.
float Metric_Term_Weight(int n, int p, int c);
// A held edge or angle of a triclinic or monoclinic cell (codeword 0), and the held alpha of
// rhombohedral axes (tied above, but kept to its last digit this way), is not a constant term of
// the reciprocal metric: beta of a monoclinic cell is held by E = 2 cos(beta*) sqrt(A C), and a
// held a by A as beta moves. The decode marks the term of each held parameter (A for a, D for
// alpha, and so on) dependent on the others; after each cycle's shifts Keep_Held_Cell solves them
// again so that every held parameter keeps its value, and the derivatives of the refined terms
// carry the dependent ones by the chain rule. Held_Cell_Value gives parameter i (0..5 for
// a, b, c, alpha, beta, gamma) as read when it is held.
bool Held_Cell_Value(int n, int p, int i, float& value);
void Keep_Held_Cell(int n, int p);
// The derivative of a position by term c, given hk = (h^2, k^2, l^2, kl, hl, hk), the
// derivatives of 1/d^2 by the six terms: hk[c] times the tie weight, plus the shares of the
// dependent terms that move with term c.
float Metric_Term_Factor(int n, int p, int c, const float (&hk)[6]);
// How the six terms move with the refined ones: row d of a dependent term holds
// d(term d)/d(term c); the row of a term that is not dependent is that of the identity.
std::array<std::array<double, 6>, 6> Metric_Term_Dependence(int n, int p);
// Parameter n lost its last slot (a slot fixed by the set-up after the control file numbered
// it): the numbers above it move down by one and N_Refined_Par with them, so the normal matrix
// keeps no empty row.  Nothing changes while a slot still carries n or when the job numbers
// its parameters itself.  Works on codewords and on decoded numbers alike.
// A line to the screen and to the .out listing (unit 7), open while the control file is read:
// what the symmetry constraints hold, tie or release is said in both.
void Write_Constraint_Line(const std::string& line);
void Release_Parameter_Number(int n);
// A repair of the run halves a multiplier (which it notes, so that the rewrite can tell it from
// one the file gave: that one is written back with the figures it was read with).
void Halve_Multiplier(float& mult);
// Before a rewrite of the control file (codes decoded): a refined slot whose multiplier the
// repairs of the run halved below what its codeword carries in the file, which would read back
// as multiplier 0 (a parameter with no derivative, on which the next run stops as a singular
// matrix), is held, with a line on the screen and in the .out that names it; its number is
// released when no other slot uses it.
void Hold_Vanished_Multipliers();
// True when the codeword of number n and multiplier m, written with two decimals or five
// significant figures, whichever shows more, reads back with multiplier 0.
bool Multiplier_Vanishes(int n, float m);
// Marks the phases with no refined structural parameter.
void Flag_Unrefined_Phases();
// The decode walk alone: no numbering, and Aut, Codes_Decoded, Maximum_Lcode and
// N_Refined_Par are left alone.
void Decode_Codewords_Only(int& highest);
// The largest number over the codewords as they stand; changes nothing.
void Highest_Codeword_Number(int& highest);

// The empty job state before a control file is read, in six steps; a field the control
// file leaves out keeps the value given here.  Arrays_State::Just_Allocated says that the
// run-dimension arrays come straight from Run_Dimensions::Allocate_Arrays (zeros and empty
// texts, never written): those that clear to zeros are then left as they are, untouched, so
// that their pages are first written by the threads that fill them.
enum class Arrays_State { Written, Just_Allocated };
void Clear_Work_Arrays(Arrays_State arrays = Arrays_State::Written);
void Clear_Job_Settings();        // step 1: the job record
void Clear_Pattern_Settings();    // step 2: the patterns
void Clear_Phase_Data();          // step 3: phases and atoms
void Clear_Phase_Pattern_Data(Arrays_State arrays = Arrays_State::Written);  // step 4: what a phase has in each pattern
void Clear_Refinement_Data(Arrays_State arrays = Arrays_State::Written);     // step 5: slots, global arrays, texts
void Clear_Statistics();          // step 6: per-pattern sums and working values

}  // namespace Refinement_Codes
