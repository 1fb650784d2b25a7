// The fast profile pass of constant-wavelength patterns of plain crystal structures and
// profile-matching phases (profiles 5, 7 and 12, no size, strain or shift models): the
// per-reflection terms without propagation vectors, instrumental Gaussian additions or
// per-reflection corrections, and the per-point derivative chain formed inline.
#include "engine/parameters/Refinement_Codes.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/profiles/Peak_Shapes.h"
#include "engine/profiles/pattern/Laid_Out_Sums.h"
#include "engine/profiles/pattern/Optimised_Point_Pass.h"
#include "engine/profiles/pattern/PV_Point_Block.h"
#include "engine/profiles/pattern/Parameter_Kinds.h"
#include "engine/profiles/pattern/Pass_Peak_Values.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"
#include "engine/profiles/pattern/Profile_Passes.h"
#include "engine/profiles/pseudo_voigt.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Slot_Ref.h"
#include "engine/structure_factors/Structure_Factors.h"
#include "numerics/profiles/QZTV_CW_Profiles.h"
#include "platform/format.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

namespace Peak_Profiles {

using namespace Run_Dimensions;
using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
namespace SF = Structure_Factors;

namespace {

namespace S = Phase_Slots;
constexpr float Two_Deg_Per_Rad = 114.59155f;

thread_local Background_Cursor Fast_Cursor;  // per thread, as the points run in blocks

// The Gaussian tail cut of the pseudo-Voigt reflection in each overlap slot, formed with its
// terms (everything it reads is then in place) rather than at every point it reaches; NaN
// where the terms did not form it.
std::vector<float> Fast_Tail_Cuts;

// What the side-by-side pseudo-Voigt peaks read of each overlap slot whose tail cut is formed
// (profile 5): its peak position with the pattern's shifts, width, mixing, cut and asymmetry.
PV_Ring_Inputs Fast_Inputs;
// And what the point reads of the reflection's phase in such a slot.
struct Laid_Peak {
  int p = 0;
  float scale = 0.0f, X = 0.0f;
  bool asym_on = false;
};
std::vector<Laid_Peak> Laid_Peaks;

// Each overlap slot's derivative coefficients in the layout of the kinds of this pass.
Laid_Out_Slot_Rows Fast_Rows;

// The kind of each refined parameter 1..npar (entry 0 unused) of a reflection of phase p in
// pattern n in this pass.  Profiles 5 and 7: the kind of the last listed slot it drives,
// anything unlisted Kind::Other, each kind with one factor at a point (Fast_Kind_Factors);
// profile 12 takes the kinds and factors of the general routine of its shape.
void Fast_Pass_Kinds(int n, int p, const Engine_State::Pattern_Record& pt, const Engine_State::Phase_Pattern_Record& pp,
                     int npr, bool asym, int npar, std::vector<Kind>& kinds) {
  if (npr == 12) {
    Classify_Parameters(n, p, 0, npar, kinds);
    return;
  }
  kinds.assign(std::size_t(npar + 1), Kind::Other);
  const auto mark = [&](int code, Kind k) {
    if (code > 0 && code <= npar) kinds[std::size_t(code)] = k;
  };
  const auto slot = [&](int s, Kind k) { mark(pp.Slots.Lcode[std::size_t(s - 1)], k); };
  for (int c = 0; c < 3; ++c) slot(S::U + c, Kind::UVW);
  for (int c = 0; c < 3; ++c) slot(S::U2 + c, Kind::UVW2);
  slot(S::GauSiz, Kind::GauSiz);
  if (npr == 7) {
    slot(S::X, Kind::X);
    slot(S::Y, Kind::Y);
    if (asym) {
      slot(S::S_L, Kind::SL);
      slot(S::D_L, Kind::DL);
    }
  }
  for (int g : {Global_Slots::Zero, Global_Slots::SyCos, Global_Slots::SySin, Global_Slots::Lambda})
    mark(pt.Global.Lcode[std::size_t(g - 1)], Kind::Position);
  if (asym) {
    slot(S::Asy1, Kind::AsyA);
    slot(S::Asy3, Kind::AsyA);
    slot(S::Asy2, Kind::AsyB);
    slot(S::Asy4, Kind::AsyB);
  }
  for (int c = 0; c < 6; ++c) slot(S::Cell_A + c, Kind::Cell);
  if (npr == 5) {
    slot(S::Shape1, Kind::Shape1);
    slot(S::X, Kind::X);
  }
}

// The factor of each kind of Fast_Pass_Kinds at a point: the Gaussian widths, the Lorentzian
// widths (profile 7), the position (the cell's coefficients are twice the position's), the
// asymmetry and the mixing (profile 5); 1 for the rest.
Kind_Factors Fast_Kind_Factors(int npr, bool asym, float f_gauss, float f_lorentz, float f_pos, float f_eta, float f_sl,
                               float f_dl, float fa_a, float fb_a) {
  Kind_Factors f = Unit_Factors;
  for (Kind k : {Kind::UVW, Kind::UVW2, Kind::GauSiz}) f[std::size_t(k)] = f_gauss;
  if (npr == 7) {
    f[std::size_t(Kind::X)] = f[std::size_t(Kind::Y)] = f_lorentz;
    if (asym) {
      f[std::size_t(Kind::SL)] = f_sl;
      f[std::size_t(Kind::DL)] = f_dl;
    }
  }
  f[std::size_t(Kind::Position)] = f_pos;
  if (asym) {
    f[std::size_t(Kind::AsyA)] = fa_a;
    f[std::size_t(Kind::AsyB)] = fb_a;
  }
  f[std::size_t(Kind::Cell)] = 0.5f * f_pos;
  if (npr == 5) f[std::size_t(Kind::Shape1)] = f[std::size_t(Kind::X)] = f_eta;
  return f;
}

// The mixing eta = Shape1 + X 2theta of profiles 5 and 12 is formed at the stored position,
// which the cell moves: a cell coefficient (twice the position's) also moves eta by X times
// the position's move.
void Eta_Follows_Cell(Kind_Factors& f, float X) {
  if (X != 0.0f) f[std::size_t(Kind::Cell)] += 0.5f * X * f[std::size_t(Kind::Shape1)];
}

// The shared shape record as the scalar form of the point routine leaves it when its last
// reflection (record_of) or its last within the window (factor_of) was a side-by-side peak of
// `block` (-1: not so); the point's reflections begin at `first`.
void Fast_Shape_Record(int n, int first, int record_of, int factor_of, const PV_Point_Block& block) {
  using B = PV_Point_Block;
  auto& st = Profile_Point_State;
  const auto slot_value = [n](int r, int slot) {
    const auto& pp = Phase_Pattern(Reflection_Input::Decode_Irefs(IREFS(r, n)).phase, n);
    return pp.Slots.Value[std::size_t(slot - 1)];
  };
  if (record_of > 0) {
    const std::size_t l = std::size_t(record_of - first), q = std::size_t(Overlap_Slot(record_of));
    st.phase = Reflection_Input::Decode_Irefs(IREFS(record_of, n)).phase;
    st.asym_on = Pattern(n).AsyLim >= REFS(record_of, 2, n);
    st.s_l = SL_I(record_of, n) + slot_value(record_of, S::S_L);
    st.d_l = DL_I(record_of, n) + slot_value(record_of, S::D_L);
    st.asym_option = false;
    st.delta = block.Get(B::Delta, l);
    st.fwhm = REFS(record_of, 1, n);
    st.tth_peak = Fast_Inputs.Field(B::In::Tth)[q];
  }
  if (factor_of > 0) {
    const std::size_t l = std::size_t(factor_of - first);
    const float eta = Fast_Inputs.Field(B::In::Eta)[std::size_t(Overlap_Slot(factor_of))];
    const float xr = block.Get(B::XX, l), G = block.Get(B::G, l);
    const float pv = PV_Value(eta, xr, G);
    st.deriv_factor = pv != 0.0f ? PV_Derivative_X(eta, xr, G) / pv : 0.0f;
  }
}

// The nuclear structure factor of the fast pass.  The nuclear member serves: unit and object
// scatterers are then treated as everywhere else.
void Calc_Reflection_Terms_Fast_Part(SF::Strfac_Arguments& args) { SF::Nuclear_Strfac(args); }

}  // namespace

void Hold_Fast_Tail_Cuts(int slots) {
  const std::size_t size = std::size_t(slots) + 1;
  if (Fast_Tail_Cuts.size() < size) Fast_Tail_Cuts.resize(size, std::numeric_limits<float>::quiet_NaN());
  Fast_Rows.Hold(slots, Job.N_Refined_Par);
  Fast_Inputs.Size(size);
  if (Laid_Peaks.size() < size) Laid_Peaks.resize(size);
}

void Calc_Reflection_Terms_Fast(int r, int n, int& hg_flag, int& hl_flag) {
  for (int q = 1; q <= MaxPARAM; ++q) DERIV(q) = 0.0f;
  if (std::size_t(Overlap_Slot(r)) < Fast_Tail_Cuts.size())
    Fast_Tail_Cuts[std::size_t(Overlap_Slot(r))] = std::numeric_limits<float>::quiet_NaN();
  if (std::size_t(Overlap_Slot(r)) < Fast_Inputs.Slots()) Fast_Inputs.Clear(std::size_t(Overlap_Slot(r)));
  Fast_Rows.Reset(Overlap_Slot(r));
  const auto f = Reflection_Input::Decode_Irefs(IREFS(r, n));
  const int p = f.phase, w = f.wavelength;
  const auto& pp = Phase_Pattern(p, n);
  if (pp.Phase_Contrib == 0) return;
  const auto& ph = Phase(p);
  const auto& pt = Pattern(n);
  const int npar = Job.N_Refined_Par;
  const int q = Overlap_Slot(r);
  const auto value = [&](int slot) { return pp.Slots.Value[std::size_t(slot - 1)]; };

  const float h = float(f.h), k = float(f.k), l = float(f.l);
  const Pass_Metric m = Pass_Reciprocal_Metric(pp, h, k, l);
  const float s2 = m.s2;
  const Reflection_Input::Metric& G = m.G;
  const float lambda = w == 2 ? pt.Lambda2 : pt.Lambda1;
  const int uvw = (w == 2 && pt.Ratio_Negative == 1) ? S::U2 : S::U;
  const float U = value(uvw), V = value(uvw + 1), W = value(uvw + 2);
  const int npr = pp.Npr;

  const float sin2 = 0.25f * lambda * lambda * s2;
  if (sin2 > 1.0f) return;
  const Pass_Bragg_Angle b = Pass_Bragg_Terms(sin2, q);
  const float t = b.t, theta = b.theta, cos_t = b.cos_t, c2 = b.c2;
  REFS(r, 2, n) = Two_Deg_Per_Rad * theta;
  REFS(r, 4, n) = std::sqrt(1.0f / s2);
  const float pos = REFS(r, 2, n);
  const bool asym = pt.AsyLim >= pos;

  const float Hg2 = W + value(S::GauSiz) / c2 + (V + U * t) * t;
  const float Hl = npr == 7 ? Repaired_Lorentzian_Width(value(S::X) * t + CCI(r, n) + value(S::Y) * std::sqrt(t * t + 1.0f),
                                                       hl_flag, pos, p)
                            : 0.0f;
  float drawn_slope = 1.0f;
  const float Hg = Repaired_Gaussian_Width(Hg2, hg_flag, pos, p, n, Width_Axis::Two_Theta, Hl, &drawn_slope);
  Note_Gaussian_Variance(r, n, p, Hg2, pos, uvw, {t * t, t, 1.0f, 1.0f / c2}, drawn_slope, Hl);
  HALFG(r, n) = Hg;
  float dH_dHg = 1.0f, dH_dHl = 0.0f;
  if (npr == 7) {
    HALFL(r, n) = Hl;
    float H = 0.0f, qr = 0.0f, eta = 0.0f;
    TCH_Width_Eta_Select(0, Hg, Hl, H, qr, &eta);
    GAM(r, n) = eta;
    REFS(r, 1, n) = H;
    if (npar > 0) TCH_Width_Eta_Select(1, Hg, Hl, H, qr, nullptr, &dH_dHg, &dH_dHl);
  } else {
    REFS(r, 1, n) = Hg;
  }

  float F2 = FF(r, n);
  if (ph.Jbt == 0) {
    SF::Strfac_Arguments a = SF::Phase_Arguments(n, r, p, {h, k, l}, s2 / 4.0f);
    Calc_Reflection_Terms_Fast_Part(a);
    F2 = a.F2;
  }
  FF(r, n) = F2;
  float R = F2;
  Reflection_Input::Vec3 v{h, k, l};
  Reflection_Input::Preferred_Orientation_Corr(n, w, r, p, s2, s2 / 4.0f, v, G, std::sqrt(sin2), R, npar > 0 ? 1 : 0);
  if (npr == 5 && std::size_t(q) < Fast_Tail_Cuts.size()) {
    const float eta = value(S::X) * pos + value(S::Shape1);
    const float cut =
        Pseudo_Voigt_Tail_Cut(r, n, p, value(S::Scale), eta, REFS(r, 1, n), pp.Slots.Value.data(), TANN(q), TANN2(q), asym);
    Fast_Tail_Cuts[std::size_t(q)] = cut;
    if (std::size_t(q) < Fast_Inputs.Slots()) {
      using In = PV_Ring_Inputs;
      const auto set = [q](int field, float x) { Fast_Inputs.Field(field)[std::size_t(q)] = x; };
      set(In::Tth, Pass_Peak_Position(pt, pos));
      set(In::H, REFS(r, 1, n));
      set(In::Window_H, Window_Width(r, n, IREFS(r, n), REFS(r, 1, n)));
      set(In::Eta, eta);
      set(In::Cut, cut);
      set(In::T, TANN(q));
      set(In::T2, TANN2(q));
      set(In::A1, value(S::Asy1));
      set(In::A2, value(S::Asy2));
      set(In::A3, value(S::Asy3));
      set(In::A4, value(S::Asy4));
      set(In::Asym, asym ? 1.0f : 0.0f);
      if (std::size_t(q) < Laid_Peaks.size()) Laid_Peaks[std::size_t(q)] = {p, value(S::Scale), value(S::X), asym};
    }
  }
  if (npar == 0) return;

  // A parameter that drives slots of several kinds has its parts sorted by kind, each to take
  // its own factor at a point.
  static thread_local std::vector<Kind> kinds;  // reused from reflection to reflection
  Fast_Pass_Kinds(n, p, pt, pp, npr, asym, npar, kinds);
  Kind_Sorted_Derivatives sorted(q, &kinds, npar);
  const auto add = [&](Engine_State::Slot_Ref s, float c, Kind kind) { sorted.Add(s.Code, s.Mult, c, kind); };
  const auto code_of = [&](int slot) { return Engine_State::Slot_Of(pp.Slots, slot); };
  if (value(S::Scale) != 0.0f) add(code_of(S::Scale), R / value(S::Scale), Kind::Other);
  const float Gc = 0.25f * lambda * lambda * Two_Deg_Per_Rad * R / (std::sqrt(sin2) * cos_t);
  // The Gaussian widths through H, and through the square the peak is drawn with.
  const float gw = (npr == 7 ? dH_dHg : 1.0f) * drawn_slope;
  // This pass leaves the propagation vectors out.
  Pass_Cell_Width_Derivatives(pp, p, n, 0, v, Gc, R * gw, t, c2, uvw, sorted);
  if (npr == 7) {
    add(code_of(S::X), 2.0f * R * dH_dHl * t, Kind::X);
    add(code_of(S::Y), 2.0f * R * dH_dHl / cos_t, Kind::Y);
  } else {
    add(code_of(S::X), R * pos, Kind::X);
    add(code_of(S::Shape1), R, Kind::Shape1);
  }
  // S_L and D_L shape only the asymmetric profiles: the plain pseudo-Voigt does not read them.
  if (asym && npr != 5) {
    add(code_of(S::S_L), R, Kind::SL);
    add(code_of(S::D_L), R, Kind::DL);
  }
  // The mixing of profiles 5 and 12 is formed at the stored position, which the wavelength
  // moves as well as the peak (the cell's share is a factor at the point: Eta_Follows_Cell).
  if (npr != 7 && value(S::X) != 0.0f)
    add(Engine_State::Slot_Of(pt.Global, Global_Slots::Lambda), Two_Deg_Per_Rad * R * t / pt.Lambda1 * value(S::X),
        Kind::Shape1);
  Pass_Position_Derivatives(pt, pp, q, R, b, pos, asym, sorted);
  // The row laid out by kind, for the points' sums.
  Fast_Rows.Keep(q, kinds, npar);
}

namespace {

// The fast pass at a point: profiles 5, 7 and 12, the pseudo-Voigt peaks whose terms laid their
// inputs out (profile 5) worked out side by side before the loop, the derivatives by the
// factors of Fast_Kind_Factors (profile 12: of its general routine).
struct Fast_Point {
  struct Peak : Point_Peak {
    bool asym_on = false;
    int npr = 5;
  };
  static constexpr Product_Order order = Product_Order::Intensity_First;

