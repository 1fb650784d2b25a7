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

namespace geometry_restraints_test {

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

// Standard deviation of a distance in a cubic cell of edge a to the image R x_j + t, for
// independent coordinate sigmas s and the sigma sl on each edge: d = a |dx|, the gradient in
// the coordinates of the central atom is -a u (u = dx / |dx|), in those of j a R^T u (summed
// when j is the central atom itself: an image by a translation alone has no spread from the
// coordinates), and in edge c dx_c^2 / |dx|.
double cubic_sigma(double a, const Vec3& dx, const Mat3I& r, bool same_atom, double s, double sl) {
  double n2 = 0, q = 0;
  for (float c : dx) {
    n2 += double(c) * c;
    q += std::pow(double(c), 4);
  }
  double coordinates = 0;
  for (int k = 0; k < 3; ++k) {
    double back = 0;
    for (int m = 0; m < 3; ++m) back += r[m][k] * double(dx[std::size_t(m)]) / std::sqrt(n2);
    const double own = double(dx[std::size_t(k)]) / std::sqrt(n2);
    coordinates += same_atom ? (back - own) * (back - own) : back * back + own * own;
  }
  return std::sqrt(s * s * a * a * coordinates + sl * sl * q / n2);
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
        for (int n = 1; n <= t.Neighbour_Count[std::size_t(i - 1)]; ++n) {
          if (std::fabs(t.Neighbour_Distance(n, i) - d) < 1e-3) {
            const int j = t.Neighbour_Atom(n, i), k = t.Neighbour_Operator(n, i);
            const auto& op = group.Operators[std::size_t(k - 1)];
            Vec3 dx = QZTV_Symmetry::Apply_Symop(op, atoms.Atom[std::size_t(j - 1)].X);
            for (int m = 0; m < 3; ++m)
              dx[m] += t.Neighbour_Translation(n, i)[m] - atoms.Atom[std::size_t(i - 1)].X[m];
            EXPECT_NEAR(t.Neighbour_Sigma(n, i), cubic_sigma(c.a, dx, op.Rotation, i == j, 0.001, 0.002), 2e-6);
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
// sd = a sqrt(2) 0.001 = 0.00773; F-F = a / sqrt(2) between images of one F by x,-y,-z, whose
// y and z both count twice: sd = 2 a 0.001 = 0.0109.  F-Ca-F across the centre is bent only by
// Ca, its images by the inversion staying on a line through the centre: 2 a 0.001 / d radians
// = 0.265 degrees.  (The other angles' deviations are those of the central differences of
// DeviationsPropagateThroughTheCovariance.)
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
                                        "     Atm-1   Atm-2   Atm-3            d12 = 2.366(8)        d23 = 2.366(8)        d13 = 3.864(11)",
                                        "    ( F2   )-( Ca1  )-( F2   ): 109.5(3)",
                                        "    ( Ca1  )-( F2   )-( F2   ): 35.26(19)",
                                        "    ( Ca1  )-( F2   )-( F2   ): 35.26(19)",
                                        "         ( F2   ) :  0.25000  0.25000  0.25000  ( F2   ) :  0.25000 -0.25000 -0.25000"};
  EXPECT_EQ(std::vector<std::string>(l.begin() + 20, l.begin() + 20 + long(angles.size())), angles);
  EXPECT_EQ(count_prefix(l, "    ( F2   )-( Ca1  )-( F2   ): 180.0(3)"), 4);
  EXPECT_EQ(count_prefix(l, "    ( F2   )-( Ca1  )-( F2   ): 70.5(3)"), 12);
  EXPECT_EQ(count_prefix(l, "    ( Ca1  )-( F2   )-( Ca1  ): 109.5(3)"), 6);

  // Restraints file: header, angle restraints with negative indices for improper operators, and
  // one distance restraint (every Ca-F bond prints the same).
  const std::vector<std::string>& r = out.restraints;
  ASSERT_GE(r.size(), 11u);
  EXPECT_EQ(r[0], " FILE with lines for soft distance and angle constraints (restraints).");
  EXPECT_EQ(r[5], " Accidental coincidences have also been excluded, check that in list of distances!");
  EXPECT_EQ(r[9], " this has to be performed by hand!");
  EXPECT_EQ(r[11], "=> Help for possible angle restraints around atom Ca1");
  EXPECT_EQ(r[12], "F2     Ca1     F2      1   4   0.0000  0.0000  0.0000   0.0000  0.0000  0.0000 109.47   0.34");
  EXPECT_TRUE(contains(r, "F2     Ca1     F2      1  -1   0.0000  0.0000  0.0000   0.0000  0.0000  0.0000 180.00   0.26"));
  EXPECT_TRUE(contains(r, "Ca1     F2     F2     -4   1   0.0000  0.0000  0.0000   0.0000  0.0000  0.0000  54.74   0.19"));
  EXPECT_TRUE(contains(r, "Ca1    F2      Ca1     1   1   0.0000  0.0000  0.0000   0.5000  0.5000  0.0000 109.47   0.31"));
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
      "AFIX   109.471    0.342  F2  Ca1  F2_2",
      "AFIX   180.000    0.265  F2  Ca1  F2_25",
      "AFIX    54.736    0.187  Ca1  F2  F2_26",
      "AFIX    54.736    0.187  Ca1  F2_26  F2",
      "AFIX    70.529    0.306  F2  Ca1  F2_26",
      "AFIX   109.471    0.306  Ca1  F2  Ca1_49"};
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
  EXPECT_TRUE(contains(c, "F2 Ca1 F2 109.5(3)       1_555    2_555 ?"));
  EXPECT_TRUE(contains(c, "Ca1 F2 Ca1 109.5(3)       1_555   49_555 ?"));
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

namespace propagation {

// A structure whose coordinates and cell are linear in a few parameters p: value = base + sum
// of multiplier p_m.  Distances and angles are worked in double from the direct metric, and
// their standard deviations by central differences in p over the covariance: a reference
// independent of the routine's own derivatives.
struct Model {
  std::array<double, 6> cell{};
  std::vector<std::array<double, 3>> x;
  Parameter_Dependence dep;

  std::array<double, 6> cell_at(const std::vector<double>& p) const {
    auto c = cell;
    for (std::size_t q = 0; q < 6; ++q)
      for (const auto& t : dep.Cell[q]) c[q] += t.Multiplier * p[std::size_t(t.Parameter)];
    return c;
  }
  std::array<double, 3> x_at(const std::vector<double>& p, int atom) const {
    auto v = x[std::size_t(atom - 1)];
    for (std::size_t k = 0; k < 3; ++k)
      for (const auto& t : dep.Coordinates[std::size_t(atom - 1)][k]) v[k] += t.Multiplier * p[std::size_t(t.Parameter)];
    return v;
  }
  // An image: atom, rotation and full translation.
  struct Image {
    int atom;
    Mat3I r;
    std::array<double, 3> t;
  };
  std::array<double, 3> at(const std::vector<double>& p, const Image& im) const {
    const auto v = x_at(p, im.atom);
    std::array<double, 3> z{};
    for (std::size_t i = 0; i < 3; ++i) z[i] = im.r[i][0] * v[0] + im.r[i][1] * v[1] + im.r[i][2] * v[2] + im.t[i];
    return z;
  }
  static double dot(const std::array<double, 6>& c, const std::array<double, 3>& u, const std::array<double, 3>& w) {
    const double r = 3.14159265358979323846 / 180.0;
    const double g[3][3] = {{c[0] * c[0], c[0] * c[1] * std::cos(c[5] * r), c[0] * c[2] * std::cos(c[4] * r)},
                            {c[0] * c[1] * std::cos(c[5] * r), c[1] * c[1], c[1] * c[2] * std::cos(c[3] * r)},
                            {c[0] * c[2] * std::cos(c[4] * r), c[1] * c[2] * std::cos(c[3] * r), c[2] * c[2]}};
    double s = 0;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) s += u[std::size_t(i)] * g[i][j] * w[std::size_t(j)];
    return s;
  }
  static std::array<double, 3> minus(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  }
  double distance(const std::vector<double>& p, const Image& a, const Image& b) const {
    const auto d = minus(at(p, b), at(p, a));
    return std::sqrt(dot(cell_at(p), d, d));
  }
  double angle(const std::vector<double>& p, const Image& apex, const Image& a, const Image& b) const {
    const auto c = cell_at(p);
    const auto u = minus(at(p, a), at(p, apex)), w = minus(at(p, b), at(p, apex));
    const double q = dot(c, u, w) / std::sqrt(dot(c, u, u) * dot(c, w, w));
    return std::acos(std::max(-1.0, std::min(1.0, q))) * 180.0 / 3.14159265358979323846;
  }
  template <class F>
  double sigma(F f) const {
    const std::size_t n = std::size_t(dep.Parameter_Count);
    std::vector<double> g(n), p(n, 0.0);
    const double h = 1e-5;
    for (std::size_t m = 0; m < n; ++m) {
      p[m] = h;
      const double up = f(p);
      p[m] = -h;
      g[m] = (up - f(p)) / (2 * h);
      p[m] = 0;
    }
    double v = 0;
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j) v += g[i] * g[j] * dep.Covariance[i * n + j];
    return std::sqrt(std::max(v, 0.0));
  }
};

QZTV_Cell_Metrics::Cell_Type cell_of(const Model& m) {
  return make_cell(float(m.cell[0]), float(m.cell[1]), float(m.cell[2]), float(m.cell[3]), float(m.cell[4]),
                   float(m.cell[5]), "A");
}

// The image of atom j (its label) that the listing shows at z.
Model::Image find_image(const Model& m, const QZTV_Symmetry::SpaceGroup_Type& g, int j, const Vec3& z) {
  for (int k = 0; k < g.Multiplicity; ++k) {
    const auto& op = g.Operators[std::size_t(k)];
    Model::Image im{j, op.Rotation, {double(op.Translation[0]), double(op.Translation[1]), double(op.Translation[2])}};
    const auto y = m.at(std::vector<double>(std::size_t(m.dep.Parameter_Count), 0.0), im);
    bool whole = true;
    std::array<double, 3> t{};
    for (std::size_t c = 0; c < 3; ++c) {
      t[c] = std::round(double(z[c]) - y[c]);
      whole = whole && std::fabs(double(z[c]) - y[c] - t[c]) < 2e-5;
    }
    if (!whole) continue;
    for (std::size_t c = 0; c < 3; ++c) im.t[c] += t[c];
    return im;
  }
  ADD_FAILURE() << "no image of atom " << j;
  return {};
}

// "....( a )-( i )-( b ): 109.47(12)" -> the value and its standard deviation as printed, and half
// a unit of the sigma's last digit; no parenthesis: sigma 0.
struct Printed {
  double value, sigma, half;
};
Printed printed(const std::string& text) {
  const auto open = text.find('(');
  const std::string v = text.substr(0, open);
  const auto point = v.find('.');
  const int decimals = point == std::string::npos ? 0 : int(v.size() - point - 1);
  const double unit = std::pow(10.0, -decimals);
  if (open == std::string::npos) return {std::stod(v), 0.0, 0.0};
  return {std::stod(v), std::stod(text.substr(open + 1)) * unit, 0.5 * unit};
}

}  // namespace propagation

