// The pseudo-Voigt profile pass of constant-wavelength patterns whose phases all use the
// Thompson-Cox-Hastings pseudo-Voigt with axial-divergence asymmetry: per reflection the
// position, widths, structure factor by job code, corrections and derivative vector; per
// point the peak sum, its derivatives, the background derivatives and the normal equations.
#include "engine/parameters/Refinement_Codes.h"
#include "engine/control_file/Control_File_Frame.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/profiles/Microstructure.h"
#include "engine/profiles/Peak_Shapes.h"
#include "engine/profiles/pattern/Laid_Out_Sums.h"
#include "engine/profiles/pattern/Optimised_Point_Pass.h"
#include "engine/profiles/pattern/Parameter_Kinds.h"
#include "engine/profiles/pattern/Pattern_Background.h"
#include "engine/profiles/pattern/Pass_Peak_Values.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"
#include "engine/profiles/pattern/Profile_Passes.h"
#include "engine/profiles/pattern/Point_Normal_Equations.h"
#include "engine/profiles/pattern/Point_Weight.h"
#include "engine/profiles/pseudo_voigt.h"
#include "engine/reflections/Current_Lorentz.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/reflections/Reflection_Placement.h"
#include "engine/state/Background_Arrays.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Slot_Ref.h"
#include "engine/structure_factors/Structure_Factors.h"
#include "numerics/profiles/QZTV_CW_Profiles.h"
#include "platform/format.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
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
constexpr float Two_Deg_Per_Rad_PV = 114.59155f;

// The pass's own cursor of a point background.
thread_local Background_Cursor PV_Cursor;

// Each overlap slot's peak position with the pattern's shifts, formed with its terms, and the
// stored position it was formed from: a point takes it where the stored position is the same.
struct Slot_Position {
  float stored = std::numeric_limits<float>::quiet_NaN(), peak = 0.0f;
};
std::vector<Slot_Position> PV_Positions;

// Each overlap slot's derivative coefficients in the layout of its kinds.
Laid_Out_Slot_Rows PV_Rows;

// The peak position of reflection r of pattern n (stored position tth_k) in overlap slot q.
float Slot_Peak_Position(const Engine_State::Pattern_Record& pt, int q, float tth_k) {
  if (std::size_t(q) < PV_Positions.size()) {
    const Slot_Position& s = PV_Positions[std::size_t(q)];
    if (std::bit_cast<std::uint32_t>(s.stored) == std::bit_cast<std::uint32_t>(tth_k)) return s.peak;
  }
  return Pass_Peak_Position(pt, tth_k);
}

}  // namespace

void Hold_PV_Positions(int slots) {
  if (PV_Positions.size() < std::size_t(slots) + 1) PV_Positions.resize(std::size_t(slots) + 1);
  PV_Rows.Hold(slots, Job.N_Refined_Par);
}

