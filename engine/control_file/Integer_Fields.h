// The integer fields of the control file and the values each may take, in one table.
//
// A field is checked on the line that gives it, right after the line is read and before
// anything negates it, sums it, sizes an array or a loop by it or dispatches on it: a value
// outside its range is refused there with its name, its owner, its value and its range
// (" Propagation vectors Nvk of phase 1 = 385 is outside its range -384 to 384"), status 100
// and the line, as every own error of the reader.  A field whose every value means something
// (a plot option, a code whose other values are simply not used) still has a range: every
// value but the most negative integer, which has no absolute value.
//
// Some fields take a narrower range from the job (the atoms left in the shared table, the
// preferred-orientation models of time of flight, the refined parameters the arrays hold):
// the caller passes that narrower range, which must lie within the table's.  A few fields keep
// the refusal their lines always had (the background points, excluded regions and scattering
// entries of a pattern, the phases of the job, the atoms and domains of a phase, the
// reflection input Irf): their
// callers test Field_In_Range and word the refusal themselves.  A line of several codes checks
// them in one call (Fields_Within; Atom_Codes_Within names the atom of an atom line).
//
// Counts also checked where their lines are read (the soft constraints of a phase, the linear
// restraints, the limit lines) keep that later check for callers that read those lines alone.
//
// tests/end_to_end/malformed_input_test.cpp runs every row of the table, at both ends of its
// range and beyond them, through a bundled control file.
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>

namespace Control_File {

enum class Integer_Field {
  // Job lines.
  Job, Npr, Nba, Nsc, Nor, Cry, Pattern_Flag,
  // Output flags.
  Ls2, Fou,
  // Refined parameters.
  Refined_Count,
  // Phase flags.
  Nat, Furth, Jbt, Nvk, N_Domains, Irf, Phase_Npr, Phase_Contrib, Nsp_Ref,
  // Atoms, profiles and magnetic symmetry.
  N_t, Size_Model, Magnetic_Operators, Magnetic_Centre, Magnetic_Matrices, Rigid_Body_Deg,
  // The other codes and counts of the job lines (of the job, then of a pattern).
  Dum, Ias, Nre, Opt, Aut, Nex, Iwg, Ilo, Res, Ste, Cor, Anm, Int,
  // The other output flags (of the job, then of a pattern), and the cycles.
  Mat, Pcr, NLI, Rpa, Sym, Sho, Ipr, Ppl, Ioc, Ls1, Ls3, Prf, Ins, Hkl, Ana, NCY,
  // The other phase flags, those of its More line, and those of the phase in a pattern.
  Dis, Ang, Isy, Str, More, Jvi, Jdi, Hel, Sol, Mom, Ter, Jtyp, Ph_Shift,
  // The other codes of an atom line.
  In, Fin, Spc, Mag,
  // The integers of the search and annealing lines.
  NumTemps, NumThCyc, InitConf, Seed, NCyclM, Nsolu, Num_Ref, Nscalef, NAlgor, ISwap,
  // The kind of an additional scattering factor, the pattern's further instrument lines and
  // absorption correction, and the Laue class of a magnetic symmetry block.
  Species_Kind, Pattern_More, Iabscor, Laue,
  // The phases of the job, and the boundary condition of a limit line.
  Nph, Bound,
};

// A field with its value, for the lines that check several at once.
struct Field_Value {
  Integer_Field field;
  int value;
};

struct Integer_Field_Range {
  Integer_Field field;
  const char* name;  // as the refusal names it, with its leading blank
  int low, high;
};

// Every row, in the order of the enumeration.
std::span<const Integer_Field_Range> Integer_Field_Table();
const Integer_Field_Range& Range_Of(Integer_Field field);

// Whether the value lies in the field's range (low..high when given, else the table's).
bool Field_In_Range(Integer_Field field, int value);
// The value within the field's range, or the own error naming the field, its owner (" of phase
// 1", " of atom Na" or "") and the range, and false.
bool Field_Within(Integer_Field field, int value, std::string_view owner = {});
bool Field_Within(Integer_Field field, int value, std::string_view owner, int low, int high);
// Each value within its field's range, in the order given; the first outside is refused as above.
bool Fields_Within(std::initializer_list<Field_Value> values, std::string_view owner = {});

}  // namespace Control_File
