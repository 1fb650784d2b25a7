// The calculated profile of time-of-flight and energy-dispersive powder patterns, and the
// per-phase contribution files written at the end of a run.
//
// Time of flight (IXUNIT 1): the terms of each reflection once per cycle (d, peak position by
// profile code, the edge coefficients alpha and beta, the Gaussian variance sigma^2 in HALFG
// and the Lorentzian width gamma in HALFL, the Thompson-Cox-Hastings H and eta, F^2 by job
// code, the correction and the derivative coefficients in the overlap ring), then the point
// intensity from the time-of-flight shapes (codes 7, 9, 10 and 13).  Energy (IXUNIT 2): the
// same with E = dtt1/d, the Gaussian width (not its square) in HALFG, and the shapes of the
// constant-wavelength dispatcher.
//
// Position-type derivative coefficients carry a sign: -1 for codes 9, 10 and 13, whose shapes
// return their slope by the offset x - T, +1 for code 7 and for energy patterns, whose shapes
// return it by the peak position T.  Single precision throughout.
#pragma once

#include "engine/state/Slot_Ref.h"
#include "numerics/profiles/QZTV_TOF_Profiles.h"

#include <array>
#include <span>
#include <optional>

namespace Peak_Profiles {

// Whether the time-of-flight shapes include their Lorentzian part: the point routine sets
// QZTV_TOF_Profiles::Lorentzian_Part_On (one per thread) for each reflection from
// Tof_Lorentzian_Part.

// Whether reflection k of phase p in time-of-flight pattern n carries a Lorentzian part: its
// Lorentzian width is above 0.001, or at or above 0 with a Lorentzian width term (Gam-2, Gam-1,
// Gam-0) of the phase refined.  A refined width held at 0 keeps its one-sided derivative: with
// the part switched off its derivative is 0 and the matrix singular.
bool Tof_Lorentzian_Part(int k, int n, int p);

// Everything of reflection r of time-of-flight pattern n that does not depend on the point.
// A negative Gaussian variance or Lorentzian width is repaired to 1.0e-10, listed on unit 7,
// and the matching flag set to -1 (flags are otherwise left alone).
void Calc_Reflection_Terms_Tof(int r, int n, int& hg_repair, int& hl_repair);

// The calculated intensity of point i of time-of-flight pattern n at time of flight x, with
// its derivatives, background and share of the normal equations (as Calc_Yi_Point).
void Calc_Yi_Point_Tof(int i, int n, float x);

// The peak of reflection k at point i without scale and structure factor:
// REFS(k, 3) x Omega x CORR(k) for codes 9, 10 and 13, 0 for any other code.
float Profile_Value_Tof(int i, int k, int n, float& value);

// Derivatives of the Thompson-Cox-Hastings width and mixing at the Gaussian variance sigma2,
// the Lorentzian width gamma and the total width H: a = dH/dHg, b = dH/dgamma,
// c = deta/dsigma2, e = deta/dgamma, g = deta/dH at fixed gamma.
void TCH_Derivative_Factors(float sigma2, float gamma, float H, float& a, float& b, float& c, float& e, float& g);

// The terms of reflection r of energy-dispersive pattern n, flags as for time of flight.
void Calc_Reflection_Terms_Energy(int r, int n, int& hg_repair, int& hl_repair);

// The calculated intensity of point i of energy-dispersive pattern n at energy x.
void Calc_Yi_Point_Energy(int i, int n, float x);

// The scattering vector v = hkl (+ the propagation vector kv when not 0) of reflection r of
// phase p, the reciprocal metric M of the phase in pattern n and t = 1/d^2.
struct Scattering_Vector {
  std::array<float, 3> v{};
  std::array<std::array<float, 3>, 3> M{};  // A, B, C on the diagonal, F (0,1), E (0,2), D (1,2)
  float t = 0.0f;
  int kv = 0;
};
Scattering_Vector Reflection_Vector(int r, int n, int p);
// The coefficients of Cell_A..Cell_F and of the refined components of the reflection's
// propagation vector kv (0: none), from Q = coefficient of d(1/d^2).
void Add_Cell_Derivatives(int n, int p, int kv, const std::array<float, 3>& v, float Q);
// A refined slot that moves the stored position of a reflection alone (d held), by dx per unit.
struct Position_Move {
  Engine_State::Slot_Ref slot;
  float dx = 0.0f;
};
// The Lorentz factor of reflection r (phase p, scattering vector sv, d and position of the pass
// in REFS) brought to the pass, and with derivatives its change with the cell and with each of
// `moves` (through a correction curve) kept as intensity parts of the reflection's ring slot
// (I: F^2 times the correction), which the point routine adds by the reflection's intensity
// factor beside the position's share of the cell.
void Follow_Lorentz_Factor(int r, int n, int p, const Scattering_Vector& sv, float I, bool derivatives,
                           std::span<const Position_Move> moves = {});

// The crossover of a two-regime moderator (Npr 10) at d for phase p in pattern n: its place Xc
// and width Wc, z = Wc (Xc - 1/d), the epithermal share nf = erfc(z)/2, and the inverse decay
// constants of each side (alpha = 1/(a_th (1 - nf) + a_epi nf), beta likewise).
struct Two_Regime_Decay {
  float Xc = 0.0f, Wc = 0.0f, z = 0.0f, nf = 0.0f, a_epi = 0.0f, a_th = 0.0f, b_epi = 0.0f, b_th = 0.0f;
};
Two_Regime_Decay Two_Regime_Terms(int n, int p, float d);

// Omega of reflection k at abscissa x of pattern n as the point routines evaluate it
// (Lorentzian_Part_On and Profile_Point_State set for the reflection): time of flight for
// every code with a time-of-flight shape (0 for others); energy empty beyond the window.
float Tof_Peak_Omega(int k, int n, float x);
std::optional<float> Energy_Peak_Omega(int k, int n, float x);

// Writes the intensity that phase `phase` alone gives every point of pattern n (with Ipr
// above 2 on top of the background) to its .sub file; bit 0 of part_flag takes the magnetic
// part of each reflection in place of its structure factor.  VAR(., n) holds the
// contributions afterwards.
void Write_Phase_Contributions(int n, int phase, int part_flag);

}  // namespace Peak_Profiles
