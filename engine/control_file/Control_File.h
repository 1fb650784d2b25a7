// The control file of a job: its reader and its writer, section by section.
//
// The file is read strictly in order from unit 1.  A data line is read through FindFMT with a
// descriptor (Read_Data_Line) and its fields then taken from PCR_Line with PCR_Format;
// keyword, name and look-ahead lines are read directly (Read_Direct_Line), counted locally
// and added to FindFMT_Line_Number when the block is done; a line that belongs to the next
// section is put back (Put_Back_Line) and not counted.  Every section reader returns at the
// first non-zero FindFMT_Status; its own errors set the status to 100 with their report
// lines.  Each section has its writing side, which writes the lines the reader reads.
#pragma once

#include "engine/control_file/Integer_Fields.h"
#include "engine/services/Input_Line_Text.h"
#include "magnetic/QZTV_Magnetic_Symmetry.h"
#include "platform/format.h"
#include "symmetry/QZTV_Symmetry.h"

#include <array>
#include <cmath>
#include <ranges>
#include <span>
#include <type_traits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Control_File {

// ---------------------------------------------------------------------------------------
// Reader state shared by every section
// ---------------------------------------------------------------------------------------
inline constexpr int Control_Unit = Run_IO::Control_File_Unit;
inline constexpr int Echo_File_Unit = 111;

extern std::string PCR_Line;        // the current data line (512 characters)
extern std::string PCR_Descriptor;  // field types handed to FindFMT
extern std::string PCR_Format;      // the edit list FindFMT built for PCR_Line
extern bool Echo_PCR;               // the lines read are echoed to the echo file
extern int Echo_Unit;               // 111 while the echo file is open, else 0
extern bool Single_Pattern_Layout;  // no NPATT line: the per-pattern values sit on the job lines
// The reals of the last read as the file wrote them (the writer gives a value the run left
// alone its figures back).
extern platform::Numbers_As_Read Numbers_Read;
extern int Refined_Count_Line;      // the line of "Number of refined parameters" (0 before it)
// The line that gave Irf of a phase (1..16) in a pattern (1..80), for a later refusal of it.
int& Irf_Line(int phase, int pattern);

// Basis functions of the irreducible representations, shared by all phases: component
// 0..2, function 0..11, representation slot 0..8, operator 0..383 (real and imaginary
// parts).  Allocated once for the process.
struct Basis_Functions {
  std::vector<float> Values;
  float& operator()(int component, int function, int slot, int op);
};
extern Basis_Functions BASR, BASI;

// FindFMT on unit 1 with the descriptor; false when FindFMT failed (its report is filled).
bool Read_Data_Line(std::string_view descriptor);
// Reads the fields of PCR_Line with PCR_Format; a failed read is a read error of the line.
template <class... A>
bool Read_Fields(A&&... a);
// Real fields just read from the current line, handed to the codeword decode so that a bad
// codeword found there can be traced to its line.
void Note_Read_Numbers(std::span<const float> values);
// A failed read of the fields of PCR_Line (iostat ios), reported as FindFMT reports one.
void Report_Read_Error(int ios);
// One record of unit 1 read directly, cut or blank-padded to `width` characters (0: as it
// stands) and echoed trimmed when echoing; returns the iostat.
int Read_Direct_Line(std::string& text, int width = 0, bool echo = true);
// Steps unit 1 back over the last record read; the echo file only when that record was
// echoed.
void Put_Back_Line(bool echoed);
// Own error: status 100 and the report made of these lines (replacing what it held).
void Report_Error(const std::vector<std::string>& lines);
// Own error that adds its line below the lines already in the report.
void Append_Error(std::string_view line);
// A count read from the control file that must lie in low..high (an array is sized or looped
// by it); outside, an own error naming the count and its allowed range, and false.  The integer
// fields take their ranges from one table, Integer_Fields.h, through Field_Within.
bool Count_Within(int n, int low, int high, std::string_view what);
// A code read from the control file that must be one the program knows (`known`); else an own
// error naming the code, its value and why it is refused (`why`: the values it may take), and
// false.
bool Code_Known(int n, bool known, std::string_view what, std::string_view why);
// A profile function code (1 to 13) that fits the pattern's abscissa kind Uni: the
// time-of-flight shapes 9, 10 and 13 only on a time-of-flight pattern (Uni 1), which takes
// no constant-wavelength shape but the Thompson-Cox-Hastings 7; an own error naming the code
// (`what`) otherwise, and false.
bool Profile_Fits_Pattern(int npr, int uni, std::string_view what);
// End of file met among lines read directly: reported as FindFMT reports it.
void Report_End_Of_File();

