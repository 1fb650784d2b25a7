// A conical spiral of two moments calculated by the console program with Nvk 1 (the vector k)
// and Nvk -1 (k and -k), and, where the cone is flat, on the helix route of the same spiral.  The
// spiral turns by 2 pi (k.t + Phase) from an atom to its copy in cell t, so that the satellite
// h + k of atom j carries exp(2 pi i (H.x_j - Phase_j)) and h - k the opposite phase.  Every
// listed reflection must equal that sum, worked here: mult x Lorentz x |sum_j p f occ
// exp(-B s^2) m_j sin(Phic_j) exp(2 pi i (H.x_j -+ Phase_j))|^2 x (1 + (e.H)^2 / H^2) / 4 on the
// satellites, with the cone's axis e, and |sum_j ... m_j cos(Phic_j) exp(2 pi i H.x_j)|^2 x
// (1 - (e.H)^2 / H^2) on the fundamental reflections; and both signs of Nvk must give one
// pattern.
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace conical_spiral_convention_test {

namespace {

using console_test::File_Lines;
using console_test::Run_Console;
using console_test::Write_File;
using end_to_end::Words;

using V3 = std::array<double, 3>;

constexpr double Pi = 3.14159265358979323846;
const V3 Cell = {3.1, 3.3, 3.7};
const V3 K = {0.45, 0.0, 0.5};
constexpr double Phi_Axis = 30.0, Theta_Axis = 60.0, Lambda = 2.4;

struct Spiral_Atom {
  const char* label;
  V3 x;
  double biso, occ, moment, phic, phase;
};

struct Spiral_Case {
  const char* name;
  std::vector<Spiral_Atom> atoms;
};

std::string Atom_Lines(const Spiral_Atom& a, bool first, bool helix) {
  char line[240], second[160];
  // The helix route carries Mr, Mi and chi on the atom line, the axis and the phase below.
  if (helix)
    std::snprintf(line, sizeof line, "%s    MFE3   1   0 %.5f %.5f %.5f %.5f %.5f %.5f %.5f 0.0000\n", a.label, a.x[0], a.x[1],
                  a.x[2], a.biso, a.occ, a.moment, a.moment);
  else
    std::snprintf(line, sizeof line, "%s    MFE3   1   0 %.5f %.5f %.5f %.5f %.5f %.5f %.4f %.5f\n", a.label, a.x[0], a.x[1],
                  a.x[2], a.biso, a.occ, a.moment, a.phic, a.phase);
  if (helix)
    std::snprintf(second, sizeof second, "    %.3f  %.3f   0.000   0.000   0.000   0.000  %.5f\n", Phi_Axis, Theta_Axis, a.phase);
  else
    std::snprintf(second, sizeof second, "    %.3f  %.3f   0.000   0.000   0.000   0.000  0.00000\n", first ? Phi_Axis : 0.0,
                  first ? Theta_Axis : 0.0);
  std::string t = line;
  t += "                  0.00     0.00     0.00     0.00     0.00     0.00     0.00     0.00\n";
  t += second;
  t += "      0.00    0.00    0.00    0.00    0.00    0.00    0.00\n";
  return t;
}

// A calculated neutron pattern (Job 3), nothing refined.
std::string Job(const Spiral_Case& c, int nvk, bool helix) {
  std::string t;
  t += "COMM A conical spiral of two moments in P 1\n";
  t += "!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut\n";
  t += "   3   5   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0\n";
  t += "!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana\n";
  t += "   0   0   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0\n";
  t += "! Lambda1  Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR\n";
  t += " 2.400000 2.400000  0.00000   40.000 20.0000  0.0000  0.0000    0.00    0.0000  0.0000\n";
  t += "!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0\n";
  t += "  1  0.10  1.00  1.00  1.00  1.00    10.0000   0.050000    90.0000   0.000   0.000\n";
  t += "      0    !Number of refined parameters\n";
  t += "!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE\n";
  t += "  0.00000    0.0  0.00000    0.0  0.00000    0.0 0.000000    0.00   0\n";
  t += "!   Background coefficients/codes\n";
  t += "     150.000       0.000       0.000       0.000       0.000       0.000\n";
  t += "        0.00        0.00        0.00        0.00        0.00        0.00\n";
  t += "!-------------------------------------------------------------------------------\n";
  t += "Spiral\n";
  t += "!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More\n";
  char flags[120];
  std::snprintf(flags, sizeof flags, "   %zu   0   0 0.0 0.0 1.0  %s   0  -1   0   0          0.0  %2d   5   %s\n",
                c.atoms.size(), helix ? "-1" : " 5", nvk, helix ? "1" : "0");
  t += flags;
  if (helix) {
    t += "!Jvi Jdi Hel Sol Mom Ter  Brind   RMua    RMub    RMuc   Jtyp  Nsp_Ref Ph_Shift N_Domains\n";
    t += "   0   0   2   0   0   0 1.0000  0.0000  0.0000  0.0000    1      0      0      0\n";
  }
  t += "!\n";
  t += "P 1                      <--Space group symbol for hkl generation\n";
  t += "!Nsym Cen Laue MagMat\n";
  t += "   1   1   1   1\n";
  t += "!\n";
  t += "SYMM x,y,z\n";
  t += "MSYM u,v,w,0.0\n";
  t += "!Atom   Typ  Mag Vek    X      Y      Z       Biso    Occ\n";
  for (std::size_t i = 0; i < c.atoms.size(); ++i) t += Atom_Lines(c.atoms[i], i == 0, helix);
  t += "!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model\n";
  t += " 30.00000       0.30000   0.00000   0.00000   0.00000   0.00000       0\n";
  t += "      0.00000     0.000     0.000     0.000     0.000     0.000\n";
  t += "!       U         V          W           X           Y        GauSiz   LorSiz Size-Model\n";
  t += "   0.200000  -0.300000   0.300000   0.000000   0.000000   0.000000   0.000000    0\n";
  t += "      0.000      0.000      0.000      0.000      0.000      0.000      0.000\n";
  t += "!     a          b         c        alpha      beta       gamma\n";
  t += "   3.100000   3.300000   3.700000  90.000000  90.000000  90.000000\n";
  t += "    0.00000    0.00000    0.00000    0.00000    0.00000    0.00000\n";
  t += "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4\n";
  t += "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000\n";
  t += "     0.00     0.00     0.00     0.00     0.00     0.00\n";
  t += "! Propagation vectors:\n";
  t += "   0.4500000   0.0000000   0.5000000          Propagation Vector  1\n";
  t += "    0.000000    0.000000    0.000000\n";
  t += "!  2Th1/TOF1    2Th2/TOF2  Pattern to plot\n";
  t += "     10.000       90.000       1\n";
  return t;
}

// One row of the reflection table: the scattering vector (columns H1 H2 H3), its vector number,
// multiplicity, Icalc and d.
struct Row {
  V3 q;
  int vector = 0, mult = 0;
  double icalc = 0.0, d = 0.0;
};

std::vector<Row> Reflections(const std::vector<std::string>& out) {
  std::vector<Row> rows;
  for (const auto& listed : end_to_end::Listing_Reflections(out)) {
    Row r;
    const char* const vector[3] = {"H1", "H2", "H3"};
    for (std::size_t a = 0; a < 3; ++a) r.q[a] = listed.Number(vector[a]);
    r.vector = int(listed.Number("IVK"));
    r.mult = int(listed.Number("Mult"));
    r.icalc = listed.Number("Icalc");
    r.d = listed.Number("d-hkl");
    rows.push_back(r);
  }
  return rows;
}

double Independent_Intensity(const Spiral_Case& c, const Row& r) {
  constexpr double P_Mag = 0.269542;
  const double j0[7] = {0.3972, 13.2442, 0.6295, 4.9034, -0.0314, 0.3496, 0.0044};  // Fe3+ <j0>
  const V3 q = {r.q[0] / Cell[0], r.q[1] / Cell[1], r.q[2] / Cell[2]};
  const double q2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2], s2 = q2 / 4.0;
  const double f = j0[0] * std::exp(-j0[1] * s2) + j0[2] * std::exp(-j0[3] * s2) + j0[4] * std::exp(-j0[5] * s2) + j0[6];
  const double ph = Phi_Axis * Pi / 180.0, th = Theta_Axis * Pi / 180.0;
  const V3 e = {std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th)};  // orthogonal cell
  const double along = (e[0] * q[0] + e[1] * q[1] + e[2] * q[2]) / std::sqrt(q2);
  const bool satellite = r.vector != 0;
  // h + k takes -Phase, h - k (the appended opposite) +Phase.
  const double sign = !satellite ? 0.0 : r.vector == 1 ? -1.0 : 1.0;
  std::complex<double> sum{};
  for (const Spiral_Atom& a : c.atoms) {
    const double part = satellite ? std::sin(a.phic * Pi / 180.0) : std::cos(a.phic * Pi / 180.0);
    const double phase = 2.0 * Pi * (r.q[0] * a.x[0] + r.q[1] * a.x[1] + r.q[2] * a.x[2] + sign * a.phase);
    sum += std::polar(P_Mag * f * a.occ * std::exp(-a.biso * s2) * a.moment * part, phase);
  }
  const double orientation = satellite ? (1.0 + along * along) / 4.0 : 1.0 - along * along;
  const double theta = std::asin(Lambda * std::sqrt(s2));
  const double lorentz = 1.0 / (std::sin(theta) * std::sin(2.0 * theta));
  return double(r.mult) * lorentz * std::norm(sum) * orientation;
}

