#include "engine/state/Species_Form_Factor_Arrays.h"

namespace Engine_State {

platform::Array1<Species_Form_Factor_Arrays> Species_Form_Factors(1, Engine_Limits::Max_Patterns);
std::array<Atom_Species_Columns, Engine_Limits::NATS> Atom_Species{};

void Clear_Species_Form_Factor_Arrays() {
  for (int p = 1; p <= Engine_Limits::Max_Patterns; ++p) {
    auto& s = Species_Form_Factors(p);
    const int count = s.Species_Count;
    s = Species_Form_Factor_Arrays{};
    s.Species_Count = count;
  }
  for (auto& atom : Atom_Species) atom = Atom_Species_Columns{};
}

}  // namespace Engine_State
