// What the atom-line layouts share: the global number of a phase's atoms, the comment of an
// atom line, the value warnings and the output factors of the coordinates.
#include "engine/control_file/Control_File.h"
#include "engine/control_file/Control_File_Text.h"

#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"

#include <cmath>

namespace Control_File {

using Engine_State::Atom;
using Engine_State::Phase;

int Atom_Offset(int phase) {
  int offset = 0;
  for (int j = 1; j < phase; ++j) offset += Phase(j).Nat;
  return offset;
}

void Take_Atom_Info(int n) {
  const auto hash = PCR_Line.find('#');
  Atom(n).Atom_Info = hash == std::string::npos ? std::string()
                                                : std::string(QZTV_Strings::Trim(std::string_view(PCR_Line).substr(hash, 80)));
}

void Warn_Atom_Values(int n, int phase) {
  const auto& value = Atom(n).Slots.Value;
  const std::string label = Padded(Atom(n).Atom_Label, 6);
  if (Phase(phase).Layer_Axis == 0)
    for (int k = 0; k < 3; ++k)
      if (std::abs(value[std::size_t(k)]) > 1.2f)
        Run_IO::Write_Screen_Line(" Warning!!, Fractional coordidate of atom " + label + " exceeds 1.2!");
  if (value[3] < -1.0f)
    Run_IO::Write_Screen_Line(" Warning!!, Isotropic temperature factor of atom " + label + " is strongly negative !");
  if (value[4] < -1.0f) Run_IO::Write_Screen_Line(" Warning!!, Occupation factor of atom " + label + " is negative !");
}

void Warn_Betas(int n) {
  const std::string label = Padded(Atom(n).Atom_Label, 6);
  for (int k = 12; k < 18; ++k)
    if (std::abs(Atom(n).Slots.Value[std::size_t(k)]) > 0.5f)
      Run_IO::Write_Screen_Line(" Warning!!, Some anisotropic Beta of atom " + label + " exceeds 0.5!");
}

float Output_Factor(int phase, int slot) {
  const int axis = Phase(phase).Layer_Axis;
  if (axis >= 1 && axis <= 3 && slot == axis) return Engine_State::Phase_Pattern(phase, 1).Phase_Pattern_Cell[std::size_t(axis - 1)];
  return 1.0f;
}

}  // namespace Control_File
