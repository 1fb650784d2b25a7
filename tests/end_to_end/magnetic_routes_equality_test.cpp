// One magnetic structure (Pn'ma', k = 0, Mn on the general position with the moment (2, 1, 0.5)
// muB) calculated by the console program on every route that describes it: the magnetic-only
// routes (Jbt 1: magnetic matrices; Jbt -1: the moment by modulus and angles; Jbt 1 with basis
// functions, their images of the unit moments), each with the four operators of P n m a and the
// centre (Cen 2), and the crystal-plus-magnetic routes (Jbt 10: time reversal of the operators,
// and the magnetic group by its symbol), whose magnetic part is the run with the moment less the
// run without it.  Every route gives the same intensity at every d, and each reflection the
// intensity of the structure factor summed here over the eight atoms of the cell: mult x Lorentz
// x |F_M,perp|^2 with the Mn3+ <j0> form factor, one scale per job.
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace magnetic_routes_equality_test {

namespace {

using console_test::File_Lines;
using console_test::Run_Console;
using console_test::Write_File;

using V3 = std::array<double, 3>;
using M3 = std::array<V3, 3>;

const char* const Head =
    "COMM routes\n"
    "!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut\n"
    "   3   5   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0\n"
    "!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana\n"
    "   0   0   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0\n"
    "! Lambda1  Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR\n"
    " 2.400000 2.400000  0.00000   80.000 12.0000  0.0000  0.0000    0.00    0.0000  0.0000\n"
    "!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0\n"
    "  1  0.10  1.00  1.00  1.00  1.00    10.0000   0.050000   100.0000   0.000   0.000\n"
    "       0    !Number of refined parameters\n"
    "!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE\n"
    "  0.00000    0.0  0.00000    0.0  0.00000    0.0 0.000000    0.00   0\n"
    "!   Background coefficients/codes\n"
    "     100.000       0.000       0.000       0.000       0.000       0.000\n"
    "        0.00        0.00        0.00        0.00        0.00        0.00\n"
    "!-------------------------------------------------------------------------------\n"
    "Routes\n"
    "!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More\n";

const char* const Tail =
    "!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model\n"
    "  0.10000E+03   0.10000   0.00000   0.00000   0.00000   0.00000       0\n"
    "     0.00000     0.000     0.000     0.000     0.000     0.000\n"
    "!       U         V          W           X           Y        GauSiz   LorSiz Size-Model\n"
    "   0.200000  -0.300000   0.200000   0.000000   0.000000   0.000000   0.000000    0\n"
    "      0.000      0.000      0.000      0.000      0.000      0.000      0.000\n"
    "!     a          b         c        alpha      beta       gamma\n"
    "   5.700000   7.700000   5.500000  90.000000  90.000000  90.000000\n"
    "    0.00000    0.00000    0.00000    0.00000    0.00000    0.00000\n"
    "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4\n"
    "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000\n"
    "     0.00     0.00     0.00     0.00     0.00     0.00\n";

const char* const Plot = "!  2Th1/TOF1    2Th2/TOF2  Pattern to plot\n     10.000      100.000       1\n";

const V3 Cell = {5.7, 7.7, 5.5}, X = {0.1, 0.2, 0.3}, Moment = {2.0, 1.0, 0.5};
constexpr double Biso = 0.3, Lambda = 2.4, Pi = 3.14159265358979323846;

// The operators of P n m a without the centre, their action on the moment (time reversal
// times the rotation: 2x and 2z primed) and the same in MSYM form.
struct Operator {
  const char* symm;
  const char* msym;
  M3 rotation;
  V3 translation;
  M3 moment;
};
const Operator Operators[4] = {
    {"x,y,z", "u,v,w", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 0}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
    {"x+1/2,-y+1/2,-z+1/2", "-u,v,w", {{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}}, {0.5, 0.5, 0.5},
     {{{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
    {"-x,y+1/2,-z", "-u,v,-w", {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}, {0, 0.5, 0}, {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}},
    {"-x+1/2,-y,z+1/2", "u,v,-w", {{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}}, {0.5, 0, 0.5}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}},
};

const char* const Zero_Codes = "                  0.00     0.00     0.00     0.00     0.00     0.00     0.00     0.00\n";
const char* const Zero_Codes_7 = "      0.00    0.00    0.00    0.00    0.00    0.00    0.00\n";
const char* const Position = "0.10000 0.20000 0.30000 0.30000 1.00000";

// Jbt 1 (components) or -1 (modulus, azimuth and polar angle of (2, 1, 0.5)).
std::string Magnetic_Only(bool spherical) {
  std::string t = std::string("   1   0   0 0.0 0.0 1.0  ") + (spherical ? "-1" : " 1") +
                  "   0  -1   0   0          0.0   0   5   0\n!\n"
                  "P -1                     <--Space group symbol for hkl generation\n!Nsym Cen Laue MagMat\n   4   2   1   1\n!\n";
  for (const Operator& o : Operators) t += std::string("SYMM ") + o.symm + "\nMSYM " + o.msym + ",0.0\n";
  t += "!Atom   Typ  Mag Vek    X      Y      Z       Biso    Occ      Rx      Ry      Rz\n";
  t += std::string("Mn     MMN3   1   0 ") + Position + (spherical ? " 2.29129 26.5651 77.3956\n" : " 2.00000 1.00000 0.50000\n");
  return t + Zero_Codes + "     0.000   0.000   0.000   0.000   0.000   0.000  0.00000\n" + Zero_Codes_7;
}

// Basis functions: function b of an operator is its image of the unit moment along axis b.
std::string Basis_Functions() {
  std::string t = "   1   0   0 0.0 0.0 1.0   1   0  -2   0   0          0.0   0   5   0\n!\n"
                  "P -1                     <--Space group symbol for hkl generation\n!Nsym Cen Laue Ireps N_Bas\n"
                  "   4   2   1  -1   3\n! Real(0)-Imaginary(1) indicator for Ci\n  0 0 0\n!\n";
  for (const Operator& o : Operators) {
    t += std::string("SYMM ") + o.symm + "\nBASR ";
    for (int b = 0; b < 3; ++b)
      for (int c = 0; c < 3; ++c) t += " " + std::to_string(int(o.moment[std::size_t(c)][std::size_t(b)]));
    t += "\nBASI  0 0 0  0 0 0  0 0 0\n";
  }
  t += "!Atom   Typ  Mag Vek    X      Y      Z       Biso    Occ      C1      C2      C3\n";
  t += std::string("Mn     MMN3   1   0 ") + Position + " 2.00000 1.00000 0.50000\n";
  return t + Zero_Codes + "     0.000   0.000   0.000   0.000   0.000   0.000  0.00000\n" + Zero_Codes_7;
}

// Jbt 10: the time reversal of the operators of P n m a, or the group Pn'ma' by its symbol.
std::string Crystal_And_Magnetic(bool symbol, bool with_moment) {
  std::string t = std::string("   1   0   0 0.0 0.0 1.0  10   0   ") + (symbol ? "2" : "0") +
                  "   0   0          0.0   0   5   0\n!\n";
  t += symbol ? "Pn'ma'                   <--Magnetic Space Group symbol\n"
                "Transform to standard: a,b,c;0,0,0  <--Nonmagnetic basis transformation from current to Standard\n"
              : "P n m a              Magnetic symmetry below\n! Time Reversal\n  1 -1  1 -1  1\n";
  t += "!Atom   Typ    Mag Vek      X         Y         Z       Biso      Occ    N_type\n";
  t += "Mn     MMN3      1  0    0.10000   0.20000   0.30000   0.30000   1.00000    1\n";
  t += "                            0.00      0.00      0.00      0.00      0.00\n";
  t += with_moment ? "  2.00000   1.00000   0.50000" : "  0.00000   0.00000   0.00000";
  t += "   0.00000   0.00000   0.00000   0.00000 <-MagPar\n";
  return t + "        0.00      0.00      0.00      0.00      0.00      0.00      0.00\n";
}

// A row of the listing: the scattering vector (a satellite's H + k, from the H1 H2 H3 columns),
// the vector number (0 for a main reflection), multiplicity, Icalc and d.
struct Row {
  V3 q;
  int ivk = 0, mult = 0;
  double icalc = 0.0, d = 0.0;
};

std::vector<Row> Run_Job(const std::string& job, const std::string& phase, const std::string& vectors = "",
                         const std::string& head = Head) {
  Write_File(test_scratch::Path(job + ".pcr"), head + phase + Tail + vectors + Plot);
  const auto run = Run_Console(test_scratch::Dir(), {job});
  EXPECT_EQ(run.status, 0) << run.text;
  std::vector<Row> rows;
  for (const auto& listed : end_to_end::Listing_Reflections(File_Lines(test_scratch::Path(job + ".out")))) {
    Row r;
    r.q = {listed.Number("H"), listed.Number("K"), listed.Number("L")};
    if (listed.Has("IVK")) {
      r.ivk = int(listed.Number("IVK"));
      r.q = {listed.Number("H1"), listed.Number("H2"), listed.Number("H3")};
    }
    r.mult = int(listed.Number("Mult"));
    r.icalc = listed.Number("Icalc");
    r.d = listed.Number("d-hkl");
    rows.push_back(r);
  }
  return rows;
}

// The magnetic part of a crystal-plus-magnetic route: the same list with and without the moment.
std::vector<Row> Magnetic_Part(const std::vector<Row>& with, const std::vector<Row>& without) {
  EXPECT_EQ(with.size(), without.size());
  std::vector<Row> rows = with;
  for (std::size_t i = 0; i < rows.size() && i < without.size(); ++i) rows[i].icalc -= without[i].icalc;
  return rows;
}

// s^2 = (sin theta / lambda)^2 of a scattering vector in reciprocal-cell units.
double S2(const V3& h) {
  const V3 q = {h[0] / Cell[0], h[1] / Cell[1], h[2] / Cell[2]};
  return (q[0] * q[0] + q[1] * q[1] + q[2] * q[2]) / 4.0;
}

double Lorentz(double s2) {
  const double theta = std::asin(Lambda * std::sqrt(s2));
  return 1.0 / (std::sin(theta) * std::sin(2.0 * theta));
}

// |F_M,perp|^2 of moments (muB) at positions of the cell, with the Mn3+ <j0> form factor and
// the temperature factor, each moment weighted by its amplitude.  At a satellite h = H + k the
// wave adds the phase -2 pi k.x of the atom's cell: `k` is the vector of the satellite.
struct Moment_At {
  V3 x, m;
  double amplitude = 1.0;
};
double Perpendicular_Squared(const V3& h, const std::vector<Moment_At>& moments, const V3& k = {}) {
  constexpr double P_Mag = 0.269542;
  const double j0[7] = {0.4198, 14.2829, 0.6054, 5.4689, 0.9241, -0.0088, -0.9498};  // Mn3+ <j0>
  const V3 q = {h[0] / Cell[0], h[1] / Cell[1], h[2] / Cell[2]};
  const double s2 = S2(h), qn = 2.0 * std::sqrt(s2);
  const double f = j0[0] * std::exp(-j0[1] * s2) + j0[2] * std::exp(-j0[3] * s2) + j0[4] * std::exp(-j0[5] * s2) + j0[6];
  std::array<std::complex<double>, 3> F{};
  for (const Moment_At& a : moments) {
    const double phase = 2.0 * Pi * ((h[0] - k[0]) * a.x[0] + (h[1] - k[1]) * a.x[1] + (h[2] - k[2]) * a.x[2]);
    for (int i = 0; i < 3; ++i)
      F[std::size_t(i)] += std::polar(a.amplitude * P_Mag * f * std::exp(-Biso * s2) * a.m[std::size_t(i)], phase);
  }
  std::complex<double> along{};
  for (int i = 0; i < 3; ++i) along += F[std::size_t(i)] * (q[std::size_t(i)] / qn);
  double perp = 0.0;
  for (int i = 0; i < 3; ++i) perp += std::norm(F[std::size_t(i)] - along * (q[std::size_t(i)] / qn));
  return perp;
}

// The eight Mn of the cell with their moments.
std::vector<Moment_At> Pnma_Moments() {
  std::vector<Moment_At> moments;
  for (const Operator& o : Operators) {
    V3 x{}, m{};
    for (int i = 0; i < 3; ++i) {
      x[std::size_t(i)] = o.translation[std::size_t(i)];
      for (int j = 0; j < 3; ++j) {
        x[std::size_t(i)] += o.rotation[std::size_t(i)][std::size_t(j)] * X[std::size_t(j)];
        m[std::size_t(i)] += o.moment[std::size_t(i)][std::size_t(j)] * Moment[std::size_t(j)];
      }
    }
    // The atom and its image through the centre carry the same (axial) moment.
    moments.push_back({x, m});
    moments.push_back({{-x[0], -x[1], -x[2]}, m});
  }
  return moments;
}

double Independent_Intensity(const Row& r) {
  return double(r.mult) * Perpendicular_Squared(r.q, Pnma_Moments()) * Lorentz(S2(r.q));
}

std::map<long, double> By_Spacing(const std::vector<Row>& rows) {
  std::map<long, double> sums;
  for (const Row& r : rows) sums[std::lround(r.d * 1.0e4)] += r.icalc;
  return sums;
}

TEST(MagneticRoutesEquality, EveryRouteGivesTheSummedMagneticStructureFactor) {
  struct Route {
    const char* name;
    std::vector<Row> rows;
  };
  std::vector<Route> routes;
  routes.push_back({"magnetic matrices (Jbt 1)", Run_Job("matrices", Magnetic_Only(false))});
  routes.push_back({"spherical moments (Jbt -1)", Run_Job("spherical", Magnetic_Only(true))});
  routes.push_back({"basis functions", Run_Job("basis", Basis_Functions())});
  routes.push_back({"time reversal (Jbt 10)", Magnetic_Part(Run_Job("reversal", Crystal_And_Magnetic(false, true)),
                                                            Run_Job("reversal_0", Crystal_And_Magnetic(false, false)))});
  routes.push_back({"magnetic-group symbol", Magnetic_Part(Run_Job("symbol", Crystal_And_Magnetic(true, true)),
                                                           Run_Job("symbol_0", Crystal_And_Magnetic(true, false)))});
  const auto reference = By_Spacing(routes.front().rows);
  ASSERT_GT(reference.size(), 20u);
  for (const Route& route : routes) {
    SCOPED_TRACE(route.name);
    ASSERT_GT(route.rows.size(), 20u);
    // Every d of the reference holds the same intensity on this route; a d this route lists
    // beyond it holds none.
    const auto sums = By_Spacing(route.rows);
    for (const auto& [d, value] : reference) {
      const auto at = sums.find(d);
      EXPECT_NEAR(at == sums.end() ? 0.0 : at->second, value, 0.4 + 2.0e-4 * value) << "d = " << double(d) * 1.0e-4;
    }
    for (const auto& [d, value] : sums) {
      if (!reference.count(d)) {
        EXPECT_NEAR(value, 0.0, 0.4) << "d = " << double(d) * 1.0e-4;
      }
    }
    double scale = 0.0;
    for (const Row& r : route.rows) {
      const double expected = Independent_Intensity(r);
      if (scale == 0.0 && expected > 1.0e-6) scale = r.icalc / expected;
      EXPECT_NEAR(r.icalc, scale * expected, 0.25 + 2.0e-4 * std::abs(r.icalc)) << r.q[0] << " " << r.q[1] << " " << r.q[2];
    }
    EXPECT_GT(scale, 0.0);
  }
}


// An incommensurate vector k, one that -k does not repeat, on every route that takes it.  The
// moment m of an atom is the amplitude of the wave m cos(2 pi k.R): each of the satellites
// H + k and H - k carries half of m.  A crystal-plus-magnetic phase (Jbt 10) may give k alone
// (Nvk 1: the satellites H - k are the Friedel mates of -H + k) or with its opposite (Nvk -1);
// a magnetic-only phase needs Nvk -1 and refuses Nvk 1 at the phase's line.  Every satellite
// summed at its d must equal the sum over every H +- k at that d worked here, at the scale the
// nuclear reflections of the Jbt 10 job give (one Scale for every job).
struct Wave_Case {
  const char* name;
  const char* group;        // Jbt 10: the space group, its time-reversal line
  const char* reversal;
  V3 x;                     // the Mn atom
  V3 k;
  std::vector<const char*> operators;  // magnetic-only routes: SYMM and MSYM, the centre by Cen
  int cen;
  std::vector<V3> centrings;  // the lattice's, beside the origin (then Jbt 10 only)
};

std::string Wave_Phase(const Wave_Case& c, int jbt, int nvk, int vek) {
  char line[160], atom[200];
  std::snprintf(line, sizeof line, "   1   0   0 0.0 0.0 1.0  %2d   0   %s   0   0          0.0  %2d   5   0\n!\n", jbt,
                jbt == 10 ? " 0" : "-1", nvk);
  std::string t = line;
  if (jbt == 10) {
    t += std::string(c.group) + "              Magnetic symmetry below\n! Time Reversal\n " + c.reversal + "\n";
    t += "!Atom   Typ    Mag Vek      X         Y         Z       Biso      Occ    N_type\n";
    std::snprintf(atom, sizeof atom, "Mn     MMN3      1 %2d    %.5f   %.5f   %.5f   0.30000   1.00000    1\n", vek, c.x[0],
                  c.x[1], c.x[2]);
    t += atom;
    t += "                            0.00      0.00      0.00      0.00      0.00\n";
    t += "  0.00000   2.00000   0.00000   0.00000   0.00000   0.00000   0.00000 <-MagPar\n";
    return t + "        0.00      0.00      0.00      0.00      0.00      0.00      0.00\n";
  }
  t += "P -1                     <--Space group symbol for hkl generation\n!Nsym Cen Laue MagMat\n";
  t += "   " + std::to_string(c.operators.size() / 2) + "   " + std::to_string(c.cen) + "   1   1\n!\n";
  for (std::size_t i = 0; i < c.operators.size(); i += 2)
    t += std::string("SYMM ") + c.operators[i] + "\nMSYM " + c.operators[i + 1] + ",0.0\n";
  t += "!Atom   Typ  Mag Vek    X      Y      Z       Biso    Occ      Rx      Ry      Rz\n";
  // Jbt -1 gives the moment (0, 2, 0) by its modulus, azimuth and polar angle.
  std::snprintf(atom, sizeof atom, "Mn     MMN3   1  %2d %.5f %.5f %.5f 0.30000 1.00000 %s\n", vek, c.x[0], c.x[1], c.x[2],
                jbt == -1 ? "2.00000 90.00000 90.00000" : "0.00000 2.00000 0.00000");
  t += atom;
  return t + Zero_Codes + "     0.000   0.000   0.000   0.000   0.000   0.000  0.00000\n" + Zero_Codes_7;
}

std::string Wave_Vector(const Wave_Case& c) {
  char text[160];
  std::snprintf(text, sizeof text, "! Propagation vectors:\n   %.7f   %.7f   %.7f          Propagation Vector  1\n", c.k[0],
                c.k[1], c.k[2]);
  return std::string(text) + "    0.000000    0.000000    0.000000\n";
}

// The atoms of the cell: the images of x through the operators (and the centre) and the
// centrings, each with the moment (0, 2, 0) that every case's symmetry keeps.
std::vector<Moment_At> Wave_Cell(const Wave_Case& c) {
  std::vector<Moment_At> cell;
  const int images = int(c.operators.size() / 2) * c.cen;
  const bool origin = c.x[0] == 0.0 && c.x[1] == 0.0 && c.x[2] == 0.0;
  EXPECT_TRUE(images == 1 || origin) << "the cases with operators put the atom where each of them leaves it";
  std::vector<V3> translations = {{0.0, 0.0, 0.0}};
  translations.insert(translations.end(), c.centrings.begin(), c.centrings.end());
  for (const V3& t : translations)
    for (int i = 0; i < images; ++i) cell.push_back({{c.x[0] + t[0], c.x[1] + t[1], c.x[2] + t[2]}, {0.0, 2.0, 0.0}, 0.5});
  return cell;
}

// The operators of m m m with the time reversal that keeps a moment along b.
const std::vector<const char*> Mmm = {"x,y,z", "u,v,w", "x,-y,-z", "-u,v,w", "-x,y,-z", "-u,v,-w", "-x,-y,z", "u,v,-w"};

const Wave_Case Wave_Cases[] = {
    {"P 1, general position, k = (0.3, 0.1, 0.2)", "P 1", " 1", {0.1, 0.2, 0.3}, {0.3, 0.1, 0.2}, {"x,y,z", "u,v,w"}, 1, {}},
    // The operators take k to k or -k.
    {"P m m m, the origin, k = (0.3, 0, 0)", "P m m m", " 1 -1  1 -1  1", {0.0, 0.0, 0.0}, {0.3, 0.0, 0.0}, Mmm, 2, {}},
    // Two-fold axes take k to other vectors of its star: the images g(H) + k of a reflection H
    // lie at other spacings than H + k.
    {"P m m m, the origin, k = (0.3, 0.1, 0)", "P m m m", " 1 -1  1 -1  1", {0.0, 0.0, 0.0}, {0.3, 0.1, 0.0}, Mmm, 2, {}},
    // Two-fold axes take k to -k plus (1, 0, 0).
    {"P m m m, the origin, k = (1/2, 0, 0.3)", "P m m m", " 1 -1  1 -1  1", {0.0, 0.0, 0.0}, {0.5, 0.0, 0.3}, Mmm, 2, {}},
    // The vector of the F m m m perovskite of the exchange-file test: 2k = (2, 0, 1) is not a
    // vector of the F lattice's reciprocal lattice (all even or all odd), so -k is another
    // vector, and two-fold axes take k to -k plus (2, 0, 0).
    {"F m m m, the origin, k = (1, 0, 1/2)",
     "F m m m",
     " 1 -1  1 -1  1",
     {0.0, 0.0, 0.0},
     {1.0, 0.0, 0.5},
     Mmm,
     2,
     {{0.0, 0.5, 0.5}, {0.5, 0.0, 0.5}, {0.5, 0.5, 0.0}}},
};

TEST(MagneticRoutesEquality, AnIncommensurateVectorGivesTheSatellitesOfBothSignsOnEveryRouteThatTakesIt) {
  constexpr double D_Min = 1.58, D_Max = 13.7;  // inside the listed 2theta range (to 1.5665 A)
  for (const Wave_Case& c : Wave_Cases) {
    SCOPED_TRACE(c.name);
    const auto cell = Wave_Cell(c);
    // Every H + k and H - k in the range, each once, summed at its d.
    std::map<long, double> expected;
    for (int h = -8; h <= 8; ++h)
      for (int k = -8; k <= 8; ++k)
        for (int l = -8; l <= 8; ++l)
          for (double sign : {1.0, -1.0}) {
            const V3 q = {h + sign * c.k[0], k + sign * c.k[1], l + sign * c.k[2]};
            const double d = 0.5 / std::sqrt(S2(q));
            if (d > D_Min && d < D_Max)
              expected[std::lround(d * 1.0e4)] +=
                  Perpendicular_Squared(q, cell, {sign * c.k[0], sign * c.k[1], sign * c.k[2]}) * Lorentz(S2(q));
          }
    ASSERT_GT(expected.size(), 30u);

    // The atom's Vek: 1 the vector given alone; 0 every vector (and k = 0); -1 the vector with
    // its opposite.
    struct Route {
      const char* name;
      int jbt, nvk, vek;
    };
    const Route routes[] = {{"time reversal (Jbt 10), Nvk 1", 10, 1, 1},
                            {"time reversal (Jbt 10), Nvk -1", 10, -1, 0},
                            {"time reversal (Jbt 10), Nvk -1, Vek -1", 10, -1, -1},
                            {"magnetic matrices (Jbt 1), Nvk -1", 1, -1, 0},
                            {"magnetic matrices (Jbt 1), Nvk -1, Vek -1", 1, -1, -1},
                            {"spherical moments (Jbt -1), Nvk -1", -1, -1, 0}};
    // Peaks cut at two widths: reflections are generated to little beyond the range, so that
    // a satellite near its end whose progenitor lies outside must still be there.
    const std::string head = end_to_end::Replaced(Head, "80.000 12.0000", "80.000  2.0000");
    double scale = 0.0;
    for (const Route& route : routes) {
      SCOPED_TRACE(route.name);
      // The magnetic-only phases here are given on a primitive lattice.
      if (route.jbt != 10 && !c.centrings.empty()) continue;
      const auto rows = Run_Job("wave", Wave_Phase(c, route.jbt, route.nvk, route.vek), Wave_Vector(c), head);
      // The first job's main reflections give the scale: |F_N|^2 = (n b_Mn)^2 for n atoms at x.
      if (scale == 0.0) {
        const double b = -0.373 * double(cell.size());
        for (const Row& r : rows) {
          if (r.ivk != 0) continue;
          const double n = double(r.mult) * b * b * std::exp(-2.0 * Biso * S2(r.q)) * Lorentz(S2(r.q));
          if (scale == 0.0) scale = r.icalc / n;
          EXPECT_NEAR(r.icalc, scale * n, 0.15 + 2.0e-4 * r.icalc) << r.q[0] << " " << r.q[1] << " " << r.q[2];
        }
        ASSERT_GT(scale, 0.0);
      }
      // Each satellite listed goes to the nearest d of the sum (d is printed to 1e-6 A).
      std::map<long, double> listed;
      for (const Row& r : rows) {
        if (r.ivk == 0 || r.d < D_Min || r.d > D_Max) continue;
        const long key = std::lround(r.d * 1.0e4);
        long nearest = key;
        for (long near : {key - 1, key + 1})
          if (!expected.count(nearest) && expected.count(near)) nearest = near;
        listed[nearest] += r.icalc;
      }
      // Every d with intensity is listed (the centrings leave some d without any).
      std::size_t with_intensity = 0;
      for (const auto& [d, sum] : expected) with_intensity += sum > 1.0e-9 ? 1 : 0;
      EXPECT_GE(listed.size(), with_intensity);
      for (const auto& [d, sum] : listed)
        if (!expected.count(d)) {
          EXPECT_NEAR(sum, 0.0, 0.3) << "d = " << double(d) * 1.0e-4;
        }
      for (const auto& [d, sum] : expected) {
        const auto at = listed.find(d);
        EXPECT_NEAR(at == listed.end() ? 0.0 : at->second, scale * sum, 0.3 + 2.0e-4 * scale * sum)
            << "d = " << double(d) * 1.0e-4;
      }
    }

    // Nvk 1 on a magnetic-only phase is refused at the phase's line, the control file kept.
    for (int jbt : {1, -1}) {
      if (!c.centrings.empty()) continue;
      const std::string text = std::string(Head) + Wave_Phase(c, jbt, 1, 1) + Tail + Wave_Vector(c) + Plot;
      Write_File(test_scratch::Path("single.pcr"), text);
      const auto run = Run_Console(test_scratch::Dir(), {"single"});
      EXPECT_NE(run.status, 0);
      EXPECT_NE(run.text.find("K is not equivalent to -K and you have provided only a single vector: put Nvk=-1!"),
                std::string::npos)
          << run.text;
      EXPECT_EQ(console_test::File_Text(test_scratch::Path("single.pcr")), text);
    }
  }
}


// A simulated single-crystal list (Cry 4) of a crystal-plus-magnetic phase with one vector k:
// the moment (amplitude of the wave m cos(2 pi k.R)) sits at the origin, which every operator
// keeps with the moment, plus the lattice's centrings.  Every satellite in the range must be
// listed once per class of the satellites that the operators keeping k (modulo the reciprocal
// lattice) relate, the opposites of the images by those that turn k into -k among them (and
// every opposite when k is given alone or is equivalent to -k), with |F_M,perp|^2 summed here
// over the atoms of the cell; a satellite of another arm of the star (an operator that takes
// k elsewhere) is a reflection of its own.  The main reflections carry (n b_Mn)^2.
struct Sxtal_Case {
  const char* name;
  const char* group;
  const char* reversal;  // the time-reversal line: each operator of the table, then the centre
  V3 cell;
  std::vector<M3> generators;  // of the point group (each matrix's transpose is in it too)
  std::vector<V3> centrings;   // beside the origin
  int images;                  // operators with the centre: the atom's images at the origin
  V3 k;
  V3 moment;
  std::vector<int> nvk;  // the vector given alone (1) or with its opposite (-1)
  // A magnetic-only phase (Jbt 1): the operators of m m m with their moment matrices, the
  // reflections from P -1 (no symmetry of the intensities assumed), no nuclear part.
  bool magnetic_only = false;
};

constexpr double Sxtal_Lambda = 1.5, Sxtal_Thmin = 5.0, Sxtal_Thmax = 70.0;

// A simulated single-crystal job (Cry 4) up to the phase line, and the phase's lines of
// pattern 1 after its atoms: scale, extinction, cell, the vectors and the wavelength.
std::string Sxtal_Head(double thmin, double thmax) {
  char line[256];
  std::string t =
      "COMM simulated single crystal, satellites\n"
      "!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut\n"
      "   1   0   1   0   0   0   0   0   0   0   0   0   0   0   4   0   0   0   0\n"
      "!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana\n"
      "   0   0   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0\n"
      "!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0\n";
  std::snprintf(line, sizeof line, "  1  0.10  1.00  1.00  1.00  1.00   %8.4f   0.050000   %8.4f   0.000   0.000\n",
                thmin, thmax);
  t += line;
  return t + "       0    !Number of refined parameters\n!\nSatellites\n"
             "!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More\n";
}

std::string Sxtal_Pattern_Block(const V3& cell, const std::vector<V3>& vectors, double lambda) {
  char line[256];
  std::string t =
      "!-------> Scale, Extinction and  Cell Parameters for Pattern #  1\n"
      "   1.0        0.0         0.0         0.0         0.0         0.0\n"
      "    0.00       0.00        0.00        0.00        0.00        0.00\n"
      "   0.0        0.0        0.0        0.0        0.0        0.0        0.0    0\n"
      "   0.00       0.00        0.00        0.00        0.00        0.00        0.00\n";
  std::snprintf(line, sizeof line, "%11.6f %11.6f %11.6f  90.000000  90.000000  90.000000\n", cell[0], cell[1], cell[2]);
  t += line;
  t += "    0.00000    0.00000    0.00000    0.00000    0.00000    0.00000\n"
       "     0.00000     0.00000     0.00000     0.00000     0.00000\n"
       "        0.00        0.00        0.00        0.00        0.00\n";
  if (!vectors.empty()) t += "! Propagation vectors:\n";
  for (std::size_t i = 0; i < vectors.size(); ++i) {
    std::snprintf(line, sizeof line, "   %.7f   %.7f   %.7f          Propagation Vector  %d\n", vectors[i][0],
                  vectors[i][1], vectors[i][2], int(i + 1));
    t += line;
    t += "    0.000000    0.000000    0.000000\n";
  }
  t += "! Lambda   itypd    ipow    Polarp    Polarm  UB_mat\n";
  std::snprintf(line, sizeof line, "%8.4f       0       0   0.00000   0.00000    0\n", lambda);
  return t + line;
}

std::string Sxtal_Job(const Sxtal_Case& c, int nvk) {
  char line[256];
  std::string t = Sxtal_Head(Sxtal_Thmin, Sxtal_Thmax);
  std::snprintf(line, sizeof line, "   1   0   0 0.0 0.0 1.0  %2d   0  %2d   0   0          0.0  %2d   0   0\n!\n",
                c.magnetic_only ? 1 : 10, c.magnetic_only ? -1 : 0, nvk);
  t += line;
  // Given alone the vector is the atom's (Vek 1); with its opposite, both (Vek -1: Vek 0 would take
  // k = 0 too, a moment in the main reflections).
  const int vek = nvk == 1 ? 1 : -1;
  if (c.magnetic_only) {
    t += "P -1                     <--Space group symbol for hkl generation\n"
         "!Nsym Cen Laue MagMat\n   4   2   1   1\n!\n";
    for (std::size_t i = 0; i < Mmm.size(); i += 2)
      t += std::string("SYMM ") + Mmm[i] + "\nMSYM " + Mmm[i + 1] + ",0.0\n";
    t += "!Atom   Typ  Mag Vek    X      Y      Z       Biso    Occ      Rx      Ry      Rz\n";
    std::snprintf(line, sizeof line, "Mn     MMN3   1  %2d 0.00000 0.00000 0.00000 0.30000 1.00000 %.5f %.5f %.5f\n",
                  vek, c.moment[0], c.moment[1], c.moment[2]);
    t += line;
    t += std::string(Zero_Codes) + "     0.000   0.000   0.000   0.000   0.000   0.000  0.00000\n" + Zero_Codes_7;
  } else {
    t += std::string(c.group) + "              Magnetic symmetry below\n! Time Reversal\n " + c.reversal + "\n";
    t += "!Atom   Typ    Mag Vek      X         Y         Z       Biso      Occ    N_type\n";
    std::snprintf(line, sizeof line, "Mn     MMN3      1 %2d    0.00000   0.00000   0.00000   0.30000   1.00000    1\n",
                  vek);
    t += line;
    t += "                            0.00      0.00      0.00      0.00      0.00\n";
    std::snprintf(line, sizeof line, "%9.5f %9.5f %9.5f   0.00000   0.00000   0.00000   0.00000 <-MagPar\n",
                  c.moment[0], c.moment[1], c.moment[2]);
    t += line;
    t += "        0.00      0.00      0.00      0.00      0.00      0.00      0.00\n";
  }
  return t + Sxtal_Pattern_Block(c.cell, {c.k}, Sxtal_Lambda);
}

// A row of the calculated .int file: the progenitor, the vector's number (0 a main reflection;
// 2 is -k when k is given with its opposite) and the calculated F^2.
struct Sxtal_Row {
  std::array<int, 3> h{};
  int ivk = 0;
  double f2 = 0.0;
  V3 q{};
};

std::vector<Sxtal_Row> Sxtal_Rows(const Sxtal_Case& c, const std::string& job) {
  std::vector<Sxtal_Row> rows;
  bool table = false;
  for (const std::string& line : File_Lines(test_scratch::Path(job + ".int"))) {
    if (line.rfind("!  h   k   l nvk", 0) == 0) {
      table = true;
      continue;
    }
    const auto w = end_to_end::Words(line);
    if (!table || w.size() < 5) continue;
    Sxtal_Row r;
    r.h = {std::stoi(w[0]), std::stoi(w[1]), std::stoi(w[2])};
    r.ivk = std::stoi(w[3]);
    r.f2 = std::stod(w[4]);
    const double sign = r.ivk == 2 ? -1.0 : 1.0;
    for (int i = 0; i < 3; ++i)
      r.q[std::size_t(i)] = r.h[std::size_t(i)] + (r.ivk == 0 ? 0.0 : sign * c.k[std::size_t(i)]);
    rows.push_back(r);
  }
  return rows;
}

double Sxtal_S2(const Sxtal_Case& c, const V3& q) {
  double s2 = 0.0;
  for (int i = 0; i < 3; ++i) {
    const double e = q[std::size_t(i)] / c.cell[std::size_t(i)];
    s2 += e * e;
  }
  return s2 / 4.0;
}

bool Whole(double x) { return std::abs(x - std::round(x)) < 1.0e-6; }

// A vector of the reciprocal lattice: whole, and a whole product with every centring.
bool Reciprocal_Lattice(const Sxtal_Case& c, const V3& g) {
  if (!Whole(g[0]) || !Whole(g[1]) || !Whole(g[2])) return false;
  for (const V3& t : c.centrings)
    if (!Whole(g[0] * t[0] + g[1] * t[1] + g[2] * t[2])) return false;
  return true;
}

// F^2 of a main reflection (nuclear) or of the satellite q = H + sign k: n images of the atom at
// the origin of each lattice translation; a wave's satellite carries half of its moment, a
// vector equivalent to -k the whole moment at its one set of satellites.
double Sxtal_F2(const Sxtal_Case& c, const V3& q, int ivk) {
  const double s2 = Sxtal_S2(c, q), sign = ivk == 2 ? -1.0 : 1.0;
  const V3 H = ivk == 0 ? q : V3{q[0] - sign * c.k[0], q[1] - sign * c.k[1], q[2] - sign * c.k[2]};
  std::complex<double> lattice = 1.0;
  for (const V3& t : c.centrings) lattice += std::polar(1.0, 2.0 * Pi * (H[0] * t[0] + H[1] * t[1] + H[2] * t[2]));
  const double n = double(c.images);
  if (ivk == 0) return c.magnetic_only ? 0.0 : std::norm(lattice * n * -0.373) * std::exp(-2.0 * Biso * s2);
  const double j0[7] = {0.4198, 14.2829, 0.6054, 5.4689, 0.9241, -0.0088, -0.9498};  // Mn3+ <j0>
  const double f =
      j0[0] * std::exp(-j0[1] * s2) + j0[2] * std::exp(-j0[3] * s2) + j0[4] * std::exp(-j0[5] * s2) + j0[6];
  const bool real_wave = Reciprocal_Lattice(c, {2.0 * c.k[0], 2.0 * c.k[1], 2.0 * c.k[2]});
  const double amplitude = (real_wave ? 1.0 : 0.5) * n * 0.269542 * f * std::exp(-Biso * s2);
  const V3 e = {q[0] / c.cell[0], q[1] / c.cell[1], q[2] / c.cell[2]};
  const double en = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
  double along = 0.0, m2 = 0.0;
  for (int i = 0; i < 3; ++i) {
    along += c.moment[std::size_t(i)] * e[std::size_t(i)] / en;
    m2 += c.moment[std::size_t(i)] * c.moment[std::size_t(i)];
  }
  return std::norm(lattice * amplitude) * (m2 - along * along);
}

// The point group from its generators, acting on reciprocal vectors.
std::vector<M3> Point_Group(const std::vector<M3>& generators) {
  const M3 one = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  std::vector<M3> group = {one};
  for (std::size_t i = 0; i < group.size(); ++i)
    for (const M3& g : generators) {
      const M3 a = group[i];
      M3 p{};
      for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t s = 0; s < 3; ++s)
          for (std::size_t t = 0; t < 3; ++t) p[r][s] += a[r][t] * g[t][s];
      if (std::find(group.begin(), group.end(), p) == group.end()) group.push_back(p);
    }
  return group;
}

V3 Times(const M3& m, const V3& v) {
  V3 w{};
  for (int r = 0; r < 3; ++r)
    for (int s = 0; s < 3; ++s) w[std::size_t(r)] += m[std::size_t(r)][std::size_t(s)] * v[std::size_t(s)];
  return w;
}

bool Same(const V3& a, const V3& b) {
  return std::abs(a[0] - b[0]) < 1.0e-6 && std::abs(a[1] - b[1]) < 1.0e-6 && std::abs(a[2] - b[2]) < 1.0e-6;
}

// Two satellites of one vector are one reflection when an operator that keeps the vector takes
// the one to the other, or one that turns it into its opposite takes the one to the other's
// opposite; with both signs (k given alone, or equivalent to -k) also the other way round.
bool Equivalent_Satellites(const Sxtal_Case& c, const std::vector<M3>& group, const V3& k, bool both_signs, const V3& a,
                           const V3& b) {
  const V3 minus_b = {-b[0], -b[1], -b[2]};
  for (const M3& g : group) {
    const V3 gk = Times(g, k), ga = Times(g, a);
    const bool keeps = Reciprocal_Lattice(c, {gk[0] - k[0], gk[1] - k[1], gk[2] - k[2]});
    const bool turns = Reciprocal_Lattice(c, {gk[0] + k[0], gk[1] + k[1], gk[2] + k[2]});
    if ((keeps && Same(ga, b)) || (turns && Same(ga, minus_b))) return true;
    if (both_signs && ((keeps && Same(ga, minus_b)) || (turns && Same(ga, b)))) return true;
  }
  return false;
}

const M3 Mirror_X = {{{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, Mirror_Y = {{{1, 0, 0}, {0, -1, 0}, {0, 0, 1}}},
         Mirror_Z = {{{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}, Four_Z = {{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};
const std::vector<M3> Mmm_Generators = {Mirror_X, Mirror_Y, Mirror_Z};
const V3 Ortho = {5.7, 7.7, 5.5}, Along_B = {0.0, 2.0, 0.0};

const Sxtal_Case Sxtal_Cases[] = {
    {"P m m m, k = (1/2, 0, 0) at the zone boundary", "P m m m", " 1 -1  1 -1  1", Ortho, Mmm_Generators, {}, 8,
     {0.5, 0.0, 0.0}, Along_B, {1}},
    {"P m m m, k = (0, 0, 0.3)", "P m m m", " 1 -1  1 -1  1", Ortho, Mmm_Generators, {}, 8, {0.0, 0.0, 0.3}, Along_B,
     {1, -1}},
    // Mirrors x and y take k to other arms of its star.
    {"P m m m, k = (0.3, 0.1, 0)", "P m m m", " 1 -1  1 -1  1", Ortho, Mmm_Generators, {}, 8, {0.3, 0.1, 0.0}, Along_B,
     {1, -1}},
    {"I m m m, k = (0.3, 0, 0)", "I m m m", " 1 -1  1 -1  1", Ortho, Mmm_Generators, {{0.5, 0.5, 0.5}}, 8,
     {0.3, 0.0, 0.0}, Along_B, {1, -1}},
    // Mirrors x and z take k to other arms: (1/2, 0, -0.3) is neither k nor -k on this lattice.
    {"F m m m, k = (1/2, 0, 0.3)", "F m m m", " 1 -1  1 -1  1", Ortho, Mmm_Generators,
     {{0.0, 0.5, 0.5}, {0.5, 0.0, 0.5}, {0.5, 0.5, 0.0}}, 8, {0.5, 0.0, 0.3}, Along_B, {1, -1}},
    // The four-fold axis takes k to (0, 0.3, 0); the moment along c keeps every operator with the
    // time reversal of the two-fold axes in the plane.
    {"P 4/m m m, k = (0.3, 0, 0)", "P 4/m m m", " 1  1  1  1 -1 -1 -1 -1  1", {5.7, 5.7, 5.5},
     {Mirror_X, Mirror_Y, Mirror_Z, Four_Z}, {}, 16, {0.3, 0.0, 0.0}, {0.0, 0.0, 2.0}, {1, -1}},
    // Every satellite of k and of -k apart: the reflections of P -1 relate none of them.
    {"magnetic matrices (Jbt 1), P -1 for the reflections, k = (0.3, 0.1, 0)", "P -1", "", Ortho,
     {{{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}}}, {}, 8, {0.3, 0.1, 0.0}, Along_B, {-1}, true},
};

TEST(MagneticRoutesEquality, ASimulatedSingleCrystalListsEverySatelliteOnceWithItsStructureFactor) {
  constexpr double Pi_Over_360 = Pi / 360.0;
  const double smin = std::sin(Sxtal_Thmin * Pi_Over_360) / Sxtal_Lambda;
  const double smax = std::sin(Sxtal_Thmax * Pi_Over_360) / Sxtal_Lambda;
  for (const Sxtal_Case& c : Sxtal_Cases) {
    const auto group = Point_Group(c.generators);
    for (int nvk : c.nvk) {
      SCOPED_TRACE(std::string(c.name) + (nvk == 1 ? ", Nvk 1" : ", Nvk -1"));
      const std::string job = nvk == 1 ? "sxtal" : "sxtal_pm";
      Write_File(test_scratch::Path(job + ".pcr"), Sxtal_Job(c, nvk));
      const auto run = Run_Console(test_scratch::Dir(), {job});
      ASSERT_EQ(run.status, 0) << run.text;
      const auto rows = Sxtal_Rows(c, job);
      ASSERT_GT(rows.size(), 40u);
      // Every row carries the structure factor of its own vector (F^2 listed to 1e-4).
      int satellites = 0;
      for (const Sxtal_Row& r : rows) {
        const double expected = Sxtal_F2(c, r.q, r.ivk);
        EXPECT_NEAR(r.f2, expected, 2.0e-4 + 2.0e-5 * expected)
            << r.q[0] << " " << r.q[1] << " " << r.q[2] << " ivk " << r.ivk;
        EXPECT_LE(r.ivk, nvk == 1 ? 1 : 2);
        satellites += r.ivk != 0 ? 1 : 0;
      }
      // k and, given with its opposite, -k: each with its own satellites.
      std::vector<std::pair<int, V3>> vectors = {{1, c.k}};
      if (nvk == -1) vectors.push_back({2, {-c.k[0], -c.k[1], -c.k[2]}});
      const bool both_signs = nvk == 1;
      for (const auto& [ivk, k] : vectors) {
        std::vector<const Sxtal_Row*> listed;
        for (const Sxtal_Row& r : rows)
          if (r.ivk == ivk) listed.push_back(&r);
        ASSERT_FALSE(listed.empty()) << "vector " << ivk;
        // No two listed satellites are one reflection.
        for (std::size_t a = 0; a < listed.size(); ++a)
          for (std::size_t b = a + 1; b < listed.size(); ++b)
            EXPECT_FALSE(Equivalent_Satellites(c, group, k, both_signs, listed[a]->q, listed[b]->q))
                << listed[a]->q[0] << " " << listed[a]->q[1] << " " << listed[a]->q[2] << " and " << listed[b]->q[0]
                << " " << listed[b]->q[1] << " " << listed[b]->q[2];
        // Every satellite H + k in the range with intensity is one of the listed ones, with its
        // structure factor.
        int in_range = 0;
        for (int h = -12; h <= 12; ++h)
          for (int kk = -12; kk <= 12; ++kk)
            for (int l = -12; l <= 12; ++l) {
              const V3 q = {h + k[0], kk + k[1], l + k[2]};
              const double s = std::sqrt(Sxtal_S2(c, q));
              if (s < smin + 1.0e-4 || s > smax - 1.0e-4) continue;
              const double f2 = Sxtal_F2(c, q, ivk);
              if (f2 < 1.0e-3) continue;
              ++in_range;
              const Sxtal_Row* found = nullptr;
              for (const Sxtal_Row* r : listed)
                if (Equivalent_Satellites(c, group, k, both_signs, q, r->q)) found = r;
              if (found == nullptr) {
                ADD_FAILURE() << "missing satellite " << q[0] << " " << q[1] << " " << q[2];
                continue;
              }
              EXPECT_NEAR(found->f2, f2, 2.0e-4 + 2.0e-5 * f2) << q[0] << " " << q[1] << " " << q[2];
            }
        EXPECT_GT(in_range, 20) << "vector " << ivk;
      }
      EXPECT_GT(satellites, 20);
    }
  }
}

// The rows of a calculated .int file, either layout: the progenitor, the vector's number (0
// without vectors), the calculated F^2 and the scattering vector (the satellite triple at the
// end of a row with vectors).
struct Int_Row {
  std::array<int, 3> h{};
  int ivk = 0;
  double f2 = 0.0;
  V3 q{};
};

std::vector<Int_Row> Int_Rows(const std::string& path) {
  std::vector<Int_Row> rows;
  bool table = false, vectors = false;
  for (const std::string& line : File_Lines(path)) {
    if (line.rfind("!  h   k   l", 0) == 0) {
      table = true;
      vectors = line.find("nvk") != std::string::npos;
      continue;
    }
    const auto w = end_to_end::Words(line);
    if (!table || w.size() < 5) continue;
    Int_Row r;
    r.h = {std::stoi(w[0]), std::stoi(w[1]), std::stoi(w[2])};
    r.q = {double(r.h[0]), double(r.h[1]), double(r.h[2])};
    r.ivk = vectors ? std::stoi(w[3]) : 0;
    r.f2 = std::stod(w[vectors ? 4 : 3]);
    if (vectors) r.q = {std::stod(w[w.size() - 3]), std::stod(w[w.size() - 2]), std::stod(w[w.size() - 1])};
    rows.push_back(r);
  }
  return rows;
}

// On an orthorhombic cell whose vector lies along an axis (or is 0) the point group m m m with
// its opposites relates exactly the vectors of equal components up to sign: the key of a
// reflection is its components' magnitudes.
using Reflection_Key = std::array<long, 3>;
Reflection_Key Key_Of(const V3& q) {
  return {std::lround(std::abs(q[0]) * 1000.0), std::lround(std::abs(q[1]) * 1000.0), std::lround(std::abs(q[2]) * 1000.0)};
}

// The reflection conditions of P n m a beyond its lattice: 0kl k + l even, hk0 h even, and
// so h00, 0k0, 00l.
bool Pnma_Absent(const std::array<int, 3>& h) {
  const bool odd_kl = (h[1] + h[2]) % 2 != 0, odd_h = h[0] % 2 != 0;
  return (h[0] == 0 && odd_kl) || (h[2] == 0 && odd_h) || (h[0] == 0 && h[2] == 0 && h[1] % 2 != 0) ||
         (h[0] == 0 && h[1] == 0 && h[2] % 2 != 0);
}

// A simulated single-crystal list (Cry 4) of a phase and the powder job's reflections of the
// same phase hold the same reflections: every powder reflection with intensity in the range of
// both is in the list, and every reflection the list holds in that range is the powder's, each
// with the powder's intensity at one scale, Icalc = scale x mult x Lorentz x F^2 of the list.
// Returns the list keyed by reflection (a key listed twice fails).
std::map<Reflection_Key, Int_Row> Same_As_Powder(const std::vector<Row>& powder, const std::vector<Int_Row>& list,
                                                 double d_min, double d_max) {
  std::map<std::pair<int, Reflection_Key>, Int_Row> listed;
  std::map<Reflection_Key, Int_Row> keyed;
  for (const Int_Row& r : list) {
    EXPECT_TRUE(listed.emplace(std::make_pair(r.ivk, Key_Of(r.q)), r).second)
        << "listed twice: " << r.q[0] << " " << r.q[1] << " " << r.q[2];
    keyed.emplace(Key_Of(r.q), r);
  }
  // The scale from the strongest reflection of the powder.
  const auto intensity = [&](const Row& r) {
    const auto at = listed.find({r.ivk, Key_Of(r.q)});
    return at == listed.end() ? 0.0 : double(r.mult) * Lorentz(S2(r.q)) * at->second.f2;
  };
  double scale = 0.0, strongest = 0.0;
  for (const Row& r : powder)
    if (r.icalc > strongest && intensity(r) > 0.0) {
      strongest = r.icalc;
      scale = r.icalc / intensity(r);
    }
  std::map<std::pair<int, Reflection_Key>, const Row*> in_powder;
  int compared = 0;
  for (const Row& r : powder) {
    if (r.d < d_min || r.d > d_max) continue;
    in_powder[{r.ivk, Key_Of(r.q)}] = &r;
    if (!listed.count({r.ivk, Key_Of(r.q)})) {
      EXPECT_LT(r.icalc, 0.05) << "not in the single-crystal list: " << r.q[0] << " " << r.q[1] << " " << r.q[2]
                               << " ivk " << r.ivk;
      continue;
    }
    // Icalc is listed to 0.1, F^2 to 1e-4.
    const double n = intensity(r), unit = double(r.mult) * Lorentz(S2(r.q)) * 1.0e-4;
    EXPECT_NEAR(r.icalc, scale * n, 0.05 + scale * unit + 2.0e-4 * r.icalc) << r.q[0] << " " << r.q[1] << " " << r.q[2];
    ++compared;
  }
  EXPECT_GT(scale, 0.0);
  EXPECT_GT(compared, 30);
  for (const auto& [key, r] : listed) {
    const double d = 0.5 / std::sqrt(S2(r.q));
    if (d < d_min || d > d_max || r.f2 < 1.0e-3) continue;
    EXPECT_TRUE(in_powder.count(key)) << "not in the powder list: " << r.q[0] << " " << r.q[1] << " " << r.q[2];
  }
  return keyed;
}

// Pn'ma' (k = 0) as a simulated single crystal, on the time-reversal route (Jbt 10, P n m a with
// the time reversal of its operators) and by the symbol of its magnetic group: the magnetic
// reflections lie also where the glides of P n m a extinguish the nuclear ones, as (0 1 0).  Each listed F^2 is |F_N|^2 + |F_M,perp|^2 summed here over the eight
// Mn of the cell, every reflection with intensity in the range is listed, the list is the
// powder's and both routes give the same list.
TEST(MagneticRoutesEquality, ASimulatedSingleCrystalListsTheMagneticReflectionsOfThePowderOnEveryRoute) {
  constexpr double Thmin = 10.0, Thmax = 130.0;  // pattern 1 of the powder jobs: 10 to 100 degrees
  const double smin = std::sin(Thmin * Pi / 360.0) / Lambda, smax = std::sin(Thmax * Pi / 360.0) / Lambda;
  const auto moments = Pnma_Moments();
  const auto expected_f2 = [&](const V3& q) {
    std::complex<double> F{};
    for (const Moment_At& a : moments)
      F += std::polar(-0.373, 2.0 * Pi * (q[0] * a.x[0] + q[1] * a.x[1] + q[2] * a.x[2]));
    return std::norm(F) * std::exp(-2.0 * Biso * S2(q)) + Perpendicular_Squared(q, moments);
  };
  std::map<Reflection_Key, Int_Row> first;
  for (bool symbol : {false, true}) {
    SCOPED_TRACE(symbol ? "magnetic-group symbol" : "time reversal (Jbt 10)");
    const std::string job = symbol ? "sx_symbol" : "sx_reversal";
    Write_File(test_scratch::Path(job + ".pcr"),
               Sxtal_Head(Thmin, Thmax) + Crystal_And_Magnetic(symbol, true) + Sxtal_Pattern_Block(Cell, {}, Lambda));
    const auto run = Run_Console(test_scratch::Dir(), {job});
    ASSERT_EQ(run.status, 0) << run.text;
    const auto list = Int_Rows(test_scratch::Path(job + ".int"));
    ASSERT_GT(list.size(), 60u);
    for (const Int_Row& r : list) {
      const double f2 = expected_f2(r.q);
      EXPECT_NEAR(r.f2, f2, 2.0e-4 + 2.0e-5 * f2) << r.h[0] << " " << r.h[1] << " " << r.h[2];
    }
    const auto powder = Run_Job(symbol ? "symbol" : "reversal", Crystal_And_Magnetic(symbol, true));
    const auto keyed = Same_As_Powder(powder, list, 1.6, 0.5 / smin - 0.05);
    // The listing says which symmetry generated the list, in the powder job's words.
    const auto symmetry_lines = [](const std::string& name) {
      std::vector<std::string> kept;
      for (const std::string& line : File_Lines(test_scratch::Path(name + ".out")))
        for (const char* start : {" => Laue symmetry ", " => Only Lattice", " => Full List of symmetry operators"})
          if (line.rfind(start, 0) == 0) kept.push_back(line);
      return kept;
    };
    EXPECT_EQ(symmetry_lines(job), symmetry_lines(symbol ? "symbol" : "reversal"));
    EXPECT_EQ(symmetry_lines(job).size(), symbol ? 1u : 2u);
    // Every reflection in the range with intensity, the glide-absent ones among them.
    int glide_absent = 0;
    for (int h = 0; h <= 8; ++h)
      for (int k = 0; k <= 8; ++k)
        for (int l = 0; l <= 8; ++l) {
          const V3 q = {double(h), double(k), double(l)};
          const double s = std::sqrt(S2(q));
          if (s < smin + 1.0e-4 || s > smax - 1.0e-4 || expected_f2(q) < 1.0e-3) continue;
          const auto at = keyed.find(Key_Of(q));
          EXPECT_TRUE(at != keyed.end()) << "missing " << h << " " << k << " " << l;
          glide_absent += Pnma_Absent({h, k, l}) && at != keyed.end() ? 1 : 0;
        }
    EXPECT_GT(glide_absent, 10);
    const auto at_010 = keyed.find(Key_Of({0.0, 1.0, 0.0}));
    ASSERT_TRUE(at_010 != keyed.end());
    EXPECT_GT(at_010->second.f2, 1.0);
    if (first.empty()) {
      first = keyed;
      continue;
    }
    // The magnetic group gives the time-reversal route's list: the lattice's conditions alone
    // list also what the group forbids, (1 0 0) and (0 0 1) among them, with F^2 0.
    for (const auto& [key, r] : first) {
      const auto at = keyed.find(key);
      if (at == keyed.end()) {
        EXPECT_LT(r.f2, 1.0e-3) << r.q[0] << " " << r.q[1] << " " << r.q[2];
        continue;
      }
      EXPECT_NEAR(at->second.f2, r.f2, 2.0e-4 + 2.0e-5 * r.f2) << r.q[0] << " " << r.q[1] << " " << r.q[2];
    }
    for (const auto& [key, r] : keyed) EXPECT_TRUE(first.count(key)) << r.q[0] << " " << r.q[1] << " " << r.q[2];
  }
}

// The time-reversal route with a vector k = (0, 0, 0.3) of P n m a: the satellites of the
// progenitors that the glides extinguish, as (0 1 0) + k, are magnetic reflections too.  The
// simulated list holds a reflection of the vector at every spacing where the powder job of the
// same phase has intensity, and the powder one at every spacing of the list in its range.  (The
// moment of this model's atoms is a wave with its phase at each cell's origin: satellites that an
// operator keeping k relates differ in intensity, so the two lists are compared by spacing.)
TEST(MagneticRoutesEquality, ASimulatedSingleCrystalListsTheSatellitesOfGlideAbsentProgenitors) {
  const Wave_Case c{"P n m a, general position, k = (0, 0, 0.3)", "P n m a", " 1 -1  1 -1  1", X, {0.0, 0.0, 0.3}, {},
                    2, {}};
  constexpr double Thmin = 10.0, Thmax = 130.0;
  const double d_min = 1.6, d_max = 0.5 * Lambda / std::sin(Thmin * Pi / 360.0) - 0.05;
  Write_File(test_scratch::Path("sx_wave.pcr"),
             Sxtal_Head(Thmin, Thmax) + Wave_Phase(c, 10, 1, 1) + Sxtal_Pattern_Block(Cell, {c.k}, Lambda));
  const auto run = Run_Console(test_scratch::Dir(), {"sx_wave"});
  ASSERT_EQ(run.status, 0) << run.text;
  const auto list = Int_Rows(test_scratch::Path("sx_wave.int"));
  ASSERT_GT(list.size(), 100u);
  // Spacings to 1e-3 A with the vector's number.
  const auto spacing = [](int ivk, const V3& q) { return std::make_pair(ivk, std::lround(0.5e3 / std::sqrt(S2(q)))); };
  std::set<std::pair<int, long>> listed;
  int glide_absent = 0;
  for (const Int_Row& r : list) {
    listed.insert(spacing(r.ivk, r.q));
    glide_absent += r.ivk == 1 && Pnma_Absent(r.h) && r.f2 > 1.0e-3 ? 1 : 0;
  }
  EXPECT_GT(glide_absent, 5);
  std::set<std::pair<int, long>> in_powder;
  int satellites = 0;
  for (const Row& r : Run_Job("wave", Wave_Phase(c, 10, 1, 1), Wave_Vector(c))) {
    if (r.d < d_min || r.d > d_max) continue;
    in_powder.insert(spacing(r.ivk, r.q));
    if (r.icalc < 0.05) continue;
    satellites += r.ivk == 1 ? 1 : 0;
    EXPECT_TRUE(listed.count(spacing(r.ivk, r.q)))
        << "not in the single-crystal list: " << r.q[0] << " " << r.q[1] << " " << r.q[2] << " ivk " << r.ivk;
  }
  EXPECT_GT(satellites, 30);
  for (const Int_Row& r : list) {
    const double d = 0.5 / std::sqrt(S2(r.q));
    if (d < d_min + 0.01 || d > d_max - 0.01) continue;
    EXPECT_TRUE(in_powder.count(spacing(r.ivk, r.q)))
        << "not in the powder list: " << r.q[0] << " " << r.q[1] << " " << r.q[2] << " ivk " << r.ivk;
  }
}

}  // namespace

}  // namespace magnetic_routes_equality_test
