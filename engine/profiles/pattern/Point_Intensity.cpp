// The calculated intensity of one point of a constant-wavelength pattern: the peaks of the
// reflections that reach it, their derivatives by every refined parameter, the background
// and the point's share of the normal equations; and the peak of one reflection at one point
// for the output writers.
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/profiles/Peak_Shapes.h"
#include "engine/profiles/pattern/Laid_Out_Sums.h"
#include "engine/profiles/pattern/PV_Point_Block.h"
#include "engine/profiles/pattern/Parameter_Kinds.h"
#include "engine/profiles/pattern/Pattern_Background.h"
#include "engine/profiles/pattern/Pass_Peak_Values.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"
#include "engine/profiles/pseudo_voigt.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Math_General.h"
#include "platform/threads.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace Peak_Profiles {

using namespace Run_Dimensions;
using Engine_State::Pattern;
using Engine_State::Phase_Pattern;

thread_local int Current_First_Reflection = 0, Current_Last_Reflection = 0;

const Shift_Factors& Position_Shift_Factors(int key, float stored, bool mark) {
  static thread_local std::array<Shift_Factors, 1024> cache;
  Shift_Factors& e = cache[std::size_t(key) & (cache.size() - 1)];
  const auto bits = std::bit_cast<std::uint32_t>(stored);
  if (!e.filled || e.stored_bits != bits || e.mark != mark) {
    const float theta = stored / 2.0f / 57.2958f;
    e = {true, mark, bits, mark ? std::cos(2.0f * theta) : std::cos(theta), std::sin(2.0f * theta)};
  }
  return e;
}

