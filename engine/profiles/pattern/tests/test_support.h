// A small constant-wavelength pattern for the profile tests: one profile-matching phase of a
// cubic cell (its structure factors stay as stored) with a few reflections, the points of a
// constant-step pattern, and a driver that runs one cycle's profile pass as the refinement
// cycle does (KR, the terms of each newly reached reflection, then the point).
#pragma once

#include "engine/control_file/Control_File_Frame.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"
#include "engine/profiles/pattern/Profile_Passes.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/reflections/tests/test_support.h"
#include "engine/state/Engine_State.h"
#include "numerics/profiles/QZTV_CW_Profiles.h"

#include <algorithm>
#include <vector>

namespace cw_test {

namespace rd = Run_Dimensions;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;

inline float& Slot(int slot, int phase = 1) { return Phase_Pattern(phase, 1).Slots.Value[std::size_t(slot - 1)]; }
inline int& Code(int slot, int phase = 1) { return Phase_Pattern(phase, 1).Slots.Lcode[std::size_t(slot - 1)]; }
inline float& Glb(int slot) { return Pattern(1).Global.Value[std::size_t(slot - 1)]; }
inline int& Glb_Code(int slot) { return Pattern(1).Global.Lcode[std::size_t(slot - 1)]; }

struct Reflection {
  int h, k, l;
  float lp, ff;
};

// Pattern 1 from `first` to `last` in steps `step`, one phase with profile code `code` (job
// code 2: the stored FF stays), cubic cell a, wavelength 1.54056, Wdt `wdt`.
inline void New_Pattern(int code, float first, float last, float step, float a = 4.0f, float wdt = 100.0f,
                        const std::vector<Reflection>& refs = {{1, 0, 0, 10.0f, 100.0f}, {1, 1, 0, 8.0f, 60.0f},
                                                               {1, 1, 1, 6.0f, 80.0f}}) {
  const int npts = int((last - first) / step + 1.5f);
  refl_test::New_Job(1, 1, 400, npts + 10);
  rd::MaxPARAM = 60;
  rd::MaxOVERL = 12;
  rd::Allocate_Arrays();
  if (!QZTV_CW_Profiles::Prof_Tables_Ready) QZTV_CW_Profiles::Init_Prof_Tables();
  auto& pt = Pattern(1);
  pt.Job = 0;
  pt.Npr = code;
  pt.Lambda1 = pt.Lambda2 = 1.54056f;
  pt.Wavelength_Weights = {1.0f, 0.0f};
  pt.Thmin = first;
  pt.Step = step;
  pt.Thmax = first + float(npts - 1) * step;
  pt.NPTS = npts;
  pt.Constant_Step = 1;
  pt.Wdt = wdt;
  pt.AsyLim = 160.0f;
  pt.Cnorm = 1.0f;
  Control_File::W_PAT.fill(0.0f);
  Control_File::W_PAT[0] = 1.0f;
  for (int i = 1; i <= npts; ++i) {
    rd::TXV(i, 1) = first + float(i - 1) * step;
    rd::Y(i, 1) = 0.0f;
    rd::VAR(i, 1) = 1.0f;
    rd::BK(i, 1) = 0.0f;
    rd::IWW(i, 1) = 1;
  }
  auto& ph = Phase(1);
  ph.Jbt = 2;
  auto& pp = Phase_Pattern(1, 1);
  pp.Npr = code;
  pp.Phase_Contrib = 1;
  pp.NREF = int(refs.size());
  Slot(1) = 1.0f;  // scale
  for (int c = 0; c < 3; ++c) Slot(6 + c) = 1.0f / (a * a);
  for (std::size_t r = 0; r < refs.size(); ++r) {
    const int k = int(r) + 1;
    rd::IREFS(k, 1) = Reflection_Input::Pack_Irefs(refs[r].h, refs[r].k, refs[r].l, 1, 1);
    rd::REFS(k, 3, 1) = refs[r].lp;
    rd::FF(k, 1) = refs[r].ff;
    rd::REFS(k, 1, 1) = 0.3f;  // the starting width of the generator
    // The stored position orders the reflections before the first pass.
    const float s = std::sqrt(float(refs[r].h * refs[r].h + refs[r].k * refs[r].k + refs[r].l * refs[r].l)) / a;
    rd::REFS(k, 2, 1) = 2.0f * std::asin(0.5f * s * pt.Lambda1) * 57.29578f;
  }
}

// One profile pass over pattern 1 with KR as it stands (Order_Contributing_Reflections is
// called by the caller): per point its total intensity and its derivatives.  Without
// point records the point routine works everything out at the point itself.
struct Pass {
  std::vector<float> y;                   // YC + background, per point (from 0)
  std::vector<std::vector<float>> deriv;  // per point, DERIV(1..npar) (entry 0 unused)
};
inline Pass Run_Pass(int npar, bool point_records = true) {
  Engine_State::Job.N_Refined_Par = npar;
  const int npts = Pattern(1).NPTS;
  Pass out;
  int computed = 0, hg = 0, hl = 0;
  for (int i = 1; i <= npts; ++i) {
    const auto r = Peak_Profiles::Unpack_KR(rd::KR(i, 1));
    Peak_Profiles::Current_First_Reflection = r.first;
    Peak_Profiles::Current_Last_Reflection = r.last;
    for (int k = computed + 1; k <= r.last; ++k) {
      Peak_Profiles::Calc_Reflection_Terms(k, 1, hg, hl);
      if (!point_records) Peak_Profiles::Clear_Point_Record(k);
    }
    computed = std::max(computed, r.last);
    Peak_Profiles::Calc_Yi_Point(i, 1, rd::TXV(i, 1));
    out.y.push_back(rd::YC(i, 1) + Peak_Profiles::Background_At_Point(i, 1));
    std::vector<float> d(std::size_t(npar + 1), 0.0f);
    for (int q = 1; q <= npar; ++q) d[std::size_t(q)] = rd::DERIV(q);
    out.deriv.push_back(d);
  }
  return out;
}

// One pass over pattern 1 by the routines given (the terms of each reflection as a point first
// reaches it, then the point), nothing refined: YC per point (from 0).
using Terms_Routine = void (*)(int, int, int&, int&);
using Point_Routine = void (*)(int, int, float);
inline std::vector<float> Routine_Pass(Terms_Routine terms, Point_Routine point) {
  Engine_State::Job.N_Refined_Par = 0;
  std::vector<float> y;
  int computed = 0, hg = 0, hl = 0;
  for (int i = 1; i <= Pattern(1).NPTS; ++i) {
    const auto r = Peak_Profiles::Unpack_KR(rd::KR(i, 1));
    Peak_Profiles::Current_First_Reflection = r.first;
    Peak_Profiles::Current_Last_Reflection = r.last;
    for (int k = computed + 1; k <= r.last; ++k) terms(k, 1, hg, hl);
    computed = std::max(computed, r.last);
    point(i, 1, rd::TXV(i, 1));
    y.push_back(rd::YC(i, 1));
  }
  return y;
}

// Each route a pass takes through the terms and point routines, with the profile code it is
// tried on: a behaviour of every pass is tested over this one list.
struct Pass_Route {
  const char* name;
  int code;
  Terms_Routine terms;
  Point_Routine point;
};
inline const std::vector<Pass_Route>& Pass_Routes() {
  namespace PP = Peak_Profiles;
  static const std::vector<Pass_Route> routes = {
      {"general, pseudo-Voigt", 5, &PP::Calc_Reflection_Terms, &PP::Calc_Yi_Point},
      {"general, TCH", 7, &PP::Calc_Reflection_Terms, &PP::Calc_Yi_Point},
      {"pseudo-Voigt pass", 7, &PP::Calc_Reflection_Terms_PV, &PP::Calc_Yi_Point_PV},
      {"fast pass", 5, &PP::Calc_Reflection_Terms_Fast, &PP::Calc_Yi_Point_Fast}};
  return routes;
}

}  // namespace cw_test
