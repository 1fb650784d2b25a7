// Linear algebra of the general-mathematics module: LU factors, determinants and inverses,
// the singular value decomposition, rank and linear dependence, symmetric and Hermitian
// eigenproblems.
#include "numerics/QZTV_Math_General.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace QZTV_Math_General {

namespace {

// A view of an Array2 addressed (row, column) from 1 whatever its declared bounds.  The
// storage is column by column, so a column is contiguous.
template <class T>
struct Mat {
  // The view borrows the array's storage and owns nothing, so it has to be taken again after any
  // allocate on that array.
  T* p = nullptr;
  int rows = 0;
  int cols = 0;
  // The stride is the full row count of the array, not the order of the block in use, so a leading
  // n x n block of a larger matrix is addressed correctly. With rows = 3, element (2, 3) is p[1 +
  // 3 * 2] = p[7].
  T& operator()(int i, int j) const { return p[std::size_t(i - 1) + std::size_t(rows) * std::size_t(j - 1)]; }
  T* column(int j) const { return p + std::size_t(rows) * std::size_t(j - 1); }
};

// Number of entries along a dimension: bounds 0..2 give 3, and an upper bound below the lower one
// gives 0 instead of a negative count.
template <class A>
int extent(const A& a, int dim) {
  return std::max(0, a.ubound(dim) - a.lbound(dim) + 1);
}

template <class T>
Mat<T> view(platform::Array2<T>& a) {
  return {a.data(), extent(a, 1), extent(a, 2)};
}

template <class T>
Mat<const T> view(const platform::Array2<T>& a) {
  return {a.data(), extent(a, 1), extent(a, 2)};
}

// Makes b an n x n array (counted from 1) unless it already has those extents.
template <class T>
void ensure_square(platform::Array2<T>& b, int n) {
  // Views of b are taken after this call, as in Invert_Matrix, because allocating can replace the
  // storage they point to.
  if (extent(b, 1) != n || extent(b, 2) != n) b.allocate(1, n, 1, n);
}

// ---------------------------------------------------------------------------------------
// LU factors
// ---------------------------------------------------------------------------------------

// The 4-byte reals nearest to 1.0e-7 and 1.0e-36: the pivot and determinant thresholds.
constexpr float kPivotTiny = 1.0e-7f;
constexpr float kDetTiny = 1.0e-36f;

// Sign and log-magnitude product of the diagonal of the factors: d exp(sum ln |u(i,i)|).
float determinant_from_factors(const Mat<float>& w, int n, float d) {
  // Summing logarithms keeps a long product of large and small pivots from overflowing or
  // underflowing halfway; the sign is carried apart in d. Pivots 2 and -3 with d = 1 turn d into
  // -1, and the result is -exp(ln 6) = -6.
  float s = 0.0f;
  for (int i = 1; i <= n; ++i) {
    if (w(i, i) < 0.0f) d = -d;
    s += std::log(std::fabs(w(i, i)));
  }
  return d * std::exp(s);
}

// Gives the factorisation a matrix of exactly n x n counted from 1. LU_Decomp takes its order from
// the row count, so a leading block must be cut out before it is factored; the copy also leaves
// the caller's matrix as it was.
void copy_block(const Mat<const float>& from, platform::Array2<float>& to, int n) {
  to.allocate(1, n, 1, n);
  Mat<float> w = view(to);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) w(i, j) = from(i, j);
}

}  // namespace

// The factors overwrite the matrix: multipliers of the unit lower factor below the diagonal, the
// upper factor on and above it. On return d holds the parity of the row exchanges (1 or -1), not
// the determinant. For rows (2, 1) and (4, 3) the scaled candidates are both 1, so no exchange is
// made; the multiplier is 2 and the second pivot 3 - 2 * 1 = 1.
void LU_Decomp(platform::Array2<float>& a_in, float& d, bool& singular, std::span<int> indx) {
  Mat<float> a = view(a_in);
  const int n = a.rows;
  const int ncol = a.cols;
  const bool record = !indx.empty();
  singular = false;
  if (record)
    for (int i = 1; i <= n; ++i) indx[i - 1] = i;
  d = 1.0f;

  std::vector<float> vv(std::size_t(n) + 1);
  for (int i = 1; i <= n; ++i) {
    float big = 0.0f;
    for (int k = 1; k <= ncol; ++k) big = std::max(big, std::fabs(a(i, k)));
    vv[i] = big;
  }
  // All rows are examined before the first change, so this early return leaves the matrix
  // untouched, d = 1 and the record as the identity.
  for (int i = 1; i <= n; ++i) {
    if (vv[i] <= kPivotTiny) {
      singular = true;
      return;
    }
  }
  // From here vv holds reciprocal row scales, which is why the zero rows had to be turned away
  // first. Scaling stops a row from winning the pivot merely by being large: of rows (10, 1000)
  // and (1, 1) the second wins with 1 against 0.01.
  for (int i = 1; i <= n; ++i) vv[i] = 1.0f / vv[i];

  for (int j = 1; j <= n; ++j) {
    // Largest scaled candidate; the lowest row wins a tie.
    int p = j;
    float best = vv[j] * std::fabs(a(j, j));
    for (int i = j + 1; i <= n; ++i) {
      const float cand = vv[i] * std::fabs(a(i, j));
      if (cand > best) {
        best = cand;
        p = i;
      }
    }
    // The exchange covers the whole row, including multipliers already stored in earlier columns,
    // so the factors end up belonging to the fully permuted matrix.
    if (p != j) {
      for (int k = 1; k <= ncol; ++k) std::swap(a(p, k), a(j, k));
      d = -d;
      // Row p now holds the old row j, so it takes that scale. The entry for row j itself is not
      // read again and needs no update.
      vv[p] = vv[j];
    }
    if (record) indx[j - 1] = p;
    // The substitute value keeps the divisions below finite, so the elimination can finish
    // although the matrix is already flagged.
    if (std::fabs(a(j, j)) <= kPivotTiny) {
      singular = true;
      a(j, j) = kPivotTiny;
    }
    // The multipliers of column j must be complete before the trailing block is updated, since
    // that update reads them.
    for (int i = j + 1; i <= n; ++i) a(i, j) /= a(j, j);
    for (int k = j + 1; k <= n; ++k)
      for (int i = j + 1; i <= n; ++i) a(i, k) = a(i, k) - a(i, j) * a(j, k);
  }
}

