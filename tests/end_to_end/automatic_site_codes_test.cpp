// Automatic numbering (Aut 1) ties the coordinates of an atom on a special position as its site
// does.  In P -6 m 2 the oxygens on (x,-x,0), (x,-x,1/2) and (x,-x,z) are coded with
// multipliers only and started off their true x (and z) but on their sites; the pattern the
// program calculates at the true positions is the data.  The refinement must give y the
// number of x with the opposite sign, bring every atom back to its true position and keep y
// = -x all along, whether y was coded with x or x alone was.
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace automatic_site_codes_test {

namespace {

using console_test::File_Lines;
using console_test::Run_Console;
using console_test::Write_File;
using end_to_end::Replaced;
using end_to_end::Words;

// Neutrons of 1.50 A; @AUT@ the numbering flag, @ATOMS@ the three oxygens with their codes.
const char* const Job_Template = R"(COMM P -6 m 2: oxygens on (x,-x,0), (x,-x,1/2) and (x,-x,z)
!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut
   1   5   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   @AUT@
!
!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana
   0   0   1   0   1   0   0   0   0   3   0   0   0   0   0   0   0
!
! Lambda1  Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR -> Patt# 1
 1.500000 1.500000  0.00000   60.000 12.0000  0.0000  0.0000    0.00    0.0000  0.0000
!
!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0
 20  0.01  1.00  1.00  1.00  1.00    10.0000   0.050000   130.0000   0.000   0.000
!
!
       0    !Number of refined parameters
!
!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE ->Patt# 1
  0.00000    0.0  0.00000    0.0  0.00000    0.0 0.000000    0.00   0
!   Background coefficients/codes  for Pattern#  1  (Polynomial of 6th degree)
      50.000       0.000       0.000       0.000       0.000       0.000
        0.00        0.00        0.00        0.00        0.00        0.00
!-------------------------------------------------------------------------------
!  Data for PHASE number:   1  ==> Current R_Bragg for Pattern#  1:     0.00
!-------------------------------------------------------------------------------
Ga Mn oxide
!
!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More
   5   0   0 0.0 0.0 1.0   0   0   0   0   0          0.000   0   5   0
!
P -6 m 2                 <--Space group symbol
!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes
Ga     GA       0.00000  0.00000  0.00000  0.50000   0.08333   0   0   0    0
                   0.00     0.00     0.00     0.00      0.00
Mn     MN       0.66667  0.33333  0.50000  0.50000   0.08333   0   0   0    0
                   0.00     0.00     0.00     0.00      0.00
@ATOMS@
!-------> Profile Parameters for Pattern #  1
!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model
   1.0000       0.00000   0.00000   0.00000   0.00000   0.00000       0
      0.00000     0.000     0.000     0.000     0.000     0.000
!       U         V          W           X           Y        GauSiz   LorSiz Size-Model
   0.100000  -0.100000   0.100000   0.000000   0.000000   0.000000   0.000000    0
      0.000      0.000      0.000      0.000      0.000      0.000      0.000
!     a          b         c        alpha      beta       gamma      #Cell Info
   5.800000   5.800000   4.900000  90.000000  90.000000 120.000000
    0.00000    0.00000    0.00000    0.00000    0.00000    0.00000
!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4
  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000
     0.00     0.00     0.00     0.00     0.00     0.00
!  2Th1/TOF1    2Th2/TOF2  Pattern to plot
     10.000      130.000       1
)";

struct Oxygen {
  const char* label;
  double x, z, occ;  // the true position (x, -x, z) and the occupancy of the site
  double start_x, start_z;
};
const Oxygen Oxygens[] = {
    {"O1", 0.18, 0.0, 0.25, 0.20, 0.0},
    {"O2", 0.52, 0.5, 0.25, 0.50, 0.5},
    {"O3", 0.82, 0.30, 0.50, 0.84, 0.32},
};

std::string Atom_Lines(bool start, const std::string& x_code, const std::string& y_code) {
  std::string text;
  char line[160];
  for (const Oxygen& o : Oxygens) {
    const double x = start ? o.start_x : o.x, z = start ? o.start_z : o.z;
    std::snprintf(line, sizeof line, "%-7s%-7s%10.5f%9.5f%9.5f%9.5f%10.5f   0   0   0    0\n", o.label, "O", x, -x, z,
                  0.5, o.occ);
    text += line;
    // z is free on (x,-x,z) alone; coded on the others, the site must hold it.
    std::snprintf(line, sizeof line, "                 %6s   %6s   %6s     0.00      0.00\n", x_code.c_str(), y_code.c_str(),
                  start ? "1.00" : "0.00");
    text += line;
  }
  return text;
}

// The position and the position codes of each atom of the rewritten control file.
struct Atom_Entry {
  std::array<double, 3> x{}, code{};
};
std::map<std::string, Atom_Entry> Atoms_Of(const std::string& job) {
  std::map<std::string, Atom_Entry> atoms;
  const auto lines = File_Lines(test_scratch::Path(job + ".pcr"));
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const auto w = Words(lines[i]);
    if (w.size() < 7 || (w[0] != "O1" && w[0] != "O2" && w[0] != "O3")) continue;
    const auto c = Words(lines[i + 1]);
    Atom_Entry e;
    for (int k = 0; k < 3; ++k) {
      e.x[std::size_t(k)] = std::stod(w[std::size_t(2 + k)]);
      e.code[std::size_t(k)] = std::stod(c[std::size_t(k)]);
    }
    atoms[w[0]] = e;
  }
  return atoms;
}

