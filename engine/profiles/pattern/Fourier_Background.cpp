// The Fourier-filtered background: each cycle the background of the pattern gains the
// low-pass part of the residual of the fit.
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/plotfiles/Plot_Files.h"
#include "engine/profiles/pattern/Pattern_Background.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"
#include "engine/state/Engine_State.h"

#include <vector>

namespace Peak_Profiles {

using namespace Run_Dimensions;

void Fourier_Filtered_Background(int n, int work_size) {
  const auto& pt = Engine_State::Pattern(n);
  const int npts = pt.NPTS;
  if (npts <= 0) return;
  std::vector<float> r(std::size_t(std::max(work_size, npts)), 0.0f);
  for (int i = 1; i <= npts; ++i) r[std::size_t(i - 1)] = Y(i, n) - YC(i, n) - BK(i, n);
  // Excluded points contribute nothing; the filter spreads their neighbours into them.
  For_Excluded_Points(n, npts, [&](int lo, int hi) {
    for (int i = lo; i <= hi; ++i) r[std::size_t(i - 1)] = 0.0f;
  });
  // The filter returns half the low-pass sequence.
  Plot_Files::Fourier_Filter_Pattern(r, 2 * npts, pt.Fourier_Window, 0, work_size);
  for (int i = 1; i <= npts; ++i) BK(i, n) += 2.0f * r[std::size_t(i - 1)];
}

}  // namespace Peak_Profiles
