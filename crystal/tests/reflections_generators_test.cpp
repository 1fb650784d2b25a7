// Reflection generators checked against classes of equivalent reflections counted here by
// brute force: every reflection of the sphere is carried through the rotations of the group's
// point group (and through -1 when Friedel's law holds), and the independent reflections must
// hold exactly one member of every class that is not systematically absent, with the size of
// the class as its multiplicity.  Absences follow the tabulated reflection conditions of the
// International Tables; rhombohedral axes and lists for anomalous data (no Friedel's law) are
// covered as well.
#include "crystal/QZTV_Reflections.h"
#include "crystal/QZTV_Cell_Metrics.h"
#include "crystal/tests/test_support.h"
#include "symmetry/QZTV_Symmetry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace reflections_generators_test {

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

// Cells of every crystal family, with the unique axis of the monoclinic ones named.
struct Test_Cells {
  Cell_Type tric = make_cell(5.1f, 6.2f, 7.3f, 80.0f, 95.0f, 105.0f);
  Cell_Type mono_b = make_cell(5.1f, 6.2f, 7.3f, 90.0f, 100.0f, 90.0f);
  Cell_Type mono_a = make_cell(5.1f, 6.2f, 7.3f, 100.0f, 90.0f, 90.0f);
  Cell_Type mono_c = make_cell(5.1f, 6.2f, 7.3f, 90.0f, 90.0f, 100.0f);
  Cell_Type ortho = make_cell(5.1f, 6.2f, 7.3f, 90.0f, 90.0f, 90.0f);
  Cell_Type tetra = make_cell(5.1f, 5.1f, 7.3f, 90.0f, 90.0f, 90.0f);
  Cell_Type hex = make_cell(5.1f, 5.1f, 7.3f, 90.0f, 90.0f, 120.0f);
  Cell_Type cubic = make_cell(6.0f, 6.0f, 6.0f, 90.0f, 90.0f, 90.0f);
};

std::vector<Case> Cases() {
  const Test_Cells cells;
  const Cell_Type &tric = cells.tric, &mono_b = cells.mono_b, &mono_a = cells.mono_a, &mono_c = cells.mono_c;
  const Cell_Type &ortho = cells.ortho, &tetra = cells.tetra, &hex = cells.hex, &cubic = cells.cubic;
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

std::vector<QZTV_Symmetry::Mat3I> Rotations(const SpaceGroup_Type& g) {
  std::vector<QZTV_Symmetry::Mat3I> r;
  for (int i = 0; i < g.Multiplicity; ++i) {
    const auto& m = g.Operators[std::size_t(i)].Rotation;
    if (std::find(r.begin(), r.end(), m) == r.end()) r.push_back(m);
  }
  return r;
}

// The class of h: its images under the rotations, with their negatives when Friedel's law
// holds.
std::set<Vec3I> Class_Of(const Vec3I& h, const std::vector<QZTV_Symmetry::Mat3I>& rotations, bool friedel) {
  std::set<Vec3I> images;
  for (const auto& r : rotations) {
    Vec3I g{};
    for (int j = 0; j < 3; ++j) g[j] = h[0] * r[0][j] + h[1] * r[1][j] + h[2] * r[2][j];
    images.insert(g);
    if (friedel) images.insert({-g[0], -g[1], -g[2]});
  }
  return images;
}

using Absence = std::function<bool(const Vec3I&)>;

// Checks the first count entries of a list against the classes of the sphere s <= smax: no
// entry twice, every entry in the sphere, exactly one member of every class that is not
// absent and none of an absent one, each with the size and sin(theta)/lambda of its class.
// Returns the number of classes in the sphere.
int Check_Covers_Classes(const Cell_Type& cell, const SpaceGroup_Type& g, bool friedel, float smax,
                         const std::vector<Hkl_Entry_Type>& list, int count, const Absence& absent) {
  std::map<Vec3I, int> listed;
  for (int i = 0; i < count; ++i) {
    listed[list[std::size_t(i)].H] = i;
    EXPECT_EQ(list[std::size_t(i)].Kind, 0);
  }
  EXPECT_EQ(int(listed.size()), count) << "a reflection listed twice";

  const std::vector<QZTV_Symmetry::Mat3I> rotations = Rotations(g);
  const float longest = std::max({cell.Cell_Lengths[0], cell.Cell_Lengths[1], cell.Cell_Lengths[2]});
  const int m = int(std::ceil(2.0f * longest * smax)) + 1;  // |h| <= 2 a s in any cell
  std::set<Vec3I> classes;  // the smallest member of each class stands for it
  int inside = 0;
  for (int h = -m; h <= m; ++h)
    for (int k = -m; k <= m; ++k)
      for (int l = -m; l <= m; ++l) {
        const Vec3I hkl{h, k, l};
        if (h == 0 && k == 0 && l == 0) continue;
        const float s = Hkl_Stl_Integer(hkl, cell);
        if (s > smax) continue;
        const bool is_absent = absent(hkl);
        const std::set<Vec3I> cls = Class_Of(hkl, rotations, friedel);
        int members = 0;
        for (const Vec3I& e : cls) {
          const auto it = listed.find(e);
          if (it == listed.end()) continue;
          ++members;
          EXPECT_EQ(list[std::size_t(it->second)].Mult, int(cls.size())) << h << " " << k << " " << l;
          EXPECT_NEAR(list[std::size_t(it->second)].S, s, 1.0e-5f);
        }
        if (listed.count(hkl)) ++inside;
        EXPECT_EQ(members, is_absent ? 0 : 1) << h << " " << k << " " << l;
        if (!is_absent) classes.insert(*cls.begin());
      }
  EXPECT_EQ(inside, count) << "a listed reflection lies outside the sphere";
  return int(classes.size());
}

std::vector<Hkl_Entry_Type> Au_Entries(const Cell_Type& cell, const SpaceGroup_Type& g, bool friedel, float smax,
                                       int& n) {
  std::vector<Hkl_Entry_Type> list(6000);
  Generate_Reflections_AU(cell, g, friedel, 0.0f, smax, n, list);
  EXPECT_LT(n, int(list.size()));
  return list;
}

// The sorted generator lists the same reflections as the scan-order one.
void Expect_Sorted_Same(const Cell_Type& cell, const SpaceGroup_Type& g, bool friedel, float smax,
                        const std::vector<Hkl_Entry_Type>& au, int n) {
  std::vector<Hkl_Entry_Type> sorted(6000);
  int ns = 0;
  Generate_Reflections_Sorted(cell, g, friedel, 0.0f, smax, "s", ns, sorted);
  ASSERT_EQ(ns, n);
  std::set<Vec3I> a, b;
  for (int i = 0; i < n; ++i) {
    a.insert(au[std::size_t(i)].H);
    b.insert(sorted[std::size_t(i)].H);
  }
  EXPECT_EQ(a, b);
}

}  // namespace

