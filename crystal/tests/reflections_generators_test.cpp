// Reflection generators checked against the International Tables: for groups of every Laue
// class and centring, the independent reflections of a sphere must hold exactly one member of
// every class of equivalent, non-absent reflections, with the multiplicity of the class, and
// the absences must follow the tabulated reflection conditions.
#include "crystal/QZTV_Reflections.h"
#include "crystal/QZTV_Cell_Metrics.h"
#include "crystal/tests/test_support.h"
#include "symmetry/QZTV_Symmetry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace QZTV_Reflections;
using namespace crystal_test;
using QZTV_Cell_Metrics::Cell_Type;
using QZTV_Symmetry::SpaceGroup_Type;

namespace {

bool Odd(int x) { return x % 2 != 0; }
bool Not4(int x) { return x % 4 != 0; }
// The zone h h -2h l of hexagonal axes and its images under the three-fold axis.
bool HH2H_Zone(int h, int k) { return h == k || k == -2 * h || h == -2 * k; }
bool Mixed_Parity(int h, int k, int l) { return !((!Odd(h) && !Odd(k) && !Odd(l)) || (Odd(h) && Odd(k) && Odd(l))); }

using Rule = std::function<bool(int, int, int)>;

struct Case {
  const char* symbol;
  Cell_Type cell;
  Rule absent;  // the tabulated reflection conditions
};

std::vector<Case> Cases() {
  const Cell_Type tric = make_cell(5.1f, 6.2f, 7.3f, 80.0f, 95.0f, 105.0f);
  const Cell_Type mono_b = make_cell(5.1f, 6.2f, 7.3f, 90.0f, 100.0f, 90.0f);
  const Cell_Type mono_a = make_cell(5.1f, 6.2f, 7.3f, 100.0f, 90.0f, 90.0f);
  const Cell_Type mono_c = make_cell(5.1f, 6.2f, 7.3f, 90.0f, 90.0f, 100.0f);
  const Cell_Type ortho = make_cell(5.1f, 6.2f, 7.3f, 90.0f, 90.0f, 90.0f);
  const Cell_Type tetra = make_cell(5.1f, 5.1f, 7.3f, 90.0f, 90.0f, 90.0f);
  const Cell_Type hex = make_cell(5.1f, 5.1f, 7.3f, 90.0f, 90.0f, 120.0f);
  const Cell_Type cubic = make_cell(6.0f, 6.0f, 6.0f, 90.0f, 90.0f, 90.0f);
  const Rule none = [](int, int, int) { return false; };
  return {
      {"P -1", tric, none},
      {"P 1", tric, none},
      {"P 21/c", mono_b, [](int h, int k, int l) { return (h == 0 && l == 0 && Odd(k)) || (k == 0 && Odd(l)); }},
      {"C 2/c", mono_b, [](int h, int k, int l) { return Odd(h + k) || (k == 0 && Odd(l)); }},
      {"P 21/b 1 1", mono_a, [](int h, int k, int l) { return (k == 0 && l == 0 && Odd(h)) || (h == 0 && Odd(k)); }},
      {"P 1 1 21/m", mono_c, [](int h, int k, int l) { return h == 0 && k == 0 && Odd(l); }},
      {"P 21 21 21", ortho,
       [](int h, int k, int l) {
         return (k == 0 && l == 0 && Odd(h)) || (h == 0 && l == 0 && Odd(k)) || (h == 0 && k == 0 && Odd(l));
       }},
      {"F d d d", ortho,
       [](int h, int k, int l) {
         return Mixed_Parity(h, k, l) || (h == 0 && Not4(k + l)) || (k == 0 && Not4(h + l)) || (l == 0 && Not4(h + k));
       }},
      {"I b a m", ortho,
       [](int h, int k, int l) { return Odd(h + k + l) || (h == 0 && (Odd(k) || Odd(l))) || (k == 0 && (Odd(h) || Odd(l))); }},
      {"A m a 2", ortho, [](int h, int k, int l) { return Odd(k + l) || (k == 0 && Odd(h)); }},
      {"I 41/a", tetra,
       [](int h, int k, int l) {
         return Odd(h + k + l) || (l == 0 && (Odd(h) || Odd(k))) || (h == 0 && k == 0 && Not4(l));
       }},
      {"P 41 21 2", tetra,
       [](int h, int k, int l) { return (h == 0 && k == 0 && Not4(l)) || (k == 0 && l == 0 && Odd(h)) || (h == 0 && l == 0 && Odd(k)); }},
      {"P -3", hex, none},
      {"R -3", hex, [](int h, int k, int l) { return (-h + k + l) % 3 != 0; }},
      {"R -3 m", hex, [](int h, int k, int l) { return (-h + k + l) % 3 != 0; }},
      {"P -3 m 1", hex, none},
      {"P -3 1 c", hex, [](int h, int k, int l) { return HH2H_Zone(h, k) && Odd(l); }},
      {"P 63/m", hex, [](int h, int k, int l) { return h == 0 && k == 0 && Odd(l); }},
      {"P 61 2 2", hex, [](int h, int k, int l) { return h == 0 && k == 0 && l % 6 != 0; }},
      {"P 63/m m c", hex, [](int h, int k, int l) { return HH2H_Zone(h, k) && Odd(l); }},
      {"P a -3", cubic,
       [](int h, int k, int l) { return (h == 0 && Odd(k)) || (k == 0 && Odd(l)) || (l == 0 && Odd(h)); }},
      {"F d -3 m", cubic,
       [](int h, int k, int l) {
         if (Mixed_Parity(h, k, l)) return true;
         if ((h == 0 && Not4(k + l)) || (k == 0 && Not4(h + l)) || (l == 0 && Not4(h + k))) return true;
         const int a = std::abs(h), b = std::abs(k), c = std::abs(l);
         return (a == b && Odd(h + l)) || (a == c && Odd(h + k)) || (b == c && Odd(k + h));
       }},
      {"I m -3 m", cubic, [](int h, int k, int l) { return Odd(h + k + l); }},
      {"P m -3 n", cubic,
       [](int h, int k, int l) {
         const int a = std::abs(h), b = std::abs(k), c = std::abs(l);
         return (a == b && Odd(l)) || (a == c && Odd(k)) || (b == c && Odd(h));
       }},
  };
}

// Every image of h under the point group and Friedel's law.
std::set<Vec3I> Orbit(const Vec3I& h, const SpaceGroup_Type& g) {
  std::set<Vec3I> orbit;
  for (int i = 0; i < g.Multiplicity; ++i) {
    const auto& r = g.Operators[std::size_t(i)].Rotation;
    Vec3I img{};
    for (int j = 0; j < 3; ++j) img[j] = h[0] * r[0][j] + h[1] * r[1][j] + h[2] * r[2][j];
    orbit.insert(img);
    orbit.insert({-img[0], -img[1], -img[2]});
  }
  return orbit;
}

}  // namespace

