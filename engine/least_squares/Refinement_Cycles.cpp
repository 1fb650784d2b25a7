// The least-squares cycles of a job: the loop, its tests and its end states.
#include "engine/least_squares/Refinement_Cycles.h"
#include "engine/least_squares/Apply_Shifts.h"

#include "engine/control_file/Control_File_Frame.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/exchange/Exchange_Open.h"
#include "engine/exchange/Viewer_Files.h"
#include "engine/least_squares/Least_Squares.h"
#include "engine/least_squares/Matching_Convergence.h"
#include "engine/least_squares/Matching_Steps.h"
#include "engine/least_squares/Normal_Equations.h"
#include "engine/least_squares/Pass_Peaks.h"
#include "engine/least_squares/Reliability_Factors.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"
#include "engine/services/Engine_Units.h"
#include "engine/services/Run_IO.h"
#include "engine/setup/Setup_Sequence.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Job_Records.h"
#include "engine/structure_factors/Magnetic_Structure_Factors.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace Least_Squares {

namespace {

void Listing_Not_Bound(int&, int&) {
  Run_IO::Stop_With_Message(" => The cycle listing is not bound to the least-squares cycles", 1);
}

}  // namespace

bool Chi2_Judges_Steps(int npar) {
  return npar > 0 && Engine_State::Job.Dum != 2 && !Engine_State::Job.Soft_Constraints_Given && Engine_State::Job.NLI <= 0;
}

void (*Write_Cycle_Results)(int& cycle, int& status) = &Listing_Not_Bound;
void (*Write_Viewer_File)(int phase, int first_atom, int unit, int mode) = &Viewer_Files::Write_Viewer_File;

namespace {

using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Refinement_Controls;
using Run_IO::Write_Message_Value;
using Run_IO::Write_Screen_Line;

using Engine_Units::Out_Unit;
constexpr float No_Chi2 = 1.0e38f;

std::string Trimmed(std::string_view s) { return std::string(QZTV_Strings::Trim(s)); }

// A line of the cycles on the screen and, after a blank line, in the listing.
void Say_Line(const std::string& line) {
  Write_Screen_Line(line);
  platform::Write(Out_Unit, "(/,A)", line);
}

// The values of a job at one cycle (its records, with every refined value and its codeword), so
// that a run stopped on a rising chi2 can write the last values that lowered it.
using Job_Values = Engine_State::Job_Records;

// The point a refinement stands on: the values before the shifts of the last cycle whose chi2
// was the lowest reached, with that cycle's solution (the shifts as the listing took them and
// the covariance), so that a step that raises chi2 can be taken back and tried shorter.
// Nonlinear terms (a width near its bound, the axial divergence of small S_L, D_L) make the
// full step of a cycle overshoot: taken as it came, chi2 rose cycle after cycle and the shift
// test then called a point converged that was far above the lowest one the run had passed.
// A step is taken back when its chi2 is above the lowest by more than this fraction.  The
// calculated pattern is not smooth to the last digit in every parameter: a peak is cut at a
// number of its widths, so a width that moves the cut by a point moves chi2 by a part in a few
// hundred in the bundled CuO series (and the quadrature of the axial divergence by parts in
// 10^4); a run that refused such rises went back and forth on the spot without converging.
// A value tried inside its range from a bound, or a step shortened (whose
// aim is a point below the lowest) must lower chi2 outright.
constexpr float Rise_Tolerance = 5.0e-3f;
// A plain least-squares step whose chi2 comes above this many times that of its start runs away.
constexpr float Runaway_Factor = 1.5f;

// Small shifts at a cycle whose chi2 is above that of the point its step came from do not make
// a convergence: the step climbed (within what the steps are allowed), and the point it reached
// is not the minimum the shifts say it is.  Only a rise beyond the rounding of the single
// precision sums over the points counts (the routes of one magnetic structure, by its group or
// by its operators, differ by parts in 10^5 there): this fraction of chi2, and of 1 below it (a
// fit to the noise of an exact calculation has a chi2 near 0 that moves by many times itself).
constexpr float Converged_Rise = 1.0e-4f;

struct Accepted_Point {
  Job_Values values;
  std::vector<float> shift, covariance, prev_shift;
  float chi2 = No_Chi2;
  int cycle = 0;
  int shortenings = 0;  // how many times its step has been shortened since
  float fraction = 1.0f;  // of its step, the last tried
  // The slope of chi2 along its step at the start, from the right-hand side of its equations
  // (the gradient of the weighted residual sum, over -2) and the divisor that made chi2 of that
  // sum; 0 when not known.
  double slope = 0.0;
  bool probe = false;  // its step tries a value inside its range from a bound
  // A fraction of its step gave a chi2 that is a number (since it was taken, or taken again
  // for the next steps without the halving of oscillating shifts).
  bool finite_tried = false;
  bool constrained = false;  // its step was stopped at a bound, or its rows damped
  bool halved = false;  // its full step had a shift halved as oscillating
  bool fits = true;  // its R-factors measure a fit (R_Factors_Measure_A_Fit_Everywhere)
  // Its alike axial widths taken round their circle: a fraction of its step is that of the
  // solution, bent (Bend_Axial_Step_Fraction).
  Bent_Axial_Step bent;
  // Of a profile matching: the intensities and windows of its pass, with which a step from it
  // is tried again (Matching_Steps.h).
  Matching_Pass_State matching;
  // With Ias 1, of a refinement whose steps are taken back: the peaks of its pass, from which
  // the windows of the pass after it are found (Pass_Peaks.h).
  Pass_Peaks peaks;
  // The Bragg points of each pattern its chi2 was divided by (Cycle_Bragg_Points), and its chi2
  // divided as over those of the point a value was tried inside its range from, while the
  // cycles follow the values tried (none: its own).
  std::vector<int> bragg_points;
  float chi2_over_tried_from = No_Chi2;

  // How far above its chi2 the next may come.  The plain least-squares step of a refinement
  // far from its minimum may climb on its way (a cell from a perturbed start crosses the peaks
  // it was indexed on), and taking such steps back left the run at a point far above where it
  // came down to: only one that runs away is.  A step made by the bounds or the damping is
  // the one the rule here answers for: it must not leave chi2 higher; a step shortened or a
  // value tried from a bound must lower it.
  float Allowed_Rise() const {
    if (probe || fraction < 1.0f) return 1.0f;
    return constrained ? 1.0f + Rise_Tolerance : Runaway_Factor;
  }

