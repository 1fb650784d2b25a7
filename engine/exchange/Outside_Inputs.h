// Input files that start outside programs from a refined job (the pattern argument selects the
// wavelength, the species of the atoms and their labels, and the names of the pattern's files):
//   - Job_Code.ins, a SHELX instruction file (pattern Fou magnitude 2), per phase and pattern
//     when the job has several (Shelx_File_Name);
//   - Job_Code[suffix].inp, a template input of the Fourier program for the pattern's
//     reflection file (Fou magnitude 3 or more, not 7), per phase in the same scheme;
//   - Job_Code.spf and "edma.input", the keyword inputs of the charge-flipping program and of
//     the density analysis that reads its map (Fou 7 or -7), from phase 1.
// Each opens its file through the job-file opener; a file that cannot be opened ends the run.
// The reflection-contribution file (.spr) of a profile-matching phase is written by
// Write_Spr_File (engine/profiles/pattern/Spr_File_Writer.h), which needs the profile
// routines of that layer.
#pragma once

#include <string>
#include <vector>

namespace Outside_Inputs {

// The content of the cell of a phase (phase 1 unless named, its atoms after the first `first_atom`
// of the job) in pattern n: one entry per species of its atoms, in the
// order of their first atom; the count of each is the sum over its atoms of
// Cen x lattice points x Nsym x occupancy (the occupancy as the control file holds it, so the
// product is the atoms of that species in the cell).  Entry k is species k of the SHELX file
// (SFAC position, UNIT entry and the SFAC number of its atoms).
struct Species_Count {
  int Species = 0;  // species number of the pattern (|Atom_Species|)
  float Count = 0.0f;
};
std::vector<Species_Count> Cell_Content(int n, int phase = 1, int first_atom = 0);

// The formula units in the cell of a content (SHELX's ZERR Z, the CIF's Z): the greatest common
// divisor of its counts rounded to whole atoms, 1 when all round to 0.
int Formula_Units(const std::vector<Species_Count>& content);

// The label of species s in pattern n, trailing blanks removed (blank outside the table).
std::string Species_Label(int s, int n);

// A count of atoms as the files write it: the nearest integer (a product that stands for four
// atoms may come out as 3.9999 in single precision), in the digits it needs.
int Whole_Count(float count);

// The element name of a species label: first character upper case and the rest (to the
// fourth) lower case, a one-character label in upper case (FE -> Fe, MN2+ -> Mn2+, O -> O).
std::string Element_Name(const std::string& label);

// The composition line of the charge-flipping and density-analysis inputs for pattern n:
// "composition" and, for each species, two blanks, its element name and its rounded count;
// "#composition C62 H46 N14 (cell content !)" for a phase without atoms.
std::string Composition_Line(int n);

// The symmetry line of one operator text for those inputs: the text with every comma turned
// into two blanks, left in a field of 48 characters (a longer text is written whole).
std::string Operator_Line(const std::string& text);

// The cell line, the space-group comment and the symmetry block of phase 1 that both inputs
// carry, from "cell" to "endsymmetry".
void Write_Cell_And_Symmetry(int unit);

// Opens the job file of `code` for `pattern` through the job-file opener; a failure ends the
// run with the opener's message (false is returned where the stop returns).
bool Open_Job_File_Or_Stop(int code, int pattern);

// The name of an atom in a SHELX file: its label, unless SHELX would take that for a
// difference peak (a first letter Q), then its element and number in the phase ("C10").
std::string Shelx_Atom_Name(const std::string& label, const std::string& species, int number);

// The writers, one pattern at a time.
// The SHELX reflection rows (F and sigma(F), Fou 2 and -2) of the pattern being listed, held until
// every phase is listed: the factor that keeps three significant figures in their F8.2 columns
// depends on all of them.
struct Shelx_Row {
  int h = 0, k = 0, l = 0;
  float F = 0.0f, sF = 0.0f;
};
extern std::vector<Shelx_Row> Shelx_Rows;
// The factor, a power of 10, that brings the smallest non-zero sigma(F) to at least 1 while the
// largest F still fits its column.  Neutron moduli (units of 1e-12 cm, 0.01 to a few) need it;
// X-ray moduli in electrons keep their values (factor 1).
float Shelx_Scale(const std::vector<Shelx_Row>& rows, bool neutron);
// Writes the held rows of pattern p times their factor to the Fourier unit (9), clears them and
// returns the factor.
float Write_Shelx_Rows(int p, int phase = 1);
// The name of a SHELX file of pattern p and a phase: empty for a job of one phase and one
// pattern (job.ins and job.fou), else the job, the phase number when there are several, "_" and
// the pattern number when the job has several patterns, and the extension (job2.ins, job1_2.fou).
std::string Shelx_File_Name(int p, int phase, const char* extension);
// The reflection file of the Fourier programs (Fou other than 0, 2 and 7) of pattern p and a
// phase, in the same scheme: ".msf" for Fou 6, else ".fou"; empty for one phase and one pattern,
// whose single file the job-file opener names.
std::string Fourier_File_Name(int p, int phase);
// The extension of that file: ".msf" for Fou 6, whatever the data, else ".fou".
const char* Fourier_File_Extension(int p);
// Opens a file of one phase and pattern on `unit`, replacing it (for reading back too when
// `read_back`: the merged reflection file is rewritten in place); a failure ends the run with
// the file's name (false is returned where the stop returns).
bool Open_Phase_File_Or_Stop(int unit, const std::string& name, bool read_back = false);

// `factor`: what the F and sigma(F) of the HKLF 3 file were multiplied by, named in the title
// when it is not 1.
void Write_Shelx_Ins(int n, float factor = 1.0f, int phase = 1);
// The template of pattern n for a phase: with several phases each has its own, named as its
// reflection file (job2.inp, job1_2.inp), describing that phase and naming its file.
void Write_Fourier_Template(int n, int phase = 1);
void Write_Superflip_Input(int n);
void Write_Edma_Input(int n);

}  // namespace Outside_Inputs
