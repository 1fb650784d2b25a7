// Harmonics and Bessel functions against the standard library's special functions,
// numerical integration and analytic values.
#include "platform/tests/scratch.h"
#include "numerics/QZTV_Spherical_Harmonics.h"

#include "platform/units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace harmonics_test {

using namespace QZTV_Spherical_Harmonics;

namespace {
// acos(-1) gives pi to double precision; the degree-based cases below are turned into radians with
// it.
const double kPi = std::acos(-1.0);

// Orthonormal real harmonic with the Condon-Shortley phase, from std::sph_legendre.
double Reference_Ylm(int l, int m, int parity, double theta, double phi) {
  // sph_legendre takes theta itself, in radians, and already contains the (-1)^m phase, so no sign
  // is added here.
  const double y = std::sph_legendre(unsigned(l), unsigned(m), theta);
  // With m = 0 the azimuthal factor is cos(0) = 1 or sin(0) = 0, and the sqrt(2) below must not be
  // applied.
  if (m == 0) return parity >= 1 ? y : 0.0;
  // cos^2 and sin^2 average to 1/2 over phi, so sqrt(2) restores unit norm for m > 0. A parity
  // below 1 selects the sine.
  return std::sqrt(2.0) * y * (parity >= 1 ? std::cos(m * phi) : std::sin(m * phi));
}

// Angles are in radians. r lets a caller pass a vector that is not of unit length; the narrowing
// to float adds rounding that the tolerances have to absorb.
std::array<float, 3> Direction(double theta, double phi, double r = 1.0) {
  return {float(r * std::sin(theta) * std::cos(phi)), float(r * std::sin(theta) * std::sin(phi)),
          float(r * std::cos(theta))};
}
}  // namespace

TEST(Legendre, AgainstStandardLibrary) {
  // By hand: P_2^2 = 3(1 - x^2) = 3 * 0.75 = 2.25, and P_3^1 = -1.5(5x^2 - 1)sqrt(1 - x^2) = -1.5
  // * 0.25 * 0.8660254.
  EXPECT_NEAR(Associated_Legendre(2, 2, 0.5f), 2.25f, 1e-6);
  EXPECT_NEAR(Associated_Legendre(3, 1, 0.5f), -0.3247595f, 1e-6);
  for (int l = 0; l <= 10; ++l)
    for (int m = 0; m <= l; ++m)
      for (float x : {-0.9f, -0.3f, 0.0f, 0.45f, 0.99f, 1.0f}) {
        // the standard function leaves out the (-1)^m phase
        const double ref = (m % 2 ? -1.0 : 1.0) * std::assoc_legendre(unsigned(l), unsigned(m), double(x));
        // The tolerance is absolute up to magnitude 1 and relative above it. P_10^10(0) is
        // 654729075, where a fixed 2e-5 would be far finer than a float can resolve.
        EXPECT_NEAR(Associated_Legendre(l, m, x), ref, 2e-5 * std::max(1.0, std::fabs(ref))) << l << " " << m << " " << x;
      }
  // Arguments outside the domain (|x| > 1, m > l, m < 0) give exactly zero, not an error.
  EXPECT_EQ(Associated_Legendre(2, 1, 1.5f), 0.0f);
  EXPECT_EQ(Associated_Legendre(2, 3, 0.5f), 0.0f);
  EXPECT_EQ(Associated_Legendre(2, -1, 0.5f), 0.0f);
}

