// The rank-1 updates of the normal equations held back in groups and added together: the matrix
// and vector end as the one-by-one updates, and as the plain row-by-row sums, leave them, to the
// bit, whatever the spans, zeros and group boundaries; the lower triangle stays untouched.
#include "engine/dimensions/Normal_Equations_Update.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace normal_equations_update_test {

namespace {

namespace rd = Run_Dimensions;

bool Same_Bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

struct Sums {
  int n;
  std::ptrdiff_t stride;
  std::vector<float> vx, matrix;
  Sums(int n_, int extra) : n(n_), stride(n_ + extra), vx(std::size_t(n_), 0.0f), matrix(std::size_t(stride * n_), 0.0f) {
    // The lower triangle and the rows beyond n of each column: values the updates must leave.
    for (int s = 0; s < n; ++s)
      for (int q = s + 1; q < stride; ++q) matrix[std::size_t(s * stride + q)] = -7.0f - float(q);
  }
};

void Expect_Same(const Sums& a, const Sums& b) {
  for (int q = 0; q < a.n; ++q) EXPECT_TRUE(Same_Bits(a.vx[std::size_t(q)], b.vx[std::size_t(q)])) << "vx " << q;
  for (std::size_t k = 0; k < a.matrix.size(); ++k)
    EXPECT_TRUE(Same_Bits(a.matrix[k], b.matrix[k]))
        << "row " << k % std::size_t(a.stride) << " column " << k / std::size_t(a.stride) << ": " << a.matrix[k]
        << " against " << b.matrix[k];
}

// The observation's terms added the plain way: row q, then its columns s >= q.
void Add_Row_By_Row(const std::vector<float>& d, float w, float r, Sums& sums) {
  for (int q = 0; q < sums.n; ++q) {
    if (d[std::size_t(q)] == 0.0f) continue;
    const float g = w * d[std::size_t(q)];
    sums.vx[std::size_t(q)] += g * r;
    for (int s = q; s < sums.n; ++s) sums.matrix[std::size_t(s * sums.stride + q)] += g * d[std::size_t(s)];
  }
}

struct Observation {
  std::vector<float> d;
  float w, r;
};

// Observations with derivatives in the rows of `pattern` ('.' a derivative, 'z' none; the pattern
// repeats down the rows), each shifted by its index so that the spans differ.
std::vector<Observation> Observations(int n, const std::vector<std::string>& patterns, unsigned seed) {
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return float((seed >> 8) & 0xFFFF) / 65536.0f - 0.5f;
  };
  std::vector<Observation> obs;
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    const std::string& p = patterns[i];
    Observation o{std::vector<float>(std::size_t(n)), 0.2f + float(i), 30.0f * next()};
    for (int q = 0; q < n; ++q) o.d[std::size_t(q)] = p[std::size_t(q) % p.size()] == 'z' ? 0.0f : 100.0f * next();
    obs.push_back(o);
  }
  return obs;
}