  const Engine_State::Pattern_Record& pt;
  const float x;
  const int first;
  PV_Point_Block& block;
  bool any_laid = false;
  const unsigned char* laid = nullptr;
  const float *in_window = nullptr, *omega = nullptr, *asym_A = nullptr, *lp = nullptr, *ff = nullptr, *corr = nullptr;
  const float* laid_eta = nullptr;
  // The last reflection a side-by-side peak was taken for and the last such within its window,
  // whose shape record and derivative factor are formed after the loop as the scalar form
  // leaves them (-1: none, or a later reflection formed its own).
  int record_of = -1, factor_of = -1;

  // The pseudo-Voigt peaks whose terms laid their inputs out (profile 5) worked out side by
  // side, by the operations of the scalar form of Reflection in its order: slots j0 .. ring, then
  // from 1 on.
  [[gnu::always_inline]] Fast_Point(int n, float x_point, int first_r, int last, bool refine)
      : pt(Pattern(n)), x(x_point), first(first_r), block(Point_Block()), n_(n) {
    static thread_local std::vector<unsigned char> point_laid;
    auto& lays = point_laid;
    const int ring = Overlap_Ring_Size();
    if (first > 0 && last >= first && Fast_Inputs.Slots() > std::size_t(ring)) {
      const std::size_t count = std::size_t(last - first + 1), j0 = std::size_t(Overlap_Slot(first));
      lays.resize(count);
      std::size_t j = j0;
      for (std::size_t r = 0; r < count; ++r, j = j == std::size_t(ring) ? 1 : j + 1) {
        const float cut = Fast_Tail_Cuts[j];
        lays[r] = cut == cut;
        any_laid = any_laid || lays[r];
      }
      if (any_laid) {
        const float wdt2 = pt.Wdt * pt.Wdt;
        block.Size(count);
        const std::size_t run = std::min(count, std::size_t(ring) + 1 - j0);
        block.Distances(Fast_Inputs, j0, 0, run, x, wdt2, true);
        if (run < count) block.Distances(Fast_Inputs, 1, run, count - run, x, wdt2, true);
        block.Exponentials(Fast_Inputs, j0, std::size_t(ring), count, lays.data());
        block.Values(Fast_Inputs, j0, 0, run, refine);
        if (run < count) block.Values(Fast_Inputs, 1, run, count - run, refine);
      }
    }
    using B = PV_Point_Block;
    if (any_laid) {
      laid = lays.data();
      in_window = block.Field(B::In_Window);
      omega = block.Field(B::Omega);
      asym_A = block.Field(B::A);
      // The intensity factors, structure factors and corrections of the reflections
      // first..last lie side by side (the first index runs fastest): read by r - first.
      lp = &REFS(first, 3, n);
      ff = &FF(first, n);
      corr = &CORR(first, n);
    }
    laid_eta = Fast_Inputs.Slots() > 0 ? Fast_Inputs.Field(B::In::Eta) : nullptr;
  }

