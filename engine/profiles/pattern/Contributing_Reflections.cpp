// Which reflections reach each point of a powder pattern: the window of every reflection,
// the excluded regions, the packed range of every point in KR, the optional reflection and
// point listings and the checks that stop a run that cannot work.
#include "engine/dimensions/Pattern_Points.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/profiles/pattern/Parameter_Kinds.h"
#include "engine/profiles/pattern/Pattern_Background.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/services/Engine_Units.h"
#include "engine/services/Input_Line_Text.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Xray_Wavelength.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/threads.h"
#include "platform/units.h"

#include <algorithm>
#include <cmath>
#include <numeric>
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

// The points a .. b not yet taken, each taken once, by a chain from every point to the next one
// not taken, cut short as it is followed: the points of many wide windows are taken at a cost
// of about one step a point and a window, however many of the windows overlap.
class Untaken_Points {
 public:
  Untaken_Points(int a, int b) : a_(a), b_(b), next_(std::size_t(std::max(b - a + 2, 1))) {
    std::iota(next_.begin(), next_.end(), 0);
  }
  // Takes the points of window lo .. hi not taken yet: f(i) for each, in increasing i.
  template <class F>
  void Take(std::pair<int, int> window, F&& f) {
    const int lo = std::max(window.first, a_) - a_, hi = std::min(window.second, b_) - a_;
    if (lo > hi) return;
    for (int j = Untaken_From(lo); j <= hi; j = Untaken_From(j + 1)) {
      next_[std::size_t(j)] = j + 1;
      f(a_ + j);
    }
  }

 private:
  // The first point not taken from j on (b - a + 1 past the last), halving the chain on the way.
  int Untaken_From(int j) {
    while (next_[std::size_t(j)] != j) j = next_[std::size_t(j)] = next_[std::size_t(next_[std::size_t(j)])];
    return j;
  }
  int a_, b_;
  std::vector<int> next_;
};

// A refusal that an implausible X-ray wavelength causes names the wavelength, with its line.
bool Refuse_Implausible_Xray_Wavelength(int n) {
  const std::vector<std::string> lines = Engine_State::Implausible_Xray_Wavelength_Lines(n);
  if (lines.empty()) return false;
  for (const std::string& line : lines) Run_IO::Write_Screen_Line(line);
  Run_IO::Write_Control_File_Place(Pattern(n).Wavelength_Line);
  Run_IO::Stop_With_Message(" Implausible X-ray wavelength -> Check Lambda1", 1);
  return true;
}

// The window of every reflection 1..nr of pattern n (entry d): the points its peak reaches at
// the widths of the last pass.
std::vector<std::pair<int, int>> Reflection_Windows(int n, int npts, int nr) {
  std::vector<std::pair<int, int>> windows(std::size_t(std::max(nr, 0) + 1), {1, 0});
  for (int d = 1; d <= nr; ++d) {
    const auto [U, V] = Reflection_Reach(n, d);
    const int lo = std::min(std::max(Point_Index(n, npts, U), 1), npts);
    const int hi = std::min(Point_Index(n, npts, V), npts);
    windows[std::size_t(d)] = {lo, hi};
  }
  return windows;
}

// The points' excluded regions, each a range of points.
std::vector<std::pair<int, int>> Excluded_Point_Ranges(int n, int npts) {
  std::vector<std::pair<int, int>> excluded;
  For_Excluded_Points(n, npts, [&](int lo, int hi) { excluded.emplace_back(lo, hi); });
  return excluded;
}

}  // namespace

std::pair<float, float> Reflection_Reach(int n, int d, float least) {
  const auto& pt = Pattern(n);
  const float W = pt.Wdt;
  const float H = least > 0.0f ? std::max(REFS(d, 1, n), least) : REFS(d, 1, n), P = REFS(d, 2, n);
  const int p = Reflection_Input::Decode_Irefs(IREFS(d, n)).phase;
  const int code = Phase_Pattern(p, n).Npr;
  float left = W * H, right = W * H;
  if (code == 11) right = W * (least > 0.0f ? std::max(HALFL(d, n), least) : HALFL(d, n));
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
  return {P - left + e, P + right + e};
}