// Distances and the three angles of every triangle against central differences over a full
// covariance, with coordinates and edges tied by multipliers and an atom met at both ends of
// bonds by the screw axis and the centre of P 1 21/c 1.
TEST(GeometryRestraints, DeviationsPropagateThroughTheCovariance) {
  using propagation::Model;
  Model m;
  m.cell = {5.1, 6.2, 7.3, 90, 105.5, 90};
  m.x = {{0.1, 0.2, 0.3}, {0.35, 0.05, 0.42}};
  auto& d = m.dep;
  d.Parameter_Count = 5;
  d.Coordinates.resize(2);
  d.Coordinates[0][0] = {{0, 1.0}};
  d.Coordinates[0][1] = {{1, 1.0}};
  d.Coordinates[1][2] = {{1, -0.5}, {2, 1.0}};  // tied to Fe1's y
  d.Coordinates[1][0] = {{2, 0.7}};
  d.Cell[0] = {{3, 1.0}};
  d.Cell[1] = {{3, 1.2}};  // a and b move together
  d.Cell[4] = {{4, 1.0}};
  const double L[5][5] = {{1.1e-3, 0, 0, 0, 0},
                          {0.4e-3, 0.9e-3, 0, 0, 0},
                          {-0.3e-3, 0.5e-3, 1.3e-3, 0, 0},
                          {0.2e-3, -0.1e-3, 0.3e-3, 2.0e-3, 0},
                          {0.01, 0.02, -0.01, 0.03, 0.05}};
  d.Covariance.assign(25, 0.0);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j)
      for (int k = 0; k < 5; ++k) d.Covariance[std::size_t(i * 5 + j)] += L[i][k] * L[j][k];
  const auto group = make_group("P 1 21/c 1");
  auto atoms = make_atoms({{"Fe1", {0.1f, 0.2f, 0.3f}}, {"O2", {0.35f, 0.05f, 0.42f}}});
  const auto cell = cell_of(m);

  const std::string lis = crystal_test::temp_file("propagated.lis");
  ASSERT_EQ(platform::Open_Unit(31, lis, crystal_test::new_file_options()), 0);
  Distances_Angles_Restraints(4.6f, 3.6f, cell, group, atoms, 31, std::nullopt, std::nullopt, std::nullopt,
                              std::nullopt, std::nullopt, &d);
  platform::Close_Unit(31);
  ASSERT_FALSE(Geometry_Error) << Geometry_Error_Message;
  const auto& t = Neighbour_Table;
  int distances = 0;
  for (int i = 1; i <= 2; ++i) {
    const Model::Image centre{i, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 0}};
    for (int n = 1; n <= t.Neighbour_Count[std::size_t(i - 1)]; ++n) {
      const int k = t.Neighbour_Operator(n, i);
      const auto& op = group.Operators[std::size_t(k - 1)];
      Model::Image im{t.Neighbour_Atom(n, i), op.Rotation, {}};
      for (std::size_t c = 0; c < 3; ++c) im.t[c] = double(op.Translation[c]) + double(t.Neighbour_Translation(n, i)[c]);
      const double want = m.sigma([&](const std::vector<double>& p) { return m.distance(p, centre, im); });
      EXPECT_NEAR(t.Neighbour_Sigma(n, i), want, 2e-4 * want + 1e-7) << i << " " << n;
      ++distances;
    }
  }
  EXPECT_GT(distances, 20);

  // Every angle block: the angle at the centre, at b and at a, then the two ends.
  const auto l = read_lines(lis);
  int angles = 0, centre_atom = 0;
  for (std::size_t k = 0; k + 4 < l.size(); ++k) {
    if (l[k].find("Angles around atom:") != std::string::npos) centre_atom = l[k].find("Fe1") != std::string::npos ? 1 : 2;
    if (l[k].find("Atm-1   Atm-2") == std::string::npos) continue;
    const std::string ends = l[k + 4];
    auto label_atom = [](const std::string& s, std::size_t at) { return s.compare(at, 5, "( Fe1") == 0 ? 1 : 2; };
    const std::size_t second = ends.find("(", 20);
    Vec3 za{}, zb{};
    std::sscanf(ends.c_str() + ends.find(':') + 1, "%f %f %f", &za[0], &za[1], &za[2]);
    std::sscanf(ends.c_str() + ends.find(':', second) + 1, "%f %f %f", &zb[0], &zb[1], &zb[2]);
    const Model::Image a = propagation::find_image(m, group, label_atom(ends, ends.find('(')), za);
    const Model::Image b = propagation::find_image(m, group, label_atom(ends, second), zb);
    const Model::Image c{centre_atom, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 0}};
    const Model::Image* apex[3][3] = {{&c, &a, &b}, {&b, &c, &a}, {&a, &c, &b}};
    for (int r = 0; r < 3; ++r) {
      const std::string& line = l[k + 1 + std::size_t(r)];
      const auto got = propagation::printed(trimmed(line.substr(line.find("): ") + 3)));
      const auto& q = apex[r];
      const double want = m.sigma([&](const std::vector<double>& p) { return m.angle(p, *q[0], *q[1], *q[2]); });
      EXPECT_NEAR(got.sigma, want, got.half + 0.01 * want) << line;
      ++angles;
    }
  }
  EXPECT_GT(angles, 30);
}

