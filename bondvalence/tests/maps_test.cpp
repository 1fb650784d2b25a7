// Maps of a test ion over the cell: the bond-valence sum in rock salt worked by hand, the volume
// and favourable-position modes, the energy map at single points worked by hand, the map and
// grid files, and the failures.
#include "bondvalence/QZTV_Bond_Valence.h"
#include "bondvalence/tests/test_support.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

namespace maps_test {

using namespace QZTV_Bond_Valence;
using bv_test::Config;
using bv_test::Read_Lines;

namespace {

using Maps = bv_test::BV;

std::string Message() { return std::string(QZTV_Strings::Trim(Bond_Valence_Error_Message)); }

const std::array<float, 6> Rock_Salt_Cell{5.6402f, 5.6402f, 5.6402f, 90, 90, 90};
const std::vector<bv_test::Atom_Spec> Rock_Salt{{"Na1", "Na", 1.0f, 1.0f, 4, {0, 0, 0}},
                                                 {"Cl1", "Cl", -1.0f, 1.0f, 4, {0.5f, 0.5f, 0.5f}}};

struct Cell_And_Group {
  QZTV_Cell_Metrics::Cell_Type cell;
  QZTV_Symmetry::SpaceGroup_Type group;
};
Cell_And_Group Frame(std::string_view group, const std::array<float, 6>& c) {
  return {crystal_test::make_cell(c[0], c[1], c[2], c[3], c[4], c[5]), crystal_test::make_group(group)};
}

// The values of a .pgrid file after its header, checked against the layout of the grid writer.
std::vector<float> Grid_Values(const std::string& file, int nx, int ny, int nz, std::string_view title) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t head = 16 + 80 + 8 * 4 + 6 * 4;
  EXPECT_EQ(bytes.size(), head + 4u * nx * ny * nz) << file;
  if (bytes.size() < head) return {};
  std::array<std::int32_t, 12> ints{};
  std::memcpy(ints.data(), bytes.data(), 16);
  std::memcpy(ints.data() + 4, bytes.data() + 96, 32);
  EXPECT_EQ(ints, (std::array<std::int32_t, 12>{3, 0, 0, 0, 1, 0, 1, 3, nx, ny, nz, nx * ny * nz}));
  EXPECT_EQ(std::string(bytes.data() + 16, title.size()), title);
  EXPECT_EQ(bytes[95], '\n');
  std::vector<float> values((bytes.size() - head) / 4);
  std::memcpy(values.data(), bytes.data() + head, values.size() * 4);
  return values;
}

// Na+ on its own site in rock salt: six chlorides at a/2 = 2.8201 A, d0 2.15, b 0.37, give
// 6 exp((2.15 - 2.8201)/0.37) = 0.981; the other sodium sites are the test species and count
// for nothing.
TEST_F(Maps, BondValenceSumOfSodiumInRockSalt) {
  auto A = bv_test::Structure_Config("F m -3 m", Rock_Salt_Cell, Rock_Salt, 3.0f);
  const auto f = Frame("F m -3 m", Rock_Salt_Cell);
  const std::string root = test_scratch::Path("nacl");
  BVS_Map(A, f.group, f.cell, root + "  ", 4, 4, 4, "na+1", 4.0f);
  ASSERT_FALSE(Bond_Valence_Error_Flag) << Message();
  const double hand = 6 * std::exp((2.15 - 2.8201) / 0.37);
  const auto values = Grid_Values(root + "_bvs.pgrid", 4, 4, 4, "Bond Valence Map");
  ASSERT_EQ(values.size(), 64u);
  EXPECT_NEAR(values[0], hand, 2e-4);
  EXPECT_NEAR(values[0], 0.981, 5e-4);

  const auto lines = Read_Lines(root + ".map");
  ASSERT_GE(lines.size(), 20u);
  const std::vector<std::string> head{
      "BVS Map Calculations using Tarvolt Program",
      "BVS Map for species NA+1",
      "CELL       5.6402      5.6402      5.6402     90.000  90.000  90.000",
      "SPGR  F m -3 m",
      " => Global distance cutoff:    4.0000 angstroms",
      "",
      " Bond-Valence parameters (d0,B0) for Zachariasen formula:  s= exp{(d0-d)/B0}",
      "   (data read from internal table or provided by the user)",
      "",
      "   Type  1: NA+1 with type  2: CL-1 d0= 2.150    B0= 0.370   => Reference: Brese and O'Keeffe, (1991), Acta "
      "Cryst. B47, 192-197 (extrapolated)"};
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 10), head);
  const auto at = std::find(lines.begin(), lines.end(), "! List ot atoms  ");
  ASSERT_NE(at, lines.end());
  EXPECT_EQ(*(at + 1), "Atom Na1                0.00000     0.00000     0.00000     0.00000     1.00000");
  // The four sodium sites of the grid are the favourable positions, 4 A apart.
  const auto list = std::find(lines.begin(), lines.end(),
                              "! List ot favourable positions for inserting the species NA+1");
  ASSERT_NE(list, lines.end());
  std::set<std::string> positions;
  for (int r = 1; r <= 4; ++r) {
    const std::string& l = *(list + r);
    EXPECT_EQ(l.substr(0, 5), "#   " + std::to_string(r));
    EXPECT_EQ(l.substr(l.size() - 20), ")  Valence:    0.981");
    positions.insert(l.substr(18, 30));
  }
  EXPECT_EQ(positions, (std::set<std::string>{"   0.00000   0.00000   0.00000", "   0.50000   0.50000   0.00000",
                                              "   0.50000   0.00000   0.50000", "   0.00000   0.50000   0.50000"}));
  EXPECT_EQ(*(list + 5), "! Grid values: ndimx,ndimy,ndimz [0,ndimx-1] [0,ndimy-1] [0,ndimz-1]  ");
  EXPECT_EQ(*(list + 6), "GRID      4     4     4     0     3     0     3     0     3");
  EXPECT_EQ(*(list + 7), "DENSITY_MAP");
  ASSERT_EQ(lines.end() - (list + 8), 7);  // 64 values, ten a record
  EXPECT_EQ((list + 8)->size(), 140u);
  EXPECT_EQ((list + 8)->substr(0, 14), platform::Format("(E14.5)", values[0]));
  EXPECT_EQ(lines.back().size(), 56u);
}

