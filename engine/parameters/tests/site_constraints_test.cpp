#include "crystal/QZTV_Cell_Metrics.h"
#include "engine/parameters/Symmetry_Constraints.h"
#include "engine/parameters/tests/test_support.h"
#include "numerics/QZTV_Math_General.h"
#include "platform/tests/scratch.h"
#include "platform/units.h"
#include "symmetry/QZTV_Symmetry_Tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace site_constraints_test {

using namespace Refinement_Codes;
using QZTV_Symmetry::SpaceGroup_Type;

namespace {

SpaceGroup_Type Group(const std::string& symbol) {
  SpaceGroup_Type g;
  QZTV_Symmetry::Set_SpaceGroup(symbol, g);
  return g;
}

// A representative position such as "x,2x,1/4" at generic values of x, y, z: per coordinate
// the free variable (-1: none), its coefficient, and the position.
struct Site {
  std::array<int, 3> var{-1, -1, -1};
  std::array<float, 3> coef{};
  Vec3 x{};
  Vec3 constant{};  // the coordinates without their variables
};

Site Parse_Site(const std::string& text) {
  const float free[3] = {0.1234f, 0.3817f, 0.0629f};
  Site s;
  std::stringstream in(text);
  std::string part;
  for (int i = 0; i < 3 && std::getline(in, part, ','); ++i) {
    float constant = 0.0f;
    const std::size_t v = part.find_first_of("xyz");
    std::string rest = part;
    if (v != std::string::npos) {
      const std::string head = part.substr(0, v);
      const float c = head.empty() || head == "+" ? 1.0f : head == "-" ? -1.0f : std::stof(head);
      s.var[std::size_t(i)] = part[v] - 'x';
      s.coef[std::size_t(i)] = c;
      rest = part.substr(v + 1);
    }
    // What is left is a fraction such as +1/2 or 1/4.
    const std::size_t slash = rest.find('/');
    if (slash != std::string::npos) {
      std::size_t start = rest.find_last_of("+-", slash);
      start = start == std::string::npos ? 0 : start;
      constant = std::stof(rest.substr(start, slash - start)) / std::stof(rest.substr(slash + 1));
    } else if (v == std::string::npos) {
      constant = std::stof(rest);
    }
    s.constant[std::size_t(i)] = constant;
    s.x[std::size_t(i)] = constant + (v == std::string::npos ? 0.0f : s.coef[std::size_t(i)] * free[part[v] - 'x']);
  }
  return s;
}

// Dimension of the symmetric tensors that the stabiliser leaves invariant: the mean over its
// elements of the character of the symmetric square, (tr(R)^2 + tr(R^2)) / 2.
int Invariant_Dimension(const SpaceGroup_Type& g, const Site_Stabilizer_Lists& st) {
  int sum = 0;
  for (int j = 1; j <= st.Order; ++j) {
    const auto& r = g.Operators[std::size_t(st.Operators[std::size_t(j - 1)] - 1)].Rotation;
    const int tr = r[0][0] + r[1][1] + r[2][2];
    int tr2 = 0;
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) tr2 += r[a][b] * r[b][a];
    sum += (tr * tr + tr2) / 2;
  }
  return sum / st.Order;
}

}  // namespace

