#include "engine/state/Engine_State.h"

namespace Engine_State {

using namespace Engine_Limits;

Job_Record Job;
platform::Lazy_Array1<Pattern_Record> Pattern(1, Max_Patterns);
platform::Lazy_Array1<Phase_Record> Phase(1, NPHT);
platform::Lazy_Array2<Phase_Pattern_Record> Phase_Pattern(1, NPHT, 1, Max_Patterns);
platform::Lazy_Array1<Atom_Record> Atom(1, NATS);
Refinement_Controls_Record Refinement_Controls;
platform::Array1<Magnetic_Domain_Set> Magnetic_Domain_Sets(1, NPHT);

}  // namespace Engine_State
