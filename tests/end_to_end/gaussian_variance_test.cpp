// The Gaussian variance kept at or above 0 at every reflection through the real readers: the
// bound is on the sum of the width terms (U tan^2 + V tan + W in 2theta, Sig-2 d^4 + Sig-1 d^2 +
// Sig-0 in time of flight), not on a term; a negative width that a run cannot use is refused
// with its phase named, and none aborts the run.  The variances are summed here from the values
// read back from the rewritten control file, at reflections generated here from its cell.
#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/end_to_end_support.h"
#include "tests/end_to_end/minimum_check_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace gaussian_variance_test {

namespace {

using console_test::File_Lines;
using console_test::File_Text;
using console_test::Run_Console;
using console_test::Write_File;
using end_to_end::Cycle_Chi2;
using end_to_end::Replaced;
using end_to_end::Starts;
using end_to_end::Words;

constexpr double Pi = 3.14159265358979;

// The numbers of the line after the `n`-th (from 0) line of `text` starting with `head`.
std::vector<double> Numbers_After(const std::string& text, const std::string& head, int n = 0) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!Starts(line, head) || n-- > 0) continue;
    std::getline(in, line);
    std::vector<double> v;
    for (const auto& w : Words(line)) v.push_back(std::stod(w));
    return v;
  }
  return {};
}

// The text with the `after`-th line (from 1) after the `n`-th line starting with `head` replaced.
std::string With_Line_After(const std::string& text, const std::string& head, const std::string& line, int n = 0,
                            int after = 1) {
  std::istringstream in(text);
  std::string out;
  int countdown = 0;
  for (std::string l; std::getline(in, l);) {
    out += (countdown == 1 ? line : l) + "\n";
    if (countdown > 0) --countdown;
    if (Starts(l, head) && n-- == 0) countdown = after;
  }
  return out;
}

std::string With_Refined_Count(const std::string& pcr, int added) {
  const std::string tag = "    !Number of refined parameters";
  const auto at = pcr.find(tag);
  const auto start = pcr.rfind('\n', at) + 1;
  const int n = std::stoi(pcr.substr(start, at - start)) + added;
  char text[16];
  std::snprintf(text, sizeof text, "%8d", n);
  return pcr.substr(0, start) + text + pcr.substr(at);
}

int Count_Lines(const std::vector<std::string>& lines, const std::string& head) {
  return int(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return Starts(l, head); }));
}

