// The bundled job with a propagation vector: a perovskite in F m m m with k = (1,0,0), its
// magnetic symmetry given as the time reversal of the crystal operators, refined by the built
// console program in a scratch copy of examples/ from a moment of 2 muB.  The pattern was
// calculated with the same structure given as its magnetic group (anti-centrings for the F
// centrings whose k phase is -1) at My = 3.30 muB.  The run refines My (nothing held), to the
// simulated value and to the value the magnetic-group block gives on the same data.
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace perovskite_k100_test {

namespace {

using console_test::File_Lines;
using end_to_end::Copy_Example;
using end_to_end::Has_Line_Starting;
using end_to_end::Starts;
using end_to_end::Words;

// My and its deviation, and Rwp, from the .sum file.
struct Fit {
  double my = 0.0, sigma = 0.0, rwp = 0.0;
};

Fit Read_Fit(const std::string& job) {
  Fit fit;
  bool moments = false;
  for (const auto& line : File_Lines(test_scratch::Path(job + ".sum"))) {
    if (Starts(line, " ==> MAGNETIC MOMENT PARAMETERS:")) moments = true;
    if (moments && Starts(line, " Mn ")) {
      // " Mn       0.000(  0)   3.298(  6) ...": the value before the second "(".
      const std::size_t first = line.find(')');
      const std::size_t open = line.find('(', first);
      fit.my = std::stod(line.substr(first + 1, open - first - 1));
      fit.sigma = std::stod(line.substr(open + 1)) * 1.0e-3;
      moments = false;
    }
    const auto w = Words(line);
    for (std::size_t i = 0; i + 1 < w.size(); ++i)
      if (w[i] == "Rwp:") fit.rwp = std::stod(w[i + 1]);
  }
  return fit;
}

TEST(PerovskiteK100, TimeReversalRouteRefinesTheMomentOfTheMagneticGroup) {
  Copy_Example("perovskite_k100.pcr");
  Copy_Example("perovskite_k100.dat");

  end_to_end::Run_And_Check_Normal_End("perovskite_k100", "perovskite_k100.dat");
  EXPECT_FALSE(Has_Line_Starting(File_Lines(test_scratch::Path("perovskite_k100.out")), " => Moment component"));
  const Fit tr = Read_Fit("perovskite_k100");
  EXPECT_NEAR(tr.my, 3.30, 3.0 * tr.sigma);
  EXPECT_GT(tr.sigma, 0.0);
  EXPECT_LT(tr.sigma, 0.02);
  EXPECT_LT(tr.rwp, 7.0);

  // The same job with the magnetic group written out (perovskite_k100_group.pcr): operators with
  // their time inversion, the centring (0,1/2,1/2) and the anti-centrings (1/2,0,1/2), (1/2,1/2,0);
  // no vector.
  Copy_Example("perovskite_k100_group.pcr");
  end_to_end::Run_And_Check_Normal_End("perovskite_k100_group", "perovskite_k100.dat");
  const Fit mg = Read_Fit("perovskite_k100_group");
  EXPECT_NEAR(tr.my, mg.my, 0.002);
  EXPECT_NEAR(tr.sigma, mg.sigma, 0.002);
  EXPECT_NEAR(tr.rwp, mg.rwp, 0.02);
}

}  // namespace

}  // namespace perovskite_k100_test
