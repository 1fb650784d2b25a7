// Listings of distances and angles around atoms, distances in P1 with the neighbour matrix,
// the neighbour table filled and updated without a listing.
#include "crystal/QZTV_Geometry.h"
#include "crystal/tests/test_support.h"
#include "numerics/QZTV_Strings.h"
#include "platform/units.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace geometry_listings_test {

namespace {

using namespace QZTV_Geometry;
using crystal_test::make_cell;
using crystal_test::make_group;

// Only the label and the fractional position are set here; the other fields of each atom keep what
// Allocate_Atom_List gave them. Sites keep their order, so the first site is atom 1 in the 1-based
// tables and listings.
QZTV_Atoms::Atom_Set_Type make_atoms(std::vector<std::pair<std::string, Vec3>> sites) {
  QZTV_Atoms::Atom_Set_Type atoms;
  QZTV_Atoms::Allocate_Atom_List(int(sites.size()), atoms);
  for (std::size_t i = 0; i < sites.size(); ++i) {
    atoms.Atom[i].Label = sites[i].first;
    atoms.Atom[i].X = sites[i].second;
  }
  return atoms;
}

// The writer gets a unit number and writes to it as a listing would; the lines come back with
// trailing blanks cut. Leading blanks survive, so the expected strings below include their
// indentation.
template <class Writer>
std::vector<std::string> output_of(Writer write) {
  std::vector<std::string> lines = crystal_test::unit_output(41, "listing.txt", write);
  for (auto& l : lines) l = std::string(QZTV_Strings::Trim(l));
  return lines;
}

// Columns count from 1: column 85 keeps 84 characters and puts the text right after them. A line
// that is already longer would be cut, so the column must lie beyond the end of the text passed
// in.
std::string at_column(std::string line, std::size_t column, const std::string& text) {
  line.resize(column - 1, ' ');
  return line + text;
}

// In a 3 Å cube with a limit of 3.1, the atom sees only its six images across the cell faces; the
// next shell lies at 3√2 = 4.243. Results are read from the global Neighbour_Table, which each
// filling call overwrites, so the checks must follow their call directly.
TEST(GeometryListing, OneAtomInACubicCell) {
  const auto cell = make_cell(3, 3, 3, 90, 90, 90);
  const auto p1 = make_group("P 1");
  const auto atoms = make_atoms({{"Fe1", {0, 0, 0}}});
  const auto lines = output_of([&](int u) { List_Distances_Angles(3.1f, 3.1f, cell, p1, atoms, u); });
  ASSERT_FALSE(Geometry_Error);
  EXPECT_EQ(Neighbour_Table.Max_Neighbours, 465);
  ASSERT_EQ(Neighbour_Table.Neighbour_Count, std::vector<int>{6});
  // The shifts rise in order with the third index running fastest, and row n of the table must
  // hold shift n. Changing the nesting of the search loops would reorder the rows and break this
  // check and the line checks below.
  const Vec3 shifts[] = {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
  for (int n = 1; n <= 6; ++n) {
    EXPECT_FLOAT_EQ(Neighbour_Table.Neighbour_Distance(n, 1), 3.0f);
    EXPECT_EQ(Neighbour_Table.Neighbour_Translation(n, 1), shifts[n - 1]);
    EXPECT_EQ(Neighbour_Table.Neighbour_Operator(n, 1), 0);  // not written by this listing
    EXPECT_EQ(Neighbour_Table.Neighbour_Sigma(n, 1), 0.0f);
  }
  ASSERT_GE(lines.size(), 40u);
  EXPECT_EQ(lines[3], "    Distances less than  3.1000  to atom: Fe1    0.0000  0.0000  0.0000");
  EXPECT_EQ(lines[12], at_column("    1   1   1  (Fe1  )-(Fe1  ):   3.0000    -1.0000  0.0000  0.0000  (-1,0,0)", 85,
                                 "x,y,z"));
  EXPECT_EQ(lines[17], at_column("    1   1   1  (Fe1  )-(Fe1  ):   3.0000     1.0000  0.0000  0.0000  (1,0,0)", 85,
                                 "x,y,z"));
  EXPECT_EQ(lines[21], "   -  Angles around atom: Fe1    0.0000  0.0000  0.0000");
  // The first pair joins neighbours 1 and 2, at (-1,0,0) and (0,-1,0). Two sides of 3 at a right
  // angle give d13 = 3√2 = 4.2426, hence one angle of 90 and two of 45.
  const std::vector<std::string> first_pair{
      "",
      "     Atm-1   Atm-2   Atm-3            d12 =  3.0000  d23 =  3.0000   d13 =  4.2426",
      "    (Fe1  )-(Fe1  )-(Fe1  ):  90.000",
      "    (Fe1  )-(Fe1  )-(Fe1  ):  45.000",
      "    (Fe1  )-(Fe1  )-(Fe1  ):  45.000",
      "         (Fe1  ) : -1.0000  0.0000  0.0000  (Fe1  ) :  0.0000 -1.0000  0.0000"};
  // Six neighbours give 6·5/2 = 15 unordered pairs, each with one "Atm-1" heading, which is what
  // the count below relies on.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 24, lines.begin() + 30), first_pair);
  // 15 pairs; the pair of opposite neighbours is a straight line.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("Atm-1") != l.npos; }),
            15);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "    (Fe1  )-(Fe1  )-(Fe1  ): 180.000"), lines.end());

  // Without a unit the table is filled all the same; angles need a listing and a limit.
  List_Distances_Angles(3.1f, 0.0f, cell, p1, atoms);
  EXPECT_EQ(Neighbour_Table.Neighbour_Count, std::vector<int>{6});
  // 18 lines are the 12 heading lines plus six neighbours: the listing ends where the angle part
  // would begin.
  const auto no_angles = output_of([&](int u) { List_Distances_Angles(3.1f, 0.001f, cell, p1, atoms, u); });
  EXPECT_EQ(no_angles.size(), 18u);

  // List_Distances: smaller shift bound, its own columns, no table.
  Deallocate_Neighbour_Table();
  const auto plain = output_of([&](int u) { List_Distances(u, 3.1f, cell, p1, atoms); });
  EXPECT_EQ(plain[9], " Orig. extr. p.equiv.           Distance     tx   ty   tz       x_ext   y_ext   z_ext");
  EXPECT_EQ(plain[12], at_column("    1   1   1   (Fe1  )-(Fe1  ):    3.0000  (-1,0,0)", 66, " -1.0000  0.0000  0.0000"));
  EXPECT_EQ(plain.size(), 18u);
  EXPECT_TRUE(Neighbour_Table.Neighbour_Count.empty());
}