void Calc_Reflection_Terms_PV(int r, int n, int& hg_flag, int& hl_flag) {
  for (int q = 1; q <= MaxPARAM; ++q) DERIV(q) = 0.0f;
  if (std::size_t(Overlap_Slot(r)) < PV_Positions.size()) PV_Positions[std::size_t(Overlap_Slot(r))] = Slot_Position{};
  PV_Rows.Reset(Overlap_Slot(r));
  const auto f = Reflection_Input::Decode_Irefs(IREFS(r, n));
  const int p = f.phase, w = f.wavelength;
  const auto& pp = Phase_Pattern(p, n);
  if (pp.Phase_Contrib == 0) return;
  const auto& ph = Phase(p);
  const auto& pt = Pattern(n);
  const int npar = Job.N_Refined_Par;
  const int q = Overlap_Slot(r);
  const auto value = [&](int slot) { return pp.Slots.Value[std::size_t(slot - 1)]; };

  // Indices with the propagation vector, 1/d^2 and the metric of the broadening routines.
  Reflection_Input::Vec3 v{float(f.h), float(f.k), float(f.l)};
  const int kv = IHKL(r, n);
  if (kv != 0)
    for (int c = 0; c < 3; ++c) v[std::size_t(c)] += ph.Kvec_Value[std::size_t(kv - 1)][std::size_t(c)];
  const float h = v[0], k = v[1], l = v[2];
  const Pass_Metric m = Pass_Reciprocal_Metric(pp, h, k, l);
  const float s2 = m.s2;
  const Reflection_Input::Metric& G = m.G;
  const Metric3 metric = Reflection_Input::Full_Metric(G);

  const float lambda = w == 2 ? pt.Lambda2 : pt.Lambda1;
  const int uvw = (w == 2 && pt.Ratio_Negative == 1) ? S::U2 : S::U;
  const float U = value(uvw), V = value(uvw + 1), W = value(uvw + 2);
  const float sin2 = 0.25f * lambda * lambda * s2;
  if (sin2 > 1.0f) return;
  const Pass_Bragg_Angle b = Pass_Bragg_Terms(sin2, q);
  const float t = b.t, theta = b.theta, cos_t = b.cos_t, c2 = b.c2;

  float S2st = 0.0f, Ls = 0.0f, dS = 0.0f;
  Micro_Derivatives dStrain{}, dSize{}, dShift{};
  STRAIN(n, r, h, k, l, p, S2st, s2, metric, &dStrain);
  Size_Broadening(n, r, w, h, k, l, p, Ls, s2, metric, &dSize);
  Hkl_Peak_Shift(n, r, w, h, k, l, p, t, dS, s2, metric, &dShift);
  HSS(q) = Signed_Strain_Root(S2st);
  const float strain_root = std::abs(HSS(q));

  // The reflection's own corrections: added to Hg^2, Hl, the position, U and Y.
  const int g = SPEC_REF(r, n) ? ICOD(r, n) : 0;
  float dhg2 = 0.0f, dhlo = 0.0f, shft = 0.0f, dus1 = 0.0f, dyg2 = 0.0f;
  if (g > 0) {
    dhg2 = value(g);
    dhlo = value(g + 1);
    shft = value(g + 2);
    dus1 = value(g + 3);
    dyg2 = value(g + 4);
  }
  REFS(r, 2, n) = Two_Deg_Per_Rad_PV * theta + dS + shft;
  REFS(r, 4, n) = std::sqrt(1.0f / s2);
  const float pos = REFS(r, 2, n);
  const bool asym = pt.AsyLim >= pos;
  if (std::size_t(q) < PV_Positions.size()) PV_Positions[std::size_t(q)] = {pos, Pass_Peak_Position(pt, pos)};

  const float xi = value(S::Strain_Mix);
  const float Hg2 = W + GGI(r, n) + dhg2 + value(S::GauSiz) / c2 + (V + (U + dus1 + (1.0f - xi) * (1.0f - xi) * S2st) * t) * t;
  const float Hl =
      Repaired_Lorentzian_Width(dhlo + CCI(r, n) + (dyg2 + Ls + value(S::Y)) / cos_t + (value(S::X) + xi * strain_root) * t,
                                hl_flag, pos, p);
  HALFL(r, n) = Hl;
  float drawn_slope = 1.0f;  // taken by the point factors
  const float Hg = Repaired_Gaussian_Width(Hg2, hg_flag, pos, p, n, Width_Axis::Two_Theta, Hl, &drawn_slope);
  Note_Gaussian_Variance(r, n, p, Hg2, pos, uvw, {t * t, t, 1.0f, 1.0f / c2}, drawn_slope, Hl);
  HALFG(r, n) = Hg;
  float H = 0.0f, eta = 0.0f;
  TCH_Width_Eta(Hg, Hl, H, eta);
  REFS(r, 1, n) = H;
  GAM(r, n) = eta;

  // Codes without a routine give 0 in this pass.
  Job_Code_Rules rules;
  rules.Modulated = true;
  rules.Unknown_Code_Zero = true;
  FF(r, n) = Job_Code_Structure_Factor(r, n, p, v, s2 / 4.0f, rules);
  float R = FF(r, n);
  Reflection_Input::Preferred_Orientation_Corr(n, w, r, p, s2, s2 / 4.0f, v, G, std::sqrt(sin2), R, npar > 0 ? 1 : 0);
  if (npar == 0) return;

  // A point gives each coefficient the factor of its slot's kind: a parameter that drives
  // slots of several kinds has its parts sorted here.
  static thread_local std::vector<Kind> kinds;  // reused from reflection to reflection
  Classify_Parameters(n, p, g, npar, kinds);
  Kind_Sorted_Derivatives sorted(q, &kinds, npar);
  const auto add = [&](Engine_State::Slot_Ref s, float c, Kind kind) { sorted.Add(s.Code, s.Mult, c, kind); };
  const auto code_of = [&](int slot) { return Engine_State::Slot_Of(pp.Slots, slot); };
  if (value(S::Scale) != 0.0f) add(code_of(S::Scale), R / value(S::Scale), Kind::Other);
  // Each entry of the shift's derivative record belongs to the coefficient that its model
  // reads (Shift1 for an axis or the crystallite model, the condition or Laue-class blocks
  // otherwise), as in the other passes.
  if (ph.ModS != 0)
    for (int i = 0; i < 21; ++i) {
      const int slot = Shift_Parameter_Slot(ph.ModS, i);
      if (slot > 0) add(code_of(slot), R * dShift[std::size_t(i)], Kind::Position);
    }
  const float Gc = 0.25f * lambda * lambda * Two_Deg_Per_Rad_PV * R / (std::sqrt(sin2) * cos_t);
  Pass_Cell_Width_Derivatives(pp, p, n, kv, v, Gc, R, t, c2, uvw, sorted);
  for (int i = 0; i < 15; ++i) add(code_of(S::First_Strain + i), 0.5f * R * t * dStrain[std::size_t(i)], Kind::Strain);
  add(code_of(S::Strain_Mix), strain_root * R * t, Kind::Z);
  add(code_of(S::X), R, Kind::X);
  add(code_of(S::Y), R / cos_t, Kind::Y);
  if (ph.Size_Model != 0 || ph.Str >= 2)
    for (int i = 0; i < 9; ++i) add(code_of(S::First_Size + i), R / cos_t * dSize[std::size_t(i)], Kind::Size);
  if (asym) {
    add(code_of(S::S_L), R, Kind::SL);
    add(code_of(S::D_L), R, Kind::DL);
  }
  if (g > 0) {
    add(code_of(g), R, Kind::Gsel);
    add(code_of(g + 1), R, Kind::Lsel);
    add(code_of(g + 2), R, Kind::Position);
    add(code_of(g + 3), R * t * t, Kind::Gsel);
    add(code_of(g + 4), R / cos_t, Kind::Ysel);
  }
  if (!Reflection_Input::Lorentz_Cancels(p))
    Lorentz_Position_Terms(ph.ModS, g, dShift, R * Reflection_Input::Row_Position_Slope(n, r),
                           [&](int slot, float c) { add(code_of(slot), c, Kind::Other); });
  Pass_Position_Derivatives(pt, pp, q, R, b, pos, asym, sorted);
  // The row laid out by kind, for the points' sums.
  PV_Rows.Keep(q, kinds, npar);
}