TEST(RealSphericalHarmonics, AgainstStandardLibraryInBothForms) {
  for (int l = 0; l <= 12; ++l)
    for (int m = 0; m <= l; ++m)
      for (int parity : {1, -1})
        for (auto [th, ph] : {std::pair{30.0, 20.0}, {75.0, 140.0}, {120.0, -60.0}, {170.0, 300.0}}) {
          const double ref = Reference_Ylm(l, m, parity, th * kPi / 180, ph * kPi / 180);
          const double tol = 3e-5 * std::max(1.0, std::fabs(ref));
          // Length 2.5 makes the vector form normalise its argument; without that, the result
          // would be off for l > 0. The angle form on the next line takes degrees, hence no
          // conversion there.
          const float yv = Real_Spherical_Harmonic(l, m, parity, Direction(th * kPi / 180, ph * kPi / 180, 2.5));
          const float ya = Real_Spherical_Harmonic_Angles(l, m, parity, float(th), float(ph));
          // The two forms differ at l = 0 with parity -1: the vector form still returns the
          // constant, while the angle form follows the reference and gives 0.
          if (l == 0) {
            EXPECT_EQ(yv, 0.28209478f);  // whatever the parity
          } else {
            EXPECT_NEAR(yv, ref, tol) << l << " " << m << " " << parity << " " << th;
          }
          EXPECT_NEAR(ya, ref, tol) << l << " " << m << " " << parity << " " << th;
        }
}

TEST(RealSphericalHarmonics, QuotedValuesAndSpecialDirections) {
  // Degree 0 has no angular dependence, so even the zero vector, which has no direction, is
  // accepted.
  EXPECT_EQ(Real_Spherical_Harmonic(0, 0, -1, {0, 0, 0}), 0.28209478f);
  // sqrt(3 / (4 pi)) = 0.4886025. The two m = 1 values below are negative through the (-1)^m
  // phase, and m = 2 is positive again.
  EXPECT_NEAR(Real_Spherical_Harmonic(1, 0, 1, {0, 0, 2}), 0.4886025f, 1e-7);
  EXPECT_NEAR(Real_Spherical_Harmonic(1, 1, 1, {1, 0, 0}), -0.4886025f, 1e-7);
  EXPECT_NEAR(Real_Spherical_Harmonic(1, 1, -1, {0, 1, 0}), -0.4886025f, 1e-7);
  EXPECT_NEAR(Real_Spherical_Harmonic(2, 2, 1, {1, 0, 0}), 0.5462742f, 1e-7);
  EXPECT_EQ(Real_Spherical_Harmonic(3, 0, 0, {0.3f, 0.4f, 0.5f}), 0.0f);  // sin(0)
  // This vector is about 1.7e-3 long. For l > 0 so short a vector is answered with zero instead of
  // being scaled up to a direction.
  EXPECT_EQ(Real_Spherical_Harmonic(2, 1, 1, {1e-3f, 1e-3f, 1e-3f}), 0.0f);
  EXPECT_EQ(Real_Spherical_Harmonic(2, 3, 1, {1, 0, 0}), 0.0f);
  // a direction within 2e-5 of unit length is used as it is
  const std::array<float, 3> near_unit{0.0f, 0.6f, 0.80000001f};
  // The comparison is exact: the product is formed in double and rounded to float once, so a
  // change in the order of operations can show up here.
  EXPECT_EQ(Real_Spherical_Harmonic(1, 0, 1, near_unit), float(double(0.80000001f) * std::sqrt(3.0) / 3.544907808303833));
}

