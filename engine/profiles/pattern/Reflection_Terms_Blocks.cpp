// The terms of every reflection of a pattern pass, over the threads when that cannot change
// anything but the time: each reflection's terms go to its own entries (REFS, FF, CORR, the
// widths, its ring slot and point record), so only what the terms do besides (listing lines,
// the repair flags, an error that stops the run) depends on the order, and that is kept.
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"
#include "engine/profiles/pattern/Profile_Passes.h"
#include "engine/profiles/pattern/Tof_Energy_Profiles.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/services/Engine_Units.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Species_Form_Factor_Arrays.h"
#include "platform/format.h"
#include "platform/threads.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Peak_Profiles {

using namespace Run_Dimensions;
using Engine_State::Job;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;

namespace {

constexpr int Listing_Unit = Engine_Units::Out_Unit;

// The repairs of negative widths of a pass (or of a block of its reflections): per kind
// (Gaussian first) and phase, how many, the lowest value and the abscissa of the first
// reflection with it.  Merged block after block in reflection order, they are those of the
// reflections in order, whatever the number of threads.
struct Width_Repair {
  int count = 0;
  float lowest = 0.0f, x = 0.0f, fixed = 1.0e-10f;
  Width_Axis axis = Width_Axis::Two_Theta;
};
using Width_Repairs = std::map<std::pair<int, int>, Width_Repair>;  // (0 Gaussian / 1 Lorentzian, phase)

void Merge(Width_Repairs& into, const Width_Repairs& from) {
  for (const auto& [key, r] : from) {
    Width_Repair& t = into[key];
    if (t.count == 0 || r.lowest < t.lowest) t.lowest = r.lowest, t.x = r.x, t.axis = r.axis, t.fixed = r.fixed;
    t.count += r.count;
  }
}

// The repairs of the pass or block a thread is working out (none outside a pass).
thread_local Width_Repairs* Held_Repairs = nullptr;

void Write_Repair_Lines(const Width_Repairs& repairs) {
  for (const auto& [key, r] : repairs) {
    const bool gaussian = key.first == 0;
    const char* axis = r.axis == Width_Axis::Tof ? " at TOF: " : r.axis == Width_Axis::Energy ? " at Energy: " : " at 2theta: ";
    const std::string where = platform::Format(r.axis == Width_Axis::Tof ? "(A,F14.4)" : "(A,F8.3)", axis, r.x);
    // The width given: 1e-10 in the form of the line, another with four significant digits.
    char fixed[32] = "1.0e-10";
    if (r.fixed != 1.0e-10f) std::snprintf(fixed, sizeof fixed, "%.4g", double(r.fixed));
    platform::Write(Listing_Unit, "(A,I4,A,I0,A,A,ES12.4,A,A,A)",
                    gaussian ? " => Square of FWHM(G) < 0 for phase no. " : " => Lorentzian FWHM < 0 for phase no. ",
                    key.second, " at ", r.count, r.count == 1 ? " reflection" : " reflections", ", lowest", r.lowest,
                    where, gaussian ? " -> Fixing to HG=" : " -> Fixing to HL=", fixed);
  }
}

// The Gaussian variances of the last pass of each pattern.
std::vector<std::vector<Gaussian_Variance_Terms>> Variances;
// The phases of the last pass of each pattern with a width below 0 at every reflection.
std::vector<std::vector<Width_Below_Zero_Everywhere>> Everywhere;

// Those of the repairs of a pass of pattern n that took every reflection of their phase (the
// reflections whose Gaussian variance the pass noted).
void Find_Widths_Below_Zero_Everywhere(int n, const Width_Repairs& repairs) {
  if (Everywhere.size() <= std::size_t(n)) Everywhere.resize(std::size_t(n) + 1);
  auto& found = Everywhere[std::size_t(n)];
  found.clear();
  for (const auto& [key, r] : repairs) {
    int reflections = 0;
    for (const auto& t : Variances[std::size_t(n)]) reflections += t.phase == key.second;
    if (reflections > 0 && r.count >= reflections) found.push_back({key.first == 0, key.second, r.count, r.lowest, r.x, r.axis});
  }
}

// Reflections are taken in blocks of this many, whatever the number of threads.
constexpr int Reflections_Per_Block = 32;

// The first atom of phase p (the atoms of the phases before it come first).
int First_Atom(int p) {
  int first = 0;
  for (int q = 1; q < p; ++q) first += Phase(q).Nat;
  return first;
}

// How the terms of phase p in pattern n, of any kind of pattern, may run.  Alone: they touch
// nothing but their own reflection's entries and the thread's scratch (the nuclear structure
// factor of atoms, not objects, whose shapes are set up with a listing by the first
// reflection that needs them; the stored F^2 of profile matching; a correction that only
// computes).  Alone_After_First: a crystal-plus-magnetic phase without propagation vectors
// whose moments are taken as they are given (not helices, basis functions or matrices): its
// first reflection builds the phase's moment table and meets every refusal of its magnetic
// data, since every reflection has the same atoms and operators; the others then only read.
// Other magnetic, rigid-body, mode and modulated phases keep tables of their own that any
// reflection may build: In_Order.
enum class Phase_Terms { In_Order, Alone, Alone_After_First };

Phase_Terms Phase_Terms_Kind(int p, int n) {
  const auto& ph = Phase(p);
  const int jbt = std::abs(ph.Jbt);
  if (jbt != 0 && jbt != 2 && jbt != 3 && jbt != 10) return Phase_Terms::In_Order;
  if (!Reflection_Input::Correction_Acts_Alone(n, p)) return Phase_Terms::In_Order;
  if (jbt == 2 || jbt == 3) return Phase_Terms::Alone;
  if (jbt == 10 && (ph.Nvk != 0 || ph.Hel == 2 || ph.Isy == 2 || ph.Isy == -2)) return Phase_Terms::In_Order;
  const int first = First_Atom(p);
  for (int g = first + 1; g <= first + ph.Nat; ++g)
    if (Engine_State::Atom_Species(g)[std::size_t(n - 1)][0] < 0) return Phase_Terms::In_Order;
  return jbt == 10 ? Phase_Terms::Alone_After_First : Phase_Terms::Alone;
}

// The first reflection of pattern n from which on the terms may run in blocks (1 when every
// reflection may; the one after the first reflection of each phase that sets itself up
// there), or nothing when they must all run in order.
std::optional<int> First_Reflection_In_Blocks(Terms_Routine terms, int n, int last) {
  const bool known = terms == &Calc_Reflection_Terms || terms == &Calc_Reflection_Terms_PV ||
                     terms == &Calc_Reflection_Terms_Fast || terms == &Calc_Reflection_Terms_Tof ||
                     terms == &Calc_Reflection_Terms_Energy;
  if (!known) return std::nullopt;
  std::vector<bool> set_up_first(std::size_t(Job.Nph + 1), false);
  for (int p = 1; p <= Job.Nph; ++p) {
    if (Phase_Pattern(p, n).Phase_Contrib == 0) continue;
    const Phase_Terms kind = Phase_Terms_Kind(p, n);
    if (kind == Phase_Terms::In_Order) return std::nullopt;
    set_up_first[std::size_t(p)] = kind == Phase_Terms::Alone_After_First;
  }
  int from = 1;
  for (int r = 1; r <= last; ++r) {
    const int p = Reflection_Input::Decode_Irefs(IREFS(r, n)).phase;
    if (p < 1 || p > Job.Nph || !set_up_first[std::size_t(p)]) continue;
    set_up_first[std::size_t(p)] = false;
    from = r + 1;
  }
  return from;
}

// The records a reflection's terms read, made here (a record is made on its first use, which
// must not happen on two threads at once).
void Make_Records(int n) {
  (void)Engine_State::Pattern(n);
  (void)Engine_State::Species_Form_Factors(n);
  for (int p = 1; p <= Job.Nph; ++p) {
    (void)Phase(p);
    (void)Phase_Pattern(p, n);
    (void)Phase_Pattern(p, 1);
    const int first = First_Atom(p);
    for (int g = first + 1; g <= first + Phase(p).Nat; ++g) {
      (void)Engine_State::Atom(g);
      (void)Engine_State::Atom_Species(g);
    }
  }
}

// What a block of reflections hands over: its listing lines, the repairs it made, and the
// exception that stopped it.
struct Block_Result {
  Width_Repairs repairs;
  int hg = 0, hl = 0;
  std::exception_ptr error;
};

}  // namespace

