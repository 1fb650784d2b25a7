/*
 * Runs one refinement job for each number of a series and keeps the chosen outputs of each.
 * Settings come from the command text or from the dialog and end up in the same Run_IO fields and
 * Sequential_Options, so the loop is the same for both. The form of the numbered file names is
 * settled before the first job, and a failed search ends the series there. Run_IO::Screen_Unit is
 * switched around the jobs: their own lines go to the log, the progress lines to the pane.
 * Run_IO::PARVAL carries over from job to job and rises by one after each.
 */
#include "frontend/desktop/Sequential_Mode.h"

#include "engine/run/Run_Job.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "frontend/console/Console_Main.h"
#include "frontend/console/Sequential_Mode.h"
#include "frontend/desktop/Desktop_Message_Module.h"
#include "frontend/desktop/Desktop_Screen.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/system.h"
#include "platform/units.h"

#include <algorithm>
#include <cstdint>

namespace Desktop_Front_End {

using QZTV_Strings::Strip;
using QZTV_Strings::Trim;
namespace win = platform::window;
namespace seq = Console_Sequential;

std::array<bool, 5> Sequential_Options{};
std::string Data_Code;
std::string Number_Format;
std::string Padded_Format;

namespace {

const std::string Stars = "        **********************************************************";
const std::string Version_Line = "        ** PROGRAM Helvorin.q5 (Version 6.20 - Jan2018-KQY XQJ) **";

std::string Left_Adjusted(std::string_view text) { return std::string(Strip(text)); }

// The text after the next blank, left-adjusted (blank when there is none).
std::string After_Blank(std::string_view text) {
  // The text must be left-adjusted, or a leading blank would be found first. "1 20 yyn" gives "20
  // yyn".
  const std::size_t blank = text.find(' ');
  return blank == std::string_view::npos ? std::string() : Left_Adjusted(text.substr(blank));
}

// Being noreturn, it lets Parse_Command go on after each check without handling the failed case.
// The text shown is the part of the command not yet taken, which tells where reading stopped.
[[noreturn]] void Command_Error(std::string_view rest) {
  Write_Screen_Line("  ==> Error in command line! cmd_line=" + std::string(Trim(rest)));
  Stop_With_Message("Helvorin stopped!", 1);
  platform::Error_Stop();  // not reached: the stop above ends the job or the program
}

// Takes the command's words into the job's code, the data file, the two numbers, the options,
// the start of PARVAL and the temperature file.
void Parse_Command(std::string command, int& first, int& last) {
  // Adjusted again after each word taken, so that the next blank found ends a word and does not
  // precede it.
  command = Left_Adjusted(command);
  std::size_t blank = command.find(' ');
  if (blank == std::string::npos) Command_Error(command);
  Run_IO::Job_Code = command.substr(0, blank);
  // Each job rewrites the control file, so the starting one is copied first: for the code ni,
  // ni.pcr is kept as ni_init_save.pcr.
  platform::Copy_File(std::string(Trim(Run_IO::Job_Code)) + ".pcr", std::string(Trim(Run_IO::Job_Code)) + "_init_save.pcr");
  command = Left_Adjusted(command.substr(blank));

  blank = command.find(' ');
  if (blank == std::string::npos) Command_Error(command);
  Run_IO::Data_File_Names(1) = command.substr(0, blank);
  command = Left_Adjusted(command.substr(blank));

  // The numbers are cut from a copy; command keeps them for the error message and for the two
  // After_Blank calls below.
  std::string numbers = command, first_word, last_word;
  QZTV_Strings::Cut_First_Word(numbers, first_word);
  QZTV_Strings::Cut_First_Word(numbers, last_word);
  if (platform::List_Read(first_word, first) != 0 || platform::List_Read(last_word, last) != 0)
    Command_Error(command);

  std::string stem, extension;
  Console_Main::Split_At_Last_Dot(Trim(Run_IO::Data_File_Names(1)), stem, extension);
  Data_Code = stem.substr(0, Data_Code_Length);
  // An extension without its dot is accepted here; Sequential_Mode adds the dot before any name is
  // built.
  Run_IO::Data_File_Ext(1) = extension.empty() ? std::string(".dat") : extension;

  // Drops the two numbers, leaving the option letters at the front.
  command = After_Blank(After_Blank(command));
  // Each pass takes one character, whatever it is, and skips blanks after it, so "yn yyn 3" sets
  // options 0, 2 and 3 and leaves "3" for PARVAL. The start of PARVAL and -temp are therefore read
  // only after five letters. Letters other than Y leave an option as it was.
  for (bool& option : Sequential_Options) {
    if (!command.empty() && (command[0] == 'y' || command[0] == 'Y')) option = true;
    command = command.empty() ? command : Left_Adjusted(command.substr(1));
  }
  // Text that is not a number, such as a -temp that follows the letters directly, makes the read
  // fail and the count start at 0.
  if (!command.empty() && platform::List_Read(command, Run_IO::PARVAL) != 0) Run_IO::PARVAL = 0;
  const std::size_t temp = command.find("-temp");
  if (temp != std::string::npos) {
    // The 5 is the length of "-temp". Everything after it is the file name, so this has to be the
    // last part of the command.
    Run_IO::Temperature_File = Left_Adjusted(command.substr(temp + 5));
    Run_IO::Temperature_File_Given = true;
  }
}

// Opens the log unit that the series loop goes on writing to, so it must run before the first job.
// The flush at the end makes the header readable while that job is still running.
void Write_Log_Header(int first, int last) {
  platform::Open_Unit(Log_Unit, std::string(Trim(Run_IO::Job_Code)) + ".log",
                      {platform::File_Status::Unknown, platform::File_Action::Write});
  const std::string lines[] = {"",
                               "",
                               Stars,
                               Version_Line,
                               Stars,
                               "           Rietveld, Profile Matching & Integrated Intensity",
                               "                Refinement of X-ray and/or Neutron Data",
                               "             (Multi_Pattern: Windows-version - Sequential mode)",
                               "",
                               "                     L O G   F I L E",
                               "",
                               "",
                               " => Analysis of data files of code: " + std::string(Trim(Data_Code))};
  for (const std::string& line : lines) platform::Write_Line(Log_Unit, line);
  platform::Write(Log_Unit, "(A,I4,A,I4)", "    between  numbers ", first, " and ", last);
  platform::Write_Line(Log_Unit, " => The code of the starting *.pcr file is:" + std::string(Trim(Run_IO::Job_Code)));
  platform::Flush_Unit(Log_Unit);
}

void Write_Pane_Banner() {
  for (const std::string& line : {std::string(" "), Stars, Version_Line, Stars,
                                  std::string("                       M U L T I -- P A T T E R N                "),
                                  std::string("            Rietveld, Profile Matching & Integrated Intensity"),
                                  std::string("                 Refinement of X-ray and/or Neutron Data"),
                                  std::string("                           Sequential Mode  "), std::string(" ")})
    Write_Screen_Line(line);
}

// A job's listing is deleted: only the log keeps it.  A file there that cannot be deleted
// is said in the log.
void Delete_Listing(const std::string& file) {
  // A missing file is no failure. The message goes to the current Screen_Unit, which the caller
  // has set to the log.
  if (platform::File_Exists(file) && !platform::Delete_File(file))
    Run_IO::Write_Screen_Line("The file " + file + " could not be deleted");
}

}  // namespace

// The control numbers tie this table to Answer_Sequential_Dialog, which reads the fields by
// number; a number changed here must be changed there too. The spins go up to 2147483647, the
// largest 32-bit int, which is why the series loop counts in 64 bits.
win::Dialog_Table Sequential_Dialog_Table() {
  using K = win::Control_Kind;
  win::Dialog_Table t;
  t.number = Sequential_Dialog;
  t.title = "Helvorin Sequential Options";
  t.width = 397;
  t.height = 130;
  t.face = "MS Sans Serif";
  t.point_size = 8;
  t.controls = {
      {1010, K::Group_Box, "Starting PCR File", 8, 8, 138, 32},
      {1007, K::Edit_Field, "", 14, 20, 126, 14},
      {1002, K::Push_Button, "Browse", 157, 20, 40, 14},
      {1006, K::Group_Box, "Data File Code", 9, 52, 208, 51},
      {1009, K::Edit_Field, "", 15, 64, 117, 14},
      {1008, K::Label, "Extension:", 15, 87, 36, 10},
      {1011, K::Edit_Field, "", 54, 84, 40, 14},
      {1012, K::Label, "First:", 149, 66, 18, 10},
      {1014, K::Integer_Spin, "", 169, 64, 40, 14, 0, 2147483647},
      {1013, K::Label, "Last:", 149, 86, 18, 10},
      {1015, K::Integer_Spin, "", 169, 84, 40, 14, 0, 2147483647},
      {1016, K::Group_Box, "Options", 232, 8, 154, 115},
      {1017, K::Check_Box, "Save PRF files", 238, 20, 140, 14},
      {1018, K::Check_Box, "Save HKL files of each phase", 238, 41, 140, 14},
      {1019, K::Check_Box, "Save MIC/STR/SIZ files of each phase", 238, 62, 140, 14},
      {1020, K::Check_Box, "Save DIS files of each phase", 238, 84, 140, 14},
      {1001, K::Check_Box, "Save CALC files", 238, 104, 140, 14},
      {1, K::Default_Button, "OK", 14, 108, 40, 14},
      {2, K::Push_Button, "Cancel", 68, 108, 40, 14},
  };
  return t;
}

// Only sets cancelled to true, so the caller must clear it first. Apart from pcr_code, which
// Browse also changes, the outputs are written on OK alone.
void Answer_Sequential_Dialog(std::string& pcr_code, std::string& data_code, std::string& data_ext, int& first,
                              int& last, std::array<bool, 5>& options, bool& cancelled) {
  for (;;) {
    const win::Event e = win::Next_Event();
    if (e.kind == win::Event_Kind::Dialog_Closed) break;
    if (e.kind == win::Event_Kind::Window_Closed) {
      // The main window's close waits for the dialog to end, as Cancel.
      win::Unload_Dialog();
      cancelled = true;
      // Posted again because Next_Event has already taken it from the queue; without this the main
      // window would not see its close. Returning at once keeps this loop from reading it a second
      // time.
      win::Post_Event(e);
      return;
    }
    if (e.kind != win::Event_Kind::Dialog_Button) continue;
    if (e.value == 1002) {
      // OK reads the code from the edit field and not from this variable, so giving up the file
      // choice leaves the field as it was.
      pcr_code.clear();
      const win::File_Choice c = win::Choose_File(win::Parse_Filter_Text("Starting PCR File (*.pcr)|*.pcr|"), pcr_code,
                                                  "Select PCR file", {true, false});
      if (c.confirmed) {
        // Cuts the extension but keeps the folder: /data/ni.pcr becomes /data/ni.
        const std::size_t dot = c.path.rfind('.');
        pcr_code = dot == std::string::npos ? c.path : c.path.substr(0, dot);
        win::Dialog_Put_String(1007, pcr_code);
      }
    } else if (e.value == 1) {
      pcr_code = win::Dialog_Get_String(1007);
      data_code = win::Dialog_Get_String(1009);
      data_ext = win::Dialog_Get_String(1011);
      first = win::Dialog_Get_Integer(1014);
      last = win::Dialog_Get_Integer(1015);
      // In the order of Sequential_Options, not of the numbers: 1001, the CALC box, belongs to
      // index 4.
      const int boxes[5] = {1017, 1018, 1019, 1020, 1001};
      for (int k = 0; k < 5; ++k) options[k] = win::Dialog_Get_Check_Box(boxes[k]);
      win::Unload_Dialog();
      return;
    } else if (e.value == 2) {
      break;
    }
  }
  // Cancel, or the dialog's own window closed (a dialog that is gone sends no more buttons).
  cancelled = true;
  win::Unload_Dialog();
}

void Sequential_Options_Dialog(std::string& pcr_code, std::string& data_code, std::string& data_ext, int& first,
                               int& last, std::array<bool, 5>& options, bool& cancelled) {
  // Everything is reset before loading, so a dialog that cannot be shown returns blank settings
  // together with cancelled.
  pcr_code.clear();
  data_code.clear();
  data_ext.clear();
  first = last = 0;
  options.fill(false);
  cancelled = false;
  if (!win::Load_Dialog(Sequential_Dialog_Table()) || !win::Show_Dialog(-1, -1)) {
    cancelled = true;
    return;
  }
  Answer_Sequential_Dialog(pcr_code, data_code, data_ext, first, last, options, cancelled);
}

// For the code ni, start 7 and digits 1 the format is (A,I2.2), which gives ni07, and the result
// is ni0. From 8 digits on there is no wider number to try, and the fixed zeros are returned.
std::string Padded_Search_Name(std::string_view data_code, int start, int digits) {
  const std::string code(Trim(data_code));
  if (digits >= 8) return code + "00000000";
  const std::string w = std::to_string(digits + 1);
  const std::string name = platform::Format("(A,I" + w + "." + w + ")", code, start);
  return name.substr(0, name.size() - 1);
}

void Sequential_Mode(std::string_view command_text) {
  // Cleared so that a code left from an earlier job cannot pass the blank test further down and
  // start a series nobody named.
  Run_IO::Job_Code.clear();
  Run_IO::Data_File_Ext(1).clear();
  Run_IO::Screen_Unit = Pane_Unit;
  Run_IO::PARVAL = 0;
  Run_IO::Sequential_Summary_Started = false;  // a new series starts its .seq file as its control file asks
  const std::string command_copy(Trim(command_text));
  int first = 0, last = 0;

  if (!Strip(command_text).empty()) {
    Parse_Command(std::string(command_text), first, last);
  } else {
    bool cancelled = false;
    Sequential_Options_Dialog(Run_IO::Job_Code, Run_IO::Data_File_Names(1), Run_IO::Data_File_Ext(1), first, last,
                              Sequential_Options, cancelled);
    if (cancelled) {
      Write_Screen_Line("  Sequential run of Helvorin cancelled! ");
      return;
    }
    Data_Code = std::string(Trim(Run_IO::Data_File_Names(1))).substr(0, Data_Code_Length);
    // A code containing this word marks a job without one data file per number, so the loop below
    // does not ask for the file to exist.
    if (Data_Code.find("multi_pattern") != std::string::npos) Run_IO::Multi_Pattern_Job = true;
    if (Strip(Run_IO::Data_File_Ext(1)).empty()) Run_IO::Data_File_Ext(1) = ".dat";
  }
  if (Strip(Run_IO::Job_Code).empty()) return;
  // A last number below the first counts down: 10 and 7 run 10, 9, 8, 7.
  const int step = last >= first ? 1 : -1;

  Run_IO::Screen_Unit = Log_Unit;
  Write_Log_Header(first, last);
  Run_IO::Screen_Unit = Pane_Unit;
  Write_Pane_Banner();

  // The first file's name, plain or zero-padded (the console's search serves both programs).
  const int start = std::min(first, last);
  int digits = 0;
  Run_IO::Digits_Format(start, Number_Format, digits);
  std::string extension(Trim(Run_IO::Data_File_Ext(1)));
  if (extension.empty() || extension[0] != '.') extension = "." + extension;
  Run_IO::Data_File_Ext(1) = extension;
  // The search and Numbered_Name belong to the console's mode and get the code and limits through
  // its own variables, so these must be set before either is called.
  seq::Data_Code = Data_Code;
  seq::First_Number = first;
  seq::Last_Number = last;
  Padded_Format.clear();
  // Without a fitting name form no job is started, and the box shows the name from
  // Padded_Search_Name.
  if (!seq::Find_Padded_Width(extension)) {
    Write_Screen_Line("  Command line: " + command_copy);
    Write_Screen_Line("  Initial file name: " + std::string(Trim(Run_IO::Data_File_Names(1))) + extension);
    Show_Error_Box("Abnormal end... Illegal format of data files' names!: " + Padded_Search_Name(Data_Code, start, digits));
    return;
  }
  // A width of 4 gives "(i4.4)"; a width of 0 means plain numbers and leaves the format blank.
  if (seq::Padded_Width > 0) {
    const std::string w = std::to_string(seq::Padded_Width);
    Padded_Format = "(i" + w + "." + w + ")";
  }

  const std::string dashes = "    " + std::string(76, '-');
  for (const std::string& line : {std::string("    "), dashes,
                                  std::string("    -- Running Helvorin (Version 6.20 - Jan2018-KQY XQJ) in sequential mode ... "),
                                  dashes, std::string("    ")})
    Write_Screen_Line(line);
  if (!command_copy.empty()) {
    Write_Screen_Line("  Command line: " + command_copy);
    Write_Screen_Line("    ");
  }
  Run_IO::Screen_Unit = Log_Unit;
  // Set once for the whole series, unlike the four save flags, which are handed over after each
  // job.
  if (Sequential_Options[4]) Run_IO::Save_Calc_Files = true;

  const std::string code(Trim(Run_IO::Job_Code));
  // Counted in 64 bits: a last number of 2147483647 must end the series.
  for (std::int64_t n = first; step > 0 ? n <= last : n >= last; n += step) {
    Run_IO::Data_File_Names(1) = seq::Numbered_Name(static_cast<int>(n));
    const std::string data_file = std::string(Trim(Run_IO::Data_File_Names(1))) + extension;
    // A gap in the numbering is passed over and not counted: 1 to 5 without file 3 makes four
    // jobs.
    if (!platform::File_Exists(data_file) && !Run_IO::Multi_Pattern_Job) continue;

    Run_IO::Screen_Unit = Log_Unit;
    Desktop_Message_Module::Forget_Error_Boxes();
    Run_Driver::Run_Job();
    // Raised after the job, so with a start of 0 the first job runs with 0.
    ++Run_IO::PARVAL;
    Run_IO::Screen_Unit = Pane_Unit;
    const float chi2 = Engine_State::Pattern(1).Pattern_Chi2;
    Write_Screen_Line(Run_IO::Multi_Pattern_Job ? seq::Multi_Pattern_Progress_Line(Run_IO::PARVAL, chi2)
                                                : seq::Progress_Line(data_file, chi2));
    win::Show_Pending();

    // Back to the log before the listings are deleted, so that a failed deletion is reported there
    // and not in the pane.
    Run_IO::Screen_Unit = Log_Unit;
    Delete_Listing(code + ".out");
    Delete_Listing(code + ".sum");
    // Save_Job_Files takes no arguments; the choices reach it through these flags, which must be
    // set before the call.
    seq::Save_Prf_Flag = Sequential_Options[0];
    seq::Save_Hkl_Flag = Sequential_Options[1];
    seq::Save_Micro_Flag = Sequential_Options[2];
    seq::Save_Dis_Flag = Sequential_Options[3];
    seq::Save_Job_Files();
    platform::Write_Line(Log_Unit, std::string(80, '-'));
    // The log can be read while the series runs.
    platform::Flush_Unit(Log_Unit);
  }

  Run_IO::Screen_Unit = Pane_Unit;
  // Still 0 only if the count started at 0 and no job ran, for instance because no file matched
  // the code.
  if (Run_IO::PARVAL == 0) {
    Write_Screen_Line(" WARNING!: No file processed! Check the input code for data files! ");
  } else {
    Write_Message_Value(" Number of processed files: ", Run_IO::PARVAL, 0.0f, 1);
    Write_Screen_Line(" => Normal end...Details in " + code + ".log file");
  }
}

}  // namespace Desktop_Front_End
