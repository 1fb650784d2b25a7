// The molecule route of the user guide on the bundled 3-aminoquinoline example (made by
// examples/make_molecule_example.py: the molecule of aminoquinoline.xyz placed in P 21/c, its
// X-ray pattern simulated with counting noise): profile matching extracts the intensities
// (aminoquinoline_pm.pcr), the annealing finds the rigid body of the .xyz against them
// (aminoquinoline_sa.pcr, angles in degrees under DEG 1) and writes its best configurations as
// phase blocks, and the Rietveld fit starts from the first of them (aminoquinoline_rb.pcr).
// Each step is checked against the structure the simulation used, and the body against the
// distances of its .xyz file.  The search is random: of the seeds 1 to 8 of the bundled
// settings three (2, 3 and 7; the example carries 3) end in the true molecule and the others
// in false minima, such as the molecule turned over onto its own ring sites; the guide says to
// compare seeds, and gives each seed's R(F^2) (document_figures_test.cpp checks them).
#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace molecule_route_test {

namespace {

using console_test::File_Lines;
using console_test::File_Text;
using console_test::Run_Console;
using console_test::Write_File;
using Vec = std::array<double, 3>;

// The cell and the fractional coordinates the simulation used (make_molecule_example.py).
constexpr double A = 7.60, B = 5.95, C = 16.80, Beta = 96.5;
const std::vector<Vec> Truth = {{0.11224, 1.01119, 0.05906}, {0.20294, 1.09426, 0.13017}, {0.38728, 1.11854, 0.13723},
                                {0.48092, 1.05974, 0.07318}, {0.39022, 0.97667, 0.00207}, {0.48386, 0.91788, -0.06197},
                                {0.39316, 0.83481, -0.13308}, {0.20882, 0.81053, -0.14014}, {0.11518, 0.86933, -0.07609},
                                {0.20588, 0.95240, -0.00498}, {0.47668, 1.20042, 0.20732}};

Vec Cartesian(const Vec& f) {
  const double b = Beta * 3.14159265358979323846 / 180.0;
  return {A * f[0] + C * std::cos(b) * f[2], B * f[1], C * std::sin(b) * f[2]};
}

double Distance(const Vec& p, const Vec& q) {
  const Vec a = Cartesian(p), b = Cartesian(q);
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The images of a position under P 21/c.
std::vector<Vec> Images(const Vec& p) {
  return {p, {-p[0], p[1] + 0.5, 0.5 - p[2]}, {-p[0], -p[1], -p[2]}, {p[0], 0.5 - p[1], p[2] + 0.5}};
}

// The largest distance of the found atoms from the true molecule, each atom to the nearest
// image of its own true atom, under the best of the origin choices of P 21/c (a half
// translation along any axis, the inversion).
double Largest_Miss(const std::vector<Vec>& found) {
  double best = 1e9;
  for (int shift = 0; shift < 16; ++shift) {
    const Vec t = {0.5 * (shift & 1), 0.5 * ((shift >> 1) & 1), 0.5 * ((shift >> 2) & 1)};
    const double s = shift & 8 ? -1.0 : 1.0;
    double worst = 0.0;
    for (std::size_t i = 0; i < found.size() && i < Truth.size(); ++i) {
      const Vec g = {s * found[i][0] + t[0], s * found[i][1] + t[1], s * found[i][2] + t[2]};
      double nearest = 1e9;
      for (const Vec& q : Images(Truth[i])) {
        Vec d = {g[0] - q[0], g[1] - q[1], g[2] - q[2]};
        for (double& x : d) x -= std::round(x);
        nearest = std::min(nearest, Distance({0, 0, 0}, d));
      }
      worst = std::max(worst, nearest);
    }
    best = std::min(best, worst);
  }
  return best;
}

// The x, y, z of the atoms Q1 .. Q11 of a phase block or control file.
std::vector<Vec> Body_Atoms(const std::vector<std::string>& lines) {
  std::vector<Vec> atoms;
  for (int n = 1; n <= 11; ++n)
    for (const std::string& line : lines)
      if (line.rfind("Q" + std::to_string(n) + " ", 0) == 0) {
        std::istringstream in(line.substr(14));
        Vec p{};
        in >> p[0] >> p[1] >> p[2];
        atoms.push_back(p);
        break;
      }
  return atoms;
}

// The largest change of an interatomic distance of the body from those of its .xyz file.
double Largest_Distortion(const std::vector<Vec>& atoms) {
  std::vector<Vec> xyz;
  for (const std::string& line : File_Lines(std::string(EXAMPLES_DIR) + "/aminoquinoline.xyz")) {
    std::istringstream in(line);
    std::string element;
    Vec p{};
    if (in >> element >> p[0] >> p[1] >> p[2]) xyz.push_back(p);
  }
  double worst = 0.0;
  for (std::size_t i = 0; i < atoms.size(); ++i)
    for (std::size_t j = i + 1; j < atoms.size(); ++j) {
      const double d0 = std::sqrt((xyz[i][0] - xyz[j][0]) * (xyz[i][0] - xyz[j][0]) +
                                  (xyz[i][1] - xyz[j][1]) * (xyz[i][1] - xyz[j][1]) +
                                  (xyz[i][2] - xyz[j][2]) * (xyz[i][2] - xyz[j][2]));
      worst = std::max(worst, std::abs(Distance(atoms[i], atoms[j]) - d0));
    }
  return worst;
}

std::vector<double> Numbers(const std::string& text) {
  std::istringstream in(text);
  std::vector<double> v;
  double x = 0;
  while (in >> x) v.push_back(x);
  return v;
}

TEST(MoleculeRoute, ProfileMatchingAnnealingAndRietveldFindTheMolecule) {
  for (const char* f : {"aminoquinoline_pm.pcr", "aminoquinoline_sa.pcr", "aminoquinoline_rb.pcr", "aminoquinoline_xray.dat"})
    end_to_end::Copy_Example(f);

  // 1. The intensities.
  const auto pm = Run_Console(test_scratch::Dir(), {"aminoquinoline_pm", "aminoquinoline_xray.dat"});
  ASSERT_EQ(pm.status, 0) << pm.text;
  ASSERT_GT(File_Lines(test_scratch::Path("aminoquinoline_pm1_cltr.int")).size(), 50u);

  // 2. The annealing: the body found, in degrees wherever an angle is shown.
  const auto sa = Run_Console(test_scratch::Dir(), {"aminoquinoline_sa", "aminoquinoline_pm1_cltr"});
  ASSERT_EQ(sa.status, 0) << sa.text;
  const std::vector<std::string> so1 = File_Lines(test_scratch::Path("aminoquinoline_sa.so1"));
  for (const char* so : {"aminoquinoline_sa.so2", "aminoquinoline_sa.so3"})
    EXPECT_FALSE(File_Lines(test_scratch::Path(so)).empty()) << so;
  const std::vector<Vec> found = Body_Atoms(so1);
  ASSERT_EQ(found.size(), 11u);
  EXPECT_LT(Largest_Miss(found), 0.6);
  EXPECT_LT(Largest_Distortion(found), 2e-3);
  // The listing's best solution, the phase block and the rewritten control file give the same
  // angles, in degrees within the limits of the search.
  const std::size_t sol = sa.text.find(" =>  Sol#: 1 ");
  ASSERT_NE(sol, std::string::npos) << sa.text;
  std::string values = sa.text.substr(sol);
  for (int skip = 0; skip < 3; ++skip) values = values.substr(values.find('\n') + 1);
  const std::vector<double> best = Numbers(values.substr(values.find("=>") + 2, values.find('\n') - values.find("=>") - 2));
  ASSERT_EQ(best.size(), 6u) << values;
  for (const auto* lines : {&so1}) {
    std::size_t q1 = 0;
    while (q1 < lines->size() && (*lines)[q1].rfind("Q1 ", 0) != 0) ++q1;
    ASSERT_LT(q1 + 2, lines->size());
    const std::vector<double> head = Numbers((*lines)[q1].substr(14)), group = Numbers((*lines)[q1 + 2]);
    ASSERT_GE(head.size(), 8u);
    ASSERT_GE(group.size(), 7u);
    EXPECT_NEAR(head[6], best[3], 2e-3);   // THETA
    EXPECT_NEAR(head[7], best[4], 2e-3);   // PHI
    EXPECT_NEAR(group[6], best[5], 2e-3);  // CHI
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(group[3 + std::size_t(k)], best[std::size_t(k)], 1e-4);
    EXPECT_LE(head[6], 180.0);
    EXPECT_LE(head[7], 360.0);
  }
  // The run files of the search give the angles in degrees too: every THETA, PHI and CHI of
  // the .anl averages and the .cfg configurations lies within the limits of the search, and
  // they reach beyond 2 pi, where no angle in radians goes.
  for (const auto& [file, first_angle] : {std::pair{"aminoquinoline_sa.anl", 9}, std::pair{"aminoquinoline_sa.cfg", 6}}) {
    double largest = 0.0;
    int rows = 0;
    for (const std::string& line : File_Lines(test_scratch::Path(file))) {
      if (line.empty() || line[0] == '!') continue;
      const std::vector<double> v = Numbers(line);
      ASSERT_EQ(v.size(), std::size_t(first_angle + 3)) << file << ": " << line;
      ++rows;
      for (int k = 0; k < 3; ++k) {
        const double angle = v[std::size_t(first_angle + k)];
        EXPECT_GE(angle, -1e-3) << file << ": " << line;
        EXPECT_LE(angle, k == 0 ? 180.001 : 360.001) << file << ": " << line;
        largest = std::max(largest, angle);
      }
    }
    EXPECT_GT(rows, 10) << file;
    EXPECT_GT(largest, 2.0 * 3.14159265358979323846) << file;
  }
  const std::vector<std::string> rewritten = File_Lines(test_scratch::Path("aminoquinoline_sa.pcr"));
  const std::vector<Vec> rewritten_atoms = Body_Atoms(rewritten);
  ASSERT_EQ(rewritten_atoms.size(), 11u);
  for (std::size_t i = 0; i < 11; ++i)
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(rewritten_atoms[i][k], found[i][k], 2e-5);

  // 3. The Rietveld fit from the first solution: its two lines of numbers of Q1 pasted in.
  std::vector<std::string> rb = File_Lines(test_scratch::Path("aminoquinoline_rb.pcr"));
  std::size_t at = 0, from = 0;
  while (at < rb.size() && rb[at].rfind("Q1 ", 0) != 0) ++at;
  while (from < so1.size() && so1[from].rfind("Q1 ", 0) != 0) ++from;
  ASSERT_LT(at + 2, rb.size());
  rb[at] = so1[from];
  rb[at + 2] = so1[from + 2];
  std::string text;
  for (const std::string& line : rb) text += line + "\n";
  Write_File(test_scratch::Path("aminoquinoline_rb.pcr"), text);
  const auto fit = Run_Console(test_scratch::Dir(), {"aminoquinoline_rb", "aminoquinoline_xray.dat"});
  ASSERT_EQ(fit.status, 0) << fit.text;
  EXPECT_TRUE(end_to_end::Has_Line_Starting(fit.output, " => Convergence reached at this CYCLE !!!!")) << fit.text;
  // The control file holds the atoms the fit computed: the body, kept rigid, where it belongs.
  const std::vector<Vec> refined = Body_Atoms(File_Lines(test_scratch::Path("aminoquinoline_rb.pcr")));
  ASSERT_EQ(refined.size(), 11u);
  EXPECT_LT(Largest_Miss(refined), 0.1);
  EXPECT_LT(Largest_Distortion(refined), 2e-3);
  // With nothing of the body refined the control file still gets the atoms the run computed:
  // the body moved along a in its X0 (the cell refined again moves them by less than 1e-4),
  // every atom follows.  (Moved far, the fit gets worse
  // than the chi2 the file records, and the run writes its values to held.new instead,
  // leaving held.pcr as it was: atoms and all.)
  std::vector<std::string> held = File_Lines(test_scratch::Path("aminoquinoline_rb.pcr"));
  at = 0;
  while (at < held.size() && held[at].rfind("Q1 ", 0) != 0) ++at;
  ASSERT_LT(at + 3, held.size());
  std::vector<double> group = Numbers(held[at + 2]);
  ASSERT_GE(group.size(), 10u);
  char line[160];
  std::snprintf(line, sizeof line, "    %9.5f%9.5f%9.5f%9.5f%9.5f%9.5f%9.3f%9.3f%6d%6d", group[0], group[1], group[2],
                group[3] + 0.002, group[4], group[5], group[6], group[7], int(group[8]), int(group[9]));
  held[at + 2] = line;
  held[at + 1] = "                  0.00     0.00     0.00     0.00     0.00     0.00     0.00     0.00";
  held[at + 3] = "         0.00     0.00     0.00     0.00     0.00     0.00     0.00";
  text.clear();
  for (const std::string& l : held) text += l + "\n";
  Write_File(test_scratch::Path("held.pcr"), text);
  const auto again = Run_Console(test_scratch::Dir(), {"held", "aminoquinoline_xray.dat"});
  ASSERT_EQ(again.status, 0) << again.text;
  const std::vector<Vec> moved = Body_Atoms(File_Lines(test_scratch::Path("held.pcr")));
  ASSERT_EQ(moved.size(), 11u);
  for (std::size_t i = 0; i < 11; ++i) {
    EXPECT_NEAR(moved[i][0], refined[i][0] + 0.002, 1e-4) << "Q" << i + 1;
    EXPECT_NEAR(moved[i][1], refined[i][1], 1e-4) << "Q" << i + 1;
    EXPECT_NEAR(moved[i][2], refined[i][2], 1e-4) << "Q" << i + 1;
  }

  const std::string out = File_Text(test_scratch::Path("aminoquinoline_rb.out"));
  const std::size_t conventional = out.rfind("=> Conventional Rietveld Rp,Rwp,Re and Chi2:");
  ASSERT_NE(conventional, std::string::npos);
  const std::vector<double> r = Numbers(out.substr(conventional + 45, 60));
  ASSERT_GE(r.size(), 4u);
  EXPECT_LT(r[3], 1.1) << "chi2";  // counting noise only
}

}  // namespace

}  // namespace molecule_route_test
