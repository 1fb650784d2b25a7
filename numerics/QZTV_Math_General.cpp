// General mathematics of the crystallographic library: tolerance and error state, degree
// trigonometry, sorting and ordered search, integer and vector utilities, metric products,
// matrix parts and cubic splines.
#include "numerics/QZTV_Math_General.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace QZTV_Math_General {

// The tolerance is one mutable global: NegligibleR and NegligibleC, the ZbelongN family, the
// co-linearity tests and the real-valued equality tests read it at the moment they run. A value
// given to Set_Epsg therefore stays in force for later callers until Set_Epsg_Default or another
// Set_Epsg replaces it.
float eps = Eps_Default;
// The flag and the message describe the latest error only. Set_Math_Error writes both,
// Init_Err_MathGen clears both, and index_sort clears them on entry, so a caller who wants an
// earlier error must read it before calling Sort_I or Sort_R.
bool Math_Error_Flag = false;
std::string Math_Error_Message;

void Set_Epsg(float value) { eps = value; }

void Set_Epsg_Default() { eps = Eps_Default; }

void Init_Err_MathGen() {
  Math_Error_Flag = false;
  Math_Error_Message.clear();
}

// A new message replaces the old one and is cut to Error_Message_Length characters; substr accepts
// a shorter text unchanged.
void Set_Math_Error(std::string_view message) {
  Math_Error_Flag = true;
  Math_Error_Message.assign(message.substr(0, Error_Message_Length));
}

// Every test fails only when the deviation compares greater than eps: equality passes, and
// so does a NaN, which compares greater than nothing.
bool NegligibleR(float x) { return !(std::fabs(x) > eps); }

// The modulus is formed in double so that the squares stay in range: a part of 1e30 squares to
// 1e60, which would be infinite in single precision.
bool NegligibleC(std::complex<float> z) {
  const double re = z.real(), im = z.imag();
  return !(std::sqrt(re * re + im * im) > double(eps));
}

// Distance of x from its nearest integer (halves away from zero).  Rounding in single is
// exact, and beyond 2^24 every single is an integer, so no integer conversion is needed.
static inline float integer_deviation(float x) { return std::fabs(std::round(x) - x); }

// With eps = 0.001, for example, 2.9995 is 0.0005 away from 3 and passes, while -1.5 rounds to -2,
// deviates by 0.5 and fails.
bool ZbelongN(float x) { return !(integer_deviation(x) > eps); }

bool ZbelongV(std::span<const float> v) {
  for (float x : v)
    if (integer_deviation(x) > eps) return false;
  return true;
}

// The loops follow the array's own bounds, so the lower bounds need not be 1, and an array without
// elements counts as integral.
bool ZbelongM(const platform::Array2<float>& a) {
  for (int j = a.lbound(2); j <= a.ubound(2); ++j)
    for (int i = a.lbound(1); i <= a.ubound(1); ++i)
      if (integer_deviation(a(i, j)) > eps) return false;
  return true;
}

bool ZbelongM(const std::array<std::array<float, 3>, 3>& a) {
  for (const auto& row : a)
    for (float x : row)
      if (integer_deviation(x) > eps) return false;
  return true;
}

// ---------------------------------------------------------------------------------------
// Degree trigonometry
// ---------------------------------------------------------------------------------------
float Cosd_sp(float x) { return float(std::cos(double(x) * Deg_To_Rad)); }
double Cosd_dp(double x) { return std::cos(x * Deg_To_Rad); }
float Sind_sp(float x) { return float(std::sin(double(x) * Deg_To_Rad)); }
double Sind_dp(double x) { return std::sin(x * Deg_To_Rad); }
// No double equals pi/2 exactly, so 90 degrees gives a very large finite tangent rather than
// infinity.
float Tand_sp(float x) { return float(std::tan(double(x) * Deg_To_Rad)); }
double Tand_dp(double x) { return std::tan(x * Deg_To_Rad); }

// Arguments beyond +-1 (rounding noise of a computed cosine) are taken as the end of the
// range instead of giving a NaN.
float Acosd_sp(float x) {
  // A cosine of 1.0000001 gives 0 and one of -1.0000001 gives 180. A NaN fails this comparison,
  // goes on to acos and comes back as NaN.
  if (std::fabs(x) > 1.0f) return x > 0.0f ? 0.0f : 180.0f;
  // The float overload of acos works in single precision; only the scaling to degrees is done in
  // double, so the result can differ in its last digits from Acosd_dp.
  return float(double(std::acos(x)) * Rad_To_Deg);
}

double Acosd_dp(double x) {
  if (std::fabs(x) > 1.0) return x > 0.0 ? 0.0 : 180.0;
  return std::acos(x) * Rad_To_Deg;
}

float Asind_sp(float x) {
  if (std::fabs(x) > 1.0f) return x > 0.0f ? 90.0f : -90.0f;
  return float(double(std::asin(x)) * Rad_To_Deg);
}

double Asind_dp(double x) {
  if (std::fabs(x) > 1.0) return x > 0.0 ? 90.0 : -90.0;
  return std::asin(x) * Rad_To_Deg;
}

float Atand_sp(float x) { return float(double(std::atan(x)) * Rad_To_Deg); }
double Atand_dp(double x) { return std::atan(x) * Rad_To_Deg; }
// The order is y first, then x, as in atan2, and the result lies between -180 and 180. Unlike
// Rtan_sp, no small coordinate is treated as zero here.
float Atan2d_sp(float y, float x) { return float(double(std::atan2(y, x)) * Rad_To_Deg); }
double Atan2d_dp(double y, double x) { return std::atan2(y, x) * Rad_To_Deg; }

namespace {
constexpr double Pi_General = 3.141592653589793;

// The polar angle in radians; below 1.0e-5 a coordinate counts as zero, so a point on an
// axis gets its exact axis angle rather than what atan2 makes of the noise.
float polar_angle_sp(float y, float x) {
  const float t = 1.0e-5f;
  if (std::fabs(x) < t && std::fabs(y) < t) return 0.0f;
  float a;
  if (std::fabs(x) < t) {
    a = float(Pi_General / 2.0);
  } else {
    // The smaller magnitude is divided by the larger, which keeps the quotient at most 1, and the
    // other half of the quadrant comes from the complement to pi/2. For x = -1, y = 1 this gives
    // pi/2 - pi/4 = pi/4, which the reflection for negative x turns into 3 pi/4.
    if (std::fabs(x) > std::fabs(y))
      a = std::atan(std::fabs(y) / std::fabs(x));
    else
      a = float(Pi_General / 2.0 - double(std::atan(std::fabs(x) / std::fabs(y))));
    if (x < 0.0f) a = float(Pi_General - double(a));
  }
  // The sign of y is applied last, to an angle between 0 and pi. On the negative x axis y = 0
  // therefore gives +pi, while a tiny negative y gives about -pi.
  if (y < 0.0f) a = -a;
  return a;
}

double polar_angle_dp(double y, double x) {
  // The single-precision constant is widened on purpose of equality: the double form then changes
  // branch at exactly the same threshold as polar_angle_sp.
  const double t = double(1.0e-5f);
  if (std::fabs(x) < t && std::fabs(y) < t) return 0.0;
  double a;
  if (std::fabs(x) < t) {
    a = Pi_General / 2.0;
  } else {
    if (std::fabs(x) > std::fabs(y))
      a = std::atan(std::fabs(y) / std::fabs(x));
    else
      a = Pi_General / 2.0 - std::atan(std::fabs(x) / std::fabs(y));
    if (x < 0.0) a = Pi_General - a;
  }
  if (y < 0.0) a = -a;
  return a;
}
}  // namespace

