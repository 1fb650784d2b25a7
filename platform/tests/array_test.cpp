#include "platform/array.h"
#include "platform/tests/sanitizer.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

using platform::Array1;
using platform::Array2;
using platform::Array3;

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

}  // namespace