// With delta only the points within delta of the valence (and no crowding) keep their sum, and
// their volume is the count times the cell volume over the points; ndimx 1 leaves room for one
// favourable position.
TEST_F(Maps, VolumeModeAndCandidateRoom) {
  auto A = bv_test::Structure_Config("F m -3 m", Rock_Salt_Cell, Rock_Salt, 3.0f);
  const auto f = Frame("F m -3 m", Rock_Salt_Cell);
  const std::string root = test_scratch::Path("vol");
  float volume = -1;
  BVS_Map(A, f.group, f.cell, root, 4, 4, 4, "NA+1", 4.0f, 0.05f, &volume);
  ASSERT_FALSE(Bond_Valence_Error_Flag) << Message();
  const auto values = Grid_Values(root + "_bvs.pgrid", 4, 4, 4, "Bond Valence Map");
  int kept = 0;
  for (float v : values) {
    if (v != 0.0f) {
      ++kept;
      EXPECT_NEAR(v, 0.981f, 5e-4f);
    }
  }
  EXPECT_EQ(kept, 4);
  const double cell_volume = std::pow(5.6402, 3);
  EXPECT_NEAR(volume, 4 * cell_volume / 64, 1e-3);
  const auto lines = Read_Lines(root + ".map");
  const auto at = std::find(lines.begin(), lines.end(), "");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Value of delta for volumen calculation:    0.0500"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      platform::Format("(A,F10.4,A)", "Available volume for ion mobility in the unit cell:", volume,
                                       " angstroms^3")),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Volume  fraction for ion mobility in the unit cell:    6.2500%"),
            lines.end());
  EXPECT_NE(at, lines.end());

  BVS_Map(A, f.group, f.cell, root, 1, 4, 4, "NA+1", 4.0f);
  const auto one = Read_Lines(root + ".map");
  const auto list = std::find(one.begin(), one.end(), "! List ot favourable positions for inserting the species NA+1");
  ASSERT_NE(list, one.end());
  EXPECT_EQ((list + 1)->substr(0, 5), "#   1");
  EXPECT_EQ(*(list + 2), "! Grid values: ndimx,ndimy,ndimz [0,ndimx-1] [0,ndimy-1] [0,ndimz-1]  ");
}

