// The correction of a Laue observation: its fixed factor, the multiplicity of a magnetic
// satellite counted once for all its vectors, the extinction, the incident flux at its
// wavelength and the detector efficiency, with the derivatives of the logarithm of the
// correction by the refined extinction, flux and efficiency parameters.
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/reflections/Laue_Data.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Background_Arrays.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Math_General.h"
#include "platform/format.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Laue_Data {

using namespace Run_Dimensions;
using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;

namespace {

constexpr int Ext1_Slot = 13;  // Ext1..Ext6 in phase slots 13..18
constexpr float Degree = 0.017453292f;

// Assigns rather than adds, so a second call with the same index replaces the first value. An
// index outside the refined range, such as the 0 of a fixed parameter, is ignored.
void Set_Deriv(int q, float v) {
  if (q >= 1 && q <= Job.N_Refined_Par) DERIV(q) = v;
}

// cos(k arccos x) - cos(k arccos x0) for k = 1..n; x outside [-1, 1] is taken at the edge.
float Chebyshev_Difference(int k, float x, float x0) {
  // This is the difference of two Chebyshev polynomials, T_k(x) - T_k(x0). It vanishes at x = x0,
  // which pins every series built on it at the normalisation wavelength. The clamp keeps the
  // arccosine defined.
  const float a = std::acos(std::clamp(x, -1.0f, 1.0f)), a0 = std::acos(std::clamp(x0, -1.0f, 1.0f));
  return std::cos(float(k) * a) - std::cos(float(k) * a0);
}

// The reduced wavelength of the Chebyshev series of pattern p.
void Reduced(const Engine_State::Pattern_Record& pt, float lambda, float& x, float& x0) {
  // Maps the wavelength range onto [-1, 1]: for a range of 1 to 3, lambda = 2.5 gives x = 0.5. A
  // range of zero width sets both results to 0, so all the differences vanish.
  const float m = 0.5f * (pt.Lambda_min + pt.Lambda_max), w = pt.Lambda_max - pt.Lambda_min;
  x = w != 0.0f ? 2.0f * (lambda - m) / w : 0.0f;
  x0 = w != 0.0f ? 2.0f * (pt.Lambda_norm - m) / w : 0.0f;
}

// Interpolation in a grid of n points; at or past the last point the last interval is used.
float Interpolate(const std::vector<float>& X, const std::vector<float>& Yv, float lambda, int& j, float& t) {
  const int n = int(X.size());
  j = QZTV_Math_General::Locate_R(X, n, lambda);
  // j is the 1-based left end of the interval and must leave a right neighbour. A wavelength
  // beyond either end is therefore extrapolated from the nearest interval, with t outside 0..1.
  j = std::clamp(j, 1, std::max(n - 1, 1));
  // Without an interval the single value is returned as a constant, or 1 for an empty grid.
  if (n < 2) {
    t = 0.0f;
    return n == 1 ? Yv[0] : 1.0f;
  }
  const float dx = X[std::size_t(j)] - X[std::size_t(j - 1)];
  // Two points at the same position give t = 0 and so the left value. With values 10 and 20 at 1
  // and 2, lambda = 1.25 gives t = 0.25 and 12.5.
  t = dx != 0.0f ? (lambda - X[std::size_t(j - 1)]) / dx : 0.0f;
  return Yv[std::size_t(j - 1)] + t * (Yv[std::size_t(j)] - Yv[std::size_t(j - 1)]);
}

}  // namespace