std::vector<Row> Run_Spiral(const Spiral_Case& c, int nvk, bool helix) {
  const std::string job = std::string(helix ? "helix" : "cone") + (nvk < 0 ? "_minus" : "_plus");
  Write_File(test_scratch::Path(job + ".pcr"), Job(c, nvk, helix));
  const auto run = Run_Console(test_scratch::Dir(), {job});
  EXPECT_EQ(run.status, 0) << run.text;
  return Reflections(File_Lines(test_scratch::Path(job + ".out")));
}

std::map<long, double> By_Spacing(const std::vector<Row>& rows) {
  std::map<long, double> sums;
  for (const Row& r : rows) sums[std::lround(r.d * 1.0e4)] += r.icalc;
  return sums;
}

// The same intensity at every d; a d that one list leaves out (the helix route lists no
// fundamental reflection) holds nothing in the other.  Each printed value is rounded to 0.1.
void Expect_Same_Pattern(const std::vector<Row>& a, const std::vector<Row>& b, const char* what) {
  const auto x = By_Spacing(a), y = By_Spacing(b);
  std::map<long, std::array<double, 2>> both;
  for (const auto& [d, v] : x) both[d][0] = v;
  for (const auto& [d, v] : y) both[d][1] = v;
  int common = 0;
  for (const auto& [d, v] : both) {
    if (x.count(d) && y.count(d)) ++common;
    EXPECT_NEAR(v[0], v[1], 0.25 + 1.0e-4 * v[1]) << what << " d = " << double(d) * 1.0e-4;
  }
  EXPECT_GT(common, 8) << what;
}

