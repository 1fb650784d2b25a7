// The committed example job (NaCl, X-rays) read by the control-file reader and taken through
// the set-up stages up to its backgrounds: the listings that the example's values give, worked
// out from the control file by hand.
#include "engine/setup/tests/setup_run_support.h"

#include "engine/control_file/Control_File_Frame.h"
#include "numerics/QZTV_Strings.h"

#include <filesystem>

namespace nacl_job_test {

namespace {

using namespace setup_test;
using Engine_State::Job;
using Engine_State::Pattern;
namespace fs = std::filesystem;


// Runs the stages one after another on a real control file, so that each works on the state left
// by those before it. The other tests of these stages fill that state by hand.
TEST(NaclJob, ReadAndSetUpToItsBackground) {
  // Must come first: the file names below have no directory, so the copies, the unit opened and
  // the job code "nacl" all refer to this working directory.
  Scratch_Working_Directory cwd;
  for (const char* f : {"nacl.pcr", "nacl.dat"})
    fs::copy_file(Examples + "/" + f, f, fs::copy_options::overwrite_existing);
  Fresh_Job(1);
  Run_IO::Job_Code = "nacl";
  Run_IO::Data_File_Names(1) = "nacl";
  Run_IO::Data_File_Ext(1) = ".dat";
  // The reader takes its text from unit 1, which has to be open before the stages start. Nothing
  // after this could work without it, hence an assertion that ends the test.
  ASSERT_EQ(platform::Open_Unit(1, "nacl.pcr", {platform::File_Status::Old, platform::File_Action::Read}), 0);
  // All stages run inside one capture, so their lines follow each other in a single .out and .sum.
  // The first comparison below depends on this, as it spans two stages.
  const Listings l = Run_Listed([] {
    Control_File::Read_Control_File(std::nullopt);
    // A failed assertion returns from this lambda, not from the test: the set-up stages are
    // skipped, but the checks after the capture still run and will fail as well.
    ASSERT_EQ(QZTV_Strings::FindFMT_Status, 0);
    Setup_Run::Start_Setup();
    Setup_Run::Write_Run_Conditions();
    Setup_Run::Write_Output_Options();
    Setup_Run::Write_Instrument_Listing();
    Setup_Run::Setup_Pattern_Data();
    Setup_Run::Read_Background_Profiles();
    Setup_Run::Compute_Backgrounds();
    Setup_Run::Choose_Anomalous_Columns();
  });
  platform::Close_Unit(1);
  // From 25 to 75 in steps of 0.1 there are 500 steps and so 501 points, both ends included. BK
  // counts its points from 1, which makes 1 and 501 the two ends.
  const auto& pt = Pattern(1);
  // 25 to 75 by 0.1; a flat background of 60; copper radiation.
  EXPECT_EQ(pt.NPTS, 501);
  // Exact equality is meant: just the constant term of the polynomial is non-zero, so the value is
  // 60 at both ends, however far they lie from the origin.
  EXPECT_EQ(Run_Dimensions::BK(1, 1), 60.0f);
  EXPECT_EQ(Run_Dimensions::BK(501, 1), 60.0f);
  EXPECT_EQ(pt.Anomalous_Column, 3);
  EXPECT_EQ(pt.Xray_Flag, 1);
  // Nineteen lines reach past the conditions into the heading of the output options, which also
  // fixes the order of the two stages. The blank after "Title:" belongs to the title text, as the
  // writer adds none.
  Expect_Lines(From(l.out, " ==> CONDITIONS OF THIS RUN FOR PATTERN No.:  1", 19),
               {" ==> CONDITIONS OF THIS RUN FOR PATTERN No.:  1",
                "",
                " => Global Refinement of X-ray powder diffraction data",
                "    Bragg-Brentano(X-rays) or Debye-Scherrer geometry(Neutrons)",
                " => Title: NaCl rock salt, X-rays (1.54056 A), simulated pattern: Rietveld refinement",
                "",
                " => Number of phases:    1",
                " => Number of excluded regions:    0",
                " => Number of scattering factors supplied:    0",
                " => Conventional weights: w=1.0/Variance(yobs)",
                " => Asymmetry correction as in J.Appl.Cryst. 26,128(1993)",
                " => Background refined by polynomial function",
                " => The    5th default profile function was selected",
                " => Pseudo-Voigt function (ETA variable)",
                "                 X-parameter correspond to: ETA=ETA0+X*2theta",
                "                       pV(x)= ETA*L(x)+(1-ETA)*G(x)",
                "",
                " ==> INPUT/OUTPUT OPTIONS:",
                ""});
  // Both wavelengths are listed even though the ratio is zero.
  Expect_Lines(From(l.out, " => Wavelengths:  1.54056 1.54439", 7),
               {" => Wavelengths:  1.54056 1.54439",
                " => Alpha2/Alpha1 ratio:   0.0000",
                " => Cos(Monochromator angle)=   1.0000",
                " => Asymmetry correction for angles lower than    0.000 degrees",
                " => Absorption correction (AC), muR-eff =   0.0000  0.0000",
                " => Base of peaks: 2.0*HW*   10.00",
                ""});
  // A code is ten times the parameter number plus the multiplier, so 21.00 refines the constant
  // term as parameter 2 with multiplier 1, and 0.00 keeps a term fixed. The origin, 50, is the
  // middle of the 25 to 75 range.
  Expect_Lines(From(l.out, " => Background parameters and codes ==>", 4),
               {" => Background parameters and codes ==>",
                " => Origin of polynomial at 2theta/TOF/E(KeV):   50.000  ",
                " 0.60000E+02 0.00000E+00 0.00000E+00 0.00000E+00 0.00000E+00 0.00000E+00",
                "       21.00        0.00        0.00        0.00        0.00        0.00"});
  Expect_Lines(From(l.sum, " ==> Angular range, step and number of points:", 2),
               {" ==> Angular range, step and number of points:",
                "     2Thmin:      25.000000  2Thmax:      75.000000  Step:       0.100000  No. of points:    501"});
}

}  // namespace

}  // namespace nacl_job_test
