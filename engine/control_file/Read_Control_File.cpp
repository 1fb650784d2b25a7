// The reading frame of the control file and its first sections: the job lines with their
// weighting blocks, the data and resolution file names with their checks, and the output
// flags with the overrides a global search or a sequential series imposes.
#include "engine/control_file/Closing_Lines.h"
#include "engine/control_file/Control_File.h"
#include "engine/control_file/Control_File_Frame.h"
#include "engine/control_file/Control_File_Text.h"
#include "engine/data/Data_Formats.h"
#include "engine/control_file/Integer_Fields.h"
#include "engine/data/Resolution_Function.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/parameters/Refinement_Codes.h"
#include "engine/parameters/Symmetry_Constraints.h"
#include "engine/services/Input_Line_Text.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Pattern_Job.h"
#include "numerics/QZTV_Strings.h"
#include "platform/units.h"
#include "symmetry/QZTV_Symmetry_Tables.h"

#include <cmath>
#include <filesystem>
#include <span>

namespace Control_File {

using namespace QZTV_Strings;
using Engine_State::Job;
using Engine_State::Pattern;
using Run_Dimensions::NPATT;

std::string PCR_Title;
float Initial_Global_Chi2 = 1.0e8f;
float Current_Global_Chi2 = 0.0f;
std::array<float, Engine_Limits::Max_Patterns> W_PAT{};
std::array<std::array<int, Engine_Limits::Max_Patterns>, Engine_Limits::NPHT> Phase_Reflection_Counts{};
std::array<int, Engine_Limits::NPHT> Phase_Scattering_Setup{};

namespace {

constexpr const char* Chi2_Comment = "! Current global Chi2 (Bragg contrib.) = ";
constexpr int Max_Phases = Engine_Limits::NPHT;
constexpr int Max_Species = 30;

std::string Line_Number_Line() { return At_Line_Text(); }

std::string Of_Pattern(int p) { return platform::Format("(A,I0)", " of pattern ", p); }

// The codes of a pattern's job line that choose what the run does.  A value that names
// nothing would pass here and stop the run much later, far from its line, or not at all.
// A single-crystal job takes no profile function; a time-of-flight pattern's is set to one of
// the time-of-flight functions with its instrument lines.
bool Job_Line_Codes_Known(int n) {
  using F = Integer_Field;
  const auto& p = Pattern(n);
  // The abscissa kinds the run refines; another (3, momentum transfer, 4, 1/d) was once read and
  // ended much later on a singular matrix blamed on something else.
  if (!Code_Known(p.Uni, p.Uni == 0 || p.Uni == 1 || p.Uni == 2 || p.Uni == 10, " Abscissa Uni" + Of_Pattern(n),
                  "is not an abscissa of the program (0 2theta, 1 time of flight, 2 energy, 10 single crystal)"))
    return false;
  // A single-crystal job takes its radiation from Job as a powder job does.
  if (!Field_Within(F::Job, p.Job, Of_Pattern(n))) return false;
  if (Job.Cry == 0 && p.Uni != 1 &&
      !(Field_Within(F::Npr, p.Npr, Of_Pattern(n)) &&
        Profile_Fits_Pattern(p.Npr, p.Uni, " Profile function Npr" + Of_Pattern(n))))
    return false;
  // The counts of the pattern's tables, refused with their tables' limits (a single-crystal job
  // has no background: its Nba is set to 0 once the job lines are read).
  if (Job.Cry == 0 && !Field_In_Range(F::Nba, p.Nba)) {
    Report_Error({platform::Format("(A,I0)", "         Number of backg. points/pattern: ", p.Nba),
                  platform::Format("(A,I4)", " Maximum Number of backg. points/pattern:", Engine_Limits::IBACP),
                  " Too many background points ", Line_Number_Line()});
    return false;
  }
  if (const int nsc = Job.Nsc[std::size_t(n - 1)]; !Field_In_Range(F::Nsc, nsc)) {
    Report_Error({platform::Format("(A,I0)", "          Number of scattering entries/pattern: ", nsc),
                  platform::Format("(A,I4)", "  Maximum number of scattering entries/pattern: ", Max_Species),
                  " Too many additional scattering factors ", Line_Number_Line()});
    return false;
  }
  // The excluded regions fill a table of their own, refused above with its limit (a single-crystal
  // job has none: its Nex is set to 0 once the job lines are read).
  if (Job.Cry == 0 && p.Nex > Range_Of(F::Nex).high) {
    Report_Error({platform::Format("(A,I0)", "          Number of excl. regions/pattern: ", p.Nex),
                  platform::Format("(A,I4)", "  Maximum number of excl. regions/pattern: ", Engine_Limits::IEXCL), " Too many excluded regions ",
                  Line_Number_Line()});
    return false;
  }
  if ((Job.Cry == 0 && !Field_Within(F::Nex, p.Nex, Of_Pattern(n))) ||
      !Fields_Within({{F::Iwg, p.Iwg}, {F::Ilo, p.Ilo}, {F::Res, p.Res}, {F::Ste, p.Ste}, {F::Cor, p.Cor},
                      {F::Anm, Job.Anm[std::size_t(n - 1)]}},
                     Of_Pattern(n)))
    return false;
  // Time of flight has no cone-integrated (March-Dollase-Wright) model.
  return Field_Within(F::Nor, p.Nor, Of_Pattern(n), 0, p.Uni == 1 ? 2 : 3);
}

// The codes of the job that its first job line gives.
bool Job_Codes_Within(int opt, int aut) {
  using F = Integer_Field;
  return Field_Within(F::Cry, Job.Cry) &&
         Fields_Within({{F::Dum, Job.Dum}, {F::Ias, Job.Ias}, {F::Nre, Job.Nre}, {F::Opt, opt}, {F::Aut, aut}});
}

// How the single pattern's data file was named when the job was read: 0 on the command line,
// -1 typed at the prompt, -2 not at all (the job's code is taken).
int Data_File_Named = 0;

// A WGHT block of pattern p: several WGHT lines may follow each other, the last one wins.
void Read_WGHT_Block(int p, float default_w1) {
  int counter = 0;
  std::string line;
  for (;;) {
    if (Read_Direct_Line(line, 0, false) != 0) break;
    ++counter;
    if (First_Char(line) == '!') continue;
    const std::string head = Columns(line, 1, 4);
    if (head != "WGHT" && head != "Wght" && head != "wght") {
      Put_Back_Line(false);
      --counter;
      break;
    }
    auto& w = Run_Dimensions::WGHT(p);
    std::array<float, 6> c{};
    std::string word;
    if (platform::List_Read(line.size() > 4 ? std::string_view(line).substr(4) : std::string_view(), c[0], c[1], c[2], c[3], c[4],
                            c[5], word) == 0) {
      w.Coeff = c;
      w.Refine = Trim(word) == "refine";
    } else {
      w.Coeff = {default_w1, 0.0f, 0.0f, 0.0f, 0.0f, 0.33333334f};
      w.Refine = false;
    }
  }
  Add_To_Line_Number(counter);
}

void Set_Kind_Mark(int p) {
  auto& pt = Pattern(p);
  pt.Pattern_Kind_Mark = pt.Job == 1 || pt.Job == 3 || pt.Ilo == 3 || pt.Ilo == -2;
}

// A line of the file's head, counted and echoed; an end of file there is reported as
// FindFMT reports one, at the last line read.
bool Header_Line(std::string& line, int& counter) {
  if (platform::Read_Line(Control_Unit, line) != 0) {
    FindFMT_Reset(counter);
    Report_End_Of_File();
    return false;
  }
  ++counter;
  if (Echo_Unit > 0) platform::Write_Line(Echo_Unit, Trim(line));
  return true;
}

bool File_Missing(const std::string& path) { return !platform::File_Exists(path); }

// Makes the echo file and the frame's end-of-read work.
void Finish_Read(int counter) {
  using Engine_State::Refinement_Controls;
  Refinement_Codes::Set_Symmetry_Constraints(true);
  Pattern(1).Plot_Low = Pattern(1).Thmin;
  Pattern(1).Plot_High = Pattern(1).Thmax;
  Refinement_Controls.Pattern_To_Plot = 1;
  std::string line;
  bool found = false;
  while (!found) {
    if (platform::Read_Line(Control_Unit, line) != 0) break;
    ++counter;
    if (Echo_PCR && Echo_Unit > 0) platform::Write_Line(Echo_Unit, Trim(line));
    found = line.find("Pattern to plot") != std::string::npos;
  }
  if (found && platform::Read_Line(Control_Unit, line) == 0) {
    ++counter;
    if (Echo_PCR && Echo_Unit > 0) platform::Write_Line(Echo_Unit, Trim(line));
    float x1 = 0.0f, x2 = 0.0f;
    int p = 0;
    if (platform::List_Read(line, x1, x2, p) == 0) {
      if (NPATT == 1) p = 1;
      if (p >= 1 && p <= NPATT) {
        Pattern(p).Plot_Low = x1;
        Pattern(p).Plot_High = x2;
        Refinement_Controls.Pattern_To_Plot = p;
      }
    }
  }
  if (NPATT == 1) {
    bool irf4 = false;
    for (int n = 1; n <= Job.Nph; ++n) irf4 = irf4 || Engine_State::Phase_Pattern(n, 1).Irf == 4;
    if (Job.Cry == 0 && irf4) Job.Ls2[0] = 0;
    if (Job.Cry != 0 && Engine_State::Phase_Pattern(1, 1).Irf == 0) Engine_State::Phase_Pattern(1, 1).Irf = 4;
  }
  if (Refinement_Controls.Pattern_To_Plot == 0) Refinement_Controls.Pattern_To_Plot = 1;
  int& ls2 = Job.Ls2[std::size_t(Refinement_Controls.Pattern_To_Plot - 1)];
  if (ls2 == 0) ls2 = 4;
  Add_To_Line_Number(counter);
  if (Echo_Unit > 0) platform::Close_Unit(Echo_Unit);
  Echo_Unit = 0;
  Resolution_Function::IRF_Echo_Unit = 0;
}

// The sections after the start, in file order; false at the first error.
bool Read_Sections(std::optional<int> arg) {
  Read_Job_Lines();
  if (FindFMT_Status != 0) return false;
  Read_Data_File_Names();
  if (FindFMT_Status != 0) return false;
  Apply_Cry_Consequences();
  Read_Resolution_Names_And_Limits();
  if (FindFMT_Status != 0 || Run_IO::IO_Error_Flag) return false;
  Read_Output_Flags(arg);
  if (FindFMT_Status != 0) return false;
  Read_Instrument_Lines();
  if (FindFMT_Status != 0) return false;
  Read_Range_Lines();
  if (FindFMT_Status != 0) return false;
  Read_Background_Points_And_Regions();
  if (FindFMT_Status != 0) return false;
  Read_Scattering_Entries();
  if (FindFMT_Status != 0) return false;
  Read_Pattern_And_Phases();
  return FindFMT_Status == 0;
}

// The report of a failed read names the line and the control file.
void Complete_Report() {
  bool has_line = false;
  for (int k = 0; k < FindFMT_Report.count; ++k)
    has_line = has_line || FindFMT_Report.lines[std::size_t(k)].find("Please check your input file at line") != std::string::npos;
  auto add = [](const std::string& text) {
    if (FindFMT_Report.count < int(FindFMT_Report.lines.size()))
      FindFMT_Report.lines[std::size_t(FindFMT_Report.count++)] = text.substr(0, FindFMT_Report_Line_Length);
  };
  if (!has_line) add(Line_Number_Line());
  add(" => Control file: " + platform::Unit_File_Name(Control_Unit));
}

bool Read_Start(std::optional<int> arg, int& counter) {
  (void)arg;
  Refinement_Codes::Clear_Lattice_Code_Changes();
  Job.Opt = false;
  Job.Aut = false;
  Single_Pattern_Layout = true;
  NPATT = 1;
  W_PAT.fill(0.0f);
  W_PAT[0] = 1.0f;
  Pattern.for_all([](Engine_State::Pattern_Record& r) { r.Pattern_Flag = 1; });
  Initial_Global_Chi2 = 1.0e8f;
  Run_IO::IO_Error_Flag = false;
  Run_IO::IO_Error_Message.clear();
  Resolution_Function::Reset_Resolution_Data();
  Begin_Phase_Heads();
  counter = 1;
  FindFMT_Reset(0);
  FindFMT_Status = 0;

  std::string title;
  const int ios = platform::Read_Line(Control_Unit, title);
  // What the run writes of the title (every listing and file heads with it) holds its printable
  // characters only.
  PCR_Title = Padded(Run_IO::Printable_Text(title), 150);
  Echo_PCR = Lower_Case(PCR_Title).find("print_pcr") != std::string::npos;
  Echo_Unit = 0;
  if (Echo_PCR) {
    platform::Open_Options options;
    options.status = platform::File_Status::Replace;
    options.action = platform::File_Action::ReadWrite;
    if (platform::Open_Unit(Echo_File_Unit, "debug_PCR.lst", options) == 0) {
      Echo_Unit = Echo_File_Unit;
      platform::Write_Line(Echo_Unit, Trim(PCR_Title));
    }
  }
  Resolution_Function::IRF_Echo_Unit = Echo_Unit;
  if (ios != 0) {
    FindFMT_Reset(1);
    Report_Error({"  Error reading the *.PCR at the first line"});
    FindFMT_Status = -2;
    return false;
  }

  std::string line;
  for (;;) {
    if (!Header_Line(line, counter)) return false;
    line = Left_Adjusted(line);
    const auto at = line.find(Chi2_Comment);
    if (at != std::string::npos) {
      float chi2 = Initial_Global_Chi2;
      if (platform::List_Read(std::string_view(line).substr(at + 41), chi2) == 0) Initial_Global_Chi2 = chi2;
    }
    if (First_Char(line) != '!') break;
  }
  const std::string head = Columns(line, 1, 5);
  if (head == "NPATT" || head == "npatt") {
    if (!Read_Multi_Pattern_Lines(line, counter)) return false;
  } else {
    Put_Back_Line(true);
    --counter;
  }

  Data_File_Named = 0;
  if (Trim(Run_IO::Data_File_Names(1)).empty()) {
    const std::string code(Trim(Run_IO::Job_Code));
    Run_IO::Write_Screen_Line("==> Give the name of data file (yy for yy.dat)  ");
    Run_IO::Write_Screen_Line("                           (yy.uxd, or yy.acq)  ");
    Run_IO::Write_Screen_Line("                 (<cr> =" + code + "): ");
    std::string answer;
    Run_IO::Read_Keyboard_Line(answer);
    Data_File_Named = Trim(answer).empty() ? -2 : -1;
    if (Trim(answer).empty()) {
      Run_IO::Data_File_Names(1) = code;
      Run_IO::Data_File_Ext(1).clear();
    } else {
      Split_Data_File_Name(std::string(Trim(Left_Adjusted(answer))), Run_IO::Data_File_Names(1), Run_IO::Data_File_Ext(1));
    }
  }

  Run_Dimensions::Deallocate_Arrays();
  Run_Dimensions::Read_Dimensions();
  Run_Dimensions::Allocate_Arrays();
  Refinement_Codes::Clear_Work_Arrays(Refinement_Codes::Arrays_State::Just_Allocated);
  Phase_Reflection_Counts = {};
  Phase_Scattering_Setup = {};

  float sum = 0.0f;
  for (int p = 1; p <= NPATT; ++p)
    if (Pattern(p).Pattern_Flag != 0) sum += W_PAT[std::size_t(p - 1)];
  FindFMT_Reset(counter);
  FindFMT_Status = 0;
  if (!(sum > 0.0f) || !std::isfinite(sum)) {
    Report_Error({" No pattern is refined (every flag of the NPATT line is 0) or their weights sum to 0",
                  Run_IO::Input_Line_Text(Single_Pattern_Layout ? 1 : counter)});
    return false;
  }
  for (int p = 1; p <= NPATT; ++p) W_PAT[std::size_t(p - 1)] /= sum;
  counter = 0;
  return true;
}

}  // namespace

void Split_Data_File_Name(const std::string& text, std::string& name, std::string& ext) {
  const std::string t(Trim(text));
  const auto slash = t.find_last_of("/\\");
  const auto from = slash == std::string::npos ? 0 : slash + 1;
  const auto dot = t.find('.', from);
  if (dot == std::string::npos) {
    name = t;
    ext.clear();
  } else {
    name = t.substr(0, dot);
    ext = t.substr(dot);  // whole: the file is opened, and named in messages, as written
  }
}

bool Read_Multi_Pattern_Lines(const std::string& npatt_line, int& counter) {
  int n = 0;
  if (platform::List_Read(Columns(npatt_line, 6, 15), n) != 0 || n < 1 || n > Engine_Limits::Max_Patterns) {
    FindFMT_Reset(counter);
    Report_Error({platform::Format("(A,A)", " The number of patterns on the NPATT line must be 1 to 80: ", Trim(Left_Adjusted(Columns(npatt_line, 6, 15)))),
                  Line_Number_Line()});
    return false;
  }
  NPATT = n;
  // The flags follow the number wherever the line puts them: the rewrite writes them from column
  // 19, a line typed by hand (NPATT 2 1 0) has them right after the number.
  std::vector<int> flags(std::size_t(n) + 1, 1);
  if (platform::List_Read(Columns(npatt_line, 6, std::max(6, int(npatt_line.size()))), std::span<int>(flags)) != 0)
    flags.assign(std::size_t(n) + 1, 1);
  for (int p = 1; p <= n; ++p)
    if (!Field_In_Range(Integer_Field::Pattern_Flag, flags[std::size_t(p)])) {
      FindFMT_Reset(counter);
      Report_Error({platform::Format("(A,I0,A,I0,A)", " The flag of pattern ", p, " on the NPATT line is ", flags[std::size_t(p)],
                                     ": 1 refines the pattern, 0 leaves it out"),
                    Line_Number_Line()});
      return false;
    }
  for (int p = 1; p <= n; ++p) Pattern(p).Pattern_Flag = flags[std::size_t(p)];
  std::string line;
  if (!Header_Line(line, counter)) return false;
  std::vector<float> w(std::size_t(n), 1.0f);
  if (platform::List_Read(Columns(line, 6, std::max(6, int(line.size()))), std::span<float>(w)) != 0) w.assign(std::size_t(n), 1.0f);
  // A weight below 0 would turn that pattern's sums against the fit.
  for (int p = 1; p <= n; ++p)
    if (!(w[std::size_t(p - 1)] >= 0.0f) || !std::isfinite(w[std::size_t(p - 1)])) {
      FindFMT_Reset(counter);
      Report_Error({platform::Format("(A,I0,A,G12.5)", " The weight of pattern ", p,
                                     " on the W_PAT line must be 0 or more: ", w[std::size_t(p - 1)]),
                    Line_Number_Line()});
      return false;
    }
  for (int p = 1; p <= n; ++p) W_PAT[std::size_t(p - 1)] = w[std::size_t(p - 1)];
  Single_Pattern_Layout = false;
  return true;
}

void Read_Job_Lines() {
  int opt = 0, aut = 0;
  if (NPATT == 1 && Single_Pattern_Layout) {
    auto& p = Pattern(1);
    if (!Read_Data_Line("iiiiiiiiiiiiiiiiiii") ||
        !Read_Fields(p.Job, p.Npr, Job.Nph, p.Nba, p.Nex, Job.Nsc[0], p.Nor, Job.Dum, p.Iwg, p.Ilo, Job.Ias, p.Res, p.Ste, Job.Nre,
                     Job.Cry, p.Uni, p.Cor, opt, aut))
      return;
    p.Job_Line = FindFMT_Line_Number;
    if (!Job_Codes_Within(opt, aut)) return;
    if (p.Uni == 10 && Job.Cry == 0) Job.Cry = 1;
    if (!Job_Line_Codes_Known(1)) return;
    Set_Kind_Mark(1);
  } else {
    if (!Read_Data_Line("iiiiiii") || !Read_Fields(Job.Nph, Job.Dum, Job.Ias, Job.Nre, Job.Cry, opt, aut) ||
        !Job_Codes_Within(opt, aut))
      return;
    for (int n = 1; n <= NPATT; ++n) {
      auto& p = Pattern(n);
      int integrated = 0;
      if (!Read_Data_Line("iiiiiiiiiiiiii") ||
          !Read_Fields(p.Job, p.Npr, p.Nba, p.Nex, Job.Nsc[std::size_t(n - 1)], p.Nor, p.Iwg, p.Ilo, p.Res, p.Ste, p.Uni, p.Cor,
                       Job.Anm[std::size_t(n - 1)], integrated))
        return;
      p.Job_Line = FindFMT_Line_Number;
      if (!Job_Line_Codes_Known(n) || !Field_Within(Integer_Field::Int, integrated, Of_Pattern(n))) return;
      p.Integrated_Pattern = integrated != 0;
      Set_Kind_Mark(n);
    }
  }
  Job.Opt = opt == 1;
  Job.Aut = aut == 1;
  if (!Field_In_Range(Integer_Field::Nph, Job.Nph)) {
    Report_Error({platform::Format("(A,I6,A,I3)", " Number of phases, Nph =", Job.Nph, ", outside 0 ..", Max_Phases), Line_Number_Line()});
    return;
  }
  if (Single_Pattern_Layout && Pattern(1).Iwg == 3) Read_WGHT_Block(1, 0.1f);
  if (Job.Cry > 0) Pattern(1).Integrated_Pattern = true;
  // The intensities of an integrated pattern are its data file: the file the command line or
  // the pattern's name line gives is the one read, not a reflection file of the job's name
  // that another run left in the folder.
  for (int p = 1; p <= NPATT; ++p) Run_IO::Reflections_In_Data_File(p) = Pattern(p).Integrated_Pattern;
  if (std::abs(Job.Cry) == 3) Run_Dimensions::Allocate_Annealing_Profile();
  if (!Single_Pattern_Layout)
    for (int p = 1; p <= NPATT; ++p)
      if (Pattern(p).Iwg == 3) Read_WGHT_Block(p, 0.2f);
}

void Read_Data_File_Names() {
  if (Single_Pattern_Layout) {
    Pattern(1).Data_File_Line = Data_File_Named;
    QZTV_Symmetry_Tables::Set_SpaceGroup_Info_Table();
    return;
  }
  int counter = 0;
  for (int p = 1; p <= NPATT; ++p) {
    std::string line;
    if (Next_Name_Line(line, counter) != 0) {
      Add_To_Line_Number(counter);
      Report_End_Of_File();
      return;
    }
    std::string& name = Run_IO::Data_File_Names(p);
    std::string& ext = Run_IO::Data_File_Ext(p);
    if (Run_IO::Sequential_Run == 1 && !Run_IO::Multi_Pattern_Job) {
      name = Run_IO::Data_File_Names(1);
      ext = Run_IO::Data_File_Ext(1);
    } else {
      Split_Data_File_Name(line, name, ext);
      if (ext.empty()) ext = platform::File_Exists(name + ".dat") ? ".dat" : ".int";
      Pattern(p).Data_File_Line = FindFMT_Line_Number + counter;
    }
    if (File_Missing(std::string(Trim(name)) + std::string(Trim(ext)))) {
      Add_To_Line_Number(counter);
      Report_Error({platform::Format("(A,I3)", " The data file: " + std::string(Trim(name)) + std::string(Trim(ext)) + " does not exist! -> Pattern#", p),
                    Line_Number_Line()});
      return;
    }
  }
  Add_To_Line_Number(counter);
  QZTV_Symmetry_Tables::Set_SpaceGroup_Info_Table();
}

void Apply_Cry_Consequences() {
  if (Job.Cry != 0) {
    NPATT = 1;
    Pattern.for_all([](Engine_State::Pattern_Record& pt) { pt.Npr = pt.Nba = pt.Nex = pt.Res = pt.Ste = 0; });
    Job.Dum = 0;
  } else if (Job.Dum == 3) {
    Pattern.for_all([](Engine_State::Pattern_Record& r) { r.Point_Weight_Factor = 1.0f; });
  }
  if (Job.Nph == 0) Job.Nph = 1;
}

void Read_Resolution_Names_And_Limits() {
  int counter = 0;
  const int last = Job.Cry != 0 ? 1 : NPATT;
  for (int p = 1; p <= last; ++p) {
    if (Pattern(p).Res == 0) continue;
    std::string line;
    if (Next_Name_Line(line, counter) != 0) {
      Add_To_Line_Number(counter);
      Report_Error({platform::Format("(A,I3)", " Error reading the name of resolution file of pattern ", p), Line_Number_Line()});
      return;
    }
    Run_IO::Resolution_File_Names(p) = Padded(line, 512);
    const std::string name(Trim(line));
    if (File_Missing(name)) {
      Add_To_Line_Number(counter);
      Report_Error({platform::Format("(A,I3)", " The IRF file: " + name + " does not exist! -> Pattern#", p), Line_Number_Line()});
      return;
    }
  }
  Add_To_Line_Number(counter);
  for (int p = 1; p <= NPATT; ++p) {
    auto& pt = Pattern(p);
    pt.Nba_Sign = pt.Nba < 0 ? -1 : 1;
    pt.Nba = std::abs(pt.Nba);  // within -277..277 since its line, as Nex within 0..30
    if (pt.Res != 0) {
      Resolution_Function::Read_Resolution_File(p);
      if (Run_IO::IO_Error_Flag) return;
    }
  }
}

void Read_Output_Flags(std::optional<int> arg) {
  auto job_done = [] {
    using F = Integer_Field;
    return Fields_Within({{F::Mat, Job.Mat}, {F::Pcr, Job.Pcr}, {F::NLI, Job.NLI}, {F::Rpa, Job.Rpa}, {F::Sym, Job.Sym}, {F::Sho, Job.Sho}});
  };
  auto pattern_done = [](int p) {
    const std::size_t i = std::size_t(p - 1);
    using F = Integer_Field;
    if (!Fields_Within({{F::Ipr, Job.Ipr[i]}, {F::Ppl, Job.Ppl[i]}, {F::Ioc, Job.Ioc[i]}, {F::Ls1, Job.Ls1[i]}, {F::Ls2, Job.Ls2[i]},
                        {F::Ls3, Job.Ls3[i]}, {F::Prf, Pattern(p).Prf}, {F::Ins, Pattern(p).Ins}, {F::Hkl, Job.Hkl[i]},
                        {F::Fou, Job.Fou[i]}, {F::Ana, Pattern(p).Ana}},
                       Of_Pattern(p)))
      return false;
    // The format of the data file, for a pattern whose profile is read from one.
    const auto& pt = Pattern(p);
    if (!pt.Integrated_Pattern && pt.Uni != 10 && Engine_State::Observed_Pattern_Job(pt.Job) &&
        !Code_Known(pt.Ins, Profile_Data_Input::Known_Data_Format(pt.Ins), " Data-file format Ins" + Of_Pattern(p),
                    "is not a format of the data-file reader (" + Profile_Data_Input::Known_Data_Formats_Text() + ")"))
      return false;
    if (Pattern(p).Res != 0 && Job.Ioc[i] == 0) Job.Ioc[i] = 1;
    if (Job.Ipr[i] == -2) {
      std::string line;
      int counter = 0;
      if (Next_Name_Line(line, counter) != 0) {
        Add_To_Line_Number(counter);
        Report_Error({platform::Format("(A,I3)", " Error reading the name of *.spr file of pattern ", p), Line_Number_Line()});
        return false;
      }
      Add_To_Line_Number(counter);
      Job.Spr_File_Names[i] = Padded(line, 512);
    } else if (Job.Ipr[i] == -1) {
      Job.Spr_File_Names[i] = Padded(Left_Adjusted(Run_IO::Job_Code), 512);
    }
    return true;
  };
  if (Single_Pattern_Layout) {
    auto& p = Pattern(1);
    if (!Read_Data_Line("iiiiiiiiiiiiiiiii") ||
        !Read_Fields(Job.Ipr[0], Job.Ppl[0], Job.Ioc[0], Job.Mat, Job.Pcr, Job.Ls1[0], Job.Ls2[0], Job.Ls3[0], Job.NLI, p.Prf, p.Ins,
                     Job.Rpa, Job.Sym, Job.Hkl[0], Job.Fou[0], Job.Sho, p.Ana))
      return;
    if (!job_done() || !pattern_done(1)) return;
  } else {
    if (!Read_Data_Line("iiiiii") || !Read_Fields(Job.Mat, Job.Pcr, Job.NLI, Job.Rpa, Job.Sym, Job.Sho) || !job_done()) return;
    for (int n = 1; n <= NPATT; ++n) {
      auto& p = Pattern(n);
      const std::size_t i = std::size_t(n - 1);
      if (!Read_Data_Line("iiiiiiiiiii") ||
          !Read_Fields(Job.Ipr[i], Job.Ppl[i], Job.Ioc[i], Job.Ls1[i], Job.Ls2[i], Job.Ls3[i], p.Prf, p.Ins, Job.Hkl[i], Job.Fou[i], p.Ana))
        return;
      if (!pattern_done(n)) return;
    }
  }
  if (arg.has_value()) {
    bool any4 = false;
    // -4 draws the plot too (and polls the stop request file): the request must not lose the poll.
    for (int p = 1; p <= NPATT; ++p) any4 = any4 || std::abs(Job.Ls2[std::size_t(p - 1)]) == 4;
    if (!any4 && *arg == 1) Job.Ls2[0] = 4;
  }
  const int n_all = Engine_Limits::Max_Patterns;
  if (std::abs(Job.Cry) >= 2) {
    for (int i = 0; i < n_all; ++i) {
      Job.Ppl[std::size_t(i)] = 0;
      Job.Ioc[std::size_t(i)] = 1;
      Job.Ls1[std::size_t(i)] = Job.Ls3[std::size_t(i)] = Job.Hkl[std::size_t(i)] = 0;
      Pattern(i + 1).Ana = 0;
    }
    Job.Mat = Job.Sho = 0;
    if (Job.Cry == 4) {
      Job.Nph = 1;
      int& job = Pattern(1).Job;
      if (job == 0) job = 2;
      else if (job == 1) job = 3;
      else if (job == 4) job = -4;
    }
  }
  if (Run_IO::Sequential_Run == 1) {
    if (Job.Rpa == 0) Job.Rpa = -2;
    else if (Job.Rpa == -1) Job.Rpa = -4;
    Job.Sym = 0;
    for (int i = 0; i < n_all; ++i) {
      const std::size_t k = std::size_t(i);
      Job.Ipr[k] = Job.Ppl[k] = 0;
      Job.Ioc[k] = 1;
      Job.Ls1[k] = Job.Ls3[k] = Job.Hkl[k] = Job.Fou[k] = 0;
      Pattern(i + 1).Ana = 0;
    }
    Job.Mat = 0;
    Job.Pcr = 1;
    Job.Sho = 1;
  }
}

platform::Numbers_As_Read Numbers_Read;

void Read_Control_File(std::optional<int> arg) {
  // The reals as the file gives them, so that a value the run leaves alone is written back with
  // the figures it was given (its single-precision image may not hold them).
  Numbers_Read.Clear();
  const platform::Keeping_Numbers_As_Read keep(Numbers_Read);
  int counter = 0;
  if (!Read_Start(arg, counter) || !Read_Sections(arg)) {
    if (FindFMT_Status != 0) Complete_Report();
    return;
  }
  Finish_Read(counter);
}

}  // namespace Control_File
