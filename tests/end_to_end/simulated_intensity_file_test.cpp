// A simulated single-crystal job (Cry 4) writes its calculated intensities as an intensity file
// that a later job takes as its data.  Without an orientation matrix every reflection has
// q = sin^2(gamma) = 1, and every one of them must be a row of the file: the CuO model of the
// bundled single-crystal job, simulated and then refined from the file it wrote, gives the same
// number of reflections, R-factors of 0, and each row the F^2 summed here over the atoms of the
// cell with their anisotropic displacements.
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace simulated_intensity_file_test {

namespace {

using console_test::File_Lines;
using console_test::File_Text;
using console_test::Run_Console;
using console_test::Write_File;
using end_to_end::Words;

using V3 = std::array<double, 3>;
using M3 = std::array<V3, 3>;

constexpr double Pi = 3.14159265358979323846;

// The text with `key` replaced by `value`; the key must be there.
std::string Replaced(const std::string& text, const std::string& key, const std::string& value) {
  EXPECT_NE(text.find(key), std::string::npos) << key;
  return end_to_end::Replaced(text, key, value);
}

const char* const Job_Line = "   1   0   1   0   0   0   0   0   0   0   0   0   0   0   1   0   0   0   1\n";

// The job line, the cycle line and the phase line of the bundled job: Cry 4 over a 2theta range,
// or the job as it is with one cycle; no automatic codes, so nothing is refined.
std::string Simulation(const std::string& pcr) {
  std::string t = Replaced(pcr, Job_Line, "   1   0   1   0   0   0   0   0   0   0   0   0   0   0   4   0   0   0   0\n");
  t = Replaced(t, "!NCY  Eps  R_at  R_an  R_pr  R_gl\n 20  0.10  1.00  1.00  1.00  1.00\n",
               "!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0\n"
               "  1  0.10  1.00  1.00  1.00  1.00    5.0000   0.050000    80.0000   0.000   0.000\n");
  t = Replaced(t, "   0   4   0   0   0        318.180", "   0   0   0   0   0        318.180");
  return t + "! Lambda   itypd    ipow    Polarp    Polarm  UB_mat\n  0.8000       0       0   0.00000   0.00000    0\n";
}

std::string Read_Back(const std::string& pcr) {
  std::string t = Replaced(pcr, Job_Line, "   1   0   1   0   0   0   0   0   0   0   0   0   0   0   1   0   0   0   0\n");
  return Replaced(t, "\n 20  0.10  1.00", "\n  1  0.10  1.00");
}

// F^2 of CuO in C 2/c (unique axis b), as the bundled job gives it: Cu at (1/4, 1/4, 0) and O
// at (0, 0.41, 1/4), each on a site of half the general multiplicity, with their betas; the
// scale 50.
double Cuo_F2(const std::array<int, 3>& h) {
  struct Site {
    double b;
    V3 x;
    M3 beta;
  };
  const Site sites[] = {
      {0.7718, {0.25, 0.25, 0.0}, {{{0.005, 0.0, 0.0}, {0.0, 0.010, 0.0}, {0.0, 0.0, 0.005}}}},
      {0.5803, {0.0, 0.41, 0.25}, {{{0.005, 0.0, 0.0}, {0.0, 0.010, 0.0}, {0.0, 0.0, 0.005}}}},
  };
  struct Operator {
    M3 r;
    V3 t;
  };
  const Operator ops[] = {
      {{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 0}},
      {{{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}, {0, 0, 0.5}},
      {{{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}}, {0, 0, 0}},
      {{{{1, 0, 0}, {0, -1, 0}, {0, 0, 1}}}, {0, 0, 0.5}},
  };
  const V3 centrings[] = {{0, 0, 0}, {0.5, 0.5, 0}};
  std::complex<double> F{};
  for (const Site& s : sites)
    for (const Operator& o : ops)
      for (const V3& c : centrings) {
        // h . (R x + t + c), and the displacement factor of the image: (h R) beta (h R)^T.
        V3 hr{};
        double phase = 0.0;
        for (int j = 0; j < 3; ++j) {
          for (int i = 0; i < 3; ++i) hr[std::size_t(j)] += h[std::size_t(i)] * o.r[std::size_t(i)][std::size_t(j)];
          phase += hr[std::size_t(j)] * s.x[std::size_t(j)] + h[std::size_t(j)] * (o.t[std::size_t(j)] + c[std::size_t(j)]);
        }
        double q = 0.0;
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) q += hr[std::size_t(i)] * s.beta[std::size_t(i)][std::size_t(j)] * hr[std::size_t(j)];
        F += std::polar(0.5 * s.b * std::exp(-q), 2.0 * Pi * phase);
      }
  return 50.0 * std::norm(F);
}

// The number a listing line gives after its text, or -1.
double Number_After(const std::vector<std::string>& lines, const std::string& text) {
  double value = -1.0;
  for (const std::string& line : lines)
    if (const auto at = line.find(text); at != std::string::npos) value = std::stod(line.substr(at + text.size()));
  return value;
}

TEST(SimulatedIntensityFile, EveryReflectionWithoutAMatrixIsWrittenAndReadsBackAsTheData) {
  const std::string pcr = File_Text(std::string(EXAMPLES_DIR) + "/cuo_sxtal.pcr");
  Write_File(test_scratch::Path("sim.pcr"), Simulation(pcr));
  const auto simulated = Run_Console(test_scratch::Dir(), {"sim"});
  ASSERT_EQ(simulated.status, 0) << simulated.text;
  const auto out = File_Lines(test_scratch::Path("sim.out"));
  const int generated = int(Number_After(out, " => The final number of reflections is:"));
  ASSERT_GT(generated, 100);

  // Every reflection a row, q = 1, with its F^2.
  const auto lines = File_Lines(test_scratch::Path("sim.int"));
  ASSERT_GT(lines.size(), 5u);
  EXPECT_EQ(lines[1], "(3i4,2f13.4,i3,4f8.4)");
  EXPECT_EQ(lines[4], "!  h   k   l      Gcalc   pseudo-sig  Cod Extinction(y) q(=sin^2(gam)");
  int rows = 0;
  for (std::size_t i = 5; i < lines.size(); ++i) {
    const auto w = Words(lines[i]);
    ASSERT_EQ(w.size(), 8u) << lines[i];
    ++rows;
    const std::array<int, 3> h = {std::stoi(w[0]), std::stoi(w[1]), std::stoi(w[2])};
    const double f2 = Cuo_F2(h);
    EXPECT_NEAR(std::stod(w[3]), f2, 1.0e-4 + 2.0e-5 * f2) << lines[i];
    EXPECT_EQ(w[4], "0.1000");
    EXPECT_EQ(w[5], "1");
    EXPECT_EQ(w[6], "1.0000");  // no extinction
    EXPECT_EQ(w[7], "1.0000");  // q: no orientation matrix
  }
  EXPECT_EQ(rows, generated);

  // The file read back by the job it came from: the same reflections, nothing left to fit.
  end_to_end::Copy_File(test_scratch::Path("sim.int"), "back.int");
  Write_File(test_scratch::Path("back.pcr"), Read_Back(pcr));
  const auto back = Run_Console(test_scratch::Dir(), {"back", "back.int"});
  ASSERT_EQ(back.status, 0) << back.text;
  const auto listing = File_Lines(test_scratch::Path("back.out"));
  EXPECT_EQ(int(Number_After(listing, "-> Total Number of reflections:")), generated);
  for (const char* r : {" =>    RF2 -factor :", " =>    RF2w-factor :", " =>    RF  -factor :", " =>    Chi2(Intens):"}) {
    const double value = Number_After(listing, r);
    EXPECT_GE(value, 0.0) << r;
    EXPECT_LT(value, 1.0e-3) << r;
  }
}

}  // namespace

}  // namespace simulated_intensity_file_test
