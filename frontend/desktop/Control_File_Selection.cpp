/*
 * Brings a job from a command-line argument or a file dialog to the point where Run_IO holds its
 * code, data-file name and extension. Set_System_Names has to run first, because path splitting
 * and the memo's path depend on the separator it sets; Open_Memo then fixes Current_Dir, to which
 * a relative argument is joined. Both ways in look into the control file to decide whether a data
 * file is needed, then try Guess_Data_File before falling back on Choose_Data_File. Results pass
 * through globals, so the order of calls matters, and Write_Memo stores the directory and job code
 * current when it is called.
 */
#include "frontend/desktop/Control_File_Selection.h"

#include "engine/services/Run_IO.h"
#include "frontend/desktop/Desktop_Screen.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/system.h"
#include "platform/units.h"
#include "platform/window/window.h"

#include <cmath>
#include <cstdlib>

namespace Desktop_Front_End {

using QZTV_Strings::Strip;
using QZTV_Strings::Trim;
namespace win = platform::window;

std::string OS_Family = "UNIX";
// Must never be empty: With_Separator and Split_Path read its first character. The blank stands
// only until Set_System_Names runs.
std::string Path_Separator = " ";
std::string Settings_Dir;
std::string Memo_File;
std::string Current_Dir;
std::string Sequential_Command;
bool Job_Loaded = false;
bool Memo_Open = false;

namespace {

constexpr float Default_Window_Factor = 0.7f;

// An empty text stays empty; adding the separator would turn an unknown directory into the root.
// With "/" as separator, "/home/a" becomes "/home/a/", and "/home/a/" comes back unchanged.
std::string With_Separator(std::string text) {
  text = std::string(Trim(text));
  if (!text.empty() && text.back() != Path_Separator[0]) text += Path_Separator;
  return text;
}

// Name and extension of a file name at its last "."; the extension is kept whole, so the file is
// opened, and named in every message, as given.
bool Split_Extension(const std::string& name, std::string& stem, std::string& extension) {
  const std::size_t dot = name.rfind('.');
  // Without a dot neither output is touched, so callers must supply their own fallback. With
  // several dots the last one counts: "a.b.dat" gives "a.b" and ".dat".
  if (dot == std::string::npos) return false;
  stem = name.substr(0, dot);
  extension = name.substr(dot);
  return true;
}

const win::File_Options Existing_And_Its_Folder{true, true};

// The first ten lines: "NPATT" makes a multi-pattern job; a job code of magnitude 2 or 3 on
// the line after "!Job" makes a job without a data file of its own.
void Look_At_First_Lines(const std::string& file) {
  if (platform::Open_Unit(Look_Unit, file, {platform::File_Status::Old, platform::File_Action::Read}) != 0) {
    Show_Error_Box("! Error opening the " + file + " file !");
    return;
  }
  std::string line;
  // The limit counts lines read, including the one after "!Job", which is why the body advances i
  // a second time.
  for (int i = 0; i < 10 && platform::Read_Line(Look_Unit, line) == 0; ++i) {
    if (line.find("NPATT") != std::string::npos) {
      Run_IO::Multi_Pattern_Job = true;
      break;
    }
    if (line.find("!Job") == std::string::npos) continue;
    int job = 0;
    if (platform::Read_Line(Look_Unit, line) != 0) break;
    ++i;
    // The multi-pattern flag doubles here as the sign that no data file is to be sought:
    // Take_Control_File_Argument returns as soon as it sees it. A code of -3 counts as well as 3.
    if (platform::List_Read(line, job) == 0 && (std::abs(job) == 2 || std::abs(job) == 3)) {
      Run_IO::Data_File_Names(1) = Run_IO::Job_Code;
      Run_IO::Multi_Pattern_Job = true;
      break;
    }
  }
  platform::Close_Unit(Look_Unit);
}

}  // namespace

void Set_System_Names() {
#if defined(_WIN32)
  OS_Family = "WIND";
  Run_IO::OS_Tag = "WIN";
  Path_Separator = "\\";
#else
  OS_Family = "UNIX";
  Run_IO::OS_Tag = Run_IO::System_OS_Tag();
  Path_Separator = "/";
#endif
  // Has to follow the choice of separator above, which With_Separator appends. The memo's name can
  // then be joined on directly.
  Settings_Dir = With_Separator(platform::Get_Environment(OS_Family == "WIND" ? "HELVORIN" : "HOME"));
  Memo_File = std::string(Strip(Settings_Dir + (OS_Family == "WIND" ? "helvorin.dir" : ".helvorin_dir")));
}

float Window_Factor(const std::string& dimension_file) {
  float factor = Default_Window_Factor;
  if (!platform::File_Exists(dimension_file)) return factor;
  const int unit = 89;
  if (platform::Open_Unit(unit, dimension_file, {platform::File_Status::Old, platform::File_Action::Read}) != 0)
    return factor;
  std::string line;
  while (platform::Read_Line(unit, line) == 0) {
    if (line.find("shorten") == std::string::npos) continue;
    const std::size_t equals = line.find('=');
    // The default is put back after a failed read, so the result does not depend on what List_Read
    // left in factor. "shorten = 0.5" gives 0.5.
    if (equals != std::string::npos && platform::List_Read(line.substr(equals + 1), factor) != 0)
      factor = Default_Window_Factor;
    break;
  }
  platform::Close_Unit(unit);
  // Written as "greater than zero" so that a NaN, for which the comparison is false, also ends as
  // the default.
  return factor > 0.0f ? factor : Default_Window_Factor;
}

bool Memo_Restored = false;

void Open_Memo(bool with_arguments) {
  Memo_Restored = false;
  const platform::Open_Options replace{platform::File_Status::Replace, platform::File_Action::ReadWrite};
  if (with_arguments) {
    Current_Dir = With_Separator(platform::Current_Directory());
    Memo_Open = platform::Open_Unit(Memo_Unit, Memo_File, replace) == 0;
  } else if (platform::File_Exists(Memo_File)) {
    Current_Dir.clear();
    // Opened as an old file so that its first line survives to be read, and for writing too
    // because Write_Memo later uses the same unit.
    Memo_Open = platform::Open_Unit(Memo_Unit, Memo_File, {platform::File_Status::Old, platform::File_Action::ReadWrite}) == 0;
    std::string line;
    if (Memo_Open && platform::Read_Line(Memo_Unit, line) == 0) Current_Dir = With_Separator(std::string(Strip(line)));
    // Stays false for a blank line or a folder that no longer exists, so Working_Folder_Line does
    // not present such a folder as restored.
    Memo_Restored = !Strip(Current_Dir).empty() && platform::Directory_Exists(Trim(Current_Dir));
  } else {
    Current_Dir.clear();
    Memo_Open = platform::Open_Unit(Memo_Unit, Memo_File, replace) == 0;
  }
  platform::Change_Directory(Trim(Current_Dir));
}

std::string Working_Folder_Line() {
  // Asks the system instead of using Current_Dir, so the line shows the real folder even when
  // changing to Current_Dir failed.
  const std::string folder = platform::Current_Directory();
  if (Memo_Restored) return " => Working folder: " + folder + " (that of the last job, kept in " + std::string(Trim(Memo_File)) + ")";
  return " => Working folder: " + folder;
}

void Write_Memo() {
  // The unit stays open between calls, so each one goes back to the top before writing, and the
  // flush below hands the lines on without closing it.
  if (!Memo_Open || platform::Rewind_Unit(Memo_Unit) != 0) return;
  platform::Write_Line(Memo_Unit, Trim(Current_Dir));
  platform::Write_Line(Memo_Unit, Trim(Run_IO::Job_Code));
  platform::Flush_Unit(Memo_Unit);
}

void Split_Path(std::string_view path, std::string& name_out, std::string& dir_out) {
  // The copy is taken before either output is assigned, so path may view one of the output
  // strings. "/data/run/a.pcr" gives "/data/run/" and "a.pcr".
  const std::string p(Trim(path));
  const std::size_t last = p.rfind(Path_Separator[0]);
  dir_out = last == std::string::npos ? std::string() : p.substr(0, last + 1);
  name_out = last == std::string::npos ? p : p.substr(last + 1);
}

std::string Unquote(std::string_view text) {
  const std::size_t first = text.find('"');
  if (first == std::string_view::npos) return std::string(text);
  const std::size_t last = text.rfind('"');
  // With a lone quote last equals first, and the unsigned length last - first - 1 would wrap
  // around; the test keeps that case out.
  return last > first + 1 ? std::string(text.substr(first + 1, last - first - 1)) : std::string();
}

void Take_Control_File_Argument(std::string_view argument, std::optional<std::string_view> data_argument) {
  std::string path = std::string(Trim(Unquote(argument)));
  // An absolute path stands as it is; only a relative one is taken from the working directory.
  if (path.empty() || path[0] != Path_Separator[0]) path = std::string(Trim(Current_Dir)) + path;
  // Current_Dir is replaced only after the join above has used it. From "/home/a/", the argument
  // "b/x.pcr" leaves "x.pcr" in Job_Code and "/home/a/b/" in Current_Dir.
  Split_Path(path, Run_IO::Job_Code, Current_Dir);
  // The look at the control file and the existence tests below use names without a directory, so
  // the change must come first.
  platform::Change_Directory(Trim(Current_Dir));
  const std::size_t dot = Run_IO::Job_Code.rfind('.');
  // Other endings stay part of the code: "run.2" is kept whole and looked at as "run.2.pcr".
  if (dot != std::string::npos) {
    const std::string ext = Run_IO::Job_Code.substr(dot + 1, 3);
    if (ext == "pcr" || ext == "PCR" || ext == "Pcr" || ext == "PCr") Run_IO::Job_Code.resize(dot);
  }
  // Look_At_First_Lines only ever sets this flag, so a value left by an earlier job must be
  // cleared here.
  Run_IO::Multi_Pattern_Job = false;
  Look_At_First_Lines(std::string(Trim(Run_IO::Job_Code)) + ".pcr");
  if (Run_IO::Multi_Pattern_Job) return;

  bool found = false;
  if (data_argument) {
    const std::string data(Strip(Unquote(*data_argument)));
    std::string stem, extension;
    if (Split_Extension(data, stem, extension)) {
      Run_IO::Data_File_Names(1) = stem;
      Run_IO::Data_File_Ext(1) = extension;
    } else {
      Run_IO::Data_File_Names(1) = data;
      Run_IO::Data_File_Ext(1) = ".dat";
    }
    const std::string name(Trim(Run_IO::Data_File_Names(1)));
    found = platform::File_Exists(name + std::string(Trim(Run_IO::Data_File_Ext(1)))) ||
            platform::File_Exists(name + ".int");
  }
  // A named file that exists wins, then one beside the control file, and the dialog comes last.
  // Its result is not used: cancelling simply leaves the data-file name blank.
  if (!found && !Guess_Data_File()) Choose_Data_File();
}

bool Guess_Data_File() {
  const std::string code(Trim(Run_IO::Job_Code));
  // The order decides when several exist: "lab.dat" is taken before "lab.xys".
  for (const char* extension : {".dat", ".uxd", ".int", "1.int", ".udf", ".csv", ".xrdml", ".xys"}) {
    if (!platform::File_Exists(code + extension)) continue;
    Run_IO::Data_File_Names(1) = code;
    // For code "lab" this entry tests for "lab1.int", but the name stored stays "lab" with
    // extension ".int".
    Run_IO::Data_File_Ext(1) = std::string_view(extension) == "1.int" ? ".int" : extension;
    return true;
  }
  return false;
}

bool Choose_Data_File() {
  const win::File_Choice c =
      win::Choose_File(win::Parse_Filter_Text("Data files|*.dat; *.xys; *.uxd; *.int; *.acq; *.udf; *.csv; *.xrdml; *.gsa; *.gsas; "
                                              "*.CWN; *.XRA; *.xye; *.fxye|"),
                       Run_IO::Data_File_Names(1), "Select data file", Existing_And_Its_Folder);
  if (!c.confirmed) {
    Run_IO::Data_File_Names(1).clear();
    Run_IO::Data_File_Ext(1).clear();
    return false;
  }
  std::string name, stem, extension;
  // Current_Dir follows the chosen file, so a data file picked in another folder also changes what
  // Write_Memo records.
  Split_Path(c.path, name, Current_Dir);
  Run_IO::Data_File_Names(1) = name;
  if (Split_Extension(name, stem, extension)) {
    Run_IO::Data_File_Names(1) = stem;
    Run_IO::Data_File_Ext(1) = extension;
  }
  return true;
}

void Load_Control_File_Dialog(bool& cancelled) {
  Run_IO::Sequential_Run = 0;
  Run_IO::Data_File_Names(1).clear();
  // Job_Code carries the starting folder into the dialog, so an earlier job's code is gone from
  // here on, even after a cancel.
  Run_IO::Job_Code = std::string(Trim(Current_Dir));
  cancelled = false;
  const win::File_Choice c = win::Choose_File(win::Parse_Filter_Text("PCR files|*.pcr;*.new|"), Run_IO::Job_Code,
                                              "Select input PCR file", Existing_And_Its_Folder);
  if (!c.confirmed) {
    cancelled = true;
    return;
  }
  Split_Path(c.path, Run_IO::Job_Code, Current_Dir);
  std::string stem, extension;
  if (Split_Extension(Run_IO::Job_Code, stem, extension) &&
      (extension.find("new") != std::string::npos || extension.find("NEW") != std::string::npos)) {
    const std::string pcr = stem + ".pcr";
    // Running the older control file without a word would hide that the refined values were
    // not taken: a failed copy is said, and the command goes on with the file as it is.
    if (!platform::Copy_File(Run_IO::Job_Code, pcr))
      Show_Error_Box("! Error copying the " + Run_IO::Job_Code + " file to " + pcr + " !");
    Run_IO::Job_Code = pcr;
  }
  Run_IO::Multi_Pattern_Job = false;

  const std::string file = Run_IO::Job_Code;
  // Stays 0 when the file cannot be opened, and the command then goes on to the data-file search.
  int job = 0;
  if (platform::Open_Unit(Look_Unit, file, {platform::File_Status::Old, platform::File_Action::Read}) != 0) {
    Show_Error_Box("! error opening the " + file + " file !");
  } else {
    std::string line;
    // The first line is passed over unexamined, so its text cannot be taken for a keyword or a job
    // code.
    if (platform::Read_Line(Look_Unit, line) != 0) Show_Error_Box("! Error reading the " + file + " file !");
    for (;;) {
      if (platform::Read_Line(Look_Unit, line) != 0) {
        Show_Error_Box("! Error reading the " + file + " file !");
        break;
      }
      // These marks count only at the start of a line. After "!Job Npr", a line "3 7" is the first
      // one not skipped and gives job 3.
      if (line.rfind("!", 0) == 0 || line.rfind("W_PAT", 0) == 0) continue;
      if (line.rfind("NPATT", 0) == 0) {
        Run_IO::Multi_Pattern_Job = true;
        continue;
      }
      if (platform::List_Read(line, job) != 0) Show_Error_Box("! Error reading the " + file + " file !");
      break;
    }
    platform::Close_Unit(Look_Unit);
  }
  // The extension is cut only now because the file was opened under its full name.
  const std::size_t dot = Run_IO::Job_Code.rfind('.');
  if (dot != std::string::npos) Run_IO::Job_Code.resize(dot);

  if (job == 2 || std::abs(job) == 3 || Run_IO::Multi_Pattern_Job) {
    Run_IO::Data_File_Names(1) = Run_IO::Job_Code;
    Run_IO::Data_File_Ext(1).clear();
    return;
  }
  if (Guess_Data_File()) return;
  if (!Choose_Data_File()) cancelled = true;
}

void Edit_Control_File() {
  if (!Job_Loaded) return;
  const std::string file = std::string(Trim(Run_IO::Job_Code)) + ".pcr";
  // Program and file are separate arguments, so blanks in the file name need no quoting.
  if (platform::Run_Program({"quillet", file}, false) != 0)
    Show_Error_Box("The control-file editor quillet could not be started for " + file);
}

void Write_Text_Window_Line(std::string_view text) { Append_Pane_Line(Trim(text)); }

}  // namespace Desktop_Front_End
