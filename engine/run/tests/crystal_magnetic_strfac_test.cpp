// The magnetic |F|^2 of a crystal-plus-magnetic phase (job code 10), read from a control file
// and set up by the engine's own stages, against values worked out by hand from the moment,
// the Mn3+ <j0> form factor and the magnetic interaction vector.  Every way the control file
// gives the magnetic symmetry is covered: time reversal on the crystal operators, magnetic
// operators, basis functions; with the moment along a, b and c; for k = 0 (LaMnO3's A-type
// order in Pnma, also with k = 0 given as a propagation vector) and for a k = (0, 0, 1/2)
// structure.  Each value is taken through the constant-wavelength reflection terms and
// through the structure-factor dispatcher.
#include "engine/dimensions/Irefs_Code.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/run/Run_Job.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/structure_factors/Magnetic_Structure_Factors.h"
#include "engine/structure_factors/dispatch/Strfac_Dispatch.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace crystal_magnetic_strfac_test {

namespace {

namespace fs = std::filesystem;
using Vec = std::array<double, 3>;

// LaMnO3, Pnma (the published cell).
constexpr Vec Cell = {5.7327, 7.67381, 5.53544};

// ---------------------------------------------------------------------------------------
// The hand calculation
// ---------------------------------------------------------------------------------------

// <j0> of Mn3+ (tabulated A, a, B, b, C, c, D) at s = sin(theta)/lambda.
double J0_Mn3(double s2) {
  return 0.4198 * std::exp(-14.2829 * s2) + 0.6054 * std::exp(-5.4689 * s2) + 0.9241 * std::exp(0.0088 * s2) - 0.9498;
}

struct Site {
  Vec x;  // fractional position
  Vec m;  // moment, muB along a, b, c
};

// |M_perp|^2 = |p f sum m exp(2 pi i Q.x)|^2 minus its part along Q, p = 0.269542 (gamma r0 / 2,
// in 10^-12 cm); Q = hkl (+ k) in reciprocal-lattice units of the orthorhombic cell.
double Hand_F2(const Vec& Q, const std::vector<Site>& sites) {
  const Vec q = {Q[0] / Cell[0], Q[1] / Cell[1], Q[2] / Cell[2]};  // Cartesian, 1/A
  const double q2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2];
  const double pf = 0.269542 * J0_Mn3(q2 / 4.0);
  std::array<std::complex<double>, 3> F{};
  for (const Site& s : sites) {
    const double phase = 2.0 * M_PI * (Q[0] * s.x[0] + Q[1] * s.x[1] + Q[2] * s.x[2]);
    for (int c = 0; c < 3; ++c) F[std::size_t(c)] += pf * s.m[std::size_t(c)] * std::polar(1.0, phase);
  }
  std::complex<double> along{};
  for (int c = 0; c < 3; ++c) along += F[std::size_t(c)] * q[std::size_t(c)] / std::sqrt(q2);
  double f2 = -std::norm(along);
  for (const auto& f : F) f2 += std::norm(f);
  return f2;
}

// The four Mn of LaMnO3 (4b) with the A-type signs: ferromagnetic planes y = 0 and y = 1/2,
// opposite to each other.
std::vector<Site> A_Type(const Vec& m) {
  const Vec minus = {-m[0], -m[1], -m[2]};
  return {{{0, 0, 0.5}, m}, {{0.5, 0, 0}, m}, {{0, 0.5, 0.5}, minus}, {{0.5, 0.5, 0}, minus}};
}

// ---------------------------------------------------------------------------------------
// The control files
// ---------------------------------------------------------------------------------------

enum class Route { Time_Reversal, Operators, Basis_Functions };
const char* Name(Route r) {
  return r == Route::Time_Reversal ? "time reversal" : r == Route::Operators ? "magnetic operators" : "basis functions";
}

