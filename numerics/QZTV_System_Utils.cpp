// Directory test and date-and-time line.
#include "numerics/QZTV_System_Utils.h"

#include "platform/format.h"
#include "platform/system.h"
#include "platform/units.h"

#include <algorithm>

namespace QZTV_System_Utils {

namespace {

constexpr std::size_t kPathLength = 512;

// Work texts of the module, overwritten at every call.
std::string g_path;
std::string g_date;  // CCYYMMDD
std::string g_time;  // hhmmss.sss

}  // namespace

bool Directory_Exists(std::string_view path) {
  // The cut comes before the trim, so a longer path is tested by its first 512 characters alone.
  path = path.substr(0, std::min(path.size(), kPathLength));
  const auto last = path.find_last_not_of(' ');
  // An empty or all-blank path ends here, so back() below has a character to read.
  if (last == std::string_view::npos) return false;
  g_path.assign(path.substr(0, last + 1));
  if (g_path.back() != '/') g_path.push_back('/');
  return platform::Directory_Exists(g_path);
}

void Write_Date_Time(std::optional<int> unit, std::string* text, int text_length) {
  const platform::Date_Time now = platform::Now();
  // Zero padding keeps every part at a fixed position for the substr calls below: 7 March 2024
  // gives 20240307, then 07/03/2024.
  g_date = platform::Format("(I4.4,2I2.2)", now.year, now.month, now.day);
  g_time = platform::Format("(3I2.2,A,I3.3)", now.hour, now.minute, now.second, ".", now.millisecond);
  const std::string date = g_date.substr(6, 2) + "/" + g_date.substr(4, 2) + "/" + g_date.substr(0, 4);
  // The last piece takes six characters, seconds with point and milliseconds: 090503.007 becomes
  // 09:05:03.007.
  const std::string time = g_time.substr(0, 2) + ":" + g_time.substr(2, 2) + ":" + g_time.substr(4, 6);
  if (unit) platform::Write(*unit, "(/,4A)", " => Date: ", date, "  Time: ", time);
  if (text) {
    // A negative text_length counts as 0 and stores an empty text; unclamped, it would turn into a
    // huge size and cut nothing.
    const std::string line = "#   Date: " + date + "  Time: " + time;
    *text = line.substr(0, std::size_t(std::max(text_length, 0)));
  }
}

}  // namespace QZTV_System_Utils
