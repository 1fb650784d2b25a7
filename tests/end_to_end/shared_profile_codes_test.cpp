// Profile parameters that one code drives in two places, through the real readers: the X-ray
// pattern of the bundled Na2Ca3Al2F14 and CaF2 joint job (its time-of-flight bank left out), its
// two phases with one pair of codes for their axial-divergence widths, or one code for their
// pseudo-Voigt mixings, the second at half the first; and the mixing of PbSO4 in the neutron and
// the X-ray pattern of the bundled joint job on one code.  The rules that bound or bend the step
// act on the parameter, once, and every place keeps the value its code gives it.
//
// - S_L and D_L of both phases on one pair: the step of an alike pair taken round the circle of
//   their root sum of squares was taken round it once per phase, and the pattern calculated with
//   (0.004, 0.008) refined from (0.0005, 0.0003) stopped at its cycle limit at chi2 1.064, its
//   minimum 1.025 (D_L at 0, S_L 0.0091).  A shortened fraction of that bent step was the bent
//   whole step scaled, off the solution's direction: from small unequal starts every fraction
//   climbed and the run said it converged 6 to 27 % above the minimum.
// - Eta of the second phase at half the first's code: a shift that took the first outside 0..1
//   was withdrawn there only, the second moved on (0.4 and 0.63 after one cycle), and from narrow
//   widths the run ended at 1.20 where the same job from wider ones ends at 1.079.
#include "frontend/console/tests/test_support.h"
#include "platform/tests/scratch.h"
#include "tests/end_to_end/end_to_end_support.h"
#include "tests/end_to_end/minimum_check_support.h"
#include "tests/end_to_end/simulated_patterns.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace shared_profile_codes_test {

