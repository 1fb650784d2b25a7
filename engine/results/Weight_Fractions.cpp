// Bragg R-factors and weight fractions of every phase at the end of a run, and the record set
// of the run in the sequential summary file (.seq).  Weight fractions come from the scale
// factors: W(n) = S V ATZ / B of the phase over the sum of those terms.  The sigma is that of
// the quotient itself, through the covariance of the refined scales and cells: the fractions
// sum to 100, so with two phases both have one sigma, and a phase alone has none.
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/least_squares/Refinement_Cycles.h"
#include "engine/least_squares/Reliability_Factors.h"
#include "engine/parameters/Cell_Dependence.h"
#include "engine/plotfiles/Plot_Files.h"
#include "engine/results/Cycle_Results.h"
#include "engine/results/End_Of_Run.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Phase_Kinds.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace End_Of_Run {

using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using platform::Write;

namespace {

// Sum of the terms of the pattern being processed, and each phase's term in the refined
// parameters (dt = t (dS / S + dV / V)).
float Term_Sum = 1.0f;
std::array<Refinement_Codes::Refined_Terms, Engine_Limits::NPHT> Term_Gradients;

float& Cell(Pattern_Table& t, int p, int n) { return t[std::size_t(p - 1)][std::size_t(n - 1)]; }
float& Of(Phase_Row& r, int n) { return r[std::size_t(n - 1)]; }

bool Magnetic_Only(int n) {
  const int j = std::abs(Phase(n).Jbt);
  return j == 1 || j == 5;
}

std::string Phase_Name_Text(int n) { return std::string(QZTV_Strings::Trim(Phase(n).Phase_Name)); }

}  // namespace

int Weight_Fraction_Sums(int p) {
  float T = 0.0f;
  for (int n = 1; n <= Job.Nph; ++n) {
    // A phase that takes part in no refined pattern, and a magnetic one, has no fraction; 0
    // rather than whatever an earlier pattern left.
    Of(Weight_Fraction, n) = 0.0f;
    Of(Weight_Fraction_Sigma, n) = 0.0f;
    auto& gradient = Term_Gradients[std::size_t(n - 1)];
    gradient.clear();
    if (Phase(n).Phase_Excluded || Magnetic_Only(n)) continue;
    auto& pp = Phase_Pattern(n, p);
    if (pp.Brind < 1.0e-4f) pp.Brind = 1.0f;
    const int jbt = Phase(n).Jbt, j = std::abs(jbt);
    float t = 0.0f;
    if (pp.Phase_Contrib == 1 && (jbt == 0 || j == 3 || j == 4 || j == 6 || j == 10)) {
      const float S = pp.Slots.Value[0];
      const auto& stats = Cycle_Results::Phase_Volume_Stats(n, p);
      const float V = stats[0];
      // A zero volume or scale gives no fraction instead of a division by zero.
      if (S != 0.0f && V != 0.0f) {
        t = S * V * Phase(n).ATZ / pp.Brind;
        using namespace Refinement_Codes;
        Add_Refined_Terms(gradient, Slot_Terms(pp.Slots.Lcode[0], pp.Slots.Mult[0]), double(t) / double(S));
        Add_Refined_Terms(gradient, Cell_Parameter_Dependence(n, p).Volume, double(t) / double(V));
      }
    }
    Of(Weight_Fraction, n) = t;
    T += t;
  }
  if (T < 1.0e-11f) T = 1.0f;
  Term_Sum = T;
  return Plot_Files::Reflections_In_Use(p, Job.Nph);
}

void Normalise_Weight_Fraction(int n) {
  float& w = Of(Weight_Fraction, n);
  const double T = double(Term_Sum), share = double(w) / T;
  w = 100.0f * w / Term_Sum;
  Of(Weight_Fraction_Sigma, n) = 0.0f;
  // The searches leave no covariance of their parameters.
  if (w == 0.0f || Job.Cry != 0) return;
  // d(t_n / T) = dt_n / T - (t_n / T^2) sum over m of dt_m.
  Refinement_Codes::Refined_Terms g;
  Refinement_Codes::Add_Refined_Terms(g, Term_Gradients[std::size_t(n - 1)], 100.0 / T);
  for (int m = 1; m <= Job.Nph; ++m)
    Refinement_Codes::Add_Refined_Terms(g, Term_Gradients[std::size_t(m - 1)], -100.0 * share / T);
  // A fraction nothing can move (a phase alone) cancels to rounding: no spread.
  Of(Weight_Fraction_Sigma, n) = float(std::sqrt(Refinement_Codes::Refined_Variance(g)));
}