void Rtan_sp(float y, float x, float& angle) { angle = polar_angle_sp(y, x); }

// The unnamed text argument only selects this overload, which returns degrees; its content is not
// looked at. The overload without it returns radians.
void Rtan_sp(float y, float x, float& angle, std::string_view) {
  angle = float(double(polar_angle_sp(y, x)) * Rad_To_Deg);
}

void Rtan_dp(double y, double x, double& angle) { angle = polar_angle_dp(y, x); }

void Rtan_dp(double y, double x, double& angle, std::string_view) {
  angle = polar_angle_dp(y, x) * Rad_To_Deg;
}


// ---------------------------------------------------------------------------------------
// Sorting, ordered search and median
// ---------------------------------------------------------------------------------------
namespace {
// Median-of-three quicksort of an index array with insertion for short pieces and an
// explicit stack of pending pieces (smaller piece first).  Works on 1-based positions.
template <class K>
void index_sort(std::span<const K> keys, int n, std::span<int> index) {
  // The keys are never moved: index starts as 1..n and is permuted until keys[index[0] - 1],
  // keys[index[1] - 1] and so on ascend. For keys {30, 10, 20} the result is {2, 3, 1}. With n
  // below 1 after clamping, index is left as it was.
  Init_Err_MathGen();
  n = std::min({n, int(keys.size()), int(index.size())});
  if (n < 1) return;
  // There are two 1-based steps here: a position selects an entry of index, and that entry selects
  // a key. Comparisons go through key and moves go through idx.
  auto key = [&](int pos) { return keys[std::size_t(index[std::size_t(pos - 1)] - 1)]; };
  auto idx = [&](int pos) -> int& { return index[std::size_t(pos - 1)]; };
  for (int j = 1; j <= n; ++j) idx(j) = j;
  constexpr int Max_Pending = 25;
  int stack[2 * Max_Pending];
  int jstack = 0;
  int l = 1, ir = n;
  for (;;) {
    // Pieces of at most seven entries are finished by insertion. This also guarantees that the
    // partition below has distinct positions l, l + 1, the middle and ir to work with.
    if (ir - l < 7) {
      for (int j = l + 1; j <= ir; ++j) {
        const int t = idx(j);
        const K v = keys[std::size_t(t - 1)];
        int i = j - 1;
        for (; i >= l; --i) {
          // Stopping at an equal key keeps ties in their current order within this piece. The
          // swaps of the partition step can still reorder ties, so the sort as a whole is not
          // stable.
          if (!(key(i) > v)) break;
          idx(i + 1) = idx(i);
        }
        idx(i + 1) = t;
      }
      if (jstack == 0) return;
      // The upper bound is popped first because the bounds were pushed lower first; the two orders
      // must stay mirrored.
      ir = stack[--jstack];
      l = stack[--jstack];
    } else {
      const int k = (l + ir) / 2;
      // These exchanges leave key(l + 1) <= key(l) <= key(ir), with the median at l as pivot. The
      // outer two act as sentinels: the scans below have no bounds test and rely on key(ir) to
      // stop i and key(l + 1) to stop j.
      std::swap(idx(k), idx(l + 1));
      if (key(l + 1) > key(ir)) std::swap(idx(l + 1), idx(ir));
      if (key(l) > key(ir)) std::swap(idx(l), idx(ir));
      if (key(l + 1) > key(l)) std::swap(idx(l + 1), idx(l));
      int i = l + 1, j = ir;
      const int t = idx(l);
      const K v = keys[std::size_t(t - 1)];
      for (;;) {
        do ++i; while (key(i) < v);
        do --j; while (key(j) > v);
        if (j < i) break;
        std::swap(idx(i), idx(j));
      }
      // Position j is where the pivot belongs, with nothing greater before it and nothing smaller
      // after it, so it is left out of both remaining pieces.
      idx(l) = idx(j);
      idx(j) = t;
      // The stack holds two integers per pending piece, hence room for 25 pieces. If it is full,
      // the error state is set and index is returned as a permutation that is only partly sorted.
      if (jstack >= 2 * Max_Pending) {
        Set_Math_Error(" NSTACK too small in SORT");
        return;
      }
      // The larger piece is stacked and work goes on in the smaller one, which is at most half as
      // long; this is what keeps the number of pending pieces logarithmic.
      if (ir - i + 1 >= j - l) {
        stack[jstack++] = i;
        stack[jstack++] = ir;
        ir = j - 1;
      } else {
        stack[jstack++] = l;
        stack[jstack++] = j - 1;
        l = i;
      }
    }
  }
}

// The table must ascend. The result is the 1-based position j with table(j) < x <= table(j + 1),
// limited to 1 at the lower end and n at the upper. In {1, 3, 5}, x = 4 gives 2, x = 3 gives 1
// since an inner entry belongs to the interval on its left, and x = 5 gives 3.
template <class T>
int locate(std::span<const T> table, int n, T x) {
  n = std::min(n, int(table.size()));
  // An empty table has no position to give and no entry to read.
  if (n < 1) return 0;
  if (x <= table[0]) return 1;
  if (x >= table[std::size_t(n - 1)]) return n;
  // The starting bounds 0 and n + 1 lie outside the table but are not read, since mid stays
  // strictly between lo and hi.
  int lo = 0, hi = n + 1;
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    if (table[std::size_t(mid - 1)] < x)
      lo = mid;
    else
      hi = mid;
  }
  return lo;
}

// Text order of blank-padded fields: byte by byte, unsigned, the shorter padded with blanks.
int compare_padded(const std::string& a, const std::string& b) {
  const std::size_t n = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // The unsigned conversion places bytes above 127 after the ASCII characters. Padding makes
    // "ab" and "ab  " equal, and a control character sorts before the blank, so "a" followed by a
    // tab precedes plain "a".
    const unsigned char ca = i < a.size() ? (unsigned char)a[i] : ' ';
    const unsigned char cb = i < b.size() ? (unsigned char)b[i] : ' ';
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}
}  // namespace

void Sort_I(std::span<const int> keys, int n, std::span<int> index) { index_sort(keys, n, index); }
void Sort_R(std::span<const float> keys, int n, std::span<int> index) { index_sort(keys, n, index); }

