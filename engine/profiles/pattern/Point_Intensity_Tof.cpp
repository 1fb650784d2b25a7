// The calculated intensity of one point of a time-of-flight pattern: the time-of-flight
// shapes of the reflections that reach it, their derivatives by every refined parameter, the
// background and the point's share of the normal equations; the peak of one reflection for
// the output writers; and the point's closing steps shared with energy patterns.
#include "engine/control_file/Control_File_Frame.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/profiles/pattern/Parameter_Kinds.h"
#include "engine/profiles/pattern/Pattern_Background.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"
#include "engine/profiles/pattern/Point_Normal_Equations.h"
#include "engine/profiles/pattern/Point_Weight.h"
#include "engine/profiles/pattern/Tof_Energy_Profiles.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/state/Engine_State.h"
#include "numerics/profiles/QZTV_CW_Profiles.h"
#include "numerics/profiles/QZTV_TOF_Profiles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace Peak_Profiles {

using namespace Run_Dimensions;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;

// Decides whether the peak carries a Lorentzian part. A width between 0 and 0.001 counts only when
// slot 46, 47 or 48 has a parameter code: otherwise a width refined from zero would get no
// Lorentzian derivative. A gamma of 0.0005 is thus ignored when all three are fixed.
bool Tof_Lorentzian_Part(int k, int n, int p) {
  const float gamma = HALFL(k, n);
  if (gamma > 0.001f) return true;
  if (gamma < 0.0f) return false;
  const auto& code = Phase_Pattern(p, n).Slots.Lcode;
  return code[45] != 0 || code[46] != 0 || code[47] != 0;
}

// Derivatives of the Thompson-Cox-Hastings width and mixing: a is dH/dHg, b is dH/dgamma, e is the
// total d(eta)/d(gamma), g is d(eta)/dH at fixed gamma, and c is d(eta)/d(sigma2). H must be
// nonzero. For gamma = 0 and H = Hg, a = 1, b = 2.69269 / 5 = 0.538538, e = 1.36603 / H, and g and
// c vanish.
void TCH_Derivative_Factors(float sigma2, float gamma, float H, float& a, float& b, float& c, float& e, float& g) {
  const float Hg = std::sqrt(5.54517746f * sigma2);
  // Holds five times the fourth power of H: the width is defined through its fifth power, whose
  // derivative brings this divisor.
  const float H4 = 5.0f * H * H * H * H;
  const float Hg2 = Hg * Hg, Hg3 = Hg2 * Hg, Hg4 = Hg3 * Hg;
  const float g2 = gamma * gamma, g3 = g2 * gamma, g4 = g3 * gamma;
  a = (5.0f * Hg4 + 4.0f * 2.69269f * Hg3 * gamma + 3.0f * 2.42843f * Hg2 * g2 + 2.0f * 4.47163f * Hg * g3 +
       0.07842f * g4) /
      H4;
  b = (2.69269f * Hg4 + 2.0f * 2.42843f * Hg3 * gamma + 3.0f * 4.47163f * Hg2 * g2 + 4.0f * 0.07842f * Hg * g3 +
       5.0f * g4) /
      H4;
  const float q = gamma / H;
  const float f = 1.36603f - 2.0f * 0.47719f * q + 3.0f * 0.11116f * q * q;
  // Gamma acts on q = gamma / H twice, directly and through H; the q * b term takes off the second
  // part.
  e = f * (1.0f - q * b) / H;
  g = -f * q / H;
  // A zero Gaussian width would divide by zero here, so the factor is set to 0.
  c = Hg > 0.0f ? g * a * 2.7725887f / Hg : 0.0f;
}

// Closes a point once its reflections are summed. The caller must have DERIV(1..npar) filled with
// the peak parts, since the background's derivatives are added to the same row before it goes into
// the normal equations.
void Finish_Point(int i, int n, float x, float sum, std::optional<float> debye_q, bool residual_by_parts) {
  const auto& pt = Pattern(n);
  const int npar = Engine_State::Job.N_Refined_Par;
  const float B = Background_At_Point(i, n);
  if (npar > 0) Add_Background_Derivatives(i, n, x, debye_q);
  // YC keeps the peaks alone; the background enters only the local total yc.
  YC(i, n) = sum;
  if (std::abs(pt.Job) > 1) return;

  const float yo = Y(i, n), yc = sum + B;
  // The two forms round differently in float. With yo = sum = 16777216 and B = 1, subtracting by
  // parts gives -1, while sum + B rounds back to 16777216 and gives 0.
  const float r = residual_by_parts ? yo - sum - B : yo - yc;
  // With Iwg 1 the variance depends on the calculated total, so it is renewed at each point before
  // the weight is formed.
  if (pt.Iwg == 1) VAR(i, n) = Likelihood_Variance(i, n, yc);
  const float w = 1.0f / Fit_Variance(i, n, yo, yc, Point_Weighting::Scheme);
  if (npar > 0) Run_Dimensions::Watch_Observation_Row(n, i, &Run_Dimensions::DERIV(1), npar);
  Add_Point_Normal_Equations(w * Control_File::W_PAT[std::size_t(n - 1)], r, npar);
}

