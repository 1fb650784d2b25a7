// The terms of one reflection of a constant-wavelength pattern, once per cycle: Bragg angle
// and stored position, Gaussian and Lorentzian widths, eta, structure factor, intensity
// corrections and the derivative coefficients of every refined parameter, kept in the
// reflection's overlap slot for the point routine.
#include "engine/parameters/Refinement_Codes.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/profiles/Microstructure.h"
#include "engine/profiles/pattern/Parameter_Kinds.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"
#include "engine/profiles/pattern/Profile_Passes.h"
#include "engine/profiles/pseudo_voigt.h"
#include "engine/reflections/Current_Lorentz.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/reflections/Reflection_Placement.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Slot_Ref.h"
#include "engine/structure_factors/Structure_Factors.h"
#include "platform/format.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace Peak_Profiles {

using namespace Run_Dimensions;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;

int Overlap_Ring_Size() { return std::max(MaxOVERL, TANN.ubound()); }

int Overlap_Slot(int k) { return k % Overlap_Ring_Size() + 1; }

void Hold_Reflections_In_Ring(int last) {
  Hold_Mixed_Kind_Parts(std::max(last + 1, Overlap_Ring_Size()));
  Hold_Fast_Tail_Cuts(std::max(last + 1, Overlap_Ring_Size()));
  Hold_PV_Positions(std::max(last + 1, Overlap_Ring_Size()));
  if (last < Overlap_Ring_Size()) return;
  const int size = last + 1;
  const int p_lo = DERSTO.lbound(2), p_hi = DERSTO.ubound(2);
  TANN.allocate(1, size, 0.0f);
  TANN2.allocate(1, size, 0.0f);
  HSS.allocate(1, size, 0.0f);
  DERSTO.allocate(1, size, p_lo, p_hi, 0.0f);
}

Reflection_Range Unpack_KR(std::int64_t kr) {
  return {int(kr % MaxREFLX), int(kr / MaxREFLX)};
}

float Resolved_Width(int n, float x) {
  const auto& pt = Pattern(n);
  float step = pt.Step;
  if (pt.Constant_Step != 1 && pt.NPTS >= 2 && TXV.allocated() && n >= TXV.lbound(2) && n <= TXV.ubound(2) &&
      pt.NPTS <= TXV.ubound(1)) {
    // The points about x: the first at or beyond it and the one before (the ends: the first or last pair).
    int lo = 1, hi = pt.NPTS;
    while (hi - lo > 1) {
      const int mid = lo + (hi - lo) / 2;
      (TXV(mid, n) < x ? lo : hi) = mid;
    }
    step = TXV(hi, n) - TXV(lo, n);
  }
  return Resolved_Step_Fraction * std::abs(step);
}

float Resolved_Gaussian_Width(int n, float x, float lorentzian) {
  const float resolved = Resolved_Width(n, x);
  if (!(lorentzian > 0.0f)) return resolved;
  if (!(lorentzian < resolved)) return 0.0f;  // the whole width is at least the Lorentzian one
  float H = 0.0f, eta = 0.0f;
  float low = 0.0f, high = resolved;  // the whole width grows with the Gaussian one
  for (int i = 0; i < 40; ++i) {
    const float mid = 0.5f * (low + high);
    TCH_Width_Eta(mid, lorentzian, H, eta);
    (H < resolved ? low : high) = mid;
  }
  return high;
}

namespace {
// What the drawn variance falls towards far below the resolved one, as a fraction of it.
constexpr float Drawn_Variance_Floor = 0.5f;
}  // namespace

Drawn_Variance Drawn_Gaussian_Variance(float v, float resolved) {
  const float s2 = resolved * resolved;
  if (v >= s2) return {v, 1.0f};
  if (!(resolved > 0.0f)) return {0.0f, 0.0f};  // below 0 with nothing resolved: repaired to no width
  // s2 (c + (1 - c) e^u): value s2 and slope 1 at v = s2, falling to c s2.
  const float fall = 1.0f - Drawn_Variance_Floor;
  const float e = std::exp((v - s2) / (fall * s2));
  return {s2 * (Drawn_Variance_Floor + fall * e), e};
}