namespace {

// The pseudo-Voigt pass at a point: every peak a Thompson-Cox-Hastings pseudo-Voigt with
// axial-divergence asymmetry, the derivatives by the factors of Yi_Derivatives_TCH.
struct PV_Point {
  struct Peak : Point_Peak {
    int g = 0;  // the reflection's first correction slot, 0: none
  };
  static constexpr Product_Order order = Product_Order::Asymmetry_First;

  const Engine_State::Pattern_Record& pt;
  const float x;

  [[gnu::always_inline]] PV_Point(int n, float x_point, int, int, bool) : pt(Pattern(n)), x(x_point), n_(n) {}

  template <class Sum>
  [[gnu::always_inline]] bool Reflection(int r, int q, Sum& point) {
    const int n = n_;
    auto& st = Profile_Point_State;
    const int p = Reflection_Input::Decode_Irefs(IREFS(r, n)).phase;
    const auto& pp = Phase_Pattern(p, n);
    const auto value = [&](int slot) { return pp.Slots.Value[std::size_t(slot - 1)]; };
    Peak pk;
    pk.p = p;
    pk.g = SPEC_REF(r, n) ? ICOD(r, n) : 0;
    const bool size_switch = Phase(p).Size_Model == 0 && Phase(p).Str < 2;
    const float tth_k = REFS(r, 2, n);
    const bool asym_on = pt.AsyLim >= tth_k;
    const float H = REFS(r, 1, n), eta = GAM(r, n);
    const float P = Slot_Peak_Position(pt, q, tth_k);
    const float delta = x - P;
    // The values themselves, down to 0: the shape is continuous there (a vanishing D_L once
    // asked for the sum-and-difference form, S = D = S_L / 2, another shape, a step in chi2).
    Set_Point_Peak_Record(st, p, asym_on, delta, H, P, SL_I(r, n) + value(S::S_L), DL_I(r, n) + value(S::D_L));
    const float z = delta / H;
    if (!In_Point_Window(delta / Window_Width(r, n, IREFS(r, n), H), pt.Wdt)) return true;
    if (asym_on)
      pk.asym = Asymmetry_At<true>(z, value(S::Asy1), value(S::Asy2), value(S::Asy3), value(S::Asy4), TANN(q), TANN2(q));
    pk.v = Asymmetric_Point_Value(st, eta, x);
    Take_Stored_Intensity(pk, r, n, value(S::Scale));
    const Point_Asymmetry& s = pk.asym;
    point.Add(r, q, pk, true,
              [&] { return TCH_Point_Factors(n, r, q, pk.v, s.Fa, s.Fb, s.a, size_switch ? 1 : 0, s.dSa_dz); });
    return true;
  }