namespace {

namespace S = Phase_Slots;

// Slot numbers are 1-based throughout this file, while the arrays behind them start at 0.
float Tof_Slot(int p, int n, int slot) { return Phase_Pattern(p, n).Slots.Value[std::size_t(slot - 1)]; }
float Global(int n, int slot) { return Pattern(n).Global.Value[std::size_t(slot - 1)]; }

// The shape of reflection k of phase p at time of flight x, with its slopes (by the offset
// x - T for codes 9, 10 and 13, by the peak position T for code 7) when `slopes` is given.
struct Tof_Slopes {
  // Members that a shape does not supply stay 0, so their factors vanish: code 7 leaves alpha,
  // beta and third at 0, and only code 13 fills third.
  float alpha = 0.0f, beta = 0.0f, pos = 0.0f, H = 0.0f, eta = 0.0f, third = 0.0f;
};
// Sets the shared Lorentzian_Part_On flag for this reflection before calling the shape.
// Add_Tof_Derivatives reads that flag afterwards, so it must follow the call for the same k. An
// unlisted code yields 0 and zero slopes.
float Tof_Shape(int k, int n, int p, float x, Tof_Slopes* slopes) {
  const auto& pt = Pattern(n);
  const int code = Phase_Pattern(p, n).Npr;
  const float d = REFS(k, 4, n), H = REFS(k, 1, n), alpha = REFS(k, 5, n), beta = REFS(k, 6, n);
  const float eta = GAM(k, n);
  QZTV_TOF_Profiles::Lorentzian_Part_On = Tof_Lorentzian_Part(k, n, p);
  const float T_fixed = Global(n, 1) + pt.Zero_i + REFS(k, 2, n) + pt.Dtt2_Total * d * d;
  float omega = 0.0f;
  switch (code) {
    case 9:
    case 10: {
      // Code 10 takes the stored position as it stands, without the zeros and the Dtt2 term that
      // T_fixed adds for the other codes.
      const float T = code == 9 ? T_fixed : REFS(k, 2, n);
      QZTV_TOF_Profiles::BB_PV_Derivatives rec{};
      QZTV_TOF_Profiles::Tof_Back_To_Back_PV(x - T, alpha, beta, H, eta, omega, slopes ? &rec : nullptr);
      if (slopes) *slopes = {rec[0], rec[1], rec[2], rec[4], rec[5], 0.0f};
      break;
    }
    case 13: {
      QZTV_TOF_Profiles::IC_PV_Derivatives rec{};
      const float kappa = pt.Beta1_i + Tof_Slot(p, n, 37);
      QZTV_TOF_Profiles::Tof_Ikeda_Carpenter_PV(x - T_fixed, d, alpha, beta, H, eta, kappa, Global(n, 9), omega,
                                                slopes ? &rec : nullptr);
      if (slopes) *slopes = {rec[0], rec[1], rec[2], rec[4], rec[5], rec[6]};
      break;
    }
    case 7: {
      float dT = 0.0f, dH = 0.0f, deta = 0.0f, dsl = 0.0f, ddl = 0.0f;
      QZTV_CW_Profiles::Profile_Value_Asym(eta, H, 0.0f, 0.0f, x, T_fixed, dT, dH, deta, dsl, ddl, omega, false,
                                           false);
      if (slopes) *slopes = {0.0f, 0.0f, dT, dH, deta, 0.0f};
      break;
    }
    default:
      if (slopes) *slopes = {};
      break;
  }
  return omega;
}

// The factor of each refined parameter of a reflection, by the first kind it drives.
class Factor_Table {
 public:
  // Unset is a value no real factor takes, so that a marked factor of 0 stays distinct from no
  // mark.
  explicit Factor_Table(int npar) : npar_(npar) { f_.assign(std::size_t(npar + 1), Unset); }
  void Mark(int lcode, float v) {
    // The first mark wins, so the order of the calls in Add_Tof_Derivatives sets the priority when
    // one code sits in several slots.
    if (lcode > 0 && lcode <= npar_ && f_[std::size_t(lcode)] == Unset) f_[std::size_t(lcode)] = v;
  }
  // An unmarked parameter, such as one that only scales intensity, reads as 1 and its derivative
  // is simply V * coeff.
  float operator[](int q) const { return f_[std::size_t(q)] == Unset ? 1.0f : f_[std::size_t(q)]; }

