// The widths that must stay at or above their floor, the preferred-orientation fraction that
// must stay within 0..1 and the scales that must stay above 0, kept there by the shifts of a
// cycle; and the parameters that lose their derivative at such a bound (those of a phase whose
// scale sits at its floor, the Pref1 of a fraction at 1), held while it sits there.
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/least_squares/Normal_Equations.h"
#include "engine/parameters/Slot_Walk.h"
#include "engine/services/Engine_Units.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Phase_Kinds.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace Least_Squares {

using namespace Engine_State;

bool Hold_Falling_Scales = false;
bool Bound_Mixing_Eta = false;
float Marquardt_Damping = 0.0f;

namespace {

// The widths Keep_Widths_In_Range stopped at 0 in this cycle: pattern, phase, slot.
std::vector<std::array<int, 3>> Widths_Stopped_At_Zero;
// Keep_Gaussian_Variances stopped the widths of some phase in this cycle.
bool Gaussian_Variance_Kept = false;
// Keep_Widths_In_Range held the step of an axial-divergence width to its size in this cycle.
bool Axial_Step_Limited = false;
// Keep_Mixing_Over_Pattern stopped the mixing of some phase in this cycle; and it keeps no
// mixing any more in this run (Release_Mixing_Bound).
bool Mixing_Kept_Over_Pattern = false;
bool Mixing_Bound_Released = false;

using Pair = std::array<int, 2>;  // pattern, phase
bool Has(const std::vector<Pair>& pairs, const Pair& p) { return std::find(pairs.begin(), pairs.end(), p) != pairs.end(); }

// A bound at which some parameters lose their derivative: a scale at its floor takes every
// other parameter of its phase in its pattern with it, a preferred-orientation fraction at 1 the
// Pref1 it weighs.  The pairs at the bound when this cycle's matrix was built, those that reached
// it in this cycle, and those held in the cycle before (for the line that says they are released).
struct Bound_Hold {
  std::vector<Pair> at, reaching, before;
  void Start_Cycle() {
    before = at;
    for (const Pair& p : reaching)
      if (!Has(before, p)) before.push_back(p);
    at.clear();
    reaching.clear();
  }
  std::vector<Pair> All() const {
    std::vector<Pair> all = at;
    all.insert(all.end(), reaching.begin(), reaching.end());
    return all;
  }
};
Bound_Hold Scales, Fractions;
// The phases whose scale has been at its floor in this run: refined again off it, the scale of a
// phase the data do not hold stays next to 0, and those of its parameters that only its intensity
// carries may have no derivative there; they are held rather than stopping the run on a singular
// matrix (those with a derivative are refined).  They are held while the scale stays below
// `Scale_Back_Fraction` of the last value it had above the floor: every derivative they have is
// that scale times their own.  A phase the data do hold, whose scale one step from narrow starting
// widths took to the floor, comes back from it to a fifth of its start in a cycle; held on there,
// its widths never moved, and the run called a point converged (NaCl from W 0.0005 at chi2 70
// against 1.07) that only the scale and the background had been refined at.
struct Floored_Scale {
  Pair at;
  float before;  // the last value above the floor
};
std::vector<Floored_Scale> Floored_Scales;
constexpr float Scale_Back_Fraction = 1.0e-2f;
// The last value above the floor of each scale seen in this run.
std::vector<Floored_Scale> Scales_Above_Floor;
Floored_Scale* Find(std::vector<Floored_Scale>& scales, const Pair& p) {
  const auto at = std::find_if(scales.begin(), scales.end(), [&](const Floored_Scale& f) { return f.at == p; });
  return at == scales.end() ? nullptr : &*at;
}

// Per parameter: held in this cycle; the variance it had when it was last refined, and the one
// with the others known (1 over its diagonal) for one held from the first cycle.
std::vector<char> Held;
std::vector<float> Last_Variance, Held_Variance;

constexpr int Out = Engine_Units::Out_Unit;

void Say(const std::string& line) {
  if (platform::Unit_Connected(Out)) platform::Write(Out, "(A)", line);
  Run_IO::Write_Screen_Line(line);
}

void Say_Held(const Pair& p, int count, bool scale) {
  if (scale)
    Say(platform::Format("(A,I0,A,I0,A,I0,A)", " WARNING, Scale factor of phase ", p[1], " in pattern ", p[0],
                         " at 1.E-10: its other parameters (", count, ") held at their values while it stays there"));
  else
    Say(platform::Format("(A,I0,A,I0,A)", " WARNING, Pref. Or. fraction of phase ", p[1], " in pattern ", p[0],
                         " at 1: Pref1 held at its value while it stays there"));
}

void Say_Released(const Bound_Hold& hold, bool scale) {
  for (const Pair& p : hold.before)
    if (!Has(hold.at, p))
      Say(scale ? platform::Format("(A,I0,A,I0,A)", " Scale factor of phase ", p[1], " in pattern ", p[0],
                                   " above 1.E-10 again: its other parameters refined again")
                : platform::Format("(A,I0,A,I0,A)", " Pref. Or. fraction of phase ", p[1], " in pattern ", p[0],
                                   " below 1 again: Pref1 refined again"));
}

// A phase in a pattern that the least squares see: a refined pattern it contributes to.
bool Phase_In_Refined_Pattern(int pattern, int phase) {
  return Pattern(pattern).Pattern_Flag != 0 && !Phase(phase).Phase_Excluded &&
         Phase_Pattern(phase, pattern).Phase_Contrib != 0;
}

// One with its peaks from a profile (the scales of integrated intensities are many).
bool Profile_Phase_In_Pattern(int pattern, int phase) {
  return Phase_In_Refined_Pattern(pattern, phase) && std::abs(Phase_Pattern(phase, pattern).Irf) != 4;
}

// The refined fraction of a texture model whose Pref1 it weighs (the model of one axis).
bool Fraction_Weighs_Pref1(int pattern, int phase, int n) {
  const int j = Phase_Pattern(phase, pattern).Slots.Lcode[12];
  return (Pattern(pattern).Nor == 0 || Pattern(pattern).Nor == 1) && j > 0 && j <= n &&
         Fraction_In_Unit_Range(pattern, phase, 13);
}

// The refined parameters (1..n) that drive nothing but the slots that the bounds of `scales` and
// `fractions` take the derivative of: for a scale at its floor, the slots of that phase in that
// pattern other than the scale, and the atoms, propagation vectors and domains of a phase every
// pattern of which is among them; for a fraction at 1, the Pref1 of that phase in that pattern.
// A parameter that also drives anything else is not one of them.
std::vector<char> Parameters_Without_Derivative(const std::vector<Pair>& scales, const std::vector<Pair>& fractions,
                                                int n) {
  std::vector<char> state(std::size_t(n) + 1, 0);  // 0 unused, 1 such slots only, 2 elsewhere
  if (scales.empty() && fractions.empty()) return state;
  auto dead_everywhere = [&](int phase) {
    bool any = false;
    for (int k = 1; k <= Run_Dimensions::NPATT; ++k) {
      if (Pattern(k).Pattern_Flag == 0 || Phase_Pattern(phase, k).Phase_Contrib == 0) continue;
      if (!Has(scales, {k, phase})) return false;
      any = true;
    }
    return any;
  };
  Refinement_Codes::Walk_All_Owned_Slots([&](Refinement_Codes::Slot_Ref slot, Refinement_Codes::Slot_Owner o) {
    const int j = slot.Number();
    if (j <= 0 || j > n || *slot.mult == 0.0f) return;
    bool dead_slot = false;
    if (o.phase != 0 && o.pattern == 0) dead_slot = dead_everywhere(o.phase);
    else if (o.phase != 0)
      dead_slot = (o.slot != 0 && Has(scales, {o.pattern, o.phase})) || (o.slot == 11 && Has(fractions, {o.pattern, o.phase}));
    char& s = state[std::size_t(j)];
    s = dead_slot ? std::max<char>(s, 1) : 2;
  });
  for (char& s : state) s = s == 1;
  return state;
}

int Count(const std::vector<char>& held) { return int(std::count(held.begin(), held.end(), 1)); }

// The range Keep_Widths_In_Range keeps slot m of a phase in a pattern in.
float Range_Low(int pattern, int phase, int m) {
  return Fraction_In_Unit_Range(pattern, phase, m) ? 0.0f : Width_Floor(pattern, m);
}
float Range_High(int pattern, int phase, int m) { return Fraction_In_Unit_Range(pattern, phase, m) ? 1.0f : 1.0e30f; }

// Parameter j has box limits of its own (Nre) that keep it within low..high: the box then
// stops it, and nothing here does.  A box that reaches beyond the range (or none, in a job
// with limits on other parameters) leaves the range to be kept here: repaired after the shift,
// fixed at its floor with its multiplier halved at every cycle, the time-of-flight extinction
// in a box of -100..100 froze there until the run stopped on a singular matrix.
bool Kept_In_Range_By_Box(int j, float low, float high) {
  using namespace Run_Dimensions;
  if (Job.Nre == 0 || !NUMPAR.allocated() || j < NUMPAR.lbound() || j > NUMPAR.ubound() || NUMPAR(j) == 0) return false;
  return VLIM1(j) >= low && VLIM2(j) <= high;
}

// The slots of the scale factors of a phase of integrated intensities: 1-5, 12, 20-34, 36-38.
bool Integrated_Scale_Slot(int m) { return (m >= 1 && m <= 5) || m == 12 || (m >= 20 && m <= 34) || (m >= 36 && m <= 38); }

// A value kept in its range by Keep_Widths_In_Range that sits at its bound (a width at or below
// its floor, a fraction at 0 or 1), in a phase and pattern the least squares see.
bool Ranged_Value_At_Bound(int pattern, int phase, int m) {
  if (!Phase_In_Refined_Pattern(pattern, phase)) return false;
  const float v = Phase_Pattern(phase, pattern).Slots.Value[std::size_t(m - 1)];
  if (Fraction_In_Unit_Range(pattern, phase, m)) return v <= 0.0f || v >= 1.0f;
  return Width_At_Or_Above_Zero(pattern, phase, m) && v <= Width_Floor(pattern, m);
}

// How far into its range a value at its bound without derivative is tried (Bound_Probes): a
// small value of its kind, where the model has a derivative again.
float Probe_Distance(int pattern, int phase, int m) {
  if (Fraction_In_Unit_Range(pattern, phase, m)) return 0.01f;
  if (Pattern(pattern).Uni == 0 && (m == 41 || m == 42)) return 0.002f;  // S_L, D_L
  return 10.0f * std::max(Width_Floor(pattern, m), 0.001f);
}

// S_L or D_L of an angle-dispersive pattern, whose axial-divergence shape is even in each.
bool Axial_Divergence_Width(int pattern, int phase, int m) {
  return Pattern(pattern).Uni == 0 && (m == 41 || m == 42) && Width_At_Or_Above_Zero(pattern, phase, m);
}

// The probes of the parameters held this cycle at a bound where they have no derivative.
std::vector<Bound_Probe> Probes;

// The refined parameters (1..n) without derivative that drive nothing but ranged values at their
// bound: there the model gives them none (the time-of-flight extinction at 0, D_L at 0, which
// turns the axial divergence into that of S_L alone), and they cannot be refined from there.
// The shift of each that would take its first slot a little into the range is noted in Probes.
std::vector<char> Parameters_Without_Derivative_At_Bound(int n) {
  using Run_Dimensions::RJAC;
  std::vector<char> state(std::size_t(n) + 1, 0);  // 0 unused, 1 ranged at bound only, 2 elsewhere
  std::vector<float> probe(std::size_t(n) + 1, 0.0f);
  const float relax = Refinement_Controls.R_pr > 0.0f ? Refinement_Controls.R_pr : 1.0f;
  Refinement_Codes::Walk_All_Owned_Slots([&](Refinement_Codes::Slot_Ref slot, Refinement_Codes::Slot_Owner o) {
    const int j = slot.Number();
    if (j <= 0 || j > n || *slot.mult == 0.0f) return;
    const int m = o.slot + 1;
    const bool at_bound = o.phase != 0 && o.pattern != 0 && Ranged_Value_At_Bound(o.pattern, o.phase, m) &&
                          !Kept_In_Range_By_Box(j, Range_Low(o.pattern, o.phase, m), Range_High(o.pattern, o.phase, m));
    char& s = state[std::size_t(j)];
    s = at_bound ? std::max<char>(s, 1) : 2;
    if (at_bound && probe[std::size_t(j)] == 0.0f) {
      const float v = Phase_Pattern(o.phase, o.pattern).Slots.Value[std::size_t(m - 1)];
      const float d = Probe_Distance(o.pattern, o.phase, m);
      const float target = Fraction_In_Unit_Range(o.pattern, o.phase, m) && v >= 1.0f ? 1.0f - d : Range_Low(o.pattern, o.phase, m) + d;
      probe[std::size_t(j)] = (target - v) / (relax * *slot.mult);
    }
  });
  Probes.clear();
  for (int j = 1; j <= n; ++j)
    if (state[std::size_t(j)] == 1 && !(RJAC(j, j) >= 1.0e-30f) && !Parameter_Held(j) && probe[std::size_t(j)] != 0.0f)
      Probes.push_back({j, probe[std::size_t(j)]});
  for (int j = 1; j <= n; ++j) {
    char& s = state[std::size_t(j)];
    s = s == 1 && !(RJAC(j, j) >= 1.0e-30f) && !Parameter_Held(j);
  }
  return state;
}

}  // namespace

