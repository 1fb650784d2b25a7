// The pattern pass of a least-squares cycle and its global chi2.
//
// A powder pattern is swept once: each reflection's terms are worked out once, and each point
// sums only the reflections between its first and last contributing reflection (KR).  The
// terms of every reflection come first (in fixed blocks of reflections over the threads where
// they are independent, their listing lines kept in order); the points then run in fixed
// blocks over the threads, the normal equations summed per block and added in block order.
#include "engine/control_file/Control_File.h"
#include "engine/control_file/Control_File_Frame.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/least_squares/Reliability_Factors.h"
#include "engine/least_squares/Normal_Equations.h"
#include "engine/least_squares/Refinement_Cycles.h"
#include "engine/profiles/Peak_Shapes.h"
#include "engine/profiles/pattern/Pass_Peak_Values.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"
#include "engine/profiles/pattern/Point_Normal_Equations.h"
#include "engine/profiles/pattern/Profile_Passes.h"
#include "engine/profiles/pattern/Tof_Energy_Profiles.h"
#include "engine/reflections/Laue_Data.h"
#include "engine/reflections/laue/Laue_Intensities.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Calculation_Modes.h"
#include "engine/state/Engine_State.h"
#include "engine/structure_factors/dispatch/Strfac_Dispatch.h"
#include "numerics/profiles/QZTV_CW_Profiles.h"
#include "platform/threads.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Least_Squares {

bool Negative_Width_Flag = false;
bool Gaussian_Width_Repaired = false;