// The operators of Pnma (the first four as the engine lists the reduced set, then their
// products with the inversion) with the proper rotation of each, and the A-type sign of the
// image of Mn (0, 0, 1/2).
struct Operator {
  const char* text;
  Vec proper;  // diagonal of the proper rotation
  int sign;
};
const Operator Pnma[8] = {{"x,y,z", {1, 1, 1}, 1},
                          {"x+1/2,-y+1/2,-z+1/2", {1, -1, -1}, -1},
                          {"-x,y+1/2,-z", {-1, 1, -1}, -1},
                          {"-x+1/2,-y,z+1/2", {-1, -1, 1}, 1},
                          {"-x,-y,-z", {1, 1, 1}, 1},
                          {"-x+1/2,y+1/2,z+1/2", {1, -1, -1}, -1},
                          {"x,-y+1/2,z", {-1, 1, -1}, -1},
                          {"x+1/2,y,-z+1/2", {-1, -1, 1}, 1}};

// Time reversal of 1, 2x, 2y, 2z (the centre is not primed) that keeps the A-type order with
// the moment along axis a (0), b (1) or c (2): Pn'ma', Pnm'a', Pnma.
std::array<int, 4> Time_Reversal(int axis) {
  std::array<int, 4> t{};
  for (int g = 0; g < 4; ++g) t[std::size_t(g)] = Pnma[g].sign * int(Pnma[g].proper[std::size_t(axis)]);
  return t;
}

std::string Number(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%10.5f", v);
  return b;
}

// "-u,v,w"-style text of the diagonal magnetic matrix t x (proper rotation).
std::string Magnetic_Matrix(const Vec& proper, int t) {
  const char* axis[] = {"u", "v", "w"};
  std::string s;
  for (int c = 0; c < 3; ++c) s += std::string(c ? "," : "") + (proper[std::size_t(c)] * t < 0 ? "-" : "") + axis[c];
  return s;
}

struct Job_Case {
  std::string symmetry;                  // from the space-group line to the atoms
  std::string atoms;                     // atom lines with their codes
  int isy = 0, nat = 1, nvk = 0;
  std::string vectors;                   // propagation-vector lines
};

std::string Atom(const char* label, const Vec& x, double occ, int vek, const Vec& moment) {
  std::string s = std::string(label) + "    MMN3      1  " + std::to_string(vek) + " " + Number(x[0]) + Number(x[1]) +
                  Number(x[2]) + Number(0.0) + Number(occ) + "    1\n";
  s += "                            0.00      0.00      0.00      0.00      0.00\n";
  s += " " + Number(moment[0]) + Number(moment[1]) + Number(moment[2]) + Number(0) + Number(0) + Number(0) + Number(0) +
       " <-MagPar\n";
  s += "      0.00      0.00      0.00      0.00      0.00      0.00      0.00\n";
  return s;
}

// LaMnO3's Mn sublattice, A-type, moment 3 muB along axis, k = 0, by the given route.
Job_Case A_Type_Job(Route route, int axis) {
  Vec m{};
  m[std::size_t(axis)] = 3.0;
  Job_Case j;
  const Vec mn = {0.0, 0.0, 0.5};
  switch (route) {
    case Route::Time_Reversal: {
      const auto t = Time_Reversal(axis);
      j.symmetry = "P n m a              Magnetic symmetry below\n! Time Reversal Operations on Crystal Space Group\n";
      for (int v : t) j.symmetry += " " + std::to_string(v);
      j.symmetry += " 1\n";
      j.atoms = Atom("Mn", mn, 0.5, 0, m);
      break;
    }
    case Route::Operators: {
      const auto t = Time_Reversal(axis);
      j.isy = -1;
      j.symmetry = "P -1\n!Nsym Cen Laue MagMat\n   8   1   3   1\n";
      for (int g = 0; g < 8; ++g)
        j.symmetry += std::string("SYMM ") + Pnma[g].text + "\nMSYM " + Magnetic_Matrix(Pnma[g].proper, t[std::size_t(g % 4)]) +
                      ",0.0\n";
      j.atoms = Atom("Mn", mn, 0.5, 0, m);
      break;
    }
    case Route::Basis_Functions: {
      j.isy = -2;
      j.symmetry = "P -1\n! Nsym   Cen  Laue Ireps N_Bas\n     8     1     3     1     1\n! Real(0)-Imaginary(1)\n  0\n";
      for (int g = 0; g < 8; ++g) {
        Vec b{};
        b[std::size_t(axis)] = Pnma[g].sign;
        j.symmetry += std::string("SYMM ") + Pnma[g].text + "\nBASR " + Number(b[0]) + Number(b[1]) + Number(b[2]) + "\n";
      }
      j.atoms = Atom("Mn", mn, 0.5, 0, {3.0, 0.0, 0.0});  // C1 = 3 muB
      break;
    }
  }
  return j;
}

