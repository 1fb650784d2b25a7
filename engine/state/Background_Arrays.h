// Arrays of the run set-up that outlive a job: the additional background profiles of every
// pattern and the wavelengths of a fixed Laue histogram.  The set-up makes them the first time
// a job needs them and grows them when a later job of the process needs more; the profile
// cycle and the Laue intensities read them.
#pragma once

#include "platform/array.h"

namespace Engine_State {

// Bkg_Profiles(i, k, p): profile k of pattern p at point i.
extern platform::Array3<float> Bkg_Profiles;
// Hist_Lambda(j, p): wavelength j of the fixed histogram of pattern p (its flux is BK(j, p)).
extern platform::Array2<float> Hist_Lambda;

}  // namespace Engine_State
