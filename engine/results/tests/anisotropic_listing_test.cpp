// The anisotropic and form-factor blocks of a phase, and the modulation amplitudes: betas in
// an orthorhombic cell listed with their principal axes, a crazy form-factor shift discarded
// with its warnings, the moment of a dipolar form factor, the wave lines of a modulated atom.
#include "engine/least_squares/tests/test_support.h"
#include "engine/results/Cycle_Results.h"

#include <algorithm>

namespace anisotropic_listing_test {

namespace {

using namespace Run_Dimensions;
using namespace Engine_State;
namespace CR = Cycle_Results;
using lsq_test::Lines;

using lsq_test::Has;

class Anisotropic_Listing : public lsq_test::Job_Test {
 protected:
  void SetUp() override {
    Job_Test::SetUp();
    Job.NCY = 1;
    Job.N_Refined_Par = 3;
    Cell(4.0f, 5.0f, 6.0f, 90.0f, 90.0f, 90.0f);
    const int a = Put("Fe1", {0.0f, 0.0f, 0.0f});
    auto& s = Atom(a).Slots;
    const std::array<float, 6> betas = {0.005f, 0.004f, 0.003f, 0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 6; ++k) s.Value[std::size_t(12 + k)] = betas[std::size_t(k)];
    s.Lcode[12] = 1;
    s.Mult[12] = 1.0f;
    RJAC(1, 1) = 1.0e-8f;  // sigma of B11: 1e-4
  }
};

TEST_F(Anisotropic_Listing, BetasWithTheirPrincipalAxes) {
  Phase(1).Atom_Extra_Lines = 1;
  Least_Squares::Start_Applied_Record();
  Least_Squares::Apply_Anisotropic_Shifts(1);
  CR::Start_Listing_Call(1, 0);
  CR::Write_Anisotropic_Parameters(1, {});
  const Lines out = Read(7);
  ASSERT_GE(out.size(), 5u);
  EXPECT_EQ(Lines(out.begin(), out.begin() + 5),
            (Lines{"", " Atom         B11      DB11      SB11       B22      DB22      SB22       B33      DB33      SB33",
                   "              B12      DB12      SB12       B13      DB13      SB13       B23      DB23      SB23",
                   " Fe1     0.005000  0.000000  0.000100  0.004000  0.000000  0.000000  0.003000  0.000000  0.000000",
                   "         0.000000  0.000000  0.000000  0.000000  0.000000  0.000000  0.000000  0.000000  0.000000"}));
  EXPECT_TRUE(Has(out, "    Isotropic temperature factor Bequiv(A**2):   0.3840"));
  EXPECT_TRUE(Has(out, "        0.06366          ----      0.000     90.000     90.000"));
  EXPECT_EQ(Read(8), (Lines{"", " =>   Anisotropic Betas*1E04", "", " Name        B11     B22     B33     B12     B13     B23  ",
                            "            sB11    sB22    sB33    sB12    sB13    sB23  ", "",
                            " Fe1        50.0    40.0    30.0     0.0     0.0     0.0",
                            "             1.0     0.0     0.0     0.0     0.0     0.0"}));
}

TEST_F(Anisotropic_Listing, NoBetasForAPhaseWithoutThem) {
  Least_Squares::Start_Applied_Record();
  Least_Squares::Apply_Anisotropic_Shifts(1);
  CR::Start_Listing_Call(1, 0);
  CR::Write_Anisotropic_Parameters(1, {});
  EXPECT_TRUE(Read(7).empty());
  EXPECT_TRUE(Read(8).empty());
}

TEST_F(Anisotropic_Listing, CrazyFormFactorShiftIsDiscarded) {
  Phase(1).Atom_Extra_Lines = 3;
  auto& atom = Atom(1);
  atom.N_t = 4;
  atom.Typ = "DIPO";
  auto& s = atom.Slots;
  s.Value[18] = 2.0f;  // slot 19, the moment
  s.Lcode[18] = 2;
  s.Mult[18] = 1.0f;
  VX(2) = 12.0f;
  RJAC(2, 2) = 0.25f;
  s.Lcode[19] = 3;  // slot 20 moves normally
  s.Mult[19] = 1.0f;
  VX(3) = 0.5f;
  Least_Squares::Start_Applied_Record();
  Least_Squares::Apply_Anisotropic_Shifts(1);
  CR::Start_Listing_Call(1, 0);
  CR::Write_Anisotropic_Parameters(1, {});
  EXPECT_EQ(s.Value[18], 2.0f);
  EXPECT_FLOAT_EQ(s.Value[19], 0.5f);
  EXPECT_EQ(lsq_test::Screen(), (Lines{" Warning! A form-factor parameter is undergoing a crazy variation!",
                                       " Program is fixing such parameter to its previous value! "}));
  const Lines out = Read(7);
  EXPECT_TRUE(Has(out, " ----> Warning! Some form-factor parameter is undergoing a crazy variation!"));
  EXPECT_TRUE(Has(out, "        Magnetic Moment:     2.0000 (+/-     0.0000) Bohr magnetons"));
  // Slot 13 moved once, in the betas block: the form-factor lines show its sigma too.
  EXPECT_TRUE(Has(out, " Fe1       0.005000    0.000000    0.000100    0.004000    0.000000    0.000000"));
  EXPECT_TRUE(Has(Read(8), "        Magnetic Moment:     2.0000 (+/-     0.0000) Bohr magnetons"));
}

// A flipping-ratio phase that carries its magnetic symmetry (the time-reversal line makes it a
// magnetic phase) refines the weights of its MPOL atom as one without the line does: w0 moves
// by its shift, once.  In a conical phase slots 13 to 15 belong to the magnetic block.
TEST_F(Anisotropic_Listing, FormFactorWeightsOfAMagneticPhaseAreShifted) {
  struct Case {
    int jbt, magmat;
    float w0_after, slot13_after;
  } cases[] = {{10, 0, 1.5f, 0.5f}, {10, 1, 1.5f, 0.5f}, {5, 0, 1.5f, 0.25f}};
  for (const Case& c : cases) {
    Phase(1).Jbt = c.jbt;
    Phase(1).MagMat = c.magmat;
    Phase(1).Atom_Extra_Lines = 3;
    auto& atom = Atom(1);
    atom.N_t = 4;
    atom.Typ = "MPOL";
    auto& s = atom.Slots;
    s.Value.fill(0.0f);
    s.Lcode.fill(0);
    s.Value[18] = 2.0f;  // slot 19, w0
    s.Lcode[18] = 2;
    s.Mult[18] = 1.0f;
    VX(2) = -0.5f;
    s.Value[12] = 0.25f;  // slot 13
    s.Lcode[12] = 3;
    s.Mult[12] = 1.0f;
    VX(3) = 0.25f;
    Least_Squares::Start_Applied_Record();
    Least_Squares::Apply_Anisotropic_Shifts(1);
    CR::Start_Listing_Call(1, 0);
    CR::Write_Anisotropic_Parameters(1, {});
    EXPECT_FLOAT_EQ(s.Value[18], c.w0_after) << c.jbt << " " << c.magmat;
    EXPECT_FLOAT_EQ(s.Value[12], c.slot13_after) << c.jbt << " " << c.magmat;
  }
}

TEST_F(Anisotropic_Listing, ModulationWavesOfAModulatedPhase) {
  Phase(1).Jbt = 15;
  auto& a = Atom(1);
  a.Nki = 2;
  a.Wave_Dep = {1, 1};
  a.Slots.Value[18] = 0.01f;  // real Dx of wave 1
  a.Slots.Value[25] = 0.02f;  // real Dx of wave 2
  Put("O2", {0.5f, 0.5f, 0.5f});  // no waves: no amplitude lines
  Least_Squares::Start_Applied_Record();
  Least_Squares::Apply_Atom_Shifts(1);
  CR::Start_Listing_Call(1, 0);
  CR::Write_Atom_Parameters(1);
  const Lines out = Read(7), sum = Read(8);
  const auto at = std::find(out.begin(), out.end(), " => Atomic Displacement parameters, shifts, and standard deviations");
  ASSERT_NE(at, out.end());
  EXPECT_EQ(out.end() - at, 7);  // title, blank, columns, two lines per wave
  EXPECT_EQ(*(at + 3), " Fe1      0.01000 0.00000 0.00000  0.00000 0.00000 0.00000  0.00000 0.00000 0.00000");
  EXPECT_EQ((at + 5)->substr(0, 17), "          0.02000");
  EXPECT_EQ(sum[sum.size() - 4], " Fe1      0.01000(   0)  0.00000(   0)  0.00000(   0) ");
  EXPECT_EQ(sum[sum.size() - 2], " Fe1      0.02000(   0)  0.00000(   0)  0.00000(   0) ");
  const std::string imaginary = " 0.00000(   0)  0.00000(   0)  0.00000(   0)  0.00000(   0)  <-- imaginary components";
  EXPECT_EQ(sum[sum.size() - 3], std::string(9, ' ') + imaginary);  // wave 1: six blanks for a label
  EXPECT_EQ(sum.back(), std::string(7, ' ') + imaginary);  // later waves: four
}

}  // namespace

}  // namespace anisotropic_listing_test
