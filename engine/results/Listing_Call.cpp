// The state of one listing call: its gates and the method label of each pattern.
#include "engine/results/Cycle_Results.h"
#include "engine/state/Engine_State.h"

#include <utility>

namespace Cycle_Results {

bool last_call = false;
bool full_listing = false;
std::array<std::string, Engine_Limits::Max_Patterns> method_labels{};

void Start_Listing_Call(int cycle, int status) {
  using namespace Engine_State;
  for (int p = 1; p <= Engine_Limits::Max_Patterns; ++p) {
    const Pattern_Record& pt = std::as_const(Pattern)(p);
    method_labels[std::size_t(p - 1)] = pt.Pattern_Flag != 0 && pt.Iwg == 1 ? "M.L." : "L.S.";
  }
  last_call = cycle == Job.NCY || status == 123;
  full_listing = last_call || Job.Sho == 0;
}

bool Rpa_Records() { return last_call && Engine_State::Job.Rpa >= 1; }

}  // namespace Cycle_Results
