// Bond-valence sums and their report: an octahedron worked by hand, the bond-length limit, the
// atoms left out, the summary file, the caller's parameter lines, the tables that must describe
// the configuration, and published structures whose sums were worked by hand.
#include "bondvalence/QZTV_Bond_Valence.h"
#include "bondvalence/tests/test_support.h"
#include "crystal/QZTV_Geometry.h"
#include "crystal/tests/test_support.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <filesystem>

namespace sums_test {

using namespace QZTV_Bond_Valence;
using QZTV_Geometry::Neighbour_Table;
using bv_test::Config;
using bv_test::Set_Neighbours;

namespace {

using Sums = bv_test::BV;

std::string Message() { return std::string(QZTV_Strings::Trim(Bond_Valence_Error_Message)); }

// An iron(III) site in six oxide bonds of 2.0000(20) A, each oxide bridging two irons (FeO3).
BV_Atom_Config_Type Octahedron(const std::string& label = "Fe1") {
  auto A = Config({{label, "Fe", 3.0f, 1.0f, 1}, {"O1", "O", -2.0f, 1.0f, 3}});
  Species_From_Atom_List(A);
  Prepare_BV_Pairs(A);
  EXPECT_FALSE(Bond_Valence_Error_Flag);
  Set_Neighbours({std::vector<std::tuple<int, float, float>>(6, {2, 2.0f, 0.002f}),
                  std::vector<std::tuple<int, float, float>>(2, {1, 2.0f, 0.002f})});
  return A;
}

// The listing of Calc_BVS, and the summary file it wrote under the base name `base`.
struct Report {
  std::vector<std::string> listing;
  std::vector<std::string> summary;
};
Report Analyse(const BV_Atom_Config_Type& A, bool listing = true, std::optional<int> n_lines = std::nullopt,
           Parameter_Lines lines = std::nullopt) {
  const std::string base = test_scratch::Path("phase1");
  Report r;
  if (listing)
    r.listing = bv_test::Unit_Output("listing.dis", [&](int unit) { Calc_BVS(A, unit, n_lines, lines, base + "   "); });
  else
    Calc_BVS(A, std::nullopt, n_lines, lines, base);
  r.summary = bv_test::Read_Lines(base + "_sum.bvs");
  return r;
}

// The value of a summary-file index record.
float Index_Value(const std::string& record) { return std::stof(record.substr(80, 7)); }
// The bond-valence sum of a summary-file atom record.
float Sum_Value(const std::string& record) { return std::stof(record.substr(58, 12)); }

// Every record of the report of a worked octahedron: each bond 0.52134 valence units, the sum
// 3.128, the predicted length d0 - b ln(1/2) = 2.0155; each oxide takes two such bonds.
TEST_F(Sums, OctahedronReport) {
  const auto A = Octahedron("Fe1_oct");
  const Report r = Analyse(A);
  ASSERT_FALSE(Bond_Valence_Error_Flag) << Message();
  const std::string rule48 = "  " + std::string(48, '-'), rule67 = "    " + std::string(67, '-');
  const std::string bond = " (Fe1_)-(O1  ) :  2.0000(  20)   0.521(  3)";
  std::vector<std::string> expected{
      "", rule48, "  {--- BOND-VALENCE AND POLYHEDRA DISTORTIONS ---}", rule48, "",
      " Bond-Valence parameters (d0,B0) for Zachariasen formula:  s= exp{(d0-d)/B0}",
      "   (data read from internal table)", "",
      "   Type  1: FE+3 with type  2: O-2  d0= 1.759    B0= 0.370   => Reference: Brown and Altermatt, (1985), Acta "
      "Cryst. B41, 244-247 (empirical)",
      "   Cation (Eff. radius): FE+3( 0.640)      Anion  (Eff. radius): O-2 ( 1.400)", "",
      "", "", rule67, " => Bond-valence and coordination of atom: Fe1_ occupancy:  1.000(  0)", rule67, "",
      bond, bond, bond, bond, bond, bond, "",
      " Coordination number:     6      Eff.Coor. number:  6.00  for atom: Fe1_",
      " Average distance  :  2.0000(   8)  Distortion:     0.000 xE-04",
      " Predicted distance:  2.0155        Single bond-valence S= 0.500",
      "                                      Valence:    3.000",
      "                                         Sums:    3.128(  7)",
      " Deviation from the Valence Sum Rule (r1,%dev):   0.128   4.268",
      " {r1=Sumj(sij)-Vi, %dev=100abs(r1)/Vi} ",
      " Deviation from the Equal Valence Rule    (r2):   0.000",
      " {r2=<sij-<sij>>rms}",
      "", "", rule67, " => Bond-valence and coordination of atom: O1   occupancy:  1.000(  0)", rule67, "",
      " (O1  )-(Fe1_) :  2.0000(  20)   0.521(  3)", " (O1  )-(Fe1_) :  2.0000(  20)   0.521(  3)", "",
      " Coordination number:     2      Eff.Coor. number:  2.00  for atom: O1  ",
      " Average distance  :  2.0000(  14)  Distortion:     0.000 xE-04",
      " Predicted distance:  1.7590        Single bond-valence S= 1.000",
      "                                      Valence:   -2.000",
      "                                         Sums:    1.043(  4)",
      " Deviation from the Valence Sum Rule (r1,%dev):  -0.957  47.866",
      " {r1=Sumj(sij)-Vi, %dev=100abs(r1)/Vi} ",
      " Deviation from the Equal Valence Rule    (r2):   0.000",
      " {r2=<sij-<sij>>rms}",
      "", " => Lines concerning predicted average distances and single",
      "    bond-valence values, as well as the deviations from the",
      "    Equal Valence Rule,  apply only to those central atoms",
      "    having N coordination-atoms of the same chemical species. ",
      "    (The term 'single bond-valence' refers to the valence value",
      "    of a single bond for a regular polyhedron, so S=Valence/N)", "",
      "", " => The Old Global Instability Index (GII) is calculated with the atoms of the asymetric unit (Num_Atoms).",
      "    The normalized GII(a,b,c) below are calculated using the sum over asymmetric unit but multiplying ",
      "    differences by the multiplicity of the site. N_Atoms_UCell is the total number of atoms in the ",
      "    conventional unit cell. In all cases the result of the different expressions is multiplied by 100.0", ""};
  // Indices by hand: r1 = 0.12804 (Fe, mult 1) and -0.95732 (O, mult 3), 4 atoms in the cell.
  const std::vector<std::string> indices{
      " =>  Old Global Instability Index (  GII=SQRT{SUM{|BVS-abs(q)|^2}/Num_Atoms} ) =  68.30 /100",
      " =>  Normalized   GII(a)=       SUM {|BVS-abs(q)|  *mult}       /N_Atoms_UCell =  75.00 /100",
      " =>  Normalized   GII(b)=       SUM {|BVS-abs(q)|  *mult/abs(q)}/N_Atoms_UCell =  36.97 %",
      " =>  Normalized   GII(c)= SQRT{ SUM {|BVS-abs(q)|^2*mult}       /N_Atoms_UCell}=  83.15 /100"};
  expected.insert(expected.end(), indices.begin(), indices.end());
  EXPECT_EQ(r.listing, expected);

  std::vector<std::string> summary{
      "  Subroutine Calc_BVS (XQJ-JQV, version: March-2005)",
      "  Title: Summary of Bond-Valence calculations for file: " + test_scratch::Path("phase1") + ".kxq",
      "   Atom      Coord  D_aver Sigm   Distort(x10-4)    Valence    BVSum(Sigma)",
      "    Fe1_      6.00  2.0000(   8)         0.000       3.000       3.128(  7)",
      "    O1        2.00  2.0000(  14)         0.000      -2.000       1.043(  4)"};
  summary.insert(summary.end(), indices.begin(), indices.end());
  EXPECT_EQ(r.summary, summary);

  // Without a listing: the same indices, and no atom records in the summary.
  const Report quiet = Analyse(A, false);
  ASSERT_EQ(quiet.summary.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(quiet.summary.begin() + 3, quiet.summary.end()), indices);
  EXPECT_EQ(std::vector<std::string>(quiet.summary.begin(), quiet.summary.begin() + 3),
            std::vector<std::string>(summary.begin(), summary.begin() + 3));
}

// The limit (r_cation + r_anion) f, with f = 1 + Tol/100, or 1.2 for Tol up to 0.1 %: a bond
// exactly at the limit counts, one a step beyond does not.
TEST_F(Sums, BondLengthLimit) {
  for (const auto& [tol, f] : std::vector<std::pair<float, float>>{{20.0f, 1.2f}, {0.1f, 1.2f}, {0.0f, 1.2f}, {0.5f, 1.005f}}) {
    auto A = Octahedron();
    A.Tol = tol;
    const float limit = (A.Radius[0] + A.Radius[1]) * f;
    Set_Neighbours({{{2, limit, 0.0f}, {2, std::nextafter(limit, 10.0f), 0.0f}}, {{1, limit, 0.0f}}});
    const Report r = Analyse(A);
    EXPECT_EQ(std::count_if(r.listing.begin(), r.listing.end(),
                            [](const std::string& l) { return l.rfind(" (Fe1 )-(O1  ) :", 0) == 0; }),
              1)
        << tol;
  }
}

// Neighbours of the atom's own sign are passed over, also the nearest; an atom with no other
// neighbour is left out of the sums and of the summary, but counts in Num_Atoms.
TEST_F(Sums, AtomsLeftOut) {
  auto A = Config({{"Fe1", "Fe", 3.0f}, {"Fe2_long_label", "Fe", 3.0f}, {"O1", "O", -2.0f, 1.0f, 3}});
  Species_From_Atom_List(A);
  Prepare_BV_Pairs(A);
  Set_Neighbours({{{2, 1.5f, 0.0f}, {3, 2.0f, 0.0f}}, {{1, 1.5f, 0.0f}}, {{1, 2.0f, 0.0f}}});
  const Report r = Analyse(A);
  ASSERT_FALSE(Bond_Valence_Error_Flag);
  const auto at = std::find(r.listing.begin(), r.listing.end(), "  => Warning!! atom: Fe2_long_label       is non-coordinated");
  ASSERT_NE(at, r.listing.end());
  EXPECT_EQ(*(at + 1), "     Increase the tolerance factor for ionic radii");
  EXPECT_EQ(std::count_if(r.listing.begin(), r.listing.end(), [](const std::string& l) { return l.rfind(" (", 0) == 0; }),
            2);
  ASSERT_EQ(r.summary.size(), 9u);
  EXPECT_EQ(r.summary[3].substr(0, 8), "    Fe1 ");
  EXPECT_EQ(r.summary[4].substr(0, 8), "    O1  ");
  // s = exp(-0.241/0.37): Fe1 r1 = s - 3, O1 r1 = s - 2, over three atoms.
  const double s = std::exp(-0.241 / 0.37);
  EXPECT_NEAR(Index_Value(r.summary[5]), 100.0 * std::sqrt((std::pow(s - 3, 2) + std::pow(s - 2, 2)) / 3), 0.006);
}

// A neighbour of relative occupancy 0.5 counts once in N, half in Neff and in the sum; S
// divides by Neff.  Neighbours all of occupancy 0 leave S and the predicted length 0.
TEST_F(Sums, PartlyOccupiedNeighbours) {
  auto A = Config({{"Fe1", "Fe", 3.0f}, {"Fe2", "Fe", 3.0f}, {"O1", "O", -2.0f, 0.5f, 3}, {"O2", "O", -2.0f, 0.0f, 3}});
  Species_From_Atom_List(A);
  Prepare_BV_Pairs(A);
  Set_Neighbours({{{3, 2.0f, 0.002f}, {3, 2.0f, 0.002f}}, {{4, 2.0f, 0.0f}}, {{1, 2.0f, 0.002f}}, {{2, 2.0f, 0.0f}}});
  const Report r = Analyse(A);
  const auto line = [&](const std::string& head, int nth = 1) {
    for (const auto& l : r.listing)
      if (l.rfind(head, 0) == 0 && --nth == 0) return l;
    return std::string();
  };
  // Each bond 0.5 x 0.52134, its deviation 0.5 x 0.52134 x 0.002 / 0.37.
  EXPECT_EQ(line(" (Fe1 )-(O1  ) :"), " (Fe1 )-(O1  ) :  2.0000(  20)   0.261(  1)");
  EXPECT_EQ(line(" Coordination number:"), " Coordination number:     2      Eff.Coor. number:  1.00  for atom: Fe1 ");
  EXPECT_EQ(line(" Predicted distance:"), " Predicted distance:  1.3525        Single bond-valence S= 3.000");
  EXPECT_EQ(line("                                         Sums:"), "                                         Sums:    0.521(  2)");
  EXPECT_EQ(line(" Coordination number:", 2), " Coordination number:     1      Eff.Coor. number:  0.00  for atom: Fe2 ");
  EXPECT_EQ(line(" Predicted distance:", 2), " Predicted distance:  0.0000        Single bond-valence S= 0.000");
}

// The caller's lines replace the pair for the report, with reference 0; a count without lines
// only changes the heading; a failing line stops before anything is computed.
TEST_F(Sums, CallerParameterLines) {
  auto A = Octahedron();
  const std::vector<std::string> lines{"Fe+3 O-2 1.80 0.36"};
  Report r = Analyse(A, true, 1, lines);
  ASSERT_FALSE(Bond_Valence_Error_Flag);
  EXPECT_EQ(r.listing[6], "   (read from external conditions)");
  EXPECT_EQ(r.listing[8], "   Type  1: FE+3 with type  2: O-2  d0= 1.800    B0= 0.360   => Reference: Unknown");

  A = Octahedron();
  r = Analyse(A, true, 1);
  EXPECT_EQ(r.listing[6], "   (read from external conditions)");
  const std::string table_pair = "   Type  1: FE+3 with type  2: O-2  d0= 1.759    B0= 0.370   => Reference: Brown";
  EXPECT_EQ(r.listing[8].substr(0, table_pair.size()), table_pair);

  std::filesystem::remove(test_scratch::Path("phase1_sum.bvs"));
  const std::vector<std::string> bad{"Fe+3 O-2"};
  r = Analyse(A, true, 1, bad);
  EXPECT_EQ(Message(), "Cation-Anion D0,b parameters must be provided");
  EXPECT_EQ(r.listing.size(), 8u);  // the heading only
  EXPECT_FALSE(std::filesystem::exists(test_scratch::Path("phase1_sum.bvs")));
}

// Tables that do not describe the configuration are an error, never a read outside them.
TEST_F(Sums, TablesThatDoNotFit) {
  const std::vector<std::pair<std::function<void(BV_Atom_Config_Type&)>, std::string>> cases{
      {[](BV_Atom_Config_Type&) { Neighbour_Table.Atom_Count = 1; },
       " The neighbour table does not describe the atoms of the bond-valence configuration"},
      {[](BV_Atom_Config_Type&) { Neighbour_Table.Neighbour_Atom(2, 1) = 3; },
       " The neighbour table does not describe the atoms of the bond-valence configuration"},
      {[](BV_Atom_Config_Type& A) { A.Atom[1].Index[0] = 0; }, " The Atom O1 has no species number"},
      {[](BV_Atom_Config_Type&) { Pair_D0.allocate(1, 3, 1, 3, 0.0f); },
       " The pair tables are not set up for the species of this configuration"},
  };
  for (const auto& [spoil, message] : cases) {
    Init_Err_Bond_Valence();
    auto A = Octahedron();
    spoil(A);
    std::filesystem::remove(test_scratch::Path("phase1_sum.bvs"));
    Analyse(A);
    EXPECT_EQ(Message(), message);
    EXPECT_FALSE(std::filesystem::exists(test_scratch::Path("phase1_sum.bvs"))) << message;
  }
}

// No atoms in the cell leaves the indices nothing to divide by: they read 0.
TEST_F(Sums, IndicesWithoutAtomsInTheCell) {
  auto A = Octahedron();
  A.N_Atoms_UCell = 0.0f;
  const Report r = Analyse(A, false);
  ASSERT_EQ(r.summary.size(), 7u);
  EXPECT_EQ(Index_Value(r.summary[3]), 68.30f);
  for (int k = 4; k < 7; ++k) EXPECT_EQ(r.summary[std::size_t(k)].substr(80), "   0.00" + std::string(k == 5 ? " %" : " /100"));
}

// The summary file's name: summary.bvs in the working directory without a name; a file that
// cannot be created is reported, and the listing is still written.
TEST_F(Sums, SummaryFileName) {
  const auto A = Octahedron();
  const std::string dir = test_scratch::Path("");
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  Calc_BVS(A);
  const auto lines = bv_test::Read_Lines(dir + "summary.bvs");
  ASSERT_EQ(chdir(previous), 0);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[1], "  Title: Summary of Bond-Valence calculations ");

