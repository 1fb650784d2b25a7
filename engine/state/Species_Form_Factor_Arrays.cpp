#include "engine/state/Species_Form_Factor_Arrays.h"

namespace Engine_State {

platform::Lazy_Array1<Species_Form_Factor_Arrays> Species_Form_Factors(1, Engine_Limits::Max_Patterns);
std::array<Atom_Species_Columns, Engine_Limits::NATS> Atom_Species{};

void Clear_Species_Form_Factor_Arrays() {
  Species_Form_Factors.for_all([](Species_Form_Factor_Arrays& s) {
    const int count = s.Species_Count;
    s = Species_Form_Factor_Arrays{};
    s.Species_Count = count;
  });
  for (auto& atom : Atom_Species) atom = Atom_Species_Columns{};
}

}  // namespace Engine_State