// Every special position of groups covering every crystal system: the position codewords
// follow the representative position, the betas are invariant under the stabiliser with as
// many parameters as the invariant space has dimensions.
TEST(SiteConstraints, WyckoffPositions) {
  const std::set<std::string> groups = {"P -1",       "P 2/M",     "C 2/C",    "P M M M",  "C M M M",  "F D D D",
                                        "P 4/M M M",  "I 41/A M D", "P 4 2 2", "P -4 2 M", "R -3 M",   "R -3 M:R",
                                        "P -3 M 1",   "P -3 1 M",  "P 6/M M M", "P 63/M M C", "P M -3 M", "F M -3 M",
                                        "I M -3 M",   "I A -3 D",  "P 21 3",   "P 6 2 2",  "P -6 M 2"};
  int sites = 0;
  std::vector<std::string> position_misses;
  for (const auto& row : QZTV_Symmetry_Tables::Data::Wyckoff_Rows) {
    if (!groups.count(row.hm)) continue;
    const SpaceGroup_Type g = Group(row.hm);
    ASSERT_GT(g.Multiplicity, 0) << row.hm;
    for (int w = 0; w < row.count; ++w) {
      const std::string text = row.texts[std::size_t(w)];
      const Site s = Parse_Site(text);
      const Site_Stabilizer_Lists st = Stabilizer_Of(QZTV_Math_General::Modulo_Lat(s.x), g);
      ++sites;
      // Positions: coordinate i follows the first coordinate with its variable.
      Vec3 codes = {11.0f, 21.0f, 31.0f};
      int counter = 3;
      Get_atompos_ctr(s.x, g, counter, codes, &st);
      Vec3 expected{};
      for (int i = 0; i < 3; ++i) {
        if (s.var[std::size_t(i)] < 0) continue;
        int d = 0;
        while (s.var[std::size_t(d)] != s.var[std::size_t(i)]) ++d;
        const float m = s.coef[std::size_t(i)] / s.coef[std::size_t(d)];
        expected[std::size_t(i)] = (m < 0 ? -1.0f : 1.0f) * (10.0f * float(d + 1) + std::fabs(m));
      }
      if (codes != expected) {
        std::ostringstream o;
        o << row.hm << " " << text << ": " << codes[0] << " " << codes[1] << " " << codes[2];
        position_misses.push_back(o.str());
      }
      EXPECT_EQ(counter, 3);

      // Betas.
      Beta6 betas = {0.011f, 0.017f, 0.023f, 0.0031f, 0.0047f, 0.0053f};
      Beta6 bcodes = {11, 21, 31, 41, 51, 61};
      get_atombet_ctr(s.x, betas, g, counter, bcodes, &st);
      const float b[3][3] = {{betas[0], betas[3], betas[4]}, {betas[3], betas[1], betas[5]}, {betas[4], betas[5], betas[2]}};
      for (int j = 2; j <= st.Order; ++j) {
        const auto& r = g.Operators[std::size_t(st.Operators[std::size_t(j - 1)] - 1)].Rotation;
        for (int p = 0; p < 3; ++p)
          for (int q = 0; q < 3; ++q) {
            float v = 0.0f;
            for (int k = 0; k < 3; ++k)
              for (int l = 0; l < 3; ++l) v += float(r[p][k]) * b[k][l] * float(r[q][l]);
            EXPECT_NEAR(v, b[p][q], 1e-6f) << row.hm << " " << text << " element " << j;
          }
      }
      std::set<int> numbers;
      for (float c : bcodes)
        if (c != 0.0f) numbers.insert(int(std::fabs(c) / 10.0f));
      EXPECT_EQ(int(numbers.size()), Invariant_Dimension(g, st)) << row.hm << " " << text;
    }
  }
  EXPECT_GT(sites, 150);
  std::string misses;
  for (const auto& m : position_misses) misses += m + "\n";
  EXPECT_TRUE(position_misses.empty()) << misses;
}