 private:
  static constexpr float Unset = -3.0e38f;
  int npar_;
  std::vector<float> f_;
};

// Turns the shape's slopes into relative factors (slope over omega), ties each to the parameters
// that drive it, and adds factor * V * stored coefficient to the derivative row.
void Add_Tof_Derivatives(int k, int n, int p, float V, float omega, const Tof_Slopes& sl) {
  const int npar = Engine_State::Job.N_Refined_Par;
  const auto& pt = Pattern(n);
  const auto& pp = Phase_Pattern(p, n);
  const auto& ph = Phase(p);
  const int code = pp.Npr;
  const int s = Overlap_Slot(k);
  const float d = REFS(k, 4, n), H = REFS(k, 1, n), sigma2 = HALFG(k, n), gamma = HALFL(k, n);

  // These defaults describe a purely Gaussian peak: H follows the Gaussian width one to one and
  // eta does not move.
  float a = 1.0f, b = 0.0f, c = 0.0f, e = 0.0f, g = 0.0f;
  if (QZTV_TOF_Profiles::Lorentzian_Part_On) TCH_Derivative_Factors(sigma2, gamma, H, a, b, c, e, g);
  float Fs = 0.0f, Fg = 0.0f, Fp = 0.0f, Fa = 0.0f, Fb = 0.0f, F3 = 0.0f;
  if (omega > 1.0e-10f) {
    // 1.17741 / sqrt(sigma2) is the slope of the Gaussian width by its variance, 0.588705 for
    // sigma2 = 4. The bracket then carries that width into H and, through H, into eta.
    Fs = (1.17741f / std::sqrt(sigma2)) * a * (sl.H + g * sl.eta) / omega;
    Fg = (e * sl.eta + b * sl.H) / omega;
    Fp = sl.pos / omega;
    Fa = sl.alpha / omega;
    Fb = sl.beta / omega;
    F3 = sl.third / omega;
  }
  // W: the Lorentzian strain width, signed as the strain form is (the width is |W|, the
  // Gaussian variance takes the form itself, sw |sw|).
  const float L = Tof_Slot(p, n, 33), W = HSS(s);
  float Fstrain = 0.0f, Florstr = 0.0f;
  // Fstrain divides by W, so a vanishing strain leaves both factors at 0. At L = 1 the Gaussian
  // terms drop out and Fstrain is 2.7725887 * Fg / W; at L = 0 only Fs * d remains.
  if (std::abs(W) >= 1.0e-10f) {
    Fstrain = L * 2.7725887f * Fg / W + Fs * (L - 1.0f) * (L - 1.0f) * d;
    const float sw = W / 2.35482f;
    Florstr = std::abs(W) * Fg + 2.0f * (L - 1.0f) * Fs * sw * std::abs(sw) * d;
  }

  Factor_Table f(npar);
  const auto slot = [&](int sl_, float v) { f.Mark(pp.Slots.Lcode[std::size_t(sl_ - 1)], v); };
  const auto run = [&](int first, int last, float v) {
    for (int q = first; q <= last; ++q) slot(q, v);
  };
  const auto global = [&](int sl_, float v) { f.Mark(pt.Global.Lcode[std::size_t(sl_ - 1)], v); };
  run(3, 5, Fs);
  // Such a reflection has five slots of its own starting at ICOD, for variance, Lorentzian width,
  // position, variance and Lorentzian width in turn.
  if (SPEC_REF(k, n)) {
    const int i0 = ICOD(k, n);
    slot(i0, Fs);
    slot(i0 + 1, Fg);
    slot(i0 + 2, Fp);
    slot(i0 + 3, Fs);
    slot(i0 + 4, Fg);
  }
  run(18, 32, Fstrain);
  slot(34, Fs);
  run(46, 49, Fg);
  slot(33, Florstr);
  run(51, 59, Fg);
  for (int q = 1; q <= 3; ++q) global(q, Fp);
  run(38, 40, Fp);
  slot(14, Fa);
  slot(35, Fb);
  slot(36, Fa);
  // Tof_Shape adds slot 37 to kappa for code 13, hence the third slope there; elsewhere the slot
  // acts through beta.
  slot(37, code == 13 ? F3 : Fb);
  if (code == 10) {
    slot(60, Fa);
    slot(62, Fa);
    slot(61, Fb);
    slot(63, Fb);
    for (int q = 4; q <= 8; ++q) global(q, Fp);
  }
  run(6, 11, Fp);
  for (int kv = 0; kv < ph.Nvk && kv < Engine_Limits::N_EQ; ++kv)
    for (int cc = 0; cc < 3; ++cc) f.Mark(ph.Kvec_Lcode[std::size_t(kv)][std::size_t(cc)], Fp);
  if (ph.ModS != 0) run(64, 84, Fp);

  float* const deriv = &DERIV(1) - 1;  // the thread's own, looked up once
  for (int q = 1; q <= npar; ++q) {
    const float coeff = DERSTO(s, q);
    if (coeff != 0.0f) deriv[q] += f[q] * V * coeff;
  }
  // The Lorentz factor's change with the cell, an intensity term beside the position's.
  if (Has_Mixed_Kind_Parts(s)) Add_Mixed_Kind_Derivatives(s, V, Unit_Factors);
  // The crossover's place and width also set the decay constants, through the share nf of
  // each regime: their coefficients hold the position's part only, these terms the rest.
  if (code == 10) {
    const int qx = pt.Global.Lcode[6], qw = pt.Global.Lcode[7];  // Xcross, Wcross
    const bool x_refined = qx > 0 && qx <= npar, w_refined = qw > 0 && qw <= npar;
    if (x_refined || w_refined) {
      const Two_Regime_Decay tr = Two_Regime_Terms(n, p, d);
      const float alpha = REFS(k, 5, n), beta = REFS(k, 6, n);
      // The factor -alpha * alpha follows from 1 / alpha being linear in nf, and likewise for
      // beta. With alpha = 0.5 and a_epi - a_th = 2, alpha changes by -0.25 * 2 = -0.5 per unit of
      // nf.
      const float by_nf = Fa * (-alpha * alpha * (tr.a_epi - tr.a_th)) + Fb * (-beta * beta * (tr.b_epi - tr.b_th));
      // No stored coefficient enters this term, so FF and CORR are multiplied in here, as they are
      // in the point's sum.
      const float by_z = V * FF(k, n) * CORR(k, n) * by_nf * 0.5f * QZTV_TOF_Profiles::Erfc_Deriv_Single(tr.z);
      // Slopes of z = Wc * (Xc - 1 / d): with Wc = 5, Xc = 1.2 and d = 1 they are 5 by the place
      // and 0.2 by the width. Both add to what the loop above has already stored.
      if (x_refined) deriv[qx] += by_z * tr.Wc;
      if (w_refined) deriv[qw] += by_z * (tr.Xc - 1.0f / d);
    }
  }
}

}  // namespace

