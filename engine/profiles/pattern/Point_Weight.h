// The weight of a point of a powder pattern in the least squares, by the pattern's weighting
// scheme (Iwg): one rule for the point routines that add the point to the normal equations and
// for the profile-matching share that carries each intensity to the next cycle.  Taken with
// other weights than the fit's, the carried intensities are not those of the minimum the
// refined parameters settle at, and a converged profile matching rerun from its own file
// drifts away from it.
#pragma once

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/state/Calculation_Modes.h"
#include "engine/state/Engine_State.h"

#include <cmath>

namespace Peak_Profiles {

// The variance of maximum likelihood (Iwg 1) of point i of pattern n: that of the calculated
// count yc (background included) over the point's count weight, times the pattern's variance
// factor.  The point routines put it in VAR(i, n) before they weight the point.
inline float Likelihood_Variance(int i, int n, float yc) {
  return std::abs(yc / float(Run_Dimensions::IWW(i, n))) * Engine_State::Pattern(n).Cnorm;
}

// How the point routine of a pattern weights its points.  The specialised constant-wavelength
// passes (calculation modes 1 and 5, and 10 and above) take 1/VAR under every scheme: the
// unit weights of Iwg 2 and the variance corrections of Iwg 3 are in VAR from the data set-up.
// The general constant-wavelength routine and those of time of flight and energy take the
// scheme's own form on top of VAR.  The choice of routine is the pattern pass's, by the
// same calculation mode.
enum class Point_Weighting { Variance, Scheme };

inline Point_Weighting Weighting_Of_Pattern(int n) {
  if (Engine_State::Pattern(n).Uni != 0) return Point_Weighting::Scheme;
  const int mode = Engine_State::Calculation_Mode[std::size_t(n - 1)];
  return mode == 1 || mode == 5 || mode >= 10 ? Point_Weighting::Variance : Point_Weighting::Scheme;
}

// The variance whose inverse weights point i of pattern n in the least squares (before the
// pattern's weight W_PAT): yo the observed count, yc the calculated one with background, VAR
// as the pass left it (the variance of maximum likelihood for Iwg 1).  The point routines form
// their weights from it, so the share of the intensities takes the weights of the fit to the
// bit.
//   Iwg 2: VAR + s^2 with s = 0.2 (2 yc + yo) / 3;
//   Iwg 3: VAR + b P + (a P)^2 + c with P = f yo + (1 - f) yc (the WGHT coefficients a .. f);
//   any other scheme: VAR.
inline float Fit_Variance(int i, int n, float yo, float yc, Point_Weighting route) {
  const float var = Run_Dimensions::VAR(i, n);
  if (route == Point_Weighting::Variance) return var;
  switch (Engine_State::Pattern(n).Iwg) {
    case 2: {
      const float sd = (2.0f * yc + yo) * 0.2f / 3.0f;
      return sd * sd + var;
    }
    case 3: {
      const auto& c = Run_Dimensions::WGHT(n).Coeff;  // a, b, c, d, e, f
      const float v = c[5] * yo + (1.0f - c[5]) * yc;
      return c[1] * v + (c[0] * v) * (c[0] * v) + var + c[2];
    }
    default:
      return var;
  }
}

// True when the point routine of pattern n adds a peak of profile code `code` wherever the
// reflection's window of points reaches, beyond Wdt widths from its position: the time-of-flight
// routine takes every reflection of a point's range, so the back-to-back and Ikeda-Carpenter
// peaks put their decay tails (up to Wdt (H + ln 4 / alpha or beta) away) into the counts it
// fits, while the partition of the listing stops at Wdt widths.  The share of a profile-matching
// intensity takes those tails as the fit does.
inline bool Reaches_Decay_Tails(int n, int code) { return Engine_State::Pattern(n).Uni == 1 && code != 7; }

}  // namespace Peak_Profiles