void Forget_Held_Parameters() {
  Probes.clear();
  Scales = {};
  Fractions = {};
  Floored_Scales.clear();
  Scales_Above_Floor.clear();
  Hold_Falling_Scales = false;
  Bound_Mixing_Eta = false;
  Mixing_Bound_Released = false;
  Marquardt_Damping = 0.0f;
  Restore_Axial_Width_Damping();
  Held.clear();
  Last_Variance.clear();
  Held_Variance.clear();
}

void Hold_Parameters_Without_Intensity(int n) {
  using namespace Run_Dimensions;
  Scales.Start_Cycle();
  Fractions.Start_Cycle();
  Held.assign(std::size_t(std::max(n, 0)) + 1, 0);
  Held_Variance.assign(Held.size(), 0.0f);
  if (Last_Variance.size() != Held.size()) Last_Variance.assign(Held.size(), 0.0f);
  if (n <= 0 || !RJAC.allocated() || !VX.allocated()) return;
  for (int pattern = 1; pattern <= NPATT; ++pattern)
    for (int phase = 1; phase <= Job.Nph; ++phase) {
      if (!Profile_Phase_In_Pattern(pattern, phase)) continue;
      const auto& g = Phase_Pattern(phase, pattern).Slots;
      const int j = g.Lcode[0];
      if (j > 0 && j <= n && g.Mult[0] > 0.0f && g.Value[0] <= Scale_Floor) Scales.at.push_back({pattern, phase});
      if (j > 0 && j <= n && g.Value[0] > Scale_Floor) {
        Floored_Scale* seen = Find(Scales_Above_Floor, {pattern, phase});
        if (seen == nullptr) Scales_Above_Floor.push_back({{pattern, phase}, g.Value[0]});
        else if (Find(Floored_Scales, {pattern, phase}) == nullptr) seen->before = g.Value[0];
      }
      if (Fraction_Weighs_Pref1(pattern, phase, n) && g.Value[12] >= 1.0f) Fractions.at.push_back({pattern, phase});
    }
  auto hold = [&](int j) {
    Held[std::size_t(j)] = 1;
    if (RJAC(j, j) > 0.0f) Held_Variance[std::size_t(j)] = 1.0f / RJAC(j, j);
    for (int a = 1; a <= n; ++a) RJAC(a, j) = RJAC(j, a) = 0.0f;
    RJAC(j, j) = 1.0f;
    VX(j) = 0.0f;
  };
  for (const Pair& p : Scales.at)
    if (Find(Floored_Scales, p) == nullptr) {
      const Floored_Scale* seen = Find(Scales_Above_Floor, p);
      Floored_Scales.push_back({p, seen == nullptr ? 0.0f : seen->before});
    }
  std::vector<Pair> next_to_zero;
  for (const Floored_Scale& f : Floored_Scales)
    if (Phase_Pattern(f.at[1], f.at[0]).Slots.Value[0] <= std::max(Scale_Floor, Scale_Back_Fraction * f.before))
      next_to_zero.push_back(f.at);
  const std::vector<char> held = Parameters_Without_Derivative(next_to_zero, Fractions.at, n);
  const std::vector<char> at_floor = Parameters_Without_Derivative(Scales.at, {}, n);
  for (int j = 1; j <= n; ++j) {
    if (!held[std::size_t(j)]) continue;
    const bool said = at_floor[std::size_t(j)] != 0;  // named by the scale's line below
    hold(j);
    if (!said)
      Say(" WARNING, " + std::string(QZTV_Strings::Trim(NAMPAR(j))) +
          " has no derivative while the scale of its phase is next to 0: held");
  }
  const std::vector<char> at_bound = Parameters_Without_Derivative_At_Bound(n);
  for (int j = 1; j <= n; ++j) {
    if (!at_bound[std::size_t(j)]) continue;
    hold(j);
    Say(" WARNING, " + std::string(QZTV_Strings::Trim(NAMPAR(j))) +
        " has no derivative at the bound of its range, where it sits: held there");
  }
  const int count = int(Scales.at.empty() ? 0 : Count(Parameters_Without_Derivative(Scales.at, {}, n)));
  for (const Pair& p : Scales.at) Say_Held(p, count, true);
  for (const Pair& p : Fractions.at)
    if (Count(Parameters_Without_Derivative({}, {p}, n)) > 0) Say_Held(p, 0, false);
  Say_Released(Scales, true);
  Say_Released(Fractions, false);
}