void Calc_Yi_Point_Tof(int i, int n, float x) {
  const int npar = Engine_State::Job.N_Refined_Par;
  if (npar > 0) std::fill_n(&DERIV(1), npar, 0.0f);
  const bool refine = std::abs(Pattern(n).Job) <= 1;
  float sum = 0.0f;
  const int first = Current_First_Reflection, last = Current_Last_Reflection;
  // A first index of 0 or an empty range means that no reflection reaches the point, which then
  // holds background alone.
  if (first > 0 && last >= first) {
    for (int k = first; k <= last; ++k) {
      const int p = Reflection_Input::Decode_Irefs(IREFS(k, n)).phase;
      Tof_Slopes sl;
      // Slopes are requested only when refining; a null pointer makes Tof_Shape skip them.
      const float omega = Tof_Shape(k, n, p, x, refine ? &sl : nullptr);
      const float V = Tof_Slot(p, n, S::Scale) * REFS(k, 3, n) * omega;
      sum += V * FF(k, n) * CORR(k, n);
      if (refine && npar > 0) Add_Tof_Derivatives(k, n, p, V, omega, sl);
    }
  }
  const float dtt1 = Pattern(n).Dtt1_Total;
  Finish_Point(i, n, x, sum, x != 0.0f ? 6.28318548f * dtt1 / x : 0.0f, false);
}

// The bare shape value, without scale, intensity or correction factors; it still resets the shared
// Lorentzian flag for reflection k.
float Tof_Peak_Omega(int k, int n, float x) {
  return Tof_Shape(k, n, Reflection_Input::Decode_Irefs(IREFS(k, n)).phase, x, nullptr);
}

// Gives the same number through the return and through value: shape times REFS(k, 3, n) and CORR,
// without the phase scale or FF. Codes other than 9, 10 and 13 give 0, code 7 included.
float Profile_Value_Tof(int i, int k, int n, float& value) {
  const int p = Reflection_Input::Decode_Irefs(IREFS(k, n)).phase;
  const int code = Phase_Pattern(p, n).Npr;
  value = 0.0f;
  if (code == 9 || code == 10 || code == 13) value = REFS(k, 3, n) * Tof_Shape(k, n, p, TXV(i, n), nullptr) * CORR(k, n);
  return value;
}

}  // namespace Peak_Profiles