namespace {

namespace S = Phase_Slots;

float Slot(int p, int n, int slot) { return Phase_Pattern(p, n).Slots.Value[std::size_t(slot - 1)]; }

// The slot values of a phase in a pattern, looked up once per reflection at a point.
struct Slot_Values {
  const float* value;
  float operator()(int slot) const { return value[slot - 1]; }
};

// The peak position of reflection k at the point: the stored position with the zero and
// displacement shifts of the pattern and of its phase.
float Peak_Position(int k, int n, const Slot_Values& v) {
  const float stored = REFS(k, 2, n);
  const auto& pt = Pattern(n);
  const auto global = [&](int slot) { return pt.Global.Value[std::size_t(slot - 1)]; };
  const Shift_Factors& f = Position_Shift_Factors(k, stored, pt.Pattern_Kind_Mark);
  return stored + global(Global_Slots::Zero) + v(S::Zero_ph) + (global(Global_Slots::SySin) + v(S::SySin_ph)) * f.S2 +
         (global(Global_Slots::SyCos) + v(S::SyCos_ph)) * f.C1;
}

// The asymmetry factor A = 1 - Sa of a peak at z = delta/H (1.0e-4 when it would not be
// positive), with the Hermite terms and dSa/dz (0 once A is floored, or when the derivatives
// are not asked for).
struct Asymmetry {
  float A = 1.0f, Fa = 0.0f, Fb = 0.0f, Sa = 0.0f, dSa_dz = 0.0f;
};
Asymmetry Asymmetry_Factor(const Slot_Values& v, float z, float T, float T2, bool derivatives = true) {
  Asymmetry a;
  const float e = Asymmetry_Hermite_Terms(z, a.Fa, a.Fb);
  const float a1 = v(S::Asy1), a2 = v(S::Asy2), a3 = v(S::Asy3), a4 = v(S::Asy4);
  a.Sa = (a1 * a.Fa + a2 * a.Fb) / T + (a3 * a.Fa + a4 * a.Fb) / T2;
  a.A = 1.0f - a.Sa;
  if (a.A <= 0.0f) {
    // A constant there: no asymmetry parameter moves it (its Hermite terms are the derivative
    // factors' only use beyond this sum).
    a.A = 1.0e-4f;
    a.Fa = a.Fb = 0.0f;
    return a;
  }
  if (!derivatives) return a;
  a.dSa_dz = Asymmetry_Sum_Slope(z, e, a.Fa, a1, a2, a3, a4, T, T2);
  return a;
}

// The point values of one reflection shared by the intensity and the derivatives.
struct Peak_Point {
  int p = 0, code = 0;
  float H = 0.0f, Hs = 0.0f, x = 0.0f, delta = 0.0f, tth_k = 0.0f, eta = 0.0f, eta_s = 0.0f, N = 0.0f;
  bool right = false;
  bool asym_on = false;
  Asymmetry asym;
  float omega = 0.0f;
  float deriv_factor = 0.0f;  // as the shapes give it (0 where the derivatives were not asked for)
  float gaussian = 0.0f;      // code 5: the Gaussian at x that omega was formed with
  float scale = 0.0f;
};

// Eta (or m) of reflection k for its profile code, and the right-side eta of code 11.
struct Mixing_Values {
  float eta = 0.0f, eta_right = 0.0f;
};
Mixing_Values Mixing(int code, int k, int n, const Slot_Values& v) {
  const float pos = REFS(k, 2, n);
  Mixing_Values m;
  switch (code) {
    case 5:
    case 11:
    case 12:
      m.eta = v(S::Shape1) + v(S::X) * pos + v(S::Strain_Mix) * REFS(k, 1, n);
      if (code == 11) m.eta_right = v(S::Etar0) + v(S::Xr) * pos;
      break;
    case 6:
      m.eta = v(S::Shape1) + 100.0f * v(S::X) / pos + 10000.0f * v(S::Y) / (pos * pos);
      break;
    case 7:
      m.eta = GAM(k, n);
      break;
    case 4:
      m.eta = v(S::Shape1);
      break;
    default:
      break;
  }
  return m;
}

// The mixing of the point record into the state the shapes read (code 6 sets its constants up).
void Set_Mixing(Peak_Point& pk, int n, const Mixing_Values& m) {
  auto& st = Profile_Point_State;
  const auto pn = std::size_t(pk.p - 1), nn = std::size_t(n - 1);
  if (pk.code == 4 || pk.code == 5 || pk.code == 6 || pk.code == 7 || pk.code == 11 || pk.code == 12)
    st.eta_current[pn][nn] = m.eta;
  if (pk.code == 11) st.eta_right_current[pn][nn] = m.eta_right;
  if (pk.code == 6) Pearson_VII_Setup(n);
  pk.eta = st.eta_current[pn][nn];
}

// The widths and x of the point; for code 11 the side the point lies on.
void Set_Side(Peak_Point& pk, int k, int n, const Slot_Values& v) {
  auto& st = Profile_Point_State;
  pk.Hs = pk.H;
  pk.eta_s = pk.eta;
  if (pk.code == 7 || pk.code == 12) {
    st.s_l = SL_I(k, n) + v(S::S_L);
    st.d_l = DL_I(k, n) + v(S::D_L);
    // The sum-and-difference form belongs to the pseudo-Voigt passes, which set it per
    // reflection: a pattern of the general modes must not inherit it from one of theirs.
    st.asym_option = false;
  } else if (pk.code == 11) {
    const float eta_r = st.eta_right_current[std::size_t(pk.p - 1)][std::size_t(n - 1)];
    st.fwhm_right = HALFL(k, n);
    pk.N = 0.25f * ((1.0126586f * pk.eta + 2.128934f) * pk.H + (1.0126586f * eta_r + 2.128934f) * HALFL(k, n));
    if (pk.delta > 0.0f) {
      pk.right = true;
      pk.Hs = HALFL(k, n);
      pk.eta_s = eta_r;
    }
  }
  pk.x = pk.delta * pk.delta / (pk.Hs * pk.Hs);
}

void Set_Tripled_Weights(const Slot_Values& v, float T) {
  auto& st = Profile_Point_State;
  st.trip_low_weight = v(S::X);
  st.trip_high_weight = v(S::Y) + v(S::D_L) * T;
  st.trip_shift = v(S::S_L) * 57.29578f * T;
}


// What of reflection k does not depend on the point, worked out once per cycle when its terms
// are final (Prepare_Point_Record) and read at every point it reaches: kept in the ring slot of
// the reflection, tagged with k and the pattern, and cleared when its terms are worked out again.
struct Point_Record {
  int k = 0, n = 0;  // 0: none
  int p = 0, code = 0;
  const float* values = nullptr;  // the phase's slot values in the pattern
  float scale = 0.0f, H = 0.0f, tth_k = 0.0f, cut = 0.0f;
  Mixing_Values mixing;
  bool asym_on = false;
};
std::vector<Point_Record> Point_Records;  // by ring slot

// The derivative coefficients of the record's reflection (its DERSTO row, copied when the terms
// store it) in the layout of its kinds, for the derivative loop of every point; rows of
// Row_Length entries.  A row is read only once a copy has been made into it, so the room is not
// cleared: its pages are first touched by the threads that copy the rows.
platform::Unfilled_Buffer<float> Point_Rows;
std::size_t Point_Rows_Size = 0;
std::vector<int> Point_Row_Length;  // by ring slot: npar of the copy, 0 for none
std::vector<std::shared_ptr<const Kind_Layout>> Point_Row_Layout;  // by ring slot
int Row_Length = 0;

// The parts of a reflection's parameters beyond their own kind (Mixed_Kind_Parts) laid out as
// rows of the reflection's layout, so that the point adds them in its laid-out sums right after
// the reflection's row, as it would add them to DERIV: each row takes one factor per stretch
// (the factor of the kind its parts there have), and the parts of one parameter lie in rows in
// their order.
struct Part_Row {
  std::vector<float> row;
  std::array<Kind, Kind_Count> factor_of{};  // by the kind of a stretch: whose factor its entries take
  std::uint32_t only = 0;                    // the stretches with entries
  // The same as pairs (stretch kind, factor kind), `pairs` of them.
  std::array<std::pair<std::uint8_t, std::uint8_t>, Kind_Count> pair{};
  int pairs = 0;
};
struct Part_Rows {
  int count = 0;                // rows in use (0: the slot's parts are not laid out)
  std::uint32_t needs = 0;      // the kinds whose factors the rows read
  std::vector<Part_Row> rows;   // kept from reflection to reflection
};
std::vector<Part_Rows> Point_Part_Rows;  // by ring slot

// The part rows of ring slot j (from its Mixed_Kind_Parts) in `layout`.
void Lay_Out_Parts(std::size_t j, const Kind_Layout& layout, int npar) {
  Part_Rows& p = Point_Part_Rows[j];
  p.count = 0;
  p.needs = 0;
  const auto& parts = Mixed_Kind_Parts(int(j));
  if (parts.empty()) return;
  static thread_local std::vector<int> next_row;  // by code: the first row its next part may take
  next_row.assign(std::size_t(npar) + 1, 0);
  for (const Mixed_Kind_Part& m : parts) {
    if (m.code < 1 || m.code > npar) {
      p.count = 0;  // a part the row cannot hold: the slot keeps the direct route
      return;
    }
    const std::size_t own = std::size_t(layout.kinds[std::size_t(m.code)]);
    int r = next_row[std::size_t(m.code)];
    for (; r < p.count; ++r) {
      const Kind k = p.rows[std::size_t(r)].factor_of[own];
      if (k == Kind::Unset || k == m.kind) break;
    }
    if (r == p.count) {
      if (p.rows.size() <= std::size_t(r)) p.rows.resize(std::size_t(r) + 1);
      Part_Row& fresh = p.rows[std::size_t(r)];
      fresh.row.assign(std::size_t(layout.length), 0.0f);
      fresh.factor_of.fill(Kind::Unset);
      fresh.only = 0;
      fresh.pairs = 0;
      ++p.count;
    }
    Part_Row& row = p.rows[std::size_t(r)];
    row.row[std::size_t(layout.place[std::size_t(m.code - 1)])] = m.c;
    if (row.factor_of[own] == Kind::Unset) row.pair[std::size_t(row.pairs++)] = {std::uint8_t(own), std::uint8_t(m.kind)};
    row.factor_of[own] = m.kind;
    row.only |= Kind_Bit(Kind(own));
    p.needs |= Kind_Bit(m.kind);
    next_row[std::size_t(m.code)] = r + 1;
  }
}

// The laid-out part rows of ring slot j, if its parts are laid out.
const Part_Rows* Laid_Out_Parts(int j) {
  if (std::size_t(j) >= Point_Part_Rows.size()) return nullptr;
  const Part_Rows& p = Point_Part_Rows[std::size_t(j)];
  return p.count > 0 ? &p : nullptr;
}

// The record of reflection k of pattern n in ring slot j of the `count` records from `slots`,
// if there is one.
[[gnu::always_inline]] inline const Point_Record* Record_In(const Point_Record* slots, std::size_t count, std::size_t j,
                                                           int k, int n) {
  return j < count && slots[j].k == k && slots[j].n == n ? &slots[j] : nullptr;
}

// The record of reflection k of pattern n in ring slot j, if there is one.
const Point_Record* Record_In_Slot(int j, int k, int n) {
  return Record_In(Point_Records.data(), Point_Records.size(), std::size_t(j), k, n);
}

const Point_Record* Current_Point_Record(int k, int n) { return Record_In_Slot(Overlap_Slot(k), k, n); }

// The copied row of the record in ring slot j for npar parameters, and its layout.
[[gnu::always_inline]] inline const float* Point_Row(int j, int npar, const Kind_Layout*& layout) {
  if (std::size_t(j) >= Point_Row_Length.size() || Point_Row_Length[std::size_t(j)] != npar || npar > Row_Length)
    return nullptr;
  layout = Point_Row_Layout[std::size_t(j)].get();
  return Point_Rows.Items() + std::size_t(j) * std::size_t(Row_Length);
}

// Everything of reflection k at the point x up to Omega; false when the point lies beyond the
// window of the peak.  rec: the reflection's record, if it has one.
// With stored_eta (the output writers) every code takes the stored eta of the reflection
// and no window applies.
bool Evaluate_Peak(Peak_Point& pk, const Point_Record* rec, int k, int n, float x, bool stored_eta, float T, float T2) {
  auto& st = Profile_Point_State;
  // With a record the window is tested first, from the values Set_Side takes (code 11: the
  // right-side width beyond the peak); a pair beyond it writes nothing to the shared shape
  // record, whose readers fill what they read.  Code 6 sets its constants up first, which
  // stops the run for an unusable m wherever the peak lies, as it always did.
  if (rec != nullptr && !stored_eta && rec->code != 6) {
    const float delta = x - rec->tth_k;
    const int code = IREFS(k, n);
    const float Hs = rec->code == 11 && delta > 0.0f ? Window_Right_Width(k, n, code, HALFL(k, n))
                                                     : Window_Width(k, n, code, REFS(k, 1, n));
    const float wdt = Pattern(n).Wdt;
    if (delta * delta / (Hs * Hs) > wdt * wdt) return false;
  }
  if (rec != nullptr) {
    pk.p = rec->p;
    pk.code = rec->code;
    pk.scale = rec->scale;
  } else {
    pk.p = Reflection_Input::Decode_Irefs(IREFS(k, n)).phase;
    const auto& pp = Phase_Pattern(pk.p, n);
    pk.scale = pp.Slots.Value[std::size_t(S::Scale - 1)];
    pk.code = pp.Npr;
  }
  const Slot_Values v{rec != nullptr ? rec->values : Phase_Pattern(pk.p, n).Slots.Value.data()};
  st.phase = pk.p;
  st.phase_profile_code[std::size_t(pk.p - 1)][std::size_t(n - 1)] = pk.code;
  if (stored_eta) {
    const auto pn = std::size_t(pk.p - 1), nn = std::size_t(n - 1);
    st.eta_current[pn][nn] = st.eta_right_current[pn][nn] = pk.eta = GAM(k, n);
    if (pk.code == 6) Pearson_VII_Setup(n);
  } else {
    Set_Mixing(pk, n, rec != nullptr ? rec->mixing : Mixing(pk.code, k, n, v));
  }
  pk.H = REFS(k, 1, n);
  st.fwhm = pk.H;
  st.asym_on = rec != nullptr ? rec->asym_on : REFS(k, 2, n) <= Pattern(n).AsyLim;
  pk.asym_on = st.asym_on;
  pk.tth_k = rec != nullptr ? rec->tth_k : Peak_Position(k, n, v);
  st.tth_point = x;
  st.tth_peak = pk.tth_k;
  pk.delta = x - pk.tth_k;
  st.delta = pk.delta;
  Set_Side(pk, k, n, v);
  if (!stored_eta) {
    const float wdt = Pattern(n).Wdt;
    const int code = IREFS(k, n);
    const float Hw = pk.code == 11 && pk.delta > 0.0f ? Window_Right_Width(k, n, code, pk.Hs) : Window_Width(k, n, code, pk.Hs);
    if (pk.delta * pk.delta / (Hw * Hw) > wdt * wdt) return false;
  }
  if (pk.code == 4) Set_Tripled_Weights(v, T);
  pk.asym = st.asym_on ? Asymmetry_Factor(v, pk.delta / pk.H, T, T2) : Asymmetry{};
  const bool cut = pk.code == 5 && !stored_eta;
  if (cut)
    st.gaussian_cut = rec != nullptr ? rec->cut
                                     : Pseudo_Voigt_Tail_Cut(k, n, pk.p, pk.scale, pk.eta, pk.H, v.value, T, T2, st.asym_on);
  pk.omega = Profile_Function_Value(n, pk.code, pk.x, pk.tth_k);
  if (cut) st.gaussian_cut = std::numeric_limits<float>::infinity();
  pk.deriv_factor = st.deriv_factor;
  pk.gaussian = st.gaussian;
  return true;
}

PV_Ring_Inputs Ring_Inputs;

// The factors Shape_Factors gives a code-5 peak, from lane l of the block.
Kind_Factors PV_Lane_Factors(const PV_Point_Block& block, std::size_t l) {
  using B = PV_Point_Block;
  Kind_Factors f = Unit_Factors;
  const float width = block.Get(B::Width, l), position = block.Get(B::Position, l), mix = block.Get(B::Mix, l);
  const auto set = [&f](Kind k, float v) { f[std::size_t(k)] = v; };
  set(Kind::UVW, width);
  set(Kind::UVW2, width);
  set(Kind::GauSiz, width);
  set(Kind::Strain, width);
  set(Kind::Gsel, width);
  set(Kind::Position, position);
  set(Kind::Cell, 0.5f * position);
  set(Kind::AsyA, block.Get(B::AsyA, l));
  set(Kind::AsyB, block.Get(B::AsyB, l));
  set(Kind::SL, 0.0f);
  set(Kind::DL, 0.0f);
  set(Kind::Shape1, mix);
  set(Kind::X, mix);
  set(Kind::Z, mix);
  return f;
}

// The factors of the peak shapes that carry their derivative factor (codes 0 to 6, 8, 11):
// widths, position and cell by the derivative factor and the asymmetry factor, the mixing
// parameters of codes 4, 5, 6 and 11.  Codes 4 and 11 read the shared shape record their
// evaluation left.  The factors of the widths, the position and the asymmetry, and code 5's
// factor of its mixing, are formed only for the kinds in `needs` (the others are not read).
inline constexpr std::uint32_t All_Kinds = ~std::uint32_t(0);
inline constexpr std::uint32_t Slope_Kinds = Kind_Bit(Kind::UVW) | Kind_Bit(Kind::UVW2) | Kind_Bit(Kind::GauSiz) |
                                             Kind_Bit(Kind::Strain) | Kind_Bit(Kind::Gsel) | Kind_Bit(Kind::Position) |
                                             Kind_Bit(Kind::Cell);
Kind_Factors Shape_Factors(const Peak_Point& pk, int n, float T, std::uint32_t needs) {
  Kind_Factors f = Unit_Factors;
  const float dfac = pk.deriv_factor, H = pk.Hs, x = pk.x, delta = pk.delta;
  const Asymmetry& a = pk.asym;
  const bool asym_on = pk.asym_on;
  const bool slopes = (needs & Slope_Kinds) != 0;
  // d ln A / d(peak position) and d ln A / dH.
  const float lnA_pos = asym_on ? a.dSa_dz / (a.A * pk.H) : 0.0f;
  const float lnA_H = asym_on ? a.dSa_dz * (delta / pk.H) / (a.A * pk.H) : 0.0f;
  if (slopes) {
    // Without the asymmetry lnA_H is 0, and 0 / (2H) is +0 for H > 0: adding +0 is left as is.
    const float width = (2.0f * dfac * x - 1.0f) / (2.0f * H * H) +
                        (asym_on || !(pk.H > 0.0f) ? lnA_H / (2.0f * pk.H) : 0.0f);
    for (Kind k : {Kind::UVW, Kind::UVW2, Kind::GauSiz, Kind::Strain, Kind::Gsel}) f[std::size_t(k)] = width;
    f[std::size_t(Kind::Position)] = 2.0f * dfac * delta / (H * H) + lnA_pos;
    f[std::size_t(Kind::Cell)] = 0.5f * f[std::size_t(Kind::Position)];
  }
  if (needs & Kind_Bit(Kind::AsyA)) f[std::size_t(Kind::AsyA)] = asym_on ? a.Fa / a.A : 0.0f;
  if (needs & Kind_Bit(Kind::AsyB)) f[std::size_t(Kind::AsyB)] = asym_on ? a.Fb / a.A : 0.0f;
  f[std::size_t(Kind::SL)] = f[std::size_t(Kind::DL)] = 0.0f;
  const float omega = pk.omega;
  const bool usable = std::abs(omega) >= 1.0e-10f;
  switch (pk.code) {
    case 5: {
      if (!(needs & (Kind_Bit(Kind::Shape1) | Kind_Bit(Kind::X) | Kind_Bit(Kind::Z)))) break;
      const float m = usable ? PV_Derivative_Eta(x, pk.gaussian) / (H * omega) : 0.0f;
      for (Kind k : {Kind::Shape1, Kind::X, Kind::Z}) f[std::size_t(k)] = m;
      break;
    }
    case 6: {
      const auto& c = Pearson_VII_Constants[std::size_t(pk.p - 1)][std::size_t(n - 1)];
      const float u = 1.0f + c[5] * x;
      const float m = c[4] - std::log(u) + c[2] * x / u;
      for (Kind k : {Kind::Shape1, Kind::X, Kind::Y}) f[std::size_t(k)] = m;
      break;
    }
    case 4: {
      const float s = omega * pk.H;
      float v1 = 0.0f, v2 = 0.0f, v3 = 0.0f, v4 = 0.0f;
      PV_Value_And_Derivatives(n, 1, v1);
      PV_Value_And_Derivatives(n, 2, v2);
      PV_Value_And_Derivatives(n, 3, v3);
      PV_Value_And_Derivatives(n, 4, v4);
      const bool ok = std::abs(s) >= 1.0e-10f;
      // Each of the three peaks lies at its own distance from the point: the slopes by the
      // position and the width sum the three terms each with its own (delta +- D)/H, which
      // the one derivative factor (formed for the mean of the sum at delta) cannot give.
      if (slopes && ok) {
        const auto& st = Profile_Point_State;
        const float eta = st.eta_current[std::size_t(pk.p - 1)][std::size_t(n - 1)];
        const float X = st.trip_low_weight, Y = st.trip_high_weight, w0 = 1.0f - X - Y;
        const float r = st.delta / pk.H, d = st.trip_shift / pk.H, c = r + d, g = r - d;
        const float Pp = X * PV_Derivative_X(eta, c * c), P0 = w0 * PV_Derivative_X(eta, r * r),
                    Pm = Y * PV_Derivative_X(eta, g * g);
        const float width = (2.0f * (Pp * c * c + P0 * r * r + Pm * g * g) / s - 1.0f) / (2.0f * H * H) +
                            (asym_on ? lnA_H / (2.0f * pk.H) : 0.0f);
        for (Kind k : {Kind::UVW, Kind::UVW2, Kind::GauSiz, Kind::Strain, Kind::Gsel}) f[std::size_t(k)] = width;
        f[std::size_t(Kind::Position)] = 2.0f * (Pp * c + P0 * r + Pm * g) / (pk.H * s) + lnA_pos;
        f[std::size_t(Kind::Cell)] = 0.5f * f[std::size_t(Kind::Position)];
      }
      f[std::size_t(Kind::Shape1)] = ok ? v1 / s : 0.0f;
      f[std::size_t(Kind::X)] = ok ? v2 / s : 0.0f;
      f[std::size_t(Kind::Y)] = ok ? v3 / s : 0.0f;
      f[std::size_t(Kind::SL)] = ok ? v4 * 57.29578f * T / s : 0.0f;
      f[std::size_t(Kind::DL)] = ok ? v3 * T / s : 0.0f;
      break;
    }
    case 11: {
      // The normalisation holds the widths and etas of both sides, so the values of either
      // side reach every point of the peak through it; the shape term only the points of
      // its own side.
      const float HL = pk.H, HR = Profile_Point_State.fwhm_right;
      const float eta_r = Profile_Point_State.eta_right_current[std::size_t(pk.p - 1)][std::size_t(n - 1)];
      const float NL = 0.25f * (2.128934f + 1.0126586f * pk.eta) * HL;
      const float NR = 0.25f * (2.128934f + 1.0126586f * eta_r) * HR;
      const float shape = 2.0f * dfac * x / (2.0f * H * H);
      const float left = (pk.right ? 0.0f : shape) - NL / pk.N / (2.0f * HL * HL) + lnA_H / (2.0f * pk.H);
      const float right = (pk.right ? shape : 0.0f) - NR / pk.N / (2.0f * HR * HR);
      f[std::size_t(Kind::UVW)] = f[std::size_t(Kind::Gsel)] = left;
      f[std::size_t(Kind::UVWr)] = right;
      f[std::size_t(Kind::UVW2)] = 0.0f;
      f[std::size_t(Kind::GauSiz)] = f[std::size_t(Kind::Strain)] = left + right;
      f[std::size_t(Kind::SL)] = pk.tth_k <= 90.0f ? left : 0.0f;
      f[std::size_t(Kind::DL)] = pk.tth_k > 90.0f ? right : 0.0f;
      const float lg = usable ? PV_Derivative_Eta_Unnormalised(x) / omega / pk.N : 0.0f;
      const float m_left = (pk.right ? 0.0f : lg) - 0.2531646f * HL / pk.N;
      const float m_right = (pk.right ? lg : 0.0f) - 0.2531646f * HR / pk.N;
      for (Kind k : {Kind::Shape1, Kind::X, Kind::Z}) f[std::size_t(k)] = m_left;
      f[std::size_t(Kind::MixR)] = m_right;
      break;
    }
    default:
      break;
  }
  return f;
}

}  // namespace