  const std::string missing = dir + "no_such_dir/phase1";
  const auto listing = bv_test::Unit_Output("listing.dis", [&](int unit) { Calc_BVS(A, unit, std::nullopt, std::nullopt, missing); });
  EXPECT_EQ(Message(), " The bond-valence summary file cannot be created: " + missing + "_sum.bvs");
  ASSERT_FALSE(listing.empty());
  EXPECT_EQ(listing.back().substr(0, 20), " =>  Normalized   GI");
}

// Published structures, their neighbours found by the distance listing, their sums worked by
// hand from the cells, coordinates and the table's parameters.
struct Structure {
  std::string name, group;
  std::array<float, 6> cell;
  std::vector<bv_test::Atom_Spec> atoms;
  std::vector<float> sums;
  std::vector<float> indices;  // when worked by hand
};

// NaCl with the cell edge a refined (variance sigma_a^2) and the central sodium's x as a second
// parameter: the six Na-Cl bonds of a/2 each carry sigma_a/2, all of the same shift, so the sum
// V = 6 s moves by dV = -(V / b0) da / 2, sigma_V = V sigma_a / (2 b0); x moves the bonds along x by
// +-a dx, which cancels in the sum.  Bonds taken as independent would give sqrt(6) s sigma_a / (2 b0),
// and would count x.  A table filled by hand, with no gradients, keeps that sum in quadrature.
TEST_F(Sums, SumDeviationThroughTheSharedParameters) {
  const float a = 5.6402f, sigma_a = 0.02f, sigma_x = 0.01f;
  QZTV_Geometry::Parameter_Dependence dep;
  dep.Parameter_Count = 2;
  dep.Variances = {double(sigma_a) * sigma_a, double(sigma_x) * sigma_x};
  dep.Coordinates.resize(2);
  dep.Coordinates[0][0] = {{1, 1.0}};
  for (int k = 0; k < 3; ++k) dep.Cell[std::size_t(k)] = {{0, 1.0}};
  auto A = bv_test::Structure_Config("F m -3 m", {a, a, a, 90, 90, 90},
                                     {{"Na1", "Na", 1.0f, 1.0f, 4, {0, 0, 0}}, {"Cl1", "Cl", -1.0f, 1.0f, 4, {0.5f, 0.5f, 0.5f}}},
                                     3.0f, &dep);
  ASSERT_FALSE(Bond_Valence_Error_Flag) << Message();
  const Report r = Analyse(A, true);
  const int na = A.Atom[0].Index[0], cl = A.Atom[1].Index[0];
  const double b0 = Pair_B0(na, cl), V = 6.0 * std::exp((double(Pair_D0(na, cl)) - a / 2.0) / b0);
  const long long want = std::llround(1000.0 * V * sigma_a / (2.0 * b0));
  ASSERT_GT(want, std::llround(1000.0 * std::sqrt(6.0) * V / 6.0 * sigma_a / (2.0 * b0)) + 5);
  const auto line = std::find_if(r.listing.begin(), r.listing.end(),
                                 [](const std::string& l) { return l.find("Sums:") != std::string::npos; });
  ASSERT_NE(line, r.listing.end());
  EXPECT_EQ(*line, platform::Format("(41X,A,F8.3,A,I3,A)", "Sums: ", float(V), "(", int(want), ")"));
  // Each bond sigma_a / 2, those along x with a sigma_x beside it.
  auto bonds = [&](const std::string& text) {
    return std::count_if(r.listing.begin(), r.listing.end(), [&](const std::string& l) { return l.find(text) == 1; });
  };
  const int along_x = int(std::lround(10000.0 * std::hypot(sigma_a / 2.0, a * sigma_x)));
  EXPECT_EQ(bonds("(Na1 )-(Cl1 ) :  2.8201( 100)"), 4);
  EXPECT_EQ(bonds(platform::Format("(A,I4,A)", "(Na1 )-(Cl1 ) :  2.8201(", along_x, ")")), 2);
  EXPECT_NE(r.summary[3].find(platform::Format("(A,I3,A)", "(", int(want), ")")), std::string::npos) << r.summary[3];
  // The average distance is a/2 whatever x does: sigma_a / 2, where the bonds in quadrature over N
  // would give sqrt(6 (sigma_a/2)^2 + 2 (a sigma_x)^2) / 6.
  const auto average = std::find_if(r.listing.begin(), r.listing.end(),
                                    [](const std::string& l) { return l.find(" Average distance") == 0; });
  ASSERT_NE(average, r.listing.end());
  EXPECT_EQ(average->substr(0, 34), " Average distance  :  2.8201( 100)");

  // The same bonds by hand: their deviations in quadrature.
  Set_Neighbours({std::vector<std::tuple<int, float, float>>(6, {2, a / 2, sigma_a / 2}),
                  std::vector<std::tuple<int, float, float>>(6, {1, a / 2, sigma_a / 2})});
  const Report by_hand = Analyse(A, true);
  const long long quadrature = std::llround(1000.0 * std::sqrt(6.0 * std::pow(V / 6.0 * sigma_a / (2.0 * b0), 2.0)));
  EXPECT_NE(by_hand.summary[3].find(platform::Format("(A,I3,A)", "(", int(quadrature), ")")), std::string::npos)
      << by_hand.summary[3];
}

TEST_F(Sums, PublishedStructures) {
  const std::vector<Structure> structures{
      {"NaCl", "F m -3 m", {5.6402f, 5.6402f, 5.6402f, 90, 90, 90},
       {{"Na1", "Na", 1.0f, 1.0f, 4, {0, 0, 0}}, {"Cl1", "Cl", -1.0f, 1.0f, 4, {0.5f, 0.5f, 0.5f}}}, {0.981f}, {}},
      {"MgO", "F m -3 m", {4.2112f, 4.2112f, 4.2112f, 90, 90, 90},
       {{"Mg1", "Mg", 2.0f, 1.0f, 4, {0, 0, 0}}, {"O1", "O", -2.0f, 1.0f, 4, {0.5f, 0.5f, 0.5f}}}, {1.967f}, {}},
      {"rutile", "P 42/m n m", {4.5937f, 4.5937f, 2.9587f, 90, 90, 90},
       {{"Ti1", "Ti", 4.0f, 1.0f, 2, {0, 0, 0}}, {"O1", "O", -2.0f, 1.0f, 4, {0.30478f, 0.30478f, 0}}},
       {4.068f, 2.034f}, {5.41f, 4.56f, 1.71f, 4.84f}},
      {"corundum", "R -3 c", {4.7589f, 4.7589f, 12.991f, 90, 90, 120},
       {{"Al1", "Al", 3.0f, 1.0f, 12, {0, 0, 0.35216f}}, {"O1", "O", -2.0f, 1.0f, 18, {0.30624f, 0, 0.25f}}},
       {2.753f, 1.835f}, {}},
  };
  for (const auto& s : structures) {
    SCOPED_TRACE(s.name);
    auto A = bv_test::Structure_Config(s.group, s.cell, s.atoms, 3.0f);
    ASSERT_FALSE(Bond_Valence_Error_Flag) << Message();
    const Report r = Analyse(A, true);
    ASSERT_FALSE(Bond_Valence_Error_Flag) << Message();
    for (std::size_t k = 0; k < s.sums.size(); ++k) EXPECT_NEAR(Sum_Value(r.summary[3 + k]), s.sums[k], 0.0015f) << k;
    for (std::size_t k = 0; k < s.indices.size(); ++k)
      EXPECT_NEAR(Index_Value(r.summary[3 + s.atoms.size() + k]), s.indices[k], 0.015f) << k;
  }
}

}  // namespace

}  // namespace sums_test