  // `gradient`: the right-hand side of the cycle's equations, before the solution; the step is
  // taken as `start` of the solution (VX is scaled so).
  void Take(int n, int npar, float chi2_now, const std::vector<float>& gradient, float start, const Bent_Axial_Step& bent_step) {
    using namespace Run_Dimensions;
    values.Take();
    bent = bent_step;
    shift.assign(std::size_t(npar), 0.0f);
    covariance.assign(std::size_t(npar) * std::size_t(npar), 0.0f);
    prev_shift.assign(std::size_t(npar), 0.0f);
    double along = 0.0;
    for (int i = 1; i <= npar; ++i) {
      shift[std::size_t(i - 1)] = VX(i);
      // The slope that a short fraction of the step follows: the solution's.
      const float solved = std::size_t(i) <= bent.solved.size() ? bent.solved[std::size_t(i - 1)] : VX(i);
      if (std::size_t(i) <= gradient.size()) along += double(gradient[std::size_t(i - 1)]) * double(solved);
      prev_shift[std::size_t(i - 1)] = i <= Prev_Shift.ubound() ? Prev_Shift(i) : 0.0f;
      for (int j = 1; j <= npar; ++j) covariance[std::size_t(i - 1) * std::size_t(npar) + std::size_t(j - 1)] = RJAC(i, j);
    }
    const float sum = Job.Weighted_Residual_Sum;
    slope = sum > 0.0f && std::isfinite(chi2_now) ? -2.0 * along * double(chi2_now) / double(sum) : 0.0;
    // A point no lower than the last by more than the rounding allowed is no progress: the
    // shortenings of the steps before it still count, so that a run that only moves within
    // that rounding ends as at its minimum.
    if (cycle == 0 || !(chi2_now >= chi2 * (1.0f - Rise_Tolerance))) shortenings = 0;
    chi2 = chi2_now;
    chi2_over_tried_from = chi2_now;
    bragg_points = Cycle_Bragg_Points();
    cycle = n;
    fits = Reliability_Factors::R_Factors_Measure_A_Fit_Everywhere();
    fraction = start;
    if (start != 1.0f) {
      for (int i = 1; i <= npar; ++i) VX(i) *= start;
      Bend_Axial_Step_Fraction(bent, start);
    }
  }
  // Whether its shortest step, tried at `chi2_tried`, leaves the point no minimum: it climbed
  // beyond the rounding of the calculated pattern, or climbed at all from a step that was no
  // way down by the slope at the point (the solved step of alike axial widths taken round
  // their circle, or held to its size, can point uphill), or that the slope said lowers chi2
  // by more than that rounding (the fall of the quadratic model, half the slope).  A climb
  // within the rounding is what a minimum gives, but only from a step that leads down: LaB6
  // with S_L and D_L refined from (0.003, 0.006) stopped so 0.85 % above its minimum, every
  // fraction of an uphill step climbing, the last by 0.15 %.
  bool Shortest_Step_Disproves_Minimum(float chi2_tried) const {
    if (!(chi2_tried <= chi2 * (1.0f + Rise_Tolerance))) return true;
    const double rounding = double(Converged_Rise) * double(std::max(chi2, 1.0f));
    if (!(double(chi2_tried) - double(chi2) > rounding)) return false;
    return 0.5 * slope > rounding || -0.5 * slope > double(Rise_Tolerance) * double(chi2);
  }
  // The values of that point put back (what the run itself keeps of the cycle under way stays:
  // its number, its chi2, the tables built for it, which are made again).
  void Restore_Values() const {
    const Engine_State::Job_Record live = Job;
    values.Restore();
    Job.Current_Cycle = live.Current_Cycle;
    Job.NCY = live.NCY;
    Job.Global_Chi2_Bragg = live.Global_Chi2_Bragg;
    Job.Weighted_Residual_Sum = live.Weighted_Residual_Sum;
    Job.Linear_Restraint_Penalty = live.Linear_Restraint_Penalty;
    Job.Condition_Number = live.Condition_Number;
    Job.Rigid_Body_Cycle = live.Rigid_Body_Cycle;
    Job.Ext_Warning_Flag = live.Ext_Warning_Flag;
    Job.Ext_Warning_Text = live.Ext_Warning_Text;
    Job.Profile_Cif_Blocks = live.Profile_Cif_Blocks;
    Job.Atom_Tables_Ready.fill(0);
    Structure_Factors::Moments_Ready.fill(0);
    peaks.Restore();
  }
  // Its solution again, its step shortened after the last tried gave `chi2_tried`: to the
  // minimum of the parabola through chi2 at the point, its slope there and the chi2 tried (a
  // step far beyond the minimum along it is cut at once, not by many halvings), between a tenth
  // and half of the last fraction; a half when the slope is not known.
  void Shortened_Step(int npar, float chi2_tried) {
    using namespace Run_Dimensions;
    ++shortenings;
    const double t = fraction, rise = double(chi2_tried) - double(chi2) - slope * t;
    double next = 0.5 * t;
    if (slope < 0.0 && rise > 0.0 && std::isfinite(chi2_tried)) next = std::clamp(-slope * t * t / (2.0 * rise), 0.1 * t, 0.5 * t);
    fraction = float(next);
    // A value the step stopped at its bound goes the fraction of the way there: put onto the
    // bound again, a scale stopped at its floor took every shortened step of NaCl from W 0.0005
    // to the same chi2, and the point was taken for the minimum.
    Release_Stopped_Shifts();
    for (int i = 1; i <= npar; ++i) {
      VX(i) = shift[std::size_t(i - 1)] * fraction;
      if (i <= Prev_Shift.ubound()) Prev_Shift(i) = prev_shift[std::size_t(i - 1)];
      for (int j = 1; j <= npar; ++j) RJAC(i, j) = covariance[std::size_t(i - 1) * std::size_t(npar) + std::size_t(j - 1)];
    }
    Bend_Axial_Step_Fraction(bent, fraction);
  }
};

// A step whose pseudo-Voigt mixing was withdrawn after it as outside 0..1 is not the
// least-squares step: the rest of it was solved with the mixing's shift.  Where such a step
// climbs, the solutions from its point keep the mixing within 0..1 at once (the bound in the
// solution, for the rest of the run): its shortened fractions lead along the same unsound
// direction and each lowers chi2 a little.  PbSO4 X-rays from a tenth of their widths and twice
// their scale, the mixing withdrawn at 1 in 33 of 60 cycles, crept so from chi2 59 to 45.8 over
// 30 cycles and ended unconverged at 4.45 (the joint job with the neutron pattern; its minimum
// 4.29); alone the pattern did the same and ended at 4.42 unconverged.  True when the bound is
// newly put on.
bool Bound_Mixing_After_Withdrawn_Rise(bool take_back) {
  if (!take_back || Mixing_Withdrawals <= 0 || Bound_Mixing_Eta) return false;
  Bound_Mixing_Eta = true;
  return true;
}

// After the step from `from` reached `chi2` and was kept: a whole solved step that lowered chi2
// eases the damping of alike axial widths (their steps along the valley are sound so far).
void Ease_Axial_Width_Damping_After(const Accepted_Point& from, float chi2) {
  if (from.cycle > 0 && from.fraction == 1.0f && !from.probe && chi2 < from.chi2) Ease_Axial_Width_Damping(false);
}

// The last accepted point below which a later one came up: a step may climb within its
// allowance, and the cycles go on from where it reached.  Should no step from there lower chi2,
// that point is not the minimum (the one before it was lower, and the run must not end on a
// rise): the step to it is tried again from the point before, shortened.  LaB6 with S_L and D_L
// refined from (0.001, 0.002) ended "converged" at a cycle whose chi2 rose from 3.328 to 3.343.
class Point_Before_Rise {
 public:
  // Before the point of chi2 `chi2` is taken after `from`.
  void Note(const Accepted_Point& from, float chi2) {
    if (from.cycle <= 0 || from.probe || !(from.chi2 >= 0.0f)) return;
    if (point_ && !(chi2 > point_->chi2)) point_.reset();
    if (!(chi2 - from.chi2 > Converged_Rise * std::max(from.chi2, 1.0f))) return;
    if (!point_ || from.chi2 < point_->chi2) point_ = std::make_unique<Accepted_Point>(from);
  }
  void Forget() { point_.reset(); }
  // Whether there is one below `chi2` beyond the rounding of chi2.
  bool Below(float chi2) const { return point_ && chi2 - point_->chi2 > Converged_Rise * std::max(point_->chi2, 1.0f); }
  // Whether there is one below `lowest` beyond the rounding; if so, it becomes the lowest, its
  // values put back and its step shortened after the chi2 the step reached.
  bool Take_Back(Accepted_Point& lowest, int npar) {
    if (!Below(lowest.chi2)) return false;
    const float reached = lowest.chi2;
    const int risen_cycle = lowest.cycle;
    lowest = *point_;
    point_.reset();
    lowest.Restore_Values();
    lowest.Shortened_Step(npar, reached);
    risen_at = risen_cycle;
    return true;
  }
  int risen_at = 0;  // the cycle of the point taken back from

 private:
  std::unique_ptr<Accepted_Point> point_;
};

// A step whose chi2 comes above this many times that of its point has gone far from it.
constexpr float Far_Step_Factor = 10.0f;

// Shortenings of a step before its point is taken for the minimum.
constexpr int Max_Shortenings = 4;

// The damping of a point whose solution climbs far at every fraction: the first fraction of
// each diagonal added, the factor it grows by at each such point again, the largest, and the
// factor it falls by at each step that did not climb.
constexpr float First_Marquardt_Damping = 1.0f;
constexpr float Marquardt_Rise = 100.0f;
constexpr float Largest_Marquardt_Damping = 1.0e4f;
constexpr float Marquardt_Fall = 10.0f;

// The chi2 a cycle's own is compared with before it may converge: that of the point its step
// started from.  Other peak windows give another chi2 at the same values, so the first cycle at
// windows found again has nothing to be compared with and does not converge; nor does a first
// cycle have anything, and it may.
struct Step_Start {
  float chi2 = No_Chi2;
  bool windows_new = false;  // the windows were found again since that point

  void From(float c) {
    chi2 = c;
    windows_new = false;
  }
  void Windows_Found_Again() {
    chi2 = No_Chi2;
    windows_new = true;
  }
  // Beyond the rounding of chi2, or as the cycles print it (four digits): a convergence listed
  // after a printed rise is one above the lowest for whoever reads the cycles.
  bool Rose_To(float c) const {
    if (windows_new) return true;
    if (!(chi2 != No_Chi2 && chi2 >= 0.0f)) return false;
    return c - chi2 > Converged_Rise * std::max(chi2, 1.0f) || Printed_Chi2(c) > Printed_Chi2(chi2);
  }
};

// Whether a rising step may be taken back.  Not where chi2 is not what the cycles minimise:
// with soft constraints or linear restraints (their penalty is not in it), nor with Dum 2,
// whose rule is to stop at a rising chi2; nor without refined parameters.  A profile matching
// (its intensities settled anew from each pass, not refined) takes its steps back by its own
// rule (Matching_Steps_Taken_Back).
bool Steps_Taken_Back(int npar) {
  if (!Chi2_Judges_Steps(npar) || Refinement_Controls.Convergence_Test == 0) return false;
  for (int k = 1; k <= Job.Nph; ++k)
    if (Phase.made(k) && (std::abs(Phase(k).Jbt) == 2 || std::abs(Phase(k).Jbt) == 3)) return false;
  return true;
}

// A run with Dum 2 stopped at a cycle whose chi2 did not go below the one before: the values of
// that earlier cycle (the last that lowered chi2) go to the job's .new file, and the run says so.
void Save_Last_Lowering_Cycle(const Job_Values& values, int cycle, float chi2) {
  if (!values.taken || Job.Pcr == 0) return;
  values.Restore();
  Job.Pcr = 2;
  Control_File::Current_Global_Chi2 = chi2;
  Run_IO::IO_Error_Flag = false;
  Control_File::Write_Control_File();
  const std::string code = Trimmed(Run_IO::Job_Code);
  const std::string line =
      Run_IO::IO_Error_Flag
          ? " => The parameters of the last cycle that lowered chi2 were NOT saved: " + Trimmed(Run_IO::IO_Error_Message)
          : platform::Format("(A,I0,A,F0.3,A,A,A,A,A)", " => The parameters of cycle ", cycle,
                             " (chi2 ", chi2, ", the last that chi2 went down to) are saved in ", code + ".new", "; ",
                             code + ".pcr", " is kept as it was");
  Say_Line(line);
  platform::Write(8, "(/,A)", line);
}

// The job's lines on the screen at the head of every cycle: the control file and each refined
// pattern with its data file.
std::vector<std::string> Cycle_Head_Lines() {
  std::vector<std::string> lines{platform::Format("(A,A,2X,A)", "Control file *.pcr: ", Trimmed(Run_IO::Job_Code))};
  for (int n = 1; n <= Run_Dimensions::NPATT; ++n)
    if (Pattern(n).Pattern_Flag != 0)
      lines.push_back(platform::Format("(A,I3,2X,A)", "Pattern: ", n,
                                       Pattern(n).Reflection_Files_Read.empty()
                                           ? Trimmed(Run_IO::Data_File_Names(n)) + Trimmed(Run_IO::Data_File_Ext(n))
                                           : Pattern(n).Reflection_Files_Read));
  return lines;
}

// With Ias 0 the points each reflection reaches are found in the first cycle only, from the
// starting widths, zero and cell.  A run must not end on them: its values would be the minimum
// for windows that its own values no longer give, and a rerun of the rewritten file, which
// finds them from those values, goes on lower.  So at convergence they are found again from the
// values reached; when any point of a powder pattern takes other reflections than before, the
// run goes on with them.  A convergence whose chi2 is within 0.1 % of the one at which they were
// last found again ends the run as it stands, unless its windows would count other Bragg points
// (Window_Finding): the windows no longer move the fit, and a window edge that flips by a point
// with shifts far below their deviations would keep it going.
bool Reflection_Windows_Moved() {
  using namespace Run_Dimensions;
  if (Job.Ias == 1 || Job.Cry != 0 || Job.N_Refined_Par == 0) return false;  // nothing refined has moved
  bool moved = false;
  for (int p = 1; p <= NPATT; ++p) {
    if (Pattern(p).Pattern_Flag == 0 || Pattern(p).Integrated_Pattern) continue;
    const int npts = Pattern(p).NPTS;
    std::vector<std::int64_t> before(std::size_t(std::max(npts, 0)));
    for (int i = 1; i <= npts; ++i) before[std::size_t(i - 1)] = KR(i, p);
    Peak_Profiles::Order_Contributing_Reflections(p, npts);
    for (int i = 1; i <= npts && !moved; ++i) moved = KR(i, p) != before[std::size_t(i - 1)];
  }
  if (moved) {
    const char* line = " => The peaks have moved or changed width since their windows were set: found again, the cycles go on";
    Say_Line(line);
  }
  return moved;
}

// Whether the windows that the peaks of the last pass give reach other points than those the
// cycles count as Bragg points (those that some peak reaches, which chi2 divides the residual
// by): a point more or less moves chi2 by a part in their count, the fit the same.
bool Bragg_Point_Count_Moved() {
  using namespace Run_Dimensions;
  if (Job.Ias == 1 || Job.Cry != 0 || Job.N_Refined_Par == 0) return false;
  for (int p = 1; p <= NPATT; ++p) {
    if (Pattern(p).Pattern_Flag == 0 || Pattern(p).Integrated_Pattern) continue;
    const int counted = Reliability_Factors::Pattern_Statistics[std::size_t(p)].N_Bragg_Points;
    if (Peak_Profiles::Points_Windows_Reach(p, Pattern(p).NPTS) != counted) return true;
  }
  return false;
}

// Whether a convergence finds the windows (and lists) again: where its chi2 is more than 0.1 %
// from the one at which they were last found again (`Far`); and, once, at the first convergence
// within that whose windows would count other Bragg points than those its chi2 was divided by
// (`Near`).  A narrow Thompson-Cox-Hastings start found its windows at one convergence, cycled on
// to the next within 0.1 % and ended there with a point fewer than its own peaks reach, 0.0007
// above where a rerun of what it wrote began.  Within 0.1 %, windows that move only which peaks
// reach a point (tails beyond Wdt widths) do not move the fit, and are left; and only once: an
// edge that flips by a point between two near values would otherwise keep the run going.  After
// a `Near` finding the step is as short as at the convergence before it, and the next cycle may
// converge as the first cycle of a rerun from its values does, but not above the chi2 of the
// convergence (its points differ by a few, and the listing would show a convergence on a rise:
// CaF2 with S_L refined alone "converged" at 2.1637 after 2.1628).
struct Window_Finding {
  enum class Check { None, Far, Near };
  float chi2 = No_Chi2;  // of the convergence at which they were last found again
  bool once_near = false;  // found again at a convergence within 0.1 % of that one

