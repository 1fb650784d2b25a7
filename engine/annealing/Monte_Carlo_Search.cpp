// The Monte-Carlo search for a starting configuration: random configurations of the search
// parameters of every integrated-intensity phase of a pattern, each scored by the agreement
// RF2 of its calculated and observed intensities; the best ones are kept, listed and written
// as phase blocks, and the best one is applied to its phase.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/annealing/Search_Slots.h"
#include "engine/annealing/Searches.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/reflections/Integrated_Intensities.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/rigid_bodies/Rigid_Body_Strfac.h"
#include "engine/services/Engine_Units.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Phase_Kinds.h"
#include "engine/structure_factors/Magnetic_Structure_Factors.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

using Engine_Units::Out_Unit;

namespace Annealing {

using namespace Run_Dimensions;
using Engine_State::Job;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
namespace SF = Structure_Factors;

namespace {

// Magnetic F^2 of the reflection: a helix, basis functions, or the moments (for a vector not
// equivalent to -k mixed with the -k component by the chiral fraction).
float Magnetic_F2(SF::Strfac_Arguments args, int n, int p) {
  // args comes in by value, so the F2 left by these calls stays in this copy; the caller gets the
  // result only through the return value.
  const auto& ph = Phase(p);
  if (ph.Hel == 2) {
    SF::Helix_Strfac(args);
    return args.F2;
  }
  if (ph.Isy == -2) {
    SF::Magnetic_Strfac_Basis(args);
    return args.F2;
  }
  SF::Magnetic_Strfac(args);
  if (!ph.K_Not_Equiv) return args.F2;
  // Both components leave their result in args.F2, so the first is saved before the -k call
  // overwrites it. The chiral fraction then weighs the two: with chi 0.25 the result is 0.75 of
  // the +k part and 0.25 of the -k part.
  const float plus = args.F2;
  SF::Magnetic_Options minus;
  minus.Minus_K = true;
  SF::Magnetic_Strfac(args, minus);
  const float chi = Phase_Pattern(p, n).Slots.Value[38];
  return (1.0f - chi) * plus + chi * args.F2;
}

// F^2 of reflection r by the phase's job code; a magnetic part goes to the tail of BK.  A job
// code without a route gives 0.
float Route_F2(SF::Strfac_Arguments& args, int n, int p) {
  const auto& ph = Phase(p);
  const int r = args.Reflection;
  float f2 = 0.0f;
  bool magnetic = false;
  float m = 0.0f;
  switch (Engine_State::Phase_Kind(ph.Jbt).structure_factor) {
    case Engine_State::Strfac_Member::Nuclear:
      SF::Nuclear_Strfac(args);
      f2 = args.F2;
      break;
    case Engine_State::Strfac_Member::Rigid_Body:
      Rigid_Bodies::Rigid_Body_Strfac(args);
      f2 = args.F2;
      break;
    case Engine_State::Strfac_Member::Magnetic_Moments:
      m = f2 = Magnetic_F2(args, n, p);
      magnetic = true;
      break;
    case Engine_State::Strfac_Member::Conical_Spiral: {
      // The conical route takes the h, k, l decoded from the packed IREFS code as an extra
      // argument, beside the H already held in args.
      const auto hkl = Reflection_Input::Decode_Irefs(IREFS(r, n));
      SF::Conical_Strfac(args, {hkl.h, hkl.k, hkl.l});
      m = f2 = args.F2;
      magnetic = true;
      break;
    }
    case Engine_State::Strfac_Member::Crystal_And_Magnetic:
      // A reflection with IHKL 0 gets the nuclear part, plus a magnetic one when the phase has
      // magnetic matrices, a nonzero Isy and no propagation vectors. With any other IHKL it is
      // purely magnetic.
      if (IHKL(r, n) == 0) {
        SF::Nuclear_Strfac(args);
        f2 = args.F2;
        if (ph.MagMat > 0 && ph.Isy != 0 && ph.Nvk == 0) {
          // The magnetic call works on a copy, so args.F2 keeps the nuclear part while m holds the
          // magnetic share and f2 their sum.
          SF::Strfac_Arguments a = args;
          if (ph.Isy == -2)
            SF::Magnetic_Strfac_Basis(a);
          else
            SF::Magnetic_Strfac(a);
          m = a.F2;
          f2 += m;
          magnetic = true;
        }
      } else {
        m = f2 = Magnetic_F2(args, n, p);
        magnetic = true;
      }
      break;
    // Profile matching, the codes without a row, modes and modulated phases: no route.
    case Engine_State::Strfac_Member::None:
    case Engine_State::Strfac_Member::Symmetry_Modes:
    case Engine_State::Strfac_Member::Magnetic_Modes:
    case Engine_State::Strfac_Member::Modulated:
      break;
  }
  // The magnetic parts fill the last MaxREFLX rows of BK: reflection 1 goes to row MaxPOINT -
  // MaxREFLX + 1 and reflection MaxREFLX to row MaxPOINT. Monte_Carlo_Search checks with
  // Magnetic_Store_Fits beforehand that the phase's range can use them.
  if (magnetic) BK(MaxPOINT - MaxREFLX + r, n) = m;
  return f2;
}

// One pass over reflections last down to first: FF, CORR, the fitted scale and RF2 against
// the observed sum D.
float Agreement(int n, int p, const Phase_Range& range, int first, float D, const Metric& metric, float& scale) {
  const auto& ph = Phase(p);
  const auto& pp = Phase_Pattern(p, n);
  auto weight = [&](int r) { return pp.Slots.Value[std::size_t(Domain_Scale_Slot(std::abs(ICOD(r, n))) - 1)]; };
  double sumcalc = 0.0;
  for (int r = range.last; r >= first; --r) {
    // Reflections with ICOD 0 are left out here and in the second pass, so the scale and RF2 rest
    // on the same set.
    if (ICOD(r, n) == 0) continue;
    SF::Strfac_Arguments args;
    args.Pattern = n;
    args.Reflection = r;
    args.Phase = p;
    args.Nsym = ph.Nsym;
    args.Nat = ph.Nat;
    args.First_Atom = range.first_atom;
    args.Cen = ph.Cen;
    float lambda = 0.0f;
    Search_Reflection(n, p, r, metric, args.H, args.S2, lambda);
    // FF is stored first, the extinction step follows, and only then does the sum read FF and CORR
    // together.
    FF(r, n) = Route_F2(args, n, p);
    Integrated_Intensities::Sxtal_Extinction_Factor(n, r, p, args.H, args.S2, lambda);
    sumcalc += double(weight(r)) * FF(r, n) * CORR(r, n);
  }
  // The scale brings the calculated sum to the observed one: D 500 and a calculated sum of 250
  // give 2. With no scale to fit, or a zero calculated sum, it stays 1, which also avoids a
  // division by zero.
  scale = (Job.Nscalef != 0 && sumcalc != 0.0) ? float(D / sumcalc) : 1.0f;
  double sum = 0.0, group = 0.0;
  for (int r = range.last; r >= first; --r) {
    if (ICOD(r, n) == 0) continue;
    // Calculated intensities pile up until a reflection whose FOBS reaches the threshold, and the
    // whole pile is compared with that one value. If two reflections below the threshold give 20
    // and 30 and the next gives 45 with FOBS 90, the term is |90 - 95| = 5. The pass must
    // therefore keep its downward order.
    group += double(scale) * weight(r) * CORR(r, n) * FF(r, n);
    if (FOBS(r, n) >= pp.RMu[1] * SIGM(r, n)) {
      sum += std::abs(FOBS(r, n) - group);
      group = 0.0;
    }
  }
  // RF2 is a percentage of D, so D must be positive; the caller stops on a phase without usable
  // intensity before it gets here.
  return float(100.0 * sum / D);
}

}  // namespace

void Monte_Carlo_Search(int n) {
  if (Job.NCyclM < 2) {
    Run_IO::Stop_With_Message(" => The Monte-Carlo search needs at least 2 configurations: Nconfg = " +
                                  std::to_string(Job.NCyclM),
                              1);
    return;
  }
  const int nsolu = Kept_Solutions(true);
  const std::string banner = Job.Cry == -2 ? " **** GRID SEARCH FOR STARTING CONFIGURATION ****"
                                           : " **** MONTECARLO SEARCH FOR STARTING CONFIGURATION ****";
  // Checks that would stop the run are made before any phase is changed.
  const int asked = Job.Num_Ref;
  for (int p = 1; p <= Job.Nph; ++p) {
    if (std::abs(Phase_Pattern(p, n).Irf) != 4) continue;
    const Phase_Range range = Range_Of(n, p);
    if (Magnetic_Route(Phase(p).Jbt) && !Magnetic_Store_Fits(range)) {
      Run_IO::Stop_With_Message(" => Too many integrated reflections for the magnetic store: increase MaxPOINT above " +
                                    std::to_string(MaxREFLX - range.first_all + 1) + " in helvorin.dim",
                                1);
      return;
    }
  }
  // Seeding is done once, ahead of the phase loop, so all phases draw from one continuing
  // sequence.
  Run_IO::Init_Random_Seed({Job.Random_Seeds[0], Job.Random_Seeds[1]});

  for (int p = 1; p <= Job.Nph; ++p) {
    auto& pp = Phase_Pattern(p, n);
    if (std::abs(pp.Irf) != 4) continue;
    const Phase_Range range = Range_Of(n, p);
    // The search scores only the last num_ref reflections of the range; 0 or too large a request
    // means all of them. With last 200, count 120 and 30 asked, first becomes 171. The request is
    // kept in asked because Job.Num_Ref is overwritten for each phase.
    const int num_ref = (asked == 0 || asked > range.count) ? range.count : asked;
    Job.Num_Ref = num_ref;
    const int first = std::max(range.last - num_ref, 0) + 1;
    const int nat = Phase(p).Nat;
    const Metric metric = Phase_Metric(n, p);
    float D = 0.0f;
    for (int r = first; r <= range.last; ++r)
      if (FOBS(r, n) >= pp.RMu[1] * SIGM(r, n) && FOBS(r, n) > 0.0f) D += FOBS(r, n);
    if (D <= 0.0f) {
      Run_IO::Stop_With_Message(" => Monte-Carlo search: no observed intensity above the threshold in phase " +
                                    std::to_string(p),
                                1);
      return;
    }
    Clear_Solutions();
    // Starting at -1 makes the first listed improvement count as 0, so the banner appears before
    // the 1st, 5th, 9th and so on.
    int improvements = -1;
    Job.Current_Cycle = 1;
    float scale = 1.0f;
    for (int c = 1; c <= Job.NCyclM; ++c) {
      if (c > 1) ++Job.Current_Cycle;
      Random_Configuration_Values(n, p, range.first_atom, nat);
      const float rf2 = Agreement(n, p, range, first, D, metric, scale);
      // Rank 0 means the configuration is not among the kept ones; otherwise k is its place, 1
      // being the best.
      const int k = Solution_Rank(rf2);
      if (k == 0) continue;
      // With Nsolu 0 the best configuration is still kept as rank 1, unlisted: it is applied
      // below.
      if (k > nsolu) {
        Write_Configuration(n, k, c, p, range.first_atom, nat, rf2, false);
        continue;
      }
      if (++improvements % 4 == 0) {
        Run_IO::Write_Screen_Line(" ");
        Run_IO::Write_Screen_Line(banner);
        Run_IO::Write_Screen_Line(" ");
      }
      Run_IO::Write_Screen_Line("  ");
      Run_IO::Write_Screen_Line(
          platform::Format("(A,I2,A,F8.3)", " => RF2-Factor for the best", k, "th solution: ", rf2));
      Write_Configuration(n, k, c, p, range.first_atom, nat, rf2, true);
    }

    // After the loop the phase still holds the last configuration tried, so the best one must be
    // put back before the final agreement is worked out.
    Apply_Configuration_Values(n, p, range.first_atom, nat);
    Run_IO::Write_Screen_Line(std::string(80, ' '));
    const std::string heading = "     => BEST STARTING CONFIGURATIONS FOR PHASE:";
    Run_IO::Write_Message_Value(heading, p, 0.0f, 1);
    platform::Write(Out_Unit, "(/,5X,A,I3,/)", heading, p);
    platform::Write(8, "(/,5X,A,I3,/)", heading, p);
    std::string line = " -> Configuration parameters (       reflections):";
    // Columns 30 to 35, counted from 0, are the six blanks just after the bracket; a seventh blank
    // remains before the word, so 120 reads as "(   120 reflections)".
    line.replace(30, 6, platform::Format("(I6)", num_ref));
    Run_IO::Write_Screen_Line(line);
    for (int unit : {Out_Unit, 8}) platform::Write(unit, "(A,/)", QZTV_Strings::Padded(line, 80));
    for (int k = 1; k <= nsolu; ++k) {
      const float cost = Solution_Cost[std::size_t(k - 1)];
      Run_IO::Write_Screen_Line("   ");
      Run_IO::Write_Screen_Line(platform::Format("(A,I2,A,F8.3,A)", " Sol#:", k, " RF2=", cost, " :: "));
      for (int unit : {8, Out_Unit}) platform::Write(unit, "(/,A,I2,A,F8.3,A)", " Sol#:", k, " RF2=", cost, " :: ");
      for (const auto& [numbers, values] : Parameter_Groups(k, "(2X,8I9)", "(2X,8F9.4)")) {
        for (const auto* text : {&numbers, &values}) {
          Run_IO::Write_Screen_Line(*text);
          platform::Write(Out_Unit, "(A)", *text);
          platform::Write(8, "(A)", *text);
        }
      }
    }

    // The best solution over all reflections of the phase.
    float D_all = pp.Integrated.SumF2;
    // The final pass covers the whole range, so its reference is the phase's total observed sum;
    // the sum of the searched reflections stands in when that total is not positive.
    if (D_all <= 0.0f) D_all = D;
    ++Job.Current_Cycle;
    const float rf2 = Agreement(n, p, range, range.first_all, D_all, metric, scale);
    Run_IO::Write_Screen_Line(" ");
    Run_IO::Write_Screen_Line(
        platform::Format("(A,F8.3)", " => RF2-Factor for the best solution (all reflections): ", rf2));
    Run_IO::Write_Screen_Line(" ");
    // The calculated sum already contained the current scale slots as weights, so the fitted
    // factor multiplies them instead of replacing them. It is the factor from the pass over all
    // reflections.
    if (Job.Nscalef != 0)
      for (int j : {1, 2, 3, 4, 5, 12}) pp.Slots.Value[std::size_t(j - 1)] *= scale;
  }
  // The files are written once, after the last phase, because each one holds the blocks of all
  // phases.
  Write_Phase_Block(n);
}

}  // namespace Annealing