void Keep_Deviations_Of_Held(int n, float factor) {
  using namespace Run_Dimensions;
  if (n <= 0 || Held.size() != std::size_t(n) + 1) return;
  for (int j = 1; j <= n; ++j) {
    float& last = Last_Variance[std::size_t(j)];
    if (!Held[std::size_t(j)])
      last = RJAC(j, j);
    else
      RJAC(j, j) = last > 0.0f ? last : factor * Held_Variance[std::size_t(j)];
  }
}

const std::vector<Bound_Probe>& Bound_Probes() { return Probes; }

std::vector<Axial_Width_Pair> Axial_Width_Pair_Values(int n) {
  const double relax = Refinement_Controls.R_pr > 0.0f ? double(Refinement_Controls.R_pr) : 1.0;
  std::vector<Axial_Width_Pair> pairs;
  for (int pattern = 1; pattern <= Run_Dimensions::NPATT; ++pattern)
    for (int phase = 1; phase <= Job.Nph; ++phase) {
      if (!Profile_Phase_In_Pattern(pattern, phase) || !Axial_Divergence_Width(pattern, phase, 41)) continue;
      const auto& g = Phase_Pattern(phase, pattern).Slots;
      const std::array<int, 2> pair{g.Lcode[40], g.Lcode[41]};
      if (pair[0] <= 0 || pair[1] <= 0 || pair[0] > n || pair[1] > n || pair[0] == pair[1] || g.Mult[40] == 0.0f ||
          g.Mult[41] == 0.0f ||
          std::any_of(pairs.begin(), pairs.end(), [&](const Axial_Width_Pair& p) { return p.rows == pair; }))
        continue;
      pairs.push_back({pair, g.Value[40], g.Value[41], relax * double(g.Mult[40]), relax * double(g.Mult[41])});
    }
  return pairs;
}

std::vector<std::array<int, 2>> Axial_Width_Pairs(int n) {
  std::vector<std::array<int, 2>> pairs;
  for (const Axial_Width_Pair& p : Axial_Width_Pair_Values(n)) pairs.push_back(p.rows);
  return pairs;
}

// How far equal axial widths are turned off their line (degrees of the angle whose tangent is
// D_L / S_L): near it, where chi2 is even in S_L - D_L, and not so far that a point on the floor of
// the valley beside the line is stepped over.
constexpr double Equal_Widths_Turn = 5.0;

std::vector<Bound_Probe> Equal_Axial_Width_Probes(int n) {
  std::vector<Bound_Probe> probes;
  const float relax = Refinement_Controls.R_pr > 0.0f ? Refinement_Controls.R_pr : 1.0f;
  for (int pattern = 1; pattern <= Run_Dimensions::NPATT; ++pattern)
    for (int phase = 1; phase <= Job.Nph; ++phase) {
      if (!Profile_Phase_In_Pattern(pattern, phase) || !Axial_Divergence_Width(pattern, phase, 41)) continue;
      const auto& g = Phase_Pattern(phase, pattern).Slots;
      const int j = g.Lcode[40], k = g.Lcode[41];
      if (j <= 0 || k <= 0 || j > n || k > n || j == k || g.Mult[40] == 0.0f || g.Mult[41] == 0.0f) continue;
      if (Parameter_Held(j) || Parameter_Held(k)) continue;
      const float s = g.Value[40], d = g.Value[41];
      // Equal to the rounding of the values a step leaves them at: off that, the step itself
      // tells them apart.
      if (!(s > 0.0f && d > 0.0f) || std::fabs(s - d) > 1.0e-4f * std::max(s, d)) continue;
      // Along the circle of their root sum of squares, which the shape sees first: turned by a
      // few degrees, S_L up and D_L down, so that the peaks' width stays what the solution made it.
      const double r = std::hypot(double(s), double(d)), turn = Equal_Widths_Turn * std::acos(-1.0) / 180.0;
      const double angle = std::acos(-1.0) / 4.0 - turn;
      const double to_s = r * std::cos(angle) - double(s), to_d = r * std::sin(angle) - double(d);
      if (std::none_of(probes.begin(), probes.end(), [&](const Bound_Probe& p) { return p.parameter == j || p.parameter == k; })) {
        probes.push_back({j, float(to_s / (double(relax) * double(g.Mult[40])))});
        probes.push_back({k, float(to_d / (double(relax) * double(g.Mult[41])))});
      }
    }
  return probes;
}

bool Parameter_Held(int j) { return j > 0 && std::size_t(j) < Held.size() && Held[std::size_t(j)]; }

void Bend_Axial_Width_Steps(const std::vector<std::array<int, 2>>& alike) {
  using Run_Dimensions::VX;
  const double relax = Refinement_Controls.R_pr > 0.0f ? double(Refinement_Controls.R_pr) : 1.0;
  const double quarter_turn = std::acos(0.0);
  // A pair of codes that several phases or patterns share is one pair of shifts, bent once (at
  // the first place it drives with a circle): bent again at the next, its arc was taken twice, and from
  // (0.001, 0.002) Na2Ca3Al2F14 and CaF2 on one pair "converged" at chi2 1.040 beside 1.029.
  std::vector<std::array<int, 2>> bent;
  for (int pattern = 1; pattern <= Run_Dimensions::NPATT; ++pattern)
    for (int phase = 1; phase <= Job.Nph; ++phase) {
      if (!Profile_Phase_In_Pattern(pattern, phase) || !Axial_Divergence_Width(pattern, phase, 41)) continue;
      const auto& g = Phase_Pattern(phase, pattern).Slots;
      const std::array<int, 2> pair{g.Lcode[40], g.Lcode[41]};
      if (std::find(alike.begin(), alike.end(), pair) == alike.end()) continue;
      if (std::find(bent.begin(), bent.end(), pair) != bent.end()) continue;
      const double ms = relax * double(g.Mult[40]), md = relax * double(g.Mult[41]);
      const double s = g.Value[40], d = g.Value[41], r = std::hypot(s, d);
      if (ms == 0.0 || md == 0.0 || !(s >= 0.0 && d >= 0.0 && r > 0.0)) continue;
      bent.push_back(pair);
      const double ds = ms * double(VX(pair[0])), dd = md * double(VX(pair[1]));
      // The step across the circle and along it, the latter as an arc.
      const double across = (s * ds + d * dd) / r, along = (s * dd - d * ds) / r;
      const double radius = r + across;
      if (!(radius > 0.0) || !std::isfinite(along)) continue;
      const double angle = std::clamp(std::atan2(d, s) + along / r, 0.0, quarter_turn);
      VX(pair[0]) = float((radius * std::cos(angle) - s) / ms);
      VX(pair[1]) = float((radius * std::sin(angle) - d) / md);
    }
}

bool Width_At_Or_Above_Zero(int pattern, int phase, int m) {
  const auto& pt = Pattern(pattern);
  const int npr = Phase_Pattern(phase, pattern).Npr;
  if ((npr == 4 || npr == 7) && (m == 15 || m == 16 || m == 33)) return true;
  if (pt.Uni == 1 && m == 41) return pt.Iabscor == 4;
  if (pt.Uni == 1 && m == 17) return std::abs(Phase_Pattern(phase, pattern).Irf) != 4;
  // Sig-1 may be below 0: the bound is on the Gaussian variance it is a term of.
  if (pt.Uni == 1) return pt.Res == 0 && m == 47;
  return pt.Uni == 0 && (npr == 7 || npr == 12) && (m == 41 || m == 42);
}

float Width_Floor(int pattern, int m) {
  if (m == 15 || m == 16 || (Pattern(pattern).Uni == 1 && (m == 17 || m == 41))) return 0.0001f;
  return m == 33 ? 0.00001f : 0.0f;
}

bool Fraction_In_Unit_Range(int pattern, int phase, int m) {
  const auto& pp = Phase_Pattern(phase, pattern);
  if (m == 17)
    return Bound_Mixing_Eta && Pattern(pattern).Uni == 0 && std::abs(pp.Irf) != 4 && (pp.Npr == 5 || pp.Npr == 11 || pp.Npr == 12);
  return m == 13 && std::abs(pp.Irf) != 4;
}