// PbSO4 (P n m a) from the X-ray job's minimum, with the Thompson-Cox-Hastings peaks (Npr 7)
// from the narrow widths of a generic instrument, U, V, W, X and Y refined.  The variance
// U tan^2 + V tan + W read back is at or above 0 (within the digits written) at every
// reflection of the pattern, each cycle says at most once that a variance was repaired, and
// no cycle that repaired one in the pattern's range ends "Convergence reached".  Given the
// cycles to converge, the run ends at a lower chi2 than that with the widths left below 0
// allowed (6.27) and than the job's own pseudo-Voigt minimum.
TEST(GaussianVariance, PbSO4XrayWidthsStayAtOrAboveZero) {
  end_to_end::Copy_Example("PBSO4.XRA");
  end_to_end::Copy_Example("pbso4_xra.pcr");
  const auto first = Run_Console(test_scratch::Dir(), {"pbso4_xra", "PBSO4.XRA"});
  ASSERT_EQ(first.status, 0) << first.text;
  const double pv_chi2 = Cycle_Chi2(first.text).back();
  std::string pcr = File_Text(test_scratch::Path("pbso4_xra.pcr"));
  pcr = With_Line_After(pcr, "!Job Npr", "   0   7   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0");
  pcr = Replaced(pcr, "1213.040   0   5   0", "1213.040   0   7   0");
  // Shape1 (eta, codeword 221) has no part in these peaks: its codeword goes to X.
  pcr = With_Line_After(pcr, "!  Scale", "     11.00000     0.000     0.000     0.000     0.000     0.000", 0, 2);
  pcr = With_Line_After(pcr, "!       U", "   0.002000  -0.001000   0.001000   0.000000   0.000000   0.000000   0.000000    0");
  pcr = With_Line_After(pcr, "!       U", "    231.000    241.000    251.000    221.000    311.000      0.000      0.000", 0, 2);
  pcr = With_Refined_Count(pcr, 1);
  for (int cycles : {20, 60}) {
    SCOPED_TRACE(cycles);
    const std::string job = "tch" + std::to_string(cycles);
    Write_File(test_scratch::Path(job + ".pcr"), end_to_end::With_Cycles(pcr, "!NCY", cycles));
    const auto run = Run_Console(test_scratch::Dir(), {job, "PBSO4.XRA"});
    ASSERT_EQ(run.status, 0) << run.text;
    const auto out = File_Lines(test_scratch::Path(job + ".out"));
    const int repairs = Count_Lines(out, " => Square of FWHM(G) < 0");
    EXPECT_LE(repairs, cycles + 1);
    EXPECT_EQ(Count_Lines(out, " => Square of FWHM(G) < 0 at 2theta:"), 0);  // no line per reflection
    const bool converged = run.text.find(" => Convergence reached at this CYCLE !!!!") != std::string::npos;
    EXPECT_EQ(converged, cycles == 60) << run.text;
    // The values the run wrote (to the control file or, at a chi2 above the file's, beside it).
    const std::string written =
        std::filesystem::exists(test_scratch::Path(job + ".new")) ? job + ".new" : job + ".pcr";
    const std::string text = File_Text(test_scratch::Path(written));
    const auto uvw = Numbers_After(text, "!       U");
    const auto cell = Numbers_After(text, "!     a          b         c");
    ASSERT_GE(uvw.size(), 3u);
    ASSERT_GE(cell.size(), 3u);
    const double U = uvw[0], V = uvw[1], W = uvw[2];
    int reflections = 0;
    double lowest = 1e30;
    for (int h = 0; h <= 12; ++h)
      for (int k = 0; k <= 12; ++k)
        for (int l = 0; l <= 12; ++l) {
          if (h + k + l == 0) continue;
          const double s2 = h * h / (cell[0] * cell[0]) + k * k / (cell[1] * cell[1]) + l * l / (cell[2] * cell[2]);
          for (double lambda : {1.54056, 1.54439}) {
            const double sin_t = lambda * std::sqrt(s2) / 2.0;
            if (sin_t >= 1.0) continue;
            const double theta = std::asin(sin_t), two_theta = 2.0 * theta * 180.0 / Pi;
            if (two_theta < 10.0 || two_theta > 159.0) continue;
            const double t = std::tan(theta);
            const double q = (U * t + V) * t + W;
            // The half unit of the seventh decimal each value is written with.
            const double digits = 0.5e-7 * (t * t + t + 1.0);
            EXPECT_GE(q, -digits) << h << " " << k << " " << l << " at " << two_theta;
            lowest = std::min(lowest, q);
            ++reflections;
          }
        }
    EXPECT_GT(reflections, 800);  // one octant of h, k, l (the cell is orthorhombic), both wavelengths
    const auto chi2 = Cycle_Chi2(run.text);
    ASSERT_FALSE(chi2.empty());
    if (cycles == 60) {
      EXPECT_LT(chi2.back(), 6.27);
      EXPECT_LT(chi2.back(), pv_chi2);
      // At the end no variance in the pattern is repaired: the last cycle lists none.
      const auto last_cycle = std::find_if(out.rbegin(), out.rend(), [](const std::string& l) {
        return l.find("=> CYCLE No.:") != std::string::npos;
      });
      EXPECT_EQ(std::count_if(out.rbegin(), last_cycle, [](const std::string& l) { return Starts(l, " => Square of FWHM(G) < 0"); }),
                0);
    }
  }
}