// On a finer grid the points near one site merge into one position (stored positions stay 0.8 A
// apart) and the list runs from the smallest deviation from the valence.
TEST_F(Maps, FavourablePositionsMergedAndOrdered) {
  auto A = bv_test::Structure_Config("F m -3 m", Rock_Salt_Cell, Rock_Salt, 3.0f);
  const auto f = Frame("F m -3 m", Rock_Salt_Cell);
  const std::string root = test_scratch::Path("fine");
  BVS_Map(A, f.group, f.cell, root, 16, 16, 16, "NA+1", 4.0f);
  const auto lines = Read_Lines(root + ".map");
  auto at = std::find(lines.begin(), lines.end(), "! List ot favourable positions for inserting the species NA+1");
  ASSERT_NE(at, lines.end());
  std::vector<std::array<float, 3>> x;
  std::vector<float> deviation;
  for (++at; at->rfind("#", 0) == 0; ++at) {
    std::array<float, 3> p{};
    ASSERT_EQ(platform::Read(at->substr(18, 30), "(3F10.5)", p[0], p[1], p[2]), 0);
    x.push_back(p);
    deviation.push_back(std::fabs(std::stof(at->substr(at->size() - 8)) - 1.0f));
  }
  ASSERT_GE(x.size(), 4u);
  EXPECT_LE(x.size(), 16u);
  EXPECT_TRUE(std::is_sorted(deviation.begin(), deviation.end()));
  for (std::size_t i = 0; i < x.size(); ++i)
    for (std::size_t j = 0; j < i; ++j) {
      double d2 = 0;
      for (int k = 0; k < 3; ++k) d2 += std::pow((x[i][k] - x[j][k]) * 5.6402, 2);
      EXPECT_GE(std::sqrt(d2), 0.8 - 1e-4) << i << " " << j;
    }
}

TEST_F(Maps, Failures) {
  auto A = bv_test::Structure_Config("F m -3 m", Rock_Salt_Cell, Rock_Salt, 3.0f);
  const auto f = Frame("F m -3 m", Rock_Salt_Cell);
  const std::string root = test_scratch::Path("none");
  BVS_Map(A, f.group, f.cell, root, 4, 4, 4, "K+1", 4.0f);
  EXPECT_EQ(Message(), "The point atom K+1 is not in the Species Table");
  Init_Err_Bond_Valence();
  BVS_Map(A, f.group, f.cell, root, 0, 4, 4, "NA+1", 4.0f);
  EXPECT_FALSE(Bond_Valence_Error_Flag);
  EXPECT_FALSE(std::filesystem::exists(root + ".map") || std::filesystem::exists(root + "_bvs.pgrid"));

  // A map file that cannot be created: no grid file either.
  const std::string missing = test_scratch::Path("no_such_dir/x");
  BVS_Map(A, f.group, f.cell, missing, 2, 2, 2, "NA+1", 4.0f);
  EXPECT_EQ(Message(), " The map file cannot be created: " + missing + ".map");
}

TEST_F(Maps, SpeciesRadius) {
  const std::vector<std::pair<std::string, float>> cases{
      {"H+1", 0.37f}, {"H+1 ", 0.37f}, {"FE+3", 1.26f}, {"XX+1", 1.0f}, {"AR-0", 1.0f}, {"KR-0", 1.0f},
      {"DU-1", 1.0f}, {"fe+3", 1.0f}};
  for (const auto& [text, expected] : cases) {
    float r = -1;
    Species_Radius(text, r);
    EXPECT_EQ(r, expected) << text;
  }
}

