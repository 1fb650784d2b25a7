// A polar structure with every coordinate along its polar axis refined, through the real
// readers: one coordinate is held and the run refines the others.
#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace polar_origin_test {

namespace {

using console_test::File_Lines;
using console_test::File_Text;
using console_test::Run_Console;
using console_test::Write_File;
using end_to_end::Final_Value;

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Wurtzite ZnO (P 63 m c, Zn at z = 0, O at z = 0.382) computed by the program on the 2theta
// grid of the NaCl job, then refined from O at z = 0.375 with the z of both atoms coded: the
// origin is free along z, so the z of Zn (the heavier) is held, the run says so, lowers the count
// to 3, and O comes back to 0.382.
TEST(PolarOrigin, HeldCoordinateAndTheRunRefines) {
  const std::string given = File_Text(std::string(EXAMPLES_DIR) + "/nacl.pcr");
  const auto zno = [&](const std::string& o_z, const std::string& codes, const std::string& count,
                       const std::string& flags, const std::string& cycles) {
    std::string pcr = Replaced(given,
                               "Na     NA       0.00000  0.00000  0.00000  1.00000   0.02083   0   0   0    0\n"
                               "                   0.00     0.00     0.00     0.00      0.00\n"
                               "Cl     CL       0.50000  0.50000  0.50000  1.00000   0.02083   0   0   0    0\n"
                               "                   0.00     0.00     0.00     0.00      0.00\n",
                               "Zn     ZN       0.33333  0.66667  0.00000  0.50000   0.16667   0   0   0    0\n"
                               "                   0.00     0.00    " + codes.substr(0, 5) + "     0.00      0.00\n"
                               "O      O        0.33333  0.66667  " + o_z + "  0.50000   0.16667   0   0   0    0\n"
                               "                   0.00     0.00    " + codes.substr(5, 5) + "     0.00      0.00\n");
    pcr = Replaced(pcr, "F m -3 m ", "P 63 m c ");
    pcr = Replaced(pcr, "   5.640200   5.640200   5.640200  90.000000  90.000000  90.000000\n   61.00000   61.00000   61.00000",
                   "   3.249800   3.249800   5.206600  90.000000  90.000000 120.000000\n    0.00000    0.00000    0.00000");
    pcr = Replaced(pcr, "     31.000     41.000     51.000", "      0.000      0.000      0.000");
    pcr = Replaced(pcr, "     11.00000    71.000", count == "0" ? "      0.00000     0.000" : "     11.00000     0.000");
    pcr = Replaced(pcr, "       21.00        0.00", count == "0" ? "        0.00        0.00" : "       21.00        0.00");
    pcr = Replaced(pcr, "       7    !Number of refined parameters", "       " + count + "    !Number of refined parameters");
    pcr = Replaced(pcr, "   0   0   1   0   1   0   0   0   0   1   0", flags);
    return Replaced(pcr, " 10  0.10  1.00", cycles + "  0.10  1.00");
  };
  // The pattern: one cycle with nothing refined, Pcr 0, Prf 3 (the calculated column).
  Write_File(test_scratch::Path("zno.pcr"), zno("0.38200", "  0.00  0.00", "0", "   0   0   1   0   0   0   0   0   0   3   0", " 1"));
  end_to_end::Copy_Example("nacl.dat");
  auto run = Run_Console(test_scratch::Dir(), {"zno", "nacl.dat"});
  ASSERT_EQ(run.status, 0) << run.text;
  const auto prf = File_Lines(test_scratch::Path("zno.prf"));
  ASSERT_GE(prf.size(), 4u + 501u);
  std::string data = "! ZnO computed\n! 501 points\n  25.000    0.100   75.000\n";
  for (int i = 0; i < 501; ++i) {
    std::istringstream in(prf[std::size_t(4 + i)]);
    double two_theta = 0.0, yobs = 0.0, ycal = 0.0;
    in >> two_theta >> yobs >> ycal;
    char count[16];
    std::snprintf(count, sizeof count, "%8d", int(std::lround(ycal)));
    data += std::string(count) + (i % 10 == 9 || i == 500 ? "\n" : "");
  }
  Write_File(test_scratch::Path("zno.dat"), data);

  Write_File(test_scratch::Path("zno.pcr"), zno("0.37500", "41.0031.00", "4", "   0   0   1   0   1   0   0   0   0   1   0", "10"));
  run = Run_Console(test_scratch::Dir(), {"zno", "zno.dat"});
  ASSERT_EQ(run.status, 0) << run.text;
  EXPECT_NE(run.text.find(" => Phase 1 (P 63 m c) has no fixed origin along z and every atom's z is refined: z of Zn held, "
                          "not refined"),
            std::string::npos)
      << run.text;
  EXPECT_EQ(run.text.find("Singular"), std::string::npos);
  const auto [z, sigma] = Final_Value(test_scratch::Path("zno.out"), "Z_O_ph1");
  EXPECT_NEAR(z, 0.382, 0.001);
  EXPECT_GT(sigma, 0.0);
  const std::string rewritten = File_Text(test_scratch::Path("zno.pcr"));
  EXPECT_NE(rewritten.find("       3    !Number of refined parameters"), std::string::npos) << rewritten;
  const auto zn = rewritten.find("Zn     ZN");
  ASSERT_NE(zn, std::string::npos);
  const auto codes = rewritten.find('\n', zn) + 1;
  EXPECT_EQ(end_to_end::Words(rewritten.substr(codes, rewritten.find('\n', codes) - codes)),
            (std::vector<std::string>{"0.00", "0.00", "0.00", "0.00", "0.00"}))
      << rewritten;
}

}  // namespace

}  // namespace polar_origin_test
