// The phase header and atom block of the cycle listing, with their .rpa records, against the
// layouts written out by hand: a position sigma of 1.2 prints 1.00000 in the .out and
// asterisks in the .sum parenthesis, phase 12 an asterisk in PHAS, a profile-matching phase
// no atoms.
#include "engine/least_squares/tests/test_support.h"
#include "engine/results/Cycle_Results.h"
#include "numerics/QZTV_Strings.h"

namespace atom_listing_test {

namespace {

using namespace Run_Dimensions;
using namespace Engine_State;
namespace CR = Cycle_Results;
using lsq_test::Lines;
using QZTV_Strings::Padded;

// Sets up one pattern and one phase with a single atom whose x is parameter 1 and B is parameter
// 2. The normal-equation results are planted directly in RJAC and VX, so the tests run no
// refinement. They need the order used below: start the applied record, apply the shifts, start
// the listing call, then write.
class Atom_Listing : public lsq_test::Job_Test {
 protected:
  void SetUp() override {
    Job_Test::SetUp();
    Job.NCY = 1;
    Job.Rpa = 1;
    Job.N_Refined_Par = 2;
    auto& ph = Phase(1);
    ph.Phase_Name = "Test phase";
    ph.Phase_SpG_Symbol = "P m -3 m";
    Phase_Pattern(1, 1).Phase_Contrib = 1;
    Phase_Pattern(1, 1).NREF = 25;
    Pattern(1).Lambda1 = Pattern(1).Lambda2 = 1.5f;
    const int a = Put("O1", {0.125f, 0.2f, 0.3f}, {1, 0, 0});
    auto& s = Atom(a).Slots;
    s.Value[3] = 0.5f;  // B refined as parameter 2
    // The code is the 1-based parameter number, so B takes its shift from VX(2) and its variance
    // from RJAC(2, 2).
    s.Lcode[3] = 2;
    s.Mult[3] = 1.0f;
    s.Value[4] = 1.0f;
    Atom(a).Site_Multiplicity = 8;
    Atom(a).Spc = 1;
    // The diagonal is read as a variance: sqrt(1.44) = 1.2, large enough to reach the printing
    // limit of a position sigma.
    RJAC(1, 1) = 1.44f;  // sigma 1.2
    // Shifts and starting values of x and B are exact binary fractions: x becomes 0.125 + 0.0625 =
    // 0.1875 and B 0.5 - 0.125 = 0.375, with no rounding in the printed digits.
    VX(1) = 0.0625f;
    RJAC(2, 2) = 0.0009765625f;  // sigma 1/32
    VX(2) = -0.125f;
  }
};

TEST_F(Atom_Listing, HeaderAtomsAndRecords) {
  Least_Squares::Start_Applied_Record();
  Least_Squares::Apply_Atom_Shifts(1);
  CR::Start_Listing_Call(1, 0);
  const auto scan = CR::Write_Atom_Parameters(1);
  EXPECT_FALSE(scan.anisotropic_atom);
  const std::string dashes87 = " " + std::string(87, '-'), dashes78(78, '-');
  // Coordinates that are not refined show zero shift and sigma. The negative dB fills its eight
  // columns, so it touches the B before it.
  EXPECT_EQ(Read(7), (Lines{dashes87, " => Phase  1 Name: " + Padded("Test phase", 70), dashes87,
                            " => New parameters, shifts, and standard deviations", "",
                            " Atom        x       dx      sx       y       dy      sy       z       dz      sz       B"
                            "       dB      sB      occ.    docc.   socc.",
                            "",
                            " O1       0.18750 0.06250 1.00000  0.20000 0.00000 0.00000  0.30000 0.00000 0.00000  "
                            "0.37500-0.12500 0.03125  1.00000 0.00000 0.00000"}));
  // A parenthesis holds sigma in units of the last printed digit: 0.03125 on a three-decimal B
  // gives 31, while the x sigma at five decimals needs six digits and overflows its four columns.
  EXPECT_EQ(Read(8), (Lines{"", dashes78, " => Phase No.  1 " + Padded("Test phase", 40) + Padded("P m -3 m", 20), dashes78,
                            "", " =>  No. of reflections for pattern#:   1:    25  ", "", "", " ==> ATOM PARAMETERS:", "",
                            "  Name      x     sx       y     sy       z      sz      B   sB   occ. socc.  Mult",
                            " O1      0.18750(****)  0.20000(   0)  0.30000(   0)  0.375( 31)  1.000(  0)    8"}));
  // The SIGM record carries the same limited 1.00000 for x as the .out.
  EXPECT_EQ(Read(2), (Lines{"PHAS1 " + Padded("Test phase", 30), "SPGR " + Padded("P m -3 m", 20), "NATM    1",
                            "COND    0   0   0   0",
                            "ATOM O1       0.18750   0.20000   0.30000   0.37500   1.00000  0  0    1",
                            "SIGM        1.00000   0.00000   0.00000   0.03125   0.00000"}));
  // The limit belongs to the printing only; the stored sigma stays 1.2.
  EXPECT_FLOAT_EQ(SVALX(1), 1.2f);
  EXPECT_FLOAT_EQ(VALX(2), 0.375f);
}

TEST_F(Atom_Listing, ShortOutputBeforeTheLastCycleWritesNothing) {
  // Replaces the fixture's single cycle, so that call 3 is not the last one.
  Job.NCY = 10;
  Job.Sho = 1;
  Least_Squares::Start_Applied_Record();
  Least_Squares::Apply_Atom_Shifts(1);
  CR::Start_Listing_Call(3, 0);
  CR::Write_Atom_Parameters(1);
  EXPECT_TRUE(Read(7).empty());
  EXPECT_TRUE(Read(8).empty());
  EXPECT_TRUE(Read(2).empty());
  EXPECT_FLOAT_EQ(Atom(1).Slots.Value[0], 0.1875f);  // the shifts are applied all the same
}

TEST_F(Atom_Listing, ProfileMatchingPhaseTwelveListsNoAtoms) {
  Phase(12) = Phase(1);
  Phase(12).Jbt = 2;
  Phase(12).Nat = 0;
  // Leaves phase 1 as the sole owner of atoms, so any change to atom 1 would come from phase 12
  // wrongly reaching it.
  for (int n = 2; n <= 11; ++n) Phase(n).Nat = 0;
  Least_Squares::Start_Applied_Record();
  Least_Squares::Apply_Atom_Shifts(12);
  CR::Start_Listing_Call(1, 0);
  CR::Write_Atom_Parameters(12);
  const Lines rpa = Read(2);
  // PHAS, SPGR, NATM and COND; an atom would add an ATOM and SIGM pair.
  ASSERT_EQ(rpa.size(), 4u);
  EXPECT_EQ(rpa[0], "PHAS* " + Padded("Test phase", 30));
  EXPECT_EQ(Read(7).size(), 3u);  // the phase title only
  EXPECT_EQ(Atom(1).Slots.Value[0], 0.125f);
}

TEST_F(Atom_Listing, ScaledAxisAndRigidBodyAngles) {
  // A layered phase along c: the z column prints times the cell edge, the records keep z.
  Phase(1).Layer_Axis = 3;
  Phase_Pattern(1, 1).Phase_Pattern_Cell = {4.0f, 4.0f, 2.0f, 90.0f, 90.0f, 90.0f};
  Phase(1).Jbt = 4;
  auto& s = Atom(1).Slots;
  s.Value[6] = 0.5f;  // Thet in radians (DEG 0)
  s.Value[7] = 0.25f;
  Least_Squares::Start_Applied_Record();
  Least_Squares::Apply_Atom_Shifts(1);
  CR::Start_Listing_Call(1, 0);
  CR::Write_Atom_Parameters(1);
  const Lines out = Read(7), sum = Read(8), rpa = Read(2);
  // The atom line is last but one, as the angles follow it. These three eight-column fields are z,
  // dz and sz: 0.3 times the c edge of 2.0 gives 0.60000.
  EXPECT_EQ(out[out.size() - 2].substr(59, 24), " 0.60000 0.00000 0.00000");
  EXPECT_EQ(out.back(), "          0.50000 0.00000 0.00000  0.25000 0.00000 0.00000");
  EXPECT_EQ(sum.back(), "         0.50000(   0)  0.25000(   0) ");
  // Record 4 is ATOM, after the four phase records, and these columns hold the unscaled z.
  EXPECT_EQ(rpa[4].substr(31, 10), "   0.30000");
}

}  // namespace

}  // namespace atom_listing_test