void Note_Width_Repair(bool gaussian, int p, float value, float x, Width_Axis axis, float fixed) {
  Width_Repairs one;
  Width_Repairs& into = Held_Repairs != nullptr ? *Held_Repairs : one;
  Merge(into, Width_Repairs{{{gaussian ? 0 : 1, p}, Width_Repair{1, value, x, fixed, axis}}});
  if (Held_Repairs == nullptr) Write_Repair_Lines(one);
}

void Note_Gaussian_Variance(int r, int n, int phase, float variance, float x, int uvw, const std::array<float, 4>& coef,
                            float slope, float lorentzian) {
  if (n < 1 || std::size_t(n) >= Variances.size()) return;
  auto& v = Variances[std::size_t(n)];
  if (r >= 1 && std::size_t(r) < v.size()) v[std::size_t(r)] = {phase, uvw, variance, x, coef, slope, lorentzian};
}

const std::vector<Width_Below_Zero_Everywhere>& Widths_Below_Zero_Everywhere(int n) {
  static const std::vector<Width_Below_Zero_Everywhere> none;
  return n >= 1 && std::size_t(n) < Everywhere.size() ? Everywhere[std::size_t(n)] : none;
}

const std::vector<Gaussian_Variance_Terms>& Pass_Gaussian_Variances(int n) {
  static const std::vector<Gaussian_Variance_Terms> none;
  return n >= 1 && std::size_t(n) < Variances.size() ? Variances[std::size_t(n)] : none;
}