// ---------------------------------------------------------------------------------------
// Phase head
// ---------------------------------------------------------------------------------------

// Reads the head of phase `phase` (name, commands, flag lines, distance and bond-valence
// lines, space group and its symmetry block); nat receives the phase's atom count.
void Read_Phase_Header(int phase, int& nat);
// The operator block (or the symmetry of the symbol) of a phase whose magnetic group is not
// given as a Shubnikov-group block; max_matrices bounds the matrices per operator.
void Read_Magnetic_Symmetry(int phase, const std::string& symbol, int max_matrices);
// The space-group record of a magnetic group.
void Magnetic_Group_To_SpaceGroup(const QZTV_Magnetic_Symmetry::Magnetic_Space_Group_Type& group,
                                  QZTV_Symmetry::SpaceGroup_Type& spg);

// The steps of the head, in file order (each follows the error contract).
void Read_Phase_Name_And_Commands(int phase);
void Read_Phase_Flags(int phase);
void Repair_Phase_Values(int phase, int& nat);
void Read_Space_Group_Lines(int phase);

// Writing: the head of a phase, in the reader's order, to `unit`.
void Write_Phase_Header(int unit, int phase);
void Write_Phase_Name_And_Commands(int unit, int phase);
void Write_Phase_Flags(int unit, int phase);
void Write_Space_Group_Lines(int unit, int phase);
void Write_Magnetic_Symmetry(int unit, int phase);

// ---------------------------------------------------------------------------------------
// Atom labels and soft constraints
// ---------------------------------------------------------------------------------------

// True when the label (without trailing blanks) holds none of the digits 1-9.
bool Label_Has_No_Digit(std::string_view label);
// True when the number that starts at the label's second or third character (a digit 1-9
// there) reads as the integer 1.
bool Label_Number_Is_One(std::string_view label);

// What the atom layouts share: the global number before the first atom of a phase; the
// comment of the atom line in PCR_Line (from its "#", 80 characters) into Atom_Info of atom n;
// the screen warnings on coordinates, Biso and Occ, and on betas; the factor of coordinate
// `slot` (1..3) on writing (the cell edge along the layer axis of a layered phase, else 1).
int Atom_Offset(int phase);
void Take_Atom_Info(int n);
void Warn_Atom_Values(int n, int phase);
void Warn_Betas(int n);
float Output_Factor(int phase, int slot);

// The first line of atom k of a phase (its label, of the width the descriptor gives, then its
// values): a line that FindFMT refuses is told in the user's terms when its first word shows
// why, a label longer than its field or a line of numbers where the atoms ended before Nat.
bool Read_Atom_Line(std::string_view descriptor, int phase, int k);
// Vek of atom n forced to 0 without propagation vectors and checked against the table; the
// vector of a moment marked.  False (a reader error) for a number outside the table.
bool Take_Vek(int n, int phase);
// The type code N_t of atom n as just read: -5 to 5 (0 isotropic, 1 magnetic, 2 and 3 with
// betas, 4 and 5 with form-factor parameters, negative to turn isotropic atoms anisotropic);
// any other value is refused on its line, before anything takes its absolute value.
bool Atom_Type_Known(int n);
// The integer codes of atom n's line, each within its range, refused with the atom's name.
bool Atom_Codes_Within(int n, std::initializer_list<Field_Value> values);
// A value line and its code line of atom n into slots first..first+count-1 (from 1); their
// writing, count values in F10.5 and the marker, then the codes in F10.2, after the indent.
bool Read_Slot_Pair(int n, int first, int count);
// The atom line of the crystal-and-magnetic and modulated layouts (N_t followed by `last`,
// Spc or Nki) and its code line.
void Write_Atom_And_Codes(int unit, int phase, int n, int last);
void Write_Slot_Pair(int unit, int n, int first, int count, std::string_view marker, std::string_view indent = "");
// The SASH lines of atom n (its record, next in file order, becomes its Spc), and their
// writing (the writer counts the records again in file order from SASH_Count 0).
bool Read_SASH_Block(int n);
void Write_SASH_Lines(int unit);

