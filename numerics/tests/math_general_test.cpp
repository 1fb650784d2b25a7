// Tolerance and error state, degree trigonometry, sorting and search, integer and vector
// utilities, metric products, matrix parts, splines.
#include "numerics/QZTV_Math_General.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace math_general_test {

using namespace QZTV_Math_General;

namespace {
// Ordered comparisons with NaN are false, so the tests below use it to show which way a check
// falls when its input cannot be compared.
const float NaN = std::numeric_limits<float>::quiet_NaN();

// eps is shared state that outlives a test. The destructor runs on each way out of the scope, so a
// tolerance changed by Set_Epsg does not leak into the next test. It resets to the default and
// does not restore an earlier value.
struct EpsGuard {  // every test starts and ends with the default tolerance
  EpsGuard() { Set_Epsg_Default(); }
  ~EpsGuard() { Set_Epsg_Default(); }
};

// Builds a 1-based array from values listed row by row. The list must hold at least rows * cols
// values, since the iterator is advanced without a bounds check.
platform::Array2<float> matrix(int rows, int cols, std::initializer_list<float> by_rows) {
  platform::Array2<float> a(1, rows, 1, cols);
  auto it = by_rows.begin();
  for (int i = 1; i <= rows; ++i)
    for (int j = 1; j <= cols; ++j) a(i, j) = *it++;
  return a;
}
}  // namespace

TEST(MathTolerance, NegligibleAndIntegerTests) {
  EpsGuard g;
  EXPECT_EQ(eps, 1.0e-5f);
  // A value equal to eps still counts as negligible; the limit belongs to the accepted range.
  EXPECT_TRUE(NegligibleR(1.0e-5f));
  EXPECT_FALSE(NegligibleR(-2.0e-5f));
  EXPECT_FALSE(NegligibleC({8.0e-6f, 8.0e-6f}));  // each part below eps, modulus above
  // The parts form a 3-4-5 triangle, so the modulus is 5.0e-6, half of eps.
  EXPECT_TRUE(NegligibleC({3.0e-6f, 4.0e-6f}));
  EXPECT_FALSE(ZbelongN(2.5f));
  EXPECT_FALSE(ZbelongN(-2.5f));
  EXPECT_TRUE(ZbelongN(-3.0f));
  // The deviation from 3 is about 2e-5, twice eps, while floats near 3 are about 2.4e-7 apart, so
  // rounding does not decide the result.
  EXPECT_FALSE(ZbelongN(3.00002f));
  // NaN deviations do not compare greater than eps, so they pass.
  EXPECT_TRUE(NegligibleR(NaN));
  EXPECT_TRUE(ZbelongN(NaN));
  std::vector<float> v{1.0f, NaN};
  EXPECT_TRUE(ZbelongV(v));
  EXPECT_TRUE(ZbelongV({}));
  EXPECT_FALSE(ZbelongV(std::vector<float>{1.0f, 2.0f, 2.5f}));
  // An upper bound of 0 under a lower bound of 1 gives an array with no rows. With no element to
  // fail, the check passes, as it does for the empty vector.
  platform::Array2<float> empty(1, 0, 1, 3);
  EXPECT_TRUE(ZbelongM(empty));
  EXPECT_FALSE(ZbelongM(matrix(2, 2, {1, 2, 3, 4.5f})));
  EXPECT_TRUE(ZbelongM(std::array<std::array<float, 3>, 3>{{{1, 0, 0}, {0, -1, 0}, {0, 0, 2.000001f}}}));
}

TEST(MathTolerance, SetEpsgIsNotAStack) {
  EpsGuard g;
  // 0.9995 lies 5e-4 from 1, which is outside the default 1.0e-5 but inside the 0.001 set next.
  EXPECT_FALSE(ZbelongN(0.9995f));
  Set_Epsg(0.001f);
  EXPECT_TRUE(ZbelongN(0.9995f));
  Set_Epsg(0.01f);
  Set_Epsg_Default();  // back to 1.0e-5, not to the 0.001 set before
  EXPECT_EQ(eps, 1.0e-5f);
  EXPECT_FALSE(ZbelongN(0.9995f));
}

TEST(MathErrorState, ClearAndOverwrite) {
  Set_Math_Error("first");
  // The second call comes without a clear in between: the newer message replaces the older one,
  // and its 200 characters are cut to 150.
  Set_Math_Error(std::string(200, 'x'));
  EXPECT_TRUE(Math_Error_Flag);
  EXPECT_EQ(Math_Error_Message, std::string(150, 'x'));
  Init_Err_MathGen();
  EXPECT_FALSE(Math_Error_Flag);
  // npos comes back for a message made of blanks and also for an empty one, so either form counts
  // as cleared.
  EXPECT_EQ(Math_Error_Message.find_first_not_of(' '), std::string::npos);
}