// The Na2Ca3Al2F14 bank with Sig-1 of its first phase refined from -20 (an instrument file's
// negative value), 0 and 30: it is not set to 0 but refines below 0 to one minimum from every
// start, with Sig-2 d^4 + Sig-1 d^2 + Sig-0 summed here above 0 at every d of the I-centred
// cell (h^2 + k^2 + l^2 even) in the bank's fitted range (12,000 to 93,000 microseconds), and
// each run ends below the chi2 of the bundled job, which holds Sig-1 at 0.
TEST(GaussianVariance, NegativeSigma1RefinesWithTheVarianceAboveZero) {
  end_to_end::Copy_Example("PG3_22048.gsa");
  end_to_end::Copy_Example("nac_caf2_tof.pcr");
  const auto held = Run_Console(test_scratch::Dir(), {"nac_caf2_tof", "PG3_22048.gsa"});
  ASSERT_EQ(held.status, 0) << held.text;
  const double held_chi2 = Cycle_Chi2(held.text).back();
  const std::string bundled = File_Text(std::string(EXAMPLES_DIR) + "/nac_caf2_tof.pcr");
  std::vector<double> minima;
  for (const char* start : {"-20.000", "0.000", "30.000"}) {
    SCOPED_TRACE(start);
    std::string pcr = With_Line_After(bundled, "!     Sig-2",
                                      std::string("    240.000    ") + start + "      0.000      0.000      0.000      0.000      0.000   0");
    pcr = Replaced(pcr, "     121.00       0.00       0.00", "     121.00     341.00       0.00");
    Write_File(test_scratch::Path("sig1.pcr"), With_Refined_Count(pcr, 1));
    const auto run = Run_Console(test_scratch::Dir(), {"sig1", "PG3_22048.gsa"});
    ASSERT_EQ(run.status, 0) << run.text;
    EXPECT_NE(run.text.find(" => Convergence reached at this CYCLE !!!!"), std::string::npos) << run.text;
    EXPECT_EQ(run.text.find("Gaussian sigma-1 < 0 avoided"), std::string::npos);
    EXPECT_LT(Cycle_Chi2(run.text).back(), held_chi2);
    const std::string text = File_Text(test_scratch::Path("sig1.pcr"));
    const auto sig = Numbers_After(text, "!     Sig-2");
    const auto cell = Numbers_After(text, "!     a          b         c");
    const auto dtt = Numbers_After(text, "!    Zero    Code      Dtt1");
    ASSERT_GE(sig.size(), 3u);
    ASSERT_GE(cell.size(), 1u);
    ASSERT_GE(dtt.size(), 3u);
    EXPECT_LT(sig[1], 0.0);
    minima.push_back(sig[1]);
    int reflections = 0;
    for (int n = 2; n < 2000; n += 2) {
      const double d = cell[0] / std::sqrt(double(n)), tof = dtt[0] + dtt[2] * d;
      if (tof < 12000.0 || tof > 93000.0) continue;
      EXPECT_GT((sig[0] * d * d + sig[1]) * d * d + sig[2], 0.0) << "d " << d;
      ++reflections;
    }
    EXPECT_GT(reflections, 100);
  }
  const auto [value, sigma] = end_to_end::Final_Value(test_scratch::Path("sig1.out"), "Sig-1_ph1_pat1");
  EXPECT_GT(sigma, 0.0);
  for (double m : minima) EXPECT_NEAR(m, minima.front(), 3.0 * sigma);
}

