// Anomalous-dispersion table: entries by atomic number, entries held as given, the rounding and
// sign of every value, published Cromer-Liberman values, and the choice of column by wavelength.
#include "scattering/QZTV_Element_Tables.h"
#include "numerics/QZTV_Strings.h"
#include "scattering/tests/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace anomalous_test {

using namespace QZTV_Element_Tables;

namespace {

using Anomalous = scattering_test::Tables;

// The loop stops at 97 because the tables part there: row 98 of the element table is "CF", while
// entry 98 here is "ze", checked by itself below. The two tables differ in case, so the element
// symbol is put in lower case before the comparison.
TEST_F(Anomalous, EntryZIsTheElementOfAtomicNumberZ) {
  Load_Anomalous_Table();
  Load_Element_Table();
  // An ASSERT, since the lines below index up to 97 and would read past the end of a shorter
  // vector.
  ASSERT_EQ(Anomalous_Table.size(), static_cast<std::size_t>(Num_Anomalous));
  for (int z = 1; z <= 97; ++z)
    EXPECT_EQ(Anomalous_Table[z - 1].Symbol, QZTV_Strings::Lower_Case(Element_Table[z - 1].Symbol)) << z;
  EXPECT_EQ(Anomalous_Table[97].Symbol, "ze");
}

TEST_F(Anomalous, EntriesHeldInFullMatchValueForValue) {
  struct Full {
    // Counted from 1, as in the header, so the row read is entry - 1.
    int entry;
    Anomalous_Disp_Type values;
  };
  const Full full[] = {
      {1, {"h", {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}}},
      {3, {"li", {0.002f, 0.002f, 0.001f, 0.0f, 0.0f}, {0.001f, 0.001f, 0.0f, 0.0f, 0.0f}}},
      {4, {"be", {0.008f, 0.005f, 0.003f, 0.0f, -0.001f}, {0.003f, 0.002f, 0.001f, 0.0f, 0.0f}}},
      {8, {"o", {0.090f, 0.069f, 0.047f, 0.008f, 0.003f}, {0.073f, 0.052f, 0.032f, 0.006f, 0.004f}}},
      {23, {"v", {-3.841f, -0.896f, 0.035f, 0.267f, 0.194f}, {0.459f, 3.070f, 2.110f, 0.530f, 0.338f}}},
      {26, {"fe", {-1.339f, -2.095f, -1.179f, 0.301f, 0.244f}, {0.764f, 0.566f, 3.204f, 0.845f, 0.545f}}},
      {29, {"cu", {-0.795f, -1.129f, -2.019f, 0.263f, 0.265f}, {1.196f, 0.888f, 0.589f, 1.266f, 0.826f}}},
      {42, {"mo", {-0.063f, -0.012f, -0.191f, -1.825f, -1.416f}, {5.353f, 4.043f, 2.735f, 0.688f, 3.103f}}},
      {47, {"ag", {-0.924f, -0.259f, -0.060f, -1.085f, -1.834f}, {8.235f, 6.271f, 4.282f, 1.101f, 0.717f}}},
      {64, {"gd", {-5.779f, -7.565f, -9.242f, -0.564f, -0.774f}, {5.773f, 4.427f, 11.946f, 3.904f, 2.595f}}},
      {92, {"u", {-10.930f, -7.126f, -5.359f, -10.673f, -6.735f}, {23.121f, 18.879f, 13.409f, 9.654f, 10.637f}}},
      {97, {"bk", {-14.827f, -10.539f, -6.498f, -7.990f, -7.485f}, {26.801f, 21.942f, 16.317f, 4.908f, 7.931f}}},
      {98, {"ze", {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}}},
  };
  Load_Anomalous_Table();
  // The comparison is exact for the symbol and all ten floats, so one changed digit in either
  // place fails the entry.
  for (const Full& f : full) EXPECT_EQ(Anomalous_Table[f.entry - 1], f.values) << "entry " << f.entry;
  // Empty braces value-initialise both arrays to zeros, so helium (entry 2, index 1) must be zero
  // in all five columns.
  EXPECT_EQ(Anomalous_Table[1], (Anomalous_Disp_Type{"he", {}, {}}));
}

TEST_F(Anomalous, ValuesAreThousandthsAndFppIsNeverNegative) {
  Load_Anomalous_Table();
  for (const auto& e : Anomalous_Table)
    for (int c = 0; c < 5; ++c) {
      // Exact equality is meant: a value that differs from its rounded form by a single float step
      // fails.
      for (float v : {e.Fp[c], e.Fpp[c]})
        EXPECT_EQ(v, scattering_test::Thousandths(v)) << e.Symbol << " column " << c + 1;
      EXPECT_GE(e.Fpp[c], 0.0f) << e.Symbol << " column " << c + 1;
    }
}

// Cromer-Liberman values at Cu K-alpha1 of International Tables Vol. C, Table 4.2.6.8.  f'' agrees
// to its rounding; f' of the tabulated calculation differs by a few hundredths near an edge.
TEST_F(Anomalous, PublishedValuesAtCopperKAlpha) {
  // The tolerances are differences from the table's three-decimal values. For iron, f' is -1.179
  // against -1.1336 (0.045 apart, limit 0.07) and f'' is 3.204 against 3.1974 (0.0066 apart, limit
  // 0.008).
  struct Case {
    int z;
    float fp, fpp;
  };
  const Case cases[] = {{8, 0.0492f, 0.0322f},  {14, 0.2541f, 0.3302f},  {25, -0.5299f, 2.8052f},
                        {26, -1.1336f, 3.1974f}, {27, -2.3653f, 3.6143f}, {28, -3.0029f, 0.5091f},
                        {29, -1.9646f, 0.5888f}, {30, -1.5491f, 0.6778f}};
  Load_Anomalous_Table();
  // The function returns a column counted from 1 (3 for copper), hence the cu - 1 below.
  const int cu = Anomalous_Column_Of_Wavelength(1.54056f);
  for (const Case& c : cases) {
    EXPECT_NEAR(Anomalous_Table[c.z - 1].Fp[cu - 1], c.fp, 0.07f) << c.z;
    EXPECT_NEAR(Anomalous_Table[c.z - 1].Fpp[cu - 1], c.fpp, 0.008f) << c.z;
  }
}

TEST_F(Anomalous, ColumnOfAWavelength) {
  struct Case {
    float lambda;
    int column;
  };
  // 1.79 gives 1.89, which is not above iron's 1.93597 but is above copper's line: column 3. 2.0
  // gives 2.1, above iron's line but not chromium's: column 2. 0.0 gives 0.1, above no line, so
  // silver is the fallback.
  const Case cases[] = {
      {1.54056f, 3}, {1.5406f, 3}, {1.79f, 3},  {2.0f, 2},       {0.5f, 5},      {3.0f, 1},
      {2.28962f, 1}, {1.93597f, 2}, {1.54051f, 3}, {0.70926f, 4}, {0.556363f, 5}, {0.0f, 5},
  };
  for (const Case& c : cases) EXPECT_EQ(Anomalous_Column_Of_Wavelength(c.lambda), c.column) << c.lambda;

  // A wavelength whose single-precision sum lambda + 0.1 equals a line is not strictly above it
  // and falls to the next column (to silver after the last).
  for (int k = 1; k <= 5; ++k) {
    const float line = Anomalous_Wavelengths[k - 1];
    // Subtraction rounds, so adding 0.1f back may miss the line by a float step; the loop then
    // walks to neighbouring floats until the sum is exactly the line.
    float lambda = line - 0.1f;
    for (int step = 0; step < 8 && lambda + 0.1f != line; ++step)
      lambda = std::nextafter(lambda, lambda + 0.1f < line ? 10.0f : 0.0f);
    // Without an exact hit the boundary checks below would test some other wavelength, so the test
    // stops here.
    ASSERT_EQ(lambda + 0.1f, line) << "line " << k;
    EXPECT_EQ(Anomalous_Column_Of_Wavelength(lambda), std::min(k + 1, 5)) << "line " << k;
    const float above = std::nextafter(lambda, 10.0f);
    // The next float may still round to the same sum. At silver, lambda is near 0.456, where
    // floats lie twice as close as near 0.556, so the column is checked just when the sum has
    // really passed the line.
    if (above + 0.1f > line) {
      EXPECT_EQ(Anomalous_Column_Of_Wavelength(above), k) << "line " << k;
    }
  }
}

}  // namespace

}  // namespace anomalous_test
