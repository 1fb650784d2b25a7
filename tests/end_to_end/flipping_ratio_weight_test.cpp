// The weight w0 of an MPOL form factor refined from flipping ratios that the program itself
// calculated at w0 = 1.5 (P 21 21 21, one Fe3+ site, 11 reflections, 1 % deviations): from 2.0
// it comes back to 1.5, with the phase's symmetry alone and with its time-reversal line.
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace flipping_ratio_weight_test {

namespace {

using end_to_end::Words;

// The first value of the form-factor line of the rewritten control file (w0).
double Refined_W0(const std::string& job) {
  for (const auto& line : end_to_end::File_Lines(test_scratch::Path(job + ".pcr")))
    if (line.find("<-FormFactor") != std::string::npos) return std::stod(Words(line)[0]);
  ADD_FAILURE() << "no form-factor line in " << job << ".pcr";
  return 0.0;
}

TEST(FlippingRatioWeight, W0ComesBackToItsSimulatedValue) {
  for (const char* job : {"flipping_w0", "flipping_w0_time_reversal"}) {
    SCOPED_TRACE(job);
    end_to_end::Copy_File(std::string(TESTDATA_DIR) + "/" + job + ".pcr", std::string(job) + ".pcr");
    end_to_end::Copy_File(std::string(TESTDATA_DIR) + "/flipping_w0.int", "flipping_w0.int");
    end_to_end::Run_And_Check_Normal_End(job, "flipping_w0.int");
    EXPECT_NEAR(Refined_W0(job), 1.5, 1.0e-3);
    // The fit ends at the rounding of the ratios (4 decimals): chi2 far below 1.
    const auto sum = end_to_end::File_Lines(test_scratch::Path(std::string(job) + ".sum"));
    bool seen = false;
    for (const auto& line : sum)
      if (line.find("Chi2(I+/I-)") != std::string::npos) {
        const auto w = Words(line);
        EXPECT_LT(std::stod(w.back()), 0.01) << line;
        seen = true;
      }
    EXPECT_TRUE(seen);
  }
}

}  // namespace

namespace {

// The w0 job of the test data with w0, the scale Sc1 and the refinement code of w0 replaced
// (nothing refined when `refine` is false).
void Write_W0_Job(const std::string& job, double w0, double sc1, bool refine) {
  auto lines = end_to_end::File_Lines(std::string(TESTDATA_DIR) + "/flipping_w0.pcr");
  char text[128];
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    std::string& line = lines[i];
    if (line.find("!Number of refined parameters") != std::string::npos) {
      line = refine ? "       1    !Number of refined parameters" : "       0    !Number of refined parameters";
    } else if (line.find("<-FormFactor") != std::string::npos) {
      std::snprintf(text, sizeof text, "%10.5f", w0);
      line = text + line.substr(10);
      lines[i + 1] = (refine ? "     11.00" : "      0.00") + lines[i + 1].substr(10);
    } else if (line.rfind("!   Sc1", 0) == 0) {
      std::snprintf(text, sizeof text, "%8.3f", sc1);
      lines[i + 1] = text + lines[i + 1].substr(8);
    }
  }
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  end_to_end::Write_File(test_scratch::Path(job + ".pcr"), all);
}

struct Listed_Ratio {
  std::string hkl;
  double observed = 0.0, calculated = 0.0;
};

// The observed and calculated ratios of the last flipping-ratio table of the job's listing.
std::vector<Listed_Ratio> Listed_Ratios(const std::string& job) {
  const auto lines = end_to_end::File_Lines(test_scratch::Path(job + ".out"));
  std::size_t head = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find("(I+/I-)obs  (I+/I-)cal") != std::string::npos) head = i;
  std::vector<Listed_Ratio> rows;
  for (std::size_t i = head + 1; i < lines.size(); ++i) {
    const auto w = Words(lines[i]);
    if (w.size() < 8 || w[0].find_first_not_of("-0123456789") != std::string::npos) break;
    rows.push_back({w[0] + " " + w[1] + " " + w[2], std::stod(w[5]), std::stod(w[6])});
  }
  return rows;
}

}  // namespace