TEST(RealSphericalHarmonics, DensityNormalisedForm) {
  // 1/(4 pi) = 0.0795775 makes the l = 0 density integrate to 1. For l = 1 the integral of |cos
  // theta| is 2 pi, so 1/pi = 0.3183099 gives 2.
  EXPECT_NEAR(Real_Spherical_Harmonic_L10(0, 0, 1, {1, 2, 3}), 0.07957748f, 1e-8);
  // Unlike Real_Spherical_Harmonic, this form does give zero for parity -1 at degree 0.
  EXPECT_EQ(Real_Spherical_Harmonic_L10(0, 0, -1, {1, 2, 3}), 0.0f);
  EXPECT_NEAR(Real_Spherical_Harmonic_L10(1, 0, 1, {0, 0, 1}), 0.3183099f, 1e-7);
  // An m = 0 harmonic does not vanish on the z axis, so this zero comes from the degree limit and
  // not from the direction.
  EXPECT_EQ(Real_Spherical_Harmonic_L10(11, 0, 1, {0, 0, 1}), 0.0f);
  EXPECT_EQ(Real_Spherical_Harmonic_L10(11, 11, 1, {0, 0, 1}), 0.0f);
  // kind 2 uses its own tabled factors
  const std::array<float, 3> d{0.3f, -0.5f, 0.8f};
  EXPECT_FLOAT_EQ(Real_Spherical_Harmonic_L10(9, 9, -1, d),
                  float(double(Real_Spherical_Harmonic(9, 9, -1, d)) * 0.86356676));
  EXPECT_FLOAT_EQ(Real_Spherical_Harmonic_L10(9, 9, 1, d),
                  float(double(Real_Spherical_Harmonic(9, 9, 1, d)) * 0.86356682));
  // the factors are the density normalisation (integral of |d| over the sphere 2 for l > 0)
  // to a few parts in 1e5: check one by quadrature
  double integral = 0.0;
  // Midpoint rule on a 400 x 400 grid; the half-step offsets keep the samples off the poles.
  const int nt = 400, np = 400;
  for (int i = 0; i < nt; ++i)
    for (int j = 0; j < np; ++j) {
      const double th = (i + 0.5) * kPi / nt, ph = (j + 0.5) * 2 * kPi / np;
      // The absolute value is essential, since the signed integral of a harmonic with l > 0 is
      // zero. sin(th) is the area element of the sphere.
      integral += std::fabs(Real_Spherical_Harmonic_L10(2, 1, 1, Direction(th, ph))) * std::sin(th) * (kPi / nt) * (2 * kPi / np);
    }
  EXPECT_NEAR(integral, 2.0, 1e-3);
}

TEST(SphericalBessel, QuotedValuesAndStandardLibrary) {
  std::vector<double> sj(30, -7.0), dj(30, -7.0);
  int nm = -1;
  Spherical_Bessel_Functions(3, 1.0, nm, sj, dj);
  // nm returns the highest order computed. Here the request limits it, because the arrays have
  // room for 30 entries.
  EXPECT_EQ(nm, 3);
  // j_0(1) = sin 1 and j_1(1) = sin 1 - cos 1. The derivatives follow from them: j_0' = -j_1 and
  // j_1' = j_0 - 2 j_1 = 0.8414710 - 0.6023374 = 0.2391336.
  const double sj_want[] = {0.8414709848, 0.3011686789, 0.0620350520, 0.0090065811};
  const double dj_want[] = {-0.3011686789, 0.2391336269, 0.1150635229, 0.0260087275};
  for (int k = 0; k <= 3; ++k) {
    EXPECT_NEAR(sj[std::size_t(k)], sj_want[k], 1e-10);
    EXPECT_NEAR(dj[std::size_t(k)], dj_want[k], 1e-10);
  }
  Spherical_Bessel_Functions(1, 2.0, nm, sj, dj);
  EXPECT_EQ(nm, 1);
  EXPECT_NEAR(sj[0], 0.4546487134, 1e-10);
  EXPECT_NEAR(sj[1], 0.4353977750, 1e-10);
  EXPECT_NEAR(dj[0], -0.4353977750, 1e-10);
  EXPECT_NEAR(dj[1], 0.0192509384, 1e-10);

  for (double x : {0.05, 0.7, 3.0, 12.5, 40.0})
    for (int n : {2, 5, 19, 25}) {
      Spherical_Bessel_Functions(n, x, nm, sj, dj);
      // The loop runs to nm and not to n, since entries above nm carry no result.
      for (int k = 0; k <= nm; ++k) {
        const double ref = std::sph_bessel(unsigned(k), x);
        // The absolute term governs high orders at small x, where j_k is far below 1e-12; the
        // relative term takes over for values of ordinary size.
        EXPECT_NEAR(sj[std::size_t(k)], ref, 1e-12 + 1e-9 * std::fabs(ref)) << "x " << x << " k " << k;
        // derivative j_k' = j_{k-1} - (k+1)/x j_k
        if (k > 0) {
          const double dref = std::sph_bessel(unsigned(k - 1), x) - (k + 1) / x * ref;
          EXPECT_NEAR(dj[std::size_t(k)], dref, 1e-11 + 1e-8 * std::fabs(dref));
        }
      }
    }
}

