// Integrated-intensity files written by hand, one per kind of data: squared structure
// factors with the format completion, the cod rules and the sigma replacement; structure
// factors converted to F^2; flipping ratios with the orientation matrix and nuclear
// structure factors; powder clusters; propagation vectors; the refusals.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/reflections/Integrated_Intensities.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/reflections/tests/test_support.h"
#include "engine/services/tests/test_support.h"
#include "symmetry/QZTV_Symmetry.h"

namespace intensity_file_test {

namespace ii = Integrated_Intensities;
namespace ri = Reflection_Input;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using namespace Run_Dimensions;

namespace {

// NaCl, neutrons, RMub 3; the phase's intensity file is job1.hkl in the scratch directory.
void Intensity_Job(const std::string& text, int jtyp = 1) {
  refl_test::New_Job(1, 1, 100, 200);
  QZTV_Symmetry::Set_SpaceGroup("F m -3 m", Phase(1).Phase_Space_Group);
  refl_test::Set_Cell(1, {5.64f, 5.64f, 5.64f, 90.0f, 90.0f, 90.0f});
  auto& pp = Phase_Pattern(1, 1);
  // Irf 4 makes the phase's reflections come from an intensity file, and jtyp picks the kind of
  // data: the tests pass 1 by default, 0 for powder clusters, -1 for time of flight and 4 for
  // electrons. Further switches (Iwg, Ext_Model, Nvk) are set by a test after this function and
  // before the read.
  pp.Irf = 4;
  pp.Jtyp = jtyp;
  pp.RMu = {1.0f, 3.0f, 0.0f};
  Run_IO::Job_Code = "job";
  Run_IO::Pattern_Suffix = "";
  refl_test::Write_File(test_scratch::Path("job1.hkl"), text);
  refl_test::Open_Listing();
}

std::string Line(const char* format, auto... items) { return platform::Format(format, items...) + "\n"; }

// Observations fill the arrays downwards from the last row, so Top(1) is MaxREFLX and Top(2) the
// row below it, in the order of the file.
int Top(int i) { return MaxREFLX + 1 - i; }  // storage index of the i-th observation

}  // namespace

// The format stops after cod, so the reader has to add three reals to it. Six reflection lines are
// written but four are stored: 0 0 0 ends the list, and 3 1 1 after it must not appear.
TEST(IntensityFile, SquaredStructureFactorsWithTheFormatCompleted) {
  engine_test::In_Scratch_Directory here;
  const char* f = "(3I4,2F8.2,I4)";
  Intensity_Job("NaCl single crystal\n! a comment before the format\n  (3i4,2f8.2,i4)\n  1.5406   0   0\n" +
                Line(f, 1, 1, 1, 100.0f, 2.0f, 1) + Line(f, 2, 0, 0, 50.0f, 0.0f, 1) + Line(f, 1, 0, 0, 5.0f, 1.0f, 1) +
                "! skipped\n# skipped\n" + Line(f, 2, 2, 0, 4.0f, 2.0f, 25) + Line(f, 0, 0, 0, 0.0f, 0.0f, 0) +
                Line(f, 3, 1, 1, 9.0f, 1.0f, 1));
  // The format warnings go to the screen and not to the listing, so the capture has to stand
  // before the read.
  engine_test::Screen_Capture screen;
  ii::Read_Integrated_Intensities(1, 1);
  const auto lines = refl_test::Listing();
  const auto& d = Phase_Pattern(1, 1).Integrated;
  ASSERT_EQ(d.Nobs_Phase, 4);
  EXPECT_FLOAT_EQ(d.Lambda, 1.5406f);
  EXPECT_EQ(d.Itypdata, 0);
  EXPECT_EQ(d.UB_mat, 0);
  EXPECT_EQ(d.Ext_Coef_Code, 0);
  EXPECT_EQ(d.Nuc_Flag, 0);
  const int h[] = {1, 2, 1, 2}, cod[] = {1, 1, 0, 0};
  const float sig[] = {2.0f, 2.0f, 1.0f, 2.0f};
  for (int i = 1; i <= 4; ++i) {
    const auto c = ri::Decode_Irefs(IREFS(Top(i), 1));
    EXPECT_EQ(c.h, h[i - 1]);
    EXPECT_EQ(c.phase, 1);
    EXPECT_EQ(ICOD(Top(i), 1), cod[i - 1]) << i;   // 1 0 0 forbidden; cod 25 taken as 0
    EXPECT_FLOAT_EQ(SIGM(Top(i), 1), sig[i - 1]);  // sigma 0 becomes 2.0
    EXPECT_FLOAT_EQ(REFS(Top(i), 1, 1), 0.0f);     // W, X, Y read as 0
  }
  // In a cubic cell s = 1/(2d) = sqrt(h^2 + k^2 + l^2) / (2a), here sqrt(3) / 11.28 = 0.1536 for 1
  // 1 1.
  EXPECT_NEAR(REFS(Top(1), 4, 1), std::sqrt(3.0) / (2 * 5.64), 1e-6);
  // Just 1 1 1 and 2 0 0 enter the sums; the two rows with cod 0 are stored but add nothing. F^2
  // gives 100 + 50, the weighted sum 100^2 / 2^2 + 50^2 / 2^2, the sum of F sqrt(100) + sqrt(50),
  // and the mean variance (4 + 4) / 2. The sigma of 2 0 0 is the replaced one.
  EXPECT_EQ(d.Nobserv, 2);
  EXPECT_FLOAT_EQ(d.SumF2, 150.0f);
  EXPECT_FLOAT_EQ(d.SumF2w, 2500.0f + 625.0f);
  EXPECT_NEAR(d.SumF, 10.0 + std::sqrt(50.0), 1e-4);
  EXPECT_FLOAT_EQ(d.MeanVariance, 4.0f);
  const auto shown = screen.lines();
  EXPECT_TRUE(refl_test::Has_Line(
      shown, " =>  WARNING: For integrated intensity data the program expect to read 3 final real numbers"));
  EXPECT_TRUE(
      refl_test::Has_Line(shown, " =>  WARNING: The format has been changed accordingly to: (3i4,2f8.2,i4,3f8.0)"));
  EXPECT_TRUE(refl_test::Has_Line(lines, " -> Reflection: (   1   0   0)  of domain  1 is forbidden (excluded)"));
  EXPECT_TRUE(refl_test::Has_Line(lines, " -> Type of data:  F2 and Sig(F2) have been input"));
  EXPECT_TRUE(refl_test::Has_Line(lines, " -> Nobserv (I>n*sigma):      2 -> Total Number of reflections:          4"));
  EXPECT_TRUE(refl_test::Has_Line(lines, " => Conventional weight: w(H)=1.0/Variance(GobsH)"));
}

TEST(IntensityFile, StructureFactorsConvertedToSquares) {
  engine_test::In_Scratch_Directory here;
  const char* f = "(3I4,2F8.2,I4,3F8.2)";
  // The 1 after the wavelength says that the file holds F, and the last number of that line is the
  // extinction code.
  Intensity_Job("F data\n(3i4,2f8.2,i4,3f8.2)\n 1.5406 1 0 0.0 0.0 0 7\n" +
                Line(f, 1, 1, 1, 3.0f, 0.5f, 1, 0.f, 0.f, 0.f) + Line(f, 2, 0, 0, -1.0f, 0.5f, 1, 0.f, 0.f, 0.f) +
                Line(f, 2, 2, 0, 2.0f, 1.0f, 1, 0.f, 0.f, 0.f));
  ii::Read_Integrated_Intensities(1, 1);
  const auto lines = refl_test::Listing();
  const auto& d = Phase_Pattern(1, 1).Integrated;
  EXPECT_EQ(d.Ext_Coef_Code, 0);  // 7 taken as 0
  // F = 3 with sigma 0.5 becomes F^2 = 9 with sigma 2 x 3 x 0.5 = 3; in the same way 2 with sigma
  // 1 becomes 4 with sigma 4.
  EXPECT_FLOAT_EQ(FOBS(Top(1), 1), 9.0f);
  EXPECT_FLOAT_EQ(SIGM(Top(1), 1), 3.0f);
  // Squaring would turn a negative F into a positive intensity of 1, so the row keeps its value
  // and sigma, and it adds to none of the sums below.
  EXPECT_FLOAT_EQ(FOBS(Top(2), 1), -1.0f);  // left as read
  EXPECT_FLOAT_EQ(SIGM(Top(2), 1), 0.5f);
  EXPECT_FLOAT_EQ(FOBS(Top(3), 1), 4.0f);
  EXPECT_EQ(ICOD(Top(3), 1), 0);   // 4 < 3 x 4: excluded with its line
  EXPECT_FLOAT_EQ(d.SumF2, 9.0f);  // 9.0 >= 3 x 3.0: observed
  EXPECT_FLOAT_EQ(d.SumF2w, 9.0f);
  EXPECT_FLOAT_EQ(d.SumF, 3.0f);  // the sum of F gathered while reading
  EXPECT_TRUE(refl_test::Has_Line(
      lines, " -> Reflection: (   2   2   0)  of domain  1 is excluded because fobs <   3.0*sigma"));
}

TEST(IntensityFile, FlippingRatiosWithMatrixAndNuclearStructureFactors) {
  engine_test::In_Scratch_Directory here;
  const char* f = "(3I4,2F10.4,I4,3F8.3,3F8.3)";
  // After the wavelength and the type 2 come two polarization degrees, the matrix flag, the
  // extinction code and the nuclear flag. The matrix flag brings the three matrix lines, and the
  // nuclear flag raises the reals per reflection from three to six, so the format is completed by
  // 3f8.0. Fields written with a decimal point read correctly under f8.0.
  Intensity_Job("Flipping ratios\n(3i4,2f10.4,i4,3f8.3)\n 1.2 2 0 0.0 0.0 1 0 1\n1 0 0\n0 1 0\n0 0 1\n" +
                Line(f, 0, 0, 2, 1.5f, 0.01f, 1, 1.f, 2.f, 3.f, 4.f, 5.f, 6.f) +
                Line(f, 2, 0, 0, 1.0f, 0.01f, 1, 1.f, 2.f, 3.f, 4.f, 5.f, 6.f));
  engine_test::Screen_Capture screen;
  ii::Read_Integrated_Intensities(1, 1);
  const auto lines = refl_test::Listing();
  const auto& d = Phase_Pattern(1, 1).Integrated;
  // A degree given as 0.0 in the file is taken as full polarization.
  EXPECT_FLOAT_EQ(d.polarp, 1.0f);
  EXPECT_FLOAT_EQ(d.polarm, 1.0f);
  // The matrix is the unit matrix and the field lies along its third axis, so 0 0 2 is parallel to
  // it and 2 0 0 perpendicular.
  EXPECT_FLOAT_EQ(GAM(Top(1), 1), 0.0f);      // along the field
  EXPECT_FLOAT_EQ(GAM(Top(2), 1), 1.0f);      // perpendicular to it
  EXPECT_FLOAT_EQ(REFS(Top(1), 5, 1), 1.0f);  // nuclear structure factor W, X
  EXPECT_FLOAT_EQ(REFS(Top(1), 6, 1), 2.0f);
  EXPECT_FLOAT_EQ(REFS(Top(1), 1, 1), 3.0f);  // Becker-Coppens terms Y, T, U
  EXPECT_FLOAT_EQ(REFS(Top(1), 3, 1), 5.0f);
  EXPECT_EQ(d.Nobserv, 1);  // R = 1 exactly is not observed
  // The reflection with R = 1 stays out of the sums: SumR is 1.5 alone, and the two sums after it
  // hold 1.5 - 1 = 0.5.
  EXPECT_FLOAT_EQ(d.SumR, 1.5f);
  EXPECT_NEAR(d.SumF2, 0.5f, 1e-6f);
  EXPECT_NEAR(d.SumF, 0.5f, 1e-6f);
  EXPECT_TRUE(refl_test::Has_Line(
      screen.lines(), " =>  WARNING: The format has been changed accordingly to: (3i4,2f10.4,i4,3f8.3,3f8.0)"));
  EXPECT_TRUE(refl_test::Has_Line(lines, " => Header of the Flipping Ratios file:"));
  EXPECT_TRUE(refl_test::Has_Line(lines, "   Polarization degree of beam +:   1.0000"));
  EXPECT_TRUE(refl_test::Has_Line(lines, " -> Orientation Matrix (UB):   1.00000  0.00000  0.00000"));
  // No ratio observed (all R = 1) with unit weights: the mean variance stays 0, no division.
  Intensity_Job("Flipping ratios\n(3i4,2f10.4,i4,5f8.3)\n 1.2 2 0 0.5 0.5\n" +
                Line("(3I4,2F10.4,I4,5F8.3)", 2, 0, 0, 1.0f, 0.01f, 1, 1.f, 2.f, 3.f, 4.f, 5.f));
  Pattern(1).Iwg = 1;
  ii::Read_Integrated_Intensities(1, 1);
  refl_test::Listing();
  EXPECT_EQ(Phase_Pattern(1, 1).Integrated.Nobserv, 0);
  EXPECT_FLOAT_EQ(Phase_Pattern(1, 1).Integrated.MeanVariance, 0.0f);
  EXPECT_FLOAT_EQ(Phase_Pattern(1, 1).Integrated.SumF2w, 0.0f);
  // Without the matrix and nuclear flags the columns shift: W itself gives GAM, and X takes the
  // place that Y had above.
  EXPECT_FLOAT_EQ(GAM(Top(1), 1), 1.0f);  // W without a matrix
  EXPECT_FLOAT_EQ(REFS(Top(1), 1, 1), 2.0f);
  // This searches the listing of the first read, whose matrix ends with this row; the second
  // listing is not kept.
  EXPECT_TRUE(refl_test::Has_Line(lines, "                               0.00000  0.00000  1.00000"));
}

TEST(IntensityFile, PowderClustersAndPropagationVectors) {
  engine_test::In_Scratch_Directory here;
  const char* f = "(3I4,2F8.2,I4,3F8.2)";
  // The 2 in the third place of the header marks powder clusters, and the next line holds the
  // three numbers passed to Powder_Cluster_Factor below.
  Intensity_Job("Clusters\n(3i4,2f8.2,i4,3f8.2)\n 1.5406 1 2 0.1\n 0.8 0.0 0.1\n" +
                    Line(f, 1, 1, 1, 30.0f, 1.0f, 0, 0.f, 0.f, 0.f) + Line(f, 2, 0, 0, 20.0f, 1.0f, -3, 0.f, 0.f, 0.f),
                0);
  ii::Read_Integrated_Intensities(1, 1);
  refl_test::Listing();
  EXPECT_EQ(Phase_Pattern(1, 1).Integrated.Itypdata, 0);  // taken as F^2
  EXPECT_EQ(ICOD(Top(1), 1), 1);                          // cod 0 taken as 1
  EXPECT_EQ(ICOD(Top(2), 1), 1);                          // every cluster is used
  EXPECT_EQ(MLT(Top(1), 1), 8);
  // By Bragg's law sin(theta) = lambda x s, so sin2 is about 0.056 for 1 1 1 and the last argument
  // is cos(theta). The stored correction is that factor times the multiplicity 8.
  const float s = REFS(Top(1), 4, 1), sin2 = 1.5406f * 1.5406f * s * s;
  EXPECT_NEAR(REFS(Top(1), 1, 1), 8.0f * ii::Powder_Cluster_Factor(0, 0.8f, 0.0f, 0.1f, sin2, std::sqrt(1 - sin2)),
              1e-4f);

  // A magnetic phase with one vector: satellites and fundamentals summed apart.
  const char* g = "(4I4,2F8.2,I4,3F8.2)";
  Intensity_Job("Satellites\n(4i4,2f8.2,i4,3f8.2)\n 2.4 0 0\n  1\n 1 0.5 0.0 0.0\n" +
                Line(g, 1, 1, 1, 0, 40.0f, 2.0f, 1, 0.f, 0.f, 0.f) +
                Line(g, 0, 0, 0, 1, 30.0f, 0.0f, 1, 0.f, 0.f, 0.f) +
                Line(g, 1, 0, 0, 1, 20.0f, 1.0f, 1, 0.f, 0.f, 0.f) + Line(g, 0, 0, 0, 0, 0.f, 0.f, 0, 0.f, 0.f, 0.f));
  Phase(1).Nvk = 1;
  Phase(1).Kvec_Value[0] = {0.5f, 0.0f, 0.0f};
  ii::Read_Integrated_Intensities(1, 1);
  refl_test::Listing();
  const auto& d = Phase_Pattern(1, 1).Integrated;
  ASSERT_EQ(d.Nobs_Phase, 3);
  EXPECT_EQ(IHKL(Top(2), 1), 1);
  EXPECT_FLOAT_EQ(SIGM(Top(2), 1), 0.001f);  // sigma 0 with vectors
  // The position includes the vector: (0.5, 0, 0) gives s = 0.5 / (2 x 5.64).
  EXPECT_NEAR(REFS(Top(2), 4, 1), 0.25f / 5.64f, 1e-6f);
  EXPECT_EQ(d.Nobs_Fund, 1);
  EXPECT_EQ(d.Nobs_Sat, 2);
  EXPECT_FLOAT_EQ(d.SumF2_Fund, 40.0f);
  EXPECT_FLOAT_EQ(d.SumF2_Sat, 50.0f);
}

TEST(IntensityFile, RefusalsNameTheFileAndTheLine) {
  engine_test::In_Scratch_Directory here;
  struct Case {
    std::string text, message;
  };
  const Case cases[] = {
      {"Bad format\n(3i4,2q8.2,i4)\n 1.5406 0 0\n   1   1   1  100.00    2.00   1\n", " => Unusable data format"},
      {"Index\n(3i4,2f8.2,i4)\n 1.5406 0 0\n 200   1   1  100.00    2.00   1\n",
       " => Reflection index outside -128 to 127 in file: job1.hkl at line: 4"},
      {"Empty\n(3i4,2f8.2,i4)\n 1.5406 0 0\n   0   0   0\n   1   1   1  100.00    2.00   1\n", " Zero reflections!!"},
      {"No format\n 1.5406 0 0\n", "Error reading the format item in the integrated intensity file"},
  };
  for (const Case& c : cases) {
    Intensity_Job(c.text);
    // A refusal ends the process, so the read runs in a child and its message is taken from the
    // last line of the screen.
    const auto screen = engine_test::Screen_Of_Failing_Child([] { ii::Read_Integrated_Intensities(1, 1); });
    refl_test::Listing();
    ASSERT_FALSE(screen.empty());
    EXPECT_NE(screen.back().find(c.message), std::string::npos) << screen.back();
  }
}

TEST(IntensityFile, TimeOfFlightSingleCrystalAndElectrons) {
  engine_test::In_Scratch_Directory here;
  const char* f = "(3I4,2F8.2,I4,4F8.3)";
  // The header wavelength is 0.0 because each reflection brings its own: the four reals are
  // wavelength 1.0, 2theta 90 degrees, reflection factor 0.8 and the 2.0 that enters the
  // extinction term.
  Intensity_Job("TOF single crystal\n(3i4,2f8.2,i4,4f8.3)\n 0.0 0 0\n" +
                    Line(f, 1, 1, 1, 100.0f, 2.0f, 1, 1.0f, 90.0f, 0.8f, 2.0f),
                -1);
  Phase(1).Ext_Model = 2;
  ii::Read_Integrated_Intensities(1, 1);
  auto lines = refl_test::Listing();
  const float V = Phase(1).Phase_Cell_Record.Cell_Volume;
  EXPECT_FLOAT_EQ(REFS(Top(1), 5, 1), 1.0f);  // the reflection's wavelength
  EXPECT_FLOAT_EQ(REFS(Top(1), 6, 1), 0.8f);  // its reflection factor
  // With V = 5.64^3, about 179.4, the value is near 0.124. A wavelength of 1 makes every power of
  // it 1, so this check does not show which power enters.
  EXPECT_NEAR(REFS(Top(1), 1, 1), 1000.0f * 2.0f / (V * V * 0.5f), 1e-6f);
  EXPECT_NEAR(REFS(Top(1), 2, 1), ii::BC_Gaussian_A(0.0f), 1e-5f);  // cos(2theta) = 0
  EXPECT_TRUE(refl_test::Has_Line(lines, " -> T.O.F. Single Xtal data "));
  EXPECT_TRUE(refl_test::Has_Line(lines, " -> Extinction correction of type: Becker-Coppens Gaussian  "));

  const char* g = "(3I4,2F8.2,I4,3F8.3)";
  Intensity_Job("Electrons\n(3i4,2f8.2,i4,3f8.3)\n 0.0251 0 0\n" + Line(g, 2, 0, 0, 10.0f, 1.0f, 1, 0.1f, 0.2f, 0.3f),
                4);
  ii::Read_Integrated_Intensities(1, 1);
  lines = refl_test::Listing();
  EXPECT_TRUE(
      refl_test::Has_Line(lines, " -> Electron diffraction single crystal data, wavelength (Angstr.):    0.02510"));
  EXPECT_FLOAT_EQ(REFS(Top(1), 3, 1), 0.3f);
}

}  // namespace intensity_file_test
