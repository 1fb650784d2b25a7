// The column layout of the .prf file: TAB-separated point lines with the Bragg ticks either
// after the points (3) or beside them (-3), intensities scaled to fit eight columns (a value
// that does not fit takes the columns it needs).
#include "engine/dimensions/Irefs_Code.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/plotfiles/Plot_Files.h"
#include "engine/plotfiles/Prf_Blocks.h"
#include "engine/plotfiles/Profile_Files.h"
#include "engine/profiles/Background_Point.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Profile_Kinds.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace Plot_Files {

using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
namespace rd = Run_Dimensions;

namespace {

constexpr int Prf_Unit = 17;
constexpr const char* Tab = "\t";
// The phase slots of a reflection's own zero and displacement shifts.
constexpr int Zero_ph = 95, SyCos_ph = 96, SySin_ph = 97;

// The fields of a tick after its position: TAB, the level (I8), TAB, "(", h k l (3I3), ")",
// TAB, the propagation-vector number and the wavelength (2I3): Tick_Fields characters.
constexpr std::size_t Tick_Fields = 1 + 8 + 1 + 1 + 9 + 1 + 1 + 6;
char* Put_Tick(char* c, int j, int p, int tick_unit) {
  const auto f = Reflection_Input::Decode_Irefs(rd::IREFS(j, p));
  *c++ = '\t';
  c = platform::Put_I(c, tick_unit * (1 - f.phase), 8);
  *c++ = '\t';
  *c++ = '(';
  for (const int m : {f.h, f.k, f.l}) c = platform::Put_I(c, m, 3);
  *c++ = ')';
  *c++ = '\t';
  c = platform::Put_I(c, rd::IHKL(j, p), 3);
  return platform::Put_I(c, f.wavelength, 3);
}

// The widest intensity field: any finite single, with up to four decimals.
constexpr int Widest_Intensity = 48;

// An intensity field: eight columns, as a rule.  A value that eight cannot hold (a difference
// past -10^5 at one decimal, once it is moved below the pattern; a large negative count) takes
// as many columns as its digits need, with the same decimals, in place of a field of
// asterisks: the columns are TAB-separated, so a reader that splits the line at its TABs or
// blanks reads it, and the lines of the other points keep their layout.
char* Put_Intensity(char* c, float v, int decimals) {
  char* const end = platform::Put_F(c, v, 8, decimals);
  if (*c != '*') return end;
  char wide[Widest_Intensity];
  const char* const wide_end = platform::Put_F(wide, v, Widest_Intensity, decimals);
  const char* digits = wide;
  while (digits < wide_end && *digits == ' ') ++digits;
  return std::copy(digits, wide_end, c);
}

}  // namespace

Column_Scale Column_Scale_Of(float plot_maximum) {
  Column_Scale s;
  s.M = plot_maximum;
  while (s.M >= 1.0e6f) {
    s.fac *= 0.1f;
    s.M = plot_maximum * s.fac;
    ++s.powers;
  }
  s.decimals = Block_Decimals(s.M);
  s.tick_unit = int(s.M / 16.0f);
  return s;
}

std::string Column_Scale_Note(const Column_Scale& scale) {
  if (scale.powers <= 0) return {};
  return "   INTENSITIES x 0." + std::string(std::size_t(scale.powers - 1), '0') + "1";
}

float Reflection_Position(int j, int p) {
  const auto& pt = Pattern(p);
  const auto& g = pt.Global.Value;
  const float t2d = rd::REFS(j, 2, p);
  if (pt.Uni == 1) {
    if (Engine_State::Profile_Kind(pt.Npr).two_regimes) return t2d;
    const float d = rd::REFS(j, 4, p);
    return t2d + g[0] + pt.Zero_i + pt.Dtt2_Total * d * d;
  }
  if (pt.Uni == 2) {
    const float d = rd::REFS(j, 4, p);
    return t2d + g[0] + pt.Dtt2_Total / (d * d);
  }
  const int q = Reflection_Input::Decode_Irefs(rd::IREFS(j, p)).phase;
  const auto& ph = Phase_Pattern(q, p).Slots.Value;
  const float t2 = t2d / 57.2958f, t = t2 / 2.0f;
  const float c = g[1] + ph[SyCos_ph - 1], s = g[2] + ph[SySin_ph - 1];
  const float shift = pt.Pattern_Kind_Mark ? c * std::cos(t2) + s * std::sin(t2) : c * std::cos(t) + s * std::sin(t2);
  return t2d + g[0] + ph[Zero_ph - 1] + shift;
}

