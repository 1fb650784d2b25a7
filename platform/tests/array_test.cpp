#include "platform/array.h"
#include "platform/tests/sanitizer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <complex>
#include <string>
#include <utility>

namespace array_test {

namespace {

using platform::Array1;
using platform::Array2;
using platform::Array3;
using platform::Lazy_Array1;
using platform::Lazy_Array2;

TEST(Array3, ColumnFirstLayoutAndBounds) {
  Array3<int> a(0, 1, 1, 3, -1, 0, 7);
  EXPECT_EQ(a.lbound(1), 0);
  EXPECT_EQ(a.ubound(2), 3);
  EXPECT_EQ(a.lbound(3), -1);
  EXPECT_EQ(a(1, 3, 0), 7);
  int k = 0;
  for (int l = -1; l <= 0; ++l)
    for (int j = 1; j <= 3; ++j)
      for (int i = 0; i <= 1; ++i) a(i, j, l) = k++;
  // First index fastest, third slowest: storage order is the loop order above.
  for (int n = 0; n < 12; ++n) EXPECT_EQ(a.data()[n], n);
  EXPECT_EQ(&a(0, 1, 0) - &a(0, 1, -1), 6);
  a.release();
  EXPECT_FALSE(a.allocated());
  EXPECT_EQ(a.ubound(3), 0);
}

TEST(Arrays, EmptyExtentsAndLogicalEntries) {
  Array2<float> e(1, 0, 1, 5);
  EXPECT_FALSE(e.allocated());
  Array1<bool> f(1, 4);
  f(2) = true;
  bool& r = f(3);
  r = true;
  EXPECT_FALSE(f(1));
  EXPECT_TRUE(f(2));
  EXPECT_TRUE(f.data()[2]);
  Array3<bool> g(1, 2, 1, 2, 1, 2, true);
  EXPECT_TRUE(g(2, 2, 2));
}

TEST(Arrays, SizesThatCannotBeHadAreRefusedNotThrown) {
  SKIP_WHERE_FAILED_ALLOCATIONS_STOP();
  // 2^62 entries of 4 bytes do not fit a size; (2^31)^2 x 6 x 2^31 entries do not fit 64 bits.
  Array2<float> a;
  EXPECT_FALSE(a.try_allocate(1, INT_MAX, 1, INT_MAX));
  EXPECT_FALSE(a.allocated());
  EXPECT_EQ(a.ubound(1), 0);
  Array3<float> b;
  EXPECT_FALSE(b.try_allocate(1, INT_MAX, 1, 6, 1, INT_MAX));
  Array3<float> c;
  EXPECT_FALSE(c.try_allocate(INT_MIN, INT_MAX, INT_MIN, INT_MAX, 1, 2));
  // One byte per entry but far beyond any address space: refused by the allocator.
  Array2<bool> d;
  EXPECT_FALSE(d.try_allocate(1, INT_MAX, 1, INT_MAX));
  EXPECT_THROW(d.allocate(1, INT_MAX, 1, INT_MAX), std::bad_alloc);
  Array1<std::string> s;
  EXPECT_TRUE(s.try_allocate(0, 2, "ab"));
  EXPECT_EQ(s(0), "ab");
}

// Arrays of plain entries made full of zero bytes come from calloc and are not written: they
// must still read as the fill asked for, and every other fill (a record with its own defaults,
// minus zero, non-zero values, text) is written entry by entry.
struct With_Default {
  float x = 3.0f;
};

TEST(Arrays, FillsOfEveryKindReadBack) {
  Array2<std::complex<float>> c(1, 300, 1, 300);
  EXPECT_EQ(c(300, 300), std::complex<float>(0.0f, 0.0f));
  c(7, 9) = {1.0f, 2.0f};
  EXPECT_EQ(c(7, 9).imag(), 2.0f);
  Array1<float> minus_zero(1, 4, -0.0f);
  EXPECT_TRUE(std::signbit(minus_zero(4)));
  Array1<With_Default> defaults(1, 3);
  EXPECT_EQ(defaults(3).x, 3.0f);
  Array3<int> sevens(1, 2, 1, 2, 1, 2, 7);
  EXPECT_EQ(sevens(2, 2, 2), 7);
  Array1<std::string> texts(1, 2, "ab");
  EXPECT_EQ(texts(2), "ab");
  Array1<double> reused(1, 5, 4.0);
  reused.allocate(1, 6);  // made again full of zeros where non-zero values were
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(reused(i), 0.0) << i;
}

// A lazily made array behaves as an eagerly filled one, whatever was made: reads of entries
// not made see the same record as made ones that nothing else changed, for_all reaches both,
// and assign moves values between made and unmade entries.  Only the entries written to, or
// assigned from a made one, are made; a made entry keeps its address.
struct Record {
  int flag = 0, value = 0;
  std::string text;
};

TEST(LazyArrays, ReadAsFilledAndMakeOnlyWhatIsWritten) {
  Lazy_Array1<Record> a(1, 80);
  EXPECT_EQ(a.size(), 80);
  EXPECT_EQ(std::as_const(a)(80).flag, 0);
  EXPECT_EQ(a.made_count(), 0);
  a.for_all([](Record& r) { r.flag = 1; });  // a field given one value in every entry
  a(3).value = 7;                            // made from the blank record: flag 1
  EXPECT_EQ(a.made_count(), 1);
  Record* const third = &a(3);
  a.for_all([](Record& r) {
    const int flag = r.flag;
    r = Record{};
    r.flag = flag + 1;
  });
  EXPECT_EQ(&a(3), third);
  for (int i : {1, 3, 80}) {
    EXPECT_EQ(std::as_const(a)(i).flag, 2) << i;
    EXPECT_EQ(std::as_const(a)(i).value, 0) << i;
  }
  EXPECT_EQ(a.made_count(), 1);
  a(5) = Record{0, 9, "five"};
  a.assign(6, 5);   // made from a made entry
  a.assign(5, 40);  // back to the blank record
  a.assign(41, 42);  // two unmade entries: nothing made
  EXPECT_EQ(std::as_const(a)(6).text, "five");
  EXPECT_EQ(std::as_const(a)(5).value, 0);
  EXPECT_EQ(std::as_const(a)(5).flag, 2);
  EXPECT_FALSE(a.made(41) || a.made(42));
  EXPECT_EQ(a.made_count(), 3);
  a.fill(Record{4, 4, "x"});
  EXPECT_EQ(std::as_const(a)(80).text, "x");
  EXPECT_EQ(std::as_const(a)(3).flag, 4);
  EXPECT_EQ(a(79).value, 4);
  EXPECT_EQ(a.made_count(), 4);
}

TEST(LazyArrays, TwoIndicesColumnByColumn) {
  Lazy_Array2<Record> b(1, 16, 1, 80);
  EXPECT_EQ(b.lbound(1), 1);
  EXPECT_EQ(b.ubound(2), 80);
  b(2, 80).value = 5;
  b.assign(16, 1, 2, 80);
  int seen = 0;
  b.for_each_made([&](Record& r) { seen += r.value; });
  EXPECT_EQ(seen, 10);
  EXPECT_TRUE(b.made(16, 1));
  EXPECT_FALSE(b.made(1, 16));
  EXPECT_EQ(std::as_const(b)(1, 1).value, 0);
  EXPECT_EQ(b.made_count(), 2);
}

}  // namespace

}  // namespace array_test
