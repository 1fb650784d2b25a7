// Variance corrections from a .wgt table: the choice of file, the refusals, the listing, the
// interpolated corrections and the two diagnostic files against values worked by hand, and the
// forward-only search on a time-of-flight pattern.
#include "engine/setup/tests/setup_run_support.h"

#include <cmath>

namespace variance_test {

namespace {

using namespace setup_test;
using Engine_State::Pattern;
namespace rd = Run_Dimensions;

constexpr double Two24 = 16777216.0;  // 4096 squared: the table's squares are exact

class Variance : public testing::Test {
 protected:
  void SetUp() override {
    Fresh_Job(1);
    Run_IO::Data_File_Names(1) = "pat1";
  }
  // Points at the abscissae, all with variance 100.
  static void Points(const std::vector<float>& x) {
    Pattern(1).NPTS = int(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
      rd::TXV(int(i) + 1, 1) = x[i];
      rd::VAR(int(i) + 1, 1) = 100.0f;
    }
  }
  // A table file: header, code and factor, then the lines given.
  static void Table(const std::string& name, int code, const std::string& lines) {
    Write_File(name, "Weights of test\n" + std::to_string(code) + " 2.0\n" + lines);
  }
  // Six entries at 10, 20, ..., 60 whose values are 4096 j.
  static std::string Six_Entries() {
    std::string t;
    for (int j = 1; j <= 6; ++j) t += std::to_string(10 * j) + " " + std::to_string(4096 * j) + "\n";
    return t;
  }
  static Lines Correct() {
    return Run_Listed([] { Setup_Run::Read_Variance_Correction(1, Pattern(1).NPTS); }).out;
  }
  Scratch_Working_Directory cwd_;
};

TEST_F(Variance, TwoThetaTableListingCorrectionsAndDiagnosticFiles) {
  Points({5.0f, 15.0f, 25.0f, 35.0f, 45.0f, 55.0f, 58.0f});
  Table("pat1.wgt", 0, Six_Entries());
  Expect_Lines(Correct(), {"",
                           " => File for modifying variances => pat1.wgt",
                           " => Variances are modified according to Var= Var(statistics) - fact * corr ",
                           "    Where corr is interpolated between the SQUARES of the given values ",
                           " => Header: Weights of test",
                           "    Multiplier factor:     2.0000",
                           "    Scattering variable: 2Theta "});
  // corr halfway between the squares of the two entries around the point; 0 below the first
  // entry and beyond the fifth (the last entry only closes the table).
  const double corr[] = {0.0, 2.5 * Two24, 6.5 * Two24, 12.5 * Two24, 20.5 * Two24, 0.0, 0.0};
  const auto all = File_Numbers("test_var.xy");
  ASSERT_EQ(all.size(), 7u);
  for (std::size_t i = 0; i < 7; ++i) {
    ASSERT_EQ(all[i].size(), 4u);
    const double after = 100.0 / (corr[i] / 3.0e7 + 1.0);
    EXPECT_NEAR(all[i][1], 100.0, 1e-9);
    EXPECT_NEAR(all[i][2], corr[i], 1e-6 * corr[i]);
    EXPECT_NEAR(all[i][3], after, 1e-5) << i;
    EXPECT_NEAR(rd::VAR(int(i) + 1, 1), after, 1e-5);
  }
  const auto two = File_Numbers("test_var2.xy");
  ASSERT_EQ(two.size(), 4u);
  EXPECT_NEAR(two[0][0], 100.0 - 2.0 * 2.5 * Two24, 10.0);
  EXPECT_NEAR(two[0][1], 15.0, 1e-9);
  EXPECT_NEAR(two[0][2], 100.0 / (2.0 * 2.5 * Two24), 1e-5);
  EXPECT_NEAR(two[3][1], 45.0, 1e-9);
}

TEST_F(Variance, OwnFilePreferredAndTheRefusals) {
  Points({15.0f, 25.0f, 35.0f, 45.0f, 55.0f, 58.0f, 59.0f});
  Table("corr_var.wgt", 2, Six_Entries());
  EXPECT_TRUE(Has_Line(Correct(), " => File for modifying variances => corr_var.wgt"));
  Table("pat1.wgt", 0, Six_Entries());
  EXPECT_TRUE(Has_Line(Correct(), " => File for modifying variances => pat1.wgt"));

  struct Case {
    const char* text;
    const char* warning;
  } cases[] = {
      {"Header\n0 2.0\n10 1\n20 2\n30 3\n40 4\n50 5\n", " => WARNING: too small number of points in file => pat1.wgt"},
      {"Header\nzero 2.0\n", " => WARNING: error reading file => pat1.wgt"},
      {"Header\n", " => WARNING: error reading file => pat1.wgt"},
  };
  for (const auto& c : cases) {
    Points({15.0f, 25.0f, 35.0f, 45.0f, 55.0f, 58.0f, 59.0f});
    Write_File("pat1.wgt", c.text);
    // The table is refused after the file's listing; an unreadable file before it.
    const Lines out = Correct();
    ASSERT_GE(out.size(), 4u);
    Expect_Lines(Lines(out.end() - 4, out.end()), {"", c.warning, " => WARNING: corrected variances are not used!", ""});
    EXPECT_EQ(rd::VAR(1, 1), 100.0f);
  }
  std::remove("pat1.wgt");
  std::remove("corr_var.wgt");
  Points({15.0f});
  Expect_Lines(Correct(), {"", " => WARNING: File corr_var.wgt, for correcting variances, not found!",
                           " => WARNING: corrected variances are not used!", ""});
}

TEST_F(Variance, TextAfterTheEntriesLetsTheLastEntryCloseAnInterval) {
  // Without the text line the point at 55 lies beyond the fifth entry; with it, the sixth
  // entry ends the last interval.
  for (bool text : {false, true}) {
    Points({15.0f, 55.0f, 56.0f, 57.0f, 58.0f, 59.0f, 59.5f});
    Table("pat1.wgt", 0, Six_Entries() + (text ? "end of table\n" : ""));
    Correct();
    const auto all = File_Numbers("test_var.xy");
    EXPECT_NEAR(all[1][2], text ? 30.5 * Two24 : 0.0, 1.0) << text;
  }
}

TEST_F(Variance, TimeOfFlightSearchOnlyGoesForward) {
  auto& pt = Pattern(1);
  pt.Uni = 1;
  pt.Dtt1_Total = 1000.0f;
  // s = 1/d = Dtt1 / TOF falls along the pattern: 6.67, 5, 4, 2.5, 2, 1, 0.5.
  Points({150.0f, 200.0f, 250.0f, 400.0f, 500.0f, 1000.0f, 2000.0f});
  std::string t;
  for (int j = 1; j <= 7; ++j) t += std::to_string(j) + " " + std::to_string(4096 * j) + "\n";
  Table("pat1.wgt", 2, t);
  EXPECT_TRUE(Has_Line(Correct(), "    Scattering variable: s=1/d "));
  const auto all = File_Numbers("test_var.xy");
  // Only 5 (on the entry 5) and 4 (the interval found next, [4, 5]) are reached: the search
  // has passed 2.5 by then and stops for good.
  const double corr[] = {0.0, 25.0 * Two24, 16.0 * Two24, 0.0, 0.0, 0.0, 0.0};
  for (std::size_t i = 0; i < 7; ++i) EXPECT_NEAR(all[i][2], corr[i], 1.0) << i;
}

TEST_F(Variance, EnergyPatternGetsNoCorrectionButTheFiles) {
  Pattern(1).Uni = 2;
  Points({15.0f, 25.0f, 35.0f, 45.0f, 55.0f, 58.0f});
  Table("pat1.wgt", 0, Six_Entries());
  Correct();
  const auto all = File_Numbers("test_var.xy");
  ASSERT_EQ(all.size(), 6u);
  for (const auto& row : all) EXPECT_EQ(row[2], 0.0);
  EXPECT_TRUE(File_Lines("test_var2.xy").empty());
  EXPECT_EQ(rd::VAR(3, 1), 100.0f);
}

}  // namespace

}  // namespace variance_test
