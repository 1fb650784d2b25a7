// The job-file opener: the one place where a file code, a pattern and a phase become a
// file name, a unit and an open mode.  Users find these files on disk by these names.
#include "engine/services/Run_IO.h"

#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <array>
#include <initializer_list>
#include <utility>

namespace Run_IO {

using QZTV_Strings::Trim;

std::string Job_File_Name;
int Job_File_Unit = 0;
bool Pattern_Suffix_On = false;
std::string Pattern_Suffix;
const std::array<std::string, Engine_Limits::NPHT> Phase_Number_Text = {
    "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16"};
int Hkl_Fallback_Used = 0;

namespace {

using platform::File_Action;
using platform::File_Status;
using platform::Open_Options;

// Messages composed for the reflection, data and background files are held in 132
// characters.
constexpr int Short_Message_Length = 132;

const Open_Options Old_Read{File_Status::Old, File_Action::Read};
const Open_Options Old_ReadWrite{File_Status::Old, File_Action::ReadWrite};
const Open_Options Replace_Write{File_Status::Replace, File_Action::Write};
const Open_Options Replace_ReadWrite{File_Status::Replace, File_Action::ReadWrite};
const Open_Options Unknown_ReadWrite{File_Status::Unknown, File_Action::ReadWrite};

void Set_Short_Error(const std::string& message) { Set_IO_Error(message.substr(0, Short_Message_Length)); }

// The extensions tried in turn for a data file named without one, after ".dat".
constexpr std::array<const char*, 6> Other_Data_Extensions = {".uxd", ".acq", ".csv", ".udf", ".jcp", ".xrdml"};

// Tries the name on the current unit; remembers it as the last one tried.  A file opened
// only to be read is an input of the run: no output may overwrite it afterwards.
// Why the last open of a job file to be written failed, as the system said it (a folder that
// cannot be written, a full disk), for the report of that name.
std::string Failed_Open_Name, Failed_Open_Reason;
bool Failed_Open_Output = false;  // that open would have made or written an output

bool Try_Open(const std::string& name, const Open_Options& mode) {
  Job_File_Name = name;
  if (const int ios = platform::Open_Unit(Job_File_Unit, name, mode); ios != 0) {
    const std::string message = platform::Iostat_Message(ios);
    const std::size_t colon = message.rfind("': ");
    // A file that must exist already is reported missing by its callers in their own terms.
    const bool made = mode.status != File_Status::Old;
    Failed_Open_Name = name;
    Failed_Open_Output = made || mode.action == File_Action::Write;
    Failed_Open_Reason =
        made && ios == platform::IOSTAT_OS && colon != std::string::npos ? message.substr(colon + 3) : std::string();
    return false;
  }
  if (mode.action == File_Action::Read) platform::Protect_Input(name);
  return true;
}

// Tries the names in turn; the last failure is reported by Open_Error_Report.
void Open_First_Of(std::initializer_list<std::string> names, const Open_Options& mode) {
  for (const std::string& name : names)
    if (Try_Open(name, mode)) return;
  Open_Error_Report(Job_File_Unit);
}

// A file that is appended to when it exists, else created.
void Open_Appending(const std::string& name) {
  Open_Options mode = Replace_Write;
  if (platform::File_Exists(name)) mode = {File_Status::Old, File_Action::Write, platform::File_Form::Formatted,
                                           platform::File_Access::Sequential, true};
  Open_First_Of({name}, mode);
}

bool Uses_Phase(int code) {
  switch (code) {
    case 6: case 10: case 15: case 18: case 19: case 22: case 24: return true;
    default: return false;
  }
}

bool Uses_Pattern_Names(int code) { return code == 5 || code == 6 || code == 12 || code == -12 || code == 13; }

void Set_Pattern_Suffix(int pattern) {
  if (!Pattern_Suffix_On) {
    Pattern_Suffix.clear();
  } else if (pattern <= 0) {
    Pattern_Suffix = "_";
  } else if (pattern <= 9) {
    Pattern_Suffix = "_" + platform::Format("(I1)", pattern);
  } else if (pattern <= 99) {
    Pattern_Suffix = "_" + platform::Format("(I2)", pattern);
  } else {
    Pattern_Suffix = "_" + platform::Format("(I3)", pattern);
  }
}

}  // namespace

void Open_Error_Report(int unit) {
  const std::string name(Trim(Job_File_Name));
  std::string why = Input_Collision_Text(name);
  if (why.empty() && name == Failed_Open_Name && !Failed_Open_Reason.empty()) why = " (" + Failed_Open_Reason + ")";
  Set_IO_Error(" => Error opening file: " + name + " Unit:" + Unit_Text(unit) + why);
  // An output that could not be made is kept for the end of the run, which names it and ends
  // with a non-zero status, whether the caller stops at once or goes on with its other outputs.
  if (name == Failed_Open_Name && Failed_Open_Output) {
    std::string reason = Failed_Open_Reason.empty() ? Input_Collision_Text(name) : Failed_Open_Reason;
    if (reason.empty()) reason = "it could not be opened";
    platform::Note_Unwritten(name, std::string(QZTV_Strings::Strip(reason)));
  }
}

bool Open_Output(int unit, const std::string& name) {
  Job_File_Unit = unit;
  if (Try_Open(name, Replace_Write)) return true;
  Open_Error_Report(unit);
  Write_Screen_Line(IO_Error_Message);
  return false;
}

std::string Unit_Text(int unit) { return platform::Format(unit >= -9 && unit <= 99 ? "(I2)" : "(I0)", unit); }

std::string Printable_Text(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\t') kept += ' ';
    else if (byte >= 0x20 && byte < 0x7F) kept += c;
  }
  return kept;
}