// Every special position of every setting in the table (the 230 groups in their standard
// settings, with the second origins and rhombohedral axes), each coordinate coded: the codes
// tie the coordinates as the position's text does, and an atom shifted by any refined
// parameter stays on its site (its text still describes it, and its stabiliser keeps its
// order).  Coded with x alone, y and z follow x where the site ties them to it.
TEST(SiteConstraints, EveryWyckoffPositionKeepsItsSite) {
  int sites = 0;
  std::vector<std::string> misses;
  for (const auto& row : QZTV_Symmetry_Tables::Data::Wyckoff_Rows) {
    const SpaceGroup_Type g = Group(row.hm);
    ASSERT_GT(g.Multiplicity, 0) << row.hm;
    for (int w = 0; w < row.count; ++w) {
      const std::string text = row.texts[std::size_t(w)];
      const Site s = Parse_Site(text);
      const Vec3 x = QZTV_Math_General::Modulo_Lat(s.x);
      const Site_Stabilizer_Lists st = Stabilizer_Of(x, g);
      ++sites;
      // The first coordinate holding each variable drives it: the others follow with the
      // ratio of their coefficients; a coordinate without a variable is held.
      const auto expected_codes = [&](const Vec3& own) {
        Vec3 e{};
        for (int i = 0; i < 3; ++i) {
          if (s.var[std::size_t(i)] < 0) continue;
          int d = 0;
          while (s.var[std::size_t(d)] != s.var[std::size_t(i)]) ++d;
          const int number = int(std::fabs(own[std::size_t(d)]) / 10.0f);
          const float m = s.coef[std::size_t(i)] / s.coef[std::size_t(d)] * (own[std::size_t(d)] < 0 ? -1.0f : 1.0f) *
                          (std::fabs(own[std::size_t(d)]) - 10.0f * float(number));
          e[std::size_t(i)] = number == 0 || m == 0.0f ? 0.0f : (m < 0 ? -1.0f : 1.0f) * (10.0f * float(number) + std::fabs(m));
        }
        return e;
      };
      for (const Vec3 own : {Vec3{11.0f, 21.0f, 31.0f}, Vec3{-12.0f, 0.0f, 0.0f}, Vec3{10.5f, 20.5f, 30.5f}}) {
        Vec3 codes = own;
        int counter = 3;
        Get_atompos_ctr(s.x, g, counter, codes, &st);
        const Vec3 e = expected_codes(own);
        std::ostringstream o;
        o << row.hm << " " << text << " coded " << own[0] << " " << own[1] << " " << own[2] << ": " << codes[0] << " "
          << codes[1] << " " << codes[2];
        if (codes != e) misses.push_back(o.str() + " (expected " + std::to_string(e[0]) + " " + std::to_string(e[1]) +
                                         " " + std::to_string(e[2]) + ")");
        // Each parameter shifted on its own.
        for (int p = 1; p <= 3; ++p) {
          const float delta = 0.0137f * float(p);
          Vec3 moved = s.x;
          bool shifted = false;
          for (int i = 0; i < 3; ++i) {
            const float c = codes[std::size_t(i)];
            const int number = int(std::fabs(c) / 10.0f);
            if (number != p) continue;
            moved[std::size_t(i)] += (c < 0 ? -1.0f : 1.0f) * (std::fabs(c) - 10.0f * float(number)) * delta;
            shifted = true;
          }
          if (!shifted) continue;
          // The variables read from the first coordinate that holds each must give every
          // coordinate of the moved atom through the position's text.
          std::array<float, 3> variable{};
          for (int i = 2; i >= 0; --i)
            if (const int v = s.var[std::size_t(i)]; v >= 0)
              variable[std::size_t(v)] = (moved[std::size_t(i)] - s.constant[std::size_t(i)]) / s.coef[std::size_t(i)];
          bool on_site = true;
          for (int i = 0; i < 3; ++i) {
            const int v = s.var[std::size_t(i)];
            const float want = s.constant[std::size_t(i)] + (v >= 0 ? s.coef[std::size_t(i)] * variable[std::size_t(v)] : 0.0f);
            on_site = on_site && std::fabs(want - moved[std::size_t(i)]) < 1.0e-5f;
          }
          const Site_Stabilizer_Lists after = Stabilizer_Of(QZTV_Math_General::Modulo_Lat(moved), g);
          if (!on_site || after.Order != st.Order) misses.push_back(o.str() + ": parameter " + std::to_string(p) + " moves it off");
        }
      }
    }
  }
  EXPECT_GT(sites, 1500);
  std::string all;
  for (const auto& m : misses) all += m + "\n";
  EXPECT_TRUE(misses.empty()) << misses.size() << " misses:\n" << all;
}

