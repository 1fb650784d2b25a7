/*
 * Holds the species tables by pattern and by atom, and empties them for a new control-file read.
 */
#include "engine/state/Species_Form_Factor_Arrays.h"

namespace Engine_State {

platform::Lazy_Array1<Species_Form_Factor_Arrays> Species_Form_Factors(1, Engine_Limits::Max_Patterns);
platform::Lazy_Array1<Atom_Species_Columns> Atom_Species(1, Engine_Limits::NATS);

void Clear_Species_Form_Factor_Arrays() {
  Species_Form_Factors.for_all([](Species_Form_Factor_Arrays& s) {
    // Saved first, because the fresh record assigned next has 0 here.
    const int count = s.Species_Count;
    s = Species_Form_Factor_Arrays{};
    s.Species_Count = count;
  });
  Atom_Species.fill(Atom_Species_Columns{});
}

}  // namespace Engine_State