// Two Mn in P1 with opposite moments, ordered with k = (0, 0, 1/2).
Job_Case K_Half_Job(Route route, int axis) {
  Vec m{}, minus{};
  m[std::size_t(axis)] = 3.0;
  minus[std::size_t(axis)] = -3.0;
  Job_Case j;
  j.nat = 2;
  j.nvk = 1;
  j.vectors = "! Propagation vectors:\n   0.0000000   0.0000000   0.5000000          Propagation Vector  1\n"
              "    0.000000    0.000000    0.000000\n";
  if (route == Route::Operators) {
    j.isy = -1;
    j.symmetry = "P -1\n!Nsym Cen Laue MagMat\n   1   1   1   1\nSYMM x,y,z\nMSYM u,v,w,0.0\n";
    j.atoms = Atom("Mn1", {0, 0, 0.5}, 1.0, 1, m) + Atom("Mn2", {0.5, 0.5, 0}, 1.0, 1, minus);
  } else {
    j.isy = -2;
    Vec b{};
    b[std::size_t(axis)] = 1.0;
    j.symmetry = "P -1\n! Nsym   Cen  Laue Ireps N_Bas\n     1     1     1     1     1\n! Real(0)-Imaginary(1)\n  0\n"
                 "SYMM x,y,z\nBASR " + Number(b[0]) + Number(b[1]) + Number(b[2]) + "\n";
    j.atoms = Atom("Mn1", {0, 0, 0.5}, 1.0, 1, {3.0, 0, 0}) + Atom("Mn2", {0.5, 0.5, 0}, 1.0, 1, {-3.0, 0, 0});
  }
  return j;
}

std::string Control_File(const Job_Case& j) {
  char phase_line[128];
  std::snprintf(phase_line, sizeof phase_line, "%4d   0   0 0.0 0.0 1.0  10   0 %3d   0   0        0.000 %3d   5   0\n", j.nat,
                j.isy, j.nvk);
  return "COMM magnetic structure factor by hand\n"
         "!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut\n"
         "   1   5   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0\n"
         "!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana\n"
         "   0   0   0   0   0   0   0   0   0   0  12   0   0   0   0   0   0\n"
         "! Lambda1  Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR\n"
         " 1.540800 1.540800  0.00000   80.000 15.0000  0.0000  0.0000    0.00    0.0000  0.0000\n"
         "!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0\n"
         "  0  0.10  1.00  1.00  1.00  1.00     3.0000   0.050000   167.7500   0.000   0.000\n"
         "       0    !Number of refined parameters\n"
         "!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE\n"
         "  0.00000    0.0  0.00000    0.0  0.00000    0.0 0.000000    0.00   0\n"
         "!   Background coefficients/codes\n"
         "     300.000       0.000       0.000       0.000       0.000       0.000\n"
         "        0.00        0.00        0.00        0.00        0.00        0.00\n"
         "!-------------------------------------------------------------------------------\n"
         "Mn sublattice\n"
         "!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More\n" +
         std::string(phase_line) + "!\n" + j.symmetry + "!Atom   Typ    Mag Vek      X         Y         Z       Biso      Occ    N_type\n" +
         j.atoms +
         "!-------> Profile Parameters for Pattern #  1\n"
         "  0.10000E+01   0.10000   0.00000   0.00000   0.00000   0.00000       0\n"
         "      0.00000     0.000     0.000     0.000     0.000     0.000\n"
         "   0.200000  -0.300000   0.200000   0.000000   0.000000   0.000000   0.000000    0\n"
         "      0.000      0.000      0.000      0.000      0.000      0.000      0.000\n"
         "   5.732700   7.673810   5.535440  90.000000  90.000000  90.000000\n"
         "    0.00000    0.00000    0.00000    0.00000    0.00000    0.00000\n"
         "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000\n"
         "     0.00     0.00     0.00     0.00     0.00     0.00\n" +
         j.vectors + "      3.000      167.750       1\n";
}

