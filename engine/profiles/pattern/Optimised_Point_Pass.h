// The point routine of the two optimised passes of constant-wavelength patterns (the
// pseudo-Voigt pass and the fast pass, Profile_Passes.h), one routine for both: the derivatives'
// clearing and sums, the loop over the point's reflections, the kept peak values, the intensity
// of each reflection and its share of the point's counts, the kinds of the refined parameters,
// the derivatives, the background and the normal equations.  What a pass has of its own is a
// type given as the template argument, its steps inline and chosen when the routine is compiled
// (no test of the pass at a point):
//
//   struct Pass {
//     static constexpr Product_Order order;
//     Pass(int n, float x, int first, int last, bool refine);  // the point's work before the loop
//     // Reflection r (overlap slot q) at the point: its shape, asymmetry and intensity inputs,
//     // handed to point.Add (nothing outside its window); false: the run is stopped.
//     template <class Sum> bool Reflection(int r, int q, Sum& point);
//     // What the kinds of the refined parameters depend on for the reflection (the Peak type a
//     // pass hands to point.Add, derived from Point_Peak; the key's value-initialised state
//     // stands for none), and the kinds themselves, formed where the key changes.
//     struct Kinds_Key;  // with ==
//     static Kinds_Key Kinds_Key_Of(const Peak& pk);
//     static void Classify(int n, const Peak& pk, int npar, std::vector<Kind>& kinds);
//     static const Laid_Out_Slot_Rows& Rows();
//     static Background_Cursor& Cursor();
//     void Finish(int n, int first);  // the shared shape record as the point leaves it
//   };
#pragma once

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/profiles/Peak_Shapes.h"
#include "engine/profiles/pattern/Laid_Out_Sums.h"
#include "engine/profiles/pattern/Parameter_Kinds.h"
#include "engine/profiles/pattern/Pass_Peak_Values.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"
#include "engine/profiles/pattern/Profile_Passes.h"
#include "engine/state/Engine_State.h"
#include "numerics/profiles/QZTV_CW_Profiles.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Peak_Profiles {

// The asymmetry factor a of a peak at the point (1: none), with what its derivatives read.
struct Point_Asymmetry {
  float a = 1.0f, Fa = 0.0f, Fb = 0.0f, dSa_dz = 0.0f;
};

// What a reflection gives the point: its phase, profile value v (per unit width) and asymmetry,
// and the inputs of its intensity: the intensity factor REFS(r, 3), the phase's scale, F^2 and
// the corrections.
struct Point_Peak {
  int p = 0;
  float v = 0.0f;
  Point_Asymmetry asym;
  float lp = 0.0f, scale = 0.0f, ff = 0.0f, corr = 0.0f;
};

// The intensity's inputs of reflection r of pattern n as its terms stored them, with the scale
// of its phase.
[[gnu::always_inline]] inline void Take_Stored_Intensity(Point_Peak& pk, int r, int n, float scale) {
  pk.lp = Run_Dimensions::REFS(r, 3, n);
  pk.scale = scale;
  pk.ff = Run_Dimensions::FF(r, n);
  pk.corr = Run_Dimensions::CORR(r, n);
}

// The order in which a pass multiplies the peak's terms.  Each pass keeps the order it always
// had, so that its counts stay those of the jobs' listings to the last bit; a term added to the
// intensity goes into Point_Intensity and Point_Counts for both.
enum class Product_Order {
  Asymmetry_First,  // (a v) scale lp, then (I_k F^2) corrections
  Intensity_First,  // (lp v) a scale, then (F^2 corrections) I_k
};

// The reflection's intensity at the point without F^2 and corrections (what its derivative
// row is multiplied by).
template <Product_Order O>
[[gnu::always_inline]] inline float Point_Intensity(const Point_Peak& pk) {
  if constexpr (O == Product_Order::Asymmetry_First)
    return pk.asym.a * pk.v * pk.scale * pk.lp;
  else
    return pk.lp * pk.v * pk.asym.a * pk.scale;
}

// The reflection's share of the point's counts, from its intensity I_k.
template <Product_Order O>
[[gnu::always_inline]] inline float Point_Counts(const Point_Peak& pk, float I_k) {
  if constexpr (O == Product_Order::Asymmetry_First)
    return I_k * pk.ff * pk.corr;
  else
    return pk.ff * pk.corr * I_k;
}

// The shared shape record of a reflection at the point, as the asymmetric shape reads it: the
// phase, the asymmetry's switch, the distance from the corrected position P, the width and
// S_L, D_L themselves (not their sum and difference).
[[gnu::always_inline]] inline void Set_Point_Peak_Record(Profile_Point_State_Type& st, int p, bool asym_on, float delta,
                                                         float H, float P, float s_l, float d_l) {
  st.phase = p;
  st.asym_on = asym_on;
  st.delta = delta;
  st.fwhm = H;
  st.tth_peak = P;
  st.s_l = s_l;
  st.d_l = d_l;
  st.asym_option = false;
}

// The point lies in the reflection's window: z = delta / H with z^2 at most Wdt^2.
[[gnu::always_inline]] inline bool In_Point_Window(float z, float wdt) { return !(z * z > wdt * wdt); }