// The first n entries of p, each a 1-based position in keys, are written to q in ascending order
// of their keys. Ties keep their order from p, so sorting by a minor key first and then by a major
// key gives a combined order. In the counting branch p is still being read while q is written, so
// the two must not share storage.
void In_Sort(std::span<const int> keys, int n, std::span<const int> p, std::span<int> q) {
  n = std::min({n, int(p.size()), int(q.size())});
  if (n < 1 || keys.empty()) return;
  // The range is taken over all keys, not just those that p selects, so each counter index below
  // is valid for whatever positions p holds.
  const auto [mn, mx] = std::minmax_element(keys.begin(), keys.end());
  const long long kmin = *mn;
  // The difference is taken in 64 bits because the distance between two int keys can exceed the
  // int range.
  const long long spread = (long long)(*mx) - kmin + 1;
  auto key_of = [&](int m) { return keys[std::size_t(m - 1)]; };
  // A counter per key value is the fast way for the narrow key ranges of the callers; for a
  // wide spread a stable sort gives the same order without the memory.
  if (spread > 4 * (long long)keys.size() + (1 << 20)) {
    std::vector<int> r(p.begin(), p.begin() + n);
    std::stable_sort(r.begin(), r.end(), [&](int a, int b) { return key_of(a) < key_of(b); });
    std::copy(r.begin(), r.end(), q.begin());
    return;
  }
  std::vector<int> c(std::size_t(spread), 0);
  for (int i = 0; i < n; ++i) ++c[std::size_t(key_of(p[std::size_t(i)]) - kmin)];
  int sum = 0;
  // Each count is replaced by the number of entries with a smaller key. With keys {5, 3, 5} and p
  // = {1, 2, 3} the counts {1, 0, 2} become {0, 1, 1}, and the loop below then fills q with {2, 1,
  // 3}.
  for (auto& ci : c) {
    const int cnt = ci;
    ci = sum;
    sum += cnt;
  }
  for (int i = 0; i < n; ++i) {
    const int m = p[std::size_t(i)];
    const std::size_t k = std::size_t(key_of(m) - kmin);
    // The counter is raised before use, so it is the 1-based place of this entry; walking p
    // forwards is what keeps ties in order.
    ++c[k];
    q[std::size_t(c[k] - 1)] = m;
  }
}

// Splits the texts around the first one, so that nothing before the 1-based position marker sorts
// after it and nothing from marker on sorts before it. {"b", "c", "a"} becomes {"a", "c", "b"}
// with marker 2.
void Partition(std::span<std::string> texts, int& marker) {
  const int size = int(texts.size());
  if (size < 1) {
    marker = 1;
    return;
  }
  auto el = [&](int i) -> std::string& { return texts[std::size_t(i - 1)]; };
  // The pivot must be a copy, because the exchanges below move the element it came from.
  const std::string x = el(1);
  int i = 0, j = size + 1;
  for (;;) {
    // Both scans stop at a text equal to the pivot. In the first round the pivot itself at
    // position 1 ends them; later, the texts already exchanged do.
    do --j; while (compare_padded(el(j), x) > 0);
    do ++i; while (compare_padded(el(i), x) < 0);
    if (i < j) {
      std::swap(el(i), el(j));
    } else {
      // If the scans meet on one text, it equals the pivot and goes to the left section. For two
      // or more texts marker then lies between 2 and the size, so neither section is empty and
      // Sort_Strings makes progress in each round.
      marker = i == j ? i + 1 : i;
      return;
    }
  }
}

void Sort_Strings(std::span<std::string> texts) {
  // The two sections are disjoint, so sorting the shorter one by recursion and the longer
  // one in this loop gives the same result with a recursion depth of at most log2(n).
  while (texts.size() > 1) {
    int marker = 0;
    Partition(texts, marker);
    auto left = texts.first(std::size_t(marker - 1));
    auto right = texts.subspan(std::size_t(marker - 1));
    if (left.size() < right.size()) {
      Sort_Strings(left);
      texts = right;
    } else {
      Sort_Strings(right);
      texts = left;
    }
  }
}

int Locate_I(std::span<const int> table, int n, int x) { return locate(table, n, x); }
int Locate_IB(std::span<const int> table, int x) { return locate(table, int(table.size()), x); }
int Locate_R(std::span<const float> table, int n, float x) { return locate(table, n, x); }
int Locate_RB(std::span<const float> table, float x) { return locate(table, int(table.size()), x); }

// The median is found by repeated partitioning of the part that holds the middle, without a full
// sort. The caller's values are rearranged in the process, and an empty input gives 0.
void Am_Median(std::span<float> values, int n, float& median) {
  n = std::min(n, int(values.size()));
  auto v = [&](int i) -> float& { return values[std::size_t(i - 1)]; };
  if (n < 1) {
    median = 0.0f;
    return;
  }
  if (n == 1) {
    median = v(1);
    return;
  }
  if (n == 2) {
    median = (v(1) + v(2)) * 0.5f;
    return;
  }
  // These are the middle positions: for n = 6 they are 3 and 4, whose values are averaged, and for
  // n = 5 h1 = 3 is the middle itself.
  const int h = n / 2, h1 = h + 1;
  const bool even = n % 2 == 0;
  int lo = 1, hi = n;
  do {
    const int mid = (lo + hi) / 2;
    // The pivot value is the median of the first, middle and last entries, obtained by limiting
    // the middle one to the range of the other two. For 5, 4 and 3 it stays 4; for 3, 1 and 2 it
    // is raised to 2.
    float a = v(lo), b = v(hi);
    if (b < a) std::swap(a, b);
    float p = v(mid);
    if (p > b)
      p = b;
    else if (p < a)
      p = a;
    int i = lo, j = hi;
    do {
      while (i < hi && v(i) < p) ++i;
      while (j > lo && v(j) > p) --j;
      if (i < j) {
        std::swap(v(i), v(j));
        ++i;
        --j;
      } else {
        break;
      }
    } while (i <= j);
    if (even) {
      // The split falls exactly between the two middle positions, so the answer is the mean of the
      // largest value on the left and the smallest on the right. v(1) and v(n) are valid starting
      // values because they belong to the left and right sides.
      if (j == h && i == h1) {
        float m1 = v(1), m2 = v(n);
        for (int k = lo; k <= j; ++k) m1 = std::max(m1, v(k));
        for (int k = i; k <= hi; ++k) m2 = std::min(m2, v(k));
        median = 0.5f * (m1 + m2);
        return;
      }
      // Only the part that contains the middle is kept. When both scans stop on one position that
      // is a middle one, the range is cut so that this position remains at its end.
      if (j < h) lo = i;
      if (i > h1) hi = j;
      if (i == j) {
        if (i == h) lo = h;
        if (j == h1) hi = h1;
      }
    } else {
      if (j < h1) lo = i;
      if (i > h1) hi = j;
      // The scans met on the middle position of an odd count, so the pivot value is the median.
      if (i == j && i == h1) {
        median = p;
        return;
      }
    }
  } while (lo < hi - 1);
  // At most two positions are still unsettled here. For an even count their order does not matter
  // to the mean, while for an odd count they must be put in order before the middle one is read.
  if (even) {
    median = 0.5f * (v(h) + v(h1));
  } else {
    if (v(lo) > v(hi)) std::swap(v(lo), v(hi));
    median = v(h1);
  }
}

// ---------------------------------------------------------------------------------------
// Integer and vector utilities
// ---------------------------------------------------------------------------------------
namespace {
// Trial division uses the primes already found, in ascending order, and stops once the square of a
// divisor exceeds the candidate, since a composite number has a factor no larger than its root.
constexpr std::array<int, 1000> first_primes() {
  std::array<int, 1000> p{};
  int count = 0;
  for (int c = 2; count < 1000; ++c) {
    bool prime = true;
    for (int k = 0; k < count && p[std::size_t(k)] * p[std::size_t(k)] <= c; ++k)
      if (c % p[std::size_t(k)] == 0) {
        prime = false;
        break;
      }
    if (prime) p[std::size_t(count++)] = c;
  }
  return p;
}
}  // namespace

const std::array<int, 1000> primes = first_primes();
// co_prime uses 7919 as a literal for the last table entry, so this check ties the literal to the
// generated table.
static_assert(first_primes()[999] == 7919);

// Euclid's algorithm for non-negative arguments: 18 and 12 leave 6, then 12 and 6 leave 0, giving
// 6. If one argument is zero the other is returned, and two zeros give 0.
int Pgcd(int a, int b) {
  int u = std::max(a, b), v = std::min(a, b);
  while (v != 0) {
    const int r = u % v;
    u = v;
    v = r;
  }
  return u;
}