const Spiral_Case Cases[] = {
    {"flat spiral, phases 0 and 0.2",
     {{"Fe1", {0.1, 0.2, 0.3}, 0.3, 1.0, 2.0, 90.0, 0.0}, {"Fe2", {0.6, 0.45, 0.7}, 0.3, 1.0, 2.0, 90.0, 0.2}}},
    {"cones of 40 and 25 degrees, phases 0.1 and 0.35",
     {{"Fe1", {0.1, 0.2, 0.3}, 0.3, 1.0, 2.5, 40.0, 0.1}, {"Fe2", {0.6, 0.45, 0.7}, 0.4, 0.8, 2.0, 25.0, 0.35}}},
};

TEST(ConicalSpiralConvention, BothSignsOfNvkGiveTheSpiralOfTheHelixRouteAndOfTheSum) {
  for (const Spiral_Case& c : Cases) {
    SCOPED_TRACE(c.name);
    const auto plus = Run_Spiral(c, 1, false), minus = Run_Spiral(c, -1, false);
    ASSERT_GT(plus.size(), 10u);
    ASSERT_GT(minus.size(), 10u);
    Expect_Same_Pattern(plus, minus, "Nvk 1 against Nvk -1");
    for (const auto* rows : {&plus, &minus}) {
      double scale = 0.0;
      for (const Row& r : *rows) {
        const double expected = Independent_Intensity(c, r);
        if (scale == 0.0 && expected > 1.0e-6) scale = r.icalc / expected;
        EXPECT_NEAR(r.icalc, scale * expected, 0.15 + 2.0e-4 * r.icalc)
            << (rows == &plus ? "Nvk 1 " : "Nvk -1 ") << r.q[0] << " " << r.q[1] << " " << r.q[2];
      }
      EXPECT_GT(scale, 0.0);
    }
    // A flat cone is a helix: the helix route (which takes Nvk -1) gives its pattern.
    if (c.atoms[0].phic == 90.0 && c.atoms[1].phic == 90.0) Expect_Same_Pattern(Run_Spiral(c, -1, true), minus, "helix route");
  }
}

}  // namespace

}  // namespace conical_spiral_convention_test