bool Width_Stopped_At_Zero(int pattern, int phase, int m) {
  const std::array<int, 3> key{pattern, phase, m};
  return std::find(Widths_Stopped_At_Zero.begin(), Widths_Stopped_At_Zero.end(), key) != Widths_Stopped_At_Zero.end();
}

namespace {

// The inverse matrix of this cycle's shifts, conditioned on each shift imposed so far (empty
// until the first), for npar = Conditioned_Size.
std::vector<double> Conditioned_Inverse;
int Conditioned_Size = 0;

// The shifts take sum a_j x_j = `to` over the terms (j, a_j) of `a`, every other combination
// the shift of the least-squares minimum with it imposed (and with those imposed before it,
// which the conditioned inverse keeps).  False when the combination cannot move: every
// parameter of it fixed by what was imposed before.
using Combination = std::vector<std::pair<int, double>>;
// The parameter (1..n, not held) that slot index i of the slots g refines, or 0.
template <typename Slots>
int Refined_Slot(const Slots& g, std::size_t i, int n) {
  const int j = g.Lcode[i];
  return j <= 0 || j > n || g.Mult[i] == 0.0f || Parameter_Held(j) ? 0 : j;
}
// a_j added to the term of parameter j of the combination (a parameter that several terms
// share once, with their factors added).
void Add_Term(Combination& a, int j, double aj) {
  const auto same = std::find_if(a.begin(), a.end(), [j](const auto& e) { return e.first == j; });
  if (same != a.end()) same->second += aj;
  else a.push_back({j, aj});
}
// With `others` false only the parameters of the combination move: a variance already below 0
// is brought up by its widths alone, the linear model of the other shifts saying nothing of
// a change that large (from a Sig-2 of -1e30 it took the zero to -2e33).
bool Impose_Combination(const Combination& a, double to, bool others = true) {
  using Run_Dimensions::RJAC;
  using Run_Dimensions::VX;
  const int n = Conditioned_Size;
  std::vector<double>& C = Conditioned_Inverse;
  auto c = [&](int i, int j) -> double& { return C[std::size_t(i - 1) * std::size_t(n) + std::size_t(j - 1)]; };
  if (C.empty()) {
    C.resize(std::size_t(n) * std::size_t(n));
    for (int i = 1; i <= n; ++i)
      for (int b = 1; b <= n; ++b) c(i, b) = RJAC(i, b);
  }
  std::vector<double> column(static_cast<std::size_t>(n), 0.0);  // C a
  double now = 0.0;
  for (const auto& [j, aj] : a) {
    now += aj * double(VX(j));
    for (int i = 1; i <= n; ++i) column[std::size_t(i - 1)] += c(i, j) * aj;
  }
  double aca = 0.0, scale = 0.0;
  for (const auto& [j, aj] : a) {
    aca += aj * column[std::size_t(j - 1)];
    scale += std::abs(aj) * std::sqrt(std::abs(double(RJAC(j, j))));
  }
  // A combination that those imposed before fix leaves only rounding here: no move.
  if (!(aca > 1.0e-10 * scale * scale)) return false;
  const double change = to - now;
  for (int i = 1; i <= n; ++i)
    if (others || std::any_of(a.begin(), a.end(), [i](const auto& e) { return e.first == i; }))
      VX(i) = float(double(VX(i)) + column[std::size_t(i - 1)] / aca * change);
  for (int i = 1; i <= n; ++i)
    for (int b = 1; b <= n; ++b) c(i, b) -= column[std::size_t(i - 1)] * column[std::size_t(b - 1)] / aca;
  return true;
}

// The shape is symmetric in S_L and D_L: with everything else as it stands, chi2 is even in their
// difference about the line where they are equal, and a point across it is its mirror twin.  The
// normal matrix leaves out the curvature of the calculated values themselves, which along that
// difference is most of it where the data hardly tell the two apart, so near the line its step
// of the difference goes as one over the distance: it crossed to a mirror point farther out than
// it came from (PbSO4 X-ray, its minimum on the line, wandered 60 cycles either side of it between
// chi2 3.11 and 3.14, every shortened step of a crossing climbing).  A step that would cross to a
// point farther from the line than it started is brought to a tenth of the distance on its own
// side, the other shifts the least-squares minimum with it: where the minimum is on the line the
// pair closes on it tenfold a cycle (landed on it, every solved step would keep the two equal,
// whatever lies beside it).  Farther or nearer is by the angle from the line, which the mirror
// keeps whatever the step does to their size: from S_L 0.0003 beside D_L 0.02, on data without asymmetry, the solved step took S_L to
// 0.057, nearer by the angle, and the limit of each width's step below brings both down together
// (stopped at a tenth of their difference instead, the run stayed at chi2 42 against 4.67).  This
// is done before that limit, on the step as solved.  Equal to the rounding, the pair has no side.
constexpr double Equal_Line_Approach = 0.1;
constexpr double Alike_Part = 0.1;

bool Keep_Axial_Widths_On_Their_Side(int n) {
  using Run_Dimensions::VX;
  bool kept = false;
  for (const Axial_Width_Pair& p : Axial_Width_Pair_Values(n)) {
    const int i = p.rows[0], j = p.rows[1];
    if (Parameter_Held(i) || Parameter_Held(j) || !(p.S_L > 0.0 && p.D_L > 0.0)) continue;
    const double difference = p.S_L - p.D_L;
    if (std::fabs(difference) <= 1.0e-4 * std::max(p.S_L, p.D_L)) continue;
    // Not where one is a small part of the other: its derivative is then of the order of its
    // value, and the step the equations give for it holds only for a move of about that size,
    // which the limit of each width's step below sees to (from S_L 0.0003 beside D_L 0.02 on CuO
    // of (0.02, 0.03), stopped short of the line, the run ended beside it at chi2 1.342 against
    // 1.338).
    if (std::min(p.S_L, p.D_L) < Alike_Part * std::max(p.S_L, p.D_L)) continue;
    const double s = p.S_L + p.per_shift_S * double(VX(i)), d = p.D_L + p.per_shift_D * double(VX(j));
    const double eighth = std::atan(1.0), from = std::atan2(p.D_L, p.S_L) - eighth, to = std::atan2(d, s) - eighth;
    if (!(from * to < 0.0 && std::fabs(to) > std::fabs(from))) continue;
    if (!Impose_Combination({{i, p.per_shift_S}, {j, -p.per_shift_D}}, -(1.0 - Equal_Line_Approach) * difference)) continue;
    kept = true;
    Say(" WARNING, " + std::string(QZTV_Strings::Trim(Run_Dimensions::NAMPAR(i))) + " and " +
        std::string(QZTV_Strings::Trim(Run_Dimensions::NAMPAR(j))) +
        " would cross the line where they are equal to farther beyond it: their difference stepped short of it,"
        " the other shifts matched to it");
  }
  return kept;
}

// A Gaussian variance is a sum of terms (U tan^2 + V tan + W + the size term over cos^2 in
// 2theta, Sig-2 d^4 + Sig-1 d^2 + Sig-0 + GSize d^4 in time of flight, with what the
// instrument and the strains add) each of which may be below 0 as long as the sum is not: a
// term held at 0 on its own (Sig-1 once was) keeps a valid negative value from being refined.
// So the bound is on the sum at every reflection of the last pass whose peak reaches the points
// (Peak_Profiles::Peak_Reaches_Points: at its widths, or at the one-step width a variance below
// 0 is repaired to; beyond the last point too, where a reflection repaired to no width took its
// tails from the points it reaches, a step on which the cycles went back and forth).  One whose
// peak reaches none adds nothing to the fit, whatever its variance, but its bound stopped the
// widths all the same, beyond either end of the pattern.  Where this cycle's shifts of
// the refined widths (with their multipliers; a parameter shared by several phases or patterns
// by each) would take it below 0, the combination of shifts at the reflection where it would
// go lowest is imposed to end just above 0, the other shifts going to the least-squares minimum
// with it, and again at the next lowest reflection until none goes below (each imposed
// combination kept by the later ones); a variance below 0 at the start is brought up the same
// way, by its widths alone.  A phase whose widths were stopped so says it once a cycle.
constexpr int Variance_Sweeps = 16;
// Where a shift is stopped the sum ends at a floor (for the peaks other than time-of-flight and
// Thompson-Cox-Hastings ones no lower than the resolved variance below): at least the square of
// this fraction of the lowest abscissa of the reflections of the phase (0.001 deg^2 at 10 deg
// 2theta, 1 microsecond^2 at 10,000), a width far below anything a pattern resolves and far
// above the rounding of the shifts and the new values, which at 0 itself took hundreds of
// reflections back below it.  With U, V, W refined, three stopped reflections give the
// quadratic its floors at three values of tan(theta): the sweeps end with every reflection at
// or above 0.
constexpr double Variance_Floor = 1.0e-4;

// In a 2theta or energy pattern a stopped variance ends no lower than where the points
// resolve its peak, its width the resolved width (Peak_Profiles::Resolved_Width): stopped at
// 0.001 deg at 157.7 deg on a step of 0.025 deg, a pseudo-Voigt peak there was a spike whose
// derivatives swamped the normal matrix (U V W correlated at 1.00000), and a narrow start ended
// at a chi2 of 7.2 above a minimum of 4.25.  Only where a shift would take the variance below 0
// is it stopped: above 0 the data may take a peak as narrow as they hold it (held up to the
// resolved width instead, or kept from going lower once below it, the narrow starts stalled at
// chi2 130).  A Thompson-Cox-Hastings peak is widened by its Lorentzian part, refined in the same
// step (X, Y): its variance, like that of a time-of-flight peak (widened by its rise and decay),
// stops at the small floor above (a Thompson-Cox-Hastings one over a few steps, as
// Keep_Gaussian_Variances says).  Given the floor of its whole width from the Lorentzian width
// before the step, a narrow start went another way and stopped 0.0008 above its minimum.
double Resolved_Variance(int pattern, int phase, float x) {
  if (Pattern(pattern).Uni == 1 || Phase_Pattern(phase, pattern).Npr == 7) return 0.0;
  const double width = Peak_Profiles::Resolved_Width(pattern, x);
  return width * width;
}

// The moves of the active-set solution of a bounded step at most.  Reflections a step apart
// on a quadratic at its floor are nearly one constraint, and the moves between them are short:
// a few hundred of them where the PbSO4 X-ray pattern holds the variance at its floor from 140
// to 160 deg.  Each move lowers the sum and keeps every bound, so one cut short ends sound.
constexpr int Active_Set_Moves = 2000;

// A combination imposed by Keep_Gaussian_Variances: sum a_j x_j = `to`, with the other shifts
// following it (`others`) or not.
struct Imposed_Variance {
  Combination a;
  double to;
  bool others;
  int pattern;
  std::size_t reflection;
};

// The Lagrange multipliers of the combinations `kept`, held together on the step from the
// shifts x0 with the inverse C0 (empty: that of the normal matrix itself): with M = A' C0 A,
// M lambda = b - A' x0, and the step is x0 + C0 A lambda.  A multiplier below 0 says that the
// least-squares sum falls where its variance leaves the floor upwards.  Empty when two of the
// combinations are alike to the rounding.
std::vector<double> Variance_Multipliers(const std::vector<Imposed_Variance>& kept, const std::vector<double>& x0,
                                         const std::vector<double>& C0, int n) {
  using Run_Dimensions::RJAC;
  const std::size_t k = kept.size();
  auto c0 = [&](int i, int j) {
    return C0.empty() ? double(RJAC(i, j)) : C0[std::size_t(i - 1) * std::size_t(n) + std::size_t(j - 1)];
  };
  std::vector<std::vector<double>> m(k, std::vector<double>(k + 1, 0.0));
  for (std::size_t p = 0; p < k; ++p) {
    for (std::size_t q = 0; q < k; ++q)
      for (const auto& [i, ai] : kept[p].a)
        for (const auto& [j, aj] : kept[q].a) m[p][q] += ai * aj * c0(i, j);
    double now = 0.0;
    for (const auto& [i, ai] : kept[p].a) now += ai * x0[std::size_t(i)];
    m[p][k] = kept[p].to - now;
  }
  double scale = 0.0;
  for (std::size_t p = 0; p < k; ++p) scale = std::max(scale, std::abs(m[p][p]));
  for (std::size_t c = 0; c < k; ++c) {
    std::size_t pivot = c;
    for (std::size_t r = c + 1; r < k; ++r)
      if (std::abs(m[r][c]) > std::abs(m[pivot][c])) pivot = r;
    if (!(std::abs(m[pivot][c]) > 1.0e-12 * scale)) return {};
    std::swap(m[c], m[pivot]);
    for (std::size_t r = 0; r < k; ++r) {
      if (r == c) continue;
      const double f = m[r][c] / m[c][c];
      for (std::size_t e = c; e <= k; ++e) m[r][e] -= f * m[c][e];
    }
  }
  std::vector<double> lambda(k);
  for (std::size_t p = 0; p < k; ++p) lambda[p] = m[p][k] / m[p][p];
  return lambda;
}

}  // namespace

