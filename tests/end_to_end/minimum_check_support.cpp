// The minimum check of a refinement's end point (see minimum_check_support.h).
//
// The moves go through the cycle listing as a solved shift does (RJAC the identity, VX the move,
// relaxation 1, no listing written): so every value the listing works out from the refined
// slots (the cell from its metric terms, the wavelengths, the repairs of values out of range)
// follows the move as it follows a cycle's shifts. The job's records, the extracted intensities
// (which the listing updates from the last pass) and the normal equations are put back before
// each point and the intensities again after its listing, so each point differs from the end by
// its move alone; a last pass at the end point must give the end's chi2 again, or the moves
// leaked into each other. (Not always to the bit: a pass of a profile matching right after one
// with a width moved by an esd gives a chi2 a part in 10^8 from the one it gives after a pass at
// the end point, and the pass after that gives the end's again.)
#include "tests/end_to_end/minimum_check_support.h"

#include "engine/control_file/Control_File_Frame.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/least_squares/Normal_Equations.h"
#include "engine/least_squares/Refinement_Cycles.h"
#include "engine/dimensions/Irefs_Code.h"
#include "engine/least_squares/Reliability_Factors.h"
#include "engine/profiles/Background_Point.h"
#include "engine/results/Cycle_Results.h"
#include "engine/run/Run_Job.h"
#include "engine/run/tests/cycle_pass.h"
#include "engine/services/Run_IO.h"
#include "engine/services/tests/test_support.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Job_Records.h"
#include "engine/state/Phase_Kinds.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <tuple>
#include <utility>

namespace {

using Engine_State::Job;

// Everything a move changes that the next point must not see: the records that hold every
// refined value with what the listing works out from them, the domain populations, the
// extracted intensities, the normal equations, and the reflections' widths as the last pass
// stored them (which the listing's partition of a profile matching and the windows found
// again read before a pass works them out anew).
struct End_State {
  Engine_State::Job_Records records;
  platform::Array1<Engine_State::Magnetic_Domain_Set> domains;
  Engine_State::Refinement_Controls_Record controls;
  platform::Array2<float> ff, rjac;
  platform::Array1<float> vx;
  std::vector<std::pair<float, float>> widths;  // REFS(k, 1, n) and HALFL(k, n)