  template <class Sum>
  [[gnu::always_inline]] bool Reflection(int r, int q, Sum& point) {
    const int n = n_;
    auto& st = Profile_Point_State;
    const std::size_t l = std::size_t(r - first);
    if (any_laid && laid[l]) {
      const Laid_Peak& lk = Laid_Peaks[std::size_t(q)];
      const int p = lk.p;
      st.eta_current[std::size_t(p - 1)][std::size_t(n - 1)] = laid_eta[std::size_t(q)];
      record_of = r;
      if (in_window[l] == 0.0f) return true;
      factor_of = r;
      Peak pk;
      pk.p = p;
      pk.asym_on = lk.asym_on;
      pk.v = omega[l];
      pk.asym.a = asym_A[l];
      pk.lp = lp[l];
      pk.scale = lk.scale;
      pk.ff = ff[l];
      pk.corr = corr[l];
      point.Add(r, q, pk, !(pk.v <= 0.0f), [&] {
        Kind_Factors f = Laid_Factors(r, l, pk);
        Eta_Follows_Cell(f, lk.X);
        return f;
      });
      return true;
    }
    const int p = Reflection_Input::Decode_Irefs(IREFS(r, n)).phase;
    const auto& pp = Phase_Pattern(p, n);
    const auto value = [&](int slot) { return pp.Slots.Value[std::size_t(slot - 1)]; };
    const int npr = pp.Npr;
    record_of = -1;
    const float tth_k = REFS(r, 2, n);
    const bool asym_on = pt.AsyLim >= tth_k;
    const float H = REFS(r, 1, n);
    const float P = Pass_Peak_Position(pt, tth_k);
    const float delta = x - P;
    const float eta = npr == 7 ? GAM(r, n) : value(S::X) * tth_k + value(S::Shape1);
    st.eta_current[std::size_t(p - 1)][std::size_t(n - 1)] = eta;
    Set_Point_Peak_Record(st, p, asym_on, delta, H, P, SL_I(r, n) + value(S::S_L), DL_I(r, n) + value(S::D_L));
    const float z = delta / H;
    if (!In_Point_Window(delta / Window_Width(r, n, IREFS(r, n), H), pt.Wdt)) return true;
    const float xr = z * z;
    Peak pk;
    if (asym_on)
      pk.asym = Asymmetry_At<false>(z, value(S::Asy1), value(S::Asy2), value(S::Asy3), value(S::Asy4), TANN(q), TANN2(q));
    float v = 0.0f, dfac = 0.0f, G = 0.0f;
    if (npr == 5) {
      // One exponential for the value and both derivatives; none where the Gaussian term can no
      // longer show in the printed counts.
      const float tail_cut = std::size_t(q) < Fast_Tail_Cuts.size() ? Fast_Tail_Cuts[std::size_t(q)]
                                                                  : std::numeric_limits<float>::quiet_NaN();
      const float cut = tail_cut == tail_cut ? tail_cut
                                             : Pseudo_Voigt_Tail_Cut(r, n, p, value(S::Scale), eta, H,
                                                                     pp.Slots.Value.data(), TANN(q), TANN2(q), asym_on);
      G = 2.7725887f * xr >= cut ? 0.0f : Gaussian_Factor(xr);
      const float pv = PV_Value(eta, xr, G);
      v = pv / H;
      dfac = pv != 0.0f ? PV_Derivative_X(eta, xr, G) / pv : 0.0f;
    } else if (npr == 7 || npr == 12) {
      v = Asymmetric_Point_Value(st, eta, x);
    } else {
      Run_IO::Stop_With_Message(" Illegal profile function request", 1);
      return false;
    }
    st.deriv_factor = dfac;
    factor_of = -1;
    pk.p = p;
    pk.asym_on = asym_on;
    pk.npr = npr;
    pk.v = v;
    Take_Stored_Intensity(pk, r, n, value(S::Scale));
    const Point_Asymmetry& s = pk.asym;
    const float X = value(S::X);
    if (npr == 12) {
      point.Add(r, q, pk, !(v * s.a <= 1.0e-10f), [&] {
        Kind_Factors f = Axial_Kind_Factors(H, v * s.a, s.Fa / s.a, s.Fb / s.a, s.a, s.dSa_dz);
        Eta_Follows_Cell(f, X);
        return f;
      });
      return true;
    }
    point.Add(r, q, pk, !(v <= 0.0f), [&] {
      Kind_Factors f = Scalar_Factors(r, pk, H, delta, z, xr, G, dfac);
      if (npr == 5) Eta_Follows_Cell(f, X);
      return f;
    });
    return true;
  }

