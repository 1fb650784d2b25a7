// Fourier filtering of a profile: a real fast Fourier transform (a radix-2 complex transform
// of half the points and the untangling step), a parabolic low-pass window, and the inverse.
// The twiddle factors advance by the trigonometric recurrence in double precision.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "engine/plotfiles/Plot_Files.h"
#include "engine/services/Run_IO.h"

namespace Plot_Files {

// Works in place on nn complex points held as 2 nn floats; nn must be a power of two. Nothing is
// scaled, so a forward and a backward pass together multiply the data by nn.
void Complex_FFT(std::span<float> data, int nn, int sign) {
  // data(1..2 nn): real and imaginary parts, addressed from 1 as below.
  const auto d = [&](int i) -> float& { return data[std::size_t(i - 1)]; };
  const int n = 2 * nn;
  int j = 1;
  // Bit-reversal ordering: j follows i with its bits mirrored, and the test j > i swaps a pair
  // once instead of swapping it back. For nn = 4 just the second and third complex points change
  // places.
  for (int i = 1; i < n; i += 2) {
    if (j > i) {
      std::swap(d(j), d(i));
      std::swap(d(j + 1), d(i + 1));
    }
    int m = nn;
    while (m >= 2 && j > m) {
      j -= m;
      m /= 2;
    }
    j += m;
  }
  int mmax = 2;
  while (n > mmax) {
    const int istep = 2 * mmax;
    const double theta = 2.0 * std::numbers::pi / double(sign * mmax);
    const double half = std::sin(0.5 * theta);
    // This is cos(theta) - 1 written through the half angle, which keeps its digits when theta is
    // small.
    const double wpr = -2.0 * half * half, wpi = std::sin(theta);
    double wr = 1.0, wi = 0.0;
    for (int m = 1; m < mmax; m += 2) {
      for (int i = m; i <= n; i += istep) {
        const int k = i + mmax;
        const float tempr = float(wr) * d(k) - float(wi) * d(k + 1);
        const float tempi = float(wr) * d(k + 1) + float(wi) * d(k);
        // The upper element is written first because it needs d(i) before the sum overwrites it.
        d(k) = d(i) - tempr;
        d(k + 1) = d(i + 1) - tempi;
        d(i) += tempr;
        d(i + 1) += tempi;
      }
      const double wt = wr;
      wr = wt * wpr - wi * wpi + wr;
      wi = wi * wpr + wt * wpi + wi;
    }
    mmax = istep;
  }
}

// L must be a power of two. The packed spectrum holds the zero frequency in d(1), the highest in
// d(2), then real and imaginary pairs. For L = 2, (3, 1) becomes (4, 2) and comes back as (3, 1);
// in general the round trip multiplies by L / 2.
void Real_FFT(std::span<float> y, int L, int sign) {
  const auto d = [&](int i) -> float& { return y[std::size_t(i - 1)]; };
  if (L < 2) return;  // one value is its own transform
  double theta = std::numbers::pi / double(L / 2);
  const float c1 = 0.5f;
  float c2;
  if (sign == 1) {
    c2 = -0.5f;
    Complex_FFT(y, L / 2, 1);
  } else {
    c2 = 0.5f;
    theta = -theta;
  }
  const double half = std::sin(0.5 * theta);
  const double wpr = -2.0 * half * half, wpi = std::sin(theta);
  double wr = 1.0 + wpr, wi = wpi;
  const int n2p3 = L + 3;
  for (int i = 2; i <= L / 4; ++i) {
    // A frequency is untangled together with its mirror: for L = 16, i = 2 pairs elements 3, 4
    // with 15, 16. The middle pair 9, 10 is its own mirror and needs no change.
    const int i1 = 2 * i - 1, i2 = i1 + 1, i3 = n2p3 - i2, i4 = i3 + 1;
    const float h1r = c1 * (d(i1) + d(i3)), h1i = c1 * (d(i2) - d(i4));
    const float h2r = -c2 * (d(i2) + d(i4)), h2i = c2 * (d(i1) - d(i3));
    const float fr = float(wr), fi = float(wi);
    d(i1) = h1r + fr * h2r - fi * h2i;
    d(i2) = h1i + fr * h2i + fi * h2r;
    d(i3) = h1r - fr * h2r + fi * h2i;
    d(i4) = -h1i + fr * h2i + fi * h2r;
    const double wt = wr;
    wr = wt * wpr - wi * wpi + wr;
    wi = wi * wpr + wt * wpi + wi;
  }
  const float h1r = d(1);
  if (sign == 1) {
    d(1) = h1r + d(2);
    d(2) = h1r - d(2);
  } else {
    d(1) = c1 * (h1r + d(2));
    d(2) = c1 * (h1r - d(2));
    Complex_FFT(y, L / 2, -1);
  }
}

void Fourier_Filter_Pattern(std::span<float> y, int n, float w, int /*unused*/, int capacity) {
  const int span_length = int(n + 2.0f * w);
  // The length is the smallest power of two, from 2 up, that holds the points and the margin: n =
  // 1000 and w = 5 give 1010, so M = 1024.
  int M = 2;
  while (M < span_length) M *= 2;
  if (M > capacity) Run_IO::Stop_With_Message("=> Too many points for Fourier filtering!", 1);
  for (int i = n; i < M; ++i) y[std::size_t(i)] = 0.0f;
  const int L = M / 2;
  const float c = (w / float(M)) * (w / float(M));
  if (L < 2) {
    y[0] *= 0.5f;  // the zero frequency alone: forward, divided by L, back at half scale
    return;
  }
  Real_FFT(y, L, 1);
  y[0] /= float(L);
  float previous = 1.0f;
  for (int j = 1; j <= M / 2 - 1; ++j) {
    float& re = y[std::size_t(2 * j)];
    float& im = y[std::size_t(2 * j + 1)];
    // After a factor of 1e-8 or less, previous is no longer updated, so the pairs that follow are
    // zeroed directly.
    if (std::abs(previous) <= 1.0e-8f) {
      re = im = 0.0f;
      continue;
    }
    const float f = std::max(0.0f, (1.0f - c * float(j) * float(j)) / float(L));
    re *= f;
    im *= f;
    previous = f;
  }
  y[1] *= std::max(0.0f, (1.0f - 0.25f * w * w) / float(L));
  Real_FFT(y, L, -1);
}

}  // namespace Plot_Files
