// Magnetic form-factor tables: keys and the row parallels between the four integrals, rows held
// as given, the special rows, <j0> at s = 0, and the search of the <j0> table.
#include "scattering/QZTV_Element_Tables.h"
#include "scattering/tests/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace magnetic_form_test {

using namespace QZTV_Element_Tables;
using scattering_test::Words;

namespace {

using MagneticForm = scattering_test::Tables;

// A key's place in this list is its row number counted from 1, so the order matters as much as the
// spelling. Rows 1 to 97 are the ions that also have <j2> and <j4> rows, 98 is MO1, 99 and 100 are
// the two empty rows MXX1 and MXX2, and 101 to 119 carry the J prefix. JHO2 stands twice on
// purpose, as rows 111 and 112; dropping one would shift every later row.
const char* const J0_Keys =
    "MSC0 MSC1 MSC2 MTI0 MTI1 MTI2 MTI3 MV0 MV1 MV2 MV3 MV4 MCR0 MCR1 MCR2 MCR3 MCR4 MMN0 MMN1 MMN2 MMN3 MMN4 "
    "MMN5 MFE0 MFE1 MFE2 MFE3 MFE4 MCO0 MCO1 MCO2 MCO3 MCO4 MNI0 MNI1 MNI2 MNI3 MNI4 MCU0 MCU1 MCU2 MCU3 MCU4 "
    "MY0 MZR0 MZR1 MNB0 MNB1 MMO0 MMO1 MTC0 MTC1 MRU0 MRU1 MRH0 MRH1 MPD0 MPD1 MCE2 MND2 MND3 MSM2 MSM3 MEU2 "
    "MEU3 MGD2 MGD3 MTB2 MTB3 MDY2 MDY3 MHO2 MHO3 MER2 MER3 MTM2 MTM3 MYB2 MYB3 MU3 MU4 MU5 MNP3 MNP4 MNP5 MNP6 "
    "MPU3 MPU4 MPU5 MPU6 MAM2 MAM3 MAM4 MAM5 MAM6 MAM7 MPR3 MO1 MXX1 MXX2 JCE2 JCE3 JPR3 JND2 JND3 JGD3 JTB2 "
    "JTB3 JDY2 JDY3 JHO2 JHO2 JHO3 JER2 JER3 JTM2 JTM3 JYB3 JO1";

// Coeff holds three amplitude and exponent pairs followed by a constant: the amplitudes are at 0,
// 2 and 4, the exponents at 1, 3 and 5, the constant at 6. At s = 0 each exponential is 1, so the
// exponents drop out and this sum is the form factor itself. For MFE3 it is 0.3972 + 0.6295 -
// 0.0314 + 0.0044 = 0.9997.
float Sum(const Mag_Form_Coeff_Type& m) { return m.Coeff[0] + m.Coeff[2] + m.Coeff[4] + m.Coeff[6]; }

TEST_F(MagneticForm, KeysInOrderAndParallelRows) {
  Load_Magnetic_Form_Tables();
  // The sizes are asserted rather than expected, because the loops below index rows directly and
  // must not run on a short table. <j4> is held to the <j2> count since the two tables list the
  // same ions row for row.
  ASSERT_EQ(Magnetic_j0.size(), static_cast<std::size_t>(Num_Magnetic_j0));
  ASSERT_EQ(Magnetic_j2.size(), static_cast<std::size_t>(Num_Magnetic_j2));
  ASSERT_EQ(Magnetic_j4.size(), static_cast<std::size_t>(Num_Magnetic_j2));
  ASSERT_EQ(Magnetic_j6.size(), static_cast<std::size_t>(Num_Magnetic_j6));
  EXPECT_EQ(scattering_test::Keys(Magnetic_j0, &Mag_Form_Coeff_Type::Symb), Words(J0_Keys));
  // The <j0> key is the <j2> key with an M in front, so one row number serves all three tables up
  // to 97. Row 27, for example, pairs MFE3 with FE3. Inserting a row in only one table breaks
  // every pair after it.
  for (int i = 1; i <= 97; ++i) {
    EXPECT_EQ("M" + Magnetic_j2[i - 1].Symb, Magnetic_j0[i - 1].Symb) << "row " << i;
    EXPECT_EQ(Magnetic_j4[i - 1].Symb, Magnetic_j2[i - 1].Symb) << "row " << i;
  }
  // The <j6> table starts later in the ion list, so its row k belongs to <j0> row k +
  // Magnetic_j6_Offset. With CE2 first and MCE2 at <j0> row 59 the offset has to be 58; row 15,
  // HO3, then meets row 73, MHO3, and the last row, 39, meets row 97.
  for (int k = 1; k <= Num_Magnetic_j6; ++k)
    EXPECT_EQ("M" + Magnetic_j6[k - 1].Symb, Magnetic_j0[k + Magnetic_j6_Offset - 1].Symb) << "row " << k;
  EXPECT_EQ(Magnetic_j0[57].Symb, "MPD1");  // the last ion without a <j6> row
  EXPECT_EQ(Magnetic_j6.front().Symb, "CE2");
  EXPECT_EQ(Magnetic_j6.back().Symb, "PR3");
}

TEST_F(MagneticForm, RowsHeldInFullMatchValueForValue) {
  // One expected row. The table is named by a pointer so that a single list can cover all four
  // integrals, and row counts from 1 as the library's own row numbers do.
  struct Full {
    const std::vector<Mag_Form_Coeff_Type>* table;
    int row;
    Mag_Form_Coeff_Type values;
  };
  // The entries hold addresses of the table vectors, not of their rows, so the list can be built
  // while the tables are still empty. The values are compared exactly, without a tolerance: a
  // changed last digit, a lost sign or two swapped columns all show up. The second JHO2 row is
  // listed as well as the first.
  const Full full[] = {
      {&Magnetic_j0, 20, {"MMN2", {0.422f, 17.684f, 0.5948f, 6.005f, 0.0043f, -0.609f, -0.0219f}}},
      {&Magnetic_j0, 23, {"MMN5", {0.7405f, 5.07409f, 0.29237f, 11.66547f, -1.78834f, 0.00593f, 1.75568f}}},
      {&Magnetic_j0, 27, {"MFE3", {0.3972f, 13.2442f, 0.6295f, 4.9034f, -0.0314f, 0.3496f, 0.0044f}}},
      {&Magnetic_j0, 36, {"MNI2", {0.0163f, 35.8826f, 0.3916f, 13.2233f, 0.6052f, 4.3388f, -0.0133f}}},
      {&Magnetic_j0, 67, {"MGD3", {0.0186f, 25.3867f, 0.2895f, 11.1421f, 0.7135f, 3.752f, -0.0217f}}},
      {&Magnetic_j0, 73, {"MHO3", {0.0566f, 18.3176f, 0.3365f, 7.688f, 0.6317f, 2.9427f, -0.0248f}}},
      {&Magnetic_j0, 97, {"MPR3", {0.0504f, 24.9989f, 0.2572f, 12.0377f, 0.7142f, 5.0039f, -0.0219f}}},
      {&Magnetic_j0, 98, {"MO1", {0.115285f, 85.1973f, 0.556229f, 25.2522f, 0.332476f, 6.36207f, -0.00460676f}}},
      {&Magnetic_j0, 99, {"MXX1", {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}}},
      {&Magnetic_j0, 100, {"MXX2", {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}}},
      {&Magnetic_j0, 101, {"JCE2", {0.031972f, 8.926222f, 0.265792f, 7.67851f, 0.682151f, 2.329783f, 0.020578f}}},
      {&Magnetic_j0, 102, {"JCE3", {0.051183f, 6.115375f, 0.277738f, 7.952485f, 0.654079f, 2.287f, 0.016355f}}},
      {&Magnetic_j0, 103, {"JPR3", {0.023288f, 0.582954f, 0.349391f, 5.601756f, 0.615363f, 1.932779f, 0.011454f}}},
      {&Magnetic_j0, 104, {"JND2", {0.089354f, 2.282004f, 0.206157f, 1.708607f, 0.669916f, 2.297662f, 0.04839f}}},
      {&Magnetic_j0, 105, {"JND3", {0.073287f, 4.412361f, 0.371485f, 4.019648f, 0.539459f, 1.557985f, 0.017335f}}},
      {&Magnetic_j0, 106, {"JGD3", {0.060537f, 10.775218f, 0.271475f, 13.097898f, 0.665241f, 3.162837f, 0.001566f}}},
      {&Magnetic_j0, 107, {"JTB2", {0.049801f, 18.734161f, 0.277437f, 10.084129f, 0.661194f, 2.745624f, 0.010774f}}},
      {&Magnetic_j0, 108, {"JTB3", {0.049792f, 15.112189f, 0.270644f, 9.158312f, 0.679388f, 2.88026f, -0.000131f}}},
      {&Magnetic_j0, 109, {"JDY2", {0.175586f, 5.938148f, 0.228867f, 11.464046f, 0.583298f, 2.167554f, 0.011186f}}},
      {&Magnetic_j0, 110, {"JDY3", {0.146536f, 12.639305f, 0.375822f, 5.511785f, 0.515731f, 2.090789f, 0.093576f}}},
      {&Magnetic_j0, 111, {"JHO2", {0.023234f, 0.70324f, 0.270745f, 9.993475f, 0.677581f, 2.521403f, 0.027101f}}},
      {&Magnetic_j0, 112, {"JHO2", {0.023234f, 0.70324f, 0.270745f, 9.993475f, 0.677581f, 2.521403f, 0.027101f}}},
      {&Magnetic_j0, 113, {"JHO3", {0.043204f, 0.910121f, 0.279392f, 8.683387f, 0.668537f, 2.417518f, 0.008207f}}},
      {&Magnetic_j0, 114, {"JER2", {0.037734f, 6.081446f, 0.256447f, 9.598846f, 0.679204f, 2.139296f, 0.025543f}}},
      {&Magnetic_j0, 115, {"JER3", {0.038871f, 5.311772f, 0.259781f, 8.173226f, 0.678414f, 2.082836f, 0.022169f}}},
      {&Magnetic_j0, 116, {"JTM2", {0.03767f, 4.455198f, 0.254184f, 9.151058f, 0.677308f, 2.021746f, 0.029718f}}},
      {&Magnetic_j0, 117, {"JTM3", {0.028279f, 2.291633f, 0.265583f, 7.7767f, 0.67572f, 2.018924f, 0.029883f}}},
      {&Magnetic_j0, 118, {"JYB3", {0.09238f, 2.046342f, 0.258408f, 7.471918f, 0.609716f, 1.913869f, 0.038824f}}},
      {&Magnetic_j0, 119, {"JO1", {0.115285f, 85.1973f, 0.556229f, 25.2522f, 0.332476f, 6.36207f, -0.00460676f}}},
      {&Magnetic_j2, 20, {"MN2", {2.0515f, 15.556f, 1.8841f, 6.063f, 0.4787f, 2.232f, 0.0027f}}},
      {&Magnetic_j2, 23, {"MN5", {-0.11904f, 6.59893f, -0.23941f, 10.73086f, 0.35048f, 1.49116f, 0.00776f}}},
      {&Magnetic_j2, 27, {"FE3", {1.3602f, 11.998f, 1.5188f, 5.003f, 0.4705f, 1.991f, 0.0038f}}},
      {&Magnetic_j2, 36, {"NI2", {1.708f, 11.016f, 1.2147f, 4.103f, 0.315f, 1.533f, 0.0018f}}},
      {&Magnetic_j2, 73, {"HO3", {0.2188f, 18.516f, 1.024f, 6.707f, 0.9251f, 2.161f, 0.0268f}}},
      {&Magnetic_j2, 97, {"PR3", {0.8734f, 18.9876f, 1.5594f, 6.0872f, 0.8142f, 2.415f, 0.0111f}}},
      {&Magnetic_j4, 20, {"MN2", {-0.7416f, 15.255f, 0.3831f, 6.469f, 0.3935f, 1.8f, 0.0093f}}},
      {&Magnetic_j4, 23, {"MN5", {0.19236f, 0.32487f, 1.67062f, 6.65663f, -1.82036f, 6.19424f, -0.04334f}}},
      {&Magnetic_j4, 27, {"FE3", {-0.5507f, 11.493f, 0.2153f, 4.906f, 0.3468f, 1.523f, 0.0095f}}},
      {&Magnetic_j4, 36, {"NI2", {-0.3803f, 10.403f, 0.2838f, 3.378f, 0.2108f, 1.104f, 0.005f}}},
      {&Magnetic_j4, 73, {"HO3", {-0.2717f, 9.731f, 0.0474f, 4.638f, 0.2292f, 1.047f, 0.0124f}}},
      {&Magnetic_j4, 97, {"PR3", {-0.397f, 10.9919f, 0.0818f, 5.9897f, 0.3656f, 1.5021f, 0.011f}}},
      {&Magnetic_j6, 15, {"HO3", {-0.0289f, 6.05f, -0.1545f, 2.23f, 0.155f, 1.26f, 0.0177f}}},
      {&Magnetic_j6, 39, {"PR3", {-0.0224f, 7.9931f, -0.1202f, 3.9406f, 0.1299f, 0.8938f, 0.0051f}}},
  };
  Load_Magnetic_Form_Tables();
  // The tables are read only here, after the load, and row - 1 turns the counted row into a vector
  // index. The message gives key and row because the same row number occurs for several tables.
  for (const Full& f : full) EXPECT_EQ((*f.table)[f.row - 1], f.values) << f.values.Symb << " row " << f.row;
}

TEST_F(MagneticForm, SpecialRows) {
  Load_Magnetic_Form_Tables();
  // Only the coefficients are compared, since the two oxygen rows, 98 and 119, differ in their
  // keys. The JHO2 rows below agree in the key too, so there whole records are compared.
  EXPECT_EQ(Magnetic_j0[97].Coeff, Magnetic_j0[118].Coeff);  // MO1 and JO1
  EXPECT_EQ(Magnetic_j0[110], Magnetic_j0[111]);              // JHO2 twice
  // Nickel 3+ and 4+ share one <j2> fit but not their <j0> and <j4>.
  EXPECT_EQ(Magnetic_j2[36].Coeff, Magnetic_j2[37].Coeff);
  // Indices 36 and 37 are rows 37 and 38. These two checks show that the equality in <j2> belongs
  // to that table alone and does not come from a whole ion copied over its neighbour.
  EXPECT_NE(Magnetic_j0[36].Coeff, Magnetic_j0[37].Coeff);
  EXPECT_NE(Magnetic_j4[36].Coeff, Magnetic_j4[37].Coeff);
  // Negative exponents stand as published.
  EXPECT_EQ(Magnetic_j0[Magnetic_j0_Row("MCR2") - 1].Coeff[1], -0.0055f);
  // Index 5 is the third exponent. Its sign is part of the fit, so a load that took absolute
  // values or clamped at zero would change the curve away from s = 0 while leaving the sum at s =
  // 0 untouched.
  EXPECT_EQ(Magnetic_j0[Magnetic_j0_Row("MMN2") - 1].Coeff[5], -0.609f);
  EXPECT_EQ(Magnetic_j0[Magnetic_j0_Row("MMN3") - 1].Coeff[5], -0.0088f);
  // Every row but MXX1 and MXX2 holds a fit.
  for (int i = 1; i <= Num_Magnetic_j0; ++i)
    EXPECT_EQ(Magnetic_j0[i - 1].Coeff == decltype(Magnetic_j0[0].Coeff){}, i == 99 || i == 100) << "row " << i;
}

// <j0>(0) = A + B + C + D is 1 for a normalised fit; the published rows of the 3d, 4d, rare-earth
// and actinide ions meet that within 0.005.  <j2>, <j4> and <j6> exponents are published to three
// decimals (Mn5+ and Pr3+ apart).
TEST_F(MagneticForm, J0AtZeroIsOneAndExponentsHaveThreeDecimals) {
  Load_Magnetic_Form_Tables();
  // The loop stops at 97 because the bound does not hold further on: MXX1 and MXX2 sum to 0, and
  // some J rows lie well above 1, as the JDY3 check below shows.
  for (int i = 1; i <= 97; ++i) EXPECT_NEAR(Sum(Magnetic_j0[i - 1]), 1.0f, 0.005f) << Magnetic_j0[i - 1].Symb;
  EXPECT_NEAR(Sum(Magnetic_j0[Magnetic_j0_Row("MFE3") - 1]), 0.9997f, 1e-6f);
  // This sum is pinned as it stands, not as a normalised one: 0.146536 + 0.375822 + 0.515731 +
  // 0.093576 = 1.131665. Rescaling the row to 1 would fail here.
  EXPECT_NEAR(Sum(Magnetic_j0[Magnetic_j0_Row("JDY3") - 1]), 1.131665f, 1e-6f);
  EXPECT_NEAR(Sum(Magnetic_j0[Magnetic_j0_Row("JND2") - 1]), 1.013817f, 1e-6f);
  // <j0> is left out because its exponents are held to more decimals, for example 5.07409 in MMN5
  // and 8.926222 in JCE2.
  for (const auto* table : {&Magnetic_j2, &Magnetic_j4, &Magnetic_j6})
    for (const auto& m : *table) {
      if (m.Symb == "MN5" || m.Symb == "PR3") continue;
      // Positions 1, 3 and 5 are the exponents; amplitudes and the constant may have more places
      // and are not tested. An exponent of 15.556 comes back unchanged from the rounding, while
      // one of 18.9876 would become 18.988 and differ.
      for (int e : {1, 3, 5})
        EXPECT_EQ(m.Coeff[e], scattering_test::Thousandths(m.Coeff[e])) << m.Symb << " exponent " << e;
    }
}

TEST_F(MagneticForm, J0SearchTakesTheFirstExactKey) {
  // The fixture has just released the tables, so this must run before the load. A search reports 0
  // for an absent table just as for an unknown key, and does not load anything itself.
  EXPECT_EQ(Magnetic_j0_Row("MFE3"), 0);  // absent table
  Load_Magnetic_Form_Tables();
  struct Case {
    const char* key;
    int row;
  };
  // Trailing blanks do not count, but a leading blank, lower case, a missing M and a mere
  // beginning of a key each give 0. The repeated JHO2 gives 111, its first row, so row 112 is not
  // reached by key.
  const Case cases[] = {
      {"MFE3", 27}, {"JHO2", 111}, {"MV3", 11}, {"MV3 ", 11}, {"mv3", 0},  {" MV3", 0},   {"MO1", 98},
      {"JO1 ", 119}, {"MXX1", 99}, {"MPD1", 58}, {"MCE2", 59}, {"MPR3", 97}, {"FE3", 0},  {"MFE", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Magnetic_j0_Row(c.key), c.row) << "\"" << c.key << "\"";
  // Row 98 is oxygen: above 97 it has no partner, while j2 row 50 labelled "MO1" is Mo+.
  EXPECT_EQ(Magnetic_j2[49].Symb, "MO1");
  // A <j2> label must get its M before it is looked up in <j0>. Here "MO1" becomes "MMO1", row 50;
  // searched for as it stands it would give row 98, the oxygen row.
  EXPECT_EQ(Magnetic_j0[49].Symb, "MMO1");
}

}  // namespace

}  // namespace magnetic_form_test
