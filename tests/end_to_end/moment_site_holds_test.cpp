// The moment components that a run holds at zero by the magnetic symmetry of a site are
// exactly those that give no magnetic scattering, on every route a user gives the symmetry
// by (time reversal of the crystal operators with or without a propagation vector, an
// explicit magnetic-group block, a group of the table), for sites fixed by a plain operator,
// by a centring translation and by an operator with a whole lattice translation.
//
// The magnetic structure factor is linear in the moment: its derivative by a component is
// the structure factor of a unit moment along that component.  Each site is therefore
// calculated (Job 3) once without a moment and once with 2 muB along each axis; a component
// gives no magnetic structure factor when the intensity it adds is zero on every reflection of
// the list.  A third run codes all three components and reports what it holds.
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace moment_site_holds_test {

namespace {

using console_test::File_Lines;
using console_test::Run_Console;
using console_test::Write_File;
using end_to_end::Has_Line_Starting;
using end_to_end::Starts;
using end_to_end::Words;

struct Site_Case {
  const char* name;
  int isy;                 // 0 time-reversal line, 2 magnetic-group block or table group
  const char* symmetry;    // the lines from the space-group line to the atom header
  const char* cell;        // a b c alpha beta gamma
  const char* position;    // x y z of the magnetic atom
  const char* vector;      // the propagation vector, or none
  int vek;                 // the atom's vector: 0 every reflection, 1 the satellites of k (and the
                           // main reflections when k is a lattice vector)
  std::array<bool, 3> held;  // worked by hand: the components with no moment allowed
};

const char* const Fmmm_Block =
    "F m m m, k = (1,0,0) number: - <--Magnetic Space Group (operators below)\n"
    "N_Clat\n"
    "   8   1   1   2\n"
    "Centring vectors\n"
    "  0.0 0.5 0.5\n"
    "Anti-Centring vectors\n"
    "  0.5 0.0 0.5\n"
    "  0.5 0.5 0.0\n"
    "SYMM x,y,z,+1\n"
    "SYMM x,-y,-z,-1\n"
    "SYMM -x,y,-z,-1\n"
    "SYMM -x,-y,z,+1\n"
    "SYMM -x,-y,-z,-1\n"
    "SYMM -x,y,z,+1\n"
    "SYMM x,-y,z,+1\n"
    "SYMM x,y,-z,-1\n";

// Fmmm lists 1, 2x, 2y, 2z and the centre.  Mn at (1/4,0,1/4) is fixed by 2y and -1 with the
// centring (1/2,0,1/2), and by m_y alone; with k = (1,0,0) that centring carries the phase -1.
// On the time-reversal route a moment of vector 0 scatters into the main reflections as well,
// with k = 0, so a component is free when either allows it.  In P 1 2 1 the site (1/2,y,0) is
// fixed by 2y with the translation (1,0,0), whose phase is -1 for k = (1/2,0,0): My alone on
// the satellites, Mx and Mz alone on the main reflections.  On the 8f site (1/4,1/4,1/4) of Fmmm
// the three axes fix the site each with a centring: (0,1/2,1/2) for 2x, (1/2,0,1/2) for 2y,
// (1/2,1/2,0) for 2z, whose phases k = (0,0,1) and (1,0,0) make -1 for two of them; the
// centre at +1 with the phase -1 of (1/2,0,1/2) silences every satellite of the 4a-type site.
const Site_Case Cases[] = {
    {"Pnnm 4e, k = 0", 0, "P n n m              Magnetic symmetry below\n! Time Reversal\n  1  1  1  1  1\n",
     "5.60 6.10 3.40 90 90 90", "0.00000   0.00000   0.30000", nullptr, 0, {true, true, false}},
    {"Fmmm, k = (1,0,0), 2y' -1'", 0, "F m m m              Magnetic symmetry below\n! Time Reversal\n  1 -1 -1  1 -1\n",
     "7.80 7.85 7.75 90 90 90", "0.25000   0.00000   0.25000", "1.0 0.0 0.0", 0, {true, false, true}},
    {"Fmmm, k = (1,0,0), 2y -1'", 0, "F m m m              Magnetic symmetry below\n! Time Reversal\n  1 -1  1 -1 -1\n",
     "7.80 7.85 7.75 90 90 90", "0.25000   0.00000   0.25000", "1.0 0.0 0.0", 0, {false, true, false}},
    {"Fmmm, k = (1,0,0), 2y' -1", 0, "F m m m              Magnetic symmetry below\n! Time Reversal\n  1  1 -1 -1  1\n",
     "7.80 7.85 7.75 90 90 90", "0.25000   0.00000   0.25000", "1.0 0.0 0.0", 0, {false, true, false}},
    {"Fmmm, k = (1,0,0), 2y -1, every reflection", 0,
     "F m m m              Magnetic symmetry below\n! Time Reversal\n  1  1  1  1  1\n", "7.80 7.85 7.75 90 90 90",
     "0.25000   0.00000   0.25000", "1.0 0.0 0.0", 0, {true, false, true}},
    {"Fmmm, k = (1,0,0), 2y -1, satellites", 0,
     "F m m m              Magnetic symmetry below\n! Time Reversal\n  1  1  1  1  1\n", "7.80 7.85 7.75 90 90 90",
     "0.25000   0.00000   0.25000", "1.0 0.0 0.0", 1, {true, true, true}},
    {"Fmmm (1/4,1/4,1/4), k = (0,0,1), 2x 2y 2z", 0,
     "F m m m              Magnetic symmetry below\n! Time Reversal\n  1  1  1  1  1\n", "7.80 7.85 7.75 90 90 90",
     "0.25000   0.25000   0.25000", "0.0 0.0 1.0", 1, {true, true, false}},
    {"Fmmm (1/4,1/4,1/4), k = (0,0,1), 2x' 2y' 2z", 0,
     "F m m m              Magnetic symmetry below\n! Time Reversal\n  1 -1 -1  1  1\n", "7.80 7.85 7.75 90 90 90",
     "0.25000   0.25000   0.25000", "0.0 0.0 1.0", 1, {true, true, true}},
    {"Fmmm (1/4,1/4,1/4), k = (1,0,0), 2x 2y' 2z'", 0,
     "F m m m              Magnetic symmetry below\n! Time Reversal\n  1  1 -1 -1  1\n", "7.80 7.85 7.75 90 90 90",
     "0.25000   0.25000   0.25000", "1.0 0.0 0.0", 1, {true, true, true}},
    {"Fmmm (1/4,1/4,1/4), k = (1,0,0), 2x 2y 2z", 0,
     "F m m m              Magnetic symmetry below\n! Time Reversal\n  1  1  1  1  1\n", "7.80 7.85 7.75 90 90 90",
     "0.25000   0.25000   0.25000", "1.0 0.0 0.0", 1, {false, true, true}},
    {"Fmmm, k = 0, 2y' -1", 0, "F m m m              Magnetic symmetry below\n! Time Reversal\n  1 -1 -1  1  1\n",
     "7.80 7.85 7.75 90 90 90", "0.25000   0.00000   0.25000", nullptr, 0, {false, true, false}},
    {"P121 (1/2,y,0), k = 0", 0, "P 1 2 1              Magnetic symmetry below\n! Time Reversal\n  1  1\n",
     "5.10 4.20 6.30 90 104 90", "0.50000   0.20000   0.00000", nullptr, 0, {true, false, true}},
    {"P121 (1/2,y,0), k = (1/2,0,0)", 0, "P 1 2 1              Magnetic symmetry below\n! Time Reversal\n  1  1\n",
     "5.10 4.20 6.30 90 104 90", "0.50000   0.20000   0.00000", "0.5 0.0 0.0", 1, {false, true, false}},
    {"P121 (1/2,y,0), k = (1/2,0,0), every reflection", 0,
     "P 1 2 1              Magnetic symmetry below\n! Time Reversal\n  1  1\n", "5.10 4.20 6.30 90 104 90",
     "0.50000   0.20000   0.00000", "0.5 0.0 0.0", 0, {false, false, false}},
    {"Fmmm block with anti-centrings", 2, Fmmm_Block, "7.80 7.85 7.75 90 90 90", "0.25000   0.00000   0.25000",
     nullptr, 0, {true, false, true}},
    {"Pn'ma' 4c from the table", 2,
     "Pn'ma'                   <--Magnetic Space Group symbol\n"
     "Transform to standard: a,b,c;0,0,0  <--Nonmagnetic basis transformation from current to Standard\n",
     "5.70 7.70 5.50 90 90 90", "0.10000   0.25000   0.30000", nullptr, 0, {true, false, true}},
};

// A calculated neutron pattern of one magnetic Mn atom with the moment and codes given.
std::string Job(const Site_Case& c, const std::array<double, 3>& moment, bool coded) {
  char moment_line[160], codes[160];
  std::snprintf(moment_line, sizeof moment_line,
                "  %9.5f %9.5f %9.5f   0.00000   0.00000   0.00000   0.00000 <-MagPar\n", moment[0], moment[1],
                moment[2]);
  std::snprintf(codes, sizeof codes, "  %10.2f %9.2f %9.2f      0.00      0.00      0.00      0.00\n",
                coded ? 11.0 : 0.0, coded ? 21.0 : 0.0, coded ? 31.0 : 0.0);
  std::string t;
  t += "COMM Moment components held by the site symmetry\n";
  t += "!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut\n";
  t += "   3   5   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0\n";
  t += "!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana\n";
  t += "   0   0   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0\n";
  t += "! Lambda1  Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR\n";
  t += " 2.400000 2.400000  0.00000   80.000 12.0000  0.0000  0.0000   60.00    0.0000  0.0000\n";
  t += "!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0\n";
  t += "  1  0.10  1.00  1.00  1.00  1.00    10.0000   0.050000   120.0000   0.000   0.000\n";
  t += std::string("       ") + (coded ? "3" : "0") + "    !Number of refined parameters\n";
  t += "!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE\n";
  t += "  0.00000    0.0  0.00000    0.0  0.00000    0.0 0.000000    0.00   0\n";
  t += "!   Background coefficients/codes\n";
  t += "     100.000       0.000       0.000       0.000       0.000       0.000\n";
  t += "        0.00        0.00        0.00        0.00        0.00        0.00\n";
  t += "!-------------------------------------------------------------------------------\n";
  t += "Site\n";
  t += "!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More\n";
  t += std::string("   1   0   0 0.0 0.0 1.0  10   0   ") + std::to_string(c.isy) + "   0   0          0.000   " +
       (c.vector ? "1" : "0") + "   5   0\n";
  t += "!\n";
  t += c.symmetry;
  t += "!Atom   Typ    Mag Vek      X         Y         Z       Biso      Occ    N_type\n";
  t += std::string("Mn     MMN3      1  ") + std::to_string(c.vek) + "    " + c.position + "   0.30000   0.50000    1\n";
  t += "                            0.00      0.00      0.00      0.00      0.00\n";
  t += moment_line;
  t += codes;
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
  if (c.vector) {
    t += "! Propagation vectors:\n";
    t += std::string("   ") + c.vector + "          Propagation Vector  1\n";
    t += "    0.000000    0.000000    0.000000\n";
  }
  t += "!  2Th1/TOF1    2Th2/TOF2  Pattern to plot\n";
  t += "     10.000      120.000       1\n";
  return t;
}

// The calculated intensity of every reflection of the reflection table of a listing, over its pages.
std::vector<double> Intensities(const std::vector<std::string>& out) {
  std::vector<double> icalc;
  for (const auto& row : end_to_end::Listing_Reflections(out)) icalc.push_back(row.Number("Icalc"));
  return icalc;
}

std::vector<double> Run_Site(const Site_Case& c, const std::array<double, 3>& moment, const std::string& job) {
  Write_File(test_scratch::Path(job + ".pcr"), Job(c, moment, false));
  const auto run = Run_Console(test_scratch::Dir(), {job});
  EXPECT_EQ(run.status, 0) << run.text;
  return Intensities(File_Lines(test_scratch::Path(job + ".out")));
}

TEST(MomentSiteHolds, HeldComponentsAreExactlyThoseWithoutMagneticScattering) {
  static const char* const Names[3] = {"Mx", "My", "Mz"};
  for (const Site_Case& c : Cases) {
    SCOPED_TRACE(c.name);
    const auto none = Run_Site(c, {0, 0, 0}, "none");
    ASSERT_GT(none.size(), 10u);
    std::array<bool, 3> silent{};
    for (int i = 0; i < 3; ++i) {
      std::array<double, 3> unit{};
      unit[std::size_t(i)] = 2.0;
      const auto with = Run_Site(c, unit, "unit");
      ASSERT_EQ(with.size(), none.size());
      double added = 0.0;
      for (std::size_t r = 0; r < with.size(); ++r) added = std::max(added, std::fabs(with[r] - none[r]));
      silent[std::size_t(i)] = added == 0.0;
      // A component that scatters at all is far above the last printed digit.
      if (!silent[std::size_t(i)]) {
        EXPECT_GT(added, 1.0) << Names[i];
      }
    }
    EXPECT_EQ(silent, c.held);

    Write_File(test_scratch::Path("coded.pcr"), Job(c, {1.0, 2.0, 3.0}, true));
    const auto run = Run_Console(test_scratch::Dir(), {"coded"});
    EXPECT_EQ(run.status, 0) << run.text;
    for (int i = 0; i < 3; ++i) {
      const std::string line = std::string(" => Moment component ") + Names[i] +
                               " of atom Mn (phase 1) is zero by the magnetic symmetry of its site: held at 0, not refined";
      EXPECT_EQ(Has_Line_Starting(run.output, line), silent[std::size_t(i)]) << Names[i];
    }
  }
}

}  // namespace

}  // namespace moment_site_holds_test
