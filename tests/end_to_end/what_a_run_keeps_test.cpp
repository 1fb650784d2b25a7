// What a run keeps of what it was given, and what it says when it writes its results elsewhere:
// a codeword that a value repair fired on stays as written (and so do the listed deviations
// that its multiplier scales), a given ATZ is used and written back, a number that is not finite
// in single precision is refused on its line, and results written to the .new file are named
// at the end of the screen and of the summary, also when a rising chi2 stops a Dum 2 run.
#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace what_a_run_keeps_test {

namespace {

namespace fs = std::filesystem;
using console_test::File_Lines;
using console_test::File_Text;
using console_test::Run_Console;
using console_test::Write_File;

// The listed standard deviation of a named parameter in the final list of the listing.
double Final_Sigma(const std::string& out, const std::string& name) {
  double sigma = -1.0;
  for (const auto& line : File_Lines(out)) {
    const auto at = line.find(" " + name + " ");
    if (line.find("->  Parameter number") == std::string::npos || at == std::string::npos) continue;
    std::istringstream in(line.substr(line.find("+/-") + 3));
    in >> sigma;
  }
  return sigma;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// PbSO4 starts with eta 0.1, which its first cycle sends outside 0..1: the repair withdraws the
// shift, and the codeword 221.000 is written back as given. Run again on its own file (where no
// repair fires) the job lists eta with the same deviation.
TEST(WhatARunKeeps, RepairedEtaKeepsItsCodewordAndItsDeviation) {
  end_to_end::Copy_Example("pbso4_cwn.pcr");
  end_to_end::Copy_Example("PBSO4.CWN");
  auto run = Run_Console(test_scratch::Dir(), {"pbso4_cwn", "PBSO4.CWN"});
  ASSERT_EQ(run.status, 0) << run.text;
  EXPECT_NE(run.text.find("pseudo-Voigt mixing parameter Eta outside 0..1: the shift of this cycle is withdrawn"),
            std::string::npos);
  EXPECT_NE(File_Text(test_scratch::Path("pbso4_cwn.pcr")).find("    11.00000   221.000     0.000"), std::string::npos);
  const double first = Final_Sigma(test_scratch::Path("pbso4_cwn.out"), "EtaPV_ph1_pat1");
  run = Run_Console(test_scratch::Dir(), {"pbso4_cwn", "PBSO4.CWN"});
  ASSERT_EQ(run.status, 0) << run.text;
  EXPECT_EQ(run.text.find("Eta outside 0..1"), std::string::npos);
  const double second = Final_Sigma(test_scratch::Path("pbso4_cwn.out"), "EtaPV_ph1_pat1");
  ASSERT_GT(first, 0.0);
  EXPECT_NEAR(second / first, 1.0, 0.05) << first << " " << second;
}

// A small value the job holds (Y of the NaCl job given as 0.0000212983, which F11.6 shows as
// 0.000021): the rewrite gives back the figures it was read with, in exponent form where the
// column is too narrow, and the summary table shows more than one figure of it.
TEST(WhatARunKeeps, SmallHeldValueKeepsItsFigures) {
  end_to_end::Copy_Example("nacl.dat");
  const std::string pcr = Replaced(File_Text(std::string(EXAMPLES_DIR) + "/nacl.pcr"),
                                   "   0.060000   0.000000   0.000000", "   0.060000   0.000000 0.0000212983");
  Write_File(test_scratch::Path("nacl.pcr"), pcr);
  const auto run = Run_Console(test_scratch::Dir(), {"nacl", "nacl.dat"});
  ASSERT_EQ(run.status, 0) << run.text;
  EXPECT_NE(File_Text(test_scratch::Path("nacl.pcr")).find("   0.000000 2.12983E-05   0.000000"), std::string::npos);
  EXPECT_NE(File_Text(test_scratch::Path("nacl.sum")).find("                            2.130E-05   0.00000"),
            std::string::npos);
}

// CuO with a given ATZ of 400: the weight fraction listing uses it and the rewrite keeps it.
TEST(WhatARunKeeps, GivenAtzIsUsedAndWrittenBack) {
  end_to_end::Copy_Example("cuo_neutron.dat");
  const std::string pcr = Replaced(File_Text(std::string(EXAMPLES_DIR) + "/cuo_neutron.pcr"),
                                   "        318.180   0   5   0", "        400.000   0   5   0");
  Write_File(test_scratch::Path("cuo_neutron.pcr"), pcr);
  const auto run = Run_Console(test_scratch::Dir(), {"cuo_neutron", "cuo_neutron.dat"});
  ASSERT_EQ(run.status, 0) << run.text;
  const std::string out = File_Text(test_scratch::Path("cuo_neutron.out"));
  EXPECT_NE(out.find("    The value of ATZ given in the input PCR file will be used for quantitative analysis"), std::string::npos);
  EXPECT_NE(out.find("ATZ:         400.000"), std::string::npos);
  EXPECT_EQ(out.find("ATZ:         318.182"), std::string::npos);
  EXPECT_NE(File_Text(test_scratch::Path("cuo_neutron.pcr")).find("        400.000   0   5   0"), std::string::npos);
}

// AsyLim 1e39 reads as infinity in single precision: the read stops on its line with the field.
TEST(WhatARunKeeps, NumberNotFiniteInSinglePrecisionIsRefusedWhereRead) {
  end_to_end::Copy_Example("nacl.dat");
  const std::string pcr = Replaced(File_Text(std::string(EXAMPLES_DIR) + "/nacl.pcr"),
                                   "1.0000  0.0000    0.00    0.0000  0.0000", "1.0000  0.0000    1e39    0.0000  0.0000");
  Write_File(test_scratch::Path("nacl.pcr"), pcr);
  const auto run = Run_Console(test_scratch::Dir(), {"nacl", "nacl.dat"});
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.text.find(" => Field 8 of the line (1e39) is not a finite number in single precision"), std::string::npos)
      << run.text;
  EXPECT_NE(run.text.find("Please check your input file at line:     10"), std::string::npos) << run.text;
  EXPECT_EQ(run.text.find("value(s) not finite"), std::string::npos);  // refused where read, not at the end
  EXPECT_EQ(File_Text(test_scratch::Path("nacl.pcr")), pcr);
}

// A control file that carries a reference chi2 far below what the job reaches (a file reused on
// other data): the results go to the .new file, and the last screen lines and the summary say so.
TEST(WhatARunKeeps, ResultsInTheNewFileAreNamedAtTheEnd) {
  end_to_end::Copy_Example("PBSO4.CWN");
  const std::string pcr = Replaced(File_Text(std::string(EXAMPLES_DIR) + "/pbso4_cwn.pcr"), "! Files => ",
                                   "! Current global Chi2 (Bragg contrib.) =      1.000\n! Files => ");
  Write_File(test_scratch::Path("job.pcr"), pcr);
  const auto run = Run_Console(test_scratch::Dir(), {"job", "PBSO4.CWN"});
  ASSERT_EQ(run.status, 0) << run.text;
  EXPECT_EQ(File_Text(test_scratch::Path("job.pcr")), pcr);
  ASSERT_TRUE(fs::exists(test_scratch::Path("job.new")));
  const std::string note = " => Results saved in job.new, not in job.pcr: the final chi2 ";
  ASSERT_GE(run.output.size(), 3u);
  EXPECT_EQ(run.output[run.output.size() - 2].rfind(note, 0), 0u) << run.text;
  EXPECT_NE(run.output[run.output.size() - 2].find(" is not below 1.2 times 1.000, the chi2 of the control file's line"),
            std::string::npos);
  EXPECT_NE(File_Text(test_scratch::Path("job.sum")).find(note), std::string::npos);
}

// Dum 2 stops the time-of-flight job when its second cycle's chi2 rises (Sig-1 started at 1200):
// the values of the first cycle go to the .new file, the control file stays, and the run says so.
TEST(WhatARunKeeps, RisingChi2UnderDum2WritesTheLastLoweringCycle) {
  end_to_end::Copy_Example("PG3_22048.gsa");
  std::string pcr = File_Text(std::string(EXAMPLES_DIR) + "/nac_caf2_tof.pcr");
  for (int phase = 0; phase < 2; ++phase) pcr = Replaced(pcr, "    240.000      0.000      0.000", "    240.000   1200.000      0.000");
  pcr = Replaced(pcr, "  -1   9   2   0   2   0   0   0   0", "  -1   9   2   0   2   0   0   2   0");  // Dum 2
  Write_File(test_scratch::Path("tof.pcr"), pcr);
  const auto run = Run_Console(test_scratch::Dir(), {"tof", "PG3_22048.gsa"});
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.text.find(" => STOP at cycle       2"), std::string::npos) << run.text;
  const std::string line = " => The parameters of cycle 1 (chi2 ";
  EXPECT_NE(run.text.find(line), std::string::npos) << run.text;
  EXPECT_NE(run.text.find(") are saved in tof.new; tof.pcr is kept as it was"), std::string::npos);
  EXPECT_NE(File_Text(test_scratch::Path("tof.sum")).find(line), std::string::npos);
  EXPECT_EQ(File_Text(test_scratch::Path("tof.pcr")), pcr);
  // The values of cycle 1 are the values the job started from: Sig-1 as given.
  ASSERT_TRUE(fs::exists(test_scratch::Path("tof.new")));
  EXPECT_NE(File_Text(test_scratch::Path("tof.new")).find("1200.000"), std::string::npos);
}