TEST(DegreeTrig, ForwardFunctionsGoThroughDouble) {
  // cos(pi/2) of the double product, rounded to single; a single evaluation gives -4.37e-8.
  EXPECT_EQ(Cosd_sp(90.0f), float(std::cos(90.0 * (std::numbers::pi / 180.0))));
  // The sign tells the two precisions apart. The double nearest to pi/2 lies just below it and
  // gives a tiny positive cosine; the nearest float lies above it and gives a negative one.
  EXPECT_GT(Cosd_sp(90.0f), 0.0f);
  EXPECT_NEAR(Cosd_sp(90.0f), 6.123234e-17f, 1e-22f);
  EXPECT_EQ(Sind_sp(30.0f), 0.5f);
  EXPECT_NEAR(Tand_dp(45.0), 1.0, 1e-15);
  EXPECT_NEAR(Cosd_dp(60.0), 0.5, 1e-15);
}

TEST(DegreeTrig, InversesClampOutOfRange) {
  // 1.0000001f is the first float above 1, a typical rounding result of a normalised dot product.
  // std::acos returns NaN there, so the argument has to be limited to [-1, 1] first.
  EXPECT_EQ(Acosd_sp(1.0000001f), 0.0f);
  EXPECT_EQ(Acosd_sp(-1.0000001f), 180.0f);
  EXPECT_EQ(Acosd_dp(-1.0), 180.0);
  // The limit also holds for arguments far outside the range, not just for rounding excess.
  EXPECT_EQ(Asind_sp(1.5f), 90.0f);
  EXPECT_EQ(Asind_sp(-1.5f), -90.0f);
  EXPECT_EQ(Asind_dp(1.0), 90.0);
  EXPECT_NEAR(Acosd_sp(0.5f), 60.0f, 1e-5f);
  // The arguments come in the order y, x as in std::atan2, so (1, -1) lies in the second quadrant.
  EXPECT_EQ(Atan2d_dp(1.0, -1.0), 135.0);
  EXPECT_EQ(Atan2d_dp(-1.0, -1.0), -135.0);
  EXPECT_NEAR(Atand_sp(1.0f), 45.0f, 1e-5f);
}

TEST(DegreeTrig, RtanGuardsTinyCoordinates) {
  const double pi = std::numbers::pi;
  double a = -1;
  // Both coordinates are tiny, so the angle is defined as 0; a plain atan2 would return 3*pi/4
  // from what is only noise.
  Rtan_dp(1.0e-6, -1.0e-6, a);
  EXPECT_EQ(a, 0.0);
  Rtan_dp(1.0e-6, -1.0e-6, a, "D");
  EXPECT_EQ(a, 0.0);
  // Here x alone is tiny and is treated as zero, giving exactly pi/2 instead of about pi/2 - 5e-6.
  Rtan_dp(1.0, 5.0e-6, a);
  EXPECT_EQ(a, pi / 2);
  Rtan_dp(1.0, 5.0e-6, a, "D");
  EXPECT_EQ(a, 90.0);
  Rtan_dp(-2.0, 0.0, a);
  EXPECT_EQ(a, -pi / 2);
  Rtan_dp(0.0, -3.0, a);
  EXPECT_EQ(a, pi);
  // std::atan2 returns -pi for a negative zero y and a negative x. The result must not depend on
  // the sign of zero, so +pi is expected.
  Rtan_dp(-0.0, -3.0, a);
  EXPECT_EQ(a, pi);
  Rtan_dp(1.0, 1.0, a, "D");
  EXPECT_EQ(a, 45.0);
  float s = 0;
  Rtan_sp(1.0f, 1.0f, s, "D");
  // This is the float just below 45. The single-precision routine does not reach the exact value
  // that the double one gives, and the test pins that result.
  EXPECT_EQ(s, 44.999996f);
  Rtan_sp(-1.0f, -2.0f, s);
  EXPECT_NEAR(s, float(std::atan2(-1.0, -2.0)), 1e-6f);
}

TEST(Sorting, IndexSortOrderAndTies) {
  Set_Math_Error("left over");
  std::vector<int> idx(3, -7);
  // An empty sort still clears the error flag left by the earlier call, and it leaves the index
  // array as it was.
  Sort_R(std::vector<float>{}, 0, idx);
  EXPECT_FALSE(Math_Error_Flag);
  EXPECT_EQ(idx, std::vector<int>(3, -7));
  Sort_R(std::vector<float>{3.0f, 1.0f, 2.0f}, 3, idx);
  // The result holds 1-based positions, not sorted keys: the smallest key 1.0 is at position 2,
  // then 2.0 at 3 and 3.0 at 1.
  EXPECT_EQ(idx, (std::vector<int>{2, 3, 1}));
  // The tie order of equal keys is a fixed consequence of the partition steps.
  std::vector<int> i8(8);
  Sort_R(std::vector<float>(8, 1.0f), 8, i8);
  // Equal keys do not keep their input order here. Code that needs ties in input order can use
  // In_Sort, whose stability is tested below.
  EXPECT_EQ(i8, (std::vector<int>{6, 4, 7, 1, 5, 2, 3, 8}));
  EXPECT_FALSE(Math_Error_Flag);
  // The smallest and largest int are both present, so comparing keys by subtraction would
  // overflow. The minimum is written as a difference because 2147483648 does not fit an int
  // literal.
  std::vector<int> keys{5, -3, 0, -2147483647 - 1, 7, 2147483647, -3, 1, 9, 0};
  std::vector<int> ii(keys.size());
  Sort_I(keys, int(keys.size()), ii);
  for (std::size_t k = 1; k < ii.size(); ++k) EXPECT_LE(keys[ii[k - 1] - 1], keys[ii[k] - 1]);
  EXPECT_EQ(keys[ii[0] - 1], -2147483647 - 1);
}

