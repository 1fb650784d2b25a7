#include "engine/services/Run_IO.h"

#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/random.h"
#include "platform/units.h"

#include <algorithm>

namespace Run_IO {

using QZTV_Strings::Trim;

std::string System_OS_Tag() {
#if defined(_WIN32)
  return "WIN";
#elif defined(__APPLE__)
  return "MAC";
#else
  return "LIN";
#endif
}

std::string OS_Tag = System_OS_Tag();
int Screen_Unit = platform::Stdout_Unit;
std::string Job_Code;
platform::Array1<std::string> Data_File_Names(1, Engine_Limits::Max_Patterns);
platform::Array1<std::string> Data_File_Ext(1, Engine_Limits::Max_Patterns);
platform::Array1<std::string> Resolution_File_Names(1, Engine_Limits::Max_Patterns);
platform::Array1<bool> Reflections_In_Data_File(1, Engine_Limits::Max_Patterns);
int Sequential_Run = 0;
bool Multi_Pattern_Job = false;
int PARVAL = 0;
bool Save_Calc_Files = false;
std::string Temperature_File;
bool Temperature_File_Given = false;
bool Sequential_Summary_Started = false;

bool IO_Error_Flag = false;
std::string IO_Error_Message;
bool Results_Not_Saved = false;
bool Analysis_Failed = false;
std::string Results_File_Note;
std::string Message_Line;
std::string Message_Prefix;

namespace {
void Do_Nothing_Plot(int) {}
void Do_Nothing_Poll(int&) {}

}  // namespace

bool Has_Equals_In_First_Two(std::string_view text) {
  return (text.size() >= 1 && text[0] == '=') || (text.size() >= 2 && text[1] == '=');
}

void (*Refresh_Plot)(int cycle) = &Do_Nothing_Plot;
void (*Check_Stop_Request)(int& cycle) = &Do_Nothing_Poll;
void (*Show_Error_Form)(std::string_view text, std::optional<int> unit) = nullptr;
void (*Screen_Line_Form)(std::string_view text) = nullptr;
void (*Message_Value_Form)(std::string_view text, int int_value, float real_value, int kind,
                           std::string_view tail) = nullptr;
void (*Stop_Form)(std::string_view text, int stop_flag) = nullptr;
void (*Keyboard_Form)(std::string& text) = nullptr;

void Set_IO_Error(std::string_view message) {
  IO_Error_Flag = true;
  IO_Error_Message = std::string(message.substr(0, IO_Error_Message_Length));
}

void Write_Screen_Line(std::string_view text) {
  if (Screen_Line_Form)
    Screen_Line_Form(text);
  else
    Write_Screen_Line_To_Unit(text);
}

void Write_Screen_Line_To_Unit(std::string_view text) {
  const std::string_view t = Trim(text);
  if (t.empty())
    platform::Write_Line(Screen_Unit, "  ");
  else if (Has_Equals_In_First_Two(t))
    platform::Write_Line(Screen_Unit, t);
  else
    platform::Write_Line(Screen_Unit, " => " + std::string(t));
}

void Write_Message_Value(std::string_view text, int int_value, float real_value, int kind,
                         std::string_view tail) {
  if (Message_Value_Form)
    Message_Value_Form(text, int_value, real_value, kind, tail);
  else
    Write_Message_Value_To_Unit(text, int_value, real_value, kind, tail);
}

void Write_Message_Value_To_Unit(std::string_view text, int int_value, float real_value, int kind,
                                 std::string_view tail) {
  Message_Prefix = Has_Equals_In_First_Two(text) ? "   " : " =>";
  std::string line = Message_Prefix + std::string(Trim(text));
  const bool with_value = kind >= 1 && kind <= 3;
  if (kind == 1) line += platform::Format("(I8)", int_value);
  if (kind == 2) line += platform::Format("(G12.4)", real_value);
  if (kind == 3) line += platform::Format("(I8,A,G12.4)", int_value, " and ", real_value);
  if (with_value && !Trim(tail).empty()) line += " " + std::string(Trim(tail));
  if (int(line.size()) > Message_Line_Length) line.resize(Message_Line_Length);
  Message_Line = line;
  platform::Write_Line(Screen_Unit, Trim(Message_Line));
}

void Stop_With_Message(std::string_view text, int stop_flag) {
  if (Stop_Form) {
    Stop_Form(text, stop_flag);
    return;
  }
  Write_Screen_Line(text);
  if (stop_flag != 0) platform::Error_Stop();
}

void Read_Keyboard_Line(std::string& text) {
  if (Keyboard_Form) {
    Keyboard_Form(text);
    return;
  }
  std::string line;
  if (platform::Read_Line(platform::Stdin_Unit, line) != 0) line.clear();
  text = line;
}

// ---------------------------------------------------------------------------------------
// Number formats
// ---------------------------------------------------------------------------------------

void Digits_Format(int n, std::string& format, int& digits) {
  // A series may be numbered from 0: the 0 takes one digit, as every other number its own.
  digits = 9;
  if (n >= 0 && n <= 99999999) {
    digits = 1;
    for (int limit = 10; n >= limit; limit *= 10) ++digits;
  }
  format = "(a,i" + std::to_string(digits) + ")";
}

void Digits_Format_Only(int n, std::string& format) {
  int digits = 0;
  Digits_Format(n, format, digits);
}

}  // namespace Run_IO
