// Moments on the twofold axes and mirrors of hexagonal and trigonal groups (k = 0, the symmetry
// given by the time reversal of the crystal operators).  On hexagonal axes the components a site
// allows are coupled: on the twofold axis along a of R -3 m, with that axis primed, the allowed
// moments are (v/2, v, w), worked by hand from the axis' rotation x-y,-y,-z below.  Each case
// gives the allowed moments by hand; the test checks them against the program's own intensities
// (a moment off the subspace by a direction the site projects away changes none of them, one
// along an allowed direction changes them), then codes Mx, My and Mz by hand and refines from a
// moment on the subspace off the truth: the run must hold or tie what the subspace does not
// need, say so, converge, and give the true moment back.
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace hexagonal_moment_holds_test {

namespace {

using console_test::File_Lines;
using console_test::File_Text;
using console_test::Run_Console;
using console_test::Write_File;
using end_to_end::Final_Value;
using end_to_end::Has_Line_Starting;

using Vec = std::array<double, 3>;

struct Case {
  const char* name;
  const char* group;
  const char* line;  // the time reversal of the listed operators (the centre last)
  const char* cell;
  const char* position;
  std::vector<Vec> allowed;  // worked by hand: a basis of the moments the site allows
  std::vector<Vec> silent;   // the directions its projection takes away
};

// Worked by hand.  A twofold axis R with time reversal s acts on a moment as s R (det R = 1), a
// mirror m as -s m; the allowed moments are the fixed vectors of every member, and the
// projection (the average of the members) takes away the rest.  On the axis along a,
// R = (x-y,-y,-z): R' (s = -1) keeps (v/2, v, w) and takes away (1,0,0); R (s = +1) keeps (u, 0, 0)
// and takes away (1,2,0) and (0,0,1).  P 3 2 1 has the same axis along a through (x,0,0).  The
// mirror (-y,-x,z) of P -3 m 1 through (x,-x,z) is the centre times the axis (y,x,-z) along [110]:
// unprimed it keeps the axial moments along its normal, (u, u, 0); primed (the centre's time
// reversal -1) those in its plane, (u, -u, w).
const Case Cases[] = {
    {"R -3 m (x,0,0), 2' along a", "R -3 m", "  1  1  1 -1 -1 -1 -1", "5.00 5.00 14.00 90 90 120", "0.18900   0.00000   0.00000",
     {{0.5, 1, 0}, {0, 0, 1}}, {{1, 0, 0}}},
    {"R -3 m (x,0,0), 2 along a", "R -3 m", "  1  1  1  1  1  1  1", "5.00 5.00 14.00 90 90 120", "0.18900   0.00000   0.00000",
     {{1, 0, 0}}, {{1, 2, 0}, {0, 0, 1}}},
    {"P 3 2 1 (x,0,0), 2' along a", "P 3 2 1", "  1  1  1 -1 -1 -1", "5.00 5.00 5.50 90 90 120", "0.31000   0.00000   0.00000",
     {{0.5, 1, 0}, {0, 0, 1}}, {{1, 0, 0}}},
    {"P -3 m 1 (x,-x,z), m", "P -3 m 1", "  1  1  1  1  1  1  1", "4.10 4.10 6.20 90 90 120", "0.17000   0.83000   0.26000",
     {{1, 1, 0}}, {{1, -1, 0}, {0, 0, 1}}},
    {"P -3 m 1 (x,-x,z), m'", "P -3 m 1", "  1  1  1  1  1  1 -1", "4.10 4.10 6.20 90 90 120", "0.17000   0.83000   0.26000",
     {{1, -1, 0}, {0, 0, 1}}, {{1, 1, 0}}},
    // P 63/m m c, the operators as listed: 1 x,y,z; 2 6+ x-y,x,z+1/2; 3 3+ -y,x-y,z; 4 2 along c
    // -x,-y,z+1/2; 5 3- -x+y,-x,z; 6 6- y,-x+y,z+1/2; the axes in the plane 7 [110] y,x,-z;
    // 8 [210] x,x-y,-z+1/2; 9 a x-y,-y,-z; 10 [1-10] -y,-x,-z+1/2; 11 b -x,-x+y,-z; 12 [120]
    // -x+y,y,-z+1/2; the centre last.  A time-reversal line is a character of the group: 3 is never
    // primed, 6 goes with the 2 along c, the axes 7, 9, 11 share a sign and 8, 10, 12 take it times
    // that of the 2 along c.  A copy through the centre carries s of its operator times s of the
    // centre; on an axial moment the centre acts as 1, so a mirror -R acts as s R.
    // 2b (0,0,1/4), -6 m 2: 1, 3, 5, the axes 8, 10, 12 (their z+1/2 returns z = 1/4) and the
    // copies of 2, 4, 6, 7, 9, 11 through the centre (-6, the mirror x,y,-z-1/2 and the mirrors
    // through c).  The threefold keeps only Mz; an axis in the plane reverses it, so 8, 10, 12
    // must be primed; the mirror x,y,-z-1/2 (the 2 along c through the centre) acts as s(4) s(-1)
    // times the 2 along c, which keeps Mz: it needs s(4) = s(-1), and -6 the same; the mirrors
    // through c act as s(7) s(-1) R7, which reverses Mz: they need s(7) = -s(-1).  With 63
    // unprimed and every axis primed, and with 63, the axes 8, 10, 12 and the centre primed, all
    // hold: (0, 0, w), and the atom at z = 3/4 takes the moment the 63 gives it (the same, or
    // reversed).
    {"P 63/m m c 2b (0,0,1/4), 63, axes primed", "P 63/m m c", "  1  1  1  1  1  1 -1 -1 -1 -1 -1 -1  1", "5.00 5.00 6.00 90 90 120",
     "0.00000   0.00000   0.25000", {{0, 0, 1}}, {{1, 0, 0}, {0, 1, 0}}},
    {"P 63/m m c 2b (0,0,1/4), 63' and -1'", "P 63/m m c", "  1 -1  1 -1  1 -1  1 -1  1 -1  1 -1 -1", "5.00 5.00 6.00 90 90 120",
     "0.00000   0.00000   0.25000", {{0, 0, 1}}, {{1, 0, 0}, {0, 1, 0}}},
    // 6g (1/2,0,0), 2/m along a: 1, the axis 9 (x-y,-y,-z), the centre and their product, the
    // mirror -x+y,y,z.  A primed centre would reverse every moment; unprimed it acts as 1 and the
    // mirror as the axis, so the site allows what s(9) R9 keeps.  The axis primed: (v/2, v, w),
    // with 63 unprimed (every axis primed) and with 63 primed (the axes 7, 9, 11 primed).  The
    // axis unprimed (63 and the axes 8, 10, 12 primed): (u, 0, 0).
    {"P 63/m m c 6g (1/2,0,0), 63, 2' along a", "P 63/m m c", "  1  1  1  1  1  1 -1 -1 -1 -1 -1 -1  1", "5.00 5.00 6.00 90 90 120",
     "0.50000   0.00000   0.00000", {{0.5, 1, 0}, {0, 0, 1}}, {{1, 0, 0}}},
    {"P 63/m m c 6g (1/2,0,0), 63', 2 along a", "P 63/m m c", "  1 -1  1 -1  1 -1  1 -1  1 -1  1 -1  1", "5.00 5.00 6.00 90 90 120",
     "0.50000   0.00000   0.00000", {{1, 0, 0}}, {{1, 2, 0}, {0, 0, 1}}},
    {"P 63/m m c 6g (1/2,0,0), 63', 2' along a", "P 63/m m c", "  1 -1  1 -1  1 -1 -1  1 -1  1 -1  1  1", "5.00 5.00 6.00 90 90 120",
     "0.50000   0.00000   0.00000", {{0.5, 1, 0}, {0, 0, 1}}, {{1, 0, 0}}},
    // 12k (x,2x,z), a mirror only: 1 and the mirror -x+y,y,z, the axis 9 through the centre, which
    // acts as s(9) s(-1) R9: with 63 unprimed and the axes primed, -R9 keeps (v/2, v, w); with
    // 63, the axes 7, 9, 11 and the centre primed, R9 keeps (u, 0, 0).  The atom sits at x = 1/8,
    // z = 1/16, which single precision holds exactly: the counts of its twelve atoms are large,
    // and at 0.17 the rounding of the images alone moves the last printed digit.
    {"P 63/m m c 12k (x,2x,z), m'", "P 63/m m c", "  1  1  1  1  1  1 -1 -1 -1 -1 -1 -1  1", "5.00 5.00 6.00 90 90 120",
     "0.12500   0.25000   0.06250", {{0.5, 1, 0}, {0, 0, 1}}, {{1, 0, 0}}},
    {"P 63/m m c 12k (x,2x,z), 63' and -1', m", "P 63/m m c", "  1 -1  1 -1  1 -1 -1  1 -1  1 -1  1 -1", "5.00 5.00 6.00 90 90 120",
     "0.12500   0.25000   0.06250", {{1, 0, 0}}, {{1, 2, 0}, {0, 0, 1}}},
    // P 6/m m m lists the same operators without the translations.  1a (0,0,0) has the whole
    // group: 6 and the centre unprimed keep Mz and the axes in the plane, primed, keep it too:
    // (0, 0, w).  (A primed 6 reverses Mz and leaves no moment on the sixfold axis.)  2c
    // (1/3,2/3,0), -6 m 2, has the members of 2b above: with the axes primed and 6 unprimed, or
    // with 6, the axes 8, 10, 12 and the centre primed (-6, 6 through the centre, unprimed),
    // (0, 0, w).
    {"P 6/m m m 1a (0,0,0), 6, axes primed", "P 6/m m m", "  1  1  1  1  1  1 -1 -1 -1 -1 -1 -1  1", "4.80 4.80 5.20 90 90 120",
     "0.00000   0.00000   0.00000", {{0, 0, 1}}, {{1, 0, 0}, {0, 1, 0}}},
    {"P 6/m m m 2c (1/3,2/3,0), 6, axes primed", "P 6/m m m", "  1  1  1  1  1  1 -1 -1 -1 -1 -1 -1  1", "4.80 4.80 5.20 90 90 120",
     "0.33333   0.66667   0.00000", {{0, 0, 1}}, {{1, 0, 0}, {0, 1, 0}}},
    {"P 6/m m m 2c (1/3,2/3,0), 6' and -1'", "P 6/m m m", "  1 -1  1 -1  1 -1  1 -1  1 -1  1 -1 -1", "4.80 4.80 5.20 90 90 120",
     "0.33333   0.66667   0.00000", {{0, 0, 1}}, {{1, 0, 0}, {0, 1, 0}}},
    // 3f (1/2,0,0), m m m: 1, the 2 along c (4), the axes 9 along a and 12 along [120] and their
    // copies through the centre.  With 6 unprimed the 2 along c keeps only Mz, which the primed
    // axes keep: (0, 0, w).  With 6 primed the 2' along c keeps the plane, the axis 9 primed keeps
    // (v/2, v, w) and the axis 12 unprimed its own direction [120]: (v/2, v, 0).
    {"P 6/m m m 3f (1/2,0,0), 6, axes primed", "P 6/m m m", "  1  1  1  1  1  1 -1 -1 -1 -1 -1 -1  1", "4.80 4.80 5.20 90 90 120",
     "0.50000   0.00000   0.00000", {{0, 0, 1}}, {{1, 0, 0}, {0, 1, 0}}},
    {"P 6/m m m 3f (1/2,0,0), 6', 2' along a", "P 6/m m m", "  1 -1  1 -1  1 -1 -1  1 -1  1 -1  1  1", "4.80 4.80 5.20 90 90 120",
     "0.50000   0.00000   0.00000", {{0.5, 1, 0}}, {{1, 0, 0}, {0, 0, 1}}},
    // 12n (x,0,z), a mirror only: 1 and the mirror x-y,-y,z, the axis 12 (-x+y,y,-z) through the
    // centre, acting as s(12) s(-1) R12.  6 unprimed, every axis primed: -R12 keeps (u, 0, w);
    // 6 primed with the axes 8, 10, 12 unprimed: R12 keeps [120], (v/2, v, 0).
    {"P 6/m m m 12n (x,0,z), m'", "P 6/m m m", "  1  1  1  1  1  1 -1 -1 -1 -1 -1 -1  1", "4.80 4.80 5.20 90 90 120",
     "0.30000   0.00000   0.20000", {{1, 0, 0}, {0, 0, 1}}, {{1, 2, 0}}},
    {"P 6/m m m 12n (x,0,z), 6', m", "P 6/m m m", "  1 -1  1 -1  1 -1 -1  1 -1  1 -1  1  1", "4.80 4.80 5.20 90 90 120",
     "0.30000   0.00000   0.20000", {{0.5, 1, 0}}, {{1, 0, 0}, {0, 0, 1}}},
};

// A neutron job of one magnetic Mn atom in the case's group.  Job 1 with a data file; the moment,
// its codes and the cycles given.
std::string Job(const Case& c, const Vec& moment, const std::array<int, 3>& codes, int cycles) {
  char moment_line[160], code_line[160];
  std::snprintf(moment_line, sizeof moment_line, "  %9.5f %9.5f %9.5f   0.00000   0.00000   0.00000   0.00000 <-MagPar\n",
                moment[0], moment[1], moment[2]);
  std::snprintf(code_line, sizeof code_line, "  %10.2f %9.2f %9.2f      0.00      0.00      0.00      0.00\n",
                codes[0] ? 10.0 * codes[0] + 1 : 0.0, codes[1] ? 10.0 * codes[1] + 1 : 0.0, codes[2] ? 10.0 * codes[2] + 1 : 0.0);
  const int refined = int(std::count_if(codes.begin(), codes.end(), [](int n) { return n != 0; }));
  std::string t;
  t += "COMM Moments on hexagonal twofold axes and mirrors\n";
  t += "!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut\n";
  t += "   1   5   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0\n";
  t += "!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana\n";
  t += "   0   0   1   0   1   0   0   0   0   3   0   0   0   0   0   0   0\n";
  t += "! Lambda1  Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR\n";
  t += " 2.400000 2.400000  0.00000   80.000 12.0000  0.0000  0.0000   60.00    0.0000  0.0000\n";
  t += "!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0\n";
  char range[128];
  std::snprintf(range, sizeof range, "%3d  0.01  1.00  1.00  1.00  1.00    10.0000   0.050000   120.0000   0.000   0.000\n", cycles);
  t += range;
  t += "       " + std::to_string(refined) + "    !Number of refined parameters\n";
  t += "!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE\n";
  t += "  0.00000    0.0  0.00000    0.0  0.00000    0.0 0.000000    0.00   0\n";
  t += "!   Background coefficients/codes\n";
  t += "     100.000       0.000       0.000       0.000       0.000       0.000\n";
  t += "        0.00        0.00        0.00        0.00        0.00        0.00\n";
  t += "!-------------------------------------------------------------------------------\n";
  t += "Site\n";
  t += "!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More\n";
  t += "   1   0   0 0.0 0.0 1.0  10   0   0   0   0          0.000   0   5   0\n";
  t += "!\n";
  t += std::string(c.group) + std::string(21 - std::string(c.group).size(), ' ') + "Magnetic symmetry below\n";
  t += "! Time Reversal\n";
  t += std::string(c.line) + "\n";
  t += "!Atom   Typ    Mag Vek      X         Y         Z       Biso      Occ    N_type\n";
  t += std::string("Mn     MMN3      1  0    ") + c.position + "   0.30000   0.50000    1\n";
  t += "                            0.00      0.00      0.00      0.00      0.00\n";
  t += moment_line;
  t += code_line;
  t += "!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model\n";
  t += "  0.10000E+03   0.10000   0.00000   0.00000   0.00000   0.00000       0\n";
  t += "     0.00000     0.000     0.000     0.000     0.000     0.000\n";
  t += "!       U         V          W           X           Y        GauSiz   LorSiz Size-Model\n";
  t += "   0.200000  -0.300000   0.200000   0.000000   0.000000   0.000000   0.000000    0\n";
  t += "      0.000      0.000      0.000      0.000      0.000      0.000      0.000\n";
  t += "!     a          b         c        alpha      beta       gamma\n";
  t += std::string("   ") + c.cell + "\n";
  t += "    0.00000    0.00000    0.00000    0.00000    0.00000    0.00000\n";
  t += "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4\n";
  t += "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000\n";
  t += "     0.00     0.00     0.00     0.00     0.00     0.00\n";
  t += "!  2Th1/TOF1    2Th2/TOF2  Pattern to plot\n";
  t += "     10.000      120.000       1\n";
  return t;
}

constexpr int Points = 2201;

// The calculated pattern of a moment (nothing refined), on a flat data file.
std::vector<double> Calculated(const Case& c, const Vec& moment) {
  Write_File(test_scratch::Path("calc.pcr"), Job(c, moment, {0, 0, 0}, 1));
  const auto run = Run_Console(test_scratch::Dir(), {"calc", "flat.dat"});
  EXPECT_EQ(run.status, 0) << run.text;
  return end_to_end::Plot_Calculated_Column("calc");
}

double Largest_Difference(const std::vector<double>& a, const std::vector<double>& b) {
  double d = a.size() == b.size() ? 0.0 : 1e30;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
  return d;
}

Vec Combined(const std::vector<Vec>& basis, const std::vector<double>& f) {
  Vec v{};
  for (std::size_t k = 0; k < basis.size(); ++k)
    for (int i = 0; i < 3; ++i) v[std::size_t(i)] += f[k] * basis[k][std::size_t(i)];
  return v;
}

TEST(HexagonalMomentHolds, WhatTheSiteDoesNotNeedIsHeldOrTiedAndTheRunConverges) {
  std::ostringstream flat;
  flat << "! flat\n  10.000    0.050  120.000\n";
  for (int i = 0; i < Points; ++i) flat << "     100" << ((i % 10 == 9 || i == Points - 1) ? "\n" : "");
  Write_File(test_scratch::Path("flat.dat"), flat.str());
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.name);
    const Vec truth = Combined(c.allowed, {1.6, 1.1});
    const auto base = Calculated(c, truth);
    ASSERT_EQ(int(base.size()), Points);
    // The hand-worked subspace against the program's intensities.
    for (const Vec& s : c.silent) {
      Vec off = truth;
      for (int i = 0; i < 3; ++i) off[std::size_t(i)] += 1.5 * s[std::size_t(i)];
      EXPECT_LT(Largest_Difference(Calculated(c, off), base), 0.01) << s[0] << " " << s[1] << " " << s[2];
    }
    for (const Vec& a : c.allowed) {
      Vec on = truth;
      for (int i = 0; i < 3; ++i) on[std::size_t(i)] += 0.5 * a[std::size_t(i)];
      EXPECT_GT(Largest_Difference(Calculated(c, on), base), 1.0) << a[0] << " " << a[1] << " " << a[2];
    }
    // The data: the truth's pattern.
    std::ostringstream data;
    data << "! calculated\n  10.000    0.050  120.000\n";
    for (int i = 0; i < Points; ++i) data << std::lround(base[std::size_t(i)]) << ((i % 10 == 9 || i == Points - 1) ? "\n" : " ");
    Write_File(test_scratch::Path("truth.dat"), data.str());
    // Mx, My, Mz coded, from a moment on the subspace off the truth.
    Write_File(test_scratch::Path("coded.pcr"), Job(c, Combined(c.allowed, {1.3, 0.8}), {1, 2, 3}, 15));
    const auto run = Run_Console(test_scratch::Dir(), {"coded", "truth.dat"});
    EXPECT_EQ(run.status, 0) << run.text;
    EXPECT_EQ(run.text.find("ran away"), std::string::npos) << run.text;
    EXPECT_TRUE(Has_Line_Starting(run.output, " => Convergence reached")) << run.text;
    int said = 0;
    for (const auto& line : run.output)
      if (line.rfind(" => Moment component", 0) == 0 && line.find("of atom Mn (phase 1)") != std::string::npos) ++said;
    EXPECT_EQ(said, int(3 - c.allowed.size())) << run.text;
    // The moment comes back, every component.
    const std::string rewritten = File_Text(test_scratch::Path("coded.pcr"));
    const auto at = rewritten.find("<-MagPar");
    ASSERT_NE(at, std::string::npos);
    const auto start = rewritten.rfind('\n', at) + 1;
    const auto w = end_to_end::Words(rewritten.substr(start, at - start));
    ASSERT_GE(w.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(std::stod(w[std::size_t(i)]), truth[std::size_t(i)], 2e-3) << i;
    // As many refined parameters as the site allows directions.
    EXPECT_NE(rewritten.find("       " + std::to_string(c.allowed.size()) + "    !Number of refined"), std::string::npos)
        << rewritten;
  }
}

}  // namespace

}  // namespace hexagonal_moment_holds_test
