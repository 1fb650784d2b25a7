// The propagation-vector search by stages: metric and parents, the grid with the tolerance
// question, the retention of the best vectors, the report, and a whole run on peaks that
// are satellites of a known vector.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "platform/format.h"
#include "platform/units.h"
#include "tools/supercell/supercell_var.h"
#include "tools/supercell/tests/test_support.h"
#include "tools/supercell/window_module.h"

namespace k_search_test {

namespace sv = supercell_var;
using supercell_test::Read_Lines;
using supercell_test::Split_Lines;
using supercell_test::Write_File;

namespace {

// What one stage left behind. The status stays 0 when the stage returns normally and takes the
// value carried by Tool_Stop when the stage ends the program.
struct Output {
  int status = 0;
  std::vector<std::string> window, report;
};

// Runs a stage with the given typed answers, collecting the window and the report.
template <class F>
Output Run_Stage(F stage, const std::string& answers = "") {
  // The answers go through a file opened as the standard input unit, so an empty string means end
  // of input at the first question. The report unit is replaced on each call, so line indices
  // count from the start of this stage's report.
  const std::string in = test_scratch::Path("answers"), sup = test_scratch::Path("stage.sup");
  Write_File(in, answers);
  platform::Open_Unit(platform::Stdin_Unit, in, {platform::File_Status::Old, platform::File_Action::Read});
  platform::Open_Unit(sv::Report_Unit, sup, {platform::File_Status::Replace, platform::File_Action::Write});
  window_module::Open_Main_Window(false);
  Output out;
  // With the window not opened as a real one, its lines go to the standard output, which is where
  // they are collected.
  testing::internal::CaptureStdout();
  try {
    stage();
  } catch (const sv::Tool_Stop& s) {
    out.status = s.status;
  }
  out.window = Split_Lines(testing::internal::GetCapturedStdout());
  // The unit is closed before the file is read back, so that no report line is still waiting in a
  // buffer.
  platform::Close_Unit(sv::Report_Unit);
  out.report = Read_Lines(sup);
  return out;
}

// Resets the whole shared state before it fills in the cell and the peaks, so a test must set
// Latt, Kran, Harm and the like after this call or lose them. Each peak gets the same tolerance,
// and the number of peaks must stay within the fixed arrays.
void Set_Cell(std::array<float, 6> cell, std::vector<float> sobs, float err) {
  sv::Reset_State();
  sv::Cell = cell;
  sv::NOBS = static_cast<int>(sobs.size());
  for (int i = 0; i < sv::NOBS; ++i) {
    sv::Sobs[i] = sobs[i];
    sv::Err[i] = err;
  }
}

// Gives the 1-based place in the parent list, with 0 for a triple that is not there.
int Position_Of(std::array<int, 3> t) {
  for (int j = 0; j < sv::NRef; ++j)
    if (sv::Hkl[j] == t) return j + 1;
  return 0;
}

}  // namespace

// With a* = 0.2 the largest S of 0.5 reaches 2.5 steps, cut to 2, so the box has 5 x 5 x 5 = 125
// triples before centring. The expected counts are those left by each condition. For h+k+l even,
// 27 triples are all even and 36 have two odd indices, together 63. For -h+k+l divisible by 3 the
// count is 1 + 8 + 8 + 24 = 41.
TEST(KSearch, CubicParentsByCentring) {
  const struct {
    int latt, count;
  } cases[] = {{1, 125}, {4, 63}, {3, 35}, {5, 65}, {2, 41}, {0, 125}, {6, 125}};
  for (const auto& c : cases) {
    // The largest S decides the box, also when it is not the last peak.
    Set_Cell({5, 5, 5, 90, 90, 90}, {0.5f, 0.3f}, 0.01f);
    sv::Latt = c.latt;
    Output out = Run_Stage([] {
      sv::K_Metric();
      sv::K_Parents();
    });
    EXPECT_NEAR(sv::KCell[0], 0.2f, 1e-6);
    EXPECT_EQ(sv::HKLmax, (std::array<int, 3>{2, 2, 2}));
    EXPECT_EQ(sv::NRef, c.count) << c.latt;
    EXPECT_EQ(out.report[1], " => Calculated H,K,L(MAX) =  2  2  2");
    char line[80];
    std::snprintf(line, sizeof line, " => Total number of generated parent reflections: %5d", c.count);
    EXPECT_EQ(out.report[2], line);
    // The count alone would not show that the right triples were kept, so the two sum conditions
    // are also checked on the triples themselves.
    for (int j = 0; j < sv::NRef; ++j) {
      const auto& t = sv::Hkl[j];
      if (c.latt == 4) {
        EXPECT_EQ((t[0] + t[1] + t[2]) % 2, 0);
      }
      if (c.latt == 2) {
        EXPECT_EQ((-t[0] + t[1] + t[2]) % 3, 0);
      }
    }
  }
  Set_Cell({5, 5, 5, 90, 90, 90}, {0.5f}, 0.01f);
  sv::Latt = 1;
  Run_Stage([] {
    sv::K_Metric();
    sv::K_Parents();
  });
  EXPECT_EQ(sv::Hkl[0], (std::array<int, 3>{-2, -2, -2}));
  EXPECT_EQ(sv::Hkl[124], (std::array<int, 3>{2, 2, 2}));
  // With h slowest and l fastest, 0 0 0 has 2 x 25 + 2 x 5 + 2 = 62 triples before it. The order
  // matters beyond this test, since matching keeps the first matches in list order.
  EXPECT_EQ(Position_Of({0, 0, 0}), 63);

  // No peaks: the box holds 0 0 0 alone.
  Set_Cell({5, 5, 5, 90, 90, 90}, {}, 0.01f);
  Run_Stage([] {
    sv::K_Metric();
    sv::K_Parents();
  });
  EXPECT_EQ(sv::NRef, 1);

  // A box of more than 50000 triples keeps the first 50000 in generation order.
  Set_Cell({40, 40, 40, 90, 90, 90}, {1.01f}, 0.01f);
  Output out = Run_Stage([] {
    sv::K_Metric();
    sv::K_Parents();
  });
  // The full box would hold 81 x 81 x 81 = 531441 triples, far beyond the 50000 kept.
  EXPECT_EQ(sv::HKLmax, (std::array<int, 3>{40, 40, 40}));
  EXPECT_EQ(sv::NRef, 50000);
  // 81 x 81 triples per h: the 50000th has h = -40 + 7 and is the 4073rd of that plane.
  EXPECT_EQ(sv::Hkl[49999], (std::array<int, 3>{-33, 10, -18}));
  EXPECT_EQ(out.report[2], " => Total number of generated parent reflections: 50000");
}

TEST(KSearch, MetricIsTheInverseOfTheDirectMetric) {
  // No angle is 90 degrees and no two edges are equal, so all six components differ from zero and
  // a swapped pair would show. A cubic cell would hide both.
  Set_Cell({4.1f, 5.3f, 6.7f, 77.0f, 83.0f, 101.0f}, {0.4f}, 0.01f);
  Run_Stage([] { sv::K_Metric(); });
  const double d2r = M_PI / 180.0;
  double a = 4.1, b = 5.3, c = 6.7;
  double ca = std::cos(77 * d2r), cb = std::cos(83 * d2r), cg = std::cos(101 * d2r);
  double G[3][3] = {{a * a, a * b * cg, a * c * cb}, {a * b * cg, b * b, b * c * ca}, {a * c * cb, b * c * ca, c * c}};
  // Inverse by cofactors.
  double det = G[0][0] * (G[1][1] * G[2][2] - G[1][2] * G[2][1]) - G[0][1] * (G[1][0] * G[2][2] - G[1][2] * G[2][0]) +
               G[0][2] * (G[1][0] * G[2][1] - G[1][1] * G[2][0]);
  // The cyclic indices carry the sign of the cofactor, so no separate factor of -1 is needed. For
  // i = 0, j = 1 the expression is G[2][1] G[0][2] - G[2][2] G[0][1].
  auto inv = [&](int i, int j) {
    int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
    return (G[r0][c0] * G[r1][c1] - G[r0][c1] * G[r1][c0]) / det;
  };
  EXPECT_NEAR(sv::g11, inv(0, 0), 1e-6);
  EXPECT_NEAR(sv::g22, inv(1, 1), 1e-6);
  EXPECT_NEAR(sv::g33, inv(2, 2), 1e-6);
  // The mixed components are the plain tensor elements, not doubled; whoever computes S from them
  // must supply the factor 2.
  EXPECT_NEAR(sv::g12, inv(0, 1), 1e-6);
  EXPECT_NEAR(sv::g13, inv(0, 2), 1e-6);
  EXPECT_NEAR(sv::g23, inv(1, 2), 1e-6);
}

TEST(KSearch, HexagonalLimitsAndDivisions) {
  Set_Cell({4, 4, 6, 90, 90, 120}, {0.5f, 0.9f}, 0.01f);
  sv::Latt = 6;
  Output out = Run_Stage(
      [] {
        sv::K_Metric();
        sv::K_Grid();
      },
      "n\n");
  // For gamma = 120 the reciprocal edge is 1 / (4 sin 120) = 0.28868, not 1/4, and the reciprocal
  // angle is 60 degrees, whose sine is the 0.86603 expected below.
  EXPECT_NEAR(sv::KCell[0], 0.28868, 5e-6);
  EXPECT_NEAR(sv::KCell[2], 0.16667, 5e-6);
  EXPECT_NEAR(sv::KSin[2], 0.86603, 5e-6);
  EXPECT_NEAR(sv::KSin[0], 1.0, 1e-6);
  // The largest S, 0.9, covers 0.9 / 0.16667 = 5.4 steps along c*, cut to 5.
  EXPECT_EQ(sv::HKLmax, (std::array<int, 3>{3, 3, 5}));
  // The divisions fit the reciprocal edge over the tolerance, taken to a whole number, plus one:
  // 28.9 gives 29 + 1 = 30 along a* and b*, and 16.7 gives 17 + 1 = 18 along c*.
  EXPECT_EQ(sv::Nkx, 30);
  EXPECT_EQ(sv::Nky, 30);
  EXPECT_EQ(sv::Nkz, 18);
}

TEST(KSearch, AutomaticGridBounds) {
  const struct {
    int latt, kpar, kx0;
    // These are the last grid indices, not numbers of points: the index starts at 0, so the points
    // are (nx+1)(ny+1)(nz+1). Of 21 divisions, lattice code 1 walks 0 to 11, a little over half,
    // giving 12 x 12 x 12 = 1728, while code 4 walks 0 to 21, giving 22 x 22 x 22 = 10648. Kpar =
    // 1 leaves a line of 12 points and Kx0 = 1 a plane of 144.
    int nx, ny, nz;
    long long npts;
  } cases[] = {{1, 0, 0, 11, 11, 11, 1728}, {4, 0, 0, 21, 21, 21, 10648}, {1, 1, 0, 11, 0, 0, 12}, {1, 0, 1, 0, 11, 11, 144}};
  for (const auto& c : cases) {
    Set_Cell({5, 5, 5, 90, 90, 90}, {0.5f}, 0.01f);
    sv::Latt = c.latt;
    sv::Kpar = c.kpar;
    sv::Kx0 = c.kx0;
    Output out = Run_Stage(
        [] {
          sv::K_Metric();
          sv::K_Grid();
        },
        "n\n");
    ASSERT_EQ(out.status, 0);
    // A condition on k shortens the walk but leaves the divisions as they are, so the step size
    // does not change.
    EXPECT_EQ(sv::Nkx, 21);
    EXPECT_EQ((std::array<int, 3>{sv::nx, sv::ny, sv::nz}), (std::array<int, 3>{c.nx, c.ny, c.nz}));
    EXPECT_EQ(sv::Npts, c.npts);
    char line[80];
    std::snprintf(line, sizeof line, " => The number of points is %10lld for tolerance 0.0100", c.npts);
    EXPECT_EQ(out.window[0], line);
    EXPECT_EQ(out.window[1], " => Do you want to chage the tolerance? (y/n):");
    std::snprintf(line, sizeof line, " =>  Total number of points in the grid :%8lld", c.npts);
    EXPECT_EQ(out.window[2], line);
    const std::vector<std::string> report = {
        "",
        " => Brillouin Zone divided in       21 steps along a*",
        " => Brillouin Zone divided in       21 steps along b*",
        " => Brillouin Zone divided in       21 steps along c*",
        "",
        "",
        line,
        "",
    };
    // The first two report lines come before the grid's part, so the comparison starts at index 2.
    // The last text built in the buffer serves both the window and the report.
    EXPECT_EQ(std::vector<std::string>(out.report.begin() + 2, out.report.begin() + 10), report);
  }
}

TEST(KSearch, ToleranceDialogue) {
  // Each call starts from a reset state, so a tolerance typed in one dialogue cannot carry over to
  // the next.
  auto run = [](const std::string& answers) {
    Set_Cell({5, 5, 5, 90, 90, 90}, {0.5f}, 0.01f);
    sv::Latt = 1;
    sv::Tol = 0.1f;
    return Run_Stage(
        [] {
          sv::K_Metric();
          sv::K_Grid();
        },
        answers);
  };
  // All of these leave the tolerance as it is. An answer of y after a blank counts as no, and so
  // does an empty line. The window then holds three lines: the count, the question and the total.
  for (const char* answers : {"n\n", "N\n", " y\n", "\n"}) {
    Output out = run(answers);
    EXPECT_EQ(out.status, 0) << answers;
    EXPECT_EQ(out.window.size(), 3u) << answers;
  }
  // The empty line after y is passed over while a number is awaited, so the prompt appears once
  // and 0.02 is read from the line after it.
  Output out = run("y\n\n0.02\nn\n");
  ASSERT_EQ(out.status, 0);
  EXPECT_EQ(out.window[2], " => New tolerance in (1/Angstroms):");
  // With 0.02 there are 0.2 / 0.02 + 1 = 11 divisions, the index runs from 0 to 6, and 7 x 7 x 7 =
  // 343.
  EXPECT_EQ(out.window[3], " => The number of points is        343 for tolerance 0.0200");
  EXPECT_EQ(sv::Nkx, 11);
  EXPECT_FLOAT_EQ(sv::Tol, 0.02f);
  EXPECT_FLOAT_EQ(sv::Err[0], 0.01f);  // matching keeps the tolerances of the peaks

  // A tolerance of zero is asked again.
  out = run("y\n0\n0.02\nn\n");
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(out.window[3], " => New tolerance in (1/Angstroms):");

  // Input that ends at the question, input that ends at the number, and text that is no number
  // each stop the run with a non-zero status instead of asking forever.
  for (const char* answers : {"", "y\n", "y\nabc\n"}) {
    out = run(answers);
    EXPECT_NE(out.status, 0) << answers;
  }
}

TEST(KSearch, RangesGrid) {
  Set_Cell({5, 5, 5, 90, 90, 90}, {0.5f}, 0.01f);
  sv::Kran = 1;
  sv::Kxmin = 0, sv::Kxmax = 0.5f, sv::Nkx = 10;
  // Equal limits give a single point at index 0 although one division is asked for, so the grid
  // has 11 x 1 x 5 = 55 points. With Kran = 1 no tolerance is asked and K_Metric is not needed
  // before K_Grid.
  sv::Kymin = sv::Kymax = 0.25f, sv::Nky = 1;
  sv::Kzmin = 0, sv::Kzmax = 1, sv::Nkz = 4;
  Output out = Run_Stage([] { sv::K_Grid(); });
  ASSERT_EQ(out.status, 0);
  EXPECT_EQ(sv::Npts, 55);
  const std::vector<std::string> expected = {
      "",
      " =>  Total number of points in the grid :      55",
      "",
      "     I from    0 to   10  for (Kxmin, Kxmax) = (  0.0000  0.5000)",
      "     J from    0 to    0  for (Kymin, Kymax) = (  0.2500  0.2500)",
      "     K from    0 to    4  for (Kzmin, Kzmax) = (  0.0000  1.0000)",
      "",
  };
  EXPECT_EQ(out.report, expected);
  EXPECT_EQ(out.window, std::vector<std::string>{" =>  Total number of points in the grid :      55"});

  // A grid of 10^9 points and more widens the count's field instead of filling it with stars.
  sv::Kymax = 1;
  // Now 1001 x 1001 x 1001 = 1003003001 points, ten digits in a field meant for eight.
  sv::Nkx = sv::Nky = sv::Nkz = 1000;
  out = Run_Stage([] { sv::K_Grid(); });
  EXPECT_EQ(out.window, std::vector<std::string>{" =>  Total number of points in the grid :1003003001"});

  // The divisions divide the range to give each component, so zero is refused with status 1 before
  // the grid is used.
  sv::Nkx = 0;
  out = Run_Stage([] { sv::K_Grid(); });
  EXPECT_EQ(out.status, 1);
  EXPECT_EQ(out.window.back(), " => Error: the number of divisions along a* must be at least 1 ... press <enter> to close");
}

// The list starts filled with entries of R = 30, which is why a trial has to beat that figure to
// enter, whatever Rmax allows. Acceptance is separate: a trial counts as accepted and is reported
// when its R is at most Rmax.
TEST(KSearch, RetentionOfTrials) {
  Set_Cell({5, 5, 5, 90, 90, 90}, {0.5f}, 0.01f);
  sv::Nsol = 4;
  sv::Rmax = 40;
  Output out = Run_Stage([] {
    sv::K_Solution_List();
    // Traced through: vector 3 ties with vector 1 and goes before it, and vector 4 ties with
    // vector 2 and goes behind. Vector 5 at 35 and vector 6 at 40 are accepted but not kept.
    // Vector 7 at 40.5 exceeds Rmax. Vector 8 at 15 enters third and pushes vector 4 off the end
    // of the four.
    const float trials[][2] = {{1, 10}, {2, 20}, {3, 10}, {4, 20}, {5, 35}, {6, 40}, {7, 40.5f}, {8, 15}};
    for (const auto& t : trials) {
      ++sv::Nindexed;
      sv::K_Consider({t[0], 0, 0}, t[1], 0);
    }
  });
  // Equal to the best goes first; equal to a later entry goes behind it; above 30 is not kept.
  const float kx[] = {3, 1, 8, 2};
  const float r[] = {10, 10, 15, 20};
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(sv::K_List[s].k[0], kx[s]) << s;
    EXPECT_EQ(sv::K_List[s].R, r[s]) << s;
  }
  // Seven of the eight trials are accepted, and the report has one line for each of them,
  // including those that did not enter the list.
  EXPECT_EQ(sv::Naccepted, 7);
  EXPECT_EQ(sv::R_best, 10.0f);
  EXPECT_EQ(out.report.size(), 7u);
  EXPECT_EQ(out.report[5], "  Solution:     6   k =( 6.0000 0.0000 0.0000)    R-Factor:  40.0000");

