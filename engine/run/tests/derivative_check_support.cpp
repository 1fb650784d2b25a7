// Every analytic derivative of a job against a central difference of the calculated values.
//
// A small job of each family is read from its control file and data file by the run driver
// itself; a stage put in place of the least-squares cycles runs one cycle's pass, applies a
// shift through the cycle listing (as the cycles do) and runs the pass of the next cycle.
//   - The analytic derivatives of every observation come from one more pass: each observation
//     hands its row of derivatives dY_j/dp_k to the watcher of the normal equations as it goes
//     into them (the integrated ones set above their calculated values, so that every one is
//     fitted).
//   - The central difference of parameter k: the job read again and shifted by +-h and +-2h,
//     the two differences combined so that their h^2 terms cancel (Richardson).
// Each family lists the kinds of parameters it refines, and each kind must change the
// calculated values, so that a kind a control file can refine and no job here covers stands
// out in the table. The powder jobs take their peaks' windows wider than their patterns
// (a large Wdt), so that no shift moves a window's edge across a point.
#include "engine/run/tests/derivative_check_support.h"

#include "engine/run/tests/cycle_pass.h"

#include "engine/control_file/Control_File_Frame.h"
#include "engine/dimensions/Normal_Equations_Update.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/least_squares/Normal_Equations.h"
#include "engine/least_squares/Refinement_Cycles.h"
#include "engine/profiles/Background_Point.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"
#include "engine/reflections/Integrated_Intensities.h"
#include "engine/results/Cycle_Results.h"
#include "engine/state/Calculation_Modes.h"
#include "engine/run/Run_Job.h"
#include "engine/services/Run_IO.h"
#include "engine/services/tests/test_support.h"
#include "engine/state/Engine_State.h"
#include "engine/structure_factors/Magnetic_Structure_Factors.h"
#include "numerics/QZTV_Strings.h"
#include "platform/units.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using namespace Run_Dimensions;

// One observation: a point of a powder pattern or a row of an integrated pattern.
struct Observation {
  int pattern = 1, index = 0;
  bool integrated = false, flipping = false;
  int phase = 0;
  int group_top = 0;  // an integrated observation's rows run from index up to here (a group)
};

// What the stage is asked to do in one run of the job.
struct Plan {
  bool analytic = false;
  int parameter = 0;  // the parameter shifted (0: none)
  float shift = 0.0f;
};
Plan The_Plan;

// What the stage found.
struct Findings {
  std::vector<Observation> observations;
  std::vector<double> values;                // calculated value of each observation
  std::vector<std::vector<double>> analytic;  // [observation][parameter - 1]
  std::vector<std::string> names;             // of the refined parameters
  std::vector<float> parameter_values;
  int npar = 0;
};
Findings Found;

using cycle_pass::Clear_Normal_Equations;
using cycle_pass::Cycle_Pass;

// The rows of the integrated observations of phase p in pattern n.
std::pair<int, int> Integrated_Rows(int n, int p) {
  int above = 0;
  for (int q = 1; q < p; ++q) above += Phase_Pattern(q, n).Integrated.Nobs_Phase;
  const int top = MaxREFLX - above;
  return {top - Phase_Pattern(p, n).Integrated.Nobs_Phase + 1, top};
}

// The row of the half-wavelength harmonic 2H of each integrated row (pattern, row), where the
// pass keeps it: below the rows of every phase, in the order the pass meets them.
constexpr int Half_Lambda_Slot = 35;
std::map<std::pair<int, int>, int> Harmonic_Rows;

bool Half_Lambda_On(int n, int p) {
  const auto& slots = Phase_Pattern(p, n).Slots;
  return slots.Lcode[Half_Lambda_Slot - 1] != 0 || slots.Value[Half_Lambda_Slot - 1] > 0.0001f;
}

