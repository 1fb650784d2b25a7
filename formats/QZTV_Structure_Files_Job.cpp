// The job block of a KXQ file: title, phases, patterns with their ranges, command lines.
#include "formats/QZTV_Structure_Files.h"

#include "formats/QZTV_Structure_Files_Internal.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace QZTV_Structure_Files {

namespace {

// Turns sin(theta)/lambda into Q = 4 pi sin(theta)/lambda: a limit of 0.5 becomes a Q of about
// 6.283.
constexpr double Four_Pi = 12.566370614359172;

// Left-adjusted and cut to 120 characters: the working form of a job line.
std::string Job_Line(std::string_view line) {
  const std::string_view t = detail::Left_Adjusted(line);
  return std::string(t.substr(0, std::min<std::size_t>(t.size(), 120)));
}

// Columns from..120 of a job line (counted from 1), left-adjusted, trailing blanks cut.
std::string Columns_From(std::string_view line, std::size_t from) {
  // substr throws when its start lies past the end, so short lines leave here. From column 8,
  // "PHASE_1 Iron" gives "Iron" and a bare "PHASE_1" gives a blank text.
  if (line.size() < from) return std::string();
  return std::string(QZTV_Strings::Trim(detail::Left_Adjusted(line.substr(from - 1))));
}

// d of a time of flight by TOF = Dtt1 d + Dtt2 d^2, the root that is d = TOF / Dtt1 when
// Dtt2 = 0 (written so that it stays finite there).
float D_Of_Tof(float tof, float dtt1, float dtt2) {
  // Multiplying the usual quadratic root by its conjugate gives 2 TOF / (Dtt1 + sqrt(disc)), with
  // no division by Dtt2. For Dtt1 = 1000, Dtt2 = 0 and TOF = 1500 that is 3000 / 2000 = 1.5. A
  // negative discriminant counts as 0, so the square root stays real.
  const double disc = std::max(0.0, double(dtt1) * dtt1 + 4.0 * double(dtt2) * tof);
  const double denominator = double(dtt1) + std::sqrt(disc);
  if (denominator == 0.0) return 0.0f;
  return float(2.0 * tof / denominator);
}

}  // namespace

