// The rows of a run of reflections added to a point's derivatives together against the same
// rows added one by one: the same bits in every entry, whatever the lengths of the stretches
// and wherever a term with something not finite falls in the run.
#include "engine/profiles/pattern/Parameter_Kinds.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace laid_out_rows_test {

namespace {

using namespace Peak_Profiles;

// Stretches of the given numbers of blocks, of the kinds Other, UVW, Cell, .. in turn; a
// negative number leaves that many blocks out between two stretches (entries no stretch holds).
Kind_Layout Layout(const std::vector<int>& blocks) {
  const Kind kinds[] = {Kind::Other, Kind::UVW, Kind::Cell, Kind::Position, Kind::X, Kind::Size};
  Kind_Layout l;
  int end = 0;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i] < 0) {
      end -= blocks[i] * Kind_Block;
      continue;
    }
    const Kind k = kinds[i % std::size(kinds)];
    l.stretches.push_back({end, end + blocks[i] * Kind_Block, k});
    l.present |= Kind_Bit(k);
    end += blocks[i] * Kind_Block;
  }
  l.length = end;
  return l;
}

TEST(LaidOutRows, RunsGiveTheBitsOfTheRowsOneByOne) {
  constexpr float Inf = std::numeric_limits<float>::infinity();
  const float NaN = std::numeric_limits<float>::quiet_NaN();
  // Where the run holds a term that is not finite: its a_k, the factor of a kind the layout has
  // (both skip the zero coefficients), or of a kind it lacks (which changes nothing).
  struct Odd {
    int term;
    float a_k;
    Kind kind;
    float factor;
  };
  const struct {
    const char* name;
    std::vector<int> blocks;
    int terms;
    std::vector<Odd> odd;
  } cases[] = {
      {"one block", {1}, 3, {}},
      {"every count of blocks up to eight and beyond", {1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17}, 40, {}},
      {"long structure stretch, short width ones", {26, 1, 1, 1}, 60, {}},
      {"entries between stretches left alone", {3, -2, 6, 1, -1, 9, 2}, 11, {}},
      {"infinite a_k inside the run", {9, 2, 1}, 12, {{5, Inf, Kind::Other, 1.0f}}},
      {"NaN factor of a present kind first and last", {3, 4}, 9, {{0, 0.5f, Kind::UVW, NaN}, {8, 0.5f, Kind::Other, -Inf}}},
      {"NaN factor of an absent kind", {3, 4}, 9, {{4, 0.5f, Kind::Ysel, NaN}}},
      {"a single term that is not finite", {2}, 1, {{0, NaN, Kind::Other, 1.0f}}},
  };
  const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Kind_Layout layout = Layout(c.blocks);
    const std::size_t length = std::size_t(layout.length);
    // Coefficients with zeros among them (as the padding of a stretch has) and signs mixed.
    std::vector<float> rows(std::size_t(c.terms) * length);
    unsigned seed = 7u;
    for (std::size_t e = 0; e < rows.size(); ++e) {
      seed = seed * 1103515245u + 12345u;
      rows[e] = (seed >> 9) % 5 == 0 ? 0.0f : float(int((seed >> 8) & 0xFFFF) - 32768) / 4096.0f;
    }
    std::vector<Laid_Out_Term> terms(std::size_t(c.terms));
    for (int t = 0; t < c.terms; ++t) {
      auto& term = terms[std::size_t(t)];
      term.row = rows.data() + std::size_t(t) * length;
      term.a_k = 0.3f + 0.17f * float(t % 7);
      for (std::size_t k = 0; k < Kind_Count; ++k) term.f[k] = 1.0f / (1.0f + float(k + std::size_t(t)));
    }
    for (const Odd& o : c.odd) {
      terms[std::size_t(o.term)].a_k = o.a_k;
      terms[std::size_t(o.term)].f[std::size_t(o.kind)] = o.factor;
    }
    // The sums start from values already held (a point's earlier reflections).
    std::vector<float> together(length), one_by_one;
    for (std::size_t e = 0; e < length; ++e) together[e] = e % 3 == 0 ? 0.0f : 0.01f * float(e);
    one_by_one = together;
    Add_Laid_Out_Rows(together.data(), terms.data(), terms.size(), layout);
    for (const auto& t : terms) Add_Laid_Out_Row(one_by_one.data(), t.row, t.a_k, layout, t.f);
    int differ = 0, not_finite = 0;
    for (std::size_t e = 0; e < length; ++e) {
      differ += bits(together[e]) != bits(one_by_one[e]);
      not_finite += !std::isfinite(one_by_one[e]);
    }
    EXPECT_EQ(differ, 0);
    // The terms that are not finite reach the sums (and no others do).
    EXPECT_EQ(not_finite > 0, c.odd.size() > 0 && c.odd[0].kind != Kind::Ysel);
  }
}