TEST(ReflectionGenerators, IndependentReflectionsCoverTheSphereOnce) {
  const float smax = 0.42f;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.symbol);
    const SpaceGroup_Type g = make_group(c.symbol);
    int n = 0;
    const std::vector<Hkl_Entry_Type> list = Au_Entries(c.cell, g, true, smax, n);
    ASSERT_GT(n, 0);
    const Absence absent = [&](const Vec3I& h) {
      const bool tabulated = c.absent(h[0], h[1], h[2]);
      EXPECT_EQ(Hkl_Is_Absent(h, g), tabulated) << h[0] << " " << h[1] << " " << h[2];
      return tabulated;
    };
    EXPECT_EQ(Check_Covers_Classes(c.cell, g, true, smax, list, n, absent), n);
    std::set<Vec3I> listed;
    for (int i = 0; i < n; ++i) listed.insert(list[std::size_t(i)].H);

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

  // The scan-order list holds the same classes: without Friedel's law h and -h are apart.
  int nau = 0;
  Generate_Reflections_AU(cell, g, false, 0.0f, 0.3f, nau, list);
  EXPECT_EQ(nau, n);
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

namespace {

// Hexagonal (obverse) indices of a reflection on rhombohedral axes.
Vec3I Obverse(const Vec3I& h) { return {h[0] - h[1], h[1] - h[2], h[0] + h[1] + h[2]}; }

}  // namespace

TEST(ReflectionGenerators, RhombohedralAxesListEveryClassOnce) {
  // Counts of the independent check: R -3:R and R -3 c:R, a = 5.51, alpha = 77.3, s <= 0.6.
  const Cell_Type cell = make_cell(5.51f, 5.51f, 5.51f, 77.3f, 77.3f, 77.3f);
  const float smax = 0.6f;
  struct Rhombohedral {
    const char* symbol;
    int classes;  // with Friedel's law; 0 where the check gave no count
  };
  for (const Rhombohedral& r : {Rhombohedral{"R 3", 0}, {"R -3", 196}, {"R 3 2", 0}, {"R 3 m", 0}, {"R 3 c", 0},
                                {"R -3 m", 0}, {"R -3 c", 100}}) {
    SCOPED_TRACE(r.symbol);
    const SpaceGroup_Type g = make_group(std::string(r.symbol) + ":R");
    // Absences checked independently of the rhombohedral operators: the same reflection on
    // the hexagonal axes of the same group.
    const SpaceGroup_Type hex = make_group(r.symbol);
    const Absence absent = [&](const Vec3I& h) {
      const bool a = Hkl_Is_Absent(h, g);
      EXPECT_EQ(a, Hkl_Is_Absent(Obverse(h), hex)) << h[0] << " " << h[1] << " " << h[2];
      return a;
    };
    for (bool friedel : {true, false}) {
      SCOPED_TRACE(friedel ? "Friedel's law" : "no Friedel's law");
      int n = 0;
      const std::vector<Hkl_Entry_Type> list = Au_Entries(cell, g, friedel, smax, n);
      EXPECT_EQ(n, Check_Covers_Classes(cell, g, friedel, smax, list, n, absent));
      if (friedel && r.classes > 0) {
        EXPECT_EQ(n, r.classes);
      }
      Expect_Sorted_Same(cell, g, friedel, smax, list, n);
      if (!friedel) continue;
      // Every reflection of the sphere is brought to the listed member of its class.
      std::set<Vec3I> listed;
      for (int i = 0; i < n; ++i) listed.insert(list[std::size_t(i)].H);
      for (int h = -7; h <= 7; ++h)
        for (int k = -7; k <= 7; ++k)
          for (int l = -7; l <= 7; ++l) {
            const Vec3I hkl{h, k, l};
            if (hkl == Vec3I{0, 0, 0} || Hkl_Stl_Integer(hkl, cell) > smax || Hkl_Is_Absent(hkl, g)) continue;
            EXPECT_TRUE(listed.count(Hkl_To_Asu(hkl, g))) << h << " " << k << " " << l;
          }
    }
  }
}

