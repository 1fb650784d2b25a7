// The symmetry report of a phase: its counts, the operators the engine uses (from the
// space-group symbol, from the control file, or a Shubnikov group given as operator lines)
// with their magnetic or displacement matrices or basis functions, and the group listing of
// the symmetry services; again on the .sym file when Sym is 1.  For a phase given by its
// symbol the report also fixes the phase's Laue class, its centrosymmetry code and the
// current lattice.
#include "engine/setup/Setup_Phase_Stages.h"

#include "engine/control_file/Control_File.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "magnetic/QZTV_Symmetry_Magnetic_Listing.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "symmetry/QZTV_Symmetry.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace Setup_Phase {

// Writes the symmetry part of a phase's listing and, on the way, sets state that later stages
// read. Phase_Symmetry_Stage prints the counts and calls Write_Phase_Symmetry, once for .out and
// again for .sym on request. That routine picks a heading by the origin of the operators (Isy),
// and the heading for a symbol or an operator list also sets the hexagonal flag in Lattice_State.
// Operator_Table then reads the flag to decide how signed rotation indexes are decoded, so the
// heading has to come first. These two strings are refilled for each phase and hold the last one
// reported.
std::string Current_Symbol;
std::string Centro_Text;

namespace {

using namespace Engine_State;
namespace SY = QZTV_Symmetry;
using platform::Format;
using platform::Write;
using QZTV_Strings::Padded;
using QZTV_Strings::Trim;

// Printed by both headings as their last line; the rows beneath it come from Operator_Table.
const char* const Table_Head = "  No.  IT   Symmetry symbol    Rotation part     Associated Translation";

// Row of the cubic or hexagonal tables that a signed rotation index names: cubic entries
// 1..48, hexagonal entries 49..72 (entry 48 + j is hexagonal entry j).
int Table_Entry(int s) {
  const int a = std::abs(s);
  if (a <= 24) return s > 0 ? a : a + 24;
  return 48 + (s > 0 ? a - 24 : a - 12);
}

// Entries 1..48 index the cubic texts and 49..72 the hexagonal ones, each from 0, so entry 49 is
// the first hexagonal text. The entry is not checked against the table ends.
const std::string& Moment_Or_Displacement(int entry, bool moment) {
  if (entry > 48)
    return moment ? SY::Hexagonal_Moment_Texts[std::size_t(entry - 49)] : SY::Hexagonal_Displacement_Texts[std::size_t(entry - 49)];
  return moment ? SY::Cubic_Moment_Texts[std::size_t(entry - 1)] : SY::Cubic_Displacement_Texts[std::size_t(entry - 1)];
}

// The text of a matrix index: by the table encoding on hexagonal axes, else from the cubic
// tables (an index that leaves them is read by the encoding too).
const std::string& Matrix_Text(int s, bool hexagonal, bool moment) {
  int entry = Table_Entry(s);
  // The same index means different things by axes. Without hexagonal axes 30 is cubic entry 30;
  // with them it stays as decoded, 48 + 6 = 54, the sixth hexagonal entry. Negative indexes keep
  // the decoding on either axes.
  if (!hexagonal && std::abs(s) > 24 && s > 0) entry = s;  // cubic entries 25..36
  if (entry < 1) entry = 1;
  return Moment_Or_Displacement(entry, moment);
}

// Writes the vectors of one operator and one matrix, three components each, six vectors to a line.
// With 8 vectors the first line is flushed at b = 6 and the last write puts out the other two.
void Basis_Lines(int unit, const char* title, int slot, int op, int nbas, bool imaginary) {
  auto& table = imaginary ? Control_File::BASI : Control_File::BASR;
  std::string line = std::string(" ") + title;
  for (int b = 0; b < nbas; ++b) {
    if (b > 0 && b % 6 == 0) {
      Write(unit, "(A)", line);
      // 26 blanks are as wide as the leading space plus the 25-character title, so continued
      // vectors line up under the first ones.
      line = std::string(26, ' ');
    }
    line += Format("(A,3F8.4,A)", "(", table(0, b, slot, op), table(1, b, slot, op), table(2, b, slot, op), ") ");
  }
  Write(unit, "(A)", line);
}

// Fills the phase's Laue class and centrosymmetry code from its space group, prints the heading
// and prepares the lattice state for the operator rows.
void Symbol_Report(int phase, int unit) {
  auto& ph = Phase(phase);
  const auto& spg = ph.Phase_Space_Group;
  ph.Phase_Laue_Class = SY::Laue_Symbol_To_Number(Padded(spg.Laue_Class, 5));
  // Codes below 1 become 1, the value Operator_List_Report words as non-centrosymmetric.
  ph.Cen = std::max(1, spg.Centro_Code);
  Centro_Text = Padded(std::string(QZTV_Strings::Field(spg.Centro_Text, 25)), 25);
  Write(unit, "(A)", "");
  Write(unit, "(A,A20)", " => Symmetry information on space group: ", Current_Symbol);
  // Number 0 marks a symbol that gave no group. The return keeps the lattice from being set up
  // from it.
  if (spg.Number == 0) {
    Run_IO::Stop_With_Message(
        " Space Group Symbol " + std::string(Trim(Current_Symbol)) + " is illegal: reflections cannot be generated!", 1);
    return;
  }
  // Has to precede the lattice-type line, which reads Lattice_State.
  Set_Phase_Lattice(phase);
  Write(unit, "(A,I4)", " -> The multiplicity of the general position is:", spg.Multiplicity);
  Write(unit, "(A,A)", " -> The space group is ", Centro_Text);
  // The clamp keeps the index inside the eight lattice texts.
  const int type = std::clamp(SY::Lattice_State.Type, 1, 8);
  Write(unit, "(A,A51)", " -> Lattice type", SY::Bravais_Texts[std::size_t(type - 1)]);
  Write(unit, "(A)", " -> Reduced set of symmetry operators:");
  Write(unit, "(A)", "");
  Write(unit, "(A)", Table_Head);
  SY::Lattice_State.Hexagonal = spg.Hexagonal_Axes;
}

// Counterpart of Symbol_Report for operators given in the control file: here the Laue class and
// centrosymmetry code are read from the phase, not set.
void Operator_List_Report(int phase, int unit) {
  const auto& ph = Phase(phase);
  Write(unit, "(A)", "");
  Write(unit, "(A)", " => Symmetry operators read from file");
  Write(unit, "(A)", "");
  Write(unit, "(A,I3,A,I3)", "  => NUMSPG:", ph.Phase_Laue_Class, " NMAGR:", ph.MagMat);
  Write(unit, "(A)", "");
  Centro_Text = Padded(ph.Cen == 1 ? " non-centrosymmetric" : " centrosymmetric", 25);
  Write(unit, "(A,I4)", " -> The multiplicity of the general position is:", ph.Nsym);
  // 20 characters are exactly the length of " non-centrosymmetric" with its leading blank; the
  // padding to 25 makes the cut valid for the shorter text too.
  Write(unit, "(A,A)", " -> The structure is treated as", Centro_Text.substr(0, 20));
  Write(unit, "(A)", "");
  Write(unit, "(A)", Table_Head);
  // With no space-group symbol to ask, hexagonal axes are inferred from Laue classes 8 to 12.
  SY::Lattice_State.Hexagonal = ph.Phase_Laue_Class >= 8 && ph.Phase_Laue_Class <= 12;
}

void Operator_Table(int phase, int unit, bool magnetic, bool basis, bool complex_basis, bool modulated) {
  const auto& ph = Phase(phase);
  const bool hexagonal = SY::Lattice_State.Hexagonal;
  int slot = 0;
  // The basis tables hold the matrices of all phases one after another, so a phase starts after
  // the sum of the earlier counts. Sizes are added because MagMat may be negative: counts 2 and -3
  // put the third phase at slot 5.
  for (int j = 1; j < phase; ++j) slot += std::abs(Phase(j).MagMat);
  for (int w = 1; w <= ph.Nsym; ++w) {
    const auto k = std::size_t(w - 1);
    const int s = ph.Sym_Rot_Index[k];
    int row;
    std::string_view symbol, rotation;
    if (hexagonal) {
      // Row within the hexagonal table: 25 gives 1, 36 gives 12, -25 gives 13 and -36 gives 24. An
      // index outside the scheme leaves the texts empty.
      row = s >= 0 ? s - 24 : -s - 12;
      if (row > 0 && row <= 24) {
        symbol = SY::Hexagonal_Element_Symbols[std::size_t(row - 1)];
        rotation = SY::Hexagonal_Operator_Texts[std::size_t(row - 1)];
      }
    } else {
      // Positive indexes are rows as they stand, negative ones fall in the second half: -5 gives
      // row 29.
      row = s > 0 ? std::abs(s) : std::abs(s) + 24;
      if (row <= 48) {
        symbol = SY::Cubic_Element_Symbols[std::size_t(row - 1)];
        rotation = SY::Cubic_Operator_Texts[std::size_t(row - 1)];
      }
    }
    // Without a text the operator line is left out, but the matrices or basis vectors below are
    // still written.
    if (row > 0 && !rotation.empty()) {
      const auto& t = ph.Sym_Trans[k];
      Write(unit, "(I4,A,I2,A,A14,A,A14,A,3F8.4,A)", w, ": (", row, ") ", symbol, " --> ", rotation, " + {", t[0], t[1],
            t[2], "}");
    }
    // Basis vectors take the place of the matrices, so the continue skips both matrix lists.
    if (basis) {
      for (int r = 0; r < std::abs(ph.MagMat); ++r) {
        Basis_Lines(unit, "  Basis Vectors (Real) : ", slot + r, w - 1, ph.N_Bas, false);
        if (complex_basis) Basis_Lines(unit, "  Basis Vectors (Imag) : ", slot + r, w - 1, ph.N_Bas, true);
      }
      continue;
    }
    // A kind 15 phase is modulated and magnetic at once, so each operator shows its displacement
    // matrices first and its moment matrices after them.
    if (modulated)
      for (int i = 0; i < ph.DepMat; ++i)
        Write(unit, "(A,I2,A,A19,A,F12.4)", "      (", i + 1, "): ",
              Matrix_Text(ph.Dep_Rot_Index[k][std::size_t(i)], hexagonal, false), " DPhas: ", ph.DPhas[k][std::size_t(i)]);
    if (magnetic)
      for (int i = 0; i < ph.MagMat; ++i)
        Write(unit, "(A,I2,A,A19,A,F12.4)", "      (", i + 1, "): ",
              Matrix_Text(ph.Mag_Rot_Index[k][std::size_t(i)], hexagonal, true), " MPhas: ", ph.MPhas[k][std::size_t(i)]);
  }
}

// Lists one real or imaginary flag per basis coefficient, nine to a line. It relies on the
// hexagonal flag for the separator, as the operator table does for its rows.
void Basis_Indicators(int phase, int unit) {
  const auto& ph = Phase(phase);
  Write(unit, "(A)", "");
  Write(unit, "(A)", " => Real(0)-Imaginary(1) indicators of basis functions coefficients");
  const char* const separator = SY::Lattice_State.Hexagonal ? "  " : ",";
  std::string line = "    ";
  for (int b = 1; b <= ph.N_Bas; ++b) {
    if (b > 1 && (b - 1) % 9 == 0) {
      Write(unit, "(A)", line);
      line.clear();
    }
    line += Format("(A,I1,A,I1,A)", "  C", b, ":", ph.Coef_Imag_Flags[std::size_t(b - 1)], separator);
  }
  Write(unit, "(A)", line);
}

void Magnetic_Centre(int phase, int unit) {
  const auto& ph = Phase(phase);
  // The sign is taken at index Nsym, counted from 0, and the clamp keeps that inside the array. -1
  // and 1 choose a sentence; any other value writes nothing, so the call needs no test of the
  // phase kind.
  const int sign = ph.TimeRev_Ops[std::size_t(std::clamp(ph.Nsym, 0, Engine_Limits::N_EQ))];
  const char* text = sign == -1 ? " => The magnetic structure is non-centrosymmetric"
                     : sign == 1 ? " => The magnetic structure is centrosymmetric"
                                 : nullptr;
  if (text == nullptr) return;
  Write(unit, "(A)", "");
  Write(unit, "(A)", text);
  Write(unit, "(A)", "");
}

}  // namespace