// The Na2Ca3Al2F14 bank with Sig-1 and Sig-0 of its first phase refined as well, from values
// that take the variance below 0 over most of the bank (Sig-2 d^4 + Sig-1 d^2 + Sig-0 below 0
// from d 0.73 to 2.8 for Sig-1 -2000, Sig-0 1000): brought up to the floor by its three terms,
// its peaks, widened by their rise and decay, are still peaks, and each start ends at the
// minimum the bundled widths reach (lifted by Sig-0 alone instead, -2000 ran away in Beta0).
TEST(GaussianVariance, TofStartsBelowZeroEndAtTheMinimum) {
  end_to_end::Copy_Example("PG3_22048.gsa");
  const std::string bundled = File_Text(std::string(EXAMPLES_DIR) + "/nac_caf2_tof.pcr");
  const auto start = [&](const char* sig1, const char* sig0) {
    std::string pcr = With_Line_After(bundled, "!     Sig-2",
                                      std::string("    240.000 ") + sig1 + " " + sig0 + "      0.000      0.000      0.000      0.000   0");
    pcr = Replaced(pcr, "     121.00       0.00       0.00", "     121.00     341.00     351.00");
    Write_File(test_scratch::Path("below.pcr"), With_Refined_Count(pcr, 2));
    const auto run = Run_Console(test_scratch::Dir(), {"below", "PG3_22048.gsa"});
    EXPECT_EQ(run.status, 0) << run.text;
    EXPECT_NE(run.text.find(" => Convergence reached at this CYCLE !!!!"), std::string::npos) << run.text;
    const auto chi2 = Cycle_Chi2(run.text);
    return chi2.empty() ? 1.0e30 : chi2.back();
  };
  const double minimum = start("     0.000", "     0.000");
  for (const auto& [sig1, sig0] : {std::pair{" -1000.000", "   500.000"}, {" -2000.000", "  1000.000"}, {" -3000.000", "  2000.000"}}) {
    SCOPED_TRACE(sig1);
    EXPECT_NEAR(start(sig1, sig0), minimum, 0.0015);
  }
}

// Every width term of either phase of the bank at -50 and -1e30: the run never aborts (the
// window of a reflection with such a width was an index off the pattern, status 134).  A width
// below 0 at some reflections only is repaired there, once a cycle with the phase named, and
// the run goes on; one below 0 at every reflection of its phase leaves that phase no peak and
// is refused with the phase named (status 1), the control file kept as it was.
TEST(GaussianVariance, NegativeTofWidthsAreRepairedOrRefusedNeverAbort) {
  end_to_end::Copy_Example("PG3_22048.gsa");
  const std::string bundled = File_Text(std::string(EXAMPLES_DIR) + "/nac_caf2_tof.pcr");
  struct Term {
    const char* name;
    const char* head;
    int column;
  };
  const Term terms[] = {{"Sig-2", "!     Sig-2", 0}, {"Sig-1", "!     Sig-2", 1}, {"Sig-0", "!     Sig-2", 2},
                        {"Z1", "!     Sig-2", 5},    {"Gam-2", "!    Gam-2", 0}, {"Gam-1", "!    Gam-2", 1},
                        {"Gam-0", "!    Gam-2", 2},    {"LStr", "!    Gam-2", 3}};
  for (const Term& t : terms)
    for (int phase : {1, 2})
      for (const char* value : {"-50", "-1e30"}) {
        SCOPED_TRACE(std::string(t.name) + " of phase " + std::to_string(phase) + " at " + value);
        auto numbers = Numbers_After(bundled, t.head, phase - 1);
        ASSERT_GT(numbers.size(), std::size_t(t.column));
        std::string line;
        for (std::size_t i = 0; i < numbers.size(); ++i) {
          char text[32];
          std::snprintf(text, sizeof text, i + 1 == numbers.size() && t.head[6] == 'S' ? "%4.0f" : "%11.3f", numbers[i]);
          line += i == std::size_t(t.column) ? std::string("  ") + value : std::string(text);
        }
        const std::string pcr = With_Line_After(bundled, t.head, line, phase - 1);
        Write_File(test_scratch::Path("neg.pcr"), pcr);
        const auto run = Run_Console(test_scratch::Dir(), {"neg", "PG3_22048.gsa"});
        ASSERT_TRUE(run.status == 0 || run.status == 1) << run.status << "\n" << run.text;
        const std::string phase_text = "for phase no.    " + std::to_string(phase) + " at ";
        if (run.status == 1) {
          EXPECT_NE(run.text.find(" ==> Phase " + std::to_string(phase) + " ("), std::string::npos) << run.text;
          EXPECT_NE(run.text.find("is below 0 at every one of its"), std::string::npos) << run.text;
          EXPECT_EQ(File_Text(test_scratch::Path("neg.pcr")), pcr);
        } else {
          // Repaired (where the value makes a width negative) once a cycle at most, naming the phase.
          const auto out = File_Lines(test_scratch::Path("neg.out"));
          int named = 0, lines = 0;
          for (const auto& l : out)
            if (l.find("< 0 for phase no.") != std::string::npos) {
              ++lines;
              named += l.find(phase_text) != std::string::npos;
            }
          EXPECT_EQ(named, lines);
          EXPECT_LE(lines, 2 * 61);
        }
      }
}