namespace {

using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase_Pattern;
using Run_IO::Write_Message_Value;
using Run_IO::Write_Screen_Line;

struct Routine_Pair {
  Peak_Profiles::Terms_Routine terms = nullptr;
  void (*yi)(int i, int n, float x) = nullptr;
};

// The routines of pattern n by its kind (Uni) and calculation mode; none for other kinds.
Routine_Pair Pattern_Routines(int n) {
  namespace P = Peak_Profiles;
  const int mode = Engine_State::Calculation_Mode[std::size_t(n - 1)];
  switch (Pattern(n).Uni) {
    case 0:
      if (mode == 1 || mode == 5) return {&P::Calc_Reflection_Terms_Fast, &P::Calc_Yi_Point_Fast};
      if (mode >= 10) return {&P::Calc_Reflection_Terms_PV, &P::Calc_Yi_Point_PV};
      return {&P::Calc_Reflection_Terms, &P::Calc_Yi_Point};
    case 1: return {&P::Calc_Reflection_Terms_Tof, &P::Calc_Yi_Point_Tof};
    case 2: return {&P::Calc_Reflection_Terms_Energy, &P::Calc_Yi_Point_Energy};
    default: return {};
  }
}

bool Refined(int n) { return Pattern(n).Pattern_Flag != 0; }
bool Powder(int n) { return Refined(n) && !Pattern(n).Integrated_Pattern; }

// A Gaussian variance below 0 in the last pass of pattern n at a reflection whose peak reaches
// the points.  One beyond either end of the pattern whose repaired peak reaches no point (a
// width of one step, degrees away) changes nothing the fit sees, and must not keep the cycles
// from converging.  A repair at no noted variance (a route that notes none) counts.
bool Repaired_Variance_Reaches_Points(int n) {
  const auto& terms = Peak_Profiles::Pass_Gaussian_Variances(n);
  bool noted = false;
  for (std::size_t r = 1; r < terms.size(); ++r) {
    if (terms[r].phase == 0 || !(terms[r].variance < 0.0f)) continue;
    noted = true;
    if (Peak_Profiles::Peak_Reaches_Points(n, int(r))) return true;
  }
  return !noted;
}

float Pattern_Weight(int n) { return Control_File::W_PAT[std::size_t(n - 1)]; }

void Width_Warning(bool repaired, const char* kind, int n) {
  if (!repaired) return;
  Write_Message_Value(std::string(" W A R N I N G: negative ") + kind + " FWHM somewhere in pattern:", n, 0.0f, 1);
  Write_Screen_Line(" The program continue ... but check FWHM parameters next run!");
  Negative_Width_Flag = true;
}

// The chi2 of the integrated phases of pattern n; the R-factor routine of each contributing
// phase runs first, except on the closing call, which adds every phase of Irf 4 as it stands.
float Integrated_Chi2(int n, int cycle, bool final_call) {
  float chi2 = 0.0f;
  for (int k = 1; k <= Job.Nph; ++k) {
    auto& pp = Phase_Pattern(k, n);
    if (!final_call) {
      if (pp.Phase_Contrib == 0) continue;
      if (Pattern(n).Uni == 10)
        Laue_Data::Write_Intensity_Rfactors(n, k, 2, cycle);
      else
        Reliability_Factors::Integrated_R_Factors(n, k, 2, cycle);
    }
    if (std::abs(pp.Irf) == 4) chi2 += Pattern_Weight(n) * pp.Integrated.Chi2_Int;
  }
  return chi2;
}

// The points of a pass are taken in blocks of this many, whatever the number of threads: the
// blocks' sums of the normal equations are added to RJAC and VX in block order, so that the
// result is the same to the bit with one thread or many.
constexpr int Points_Per_Block = 256;
// Points taken together by the threaded sweeps of a pass that only count.
constexpr int Points_Per_Count = 4096;

// The first and last reflection reaching point i of pattern n (KR; 0 where none), or nothing
// for a point of an excluded region.
inline std::optional<Peak_Profiles::Reflection_Range> Point_Reach(int i, int n, const Peak_Profiles::KR_Divisor& packed) {
  const std::int64_t excluded = Run_Dimensions::MaxREFLX, c = Run_Dimensions::KR(i, n);
  if (c == excluded) return std::nullopt;
  std::int64_t upper = 0, first = 0, unused = 0, last = 0;
  packed.Divide(c, upper, first);
  packed.Divide(upper, unused, last);
  return Peak_Profiles::Reflection_Range{int(first), int(last)};
}

bool Bragg_Point(const Peak_Profiles::Reflection_Range& r) { return r.first != 0 && r.last != 0; }

// What the point routine needs of point i: nothing for an excluded point or a point between
// peaks without background derivatives; else its reflection range is set for the routine.
bool Point_Needs_Routine(const std::optional<Peak_Profiles::Reflection_Range>& reach, bool background_points) {
  if (!reach) return false;
  Peak_Profiles::Current_First_Reflection = reach->first;
  Peak_Profiles::Current_Last_Reflection = reach->last;
  return Bragg_Point(*reach) || background_points;
}

// The points of pattern n in blocks over the threads, each block summing its share of the
// normal equations apart (a partial sum of its own, from a store of them reused from block to
// block and from pass to pass, a few per thread); the reflections' terms are all in place.  The
// thread that runs the last block hands its peak-shape record back, so that the calling thread
// is left as one sweep would leave it.
void Points_By_Blocks(int n, const Routine_Pair& routines, bool background_points) {
  using namespace Run_Dimensions;
  using Peak_Profiles::Normal_Equations_Partial;
  const int npts = Pattern(n).NPTS, npar = Job.N_Refined_Par;
  const int blocks = (npts + Points_Per_Block - 1) / Points_Per_Block;
  const int deriv_lo = DERIV.lbound(), deriv_hi = DERIV.ubound();
  const Peak_Profiles::KR_Divisor packed(MaxREFLX);
  // Partial sums for reuse, kept from pass to pass: a cycle does not fault in their pages anew
  // (each is the whole matrix, a fifth of a megabyte at 220 parameters).  Each thread keeps its
  // own: a partial handed over goes back to the thread that filled it, whose cache still holds
  // its lines, where one store for all gave it to whichever thread came next, which then drew
  // the whole matrix over from another core at every block.  Never destroyed, as the pass's
  // peak store (the threads live to the end of the process).
  using Partials = std::vector<std::unique_ptr<Normal_Equations_Partial>>;
  thread_local Partials* own = nullptr;
  static std::mutex store_lock;
  std::vector<std::unique_ptr<Normal_Equations_Partial>> block_sums(static_cast<std::size_t>(blocks));
  std::vector<Partials*> block_owner(static_cast<std::size_t>(blocks), nullptr);
  Peak_Profiles::Normal_Equations_Total total;
  Peak_Profiles::Profile_Point_State_Type last_state = Peak_Profiles::Profile_Point_State;
  Peak_Profiles::Phase_Pattern_Table<std::array<float, 7>> last_pearson = Peak_Profiles::Pearson_VII_Constants;
  const auto work = [&](int b) {
    if (DERIV.lbound() != deriv_lo || DERIV.ubound() != deriv_hi) DERIV.allocate(deriv_lo, deriv_hi, 0.0f);
    std::unique_ptr<Normal_Equations_Partial> sum;
    {
      const std::lock_guard<std::mutex> lk(store_lock);
      if (!own) own = new Partials;
      if (!own->empty()) {
        sum = std::move(own->back());
        own->pop_back();
      }
    }
    block_owner[std::size_t(b)] = own;
    if (!sum) sum = std::make_unique<Normal_Equations_Partial>();
    Peak_Profiles::Collect_Normal_Equations(sum.get(), npar);
    const int first = b * Points_Per_Block + 1, last = std::min(npts, first + Points_Per_Block - 1);
    for (int i = first; i <= last; ++i)
      if (Point_Needs_Routine(Point_Reach(i, n, packed), background_points)) routines.yi(i, n, TXV(i, n));
    Peak_Profiles::Collect_Normal_Equations(nullptr, npar);
    block_sums[std::size_t(b)] = std::move(sum);
    if (b == blocks - 1) {
      last_state = Peak_Profiles::Profile_Point_State;
      last_pearson = Peak_Profiles::Pearson_VII_Constants;
    }
  };
  const auto finish = [&](int b) {
    std::unique_ptr<Normal_Equations_Partial>& sum = block_sums[std::size_t(b)];
    Peak_Profiles::Add_Partial_Normal_Equations(*sum, total);
    const std::lock_guard<std::mutex> lk(store_lock);
    block_owner[std::size_t(b)]->push_back(std::move(sum));
  };
  platform::Run_Ordered_Blocks(blocks, work, finish);
  Peak_Profiles::Add_Total_Normal_Equations(total);
  Peak_Profiles::Profile_Point_State = last_state;
  Peak_Profiles::Pearson_VII_Constants = last_pearson;
}

}  // namespace