// ---------------------------------------------------------------------------------------
// The engine's values
// ---------------------------------------------------------------------------------------

// Magnetic F^2 by integer hkl and vector number: through the reflection terms and through the
// dispatcher.
struct Magnetic_Values {
  double terms = -1.0, dispatcher = -1.0;
};
std::map<std::array<int, 4>, Magnetic_Values> Values;

void Evaluate_Reflections(int& /*abort_flag*/, int /*parameters*/) {
  namespace rd = Run_Dimensions;
  Values.clear();
  // As every refinement cycle does: the moment tables are built anew from this job's atoms.
  Structure_Factors::Moments_Ready.fill(0);
  const int n = 1, p = 1;
  const auto& ph = Engine_State::Phase(p);
  for (int r = 1; r <= Engine_State::Phase_Pattern(p, n).NREF; ++r) {
    const auto f = Reflection_Input::Decode_Irefs(rd::IREFS(r, n));
    const int kv = rd::IHKL(r, n);
    auto& v = Values[{f.h, f.k, f.l, kv}];
    int hg = 0, hl = 0;
    Peak_Profiles::Calc_Reflection_Terms(r, n, hg, hl);
    v.terms = Strfac_Dispatch::Magnetic_Store(r, n);
    Strfac_Dispatch::Vec3 H = {float(f.h), float(f.k), float(f.l)};
    if (kv != 0)
      for (int c = 0; c < 3; ++c) H[std::size_t(c)] += ph.Kvec_Value[std::size_t(kv - 1)][std::size_t(c)];
    Strfac_Dispatch::Reflection_Vector rv;
    rv.hkl = {f.h, f.k, f.l};
    rv.H = H;
    rv.S2 = Strfac_Dispatch::Metric_S2(n, p, H);
    auto args = Strfac_Dispatch::Integrated_Arguments(n, r, p, 0, rv);
    Strfac_Dispatch::Store_Magnetic_Part(r, n, -1.0f);
    Strfac_Dispatch::Phase_Strfac(args, rv.hkl);
    v.dispatcher = Strfac_Dispatch::Magnetic_Store(r, n);
  }
}
void No_Final(int) {}
void No_Search(int, int) {}
void No_Search1(int) {}

// Reads and sets up the job, then takes every reflection's magnetic F^2.
void Run_Case(const Job_Case& j) {
  const std::string data = (fs::path(TESTDATA_DIR).parent_path().parent_path().parent_path().parent_path() /
                            "examples" / "LaMnO3_50k.gsas")
                               .string();
  fs::copy_file(data, test_scratch::Path("lamno3.gsas"), fs::copy_options::overwrite_existing);
  std::ofstream(test_scratch::Path("job.pcr")) << Control_File(j);
  Run_IO::Job_Code = test_scratch::Path("job");
  Run_IO::Data_File_Names(1) = test_scratch::Path("lamno3");
  Run_IO::Data_File_Ext(1) = ".gsas";
  const Run_Driver::Job_Stages saved = Run_Driver::Stages;
  Run_Driver::Stages = {Run_Driver::Engine_Stages.Read_Control_File, Run_Driver::Engine_Stages.Setup_Run,
                        &Evaluate_Reflections, &No_Final, &No_Search, &No_Search1};
  Run_Driver::Run_Job();
  Run_Driver::Stages = saved;
}

void Expect_Hand_Value(const std::array<int, 4>& key, const Vec& Q, double hand, const std::string& what) {
  ASSERT_TRUE(Values.count(key)) << what << ": reflection " << key[0] << " " << key[1] << " " << key[2] << " not generated";
  const auto& v = Values.at(key);
  const double tolerance = 1e-4 * std::max(hand, 1.0);
  EXPECT_NEAR(v.terms, hand, tolerance) << what << " (" << Q[0] << " " << Q[1] << " " << Q[2] << "), reflection terms";
  EXPECT_NEAR(v.dispatcher, hand, tolerance) << what << " (" << Q[0] << " " << Q[1] << " " << Q[2] << "), dispatcher";
}