TEST(Sorting, IndexSortLargeInputIsAPermutationInOrder) {
  std::vector<float> keys(5000);
  unsigned s = 12345;
  for (auto& k : keys) {
    // Unsigned arithmetic wraps by definition, so the fixed seed yields the same keys on each run.
    // The shift drops the low bits, which repeat with short periods in such a generator.
    s = s * 1103515245u + 12345u;
    k = float((s >> 8) % 97);  // many ties
  }
  std::vector<int> idx(keys.size());
  Sort_R(keys, int(keys.size()), idx);
  std::vector<int> seen(keys.size(), 0);
  for (std::size_t k = 0; k < idx.size(); ++k) {
    // The order check alone would accept an index that occurs twice while another is lost, so the
    // occurrences are counted as well.
    ++seen[std::size_t(idx[k] - 1)];
    if (k) {
      EXPECT_LE(keys[std::size_t(idx[k - 1] - 1)], keys[std::size_t(idx[k] - 1)]);
    }
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), long(keys.size()));
}

TEST(Sorting, CountingSortIsStable) {
  std::vector<int> keys{5, 3, 5, 1}, q(4);
  // The third argument lists the positions to sort. Key 1 is at position 4 and key 3 at 2; the two
  // keys of 5 follow as 1, 3, the order in which they were listed.
  In_Sort(keys, 4, std::vector<int>{1, 2, 3, 4}, q);
  EXPECT_EQ(q, (std::vector<int>{4, 2, 1, 3}));
  std::vector<int> q2(2);
  // Stability refers to the order of the given list, not to the position numbers: 3 and 1 both
  // have key 5 and stay as listed.
  In_Sort(keys, 2, std::vector<int>{3, 1}, q2);
  EXPECT_EQ(q2, (std::vector<int>{3, 1}));
  // A very wide key range gives the same stable order.
  std::vector<int> wide{2000000000, -2000000000, 2000000000, 0}, qw(4);
  // The largest minus the smallest key is 4e9, which does not fit a 32-bit int, and one counter
  // per key value would need huge storage.
  In_Sort(wide, 4, std::vector<int>{1, 2, 3, 4}, qw);
  EXPECT_EQ(qw, (std::vector<int>{2, 4, 1, 3}));
}

TEST(Sorting, TextsAndPartition) {
  std::vector<std::string> t{"c", "a", "b"};
  int marker = 0;
  Partition(t, marker);
  EXPECT_EQ(t, (std::vector<std::string>{"b", "a", "c"}));
  // marker is a 1-based split point. The texts before it are not greater than those from it on:
  // {b, a} | {c} here, and {a} | {b, c} for the ordered input below.
  EXPECT_EQ(marker, 3);
  std::vector<std::string> abc{"a", "b", "c"};
  Partition(abc, marker);
  EXPECT_EQ(abc, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(marker, 2);
  std::vector<std::string> s{"b", "a", "c", "Zeta", "alpha", "a  ", "\xe9t"};
  Sort_Strings(s);
  EXPECT_EQ(s[0], "Zeta");  // upper case before lower case
  // Where plain char is signed, this byte is negative and a direct char comparison would put the
  // text first. The bytes have to be compared as unsigned.
  EXPECT_EQ(s[6], "\xe9t");  // bytes above 127 last
  EXPECT_EQ(s[3], "alpha");
  std::vector<std::string> one{"x"}, none;
  Sort_Strings(one);
  Sort_Strings(none);
  EXPECT_EQ(one[0], "x");
  // Long ordered input: the recursion must stay shallow.
  std::vector<std::string> many;
  // The numbers all have six digits, so text order equals numeric order and the input is already
  // sorted. Splitting off one element per level would nest about 20000 calls.
  for (int i = 0; i < 20000; ++i) many.push_back(std::to_string(100000 + i));
  Sort_Strings(many);
  EXPECT_TRUE(std::is_sorted(many.begin(), many.end()));
}

TEST(Search, LocateBoundaryRule) {
  const std::vector<float> table{1.0f, 2.0f, 3.0f, 4.0f};
  // A value equal to an inner table entry belongs to the interval below it, so 2.0 gives 1 and 3.0
  // gives 2. The last entry is the exception and gives 4. Values outside the table give the nearer
  // end.
  const std::pair<float, int> cases[] = {{0.5f, 1}, {1.0f, 1}, {1.5f, 1}, {2.0f, 1}, {2.5f, 2},
                                         {3.0f, 2}, {3.5f, 3}, {4.0f, 4}, {9.0f, 4}};
  const std::vector<int> itable{10, 20, 30, 40};
  for (auto [x, want] : cases) {
    EXPECT_EQ(Locate_R(table, 4, x), want) << x;
    EXPECT_EQ(Locate_RB(table, x), want) << x;
    EXPECT_EQ(Locate_I(itable, 4, int(x * 10)), want) << x;
    EXPECT_EQ(Locate_IB(itable, int(x * 10)), want) << x;
  }
  EXPECT_EQ(Locate_R(table, 1, 7.0f), 1);
  EXPECT_EQ(Locate_R(table, 1, -7.0f), 1);
  // An empty table is never read.
  EXPECT_EQ(Locate_RB(std::span<const float>(), 1.0f), 0);
  // The stated length of 3 does not override the empty span. The result 0 is not a valid 1-based
  // position, so callers can tell it from a hit.
  EXPECT_EQ(Locate_I(itable.data() ? std::span<const int>() : std::span<const int>(), 3, 5), 0);
  EXPECT_EQ(Locate_R(table, 0, 2.0f), 0);
}

TEST(Median, OddEvenAndSmall) {
  struct Case {
    std::vector<float> v;
    float want;
  };
  const Case cases[] = {{{3, 1, 2}, 2.0f},
                        {{4, 1, 3, 2}, 2.5f},
                        {{1, 1, 1, 5}, 1.0f},
                        {{1, 2}, 1.5f},
                        {{7}, 7.0f},
                        {{9, 2, 7, 4, 5, 1, 8, 3, 6}, 5.0f},
                        {{9, 2, 7, 4, 5, 1, 8, 3, 6, 10}, 5.5f},
                        {{5, 5, 5, 1, 1, 1, 9, 9}, 5.0f}};
  for (const auto& c : cases) {
    // Am_Median may reorder its input, so it works on a copy and the original stays available for
    // the multiset check.
    std::vector<float> v = c.v;
    float m = -1;
    Am_Median(v, int(v.size()), m);
    EXPECT_EQ(m, c.want);
    std::vector<float> a = v, b = c.v;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);  // same multiset
  }
  float m = -1;
  std::vector<float> e;
  Am_Median(e, 0, m);
  // The output is set to 0 for empty input; it does not keep the previous -1.
  EXPECT_EQ(m, 0.0f);
  // Against a plain sort on many random sets.
  unsigned s = 7;
  for (int trial = 0; trial < 300; ++trial) {
    // n runs from 3 to 42, which covers odd and even lengths, and the 50 possible values give
    // frequent duplicates.
    const int n = 3 + trial % 40;
    std::vector<float> v(static_cast<std::size_t>(n));
    for (auto& x : v) {
      s = s * 1664525u + 1013904223u;
      x = float((s >> 10) % 50);
    }
    std::vector<float> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    // For odd n this is the middle element, for even n the mean of the two middle ones: n = 4 uses
    // indices 1 and 2. The values are small integers, so the halves are exact and EXPECT_EQ is
    // justified.
    const float want = n % 2 ? sorted[std::size_t(n / 2)] : 0.5f * (sorted[std::size_t(n / 2 - 1)] + sorted[std::size_t(n / 2)]);
    Am_Median(v, n, m);
    EXPECT_EQ(m, want) << "trial " << trial;
  }
}

