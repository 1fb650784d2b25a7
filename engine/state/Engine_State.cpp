/*
 * Defines the job's shared records, with tables numbered from 1 up to the Engine_Limits sizes, and
 * passes a phase's lattice to the symmetry module.
 */
#include "engine/state/Engine_State.h"

#include "symmetry/QZTV_Symmetry.h"

#include <string_view>

namespace Engine_State {

using namespace Engine_Limits;

Job_Record Job;
platform::Lazy_Array1<Pattern_Record> Pattern(1, Max_Patterns);
platform::Lazy_Array1<Phase_Record> Phase(1, NPHT);
platform::Lazy_Array2<Phase_Pattern_Record> Phase_Pattern(1, NPHT, 1, Max_Patterns);
platform::Lazy_Array1<Atom_Record> Atom(1, NATS);
Refinement_Controls_Record Refinement_Controls;
platform::Array1<Magnetic_Domain_Set> Magnetic_Domain_Sets(1, NPHT);

void Set_Phase_Lattice(int phase) {
  const auto& ph = Phase(phase);
  const std::string& letter = ph.Phase_Space_Group.Lattice_Letter;
  // The size test runs before letter[0] is read, so an empty Lattice_Letter falls back to the
  // phase's symbol, as do Isy other than 0 and a set Shubnikov_Flag.
  const bool from_group = ph.Isy == 0 && !ph.Shubnikov_Flag && letter.size() == 1 &&
                          std::string_view("PABCIRF").find(letter[0]) != std::string_view::npos;
  QZTV_Symmetry::Set_Lattice_From_Symbol(from_group ? letter : ph.Phase_SpG_Symbol);
}

}  // namespace Engine_State