// Under P -1 the atom at 0.1 has its nearest image at -0.1, which is 0.2·3·√3 = 1.04 Å away. That
// is beyond the limit of 1.0, but the operator block is written whether or not neighbours follow.
TEST(GeometryListing, OperatorBlocks) {
  const auto cell = make_cell(3, 3, 3, 90, 90, 90);
  const auto atoms = make_atoms({{"Fe1", {0.1f, 0.1f, 0.1f}}});
  const auto pm1 = make_group("P -1");
  // This listing starts with a blank line and List_Distances does not, so the same heading is at
  // index 1 here and at index 0 in the second call.
  auto lines = output_of([&](int u) { List_Distances_Angles(1.0f, 0.0f, cell, pm1, atoms, u); });
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], " => Symmetry operators combined with inversion centre:");
  // The 35 blanks put a lone operator in the right-hand field, the same column 36 where the second
  // operator of a pair starts below.
  EXPECT_EQ(lines[2], std::string(35, ' ') + " => SYMM( 2): -x,-y,-z");
  EXPECT_EQ(lines[3], "");
  lines = output_of([&](int u) { List_Distances(u, 1.0f, cell, pm1, atoms); });
  EXPECT_EQ(lines[0], " => Symmetry operators combined with inversion centre:");
  EXPECT_EQ(lines[1], std::string(35, ' ') + " => SYMM( 2): -x,-y,-z");

  // 24 reduced operators: 25 .. 48 two to a line, twelve lines.
  const auto group = make_group("P m -3 m");
  ASSERT_EQ(group.Reduced_Count, 24);
  lines = output_of([&](int u) { List_Distances(u, 1.0f, cell, group, atoms); });
  for (int k = 1; k <= 12; ++k) {
    // Line k holds operators j and j + 1: k = 1 gives 25 and 26, k = 12 gives 47 and 48. Operator
    // numbers count from 1 and Operator_Texts from 0, hence the j - 1 when fetching the text.
    const int j = 24 + 2 * k - 1;
    const std::string left = " => SYMM(" + std::to_string(j) + "): " +
                             std::string(QZTV_Strings::Trim(group.Operator_Texts[std::size_t(j - 1)]));
    const std::string right = " => SYMM(" + std::to_string(j + 1) + "): " +
                              std::string(QZTV_Strings::Trim(group.Operator_Texts[std::size_t(j)]));
    EXPECT_EQ(lines[std::size_t(k)], at_column(left, 36, right)) << k;
  }
  EXPECT_EQ(lines[13], "");  // the per-atom header follows
  EXPECT_EQ(lines[15], "    -------------------------------------------------------------------");
}