TEST(ReflectionGenerators, IndependentReflectionsCoverTheSphereOnce) {
  const float smax = 0.42f;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.symbol);
    const SpaceGroup_Type g = make_group(c.symbol);
    std::vector<Hkl_Entry_Type> list(5000);
    int n = 0;
    Generate_Reflections_AU(c.cell, g, true, 0.0f, smax, n, list);
    ASSERT_GT(n, 0);
    ASSERT_LT(n, int(list.size()));
    std::map<Vec3I, int> listed;
    for (int i = 0; i < n; ++i) {
      listed[list[std::size_t(i)].H] = i;
      EXPECT_EQ(list[std::size_t(i)].Kind, 0);
    }
    ASSERT_EQ(int(listed.size()), n) << "a reflection listed twice";

    int in_sphere = 0;
    for (int h = -8; h <= 8; ++h)
      for (int k = -8; k <= 8; ++k)
        for (int l = -8; l <= 8; ++l) {
          const Vec3I hkl{h, k, l};
          if (h == 0 && k == 0 && l == 0) continue;
          const float s = Hkl_Stl_Integer(hkl, c.cell);
          if (s > smax) continue;
          ++in_sphere;
          const bool absent = c.absent(h, k, l);
          ASSERT_EQ(Hkl_Is_Absent(hkl, g), absent) << h << " " << k << " " << l;
          const std::set<Vec3I> orbit = Orbit(hkl, g);
          int members = 0;
          for (const Vec3I& e : orbit) {
            auto it = listed.find(e);
            if (it == listed.end()) continue;
            ++members;
            EXPECT_EQ(list[std::size_t(it->second)].Mult, int(orbit.size())) << h << " " << k << " " << l;
            EXPECT_NEAR(list[std::size_t(it->second)].S, s, 1.0e-5f);
          }
          ASSERT_EQ(members, absent ? 0 : 1) << h << " " << k << " " << l;
        }
    EXPECT_GT(in_sphere, n);

    // The sorted generator lists the same reflections by increasing s; so does the set form.
    std::vector<Hkl_Entry_Type> sorted(5000);
    int ns = 0;
    bool complete = false;
    Generate_Reflections_Sorted(c.cell, g, true, smax, 0.0f, "s", ns, sorted, std::nullopt, &complete);
    EXPECT_TRUE(complete);
    ASSERT_EQ(ns, n);
    for (int i = 0; i < ns; ++i) {
      EXPECT_TRUE(listed.count(sorted[std::size_t(i)].H));
      if (i > 0) {
        EXPECT_LE(sorted[std::size_t(i - 1)].S, sorted[std::size_t(i)].S);
      }
    }
    Hkl_SF_Set_Type set;
    Generate_Reflection_Set_Sorted(c.cell, g, true, 0.0f, smax, "s", 5000, set);
    ASSERT_EQ(set.Nref, n);
    ASSERT_EQ(int(set.Ref.size()), n);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(set.Ref[std::size_t(i)].H, sorted[std::size_t(i)].H);
      EXPECT_EQ(set.Ref[std::size_t(i)].Mult, sorted[std::size_t(i)].Mult);
    }
  }
}