// The order comes from the row count of the factor matrix, and the record must hold n row numbers
// counted from 1. The factors are only read, so one factorisation serves several right-hand sides,
// as in Invert_Matrix.
void LU_Backsub(const platform::Array2<float>& a_in, std::span<const int> indx, std::span<float> b) {
  Mat<const float> a = view(a_in);
  const int n = a.rows;
  // Forward substitution; leading zeros of the permuted right-hand side cost nothing.
  int m = 0;
  // Step i first replays exchange i on b, then subtracts what the solved entries contribute. The
  // exchanges have to be replayed in the order in which LU_Decomp made them. No division is needed
  // because the lower factor has a unit diagonal.
  for (int i = 1; i <= n; ++i) {
    const int ll = indx[i - 1];
    float t = b[ll - 1];
    b[ll - 1] = b[i - 1];
    if (m != 0) {
      float sum = 0.0f;
      for (int k = m; k <= i - 1; ++k) sum += a(i, k) * b[k - 1];
      t = t - sum;
    } else if (t != 0.0f) {
      // m remembers the first nonzero entry; sums start there, as everything before it is zero.
      // For a unit vector whose 1 lands in row 3, rows 1 and 2 need no sum.
      m = i;
    }
    b[i - 1] = t;
  }
  // Back substitution runs upwards because row i needs the entries below it in their final form.
  for (int i = n; i >= 1; --i) {
    float sum = 0.0f;
    for (int k = i + 1; k <= n; ++k) sum += a(i, k) * b[k - 1];
    b[i - 1] = (b[i - 1] - sum) / a(i, i);
  }
}

void Determinant_R(const platform::Array2<float>& a, int n, float& determ) {
  platform::Array2<float> w;
  copy_block(view(a), w, n);
  float d = 1.0f;
  bool singular = false;
  LU_Decomp(w, d, singular);
  determ = singular ? 0.0f : determinant_from_factors(view(w), n, d);
}

// With A = X + iY the real matrix is [X, -Y; Y, X]. The phase of the complex determinant is lost
// and the result is not negative apart from rounding. For n = 1 and 3 + 4i the block is (3, -4; 4,
// 3), with determinant 25 = |3 + 4i|^2.
void Determinant_C(const platform::Array2<std::complex<float>>& a_in, int n, float& determ) {
  Mat<const std::complex<float>> a = view(a_in);
  const int n2 = 2 * n;
  platform::Array2<float> w(1, n2, 1, n2, 0.0f);
  Mat<float> m = view(w);
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) {
      m(i, j) = a(i, j).real();
      m(n + i, j) = a(i, j).imag();
      m(n + i, n + j) = a(i, j).real();
      m(i, n + j) = -a(i, j).imag();
    }
  }
  float d = 1.0f;
  bool singular = false;
  LU_Decomp(w, d, singular);
  determ = singular ? 0.0f : determinant_from_factors(view(w), n2, d);
}

// The input is copied to w before b is touched, and the inverse is then built column by column
// from the factors. The exchange record is handed out in the singular cases too, and a non-empty
// indx needs room for n entries.
void Invert_Matrix(const platform::Array2<float>& a, platform::Array2<float>& b, bool& singular,
                   std::span<int> indx) {
  const int n = extent(a, 1);
  platform::Array2<float> w;
  copy_block(view(a), w, n);
  std::vector<int> q(std::size_t(std::max(n, 1)));
  float d = 1.0f;
  LU_Decomp(w, d, singular, std::span<int>(q.data(), std::size_t(n)));
  if (!indx.empty())
    for (int i = 0; i < n; ++i) indx[i] = q[i];

  ensure_square(b, n);
  Mat<float> bm = view(b);
  Mat<float> wm = view(w);
  auto copy_factors = [&] {
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i) bm(i, j) = wm(i, j);
  };
  if (singular) {
    copy_factors();
    return;
  }
  // The pivots can pass one by one while their product is still too small. A diagonal matrix of
  // order 7 with entries 1.0e-6 clears the pivot threshold but has a determinant of 1.0e-42, so it
  // is reported singular here.
  if (std::fabs(determinant_from_factors(wm, n, d)) <= kDetTiny) {
    singular = true;
    copy_factors();
    return;
  }
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) bm(i, j) = 0.0f;
  // Column i starts as the i-th unit vector and is solved in place into the i-th column of the
  // inverse. This relies on columns being contiguous, since the span passed covers one column of
  // b.
  for (int i = 1; i <= n; ++i) {
    bm(i, i) = 1.0f;
    LU_Backsub(w, std::span<const int>(q.data(), std::size_t(n)), std::span<float>(bm.column(i), std::size_t(n)));
  }
}

