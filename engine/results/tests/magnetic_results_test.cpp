// The magnetic half of the cycle listing: repairs of the moment parameters, domain
// populations, moduli and sigmas worked by hand in the cell metric, spherical moments turned
// into components, moments from magnetic modes, the restraint summary and the magnetisation
// of a ferromagnet and an antiferromagnet, and the listing lines and records of each model.
#include "engine/least_squares/tests/test_support.h"
#include "engine/results/Cycle_Results.h"
#include "engine/results/Magnetic_Results.h"
#include "numerics/QZTV_Strings.h"

#include <cmath>

namespace magnetic_results_test {

namespace {

using namespace Run_Dimensions;
using namespace Engine_State;
namespace CR = Cycle_Results;
using lsq_test::Lines;
using QZTV_Strings::Padded;

class Magnetic_Results : public lsq_test::Job_Test {
 protected:
  void SetUp() override {
    Job_Test::SetUp();
    Job.NCY = 1;
    Job.Rpa = 1;
    Job.N_Refined_Par = 6;
    Phase(1).Jbt = 1;
    Phase(1).Phase_Name = "Magnetic";
    Pattern(1).Pattern_Flag = 1;
    Phase_Pattern(1, 1).Phase_Contrib = 1;
    Orthorhombic();
    CR::Moment_Components[0].clear();
    CR::Moment_Sigmas[0].clear();
  }
  static void Orthorhombic() { Cell_And_Pattern(4.0f, 5.0f, 6.0f, 90.0f, 90.0f, 90.0f); }
  static void Cell_And_Pattern(float a, float b, float c, float al, float be, float ga) {
    Cell(a, b, c, al, be, ga);
    Phase_Pattern(1, 1).Phase_Pattern_Cell = {a, b, c, al, be, ga};
  }
  // A magnetic atom with moment slots 6.. given; slot k refined as parameter `code` when code
  // is non-zero.
  static int Magnetic_Atom(const std::string& label, std::vector<float> slots6) {
    const int a = Put(label, {0.0f, 0.0f, 0.0f});
    Atom(a).N_t = 1;
    Atom(a).Slots.Value[4] = 1.0f;
    for (std::size_t k = 0; k < slots6.size(); ++k) Atom(a).Slots.Value[5 + k] = slots6[k];
    return a;
  }
  static void Refine(int a, int slot, int code, float sigma, float shift = 0.0f, float mult = 1.0f) {
    Atom(a).Slots.Lcode[std::size_t(slot - 1)] = code;
    Atom(a).Slots.Mult[std::size_t(slot - 1)] = mult;
    RJAC(code, code) = sigma * sigma;
    VX(code) = shift;
  }
  static void Run(bool spherical = false, int cycle = 1) {
    Least_Squares::Start_Applied_Record();
    Least_Squares::Apply_Magnetic_Shifts(1, spherical);
    CR::Start_Listing_Call(cycle, 0);
    CR::Write_Magnetic_Results(Phase(1).Nat, 1, 0, spherical);
  }
};

TEST_F(Magnetic_Results, AnglesAreReducedKeepingTheirSignAndOnlyWhereTheModelSaysSo) {
  EXPECT_FLOAT_EQ(CR::Angle_Remainder(370.0f), 10.0f);
  EXPECT_FLOAT_EQ(CR::Angle_Remainder(-10.0f), -10.0f);
  EXPECT_FLOAT_EQ(CR::Angle_Remainder(-370.0f), -10.0f);

  // Spherical phase: Rphi 365 -> 5, Rtheta -30 kept, Im and MagPh not reduced modulo 360
  // (MagPh loses its whole turns), Rm 0.0002 -> 0.001.
  Phase(1).Jbt = -1;
  const int a = Magnetic_Atom("Fe1", {0.0002f, 365.0f, -30.0f, 400.0f, 0.0f, 0.0f, 2.75f});
  for (int k = 6; k <= 12; ++k) Refine(a, k, k - 5, 0.01f);
  Run(true);
  const auto& v = Atom(a).Slots.Value;
  EXPECT_FLOAT_EQ(v[5], 0.001f);
  EXPECT_FLOAT_EQ(v[6], 5.0f);
  EXPECT_FLOAT_EQ(v[7], -30.0f);
  EXPECT_FLOAT_EQ(v[8], 400.0f);
  EXPECT_FLOAT_EQ(v[11], 0.75f);
  EXPECT_FLOAT_EQ(VALX(2), 5.0f);  // recorded after the repair
}

TEST_F(Magnetic_Results, RepairsOfTheOtherModels) {
  struct Case {
    int jbt, hel;
    std::vector<float> slots;
    std::vector<int> refined;
    std::vector<float> expected;
  };
  const std::vector<Case> cases = {
      // Components: MagPh -2.75 -> -0.75; angles are not touched.
      {1, 0, {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -2.75f}, {12}, {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -0.75f}},
      // Helix: Mr -0.00005 -> +0.0001 (Mi too, though fixed), Chi 370 -> 10, MagPh kept.
      {1, 2, {-0.00005f, 0.0f, 370.0f, 0.0f, 0.0f, 0.0f, 1.5f}, {6, 8, 12}, {1.0e-4f, 1.0e-4f, 10.0f, 0.0f, 0.0f, 0.0f, 1.5f}},
      // Conical: ConeAng and slots 9.. reduced, its MagPh (slot 8) kept.
      {5, 0, {1.0f, 370.0f, 400.0f, -370.0f, 10.0f, 0.0f, 720.5f}, {7, 8, 9, 12}, {1.0f, 10.0f, 400.0f, -10.0f, 10.0f, 0.0f, 0.5f}},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    Phase(1).Jbt = c.jbt;
    Phase(1).Hel = c.hel;
    const int a = Magnetic_Atom("Mn", c.slots);
    for (std::size_t i = 0; i < c.refined.size(); ++i) Refine(a, c.refined[i], int(i) + 1, 0.01f);
    Run();
    for (std::size_t k = 0; k < c.expected.size(); ++k)
      EXPECT_FLOAT_EQ(Atom(a).Slots.Value[5 + k], c.expected[k]) << "Jbt " << c.jbt << " slot " << k + 6;
  }
}

TEST_F(Magnetic_Results, FixedSlotsAndNonMagneticAtomsAreLeftAlone) {
  const int a = Magnetic_Atom("Fe", {1.0f, 0.0f, 400.0f, 0.0f, 0.0f, 0.0f, 1.5f});
  const int b = Magnetic_Atom("O", {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.5f});
  Atom(b).N_t = 2;
  Refine(b, 12, 1, 0.1f, 0.25f);
  Run();
  EXPECT_FLOAT_EQ(Atom(a).Slots.Value[11], 1.5f);
  EXPECT_FLOAT_EQ(Atom(a).Slots.Value[7], 400.0f);
  EXPECT_FLOAT_EQ(Atom(b).Slots.Value[11], 1.5f);
  EXPECT_EQ(CR::Moment_Components[0].size(), 1u);
}

TEST_F(Magnetic_Results, PerpendicularityOfTheRealAndImaginaryParts) {
  // Components in a monoclinic cell (beta 120): Iz = -(Ix Rx + cos(beta) Rz Ix) / (Rz + cos(beta) Rx).
  Cell_And_Pattern(4.0f, 5.0f, 6.0f, 90.0f, 120.0f, 90.0f);
  Phase(1).Hel = 1;
  const int a = Magnetic_Atom("Fe", {1.0f, 0.0f, 2.0f, 1.0f, 0.0f, 5.0f, 0.0f});
  Refine(a, 8, 1, 0.01f);
  Run();
  // -(1 + 2 x (-0.5) x 1) / (2 - 0.5) = 0.
  EXPECT_NEAR(Atom(a).Slots.Value[10], 0.0f, 1e-6f);

  // A real part in the plane of the rule's denominator leaves Iz as it is.
  Atom(a).Slots.Value = {};
  Atom(a).Slots.Value[4] = 1.0f;
  Atom(a).Slots.Value[5] = 1.0f;   // Rx
  Atom(a).Slots.Value[7] = 0.5f;   // Rz: 0.5 - 0.5 x 1 = 0
  Atom(a).Slots.Value[10] = 3.0f;  // Iz
  Run();
  EXPECT_FLOAT_EQ(Atom(a).Slots.Value[10], 3.0f);
}

TEST_F(Magnetic_Results, PerpendicularityOfSphericalParts) {
  Phase(1).Jbt = -1;
  Phase(1).Hel = 1;
  struct Case {
    float rphi, rtheta, iphi, itheta, want_iphi, want_itheta;
  };
  const std::vector<Case> cases = {
      {20.0f, 90.0f, 0.0f, 90.0f, 110.0f, 90.0f},   // cot 90 = 0: arccos 0 = 90
      {20.0f, 10.0f, 0.0f, 150.0f, 20.0f, 100.0f},  // more than 90 apart: Itheta = Rtheta + 90, Iphi = Rphi
      {20.0f, -30.0f, 0.0f, 50.0f, 20.0f, 50.0f},   // argument 1.45 held at 1: arccos 1 = 0
      {20.0f, 0.0f, 7.0f, 60.0f, 200.0f, 60.0f},    // cot 0 infinite: held at -1, arccos 180
  };
  for (const auto& c : cases) {
    Phase(1).Nat = 0;
    const int a = Magnetic_Atom("Fe", {1.0f, c.rphi, c.rtheta, 1.0f, c.iphi, c.itheta, 0.0f});
    Refine(a, 7, 1, 0.01f);
    Run(true);
    EXPECT_NEAR(Atom(a).Slots.Value[9], c.want_iphi, 1e-3f) << c.rtheta << " " << c.itheta;
    EXPECT_NEAR(Atom(a).Slots.Value[10], c.want_itheta, 1e-3f) << c.rtheta << " " << c.itheta;
  }
}

TEST_F(Magnetic_Results, DomainPopulationsAddUpToOne) {
  Phase(1).Domain_Set_Index = 1;
  auto& set = Magnetic_Domain_Sets(1);
  set = Magnetic_Domain_Set{};
  // One domain: 1.0 whatever its shift.
  set.N_Dom = 1;
  set.Pop_Value[0][0] = 0.3f;
  set.Pop_Lcode[0][0] = 1.9f;  // parameter 1
  set.Pop_Mult[0][0] = 1.0f;
  RJAC(1, 1) = 0.0004f;
  VX(1) = 0.5f;
  Run();
  EXPECT_FLOAT_EQ(set.Pop_Value[0][0], 1.0f);
  EXPECT_FLOAT_EQ(VALX(1), 0.8f);  // recorded from the shift, before the population is overwritten
  EXPECT_EQ(Read(7), (Lines{"", "", " ==>  MAGNETIC DOMAIN POPULATIONS (value, shift, sigma): ", "",
                            "      Domain # 1 Pop:     1.00000     0.50000     0.02000", " ", "", "",
                            " => Magnetic moment parameters, shifts, and standard deviations", "",
                            " Atom        Mx     dMx    sMx     My     dMy    sMy     Mz     dMz    sMz      M         sM   MPhas dMPhas sMPhas"}));
  EXPECT_EQ(Read(8)[4], "      Domain # 1 Pop:     1.00000     0.02000");

  // Two domains with chirality: Pop(2,2) = 1 - Pop(1,1) - Pop(1,2) - Pop(2,1); a multiplier of
  // -1 lists a negative sigma and records nothing; the box holds the shifted population.
  TearDown();
  SetUp();
  Phase(1).Domain_Set_Index = 1;
  set = Magnetic_Domain_Set{};
  set.N_Dom = 2;
  set.Chirality = true;
  set.Pop_Value = {};
  set.Pop_Value[0] = {0.25f, 0.25f};
  set.Pop_Value[1] = {0.25f, 0.25f};
  set.Pop_Lcode[0][1] = 2.0f;
  set.Pop_Mult[0][1] = -1.0f;
  set.Pop_Lcode[1][0] = 3.0f;
  set.Pop_Mult[1][0] = 1.0f;
  RJAC(2, 2) = 0.01f;
  VX(2) = 0.0f;
  RJAC(3, 3) = 0.01f;
  VX(3) = 0.5f;
  Job.Nre = 1;
  NUMPAR(3) = 1;
  VLIM1(3) = 0.0f;
  VLIM2(3) = 0.4f;
  Run();
  EXPECT_FLOAT_EQ(set.Pop_Value[1][0], 0.4f);  // held at the upper limit
  EXPECT_EQ(Least_Squares::Limit_Hits, 1);
  EXPECT_FLOAT_EQ(set.Pop_Value[1][1], 1.0f - 0.25f - 0.4f - 0.25f);
  const Lines out = Read(7);
  EXPECT_EQ(out[5], " Chir-Domain # 1 Pop:     0.25000    -0.00000    -0.10000");
  EXPECT_FALSE(Least_Squares::Recorded_Marks[2]);
}

TEST_F(Magnetic_Results, ADomainSetWithoutDomainsWritesItsHeadersOnly) {
  Phase(1).Domain_Set_Index = 1;
  Magnetic_Domain_Sets(1) = Magnetic_Domain_Set{};
  Run();
  const Lines out = Read(7);
  ASSERT_GE(out.size(), 5u);
  EXPECT_EQ(out[2], " ==>  MAGNETIC DOMAIN POPULATIONS (value, shift, sigma): ");
  EXPECT_EQ(out[4], " ");
}

TEST_F(Magnetic_Results, ComponentsInAMonoclinicCellWithTheirRecords) {
  // beta 120: R = (1, 0, 1) has length sqrt(1 + 1 + 2 cos 120) = 1; g = G R = (0.5, 0, 0.5),
  // V = 0.25 x 0.02^2 + 0.25 x 0.02^2 = 0.0002, sM = 0.0141421.
  Cell_And_Pattern(4.0f, 5.0f, 6.0f, 90.0f, 120.0f, 90.0f);
  const int a = Magnetic_Atom("Fe1", {1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.25f});
  Refine(a, 6, 1, 0.02f);
  Refine(a, 8, 2, 0.02f, 0.001f);
  Atom(a).Slots.Value[7] = 0.999f;  // becomes 1.0 with its shift
  Run();
  EXPECT_EQ(Read(8).back(), " Fe1      1.000( 20)   0.000(  0)   1.000( 20)    1.0000( 141)    0.2500(   0)");
  EXPECT_EQ(Read(2), (Lines{"MOMR Fe1      1.00000   0.00000   1.00000   1.00000   0.25000",
                            "SIGM        0.02000   0.00000   0.02000   0.01414   0.00000"}));
  EXPECT_EQ(Read(7).back(),
            " Fe1       1.000  0.000  0.020   0.000  0.000  0.000   1.000  0.001  0.020   1.0000   0.0141  0.2500 0.0000 0.0000");
  ASSERT_EQ(CR::Moment_Components[0].size(), 1u);
  EXPECT_FLOAT_EQ(CR::Moment_Sigmas[0][0][2], 0.02f);

  // A sigma of M above 0.9 prints 0.9999; Rpa 0 writes no record; a zero moment gives sM 0.
  TearDown();
  SetUp();
  Job.Rpa = 0;
  const int b = Magnetic_Atom("Fe2", {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
  Refine(b, 6, 1, 1.7f);
  const int c = Magnetic_Atom("Fe3", {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
  Refine(c, 7, 2, 0.5f);
  Run();
  const Lines sum = Read(8);
  EXPECT_NE(sum[sum.size() - 2].find(" 1.0000(9999)"), std::string::npos);
  EXPECT_NE(sum.back().find(" 0.0000(   0)"), std::string::npos);
  EXPECT_TRUE(Read(2).empty());
}

// A moment deviation of 1 muB or more and a magnetic phase of 1e8 do not fit their .sum
// columns: the fields grow and keep every digit, where they were rows of asterisks.
TEST_F(Magnetic_Results, SummaryFieldsTooNarrowForTheirNumbersWiden) {
  const int a = Magnetic_Atom("Fe1", {3.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0e8f});
  Refine(a, 6, 1, 1.5f);
  Run();
  const std::string line = Read(8).back();
  EXPECT_EQ(line.find('*'), std::string::npos) << line;
  EXPECT_EQ(line.substr(0, 22), " Fe1      3.000( 1500)") << line;
  // The phase (held) read back from its widened field.
  const std::size_t open = line.rfind('(');
  const std::size_t close = line.rfind(')', open);
  EXPECT_FLOAT_EQ(std::stof(line.substr(close + 1, open - close - 1)), 1.0e8f) << line;
  EXPECT_EQ(line.substr(open), "(   0)");
}

TEST_F(Magnetic_Results, ImaginaryComponentsAndTheirVectorFlag) {
  Phase(1).Atom_Extra_Lines = 2;
  Phase(1).Nvk = 2;
  Phase(1).Kvec_Equiv = {};
  Phase(1).Kvec_Equiv[0] = 1;  // vector 1 equivalent to its opposite
  const int a = Magnetic_Atom("Fe1", {0.0f, 0.0f, 1.0f, 3.0f, 4.0f, 0.0f, 0.0f});
  Atom(a).Vek = 1;
  const int b = Magnetic_Atom("Fe2", {0.0f, 0.0f, 1.0f, 3.0f, 4.0f, 0.0f, 0.0f});
  Atom(b).Vek = 9;  // no such vector: listed as not equivalent
  Refine(b, 9, 1, 0.05f);
  Run();
  const Lines rpa = Read(2);
  ASSERT_EQ(rpa.size(), 6u);
  EXPECT_EQ(rpa[0].substr(0, 9), "MOMR Fe1 ");
  EXPECT_EQ(rpa[4], "MOMI Fe2      3.00000   4.00000   0.00000   5.00000");
  // s|I| = |g_x| sigma / |I| = 3 x 0.05 / 5 (orthorhombic cell).
  EXPECT_EQ(rpa[5], "SIGM        0.05000   0.00000   0.00000   0.03000");
  EXPECT_EQ(Read(8).back(), "        3.000( 50)   4.000(  0)   0.000(  0)    5.0000( 300)-> Imag. components");
}

TEST_F(Magnetic_Results, SphericalMomentInAnOrthogonalCell) {
  // Rm 2 along b (phi 90, theta 90): (Ma, Mb, Mc) = (0, 2, 0); sMb from sRm 0.1, sMa from
  // sRphi 1 degree: 2 pi / 180.
  Phase(1).Jbt = -1;
  const int a = Magnetic_Atom("Co", {2.0f, 90.0f, 90.0f, 0.0f, 0.0f, 0.0f, 0.5f});
  Refine(a, 6, 1, 0.1f);
  Refine(a, 7, 2, 1.0f);
  Run(true);
  const Lines sum = Read(8);
  EXPECT_EQ(sum[sum.size() - 2], " Co        2.000( 0.100)   90.000( 1.000)   90.000( 0.000)    0.5000(   0)");
  EXPECT_EQ(sum.back(), "         0.000( 0.035)    2.000( 0.100)    0.000( 0.000)");
  EXPECT_EQ(Read(2), (Lines{"SPHR Co       2.00000  90.00000  90.00000   0.50000",
                            "SIGM        0.10000   1.00000   0.00000   0.00000"}));
  EXPECT_NEAR(CR::Moment_Components[0][0][1], 2.0f, 1e-5f);
  EXPECT_NEAR(CR::Moment_Sigmas[0][0][0], 2.0f * 3.14159265f / 180.0f, 1e-5f);

  // Not the last cycle: only the .out line, nothing stored.
  TearDown();
  SetUp();
  Job.NCY = 5;
  Phase(1).Jbt = -1;
  Magnetic_Atom("Co", {2.0f, 90.0f, 90.0f, 0.0f, 0.0f, 0.0f, 0.5f});
  Run(true, 2);
  EXPECT_TRUE(Read(8).empty());
  EXPECT_EQ(Read(7).back(), " Co         2.000   0.000   0.000   90.000   0.000   0.000   90.000   0.000   0.000  0.5000 0.0000 0.0000");
  EXPECT_TRUE(CR::Moment_Components[0].empty());
}

TEST_F(Magnetic_Results, HelixConeAndBasisLayouts) {
  Phase(1).Hel = 2;
  Magnetic_Atom("Ho", {2.0f, 1.0f, 30.0f, 40.0f, 50.0f, 0.0f, 0.25f});
  Run();
  EXPECT_EQ(Read(8).back(), "             0.0000    0.0000    0.0000    0.0000    0.0000    0.0000");
  EXPECT_EQ(Read(8)[Read(8).size() - 2], " Ho        2.0000    1.0000   30.0000   40.0000   50.0000    0.2500");
  EXPECT_EQ(Read(7).size(), 8u);  // three header lines with two blank, four atom lines
  EXPECT_TRUE(Read(2).empty());

  TearDown();
  SetUp();
  Phase(1).Jbt = 1;
  Phase(1).Isy = -2;
  Phase(1).N_Bas = 10;
  Phase(1).Coef_Imag_Flags = {0, 1, 0, 0, 0, 0, 0, 0, 0, 1};
  const int a = Magnetic_Atom("Er", {0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.1f});
  Refine(a, 13, 1, 0.00125f);
  Run();
  const Lines sum = Read(8);
  EXPECT_EQ(sum[5], "        C1:0    C2:1    C3:0    C4:0    C5:0    C6:0    C7:0    C8:0    C9:0  ");
  EXPECT_EQ(sum[6], "  C*:1  ");  // I1 holds no tenth coefficient number
  EXPECT_EQ(sum[8], "   Er     C1=   0.5000(   0) C2=   0.0000(   0) C3=   0.0000(   0)");
  EXPECT_EQ(sum[10], "          C7=   0.1000(  13) C8=   0.0000(   0) C9=   0.0000(   0)");  // 12.5 rounded up
  EXPECT_EQ(sum[11], "          Phase/2pi=   0.0000(   0)");
}

TEST_F(Magnetic_Results, MomentsFromMagneticModes) {
  // M_x = 0.5 + A Coeff a Bx = 0.5 + 2 x 0.5 x 4 x 1 = 4.5; V_x = (0.5 x 4)^2 x 0.01: sM_x = 0.2.
  auto& ph = Phase(1);
  ph.Jbt = -6;
  ph.N_magnetic_amplitudes = 1;
  ph.Magnetic_Modes = {Mode_Vector_Record{1, "Fe1", "mGM1", 0.5f, {1.0f, 0.0f, 0.0f}}};
  auto& amp = Phase_Pattern(1, 1).Slots;
  amp.Value[97] = 2.0f;
  amp.Lcode[97] = 1;
  amp.Mult[97] = 1.0f;
  RJAC(1, 1) = 0.01f;
  const int a = Magnetic_Atom("Fe1", {0.5f, 0.0f, 0.0f});
  Atom(Magnetic_Atom("O1", {})).N_t = 0;
  Run();
  const std::string line = " Fe1       4.5000  0.2000   0.0000  0.0000   0.0000  0.0000   4.5000   0.2000";
  EXPECT_EQ(Read(7).back(), line);
  EXPECT_EQ(Read(8).back(), line);
  EXPECT_EQ(Read(8)[1], " => Magnetic Moment Components and Standard Deviations");
  EXPECT_FLOAT_EQ(Atom(a).Slots.Value[5], 0.5f);  // the slots keep their values
  ASSERT_EQ(CR::Moment_Components[0].size(), 1u);
  EXPECT_FLOAT_EQ(CR::Moment_Components[0][0][0], 4.5f);

  // With an occupational mode the moment carries the mode's occupancy, 1 + 0.4 x 0.5, into the
  // magnetisation: 1.2 x 4.5 = 5.4 with sigma 1.2 x 0.2.
  Job.Symmetry_Modes_Present = true;
  ph.N_occupational_amplitudes = 1;
  ph.Scalar_Modes = {Scalar_Mode_Record{1, "Fe1", "GM1", 0.4f}};
  amp.Value[98] = 0.5f;
  ph.Shubnikov_Flag = true;
  QZTV_Magnetic_Symmetry::Magnetic_Operator_Type identity;
  identity.Rotation = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  ph.Phase_Magnetic_Group.General_Multiplicity = 1;
  ph.Phase_Magnetic_Group.Moment_Operators = {identity};
  Run();
  EXPECT_EQ(Read(8).back(), " => Module of Magnetization per unit cell:   5.400( 0.240)");
}

TEST_F(Magnetic_Results, RestraintSummary) {
  auto& ph = Phase(1);
  ph.Mom = 2;
  ph.Restraint_Stats[2] = {2, 0.5f, 0.25f};
  Job.Global_Chi2_Bragg = 3.0f;
  Job.Weighted_Residual_Sum = 6.0f;
  CR::Start_Listing_Call(1, 0);
  CR::Write_Magnetic_Summary(1, 0, {});
  const Lines expected{"", " => Restraints(mag):", "         Sum{W(Mobs-Mcal)**2}/ 2 =   0.500         SM/S2 =     0.50000",
                       "    SM=Chi2*Sum{W(Mobs-Mcal)**2} =    3.00    ", "    S2=     Sum{w(yobs-ycal)**2} =    6.00    ",
                       "   Rms=Sqrt{Sum[Mobs-Mcal]**2/ 2}=    0.2500"};
  EXPECT_EQ(Read(7), expected);
  EXPECT_EQ(Read(8), expected);
}

TEST_F(Magnetic_Results, MagnetisationOfAFerromagnetAndAnAntiferromagnet) {
  auto& ph = Phase(1);
  ph.Shubnikov_Flag = true;
  auto& group = ph.Phase_Magnetic_Group;
  QZTV_Magnetic_Symmetry::Magnetic_Operator_Type identity, reverse;
  identity.Rotation = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  reverse.Rotation = {{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};
  group.General_Multiplicity = 2;
  group.Moment_Operators = {identity, identity};
  CR::Moment_Components[0] = {{3.0f, 0.0f, 4.0f}, {3.0f, 0.0f, 4.0f}};
  CR::Moment_Sigmas[0] = {{0.1f, 0.0f, 0.0f}, {0.1f, 0.0f, 0.0f}};
  CR::Start_Listing_Call(1, 0);
  // Two atoms of occupancy 0.5: (3, 0, 4) per cell with sMa = sqrt(4 x 0.05^2) / 2 = 0.05.
  CR::Write_Magnetic_Summary(1, 2, {0.5f, 0.5f});
  const std::string header = "                                            Ma  (sMa)        Mb  (sMb)        Mc  (sMc)";
  EXPECT_EQ(Read(8), (Lines{"", header, " => Vector Magnetization per unit cell:   3.000( 0.050)    0.000( 0.000)    4.000( 0.000)",
                            " => Module of Magnetization per unit cell:   5.000( 0.050)"}));

  TearDown();
  SetUp();
  Phase(1).Shubnikov_Flag = true;
  Phase(1).Phase_Magnetic_Group.General_Multiplicity = 2;
  Phase(1).Phase_Magnetic_Group.Moment_Operators = {identity, reverse};
  CR::Moment_Components[0] = {{3.0f, 0.0f, 4.0f}, {3.0f, 0.0f, 4.0f}};
  CR::Moment_Sigmas[0] = {{0.1f, 0.0f, 0.0f}, {0.1f, 0.0f, 0.0f}};
  CR::Start_Listing_Call(1, 0);
  CR::Write_Magnetic_Summary(1, 2, {1.0f, 1.0f});
  EXPECT_EQ(Read(7)[2], " => Vector Magnetization per unit cell:   0.000( 0.100)    0.000( 0.000)    0.000( 0.000)");

  // No operator in the record, or not the last call: no magnetisation lines.
  TearDown();
  SetUp();
  Phase(1).Shubnikov_Flag = true;
  CR::Start_Listing_Call(1, 0);
  CR::Write_Magnetic_Summary(1, 2, {1.0f, 1.0f});
  EXPECT_TRUE(Read(7).empty());
}

TEST_F(Magnetic_Results, PositionsAndOccupanciesFromAnEarlierModePhase) {
  // Phase 1 (Jbt 6, "magph1 " in its name) displaces Fe1 by A x Coeff x V = 0.5 x 0.2 x (1, 0, 0);
  // the magnetic phase 2 takes that position for its own Fe1.  Outside the moments built from
  // modes, the magnetisation takes the atom's own occupancy, not the occupational mode's.
  Job.Symmetry_Modes_Present = true;
  Job.Nph = 2;
  auto& parent = Phase(1);
  parent.Jbt = 6;
  parent.Phase_Name = "parent magph1 ";
  parent.Vector_Modes = {Mode_Vector_Record{1, "Fe1", "GM1", 0.2f, {1.0f, 0.0f, 0.0f}}};
  Phase_Pattern(1, 1).Slots.Value[97] = 0.5f;
  Put("Fe1", {0.1f, 0.2f, 0.3f});
  auto& ph = Phase(2);
  ph = Phase(1);
  ph.Jbt = 1;
  ph.Nat = 1;
  ph.Vector_Modes.clear();
  ph.N_occupational_amplitudes = 1;
  ph.Scalar_Modes = {Scalar_Mode_Record{1, "Fe1", "GM1", 0.4f}};
  Phase_Pattern(2, 1).Slots.Value[97] = 0.5f;
  Phase_Pattern(2, 1).Phase_Contrib = 1;
  ph.Shubnikov_Flag = true;
  QZTV_Magnetic_Symmetry::Magnetic_Operator_Type identity;
  identity.Rotation = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  ph.Phase_Magnetic_Group.General_Multiplicity = 1;
  ph.Phase_Magnetic_Group.Moment_Operators = {identity};
  Atom(2).Atom_Label = "Fe1";
  Atom(2).N_t = 1;
  Atom(2).Slots.Value[4] = 1.0f;
  Atom(2).Slots.Value[5] = 2.0f;
  CR::Moment_Components[1].clear();
  Least_Squares::Start_Applied_Record();
  Least_Squares::Apply_Magnetic_Shifts(2, false);
  CR::Start_Listing_Call(1, 0);
  CR::Write_Magnetic_Results(1, 2, 1, false);
  EXPECT_FLOAT_EQ(Atom(2).Slots.Value[0], 0.2f);
  EXPECT_FLOAT_EQ(Atom(2).Slots.Value[1], 0.2f);
  EXPECT_FLOAT_EQ(Atom(1).Slots.Value[0], 0.1f);  // the mode phase keeps its own atoms
  EXPECT_EQ(Read(8).back(), " => Module of Magnetization per unit cell:   2.000( 0.000)");

  // "magph10" does not name phase 1: its search text is "magph1 ".
  parent.Phase_Name = "parent magph10";
  Atom(2).Slots.Value[0] = 0.7f;
  Least_Squares::Start_Applied_Record();
  Least_Squares::Apply_Magnetic_Shifts(2, false);
  CR::Start_Listing_Call(1, 0);
  CR::Write_Magnetic_Results(1, 2, 1, false);
  EXPECT_FLOAT_EQ(Atom(2).Slots.Value[0], 0.7f);
}

}  // namespace

}  // namespace magnetic_results_test