namespace {

using console_test::File_Lines;
using console_test::File_Text;
using console_test::Run_Console;
using console_test::Write_File;
using end_to_end::Replaced;

const std::vector<std::string> Joint_Files = {"PG3_22048.gsa", "nac_caf2_xray.dat"};
const std::vector<std::string> Pbso4_Files = {"PBSO4.CWN", "PBSO4.XRA"};

std::string Fixed(const char* format, double v) {
  char text[32];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

// A folder of the scratch directory with the bundled data files given (the X-ray pattern of the
// Na2Ca3Al2F14 + CaF2 job from `xray`, a path, where not empty).
std::string Job_Folder(const std::string& name, const std::vector<std::string>& files = Joint_Files,
                       const std::string& xray = "") {
  const std::string dir = test_scratch::Path(name);
  std::filesystem::create_directories(dir);
  for (const std::string& f : files) {
    const std::string from = f == Joint_Files[1] && !xray.empty() ? xray : std::string(EXAMPLES_DIR) + "/" + f;
    std::filesystem::copy_file(from, dir + "/" + f, std::filesystem::copy_options::overwrite_existing);
  }
  return dir;
}

// The bundled joint job as its run rewrites it: the values of a refinement to start from.
std::string Refined_Joint_Job() {
  const std::string dir = Job_Folder("joint");
  std::filesystem::copy_file(std::string(EXAMPLES_DIR) + "/nac_caf2_joint.pcr", dir + "/nac_caf2_joint.pcr");
  const auto run = Run_Console(dir, {"nac_caf2_joint"});
  EXPECT_EQ(run.status, 0) << run.text;
  return File_Text(dir + "/nac_caf2_joint.pcr");
}

// The refined joint job on its X-ray pattern alone (`job` 2: calculated only), with the
// count of refined parameters raised by `added`.
std::string Xray_Job(std::string pcr, int job, int added, int npr = 7) {
  pcr = Replaced(pcr, "1 1 <- Flags for patterns", "0 1 <- Flags for patterns");
  pcr = Replaced(pcr, "   0   7   0   0   0   0   0   0   0   0   0   0   0   0  !-> Patt#: 2",
                 "   " + std::to_string(job) + "   " + std::to_string(npr) +
                     "   0   0   0   0   0   0   0   0   0   0   0   0  !-> Patt#: 2");
  for (int phase = 1; phase <= 2; ++phase)
    pcr = Replaced(pcr, "Ph_Shift for Pattern#  2\n   0   7    0",
                   "Ph_Shift for Pattern#  2\n   0   " + std::to_string(npr) + "    0");
  const std::string count = "      42    !Number of refined parameters";
  return Replaced(pcr, count, Fixed("%8d", 42 + added) + "    !Number of refined parameters");
}

const std::string No_Axial_Widths = "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4      S_L      D_L\n"
                                    "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000\n"
                                    "     0.00     0.00     0.00     0.00     0.00     0.00     0.00     0.00";

// The axial-divergence shape (AsyLim 120) with S_L and D_L as given in both phases, on the codes
// given (the same for both).
std::string With_Axial_Widths(std::string pcr, double S_L, double D_L, const char* codes) {
  pcr = Replaced(pcr, " 0.709300 0.709300  0.00000   25.000 20.0000  1.0000  0.0000    0.00",
                 " 0.709300 0.709300  0.00000   25.000 20.0000  1.0000  0.0000  120.00");
  for (int phase = 1; phase <= 2; ++phase)
    pcr = Replaced(pcr, No_Axial_Widths,
                   "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4      S_L      D_L\n"
                   "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  " + Fixed("%7.5f", S_L) + "  " +
                       Fixed("%7.5f", D_L) + "\n     0.00     0.00     0.00     0.00     0.00     0.00" + codes);
  return pcr;
}

// The values of a listing line of the profile parameters (`head`, its value first; `next` 1
// takes the line after it) at each cycle, at the first two places the listing gives it (phases
// 1 and 2 of the X-ray job, patterns 1 and 2 of the joint job).
std::vector<std::array<double, 2>> Listed_Per_Cycle(const std::string& out, const std::string& head, int next) {
  std::vector<std::array<double, 2>> listed;
  std::size_t place = 0;
  const auto lines = File_Lines(out);
  for (std::size_t i = 0; i + std::size_t(next) < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.rfind(" => CYCLE No.:", 0) == 0) listed.push_back({0.0, 0.0}), place = 0;
    if (listed.empty() || line.rfind(head, 0) != 0) continue;
    std::istringstream in(next == 0 ? line.substr(head.size()) : lines[i + std::size_t(next)]);
    if (place < 2) in >> listed.back()[place];
    ++place;
  }
  return listed;
}

// The X-ray pattern calculated with the axial widths given in both phases, with counting noise,
// written to the scratch file `name`.
std::string Axial_Pattern(const std::string& refined, double S_L, double D_L, const std::string& name) {
  const std::string calc = Job_Folder(name + "_calc");
  Write_File(calc + "/calc.pcr", With_Axial_Widths(Xray_Job(refined, 2, 0), S_L, D_L, "     0.00     0.00"));
  Run_Console(calc, {"calc"});
  std::vector<double> ycal;
  bool data = false;
  for (const auto& line : File_Lines(calc + "/calc_2.prf")) {
    std::istringstream in(line);
    double x = 0.0, yobs = 0.0, y = 0.0;
    if (data && in >> x >> yobs >> y) ycal.push_back(y);
    data = data || line.find("Ycal") != std::string::npos;
  }
  EXPECT_EQ(ycal.size(), 4401u);
  simulated::Scan scan;
  scan.first = 6.0;
  scan.step = 0.01;
  scan.last = 50.0;
  const std::string pattern = test_scratch::Path(name);
  Write_File(pattern, simulated::Data_File(scan, simulated::Counted(ycal)));
  return pattern;
}

TEST(SharedProfileCodes, AxialWidthsOfTwoPhasesOnOnePairEndAtTheMinimum) {
  const std::string refined = Refined_Joint_Job();
  // The pattern calculated with S_L 0.004, D_L 0.008 in both phases, with counting noise.
  const std::string pattern = Axial_Pattern(refined, 0.004, 0.008, "axial_xray.dat");

  struct Start {
    double S_L, D_L;
  };
  // From the last, on the far side of the minimum, the steps were never bent.
  const std::vector<Start> starts = {{0.001, 0.002}, {0.0005, 0.0003}, {0.012, 0.002}};
  std::vector<double> widths;  // the root sum of squares of each end
  for (const Start& s : starts) {
    const std::string name = "pair_" + std::to_string(int(s.S_L * 1e4)) + "_" + std::to_string(int(s.D_L * 1e4));
    SCOPED_TRACE(name);
    const std::string dir = Job_Folder(name, Joint_Files, pattern);
    Write_File(dir + "/" + name + ".pcr", With_Axial_Widths(Xray_Job(refined, 0, 2), s.S_L, s.D_L, "   431.00   441.00"));
    const auto o = minimum_check::Check_Job({dir, name, "", Joint_Files});
    ASSERT_TRUE(o.checked) << o.cycles_end;
    EXPECT_GT(o.converged_at, 0) << o.cycles_end;
    EXPECT_TRUE(minimum_check::Flagged_Names(o).empty()) << minimum_check::Describe(o);
    EXPECT_EQ(minimum_check::Rise_Before_Convergence(o), "");
    double S_L = -1.0, D_L = -1.0;
    for (std::size_t m = 0; m < o.names.size(); ++m) {
      if (o.names[m] == "SL_asym_ph1_pat2") S_L = o.values[m];
      if (o.names[m] == "DL_asym_ph1_pat2") D_L = o.values[m];
    }
    ASSERT_GE(S_L, 0.0);
    ASSERT_GE(D_L, 0.0);
    widths.push_back(std::hypot(S_L, D_L));
    // Both phases at the pair's values at every cycle, as the listing gives them.
    const auto S = Listed_Per_Cycle(test_scratch::Path(name + ".out"), " => Further shape parameters (S_L and D_L):", 1);
    const auto D = Listed_Per_Cycle(test_scratch::Path(name + ".out"), " => Further shape parameters (S_L and D_L):", 2);
    ASSERT_FALSE(S.empty());
    for (std::size_t c = 0; c < S.size(); ++c) {
      EXPECT_EQ(S[c][1], S[c][0]) << "cycle " << c + 1;
      EXPECT_EQ(D[c][1], D[c][0]) << "cycle " << c + 1;
    }
  }
  // The same minimum from either side of it.
  for (std::size_t k = 0; k + 1 < widths.size(); ++k) EXPECT_NEAR(widths[k], widths.back(), 2e-4) << k;
}

// From small unequal widths, on one pair of codes or a pair per phase, the steps of the alike
// pair taken round their circle were shortened as the bent whole step scaled, which leads off
// the solution by half its arc (uphill, or a twentieth of its slope): every fraction climbed and
// the run said "Convergence reached" 4 to 27 % above the minimum (1.0887 and 1.301 against
// 1.025 on the pattern of (0.006, 0.012)).  Wherever a start says it converged, it is at the
// end of the start that reaches the minimum (from (0.01, 0.01)), and no parameter moved alone
// lowers chi2 there.
TEST(SharedProfileCodes, AxialWidthsOfTwoPhasesConvergeOnlyAtTheMinimum) {
  const std::string refined = Refined_Joint_Job();
  const std::string pattern = Axial_Pattern(refined, 0.006, 0.012, "axial_0006_0012.dat");
  struct Start {
    const char* name;
    double S_L, D_L;
    bool own_pairs;  // a pair of codes per phase (else one pair for both)
  };
  const Start starts[] = {
      {"to_minimum_01_01", 0.01, 0.01, false},
      {"one_pair_001_002", 0.001, 0.002, false},
      {"own_pairs_0005_0003", 0.0005, 0.0003, true},
  };
  double minimum = -1.0;
  for (const Start& s : starts) {
    SCOPED_TRACE(s.name);
    const std::string dir = Job_Folder(s.name, Joint_Files, pattern);
    std::string pcr = With_Axial_Widths(Xray_Job(refined, 0, s.own_pairs ? 4 : 2), s.S_L, s.D_L, "   431.00   441.00");
    if (s.own_pairs) {
      const std::string first = "0.00     0.00     0.00     0.00   431.00   441.00";
      const std::size_t at = pcr.find(first, pcr.find(first) + 1);
      ASSERT_NE(at, std::string::npos);
      pcr.replace(at, first.size(), "0.00     0.00     0.00     0.00   451.00   461.00");
    }
    Write_File(dir + "/" + s.name + ".pcr", pcr);
    const auto o = minimum_check::Check_Job({dir, s.name, "", Joint_Files});
    ASSERT_TRUE(o.checked) << o.cycles_end;
    if (minimum < 0.0) {
      ASSERT_GT(o.converged_at, 0) << o.cycles_end;
      EXPECT_TRUE(minimum_check::Flagged_Names(o).empty()) << minimum_check::Describe(o);
      minimum = o.end_chi2;
      continue;
    }
    EXPECT_EQ(minimum_check::Rise_Before_Convergence(o), "");
    if (o.converged_at == 0) continue;
    EXPECT_LE(o.end_chi2, minimum * (1.0 + 1e-3)) << o.cycles_end;
    EXPECT_TRUE(minimum_check::Flagged_Names(o).empty()) << minimum_check::Describe(o);
  }
}

// The two phases with pseudo-Voigt peaks (Npr 5), U V W as given (on their shared codes), Y
// at 0, and eta0 and its slope X on the codes given: phase 1 at `eta` with 401 and 431, phase 2
// at `eta` times the multiplier of `eta_code` and its X on `x_code`.
std::string Mixing_Job(const std::string& refined, const std::array<double, 3>& uvw, double eta, const char* eta_code,
                       const char* x_code) {
  std::vector<std::string> lines;
  std::istringstream in(Xray_Job(refined, 0, 1, 5));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  int phase = 0;
  for (std::size_t i = 0; i + 6 < lines.size(); ++i) {
    if (lines[i] != "!-------> Profile Parameters for Pattern #  2") continue;
    ++phase;
    std::istringstream scale(lines[i + 2]), scale_code(lines[i + 3]);
    std::string value, code;
    scale >> value;
    scale_code >> code;
    const double factor = phase == 1 ? 1.0 : std::stod(std::string(eta_code).substr(3));
    lines[i + 2] = " " + value + "  " + Fixed("%8.5f", eta * factor) + "   0.00000   0.00000   0.00000   0.00000       0";
    lines[i + 3] = "   " + code + "  " + (phase == 1 ? "401.00" : eta_code) + "     0.000     0.000     0.000     0.000";
    lines[i + 5] = "  " + Fixed("%9.6f", uvw[0]) + "  " + Fixed("%9.6f", uvw[1]) + "  " + Fixed("%9.6f", uvw[2]) +
                   "   0.000000   0.000000   0.000000   0.000000    0";
    lines[i + 6] = "    381.000    421.000    391.000     " + std::string(phase == 1 ? "431.00" : x_code) +
                   "      0.000      0.000      0.000";
  }
  EXPECT_EQ(phase, 2);
  std::string pcr;
  for (const std::string& line : lines) pcr += line + "\n";
  return pcr;
}

TEST(SharedProfileCodes, MixingOfTwoPhasesOnOneCodeKeepsTheirRatio) {
  const std::string refined = Refined_Joint_Job();
  struct Case {
    const char* name;
    const char* x_code;  // the slope of phase 2: at half, or the same as phase 1's
    double x_ratio;
  };
  const std::array<double, 3> narrow = {0.0004, -0.0002, 0.0002}, wider = {0.001, -0.001, 0.0005};
  for (const Case& c : {Case{"slope_half", "430.50", 0.5}, Case{"slope_same", "431.00", 1.0}}) {
    SCOPED_TRACE(c.name);
    std::vector<minimum_check::Outcome> ends;
    for (const bool from_narrow : {true, false}) {
      const auto& uvw = from_narrow ? narrow : wider;
      const std::string name = std::string(c.name) + (from_narrow ? "_narrow" : "_wider");
      const std::string dir = Job_Folder(name);
      Write_File(dir + "/" + name + ".pcr", Mixing_Job(refined, uvw, 0.4, "400.50", c.x_code));
      ends.push_back(minimum_check::Check_Job({dir, name, "", Joint_Files}));
      const auto& o = ends.back();
      ASSERT_TRUE(o.checked) << name << ": " << o.cycles_end;
      EXPECT_GT(o.converged_at, 0) << name << ": " << o.cycles_end;
      EXPECT_TRUE(minimum_check::Flagged_Names(o).empty()) << name << ": " << minimum_check::Describe(o);
      // Phase 2 at the ratio its codes give it at every cycle, as the listing gives the values.
      const std::string out = test_scratch::Path(name + ".out");
      const auto eta = Listed_Per_Cycle(out, " => Eta(p-Voigt) or m(Pearson VII):", 0);
      const auto x = Listed_Per_Cycle(out, " => X and Y parameters:", 1);
      ASSERT_FALSE(eta.empty()) << name;
      ASSERT_EQ(x.size(), eta.size()) << name;
      for (std::size_t k = 0; k < eta.size(); ++k) {
        EXPECT_NEAR(eta[k][1], 0.5 * eta[k][0], 1.5e-6) << name << ", cycle " << k + 1;
        EXPECT_NEAR(x[k][1], c.x_ratio * x[k][0], 1.5e-6) << name << ", cycle " << k + 1;
      }
    }
    // From the narrow widths the mixing of phase 1 is pushed outside 0..1 (both phases' shifts
    // withdrawn, each said); from the wider ones it is not, and the two end at one minimum.
    const auto said = [](const minimum_check::Outcome& o, const std::string& text) {
      int n = 0;
      for (const std::string& line : o.screen) n += line.find(text) != std::string::npos;
      return n;
    };
    const std::string outside = "pseudo-Voigt mixing parameter Eta outside 0..1: the shift of this cycle is withdrawn";
    const std::string shared = "pseudo-Voigt mixing parameter Eta shares its code with one outside 0..1";
    EXPECT_GT(said(ends[0], outside), 0);
    EXPECT_GT(said(ends[0], shared), 0);
    EXPECT_EQ(said(ends[1], outside), 0);
    EXPECT_NEAR(ends[0].end_chi2, ends[1].end_chi2, ends[1].tolerance);
  }
}

// The bundled PbSO4 neutron and X-ray job with the mixing eta0 of both patterns on one code
// (0.1 and 0.5: their difference stays 0.4), from its own widths and from narrow ones in either
// pattern.  Withdrawn in the pattern whose eta0 left 0..1 only, the difference went to -0.11 in
// the first cycle from the narrow X-ray widths and the run ended at chi2 5.22 (4.68 from the
// narrow neutron ones) where the same job from its own widths ends at 4.314.
TEST(SharedProfileCodes, MixingOfOnePhaseInTwoPatternsOnOneCodeKeepsTheirDifference) {
  std::string joint = File_Text(std::string(EXAMPLES_DIR) + "/pbso4_joint.pcr");
  joint = Replaced(joint, "\n 20  0.10", "\n 60  0.10");
  joint = Replaced(joint, "   371.00000   381.000", "   371.00000   221.000");
  joint = Replaced(joint, "     0.00     0.00   421.00     0.00     0.00     0.00", "     0.00     0.00   381.00     0.00     0.00     0.00");
  joint = Replaced(joint, "      42    !Number of refined parameters", "      41    !Number of refined parameters");
  struct Start {
    const char* name;
    const char *from, *to;  // U V W of one pattern
  };
  const std::vector<Start> starts = {{"own_widths", "", ""},
                                     {"narrow_xray", "   0.020000  -0.010000   0.010000", "   0.000500  -0.000200   0.000100"},
                                     {"narrow_neutron", "   0.200000  -0.300000   0.200000", "   0.020000  -0.030000   0.020000"}};
  std::vector<minimum_check::Outcome> ends;
  for (const Start& s : starts) {
    SCOPED_TRACE(s.name);
    const std::string name = std::string("joint_") + s.name;
    const std::string dir = Job_Folder(name, Pbso4_Files);
    Write_File(dir + "/" + name + ".pcr", *s.from ? Replaced(joint, s.from, s.to) : joint);
    ends.push_back(minimum_check::Check_Job({dir, name, "", Pbso4_Files}));
    const auto& o = ends.back();
    ASSERT_TRUE(o.checked) << o.cycles_end;
    EXPECT_GT(o.converged_at, 0) << o.cycles_end;
    EXPECT_TRUE(minimum_check::Flagged_Names(o).empty()) << minimum_check::Describe(o);
    const auto eta = Listed_Per_Cycle(test_scratch::Path(name + ".out"), " => Eta(p-Voigt) or m(Pearson VII):", 0);
    ASSERT_FALSE(eta.empty());
    for (std::size_t k = 0; k < eta.size(); ++k) EXPECT_NEAR(eta[k][1] - eta[k][0], 0.4, 2e-6) << "cycle " << k + 1;
    EXPECT_NEAR(o.end_chi2, ends.front().end_chi2, ends.front().tolerance);
  }
}

// The bundled PbSO4 neutron and X-ray job as bundled (the cell on one code for both patterns),
// 60 cycles, from its own widths and from narrow ones in either pattern or both.  From a tenth of
// the X-ray widths the X-ray mixing was withdrawn at 1 after the step in 33 cycles; each such step
// climbed, and its shortened fractions, which follow the same direction, crept from chi2 59 to
// 45.8 over 30 cycles: the run ended unconverged at 4.452 where the other starts end at 4.294.
TEST(SharedProfileCodes, JointJobFromNarrowWidthsEndsAtTheOneMinimum) {
  std::string joint = File_Text(std::string(EXAMPLES_DIR) + "/pbso4_joint.pcr");
  joint = Replaced(joint, "\n 20  0.10", "\n 60  0.10");
  const char* const xray = "   0.020000  -0.010000   0.010000";
  const char* const neutron = "   0.200000  -0.300000   0.200000";
  struct Start {
    const char* name;
    std::vector<std::array<const char*, 2>> widths;  // U V W of a pattern: from, to
  };
  const std::vector<Start> starts = {
      {"own_widths", {}},
      {"xray_tenth", {{xray, "   0.002000  -0.001000   0.001000"}}},
      {"xray_fifth", {{xray, "   0.004000  -0.002000   0.002000"}}},
      {"xray_twentieth", {{xray, "   0.001000  -0.000500   0.000500"}}},
      {"neutron_tenth", {{neutron, "   0.020000  -0.030000   0.020000"}}},
      {"both_tenth", {{xray, "   0.002000  -0.001000   0.001000"}, {neutron, "   0.020000  -0.030000   0.020000"}}}};
  std::vector<minimum_check::Outcome> ends;
  for (const Start& s : starts) {
    SCOPED_TRACE(s.name);
    const std::string name = std::string("joint_narrow_") + s.name;
    const std::string dir = Job_Folder(name, Pbso4_Files);
    std::string pcr = joint;
    for (const auto& [from, to] : s.widths) {
      pcr = Replaced(pcr, from, to);
      ASSERT_NE(pcr.find(to), std::string::npos) << from;
    }
    Write_File(dir + "/" + name + ".pcr", pcr);
    ends.push_back(minimum_check::Check_Job({dir, name, "", Pbso4_Files}));
    const auto& o = ends.back();
    ASSERT_TRUE(o.checked) << o.cycles_end;
    EXPECT_GT(o.converged_at, 0) << o.cycles_end;
    EXPECT_TRUE(minimum_check::Flagged_Names(o).empty()) << minimum_check::Describe(o);
    EXPECT_EQ(minimum_check::Rise_Before_Convergence(o), "");
    EXPECT_TRUE(minimum_check::Convergence_After_Rise(o.screen).empty());
    EXPECT_NEAR(o.end_chi2, ends.front().end_chi2, ends.front().tolerance);
  }
}

}  // namespace

}  // namespace shared_profile_codes_test