// Within 4.0 Å each ion has 6 of the other kind at 5.64 / 2 = 2.82 and 12 of its own at 5.64 / √2
// = 3.99, which makes the 18 expected. A limit slightly below 3.99 would lose the whole second
// shell.
TEST(GeometryListing, RockSaltAgreesWithTheRestraintsSearch) {
  const auto cell = make_cell(5.64f, 5.64f, 5.64f, 90, 90, 90, "A");
  const auto group = make_group("F m -3 m");
  const auto atoms = make_atoms({{"Na", {0, 0, 0}}, {"Cl", {0.5f, 0.5f, 0.5f}}});
  // Rows are sorted by atom and then distance because the two searches need not meet the
  // neighbours in the same order. Distances are still compared exactly, so both must arrive at the
  // same float values.
  auto sorted_rows = [](int i) {
    std::vector<std::pair<int, float>> row;
    for (int n = 1; n <= Neighbour_Table.Neighbour_Count[std::size_t(i - 1)]; ++n)
      row.push_back({Neighbour_Table.Neighbour_Atom(n, i), Neighbour_Table.Neighbour_Distance(n, i)});
    std::sort(row.begin(), row.end());
    return row;
  };
  Distances_Angles_Restraints(4.0f, 0.0f, cell, group, atoms);
  // The rows are copied out now, since the next call refills the same global table.
  const auto na = sorted_rows(1), cl = sorted_rows(2);
  List_Distances_Angles(4.0f, 3.0f, cell, group, atoms);
  ASSERT_FALSE(Geometry_Error);
  EXPECT_EQ(sorted_rows(1), na);
  EXPECT_EQ(sorted_rows(2), cl);
  EXPECT_EQ(na.size(), 18u);
  // The translations hold the centring vector: the image is the atom moved by it.
  for (int n = 1; n <= Neighbour_Table.Neighbour_Count[0]; ++n) {
    const Vec3 t = Neighbour_Table.Neighbour_Translation(n, 1);
    // An F centring vector has either no half or two halves, such as (0, ½, ½). The distances to
    // the nearest integers therefore add up to 0 or to 1; a sum of ½ would mean a translation that
    // is not a lattice vector.
    const float frac = std::fabs(t[0] - std::round(t[0])) + std::fabs(t[1] - std::round(t[1])) +
                       std::fabs(t[2] - std::round(t[2]));
    EXPECT_TRUE(frac < 1e-6f || std::fabs(frac - 1.0f) < 1e-6f) << n;
  }
}