  // A length of 0 behaves like a length of 1. Vector 2 ties with vector 1 and replaces it, and the
  // second place keeps its initial 30 because nothing is moved down past the end. All three trials
  // still count as accepted.
  for (int nsol : {1, 0}) {
    sv::Nsol = nsol;
    // Set_Cell is not called again inside this loop, so the counter has to be cleared by hand.
    sv::Naccepted = 0;
    Run_Stage([] {
      sv::K_Solution_List();
      sv::K_Consider({1, 0, 0}, 12, 0);
      sv::K_Consider({2, 0, 0}, 12, 0);
      sv::K_Consider({3, 0, 0}, 13, 0);
    });
    EXPECT_EQ(sv::K_List[0].k[0], 2.0f);
    EXPECT_EQ(sv::K_List[1].R, 30.0f);
    EXPECT_EQ(sv::Naccepted, 3);
  }

  // Nsol beyond the capacity of the list is used as 6000.
  sv::Nsol = 7000;
  out = Run_Stage([] { sv::K_Solution_List(); });
  // The limit is written back into Nsol itself, so later loops over the list stay within its 6000
  // entries.
  EXPECT_EQ(sv::Nsol, 6000);
  EXPECT_EQ(out.window[0], " => The list of solutions is limited to 6000 entries");
}

