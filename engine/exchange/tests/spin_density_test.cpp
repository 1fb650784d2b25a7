// The spin-density map: the grid rules, the density against a direct Fourier sum of the same
// coefficients and their Friedel mates at sample points, the coefficients beyond the grid's
// reach, the reflection list's lines and the grid file read back byte by byte.
#include "engine/exchange/Spin_Density_Map.h"
#include "engine/orbital/Flipping_Ratios.h"
#include "engine/orbital/tests/test_support.h"
#include "engine/services/Run_IO.h"
#include "engine/services/tests/test_support.h"
#include "engine/structure_factors/tests/test_support.h"
#include "platform/format.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace spin_density_test {

namespace {

namespace sd = Spin_Density_Map;
using Engine_State::Atom;
using Engine_State::Phase;

// Grid_Step takes the smallest ratio of cell edge to requested size among the axes with a nonzero
// request, and falls back to 0.2 when all requests are zero. For {40, 0, 64} the ratios are 5 / 40
// = 0.125 and 12.8 / 64 = 0.2, so 0.125 wins.
TEST(SpinDensity, GridStepAndSizes) {
  EXPECT_FLOAT_EQ(sd::Grid_Step({5.0f, 6.0f, 7.0f}, {0, 0, 0}), 0.2f);
  EXPECT_FLOAT_EQ(sd::Grid_Step({5.0f, 6.0f, 12.8f}, {0, 0, 64}), 0.2f);
  EXPECT_FLOAT_EQ(sd::Grid_Step({5.0f, 6.0f, 12.8f}, {10, 0, 64}), 0.2f);
  EXPECT_FLOAT_EQ(sd::Grid_Step({5.0f, 6.0f, 12.8f}, {40, 0, 64}), 0.125f);
  struct Case {
    float L, step;
    int hmax, m;
  };
  // The size has to cover L / step points and exceed twice hmax. 12.8 / 0.2 = 64 just fits, 13 /
  // 0.2 = 65 moves on to 128, and hmax 32 does too because 64 is not above 2 * 32. A short axis
  // still gets 64 points, and 128 is the ceiling even where 5000 points or hmax 70 would ask for
  // more.
  for (const Case& c : {Case{12.8f, 0.2f, -1, 64}, Case{13.0f, 0.2f, -1, 128}, Case{1000.0f, 0.2f, -1, 128},
                        Case{2.0f, 0.2f, 3, 64}, Case{2.0f, 0.2f, 32, 128}, Case{2.0f, 0.2f, 70, 128},
                        Case{3.0f, 0.2f, 0, 64}}) {
    EXPECT_EQ(sd::Axis_Grid_Size(c.L, c.step, c.hmax), c.m) << c.L << " " << c.hmax;
  }
}

// A small phase with one MPOL atom (Nd3+ <j0>) in the given group and cell.
void Small_Phase(const std::string& symbol, float a) {
  // The job is reset first, since the settings below would otherwise be lost, and the reflection
  // limit is set before the arrays are allocated.
  sf_test::Fresh_Job();
  Run_Dimensions::MaxREFLX = 2000;
  Run_Dimensions::Allocate_Arrays();
  sf_test::Set_Phase(1, symbol, {a, a * 1.1f, a * 1.2f});
  Phase(1).Nat = 1;
  orbital_test::Make_Atom(1, "MPOL", {{1, 0.11f}, {2, 0.23f}, {3, 0.37f}, {4, 0.3f}, {5, 1.0f}, {19, 1.0f}});
  orbital_test::Give_Nd3_Species(1, 3);
  Engine_State::Atom_Species(1)[0][0] = -2;
}

std::vector<std::string> Screen_Lines;
// Collects what Run_IO sends to the screen. The vector outlives a test, so each user clears it
// before installing the hook and takes the hook out afterwards.
void Capture(std::string_view text) { Screen_Lines.emplace_back(text); }

TEST(SpinDensity, MapMatchesDirectSumAndFilesHaveTheirLayouts) {
  const std::string dir = test_scratch::Path("map");
  std::filesystem::create_directories(dir);
  const auto cwd = std::filesystem::current_path();
  // do_fft_Helvorin.inf goes to the current directory, not to the Job_Code path, so the test moves
  // into its scratch directory. It moves back before the first ASSERT, because a failed ASSERT
  // returns at once and would leave later tests there.
  std::filesystem::current_path(dir);
  Small_Phase("P -1", 2.6f);
  Run_IO::Job_Code = dir + "/nd";
  sd::Write_Spin_Density_Map(1, 1, 0, 1);
  std::filesystem::current_path(cwd);

  const auto& refs = sd::Map.Reflections;
  ASSERT_GT(refs.size(), 50u);
  // The list: one line per reflection, phases 0 or 180 for a centric phase.
  const auto lines = engine_test::File_Lines(dir + "/nd_dens.fou");
  ASSERT_EQ(lines.size(), refs.size());
  for (std::size_t i : {std::size_t(0), refs.size() / 2, refs.size() - 1}) {
    const auto& r = refs[i];
    EXPECT_EQ(lines[i], platform::Format("(3I4,3F12.4)", r.Entry.H, r.Entry.Fo, r.Entry.Fc, r.Phase_Deg));
    EXPECT_TRUE(r.Phase_Deg == 0.0f || std::abs(r.Phase_Deg - 180.0f) < 1e-3f);
  }
  EXPECT_TRUE(std::filesystem::exists(dir + "/do_fft_Helvorin.inf"));

  // The direct sum: every reflection under every operator, folded, the last coefficient of a
  // point kept, each with its Friedel mate.
  const auto& ph = Phase(1);
  const double V = ph.Phase_Cell_Record.Cell_Volume;
  std::map<std::array<int, 3>, std::complex<double>> coeff;
  for (const auto& r : refs) {
    // The coefficient per unit volume. An operator (R, t) carries h to h R and multiplies F by
    // exp(-2 pi i h.t), which the loop below builds term by term.
    const std::complex<double> F = std::complex<double>(r.A, r.B) / V;
    for (const auto& op : ph.Phase_Space_Group.Operators) {
      std::array<int, 3> hs{};
      for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k) hs[std::size_t(c)] += r.Entry.H[std::size_t(k)] * op.Rotation[std::size_t(k)][std::size_t(c)];
      double th = 0;
      for (int k = 0; k < 3; ++k) th += op.Translation[std::size_t(k)] * r.Entry.H[std::size_t(k)];
      std::complex<double> c = F * std::polar(1.0, -2 * 3.141592653589793 * th);
      // Keeps one index of each Friedel pair: l > 0, then h > 0 on l = 0, then k > 0 on the
      // remaining axis. The density is real, so the mate has the conjugate coefficient: (1, 2, -1)
      // is stored as (-1, -2, 1) with c conjugated.
      if (hs[2] < 0 || (hs[2] == 0 && hs[0] < 0) || (hs[2] == 0 && hs[0] == 0 && hs[1] < 0)) {
        for (int& x : hs) x = -x;
        c = std::conj(c);
      }
      // Assigned, not added. In P -1 the identity and the inversion fold to the same index with
      // the same value, and a sum would count that reflection twice.
      coeff[hs] = c;
    }
  }
  const auto m = sd::Map.Grid;
  EXPECT_EQ(m, (std::array<int, 3>{64, 64, 64}));
  // RHO was released; the grid file holds it: read it back.
  std::ifstream in(dir + "/nd_dens.pgrid", std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t n = std::size_t(m[0]) * std::size_t(m[1]) * std::size_t(m[2]);
  // Guards the backward offsets below: with fewer bytes, values - 40 would wrap around or land
  // outside the file.
  ASSERT_GT(bytes.size(), 4 * n + 40);
  // The density fills the last 4 n bytes. Header fields are addressed backwards from there, so the
  // length of the text in front does not matter.
  const std::size_t values = bytes.size() - 4 * n;
  // memcpy reads the four bytes at whatever alignment they have in the file, in the byte order of
  // the machine.
  auto int_at = [&](std::size_t pos) {
    std::int32_t x;
    std::memcpy(&x, &bytes[pos], 4);
    return x;
  };
  auto float_at = [&](std::size_t pos) {
    float x;
    std::memcpy(&x, &bytes[pos], 4);
    return x;
  };
  EXPECT_EQ(int_at(values - 40), 64);
  EXPECT_EQ(int_at(values - 36), 64);
  EXPECT_EQ(int_at(values - 32), 64);
  EXPECT_EQ(int_at(values - 28), int(n));
  EXPECT_FLOAT_EQ(float_at(values - 24), 2.6f);
  EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("Spin Density Generated by Helvorin"), std::string::npos);
  double biggest = 0;
  for (const auto& [i, j, k] : {std::array<int, 3>{0, 0, 0}, {7, 20, 41}, {33, 5, 60}, {63, 63, 1}, {10, 40, 22}}) {
    const double x[3] = {double(i) / m[0], double(j) / m[1], double(k) / m[2]};
    double rho = 0;
    // Each stored coefficient and its mate add up to twice the real part, so the half space is
    // enough for the sum.
    for (const auto& [h, c] : coeff) {
      const double arg = -2 * 3.141592653589793 * (h[0] * x[0] + h[1] * x[1] + h[2] * x[2]);
      rho += 2 * (c * std::polar(1.0, arg)).real();
    }
    // The first axis runs fastest. Point (7, 20, 41) is value 7 + 64 * (20 + 64 * 41) = 169223,
    // four bytes each.
    const float grid = float_at(values + 4 * (std::size_t(i) + std::size_t(m[0]) * (std::size_t(j) + std::size_t(m[1]) * std::size_t(k))));
    EXPECT_NEAR(grid, rho, 1e-4 + 1e-4 * std::abs(rho)) << i << " " << j << " " << k;
    biggest = std::max(biggest, std::abs(rho));
  }
  // Without this an all-zero grid and an all-zero sum would agree and pass.
  EXPECT_GT(biggest, 1e-3);
}