bool Peak_Reaches_Points(int n, int d) {
  const int npts = Pattern(n).NPTS;
  if (npts < 1) return false;
  // In 2theta and energy a width below 0 is repaired to a peak the points resolve, and a
  // variance stopped at its bound ends there too: a peak narrower than that now may reach the
  // points then (NaCl's 420, 0.3 deg beyond the last point, from a width of 0.03 deg).
  const float least = Pattern(n).Uni == 1 ? 0.0f : Resolved_Width(n, REFS(d, 2, n));
  const auto [U, V] = Reflection_Reach(n, d, least);
  // A window that is not a number (a width gone wrong) is taken to reach: nothing is left out on it.
  if (!(U <= V)) return true;
  int lo = 1, hi = 0;
  Pattern_Points::Points_Between(n, npts, U, V, lo, hi);
  for (int i = lo; i <= hi; ++i)
    if (!Pattern_Points::In_Excluded_Region(n, TXV(i, n))) return true;
  return false;
}

int Points_Windows_Reach(int n, int npts) {
  if (npts < 1) return 0;
  int nr = 0;
  for (int p = 1; p <= Job.Nph; ++p) nr += Phase_Pattern(p, n).NREF;
  // The union of the windows, in any order of the reflections, less the excluded points.
  std::vector<char> reached(std::size_t(npts) + 1, 0);
  Untaken_Points untaken(1, npts);
  for (const auto& window : Reflection_Windows(n, npts, nr))
    untaken.Take(window, [&](int i) { reached[std::size_t(i)] = 1; });
  for (const auto& [lo, hi] : Excluded_Point_Ranges(n, npts))
    for (int i = std::max(lo, 1); i <= std::min(hi, npts); ++i) reached[std::size_t(i)] = 0;
  return int(std::count(reached.begin(), reached.end(), 1));
}