// At step k the largest remaining element is brought to (k, k) and the matrix is turned into its
// inverse in the same storage. r and c record the row and column the pivot came from, for the
// final loop to undo. For rows (1, 2) and (3, 4) the pivots are 4 and -0.5, and the unscrambled
// result is (-2, 1) and (1.5, -0.5).
void Matinv(platform::Array2<float>& a_in, int n, bool* singular) {
  Mat<float> a = view(a_in);
  if (singular) *singular = false;
  if (n <= 0) return;
  std::vector<int> r(std::size_t(n) + 1), c(std::size_t(n) + 1);
  // Kept so that a singular matrix comes back as it was, not half reduced.
  std::vector<float> saved;
  saved.reserve(std::size_t(n) * std::size_t(n));
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) saved.push_back(a(i, j));

  for (int k = 1; k <= n; ++k) {
    float g = 0.0f;
    for (int i = k; i <= n; ++i) {
      for (int j = k; j <= n; ++j) {
        // The comparison admits equality, so the last of several equally large elements in this
        // scan order becomes the pivot. It also fills r[k] and c[k] when the elements seen so far
        // are zero.
        if (std::fabs(g) <= std::fabs(a(i, j))) {
          g = a(i, j);
          r[k] = i;
          c[k] = j;
        }
      }
    }
    if (g == 0.0f) {
      // Every remaining element is zero (or not a number): no inverse exists.
      std::size_t pos = 0;
      // The restore must walk the elements in the same column-by-column order in which they were
      // saved.
      for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) a(i, j) = saved[pos++];
      if (singular) *singular = true;
      return;
    }
    // One of the two rows changes sign in the exchange, and the columns below are treated alike.
    // The final loop reverses exactly this signed exchange, so the minus signs in both places
    // belong together.
    if (r[k] != k) {
      for (int j = 1; j <= n; ++j) {
        const float t = a(k, j);
        a(k, j) = a(r[k], j);
        a(r[k], j) = -t;
      }
    }
    if (c[k] != k) {
      for (int i = 1; i <= n; ++i) {
        const float t = a(i, k);
        a(i, k) = a(i, c[k]);
        a(i, c[k]) = -t;
      }
    }
    // Column k is scaled before the update because the update multiplies by it, while row k must
    // still hold its undivided values there. Row k is divided next, and the pivot is replaced by
    // its reciprocal last, since g is taken from its old value.
    for (int i = 1; i <= n; ++i)
      if (i != k) a(i, k) = -a(i, k) / g;
    for (int i = 1; i <= n; ++i) {
      if (i == k) continue;
      for (int j = 1; j <= n; ++j)
        if (j != k) a(i, j) = a(i, j) + a(i, k) * a(k, j);
    }
    for (int j = 1; j <= n; ++j)
      if (j != k) a(k, j) = a(k, j) / g;
    a(k, k) = 1.0f / g;
  }
  // The exchanges are undone in reverse order. Inversion swaps the roles of rows and columns, so a
  // recorded row exchange is undone on columns and a column exchange on rows.
  for (int k = n; k >= 1; --k) {
    if (r[k] > k) {
      for (int i = 1; i <= n; ++i) {
        const float t = a(i, k);
        a(i, k) = -a(i, r[k]);
        a(i, r[k]) = t;
      }
    }
    if (c[k] > k) {
      for (int j = 1; j <= n; ++j) {
        const float t = a(k, j);
        a(k, j) = -a(c[k], j);
        a(c[k], j) = t;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------
// Singular value decomposition (Householder bidiagonalisation, then implicit-shift QR)
// ---------------------------------------------------------------------------------------

namespace {

// Length of (a, b) without squaring either value directly: the smaller is divided by the larger,
// so the squares stay at or below 1. For 3 and 4 it is 4 * sqrt(1 + 0.5625) = 5. When both are
// below the smallest normal number the result is 0, which avoids dividing zero by zero.
template <class T>
T pythag(T a, T b) {
  const T p = std::fabs(a);
  const T q = std::fabs(b);
  if (p > q) return p * std::sqrt(T(1) + (q / p) * (q / p));
  if (q < std::numeric_limits<T>::min()) return T(0);
  return q * std::sqrt(T(1) + (p / q) * (p / q));
}

// |p| with the sign of q, a negative zero counting as positive.
template <class T>
T sign_of(T p, T q) {
  return q >= T(0) ? std::fabs(p) : -std::fabs(p);
}

// Rotates columns p and q of x (rows 1..rows) with (c, s).
template <class T>
void rotate(const Mat<T>& x, int rows, int p, int q, T c, T s) {
  for (int r = 1; r <= rows; ++r) {
    const T xp = x(r, p);
    const T xq = x(r, q);
    x(r, p) = xp * c + xq * s;
    x(r, q) = -xp * s + xq * c;
  }
}

// Four stages share a, w, e and v: reduction to bidiagonal form, accumulation of V, accumulation
// of U over a, then iteration until the superdiagonal vanishes. The reflection vectors of the
// first stage stay in a, columns for U and rows for V, so V must be accumulated before a is
// overwritten by U.
template <class T>
void svdcmp(platform::Array2<T>& a_in, std::span<T> w1, platform::Array2<T>& v_in, const char* dim_message,
            const char* conv_message) {
  constexpr T tiny = std::numeric_limits<T>::min();
  Init_Err_MathGen();
  Mat<T> a = view(a_in);
  Mat<T> v = view(v_in);
  const int m = a.rows;
  const int n = a.cols;
  // The extents must match exactly; a longer w is refused too. On this return a, w and v are still
  // unchanged.
  if (int(w1.size()) != n || v.rows != n || v.cols != n) {
    Set_Math_Error(dim_message);
    return;
  }
  auto w = [&](int i) -> T& { return w1[std::size_t(i - 1)]; };
  // Slot 0 of these arrays is unused so that they count from 1. e[i] is the superdiagonal element
  // coupling w(i - 1) and w(i); t and u are scratch rows and columns.
  std::vector<T> e(std::size_t(n) + 1, T(0)), t(std::size_t(n) + 1, T(0)), u(std::size_t(m) + 1, T(0));
  T g = 0, scale = 0;
  int l = 0;

  // Householder reduction to upper bidiagonal form.
  for (int i = 1; i <= n; ++i) {
    l = i + 1;
    // scale and g still hold the result of the row reflection of the previous turn, so this must
    // come before they are cleared. On the first turn both are 0, which makes e[1] zero.
    e[i] = scale * g;
    g = 0;
    scale = 0;
    if (i <= m) {
      for (int k = i; k <= m; ++k) scale += std::fabs(a(k, i));
      if (std::fabs(scale) > tiny) {
        T s = 0;
        for (int k = i; k <= m; ++k) {
          a(k, i) /= scale;
          s += a(k, i) * a(k, i);
        }
        const T f = a(i, i);
        // g takes the sign opposite to f, so f - g adds magnitudes and loses no digits. For the
        // column (3, 4) the scale is 7, f = 3/7 and g = -5/7, so w(i) becomes -5; negative values
        // are turned positive at convergence.
        g = -sign_of(std::sqrt(s), f);
        const T h = f * g - s;
        a(i, i) = f - g;
        for (int j = l; j <= n; ++j) {
          T sum = 0;
          for (int k = i; k <= m; ++k) sum += a(k, i) * a(k, j);
          t[j] = sum / h;
        }
        for (int j = l; j <= n; ++j)
          for (int k = i; k <= m; ++k) a(k, j) += a(k, i) * t[j];
        for (int k = i; k <= m; ++k) a(k, i) = scale * a(k, i);
      }
    }
    w(i) = scale * g;
    g = 0;
    scale = 0;
    // The last column has nothing to its right, and rows beyond m do not exist, so no row
    // reflection is made there.
    if (i <= m && i != n) {
      for (int j = l; j <= n; ++j) scale += std::fabs(a(i, j));
      if (std::fabs(scale) > tiny) {
        T s = 0;
        for (int j = l; j <= n; ++j) {
          a(i, j) /= scale;
          s += a(i, j) * a(i, j);
        }
        const T f = a(i, l);
        g = -sign_of(std::sqrt(s), f);
        const T h = f * g - s;
        a(i, l) = f - g;
        // Slots l..n of e serve as scratch here. This is harmless because e[i] is assigned its
        // real value at the start of turn i.
        for (int j = l; j <= n; ++j) e[j] = a(i, j) / h;
        for (int k = l; k <= m; ++k) {
          T sum = 0;
          for (int j = l; j <= n; ++j) sum += a(k, j) * a(i, j);
          u[k] = sum;
        }
        for (int j = l; j <= n; ++j)
          for (int k = l; k <= m; ++k) a(k, j) += u[k] * e[j];
        for (int j = l; j <= n; ++j) a(i, j) = scale * a(i, j);
      }
    }
  }
  T anorm = 0;
  for (int i = 1; i <= n; ++i) anorm = std::max(anorm, T(std::fabs(w(i)) + std::fabs(e[i])));
  // A value is negligible when adding it to the norm does not change the norm in type T. The test
  // is therefore relative to the size of the matrix and depends on the sum being rounded to T and
  // not rearranged.
  auto negligible = [&](T x) { return T(std::fabs(x) + anorm) == anorm; };

  // Right-hand transformations.
  for (int i = n; i >= 1; --i) {
    if (i < n) {
      // g and l come from the previous turn of this descending loop, so g is e[i + 1] and l is i +
      // 1. A g of zero means no row reflection was made and the row and column are simply reset.
      if (std::fabs(g) > tiny) {
        // Two successive divisions are used instead of one by the product a(i, l) * g, which could
        // underflow.
        for (int j = l; j <= n; ++j) v(j, i) = (a(i, j) / a(i, l)) / g;
        for (int j = l; j <= n; ++j) {
          T sum = 0;
          for (int k = l; k <= n; ++k) sum += a(i, k) * v(k, j);
          t[j] = sum;
        }
        for (int j = l; j <= n; ++j)
          for (int k = l; k <= n; ++k) v(k, j) += v(k, i) * t[j];
      }
      for (int j = l; j <= n; ++j) {
        v(i, j) = 0;
        v(j, i) = 0;
      }
    }
    v(i, i) = 1;
    g = e[i];
    l = i;
  }

  // Left-hand transformations.
  for (int i = std::min(m, n); i >= 1; --i) {
    // Only min(m, n) columns carry a reflection. Column i of a is read as the reflection vector
    // and then overwritten by column i of U, which is why the loop runs from the last one down.
    l = i + 1;
    g = w(i);
    for (int j = l; j <= n; ++j) a(i, j) = 0;
    if (std::fabs(g) > tiny) {
      g = T(1) / g;
      for (int j = l; j <= n; ++j) {
        T sum = 0;
        for (int k = l; k <= m; ++k) sum += a(k, i) * a(k, j);
        t[j] = (sum / a(i, i)) * g;
      }
      for (int j = l; j <= n; ++j)
        for (int k = i; k <= m; ++k) a(k, j) += a(k, i) * t[j];
      for (int k = i; k <= m; ++k) a(k, i) = a(k, i) * g;
    } else {
      for (int k = i; k <= m; ++k) a(k, i) = 0;
    }
    a(i, i) = a(i, i) + T(1);
  }

  // Diagonalisation of the bidiagonal form.
  for (int k = n; k >= 1; --k) {
    for (int its = 1; its <= 500; ++its) {
      bool cancel = false;
      // Looks upwards for the start of the block that ends at k. l = 1 is tested first, so w(l -
      // 1) is never read below the first entry.
      for (l = k; l >= 1; --l) {
        if (l == 1 || negligible(e[l])) break;
        if (negligible(w(l - 1))) {
          cancel = true;
          break;
        }
      }
      // w(l - 1) is negligible although e[l] is not. Rotating row l - 1 against the rows below
      // removes e[l] and splits the problem; only U takes part.
      if (cancel) {
        const int nm = l - 1;
        T c = 0, s = 1;
        for (int i = l; i <= k; ++i) {
          const T f = s * e[i];
          e[i] = c * e[i];
          if (negligible(f)) break;
          g = w(i);
          T h = pythag(f, g);
          w(i) = h;
          h = T(1) / h;
          c = g * h;
          s = -f * h;
          rotate(a, m, nm, i, c, s);
        }
      }
      T z = w(k);
      // A block of one element has converged. Changing the sign of the singular value together
      // with its column of V leaves the product U diag(w) V^T unchanged.
      if (l == k) {
        if (z < 0) {
          w(k) = -z;
          for (int r = 1; r <= n; ++r) v(r, k) = -v(r, k);
        }
        break;
      }
      // The last permitted turn only tests for convergence. On this return the arrays hold a
      // partly iterated state, and the error flag is what tells the caller.
      if (its == 500) {
        Set_Math_Error(conv_message);
        return;
      }
      // The shift is computed from the lower end of the block, w(k - 1), w(k), e[k - 1] and e[k],
      // and speeds up the decay of e[k].
      T x = w(l);
      const int nm = k - 1;
      T y = w(nm);
      g = e[nm];
      T h = e[k];
      T f = ((y - z) * (y + z) + (g - h) * (g + h)) / ((h + h) * y);
      g = pythag(f, T(1));
      f = ((x - z) * (x + z) + h * ((y / (f + sign_of(g, f))) - h)) / x;
      T c = 1, s = 1;
      // Each turn applies a rotation from the right, collected in V, and one from the left,
      // collected in U, which push the unwanted element down the block until it leaves at k.
      for (int j = l; j <= nm; ++j) {
        const int i = j + 1;
        g = e[i];
        y = w(i);
        h = s * g;
        g = c * g;
        z = pythag(f, h);
        e[j] = z;
        c = f / z;
        s = h / z;
        f = x * c + g * s;
        g = -x * s + g * c;
        h = y * s;
        y = y * c;
        rotate(v, n, j, i, c, s);
        z = pythag(f, h);
        w(j) = z;
        // When z is zero any rotation will do, so c and s of the right-hand rotation are kept and
        // the division is avoided.
        if (std::fabs(z) > tiny) {
          z = T(1) / z;
          c = f * z;
          s = h * z;
        }
        f = c * g + s * y;
        x = -s * g + c * y;
        rotate(a, m, j, i, c, s);
      }
      e[l] = 0;
      e[k] = f;
      w(k) = x;
    }
  }
}

template <class T>
platform::Array2<T> outerprod(std::span<const T> a, std::span<const T> b) {
  const int p = int(a.size());
  const int q = int(b.size());
  platform::Array2<T> r(1, p, 1, q);
  for (int j = 1; j <= q; ++j)
    for (int i = 1; i <= p; ++i) r(i, j) = a[i - 1] * b[j - 1];
  return r;
}

// The decomposition overwrites its input, so it works on the copy u. r is set to 0 before the flag
// is tested, which gives the 0 on failure; the flag belongs to this call because the decomposition
// clears it on entry. tol is absolute: singular values 5, 1 and 1.0e-8 with tol = 1.0e-6 give rank
// 2.
template <class T>
void rank(const platform::Array2<T>& a, T tol, int& r, void (*svd)(platform::Array2<T>&, std::span<T>, platform::Array2<T>&)) {
  const int m = extent(a, 1);
  const int n = extent(a, 2);
  platform::Array2<T> u(1, m, 1, n);
  Mat<const T> av = view(a);
  Mat<T> uv = view(u);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= m; ++i) uv(i, j) = av(i, j);
  std::vector<T> w(static_cast<std::size_t>(n));
  platform::Array2<T> v(1, n, 1, n);
  svd(u, w, v);
  r = 0;
  if (Math_Error_Flag) return;
  for (const T x : w)
    if (x > tol) ++r;
}

}  // namespace

void SVDcmp_dp(platform::Array2<double>& a, std::span<double> w, platform::Array2<double>& v) {
  svdcmp<double>(a, w, v, " => Physical dimensions of arguments in SVDcmp_dp are not compatible ",
                 " => SVDcmp_dp: convergence not reached ! ");
}

void SVDcmp_sp(platform::Array2<float>& a, std::span<float> w, platform::Array2<float>& v) {
  svdcmp<float>(a, w, v, " => Physical dimensions of arguments in SVDcmp_sp are not compatible ",
                " => SVDcmp_sp: convergence not reached ! ");
}

double Pythag_dp(double a, double b) { return pythag(a, b); }
float Pythag_sp(float a, float b) { return pythag(a, b); }

platform::Array2<double> Outerprod_dp(std::span<const double> a, std::span<const double> b) {
  return outerprod(a, b);
}
platform::Array2<float> Outerprod_sp(std::span<const float> a, std::span<const float> b) {
  return outerprod(a, b);
}

// ---------------------------------------------------------------------------------------
// Rank and linear dependence
// ---------------------------------------------------------------------------------------

void Rank_dp(const platform::Array2<double>& a, double tol, int& r) { rank<double>(a, tol, r, &SVDcmp_dp); }
void Rank_sp(const platform::Array2<float>& a, float tol, int& r) { rank<float>(a, tol, r, &SVDcmp_sp); }

namespace {

constexpr double kDependenceTol = 1.0e-6;

// Integers pass through single precision, so magnitudes above 2^24 may be rounded: 16777217
// becomes 16777216.
double widen(int x) { return double(float(x)); }
double widen(float x) { return double(x); }

// Shared steps of the three tests; fill(M, rows_reading) puts the set and v into M.
template <class E, class Fill>
void linear_dependent(std::span<const E> v, int nv, const platform::Array2<E>& b, int nr, int nc, bool& dep,
                      int order, const char* dim_message, const char* vector_message, bool complex_layout,
                      Fill fill) {
  // The work matrix is larger than the set it receives. The rows and columns left at zero add only
  // zero singular values and do not affect the rank.
  platform::Array2<double> m(1, order, 1, order, 0.0);
  Init_Err_MathGen();
  // Starting from true makes each early return, including the error ones, report dependence; it
  // turns false only when the full rank is found.
  dep = true;
  if (nr > extent(b, 1) || nc > extent(b, 2) || nv > int(v.size())) {
    Set_Math_Error(dim_message);
    return;
  }
  // In the complex layout each vector stands as two real ones, so the expected ranks double.
  const int f = complex_layout ? 2 : 1;
  int r = 0;
  // This case is tested first, so for a square block v is read as a further row. With nc = 3 and
  // nr = 2 the three vectors are independent when the rank is 3. With nr = 3 there would be four
  // vectors in three dimensions, which are dependent without any computation.
  if (nv == nc) {
    if (nr + 1 > nc) return;
    fill(m, true);
    Rank_dp(m, kDependenceTol, r);
    if (r == std::min(f * (nr + 1), f * nc)) dep = false;
  } else if (nv == nr) {
    if (nc + 1 > nr) return;
    fill(m, false);
    Rank_dp(m, kDependenceTol, r);
    if (r == std::min(f * nr, f * (nc + 1))) dep = false;
  } else {
    Set_Math_Error(vector_message);
  }
}

template <class E>
void linear_dependent_real(std::span<const E> v, int nv, const platform::Array2<E>& b_in, int nr, int nc, bool& dep,
                           const char* dim_message, const char* vector_message) {
  Mat<const E> b = view(b_in);
  auto fill = [&](platform::Array2<double>& m, bool rows) {
    for (int j = 1; j <= nc; ++j)
      for (int i = 1; i <= nr; ++i) m(i, j) = widen(b(i, j));
    if (rows)
      for (int j = 1; j <= nc; ++j) m(nr + 1, j) = widen(v[j - 1]);
    else
      for (int i = 1; i <= nr; ++i) m(i, nc + 1) = widen(v[i - 1]);
  };
  // The order max(nr, nc) + 1 leaves room for v as an extra row or an extra column, whichever fill
  // chooses.
  linear_dependent(v, nv, b_in, nr, nc, dep, std::max(nr, nc) + 1, dim_message, vector_message, false, fill);
}

}  // namespace

void Linear_DependentI(std::span<const int> v, int nv, const platform::Array2<int>& b, int nr, int nc,
                       bool& dep) {
  linear_dependent_real(v, nv, b, nr, nc, dep, " Linear_DependentI: Error in dimension of input matrix or vector",
                        " Linear_DependentI: input dimension of vector incompatible with matrix");
}

void Linear_DependentR(std::span<const float> v, int nv, const platform::Array2<float>& b, int nr, int nc,
                       bool& dep) {
  linear_dependent_real(v, nv, b, nr, nc, dep, " Linear_DependentR: Error in dimension of input matrix or vector",
                        " Linear_DependentR: input dimension of vector incompatible with matrix");
}

void Linear_DependentC(std::span<const std::complex<float>> v, int nv,
                       const platform::Array2<std::complex<float>>& b_in, int nr, int nc, bool& dep) {
  Mat<const std::complex<float>> b = view(b_in);
  // A complex vector x + iy stands as the two real vectors [x, y] and [-y, x], so the real
  // rank is twice the complex one.
  auto fill = [&](platform::Array2<double>& m, bool rows) {
    for (int j = 1; j <= nc; ++j) {
      for (int i = 1; i <= nr; ++i) {
        const double re = b(i, j).real();
        const double im = b(i, j).imag();
        // Read as rows, an entry 1 + 2i gives (1, 2) above (-2, 1); read as columns the block is
        // transposed, so the pair stands side by side. Either way the real block has determinant 5
        // and rank 2.
        if (rows) {
          m(i, j) = re;
          m(i, nc + j) = im;
          m(nr + i, j) = -im;
          m(nr + i, nc + j) = re;
        } else {
          m(i, j) = re;
          m(nr + i, j) = im;
          m(i, nc + j) = -im;
          m(nr + i, nc + j) = re;
        }
      }
    }
    if (rows) {
      for (int j = 1; j <= nc; ++j) {
        const double re = v[j - 1].real();
        const double im = v[j - 1].imag();
        // v takes the two lines after the 2 nr already used, in the same layout as the block; the
        // other branch does the same with columns.
        m(2 * nr + 1, j) = re;
        m(2 * nr + 1, nc + j) = im;
        m(2 * nr + 2, j) = -im;
        m(2 * nr + 2, nc + j) = re;
      }
    } else {
      for (int i = 1; i <= nr; ++i) {
        const double re = v[i - 1].real();
        const double im = v[i - 1].imag();
        m(i, 2 * nc + 1) = re;
        m(nr + i, 2 * nc + 1) = im;
        m(i, 2 * nc + 2) = -im;
        m(nr + i, 2 * nc + 2) = re;
      }
    }
  };
  linear_dependent(v, nv, b_in, nr, nc, dep, 2 * (std::max(nr, nc) + 1),
                   " Linear_DependentC: Error in dimension of input matrix or vector",
                   " Linear_DependentC: input dimension of vector incompatible with matrix", true, fill);
}

// ---------------------------------------------------------------------------------------
// Symmetric and Hermitian eigenproblems
// ---------------------------------------------------------------------------------------

namespace {

// Where the published method tests for an exact zero, these routines test against this.
constexpr float kEigenTol = 1.0e-12f;

// Rows are reduced from the last upwards, reading and updating only the lower triangle. For a
// reduced row, d(i) temporarily keeps h, half the squared length of the reflection vector, as a
// mark for the accumulation below; zero means no reflection was made.
void tred(platform::Array2<float>& a_in, int n, std::span<float> d1, std::span<float> e1, bool vectors) {
  if (n < 1) return;
  Mat<float> a = view(a_in);
  auto d = [&](int i) -> float& { return d1[std::size_t(i - 1)]; };
  auto e = [&](int i) -> float& { return e1[std::size_t(i - 1)]; };
  for (int i = n; i >= 2; --i) {
    const int l = i - 1;
    float h = 0.0f;
    float scale = 0.0f;
    if (l > 1) {
      for (int k = 1; k <= l; ++k) scale += std::fabs(a(i, k));
      // The row is already negligible left of the diagonal, so the reflection is skipped. h stays
      // 0 and the accumulation skips this row as well.
      if (std::fabs(scale) <= kEigenTol) {
        e(i) = a(i, l);
      } else {
        for (int k = 1; k <= l; ++k) {
          a(i, k) /= scale;
          h += a(i, k) * a(i, k);
        }
        float f = a(i, l);
        // The sign of g is opposite to that of f, so f - g does not cancel.
        float g = f >= 0.0f ? -std::sqrt(h) : std::sqrt(h);
        e(i) = scale * g;
        h = h - f * g;
        a(i, l) = f - g;
        f = 0.0f;
        for (int j = 1; j <= l; ++j) {
          // The scaled vector is kept in the unused upper triangle, where the accumulation reads
          // it as a(k, i).
          if (vectors) a(j, i) = a(i, j) / h;
          g = 0.0f;
          // The product with the symmetric matrix takes row j up to the diagonal and column j
          // below it, so the upper triangle, which may hold the stored vectors, is never read as
          // matrix data.
          for (int k = 1; k <= j; ++k) g += a(j, k) * a(i, k);
          for (int k = j + 1; k <= l; ++k) g += a(k, j) * a(i, k);
          e(j) = g / h;
          f += e(j) * a(i, j);
        }
        const float hh = f / (h + h);
        for (int j = 1; j <= l; ++j) {
          f = a(i, j);
          g = e(j) - hh * f;
          e(j) = g;
          // e(k) is already in its final form for every k up to j, which is what lets this update
          // share the loop that corrects e.
          for (int k = 1; k <= j; ++k) a(j, k) = a(j, k) - f * e(k) - g * a(i, k);
        }
      }
    } else {
      e(i) = a(i, l);
    }
    d(i) = h;
  }
  if (vectors) {
    d(1) = 0.0f;
    e(1) = 0.0f;
    for (int i = 1; i <= n; ++i) {
      const int l = i - 1;
      // Here d(i) is still the mark left by the reduction; the true diagonal element replaces it
      // after use. Row and column i are then set to those of a unit matrix, ready for the next,
      // larger turn.
      if (std::fabs(d(i)) > kEigenTol) {
        for (int j = 1; j <= l; ++j) {
          float g = 0.0f;
          for (int k = 1; k <= l; ++k) g += a(i, k) * a(k, j);
          for (int k = 1; k <= l; ++k) a(k, j) -= g * a(k, i);
        }
      }
      d(i) = a(i, i);
      a(i, i) = 1.0f;
      for (int j = 1; j <= l; ++j) {
        a(j, i) = 0.0f;
        a(i, j) = 0.0f;
      }
    }
  } else {
    e(1) = 0.0f;
    for (int i = 1; i <= n; ++i) d(i) = a(i, i);
  }
}

// Passing z from Tred2 gives the eigenvectors of the original matrix, since the rotations are
// applied on top of that transformation. For the matrix (2, 1; 1, 2), d = (2, 2) and the coupling
// is 1; one pass gives p = 1 and d = (1, 3), which Eigsrt then puts in descending order.
void tqli(std::span<float> d1, std::span<float> e1, int n, platform::Array2<float>* z_in, const char* message) {
  Init_Err_MathGen();
  if (n < 1) return;
  Mat<float> z;
  if (z_in) z = view(*z_in);
  auto d = [&](int i) -> float& { return d1[std::size_t(i - 1)]; };
  auto e = [&](int i) -> float& { return e1[std::size_t(i - 1)]; };
  // The couplings move down one place so that e(i) links d(i) and d(i + 1). The caller's e is used
  // up in the process.
  for (int i = 2; i <= n; ++i) e(i - 1) = e(i);
  e(n) = 0.0f;
  for (int l = 1; l <= n; ++l) {
    int iter = 0;
    for (;;) {
      int m = n;
      for (int mm = l; mm <= n - 1; ++mm) {
        const float dm = std::fabs(d(mm));
        const float dn = std::fabs(d(mm + 1));
        // The order of these operations matters: adding and then subtracting the neighbouring
        // diagonal values leaves only the part of e(mm) that survives rounding against them.
        // Simplifying the expression would turn it into a plain absolute test.
        const float test = ((std::fabs(e(mm)) + dm) + dn) - dm - dn;
        if (std::fabs(test) <= kEigenTol) {
          m = mm;
          break;
        }
      }
      if (m == l) break;
      if (iter == 200) {
        // The break leaves only the iteration for this eigenvalue; the loop goes on with the next
        // l, and the flag stays set for the caller.
        Set_Math_Error(message);
        break;
      }
      ++iter;
      // m is greater than l here, so d(l + 1) exists and e(l) has failed the smallness test and
      // can be divided by. The shift comes from the leading 2 x 2 block; adding r with the sign of
      // g avoids cancellation.
      float g = (d(l + 1) - d(l)) / (2.0f * e(l));
      float r = std::sqrt(g * g + 1.0f);
      g = d(m) - d(l) + e(l) / (g >= 0.0f ? g + r : g - r);
      float s = 1.0f, c = 1.0f, p = 0.0f;
      bool restart = false;
      for (int i = m - 1; i >= l; --i) {
        float f = s * e(i);
        const float b = c * e(i);
        r = std::sqrt(f * f + g * g);
        e(i + 1) = r;
        // The rotation has vanished before reaching l. The pending correction p is applied, the
        // block is split at m, and the search starts again; the turn still counts towards the
        // limit.
        if (std::fabs(r) <= kEigenTol) {
          d(i + 1) -= p;
          e(m) = 0.0f;
          restart = true;
          break;
        }
        s = f / r;
        c = g / r;
        g = d(i + 1) - p;
        r = (d(i) - g) * s + 2.0f * c * b;
        p = s * r;
        d(i + 1) = g + p;
        g = c * r - b;
        if (z_in) {
          for (int k = 1; k <= n; ++k) {
            f = z(k, i + 1);
            z(k, i + 1) = s * z(k, i) + c * f;
            z(k, i) = c * z(k, i) - s * f;
          }
        }
      }
      if (restart) continue;
      d(l) -= p;
      e(l) = g;
      e(m) = 0.0f;
    }
  }
}

}  // namespace

void Tred2(platform::Array2<float>& a, int n, std::span<float> d, std::span<float> e) { tred(a, n, d, e, true); }
void Tred1(platform::Array2<float>& a, int n, std::span<float> d, std::span<float> e) { tred(a, n, d, e, false); }

void TQLI2(std::span<float> d, std::span<float> e, int n, platform::Array2<float>& z) {
  tqli(d, e, n, &z, " Too many iterations in TQLI2");
}

void TQLI1(std::span<float> d, std::span<float> e, int n) { tqli(d, e, n, nullptr, " Too many iterations in TQLI1"); }

// Selection sort, which moves a column at most once per position. The comparison admits equality,
// so the last of several equal values is taken first. With a mode other than 1, v is not touched,
// so the callers can pass their spent work matrix.
void Eigsrt(std::span<float> d, platform::Array2<float>& v_in, int n, int mode) {
  for (int i = 1; i <= n - 1; ++i) {
    int k = i;
    float p = d[i - 1];
    for (int j = i + 1; j <= n; ++j) {
      if (d[j - 1] >= p) {
        k = j;
        p = d[j - 1];
      }
    }
    if (k != i) {
      d[k - 1] = d[i - 1];
      d[i - 1] = p;
      if (mode == 1) {
        Mat<float> v = view(v_in);
        for (int r = 1; r <= n; ++r) std::swap(v(r, i), v(r, k));
      }
    }
  }
}

void Diagonalize_SYMM(const platform::Array2<float>& a, int n, std::span<float> values,
                      platform::Array2<float>* vectors, const bool* keep_order) {
  // The whole span is cleared, so entries beyond n, and all entries after a dimension error, are
  // zero.
  std::fill(values.begin(), values.end(), 0.0f);
  Init_Err_MathGen();
  if (n > extent(a, 1) || n > extent(a, 2)) {
    Set_Math_Error(" Diagonalize_SYMM: Error in dimension of input matrix: A(m,m) with m < n ");
    return;
  }
  if (n < 1) return;
  platform::Array2<float> w;
  copy_block(view(a), w, n);
  std::vector<float> e(static_cast<std::size_t>(n));
  if (vectors) {
    Tred2(w, n, values, e);
    TQLI2(values, e, n, w);
    if (!keep_order) Eigsrt(values, w, n, 1);
    // A larger matrix keeps its extents, and only its leading n x n block is written. The view is
    // taken afterwards because the storage may have changed.
    if (extent(*vectors, 1) < n || extent(*vectors, 2) < n) vectors->allocate(1, n, 1, n);
    Mat<float> out = view(*vectors);
    Mat<float> wm = view(w);
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i) out(i, j) = wm(i, j);
  } else {
    Tred1(w, n, values, e);
    TQLI1(values, e, n);
    if (!keep_order) Eigsrt(values, w, n, 0);
  }
}

void Diagonalize_HERM(const platform::Array2<std::complex<float>>& a_in, int n, std::span<float> values,
                      platform::Array2<std::complex<float>>* vectors, const bool* keep_order) {
  std::fill(values.begin(), values.end(), 0.0f);
  Init_Err_MathGen();
  if (n > extent(a_in, 1) || n > extent(a_in, 2)) {
    Set_Math_Error(" Diagonalize_HERM: Error in dimension of input matrix: A(m,m) with m < n ");
    return;
  }
  if (n < 1) return;
  Mat<const std::complex<float>> a = view(a_in);
  const int n2 = 2 * n;
  // The real symmetric matrix of order 2n whose eigenvalues are those of a, each twice.
  platform::Array2<float> mm(1, n2, 1, n2, 0.0f);
  Mat<float> m = view(mm);
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) {
      // With A = X + iY this is [X, -Y; Y, X]. It is symmetric because X is symmetric and Y
      // antisymmetric for a Hermitian matrix.
      m(i, j) = a(i, j).real();
      m(i, n + j) = -a(i, j).imag();
      m(n + i, j) = a(i, j).imag();
      m(n + i, n + j) = a(i, j).real();
    }
  }
  std::vector<float> d(static_cast<std::size_t>(n2)), e(static_cast<std::size_t>(n2));
  if (vectors) {
    Tred2(mm, n2, d, e);
    TQLI2(d, e, n2, mm);
    if (!keep_order) Eigsrt(d, mm, n2, 1);
    if (extent(*vectors, 1) < n || extent(*vectors, 2) < n) vectors->allocate(1, n, 1, n);
    Mat<std::complex<float>> out = view(*vectors);
    // A real eigenvector of length 2n holds the real parts in its upper half and the imaginary
    // parts in its lower half. One column of each pair is used: 1, 3, 5 and so on.
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i) out(i, j) = {m(i, 2 * j - 1), m(n + i, 2 * j - 1)};
  } else {
    Tred1(mm, n2, d, e);
    TQLI1(d, e, n2);
    if (!keep_order) Eigsrt(d, mm, n2, 0);
  }
  // After the descending sort the two copies of an eigenvalue are neighbours, so every second
  // entry is taken. Eigenvalues 5 and 2 appear in d as 5, 5, 2, 2, and positions 0 and 2 are
  // copied.
  for (int i = 1; i <= n; ++i) values[i - 1] = d[std::size_t(2 * i - 2)];
}

}  // namespace QZTV_Math_General