void Powder_Pattern_Pass(int n) {
  using namespace Run_Dimensions;
  Write_Message_Value(" Calculation for pattern:", n, 0.0f, 1);
  int hg_flag = 0, hl_flag = 0;
  Negative_Width_Flag = false;
  const Routine_Pair routines = Pattern_Routines(n);
  auto& st = Reliability_Factors::Pattern_Statistics[std::size_t(n)];
  st.N_Points = st.N_Bragg_Points = 0;
  const bool background_points = Recompute_Background[std::size_t(n)];
  const int npts = Pattern(n).NPTS;
  Peak_Profiles::Begin_Pass_Peak_Values(n, npts);
  // The counts of points and Bragg points and the last reflection reached, over the threads in
  // fixed ranges of points added in order (whole numbers: the same with any number of threads).
  struct Reach_Counts {
    int points = 0, bragg = 0, r_last = 0;
  };
  std::vector<Reach_Counts> counts(std::size_t((npts + Points_Per_Count - 1) / Points_Per_Count));
  const Peak_Profiles::KR_Divisor packed(MaxREFLX);
  platform::Run_Ranges(1, npts, Points_Per_Count, [&](int lo, int hi) {
    // Counted apart and stored once: the ranges' counts share cache lines, which a count
    // kept in place would pass from core to core at every point.
    Reach_Counts c;
    for (int i = lo; i <= hi; ++i) {
      const auto reach = Point_Reach(i, n, packed);
      if (!reach) continue;
      ++c.points;
      if (!Bragg_Point(*reach)) continue;
      ++c.bragg;
      c.r_last = std::max(c.r_last, reach->last);
    }
    counts[std::size_t((lo - 1) / Points_Per_Count)] = c;
  });
  int r_last = 0;
  for (const Reach_Counts& c : counts) {
    st.N_Points += c.points;
    st.N_Bragg_Points += c.bragg;
    r_last = std::max(r_last, c.r_last);
  }
  if (routines.yi) {
    // Every reflection that a point reaches has its terms worked out first (the structure
    // factors among them; over the threads where that cannot change the result, the listing
    // lines of repaired widths kept in order); then the points, which read them only.
    Peak_Profiles::Hold_Reflections_In_Ring(r_last);
    Peak_Profiles::Calc_Pass_Reflection_Terms(routines.terms, n, r_last, hg_flag, hl_flag);
    if (!QZTV_CW_Profiles::Prof_Tables_Ready) QZTV_CW_Profiles::Init_Prof_Tables();
    Points_By_Blocks(n, routines, background_points);
  }
  Width_Warning(hg_flag != 0, "GAUSSIAN", n);
  if (hg_flag != 0 && Repaired_Variance_Reaches_Points(n)) Gaussian_Width_Repaired = true;
  Width_Warning(hl_flag != 0, "LORENTZIAN", n);
  Reliability_Factors::Keep_Pass_Intensities(n);
}

void Powder_Pattern_Pass() {
  Write_Screen_Line("Calculation of Yi for all points + Normal Matrix & Vector...");
  Gaussian_Width_Repaired = false;
  for (int n = 1; n <= Run_Dimensions::NPATT; ++n)
    if (Powder(n)) Powder_Pattern_Pass(n);
}