  Check Due(float c) {
    if (chi2 == No_Chi2 || std::fabs(c - chi2) > 1.0e-3f * chi2) {
      chi2 = c;
      once_near = false;
      return Check::Far;
    }
    if (once_near || !Bragg_Point_Count_Moved()) return Check::None;
    once_near = true;
    return Check::Near;
  }
};

// A list of reflections generated over the margin the starting widths give is not the list a
// rerun from the values reached generates: at convergence the lists are made what those widths
// give, and where that changes a list the run goes on with it (its peak windows found again), so
// that a run ends where a rerun of what it writes ends, whatever widths it started from.
bool Reflection_Lists_Refitted() {
  using namespace Run_Dimensions;
  const std::vector<char> refit = Setup_Run::Fit_Generated_Reflections();
  bool any = false;
  for (int p = 1; p <= NPATT; ++p) {
    if (std::size_t(p) >= refit.size() || refit[std::size_t(p)] == 0) continue;
    any = true;
    Peak_Profiles::Order_Contributing_Reflections(p, Pattern(p).NPTS);
  }
  return any;
}

void Clear_Normal_Equations(int npar) {
  using namespace Run_Dimensions;
  for (int i = 1; i <= npar; ++i) {
    VX(i) = 0.0f;
    for (int j = 1; j <= npar; ++j) RJAC(i, j) = 0.0f;
  }
}

// The parameter to blame when the cycles break down.  A shift, chi2 or deviation that is no
// longer a number (or a chi2 grown thousands of times) spreads into every sum of the normal
// equations, so the first entry that is not finite names nothing.  What ran away is told by
// the values: first a value that is not a number; after the first cycle, the parameter that
// went farthest from its starting value, measured in the larger of its starting size and its
// deviation of the first cycle (a parameter that went from 0.2 to -5e7 beats a background
// term that moved a few deviations, and a cell edge moving many tiny deviations is not taken
// for a runaway); in the first cycle, whose calculation gives no shift yet, the first
// parameter whose derivatives overflowed (their sum of squares, the matrix diagonal, is not
// finite) or, after the solution, whose shift is not a number.
class Runaway_Watch {
 public:
  void Start(int npar) {
    using namespace Run_Dimensions;
    start_.assign(std::size_t(std::max(npar, 0)), 0.0f);
    first_sigma_.assign(start_.size(), 0.0f);
    for (int i = 1; i <= npar; ++i) start_[std::size_t(i - 1)] = Value(i);
  }
  // After the first cycle's listing, whose deviations are the scale of every later move.
  void Note_First_Deviations() {
    using namespace Run_Dimensions;
    for (std::size_t i = 0; i < first_sigma_.size(); ++i)
      first_sigma_[i] = SVALX.allocated() && int(i + 1) <= SVALX.ubound() ? std::fabs(SVALX(int(i + 1))) : 0.0f;
  }

  struct Blame {
    int parameter = 0;
    enum Kind { None, Value_Not_Finite, Ran_Away, Undetermined, Derivative_Not_Finite, Shift_Not_Finite } kind = None;
    float start = 0.0f, value = 0.0f, first_sigma = 0.0f;
  };
  // solved: RJAC and VX hold the solution, else the sums of the cycle's derivatives.
  Blame Find(int cycle, bool solved) const {
    using namespace Run_Dimensions;
    const int npar = int(start_.size());
    Blame blame;
    for (int i = 1; i <= npar; ++i)
      if (!std::isfinite(Value(i))) return {i, Blame::Value_Not_Finite, start_[std::size_t(i - 1)], Value(i), 0.0f};
    if (cycle > 1) {
      // A parameter that the first solution gave no deviation (its variance not positive: the
      // normal matrix is singular along it, as for a and b of a cell started at a = b with a
      // model that cannot tell them apart) and that then moved is the one the data do not
      // determine; whatever else went far followed it.
      double farthest = 0.0;
      for (int i = 1; i <= npar; ++i) {
        const std::size_t k = std::size_t(i - 1);
        if (first_sigma_[k] != 0.0f || Value(i) == start_[k]) continue;
        const double moved = std::fabs(double(Value(i)) - double(start_[k])) / std::max(std::fabs(double(start_[k])), 1.0e-30);
        if (moved > farthest) {
          farthest = moved;
          blame = {i, Blame::Undetermined, start_[k], Value(i), 0.0f};
        }
      }
      if (blame.parameter != 0) return blame;
      for (int i = 1; i <= npar; ++i) {
        const std::size_t k = std::size_t(i - 1);
        const float scale = std::max(std::fabs(start_[k]), first_sigma_[k]);
        const double moved = std::fabs(double(Value(i)) - double(start_[k]));
        const double measure = scale > 0.0f ? moved / scale : (moved > 0.0 ? HUGE_VAL : 0.0);
        if (measure > farthest) {
          farthest = measure;
          blame = {i, Blame::Ran_Away, start_[k], Value(i), first_sigma_[k]};
        }
      }
      if (blame.parameter != 0) return blame;
    }
    for (int i = 1; i <= npar; ++i) {
      if (solved && !(std::isfinite(VX(i)) && std::isfinite(RJAC(i, i)))) return {i, Blame::Shift_Not_Finite};
      if (!solved && !std::isfinite(RJAC(i, i))) return {i, Blame::Derivative_Not_Finite};
    }
    return blame;
  }

