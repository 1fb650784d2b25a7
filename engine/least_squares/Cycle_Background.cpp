// The background of every refined pattern recomputed from its current coefficients at the
// start of a cycle.
#include "engine/least_squares/Normal_Equations.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/least_squares/Reliability_Factors.h"
#include "engine/profiles/pattern/Profile_Passes.h"
#include "engine/state/Engine_State.h"

namespace Least_Squares {

using Engine_State::Pattern;

std::array<bool, Engine_Limits::Max_Patterns + 1> Recompute_Background{};

void Set_Recompute_Background() {
  Recompute_Background.fill(false);
  for (int n = 1; n <= Run_Dimensions::NPATT && n <= Engine_Limits::Max_Patterns; ++n)
    Recompute_Background[std::size_t(n)] = Pattern(n).Pattern_Flag != 0 && Peak_Profiles::Background_Refined_In_Passes(n);
}

void Recompute_Pattern_Background(int n) {
  auto& st = Reliability_Factors::Pattern_Statistics[std::size_t(n)];
  st.N_Points = 0;
  st.N_Bragg_Points = 0;
}

void Recompute_Backgrounds() {
  for (int n = 1; n <= Run_Dimensions::NPATT; ++n) {
    const auto& pt = Pattern(n);
    if (pt.Pattern_Flag == 0 || pt.Integrated_Pattern) continue;
    Recompute_Pattern_Background(n);
  }
}

}  // namespace Least_Squares