  void Take() {
    records.Take();
    domains = Engine_State::Magnetic_Domain_Sets;
    controls = Engine_State::Refinement_Controls;
    ff = Run_Dimensions::FF;
    rjac = Run_Dimensions::RJAC;
    vx = Run_Dimensions::VX;
    widths.clear();
    for (int n = 1; n <= Run_Dimensions::NPATT; ++n)
      for (int k = Run_Dimensions::REFS.lbound(1); k <= Run_Dimensions::REFS.ubound(1); ++k)
        widths.push_back({Run_Dimensions::REFS(k, 1, n), Run_Dimensions::HALFL(k, n)});
  }
  void Restore() const {
    records.Restore();
    Engine_State::Magnetic_Domain_Sets = domains;
    Engine_State::Refinement_Controls = controls;
    Run_Dimensions::FF = ff;
    Run_Dimensions::RJAC = rjac;
    Run_Dimensions::VX = vx;
    std::size_t w = 0;
    for (int n = 1; n <= Run_Dimensions::NPATT; ++n)
      for (int k = Run_Dimensions::REFS.lbound(1); k <= Run_Dimensions::REFS.ubound(1); ++k, ++w)
        std::tie(Run_Dimensions::REFS(k, 1, n), Run_Dimensions::HALFL(k, n)) = widths[w];
  }
};

// What the least squares lowers: the weighted residual sum of the powder patterns (each
// pattern's W_PAT times its sum of w (yo - yc)^2), plus the chi2 of the integrated intensities.
// The printed global chi2 divides each pattern's part by its count of points under the peaks
// less its share of the parameters: a move of the cell or of a width shifts peak windows across
// points, and a count changed by one moves chi2 by a part in some thousands though the residual
// has not moved; and in a job of several patterns of different counts the least squares does not
// lower that sum of ratios but the plain sum. So the powder part is compared in the end's chi2
// units: the end's powder chi2 times the ratio of the residual sums.
struct Residual {
  double powder = 0.0, powder_chi2 = 0.0, integrated_chi2 = 0.0;
};

Residual Residual_Of_Pass(int cycle, int npar) {
  Residual r;
  const double chi2 = Least_Squares::Cycle_Chi2(cycle, npar, false);
  const int per_pattern = Reliability_Factors::Parameters_Per_Pattern(npar);
  for (int n = 1; n <= Run_Dimensions::NPATT; ++n) {
    const auto& pt = Engine_State::Pattern(n);
    if (pt.Pattern_Flag == 0 || pt.Integrated_Pattern || Job.Cry != 0) continue;
    const auto& st = Reliability_Factors::Pattern_Statistics[std::size_t(n)];
    const double t = double(Control_File::W_PAT[std::size_t(n - 1)]) * double(st.Sum_W_Diff2);
    r.powder += t;
    r.powder_chi2 += t / double(std::max(st.N_Bragg_Points - per_pattern, 1));
  }
  r.integrated_chi2 = chi2 - r.powder_chi2;
  return r;
}

Residual End_Residual;

double In_Chi2_Units(const Residual& r) {
  const double powder = End_Residual.powder > 0.0 ? End_Residual.powder_chi2 * (r.powder / End_Residual.powder) : 0.0;
  return powder + r.integrated_chi2;
}

// The chi2 of the end point with parameter k (0: none) moved by `move` in its refined units.
Residual Moved(const End_State& end, int k, float move, int cycle, int npar) {
  using namespace Run_Dimensions;
  end.Restore();
  // An ordinary cycle's listing, written nowhere: not the last cycle, no listing of every cycle.
  Job.NCY = std::max(Job.NCY, cycle + 1);
  Job.Sho = 1;
  auto& c = Engine_State::Refinement_Controls;
  c.R_at = c.R_an = c.R_pr = c.R_gl = 1.0f;
  cycle_pass::Clear_Normal_Equations(npar);
  for (int i = 1; i <= npar; ++i) RJAC(i, i) = 1.0f;
  if (k >= 1) VX(k) = move;
  int listed = cycle, status = 0;
  Least_Squares::Apply_Shifts();
  Least_Squares::Write_Cycle_Results(listed, status);
  FF = end.ff;  // the extracted intensities held
  cycle_pass::Cycle_Pass(cycle, npar);
  return Residual_Of_Pass(cycle, npar);
}

minimum_check::Outcome Found;
minimum_check::Job_Files Asked;
engine_test::Screen_Capture* Screen = nullptr;

// Half a unit of the last digit of the chi2 as the cycles print it (four significant digits, G12.4),
// at least the rounding of the single-precision chi2 itself.
double Printed_Noise(double chi2) {
  const double a = std::abs(chi2);
  if (!(a > 0.0) || !std::isfinite(a)) return 0.0;
  return std::max(0.5 * std::pow(10.0, std::floor(std::log10(a)) - 3.0), 1.0e-6 * a);
}

// How far above the calculated pattern the net counts under a reflection's peak must be, in
// deviations of the whole pattern's misfit, for an intensity at its floor to be named; and what
// "at its floor" is, as a part of the largest intensity of its phase.
constexpr double Floor_Pull_Deviations = 5.0;
constexpr double Floor_Part = 1.0e-6;

// The profile-matching intensities at their floor under counts well above the calculated
// pattern, from the pass at the end point: over the points within half its width of its peak,
// r = y - background - yc and w = 1 / the observed variance, sum w r / sqrt(sum w) against the
// root mean square of r sqrt(w) over the pattern (the misfit a peak of the pattern is fitted
// to), and sum(w r)^2 / sum w the fall of the residual that a flat peak over those points fitted
// to them would give.
void Name_Intensities_At_Floor(double end_chi2, double end_residual, double tolerance, std::vector<minimum_check::Lower_Point>& lower) {
  using namespace Run_Dimensions;
  for (int p = 1; p <= NPATT; ++p) {
    const auto& pt = Engine_State::Pattern(p);
    if (pt.Pattern_Flag == 0 || pt.Integrated_Pattern || Job.Cry != 0) continue;
    const int npts = pt.NPTS;
    double misfit = 0.0;
    int counted = 0;
    for (int i = 1; i <= npts; ++i) {
      if (!(VAR(i, p) > 0.0f)) continue;
      const double r = double(Y(i, p)) - double(Peak_Profiles::Background_At_Point(i, p)) - double(YC(i, p));
      misfit += r * r / double(VAR(i, p));
      ++counted;
    }
    if (counted == 0) continue;
    const double spread = std::sqrt(std::max(misfit / counted, 1.0));
    int nref = 0;
    for (int j = 1; j <= Job.Nph; ++j) nref += Engine_State::Phase_Pattern(j, p).NREF;
    for (int j = 1; j <= Job.Nph; ++j) {
      if (!Engine_State::Phase_Kind(Engine_State::Phase(j).Jbt).profile_matching_fixed_scale) continue;
      std::vector<int> ks;
      float largest = 0.0f;
      for (int k = 1; k <= nref; ++k) {
        if (Reflection_Input::Decode_Irefs(IREFS(k, p)).phase != j) continue;
        ks.push_back(k);
        largest = std::max(largest, FF(k, p));
      }
      if (!(largest > 0.0f)) continue;
      for (const int k : ks) {
        if (FF(k, p) > Floor_Part * largest) continue;
        const double X = Reliability_Factors::Bragg_Peak_Position(p, j, k), half = 0.5 * double(REFS(k, 1, p));
        double rw = 0.0, ww = 0.0;
        for (int i = 1; i <= npts; ++i) {
          if (std::abs(double(TXV(i, p)) - X) > half || !(VAR(i, p) > 0.0f)) continue;
          const double w = 1.0 / double(VAR(i, p));
          rw += w * (double(Y(i, p)) - double(Peak_Profiles::Background_At_Point(i, p)) - double(YC(i, p)));
          ww += w;
        }
        if (!(ww > 0.0)) continue;
        const double pull = rw / std::sqrt(ww) / spread;
        const double chi2 = end_chi2 - (end_residual > 0.0 ? rw * rw / ww * end_chi2 / end_residual : 0.0);
        if (!(pull > Floor_Pull_Deviations) || !(chi2 < end_chi2 - tolerance)) continue;
        const auto hkl = Reflection_Input::Decode_Irefs(IREFS(k, p));
        lower.push_back({"I(" + std::to_string(hkl.h) + " " + std::to_string(hkl.k) + " " + std::to_string(hkl.l) +
                             ") ph" + std::to_string(j) + " pat" + std::to_string(p),
                         pull, chi2, true});
      }
    }
  }
}

// The intensities of the profile-matching reflections named (h, k, l) at a millionth of their
// floor part of the largest of their phase.
void Put_At_Floor(const std::vector<std::array<int, 3>>& hkls) {
  using namespace Run_Dimensions;
  for (int p = 1; p <= NPATT; ++p) {
    int nref = 0;
    for (int j = 1; j <= Job.Nph; ++j) nref += Engine_State::Phase_Pattern(j, p).NREF;
    float largest = 0.0f;
    for (int k = 1; k <= nref; ++k) largest = std::max(largest, FF(k, p));
    for (int k = 1; k <= nref; ++k) {
      const auto r = Reflection_Input::Decode_Irefs(IREFS(k, p));
      if (!Engine_State::Phase_Kind(Engine_State::Phase(r.phase).Jbt).profile_matching_fixed_scale) continue;
      for (const auto& hkl : hkls)
        if (r.h == hkl[0] && r.k == hkl[1] && r.l == hkl[2]) FF(k, p) = float(1.0e-3 * Floor_Part) * largest;
    }
  }
}

// The moves of each parameter, in standard deviations.
constexpr std::array<double, 4> Moves = {-1.0, -0.1, 0.1, 1.0};

// The cycle listing with the chi2 of each call kept: the cycle's, then the closing call's after
// convergence (status 123).
void Listing_Kept(int& cycle, int& status) {
  if (status == 123) {
    Found.converged_at = cycle;
  } else {
    Found.cycle_chi2.push_back(Job.Global_Chi2_Bragg);
    Found.listed_cycles.push_back(cycle);
  }
  Cycle_Results::Write_Cycle_Results(cycle, status);
}

void Cycles_Then_Check(int& abort_flag, int npar) {
  Least_Squares::Write_Cycle_Results = &Listing_Kept;
  Least_Squares::Refinement_Cycles(abort_flag, npar);
  Least_Squares::Write_Cycle_Results = &Cycle_Results::Write_Cycle_Results;
  Found.cycles_end = Least_Squares::Cycles_End_Text(Least_Squares::Last_Cycles_End, Least_Squares::Cycle_Reached);
  if (Screen) Found.screen = Screen->lines();
  const auto end_kind = Least_Squares::Last_Cycles_End;
  if (abort_flag != 0 || npar <= 0 || Least_Squares::Cycles_Failed(end_kind) ||
      end_kind == Least_Squares::Cycles_End::Calculation_Only || end_kind == Least_Squares::Cycles_End::Not_Run)
    return;
  using namespace Run_Dimensions;
  Found.covariance_scale = std::max(double(Least_Squares::Covariance_Floor), double(Least_Squares::Covariance_Chi2));
  for (int k = 1; k <= npar; ++k) {
    Found.names.emplace_back(QZTV_Strings::Strip(NAMPAR(k)));
    Found.esds.push_back(std::sqrt(std::fabs(double(RJAC(k, k)))));
    Found.values.push_back(double(VALX(k)));
  }
  const int cycle = Least_Squares::Cycle_Reached + 1;
  // The parameters the last solution held at a bound of their range where they have no
  // derivative, with the shift that takes each a little inside it (in the units of a move here,
  // with no relaxation): their deviation says nothing of the way into the range.
  const float relax = Engine_State::Refinement_Controls.R_pr > 0.0f ? Engine_State::Refinement_Controls.R_pr : 1.0f;
  std::map<int, double> into_range;
  for (const Least_Squares::Bound_Probe& probe : Least_Squares::Bound_Probes())
    into_range[probe.parameter] = double(probe.shift) * double(relax);
  Put_At_Floor(Asked.at_floor);
  End_State end;
  end.Take();
  End_Residual = Moved(end, 0, 0.0f, cycle, npar);
  Found.end_chi2 = In_Chi2_Units(End_Residual);
  const bool end_repaired = Least_Squares::Gaussian_Width_Repaired;
  Found.end_residual = End_Residual.powder;
  Found.tolerance = Printed_Noise(Found.end_chi2);
  Name_Intensities_At_Floor(Found.end_chi2, Found.end_residual, Found.tolerance, Found.lower);
  for (int k = 1; k <= npar; ++k) {
    const double esd = Found.esds[std::size_t(k - 1)];
    auto& moved = Found.moved.emplace_back(std::array<double, 4>{});
    // Held at its bound: moved by +0.1 and +1 of the way a little inside (the moves out of the
    // range the model does not give).
    if (const auto at = into_range.find(k); at != into_range.end()) {
      for (std::size_t m = 2; m < Moves.size(); ++m) {
        const double chi2 = moved[m] = In_Chi2_Units(Moved(end, k, float(Moves[m] * at->second), cycle, npar));
        if (!(chi2 >= Found.end_chi2 - Found.tolerance)) Found.lower.push_back({Found.names[std::size_t(k - 1)], Moves[m], chi2});
      }
      moved[0] = moved[1] = Found.end_chi2;
      if (moved[2] == Found.end_chi2 && moved[3] == Found.end_chi2) Found.unmoved.push_back(Found.names[std::size_t(k - 1)]);
      continue;
    }
    if (!(esd > 0.0) || !std::isfinite(esd)) {
      Found.unmoved.push_back(Found.names[std::size_t(k - 1)]);
      continue;
    }
    for (std::size_t m = 0; m < Moves.size(); ++m) {
      const double steps = Moves[m];
      const double chi2 = moved[m] = In_Chi2_Units(Moved(end, k, float(steps * esd), cycle, npar));
      if (Least_Squares::Gaussian_Width_Repaired && !end_repaired)
        Found.repaired.push_back({Found.names[std::size_t(k - 1)], steps, chi2});
      else if (!(chi2 >= Found.end_chi2 - Found.tolerance))
        Found.lower.push_back({Found.names[std::size_t(k - 1)], steps, chi2});
    }
    if (std::all_of(moved.begin(), moved.end(), [](double c) { return c == Found.end_chi2; }))
      Found.unmoved.push_back(Found.names[std::size_t(k - 1)]);
  }
  for (int k = 1; k <= npar; ++k)
    if (Found.names[std::size_t(k - 1)] == Asked.along)
      for (const double steps : Asked.along_steps)
        Found.along_chi2.push_back(In_Chi2_Units(Moved(end, k, float(steps * Found.esds[std::size_t(k - 1)]), cycle, npar)));
  Found.end_chi2_again = In_Chi2_Units(Moved(end, 0, 0.0f, cycle, npar));
  Found.checked = true;
  end.Restore();
}

void No_Final_Results(int) {}

std::string Number(double x) { return platform::Format("(F0.5)", x); }

}  // namespace

