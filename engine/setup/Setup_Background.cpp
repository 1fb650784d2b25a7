// Background models: the evaluators of the models that the refinement cycles share with the
// set-up, the background parameters of each pattern in its listing, and the starting
// background BK of every profile pattern computed point by point from its model (polynomials,
// Debye-like terms, cosine series, Chebychev series, linear or cubic-spline interpolation
// between given points) or read from its .bac file, with the additional background profiles
// added.  All in single precision, term by term.
#include "engine/dimensions/Pattern_Points.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/setup/Background_Models.h"
#include "engine/setup/Setup_Run.h"
#include "engine/state/Background_Arrays.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Math_General.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

namespace {

using Engine_State::Pattern;
using Run_Dimensions::BK;
using Run_Dimensions::TXV;

float GLB(int p, int slot) { return Pattern(p).Global.Value[std::size_t(slot - 1)]; }

}  // namespace

namespace Background_Models {

int First_Point_At(int p, float x) {
  return std::max(Pattern_Points::Point_Index(p, Pattern(p).NPTS, x), 1);
}

Point_Table Background_Points(int p, bool append) {
  auto& pt = Pattern(p);
  const int nba = std::min(pt.Nba, Engine_Limits::IBACP);
  Point_Table t;
  for (int k = 1; k <= nba; ++k) {
    t.P.push_back(pt.Background_Positions[std::size_t(k - 1)]);
    t.V.push_back(GLB(p, 13 + k));
  }
  pt.Background_Point_Appended = append;
  if (append) {
    pt.Appended_Background_Position = pt.Thmax;
    pt.Appended_Background_Value = t.V.back();
    t.P.push_back(pt.Thmax);
    t.V.push_back(t.V.back());
  }
  return t;
}

float Polynomial(int p, float x) {
  const auto& pt = Pattern(p);
  const float t = x / pt.Bkpos - 1.0f;
  // t^0 .. t^8, each by the very products of Int_Power (repeated squaring), found once.
  const float t2 = t * t, t4 = t2 * t2, t3 = t * t2;
  const float powers[9] = {1.0f, t, t2, t3, t4, t * t4, t2 * t4, t3 * t4, t4 * t4};
  const float* const c = &pt.Global.Value[13];  // slots 14 .. 22
  float sum = 0.0f;
  for (int k = 0; k <= 8; ++k) sum += c[k] * powers[k];
  // A term whose coefficient is 0 adds nothing, also at x = 0 (where 0 / 0 would make the
  // whole background undefined).
  for (int k = 1; k <= 3; ++k)
    if (GLB(p, 22 + k) != 0.0f) sum += GLB(p, 22 + k) / Setup_Run::Int_Power(x, k);
  return sum;
}

float Debye_Q_Constant_Wavelength(int p, float x) {
  return 12.566371f * QZTV_Math_General::Sind_sp(x / 2.0f) / Pattern(p).Lambda1;
}

void Add_Debye_Terms(int p, float q, float& sum) {
  for (int k = 1; k <= 6; ++k) {
    const float bc = GLB(p, 25 + k);
    const float a = q * GLB(p, 31 + k);
    sum += std::abs(a) < 1.0e-4f ? bc : bc * std::sin(a) / a;
  }
}

float Cosine_Series(int p, float x) {
  const auto& pt = Pattern(p);
  const float c = pt.Uni == 1 ? 180.0f / pt.Thmax : 1.0f;
  const float t = x * c;
  float sum = GLB(p, 14);
  for (int j = 1; j <= 17; ++j) sum += GLB(p, 14 + j) * QZTV_Math_General::Cosd_sp(float(j) * t);
  return sum;
}

float Chebyshev_Series(int p, float x) {
  const auto& pt = Pattern(p);
  float u = 2.0f * (x - (pt.Thmax + pt.Thmin) / 2.0f) / (pt.Thmax - pt.Thmin);
  u = std::clamp(u, -1.0f, 1.0f);
  const float w = std::acos(u);
  float sum = GLB(p, 14);
  for (int k = 1; k <= 23; ++k) sum += GLB(p, 14 + k) * std::cos(float(k) * w);
  return sum;
}

void Interpolate_Background_Points(int p) {
  const auto& pt = Pattern(p);
  const int npts = pt.NPTS;
  const float p1 = pt.Background_Positions[0], v1 = GLB(p, 14);
  int g = 1;
  if (p1 >= pt.Thmin) {
    g = First_Point_At(p, p1);
    for (int i = 1; i <= std::min(g, npts); ++i) BK(i, p) = v1;
  }
  const Point_Table t = Background_Points(
      p, pt.Background_Positions[std::size_t(std::min(pt.Nba, Engine_Limits::IBACP) - 1)] <= pt.Thmax);
  const int n = int(t.P.size());
  int start = 2;
  for (int i = g; i <= npts; ++i) {
    const float x = TXV(i, p);
    for (int j = start; j <= n; ++j) {
      if (t.P[std::size_t(j - 1)] <= x) continue;
      const float d = t.P[std::size_t(j - 1)] - t.P[std::size_t(j - 2)];
      const float slope = std::abs(d) > 1.0e-4f ? (t.V[std::size_t(j - 1)] - t.V[std::size_t(j - 2)]) / d : 0.0f;
      BK(i, p) = t.V[std::size_t(j - 2)] + (x - t.P[std::size_t(j - 2)]) * slope;
      start = j - 1;
      break;
    }
  }
  // The last point takes the value of the one before it (no background point lies above it).
  if (npts >= 2) BK(npts, p) = BK(npts - 1, p);
}

void Add_Background_Profiles(int p) {
  const auto& pt = Pattern(p);
  const auto& profiles = Engine_State::Bkg_Profiles;
  for (int i = 1; i <= pt.NPTS; ++i) {
    float sum = BK(i, p);
    for (int k = 1; k <= pt.N_Back_Profiles; ++k) sum += GLB(p, 290 + k) * profiles(i, k, p);
    BK(i, p) = sum;
  }
}

}  // namespace Background_Models