// Two atoms in a 0.5 Å cell have far more images within 1.0 Å than a row can hold. The message
// carries only five characters of the label, so Fe1234 appears as Fe123.
TEST(GeometryListing, TooManyNeighbours) {
  const auto cell = make_cell(0.5f, 0.5f, 0.5f, 90, 90, 90);
  const auto atoms = make_atoms({{"Fe1234", {0, 0, 0}}, {"O", {0.5f, 0.5f, 0.5f}}});
  List_Distances_Angles(1.0f, 0.0f, cell, make_group("P 1"), atoms);
  EXPECT_TRUE(Geometry_Error);
  EXPECT_EQ(std::string(QZTV_Strings::Trim(Geometry_Error_Message)), " => Too many distances around atom: Fe123");
  // The counts stay at zero although the last slot of row 1 was written: the search filled the
  // row, then gave up before recording a count. After an error the rows must not be read by their
  // counts.
  EXPECT_EQ(Neighbour_Table.Neighbour_Count, (std::vector<int>{0, 0}));
  EXPECT_GT(Neighbour_Table.Neighbour_Distance(Neighbour_Table.Max_Neighbours, 1), 0.0f);
}

// ---------------------------------------------------------------------------------------

QZTV_Atoms::Cell_Atom_Table_Type make_table(std::vector<std::pair<std::string, Vec3>> sites, float room_for) {
  QZTV_Atoms::Cell_Atom_Table_Type table;
  QZTV_Atoms::Allocate_Cell_Atom_Table(int(sites.size()), 1, room_for, table);
  for (std::size_t i = 0; i < sites.size(); ++i) {
    table.Labels[i] = sites[i].first;
    table.Xyz[i] = sites[i].second;
  }
  return table;
}

TEST(GeometryP1, NeighboursMatrixAndDistinctDistances) {
  const auto p1 = make_group("P 1");
  auto table = make_table({{"Fe_1", {0, 0, 0}}}, 4.1f);
  const auto lines = output_of([&](int u) { P1_dist(4.1f, make_cell(4, 4, 4, 90, 90, 90), p1, table, u); });
  ASSERT_FALSE(Geometry_Error);
  EXPECT_EQ(table.Neighbour_Count[0], 6);
  EXPECT_EQ(table.Distinct_Count, 1);
  EXPECT_FLOAT_EQ(table.Distance_List[0], 4.0f);
  // Each name is cut at "_" and padded to four columns, so Fe_1 enters as "Fe  ". All six
  // neighbours share this label and the distance 4.0, and count as one distinct distance.
  EXPECT_EQ(table.Distance_Labels[0], "Fe  Fe              ");
  EXPECT_EQ(table.Neighbour_Translation(1, 1), (Vec3{-1, 0, 0}));
  EXPECT_EQ(lines[3], "    Distances less than  4.1000  to atom: Fe_1    0.0000  0.0000  0.0000");
  EXPECT_EQ(lines[9], " Orig. extr.                    Distance     tx   ty   tz       x_ext   y_ext   z_ext");
  EXPECT_EQ(lines[12], at_column("    1   1   (Fe_1  )-(Fe_1  ):    4.0000  (-1,0,0)", 62, " -1.0000  0.0000  0.0000"));
  const std::vector<std::string> matrix{"", "", " -------------------", " Neighbouring matrix", " -------------------",
                                        "", "       1", "", "  1    6", ""};
  // Counted from the end, so the check does not depend on how many neighbour lines come before the
  // matrix.
  EXPECT_EQ(std::vector<std::string>(lines.end() - 10, lines.end()), matrix);

  // F centring: the twelve face diagonals of an atom with itself.
  table = make_table({{"Cu_1", {0, 0, 0}}}, 3.0f);
  // The centring vectors alone give these neighbours: (½,½,0) in a 4 Å cube is 2√2 = 2.828 away,
  // and the next shell at 4.0 is out of reach.
  P1_dist(3.0f, make_cell(4, 4, 4, 90, 90, 90), make_group("F m -3 m"), table);
  EXPECT_EQ(table.Neighbour_Count[0], 12);
  EXPECT_NEAR(table.Neighbour_Distance(1, 1), 2.828427f, 1e-5f);

  // One distinct Si-O distance whichever O and whichever end; none shared without "_".
  const auto cell = make_cell(4, 4, 4, 90, 90, 90);
  // Each O is 0.25·4 = 1.0 Å from Si, while the two O are 1.414 apart and beyond 1.1. Si thus
  // counts two neighbours and each O one.
  table = make_table({{"Si_1", {0, 0, 0}}, {"O_1", {0.25f, 0, 0}}, {"O_2", {0, 0.25f, 0}}}, 1.1f);
  P1_dist(1.1f, cell, p1, table);
  EXPECT_EQ(table.Distinct_Count, 1);
  EXPECT_EQ(table.Distance_Labels[0].substr(0, 8), "Si  O   ");
  EXPECT_EQ(table.Neighbour_Count, (std::vector<int>{2, 1, 1}));
  table = make_table({{"Si1", {0, 0, 0}}, {"O1", {0.25f, 0, 0}}, {"O2", {0, 0.25f, 0}}}, 1.1f);
  P1_dist(1.1f, cell, p1, table);
  // Whole labels now take part, and each direction counts by itself: Si1-O1, Si1-O2, O1-Si1 and
  // O2-Si1.
  EXPECT_EQ(table.Distinct_Count, 4);
  EXPECT_EQ(table.Distance_Labels[1].substr(0, 8), "Si1 O2  ");

  // Nothing within reach.
  table = make_table({{"Fe_1", {0, 0, 0}}}, 4.1f);
  P1_dist(3.9f, cell, p1, table);
  EXPECT_EQ(table.Neighbour_Count[0], 0);
  EXPECT_EQ(table.Distinct_Count, 0);
}