// The time-of-flight job as a calculation (Job -3) with its scales and with them times 1000:
// every calculated intensity grows by that factor, and the plot file, whose eight-character
// columns cannot hold the larger pattern, is written divided by a power of ten, which the
// listing says.
std::vector<double> Calculated_Intensities(const std::string& out) {
  // The rows of each reflection list: after its heading, until the first line that is not a row.
  std::vector<double> v;
  bool in_list = false, rows = false;
  for (const auto& line : File_Lines(out)) {
    if (line.find("   No.  Code     H   K   L  Mult") == 0) {
      in_list = true;
      rows = false;
      continue;
    }
    if (!in_list) continue;
    const auto w = end_to_end::Words(line);
    if (w.size() >= 9 && std::isdigit(static_cast<unsigned char>(w[0][0]))) {
      v.push_back(std::stod(w[8]));
      rows = true;
    } else if (rows || !w.empty()) {
      in_list = false;
    }
  }
  return v;
}

TEST(WhatARunKeeps, CalculatedPatternIsProportionalToItsScales) {
  end_to_end::Copy_Example("PG3_22048.gsa");
  std::string pcr = Replaced(File_Text(std::string(EXAMPLES_DIR) + "/nac_caf2_tof.pcr"), "  -1   9   2   0   2",
                             "  -3   9   2   0   2");  // Job -3: calculation only
  Write_File(test_scratch::Path("calc.pcr"), pcr);
  const auto scales_of = [](const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    std::vector<std::string> scales;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
      if (lines[i].rfind("!  Scale", 0) == 0) scales.push_back(end_to_end::Words(lines[i + 1])[0]);
    return scales;
  };
  const auto scales = scales_of(pcr);
  ASSERT_EQ(scales.size(), 2u);
  std::string big = pcr;
  for (const auto& s : scales) big = Replaced(big, "  " + s + " ", "  " + std::to_string(std::stod(s) * 1000.0) + " ");
  Write_File(test_scratch::Path("big.pcr"), big);
  for (const char* job : {"calc", "big"}) {
    const auto run = Run_Console(test_scratch::Dir(), {job});
    ASSERT_EQ(run.status, 0) << run.text;
  }
  const auto small_list = Calculated_Intensities(test_scratch::Path("calc.out"));
  const auto big_list = Calculated_Intensities(test_scratch::Path("big.out"));
  ASSERT_EQ(small_list.size(), big_list.size());
  ASSERT_GT(small_list.size(), 100u);
  for (std::size_t i = 0; i < small_list.size(); ++i)
    if (small_list[i] > 100.0) {
      EXPECT_NEAR(big_list[i] / small_list[i], 1000.0, 1000.0 * 0.01 + 1000.0 * 0.1 / small_list[i]) << i;
    }
  const std::string note = ": the intensities of the plot file are multiplied by ";
  EXPECT_EQ(File_Text(test_scratch::Path("calc.out")).find(note), std::string::npos);
  EXPECT_NE(File_Text(test_scratch::Path("big.out")).find(" => Pattern 1: the intensities of the plot file are multiplied by  1.0E-03 to fit its columns"),
            std::string::npos);
}

}  // namespace

}  // namespace what_a_run_keeps_test