// Where the Gaussian term of a pseudo-Voigt peak (code 5) may be cut.  The calculated counts
// are printed with a fixed number of decimals chosen by the plot maximum M of the pattern (the
// largest observed or calculated count): 4 decimals below 100, one fewer per decade above, none
// from 10^5 on, the counts scaled by a power of ten from 10^6 on; so the last printed digit is
// worth at least 1e-6 M, and M is at least the largest observed count Ymax.  At a point the
// Gaussian term of reflection k adds
//   |Lp scale F^2 corr| (1 - eta) 0.93943727 / H |A| exp(-4 ln2 x) <= B_k exp(-4 ln2 x),
// with A = 1 - Sa the asymmetry factor, |Fa| <= 0.86 and |Fb| <= 1.92 of its Hermite terms
// giving |A| <= 1 + (|a1| + 2|a2|)/|tan theta| + (|a3| + 2|a4|)/|tan 2theta|.  At most MaxOVERL
// reflections reach a point, so a term is dropped where 4 ln2 x >= ln(B_k / eps) with
// eps = 0.5e-6 Ymax / MaxOVERL: everything dropped at a point adds up to less than half a unit
// of the last printed digit, which cannot change a printed count (nor, in the same way, any
// count of the coarser .out listing).  No observed counts (Ymax <= 0): no cut.  The cut is
// formed again only when B_k or eps change: once per reflection and cycle.  The same bound
// serves every pass that sums pseudo-Voigt peaks of this form.
float Pseudo_Voigt_Tail_Cut(int k, int n, int p, float scale, float eta, float H, const float* values, float T, float T2,
                            bool asym_on) {
  const Slot_Values v{values};
  constexpr float No_Cut = std::numeric_limits<float>::infinity();
  const float ymax = Pattern(n).Ymax;
  if (!(ymax > 0.0f) || MaxOVERL <= 0) return No_Cut;
  // The intensities of a profile-matching phase are taken from this partition cycle after
  // cycle, without a fixed point to settle on within the cycles a job runs: differences far
  // below the printed counts would reach the printed widths and intensities, so its peaks
  // are summed whole.
  if (std::abs(Engine_State::Phase(p).Jbt) == 2) return No_Cut;
  const float eps = 0.5e-6f * ymax / float(MaxOVERL);
  float A = 1.0f;
  if (asym_on)
    A += (std::abs(v(S::Asy1)) + 2.0f * std::abs(v(S::Asy2))) / std::abs(T) +
         (std::abs(v(S::Asy3)) + 2.0f * std::abs(v(S::Asy4))) / std::abs(T2);
  // 1.001: room for the roundings of this single-precision bound.
  const float B = 1.001f * 0.93943727f * std::abs(REFS(k, 3, n) * scale * FF(k, n) * CORR(k, n) * (1.0f - eta)) * A /
                  std::abs(H);
  if (!std::isfinite(B)) return No_Cut;
  struct Entry {
    float B = -1.0f, eps = -1.0f, cut = 0.0f;
  };
  static thread_local std::array<Entry, 1024> cache;
  Entry& e = cache[std::size_t(k) & (cache.size() - 1)];
  if (e.B != B || e.eps != eps) e = {B, eps, B <= eps ? 0.0f : float(std::log(double(B) / double(eps)))};
  return e.cut;
}