TEST(IntegerUtils, GcdAndLcm) {
  EXPECT_EQ(Pgcd(12, 18), 6);
  EXPECT_EQ(Pgcd(7, 5), 1);
  EXPECT_EQ(Pgcd(9, 3), 3);
  EXPECT_EQ(Pgcd(5, 0), 5);
  // The pair 0, 5 yields 5: a zero is ignored, where the usual mathematical convention would give
  // 0.
  const int lcm[][3] = {{2, 3, 6}, {3, 3, 3}, {4, 6, 12}, {6, 10, 30}, {7, 10, 70}, {1, 7, 7}, {0, 5, 5},
                        {97, 89, 8633}, {360, 84, 2520}};
  for (auto& c : lcm) EXPECT_EQ(Ppcm(c[0], c[1]), c[2]) << c[0] << " " << c[1];
  int fold = 1;
  for (int d : {4, 2, 1}) fold = Ppcm(fold, d);
  EXPECT_EQ(fold, 4);
}

TEST(IntegerUtils, CoPrime) {
  EXPECT_EQ(primes[0], 2);
  EXPECT_EQ(primes[999], 7919);
  using V = std::vector<int>;
  EXPECT_TRUE(Co_Prime(V{0, 0, 1}));
  EXPECT_FALSE(Co_Prime(V{0, 0, 0}));
  EXPECT_FALSE(Co_Prime(V{2, 4, 6}));
  EXPECT_FALSE(Co_Prime(V{0, 2, 0}));
  // The second argument bounds the divisors tried. With 2 the common factor 3 is not found and the
  // set passes as coprime; with 3 it is found.
  EXPECT_TRUE(Co_Prime(V{3, 6, 9}, 2));
  EXPECT_FALSE(Co_Prime(V{3, 6, 9}, 3));
  EXPECT_TRUE(Co_Prime(V{1, 2, 3}));
  EXPECT_FALSE(Co_Prime(V{}));
  EXPECT_FALSE(Co_Prime(V{}, 3));
  EXPECT_FALSE(Co_Prime(V{7919 * 2, 7919 * 3}));  // the last prime of the table is tried
  struct Case {
    V in, out;
    int factor;
  };
  // Signs survive the division, as -6, 9 becomes -2, 3, and an all-zero vector comes back
  // unchanged with factor 1.
  const Case cases[] = {{{4, 8, 12}, {1, 2, 3}, 4}, {{0, 4}, {0, 1}, 4}, {{-6, 9}, {-2, 3}, 3},
                        {{1, 0, 0}, {1, 0, 0}, 1}, {{7919, 0}, {7919, 0}, 1}, {{0, 0}, {0, 0}, 1}};
  for (const auto& c : cases) {
    V out(c.in.size());
    int f = 0;
    Co_Prime_Vector(c.in, out, f);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(f, c.factor);
  }
}

