// The shown pattern as the engine holds it: the point and reflection arrays of the pattern to
// plot and the job, pattern and phase fields the plot reads.  The window may ask for a redraw
// at any time (a resize before the first job, or after a job that stopped before its arrays
// were made), so a pattern whose arrays are not there is an empty one.
#include "engine/least_squares/Refinement_Cycles.h"
#include "engine/dimensions/Irefs_Code.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/profiles/Background_Point.h"
#include "engine/profiles/pattern/Parameter_Kinds.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "frontend/desktop/Pattern_Plot.h"
#include "numerics/QZTV_Strings.h"

#include <algorithm>
#include <utility>

namespace Desktop_Front_End {

namespace {

// Rows of column p that the array holds (0 when it has no such column).
template <class A>
int Rows_Held(const A& a, int p) {
  if (!a.allocated() || p < a.lbound(2) || p > a.ubound(2)) return 0;
  return a.ubound(1) - a.lbound(1) + 1;
}

}  // namespace

Plot_Input Engine_Plot_Input() {
  namespace rd = Run_Dimensions;
  using Engine_State::Job;
  using Engine_State::Phase_Pattern;
  namespace slot = Peak_Profiles::Phase_Slots;

  Plot_Input in;
  const int p = Engine_State::Refinement_Controls.Pattern_To_Plot;
  if (p < 1 || p > Engine_Limits::Max_Patterns) return in;
  const Engine_State::Pattern_Record& pt = Engine_State::Pattern(p);

  in.Cry = Job.Cry;
  in.Reflections_In_Data_File = Run_IO::Reflections_In_Data_File(p);
  in.Ipr = Job.Ipr[std::size_t(p - 1)];
  in.IXUNIT = pt.Uni;
  in.Plot_Low = pt.Plot_Low;
  in.Plot_High = pt.Plot_High;
  for (int k = 0; k < std::min(pt.Nex, Engine_Limits::IEXCL); ++k) in.Excluded.push_back(pt.Excluded_Regions[std::size_t(k)]);
  in.Nph = Job.Nph;
  const auto& g = pt.Global.Value;
  // The zero of a time-of-flight or energy pattern adds the instrumental zero, as its peaks do.
  in.Zero = pt.Uni == 0 ? g[0] : g[0] + pt.Zero_i;
  in.SyCos = g[1];
  in.SySin = g[2];
  in.Dtt2 = pt.Dtt2_Total;
  in.Cos2Theta_Shift = pt.Pattern_Kind_Mark;
  in.Temperature = pt.Tsample;
  // After convergence Current_Cycle holds NCY (and NCY + 1 after a finish request): the
  // title shows the cycle the refinement reached.  The annealing counts its own.
  const int reached = Least_Squares::Cycle_Reached;
  in.Cycle_Number = Job.Cry != 3 && reached > 0 && reached < Job.Current_Cycle ? reached : Job.Current_Cycle;
  in.Chi2 = pt.Pattern_Chi2;
  in.Name = std::string(QZTV_Strings::Trim(Run_IO::Data_File_Names(p))) +
            std::string(QZTV_Strings::Trim(Run_IO::Data_File_Ext(p)));

  const int n = std::max(0, std::min({pt.NPTS, Rows_Held(rd::TXV, p), Rows_Held(rd::Y, p), Rows_Held(rd::YC, p)}));
  for (int i = 1; i <= n; ++i) {
    in.TXV.push_back(rd::TXV(i, p));
    in.Y.push_back(rd::Y(i, p));
    in.YC.push_back(rd::YC(i, p));
  }
  if (!Integrated_Display(in) && Model_Items_Shown(in) && Rows_Held(rd::BK, p) >= n) {
    in.Background.resize(std::size_t(n));
    for (int i = 1; i <= n; ++i) in.Background[std::size_t(i - 1)] = Peak_Profiles::Background_At_Point(i, p);
  }

  // Every phase slot: a reflection names its phase by the slot its code packs.
  for (int q = 1; q <= Engine_Limits::NPHT; ++q) {
    const Engine_State::Phase_Pattern_Record& pp = std::as_const(Phase_Pattern)(q, p);
    const auto& v = pp.Slots.Value;
    in.Phases.push_back({v[slot::Zero_ph - 1], v[slot::SyCos_ph - 1], v[slot::SySin_ph - 1], pp.Npr});
  }
  int reflections = 0;
  for (int q = 1; q <= Engine_Limits::NPHT; ++q) reflections += std::as_const(Phase_Pattern)(q, p).NREF;
  const int refs_rows = rd::REFS.allocated() && p <= rd::REFS.ubound(3) ? rd::REFS.ubound(1) : 0;
  reflections = std::max(0, std::min({reflections, Rows_Held(rd::IREFS, p), refs_rows}));
  for (int r = 1; r <= reflections; ++r)
    in.Reflections.push_back({rd::REFS(r, 2, p), rd::REFS(r, 4, p), Reflection_Input::Decode_Irefs(rd::IREFS(r, p)).phase});
  return in;
}

}  // namespace Desktop_Front_End