// The asymmetry of a peak at z = delta / H: the factor a = 1 - Sa (1e-4 where it would not be
// positive), the Hermite terms Fa, Fb and dSa/dz (all 0 once a is floored), for the coefficients
// a1..a4 and T = tan(theta), T2 = tan(2 theta).  The pseudo-Voigt pass subtracts the two parts
// of Sa one by one, the fast pass their sum, each as it always did (Subtract_Parts).
template <bool Subtract_Parts>
[[gnu::always_inline]] inline Point_Asymmetry Asymmetry_At(float z, float a1, float a2, float a3, float a4, float T,
                                                           float T2) {
  Point_Asymmetry s;
  const float e = Asymmetry_Hermite_Terms(z, s.Fa, s.Fb);
  if constexpr (Subtract_Parts)
    s.a = 1.0f - (a1 * s.Fa + a2 * s.Fb) / T - (a3 * s.Fa + a4 * s.Fb) / T2;
  else
    s.a = 1.0f - ((a1 * s.Fa + a2 * s.Fb) / T + (a3 * s.Fa + a4 * s.Fb) / T2);
  if (s.a <= 0.0f) {
    // A constant there: no asymmetry parameter moves it.
    s.a = 1.0e-4f;
    s.Fa = s.Fb = 0.0f;
  } else
    s.dSa_dz = Asymmetry_Sum_Slope(z, e, s.Fa, a1, a2, a3, a4, T, T2);
  return s;
}

// The asymmetric shape (profiles 7 and 12) of the reflection whose record the point holds, at
// abscissa x with mixing eta: the value, its slopes left in the record.
[[gnu::always_inline]] inline float Asymmetric_Point_Value(Profile_Point_State_Type& st, float eta, float x) {
  float v = 0.0f;
  QZTV_CW_Profiles::Profile_Value_Asym(eta, st.fwhm, st.s_l, st.d_l, x, st.tth_peak, st.dasym_dtth, st.dasym_dfwhm,
                                       st.dasym_deta, st.dasym_dsl, st.dasym_ddl, v, st.asym_on, st.asym_option);
  return v;
}

// The sums of point i of pattern n over its reflections by pass P: each reflection's step
// hands its peak to Add.
template <class P>
class Point_Sum {
 public:
  [[gnu::always_inline]] Point_Sum(int i, int n, int npar, bool refine, Laid_Out_Sums& sums, std::vector<Kind>& kinds)
      : kept_(i, n), n_(n), npar_(npar), refine_(refine), sums_(sums), kinds_(kinds) {}

  // Reflection r (overlap slot q) adds its peak pk to the point: the kept peak value, its
  // intensity I_k and counts and, in a refinement, the kinds of the refined parameters and,
  // where `derivatives` is set, its row by the factors by kind that factors() gives (only then
  // formed).
  template <class Peak, class Factors>
  [[gnu::always_inline]] void Add(int r, int q, const Peak& pk, bool derivatives, Factors&& factors) {
    kept_.Keep(r, pk.v * pk.asym.a);
    const float I_k = Point_Intensity<P::order>(pk);
    sum_ += Point_Counts<P::order>(pk, I_k);
    if (!refine_) return;
    if (!(key_ == P::Kinds_Key_Of(pk))) {
      key_ = P::Kinds_Key_Of(pk);
      P::Classify(n_, pk, npar_, kinds_);
    }
    if (!derivatives) return;
    const Kind_Factors f = factors();
    Add_Slot_Derivatives(sums_, P::Rows(), q, I_k, kinds_, f, npar_);
  }

  [[gnu::always_inline]] float Sum() const { return sum_; }

 private:
  const Pass_Point_Values kept_;
  const int n_, npar_;
  const bool refine_;
  Laid_Out_Sums& sums_;
  std::vector<Kind>& kinds_;
  float sum_ = 0.0f;
  typename P::Kinds_Key key_{};  // of the kinds last formed
};

// Point i of pattern n at abscissa x by pass P: YC(i, n), DERIV and the point's share of the
// normal equations.
template <class P>
[[gnu::always_inline]] inline void Optimised_Point(int i, int n, float x) {
  const int npar = Engine_State::Job.N_Refined_Par;
  if (npar > 0) std::fill_n(&Run_Dimensions::DERIV(1), npar, 0.0f);
  Profile_Point_State.tth_point = x;
  const auto& pt = Engine_State::Pattern(n);
  const bool refine = std::abs(pt.Job) <= 1 && npar > 0;
  const int first = Current_First_Reflection, last = Current_Last_Reflection;
  static thread_local std::vector<Kind> kinds;  // reused from point to point
  static thread_local Laid_Out_Sums point_sums;
  Laid_Out_Sums& sums = point_sums;  // the thread's own, looked up once
  if (npar > 0) sums.Begin();
  if (first > 0) Begin_Pass_Point(i, n);
  P pass(n, x, first, last, refine);
  Point_Sum<P> point(i, n, npar, refine, sums, kinds);
  const int ring = Overlap_Ring_Size();
  int q = first > 0 ? Overlap_Slot(first) - 1 : 0;
  for (int r = first; first > 0 && r <= last; ++r) {
    if (++q > ring) q = 1;
    if (!pass.Reflection(r, q, point)) return;
  }
  if (npar > 0) sums.Flush(npar);
  pass.Finish(n, first);
  if (npar > 0) Pass_Background_Derivatives(i, n, x, P::Cursor());
  Run_Dimensions::YC(i, n) = point.Sum();
  Pass_Normal_Equations(i, n, point.Sum());
}

}  // namespace Peak_Profiles
