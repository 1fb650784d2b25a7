// An X-ray wavelength longer than any tube gives: most often an energy in keV written in its
// place (8.0478 for copper), which leaves the reflections at angles the scan never reaches or
// piles them at its top, and the run then stops on what that upsets.  The set-up warns of it and
// the refusals it causes name it.
#pragma once

#include "engine/state/Engine_State.h"
#include "platform/format.h"

#include <string>
#include <vector>

namespace Engine_State {

inline constexpr float Longest_Tube_Wavelength = 3.0f;  // angstroms: Ti K-alpha is 2.75

// The lines that name the wavelength of powder pattern n when it is implausible; none otherwise.
inline std::vector<std::string> Implausible_Xray_Wavelength_Lines(int n) {
  const auto& pt = Pattern(n);
  if (pt.Uni != 0 || pt.Xray_Flag != 1 || !(pt.Lambda1 > Longest_Tube_Wavelength)) return {};
  constexpr float Kev_Angstrom = 12.39842f;
  return {platform::Format("(A,I0,A,F0.5,A,F3.1,A)", " => Pattern ", n, ": the X-ray wavelength Lambda1 = ", pt.Lambda1,
                           " A is longer than any X-ray tube gives (", Longest_Tube_Wavelength, " A)"),
          platform::Format("(A,F0.5,A,F7.5,A)", " => Is it an energy in keV? ", pt.Lambda1, " keV is a wavelength of ",
                           Kev_Angstrom / pt.Lambda1, " A")};
}

}  // namespace Engine_State