void Phase_R_Factors(int p, int n, const Final_Results::Final_Phase_Sums& sums) {
  float sum_iobs = sums.Sum_Iobs;
  if (std::abs(sum_iobs) < 1.0e-6f) {
    Run_IO::Write_Message_Value("Sum(Iobs)=0 for one of the phases: have you really reflections?", 0, 0.0f, 0);
    sum_iobs = 1.0f;
  }
  const float r_bragg = 100.0f * sums.Sum_dI / std::max(1.0f, sum_iobs);
  const float r_f = 100.0f * sums.Sum_dF / std::max(1.0f, sums.Sum_Fobs);
  Cell(R_Bragg_Table, p, n) = r_bragg;
  Phase_Pattern(n, p).R_Bragg = r_bragg;
  Cell(Bragg_Chi2_Table, p, n) = sums.Sum_Chi;
  Cell(Sum_Iobs_Table, p, n) = sum_iobs;
  Cell(R_F_Table, p, n) = r_f;
}

void Write_Bragg_Block(int p) {
  const std::string rule = "     " + std::string(53, '-');
  for (int unit : {Out_Unit, Sum_Unit}) {
    Write(unit, "(/,A)", rule);
    Write(unit, "(A,I3)", "     BRAGG R-Factors and weight fractions for Pattern #", p);
    Write(unit, "(A)", rule);
  }
  for (int n = 1; n <= Job.Nph; ++n) {
    if (std::abs(Phase_Pattern(n, p).Irf) == 4) continue;
    const float r_bragg = Cell(R_Bragg_Table, p, n), r_f = Cell(R_F_Table, p, n);
    const auto& stats = Cycle_Results::Phase_Volume_Stats(n, p);
    const float B = Phase_Pattern(n, p).Brind;
    for (int unit : {Out_Unit, Sum_Unit}) {
      if (Magnetic_Only(n))
        Write(unit, "(/,' => Phase:',I3,5X,A,/,' => Magnetic R-factor: ',G10.3)", n, Phase_Name_Text(n), r_bragg);
      else
        Write(unit,
              "(/,' => Phase:',I3,5X,A,/,' => Bragg R-factor: ',G10.3,'   Vol:',F9.3,'(',F6.3,')  Fract(%): ',F7.2,"
              "'(',F5.2,')',/,' => Rf-factor=',G10.3,'         ATZ:',F16.3,'   Brindley: ',F7.4)",
              n, Phase_Name_Text(n), r_bragg, stats[0], std::sqrt(stats[1]), Of(Weight_Fraction, n),
              Of(Weight_Fraction_Sigma, n), r_f, Phase(n).ATZ, B);
      // A crystal-and-magnetic phase has its magnetic R-factor too, as a magnetic phase has.
      if (Engine_State::Phase_Kind(Phase(n).Jbt).crystal_and_magnetic)
        Write(unit, "(' => Magnetic R-factor: ',G10.3)", Reliability_Factors::Magnetic_R_Factors[std::size_t(n)][std::size_t(p)]);
    }
    if (Job.Rpa >= 1)
      Write(Rpa_Unit, "('BRAG',I1,2F9.3,4F12.3)", n, r_bragg, r_f, stats[0], Of(Weight_Fraction, n), Phase(n).ATZ, B);
  }
}

namespace {

// Opens the .seq file for the next record set: afresh when Rpa asks for it (-5, -3: the later
// runs of a series then append), else at its end.  One that cannot be opened is said on the
// screen and in the listing, and false returned.
bool Open_Sequential_File() {
  const std::string name = std::string(QZTV_Strings::Trim(Run_IO::Job_Code)) + ".seq";
  platform::Open_Options options;
  options.action = platform::File_Action::Write;
  if ((Job.Rpa == -5 || Job.Rpa == -3) && !(Run_IO::Sequential_Run != 0 && Run_IO::Sequential_Summary_Started)) {
    options.status = platform::File_Status::Replace;
    Job.Rpa = -2;
    Run_IO::Sequential_Summary_Started = Run_IO::Sequential_Run != 0;
  } else {
    options.status = platform::File_Status::Unknown;
    options.append = true;
  }
  if (platform::Open_Unit(Seq_Unit, name, options) == 0) return true;
  const std::string reason = platform::Iostat_Message(platform::IOSTAT_OS);
  const std::string line =
      " => Error opening file: " + name + " (sequential summary not written)" + Run_IO::Input_Collision_Text(name);
  Run_IO::Write_Screen_Line(line);
  if (platform::Unit_Connected(Out_Unit)) Write(Out_Unit, "(A)", line);
  // The run did not write all it was asked: it does not end as a success.
  platform::Note_Unwritten(name, reason);
  return false;
}

void Write_Status_Record(std::string_view status) {
  Write(Seq_Unit, "(A,A,T24,A,I5)", "STATUS   ", status, "CYCLES ", Least_Squares::Cycle_Reached);
}

}  // namespace