// A reflection's part row after its row, as the general pass adds the parts of its parameters'
// other kinds: the part names the one stretch it has entries in (`only`) and its factors of the
// other kinds are left unset (NaN here).  The run gives the bits of the rows one by one with the
// part's factors 0 beyond its stretch, also where a term that is not finite sends the run
// through its terms one by one, and no entry is spoilt by an unset factor.
TEST(LaidOutRows, PartRowsReadOnlyTheFactorsOfTheStretchTheyName) {
  constexpr float Inf = std::numeric_limits<float>::infinity();
  const float NaN = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* name;
    int odd_term;  // a row whose a_k is infinite (-1: none)
  } cases[] = {{"every term finite", -1}, {"an infinite a_k before the last part", 4}};
  const Kind_Layout layout = Layout({3, 1, 1, 2});  // Other, UVW, Cell (one block), Position
  const std::size_t length = std::size_t(layout.length);
  const Kind_Layout::Stretch cell = layout.stretches[2];
  const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    constexpr int reflections = 4;
    std::vector<float> rows(std::size_t(2 * reflections) * length, 0.0f);
    std::vector<Laid_Out_Term> terms(std::size_t(2 * reflections)), plain(terms.size());
    for (int r = 0; r < reflections; ++r) {
      float* row = rows.data() + std::size_t(2 * r) * length;
      float* part = row + length;
      for (std::size_t e = 0; e < length; ++e) row[e] = e % 5 == 4 ? 0.0f : 0.25f * float(int(e) - 9) + 0.1f * float(r);
      for (int e = cell.begin; e < cell.begin + 6; ++e) part[e] = -0.07f * float(e - cell.begin + 1 + r);
      Laid_Out_Term& t = terms[std::size_t(2 * r)];
      t.row = row;
      t.a_k = 0.4f + 0.3f * float(r);
      for (std::size_t k = 0; k < Kind_Count; ++k) t.f[k] = 1.0f / (2.0f + float(k + std::size_t(r)));
      Laid_Out_Term& p = terms[std::size_t(2 * r + 1)];
      p.row = part;
      p.a_k = t.a_k;
      p.f.fill(NaN);
      p.f[std::size_t(Kind::Cell)] = t.f[std::size_t(Kind::Shape1)];
      p.only = Kind_Bit(Kind::Cell);
      plain[std::size_t(2 * r)] = t;
      plain[std::size_t(2 * r + 1)] = p;
      plain[std::size_t(2 * r + 1)].f.fill(0.0f);
      plain[std::size_t(2 * r + 1)].f[std::size_t(Kind::Cell)] = p.f[std::size_t(Kind::Cell)];
    }
    if (c.odd_term >= 0) terms[std::size_t(c.odd_term)].a_k = plain[std::size_t(c.odd_term)].a_k = Inf;
    std::vector<float> together(length, 0.0f), one_by_one(length, 0.0f);
    Add_Laid_Out_Rows(together.data(), terms.data(), terms.size(), layout);
    for (const auto& t : plain) Add_Laid_Out_Row(one_by_one.data(), t.row, t.a_k, layout, t.f);
    int differ = 0, nan = 0;
    for (std::size_t e = 0; e < length; ++e) {
      differ += bits(together[e]) != bits(one_by_one[e]);
      nan += std::isnan(together[e]);
    }
    EXPECT_EQ(differ, 0);
    // Without a term that is not finite every entry is finite.
    if (c.odd_term < 0) {
      EXPECT_EQ(nan, 0);
    }
  }
}

}  // namespace

}  // namespace laid_out_rows_test