// Each factor is divided out of both numbers at once and multiplied in once, so shared factors are
// not counted twice. For 12 and 18, the factors 2, 2, 3 and 3 are removed and give 36. If the
// smaller argument is below 2 the larger is returned. The product is built in 64 bits, but the
// true multiple must fit an int.
int Ppcm(int a, int b) {
  long long u = std::max(a, b), v = std::min(a, b);
  if (v < 2) return int(u);
  long long result = 1;
  const int lim = int(std::sqrt(float(u))) + 1;
  for (int i = 2; i <= lim; ++i) {
    while (u % i == 0 || v % i == 0) {
      result *= i;
      if (u % i == 0) u /= i;
      if (v % i == 0) v /= i;
    }
  }
  // After the loop each number is reduced to 1 or to one prime above the tried range. If both hold
  // the same remainder it is a shared factor and counts once.
  result *= u;
  if (v != u) result *= v;
  return int(result);
}

namespace {
// A zero entry is divisible by any p, so it does not hide a common factor of the others. An empty
// span would give true; the callers return before passing one.
bool all_divisible(std::span<const int> v, int p) {
  for (int x : v)
    if (x % p != 0) return false;
  return true;
}

// Here m is the largest magnitude in the vector and lim bounds the primes to try. A magnitude of 1
// rules out a common factor, and a zero vector is not counted as co-prime.
bool co_prime(std::span<const int> v, long long lim, int m) {
  if (m == 1) return true;
  if (m == 0) return false;
  int np = 1000;
  // np runs up to the first prime that reaches lim: for lim = 6 the primes 2, 3, 5 and 7 are
  // tried. The bound of 7919 guarantees that the search ends inside the table; for a larger lim
  // all 1000 primes are tried.
  if (lim <= 7919) {
    np = 1;
    while (primes[std::size_t(np - 1)] < lim) ++np;
  }
  for (int i = 0; i < np; ++i)
    if (all_divisible(v, primes[std::size_t(i)])) return false;
  return true;
}

// The magnitude is taken in 64 bits because that of the most negative int does not fit an int; the
// result is then limited to the int maximum.
int max_abs(std::span<const int> v) {
  long long m = 0;
  for (int x : v) m = std::max(m, std::llabs(x));
  return int(std::min<long long>(m, 2147483647));
}
}  // namespace

bool Co_Prime(std::span<const int> v) {
  if (v.empty()) return false;
  const int m = max_abs(v);
  return co_prime(v, m, m);
}

bool Co_Prime(std::span<const int> v, int limit) {
  if (v.empty()) return false;
  return co_prime(v, limit, max_abs(v));
}

// On return factor times vout equals the input over the common length; entries of vout beyond it
// are untouched. {12, -18, 0} becomes {2, -3, 0} with factor 6, so signs are kept.
void Co_Prime_Vector(std::span<const int> vin, std::span<int> vout, int& factor) {
  factor = 1;
  const std::size_t n = std::min(vin.size(), vout.size());
  std::copy_n(vin.begin(), n, vout.begin());
  if (n == 0) return;
  auto out = vout.first(n);
  const int m = max_abs(out);
  // With a magnitude of 0 or 1 there is nothing to divide out. From the last table prime upwards
  // the vector is returned as copied with factor 1; the search below needs a prime greater than m
  // to stop on.
  if (m <= 1 || m >= primes.back()) return;
  int im = 1;
  while (primes[std::size_t(im - 1)] <= m) ++im;
  for (int i = 0; i < im; ++i) {
    const int p = primes[std::size_t(i)];
    // The same prime is tried until it no longer divides all entries, so powers are removed too:
    // {8, 4} is halved twice and gives a factor of 4.
    while (all_divisible(out, p)) {
      factor *= p;
      for (int& x : out) x /= p;
      // A zero vector would be divisible for ever; it cannot reach here since m > 1.
    }
  }
}

void Co_Prime_Vector(std::span<const int> vin, std::span<int> vout) {
  int factor;
  Co_Prime_Vector(vin, vout, factor);
}

// Two vectors are co-linear when their first non-zero entries share a position and a = c b holds
// elsewhere with the ratio c found there. {2, 4} and {1, 2} give c = 2; a negative c is accepted,
// so opposite directions count. Positions are 1-based here so that 0 can mean that no such entry
// was found.
bool Co_Linear_I(std::span<const int> a, std::span<const int> b, int n) {
  n = std::min({n, int(a.size()), int(b.size())});
  int ia = 0, ib = 0;
  for (int i = 1; i <= n && ia == 0; ++i)
    if (a[std::size_t(i - 1)] != 0) ia = i;
  for (int i = 1; i <= n && ib == 0; ++i)
    if (b[std::size_t(i - 1)] != 0) ib = i;
  if (ia != ib) return false;
  // Two zero vectors: nothing tells them apart.
  if (ia == 0) return true;
  const float c = float(a[std::size_t(ia - 1)]) / float(b[std::size_t(ib - 1)]);
  for (int i = 0; i < n; ++i)
    if (std::fabs(float(a[std::size_t(i)]) - c * float(b[std::size_t(i)])) > eps) return false;
  return true;
}

bool Co_Linear_R(std::span<const float> a, std::span<const float> b, int n) {
  n = std::min({n, int(a.size()), int(b.size())});
  int ia = 0, ib = 0;
  for (int i = 1; i <= n && ia == 0; ++i)
    if (std::fabs(a[std::size_t(i - 1)]) > eps) ia = i;
  for (int i = 1; i <= n && ib == 0; ++i)
    if (std::fabs(b[std::size_t(i - 1)]) > eps) ib = i;
  if (ia != ib) return false;
  if (ia == 0) return true;
  // Both entries exceed eps in magnitude, which keeps a near-zero entry from setting the ratio.
  // The deviations below are absolute and on the scale of a, so exchanging a and b can change the
  // answer when their lengths differ greatly.
  const float c = a[std::size_t(ia - 1)] / b[std::size_t(ib - 1)];
  for (int i = 0; i < n; ++i)
    if (std::fabs(a[std::size_t(i)] - c * b[std::size_t(i)]) > eps) return false;
  return true;
}

namespace {
double modulus_dp(std::complex<float> z) {
  const double re = z.real(), im = z.imag();
  return std::sqrt(re * re + im * im);
}
}  // namespace

bool Co_Linear_C(std::span<const std::complex<float>> a, std::span<const std::complex<float>> b, int n) {
  n = std::min({n, int(a.size()), int(b.size())});
  const double e = eps;
  int ia = 0, ib = 0;
  for (int i = 1; i <= n && ia == 0; ++i)
    if (modulus_dp(a[std::size_t(i - 1)]) > e) ia = i;
  for (int i = 1; i <= n && ib == 0; ++i)
    if (modulus_dp(b[std::size_t(i - 1)]) > e) ib = i;
  if (ia != ib) return false;
  if (ia == 0) return true;
  const double ar = a[std::size_t(ia - 1)].real(), ai = a[std::size_t(ia - 1)].imag();
  const double br = b[std::size_t(ib - 1)].real(), bi = b[std::size_t(ib - 1)].imag();
  const double den = br * br + bi * bi;
  // This is a times the conjugate of b over |b| squared, computed in double and then rounded.
  // Since c is complex, vectors that differ by a phase are co-linear: a = 2i and b = 1 give c =
  // 2i.
  const float cr = float((ar * br + ai * bi) / den), ci = float((ai * br - ar * bi) / den);
  for (int i = 0; i < n; ++i) {
    // d = a - c b in complex single arithmetic, written out so that no wider evaluation creeps in.
    const float xr = b[std::size_t(i)].real(), xi = b[std::size_t(i)].imag();
    const float pr = cr * xr - ci * xi, pi = cr * xi + ci * xr;
    const std::complex<float> d(a[std::size_t(i)].real() - pr, a[std::size_t(i)].imag() - pi);
    if (modulus_dp(d) > e) return false;
  }
  return true;
}

