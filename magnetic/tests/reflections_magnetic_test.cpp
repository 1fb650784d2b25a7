// Reflections of magnetic phases: magnetic absences by group type, and the generator of the
// reflections of a magnetic phase with its kind codes.
#include "magnetic/QZTV_Reflections_Magnetic.h"
#include "crystal/QZTV_Cell_Metrics.h"
#include "crystal/tests/test_support.h"
#include "symmetry/QZTV_Symmetry.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace reflections_magnetic_test {

using namespace QZTV_Reflections;
using namespace crystal_test;
using QZTV_Magnetic_Symmetry::Magnetic_Operator_Type;
using QZTV_Symmetry::Mat3I;
using QZTV_Symmetry::Symmetry_Operator_Type;

namespace {

int Det(const Mat3I& r) {
  return r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) - r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
         r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
}

// A magnetic group over the operators of a space group; `primed` lists the operators (from 1)
// combined with time reversal.  A moment is an axial vector: it turns by det(R) R.
Magnetic_Space_Group_Type From_Space_Group(const std::string& symbol, int type, const std::set<int>& primed = {}) {
  const QZTV_Symmetry::SpaceGroup_Type g = make_group(symbol);
  Magnetic_Space_Group_Type m;
  m.Group_Type = type;
  m.Reduced_Operator_Count = g.Reduced_Count;
  m.General_Multiplicity = g.Multiplicity;
  m.Operators = g.Operators;
  m.Lattice_Point_Count = g.Lattice_Count;
  m.Centring_Vectors = g.Centring_Vectors;
  for (int i = 0; i < g.Multiplicity; ++i) {
    const Mat3I& r = g.Operators[std::size_t(i)].Rotation;
    const int theta = primed.count(i + 1) ? -1 : 1;
    Magnetic_Operator_Type op;
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) op.Rotation[a][b] = theta * Det(r) * r[a][b];
    op.Phase = float(theta);
    m.Moment_Operators.push_back(op);
  }
  return m;
}

// P1 on a cell doubled along c, with the anti-translation (0, 0, 1/2).
Magnetic_Space_Group_Type Anti_Translated_P1() {
  Magnetic_Space_Group_Type m;
  m.Group_Type = 4;
  m.Reduced_Operator_Count = 1;
  m.General_Multiplicity = 2;
  Symmetry_Operator_Type id, shift;
  id.Rotation = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  shift = id;
  shift.Translation = {0.0f, 0.0f, 0.5f};
  m.Operators = {id, shift};
  Magnetic_Operator_Type mi, mt;
  mi.Rotation = id.Rotation;
  mt.Rotation = {{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};
  m.Moment_Operators = {mi, mt};
  m.Lattice_Point_Count = 1;
  m.Centring_Vectors = {{0.0f, 0.0f, 0.0f}};
  m.Anti_Translation_Count = 1;
  m.Anti_Centring_Vectors = {{0.0f, 0.0f, 0.5f}};
  return m;
}

}  // namespace