void Write_Prf_Columns(int p, int n, int kvector_total, float plot_maximum) {
  auto& pt = Pattern(p);
  if (pt.Prf != 3 && pt.Prf != -3) return;
  const Column_Scale sc = Column_Scale_Of(plot_maximum);
  int total = 0;
  for (int q = 1; q <= Engine_Limits::NPHT; ++q) total += std::as_const(Phase_Pattern)(q, p).NREF;
  if (pt.Prf == -3 && total > pt.NPTS) pt.Prf = 3;
  const bool beside = pt.Prf == -3;
  const int nph = std::min(Job.Nph, Engine_Limits::NPHT);

  // The intensity columns hold eight characters: counts of 10^6 and more are written scaled,
  // and the title says by what; a value past the eight is written wider (Put_Intensity).
  platform::Write_Line(Prf_Unit, Prf_Title_Line() + Column_Scale_Note(sc));
  platform::Write(Prf_Unit, "(I3,I7,5F12.5,I5)", Job.Nph, pt.NPTS, Prf_Count_Values(p), pt.Uni);
  const std::string counts = beside ? "(17I5)" : "(17I6)";
  const auto count_record = [&](int first, int last, bool with_nex) {
    std::vector<int> v;
    for (int q = first; q <= last; ++q) v.push_back(Phase_Pattern(q, p).NREF);
    for (int q = first; q <= last; ++q) v.push_back(Phase(q).Nvk);
    if (with_nex) v.push_back(pt.Nex);
    platform::Write(Prf_Unit, counts, v);
  };
  if (nph <= 8) {
    count_record(1, nph, true);
  } else {
    count_record(1, 8, false);
    count_record(9, nph, true);
  }
  if (kvector_total != 0) Write_Prf_Kvectors(Prf_Unit);
  for (int r = 0; r < std::min(pt.Nex, Engine_Limits::IEXCL); ++r)
    platform::Write(Prf_Unit, "(2F14.5)", pt.Excluded_Regions[std::size_t(r)]);
  if (pt.Uni == 0 || pt.Uni == 1 || pt.Uni == 2) {
    const char* name = pt.Uni == 0 ? " 2Theta" : pt.Uni == 1 ? " T.O.F." : " Energy";
    std::string head = std::string(name) + "\tYobs\tYcal\tYobs-Ycal\tBackg";
    if (beside) head += "\tBragg";
    platform::Write_Line(Prf_Unit, head + "\tPosr\t(hkl)\tK");
  }

  // The point lines as "(F12.4,4(A,F8.d))" writes them (a value wider than F8.d in the columns it
  // needs), the tick lines as
  // "(F12.4,4A,A,I8,A,A,3I3,A,A,2I3)", field by field into a buffer: the general formatter
  // would cost several times the whole line a point.
  const int decimals = sc.decimals;
  // The background is written as it is (scaled with the counts): a reader compares it with Ycal
  // point by point; only the difference is moved below the pattern.
  const float fac = sc.fac, shift = 0.25f * sc.M;
  constexpr std::size_t Point_Chars = 12 + 4 * (1 + Widest_Intensity);
  // The columns of a pattern lie one after the other in memory: the point loop reads them
  // without an index check a value.
  const float* const xs = &rd::TXV(1, p) - 1;
  const float* const ys = &rd::Y(1, p) - 1;
  const float* const ycs = &rd::YC(1, p) - 1;
  const auto put_point = [&](char* c, int i) {
    const float x = xs[i], y = ys[i] * fac, yc = ycs[i] * fac;
    const float D = In_Excluded_Region(p, x) ? 0.0f : (ys[i] - ycs[i]) * fac;
    const float B = Peak_Profiles::Background_At_Point(i, p) * fac;
    c = platform::Put_F(c, x, 12, 4);
    for (const float v : {y, yc, D - shift, B}) {
      *c++ = '\t';
      c = Put_Intensity(c, v, decimals);
    }
    return c;
  };
  const int paired = beside ? std::min(pt.NPTS, n) : 0;
  if (beside) {
    Write_Lines_In_Order(Prf_Unit, 1, paired, Point_Chars + 1 + 12 + Tick_Fields, [&](char* c, int i) {
      c = put_point(c, i);
      *c++ = '\t';
      return Put_Tick(platform::Put_F(c, Reflection_Position(i, p), 12, 4), i, p, sc.tick_unit);
    });
  }
  Write_Lines_In_Order(Prf_Unit, paired + 1, pt.NPTS, Point_Chars, put_point);
  if (beside) return;
  Write_Lines_In_Order(Prf_Unit, 1, n, Point_Chars + Tick_Fields, [&](char* c, int j) {
    c = platform::Put_F(c, Reflection_Position(j, p), 12, 4);
    for (int k = 0; k < 4; ++k) {
      *c++ = '\t';
      c = std::fill_n(c, 8, ' ');
    }
    return Put_Tick(c, j, p, sc.tick_unit);
  });
}

}  // namespace Plot_Files