void Calc_Yi_Point(int i, int n, float x) {
  const int npar = Engine_State::Job.N_Refined_Par;
  // Only the refined parameters' entries are read at the point.
  if (npar > 0) std::fill_n(&DERIV(1), npar, 0.0f);
  const auto& pt = Pattern(n);
  const bool derivatives = std::abs(pt.Job) <= 1 && npar > 0;
  float sum = 0.0f;
  static thread_local std::vector<Kind> kinds;  // reused from point to point
  static thread_local Laid_Out_Sums point_sums;
  Laid_Out_Sums& sums = point_sums;  // the thread's own, looked up once
  if (npar > 0) sums.Begin();
  int kinds_phase = 0, kinds_group = -1;
  const int first = Current_First_Reflection, last = Current_Last_Reflection;
  if (first > 0 && last >= first) {
    Begin_Pass_Point(i, n);
    const int ring = Overlap_Ring_Size();
    const float wdt2 = pt.Wdt * pt.Wdt;
    // The intensity factors, structure factors and corrections of the reflections first..last
    // lie side by side (the first index runs fastest): read by k - first.
    const float* const lp = &REFS(first, 3, n);
    const float* const ff = &FF(first, n);
    const float* const corr = &CORR(first, n);
    [[maybe_unused]] const float* const ends[] = {&REFS(last, 3, n), &FF(last, n), &CORR(last, n)};
    // The records of the reflections, and the pseudo-Voigt peaks among them worked out side by
    // side: slots j0 .. ring, then from 1 on.
    const std::size_t count = std::size_t(last - first + 1);
    static thread_local PV_Point_Block point_block;
    static thread_local std::vector<const Point_Record*> point_records;
    static thread_local std::vector<unsigned char> point_fast;
    PV_Point_Block& block = point_block;
    auto& recs = point_records;
    auto& fast = point_fast;
    recs.resize(count);
    fast.resize(count);
    const std::size_t j0 = std::size_t(Overlap_Slot(first));
    bool any_fast = false, all_fast = true;
    {
      // Through plain pointers and local flags: a store through the flags' bytes could
      // otherwise be taken to change anything, and everything be read again after it.
      const Point_Record* const slots = Point_Records.data();
      const std::size_t slot_count = Point_Records.size();
      const Point_Record** const rec_of = recs.data();
      unsigned char* const fast_of = fast.data();
      std::size_t j = j0;
      for (std::size_t r = 0; r < count; ++r, j = j == std::size_t(ring) ? 1 : j + 1) {
        const Point_Record* rec = Record_In(slots, slot_count, j, first + int(r), n);
        rec_of[r] = rec;
        const bool is_fast = rec != nullptr && rec->code == 5;
        fast_of[r] = is_fast;
        any_fast = any_fast || is_fast;
        all_fast = all_fast && is_fast;
      }
    }
    if (any_fast && Ring_Inputs.Slots() > std::size_t(ring)) {
      block.Size(count);
      const std::size_t run = std::min(count, std::size_t(ring) + 1 - j0);
      block.Distances(Ring_Inputs, j0, 0, run, x, wdt2);
      if (run < count) block.Distances(Ring_Inputs, 1, run, count - run, x, wdt2);
      block.Exponentials(Ring_Inputs, j0, std::size_t(ring), count, fast.data(), derivatives);
      block.Values(Ring_Inputs, j0, 0, run, derivatives);
      if (run < count) block.Values(Ring_Inputs, 1, run, count - run, derivatives);
    } else {
      std::fill(fast.begin(), fast.end(), 0);
      all_fast = false;
    }
    int j = Overlap_Slot(first) - 1;
    Peak_Point pk;  // every field the point reads is set for each reflection
    // The coefficients of reflection k (ring slot slot_j, phase p) without a laid-out row, added to
    // DERIV directly by the kinds of its phase and selective group.
    const auto Add_Unlaid_Row = [&](int k, int slot_j, int p, float a_k, const Kind_Factors& f) {
      sums.Flush(npar);
      sums.Touch();
      const int g = SPEC_REF(k, n) ? ICOD(k, n) : 0;
      // The kinds depend on the phase and the selective group only.
      if (p != kinds_phase || g != kinds_group) {
        Classify_Parameters(n, p, g, npar, kinds);
        kinds_phase = p;
        kinds_group = g;
      }
      Add_Point_Derivatives(slot_j, a_k, kinds, f, npar);
    };
    // The parts of reflection k's parameters beyond their own kind (ring slot slot_j), each by the
    // factor of its kind, after the reflection's row.
    const auto Add_Mixed_Parts = [&](int slot_j, float a_k, const Kind_Factors& f) {
      if (!Has_Mixed_Kind_Parts(slot_j)) return;
      sums.Flush(npar);
      sums.Touch();
      Add_Mixed_Kind_Derivatives(slot_j, a_k, f);
    };
    // The same after a laid-out row: the parts' rows in the same sums where they are laid out.
    const auto Add_Parts_After_Row = [&](int slot_j, const Kind_Layout* layout, float a_k,
                                         const Kind_Factors& f) __attribute__((always_inline)) {
      const Part_Rows* parts = Laid_Out_Parts(slot_j);
      if (parts == nullptr) return Add_Mixed_Parts(slot_j, a_k, f);
      for (int r = 0; r < parts->count; ++r) {
        const Part_Row& row = parts->rows[std::size_t(r)];
        sums.Add_Part(layout, npar, row.row.data(), a_k, f, row.pair.data(), row.pairs, row.only);
      }
    };
    // The kinds whose factors the parts of ring slot slot_j read (all where they are not laid out).
    const auto Part_Needs = [&](int slot_j) -> std::uint32_t {
      const Part_Rows* parts = Laid_Out_Parts(slot_j);
      return parts != nullptr ? parts->needs : All_Kinds;
    };
    const Pass_Point_Values kept(i, n);
    const float* const in_window = block.Field(PV_Point_Block::In_Window);
    const float* const omega = block.Field(PV_Point_Block::Omega);
    const float* const asym_A = block.Field(PV_Point_Block::A);
    // The values alone of a point whose peaks are all of the block: the same sum in the same
    // order, without the derivatives' bookkeeping (the running sum stays in a register).
    const bool values_alone = !derivatives && all_fast;
    if (values_alone) {
      float s = sum;
      for (std::size_t r = 0; r < count; ++r) {
        if (in_window[r] == 0.0f) continue;
        const float omega_A = omega[r] * asym_A[r];
        kept.Keep(first + int(r), omega_A);
        const float a_k = omega_A * lp[r] * recs[r]->scale;
        s += a_k * ff[r] * corr[r];
      }
      sum = s;
    }
    for (int k = first; !values_alone && k <= last; ++k) {
      if (++j > ring) j = 1;
      const std::size_t r = std::size_t(k - first);
      const Point_Record* rec = recs[r];
      if (fast[r]) {
        // The pseudo-Voigt peak of the block.
        if (in_window[r] == 0.0f) continue;
        const float omega_A = omega[r] * asym_A[r];
        kept.Keep(k, omega_A);
        const float a_k = omega_A * lp[r] * rec->scale;
        sum += a_k * ff[r] * corr[r];
        if (!derivatives) continue;
        const Kind_Layout* layout = nullptr;
        const float* row = Point_Row(j, npar, layout);
        const Kind_Factors f = PV_Lane_Factors(block, r);
        if (row != nullptr && layout != nullptr) {
          sums.Add(layout, npar, row, a_k, f);
          if (Has_Mixed_Kind_Parts(j)) Add_Parts_After_Row(j, layout, a_k, f);
        } else {
          Add_Unlaid_Row(k, j, rec->p, a_k, f);
          Add_Mixed_Parts(j, a_k, f);
        }
        continue;
      }
      const float T = TANN(j), T2 = TANN2(j);
      // The reflection's laid-out row, and the kinds whose factors the point needs.
      const Kind_Layout* layout = nullptr;
      const float* row = derivatives && rec != nullptr ? Point_Row(j, npar, layout) : nullptr;
      if (layout == nullptr) row = nullptr;
      const bool mixed = derivatives && Has_Mixed_Kind_Parts(j);
      const std::uint32_t needs =
          !derivatives ? 0 : row != nullptr ? layout->present | (mixed ? Part_Needs(j) : 0) : All_Kinds;
      pk.right = false;
      if (!Evaluate_Peak(pk, rec, k, n, x, false, T, T2)) continue;
      const float omega_A = pk.omega * pk.asym.A;
      kept.Keep(k, omega_A);
      const float a_k = omega_A * lp[r] * pk.scale;
      sum += a_k * ff[r] * corr[r];
      if (!derivatives) continue;
      const Kind_Factors f = [&] {
        if (pk.code != 7 && pk.code != 12) return Shape_Factors(pk, n, T, needs);
        const float fa_A = pk.asym_on ? pk.asym.Fa / pk.asym.A : 0.0f;
        const float fb_A = pk.asym_on ? pk.asym.Fb / pk.asym.A : 0.0f;
        if (pk.code == 7)
          return TCH_Kind_Factors(HALFG(k, n), HALFL(k, n), HSS(j), T, Slot(pk.p, n, S::Strain_Mix), omega_A, fa_A,
                                  fb_A, true, 1.0e-10f, pk.asym.A, pk.asym.dSa_dz, Pass_Variance_Slope(n, k));
        return Axial_Kind_Factors(pk.H, omega_A, fa_A, fb_A, pk.asym.A, pk.asym.dSa_dz);
      }();
      if (row != nullptr) {
        sums.Add(layout, npar, row, a_k, f);
        if (mixed) Add_Parts_After_Row(j, layout, a_k, f);
      } else {
        Add_Unlaid_Row(k, j, pk.p, a_k, f);
        Add_Mixed_Parts(j, a_k, f);
      }
    }
    sums.Flush(npar);
  }
  Finish_Point(i, n, x, sum, std::nullopt, true);
}