double Cell_Distance(double a, double b) {
  const double d = a - b;
  return std::fabs(d - std::round(d));
}

TEST(AutomaticSiteCodes, OxygensOnXMinusXSitesKeepTheirSites) {
  // The pattern at the true positions (nothing refined; the counts of a flat file do not enter).
  constexpr int points = 2401;
  std::ostringstream flat;
  flat << "! flat\n! First 2theta, step, last 2theta\n  10.000    0.050  130.000\n";
  for (int i = 0; i < points; ++i) flat << "     100" << ((i % 10 == 9 || i == points - 1) ? "\n" : "");
  Write_File(test_scratch::Path("flat.dat"), flat.str());
  const std::string truth = Replaced(Replaced(Job_Template, "@AUT@", "0"), "@ATOMS@\n", Atom_Lines(false, "0.00", "0.00"));
  Write_File(test_scratch::Path("site_truth.pcr"), truth);
  ASSERT_EQ(Run_Console(test_scratch::Dir(), {"site_truth", "flat.dat"}).status, 0);
  const std::vector<double> ycal = end_to_end::Plot_Calculated_Column("site_truth");
  ASSERT_EQ(int(ycal.size()), points);
  std::ostringstream data;
  data << "! calculated at the true positions\n! First 2theta, step, last 2theta\n  10.000    0.050  130.000\n";
  for (int i = 0; i < points; ++i)
    data << std::lround(ycal[std::size_t(i)]) << ((i % 10 == 9 || i == points - 1) ? "\n" : " ");
  Write_File(test_scratch::Path("site_data.dat"), data.str());

  struct Case {
    const char* job;
    const char* x_code;
    const char* y_code;
  };
  for (const Case& c : {Case{"site_xy", "1.00", "1.00"}, Case{"site_x_alone", "1.00", "0.00"}}) {
    SCOPED_TRACE(c.job);
    const std::string job = Replaced(Replaced(Job_Template, "@AUT@", "1"), "@ATOMS@\n", Atom_Lines(true, c.x_code, c.y_code));
    Write_File(test_scratch::Path(std::string(c.job) + ".pcr"), job);
    end_to_end::Run_And_Check_Normal_End(c.job, "site_data.dat");
    const auto atoms = Atoms_Of(c.job);
    ASSERT_EQ(atoms.size(), 3u);
    for (const Oxygen& o : Oxygens) {
      SCOPED_TRACE(o.label);
      const Atom_Entry& e = atoms.at(o.label);
      // y takes the number of x with the opposite sign; z is held on the two sites that fix it.
      EXPECT_NE(e.code[0], 0.0);
      EXPECT_EQ(e.code[1], -e.code[0]);
      if (o.z == 0.0 || o.z == 0.5)
        EXPECT_EQ(e.code[2], 0.0);
      else
        EXPECT_GT(std::fabs(e.code[2]), 10.0);
      EXPECT_LT(Cell_Distance(e.x[1], -e.x[0]), 2.0e-5) << e.x[0] << " " << e.x[1];
      EXPECT_LT(Cell_Distance(e.x[0], o.x), 1.0e-3) << e.x[0];
      EXPECT_LT(Cell_Distance(e.x[2], o.z), 1.0e-3) << e.x[2];
    }
  }
}

}  // namespace

}  // namespace automatic_site_codes_test