std::vector<Observation> Observations() {
  std::vector<Observation> list;
  Harmonic_Rows.clear();
  for (int n = 1; n <= NPATT; ++n) {
    if (Pattern(n).Pattern_Flag == 0) continue;
    if (Job.Cry == 0 && !Pattern(n).Integrated_Pattern) {
      for (int i = 1; i <= Pattern(n).NPTS; ++i)
        if (KR(i, n) != std::int64_t(MaxREFLX)) list.push_back({n, i, false, false, 0});
      continue;
    }
    for (int p = 1; p <= Job.Nph; ++p) {
      const auto& pp = Phase_Pattern(p, n);
      if (std::abs(pp.Irf) != 4) continue;
      const bool flipping = std::abs(Phase(p).Jbt) == 10 && pp.Integrated.Itypdata == 2;
      const auto [lo, hi] = Integrated_Rows(n, p);
      if (!flipping && Half_Lambda_On(n, p)) {
        int total = 0;
        for (int q = 1; q <= Job.Nph; ++q) total += Phase_Pattern(q, n).Integrated.Nobs_Phase;
        int m = 0;
        for (int r = hi; r >= lo; --r)
          if (IWW(r, n) != 0) Harmonic_Rows[{n, r}] = MaxREFLX - total - ++m;
      }
      // A row observed negative is carried into the next row down: together they are one
      // observation, the group of their calculated values.
      int top = 0;
      for (int r = hi; r >= lo; --r) {
        if (ICOD(r, n) == 0) continue;
        if (FOBS(r, n) < 0.0f) {
          if (top == 0 && !flipping) top = r;
          continue;
        }
        list.push_back({n, r, true, flipping, p, top != 0 ? top : r});
        top = 0;
      }
    }
  }
  return list;
}

double Calculated(const Observation& o) {
  if (!o.integrated) return double(YC(o.index, o.pattern)) + double(Peak_Profiles::Background_At_Point(o.index, o.pattern));
  double sum = 0.0;
  for (int r = o.index; r <= std::max(o.index, o.group_top); ++r) {
    const double scale = o.flipping ? 1.0 : Integrated_Intensities::Observation_Scale(o.pattern, o.phase, ICOD(r, o.pattern));
    sum += scale * double(FF(r, o.pattern)) * double(CORR(r, o.pattern));
    // The part of the half wavelength: its harmonic's intensity times the fraction passed.
    const auto h = Harmonic_Rows.find({o.pattern, r});
    if (h != Harmonic_Rows.end())
      sum += scale * double(Phase_Pattern(o.phase, o.pattern).Slots.Value[Half_Lambda_Slot - 1]) *
             double(FF(h->second, o.pattern)) * double(CORR(h->second, o.pattern));
  }
  return sum;
}

float& Observed(const Observation& o) { return o.integrated ? FOBS(o.index, o.pattern) : Y(o.index, o.pattern); }

// The observation of each (pattern, point or row), filled before the pass that reads the rows
// and only read while it runs (from the threads of the pass at once, each row by one of them).
std::map<std::pair<int, int>, std::size_t> Row_Of;

void Keep_Row(int pattern, int index, const float* d, int n) {
  const auto at = Row_Of.find({pattern, index});
  if (at == Row_Of.end()) return;
  std::vector<double>& row = Found.analytic[at->second];
  for (int k = 0; k < n && k < int(row.size()); ++k) row[std::size_t(k)] = double(d[k]);
}