// Heading first, then operators, then the magnetic centre. It may be called for each output unit:
// the state it sets depends on the phase, not on the unit.
void Write_Phase_Symmetry(int phase, int unit) {
  const auto& ph = Phase(phase);
  // Set ahead of the branches because Symbol_Report prints it and quotes it when it stops the run.
  Current_Symbol = Padded(ph.Phase_SpG_Symbol, 20);
  const int a = std::abs(ph.Jbt);
  const bool magnetic = a == 1 || a == 5 || a == 10 || a == 15;
  const bool basis = magnetic && ph.Isy == -2;
  // A negative MagMat says the basis functions also have imaginary parts; its size is still the
  // number of matrices.
  const bool complex_basis = basis && ph.MagMat < 0;
  const bool modulated = a == 15;
  if (ph.Isy == 0) {
    Symbol_Report(phase, unit);
  } else if (ph.Isy == 2) {
    Write(unit, "(A)", "");
    Write(unit, "(A)", " => Symmetry operators read from file as a Shubnikov group");
    Write(unit, "(A)", "");
    // Bounded by the declared count and by the lines really held, whichever is smaller.
    for (int k = 0; k < ph.N_Symmetry_Lines && k < int(ph.Symmetry_Lines.size()); ++k)
      Write(unit, "(A,A)", "      ", Trim(ph.Symmetry_Lines[std::size_t(k)]));
    Write(unit, "(A)", "      ");
  } else {
    Operator_List_Report(phase, unit);
  }
  // A Shubnikov group in a kind 10 phase is described by its magnetic group; all other cases go
  // through the operator table.
  if (ph.Isy == 2 && a == 10) {
    QZTV_Symmetry::Write_Magnetic_Group_Info(ph.Phase_Magnetic_Group, unit, true);
  } else {
    Operator_Table(phase, unit, magnetic, basis, complex_basis, modulated);
    if (basis) Basis_Indicators(phase, unit);
  }
  Magnetic_Centre(phase, unit);
}

