// The weight w0 of an MPOL form factor refined from flipping ratios that the program itself
// calculated at w0 = 1.5 (P 21 21 21, one Fe3+ site, 11 reflections, 1 % deviations): from 2.0
// it comes back to 1.5, with the phase's symmetry alone and with its time-reversal line.
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using end_to_end::Words;

// The first value of the form-factor line of the rewritten control file (w0).
double Refined_W0(const std::string& job) {
  for (const auto& line : end_to_end::File_Lines(test_scratch::Path(job + ".pcr")))
    if (line.find("<-FormFactor") != std::string::npos) return std::stod(Words(line)[0]);
  ADD_FAILURE() << "no form-factor line in " << job << ".pcr";
  return 0.0;
}

TEST(FlippingRatioWeight, W0ComesBackToItsSimulatedValue) {
  for (const char* job : {"flipping_w0", "flipping_w0_time_reversal"}) {
    SCOPED_TRACE(job);
    end_to_end::Copy_File(std::string(TESTDATA_DIR) + "/" + job + ".pcr", std::string(job) + ".pcr");
    end_to_end::Copy_File(std::string(TESTDATA_DIR) + "/flipping_w0.int", "flipping_w0.int");
    end_to_end::Run_And_Check_Normal_End(job, "flipping_w0.int");
    EXPECT_NEAR(Refined_W0(job), 1.5, 1.0e-3);
    // The fit ends at the rounding of the ratios (4 decimals): chi2 far below 1.
    const auto sum = end_to_end::File_Lines(test_scratch::Path(std::string(job) + ".sum"));
    bool seen = false;
    for (const auto& line : sum)
      if (line.find("Chi2(I+/I-)") != std::string::npos) {
        const auto w = Words(line);
        EXPECT_LT(std::stod(w.back()), 0.01) << line;
        seen = true;
      }
    EXPECT_TRUE(seen);
  }
}

}  // namespace
