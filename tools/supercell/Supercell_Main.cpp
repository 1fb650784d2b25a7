/*
 * Carries one run from the argument text to the closing prompt. The input and report names come
 * from the command line or, when that is blank, from the dialog. Run then opens both files, lets
 * input_data fill the shared supercell_var state, and starts the search that Kvt selects. The
 * settings are read before the dialog, which starts in the last directory and updates it, and are
 * written back after the search. A Tool_Stop thrown on the way skips the rest of Run, and
 * Supercell_Main turns it into the exit status.
 */
#include "tools/supercell/Supercell_Main.h"

#include "platform/format.h"
#include "platform/system.h"
#include "platform/units.h"
#include "platform/usage.h"
#include "platform/window/window.h"
#include "tools/supercell/supercell_var.h"
#include "tools/supercell/window_module.h"

namespace supercell_main {

using window_module::mess;
using window_module::Window_Line;
namespace sv = supercell_var;

namespace {

constexpr int Settings_Max_Lines = 40;

std::string Trim_Right(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Appends to lines; a negative max_lines means no limit. The result is false when the file cannot
// be opened or a read fails before its end.
bool Read_All_Lines(const std::string& file, std::vector<std::string>& lines, int max_lines) {
  if (platform::Open_Unit(sv::Settings_Unit, file, {platform::File_Status::Old, platform::File_Action::Read}) != 0)
    return false;
  // A settings line is a folder name: one longer than this is not a settings file.
  platform::Set_Record_Limit(sv::Settings_Unit, 65536);
  std::string line;
  int ios = 0;
  // The count is tested before the read, so stopping at the limit leaves ios at 0 and still counts
  // as success.
  while ((max_lines < 0 || static_cast<int>(lines.size()) < max_lines) &&
         (ios = platform::Read_Line(sv::Settings_Unit, line)) == 0)
    lines.push_back(line);
  platform::Close_Unit(sv::Settings_Unit);
  // A file read only in part is not written back from what was read.
  return ios == 0 || ios == platform::IOSTAT_END;
}

void Banner() {
  mess("   *******************************************");
  mess("   *            PROGRAM SUPERCELL            *");
  mess("   *******************************************");
  mess("           (Supercells and propagation vectors)");
  mess("        (Helvorin suite of crystallography tools)");
}

// The file-open dialog; false when cancelled.
bool Choose_Input(Settings& settings) {
  namespace w = platform::window;
  w::File_Options opt;
  opt.existing_only = true;
  opt.change_directory = true;  // the input and report are opened by their bare names
  w::File_Choice c = w::Choose_File({w::Make_Filter("Input Supercell files", "*.sat; *.pic")},
                                    settings.last_directory, "Select input Supercell file:", opt);
  // A cancelled dialog leaves the names and the settings untouched.
  if (!c.confirmed) return false;
  sv::Input_File = c.path;
  window_module::get_name_directory(sv::Input_File, sv::Input_File, settings.last_directory);
  sv::Report_File = Report_Name_Of_Choice(sv::Input_File);
  return true;
}

int Run(bool allow_window) {
  std::string command;
  // Arguments are joined with single spaces, so a name typed as two words, my cell, becomes the
  // one name "my cell".
  for (const std::string& a : platform::Command_Arguments()) command += (command.empty() ? "" : " ") + a;
  command = Trim_Right(command);

  window_module::Open_Main_Window(allow_window);
  Banner();

  Settings settings = Settings_Lookup(platform::Get_Environment("HELVORIN"));

  if (!command.empty())
    Names_From_Command(command, sv::Input_File, sv::Report_File);
  else
    Choose_Input(settings);

  // The result of Choose_Input is not looked at above: a run left without a name ends here, before
  // any open is tried.
  if (sv::Input_File.empty() ||
      platform::Open_Unit(sv::Input_Unit, sv::Input_File, {platform::File_Status::Old, platform::File_Action::Read}) != 0)
    sv::Stop_With(" => Warning! ... File: " + sv::Input_File + " not found! " + "... press <enter> to close");
  // A report that cannot be written would lose the whole run silently.
  if (platform::Open_Unit(sv::Report_Unit, sv::Report_File, {platform::File_Status::Replace, platform::File_Action::Write}) != 0)
    sv::Stop_With(" => Error! ... The report file " + sv::Report_File + " cannot be created ... press <enter> to close");

  const float cpu_start = static_cast<float>(platform::Cpu_Time());
  // Must come before the choice below, since it reads Kvt, and it also sets the Smax that bounds
  // the reflections.
  sv::input_data();
  if (sv::Kvt == 0)
    sv::superlattice();
  else if (sv::Kvt == 1)
    sv::k_search();
  else
    mess(" => Invalid KV parameter!");
  const float cpu_end = static_cast<float>(platform::Cpu_Time());

  for (const std::string& line : Cpu_Time_Lines(cpu_end - cpu_start)) {
    Window_Line = line;
    mess(Window_Line);
  }
  Window_Line = " ==> Results stored in the " + sv::Report_File + " file";
  mess(Trim_Right(Window_Line) + " ... press <enter> to close");
  // Flushed before the wait, so the report can be read while the program still waits for Enter.
  platform::Flush_All_Units();
  window_module::Wait_Enter();
  // Reached only at the normal end: a stopped run leaves the settings file as it was.
  Settings_Write_Back(settings);
  return 0;
}

}  // namespace

// Both "peaks" and "peaks.sat" give peaks.sat and peaks.sup. The ending is matched in lower case
// only.
void Names_From_Command(const std::string& command, std::string& input, std::string& report) {
  std::string text = Trim_Right(command);
  std::size_t at = text.rfind(".sat");
  if (at != std::string::npos) {
    input = text;
    report = text.substr(0, at) + ".sup";
  } else {
    input = text + ".sat";
    report = text + ".sup";
  }
}

// Expects a bare name, because a dot in a folder name would count too. "run.1.pic" gives
// "run.1.sup", and a name without a dot just gains the ending.
std::string Report_Name_Of_Choice(const std::string& name) {
  std::size_t dot = name.rfind('.');
  return (dot == std::string::npos ? name : name.substr(0, dot)) + ".sup";
}

// Each early return leaves read false, which turns the later write-back into a no-op.
Settings Settings_Lookup(const std::string& suite_directory) {
  Settings s;
  std::string dir = Trim_Right(suite_directory);
  if (dir.empty()) return s;
  if (dir.back() != '/') dir += '/';
  s.file = dir + "yvq.set";
  if (!platform::File_Exists(s.file)) return s;
  std::vector<std::string> lines;
  if (!Read_All_Lines(s.file, lines, Settings_Max_Lines)) return s;
  s.read = true;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    if (line.find("LastDirectory") == std::string::npos) continue;
    // Set even when the line has no "=", so the write-back can still replace that line. The first
    // line containing the key wins.
    s.key_line = static_cast<int>(n) + 1;
    std::size_t eq = line.find('=');
    if (eq != std::string::npos) {
      std::string value = line.substr(eq + 1);
      std::size_t first = value.find_first_not_of(' ');
      s.last_directory = Trim_Right(first == std::string::npos ? std::string() : value.substr(first));
    }
    break;
  }
  // With "LastDirectory = /data/run" the value becomes "/data/run/". Names of up to three
  // characters, such as "/", stay as they are.
  if (s.last_directory.size() > 3 && s.last_directory.back() != '/') s.last_directory += '/';
  return s;
}

void Settings_Write_Back(const Settings& s) {
  if (!s.read || s.key_line == 0 || !platform::File_Exists(s.file)) return;
  std::vector<std::string> lines;
  // The file may have become shorter since the lookup, and key_line must still point at an
  // existing line.
  if (!Read_All_Lines(s.file, lines, -1) || static_cast<int>(lines.size()) < s.key_line) return;
  lines[s.key_line - 1] = "LastDirectory=" + Trim_Right(s.last_directory);
  if (platform::Open_Unit(sv::Settings_Unit, s.file, {platform::File_Status::Old, platform::File_Action::Write}) != 0)
    return;
  for (const std::string& line : lines) platform::Write_Line(sv::Settings_Unit, line);
  platform::Close_Unit(sv::Settings_Unit);
}

// For 7200 seconds the figures are 7200.00, 120.00 and 2.00. The last element prints as a blank
// line.
std::vector<std::string> Cpu_Time_Lines(float seconds) {
  const float minutes = seconds * (1.0f / 60.0f);
  const float hours = minutes * (1.0f / 60.0f);
  const std::string heading = "                  Total CPU-Time";
  const std::string s = platform::Format("(A,F14.2)", "             CPU-seconds: ", seconds);
  const std::string m = platform::Format("(A,F14.2)", "             CPU-minutes: ", minutes);
  const std::string h = platform::Format("(A,F14.2)", "             CPU-hours  : ", hours);
  // Shown once: a second copy of the same three figures told the reader nothing more.
  return {heading, s, m, h, " "};
}

std::vector<std::string> Usage_Lines() {
  return {
      "Usage: supercell [input[.sat]]",
      "       supercell -h | --help | --version",
      "  input  the peak list input.sat; the report is written to input.sup",
      "  With no argument the program asks for the input file in a dialog (given a display).",
      "Environment:",
      "  DISPLAY          without a display the program runs in the terminal",
      "  HELVORIN=folder  folder of the settings file yvq.set (the dialog's LastDirectory=)",
      "The input file: docs/USER_GUIDE.md in the Helvorin sources.",
  };
}

int Supercell_Main(bool allow_window) {
  const std::vector<std::string> args = platform::Command_Arguments();
  platform::Handle_Options("supercell", Usage_Lines(), args);
  // The search state is global, so a second call in the same process must not start from the
  // values of the first.
  sv::Reset_State();
  int status = 0;
  try {
    status = Run(allow_window);
  } catch (const sv::Tool_Stop& stop) {
    status = stop.status;
  }
  // Runs after a normal end and after a stop, which can leave the input and report units open.
  platform::Close_All_Units();
  return status;
}

}  // namespace supercell_main
