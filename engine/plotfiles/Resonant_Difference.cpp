// The resonant-difference graphics file: a pattern measured near an absorption edge against
// the non-resonant reference, both reduced to Lorentz-polarisation-free intensities on 2
// sin(theta)/lambda and resampled onto one equally spaced grid, so that patterns of different
// wavelengths can be subtracted point by point.
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/plotfiles/Plot_Files.h"
#include "engine/profiles/Background_Point.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <string>
#include <vector>

namespace Plot_Files {

using namespace Run_Dimensions;
using Engine_State::Pattern;

namespace {

// One pattern reduced: abscissae 2 sin(theta)/lambda, observed net and calculated intensities
// divided by the Lorentz-polarisation factor, and the sum of the calculated ones.  The arrays
// have room for `room` values, the points filling the first ones.
struct Reduced_Pattern {
  std::vector<float> x, yo, yc;
  // Total of the reduced calculated intensities over the pattern's own points, taken before any
  // resampling; the ratio of two such totals puts the patterns on one scale.
  float calc_sum = 0.0f;
};
// The loop runs to the pattern's own NPTS, so room must not be smaller. Passing the larger count
// of two patterns gives both results equal length, and places past NPTS stay zero.
Reduced_Pattern Reduce(int q, int room) {
  const auto& pt = Pattern(q);
  const float zero = pt.Global.Value[0], P = pt.Rpolarz;
  Reduced_Pattern r;
  r.x.assign(std::size_t(room), 0.0f);
  r.yo.assign(std::size_t(room), 0.0f);
  r.yc.assign(std::size_t(room), 0.0f);
  for (int i = 1; i <= pt.NPTS; ++i) {
    const float theta = (TXV(i, q) - zero) / 2.0f;
    const float s = QZTV_Math_General::Sind_sp(theta), c = QZTV_Math_General::Cosd_sp(theta);
    // The cosine of the full scattering angle comes from the sine of the half angle by cos(2t) = 1
    // - 2 sin(t)^2, which saves another trigonometric call.
    const float cos2 = 1.0f - 2.0f * s * s;
    // Example: theta = 30 degrees and P = 0.5 give s = 0.5, cos2 = 0.5 and LP = 0.5 * 0.625 /
    // (0.25 * 0.866) = 1.44. With P = 0 the numerator no longer depends on the angle.
    const float LP = 0.5f * (1.0f - P + P * cos2 * cos2) / (s * s * c);
    const auto k = std::size_t(i - 1);
    r.x[k] = 2.0f * s / pt.Lambda1;
    // The background is taken off the observed value before the division, since the factor applies
    // to the Bragg part.
    r.yo[k] = (Y(i, q) - Peak_Profiles::Background_At_Point(i, q)) / LP;
    r.yc[k] = YC(i, q) / LP;
    r.calc_sum += r.yc[k];
  }
  return r;
}

// Entry c describes curve c of the values array in Write_Resonant_Difference, so both must keep
// the same order. The last three strings of an entry are whole records, copied to the file as they
// stand.
const Zkq_Curve Resonant_Curves[] = {
    {" Observed: ", " Delta{Yobs(res)-Yobs(nres)} ", "#              SIZE : 1.0", "#          RGBCOLOR : RGB(  0,  0,255)",
     "#             STYLE : 0"},
    {" Calculated: ", " Delta{Ycal(res)-Ycal(nres)}", "#              SIZE : 0.0", "#          RGBCOLOR : RGB(  0,  0,  0) ",
     "#             STYLE : 1"},
    {" Difference: ", " Difference {Delta(obs)-Delta(cal)}", "#              SIZE : 0.0",
     "#          RGBCOLOR : RGB(255,  0,  0) ", "#             STYLE : 1"}};

}  // namespace

// Resamples y in place by linear interpolation. x must ascend, step must not be negative and start
// must not lie below x[0], because the search for an interval moves forward through x and does not
// return. Example: x = 0, 1, 2 and y = 0, 10, 20 with start 0.5, step 0.5 and three output points
// give 5, 10, 15.
void Interpolate_To_Constant_Step(int n_in, std::span<const float> x, std::span<float> y, float start, float step, int n_out) {
  // The results need their own buffer: later grid points still read input values of y that earlier
  // results would have overwritten.
  std::vector<float> work(std::size_t(std::max({n_in, n_out, 0})), 0.0f);
  int j = 1;
  for (int k = 1; k <= n_out; ++k) {
    const float xv = start + float(k - 1) * step;
    float value = 0.0f;
    // j keeps its place between grid points, and the break leaves it on the interval just used,
    // since a fine grid can put several points into one interval. A grid point for which no
    // interval is found gets 0.
    for (; j <= n_in - 1; ++j) {
      const float x0 = x[std::size_t(j - 1)], x1 = x[std::size_t(j)];
      if (x0 <= xv && xv <= x1) {
        const float y0 = y[std::size_t(j - 1)], y1 = y[std::size_t(j)];
        value = y0 + (xv - x0) * (y1 - y0) / (x1 - x0);
        break;
      }
    }
    work[std::size_t(k - 1)] = value;
  }
  std::fill(y.begin(), y.end(), 0.0f);
  std::copy_n(work.begin(), std::min(std::size_t(std::max(n_out, 0)), y.size()), y.begin());
}

// For job code abc and patterns 1 and 2 with extension .zkq the name is abc_12.zkq.
std::string Difference_File_Name(int p, int R, const char* extension) {
  return std::string(QZTV_Strings::Trim(Run_IO::Job_Code)) + "_" + std::to_string(p) + std::to_string(R) + extension;
}

std::string Difference_File_Names(int p, int R) {
  return std::string(QZTV_Strings::Trim(Run_IO::Data_File_Names(p))) + " minus " +
         std::string(QZTV_Strings::Trim(Run_IO::Data_File_Names(R)));
}

void Write_Resonant_Difference(int p, int R, int N1, int N2) {
  // The grid step is the common range over one point less than the larger pattern: it needs
  // two points in each pattern.
  if (N1 < 2 || N2 < 2) {
    Run_IO::Write_Screen_Line(
        platform::Format("(A,I0,A,I0,A)", " Resonant-difference file of patterns ", p, " and ", R,
                         " not written: a pattern has fewer than two points"));
    return;
  }
  const int n = std::max(N1, N2);
  Reduced_Pattern a = Reduce(p, n), b = Reduce(R, n);
  // Brings pattern p to the calculated total of pattern R: totals of 100 and 200 give a factor of
  // 2. Observed and calculated values take the same factor, so their agreement is kept.
  const float scale = b.calc_sum / a.calc_sum;
  for (int i = 0; i < N1; ++i) {
    a.yo[std::size_t(i)] *= scale;
    a.yc[std::size_t(i)] *= scale;
  }
  // The grid covers the range common to both patterns, from the later start to the earlier end.
  const float xs = std::max(a.x[0], b.x[0]);
  const float xe = std::min(a.x[std::size_t(N1 - 1)], b.x[std::size_t(N2 - 1)]);
  const float h = (xe - xs) / float(n - 1);
  // After these four calls index k means the same abscissa in both patterns, which the subtraction
  // below relies on.
  Interpolate_To_Constant_Step(N1, a.x, a.yo, xs, h, n);
  Interpolate_To_Constant_Step(N1, a.x, a.yc, xs, h, n);
  Interpolate_To_Constant_Step(N2, b.x, b.yo, xs, h, n);
  Interpolate_To_Constant_Step(N2, b.x, b.yc, xs, h, n);

  const auto N = static_cast<std::size_t>(n);
  std::vector<float> grid(N), dobs(N), dcal(N), dif(N);
  float min_obs = 3.4028235e38f, min_misfit = 3.4028235e38f, y_max = -3.4028235e38f;
  for (std::size_t k = 0; k < N; ++k) {
    grid[k] = xs + float(k) * h;
    dobs[k] = a.yo[k] - b.yo[k];
    dcal[k] = a.yc[k] - b.yc[k];
    min_obs = std::min(min_obs, dobs[k]);
    min_misfit = std::min(min_misfit, dobs[k] - dcal[k]);
    y_max = std::max(y_max, dobs[k]);
  }
  // Shifts the difference curve relative to the other two. Example: a lowest observed difference
  // of -10 gives o = -12, and a point with dobs = 5 and dcal = 4 is drawn at -11.
  const float o = 1.2f * min_obs;
  for (std::size_t k = 0; k < N; ++k) dif[k] = o + dobs[k] - dcal[k];

  if (!Create_Plot_File(Zkq_Unit, Difference_File_Name(p, R, ".zkq"))) return;
  // o + min_misfit is the lowest value of the shifted curve, so the lower limit of the plot
  // reaches down to it.
  Write_Zkq_Head(Zkq_Unit, "", "SinTheta/Lambda (1/Angtr.)", xs, xe, o + min_misfit, y_max, 3);
  const std::string names = Difference_File_Names(p, R);
  const std::vector<float>* values[] = {&dobs, &dcal, &dif};
  for (int c = 0; c < 3; ++c) Write_Zkq_Curve(Zkq_Unit, c + 1, Resonant_Curves[c], names, grid, *values[c]);
  Write_Zkq_End(Zkq_Unit);
  platform::Close_Unit(Zkq_Unit);
}

}  // namespace Plot_Files