std::string Count_Text(int n, int width) {
  const std::string text = platform::Format("(I" + std::to_string(width) + ")", n);
  return !text.empty() && text[0] == ' ' ? text : " " + platform::Format("(I0)", n);
}

std::string Not_A_File_Text(const std::string& file) {
  // A directory fails to open whatever it is named.
  if (platform::Directory_Exists(file)) return " (a directory, not a file)";
  // A FIFO would hold the run until something wrote to it or read it; a device is no file of
  // the run.  An input reached through a link is named by what the link reaches.
  std::string kind = platform::Special_File_Kind(file);
  if (kind.empty()) kind = platform::Input_File_Kind(file);
  return kind.empty() ? std::string() : " (" + kind + ", not a file)";
}

std::string Input_Collision_Text(const std::string& file) {
  if (std::string kind = Not_A_File_Text(file); !kind.empty()) return kind;
  if (!platform::Is_Protected_Input(file)) return {};
  return " (an input of this run: it is not overwritten; give the job or its data file another name)";
}

void Protect_Job_Inputs() {
  platform::Clear_Protected_Inputs();
  const std::string job(Trim(Job_Code));
  platform::Protect_Input(job + ".pcr");
  for (const Data_File_Candidate& c : Data_File_Candidates(1)) platform::Protect_Input(c.name);
}

std::string Pattern_Job_File(int pattern, const std::string& ext) {
  Set_Pattern_Suffix(pattern);
  return std::string(Trim(Job_Code)) + std::string(Trim(Pattern_Suffix)) + ext;
}

bool Refuse_Output_Over_Input(int unit, const std::string& name) {
  if (!platform::Is_Protected_Input(name)) return false;
  Job_File_Name = name;
  Open_Error_Report(unit);
  return true;
}

std::vector<Data_File_Candidate> Data_File_Candidates(int pattern) {
  const std::string dat(Trim(Data_File_Names(pattern)));
  const std::string ext(Trim(Data_File_Ext(pattern)));
  // A given extension is tried as given (.dat is not tried after it); none given is .dat.
  std::vector<Data_File_Candidate> names;
  if (ext.empty()) names.push_back({dat + ".dat", ".dat"});
  else names.push_back({dat + ext, Data_File_Ext(pattern)});
  for (const char* e : Other_Data_Extensions) names.push_back({dat + e, e});
  return names;
}

std::string Phase_Pattern_File_Name(int pattern, int phase, int phases, const char* extension) {
  if (phases <= 1 && !Pattern_Suffix_On) return {};
  const std::string job(QZTV_Strings::Trim(Job_Code));
  const std::string number = phases > 1 ? std::to_string(phase) : std::string();
  return job + number + (Pattern_Suffix_On ? "_" + std::to_string(pattern) : std::string()) + extension;
}