 private:
  static float Value(int i) {
    using namespace Run_Dimensions;
    return VALX.allocated() && i <= VALX.ubound() ? VALX(i) : 0.0f;
  }
  std::vector<float> start_, first_sigma_;
};

std::string Number_Text(float x) { return std::string(QZTV_Strings::Strip(platform::Format("(ES11.4)", x))); }

std::string Parameter_Text(int parameter) {
  using namespace Run_Dimensions;
  std::string name = NAMPAR.allocated() && parameter <= NAMPAR.ubound() ? Trimmed(NAMPAR(parameter)) : "";
  if (name.empty()) name = "?";
  return platform::Format("(A,A,I0,A)", name, " (no. ", parameter, ")");
}

// The lines that name the parameter to blame, to the .out and the screen, and what became of
// the control file: no end-of-run output is written after a breakdown, so it is kept as it was.
void Report_Blame(const Runaway_Watch::Blame& blame) {
  std::vector<std::string> lines;
  using Blame = Runaway_Watch::Blame;
  switch (blame.kind) {
    case Blame::Value_Not_Finite:
      lines.push_back("The value of " + Parameter_Text(blame.parameter) + " is not a finite number");
      break;
    case Blame::Ran_Away:
      lines.push_back(Parameter_Text(blame.parameter) + " ran away from " + Number_Text(blame.start) + " to " +
                      Number_Text(blame.value) + ", e.s.d. in cycle 1 " + Number_Text(blame.first_sigma));
      break;
    case Blame::Undetermined:
      lines.push_back(Parameter_Text(blame.parameter) + " is not determined by the data: its e.s.d. in cycle 1 was 0");
      lines.push_back("(the normal matrix is singular along it: another parameter has the same effect on the pattern)");
      lines.push_back("and it went from " + Number_Text(blame.start) + " to " + Number_Text(blame.value) +
                      ": hold it, or tie it to the parameter it cannot be told from");
      break;
    case Blame::Derivative_Not_Finite:
      lines.push_back("The derivatives of " + Parameter_Text(blame.parameter) + " are not finite numbers");
      break;
    case Blame::Shift_Not_Finite:
      lines.push_back("The shift of " + Parameter_Text(blame.parameter) + " is not a finite number");
      break;
    case Blame::None:
      break;
  }
  lines.push_back("The refinement is stopped; the control file is kept as it was");
  for (const auto& line : lines) {
    platform::Write(Out_Unit, "(A)", "  -> " + line);
    Write_Screen_Line("==> " + line);
  }
}

void Report_Divergence(int cycle, float reference, float chi2, const Runaway_Watch::Blame& blame) {
  platform::Write(Out_Unit, "(A,I3,/,A,/,A)", " ==> Strong DIVERGENCE!!, at cycle no.:", cycle,
                  "  -> Please, fix some parameters in order to determine the origin of divergence",
                  "  -> Check wrong box constraints, 0-initial values, etc");
  platform::Write(Out_Unit, "(A,G14.3)", " => Chi2_Previous: ", reference);
  platform::Write(Out_Unit, "(A,G14.3)", " => Chi2__Current: ", chi2);
  Write_Message_Value("==> Strong DIVERGENCE!!, at cycle no.:", cycle, 0.0f, 1);
  Write_Screen_Line("==> Please, fix some parameters in order to determine the origin of divergence");
  Write_Screen_Line("==> Check wrong box constraints, 0-initial values, etc");
  Report_Blame(blame);
  Run_IO::Stop_With_Message("Unrecoverable divergence!! ", 0);
  Write_Screen_Line("WARNING: Abnormal end, final calculations and writing...");
}

// A chi2, shift or standard deviation that is not a number ends the cycles at once: every
// later cycle would only carry it into more parameters.  The run ends with an error status and
// writes no final files, so the control file keeps the values it had, the last finite ones.
void Report_Non_Finite(int cycle, std::string_view what, const Runaway_Watch::Blame& blame) {
  std::string line = platform::Format("(A,A,A,I3)", " ==> ", std::string(what), " is not a finite number at cycle no.:", cycle);
  if (blame.parameter != 0) line += ", parameter " + Parameter_Text(blame.parameter);
  platform::Write(Out_Unit, "(A)", line);
  Write_Screen_Line(line);
  Report_Blame(blame);
  Run_IO::Stop_With_Message("Unrecoverable divergence!! ", 0);
}

// The values a sound refinement cannot reach, whatever the data: a cell edge that moved by a
// third of its starting value or more (no least-squares step from a cell that indexes the
// peaks takes them that far: they would leave every peak they fit), a cell that is no longer
// one (its metric not positive), or a zero farther from 0 than the whole range of the pattern
// (every calculated peak would lie beyond the pattern).  Such values came from a runaway that
// stayed below the divergence test, and a series must not carry them into the next file: its
// job ends as a failure, its control file kept.  The cell of a phase in a pattern is refined
// as the six coefficients of 1/d^2 = A h^2 + B k^2 + C l^2 + D k l + E h l + F h k (slots 6 to
// 11); its edges are those of the inverse of that reciprocal metric.
class Range_Watch {
 public:
  void Start() {
    cells_.clear();
    zeros_.clear();
    for (int p = 1; p <= Run_Dimensions::NPATT; ++p) {
      const auto& pt = Pattern(p);
      if (pt.Integrated_Pattern || pt.Uni > 2) continue;
      if (pt.Global.Lcode[0] != 0) zeros_.push_back({p, 0, {}, pt.Global.Lcode[0], {}});
      for (int k = 1; k <= Job.Nph; ++k) {
        const auto& s = Engine_State::Phase_Pattern(k, p).Slots;
        int code = 0;
        for (std::size_t c = 5; c < 11 && code == 0; ++c) code = s.Lcode[c];
        if (code != 0) cells_.push_back({p, k, Edges(p, k), code, {s.Lcode[5], s.Lcode[6], s.Lcode[7]}});
      }
    }
  }
  // The lines that name the first value out of range, none when every value is within.
  std::vector<std::string> Out_Of_Range() const {
    for (const Watched& w : cells_) {
      const std::array<double, 3> now = Edges(w.pattern, w.phase);
      // A metric that is no cell's has no edges to name: one edge without a length says it of
      // the whole cell, whichever term took it there.
      if (!std::isfinite(now[0]) || !std::isfinite(now[1]) || !std::isfinite(now[2]))
        return {platform::Format("(A,I0,A,I0,A)", "The cell of phase ", w.phase, " in pattern ", w.pattern,
                                 " ended as no cell (its metric is not positive definite) from a, b, c = ") +
                    Number_Text(float(w.start[0])) + ", " + Number_Text(float(w.start[1])) + ", " +
                    Number_Text(float(w.start[2])) + " A",
                "It was driven by " + Parameter_Text(w.code)};
      for (std::size_t e = 0; e < 3; ++e) {
        const double start = w.start[e], v = now[e];
        if (v > start / 1.5 && v < start * 1.5) continue;
        const std::string edge(1, char('a' + e));
        // The edge's own term drives it when refined (alone on orthogonal axes); otherwise it
        // moved with the terms of the others.
        const int code = w.edge_codes[e] != 0 ? w.edge_codes[e] : w.code;
        return {platform::Format("(A,A,A,I0,A,I0,A)", "The cell edge ", edge, " of phase ", w.phase, " in pattern ", w.pattern,
                                 " ended at ") +
                    Number_Text(float(v)) + " A from " + Number_Text(float(start)) +
                    " A: a refinement moves a cell edge by far less than a third",
                "It was driven by " + Parameter_Text(code)};
      }
    }
    for (const Watched& w : zeros_) {
      const auto& pt = Pattern(w.pattern);
      const float v = pt.Global.Value[0], range = std::fabs(pt.Thmax - pt.Thmin);
      if (std::fabs(v) <= range) continue;
      return {platform::Format("(A,I0,A)", "The zero of pattern ", w.pattern, " ended at ") + Number_Text(v) +
                  ", farther from 0 than the range of the pattern (" + Number_Text(range) + ")",
              "It was driven by " + Parameter_Text(w.code)};
    }
    return {};
  }

