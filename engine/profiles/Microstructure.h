// Microstructure terms of one reflection of one phase in one pattern: the microstrain
// contribution to the Gaussian width (STRAIN), the crystallite-size contribution to the
// Lorentzian width (Size_Broadening) and the hkl-dependent shift of the peak position
// (Hkl_Peak_Shift), each with its derivatives by the phase's parameters of the model.
//
// The three share one calling form: pattern, reflection, (wavelength number), h, k, l as
// reals, phase, (position factor), the result, SQ = 1/d^2, the phase's reciprocal metric
// tensor and an optional derivative vector of 21 reals, cleared on entry.  The model comes
// from the phase (Str with Strain-Model, Str with Size-Model, ModS), the pattern constant
// from the abscissa kind of the pattern (Uni: 0 scattering angle, 1 time of flight,
// 2 energy).  Single precision throughout.
#pragma once

#include <array>
#include <cmath>

namespace Peak_Profiles {

using Metric3 = std::array<std::array<float, 3>, 3>;
using Micro_Derivatives = std::array<float, 21>;

// A reflection number above MaxREFLX stops the run.
void STRAIN(int pattern, int reflection, float h, float k, float l, int phase, float& result, float SQ,
            const Metric3& metric, Micro_Derivatives* deriv = nullptr);

// The root of a strain form S as a reflection keeps it (HSS): sqrt(|S|) with the sign of S.
// The Lorentzian part of the strain widens a peak by the magnitude, whatever the sign; the
// derivatives need the sign, since d sqrt(|S|) = sign(S) dS / (2 sqrt(|S|)), and the Gaussian
// part takes S itself, so S = root |root|. Coefficients of mixed sign make the form negative
// along some directions.
inline float Signed_Strain_Root(float S) { return std::copysign(std::sqrt(std::abs(S)), S); }

void Size_Broadening(int pattern, int reflection, int wavelength, float h, float k, float l, int phase, float& result,
                     float SQ, const Metric3& metric, Micro_Derivatives* deriv = nullptr);

// X: tan(theta) on constant-wavelength patterns, d on time-of-flight patterns, 1/d on
// energy-dispersive ones.
void Hkl_Peak_Shift(int pattern, int reflection, int wavelength, float h, float k, float l, int phase, float X,
                    float& result, float SQ, const Metric3& metric, Micro_Derivatives* deriv = nullptr);

}  // namespace Peak_Profiles