void Keep_Gaussian_Variances(int n, bool say) {
  using namespace Run_Dimensions;
  if (n <= 0 || n != Conditioned_Size || !VX.allocated() || !RJAC.allocated()) return;
  const float relax = Refinement_Controls.R_pr;
  const float step = relax > 0.0f ? relax : 1.0f;
  std::vector<std::array<int, 2>> said;
  // Per pattern and reflection, the value a variance is stopped at (-1: a reflection of no
  // phase seen here), found when first needed.
  std::vector<std::vector<double>> floors(std::size_t(std::max(NPATT, 0) + 1));
  // The smallest floor of each pattern and phase (found with the first).
  std::vector<double> phase_floors(std::size_t(std::max(NPATT, 0) + 1) * std::size_t(std::max(Job.Nph, 0) + 1), -1.0);
  auto floor_of = [&](int pattern, int phase, std::size_t r) {
    const auto& terms = Peak_Profiles::Pass_Gaussian_Variances(pattern);
    auto& f = floors[std::size_t(pattern)];
    if (f.size() != terms.size()) f.assign(terms.size(), -1.0);
    double& least = phase_floors[std::size_t(pattern) * std::size_t(Job.Nph + 1) + std::size_t(phase)];
    if (least < 0.0) {
      double lowest_x = 1.0e30;
      for (std::size_t k = 1; k < terms.size(); ++k)
        if (terms[k].phase == phase && terms[k].uvw >= 1) lowest_x = std::min(lowest_x, std::abs(double(terms[k].x)));
      least = (Variance_Floor * lowest_x) * (Variance_Floor * lowest_x);
    }
    if (f[r] < 0.0) {
      f[r] = std::max(least, Resolved_Variance(pattern, phase, terms[r].x));
      // A Thompson-Cox-Hastings variance above 0 stops no lower than a quarter of itself in a
      // step (its Gaussian width a half), so that it reaches the small floor over a few cycles.
      // Its width goes as the square root of the variance, and stopped at once at the small floor
      // from U V W 0, 0, 0.001, its slopes by U, V and W were so steep there that the next step's
      // linear model was no guide: three reflections held there pinned U, V and W for good while W
      // alone up lowered chi2 (the PbSO4 neutron job ended at chi2 33.6 against 4.22).  Held at the
      // resolved variance instead, narrow starts stopped above their minimum.
      const double v = double(terms[r].variance);
      if (Pattern(pattern).Uni != 1 && Phase_Pattern(phase, pattern).Npr == 7 && v > 0.0) f[r] = std::max(f[r], 0.25 * v);
    }
    return f[r];
  };
  // Per pattern and reflection, whether its peak reaches the points (found when first needed).
  std::vector<std::vector<signed char>> reach(floors.size());
  auto reaches = [&](int pattern, std::size_t r) {
    auto& known = reach[std::size_t(pattern)];
    const std::size_t size = Peak_Profiles::Pass_Gaussian_Variances(pattern).size();
    if (known.size() != size) known.assign(size, -1);
    if (known[r] < 0) known[r] = Peak_Profiles::Peak_Reaches_Points(pattern, int(r)) ? 1 : 0;
    return known[r] == 1;
  };
  // The refined width parameter of term q of reflection t of a phase (its slots g) with its
  // factor, or 0.
  auto term = [&](const auto& g, const Peak_Profiles::Gaussian_Variance_Terms& t, int q, double& a) {
    const std::size_t i = std::size_t((q < 3 ? t.uvw + q : 34) - 1);
    const int j = Refined_Slot(g, i, n);
    if (j != 0) a = double(step) * double(g.Mult[i]) * double(t.coef[std::size_t(q)]);
    return j;
  };
  // The change of the variance of reflection r of a phase by the shifts, as a combination of them
  // (a parameter that several terms share once, with their factors added).
  auto combination_of = [&](int pattern, int phase, std::size_t r) {
    const auto& g = Phase_Pattern(phase, pattern).Slots;
    const auto& t = Peak_Profiles::Pass_Gaussian_Variances(pattern)[r];
    Combination a;
    for (int q = 0; q < 4; ++q) {
      double aj = 0.0;
      const int j = term(g, t, q, aj);
      if (j != 0) Add_Term(a, j, aj);
    }
    return a;
  };
  // Whether the variance of the phase is below 0 at more than half its reflections that reach
  // the points (at the values before the step).
  auto below_zero_at_most = [&](int pattern, int phase) {
    const auto& terms = Peak_Profiles::Pass_Gaussian_Variances(pattern);
    int counted = 0, below = 0;
    for (std::size_t r = 1; r < terms.size(); ++r) {
      if (terms[r].phase != phase || terms[r].uvw < 1 || !reaches(pattern, r)) continue;
      ++counted;
      if (terms[r].variance < 0.0f) ++below;
    }
    return 2 * below > counted;
  };
  // Every combination imposed, in order, so that the step can be solved again without some of
  // them; and the shifts and inverse from before the first.
  std::vector<Imposed_Variance> kept;
  std::vector<double> start_shifts(std::size_t(n) + 1, 0.0);
  for (int j = 1; j <= n; ++j) start_shifts[std::size_t(j)] = double(VX(j));
  const std::vector<double> start_inverse = Conditioned_Inverse;
  auto impose_where_below = [&] {
    for (int sweep = 0; sweep < Variance_Sweeps; ++sweep) {
      bool imposed = false;
      for (int pattern = 1; pattern <= NPATT; ++pattern) {
        const auto& terms = Peak_Profiles::Pass_Gaussian_Variances(pattern);
        for (int phase = 1; phase <= Job.Nph && !terms.empty(); ++phase) {
          if (!Profile_Phase_In_Pattern(pattern, phase)) continue;
          const auto& g = Phase_Pattern(phase, pattern).Slots;
          std::size_t lowest = 0;
          double lowest_after = 0.0;
          for (std::size_t r = 1; r < terms.size(); ++r) {
            const auto& t = terms[r];
            if (t.phase != phase || t.uvw < 1 || !reaches(pattern, r)) continue;
            double change = 0.0;
            bool refined = false;
            for (int q = 0; q < 4; ++q) {
              double a = 0.0;
              if (const int j = term(g, t, q, a)) change += a * double(VX(j)), refined = true;
            }
            const double after = double(t.variance) + change;
            if (refined && after < lowest_after) lowest = r, lowest_after = after;
          }
          if (lowest == 0) continue;
          const auto& t = terms[lowest];
          const Combination a = combination_of(pattern, phase, lowest);
          const double to = floor_of(pattern, phase, lowest) - double(t.variance);
          // In 2theta and energy a variance already below 0 here is lifted as a whole, by its
          // constant term W alone, the others keeping their shifts: the peaks there have little or
          // no slope by the widths (none where a Thompson-Cox-Hastings width is repaired, one that
          // falls away below 0 where a narrow peak is drawn wider), so the step says nothing of how
          // the variance should vary over the pattern.  Brought up reflection by reflection instead, the quadratic was pinned at
          // the floor at three angles, every peak of the pattern a spike (PbSO4 from U V W 0.01,
          // -0.10, 0.05 then wandered to chi2 2.8E+04, with a background of 27000 and a mixing
          // slope taking eta far below 0; from 0.05, -0.30, 0.10 with Thompson-Cox-Hastings peaks
          // the spikes threw the oxygen sites to a minimum of another structure, chi2 8.05 against
          // 4.21).  The lowest reflection ends where its peak is resolved, whatever its shape: at
          // the small floor a peak without Lorentzian width is such a spike, whose derivatives made
          // U, V and W one parameter (correlated at 0.99999) and the next step took the variance
          // below 0 everywhere.  A Thompson-Cox-Hastings peak whose Lorentzian part is itself a step
          // wide or more is resolved at any Gaussian width, so its variance goes to the small floor.
          // Only where the variance is below 0 at most of the phase's reflections that reach the
          // points does the step know nothing of its shape: where it is below 0 at a few, the others
          // give the step U, V and W, and the variance is pinned where it goes below 0 (lifted at
          // each cycle by a reflection just past the end, W was thrown up each time on the axial
          // PbSO4 job on its pattern cut at 110 deg, chi2 3.90 to 5.95, and it converged at 3.886
          // above its minimum of 3.435).  A time-of-flight peak pinned at the floor is no spike (its rise
          // and decay widen it), and lifted by Sig-0 the Na2Ca3Al2F14 bank from Sig-1 -2000, Sig-0
          // 1000 (Sig-0 refined) ran away where pinned it ended at its minimum: it is pinned.
          bool lifted = false;
          double aw = 0.0;
          if (const int jw = t.variance < 0.0f && Pattern(pattern).Uni != 1 && below_zero_at_most(pattern, phase) ? term(g, t, 2, aw) : 0) {
            double rest = 0.0, own = 0.0;
            for (const auto& [j, aj] : a) {
              if (j == jw) own += aj;
              else rest += aj * double(VX(j));
            }
            const double width = Peak_Profiles::Resolved_Gaussian_Width(pattern, t.x, t.lorentzian);
            lifted = Impose_Combination({{jw, own}}, std::max(to, width * width - double(t.variance)) - rest, false);
          }
          if (!lifted && !Impose_Combination(a, to, t.variance >= 0.0f)) continue;
          kept.push_back({a, to, !lifted && t.variance >= 0.0f, pattern, lowest});
          imposed = true;
          Gaussian_Variance_Kept = true;
          if (std::find(said.begin(), said.end(), std::array<int, 2>{pattern, phase}) != said.end()) continue;
          said.push_back({pattern, phase});
          if (say)
            Say(platform::Format("(A,I0,A,I0,A,A)", " WARNING, Gaussian variance of phase ", phase, " in pattern ", pattern,
                                 " kept at or above 0: the shifts of its widths stopped where it reaches 0 at ",
                                 std::string(QZTV_Strings::Strip(platform::Format("(F14.3)", t.x)))));
        }
      }
      if (!imposed) break;
    }
  };
  impose_where_below();
  const auto follow = [](const Imposed_Variance& c) { return c.others; };
  if (kept.size() < 2 || !std::all_of(kept.begin(), kept.end(), follow)) return;
  // Each combination is imposed where the step goes lowest with those before it, and a later one
  // may hold an earlier one's reflection up as well: with U, V and W refined, three of them
  // pinned the quadratic at its floor at three values of tan(theta), which left the widths no
  // step at all while chi2 fell with W or V raised alone (PbSO4 X-ray, Thompson-Cox-Hastings
  // peaks with axial divergence: held at 165.0, 153.3 and 160.9 deg, chi2 3.41 where W 1 esd
  // higher gave 3.37).  So the bounded step is finished as an active-set solution of the
  // least-squares minimum with every variance that reaches the points at or above its floor:
  // where the multiplier of a held combination is below 0 (the data pull its variance up, away
  // from the floor) the one lowest is let go, and the step moves from where it is towards the
  // minimum with the others held, as far as the first reflection that this takes to its floor
  // (or, one already between 0 and its floor, below where it is), which is held in turn; until
  // every multiplier is at or above 0.  Each move lowers the sum and keeps every variance where
  // the sweeps left it allowed, so the step ends no worse than with all of them held.  Letting
  // one go and solving again without it, with the reflections then below 0 imposed afresh, went
  // round the same three for good.  Not where a variance below 0 at the start is brought up by
  // its widths alone: that move is no least-squares step, and its combinations stay.
  const std::size_t count = std::size_t(n) + 1;
  std::vector<double> at(count, 0.0);  // the step as it stands: within every bound
  for (int j = 1; j <= n; ++j) at[std::size_t(j)] = double(VX(j));
  auto value = [](const Combination& a, auto&& shift) {
    double sum = 0.0;
    for (const auto& [j, aj] : a) sum += aj * double(shift(j));
    return sum;
  };
  auto held = [&](int pattern, std::size_t r) {
    return std::any_of(kept.begin(), kept.end(), [&](const Imposed_Variance& c) { return c.pattern == pattern && c.reflection == r; });
  };
  bool at_minimum = true;  // `at` is the minimum with the combinations of `kept` held
  // Reflections whose combinations those held fix to the rounding (the next one to a held one
  // at almost its angle): they move with them and stop nothing.
  std::vector<std::array<int, 2>> implied;
  Imposed_Variance let_go{};
  for (int move = 0; move < Active_Set_Moves; ++move) {
    if (at_minimum) {
      const std::vector<double> lambda = Variance_Multipliers(kept, start_shifts, start_inverse, n);
      if (lambda.empty()) break;
      double largest = 0.0;
      for (const double l : lambda) largest = std::max(largest, std::abs(l));
      std::size_t drop = kept.size();
      for (std::size_t p = 0; p < kept.size(); ++p)
        if (lambda[p] < -1.0e-9 * largest && (drop == kept.size() || lambda[p] < lambda[drop])) drop = p;
      if (drop == kept.size()) break;
      let_go = kept[drop];
      kept.erase(kept.begin() + std::ptrdiff_t(drop));
      at_minimum = false;
      continue;
    }
    // The minimum with those held, solved from the start of the bounded step.
    for (int j = 1; j <= n; ++j) VX(j) = float(start_shifts[std::size_t(j)]);
    Conditioned_Inverse = start_inverse;
    for (std::size_t p = 0; p < kept.size();) {
      if (Impose_Combination(kept[p].a, kept[p].to)) {
        ++p;
        continue;
      }
      implied.push_back({kept[p].pattern, int(kept[p].reflection)});
      kept.erase(kept.begin() + std::ptrdiff_t(p));
    }
    // How far towards it the step may go: the first reflection that the move takes to its limit.
    double fraction = 1.0;
    Imposed_Variance stop{};
    for (int pattern = 1; pattern <= NPATT; ++pattern) {
      const auto& terms = Peak_Profiles::Pass_Gaussian_Variances(pattern);
      for (std::size_t r = 1; r < terms.size(); ++r) {
        const auto& t = terms[r];
        if (t.phase < 1 || t.phase > Job.Nph || t.uvw < 1 || !Profile_Phase_In_Pattern(pattern, t.phase) ||
            !reaches(pattern, r) || held(pattern, r) || (pattern == let_go.pattern && r == let_go.reflection) ||
            std::find(implied.begin(), implied.end(), std::array<int, 2>{pattern, int(r)}) != implied.end())
          continue;
        const Combination a = combination_of(pattern, t.phase, r);
        if (a.empty()) continue;
        const double now = double(t.variance) + value(a, [&](int j) { return at[std::size_t(j)]; });
        const double then = double(t.variance) + value(a, [](int j) { return VX(j); });
        const double limit = std::min(floor_of(pattern, t.phase, r), now);
        if (now < 0.0 || !(then < limit)) continue;
        const double f = (now - limit) / (now - then);
        if (f < fraction) fraction = f, stop = {a, limit - double(t.variance), true, pattern, r};
      }
    }
    let_go = {};
    for (int j = 1; j <= n; ++j)
      at[std::size_t(j)] += fraction * (double(VX(j)) - at[std::size_t(j)]);
    if (stop.a.empty()) {
      at_minimum = true;
      continue;
    }
    kept.push_back(stop);
  }
  for (int j = 1; j <= n; ++j) VX(j) = float(at[std::size_t(j)]);
}