TEST(KSearch, ReportLines) {
  // The results are put straight into the shared state without any scan, so each printed number
  // can be traced to one assignment here.
  Set_Cell({5, 5, 5, 90, 90, 90}, {0.25f, 0.45f}, 0.01f);
  sv::Tth[0] = 22.21f;
  sv::Tth[1] = 40.5f;
  sv::Lambda = 1.5406f;
  // Three rows are asked for but one is filled; the other two are printed as a zero vector with R
  // = 30.
  sv::Nsol = 3;
  sv::Harm = -2;
  sv::NRef = 2;
  sv::Hkl[0] = {1, -1, 0};
  sv::Hkl[1] = {0, 0, 2};
  sv::Naccepted = 1;
  sv::R_best = 1.25f;
  sv::K_List[0] = {{-0.25f, 0, 0.5f}, 1.25f};
  // Peak 1 by the vector's satellite of parent 1, peak 2 by both orders: the harmonic shows.
  sv::Best_Nmatch[0] = 1;
  sv::Best_Match_List[0][0] = 0;
  sv::Best_Nmatch[1] = 2;
  sv::Best_Match_List[1][0] = 1;
  // Match indices count the satellites of k first and those of the harmonic after them. With two
  // parents, index 3 is the harmonic of parent 3 - 2 = 1, counted from 0, which is 0 0 2, and so
  // the row shows n = -2.
  sv::Best_Match_List[1][1] = 3;
  sv::Best_Scal[0] = 0.25f;
  sv::Best_Scal[3] = 0.45f;
  Output out = Run_Stage([] { sv::K_Report(); });
  // 114.59156 is 2 x 180 / pi, turning the arcsine into 2theta in degrees. The casts to float
  // repeat the single precision of the report, so the last printed digit agrees.
  float t1 = 114.59156f * std::asin(static_cast<float>(0.5 * 1.5406f * 0.25f));
  float t2 = 114.59156f * std::asin(static_cast<float>(0.5 * 1.5406f * 0.45f));
  char row1[100], row2[100];
  std::snprintf(row1, sizeof row1, "     1 -1  0   1      0.2500      0.2500    %8.4f     22.2100    %8.4f", t1, 22.21f - t1);
  std::snprintf(row2, sizeof row2, "     0  0  2  -2      0.4500      0.4500    %8.4f     40.5000    %8.4f", t2, 40.5f - t2);
  // The fixed-width fields decide some odd-looking text: Kx=-.2500 has no room for a leading zero
  // in six places. The harmonic is -2 times k, and -2 times zero prints as -0.0000.
  const std::vector<std::string> expected = {
      "",
      " => List of the best  3 solutions for  2 satellites",
      "",
      "     Kx        Ky        Kz       R-factor ",
      "   -0.2500    0.0000    0.5000      1.2500",
      "    0.0000    0.0000    0.0000     30.0000",
      "    0.0000    0.0000    0.0000     30.0000",
      "",
      " => List of satellites (hkl)+(Kx,Ky,Kz) for the best solution:",
      "",
      "            Kx=-.2500     Ky=0.0000     Kz=0.5000",
      "",
      "     H  K  L   n     D*(cal)     D*(obs)    2Th(cal)    2Th(obs)  2Th(obs-cal) ",
      "     " + std::string(73, '-') + " ",
      row1,
      row2,
      "",
      " =>  Best R-factor:  1.2500 %  for propagation vector: ",
      "                                   k  = ( -0.2500  0.0000  0.5000) ",
      "     and its harmonic of order -2, kn = (  0.5000 -0.0000 -1.0000) ",
  };
  EXPECT_EQ(out.report, expected);
  EXPECT_EQ(std::string(row1).size(), 76u);
  // The window shows this heading without the trailing blank that the report line carries.
  EXPECT_EQ(out.window[2], "     Kx        Ky        Kz       R-factor");

  // Accepted trials that never reached the list: the rows name no satellite.
  sv::Best_Nmatch.fill(0);
  sv::Harm = 0;
  out = Run_Stage([] { sv::K_Report(); });
  // Without a match the row falls back to 0 0 0 with order 1 and a calculated value of zero, so
  // the difference equals the whole observed angle of 22.2100.
  EXPECT_EQ(out.report[14], "     0  0  0   1      0.0000      0.2500      0.0000     22.2100     22.2100");
  // With Harm = 0 the vector is the last line, and no line for a harmonic follows it.
  EXPECT_EQ(out.report.back(), "                                   k  = ( -0.2500  0.0000  0.5000) ");

  // The number of accepted trials alone decides that there is no solution, even though the list
  // and R_best still hold values. The message quotes the grid tolerance Tol, here 0.02, not the
  // 0.01 of the peaks.
  sv::Naccepted = 0;
  sv::Tol = 0.02f;
  out = Run_Stage([] { sv::K_Report(); });
  EXPECT_EQ(out.window, std::vector<std::string>{" => No solution found within the given tolerance: Error < 0.02000"});
  EXPECT_EQ(out.report, std::vector<std::string>{" => No solution found within the given tolerance: Error < 0.02000"});
}

