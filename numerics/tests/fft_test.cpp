// The transforms are checked against a direct discrete Fourier transform in double
// precision, applied one dimension at a time.
#include "numerics/QZTV_FFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numeric>
#include <vector>

namespace fft_test {

using namespace QZTV_FFT;
using cd = std::complex<double>;

namespace {

// Direct DFT along dimension d (1-based) of a packed array: X(k) = sum x(j) exp(sign 2 pi i jk/n).
std::vector<cd> Direct_Dft(const std::vector<cd>& x, const std::vector<int>& ext, int d, int sign) {
  // The packed array has its first index fastest, so element j of a line along d sits at a + inner
  // * (j + n * o), where a counts the positions in the dimensions before d and o those after it.
  // For extents {3, 4} and d = 2, inner is 3, n is 4 and outer is 1, so the line starting at a = 1
  // reads elements 1, 4, 7 and 10.
  const int n = ext[std::size_t(d - 1)];
  long long inner = 1;
  for (int e = 0; e < d - 1; ++e) inner *= ext[std::size_t(e)];
  const long long total = static_cast<long long>(x.size());
  const long long outer = total / (inner * n);
  std::vector<cd> y(x.size());
  const double pi = std::acos(-1.0);
  for (long long o = 0; o < outer; ++o)
    for (long long a = 0; a < inner; ++a)
      for (int k = 0; k < n; ++k) {
        cd s = 0.0;
        // The product j k is reduced modulo n before it becomes an angle, which keeps the phase
        // below one turn and the reference accurate for long lines. The sum is left unscaled; each
        // caller applies the factor of the transform it checks.
        for (int j = 0; j < n; ++j)
          s += x[std::size_t(a + inner * (j + n * o))] * std::polar(1.0, sign * 2.0 * pi * double((long long)j * k % n) / n);
        y[std::size_t(a + inner * (k + n * o))] = s;
      }
  return y;
}

// Repeatable values from a linear congruential generator that relies on unsigned wrap-around. The
// same seed gives the same data on every platform with a 32-bit unsigned, so a failure can be
// reproduced.
std::vector<Complex_SP> Random_Values(std::size_t n, unsigned seed) {
  std::vector<Complex_SP> v(n);
  unsigned s = seed;
  auto next = [&s]() {
    s = s * 1103515245u + 12345u;
    // Sixteen middle bits of the state are used, as the lowest bits of such a generator have short
    // periods. The result lies in [-0.5, 0.5).
    return float((s >> 8) & 0xffff) / 65536.0f - 0.5f;
  };
  for (auto& z : v) {
    // The real part is drawn in its own statement because the order in which two next() calls
    // within one argument list run is unspecified, and the data would then depend on the compiler.
    const float re = next();
    z = Complex_SP(re, next());
  }
  return v;
}

std::vector<cd> Widen(const std::vector<Complex_SP>& v) { return std::vector<cd>(v.begin(), v.end()); }

// Largest deviation relative to the largest reference magnitude.
double Relative_Error(const std::vector<Complex_SP>& got, const std::vector<cd>& ref) {
  // The tiny starting value of rmax keeps the final division defined when the reference is all
  // zero.
  double dmax = 0.0, rmax = 1e-30;
  EXPECT_EQ(got.size(), ref.size());
  // EXPECT_EQ above does not leave the function, so the loop has to stop at the shorter of the two
  // lengths itself.
  for (std::size_t i = 0; i < got.size() && i < ref.size(); ++i) {
    dmax = std::max(dmax, std::abs(cd(got[i]) - ref[i]));
    rmax = std::max(rmax, std::abs(ref[i]));
  }
  return dmax / rmax;
}

void Expect_Values(const std::vector<Complex_SP>& got, const std::vector<cd>& want, double tol = 1e-6) {
  // ASSERT_EQ returns from this helper and not from the calling test. It is needed before the
  // loop, which indexes want by the length of got.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].real(), want[i].real(), tol) << "element " << i;
    EXPECT_NEAR(got[i].imag(), want[i].imag(), tol) << "element " << i;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Mixed-radix transform
// ---------------------------------------------------------------------------------------

TEST(MixedRadixFFT, SmallExamples) {
  // A unit value at index 1 yields the kernel itself, exp(-2 pi i k / 4) = 1, -i, -1, i, times
  // 1/sqrt(4) = 0.5. The inverse conjugates the phases but keeps the same factor, so this family
  // is scaled symmetrically, unlike HFFT and FFT_Power2.
  const std::vector<Complex_SP> delta0{1, 0, 0, 0}, delta1{0, 1, 0, 0};
  Expect_Values(FFT_Transform(delta0), {0.5, 0.5, 0.5, 0.5});
  Expect_Values(FFT_Transform(delta1), {0.5, cd(0, -0.5), -0.5, cd(0, 0.5)});
  Expect_Values(FFT_Transform(delta1, std::nullopt, true), {0.5, cd(0, 0.5), -0.5, cd(0, -0.5)});
}

TEST(MixedRadixFFT, AgreesWithDirectTransformForManyLengths) {
  // square factors, middle factors, general odd factors (7, 11, 13, 97), repeated odd factor (49)
  for (int n : {2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 16, 25, 27, 30, 32, 36, 48, 49, 60, 64, 72, 97, 100, 210, 360,
                1000, 1024, 2310, 4096}) {
    const auto x = Random_Values(std::size_t(n), unsigned(n));
    for (bool inverse : {false, true}) {
      auto ref = Direct_Dft(Widen(x), {n}, 1, inverse ? 1 : -1);
      for (auto& z : ref) z /= std::sqrt(double(n));
      // Starting from a value that is not a success code shows that the call itself writes the 0
      // expected below.
      FFT_Status = 99;
      const auto got = FFT_Transform(x, std::nullopt, inverse);
      EXPECT_EQ(FFT_Status, 0);
      // The allowance grows with the number of stages, about log2(n): 3e-6 for n = 2 and 2.5e-5
      // for n = 4096.
      EXPECT_LT(Relative_Error(got, ref), 2e-6 * std::log2(double(n)) + 1e-6) << "n = " << n << " inverse " << inverse;
    }
  }
}

TEST(MixedRadixFFT, ForwardThenInverseRestores) {
  const auto x = Random_Values(360, 7);
  // Each direction contributes 1/sqrt(n), so the pair restores the input with no further factor.
  const auto y = FFT_Transform(FFT_Transform(x), std::nullopt, true);
  EXPECT_LT(Relative_Error(y, Widen(x)), 1e-5);
}

TEST(MixedRadixFFT, MultiDimensionalAgreesWithDirectTransform) {
  // the extents put square factors and middle factors on inner and outer dimensions
  const std::vector<std::array<int, 3>> shapes{{3, 16, 5}, {5, 12, 4}, {8, 30, 3}, {7, 60, 2}, {4, 72, 3}, {6, 10, 9}, {16, 2, 36}};
  for (const auto& sh : shapes) {
    Complex_Array<3> a;
    a.Extents = sh;
    a.Values = Random_Values(std::size_t(sh[0] * sh[1] * sh[2]), unsigned(sh[0] + 10 * sh[1]));
    std::vector<cd> ref = Widen(a.Values);
    const std::vector<int> ext(sh.begin(), sh.end());
    // The multi-dimensional transform separates into one-dimensional ones, so the reference can
    // take the dimensions one after another; the scale then uses the product of all three extents.
    for (int d = 1; d <= 3; ++d) ref = Direct_Dft(ref, ext, d, -1);
    for (auto& z : ref) z /= std::sqrt(double(sh[0] * sh[1] * sh[2]));
    const auto got = FFT_Transform(a);
    EXPECT_EQ(got.Extents, sh);
    EXPECT_LT(Relative_Error(got.Values, ref), 1e-5) << sh[0] << "x" << sh[1] << "x" << sh[2];
  }
}

TEST(MixedRadixFFT, ChosenDimensionsAndScale) {
  Complex_Array<2> a;
  a.Extents = {3, 4};
  a.Values = Random_Values(12, 3);
  // Dimensions are numbered from 1. The scale takes the listed extents alone, here 1/sqrt(4) and
  // not 1/sqrt(12).
  const std::vector<int> dims{2};
  auto ref = Direct_Dft(Widen(a.Values), {3, 4}, 2, -1);
  for (auto& z : ref) z *= 0.5;  // 1/sqrt(4)
  EXPECT_LT(Relative_Error(FFT_Transform(a, dims).Values, ref), 1e-6);

  // a dimension listed twice is transformed twice: x(j) comes back as x(-j)
  const std::vector<int> twice{1, 1};
  // Two forward passes over length 3 give 3 x(-j), and the extent enters the scale twice as well,
  // 1/sqrt(3 * 3), so the factors cancel.
  const auto back = FFT_Transform(a, twice);
  for (int j = 0; j < 3; ++j)
    for (int c = 0; c < 4; ++c) {
      // Index -j modulo 3: row 0 stays, rows 1 and 2 change places.
      const Complex_SP want = a.Values[std::size_t((3 - j) % 3 + 3 * c)];
      EXPECT_NEAR(back.Values[std::size_t(j + 3 * c)].real(), want.real(), 1e-6);
      EXPECT_NEAR(back.Values[std::size_t(j + 3 * c)].imag(), want.imag(), 1e-6);
    }

  // entries of Dims beyond the rank are ignored
  const std::vector<int> longer{2, 1, 7, 9};
  // With rank 2 the first two entries count, so both lists ask for the same passes in the same
  // order and the results can be compared exactly.
  const std::vector<int> both{2, 1};
  EXPECT_EQ(FFT_Transform(a, longer).Values, FFT_Transform(a, both).Values);
}

TEST(MixedRadixFFT, EmptyDimsAndDegenerateExtents) {
  Complex_Array<2> a;
  a.Extents = {1, 5};
  a.Values = Random_Values(5, 11);
  FFT_Status = 42;
  const std::vector<int> none;
  // An empty list differs from std::nullopt: nullopt selects every dimension, an empty list none.
  // The values come back unscaled and FFT_Status keeps its earlier 42.
  const auto same = FFT_Transform(a, none);
  EXPECT_EQ(same.Values, a.Values);
  EXPECT_EQ(FFT_Status, 42);

  // an extent of 1 is left as it is but counts in the scale
  const std::vector<int> first{1};
  // The factor for this dimension is 1/sqrt(1) = 1, which is why exact equality holds.
  const auto scaled = FFT_Transform(a, first);
  EXPECT_EQ(scaled.Values, a.Values);

  EXPECT_TRUE(FFT_Transform(std::vector<Complex_SP>{}).empty());
}

TEST(MixedRadixFFT, HigherRankMatchesDirect) {
  Complex_Array<7> a;
  a.Extents = {2, 1, 3, 1, 5, 1, 4};
  a.Values = Random_Values(120, 5);
  std::vector<cd> ref = Widen(a.Values);
  const std::vector<int> ext(a.Extents.begin(), a.Extents.end());
  // Listed out of order on purpose of coverage: dimensions 7, 3 and 5 have extents 4, 3 and 5,
  // giving the scale 1/sqrt(60). Dimension 1, of extent 2, is not listed and stays untransformed.
  const std::vector<int> dims{7, 3, 5};
  for (int d : dims) ref = Direct_Dft(ref, ext, d, 1);
  for (auto& z : ref) z /= std::sqrt(60.0);
  EXPECT_LT(Relative_Error(FFT_Transform(a, dims, true).Values, ref), 1e-5);
}

TEST(MixedRadixFFT, FlatFormInPlaceWithStride) {
  // a 6 x 5 array stored in every second element of a longer buffer
  auto buf = Random_Values(60, 21);
  const auto orig = buf;
  std::vector<Complex_SP> packed(30);
  for (int i = 0; i < 30; ++i) packed[std::size_t(i)] = buf[std::size_t(2 * i)];
  auto ref = Direct_Dft(Direct_Dft(Widen(packed), {6, 5}, 1, -1), {6, 5}, 2, -1);
  for (auto& z : ref) z /= std::sqrt(30.0);
  const std::vector<int> shape{6, 5};
  int status = -7;
  // The last argument is the stride: value i of the 6 x 5 array lives at buf[2 * i], so the 30
  // values span the 60 elements. Shape and scale refer to the 30 values, not to the buffer length.
  FFT_Transform_Flat(buf, shape, std::nullopt, false, &status, 2);
  EXPECT_EQ(status, 0);
  std::vector<Complex_SP> got(30);
  for (int i = 0; i < 30; ++i) {
    got[std::size_t(i)] = buf[std::size_t(2 * i)];
    // The elements between the strided ones must stay bit for bit the same, hence EXPECT_EQ and no
    // tolerance.
    EXPECT_EQ(buf[std::size_t(2 * i + 1)], orig[std::size_t(2 * i + 1)]);
  }
  EXPECT_LT(Relative_Error(got, ref), 1e-5);
}

TEST(MixedRadixFFT, DimensionPassAlongOuterDimension) {
  // 4 x 9: the second dimension's values lie 4 apart, unscaled
  auto data = Random_Values(36, 8);
  const auto ref = Direct_Dft(Widen(data), {4, 9}, 2, 1);
  int status = -1;
  // The arguments are the total count 36, the length N = 9 and the span 36. Span / N = 4 is the
  // distance between neighbours along the line. A single pass applies no scale, so the reference
  // is not divided either.
  FFT_Dimension_Pass(data, 36, 9, 36, true, &status);
  EXPECT_EQ(status, 0);
  EXPECT_LT(Relative_Error(data, ref), 1e-5);

  // N < 2 returns at once without writing the status
  status = 123;
  FFT_Dimension_Pass(data, 36, 1, 4, false, &status);
  EXPECT_EQ(status, 123);
}

TEST(MixedRadixFFT, ImpossibleArgumentsAreRefusedWithoutTouchingData) {
  auto data = Random_Values(12, 4);
  const auto orig = data;
  // The status is set back to 0 before each call so that a refusal left over from the previous one
  // cannot satisfy the next check. The data are compared once, after all five calls.
  int status = 0;
  FFT_Dimension_Pass(data, 12, 5, 12, false, &status);  // span not a multiple of N
  EXPECT_EQ(status, FFT_Bad_Argument);
  status = 0;
  FFT_Dimension_Pass(data, 24, 4, 4, false, &status);  // more values than the data hold
  EXPECT_EQ(status, FFT_Bad_Argument);
  status = 0;
  // Dimension 3 is refused here because it stands among the first two entries of a rank 2 list; in
  // ChosenDimensionsAndScale the 7 and 9 come after those entries and are not looked at. Dimension
  // 0 is refused because numbering starts at 1.
  const std::vector<int> neg{-3, 4}, shape{3, 4}, bad_dim{3}, zero_dim{0};
  FFT_Transform_Flat(data, neg, std::nullopt, false, &status);
  EXPECT_EQ(status, FFT_Bad_Argument);
  status = 0;
  FFT_Transform_Flat(data, shape, bad_dim, false, &status);
  EXPECT_EQ(status, FFT_Bad_Argument);
  status = 0;
  const std::vector<int> big{3, 5};
  FFT_Transform_Flat(data, big, std::nullopt, false, &status);  // Data shorter than Ntot
  EXPECT_EQ(status, FFT_Bad_Argument);
  EXPECT_EQ(data, orig);

  Complex_Array<2> a;
  a.Extents = {3, 4};
  a.Values = orig;
  FFT_Status = 0;
  // The form returning a value has no status argument: it hands back the input values unchanged
  // and reports through FFT_Status.
  EXPECT_EQ(FFT_Transform(a, zero_dim).Values, orig);
  EXPECT_EQ(FFT_Status, FFT_Bad_Argument);

  // an empty array with a long listed dimension has nothing to transform
  Complex_Array<2> e;
  e.Extents = {0, 8};
  FFT_Status = 0;
  EXPECT_TRUE(FFT_Transform(e).Values.empty());
  EXPECT_EQ(FFT_Status, 0);
}

// ---------------------------------------------------------------------------------------
// HFFT
// ---------------------------------------------------------------------------------------

namespace {
Complex_Array<3> Grid(int n1, int n2, int n3) {
  Complex_Array<3> g;
  g.Extents = {n1, n2, n3};
  // Converting the first factor makes the whole product std::size_t arithmetic, so it is not
  // limited by the range of int.
  g.Values.assign(std::size_t(n1) * n2 * n3, Complex_SP(0, 0));
  return g;
}
}  // namespace

TEST(HFFT, DeltaAtOrigin) {
  for (int dir : {1, -1}) {
    auto g = Grid(8, 8, 8);
    g.Values[0] = 1.0f;
    int status = -1;
    HFFT(g, dir, status);
    EXPECT_EQ(status, 0);
    // The +1 direction is unscaled and the -1 direction carries the full 1/N, here 1/(8 * 8 * 8) =
    // 1/512.
    const float want = dir == 1 ? 1.0f : 1.0f / 512.0f;
    for (const auto& z : g.Values) {
      EXPECT_FLOAT_EQ(z.real(), want);
      EXPECT_FLOAT_EQ(z.imag(), 0.0f);
    }
  }
}

TEST(HFFT, ShiftedDeltaGivesThePhaseRamp) {
  const double pi = std::acos(-1.0);
  for (int dir : {1, -1}) {
    auto g = Grid(16, 8, 8);
    g.Values[1] = 1.0f;  // (1, 0, 0)
    int status = -1;
    HFFT(g, dir, status);
    for (int p3 = 0; p3 < 8; ++p3)
      for (int p2 = 0; p2 < 8; ++p2)
        for (int p1 = 0; p1 < 16; ++p1) {
          // The sign of the exponent follows dir, and the phase depends on p1 alone: p1 = 4 gives
          // i for dir 1 and -i / 1024 for dir -1. A swapped dimension or a reversed sign would
          // show at once.
          cd want = std::polar(1.0, dir * 2.0 * pi * p1 / 16.0);
          if (dir == -1) want /= 1024.0;
          const auto z = g.Values[std::size_t(p1 + 16 * (p2 + 8 * p3))];
          EXPECT_NEAR(z.real(), want.real(), 1e-6);
          EXPECT_NEAR(z.imag(), want.imag(), 1e-6);
        }
  }
}

TEST(HFFT, AgreesWithDirectTransform) {
  const std::vector<std::array<int, 3>> shapes{{8, 8, 8}, {8, 16, 32}, {32, 8, 16}, {64, 8, 8}, {16, 64, 8}, {8, 8, 128}, {128, 8, 16}};
  for (const auto& sh : shapes) {
    for (int dir : {1, -1}) {
      auto g = Grid(sh[0], sh[1], sh[2]);
      g.Values = Random_Values(g.Values.size(), unsigned(sh[0] * 7 + sh[2]));
      std::vector<cd> ref = Widen(g.Values);
      const std::vector<int> ext(sh.begin(), sh.end());
      for (int d = 1; d <= 3; ++d) ref = Direct_Dft(ref, ext, d, dir);
      if (dir == -1)
        for (auto& z : ref) z /= double(g.Values.size());
      int status = -1;
      HFFT(g, dir, status);
      EXPECT_EQ(status, 0);
      EXPECT_LT(Relative_Error(g.Values, ref), 2e-6) << sh[0] << "x" << sh[1] << "x" << sh[2] << " dir " << dir;
    }
  }
}

TEST(HFFT, PlusThenMinusRestores) {
  auto g = Grid(32, 16, 8);
  g.Values = Random_Values(g.Values.size(), 77);
  const auto orig = g.Values;
  int status = -1;
  HFFT(g, 1, status);
  HFFT(g, -1, status);
  EXPECT_LT(Relative_Error(g.Values, Widen(orig)), 1e-6);
}

TEST(HFFT, RefusedExtentsAndCheckOnlyDirection) {
  // Each row has one extent that is refused: 4, 12, 0 and 2^21. Direction 0 has to refuse them as
  // well, since it runs the same check without a transform.
  for (const std::array<int, 3> sh : {std::array<int, 3>{4, 8, 8}, {8, 12, 8}, {8, 8, 0}, {8, 8, 1 << 21}}) {
    for (int dir : {1, -1, 0}) {
      Complex_SP dummy[4] = {1.0f, 2.0f, 3.0f, 4.0f};
      Complex_Array_View<3> v{dummy, sh, {0, 0, 0}};  // zero strides: nothing may be touched anyway
      int status = 0;
      HFFT(v, dir, status);
      EXPECT_EQ(status, 1);
      EXPECT_EQ(dummy[0], Complex_SP(1.0f));
    }
  }
  // each extent valid but the grid too large for the work copy's index range
  {
    Complex_SP dummy = 5.0f;
    // Each extent is just 1024 but the product is 2^30 elements. Zero strides map every index onto
    // the one dummy, so a view of this size needs no storage.
    Complex_Array_View<3> v{&dummy, {1 << 10, 1 << 10, 1 << 10}, {0, 0, 0}};
    int status = 0;
    HFFT(v, -1, status);
    EXPECT_EQ(status, 1);
  }
  auto g = Grid(8, 8, 8);
  g.Values = Random_Values(512, 3);
  const auto orig = g.Values;
  int status = 9;
  // With valid extents direction 0 reports success, replacing the 9, and leaves the values exactly
  // as they were.
  HFFT(g, 0, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(g.Values, orig);
}

TEST(HFFT, StridedSectionInPlace) {
  // every second element along the first dimension of a 16 x 8 x 8 array
  auto big = Grid(16, 8, 8);
  big.Values = Random_Values(big.Values.size(), 31);
  const auto orig = big.Values;
  // One step in the second dimension of the full array is 16 elements and in the third 16 * 8 =
  // 128; the first stride is doubled. The last element of the section is 14 + 112 + 896 = 1022,
  // inside the 1024 stored.
  Complex_Array_View<3> v{big.Values.data(), {8, 8, 8}, {2, 16, 128}};
  std::vector<cd> sec;
  for (int k = 0; k < 8; ++k)
    for (int j = 0; j < 8; ++j)
      for (int i = 0; i < 8; ++i) sec.push_back(orig[std::size_t(2 * i + 16 * j + 128 * k)]);
  for (int d = 1; d <= 3; ++d) sec = Direct_Dft(sec, {8, 8, 8}, d, -1);
  int status = -1;
  HFFT(v, -1, status);
  std::vector<Complex_SP> got;
  for (int k = 0; k < 8; ++k)
    for (int j = 0; j < 8; ++j)
      for (int i = 0; i < 8; ++i) {
        got.push_back(big.Values[std::size_t(2 * i + 16 * j + 128 * k)]);
        EXPECT_EQ(big.Values[std::size_t(2 * i + 1 + 16 * j + 128 * k)], orig[std::size_t(2 * i + 1 + 16 * j + 128 * k)]);
      }
  // The scale is that of the section, 8 * 8 * 8, not of the surrounding array with its 1024
  // elements.
  for (auto& z : sec) z /= 512.0;
  EXPECT_LT(Relative_Error(got, sec), 2e-6);
}

// ---------------------------------------------------------------------------------------
// Power-of-two transform and convolution
// ---------------------------------------------------------------------------------------

TEST(Power2FFT, SmallExamples) {
  // Forward is the plain sum, 1 + 2 and 1 - 2; "INV" divides by the length, giving 1.5 and -0.5.
  Expect_Values(FFT_Power2_Value(std::vector<Complex_SP>{1, 2}), {3, -1});
  Expect_Values(FFT_Power2_Value(std::vector<Complex_SP>{1, 2}, "INV"), {1.5, -0.5});
  Expect_Values(FFT_Power2_Value(std::vector<Complex_SP>{0, 1, 0, 0}), {1, cd(0, -1), -1, cd(0, 1)});
  Expect_Values(FFT_Power2_Value(std::vector<Complex_SP>{1, 1, 1, 1}, "INV"), {1, 0, 0, 0});
  // Even outputs of length 8 involve the factors 1, -1, i and -i alone, so their values can be
  // worked out by hand. y[4] is the alternating sum: real 1 - 3 + 5 - 7 = -4, imaginary 2 - 4 + 6
  // - 8 - 1 = -5.
  const std::vector<Complex_SP> x8{{1, 2}, {3, 4}, {5, 6}, {7, 8}, 0, 0, 0, {0, 1}};
  const auto y = FFT_Power2_Value(x8);
  EXPECT_NEAR(y[0].real(), 16, 1e-5);
  EXPECT_NEAR(y[0].imag(), 21, 1e-5);
  EXPECT_NEAR(y[2].real(), -9, 1e-5);
  EXPECT_NEAR(y[2].imag(), 0, 1e-5);
  EXPECT_NEAR(y[4].real(), -4, 1e-5);
  EXPECT_NEAR(y[4].imag(), -5, 1e-5);
  EXPECT_NEAR(y[6].real(), 1, 1e-5);
  EXPECT_NEAR(y[6].imag(), -8, 1e-5);
}

TEST(Power2FFT, AgreesWithDirectTransformAndRoundTrips) {
  for (int n : {2, 4, 8, 16, 32, 64, 256, 1024, 4096}) {
    const auto x = Random_Values(std::size_t(n), unsigned(n + 1));
    const auto ref = Direct_Dft(Widen(x), {n}, 1, -1);
    const auto y = FFT_Power2_Value(x);
    EXPECT_LT(Relative_Error(y, ref), 2e-6 * std::log2(double(n))) << n;
    EXPECT_LT(Relative_Error(FFT_Power2_Value(y, "INV"), Widen(x)), 2e-6 * std::log2(double(n))) << n;
  }
}

TEST(Power2FFT, ModeText) {
  const auto x = Random_Values(8, 2);
  const auto fwd = FFT_Power2_Value(x);
  const auto inv = FFT_Power2_Value(x, "INV");
  EXPECT_EQ(FFT_Power2_Value(x, "INV   "), inv);
  // Trailing blanks are ignored, but lower case, a leading blank, an empty text or a longer word
  // do not match "INV". Such a mode is no error: it silently selects the forward transform.
  for (const char* m : {"inv", "Inv", " INV", "", "INVERSE"}) EXPECT_EQ(FFT_Power2_Value(x, m), fwd) << m;
}

TEST(Power2FFT, StatusAndRefusedLengths) {
  for (int n : {0, 1, 6, 12}) {
    auto x = Random_Values(std::size_t(n), 3);
    const auto orig = x;
    int status = -1;
    FFT_Power2(x, "", &status);
    EXPECT_EQ(status, 1) << n;
    EXPECT_EQ(x, orig);
    FFT_Power2(x);  // without a status the length is refused as well
    EXPECT_EQ(x, orig);
    EXPECT_EQ(FFT_Power2_Value(x), orig);
  }
  // The shortest accepted length and 2^20, which is still accepted; 2^21 below is refused although
  // it is a power of two. A unit value at index 0 transforms to 1 everywhere, so checking the last
  // element suffices to show that the transform ran to the end.
  for (int n : {2, 1 << 20}) {
    std::vector<Complex_SP> x(std::size_t(n), Complex_SP(0, 0));
    x[0] = 1.0f;
    int status = -1;
    FFT_Power2(x, "", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(x[std::size_t(n - 1)], Complex_SP(1.0f));
  }
  std::vector<Complex_SP> huge(std::size_t(1) << 21);
  int status = -1;
  FFT_Power2(huge, "", &status);
  EXPECT_EQ(status, 1);
}

TEST(Power2FFT, StridedViewInPlace) {
  auto buf = Random_Values(32, 9);
  const auto orig = buf;
  std::vector<Complex_SP> sec;
  for (int i = 0; i < 16; ++i) sec.push_back(orig[std::size_t(2 * i)]);
  const auto ref = Direct_Dft(Widen(sec), {16}, 1, -1);
  Complex_Array_View<1> v{buf.data(), {16}, {2}};
  int status = -1;
  FFT_Power2(v, "", &status);
  std::vector<Complex_SP> got;
  for (int i = 0; i < 16; ++i) {
    got.push_back(buf[std::size_t(2 * i)]);
    EXPECT_EQ(buf[std::size_t(2 * i + 1)], orig[std::size_t(2 * i + 1)]);
  }
  EXPECT_LT(Relative_Error(got, ref), 1e-5);
}

namespace {
// Peak height 1, not unit area. The centre is optional and defaults to 0; sigma must be present
// and nonzero because it divides.
float Gauss(float x, std::span<const float> p) {  // p = (sigma, centre)
  const float c = p.size() > 1 ? p[1] : 0.0f;
  const float u = (x - c) / p[0];
  return std::exp(-0.5f * u * u);
}
}  // namespace

TEST(Convolution, IntervalFormOfTwoGaussians) {
  const std::vector<float> pf{0.3f}, pg{0.4f};
  const auto r = FFT_Convolution(Gauss, pf, Gauss, pg, Points_Interval_Type{64, -4.0f, 4.0f});
  ASSERT_EQ(r.size(), 64u);
  // The 64 points include both ends of the interval, so there are 63 steps of about 0.127.
  const float delta = 8.0f / 63.0f;
  // The inputs are not normalised, yet the result is expected to have unit area.
  EXPECT_NEAR(delta * std::accumulate(r.begin(), r.end(), 0.0f), 1.0f, 1e-5);
  const double pi = std::acos(-1.0);
  for (int i = 0; i < 64; ++i) {
    // Variances add under convolution: 0.3^2 + 0.4^2 = 0.25, a Gaussian of sigma 0.5 with a peak
    // of about 0.80.
    const double x = -4.0 + i * delta;
    EXPECT_NEAR(r[std::size_t(i)], std::exp(-0.5 * x * x / 0.25) / (0.5 * std::sqrt(2 * pi)), 0.01) << i;
  }

  // the second function carries the position, the first is taken about the middle
  const std::vector<float> pg2{0.4f, 1.5f};
  const auto s = FFT_Convolution(Gauss, pf, Gauss, pg2, Points_Interval_Type{64, -4.0f, 4.0f});
  const auto peak = std::max_element(s.begin(), s.end()) - s.begin();
  // The maximum can be located no better than the grid allows, so one step is the tolerance.
  EXPECT_NEAR(-4.0 + peak * delta, 1.5, delta);

  // The interval form needs a power of two: 50 points give 50 zeros instead of a curve.
  EXPECT_EQ(FFT_Convolution(Gauss, pf, Gauss, pg, Points_Interval_Type{50, -4.0f, 4.0f}), std::vector<float>(50, 0.0f));
}

TEST(Convolution, RangeForm) {
  const std::vector<float> pf{0.3f}, pg{0.4f};
  const double pi = std::acos(-1.0);
  for (int n : {64, 50}) {
    // Here 50 points do give a curve, obtained by resampling. The n points run from -W to W
    // inclusive, which makes the spacing 6/63 or 6/49.
    const auto r = FFT_Convolution(Gauss, pf, Gauss, pg, 10.0f, n);  // W = 3
    ASSERT_EQ(r.size(), std::size_t(n));
    const double h = 6.0 / (n - 1);
    for (int k = 0; k < n; ++k) {
      const double y = -3.0 + k * h;
      EXPECT_NEAR(r[std::size_t(k)], std::exp(-0.5 * y * y / 0.25) / (0.5 * std::sqrt(2 * pi)), 0.02) << n << " " << k;
    }
  }
  // resampling ends on the grid values at -W and +W
  const auto g64 = FFT_Convolution(Gauss, pf, Gauss, pg, 10.0f, 64);
  const auto g50 = FFT_Convolution(Gauss, pf, Gauss, pg, 10.0f, 50);
  EXPECT_FLOAT_EQ(g50.front(), g64.front());
  EXPECT_FLOAT_EQ(g50.back(), g64.back());
  // A single point spans no interval, and the result is one zero.
  EXPECT_EQ(FFT_Convolution(Gauss, pf, Gauss, pg, 10.0f, 1), std::vector<float>(1, 0.0f));
}

}  // namespace fft_test
