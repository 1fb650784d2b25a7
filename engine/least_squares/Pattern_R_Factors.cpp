// Bragg R-factors of the phases of a powder pattern: the observed profile shared among the
// reflections in proportion to their calculated peaks (the Rietveld partition), compared with
// the calculated integrated intensities; and, for profile matching with a fixed scale, each
// intensity replaced by its observed share, so that the next cycle starts from it.
#include "engine/dimensions/Pattern_Points.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/least_squares/Reliability_Factors.h"
#include "engine/profiles/Peak_Shapes.h"
#include "engine/profiles/pattern/Parameter_Kinds.h"
#include "engine/profiles/pattern/Pass_Peak_Values.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Math_General.h"
#include "platform/format.h"

#include <cmath>
#include <cstdlib>
#include <span>

namespace Reliability_Factors {

using namespace Run_Dimensions;
using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
namespace S = Peak_Profiles::Phase_Slots;
namespace G = Peak_Profiles::Global_Slots;

std::array<std::array<float, Engine_Limits::Max_Patterns + 1>, Engine_Limits::NPHT + 1> Bragg_R_Factors{};

namespace {

float Slot(int j, int p, int slot) { return Phase_Pattern(j, p).Slots.Value[std::size_t(slot - 1)]; }
float Global(int p, int slot) { return Pattern(p).Global.Value[std::size_t(slot - 1)]; }

}  // namespace

float Set_Reflection_Shape(int p, int j, int k, Shape_Rule rule) {
  auto& st = Peak_Profiles::Profile_Point_State;
  const auto jj = std::size_t(j - 1), pp = std::size_t(p - 1);
  const int code = Phase_Pattern(j, p).Npr;
  const float T0 = REFS(k, 2, p), H = REFS(k, 1, p);
  st.phase = j;
  st.phase_profile_code[jj][pp] = code;
  st.fwhm = H;
  float& eta = st.eta_current[jj][pp];
  switch (code) {
    case 5:
    case 11:
    case 12:
      eta = Slot(j, p, S::Shape1) + Slot(j, p, S::X) * T0;
      if (rule == Shape_Rule::Refinement) eta += Slot(j, p, S::Strain_Mix) * H;
      if (code == 11) {
        st.eta_right_current[jj][pp] = Slot(j, p, S::Etar0) + Slot(j, p, S::Xr) * T0;
        st.fwhm_right = HALFL(k, p);
      }
      break;
    case 4: {
      eta = Slot(j, p, S::Shape1);
      const float T = std::tan(T0 / 2.0f / 57.29578f);
      st.trip_low_weight = Slot(j, p, S::X);
      st.trip_high_weight = Slot(j, p, S::Y) + Slot(j, p, S::D_L) * T;
      st.trip_shift = Slot(j, p, S::S_L) * 57.29578f * T;
      break;
    }
    case 6:
      eta = Slot(j, p, S::Shape1) + 100.0f * Slot(j, p, S::X) / T0 + 10000.0f * Slot(j, p, S::Y) / (T0 * T0);
      Peak_Profiles::Pearson_VII_Setup(p);  // stops the run for m below 0.6
      break;
    case 7:
    case 9:
    case 10:
      eta = GAM(k, p);
      break;
    default:
      eta = rule == Shape_Rule::Refinement ? GAM(k, p) : Slot(j, p, S::Shape1);
      break;
  }
  if (code == 7 || code == 12) {
    st.s_l = SL_I(k, p) + Slot(j, p, S::S_L);
    st.d_l = DL_I(k, p) + Slot(j, p, S::D_L);
  }
  st.tof_par[Peak_Profiles::Tof_D] = REFS(k, 4, p);
  st.tof_par[Peak_Profiles::Tof_Alpha] = REFS(k, 5, p);
  st.tof_par[Peak_Profiles::Tof_Beta] = REFS(k, 6, p);
  st.tof_par[Peak_Profiles::Tof_H] = H;
  st.tof_par[Peak_Profiles::Tof_Eta] = eta;
  return eta;
}

float Bragg_Peak_Position(int p, int j, int k) {
  const auto& pt = Pattern(p);
  const float T0 = REFS(k, 2, p);
  if (pt.Uni == 1) {
    if (Phase_Pattern(j, p).Npr == 10) return T0;
    const float d = REFS(k, 4, p);
    return T0 + Global(p, G::Zero) + pt.Zero_i + pt.Dtt2_Total * d * d;
  }
  if (pt.Uni == 2) {
    const float d = REFS(k, 4, p);
    return T0 + Global(p, G::Zero) + Ratio_Or_Zero(pt.Dtt2_Total, d * d);
  }
  // The same expression, in the same order, as the profile pass.
  const float theta = T0 / 2.0f / 57.2958f;
  const float C1 = pt.Pattern_Kind_Mark ? std::cos(2.0f * theta) : std::cos(theta);
  return T0 + Global(p, G::Zero) + Slot(j, p, S::Zero_ph) +
         (Global(p, G::SySin) + Slot(j, p, S::SySin_ph)) * std::sin(2.0f * theta) +
         (Global(p, G::SyCos) + Slot(j, p, S::SyCos_ph)) * C1;
}

bool Add_Reflection_Share(int p, int j, int k, Bragg_Sums& sums) {
  const auto& pt = Pattern(p);
  const int npts = pt.NPTS;
  const int code = Phase_Pattern(j, p).Npr;
  const float T0 = REFS(k, 2, p), H = REFS(k, 1, p);
  const float X = Bragg_Peak_Position(p, j, k);
  float WL = pt.Wdt * H, WR = WL;
  if (code == 11) WR = pt.Wdt * HALFL(k, p);
  if (pt.Uni == 1 && code != 7) {
    WL = pt.Wdt * (H + Ratio_Or_Zero(1.3862944f, REFS(k, 5, p)));
    WR = pt.Wdt * (H + Ratio_Or_Zero(1.3862944f, REFS(k, 6, p)));
  }
  const bool asym = pt.Uni == 0 && T0 <= pt.AsyLim;
  const float f = Job.Dum == 3 ? 1.0f : 0.0f;
  if (Pattern_Points::In_Excluded_Region(p, X, f * WL, f * WR)) return false;
  const int first = std::min(std::max(Pattern_Points::Point_Index(p, npts, X - WL), 1), npts);
  const int last = std::min(Pattern_Points::Point_Index(p, npts, X + WR), npts);
  Set_Reflection_Shape(p, j, k, Shape_Rule::Refinement);
  auto& st = Peak_Profiles::Profile_Point_State;
  st.asym_on = asym;
  st.tth_peak = X;

  const float scale = Slot(j, p, S::Scale), Lp = REFS(k, 3, p);
  const float Ic = FF(k, p) * CORR(k, p) * scale * Lp;
  const float theta = T0 / 2.0f / 57.29578f;
  const float T = std::tan(theta), T2 = std::tan(2.0f * theta);
  const float ymax = pt.Ymax;
  const bool matching = std::abs(Phase(j).Jbt) == 2;
  float Scalc = 0.0f, Sobs = 0.0f;
  for (int i = first; i <= last; ++i) {
    if (KR(i, p) == 0 || KR(i, p) == std::int64_t(MaxREFLX)) continue;
    const float x = TXV(i, p);
    const float delta = x - X;
    // The peak that the last pass added to the point's calculated count, where it kept it;
    // else worked out here.  The intensities of a profile-matching phase are carried to the
    // next cycle by this partition, and they are worked out here as they always were: with
    // the profile of the parameters just shifted, the path of those refinements as it was.
    float phi = 0.0f;
    const auto kept = matching ? Peak_Profiles::Pass_Peak::Unknown : Peak_Profiles::Pass_Peak_Value(i, p, k, phi);
    if (kept == Peak_Profiles::Pass_Peak::Left_Out) continue;
    if (kept == Peak_Profiles::Pass_Peak::Unknown) {
      const float Hs = (code == 11 && delta > 0.0f) ? HALFL(k, p) : H;
      const float u = delta * delta / (Hs * Hs);
      if (u > pt.Wdt * pt.Wdt) continue;
      st.delta = delta;
      st.tth_point = x;
      phi = Peak_Profiles::Profile_Function_Value(p, code, u, X);
      if (asym) {
        float Fa = 0.0f, Fb = 0.0f;
        Peak_Profiles::Asymmetry_Hermite_Terms(delta / H, Fa, Fb);
        float A = 1.0f - (Slot(j, p, S::Asy1) * Fa + Slot(j, p, S::Asy2) * Fb) / T -
                  (Slot(j, p, S::Asy3) * Fa + Slot(j, p, S::Asy4) * Fb) / T2;
        if (A <= 0.0f) A = 1.0e-4f;
        phi *= A;
      }
    }
    // The last point has no following abscissa: it takes the width of the last interval.
    float width = 0.0f;
    if (i < npts) width = TXV(i + 1, p) - x;
    else if (npts > 1) width = x - TXV(i - 1, p);
    const float e = phi * width;
    Scalc += e;
    // The share of the net count that goes to this reflection is Ic phi / yc.  Where the
    // calculated count is below a millionth of the largest one the share is still taken from
    // the counts, held at most 1 (yc holds the reflection's own part): leaving the ratio at 1
    // there kept a profile-matching intensity that fell to nothing (a background that
    // overshot for a cycle) at nothing for good, its peak unfitted.
    const float yc = YC(i, p), net = Y(i, p) - Peak_Profiles::Background_At_Point(i, p), own = Ic * phi;
    if (std::abs(yc) > 1.0e-6f * ymax) Sobs += e * net / yc;
    else if (Ic > 0.0f && own > 0.0f) Sobs += (yc > own ? own / yc : 1.0f) * net * width / Ic;
    else Sobs += e;
  }
  const bool none = Ic * Scalc <= 1.0e-8f;
  const float Icp = none ? 1.0e-8f : Ic * Scalc;
  const float Io = std::max(1.0e-8f, Ic * Sobs);
  // A reflection whose intensity fell below the 1e-8 of the agreement sums still takes its
  // ratio from the counts under it, so that it can grow back.
  const float ratio = Ic > 0.0f && Scalc > 0.0f ? Io / (Ic * Scalc) : 1.0f;
  sums.SD += std::abs(Io - Icp);
  sums.SI += Io;
  const float Fo = std::sqrt(std::abs(Ratio_Or_Zero(Ratio_Or_Zero(Io, Lp), scale)));
  sums.SF += Fo;
  sums.SDF += std::abs(Fo - std::sqrt(std::abs(Ratio_Or_Zero(Ratio_Or_Zero(Icp, Lp), scale))));

  if (std::abs(Phase(j).Jbt) == 2) {
    const auto me = Reflection_Input::Decode_Irefs(IREFS(k, p));
    int twin = 0;
    if (me.wavelength == 2 && pt.Uni == 0)
      for (int q = k - 1; q >= 1 && twin == 0; --q) {
        const auto o = Reflection_Input::Decode_Irefs(IREFS(q, p));
        if (o.phase == j && o.h == me.h && o.k == me.k && o.l == me.l && IHKL(q, p) == IHKL(k, p)) twin = q;
      }
    if (twin != 0) FF(k, p) = FF(twin, p);
    else FF(k, p) *= ratio;
  }
  return true;
}

void Pattern_R_Factors(bool full_listing, int cycle) {
  for (int p = 1; p <= NPATT; ++p) {
    if (Pattern(p).Pattern_Flag != 1) continue;
    if (full_listing) platform::Write(Out_Unit, "(/,A,I3)", " => ---------> Pattern#", p);
    Run_IO::Write_Message_Value(" => ---------> Pattern#", p, 0.0f, 1);
    int nref = 0;
    for (int j = 1; j <= Job.Nph; ++j) nref += Phase_Pattern(j, p).NREF;
    for (int j = 1; j <= Job.Nph; ++j) {
      const auto& pp = Phase_Pattern(j, p);
      const bool contributes = pp.Phase_Contrib != 0;
      if ((std::abs(pp.Irf) == 4 && contributes) || Job.Cry == 4) {
        Integrated_R_Factors(p, j, 0, cycle);
        continue;
      }
      if (!contributes) continue;
      Bragg_Sums sums;
      for (int k = 1; k <= nref; ++k)
        if (Reflection_Input::Decode_Irefs(IREFS(k, p)).phase == j) Add_Reflection_Share(p, j, k, sums);
      const float RB = 100.0f * sums.SD / std::max(1.0f, sums.SI);
      const float RF = 100.0f * sums.SDF / std::max(1.0f, sums.SF);
      Bragg_R_Factors[std::size_t(j)][std::size_t(p)] = RB;
      Phase_Pattern(j, p).R_Bragg = RB;
      const int jbt = std::abs(Phase(j).Jbt);
      if (jbt == 1 || jbt == 5) {
        if (full_listing) platform::Write(Out_Unit, "(A,I3,/,A,G10.3)", " => Phase:", j, " => Magnetic R-factor:", RB);
        Run_IO::Write_Message_Value(" => Phase:", j, 0.0f, 1);
        Run_IO::Write_Message_Value(" => Magnetic R-factor:", 0, RB, 2);
      } else {
        if (full_listing)
          platform::Write(Out_Unit, "(A,I3,2(/,A,G10.3))", " => Phase:", j, " =>    Bragg R-factor:", RB,
                          " =>    RF-factor     :", RF);
        Run_IO::Write_Message_Value(" => Phase:", j, 0.0f, 1);
        Run_IO::Write_Message_Value(" =>    Bragg R-factor:", 0, RB, 2);
        Run_IO::Write_Message_Value(" =>    RF-factor     :", 0, RF, 2);
      }
    }
  }
}

}  // namespace Reliability_Factors