TEST(KSearch, HarmonicWithManyParents) {
  // More than 25000 parents with a harmonic: two satellites per parent still fit.
  Set_Cell({30, 30, 30, 90, 90, 90}, {0.5f, 0.52f}, 0.01f);
  sv::Latt = 1;
  sv::Harm = 1;
  sv::Kran = 1;
  sv::Nkx = sv::Nky = sv::Nkz = 1;
  // Both limits are zero on all three axes, so the grid is the single point k = 0.
  sv::Kxmax = sv::Kymax = sv::Kzmax = 0;
  sv::Rmax = 10;
  sv::Nsol = 2;
  Output out = Run_Stage([] {
    sv::K_Metric();
    sv::K_Parents();
    sv::K_Solution_List();
    sv::K_Grid();
    sv::K_Scan();
  });
  ASSERT_EQ(out.status, 0);
  // The box reaches 15 each way, 0.52 x 30 = 15.6 cut to 15, which gives 31 x 31 x 31 = 29791
  // parents and 59582 satellites, more than the 50000 parents a list may hold.
  EXPECT_EQ(sv::NRef, 29791);
  // The harmonic half starts at index NRef, so its last entry and the last entry of the first half
  // belong to the same parent. At k = 0 both lie on it.
  EXPECT_EQ(sv::Scal[2 * sv::NRef - 1], sv::Scal[sv::NRef - 1]);
  // k = 0 puts every satellite on its parent.
  EXPECT_EQ(sv::Naccepted, 1);
  EXPECT_LT(sv::R_best, 0.2f);
  // The comparison stops before the digits of the R-factor, which depend on rounding; the next
  // check still fixes the length of the whole line.
  EXPECT_EQ(out.window.back().substr(0, 51), " 100.00%  S:    1 k =( 0.0000 0.0000 0.0000)  R-F: ");
  EXPECT_EQ(out.window.back().size(), 77u);
}