// The mixing of a pseudo-Voigt peak with a refined slope, eta0 + X 2theta, at the middle of its
// pattern's 2theta range.  Being linear in 2theta, it is outside 0..1 over more than half of the
// pattern exactly where it is outside there: peaks no instrument gives, their Gaussian or their
// Lorentzian part below 0 at most reflections.  From narrow widths the mixing took up what the
// widths could not yet: Ba6Co6ClO16 by neutrons from U V W 0.01 -0.02 0.005 ran X to -0.017
// (eta -2.4 at 160 deg), then to eta 1.03 to 2.2 over the whole pattern with widths a third of
// the data's, and converged there at twice the residual of the minimum (eta 0.23 to 0.29).  At
// the ends of the pattern eta may leave 0..1 (the PbSO4 X-ray minimum has 1.31 at 159 deg).
void Keep_Mixing_Over_Pattern(int n) {
  using namespace Run_Dimensions;
  Mixing_Kept_Over_Pattern = false;
  if (Mixing_Bound_Released || n <= 0 || n != Conditioned_Size || !VX.allocated() || !RJAC.allocated()) return;
  const float relax = Refinement_Controls.R_pr > 0.0f ? Refinement_Controls.R_pr : 1.0f;
  for (int pattern = 1; pattern <= NPATT; ++pattern) {
    const auto& pt = Pattern(pattern);
    if (pt.Uni != 0) continue;
    for (int phase = 1; phase <= Job.Nph; ++phase) {
      if (!Profile_Phase_In_Pattern(pattern, phase)) continue;
      const int npr = Phase_Pattern(phase, pattern).Npr;
      if (npr != 5 && npr != 11 && npr != 12) continue;
      // A profile matching is left as it was: its intensities, free, take up the shape with the
      // widths, and held there, LaB6 from a tenth of its widths and a flat bank fitted with its
      // peaks took other paths (the first no longer converging in 100 cycles at chi2 2.38 against
      // 2.34, the second "converging" at Rp 100 % on a rise of a matching's listing).
      const auto& kind = Phase_Kind(Phase(phase).Jbt);
      if (kind.profile_matching_fixed_scale || kind.profile_matching_variable_scale) continue;
      const auto& g = Phase_Pattern(phase, pattern).Slots;
      const double middle = 0.5 * (double(pt.Thmin) + double(pt.Thmax));
      // The shift of the mixing there: sum a_j x_j over the refined X (slot 15) and eta0 (slot 17).
      Combination a;
      auto add = [&](int m, double weight) {
        const std::size_t i = std::size_t(m - 1);
        const int j = Refined_Slot(g, i, n);
        if (j != 0) Add_Term(a, j, weight * double(relax) * double(g.Mult[i]));
        return j != 0;
      };
      if (!add(15, middle)) continue;  // without a refined slope the withdrawal of eta0 keeps it
      add(17, 1.0);
      const double now = double(g.Value[16]) + double(g.Value[14]) * middle;
      double shifted = now;
      for (const auto& [j, aj] : a) shifted += aj * double(VX(j));
      if (shifted >= 0.0 && shifted <= 1.0) continue;
      // One already outside there (a start, or a slope the withdrawal of a shift of eta0 alone
      // left so) is brought to the bound by eta0 and X alone: the linear model of the other
      // shifts says nothing of a change that large (PbSO4 X-rays from X 0.01, eta 1.4 there, took
      // the scale below 0 with it).  eta0 itself stays kept by that withdrawal only: kept within 0..1 in the
      // solution as well, a PbSO4 X-ray start from a variance below 0 over a quarter of the
      // pattern bounced between eta 0 and 1 and ended at chi2 125 against 4.25.
      const double bound = shifted > 1.0 ? 1.0 : 0.0;
      if (!Impose_Combination(a, bound - now, now >= 0.0 && now <= 1.0)) continue;
      Mixing_Kept_Over_Pattern = true;
      Say(platform::Format("(A,I0,A,I0,A,A)", " WARNING, pseudo-Voigt mixing Eta + X 2theta of phase ", phase, " in pattern ",
                           pattern, " kept within 0..1 in the solution at the middle of the pattern, 2theta ",
                           std::string(QZTV_Strings::Strip(platform::Format("(F14.3)", middle)))));
    }
  }
}