// The scale Sc1 of flipping ratios scales the magnetic structure factor inside the ratio: with
// w0 the only form-factor term, Sc1 = 2 and w0 = 0.75 give the ratios of Sc1 = 1 and w0 = 1.5
// (the test data), and the listing shows and fits those ratios, not Sc1 times them.  Ratios the
// program lists at w0 = 1.5 with Sc1 = 2.2 are fitted back to w0 = 1.5 from 2.0 and from 1.0.
TEST(FlippingRatioWeight, ScaleOtherThanOne) {
  end_to_end::Copy_File(std::string(TESTDATA_DIR) + "/flipping_w0.int", "flipping_w0.int");
  Write_W0_Job("flipping_w0_half", 0.75, 2.0, false);
  const auto run = end_to_end::Run_Console(test_scratch::Dir(), {"flipping_w0_half", "flipping_w0.int"});
  ASSERT_EQ(run.status, 0) << run.text;
  const auto same = Listed_Ratios("flipping_w0_half");
  ASSERT_EQ(same.size(), 11u);
  for (const auto& r : same) EXPECT_NEAR(r.calculated, r.observed, 2.0e-4) << r.hkl;

  // The ratios at w0 = 1.5 and Sc1 = 2.2, as the program lists them, become the data (four
  // decimals, 1 % deviations) on the reflections of the test data.
  Write_W0_Job("flipping_w0_simulated", 1.5, 2.2, false);
  ASSERT_EQ(end_to_end::Run_Console(test_scratch::Dir(), {"flipping_w0_simulated", "flipping_w0.int"}).status, 0);
  const auto simulated = Listed_Ratios("flipping_w0_simulated");
  ASSERT_EQ(simulated.size(), 11u);
  const auto given = end_to_end::File_Lines(std::string(TESTDATA_DIR) + "/flipping_w0.int");
  std::string data = given[0] + "\n" + given[1] + "\n" + given[2] + "\n";
  for (std::size_t i = 0; i < simulated.size(); ++i) {
    const std::string& row = given[3 + i];
    char text[64];
    std::snprintf(text, sizeof text, "%12.5f%12.5f", simulated[i].calculated, 0.01 * simulated[i].calculated);
    data += row.substr(0, 12) + text + row.substr(36) + "\n";
  }
  end_to_end::Write_File(test_scratch::Path("flipping_w0_sc22.int"), data);

  for (const double start : {2.0, 1.0}) {
    SCOPED_TRACE(start);
    const std::string job = start > 1.5 ? "flipping_w0_sc22_from2" : "flipping_w0_sc22_from1";
    Write_W0_Job(job, start, 2.2, true);
    end_to_end::Run_And_Check_Normal_End(job, "flipping_w0_sc22.int");
    EXPECT_NEAR(Refined_W0(job), 1.5, 1.0e-3);
    for (const auto& r : Listed_Ratios(job)) EXPECT_NEAR(r.calculated, r.observed, 2.0e-3 * r.observed) << r.hkl;
  }
}

