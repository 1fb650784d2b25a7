// Reflections of one phase in one powder pattern read from a reflection list file: the
// phase's block, the propagation vectors of its header, and one row per reflection and
// wavelength inside the pattern's range, with its peak parameters and, by the input code,
// the intensity, structure factor or phase read with it.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "crystal/QZTV_Reflections.h"
#include "engine/control_file/Control_File.h"
#include "engine/data/Profile_Data_Lines.h"
#include "engine/dimensions/Pattern_Points.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/reflections/Reflection_Placement.h"
#include "engine/services/Engine_Units.h"
#include "engine/services/Input_Line_Text.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

using Engine_Units::Out_Unit;

namespace Reflection_Input {

using namespace Run_Dimensions;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using platform::Write;

void Bound_Unit_15_Lines() {
  if (platform::Unit_Connected(15)) platform::Set_Record_Limit(15, Profile_Data_Input::Data_Lines::Longest_Line());
}

namespace {

// A read of unit 15 that met a line over the bound failed for that reason, whatever the
// reader expected there: the stop says so, with the line's number.
bool Stop_On_Long_Line() {
  const long line = platform::Long_Record_Number(15);
  if (line <= 0) return false;
  const std::string name = platform::Unit_File_Name(15);
  platform::Close_Unit(15);
  Run_IO::Write_Screen_Line(" File " + name + ", line " + std::to_string(line) + ":");
  Run_IO::Stop_With_Message(" The line is longer than " + std::to_string(Profile_Data_Input::Data_Lines::Longest_Line()) +
                                " characters: no such file holds such lines ",
                            1);
  return true;
}

}  // namespace

bool Unit_15_File::Next(std::string& line) {
  const int ios = platform::Read_Line(15, line);
  if (ios == platform::IOSTAT_LONG_RECORD) Stop_On_Long_Line();
  if (ios != 0) return false;
  ++line_number;
  return true;
}

void Unit_15_File::Stop(const std::string& what) const {
  if (!Stop_On_Long_Line()) {
    platform::Close_Unit(15);
    Run_IO::Stop_With_Message(what + " in file: " + name + " at line: " + std::to_string(line_number), 1);
  }
  std::abort();  // not reached
}

void Unit_15_File::Stop_At_Line(const std::string& what) const {
  if (!Stop_On_Long_Line()) {
    platform::Close_Unit(15);
    Run_IO::Write_Screen_Line("File " + name + ", line " + std::to_string(line_number) + ":");
    Run_IO::Stop_With_Message(what, 1);
  }
  std::abort();  // not reached
}

void Close_And_Stop(const std::string& text) {
  if (!Stop_On_Long_Line()) {
    platform::Close_Unit(15);
    Run_IO::Stop_With_Message(text, 1);
  }
  std::abort();  // not reached
}

namespace {

constexpr int Unit = 15;
constexpr float Four_Pi = 12.566371f;
constexpr float Pi_Over_360 = 0.008726646f;

// The phase's block of a named file: the line after "Phase No.:" followed by the block
// number.  A file without that block stops the run (searching on would never end well).
void Find_Phase_Block(Unit_15_File& f, int block) {
  std::string line;
  while (f.Next(line)) {
    const std::size_t at = line.find("Phase No.:");
    if (at == std::string::npos) continue;
    int number = 0;
    if (platform::List_Read(std::string_view(line).substr(at + 10), number) != 0) break;
    if (number == block) return;
  }
  Close_And_Stop(" Error reading the phase number in file:" + std::string(QZTV_Strings::Trim(f.name)));
}

}  // namespace

void Read_Reflection_File(int pattern, int nmax, int phase) {
  auto& ph = Phase(phase);
  const auto& pp = Phase_Pattern(phase, pattern);
  const auto& pt = Pattern(pattern);
  int c = 0;
  for (int q = 1; q < phase; ++q) c += Phase_Pattern(q, pattern).NREF;
  const int start = c;
  const float step = Mean_Step(pattern);
  const float V = ph.Phase_Cell_Record.Cell_Volume;
  const int waves = Wavelength_Count(pattern);
  const int jbt = ph.Jbt, irf = pp.Irf;
  const float dmin = pp.Phase_Dlim;
  const bool user_dmin = dmin > 0.001f;
  const float lambda1 = pt.Lambda1, dtt1 = pt.Dtt1_Total;

  // Limits.
  float smax = 0.0f, x_low = pt.Thmin, x_top = pt.Thmax, D = 0.0f;
  switch (pt.Uni) {
    case 0: {
      const float theta_m = pt.Thmax * Pi_Over_360;
      // The margin of the generation, so that a list written by a run is read back over the
      // range the run calculated.
      const float M = Generation_Margin(pattern, phase) * Pi_Over_360;
      const float theta_t = std::min(theta_m + M, 1.5620697f);
      smax = std::sin(theta_t) / lambda1;
      x_top = theta_t / Pi_Over_360;
      if (user_dmin) smax = std::min(smax, 0.5f / dmin);
      if (pt.Lambda2 > 0.0f && pt.Lambda2 < lambda1) smax *= lambda1 / pt.Lambda2;
      D = 0.8772982f * V * step / (lambda1 * lambda1 * lambda1);
      break;
    }
    case 1: {
      float d_lim = Tof_Low_D(pt.Thmin / dtt1);
      if (user_dmin) d_lim = std::max(d_lim, dmin);
      smax = 0.5f / d_lim;
      x_low = dtt1 * d_lim;
      D = Four_Pi * V * step / dtt1;
      break;
    }
    case 2:
      smax = 0.5f * pt.Thmax / dtt1;
      D = Four_Pi * V * step / dtt1;
      break;
    case 3:
      smax = pt.Thmax / Four_Pi;
      break;
    default:
      smax = 0.5f * pt.Thmax;
      break;
  }
  if (user_dmin) {
    Write(Out_Unit, "(A,F14.6,A)", " => Reading of reflections limited by user to d > ", dmin, " Angtroms");
    if (pt.Uni == 1) {
      x_low = std::max(x_low, dtt1 * dmin);
      Write(Out_Unit, "(A,F14.6,A)", "                                T.O.F.(min) = ", x_low, " micro-seconds ");
    } else if (pt.Uni == 2) {
      x_top = std::min(x_top, dtt1 / dmin);
      Write(Out_Unit, "(A,F14.6,A)", "                                Energy(max) = ", x_top, " KeV ");
    } else if (pt.Uni == 0) {
      x_top = std::min(x_top, 2.0f * QZTV_Math_General::Asind_sp(0.5f * lambda1 / dmin));
      Write(Out_Unit, "(A,F14.6,A)", "                                2Theta(max) = ", x_top, " degrees ");
    }
  }

  // Opening.
  Write(Out_Unit, "(/,A,A5,A)", " => Given Laue symmetry ",
        QZTV_Strings::Padded(QZTV_Strings::Strip(ph.Phase_Space_Group.Laue_Class), 5), " Indices are read from file");
  Unit_15_File f;
  const std::string named(QZTV_Strings::Trim(ph.Hkl_File[std::size_t(pattern - 1)]));
  std::string line;
  if (named.empty()) {
    Run_IO::Open_Job_File(6, pattern, phase);
    if (Run_IO::IO_Error_Flag) {
      // A profile matching is rewritten with Irf 2: its next run starts from the intensities the
      // run wrote under the job's own name, which a copy of the control file under another name
      // does not carry with it.
      if (irf == 2 && (std::abs(jbt) == 2 || std::abs(jbt) == 3)) {
        // The names tried, the first being the job's own: "... (hkl)-file: jd21.hkl,hkl1.hkl,..."
        const std::string wanted = Run_IO::IO_Error_Message.substr(Run_IO::IO_Error_Message.find(':') + 2);
        Run_IO::Write_Screen_Line(platform::Format("(A,I0,A,A,A)", " => Irf 2 of phase ", phase,
                                                   ": the profile matching starts from the intensities of an earlier run, read from ",
                                                   wanted.substr(0, wanted.find(',')), " (the job's name and the phase's number)"));
        Run_IO::Write_Screen_Line(
            " => Copy that file of the earlier job under this job's name, or set Irf 0 to start from equal intensities");
        Run_IO::Write_Control_File_Place(Control_File::Irf_Line(phase, pattern));
      }
      Run_IO::Stop_With_Message(Run_IO::IO_Error_Message, 1);
    }
    Bound_Unit_15_Lines();
    f.name = Run_IO::Job_File_Name;
    f.Next(line);
  } else {
    f.name = named;
    if (platform::Open_Unit(Unit, named, {platform::File_Status::Old, platform::File_Action::Read}) != 0)
      Run_IO::Stop_With_Message(" => Error opening the file " + named, 1);
    Bound_Unit_15_Lines();
    Write(Out_Unit, "(A)", " => Reflections file name: " + named);
    Find_Phase_Block(f, ph.Hkl_File_Phase);
  }

  // Header: title (a "!" line gives way to the next), the propagation vectors.
  bool more = f.Next(line);
  if (more && !line.empty() && line[0] == '!') more = f.Next(line);
  if (more) {
    const std::size_t at = line.find("ATZ:");
    float atz = 0.0f;
    if (at != std::string::npos && platform::List_Read(std::string_view(line).substr(at + 4), atz) == 0) ph.ATZ = atz;
  }
  const bool magnetic_layout = irf == 1 && (std::abs(jbt) == 1 || std::abs(jbt) == 10);
  const int nvk = ph.Nvk;
  if (more && nvk != 0) {
    more = f.Next(line);
    int count = 0;
    platform::Read(line, "(31X,I3)", count);
    if (count != nvk) {
      Run_IO::Write_Screen_Line(" => Header: " + line.substr(0, std::min<std::size_t>(line.size(), 132)));
      Close_And_Stop(" Wrong number of k-vectors!! ");
    }
    if (magnetic_layout) more = more && f.Next(line);
    for (int i = 1; i <= nvk && more; ++i) {
      more = f.Next(line);
      int number = 0;
      Vec3 k{};
      if (!more || platform::List_Read(line, number, k[0], k[1], k[2]) != 0) continue;
      const auto& given = ph.Kvec_Value[std::size_t(i - 1)];
      if (std::abs(k[0] - given[0]) >= 1.0e-4f || std::abs(k[1] - given[1]) >= 1.0e-4f ||
          std::abs(k[2] - given[2]) >= 1.0e-4f)
        Run_IO::Write_Message_Value(" Warning! difference between read and supplied K-vectors:", number, 0.0f, 1);
    }
  }
  if (more && magnetic_layout) more = f.Next(line);

  // Reflection lines; codes -2 and -3 have no line layout and read none.
  const float scale = pp.Slots.Value[0];
  float s_listed = 0.0f;  // the largest sin(theta)/lambda of the list, to see whether it covers the range
  while (more && irf >= 1 && irf <= 3 && f.Next(line)) {
    if (QZTV_Strings::Trim(line).empty()) continue;
    std::array<int, 3> h{};
    int kvec = 0, mult = 0;
    float F = 0.0f, A = 0.0f, B = 0.0f, phase_value = 0.0f;
    int ios;
    if (nvk != 0) {
      if (irf == 1)
        ios = ph.Sol == 1 ? platform::List_Read(line, h[0], h[1], h[2], kvec, mult, phase_value)
                          : platform::List_Read(line, h[0], h[1], h[2], kvec, mult);
      else if (irf == 2)
        ios = platform::List_Read(line, h[0], h[1], h[2], kvec, mult, F);
      else
        ios = platform::List_Read(line, h[0], h[1], h[2], kvec, mult, A, B);
    } else {
      if (irf == 1)
        ios = ph.Sol == 1 ? platform::List_Read(line, h[0], h[1], h[2], mult, phase_value)
                          : platform::List_Read(line, h[0], h[1], h[2], mult);
      else if (irf == 2)
        ios = platform::List_Read(line, h[0], h[1], h[2], mult, F);
      else
        ios = platform::List_Read(line, h[0], h[1], h[2], mult, A, B);
    }
    if (ios != 0) break;
    // Indices must fit the packed code, and a vector number must name a vector of the phase.
    if (!Index_Packs(h[0]) || !Index_Packs(h[1]) || !Index_Packs(h[2]))
      f.Stop(" => Reflection index outside -128 to 127");
    if (kvec < 0 || kvec > nvk) f.Stop(" => Propagation-vector number outside 0 to Nvk");

    Vec3 v{float(h[0]), float(h[1]), float(h[2])};
    if (kvec != 0)
      for (int i = 0; i < 3; ++i) v[std::size_t(i)] += ph.Kvec_Value[std::size_t(kvec - 1)][std::size_t(i)];
    const float s = QZTV_Reflections::Hkl_Stl(v, ph.Phase_Cell_Record);
    s_listed = std::max(s_listed, s);
    if (s > smax) continue;
    if (c > MaxREFLX - 2) {
      platform::Close_Unit(Unit);
      Stop_Too_Many_Reflections(pattern, true);
    }
    for (int w = 1; w <= waves; ++w) {
      Reflection_Geometry g;
      if (!Place_Reflection(pattern, phase, w, c + 1, v, s, g)) continue;
      if (g.x < x_low || g.x > x_top) continue;
      const int n = ++c;
      Clear_Row(pattern, n);
      IREFS(n, pattern) = Pack_Irefs(h[0], h[1], h[2], w, phase);
      MLT(n, pattern) = mult;
      IHKL(n, pattern) = kvec;
      Mark_Special_Reflection(pattern, phase, n, h[0], h[1], h[2], kvec);
      REFS(n, 2, pattern) = g.x0;
      Peak_Options o;
      o.from_file = true;
      const float L = Set_Peak_Parameters(pattern, phase, n, w, g, o);
      if (irf == 2 && std::abs(jbt) != 2 && std::abs(jbt) != 3) REFS(n, 3, pattern) = F * L;

      // Intensities and the values read with the reflection.
      const float wt = pt.Wavelength_Weights[std::size_t(w - 1)];
      const float m = float(mult);
      if (std::abs(jbt) == 2 || std::abs(jbt) == 3) {
        if (jbt == -3 || (jbt == -2 && irf == 2)) FF(n, pattern) = F * F;
        Correct_Row(pattern, phase, n, w, g);
      }
      if (irf == 3) {
        ASFA(n, pattern) = A;
        BSFA(n, pattern) = B;
      }
      if (ph.Sol == 1 && irf == 1) PHASEN(n, pattern) = phase_value;
      if (jbt == 3) FF(n, pattern) = F * wt / (m * L * CORR(n, pattern));
      if (jbt == 2 && irf == 2) FF(n, pattern) = F * wt / (m * L * scale * CORR(n, pattern));
      if (std::abs(jbt) == 2 && irf == 1) {
        const float density = Peak_Density(pt.Uni, D, g);
        FF(n, pattern) = Observed_Peak_Estimate(pattern, g.x, REFS(n, 1, pattern), density) * wt / (m * L * scale);
      }
    }
  }

  Phase_Pattern(phase, pattern).NREF = c - start;

  // A list written for a narrower range (profile matching leaves Irf 2 behind) would be used
  // as it stands, and the peaks beyond it simply missing: say so once, when the phase has a
  // reflection between the list's last one and the farthest observed point (excluded regions
  // observe nothing, so a list that stops where they start is whole).
  if (irf >= 1 && irf <= 3) {
    float s_needed = smax;
    int first = 1, last = pt.NPTS;
    if (pt.NPTS > 0) Pattern_Points::Included_Points(pattern, pt.NPTS, first, last);
    const bool observed = pt.NPTS > 0 && first <= last;
    if (pt.NPTS > 0 && !observed) {
      s_needed = 0.0f;
    } else if (pt.Uni == 0) {
      s_needed = std::sin((observed ? TXV(last, pattern) : pt.Thmax) * Pi_Over_360) / lambda1;
    } else if (pt.Uni == 1 && observed && TXV(first, pattern) > 0.0f) {
      s_needed = 0.5f * dtt1 / TXV(first, pattern);
    } else if (pt.Uni == 2 && observed) {
      s_needed = 0.5f * TXV(last, pattern) / dtt1;
    }
    if (user_dmin) s_needed = std::min(s_needed, 0.5f / dmin);
    // Missing only when the phase has a reflection between the list's last and the range's end.
    bool short_list = false;
    if (s_listed < s_needed && nvk == 0) {
      std::array<QZTV_Reflections::Hkl_Entry_Type, 1> one{};
      int found = 0;
      QZTV_Reflections::Generate_Reflections_Unsorted(ph.Phase_Cell_Record, ph.Phase_Space_Group,
                                                      s_listed * 1.00001f + 1.0e-6f, s_needed, found, one);
      short_list = found > 0;
    }
    if (short_list) {
      // d as people write it, with its leading zero ("0.4891", not ".4891").
      const auto spacing = [](float d) {
        const std::string t = platform::Format("(F0.4)", d);
        return t.front() == '.' ? "0" + t : t;
      };
      const std::string text = " => WARNING: the reflection list of phase " + std::to_string(phase) + " ends at d = " +
                               spacing(s_listed > 0.0f ? 0.5f / s_listed : 0.0f) +
                               " A, short of the pattern's range (d = " + spacing(0.5f / s_needed) +
                               " A): no peak of it is calculated beyond; set Irf to 0 to generate the list";
      Write(Out_Unit, "(A)", text);
      Run_IO::Write_Screen_Line(text);
    }
  }
  Write(Out_Unit, "(/,A,I5,2(A,I3))", " => The Number of Reflections read for phase ", phase, " and pattern# ", pattern,
        " is: ", c - start);
  platform::Close_Unit(Unit);
  Sort_Reflections(pattern, nmax, phase);
}

}  // namespace Reflection_Input
