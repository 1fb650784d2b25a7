// The report of a magnetic model, line by line: a model given by magnetic operators and one given
// by irreducible representations (the two KXQ files of the block tests), moments induced by an
// applied field, domains, centring lines; the primitive-cell coefficients are worked by hand.
#include "magnetic/tests/model_support.h"

#include "magnetic/QZTV_Magnetic_Atom_Data.h"

#include <gtest/gtest.h>

namespace magnetic_model_report_test {

using namespace QZTV_Magnetic_Symmetry;
using namespace model_test;

namespace {

// Adds blanks on the right up to n characters. Taking the larger of n and the present size keeps
// resize from cutting a text that is already longer.
std::string pad(std::string s, std::size_t n) {
  s.resize(std::max(n, s.size()), ' ');
  return s;
}

// An operator line: the symbol of its element from column 50.
std::string symm_line(const std::string& head, const std::string& symbol) { return pad(head, 49) + "Symbol: " + symbol; }

// Runs the report on a block and returns the lines written. The domains go in as a pointer, null
// when with_domains is false, and the cell is null unless a test gives one; the field test below
// shows that the cell decides which form of the atom list is printed.
std::vector<std::string> report(const Block& b, bool with_domains = true,
                                const QZTV_Cell_Metrics::Cell_Type* cell = nullptr) {
  return Unsigned_Zeros(Written_Lines(
      [&](int unit) { Report_Magnetic_Symmetry(unit, b.model, b.atoms, with_domains ? &b.domains : nullptr, cell); }));
}

// The lines from the first that equals `from` on.
std::vector<std::string> from(const std::vector<std::string>& lines, const std::string& first) {
  // A missing line is recorded as a failure and gives an empty list. ASSERT_NE cannot stand here,
  // because a fatal assertion returns without a value and this function has to return one.
  const auto it = std::find(lines.begin(), lines.end(), first);
  EXPECT_NE(it, lines.end()) << first;
  return std::vector<std::string>(it, lines.end());
}

// The rules are as long as the title between them, 35 characters here and 36 in the next banner,
// so a changed title needs a changed count.
const std::vector<std::string> Symmetry_Banner{"", std::string(35, '='), "== Magnetic Symmetry Information ==",
                                               std::string(35, '='), ""};
// Empty lines and lines of one blank both occur, and the tests compare whole strings, so "" and "
// " must not be exchanged.
const std::vector<std::string> Structure_Banner{"",
                                                std::string(36, '='),
                                                "== Magnetic Structure Information ==",
                                                std::string(36, '='),
                                                "",
                                                " ",
                                                "== Magnetic Asymmetric Unit Data ==",
                                                " ",
                                                ""};
// Element 2, the title, is where some tests start to compare. Counted from it, entries 1 and 2 are
// the blank and the empty line, and entry 3 is the first atom line.
const std::vector<std::string> Cell_Banner{
    "", " ", "== List of all atoms and Fourier coefficients in the primitive cell ==", " ", ""};

// Appends the parts in the order given, so that an expected report can mix the named banners with
// lists written in place.
std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

}  // namespace

// The whole report is compared, header to domains, so an added, dropped or moved line anywhere
// fails this test.
TEST(MagneticModelReport, ModelByMagneticOperators) {
  const Block b = Read_Block(Fixture("mag_operators.kxq"));
  // A block that was not read ends the test here with the reader's own message, before a
  // comparison of the full report would bury it.
  ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << Magnetic_Symmetry_Error_Message;
  // Position 2 is -x,y+1/2,-z of (0.1, 0.2, 0.3); its moment part u,-v,w turns (1, 2, 3) into
  // (1, -2, 3), and the phase 1/2 of the operator multiplies it by exp(i pi) = -1.
  const std::vector<std::string> expected = joined({
      Symmetry_Banner,
      {" => Magnetic  model name: af k half",
       " => Crystal lattice type: P",
       " => Number of Magnetic operators/Crystallographic operator:  1",
       " => The crystallographic structure is centric (-1 at origin) ",
       " => The magnetic structure is anti-centric  ",
       " => Number of propagation vectors:  1",
       " => Propagation vectors # 1 = (  0.5000  0.0000  0.0000 )",
       "",
       " => List of all Symmetry Operators and Symmetry Symbols",
       "",
       symm_line(" => SYMM(  1): x,y,z", "1"),
       "    MSYMM( 1, 1): u,v,w, 0.0",
       symm_line(" => SYMM(  2): -x,y+1/2,-z", "2 (0,1/2,0) 0,y,0"),
       "    MSYMM( 2, 1): u,-v,w, 0.5"},
      Structure_Banner,
      {"  The Fourier coefficients are of the form: Sk(j) = 1/2 { Rk(j) + i Ik(j) } exp {-2pi i Mphask(j)}",
       "  They are written for each atom j as Sk( j)= 1/2 {(Rx Ry Rz)+i( Ix Iy Iz)} exp{-2pi i Mphask} -> MagMatrix # "
       "imat",
       "  In case of k=2H (H reciprocal lattice vector) Sk(j)= (Rx Ry Rz)",
       "   Atom Fe1       mfe3   0.10000   0.20000   0.30000   0.50000   1.00000",
       "     Sk( 1) =  (    1.00000    2.00000    3.00000)  -> MagMatrix #   1"},
      Cell_Banner,
      {" =>  Atom Fe1       ( 1) : 0.10000 0.20000 0.30000",
       "     Sk( 1) = 1/2 {(   1.00000   2.00000   3.00000) + i (   0.00000   0.00000   0.00000)}",
       " =>  Atom Fe1       ( 2) :-0.10000 0.70000-0.30000",
       "     Sk( 1) = 1/2 {(  -1.00000   2.00000  -3.00000) + i (   0.00000   0.00000   0.00000)}",
       "  ",
       " => Magnetic S-Domains are present",
       "      Matrix of Magnetic Domain #: 1 -> Population:       1.0000",
       "                       1   0   0",
       "                       0   1   0",
       "                       0   0   1"},
  });
  // Positions in this form are not brought back into the cell: y + 1/2 gives 0.7, but -x and -z
  // stay -0.1 and -0.3. Each coordinate takes eight characters, so a negative one touches its left
  // neighbour, as in "0.70000-0.30000".
  EXPECT_EQ(report(b), expected);
}

// The two representations print differently. The first has three functions and gets BASR lines
// only, with the indicators 0 0 1 marking its third coefficient as imaginary. The second has the
// count -1 and one complex function, so its real part goes to a BASR line and its imaginary part
// to a BASI line.
TEST(MagneticModelReport, ModelByIrreducibleRepresentations) {
  // Whatever the reader prints to standard output is collected and dropped. GetCapturedStdout also
  // ends the capture, and GoogleTest allows only one at a time, so the two calls must stay paired
  // around the read.
  testing::internal::CaptureStdout();
  const Block b = Read_Block(Fixture("mag_irreps.kxq"));
  testing::internal::GetCapturedStdout();
  ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << Magnetic_Symmetry_Error_Message;
  // Co1: coefficients (2, 0, 1) with the third one imaginary: S = 2 f1 + i f3, times
  // exp(-2 pi i / 4) = -i.  Operator 1 (f1 = a, f3 = c): (-2i, 0, 1); operator 2 (f1 = -a):
  // (2i, 0, 1).  Co2: 3 times the complex function (0, 0, 1 + i/2); its image -x,-y,z lies one
  // lattice vector away and is not listed.
  const std::vector<std::string> expected = joined({
      Symmetry_Banner,
      {" => Magnetic  model name: irrep_model",
       " => Crystal lattice type: I",
       " => Number of Irreducible Representations:  2",
       " => Number of basis functions of Irreducible Representation #  1 :  3  Indicators for real(0)/imaginary(1):  0 "
       "0 1",
       " => Number of basis functions of Irreducible Representation #  2 : -1  Indicators for real(0)/imaginary(1):  0",
       " => The crystallographic structure is acentric  ",
       " => The magnetic structure is acentric  ",
       " => Number of propagation vectors:  1",
       " => Propagation vectors # 1 = (  0.0000  0.0000  0.5000 )",
       " => Centring vectors:  1",
       pad(" => Latt( 1): (1/2,1/2,1/2)", 100),
       "",
       " => List of all Symmetry Operators and Symmetry Symbols",
       "",
       symm_line(" => SYMM(  1): x,y,z", "1"),
       "    BASR( 1, 1):    1.0000   0.0000   0.0000     0.0000   1.0000   0.0000     0.0000   0.0000   1.0000",
       "    BASR( 1, 2):    0.0000   0.0000   1.0000",
       "    BASI( 1, 2):    0.0000   0.0000   0.5000",
       symm_line(" => SYMM(  2): -x,-y,z", "2 0,0,z"),
       "    BASR( 2, 1):   -1.0000   0.0000   0.0000     0.0000  -1.0000   0.0000     0.0000   0.0000   1.0000",
       "    BASR( 2, 2):    0.0000   0.0000  -1.0000",
       "    BASI( 2, 2):    0.0000   0.0000  -0.5000"},
      Structure_Banner,
      {"  The Fourier coefficients are of the form: Sk(j) = 1/2 Sum(i){Ci* Basf(i,imat)} exp {-2pi i Mphask(j)}",
       "  Where Ci are coefficients given below, Basf are the basis functions given above -> Irrep# imat",
       "   Atom Co1       MCO2   0.10000   0.00000   0.00000   0.30000   1.00000",
       "  Coef_BasF( 1) = 1/2 {(    2.00000    0.00000    1.00000)}  exp { -2pi i   0.25000}  -> Irrep #   1",
       "   Atom Co2       mco2   0.00000   0.50000   0.00000   0.30000   0.50000",
       "  Coef_BasF( 1) = 1/2 {(    3.00000)}  exp { -2pi i   0.00000}  -> Irrep #   2"},
      Cell_Banner,
      {" =>  Atom Co1       ( 1) :  0.10000  0.00000  0.00000",
       "     Sk( 1) = 1/2 {(    0.00000    0.00000    1.00000) + i (   -2.00000    0.00000    0.00000)}",
       " =>  Atom Co1       ( 2) : -0.10000  0.00000  0.00000",
       "     Sk( 1) = 1/2 {(    0.00000    0.00000    1.00000) + i (    2.00000    0.00000    0.00000)}",
       "  ",
       " =>  Atom Co2       ( 1) :  0.00000  0.50000  0.00000",
       "     Sk( 1) = 1/2 {(    0.00000    0.00000    3.00000) + i (    0.00000    0.00000    1.50000)}",
       "  "},
  });
  // The domain pointer is null here, so the expected text ends with the atom list. Coordinates in
  // the representation form take nine characters, one more than with magnetic operators, which
  // keeps the negative ones apart.
  EXPECT_EQ(report(b, false), expected);
}

// One atom on a general position of P 4 gives four positions, each with its own tensor and moment.
// The same block is then reported with a zero field direction and without a cell.
TEST(MagneticModelReport, MomentsInducedByAnAppliedField) {
  const std::vector<std::string> lines{"spgr P 4", "mag_structure", "mag_field 2.0 1 0 0",
                                       "matom Ni1 MNI2 0.1 0.2 0.0 0.4 1.0", "chi 1.0 2.0 3.0 0.5 0.0 0.0", "end_mag"};
  const Block b = Read_Block(lines);
  ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << Magnetic_Symmetry_Error_Message;
  // The length of a enters the result: with a = 4 the field of 2 T becomes 2/4 = 0.5, so another
  // cell length would change every induced moment below.
  const auto cell = Cell(4.0f, 4.0f, 5.0f);
  // H = 2 T along a, whose length is 4: H = (0.5, 0, 0) in crystal components.  Chi' = R Chi R^T:
  // the fourfold swaps Chi11 and Chi22 and negates Chi12; M = Chi' H.
  const std::vector<std::string> asymmetric{
      "  The magnetic structure is induced by an applied magnetic field of    2.000 Tesla",
      "  The direction of the applied magnetic field is: [   1.000   0.000   0.000 ] in crystal space",
      "   Atom Ni1       MNI2   0.10000   0.20000   0.00000   0.40000   1.00000",
      "     Chi-Tensor( Chi11,Chi22,Chi33,Chi12,Chi13,Chi23) =  (   1.00000   2.00000   3.00000   0.50000   0.00000   "
      "0.00000)"};
  // Builds the line of one position. Both x and m are three numbers of eleven characters each,
  // already formatted, and j must have one digit, because the blank after the bracket fills the
  // first place of a two-character number.
  const auto position = [](int j, const char* x, const char* m) {
    return std::string(" =>  Atom Ni1       ( ") + std::to_string(j) + ") :" + x + "   Induced moment: [" + m + " ]";
  };
  // The title ends in a blank that belongs to the compared text. The tensor rows below it are 28
  // blanks and three numbers of 14 characters.
  const std::string tensor = "             Local Susceptibility Tensor: ";
  const std::string blanks(28, ' ');
  // With H = (0.5, 0, 0) only the first tensor column counts. Position 1 has (1, 0.5, 0), so M =
  // (0.5, 0.25, 0); position 2 has (2, -0.5, 0), so M = (1, -0.25, 0). Positions 3 and 4 repeat
  // these, since a twofold turn about c leaves Chi11, Chi22 and Chi12 as they are.
  const std::vector<std::string> expected = joined({
      asymmetric,
      Cell_Banner,
      {position(1, "    0.10000    0.20000    0.00000", "    0.50000    0.25000    0.00000"), tensor,
       blanks + "       1.00000       0.50000       0.00000", blanks + "       0.50000       2.00000       0.00000",
       blanks + "       0.00000       0.00000       3.00000",
       position(2, "    0.80000    0.10000    0.00000", "    1.00000   -0.25000    0.00000"), tensor,
       blanks + "       2.00000      -0.50000       0.00000", blanks + "      -0.50000       1.00000       0.00000",
       blanks + "       0.00000       0.00000       3.00000",
       position(3, "    0.90000    0.80000    0.00000", "    0.50000    0.25000    0.00000"), tensor,
       blanks + "       1.00000       0.50000       0.00000", blanks + "       0.50000       2.00000       0.00000",
       blanks + "       0.00000       0.00000       3.00000",
       position(4, "    0.20000    0.90000    0.00000", "    1.00000   -0.25000    0.00000"), tensor,
       blanks + "       2.00000      -0.50000       0.00000", blanks + "      -0.50000       1.00000       0.00000",
       blanks + "       0.00000       0.00000       3.00000"},
  });
  // Compared from the field line to the end of the report. This form has no closing line of two
  // blanks after the last tensor row, unlike the Fourier form.
  EXPECT_EQ(from(report(b, false, &cell), asymmetric[0]), expected);

  // A field without a direction induces nothing (and divides by nothing).
  Block zero = b;
  // Only the copy loses its direction; b keeps its own for the report without a cell further down.
  zero.atoms.Direction = {0.0f, 0.0f, 0.0f};
  const auto lines_zero = report(zero, false, &cell);
  // The position is still listed and its moment is plain zeros; a division by the zero length of
  // the direction would show up here as NaN.
  EXPECT_EQ(from(lines_zero, Cell_Banner[2])[3],
            position(1, "    0.10000    0.20000    0.00000", "    0.00000    0.00000    0.00000"));

  // Without a cell the primitive cell is listed in the Fourier form.
  const auto no_cell = from(report(b, false), Cell_Banner[2]);
  // Three banner lines, four positions and the closing line of two blanks make eight; no Sk lines
  // follow the positions.
  ASSERT_EQ(no_cell.size(), 8u);
  EXPECT_EQ(no_cell[3], " =>  Atom Ni1       ( 1) : 0.10000 0.20000 0.00000");
  // The second position is -y,x,z of (0.1, 0.2, 0) and stays at -0.2 here, while the field form
  // above brings the same position into the cell as 0.8.
  EXPECT_EQ(no_cell[4], " =>  Atom Ni1       ( 2) :-0.20000 0.10000 0.00000");
  EXPECT_EQ(no_cell[7], "  ");
}

// With neither operators nor atoms, the operator list, the structure banner and the atom list are
// all left out, and the domains follow directly on the propagation vectors.
TEST(MagneticModelReport, DomainsWithoutAtoms) {
  // Two populations after the colon mean a pair of chirality domains. That brings the Chir-1 and
  // Chir-2 heading and the plural "Populations", where the single population of the first test
  // prints "Population".
  const Block b = Read_Block(std::vector<std::string>{"mag_structure", "magdom -u,-v,-w,1 : 0.4 0.6",
                                                      "magdom u,v,-w,1 : 0.25 0.75", "end_mag"});
  ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << Magnetic_Symmetry_Error_Message;
  const std::vector<std::string> expected = joined({
      Symmetry_Banner,
      {" => Magnetic  model name: Unnamed Model",
       " => Crystal lattice type: P",
       " => Number of Magnetic operators/Crystallographic operator:  0",
       " => Number of propagation vectors:  0",
       " => Magnetic S-Domains are present",
       "    Chirality domains are also present                     Chir-1      Chir-2",
       "      Matrix of Magnetic Domain #: 1 -> Populations:       0.4000      0.6000",
       "                      -1   0   0",
       "                       0  -1   0",
       "                       0   0  -1",
       "      Matrix of Magnetic Domain #: 2 -> Populations:       0.2500      0.7500",
       "                       1   0   0",
       "                       0   1   0",
       "                       0   0  -1"},
  });
  // The populations are printed as given: each pair adds up to 1 and all four to 2, with no
  // scaling over the domains.
  EXPECT_EQ(report(b), expected);
}

TEST(MagneticModelReport, CentringVectorsTwoToALine) {
  // Each vector fills 50 columns and a line holds two. A line filled by its second vector is
  // followed by a new one, even if nothing is left for it: n vectors take n/2 + 1 lines in whole
  // numbers, so C has 1, F has 2, and R has 2 with the second all blank. P has no vectors and
  // prints nothing, not even the count.
  const struct {
    const char* letter;
    std::vector<std::string> lines;
  } cases[] = {
      {"C", {" => Centring vectors:  1", pad(" => Latt( 1): (1/2,1/2,0)", 100)}},
      {"R",
       {" => Centring vectors:  2", pad(pad(" => Latt( 1): (2/3,1/3,1/3)", 50) + " => Latt( 2): (1/3,2/3,2/3)", 100),
        std::string(100, ' ')}},
      {"F",
       {" => Centring vectors:  3", pad(pad(" => Latt( 1): (0,1/2,1/2)", 50) + " => Latt( 2): (1/2,0,1/2)", 100),
        pad(" => Latt( 3): (1/2,1/2,0)", 100)}},
      {"P", {}},
  };
  for (const auto& c : cases) {
    const Block b = Read_Block(std::vector<std::string>{"mag_structure", std::string("lattice ") + c.letter, "end_mag"});
    const auto lines = report(b, false);
    std::vector<std::string> centring;
    // The third condition keeps the line of 100 blanks that R ends with, which neither search text
    // would find. The length tells it from the short blank lines of the banners.
    for (const std::string& l : lines)
      if (l.find("Centring") != std::string::npos || l.find("Latt(") != std::string::npos || l == std::string(100, ' '))
        centring.push_back(l);
    EXPECT_EQ(centring, c.lines) << c.letter;
  }
}

// The model is put together by hand, with a representation whose number of basis functions is left
// as Init_Magnetic_Structure set it. The coefficient list is then empty, but its brackets, the
// phase and the representation number must still be printed.
TEST(MagneticModelReport, RepresentationWithoutBasisFunctions) {
  Magnetic_Model_Type model;
  Init_Magnetic_Structure(model);
  // A count above zero turns the report from the Sk form to the Coef_BasF form that is looked for
  // below.
  model.Irrep_Count = 1;
  QZTV_Atoms::Magnetic_Atom_Set_Type atoms;
  QZTV_Atoms::Magnetic_Atom_List_Allocate(1, atoms);
  atoms.Atom[0].Label = "Fe1";
  Set_Coefficient_Set_Count(atoms.Atom[0], 1);
  // The set and the representation are counted from 1, as the report prints them, while the atoms
  // in the vector are counted from 0.
  Set_Coefficient_Set_Index(atoms.Atom[0], 1, 1);
  Coefficient_Phase(atoms.Atom[0], 1) = 0.5f;
  const auto lines = Written_Lines([&](int unit) { Report_Magnetic_Symmetry(unit, model, atoms); });
  // Only this line is looked for; the rest of the report is not checked here.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  Coef_BasF( 1) = 1/2 {()}  exp { -2pi i   0.50000}  -> Irrep #   1"),
            lines.end());
}

}  // namespace magnetic_model_report_test