void Open_Job_File(int code, int pattern, int number, bool msf_tag) {
  if (code == 1000) {
    Pattern_Suffix_On = true;
    return;
  }
  Set_Pattern_Suffix(pattern);

  // A phase or pattern number outside its table would name a file from text that is not
  // there: refuse the call instead.
  if (Uses_Phase(code) && (number < 1 || number > Engine_Limits::NPHT)) {
    Set_IO_Error(" => Error opening file of code " + std::to_string(code) + ": phase number " +
                 std::to_string(number) + " is not from 1 to 16");
    return;
  }
  if (Uses_Pattern_Names(code) && (pattern < 1 || pattern > Engine_Limits::Max_Patterns)) {
    Set_IO_Error(" => Error opening file of code " + std::to_string(code) + ": pattern number " +
                 std::to_string(pattern) + " is not from 1 to 80");
    return;
  }

  const std::string job(Trim(Job_Code));
  const std::string sfx(Trim(Pattern_Suffix));
  const std::string ph = Uses_Phase(code) ? Phase_Number_Text[std::size_t(number - 1)] : std::string();
  std::string dat, ext;
  if (Uses_Pattern_Names(code)) {
    dat = std::string(Trim(Data_File_Names(pattern)));
    ext = std::string(Trim(Data_File_Ext(pattern)));
  }

  switch (code) {
    case 1:
      Job_File_Unit = 1;
      Open_First_Of({job + ".pcr"}, Old_ReadWrite);
      platform::Protect_Input(job + ".pcr");  // rewritten only whole, by renaming a new file onto it
      // No control file holds a line this long; a file that is an endless stream must not
      // fill the memory before its reader refuses it.
      if (platform::Unit_Connected(Job_File_Unit)) platform::Set_Record_Limit(Job_File_Unit, Longest_Control_Line);
      return;
    case 2:
      // Neither listing is begun when either would overwrite an input.
      for (const auto& [unit, name] : {std::pair{7, job + ".out"}, std::pair{8, job + ".sum"}})
        if (Refuse_Output_Over_Input(unit, name)) return;
      Job_File_Unit = 7;
      if (!Try_Open(job + ".out", Replace_Write)) return Open_Error_Report(Job_File_Unit);
      Job_File_Unit = 8;
      if (!Try_Open(job + ".sum", Replace_Write)) return Open_Error_Report(Job_File_Unit);
      return;
    case 3:
      Job_File_Unit = 3;
      Open_First_Of({job + ".sym"}, Replace_Write);
      return;
    case 4:
      Job_File_Unit = 2;
      Open_Appending(job + ".rpa");
      return;
    case 5: {
      Job_File_Unit = 4;
      for (const Data_File_Candidate& c : Data_File_Candidates(pattern)) {
        Data_File_Ext(pattern) = c.ext;
        if (Try_Open(c.name, Old_Read)) return;
      }
      Set_Short_Error(" ==> Error opening file CODEFIL.DAT(UXD,ACQ,CSV,UDF,JCP,XRDML) with CODEFIL=" +
                      (dat.empty() ? std::string(" ") : dat) + " Unit:" + Unit_Text(Job_File_Unit));
      return;
    }
    case 6: {
      Job_File_Unit = 15;
      Hkl_Fallback_Used = 0;
      // A data-file name without its extension is the stem the search builds its names from,
      // no file of its own: the search then runs as for any other pattern.
      const bool data_file = Reflections_In_Data_File(pattern) && !ext.empty();
      const std::string first = data_file ? dat + ext : job + ph + sfx + ".hkl";
      if (Try_Open(first, Old_ReadWrite)) return;
      Hkl_Fallback_Used = 1;
      for (const std::string& name : {dat + sfx + ".int", "hkl" + ph + sfx + ".hkl", job + ph + sfx + ".int"})
        if (Try_Open(name, Old_ReadWrite)) return;
      Set_Short_Error(" => Error opening a (hkl)-file: " + job + ph + ".hkl,hkl" + ph + ".hkl," + dat + sfx +
                      ".int Unit:" + Unit_Text(Job_File_Unit));
      // A name that is there but is no file to read is named with what it is.
      for (const std::string& name : {first, dat + sfx + ".int", "hkl" + ph + sfx + ".hkl", job + ph + sfx + ".int"})
        if (const std::string kind = Not_A_File_Text(name); !kind.empty()) {
          Set_IO_Error(IO_Error_Message + "; " + name + kind);
          break;
        }
      return;
    }
    case 7:
      Job_File_Unit = 9;
      Open_First_Of({job + sfx + (msf_tag ? ".msf" : ".fou")}, Replace_ReadWrite);
      return;
    case 8:
      Job_File_Unit = 10;
      Open_First_Of({job + sfx + ".hkl"}, Replace_Write);
      return;
    case 9:
      Job_File_Unit = 11;
      Open_Appending(job + ".sav");
      return;
    case 10:
      Job_File_Unit = 16;
      Open_First_Of({Hkl_Fallback_Used != 0 ? "hkl_out" + ph + sfx + ".hkl" : job + ph + sfx + ".hkl"},
                    Replace_Write);
      return;
    case 11: {
      Job_File_Unit = 17;
      const int m = number < 0 ? -number : 0;
      Open_First_Of({number < 0 && m != 1 ? job + sfx + std::to_string(m) + ".prf" : job + sfx + ".prf"},
                    Replace_Write);
      return;
    }
    case 12:
      Job_File_Unit = 12;
      // Only a name that exists is tried; one that exists but does not open is the failure.
      for (const std::string& name : {job + sfx + ".bac", dat + ".bac"}) {
        if (!platform::File_Exists(name)) continue;
        if (Try_Open(name, Old_Read)) return;
        break;
      }
      Set_Short_Error(" => Error opening a BAC-file: " + job + sfx + ".bac   - or - " + dat + ".bac");
      return;
    case -12:
      Job_File_Unit = 12;
      if (Try_Open(Pattern_Job_File(pattern, ".bac"), Unknown_ReadWrite) || Try_Open(dat + ".bac", Unknown_ReadWrite))
        return;
      Set_Short_Error(" => Error opening a BAC-file: " + dat + ".bac" + Input_Collision_Text(dat + ".bac"));
      return;
    case 13: {
      Job_File_Unit = 13;
      const std::string name(Trim(Resolution_File_Names(pattern)));
      if (!Try_Open(name, Old_Read)) Set_IO_Error("Error opening Instrumental Resolution File: " + name);
      return;
    }
    case 14:
      Job_File_Unit = 14;
      Open_First_Of({job + ".sim"}, Replace_Write);
      return;
    case 15:
      Job_File_Unit = 18;
      Open_First_Of({job + ph + ".sch"}, Replace_Write);
      return;
    case 17:
      Job_File_Unit = 21;
      Open_First_Of({pattern == 0 ? job + ".ins" : job + sfx + ".inp"}, Replace_Write);
      return;
    case 18:
      Job_File_Unit = 22;
      Open_First_Of({job + ph + ".atm"}, Replace_Write);
      return;
    case 19:
      Job_File_Unit = 23;
      Open_First_Of({job + ph + sfx + ".sub"}, Replace_Write);
      return;
    case 20:
      Job_File_Unit = 24;
      Open_First_Of({job + ".shp", "global.shp"}, Old_Read);
      return;
    case 21:
      Job_File_Unit = 25;
      Open_First_Of({job + sfx + ".cor", "cor" + sfx + ".cor"}, Old_Read);
      return;
    case 22:
      Job_File_Unit = 26;
      Open_First_Of({pattern <= 1 ? job + ph + "_cltr.int" : job + ph + sfx + "_cltr.int"}, Replace_Write);
      return;
    case 24:
      Job_File_Unit = 29;
      Open_First_Of({job + ph + sfx + ".mic"}, Replace_Write);
      return;
    case 25:
      Job_File_Unit = 31;
      Open_First_Of({job + ".spf"}, Replace_Write);
      return;
    case 26:
      Job_File_Unit = 32;
      Open_First_Of({"edma.input"}, Replace_Write);
      return;
    default:
      Set_Short_Error(" => Illegal option nopf:" + std::to_string(code));
      return;
  }
}

}  // namespace Run_IO
