// The two specialised profile passes of constant-wavelength (2theta) patterns that the run
// set-up selects by the pattern's calculation mode:
//   - the pseudo-Voigt pass (mode 10 and above): every phase a Thompson-Cox-Hastings
//     pseudo-Voigt with axial-divergence asymmetry, the shape evaluated directly and the
//     point derivatives formed by Yi_Derivatives_TCH;
//   - the fast pass (modes 1 and 5): plain crystal structures and profile-matching phases of
//     profiles 5, 7 and 12 without size, strain or shift models, most of the derivative chain
//     inline.
// Each pass has a per-reflection routine (called for every reflection that enters the point
// window, before the first point that needs it) and a per-point routine (the first and last
// contributing reflection in Current_First_Reflection / Current_Last_Reflection).  Both write
// the listing lines of a repaired width on unit 7 and signal the repair through the flags.
#pragma once

#include "engine/reflections/Reflection_Input.h"
#include "engine/services/Engine_Limits.h"
#include "engine/state/Engine_State.h"

#include <array>
#include <cstdint>

namespace Peak_Profiles {

class Kind_Sorted_Derivatives;  // Parameter_Kinds.h
enum class Kind : std::uint8_t;

void Calc_Reflection_Terms_PV(int r, int n, int& hg_flag, int& hl_flag);
void Calc_Yi_Point_PV(int i, int n, float x);
// Room for the peak positions the pseudo-Voigt pass keeps per overlap slot, up to `slots` (from
// the thread that orders the pass, before the reflections' terms run).
void Hold_PV_Positions(int slots);

void Calc_Reflection_Terms_Fast(int r, int n, int& hg_flag, int& hl_flag);
// Room for what the fast pass keeps of a reflection per overlap slot, up to `slots` (from the
// thread that orders the pass, before the reflections' terms run).
void Hold_Fast_Tail_Cuts(int slots);
void Calc_Yi_Point_Fast(int i, int n, float x);

// True when the profile passes refine the background coefficients of pattern n: polynomial
// (Nba 0), the signed kinds -1, -3, -4, -5, or refined background points.
bool Background_Refined_In_Passes(int n);

// Per pattern, the interval of the point background the last point lay in, and that point.
struct Background_Cursor {
  std::array<int, Engine_Limits::Max_Patterns> interval{}, last_point{};
};

// The background derivatives of point i of the passes when the passes refine the background
// (cursor: the pass's own), then those of the additional background profiles.  The cursor of a point background moves on until the
// point lies in its interval, and restarts when a pass begins again at a lower point.
void Pass_Background_Derivatives(int i, int n, float x, Background_Cursor& cursor);

// The point's share of the normal equations, after YC(i, n) = sum (Y5, Y6): the residual,
// the variance of Iwg 1 and, with refined parameters, VX and the upper triangle of RJAC.
void Pass_Normal_Equations(int i, int n, float sum);

// 1/d^2 of the indices (h, k, l) from the reciprocal-metric slots of a phase in a pattern, and
// the metric itself (upper triangle) for the orientation and broadening routines.
struct Pass_Metric {
  float s2 = 0.0f;
  Reflection_Input::Metric G{};
};
Pass_Metric Pass_Reciprocal_Metric(const Engine_State::Phase_Pattern_Record& pp, float h, float k, float l);

// The Bragg-angle terms of sin^2(theta) (at most 1): tan(theta) and tan(2 theta), stored in the
// overlap slot q as the point routines expect, with the cosines the widths and derivatives use.
struct Pass_Bragg_Angle {
  float t = 0.0f, theta = 0.0f, cos_2t = 0.0f, cos_t = 0.0f, c2 = 0.0f;
};
Pass_Bragg_Angle Pass_Bragg_Terms(float sin2, int q);

// The last derivative coefficients of a reflection of the passes (zero, the two systematic
// position terms, the wavelength and, with asymmetry, its four coefficients), then the
// derivative vector stored in the overlap slot q; each coefficient is added through `sorted`.
void Pass_Position_Derivatives(const Engine_State::Pattern_Record& pt, const Engine_State::Phase_Pattern_Record& pp, int q,
                               float R, const Pass_Bragg_Angle& b, float pos, bool asym, Kind_Sorted_Derivatives& sorted);

// The coefficients Qc dt/dc of a reflection of phase p in pattern n by the cell's metric slots
// and the components of its propagation vector kv (t = 1/d^2 of the effective indices v, 0:
// none), each added as a part of the kind given.
void Pass_Cell_Derivatives(const Engine_State::Phase_Pattern_Record& pp, int p, int n, int kv,
                           const Reflection_Input::Vec3& v, float Qc, Kind kind, Kind_Sorted_Derivatives& sorted);

// The derivative coefficients of a reflection of phase p in pattern n by the cell's metric slots
// (Qc: the coefficient of 1/d^2), with the propagation vector kv of the effective indices v (0:
// none) by its components, and by the Gaussian widths U, V, W (the slots from `uvw`) and GauSiz
// (Rw: the coefficient of Hg^2).  The general pass and both passes share them.
void Pass_Cell_Width_Derivatives(const Engine_State::Phase_Pattern_Record& pp, int p, int n, int kv,
                                 const Reflection_Input::Vec3& v, float Qc, float Rw, float t, float c2, int uvw,
                                 Kind_Sorted_Derivatives& sorted);

// The peak position at a point of the passes: the stored 2theta with the zero and the two
// systematic position terms of the pattern.
float Pass_Peak_Position(const Engine_State::Pattern_Record& pt, float tth_k);

}  // namespace Peak_Profiles