// k = 0: the purely magnetic (0 1 0) and (0 3 0), the mixed (1 1 1) whose Q leans on every
// axis, and (1 0 1), to which A-type order gives nothing.
TEST(CrystalMagneticStrfac, ATypeLaMnO3ByEveryRouteAndAxis) {
  const std::vector<std::array<int, 3>> reflections = {{0, 1, 0}, {0, 3, 0}, {1, 1, 1}, {1, 0, 1}};
  for (Route route : {Route::Time_Reversal, Route::Operators, Route::Basis_Functions})
    for (int axis = 0; axis < 3; ++axis) {
      Run_Case(A_Type_Job(route, axis));
      Vec m{};
      m[std::size_t(axis)] = 3.0;
      for (const auto& h : reflections) {
        const Vec Q = {double(h[0]), double(h[1]), double(h[2])};
        // The generated list keeps one of the equivalent reflections; in the Laue class -1 of
        // the operator forms that may be the Friedel mate, whose |F|^2 is the same.
        std::array<int, 4> key = {h[0], h[1], h[2], 0};
        if (!Values.count(key)) key = {-h[0], -h[1], -h[2], 0};
        Expect_Hand_Value(key, Q, Hand_F2(Q, A_Type(m)), std::string(Name(route)) + ", moment along " + "abc"[axis]);
      }
    }
  // k = 0 given as a propagation vector, with the moment on it, is the same structure.
  for (Route route : {Route::Time_Reversal, Route::Operators})
    for (int axis = 0; axis < 3; ++axis) {
      Job_Case j = A_Type_Job(route, axis);
      j.nvk = 1;
      j.vectors = "! Propagation vectors:\n   0.0000000   0.0000000   0.0000000          Propagation Vector  1\n"
                  "    0.000000    0.000000    0.000000\n";
      Vec m{};
      m[std::size_t(axis)] = 3.0;
      j.atoms = Atom("Mn", {0.0, 0.0, 0.5}, 0.5, 1, m);
      Run_Case(j);
      for (const auto& h : reflections) {
        const Vec Q = {double(h[0]), double(h[1]), double(h[2])};
        std::array<int, 4> key = {h[0], h[1], h[2], 0};
        if (!Values.count(key)) key = {-h[0], -h[1], -h[2], 0};
        Expect_Hand_Value(key, Q, Hand_F2(Q, A_Type(m)),
                          std::string(Name(route)) + ", k = 0 given, moment along " + "abc"[axis]);
      }
    }
  // The figure quoted for the (0 1 0) peak of 3 muB along a: about 9.7 barn.
  EXPECT_NEAR(Hand_F2({0, 1, 0}, A_Type({3, 0, 0})), 9.66, 0.01);
}

// k = (0, 0, 1/2): the satellites (0 1 1/2) and (1 0 -1/2) of two opposite moments.
TEST(CrystalMagneticStrfac, HalfVectorSatellitesByOperatorsAndBasisFunctions) {
  for (Route route : {Route::Operators, Route::Basis_Functions})
    for (int axis = 0; axis < 3; ++axis) {
      Run_Case(K_Half_Job(route, axis));
      Vec m{};
      m[std::size_t(axis)] = 3.0;
      const std::vector<Site> sites = {{{0, 0, 0.5}, m}, {{0.5, 0.5, 0}, {-m[0], -m[1], -m[2]}}};
      for (const auto& h : std::vector<std::array<int, 3>>{{0, 1, 0}, {1, 0, -1}, {1, 1, 0}}) {
        std::array<int, 4> key = {h[0], h[1], h[2], 1};
        Vec Q = {double(h[0]), double(h[1]), h[2] + 0.5};
        if (!Values.count(key)) {  // the list holds -(h + k) = (-h) + k - 1 instead
          key = {-h[0], -h[1], -h[2] - 1, 1};
          Q = {-Q[0], -Q[1], -Q[2]};
        }
        Expect_Hand_Value(key, Q, Hand_F2(Q, sites), std::string(Name(route)) + ", k = (0 0 1/2), moment along " + "abc"[axis]);
      }
    }
}

}  // namespace

}  // namespace crystal_magnetic_strfac_test