TEST(SpinDensity, CoefficientsBeyondTheGridAreLeftOutAndCounted) {
  const std::string dir = test_scratch::Path("reach");
  std::filesystem::create_directories(dir);
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  Small_Phase("P 1", 5.0f);
  sd::Map.Phase = 1;
  sd::Map.Grid = {64, 64, 64};
  // The map is filled by hand and the transform called directly, which gives control over the
  // indices. On 64 points h = 40 lies past half the grid, while (2, -3, 0) fits.
  sd::Map.Reflections.assign(2, sd::Map_Reflection{});
  sd::Map.Reflections[0].Entry.H = {40, 0, 1};
  sd::Map.Reflections[1].Entry.H = {2, -3, 0};
  for (auto& r : sd::Map.Reflections) r.A = 1.0f;
  Screen_Lines.clear();
  Run_IO::Screen_Line_Form = Capture;
  const bool ok = sd::Spin_Density_FFT();
  Run_IO::Screen_Line_Form = nullptr;
  std::filesystem::current_path(cwd);
  ASSERT_TRUE(ok);
  ASSERT_EQ(Screen_Lines.size(), 1u);
  EXPECT_NE(Screen_Lines[0].find("       1 coefficients beyond"), std::string::npos);
  // Only (2, -3, 0) and its mate: a pure cosine of amplitude 2 A / V.
  const float V = Phase(1).Phase_Cell_Record.Cell_Volume;
  EXPECT_NEAR(sd::Map.RHO(1, 1, 1), 2.0f / V, 1e-6);
  const double x = 5.0 / 64, y = 9.0 / 64;
  // RHO counts from 1, so element (6, 10, 1) is the point 5/64, 9/64, 0.
  EXPECT_NEAR(sd::Map.RHO(6, 10, 1), 2.0 / V * std::cos(2 * 3.141592653589793 * (2 * x - 3 * y)), 1e-6);
  // The work file: one line per reflection and operator, then the real parts ten a line.
  const auto lines = engine_test::File_Lines(dir + "/do_fft_Helvorin.inf");
  // 64^3 = 262144 values make 26214 full lines and one of four. The two lines in front show that
  // the left-out reflection is still listed.
  ASSERT_EQ(lines.size(), 2u + 64u * 64u * 64u / 10u + 1u);
  EXPECT_EQ(lines[1], platform::Format("(3I4,1X,4F12.4)", std::array<int, 3>{2, -3, 0}, 1.0f, 0.0f, 1.0f / V, 0.0f));
}

TEST(SpinDensity, UnopenableListIsReportedWithItsName) {
  const std::string dir = test_scratch::Path("blocked");
  // A directory under the list's own name makes opening it for writing fail on any platform.
  std::filesystem::create_directories(dir + "/nd_dens.fou");
  Small_Phase("P 1", 5.0f);
  Run_IO::Job_Code = dir + "/nd";
  Screen_Lines.clear();
  Run_IO::Screen_Line_Form = Capture;
  sd::Write_Spin_Density_Map(1, 1, 0, 1);
  Run_IO::Screen_Line_Form = nullptr;
  ASSERT_EQ(Screen_Lines.size(), 1u);
  EXPECT_NE(Screen_Lines[0].find(dir + "/nd_dens.fou"), std::string::npos);
  // The failed list ends the job before the grid file is started.
  EXPECT_FALSE(std::filesystem::exists(dir + "/nd_dens.pgrid"));
}

}  // namespace

}  // namespace spin_density_test
