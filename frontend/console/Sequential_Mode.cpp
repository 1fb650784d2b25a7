#include "frontend/console/Sequential_Mode.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/least_squares/Refinement_Cycles.h"
#include "engine/least_squares/Reliability_Factors.h"
#include "engine/results/End_Of_Run.h"
#include "engine/run/Run_Job.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "frontend/console/Console_Services.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/system.h"
#include "platform/units.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <set>
#include <vector>

namespace Console_Sequential {

using Console_Services::Console_Line;
using Console_Services::Console_Prompt;
using Console_Services::Keyboard_Answer;
using Console_Services::Log_Unit;
using QZTV_Strings::Strip;
using QZTV_Strings::Trim;

std::string Data_Code;
int First_Number = 0;
int Last_Number = 0;
bool Save_Prf_Flag = false;
bool Save_Hkl_Flag = false;
bool Save_Micro_Flag = false;
bool Save_Dis_Flag = false;
bool Wait_At_End_Flag = true;
int Padded_Width = 0;

namespace {

const std::string Dashes = "    ----------------------------------------------------------------------------";

// Leading and trailing blanks off.
std::string Sequential_Left_Adjusted(std::string_view text) { return std::string(Strip(text)); }

bool Is_Yes(char c) { return c == 'y' || c == 'Y'; }

// Stem and extension of a data-file name split at the first dot of its last path component
// (run.1.dat gives run and .1.dat); blank extension when there is none.
void Split_At_First_Dot(std::string_view name, std::string& stem, std::string& extension) {
  const std::size_t separator = name.find_last_of("/\\");
  const std::size_t dot = name.find('.', separator == std::string_view::npos ? 0 : separator + 1);
  stem = std::string(name.substr(0, dot));
  extension = dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

bool Read_Integer(std::string_view word, int& value) {
  int v = 0;
  if (platform::List_Read(word, v) != 0) return false;
  value = v;
  return true;
}

// The save flags, the no-wait letter and the start count after the two numbers.
void Read_Flags(std::string rest) {
  std::array<bool*, 5> flags = {&Save_Prf_Flag, &Save_Hkl_Flag, &Save_Micro_Flag, &Save_Dis_Flag,
                                &Run_IO::Save_Calc_Files};
  std::size_t pos = 0;
  auto next_char = [&](char& c) {
    pos = rest.find_first_not_of(' ', pos);
    if (pos == std::string::npos) return false;
    c = rest[pos++];
    return true;
  };
  char c = ' ';
  for (bool* flag : flags) {
    if (!next_char(c)) return;
    *flag = Is_Yes(c);
  }
  if (!next_char(c)) return;
  if (c == 'n' || c == 'N') Wait_At_End_Flag = false;
  const std::string count = Sequential_Left_Adjusted(rest.substr(pos));
  if (count.empty()) return;
  if (!Read_Integer(count, Run_IO::PARVAL)) Run_IO::PARVAL = 0;
}

int Ask_Number(std::string_view prompt) {
  for (;;) {
    Console_Prompt(prompt);
    int value = 0;
    if (Read_Integer(Keyboard_Answer(), value)) return value;
    Console_Line(" => Please give a whole number.");
  }
}

bool Ask_Yes(std::string_view prompt) {
  Console_Prompt(prompt);
  const std::string answer = Sequential_Left_Adjusted(Keyboard_Answer());
  return !answer.empty() && Is_Yes(answer[0]);
}

void Ask_Parameters() {
  Console_Prompt("  ==> Code of the starting *.pcr file (xx for xx.pcr): ");
  Run_IO::Job_Code = Sequential_Left_Adjusted(Keyboard_Answer());
  std::string shown(Trim(Run_IO::Job_Code));
  if (shown.size() < 17) shown.resize(17, ' ');
  Console_Line("  ==> Give the code of data files (yy for yynnn.dat,uxd,acq)  ");
  Console_Prompt("                               (<cr> =" + shown + "): ");
  Data_Code = Sequential_Left_Adjusted(Keyboard_Answer());
  if (Data_Code.empty()) Data_Code = Run_IO::Job_Code;
  First_Number = Ask_Number("  ==> Number of the starting *.dat file: ");
  Last_Number = Ask_Number("  ==> Number of the     last *.dat file: ");
  Save_Prf_Flag = Ask_Yes("  ==> Do you want to save PRF files (<cr>=n)?: ");
  Save_Hkl_Flag = Ask_Yes("  ==> Do you want to save HKL files of each phase (<cr>=n)?: ");
  Save_Micro_Flag = Ask_Yes("  ==> Do you want to save MIC/STR/SIZ files of each phase (<cr>=n)?: ");
  Save_Dis_Flag = Ask_Yes("  ==> Do you want to save DIS files of each phase (<cr>=n)?: ");
  // A stem typed with its extension keeps it; a bare stem takes the first of the data
  // extensions the prompt names for which the numbered files are there.
  std::string stem, extension;
  Split_At_First_Dot(Data_Code, stem, extension);
  if (!extension.empty()) {
    Data_Code = stem;
    Run_IO::Data_File_Ext(1) = extension;
  }
}

// The naming analysis of a prompted stem without extension: .dat, .uxd, then .acq.
bool Find_Extension_And_Width() {
  if (!Strip(Run_IO::Data_File_Ext(1)).empty()) return Find_Padded_Width(Trim(Run_IO::Data_File_Ext(1)));
  for (const char* extension : {".dat", ".uxd", ".acq"}) {
    if (Find_Padded_Width(extension)) {
      Run_IO::Data_File_Ext(1) = extension;
      return true;
    }
  }
  Run_IO::Data_File_Ext(1) = ".dat";
  return false;
}

void Write_Log_Header() {
  std::string os_line = "                (Console-version - Sequential mode)";
  if (Run_IO::OS_Tag == "WIN") os_line = "           (WindowsConsole-version - Sequential mode)";
  if (Run_IO::OS_Tag == "LIN") os_line = "            (LinuxConsole-version - Sequential mode)";
  if (Run_IO::OS_Tag == "MAC") os_line = "           (MacOS Console-version - Sequential mode)";
  const std::string stars = "   **********************************************************";
  const std::array<std::string, 7> texts = {stars,
                                            "   ** PROGRAM Helvorin.q5 (Version 6.20 - Jan2018-KQY XQJ) **",
                                            stars,
                                            "                  M U L T I -- P A T T E R N                ",
                                            "       Rietveld, Profile Matching & Integrated Intensity",
                                            "            Refinement of X-ray and/or Neutron Data",
                                            os_line};
  platform::Write_Line(Log_Unit, "");
  platform::Write_Line(Log_Unit, "");
  for (const std::string& text : texts) platform::Write_Line(Log_Unit, "     " + text);
  platform::Write_Line(Log_Unit, "");
  platform::Write_Line(Log_Unit, "                       L O G   F I L E");
  platform::Write_Line(Log_Unit, "");
  platform::Write_Line(Log_Unit, "");
  platform::Write_Line(Log_Unit, " => Analysis of data files of code: " + std::string(Trim(Data_Code)));
  platform::Write(Log_Unit, "(A,I4,A,I4)", "    between  numbers ", First_Number, " and ", Last_Number);
  platform::Write_Line(Log_Unit, " => The code of the starting *.pcr file is:" + std::string(Trim(Run_IO::Job_Code)));
}

// The files the series reads: its data files, the control file and the temperature file.  Each
// job protects only its own inputs; the series' own outputs (the kept copies, the table, the
// starting control file) must not replace any of them either.  The output about to be written
// is protected when it is one of them (its path as the system resolves it), so that its open
// refuses it as any output over an input is refused; looked up, not added one by one, since a
// series may have thousands of files.
void Protect_If_Series_Input(const std::string& output);

// An output of the series itself that could not be written: said on the console and in the
// log, and kept for the end of the process, which then ends with a non-zero status.
void Report_Not_Written(const std::string& file, const std::string& reason) {
  const std::string line = " => The file " + file + " could not be written: " + reason;
  Console_Line(line);
  platform::Write_Line(Log_Unit, line);
  platform::Note_Unwritten(file, reason);
}

// The failed writes noted before the current job: a file the job wrote whole is not taken for
// one an earlier job of the series left incomplete.
std::size_t Failed_Writes_Before_Job = 0;

// Whether the job's own write of the file failed (a file-size limit, a full disk).
bool Written_Incomplete(const std::string& file) {
  const std::vector<std::string> failed = platform::Failed_Writes();
  for (std::size_t k = Failed_Writes_Before_Job; k < failed.size(); ++k)
    if (failed[k].rfind(file + ": ", 0) == 0) return true;
  return false;
}

// A copy written as every output is: never through a link, onto a FIFO or a folder, or over
// an input of the series.  A copy of a file the job could not write whole is no more whole
// than it, and is named with it.
bool Copy_As_Output(const std::string& from, const std::string& to) {
  Protect_If_Series_Input(to);
  if (!platform::Copy_File(from, to)) {
    Report_Not_Written(to, platform::Iostat_Message(platform::IOSTAT_OS));
    return false;
  }
  if (Written_Incomplete(from)) {
    Report_Not_Written(to, "a copy of " + from + ", which could not be written whole");
    return false;
  }
  return true;
}

// A copy made only when its source is there.
void Copy_If_Present(const std::string& from, const std::string& to) {
  if (platform::File_Exists(from)) Copy_As_Output(from, to);
}


// ---------------------------------------------------------------------------------------
// What the series leaves besides the jobs' own files: the outcome of every job on the
// console, in the .seq file and in a table of the refined values.
// ---------------------------------------------------------------------------------------

// The data files of the series in the order they run (every number with a file, or every
// number with several patterns).
struct Series_File {
  std::string name;  // without extension
  std::string file;  // with it
  bool found = true;  // a number of the range without its file is named, not run
};
std::vector<Series_File> Series_Files;
std::size_t Current_File = 0;
bool Series_Running = false;

std::set<std::string> Series_Inputs;

std::string Resolved_Path(const std::string& file) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::canonical(file, ec);
  return ec ? std::string() : p.string();
}

void Note_Series_Inputs() {
  Series_Inputs.clear();
  std::vector<std::string> inputs = {std::string(Trim(Run_IO::Job_Code)) + ".pcr"};
  for (const Series_File& f : Series_Files)
    if (f.found) inputs.push_back(f.file);
  if (Run_IO::Temperature_File_Given) inputs.emplace_back(Trim(Run_IO::Temperature_File));
  for (const std::string& file : inputs)
    if (const std::string path = Resolved_Path(file); !path.empty()) Series_Inputs.insert(path);
}

void Protect_If_Series_Input(const std::string& output) {
  const std::string path = Resolved_Path(output);
  if (!path.empty() && Series_Inputs.count(path) != 0) platform::Protect_Input(output);
}

// The screen lines of the running job since its start line or its last blank line (at most
// Recent_Line_Count): a stop shows them on the console, since the job's own lines go to the
// log.  A message that explains a stop comes as one block (a heading, the lines of the
// report, the stop), so the block is kept whole rather than only its last lines.
std::deque<std::string> Recent_Lines;
constexpr std::size_t Recent_Line_Count = 8;

// The first warning of the running job about its data file, as the reader wrote it.
std::string Data_Warning;

void Recording_Screen_Line(std::string_view text) {
  Run_IO::Write_Screen_Line_To_Unit(text);
  const std::string line = Sequential_Left_Adjusted(text);
  if (line.empty()) {
    Recent_Lines.clear();
    return;
  }
  const std::string shown = line.rfind("=> ", 0) == 0 ? line.substr(3) : line;
  if (shown.rfind("START Date:", 0) == 0) {
    Recent_Lines.clear();
    return;
  }
  Recent_Lines.push_back(shown);
  if (Recent_Lines.size() > Recent_Line_Count) Recent_Lines.pop_front();
  // A reader that keeps a file it found faulty says so in a warning that names the file; in a
  // series that line goes to the log, so the file's progress line and row must carry it.
  if (Data_Warning.empty() && Series_Running && Current_File < Series_Files.size() &&
      shown.rfind("Warning", 0) == 0 && line.find(Series_Files[Current_File].file) != std::string::npos)
    Data_Warning = shown;
}

// The table of refined values, one tab-separated row per job.
std::string Table_File() { return std::string(Trim(Run_IO::Job_Code)) + "_series.tsv"; }
bool Table_Header_Written = false;
bool Table_Temperature = false;
// A table that could not be written is reported once, and not tried again.
bool Table_Refused = false;
// Files not found before the first job: the header names the refined parameters, which only
// a job knows, so their rows wait for it.
std::vector<std::string> Rows_Before_Header;

std::string Table_Number(float value) { return Sequential_Left_Adjusted(platform::Format("(G15.7)", value)); }

void Append_Table_Line(const std::string& line) {
  if (Table_Refused) return;
  Protect_If_Series_Input(Table_File());
  const int unit = platform::Get_Free_Unit_Number();
  platform::Open_Options options;
  options.action = platform::File_Action::Write;
  options.append = true;
  if (unit < 0 || platform::Open_Unit(unit, Table_File(), options) != 0) {
    Table_Refused = true;
    Report_Not_Written(Table_File(), unit < 0 ? std::string("no free unit") : platform::Iostat_Message(platform::IOSTAT_OS));
    return;
  }
  platform::Write_Line(unit, line);
  if (platform::Close_Unit(unit) != 0) Table_Refused = true;  // the failed write is named at the end
}

// The status of a job in the table: a data file read with a warning is marked so.
std::string Table_Status(std::string_view status) {
  return std::string(status) + (Data_Warning.empty() ? "" : "_DATA_WARNING");
}

// One row: the data file, the temperature when the series has one, the status, the cycles,
// Rwp and chi2 of pattern 1, then every refined value and its sigma (blank when the job gave
// none).  The header comes with the first row.
void Write_Not_Found_Row(const std::string& file);

// The refined parameters the table has columns for: those the job has names and values for.  A
// control file that gives more than the arrays hold was refused by its reader; the series row
// of that job has none.
int Table_Parameters() {
  const int held = std::min(Run_Dimensions::NAMPAR.ubound(), Run_Dimensions::SVALX.ubound());
  const int npar = Engine_State::Job.N_Refined_Par;
  return npar >= 0 && npar <= held ? npar : 0;
}

void Write_Table_Header() {
  const int npar = Table_Parameters();
  Table_Temperature = Run_IO::Temperature_File_Given || Engine_State::Pattern(1).Tsample != 0.0f;
  std::string header = "data_file";
  if (Table_Temperature) header += "\ttemperature";
  // The weighted R-factor of the counts as they are (the listing's R-factors not corrected
  // for background), not the conventional one.
  header += "\tstatus\tcycles\tRwp_not_bkg_corrected(%)\tchi2";
  for (int i = 1; i <= npar; ++i) {
    const std::string name = Sequential_Left_Adjusted(Run_Dimensions::NAMPAR(i));
    header += "\t" + name + "\tsigma_" + name;
  }
  Append_Table_Line(header);
  Table_Header_Written = true;
  const std::vector<std::string> waiting = std::move(Rows_Before_Header);
  Rows_Before_Header.clear();
  for (const std::string& file : waiting) Write_Not_Found_Row(file);
}

// The row of a number of the range without its file: its name and status, no values.
void Write_Not_Found_Row(const std::string& file) {
  if (!Table_Header_Written) {
    Rows_Before_Header.push_back(file);
    return;
  }
  const int npar = Table_Parameters();
  std::string row = file;
  if (Table_Temperature) row += "\t";
  row += "\tNOT_FOUND\t" + std::string(std::size_t(2 + 2 * npar), '\t');
  Append_Table_Line(row);
}

void Write_Table_Row(const std::string& file, std::string_view status, bool with_values) {
  const int npar = Table_Parameters();
  if (!Table_Header_Written) Write_Table_Header();
  std::string row = file;
  // A job stopped before its data were read has no temperature of its own.
  const float t = Engine_State::Pattern(1).Tsample;
  if (Table_Temperature) row += "\t" + (with_values || t != 0.0f ? Table_Number(t) : std::string());
  row += "\t" + std::string(status) + "\t" + std::to_string(Least_Squares::Cycle_Reached);
  if (with_values) {
    const auto& stats = Reliability_Factors::Pattern_Statistics[1];
    row += "\t" + Table_Number(stats.Rwp) + "\t" + Table_Number(stats.Chi2);
    for (int i = 1; i <= npar; ++i)
      row += "\t" + Table_Number(Run_Dimensions::VALX(i)) + "\t" + Table_Number(Run_Dimensions::SVALX(i));
  } else {
    row += std::string(std::size_t(2 + 2 * npar), '\t');
  }
  Append_Table_Line(row);
}

// The files of the series after the running one.
std::vector<std::string> Files_Not_Run() {
  std::vector<std::string> names;
  for (std::size_t i = Current_File + 1; i < Series_Files.size(); ++i)
    if (Series_Files[i].found) names.push_back(Series_Files[i].file);
  return names;
}

// A stop inside a job ends the series (the run driver's stops end the process): the console
// says which file stopped it, why, and which files were not run, and the .seq file and the
// table end with that record.
void Series_Stop(std::string_view text, int stop_flag) {
  Recording_Screen_Line(text);
  if (stop_flag == 0 || !Series_Running) {
    if (stop_flag != 0) platform::Error_Stop();
    return;
  }
  Series_Running = false;
  const std::string file = Series_Files[Current_File].file;
  std::string reason;
  for (const std::string& line : Recent_Lines) reason += (reason.empty() ? "" : " ") + line;
  Console_Line(platform::Format("(5X,A,T70,A)", " ## Helvorin processing " + file, ": STOPPED"));
  Console_Line("");
  Console_Line(" => The series stops at " + file + ":");
  for (const std::string& line : Recent_Lines) Console_Line("      " + line);
  const std::vector<std::string> not_run = Files_Not_Run();
  std::vector<std::string> report;
  if (not_run.empty()) {
    report.push_back(" => It was the last file of the series.");
  } else {
    report.push_back(platform::Format("(A,I0,A)", " => Not run (", int(not_run.size()),
                                      not_run.size() == 1 ? " file):" : " files):"));
    for (const std::string& name : not_run) report.push_back("      " + name);
  }
  for (const std::string& line : report) {
    Console_Line(line);
    platform::Write_Line(Log_Unit, line);
  }
  Console_Line(" => Details in " + std::string(Trim(Run_IO::Job_Code)) + ".log file");
  if (Engine_State::Job.Rpa < -1) End_Of_Run::Write_Sequential_Failure("STOPPED", reason, not_run);
  Write_Table_Row(Series_Files[Current_File].name, "STOPPED", false);
  platform::Error_Stop();
}

// Keeps the control file the series starts from: every job rewrites it.
void Keep_Starting_Control_File() {
  const std::string code(Trim(Run_IO::Job_Code));
  const std::string from = code + ".pcr", to = code + "_init.pcr";
  if (!platform::File_Exists(from)) return;
  if (Copy_As_Output(from, to)) Console_Line(" => The starting control file " + from + " is kept as " + to);
}

// The reflection files are kept only when the jobs write them.
void Check_Hkl_Request() {
  if (!Save_Hkl_Flag) return;
  for (int p = 1; p <= Run_Dimensions::NPATT; ++p)
    if (Engine_State::Job.Hkl[std::size_t(p - 1)] != 0) return;
  Console_Line(" => HKL files are not kept: the control file asks for none (Hkl = 0 on the Ipr ... Hkl line)");
}

}  // namespace

bool Read_Command_Parameters(std::string_view text) {
  std::string line = Sequential_Left_Adjusted(text);
  std::size_t blank = line.find(' ');
  if (blank == std::string::npos) return false;
  Run_IO::Job_Code = line.substr(0, blank);
  line = Sequential_Left_Adjusted(line.substr(blank));
  blank = line.find(' ');
  if (blank == std::string::npos) return false;
  std::string stem, extension;
  Split_At_First_Dot(line.substr(0, blank), stem, extension);
  Data_Code = stem.substr(0, Data_Code_Length);
  Run_IO::Data_File_Ext(1) = extension.empty() ? std::string(".dat") : extension;
  line = Sequential_Left_Adjusted(line.substr(blank));

  std::string first_word, last_word;
  QZTV_Strings::Cut_First_Word(line, first_word);
  QZTV_Strings::Cut_First_Word(line, last_word);
  if (!Read_Integer(first_word, First_Number) || !Read_Integer(last_word, Last_Number)) return false;

  const std::size_t temp = line.find("-temp");
  if (temp != std::string::npos) {
    Run_IO::Temperature_File = std::string(Strip(line.substr(temp + 5)));
    Run_IO::Temperature_File_Given = true;
    line.resize(temp);
  }
  Read_Flags(line);
  return true;
}

bool Find_Padded_Width(std::string_view extension) {
  const int m = std::min(First_Number, Last_Number);
  std::string format;
  int digits = 0;
  Run_IO::Digits_Format(m, format, digits);
  Padded_Width = 0;
  const std::string stem(Trim(Data_Code));
  Run_IO::Data_File_Names(1) = platform::Format(format, stem, m);
  if (platform::File_Exists(Run_IO::Data_File_Names(1) + std::string(extension)) || Run_IO::Multi_Pattern_Job)
    return true;
  for (int width = 8; width > digits; --width) {
    const std::string candidate = platform::Format("(A,I" + std::to_string(width) + "." + std::to_string(width) + ")", stem, m);
    if (platform::File_Exists(candidate + std::string(extension))) {
      Padded_Width = width;
      return true;
    }
  }
  return false;
}

std::string Numbered_Name(int number) {
  const std::string stem(Trim(Data_Code));
  if (Padded_Width == 0) {
    std::string format;
    Run_IO::Digits_Format_Only(number, format);
    return platform::Format(format, stem, number);
  }
  const std::string width = std::to_string(Padded_Width);
  return platform::Format("(A,I" + width + "." + width + ")", stem, number);
}

std::string Progress_Line(std::string_view data_file, float chi2) {
  return platform::Format("(5X,A,T70,A,G12.3)", " ## Helvorin processing " + std::string(data_file), ": Chi2 = ", chi2);
}

std::string Multi_Pattern_Progress_Line(int file_count, float chi2) {
  return platform::Format("(5X,A,I3,T72,A,G12.3)", " ## Helvorin processing sequential multi_pattern file number: ",
                          file_count, ": Chi2 = ", chi2);
}

void Save_Job_Files() {
  const std::string code(Trim(Run_IO::Job_Code));
  const std::string data(Trim(Run_IO::Data_File_Names(1)));
  const int patterns = Run_Dimensions::NPATT;
  const int phases = Engine_State::Job.Nph;
  auto pattern_data = [](int i) { return std::string(Trim(Run_IO::Data_File_Names(i))); };
  const bool multi = Run_IO::Multi_Pattern_Job;

  if (Save_Prf_Flag) {
    if (!multi)
      Copy_If_Present(code + ".prf", data + ".prf");
    else
      for (int i = 1; i <= patterns; ++i) Copy_If_Present(code + "_" + std::to_string(i) + ".prf", pattern_data(i) + ".prf");
  }
  if (Save_Hkl_Flag) {
    if (!multi) {
      for (int k = 1; k <= phases; ++k) {
        const std::string ph = std::to_string(k);
        Copy_If_Present(code + ph + ".hkl", data + "_" + ph + ".hkl");
      }
    } else {
      for (int i = 1; i <= patterns; ++i)
        for (int k = 1; k <= phases; ++k) {
          const std::string ph = std::to_string(k);
          Copy_If_Present(code + ph + "_" + std::to_string(i) + ".hkl", pattern_data(i) + "_" + ph + ".hkl");
        }
    }
  }
  if (Save_Micro_Flag) {
    for (int k = 1; k <= phases; ++k) {
      const std::string ph = std::to_string(k);
      Copy_If_Present(code + ph + ".mic", data + "_" + ph + ".mic");
      Copy_If_Present(code + "_strain_" + ph + ".str", data + "_strain_" + ph + ".str");
      Copy_If_Present(code + "_size_" + ph + ".siz", data + "_size_" + ph + ".siz");
    }
  }
  if (Save_Dis_Flag) {
    for (int k = 1; k <= phases; ++k) {
      const std::string ph = std::to_string(k);
      Copy_If_Present(code + "_" + ph + ".dis", data + "_" + ph + ".dis");
    }
  }
}

std::string Failed_Progress_Line(std::string_view data_file, std::string_view what) {
  return platform::Format("(5X,A,T70,A,A)", " ## Helvorin processing " + std::string(data_file), ": FAILED, ", what);
}

int Sequential_Mode(std::string_view text) {
  Run_IO::Job_Code.clear();
  Run_IO::Screen_Unit = Log_Unit;
  Run_IO::Data_File_Ext(1).clear();
  Run_IO::PARVAL = 0;
  Run_IO::Save_Calc_Files = false;
  Run_IO::Temperature_File.clear();
  Run_IO::Temperature_File_Given = false;
  Save_Prf_Flag = Save_Hkl_Flag = Save_Micro_Flag = Save_Dis_Flag = false;
  Wait_At_End_Flag = true;
  Padded_Width = 0;

  if (Strip(text).empty()) {
    Ask_Parameters();
  } else if (!Read_Command_Parameters(text)) {
    Run_IO::Screen_Unit = platform::Stdout_Unit;
    Console_Line("  ==> Error in command line! cmd_line=" + std::string(Trim(text)));
    platform::Error_Stop();
  }
  const int step = Last_Number >= First_Number ? 1 : -1;

  const std::string code(Trim(Run_IO::Job_Code));
  Console_Services::Open_Log(code + ".log");
  Write_Log_Header();
  Console_Line(" ");
  Console_Line("");
  const std::string out_file = code + ".out";
  const std::string sum_file = code + ".sum";

  if (!Find_Extension_And_Width()) {
    const std::string ext(Trim(Run_IO::Data_File_Ext(1)));
    Console_Line(" => Abnormal end... Illegal format of names of data files! ");
    Console_Line(" => No data file " + Numbered_Name(std::min(First_Number, Last_Number)) + ext +
                 ", nor the same number with leading zeros (up to 8 digits), was found");
    if (Wait_At_End_Flag) {
      Console_Line(" => Press <Enter> to close this session ....");
      Keyboard_Answer();
    }
    return 1;
  }
  Console_Line("");
  Console_Line(Dashes);
  Console_Line("    -- Running Helvorin (Version 6.20 - Jan2018-KQY XQJ) in sequential mode ... ");
  Console_Line(Dashes);
  Console_Line("");
  const std::string extension(Trim(Run_IO::Data_File_Ext(1)));
  const int count = std::abs(Last_Number - First_Number) + 1;
  Series_Files.clear();
  for (int i = 0, number = First_Number; i < count; ++i, number += step) {
    const std::string name = Numbered_Name(number);
    const std::string file = std::string(Trim(name)) + extension;
    Series_Files.push_back({name, file, platform::File_Exists(file) || Run_IO::Multi_Pattern_Job});
  }
  Note_Series_Inputs();
  Keep_Starting_Control_File();
  Table_Header_Written = false;
  Table_Refused = false;
  Rows_Before_Header.clear();
  // The table is made anew, unless its name is that of a file the series reads.
  Protect_If_Series_Input(Table_File());
  if (platform::Is_Protected_Input(Table_File())) {
    Table_Refused = true;
    Report_Not_Written(Table_File(), "it is an input of this series");
  } else {
    platform::Delete_File(Table_File());
  }
  Run_IO::Sequential_Summary_Started = false;

  // The series' own forms of the screen line and of the stop, for the time of the series.
  const auto saved_screen_form = Run_IO::Screen_Line_Form;
  const auto saved_stop_form = Run_IO::Stop_Form;
  Run_IO::Screen_Line_Form = &Recording_Screen_Line;
  Run_IO::Stop_Form = &Series_Stop;
  Series_Running = true;

  int processed = 0, failed = 0, unconverged = 0, not_found = 0, warned = 0;
  bool results_lost = false;
  for (Current_File = 0; Current_File < Series_Files.size(); ++Current_File) {
    const Series_File& series_file = Series_Files[Current_File];
    if (!series_file.found) {
      // A gap in the range is named and tabulated: a table without the row would hide it.
      ++not_found;
      Console_Line(platform::Format("(5X,A,T70,A)", " ## Helvorin processing " + series_file.file, ": NOT FOUND"));
      platform::Write_Line(Log_Unit, " => Data file " + series_file.file + " not found: not run");
      platform::Write_Line(Log_Unit, std::string(80, '-'));
      Write_Not_Found_Row(series_file.name);
      continue;
    }
    Run_IO::Data_File_Names(1) = series_file.name;
    Recent_Lines.clear();
    Data_Warning.clear();
    Failed_Writes_Before_Job = platform::Failed_Writes().size();
    Run_Driver::Run_Job();
    results_lost = results_lost || Run_IO::Results_Not_Saved;
    ++Run_IO::PARVAL;
    ++processed;
    const float chi2 = Engine_State::Pattern(1).Pattern_Chi2;
    const Least_Squares::Cycles_End end = Least_Squares::Last_Cycles_End;
    const std::string shown = Run_IO::Multi_Pattern_Job ? Multi_Pattern_Progress_Line(Run_IO::PARVAL, chi2)
                                                        : Progress_Line(series_file.file, chi2);
    if (Run_Driver::Last_Job_Abnormal) {
      ++failed;
      const std::string what =
          Run_IO::Results_Not_Saved ? std::string("the refined values could not be saved")
          : Run_IO::Analysis_Failed ? std::string("the distance and bond-valence analysis stopped in error")
                                    : Least_Squares::Cycles_End_Text(end, Least_Squares::Cycle_Reached);
      Console_Line(Run_IO::Multi_Pattern_Job ? shown.substr(0, 71) + ": FAILED, " + what
                                             : Failed_Progress_Line(series_file.file, what));
      Write_Table_Row(series_file.name, Table_Status("FAILED"), false);
    } else {
      std::string line = shown;
      // A file whose cycles stopped where no step lowers chi2 but the peaks fit nothing has not
      // converged either: marked as one that ran out of cycles.
      if (end == Least_Squares::Cycles_End::Cycle_Limit || end == Least_Squares::Cycles_End::No_Fit_Stall) {
        ++unconverged;
        line += "  NOT CONVERGED in " + std::to_string(Least_Squares::Cycle_Reached) + " cycles";
      }
      if (!Data_Warning.empty()) line += "  DATA WARNING";
      Console_Line(line);
      Write_Table_Row(series_file.name, Table_Status(End_Of_Run::Sequential_Status(end)), true);
      // The next job starts from what this one wrote into the control file.
      if (Least_Squares::Negative_Width_Flag) {
        const bool last = Current_File + 1 == Series_Files.size();
        const std::string note = "      => " + series_file.file +
                                 " ends with a negative Gaussian or Lorentzian FWHM (U, V, W, X, Y): " +
                                 (last ? "the control file keeps it" : "the next job starts from it");
        Console_Line(note);
        platform::Write_Line(Log_Unit, note);
      }
    }
    if (!Data_Warning.empty()) {
      ++warned;
      Console_Line("      => " + Data_Warning);
    }
    if (processed == 1) Check_Hkl_Request();
    platform::Delete_File(out_file);
    platform::Delete_File(sum_file);
    // A job that refined nothing wrote no plot or reflection files of its own: what its name
    // would be given is the previous job's.
    if (!Run_Driver::Last_Job_Abnormal) Save_Job_Files();
    platform::Write_Line(Log_Unit, std::string(80, '-'));
  }
  Series_Running = false;
  Run_IO::Screen_Line_Form = saved_screen_form;
  Run_IO::Stop_Form = saved_stop_form;

  Console_Line("");
  Console_Line("");
  Console_Line("    ");
  if (Run_IO::PARVAL == 0) Console_Line(" => No file processed! Check the input code for data files! ");
  Console_Line(platform::Format("(A,I5)", " => Number of processed files: ", Run_IO::PARVAL));
  if (unconverged > 0) Console_Line(platform::Format("(A,I5)", " => Not converged (marked above): ", unconverged));
  if (warned > 0) Console_Line(platform::Format("(A,I5)", " => Read with a warning (marked above): ", warned));
  if (failed > 0) Console_Line(platform::Format("(A,I5)", " => FAILED, not refined (marked above): ", failed));
  if (not_found > 0) Console_Line(platform::Format("(A,I5)", " => NOT FOUND, not run (marked above): ", not_found));
  // An output of the series that is not there (a kept copy, the table, the starting control
  // file) is as much a failure as a job that failed.
  const bool outputs_lost = !platform::Unwritten_Files().empty() || !platform::Failed_Writes().empty();
  if (outputs_lost) Console_Line(" => Files not written (named above and at the end)");
  if (failed > 0 || not_found > 0 || outputs_lost) {
    Console_Line(" => Abnormal end...Details in " + code + ".log file");
  } else {
    Console_Line(" => Normal end...Details in " + code + ".log file");
  }
  if (Wait_At_End_Flag) {
    Console_Line(" => Press <Enter> to close this session ....");
    Keyboard_Answer();
  }
  return processed == 0 || results_lost || failed > 0 || not_found > 0 || outputs_lost ? 1 : 0;
}

}  // namespace Console_Sequential