// The bound guides the cycles while the widths are far from the data; where they would end with
// it holding the mixing (the data pull it outside over most of the pattern), it is let go for the
// rest of the run, and the data take it there: the end is never held by it (PbSO4 X-rays from a
// stall whose background lies above the counts and whose slope takes eta to -4 at 159 deg reach
// that end, held at the middle, before they are told that nothing fits there).
bool Mixing_Bound_Releasable() { return Mixing_Kept_Over_Pattern && !Mixing_Bound_Released; }

bool Release_Mixing_Bound() {
  if (!Mixing_Bound_Releasable()) return false;
  Mixing_Bound_Released = true;
  Mixing_Kept_Over_Pattern = false;
  return true;
}

bool Scale_Stopped_At_Floor() { return !Scales.reaching.empty(); }

void Release_Stopped_Shifts() { Widths_Stopped_At_Zero.clear(); }

bool Gaussian_Variance_Held() { return Gaussian_Variance_Kept; }

Bounded_Step Keep_Bounded_Step(int n) {
  Bounded_Step b{{}, Conditioned_Inverse, Gaussian_Variance_Kept};
  for (int j = 1; j <= n; ++j) b.shifts.push_back(Run_Dimensions::VX(j));
  return b;
}

void Restore_Bounded_Step(const Bounded_Step& b) {
  for (std::size_t j = 0; j < b.shifts.size(); ++j) Run_Dimensions::VX(int(j) + 1) = b.shifts[j];
  Conditioned_Inverse = b.inverse;
  Gaussian_Variance_Kept = b.variance_held;
}

