// The intensities a profile matching carries from cycle to cycle must be those of the minimum
// of the chi2 the least squares works on, with the weights the least squares gives the points
// under the pattern's scheme (Iwg): for each intensity I_k the derivative of that chi2,
// -2 sum_i w_i (y_i - yc_i) phi_ik, vanishes where the cycles leave them.  Shared with 1/VAR
// instead (the observed variance: 1 under the unit weights of Iwg 2), they sat percents off
// it; shared over the partition's window of Wdt widths, the time-of-flight intensities missed
// the decay tails the fit puts under them.  The jobs run in this process through the run
// driver, with the real control-file and data readers; the stage after the cycles sums the
// derivative of every intensity with the weights written out here from the schemes, not taken
// from the engine.  The same jobs rerun from the files they rewrote stay where they ended.
//
// The jobs: LaB6 (K-alpha doublet, polynomial background) on the general constant-wavelength
// routine, which applies every scheme, and on the fast pass (Opt 1), which weights by 1/VAR
// under every scheme; and a time-of-flight bank of Na2Ca3Al2F14 + CaF2 (the bundled bank from
// 20000 to 88000 microseconds, where its range cuts no peak), with each scheme.
#include "engine/dimensions/Pattern_Points.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/least_squares/Normal_Equations.h"
#include "engine/least_squares/Refinement_Cycles.h"
#include "engine/least_squares/Reliability_Factors.h"
#include "engine/profiles/pattern/Pass_Peak_Values.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"
#include "engine/profiles/pattern/Tof_Energy_Profiles.h"
#include "engine/profiles/Background_Point.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/run/Run_Job.h"
#include "engine/services/Run_IO.h"
#include "engine/services/tests/test_support.h"
#include "engine/state/Calculation_Modes.h"
#include "engine/state/Engine_State.h"
#include "platform/units.h"
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace profile_matching_weights_test {

namespace {

using console_test::File_Lines;
using console_test::Run_Console;
using console_test::Write_File;
using Engine_State::Pattern;
namespace rd = Run_Dimensions;

struct Weights_Job {
  const char* name;
  bool tof;        // the time-of-flight bank, else LaB6
  int iwg;         // weighting scheme
  bool opt;        // the optimised passes (the fast pass of LaB6)
  bool converges;  // within the job's cycles (under Iwg 2 the cycles of these jobs go on moving)
  double median_bound, p90_bound;  // of |derivative| / size over the intensities
  // The time-of-flight bank with the Ikeda-Carpenter shape (Npr 13) in place of the
  // back-to-back exponentials, its moderator constant kappa (beta1) given.
  bool ikeda_carpenter = false;
  // An excluded region of the bank (low and high time of flight), or none.
  const char* excluded = nullptr;
};

void PrintTo(const Weights_Job& e, std::ostream* os) { *os << e.name; }

// a, b, c, d, e, f of the WGHT line: a relative term of 1 %.
constexpr double A = 0.01, B = 0.0, C = 0.0, F = 0.3333;
const char* const Wght_Line = "WGHT    0.0100   0.0000   0.0000   0.0000   0.0000   0.3333  fixed";

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  return text;
}

// The bank of the bundled time-of-flight job from 20000 to 88000 microseconds: the points
// copied as they are, the BANK line given their number and range.
void Write_Tof_Bank(const std::string& path) {
  const std::vector<std::string> lines = File_Lines(std::string(EXAMPLES_DIR) + "/PG3_22048.gsa");
  std::vector<std::string> head, points;
  std::string bank;
  double first = 0, last = 0;
  for (const std::string& l : lines) {
    if (l.rfind("BANK", 0) == 0) {
      bank = l;
      continue;
    }
    if (bank.empty()) {
      head.push_back(l);
      continue;
    }
    std::istringstream in(l);
    double x = 0, y = 0, e = 0;
    if (!(in >> x >> y >> e) || x < 20000.0 || x > 88000.0) continue;
    if (points.empty()) first = x;
    last = x;
    points.push_back(l);
  }
  ASSERT_FALSE(bank.empty());
  ASSERT_GT(points.size(), 3000u);
  const std::vector<std::string> w = end_to_end::Words(bank);
  char line[128];
  std::snprintf(line, sizeof line, "BANK %s %zu %zu SLOG %10ld %10ld  %s %s %s", w[1].c_str(), points.size(),
                points.size(), long(first), long(last) + 1, w[7].c_str(), w[8].c_str(), w[9].c_str());
  head.push_back(line);
  head.insert(head.end(), points.begin(), points.end());
  Write_File(path, Joined(head));
}

// The job's control file and data in the scratch directory, as `stem`.pcr and its data file.
struct Prepared {
  std::string stem, data;
};
Prepared Prepare(const Weights_Job& e) {
  Prepared p;
  std::vector<std::string> lines;
  if (e.tof) {
    p = {"tof_pm", "tof_pm.gsa"};
    Write_Tof_Bank(test_scratch::Path(p.data));
    lines = File_Lines(std::string(TESTDATA_DIR) + "/nac_caf2_tof_pm.pcr");
  } else {
    p = {"lab6", "NIST660CBI.gsas"};
    end_to_end::Copy_Example(p.data);
    lines = File_Lines(std::string(EXAMPLES_DIR) + "/lab6.pcr");
  }
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].rfind("!Job Npr Nph", 0) == 0) {
      std::string& job = lines[i + 1];
      job.replace(32, 4, "   " + std::to_string(e.iwg));  // Iwg, the 9th field
      job.replace(68, 4, e.opt ? "   1" : "   0");          // Opt, the 18th
      if (e.iwg == 3) lines.insert(lines.begin() + std::ptrdiff_t(i + 2), Wght_Line);
    }
  }
  if (e.ikeda_carpenter)
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      if (lines[i].rfind("!Job Npr Nph", 0) == 0) lines[i + 1].replace(4, 4, "  13");
      if (lines[i].rfind("!Nat Dis Ang", 0) == 0) lines[i + 1].replace(lines[i + 1].size() - 8, 4, "  13");
      if (lines[i].rfind("!      Pref1      Pref2        alph0", 0) == 0) {
        std::string& v = lines[i + 1];
        v.replace(v.size() - 8, 8, "20.00000");
      }
    }
  if (e.excluded)
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      if (lines[i].rfind("!Job Npr Nph", 0) == 0) lines[i + 1].replace(16, 4, "   1");  // Nex
      if (lines[i].rfind("!NCY", 0) == 0) {
        lines.insert(lines.begin() + std::ptrdiff_t(i + 2),
                     {"! Excluded regions (LowT  HighT) for Pattern#  1", e.excluded});
        break;
      }
    }
  // LaB6 under Iwg 2 settles within 40 cycles (the printed chi2, of unit weights, is some 10^4:
  // its change never falls to the 0.001 of convergence).
  for (std::size_t i = 0; i + 1 < lines.size() && !e.tof; ++i)
    if (lines[i].rfind("!NCY", 0) == 0) lines[i + 1].replace(0, 3, " 40");
  // Rewritten in place, so that a rerun reads back what the run carried.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i)
    if (lines[i].rfind("!Ipr Ppl Ioc Mat Pcr", 0) == 0) lines[i + 1].replace(16, 4, "   1");
  Write_File(test_scratch::Path(p.stem + ".pcr"), Joined(lines));
  return p;
}