// Rock salt with one refined edge: Na-Cl = a/2 and Na-Na = a/sqrt(2) carry sigma(a)/2 and
// sigma(a)/sqrt(2), and every angle, which the cubic symmetry fixes, has none: it prints alone.
TEST(GeometryRestraints, WhatSymmetryFixesHasNoDeviation) {
  const double a = 5.6402, sa = 1.3e-4;
  Parameter_Dependence d;
  d.Parameter_Count = 1;
  d.Coordinates.resize(2);
  for (int q = 0; q < 3; ++q) d.Cell[std::size_t(q)] = {{0, 1.0}};
  d.Covariance = {sa * sa};
  const auto cell = make_cell(float(a), float(a), float(a), 90, 90, 90, "A");
  const auto group = make_group("F m -3 m");
  auto atoms = make_atoms({{"Na", {0, 0, 0}}, {"Cl", {0.5f, 0.5f, 0.5f}}}, 0.0f);
  const std::string lis = crystal_test::temp_file("rock_salt.lis");
  ASSERT_EQ(platform::Open_Unit(31, lis, crystal_test::new_file_options()), 0);
  Distances_Angles_Restraints(4.0f, 4.0f, cell, group, atoms, 31, std::nullopt, std::nullopt, std::nullopt,
                              std::nullopt, std::nullopt, &d);
  platform::Close_Unit(31);
  const auto& t = Neighbour_Table;
  int shells[2] = {0, 0};
  for (int i = 1; i <= 2; ++i)
    for (int n = 1; n <= t.Neighbour_Count[std::size_t(i - 1)]; ++n) {
      const bool near = t.Neighbour_Distance(n, i) < 3.0f;
      EXPECT_NEAR(t.Neighbour_Sigma(n, i), near ? sa / 2 : sa / std::sqrt(2.0), 1e-9);
      ++shells[near ? 0 : 1];
    }
  EXPECT_EQ(shells[0], 12);
  EXPECT_EQ(shells[1], 24);
  int angles = 0;
  for (const auto& line : read_lines(lis)) {
    const auto colon = line.find("): ");
    if (line.rfind("    (", 0) != 0 || colon == std::string::npos || line.find(")-(") == std::string::npos) continue;
    EXPECT_EQ(line.find('(', colon), std::string::npos) << line;
    ++angles;
  }
  EXPECT_GT(angles, 100);
}

}  // namespace geometry_restraints_test