void Derivative_Stage(int& abort_flag, int npar) {
  abort_flag = 0;
  Least_Squares::Write_Cycle_Results = &Cycle_Results::Write_Cycle_Results;
  Least_Squares::Reset_Prev_Shift(npar);
  Least_Squares::Set_Recompute_Background();
  Cycle_Pass(1, npar);
  Least_Squares::Cycle_Chi2(1, npar, false);
  Clear_Normal_Equations(npar);
  for (int i = 1; i <= npar; ++i) RJAC(i, i) = 1.0f;
  if (The_Plan.parameter >= 1 && The_Plan.parameter <= npar) VX(The_Plan.parameter) = The_Plan.shift;
  int cycle = 1, status = 0;
  Least_Squares::Apply_Shifts();
  Least_Squares::Write_Cycle_Results(cycle, status);
  Cycle_Pass(2, npar);

  Found.npar = npar;
  Found.observations = Observations();
  Found.values.clear();
  for (const auto& o : Found.observations) Found.values.push_back(Calculated(o));
  Found.names.clear();
  Found.parameter_values.clear();
  for (int k = 1; k <= npar; ++k) {
    Found.names.emplace_back(QZTV_Strings::Strip(NAMPAR(k)));
    Found.parameter_values.push_back(VALX(k));
  }
  if (!The_Plan.analytic) return;

  // One more pass gives every observation's row of derivatives, as the pass hands it to the
  // normal equations.  The points of a powder pattern are set to their calculated values; every
  // integrated observation is set Delta above its own, so that each is fitted (none falls below
  // its threshold), and the rows carried into it (observed negative) stay as they are.
  for (const auto& o : Found.observations) {
    const float c = float(Calculated(o));
    Observed(o) = o.integrated ? c + std::max(std::abs(c), 1.0f) : c;
  }
  Found.analytic.assign(Found.observations.size(), std::vector<double>(std::size_t(npar), 0.0));
  Row_Of.clear();
  for (std::size_t j = 0; j < Found.observations.size(); ++j)
    Row_Of[{Found.observations[j].pattern, Found.observations[j].index}] = j;
  Run_Dimensions::Watch_Observation_Rows = &Keep_Row;
  Cycle_Pass(2, npar);
  Run_Dimensions::Watch_Observation_Rows = nullptr;
}

void No_Final_Results(int) {}

// Runs the job of `stem` (control file) on `data` in the scratch directory with the plan.
void Run(const std::string& stem, const std::string& data, const Plan& plan) {
  The_Plan = plan;
  Run_Driver::Stages = Run_Driver::Engine_Stages;
  Run_Driver::Stages.Refinement_Cycles = &Derivative_Stage;
  Run_Driver::Stages.Write_Final_Results = &No_Final_Results;
  Run_IO::Job_Code = stem;
  const auto dot = data.rfind('.');
  Run_IO::Data_File_Names(1) = data.substr(0, dot);
  Run_IO::Data_File_Ext(1) = dot == std::string::npos ? "" : data.substr(dot);
  engine_test::Screen_Capture screen("screen_" + stem + ".txt");
  Run_Driver::Run_Job();
  Run_Driver::Stages = Run_Driver::Engine_Stages;
  platform::Close_All_Units();
}

// The kind of a refined parameter: its name up to the first "_" that ends a word of letters
// and digits (FF1_Fe3 -> FF1, Cell_A_ph1_pat1 -> Cell_A, X_RGB_C1_ph1 -> X_RGB).
std::string Kind(const std::string& name) {
  static const std::vector<std::string> two_words = {
      "Cell_", "Sig-", "Gam-", "Chi_", "TOF_", "Dm_", "X_RGB", "Y_RGB", "Z_RGB", "Dom_x", "Chir_", "Pop_MagD",
      "Pop_Chir_MagD", "D2_", "D4_", "P0_", "Cp_", "Tau_", "PO_", "Lambda_rat"};
  for (const auto& w : two_words)
    if (name.rfind(w, 0) == 0) {
      const auto next = name.find('_', w.size());
      return name.substr(0, next);
    }
  return name.substr(0, name.find('_'));
}