// A 1 Å cube has 122 images of the atom within 3 Å, enough to overflow both limits. The smaller of
// the packing limit and the room in the record stops the search.
TEST(GeometryP1, NeighbourLimits) {
  const auto p1 = make_group("P 1");
  const auto cell = make_cell(1, 1, 1, 90, 90, 90);
  auto count_lines = [](const std::vector<std::string>& lines) {
    // "):" occurs in neighbour lines such as "(X_1  )-(X_1  ):" and so tells them from the
    // headings.
    return std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("):") != l.npos; });
  };
  // The packing limit for dmax 3 is 3 nint(0.74048 (3 / 1.1)^3) = 45; the record holds 70.
  auto table = make_table({{"X_1", {0, 0, 0}}}, 5.0f);
  ASSERT_EQ(table.Neighbour_Index.ubound(1), 70);
  auto lines = output_of([&](int u) { P1_dist(3.0f, cell, p1, table, u); });
  EXPECT_TRUE(Geometry_Error);
  EXPECT_EQ(std::string(QZTV_Strings::Trim(Geometry_Error_Message)), "Too many connected atoms! in sub. P1_dist");
  EXPECT_EQ(count_lines(lines), 46);  // the line of the neighbour that overflowed is written
  EXPECT_EQ(table.Neighbour_Count[0], 0);
  // A record with room for 15 stops at 15, never writing past it.
  table = make_table({{"X_1", {0, 0, 0}}}, 3.0f);
  ASSERT_EQ(table.Neighbour_Index.ubound(1), 15);
  lines = output_of([&](int u) { P1_dist(3.0f, cell, p1, table, u); });
  EXPECT_TRUE(Geometry_Error);
  EXPECT_EQ(count_lines(lines), 16);
  // More distinct distances than the record lists.
  table = make_table({{"X_1", {0, 0, 0}}}, 3.0f);
  // Images at 1.000 and 1.414 lie within 1.5, one distance more than the shortened list can take.
  // Labels and distances are parallel lists and are shortened together.
  table.Distance_List.resize(1);
  table.Distance_Labels.resize(1);
  P1_dist(1.5f, cell, p1, table);
  EXPECT_TRUE(Geometry_Error);
  EXPECT_EQ(std::string(QZTV_Strings::Trim(Geometry_Error_Message)), "Too many distinct distances! in sub. P1_dist");
}

// ---------------------------------------------------------------------------------------