TEST(NormalEquationsUpdate, GroupsEqualTheOneByOneUpdatesToTheBit) {
  struct Case {
    int n, extra;
    std::vector<std::string> patterns;  // one per observation
    std::vector<int> flush_after;       // observations after which the group is flushed
  };
  const std::string all = ".", none = "z";
  // Rows of 1, 7, 9, 17 and 61 (the vector blocks of eight and their tails); spans that start
  // late, end early, or sit inside one another; observations without any derivative; groups of
  // eight, a group flushed part-way, and a flush of nothing.
  const std::vector<Case> cases = {
      {1, 0, {all, none, all}, {}},
      {7, 2, {all, "z.", "..zzz", none, all, all, all, all, all, "zzzzzz."}, {3}},
      {9, 0, {"zzzzzzzz.", ".zzzzzzzz", all, "zz.z..zzz", none, none, all, all, all, all, all, all, all, all}, {0, 8}},
      {17, 5, {"zzzz.......zzzzzz", all, ".zzzzzzzzzzzzzzzz", "zzzzzzzzzzzzzzzz.", all, "z"}, {}},
      {61,
       1,
       {all, "zzz" + std::string(40, '.') + std::string(18, 'z'), std::string(50, 'z') + std::string(11, '.'), "..z",
        all, none, all, ".z", all, all, all, all, all, "zzzzzzz.", all, all, all, all, all, all, all},
       {4, 5, 19}},
      // Columns four at a time in tiles of sixteen rows held over a whole group, the rows they
      // leave (the corner of the triangle among them) in masked tiles: a full group and more, as
      // the points of a large job give them; spans that
      // start and end inside tiles; a column of nothing in every group of four (no tiles there);
      // a group flushed after one, seventeen and thirty observations.
      {218, 0, std::vector<std::string>(33, all), {}},
      {70,
       3,
       {all, all, "zzzzz" + std::string(50, '.') + std::string(15, 'z'), all, std::string(19, 'z') + ".", all, all,
        "zzzzzzzzzzzzzzzzzz" + std::string(52, '.'), all, all, all, all, all, all, all, all, all, all, all, all, all,
        all, all, all, all, all, all, all, all, all, all, all, all, all, all, all, all, all, all, all},
       {0, 17, 30}},
      {45, 2, std::vector<std::string>(12, "....z...."), {}},
      {23, 0, {std::string(22, 'z') + ".", all, all, "zzzz" + std::string(19, '.')}, {}},
  };
  unsigned seed = 777u;
  for (const Case& c : cases) {
    SCOPED_TRACE("n " + std::to_string(c.n) + ", " + std::to_string(c.patterns.size()) + " observations");
    const auto obs = Observations(c.n, c.patterns, seed += 17u);
    Sums grouped(c.n, c.extra), one_by_one(c.n, c.extra), plain(c.n, c.extra);
    rd::Rank1_Group group;
    for (std::size_t i = 0; i < obs.size(); ++i) {
      const Observation& o = obs[i];
      const rd::Row_Span a = group.Add(o.d.data(), o.w, o.r, c.n, grouped.vx.data(), grouped.matrix.data(), grouped.stride);
      const rd::Row_Span b =
          rd::Add_Rank1_Update(o.d.data(), o.w, o.r, c.n, one_by_one.vx.data(), one_by_one.matrix.data(), one_by_one.stride);
      Add_Row_By_Row(o.d, o.w, o.r, plain);
      EXPECT_EQ(a.lo, b.lo);
      EXPECT_EQ(a.hi, b.hi);
      for (int k : c.flush_after)
        if (std::size_t(k) == i) {
          group.Flush();
          Expect_Same(grouped, one_by_one);
        }
    }
    group.Flush();
    group.Flush();
    Expect_Same(grouped, one_by_one);
    Expect_Same(grouped, plain);
  }
}

// A derivative that is not finite: the observation goes in by itself, so that its NaN products
// land where the one-by-one update puts them and nowhere else; the group goes on after it.
TEST(NormalEquationsUpdate, NonFiniteDerivativeLandsAsInTheOneByOneUpdate) {
  constexpr int n = 12;
  for (const float bad : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    auto obs = Observations(n, {std::string("."), "zzz.........", "zzzzzz.z....", std::string(".")}, 99u);
    obs[2].d[6] = bad;
    Sums grouped(n, 0), one_by_one(n, 0);
    rd::Rank1_Group group;
    for (const Observation& o : obs) {
      group.Add(o.d.data(), o.w, o.r, n, grouped.vx.data(), grouped.matrix.data(), grouped.stride);
      rd::Add_Rank1_Update(o.d.data(), o.w, o.r, n, one_by_one.vx.data(), one_by_one.matrix.data(), one_by_one.stride);
    }
    group.Flush();
    Expect_Same(grouped, one_by_one);
    EXPECT_FALSE(std::isfinite(grouped.matrix[6 * n + 6]));
    EXPECT_FALSE(std::isnan(grouped.matrix[6 * n + 0]));  // above its span: untouched by the bad one
  }
}

}  // namespace

}  // namespace normal_equations_update_test
