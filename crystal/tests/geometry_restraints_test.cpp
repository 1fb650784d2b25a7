// The neighbour search with standard deviations, the distance listing, the restraints file and
// the CIF geometry loops, against structures whose distances and deviations are worked by hand.
#include "crystal/QZTV_Geometry.h"
#include "crystal/tests/test_support.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/system.h"
#include "platform/units.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <map>

namespace {

using namespace QZTV_Geometry;
using crystal_test::make_cell;
using crystal_test::make_group;
using crystal_test::read_lines;

struct Site {
  const char* label;
  Vec3 x;
};

QZTV_Atoms::Atom_Set_Type make_atoms(std::initializer_list<Site> sites, float sigma = 0.001f) {
  QZTV_Atoms::Atom_Set_Type atoms;
  QZTV_Atoms::Allocate_Atom_List(int(sites.size()), atoms);
  int i = 0;
  for (const Site& s : sites) {
    atoms.Atom[std::size_t(i)].Label = s.label;
    atoms.Atom[std::size_t(i)].X = s.x;
    atoms.Atom[std::size_t(i)].X_Sigma = {sigma, sigma, sigma};
    ++i;
  }
  return atoms;
}

std::string trimmed(const std::string& s) { return std::string(QZTV_Strings::Trim(s)); }

// Standard deviation of a distance in a cubic cell of edge a, for isotropic coordinate sigmas
// s on both atoms and the sigma sl on each edge: d = a |dx|, so
// (d sd)^2 = 2 s^2 |a^2 dx|^2 + sum_c (a dx_c^2 sl)^2.
double cubic_sigma(double a, const Vec3& dx, double s, double sl) {
  double n2 = 0, q = 0;
  for (float c : dx) {
    n2 += double(c) * c;
    q += std::pow(double(c), 4);
  }
  return std::sqrt(2 * s * s * a * a + sl * sl * q / n2);
}

TEST(GeometryRestraints, NeighboursOfRockSaltCaesiumChlorideAndDiamond) {
  struct Shell {
    int atom, count;  // neighbours of this atom at this distance
    Vec3 dx;          // one fractional separation of the shell
  };
  struct Case {
    const char* group;
    float a, dmax;
    std::vector<Site> sites;
    std::vector<Shell> shells;
  } cases[] = {
      {"F m -3 m", 5.64f, 4.0f, {{"Na", {0, 0, 0}}, {"Cl", {0.5f, 0.5f, 0.5f}}},
       {{1, 6, {0.5f, 0, 0}}, {1, 12, {0.5f, 0.5f, 0}}, {2, 6, {0.5f, 0, 0}}, {2, 12, {0.5f, 0.5f, 0}}}},
      {"P m -3 m", 4.12f, 4.2f, {{"Cs", {0, 0, 0}}, {"Cl", {0.5f, 0.5f, 0.5f}}},
       {{1, 8, {0.5f, 0.5f, 0.5f}}, {1, 6, {1, 0, 0}}, {2, 8, {0.5f, 0.5f, 0.5f}}, {2, 6, {1, 0, 0}}}},
      {"F d -3 m:1", 5.431f, 4.0f, {{"Si", {0, 0, 0}}},
       {{1, 4, {0.25f, 0.25f, 0.25f}}, {1, 12, {0.5f, 0.5f, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    QZTV_Cell_Metrics::Cell_Type cell;
    const Vec3 ls{0.002f, 0.002f, 0.002f}, as{0, 0, 0};
    QZTV_Cell_Metrics::Set_Cell_Record({c.a, c.a, c.a}, {90, 90, 90}, cell, "A", &ls, &as);
    const auto group = make_group(c.group);
    QZTV_Atoms::Atom_Set_Type atoms;
    QZTV_Atoms::Allocate_Atom_List(int(c.sites.size()), atoms);
    for (std::size_t i = 0; i < c.sites.size(); ++i) {
      atoms.Atom[i].Label = c.sites[i].label;
      atoms.Atom[i].X = c.sites[i].x;
      atoms.Atom[i].X_Sigma = {0.001f, 0.001f, 0.001f};
    }
    Distances_Angles_Restraints(c.dmax, 0.0f, cell, group, atoms);
    ASSERT_FALSE(Geometry_Error) << Geometry_Error_Message;
    const auto& t = Neighbour_Table;
    for (int i = 1; i <= atoms.N_Atoms; ++i) {
      std::map<int, int> found;  // distance in 1e-4 A -> count
      for (int n = 1; n <= t.Neighbour_Count[std::size_t(i - 1)]; ++n) {
        // Every entry names the image it measured.
        const int j = t.Neighbour_Atom(n, i), k = t.Neighbour_Operator(n, i);
        Vec3 z = QZTV_Symmetry::Apply_Symop(group.Operators[std::size_t(k - 1)], atoms.Atom[std::size_t(j - 1)].X);
        for (int m = 0; m < 3; ++m) z[m] += t.Neighbour_Translation(n, i)[m];
        EXPECT_NEAR(Distance_Fractional(atoms.Atom[std::size_t(i - 1)].X, z, cell), t.Neighbour_Distance(n, i), 1e-5);
        ++found[int(std::lround(t.Neighbour_Distance(n, i) * 1.0e4f))];
      }
      int total = 0;
      for (const Shell& s : c.shells) {
        if (s.atom != i) continue;
        const double d = c.a * std::sqrt(double(s.dx[0]) * s.dx[0] + double(s.dx[1]) * s.dx[1] + s.dx[2] * s.dx[2]);
        EXPECT_EQ(found[int(std::lround(d * 1e4))], s.count) << "atom " << i << " at " << d;
        total += s.count;
        const double sd = cubic_sigma(c.a, s.dx, 0.001, 0.002);
        for (int n = 1; n <= t.Neighbour_Count[std::size_t(i - 1)]; ++n) {
          if (std::fabs(t.Neighbour_Distance(n, i) - d) < 1e-3) {
            EXPECT_NEAR(t.Neighbour_Sigma(n, i), sd, 2e-6);
          }
        }
      }
      EXPECT_EQ(t.Neighbour_Count[std::size_t(i - 1)], total) << "atom " << i;
    }
  }
}

// The sigmas follow the cell's own Cartesian frame, whichever it is.
TEST(GeometryRestraints, SigmasAgreeInBothCartesianFrames) {
  const auto group = make_group("P 1 21/c 1");
  const auto atoms = make_atoms({{"Fe1", {0.1f, 0.2f, 0.3f}}, {"O2", {0.35f, 0.05f, 0.42f}}});
  std::vector<float> sigmas[2];
  int f = 0;
  for (const char* frame : {"A", "C"}) {
    QZTV_Cell_Metrics::Cell_Type cell;
    const Vec3 ls{0.002f, 0.003f, 0.004f}, as{0, 0.07f, 0};
    QZTV_Cell_Metrics::Set_Cell_Record({5.1f, 6.2f, 7.3f}, {90, 105.5f, 90}, cell, frame, &ls, &as);
    Distances_Angles_Restraints(3.0f, 0.0f, cell, group, atoms);
    for (int n = 1; n <= Neighbour_Table.Neighbour_Count[0]; ++n) sigmas[f].push_back(Neighbour_Table.Neighbour_Sigma(n, 1));
    ++f;
  }
  ASSERT_FALSE(sigmas[0].empty());
  ASSERT_EQ(sigmas[0].size(), sigmas[1].size());
  for (std::size_t n = 0; n < sigmas[0].size(); ++n) EXPECT_NEAR(sigmas[0][n], sigmas[1][n], 1e-6f) << n;
}

struct Outputs {
  std::vector<std::string> listing, restraints, cif;
  std::string cif_file;
};

Outputs run_all(float dmax, float dangl, const QZTV_Cell_Metrics::Cell_Type& cell,
                const QZTV_Symmetry::SpaceGroup_Type& group, const QZTV_Atoms::Atom_Set_Type& atoms,
                std::optional<float> rdmax = {}, std::optional<float> ramin = {}) {
  Outputs out;
  const std::string lis = crystal_test::temp_file("geom.lis"), res = crystal_test::temp_file("geom.tpcr");
  out.cif_file = crystal_test::temp_file("geom_dis.cif");
  EXPECT_EQ(platform::Open_Unit(31, lis, crystal_test::new_file_options()), 0);
  EXPECT_EQ(platform::Open_Unit(32, out.cif_file, crystal_test::new_file_options()), 0);
  platform::Write(32, "(a)", "data_geometry");  // the caller's block header
  Distances_Angles_Restraints(dmax, dangl, cell, group, atoms, 31, 33, 32, res, rdmax, ramin);
  EXPECT_FALSE(platform::Unit_Connected(33));
  platform::Close_Unit(31);
  platform::Close_Unit(32);
  out.listing = read_lines(lis);
  out.restraints = read_lines(res);
  out.cif = read_lines(out.cif_file);
  for (auto* v : {&out.listing, &out.restraints, &out.cif})
    for (auto& l : *v) l = trimmed(l);
  return out;
}

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  for (const std::string& dir : symmetry_test::Split(path ? path : "", ':'))
    if (!dir.empty() && std::filesystem::exists(dir + "/" + program)) return true;
  return false;
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}
int count_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
  return int(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// Fluorite, from the measured cell of CaF2 (a = 5.464617): Ca-F = a sqrt(3)/4 = 2.36625 with
// sd = a sqrt(2) 0.001 = 0.00773; F-Ca-F 109.47 with sd 0.404 degrees (hand-worked).
TEST(GeometryRestraints, FluoriteListingRestraintsAndCif) {
  const auto cell = make_cell(5.464617f, 5.464617f, 5.464617f, 90, 90, 90, "A");
  const auto group = make_group("F m -3 m");
  const auto atoms = make_atoms({{"Ca1", {0, 0, 0}}, {"F2", {0.25f, 0.25f, 0.25f}}});
  const Outputs out = run_all(2.5f, 2.5f, cell, group, atoms);
  ASSERT_FALSE(Geometry_Error);
  EXPECT_EQ(Neighbour_Table.Neighbour_Count, (std::vector<int>{8, 4}));

  // Listing: the per-atom header, a neighbour line (operator text from column 85), the angles.
  const std::vector<std::string>& l = out.listing;
  ASSERT_GE(l.size(), 20u);
  const std::vector<std::string> head{"",
                                      "",
                                      "    -------------------------------------------------------------------",
                                      "    Distances less than  2.5000  to atom:  Ca1    0.0000  0.0000  0.0000",
                                      "    -------------------------------------------------------------------",
                                      "",
                                      "",
                                      "",
                                      "",
                                      " Orig. extr. p.equiv.           Distance      x_ext   y_ext   z_ext  (tx,ty,tz)     Sym. op.",
                                      "",
                                      "",
                                      "    1   2   1  ( Ca1  )-( F2   ): 2.366(8)     0.2500  0.2500  0.2500  (0,0,0)      x,y,z",
                                      "    1   2   2  ( Ca1  )-( F2   ): 2.366(8)     0.2500 -0.2500 -0.2500  (0,0,0)      x,-y,-z"};
  EXPECT_EQ(std::vector<std::string>(l.begin(), l.begin() + long(head.size())), head);
  EXPECT_EQ(l[12].find("x,y,z"), 84u);
  EXPECT_TRUE(contains(l, "    2   1  49  ( F2   )-( Ca1  ): 2.366(8)     0.5000  0.5000  0.0000  (0,0,0)      x+1/2,y+1/2,z"));
  const std::vector<std::string> angles{"",
                                        "",
                                        "   -------------------------------------------------------",
                                        "   -  Angles around atom:  Ca1    0.0000  0.0000  0.0000",
                                        "   -------------------------------------------------------",
                                        "",
                                        "",
                                        "     Atm-1   Atm-2   Atm-3            d12 = 2.366(8)        d23 = 2.366(8)        d13 = 3.864(8)",
                                        "    ( F2   )-( Ca1  )-( F2   ): 109.5(4)",
                                        "    ( Ca1  )-( F2   )-( F2   ): 35.3(2)",
                                        "    ( Ca1  )-( F2   )-( F2   ): 35.3(2)",
                                        "         ( F2   ) :  0.25000  0.25000  0.25000  ( F2   ) :  0.25000 -0.25000 -0.25000"};
  EXPECT_EQ(std::vector<std::string>(l.begin() + 20, l.begin() + 20 + long(angles.size())), angles);
  EXPECT_EQ(count_prefix(l, "    ( F2   )-( Ca1  )-( F2   ): 180.0(5)"), 4);
  EXPECT_EQ(count_prefix(l, "    ( F2   )-( Ca1  )-( F2   ): 70.5(3)"), 12);
  EXPECT_EQ(count_prefix(l, "    ( Ca1  )-( F2   )-( Ca1  ): 109.5(4)"), 6);

  // Restraints file: header, angle restraints with negative indices for improper operators, and
  // one distance restraint (every Ca-F bond prints the same).
  const std::vector<std::string>& r = out.restraints;
  ASSERT_GE(r.size(), 11u);
  EXPECT_EQ(r[0], " FILE with lines for soft distance and angle constraints (restraints).");
  EXPECT_EQ(r[5], " Accidental coincidences have also been excluded, check that in list of distances!");
  EXPECT_EQ(r[9], " this has to be performed by hand!");
  EXPECT_EQ(r[11], "=> Help for possible angle restraints around atom Ca1");
  EXPECT_EQ(r[12], "F2     Ca1     F2      1   4   0.0000  0.0000  0.0000   0.0000  0.0000  0.0000 109.47   0.40");
  EXPECT_TRUE(contains(r, "F2     Ca1     F2      1  -1   0.0000  0.0000  0.0000   0.0000  0.0000  0.0000 180.00   0.46"));
  EXPECT_TRUE(contains(r, "Ca1     F2     F2     -4   1   0.0000  0.0000  0.0000   0.0000  0.0000  0.0000  54.74   0.30"));
  EXPECT_TRUE(contains(r, "Ca1    F2      Ca1     1   1   0.0000  0.0000  0.0000   0.5000  0.5000  0.0000 109.47   0.40"));
  const auto tail = std::find(r.begin(), r.end(), "=> Total number of independent distances:     1");
  ASSERT_NE(tail, r.end());
  const std::vector<std::string> summary{
      "=> Total number of independent distances:     1",
      "   List of possible restraints:",
      "",
      " At1   At2  ITnum     T1        T2        T3          DIST   SIGMA",
      "  Ca1   F2      1   0.00000   0.00000   0.00000      2.3662 0.0077",
      "",
      "   =========================================",
      "   List of possible restraints in KXQ format",
      "   =========================================",
      "",
      "",
      "=> Total number of independent distance restraints:     1",
      "DFIX   2.36625  0.00773  Ca1  F2",
      "",
      "=> Total number of possible angle restraints:     6",
      "AFIX   109.471    0.404  F2  Ca1  F2_2",
      "AFIX   180.000    0.458  F2  Ca1  F2_25",
      "AFIX    54.736    0.296  Ca1  F2  F2_26",
      "AFIX    54.736    0.296  Ca1  F2_26  F2",
      "AFIX    70.529    0.342  F2  Ca1  F2_26",
      "AFIX   109.471    0.404  Ca1  F2  Ca1_49"};
  EXPECT_EQ(std::vector<std::string>(tail, r.end()), summary);
  EXPECT_EQ(*(tail - 1), "");

  // CIF: head, whole labels in the loops, and a text that a CIF 1.1 parser reads.
  const std::vector<std::string>& c = out.cif;
  EXPECT_TRUE(contains(c, "_symmetry_cell_setting                Cubic"));
  EXPECT_TRUE(contains(c, "_symmetry_space_group_name_H-M       'F m -3 m'"));
  EXPECT_TRUE(contains(c, "_symmetry_space_group_name_Hall      '-F 4 2 3'"));
  EXPECT_TRUE(contains(c, "    _symmetry_equiv_pos_as_xyz   #<--must include 'x,y,z'"));
  EXPECT_EQ(count_prefix(c, "'"), 192);
  EXPECT_TRUE(contains(c, "Ca1  F2  2.366(8)      1_555 ?"));
  EXPECT_TRUE(contains(c, "F2  Ca1  2.366(8)    145_555 ?"));
  EXPECT_EQ(count_prefix(c, "Ca1  F2 ") + count_prefix(c, "F2  Ca1 "), 12);
  EXPECT_TRUE(contains(c, "F2 Ca1 F2 109.5(4)       1_555    2_555 ?"));
  EXPECT_TRUE(contains(c, "Ca1 F2 Ca1 109.5(4)       1_555   49_555 ?"));
  EXPECT_EQ(count_prefix(c, "F2 Ca1 F2 ") + count_prefix(c, "Ca1 F2 Ca1 "), 28 + 6);
  const auto loop = std::find(c.begin(), c.end(), "   _geom_angle_atom_site_label_1");
  ASSERT_NE(loop, c.end());
  EXPECT_EQ(*(loop - 1), "loop_");
  EXPECT_EQ(*(loop - 2), "");
  if (!on_path("gemmi")) GTEST_SKIP() << "no CIF parser (gemmi) installed";
  EXPECT_EQ(platform::Run_Program({"gemmi", "validate", "-q", out.cif_file}), 0);
}

// Through a centre of symmetry the two images of a neighbour are collinear with the centre:
// 180 degrees and its partners 0, in a triclinic cell where the cosine of rounded distances
// gave 179.97(7) and 0.02(4). Two neighbours along edges of a cell whose edges are far apart
// make a right angle, 90 to the last digit. Every listed angle near 0, 90 or 180 is exact.
TEST(GeometryRestraints, CollinearAndRightAnglesPrintExactly) {
  struct Case {
    QZTV_Cell_Metrics::Cell_Type cell;
    const char* group;
    std::initializer_list<Site> sites;
    float dmax;
    double exact;  // the angle at the centre
  };
  const Case cases[] = {
      {make_cell(5.1234f, 6.7891f, 7.4567f, 82.3f, 97.1f, 103.7f, "A"), "P -1",
       {{"M1", {0, 0, 0}}, {"O1", {0.1234f, 0.2345f, 0.1456f}}}, 2.6f, 180.0},
      {make_cell(3.1f, 17.3f, 4.9f, 90, 90, 90, "A"), "P 1",
       {{"M1", {0.2f, 0.3f, 0.4f}}, {"O1", {0.2f + 1.7f / 3.1f, 0.3f, 0.4f}}, {"O2", {0.2f, 0.3f + 1.3f / 17.3f, 0.4f}}},
       2.0f, 90.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    const Outputs out = run_all(c.dmax, c.dmax, c.cell, make_group(c.group), make_atoms(c.sites, 0.0001f));
    ASSERT_FALSE(Geometry_Error);
    int exact = 0;
    for (const auto& l : out.listing) {
      // "    ( O1   )-( M1   )-( O1   ): 180.00(7)": three labels, the angle and its sigma.
      const auto colon = l.find("): ");
      if (l.rfind("    (", 0) != 0 || colon == std::string::npos || l.find(")-(") == std::string::npos) continue;
      const double v = std::stod(l.substr(colon + 3, l.find('(', colon + 3) - colon - 3));
      if (v == c.exact) ++exact;
      for (double round : {0.0, 90.0, 180.0}) EXPECT_FALSE(v != round && std::abs(v - round) < 0.05) << l;
    }
    EXPECT_GE(exact, 1);
  }
}

TEST(GeometryRestraints, Options) {
  const auto cell = make_cell(5.464617f, 5.464617f, 5.464617f, 90, 90, 90, "A");
  const auto group = make_group("F m -3 m");
  const auto atoms = make_atoms({{"Ca1", {0, 0, 0}}, {"F2", {0.25f, 0.25f, 0.25f}}});

  // No angles: no angle header, no help line, no angle restraint; distances unchanged.
  Outputs out = run_all(2.5f, 0.0f, cell, group, atoms);
  EXPECT_EQ(count_prefix(out.listing, "   -  Angles around atom:"), 0);
  EXPECT_EQ(count_prefix(out.restraints, "=> Help for possible angle"), 0);
  EXPECT_TRUE(contains(out.restraints, "=> Total number of possible angle restraints:     0"));
  EXPECT_TRUE(contains(out.restraints, "DFIX   2.36625  0.00773  Ca1  F2"));
  EXPECT_EQ(std::find(out.cif.begin(), out.cif.end(), "   _geom_angle") , out.cif.end());

  // Only angles of at least 120 degrees become restraints; the CIF keeps every angle above 45.
  out = run_all(2.5f, 2.5f, cell, group, atoms, std::nullopt, 120.0f);
  const int lines = count_prefix(out.restraints, "F2     Ca1     F2") + count_prefix(out.restraints, "Ca1");
  EXPECT_EQ(lines, 1);  // the one 180-degree pair whose first atom is untransformed
  EXPECT_TRUE(contains(out.restraints, "=> Total number of possible angle restraints:     1"));
  EXPECT_EQ(count_prefix(out.cif, "F2 Ca1 F2 ") + count_prefix(out.cif, "Ca1 F2 Ca1 "), 34);

  // No distance restraint beyond rdmax.
  out = run_all(2.5f, 0.0f, cell, group, atoms, 2.0f);
  EXPECT_TRUE(contains(out.restraints, "=> Total number of independent distances:     0"));

  // The default restraints file name, and a listing unit of 0 that writes nothing.
  const std::string dir = test_scratch::Dir();
  const std::string here = platform::Current_Directory();
  ASSERT_TRUE(platform::Change_Directory(dir));
  Distances_Angles_Restraints(2.5f, 0.0f, cell, group, atoms, 0, 34);
  platform::Change_Directory(here);
  EXPECT_TRUE(std::filesystem::exists(dir + std::string(Default_Restraints_File)));
  EXPECT_EQ(Neighbour_Table.Neighbour_Count, (std::vector<int>{8, 4}));

  // A restraints file that cannot be opened is reported; the neighbours are still found.
  const std::string missing = dir + "no_such_dir/r.tpcr";
  Distances_Angles_Restraints(2.5f, 2.5f, cell, group, atoms, std::nullopt, 34, std::nullopt, missing);
  EXPECT_TRUE(Geometry_Error);
  EXPECT_EQ(trimmed(Geometry_Error_Message), " => The restraints file cannot be opened: " + missing);
  EXPECT_EQ(Neighbour_Table.Neighbour_Count, (std::vector<int>{8, 4}));
  EXPECT_FALSE(platform::Unit_Connected(34));
}

TEST(GeometryRestraints, LimitsAndRepeatedLines) {
  // One atom in P1, cubic edge 3: the six images at exactly dmax are neighbours.
  const auto p1 = make_group("P 1");
  auto cell = make_cell(3, 3, 3, 90, 90, 90, "A");
  Distances_Angles_Restraints(3.0f, 0.0f, cell, p1, make_atoms({{"X", {0.1f, 0.2f, 0.3f}}}));
  EXPECT_EQ(Neighbour_Table.Max_Neighbours, 421);
  EXPECT_EQ(Neighbour_Table.Neighbour_Count[0], 6);
  // Two atoms 0.0009 A apart are not neighbours; 0.0015 A apart they are.
  cell = make_cell(1, 1, 1, 90, 90, 90, "A");
  Distances_Angles_Restraints(0.5f, 0.0f, cell, p1, make_atoms({{"A", {0.1f, 0.1f, 0.1f}}, {"B", {0.1009f, 0.1f, 0.1f}}}));
  EXPECT_EQ(Neighbour_Table.Neighbour_Count, (std::vector<int>{0, 0}));
  Distances_Angles_Restraints(0.5f, 0.0f, cell, p1, make_atoms({{"A", {0.1f, 0.1f, 0.1f}}, {"B", {0.1015f, 0.1f, 0.1f}}}));
  EXPECT_EQ(Neighbour_Table.Neighbour_Count, (std::vector<int>{1, 1}));

  // Labels that share their first four characters and bonds that print the same: one line.
  cell = make_cell(5, 5, 5, 90, 90, 90, "A");
  const auto atoms = make_atoms({{"Si1", {0, 0, 0}}, {"Oxy1", {0.2f, 0, 0}}, {"Oxy12", {0, 0.2f, 0}}});
  Outputs out = run_all(1.5f, 0.0f, cell, p1, atoms);
  EXPECT_TRUE(contains(out.restraints, "=> Total number of independent distances:     2"));
  EXPECT_EQ(count_prefix(out.restraints, "DFIX "), 2);
  EXPECT_TRUE(contains(out.restraints, "DFIX   1.00000  0.00707  Si1  Oxy1"));
  EXPECT_TRUE(contains(out.restraints, "DFIX   1.41421  0.00707  Oxy1  Oxy12"));
  // Whole labels in the CIF loops, never cut to four characters.
  EXPECT_TRUE(contains(out.cif, "Si1  Oxy12  1.000(7)      1_555 ?"));
}

TEST(GeometryRestraints, TooManyNeighboursClosesTheRestraintsFile) {
  // Edge 0.5 and dmax 1: room for trunc(2.5^3) = 15 neighbours, 32 lie within reach.
  const auto cell = make_cell(0.5f, 0.5f, 0.5f, 90, 90, 90, "A");
  const Outputs out = run_all(1.0f, 1.0f, cell, make_group("P 1"), make_atoms({{"Fe1", {0, 0, 0}}}));
  EXPECT_TRUE(Geometry_Error);
  EXPECT_EQ(trimmed(Geometry_Error_Message), " => Too many distances around atom:  Fe1");
  EXPECT_EQ(Neighbour_Table.Neighbour_Count[0], 0);
  EXPECT_EQ(Neighbour_Table.Neighbour_Distance(15, 1) > 0.0f, true);
  // The restraints file is complete and closed; the CIF loops are not written.
  EXPECT_TRUE(contains(out.restraints, "=> Total number of possible angle restraints:     0"));
  EXPECT_EQ(std::find(out.cif.begin(), out.cif.end(), "loop_") + 1,
            std::find(out.cif.begin(), out.cif.end(), "    _symmetry_equiv_pos_as_xyz   #<--must include 'x,y,z'"));
  EXPECT_EQ(count_prefix(out.cif, "   _geom_"), 0);
}

}  // namespace