TEST(VectorUtils, CoLinearAndEquality) {
  EpsGuard g;
  using V = std::vector<int>;
  EXPECT_TRUE(Co_Linear_I(V{1, 2, 3}, V{2, 4, 6}, 3));
  // A zero facing a nonzero part rules out a common factor, although the other parts share the
  // ratio 2. Zeros at the same position in both vectors, as in the next case, are accepted.
  EXPECT_FALSE(Co_Linear_I(V{0, 1, 2}, V{1, 2, 4}, 3));
  EXPECT_TRUE(Co_Linear_I(V{0, 2, 4}, V{0, 1, 2}, 3));
  // The last argument limits how many parts are compared: 5 against 7 breaks the ratio but counts
  // only when it is 3.
  EXPECT_TRUE(Co_Linear_I(V{1, 2, 5}, V{2, 4, 7}, 2));
  EXPECT_FALSE(Co_Linear_I(V{1, 2, 5}, V{2, 4, 7}, 3));
  EXPECT_TRUE(Co_Linear_R(std::vector<float>{0.5f, 1.0f}, std::vector<float>{-1.0f, -2.0f}, 2));
  using C = std::complex<float>;
  EXPECT_TRUE(Co_Linear_C(std::vector<C>{{1, 1}, {0, 2}}, std::vector<C>{{0, 1}, {-1, 1}}, 2));  // factor 1 - i
  EXPECT_FALSE(Co_Linear_C(std::vector<C>{{1, 1}, {0, 2}}, std::vector<C>{{0, 1}, {1, 1}}, 2));
  EXPECT_TRUE(Equal_Vector_R(std::vector<float>{0.0f}, std::vector<float>{eps}, 1));
  EXPECT_FALSE(Equal_Vector_R(std::vector<float>{0.0f}, std::vector<float>{2 * eps}, 1));
  EXPECT_TRUE(Equal_Vector_I(V{1, 2, 3}, V{1, 2, 4}, 2));
  EXPECT_TRUE(Equal_Vector_I(V{1}, V{2}, 0));
  std::array<std::array<int, 3>, 3> a{{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}}, b = a;
  // The changed elements lie in the third row and third column, so the leading 2 x 2 block is
  // still equal.
  b[2][0] = 0;
  b[0][2] = 0;
  EXPECT_TRUE(Equal_Matrix_I(a, b, 2));
  EXPECT_FALSE(Equal_Matrix_I(a, b, 3));
  EXPECT_TRUE(Equal_Matrix_R(matrix(2, 2, {1, 2, 3, 4}), matrix(2, 2, {1, 2, 3, 4.000009f}), 2));
  EXPECT_FALSE(Equal_Matrix_R(matrix(2, 2, {1, 2, 3, 4}), matrix(2, 2, {1, 2, 3.0001f, 4}), 2));
}

TEST(VectorUtils, LimitsAndExtremes) {
  platform::Array2<int> lim(1, 2, 1, 2);
  // Row 1 holds the lower and row 2 the upper limits, one column per component: 0 to 5 and -3 to
  // -1, both ends included.
  lim(1, 1) = 0, lim(2, 1) = 5, lim(1, 2) = -3, lim(2, 2) = -1;
  EXPECT_TRUE(In_Limits_Int(2, lim, std::vector<int>{0, -1}));
  EXPECT_TRUE(In_Limits_Int(2, lim, std::vector<int>{5, -3}));
  EXPECT_FALSE(In_Limits_Int(2, lim, std::vector<int>{6, -3}));
  EXPECT_TRUE(In_Limits_Int(0, lim, std::vector<int>{}));
  platform::Array2<float> fl(1, 2, 1, 1);
  fl(1, 1) = 0.0f, fl(2, 1) = 1.0f;
  // NaN is rejected here, unlike in the tolerance checks, so the range test must not be rewritten
  // as "neither below nor above".
  EXPECT_FALSE(In_Limits_sp(1, fl, std::vector<float>{NaN}));
  EXPECT_EQ(Imaxloc_I(std::vector<int>{3, 7, 7, 1}), 2);
  EXPECT_EQ(Iminloc_I(std::vector<int>{5, 1, 1}), 2);
  EXPECT_EQ(Imaxloc_R(std::vector<float>{NaN, 2.0f, 5.0f}), 3);
  EXPECT_EQ(Iminloc_R(std::vector<float>{NaN, NaN}), 1);
  // Empty input also returns 1, so a caller must check for emptiness before using the result as a
  // position.
  EXPECT_EQ(Imaxloc_I(std::vector<int>{}), 1);
  EXPECT_EQ(Iminloc_R(std::vector<float>{}), 1);
}