namespace {
template <class M, class Diff>
bool equal_block(const M& a, const M& b, int n, Diff differs) {
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i)
      if (differs(a(i, j), b(i, j))) return false;
  return true;
}

// Gives a fixed array the (i, j) access that equal_block expects. It holds a reference only, so it
// must not outlive the array it views.
template <class T>
struct Fixed3 {  // 1-based (row, column) view of a 3 x 3 array
  const std::array<std::array<T, 3>, 3>& m;
  T operator()(int i, int j) const { return m[std::size_t(i - 1)][std::size_t(j - 1)]; }
};

int block_order(int n, int rows, int cols) { return std::min({n, rows, cols}); }
}  // namespace

// The order is reduced to what both arrays hold, so only the shared leading block is compared.
// Arrays of different sizes can thus be equal, and an order below 1 gives true.
bool Equal_Matrix_I(const platform::Array2<int>& a, const platform::Array2<int>& b, int n) {
  n = block_order(n, std::min(a.ubound(1), b.ubound(1)), std::min(a.ubound(2), b.ubound(2)));
  return equal_block(a, b, n, [](int x, int y) { return x != y; });
}

bool Equal_Matrix_I(const std::array<std::array<int, 3>, 3>& a, const std::array<std::array<int, 3>, 3>& b, int n) {
  return equal_block(Fixed3<int>{a}, Fixed3<int>{b}, std::min(n, 3), [](int x, int y) { return x != y; });
}

bool Equal_Matrix_R(const platform::Array2<float>& a, const platform::Array2<float>& b, int n) {
  n = block_order(n, std::min(a.ubound(1), b.ubound(1)), std::min(a.ubound(2), b.ubound(2)));
  return equal_block(a, b, n, [](float x, float y) { return std::fabs(x - y) > eps; });
}

bool Equal_Matrix_R(const std::array<std::array<float, 3>, 3>& a, const std::array<std::array<float, 3>, 3>& b,
                    int n) {
  return equal_block(Fixed3<float>{a}, Fixed3<float>{b}, std::min(n, 3),
                     [](float x, float y) { return std::fabs(x - y) > eps; });
}

// Only the first n entries that both spans have are compared; a difference in length alone does
// not make them unequal.
bool Equal_Vector_I(std::span<const int> a, std::span<const int> b, int n) {
  n = std::min({n, int(a.size()), int(b.size())});
  for (int i = 0; i < n; ++i)
    if (a[std::size_t(i)] != b[std::size_t(i)]) return false;
  return true;
}

bool Equal_Vector_R(std::span<const float> a, std::span<const float> b, int n) {
  n = std::min({n, int(a.size()), int(b.size())});
  for (int i = 0; i < n; ++i)
    if (std::fabs(a[std::size_t(i)] - b[std::size_t(i)]) > eps) return false;
  return true;
}

namespace {
// Column i of limits holds the lower bound of coordinate i in row 1 and the upper bound in row 2,
// both inclusive. The condition is negated as a whole, so a NaN counts as outside.
template <class T>
bool in_limits(int n, const platform::Array2<T>& limits, std::span<const T> x) {
  n = std::min({n, int(x.size()), limits.ubound(2)});
  for (int i = 1; i <= n; ++i) {
    const T v = x[std::size_t(i - 1)];
    if (!(v >= limits(1, i) && v <= limits(2, i))) return false;
  }
  return true;
}
}  // namespace

bool In_Limits_Int(int n, const platform::Array2<int>& limits, std::span<const int> x) {
  return in_limits(n, limits, x);
}
bool In_Limits_sp(int n, const platform::Array2<float>& limits, std::span<const float> x) {
  return in_limits(n, limits, x);
}
bool In_Limits_dp(int n, const platform::Array2<double>& limits, std::span<const double> x) {
  return in_limits(n, limits, x);
}

// Returns the 1-based position of the first largest entry, as the strict comparison ignores later
// ties. An empty input also returns 1, so the caller must rule that out before using the position.
int Imaxloc_I(std::span<const int> arr) {
  int best = 1;
  for (std::size_t i = 1; i < arr.size(); ++i)
    if (arr[i] > arr[std::size_t(best - 1)]) best = int(i) + 1;
  return best;
}

int Iminloc_I(std::span<const int> arr) {
  int best = 1;
  for (std::size_t i = 1; i < arr.size(); ++i)
    if (arr[i] < arr[std::size_t(best - 1)]) best = int(i) + 1;
  return best;
}

int Imaxloc_R(std::span<const float> arr) {
  int best = 1;
  // Starting from minus infinity instead of the first entry lets NaNs be passed over wherever they
  // stand. If no entry exceeds it, the result stays 1.
  float vb = -std::numeric_limits<float>::infinity();
  for (std::size_t i = 0; i < arr.size(); ++i)
    if (arr[i] > vb) {
      vb = arr[i];
      best = int(i) + 1;
    }
  return best;
}

int Iminloc_R(std::span<const float> arr) {
  int best = 1;
  float vb = std::numeric_limits<float>::infinity();
  for (std::size_t i = 0; i < arr.size(); ++i)
    if (arr[i] < vb) {
      vb = arr[i];
      best = int(i) + 1;
    }
  return best;
}

// Magnitudes are summed in three groups so that no square overflows or vanishes: s2 adds plain
// squares of the middle group, while s1 and s3 add squares relative to the largest entry of the
// large and small groups.
float Euclidean_Norm(int n, std::span<const float> x) {
  n = std::min(n, int(x.size()));
  const float rdwarf = 3.834e-20f, rgiant = 1.304e19f;
  if (n < 1) return 0.0f;
  // Dividing by n keeps the sum of up to n middle squares below rgiant * rgiant / n, which is at
  // most about 1.7e38 and so within single range.
  const float agiant = rgiant / float(n);
  float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, x1max = 0.0f, x3max = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float xabs = std::fabs(x[std::size_t(i)]);
    if (xabs > rdwarf && xabs < agiant) {
      s2 = s2 + xabs * xabs;
    } else if (xabs > rdwarf) {
      if (xabs > x1max) {
        // A new largest entry rescales the old sum and adds its own square as 1. For {3e19, 4e19},
        // s1 goes from 1 to 1 + 0.75 * 0.75 = 1.5625, and the norm is 4e19 * 1.25 = 5e19.
        const float r = x1max / xabs;
        s1 = 1.0f + s1 * (r * r);
        x1max = xabs;
      } else {
        const float r = xabs / x1max;
        s1 = s1 + r * r;
      }
    } else {
      if (xabs > x3max) {
        const float r = x3max / xabs;
        s3 = 1.0f + s3 * (r * r);
        // Zeros must be skipped here: while x3max is still 0, dividing by it would give a NaN.
        x3max = xabs;
      } else if (xabs != 0.0f) {
        const float r = xabs / x3max;
        s3 = s3 + r * r;
      }
    }
  }
  // The small group is dropped when large entries exist, as it cannot affect the result. Dividing
  // s2 by x1max twice avoids forming the square of x1max, which could overflow.
  if (s1 != 0.0f) return x1max * std::sqrt(s1 + (s2 / x1max) / x1max);
  if (s2 != 0.0f) {
    // The larger of the two quantities is factored out, so that x3max is not squared on its own.
    if (s2 >= x3max) return std::sqrt(s2 * (1.0f + (x3max / s2) * (x3max * s3)));
    return std::sqrt(x3max * (s2 / x3max + x3max * s3));
  }
  return x3max * std::sqrt(s3);
}

