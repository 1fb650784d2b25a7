// Run clock, date and time texts, random seed.
#include "engine/services/Engine_Units.h"
#include "engine/services/Run_IO.h"

#include "platform/format.h"
#include "platform/random.h"
#include "platform/system.h"
#include "platform/units.h"

#include <algorithm>

using Engine_Units::Out_Unit;

namespace Run_IO {

std::int64_t Clock_Start = 0;
std::int64_t Clock_Rate = 1;
std::int64_t Clock_Now = 0;
double Cpu_Start = 0.0;
std::array<int, 8> Date_Values{};
std::string Date_Time_Text(Date_Time_Text_Length, ' ');

void Cpu_Time(int mode) {
  if (mode == 1) {
    Clock_Start = platform::Clock_Ticks();
    Clock_Rate = platform::Clock_Rate();
    Cpu_Start = platform::Cpu_Time();
  } else if (mode == 2) {
    const platform::Date_Time now = platform::Now();
    Date_Values = {now.year, now.month, now.day, now.utc_offset_minutes,
                   now.hour, now.minute, now.second, now.millisecond};
    Clock_Now = platform::Clock_Ticks();
    // Elapsed ticks of the monotonic clock, in 64 bits and then in double: a run that
    // crosses midnight or a month end, or lasts long, keeps its seconds.
    const double rate = double(std::max<std::int64_t>(Clock_Rate, 1));
    // With the profile points on several threads the processor time of the process and the
    // time elapsed differ: both are reported, each under its own name.
    Write_Run_Time(platform::Cpu_Time() - Cpu_Start, double(Clock_Now - Clock_Start) / rate);
  }
}

void Write_Run_Time(double cpu, double wall) {
  const std::string seconds = platform::Format("(A,F10.3,A)", "              CPU Time:", cpu, " seconds");
  const std::string minutes = platform::Format("(23X,F10.3,A)", cpu / 60.0, " minutes");
  const std::string elapsed = platform::Format("(A,F10.3,A)", "             Wall Time:", wall, " seconds");
  Write_Screen_Line(" ");
  Write_Screen_Line(" ");
  Write_Screen_Line(seconds);
  for (int unit : {Out_Unit, 8}) {
    platform::Write_Line(unit, "");
    platform::Write_Line(unit, " ");
    platform::Write_Line(unit, seconds);
  }
  Write_Screen_Line(minutes);
  platform::Write_Line(Out_Unit, minutes);
  platform::Write_Line(8, minutes);
  Write_Screen_Line(elapsed);
  platform::Write_Line(Out_Unit, elapsed);
  platform::Write_Line(8, elapsed);
}

void Set_Date_Time(const platform::Date_Time& now, std::string& date, std::string& time) {
  Date_Values = {now.year, now.month, now.day, now.utc_offset_minutes,
                 now.hour, now.minute, now.second, now.millisecond};
  date = platform::Format("(I4.4,2I2.2)", now.year, now.month, now.day);
  date.resize(10, ' ');
  time = platform::Format("(3I2.2,A,I3.3)", now.hour, now.minute, now.second, ".", now.millisecond);
  std::string text = "    Date: " + Date_Slashes(date) + "  Time: " + Time_Colons(time);
  text.resize(Date_Time_Text_Length, ' ');
  Date_Time_Text = text;
}

void Get_Date_Time(std::string& date, std::string& time) { Set_Date_Time(platform::Now(), date, time); }

std::string Date_Slashes(std::string_view date) {
  std::string d(date);
  d.resize(8, ' ');
  return d.substr(6, 2) + "/" + d.substr(4, 2) + "/" + d.substr(0, 4);
}

std::string Time_Colons(std::string_view time) {
  std::string t(time);
  t.resize(10, ' ');
  return t.substr(0, 2) + ":" + t.substr(2, 2) + ":" + t.substr(4, 6);
}

void Init_Random_Seed(const std::array<int, 2>& seed) {
  if (seed[0] == 0) {
    platform::Random_Seed_From_Clock();
  } else {
    const std::int32_t words[2] = {seed[0], seed[1]};
    platform::Random_Seed_Put(words);
  }
}

}  // namespace Run_IO