TEST(VectorUtils, EuclideanNormWithoutOverflow) {
  EXPECT_EQ(Euclidean_Norm(3, std::vector<float>{3, 4, 0}), 5.0f);
  // Squared directly, 3e-25 underflows to zero and 3e25 overflows to infinity in single precision,
  // so the parts have to be scaled before they are squared.
  EXPECT_NEAR(Euclidean_Norm(2, std::vector<float>{3e-25f, 4e-25f}), 5e-25f, 1e-31f);
  EXPECT_NEAR(Euclidean_Norm(2, std::vector<float>{3e25f, 4e25f}), 5e25f, 1e19f);
  EXPECT_NEAR(Euclidean_Norm(3, std::vector<float>{3e25f, 4e-25f, 4e25f}), 5e25f, 1e19f);
  EXPECT_EQ(Euclidean_Norm(0, std::vector<float>{1}), 0.0f);
}

TEST(MetricProducts, ModuloLat) {
  // 10 is added and the whole part cut off towards zero: -0.25 becomes 9.75 and then 0.75. Below
  // -10 the sum stays negative, so -10.25 gives -0.25. -1.0e-8 is lost in the addition and gives
  // 0.
  const auto r = Modulo_Lat(std::vector<float>{0.25f, -0.25f, 1.0f, 2.5f, -10.0f, -10.25f, -11.5f, -1.0e-8f});
  EXPECT_EQ(r, (std::vector<float>{0.25f, 0.75f, 0.0f, 0.5f, 0.0f, -0.25f, -0.5f, 0.0f}));
  EXPECT_TRUE(Modulo_Lat(std::vector<float>{}).empty());
  // The rounding of u + 10 is part of the result: 0.1 + 10 in single.
  EXPECT_EQ(Modulo_Lat(std::array<float, 3>{0.1f, 0.0f, 0.9999999f})[0], (0.1f + 10.0f) - 10.0f);
  // 0.9999999 + 10 rounds to 11 in single precision, so the result is 0 and not a value just below
  // 1.
  EXPECT_EQ(Modulo_Lat(std::array<float, 3>{0.1f, 0.0f, 0.9999999f})[2], 0.0f);
}

TEST(MetricProducts, NormAndScalarInHexagonalMetric) {
  const auto g = matrix(3, 3, {1, -0.5f, 0, -0.5f, 1, 0, 0, 0, 1});
  // Worked out: 1 + 1 - 0.5 - 0.5 = 1, the length of the sum of two unit axes at 120 degrees.
  EXPECT_EQ(Norm_I(std::vector<int>{1, 1, 0}, g), 1.0f);
  EXPECT_EQ(Scalar_I(std::vector<int>{1, 0, 0}, std::vector<int>{0, 1, 0}, g), -0.5f);
  EXPECT_EQ(Norm_R(std::vector<float>{0, 0, 2}, g), 2.0f);
  EXPECT_EQ(Norm_R(std::vector<float>{1, 2, 3}, matrix(2, 2, {1, 0, 0, 1})), std::ldexp(1.0f, -126));
  EXPECT_EQ(Scalar_R(std::vector<float>{1, 2, 3}, std::vector<float>{1, 2}, g), std::ldexp(1.0f, -126));
  // The metric has the four elements a 2 x 2 matrix would have, but the wrong shape. Comparing
  // element counts alone would miss this.
  EXPECT_EQ(Norm_R(std::vector<float>{1, 2}, matrix(1, 4, {1, 0, 0, 1})), Metric_Mismatch);
  // A true product equal to 2^-126 is a length like any other: its root is 2^-63.
  EXPECT_EQ(Norm_R(std::vector<float>{std::ldexp(1.0f, -63)}, matrix(1, 1, {1})), std::ldexp(1.0f, -63));
  EXPECT_EQ(Norm_I(std::vector<int>{1}, matrix(1, 1, {std::ldexp(1.0f, -126)})), std::ldexp(1.0f, -63));
  const std::array<std::array<float, 3>, 3> g3{{{1, -0.5f, 0}, {-0.5f, 1, 0}, {0, 0, 1}}};
  EXPECT_EQ(Norm_I(std::array<int, 3>{1, 1, 0}, g3), 1.0f);
  EXPECT_EQ(Scalar_R(std::array<float, 3>{1, 0, 0}, std::array<float, 3>{0, 1, 0}, g3), -0.5f);
}

