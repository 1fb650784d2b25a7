// Principal axes of displacement tensors in an orthorhombic cell (a = 4, b = 5, c = 6):
// diagonal betas give U_ii = beta_ii a_i^2 / (2 pi^2), axes along a, b, c, Ueq their mean and
// Beq = 8 pi^2 Ueq = (4/3) sum(beta_ii a_i^2); a negative one stops after Ueq and Beq.
#include "engine/least_squares/Least_Squares.h"
#include "engine/least_squares/tests/test_support.h"

namespace adp_eigen_test {

namespace {

class ADP_Eigen : public lsq_test::Job_Test {
 protected:
  // The base set-up must run first, as the cell is written into the job it prepares.
  void SetUp() override {
    Job_Test::SetUp();
    Cell(4.0f, 5.0f, 6.0f, 90.0f, 90.0f, 90.0f);
  }
};

TEST_F(ADP_Eigen, DiagonalBetasGiveTheCellAxes) {
  // beta x 1e4: 50, 40, 30; U = 0.0040528, 0.0050661, 0.0054713; Beq = (4/3) 0.288 = 0.384.
  Least_Squares::Write_ADP_Eigen(1, {50.0f, 40.0f, 30.0f, 0.0f, 0.0f, 0.0f});
  // The largest beta gives the smallest U because the squared edge weighs in: 50 * 16 = 800
  // against 30 * 36 = 1080. Each R.M.S. value is the root of its U, sqrt(0.0040528) = 0.06366, and
  // the zero angles show each axis lying along its own cell edge.
  EXPECT_EQ(Read(7), (lsq_test::Lines{"",
                                      "    U-Eigen Value (A**2) ----      Eigen vector(Orth. syst.)",
                                      "        0.00405          ----    1.00000    0.00000    0.00000",
                                      "        0.00507          ----    0.00000    1.00000    0.00000",
                                      "        0.00547          ----    0.00000    0.00000    1.00000",
                                      "",
                                      "    Isotropic temperature factor Uequiv(A**2):   0.0049",
                                      "    Isotropic temperature factor Bequiv(A**2):   0.3840",
                                      "",
                                      "     R.M.S. in ANGSTROMS ------       Angles with A, B, C",
                                      "        0.06366          ----      0.000     90.000     90.000",
                                      "        0.07118          ----     90.000      0.000     90.000",
                                      "        0.07397          ----     90.000     90.000      0.000"}));
}

// The sign change leaves Beq = (4/3)(-0.080 + 0.100 + 0.108) = 0.1707, still positive, so the
// warning must come from the single eigenvalue and not from the mean. The R.M.S. block is absent
// because a negative U has no real root.
TEST_F(ADP_Eigen, NonPositiveDefiniteStopsAfterUeq) {
  Least_Squares::Write_ADP_Eigen(1, {-50.0f, 40.0f, 30.0f, 0.0f, 0.0f, 0.0f});
  EXPECT_EQ(Read(7), (lsq_test::Lines{"",
                                      "    U-Eigen Value (A**2) ----      Eigen vector(Orth. syst.)",
                                      "       -0.00405          ----    1.00000    0.00000    0.00000",
                                      "        0.00507          ----    0.00000    1.00000    0.00000",
                                      "        0.00547          ----    0.00000    0.00000    1.00000",
                                      "",
                                      "   -> Matrix U non-positive definite! ",
                                      "",
                                      "    Isotropic temperature factor Uequiv(A**2):   0.0022",
                                      "    Isotropic temperature factor Bequiv(A**2):   0.1707",
                                      ""}));
}

// Works on strings alone and needs no job, hence a plain TEST without the fixture.
TEST(Replace_Text, EveryOccurrenceUpToTheLastNonBlank) {
  struct Case {
    std::string line, old_text, new_text, result;
  };
  // The cases fix two lengths: the old text is searched with its trailing blank, but only its part
  // up to the last non-blank is taken out. In the last case the new text contains the old one, so
  // inserted text must not be searched again or the replacement would never end.
  for (const Case& c : {Case{"a**2 + b**2", "**", "^", "a^2 + b^2"},
                        Case{"abc abc x", "abc ", "X", "X X x"},  // the blank of the old text stays
                        Case{"abcabc", "abc ", "X", "abcabc"},    // searched with its blank
                        Case{"x  y  z   ", "  ", " ", "x  y  z   "},  // nothing to take out
                        Case{"ab  cd  ab", "ab", "Z", "Z  cd  Z"},
                        Case{"aaa", "a", "aa", "aaaaaa"}}) {
    // Replace_Text edits its argument in place, so each case works on a copy and the original line
    // remains for the failure message.
    std::string line = c.line;
    Least_Squares::Replace_Text(line, c.old_text, c.new_text);
    EXPECT_EQ(line, c.result) << c.line;
  }
}

}  // namespace

}  // namespace adp_eigen_test