// ---------------------------------------------------------------------------------------
// Metric products, matrix parts, traces and swaps
// ---------------------------------------------------------------------------------------
namespace {
// The offset of 10 brings coordinates down to -10 into the positive range before the
// integer part is taken; the single-precision rounding of u + 10 is part of the result.
inline float fractional_part(float u) {
  // -0.25 becomes 9.75 and gives 0.75, and 1.25 becomes 11.25 and gives 0.25. Below -10 the
  // truncation runs towards zero from the other side, so -10.5 would give -0.5.
  const float w = u + 10.0f;
  return w - std::trunc(w);
}

// Only a square metric of the vectors' order is meaningful.
bool metric_fits(int n, const platform::Array2<float>& g) { return g.ubound(1) == n && g.ubound(2) == n; }

// Computes x . (G y), with G y formed row by row first. No symmetry of G is assumed. If the
// lengths or the metric's extents disagree, Metric_Mismatch is returned in place of a product, and
// callers of Scalar_I and Scalar_R must compare against it.
template <class X, class Y>
float metric_product(std::span<const X> x, std::span<const Y> y, const platform::Array2<float>& g) {
  const int n = int(x.size());
  if (int(y.size()) != n || !metric_fits(n, g)) return Metric_Mismatch;
  std::vector<float> t(std::size_t(n), 0.0f);
  for (int i = 1; i <= n; ++i) {
    float s = 0.0f;
    for (int j = 1; j <= n; ++j) s += g(i, j) * float(y[std::size_t(j - 1)]);
    t[std::size_t(i - 1)] = s;
  }
  float r = 0.0f;
  for (int i = 0; i < n; ++i) r += float(x[std::size_t(i)]) * t[std::size_t(i)];
  return r;
}

template <class X>
float metric_product3(const std::array<X, 3>& x, const std::array<X, 3>& y, const std::array<std::array<float, 3>, 3>& g) {
  std::array<float, 3> t{};
  for (std::size_t i = 0; i < 3; ++i) {
    float s = 0.0f;
    for (std::size_t j = 0; j < 3; ++j) s += g[i][j] * float(y[j]);
    t[i] = s;
  }
  float r = 0.0f;
  for (std::size_t i = 0; i < 3; ++i) r += float(x[i]) * t[i];
  return r;
}
}  // namespace

std::vector<float> Modulo_Lat(std::span<const float> u) {
  std::vector<float> r(u.size());
  for (std::size_t i = 0; i < u.size(); ++i) r[i] = fractional_part(u[i]);
  return r;
}

std::array<float, 3> Modulo_Lat(const std::array<float, 3>& u) {
  return {fractional_part(u[0]), fractional_part(u[1]), fractional_part(u[2])};
}

// The extents are tested here rather than by the value of the product: a true x . G x may
// itself equal 2^-126, and its root must then be returned.
float Norm_I(std::span<const int> x, const platform::Array2<float>& g) {
  if (!metric_fits(int(x.size()), g)) return Metric_Mismatch;
  return std::sqrt(metric_product(x, x, g));
}

float Norm_R(std::span<const float> x, const platform::Array2<float>& g) {
  if (!metric_fits(int(x.size()), g)) return Metric_Mismatch;
  return std::sqrt(metric_product(x, x, g));
}

float Scalar_I(std::span<const int> x, std::span<const int> y, const platform::Array2<float>& g) {
  return metric_product(x, y, g);
}

float Scalar_R(std::span<const float> x, std::span<const float> y, const platform::Array2<float>& g) {
  return metric_product(x, y, g);
}

float Norm_I(const std::array<int, 3>& x, const std::array<std::array<float, 3>, 3>& g) {
  return std::sqrt(metric_product3(x, x, g));
}
float Norm_R(const std::array<float, 3>& x, const std::array<std::array<float, 3>, 3>& g) {
  return std::sqrt(metric_product3(x, x, g));
}
float Scalar_I(const std::array<int, 3>& x, const std::array<int, 3>& y, const std::array<std::array<float, 3>, 3>& g) {
  return metric_product3(x, y, g);
}
float Scalar_R(const std::array<float, 3>& x, const std::array<float, 3>& y,
               const std::array<std::array<float, 3>, 3>& g) {
  return metric_product3(x, y, g);
}

namespace {
// The result is n by n and starts as zeros; if a is smaller than n, the rows and columns it lacks
// stay zero. The diagonal belongs to both forms: for order 3, column 2 takes rows 2 to 3 in the
// lower part and rows 1 to 2 in the upper.
template <class T>
platform::Array2<T> triangular_part(const platform::Array2<T>& a, int n, bool lower) {
  platform::Array2<T> r;
  r.allocate(1, n, 1, n, T(0));
  const int m = std::min({n, a.ubound(1), a.ubound(2)});
  for (int j = 1; j <= m; ++j)
    for (int i = lower ? j : 1; i <= (lower ? m : j); ++i) r(i, j) = a(i, j);
  return r;
}

// For an array that is not square the sum runs along the shorter extent.
template <class T>
T trace(const platform::Array2<T>& a) {
  T s(0);
  const int m = std::min(a.ubound(1), a.ubound(2));
  for (int i = 1; i <= m; ++i) s += a(i, i);
  return s;
}

template <class T>
T trace3(const std::array<std::array<T, 3>, 3>& a) {
  return a[0][0] + a[1][1] + a[2][2];
}

template <class T>
void swap_all(platform::Array2<T>& a, platform::Array2<T>& b) {
  const platform::Array2<T> t = a;
  a = b;
  b = t;
}

// Only the common length is exchanged; the tail of a longer span keeps its values.
template <class T>
void swap_entries(std::span<T> a, std::span<T> b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) std::swap(a[i], b[i]);
}
}  // namespace

platform::Array2<int> Lower_Triangular_I(const platform::Array2<int>& a, int n) { return triangular_part(a, n, true); }
platform::Array2<float> Lower_Triangular_R(const platform::Array2<float>& a, int n) {
  return triangular_part(a, n, true);
}
platform::Array2<int> Upper_Triangular_I(const platform::Array2<int>& a, int n) { return triangular_part(a, n, false); }
platform::Array2<float> Upper_Triangular_R(const platform::Array2<float>& a, int n) {
  return triangular_part(a, n, false);
}

int Trace_I(const platform::Array2<int>& a) { return trace(a); }
float Trace_R(const platform::Array2<float>& a) { return trace(a); }
std::complex<float> Trace_C(const platform::Array2<std::complex<float>>& a) { return trace(a); }
int Trace_I(const std::array<std::array<int, 3>, 3>& a) { return trace3(a); }
float Trace_R(const std::array<std::array<float, 3>, 3>& a) { return trace3(a); }
std::complex<float> Trace_C(const std::array<std::array<std::complex<float>, 3>, 3>& a) { return trace3(a); }

