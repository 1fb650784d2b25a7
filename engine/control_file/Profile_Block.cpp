// The profile block of one phase: every pattern block in file order, then the propagation
// vectors and chiral fractions.
#include "engine/control_file/Profile_Block.h"

#include "engine/control_file/Control_File.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

namespace Control_File {

using QZTV_Strings::FindFMT_Status;

namespace {

bool Contributes(int phase, int pattern) { return Engine_State::Phase_Pattern(phase, pattern).Phase_Contrib != 0; }

// The first line of the profile block holds numbers only: one that opens with a label and a
// scattering type is an atom line more than the phase's Nat, and the user is told so rather
// than only that a character is not a number.
void Explain_Extra_Atom_Line(int phase) {
  auto is_letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  const std::string_view line = PCR_Line;
  const std::size_t first = line.find_first_not_of(' ');
  if (first == std::string_view::npos || !is_letter(line[first])) return;
  const std::size_t second = line.find_first_not_of(' ', line.find(' ', first));
  if (second == std::string_view::npos || !is_letter(line[second])) return;
  // In place of the character message: the report keeps the line, its marker and its number.
  QZTV_Strings::FindFMT_Report.lines[0] =
      platform::Format("(A,I0,A,I0,A)", " Phase ", phase, " declares Nat = ", Engine_State::Phase(phase).Nat,
                       ", and this line holds one more atom: raise Nat or remove the line");
}

}  // namespace

void Read_Phase_Profile_Block(int phase) {
  using Step = void (*)(int, int);
  static constexpr Step steps[] = {Read_Scale_Lines,       Read_Width_Lines,  Read_Cell_Lines,
                                   Read_Orientation_Lines, Read_Anisotropic_Shift_Lines, Read_Size_Lines,
                                   Read_Strain_Lines,      Read_TLS_Lines,    Close_Pattern_Block,
                                   Read_Special_Reflections};
  bool first_line = true;
  for (int pattern = 1; pattern <= Run_Dimensions::NPATT; ++pattern) {
    if (!Contributes(phase, pattern)) continue;
    for (Step step : steps) {
      step(phase, pattern);
      if (FindFMT_Status > 0 && first_line) Explain_Extra_Atom_Line(phase);
      if (FindFMT_Status != 0) return;
      first_line = false;
    }
  }
  Read_Propagation_Vectors(phase);
}

void Write_Phase_Profile_Block(int unit, int phase) {
  using Step = void (*)(int, int, int);
  static constexpr Step steps[] = {Write_Scale_And_Width_Lines, Write_Cell_Lines,  Write_Orientation_Lines,
                                   Write_Anisotropic_Shift_Lines, Write_Size_Lines, Write_Strain_Lines,
                                   Write_TLS_Lines,             Write_Special_Reflections};
  for (int pattern = 1; pattern <= Run_Dimensions::NPATT; ++pattern) {
    if (!Contributes(phase, pattern)) continue;
    for (Step step : steps) step(unit, phase, pattern);
  }
  Write_Propagation_Vectors(unit, phase);
}

}  // namespace Control_File
