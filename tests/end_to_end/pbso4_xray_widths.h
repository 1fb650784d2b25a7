// The bundled PbSO4 X-ray job with a peak shape and starting widths of one's own: pseudo-Voigt
// (Npr 5) or Thompson-Cox-Hastings (Npr 7) peaks, U V W and X (with Y for Npr 7) refined, 150
// cycles.  The narrow starts and the cut patterns start from it.
#pragma once

#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace pbso4_xray_widths {

struct Widths {
  int npr;
  double U, V, W, X, Y;
};

inline std::string Job_With_Widths(const Widths& s) {
  std::string pcr = console_test::File_Text(std::string(EXAMPLES_DIR) + "/pbso4_xra.pcr");
  const std::string npr = std::to_string(s.npr);
  const auto replace = [&](const std::string& from, const std::string& to) {
    EXPECT_NE(pcr.find(from), std::string::npos) << from;
    pcr = end_to_end::Replaced(pcr, from, to);
  };
  replace("   0   5   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0",
          "   0   " + npr + "   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0");
  replace("1213.040   0   5   0", "1213.040   0   " + npr + "   0");
  replace("      30    !Number of refined parameters", "      31    !Number of refined parameters");
  replace(" 20  0.10  1.00  1.00  1.00  1.00", "150  0.10  1.00  1.00  1.00  1.00");
  char widths[160];
  // Npr 5 takes no Y; Npr 7 no Shape1, whose codeword goes to Y.
  std::snprintf(widths, sizeof widths, "%11.6f%11.6f%11.6f%11.6f%11.6f   0.000000   0.000000    0\n"
                                       "    231.000    241.000    251.000    311.000    %s",
                s.U, s.V, s.W, s.X, s.Y, s.npr == 5 ? "  0.000" : "221.000");
  replace("   0.020000  -0.010000   0.010000   0.000000   0.000000   0.000000   0.000000    0\n"
          "    231.000    241.000    251.000      0.000      0.000",
          widths);
  if (s.npr == 7) replace("     11.00000   221.000", "     11.00000     0.000");
  return pcr;
}

}  // namespace pbso4_xray_widths