void Swap_I(int& a, int& b) { std::swap(a, b); }
void Swap_R(float& a, float& b) { std::swap(a, b); }
void Swap_C(std::complex<float>& a, std::complex<float>& b) { std::swap(a, b); }
void Swap_IV(std::span<int> a, std::span<int> b) { swap_entries(a, b); }
void Swap_RV(std::span<float> a, std::span<float> b) { swap_entries(a, b); }
void Swap_CV(std::span<std::complex<float>> a, std::span<std::complex<float>> b) { swap_entries(a, b); }
void Swap_IM(platform::Array2<int>& a, platform::Array2<int>& b) { swap_all(a, b); }
void Swap_RM(platform::Array2<float>& a, platform::Array2<float>& b) { swap_all(a, b); }
void Swap_CM(platform::Array2<std::complex<float>>& a, platform::Array2<std::complex<float>>& b) { swap_all(a, b); }

void Masked_Swap_R(float& a, float& b, bool mask) {
  if (mask) std::swap(a, b);
}

void Masked_Swap_RV(std::span<float> a, std::span<float> b, std::span<const bool> mask) {
  const std::size_t n = std::min({a.size(), b.size(), mask.size()});
  for (std::size_t i = 0; i < n; ++i)
    if (mask[i]) std::swap(a[i], b[i]);
}

// ---------------------------------------------------------------------------------------
// Cubic splines, smoothing and points on a segment
// ---------------------------------------------------------------------------------------
namespace {
// Tridiagonal solution for the second derivatives; the end equations are given as
// (y2(1), u(1)) and (qn, un).
void spline_solve(std::span<const float> x, std::span<const float> y, int n, float y2_1, float u_1, float qn,
                  float un, std::span<float> y2) {
  auto X = [&](int i) { return x[std::size_t(i - 1)]; };
  auto Y = [&](int i) { return y[std::size_t(i - 1)]; };
  auto Y2 = [&](int i) -> float& { return y2[std::size_t(i - 1)]; };
  // During the forward sweep y2 holds the elimination coefficients and u the reduced right-hand
  // sides; only the back substitution turns y2 into second derivatives. The abscissae must be
  // distinct and in order, since their differences are divisors.
  std::vector<float> u(std::size_t(n), 0.0f);
  auto U = [&](int i) -> float& { return u[std::size_t(i - 1)]; };
  Y2(1) = y2_1;
  U(1) = u_1;
  for (int i = 2; i <= n - 1; ++i) {
    // sig is the left interval's share of the two around node i, 0.5 for even spacing. For y = 0,
    // 1, 4 at x = 0, 1, 2 with zero end curvature, p = 2 and U(2) = (6 * (3 - 1) / 2) / 2 = 3, so
    // the middle second derivative is 3.
    const float sig = (X(i) - X(i - 1)) / (X(i + 1) - X(i - 1));
    const float p = sig * Y2(i - 1) + 2.0f;
    Y2(i) = (sig - 1.0f) / p;
    U(i) = (6.0f * ((Y(i + 1) - Y(i)) / (X(i + 1) - X(i)) - (Y(i) - Y(i - 1)) / (X(i) - X(i - 1))) /
                (X(i + 1) - X(i - 1)) -
            sig * U(i - 1)) /
           p;
  }
  Y2(n) = (un - qn * U(n - 1)) / (qn * Y2(n - 1) + 1.0f);
  // The sweep must run downwards: the right-hand Y2(k) is still a coefficient, while Y2(k + 1) is
  // already a finished derivative.
  for (int k = n - 1; k >= 1; --k) Y2(k) = Y2(k) * Y2(k + 1) + U(k);
}

float splint_value(std::span<const float> xa, std::span<const float> ya, std::span<const float> y2a, int n,
                   float x) {
  auto XA = [&](int i) { return xa[std::size_t(i - 1)]; };
  // Bisection finds the interval around x. A value outside the nodes ends in the first or last
  // interval and is extrapolated with that cubic. At least two nodes with distinct abscissae are
  // needed, or h would be zero.
  int klo = 1, khi = n;
  while (khi - klo > 1) {
    const int k = (khi + klo) / 2;
    if (XA(k) > x)
      khi = k;
    else
      klo = k;
  }
  const float h = XA(khi) - XA(klo);
  // a and b are linear weights that add up to 1. At a node one is 1 and the other 0, so both cubic
  // terms vanish and the tabulated value is returned.
  const float a = (XA(khi) - x) / h;
  const float b = (x - XA(klo)) / h;
  return a * ya[std::size_t(klo - 1)] + b * ya[std::size_t(khi - 1)] +
         h * h * ((a * a * a - a) * y2a[std::size_t(klo - 1)] + (b * b * b - b) * y2a[std::size_t(khi - 1)]) / 6.0f;
}

int spline_count(int n, std::size_t a, std::size_t b, std::size_t c) {
  return std::min({n, int(a), int(b), int(c)});
}
}  // namespace

// yp1 and ypn are the slopes wanted at the two ends. A value above 1e30 instead selects zero
// second derivative at that end, and each end is chosen independently.
void Spline(std::span<const float> x, std::span<const float> y, int n, float yp1, float ypn, std::span<float> y2) {
  n = spline_count(n, x.size(), y.size(), y2.size());
  if (n < 1) return;
  // A single node carries no curvature.
  if (n == 1) {
    y2[0] = 0.0f;
    return;
  }
  const float natural = 1.0e30f;
  float y2_1 = 0.0f, u_1 = 0.0f, qn = 0.0f, un = 0.0f;
  if (!(yp1 > natural)) {
    const float h = x[1] - x[0];
    // Together with u_1 this encodes 2 y2(1) + y2(2) = (6 / h) * (chord slope - yp1), the
    // condition that the curve starts with slope yp1. The other end mirrors it through qn and un.
    y2_1 = -0.5f;
    u_1 = (3.0f / h) * ((y[1] - y[0]) / h - yp1);
  }
  if (!(ypn > natural)) {
    const float h = x[std::size_t(n - 1)] - x[std::size_t(n - 2)];
    qn = 0.5f;
    un = (3.0f / h) * (ypn - (y[std::size_t(n - 1)] - y[std::size_t(n - 2)]) / h);
  }
  spline_solve(x, y, n, y2_1, u_1, qn, un, y2);
}

void Second_Derivative(std::span<const float> x, std::span<const float> y, int n, std::span<float> d2y) {
  n = spline_count(n, x.size(), y.size(), d2y.size());
  if (n < 1) return;
  if (n == 1) {
    d2y[0] = 0.0f;
    return;
  }
  // These end values set the second derivative at each end to minus half that of its neighbour.
  // This is the same as calling Spline with the chord slopes of the first and last intervals as
  // end slopes.
  spline_solve(x, y, n, -0.5f, 0.0f, 0.5f, 0.0f, d2y);
}

void Splint(std::span<const float> xa, std::span<const float> ya, std::span<const float> y2a, int n, float x,
            float& y) {
  n = spline_count(n, xa.size(), ya.size(), y2a.size());
  // With fewer than two nodes there is no interval: the curve is the one value, or nothing.
  if (n < 2) {
    y = n == 1 ? ya[0] : 0.0f;
    return;
  }
  y = splint_value(xa, ya, y2a, n, x);
}