TEST(SphericalBessel, LimitAtZeroAndLimitedOrder) {
  std::vector<double> sj(5, -7.0), dj(5, -7.0);
  int nm = -1;
  // So small an argument takes the limit at zero: j_0 = 1, the higher orders vanish, and the one
  // non-zero derivative is j_1' = 1/3.
  Spherical_Bessel_Functions(4, 1e-31, nm, sj, dj);
  EXPECT_EQ(nm, 4);
  EXPECT_EQ(sj, (std::vector<double>{1, 0, 0, 0, 0}));
  EXPECT_EQ(dj, (std::vector<double>{0, 0.3333333333333333, 0, 0, 0}));
  std::vector<double> s2(2, -7.0), d2(2, -7.0);
  // Even an order-0 request writes entry 1 of the derivative array at zero, which is why these
  // arrays hold two elements.
  Spherical_Bessel_Functions(0, 0.0, nm, s2, d2);
  EXPECT_EQ(nm, 0);
  EXPECT_EQ(d2[1], 0.3333333333333333);

  std::vector<double> big(201), dbig(201);
  Spherical_Bessel_Functions(200, 0.5, nm, big, dbig);
  // Order 200 cannot be reached at x = 0.5, so nm comes back lowered. A caller must read nm before
  // using the high entries.
  EXPECT_EQ(nm, 92);
  // j_10(0.5) is about 7e-14, so an absolute tolerance would accept zero; the ratio tests the
  // digits.
  EXPECT_NEAR(big[10] / std::sph_bessel(10u, 0.5), 1.0, 1e-10);

  // arrays shorter than the requested order limit it instead of being overrun
  std::vector<double> s6(6, -7.0), d6(6, -7.0);
  Spherical_Bessel_Functions(10, 1.0, nm, s6, d6);
  // Six elements hold orders 0 to 5.
  EXPECT_EQ(nm, 5);
  EXPECT_NEAR(s6[5], std::sph_bessel(5u, 1.0), 1e-14);
  std::vector<double> s1(1, -7.0), d1(1, -7.0);
  Spherical_Bessel_Functions(0, 1.0, nm, s1, d1);
  // One element is too short even for order 0: nm = -1 says that nothing was computed, and the -7
  // prefill shows the array was left alone.
  EXPECT_EQ(nm, -1);
  EXPECT_EQ(s1[0], -7.0);
}

TEST(SphericalBessel, StartOrders) {
  EXPECT_EQ(Bessel_Start_Order_Magnitude(1.0, 200), 105);
  EXPECT_EQ(Bessel_Start_Order_Precision(1.0, 10, 15), 25);
  // The expected value is 0.899 + 8.665, about 9.56.
  EXPECT_NEAR(Bessel_Start_Estimate(10, 1.0), 0.5 * std::log10(62.8) - 10 * std::log10(0.136), 1e-12);
}