// Inc_Spect chooses the model: 1 a Chebyshev exponential, 2 a measured histogram, 3 or more a
// table of that many points, anything else a flux of 1. dlnF may be null; otherwise it receives
// pairs of a parameter code and the derivative of ln F, already times the slot's multiplier.
float Incident_Flux(int p, float lambda, std::vector<std::pair<int, float>>* dlnF) {
  const auto& pt = Pattern(p);
  const auto& g = pt.Global;
  if (pt.Inc_Spect == 1) {
    // The series ends at the first coefficient that is practically zero. Later ones are ignored
    // even if set, and neither they nor the zero one get a derivative.
    int n = 0;
    while (n < Max_Flux_Coefficients && std::abs(g.Value[std::size_t(Flux_First_Slot - 1 + n)]) > 1.0e-10f) ++n;
    float x = 0.0f, x0 = 0.0f;
    Reduced(pt, lambda, x, x0);
    float sum = 0.0f;
    for (int k = 1; k <= n; ++k) {
      const float d = Chebyshev_Difference(k, x, x0);
      sum += g.Value[std::size_t(Flux_First_Slot - 2 + k)] * d;
      if (dlnF) dlnF->push_back({g.Lcode[std::size_t(Flux_First_Slot - 2 + k)], -g.Mult[std::size_t(Flux_First_Slot - 2 + k)] * d});
    }
    // The exponential keeps the flux positive, and it is 1 at the normalisation wavelength, where
    // each difference is 0.
    return std::exp(-sum);
  }
  if (pt.Inc_Spect == 2) {
    // The histogram is tabulated data with no refined parameters, so this branch adds nothing to
    // dlnF.
    const int n = pt.Histogram_Points;
    std::vector<float> X(static_cast<std::size_t>(n)), F(static_cast<std::size_t>(n));
    for (int j = 1; j <= n; ++j) {
      X[std::size_t(j - 1)] = Engine_State::Hist_Lambda(j, p);
      F[std::size_t(j - 1)] = BK(j, p);
    }
    int j = 0;
    float t = 0.0f;
    return Interpolate(X, F, lambda, j, t);
  }
  if (pt.Inc_Spect >= 3) {
    const int n = pt.Inc_Spect;
    std::vector<float> X(static_cast<std::size_t>(n)), F(static_cast<std::size_t>(n));
    for (int j = 1; j <= n; ++j) {
      X[std::size_t(j - 1)] = pt.Background_Positions[std::size_t(j - 1)];
      F[std::size_t(j - 1)] = g.Value[std::size_t(Flux_First_Slot - 2 + j)];
    }
    // Unlike the histogram, this table is not extrapolated: outside it the flux is 1 and no
    // derivatives are given.
    if (lambda < X.front() || lambda > X.back()) {
      Run_IO::Write_Screen_Line("  Error in Incident_Spectrum_Interpolate");
      return 1.0f;
    }
    int j = 0;
    float t = 0.0f;
    const float f = Interpolate(X, F, lambda, j, t);
    if (dlnF) {
      // Only the two points around lambda affect f, with weights 1 - t and t. For values 10 and 20
      // and t = 0.25, the derivatives of ln f are 0.75 / 12.5 = 0.06 and 0.25 / 12.5 = 0.02. A
      // vanishing or negative f gives zeros instead of a division.
      const float inv = f < 1.0e-10f ? 0.0f : 1.0f / f;
      dlnF->push_back({g.Lcode[std::size_t(Flux_First_Slot - 2 + j)], g.Mult[std::size_t(Flux_First_Slot - 2 + j)] * (1.0f - t) * inv});
      if (n > 1) dlnF->push_back({g.Lcode[std::size_t(Flux_First_Slot - 1 + j)], g.Mult[std::size_t(Flux_First_Slot - 1 + j)] * t * inv});
    }
    return f;
  }
  return 1.0f;
}