// A lithium ion in a 10 A cubic P1 cell, a second cation at (0.2, 0, 0) and an oxide at (0, 0.2, 0).
const std::array<float, 6> Box{10, 10, 10, 90, 90, 90};
BV_Atom_Config_Type Lithium_Box(const std::string& cation, float charge) {
  return bv_test::Structure_Config("P 1", Box,
                                   {{"Li1", "Li", 1.0f, 1.0f, 1, {0.5f, 0.5f, 0.5f}},
                                    {cation + "1", cation, charge, 1.0f, 1, {0.2f, 0, 0}},
                                    {"O1", "O", -2.0f, 1.0f, 1, {0, 0.2f, 0}}},
                                   3.0f);
}

// Lithium as test ion in a large cubic P1 cell, a sodium ion and an oxide each 2 A from the
// origin.  At the origin: the oxide's Morse term D0 [(exp(alpha (Rmin - 2)) - 1)^2 - 1] and the
// sodium's screened Coulomb term 14.399645 x 1 x 1 / sqrt(1 x 3) x (erfc(2/rho)/2 - erfc(3/rho)/3),
// rho = 0.74 (r_Li + r_Na), with the pair parameters of the energy tables.
TEST_F(Maps, EnergyAtAPointWorkedByHand) {
  const std::array<float, 6> c = Box;
  auto A = Lithium_Box("Na", 1.0f);
  ASSERT_EQ(A.Species, (std::vector<std::string>{"LI+1", "NA+1", "O-2 "}));
  Prepare_BVEL_Pairs(A, std::nullopt, std::nullopt, true);
  ASSERT_FALSE(Bond_Valence_Error_Flag) << Message();
  const auto f = Frame("P 1", c);
  const std::string root = test_scratch::Path("lio");
  float volume = 0, e_min = 0;
  int pixels = -1;
  platform::Array3<float> grid;
  BVEL_Map(A, f.group, f.cell, root, 5, 5, 5, "Li+1", 3.0f, 0.0f, &volume, &e_min, &pixels, false, &grid);
  ASSERT_FALSE(Bond_Valence_Error_Flag) << Message();

  const double D0 = BVEL_D0(1, 3), Rmin = BVEL_Rmin(1, 3), alpha = BVEL_Alpha(1, 3);
  const double morse = D0 * (std::pow(std::exp(alpha * (Rmin - 2.0)) - 1, 2) - 1);
  const double rho = 0.74 * (A.Radius[0] + A.Radius[1]);
  const double coulomb = 14.399645 / std::sqrt(3.0) * (std::erfc(2 / rho) / 2 - std::erfc(3 / rho) / 3);
  ASSERT_EQ(grid.ubound(1), 5);
  EXPECT_NEAR(grid(1, 1, 1), morse + coulomb, 2e-5 * std::fabs(morse + coulomb) + 1e-6);
  // (0.2, 0, 0) sits on the sodium: only the Coulomb term at 0.0001 A and the oxide at 2.83 A.
  // The lowest point is the one of the oxide's Morse well nearest Rmin; one point with Delta_E 0.
  float lowest = grid(1, 1, 1);
  for (int k = 1; k <= 5; ++k)
    for (int j = 1; j <= 5; ++j)
      for (int i = 1; i <= 5; ++i) lowest = std::min(lowest, grid(i, j, k));
  EXPECT_EQ(e_min, lowest);
  EXPECT_GE(pixels, 1);
  EXPECT_NEAR(volume, pixels * 1000.0 / 125, 1e-3);
  const auto values = Grid_Values(root + "_bvel.pgrid", 5, 5, 5, "Bond Valence Energy Landscape");
  ASSERT_EQ(values.size(), 125u);
  EXPECT_EQ(values[0], grid(1, 1, 1));

  const auto lines = Read_Lines(root + ".map");
  const auto start = std::find(lines.begin(), lines.end(), "    X         Y         Z        Energy(eV)   #Contr.Terms");
  ASSERT_NE(start, lines.end());
  ASSERT_EQ(lines.end() - start, 126);
  EXPECT_EQ(*(start + 1), platform::Format("(3F10.5,F14.6,I12)", 0.0f, 0.0f, 0.0f, grid(1, 1, 1), 2));
  EXPECT_EQ(*(start - 1), "GRID      5     5     5     0     4     0     4     0     4");
  EXPECT_EQ(lines[0], "BVEL Map Calculations using Tarvolt Program");
  EXPECT_EQ(lines[1], "BVEL Map for species LI+1");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "   Principal Quantum Number (test ion):   1 for species: Li+1"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "   Principal Quantum Number:   3 for species: NA+1"), lines.end());
  // The test species is not among the atoms listed.
  const auto atoms = std::find(lines.begin(), lines.end(), " List of atoms  ");
  ASSERT_NE(atoms, lines.end());
  EXPECT_EQ(*(atoms + 2), "Atom    Na1             0.20000     0.00000     0.00000     0.00000     1.00000     1.00000");
  EXPECT_EQ(*(atoms + 3), "Atom     O1             0.00000     0.20000     0.00000     0.00000     1.00000     1.00000");
  EXPECT_EQ(*(atoms + 4), "");
  EXPECT_EQ(*(atoms + 5), " Expanded List of atoms  ");
  EXPECT_EQ(*(atoms + 8), "    2 Atom     O1           0.00000     0.20000     0.00000     0.00000     1.00000     1.00000");
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      platform::Format("(A,F10.4,A,I8)", "Minum Energy (in eV):", e_min,
                                       "  Number of pixels with Emin < Energy < Emin+Delta: ", pixels)),
            lines.end());

  // The blocks of the density form; no map file without Density_Form, the grid file still.
  BVEL_Map(A, f.group, f.cell, root, 5, 5, 5, "LI+1", 3.0f, std::nullopt, nullptr, nullptr, nullptr, true);
  const auto blocks = Read_Lines(root + ".map");
  const auto density = std::find(blocks.begin(), blocks.end(), "DENSITY_MAP");
  ASSERT_NE(density, blocks.end());
  EXPECT_EQ(blocks.end() - density, 14);
  std::filesystem::remove(root + ".map");
  std::filesystem::remove(root + "_bvel.pgrid");
  BVEL_Map(A, f.group, f.cell, root, 5, 5, 5, "LI+1", 3.0f);
  EXPECT_FALSE(std::filesystem::exists(root + ".map"));
  EXPECT_TRUE(std::filesystem::exists(root + "_bvel.pgrid"));
}

