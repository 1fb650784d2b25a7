// A magnetic structure whose propagation vector is equivalent to its opposite (integer on a
// centred lattice, or at the zone boundary) calculated twice by the console program: on the
// time-reversal route (crystal operators with their time reversal, the vector in its block) and
// written out as its magnetic group (operators with time inversion, the centrings of phase -1
// as anti-centrings, the magnetic cell where the vector doubles it).  Both patterns must hold the
// same intensity at every d-spacing, and each reflection the intensity of a structure factor
// summed here over every atom of the magnetic cell: the nuclear part with b(Mn), the magnetic
// part perpendicular to the scattering vector with the Mn3+ <j0> form factor, times the
// multiplicity and the Lorentz factor of constant-wavelength powder data, one scale per job.
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace centred_magnetic_routes_test {

namespace {

using console_test::File_Lines;
using console_test::Run_Console;
using console_test::Write_File;
using end_to_end::Words;

using V3 = std::array<double, 3>;

struct Magnetic_Atom {
  V3 position;  // in units of the crystal cell
  V3 moment;    // muB along a, b, c
};

struct Route_Case {
  const char* name;
  const char* lattice;          // I, C, F or P
  std::array<int, 5> reversal;  // the time-reversal line: 1, 2x, 2y, 2z, -1
  V3 position;                  // the magnetic atom, crystal cell
  V3 k;
  V3 moment;
  std::vector<V3> centrings, anti_centrings;  // of the block, in its cell
  V3 supercell;                               // the block's cell edges over the crystal cell's
  std::vector<Magnetic_Atom> magnetic_cell;   // every atom of the magnetic cell, worked by hand
};

const V3 Cell = {4.00, 4.30, 4.60};
constexpr double Lambda = 2.4, Biso = 0.3;

// The crystal operators of m m m in the order of the time-reversal line, and their products
// with the centre.
const char* const Operators[8] = {"x,y,z", "x,-y,-z", "-x,y,-z", "-x,-y,z", "-x,-y,-z", "-x,y,z", "x,-y,z", "x,y,-z"};

std::string Vector_Text(const V3& v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4f %.4f %.4f", v[0], v[1], v[2]);
  return text;
}

std::string Time_Reversal_Symmetry(const Route_Case& c) {
  std::string t = std::string(c.lattice) + " m m m              Magnetic symmetry below\n! Time Reversal\n ";
  for (int r : c.reversal) t += " " + std::to_string(r);
  return t + "\n";
}

std::string Block_Symmetry(const Route_Case& c) {
  const std::string lattice = c.centrings.empty() ? "P" : c.lattice;
  std::string t = lattice + " m m m, k = (" + Vector_Text(c.k) + ") number: - <--Magnetic Space Group (operators below)\n";
  t += "N_Clat\n   8   1   " + std::to_string(c.centrings.size()) + "   " + std::to_string(c.anti_centrings.size()) + "\n";
  if (!c.centrings.empty()) t += "Centring vectors\n";
  for (const V3& v : c.centrings) t += "  " + Vector_Text(v) + "\n";
  if (!c.anti_centrings.empty()) t += "Anti-Centring vectors\n";
  for (const V3& v : c.anti_centrings) t += "  " + Vector_Text(v) + "\n";
  for (int op = 0; op < 8; ++op) {
    const int r = op < 4 ? c.reversal[std::size_t(op)] : c.reversal[4] * c.reversal[std::size_t(op - 4)];
    t += std::string("SYMM ") + Operators[op] + (r > 0 ? ",+1\n" : ",-1\n");
  }
  return t;
}

// A calculated neutron pattern (Job 3) of one Mn atom, nothing refined.
std::string Job(const Route_Case& c, bool block) {
  char atom[200], moment[160], cell[120];
  const V3 x = block ? V3{c.position[0] / c.supercell[0], c.position[1] / c.supercell[1], c.position[2] / c.supercell[2]}
                     : c.position;
  std::snprintf(atom, sizeof atom, "Mn     MMN3      1  %d    %.5f   %.5f   %.5f   %.5f   1.00000    1\n", block ? 0 : 1,
                x[0], x[1], x[2], Biso);
  std::snprintf(moment, sizeof moment, "  %9.5f %9.5f %9.5f   0.00000   0.00000   0.00000   0.00000 <-MagPar\n",
                c.moment[0], c.moment[1], c.moment[2]);
  const V3 edges = block ? V3{Cell[0] * c.supercell[0], Cell[1] * c.supercell[1], Cell[2] * c.supercell[2]} : Cell;
  std::snprintf(cell, sizeof cell, "   %.5f %.5f %.5f 90 90 90\n", edges[0], edges[1], edges[2]);
  std::string t;
  t += "COMM One magnetic atom on a centred lattice\n";
  t += "!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut\n";
  t += "   3   5   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0\n";
  t += "!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana\n";
  t += "   0   0   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0\n";
  t += "! Lambda1  Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR\n";
  t += " 2.400000 2.400000  0.00000   80.000 12.0000  0.0000  0.0000   60.00    0.0000  0.0000\n";
  t += "!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0\n";
  t += "  1  0.10  1.00  1.00  1.00  1.00    10.0000   0.050000   120.0000   0.000   0.000\n";
  t += "       0    !Number of refined parameters\n";
  t += "!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE\n";
  t += "  0.00000    0.0  0.00000    0.0  0.00000    0.0 0.000000    0.00   0\n";
  t += "!   Background coefficients/codes\n";
  t += "     100.000       0.000       0.000       0.000       0.000       0.000\n";
  t += "        0.00        0.00        0.00        0.00        0.00        0.00\n";
  t += "!-------------------------------------------------------------------------------\n";
  t += "Site\n";
  t += "!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More\n";
  t += std::string("   1   0   0 0.0 0.0 1.0  10   0   ") + (block ? "2" : "0") + "   0   0          0.000   " +
       (block ? "0" : "1") + "   5   0\n";
  t += "!\n";
  t += block ? Block_Symmetry(c) : Time_Reversal_Symmetry(c);
  t += "!Atom   Typ    Mag Vek      X         Y         Z       Biso      Occ    N_type\n";
  t += atom;
  t += "                            0.00      0.00      0.00      0.00      0.00\n";
  t += moment;
  t += "        0.00      0.00      0.00      0.00      0.00      0.00      0.00\n";
  t += "!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model\n";
  t += "  0.10000E+03   0.10000   0.00000   0.00000   0.00000   0.00000       0\n";
  t += "     0.00000     0.000     0.000     0.000     0.000     0.000\n";
  t += "!       U         V          W           X           Y        GauSiz   LorSiz Size-Model\n";
  t += "   0.200000  -0.300000   0.200000   0.000000   0.000000   0.000000   0.000000    0\n";
  t += "      0.000      0.000      0.000      0.000      0.000      0.000      0.000\n";
  t += "!     a          b         c        alpha      beta       gamma\n";
  t += cell;
  t += "    0.00000    0.00000    0.00000    0.00000    0.00000    0.00000\n";
  t += "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4\n";
  t += "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000\n";
  t += "     0.00     0.00     0.00     0.00     0.00     0.00\n";
  if (!block) {
    t += "! Propagation vectors:\n";
    t += "   " + Vector_Text(c.k) + "          Propagation Vector  1\n";
    t += "    0.000000    0.000000    0.000000\n";
  }
  t += "!  2Th1/TOF1    2Th2/TOF2  Pattern to plot\n";
  t += "     10.000      120.000       1\n";
  return t;
}

// One row of the listing's reflection table: the scattering vector in units of the crystal
// cell, the multiplicity, Icalc and d.
struct Row {
  V3 q;
  int mult = 0;
  double icalc = 0.0, d = 0.0;
};

std::vector<Row> Reflections(const std::vector<std::string>& out, const Route_Case& c, bool block) {
  std::vector<Row> rows;
  for (const auto& listed : end_to_end::Listing_Reflections(out)) {
    Row r;
    const char* const index[3] = {"H", "K", "L"};
    for (int a = 0; a < 3; ++a) {
      double h = listed.Number(index[a]);
      if (!block && listed["IVK"] == "1") h += c.k[std::size_t(a)];
      r.q[std::size_t(a)] = block ? h / c.supercell[std::size_t(a)] : h;
    }
    r.mult = int(listed.Number("Mult"));
    r.icalc = listed.Number("Icalc");
    r.d = listed.Number("d-hkl");
    rows.push_back(r);
  }
  return rows;
}

// mult x L x (|F_N|^2 + |F_M,perp|^2) of the magnetic cell, summed here.
double Independent_Intensity(const Route_Case& c, const Row& r) {
  constexpr double Pi = 3.14159265358979323846;
  constexpr double B_Mn = -0.373, P_Mag = 0.269542;
  const double j0[7] = {0.4198, 14.2829, 0.6054, 5.4689, 0.9241, -0.0088, -0.9498};  // Mn3+ <j0>
  const V3 q = {r.q[0] / Cell[0], r.q[1] / Cell[1], r.q[2] / Cell[2]};
  const double q2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2], s2 = q2 / 4.0;
  const double f = j0[0] * std::exp(-j0[1] * s2) + j0[2] * std::exp(-j0[3] * s2) + j0[4] * std::exp(-j0[5] * s2) + j0[6];
  const double dw = std::exp(-Biso * s2);
  std::complex<double> fn{};
  std::array<std::complex<double>, 3> fm{};
  for (const Magnetic_Atom& a : c.magnetic_cell) {
    const double phase = 2.0 * Pi * (r.q[0] * a.position[0] + r.q[1] * a.position[1] + r.q[2] * a.position[2]);
    const std::complex<double> e = std::polar(dw, phase);
    fn += B_Mn * e;
    for (int i = 0; i < 3; ++i) fm[std::size_t(i)] += P_Mag * f * a.moment[std::size_t(i)] * e;
  }
  const double qn = std::sqrt(q2);
  std::complex<double> along{};
  for (int i = 0; i < 3; ++i) along += fm[std::size_t(i)] * (q[std::size_t(i)] / qn);
  double perp = 0.0;
  for (int i = 0; i < 3; ++i) perp += std::norm(fm[std::size_t(i)] - along * (q[std::size_t(i)] / qn));
  const double theta = std::asin(Lambda * std::sqrt(s2));
  const double lorentz = 1.0 / (std::sin(theta) * std::sin(2.0 * theta));
  return double(r.mult) * lorentz * (std::norm(fn) + perp);
}

std::vector<Row> Run_Route(const Route_Case& c, bool block) {
  const std::string job = block ? "block" : "reversal";
  Write_File(test_scratch::Path(job + ".pcr"), Job(c, block));
  const auto run = Run_Console(test_scratch::Dir(), {job});
  EXPECT_EQ(run.status, 0) << run.text;
  return Reflections(File_Lines(test_scratch::Path(job + ".out")), c, block);
}

// Every case puts Mn with 2 muB on a site of m m m; the moments of the magnetic cell follow
// S exp(-2 pi i k.t) over the centrings t (and the cells of a doubled cell).
const Route_Case Cases[] = {
    {"I, origin, k = (1,0,0)", "I", {1, 1, -1, -1, 1}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {}, {{0.5, 0.5, 0.5}}, {1, 1, 1},
     {{{0, 0, 0}, {2, 0, 0}}, {{0.5, 0.5, 0.5}, {-2, 0, 0}}}},
    {"C, origin, k = (1,0,0)", "C", {1, -1, 1, -1, 1}, {0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {}, {{0.5, 0.5, 0}}, {1, 1, 1},
     {{{0, 0, 0}, {0, 2, 0}}, {{0.5, 0.5, 0}, {0, -2, 0}}}},
    {"F, origin, k = (0,0,1)",
     "F",
     {1, 1, -1, -1, 1},
     {0, 0, 0},
     {0, 0, 1},
     {2, 0, 0},
     {{0.5, 0.5, 0}},
     {{0, 0.5, 0.5}, {0.5, 0, 0.5}},
     {1, 1, 1},
     {{{0, 0, 0}, {2, 0, 0}}, {{0.5, 0.5, 0}, {2, 0, 0}}, {{0, 0.5, 0.5}, {-2, 0, 0}}, {{0.5, 0, 0.5}, {-2, 0, 0}}}},
    {"I, (0,0,z) on the axis, k = (0,0,1)",
     "I",
     {1, -1, -1, 1, 1},
     {0, 0, 0.2},
     {0, 0, 1},
     {0, 0, 2},
     {},
     {{0.5, 0.5, 0.5}},
     {1, 1, 1},
     {{{0, 0, 0.2}, {0, 0, 2}},
      {{0, 0, -0.2}, {0, 0, 2}},
      {{0.5, 0.5, 0.7}, {0, 0, -2}},
      {{0.5, 0.5, 0.3}, {0, 0, -2}}}},
    {"P, origin, k = (1/2,0,0) at the zone boundary, doubled cell", "P", {1, -1, 1, -1, 1}, {0, 0, 0}, {0.5, 0, 0},
     {0, 2, 0}, {}, {{0.5, 0, 0}}, {2, 1, 1}, {{{0, 0, 0}, {0, 2, 0}}, {{1, 0, 0}, {0, -2, 0}}}},
    {"F, (0,0,z) on the axis, k = (1,0,0)",
     "F",
     {1, -1, -1, 1, 1},
     {0, 0, 0.2},
     {1, 0, 0},
     {0, 0, 2},
     {{0, 0.5, 0.5}},
     {{0.5, 0, 0.5}, {0.5, 0.5, 0}},
     {1, 1, 1},
     {{{0, 0, 0.2}, {0, 0, 2}},
      {{0, 0, -0.2}, {0, 0, 2}},
      {{0, 0.5, 0.7}, {0, 0, 2}},
      {{0, 0.5, 0.3}, {0, 0, 2}},
      {{0.5, 0, 0.7}, {0, 0, -2}},
      {{0.5, 0, 0.3}, {0, 0, -2}},
      {{0.5, 0.5, 0.2}, {0, 0, -2}},
      {{0.5, 0.5, -0.2}, {0, 0, -2}}}},
};

// The summed intensity at each d (printed to 1e-6 A), over the reflections listed.
std::map<long, double> By_Spacing(const std::vector<Row>& rows) {
  std::map<long, double> sums;
  for (const Row& r : rows) sums[std::lround(r.d * 1.0e5)] += r.icalc;
  return sums;
}

TEST(CentredMagneticRoutes, TimeReversalRouteGivesTheMagneticGroupPatternAndTheSummedStructureFactor) {
  for (const Route_Case& c : Cases) {
    SCOPED_TRACE(c.name);
    const auto reversal = Run_Route(c, false);
    const auto block = Run_Route(c, true);
    ASSERT_GT(reversal.size(), 10u);
    ASSERT_GT(block.size(), 10u);

    // A cell n times larger holds n times the atoms: at one scale, n^2 times every intensity.
    const double n = c.supercell[0] * c.supercell[1] * c.supercell[2];
    const auto a = By_Spacing(reversal), b = By_Spacing(block);
    ASSERT_EQ(a.size(), b.size());
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
      EXPECT_EQ(i->first, j->first);
      const double expected = j->second / (n * n);
      EXPECT_NEAR(i->second, expected, 0.2 + 2.0e-5 * expected) << "d = " << double(i->first) * 1.0e-5;
    }

    for (const auto* rows : {&reversal, &block}) {
      // One scale: the first reflection with intensity gives it, every other follows.
      double scale = 0.0;
      for (const Row& r : *rows) {
        const double expected = Independent_Intensity(c, r);
        if (scale == 0.0 && expected > 1.0e-6) scale = r.icalc / expected;
        EXPECT_NEAR(r.icalc, scale * expected, 0.15 + 2.0e-4 * r.icalc)
            << (rows == &block ? "block " : "time reversal ") << r.q[0] << " " << r.q[1] << " " << r.q[2];
      }
      EXPECT_GT(scale, 0.0);
    }
  }
}

}  // namespace

}  // namespace centred_magnetic_routes_test