TEST(ReflectionGenerators, RhombohedralAxesTestTheHexagonalIndices) {
  // 1 0 0, 0 1 0 and 0 0 1 are images under the three-fold axis along [111]: one class, one
  // member kept.
  const SpaceGroup_Type r3 = make_group("R -3:R");
  int kept = 0;
  for (const Vec3I& h : {Vec3I{1, 0, 0}, Vec3I{0, 1, 0}, Vec3I{0, 0, 1}})
    if (Laue_Asu_Test(h, r3) != Vec3I{0, 0, 0}) ++kept;
  EXPECT_EQ(kept, 1);
  // The hexagonal indices of 1 0 0 are 1 0 1, of its mate -1 0 -1: the mate is the
  // representative in "-3" (h + k > 0 with l > 0), as on hexagonal axes.
  EXPECT_EQ(Laue_Asu_Test({1, 0, 0}, r3), (Vec3I{1, 0, 0}));
  EXPECT_EQ(Laue_Asu_Test({-1, 0, 0}, r3), (Vec3I{1, 0, 0}));
  // Of the class of 1 0 1 (hexagonal indices 1 -1 2) the member 1 1 0 (0 1 2) is kept; the
  // same indices on hexagonal axes are tested as they stand.
  EXPECT_EQ(Laue_Asu_Test({1, 0, 1}, r3), (Vec3I{0, 0, 0}));
  EXPECT_EQ(Laue_Asu_Test({0, 1, 1}, r3), (Vec3I{0, 0, 0}));
  EXPECT_EQ(Laue_Asu_Test({-1, -1, 0}, r3), (Vec3I{1, 1, 0}));
  const SpaceGroup_Type r3h = make_group("R -3");
  EXPECT_EQ(Laue_Asu_Test({1, 0, 1}, r3h), (Vec3I{1, 0, 1}));
}

TEST(ReflectionGenerators, WithoutFriedelLawOneMemberOfEveryPointGroupClass) {
  const Test_Cells cells;
  const Cell_Type &tric = cells.tric, &mono_b = cells.mono_b, &mono_a = cells.mono_a, &mono_c = cells.mono_c;
  const Cell_Type &ortho = cells.ortho, &tetra = cells.tetra, &hex = cells.hex, &cubic = cells.cubic;
  struct Anomalous_Case {
    const char* symbol;
    Cell_Type cell;
  };
  const std::vector<Anomalous_Case> cases = {
      // acentric: h and -h in different classes unless a rotation maps one onto the other
      {"P 1", tric}, {"P 2", mono_b}, {"P 2 1 1", mono_a}, {"P 1 1 2", mono_c}, {"C 2", mono_b},
      {"P 21 21 21", ortho}, {"P m m 2", ortho}, {"A m a 2", ortho}, {"I 41", tetra}, {"P -4", tetra},
      {"P 4 21 2", tetra}, {"I -4 2 d", tetra}, {"P 3", hex}, {"P 31 2 1", hex}, {"P 3 1 2", hex},
      {"P 3 m 1", hex}, {"R 3", hex}, {"P 6", hex}, {"P -6", hex}, {"P 63 m c", hex}, {"P -6 2 m", hex},
      {"P 21 3", cubic}, {"F -4 3 m", cubic}, {"P 43 3 2", cubic},
      // centric, with the centre at the origin and off it: the list of Friedel's law
      {"P -1", tric}, {"P 21/c", mono_b}, {"F d d d:1", ortho}, {"I 41/a:1", tetra}, {"P -3 1 c", hex},
      {"P n -3:1", cubic},
  };
  const float smax = 0.42f;
  for (const Anomalous_Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    const SpaceGroup_Type g = make_group(c.symbol);
    const Absence absent = [&](const Vec3I& h) { return Hkl_Is_Absent(h, g); };
    int n = 0;
    const std::vector<Hkl_Entry_Type> list = Au_Entries(c.cell, g, false, smax, n);
    EXPECT_EQ(n, Check_Covers_Classes(c.cell, g, false, smax, list, n, absent));
    Expect_Sorted_Same(c.cell, g, false, smax, list, n);
    int with_law = 0;
    Au_Entries(c.cell, g, true, smax, with_law);
    if (g.Centro_Code == 1)
      EXPECT_GT(n, with_law);
    else
      EXPECT_EQ(n, with_law);
  }
}

}  // namespace reflections_generators_test