TEST(GeometryFill, FillAndUpdateAgreeWithAFreshFill) {
  const auto cell = make_cell(5.1f, 6.2f, 7.3f, 90, 105.5f, 90);
  const auto group = make_group("P 1 21/c 1");
  auto atoms = make_atoms({{"Fe1", {0.1f, 0.2f, 0.3f}}, {"O1", {0.3f, 0.05f, 0.45f}}, {"O2", {0.7f, 0.6f, 0.1f}},
                           {"O3", {0.45f, 0.8f, 0.9f}}});
  int max = 0;
  Allocate_Neighbour_Table(atoms.N_Atoms, group.Multiplicity, 3.2f, max);
  Clear_Module_Error();  // the fill reports, but leaves an earlier error standing
  Fill_Neighbour_Table(100, 3.2f, cell, group, atoms);
  ASSERT_FALSE(Geometry_Error);
  // Atom[1] is atom 2 for the 1-based call below. The position has to change first, because the
  // update works from the atom list as it stands.
  atoms.Atom[1].X = {0.62f, 0.41f, 0.18f};
  Update_Neighbour_Table_For_Atom(2, 100, 3.2f, cell, group, atoms);
  // A copy, because the global table is allocated and filled anew right after this.
  const Neighbour_Table_Type updated = Neighbour_Table;
  Allocate_Neighbour_Table(atoms.N_Atoms, group.Multiplicity, 3.2f, max);
  Fill_Neighbour_Table(100, 3.2f, cell, group, atoms);
  const Neighbour_Table_Type& fresh = Neighbour_Table;
  ASSERT_EQ(updated.Neighbour_Count, fresh.Neighbour_Count);
  for (int i = 1; i <= atoms.N_Atoms; ++i) {
    // An empty row would let the loop below pass without comparing anything.
    EXPECT_GT(fresh.Neighbour_Count[std::size_t(i - 1)], 0);
    for (int n = 1; n <= fresh.Neighbour_Count[std::size_t(i - 1)]; ++n) {
      // Entries are compared slot by slot and exactly, so the update must leave every row in the
      // order a fresh fill gives, including the rows of atoms that did not move.
      EXPECT_EQ(updated.Neighbour_Atom(n, i), fresh.Neighbour_Atom(n, i));
      EXPECT_EQ(updated.Neighbour_Operator(n, i), fresh.Neighbour_Operator(n, i));
      EXPECT_EQ(updated.Neighbour_Distance(n, i), fresh.Neighbour_Distance(n, i));
      EXPECT_EQ(updated.Neighbour_Translation(n, i), fresh.Neighbour_Translation(n, i));
    }
  }
  // The search is the one of the restraints listing with whole-cell shifts of its own.
  Distances_Angles_Restraints(3.2f, 0.0f, cell, group, atoms);
  EXPECT_EQ(Neighbour_Table.Neighbour_Count, fresh.Neighbour_Count);
}

// The images lie at 3.0 Å, exactly the limit, and are still counted. Unlike the listing in the
// first test, the fill records the operator, here the identity as number 1.
TEST(GeometryFill, OneAtomAndCapacity) {
  const auto cell = make_cell(3, 3, 3, 90, 90, 90);
  const auto atoms = make_atoms({{"Fe1", {0.5f, 0.5f, 0.5f}}});
  int max = 0;
  Allocate_Neighbour_Table(1, 1, 3.0f, max);
  Fill_Neighbour_Table(10, 3.0f, cell, make_group("P 1"), atoms);
  EXPECT_EQ(Neighbour_Table.Neighbour_Count[0], 6);
  for (int n = 1; n <= 6; ++n) EXPECT_EQ(Neighbour_Table.Neighbour_Operator(n, 1), 1);
  // A table too small stops with an error instead of writing past its rows.
  Neighbour_Table.Max_Neighbours = 4;
  Clear_Module_Error();
  Fill_Neighbour_Table(10, 3.0f, cell, make_group("P 1"), atoms);
  EXPECT_TRUE(Geometry_Error);
  EXPECT_EQ(Neighbour_Table.Neighbour_Count[0], 4);
  Deallocate_Neighbour_Table();
  // The error of the previous fill would otherwise still stand and hide whether a fill without any
  // table reports one itself.
  Clear_Module_Error();
  Fill_Neighbour_Table(10, 3.0f, cell, make_group("P 1"), atoms);
  EXPECT_TRUE(Geometry_Error);
}

}  // namespace

}  // namespace geometry_listings_test