namespace Setup_Run {

namespace {

// Slots first..first+5 of pattern p: the values in one format, their codes below them.
void Six_Slots(int p, int first, const char* value_format) {
  const auto& g = Pattern(p).Global;
  Out(platform::Format(value_format, std::span<const float>(g.Value.data() + first - 1, 6)));
  Out(platform::Format("(6F12.2)", std::span<const float>(g.Mult.data() + first - 1, 6)));
}

// Polynomial about Bkpos (six or twelve terms; unused slots hold zeros), plus the Debye-like
// terms for Nba 1 given negative.
float Polynomial_Background(int p, float x, bool debye) {
  float sum = Background_Models::Polynomial(p, x);
  if (debye) Background_Models::Add_Debye_Terms(p, Background_Models::Debye_Q_Constant_Wavelength(p, x), sum);
  return sum;
}

void Linear_Background(int p) { Background_Models::Interpolate_Background_Points(p); }

void Spline_Background(int p) {
  const auto& pt = Pattern(p);
  const int npts = pt.NPTS;
  const float p1 = pt.Background_Positions[0], v1 = GLB(p, 14);
  int h = 1;
  if (p1 > pt.Thmin) {
    h = Background_Models::First_Point_At(p, p1);
    for (int i = 1; i <= std::min(h, npts); ++i) BK(i, p) = v1;
  }
  const Background_Models::Point_Table t =
      Background_Models::Background_Points(p, pt.Thmax > pt.Background_Positions[std::size_t(std::min(pt.Nba, Engine_Limits::IBACP) - 1)]);
  const int n = int(t.P.size());
  // Room for the appended point: 278 second derivatives.
  std::vector<float> work(std::size_t(n), 0.0f);
  QZTV_Math_General::Spline(t.P, t.V, n, 9.9e32f, 9.9e32f, work);
  for (int i = h; i <= npts; ++i) {
    float y = 0.0f;
    QZTV_Math_General::Splint(t.P, t.V, work, n, TXV(i, p), y);
    BK(i, p) = y;
  }
}

float Model_Background(int p, float x) {
  const auto& pt = Pattern(p);
  const bool negative = pt.Nba_Sign < 0;
  if (pt.Nba == 0 || (negative && (pt.Nba == 1 || pt.Nba == 3))) return Polynomial_Background(p, x, negative && pt.Nba == 1);
  if (negative && pt.Nba == 4) return Background_Models::Cosine_Series(p, x);
  return Background_Models::Chebyshev_Series(p, x);
}

}  // namespace

void Write_Background_Parameters(int p) {
  const auto& pt = Pattern(p);
  const int nba = pt.Nba;
  const bool negative = pt.Nba_Sign < 0;
  if (nba == 2 && negative) {
    const std::string line = platform::Format("(A,F8.2)", " => Window for Fourier filtering :", pt.Fourier_Window);
    Write_Both(line);
  }
  if (nba == 0 || (nba == 3 && negative)) {
    Out(" => Background parameters and codes ==>");
    // Eight columns with three decimals hold an angle or an energy; a time of flight in
    // microseconds (50000) keeps the columns with fewer decimals instead of a row of stars.
    std::string origin;
    for (const char* layout : {"(F8.3)", "(F8.2)", "(F8.1)", "(F8.0)"}) {
      origin = platform::Format(layout, pt.Bkpos);
      if (origin.find('*') == std::string::npos) break;
    }
    Out(" => Origin of polynomial at 2theta/TOF/E(KeV): " + origin + "  ");
    Six_Slots(p, 14, "(6E12.5)");
    if (nba == 3) Six_Slots(p, 20, "(6E15.6)");
  } else if (nba == 4 && negative) {
    Out(" => Background parameters and codes for cosine Fourier series ==>");
    for (int first : {14, 20, 26}) Six_Slots(p, first, "(6E12.5)");
  } else if (nba == 5 && negative) {
    Out(" => Background parameters and codes for Chebychev polynomials ==>");
    for (int first : {14, 20, 26, 32}) Six_Slots(p, first, "(6F12.5)");
  } else if (nba == 1 && negative) {
    Out(" => Background Polynomial parameters and codes ==>");
    Out("");
    Six_Slots(p, 14, "(6E12.5)");
    Out(" => Background Bc(i) parameters and codes ==>");
    Out("");
    Six_Slots(p, 26, "(6E12.5)");
    Out(" => Background D(i) parameters and codes ==>");
    Out("");
    Six_Slots(p, 32, "(6E12.5)");
  } else if (nba == 1) {
    const auto& g = pt.Global;
    Out("");
    Out(" => Background read from file and transformed according to:");
    Out("    Back(2q) = a * BackRead[ (1+c)*2q+d ] + b");
    Out("");
    Out(" => Background coefficients a,b,c,d and codes ==>");
    Out("");
    Out(platform::Format("(10X,4F12.6)", std::span<const float>(g.Value.data() + 13, 4)));
    Out(platform::Format("(10X,4F12.2)", std::span<const float>(g.Mult.data() + 13, 4)));
  }
}

void Compute_Backgrounds() {
  for (int p = 1; p <= Run_Dimensions::NPATT; ++p) {
    const auto& pt = Pattern(p);
    if (pt.Integrated_Pattern) continue;
    const int nba = pt.Nba;
    const bool negative = pt.Nba_Sign < 0;
    if (nba == 0 || (negative && nba >= 1 && nba <= 5 && nba != 2)) {
      Pattern_Points::For_Each_Point(pt.NPTS, [p](int i) { BK(i, p) = Model_Background(p, TXV(i, p)); });
    } else if ((nba == 1 && !negative) || (nba == 2 && negative)) {
      Read_Background_File(p);
    } else if (!negative && nba >= 2) {
      Linear_Background(p);
    } else if (negative && nba >= 6) {
      Spline_Background(p);
    }
    if (pt.MORE == 2 || pt.MORE == 3) Background_Models::Add_Background_Profiles(p);
  }
}

}  // namespace Setup_Run
