// Ion species of a configuration: texts and their order, species numbers, radii and their
// sources, relative occupancies, and the failures of an atom list that cannot be described.
#include "bondvalence/QZTV_Bond_Valence.h"
#include "bondvalence/tests/test_support.h"
#include "numerics/QZTV_Strings.h"
#include "scattering/QZTV_Element_Tables.h"

#include <gtest/gtest.h>

namespace species_test {

using namespace QZTV_Bond_Valence;
using bv_test::Config;

namespace {

using Species = bv_test::BV;

std::string Message() { return std::string(QZTV_Strings::Trim(Bond_Valence_Error_Message)); }

TEST_F(Species, CationsFirstEachInByteOrder) {
  auto A = Config({{"Fe1", "Fe", 3.0f}, {"O1", "O", -2.0f}, {"Fe2", "Fe", 2.0f}, {"O2", "O", -2.0f}, {"Li1", "Li", 1.0f}});
  Species_From_Atom_List(A);
  ASSERT_FALSE(Bond_Valence_Error_Flag);
  EXPECT_EQ(A.Species, (std::vector<std::string>{"FE+2", "FE+3", "LI+1", "O-2 "}));
  EXPECT_EQ(A.Num_Cations, 3);
  EXPECT_EQ(A.Num_Anions, 1);
  EXPECT_EQ(A.Num_Species, 4);
  std::vector<int> numbers;
  for (const auto& atom : A.Atom) numbers.push_back(atom.Index[0]);
  EXPECT_EQ(numbers, (std::vector<int>{2, 4, 1, 4, 3}));
  // Radii: ionic radii of the element table for cations, the anion list for anions.
  EXPECT_EQ(A.Radius[0], QZTV_Element_Tables::Element_Ionic_Radius("FE", 2));
  EXPECT_EQ(A.Radius[2], QZTV_Element_Tables::Element_Ionic_Radius("LI", 1));
  EXPECT_EQ(A.Radius[3], 1.40f);
  EXPECT_EQ(A.Tol, 20.0f);
}

// The nearest integer of the charge, halves away from zero, and one digit of it.
TEST_F(Species, ChargesToSpeciesTexts) {
  const std::vector<std::pair<float, std::string>> cases{
      {0.5f, "NA+1"}, {2.5f, "NA+3"}, {-1.5f, "NA-2"}, {-0.5f, "NA-1"}, {9.4f, "NA+9"}, {-9.0f, "NA-9"}};
  for (const auto& [charge, text] : cases) {
    auto A = Config({{"X", "na", charge}});
    Species_From_Atom_List(A);
    ASSERT_FALSE(Bond_Valence_Error_Flag) << charge;
    ASSERT_EQ(A.Num_Species, 1);
    EXPECT_EQ(A.Species[0], text) << charge;
    EXPECT_EQ(A.Atom[0].Index[0], 1);
  }
}

TEST_F(Species, AtomsThatCannotBeDescribed) {
  const std::string label = "O1" + std::string(18, ' ');
  const std::vector<std::pair<float, std::string>> cases{
      {0.4f, " The Atom " + label + "has not charge"},
      {-0.49f, " The Atom " + label + "has not charge"},
      // One digit of charge cannot hold 10: "+0" would name another ion.
      {9.5f, " The Atom " + label + "has a charge that a species cannot hold (-9 to 9)"},
      {-10.0f, " The Atom " + label + "has a charge that a species cannot hold (-9 to 9)"},
  };
  for (const auto& [charge, message] : cases) {
    Init_Err_Bond_Valence();
    auto A = Config({{"Fe1", "Fe", 3.0f}, {"O1", "O", charge}});
    A.Species = {"OLD "};
    Species_From_Atom_List(A, std::nullopt, 5.0f);
    EXPECT_TRUE(Bond_Valence_Error_Flag) << charge;
    EXPECT_EQ(Bond_Valence_Error_Message.size(), 150u);
    EXPECT_EQ(Message(), message);
    // Tolerance and occupancies are applied before the atoms are read; species stay.
    EXPECT_EQ(A.Tol, 5.0f);
    EXPECT_EQ(A.Atom[1].Var[0], 1.0f);
    EXPECT_EQ(A.Species, std::vector<std::string>{"OLD "});
    EXPECT_EQ(A.Num_Species, 0);
  }
}

// Fifty species fit; the fifty-first is an error rather than an atom left without a species.
TEST_F(Species, AtMostFiftySpecies) {
  const std::vector<std::string> elements{"H",  "LI", "BE", "B",  "C",  "N",  "NA", "MG", "AL", "SI", "P",  "S",  "K",
                                          "CA", "SC", "TI", "V",  "CR", "MN", "FE", "CO", "NI", "CU", "ZN", "GA", "GE"};
  std::vector<bv_test::Atom_Spec> atoms;
  for (int q = 1; q <= 2; ++q)
    for (const auto& e : elements) atoms.push_back({e + std::to_string(q), e, float(q)});
  atoms.resize(50);
  auto A = Config(atoms);
  Species_From_Atom_List(A);
  EXPECT_FALSE(Bond_Valence_Error_Flag);
  EXPECT_EQ(A.Num_Species, 50);
  for (int i = 0; i < 50; ++i) {
    std::string text = elements[i % 26] + "+" + std::to_string(i / 26 + 1);
    text.resize(4, ' ');
    EXPECT_EQ(A.Species[A.Atom[i].Index[0] - 1], text) << i;
  }
  atoms.push_back({"O1", "O", -2.0f});
  auto B = Config(atoms);
  Species_From_Atom_List(B);
  EXPECT_TRUE(Bond_Valence_Error_Flag);
  EXPECT_EQ(Message(), " More than 50 different species in the atom list, at atom: O1");
}

// Radius sources and floors: 0.8 for a cation without a radius, 1.0 from the species table,
// none for anions; an anion outside the list takes its element's covalent radius.
TEST_F(Species, RadiusSources) {
  using QZTV_Element_Tables::Element_Covalent_Radius;
  const std::vector<bv_test::Atom_Spec> atoms{
      {"Fe1", "Fe", 3.0f}, {"Fe9", "Fe", 9.0f}, {"O1", "O", -2.0f}, {"Cl1", "Cl", -1.0f}, {"S1", "S", -1.0f}};
  // Species: FE+3, FE+9, CL-1, O-2 , S-1 .
  auto ionic = Config(atoms);
  Species_From_Atom_List(ionic);
  ASSERT_FALSE(Bond_Valence_Error_Flag);
  ASSERT_EQ(ionic.Species, (std::vector<std::string>{"FE+3", "FE+9", "CL-1", "O-2 ", "S-1 "}));
  EXPECT_GT(ionic.Radius[0], 0.01f);
  EXPECT_EQ(ionic.Radius, (std::vector<float>{QZTV_Element_Tables::Element_Ionic_Radius("FE", 3), 0.8f, 1.67f, 1.40f,
                                              Element_Covalent_Radius("S")}));
  EXPECT_TRUE(QZTV_BV_Parameters::Species_Table.empty());

  auto covalent = Config(atoms);
  Species_From_Atom_List(covalent, std::nullopt, std::nullopt, true);
  EXPECT_EQ(covalent.Radius,
            (std::vector<float>{Element_Covalent_Radius("FE"), Element_Covalent_Radius("FE"),
                                Element_Covalent_Radius("CL"), Element_Covalent_Radius("O"), Element_Covalent_Radius("S")}));

  auto table = Config(atoms);
  Species_From_Atom_List(table, std::nullopt, std::nullopt, true, true);
  EXPECT_EQ(table.Radius, (std::vector<float>{1.26f, 1.0f, 1.74f, 1.33f, 1.0f}));
  EXPECT_FALSE(QZTV_BV_Parameters::Species_Table.empty());  // loaded, and left loaded
}

TEST_F(Species, RelativeOccupancies) {
  const std::vector<bv_test::Atom_Spec> atoms{{"Fe1", "Fe", 3.0f, 0.5f, 4, {}, 0.02f}, {"O1", "O", -2.0f, 0.25f, 2, {}, 0.01f}};
  auto scaled = Config(atoms);
  Species_From_Atom_List(scaled, 8);
  EXPECT_EQ(scaled.Atom[0].Var[0], 1.0f);
  EXPECT_EQ(scaled.Atom[1].Var[0], 1.0f);
  EXPECT_FLOAT_EQ(scaled.Atom[0].Var[1], 0.04f);
  EXPECT_FLOAT_EQ(scaled.Atom[1].Var[1], 0.04f);
  EXPECT_EQ(scaled.N_Atoms_UCell, 6.0f);
  auto plain = Config(atoms);
  Species_From_Atom_List(plain);
  EXPECT_EQ(plain.Atom[0].Var[0], 0.5f);
  EXPECT_EQ(plain.Atom[1].Var[0], 0.25f);
  EXPECT_EQ(plain.Atom[1].Var[1], 0.01f);
  EXPECT_EQ(plain.N_Atoms_UCell, 2.5f);

  // A zero divisor is an error naming the atom.
  auto empty_first = Config({{"Fe1", "Fe", 3.0f, 0.0f, 4}, {"O1", "O", -2.0f, 1.0f, 2}});
  Species_From_Atom_List(empty_first, 8);
  EXPECT_EQ(Message(), " The Atom Fe1" + std::string(17, ' ') + "has zero occupancy");
  Init_Err_Bond_Valence();
  auto no_mult = Config({{"Fe1", "Fe", 3.0f, 1.0f, 4}, {"O1", "O", -2.0f, 1.0f, 0}});
  Species_From_Atom_List(no_mult, 8);
  EXPECT_EQ(Message(), " The Atom O1" + std::string(18, ' ') + "has zero multiplicity");
  Init_Err_Bond_Valence();
  Species_From_Atom_List(no_mult);  // no division without the general multiplicity
  EXPECT_FALSE(Bond_Valence_Error_Flag);
}

TEST_F(Species, ConfigurationLifecycle) {
  BV_Atom_Config_Type A;
  Allocate_BV_Atom_Config(0, A);
  A.Tol = 3.0f;
  Species_From_Atom_List(A, 4, 7.0f);
  EXPECT_EQ(A.Tol, 3.0f);  // nothing to do without atoms, the tolerance included
  EXPECT_TRUE(A.Species.empty());

  A = Config({{"Fe1", "Fe", 3.0f}, {"O1", "O", -2.0f}});
  Species_From_Atom_List(A, std::nullopt, 10.0f);
  EXPECT_EQ(A.Tol, 10.0f);
  Free_BV_Atom_Config(A);
  EXPECT_EQ(A.Num_Atoms + A.Num_Species + A.Num_Cations + A.Num_Anions, 0);
  EXPECT_TRUE(A.Atom.empty());
  EXPECT_EQ(A.Species.size(), 2u);  // species and radii outlive the atoms
  EXPECT_EQ(A.Tol, 10.0f);
  Allocate_BV_Atom_Config(3, A);
  EXPECT_EQ(A.Tol, 20.0f);
  EXPECT_EQ(A.Num_Atoms, 3);
  ASSERT_EQ(A.Atom.size(), 3u);
  EXPECT_EQ(A.Atom[2].Info, "None");
  // Atoms still held are released by a new allocation.
  Allocate_BV_Atom_Config(1, A);
  EXPECT_EQ(A.Atom.size(), 1u);
}

}  // namespace

}  // namespace species_test
