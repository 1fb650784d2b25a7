// The profile-intensity (.spr) file that a simulated annealing against a powder profile
// compares with: per point the intensities and the contribution of every reflection that
// overlaps it, as the profile-file writer lays them out.
#include "engine/control_file/Closing_Lines.h"

#include "engine/control_file/Control_File.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/units.h"

#include <algorithm>
#include <span>

namespace Control_File {

using namespace QZTV_Strings;
using Engine_State::Job;

std::string Spr_File_Path(int p) {
  std::string name(Trim(Job.Spr_File_Names[std::size_t(p - 1)]));
  if (name.find('.') == std::string::npos) name += ".spr";
  return name;
}

namespace {

const char* const Spr_Error = " Error reading the profile intensity file: ";

// A reader error naming the file, and the line of the file where it was met (0: none).
void Report_Spr_Error(const std::string& path, int line, const char* what = nullptr) {
  std::vector<std::string> lines{Spr_Error + path};
  if (line > 0) lines.push_back(platform::Format("(A,I8,A)", " => at line", line, what ? what : ""));
  Report_Error(lines);
}

}  // namespace

void Read_Spr_File(int p) {
  const std::string path = Spr_File_Path(p);
  const int unit = Get_Free_Unit();
  platform::Open_Options options;
  options.status = platform::File_Status::Old;
  options.action = platform::File_Action::Read;
  if (unit < 0 || platform::Open_Unit(unit, path, options) != 0) {
    Report_Spr_Error(path, 0);
    return;
  }
  int line = 0;
  const auto fail = [&](const char* what = nullptr) {
    Report_Spr_Error(path, line, what);
    platform::Close_Unit(unit);
  };

  std::string text;
  int npoi = 0, neff = 0;
  ++line;
  if (platform::Read_Line(unit, text) != 0) return fail();
  ++line;
  if (platform::Read_Line(unit, text) != 0 || platform::List_Read(text.substr(0, std::min<std::size_t>(text.size(), 80)), npoi, neff) != 0)
    return fail();
  // Every point is held in memory: a count beyond the profile dimension is no profile.
  if (npoi < 0 || npoi > Run_Dimensions::MaxPOINT) return fail(": Npoi outside 0..MaxPOINT");
  if (Job.Num_Ref == 0) Job.Num_Ref = neff;
  Job.Spr_Point_Count = npoi;
  Job.Spr_Points.assign(std::size_t(npoi), Engine_State::Spr_Point_Record{});
  for (int header = 0; header < 2; ++header) {
    ++line;
    if (platform::Read_Line(unit, text) != 0) return fail();
  }
  Job.Spr_Sum_Yobs = 0.0f;
  Job.Spr_Mean_Sigma2 = 0.0f;
  const int max_reflections = Run_Dimensions::MaxREFLX;
  for (int i = 1; i <= npoi; ++i) {
    auto& point = Job.Spr_Points[std::size_t(i - 1)];
    int number = 0, index = 0, nref1 = 0, nref2 = 0;
    ++line;
    if (platform::List_Read_Unit(unit, number, index, nref1, nref2, point.yobs, point.sigma2, point.ycal, point.backg,
                                 point.x) != 0)
      return fail();
    Job.Spr_Mean_Sigma2 += point.sigma2;
    const int count = nref2 - nref1 + 1;
    if (count > max_reflections) return fail(": more contributing reflections than MaxREFLX");
    point.contributions.assign(std::size_t(std::max(count, 0)), 0.0f);
    point.count = count;
    point.Rev_NRef2 = std::max(max_reflections - nref2, 0) + 1;
    point.Rev_NRef1 = std::max(max_reflections - nref1, 0) + 1;
    if (nref2 > Job.Num_Ref) {
      Job.Spr_Point_Count = i - 1;
      break;
    }
    Job.Spr_Sum_Yobs += point.yobs;
    for (int first = 0; first < count; first += 8) {
      ++line;
      std::span<float> block(point.contributions.data() + first, std::size_t(std::min(8, count - first)));
      if (platform::Read_Unit(unit, "(24X,8F12.4)", block) != 0) return fail();
    }
  }
  Job.Spr_Mean_Sigma2 = npoi > 0 ? Job.Spr_Mean_Sigma2 / float(npoi) : 0.0f;
  platform::Close_Unit(unit);
}

}  // namespace Control_File