// The result goes to CORR(i, p), built up as a product, while DERIV receives derivatives of its
// logarithm. c is the 1-based observation number for the Laue_Obs arrays.
void Laue_Extinction_Correction(int p, int i, int phase, const std::array<float, 3>& H, float s, float lambda, float F2,
                                int c) {
  const auto& pt = Pattern(p);
  const auto& ph = Phase(phase);
  auto& pp = Phase_Pattern(phase, p);
  auto& L = Laue;
  const bool models = pt.Inc_Spect != 0 || pt.Abs_Model != 0 || pt.Det_Eff != 0;
  float corr = models ? REFS(i, 3, p) : 1.0f;
  const float cb = std::cos(BETI(i, p) * Degree);
  // With an effective moment a satellite of a phase whose vectors were given as k alone (Nvk
  // negative in the control file, doubled at the read to count -k) stands for every vector.
  if (ph.Minus_K_Flag == "Y" && ph.Eff_Moment && IHKL(i, p) != 0) corr *= float(std::abs(ph.Nvk));
  // Stored before the tests below, so that each early return leaves a defined correction.
  CORR(i, p) = corr;
  if (std::abs(H[0]) + std::abs(H[1]) + std::abs(H[2]) <= 1.0e-5f) return;
  // One length test serves all the Laue_Obs arrays, so they must be at least as long as the flux
  // array. A c out of range only skips the recording.
  const bool record = c >= 1 && c <= int(L.Laue_Obs_Flux.size());
  auto& value = pp.Slots.Value;
  const auto& code = pp.Slots.Lcode;
  const auto& mult = pp.Slots.Mult;  // a slot's derivative reaches its parameter times these
  if (ph.Ext_Model == 1 || ph.Ext_Model == 4) {
    const float sl = s * lambda;
    // s times lambda is sin(theta) by Bragg's law; above 1 no angle exists and the arcsine below
    // would be undefined.
    if (std::abs(sl) > 1.0f) {
      Job.Ext_Warning_Flag = true;
      Job.Ext_Warning_Text = platform::Format("(A,3F8.2,A)", " ----> WARNING!: Extinction correction fixed to 1.0 for reflection: ",
                                              H, "  Check cell parameters !!!");
      if (ph.Ext_Model == 4) return;
    } else {
      const float sin2t = std::sin(2.0f * std::asin(sl));
      if (ph.Ext_Model == 1) {
        const float A = 0.001f * F2 * lambda * lambda * lambda / sin2t;
        // A reference into the phase state: a negative coefficient is replaced there for good, not
        // just for this reflection.
        float& x = value[Ext1_Slot - 1];
        if (x < 0.0f) x = 1.0e-5f;
        const float y = 1.0f / std::sqrt(1.0f + x * A);
        CORR(i, p) *= y;
        // The derivative of (1 + x A)^-1/2 by x; dividing by y makes it logarithmic. With x = 1
        // and A = 3, y is 0.5, dy is -0.1875 and the stored value is -0.375 times the multiplier.
        const float dy = -0.5f * A * y * y * y;
        Set_Deriv(code[Ext1_Slot - 1], y < 1.0e-10f ? 0.0f : mult[Ext1_Slot - 1] * dy / y);
      } else {
        const float cx = (pp.Jtyp == 0 || pp.Jtyp == 2) ? 1.0e-6f : 0.001f;
        const float A = cx * F2 * lambda * lambda * lambda / sin2t * 0.25f / (s * s);
        // The anisotropic coefficient is a quadratic form over six slots, in the order hh, kk, ll,
        // hk, hl, kl, with no factor 2 on the mixed terms. For H = (1, 1, 0), Q is the sum of the
        // first, second and fourth. The 0.25 / (s * s) in A offsets its growth with the length of
        // H.
        const float t[6] = {H[0] * H[0], H[1] * H[1], H[2] * H[2], H[0] * H[1], H[0] * H[2], H[1] * H[2]};
        float Q = 0.0f;
        for (int k = 0; k < 6; ++k) Q += value[std::size_t(Ext1_Slot - 1 + k)] * t[k];
        const float y = 1.0f / std::sqrt(1.0f + Q * A);
        if (record) L.Laue_Obs_Ext[std::size_t(c - 1)] = y;
        CORR(i, p) *= y;
        for (int k = 0; k < 6; ++k) {
          const float dy = -0.5f * A * y * y * y * t[k];
          Set_Deriv(code[std::size_t(Ext1_Slot - 1 + k)], y < 1.0e-10f ? 0.0f : mult[std::size_t(Ext1_Slot - 1 + k)] * dy / y);
        }
      }
    }
  }
  if (!models) return;
  std::vector<std::pair<int, float>> dlnF;
  const float F = Incident_Flux(p, lambda, &dlnF);
  // The flux derivatives are already logarithmic, so they need no scaling by the other factors of
  // the product.
  for (const auto& [q, v] : dlnF) Set_Deriv(q, v);
  if (record) L.Laue_Obs_Flux[std::size_t(c - 1)] = F;
  float E = 1.0f;
  if (pt.Det_Eff == 0) {
    E = 1.0f / cb;
  } else if (pt.Det_Eff == 1) {
    float x = 0.0f, x0 = 0.0f;
    Reduced(pt, lambda, x, x0);
    // The differences are kept because each one is also the derivative of the sum by its
    // coefficient.
    float d[Efficiency_Coefficients];
    float sum = 0.0f;
    for (int k = 1; k <= Efficiency_Coefficients; ++k) {
      d[k - 1] = Chebyshev_Difference(k, x, x0);
      sum += pt.Global.Value[std::size_t(k - 1)] * d[k - 1];
    }
    // The series is divided by the cosine, so at the normalisation wavelength E is 1 at any angle.
    // The derivatives of ln E follow as d / (cb E), or 0 when E is practically zero or negative.
    E = 1.0f + sum / cb;
    for (int k = 1; k <= Efficiency_Coefficients; ++k)
      Set_Deriv(pt.Global.Lcode[std::size_t(k - 1)], E < 1.0e-10f ? 0.0f : pt.Global.Mult[std::size_t(k - 1)] * (d[k - 1] / cb) / E);
  }
  if (record) {
    L.Laue_Obs_Eff[std::size_t(c - 1)] = E;
    L.Laue_Obs_Hkl[std::size_t(c - 1)] = {int(std::lround(H[0])), int(std::lround(H[1])), int(std::lround(H[2]))};
  }
  CORR(i, p) *= F * E;
}

}  // namespace Laue_Data