  // The kinds of the refined parameters depend on the phase and the asymmetry's switch only.
  struct Kinds_Key {
    int p = 0;
    bool asym_on = false;
    bool operator==(const Kinds_Key&) const = default;
  };
  [[gnu::always_inline]] static Kinds_Key Kinds_Key_Of(const Peak& pk) { return {pk.p, pk.asym_on}; }
  static void Classify(int n, const Peak& pk, int npar, std::vector<Kind>& kinds) {
    Fast_Pass_Kinds(n, pk.p, Pattern(n), Phase_Pattern(pk.p, n), pk.npr, pk.asym_on, npar, kinds);
  }

  [[gnu::always_inline]] static const Laid_Out_Slot_Rows& Rows() { return Fast_Rows; }
  [[gnu::always_inline]] static Background_Cursor& Cursor() { return Fast_Cursor; }
  [[gnu::always_inline]] void Finish(int n, int first_r) const {
    if (record_of > 0 || factor_of > 0) Fast_Shape_Record(n, first_r, record_of, factor_of, block);
  }

 private:
  // The factors of the side-by-side peak of reflection r, place l in the block.
  [[gnu::always_inline]] Kind_Factors Laid_Factors(int r, std::size_t l, const Peak& pk) const {
    using B = PV_Point_Block;
    const float v = pk.v;
    // The lanes leave the mixing's factor 0 where the value is below 1e-10.
    const float f_eta = v >= 1.0e-10f ? block.Get(B::Mix, l)
                                      : PV_Derivative_Eta(block.Get(B::XX, l), block.Get(B::G, l)) / (REFS(r, 1, n_) * v);
    return Fast_Kind_Factors(5, pk.asym_on, block.Get(B::Width, l), 0.0f, block.Get(B::Position, l), f_eta, 0.0f, 0.0f,
                             block.Get(B::AsyA, l), block.Get(B::AsyB, l));
  }

