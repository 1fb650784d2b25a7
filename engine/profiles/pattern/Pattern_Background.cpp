// The background of a point of a powder pattern and its derivatives by the refined
// background coefficients of every background model.
#include "engine/profiles/pattern/Pattern_Background.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/profiles/Background_Point.h"
#include "engine/profiles/pattern/Parameter_Kinds.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"
#include "engine/state/Background_Arrays.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Math_General.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Peak_Profiles {

using namespace Run_Dimensions;
using Engine_State::Pattern;

namespace {

float GLB(int n, int slot) { return Pattern(n).Global.Value[std::size_t(slot - 1)]; }

void Add(int n, int slot, float c) {
  const int q = Pattern(n).Global.Lcode[std::size_t(slot - 1)];
  if (q > 0 && q <= MaxPARAM) DERIV(q) += Pattern(n).Global.Mult[std::size_t(slot - 1)] * c;
}

// Per pattern: the background point below the abscissa of the last point seen, and that point.
// Per thread: the points of a pass run in blocks on several threads.
thread_local std::array<int, Engine_Limits::Max_Patterns> Cursor{}, Last_Point{};

void Interpolated_Derivatives(int i, int n) {
  const Height_Weights w =
      Background_Height_Weights(i, n, Cursor[std::size_t(n - 1)], Last_Point[std::size_t(n - 1)]);
  if (w.lower > 0) Add(n, 13 + w.lower, w.w_lower);
  if (w.upper > 0) Add(n, 13 + w.upper, w.w_upper);
}

void File_Derivatives(int i, int n, float x) {
  const float a = GLB(n, 14), b = GLB(n, 15);
  if (a != 0.0f) Add(n, 14, (Background_At_Point(i, n) - b) / a);
  Add(n, 15, 1.0f);
  if (Pattern(n).NPTS < 2) return;
  const File_Index f = File_Background_Index(i, n);
  const int m = File_Base_Point(n, f.r);
  // dBg/dx' = a (BK(m + 1) - BK(m)) dr/dx'.
  const float slope = a * (BK(m + 1, n) - BK(m, n)) * f.dr;
  Add(n, 16, slope * TXV(i, n));
  Add(n, 17, slope);
  (void)x;
}

// The Debye-like terms of a background of kind -1 at momentum transfer Q.
void Debye_Derivatives(int n, float Q) {
  for (int k = 1; k <= 6; ++k) {
    const float D = GLB(n, 31 + k), a = Q * D;
    if (std::abs(a) < 1.0e-4f) {
      Add(n, 25 + k, 1.0f);  // sin(a)/a -> 1; its derivative by D -> 0
      continue;
    }
    const float bc = std::sin(a) / a;
    Add(n, 25 + k, bc);
    Add(n, 31 + k, GLB(n, 25 + k) * (a * std::cos(a) - std::sin(a)) / (a * D));
  }
}

// The analytic kinds; debye: with the Debye-like terms at the constant-wavelength Q.
void Model_Derivatives(int n, float x, bool debye) {
  const auto& pt = Pattern(n);
  const bool negative = pt.Nba_Sign < 0;
  Add(n, 14, 1.0f);
  if (negative && pt.Nba == 4) {
    const float c = pt.Uni == 1 ? 180.0f / pt.Thmax : 1.0f;
    for (int m = 1; m <= 17; ++m) Add(n, 14 + m, QZTV_Math_General::Cosd_sp(float(m) * c * x));
    return;
  }
  if (negative && pt.Nba == 5) {
    const float u = std::clamp(2.0f * (x - (pt.Thmax + pt.Thmin) / 2.0f) / (pt.Thmax - pt.Thmin), -1.0f, 1.0f);
    const float w = std::acos(u);
    for (int m = 1; m <= 23; ++m) Add(n, 14 + m, std::cos(float(m) * w));
    return;
  }
  if (pt.Bkpos != 0.0f) {
    const float t = x / pt.Bkpos - 1.0f;
    float tm = 1.0f;
    for (int m = 1; m <= 8; ++m) {
      tm *= t;
      Add(n, 14 + m, tm);
    }
  }
  if (x != 0.0f) {
    Add(n, 23, 1.0f / x);
    Add(n, 24, 1.0f / (x * x));
    Add(n, 25, 1.0f / (x * x * x));
  }
  if (debye && negative && pt.Nba == 1) Debye_Derivatives(n, 12.566371f * std::sin(x / 114.59156f) / pt.Lambda1);
}

}  // namespace

Height_Weights Background_Height_Weights(int i, int n, int& interval, int& last_point) {
  const auto& pt = Pattern(n);
  const int nba = std::min(pt.Nba, Engine_Limits::IBACP), npts = pt.NPTS;
  if (nba < 1) return {};
  const auto position = [&](int c) {
    return c <= nba ? pt.Background_Positions[std::size_t(c - 1)] : pt.Appended_Background_Position;
  };
  int& c = interval;
  if (i < last_point || c < 1) c = 1;
  last_point = i;
  if (i == npts && npts >= 2) --i;  // the last point takes the value of the one before it
  // The points up to the one of the first background point take its height; that point itself
  // and those above it are interpolated (below the first background point, along its segment).
  const float p1 = position(1);
  if (p1 >= pt.Thmin && i < std::max(Point_Index(n, npts, p1), 1)) return {1, 0, 1.0f, 0.0f};
  const float x = TXV(i, n);
  const int count = nba + (pt.Background_Point_Appended ? 1 : 0);
  // On to the first point above x: an excluded region can pass over several points.
  while (c + 2 <= count && position(c + 1) <= x) ++c;
  if (c + 1 > count || position(c + 1) <= x) return {};  // no point above x: the value is kept
  // The appended point repeats the last height.
  const int upper = std::min(c + 1, nba);
  const float span = position(c + 1) - position(c);
  if (std::abs(span) <= 1.0e-4f) return {c, 0, 1.0f, 0.0f};
  const float t = (x - position(c)) / span;
  return {c, upper, 1.0f - t, t};
}

void Add_Background_Derivatives(int i, int n, float x, std::optional<float> debye_q) {
  const auto& pt = Pattern(n);
  const bool negative = pt.Nba_Sign < 0;
  const bool interpolated = (!negative && pt.Nba >= 2) || (negative && pt.Nba >= 6);
  if (interpolated) {
    if (pt.Bkg_Points_Refined) Interpolated_Derivatives(i, n);
  } else if (pt.Nba == 1 && !negative) {
    File_Derivatives(i, n, x);
  } else {
    Model_Derivatives(n, x, !debye_q);
  }
  if ((pt.MORE == 2 || pt.MORE == 3) && Engine_State::Bkg_Profiles.allocated())
    for (int k = 1; k <= pt.N_Back_Profiles; ++k)
      Add(n, Global_Slots::First_Back_Profile - 1 + k, Engine_State::Bkg_Profiles(i, k, n));
  if (debye_q && negative && pt.Nba == 1) Debye_Derivatives(n, *debye_q);
}

}  // namespace Peak_Profiles