void Calc_Pass_Reflection_Terms(Terms_Routine terms, int n, int last, int& hg_repair, int& hl_repair) {
  if (Variances.size() <= std::size_t(n)) Variances.resize(std::size_t(n) + 1);
  Variances[std::size_t(n)].assign(std::size_t(std::max(last, 0)) + 1, Gaussian_Variance_Terms{});
  Width_Repairs repairs;
  Held_Repairs = &repairs;
  // Every way out lists the repairs made up to there.
  struct List_Repairs {
    Width_Repairs& r;
    int n;
    ~List_Repairs() {
      Held_Repairs = nullptr;
      Write_Repair_Lines(r);
      Find_Widths_Below_Zero_Everywhere(n, r);
    }
  } list{repairs, n};
  const std::optional<int> from = platform::Thread_Count() > 1 ? First_Reflection_In_Blocks(terms, n, last) : std::nullopt;
  // In order: all of them, or those up to the last one that sets its phase up.
  const int in_order = from && last - *from + 1 > Reflections_Per_Block ? *from - 1 : last;
  for (int r = 1; r <= in_order; ++r) terms(r, n, hg_repair, hl_repair);
  if (in_order == last) return;
  const int blocks = (last - in_order + Reflections_Per_Block - 1) / Reflections_Per_Block;
  Make_Records(n);
  if (terms == &Calc_Reflection_Terms) Prepare_Point_Records(Job.N_Refined_Par);
  const int deriv_lo = DERIV.lbound(), deriv_hi = DERIV.ubound();
  std::vector<Block_Result> results(static_cast<std::size_t>(blocks));
  // The calling thread is left with the derivative scratch of the last reflection, as the
  // loop in order leaves it.
  std::vector<float> last_deriv;
  const auto work = [&](int b) {
    Block_Result& out = results[std::size_t(b)];
    if (DERIV.lbound() != deriv_lo || DERIV.ubound() != deriv_hi) DERIV.allocate(deriv_lo, deriv_hi, 0.0f);
    Held_Repairs = &out.repairs;
    try {
      const int first = in_order + b * Reflections_Per_Block + 1, end = std::min(last, first + Reflections_Per_Block - 1);
      for (int r = first; r <= end; ++r) terms(r, n, out.hg, out.hl);
    } catch (...) {
      out.error = std::current_exception();
    }
    Held_Repairs = nullptr;
    if (b == blocks - 1 && deriv_hi >= deriv_lo) last_deriv.assign(&DERIV(deriv_lo), &DERIV(deriv_lo) + (deriv_hi - deriv_lo + 1));
  };
  const auto finish = [&](int b) {
    Block_Result& out = results[std::size_t(b)];
    Merge(repairs, out.repairs);
    if (out.hg != 0) hg_repair = out.hg;
    if (out.hl != 0) hl_repair = out.hl;
    if (out.error) std::rethrow_exception(out.error);
  };
  platform::Run_Ordered_Blocks(blocks, work, finish);
  Held_Repairs = &repairs;
  if (!last_deriv.empty()) std::copy(last_deriv.begin(), last_deriv.end(), &DERIV(deriv_lo));
}

}  // namespace Peak_Profiles