float Repaired_Gaussian_Width(float HG2, int& flag, float x, int p, int n, Width_Axis axis, float lorentzian,
                              float* slope) {
  if (slope != nullptr) *slope = 1.0f;
  // A peak at least a step wide is drawn as it is, as is a Thompson-Cox-Hastings peak with a
  // square of 0 or more.
  const float step = Resolved_Width(n, x);
  if (HG2 >= step * step || (lorentzian > 0.0f && HG2 >= 0.0f)) return std::sqrt(HG2);
  float width = 0.0f;
  if (lorentzian > 0.0f) {
    // A Thompson-Cox-Hastings Gaussian width repaired from below 0 is the one that makes the
    // whole peak resolved with the Lorentzian width: a constant, no slope by its square.
    const float resolved = Resolved_Gaussian_Width(n, x, lorentzian);
    width = resolved > 0.0f ? resolved : 1.0e-10f;
    if (slope != nullptr) *slope = 0.0f;
  } else {
    const Drawn_Variance drawn = Drawn_Gaussian_Variance(HG2, step);
    if (slope != nullptr) *slope = drawn.slope;
    width = drawn.value > 0.0f ? std::sqrt(drawn.value) : 1.0e-10f;
  }
  if (HG2 < 0.0f) {
    flag = -1;
    Note_Width_Repair(true, p, HG2, x, axis, width);
  }
  return width;
}

float Repaired_Lorentzian_Width(float HL, int& flag, float x, int p, Width_Axis axis) {
  if (!(HL < 0.0f)) return HL;
  flag = -1;
  Note_Width_Repair(false, p, HL, x, axis);
  return 1.0e-10f;
}

namespace {

constexpr float Deg_Per_Rad = 57.29578f;
constexpr float Two_Deg_Per_Rad_Terms = 114.59155f;  // 360 / pi

// Nearest integer, halves away from zero.
int Nearest(float x) { return int(std::lround(x)); }

// The Gaussian broadening of a layered phase (squared, degrees^2) for the reflections with a
// component off the layer axis.
float Layer_Width2(int p, const Reflection_Input::Vec3& v, float d, float lambda, float cos_t) {
  const auto& ph = Phase(p);
  const int a = ph.Layer_Axis;
  if (a < 1 || a > 3) return 0.0f;
  const int i = a % 3, j = (a + 1) % 3;
  if (Nearest(v[std::size_t(i)]) == 0 && Nearest(v[std::size_t(j)]) == 0) return 0.0f;
  const float r = ph.Phase_Cell_Record.Rec_Lengths[std::size_t(a - 1)];
  const float e = v[std::size_t(a - 1)] * r * r * d;
  const float g = lambda * Two_Deg_Per_Rad_Terms * e / cos_t;
  return g * g;
}

}  // namespace

