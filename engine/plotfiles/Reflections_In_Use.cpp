// What the plot files count of a pattern's reflections: those of the phases that are not left
// out of the job, and their propagation vectors.
#include "engine/plotfiles/Plot_Files.h"
#include "engine/state/Engine_State.h"

#include <algorithm>

namespace Plot_Files {

using Engine_State::Phase;

int Reflections_In_Use(int p, int nph) {
  int n = 0;
  for (int q = 1; q <= std::min(nph, Engine_Limits::NPHT); ++q)
    if (!Phase(q).Phase_Excluded) n += Engine_State::Phase_Pattern(q, p).NREF;
  return n;
}

int Kvectors_In_Use(int nph) {
  int n = 0;
  for (int q = 1; q <= std::min(nph, Engine_Limits::NPHT); ++q)
    if (!Phase(q).Phase_Excluded) n += Phase(q).Nvk;
  return n;
}

}  // namespace Plot_Files