  // The factor of each kind: the derivative of the point's intensity over the reflection's
  // stored coefficient and I_k.  Profile 7 takes the slopes that the asymmetric shape returns
  // (through H and eta); profile 5 those of the pseudo-Voigt (at xr = z^2 with the Gaussian
  // factor G and the relative slope dfac).
  [[gnu::always_inline]] Kind_Factors Scalar_Factors(int r, const Peak& pk, float H, float delta, float z, float xr,
                                                     float G, float dfac) const {
    const auto& st = Profile_Point_State;
    const Point_Asymmetry& s = pk.asym;
    const float v = pk.v, a = s.a;
    // The asymmetry factor by the peak position and by H (it follows z = delta/H).
    const float lnA_pos = s.dSa_dz / (a * H), lnA_H = s.dSa_dz * z / (a * H);
    float f_gauss = 0.0f, f_lorentz = 0.0f, f_pos = 0.0f, f_eta = 0.0f, f_sl = 0.0f, f_dl = 0.0f;
    if (pk.npr == 5) {
      const float g = 2.0f * dfac * xr - 1.0f;
      f_gauss = g / (2.0f * H * H) + lnA_H / (2.0f * H);
      f_pos = 2.0f * dfac * delta / (H * H) + lnA_pos;
      f_eta = PV_Derivative_Eta(xr, G) / (H * v);
    } else {
      const float Hg = HALFG(r, n_), Hl = HALFL(r, n_);
      float Hs = H, qr = Hl / H, dq = 0.0f, dH_dHg = 0.0f, dH_dHl = 0.0f;
      TCH_Width_Eta_Select(2, Hg, Hl, Hs, qr, nullptr, nullptr, nullptr, &dq);
      TCH_Width_Eta_Select(1, Hg, Hl, Hs, qr, nullptr, &dH_dHg, &dH_dHl);
      const float deta_dHg = -dq * qr * dH_dHg / H, deta_dHl = dq * (1.0f - qr * dH_dHl) / H;
      // Coefficients hold R dH/dHg (Gaussian terms) and 2 R dH/dHl (X, Y).
      if (dH_dHg != 0.0f && Hg > 0.0f)
        f_gauss = (st.dasym_dfwhm * dH_dHg + st.dasym_deta * deta_dHg) / (dH_dHg * 2.0f * Hg * v) + lnA_H / (2.0f * Hg);
      if (dH_dHl != 0.0f)
        f_lorentz = (st.dasym_dfwhm * dH_dHl + st.dasym_deta * deta_dHl) / (2.0f * dH_dHl * v) + 0.5f * lnA_H;
      f_pos = st.dasym_dtth / v + lnA_pos;
      if (pk.asym_on) {
        f_sl = st.dasym_dsl / v;
        f_dl = st.dasym_ddl / v;
      }
    }
    return Fast_Kind_Factors(pk.npr, pk.asym_on, f_gauss, f_lorentz, f_pos, f_eta, f_sl, f_dl, s.Fa / a, s.Fb / a);
  }

  [[gnu::always_inline]] static PV_Point_Block& Point_Block() {
    static thread_local PV_Point_Block point_block;
    return point_block;
  }
  int n_;
};

}  // namespace

void Calc_Yi_Point_Fast(int i, int n, float x) { Optimised_Point<Fast_Point>(i, n, x); }

}  // namespace Peak_Profiles
