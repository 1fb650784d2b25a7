// The pseudo-Voigt terms shared by the .mic file and the .siz/.str direction maps: the TCH
// combination of a Gaussian and a Lorentzian width and the divisor that turns a FWHM into an
// integral breadth.
#pragma once

#include "engine/profiles/pseudo_voigt.h"

#include <cmath>

namespace Final_Results {

inline constexpr float Micro_Pi = 3.14159265f;

// The integral breadth of a pseudo-Voigt of FWHM H and mixing eta is 0.5 H over this divisor:
// eta / pi + (1 - eta) / sqrt(pi / ln 2).
inline float PV_Breadth_Divisor(float eta) { return eta / Micro_Pi + (1.0f - eta) / 2.1289341f; }

// (H, eta) of the TCH combination; false, with (0, 0), for vanishing widths.
inline bool TCH_Or_Zero(float Hg, float Hl, float& H, float& eta) {
  if (std::abs(Hg) + std::abs(Hl) < 1.0e-6f) {
    H = eta = 0.0f;
    return false;
  }
  Peak_Profiles::TCH_Width_Eta(Hg, Hl, H, eta);
  return true;
}

}  // namespace Final_Results