TEST(MagneticReflections, AbsenceByGroupType) {
  const Magnetic_Space_Group_Type grey = From_Space_Group("P m m m", 2);
  EXPECT_TRUE(Magnetic_Hkl_Absent({1, 2, 3}, grey));

  Magnetic_Space_Group_Type no_anti = Anti_Translated_P1();
  no_anti.Anti_Translation_Count = 0;
  EXPECT_TRUE(Magnetic_Hkl_Absent({0, 0, 1}, no_anti));
  const Magnetic_Space_Group_Type anti = Anti_Translated_P1();
  EXPECT_FALSE(Magnetic_Hkl_Absent({0, 0, 1}, anti));
  EXPECT_FALSE(Magnetic_Hkl_Absent({2, 1, 3}, anti));
  EXPECT_TRUE(Magnetic_Hkl_Absent({2, 1, 2}, anti));

  // Pmmm without time reversal: h00 is fixed by 1, 2x, m_y and m_z, whose moment traces
  // 3 - 1 - 1 - 1 cancel; a general reflection is fixed by the identity alone.
  const Magnetic_Space_Group_Type pmmm = From_Space_Group("P m m m", 1);
  EXPECT_TRUE(Magnetic_Hkl_Absent({1, 0, 0}, pmmm));
  EXPECT_FALSE(Magnetic_Hkl_Absent({1, 2, 3}, pmmm));
  // With 2x, 2y, m_x and m_y primed (Pm'm'm) the traces of h00 add to 3 + 1 + 1 - 1.
  const QZTV_Symmetry::SpaceGroup_Type g = make_group("P m m m");
  std::set<int> primed;
  for (int i = 1; i <= g.Multiplicity; ++i) {
    const Mat3I& r = g.Operators[std::size_t(i - 1)].Rotation;
    const int proper = Det(r) * r[2][2];  // +1 for the operators that keep the z axis
    if (proper < 0) primed.insert(i);
  }
  const Magnetic_Space_Group_Type pmpmpm = From_Space_Group("P m m m", 3, primed);
  EXPECT_FALSE(Magnetic_Hkl_Absent({1, 0, 0}, pmpmpm));

  // A type outside 1 to 4 makes nothing absent.
  Magnetic_Space_Group_Type other = pmmm;
  for (int type : {0, 7}) {
    other.Group_Type = type;
    EXPECT_FALSE(Magnetic_Hkl_Absent({1, 0, 0}, other));
  }
  other.Group_Type = 1;
  other.General_Multiplicity = 0;
  EXPECT_TRUE(Magnetic_Hkl_Absent({1, 2, 3}, other));
}

TEST(MagneticReflections, AbsenceEquivalenceMultiplicityByTheMagneticGroup) {
  const Magnetic_Space_Group_Type m = From_Space_Group("P 21/c", 1);
  EXPECT_TRUE(Hkl_Is_Absent_MGroup({0, 1, 0}, m));
  EXPECT_TRUE(Hkl_Is_Absent_MGroup({1, 0, 1}, m));
  EXPECT_FALSE(Hkl_Is_Absent_MGroup({1, 2, 3}, m));
  EXPECT_TRUE(Hkl_Equivalent_MGroup({1, 2, 3}, {-1, 2, -3}, m));
  EXPECT_TRUE(Hkl_Equivalent_MGroup({1, 2, 3}, {1, -2, 3}, m));
  EXPECT_FALSE(Hkl_Equivalent_MGroup({1, 2, 3}, {3, 2, 1}, m));
  EXPECT_EQ(Hkl_Multiplicity_MGroup({1, 2, 3}, m), 4);
  EXPECT_EQ(Hkl_Multiplicity_MGroup({1, 0, 2}, m), 2);
  EXPECT_EQ(Hkl_Multiplicity_MGroup({1, 2, 3}, Magnetic_Space_Group_Type{}), 2);
}

TEST(MagneticReflections, GreyGroupListsTheNuclearReflections) {
  const auto cell = make_cell(5.0f, 6.0f, 7.0f, 90.0f, 90.0f, 90.0f);
  const Magnetic_Space_Group_Type grey = From_Space_Group("P 21/c", 2);
  std::vector<Hkl_Entry_Type> list;
  int n = 0;
  Generate_Magnetic_Reflections(cell, grey, 0.45f, n, list);
  ASSERT_EQ(int(list.size()), n);

  // The same reflections as the ordinary generator of the space group.
  const QZTV_Symmetry::SpaceGroup_Type g = make_group("P 21/c");
  std::vector<Hkl_Entry_Type> nuclear(2000);
  int nn = 0;
  Generate_Reflections_AU(cell, g, true, 0.0f, 0.45f, nn, nuclear);
  ASSERT_EQ(n, nn);
  for (int i = 0; i < n; ++i) {
    const Hkl_Entry_Type& e = list[std::size_t(i)];
    EXPECT_EQ(e.Kind, 0);
    EXPECT_GE(e.H[0], 0);
    EXPECT_FALSE(Hkl_Is_Absent(e.H, g));
    EXPECT_EQ(e.Mult, Hkl_Multiplicity(e.H, g, true));
    if (i > 0) {
      EXPECT_LE(list[std::size_t(i - 1)].S, e.S);
    }
    int matches = 0;
    for (int j = 0; j < nn; ++j)
      if (Hkl_Equivalent(e.H, nuclear[std::size_t(j)].H, g, true)) ++matches;
    EXPECT_EQ(matches, 1);
  }
}

