// The share of one observation in the normal equations: the rank-1 update of the run's arrays
// with the point's derivatives.
#include "engine/profiles/pattern/Point_Normal_Equations.h"

#include "engine/dimensions/Normal_Equations_Update.h"
#include "engine/dimensions/Run_Dimensions.h"

namespace Peak_Profiles {

void Add_Point_Normal_Equations(float w, float r, int npar) {
  using namespace Run_Dimensions;
  if (npar <= 0) return;
  Add_Rank1_Normal_Equations(&DERIV(1), w, r, npar);
}

}  // namespace Peak_Profiles
