// The bundled CuO jobs (the ones the user guide builds): Rietveld refinements of a neutron
// pattern (examples/cuo_neutron.pcr, data format 10 with its six heading lines) and of an X-ray
// pattern (examples/cuo_xray.pcr, free format, no monochromator: Cthm 1, anomalous terms of Cu
// K-alpha), both simulated by examples/make_cuo_data.py from CuO.cif.  The refined values are
// checked against the values the patterns were simulated with: the cell and O y of CuO.cif, B
// of 0.45 (Cu) and 0.60 (O).
// The single-crystal job of the guide refines CuO from simulated F^2 (examples/cuo_sxtal.pcr).
// Beside it, the ends that used to be silent: a run that uses up its cycles says that it did not
// converge (Rietveld and profile matching alike), and a format-10 file without its heading
// lines is warned of.
#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace cuo_test {

namespace {

using console_test::File_Lines;
using console_test::File_Text;
using console_test::Run_Console;
using console_test::Write_File;
using end_to_end::Copy_Example;
using end_to_end::Words;

struct Refined {
  double value = 0, esd = 0;
};

// The last value and deviation of every parameter in the listing's lists of refined values:
// "->  Parameter number    2 :              Y_O_ph1    0.41823155    ( +/-    0.21892742E-03 )".
std::map<std::string, Refined> Refined_Values(const std::vector<std::string>& out) {
  std::map<std::string, Refined> values;
  for (const auto& line : out) {
    const std::size_t colon = line.find(':'), open = line.find("( +/-");
    if (line.find("->  Parameter number") == std::string::npos || colon == std::string::npos || open == std::string::npos)
      continue;
    const auto w = Words(line.substr(colon + 1, open - colon - 1));
    const auto e = Words(line.substr(open + 5));
    if (w.size() == 2 && !e.empty()) values[w[0]] = {std::stod(w[1]), std::stod(e[0])};
  }
  return values;
}

TEST(Cuo, BundledJobsRefineToTheSimulatedStructure) {
  const auto truth = end_to_end::Read_Cif(std::string(EXAMPLES_DIR) + "/CuO.cif");
  const std::map<std::string, double> expected = {{"Cell_A_ph1_pat1", truth.cell[0]},
                                                  {"Cell_B_ph1_pat1", truth.cell[1]},
                                                  {"Cell_C_ph1_pat1", truth.cell[2]},
                                                  {"Y_O_ph1", truth.atoms.at("O1")[1]},
                                                  {"Biso_Cu_ph1", 0.45},
                                                  {"Biso_O_ph1", 0.60}};
  for (const std::string job : {"cuo_neutron", "cuo_xray"}) {
    SCOPED_TRACE(job);
    for (const std::string ext : {".pcr", ".dat"}) Copy_Example(job + ext);
    end_to_end::Run_And_Check_Normal_End(job, job + ".dat");
    const auto out = File_Lines(test_scratch::Path(job + ".out"));
    EXPECT_FALSE(end_to_end::Has_Line_Starting(out, " => Warning! Data file"));
    const auto refined = Refined_Values(out);
    for (const auto& [name, value] : expected) {
      ASSERT_TRUE(refined.count(name)) << name;
      const Refined& r = refined.at(name);
      EXPECT_GT(r.esd, 0.0) << name;
      EXPECT_LT(std::abs(r.value - value), 3.0 * r.esd) << name << " " << r.value << " +/- " << r.esd << ", true " << value;
    }
  }
}

// The single-crystal job (examples/cuo_sxtal.pcr, Cry 1, Irf 4): the F^2 that
// make_cuo_sxtal_data.py simulated from CuO with anisotropic displacements and no extinction are
// refined from round betas and O y = 0.41 to the simulated values; the betas that the site of O
// on the 2-fold axis fixes (beta12, beta23) stay held, and the reflections' agreement is that of
// the noise (chi2 near 1). The refined structure goes to the CIF with its anisotropic loop.
TEST(Cuo, SingleCrystalJobRefinesTheSimulatedBetas) {
  for (const std::string ext : {".pcr", ".int"}) Copy_Example("cuo_sxtal" + ext);
  end_to_end::Run_And_Check_Normal_End("cuo_sxtal", "cuo_sxtal.int");
  const auto out = File_Lines(test_scratch::Path("cuo_sxtal.out"));
  const auto refined = Refined_Values(out);
  const std::map<std::string, double> expected = {
      {"bet11_Cu", 0.0060}, {"bet22_Cu", 0.0110}, {"bet33_Cu", 0.0045}, {"bet12_Cu", 0.0010}, {"bet13_Cu", 0.0012},
      {"bet23_Cu", 0.0004}, {"Y_O", 0.4184},      {"bet11_O", 0.0070},  {"bet22_O", 0.0130},  {"bet33_O", 0.0055},
      {"bet13_O", 0.0015},  {"Scale1", 100.0},    {"Ext1", 0.0}};
  for (const auto& [name, value] : expected) {
    ASSERT_TRUE(refined.count(name)) << name;
    const Refined& r = refined.at(name);
    EXPECT_GT(r.esd, 0.0) << name;
    EXPECT_LT(std::abs(r.value - value), 3.0 * r.esd) << name << " " << r.value << " +/- " << r.esd << ", true " << value;
  }
  EXPECT_EQ(refined.size(), expected.size());  // beta12 and beta23 of O are not refined
  EXPECT_TRUE(end_to_end::Has_Line_Starting(out, " =>  Convergence reached at this CYCLE"));
  const auto sum = File_Lines(test_scratch::Path("cuo_sxtal.sum"));
  bool chi2_seen = false;
  for (const auto& line : sum)
    if (line.rfind(" =>    Chi2(Intens):", 0) == 0) {
      chi2_seen = true;
      EXPECT_NEAR(std::stod(line.substr(21)), 1.0, 0.2) << line;
    }
  EXPECT_TRUE(chi2_seen);
  const std::string cif = File_Text(test_scratch::Path("cuo_sxtal.cif"));
  EXPECT_NE(cif.find("_atom_site_aniso_U_11"), std::string::npos);
}

// A run that stops at its cycle limit without converging ends normally but says so, on the
// screen and in the listing; profile matching (the LaB6 job, converging on the chi2 change)
// gave no sign of it before.  A converged run has no such line.
TEST(Cuo, CycleLimitWithoutConvergenceIsReported) {
  struct Case {
    std::string job, data, ncy_line, cycles;
    bool converges;
  };
  const Case cases[] = {
      {"lab6", "NIST660CBI.gsas", " 60  0.10", " 2  0.10", false},
      {"cuo_neutron", "cuo_neutron.dat", " 20  0.10", " 2  0.10", false},
      {"cuo_neutron", "cuo_neutron.dat", " 20  0.10", " 20  0.10", true},
  };
  for (const Case& c : cases) {
    Copy_Example(c.data);
    std::string pcr = File_Text(std::string(EXAMPLES_DIR) + "/" + c.job + ".pcr");
    const std::size_t at = pcr.find("\n" + c.ncy_line);
    ASSERT_NE(at, std::string::npos) << c.job;
    pcr.replace(at + 1, c.ncy_line.size(), c.cycles);
    Write_File(test_scratch::Path(c.job + ".pcr"), pcr);
    const auto run = Run_Console(test_scratch::Dir(), {c.job, c.data});
    EXPECT_EQ(run.status, 0) << run.text;
    const std::string line = " => Convergence NOT reached in the 2 cycles allowed (NCY): the results are those of the last cycle";
    const auto out = File_Lines(test_scratch::Path(c.job + ".out"));
    EXPECT_EQ(end_to_end::Has_Line_Starting(run.output, " => Convergence NOT reached"), !c.converges) << c.job << c.cycles << "\n" << run.text;
    EXPECT_EQ(end_to_end::Has_Line_Starting(out, " => Convergence NOT reached"), !c.converges) << c.job;
    if (!c.converges) {
      EXPECT_TRUE(end_to_end::Has_Line_Starting(run.output, line)) << run.text;
      EXPECT_TRUE(end_to_end::Has_Line_Starting(out, line)) << c.job;
      // The summary, which many read alone, says it too.
      EXPECT_TRUE(end_to_end::Has_Line_Starting(File_Lines(test_scratch::Path(c.job + ".sum")), line)) << c.job;
    }
    EXPECT_TRUE(end_to_end::Has_Line_Starting(run.output, " => Normal end, final calculations and writing...")) << run.text;
  }
}

// The same pattern without its six heading lines: the first six points are taken as heading,
// and the run says which of those lines held only numbers.
TEST(Cuo, HeadinglessXYSigmaFileIsWarnedOf) {
  Copy_Example("cuo_neutron.pcr");
  const auto lines = File_Lines(std::string(EXAMPLES_DIR) + "/cuo_neutron.dat");
  std::string data;
  for (std::size_t i = 6; i < lines.size(); ++i) data += lines[i] + "\n";
  Write_File(test_scratch::Path("cuo_neutron.dat"), data);
  const auto run = Run_Console(test_scratch::Dir(), {"cuo_neutron", "cuo_neutron.dat"});
  const std::string warning = " => Warning! Data file cuo_neutron.dat: heading line(s) 1 2 3 4 5 6 hold only numbers and are skipped";
  EXPECT_TRUE(end_to_end::Has_Line_Starting(File_Lines(test_scratch::Path("cuo_neutron.out")), warning)) << run.text;
  EXPECT_NE(run.text.find(warning), std::string::npos) << run.text;
}

}  // namespace

}  // namespace cuo_test