TEST(ReflectionGenerators, MonoclinicShellOfP21c) {
  const SpaceGroup_Type g = make_group("P 21/c");
  const Cell_Type cell = make_cell(5.0f, 6.0f, 7.0f, 90.0f, 90.0f, 90.0f);
  std::vector<Hkl_Entry_Type> list(10);
  int n = 0;
  Generate_Reflections_Sorted(cell, g, true, 0.12f, 0.0f, "s", n, list);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(list[0].H, (Vec3I{1, 0, 0}));
  EXPECT_EQ(list[0].Mult, 2);
  EXPECT_FLOAT_EQ(list[0].S, 0.1f);
  EXPECT_EQ(list[1].H, (Vec3I{0, 1, 1}));
  EXPECT_EQ(list[1].Mult, 4);
  EXPECT_NEAR(list[1].S, 0.5f * std::sqrt(1.0f / 36 + 1.0f / 49), 1e-6f);
  EXPECT_EQ(list[2].Mult, 0);  // the rest keeps the default record

  Generate_Reflections_AU(cell, g, true, 0.0f, 0.12f, n, list);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(list[0].H, (Vec3I{0, 1, 1}));
  EXPECT_EQ(list[1].H, (Vec3I{1, 0, 0}));

  // Scan order on request; structure-factor records keep their values beyond the count.
  std::vector<Hkl_SF_Entry_Type> sf(4);
  sf[3].Fo = 7.0f;
  Generate_SF_Reflections_Sorted(cell, g, true, 0.0f, 0.12f, "s", n, sf, true);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(sf[0].H, (Vec3I{0, 1, 1}));
  EXPECT_EQ(sf[3].Fo, 7.0f);

  // d-spacing limits: 2.5 and 1.0 angstrom are 0.2 and 0.5 in sin(theta)/lambda.
  std::vector<Hkl_Entry_Type> by_d(500), by_s(500);
  int nd = 0, ns = 0;
  Generate_Reflections_Sorted(cell, g, true, 2.5f, 1.0f, "R", nd, by_d);
  Generate_Reflections_Sorted(cell, g, true, 0.2f, 0.5f, "s", ns, by_s);
  ASSERT_EQ(nd, ns);
  for (int i = 0; i < nd; ++i) EXPECT_EQ(by_d[std::size_t(i)].H, by_s[std::size_t(i)].H);
  EXPECT_GE(by_s[0].S, 0.2f);
  EXPECT_LE(by_s[std::size_t(ns - 1)].S, 0.5f);
}

