// The profile parameters of a phase in a pattern: the repairs of tables A and B with their
// messages, values and sigmas, the propagation-vector shifts, the cell update with its
// snapping and the hexagonal-axes sigmas, a broken cell kept from the previous cycle, the
// mode amplitudes with their clamp and notes, and the listing blocks against their layouts.
#include "engine/least_squares/tests/test_support.h"
#include "engine/least_squares/Apply_Shifts.h"
#include "engine/least_squares/Least_Squares.h"
#include "engine/parameters/Refinement_Codes.h"
#include "engine/results/Cycle_Results.h"

#include <algorithm>
#include <cmath>

namespace profile_results_test {

namespace {

using namespace Run_Dimensions;
using namespace Engine_State;
namespace CR = Cycle_Results;
namespace LS = Least_Squares;
using lsq_test::Lines;

LS::Applied_Profile& Applied() { return LS::Applied_Of_Profile(1, 1); }
// The pieces of the application with the warnings the listing writes beside them.
void Write_Notes(LS::Shift_Notes& notes) {
  LS::Write_Shift_Notes(notes);
  notes.clear();
}
void Shift_Profile_Slots() {
  LS::Shift_Profile_Slots(1, 1);
  Write_Notes(Applied().at_shift);
}
void Repair_Profile_Values() {
  LS::Repair_Profile_Values(1, 1);
  Write_Notes(Applied().at_repair);
}
void Update_Phase_Cell() {
  LS::Update_Phase_Cell(1, 1);
  Write_Notes(Applied().at_repair);
}

using lsq_test::Has;
using lsq_test::Has_Part;
int Count(const Lines& lines, const std::string& part) {
  return int(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

class Profile_Results : public lsq_test::Job_Test {
 protected:
  void SetUp() override {
    Job_Test::SetUp();
    Job.NCY = 1;
    Job.Rpa = 1;
    Job.N_Refined_Par = 20;
    LS::Start_Applied_Record();
    LS::Start_Applied_Record();
  CR::Start_Listing_Call(1, 0);
  }
  static void Slot(int slot, float value, int code = 0, float mult = 1.0f) {
    auto& g = Phase_Pattern(1, 1).Slots;
    g.Value[std::size_t(slot - 1)] = value;
    g.Lcode[std::size_t(slot - 1)] = code;
    g.Mult[std::size_t(slot - 1)] = mult;
  }
  static float Value(int slot) { return Phase_Pattern(1, 1).Slots.Value[std::size_t(slot - 1)]; }
  static float Mult(int slot) { return Phase_Pattern(1, 1).Slots.Mult[std::size_t(slot - 1)]; }
  // A cell in the six metric slots, fixed, and stored as the phase's cell for the pattern.
  static void Metric(float a, float b, float c, float gamma_cos_ratio = 0.0f) {
    Slot(6, 1.0f / (a * a));
    Slot(7, 1.0f / (b * b));
    Slot(8, 1.0f / (c * c));
    Slot(11, gamma_cos_ratio);
    Phase_Pattern(1, 1).Phase_Pattern_Cell = {a, b, c, 90.0f, 90.0f, 90.0f};
  }
};

TEST_F(Profile_Results, TableARepairsAtShiftTime) {
  // A shift of -0.05 from 0.01 with deviation 0.1.  The widths stop at their floor with their
  // deviation and multiplier (halving it would not shorten the next shift: the derivative
  // carries it).
  struct Case {
    int slot, npr, uni, iabscor, res;
    float value, sigma, mult;
    const char* message;  // empty: no repair
  };
  const Case cases[] = {
      // Those whose derivative vanishes at 0 stop at their floor.
      {15, 7, 0, 2, 0, 0.0001f, 0.1f, 1.0f,
       " WARNING, parameter X < 0 avoided: shifted no further than 0.0001, the other shifts matched to it"},
      {33, 4, 0, 2, 0, 0.00001f, 0.1f, 1.0f,
       " WARNING, parameter L_Aniso_Strain < 0 avoided: shifted no further than 0.00001, the other shifts matched to it"},
      {16, 7, 0, 2, 0, 0.0001f, 0.1f, 1.0f,
       " WARNING, parameter Y < 0 avoided: shifted no further than 0.0001, the other shifts matched to it"},
      {41, 5, 1, 4, 0, 0.0001f, 0.1f, 1.0f,
       " WARNING, Absorption parameter < 0 avoided: shifted no further than 0.0001, the other shifts matched to it"},
      {17, 9, 1, 2, 0, 0.0001f, 0.1f, 1.0f,
       " WARNING, Extinction < 0 avoided: shifted no further than 0.0001, the other shifts matched to it"},
      {17, 5, 0, 2, 0, -0.04f, 0.1f, 1.0f, ""},  // eta, repaired after the shifts
      {41, 9, 1, 2, 0, -0.04f, 0.1f, 1.0f, ""},  // no absorption correction of that kind
      {47, 5, 1, 2, 0, 0.0f, 0.1f, 1.0f,
       " WARNING, Lorentzian gamma-1 < 0 avoided: shifted no further than 0, the other shifts matched to it"},
      // Sigma-1 may end below 0: the cycle keeps the Gaussian variance it is a term of at or
      // above 0 at every reflection, not the term.
      {4, 5, 1, 2, 0, -0.04f, 0.1f, 1.0f, ""},
      {41, 7, 0, 0, 0, 0.0f, 0.1f, 1.0f,
       " WARNING, asymmetry parameter S_L < 0 avoided: shifted no further than 0, the other shifts matched to it"},
      {42, 12, 0, 0, 0, 0.0f, 0.1f, 1.0f,
       " WARNING, asymmetry parameter D_L < 0 avoided: shifted no further than 0, the other shifts matched to it"},
      {41, 5, 0, 0, 0, -0.04f, 0.1f, 1.0f, ""},  // no axial divergence in a pseudo-Voigt peak
      {4, 5, 1, 2, 1, -0.04f, 0.1f, 1.0f, ""},   // a resolution file: never repaired
      {15, 5, 0, 2, 0, -0.04f, 0.1f, 1.0f, ""},
  };
  for (const Case& c : cases) {
    Fresh(20);
    Job.N_Refined_Par = 20;
    LS::Start_Applied_Record();
    LS::Start_Applied_Record();
  CR::Start_Listing_Call(1, 0);
    Phase_Pattern(1, 1).Npr = c.npr;
    Pattern(1).Uni = c.uni;
    Pattern(1).Iabscor = c.iabscor;
    Pattern(1).Res = c.res;
    Slot(c.slot, 0.01f, 1);
    RJAC(1, 1) = 0.01f;
    VX(1) = -0.05f;
    Shift_Profile_Slots();
    const bool repaired = *c.message != '\0';
    EXPECT_FLOAT_EQ(Value(c.slot), c.value) << c.slot;
    EXPECT_FLOAT_EQ(Applied().sigma[std::size_t(c.slot)], c.sigma) << c.slot;
    EXPECT_EQ(Mult(c.slot), c.mult) << c.slot;
    EXPECT_FLOAT_EQ(VALX(1), c.value) << c.slot;  // recorded after the repair
    if (repaired) {
      EXPECT_EQ(lsq_test::Screen(), Lines{c.message});
      EXPECT_TRUE(Has(Read(7), c.message));
    } else {
      EXPECT_TRUE(lsq_test::Screen().empty());
    }
  }
}

TEST_F(Profile_Results, TableBRepairsAfterTheShifts) {
  Pattern(1).Uni = 1;
  Pattern(1).Iabscor = 4;
  Pattern(1).Nor = 1;
  Slot(1, -1.0f);
  Slot(17, -0.2f);
  Slot(41, -0.3f);
  Slot(13, -0.3f);
  Slot(12, -0.5f);
  Repair_Profile_Values();
  EXPECT_FLOAT_EQ(Value(1), 1.0e-10f);
  EXPECT_FLOAT_EQ(Value(17), 0.0001f);
  EXPECT_FLOAT_EQ(Value(41), 0.0001f);
  EXPECT_EQ(Value(13), 0.0f);
  EXPECT_EQ(Value(12), 1.0f);
  for (int s : {1, 17, 41, 13, 12}) EXPECT_EQ(Mult(s), 0.5f) << s;
  const Lines screen = lsq_test::Screen();
  const Lines expected_tail = {
      " Program is fixing SCALE to 1.E-10 and dividing by 2 the multiplier of shifts",
      " Program is fixing Extinction to 0.0001 and dividing by 2 the multiplier of shifts",
      " WARNING, Absorption parameter < 0, fixed to 0.0001: Multiplier divided by 2",
      " WARNING, Pref. Or. parameter < 0, fixed to 0.0: Multiplier divided by 2",
      " WARNING, M-D Pref. Or. parameter < 0, fixed to 1.0: Multiplier divided by 2"};
  // The lines with the phase number go out through Write_Message_Value.
  EXPECT_EQ(screen, expected_tail);
  EXPECT_NE(Run_IO::Message_Line.find("WARNING, Negative Extinction for phase:       1"), std::string::npos);
  const Lines out = Read(7);
  EXPECT_EQ(out, (Lines{" WARNING, Scale factor <0, fixed to 1.E-10: Multiplier divided by 2",
                        " WARNING, Extinction <0, fixed to 0.0001: Multiplier divided by 2",
                        " WARNING, Absorption <0, fixed to 0.0001: Multiplier divided by 2",
                        " WARNING, Pref. Or. parameter < 0, fixed to 0.0: Multiplier divided by 2",
                        " WARNING, M-D Pref. Or. parameter < 0, fixed to 1.0: Multiplier divided by 2"}));

  // A fraction above 1 takes the other message; the two tests run on the same value.
  lsq_test::Screen().clear();
  Slot(1, 1.0f);
  Slot(12, 1.0f);
  Slot(17, 0.1f);
  Slot(41, 0.1f);
  Slot(13, 1.7f);
  Repair_Profile_Values();
  EXPECT_EQ(Value(13), 1.0f);
  EXPECT_EQ(lsq_test::Screen(), Lines{" WARNING, Fraction Pref. Or. parameter > 1, fixed to 1.0: Multiplier divided by 2"});
}

TEST_F(Profile_Results, IntegratedScaleRepairsReportTheFactorNumber) {
  Phase_Pattern(1, 1).Irf = 4;
  Slot(12, -1.0f);
  Slot(25, -2.0f);
  Slot(13, -0.5f);  // an extinction slot of integrated data: not a preferred orientation
  Repair_Profile_Values();
  EXPECT_FLOAT_EQ(Value(12), 1.0e-10f);
  EXPECT_FLOAT_EQ(Value(25), 1.0e-10f);
  EXPECT_EQ(Value(13), -0.5f);
  EXPECT_EQ(lsq_test::Screen().size(), 2u);
  // The number is the factor's slot, except slot 12, the sixth factor.
  EXPECT_NE(Run_IO::Message_Line.find("WARNING, Negative Scale factor number:      25"), std::string::npos);
  Slot(25, 1.0f);
  Slot(12, -1.0f);
  Repair_Profile_Values();
  EXPECT_NE(Run_IO::Message_Line.find("WARNING, Negative Scale factor number:       6"), std::string::npos);
  EXPECT_EQ(Mult(12), 0.5f);
}

TEST_F(Profile_Results, PropagationVectorShifts) {
  auto& ph = Phase(1);
  ph.Nvk = 2;
  ph.Kvec_Value[0] = {0.5f, 0.0f, 0.25f};
  ph.Kvec_Lcode[0] = {0, 0, 3};
  ph.Kvec_Mult[0] = {0.0f, 0.0f, -2.0f};
  ph.Kvec_Value[1] = {0.1f, 0.1f, 0.0f};
  ph.Kvec_Lcode[1] = {3, 0, 0};
  ph.Kvec_Mult[1] = {1.0f, 0.0f, 0.0f};
  RJAC(3, 3) = 0.0004f;
  VX(3) = 0.01f;
  Refinement_Controls.R_pr = 0.5f;
  LS::Shift_Propagation_Vectors(1, 1);
  EXPECT_FLOAT_EQ(ph.Kvec_Value[0][2], 0.25f - 0.01f);
  EXPECT_FLOAT_EQ(Applied().kvec_shift[1][2], -0.01f);
  EXPECT_FLOAT_EQ(Applied().kvec_sigma[1][2], 0.02f);  // the multiplier does not enter
  EXPECT_EQ(Applied().kvec_shift[1][0], 0.0f);
  EXPECT_EQ(Applied().kvec_sigma[1][0], 0.0f);
  EXPECT_FLOAT_EQ(ph.Kvec_Value[1][0], 0.105f);
  // The component with the positive multiplier records the parameter, though it comes later.
  EXPECT_FLOAT_EQ(VALX(3), 0.105f);
  EXPECT_FLOAT_EQ(DVX(3), 0.005f);
}

TEST_F(Profile_Results, HexagonalCellSnapsTo120WithAngleSigmasZero) {
  const float a = 4.0f, c = 6.5f;
  const float A = 4.0f / (3.0f * a * a);
  // gamma = 119.99999: F = -2 A cos(gamma) with A = B for the hexagonal metric.
  const float F = float(-2.0 * double(A) * std::cos(119.99999 * 3.14159265358979 / 180.0));
  Slot(6, A, 1);
  Slot(7, A, 1);
  Slot(8, 1.0f / (c * c), 2);
  Slot(11, F, 1);
  RJAC(1, 1) = 1.0e-10f;
  RJAC(2, 2) = 4.0e-10f;
  Phase(1).Phase_Laue_Class = 12;
  Phase_Pattern(1, 1).Phase_Pattern_Cell = {3.99f, 3.99f, 6.5f, 90.0f, 90.0f, 120.0f};
  // The conversion itself does not reach 120 exactly.
  Least_Squares::Cell_Covariance V{};
  std::array<float, 6> raw{A, A, 1.0f / (c * c), 0.0f, 0.0f, F};
  Least_Squares::Cell_From_Metric_With_Sigmas(V, raw, 1.0f);
  ASSERT_NE(raw[5], 120.0f);
  ASSERT_NEAR(raw[5], 120.0f, 2.0e-5f);

  Update_Phase_Cell();
  EXPECT_EQ(Applied().cell[5], 120.0f);
  EXPECT_EQ(Applied().cell[3], 90.0f);
  EXPECT_NEAR(Applied().cell[0], a, 2e-5f);
  for (std::size_t i = 3; i < 6; ++i) EXPECT_EQ(Applied().cell_sigma[i], 0.0f);
  EXPECT_GT(Applied().cell_sigma[0], 0.0f);
  EXPECT_EQ(Applied().cell_sigma[0], Applied().cell_sigma[1]);
  // Shifts are the change since the stored cell, which takes the new values.
  EXPECT_NEAR(Applied().shift[6], a - 3.99f, 2e-5f);
  EXPECT_EQ(Applied().shift[11], 0.0f);
  EXPECT_EQ(Phase_Pattern(1, 1).Phase_Pattern_Cell[5], 120.0f);
  // Hexagonal axes book a and c only.
  EXPECT_FLOAT_EQ(VALX(1), Applied().cell[0]);
  EXPECT_FLOAT_EQ(VALX(2), Applied().cell[2]);
  // Volume and the record rebuilt with the sigmas and its Cartesian copies refreshed.
  const float volume = a * a * c * std::sqrt(0.75f);
  EXPECT_NEAR(CR::Phase_Volume_Stats(1, 1)[0], volume, 1e-3f);
  EXPECT_NEAR(Phase(1).Phase_Cell_Record.Cell_Volume, volume, 1e-3f);
  EXPECT_EQ(Phase(1).Phase_Cell_Record.Length_Sigmas[0], Applied().cell_sigma[0]);
  EXPECT_EQ(Phase(1).Phase_Cr_Orth, Phase(1).Phase_Cell_Record.Cr_Orth_cel);
  EXPECT_EQ(Phase(1).Phase_Orth_Cr_T[0][1], Phase(1).Phase_Orth_Cr[1][0]);
}

TEST_F(Profile_Results, BrokenCellKeepsThePreviousRecord) {
  Cell(5.0f, 5.0f, 5.0f, 90.0f, 90.0f, 90.0f);
  const auto before = Phase(1).Phase_Cell_Record;
  // A singular metric of a refined cell: gamma collapses to 0 degrees.
  const float A = 1.0f / 25.0f;
  Slot(6, A, 1);
  Slot(7, A);
  Slot(8, A);
  Slot(11, 2.0f * A);
  Update_Phase_Cell();
  EXPECT_EQ(Phase(1).Phase_Cell_Record.Cell_Lengths, before.Cell_Lengths);
  EXPECT_EQ(Phase(1).Phase_Cell_Record.Cr_Orth_cel, before.Cr_Orth_cel);
  const std::string text = " WARNING, the refined cell of phase  1 in pattern  1 is not valid: previous cell kept";
  EXPECT_EQ(lsq_test::Screen(), Lines{text});
  EXPECT_TRUE(Has(Read(7), text));
}


TEST_F(Profile_Results, VolumeVarianceThroughTheCovarianceOfTheRefinedTerms) {
  // V in the refined reciprocal-metric terms, worked by hand: cubic V = A^-3/2; tetragonal
  // V = A^-1 C^-1/2; hexagonal (A = B = F = 4 / 3a^2, one parameter) V = (2/sqrt 3) A^-1 C^-1/2.
  // So dV/dA = -3V / 2A for the cubic cell and dV/dA = -V/A, dV/dC = -V / 2C for the others,
  // whatever the correlation of A and C.  Codes 0, or numbered above the refined parameters (2
  // of 1), leave the cell held with no spread.
  struct Case {
    const char* name;
    int laue, code_c;  // code_c 1: C moves with A
    float a, c, var_A, var_C, cov_AC;
    bool held;
  };
  const Case cases[] = {
      {"cubic", 14, 1, 5.64f, 5.64f, 4.0e-12f, 0.0f, 0.0f, false},
      {"tetragonal", 5, 2, 3.9f, 6.1f, 9.0e-12f, 2.5e-12f, -3.0e-12f, false},
      {"hexagonal", 12, 2, 4.76f, 12.99f, 4.0e-12f, 1.0e-13f, 4.0e-13f, false},
      {"held", 14, 0, 5.0f, 5.0f, 4.0e-12f, 0.0f, 0.0f, true},
      {"beyond the refined parameters", 14, 2, 5.0f, 5.0f, 4.0e-12f, 0.0f, 0.0f, true},
  };
  Refinement_Codes::Codes_Decoded = true;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Job.N_Refined_Par = k.held ? 1 : 20;
    const bool hexagonal = k.laue >= 8 && k.laue <= 12;
    const float A = hexagonal ? 4.0f / (3.0f * k.a * k.a) : 1.0f / (k.a * k.a), C = 1.0f / (k.c * k.c);
    const int code = k.held ? k.code_c : 1, code_c = k.code_c;
    Slot(6, A, code);
    Slot(7, A, code);
    Slot(8, C, code_c);
    Slot(9, 0.0f);
    Slot(10, 0.0f);
    Slot(11, hexagonal ? A : 0.0f, hexagonal ? code : 0);
    RJAC(1, 1) = k.var_A;
    RJAC(2, 2) = k.var_C;
    RJAC(1, 2) = RJAC(2, 1) = k.cov_AC;
    Phase(1).Phase_Laue_Class = k.laue;
    Phase_Pattern(1, 1).Phase_Pattern_Cell = {k.a, k.a, k.c, 90.0f, 90.0f, hexagonal ? 120.0f : 90.0f};
    Update_Phase_Cell();
    const auto& stats = CR::Phase_Volume_Stats(1, 1);
    const double V = (hexagonal ? std::sqrt(0.75) : 1.0) * double(k.a) * k.a * k.c;
    EXPECT_NEAR(stats[0], V, 1e-5 * V);
    double var = 0.0;
    if (k.held) {
      var = 0.0;
    } else if (k.code_c == 1) {
      const double g = -1.5 * V / double(A);
      var = g * g * k.var_A;
    } else {
      const double gA = -V / double(A), gC = -V / (2.0 * double(C));
      var = gA * gA * k.var_A + 2.0 * gA * gC * k.cov_AC + gC * gC * k.var_C;
    }
    EXPECT_NEAR(stats[1], var, 1e-4 * var + 1e-30);
    // The cubic volume a^3 carries three times the relative deviation of a, not sqrt(3) times.
    if (k.code_c == 1 && !k.held) {
      EXPECT_NEAR(std::sqrt(stats[1]), 3.0 * k.a * k.a * Applied().cell_sigma[0], 1e-4 * std::sqrt(var));
    }
  }
  Refinement_Codes::Codes_Decoded = false;
}
TEST_F(Profile_Results, ModeAmplitudesClampAndNotes) {
  auto& ph = Phase(1);
  ph.Jbt = 6;
  ph.Furth = 5;
  ph.N_amplitudes = 4;
  ph.Max_Amplitude_Given = true;
  ph.Max_Mode_Amplitude = 0.5f;
  const std::array<float, 5> amp{0.05f, 0.05f, 0.08f, -0.73f, 0.00005f};
  const std::array<float, 5> var{0.0009f, 0.0004f, 0.01f, 0.0001f, 0.01f};
  for (int i = 1; i <= 5; ++i) {
    ph.Furth_Label[std::size_t(i - 1)] = "Mode_" + std::to_string(i);
    Slot(97 + i, amp[std::size_t(i - 1)], i);
    RJAC(i, i) = var[std::size_t(i - 1)];
  }
  Slot(1, 1.0f);
  // Pattern 2: nothing, not even the clamp.
  LS::Hold_Mode_Amplitudes(2, 1);
  CR::Write_Further_Parameters(2, 1);
  EXPECT_EQ(Value(101), -0.73f);
  Shift_Profile_Slots();
  LS::Hold_Mode_Amplitudes(1, 1);
  CR::Load_Applied_Profile(1, 1);
  CR::Write_Further_Parameters(1, 1);
  EXPECT_EQ(Value(101), -0.5f);
  const Lines sum = Read(8);
  const Lines expected = {"",
                          " => Amplitudes of symmetry modes  ==>",
                          "          Name            Value         Sigma",
                          "     Mode_1              0.050000      0.030000 => Amplitude candidate to be nullified",
                          "     Mode_2              0.050000      0.020000",
                          "     Mode_3              0.080000      0.100000",
                          "     Mode_4             -0.500000      0.010000",
                          "",
                          " => Amplitudes of magnetic symmetry modes ==>",
                          "",
                          "     Mode_5              0.000050      0.100000",
                          "",
                          " "};
  EXPECT_EQ(sum, expected);
  EXPECT_TRUE(Has(Read(7), "    Mode_4             -0.500000      0.000000      0.010000"));
}

TEST_F(Profile_Results, ConstantWavelengthBlocks) {
  auto& ph = Phase(1);
  ph.Nvk = 2;
  ph.Kvec_Value[0] = {0.5f, 0.0f, 0.0f};
  ph.Kvec_Value[1] = {0.0f, 0.5f, 0.0f};
  ph.Kvec_Equiv[1] = 1;
  Phase_Pattern(1, 1).Npr = 7;
  Metric(4.0f, 5.0f, 6.0f);
  Cell(4.0f, 5.0f, 6.0f, 90.0f, 90.0f, 90.0f);
  Slot(1, 0.0012345f, 1);
  RJAC(1, 1) = 1.0e-10f;
  VX(1) = 1.0e-6f;
  Slot(17, 0.5f);
  Slot(3, 0.01f);
  Slot(41, 0.1f);
  Slot(42, 0.2f);
  LS::Apply_Profile_Shifts(1, 1);
  CR::Write_Profile_Results(1, 1);
  const Lines out = Read(7);
  EXPECT_TRUE(Has(out, " ==> PROFILE PARAMETERS FOR PATTERN#  1"));
  EXPECT_TRUE(Has(out, " => Overall scale factor:      0.001235500     0.000001000     0.000010000"));
  EXPECT_TRUE(Has(out, " => Eta(p-Voigt) or m(Pearson VII):   0.500000  0.000000  0.000000"));
  EXPECT_TRUE(Has(out, "         0.010000    0.000000    0.000000"));
  EXPECT_TRUE(Has(out, "        4.000000    0.000000    0.000000"));
  EXPECT_TRUE(Has(out, " => Size   parameters (G,L): "));
  EXPECT_TRUE(Has(out, " => Further shape parameters (S_L and D_L): "));
  EXPECT_TRUE(Has(out, "                                   Kx     dKx     sKx       Ky     dKy     sKy       Kz     dKz     sKz"));
  // Vector 2 is equivalent to -k and beyond Nvk/2: not in the .out.
  EXPECT_EQ(Count(out, " => Propagation Vector"), 1);
  EXPECT_TRUE(Has_Part(out, " => Propagation Vector  1 [K]=  0.5000  0.0000  0.0000   0.0000  0.0000  0.0000   0.0000  0.0000  0.0000  -> K non-equivalent to -K (1/2 * Fourier_C)"));
  const Lines sum = Read(8);
  EXPECT_TRUE(Has(sum, " => Cell parameters      :"));
  EXPECT_TRUE(Has(sum, "                              4.00000   0.00000"));
  EXPECT_TRUE(Has(sum, "                             90.00000   0.00000"));
  EXPECT_TRUE(Has_Part(sum, "    2   0.00000   0.50000   0.00000 -> K equivalent to -K "));
  EXPECT_TRUE(Has(sum, " => overall scale factor :      0.001235500     0.000010000"));
  EXPECT_TRUE(Has(sum, " => Add. shape parameters: "));
  const Lines rpa = Read(2);
  ASSERT_GE(rpa.size(), 16u);
  EXPECT_EQ(rpa[0], "CELL    4.00000   5.00000   6.00000  90.00000  90.00000  90.00000");
  EXPECT_EQ(rpa[1], "SIGM    0.00000   0.00000   0.00000   0.00000   0.00000   0.00000");
  EXPECT_EQ(rpa[2], "NNVK     2");
  EXPECT_EQ(rpa[3], "VECK 1   0.50000   0.00000   0.00000");
  EXPECT_EQ(rpa[7], "SCAL    0.001235500   0.000010000");
  EXPECT_EQ(rpa[8], "SHAP   0.50000  0.00000");
  EXPECT_EQ(rpa[15], "SIZE    0.0000   0.0000   0.0000   0.0000");
}

TEST_F(Profile_Results, TimeOfFlightWithAnisotropicStrain) {
  Phase(1).Str = 2;
  Pattern(1).Uni = 1;
  Phase_Pattern(1, 1).Npr = 11;
  Metric(4.0f, 4.0f, 4.0f);
  Cell(4.0f, 4.0f, 4.0f, 90.0f, 90.0f, 90.0f);
  Slot(1, 1.0f);
  Slot(17, 0.5f);
  LS::Apply_Profile_Shifts(1, 1);
  CR::Write_Profile_Results(1, 1);
  const Lines out = Read(7);
  EXPECT_TRUE(Has(out, " => T.O.F. extinct. parameter :     0.500000    0.000000    0.000000"));
  EXPECT_FALSE(Has_Part(out, "Strain parameters"));
  EXPECT_FALSE(Has_Part(out, "SPLIT PV"));
  EXPECT_TRUE(Has(out, " => Generalized size parameters ==>"));
  const Lines sum = Read(8);
  EXPECT_TRUE(Has(sum, " => T.O.F. extinction    :    0.50000   0.00000"));
  EXPECT_FALSE(Has_Part(sum, "Strain par."));
  const Lines rpa = Read(2);
  // Str non-zero: the record stops on a bare STRA line; then the generalized size.
  const auto stra = std::find(rpa.begin(), rpa.end(), "STRA ");
  ASSERT_NE(stra, rpa.end());
  EXPECT_EQ(*(stra - 1), "XYPA    0.0000   0.0000   0.0000   0.0000");
  EXPECT_EQ((stra + 1)->substr(0, 5), "GSIZ ");
}

TEST_F(Profile_Results, StrainTablesByLaueClassAndSpecialReflections) {
  struct Case {
    int model;
    Lines sum;
  };
  // Values then sigmas through (6F12.d,/,6F12.d): three or two coefficients share a line
  // with their sigmas, and six items end on the slash with an empty line.
  for (const Case& c : {Case{13, {" => Generalized S_HKL strain parameters ==>", "", " =>    S_400       S_220",
                                  "        1.50        2.50        0.00        0.00"}},
                        Case{8, {" => Generalized S_HKL strain parameters ==>", "", " =>    S_400       S_004       S_112",
                                 "       1.500       2.500       3.500       0.000       0.000       0.000", ""}}}) {
    Fresh(20);
    Job.NCY = 1;
    Job.Rpa = 1;
    LS::Start_Applied_Record();
    LS::Start_Applied_Record();
  CR::Start_Listing_Call(1, 0);
    Phase(1).Str = 1;
    Phase(1).IstrainModel = c.model;
    Slot(18, 1.5f);
    Slot(19, 2.5f);
    Slot(20, 3.5f);
    CR::Write_Anisotropic_Tables(1, 1);
    const Lines sum = Read(8);
    EXPECT_EQ(Lines(sum.begin() + 1, sum.end()), c.sum) << c.model;
    const Lines rpa = Read(2);
    ASSERT_EQ(rpa.size(), 2u);
    EXPECT_EQ(rpa[0], c.model == 13 ? "GSTR         1.50        2.50" : "GSTR        1.500       2.500       3.500");
    EXPECT_EQ(rpa[1].substr(0, 5), "SIGM ");
    const Lines out = Read(7);
    EXPECT_TRUE(Has_Part(out, "     1.500000    0.000000    0.000000 ")) << c.model;
  }
  // Special reflections, only in the .out with the full listing.
  Fresh(20);
  Job.NCY = 1;
  LS::Start_Applied_Record();
  CR::Start_Listing_Call(1, 0);
  Phase(1).Special_Ref_Base = 200;
  Phase_Pattern(1, 1).Nsp_Ref = 1;
  Special_Reflections.Capacity = 2;
  Special_Reflections.Phases = 1;
  Special_Reflections.Patterns = 1;
  Special_Reflections.Entries.assign(2, {});
  Special_Reflections(1, 1, 1) = {1, 0, 2, 0};
  for (int k = 1; k <= 5; ++k) Slot(200 + k, 0.1f * float(k));
  CR::Write_Anisotropic_Tables(1, 1);
  const Lines out = Read(7);
  EXPECT_TRUE(Has(out, " => Parameters of special reflections selected by the user:"));
  EXPECT_TRUE(Has(out, "   1   0   2    0     0.10000     0.00000     0.20000     0.00000     0.30000     0.00000     0.40000     0.00000     0.50000     0.00000"));
  EXPECT_TRUE(Read(8).empty());
}

TEST_F(Profile_Results, IntegratedDataWithThreeDomains) {
  Phase(1).N_Domains = 3;
  Phase_Pattern(1, 1).Irf = 4;
  Slot(1, 2.0f);
  Slot(2, 0.2f, 1);
  Slot(3, 0.3f, 2);
  RJAC(1, 1) = 0.0009f;
  RJAC(2, 2) = 0.0016f;
  LS::Apply_Profile_Shifts(1, 1);
  CR::Write_Profile_Results(1, 1);
  const Lines out = Read(7);
  EXPECT_TRUE(Has(out, " ==> SCALE, EXTINCTION, CELL PARAMETERS FOR PATTERN#  1"));
  EXPECT_TRUE(Has(out, " => Domain Fractions ( 1: 5): "));
  EXPECT_FALSE(Has_Part(out, "( 6:11)"));
  EXPECT_TRUE(Has(out, "             0.500000        0.000000        0.050000"));
  EXPECT_TRUE(Has(out, " => Domain Fraction  (  3):         0.500000        0.050000"));
  EXPECT_FALSE(Has_Part(out, "Overall scale factor"));
  const Lines sum = Read(8);
  EXPECT_EQ(Count(sum, " => Domain fraction ( "), 3);
  EXPECT_TRUE(Has(sum, " => Domain fraction (  3):          0.500000        0.050000"));
  EXPECT_TRUE(Has(sum, " ==> OVERALL PARAMETERS:"));
  EXPECT_TRUE(Read(2).empty());
}

TEST_F(Profile_Results, MultiAxialPreferredOrientation) {
  Pattern(1).Nor = 2;
  auto& pp = Phase_Pattern(1, 1);
  pp.naxes = 2;
  pp.PO_Directions[0] = {0.0f, 0.0f, 1.0f, 0.0f};
  pp.PO_Directions[1] = {1.0f, 1.0f, 0.0f, 0.0f};
  Slot(85, 1.2f);
  Slot(86, 0.7f);
  Slot(87, 0.9f);
  Slot(88, 0.5f);
  LS::Repair_Multiaxial_Orientation(1, 1);
  CR::Load_Applied_Profile(1, 1);
  CR::Write_Multiaxial_Orientation(1, 1);
  EXPECT_FLOAT_EQ(Value(88), 0.3f);
  EXPECT_TRUE(lsq_test::Screen().empty());
  const Lines sum = Read(8);
  EXPECT_TRUE(Has(sum, "     Number of Preferred Orientation Directions:     2"));
  EXPECT_TRUE(Has(sum, "  1.00  1.00  0.00      0.9000   0.0000      0.3000   0.0000"));

  // A fraction above 1 goes back to its value before the shift; when that one still exceeds
  // 1, all fractions become 1/naxes.
  Slot(86, 1.2f, 1);
  RJAC(1, 1) = 0.0001f;
  VX(1) = 0.1f;
  Shift_Profile_Slots();  // 1.2 -> 1.3
  LS::Repair_Multiaxial_Orientation(1, 1);
  CR::Load_Applied_Profile(1, 1);
  CR::Write_Multiaxial_Orientation(1, 1);
  EXPECT_FLOAT_EQ(Value(86), 0.5f);
  EXPECT_FLOAT_EQ(Value(88), 0.5f);
  EXPECT_EQ(Mult(86), 0.5f);
  EXPECT_EQ(lsq_test::Screen(),
            (Lines{" WARNING, Multi-axial MD fraction parameter diverging, fixed to previous value: Multiplier divided by 2",
                   " WARNING, Inconsistent Multi-axial MD fraction parameters, fixing all to 1.0/naxes"}));
}

TEST_F(Profile_Results, ShiftAndSizeTables) {
  Phase(1).Sol = 1;
  Phase(1).ModS = 108;
  Phase(1).Size_Model = 30;
  Phase(1).Str = 2;
  for (int k = 0; k < 6; ++k) Slot(51 + k, 0.5f + float(k));
  Slot(64, 1.25f);
  Slot(70, -0.5f);
  CR::Write_Anisotropic_Tables(1, 1);
  const Lines out = Read(7);
  EXPECT_TRUE(Has(out, " => Additional Shift Parameters"));
  EXPECT_TRUE(Has(out, " =>        D2_200              D2_002"));
  EXPECT_TRUE(Has(out, "   1.2500  0.0000  0.0000   0.0000  0.0000  0.0000"));
  EXPECT_TRUE(Has(out, " =>        D4_400                   D4_004                   D4_112"));
  EXPECT_TRUE(Has(out, "  -0.5000  0.0000  0.0000   0.0000  0.0000  0.0000   0.0000  0.0000  0.0000"));
  // The quadratic form and the generalized size list the same six coefficients.
  EXPECT_TRUE(Has(out, " => Quadratic form coefficients (size): h2  k2  l2  2hk  2hl  2kl"));
  EXPECT_TRUE(Has(out, "       0.500000      0.000000      0.000000       1.500000      0.000000      0.000000       2.500000      0.000000      0.000000"));
  EXPECT_TRUE(Has(out, " => Generalized size parameters ==>"));
  EXPECT_TRUE(Has(out, "        0.5000      0.0000      0.0000      1.5000      0.0000      0.0000      2.5000      0.0000      0.0000"));
  const Lines sum = Read(8);
  EXPECT_EQ(sum[1], " => Additional Shift Parameters");
  EXPECT_EQ(sum[2], "");
  EXPECT_EQ(sum[3], "");
  EXPECT_EQ(sum[4], " => Quadratic form coefficients (size): h2  k2  l2  2hk  2hl  2kl");
  EXPECT_TRUE(Has(sum, "    0.500000    1.500000    2.500000    3.500000    4.500000    5.500000"));
  const Lines rpa = Read(2);
  ASSERT_EQ(rpa.size(), 2u);
  EXPECT_EQ(rpa[0], "GSIZ     0.500000    1.500000    2.500000    3.500000    4.500000    5.500000");
}

}  // namespace

}  // namespace profile_results_test
