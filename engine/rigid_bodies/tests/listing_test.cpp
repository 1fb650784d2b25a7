// The group listing of a phase with one group of each negative kind, satellites on one and on
// two reference atoms, and free atoms with and without conversion, compared line by line with
// text written by hand from the layouts; the banner of the first set-up of the process.
#include "engine/rigid_bodies/tests/test_support.h"

#include "numerics/QZTV_Strings.h"

namespace listing_test {

namespace rb_test {
using namespace ::rb_test;  // the shared helpers of test_support.h
namespace {

using namespace Rigid_Bodies;

TEST_F(Rigid_Test, BannerOfTheFirstSetUp) {
  // The text has 71 characters, so padding to 72 leaves one blank at its end; the comparison is
  // exact, so that blank counts.
  const std::string second =
      QZTV_Strings::Padded("Groups of atoms: origin, Euler angles and internal coordinates; T, L, S", 72);
  const std::string rule(72, '=');
  EXPECT_EQ(Banner_Screen(), (Lines{"", "        Rigid-body-constraints / TLS option  Version 2.0 (January 2005)", "",
                                    "    " + second, "    " + rule}));
  // The .out form closes with an empty line that the screen form lacks.
  EXPECT_EQ(Banner_Out(), (Lines{"", "        Rigid-body-constraints / TLS option  Version 2.0 (January 2005)", "",
                                 "    " + second, "    " + rule, ""}));
}

// Both listing tests build the same phase through this fixture, so a difference between their
// wanted lines is a difference of layout or content between screen and .out, not of model.
class Listing : public Rigid_Test {
 protected:
  // The order of the calls fixes the group numbers in the wanted text: C 1, O 2, N 3, S 4, Z 5, T
  // 6. Moving or adding a group changes every number after it. The distances assume a cell edge of
  // 10 angstroms, so an internal length of 1 is a step of 0.1 in fractional coordinates.
  void Build() {
    // The first three values of the second list are the header atom's own internal coordinates;
    // left at zero they put the header on the group origin, which is why C1 is listed with D
    // 0.000.
    auto head = [&](const char* label, const char* type, float p6, Vec3 origin, float p16 = 0.0f) {
      return Put(label, type, {0, 0, 0, 1.0f, 1.0f, p6, 0, 0}, {0, 0, 0, origin[0], origin[1], origin[2], 0, p16}, 1);
    };
    auto member = [&](const char* label, const char* type, Vec3 internal) {
      return Put(label, type, {0, 0, 0, 1.0f, 1.0f}, {internal[0], internal[1], internal[2]}, 1);
    };
    head("C1", "C", -1.0f, {0.1f, 0.2f, 0.3f});
    member("C2", "C", {1, 0, 0});
    // The code -2.01 ties the satellite to group 1, and the final 2.01 picks its atoms 2 and 1.
    // The origin passed here is zero, yet the listing shows 0.2 0.2 0.3, the position of C2. The
    // local z axis runs from C1 to C2 (theta 1.571), so O2, one angstrom along local x, lands at z
    // = 0.3 - 0.1 = 0.2.
    head("O1", "O", -2.01f, {0, 0, 0}, 2.01f);
    member("O2", "O", {1, 0, 0});
    // With 2.0 instead of 2.01 there is no second reference atom and C2 is listed twice. The
    // angles stay zero, so N2 goes 1.5 angstroms up the cell's z: 0.3 + 0.15 = 0.45.
    head("N1", "N", -2.01f, {0, 0, 0}, 2.0f);
    member("N2", "N", {0, 0, 1.5f});
    // Three points: the header at 1 angstrom along a from the origin, the second point along b.
    Put("S1", "S", {0.6f, 0.5f, 0.5f, 1.0f, 1.0f, -3.01f}, {0.5f, 0.6f, 0.5f, 0.5f, 0.5f, 0.5f}, 1);
    // S2 carries a position but no internal coordinates; the set-up has to derive them, hence the
    // line about generating spherical coordinates.
    Put("S2", "S", {0.5f, 0.6f, 0.5f, 1.0f, 1.0f}, {}, 1);
    // The Z group prints nothing in either listing but still takes number 5, which makes the TLS
    // group number 6.
    head("Z1", "C", -4.0f, {0.7f, 0.7f, 0.7f});
    member("Z2", "C", {1.5f, 0, 0});
    head("T1", "C", -5.0f, {0.3f, 0.3f, 0.3f});
    member("T2", "C", {1, 0, 0});
    // The seventh value, 1 here and 0 for Mn, asks for the conversion of U to beta; Mn's values
    // are listed as they were stored.
    const int fe = Put("Fe", "Fe", {0.25f, 0.5f, 0.75f, 0.5f, 1.0f, -1.0f, 1.0f, -1.0f});
    for (int j = 13; j <= 15; ++j) Slot(fe, j) = 0.01f;
    const int mn = Put("Mn", "Mn", {0.1f, 0.1f, 0.1f, 0.5f, 1.0f, -1.0f, 0.0f, -1.0f});
    Slot(mn, 13) = 0.001f, Slot(mn, 14) = 0.002f, Slot(mn, 15) = 0.003f;
    // Positive P6 and a zero eighth value keep Cu out of both listings.
    Put("Cu", "Cu", {0, 0, 0, 0.5f, 1.0f, 1.0f, 0, 0});
    auto& slots = Engine_State::Phase_Pattern(1, 1).Slots.Value;
    // The order is six T, six L, then S11 S22 S33. The 9.0 is a deliberate misfit: S22 must be
    // replaced by -(S11 + S33) = -0.003, printed in degrees as -0.003 x 57.296 = -0.1719.
    const std::vector<float> tls = {0.01f, 0.02f, 0.03f, 0, 0, 0, 1e-4f, 2e-4f, 3e-4f, 0, 0, 0, 0.001f, 9.0f, 0.002f};
    for (std::size_t k = 0; k < tls.size(); ++k) slots[97 + k] = tls[k];
    // A current cycle equal to NCY makes this the last cycle, on which the summary check of the
    // .out test depends.
    Job.Current_Cycle = 1;
    Job.NCY = 1;
  }
};

const std::string Title = "    Eigen Value ---->    Eigen vector(Orth. syst.)";
const std::string Heading = " Nr   X     Y     Z     Biso      D     Alpha     Rz";

// The lines that the screen and the .out listing share, from the first group on.
Lines Common_Groups() {
  return {" C  : 0.100 0.200 0.300    Theta : 0.000  Phi : 0.000  Chi : 0.000",
          Heading,
          "  1 0.100 0.200 0.300   1.000   0.000   0.000   0.000",
          "  2 0.200 0.200 0.300   1.000   1.000   1.571   0.000",
          " ==> Satellite group O  Nr  2  -> reference atoms : (C2    ,C1    ) of group Nr  1",
          " O  : 0.200 0.200 0.300    Theta : 1.571  Phi : 0.000  Chi : 0.000",
          " **** The distance (O1    )-(C2    ) is zero ****",
          "  1 0.200 0.200 0.300   1.000 D( 1- 2) : 0.000                      RZ: 0.000",
          "  2 0.200 0.200 0.200   1.000 D( 2- 2) : 1.000 ( 2- 2- 1) :  90.000 RZ: 0.000",
          " ==> Satellite group N  Nr  3  -> reference atoms : (C2    ,C2    ) of group Nr  1",
          " N  : 0.200 0.200 0.300    Theta : 0.000  Phi : 0.000  Chi : 0.000",
          " **** The distance (N1    )-(C2    ) is zero ****",
          "  1 0.200 0.200 0.300   1.000 D( 1- 2) : 0.000                      RZ: 0.000",
          "  2 0.200 0.200 0.450   1.000 D( 2- 2) : 1.500                      RZ: 0.000"};
}

// The converted off-diagonal betas are zero but for the rounding of cos 90 in the cell's
// matrix, whose sign shows.
Lines Common_Free_Atoms() {
  // For Fe, beta = 2 pi^2 x 0.01 / 10^2 = 0.00197.
  return {" Fe     0.250 0.500 0.750  Biso: 0.500",
          "==> Converting Uij factors into Betaij factors",
          " Betaij:    0.00197   0.00197   0.00197  -0.00000  -0.00000  -0.00000",
          " Mn     0.100 0.100 0.100  Biso: 0.500",
          " Betaij:    0.00100   0.00200   0.00300   0.00000   0.00000   0.00000"};
}

// The axes follow from the two points: local z goes to the header along a (theta 1.571), and chi
// 1.571 turns local x onto b, where S2 lies. Hence the header has alpha 0 and S2 alpha 1.571, both
// with Rz 0.
Lines Three_Point_Group() {
  return {"",
          " ==> Standard option : rigid-body group S  Nr  4",
          " ==> Generating spherical coordinates",
          " S  : 0.500 0.500 0.500    Theta : 1.571  Phi : 0.000  Chi : 1.571",
          Heading,
          "  1 0.600 0.500 0.500   1.000   1.000   0.000   0.000",
          "  2 0.500 0.600 0.500   1.000   1.000   1.571   0.000",
          "",
          " ==> Standard option : rigid-body group T  Nr  6",
          " T  : 0.300 0.300 0.300    Theta : 0.000  Phi : 0.000  Chi : 0.000"};
}

// T is scaled by 100, so 0.01 reads 1.0000; L goes from radians squared to degrees squared, so
// 1e-4 x 3282.8 = 0.3283. Both tensors are diagonal, so the eigenvectors are the axes themselves.
Lines Eigen_Report() {
  return {" => Diagonalization of T-tensor(100xAngstroms**2) of RBG no. 6(T )",
          Title,
          "       1.0000   ----    1.00000    0.00000    0.00000",
          "       2.0000   ----    0.00000    1.00000    0.00000",
          "       3.0000   ----    0.00000    0.00000    1.00000",
          " => Diagonalization of L-tensor(degrees**2) of RBG no. 6(T )",
          Title,
          "       0.3283   ----    1.00000    0.00000    0.00000",
          "       0.6566   ----    0.00000    1.00000    0.00000",
          "       0.9848   ----    0.00000    0.00000    1.00000"};
}

// Braced text and the results of the helper functions both convert to Lines, so a wanted listing
// can mix them in printing order.
Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST_F(Listing, EveryNegativeKindOnTheOutListing) {
  Build();
  Full();
  // Kept apart because the .out listing puts the eigen report between the tensors and this atom
  // table.
  const Lines tls_members = {Heading, "  1 0.300 0.300 0.300   1.000   0.000   0.000   0.000",
                             "  2 0.400 0.300 0.300   1.000   1.000   1.571   0.000"};
  // The mass is that of two sulphur atoms, 2 x 32.06 = 64.1, and their centre is the midpoint of
  // the two points.
  const Lines want = Join({{"", " ==========> Phase  1", "", " => Mass of RBG no.:  4 is     64.1 atomic units",
                            " => Fractional coordinates of the Center of Mass:   0.5500   0.5500   0.5000", "", "",
                            " ==> Standard option : rigid-body group C  Nr  1"},
                           Common_Groups(),
                           Three_Point_Group(),
                           {" ==> TLS option: coord. of centre of mass: 0.300 0.300 0.300",
                            "    |0.0100 0.0000 0.0000 |    |  0.33   0.00   0.00 |    |0.0573 0.0000 0.0000 |",
                            " T= |       0.0200 0.0000 | L= |         0.66   0.00 | S= |0.0000 -.1719 0.0000 |",
                            "    |              0.0300 |    |                0.98 |    |0.0000 0.0000 0.1146 |"},
                           Eigen_Report(),
                           tls_members,
                           Common_Free_Atoms()});
  const Lines out = Out_Lines();
  // The whole comparison also catches missing or extra lines; the loop below stops at the shorter
  // list and names each differing line.
  EXPECT_EQ(out, want);
  for (std::size_t i = 0; i < std::min(out.size(), want.size()); ++i) EXPECT_EQ(out[i], want[i]) << "line " << i + 1;
  // The last cycle: the eigen report goes to the summary too.
  EXPECT_EQ(Sum_Lines(), Join({{"", " => TL-tensors of RBG defined for the refined phase(s) below:", ""}, Eigen_Report(), {" "}}));
}

TEST_F(Listing, EveryNegativeKindOnTheScreen) {
  Build();
  Full();
  // Unlike the .out text, the screen has no mass, centre of mass or eigen report, and its tensor
  // block is spaced differently.
  const Lines want = Join({{"", "==========> Phase  1", "", " ==> Standard option : rigid-body group C  Nr  1"},
                           Common_Groups(),
                           Three_Point_Group(),
                           {" ==> TLS option: coord. of centre of mass:  0.300  0.300  0.300",
                            "   |0.0100 0.0000 0.0000 |   |  0.33   0.00   0.00 |   |0.0573 0.0000 0.0000 |",
                            " T=|       0.0200 0.0000 | L=|         0.66   0.00 | S=|0.0000 -.1719 0.0000 |",
                            "   |              0.0300 |   |                0.98 |   |0.0000 0.0000 0.1146 |",
                            Heading, "  1 0.300 0.300 0.300   1.000   0.000   0.000   0.000",
                            "  2 0.400 0.300 0.300   1.000   1.000   1.571   0.000"},
                           Common_Free_Atoms()});
  EXPECT_EQ(Screen(), want);
  for (std::size_t i = 0; i < std::min(Screen().size(), want.size()); ++i) EXPECT_EQ(Screen()[i], want[i]) << "line " << i + 1;
}

// Groups with positive codes, none of kind 3 with IPG 1, and free atoms with positive P6 and
// PHI list nothing; a free atom with negative PHI and betas already lists only its betas.
TEST_F(Rigid_Test, PositiveCodesListNothing) {
  Put("C1", "C", {0, 0, 0, 1, 1, 1.01f}, {0, 0, 0, 0.1f, 0.1f, 0.1f}, 1);
  Put("C2", "C", {0, 0, 0, 1, 1}, {1, 0, 0}, 1);
  Put("O1", "O", {0, 0, 0, 1, 1, 3.0f}, {0.2f, 0.1f, 0.1f, 0.1f, 0.2f, 0.1f}, 1);
  const int fe = Put("Fe", "Fe", {0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f, 0.0f});
  Slot(fe, 13) = 0.01f;
  Full();
  // Even the phase heading must be absent when nothing in the phase asks to be listed.
  EXPECT_EQ(Screen(), Lines{});
  EXPECT_EQ(Out_Lines(), Lines{});
  // The first set-up has already turned 0.01 into 0.00197 in place. The second must not convert
  // again, which would give 0.00039, so no conversion line is wanted.
  Slot(fe, 8) = -1.0f;
  Full();
  EXPECT_EQ(Screen(), (Lines{" Betaij:    0.00197   0.00000   0.00000   0.00000   0.00000   0.00000"}));
}

}  // namespace
}  // namespace rb_test

}  // namespace listing_test