// A like-charged species without a principal quantum number has no Coulomb factor: the map ends
// before writing anything.
TEST_F(Maps, EnergyMapFailures) {
  const std::array<float, 6> c = Box;
  auto A = Lithium_Box("Fe", 9.0f);
  Init_Err_Bond_Valence();
  Prepare_BVEL_Pairs(A, 1, std::vector<std::string>{"FE+9 O-2 6 1.7 5 1 2 2"}, true);
  ASSERT_FALSE(Bond_Valence_Error_Flag) << Message();
  const auto f = Frame("P 1", c);
  const std::string root = test_scratch::Path("fe9");
  BVEL_Map(A, f.group, f.cell, root, 2, 2, 2, "LI+1", 3.0f, std::nullopt, nullptr, nullptr, nullptr, true);
  EXPECT_EQ(Message(), " No principal quantum number for the Coulomb term of species: FE+9");
  EXPECT_FALSE(std::filesystem::exists(root + ".map") || std::filesystem::exists(root + "_bvel.pgrid"));
  Init_Err_Bond_Valence();
  platform::Array3<float> grid(1, 2, 1, 2, 1, 2, 1.0f);
  BVEL_Map(A, f.group, f.cell, root, 2, 2, 2, "K+1", 3.0f, std::nullopt, nullptr, nullptr, nullptr, true, &grid);
  EXPECT_EQ(Message(), "The point atom K+1 is not in the Species Table");
  EXPECT_FALSE(grid.allocated());
}

}  // namespace

}  // namespace maps_test