TEST(SiteConstraints, NamedBetaPatterns) {
  struct Case {
    const char* group;
    Vec3 x;
    Beta6 codes;
  };
  const Case cases[] = {
      {"F m -3 m", {0, 0, 0}, {11, 11, 11, 0, 0, 0}},                         // aaa000
      {"P 4/m m m", {0, 0, 0}, {11, 11, 31, 0, 0, 0}},                        // aac000
      {"P 1 2/m 1", {0, 0, 0}, {11, 21, 31, 0, 51, 0}},                       // abc0e0
      {"P m m m", {0, 0, 0}, {11, 21, 31, 0, 0, 0}},                          // abc000
      {"P 2 1 3", {0.1f, 0.1f, 0.1f}, {11, 11, 11, 41, 41, 41}},              // aaaddd
      {"P 4 2 2", {0.2f, 0.2f, 0.0f}, {11, 11, 31, 41, 51, -51}},             // aacdee, M6 = -1
      {"P 6 2 2", {0.2f, 0.0f, 0.0f}, {11, 21, 31, 20.5f, 60.5f, 61}},        // abcbff
      {"P 1", {0.2f, 0.3f, 0.4f}, {11, 21, 31, 41, 51, 61}},                  // general position
  };
  for (const Case& c : cases) {
    const SpaceGroup_Type g = Group(c.group);
    Beta6 betas = {0.011f, 0.017f, 0.023f, 0.0031f, 0.0047f, 0.0053f};
    Beta6 codes = {11, 21, 31, 41, 51, 61};
    int counter = 6;
    get_atombet_ctr(c.x, betas, g, counter, codes);
    EXPECT_EQ(codes, c.codes) << c.group;
  }
  // Multipliers without numbers take new ones; the multipliers are always the ties' own.
  const SpaceGroup_Type cubic = Group("F m -3 m");
  Beta6 betas = {0.01f, 0.02f, 0.03f, 0.004f, 0.005f, 0.006f};
  Beta6 codes = {2.5f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  int counter = 10;
  get_atombet_ctr({0, 0, 0}, betas, cubic, counter, codes);
  EXPECT_EQ(counter, 16);
  EXPECT_EQ(codes, (Beta6{111, 111, 111, 0, 0, 0}));
  EXPECT_EQ(betas, (Beta6{0.01f, 0.01f, 0.01f, 0, 0, 0}));
  // Nothing refined: nothing changes.
  Beta6 none{};
  get_atombet_ctr({0, 0, 0}, betas = {0.01f, 0.02f, 0.03f, 0.004f, 0.005f, 0.006f}, cubic, counter, none);
  EXPECT_EQ(betas[1], 0.02f);
}

TEST(SiteConstraints, PositionCasesAndTrace) {
  const SpaceGroup_Type g = Group("P -1");
  Vec3 codes = {11.0f, 0.5f, -31.0f};
  int counter = 7;
  Get_atompos_ctr({0.1f, 0.2f, 0.3f}, g, counter, codes);
  EXPECT_EQ(counter, 8);
  EXPECT_EQ(codes, (Vec3{11.0f, 80.5f, -31.0f}));
  codes = {11.0f, 21.0f, 31.0f};
  Get_atompos_ctr({0.5f, 0.0f, 1.5f}, g, counter, codes);  // an inversion centre
  EXPECT_EQ(codes, (Vec3{0, 0, 0}));

  const std::string file = test_scratch::Path("trace.txt");
  ASSERT_EQ(platform::Open_Unit(98, file), 0);
  const SpaceGroup_Type hex = Group("P 6/m m m");
  codes = {11.0f, 21.0f, 31.0f};
  Get_atompos_ctr({0.2f, 0.4f, 0.5f}, hex, counter, codes, nullptr, 98);
  EXPECT_EQ(codes, (Vec3{11.0f, 12.0f, 0.0f}));
  platform::Close_Unit(98);
  std::ifstream in(file);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find(" => Atom Position:   0.20000   0.40000   0.50000\n"), std::string::npos) << all;
  EXPECT_NE(all.find(" => List of symmetry element of the stabilizer without identity:\n"), std::string::npos);
  EXPECT_NE(all.find("     Operator  2: "), std::string::npos) << all;
  EXPECT_NE(all.find("     Codes positions:    11.0000   12.0000    0.0000\n"), std::string::npos) << all;
  EXPECT_NE(all.find("     Codes   string : (   a 2a  0 )\n"), std::string::npos) << all;
}

// beta = B/4 G*, G* the reciprocal metric, worked by hand.
TEST(SiteConstraints, BisoToBetas) {
  param_test::Fresh_Job(1, 2);
  QZTV_Cell_Metrics::Set_Cell_Record({4.0f, 4.0f, 4.0f}, {90, 90, 90}, Engine_State::Phase(1).Phase_Cell_Record, "A");
  QZTV_Cell_Metrics::Set_Cell_Record({5.0f, 6.0f, 7.0f}, {90, 100, 90}, Engine_State::Phase(2).Phase_Cell_Record, "A");
  Beta6 betas{}, codes{};
  Biso_To_Betas(1, 1.6f, 41.0f, betas, codes);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(betas[std::size_t(k)], 0.4f / 16.0f, 1e-7);
  for (int k = 3; k < 6; ++k) EXPECT_NEAR(betas[std::size_t(k)], 0.0f, 1e-8);
  EXPECT_EQ(codes, (Beta6{41, 1, 1, 1, 1, 1}));
  Biso_To_Betas(2, 2.0f, 0.0f, betas, codes);
  const double s2 = std::pow(std::sin(100.0 * M_PI / 180.0), 2), cb = std::cos(100.0 * M_PI / 180.0);
  EXPECT_NEAR(betas[0], 0.5 / (25.0 * s2), 1e-6);
  EXPECT_NEAR(betas[1], 0.5 / 36.0, 1e-6);
  EXPECT_NEAR(betas[2], 0.5 / (49.0 * s2), 1e-6);
  EXPECT_NEAR(betas[3], 0.0, 1e-7);
  EXPECT_NEAR(betas[4], 0.5 * -cb / (35.0 * s2), 1e-6);
  EXPECT_NEAR(betas[5], 0.0, 1e-7);
  EXPECT_EQ(codes, Beta6{});
}

}  // namespace site_constraints_test