void Order_Contributing_Reflections(int n, int npts) {
  Run_IO::Write_Message_Value(" Ordering reflections contributing to each point for pattern:", n, 0.0f, 1);
  const auto& pt = Pattern(n);
  int nr = 0;
  for (int p = 1; p <= Job.Nph; ++p) nr += Phase_Pattern(p, n).NREF;
  if (Job.Nph > 1) Reflection_Input::Sort_Reflections(n, MaxREFLX, Reflection_Input::All_Phases);

  if (Job.Ls3[std::size_t(n - 1)] != 0) List_Reflections(n, nr);

  // The window of every reflection: the points it reaches.
  const std::vector<std::pair<int, int>> windows = Reflection_Windows(n, npts, nr);
  // The points' excluded regions, taken once: every range of points applies its share.
  const std::vector<std::pair<int, int>> excluded = Excluded_Point_Ranges(n, npts);
  // The first and last reflection of every point for the listing of the points, which alone
  // needs them all at once (index i from 1); the sweep keeps each range's own apart.
  const bool listed = Job.Ls2[std::size_t(n - 1)] == 1;
  std::vector<int> listed_first(listed ? std::size_t(std::max(npts, 0)) + 1 : 0), listed_last(listed_first);
  // What each range finds for the checks after the sweep, each with what the check needs of its
  // point: its first point whose first reflection is beyond the first one (and that point's last
  // reflection), its first point of too many reflections (how many) and its first point that
  // any reflection reaches (its first reflection); point 0: none.
  struct Range_Marks {
    int beyond = 0, beyond_last = 0, crowded = 0, crowded_count = 0, reached = 0, reached_first = 0;
  };
  constexpr int Points_A_Range = 4096;
  std::vector<Range_Marks> marks(std::size_t(std::max(npts, 0) + Points_A_Range - 1) / Points_A_Range);
  platform::Run_Ranges(1, npts, Points_A_Range, [&](int a, int b) {
    Range_Marks m;  // stored once, at the end: the ranges' marks share cache lines
    // Every point takes the first and last reflection whose window holds it: each window in
    // reflection order gives its first to the points it holds that have none yet, and in
    // reverse order its last.  Index i - a.
    std::vector<int> first(std::size_t(b - a + 1), 0), last(first);
    Untaken_Points without_first(a, b), without_last(a, b);
    for (int d = 1; d <= nr; ++d)
      without_first.Take(windows[std::size_t(d)], [&](int i) { first[std::size_t(i - a)] = d; });
    for (int d = nr; d >= 1; --d)
      without_last.Take(windows[std::size_t(d)], [&](int i) { last[std::size_t(i - a)] = d; });
    for (const auto& [lo, hi] : excluded)
      for (int i = std::max(lo, a); i <= std::min(hi, b); ++i) {
        first[std::size_t(i - a)] = 0;
        last[std::size_t(i - a)] = 1;
      }
    for (int i = a; i <= b; ++i) {
      const int f = first[std::size_t(i - a)], l = last[std::size_t(i - a)];
      KR(i, n) = std::int64_t(f) + std::int64_t(MaxREFLX) * l;
      if (m.beyond == 0 && f > 1) {
        m.beyond = i;
        m.beyond_last = l;
      }
      if (m.crowded == 0 && f >= 1 && l - f + 1 > MaxOVERL) {
        m.crowded = i;
        m.crowded_count = l - f + 1;
      }
      if (m.reached == 0 && KR(i, n) != 0 && KR(i, n) != MaxREFLX) {
        m.reached = i;
        m.reached_first = f;
      }
    }
    marks[std::size_t((a - 1) / Points_A_Range)] = m;
    if (listed) {
      std::copy(first.begin(), first.end(), listed_first.begin() + a);
      std::copy(last.begin(), last.end(), listed_last.begin() + a);
    }
  });
  // The marks of the first range that has a point of the kind (none: point 0).
  const auto first_marks = [&marks](int Range_Marks::*point) {
    for (const Range_Marks& m : marks)
      if (m.*point != 0) return m;
    return Range_Marks{};
  };

  // The first point whose first reflection is beyond the first one takes the first one; its
  // range only grows.
  const Range_Marks widened = first_marks(&Range_Marks::beyond);
  if (widened.beyond != 0) {
    KR(widened.beyond, n) = 1 + std::int64_t(MaxREFLX) * widened.beyond_last;
    if (listed) listed_first[std::size_t(widened.beyond)] = 1;
  }

  if (listed) List_Points(n, npts, listed_first, listed_last);

  // The first point of too many reflections: a range's own, or the point whose range just grew.
  Range_Marks crowded = first_marks(&Range_Marks::crowded);
  if (crowded.crowded == widened.beyond && crowded.crowded != 0) crowded.crowded_count = widened.beyond_last;
  if (widened.beyond != 0 && widened.beyond_last > MaxOVERL && (crowded.crowded == 0 || widened.beyond < crowded.crowded)) {
    crowded.crowded = widened.beyond;
    crowded.crowded_count = widened.beyond_last;
  }
  if (crowded.crowded != 0) {
    const int i = crowded.crowded, count = crowded.crowded_count;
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

  const Range_Marks reached = first_marks(&Range_Marks::reached);
  const int q = reached.reached;
  // The first reflection of the first point reached (the first one where its range grew).
  const int q_first = q != 0 && q == widened.beyond ? 1 : reached.reached_first;
  if (q == 0) {
    if (Refuse_Implausible_Xray_Wavelength(n)) return;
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
  if (REFS(q_first, 2, n) >= pt.AsyLim &&
      Phase_Pattern(1, n).Slots.Lcode[std::size_t(Phase_Slots::Asy1 - 1)] != 0 && pt.Uni == 0) {
    if (Refuse_Implausible_Xray_Wavelength(n)) return;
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

std::vector<std::vector<Held_Window>> Held_Windows;

void Hold_Window_Widths() {
  Held_Windows.assign(std::size_t(std::max(NPATT, 0)) + 1, {});
  for (int n = 1; n <= NPATT; ++n) {
    const auto& pt = Pattern(n);
    if (pt.Pattern_Flag == 0 || pt.Integrated_Pattern) continue;
    int nr = 0;
    for (int p = 1; p <= Job.Nph; ++p) nr += Phase_Pattern(p, n).NREF;
    auto& h = Held_Windows[std::size_t(n)];
    h.assign(std::size_t(std::max(nr, 0)) + 1, {});
    for (int k = 1; k <= nr; ++k) {
      const float left = REFS(k, 1, n);
      // A width that is no width holds nothing: the pass cuts at its own.
      if (!(left > 0.0f) || !std::isfinite(left)) continue;
      h[std::size_t(k)] = {IREFS(k, n), left, HALFL(k, n)};
    }
  }
}

void Release_Window_Widths() { Held_Windows.clear(); }

}  // namespace Peak_Profiles