// The step of the central difference of a parameter of value v: a small part of the value, at
// least a step that moves the calculated values well above their rounding. A peak position is
// itself a single-precision number: on a time-of-flight axis (tens of thousands of
// microseconds) its last place is some thousandths of a microsecond, so the steps of what moves
// the peaks there must move them by a good part of a microsecond.
float Step(const std::string& kind, float v, bool tof) {
  static const std::map<std::string, float> floors = {{"Zero", 0.005f},    {"SyCos", 0.005f},   {"SySin", 0.005f},
                                                      {"phZero", 0.005f},  {"phSyCos", 0.005f}, {"phSySin", 0.005f},
                                                      {"Shift1", 0.005f},  {"MagPh", 0.002f},   {"Shft", 0.005f}};
  static const std::map<std::string, float> tof_floors = {{"Zero", 1.0f}, {"Ztherm", 1.0f}, {"Dtt2", 0.2f}, {"Dtt2t", 20.0f}};
  const auto& table = tof ? tof_floors : floors;
  // The width of a two-regime crossover moves the peaks by its step times the distance of 1/d
  // from the crossover (some hundredths of an inverse angstrom): a step of a part in a hundred.
  if (tof && kind == "Wcross") return 1.0e-2f * std::abs(v);
  const auto f = table.find(kind);
  // A cell edge is refined through its reciprocal metric coefficient (1/a^2 for an orthogonal
  // cell), which moves every peak by half its relative change (times tan(theta) in angle).
  if (kind == "Cell_A" || kind == "Cell_B" || kind == "Cell_C") return (tof ? 2.0e-4f : 1.0e-3f) / (v * v);
  // An angle is refined through its cross term of the metric (a fraction of the diagonal
  // terms of a cell of a few angstroms), which the listed angle does not measure.
  if (kind == "Cell_D" || kind == "Cell_E" || kind == "Cell_F") return tof ? 4.0e-6f : 2.0e-5f;
  // The hkl-dependent shifts move a peak by their coefficient times some hundredths of a
  // degree (times h^2 or h^4 for the Laue-class terms): steps that move it by some
  // thousandths of a degree, as for Zero.
  if (!tof) {
    const auto starts = [&](const char* p) { return kind.rfind(p, 0) == 0; };
    if (starts("Shf") && kind.size() > 3 && std::isdigit(static_cast<unsigned char>(kind[3])))
      return std::max(5.0e-4f * std::abs(v), 0.2f);
    if (starts("D2_Shf")) return std::max(5.0e-4f * std::abs(v), 0.05f);
    if (starts("D4_Shf")) return std::max(5.0e-4f * std::abs(v), 0.05f);
  }
  return std::max(5.0e-4f * std::abs(v), f == table.end() ? 1.0e-4f : f->second);
}

// The family's files copied into the working directory.
void Copy_Family_Files(const derivative_check::Family& f) {
  std::vector<std::string> files = {f.pcr + ".pcr", f.data};
  files.insert(files.end(), f.files.begin(), f.files.end());
  for (const std::string& file : files) {
    std::error_code ec;
    std::filesystem::copy_file(std::string(TESTDATA_DIR) + "/derivatives/" + file, file,
                               std::filesystem::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << file;
  }
}

// The Opt switch of the control file `path` set to `opt`: the 18th field of the job line (the
// line after its "!Job" heading), four columns wide in every control file here.
void Set_Opt_Switch(const std::string& path, bool opt) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  in.close();
  bool set = false;
  for (std::size_t i = 0; i + 1 < lines.size() && !set; ++i) {
    if (lines[i].rfind("!Job", 0) != 0) continue;
    std::string& job = lines[i + 1];
    const std::size_t at = 17 * 4 + 3;
    ASSERT_GT(job.size(), at) << path;
    ASSERT_TRUE(job[at] == '0' || job[at] == '1') << path << ": " << job;
    ASSERT_EQ(job[at - 1], ' ') << path << ": " << job;
    job[at] = opt ? '1' : '0';
    set = true;
  }
  ASSERT_TRUE(set) << path << ": no job line";
  std::ofstream out(path);
  for (const auto& line : lines) out << line << '\n';
}

}  // namespace