// The weight of point i of pattern 1 by the scheme, from the observed count, the calculated
// one with background and the variance the pass left.
double Scheme_Weight(const Weights_Job& e, int i, double yc) {
  const double yo = rd::Y(i, 1), var = rd::VAR(i, 1);
  if (e.opt && !e.tof) return 1.0 / var;  // the fast pass: 1/VAR whatever the scheme
  switch (e.iwg) {
    case 2: {
      const double s = 0.2 * (2.0 * yc + yo) / 3.0;
      return 1.0 / (s * s + var);
    }
    case 3: {
      const double P = F * yo + (1.0 - F) * yc;
      return 1.0 / (B * P + (A * P) * (A * P) + var + C);
    }
    default:
      return 1.0 / var;  // VAR: the observed variance, or (Iwg 1) the one of the calculated count
  }
}

// What the stage after the cycles found: per intensity (a doublet's two lines together) the
// derivative sum_i w (y - yc) phi and its size sum_i w yc phi, over the Bragg part of yc.
struct Condition {
  std::map<int, double> derivative, size;
  int calculation_mode = -1;
  bool converged = false;
};
Condition Found;
Weights_Job Current;
constexpr int Extraction_Rounds = 30;

// After the cycles: the intensities carried on alone, then one more pass over the points with
// them and the values the cycles ended with, as the first cycle of a rerun would make it; then
// the sums.
void Cycles_Then_Condition(int& abort_flag, int parameters) {
  Run_Driver::Engine_Stages.Refinement_Cycles(abort_flag, parameters);
  Peak_Profiles::Order_Contributing_Reflections(1, Pattern(1).NPTS);
  Least_Squares::Recompute_Backgrounds();
  // The intensities alone carried on, the refined values held, until they stand still: the
  // sums then show where the carrying puts them, not how far the last cycle left them.
  for (int round = 0; round < Extraction_Rounds; ++round) {
    Least_Squares::Powder_Pattern_Pass(1);
    Reliability_Factors::Pattern_R_Factors(false, 0);
  }
  Least_Squares::Powder_Pattern_Pass(1);
  Found = {};
  Found.calculation_mode = Engine_State::Calculation_Mode[0];
  const int npts = Pattern(1).NPTS;
  const float* kept = Peak_Profiles::Kept_Values(1);
  // A reflection centred in an excluded region is not fitted: it keeps its intensity, and the
  // counts its tails reach outside the region set nothing.
  std::map<int, bool> unfitted;
  const auto not_fitted = [&unfitted](int k) {
    const auto at = unfitted.find(k);
    if (at != unfitted.end()) return at->second;
    const int phase = Reflection_Input::Decode_Irefs(rd::IREFS(k, 1)).phase;
    return unfitted[k] = Pattern_Points::In_Excluded_Region(1, Reliability_Factors::Bragg_Peak_Position(1, phase, k));
  };
  for (int i = 1; i <= npts; ++i) {
    const auto range = Peak_Profiles::Unpack_KR(rd::KR(i, 1));
    if (rd::KR(i, 1) == std::int64_t(rd::MaxREFLX) || range.first < 1 || range.last < range.first) continue;
    const double b = Peak_Profiles::Background_At_Point(i, 1);
    const double bragg = rd::YC(i, 1), r = rd::Y(i, 1) - b - bragg;
    const double w = Scheme_Weight(Current, i, bragg + b);
    const Peak_Profiles::Kept_Point at = Peak_Profiles::Kept_Point_At(1, i);
    for (int k = range.first; k <= range.last; ++k) {
      if (not_fitted(k)) continue;
      double phi = 0.0;
      if (Current.tof) {
        float v = 0.0f;
        Peak_Profiles::Profile_Value_Tof(i, k, 1, v);
        phi = v;
      } else {
        if (k < at.first || k >= at.end) continue;
        const float v = kept[std::size_t(at.base + k)];
        if (v != v) continue;  // left out by the pass
        phi = v * rd::REFS(k, 3, 1) * rd::CORR(k, 1);
      }
      const int line = Reliability_Factors::Doublet_First_Line(1, Reflection_Input::Decode_Irefs(rd::IREFS(k, 1)).phase, k);
      const int owner = line > 0 ? line : k;
      Found.derivative[owner] += w * r * phi;
      Found.size[owner] += w * bragg * phi;
    }
  }
}

