// The bundled LaB6 (SRM 660c) profile-matching job on its measured Cu K-alpha pattern: every
// reflection of the range ends with the intensity of its peak (none left at the floor, as 222,
// 320, 321, 400, 331, 420 and 332 once were, with the job at chi2 25), the fit reaches the
// chi2 of a good laboratory pattern, and the cell agrees with the certified 4.156826 A within
// 0.01 %. The job refines the specimen displacement (the cos(theta) shift) on the wavelength
// scale of the certificate; with a constant zero in its place the cell ended 0.033 % low, and
// on the older K-alpha1 of 1.540560 A it is 0.002 % lower. What the 0.01 % leaves room for is
// the K-alpha emission profile that one doublet does not follow (the cell ends 0.005 % low) and
// the unknown temperature of the measurement (LaB6 expands by 0.0006 % per kelvin).
#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/end_to_end_support.h"
#include "tests/end_to_end/simulated_patterns.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace lab6_profile_matching_test {

namespace {

namespace fs = std::filesystem;
using console_test::File_Lines;
using console_test::Run_Console;

TEST(Lab6ProfileMatching, EveryPeakIsFittedAndTheCellIsNearTheCertifiedOne) {
  for (const char* name : {"lab6.pcr", "NIST660CBI.gsas"})
    end_to_end::Copy_Example(name);
  const auto run = Run_Console(test_scratch::Dir(), {"lab6", "NIST660CBI.gsas"});
  ASSERT_EQ(run.status, 0) << run.text;
  const auto intensities = simulated::Hkl_Intensities(File_Lines(test_scratch::Path("lab61.hkl")));
  EXPECT_GE(intensities.size(), 20u);
  for (std::size_t i = 0; i < intensities.size(); ++i) EXPECT_GT(intensities[i], 10.0) << "reflection " << i + 1;
  const double chi2 = simulated::Final_Chi2(File_Lines(test_scratch::Path("lab6.out")));
  double a = 0.0;
  const auto pcr = File_Lines(test_scratch::Path("lab6.pcr"));
  for (std::size_t i = 0; i + 1 < pcr.size(); ++i)
    if (pcr[i].rfind("!     a ", 0) == 0) a = std::stod(pcr[i + 1]);
  EXPECT_GT(chi2, 0.0);
  EXPECT_LT(chi2, 4.0);
  EXPECT_NEAR(a, 4.156826, 0.0001 * 4.156826);
}

}  // namespace

}  // namespace lab6_profile_matching_test
