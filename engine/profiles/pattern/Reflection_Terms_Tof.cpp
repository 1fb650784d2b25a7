// The terms of one reflection of a time-of-flight pattern, once per cycle: d, the peak
// position by profile code, the edge coefficients, the Gaussian variance and Lorentzian width
// with their repairs, the Thompson-Cox-Hastings width and eta, F^2 by job code, the
// correction and the derivative coefficients in the reflection's overlap slot.
#include "engine/parameters/Refinement_Codes.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/profiles/Microstructure.h"
#include "engine/profiles/pattern/Parameter_Kinds.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"
#include "engine/profiles/pattern/Tof_Energy_Profiles.h"
#include "engine/profiles/pseudo_voigt.h"
#include "engine/reflections/Current_Lorentz.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/reflections/Reflection_Placement.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Slot_Ref.h"
#include "engine/structure_factors/Structure_Factors.h"
#include "numerics/profiles/QZTV_TOF_Profiles.h"
#include "platform/format.h"

#include <cmath>
#include <vector>

namespace Peak_Profiles {

using namespace Run_Dimensions;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;

// Builds the vector from the decoded indices and the phase's cell slots for pattern n. The six
// slots from Cell_A on are the coefficients of h^2, k^2, l^2, kl, hl and hk in 1/d^2, in that
// order. The cross coefficients go in whole, not halved, and above the diagonal, so code that
// needs a full metric passes M through Full_Metric first. With 0.0625 for the three squares and no
// cross terms, (2 0 0) gives t = 0.25, so d = 2.
Scattering_Vector Reflection_Vector(int r, int n, int p) {
  const auto f = Reflection_Input::Decode_Irefs(IREFS(r, n));
  const auto& ph = Phase(p);
  const auto& value = Phase_Pattern(p, n).Slots.Value;
  Scattering_Vector s;
  s.v = {float(f.h), float(f.k), float(f.l)};
  s.kv = IHKL(r, n);
  // kv counts the propagation vectors from 1, and 0 means none. (1 0 0) with the vector (0 0 0.5)
  // becomes (1 0 0.5), which is why the indices are kept as floats.
  if (s.kv != 0)
    for (int c = 0; c < 3; ++c) s.v[std::size_t(c)] += ph.Kvec_Value[std::size_t(s.kv - 1)][std::size_t(c)];
  const std::size_t a = Phase_Slots::Cell_A - 1;
  auto& M = s.M;
  M[0][0] = value[a];
  M[1][1] = value[a + 1];
  M[2][2] = value[a + 2];
  M[1][2] = value[a + 3];
  M[0][2] = value[a + 4];
  M[0][1] = value[a + 5];
  const float h = s.v[0], k = s.v[1], l = s.v[2];
  s.t = M[0][0] * h * h + M[1][1] * k * k + M[2][2] * l * l + M[1][2] * k * l + M[0][2] * h * l + M[0][1] * h * k;
  return s;
}

// Q is the intensity-weighted derivative of the position with respect to 1/d^2, and dt is the
// change of 1/d^2 with one cell term. The products are added up because several cell terms can
// share one parameter code, so DERIV must have been zeroed for this reflection beforehand.
void Add_Cell_Derivatives(int n, int p, int kv, const std::array<float, 3>& v, float Q) {
  Reflection_Input::For_Each_Cell_Term(n, p, kv, v, [Q](Engine_State::Slot_Ref s, float dt) {
    if (s.Code > 0 && s.Code <= MaxPARAM) DERIV(s.Code) += s.Mult * Q * dt;
  });
}

namespace {

namespace S = Phase_Slots;

// Phase slots of the time-of-flight profile parameters (those that the constant-wavelength
// table names otherwise).
namespace Tof_Slots {
// Slot numbers count from 1, so the readers below take 1 off before indexing: Sig2 = 3 reads
// Value[2].
inline constexpr int Sig2 = 3, Sig1 = 4, Sig0 = 5, Alpha0 = 14, LorStr = 33, GSize = 34, Beta0 = 35, Alpha1 = 36,
                     Beta1 = 37, Gam2 = 46, Gam1 = 47, Gam0 = 48, LStr = 49, Alph0t = 60, Beta0t = 61, Alph1t = 62,
                     Beta1t = 63;
}
// Pattern global slots of a time-of-flight pattern.
namespace Tof_Global {
inline constexpr int Zero = 1, Dtt1 = 2, Dtt2 = 3, Ztherm = 4, Dtt1t = 5, Dtt2t = 6, Xcross = 7, Wcross = 8,
                     TOF_2Theta = 9;
}

int Nearest(float x) { return int(std::lround(x)); }

}  // namespace

// Brings the Lorentz factor to the current d and position, and stores what that adds to the
// derivatives as parts of kind Other in the reflection's overlap slot. It reads d from REFS(r, 4,
// n) and the position from REFS(r, 2, n), so both must be stored before the call.
void Follow_Lorentz_Factor(int r, int n, int p, const Scattering_Vector& sv, float I, bool derivatives,
                           std::span<const Position_Move> moves) {
  const int s = Overlap_Slot(r);
  const bool room = std::size_t(s) < Slot_Mixed_Parts.size();
  // The slot is reused by later reflections, so the parts of its previous holder are dropped
  // before any early return, even when no derivatives are wanted.
  if (room) Slot_Mixed_Parts[std::size_t(s)].clear();
  const float d = REFS(r, 4, n);
  const Reflection_Input::Lorentz_Now lorentz = Reflection_Input::Follow_Lorentz_Factor(n, r, 1, d, REFS(r, 2, n));
  if (!derivatives || !room || !lorentz.followed || Reflection_Input::Lorentz_Cancels(p)) return;
  auto& parts = Slot_Mixed_Parts[std::size_t(s)];
  // One part is kept per parameter code: a second contribution to the same code is added to the
  // part already there, weighted with its own multiplier.
  const auto add = [&](Engine_State::Slot_Ref slot, float c) {
    if (slot.Code <= 0 || slot.Code > MaxPARAM || c == 0.0f) return;
    for (Mixed_Kind_Part& m : parts)
      if (m.code == slot.Code) {
        m.c += slot.Mult * c;
        return;
      }
    parts.push_back({slot.Code, Kind::Other, slot.Mult * c});
  };
  // The slope is taken per unit of ln d, and ln d changes by -1/(2t) per unit of t = 1/d^2. With I
  // = 100, slope 1 and t = 0.25, c is -200. The test on t also keeps the division defined.
  if (lorentz.slope != 0.0f && sv.t > 0.0f) {
    // d moves with 1/d^2 by minus half its logarithm.
    const float c = -0.5f * I * lorentz.slope / sv.t;
    Reflection_Input::For_Each_Cell_Term(n, p, sv.kv, sv.v, [&](Engine_State::Slot_Ref slot, float dt) {
      if (slot.Code <= 0 || slot.Code > MaxPARAM || dt == 0.0f) return;
      for (Mixed_Kind_Part& m : parts)
        if (m.code == slot.Code) {
          m.c += slot.Mult * c * dt;
          return;
        }
      parts.push_back({slot.Code, Kind::Other, slot.Mult * c * dt});
    });
  }
  // Each move gives the change of position per unit of its parameter at fixed d; the change that
  // comes through d is already in the cell terms above.
  if (lorentz.position_slope != 0.0f)
    for (const Position_Move& m : moves) add(m.slot, I * lorentz.position_slope * m.dx);
}

// Gives the weight nf of the epithermal law and the two laws for each edge, which the caller
// blends with nf and 1 - nf. The crossover is in 1/d: at 1/d = Xc, z is 0 and nf is 0.5. For Xc =
// 1, Wc = 2 and d = 0.5, z = -2 and nf is about 0.998, so the epithermal law rules.
Two_Regime_Decay Two_Regime_Terms(int n, int p, float d) {
  namespace T = Tof_Slots;
  namespace G = Tof_Global;
  const auto& pt = Pattern(n);
  const auto value = [&](int slot) { return Phase_Pattern(p, n).Slots.Value[std::size_t(slot - 1)]; };
  const auto glb = [&](int slot) { return pt.Global.Value[std::size_t(slot - 1)]; };
  Two_Regime_Decay t;
  t.Xc = pt.xcross_i + glb(G::Xcross);
  t.Wc = pt.wcross_i + glb(G::Wcross);
  t.z = t.Wc * (t.Xc - 1.0f / d);
  t.nf = 0.5f * QZTV_TOF_Profiles::Erfc_Single(t.z);
  t.a_epi = (pt.Alpha0_i + value(T::Alpha0)) + (pt.Alpha1_i + value(T::Alpha1)) * d;
  t.a_th = (pt.Alpha0t_i + value(T::Alph0t)) - (pt.Alpha1t_i + value(T::Alph1t)) / d;
  t.b_epi = (pt.Beta0_i + value(T::Beta0)) + (pt.Beta1_i + value(T::Beta1)) * d;
  t.b_th = (pt.Beta0t_i + value(T::Beta0t)) - (pt.Beta1t_i + value(T::Beta1t)) / d;
  return t;
}

namespace {

// The layer broadening term o of a layered phase for reflections off the layer axis.
float Layer_Term(int p, const std::array<float, 3>& v, float d) {
  const auto& ph = Phase(p);
  const int a = ph.Layer_Axis;
  if (a < 1 || a > 3) return 0.0f;
  // The zero-based indices of the two other axes, in cyclic order: a = 3 gives 0 and 1, a = 2
  // gives 2 and 0. When both of those indices round to 0 the reflection lies along the layer axis
  // and gets no term.
  const int i = a % 3, j = (a + 1) % 3;
  if (Nearest(v[std::size_t(i)]) == 0 && Nearest(v[std::size_t(j)]) == 0) return 0.0f;
  const float rl = ph.Phase_Cell_Record.Rec_Lengths[std::size_t(a - 1)];
  return v[std::size_t(a - 1)] * rl * rl * d;
}

}  // namespace

void Calc_Reflection_Terms_Tof(int r, int n, int& hg_repair, int& hl_repair) {
  namespace T = Tof_Slots;
  namespace G = Tof_Global;
  // The contributions below are added to DERIV, so whatever the previous reflection on this thread
  // left there must go first.
  for (int q = 1; q <= MaxPARAM; ++q) DERIV(q) = 0.0f;
  const auto f = Reflection_Input::Decode_Irefs(IREFS(r, n));
  const int p = f.phase;
  const auto& pt = Pattern(n);
  const auto& ph = Phase(p);
  const auto& pp = Phase_Pattern(p, n);
  const int code = pp.Npr;
  const int s = Overlap_Slot(r);
  const auto value = [&](int slot) { return pp.Slots.Value[std::size_t(slot - 1)]; };
  const auto glb = [&](int slot) { return pt.Global.Value[std::size_t(slot - 1)]; };

  // Individual parameters of the reflection.
  const int g = SPEC_REF(r, n) ? ICOD(r, n) : 0;
  float DHG2 = 0.0f, DHLo = 0.0f, Shft = 0.0f, DUS1 = 0.0f, DYG2 = 0.0f;
  // g is the first of five consecutive phase slots of the reflection's own parameters: variance,
  // Lorentzian width, shift, then the d^2 parts of the variance and of the Lorentzian width. With
  // g = 0 they stay 0, and each derivative for them below is guarded by the same test.
  if (g > 0) {
    DHG2 = value(g);
    DHLo = value(g + 1);
    Shft = value(g + 2);
    DUS1 = value(g + 3);
    DYG2 = value(g + 4);
  }

  // Instrumental plus refined values.
  const float Sig2 = pt.Sig2_i + value(T::Sig2), Sig1 = pt.Sig1_i + value(T::Sig1), Sig0 = pt.Sig0_i + value(T::Sig0);
  const float Gam2 = pt.Gamma2_i + value(T::Gam2), Gam1 = pt.Gamma1_i + value(T::Gam1),
              Gam0 = pt.Gamma0_i + value(T::Gam0);
  float Alpha0 = 0.0f, Alpha1 = 0.0f, Beta0 = 0.0f, Beta1 = 0.0f;
  if (code > 7) {
    Alpha0 = pt.Alpha0_i + value(T::Alpha0);
    Alpha1 = pt.Alpha1_i + value(T::Alpha1);
    Beta0 = pt.Beta0_i + value(T::Beta0);
    Beta1 = pt.Beta1_i + value(T::Beta1);
  }

  // Scattering vector, d and the metric of the microstructure routines.
  const Scattering_Vector sv = Reflection_Vector(r, n, p);
  const auto& v = sv.v;
  const auto& M = sv.M;
  const int kv = sv.kv;
  const float h = v[0], k = v[1], l = v[2], t = sv.t;
  // t must be above 0 here; indices that are all zero would give an infinite d.
  const float d = 1.0f / std::sqrt(t);
  // This is (sin theta / lambda)^2 = 1/(4 d^2), the argument for the structure factor: d = 2 gives
  // 0.0625.
  const float s2 = 0.25f * t;
  const Metric3 metric = Reflection_Input::Full_Metric(M);

  const float dtt1 = pt.Dtt1_Total;
  const float o = Layer_Term(p, v, d);
  const float b = dtt1 * d * d * o;

  float Sst = 0.0f, Z = 0.0f, X = 0.0f;
  Micro_Derivatives dS{}, dZ{}, dX{};
  STRAIN(n, r, h, k, l, p, Sst, t, metric, &dS);
  Size_Broadening(n, r, 1, h, k, l, p, Z, t, metric, &dZ);
  Hkl_Peak_Shift(n, r, 1, h, k, l, p, d, X, t, metric, &dX);
  // Stored before gamma is formed, which reads it back. Gamma takes its absolute value, so a
  // negative strain term enters there by its size.
  HSS(s) = 2.35482f * Signed_Strain_Root(Sst);

  // Position and edge coefficients.
  const float g9 = glb(G::TOF_2Theta);
  const float Xc = pt.xcross_i + glb(G::Xcross), Wc = pt.wcross_i + glb(G::Wcross);
  float alpha = 0.0f, beta = 0.0f, nf = 0.0f, c10 = 0.0f;
  switch (code) {
    case 13:
      REFS(r, 2, n) = dtt1 * d + SL_I(r, n) + Shft + X;
      alpha = 1.0f / (Alpha0 + Alpha1 * g9 * d) + ALFI(r, n);
      beta = 1.0f / Beta0 + BETI(r, n);
      break;
    case 9:
      REFS(r, 2, n) = dtt1 * d + SL_I(r, n) + Shft + X;
      alpha = Alpha0 + ALFI(r, n) + Alpha1 / d;
      beta = Beta0 + BETI(r, n) + Beta1 / (d * d * d * d);
      break;
    case 7:
      REFS(r, 2, n) = dtt1 * d + SL_I(r, n) + Shft + X;
      break;
    case 10: {
      // Epithermal (short d) and thermal (long d) laws joined by the crossover function n.
      const Two_Regime_Decay tr = Two_Regime_Terms(n, p, d);
      const float z = tr.z;
      // nf, c10 and the two times are kept for the derivatives further down, which must use the
      // same blend as the position.
      nf = tr.nf;
      const float Te = glb(G::Zero) + pt.Zero_i + dtt1 * d;
      const float Tt = glb(G::Ztherm) + pt.Zerot_i + pt.Dtt1t_Total * d - pt.Dtt2t_Total / d;
      REFS(r, 2, n) = Shft + nf * Te + (1.0f - nf) * Tt;
      // The derivative of the blended position with respect to z. Since z = Wc (Xc - 1/d),
      // multiplying it by Wc gives the derivative for Xcross, and by Xc - 1/d the one for Wcross.
      c10 = 0.5f * (Te - Tt) * QZTV_TOF_Profiles::Erfc_Deriv_Single(z);
      // The laws are blended as times and the reciprocal is taken afterwards, so alpha and beta
      // are decay rates. Blended times of 20 give a rate of 0.05.
      alpha = 1.0f / (tr.a_th * (1.0f - nf) + tr.a_epi * nf);
      beta = 1.0f / (tr.b_th * (1.0f - nf) + tr.b_epi * nf);
      break;
    }
    default:
      break;
  }
  REFS(r, 4, n) = d;
  REFS(r, 5, n) = alpha;
  REFS(r, 6, n) = beta;

  // Gaussian variance and Lorentzian width.
  const float L = value(T::LorStr);
  // A variance, not a width. The layer term b is a full width, so its square is divided by
  // 5.54517746, the square of the 2.35482 used below to turn a standard deviation into a full
  // width.
  const float sigma2 = DHG2 + GGI(r, n) + Sig0 + b * b / 5.54517746f +
                       d * d * (DUS1 + Sig1 + (Sig2 + value(T::GSize)) * d * d + (1.0f - L) * (1.0f - L) * Sst);
  const float gamma =
      DHLo + Gam0 + CCI(r, n) + d * d * (DYG2 + Z + Gam2) + d * (Gam1 + value(T::LStr) + L * std::abs(HSS(s)));
  // Noted before the repair, so the record keeps the computed variance even when it is negative.
  // The four factors belong to Sig2, Sig1, Sig0 and GSize, and must match those in sigma2.
  Note_Gaussian_Variance(r, n, p, sigma2, REFS(r, 2, n), T::Sig2, {d * d * d * d, d * d, 1.0f, d * d * d * d});
  // HALFG holds the variance for this kind of pattern, and its square root is taken below, so a
  // negative value is replaced by a tiny positive one. Zero is accepted as it is.
  if (sigma2 >= 0.0f) {
    HALFG(r, n) = sigma2;
  } else {
    HALFG(r, n) = 1.0e-10f;
    hg_repair = -1;
    Note_Width_Repair(true, p, sigma2, REFS(r, 2, n), Width_Axis::Tof);
  }
  if (gamma >= 0.0f) {
    HALFL(r, n) = gamma;
  } else {
    HALFL(r, n) = 1.0e-10f;
    hl_repair = -1;
    Note_Width_Repair(false, p, gamma, REFS(r, 2, n), Width_Axis::Tof);
  }
  const float Hg = 2.35482f * std::sqrt(HALFG(r, n));
  float H = Hg, eta = 0.0f;
  // Without a Lorentzian part the peak keeps the Gaussian width and eta = 0. Otherwise both are
  // worked out from the two repaired widths.
  if (Tof_Lorentzian_Part(r, n, p)) TCH_Width_Eta(Hg, HALFL(r, n), H, eta);
  REFS(r, 1, n) = H;
  GAM(r, n) = eta;

  FF(r, n) = Job_Code_Structure_Factor(r, n, p, v, s2, Job_Code_Rules{});
  const int npar = Engine_State::Job.N_Refined_Par;
  // The correction and derivatives work with this local copy, so FF keeps F^2 as the structure
  // factor gave it.
  float I = FF(r, n);
  Reflection_Input::Preferred_Orientation_TOF(n, r, p, t, s2, v, M, I, npar > 0 ? 1 : 0);
  const auto lc = [&](int slot) { return Engine_State::Slot_Of(pp.Slots, slot); };
  const auto glc = [&](int slot) { return Engine_State::Slot_Of(pt.Global, slot); };
  // What moves the stored position with d held, by how much: the factor follows it through a
  // correction curve.
  static thread_local std::vector<Position_Move> moves;  // reused from reflection to reflection
  // The list outlives the call and is separate on each thread, so it must be emptied for each
  // reflection, also when no derivatives are wanted, because it is handed on below in either case.
  moves.clear();
  if (npar > 0) {
    if (g > 0) moves.push_back({lc(g + 2), 1.0f});
    if (code == 7 || code == 9 || code == 13) {
      moves.push_back({glc(G::Dtt1), d});
      if (ph.ModS != 0)
        for (int i = 0; i < 21; ++i)
          if (const int slot = Shift_Parameter_Slot(ph.ModS, i); slot > 0) moves.push_back({lc(slot), dX[std::size_t(i)]});
    } else if (code == 10) {
      moves.push_back({glc(G::Zero), nf});
      moves.push_back({glc(G::Dtt1), nf * d});
      moves.push_back({glc(G::Ztherm), 1.0f - nf});
      moves.push_back({glc(G::Dtt1t), (1.0f - nf) * d});
      moves.push_back({glc(G::Dtt2t), -(1.0f - nf) / d});
      moves.push_back({glc(G::Xcross), Wc * c10});
      moves.push_back({glc(G::Wcross), c10 * (Xc - 1.0f / d)});
    }
  }
  // Comes before the return for npar = 0 because the factor has to follow d and the position even
  // when nothing is refined.
  Follow_Lorentz_Factor(r, n, p, sv, I, npar > 0, moves);
  if (npar == 0) return;

  // Codes outside 1 to MaxPARAM are skipped. Slots that share a code add up, each with its
  // multiplier: 0.5 times 4 and 1 times 3 give 5.
  const auto add = [&](Engine_State::Slot_Ref slot, float c) {
    if (slot.Code > 0 && slot.Code <= MaxPARAM) DERIV(slot.Code) += slot.Mult * c;
  };
  if (value(S::Scale) != 0.0f) add(lc(S::Scale), I / value(S::Scale));

  // Position: the sign makes every entry the derivative of the shape's own argument.
  const float sg = code == 7 ? 1.0f : -1.0f;
  const float dtt2 = pt.Dtt2_Total;
  float Q = 0.0f;
  if (code == 7 || code == 9 || code == 13) {
    add(glc(G::Zero), sg * I);
    add(glc(G::Dtt1), sg * I * d);
    add(glc(G::Dtt2), sg * I * d * d);
    // The position changes with d by dtt1 + 2 dtt2 d, and d changes with 1/d^2 by -d^3/2. For dtt1
    // = 5000, dtt2 = 0, d = 2 and I = 1, the product is -20000, and sg = -1 makes Q 20000.
    Q = -sg * (0.5f * dtt1 + dtt2 * d) * I * d * d * d;
  } else if (code == 10) {
    add(glc(G::Zero), -I * nf);
    add(glc(G::Dtt1), -I * nf * d);
    add(glc(G::Ztherm), -I * (1.0f - nf));
    add(glc(G::Dtt1t), -I * (1.0f - nf) * d);
    add(glc(G::Dtt2t), I * (1.0f - nf) / d);
    add(glc(G::Xcross), -I * Wc * c10);
    add(glc(G::Wcross), -I * c10 * (Xc - 1.0f / d));
    // The same chain for the blended position: the slope of each law with its weight, plus Wc c10
    // / d^2 for the shift of the blend itself as d changes. The minus of -d^3/2 and that of sg
    // cancel.
    Q = 0.5f * I * d * d * d *
        (nf * dtt1 + (1.0f - nf) * (pt.Dtt1t_Total + pt.Dtt2t_Total / (d * d)) + Wc * c10 / (d * d));
  }
  if (g > 0) add(lc(g + 2), sg * I);
  Add_Cell_Derivatives(n, p, kv, v, Q);

  // Edge coefficients (alpha and beta as stored).
  const float a2 = alpha * alpha, b2 = beta * beta;
  if (code == 13) {
    add(lc(T::Alpha0), -a2 * I);
    add(lc(T::Alpha1), -g9 * d * a2 * I);
    add(lc(T::Beta0), -b2 * I);
    add(lc(T::Beta1), I);  // the third shape parameter
  } else if (code == 9) {
    // Here alpha and beta are linear in their parameters, so the factors are those of the sums
    // above, with no square of the rate.
    add(lc(T::Alpha0), I);
    add(lc(T::Alpha1), I / d);
    add(lc(T::Beta0), I);
    add(lc(T::Beta1), I / (d * d * d * d));
  } else if (code == 10) {
    add(lc(T::Alpha0), -a2 * nf * I);
    add(lc(T::Alpha1), -a2 * nf * d * I);
    add(lc(T::Beta0), -b2 * nf * I);
    add(lc(T::Beta1), -b2 * nf * d * I);
    add(lc(T::Alph0t), -a2 * (1.0f - nf) * I);
    // Positive, unlike its neighbours: the thermal time subtracts Alph1t / d, so a larger value
    // shortens the time and raises the rate.
    add(lc(T::Alph1t), a2 * (1.0f - nf) * I / d);
    add(lc(T::Beta0t), -b2 * (1.0f - nf) * I);
    add(lc(T::Beta1t), b2 * (1.0f - nf) * I / d);
  }

  // Gaussian variance.
  const float d2 = d * d, d4 = d2 * d2;
  // The factors repeat the powers of d in sigma2; a change to that formula has to be made here and
  // in the noted coefficients as well.
  add(lc(T::Sig2), I * d4);
  add(lc(T::Sig1), I * d2);
  add(lc(T::Sig0), I);
  add(lc(T::GSize), I * d4);
  if (g > 0) {
    add(lc(g), I);
    add(lc(g + 3), I * d2);
  }
  for (int i = 0; i < 15; ++i) add(lc(S::First_Strain + i), I * d * dS[std::size_t(i)]);

  // Lorentzian width.
  add(lc(T::Gam2), I * d2);
  add(lc(T::Gam1), I * d);
  add(lc(T::Gam0), I);
  add(lc(T::LStr), I * d);
  add(lc(T::LorStr), I * d);
  if (g > 0) {
    add(lc(g + 1), I);
    add(lc(g + 4), I * d2);
  }
  // The size term Z enters gamma multiplied by d^2, so its derivatives carry the same factor.
  for (int i = 0; i < 9; ++i) add(lc(S::First_Size + i), I * d2 * dZ[std::size_t(i)]);

  // The hkl-dependent shift moves the peak as the other position terms do.
  if (ph.ModS != 0)
    for (int i = 0; i < 21; ++i) {
      const int slot = Shift_Parameter_Slot(ph.ModS, i);
      if (slot > 0) add(lc(slot), sg * I * dX[std::size_t(i)]);
    }

  // Copies the finished row into the overlap slot, since DERIV is cleared for the next reflection.
  // All npar entries are written, zeros included, so none of the slot's earlier values remain
  // among them.
  for (int q = 1; q <= npar; ++q) DERSTO(s, q) = DERIV(q);
}

}  // namespace Peak_Profiles