TEST(ReflectionGenerators, CapacityStopsTheScan) {
  const SpaceGroup_Type g = make_group("P 21/c");
  const Cell_Type cell = make_cell(5.0f, 6.0f, 7.0f, 90.0f, 90.0f, 90.0f);
  std::vector<Hkl_Entry_Type> none;
  int n = -1;
  bool complete = true;
  Generate_Reflections_Sorted(cell, g, true, 0.0f, 0.12f, "s", n, none, std::nullopt, &complete);
  EXPECT_EQ(n, 0);
  EXPECT_FALSE(complete);

  std::vector<Hkl_Entry_Type> one(1);
  Generate_Reflections_AU(cell, g, true, 0.0f, 0.12f, n, one);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(one[0].H, (Vec3I{0, 1, 1}));

  Hkl_SF_Set_Type set;
  Generate_Reflection_Set_Sorted(cell, g, true, 0.0f, 0.3f, "s", 3, set, std::nullopt, &complete);
  EXPECT_FALSE(complete);
  EXPECT_EQ(set.Nref, 3);
  EXPECT_EQ(set.Ref.size(), 3u);
}

TEST(ReflectionGenerators, TriclinicWithoutFriedelLawListsBothMates) {
  const SpaceGroup_Type g = make_group("P 1");
  const Cell_Type cell = make_cell(5.1f, 6.2f, 7.3f, 80.0f, 95.0f, 105.0f);
  std::vector<Hkl_Entry_Type> list(2000);
  int n = 0;
  Generate_Reflections_Sorted(cell, g, false, 0.0f, 0.3f, "s", n, list);
  std::set<Vec3I> seen;
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(list[std::size_t(i)].Mult, 1);
    seen.insert(list[std::size_t(i)].H);
  }
  ASSERT_EQ(int(seen.size()), n);
  for (const Vec3I& h : seen) EXPECT_TRUE(seen.count({-h[0], -h[1], -h[2]}));

  int nau = 0;
  Generate_Reflections_AU(cell, g, false, 0.0f, 0.3f, nau, list);
  EXPECT_EQ(2 * nau, n);
}

TEST(ReflectionGenerators, UnsortedListsEveryEquivalentInScanOrder) {
  const SpaceGroup_Type g = make_group("I m -3 m");
  const Cell_Type cell = make_cell(4.0f, 4.0f, 4.0f, 90.0f, 90.0f, 90.0f);
  const float smin = Hkl_Stl_Integer({1, 1, 0}, cell), smax = Hkl_Stl_Integer({2, 0, 0}, cell);
  std::vector<Hkl_Entry_Type> list(100);
  int n = 0;
  Generate_Reflections_Unsorted(cell, g, smin, smax, n, list);
  // 110 (12 members) and 200 (6 members), both limits included.
  ASSERT_EQ(n, 18);
  EXPECT_EQ(list[0].H, (Vec3I{-2, 0, 0}));
  EXPECT_EQ(list[1].H, (Vec3I{-1, -1, 0}));
  EXPECT_EQ(list[2].H, (Vec3I{-1, 0, -1}));
  for (int i = 0; i < n; ++i) {
    const Vec3I& h = list[std::size_t(i)].H;
    const int zeros = (h[0] == 0) + (h[1] == 0) + (h[2] == 0);
    EXPECT_EQ(list[std::size_t(i)].Mult, zeros == 2 ? 6 : 12);
  }

  // h fastest instead of l, and a short list filled to its end.
  std::vector<Hkl_Entry_Type> three(3);
  Generate_Reflections_Unsorted(cell, g, smin, smax, n, three, Vec3I{1, 2, 3});
  ASSERT_EQ(n, 3);
  EXPECT_EQ(three[0].H, (Vec3I{0, 0, -2}));
  EXPECT_EQ(three[1].H, (Vec3I{0, -1, -1}));
  EXPECT_EQ(three[2].H, (Vec3I{-1, 0, -1}));

  Hkl_SF_Set_Type set;
  Generate_Reflection_Set_Unsorted(cell, g, 0.0f, smax, n, set, std::nullopt, std::array<int, 6>{0, 0, 0, 2, 2, 2});
  // 110, 101, 011 and 200, 020, 002 of the positive octant.
  EXPECT_EQ(n, 6);
  EXPECT_EQ(set.Nref, 6);
  EXPECT_EQ(set.Ref[0].H, (Vec3I{0, 0, 2}));
}