namespace {

// One record per ring slot, however far the pattern pass grew the ring, with room for a row of
// npar coefficients in any layout.  Rows of another length: the copies made so far are given
// up.  Once everything is sized this only reads, so that the reflections' terms may clear,
// prepare and fill the records of different slots on several threads.
void Size_Point_Records(int npar) {
  const std::size_t size = std::size_t(Overlap_Ring_Size()) + 1;
  if (Point_Records.size() < size) Point_Records.resize(size);
  if (Point_Row_Length.size() < Point_Records.size()) Point_Row_Length.resize(Point_Records.size(), 0);
  if (Point_Row_Layout.size() < Point_Records.size()) Point_Row_Layout.resize(Point_Records.size());
  if (Point_Part_Rows.size() < Point_Records.size()) Point_Part_Rows.resize(Point_Records.size());
  Ring_Inputs.Size(Point_Records.size());
  const int length = Kind_Layout_Bound(npar);
  if (length > Row_Length || Point_Rows_Size < Point_Records.size() * std::size_t(Row_Length)) {
    Row_Length = std::max(length, Row_Length);
    Point_Rows_Size = Point_Records.size() * std::size_t(Row_Length);
    Point_Rows.Room(Point_Rows_Size);
    std::fill(Point_Row_Length.begin(), Point_Row_Length.end(), 0);
  }
}
void Size_Point_Records() { Size_Point_Records(Engine_State::Job.N_Refined_Par); }

}  // namespace