std::string Sequential_Status(Least_Squares::Cycles_End end) {
  using E = Least_Squares::Cycles_End;
  switch (end) {
    case E::Not_Run: return "NO_CYCLES";
    case E::Converged: return "CONVERGED";
    case E::Cycle_Limit:
    case E::No_Fit_Stall: return "NOT_CONVERGED";
    case E::Calculation_Only: return "CALCULATED";
    case E::Finish_Request: return "FINISHED_ON_REQUEST";
    case E::Divergence:
    case E::Not_Finite:
    case E::Singular:
    case E::Out_Of_Range: return "FAILED";
    case E::Negative_Width: return "FAILED";
  }
  return {};
}

void Write_Sequential_Summary() {
  using Run_Dimensions::NAMPAR;
  using Run_Dimensions::SVALX;
  using Run_Dimensions::VALX;
  if (!Open_Sequential_File()) return;
  const int npatt = Run_Dimensions::NPATT, npar = Job.N_Refined_Par;
  Write(Seq_Unit, "(A)", "NEW_REFINEMENT       " + std::string(QZTV_Strings::Trim(Run_IO::Data_File_Names(1))));
  Write(Seq_Unit, "(A,I5)", "NUMPAR ", npar);
  Write(Seq_Unit, "(A,I5)", "N_PATT ", npatt);
  Write(Seq_Unit, "(A,I5)", "NPHASE ", Job.Nph);
  platform::Out_List items = platform::Make_Out_List("PARVAL ", Run_IO::PARVAL);
  for (int p = 1; p <= npatt; ++p) {
    const platform::Out_List pair = platform::Make_Out_List(Pattern(p).Tsample, Pattern(p).Numor);
    items.insert(items.end(), pair.begin(), pair.end());
  }
  platform::Write_List(Seq_Unit, "(A,I5,2X,25(F10.4,I9))", items);
  Write(Seq_Unit, "(A,G17.6)", "GLOBAL_CHI_2 ", Job.Global_Chi2_Bragg);
  for (int n = 1; n <= Job.Nph; ++n) {
    const auto& stats = Cycle_Results::Phase_Volume_Stats(n, 1);
    Write(Seq_Unit, "(I6,A,2G18.8)", n, "         R_Bragg(%):", Cell(R_Bragg_Table, 1, n), Cell(R_F_Table, 1, n));
    Write(Seq_Unit, "(I6,A,2G18.8)", n, "   Unit_Cell_Volume:", stats[0], std::sqrt(stats[1]));
    Write(Seq_Unit, "(I6,A,2G18.8)", n, "    Weight_Fraction:", Of(Weight_Fraction, n), Of(Weight_Fraction_Sigma, n));
  }
  for (int i = 1; i <= npar; ++i) {
    float value = VALX(i), sigma = SVALX(i);
    if (sigma > 2.0f * std::abs(value)) {
      sigma = std::abs(value);
      value = 0.0f;
    }
    Write(Seq_Unit, "(I6,A,2G18.8)", i, Right_Justified(NAMPAR(i)), value, sigma);
  }
  // How the refinement ended and how well each pattern is fitted, so that a series can be
  // judged from this file alone.
  Write_Status_Record(Sequential_Status(Least_Squares::Last_Cycles_End));
  for (int p = 1; p <= npatt; ++p) {
    const auto& s = Reliability_Factors::Pattern_Statistics[std::size_t(p)];
    Write(Seq_Unit, "(I6,A,2G18.8)", p, "    Rwp(%) and Chi2:", s.Rwp, s.Chi2);
  }
  platform::Close_Unit(Seq_Unit);
}

void Write_Sequential_Failure(std::string_view status, std::string_view reason, const std::vector<std::string>& not_run) {
  if (!Open_Sequential_File()) return;
  Write(Seq_Unit, "(A)", "NEW_REFINEMENT       " + std::string(QZTV_Strings::Trim(Run_IO::Data_File_Names(1))));
  Write_Status_Record(status);
  Write(Seq_Unit, "(A,A)", "REASON   ", reason);
  for (const std::string& name : not_run) Write(Seq_Unit, "(A,A)", "NOT_RUN  ", name);
  platform::Close_Unit(Seq_Unit);
}

}  // namespace End_Of_Run