 private:
  struct Watched {
    int pattern, phase;
    std::array<double, 3> start;
    int code;  // the parameter that drives it (the first of the cell's)
    std::array<int, 3> edge_codes;  // the parameters of the terms A, B, C of the edges a, b, c
  };
  // The direct cell edges of phase k in pattern p; not a number when the metric is no cell's.
  static std::array<double, 3> Edges(int p, int k) {
    const auto& v = Engine_State::Phase_Pattern(k, p).Slots.Value;
    const double A = v[5], B = v[6], C = v[7], D = v[8] / 2.0, E = v[9] / 2.0, F = v[10] / 2.0;
    // The diagonal of the inverse of [[A F E] [F B D] [E D C]].
    const double det = A * (B * C - D * D) - F * (F * C - D * E) + E * (F * D - B * E);
    const std::array<double, 3> cof = {B * C - D * D, A * C - E * E, A * B - F * F};
    std::array<double, 3> edges{};
    for (std::size_t e = 0; e < 3; ++e)
      edges[e] = det > 0.0 && cof[e] > 0.0 ? std::sqrt(cof[e] / det) : std::numeric_limits<double>::quiet_NaN();
    return edges;
  }
  std::vector<Watched> cells_, zeros_;
};

// The end of a refinement whose values left every physical range (in a series).
void Report_Out_Of_Range(const std::vector<std::string>& lines) {
  for (const auto& line : lines) {
    platform::Write(Out_Unit, "(A)", "  -> " + line);
    Write_Screen_Line("==> " + line);
  }
  Report_Blame({});
  Run_IO::Stop_With_Message("Values out of physical range!! ", 0);
}

// Whether every solved shift and variance is a number.
bool Solution_Finite(int npar) {
  using namespace Run_Dimensions;
  for (int i = 1; i <= npar; ++i)
    if (!std::isfinite(VX(i)) || !std::isfinite(RJAC(i, i))) return false;
  return true;
}

// The shift test: the parameter with the largest |shift| / (Eps sigma) (the first on ties)
// and that ratio; 0 and parameter 0 without refined parameters.
struct Largest_Shift {
  int parameter = 0;
  float ratio = 0.0f;
};
Largest_Shift Largest_Relative_Shift(int npar) {
  using namespace Run_Dimensions;
  Largest_Shift best;
  const float eps = Refinement_Controls.Eps;
  for (int i = 1; i <= npar; ++i) {
    const float r = VX(i) / std::max(eps * std::sqrt(std::fabs(RJAC(i, i))), 1.0e-7f);
    if (best.parameter == 0 || std::fabs(r) > std::fabs(best.ratio)) best = {i, r};
  }
  return best;
}

// A starting value that takes a width of a phase below 0 at every one of its reflections (a
// Sig-2 of -50 with Sig-1 and Sig-0 at 0, a Gam-0 of -1e30) leaves it no peak of that part: the
// repair to 1e-10 at every reflection gave a pattern the run could only run away from (or, for
// a window worked out from it, stopped the program).  The run is refused with the phase named,
// as the control file gave it; a value below 0 at some reflections only is repaired there and
// refined away by the bound on the variance.
bool Refuse_Widths_Below_Zero_Everywhere() {
  bool refused = false;
  for (int p = 1; p <= Run_Dimensions::NPATT; ++p)
    for (const auto& w : Peak_Profiles::Widths_Below_Zero_Everywhere(p)) {
      const char* axis = w.axis == Peak_Profiles::Width_Axis::Tof ? "TOF" : w.axis == Peak_Profiles::Width_Axis::Energy ? "energy" : "2theta";
      // The lowest value is negative: its sign takes a column of its own.
      const std::string line = platform::Format(
          "(A,I0,A,A,A,I0,A,A,A,I0,A,ES11.4,A,A,A,F0.4,A)", " ==> Phase ", w.phase, " (", Trimmed(Phase(w.phase).Phase_Name), ") in pattern ", p,
          ": its ", w.gaussian ? "Gaussian width squared" : "Lorentzian width", " is below 0 at every one of its ", w.count,
          " reflections (lowest ", w.lowest, " at ", axis, " ", w.x, "): check the widths of the phase in the control file");
      platform::Write(Out_Unit, "(A)", line);
      platform::Write(Sum_Unit, "(A)", line);
      Write_Screen_Line(line);
      refused = true;
    }
  if (refused) Run_IO::Stop_With_Message(" The refinement is stopped; the control file is kept as it was", 0);
  return refused;
}

// The line of a cycle whose shifts were small while a Gaussian variance below 0 was repaired.
constexpr const char* Repaired_Variance_Line =
    "Convergence not accepted: a Gaussian variance below 0 is repaired (see the listing), refine or change the widths";

// A run that used up its cycles still ends normally, but its last shifts were not small: the
// user is told so, on the screen, in the listing and in the summary (with profile matching no
// other line would say it, and the summary is what many read alone).
// A line on the end of the cycles: on the screen, in the listing and in the summary.
void Report_End_Line(const std::string& line) {
  Write_Screen_Line(line);
  platform::Write(Out_Unit, "(/,A,A)", " => ", line);
  platform::Write(Sum_Unit, "(/,A,A)", " => ", line);
}

void Report_Cycle_Limit(int ncy) {
  Report_End_Line(platform::Format("(A,I0,A)", "Convergence NOT reached in the ", ncy,
                                   " cycles allowed (NCY): the results are those of the last cycle"));
  if (Gaussian_Width_Repaired) platform::Write(Sum_Unit, "(A,A)", " => ", Repaired_Variance_Line);
}

// No step from the point lowers chi2, but its calculated pattern fits nothing (a background
// above the counts, the scale next to 0): a start far from the minimum that the steps lost
// their way from, not a minimum of the fit, and the run must not say it converged.
void Report_No_Fit_Stall(int cycle) {
  Report_End_Line(platform::Format("(A,I0,A)", "Convergence NOT reached: no step from the values of cycle ", cycle,
                                   " lowers chi2, but their R-factors measure no fit (check the starting values)"));
}

// The closing part of every normal end.
void End_Of_Cycles() {
  using namespace Run_Dimensions;
  const auto& pattern1 = Pattern(1);
  if (std::abs(Job.Ls2[0]) == 4 && std::abs(pattern1.Job) > 1 && Job.Cry != 4) {
    for (int i = 1; i <= pattern1.NPTS; ++i) Y(i, 1) = YC(i, 1) + BK(i, 1);
    Run_IO::Refresh_Plot(1);
  }
  if (Negative_Width_Flag) {
    Write_Screen_Line("Negative GAUSSIAN and/or LORENTZIAN FWHM detected ...");
    Write_Screen_Line("Check the FWHM in the list of reflections given in the OUT file ...");
    Write_Screen_Line("Restart, eventually, with new values of half-width parameters ...");
  }
  Write_Screen_Line("Normal end, final calculations and writing...");
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Viewer files
// ---------------------------------------------------------------------------------------

void Write_Viewer_Files() { Viewer_Files::Write_Phase_Viewer_Files(Viewer_Files::Viewer_Caller::Cycle, Write_Viewer_File); }

// ---------------------------------------------------------------------------------------
// The loop
// ---------------------------------------------------------------------------------------

int Cycle_Reached = 0;
Cycles_End Last_Cycles_End = Cycles_End::Not_Run;

bool Cycles_Failed(Cycles_End end) {
  return end == Cycles_End::Divergence || end == Cycles_End::Not_Finite || end == Cycles_End::Singular ||
         end == Cycles_End::Out_Of_Range ||
         end == Cycles_End::Negative_Width;
}

std::string Cycles_End_Text(Cycles_End end, int cycle) {
  const std::string n = std::to_string(cycle);
  const std::string cycles = n + (cycle == 1 ? " cycle" : " cycles");
  switch (end) {
    case Cycles_End::Not_Run: return "no refinement cycle run";
    case Cycles_End::Converged: return "converged in " + cycles;
    case Cycles_End::Cycle_Limit: return "not converged in " + cycles;
    case Cycles_End::Calculation_Only: return "calculated only, nothing refined";
    case Cycles_End::Finish_Request: return "stopped on request after " + cycles;
    case Cycles_End::Divergence: return "diverged in cycle " + n + ", nothing refined";
    case Cycles_End::Not_Finite: return "a value not finite in cycle " + n + ", nothing refined";
    case Cycles_End::Singular: return "singular normal matrix in cycle " + n + ", nothing refined";
    case Cycles_End::Out_Of_Range: return "values out of physical range after " + cycles + ", nothing refined";
    case Cycles_End::Negative_Width: return "a width below 0 at every reflection of a phase, nothing refined";
    case Cycles_End::No_Fit_Stall: return "stalled in " + cycles + " at values whose R-factors measure no fit";
  }
  return {};
}

namespace {

// Whether the peaks of every refined pattern model some of its net counts: a conventional Rp
// that prints below 100 %.  Where they model none (a bank of one value, its background refined
// to it), the point no step lowers chi2 from is no fit of the peaks.
bool Peaks_Fit_Everywhere() {
  for (int p = 1; p <= Run_Dimensions::NPATT; ++p)
    if (Engine_State::Pattern(p).Pattern_Flag == 1 && !(Reliability_Factors::Pattern_Statistics[std::size_t(p)].Rp_Conv < 99.5f))
      return false;
  return true;
}

// A profile matching's chi2, once it falls by less than this part a cycle, has settled enough
// for a value held at a bound to be tried inside its range (as its intensities are then settled
// together).  Waiting for chi2 to stand still instead, the intensities following the cell and
// zero kept it creeping: the lactose matching held an S_L of 0 for 53 cycles (both widths from
// 0, for 116) before the try, where the starts inside the range converged in about 58.
constexpr float Matching_Bound_Try_Fall = 0.05f;

}  // namespace

void Refinement_Cycles(int& abnormal_end, int npar) {
  using namespace Run_Dimensions;
  Cycle_Reached = 0;
  Last_Cycles_End = Cycles_End::Not_Run;
  const int ncy = Job.NCY;
  const std::vector<std::string> head = Cycle_Head_Lines();
  Reset_Prev_Shift(npar);
  // Whatever way the cycles end, a later solution damps as it did before them.
  struct Damping_Back_On {
    Damping_Back_On() { Oscillation_Damping = true; }
    ~Damping_Back_On() { Oscillation_Damping = true; }
  } damping_back_on;
  Forget_Held_Parameters();
  // Within the cycles every pass cuts the peaks at its own widths; after them, at those of
  // their last pass, however they end.
  Peak_Profiles::Release_Window_Widths();
  struct Hold_Widths_After {
    ~Hold_Widths_After() {
      if (Job.Cry == 0) Peak_Profiles::Hold_Window_Widths();
    }
  } hold_widths_after;
  Set_Recompute_Background();
  float chi2_ref = No_Chi2, chi2_prev = No_Chi2;
  float matching_chi2_before = No_Chi2;
  Matching_Convergence matching_convergence;  // a profile matching with fixed scale
  Job_Values last_lowering, this_cycle;
  Negative_Width_Flag = false;
  Runaway_Watch watch;
  watch.Start(npar);
  // In a series only: a single job's values are the user's to look at.
  Range_Watch ranges;
  if (Run_IO::Sequential_Run == 1) ranges.Start();
  bool limit_reached = false;  // the last cycle ran without convergence
  Window_Finding window_finding;
  int windows_found_at = 0;  // the cycle of the values from which a rising step found them again
  Step_Start step_start;

  const bool take_back = Steps_Taken_Back(npar);
  // A fixed-scale profile matching takes its rising steps back too, with the intensities and
  // windows of its point's pass (Matching_Steps.h); it still converges on chi2.
  const bool matching_back = Matching_Steps_Taken_Back(npar);
  const bool steps_back = take_back || matching_back;
  // The next pass is made at the lowest point's values with its pass's intensities and the
  // windows of its step (a step from it tried again, or the cycles going on from it), or with
  // its own windows (the closing pass, so that the run ends with the chi2 of that point).
  enum class Retake { None, Intensities, Whole_Pass } retake_matching_pass = Retake::None;
  std::vector<char> probed(std::size_t(std::max(npar, 0)) + 1, 0);  // tried inside the range of its bound
  std::vector<char> probed_off_equal(probed.size(), 0);  // an S_L tried off its equal D_L
  std::vector<float> gradient;  // the right-hand side of the cycle's equations
  Accepted_Point lowest;
  bool retaken_finite = false;  // the point taken again had tried a fraction of finite chi2
  // After the last step tried from the lowest point: one more pass at its values, for the
  // closing listing and the end of the run, which it ends as `closing_end`.
  bool closing = false;
  Cycles_End closing_end = Cycles_End::Converged;
  bool probe_next = false;  // the next cycle tries the values held at a bound inside their ranges
  // The point a value was tried inside its range from, while the cycles from the values tried
  // have not come below its chi2.
  std::unique_ptr<Accepted_Point> tried_from;
  Point_Before_Rise before_rise;  // with steps taken back (not a matching's)
  // At an end of the cycles above the chi2 of that point: its values back, for the closing pass.
  // The two are compared over the Bragg points of that point: a value tried inside its range
  // widens or narrows the peaks, and so the points they reach (an S_L from 0 the low-angle tails),
  // and a chi2 divided by more points is lower at the same residual.  LaB6 by X-rays simulated with
  // S_L 0.004 came back so from S_L 0.0063 to 0 on a chi2 0.2 % lower for its fewer points alone:
  // its weighted residual was 10 above that of the end it left.
  const auto Back_To_Tried_From = [&](float end_chi2) {
    if (!tried_from || !(end_chi2 > tried_from->chi2)) return false;
    lowest = *tried_from;
    tried_from.reset();
    lowest.Restore_Values();
    if (lowest.matching.Taken()) retake_matching_pass = Retake::Whole_Pass;
    Marquardt_Damping = 0.0f;  // the closing listing's deviations are those of the equations undamped
    const std::string line = platform::Format("(A,A,A,I0,A,A,A)", " => The cycles from the values tried end above (",
                                              Number_Text(end_chi2), ") the chi2 of cycle ", lowest.cycle, " (",
                                              Number_Text(lowest.chi2), "): its values taken back");
    Say_Line(line);
    closing = true;
    closing_end = Cycles_End::Converged;
    return true;
  };
  // A value held at a bound where it has no derivative and not yet tried inside its range this
  // run; and the step that tries each such value a little inside, alone (VX holds it, if any).
  const auto Bound_Untried = [&]() {
    for (const Bound_Probe& probe : Bound_Probes())
      if (!probed[std::size_t(probe.parameter)]) return true;
    return false;
  };
  const auto Step_Into_Bound_Ranges = [&]() {
    bool any = false;
    for (const Bound_Probe& probe : Bound_Probes()) {
      if (probed[std::size_t(probe.parameter)]) continue;
      if (!any)
        for (int i = 1; i <= npar; ++i) VX(i) = 0.0f;
      any = true;
      probed[std::size_t(probe.parameter)] = 1;
      VX(probe.parameter) = probe.shift;
      const std::string line = " => " + Trimmed(NAMPAR(probe.parameter)) +
                               " sits at the bound of its range without derivative: tried a little inside it";
      Say_Line(line);
    }
    return any;
  };
  // At the last cycle allowed, its step from the lowest point climbing at its shortest: whether a
  // way of going on from that point is still untried (each as the block after a rise takes it:
  // no halving of oscillating shifts, a value held at a bound tried inside, the scales held above
  // 0, the gradient followed, the mixing bound let go, the point before a rise taken back).  Then
  // the cycle limit ends the run at that point, not a convergence: with a cycle more allowed, a
  // LaMnO3 matching went on from 8.571 down to 8.148.
  const auto Route_Untried = [&](float tried) {
    return Oscillation_Damping || Bound_Untried() || !Hold_Falling_Scales ||
           (lowest.fits && lowest.Shortest_Step_Disproves_Minimum(tried) && Marquardt_Damping < Largest_Marquardt_Damping) ||
           Mixing_Bound_Releasable() || (take_back && before_rise.Below(lowest.chi2));
  };
  // At a point where the shifts would end the run with S_L and D_L equal (each pair once a run):
  // the step off that line, S_L up and D_L down, which no solved step takes.
  const auto Step_Off_Equal_Axial_Widths = [&]() {
    const std::vector<Bound_Probe> probes = Equal_Axial_Width_Probes(npar);
    bool any = false;
    for (std::size_t p = 0; p + 1 < probes.size(); p += 2) {
      const int s_l = probes[p].parameter, d_l = probes[p + 1].parameter;
      if (probed_off_equal[std::size_t(s_l)]) continue;
      if (!any)
        for (int i = 1; i <= npar; ++i) VX(i) = 0.0f;
      any = true;
      probed_off_equal[std::size_t(s_l)] = 1;
      VX(s_l) = probes[p].shift;
      VX(d_l) = probes[p + 1].shift;
      const std::string line = " => " + Trimmed(NAMPAR(s_l)) + " and " + Trimmed(NAMPAR(d_l)) +
                               " are equal, where no step tells them apart: tried off that line";
      Say_Line(line);
    }
    return any;
  };
  // The actions after a cycle's listing; true on a finish request.
  const auto after_listing = [&](int n) {
    if (n == 1) watch.Note_First_Deviations();
    const int ls2 = Job.Ls2[0];
    if (std::abs(ls2) == 4) Run_IO::Refresh_Plot(Job.Current_Cycle);
    if (ls2 == 5) Write_Viewer_Files();
    if (ls2 == -4) Run_IO::Check_Stop_Request(Job.Current_Cycle);
    if (Job.NCY >= Job.Current_Cycle) return false;
    Write_Message_Value(" Termination forced by user at cycle", n, 0.0f, 1);
    Write_Screen_Line(" The program proceeds with final calculations");
    Last_Cycles_End = Cycles_End::Finish_Request;
    return true;
  };

  for (int n = 1; n <= ncy || closing; ++n) {
    Job.Current_Cycle = std::min(n, ncy);
    if (!closing) Cycle_Reached = n;
    Job.Atom_Tables_Ready.fill(0);
    Structure_Factors::Moments_Ready.fill(0);
    if (closing) {
      const std::string line = platform::Format("(A,I0,A)", " => The values of cycle ", lowest.cycle,
                                                ", the last accepted, calculated again for the end of the run");
      Say_Line(line);
    } else {
      Write_Screen_Line("   ");
      Write_Message_Value(" ===================>>> CYCLE:", n, 0.0f, 1);
      Write_Screen_Line("   ");
      for (const auto& line : head) Write_Screen_Line(line);
    }
    Clear_Normal_Equations(npar);

    if (Job.Cry == 0) {
      for (int p = 1; p <= NPATT; ++p)
        if (Pattern(p).Pattern_Flag != 0 && !Pattern(p).Integrated_Pattern && (Job.Ias == 1 || n == 1) &&
            !(retake_matching_pass != Retake::None && Job.Ias == 1 &&
              lowest.matching.Restore_Windows(p, retake_matching_pass == Retake::Intensities)))
          Peak_Profiles::Order_Contributing_Reflections(p, Pattern(p).NPTS);
      if (retake_matching_pass != Retake::None) lowest.matching.Restore_Intensities();
      else if (matching_back && lowest.cycle == n - 1 && lowest.matching.Taken()) lowest.matching.Take_Step_Windows();
      retake_matching_pass = Retake::None;
      Recompute_Backgrounds();
      Powder_Pattern_Pass();
      if (n == 1 && Refuse_Widths_Below_Zero_Everywhere()) {
        Last_Cycles_End = Cycles_End::Negative_Width;
        abnormal_end = 1;
        return;
      }
    }
    if (Job.Integrated_Phase_Present != 0) Integrated_Pattern_Pass(npar);

    const int job1 = Pattern(1).Job;
    if (std::abs(job1) > 1 && job1 != 4) {  // a calculation only
      Last_Cycles_End = Cycles_End::Calculation_Only;
      break;
    }

    if (npar > 0) Write_Screen_Line(" Solving L.S. equations...");
    const float chi2 = Cycle_Chi2(Job.Current_Cycle, npar, false);
    // A value tried a little inside its range moves alone, and the peak shift or width it brings
    // is followed by none of the others (the zero and the cell for an S_L from 0): its chi2 may
    // be above the bound's where the cycles from it descend below (the data pull it in, and only
    // the others have not followed yet).  The cycles go on from the values tried, the point they
    // were tried from kept: should they end above its chi2, the run ends there.
    const bool follow_probe = steps_back && !closing && !tried_from && lowest.cycle > 0 && lowest.probe &&
                              lowest.chi2 >= 0.0f && std::isfinite(chi2) && chi2 > lowest.chi2 &&
                              chi2 <= lowest.chi2 * Far_Step_Factor && n < ncy;
    if (follow_probe) {
      tried_from = std::make_unique<Accepted_Point>(lowest);
      const std::string line = platform::Format("(A,A,A,A,A)", " => Chi2 at the values tried (", Number_Text(chi2),
                                                ") is above that of the values they were tried from (", Number_Text(lowest.chi2),
                                                "): the cycles go on from them, and come back should they end above it");
      Say_Line(line);
    }
    // A step whose chi2 is above the lowest reached (or no number) is taken back: the values of
    // that point are put back and its step is tried again, halved, without a new pass there.
    // When halving no longer helps, or in the last cycle, the run ends at that point.
    // (A chi2 below 0, of fewer observations than parameters, says nothing of the fit.)
    // A matching's step is judged over as many Bragg points as its point had.
    const float tried = matching_back && lowest.cycle > 0 && lowest.matching.Taken()
                            ? Cycle_Chi2_Over_Bragg_Points(lowest.matching.bragg_points, npar)
                            : chi2;
    if (steps_back && !closing && !follow_probe && lowest.cycle > 0 && lowest.chi2 >= 0.0f &&
        !(std::isfinite(tried) && tried <= lowest.chi2 * lowest.Allowed_Rise())) {
      lowest.Restore_Values();
      if (lowest.matching.Taken()) retake_matching_pass = Retake::Intensities;
      Raise_Axial_Width_Damping();
      // Peak windows set from values far from these (the starting widths, an S_L of 0) cut the
      // tails the step reaches for: found again from the lowest point, where they have moved the
      // cycles go on from it with them.
      // Once for each point: a window edge that flips by a point between two near values would
      // otherwise keep the run on the spot.  The peaks the windows are found from are those of
      // the pass just made, at the values of the step tried: near the point's own after a step
      // that climbed within reach of it, but not after one that ran far (chi2 a number, and
      // not ten times that of the point): PbSO4 from narrow widths then took windows from such
      // peaks at every other cycle and stayed at chi2 8.8 against 4.25, and a start with widths
      // below 0 over much of the pattern sent every peak out of the range, stopping the run on
      // "no reflection in the range".
      const bool near_point = std::isfinite(tried) && tried <= lowest.chi2 * Far_Step_Factor;
      if (n < ncy && near_point && lowest.cycle != windows_found_at && Reflection_Windows_Moved()) {
        lowest.cycle = 0;
        lowest.chi2 = No_Chi2;
        windows_found_at = n + 1;
        step_start.Windows_Found_Again();
        before_rise.Forget();
        continue;
      }
      // A matching's point whose step found other windows from its peaks than the point was
      // calculated with is calculated again with them, once: a step tried again is judged
      // against the chi2 of its values over the same windows (a flat bank's shortest steps,
      // a ten-thousandth, came 0.4 % above the point's chi2 over its own, and it was taken for
      // a minimum with Rp 100 %).
      // So is a refinement's with Ias 1, whose next windows are found from the point's own
      // peaks (put back with its values), where they reach other points than its chi2 was
      // divided by, those the windows of the pass before it reached (LaB6 with S_L and D_L
      // refined took every shortened step back against 3.3169 over 5238 points, while its own
      // values gave 3.3431 over 5197).
      const bool matching_windows = retake_matching_pass != Retake::None && lowest.matching.Step_Windows_Differ();
      const bool own_windows = lowest.peaks.Taken() && Windows_Reach_Other_Points(lowest.bragg_points);
      if (n < ncy && lowest.cycle != windows_found_at && (matching_windows || own_windows)) {
        Say_Line(platform::Format("(A,I0,A)", " => The values of cycle ", lowest.cycle,
                                  " calculated again with the peak windows found from their peaks: the cycles go on from them"));
        lowest.cycle = 0;
        lowest.chi2 = No_Chi2;
        windows_found_at = n + 1;
        step_start.Windows_Found_Again();
        before_rise.Forget();
        continue;
      }
      // The next cycle starts from the lowest point again, with its values or a shorter step.
      step_start.From(lowest.chi2);
      const std::string rose = platform::Format("(A,I0,A,A,A,I0,A,A,A)", " => Chi2 of cycle ", n, " (",
                                                Number_Text(tried), ") is above that of cycle ", lowest.cycle, " (",
                                                Number_Text(lowest.chi2), ", the last accepted): ");
      // A step none of whose fractions lowers chi2 may have been turned uphill by the halving
      // of oscillating shifts (some of a correlated set halved, the others not): from the
      // lowest point the cycles go on without it before that point is taken for the minimum.
      if (std::isfinite(tried)) lowest.finite_tried = true;
      // The cycles go on from the point's values with steps made otherwise, as the line says.
      const auto go_on_from_values = [&](const std::string& line) {
        Say_Line(line);
        lowest.cycle = 0;
        lowest.chi2 = No_Chi2;
        retaken_finite = lowest.finite_tried;
      };
      const auto go_on_otherwise = [&](const char* how) {
        go_on_from_values(rose + "no fraction of its step lowers chi2: the next steps from its values " + how);
      };
      if (n < ncy && Bound_Mixing_After_Withdrawn_Rise(take_back)) {
        go_on_from_values(rose + "its pseudo-Voigt mixing was withdrawn after the step as outside 0..1: the next steps"
                                 " from its values keep the mixing within 0..1 in the solution");
        continue;
      }
      // Where no shift of the step was halved, that leaves the step as it was: passed in the
      // same cycle (tried, it took the same step again at every fraction, and LaB6 with S_L
      // and D_L from (0.02, 0.001) spent 6 of 30 cycles so).
      if (lowest.shortenings >= Max_Shortenings && Oscillation_Damping && n < ncy) {
        Oscillation_Damping = false;
        if (lowest.halved) {
          go_on_otherwise("are taken as solved, oscillating shifts not halved");
          continue;
        }
      }
      // No fraction of the steps from that point gave a chi2 that is a number: the model breaks
      // down on every side of it, which says nothing of a minimum (a start whose widths are
      // below 0 over much of the pattern ended "Convergence reached" at chi2 5.4E+10).
      if (lowest.shortenings >= Max_Shortenings && !lowest.finite_tried) {
        Report_Non_Finite(n, "Chi2", watch.Find(n, false));
        Last_Cycles_End = Cycles_End::Not_Finite;
        abnormal_end = 1;
        return;
      }
      // No shorter step lowers chi2, but a value held at a bound without derivative may still
      // do so from inside its range (an axial divergence S_L at 0, where chi2 falls as S_L^2
      // while the widths' bound stopped every step): tried from the lowest point before that
      // point is taken for the minimum. Should it not lower chi2, the step back ends there.
      // It is tried as well at the first step taken back from a point: the solution, blind to
      // it, has reached what it can without it once its step climbs, and LaB6 with D_L held
      // near its minimum kept S_L at 0 for 16 of 30 cycles of shortened steps and was not
      // converged at the end (from 0.0005 it converged in 12).
      const bool try_bounds = (lowest.shortenings >= Max_Shortenings || lowest.shortenings == 0) && n < ncy && Bound_Untried();
      // A step that took a phase out of the pattern (its scale stopped at the floor, and with
      // it every parameter only the phase carries), or whose pseudo-Voigt mixing was withdrawn
      // after the step as outside 0..1, is not the least-squares step: no fraction of it
      // lowering chi2 says nothing of what it held.  From the point the cycles go on with such a
      // scale kept at its value, the mixing stopped at its bound in the solution, and the rest
      // the minimum with them (NaCl, pattern chi2 1.07 at its minimum, ended so at 70 from W
      // 0.0005 and at 45 from U V W 0, -0.02, 0.005).
      if (!try_bounds && lowest.shortenings >= Max_Shortenings && !Hold_Falling_Scales && n < ncy) {
        Hold_Falling_Scales = true;
        Bound_Mixing_Eta = true;
        go_on_otherwise("keep the scale factors above 0 and the pseudo-Voigt mixing within 0..1 in the solution");
        continue;
      }
      if (!try_bounds && lowest.shortenings >= Max_Shortenings && Back_To_Tried_From(lowest.chi2_over_tried_from)) continue;
      // Every fraction down to the shortest still climbing beyond the rounding (or to no number)
      // says that the solution at the point is no guide there, not that the point is the
      // minimum: the Na2Ca3Al2F14 bank from a Gaussian variance below 0 over most of it took
      // every step of its first point to chi2 1E+20 and called that point of chi2 568 converged
      // (its minimum 5.84), and PbSO4 neutron from U V W 0.2, -0.6, 0.1 stopped so at 550, its
      // widths on the bound of the Gaussian variance (its minimum 3.99).  At a minimum the
      // shortened steps come within the rounding, and a step that follows the gradient (each
      // diagonal raised, more each time) lowers chi2 wherever it is not one.  Not where the
      // R-factors measure no fit: such a point is reported for its starting values (a background
      // above the counts crept down by parts in 10^4 a cycle when followed so).
      if (!try_bounds && lowest.shortenings >= Max_Shortenings && n < ncy && lowest.fits &&
          lowest.Shortest_Step_Disproves_Minimum(tried) && Marquardt_Damping < Largest_Marquardt_Damping) {
        Marquardt_Damping = Marquardt_Damping > 0.0f ? Marquardt_Damping * Marquardt_Rise : First_Marquardt_Damping;
        go_on_otherwise("follow the gradient more: every diagonal of their equations raised");
        continue;
      }
      if (!try_bounds && lowest.shortenings >= Max_Shortenings && n < ncy && Release_Mixing_Bound()) {
        go_on_otherwise("let the pseudo-Voigt mixing leave 0..1 at the middle of the pattern");
        continue;
      }
      const bool back_before_rise = !try_bounds && take_back && lowest.shortenings >= Max_Shortenings && n < ncy &&
                                    before_rise.Take_Back(lowest, npar);
      if (back_before_rise) {
        Marquardt_Damping = 0.0f;
        step_start.From(lowest.chi2);
      }
      if (!try_bounds && !back_before_rise && (lowest.shortenings >= Max_Shortenings || n >= ncy)) {
        Marquardt_Damping = 0.0f;
        closing = true;
        if (retake_matching_pass != Retake::None) retake_matching_pass = Retake::Whole_Pass;
        closing_end = lowest.shortenings >= Max_Shortenings && !(n >= ncy && Route_Untried(tried)) ? Cycles_End::Converged
                                                                                                   : Cycles_End::Cycle_Limit;
        const std::string line =
            rose + (closing_end == Cycles_End::Converged
                        ? "no step from its values lowers chi2 (the shortest " + Number_Text(lowest.fraction) +
                              " of its own): they are the minimum"
                        : std::string("its values are kept"));
        Say_Line(line);
        continue;
      }
      if (!try_bounds && !back_before_rise) lowest.Shortened_Step(npar, tried);
      const std::string line =
          rose + (try_bounds ? std::string("its values taken back for the values held at a bound to be tried inside it")
                  : back_before_rise
                      ? platform::Format("(A,I0,A,I0,A)", "no step from its values lowers chi2, and cycle ", lowest.cycle,
                                         " before the rise to them was lower: its values taken back and the step to cycle ",
                                         before_rise.risen_at, " applied again, times ") + Number_Text(lowest.fraction)
                      : "its values taken back and its shifts applied again, times " + Number_Text(lowest.fraction));
      Say_Line(line);
      if (try_bounds) lowest.probe = Step_Into_Bound_Ranges();
      Write_Message_Value(" Writing results for cycle", n, 0.0f, 1);
      int cycle = n, status = 0;
      Apply_Shifts();
      Write_Cycle_Results(cycle, status);
      if (after_listing(n)) break;
      continue;
    }
    if (!std::isfinite(chi2) || !std::isfinite(Covariance_Chi2)) {
      Report_Non_Finite(n, "Chi2", watch.Find(n, false));
      Last_Cycles_End = Cycles_End::Not_Finite;
      abnormal_end = 1;
      return;
    }
    if (n == 1) {
      chi2_ref = chi2;
      if (Control_File::Initial_Global_Chi2 < 0.0001f) Control_File::Initial_Global_Chi2 = chi2;
    } else if (chi2 > Divergence_Factor * std::max(chi2_ref, Divergence_Floor)) {
      Report_Divergence(n, chi2_ref, chi2, watch.Find(n, false));
      Last_Cycles_End = Cycles_End::Divergence;
      abnormal_end = 1;
      return;
    }

    // A damped step that did not climb: the next is damped a tenth as much, and below a tenth of
    // the first damping not at all (a damped step is short, so its shifts say nothing of a convergence).
    if (Marquardt_Damping > 0.0f && lowest.cycle > 0 && !closing) {
      Marquardt_Damping /= Marquardt_Fall;
      if (Marquardt_Damping < First_Marquardt_Damping / Marquardt_Fall) Marquardt_Damping = 0.0f;
    }
    if (take_back && !closing) Ease_Axial_Width_Damping_After(lowest, chi2);
    if (Job.Soft_Constraints_Given) Apply_Soft_Constraints(chi2);
    Dump_Normal_Matrix_Before_Restraints(npar, Job.Mat, n);
    if (Job.NLI > 0) Apply_Linear_Restraints(chi2);
    if (steps_back) {
      gradient.resize(std::size_t(npar));
      for (int i = 1; i <= npar; ++i) gradient[std::size_t(i - 1)] = VX(i);
    }
    if (Solve_Normal_Equations(npar, Job.Mat, n, Covariance_Chi2, Covariance_Floor).outcome != Solution_Outcome::Solved) {
      // A zero diagonal ends the cycles without outputs; a singular pivot has already asked the
      // stop service to end the program, except in a series, where it ends this job alike.
      Last_Cycles_End = Cycles_End::Singular;
      abnormal_end = 1;
      return;
    }
    if (!Solution_Finite(npar)) {
      Report_Non_Finite(n, "A shift or its deviation", watch.Find(n, true));
      Last_Cycles_End = Cycles_End::Not_Finite;
      abnormal_end = 1;
      return;
    }

    Bent_Axial_Step bent_step;
    if (take_back && !closing) bent_step = Bend_Alike_Axial_Width_Steps(npar);
    int cycle = n, status = 0;
    if (closing) {
      // The lowest point with no shift: listed as the last cycle (the closing listing when it is
      // the minimum), its deviations those of its own matrix.
      for (int i = 1; i <= npar; ++i) VX(i) = 0.0f;
      Job.Current_Cycle = Job.NCY;
      if (closing_end == Cycles_End::Converged &&
          !(Reliability_Factors::R_Factors_Measure_A_Fit_Everywhere() && Peaks_Fit_Everywhere()))
        closing_end = Cycles_End::No_Fit_Stall;
      Last_Cycles_End = closing_end;
      if (closing_end == Cycles_End::Converged) {
        status = 123;
        Cycle_Chi2(Job.Current_Cycle, npar, true);
        cycle = lowest.cycle;
      } else if (closing_end == Cycles_End::No_Fit_Stall) {
        cycle = lowest.cycle;
      } else {
        cycle = ncy;
        limit_reached = true;
      }
      Apply_Shifts();
      Write_Cycle_Results(cycle, status);
      if (closing_end == Cycles_End::No_Fit_Stall) Report_No_Fit_Stall(lowest.cycle);
      break;
    }
    // A point where the shifts would end the run, with a value held at a bound where it has
    // no derivative: that value is first tried a little inside its range (each once a run),
    // alone, and kept there when chi2 goes down; if it goes up, the step back ends at the bound.
    const Largest_Shift largest = Largest_Relative_Shift(npar);  // of the whole step
    // (Without steps taken back, as in a profile matching, at the cycle after one that would
    // have converged: a rise there is taken back by the next solution, toward the bound.)
    const bool probing = (take_back ? std::fabs(largest.ratio) <= 1.0f : probe_next) &&
                         (Step_Into_Bound_Ranges() || (take_back && Step_Off_Equal_Axial_Widths()));
    probe_next = false;
    if (steps_back) {
      // A step that had to be shortened to reach this point says how far the model holds: the
      // next starts at twice that fraction (a step from a width near 0 overshot by a hundred
      // times at every cycle), and grows back to the whole.
      const float start = lowest.cycle > 0 ? std::min(1.0f, 4.0f * lowest.fraction) : 1.0f;
      if (take_back) before_rise.Note(lowest, chi2);
      lowest.Take(n, npar, chi2, gradient, start, probing ? Bent_Axial_Step{} : bent_step);
      lowest.finite_tried = retaken_finite;
      retaken_finite = false;
      lowest.probe = probing;
      lowest.constrained = Step_Constrained();
      lowest.halved = Oscillating_Shifts_Halved();
      if (matching_back) lowest.matching.Take();
      if (take_back && Job.Ias == 1 && Job.Cry == 0) lowest.peaks.Take();
      else lowest.peaks.Forget();
      if (tried_from) {
        lowest.chi2_over_tried_from = Cycle_Chi2_Over_Bragg_Points(tried_from->bragg_points, npar);
        if (lowest.chi2_over_tried_from < tried_from->chi2) tried_from.reset();
      }
    }

    // The values this cycle's chi2 was worked out with, before its shifts.
    if (Job.Dum == 2 && Refinement_Controls.Convergence_Test != 0) this_cycle.Take();
    Write_Message_Value(" Writing results for cycle", n, 0.0f, 1);
    Apply_Shifts();
    // A mixing withdrawn after the step bounds the step as a bound in the solution does: the
    // rest of it was solved with the mixing's shift, so it must not leave chi2 higher (PbSO4
    // neutron from U V W 0.2, -0.6, 0.1 kept such a step that climbed from 3362 to 3388, its
    // widths thrown to 6.3, -22, 20, and stopped at the next cycle on a singular matrix).
    if (steps_back && Mixing_Withdrawals > 0) lowest.constrained = true;
    Reliability_Factors::Matching_Intensities_Together = true;
    Reliability_Factors::Matching_Cycle_Fall = matching_chi2_before != No_Chi2 && matching_chi2_before > 0.0f
                                                   ? std::fabs(chi2 - matching_chi2_before) / matching_chi2_before
                                                   : 1.0f;
    matching_chi2_before = chi2;
    Write_Cycle_Results(cycle, status);
    Reliability_Factors::Matching_Intensities_Together = false;
    if (after_listing(n)) break;

    bool converged = false;
    if (Refinement_Controls.Convergence_Test == 0) {
      converged = matching_convergence.Take(chi2, Reliability_Factors::Matching_Lone_Fall) && !probing;
      if (converged && npar > 0 && step_start.Rose_To(chi2)) {
        converged = false;
        Write_Screen_Line(" Conv. not yet reached -> chi2 stands still, but rose in this cycle");
      }
      // A damped step is short: chi2 standing still under it says nothing of a minimum.
      if (converged && Marquardt_Damping > 0.0f) {
        converged = false;
        Write_Screen_Line(" Conv. not yet reached -> chi2 stands still, but its steps are damped to follow the gradient");
      }
    } else {
      if (Job.Dum == 2) {
        if (chi2 >= chi2_prev) {
          Write_Message_Value(" STOP at cycle", n, 0.0f, 1);
          Write_Screen_Line(" because of divergence");
          Last_Cycles_End = Cycles_End::Divergence;
          Save_Last_Lowering_Cycle(last_lowering, n - 1, chi2_prev);
          Run_IO::Stop_With_Message(" STOP because of divergence", 1);
          abnormal_end = 1;
          return;
        }
        chi2_prev = chi2;
        last_lowering = std::move(this_cycle);
      }
      converged = std::fabs(largest.ratio) <= 1.0f && !probing;
      if (!converged) {
        Write_Screen_Line(platform::Format("(A,A,A,F8.2,A)", " Conv. not yet reached -> [Max] Shift(",
                                           Trimmed(NAMPAR(largest.parameter)), ")/(eps*Sigma)=", largest.ratio,
                                           " abs> 1"));
      } else if (Marquardt_Damping > 0.0f) {
        converged = false;
        Write_Screen_Line(" Conv. not yet reached -> shifts small, but damped to follow the gradient");
      } else if (take_back && Ease_Axial_Width_Damping(true)) {
        converged = false;
        Write_Screen_Line(" Conv. not yet reached -> shifts small, but those of the axial widths acting alike damped");
      } else if (Release_Mixing_Bound()) {
        converged = false;
        Write_Screen_Line(" Conv. not yet reached -> shifts small, but the pseudo-Voigt mixing held within 0..1 at the middle of the pattern: let go");
      } else if (take_back && Scale_Stopped_At_Floor()) {
        // The chi2 listed is that of the values before the step; after it the phase is gone
        // from the pattern, which no small shift of the rest says anything of: NaCl from W
        // 0.0005 ended so "converged" with its scale at the floor, its end chi2 not that of
        // the values it saved.  The next cycle's chi2 judges the step.
        converged = false;
        Write_Screen_Line(" Conv. not yet reached -> a scale factor stopped at its floor in this cycle");
      } else if (npar > 0 && step_start.Rose_To(chi2)) {
        converged = false;
        Write_Screen_Line(step_start.windows_new
                              ? " Conv. not yet reached -> first cycle at the peak windows found again"
                              : " Conv. not yet reached -> shifts small, but chi2 rose in this cycle");
      }
    }
    step_start.From(chi2);
    if (const auto check = converged ? window_finding.Due(chi2) : Window_Finding::Check::None;
        check != Window_Finding::Check::None) {
      const bool moved = Reflection_Windows_Moved();
      if (Reflection_Lists_Refitted() || moved) {
        converged = false;
        // Other windows give another chi2 at the same values: the next is not compared with
        // the lowest of the old ones, nor may it converge before one at the new windows (after
        // a finding within 0.1 %, it may: see Window_Finding).
        lowest.cycle = 0;
        lowest.chi2 = No_Chi2;
        if (check == Window_Finding::Check::Far) step_start.Windows_Found_Again();
        before_rise.Forget();
      }
    }
    if (converged && !take_back && n < ncy && Bound_Untried()) {
      converged = false;
      probe_next = true;
    }
    if (!converged && !take_back && Refinement_Controls.Convergence_Test == 0 && n < ncy &&
        Reliability_Factors::Matching_Cycle_Fall <= Matching_Bound_Try_Fall && Bound_Untried())
      probe_next = true;
    if (converged && Gaussian_Width_Repaired && npar > 0) {
      converged = false;
      Write_Screen_Line(Repaired_Variance_Line);
      platform::Write(Out_Unit, "(A,A)", " => ", Repaired_Variance_Line);
    }
    if (!converged) {
      limit_reached = n == ncy;
      if (limit_reached) Last_Cycles_End = Cycles_End::Cycle_Limit;
      continue;
    }

    if (steps_back && tried_from && Back_To_Tried_From(Cycle_Chi2_Over_Bragg_Points(tried_from->bragg_points, npar))) continue;
    // Converged: the closing listing with zero shifts.
    Last_Cycles_End = Cycles_End::Converged;
    status = 123;
    for (int i = 1; i <= npar; ++i) VX(i) = 0.0f;
    Job.Current_Cycle = Job.NCY;
    Cycle_Chi2(Job.Current_Cycle, npar, true);
    cycle = n;
    Apply_Shifts();
    Write_Cycle_Results(cycle, status);
    break;
  }
  if (limit_reached) Report_Cycle_Limit(ncy);
  if (Run_IO::Sequential_Run == 1 && Last_Cycles_End != Cycles_End::Calculation_Only) {
    if (const auto lines = ranges.Out_Of_Range(); !lines.empty()) {
      Report_Out_Of_Range(lines);
      Last_Cycles_End = Cycles_End::Out_Of_Range;
      abnormal_end = 1;
      return;
    }
  }
  End_Of_Cycles();
}

}  // namespace Least_Squares
