// The bundled LaB6 (SRM 660c) profile-matching job on its measured Cu K-alpha pattern: every
// reflection of the range ends with the intensity of its peak (none left at the floor, as 222,
// 320, 321, 400, 331, 420 and 332 once were, with the job at chi2 25), the fit reaches the
// chi2 of a good laboratory pattern, and the cell lies within 0.05 % of the certified
// 4.156826 A (zero and cell alone absorb the instrument's displacement: 0.033 % remains).
#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/end_to_end_support.h"
#include "tests/end_to_end/simulated_patterns.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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
  EXPECT_NEAR(a, 4.156826, 0.0005 * 4.156826);
}

}  // namespace
