// A rigid body given as a Z-matrix, written as the user guide says (P6 4, KIND 3, DEG 1, the
// three reference atoms in the columns after the occupancy, the torsion of the guide's sign):
// the Z-matrix is worked out here from the Cartesian coordinates of a small molecule that is not
// flat (a flat one would not show a torsion of the wrong sign), the job is run on the bundled
// aminoquinoline pattern, and the atoms it writes back must have every distance of the molecule
// and its handedness.  A Z-matrix group whose KIND reads its angles as something else is
// refused at its line.
#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace zmatrix_group_test {

namespace {

using console_test::File_Lines;
using console_test::File_Text;
using console_test::Run_Console;
using console_test::Write_File;
using Vec = std::array<double, 3>;

constexpr double Pi = 3.14159265358979323846;
constexpr double A = 7.60, B = 5.95, C = 16.80, Beta = 96.5;  // the cell of the bundled pattern

Vec Minus(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double Dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec Cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Length(const Vec& a) { return std::sqrt(Dot(a, a)); }

// The usual dihedral angle p1-p2-p3-p4 in degrees: positive when, looking along p2 -> p3, the
// bond to p1 turns clockwise onto the bond to p4.
double Dihedral(const Vec& p1, const Vec& p2, const Vec& p3, const Vec& p4) {
  const Vec b1 = Minus(p2, p1), b2 = Minus(p3, p2), b3 = Minus(p4, p3);
  const Vec n1 = Cross(b1, b2), n2 = Cross(b2, b3);
  return std::atan2(Length(b2) * Dot(b1, n2), Dot(n1, n2)) * 180.0 / Pi;
}

double Angle(const Vec& p, const Vec& apex, const Vec& q) {
  const Vec u = Minus(p, apex), v = Minus(q, apex);
  return std::acos(Dot(u, v) / (Length(u) * Length(v))) * 180.0 / Pi;
}

// Fractional to Cartesian in a right-handed frame (a along x, b along y).
Vec Cartesian(const Vec& f) {
  const double b = Beta * Pi / 180.0;
  return {A * f[0] + C * std::cos(b) * f[2], B * f[1], C * std::sin(b) * f[2]};
}

double Volume(const Vec& o, const Vec& p, const Vec& q, const Vec& r) {
  return Dot(Minus(p, o), Cross(Minus(q, o), Minus(r, o)));
}

// A small molecule that is not flat (angstroms, any frame) and the references of its Z-matrix.
const std::vector<std::string> Types = {"N", "C", "C", "O", "C", "N"};
const std::vector<Vec> Molecule = {{0.00, 0.00, 0.00},  {1.47, 0.00, 0.00},  {2.00, 1.42, 0.00},
                                   {3.41, 1.50, 0.35},  {1.30, 2.35, 1.00},  {-0.55, -0.65, 1.15}};
const std::vector<std::array<int, 3>> References = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 2, 1}, {3, 2, 1}, {1, 2, 3}};

// The atom lines of the group, as the guide describes them.
std::string Group_Lines(int kind) {
  std::string text;
  char line[200];
  for (std::size_t i = 0; i < Molecule.size(); ++i) {
    const auto [n1, n2, n3] = References[i];
    double d = 0, angle = 0, torsion = 0;
    if (n1 > 0) d = Length(Minus(Molecule[i], Molecule[std::size_t(n1 - 1)]));
    if (n2 > 0) angle = Angle(Molecule[i], Molecule[std::size_t(n1 - 1)], Molecule[std::size_t(n2 - 1)]);
    // The guide's torsion: the opposite sign of the usual dihedral i-n1-n2-n3.
    if (n3 > 0)
      torsion = -Dihedral(Molecule[i], Molecule[std::size_t(n1 - 1)], Molecule[std::size_t(n2 - 1)],
                          Molecule[std::size_t(n3 - 1)]);
    const std::string label = "Q" + std::to_string(i + 1);
    if (i == 0) {
      std::snprintf(line, sizeof line, "%-6s %-4s   0.00000  0.00000  0.00000  2.00000  1.00000  4.00000   30.000   40.000  0\n",
                    label.c_str(), Types[i].c_str());
      text += line;
      text += "                  0.00     0.00     0.00     0.00     0.00     0.00     0.00     0.00\n";
      std::snprintf(line, sizeof line, "     0.00000  0.00000  0.00000  0.30000  0.25000  0.10000   50.000    0.000     1%6d\n",
                    kind);
      text += line;
      text += "         0.00     0.00     0.00     0.00     0.00     0.00     0.00\n";
      continue;
    }
    std::snprintf(line, sizeof line, "%-6s %-4s   0.00000  0.00000  0.00000  2.00000  1.00000 %8d %8d %8d  0\n",
                  label.c_str(), Types[i].c_str(), n1, n2, n3);
    text += line;
    text += "                  0.00     0.00     0.00     0.00     0.00\n";
    std::snprintf(line, sizeof line, "    %9.5f%9.3f%9.3f\n", d, angle, torsion);
    text += line;
    text += "         0.00     0.00     0.00\n";
  }
  return text;
}