const std::string Chi2_Text = "Global user-weigthed Chi2 (Bragg contrib.):";
const std::string Converged_Text = "Convergence reached at this CYCLE !!!!: CYCLE No.";

class ProfileMatchingWeights : public ::testing::TestWithParam<Weights_Job> {};

TEST_P(ProfileMatchingWeights, CarriedIntensitiesAreAtTheLeastSquaresMinimum) {
  const Weights_Job& e = GetParam();
  const Prepared p = Prepare(e);
  if (HasFatalFailure()) return;
  Current = e;
  {
    engine_test::In_Scratch_Directory here;
    engine_test::Screen_Capture screen("screen_" + p.stem + ".txt");
    Run_Driver::Stages = Run_Driver::Engine_Stages;
    Run_Driver::Stages.Refinement_Cycles = &Cycles_Then_Condition;
    Run_IO::Job_Code = p.stem;
    const auto dot = p.data.rfind('.');
    Run_IO::Data_File_Names(1) = p.data.substr(0, dot);
    Run_IO::Data_File_Ext(1) = p.data.substr(dot);
    Run_Driver::Run_Job();
    Run_Driver::Stages = Run_Driver::Engine_Stages;
    for (const std::string& line : screen.lines())
      if (line.find(Converged_Text) != std::string::npos) Found.converged = true;
  }
  platform::Close_All_Units();
  if (e.converges) {
    ASSERT_TRUE(Found.converged) << e.name << " did not converge";
  }
  if (!e.tof) {
    EXPECT_EQ(Found.calculation_mode == 5, e.opt) << "mode " << Found.calculation_mode;
  }
  ASSERT_GT(Found.size.size(), 20u);
  double largest = 0.0;
  for (const auto& [k, s] : Found.size) largest = std::max(largest, s);
  // |derivative| / size of every intensity that carries weight (peaks lost in the background
  // or under a far stronger one set nothing), in increasing order.
  std::vector<double> relative;
  for (const auto& [k, s] : Found.size)
    if (s >= 1.0e-3 * largest) relative.push_back(std::abs(Found.derivative[k]) / s);
  ASSERT_GT(relative.size(), 20u);
  std::sort(relative.begin(), relative.end());
  const double median = relative[relative.size() / 2], p90 = relative[relative.size() * 9 / 10];
  EXPECT_LT(median, e.median_bound) << e.name << ": median of " << relative.size();
  EXPECT_LT(p90, e.p90_bound) << e.name << ": 90th percentile of " << relative.size();
}

