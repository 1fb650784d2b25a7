#include "engine/data/Data_Formats.h"
#include "engine/data/Profile_Data_Input.h"
#include "engine/data/Profile_Data_Lines.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/services/Engine_Units.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/system.h"
#include "platform/units.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using Engine_Units::Out_Unit;

namespace Profile_Data_Input {

bool Data_Unit_Kept_Open = false;
int Data_Set_Number = 0;
int Data_Line_Counter = 0;
float fac_x = 1.0f, fac_y = 1.0f;

namespace {

namespace dl = Data_Lines;
namespace rd = Run_Dimensions;

// Closes unit 4, or keeps it open when the next pattern names the same file and extension:
// that pattern then reads on from the line after this one's last.
void Close_Or_Keep(int n) {
  if (rd::NPATT == 1 || n >= rd::NPATT || dl::File_Name(n) != dl::File_Name(n + 1)) {
    platform::Close_Unit(dl::Data_Unit);
    Data_Unit_Kept_Open = false;
  } else {
    Data_Unit_Kept_Open = true;
  }
}

// Thinning by Ste (points picked, not summed), the largest intensity, the calculated
// profile cleared and one abscissa beyond the last point.
void Common_Tail(int n) {
  auto& p = Engine_State::Pattern(n);
  Close_Or_Keep(n);
  if (p.NPTS < 1) dl::Stop_On_File(n, " The data file gives no point ");
  // What a layout computed from finite numbers can still overflow (a deviation squared).
  // A column is contiguous: the points are looked at through pointers, as every point passes.
  const int count = std::min(p.NPTS, rd::MaxPOINT);
  const float *y = count > 0 ? &rd::Y(1, n) : nullptr, *var = count > 0 ? &rd::VAR(1, n) : nullptr,
              *txv = count > 0 ? &rd::TXV(1, n) : nullptr;
  for (int i = 0; i < count; ++i)
    if (!std::isfinite(y[i]) || !std::isfinite(var[i]) || !std::isfinite(txv[i]))
      dl::Stop_On_File(n, platform::Format("(A,I0,A)", " Point ", i + 1,
                                           " has an abscissa, intensity or variance that is not a finite number "));
  if (p.Ste > 1) {
    const int ste = p.Ste;
    p.NPTS /= ste;
    if (p.NPTS < 1) dl::Stop_On_File(n, " The data file gives fewer points than the thinning factor Ste ");
    p.Step *= float(ste);
    p.Thmax = p.Thmin + float(p.NPTS - 1) * p.Step;
    for (int j = 2; j <= p.NPTS; ++j) {
      const int k = 1 + (j - 1) * ste;
      rd::Y(j, n) = rd::Y(k, n);
      rd::VAR(j, n) = rd::VAR(k, n);
      rd::IWW(j, n) = rd::IWW(k, n);
      rd::TXV(j, n) = rd::TXV(k, n);
    }
  }
  // Only the points of the pattern: thinning leaves dropped points behind in the column.
  const float* const y_kept = &rd::Y(1, n);
  float ymax = y_kept[0];
  for (int i = 1; i < p.NPTS; ++i) ymax = std::max(ymax, y_kept[i]);
  p.Ymax = ymax;
  if (rd::MaxPOINT >= 1) std::fill_n(&rd::YC(1, n), rd::MaxPOINT, 0.0f);  // a column is contiguous
  if (p.NPTS >= 2 && p.NPTS < rd::MaxPOINT)
    rd::TXV(p.NPTS + 1, n) = 2.0f * rd::TXV(p.NPTS, n) - rd::TXV(p.NPTS - 1, n);
}

// Where a data file that cannot be opened was looked for and why: the folder, the names tried,
// and the control-file line that names the file or, for a file named with the job, the line
// of the pattern's job codes that asks for observed data.  Written before the stop, whose
// text stays the one the run has always stopped with.
void Report_Missing_Data_File(int n, const std::vector<Run_IO::Data_File_Candidate>& candidates) {
  const auto& p = Engine_State::Pattern(n);
  const std::string name(QZTV_Strings::Trim(Run_IO::Data_File_Names(n)));
  const std::string control = std::string(QZTV_Strings::Trim(Run_IO::Job_Code)) + ".pcr";
  std::string tried;
  for (const Run_IO::Data_File_Candidate& c : candidates)
    tried += (tried.empty() ? "" : ", ") + c.name;
  Run_IO::Write_Screen_Line(platform::Format("(A,I0,A,A)", " ==> The data file of pattern ", n, " was looked for in ",
                                             platform::Current_Directory()));
  Run_IO::Write_Screen_Line(" ==> as " + tried);
  for (const Run_IO::Data_File_Candidate& c : candidates)
    if (const std::string kind = Run_IO::Not_A_File_Text(c.name); !kind.empty())
      Run_IO::Write_Screen_Line(" ==> " + c.name + kind + ": only a regular file is read");
  std::string origin;
  if (p.Data_File_Line <= 0 && p.Job_Line <= 0) return;  // a job not read from a control file
  if (p.Data_File_Line > 0) {
    origin = platform::Format("(A,I0,A)", " ==> Its name is given at line ", p.Data_File_Line, " of " + control);
    if (name.empty()) origin = platform::Format("(A,I0,A)", " ==> Line ", p.Data_File_Line, " of " + control + " gives no name");
  } else {
    const bool job_name = name == QZTV_Strings::Trim(Run_IO::Job_Code);
    const char* how = p.Data_File_Line == -2   ? "no data file was given, so the job's name is used"
                      : p.Data_File_Line == -1 ? "its name was typed at the prompt"
                      : job_name               ? "its name is the job's own (no other was given)"
                                               : "its name was given on the command line";
    origin = platform::Format("(A,I0,A,I0,A,A)", " ==> Line ", p.Job_Line, " of " + control + " (Job = ", p.Job,
                              ") asks for observed data; ", how);
  }
  Run_IO::Write_Screen_Line(origin);
}

}  // namespace

void Read_Profile_Data(int n) {
  auto& p = Engine_State::Pattern(n);
  p.Constant_Step = 1;
  p.Cnorm = 1.0f;
  dl::Reading_Pattern(n, Data_Unit_Kept_Open);
  if (!Data_Unit_Kept_Open) {
    Data_Line_Counter = 0;
    QZTV_Strings::FindFMT_Reset();
    // The names as they are before the open, which leaves the last extension tried behind.
    const std::vector<Run_IO::Data_File_Candidate> candidates = Run_IO::Data_File_Candidates(n);
    Run_IO::Open_Job_File(5, n, 1, false);
    if (Run_IO::IO_Error_Flag) {
      Report_Missing_Data_File(n, candidates);
      std::string message = Run_IO::IO_Error_Message;
      message.resize(std::size_t(Run_IO::IO_Error_Message_Length), ' ');
      Run_IO::Stop_With_Message(message, 1);
      return;
    }
    dl::Opened();
    dl::Refuse_Binary_File(n, Run_IO::Job_File_Name);
  }
  platform::Write(Out_Unit, "(/,A,/)", " => Reading Intensity data  =>>");
  if (rd::MaxPOINT >= 1) std::fill_n(&rd::IWW(1, n), rd::MaxPOINT, 1);
  const Data_Format* format = Find_Data_Format(p.Ins);
  if (format == nullptr) {
    Run_IO::Stop_With_Message(" Invalid INSTR parameter ", 1);
    return;
  }
  format->reader(n);
  Common_Tail(n);
}

}  // namespace Profile_Data_Input
