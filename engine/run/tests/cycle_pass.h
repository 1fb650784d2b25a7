// The pattern pass of one least-squares cycle as the cycles run it, for tests that put a stage
// of their own in place of the cycles and need the calculated values (and the normal equations)
// of the job at its current values.
#pragma once

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/least_squares/Normal_Equations.h"
#include "engine/least_squares/Refinement_Cycles.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"
#include "engine/state/Engine_State.h"
#include "engine/structure_factors/Magnetic_Structure_Factors.h"

namespace cycle_pass {

inline void Clear_Normal_Equations(int npar) {
  using namespace Run_Dimensions;
  for (int i = 1; i <= npar; ++i) {
    VX(i) = 0.0f;
    for (int j = 1; j <= npar; ++j) RJAC(i, j) = 0.0f;
  }
}

// The pass of cycle n: the peak windows found again where the job asks it (Ias 1, or the first
// cycle), the refined backgrounds, every powder pattern and every pattern of integrated
// intensities, their shares added to cleared normal equations.
inline void Cycle_Pass(int n, int npar) {
  using Engine_State::Job;
  using Engine_State::Pattern;
  Job.Current_Cycle = n;
  Job.Atom_Tables_Ready.fill(0);
  Structure_Factors::Moments_Ready.fill(0);
  Clear_Normal_Equations(npar);
  if (Job.Cry == 0) {
    for (int p = 1; p <= Run_Dimensions::NPATT; ++p)
      if (Pattern(p).Pattern_Flag != 0 && !Pattern(p).Integrated_Pattern && (Job.Ias == 1 || n == 1))
        Peak_Profiles::Order_Contributing_Reflections(p, Pattern(p).NPTS);
    Least_Squares::Recompute_Backgrounds();
    Least_Squares::Powder_Pattern_Pass();
  }
  if (Job.Integrated_Phase_Present != 0) Least_Squares::Integrated_Pattern_Pass(npar);
}

}  // namespace cycle_pass
