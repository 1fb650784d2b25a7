// The normalised peak shape Omega of one reflection at one point of a powder pattern, for every
// profile-function code, with the derivative factor from which the callers form the
// derivatives by the peak position and the width; the Pearson VII constants, the derivatives
// of the tripled pseudo-Voigt and the two Hermite-like asymmetry terms.
//
// Every caller hands its reflection and point over through the one record Profile_Point_State
// (filled before each evaluation, read after it); the record holds one evaluation at a time,
// and every thread has its own (the pattern pass evaluates its points on several threads).  Single precision throughout.
//
// Profile-function codes: 0 Gaussian, 1 Lorentzian, 2 modified Lorentzian (power 2),
// 3 intermediate Lorentzian (power 1.5), 4 tripled pseudo-Voigt, 5 pseudo-Voigt, 6 Pearson VII,
// 7 Thompson-Cox-Hastings pseudo-Voigt with axial-divergence asymmetry, 8 numerical profile
// ("GLOBAL.SHP"), 9 and 10 time-of-flight back-to-back exponentials convoluted with a
// pseudo-Voigt, 11 split pseudo-Voigt, 12 pseudo-Voigt with axial-divergence asymmetry,
// 13 time-of-flight Ikeda-Carpenter function convoluted with a pseudo-Voigt.  Each code's row
// of the profile codes (engine/state/Profile_Kinds.h) names its shape routine; the table of
// routines here maps the name to the routine.
#pragma once

#include "engine/services/Engine_Limits.h"
#include "engine/state/Profile_Kinds.h"

#include <array>
#include <cmath>
#include <limits>

