/*
 * Turns a call to the orbital form-factor stage into a message naming that stage and a stop with
 * status 1.
 */
#include "engine/structure_factors/dispatch/Unbuilt_Dispatch.h"

#include "engine/services/Run_IO.h"

#include <string>

namespace Strfac_Dispatch {

namespace {
void Missing(const std::string& stage) {
  Run_IO::Stop_With_Message(" => This build of Helvorin cannot run the stage " + stage, 1);
}
}  // namespace

// The argument stays unnamed because it is neither read nor given an F2.
void Orbital_Form_Factors(Structure_Factors::Strfac_Arguments&) { Missing("Orbital_Form_Factors (flipping ratios)"); }

}  // namespace Strfac_Dispatch