// The codes just read into `slots` (from 1) of atom k of a magnetic phase (from 1): a code
// that refines a slot its structure factor gives no derivative is refused with the atom and
// the value, and false returned; in the searches every code is taken.
bool Refinable_Moment_Codes(int phase, int k, std::span<const int> slots);
// Atoms with a magnetic moment: four lines each.
void Read_Magnetic_Atoms(int phase);
void Write_Magnetic_Atoms(int unit, int phase);
// Crystal-and-magnetic atoms: an atom line with nuclear and magnetic fields and the lines
// its N_t selects (moment, betas, form factor with its orbital model and local frame).
void Read_Crystal_Magnetic_Atoms(int phase);
void Write_Crystal_Magnetic_Atoms(int unit, int phase);
// The lines after a nuclear atom line that its N_t selects (betas; form factors, SASH and
// betas), read and written (the betas of N_t 2 and 3 in the layout given).
bool Read_Nuclear_Extra_Lines(int n);
void Write_Nuclear_Extra_Lines(int unit, int n, std::string_view beta_format);
// The atom lines of a phase in the layout its Jbt selects, with the symmetry-mode blocks of a
// mode phase, the cell-transformation lines and the CONN species of the atom comments; the
// nuclear layout; the CONN clean-up of one comment.
void Read_Atom_Lines(int phase, int nat);
void Write_Atom_Lines(int unit, int phase);
void Read_Nuclear_Atoms(int phase);
void Write_Nuclear_Atoms(int unit, int phase);
void Normalise_Conn_Species(std::string& info);
// Rigid-body phases: free atoms and groups (KIND and DEG held in Mag and Vek).
void Read_Rigid_Body_Atoms(int phase);
void Write_Rigid_Body_Atoms(int unit, int phase);
// The slot values of rigid-body atom n in the unit its DEG declares: the run works in radians,
// a file written for the user (the control file, a solution's phase block) in degrees under
// DEG 1.  The atom itself is left as it is.
std::vector<float> Rigid_Body_Values_As_Declared(int n);
// The symmetry-mode blocks of a mode phase, after its atoms.
void Read_Symmetry_Modes(int phase);
void Write_Symmetry_Modes(int unit, int phase);
// Modulated atoms: the atom line with its wave count, the lines of its N_t and its waves.
void Read_Modulated_Atoms(int phase);
void Write_Modulated_Atoms(int unit, int phase);

// The soft distance, angle and moment constraints of a phase, after its profile block.
void Read_Soft_Constraints(int phase);
void Write_Soft_Constraints(int unit, int phase);

// Clears, at the first phase of a read, what the phase heads fill job-wide and must not be
// inherited from an earlier job of the process (the domain sets, the content table).
void Begin_Phase_Heads();

}  // namespace Control_File

// ---------------------------------------------------------------------------------------
namespace Control_File::detail {
template <class T>
void Note_Numbers(const T& a) {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, float>) {
    Note_Read_Numbers(std::span<const float>(&a, 1));
  } else if constexpr (std::ranges::contiguous_range<U>) {
    if constexpr (std::is_same_v<std::remove_cvref_t<std::ranges::range_value_t<U>>, float>)
      Note_Read_Numbers(std::span<const float>(std::ranges::data(a), std::ranges::size(a)));
  }
}
// Counts the fields of a read in order (a range gives one field per element) and notes the
// first real that is not finite in single precision (a value such as 1e39 reads as infinity).
struct Field_Walk {
  int count = 0, first_bad = 0;
};
template <class T>
void Walk_Fields(const T& a, Field_Walk& w) {
  using U = std::remove_cvref_t<T>;
  auto one = [&](const auto& v) {
    ++w.count;
    using V = std::remove_cvref_t<decltype(v)>;
    if constexpr (std::is_floating_point_v<V>)
      if (w.first_bad == 0 && !std::isfinite(float(v))) w.first_bad = w.count;
  };
  if constexpr (std::ranges::contiguous_range<U> && !std::is_convertible_v<U, std::string_view>) {
    for (const auto& v : a) one(v);
  } else {
    one(a);
  }
}
}  // namespace Control_File::detail

namespace Control_File {
// A real field of the current line that is not finite in single precision, refused with its
// number and text.
void Report_Non_Finite_Field(int field);
}  // namespace Control_File

template <class... A>
bool Control_File::Read_Fields(A&&... a) {
  const int ios = platform::Read(PCR_Line, PCR_Format, a...);
  if (ios == 0) {
    detail::Field_Walk walk;
    (detail::Walk_Fields(a, walk), ...);
    if (walk.first_bad != 0) {
      Report_Non_Finite_Field(walk.first_bad);
      return false;
    }
    (detail::Note_Numbers(a), ...);
    return true;
  }
  Report_Read_Error(ios);
  return false;
}
