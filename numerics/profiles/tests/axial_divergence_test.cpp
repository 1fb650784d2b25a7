// The axial-divergence shape against the convolution worked out here from the geometry alone,
// by brute force: rays leave the sample at every axial height of the source slit on the
// Debye cone, are followed to the detector's circle and counted where they fall within the
// detector slit.  Nothing of the program's set-up or quadrature is used.  Over a grid of
// source and detector half-widths from 0 through 1e-8 to 0.05 and peaks from 5 to 175
// degrees (both sides of 90, and next to it), the shape must follow the convolution to 1e-3
// of the peak height, and its area with it: one continuous function of S_L, D_L >= 0.
#include "numerics/profiles/QZTV_CW_Profiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace axial_divergence_test {

namespace cw = QZTV_CW_Profiles;

namespace {

double pseudo_voigt(double d, double h, double eta) {
  const double ln2 = std::log(2.0);
  const double g = 2.0 * std::sqrt(ln2 / M_PI) / h * std::exp(-4.0 * ln2 * d * d / (h * h));
  const double l = 2.0 / (M_PI * h) / (1.0 + 4.0 * d * d / (h * h));
  return (1.0 - eta) * g + eta * l;
}

// The rays of a peak at tt0 (degrees): their angle on the detector's circle and their share.
// A ray on the cone of half-angle 2theta0 at azimuth psi about the incident beam (psi = 0 in
// the scattering plane) has the direction (cos 2theta0, sin 2theta0 cos psi, sin 2theta0 sin
// psi); it meets the circle of radius 1 about the sample's axis at the angle
// atan2(sin 2theta0 cos psi, cos 2theta0) and, above its starting height, at the height
// sin 2theta0 sin psi / sqrt(cos^2 2theta0 + sin^2 2theta0 cos^2 psi).  The intensity is
// uniform in psi and in the starting height z over the source (|z| <= S); the ray is counted
// when z + height lies within the detector (|z + height| <= D).  The heights of the narrower
// slit are sampled (a single height of a slit of no width), the wider one tested: the count
// is the same either way round, and a slit of width 0 needs no sampling.  Azimuths beyond the
// largest height that S + D can reach see no detector; at psi = pi/2 the cone leaves the
// circle (the angle reaches 0 or 180 degrees).  With both slits of no width every counted ray
// lies in the scattering plane.
struct Rays {
  std::vector<double> angle, share;
};

Rays trace(double tt0, double fwhm, double S, double D) {
  if (S + D == 0.0) return Rays{{tt0}, {1.0}};  // no divergence: every ray on the cone's line
  const double t = tt0 * M_PI / 180.0, c0 = std::cos(t), s0 = std::sin(t);
  auto height = [&](double psi) {
    return s0 * std::sin(psi) / std::sqrt(c0 * c0 + s0 * s0 * std::cos(psi) * std::cos(psi));
  };
  auto angle = [&](double psi) { return std::atan2(s0 * std::cos(psi), c0) * 180.0 / M_PI; };
  double lo = 0.0, hi = M_PI / 2;
  if (height(hi) > S + D)
    for (int i = 0; i < 200; ++i) (height((lo + hi) / 2) > S + D ? hi : lo) = (lo + hi) / 2;
  const double psi_max = hi;
  const int n_psi = 3000 + int(60.0 * std::fabs(angle(psi_max) - tt0) / fwhm);
  const double narrow = std::min(S, D), wide = std::max(S, D);
  const int n_z = narrow > 0.0 ? 400 : 1;
  Rays r;
  for (int i = 0; i < n_psi; ++i) {
    const double psi = (i + 0.5) * psi_max / n_psi, h = height(psi);
    int in = 0;
    for (int k = 0; k < n_z; ++k) {
      const double z = n_z == 1 ? 0.0 : -narrow + (k + 0.5) * 2.0 * narrow / n_z;
      if (std::fabs(z + h) <= wide) ++in;
    }
    if (in == 0) continue;
    r.angle.push_back(angle(psi));
    r.share.push_back(double(in) / n_z);
  }
  return r;
}

double convolution(const Rays& r, double x, double fwhm, double eta) {
  double sum = 0.0, total = 0.0;
  for (std::size_t i = 0; i < r.angle.size(); ++i) {
    sum += r.share[i] * pseudo_voigt(x - r.angle[i], fwhm, eta);
    total += r.share[i];
  }
  return sum / total;
}

float shape(float eta, float fwhm, float S, float D, float tt, float tt0) {
  float d_tt0, d_fwhm, d_eta, d_S, d_D, v;
  cw::Profile_Value_Asym(eta, fwhm, S, D, tt, tt0, d_tt0, d_fwhm, d_eta, d_S, d_D, v, true, false);
  return v;
}

// The shape against the rays at every point of a peak's reach, to 1e-3 of the peak height,
// and its area over them.
void Check_Against_The_Rays(float tt0, float S, float D, float fwhm, float eta) {
  const Rays rays = trace(tt0, fwhm, S, D);
  // The points: the whole reach of the rays, and six widths beyond on either side.
  const auto [lo_ray, hi_ray] = std::minmax_element(rays.angle.begin(), rays.angle.end());
  const double lo = std::min(double(tt0), *lo_ray) - 6 * fwhm, hi = std::max(double(tt0), *hi_ray) + 6 * fwhm;
  const int n = 240;
  double peak = 0.0, worst = 0.0, area = 0.0, area_ref = 0.0;
  for (int i = 0; i <= n; ++i) {
    const float x = float(lo + (hi - lo) * i / n);  // the point as the program takes it
    const double ref = convolution(rays, x, fwhm, eta);
    const double got = shape(eta, fwhm, S, D, x, tt0);
    peak = std::max(peak, ref);
    worst = std::max(worst, std::fabs(got - ref));
    const double w = (i == 0 || i == n ? 0.5 : 1.0) * (hi - lo) / n;
    area += w * got;
    area_ref += w * ref;
  }
  const std::string where = "2theta0 " + std::to_string(tt0) + ", S_L " + std::to_string(S) + ", D_L " +
                            std::to_string(D) + ", FWHM " + std::to_string(fwhm);
  EXPECT_LE(worst, 1e-3 * peak) << where;
  EXPECT_NEAR(area, area_ref, 1e-3 * area_ref) << where;
}

}  // namespace