  // The kinds of the refined parameters depend on the phase and the selective group only.
  struct Kinds_Key {
    int p = 0, g = -1;
    bool operator==(const Kinds_Key&) const = default;
  };
  [[gnu::always_inline]] static Kinds_Key Kinds_Key_Of(const Peak& pk) { return {pk.p, pk.g}; }
  static void Classify(int n, const Peak& pk, int npar, std::vector<Kind>& kinds) {
    Classify_Parameters(n, pk.p, pk.g, npar, kinds);
  }

  [[gnu::always_inline]] static const Laid_Out_Slot_Rows& Rows() { return PV_Rows; }
  [[gnu::always_inline]] static Background_Cursor& Cursor() { return PV_Cursor; }
  [[gnu::always_inline]] void Finish(int, int) const {}

 private:
  int n_;
};

}  // namespace

void Calc_Yi_Point_PV(int i, int n, float x) { Optimised_Point<PV_Point>(i, n, x); }

Pass_Metric Pass_Reciprocal_Metric(const Engine_State::Phase_Pattern_Record& pp, float h, float k, float l) {
  const auto value = [&](int slot) { return pp.Slots.Value[std::size_t(slot - 1)]; };
  const float A = value(S::Cell_A), B = value(S::Cell_A + 1), C = value(S::Cell_A + 2);
  const float D = value(S::Cell_A + 3), E = value(S::Cell_A + 4), F = value(S::Cell_A + 5);
  Pass_Metric m;
  m.s2 = A * h * h + B * k * k + C * l * l + D * k * l + E * h * l + F * h * k;
  m.G[0][0] = A;
  m.G[1][1] = B;
  m.G[2][2] = C;
  m.G[0][1] = F;
  m.G[0][2] = E;
  m.G[1][2] = D;
  return m;
}

Pass_Bragg_Angle Pass_Bragg_Terms(float sin2, int q) {
  Pass_Bragg_Angle b;
  b.t = std::sqrt(sin2 / (1.0f - sin2));
  TANN(q) = b.t;
  b.theta = std::atan(b.t);
  TANN2(q) = std::tan(2.0f * b.theta);
  b.cos_2t = std::cos(2.0f * b.theta);
  b.cos_t = std::sqrt(1.0f - sin2);
  b.c2 = b.cos_t * b.cos_t;
  return b;
}