void First_Derivative(std::span<const float> x, std::span<const float> y, int n, std::span<const float> d2y,
                      std::span<float> d1y) {
  n = std::min(spline_count(n, x.size(), y.size(), d2y.size()), int(d1y.size()));
  if (n < 2) {
    if (n == 1) d1y[0] = 0.0f;
    return;
  }
  // The slope is a difference quotient of the spline over one interval width centred on the node,
  // not the derivative of the cubic. With nodes 0, 1, 2 the first node uses -0.5 and 0.5, so the
  // end nodes rely on the extrapolation in splint_value.
  for (int i = 1; i <= n; ++i) {
    const float s = i < n ? x[std::size_t(i)] - x[std::size_t(i - 1)] : x[std::size_t(n - 1)] - x[std::size_t(n - 2)];
    const float xi = x[std::size_t(i - 1)];
    const float lo = splint_value(x, y, d2y, n, xi - s / 2.0f);
    const float hi = splint_value(x, y, d2y, n, xi + s / 2.0f);
    d1y[std::size_t(i - 1)] = (hi - lo) / s;
  }
}

namespace {
// One pass: every value becomes the 10-5-1 weighted mean of its neighbours within three
// places (its own value has no weight); neighbours beyond the ends are left out.
void smoothing_pass(std::span<const float> y, int n, std::span<float> out) {
  // The index is the distance from the value being replaced. out must be separate from y, because
  // later positions still need the unsmoothed neighbours.
  static constexpr float w[4] = {0.0f, 10.0f, 5.0f, 1.0f};
  for (int i = 0; i < n; ++i) {
    float s = 0.0f, ws = 0.0f;
    // The neighbours at distances 1 and 2 are added in pairs and weighted; those at
    // distance 3 (weight 1) are added one by one, left then right.  In single precision the
    // grouping decides the last bit.
    for (int d = 1; d <= 2; ++d) {
      float pair = 0.0f;
      bool any = false;
      if (i - d >= 0) {
        pair = y[std::size_t(i - d)];
        any = true;
        ws += w[d];
      }
      if (i + d < n) {
        pair = any ? y[std::size_t(i + d)] + pair : y[std::size_t(i + d)];
        any = true;
        ws += w[d];
      }
      if (any) s += w[d] * pair;
    }
    if (i - 3 >= 0) {
      s += y[std::size_t(i - 3)];
      ws += w[3];
    }
    if (i + 3 < n) {
      s += y[std::size_t(i + 3)];
      ws += w[3];
    }
    // Dividing by the weights actually used keeps a constant sequence constant at the ends: the
    // sum is 32 inside and 16 at the first of four or more values. A single value has no
    // neighbours and is kept; two values simply change places in each pass.
    out[std::size_t(i)] = ws > 0.0f ? s / ws : y[std::size_t(i)];
  }
}
}  // namespace

// Each pass goes through a work buffer so that it reads only results of the previous pass. A pass
// count below 1 leaves y unchanged.
void SmoothingVec(std::span<float> y, int n, int passes) {
  n = std::min(n, int(y.size()));
  if (n < 1) return;
  std::vector<float> work(static_cast<std::size_t>(n));
  for (int k = 0; k < passes; ++k) {
    smoothing_pass(y, n, work);
    std::copy(work.begin(), work.end(), y.begin());
  }
}

// The input stays as it is and only the first n entries of ys are written. With fewer than one
// pass, ys is not written at all.
void SmoothingVec(std::span<float> y, int n, int passes, std::span<float> ys) {
  n = std::min({n, int(y.size()), int(ys.size())});
  if (n < 1 || passes < 1) return;
  // The passes compound as they do in place: each smooths the previous result.
  std::vector<float> cur(y.begin(), y.begin() + n), work(static_cast<std::size_t>(n));
  for (int k = 0; k < passes; ++k) {
    smoothing_pass(cur, n, work);
    cur.swap(work);
  }
  std::copy(cur.begin(), cur.end(), ys.begin());
}

// Fills the first n columns of points with evenly spaced points from start to end, x in row 1 and
// y in row 2. Fewer than two points or rows, or a segment no longer than 1e-4, leave the whole
// array zero.
void Points_In_Line2D(const std::array<float, 2>& start, const std::array<float, 2>& end, int n,
                      platform::Array2<float>& points) {
  points.fill(0.0f);
  n = std::min(n, points.ubound(2));
  if (n < 2 || points.ubound(1) < 2) return;
  const float x1 = start[0], y1 = start[1], x2 = end[0], y2 = end[1];
  const float dx = x2 - x1, dy = y2 - y1;
  const float tiny = 1.0e-4f;
  const float d = std::sqrt(dx * dx + dy * dy);
  if (d <= tiny) return;
  points(1, 1) = x1;
  points(2, 1) = y1;
  if (n > 2) {
    if (std::fabs(dy) <= tiny) {
      // A nearly horizontal segment keeps y1 and advances x by a fixed step, 1 for x from 0 to 4
      // with n = 5. The vertical case below does the same in y, where the slope would be undefined
      // or huge.
      const float step = std::fabs(dx) / float(n - 1);
      for (int k = 2; k <= n - 1; ++k) {
        points(1, k) = x2 > x1 ? points(1, k - 1) + step : points(1, k - 1) - step;
        points(2, k) = y1;
      }
    } else if (std::fabs(dx) <= tiny) {
      const float step = std::fabs(dy) / float(n - 1);
      for (int k = 2; k <= n - 1; ++k) {
        points(1, k) = x1;
        points(2, k) = y2 > y1 ? points(2, k - 1) + step : points(2, k - 1) - step;
      }
    } else {
      // The line y = m x + c is put into the equation for the points at distance d t from the
      // start, which gives a quadratic in x with coefficients qa, qb and qc.
      const float m = dy / dx, c = y1 - m * x1;
      const float qa = m * m + 1.0f;
      const float qb = 2.0f * ((c - y1) * m - x1);
      const float qc = x1 * x1 + (c - y1) * (c - y1);
      for (int k = 2; k <= n - 1; ++k) {
        const float t = float(k - 1) / float(n - 1);
        const float disc = qb * qb - 4.0f * qa * (qc - (dx * dx + dy * dy) * t * t);
        const float r1 = (std::sqrt(disc) - qb) / (2.0f * qa);
        const float r2 = -(std::sqrt(disc) + qb) / (2.0f * qa);
        // The roots lie on either side of x1, with r1 the larger. If x2 > x1, r1 falls inside the
        // segment; if x2 < x1 the test cannot hold and the smaller root r2 is used. From (0, 0) to
        // (3, 4) with n = 3, t = 0.5 gives r1 = 1.5 and y = 2.
        float x = (x1 <= r1 && r1 <= x2) ? r1 : r2;
        float y = m * x + c;
        // Far from the origin (compared with the segment's length) the terms of the
        // quadratic cancel and its roots are noise, or NaN when the discriminant turns
        // negative.  A point that is not at its distance along the segment is then taken by
        // plain interpolation, which is what the quadratic gives in exact arithmetic.
        const float along = std::sqrt((x - x1) * (x - x1) + (y - y1) * (y - y1));
        // The comparison is negated so that a NaN distance also leads to the interpolation.
        if (!(std::fabs(along - d * t) <= 1.0e-3f * d)) {
          x = x1 + dx * t;
          y = y1 + dy * t;
        }
        points(1, k) = x;
        points(2, k) = y;
      }
    }
  }
  // The last point is taken from the end itself, so the rounding of accumulated steps does not
  // reach it. For n = 2 the two end points are the entire result.
  points(1, n) = x2;
  points(2, n) = y2;
}

}  // namespace QZTV_Math_General