void Phase_Symmetry_Stage(int phase) {
  const auto& ph = Phase(phase);
  Write(Out, "(A)", "");
  Write(Out, "(A,I2)", " =>-------> Data for PHASE:", phase);
  const int a = std::abs(ph.Jbt);
  Write(Out, "(A,I4)", " => Number of atoms: ", ph.Nat);
  // Kinds 1 and 5 count moment constraints where the others count angle constraints.
  if (a == 1 || a == 5) {
    Write(Out, "(A,I4)", " => Number   of   distance    constraints: ", ph.Dis);
    Write(Out, "(A,I4)", " => Number of magnetic moment constraints: ", ph.Mom);
  } else {
    Write(Out, "(A,I4)", " => Number of distance  constraints: ", ph.Dis);
    Write(Out, "(A,I4)", " => Number of angle     constraints: ", ph.Ang);
  }
  Write_Phase_Symmetry(phase, Out);
  if (a == 1) {
    const std::string rule = "  --------------------------------------------------------------";
    Write(Out, "(A)", "");
    Write(Out, "(A)", rule);
    Write(Out, "(A)", "  GENERATED SPACE GROUP WITH OPERATORS GIVEN IN A MAGNETIC PHASE");
    Write(Out, "(A)", rule);
    Write(Out, "(A)", "");
    QZTV_Symmetry::Write_SpaceGroup_Info(ph.Phase_Space_Group, Out, true);
  } else if (ph.Shubnikov_Flag) {
    QZTV_Symmetry::Write_Magnetic_Group_Info(ph.Phase_Magnetic_Group, Out, true);
  } else {
    QZTV_Symmetry::Write_SpaceGroup_Info(ph.Phase_Space_Group, Out);
  }
  // Everything from here on goes to .sym, so the stage ends early when that file is not wanted.
  if (Job.Sym != 1) return;
  const std::string rule = "            --------------------------------";
  Write(Sym, "(A)", "");
  Write(Sym, "(A)", rule);
  Write(Sym, "(A,I2)", "            SYMMETRY INFORMATION ON PHASE:", phase);
  Write(Sym, "(A)", rule);
  Write(Sym, "(A)", "");
  // Repeats the report for the same phase, so the Laue class, lattice and global strings end up as
  // the .out pass left them.
  Write_Phase_Symmetry(phase, Sym);
  QZTV_Symmetry::Write_SpaceGroup_Info(ph.Phase_Space_Group, Sym, true);
  const std::string rule2 = "       -------------------------------------------------";
  Write(Sym, "(A)", "");
  Write(Sym, "(A)", rule2);
  // A heading with nothing under it yet: the site blocks are written atom by atom in the atoms
  // stage.
  Write(Sym, "(A,I2)", "       INFORMATION ON SITE SYMMETRY OF ATOMS IN PHASE:", phase);
  Write(Sym, "(A)", rule2);
  Write(Sym, "(A)", "");
}

}  // namespace Setup_Phase
