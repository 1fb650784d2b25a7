// Variance corrections of a pattern from a small table of corrections given against a
// scattering variable: the pattern's own .wgt file, else "corr_var.wgt".  Without a usable
// table the variances stay as read.  Two diagnostic files, "test_var.xy" and "test_var2.xy",
// record the correction point by point.
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/services/Run_IO.h"
#include "engine/setup/Setup_Run.h"
#include "engine/setup/Setup_Run_Files.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <cmath>
#include <string>
#include <vector>

namespace Setup_Run {

namespace {

void Warning(std::string_view first) {
  Out("");
  Out(first);
  Out(" => WARNING: corrected variances are not used!");
  Out("");
}

}  // namespace

void Read_Variance_Correction(int p, int n) {
  using Run_Dimensions::TXV;
  using Run_Dimensions::VAR;
  const auto& pt = Engine_State::Pattern(p);
  constexpr int Unit = 43, Unit_Test = 93, Unit_Test2 = 94;

  std::string name = std::string(QZTV_Strings::Trim(Run_IO::Data_File_Names(p))) + ".wgt";
  if (!platform::File_Exists(name)) name = "corr_var.wgt";
  if (!platform::File_Exists(name) || !Open_Old(Unit, name)) {
    Warning(" => WARNING: File corr_var.wgt, for correcting variances, not found!");
    return;
  }
  Input_File f{Unit, name};
  std::string header;
  int code = 0;
  float fact = 0.0f;
  std::vector<std::string> words;
  bool second_line = f.Next_Record(header) == 0 && f.Next_Words(2, words) == 0;
  second_line = second_line && Word_Value(words[0], code) && Word_Value(words[1], fact);
  if (!second_line) {
    platform::Close_Unit(Unit);
    Warning(" => WARNING: error reading file => " + name);
    return;
  }
  header = QZTV_Strings::Padded(header, 120);
  Out("");
  Out(" => File for modifying variances => " + name);
  Out(" => Variances are modified according to Var= Var(statistics) - fact * corr ");
  Out("    Where corr is interpolated between the SQUARES of the given values ");
  Out(" => Header: " + std::string(QZTV_Strings::Trim(header)));
  Out(platform::Format("(A,F10.4)", "    Multiplier factor: ", fact));
  switch (code) {
    case 0: Out("    Scattering variable: 2Theta "); break;
    case 1: Out("    Scattering variable: T.O.F. "); break;
    case 2: Out("    Scattering variable: s=1/d "); break;
    case 3: Out("    Scattering variable: Q= 2pi/d "); break;
    default: break;
  }
  const float o = code == 2 ? 1.0f : code == 3 ? 6.2831855f : 0.0f;
  const float t = code == 2 || code == 3 ? 1.0f : 0.0f;

  // The table: every line read counts, even one whose numbers do not decode (it ends the
  // table); the values are kept squared.
  std::vector<float> xs, vs;
  for (int j = 0; j < n; ++j) {
    std::string line;
    if (f.Next_Record(line) != 0) break;
    const std::vector<std::string> w = Split_Words(line);
    float x = 0.0f, v = 0.0f;
    const bool decoded = w.size() >= 2 && Word_Value(w[0], x) && Word_Value(w[1], v);
    xs.push_back(x);
    vs.push_back(v * v);
    if (!decoded) break;
  }
  platform::Close_Unit(Unit);
  const int count = int(xs.size());
  if (count < 6) {
    Warning(" => WARNING: too small number of points in file => " + name);
    return;
  }

  const platform::Open_Options replace{platform::File_Status::Replace, platform::File_Action::Write};
  platform::Open_Unit(Unit_Test, "test_var.xy", replace);
  platform::Open_Unit(Unit_Test2, "test_var2.xy", replace);
  std::vector<float> corr(std::size_t(std::max(n, 0)), 0.0f);
  const float zero = pt.Global.Value[0];
  // The interval search only goes forward: it carries over from point to point, and once it
  // has run past the last interval no later point is corrected.
  int j = 1;
  for (int i = 1; i <= n; ++i) {
    const float x = TXV(i, p);
    float s = 0.0f;
    if (pt.Uni == 0) {
      s = (1.0f - t) * x + o * 2.0f * std::sin((x - zero) / 114.59156f) / pt.Lambda1;
    } else if (pt.Uni == 1) {
      s = (1.0f - t) * x + o * pt.Dtt1_Total / x;
    } else {
      continue;
    }
    if (s < xs[0] || s > xs[std::size_t(count - 2)]) continue;
    while (j <= count - 2 && !(xs[std::size_t(j - 1)] <= s && s <= xs[std::size_t(j)])) ++j;
    if (j > count - 2) continue;
    const float x1 = xs[std::size_t(j - 1)], x2 = xs[std::size_t(j)];
    const float v1 = vs[std::size_t(j - 1)], v2 = vs[std::size_t(j)];
    corr[std::size_t(i - 1)] = v1 + (v2 - v1) * (s - x1) / (x2 - x1);
  }
  for (int i = 1; i <= n; ++i) {
    const float c = corr[std::size_t(i - 1)];
    if (c > 0.0f)
      platform::Write(Unit_Test2, "(3F20.5)", VAR(i, p) - fact * c, TXV(i, p), VAR(i, p) / (fact * c));
  }
  platform::Close_Unit(Unit_Test2);
  for (int i = 1; i <= n; ++i) {
    const float c = corr[std::size_t(i - 1)];
    const float before = VAR(i, p);
    const float after = before / (std::abs(c) / 3.0e7f + 1.0f);
    platform::Write(Unit_Test, "(4F20.5)", TXV(i, p), before, c, after);
    VAR(i, p) = after;
  }
  platform::Close_Unit(Unit_Test);
}

}  // namespace Setup_Run