TEST(AxialDivergence, FollowsTheBruteForceConvolutionOverTheWholeGrid) {
  const float widths[] = {0.0f, 1e-8f, 1e-6f, 1e-4f, 1e-3f, 0.01f, 0.05f};
  const float peaks[] = {5.0f, 30.0f, 60.0f, 89.8f, 90.3f, 120.0f, 150.0f, 175.0f};
  for (const float tt0 : peaks)
    for (const float S : widths)
      for (const float D : widths) Check_Against_The_Rays(tt0, S, D, 0.1f, 0.5f);
}

// Narrow peaks (a synchrotron's), whose spread spans many widths: the most nodes.
TEST(AxialDivergence, FollowsTheBruteForceConvolutionForNarrowPeaks) {
  for (const float tt0 : {5.0f, 60.0f, 150.0f})
    for (const float S : {0.0f, 1e-6f, 0.01f, 0.05f})
      for (const float D : {0.0f, 1e-3f, 0.05f}) Check_Against_The_Rays(tt0, S, D, 0.02f, 0.2f);
}

// The same in the other order of the slits, and with S and D given as their sum and
// difference: the shape is symmetric in the two widths.
TEST(AxialDivergence, SymmetricInTheTwoWidthsAndInTheirSumAndDifference) {
  for (const float tt0 : {12.0f, 140.0f})
    for (const auto& [S, D] : {std::pair{0.0f, 0.02f}, {1e-6f, 0.02f}, {0.004f, 0.03f}})
      for (const float off : {-0.6f, -0.2f, 0.0f, 0.1f, 0.4f}) {
        const float tt = tt0 + (tt0 < 90 ? off : -off);
        const float a = shape(0.3f, 0.1f, S, D, tt, tt0), b = shape(0.3f, 0.1f, D, S, tt, tt0);
        EXPECT_NEAR(a, b, 1e-6f * (1.0f + a)) << tt0 << " " << S << " " << D << " " << off;
        float d[5], v;
        cw::Profile_Value_Asym(0.3f, 0.1f, S + D, D - S, tt, tt0, d[0], d[1], d[2], d[3], d[4], v, true, true);
        EXPECT_NEAR(v, a, 1e-6f * (1.0f + a));
      }
}

// The peak position moves continuously through 90 degrees, where the divergence shifts the
// peak neither way: no switch to the plain pseudo-Voigt near it.
TEST(AxialDivergence, ContinuousThroughNinetyDegrees) {
  // A narrow peak, so that the shift by the divergence shows: the value at the nominal peak
  // changes smoothly with its position, its second differences far below the value (a switch
  // to another shape would stand out as a pair of them of the size of the step).
  const float S = 0.05f, D = 0.05f, fwhm = 0.01f;
  std::vector<float> v;
  for (int i = 0; i <= 100; ++i) {
    const float tt0 = 89.0f + 0.02f * float(i);
    v.push_back(shape(0.5f, fwhm, S, D, tt0, tt0));
  }
  for (std::size_t i = 1; i + 1 < v.size(); ++i)
    EXPECT_LE(std::fabs(v[i + 1] - 2 * v[i] + v[i - 1]), 1e-3f * v[i]) << 89.0f + 0.02f * float(i);
  // At 90 degrees the divergence moves no ray: the pseudo-Voigt.
  float dx0, dh, de, pv;
  cw::PV_Value_Deriv(90.01f, 90.0f, 0.5f, fwhm, dx0, dh, de, pv);
  EXPECT_NEAR(shape(0.5f, fwhm, S, D, 90.01f, 90.0f), pv, 1e-5f * pv);
}

}  // namespace axial_divergence_test