void Integrated_Pattern_Pass(int npar) {
  for (int n = 1; n <= Run_Dimensions::NPATT; ++n) {
    if (!Refined(n)) continue;
    if (Job.Cry == 4) {
      if (Phase_Pattern(1, n).Integrated.Itypdata == 2) {
        Write_Screen_Line(" Simulation of flipping ratios");
        std::array<float, Engine_Limits::NPHT> ratios{};
        Strfac_Dispatch::Simulate_Flipping_Ratios(n, ratios);
      } else {
        Write_Screen_Line(" Simulation of single crystal intensities");
        Strfac_Dispatch::Simulate_Sxtal_Intensities(n);
      }
      continue;
    }
    if (Control_File::Single_Pattern_Layout)
      Write_Screen_Line(" Calculation of Integrated intensities/Flipping ratios + Normal Matrix & vector...");
    const bool domains = Job.Any_Domains;
    if (Pattern(n).Uni == 10) {
      if (domains)
        Laue_Intensities::Calc_Laue_Intensities_Domains(n, npar);
      else
        Laue_Intensities::Calc_Laue_Intensities(n, npar);
    } else if (domains) {
      Strfac_Dispatch::Calc_Sxtal_Intensities_Domains(n, npar);
    } else {
      Strfac_Dispatch::Calc_Sxtal_Intensities(n, npar);
    }
  }
}

float Covariance_Chi2 = 0.0f;
float Covariance_Floor = 1.0f;

namespace {

// A powder pattern's term of chi2: its weighted residual sum over its Bragg points less its
// share of the parameters (as many points as parameters, or fewer, would divide by zero or
// flip the sign).
float Bragg_Point_Term(float sum, int bragg_points, int per_pattern) {
  return sum / float(std::max(bragg_points - per_pattern, 1));
}

bool Profile_Term(int n) { return Refined(n) && Job.Cry == 0 && !Pattern(n).Integrated_Pattern; }

}  // namespace

std::vector<int> Cycle_Bragg_Points() {
  std::vector<int> counts(std::size_t(std::max(Run_Dimensions::NPATT, 0)) + 1, 0);
  for (int n = 1; n <= Run_Dimensions::NPATT; ++n)
    counts[std::size_t(n)] = Reliability_Factors::Pattern_Statistics[std::size_t(n)].N_Bragg_Points;
  return counts;
}

float Cycle_Chi2_Over_Bragg_Points(const std::vector<int>& counts, int npar) {
  float chi2 = Job.Global_Chi2_Bragg;
  const int per_pattern = Reliability_Factors::Parameters_Per_Pattern(npar);
  for (int n = 1; n <= Run_Dimensions::NPATT && std::size_t(n) < counts.size(); ++n) {
    if (!Profile_Term(n)) continue;
    const auto& st = Reliability_Factors::Pattern_Statistics[std::size_t(n)];
    const float t = Pattern_Weight(n) * st.Sum_W_Diff2;
    chi2 += Bragg_Point_Term(t, counts[std::size_t(n)], per_pattern) - Bragg_Point_Term(t, st.N_Bragg_Points, per_pattern);
  }
  return chi2;
}

float Cycle_Chi2(int cycle, int npar, bool final_call) {
  const int npatt = Run_Dimensions::NPATT;
  if (final_call && Job.Cry != 0) return Job.Global_Chi2_Bragg;
  float chi2 = 0.0f;
  double residuals = 0.0;
  long observations = 0;
  double weighted_observations = 0.0;
  bool integrated = false;
  Job.Weighted_Residual_Sum = 0.0f;
  const int per_pattern = Reliability_Factors::Parameters_Per_Pattern(npar);
  for (int n = 1; n <= npatt; ++n) {
    if (!Refined(n)) continue;
    if (Job.Cry == 0 && !Pattern(n).Integrated_Pattern) {
      Reliability_Factors::Calc_Scor(n, cycle, final_call ? 123 : 0);
      const auto& st = Reliability_Factors::Pattern_Statistics[std::size_t(n)];
      const float t = Pattern_Weight(n) * st.Sum_W_Diff2;
      Job.Weighted_Residual_Sum += t;
      chi2 += Bragg_Point_Term(t, st.N_Bragg_Points, per_pattern);
      residuals += double(t);
      // A pattern of weight 0 adds nothing to the sums the shifts come from, so its points are
      // no observations of the fit: counted, they would shrink every deviation.
      if (Pattern_Weight(n) > 0.0f) {
        observations += st.N_Bragg_Points;
        weighted_observations += double(Pattern_Weight(n)) * double(st.N_Bragg_Points);
      }
    } else if (Pattern(n).Integrated_Pattern || Job.Cry == 0 || Control_File::Single_Pattern_Layout) {
      chi2 += Integrated_Chi2(n, cycle, final_call);
      integrated = true;
    }
  }
  Covariance_Chi2 = integrated || Job.Cry != 0 ? chi2 : float(residuals / double(std::max(observations - long(npar), 1L)));
  Covariance_Floor = integrated || Job.Cry != 0 || observations <= 0 ? 1.0f : float(weighted_observations / double(observations));
  Job.Global_Chi2_Bragg = chi2;
  return chi2;
}

}  // namespace Least_Squares
