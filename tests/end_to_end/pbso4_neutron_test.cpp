// The bundled example, the Rietveld refinement of PbSO4 from the constant-wavelength neutron
// round-robin pattern, run by the built console program in a scratch copy of examples/; the
// refined structure (read from the control file the run rewrites) is checked against the
// published structure it starts from, PbSO4-Wyckoff.cif, read from that file: cell edges within
// 0.1 %, coordinates within 0.01, no negative B. The same checks hold from a start perturbed by
// 1 % in the cell and 0.02 in every refined coordinate, refined as a user would: the cell (with
// scale, zero and background) first on the low-angle part, then everything.
#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/pbso4_structures.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace pbso4_neutron_test {

namespace {

namespace fs = std::filesystem;
using console_test::File_Lines;
using console_test::Run_Console;
using console_test::Write_File;
using pbso4_test::Read_Cif;
using pbso4_test::Read_Control_File;
using pbso4_test::Starts;
using pbso4_test::Structure;
using pbso4_test::Words;
using end_to_end::Copy_Example;

// The first line after `head` that does not begin with "!".
std::size_t After(const std::vector<std::string>& lines, const std::string& head) {
  std::size_t i = 0;
  while (i < lines.size() && !Starts(lines[i], head)) ++i;
  for (++i; i < lines.size() && Starts(lines[i], "!"); ++i) {
  }
  return i;
}

// Runs the job in the scratch directory and checks that it converged and ended normally.
void Run_And_Check_Convergence(const std::string& job) { end_to_end::Run_And_Check_Normal_End(job, "PBSO4.CWN"); }

// The tolerances of a refinement against the published structure.
void Check_Against_Cif(const Structure& refined) {
  const Structure cif = Read_Cif(std::string(EXAMPLES_DIR) + "/PbSO4-Wyckoff.cif");
  ASSERT_EQ(cif.atoms.size(), 5u);
  for (std::size_t k = 0; k < 3; ++k)
    EXPECT_NEAR(refined.cell[k] / cif.cell[k], 1.0, 0.001) << "cell edge " << k;
  for (const auto& [label, published] : cif.atoms) {
    ASSERT_TRUE(refined.atoms.count(label)) << label;
    const auto& r = refined.atoms.at(label);
    for (std::size_t k = 0; k < 3; ++k) {
      // The CIF's O2 x (0.181, from the early structure) lies 0.013 below the value this neutron
      // pattern gives, alone and refined together with the X-ray pattern (0.194): held to 0.02.
      const double tolerance = label == "O2" && k == 0 ? 0.02 : 0.01;
      EXPECT_NEAR(r[k], published[k], tolerance) << label << " coordinate " << k;
    }
    EXPECT_GE(r[3], 0.0) << label << " B";
  }
}

std::string Text(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  return text;
}

TEST(EndToEndPbSO4Neutron, RefinesToThePublishedStructure) {
  Copy_Example("pbso4_cwn.pcr");
  Copy_Example("PBSO4.CWN");
  Run_And_Check_Convergence("pbso4_cwn");
  for (const char* ext : {".prf", ".out", ".sum"}) EXPECT_TRUE(fs::exists(test_scratch::Path(std::string("pbso4_cwn") + ext)));
  Check_Against_Cif(Read_Control_File(File_Lines(test_scratch::Path("pbso4_cwn.pcr"))));
}

TEST(EndToEndPbSO4Neutron, RefinesToThePublishedStructureFromAPerturbedStart) {
  Copy_Example("PBSO4.CWN");
  std::vector<std::string> start = File_Lines(std::string(EXAMPLES_DIR) + "/pbso4_cwn.pcr");
  // Every refined coordinate 0.02 off, in alternating directions; the cell 1 % long.
  double sign = 1.0;
  for (std::size_t i = After(start, "!Atom"); i + 1 < start.size() && !Starts(start[i], "!"); i += 2) {
    auto w = Words(start[i]);
    const auto codes = Words(start[i + 1]);
    std::ostringstream line;
    line << w[0] << "  " << w[1];
    for (std::size_t k = 0; k < 3; ++k) {
      double v = std::stod(w[2 + k]);
      if (std::abs(std::stod(codes[k])) > 0.5) v += 0.02 * sign, sign = -sign;
      line << "  " << std::to_string(v);
    }
    for (std::size_t k = 5; k < w.size(); ++k) line << "  " << w[k];
    start[i] = line.str();
  }
  const std::size_t cell = After(start, "!     a          b         c");
  {
    auto w = Words(start[cell]);
    std::ostringstream line;
    for (std::size_t k = 0; k < 6; ++k) line << "  " << std::to_string(std::stod(w[k]) * (k < 3 ? 1.01 : 1.0));
    start[cell] = line.str();
  }

  // First the cell, scale, zero and three background terms, on the pattern below 55 degrees
  // where a 1 % longer cell still leaves every peak overlapping its observed one.
  std::vector<std::string> first = start;
  const std::size_t job = After(first, "!Job");
  auto flags = Words(first[job]);
  flags[4] = "1";  // one excluded region
  first[job].clear();
  for (const auto& f : flags) first[job] += "   " + f;
  const std::size_t cycles = After(first, "!NCY");
  first.insert(first.begin() + std::ptrdiff_t(cycles + 1), "       55.00    160.00");
  auto set_codes = [&](const std::string& head, std::size_t skip, const std::string& codes) {
    first[After(first, head) + skip] = codes;
  };
  for (std::size_t i = After(first, "!Atom"); i + 1 < first.size() && !Starts(first[i], "!"); i += 2)
    first[i + 1] = "   0.00  0.00  0.00  0.00  0.00";
  set_codes("!   Background", 1, "   31.00  41.00  51.00  0.00  0.00  0.00");
  set_codes("!  Scale", 1, "   11.00  0.00  0.00  0.00  0.00  0.00");
  set_codes("!       U", 1, "   0.00  0.00  0.00  0.00  0.00  0.00  0.00");
  set_codes("!     a", 1, "   61.00  71.00  81.00  0.00  0.00  0.00");
  set_codes("!  Pref1", 1, "   0.00  0.00  0.00  0.00  0.00  0.00");
  for (auto& l : first)
    if (l.find("!Number of refined parameters") != std::string::npos) l = "       8    !Number of refined parameters";
  Write_File(test_scratch::Path("cell_first.pcr"), Text(first));
  Run_And_Check_Convergence("cell_first");
  const Structure cell_first = Read_Control_File(File_Lines(test_scratch::Path("cell_first.pcr")));

  // Then everything, from the perturbed coordinates and the cell of the first stage.
  {
    std::ostringstream line;
    for (std::size_t k = 0; k < 3; ++k) line << "  " << std::to_string(cell_first.cell[k]);
    line << "  90.0  90.0  90.0";
    start[cell] = line.str();
  }
  Write_File(test_scratch::Path("perturbed.pcr"), Text(start));
  Run_And_Check_Convergence("perturbed");
  Check_Against_Cif(Read_Control_File(File_Lines(test_scratch::Path("perturbed.pcr"))));
}

}  // namespace

}  // namespace pbso4_neutron_test