// The bank with Sig-1 and Sig-0 refined from values that take the Gaussian variance below 0
// over most of it (240 d^4 + Sig-1 d^2 + Sig-0 below 0 from d 0.5 to 1.4 for -500, 100).  From
// three of them every fraction of the first step, down to a sixteenth, went to chi2 1E+20 or no
// number at all (the scales and the background thrown by 10^3 and 10^6), and the run printed
// "Convergence reached" at the start, chi2 567.7, 551.5 and 541.8 against the minimum of 5.838.
// Each start, and its neighbours either side, ends converged at that minimum, and no parameter
// moved alone from the end lowers chi2.
struct Tof_Start {
  const char* name;
  const char* sig1;
  const char* sig0;
};

void PrintTo(const Tof_Start& s, std::ostream* os) { *os << s.name; }

class TofFarStart : public ::testing::TestWithParam<Tof_Start> {};

TEST_P(TofFarStart, EndsAtTheMinimum) {
  const Tof_Start& s = GetParam();
  const std::string dir = test_scratch::Path("tof_far");
  std::filesystem::create_directories(dir);
  std::string pcr = With_Line_After(File_Text(std::string(EXAMPLES_DIR) + "/nac_caf2_tof.pcr"), "!     Sig-2",
                                    std::string("    240.000 ") + s.sig1 + " " + s.sig0 +
                                        "      0.000      0.000      0.000      0.000   0");
  pcr = Replaced(pcr, "     121.00       0.00       0.00", "     121.00     341.00     351.00");
  Write_File(dir + "/far.pcr", With_Refined_Count(pcr, 2));
  const auto o = minimum_check::Check_Job({dir, "far", "PG3_22048.gsa", {}, EXAMPLES_DIR});
  ASSERT_TRUE(o.checked) << o.cycles_end;
  const std::string seen = minimum_check::Describe(o);
  ASSERT_GT(o.converged_at, 0) << o.cycles_end << "\n" << seen;
  ASSERT_FALSE(o.cycle_chi2.empty());
  EXPECT_NEAR(o.cycle_chi2.back(), 5.838, 0.0015) << seen;  // the minimum the bundled widths reach
  EXPECT_TRUE(o.lower.empty()) << seen;
  EXPECT_EQ(minimum_check::Rise_Before_Convergence(o), "") << seen;
  EXPECT_TRUE(minimum_check::Convergence_After_Rise(o.screen).empty());
}

INSTANTIATE_TEST_SUITE_P(
    NacCaf2Tof, TofFarStart,
    ::testing::Values(Tof_Start{"sig1_500_sig0_100", " -500.000", "  100.000"},  // once "converged" at 567.7
                      Tof_Start{"sig1_450_sig0_100", " -450.000", "  100.000"},  // at 551.5
                      Tof_Start{"sig1_400_sig0_60", " -400.000", "   60.000"},   // at 541.8
                      Tof_Start{"sig1_550_sig0_100", " -550.000", "  100.000"},
                      Tof_Start{"sig1_500_sig0_80", " -500.000", "   80.000"},
                      Tof_Start{"sig1_500_sig0_120", " -500.000", "  120.000"}),
    [](const ::testing::TestParamInfo<Tof_Start>& i) { return std::string(i.param.name); });

}  // namespace

}  // namespace gaussian_variance_test