void Calc_Reflection_Terms(int k, int n, int& hg_repair, int& hl_repair) {
  namespace S = Phase_Slots;
  Clear_Point_Record(k);
  auto& deriv = DERIV;  // the thread's, looked up once
  for (int q = 1; q <= MaxPARAM; ++q) deriv(q) = 0.0f;
  const auto f = Reflection_Input::Decode_Irefs(IREFS(k, n));
  const int p = f.phase, w = f.wavelength;
  auto& pp = Phase_Pattern(p, n);
  if (pp.Phase_Contrib == 0) return;
  const auto& pt = Pattern(n);
  const auto& ph = Phase(p);
  const int code = pp.Npr;
  const auto value = [&](int slot) { return pp.Slots.Value[std::size_t(slot - 1)]; };
  const int j = Overlap_Slot(k);

  // Widths of the wavelength, and the five values of a selective group.
  const int uvw = (w == 2 && pt.Ratio_Negative == 1) ? S::U2 : S::U;
  const float U = value(uvw), V = value(uvw + 1), W = value(uvw + 2);
  const int g = SPEC_REF(k, n) ? ICOD(k, n) : 0;
  float Gsel = 0.0f, Lsel = 0.0f, Psel = 0.0f, Usel = 0.0f, Ysel = 0.0f;
  if (g > 0) {
    Gsel = value(g);
    Lsel = value(g + 1);
    Psel = value(g + 2);
    Usel = value(g + 3);
    Ysel = value(g + 4);
  }

  // Effective indices, 1/d^2 and the Bragg angle.
  Reflection_Input::Vec3 v{float(f.h), float(f.k), float(f.l)};
  const int kv = IHKL(k, n);
  if (kv != 0)
    for (int c = 0; c < 3; ++c) v[std::size_t(c)] += ph.Kvec_Value[std::size_t(kv - 1)][std::size_t(c)];
  const float A = value(S::Cell_A), B = value(S::Cell_A + 1), C = value(S::Cell_A + 2);
  const float D = value(S::Cell_A + 3), E = value(S::Cell_A + 4), F = value(S::Cell_A + 5);
  const float h = v[0], kk = v[1], l = v[2];
  const float t = A * h * h + B * kk * kk + C * l * l + D * kk * l + E * h * l + F * h * kk;
  const float d = 1.0f / std::sqrt(t);
  const float lambda = w == 2 ? pt.Lambda2 : pt.Lambda1;
  const float sin2 = t * lambda * lambda / 4.0f;
  if (sin2 > 1.0f) return;
  const float cos2 = 1.0f - sin2;
  const float T = std::sqrt(sin2 / cos2);
  TANN(j) = T;
  const float tth = 2.0f * std::atan(T);
  const float sin_2t = std::sin(tth), cos_2t = std::cos(tth);
  TANN2(j) = std::tan(tth);
  const float cos_t = std::sqrt(cos2), sin_t = std::sqrt(sin2);
  const float layer = Layer_Width2(p, v, d, lambda, cos_t);

  // Microstructure terms.
  Reflection_Input::Metric G{};
  G[0][0] = A;
  G[1][1] = B;
  G[2][2] = C;
  G[0][1] = F;
  G[0][2] = E;
  G[1][2] = D;
  const Metric3 metric = Reflection_Input::Full_Metric(G);
  float Sst = 0.0f, Fsz = 0.0f, sh = 0.0f;
  Micro_Derivatives dS{}, dF{}, dsh{};
  STRAIN(n, k, h, kk, l, p, Sst, t, metric, &dS);
  Size_Broadening(n, k, w, h, kk, l, p, Fsz, t, metric, &dF);

  const float z = value(S::Strain_Mix);
  float Up = 0.0f, Xp = 0.0f, Yp = 0.0f, DST = 0.0f;
  if (code == 7) {
    Up = U + Usel + (1.0f - z) * (1.0f - z) * Sst;
    DST = std::sqrt(std::abs(Sst));
    Xp = value(S::X) + z * DST;
    HSS(j) = Signed_Strain_Root(Sst);
    Yp = value(S::Y) + Ysel + Fsz;
  } else {
    Up = U + Sst;
  }

  Hkl_Peak_Shift(n, k, w, h, kk, l, p, T, sh, t, metric, &dsh);
  REFS(k, 2, n) = Psel + sh + tth * Deg_Per_Rad;
  REFS(k, 4, n) = d;
  const float pos = REFS(k, 2, n);
  const bool asym = pos <= pt.AsyLim;
  const float C1 = pt.Pattern_Kind_Mark ? cos_2t : cos_t;
  const float shifted = pos + pt.Global.Value[Global_Slots::SyCos - 1] * C1 + pt.Global.Value[Global_Slots::SySin - 1] * sin_2t;

  float HG2 = (Up * T + V) * T + W + value(S::GauSiz) / cos2 + GGI(k, n) + Gsel + layer;
  if (code == 11 && shifted <= 90.0f) HG2 += value(S::S_L) / (T * T);
  const float HL = code == 7 ? Repaired_Lorentzian_Width(Lsel + CCI(k, n) + Yp / cos_t + Xp * T, hl_repair, pos, p) : 0.0f;
  float drawn_slope = 1.0f;
  HALFG(k, n) = Repaired_Gaussian_Width(HG2, hg_repair, pos, p, n, Width_Axis::Two_Theta, HL, &drawn_slope);
  Note_Gaussian_Variance(k, n, p, HG2, pos, uvw, {T * T, T, 1.0f, 1.0f / cos2}, drawn_slope, HL);
  float H = HALFG(k, n);
  if (code == 7) {
    HALFL(k, n) = HL;
    float eta = 0.0f;
    TCH_Width_Eta(HALFG(k, n), HL, H, eta);
    GAM(k, n) = eta;
  }
  if (code == 11) {
    float HR2 = value(S::GauSiz) / cos2 + value(S::Ur + 2) + ((Sst + value(S::Ur)) * T + value(S::Ur + 1)) * T;
    if (shifted > 90.0f) HR2 += value(S::D_L) / (T * T);
    HALFL(k, n) = HR2 < 0.0f ? 1.0e-10f : std::sqrt(HR2);
  }
  REFS(k, 1, n) = H;

  Job_Code_Rules rules;
  rules.Main_Magnetic_Helix = true;
  rules.Store_Every_Magnetic_Part = true;
  rules.Modulated = true;
  FF(k, n) = Job_Code_Structure_Factor(k, n, p, v, t / 4.0f, rules);
  float P = FF(k, n);
  Reflection_Input::Preferred_Orientation_Corr(n, w, k, p, t, t / 4.0f, v, G, sin_t, P, 1);
  Prepare_Point_Record(k, n);

  const int npar = Engine_State::Job.N_Refined_Par;
  if (npar == 0) return;
  // A point gives each coefficient the factor of its slot's kind: a parameter that drives
  // slots of several kinds has its parts sorted here.
  static thread_local std::vector<Kind> kinds;  // reused from reflection to reflection
  Classify_Parameters(n, p, g, npar, kinds);
  Kind_Sorted_Derivatives sorted(j, &kinds, npar);
  const auto add = [&](Engine_State::Slot_Ref s, float c, Kind kind) { sorted.Add(s.Code, s.Mult, c, kind); };
  const auto code_of = [&](int slot) { return Engine_State::Slot_Of(pp.Slots, slot); };
  const auto glc = [&](int slot) { return Engine_State::Slot_Of(pt.Global, slot); };
  const float c2 = cos2;
  const float Q = (lambda * lambda / 4.0f) * Two_Deg_Per_Rad_Terms / (sin_t * cos_t) * P;

  if (value(S::Scale) != 0.0f) add(code_of(S::Scale), P / value(S::Scale), Kind::Other);
  // What enters the Gaussian square takes the slope of the square the peak is drawn with: here
  // for the shapes whose factors at a point take the whole width as the Gaussian one (the
  // Thompson-Cox-Hastings factors split the width and take it themselves).
  const float Pg = code == 7 ? P : P * drawn_slope;
  Pass_Cell_Width_Derivatives(pp, p, n, kv, v, Q, Pg, T, c2, uvw, sorted);
  for (int i = 0; i < 15; ++i)
    add(code_of(S::First_Strain + i), (code == 7 ? 0.5f * P * T : Pg * T * T) * dS[std::size_t(i)], Kind::Strain);
  // The strain mixing acts on the widths of code 7 and on eta of codes 5, 11 and 12 only.
  if (code == 7) add(code_of(S::Strain_Mix), P * DST * T, Kind::Z);
  else if (code == 5 || code == 11 || code == 12) add(code_of(S::Strain_Mix), P * REFS(k, 1, n), Kind::Z);
  switch (code) {
    case 7:
      add(code_of(S::X), P, Kind::X);
      add(code_of(S::Y), P / cos_t, Kind::Y);
      break;
    case 4:
      add(code_of(S::X), P, Kind::X);
      add(code_of(S::Y), P, Kind::Y);
      break;
    case 5:
    case 11:
    case 12:
      add(code_of(S::X), P * pos, Kind::X);
      break;
    case 6:
      add(code_of(S::X), 100.0f * P / pos, Kind::X);
      add(code_of(S::Y), 10000.0f * P / (pos * pos), Kind::Y);
      break;
    default:
      break;
  }
  if (code == 4 || code == 5 || code == 6 || code == 11 || code == 12) add(code_of(S::Shape1), P, Kind::Shape1);
  if (code == 7 && (ph.Size_Model != 0 || ph.Str == 2 || ph.Str == 3))
    for (int i = 0; i < 9; ++i) add(code_of(S::First_Size + i), P / cos_t * dF[std::size_t(i)], Kind::Size);
  if (((code == 7 || code == 12) && asym) || code == 4) {
    add(code_of(S::S_L), P, Kind::SL);
    add(code_of(S::D_L), P, Kind::DL);
  } else if (code == 11) {
    add(code_of(S::S_L), (shifted <= 90.0f ? Pg : P) / (T * T), Kind::SL);
    add(code_of(S::D_L), P / (T * T), Kind::DL);
  }
  if (code == 11) {
    add(code_of(S::Ur), P * T * T, Kind::UVWr);
    add(code_of(S::Ur + 1), P * T, Kind::UVWr);
    add(code_of(S::Ur + 2), P, Kind::UVWr);
    add(code_of(S::Etar0), P, Kind::MixR);
    add(code_of(S::Xr), P * pos, Kind::MixR);
  }
  if (g > 0) {
    add(code_of(g), Pg, Kind::Gsel);
    add(code_of(g + 2), P, Kind::Position);
    // The Lorentzian, U and Y addends act on the Thompson-Cox-Hastings widths only.
    if (code == 7) {
      add(code_of(g + 1), P, Kind::Lsel);
      add(code_of(g + 3), P * T * T, Kind::Gsel);
      add(code_of(g + 4), P / cos_t, Kind::Ysel);
    }
  }
  add(glc(Global_Slots::Zero), P, Kind::Position);
  add(glc(Global_Slots::SyCos), P * C1, Kind::Position);
  add(glc(Global_Slots::SySin), P * sin_2t, Kind::Position);
  add(code_of(S::Zero_ph), P, Kind::Position);
  add(code_of(S::SyCos_ph), P * C1, Kind::Position);
  add(code_of(S::SySin_ph), P * sin_2t, Kind::Position);
  const float P_dpos_dlambda = Two_Deg_Per_Rad_Terms * T * P / pt.Lambda1;
  add(glc(Global_Slots::Lambda), P_dpos_dlambda, Kind::Position);
  if (asym) {
    add(code_of(S::Asy1), -P / T, Kind::AsyA);
    add(code_of(S::Asy2), -P / T, Kind::AsyB);
    add(code_of(S::Asy3), -P / TANN2(j), Kind::AsyA);
    add(code_of(S::Asy4), -P / TANN2(j), Kind::AsyB);
  }
  if (ph.ModS != 0) {
    for (int i = 0; i < 21; ++i) {
      const int slot = Shift_Parameter_Slot(ph.ModS, i);
      if (slot > 0) add(code_of(slot), P * dsh[std::size_t(i)], Kind::Position);
    }
  }
  if (!Reflection_Input::Lorentz_Cancels(p))
    Lorentz_Position_Terms(ph.ModS, g, dsh, P * Reflection_Input::Row_Position_Slope(n, k),
                           [&](int slot, float c) { add(code_of(slot), c, Kind::Other); });
  // The mixing is formed at the stored position (Mixing): what moves that position (the cell
  // and the propagation vector, the wavelength, the shift model, a group's position addend)
  // moves eta by its slope in the angle.  Nothing is added where the slope is 0.
  float deta = 0.0f;
  if (code == 5 || code == 11 || code == 12) deta = value(S::X);
  else if (code == 6) deta = -(100.0f * value(S::X) + 20000.0f * value(S::Y) / pos) / (pos * pos);
  const float deta_right = code == 11 ? value(S::Xr) : 0.0f;
  for (const auto& [slope, kind] : {std::pair{deta, Kind::Shape1}, std::pair{deta_right, Kind::MixR}}) {
    if (slope == 0.0f) continue;
    // Q dt is twice P times the move of the stored position.
    Pass_Cell_Derivatives(pp, p, n, kv, v, 0.5f * Q * slope, kind, sorted);
    add(glc(Global_Slots::Lambda), P_dpos_dlambda * slope, kind);
    if (g > 0) add(code_of(g + 2), P * slope, kind);
    if (ph.ModS != 0)
      for (int i = 0; i < 21; ++i) {
        const int slot = Shift_Parameter_Slot(ph.ModS, i);
        if (slot > 0) add(code_of(slot), P * dsh[std::size_t(i)] * slope, kind);
      }
  }
  for (int q = 1; q <= npar; ++q) DERSTO(j, q) = deriv(q);
  Keep_Point_Record_Row(k, n, npar, kinds);
}

}  // namespace Peak_Profiles
