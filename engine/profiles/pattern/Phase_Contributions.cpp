// The .sub file of one phase in one powder pattern, written at the end of a run: the
// intensity the phase alone gives every point, optionally on top of the background.
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/profiles/Peak_Shapes.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"
#include "engine/profiles/pattern/Tof_Energy_Profiles.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/structure_factors/dispatch/Strfac_Dispatch.h"
#include "numerics/QZTV_Math_General.h"
#include "platform/format.h"
#include "platform/units.h"

#include <cmath>
#include <string>
#include <vector>

namespace Peak_Profiles {

using namespace Run_Dimensions;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;

namespace {

constexpr int Sub_Unit = 23;

// The peak of reflection j at point k without scale and structure factor, as the point
// routine of the pattern's kind evaluates it.
float Peak_At_Point(int k, int j, int n) {
  const int uni = Pattern(n).Uni;
  if (uni == 1) return REFS(j, 3, n) * Tof_Peak_Omega(j, n, TXV(k, n)) * CORR(j, n);
  if (uni == 2) {
    const auto omega = Energy_Peak_Omega(j, n, TXV(k, n));
    return omega ? REFS(j, 3, n) * *omega * CORR(j, n) : 0.0f;
  }
  float value = 0.0f;
  Profile_Value_Cw(k, j, n, value);
  // The window of the point routine, from the distance and widths the evaluation left: a
  // reflection farther than Wdt widths (the right-side width of a split peak) adds nothing.
  const auto& st = Profile_Point_State;
  const int code = Phase_Pattern(Reflection_Input::Decode_Irefs(IREFS(j, n)).phase, n).Npr;
  const float Hs = code == 11 && st.delta > 0.0f ? Window_Right_Width(j, n, IREFS(j, n), st.fwhm_right)
                                                 : Window_Width(j, n, IREFS(j, n), st.fwhm);
  const float wdt = Pattern(n).Wdt;
  return st.delta * st.delta > wdt * wdt * Hs * Hs ? 0.0f : value;
}

}  // namespace

void Write_Phase_Contributions(int n, int phase, int part_flag) {
  Run_IO::Open_Job_File(19, n, phase);
  if (Run_IO::IO_Error_Flag) {
    Run_IO::Stop_With_Message(Run_IO::IO_Error_Message, 1);
    return;
  }
  const auto& pt = Pattern(n);
  const float zero = pt.Global.Value[0];
  // The name as a fixed field of 30 characters.
  std::string name = Phase(phase).Phase_Name.substr(0, 30);
  name.resize(30, ' ');
  if (pt.Constant_Step == 1)
    platform::Write(Sub_Unit, "(F10.4,F10.6,F10.4,A,I3,1X,A30)", pt.Thmin - zero, pt.Step, pt.Thmax - zero,
                    "   ! Phase No: ", phase, name);
  else
    platform::Write(Sub_Unit, "(A,I3,1X,A30)", "! Phase No.: ", phase, name);
  Run_IO::Write_Message_Value(" Contribution to Yi for phase: ", phase, 0.0f, 1);

  const int npts = pt.NPTS;
  const float scale = Phase_Pattern(phase, n).Slots.Value[0];
  const bool magnetic = (part_flag & 1) != 0;
  for (int k = 1; k <= npts; ++k) {
    float c = 0.0f;
    const std::int64_t kr = KR(k, n);
    if (kr != MaxREFLX) {
      const int first = int(kr % MaxREFLX), last = int((kr / MaxREFLX) % MaxREFLX);
      if (first != 0 && last != 0 && last >= first)
        for (int j = first; j <= last; ++j) {
          if (Reflection_Input::Decode_Irefs(IREFS(j, n)).phase != phase) continue;
          const float F = magnetic ? Strfac_Dispatch::Magnetic_Store(j, n) : FF(j, n);
          c += scale * Peak_At_Point(k, j, n) * F;
        }
    }
    VAR(k, n) = c;
  }

  const int ipr = Engine_State::Job.Ipr[std::size_t(n - 1)];
  std::vector<float> v(static_cast<std::size_t>(npts));
  for (int k = 1; k <= npts; ++k)
    v[std::size_t(k - 1)] = VAR(k, n) + (ipr > 2 ? Background_At_Point(k, n) : 0.0f);

  if (pt.Constant_Step == 1) {
    std::vector<int> counts(v.size());
    for (std::size_t k = 0; k < v.size(); ++k) counts[k] = int(std::lround(v[k]));
    if (!counts.empty()) platform::Write(Sub_Unit, "(10I8)", counts);
  } else if (pt.Uni == 0) {
    const float sycos = pt.Global.Value[1], sysin = pt.Global.Value[2];
    for (int k = 1; k <= npts; ++k) {
      const float x = TXV(k, n);
      const float C1 = pt.Pattern_Kind_Mark ? QZTV_Math_General::Cosd_sp(x) : QZTV_Math_General::Cosd_sp(x / 2.0f);
      const float corrected = x - (zero + sysin * QZTV_Math_General::Sind_sp(x) + sycos * C1);
      platform::Write(Sub_Unit, "(F14.6,F14.4)", corrected, v[std::size_t(k - 1)]);
    }
  } else if (pt.Uni == 1) {
    for (int k = 1; k <= npts; ++k) platform::Write(Sub_Unit, "(F14.6,F14.4)", TXV(k, n) - zero, v[std::size_t(k - 1)]);
  }
  platform::Close_Unit(Sub_Unit);
}

}  // namespace Peak_Profiles
