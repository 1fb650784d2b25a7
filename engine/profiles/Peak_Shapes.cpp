/*
 * Evaluates a normalised peak shape at one point by sending a numeric profile code through a
 * lookup table to a small routine for that shape. The routines take the reflection and point from
 * the calling thread's Profile_Point_State, return the height and, where the shape has one, leave
 * a derivative factor there. Callers therefore fill the record first and read the outputs before
 * the next evaluation on that thread. Pearson VII also needs its constants prepared beforehand, on
 * the same thread, by the set-up routine at the end.
 */
#include "engine/profiles/Peak_Shapes.h"

#include "engine/profiles/pseudo_voigt.h"
#include "engine/services/Engine_Units.h"
#include "engine/services/Input_Line_Text.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Code_Table.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Profile_Kinds.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "numerics/profiles/QZTV_CW_Profiles.h"
#include "numerics/profiles/QZTV_TOF_Profiles.h"
#include "platform/format.h"

#include <array>
#include <cmath>
#include <mutex>
#include <span>

namespace Peak_Profiles {

// A single table serves all threads, unlike the per-thread point record. The lookups here take no
// lock, so it must be filled before points are evaluated and left alone while they are.
Numerical_Profile_Table_Type Numerical_Profile_Table;

namespace {

constexpr float Four_Ln2 = 2.7725887f;
constexpr int Listing_Unit = Engine_Units::Out_Unit;

// Phase and pattern both count from 1; a 0 would index outside the table.
float& Eta_Of(std::size_t phase, int pattern) {
  return Profile_Point_State.eta_current[phase - 1][std::size_t(pattern - 1)];
}

// The numerical profile at r = delta/H for a peak at tth; slope in units of H.
float Numerical_Profile_Value(float r, float tth, float& factor) {
  const auto& t = Numerical_Profile_Table;
  factor = 0.0f;
  const std::span<const float> abscissa(t.Abscissa.data(), std::size_t(t.NPTS));
  const int i = QZTV_Math_General::Locate_R(abscissa, t.NPTS, r);
  // Outside the tabulated abscissae the profile is 0, with a zero factor. This also guarantees
  // that both ends of the interval, i - 1 and i, exist for the interpolation below.
  if (i >= t.NPTS || i < 1) return 0.0f;
  const float a0 = t.Abscissa[std::size_t(i - 1)], a1 = t.Abscissa[std::size_t(i)];
  int j = 1;
  bool two_tables = false;
  float w = 0.0f;
  if (t.NTAB >= 2) {
    j = QZTV_Math_General::Locate_R(std::span<const float>(t.Angle.data(), std::size_t(t.NTAB)), t.NTAB, tth);
    // At or beyond the last table angle there is no table above to blend with: the last
    // table serves alone.
    if (j < t.NTAB) {
      two_tables = true;
      const float t0 = t.Angle[std::size_t(j - 1)], t1 = t.Angle[std::size_t(j)];
      // w is the share of the upper table: with tables at 20 and 60 degrees and a peak at 30, w =
      // 0.25, so the upper table counts for a quarter and the lower for three quarters.
      w = (tth - t0) / (t1 - t0);
    }
  }
  const auto& s = t.Shape[std::size_t(j - 1)];
  float value, slope;
  if (!two_tables) {
    slope = (s[std::size_t(i)] - s[std::size_t(i - 1)]) / (a1 - a0);
    value = s[std::size_t(i - 1)] + (r - a0) * slope;
  } else {
    const auto& s2 = t.Shape[std::size_t(j)];
    // The two tables are blended at both ends of the interval first and the interpolation in r
    // follows, so value and slope belong to the same straight segment.
    const float b = w * s2[std::size_t(i - 1)] + (1.0f - w) * s[std::size_t(i - 1)];
    slope = (w * s2[std::size_t(i)] + (1.0f - w) * s[std::size_t(i)] - b) / (a1 - a0);
    value = b + (r - a0) * slope;
  }
  // As x = r^2, dOmega/dx is slope / (2 r), which gives the factor -slope / (2 r value). Close to
  // the centre or where the profile has all but vanished the division would blow up, so the factor
  // stays 0 there.
  if (std::abs(r) > 1.0e-5f && value > 1.0e-5f) factor = -slope / (2.0f * r * value);
  return value;
}

using Engine_State::Shape_Routine;

// One shape routine: Omega of the current reflection and point (Profile_Point_State), with its
// derivative factor and outputs; `deriv_factor` is 0 on entry.
using Shape_Value = float (*)(int pattern, float x, float tth);

float Gaussian_Value(int, float x, float) {
  auto& st = Profile_Point_State;
  st.deriv_factor = Four_Ln2;
  return 0.93943727f * Gaussian_Factor(x) / st.fwhm;
}

// At half the width from the peak x = 0.25, so u = 2 and the height is half its maximum; the
// factor there is 4 / 2 = 2.
float Lorentzian_Value(int, float x, float) {
  auto& st = Profile_Point_State;
  const float u = 1.0f + 4.0f * x;
  st.deriv_factor = 4.0f / u;
  return 0.63661975f / u / st.fwhm;
}

// The coefficient of x keeps fwhm the true full width: at x = 0.25, u = 1.41421 and u^2 = 2. The
// factor's numerator is the power times that coefficient, 2 * 1.6568543, so the two constants must
// change together.
float Modified_Lorentzian_2_Value(int, float x, float) {
  auto& st = Profile_Point_State;
  const float u = 1.0f + 1.6568543f * x;
  st.deriv_factor = 3.3137085f / u;
  return 0.81944966f / (u * u) / st.fwhm;
}

// Built like the power 2 shape: at x = 0.25, u = 1.5874 and u^1.5 = 2, and 3.5244062 is 1.5 *
// 2.3496041.
float Modified_Lorentzian_1_5_Value(int, float x, float) {
  auto& st = Profile_Point_State;
  const float u = 1.0f + 2.3496041f * x;
  st.deriv_factor = 3.5244062f / u;
  return 0.76642096f / std::pow(u, 1.5f) / st.fwhm;
}

// Adds three pseudo-Voigts of common width and eta: one centred at delta = -D with weight X, one
// at 0 and one at delta = +D with weight Y. The central weight is what remains, so the weights sum
// to 1: X = 0.1 and Y = 0.2 leave 0.7.
float Tripled_Pseudo_Voigt_Value(int pattern, float x, float) {
  auto& st = Profile_Point_State;
  const float H = st.fwhm;
  const float eta = Eta_Of(std::size_t(st.phase), pattern);
  const float X = st.trip_low_weight, Y = st.trip_high_weight, D = st.trip_shift;
  const float up = (st.delta + D) / H, dn = (st.delta - D) / H;
  const float xp = up * up, xm = dn * dn, w0 = 1.0f - X - Y;
  const float Gp = Gaussian_Factor(xp), G0 = Gaussian_Factor(x), Gm = Gaussian_Factor(xm);
  const float s = X * PV_Value(eta, xp, Gp) + w0 * PV_Value(eta, x, G0) + Y * PV_Value(eta, xm, Gm);
  st.deriv_factor =
      (X * PV_Derivative_X(eta, xp, Gp) + w0 * PV_Derivative_X(eta, x, G0) + Y * PV_Derivative_X(eta, xm, Gm)) / s;
  return s / H;
}

float Pseudo_Voigt_Value(int pattern, float x, float) {
  auto& st = Profile_Point_State;
  const float eta = Eta_Of(std::size_t(st.phase), pattern);
  // The Gaussian term is stored as well as used, so that the derivative by eta sees the same
  // value, including the 0 set beyond the cut. Passing G on keeps value and derivative consistent.
  const float G = st.gaussian = Four_Ln2 * x >= st.gaussian_cut ? 0.0f : Gaussian_Factor(x);
  const float v = PV_Value(eta, x, G);
  st.deriv_factor = PV_Derivative_X(eta, x, G) / v;
  return v / st.fwhm;
}

// Reads constants that Pearson_VII_Setup must already have stored on this thread for the same
// phase, pattern and m. At x = 0.25, u = 2^(1/m), so u^m = 2 and the height is halved whatever m
// is.
float Pearson_VII_Value(int pattern, float x, float) {
  auto& st = Profile_Point_State;
  const std::size_t ph = std::size_t(st.phase);
  const float m = Eta_Of(ph, pattern);
  const auto& c = Pearson_VII_Constants[ph - 1][std::size_t(pattern - 1)];
  const float u = 1.0f + c[5] * x;
  st.deriv_factor = c[3] / u;
  return c[6] / std::pow(u, m) / st.fwhm;
}

// Works from the point and peak angles in the record, not from x or delta. The derivatives come
// back in the dasym fields and deriv_factor keeps the 0 set by the dispatcher.
float Axial_Divergence_Pseudo_Voigt_Value(int pattern, float, float) {
  auto& st = Profile_Point_State;
  float value = 0.0f;
  QZTV_CW_Profiles::Profile_Value_Asym(Eta_Of(std::size_t(st.phase), pattern), st.fwhm, st.s_l, st.d_l, st.tth_point,
                                       st.tth_peak, st.dasym_dtth, st.dasym_dfwhm, st.dasym_deta, st.dasym_dsl,
                                       st.dasym_ddl, value, st.asym_on, st.asym_option);
  return value;
}

float Numerical_Value(int, float, float tth) {
  auto& st = Profile_Point_State;
  float factor = 0.0f;
  // Dividing by the width turns the offset into the table's units. The factor is a ratio of slope
  // to value, so it needs no such scaling when the height is divided by the width.
  const float value = Numerical_Profile_Value(st.delta / st.fwhm, tth, factor);
  st.deriv_factor = factor;
  return value / st.fwhm;
}

// Takes its width and eta from tof_par, not from fwhm and eta_current, so the caller has to fill
// that array. No derivative factor is set.
float Back_To_Back_Pseudo_Voigt_Value(int, float, float) {
  const auto& st = Profile_Point_State;
  float value = 0.0f;
  const auto& p = st.tof_par;
  QZTV_TOF_Profiles::Tof_Back_To_Back_PV(st.delta, p[Tof_Alpha], p[Tof_Beta], p[Tof_H], p[Tof_Eta], value);
  return value;
}

float Ikeda_Carpenter_Pseudo_Voigt_Value(int pattern, float, float) {
  const auto& st = Profile_Point_State;
  float value = 0.0f;
  const auto& p = st.tof_par;
  const float tof_2theta = Engine_State::Pattern(pattern).Global.Value[8];
  QZTV_TOF_Profiles::Tof_Ikeda_Carpenter_PV(st.delta, p[Tof_D], p[Tof_Alpha], p[Tof_Beta], p[Tof_H], p[Tof_Eta],
                                            p[Tof_Kappa], tof_2theta, value);
  return value;
}

float Split_Pseudo_Voigt_Value(int pattern, float x, float) {
  auto& st = Profile_Point_State;
  const std::size_t ph = std::size_t(st.phase);
  const float eta_l = Eta_Of(ph, pattern);
  const float eta_r = st.eta_right_current[ph - 1][std::size_t(pattern - 1)];
  // The side of the peak selects eta, with delta = 0 counted as left. No width is selected here: x
  // is used as it was passed in.
  const float eta = st.delta <= 0.0f ? eta_l : eta_r;
  const float L = 1.0f / (1.0f + 4.0f * x), G = Gaussian_Factor(x);
  const float value = eta * L + (1.0f - eta) * G;
  // Far out in the tail the division is skipped and the factor stays at the 0 set by the
  // dispatcher.
  if (std::abs(value) > 1.0e-6f) st.deriv_factor = (4.0f * eta * L * L + (1.0f - eta) * Four_Ln2 * G) / value;
  // The divisor is the area of the two unit-height halves, each with its own eta and width, so the
  // whole peak has area 1. With equal widths H it is 1.064467 H when both etas are 0 and 1.570796
  // H when both are 1.
  return value / (0.25f * ((2.128934f + 1.0126586f * eta_l) * st.fwhm + (2.128934f + 1.0126586f * eta_r) * st.fwhm_right));
}

struct Shape_Entry {
  Shape_Routine key;
  Shape_Value routine;
};

// The routine of every shape the profile codes name.
constexpr Shape_Entry Shape_Entries[] = {
    {Shape_Routine::Gaussian, Gaussian_Value},
    {Shape_Routine::Lorentzian, Lorentzian_Value},
    {Shape_Routine::Modified_Lorentzian_2, Modified_Lorentzian_2_Value},
    {Shape_Routine::Modified_Lorentzian_1_5, Modified_Lorentzian_1_5_Value},
    {Shape_Routine::Tripled_Pseudo_Voigt, Tripled_Pseudo_Voigt_Value},
    {Shape_Routine::Pseudo_Voigt, Pseudo_Voigt_Value},
    {Shape_Routine::Pearson_VII, Pearson_VII_Value},
    {Shape_Routine::Axial_Divergence_Pseudo_Voigt, Axial_Divergence_Pseudo_Voigt_Value},
    {Shape_Routine::Numerical, Numerical_Value},
    {Shape_Routine::Back_To_Back_Pseudo_Voigt, Back_To_Back_Pseudo_Voigt_Value},
    {Shape_Routine::Split_Pseudo_Voigt, Split_Pseudo_Voigt_Value},
    {Shape_Routine::Ikeda_Carpenter_Pseudo_Voigt, Ikeda_Carpenter_Pseudo_Voigt_Value},
};

// Yields null for a routine without an entry, which Has_Shape_Routine and the dispatcher test for.
Shape_Value Value_Of_Routine(Shape_Routine routine) { return Engine_State::Routine_Of(Shape_Entries, routine); }

// The routine of each profile code, looked up once from the codes' table: every point of every
// reflection asks for one.
using Shapes_By_Code = std::array<Shape_Value, std::size_t(Engine_State::Last_Profile_Code + 1)>;
const Shapes_By_Code& Shape_Values() {
  static const Shapes_By_Code by_code = [] {
    // All entries start as null, so a code without a row or without a known routine stays null and
    // is refused at dispatch.
    Shapes_By_Code t{};
    for (const auto& row : Engine_State::Profile_Shapes())
      if (row.code >= 0 && row.code <= Engine_State::Last_Profile_Code) t[std::size_t(row.code)] = Value_Of_Routine(row.shape);
    return t;
  }();
  return by_code;
}

}  // namespace

bool Has_Shape_Routine(Shape_Routine routine) { return Value_Of_Routine(routine) != nullptr; }

float Profile_Function_Value(int pattern, int code, float x, float tth) {
  // Several routines leave the factor alone, so without this reset they would hand back the one
  // from the previous evaluation.
  Profile_Point_State.deriv_factor = 0.0f;
  const auto& by_code = Shape_Values();
  if (code >= 0 && std::size_t(code) < by_code.size() && by_code[std::size_t(code)] != nullptr)
    return by_code[std::size_t(code)](pattern, x, tth);
  // The stop may return to its caller; the result is then 0 with a zero factor.
  Run_IO::Stop_With_Message(" Illegal profile function request", 1);
  return 0.0f;
}

void PV_Value_And_Derivatives(int pattern, int selector, float& value) {
  const auto& st = Profile_Point_State;
  const float eta = st.eta_current[std::size_t(st.phase - 1)][std::size_t(pattern - 1)];
  const float H = st.fwhm, X = st.trip_low_weight, Y = st.trip_high_weight;
  const float r = st.delta / H, d = st.trip_shift / H;
  const float c = r + d, g = r - d;
  const float x0 = r * r, xp = c * c, xm = g * g;
  switch (selector) {
    case 1:
      // The three components share one eta, so its derivative is the weighted sum of theirs.
      value = X * PV_Derivative_Eta(xp) + (1.0f - X - Y) * PV_Derivative_Eta(x0) + Y * PV_Derivative_Eta(xm);
      break;
    case 2:
      // Raising X takes the same weight from the central peak, hence the difference between the
      // shifted and the central component; Y works alike in the next case.
      value = PV_Value(eta, xp) - PV_Value(eta, x0);
      break;
    case 3:
      value = PV_Value(eta, xm) - PV_Value(eta, x0);
      break;
    case 4:
      // D moves the two side peaks in opposite directions, which gives the opposite signs.
      // PV_Derivative_X is minus the slope by x, so the X term is the negative one. The division
      // by H comes from the chain rule through c and g and is additional to the caller's own.
      value = 2.0f * (-X * c * PV_Derivative_X(eta, xp) + Y * g * PV_Derivative_X(eta, xm)) / H;
      break;
    default:
      break;
  }
}

void Pearson_VII_Setup(int pattern) {
  const auto& st = Profile_Point_State;
  const std::size_t ph = std::size_t(st.phase);
  const float m = st.eta_current[ph - 1][std::size_t(pattern - 1)];
  // The tables start at 0.60, and at m = 1/2 the area under the shape stops being finite.
  if (m < 0.6f) {
    // The blocks of points of a pass meet the exponent on several threads at once: one at a time
    // writes the refusal and stops the run, so that its lines are never interleaved with those
    // of another (the others wait here for the end, or write theirs after a stop that returns).
    static std::mutex refusal;
    const std::lock_guard<std::mutex> one_at_a_time(refusal);
    platform::Write(Listing_Unit, "(/,/,a,f6.2,/,/)", " => Unacceptable M value in calculating Pearson VII function", m);
    // m is Shape1 with the X and Y terms of the peak's angle: the user is shown where it is set.
    Run_IO::Write_Screen_Line(platform::Format("(A,I0,A,I0,A)", " => Phase ", int(ph), " in pattern ", pattern,
                                               ": the Pearson VII exponent m = ") +
                              std::string(QZTV_Strings::Strip(platform::Format("(F12.4)", m))) + " is below 0.6 (Shape1, X, Y)");
    Run_IO::Write_Control_File_Place(Engine_State::Phase_Pattern(int(ph), pattern).Shape_Line);
    Run_IO::Stop_With_Message(" Pearson VII M-value unacceptable!", 1);
    return;
  }
  // Gamma(m)/Gamma(m - 1/2) from the table for the fractional part f in [0.6, 1.6), then
  // carried up to m by R(t + 1) = R(t) t / (t - 1/2).
  const int n = int(m - 0.6f);
  const float f = m - float(n);
  const int j = int((f - 0.6f) / 0.02f + 1.0001f);
  const float v = f - (0.60f + 0.02f * float(j - 1));
  const auto interp = [&](const std::array<float, 52>& t) {
    const float a = t[std::size_t(j - 1)], b = t[std::size_t(j)];
    return a + (b - a) * v / 0.02f;
  };
  float R = interp(Gamma_Ratio_Table), dR = interp(Gamma_Ratio_Derivative_Table);
  float t = f;
  for (int step = 0; step < n; ++step, t += 1.0f) {
    const float th = t - 0.5f;
    // The derivative is carried first because it needs R from before the step. For m = 3.25 the
    // steps multiply R by 1.25/0.75 and then 2.25/1.75.
    dR = dR * t / th - R / (2.0f * th * th);
    R = R * t / th;
  }
  const float C = std::pow(2.0f, 1.0f / m);
  const float E2 = C - 1.0f;
  const float E = std::sqrt(E2);
  const float F = 0.6931472f * C / (2.0f * E2);
  // At m = 1 the shape becomes the Lorentzian: C = 2 and E = 1, so k[3] and k[5] are 4 and k[6] is
  // 0.6366, as in Lorentzian_Value.
  auto& k = Pearson_VII_Constants[ph - 1][std::size_t(pattern - 1)];
  k[0] = E;
  k[1] = F;
  k[2] = Four_Ln2 * C / m;
  k[3] = 4.0f * m * E2;
  k[4] = dR / R - F / (m * m);
  k[5] = 4.0f * E2;
  k[6] = 2.0f * R * E / 1.7724538f;
}

}  // namespace Peak_Profiles
