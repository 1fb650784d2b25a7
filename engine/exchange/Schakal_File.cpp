// The SCHAKAL input of a phase: form 1 lists the operators and the centring translations,
// form 2 gives the space-group symbol and a block of drawing parameters.
#include "engine/exchange/Viewer_Files.h"
#include "engine/exchange/Viewer_Internal.h"

#include "engine/control_file/Control_File.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <cctype>

namespace Viewer_Files {

using Engine_State::Atom;
using Engine_State::Phase;
using QZTV_Strings::Padded;
using namespace detail;

namespace {

// Centring translations by lattice type (A, B, C, I) and the two of the rhombohedral lattice.
constexpr std::array<std::string_view, 4> Centring_Texts{"X, 1/2+Y, 1/2+Z    ", "1/2+X, Y, 1/2+Z    ",
                                                          "1/2+X, 1/2+Y, Z    ", "1/2+X, 1/2+Y, 1/2+Z"};
constexpr std::array<std::string_view, 2> Rhombohedral_Texts{"1/3+X, 2/3+Y, 2/3+Z", "2/3+X, 1/3+Y, 1/3+Z"};

// The cast keeps a character with a negative char value within the range that std::isdigit
// accepts.
bool Digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The lattice letter of a symbol: its first character that is neither blank nor "-".
std::string Lattice_Letter(std::string_view symbol) {
  for (char c : symbol)
    if (c != ' ' && c != '-') return std::string(1, c);
  // A blank symbol gives a blank, so the caller can always append one character to its title.
  return " ";
}

// The atoms of all phases share one job-wide list: `offset` is the number that come before this
// phase, so its own are offset + 1 to offset + Nat. The cell is the one the phase has in pattern
// 1.
void Form_1(int unit, int phase, int offset) {
  const auto& ph = Phase(phase);
  const std::string symbol = Padded(ph.Phase_SpG_Symbol, 20);
  platform::Write(unit, "(A,A70)", "TITL ", Padded(ph.Phase_Name, 164));
  platform::Write(unit, "(A,A)", "Remark: ", symbol);
  platform::Write(unit, "(A,6F10.4)", "CELL ", Engine_State::Phase_Pattern(phase, 1).Phase_Pattern_Cell);
  // A phase without atoms gets one empty line in place of its ATOM lines.
  if (ph.Nat <= 0) Line(unit, "");
  for (int i = 1; i <= ph.Nat; ++i) {
    const auto& a = Atom(offset + i);
    platform::Write(unit, "(A,1X,A,1X,3F10.5)", "ATOM", Padded(a.Atom_Label, 6),
                    std::span<const float>(a.Slots.Value.data(), 3));
  }
  const auto& ops = ph.Phase_Space_Group.Operators;
  // The second bound stops the loop at the end of the operator list when Nsym is larger.
  for (int j = 0; j < ph.Nsym && j < int(ops.size()); ++j) {
    const auto& op = ops[std::size_t(j)];
    const auto& R = op.Rotation;
    const auto& t = op.Translation;
    // The format group repeats for each row of the operator: its translation first, then its three
    // rotation integers.
    platform::Write(unit, "(A,3(F12.6,3I4))", "SYMM ", t[0], R[0], t[1], R[1], t[2], R[2]);
  }
  if (ph.Cen == 2) Line(unit, "DUPL  1-X,1-Y,1-Z");
  // This call fills the shared Lattice_State for this phase, so it has to come before Count and
  // Type are read below; otherwise they would describe whichever lattice was set last.
  Engine_State::Set_Phase_Lattice(phase);
  const auto& L = QZTV_Symmetry::Lattice_State;
  if (L.Count > 1) {
    // Types 2 to 5 (A, B, C, I) map to entries 0 to 3 of the table: type 5 takes entry 3, "1/2+X,
    // 1/2+Y, 1/2+Z". A lattice with Count 1 adds no line.
    if (L.Type >= 2 && L.Type <= 5) {
      Line(unit, "DUPL " + std::string(Centring_Texts[std::size_t(L.Type - 2)]));
    } else if (L.Type == 6) {
      for (std::string_view t : Rhombohedral_Texts) Line(unit, "DUPL " + std::string(t));
    } else if (L.Type == 7) {
      // The F lattice has no entry of its own: its three translations are those of A, B and C,
      // entries 0 to 2.
      for (int e = 0; e < 3; ++e) Line(unit, "DUPL " + std::string(Centring_Texts[std::size_t(e)]));
    }
  }
  for (std::string_view t : {"BOX    0.05  0.05  0.05", "ADD", "END"}) Line(unit, t);
}

void Form_2(int unit, int phase, int offset) {
  const auto& ph = Phase(phase);
  const std::string symbol = Padded(ph.Phase_SpG_Symbol, 20);
  // The title ends in the phase's own lattice letter.
  platform::Write(unit, "(A,A70,3X,A)", "TITL ", Padded(ph.Phase_Name, 164), Lattice_Letter(symbol));
  platform::Write(unit, "(A,6F10.4)", "CELL ", Engine_State::Phase_Pattern(phase, 1).Phase_Pattern_Cell);
  platform::Write(unit, "(A,A)", "SPGR ", symbol);
  for (std::string_view t : {"FORM 4", "VIEW 1 0 0", "XYZR  -0.2 1.2 -0.2 1.2 -0.20 1.20", "OCTA 90 10 2.1 0.1",
                             "TETR 109 10 1.7 0.36", "SHAD -1 ", "BZRR 3.25 !Put here the correct information",
                             "PARA 1 1 1 1 1 1 1 3.3", "END"})
    Line(unit, t);
  for (int i = 1; i <= ph.Nat; ++i) {
    const auto& a = Atom(offset + i);
    // Padding to six characters lets the tests and substrings below index short labels.
    std::string L = Padded(a.Atom_Label, 6);
    std::string element, number;
    // A digit in second place means a one-letter element: "O12" gives "O" and "12". Otherwise the
    // first two characters are the element, so "Fe1" gives "Fe" and "1".
    if (Digit(L[1])) {
      element = L.substr(0, 1);
      number = L.substr(1, 3);
    } else {
      element = L.substr(0, 2);
      // Without a digit in third place the number becomes " 1": "Fe" is written as atom 1 of "Fe".
      if (!Digit(L[2])) {
        L[2] = ' ';
        L[3] = '1';
      }
      number = L.substr(2, 2);
    }
    platform::Write(unit, "(A,1X,A,3F10.5)", element, number, std::span<const float>(a.Slots.Value.data(), 3));
  }
}

}  // namespace

namespace detail {

int Open_Phase_File_Or_Stop(int code, int phase) {
  // The flag is cleared first so that an error left by an earlier open cannot end the run here.
  Run_IO::IO_Error_Flag = false;
  Run_IO::Open_Job_File(code, 1, phase);
  if (Run_IO::IO_Error_Flag) {
    Run_IO::Stop_With_Message(Run_IO::IO_Error_Message, 1);
    // Reached only where the stop returns; the caller tests for a negative unit and writes
    // nothing.
    return -1;
  }
  return Run_IO::Job_File_Unit;
}

}  // namespace detail

void Write_Schakal_File(int phase) {
  const int unit = Open_Phase_File_Or_Stop(15, phase);
  if (unit < 0) return;
  const int offset = Control_File::Atom_Offset(phase);
  // Any other Jvi leaves the opened file without content.
  if (Phase(phase).Jvi == 1) Form_1(unit, phase, offset);
  else if (Phase(phase).Jvi == 2) Form_2(unit, phase, offset);
  platform::Close_Unit(unit);
}

}  // namespace Viewer_Files
