// Element table: rows and their order, the rows that the program has always held as they stand,
// the special species, the look-ups with their two key rules, symbols from labels, and values
// checked against published standards.
#include "scattering/QZTV_Element_Tables.h"
#include "scattering/tests/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace element_table_test {

using namespace QZTV_Element_Tables;
using scattering_test::Words;

namespace {

using ElementTable = scattering_test::Tables;

// In row order, because the test compares the whole list by position: moving or inserting a symbol
// here shifts the expected row of those after it.
const char* const Symbols =
    "H HE LI BE B C N O F NE NA MG AL SI P S CL AR K CA SC TI V CR MN FE CO NI CU ZN GA GE AS SE BR KR RB SR "
    "Y ZR NB MO TC RU RH PD AG CD IN SN SB TE I XE CS BA LA CE PR ND PM SM EU GD TB DY HO ER TM YB LU HF TA W "
    "RE OS IR PT AU HG TL PB BI PO AT RN FR RA AC TH PA U NP PU AM CM BK CF ES FM MD NO LR KU HA BS ZE D";

// Holds the names of rows 1 to 103. Rows 104 and 105 have empty names, which a blank-separated
// list cannot express, and "Boron-11" and its two neighbours are appended with them in the test.
const char* const Names =
    "Hydrogen Helium Lithium Beryllium Boron Carbon Nitrogen Oxygen Fluorine Neon Sodium Magnesium Aluminum "
    "Silicon Phosphorus Sulfur Chlorine Argon Potassium Calcium Scandium Titanium Vanadium Chromium Manganese "
    "Iron Cobalt Nickel Copper Zinc Gallium Germanium Arsenic Selenium Bromine Krypton Rubidium Strontium "
    "Yttrium Zirconium Niobium Molybdenum Technetium Ruthenium Rhodium Palladium Silver Cadmium Indium Tin "
    "Antimony Tellurium Iodine Xenon Cesium Barium Lanthanum Cerium Praseodymium Neodymium Promethium Samarium "
    "Europium Gadolinium Terbium Dysprosium Holmium Erbium Thulium Ytterbium Lutetium Hafnium Tantalum "
    "Tungsten Rhenium Osmium Iridium Platinum Gold Mercury Thallium Lead Bismuth Polonium Astatine Radon "
    "Francium Radium Actinium Thorium Protactinium Uranium Neptunium Plutonium Americium Curium Berkelium "
    "Californium Einsteinium Fermium Mendelevium Nobelium Lawrencium";

TEST_F(ElementTable, RowsRunByAtomicNumberThenTheSpecialSpecies) {
  Load_Element_Table();
  // Stops the test on a wrong size, as the checks below index rows up to 107 directly.
  ASSERT_EQ(Element_Table.size(), static_cast<std::size_t>(Num_Elements));
  EXPECT_EQ(scattering_test::Keys(Element_Table, &Element_Data_Type::Symbol), Words(Symbols));
  std::vector<std::string> names = Words(Names);
  names.insert(names.end(), {"", "", "Boron-11", "Zero-scatter", "Deuterium"});
  EXPECT_EQ(scattering_test::Keys(Element_Table, &Element_Data_Type::Name), names);
  // Row number and atomic number agree up to row 105 and part after it: row 106 is boron again (Z
  // 5), and rows 107 and 108 both have Z 1. A row number from a look-up is therefore not an atomic
  // number in general.
  for (int row = 1; row <= 105; ++row) EXPECT_EQ(Element_Table[row - 1].Z, row) << "row " << row;
  EXPECT_EQ(Element_Table[105].Z, 5);
  EXPECT_EQ(Element_Table[106].Z, 1);
  EXPECT_EQ(Element_Table[107].Z, 1);
}

// Expected values of one row, with the row counted from 1. The name is left out because the test
// of the row order compares the names of all rows.
struct Full_Row {
  int row;
  const char* symbol;
  int z;
  float weight, covalent, vdw, volume;
  std::array<int, 5> states;
  std::array<float, 5> radii;
  float fermi, incoherent, absorption;
};

// The rows the program has always held with exactly these values.
const Full_Row Full_Rows[] = {
    {1, "H", 1, 1.00797f, 0.32f, 1.33f, 14.1f, {-1, 1, 0, 0, 0}, {2.08f, 0.0f, 0.0f, 0.0f, 0.0f}, -0.3739f, 80.26f, 0.3326f},
    {5, "B", 5, 10.81f, 0.82f, 1.93f, 4.6f, {3, 0, 0, 0, 0}, {0.2f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.53f, 1.7f, 767.0f},
    {6, "C", 6, 12.011f, 0.77f, 1.7f, 5.3f, {2, -4, 4, 0, 0}, {2.6f, 0.15f, 0.0f, 0.0f, 0.0f}, 0.6646f, 0.001f, 0.0035f},
    {8, "O", 8, 15.9994f, 0.73f, 1.5f, 14.0f, {-2, 6, 0, 0, 0}, {1.4f, 0.09f, 0.0f, 0.0f, 0.0f}, 0.5803f, 0.0f, 0.00019f},
    {25, "MN", 25, 54.938f, 1.17f, 2.45f, 7.4f, {2, 3, 4, 6, 7}, {0.8f, 0.72f, 0.53f, 0.46f, 0.46f}, -0.373f, 0.4f, 13.3f},
    {26, "FE", 26, 55.847f, 1.17f, 2.44f, 7.1f, {2, 3, 0, 0, 0}, {0.76f, 0.64f, 0.0f, 0.0f, 0.0f}, 0.945f, 0.4f, 2.56f},
    {64, "GD", 64, 157.25f, 1.61f, 2.89f, 19.9f, {3, 0, 0, 0, 0}, {1.02f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.65f, 0.0f, 49700.0f},
    {70, "YB", 70, 173.04f, 0.0f, 3.04f, 24.8f, {2, 3, 0, 0, 0}, {1.13f, 0.94f, 0.0f, 0.0f, 0.0f}, 1.243f, 4.0f, 34.8f},
    {103, "LR", 103, 260.0f, 0.0f, 0.0f, 0.0f, {0, 0, 0, 0, 0}, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f},
    {104, "KU", 104, 261.0f, 0.0f, 0.0f, 0.0f, {4, 0, 0, 0, 0}, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f},
    {105, "HA", 105, 262.0f, 0.0f, 0.0f, 0.0f, {0, 0, 0, 0, 0}, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f},
    {106, "BS", 5, 10.81f, 0.82f, 1.93f, 4.6f, {3, 0, 0, 0, 0}, {0.2f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.665f, 1.7f, 767.0f},
    {107, "ZE", 1, 0.0f, 0.82f, 1.93f, 4.6f, {0, 0, 0, 0, 0}, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f},
    {108, "D", 1, 2.00797f, 0.32f, 1.33f, 14.1f, {-1, 1, 0, 0, 0}, {2.08f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.6671f, 0.0f, 0.0f},
};

TEST_F(ElementTable, RowsHeldInFullMatchValueForValue) {
  Load_Element_Table();
  for (const Full_Row& f : Full_Rows) {
    const Element_Data_Type& e = Element_Table[f.row - 1];
    // Adds the symbol to each failure message below. The fields are compared one at a time so that
    // a failure shows which one differs, where a single comparison of the whole row would not.
    SCOPED_TRACE(f.symbol);
    EXPECT_EQ(e.Symbol, f.symbol);
    EXPECT_EQ(e.Z, f.z);
    EXPECT_EQ(e.Atomic_Weight, f.weight);
    EXPECT_EQ(e.Covalent_Radius, f.covalent);
    EXPECT_EQ(e.Vdw_Radius, f.vdw);
    EXPECT_EQ(e.Atomic_Volume, f.volume);
    EXPECT_EQ(e.Oxidation_States, f.states);
    EXPECT_EQ(e.Ionic_Radii, f.radii);
    EXPECT_EQ(e.Fermi_Length, f.fermi);
    EXPECT_EQ(e.Incoherent_Xs, f.incoherent);
    EXPECT_EQ(e.Absorption_Xs, f.absorption);
  }
}

TEST_F(ElementTable, SpecialSpeciesAreMadeOfBoronAndHydrogen) {
  Load_Element_Table();
  const Element_Data_Type &h = Element_Table[0], &b = Element_Table[4];
  // Starting from a copy of boron makes the final comparison cover the fields not named here: "BS"
  // must keep boron's weight 10.81, state 3, ionic radius 0.2 and absorption 767, and differ in
  // symbol, name and scattering length alone.
  Element_Data_Type bs = b;
  bs.Symbol = "BS";
  bs.Name = "Boron-11";
  bs.Fermi_Length = 0.665f;
  EXPECT_EQ(Element_Table[105], bs);

  // Built from a default row instead of a copy, so whatever is not set below must be zero, the
  // weight and the three neutron fields included. Three size fields alone come from boron.
  Element_Data_Type ze;
  ze.Symbol = "ZE";
  ze.Name = "Zero-scatter";
  ze.Z = 1;
  ze.Covalent_Radius = b.Covalent_Radius;
  ze.Vdw_Radius = b.Vdw_Radius;
  ze.Atomic_Volume = b.Atomic_Volume;
  EXPECT_EQ(Element_Table[106], ze);

  // The copy carries over hydrogen's radii, volume and oxidation states, so a change to one of
  // these in row 1 must be made in row 108 as well.
  Element_Data_Type d = h;
  d.Symbol = "D";
  d.Name = "Deuterium";
  d.Atomic_Weight = 2.00797f;
  d.Fermi_Length = 0.6671f;
  d.Incoherent_Xs = 0.0f;
  d.Absorption_Xs = 0.0f;
  EXPECT_EQ(Element_Table[107], d);

  // Rows 99 to 105 hold the atomic number and the weight only (and the state 4 of row 104).
  for (int row = 99; row <= 105; ++row) {
    // Symbol, name and weight are taken from the row under test, so the comparison says nothing
    // about them; it shows that the radii, volume, states and neutron fields are zero.
    Element_Data_Type bare;
    bare.Symbol = Element_Table[row - 1].Symbol;
    bare.Name = Element_Table[row - 1].Name;
    bare.Z = row;
    bare.Atomic_Weight = Element_Table[row - 1].Atomic_Weight;
    if (row == 104) bare.Oxidation_States[0] = 4;
    EXPECT_EQ(Element_Table[row - 1], bare) << "row " << row;
    // Needed because the weight was copied from the row itself: a weight of 0 would pass the
    // comparison above.
    EXPECT_GT(bare.Atomic_Weight, 250.0f);
  }
}

TEST_F(ElementTable, OnlyHLiTiVMnHaveANegativeFermiLength) {
  Load_Element_Table();
  std::vector<std::string> negative;
  for (const auto& e : Element_Table)
    if (e.Fermi_Length < 0.0f) negative.push_back(e.Symbol);
  // The list is gathered in row order, so the expected symbols must stand by atomic number too.
  // "D" is absent although its row is built from hydrogen's, because its length is 0.6671 and not
  // -0.3739.
  EXPECT_EQ(negative, Words("H LI TI V MN"));
}

// Look-ups: key rule A (upper case) for weight and volume, rule B (and a non-letter second
// character dropped) for the others; the default applies only when no row carries the key.
TEST_F(ElementTable, LookUpsFollowTheirKeyRuleAndDefault) {
  using Look_Up = std::function<float(std::string_view)>;
  // Wrapping the six functions in one type lets a single case table drive them all. The first two
  // follow rule A and the other four rule B.
  const Look_Up weight = Element_Atomic_Weight, volume = Element_Atomic_Volume,
                covalent = Element_Covalent_Radius, fermi = Element_Fermi_Length,
                incoherent = Element_Incoherent_Xs, absorption = Element_Absorption_Xs;
  struct Case {
    const char* what;
    Look_Up look_up;
    const char* symbol;
    float expected;
  };
  // The same text can part the rules: "O2" stays "O2" under rule A and finds no row, giving 0, but
  // becomes "O " under rule B and gives 0.73. An empty symbol is padded to two blanks, matches no
  // row and gives the covalent default 1.4, while "YB" is found and returns its stored 0.
  const Case cases[] = {
      {"weight", weight, "Fe", 55.847f},
      {"weight", weight, "fe", 55.847f},
      {"weight", weight, "Fe3+", 55.847f},  // only the first two characters count
      {"weight", weight, "O2", 0.0f},       // rule A keeps the digit: no row
      {"weight", weight, "C1", 0.0f},
      {"weight", weight, "CL", 35.453f},    // chlorine, never carbon
      {"weight", weight, "ZE", 0.0f},
      {"weight", weight, "D", 2.00797f},
      {"weight", weight, "Xx", 0.0f},
      {"volume", volume, "Fe", 7.1f},
      {"volume", volume, "Lr", 0.0f},
      {"volume", volume, "O-", 0.0f},
      {"covalent", covalent, "Xx", 1.4f},
      {"covalent", covalent, "", 1.4f},
      {"covalent", covalent, "YB", 0.0f},   // the row's own 0, not the default
      {"covalent", covalent, "O2", 0.73f},
      {"covalent", covalent, "O-", 0.73f},
      {"covalent", covalent, "O_", 0.73f},
      {"covalent", covalent, "fe", 1.17f},
      {"covalent", covalent, "C1", 0.77f},  // rule B finds carbon
      {"covalent", covalent, "CL", 1.02f},
      {"covalent", covalent, "Q", 1.4f},
      {"fermi", fermi, "H", -0.3739f},
      {"fermi", fermi, "D", 0.6671f},
      {"fermi", fermi, "D1", 0.6671f},
      {"fermi", fermi, "BS", 0.665f},
      {"fermi", fermi, "ZE", 0.0f},
      {"fermi", fermi, "Qq", 0.0f},
      {"fermi", fermi, "Fe3+", 0.945f},
      {"incoherent", incoherent, "H", 80.26f},
      {"incoherent", incoherent, "Qq", 0.0f},
      {"absorption", absorption, "Gd", 49700.0f},
      {"absorption", absorption, "b", 767.0f},
      {"absorption", absorption, "Qq", 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.look_up(c.symbol), c.expected) << c.what << " of \"" << c.symbol << "\"";
    // No loader is called in this test, so the first look-up has to fill the table, and later ones
    // must leave it at full size.
    EXPECT_EQ(Element_Table.size(), static_cast<std::size_t>(Num_Elements));  // loaded by the look-up
  }
}

TEST_F(ElementTable, IonicRadiusIsThatOfTheFirstSlotOfTheState) {
  struct Case {
    const char* symbol;
    int state;
    float radius;
  };
  // A result of 0 arises in several ways here. "FE" 4 and "MN" 0 match no slot, manganese having
  // all five filled. "C" 4 matches the third slot, whose radius is 0. "O" 0 matches the first
  // empty slot, whose radius is 0 as well. Callers cannot tell these apart from the result.
  const Case cases[] = {
      {"FE", 3, 0.64f}, {"FE", 4, 0.0f}, {"Fe3+", 2, 0.76f}, {"MN", 7, 0.46f}, {"MN", 6, 0.46f},
      {"C", 2, 2.6f},   {"C", -4, 0.15f}, {"C", 4, 0.0f},     {"O2-", -2, 1.4f}, {"H", 1, 0.0f},
      {"O", 0, 0.0f},   {"MN", 0, 0.0f},  {"Xx", 2, 0.0f},    {"KU", 4, 0.0f},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Element_Ionic_Radius(c.symbol, c.state), c.radius) << c.symbol << " state " << c.state;
}

TEST_F(ElementTable, SymbolFromLabel) {
  struct Case {
    const char* label;
    const char* symbol;
    // 99 is also the atomic number of row 99, "ES", so a case for that element would need another
    // marker to tell a hit from a miss.
    int z;  // 99: the caller's value kept
  };
  // Fewer characters become a blank here than under rule B. "O_1" keeps its underscore, gives "O_"
  // and finds no row, though a rule B look-up of "O_" finds oxygen. "N(2)" fails in the same way,
  // while "Zr(1)" works because the bracket is its third character.
  const Case cases[] = {
      {"Fe3+", "Fe", 26}, {"FE1", "Fe", 26},  {"O2-", "O ", 8},   {"C1", "C ", 6},   {"Cl", "Cl", 17},
      {"CL", "Cl", 17},   {"  Mn4+", "Mn", 25}, {"D", "D ", 1},   {"BS1", "Bs", 5},  {"O_1", "O_", 99},
      {"", "  ", 99},     {"    ", "  ", 99},   {"Si.5", "Si", 14}, {"S.5", "S ", 16}, {"Zr(1)", "Zr", 40},
      {"N(2)", "N(", 99}, {"ze", "Ze", 1},
  };
  for (const Case& c : cases) {
    // Made anew for each case: it must be empty on entry for the first call to give it two
    // characters. The second call then finds it two characters long and must give the same text.
    std::string symbol;
    Element_Symbol_From_Label(c.label, symbol);
    EXPECT_EQ(symbol, c.symbol) << "\"" << c.label << "\"";
    // Set again for each case, because a label without a row leaves it as it was and would
    // otherwise show the previous case's number.
    int z = 99;
    Element_Symbol_From_Label(c.label, symbol, z);
    EXPECT_EQ(symbol, c.symbol) << "\"" << c.label << "\"";
    EXPECT_EQ(z, c.z) << "\"" << c.label << "\"";
  }
}

TEST_F(ElementTable, SymbolFromLabelKeepsTheLengthOfTheSymbolAndMayWorkInPlace) {
  // The length on entry decides the length of the result, not the label: four characters give "Fe"
  // and two blanks.
  std::string symbol = "xxxx";
  Element_Symbol_From_Label("fe+3", symbol);
  EXPECT_EQ(symbol, "Fe  ");

  // A one-character symbol is cut, and the look-up sees that character alone.
  symbol = "x";
  int z = 0;
  Element_Symbol_From_Label("Fe", symbol, z);
  EXPECT_EQ(symbol, "F");
  EXPECT_EQ(z, 9);

  std::string species = "cl";
  // The label is a view of the very string that is rewritten, so the function must have taken what
  // it needs from the label before it changes the symbol.
  Element_Symbol_From_Label(species, species, z);
  EXPECT_EQ(species, "Cl");
  EXPECT_EQ(z, 17);
}

TEST_F(ElementTable, SymbolFromLabelReadsTheTableOnlyWhenZIsAsked) {
  std::string symbol;
  // The order of the two calls matters: the form with z loads the table, so the form without it
  // has to be tried first, on a table that is still empty.
  Element_Symbol_From_Label("Fe3+", symbol);
  EXPECT_TRUE(Element_Table.empty());
  int z = 0;
  Element_Symbol_From_Label("Fe3+", symbol, z);
  EXPECT_EQ(Element_Table.size(), static_cast<std::size_t>(Num_Elements));
  EXPECT_EQ(z, 26);
}

TEST_F(ElementTable, LookUpAfterReleaseRebuildsTheTable) {
  // This first look-up also loads the table, so the release that follows has something to free.
  const float before = Element_Atomic_Weight("Fe");
  Free_Element_Table();
  EXPECT_TRUE(Element_Table.empty());
  EXPECT_EQ(Element_Atomic_Weight("Fe"), before);
  EXPECT_EQ(Element_Table.size(), static_cast<std::size_t>(Num_Elements));
  // Released a second time so that the ionic radius look-up also starts from an absent table and
  // has to load it.
  Free_Element_Table();
  EXPECT_EQ(Element_Ionic_Radius("FE", 3), 0.64f);
  EXPECT_EQ(Element_Table.size(), static_cast<std::size_t>(Num_Elements));
}

// Published values of rows outside those held in full: standard atomic weights (IUPAC 1999),
// coherent scattering lengths and absorption cross-sections of Sears (Neutron News 1992; lengths
// in fm here divided by 10).
TEST_F(ElementTable, PublishedWeightsAndNeutronData) {
  // The lengths stand in fm as published and are divided by 10 for the table's unit of 10^-12 cm:
  // copper's 7.718 fm becomes 0.7718.
  struct Case {
    const char* symbol;
    float weight;
    float length_fm;
    float absorption;
  };
  const Case cases[] = {
      {"CU", 63.546f, 7.718f, 3.78f},   {"NI", 58.6934f, 10.3f, 4.49f},  {"SI", 28.0855f, 4.1491f, 0.171f},
      {"AL", 26.981538f, 3.449f, 0.231f}, {"TI", 47.867f, -3.438f, 6.09f}, {"V", 50.9415f, -0.3824f, 5.08f},
      {"PB", 207.2f, 9.405f, 0.171f},   {"LI", 6.941f, -1.90f, 70.5f},   {"AG", 107.8682f, 5.922f, 63.3f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(Element_Atomic_Weight(c.symbol), c.weight) << c.symbol;
    // The division rounds in single precision, so the quotient may differ from the stored float in
    // its last digit; hence a small absolute tolerance. The weight and the absorption are compared
    // as given, within the few float steps that EXPECT_FLOAT_EQ allows.
    EXPECT_NEAR(Element_Fermi_Length(c.symbol), c.length_fm / 10.0f, 1e-6f) << c.symbol;
    EXPECT_FLOAT_EQ(Element_Absorption_Xs(c.symbol), c.absorption) << c.symbol;
  }
}

}  // namespace

}  // namespace element_table_test