TEST(SlaterIntegral, QuotedValuesAndQuadrature) {
  // The integrand is r^(N+2) exp(-zeta r) j_l(k r). For N = -1, l = 0 it integrates to 1/(zeta^2 +
  // k^2) = 1/(4 + 2.25).
  EXPECT_NEAR(Slater_Bessel_Integral(-1, 0, 2.0f, 1.5f), 1.0f / 6.25f, 1e-7);
  // 2 zeta / (zeta^2 + k^2)^2 = 4 / 39.0625 = 0.1024.
  EXPECT_NEAR(Slater_Bessel_Integral(0, 0, 2.0f, 1.5f), 0.1024f, 1e-7);
  EXPECT_NEAR(Slater_Bessel_Integral(2, 1, 3.0f, 2.0f), 0.02296838f, 1e-8);
  EXPECT_NEAR(Slater_Bessel_Integral(5, 4, 2.0f, 1.0f), 2.113536f, 1e-5);
  // This case and the next have N = l - 2, one step below the N = l - 1 case computed above. Zero
  // there marks an unsupported pair and is not the value of the integral.
  EXPECT_EQ(Slater_Bessel_Integral(2, 4, 2.0f, 1.0f), 0.0f);
  EXPECT_EQ(Slater_Bessel_Integral(-2, 0, 2.0f, 1.0f), 0.0f);
  EXPECT_EQ(Slater_Bessel_Integral(2, -1, 2.0f, 1.0f), 0.0f);

  // independent quadrature of r^(N+2) exp(-zeta r) j_l(k r)
  for (auto [N, l, zeta, k] : {std::tuple{4, 2, 2.5, 1.7}, {6, 3, 3.0, 4.0}, {3, 0, 1.5, 0.5}, {7, 7, 4.0, 2.0}}) {
    double sum = 0.0;
    const double h = 1e-3;
    // Both end points can be left out: the integrand is zero at r = 0, and at r = 60 the slowest
    // decay, exp(-1.5 * 60), is negligible.
    for (int i = 1; i < 60000; ++i) {
      const double r = i * h;
      sum += std::pow(r, N + 2) * std::exp(-zeta * r) * std::sph_bessel(unsigned(l), k * r) * h;
    }
    const float got = Slater_Bessel_Integral(N, l, float(zeta), float(k));
    EXPECT_NEAR(got, sum, 1e-5 * std::fabs(sum) + 1e-7) << N << " " << l;
  }
  // degrees whose factorial leaves the 4-byte range still give the integral
  EXPECT_GT(Slater_Bessel_Integral(14, 13, 3.0f, 2.0f), 0.0f);
  EXPECT_TRUE(std::isfinite(Slater_Bessel_Integral(14, 13, 3.0f, 2.0f)));
}

TEST(CubicHarmonics, SymmetryAndValues) {
  const float x = 0.3f, y = -0.5f, z = 0.7f;
  const float k4 = Cubic_Harmonic_Value(4, 1, {x, y, z});
  EXPECT_NEAR(Cubic_Harmonic_Value(4, 1, {y, z, x}), k4, 2e-6);
  EXPECT_NEAR(Cubic_Harmonic_Value(4, 1, {y, x, z}), k4, 2e-6);
  EXPECT_NEAR(Cubic_Harmonic_Value(4, 1, {-x, y, z}), k4, 2e-6);
  // The second degree-6 function keeps its value under cyclic permutation but changes sign when
  // two axes are swapped.
  EXPECT_NEAR(Cubic_Harmonic_Value(6, 2, {y, x, z}), -Cubic_Harmonic_Value(6, 2, {x, y, z}), 2e-6);
  // Degree 3 is proportional to xyz, hence odd in each coordinate.
  const float k3 = Cubic_Harmonic_Value(3, 1, {x, y, z});
  EXPECT_NEAR(Cubic_Harmonic_Value(3, 1, {y, z, x}), k3, 2e-6);
  EXPECT_NEAR(Cubic_Harmonic_Value(3, 1, {-x, y, z}), -k3, 2e-6);
  // On an axis only the m = 0 part survives: sqrt(7/12) * 3 / (2 sqrt(pi)) = 0.7637626 * 0.8462844
  // = 0.6463603.
  EXPECT_NEAR(Cubic_Harmonic_Value(4, 1, {0, 0, 1}), 0.6463603f, 1e-6);
  EXPECT_NEAR(Cubic_Harmonic_Value(4, 1, {1, 0, 0}), 0.6463603f, 1e-6);
  EXPECT_EQ(Cubic_Harmonic_Value(0, 2, {0, 0, 0}), 0.28209478f);
  // Degrees that are not covered, negative ones included, give zero without an error.
  for (int l : {5, 11, 21, 1, -2}) EXPECT_EQ(Cubic_Harmonic_Value(l, 1, {x, y, z}), 0.0f);
  // Indices 0 and -1 select the same function as 2, so a wrong index is not reported.
  EXPECT_EQ(Cubic_Harmonic_Value(6, 2, {x, y, z}), Cubic_Harmonic_Value(6, 0, {x, y, z}));
  EXPECT_EQ(Cubic_Harmonic_Value(6, 2, {x, y, z}), Cubic_Harmonic_Value(6, -1, {x, y, z}));
}

