#include "engine/run/Run_Job.h"

#include "engine/annealing/Searches.h"
#include "engine/annealing/run/Simulated_Annealing.h"
#include "engine/control_file/Control_File_Frame.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/least_squares/Refinement_Cycles.h"
#include "engine/least_squares/Reliability_Factors.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"
#include "engine/results/Cycle_Results.h"
#include "engine/results/End_Of_Run.h"
#include "engine/services/Engine_Units.h"
#include "engine/setup/Setup_Sequence.h"
#include "engine/services/Engine_Limits.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/structure_factors/Magnetic_Structure_Factors.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/system.h"
#include "platform/threads.h"
#include "platform/units.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <initializer_list>
#include <string>
#include <vector>

namespace Run_Driver {

namespace {

// The cycles list each cycle through the results layer above them.
void Refinement_Cycles(int& abort_flag, int parameter_count) {
  Least_Squares::Write_Cycle_Results = &Cycle_Results::Write_Cycle_Results;
  Least_Squares::Refinement_Cycles(abort_flag, parameter_count);
}

}  // namespace

const Job_Stages Engine_Stages = {
    &Control_File::Read_Control_File,       &Setup_Run::Setup_Run,
    &Refinement_Cycles,                       &End_Of_Run::Write_Final_Results,
    &Annealing::Simulated_Annealing_Run,      &Annealing::Monte_Carlo_Search,
};
Job_Stages Stages = Engine_Stages;
std::int64_t Job_Start_Time = 0;
bool Last_Job_Abnormal = false;

namespace {

using Run_IO::Stop_With_Message;
using Run_IO::Write_Screen_Line;

constexpr int Control_Unit = 1;
using Engine_Units::Out_Unit;
constexpr int Sum_Unit = 8;

void Write_Both(std::initializer_list<std::string_view> lines) {
  for (int unit : {Out_Unit, Sum_Unit})
    for (std::string_view line : lines) platform::Write_Line(unit, line);
}

// Where every output of the job went, as the run named it: outputs named after a data file
// sit beside it, which may be another folder than the job's.  Files removed since (a partial
// file renamed into place, a file deleted at its close) are not listed.
void Write_Files_Written() {
  std::vector<std::string> names;
  for (const std::string& name : platform::Files_Written())
    if (platform::File_Exists(name) && platform::Unit_Of_File(name) != Out_Unit) names.push_back(name);
  if (names.empty()) return;
  platform::Write_Line(Out_Unit, "");
  platform::Write_Line(Out_Unit, " => Files written by this run (names relative to the folder of the run):");
  for (const std::string& name : names) platform::Write_Line(Out_Unit, "      " + name);
}

void Stop_On_IO_Error() {
  if (Run_IO::IO_Error_Flag) Stop_With_Message(Run_IO::IO_Error_Message, 1);
}

// The reader's report on the screen, then the stop.
void Stop_With_Report(std::string_view heading) {
  Write_Screen_Line(heading);
  // A line far longer than any control file holds fails whatever read met it: say that.
  if (const long line = platform::Long_Record_Number(Control_Unit); line > 0)
    Write_Screen_Line(" => Line " + std::to_string(line) + " of the control file " + std::string(QZTV_Strings::Trim(Run_IO::Job_Code)) + ".pcr" +
                      " is longer than " + std::to_string(Run_IO::Longest_Control_Line) +
                      " characters: no control file holds such lines");
  const auto& report = QZTV_Strings::FindFMT_Report;
  for (int i = 0; i < report.count && i < int(report.lines.size()); ++i) Write_Screen_Line(report.lines[std::size_t(i)]);
  Stop_With_Message(" Program interrupted", 1);
}

// R-factors that are not finite are no measure of a fit, nor are those of counts that sum
// below 0 or lie below the background: the data were read as another format than theirs, hold
// negative counts, or the fit never reached them.  The run says so and does not end as a
// success.
bool R_Factors_Are_A_Fit() {
  bool fit = true;
  for (int p = 1; p <= Run_Dimensions::NPATT; ++p) {
    const auto& s = Reliability_Factors::Pattern_Statistics[std::size_t(p)];
    if (Reliability_Factors::R_Factors_Measure_A_Fit(p)) continue;
    fit = false;
    const std::string line =
        platform::Format("(A,I0,A,2G11.4,A)", " => The R-factors of pattern ", p, " (Rp, conventional Rp:", s.Rp, s.Rp_Conv,
                         ") are not finite, or its counts sum below 0 or below the background: they measure no fit"
                         " (is the data file of its format Ins?)");
    Write_Screen_Line(line);
    platform::Write_Line(Out_Unit, line);
  }
  return fit;
}

}  // namespace

std::string Run_Date_Line(std::string_view label, std::string_view date, std::string_view time) {
  return std::string(label) + Run_IO::Date_Slashes(date) + "  Time => " + Run_IO::Time_Colons(time);
}

void Run_Job(std::optional<int> plot_request) {
  using Engine_State::Job;
  // A job computes in the default floating-point environment (round to nearest, subnormal
  // numbers kept), whatever the front end's libraries left: the desktop toolkit loads one that
  // switches subnormals off, which changed the shifts from the first cycle on, and the same job
  // took other cycles in the two programs.
  std::fesetenv(FE_DFL_ENV);
  // The helper threads start while the control file is read.
  platform::Start_Threads();
  // Nothing of an earlier job of the same process carries over: a file error left by it
  // (a sequential series runs many jobs in one process), the per-pattern suffix, the
  // extinction warning, the time against which stop requests are judged, and the tables of
  // the structure factors.
  Run_IO::IO_Error_Flag = false;
  Run_IO::IO_Error_Message.clear();
  Run_IO::Results_Not_Saved = false;
  Run_IO::Analysis_Failed = false;
  Run_IO::Results_File_Note.clear();
  Run_IO::Pattern_Suffix_On = false;
  Job.Ext_Warning_Flag = false;
  Job.Ext_Warning_Text.clear();
  Job_Start_Time = platform::Wall_Clock_Ns();
  // The moment, cone-axis and mode tables are built from this job's parameters: the set-up's
  // scale check of integrated intensities evaluates structure factors before the first cycle
  // clears these flags, and must not use the tables of the previous job.
  Structure_Factors::Moments_Ready.fill(0);
  Job.Atom_Tables_Ready.fill(0);
  Least_Squares::Last_Cycles_End = Least_Squares::Cycles_End::Not_Run;
  Least_Squares::Cycle_Reached = 0;
  // The intensities an earlier job's last pass kept: this job's end takes back its own.
  Reliability_Factors::Forget_Pass_Intensities();
  // The widths an earlier job's cycles held its peaks' cuts at: this job's passes cut at their own.
  Peak_Profiles::Release_Window_Widths();

  Run_IO::Cpu_Time(1);
  Run_IO::Protect_Job_Inputs();
  platform::Clear_Files_Written();
  Run_IO::Open_Job_File(1, 1, 1);
  Stop_On_IO_Error();
  Run_IO::Open_Job_File(2, 1, 1);
  Stop_On_IO_Error();

  Write_Both({"", "", "        **********************************************************",
              "        ** PROGRAM Helvorin.q5 (Version 6.20 - Jan2018-KQY XQJ) **",
              "        **********************************************************",
              "                       M U L T I -- P A T T E R N                 ",
              "            Rietveld, Profile Matching & Integrated Intensity     ",
              "                 Refinement of X-ray and/or Neutron Data", "", ""});
  std::string date, time;
  Run_IO::Get_Date_Time(date, time);
  Write_Both({Run_IO::Date_Time_Text, ""});
  Write_Screen_Line(" ");
  Write_Screen_Line(Run_Date_Line(" => START Date:", date, time));
  Write_Both({" => PCR file code: " + std::string(QZTV_Strings::Trim(Run_IO::Job_Code))});

  Write_Screen_Line(" => Reading control file *.PCR ...");
  int abort_flag = 0;
  Stages.Read_Control_File(plot_request);
  Stop_On_IO_Error();
  if (QZTV_Strings::FindFMT_Status != 0) Stop_With_Report(" Error reading the PCR file:");

  if (Run_Dimensions::NPATT > 1) Run_IO::Open_Job_File(1000, 1, 1);
  Stages.Setup_Run();
  Stop_On_IO_Error();
  if (QZTV_Strings::FindFMT_Status > 0) Stop_With_Report(" Error during treating the content of the PCR file:");

  switch (std::abs(Job.Cry)) {
    case 3: Stages.Simulated_Annealing_Run(1, Job.Nre); break;
    case 2: Stages.Monte_Carlo_Search(1); break;
    default: Stages.Refinement_Cycles(abort_flag, Job.N_Refined_Par); break;
  }
  Last_Job_Abnormal = abort_flag != 0;
  if (abort_flag == 0) {
    Stages.Write_Final_Results(Engine_Limits::NPHT);
  } else if (Job.Rpa < -1) {
    // The sequential summary says that this job gave nothing, rather than leaving it out.
    End_Of_Run::Write_Sequential_Failure(
        "FAILED", Least_Squares::Cycles_End_Text(Least_Squares::Last_Cycles_End, Least_Squares::Cycle_Reached), {});
  }
  if (abort_flag == 0 && !R_Factors_Are_A_Fit()) Last_Job_Abnormal = true;
  // Refined values that could not be saved are a lost run, not a finished one.
  if (Run_IO::Results_Not_Saved || Run_IO::Analysis_Failed) Last_Job_Abnormal = true;
  if (Job.Ext_Warning_Flag) Write_Screen_Line(Job.Ext_Warning_Text);

  // Where the results are when they are not in the control file, said last, where a user
  // looks.
  if (!Run_IO::Results_File_Note.empty()) {
    Write_Both({"", Run_IO::Results_File_Note});
    Write_Screen_Line(Run_IO::Results_File_Note);
  }
  Run_IO::Cpu_Time(2);
  Write_Files_Written();
  Run_IO::Get_Date_Time(date, time);
  Write_Both({"", " => Run finished at: " + Run_IO::Date_Time_Text});
  Write_Screen_Line(" ");
  Write_Screen_Line(Run_Date_Line(" => END   Date:", date, time));
  platform::Close_Unit(Out_Unit);
  platform::Close_Unit(Sum_Unit);
}

}  // namespace Run_Driver