TEST(MatrixParts, TriangularTraceSwap) {
  // Each element spells its own indices, 21 being row 2, column 1, so a misplaced copy shows in
  // the value.
  platform::Array2<int> a(1, 3, 1, 3);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) a(i, j) = 10 * i + j;
  auto lo = Lower_Triangular_I(a, 4);
  EXPECT_EQ(lo.ubound(1), 4);
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(lo(i, j), (i <= 3 && j <= 3 && i >= j) ? a(i, j) : 0);
  auto lo2 = Lower_Triangular_I(a, 2);
  EXPECT_EQ(lo2(2, 1), 21);
  EXPECT_EQ(lo2(1, 2), 0);
  // Only the leading 2 x 2 block, which fits both dimensions of the source, is copied. The 3 and 6
  // of the third column are dropped although they lie above the diagonal.
  auto up = Upper_Triangular_R(matrix(2, 3, {1, 2, 3, 4, 5, 6}), 3);
  const float want[3][3] = {{1, 2, 0}, {0, 5, 0}, {0, 0, 0}};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(up(i, j), want[i - 1][j - 1]);
  platform::Array2<int> r(1, 2, 1, 3);
  r(1, 1) = 4, r(2, 2) = 5, r(1, 3) = 100;
  EXPECT_EQ(Trace_I(r), 9);
  EXPECT_EQ(Trace_I(platform::Array2<int>()), 0);
  std::vector<float> x{1, 2, 3}, y{4, 5, 6};
  const bool mask[3] = {true, false, true};
  Masked_Swap_RV(x, y, mask);
  EXPECT_EQ(x, (std::vector<float>{4, 2, 6}));
  EXPECT_EQ(y, (std::vector<float>{1, 5, 3}));
  float p = 1, q = 2;
  Masked_Swap_R(p, q, false);
  EXPECT_EQ(p, 1.0f);
  auto m1 = matrix(2, 2, {1, 2, 3, 4}), m2 = matrix(2, 2, {5, 6, 7, 8});
  platform::Array2<int> mm(1, 2, 1, 2, 0);
  mm(2, 1) = 1;
  Masked_Swap_RM(m1, m2, mm);
  EXPECT_EQ(m1(2, 1), 7.0f);
  EXPECT_EQ(m2(2, 1), 3.0f);
  EXPECT_EQ(m1(1, 1), 1.0f);
  Swap_RM(m1, m2);
  EXPECT_EQ(m1(1, 1), 5.0f);
}

TEST(Splines, NaturalSplineAndEvaluation) {
  const std::vector<float> x{0, 1, 2}, y{0, 1, 0};
  std::vector<float> y2(3);
  // End slopes of 0.99e33 ask for a natural end with zero second derivative. The middle equation
  // is then (2/3) * y2 = -1 - 1, hence -3.
  Spline(x, y, 3, 0.99e33f, 0.99e33f, y2);
  EXPECT_EQ(y2, (std::vector<float>{0, -3, 0}));
  float v = 0;
  Splint(x, y, y2, 3, 0.5f, v);
  // Linear interpolation gives 0.5 and the cubic term adds (0.125 - 0.5) * (-3) / 6 = 0.1875.
  EXPECT_EQ(v, 0.6875f);
  Splint(x, y, y2, 3, 2.0f, v);
  EXPECT_EQ(v, 0.0f);
  // A slope of exactly 1.0e30 is a slope, not the natural-end request.
  std::vector<float> y2c(3);
  Spline(x, y, 3, 1.0e30f, 0.99e33f, y2c);
  EXPECT_NE(y2c[0], 0.0f);
  std::vector<float> two(2);
  Spline(std::vector<float>{0, 2}, std::vector<float>{1, 5}, 2, 0.99e33f, 0.99e33f, two);
  EXPECT_EQ(two, (std::vector<float>{0, 0}));
  Splint(std::vector<float>{0, 2}, std::vector<float>{1, 5}, two, 2, 0.5f, v);
  EXPECT_EQ(v, 2.0f);
  // Clamped ends with a given slope reproduce a cubic exactly: y = x^3, y' = 3x^2.
  const std::vector<float> xc{0, 1, 2, 3}, yc{0, 1, 8, 27};
  std::vector<float> y2k(4);
  Spline(xc, yc, 4, 0.0f, 27.0f, y2k);
  Splint(xc, yc, y2k, 4, 1.5f, v);
  EXPECT_NEAR(v, 3.375f, 1e-5f);
}

TEST(Splines, SecondAndFirstDerivativesOfALine) {
  const std::vector<float> x{0, 1, 3, 4, 7}, y{1, 3, 7, 9, 15};  // y = 2x + 1
  std::vector<float> d2(5), d1(5);
  // The second derivatives must be computed first because First_Derivative takes them as input.
  // The knots are unevenly spaced, so a formula assuming equal steps would fail.
  Second_Derivative(x, y, 5, d2);
  for (float d : d2) EXPECT_NEAR(d, 0.0f, 1e-5f);
  First_Derivative(x, y, 5, d2, d1);
  for (float d : d1) EXPECT_NEAR(d, 2.0f, 1e-5f);
}

TEST(Splines, Smoothing) {
  std::vector<float> y{0, 0, 0, 32, 0, 0, 0}, ys(7);
  // The spike shows the weights 10, 5 and 1 for distances 1, 2 and 3. A point's own value has no
  // weight, so position 4 becomes 0, while position 1 gets 32 / 16 = 2.
  SmoothingVec(y, 7, 1, ys);
  const std::vector<float> want{2.0f, 320.0f / 26.0f / 2.0f, 320.0f / 31.0f, 0.0f, 320.0f / 31.0f, 160.0f / 26.0f, 2.0f};
  for (int i = 0; i < 7; ++i) EXPECT_NEAR(ys[std::size_t(i)], want[std::size_t(i)], 1e-5f) << i;
  EXPECT_EQ(y, (std::vector<float>{0, 0, 0, 32, 0, 0, 0}));  // untouched with ys given
  std::vector<float> c(9, 3.5f);
  SmoothingVec(c, 9, 3);
  for (float v : c) EXPECT_EQ(v, 3.5f);
  std::vector<float> z = y;
  SmoothingVec(z, 7, 0);
  EXPECT_EQ(z, y);
  // Passes compound the same way in place and into ys.
  std::vector<float> inplace = y, out(7);
  // Each pass has to read the complete result of the previous one. Overwriting values during a
  // pass would mix old and new neighbours and make the two calls differ.
  SmoothingVec(inplace, 7, 3);
  SmoothingVec(y, 7, 3, out);
  EXPECT_EQ(inplace, out);
}

