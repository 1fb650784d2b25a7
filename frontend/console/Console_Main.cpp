/*
 * Turns the command line, or answers typed at the keyboard, into the job code and data file name
 * held in Run_IO, then runs the job or a sequential series and ends with a status. The arguments
 * are first joined into one line and words are cut from its front, so each step sees only what the
 * one before left. The banner and reports go to whatever unit Run_IO::Screen_Unit holds, so it
 * must be set before anything is written. A job given by arguments runs once; one typed at the
 * keyboard is followed by a question that repeats it, asks for another or ends.
 */
#include "frontend/console/Console_Main.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/run/Run_Job.h"
#include "engine/services/Run_IO.h"
#include "frontend/console/Console_Services.h"
#include "frontend/console/Sequential_Mode.h"
#include "numerics/QZTV_Strings.h"
#include "platform/units.h"
#include "platform/usage.h"

namespace Console_Main {

using Console_Services::Console_Line;
using Console_Services::Console_Prompt;
using Console_Services::Keyboard_Answer;
using QZTV_Strings::Strip;
using QZTV_Strings::Trim;
using Run_IO::Write_Screen_Line;

// Holds the joined arguments at first and, once the job words are cut off, only what follows them.
std::string Command_Line;
std::string Log_File_Name;
bool End_Prompt_Flag = false;
// Drives the main loop: 's' runs the current job, 'a' asks for another, anything else ends. It
// starts as 's' so that the first pass runs without a question.
char Continue_Answer = 's';

namespace {

constexpr std::size_t Name_Length = 512;

// Removes leading blanks only, not tabs. A text of nothing but blanks becomes empty.
std::string Left_Adjusted(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

std::string Cut(std::string text, std::size_t length) {
  if (text.size() > length) text.resize(length);
  return text;
}

bool Contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

// Steps of a sequential start: the switches the engine reads, then the series itself.
int Enter_Sequential_Mode(std::string_view text, std::string_view searched) {
  // All the switches are set before the series starts, since the engine reads them while it runs.
  // The word "multi_pattern" is looked for in lower case only, and in the searched text, which may
  // be longer than the text handed on.
  Run_IO::Sequential_Run = 1;
  End_Prompt_Flag = false;
  Run_IO::Multi_Pattern_Job = Contains(searched, "multi_pattern");
  return Console_Sequential::Sequential_Mode(text);
}

void Ask_For_Code() {
  Write_Banner();
  Console_Prompt("  ==> Give the code of the files (xx for xx.pcr): ");
  Run_IO::Job_Code = Cut(Keyboard_Answer(), Name_Length);
  // An answer of blanks counts as none and ends the program with status 1.
  if (Strip(Run_IO::Job_Code).empty()) Run_IO::Stop_With_Message("  No input file has been provided! ", 1);
  // The data file of an earlier job must not stay behind when another job is asked for.
  Run_IO::Data_File_Names(1).clear();
  Run_IO::Data_File_Ext(1).clear();
}

void Report_Job_Files() {
  Write_Screen_Line(" ");
  Write_Screen_Line(" => Data Files : ");
  for (int i = 1; i <= Run_Dimensions::NPATT; ++i)
    Write_Screen_Line("            - " + std::string(Trim(Run_IO::Data_File_Names(i))) +
                      std::string(Trim(Run_IO::Data_File_Ext(i))));
  Write_Screen_Line(" => PCR  File  : " + Run_IO::Job_Code);
  if (!Run_IO::Results_File_Note.empty()) Write_Screen_Line(Run_IO::Results_File_Note);
}

// The banner and the three file lines on the console, then everything in the log.
void Send_Screen_To_Log() {
  Log_File_Name = std::string(Trim(Run_IO::Job_Code)) + ".log";
  Write_Banner();
  const std::string ext(Trim(Run_IO::Data_File_Ext(1)));
  Write_Screen_Line("                       PCR file: " + std::string(Trim(Run_IO::Job_Code)) + ".pcr");
  // With no extension given, ".dat" is shown although the extension itself stays empty, which
  // leaves the opener to try the ones it knows.
  Write_Screen_Line("                       DAT file: " + std::string(Trim(Run_IO::Data_File_Names(1))) +
                    (ext.empty() ? std::string(".dat") : ext));
  Write_Screen_Line("    Helvorin log-output in file: " + Log_File_Name);
  // The order matters: the lines above still reach the console and tell the user where the output
  // goes. From here on all screen lines go to the log, which is why the banner is written a second
  // time.
  Run_IO::Screen_Unit = Console_Services::Log_Unit;
  Console_Services::Open_Log(Log_File_Name);
  Write_Banner();
}

}  // namespace

// Puts quotes round an argument that contains a blank, so that Cut_Word can take it back as one
// word: my job and d.dat become "my job" d.dat. Each argument is trimmed first, and an empty one
// leaves no word. The line is cut at Command_Line_Length.
std::string Join_Command_Line(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& arg : args) {
    std::string word(Trim(arg));
    if (word.find(' ') != std::string::npos) word = "\"" + word + "\"";
    line = Cut(Left_Adjusted(std::string(Trim(line)) + " " + word), Command_Line_Length);
  }
  return line;
}

// Returns the first word and removes it from the line, leaving the rest without leading blanks. An
// empty line gives an empty word, which callers take to mean that no word was given. A quote that
// is never closed takes everything to the end of the line.
std::string Cut_Word(std::string& line) {
  line = Left_Adjusted(line);
  std::string word;
  if (!line.empty() && line[0] == '"') {
    const std::size_t close = line.find('"', 1);
    // The text starts after the opening quote, so its length is close - 1: in "my job" the closing
    // quote is at 7 and six characters are taken.
    word = Left_Adjusted(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    line = close == std::string::npos ? std::string() : Left_Adjusted(line.substr(close + 1));
  } else {
    const std::size_t blank = line.find(' ');
    word = line.substr(0, blank);
    line = blank == std::string::npos ? std::string() : Left_Adjusted(line.substr(blank));
  }
  return std::string(Trim(word));
}

void Split_At_Last_Dot(std::string_view name, std::string& stem, std::string& extension) {
  const std::size_t dot = name.rfind('.');
  const std::size_t separator = name.find_last_of("/\\");
  // A dot before the last separator belongs to a folder: run.1/job has no extension. Both slashes
  // count as separators on every platform. Otherwise the extension keeps its dot, as in a.b.dat,
  // which gives a.b and .dat.
  if (dot == std::string_view::npos || (separator != std::string_view::npos && dot < separator)) {
    stem = std::string(name);
    extension.clear();
  } else {
    stem = std::string(name.substr(0, dot));
    extension = std::string(name.substr(dot));
  }
}

std::string Job_Code_Of(std::string_view name) {
  // The extension after the last dot is cut, whatever it is (job.pcr, job.new); but a job named
  // with dots (g111_2.0_2.0_2) whose control file is there under its whole name keeps every
  // part of it, rather than running a job that is not there.
  std::string stem, extension;
  Split_At_Last_Dot(name, stem, extension);
  // A .pcr ending, in any case, is cut without a look at the disk.
  if (extension.empty() || QZTV_Strings::Lower_Case(extension) == ".pcr") return stem;
  const std::string whole(name);
  // For g111_2.0_2.0_2 the stem is g111_2.0_2 and the extension .0_2. The whole name wins only if
  // its own control file exists and g111_2.0_2.pcr does not; when both exist the stem is used.
  if (platform::File_Exists(whole + ".pcr") && !platform::File_Exists(stem + ".pcr")) return whole;
  return stem;
}

// Works on its own copy of the line and returns what follows the two words: "job d.dat lprompt"
// sets the code job and the data file d.dat, and returns "lprompt" for Output_Choice.
std::string Take_Job_Words(std::string line) {
  const std::string code = Cut_Word(line);
  std::string data = Cut_Word(line);
  Run_IO::Job_Code = Cut(Job_Code_Of(code), Name_Length);
  if (data.empty()) {
    // The data file of the job's own name: the opener tries the data extensions.
    Run_IO::Data_File_Names(1) = Run_IO::Job_Code;
    Run_IO::Data_File_Ext(1).clear();
    return line;
  }
  std::string stem, extension;
  Split_At_Last_Dot(data, stem, extension);
  Run_IO::Data_File_Names(1) = Cut(stem, Name_Length);
  // The extension is kept whole: the file is opened, and named in every message, as given.
  Run_IO::Data_File_Ext(1) = extension;
  return line;
}

// Compares the whole remainder, not just its first word, and in lower case only. "LPROMPT" or
// "lprompt now" therefore sends the screen to the log.
Screen_Output Output_Choice(std::string_view rest) {
  const std::string_view word = Trim(rest);
  if (word.empty()) return Screen_Output::Console;
  if (word == "lprompt") return Screen_Output::Console_Then_Wait;
  return Screen_Output::Log;
}

// Only the first three letters count, in any case, so "SEQ" and "cycle" both start a series. A
// shorter text is compared as it is and does not match.
bool Starts_Sequential(std::string_view text) {
  const std::string start = QZTV_Strings::Lower_Case(text.substr(0, 3));
  return start == "cyc" || start == "seq";
}

std::vector<std::string> Banner_Lines(std::string_view os_tag) {
  const std::string stars = "        **********************************************************";
  // The generic line stands for any tag that none of the tests below knows.
  std::string platform_line = "                     (Multi_Pattern: generic-version)";
  if (os_tag == "WIN") platform_line = "                 (Multi_Pattern: WindowsConsole-version)";
  if (os_tag == "LIN") platform_line = "                     (Multi_Pattern: Linux-version)";
  if (os_tag == "MAC") platform_line = "                     (Multi_Pattern: MacIntosh-version)";
  if (os_tag == "SOL") platform_line = "                     (Multi_Pattern: Solaris-version)";
  return {stars,
          "        ** PROGRAM Helvorin.q5 (Version 6.20 - Jan2018-KQY XQJ) **",
          stars,
          "                       M U L T I -- P A T T E R N                ",
          "            Rietveld, Profile Matching & Integrated Intensity",
          "                 Refinement of X-ray and/or Neutron Data",
          platform_line,
          " "};
}

void Write_Banner() {
  for (const std::string& line : Banner_Lines(Run_IO::OS_Tag)) Write_Screen_Line(line);
}

std::vector<std::string> Usage_Lines() {
  return {
      "Usage: helvorin_console [job [data_file [lprompt | log]]]",
      "       helvorin_console seq job data.ext first last [flags] [n] [start] [-temp file]",
      "       helvorin_console -h | --help | --version",
      "  job        the control file job.pcr (a path may come before the name)",
      "  data_file  the data file of a single-pattern job; a multi-pattern job names its own",
      "  lprompt    wait for Enter at the end; any other third word sends the screen to job.log",
      "  seq (cyc)  one control file against numbered data files data1.ext ... (first to last,",
      "             0 or more, either way; data001.ext ... found by themselves)",
      "    flags    up to five letters y or n (blanks between them allowed): keep each data",
      "             file's .prf, .hkl, .mic/.str/.siz and .dis files, write its calculated pattern",
      "    n        after the five flags: do not wait for Enter at the end",
      "    start    after n: the first sequence number of the .seq records (PARVAL, default 0)",
      "    -temp    a file of sample temperatures, a line per data file: its name, TSAMP and T",
      "             The series keeps job_init.pcr, writes job.seq (when Rpa < -1) and the table",
      "             job_series.tsv, marks each pattern that failed or did not converge, and ends",
      "             with status 1 when one failed or a damaged data file stopped it.",
      "  With no arguments the program asks for the job at the keyboard.",
      "Environment:",
      "  HELVORIN_THREADS=n  threads computing the profile points (default: every core; the",
      "                      results are the same to the bit for any n)",
      "  HELVORIN=folder     folder of helvorin.dim (when the job's folder has none), of the",
      "                      stop-request file helvorin.tmp and of Docs/magnetic_data.txt",
      "How to write a job: docs/USER_GUIDE.md in the Helvorin sources.",
  };
}

void Console_Main_Program(const std::vector<std::string>& args) {
  // The sequential form has options of its own (-temp); every other form takes only names.
  if (args.empty() || !Starts_Sequential(args[0]))
    platform::Handle_Options("helvorin_console", Usage_Lines(), args);
  Command_Line = Join_Command_Line(args);
  // Must come before the first banner, as screen lines go to the unit set here.
  Run_IO::Screen_Unit = platform::Stdout_Unit;
  Run_IO::OS_Tag = Run_IO::System_OS_Tag();
  End_Prompt_Flag = false;
  Continue_Answer = 's';
  Console_Services::Bind_Engine_Hooks();

  bool started_with_arguments = !Strip(Command_Line).empty();
  int status = 0;
  bool sequential_done = false;
  if (started_with_arguments) {
    if (Starts_Sequential(Command_Line)) {
      // Drops the three letters and the blank after them: "seq job d.dat 1 5" passes on "job d.dat
      // 1 5". The length test keeps substr within the line when nothing follows. The whole line
      // goes along as the text searched for "multi_pattern".
      status = Enter_Sequential_Mode(Command_Line.size() > 4 ? Command_Line.substr(4) : std::string(), Command_Line);
      sequential_done = true;
    } else {
      Command_Line = Take_Job_Words(Command_Line);
      // Command_Line now holds only what follows the job and data words, so an empty rest means
      // plain console output.
      const Screen_Output output = Output_Choice(Command_Line);
      End_Prompt_Flag = output == Screen_Output::Console_Then_Wait;
      if (output == Screen_Output::Log)
        Send_Screen_To_Log();
      else
        Write_Banner();
    }
  } else {
    Ask_For_Code();
  }

  while (!sequential_done) {
    // A job code typed at the keyboard may ask for a series as well. Command_Line is empty in that
    // case, so Sequential_Mode gets no words from it.
    if (Starts_Sequential(Run_IO::Job_Code)) {
      status = Enter_Sequential_Mode(Command_Line, Command_Line);
      break;
    }
    // Reset on each pass, so that a job run on its own does not carry over the state of a series.
    Run_IO::Sequential_Run = 0;
    Run_IO::PARVAL = 0;
    if (Continue_Answer == 's' || Continue_Answer == 'S') {
      Run_Driver::Run_Job();
      Report_Job_Files();
      // A job whose cycles ended abnormally wrote no final outputs: the program's status says so.
      status = Run_Driver::Last_Job_Abnormal ? 1 : 0;
      if (started_with_arguments) break;
      Console_Line(" => Do you want to continue (<cr>=N)? ");
      Console_Prompt("         (s:same, a:another problem): ");
      const std::string answer = Keyboard_Answer();
      // Enter alone becomes a blank, which matches neither letter and ends the loop on the next
      // pass. Only the first character of a longer answer counts.
      Continue_Answer = answer.empty() ? ' ' : answer[0];
    } else if (Continue_Answer == 'a' || Continue_Answer == 'A') {
      Command_Line.clear();
      started_with_arguments = false;
      // Set back to 's' so that the next pass runs the new job, or starts a series if the new code
      // asks for one.
      Continue_Answer = 's';
      Ask_For_Code();
    } else {
      break;
    }
  }

  if (End_Prompt_Flag) {
    Console_Prompt("  ==> Please press <Enter> to finish ...  ");
    Keyboard_Answer();
  }
  // The status is that of the last job run or of the series: an abnormal job followed by a normal
  // one in the same session ends with 0.
  Console_Services::Console_End(status);
}

}  // namespace Console_Main