// Fe on (1/2, y, 0) of P 1 2 1, on the two-fold axis: x and z are fixed by the site, and their
// derivatives are sums of operator terms that cancel to rounding.  Coded by hand, each is held
// at its read with a line that names it (left in, it would stop the run on a singular matrix),
// the run ends normally and the rewritten control file has it uncoded; y, free on the axis,
// refines.
TEST(FlippingRatioWeight, CoordinateFixedBySiteIsHeld) {
  end_to_end::Copy_File(std::string(TESTDATA_DIR) + "/flipping_w0.int", "flipping_w0.int");
  struct Case {
    const char* job;
    const char* codes;  // x, y, z, B, occ
    const char* name;   // the hold line, or none when it refines
  };
  const Case cases[] = {
      {"flipping_axis_x", "11.00      0.00      0.00",
       " => x of atom Fe3 (phase 1) is fixed at 0.50000 by its site (1/2,y,0): held, not refined"},
      {"flipping_axis_z", "0.00      0.00     11.00",
       " => z of atom Fe3 (phase 1) is fixed at 0.00000 by its site (1/2,y,0): held, not refined"},
      {"flipping_axis_y", "0.00     11.00      0.00", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.job);
    auto lines = end_to_end::File_Lines(std::string(TESTDATA_DIR) + "/flipping_w0.pcr");
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      std::string& line = lines[i];
      if (line.rfind("P 21 21 21", 0) == 0) line = "P 1 2 1                   <--Space group symbol";
      if (line.rfind("Fe3    MPOL", 0) == 0) {
        line = "Fe3    MPOL     0   0   0.50000   0.20000   0.00000   0.30000   1.00000   4   0";
        lines[i + 1] = std::string("                       ") + c.codes + "      0.00      0.00";
      }
      if (line.find("<-FormFactor") != std::string::npos) lines[i + 1] = "      0.00" + lines[i + 1].substr(10);
    }
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    end_to_end::Write_File(test_scratch::Path(std::string(c.job) + ".pcr"), text);
    const auto run = end_to_end::Run_Console(test_scratch::Dir(), {c.job, "flipping_w0.int"});
    const bool singular = end_to_end::Has_Line_Starting(run.output, "    ==> Singular matrix!!, problem with");
    if (c.name == nullptr) {
      EXPECT_EQ(run.status, 0) << run.text;
      EXPECT_FALSE(singular) << run.text;
      continue;
    }
    EXPECT_EQ(run.status, 0) << run.text;
    EXPECT_FALSE(singular) << run.text;
    EXPECT_TRUE(end_to_end::Has_Line_Starting(run.output, c.name)) << run.text;
    // The control file is written back with the coordinate uncoded.
    const auto rewritten = end_to_end::File_Lines(test_scratch::Path(std::string(c.job) + ".pcr"));
    for (std::size_t i = 0; i + 1 < rewritten.size(); ++i)
      if (rewritten[i].rfind("Fe3    MPOL", 0) == 0) {
        const auto w = end_to_end::Words(rewritten[i + 1]);
        ASSERT_GE(w.size(), 3u);
        EXPECT_EQ(w[0], "0.00");
        EXPECT_EQ(w[2], "0.00");
      }
  }
}

namespace {

// The listing's nuclear and magnetic amplitudes stand in one unit, 10^-12 cm, as its heading
// says: combined as they are listed, with the q2 column and the beam polarisations of the data
// file (0.9 both), they give the calculated ratio beside them,
//   R = (N^2 + q M^2 + 2 P+ q N.M) / (N^2 + q M^2 - 2 P- q N.M)   (no extinction).
// Magnetic amplitudes listed in Bohr magnetons gave other ratios by far.
TEST(FlippingRatioWeight, ListedAmplitudesGiveTheListedRatio) {
  end_to_end::Copy_File(std::string(TESTDATA_DIR) + "/flipping_w0.int", "flipping_w0.int");
  Write_W0_Job("flipping_w0_units", 1.5, 1.0, false);
  const auto run = end_to_end::Run_Console(test_scratch::Dir(), {"flipping_w0_units", "flipping_w0.int"});
  ASSERT_EQ(run.status, 0) << run.text;
  const auto lines = end_to_end::File_Lines(test_scratch::Path("flipping_w0_units.out"));
  std::size_t head = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find("Flipping Ratios (I+/I-), Mag(A)&Mag(B) in 10^-12 cm") != std::string::npos) head = i;
  ASSERT_LT(head, lines.size());
  const double P = 0.9;
  int rows = 0;
  for (std::size_t i = head + 2; i < lines.size(); ++i) {
    const auto w = Words(lines[i]);
    if (w.size() < 14 || w[0].find_first_not_of("-0123456789") != std::string::npos) break;
    const double calc = std::stod(w[6]), na = std::stod(w[8]), nb = std::stod(w[9]), ma = std::stod(w[10]),
                 mb = std::stod(w[11]), q = std::stod(w.back());
    const double n2 = na * na + nb * nb, m2 = ma * ma + mb * mb, x = na * ma + nb * mb;
    const double ratio = (n2 + q * m2 + 2 * P * q * x) / (n2 + q * m2 - 2 * P * q * x);
    // Four decimals of each amplitude.
    EXPECT_NEAR(ratio, calc, 2.0e-3 * calc) << lines[i];
    ++rows;
  }
  EXPECT_EQ(rows, 11);
}

}  // namespace

}  // namespace flipping_ratio_weight_test
