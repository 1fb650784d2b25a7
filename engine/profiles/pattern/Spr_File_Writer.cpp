// The .spr file: pass 1 chooses the points (the point nearest to, or for a variable step the
// last point at or below, the position of every wavelength-1 reflection of the
// profile-matching phases, numbering each phase's reflections from 1); pass 2 writes each
// chosen point with the shares of the reflections of the last profile-matching phase that reach
// it.  Layouts: point lines (4I6,7F12.3), shares (24X,8F12.4), eight to a line.
#include "engine/profiles/pattern/Spr_File_Writer.h"

#include "engine/control_file/Closing_Lines.h"
#include "engine/dimensions/Pattern_Points.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/profiles/pattern/Parameter_Kinds.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"
#include "engine/profiles/pattern/Tof_Energy_Profiles.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/services/Open_For_Writing.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Profile_Kinds.h"
#include "numerics/QZTV_Math_General.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

namespace Outside_Inputs {

using namespace Run_Dimensions;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;

namespace {

namespace Spr_S = Peak_Profiles::Phase_Slots;
namespace G = Peak_Profiles::Global_Slots;

float Phase_Slot(int p, int n, int slot) { return Phase_Pattern(p, n).Slots.Value[std::size_t(slot - 1)]; }
float Global(int n, int slot) { return Pattern(n).Global.Value[std::size_t(slot - 1)]; }

// Where reflection r of phase p lies in pattern n, for the choice of its point.
float Chosen_Position(int r, int n, int p) {
  const auto& pt = Pattern(n);
  const float R = REFS(r, 2, n);
  if (pt.Uni == 0) {
    const float x = pt.Pattern_Kind_Mark ? R : R / 2.0f;
    return R + Global(n, G::Zero) + Phase_Slot(p, n, Spr_S::Zero_ph) +
           (Global(n, G::SyCos) + Phase_Slot(p, n, Spr_S::SyCos_ph)) * QZTV_Math_General::Cosd_sp(x) +
           (Global(n, G::SySin) + Phase_Slot(p, n, Spr_S::SySin_ph)) * QZTV_Math_General::Sind_sp(R);
  }
  if (pt.Uni == 1) {
    if (Engine_State::Profile_Kind(Phase_Pattern(p, n).Npr).two_regimes) return R;
    const float d = REFS(r, 4, n);
    return R + Global(n, G::Zero) + pt.Dtt2_Total * d * d;
  }
  return R + Global(n, G::Zero);
}

// The point of a position: the nearest of a constant step, else the last at or below it; a
// position below the first point takes point 1, one beyond the last point the last.
int Point_Of(int n, int npts, float position) {
  return std::clamp(Pattern_Points::Point_Index(n, npts, position), 1, std::max(npts, 1));
}

// Adds i to the ascending point list, scanning back from its end.
void Add_Point(std::vector<int>& points, int i) {
  auto it = points.end();
  while (it != points.begin()) {
    const int before = *(it - 1);
    if (before == i) return;
    if (before < i) break;
    --it;
  }
  points.insert(it, i);
}

}  // namespace

void Write_Spr_File(int n, int npts) {
  const auto& pt = Pattern(n);
  const int nph = Engine_State::Job.Nph;
  int nref = 0;
  for (int p = 1; p <= nph; ++p) nref += Phase_Pattern(p, n).NREF;
  nref = std::min(nref, MaxREFLX);

  // Pass 1: the points, and the reflection numbers within each profile-matching phase.
  std::vector<int> phase_number(std::size_t(nref + 1), 0);
  std::vector<int> points;
  int selected = 0;
  for (int p = 1; p <= nph; ++p) {
    if (Phase(p).Jbt != 2) continue;
    int running = 0;
    for (int r = 1; r <= nref; ++r) {
      selected = p;
      const auto f = Reflection_Input::Decode_Irefs(IREFS(r, n));
      if (f.phase != p || f.wavelength != 1) continue;
      phase_number[std::size_t(r)] = ++running;
      const float position = Chosen_Position(r, n, p);
      if (position > pt.Thmax || Pattern_Points::In_Excluded_Region(n, position)) continue;
      Add_Point(points, Point_Of(n, npts, position));
    }
  }

  const std::string name = Control_File::Spr_File_Path(n);
  const int u = Exchange_Files::Open_For_Writing(name);
  if (u < 0) return;
  const int npoi = int(points.size());
  const int neff = npoi > 0 ? Peak_Profiles::Unpack_KR(KR(points.back(), n)).last : 0;
  platform::Write_Line(u, "! Npoi  Neff x-unit");
  platform::Write(u, "(3I6)", npoi, neff, pt.Uni);
  if (pt.Uni != 0 && pt.Uni != 1) {
    platform::Close_Unit(u);
    return;
  }
  platform::Write(u, "(A,A)", "!    N   (i)  NRef1  NRef2   yobs(i)   sigma2(i)     ycal(i)    backg(i)      ",
                  pt.Uni == 0 ? "2theta     2theta1     2theta2" : "   TOF        TOF1        TOF2");
  platform::Write_Line(u, "!            jLPC_x_Omega(i)(Nref1:Nref2)   ->       Blocks of eight contributions");

  // Pass 2: every chosen point with the shares of the selected phase's reflections.
  const float scale = selected > 0 ? Phase_Slot(selected, n, Spr_S::Scale) : 0.0f;
  const int code = selected > 0 ? Phase_Pattern(selected, n).Npr : 0;
  const bool tof_shape = code == 9 || code == 10 || code == 13;
  if (pt.Uni == 1 && selected > 0 && !tof_shape)
    Run_IO::Write_Screen_Line(" => No time-of-flight peak shape for profile function " + std::to_string(code) +
                              ": the .spr contributions are written as 0");
  std::vector<float> shares;
  int nref1 = 1;
  for (int N = 1; N <= npoi; ++N) {
    const int i = points[std::size_t(N - 1)];
    const float background = Peak_Profiles::Background_At_Point(i, n);
    const float net = std::max(Y(i, n) - background, 0.0f);
    float phase_intensity = 0.0f;
    shares.clear();
    int first_l = 0, last_l = 0;
    const auto range = Peak_Profiles::Unpack_KR(KR(i, n));
    if (range.first >= 1)
      for (int l = range.first; l <= std::min(range.last, nref); ++l) {
        const auto f = Reflection_Input::Decode_Irefs(IREFS(l, n));
        if (f.phase != selected || (pt.Uni == 0 && f.wavelength != 1)) continue;
        if (shares.empty()) {
          nref1 = phase_number[std::size_t(l)];
          first_l = l;
        }
        last_l = l;
        float c = 0.0f;
        if (pt.Uni == 0) Peak_Profiles::Profile_Value_Cw(i, l, n, c);
        else if (tof_shape) Peak_Profiles::Profile_Value_Tof(i, l, n, c);
        shares.push_back(c);
        phase_intensity += scale * c * FF(l, n);
      }
    const int nref2 = nref1 + int(shares.size()) - 1;
    // Columns 10 and 11: the positions of the first and last reflections that reach the point.
    const float pos1 = first_l > 0 ? REFS(first_l, 2, n) : 0.0f;
    const float pos2 = last_l > 0 ? REFS(last_l, 2, n) : 0.0f;
    if (pt.Uni == 1 && nph <= 1)
      platform::Write(u, "(4I6,7F12.3)", N, i, nref1, nref2, net, VAR(i, n), YC(i, n), background, TXV(i, n), pos1, pos2);
    else
      platform::Write(u, "(4I6,7F12.3)", N, i, nref1, nref2, phase_intensity, VAR(i, n), net, background, TXV(i, n), pos1,
                      pos2);
    for (std::size_t b = 0; b < shares.size(); b += 8)
      platform::Write(u, "(24X,8F12.4)", std::span<const float>(shares).subspan(b, std::min<std::size_t>(8, shares.size() - b)));
  }
  platform::Close_Unit(u);
}

}  // namespace Outside_Inputs