TEST(Splines, SmoothingWeightsAndRoundingOfEveryPosition) {
  // Reference: the weighted means written out as sums taken left to right in single precision.
  const std::vector<float> y{0.37f, 1.91f, -2.2f, 3.3e-3f, 7.5f, 0.123f, -4.4f, 9.9f, 2.0f};
  auto Y = [&](int i) { return y[std::size_t(i - 1)]; };
  const int n = 9;
  std::vector<float> want(9);
  // The divisors are the sums of the weights that fit inside the vector: 16, 26 and 31 near an
  // end, 32 inside. The comparison below is exact, so the order of the additions matters too.
  want[0] = (10.0f * Y(2) + 5.0f * Y(3) + Y(4)) / 16.0f;
  want[1] = (10.0f * (Y(1) + Y(3)) + 5.0f * Y(4) + Y(5)) / 26.0f;
  want[2] = (10.0f * (Y(2) + Y(4)) + 5.0f * (Y(1) + Y(5)) + Y(6)) / 31.0f;
  for (int i = 4; i <= n - 3; ++i)
    want[std::size_t(i - 1)] =
        (10.0f * (Y(i - 1) + Y(i + 1)) + 5.0f * (Y(i - 2) + Y(i + 2)) + Y(i - 3) + Y(i + 3)) / 32.0f;
  want[6] = (10.0f * (Y(n - 1) + Y(n - 3)) + 5.0f * (Y(n) + Y(n - 4)) + Y(n - 5)) / 31.0f;
  want[7] = (10.0f * (Y(n) + Y(n - 2)) + 5.0f * Y(n - 3) + Y(n - 4)) / 26.0f;
  want[8] = (10.0f * Y(n - 1) + 5.0f * Y(n - 2) + Y(n - 3)) / 16.0f;
  std::vector<float> ys(9);
  std::vector<float> yin = y;
  SmoothingVec(yin, n, 1, ys);
  for (int i = 0; i < n; ++i) EXPECT_EQ(ys[std::size_t(i)], want[std::size_t(i)]) << "position " << i + 1;
  // The two outer neighbours are added one at a time: 1.25 + 2^-24 + 2^-24 stays 1.25 (ties
  // to even), where adding them as a pair would give 1.25 + 2^-23.
  const float tiny = std::ldexp(1.0f, -24);
  // The inner neighbours contribute 10 * (0.0625 + 0.0625) = 1.25; the 5.0 in the centre has no
  // weight.
  std::vector<float> t{tiny, 0.0f, 0.0625f, 5.0f, 0.0625f, 0.0f, tiny}, ts(7);
  SmoothingVec(t, 7, 1, ts);
  EXPECT_EQ(ts[3], 1.25f / 32.0f);
}

TEST(Segments, PointsInLine2D) {
  // The fill value 9 makes elements that were not cleared visible.
  platform::Array2<float> p(1, 2, 1, 5, 9.0f);
  Points_In_Line2D({0, 0}, {3, 0}, 4, p);
  const float h[4] = {0, 1, 2, 3};
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(p(1, k), h[k - 1]);
    EXPECT_EQ(p(2, k), 0.0f);
  }
  EXPECT_EQ(p(1, 5), 0.0f);  // the whole array is cleared
  // A vertical segment has no finite slope, so it needs separate care in a method that works with
  // y as a function of x.
  Points_In_Line2D({0, 0}, {0, -2}, 3, p);
  EXPECT_EQ(p(2, 2), -1.0f);
  EXPECT_EQ(p(2, 3), -2.0f);
  Points_In_Line2D({0, 0}, {3, 4}, 3, p);
  EXPECT_NEAR(p(1, 2), 1.5f, 1e-5f);
  EXPECT_NEAR(p(2, 2), 2.0f, 1e-5f);
  EXPECT_EQ(p(1, 3), 3.0f);
  EXPECT_EQ(p(2, 3), 4.0f);
  // Ends only 5e-5 apart in each coordinate count as one point: the array is left at zero, not
  // filled with copies of the start.
  Points_In_Line2D({1, 1}, {1.00005f, 1.00005f}, 3, p);
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(p(1, k), 0.0f);
  Points_In_Line2D({0, 0}, {3, 4}, 1, p);
  EXPECT_EQ(p(1, 1), 0.0f);
  // Far from the origin the points stay finite and on the segment.
  Points_In_Line2D({10000, 10000}, {10000.5f, 10000.7f}, 5, p);
  for (int k = 1; k <= 5; ++k) {
    EXPECT_FALSE(std::isnan(p(1, k)));
    // Floats near 10000 are about 0.001 apart, so rounding of a few steps must be allowed for; the
    // tolerance of 0.01 covers about ten.
    EXPECT_NEAR(p(1, k), 10000.0f + 0.5f * float(k - 1) / 4.0f, 0.01f);
    EXPECT_NEAR(p(2, k), 10000.0f + 0.7f * float(k - 1) / 4.0f, 0.01f);
  }
}

}  // namespace math_general_test