void Clear_Point_Record(int k) {
  const std::size_t j = std::size_t(Overlap_Slot(k));
  Size_Point_Records();
  if (j < Point_Records.size()) {
    Point_Records[j] = Point_Record{};
    Ring_Inputs.Clear(j);
    Point_Row_Length[j] = 0;
    Point_Row_Layout[j].reset();
    Point_Part_Rows[j].count = 0;
  }
}

void Keep_Point_Record_Row(int k, int n, int npar, const std::vector<Kind>& kinds) {
  const Point_Record* rec = Current_Point_Record(k, n);
  if (rec == nullptr || npar <= 0) return;
  const std::size_t j = std::size_t(Overlap_Slot(k));
  Size_Point_Records(npar);
  auto layout = Shared_Kind_Layout(kinds, npar);
  float* row = Point_Rows.Items() + j * std::size_t(Row_Length);
  std::fill_n(row, layout->length, 0.0f);
  const auto& deriv = DERIV;  // the thread's, looked up once
  for (int q = 1; q <= npar; ++q) row[layout->place[std::size_t(q - 1)]] = deriv(q);
  Lay_Out_Parts(j, *layout, npar);
  Point_Row_Length[j] = npar;
  Point_Row_Layout[j] = std::move(layout);
}

void Prepare_Point_Records(int npar) {
  // Everything the terms of a pass may touch is sized here, on the calling thread, with rows
  // long enough for any layout of npar coefficients: after this the clears, preparations and
  // rows of different slots only read the shared vectors.
  Size_Point_Records(std::max(npar, 0));
}

