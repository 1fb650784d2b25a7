// Which reflections reach each point of a powder pattern: the window of every reflection,
// the excluded regions, the packed range of every point in KR, the optional reflection and
// point listings and the checks that stop a run that cannot work.
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/profiles/pattern/Parameter_Kinds.h"
#include "engine/profiles/pattern/Pattern_Background.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/services/Engine_Units.h"
#include "engine/services/Input_Line_Text.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/threads.h"
#include "platform/units.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>
#include <vector>

using Engine_Units::Out_Unit;

namespace Peak_Profiles {

using namespace Run_Dimensions;
using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;

namespace {

float Global(int n, int slot) { return Pattern(n).Global.Value[std::size_t(slot - 1)]; }
float Slot(int p, int n, int slot) { return Phase_Pattern(p, n).Slots.Value[std::size_t(slot - 1)]; }

void List_Reflections(int n, int nr) {
  for (int i = 1; i <= nr; ++i) {
    const auto f = Reflection_Input::Decode_Irefs(IREFS(i, n));
    const bool vectors = Phase(f.phase).Nvk > 0;
    if ((i - 1) % 100 == 0)
      platform::Write(Out_Unit, "(A,/)",
                      vectors ? " No.  Code    H   K   L  IVK   Phase      Hw           2THETA/TOF "
                              : " No.  Code    H   K   L  Phase      Hw           2THETA/TOF   ");
    std::array<float, 6> r{};
    for (int c = 0; c < 6; ++c) r[std::size_t(c)] = REFS(i, c + 1, n);
    if (vectors)
      platform::Write(Out_Unit, "(1X,2I4,3X,4I4,I8,6F12.3)", i, f.wavelength, f.h, f.k, f.l, IHKL(i, n), f.phase, r);
    else
      platform::Write(Out_Unit, "(1X,2I4,3X,3I4,I6,6F12.3)", i, f.wavelength, f.h, f.k, f.l, f.phase, r);
  }
  platform::Flush_Unit(Out_Unit);
}

void List_Points(int n, int npts, const std::vector<int>& first, const std::vector<int>& last) {
  const auto& pt = Pattern(n);
  static const char* const labels[] = {"  2theta  ", " T.O.F. us", "Energy Kev", "  Q-value ", "  S-value "};
  const std::string label = pt.Uni >= 0 && pt.Uni <= 4 ? labels[pt.Uni] : "          ";
  if (pt.Constant_Step == 1)
    platform::Write(Out_Unit, "(/,A,F15.6,A,F15.6,A,F11.6,A,A10)", " Pattern from ", pt.Thmin, " to ", pt.Thmax,
                    " in steps of ", pt.Step, " ", label);
  else
    platform::Write(Out_Unit, "(/,A,F15.6,A,F15.6,A,1X,A10)", "Pattern from ", pt.Thmin, " to ", pt.Thmax, " in", label);
  platform::Write(Out_Unit, "(A,A10,A,A)", "   ", label, "       Ytotal         Backg", "         Ynet      Variance  K11  K21");
  for (int i = 1; i <= npts; ++i) {
    const float b = Background_At_Point(i, n);
    platform::Write(Out_Unit, "(1X,F12.3,3F14.2,F12.3,2I5)", TXV(i, n), Y(i, n), b, Y(i, n) - b, VAR(i, n),
                    first[std::size_t(i)], last[std::size_t(i)]);
  }
  platform::Flush_Unit(Out_Unit);
}

}  // namespace

void Order_Contributing_Reflections(int n, int npts) {
  Run_IO::Write_Message_Value(" Ordering reflections contributing to each point for pattern:", n, 0.0f, 1);
  const auto& pt = Pattern(n);
  int nr = 0;
  for (int p = 1; p <= Job.Nph; ++p) nr += Phase_Pattern(p, n).NREF;
  if (Job.Nph > 1) Reflection_Input::Sort_Reflections(n, MaxREFLX, Reflection_Input::All_Phases);
  std::vector<int> first(std::size_t(std::max(npts, 0) + 1), 0), last(first);

  if (Job.Ls3[std::size_t(n - 1)] != 0) List_Reflections(n, nr);

  // The window of every reflection: the points it reaches.
  std::vector<std::pair<int, int>> windows(std::size_t(std::max(nr, 0) + 1), {1, 0});
  const float W = pt.Wdt;
  for (int d = 1; d <= nr; ++d) {
    const float H = REFS(d, 1, n), P = REFS(d, 2, n);
    const int p = Reflection_Input::Decode_Irefs(IREFS(d, n)).phase;
    const int code = Phase_Pattern(p, n).Npr;
    float left = W * H, right = W * H;
    if (code == 11) right = W * HALFL(d, n);
    if (pt.Uni == 1 && code != 7) {
      left = W * (H + 1.3862944f / REFS(d, 5, n));
      right = W * (H + 1.3862944f / REFS(d, 6, n));
    }
    float e = 0.0f;
    if (pt.Uni == 0) {
      const float theta = P / 2.0f / 57.2958f;
      const float C1 = pt.Pattern_Kind_Mark ? std::cos(2.0f * theta) : std::cos(theta);
      e = (Global(n, Global_Slots::Zero) + Slot(p, n, Phase_Slots::Zero_ph)) +
          (Global(n, Global_Slots::SyCos) + Slot(p, n, Phase_Slots::SyCos_ph)) * C1 +
          (Global(n, Global_Slots::SySin) + Slot(p, n, Phase_Slots::SySin_ph)) * std::sin(2.0f * theta);
    } else if (pt.Uni == 1) {
      const float dd = REFS(d, 4, n);
      e = pt.Zero_i + Global(n, Global_Slots::Zero) + Global(n, 3) * dd * dd;
    } else if (pt.Uni == 2) {
      const float dd = REFS(d, 4, n);
      e = Global(n, Global_Slots::Zero) + Global(n, 3) / (dd * dd);
    }
    const float U = P - left + e, V = P + right + e;
    const int lo = std::min(std::max(Point_Index(n, npts, U), 1), npts);
    const int hi = std::min(Point_Index(n, npts, V), npts);
    windows[std::size_t(d)] = {lo, hi};
  }
  // Every point takes the first and last reflection whose window holds it, in reflection order:
  // the points over the threads in fixed ranges, each range going through every window.
  platform::Run_Ranges(1, npts, 4096, [&](int a, int b) {
    for (int d = 1; d <= nr; ++d) {
      const auto [lo, hi] = windows[std::size_t(d)];
      for (int i = std::max(lo, a); i <= std::min(hi, b); ++i) {
        last[std::size_t(i)] = d;
        if (first[std::size_t(i)] == 0) first[std::size_t(i)] = d;
      }
    }
  });

  For_Excluded_Points(n, npts, [&](int lo, int hi) {
    for (int i = lo; i <= hi; ++i) {
      first[std::size_t(i)] = 0;
      last[std::size_t(i)] = 1;
    }
  });

  for (int i = 1; i <= npts; ++i)
    if (first[std::size_t(i)] > 1) {
      first[std::size_t(i)] = 1;
      break;
    }

  platform::Run_Ranges(1, npts, 4096, [&](int a, int b) {
    for (int i = a; i <= b; ++i)
      KR(i, n) = std::int64_t(first[std::size_t(i)]) + std::int64_t(MaxREFLX) * last[std::size_t(i)];
  });

  if (Job.Ls2[std::size_t(n - 1)] == 1) List_Points(n, npts, first, last);

  for (int i = 1; i <= npts; ++i) {
    if (first[std::size_t(i)] < 1) continue;
    const int count = last[std::size_t(i)] - first[std::size_t(i)] + 1;
    if (count <= MaxOVERL) continue;
    Run_IO::Write_Screen_Line(" Excessive peak overlap! (see *.OUT)");
    platform::Write(Out_Unit, "(A,I3)", " => Excessive peak overlap for pattern ", n);
    platform::Write(Out_Unit, "(2(A,I5),A)", "    at the ", i, "th step there are ", count, " reflections");
    platform::Write(Out_Unit, "(A)", " => Solutions: ");
    platform::Write(Out_Unit, "(A,F8.3)", "    Decrease the value of *WDT* which is now ", pt.Wdt);
    platform::Write(Out_Unit, "(A)", "    Perhaps the FWHM parameters give too broad peaks");
    platform::Write(Out_Unit, "(A)", "    Change the starting values of FWHM parameters!");
    platform::Write(Out_Unit, "(A)", "    The maximun allowed number of reflections contributing");
    platform::Write(Out_Unit, "(A,I6)", "    to a single point is: ", MaxOVERL);
    Run_IO::Stop_With_Message(" Excessive peak overlap", 1);
    return;
  }

  int q = 0;
  for (int i = 1; i <= npts && q == 0; ++i)
    if (KR(i, n) != 0 && KR(i, n) != MaxREFLX) q = i;
  if (q == 0) {
    // Place the value that empties the pattern: a wavelength that is not positive, else the range.
    const bool wavelength = pt.Uni == 0 && pt.Wavelength_Line > 0 && !(pt.Lambda1 > 0.0f);
    if (wavelength) {
      Run_IO::Write_Screen_Line(platform::Format("(A,I0,A,F10.5)", " => Pattern ", n, ": Lambda1 =", pt.Lambda1));
    } else {
      // The range is the control file's (its line kept) or, once data are read, the data file's.
      const std::string source =
          pt.Range_Line > 0 ? std::string()
                            : " of data file " + std::string(QZTV_Strings::Trim(Run_IO::Data_File_Names(n))) +
                                  std::string(QZTV_Strings::Trim(Run_IO::Data_File_Ext(n)));
      Run_IO::Write_Screen_Line(platform::Format("(A,I0,A,F10.4,A,F10.4,A)", " => Pattern ", n,
                                                 ": no reflection in the range", pt.Thmin, " to", pt.Thmax, source));
    }
    Run_IO::Write_Control_File_Place(wavelength ? pt.Wavelength_Line : pt.Range_Line);
    Run_IO::Stop_With_Message(" NO REFLECTIONS FOUND -> Check your input data", 1);
    return;
  }
  if (REFS(first[std::size_t(q)], 2, n) >= pt.AsyLim &&
      Phase_Pattern(1, n).Slots.Lcode[std::size_t(Phase_Slots::Asy1 - 1)] != 0 && pt.Uni == 0) {
    platform::Write(Out_Unit, "(A)", " => Asymmetry parameters usage invalid !!");
    Run_IO::Write_Screen_Line(" Asymmetry parameters usage invalid !! ... Check RLIM or diminish WDT!");
    Run_IO::Stop_With_Message(" Asymmetry parameters usage invalid !!", 1);
    return;
  }
  for (int p = 1; p <= Job.Nph; ++p) {
    const auto& s = Phase_Pattern(p, n).Slots;
    if (std::abs(s.Value[std::size_t(Phase_Slots::Pref1 - 1)]) <= 1.0e-7f &&
        std::abs(s.Value[std::size_t(Phase_Slots::Pref2 - 1)]) <= 1.0e-7f &&
        s.Lcode[std::size_t(Phase_Slots::Pref2 - 1)] != 0) {
      platform::Write(Out_Unit, "(A)", " => Preferred orientation usage invalid !!");
      Run_IO::Write_Screen_Line(" Preferred orientation usage invalid !!");
      // Pref1 and Pref2 both zero with Pref2 refined: the values, or the model chosen by Nor.
      Run_IO::Write_Screen_Line(platform::Format("(A,I0,A,I0,A)", " => Phase ", p, " in pattern ", n,
                                                 ": Pref1 and Pref2 are zero and Pref2 is refined"));
      Run_IO::Write_Control_File_Place(Phase_Pattern(p, n).Orientation_Line, false);
      Run_IO::Write_Screen_Line(platform::Format("(A,I0,A,I0)", " => Nor = ", pt.Nor, " of pattern ", n));
      Run_IO::Write_Control_File_Place(pt.Job_Line);
      Run_IO::Stop_With_Message(" Preferred orientation usage invalid !!", 1);
      return;
    }
  }
}

}  // namespace Peak_Profiles