// The global chi2 of every listing of a console run of the prepared job, and the cycle its
// convergence line names (0: none).
struct Run_End {
  std::vector<double> cycles;
  int converged_at = 0;
};
Run_End Console_Run(const Prepared& p) {
  const auto run = Run_Console(test_scratch::Dir(), {p.stem, p.data});
  EXPECT_EQ(run.status, 0) << run.text;
  Run_End end;
  for (const std::string& line : run.output) {
    if (const auto at = line.find(Chi2_Text); at != std::string::npos)
      end.cycles.push_back(std::atof(line.c_str() + at + Chi2_Text.size()));
    if (const auto at = line.find(Converged_Text); at != std::string::npos)
      end.converged_at = std::atoi(line.c_str() + at + Converged_Text.size());
  }
  return end;
}

// The converged job run again from the control file and reflection list it rewrote stays where
// it ended: within 1 % and never above it by more, converging again within a few cycles.  A
// job whose cycles do not converge ends its first run without climbing over its last five
// listings.
TEST_P(ProfileMatchingWeights, RerunOfTheRewrittenFileStaysAtItsChi2) {
  const Weights_Job& e = GetParam();
  const Prepared p = Prepare(e);
  if (HasFatalFailure()) return;
  const Run_End first = Console_Run(p);
  ASSERT_GE(first.cycles.size(), 6u) << e.name;
  if (e.converges) {
    ASSERT_GT(first.converged_at, 0) << "the first run of " << e.name << " did not converge";
  } else {
    for (std::size_t n = first.cycles.size() - 4; n < first.cycles.size(); ++n)
      EXPECT_LE(first.cycles[n], first.cycles[n - 1] * (1.0 + 1e-3)) << e.name << " climbs at listing " << n + 1;
  }
  const double end = first.cycles.back();
  const Run_End second = Console_Run(p);
  ASSERT_FALSE(second.cycles.empty());
  EXPECT_NEAR(second.cycles.back(), end, 1e-2 * end) << e.name;
  for (const double c : second.cycles) EXPECT_LE(c, end * (1.0 + 1e-2)) << e.name << ": the rerun climbs";
  if (e.converges) {
    // A converged run ends where its rerun ends: one whose intensity grew back from nothing by
    // a factor a cycle was called converged 1.1 % above it.
    EXPECT_NEAR(second.cycles.back(), end, 2e-3 * end) << e.name;
    EXPECT_GT(second.converged_at, 0) << "the rerun of " << e.name << " did not converge";
    // A profile matching converges once chi2 has stood still over windows of cycles, at the
    // seventh at the earliest; a rerun whose intensities drift by a printed digit along their
    // flat directions takes some twenty.
    EXPECT_LE(second.converged_at, 30) << e.name;
  }
}

// The bounds, on |derivative| / size: the time-of-flight routine puts the peaks where the
// share takes them, and there the condition holds to the rounding of the sums once the
// intensities stand still (median some 1e-7).  Shared with 1/VAR, the medians were 3.4 %
// (Iwg 2) and 0.18 % (Iwg 3, a tenth above 1.2 %); without the decay tails 2e-5 under every
// scheme.  LaB6 keeps some 0.4 % under every scheme, alike, between the share's own evaluation
// of the peaks and the values the pass kept; 1/VAR under Iwg 2 left half of them 1.9 % off.
// The Ikeda-Carpenter bank ends at a median of some 4e-8; shared with a moderator constant of
// 0 (the share never set the one the pass uses) it sat at 1.4e-5.
INSTANTIATE_TEST_SUITE_P(Schemes, ProfileMatchingWeights,
                         ::testing::Values(Weights_Job{"lab6_iwg0", false, 0, false, true, 1e-2, 1e-2},
                                           Weights_Job{"lab6_iwg3", false, 3, false, true, 1e-2, 1e-2},
                                           Weights_Job{"lab6_iwg2", false, 2, false, false, 1e-2, 1e-2},
                                           Weights_Job{"lab6_fast_iwg2", false, 2, true, false, 1e-2, 1e-2},
                                           Weights_Job{"tof_iwg0", true, 0, false, true, 1e-5, 2e-4},
                                           Weights_Job{"tof_iwg1", true, 1, false, true, 1e-5, 2e-4},
                                           Weights_Job{"tof_iwg2", true, 2, false, false, 1e-5, 2e-4},
                                           Weights_Job{"tof_iwg3", true, 3, false, true, 1e-5, 2e-4},
                                           Weights_Job{"tof_ikeda_carpenter", true, 0, false, true, 1e-6, 2e-4, true},
                                           Weights_Job{"tof_excluded", true, 0, false, true, 1e-5, 2e-4, false,
                                                       "    43550.00    43750.00"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace

}  // namespace profile_matching_weights_test