void Prepare_Point_Record(int k, int n) {
  const std::size_t j = std::size_t(Overlap_Slot(k));
  Size_Point_Records();
  if (j >= Point_Records.size()) return;
  Point_Record r;
  r.p = Reflection_Input::Decode_Irefs(IREFS(k, n)).phase;
  const auto& pp = Phase_Pattern(r.p, n);
  const Slot_Values v{pp.Slots.Value.data()};
  r.values = v.value;
  r.code = pp.Npr;
  r.scale = v(S::Scale);
  r.mixing = Mixing(r.code, k, n, v);
  r.H = REFS(k, 1, n);
  r.asym_on = REFS(k, 2, n) <= Pattern(n).AsyLim;
  r.tth_k = Peak_Position(k, n, v);
  if (r.code == 5)
    r.cut = Pseudo_Voigt_Tail_Cut(k, n, r.p, r.scale, r.mixing.eta, r.H, r.values, TANN(int(j)), TANN2(int(j)), r.asym_on);
  r.k = k;
  r.n = n;
  Point_Records[j] = r;
  using In = PV_Ring_Inputs;
  const auto set = [j](int f, float value) { Ring_Inputs.Field(f)[j] = value; };
  set(In::Tth, r.tth_k);
  set(In::H, r.H);
  set(In::Window_H, Window_Width(k, n, IREFS(k, n), r.H));
  set(In::Eta, r.mixing.eta);
  set(In::Cut, r.cut);
  set(In::T, TANN(int(j)));
  set(In::T2, TANN2(int(j)));
  set(In::A1, v(S::Asy1));
  set(In::A2, v(S::Asy2));
  set(In::A3, v(S::Asy3));
  set(In::A4, v(S::Asy4));
  set(In::Asym, r.asym_on ? 1.0f : 0.0f);
}

void Profile_Value_Cw(int i, int k, int n, float& value) {
  // tan(theta) and tan(2 theta) from the stored position, as the output writers have them.
  const float pos = REFS(k, 2, n);
  const float T = QZTV_Math_General::Sind_sp(pos / 2.0f) / QZTV_Math_General::Cosd_sp(pos / 2.0f);
  const float T2 = std::tan(2.0f * std::atan(T));
  Peak_Point pk;
  Evaluate_Peak(pk, nullptr, k, n, TXV(i, n), true, T, T2);
  value = pk.asym.A * REFS(k, 3, n) * pk.omega * CORR(k, n);
}

}  // namespace Peak_Profiles