void Pass_Cell_Derivatives(const Engine_State::Phase_Pattern_Record& pp, int p, int n, int kv,
                           const Reflection_Input::Vec3& v, float Qc, Kind kind, Kind_Sorted_Derivatives& sorted) {
  const auto add = [&](Engine_State::Slot_Ref s, float c) { sorted.Add(s.Code, s.Mult, c, kind); };
  const auto code_of = [&](int slot) { return Engine_State::Slot_Of(pp.Slots, slot); };
  const auto value = [&](int slot) { return pp.Slots.Value[std::size_t(slot - 1)]; };
  const float h = v[0], k = v[1], l = v[2];
  const float hk[6] = {h * h, k * k, l * l, k * l, h * l, h * k};
  for (int c = 0; c < 6; ++c)
    add({code_of(S::Cell_A + c).Code, 1.0f}, Qc * Refinement_Codes::Metric_Term_Factor(p, n, c, hk));
  if (kv != 0) {
    const float A = value(S::Cell_A), B = value(S::Cell_A + 1), C = value(S::Cell_A + 2);
    const float D = value(S::Cell_A + 3), E = value(S::Cell_A + 4), F = value(S::Cell_A + 5);
    const float dk[3] = {2.0f * A * h + F * k + E * l, F * h + 2.0f * B * k + D * l, E * h + D * k + 2.0f * C * l};
    const auto& ph = Engine_State::Phase(p);
    for (int c = 0; c < 3; ++c)
      add({ph.Kvec_Lcode[std::size_t(kv - 1)][std::size_t(c)], ph.Kvec_Mult[std::size_t(kv - 1)][std::size_t(c)]},
          Qc * dk[c]);
  }
}

void Pass_Cell_Width_Derivatives(const Engine_State::Phase_Pattern_Record& pp, int p, int n, int kv,
                                 const Reflection_Input::Vec3& v, float Qc, float Rw, float t, float c2, int uvw,
                                 Kind_Sorted_Derivatives& sorted) {
  const auto add = [&](Engine_State::Slot_Ref s, float c, Kind kind) { sorted.Add(s.Code, s.Mult, c, kind); };
  const auto code_of = [&](int slot) { return Engine_State::Slot_Of(pp.Slots, slot); };
  Pass_Cell_Derivatives(pp, p, n, kv, v, Qc, Kind::Cell, sorted);
  const Kind widths = uvw == S::U ? Kind::UVW : Kind::UVW2;
  add(code_of(uvw), Rw * t * t, widths);
  add(code_of(uvw + 1), Rw * t, widths);
  add(code_of(uvw + 2), Rw, widths);
  add(code_of(S::GauSiz), Rw / c2, Kind::GauSiz);
}

void Pass_Position_Derivatives(const Engine_State::Pattern_Record& pt, const Engine_State::Phase_Pattern_Record& pp, int q,
                               float R, const Pass_Bragg_Angle& b, float pos, bool asym, Kind_Sorted_Derivatives& sorted) {
  const auto add = [&](Engine_State::Slot_Ref s, float c, Kind kind) { sorted.Add(s.Code, s.Mult, c, kind); };
  const auto code_of = [&](int slot) { return Engine_State::Slot_Of(pp.Slots, slot); };
  const auto glc = [&](int slot) { return Engine_State::Slot_Of(pt.Global, slot); };
  const float t = b.t;
  add(glc(Global_Slots::Zero), R, Kind::Position);
  add(glc(Global_Slots::SyCos), pt.Pattern_Kind_Mark ? R * b.cos_2t : R * b.cos_t, Kind::Position);
  add(glc(Global_Slots::SySin), R * std::sin(pos / 57.2958f), Kind::Position);
  add(glc(Global_Slots::Lambda), Two_Deg_Per_Rad_PV * R * t / pt.Lambda1, Kind::Position);
  if (asym) {
    add(code_of(S::Asy1), -R / t, Kind::AsyA);
    add(code_of(S::Asy2), -R / t, Kind::AsyB);
    add(code_of(S::Asy3), -R / TANN2(q), Kind::AsyA);
    add(code_of(S::Asy4), -R / TANN2(q), Kind::AsyB);
  }
  const int npar = Job.N_Refined_Par;
  for (int j = 1; j <= npar; ++j) DERSTO(q, j) = DERIV(j);
}

