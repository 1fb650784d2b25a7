// Anisotropic atoms that keep a Biso: the structure factors apply both terms, so the run says so on
// the screen once per such atom, and names at its end every atom whose final U is not positive
// definite (the listing flags it only in the .out file).  A calculated neutron pattern of P -1
// with three anisotropic atoms: Cu1 with Biso 0.5 and a negative beta11, O1 with Biso 0 and a
// negative beta22, O2 with Biso 0 and a positive definite tensor (testdata/anisotropic_biso.pcr).
#include "frontend/console/tests/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace anisotropic_biso_test {

namespace {

using console_test::Run_Console;

int Count_Starting(const std::vector<std::string>& lines, const std::string& head) {
  int n = 0;
  for (const auto& l : lines) n += l.rfind(head, 0) == 0;
  return n;
}

TEST(EndToEndAnisotropicBiso, IsotropicTermAndNonPositiveDefiniteTensorsOnTheScreen) {
  const std::string dir = test_scratch::Dir();
  std::filesystem::copy_file(std::string(TESTDATA_DIR) + "/anisotropic_biso.pcr", dir + "aniso.pcr");
  const auto run = Run_Console(dir, {"aniso"});
  ASSERT_EQ(run.status, 0) << run.text;
  EXPECT_EQ(Count_Starting(run.output, " => Atom Cu1 (CuO2, phase 1) is anisotropic with Biso  0.5000: "
                                       "the isotropic term is added to the anisotropic one"),
            1)
      << run.text;
  EXPECT_EQ(Count_Starting(run.output, " => Atom O"), 0) << run.text;  // Biso 0: the betas alone
  // beta11 = -0.002 on a = 5 A: U11 = beta11 a^2 / (2 pi^2) = -0.00253 A**2.
  EXPECT_EQ(Count_Starting(run.output, " => Matrix U non-positive definite for atom Cu1 (CuO2, phase 1), "
                                       "eigenvalues (A**2):"),
            1)
      << run.text;
  EXPECT_EQ(Count_Starting(run.output, " => Matrix U non-positive definite for atom O1 (CuO2, phase 1)"), 1) << run.text;
  EXPECT_EQ(Count_Starting(run.output, " => Matrix U non-positive definite for atom O2"), 0) << run.text;
  bool value = false;
  for (const auto& l : run.output)
    if (l.rfind(" => Matrix U non-positive definite for atom Cu1", 0) == 0)
      value = l.find("-0.00253") != std::string::npos;
  EXPECT_TRUE(value) << run.text;
}

}  // namespace

}  // namespace anisotropic_biso_test