TEST(CubicHarmonics, InvariantUnderTheRotationsOf23ForEveryDegree) {
  // the three-fold axis along (1,1,1) permutes x, y, z; the two-fold along z negates x and y
  const std::array<float, 3> d{0.21f, -0.63f, 0.35f};
  for (int l : {3, 4, 6, 7, 8, 9, 10, 12, 14, 16, 18, 20})
    for (int j : {1, 2}) {
      const float v = Cubic_Harmonic_Value(l, j, d);
      EXPECT_NEAR(Cubic_Harmonic_Value(l, j, {d[1], d[2], d[0]}), v, 3e-5) << l << " " << j;
      EXPECT_NEAR(Cubic_Harmonic_Value(l, j, {-d[0], -d[1], d[2]}), v, 3e-5) << l << " " << j;
      EXPECT_NEAR(Cubic_Harmonic_Value(l, j, {d[0], -d[1], -d[2]}), v, 3e-5) << l << " " << j;
    }
}

TEST(CubicHarmonics, AngleFormAgreesWithVectorForm) {
  for (int l : {0, 3, 4, 6, 7, 8, 9, 10})
    for (int j : {1, 2})
      for (auto [th, ph] : {std::pair{0.0f, 0.0f}, {35.0f, 20.0f}, {100.0f, 250.0f}}) {
        // Degrees go in here, while Direction on the next line needs radians.
        const float va = Cubic_Harmonic_Angles(l, j, th, ph);
        const float vv = Cubic_Harmonic_Value(l, j, Direction(th * kPi / 180, ph * kPi / 180));
        EXPECT_NEAR(va, vv, 2e-5) << l << " " << j << " " << th;
      }
  EXPECT_EQ(Cubic_Harmonic_Angles(12, 1, 30.0f, 40.0f), 0.0f);
}

TEST(CubicHarmonics, AllowedPairsPerPointGroup) {
  std::array<std::array<int, 2>, 11> lj{};
  int n = -1;
  // Raising the flag first proves that a successful call clears it.
  Harmonics_Error_Flag = true;
  pikout_lj_cubic("23", lj, n);
  EXPECT_FALSE(Harmonics_Error_Flag);
  EXPECT_EQ(n, 11);
  EXPECT_EQ(lj[10], (std::array<int, 2>{10, 2}));

  const std::string path = test_scratch::Path("pikout_cubic.txt");
  // The list goes to a numbered unit. It has to be closed before the file is read back, or
  // buffered lines could be missing.
  ASSERT_EQ(platform::Open_Unit(61, path, {platform::File_Status::Replace}), 0);
  // Trailing blanks in the group name are ignored; the rejected names further down show that a
  // leading blank or another case is not.
  pikout_lj_cubic("m3m   ", lj, n, 61);
  platform::Close_Unit(61);
  EXPECT_EQ(n, 5);
  std::ifstream in(path);
  std::string l1, l2, l3;
  std::getline(in, l1);
  std::getline(in, l2);
  std::getline(in, l3);
  EXPECT_EQ(l1, " => Allowed cubic harmonics for point group < Oh, m3m >");
  EXPECT_EQ(l2, " => Five coefficients");
  EXPECT_EQ(l3, "  (  0  1)  (  4  1)  (  6  1)  (  8  1)  ( 10  1)");
  std::remove(path.c_str());

  for (const char* bad : {" m3m", "M3M", "m-3m"}) {
    std::array<std::array<int, 2>, 11> keep{};
    // These marker values reveal whether a rejected name leaves both outputs as they were.
    keep[0] = {7, 7};
    int nk = 42;
    pikout_lj_cubic(bad, keep, nk, 6);
    EXPECT_TRUE(Harmonics_Error_Flag) << bad;
    EXPECT_EQ(Harmonics_Error_Message, " Wrong cubic point group passed to subroutine: pikout_lj_cubic ");
    EXPECT_EQ(nk, 42);
    EXPECT_EQ(keep[0], (std::array<int, 2>{7, 7}));
  }
  // The error state is global and outlives the call, so it is reset here before other tests see
  // it.
  Init_Err_Harmonics();
  EXPECT_FALSE(Harmonics_Error_Flag);
  EXPECT_TRUE(Harmonics_Error_Message.empty());
}

}  // namespace harmonics_test