// The bundled Rietveld job of the molecule route with its body replaced by the group above and
// the cell held (the distances are checked in the cell the job was given).
void Write_Job(const std::string& job, int kind) {
  const std::vector<std::string> lines = File_Lines(std::string(EXAMPLES_DIR) + "/aminoquinoline_rb.pcr");
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.rfind("  11   0   0 0.0 0.0 1.0   4", 0) == 0) {
      text += "   6" + l.substr(4) + "\n";
    } else if (l.rfind("!    r/xc/rho", 0) == 0) {
      text += "!     dist   Bond-ang  Torsion-ang  X0       Y0       Z0      CHI    Connectiv DEG  KIND\n";
      text += Group_Lines(kind);
      while (i + 1 < lines.size() && lines[i + 1].rfind("!------->", 0) != 0) ++i;
    } else if (l.rfind("   7.600000   5.950000  16.800000", 0) == 0) {
      text += l + "\n" + "    0.00000    0.00000    0.00000    0.00000    0.00000    0.00000\n";
      ++i;
    } else if (l.rfind(" 30  0.10", 0) == 0) {
      text += "  1" + l.substr(3) + "\n";  // one cycle: the atoms are what is looked at
    } else {
      text += l + "\n";
    }
  }
  Write_File(test_scratch::Path(job + ".pcr"), text);
}

// x, y, z of Q1 .. Q6 in the control file the run wrote (or in its .new, when the fit of the
// made-up molecule came out worse than the file records).
std::vector<Vec> Written_Atoms(const std::string& job) {
  std::string file = test_scratch::Path(job + ".new");
  if (!std::filesystem::exists(file)) file = test_scratch::Path(job + ".pcr");
  std::vector<Vec> atoms;
  const std::vector<std::string> lines = File_Lines(file);
  for (std::size_t n = 1; n <= Molecule.size(); ++n)
    for (const std::string& line : lines)
      if (line.rfind("Q" + std::to_string(n) + " ", 0) == 0) {
        std::istringstream in(line.substr(12));
        Vec p{};
        in >> p[0] >> p[1] >> p[2];
        atoms.push_back(Cartesian(p));
        break;
      }
  return atoms;
}

TEST(ZmatrixGroup, JobWrittenFromTheGuideGivesTheMoleculeOfItsCoordinates) {
  end_to_end::Copy_Example("aminoquinoline_xray.dat");
  // KIND 3 is the Z-matrix kind; 0 (spherical) reads the same three numbers alike.
  for (int kind : {3, 0}) {
    const std::string job = "zmat" + std::to_string(kind);
    Write_Job(job, kind);
    const auto run = Run_Console(test_scratch::Dir(), {job, "aminoquinoline_xray.dat"});
    ASSERT_EQ(run.status, 0) << run.text;
    const std::vector<Vec> atoms = Written_Atoms(job);
    ASSERT_EQ(atoms.size(), Molecule.size()) << File_Text(test_scratch::Path(job + ".pcr"));
    for (std::size_t i = 0; i < atoms.size(); ++i)
      for (std::size_t j = i + 1; j < atoms.size(); ++j)
        EXPECT_NEAR(Length(Minus(atoms[i], atoms[j])), Length(Minus(Molecule[i], Molecule[j])), 2e-3)
            << "KIND " << kind << ": Q" << i + 1 << "-Q" << j + 1;
    // The same hand: every tetrahedron of four atoms keeps the sign of its volume.
    for (std::size_t i = 0; i < atoms.size(); ++i)
      for (std::size_t j = i + 1; j < atoms.size(); ++j)
        for (std::size_t k = j + 1; k < atoms.size(); ++k)
          for (std::size_t l = k + 1; l < atoms.size(); ++l) {
            const double v = Volume(Molecule[i], Molecule[j], Molecule[k], Molecule[l]);
            if (std::abs(v) < 0.2) continue;
            EXPECT_NEAR(Volume(atoms[i], atoms[j], atoms[k], atoms[l]), v, 0.02)
                << "KIND " << kind << ": Q" << i + 1 << " Q" << j + 1 << " Q" << k + 1 << " Q" << l + 1;
          }
    // Atom 1 is the origin of the group: it sits at X0 Y0 Z0.
    const Vec origin = Cartesian({0.30, 0.25, 0.10});
    EXPECT_LT(Length(Minus(atoms[0], origin)), 1e-3);
  }
}

TEST(ZmatrixGroup, KindThatDoesNotReadAngleTriplesIsRefusedAtItsLine) {
  end_to_end::Copy_Example("aminoquinoline_xray.dat");
  // 1 Cartesian and 2 cylindrical would take the degrees as lengths or radians; -10 would
  // convert the triple as Cartesian coordinates.
  for (int kind : {1, 2, -10}) {
    const std::string job = "zbad" + std::to_string(kind < 0 ? -kind : kind);
    Write_Job(job, kind);
    const std::string before = File_Text(test_scratch::Path(job + ".pcr"));
    // The group's third line, where KIND stands, counted from 1.
    const std::vector<std::string> lines = File_Lines(test_scratch::Path(job + ".pcr"));
    std::size_t q1 = 0;
    while (q1 < lines.size() && lines[q1].rfind("Q1 ", 0) != 0) ++q1;
    ASSERT_LT(q1 + 2, lines.size());
    const auto run = Run_Console(test_scratch::Dir(), {job, "aminoquinoline_xray.dat"});
    EXPECT_NE(run.status, 0) << run.text;
    EXPECT_NE(run.text.find("KIND of the Z-matrix group Q1 = " + std::to_string(kind) +
                            " does not read distance, bond angle and torsion angle: a Z-matrix group (P6 4) takes KIND 3"),
              std::string::npos)
        << run.text;
    const std::string at = "Please check your input file at line:";
    ASSERT_NE(run.text.find(at), std::string::npos) << run.text;
    EXPECT_EQ(std::stoi(run.text.substr(run.text.find(at) + at.size())), int(q1 + 3)) << run.text;
    EXPECT_EQ(File_Text(test_scratch::Path(job + ".pcr")), before);
  }
}

}  // namespace

}  // namespace zmatrix_group_test