namespace derivative_check {

std::string Parameter_Kind(const std::string& name) { return Kind(name); }

Pass_Derivatives Analytic_Derivatives(const Family& f, bool optimised) {
  engine_test::In_Scratch_Directory here;
  Pass_Derivatives d;
  Copy_Family_Files(f);
  Set_Opt_Switch(f.pcr + ".pcr", optimised);
  if (::testing::Test::HasFatalFailure()) return d;
  Run(f.pcr, f.data, {true, 0, 0.0f});
  d.names = Found.names;
  d.analytic = Found.analytic;
  d.values = Found.values;
  d.calculation_mode = Engine_State::Calculation_Mode[0];
  return d;
}

void Check_Family(const Family& f) {
  engine_test::In_Scratch_Directory here;
  Copy_Family_Files(f);
  if (::testing::Test::HasFatalFailure()) return;
  Run(f.pcr, f.data, {true, 0, 0.0f});
  const Findings base = Found;
  ASSERT_GT(base.npar, 0);
  ASSERT_FALSE(base.observations.empty());
  std::set<std::string> kinds;
  for (const auto& n : base.names) kinds.insert(Kind(n));
  EXPECT_EQ(kinds, std::set<std::string>(f.kinds.begin(), f.kinds.end())) << f.name;

  std::set<std::string> moving;
  for (int k = 1; k <= base.npar; ++k) {
    const std::string& name = base.names[std::size_t(k - 1)];
    // The difference of the values at +-h, with h made large enough that the largest change
    // stands well above the rounding of single precision.
    const auto difference = [&](float h) {
      Run(f.pcr, f.data, {false, k, h});
      const std::vector<double> plus = Found.values;
      const float at_plus = Found.parameter_values[std::size_t(k - 1)];
      Run(f.pcr, f.data, {false, k, -h});
      const std::vector<double> minus = Found.values;
      const float at_minus = Found.parameter_values[std::size_t(k - 1)];
      // The shift went in as asked (a step the cycle listing limited or redirected would make
      // the difference meaningless); a cell edge is listed as the edge of the metric shifted.
      const float at = base.parameter_values[std::size_t(k - 1)];
      const float last = 4.0f * std::abs(std::nextafter(at, 2.0f * at + 1.0f) - at);
      if (Kind(name).rfind("Cell_", 0) != 0) {
        EXPECT_NEAR(at_plus - at, h, 1e-3f * h + last) << name;
        EXPECT_NEAR(at - at_minus, h, 1e-3f * h + last) << name;
      }
      std::vector<double> d(base.values.size(), 0.0);
      if (plus.size() != d.size() || minus.size() != d.size()) {
        ADD_FAILURE() << f.name << ": " << name << ": the observations change with the shift";
        return d;
      }
      for (std::size_t j = 0; j < d.size(); ++j) d[j] = (plus[j] - minus[j]) / (2.0 * double(h));
      return d;
    };
    double top = 0.0;
    for (double v : base.values) top = std::max(top, std::abs(v));
    const float value = base.parameter_values[std::size_t(k - 1)];
    float h = Step(Kind(name), value, Engine_State::Pattern(1).Uni == 1);
    // A larger step never takes more than a fifth of the value (a width or an extinction
    // must not change sign).
    const float largest_step = value != 0.0f ? 0.2f * std::abs(value) : 1.0e30f;
    std::vector<double> d1;
    for (int attempt = 0; attempt < 3; ++attempt) {
      d1 = difference(h);
      double change = 0.0;
      for (double d : d1) change = std::max(change, std::abs(d) * 2.0 * double(h));
      if (change >= 5.0e-4 * top || change == 0.0 || attempt == 2 || h >= largest_step) break;
      h = std::min(largest_step, h * float(std::min(1.0e3, 1.0e-3 * top / change)));
    }
    // Richardson's step: the h^2 term of the differences at h and 2h cancels.
    const auto richardson = [&](const std::vector<double>& at_h, float step) {
      const std::vector<double> at_2h = difference(2.0f * step);
      std::vector<double> r(at_h.size());
      for (std::size_t j = 0; j < r.size(); ++j) r[j] = (4.0 * at_h[j] - at_2h[j]) / 3.0;
      return r;
    };
    const std::vector<double> numeric = richardson(d1, h);
    double largest = 0.0, largest_analytic = 0.0;
    for (std::size_t j = 0; j < numeric.size(); ++j) {
      largest = std::max(largest, std::abs(numeric[j]));
      largest_analytic = std::max(largest_analytic, std::abs(base.analytic[j][std::size_t(k - 1)]));
    }
    // A parameter that changes nothing must have no derivative either; a kind is covered only
    // by a parameter that changes something.
    const double scale = std::max(largest, largest_analytic);
    if (scale == 0.0) continue;
    moving.insert(Kind(name));
    // The derivative of a powder pattern by a cell parameter, the wavelength or a component of a
    // propagation vector is, by design, the one through the peak positions: what they change
    // through theta or d in each peak's widths, decay constants, Lorentz factor, absorption and
    // structure factor is left out. For a cell or the wavelength those parts stay below a
    // percent of the largest derivative (a few tenths of one at constant wavelength, where the
    // widths follow theta slowly). A vector
    // also turns the phases exp(2 pi i k.r) of the satellite's structure factor and the
    // direction of its scattering vector, which on broad magnetic peaks reaches some percent
    // of the largest derivative. Both are held to these bounds, which still tell a wrong
    // index, factor or sign of any coefficient.
    const std::string kind = Kind(name);
    const bool powder = !base.observations.front().integrated;
    // Dtt1 of an energy-dispersive pattern converts d into energy as the wavelength does 2theta.
    const bool energy_scale = kind == "Dtt1" && Engine_State::Pattern(1).Uni == 2;
    const bool cell = powder && (kind.rfind("Cell_", 0) == 0 || kind == "Lambda" || energy_scale);
    const bool vector = powder && (kind == "Kx" || kind == "Ky" || kind == "Kz");
    const double relative = cell || vector ? 2.0e-2 : 1.0e-3;
    const double of_largest = vector ? 1.0e-1 : cell ? 1.0e-2 : 2.0e-4;
    const auto agrees = [&](std::size_t j, double d, float step) {
      // Relative 1e-3 where the derivative counts; below that the difference of two values
      // that single precision rounds cannot tell more (a few units of the last place over h).
      const float v = float(std::abs(base.values[j]));
      const double rounding = 8.0 * double(std::nextafter(v, 2.0f * v + 1.0f) - v) / double(step);
      return std::abs(base.analytic[j][std::size_t(k - 1)] - d) <= relative * std::abs(d) + of_largest * scale + rounding;
    };
    // A peak's tail is cut at a number of widths from its centre: where a shift moves that cut
    // across a point, the point's value jumps and the difference over +-2h says nothing of
    // the derivative. Such a point is taken again with a quarter of the step; and with four
    // times the step, for a parameter whose step moves the peaks by too few last places of
    // their single-precision positions.
    std::vector<double> fine, coarse;
    for (std::size_t j = 0; j < numeric.size(); ++j)
      if (!agrees(j, numeric[j], h)) {
        fine = richardson(difference(0.25f * h), 0.25f * h);
        if (8.0f * h <= largest_step) coarse = richardson(difference(4.0f * h), 4.0f * h);
        break;
      }
    int reported = 0;
    for (std::size_t j = 0; j < numeric.size(); ++j) {
      if (agrees(j, numeric[j], h) || (!fine.empty() && agrees(j, fine[j], 0.25f * h)) ||
          (!coarse.empty() && agrees(j, coarse[j], 4.0f * h)))
        continue;
      if (reported++ < 3)
        ADD_FAILURE() << f.name << ": " << name << " (h " << h << ") at observation " << j + 1 << " of "
                      << numeric.size() << " (row " << base.observations[j].index << "): analytic "
                      << base.analytic[j][std::size_t(k - 1)] << ", central difference " << numeric[j] << " (quarter step "
                      << (fine.empty() ? 0.0 : fine[j]) << "), largest " << largest << ", value " << base.values[j];
    }
    if (reported > 3) ADD_FAILURE() << f.name << ": " << name << ": " << reported << " observations disagree";
  }
  EXPECT_EQ(moving, kinds) << f.name << ": every kind must change the calculated values";
}

}  // namespace derivative_check