namespace Peak_Profiles {

// Per phase and pattern values, indexed [phase - 1][pattern - 1].
template <typename T>
using Phase_Pattern_Table = std::array<std::array<T, Engine_Limits::Max_Patterns>, Engine_Limits::NPHT>;

// The time-of-flight shape values handed to the library shapes: the d-spacing of the
// reflection (Ikeda-Carpenter only), alpha, beta, H, eta and the moderator parameter kappa
// (Ikeda-Carpenter only).
enum Tof_Par_Index { Tof_D = 0, Tof_Alpha = 1, Tof_Beta = 2, Tof_H = 3, Tof_Eta = 4, Tof_Kappa = 5 };

struct Profile_Point_State_Type {
  int phase = 1;            // 1..16
  float delta = 0.0f;       // abscissa of the point minus the peak position
  float fwhm = 0.0f;        // H; the left-side width of code 11
  float fwhm_right = 0.0f;  // right-side width of code 11
  float deriv_factor = 0.0f;  // output: -(1/Omega) dOmega/dx, x = (delta/H)^2
  float gaussian = 0.0f;      // output of code 5: Gaussian_Factor(x), for the derivative by eta
  // Input of code 5: from 4 ln2 x at or above this on the Gaussian term is taken as 0 (the
  // point routine sets it where the term can no longer show in the printed counts and puts it
  // back to infinity, no cut, when it is done).
  float gaussian_cut = std::numeric_limits<float>::infinity();
  float trip_low_weight = 0.0f, trip_high_weight = 0.0f, trip_shift = 0.0f;  // X, Y, D
  float s_l = 0.0f, d_l = 0.0f, tth_point = 0.0f, tth_peak = 0.0f;
  bool asym_on = false;
  bool asym_option = false;
  // Outputs of codes 7 and 12: derivatives by the peak position, H, eta, S_L and D_L.
  float dasym_dtth = 0.0f, dasym_dfwhm = 0.0f, dasym_deta = 0.0f, dasym_dsl = 0.0f, dasym_ddl = 0.0f;
  std::array<float, 6> tof_par{};
  // eta of the reflection (code 7: the TCH eta; code 6: the Pearson VII exponent m; code 11:
  // the left-side eta), the right-side eta of code 11, and the profile code of the phase.
  Phase_Pattern_Table<float> eta_current{};
  Phase_Pattern_Table<float> eta_right_current{};
  Phase_Pattern_Table<int> phase_profile_code{};
};
inline thread_local Profile_Point_State_Type Profile_Point_State;

// Constants of the Pearson VII shape per phase and pattern, C = 2^(1/m), E = sqrt(C - 1):
// E; F = ln2 C / (2 E^2); 4 ln2 C / m; 4 m E^2; d(ln N)/dm; 4 E^2; the normalisation
// N = 2 R(m) E / sqrt(pi), R(m) = Gamma(m) / Gamma(m - 1/2).
inline thread_local Phase_Pattern_Table<std::array<float, 7>> Pearson_VII_Constants{};

// R(m) and dR/dm on the grid m = 0.60 + 0.02 j, j = 0..51.
extern const std::array<float, 52> Gamma_Ratio_Table;
extern const std::array<float, 52> Gamma_Ratio_Derivative_Table;

// The numerical profile read by the run set-up: NPTS abscissae (in units of H, ascending),
// NTAB tables each measured at one 2theta (ascending), values[table][point].
struct Numerical_Profile_Table_Type {
  int NPTS = 0;  // at most Engine_Limits::NPR
  int NTAB = 0;  // at most Engine_Limits::INPR
  std::array<float, Engine_Limits::INPR> Angle{};
  std::array<float, Engine_Limits::NPR> Abscissa{};
  std::array<std::array<float, Engine_Limits::NPR>, Engine_Limits::INPR> Shape{};
};
extern Numerical_Profile_Table_Type Numerical_Profile_Table;

// Omega of the current reflection and point for the given code, x = (delta/H)^2, tth the peak
// position (code 8 only).  Sets deriv_factor (0 where a code gives none), and for codes 7 and
// 12 the five asymmetric-profile derivatives.  dOmega/d(delta) = -2 deriv_factor Omega delta / H^2
// and dOmega/dH = (2 x deriv_factor - 1) Omega / H.  A code without a row, or whose row names no
// routine of this table, stops the run.
float Profile_Function_Value(int pattern, int code, float x, float tth);

// Whether the table of shape routines holds `routine` (every row of the profile codes must name
// one it holds).
bool Has_Shape_Routine(Engine_State::Shape_Routine routine);

// One derivative of the tripled pseudo-Voigt (before division by H): selector 1 by eta, 2 by
// X, 3 by Y, 4 by D; another selector leaves `value` as it was.
void PV_Value_And_Derivatives(int pattern, int selector, float& value);

// Stores the Pearson VII constants of the current phase in the pattern from its m
// (eta_current); m below 0.6 stops the run.
void Pearson_VII_Setup(int pattern);

// Fa(z) = 2 z exp(-z^2) and Fb(z) = Fa(z) (4 z^2 - 3); returns exp(-z^2), which the derivative
// by z shares.  exp(-z^2) is exactly 0 in single precision from z^2 >= 104 on (as for the
// Gaussian): the far points of a window skip the library's slow underflow path with the same
// value.  Inline: the point routines form it for every reflection at every point.
inline float Asymmetry_Hermite_Terms(float z, float& Fa, float& Fb) {
  const float a = z * z;
  const float e = a >= 104.0f ? 0.0f : std::exp(-a);
  Fa = 2.0f * z * e;
  Fb = Fa * (4.0f * z * z - 3.0f);
  return e;
}

// dSa/dz of the asymmetry sum Sa = (a1 Fa + a2 Fb)/T + (a3 Fa + a4 Fb)/T2 at z, from e = exp(-z^2)
// and Fa as Asymmetry_Hermite_Terms gave them.  The factor A = 1 - Sa follows the point's
// distance from the peak in units of H, so that it moves with the peak position and the width.
inline float Asymmetry_Sum_Slope(float z, float e, float Fa, float a1, float a2, float a3, float a4, float T, float T2) {
  const float dFa = 2.0f * e * (1.0f - 2.0f * z * z);
  const float dFb = dFa * (4.0f * z * z - 3.0f) + 8.0f * z * Fa;
  return (a1 * dFa + a2 * dFb) / T + (a3 * dFa + a4 * dFb) / T2;
}

}  // namespace Peak_Profiles
