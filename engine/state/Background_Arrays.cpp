/*
 * Defines both arrays without dimensions; the set-up sizes them before they are read.
 */
#include "engine/state/Background_Arrays.h"

namespace Engine_State {

platform::Array3<float> Bkg_Profiles;
platform::Array2<float> Hist_Lambda;

}  // namespace Engine_State
