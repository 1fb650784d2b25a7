// The calculated profile of a resonant pattern with the structure factors of the non-resonant
// reference: every peak of the pattern as the profile passes shape it, scaled by F^2 of the
// same reflection (indices, wavelength and phase) in the reference pattern.
#include "engine/dimensions/Irefs_Code.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/plotfiles/Plot_Files.h"
#include "engine/profiles/Peak_Shapes.h"
#include "engine/profiles/pattern/Parameter_Kinds.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"
#include "engine/profiles/pattern/Tof_Energy_Profiles.h"
#include "engine/results/Anomalous_Difference.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Profile_Kinds.h"
#include "numerics/QZTV_Math_General.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Plot_Files {

using namespace Run_Dimensions;
using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase_Pattern;
using QZTV_Math_General::Cosd_sp;
using QZTV_Math_General::Sind_sp;
namespace S = Peak_Profiles::Phase_Slots;

namespace {

float Slot(int q, int p, int slot) { return Phase_Pattern(q, p).Slots.Value[std::size_t(slot - 1)]; }

// For each reflection of p the first reflection of R with the same packed code, searched
// from a start that follows the matches (0: none).
std::vector<int> Matching_Reflections(int p, int R) {
  const int np = Reflections_In_Use(p, Job.Nph), nr = Reflections_In_Use(R, Job.Nph);
  std::vector<int> match(std::size_t(np) + 1, 0);
  int s = 1;
  for (int k = 1; k <= np; ++k)
    for (int j = s; j <= nr; ++j)
      if (IREFS(j, R) == IREFS(k, p)) {
        match[std::size_t(k)] = j;
        s = std::max(j - 5, 1);
        break;
      }
  return match;
}

// The peak position of reflection k of phase q: the stored position with the pattern's zero
// and shifts of its kind of abscissa.
float Peak_Position(int p, int q, int k) {
  const auto& pt = Pattern(p);
  const auto& g = pt.Global.Value;
  const float t = REFS(k, 2, p), d = REFS(k, 4, p);
  if (pt.Uni == 1) return Engine_State::Profile_Kind(pt.Npr).two_regimes ? t : t + g[0] + pt.Dtt2_Total * d * d + pt.Zero_i;
  if (pt.Uni == 2) return t + g[0] + pt.Dtt2_Total / (d * d);
  const float c = pt.Pattern_Kind_Mark ? Cosd_sp(t) : Cosd_sp(t / 2.0f);
  return t + g[0] + Slot(q, p, S::Zero_ph) + (g[1] + Slot(q, p, S::SyCos_ph)) * c + (g[2] + Slot(q, p, S::SySin_ph)) * Sind_sp(t);
}

// The asymmetry factor of an energy peak at z = delta/H below the asymmetry limit.
float Asymmetry_Factor(int p, int q, float t, float z) {
  if (t > Pattern(p).AsyLim) return 1.0f;
  float Fa = 0.0f, Fb = 0.0f;
  Peak_Profiles::Asymmetry_Hermite_Terms(z, Fa, Fb);
  const float tan2 = std::abs(t - 90.0f) < 1.0e-5f ? 1.0e37f : QZTV_Math_General::Tand_sp(t);
  const float a = 1.0f - (Slot(q, p, S::Asy1) * Fa + Slot(q, p, S::Asy2) * Fb) / QZTV_Math_General::Tand_sp(t / 2.0f) -
                  (Slot(q, p, S::Asy3) * Fa + Slot(q, p, S::Asy4) * Fb) / tan2;
  return a <= 0.0f ? 1.0e-4f : a;
}

// The peak of reflection k (phase q) at point i without scale and structure factor, as the
// pattern's point routine shapes it; 0 beyond Wdt widths.
float Peak_At_Point(int i, int k, int p, int q) {
  const auto& pt = Pattern(p);
  const float x = TXV(i, p);
  const float delta = x - Peak_Position(p, q, k);
  const float H = Engine_State::Profile_Kind(Phase_Pattern(q, p).Npr).split && delta > 0.0f ? HALFL(k, p) : REFS(k, 1, p);
  if (delta * delta / (H * H) > pt.Wdt * pt.Wdt) return 0.0f;
  const float lc = REFS(k, 3, p) * CORR(k, p);
  if (pt.Uni == 1) return lc * Peak_Profiles::Tof_Peak_Omega(k, p, x);
  if (pt.Uni == 2) {
    const auto omega = Peak_Profiles::Energy_Peak_Omega(k, p, x);
    return omega ? lc * *omega * Asymmetry_Factor(p, q, REFS(k, 2, p), delta / REFS(k, 1, p)) : 0.0f;
  }
  float value = 0.0f;
  Peak_Profiles::Profile_Value_Cw(i, k, p, value);  // REFS(k, 3) x Omega x asymmetry x CORR(k)
  return value;
}

}  // namespace

void Nonresonant_Calculated_Profile(int p, int R, std::span<float> profile) {
  std::fill(profile.begin(), profile.end(), 0.0f);
  const std::vector<int> match = Matching_Reflections(p, R);
  const int npts = Pattern(p).NPTS;
  for (int q = 1; q <= std::min(Job.Nph, Engine_Limits::NPHT); ++q) {
    const float scale = Slot(q, p, S::Scale);
    for (int i = 1; i <= npts; ++i) {
      const std::int64_t kr = KR(i, p);
      if (kr == std::int64_t(MaxREFLX)) continue;
      const auto range = Peak_Profiles::Unpack_KR(kr);
      if (range.first == 0 || range.last == 0 || range.last < range.first) continue;
      for (int k = range.first; k <= range.last; ++k) {
        const int m = k < int(match.size()) ? match[std::size_t(k)] : 0;
        if (m == 0 || Reflection_Input::Decode_Irefs(IREFS(k, p)).phase != q) continue;
        profile[std::size_t(i - 1)] += scale * FF(m, R) * Peak_At_Point(i, k, p, q);
      }
    }
  }
}

}  // namespace Plot_Files
