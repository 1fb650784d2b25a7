// Numerical corrections kept beside the profile data readers: the Becker-Coppens extinction
// factor of a reflection with its derivatives by the two extinction parameters, and the
// coefficients of the time-of-flight absorption corrections of a cylindrical sample.
#pragma once

#include "platform/array.h"

#include <array>

namespace Profile_Data_Input {

// What the caller fills for one reflection: K the extinction scale term, L = lambda /
// sin(2 theta), A and B the angular coefficients of the mosaic type.
struct Extinction_Terms {
  float K = 0.0f, L = 0.0f, A = 0.0f, B = 0.0f;
};

// y = (1 + 2x + A x^2 / (1 + B x))^(-1/2) with x = K P c h / L, h the mosaic factor of a
// Gaussian (type 1) or Lorentzian (type 2) mosaic spread of width d; any other type gives
// h = 0 and y = 1.  The derivatives by c and d are written only when asked for.  Outside
// the formula's domain (L <= 0, or d <= 0 for types 1 and 2) y is 1 and the derivatives 0,
// so that a refined d passing through 0 gives no infinite factor.
void Becker_Coppens_Extinction(float P, const Extinction_Terms& Terms, float c, float d, int Mosaic_Type, float& y,
                               float* dy_dc = nullptr, float* dy_dd = nullptr);

// C1..C10 of the absorption corrections of a cylinder in Debye-Scherrer geometry at
// s = sin(theta) of the detector bank: C1, C2 the two-term formula of A. W. Hewat (Acta
// Cryst. A35 (1979) 248); C3..C6 the series below mu R = 3 and C7..C10 the power form from
// mu R = 3 on, of N. N. Lobanov and L. Alte da Veiga (6th European Powder Diffraction
// Conference, 1998).
void Absorption_Coefficients(float s, std::array<float, 10>& Coeff);

// One set per pattern (1..80), filled by the run set-up for time-of-flight patterns.
extern platform::Array1<std::array<float, 10>> Tof_Abs_Coeff;

}  // namespace Profile_Data_Input