TEST(ReflectionGenerators, PhaseThroughAnOperator) {
  QZTV_Symmetry::Symmetry_Operator_Type op;
  op.Rotation = {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}};
  op.Translation = {0.5f, 0.0f, 0.0f};
  Vec3I hp{};
  float phase = 0.0f;
  Hkl_Equivalent_Phase({1, 0, 0}, 10.0f, op, hp, phase);
  EXPECT_EQ(hp, (Vec3I{-1, 0, 0}));
  EXPECT_FLOAT_EQ(phase, 190.0f);
  Vec3 vp{};
  Vector_Equivalent_Phase({1.0f, 2.0f, 0.5f}, 10.0f, op, vp, phase);
  EXPECT_EQ(vp, (Vec3{-1.0f, 2.0f, -0.5f}));
  EXPECT_FLOAT_EQ(phase, 190.0f);
}

namespace {

std::vector<Vec3I> Au_List(const Cell_Type& cell, const SpaceGroup_Type& g, float x1, float x2) {
  std::vector<Hkl_Entry_Type> list(3000);
  int n = 0;
  Generate_Reflections_AU(cell, g, true, x1, x2, n, list);
  std::vector<Vec3I> h;
  for (int i = 0; i < n; ++i) h.push_back(list[std::size_t(i)].H);
  return h;
}

std::vector<Vec3I> Sorted_List(const Cell_Type& cell, const SpaceGroup_Type& g, bool friedel) {
  std::vector<Hkl_Entry_Type> list(3000);
  int n = 0;
  Generate_Reflections_Sorted(cell, g, friedel, 0.0f, 0.4f, "s", n, list);
  std::vector<Vec3I> h;
  for (int i = 0; i < n; ++i) h.push_back(list[std::size_t(i)].H);
  return h;
}

}  // namespace

TEST(ReflectionGenerators, GroupsKnownByTheirLaueTextOrAnOddSetting) {
  // A group number outside the tables: the box takes h and k of both signs and the Laue text
  // picks the region, so the list is the one of the tabulated group.
  const Cell_Type tetra = make_cell(5.1f, 5.1f, 7.3f, 90.0f, 90.0f, 90.0f);
  const SpaceGroup_Type p4m = make_group("P 4/m");
  SpaceGroup_Type untabulated = p4m;
  untabulated.Number = 0;
  const std::vector<Vec3I> tabulated = Au_List(tetra, p4m, 0.0f, 0.4f);
  ASSERT_FALSE(tabulated.empty());
  EXPECT_EQ(Au_List(tetra, untabulated, 0.4f, 0.0f), tabulated);
  untabulated.Number = 231;
  EXPECT_EQ(Au_List(tetra, untabulated, 0.0f, 0.4f), tabulated);

  // A monoclinic setting letter other than a lower-case a, b or c is generated as axis b.
  const Cell_Type mono = make_cell(5.1f, 6.2f, 7.3f, 90.0f, 100.0f, 90.0f);
  const SpaceGroup_Type p21c = make_group("P 21/c");
  for (const char* setting : {"x1", "A1", "-B", ""}) {
    SCOPED_TRACE(setting);
    SpaceGroup_Type odd = p21c;
    odd.Setting_Choice = setting;
    EXPECT_EQ(Au_List(mono, odd, 0.0f, 0.4f), Au_List(mono, p21c, 0.0f, 0.4f));
    for (bool friedel : {true, false}) EXPECT_EQ(Sorted_List(mono, odd, friedel), Sorted_List(mono, p21c, friedel));
  }
}