namespace minimum_check {

Outcome Check_Job(const Job_Files& f) {
  engine_test::In_Scratch_Directory here;
  std::vector<std::pair<std::string, std::string>> files = {{f.dir, f.job + ".pcr"}};
  const std::string data_dir = f.data_dir.empty() ? f.dir : f.data_dir;
  if (!f.data.empty()) files.emplace_back(data_dir, f.data);
  for (const auto& file : f.files) files.emplace_back(data_dir, file);
  for (const auto& [dir, file] : files) {
    std::error_code ec;
    std::filesystem::copy_file(dir + "/" + file, file, std::filesystem::copy_options::overwrite_existing, ec);
    EXPECT_FALSE(ec) << dir << "/" << file;
  }
  Found = Outcome{};
  Asked = f;
  Run_Driver::Stages = Run_Driver::Engine_Stages;
  Run_Driver::Stages.Refinement_Cycles = &Cycles_Then_Check;
  Run_Driver::Stages.Write_Final_Results = &No_Final_Results;
  Run_IO::Job_Code = f.job;
  const std::string data = f.data.empty() ? f.job : f.data;
  const auto dot = data.rfind('.');
  Run_IO::Data_File_Names(1) = data.substr(0, dot);
  Run_IO::Data_File_Ext(1) = dot == std::string::npos ? "" : data.substr(dot);
  {
    engine_test::Screen_Capture screen("screen_" + f.job + ".txt");
    Screen = &screen;
    Run_Driver::Run_Job();
    Screen = nullptr;
  }
  Run_Driver::Stages = Run_Driver::Engine_Stages;
  platform::Close_All_Units();
  return Found;
}

std::string Rise_Before_Convergence(const Outcome& o) {
  // The listing of the cycle named and the one before it: a cycle that goes on from the values
  // of its point with steps made otherwise lists nothing, so the listings are not one a cycle.
  const int n = o.converged_at;
  std::size_t k = o.listed_cycles.size();
  while (k > 0 && o.listed_cycles[k - 1] != n) --k;
  if (n < 2 || k < 2 || k > o.cycle_chi2.size()) return {};
  const double before = o.cycle_chi2[k - 2], at = o.cycle_chi2[k - 1];
  if (at <= before + Printed_Noise(before)) return {};
  return "convergence at cycle " + std::to_string(n) + " after its chi2 rose from " + Number(before) + " to " + Number(at);
}

std::vector<std::string> Flagged_Names(const Outcome& o) {
  std::vector<std::string> names;
  for (const auto& name : o.names)
    for (const auto& p : o.lower)
      if (p.name == name && !p.floor_intensity) {
        names.push_back(name);
        break;
      }
  for (const auto& p : o.lower)
    if (p.floor_intensity && std::find(names.begin(), names.end(), p.name) == names.end()) names.push_back(p.name);
  return names;
}

std::string Describe(const Outcome& o) {
  std::ostringstream s;
  s << "end chi2 " << Number(o.end_chi2) << " (" << o.cycles_end << "), tolerance " << Number(o.tolerance) << "\n";
  for (const auto& p : o.lower)
    if (p.floor_intensity)
      s << "  " << p.name << " at its floor under counts " << Number(p.steps)
        << " deviations above the calculated pattern: fitted there, chi2 " << Number(p.chi2) << ", "
        << Number(o.end_chi2 - p.chi2) << " below the end\n";
    else
      s << "  " << p.name << " moved by " << p.steps << " esd: chi2 " << Number(p.chi2) << ", "
        << Number(o.end_chi2 - p.chi2) << " below the end\n";
  for (const auto& p : o.repaired)
    s << "  " << p.name << " moved by " << p.steps << " esd: chi2 " << Number(p.chi2)
      << " with a Gaussian variance below 0 repaired\n";
  return s.str();
}

std::vector<std::string> Convergence_After_Rise(const std::vector<std::string>& lines) {
  const std::string cycle_head = "=>>> CYCLE:";
  const std::string chi2_head = "Global user-weigthed Chi2 (Bragg contrib.):";
  const std::string converged_head = "Convergence reached at this CYCLE !!!!: CYCLE No.";
  std::vector<std::string> found;
  std::map<int, double> chi2;  // the first chi2 printed in each cycle of the job
  int cycle = 0;
  for (const std::string& line : lines) {
    if (const auto at = line.find(cycle_head); at != std::string::npos) {
      cycle = std::atoi(line.c_str() + at + cycle_head.size());
      if (cycle == 1) chi2.clear();
    } else if (const auto c = line.find(chi2_head); c != std::string::npos && cycle > 0 && !chi2.count(cycle)) {
      chi2[cycle] = std::atof(line.c_str() + c + chi2_head.size());
    } else if (const auto v = line.find(converged_head); v != std::string::npos) {
      const int n = std::atoi(line.c_str() + v + converged_head.size());
      if (!chi2.count(n) || !chi2.count(n - 1)) continue;
      const double end = chi2[n], before = chi2[n - 1];
      if (end > before + Printed_Noise(before))
        found.push_back("convergence at cycle " + std::to_string(n) + " after its chi2 rose from " + Number(before) +
                        " to " + Number(end));
    }
  }
  return found;
}

}  // namespace minimum_check
