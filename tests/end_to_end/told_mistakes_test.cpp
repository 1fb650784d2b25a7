// Mistakes that only a run shows, told in the user's terms: a profile matching rewritten with
// Irf 2 and copied under another job name, a cell direction the data cannot determine, and
// time-reversal values given for operators that do not keep the propagation vector, a moment
// started along a direction its site forbids; and a held pseudo-Voigt shape of 0 (a pure
// Gaussian) that the rewrite keeps as written.
#include "platform/format.h"
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace told_mistakes_test {

namespace {

using namespace end_to_end;
namespace fs = std::filesystem;

std::string At_Line(int line) { return platform::Format("(A,I6,A)", " => Please check your input file at line: ", line, " !"); }

// A bundled control file with replacements, written into the scratch directory as `name`.pcr.
std::string Edited_Example(const std::string& example, const std::string& name,
                           const std::vector<std::pair<std::string, std::string>>& edits) {
  std::string text = console_test::File_Text(std::string(EXAMPLES_DIR) + "/" + example);
  for (const auto& [from, to] : edits) {
    EXPECT_NE(text.find(from), std::string::npos) << example << ": " << from;
    text = Replaced(text, from, to);
  }
  Write_File(test_scratch::Path(name + ".pcr"), text);
  return text;
}

// The run of a profile matching rewrites its phase with Irf 2: the next run starts from the
// intensities it wrote, lab61.hkl.  The file copied as jd2.pcr looks for jd21.hkl: the refusal
// says why and what to do, at the line of Irf; with the intensities copied too it runs.
TEST(ToldMistakes, ProfileMatchingCopiedUnderAnotherNameNeedsItsIntensities) {
  Copy_Example("lab6.pcr");
  Copy_Example("NIST660CBI.gsas");
  Run_And_Check_Normal_End("lab6", "NIST660CBI.gsas");
  const std::string rewritten = console_test::File_Text(test_scratch::Path("lab6.pcr"));
  const std::string flags = "   0   0   0 0.0 0.0 1.0   2   2   0";
  ASSERT_NE(rewritten.find(flags), std::string::npos) << rewritten;
  ASSERT_TRUE(fs::exists(test_scratch::Path("lab61.hkl")));
  Write_File(test_scratch::Path("jd2.pcr"), rewritten);

  const auto refused = Run_Console(test_scratch::Dir(), {"jd2", "NIST660CBI.gsas"});
  EXPECT_EQ(refused.status, 1) << refused.text;
  for (const std::string& line :
       {std::string(" => Irf 2 of phase 1: the profile matching starts from the intensities of an earlier run, read from "
                    "jd21.hkl (the job's name and the phase's number)"),
        std::string(" => Copy that file of the earlier job under this job's name, or set Irf 0 to start from equal intensities"),
        At_Line(Line_Of(rewritten, flags)), " => Control file: " + fs::canonical(test_scratch::Path("jd2.pcr")).string(),
        std::string(" => Error opening a (hkl)-file: jd21.hkl,hkl1.hkl,NIST660CBI.int Unit:15")})
    EXPECT_TRUE(Has_Line(refused.output, line)) << line << "\n" << refused.text;
  EXPECT_EQ(console_test::File_Text(test_scratch::Path("jd2.pcr")), rewritten);

  fs::copy_file(test_scratch::Path("lab61.hkl"), test_scratch::Path("jd21.hkl"));
  Run_And_Check_Normal_End("jd2", "NIST660CBI.gsas");
}

// NaCl described in F m m m with a, b and c refined apart from a = b = c: every reflection hkl
// has its partners khl, lkh of the same intensity, so a, b and c have one derivative and the
// normal matrix is singular along their differences.  Its solution gave a no deviation and sent
// it far, and the run stopped.  Now each pair is named as one the data cannot tell apart, their
// rows are damped, and the run converges with the cell the data give, a = b = c.
TEST(ToldMistakes, CellEdgesTheDataCannotTellApartAreNamedAndRefinedTogether) {
  Copy_Example("nacl.dat");
  const std::string pcr =
      Edited_Example("nacl.pcr", "fmmm",
                     {{"\n       7    !Number", "\n       9    !Number"},
                      {"F m -3 m", "F m m m "},
                      {"Na     NA       0.00000  0.00000  0.00000  1.00000   0.02083",
                       "Na     NA       0.00000  0.00000  0.00000  1.00000   0.12500"},
                      {"Cl     CL       0.50000  0.50000  0.50000  1.00000   0.02083",
                       "Cl     CL       0.00000  0.00000  0.50000  1.00000   0.12500"},
                      {"   61.00000   61.00000   61.00000", "   61.00000   81.00000   91.00000"}});
  const auto run = Run_Console(test_scratch::Dir(), {"fmmm", "nacl.dat"});
  EXPECT_EQ(run.status, 0) << run.text;
  for (const char* pair : {"Cell_A_ph1_pat1 and Cell_B_ph1_pat1", "Cell_A_ph1_pat1 and Cell_C_ph1_pat1",
                           "Cell_B_ph1_pat1 and Cell_C_ph1_pat1"})
    EXPECT_NE(run.text.find(std::string(" WARNING, ") + pair +
                            " cannot be told apart by the data here (correlation 1.00000): their rows damped in this cycle"),
              std::string::npos)
        << pair << "\n" << run.text;
  EXPECT_NE(run.text.find(" => Convergence reached at this CYCLE !!!!"), std::string::npos) << run.text;
  EXPECT_EQ(run.text.find("Singular"), std::string::npos) << run.text;
  const std::string out = test_scratch::Path("fmmm.out");
  const double a = end_to_end::Final_Value(out, "Cell_A_ph1_pat1").first, b = end_to_end::Final_Value(out, "Cell_B_ph1_pat1").first,
               c = end_to_end::Final_Value(out, "Cell_C_ph1_pat1").first;
  EXPECT_NEAR(a, 5.6402, 1e-3);
  EXPECT_NEAR(b, a, 1e-5);
  EXPECT_NEAR(c, a, 1e-5);
}

// On the time-reversal route the moments of the arm k are given by the operators that keep it
// (as k or -k): an operator that takes it to another arm makes the pattern depend on the sign
// given to it.  C 1 2/m 1 with k = (1/2,1/2,0): the 2-fold axis along b takes k to
// (-1/2,1/2,0), which differs from k by (1,0,0) and from -k by (0,1,0), neither a vector of the
// C lattice (h + k even).  P 4/m m m with k = (1/2,0,1/2): the four operators whose rotation
// turns a onto b take k to (0,1/2,1/2).  (P 42/m n m, with the same rotations, has no line at all
// for this k: its screw x+1/2,-y+1/2,-z+1/2 squared is the translation (1,0,0) of phase -1.)  Each is named with the line of the values, on the
// screen and in the listing; the bundled jobs, whose operators all keep k, get no such warning.
TEST(ToldMistakes, TimeReversalOperatorsThatDoNotKeepTheVectorAreNamed) {
  Copy_Example("perovskite_k100.dat");
  struct Case {
    const char* name;
    std::string group, values, vector, operators;
  } cases[] = {
      {"c2m", "C 1 2/m 1", "  1 -1  1", "   0.5000000   0.5000000   0.0000000", "2 (-x, y,-z)"},
      {"p4", "P 4/m m m", "  1  1  1  1  1  1  1  1  1", "   0.5000000   0.0000000   0.5000000",
       "2 (-y, x, z), 4 ( y,-x, z), 6 (-y,-x,-z), 8 ( y, x,-z)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pcr = Edited_Example("perovskite_k100.pcr", c.name,
                                           {{"F m m m             ", c.group + std::string(20 - c.group.size(), ' ')},
                                            {"\n  1 -1 -1  1 -1\n", "\n" + c.values + "\n"},
                                            {"   1.0000000   0.0000000   0.0000000", c.vector}});
    const auto run = Run_Console(test_scratch::Dir(), {c.name, "perovskite_k100.dat"});
    ASSERT_TRUE(run.status == 0 || run.status == 1) << run.text;
    const std::vector<std::string> warning = {
        platform::Format("(A,3F8.4,A)", " => Warning! Phase 1: operators of the time-reversal line do not keep k = (",
                         std::stof(c.vector.substr(0, 12)), std::stof(c.vector.substr(12, 12)), std::stof(c.vector.substr(24)),
                         "), as k or -k:"),
        " => operator(s) " + c.operators +
            " take it to another arm of its star: the pattern depends on the signs given to them,",
        " => and the moments a site's images carry count in its holds; describe such a structure by its magnetic group",
        At_Line(Line_Of(pcr, c.values))};
    const auto out = File_Lines(test_scratch::Path(std::string(c.name) + ".out"));
    for (const std::string& line : warning) {
      EXPECT_TRUE(Has_Line(run.output, line)) << line << "\n" << run.text;
      EXPECT_TRUE(Has_Line(out, line)) << line;
    }
  }
  for (const auto& [job, data] : {std::pair{"perovskite_k100", "perovskite_k100.dat"}, {"lamno3_magnetic", "LaMnO3_50k.gsas"}}) {
    Copy_Example(std::string(job) + ".pcr");
    Copy_Example(data);
    const auto run = Run_Console(test_scratch::Dir(), {job, data});
    EXPECT_EQ(run.status, 0) << run.text;
    EXPECT_EQ(run.text.find("time-reversal line do not keep"), std::string::npos) << run.text;
  }
}

// The perovskite's Mn at (1/4,0,1/4) allows My alone.  A moment started along a (Mx 2) scatters
// nothing: coded as components, Mx is held at 0 and My refined from 0, where the intensities do
// not change to first order; given as modulus and angles, the modulus has no derivative at all.
// So with a magnetic-only phase whose operator lines put Fe on a two-fold axis along c.  Each
// run stops on a parameter without derivative, and the stop says that the site allows no moment
// along Mx, on each route the symmetry is given by, after its own lines; a moment started at 0,
// whose site allows it, stops without that line.
TEST(ToldMistakes, AMomentStartedAlongADirectionTheSiteForbidsIsNamedAtTheStop) {
  Copy_Example("perovskite_k100.dat");
  const std::string moment =
      "     0.00000   2.00000   0.00000   0.00000   0.00000   0.00000   0.00000 <-MagPar\n"
      "        0.00     41.00      0.00      0.00      0.00      0.00      0.00\n";
  auto perovskite = [&](const char* values, const char* codes, int refined, bool spherical) {
    std::vector<std::pair<std::string, std::string>> edits = {
        {moment, "     " + std::string(values) + "   0.00000   0.00000   0.00000   0.00000 <-MagPar\n" + "       " + codes +
                     "      0.00      0.00      0.00      0.00\n"},
        {"\n       8    !Number", platform::Format("(A,I8,A)", "\n", refined, "    !Number")}};
    if (spherical) edits.push_back({"0.0 0.0 1.0  10   0", "0.0 0.0 1.0 -10   0"});
    return edits;
  };
  // Fe at the origin of P 1 with the two-fold axis -x,-y,z, whose moment matrix keeps Mz alone.
  const std::vector<std::pair<std::string, std::string>> magnetic_only = {
      {"   3   5   1   0   0", "   1   5   1   0   0"},
      {"       0    !Number", "       1    !Number"},
      {"   1   1   1   1\n!\nSYMM x,y,z\nMSYM u,v,w,0.0\n",
       "   2   1   1   1\n!\nSYMM x,y,z\nMSYM u,v,w,0.0\nSYMM -x,-y,z\nMSYM -u,-v,w,0.0\n"},
      {"0.30000 1.00000 0.00000 2.00000 1.00000\n                  0.00     0.00     0.00     0.00     0.00     0.00",
       "0.30000 1.00000 2.00000 0.00000 0.00000\n                  0.00     0.00     0.00     0.00     0.00    11.00"}};
  struct Case {
    const char* name;
    std::string example;
    std::vector<std::pair<std::string, std::string>> edits;
    const char* stopped;  // the parameter the stop names
    const char* atom;     // the atom the added line names, or none
    // The moment the line names; whether the derivatives fall below the floor (along -a, the
    // rounding of sin 180 degrees leaves the modulus a derivative of 1E-15 of a real one).
    const char* start = "(2.0000, 0.0000, 0.0000)";
    bool below_floor = true;
  };
  const Case cases[] = {
      {"tr_mx_my", "perovskite_k100.pcr", perovskite("2.00000   0.00000   0.00000", "41.00     91.00      0.00", 9, false),
       "Ry_Mn_ph1", "Mn"},
      {"tr_my", "perovskite_k100.pcr", perovskite("2.00000   0.00000   0.00000", " 0.00     41.00      0.00", 8, false),
       "Ry_Mn_ph1", "Mn"},
      {"group_mx_my", "perovskite_k100_group.pcr",
       perovskite("2.00000   0.00000   0.00000", "41.00     91.00      0.00", 9, false), "Ry_Mn_ph1", "Mn"},
      {"tr_modulus", "perovskite_k100.pcr", perovskite("2.00000   0.00000  90.00000", "41.00      0.00      0.00", 8, true),
       "Rmom_Mn_ph1", "Mn"},
      {"group_modulus", "perovskite_k100_group.pcr",
       perovskite("2.00000   0.00000  90.00000", "41.00      0.00      0.00", 8, true), "Rmom_Mn_ph1", "Mn"},
      {"tr_modulus_minus_a", "perovskite_k100.pcr",
       perovskite("2.00000 180.00000  90.00000", "41.00      0.00      0.00", 8, true), "Rmom_Mn_ph1", "Mn",
       "(-2.0000, 0.0000, 0.0000)", false},
      {"magnetic_only", std::string(TESTDATA_DIR) + "/magnetic_only.pcr", magnetic_only, "Rx_Fe_ph1", "Fe"},
      {"tr_zero", "perovskite_k100.pcr", perovskite("0.00000   0.00000   0.00000", " 0.00     41.00      0.00", 8, false),
       "Ry_Mn_ph1", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string example = c.example.front() == '/' ? std::string(fs::relative(c.example, EXAMPLES_DIR)) : c.example;
    const std::string pcr = Edited_Example(example, c.name, c.edits);
    const auto run = Run_Console(test_scratch::Dir(), {c.name, "perovskite_k100.dat"});
    EXPECT_EQ(run.status, 1) << run.text;
    const auto out = File_Lines(test_scratch::Path(std::string(c.name) + ".out"));
    const auto head = std::find_if(out.begin(), out.end(), [](const std::string& l) {
      return Starts(l, " ==> Singular matrix!!, problem with parameter no.:");
    });
    ASSERT_GE(std::distance(head, out.end()), 3) << run.text;
    EXPECT_NE(head->find(std::string(" ->") + c.stopped), std::string::npos) << *head;
    const std::string cause =
        "  -> Its derivatives are zero or too small to refine (the sum of their weighted squares is below 1E-30):"
        " no calculated value depends on it, or hardly any";
    if (c.below_floor) {
      EXPECT_EQ(*(head + 1), cause);
      EXPECT_TRUE(Has_Line(run.output, " => " + cause)) << run.text;
    } else {
      EXPECT_EQ(run.text.find(cause), std::string::npos) << run.text;
    }
    const std::string site = c.atom == nullptr ? std::string()
                                               : "  -> The magnetic symmetry of the site of atom " + std::string(c.atom) +
                                                     " (phase 1) allows no moment along Mx: the starting moment " +
                                                     c.start +
                                                     " along a, b, c scatters nothing, and from it this "
                                                     "parameter has no derivative; start the moment along a direction the "
                                                     "site allows";
    if (c.atom != nullptr) {
      EXPECT_EQ(*(head + (c.below_floor ? 2 : 1)), site);
      EXPECT_TRUE(Has_Line(run.output, " => " + site)) << run.text;
    } else {
      EXPECT_EQ(run.text.find("allows no moment"), std::string::npos) << run.text;
    }
    EXPECT_EQ(console_test::File_Text(test_scratch::Path(std::string(c.name) + ".pcr")), pcr);
  }
}

// A refinement code on a beta of a moment atom (Jbt 1 or -1) is refused where it stands, with
// the atom, the file and the line: those betas enter the structure factor as given, and the
// least squares would stop at its first solution on a parameter "no calculated value depends
// on". Each description that holds betas there, by hand numbering and by automatic numbering.
TEST(ToldMistakes, ACodedBetaOfAMomentAtomIsRefusedAtItsLine) {
  Copy_Example("perovskite_k100.dat");
  const std::string values = "0.30000 1.00000 0.00000 2.00000 1.00000\n";
  const std::string second_codes = "      0.00    0.00    0.00    0.00    0.00    0.00    0.00\n!------->";
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> edits;
    const char* beta;
  } cases[] = {
      {"beta_components",
       {{"   3   5   1   0   0", "   1   5   1   0   0"},
        {"       0    !Number", "       1    !Number"},
        {second_codes, "      0.00    0.00    0.00   11.00    0.00    0.00    0.00\n!------->"}},
       "beta11"},
      {"beta_spherical_aut",
       {{"   3   5   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0",
         "   1   5   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   1"},
        {"   1   0   0 0.0 0.0 1.0   1   0  -1", "   1   0   0 0.0 0.0 1.0  -1   0  -1"},
        {values, "0.30000 1.00000 2.00000 90.0000 90.0000\n"},
        {second_codes, "      0.00    0.00    0.00    0.00    0.00    1.00    0.00\n!------->"}},
       "beta33"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pcr = Edited_Example(
        fs::relative(std::string(TESTDATA_DIR) + "/magnetic_only.pcr", EXAMPLES_DIR).string(), c.name, c.edits);
    const auto run = Run_Console(test_scratch::Dir(), {c.name, "perovskite_k100.dat"});
    EXPECT_EQ(run.status, 1) << run.text;
    for (const std::string& line :
         {std::string(" => Atom Fe of phase 1: ") + c.beta +
              " has a refinement code, but the betas of a moment atom of Jbt 1 or -1 are not refined",
          std::string(" => Give beta11, beta22 and beta33 the code 0: the values given are used as they stand"),
          At_Line(Line_Of(pcr, "Fe     MFE3") + 3),
          " => Control file: " + fs::canonical(test_scratch::Path(std::string(c.name) + ".pcr")).string()})
      EXPECT_TRUE(Has_Line(run.output, line)) << line << "\n" << run.text;
    EXPECT_EQ(run.text.find("Singular"), std::string::npos) << run.text;
    EXPECT_EQ(console_test::File_Text(test_scratch::Path(std::string(c.name) + ".pcr")), pcr);
  }
}

// A pure Gaussian asked of the pseudo-Voigt: Shape1 0, held.  The calculation takes 1e-5, but
// the rewritten file keeps the 0 the user wrote, run after run.
TEST(ToldMistakes, AHeldShapeOfZeroIsWrittenBackAsZero) {
  Copy_Example("nacl.dat");
  Edited_Example("nacl.pcr", "nacl",
                 {{"\n       7    !Number", "\n       6    !Number"},
                  {"  0.25000E-02   0.50000   0.00000", "  0.25000E-02   0.00000   0.00000"},
                  {"     11.00000    71.000     0.000", "     11.00000     0.000     0.000"}});
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    Run_And_Check_Normal_End("nacl", "nacl.dat");
    const auto lines = File_Lines(test_scratch::Path("nacl.pcr"));
    std::size_t at = 0;
    while (at < lines.size() && !Starts(lines[at], "!  Scale        Shape1")) ++at;
    ASSERT_LT(at + 2, lines.size());
    const auto values = Words(lines[at + 1]), codes = Words(lines[at + 2]);
    ASSERT_GE(values.size(), 2u) << lines[at + 1];
    ASSERT_GE(codes.size(), 2u) << lines[at + 2];
    EXPECT_EQ(values[1], "0.00000") << lines[at + 1];
    EXPECT_EQ(codes[1], "0.000") << lines[at + 2];
  }
}

}  // namespace

}  // namespace told_mistakes_test