// Works in two passes: the first notes where the keyword lines are, the counts then size the
// arrays, and the second reads the noted lines. A pattern line that fails ends the read at once
// with FindFMT_Status non-zero; phase names and command lines are then still blank. Nothing here
// sets the module's own error state.
void Read_Job_Description(std::span<const std::string> Lines, int First_Line, int Last_Line,
                          Job_Description_Type& Job) {
  Job = Job_Description_Type{};
  QZTV_Strings::FindFMT_Reset(First_Line);
  Job.Title = " General Job: Tesvora";
  Job.Pattern_Count = 1;

  std::vector<int> phase_lines, command_lines, pattern_lines;
  const int last = std::min(Last_Line, int(Lines.size()));
  for (int i = std::max(First_Line, 1); i <= last; ++i) {
    const std::string line = QZTV_Strings::Upper_Case(Job_Line(Lines[std::size_t(i - 1)]));
    if (line.starts_with("TITLE")) {
      // The title comes from the upper-cased copy, so "TITLE Quartz" is stored as "QUARTZ". Phase
      // names and command lines are taken from the original lines later and keep their case.
      Job.Title = line.size() > 6 ? line.substr(6) : std::string();
    } else if (line.starts_with("NPATT")) {
      int n = 1;
      if (line.size() <= 6 || platform::List_Read(line.substr(6), n) != 0) n = 1;
      Job.Pattern_Count = n;
    } else if (line.starts_with("PHASE_")) {
      phase_lines.push_back(i);
    } else if (line.starts_with("CMDL")) {
      command_lines.push_back(i);
    } else if (line.starts_with("PATT_")) {
      pattern_lines.push_back(i);
    }
  }
  // At least one phase and one pattern, so that entry 0 exists for the defaults used when the
  // block has no such lines.
  Job.Phase_Count = std::max<int>(1, int(phase_lines.size()));
  Job.Pattern_Count = std::max<int>(1, int(pattern_lines.size()));
  Job.Command_Count = int(command_lines.size());

  const std::size_t np = std::size_t(Job.Pattern_Count);
  Job.Pattern_Kind.assign(np, std::string());
  Job.Phase_Name.assign(std::size_t(Job.Phase_Count), std::string());
  for (auto* r : {&Job.Stl_Range, &Job.Q_Range, &Job.D_Range, &Job.Two_Theta_Range, &Job.Energy_Range,
                  &Job.Tof_Range, &Job.Wavelength})
    r->assign(np, Range2{});
  Job.Wavelength_Ratio.assign(np, 0.0f);
  Job.Dtt1.assign(np, 0.0f);
  Job.Dtt2.assign(np, 0.0f);
  if (Job.Command_Count > 0) Job.Command_Line.assign(std::size_t(Job.Command_Count), std::string());

  const float infinite = std::numeric_limits<float>::infinity();
  // d = 1 / (2 sin(theta)/lambda): 0.25 gives 2, and a lower limit of 0 gives an unbounded d
  // instead of a division by zero.
  auto half_over = [&](float x) { return x == 0.0f ? infinite : 0.5f / x; };
  // Reads Stl_Range, so it must run after that range is set.
  auto set_q = [&](std::size_t i) {
    Job.Q_Range[i] = {float(Four_Pi * Job.Stl_Range[i][0]), float(Four_Pi * Job.Stl_Range[i][1])};
  };
  auto constant_wavelength = [&](std::size_t i, float a1, float a2, float a3, float a4, float a5) {
    if (a1 <= 1.0e-6f) a1 = 1.5405f;
    // Without a second wavelength the first one serves for both and the ratio is 0.
    if (a2 <= 1.0e-6f) {
      a2 = a1;
      a3 = 0.0f;
    }
    if (a5 <= a4) a5 = 120.0f;
    Job.Wavelength[i] = {a1, a2};
    Job.Wavelength_Ratio[i] = a3;
    Job.Two_Theta_Range[i] = {a4, a5};
    // The lower limit uses the first wavelength and the upper limit the second. With 1.5405 for
    // both and 0 to 120 degrees, the range is 0 to sin(60)/1.5405 = 0.562.
    Job.Stl_Range[i] = {QZTV_Math_General::Sind_sp(a4 / 2.0f) / a1, QZTV_Math_General::Sind_sp(a5 / 2.0f) / a2};
    // The ends swap because d falls as sin(theta)/lambda rises: 0 to 0.562 becomes 0.889 to
    // infinity.
    Job.D_Range[i] = {half_over(Job.Stl_Range[i][1]), half_over(Job.Stl_Range[i][0])};
    set_q(i);
  };

  if (pattern_lines.empty()) {
    Job.Pattern_Kind[0] = "XRAY_2THE";
    constant_wavelength(0, 1.5405f, 1.5405f, 0.0f, 0.0f, 120.0f);
  }
  for (std::size_t i = 0; i < pattern_lines.size(); ++i) {
    const std::string line = QZTV_Strings::Upper_Case(Job_Line(Lines[std::size_t(pattern_lines[i] - 1)]));
    // The word PATT_, the pattern's digit and a separator.
    std::string rest = line.size() > 7 ? line.substr(7) : std::string();
    std::string format;
    // A bad line is reported with its own number.
    QZTV_Strings::FindFMT_Line_Number = pattern_lines[i] - 1;
    QZTV_Strings::FindFMT(0, rest, "9fffff", format);
    if (QZTV_Strings::FindFMT_Status != 0) return;
    // The shared checker reads fields missing at the end of a line as blanks; here the kind
    // and all five numbers are required.
    std::array<std::string, 7> words;
    int nw = 0;
    QZTV_Strings::Get_Words(rest, words, nw);
    if (nw < 6) {
      QZTV_Strings::FindFMT_Status = 8;
      QZTV_Strings::Report_FindFMT_Error(rest, QZTV_Strings::Len_Trim(rest) + 1);
      // A full report has its last line overwritten, so the line number is still shown and the
      // index stays within the array.
      const int k = std::min(QZTV_Strings::FindFMT_Report.count, int(QZTV_Strings::FindFMT_Report.lines.size()) - 1);
      QZTV_Strings::FindFMT_Report.lines[std::size_t(k)] = platform::Format(
          "(A,I6,A)", " => Please check your input file at line: ", QZTV_Strings::FindFMT_Line_Number, " !");
      QZTV_Strings::FindFMT_Report.count = k + 1;
      return;
    }
    std::string kind;
    float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f, a4 = 0.0f, a5 = 0.0f;
    if (platform::Read(rest, format, kind, a1, a2, a3, a4, a5) != 0) {
      QZTV_Strings::FindFMT_Status = 2;
      return;
    }
    kind = std::string(QZTV_Strings::Strip(kind));
    Job.Pattern_Kind[i] = kind.substr(0, std::min<std::size_t>(kind.size(), 16));
    // Nine characters, blank-padded, so "NEUT_TOF" is compared as "NEUT_TOF ". A kind that matches
    // no branch keeps its name but leaves its ranges at their initial values, without an error.
    const std::string key = (kind + "         ").substr(0, 9);
    if (key == "XRAY_2THE" || key == "NEUT_2THE" || key == "XRAY_SXTA" || key == "NEUT_SXTA") {
      constant_wavelength(i, a1, a2, a3, a4, a5);
    } else if (key == "NEUT_TOF ") {
      if (a1 <= 1.0e-6f) a1 = 1000.0f;
      // An empty or reversed range gets a new upper limit: 5000 to 0 becomes 5000 to 10000.
      if (a3 >= a4) a4 = 2.0f * std::fabs(a3);
      Job.Dtt1[i] = a1;
      Job.Dtt2[i] = a2;
      Job.Tof_Range[i] = {a3, a4};
      Job.D_Range[i] = {D_Of_Tof(a3, a1, a2), D_Of_Tof(a4, a1, a2)};
      Job.Stl_Range[i] = {half_over(Job.D_Range[i][1]), half_over(Job.D_Range[i][0])};
      set_q(i);
    } else if (key == "XRAY_ENER") {
      if (a1 <= 1.0e-6f) a1 = 12.4f;
      Job.Dtt1[i] = a1;
      Job.Dtt2[i] = 0.0f;
      Job.Energy_Range[i] = {a3, a4};
      // The limits are divisors below, so tiny or missing energies are replaced first. With a1 =
      // 12.4 and the limits 0.01 and 2, d runs from 6.2 to 1240.
      if (a3 <= 1.0e-5f) a3 = 0.01f;
      if (a4 <= 1.0e-5f) a4 = 2.0f;
      Job.D_Range[i] = {a1 / a4, a1 / a3};
      Job.Stl_Range[i] = {0.5f / (a1 / a3), 0.5f / (a1 / a4)};
      set_q(i);
    }
  }

  if (phase_lines.empty()) {
    Job.Phase_Name[0] = Job.Title;
  } else {
    for (std::size_t k = 0; k < phase_lines.size(); ++k)
      Job.Phase_Name[k] = Columns_From(Job_Line(Lines[std::size_t(phase_lines[k] - 1)]), 8);
  }
  for (std::size_t k = 0; k < command_lines.size(); ++k)
    Job.Command_Line[k] = Columns_From(Job_Line(Lines[std::size_t(command_lines[k] - 1)]), 8);
}

}  // namespace QZTV_Structure_Files