TEST(MagneticReflections, KindsWithAnAntiTranslation) {
  const auto cell = make_cell(4.0f, 4.5f, 10.0f, 90.0f, 90.0f, 90.0f);
  std::vector<Hkl_Entry_Type> list(3);
  int n = 0;
  Generate_Magnetic_Reflections(cell, Anti_Translated_P1(), 0.3f, n, list);
  ASSERT_GT(n, 0);
  bool saw_magnetic = false, saw_nuclear = false;
  for (const Hkl_Entry_Type& e : list) {
    EXPECT_EQ(e.Kind, e.H[2] % 2 != 0 ? 1 : 0);
    EXPECT_EQ(e.Mult, 2);
    EXPECT_LE(e.S, 0.3f);
    saw_magnetic |= e.Kind == 1;
    saw_nuclear |= e.Kind == 0;
  }
  EXPECT_TRUE(saw_magnetic && saw_nuclear);
  // The first reflections: 0 0 1 (magnetic only) and 0 0 2 (nuclear only).
  EXPECT_EQ(list[0].H, (Vec3I{0, 0, 1}));
  EXPECT_EQ(list[0].Kind, 1);
  EXPECT_EQ(list[1].H, (Vec3I{0, 0, 2}));
  EXPECT_EQ(list[1].Kind, 0);
}

TEST(MagneticReflections, RepresentativesCentringAndLimits) {
  const auto cell = make_cell(5.0f, 6.0f, 7.0f, 90.0f, 90.0f, 90.0f);
  // P1 colourless: every reflection is nuclear and magnetic; one of each Friedel pair, taken
  // with the most positive indices and a non-negative h.
  const Magnetic_Space_Group_Type p1 = From_Space_Group("P 1", 1);
  std::vector<Hkl_Entry_Type> list;
  int n = 0;
  Generate_Magnetic_Reflections(cell, p1, 0.3f, n, list);
  std::set<Vec3I> seen;
  for (const Hkl_Entry_Type& e : list) {
    EXPECT_EQ(e.Kind, 2);
    EXPECT_EQ(e.Mult, 2);
    EXPECT_GE(e.H[0], 0);
    EXPECT_FALSE(seen.count({-e.H[0], -e.H[1], -e.H[2]}));
    seen.insert(e.H);
  }
  int sphere = 0;
  for (int h = -4; h <= 4; ++h)
    for (int k = -4; k <= 4; ++k)
      for (int l = -4; l <= 4; ++l)
        if ((h || k || l) && Hkl_Stl_Integer({h, k, l}, cell) <= 0.3f) ++sphere;
  EXPECT_EQ(2 * n, sphere);
  EXPECT_TRUE(seen.count({1, 0, 0}));
  EXPECT_TRUE(seen.count({1, 1, 1}));
  EXPECT_TRUE(seen.count({1, -1, 1}));   // two positive indices against one
  EXPECT_TRUE(seen.count({1, -2, -3}));  // -1 2 3 wins, then turned to a positive h

  // A reflection exactly at the limit stays; nothing below a zero limit.
  Generate_Magnetic_Reflections(cell, p1, Hkl_Stl_Integer({1, 0, 0}, cell), n, list);
  ASSERT_EQ(n, 3);  // 0 0 1, 0 1 0, 1 0 0
  EXPECT_EQ(list[0].H, (Vec3I{0, 0, 1}));
  EXPECT_EQ(list[2].H, (Vec3I{1, 0, 0}));
  Generate_Magnetic_Reflections(cell, p1, 0.0f, n, list);
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(list.empty());

  // A-centring (0, 1/2, 1/2): odd k + l never enters the list.
  const Magnetic_Space_Group_Type a = From_Space_Group("A m m 2", 1);
  Generate_Magnetic_Reflections(cell, a, 0.4f, n, list);
  ASSERT_GT(n, 0);
  for (const Hkl_Entry_Type& e : list) EXPECT_EQ((e.H[1] + e.H[2]) % 2, 0);
}

}  // namespace reflections_magnetic_test
