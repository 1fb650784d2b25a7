// Fast Fourier transforms: Singleton's mixed-radix transform, the three-dimensional
// power-of-two HFFT and the split-radix power-of-two transform with its convolution.
#include "numerics/QZTV_FFT.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

namespace QZTV_FFT {

// Computes discrete Fourier transforms of single-precision complex data by three independent
// routes. The mixed-radix route validates extents, packs strided data, scales by the inverse
// square root of the product of the transformed lengths and runs Singleton_Pass once per dimension
// longer than 1. HFFT copies a three-dimensional grid into a float array, sweeps it dimension by
// dimension and undoes the bit reversal at the end. The split-radix route works on 1-based real
// and imaginary arrays and also carries the convolutions. FFT_Status is a plain global through
// which the array-valued FFT_Transform reports, so read it before the next such call overwrites
// it.
int FFT_Status = 0;

namespace {

// ---------------------------------------------------------------------------------------
// Work storage of a mixed-radix pass: with a status the caller hears of a failed request;
// without one, the allocation failure propagates as the run time's out-of-memory error.
// ---------------------------------------------------------------------------------------
template <class T>
bool Obtain(std::vector<T>& v, std::size_t n, int* Status) {
  if (!Status) {
    v.assign(n, T());
    return true;
  }
  try {
    v.assign(n, T());
    *Status = 0;
    return true;
  } catch (const std::bad_alloc&) {
    *Status = FFT_Out_Of_Memory;
    return false;
  }
}

// Swapping with an empty temporary gives the memory back at once, which clear() would not. A
// non-null Status is reset to 0, so the failure paths pass nullptr to keep the out-of-memory code
// they are about to return.
template <class T>
void Release(std::vector<T>& v, int* Status) {
  std::vector<T>().swap(v);
  if (Status) *Status = 0;
}

// Number of elements reachable in a span read every Stride-th element.
long long Reachable(std::size_t size, std::ptrdiff_t Stride) {
  // The early return also keeps size - 1 from wrapping round for an empty span. Size 7 with stride
  // 3 gives 6 / 3 + 1 = 3, the elements 0, 3 and 6.
  if (size == 0 || Stride < 1) return 0;
  return static_cast<long long>((size - 1) / static_cast<std::size_t>(Stride)) + 1;
}

// Singleton's mixed-radix transform of one dimension, on contiguous data c(1..ntot).
// Returns false when the work storage could not be obtained (Status then holds why).
// The control flow follows the published algorithm closely: its index bookkeeping
// (interleaved dimensions, in-place permutation cycles) is easy to break when restructured.
bool Singleton_Pass(Complex_SP* c, int ntot, int n, int nspan, bool inverse, int* Status) {
  // Treats each complex value as two adjacent floats. A(k) and B(k) are the real and imaginary
  // parts of element k, counted from 1, and all index arithmetic below relies on that base.
  float* f = reinterpret_cast<float*>(c);
  auto A = [f](int k) -> float& { return f[2 * (k - 1)]; };
  auto B = [f](int k) -> float& { return f[2 * (k - 1) + 1]; };

  // The forward transform has a negative exponent. Carrying the sign in the sines lets the factor
  // 2, 3, 5 and general passes serve both directions unchanged; the factor 4 pass tests inverse
  // instead.
  const float sgn = inverse ? 1.0f : -1.0f;
  const float c72 = 0.309017f;
  const float s72 = sgn * 0.9510565f;
  const float s120 = sgn * 0.8660254f;
  const float rad = sgn * 2.0f * 3.1415927f;
  const int inc = 1;
  int nt = inc * ntot;
  const int ks = inc * nspan;
  int kspan = ks;
  int nn = nt - inc;
  // Distance between neighbours along the transformed dimension. For the second dimension of a 4 x
  // 6 array, ks = 24 and n = 6 give jc = 4. kspan starts at ks and is divided by each factor in
  // turn until it reaches jc.
  int jc = ks / n;
  const float radf = sgn * 3.1415927f * static_cast<float>(jc);

  // Factors of n: square factors first (4 for each 16, then odd squares), the square-free
  // rest in the middle, the square factors again in reverse order at the end.
  std::vector<int> nfac(1, 0);  // 1-based
  // kt counts the factors that occur as a mirrored pair. For n = 60 no 16 or odd square divides,
  // so 4 is split into a pair of 2s and the list becomes 2, 3, 5, 2 with kt = 1; n = 48 gives 4,
  // 3, 4.
  int kt = 0;
  {
    int k = n;
    while (k % 16 == 0) {
      nfac.push_back(4);
      k /= 16;
    }
    for (int j = 3; j * j <= k; j += 2) {
      while (k % (j * j) == 0) {
        nfac.push_back(j);
        k /= j * j;
      }
    }
    // A remainder of 4 stays one factor 4 in the middle, which saves a pass over two factors of 2.
    // A remainder of 1 adds nothing.
    if (k <= 4) {
      kt = static_cast<int>(nfac.size()) - 1;
      if (k != 1) nfac.push_back(k);
    } else {
      if (k % 4 == 0) {
        nfac.push_back(2);
        k /= 4;
      }
      kt = static_cast<int>(nfac.size()) - 1;
      // The step formula yields 2, 3, 5, 7 and so on. Squares are already gone, so a prime divides
      // at most once and a plain if is enough.
      for (int j = 2; j <= k; j = 2 * ((j + 1) / 2) + 1) {
        if (k % j == 0) {
          nfac.push_back(j);
          k /= j;
        }
      }
    }
    for (int j = kt; j >= 1; --j) nfac.push_back(nfac[j]);
  }
  const int m = static_cast<int>(nfac.size()) - 1;
  nfac.push_back(0);  // room for the product sentinel of the reordering
  int maxf = 1;
  // Product of the unpaired middle factors, 15 for n = 60. It sets how many entries the cycle
  // table np needs.
  int kprod = 1;
  for (int j = 1; j <= m; ++j) maxf = std::max(maxf, nfac[j]);
  for (int j = kt + 1; j <= m - kt; ++j) kprod *= nfac[j];

  std::vector<Complex_SP> w;  // scratch of the odd-factor butterfly and of the reordering
  std::vector<float> sk, ck;
  std::vector<int> np;
  // One element more than the largest factor, because w, sk and ck are indexed from 1.
  if (!Obtain(w, static_cast<std::size_t>(maxf) + 1, Status)) return false;
  if (!Obtain(sk, static_cast<std::size_t>(maxf) + 1, Status)) {
    // Passing nullptr keeps the failure code that Obtain has just stored in Status.
    Release(w, nullptr);
    return false;
  }
  if (!Obtain(ck, static_cast<std::size_t>(maxf) + 1, Status)) {
    Release(sk, nullptr);
    Release(w, nullptr);
    return false;
  }
  float* wf = reinterpret_cast<float*>(w.data());
  auto AT = [wf](int k) -> float& { return wf[2 * k]; };
  auto BT = [wf](int k) -> float& { return wf[2 * k + 1]; };

  int i = 0, jf = 0;
  int kk, k1, k2, k3, k4, kspnn = 0, j, jj, k;
  float c1, s1, c2, s2, c3, s3, cd, sd, ak, bk, aj, bj, aa, bb;
  float akp, akm, ajp, ajm, bkp, bkm, bjp, bjm;

  // ---- factor passes ----
  for (;;) {
    // radf / kspan is half the rotation step. After these lines cd = 1 - cos(step) and sd =
    // sin(step), the form in which the recurrences below advance an angle by a small correction,
    // losing less precision than multiplying by a cosine close to 1.
    sd = radf / static_cast<float>(kspan);
    cd = std::sin(sd);
    cd = 2.0f * cd * cd;
    sd = std::sin(sd + sd);
    kk = 1;
    ++i;
    if (nfac[i] == 2) {
      // factor 2, rotation factors folded in
      kspan /= 2;
      // The first double loop handles the butterflies whose rotation is 1, so they need no
      // multiplication. k1 is kept for finding the mirrored position in the rotated part.
      k1 = kspan + 2;
      do {
        do {
          k2 = kk + kspan;
          ak = A(k2);
          bk = B(k2);
          A(k2) = A(kk) - ak;
          B(k2) = B(kk) - bk;
          A(kk) = A(kk) + ak;
          B(kk) = B(kk) + bk;
          kk = k2 + kspan;
        } while (kk <= nn);
        // nn is nt - 1, so subtracting it returns to the start of the sweep moved on by one
        // element: with nt = 8, kk runs from 1 to 9 and becomes 2.
        kk -= nn;
      } while (kk <= jc);
      // kk is jc + 1 here, so this holds once kspan has shrunk to jc. That was the last pass, and
      // no rotated butterflies remain.
      if (kk > kspan) break;
      do {
        c1 = 1.0f - cd;
        s1 = sd;
        for (;;) {
          do {
            k2 = kk + kspan;
            ak = A(kk) - A(k2);
            bk = B(kk) - B(k2);
            A(kk) = A(kk) + A(k2);
            B(kk) = B(kk) + B(k2);
            A(k2) = c1 * ak - s1 * bk;
            B(k2) = s1 * ak + c1 * bk;
            kk = k2 + kspan;
          } while (kk < nt);
          k2 = kk - nt;
          // Each angle is used twice. Negating the cosine and keeping the sine gives the angle
          // mirrored about a quarter turn, which belongs to the start position k1 - k2. The second
          // time round the sign returns and the recurrence moves on to the next angle.
          c1 = -c1;
          kk = k1 - k2;
          if (kk > k2) continue;
          ak = c1 - (cd * c1 + sd * s1);
          s1 = (sd * c1 - cd * s1) + s1;
          // The recurrence lets the length of (c, s) drift from 1. Multiplying by 2 minus the
          // squared length turns a small error round, for example length 1.0001 into about 0.9999,
          // so errors do not pile up in one direction and no square root is needed.
          c1 = 2.0f - (ak * ak + s1 * s1);
          s1 = c1 * s1;
          c1 = c1 * ak;
          kk += jc;
          if (kk < k2) continue;
          break;
        }
        // Moves to the next of the jc interleaved lines. k1 grows by 2 because both the start
        // position and its mirror advance by 1.
        k1 += inc + inc;
        kk = (k1 - kspan) / 2 + jc;
      } while (kk <= jc + jc);
      continue;
    }
    // Radix-4 butterfly with the rotation applied to its outputs. The sums and differences of
    // elements 0, 2 and of 1, 3 need no multiplication; only the quarter-turn terms differ between
    // the directions.
    if (nfac[i] == 4) {
      kspnn = kspan;
      kspan /= 4;
      c2 = s2 = c3 = s3 = 0.0f;
      do {
        c1 = 1.0f;
        s1 = 0.0f;
        for (;;) {
          do {
            k1 = kk + kspan;
            k2 = k1 + kspan;
            k3 = k2 + kspan;
            akp = A(kk) + A(k2);
            akm = A(kk) - A(k2);
            ajp = A(k1) + A(k3);
            ajm = A(k1) - A(k3);
            A(kk) = akp + ajp;
            ajp = akp - ajp;
            bkp = B(kk) + B(k2);
            bkm = B(kk) - B(k2);
            bjp = B(k1) + B(k3);
            bjm = B(k1) - B(k3);
            B(kk) = bkp + bjp;
            bjp = bkp - bjp;
            // Multiplying by i or -i is just an exchange of real and imaginary parts with one sign
            // change, so the direction is chosen here by adding or subtracting.
            if (inverse) {
              akp = akm - bjm;
              akm = akm + bjm;
              bkp = bkm + ajm;
              bkm = bkm - ajm;
            } else {
              akp = akm + bjm;
              akm = akm - bjm;
              bkp = bkm - ajm;
              bkm = bkm + ajm;
            }
            // s1 is exactly 0 for the first group, where all three rotations are 1, so the results
            // are stored directly. This is also why c2, s2, c3 and s3 may start at 0.
            if (s1 == 0.0f) {
              A(k1) = akp;
              B(k1) = bkp;
              A(k2) = ajp;
              B(k2) = bjp;
              A(k3) = akm;
              B(k3) = bkm;
            } else {
              A(k1) = akp * c1 - bkp * s1;
              B(k1) = akp * s1 + bkp * c1;
              A(k2) = ajp * c2 - bjp * s2;
              B(k2) = ajp * s2 + bjp * c2;
              A(k3) = akm * c3 - bkm * s3;
              B(k3) = akm * s3 + bkm * c3;
            }
            kk = k3 + kspan;
          } while (kk <= nt);
          // c2 briefly holds the new cosine until it is length-corrected into c1. The double and
          // triple angles are then derived from c1 and s1, so they must come after the correction.
          c2 = c1 - (cd * c1 + sd * s1);
          s1 = (sd * c1 - cd * s1) + s1;
          c1 = 2.0f - (c2 * c2 + s1 * s1);
          s1 = c1 * s1;
          c1 = c1 * c2;
          c2 = c1 * c1 - s1 * s1;
          s2 = 2.0f * c1 * s1;
          c3 = c2 * c1 - s2 * s1;
          s3 = c2 * s1 + s2 * c1;
          kk = kk - nt + jc;
          if (kk <= kspan) continue;
          break;
        }
        kk = kk - kspan + inc;
      } while (kk <= jc);
      // With kspan down to jc the dimension is fully split, and control goes on to the reordering.
      if (kspan == jc) break;
      continue;
    }
    // odd factors
    k = nfac[i];
    // kspnn keeps the span before the division. The general butterfly and the rotation loop after
    // it both step from group to group by it.
    kspnn = kspan;
    kspan /= k;
    if (k == 3) {
      do {
        do {
          k1 = kk + kspan;
          k2 = k1 + kspan;
          ak = A(kk);
          bk = B(kk);
          aj = A(k1) + A(k2);
          bj = B(k1) + B(k2);
          A(kk) = ak + aj;
          B(kk) = bk + bj;
          // The cosine of 120 degrees is -0.5; the sine with its direction sign is s120. The last
          // two outputs share these terms and differ only in the sign of the sine part.
          ak = -0.5f * aj + ak;
          bk = -0.5f * bj + bk;
          aj = (A(k1) - A(k2)) * s120;
          bj = (B(k1) - B(k2)) * s120;
          A(k1) = ak - bj;
          B(k1) = bk + aj;
          A(k2) = ak + bj;
          B(k2) = bk - aj;
          kk = k2 + kspan;
        } while (kk < nn);
        kk -= nn;
      } while (kk <= kspan);
    } else if (k == 5) {
      // Cosine and sine of 144 degrees from those of 72 by the double-angle formulas. The sign
      // carried by s72 passes into s2, so both directions work.
      c2 = c72 * c72 - s72 * s72;
      s2 = 2.0f * c72 * s72;
      do {
        do {
          k1 = kk + kspan;
          k2 = k1 + kspan;
          k3 = k2 + kspan;
          k4 = k3 + kspan;
          akp = A(k1) + A(k4);
          akm = A(k1) - A(k4);
          bkp = B(k1) + B(k4);
          bkm = B(k1) - B(k4);
          ajp = A(k2) + A(k3);
          ajm = A(k2) - A(k3);
          bjp = B(k2) + B(k3);
          bjm = B(k2) - B(k3);
          aa = A(kk);
          bb = B(kk);
          A(kk) = aa + akp + ajp;
          B(kk) = bb + bkp + bjp;
          ak = akp * c72 + ajp * c2 + aa;
          bk = bkp * c72 + bjp * c2 + bb;
          aj = akm * s72 + ajm * s2;
          bj = bkm * s72 + bjm * s2;
          A(k1) = ak - bj;
          A(k4) = ak + bj;
          B(k1) = bk + aj;
          B(k4) = bk - aj;
          ak = akp * c2 + ajp * c72 + aa;
          bk = bkp * c2 + bjp * c72 + bb;
          // The second output pair needs the sine of 288 degrees for ajm, which is minus that of
          // 72, hence the subtraction.
          aj = akm * s2 - ajm * s72;
          bj = bkm * s2 - bjm * s72;
          A(k2) = ak - bj;
          A(k3) = ak + bj;
          B(k2) = bk + aj;
          B(k3) = bk - aj;
          kk = k4 + kspan;
        } while (kk < nn);
        kk -= nn;
      } while (kk <= kspan);
    } else {
      // The tables depend only on the factor, so they are kept while jf stays the same, as when an
      // unpaired run ends and no new prime follows.
      if (k != jf) {
        // cosine and sine tables of the factor, built by rotating from entry k = (1, 0)
        jf = k;
        s1 = rad / static_cast<float>(k);
        c1 = std::cos(s1);
        s1 = std::sin(s1);
        ck[jf] = 1.0f;
        sk[jf] = 0.0f;
        j = 1;
        do {
          // Fills from both ends: entry j is one step beyond the mirror of entry k, and entry jf -
          // j gets the same cosine and the opposite sine. For a factor of 7 the order is 1, 6, 2,
          // 5, 3, 4. k is used up as a counter, and the code below reads the factor from jf.
          ck[j] = ck[k] * c1 + sk[k] * s1;
          sk[j] = ck[k] * s1 - sk[k] * c1;
          --k;
          ck[k] = ck[j];
          sk[k] = -sk[j];
          ++j;
        } while (j < k);
      }
      do {
        do {
          k1 = kk;
          k2 = kk + kspnn;
          aa = A(kk);
          bb = B(kk);
          ak = aa;
          bk = bb;
          j = 1;
          k1 += kspan;
          do {
            k2 -= kspan;
            ++j;
            // Elements at equal distance from the two ends are paired. Their sums go to even slots
            // of w and meet cosines, their differences go to odd slots and meet sines, which
            // halves the multiplications. The plain total gives output 0.
            AT(j) = A(k1) + A(k2);
            ak = AT(j) + ak;
            BT(j) = B(k1) + B(k2);
            bk = BT(j) + bk;
            ++j;
            AT(j) = A(k1) - A(k2);
            BT(j) = B(k1) - B(k2);
            k1 += kspan;
          } while (k1 < k2);
          A(kk) = ak;
          B(kk) = bk;
          k1 = kk;
          k2 = kk + kspnn;
          j = 1;
          do {
            k1 += kspan;
            k2 -= kspan;
            jj = j;
            ak = aa;
            bk = bb;
            aj = 0.0f;
            bj = 0.0f;
            k = 1;
            do {
              ++k;
              ak = AT(k) * ck[jj] + ak;
              bk = BT(k) * ck[jj] + bk;
              ++k;
              aj = AT(k) * sk[jj] + aj;
              bj = BT(k) * sk[jj] + bj;
              // The angle index is j times the pair number, reduced modulo the factor. With jf = 7
              // and j = 3 it runs 3, 6, 2.
              jj += j;
              if (jj > jf) jj -= jf;
            } while (k < jf);
            // Outputs j and jf - j are produced together, so the loop stops at the middle.
            k = jf - j;
            A(k1) = ak - bj;
            B(k1) = bk + aj;
            A(k2) = ak + bj;
            B(k2) = bk - aj;
            ++j;
          } while (j < k);
          kk += kspnn;
        } while (kk <= nn);
        kk -= nn;
      } while (kk <= kspan);
    }
    // rotation factors after an odd factor, except after the last pass
    if (i == m) break;
    // The first group at each span has rotation 1, so kk starts at jc + 1 and is advanced by kspan
    // before the first use, and the first line is skipped as well.
    kk = jc + 1;
    do {
      c2 = 1.0f - cd;
      s1 = sd;
      do {
        // c1, s1 hold the base rotation of this position; c2, s2 hold its successive powers, one
        // for each further sub-block of the factor.
        c1 = c2;
        s2 = s1;
        kk += kspan;
        do {
          do {
            ak = A(kk);
            A(kk) = c2 * ak - s2 * B(kk);
            B(kk) = s2 * ak + c2 * B(kk);
            kk += kspnn;
          } while (kk <= nt);
          ak = s1 * s2;
          s2 = s1 * c2 + c1 * s2;
          c2 = c1 * c2 - ak;
          kk = kk - nt + kspan;
        } while (kk <= kspnn);
        // The base rotation advances to the next position, with the same length correction as in
        // the factor 2 pass.
        c2 = c1 - (cd * c1 + sd * s1);
        s1 = s1 + (sd * c1 - cd * s1);
        c1 = 2.0f - (c2 * c2 + s1 * s1);
        s1 = c1 * s1;
        c2 = c1 * c2;
        kk = kk - kspnn + jc;
      } while (kk <= kspan);
      kk = kk - kspan + jc + inc;
    } while (kk <= jc + jc);
  }

  // The tables are finished with, so they are freed before np is requested, which lowers the peak
  // memory. If that request fails, c holds transformed values that are still in digit-reversed
  // order.
  Release(sk, Status);
  Release(ck, Status);
  if (!Obtain(np, static_cast<std::size_t>(std::max(m + 1, kprod - 1)) + 2, Status)) {
    Release(w, nullptr);
    return false;
  }

  // ---- permutation for the square factors ----
  np[1] = ks;
  if (kt != 0) {
    k = kt + kt + 1;
    if (m < k) --k;
    j = 1;
    np[k + 1] = jc;
    do {
      // Steps are built from both ends at once: by division from the full span, by multiplication
      // from jc.
      np[j + 1] = np[j] / nfac[j];
      np[k] = np[k + 1] * nfac[j];
      ++j;
      --k;
    } while (j < k);
    k3 = np[k + 1];
    kspan = np[2];
    kk = jc + 1;
    k2 = kspan + 1;
    j = 1;
    // With one dimension, single elements are exchanged. For n = 16 the loop swaps 2 with 5, 3
    // with 9 and 4 with 13, then goes on to the next carry.
    if (n == ntot) {
      // single dimension
    L820:
      do {
        std::swap(c[kk - 1], c[k2 - 1]);
        kk += inc;
        k2 += kspan;
      } while (k2 < ks);
    L830:
      // k2 counts with its digits reversed: a digit that overflows is taken back and the carry
      // goes into the next smaller step.
      do {
        k2 -= np[j];
        ++j;
        k2 += np[j + 1];
      } while (k2 > np[j]);
      j = 1;
      do {
        // An exchange is made only for kk < k2. Swapping the pair again from its other side would
        // undo it.
        if (kk < k2) goto L820;
        kk += inc;
        k2 += kspan;
      } while (k2 < ks);
      if (kk < ks) goto L830;
      // From here the unit to be moved is a block of k3 elements: 2 for n = 60, where the unpaired
      // factors permute 15 such blocks in each span of 30.
      jc = k3;
    } else {
      // one dimension of several
    L850:
      // Same counting as above, but a run of jc neighbouring elements is exchanged together and
      // the exchange is repeated in every span of ks up to nt.
      k = kk + jc;
      do {
        std::swap(c[kk - 1], c[k2 - 1]);
        kk += inc;
        k2 += inc;
      } while (kk < k);
      kk = kk + ks - jc;
      k2 = k2 + ks - jc;
      if (kk < nt) goto L850;
      k2 = k2 - nt + kspan;
      kk = kk - nt + jc;
      if (k2 < ks) goto L850;
    L870:
      do {
        k2 -= np[j];
        ++j;
        k2 += np[j + 1];
      } while (k2 > np[j]);
      j = 1;
      do {
        if (kk < k2) goto L850;
        kk += jc;
        k2 += kspan;
      } while (k2 < ks);
      if (kk < ks) goto L870;
      jc = k3;
    }
  }

  // ---- permutation for the square-free factors, following the permutation cycles ----
  if (2 * kt + 1 < m) {
    kspnn = np[kt + 1];
    j = m - kt;
    // Replaces the unpaired factors by running products from the right, so nfac no longer holds
    // factors afterwards. For n = 60 the entries 3, 5 become 15, 5, followed by the 1 set here.
    nfac[j + 1] = 1;
    do {
      nfac[j] = nfac[j] * nfac[j + 1];
      --j;
    } while (j != kt);
    ++kt;
    nn = nfac[kt] - 1;
    jj = 0;
    j = 0;
    k = 0;
    kk = 0;
    k2 = 0;
    for (;;) {
      k2 = nfac[kt];
      k = kt + 1;
      kk = nfac[k];
      ++j;
      if (j > nn) break;
      for (;;) {
        // Adds 1 to a mixed-radix counter with reversed digits; an overflow is subtracted and
        // carried into the next product. With products 15, 5, 1 the table np begins 5, 10, 1, 6,
        // 11, 2.
        jj = kk + jj;
        if (jj < k2) break;
        jj -= k2;
        k2 = kk;
        ++k;
        kk = nfac[k];
      }
      np[j] = jj;
    }
    // mark the cycles: leaders stay positive, the other members turn negative
    j = 0;
    k3 = 0;
    for (;;) {
      ++j;
      kk = np[j];
      if (kk < 0) continue;
      if (kk != j) {
        // Follows one cycle and negates all members but the leader. In the 15-block example 1
        // leads 5, 11, 13, 9, 3, and 2 leads the other long cycle; k3 keeps the last leader.
        do {
          k = kk;
          kk = np[k];
          np[k] = -kk;
        } while (kk != j);
        k3 = kk;
        continue;
      }
      // A block already in place is made negative too, so the reordering passes over it. The last
      // index maps to itself, which is what ends this loop.
      np[j] = -j;
      if (j == nn) break;
    }
    maxf = inc * maxf;
    // reorder, moving blocks of at most maxf values through w
    int ii;
    for (;;) {
      // Spans are handled from the end of the data backwards, and within each the leaders are
      // taken from k3 down to 1. Block 1 is out of place whenever two or more factors are
      // unpaired, so it is a leader and ends the inner loop.
      j = k3 + 1;
      nt -= kspnn;
      ii = nt - inc + 1;
      if (nt < 0) break;
      do {
        do {
          --j;
        } while (np[j] < 0);
        jj = jc;
        do {
          // A block longer than w is moved in pieces of maxf elements, and the whole cycle is
          // walked once for each piece.
          kspan = jj;
          if (jj > maxf) kspan = maxf;
          jj -= kspan;
          k = np[j];
          kk = jc * k + ii + jj;
          k1 = kk + kspan;
          k2 = 0;
          // Saves the leader's piece, since the first move of the cycle overwrites it. It is
          // written back into the gap left at the end.
          do {
            ++k2;
            AT(k2) = A(k1);
            BT(k2) = B(k1);
            k1 -= inc;
          } while (k1 != kk);
          do {
            k1 = kk + kspan;
            k2 = k1 - jc * (k + np[k]);
            // Members were stored negated, so the sign is removed to get the next one. Reaching
            // the leader j closes the cycle.
            k = -np[k];
            do {
              A(k1) = A(k2);
              B(k1) = B(k2);
              k1 -= inc;
              k2 -= inc;
            } while (k1 != kk);
            kk = k2;
          } while (k != j);
          k1 = kk + kspan;
          k2 = 0;
          do {
            ++k2;
            A(k1) = AT(k2);
            B(k1) = BT(k2);
            k1 -= inc;
          } while (k1 != kk);
        } while (jj != 0);
      } while (j != 1);
    }
  }

  Release(np, Status);
  Release(w, Status);
  return true;
}

// Gathers a strided span into contiguous storage and back.
struct Strided_Work {
  std::span<Complex_SP> data;
  std::ptrdiff_t stride;
  std::vector<Complex_SP> copy;
  // With stride 1 the caller's storage is used directly and End does nothing. Otherwise the
  // transform works on a copy, and its results reach the caller only through End with the same
  // ntot.
  Complex_SP* Begin(int ntot) {
    if (stride == 1) return data.data();
    copy.resize(static_cast<std::size_t>(ntot));
    for (int i = 0; i < ntot; ++i) copy[std::size_t(i)] = data[std::size_t(i * stride)];
    return copy.data();
  }
  void End(int ntot) {
    if (stride == 1) return;
    for (int i = 0; i < ntot; ++i) data[std::size_t(i * stride)] = copy[std::size_t(i)];
  }
};

// Validated dimension list of a transform of rank R: the first min(size(Dims), R) entries,
// or 1..R when Dims is absent.  Returns false for an entry outside 1..R.
bool Dimension_List(std::optional<std::span<const int>> Dims, int R, std::vector<int>& list) {
  list.clear();
  if (!Dims) {
    for (int d = 1; d <= R; ++d) list.push_back(d);
    return true;
  }
  // Entries beyond the first R are ignored and not checked. A repeated dimension is kept, so it is
  // transformed, and counted in the scale, once for each mention.
  const std::size_t cnt = std::min<std::size_t>(Dims->size(), static_cast<std::size_t>(R));
  for (std::size_t q = 0; q < cnt; ++q) {
    const int d = (*Dims)[q];
    if (d < 1 || d > R) return false;
    list.push_back(d);
  }
  return true;
}

// Scale and passes shared by FFT_Transform and FFT_Transform_Flat on contiguous data.
// Status == nullptr: passes get no status.  Returns after the first failing pass.
void Transform_Packed(Complex_SP* c, int ntot, const std::vector<int>& extents, const std::vector<int>& list,
                      bool inverse, int* Status) {
  // Both directions use the same scale, so a forward and an inverse transform restore the input.
  // Lengths 4 and 9 give 1 / sqrt(36) = 1/6. With an extent of 0 the scale is infinite, but ntot
  // is then 0 and nothing is multiplied.
  if (!list.empty()) {
    double p = 1.0;
    for (int d : list) p *= static_cast<double>(extents[std::size_t(d - 1)]);
    const float scale = std::sqrt(1.0f / static_cast<float>(p));
    for (int q = 0; q < ntot; ++q) c[q] = Complex_SP(c[q].real() * scale, c[q].imag() * scale);
  }
  if (ntot == 0) return;  // an empty array has nothing to transform
  for (int d : list) {
    const int nd = extents[std::size_t(d - 1)];
    // Product of the extents up to and including d, the span after which the pattern repeats:
    // extents 4, 6, 5 with d = 2 give 24.
    int nspan = 1;
    for (int e = 0; e < d; ++e) nspan *= extents[std::size_t(e)];
    // A transform of length 0 or 1 changes nothing. Status is not written for it.
    if (nd < 2) continue;
    if (!Singleton_Pass(c, ntot, nd, nspan, inverse, Status)) return;
  }
}

}  // namespace

// Runs one unscaled pass, leaving any normalisation to the caller. Lengths below 2 return at once
// without touching Data or Status.
void FFT_Dimension_Pass(std::span<Complex_SP> Data, int Ntot, int N, int Nspan, bool Inverse, int* Status,
                        std::ptrdiff_t Stride) {
  if (N < 2) return;
  // Singleton_Pass steps through memory without bounds checks, so the sizes must nest exactly: N
  // divides Nspan, Nspan divides Ntot, and the span must reach Ntot elements.
  if (Nspan < N || Nspan % N != 0 || Ntot < 1 || Ntot % Nspan != 0 || Stride < 1 ||
      Reachable(Data.size(), Stride) < Ntot) {
    if (Status) *Status = FFT_Bad_Argument;
    return;
  }
  Strided_Work wk{Data, Stride, {}};
  Complex_SP* c = wk.Begin(Ntot);
  Singleton_Pass(c, Ntot, N, Nspan, Inverse, Status);
  // Runs after a failed pass too, so strided data then hold the same partial result as contiguous
  // data would.
  wk.End(Ntot);
}

// Transforms in place, the first index running fastest in memory. Every argument is checked before
// Data is touched, so a bad one leaves the values as they were.
void FFT_Transform_Flat(std::span<Complex_SP> Data, std::span<const int> Shape,
                        std::optional<std::span<const int>> Dims, bool Inverse, int* Status,
                        std::ptrdiff_t Stride) {
  const int R = static_cast<int>(Shape.size());
  std::vector<int> extents(Shape.begin(), Shape.end());
  long long total = 1;
  bool ok = Stride >= 1;
  for (int e : extents) {
    if (e < 0) ok = false;
    total *= std::max(e, 0);
    // Setting total to 0 keeps later extents from overflowing the product, while ok remembers the
    // failure. One step cannot overflow, as both operands fit in an int.
    if (total > INT_MAX) ok = false, total = 0;
  }
  std::vector<int> list;
  if (!Dimension_List(Dims, R, list)) ok = false;
  if (ok && Reachable(Data.size(), Stride) < total) ok = false;
  if (!ok) {
    if (Status) *Status = FFT_Bad_Argument;
    return;
  }
  const int ntot = static_cast<int>(total);
  Strided_Work wk{Data, Stride, {}};
  Complex_SP* c = wk.Begin(ntot);
  Transform_Packed(c, ntot, extents, list, Inverse, Status);
  wk.End(ntot);
}

// Returns a transformed packed copy and leaves the input alone. Negative extents count as 0 here,
// whereas FFT_Transform_Flat rejects them.
template <std::size_t R>
Complex_Array<R> FFT_Transform(Const_Complex_Array_View<R> Array, std::optional<std::span<const int>> Dims,
                               bool Inverse) {
  Complex_Array<R> out;
  std::vector<int> extents(R);
  long long total = 1;
  bool ok = true;
  for (std::size_t d = 0; d < R; ++d) {
    extents[d] = std::max(Array.Extents[d], 0);
    out.Extents[d] = extents[d];
    total *= extents[d];
    if (total > INT_MAX) ok = false, total = 0;
  }
  // A size beyond the int range yields a result with all extents 0 and no values.
  if (!ok) {
    FFT_Status = FFT_Bad_Argument;
    for (auto& e : out.Extents) e = 0;
    return out;
  }
  const int ntot = static_cast<int>(total);
  // packed copy, first index fastest
  out.Values.resize(static_cast<std::size_t>(ntot));
  // idx works as an odometer: the first index advances fastest and carries into the next. The
  // offset is built from the strides, so the source need not be contiguous.
  std::array<int, R> idx{};
  for (int q = 0; q < ntot; ++q) {
    std::ptrdiff_t off = 0;
    for (std::size_t d = 0; d < R; ++d) off += idx[d] * Array.Strides[d];
    out.Values[std::size_t(q)] = Array.Base[off];
    for (std::size_t d = 0; d < R; ++d) {
      if (++idx[d] < extents[d]) break;
      idx[d] = 0;
    }
  }
  std::vector<int> list;
  // With an invalid dimension list the result is the packed input, neither scaled nor transformed.
  if (!Dimension_List(Dims, static_cast<int>(R), list)) {
    FFT_Status = FFT_Bad_Argument;
    return out;
  }
  // Passing the global means a failed work allocation inside a pass is reported there. The
  // allocation of the packed copy above is outside that mechanism and throws.
  Transform_Packed(out.Values.data(), ntot, extents, list, Inverse, &FFT_Status);
  return out;
}

// The template body is visible only in this source, so the ranks other code can link against are
// the ones instantiated here.
template Complex_Array<1> FFT_Transform<1>(Const_Complex_Array_View<1>, std::optional<std::span<const int>>, bool);
template Complex_Array<2> FFT_Transform<2>(Const_Complex_Array_View<2>, std::optional<std::span<const int>>, bool);
template Complex_Array<3> FFT_Transform<3>(Const_Complex_Array_View<3>, std::optional<std::span<const int>>, bool);
template Complex_Array<4> FFT_Transform<4>(Const_Complex_Array_View<4>, std::optional<std::span<const int>>, bool);
template Complex_Array<5> FFT_Transform<5>(Const_Complex_Array_View<5>, std::optional<std::span<const int>>, bool);
template Complex_Array<6> FFT_Transform<6>(Const_Complex_Array_View<6>, std::optional<std::span<const int>>, bool);
template Complex_Array<7> FFT_Transform<7>(Const_Complex_Array_View<7>, std::optional<std::span<const int>>, bool);

std::vector<Complex_SP> FFT_Transform(std::span<const Complex_SP> Array, std::optional<std::span<const int>> Dims,
                                      bool Inverse) {
  Const_Complex_Array_View<1> v;
  v.Base = Array.data();
  v.Extents[0] = static_cast<int>(Array.size());
  v.Strides[0] = 1;
  return FFT_Transform<1>(v, Dims, Inverse).Values;
}

// =======================================================================================
// HFFT
// =======================================================================================
namespace {

// Exponent m with n = 2^m, 3 <= m <= 20, or 0.
int Power2_Exponent_3_20(int n) {
  for (int m = 3; m <= 20; ++m)
    if (n == (1 << m)) return m;
  return 0;
}

// R[i + 1] is i with its t bits reversed; S[a] is the sine of a * pi / (2 NT). Cos reads the same
// table backwards and is valid for 0 < a < NT only, because S[NT] is left at 0.
struct Hfft_Tables {
  int t = 0, NT = 0;
  std::vector<int> R;    // R[1..NT]
  std::vector<float> S;  // S[1..NT-1]
  float Cos(int a) const { return S[std::size_t(NT - a)]; }
};

// Block numbers in the radix-4 passes stay below a quarter of the longest length, so mmax - 2 bits
// cover them. Shorter dimensions can share the tables.
void Build_Tables(Hfft_Tables& tb, int mmax) {
  tb.t = std::max(2, mmax - 2);
  tb.NT = 1 << tb.t;
  const int NT = tb.NT;
  tb.R.assign(std::size_t(NT) + 1, 0);
  tb.S.assign(std::size_t(NT) + 1, 0.0f);
  tb.R[1] = 0;
  tb.R[2] = NT / 2;
  // Each doubling appends a copy of the filled part with the next lower bit added. For NT = 8 the
  // table grows 0, 4, then 2, 6, then 1, 5, 3, 7.
  for (int M = 2; M <= NT / 2; M *= 2) {
    const int D = NT / (2 * M);
    for (int i = 1; i <= M; ++i) tb.R[std::size_t(M + i)] = tb.R[std::size_t(i)] + D;
  }
  tb.S[std::size_t(NT / 2)] = 0.70710677f;
  float theta = 0.7853982f;
  // Each round halves the angle and fills the odd multiples of K from the even ones by the sine
  // addition formula, so coarse entries must come first. With NT = 8, S[4] is followed by S[2] and
  // S[6], then by S[1], S[7], S[3] and S[5].
  for (int L = 1; L <= tb.t - 1; ++L) {
    theta *= 0.5f;
    const int K = NT / (1 << (L + 1));
    tb.S[std::size_t(K)] = std::sin(theta);
    tb.S[std::size_t(NT - K)] = std::cos(theta);
    for (int j = 2 * K; j <= NT - 4 * K; j += 2 * K)
      tb.S[std::size_t(j + K)] = tb.S[std::size_t(NT - K)] * tb.S[std::size_t(j)] +
                                 tb.S[std::size_t(K)] * tb.S[std::size_t(NT - j)];
  }
}

// Cosine and sine of a * pi / (2 NT), 0 < a < 3 NT, from the quarter-wave table.
void Table_Angle(const Hfft_Tables& tb, int a, float& c, float& s) {
  // Quarter turns are handled apart because the table has no 1 at its ends. With NT = 8, a = 10 is
  // 112.5 degrees and gives c = -S[2], s = S[6].
  const int NT = tb.NT;
  if (a < NT) {
    c = tb.S[std::size_t(NT - a)];
    s = tb.S[std::size_t(a)];
  } else if (a == NT) {
    c = 0.0f;
    s = 1.0f;
  } else if (a < 2 * NT) {
    c = -tb.S[std::size_t(a - NT)];
    s = tb.S[std::size_t(2 * NT - a)];
  } else if (a == 2 * NT) {
    c = -1.0f;
    s = 0.0f;
  } else {
    c = -tb.S[std::size_t(3 * NT - a)];
    s = -tb.S[std::size_t(a - 2 * NT)];
  }
}

// Bit reversal of an index of m bits through the table of t bits.
int Reversed_Index(const Hfft_Tables& tb, int i, int m) {
  // A shorter index is reversed in t bits and shifted down: t = 4, m = 3, i = 1 gives 8 >> 1 = 4.
  if (m <= tb.t) return tb.R[std::size_t(i + 1)] >> (tb.t - m);
  const int e = m - tb.t;
  // A longer index is split: the low t bits are reversed to the top, the e high bits to the
  // bottom. With t = 3 and m = 5, i = 9 (01001) gives (4 << 2) + 2 = 18 (10010).
  const int a = i / tb.NT, b = i % tb.NT;
  return (tb.R[std::size_t(b + 1)] << e) + tb.R[std::size_t(a * tb.NT / (1 << e) + 1)];
}

// All passes of one dimension of length n = 2^m; lines are s complex positions apart
// between neighbours, the grid holds N values.  Leaves the dimension bit-reversed.
void Hfft_Dimension(float* w, int N, int n, int m, int s, const Hfft_Tables& tb) {
  const int outer = N / (n * s);
  const std::ptrdiff_t blk = std::ptrdiff_t(n) * s;  // one whole line group
  // An odd exponent needs one radix-2 pass, done first because no rotation is due yet. The rest is
  // then a power of 4: n = 32 goes on with q = 4 and q = 1.
  if (m % 2 == 1) {
    const int h = n / 2;
    for (int o = 0; o < outer; ++o) {
      float* base = w + 2 * (o * blk);
      for (std::ptrdiff_t x = 0; x < std::ptrdiff_t(h) * s; ++x) {
        float* p0 = base + 2 * x;
        float* p1 = base + 2 * (x + std::ptrdiff_t(h) * s);
        const float r0 = p0[0], i0 = p0[1], r1 = p1[0], i1 = p1[1];
        p0[0] = r0 + r1;
        p0[1] = i0 + i1;
        p1[0] = r0 - r1;
        p1[1] = i0 - i1;
      }
    }
  }
  const float rs2 = 1.0f / 1.4142135f;
  for (int q = (m % 2 == 0) ? n / 4 : n / 8; q >= 1; q /= 4) {
    const int nsub = n / (4 * q);
    // The rotation depends only on the block number k, taken bit-reversed, so it is set up once
    // and stays constant through the inner loops.
    for (int k = 0; k < nsub; ++k) {
      float c1 = 1.0f, s1 = 0.0f, c2 = 1.0f, s2 = 0.0f, c3 = 1.0f, s3 = 0.0f;
      // Blocks 0 and 1 have fixed rotations written out below. Block 0 also must not reach the
      // table, whose ends hold 0 and not 1.
      if (k >= 2) {
        const int c = tb.R[std::size_t(k + 1)];
        s1 = tb.S[std::size_t(c)];
        c1 = tb.Cos(c);
        Table_Angle(tb, 2 * c, c2, s2);
        Table_Angle(tb, 3 * c, c3, s3);
      }
      const std::ptrdiff_t qs = std::ptrdiff_t(q) * s;
      for (int o = 0; o < outer; ++o) {
        float* base = w + 2 * (o * blk + std::ptrdiff_t(4) * k * qs);
        for (std::ptrdiff_t x = 0; x < qs; ++x) {
          float* p0 = base + 2 * x;
          float* p1 = p0 + 2 * qs;
          float* p2 = p1 + 2 * qs;
          float* p3 = p2 + 2 * qs;
          const float a0r = p0[0], a0i = p0[1];
          float b1r, b1i, b2r, b2i, b3r, b3i;
          if (k == 0) {
            b1r = p1[0], b1i = p1[1];
            b2r = p2[0], b2i = p2[1];
            b3r = p3[0], b3i = p3[1];
          } else if (k == 1) {
            // W = (1 + i)/sqrt2, W^2 = i, W^3 = (-1 + i)/sqrt2
            b1r = (p1[0] - p1[1]) * rs2;
            b1i = (p1[0] + p1[1]) * rs2;
            b2r = -p2[1];
            b2i = p2[0];
            b3r = (-p3[0] - p3[1]) * rs2;
            b3i = (p3[0] - p3[1]) * rs2;
          } else {
            b1r = c1 * p1[0] - s1 * p1[1];
            b1i = s1 * p1[0] + c1 * p1[1];
            b2r = c2 * p2[0] - s2 * p2[1];
            b2i = s2 * p2[0] + c2 * p2[1];
            b3r = c3 * p3[0] - s3 * p3[1];
            b3i = s3 * p3[0] + c3 * p3[1];
          }
          // The exponent is positive. The second output holds frequency 2 and the third frequency
          // 1, which makes the final order a bit reversal and not a reversal of base-4 digits.
          const float pr = a0r + b2r, pi = a0i + b2i;  // a0 + b2
          const float mr = a0r - b2r, mi = a0i - b2i;  // a0 - b2
          const float sr = b1r + b3r, si = b1i + b3i;  // b1 + b3
          const float dr = b1r - b3r, di = b1i - b3i;  // b1 - b3
          p0[0] = pr + sr;
          p0[1] = pi + si;
          p1[0] = pr - sr;
          p1[1] = pi - si;
          p2[0] = mr - di;  // (a0 - b2) + i (b1 - b3)
          p2[1] = mi + dr;
          p3[0] = mr + di;  // (a0 - b2) - i (b1 - b3)
          p3[1] = mi - dr;
        }
      }
    }
  }
}

}  // namespace

// A positive Direction applies the positive exponent without scaling, a negative one the negative
// exponent with division by N, and 0 only validates the extents. Each extent must be a power of
// two from 8 to 2^20; on Status 1 the array is left unchanged.
void HFFT(Complex_Array_View<3> Array, int Direction, int& Status) {
  int mexp[3];
  long long total = 1;
  for (int d = 0; d < 3; ++d) {
    mexp[d] = Power2_Exponent_3_20(Array.Extents[d]);
    if (mexp[d] == 0) {
      Status = 1;
      return;
    }
    total *= Array.Extents[d];
  }
  // the work copy holds 2N reals indexed by 4-byte integers
  if (total > (1LL << 29)) {
    Status = 1;
    return;
  }
  Status = 0;
  if (Direction == 0) return;
  const int n1 = Array.Extents[0], n2 = Array.Extents[1], n3 = Array.Extents[2];
  const int N = static_cast<int>(total);
  Hfft_Tables tb;
  Build_Tables(tb, std::max({mexp[0], mexp[1], mexp[2]}));
  std::vector<float> w(2 * std::size_t(N));
  for (int i3 = 0, p = 0; i3 < n3; ++i3)
    for (int i2 = 0; i2 < n2; ++i2)
      for (int i1 = 0; i1 < n1; ++i1, ++p) {
        const Complex_SP z = Array.Base[i1 * Array.Strides[0] + i2 * Array.Strides[1] + i3 * Array.Strides[2]];
        w[2 * std::size_t(p)] = z.real();
        w[2 * std::size_t(p) + 1] = z.imag();
      }
  // Conjugating before and after the positive-exponent passes gives the negative exponent, so one
  // set of passes serves both directions. The division by N is done in the same sweep.
  if (Direction < 0) {
    const float fn = static_cast<float>(N);
    for (int p = 0; p < N; ++p) {
      w[2 * std::size_t(p)] = w[2 * std::size_t(p)] / fn;
      w[2 * std::size_t(p) + 1] = -w[2 * std::size_t(p) + 1] / fn;
    }
  }
  // The last length argument is the distance between neighbours along the dimension: 1, then n1,
  // then n1 * n2.
  Hfft_Dimension(w.data(), N, n1, mexp[0], 1, tb);
  Hfft_Dimension(w.data(), N, n2, mexp[1], n1, tb);
  Hfft_Dimension(w.data(), N, n3, mexp[2], n1 * n2, tb);
  // natural order: exchange each element with its bit-reversed partner once
  std::vector<int> r1(static_cast<std::size_t>(n1)), r2(static_cast<std::size_t>(n2)), r3(static_cast<std::size_t>(n3));
  for (int i = 0; i < n1; ++i) r1[std::size_t(i)] = Reversed_Index(tb, i, mexp[0]);
  for (int i = 0; i < n2; ++i) r2[std::size_t(i)] = Reversed_Index(tb, i, mexp[1]);
  for (int i = 0; i < n3; ++i) r3[std::size_t(i)] = Reversed_Index(tb, i, mexp[2]);
  for (int i3 = 0, p = 0; i3 < n3; ++i3)
    for (int i2 = 0; i2 < n2; ++i2)
      for (int i1 = 0; i1 < n1; ++i1, ++p) {
        const int q = r1[std::size_t(i1)] + n1 * (r2[std::size_t(i2)] + n2 * r3[std::size_t(i3)]);
        // Bit reversal is its own inverse, so each pair turns up twice; acting only when q > p
        // swaps it once.
        if (q > p) {
          std::swap(w[2 * std::size_t(p)], w[2 * std::size_t(q)]);
          std::swap(w[2 * std::size_t(p) + 1], w[2 * std::size_t(q) + 1]);
        }
      }
  if (Direction < 0)
    for (int p = 0; p < N; ++p) w[2 * std::size_t(p) + 1] = -w[2 * std::size_t(p) + 1];
  for (int i3 = 0, p = 0; i3 < n3; ++i3)
    for (int i2 = 0; i2 < n2; ++i2)
      for (int i1 = 0; i1 < n1; ++i1, ++p)
        Array.Base[i1 * Array.Strides[0] + i2 * Array.Strides[1] + i3 * Array.Strides[2]] =
            Complex_SP(w[2 * std::size_t(p)], w[2 * std::size_t(p) + 1]);
}

// =======================================================================================
// Split-radix power-of-two transform and convolution
// =======================================================================================
namespace {

// Exponent m of a valid length (2 .. 2^20), 0 otherwise.
int Power2_Exponent(long long n) {
  if (n == 2) return 1;
  for (int m = 2; m <= 20; ++m)
    if (n == (1LL << m)) return m;
  return 0;
}

// Trailing blanks are ignored and the match is case-sensitive. Any other text selects the forward
// transform.
bool Is_Inverse_Mode(std::string_view mode) {
  while (!mode.empty() && mode.back() == ' ') mode.remove_suffix(1);
  return mode == "INV";
}

// Split-radix decimation in frequency on XR(1..n), XI(1..n).
void Split_Radix(std::vector<float>& XR, std::vector<float>& XI, int n, int m, bool inv) {
  // The butterflies compute the negative exponent. The inverse conjugates here and again at the
  // end, where it also divides by n.
  if (inv)
    for (int i = 1; i <= n; ++i) XI[std::size_t(i)] = -XI[std::size_t(i)];
  int N2 = n;
  // Each stage splits a block into one half-length and two quarter-length transforms. The last
  // halving, to length 2, needs no rotation and follows separately.
  for (int k = 1; k <= m - 1; ++k) {
    const int N4 = N2 / 4;
    const float E = 6.2831855f / static_cast<float>(N2);
    float A = 0.0f;
    for (int J = 1; J <= N4; ++J) {
      const float A3 = A * 3.0f;
      const float cc1 = std::cos(A), ss1 = std::sin(A);
      const float cc3 = std::cos(A3), ss3 = std::sin(A3);
      // Prepares the angle for the next J, so it must stay after the sines and cosines of the
      // current one.
      A = static_cast<float>(J) * E;
      // IS and ID pick out the blocks due at this stage, since the quarter-length parts are
      // already smaller. With n = 16 and N2 = 4, blocks start at 1 and 9, then 13; the one at 5 is
      // already down to length 2.
      int IS = J, ID = 2 * N2;
      do {
        for (int I0 = IS; I0 <= n - 1; I0 += ID) {
          const int I1 = I0 + N4, I2 = I1 + N4, I3 = I2 + N4;
          float r1 = XR[std::size_t(I0)] - XR[std::size_t(I2)];
          XR[std::size_t(I0)] = XR[std::size_t(I0)] + XR[std::size_t(I2)];
          float r2 = XR[std::size_t(I1)] - XR[std::size_t(I3)];
          XR[std::size_t(I1)] = XR[std::size_t(I1)] + XR[std::size_t(I3)];
          float s1 = XI[std::size_t(I0)] - XI[std::size_t(I2)];
          XI[std::size_t(I0)] = XI[std::size_t(I0)] + XI[std::size_t(I2)];
          float s2 = XI[std::size_t(I1)] - XI[std::size_t(I3)];
          XI[std::size_t(I1)] = XI[std::size_t(I1)] + XI[std::size_t(I3)];
          const float s3 = r1 - s2;
          r1 = r1 + s2;
          s2 = r2 - s1;
          r2 = r2 + s1;
          XR[std::size_t(I2)] = r1 * cc1 - s2 * ss1;
          XI[std::size_t(I2)] = -s2 * cc1 - r1 * ss1;
          XR[std::size_t(I3)] = s3 * cc3 + r2 * ss3;
          XI[std::size_t(I3)] = r2 * cc3 - s3 * ss3;
        }
        IS = 2 * ID - N2 + J;
        ID = 4 * ID;
      } while (IS < n);
    }
    N2 /= 2;
  }
  // Length-2 butterflies, located by the same irregular stepping. For n = 16 they start at 1, 5,
  // 9, 13 and then 7.
  int IS = 1, ID = 4;
  do {
    for (int I0 = IS; I0 <= n; I0 += ID) {
      const float r1 = XR[std::size_t(I0)];
      XR[std::size_t(I0)] = r1 + XR[std::size_t(I0 + 1)];
      XR[std::size_t(I0 + 1)] = r1 - XR[std::size_t(I0 + 1)];
      const float r2 = XI[std::size_t(I0)];
      XI[std::size_t(I0)] = r2 + XI[std::size_t(I0 + 1)];
      XI[std::size_t(I0 + 1)] = r2 - XI[std::size_t(I0 + 1)];
    }
    IS = 2 * ID - 1;
    ID = 4 * ID;
  } while (IS < n);
  // J is a counter in reversed binary, counted from 1: the carry clears bits from the top
  // downwards. Swapping only when I < J exchanges each pair once.
  int J = 1;
  for (int I = 1; I <= n - 1; ++I) {
    if (I < J) {
      std::swap(XR[std::size_t(I)], XR[std::size_t(J)]);
      std::swap(XI[std::size_t(I)], XI[std::size_t(J)]);
    }
    int K = n / 2;
    while (K < J) {
      J -= K;
      K /= 2;
    }
    J += K;
  }
  if (inv) {
    const float fn = static_cast<float>(n);
    for (int i = 1; i <= n; ++i) {
      XR[std::size_t(i)] = XR[std::size_t(i)] / fn;
      // Dividing by -fn scales and undoes the conjugation in one step.
      XI[std::size_t(i)] = XI[std::size_t(i)] / (-fn);
    }
  }
}

// Copies through get into 1-based arrays and back through put, which take 0-based positions. The
// caller's layout thus stays out of the transform.
template <class Get, class Put>
void Power2_Core(int n, int m, bool inv, Get get, Put put) {
  std::vector<float> XR(static_cast<std::size_t>(n) + 1), XI(static_cast<std::size_t>(n) + 1);
  for (int i = 1; i <= n; ++i) {
    const Complex_SP z = get(i - 1);
    XR[std::size_t(i)] = z.real();
    XI[std::size_t(i)] = z.imag();
  }
  Split_Radix(XR, XI, n, m, inv);
  for (int i = 1; i <= n; ++i) put(i - 1, Complex_SP(XR[std::size_t(i)], XI[std::size_t(i)]));
}

// Samples F (rotated by half the length) and G on the abscissae x, convolves them
// cyclically and takes the mean of neighbours: the convolution referred to the abscissae.
std::vector<float> Cyclic_Convolution(const Convolution_Function& F, std::span<const float> Pf,
                                      const Convolution_Function& G, std::span<const float> Pg,
                                      const std::vector<float>& x) {
  const int N = static_cast<int>(x.size());
  const int h = N / 2;
  std::vector<Complex_SP> Fr(static_cast<std::size_t>(N)), Gs(static_cast<std::size_t>(N));
  for (int i = 1; i <= N; ++i) {
    const float fv = F(x[std::size_t(i - 1)], Pf);
    const float gv = G(x[std::size_t(i - 1)], Pg);
    Gs[std::size_t(i - 1)] = Complex_SP(gv, 0.0f);
    // Exchanges the halves of F: with N = 8, sample 5 goes to place 1 and sample 1 to place 5.
    // This brings the middle of F to the origin of the cyclic convolution, so the result is not
    // shifted by half the length.
    const int t = (i <= h) ? h + i : i - h;
    Fr[std::size_t(t - 1)] = Complex_SP(fv, 0.0f);
  }
  FFT_Power2(std::span<Complex_SP>(Fr));
  FFT_Power2(std::span<Complex_SP>(Gs));
  std::vector<Complex_SP> P(static_cast<std::size_t>(N));
  for (int k = 0; k < N; ++k) {
    const float ar = Gs[std::size_t(k)].real(), ai = Gs[std::size_t(k)].imag();
    const float br = Fr[std::size_t(k)].real(), bi = Fr[std::size_t(k)].imag();
    P[std::size_t(k)] = Complex_SP(ar * br - ai * bi, ar * bi + ai * br);
  }
  FFT_Power2(std::span<Complex_SP>(P), "INV");
  std::vector<float> R(static_cast<std::size_t>(N));
  // For abscissae symmetric about 0 no sample lies at 0, and the raw values fall half a step to
  // the right. Averaging with the left neighbour moves them back; the first has no neighbour and
  // is kept.
  R[0] = P[0].real();
  for (int i = 2; i <= N; ++i)
    R[std::size_t(i - 1)] = (P[std::size_t(i - 2)].real() + P[std::size_t(i - 1)].real()) * 0.5f;
  return R;
}

// Divides by delta times the sum, so that the rectangle rule gives unit area; a sum of 0
// leaves the values as they are rather than filling them with infinities.
void Normalise_Area(std::vector<float>& R, float delta) {
  float sum = 0.0f;
  for (float v : R) sum += v;
  // With delta = 0.5 and values 1, 2, 1 the area is 2, and the result 0.5, 1, 0.5 has area 1.
  const float S = delta * sum;
  if (S == 0.0f) return;
  for (float& v : R) v = v / S;
}

}  // namespace

// Transforms in place when the length is a power of two from 2 to 2^20. Otherwise the data stay
// unchanged and Status, if given, becomes 1.
void FFT_Power2(Complex_Array_View<1> Array, std::string_view Mode, int* Status) {
  const int n = Array.Extents[0];
  const int m = Power2_Exponent(n);
  if (m == 0) {
    if (Status) *Status = 1;
    return;
  }
  if (Status) *Status = 0;
  Complex_SP* base = Array.Base;
  const std::ptrdiff_t st = Array.Strides[0];
  Power2_Core(
      n, m, Is_Inverse_Mode(Mode), [&](int i) { return base[i * st]; },
      [&](int i, Complex_SP z) { base[i * st] = z; });
}

void FFT_Power2(std::span<Complex_SP> Array, std::string_view Mode, int* Status) {
  Complex_Array_View<1> v;
  v.Base = Array.data();
  // A larger span is clamped to INT_MAX, which is not a power of two, so it is rejected and not
  // cut short.
  v.Extents[0] = static_cast<int>(std::min<std::size_t>(Array.size(), INT_MAX));
  v.Strides[0] = 1;
  FFT_Power2(v, Mode, Status);
}

// Leaves the input alone. As no status is passed on, an unsupported length simply returns an
// unchanged copy.
std::vector<Complex_SP> FFT_Power2_Value(std::span<const Complex_SP> Array, std::string_view Mode) {
  std::vector<Complex_SP> out(Array.begin(), Array.end());
  FFT_Power2(std::span<Complex_SP>(out), Mode);
  return out;
}

std::vector<float> FFT_Convolution(const Convolution_Function& F, std::span<const float> Pf,
                                   const Convolution_Function& G, std::span<const float> Pg,
                                   const Points_Interval_Type& Interval) {
  const int N = Interval.Np;
  // An unsupported point count gives zeros of the requested length, empty for a negative one. Past
  // this test N is at least 2, so N - 1 is a valid divisor.
  if (Power2_Exponent(N) == 0) return std::vector<float>(std::size_t(std::max(N, 0)), 0.0f);
  const float delta = (Interval.High - Interval.Low) / static_cast<float>(N - 1);
  std::vector<float> x(static_cast<std::size_t>(N));
  // Each abscissa is computed from its index and not by repeated addition, so rounding errors do
  // not accumulate. Both ends of the interval are included.
  for (int i = 1; i <= N; ++i) x[std::size_t(i - 1)] = static_cast<float>(i - 1) * delta + Interval.Low;
  std::vector<float> R = Cyclic_Convolution(F, Pf, G, Pg, x);
  Normalise_Area(R, delta);
  return R;
}

std::vector<float> FFT_Convolution(const Convolution_Function& F, std::span<const float> Pf,
                                   const Convolution_Function& G, std::span<const float> Pg, float Range,
                                   int N) {
  if (N < 2 || Pf.empty()) return std::vector<float>(std::size_t(std::max(N, 0)), 0.0f);
  // Smallest power of two that holds N points, capped at 2^20: N = 100 computes on 128 points and
  // interpolates back.
  int E = 2;
  if (N > 2) {
    E = 1 << 20;
    for (int m = 1; m <= 20; ++m)
      if ((1 << m) >= N) {
        E = 1 << m;
        break;
      }
  }
  // The first parameter of F sets the scale: the abscissae run from -Pf[0] * Range to +Pf[0] *
  // Range.
  const float W = Pf[0] * Range;
  const float delta = (W - (-W)) / static_cast<float>(E - 1);
  std::vector<float> X(static_cast<std::size_t>(E));
  for (int i = 1; i <= E; ++i) X[std::size_t(i - 1)] = static_cast<float>(i - 1) * delta + (-W);
  std::vector<float> V = Cyclic_Convolution(F, Pf, G, Pg, X);
  Normalise_Area(V, delta);
  if (E == N) return V;
  std::vector<float> R(static_cast<std::size_t>(N));
  // The last point coincides with the end of the fine grid and is copied, so the loop below needs
  // no interval beyond it.
  R[std::size_t(N - 1)] = V[std::size_t(E - 1)];
  const float h = (W - (-W)) / static_cast<float>(N - 1);
  // j is kept between points because y rises with k, so the search goes through the grid once. The
  // bound E - 1 keeps X[j] and V[j] inside the arrays even if rounding puts y past the last
  // interval.
  int j = 1;
  for (int k = 0; k <= N - 2; ++k) {
    const float y = static_cast<float>(k) * h + (-W);
    while (j < E - 1 && !(X[std::size_t(j - 1)] <= y && y <= X[std::size_t(j)])) ++j;
    // Linear interpolation. With W = 3, N = 3 and E = 4 the grid is -3, -1, 1, 3, and y = 0 gives
    // the mean of the two middle values.
    R[std::size_t(k)] = V[std::size_t(j - 1)] +
                        (y - X[std::size_t(j - 1)]) * (V[std::size_t(j)] - V[std::size_t(j - 1)]) / delta;
  }
  return R;
}

}  // namespace QZTV_FFT