// The scan passes over the points that no satellite set can index without computing them;
// it must index exactly the points that computing every satellite of every point indexes, in
// the same order.  The reference walks the whole grid with the satellites computed from the
// metric as the scan defines them, on cells and conditions that index many points near the
// tolerances' edges: cubic P and I with a harmonic, hexagonal, a monoclinic cell, the
// equal-component conditions, a plane of the grid, and a ranges grid with an origin off zero.
TEST(KSearch, ScanIndexesExactlyThePointsOfTheFullWalk) {
  struct Case {
    const char* what;
    std::array<float, 6> cell;
    std::vector<float> sobs;
    float err;
    int latt, harm;
    std::array<int, 6> conditions;  // Kxy, Kyz, Kxz, Kx0, Ky0, Kz0
    bool ranges;
  };
  // The peaks belong to simple vectors, so many grid points near them are indexed. In the first
  // case 0.1, 0.2236 and 0.3 are 0.5/5, sqrt(1.25)/5 and 1.5/5, the satellites of k = (1/2, 0, 0).
  const Case cases[] = {
      {"cubic P", {5, 5, 5, 90, 90, 90}, {0.1f, 0.2236f, 0.3f}, 0.004f, 1, 0, {}, false},
      {"cubic I, harmonic 2", {6, 6, 6, 90, 90, 90}, {0.0833f, 0.18f, 0.25f}, 0.005f, 4, 2, {}, false},
      {"hexagonal", {4, 4, 6, 90, 90, 120}, {0.144f, 0.2f, 0.3f}, 0.004f, 1, 0, {}, false},
      {"monoclinic", {5, 6, 7, 90, 103, 90}, {0.1f, 0.16f, 0.21f}, 0.004f, 6, 0, {}, false},
      {"kx = ky", {5, 5, 5, 90, 90, 90}, {0.1f, 0.2236f}, 0.005f, 1, 0, {1, 0, 0, 0, 0, 0}, false},
      {"ky = kz and kx = kz", {10, 10, 10, 90, 90, 90}, {0.0433f, 0.0829f, 0.1299f}, 0.003f, 1, 0, {0, 1, 1, 0, 0, 0}, false},
      {"kz = 0", {4, 4, 6, 90, 90, 120}, {0.1667f, 0.2357f}, 0.004f, 1, 0, {0, 0, 0, 0, 0, 1}, false},
      {"ranges", {5, 6, 7, 90, 95, 90}, {0.1f, 0.16f, 0.21f}, 0.004f, 1, 1, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Set_Cell(c.cell, c.sobs, c.err);
    sv::Latt = c.latt;
    sv::Harm = c.harm;
    sv::Kxy = c.conditions[0], sv::Kyz = c.conditions[1], sv::Kxz = c.conditions[2];
    sv::Kx0 = c.conditions[3], sv::Ky0 = c.conditions[4], sv::Kz0 = c.conditions[5];
    // With the limit on R at 100 percent, indexed points are not dropped for a poor fit, which
    // would make the printed list shorter than the walk's.
    sv::Rmax = 100;
    sv::Nsol = 5;
    if (c.ranges) {
      sv::Kran = 1;
      sv::Kxmin = 0.1f, sv::Kxmax = 0.6f, sv::Nkx = 23;
      sv::Kymin = -0.2f, sv::Kymax = 0.4f, sv::Nky = 17;
      sv::Kzmin = 0.05f, sv::Kzmax = 0.95f, sv::Nkz = 31;
    }
    Output out = Run_Stage(
        [] {
          sv::K_Metric();
          sv::K_Parents();
          sv::K_Solution_List();
          sv::K_Grid();
          sv::K_Scan();
        },
        "n\n");
    ASSERT_EQ(out.status, 0);
    std::vector<std::string> scanned;
    // Only the progress and the vector are kept from each line: the first 8 characters, and the 21
    // from column 22 that hold three numbers of width 7. The running number and the R-factor are
    // left out, since the walk does not compute them.
    for (const std::string& line : out.window)
      if (line.find("%  S:") != std::string::npos) scanned.push_back(line.substr(0, 8) + line.substr(22, 21));

    // The sum is formed in double and rounded to float once. Points at the very edge of a
    // tolerance depend on that rounding, so another precision here could index different points.
    auto S = [](double x, double y, double z) {
      return static_cast<float>(std::sqrt(sv::g11 * x * x + sv::g22 * y * y + sv::g33 * z * z + 2 * sv::g12 * x * y +
                                          2 * sv::g13 * x * z + 2 * sv::g23 * y * z));
    };
    // Index 0 returns the origin itself; the other points are formed in double and rounded once to
    // float, for the same reason as S.
    auto component = [](float w, int i, int n, float origin) {
      return i == 0 ? origin : static_cast<float>(double(w) * i / n + origin);
    };
    // A harmonic doubles the satellites, placed after the NRef satellites of k.
    const int nsat = sv::Harm != 0 ? 2 * sv::NRef : sv::NRef;
    std::vector<std::string> walked;
    long long visited = 0;
    // The nesting, x outermost and z fastest, has to be that of the scan, since the two lists are
    // compared in order.
    for (int i = 0; i <= sv::nx; ++i)
      for (int j = 0; j <= sv::ny; ++j)
        for (int l = 0; l <= sv::nz; ++l) {
          // Points excluded by a condition are counted too, so this must come before the test that
          // skips them; otherwise every later progress figure would fall behind the scan's.
          ++visited;
          if ((sv::Kxy == 1 && i != j) || (sv::Kyz == 1 && j != l) || (sv::Kxz == 1 && i != l)) continue;
          const std::array<float, 3> k = {component(sv::Wx, i, sv::Nkx, sv::Kxmin),
                                          component(sv::Wy, j, sv::Nky, sv::Kymin),
                                          component(sv::Wz, l, sv::Nkz, sv::Kzmin)};
          for (int p = 0; p < sv::NRef; ++p) {
            const auto& H = sv::Hkl[p];
            sv::Scal[p] = S(H[0] - double(k[0]), H[1] - double(k[1]), H[2] - double(k[2]));
            if (sv::Harm != 0)
              sv::Scal[sv::NRef + p] = S(H[0] - double(sv::Harm) * k[0], H[1] - double(sv::Harm) * k[1],
                                         H[2] - double(sv::Harm) * k[2]);
          }
          // This overwrites the shared Scal and match arrays that the scan filled, which does no
          // harm because the scan's lines were already copied as text.
          if (!sv::Match_Observations(nsat)) continue;
          const float progress = static_cast<float>(100.0 * double(visited) / double(sv::Npts));
          walked.push_back(platform::Format("(F7.2,A)", progress, "%") + platform::Format("(3F7.4)", k));
        }
    EXPECT_GT(walked.size(), 1u);  // something to compare: the diagonal indexes two points
    // Equal lists show both that no indexable point was passed over and that none was added, with
    // the same progress figure at each point.
    EXPECT_EQ(scanned, walked);
  }
}

TEST(KSearch, WholeRunFindsTheKnownVector) {
  const std::string dir = test_scratch::Dir();
  // Satellites of k = (0, 0, 1/2) on the tetragonal cell 4 x 4 x 6, from the direct metric.
  const double peaks[][3] = {{0, 0, 0.5}, {1, 0, 0.5}, {1, 1, 0.5}, {0, 0, 1.5}, {2, 0, 0.5}, {1, 0, 1.5}};
  std::string sat = "Tetragonal, k = (0, 0, 1/2)\n6 0.02 3 1 1 1\n4 4 6 90 90 90 1.5406\n";
  char buf[64];
  for (const auto& p : peaks) {
    // For a tetragonal cell S squared is (h2 + k2)/a2 + l2/c2, with a2 = 16 and c2 = 36, so the
    // peaks do not rest on the metric code under test.
    double s = std::sqrt((p[0] * p[0] + p[1] * p[1]) / 16.0 + p[2] * p[2] / 36.0);
    std::snprintf(buf, sizeof buf, "%.5f\n", 2.0 * std::asin(0.5 * 1.5406 * s) * 180.0 / M_PI);
    sat += buf;
  }
  // The ranges grid has 3 x 3 x 5 = 45 points and steps of 0.25 along all three axes, so index (0,
  // 0, 2) falls exactly on the known vector.
  Write_File(dir + "tet.sat", sat + "1 0\n0 0 0 0 0 0 0 1\n0 0.5 0 0.5 0 1\n2 2 4\n10\n");
  auto run = supercell_test::Run_Supercell(dir, {"tet"});
  ASSERT_EQ(run.status, 0);
  auto rep = Read_Lines(dir + "tet.sup");
  auto at = std::find(rep.begin(), rep.end(), "     Kx        Ky        Kz       R-factor ");
  // A missing heading stops the test here, before the line after it is read through the iterator.
  ASSERT_NE(at, rep.end());
  EXPECT_EQ((at + 1)->substr(0, 30), "    0.0000    0.0000    0.5000");
  // The fit is not exactly zero because the angles were written with five decimals.
  EXPECT_LT(std::stod((at + 1)->substr(30)), 0.01);

  // Peaks that no vector of the grid indexes.
  Write_File(dir + "off.sat", "Nothing\n2 0.01 3 1 1 1\n4 4 6 90 90 90 1.5406\n9.1\n13.7\n1 0\n0 0 0 0 0 0 0 1\n0 0.5 0 0.5 0 1\n2 2 4\n10\n");
  run = supercell_test::Run_Supercell(dir, {"off"});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(std::find(run.window.begin(), run.window.end(),
                        " => No solution found within the given tolerance: Error < 0.01000") != run.window.end());

  // Automatic grid, answered from the standard input; peaks given as S with a coarse tolerance.
  std::string in_s = "Tetragonal, S given\n6 0.01 3 2 1 1\n4 4 6 90 90 90 1.5406\n";
  for (const auto& p : peaks) {
    std::snprintf(buf, sizeof buf, "%.6f\n", std::sqrt((p[0] * p[0] + p[1] * p[1]) / 16.0 + p[2] * p[2] / 36.0));
    in_s += buf;
  }
  Write_File(dir + "auto.sat", in_s + "1 0\n0 0 0 0 0 0 0 0\n10\n");
  // The n answers the tolerance question and the empty line is the Enter that closes the run.
  run = supercell_test::Run_Supercell(dir, {"auto"}, "n\n\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(std::find(run.window.begin(), run.window.end(), " => Do you want to chage the tolerance? (y/n):") !=
              run.window.end());
  EXPECT_EQ(run.window.back(), " ==> Results stored in the auto.sup file ... press <enter> to close");
  // The same input without any answer runs out at the tolerance question, so the whole program
  // must report a non-zero status.
  run = supercell_test::Run_Supercell(dir, {"auto"}, "");
  EXPECT_NE(run.status, 0);
}

}  // namespace k_search_test