float Pass_Peak_Position(const Engine_State::Pattern_Record& pt, float tth_k) {
  const auto& gv = pt.Global.Value;
  // The angle in radians is tth_k / 57.2958 = 2 theta with theta = tth_k / 2 / 57.2958 (halving
  // is exact), so the shared factors are sin(rad) and cos(rad) or cos(rad / 2) to the bit.  The
  // passes know the position, not the reflection: the entry is chosen by the angle's bits.
  const std::uint32_t key = std::bit_cast<std::uint32_t>(tth_k) * 2654435761u >> 22;
  const Shift_Factors& f = Position_Shift_Factors(int(key), tth_k, pt.Pattern_Kind_Mark);
  return gv[Global_Slots::Zero - 1] + tth_k + gv[Global_Slots::SySin - 1] * f.S2 + gv[Global_Slots::SyCos - 1] * f.C1;
}

bool Background_Refined_In_Passes(int n) {
  const auto& pt = Pattern(n);
  const bool negative = pt.Nba_Sign < 0;
  if (pt.Nba == 0) return true;
  if (negative && (pt.Nba == 1 || pt.Nba == 3 || pt.Nba == 4 || pt.Nba == 5)) return true;
  const bool points = (!negative && pt.Nba >= 2) || (negative && pt.Nba >= 6);
  return points && pt.Bkg_Points_Refined;
}

void Pass_Background_Derivatives(int i, int n, float x, Background_Cursor& cursor) {
  const auto& pt = Pattern(n);
  const bool negative = pt.Nba_Sign < 0;
  const bool points = (!negative && pt.Nba >= 2) || (negative && pt.Nba >= 6);
  const bool marked = Background_Refined_In_Passes(n);
  if (marked && !points) {
    // The analytic kinds, with the additional background profiles.
    Add_Background_Derivatives(i, n, x);
    return;
  }
  const auto add = [&](int slot, float c) {
    const int code = pt.Global.Lcode[std::size_t(slot - 1)];
    if (code > 0 && code <= MaxPARAM) DERIV(code) += pt.Global.Mult[std::size_t(slot - 1)] * c;
  };
  if (marked) {
    const Height_Weights w =
        Background_Height_Weights(i, n, cursor.interval[std::size_t(n - 1)], cursor.last_point[std::size_t(n - 1)]);
    if (w.lower > 0) add(13 + w.lower, w.w_lower);
    if (w.upper > 0) add(13 + w.upper, w.w_upper);
  }
  if ((pt.MORE == 2 || pt.MORE == 3) && Engine_State::Bkg_Profiles.allocated())
    for (int k = 1; k <= pt.N_Back_Profiles; ++k) add(Global_Slots::First_Back_Profile - 1 + k, Engine_State::Bkg_Profiles(i, k, n));
}

void Pass_Normal_Equations(int i, int n, float sum) {
  const auto& pt = Pattern(n);
  if (std::abs(pt.Job) > 1) return;
  const float b = Background_At_Point(i, n);
  const float e = Y(i, n) - sum - b;
  Profile_Point_State.delta = e;  // the residual of the point
  if (pt.Iwg == 1) VAR(i, n) = Likelihood_Variance(i, n, sum + b);
  const int npar = Job.N_Refined_Par;
  if (npar == 0) return;
  const float v = Fit_Variance(i, n, Y(i, n), sum + b, Point_Weighting::Variance);
  Run_Dimensions::Watch_Observation_Row(n, i, &Run_Dimensions::DERIV(1), npar);
  Add_Point_Normal_Equations(Control_File::W_PAT[std::size_t(n - 1)] / v, e, npar);
}

}  // namespace Peak_Profiles
