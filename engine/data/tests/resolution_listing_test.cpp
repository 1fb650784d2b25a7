// The resolution listing against texts written out by hand, line by line, and the
// coefficients that type 5 tables clear.
#include "engine/data/tests/test_support.h"

#include "platform/format.h"

#include <gtest/gtest.h>

namespace resolution_listing_test {

namespace rf = Resolution_Function;
using data_test::Listing;
using data_test::New_Job;
using Engine_State::Pattern;

namespace {

using Lines = std::vector<std::string>;

// The sizes are compared first because the loop would index a shorter listing past its end; on a
// mismatch the last line received is shown. The fatal check leaves this function alone, so the
// calling test goes on with its next statement.
void Expect_Lines(const Lines& got, const Lines& want) {
  ASSERT_EQ(got.size(), want.size()) << (got.empty() ? "" : got.back());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
}

// A pattern of the given type, named "res.irf" with title "Test title".
rf::Pattern_Resolution& Pattern_Of(int res, int uni, int npr) {
  // New_Job comes first, as the settings below belong to the job it sets up. Callers change the
  // returned object in place, and the listing is then made from it.
  New_Job(1, res, uni);
  Run_IO::Resolution_File_Names(1) = "res.irf";
  Pattern(1).Npr = npr;
  // The title carries trailing blanks, and the listing must show it without them.
  rf::Resolution(1).IRF_Title = "Test title   ";
  return rf::Resolution(1);
}

// These five lines open each resolution listing expected below. The caller passes the type and the
// profile function number as text that is already spaced, so the column widths are checked too.
Lines Head(const std::string& types) {
  return {" => Instrumental Resolution read from file: res.irf", " => Title of data: Test title", "",
          " => The resolution function is IRESOL:" + types, "    Input resolution parameters:"};
}

// The left side is taken by value and extended, so shared blocks such as Tof_Head stay unchanged
// when a test joins them.
Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Time-of-flight coefficients of the type 5 and 6 listings.
void Tof_Coefficients() {
  // No value occurs twice within a listed row, so exchanged columns would show. The ten sigma,
  // gamma, alpha and beta values differ from 0, so clearing them shows as well.
  auto& p = Pattern(1);
  p.Dtt1_i = 5000.0f, p.Dtt2_i = -1.5f, p.TwoThetaBank = 90.0f, p.Zero_i = 3.2f;
  p.Sig2_i = 1.0f, p.Sig1_i = 2.0f, p.Sig0_i = 3.0f;
  p.Gamma2_i = 4.0f, p.Gamma1_i = 5.0f, p.Gamma0_i = 6.0f;
  p.Alpha0_i = 0.5f, p.Beta0_i = 0.25f, p.Alpha1_i = 1.0f, p.Beta1_i = 2.0f;
}

// The first three entries are the block from Dtt1_i to Zero_i. The type 6 test reuses this list
// from its fourth entry on, so a line added or removed before that point shifts its expected text
// too.
const Lines Tof_Head = {"",
                        "        Dtt1_i       Dtt2_i     TwoThetaBank      Zero_i",
                        "    5000.00000      -1.50000      90.00000       3.20000",
                        "",
                        "        Sig2_i        Sig1_i        Sig0_i",
                        "       1.00000       2.00000       3.00000",
                        "",
                        "      Gamma2_i      Gamma1_i      Gamma0_i",
                        "       4.00000       5.00000       6.00000"};
const Lines Alpha_Beta = {"", "      Alpha0_i       Beta0_i       Alpha1_i      Beta1_i",
                          "       0.50000       0.25000       1.00000       2.00000", ""};
const Lines Range = {"", "  => Time of flight limited to the range: [     1000.00 ,     20000.00] microseconds"};

// Rows count from 0 here. The shift of the first row is not set, and the listing is expected to
// show it as 0.
void Two_Row_Table(rf::Pattern_Resolution& r) {
  r.IRF_Rows = 2;
  r.IRF_X[0] = 1.0f, r.IRF_Sigma[0] = 10.0f, r.IRF_Gamma[0] = 1.0f, r.IRF_Alpha[0] = 0.1f, r.IRF_Beta[0] = 0.01f;
  r.IRF_X[1] = 2.5f, r.IRF_Sigma[1] = 20.0f, r.IRF_Gamma[1] = 2.0f, r.IRF_Alpha[1] = 0.2f, r.IRF_Beta[1] = 0.02f;
  r.IRF_Shift[1] = -3.0f;
}

// A time-of-flight pattern with the coefficients above and the two-row table, read as the
// flags say.
void Tof_Pattern(int res, int npr, bool siggam, bool alfbet, bool range) {
  // The table and the time range are filled whatever the flags say. With a flag off, the type 5
  // listing must leave out the matching columns or the range line although values for them exist.
  auto& r = Pattern_Of(res, 1, npr);
  Tof_Coefficients();
  Two_Row_Table(r);
  r.IRF_Has_SigGam = siggam, r.IRF_Has_AlfBet = alfbet, r.IRF_Has_Range = range;
  Pattern(1).TOF_Range_Min = 1000.0f, Pattern(1).TOF_Range_Max = 20000.0f;
}

TEST(ResolutionListing, PseudoVoigtType) {
  auto& r = Pattern_Of(-1, 0, 7);
  r.U_inst = {0.01f, 0.02f}, r.V_inst = {-0.02f, -0.03f}, r.W_inst = {0.03f, 0.04f};
  // The Eta-inst column takes X_inst and the X-inst column takes Y_inst. Z_inst is set to 9 to
  // show that this type does not list it.
  r.X_inst = {0.5f, 0.6f}, r.Y_inst = {0.001f, 0.002f}, r.Z_inst = {9.0f, 9.0f};
  Expect_Lines(Listing(1), Head("  -1 for profile function #   7") +
                               Lines{"", "   U-inst    V-inst     W-inst     Eta-inst    X-inst   ",
                                     "    0.01000   -0.02000    0.03000    0.50000    0.00100",
                                     "    0.02000   -0.03000    0.04000    0.60000    0.00200", ""});
}

TEST(ResolutionListing, AnalyticTypes) {
  auto& r = Pattern_Of(1, 0, 5);
  r.U_inst = {1.0f, 2.0f}, r.Z_inst = {-0.5f, 0.25f};
  const Lines table = {"", "     U-inst     V-inst     W-inst     X-inst     Y-inst     Z-inst",
                       "    1.00000    0.00000    0.00000    0.00000    0.00000   -0.50000",
                       "    2.00000    0.00000    0.00000    0.00000    0.00000    0.25000", ""};
  Expect_Lines(Listing(1), Head("   1 for profile function #   5") + table);

  // The energy pattern: each calibration value with its text on one line.
  auto& e = Pattern_Of(1, 2, 7);
  // The same U_inst and Z_inst as before let both listings share one table, and the energy lines
  // stand between the heading and that table. Zero_i, Dtt1_i and Dtt2_i appear there as Zero-inst,
  // StE1-inst and StE2-inst.
  e.U_inst = {1.0f, 2.0f}, e.Z_inst = {-0.5f, 0.25f};
  Pattern(1).Zero_i = 0.1f, Pattern(1).Dtt1_i = 2.5f, Pattern(1).Dtt2_i = 0.001f;
  Expect_Lines(Listing(1), Head("   1 for profile function #   7") +
                               Lines{" => The resolution function is for Energy Dispersive mode",
                                     " =>    Zero-inst:    0.10000 |",
                                     " =>    StE1-inst:    2.50000  > En = Zero-inst + StE1_inst * S + StE2_inst * S^2",
                                     " =>    StE2-inst:    0.00100 |",
                                     "    The U,V,W parameters correspond to HG^2 = U * En^2 + V * En + W",
                                     "    The X,Y,Z parameters correspond to HL = X * En + Y  (Z is not used)",
                                     "    Strains affect U and Sizes affect W in energy space"} +
                               table);
}

TEST(ResolutionListing, WidthTables) {
  // Two rows are set and two are listed. The closing line is a single blank, not an empty string
  // as in the analytic types, and the comparison tells them apart.
  auto& r = Pattern_Of(4, 0, 7);
  r.IRF_Rows = 2;
  r.IRF_X[0] = 10.0f, r.IRF_Sigma[0] = 0.1f, r.IRF_Gamma[0] = 0.01f;
  r.IRF_X[1] = 120.5f, r.IRF_Sigma[1] = 0.25f, r.IRF_Gamma[1] = 0.125f;
  Expect_Lines(Listing(1), Head("   4 for profile function #   7") +
                               Lines{"", "   2-Theta/Energy    Gaussian-HW   Lorentzian-HW", "",
                                     "     10.0000        0.100000       0.010000",
                                     "    120.5000        0.250000       0.125000", " "});

  // Type 8 adds the S_L and D_L columns to the width table. Its energy formula is also spelled
  // differently from that of type 1, with "En(k)=" and hyphens in the names, so the two texts
  // cannot be shared.
  auto& e = Pattern_Of(8, 2, 7);
  e.IRF_Rows = 1;
  e.IRF_X[0] = 35.0f, e.IRF_Sigma[0] = 0.1f, e.IRF_Gamma[0] = 0.01f, e.IRF_SL[0] = 0.02f, e.IRF_DL[0] = -0.03f;
  Pattern(1).Dtt1_i = 2.5f;
  Expect_Lines(
      Listing(1),
      Head("   8 for profile function #   7") +
          Lines{" => The resolution function is for Energy Dispersive mode", " =>    Zero-inst:    0.00000 |",
                " =>    StE1-inst:    2.50000  > En(k)= Zero-inst + StE1-inst * S + StE2-inst * S^2",
                " =>    StE2-inst:    0.00000 |", "",
                "   2-Theta/Energy    Gaussian-HW   Lorentzian-HW      S_L(ins)    D_L(ins)", "",
                "     35.0000        0.100000      0.010000      0.020000     -0.030000", " "});
}

TEST(ResolutionListing, TimeOfFlightType5WithoutTables) {
  Pattern_Of(5, 1, 13);
  Tof_Coefficients();
  Expect_Lines(Listing(1), Head("   5 for profile function #  13") + Tof_Head +
                               Lines{"", "      Alpha0_i       Beta0_i       Alpha1_i      Kappa_i"} + Alpha_Beta);
}

// Both tables: the variation table with the shift column; the ten coefficients become 0.
TEST(ResolutionListing, TimeOfFlightType5BothTables) {
  Tof_Pattern(5, 9, true, true, true);
  Expect_Lines(
      Listing(1),
      Head("   5 for profile function #   9") + Tof_Head +
          Lines{"", "      Variation of sigma, gamma, alpha, beta and shift parameters with d-spacing:",
                "          d-spacing           Sigma          Gamma           Alpha           Beta       Shift(us)",
                "            1.00000       10.000000        1.000000        0.100000        0.010000        0.000000",
                "            2.50000       20.000000        2.000000        0.200000        0.020000       -3.000000",
                " ", "  The instrumental coefficients: sig_i,gamma_i, alpha_i and beta_i have been put to zero! ",
                "  The calculation of the instrumental parameters are done by interpolating the above  values for "
                "each reflection"} +
          Range);
  // Tof_Head above still expects the sigma and gamma values 1 to 6, while the fields are 0 here:
  // the listing has to write the coefficients before it clears them, and a second listing of this
  // pattern would show zeros. Dtt1_i is not among the ten and keeps its 5000.
  const auto& p = Pattern(1);
  for (float v : {p.Sig2_i, p.Sig1_i, p.Sig0_i, p.Gamma2_i, p.Gamma1_i, p.Gamma0_i, p.Alpha0_i, p.Beta0_i, p.Alpha1_i,
                  p.Beta1_i})
    EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(p.Dtt1_i, 5000.0f);
}

TEST(ResolutionListing, TimeOfFlightType5OneTable) {
  // With the alpha and beta table alone, those four coefficients are cleared and the sigma and
  // gamma ones stay, as Sig2_i shows. There is no shift column and, with the range flag off, no
  // range line.
  Tof_Pattern(5, 9, false, true, false);
  Expect_Lines(Listing(1), Head("   5 for profile function #   9") + Tof_Head +
                               Lines{"", "      Variation of alpha and beta decay parameters with d-spacing:",
                                     "          d-spacing          Alpha            Beta",
                                     "            1.00000        0.100000        0.010000",
                                     "            2.50000        0.200000        0.020000", " ",
                                     "  The instrumental coefficients: Alfa0_i, Beta0_i, Alfa1_i & Beta1_i have been "
                                     "put to zero! ",
                                     "  The calculation of the instrumental Alpha and Beta are done by interpolating "
                                     "the above  values for each reflection"});
  EXPECT_EQ(Pattern(1).Alpha0_i, 0.0f);
  EXPECT_EQ(Pattern(1).Sig2_i, 1.0f);

  // The other way round, the sigma and gamma coefficients are cleared and the alpha and beta ones
  // stay, so Beta1_i keeps its 2.
  Tof_Pattern(5, 9, true, false, false);
  Expect_Lines(Listing(1), Head("   5 for profile function #   9") + Tof_Head +
                               Lines{"", "      Variation of Sigma and Gamma FWHM parameters with d-spacing:",
                                     "          d-spacing          Sigma            Gamma",
                                     "            1.00000       10.000000        1.000000",
                                     "            2.50000       20.000000        2.000000", " ",
                                     "  The instrumental coefficients: sig_i and gamma_i have been put to zero! ",
                                     "  The calculation of the instrumental Sigma and Gamma are done by interpolating "
                                     "the above  values for each reflection"});
  EXPECT_EQ(Pattern(1).Gamma0_i, 0.0f);
  EXPECT_EQ(Pattern(1).Beta1_i, 2.0f);
}

// Profile function 7 lists no alpha/beta block and clears nothing, whatever tables it has.
TEST(ResolutionListing, TimeOfFlightType5Profile7) {
  Tof_Pattern(5, 7, true, true, true);
  Expect_Lines(Listing(1), Head("   5 for profile function #   7") + Tof_Head + Range);
  EXPECT_EQ(Pattern(1).Sig2_i, 1.0f);
  EXPECT_EQ(Pattern(1).Alpha0_i, 0.5f);
}

TEST(ResolutionListing, TimeOfFlightType6) {
  // Both table flags are on, but type 6 lists no table and clears nothing. Two blocks of its own
  // replace the one from Dtt1_i to Zero_i, and the remaining blocks are shared with type 5.
  Tof_Pattern(6, 10, true, true, false);
  auto& p = Pattern(1);
  p.Dtt1t_i = 4900.0f, p.Dtt2t_i = -2.0f, p.xcross_i = 0.5f, p.wcross_i = 0.125f;
  p.Alpha0t_i = 1.5f, p.Beta0t_i = 0.75f, p.Alpha1t_i = 0.0f, p.Beta1t_i = 3.0f;
  Expect_Lines(Listing(1), Head("   6 for profile function #  10") +
                               Lines{"", "        Dtt1_i  TwoThetaBank", "    5000.00000      90.00000", "",
                                     "       Dtt1t_i       Dtt2t_i      xcross_i      wcross_i",
                                     "    4900.00000      -2.00000       0.50000       0.12500"} +
                               Lines(Tof_Head.begin() + 3, Tof_Head.end()) + Alpha_Beta +
                               Lines{"", "     Alpha0t_i      Beta0t_i     Alpha1t_i      Beta1t_i",
                                     "       1.50000       0.75000       0.00000       3.00000", ""});
  EXPECT_EQ(p.Sig2_i, 1.0f);
  EXPECT_EQ(p.Alpha0_i, 0.5f);
}

// The echo of the control file gets the keyword line and each row behind its number.
TEST(ResolutionListing, RowTableEcho) {
  New_Job(1, 5, 1);
  const std::string echo = test_scratch::Path("echo.txt");
  platform::Open_Unit(61, echo, {platform::File_Status::Replace, platform::File_Action::Write});
  rf::IRF_Echo_Unit = 61;
  // The number after the keyword is the count of rows that follow. One row starts with a blank and
  // the other ends with two, and the echo drops them: a row comes out as its number in eight
  // columns, two blanks and the trimmed text. The title and END lines are not echoed.
  data_test::Resolution_File("echo.irf", "T\n  LIST_SIG_GAM_ALF_BET 2\n 1 2 3 4 5\n2 3 4 5 6  \nEND\n");
  rf::Read_Resolution_File(1);
  // The echo unit number is shared state. It goes back to 0 before unit 61 is closed, so that a
  // later read does not echo to a closed unit, and the close completes the file for reading back.
  rf::IRF_Echo_Unit = 0;
  platform::Close_Unit(61);
  Expect_Lines(data_test::File_Lines(echo),
               {"LIST_SIG_GAM_ALF_BET 2", "       1  1 2 3 4 5", "       2  2 3 4 5 6"});
}

}  // namespace

}  // namespace resolution_listing_test