bool Shifts_Kept_In_Range() {
  return !Widths_Stopped_At_Zero.empty() || Gaussian_Variance_Kept || Axial_Step_Limited || Mixing_Kept_Over_Pattern;
}

void Keep_Widths_In_Range(int n) {
  using namespace Run_Dimensions;
  Widths_Stopped_At_Zero.clear();
  Gaussian_Variance_Kept = false;
  Axial_Step_Limited = false;
  Conditioned_Inverse.clear();
  Conditioned_Size = 0;
  if (n <= 0 || !VX.allocated() || !RJAC.allocated()) return;
  Conditioned_Size = n;
  // Shift j becomes `to`, every other the shift of the least-squares minimum with it imposed.
  auto impose = [&](int j, float to) {
    Impose_Combination({{j, 1.0}}, double(to));
    VX(j) = to;
  };
  if (Keep_Axial_Widths_On_Their_Side(n)) Axial_Step_Limited = true;
  const float relax = Refinement_Controls.R_pr;
  // The shift of a parameter that ends at its bound after the relaxation of profile shifts: one
  // that stopped short of it by the relaxation approached it by halves, never reaching it, into
  // values where the peak shapes are least smooth (the axial-divergence S_L near 0), and the run
  // bounced there instead of holding it at the bound.
  auto to_bound = [&](float distance, float mult) { return distance / (relax > 0.0f ? relax * mult : mult); };
  // A scale that would go below 0 stops at its floor, where the repair of a negative scale puts
  // it; the parameters only that phase's intensity carries are held with it.
  for (int pattern = 1; pattern <= NPATT; ++pattern)
    for (int phase = 1; phase <= Job.Nph; ++phase) {
      if (!Profile_Phase_In_Pattern(pattern, phase) || Has(Scales.at, {pattern, phase})) continue;
      const auto& g = Phase_Pattern(phase, pattern).Slots;
      const int j = g.Lcode[0];
      const float mult = g.Mult[0];
      if (j <= 0 || j > n || Parameter_Held(j) || !(mult > 0.0f) || g.Value[0] + relax * mult * VX(j) >= 0.0f ||
          Kept_In_Range_By_Box(j, Scale_Floor, 1.0e30f))
        continue;
      if (Hold_Falling_Scales) {
        impose(j, 0.0f);
        continue;
      }
      Widths_Stopped_At_Zero.push_back({pattern, phase, 1});
      Scales.reaching.push_back({pattern, phase});
      impose(j, to_bound(Scale_Floor - g.Value[0], mult));
    }
  // The scale factors (and twin-domain fractions) of integrated intensities stop at the floor
  // too; there are many of them to a phase, and one at its floor holds nothing else.
  for (int pattern = 1; pattern <= NPATT; ++pattern)
    for (int phase = 1; phase <= Job.Nph; ++phase) {
      const auto& pp = Phase_Pattern(phase, pattern);
      if (!Phase_In_Refined_Pattern(pattern, phase) || std::abs(pp.Irf) != 4) continue;
      for (int m = 1; m <= 38; ++m) {
        if (!Integrated_Scale_Slot(m)) continue;
        const std::size_t i = std::size_t(m - 1);
        const int j = pp.Slots.Lcode[i];
        const float mult = pp.Slots.Mult[i];
        if (j <= 0 || j > n || mult == 0.0f || Parameter_Held(j) || Kept_In_Range_By_Box(j, Scale_Floor, 1.0e30f) ||
            pp.Slots.Value[i] + relax * mult * VX(j) >= 0.0f)
          continue;
        Widths_Stopped_At_Zero.push_back({pattern, phase, m});
        impose(j, to_bound(Scale_Floor - pp.Slots.Value[i], mult));
      }
    }
  // The parameters that a bound reached in this cycle takes the derivative of are held with it.
  auto hold_at_bounds = [&] {
    const std::vector<char> held = Parameters_Without_Derivative(Scales.All(), Fractions.All(), n);
    for (int j = 1; j <= n; ++j)
      if (held[std::size_t(j)] && !Parameter_Held(j)) {
        if (std::size_t(j) < Held.size()) Held[std::size_t(j)] = 1;
        impose(j, 0.0f);
      }
  };
  if (!Scales.reaching.empty()) {
    hold_at_bounds();
    const int count = Count(Parameters_Without_Derivative(Scales.All(), {}, n));
    for (const Pair& p : Scales.reaching) Say_Held(p, count, true);
  }
  for (int pattern = 1; pattern <= NPATT; ++pattern) {
    if (Pattern(pattern).Pattern_Flag == 0) continue;
    for (int phase = 1; phase <= Job.Nph; ++phase) {
      if (Phase(phase).Phase_Excluded || Phase_Pattern(phase, pattern).Phase_Contrib == 0) continue;
      auto& g = Phase_Pattern(phase, pattern).Slots;
      for (int m : {4, 47, 41, 42, 15, 16, 33, 17, 13}) {
        const std::size_t i = std::size_t(m - 1);
        const int j = g.Lcode[i];
        // A parameter that its box limits keep within the range is left to them.
        const bool fraction = Fraction_In_Unit_Range(pattern, phase, m);
        if (j <= 0 || j > n || !(fraction || Width_At_Or_Above_Zero(pattern, phase, m)) ||
            Kept_In_Range_By_Box(j, Range_Low(pattern, phase, m), Range_High(pattern, phase, m)))
          continue;
        const float mult = g.Mult[i];
        if (mult == 0.0f || Parameter_Held(j)) continue;
        const float shifted = g.Value[i] + relax * mult * VX(j);
        // The axial-divergence shape is even in each width: about a value v its derivative is of
        // the order of v, and the step the equations give holds for a move of about that size.
        // From S_L 0.0003 beside D_L 0.02 the first step took S_L to 0.057 (chi2 42 to 236), and
        // the shortened steps then slid round the valley instead of down it.  The step of such a
        // width is held to its value (or the distance it is tried at from 0), the others
        // following to the least-squares minimum with it; it may double at every cycle.
        if (Axial_Divergence_Width(pattern, phase, m) && shifted >= 0.0f) {
          const float limit = std::max(std::fabs(g.Value[i]), Probe_Distance(pattern, phase, m));
          if (std::fabs(shifted - g.Value[i]) > limit) {
            Axial_Step_Limited = true;
            impose(j, to_bound(shifted > g.Value[i] ? limit : -limit, mult));
          }
          continue;
        }
        float bound = fraction ? 0.0f : Width_Floor(pattern, m);
        if (fraction && shifted > 1.0f) bound = 1.0f;
        else if (shifted >= 0.0f) continue;
        Widths_Stopped_At_Zero.push_back({pattern, phase, m});
        impose(j, to_bound(bound - g.Value[i], mult));
        if (m == 13 && bound == 1.0f && Fraction_Weighs_Pref1(pattern, phase, n) && !Has(Fractions.at, {pattern, phase}))
          Fractions.reaching.push_back({pattern, phase});
      }
      // The axes of the multi-axial March-Dollase model: r within 0..3 and each fraction but the
      // last (one minus the others) within 0..1.  At r = 0 the model has no value, so a shift that
      // would take r below 0 goes half way to it.  Set back to its value before the shift with its
      // multiplier halved, an r the data push below 0 stayed there at every cycle while the others
      // moved as if it went on, and the run climbed (chi2 80.9 to 90.6 in 20 cycles).
      if (Pattern(pattern).Nor != 2 && Pattern(pattern).Nor != 3) continue;
      const int axes = std::min(Phase_Pattern(phase, pattern).naxes, 5);
      for (int m = 85; m <= 84 + 2 * axes; ++m) {
        const std::size_t i = std::size_t(m - 1);
        const int j = g.Lcode[i];
        const bool r = m % 2 == 1;
        const float high = r ? 3.0f : 1.0f;
        if (j <= 0 || j > n || g.Mult[i] == 0.0f || Parameter_Held(j) || Kept_In_Range_By_Box(j, 0.0f, high)) continue;
        const float shifted = g.Value[i] + relax * g.Mult[i] * VX(j);
        if (shifted >= 0.0f && shifted <= high) continue;
        const float bound = shifted > high ? high : r ? 0.5f * g.Value[i] : 0.0f;
        Widths_Stopped_At_Zero.push_back({pattern, phase, m});
        impose(j, to_bound(bound - g.Value[i], g.Mult[i]));
      }
    }
  }
  if (!Fractions.reaching.empty()) {
    hold_at_bounds();
    for (const Pair& p : Fractions.reaching)
      if (Count(Parameters_Without_Derivative({}, {p}, n)) > 0) Say_Held(p, 0, false);
  }
}

}  // namespace Least_Squares
