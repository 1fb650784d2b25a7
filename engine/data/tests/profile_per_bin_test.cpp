// Time-of-flight banks whose intensities are counts per bin (logarithmic binning, or a
// heading that says Y was multiplied by the bin widths) are read as counts per unit time of
// flight by both readers that take them, the GSAS reader (format 12) and the multi-bank
// reader (format 14): hand-worked three-point banks and the measured POWGEN bank.
#include "engine/data/tests/profile_support.h"

#include <array>
#include <fstream>
#include <cmath>
#include <sstream>

namespace profile_per_bin_test {

namespace pdi = Profile_Data_Input;
using Engine_State::Pattern;
using namespace profile_test;

namespace {

const std::string Points = "1000 50 5\n1010 80 4\n1030 30 3\n";

struct Bank {
  const char* name;
  int ins;
  std::string text;
  const char* reason;  // of the listing line, blank for a bank read as it stands
};

// Pattern 1, a time-of-flight pattern, reads the bank.
void Read_Bank(const Bank& b) {
  New_Job(1, b.ins);
  Pattern(1).Job = -1;
  Data_File("bank.dat", b.text);
  pdi::Read_Profile_Data(1);
}

TEST(ProfilePerBin, ThreePointBanks) {
  const std::string note = "# with Y multiplied by the bin widths.\n";
  const Bank banks[] = {
      {"GSAS, logarithmic binning", 12, Record("BANK 1 3 3 SLOG 1000 1030 0.01 0 FXYE") + Points,
       "binning type SLOG"},
      {"GSAS, heading note", 12, "title\n" + note + Record("BANK 1 3 3 CONST 1000 10 0 0 FXYE") + Points,
       "the heading says Y was multiplied by the bin widths"},
      {"multi-bank, logarithmic binning", 14, "title\nfac_y 1000\nBANK 1 3 3 SLOG\n" + Points, "binning type SLOG"},
      {"multi-bank, heading note", 14, "title\n" + note + "BANK 1\n" + Points,
       "the heading says Y was multiplied by the bin widths"},
  };
  for (const auto& b : banks) {
    SCOPED_TRACE(b.name);
    Read_Bank(b);
    // Bins of 10 and 20 microseconds; 1000 Y / dt and (1000 sigma / dt)^2; the last point,
    // which has no bin width, is dropped.
    const auto& p = Pattern(1);
    ASSERT_EQ(p.NPTS, 2);
    EXPECT_FLOAT_EQ(rd::TXV(1, 1), 1000.0f);
    EXPECT_FLOAT_EQ(rd::TXV(2, 1), 1010.0f);
    EXPECT_FLOAT_EQ(rd::Y(1, 1), 5000.0f);
    EXPECT_FLOAT_EQ(rd::Y(2, 1), 4000.0f);
    EXPECT_FLOAT_EQ(rd::VAR(1, 1), 250000.0f);
    EXPECT_FLOAT_EQ(rd::VAR(2, 1), 40000.0f);
    EXPECT_FLOAT_EQ(p.Thmin, 1000.0f);
    EXPECT_FLOAT_EQ(p.Thmax, 1010.0f);
    EXPECT_FLOAT_EQ(p.Step, 10.0f);
    EXPECT_EQ(p.Constant_Step, 0);
    const auto out = Listing();
    EXPECT_TRUE(Has_Line(out, std::string(" => Intensities read as counts per bin (") + b.reason +
                                  "): they are divided by the bin width"));
    EXPECT_TRUE(Has_Line(out, "          Ycorr(i)=  1000.00*Yread(i)/(TOF(i+1)-TOF(i))"));
  }
}

TEST(ProfilePerBin, BanksReadAsTheyStand) {
  // Constant binning without the note, and angles, keep their intensities; the multi-bank
  // reader says that it multiplies them by fac_y.
  const Bank banks[] = {
      {"GSAS time of flight, constant binning", 12, Record("BANK 1 3 3 CONST 1000 10 0 0 FXYE") + Points, ""},
      {"multi-bank", 14, "title\nBANK 1\n" + Points, ""},
  };
  for (const auto& b : banks) {
    SCOPED_TRACE(b.name);
    Read_Bank(b);
    const float f = b.ins == 14 ? 1000.0f : 1.0f;
    ASSERT_EQ(Pattern(1).NPTS, 3);
    EXPECT_FLOAT_EQ(rd::Y(3, 1), 30.0f * f);
    EXPECT_FLOAT_EQ(rd::VAR(3, 1), 9.0f * f * f);
    const auto out = Listing();
    for (const auto& l : out) EXPECT_EQ(l.find("counts per bin"), std::string::npos) << l;
    EXPECT_EQ(Has_Line(out, " -> Intensities and sigmas multiplied by fac_y =   1000.0000 (a heading line \"fac_y 1\" "
                            "keeps them as read)"),
              b.ins == 14);
  }
}

TEST(ProfilePerBin, MeasuredBankAlikeInBothReaders) {
  // The POWGEN bank: logarithmic binning and the note in its heading.  Expected values from
  // the file's own text read here line by line.
  std::vector<std::array<double, 3>> v;
  {
    std::ifstream in(std::string(EXAMPLES_DIR) + "/PG3_22048.gsa");
    bool data = false;
    for (std::string line; std::getline(in, line);) {
      if (data) {
        std::array<double, 3> p{};
        std::istringstream(line) >> p[0] >> p[1] >> p[2];
        v.push_back(p);
      }
      data = data || line.rfind("BANK", 0) == 0;
    }
  }
  ASSERT_EQ(v.size(), 6825u);
  for (int ins : {12, 14}) {
    SCOPED_TRACE(ins);
    New_Job(1, ins);
    Pattern(1).Job = -1;
    Example_File("PG3_22048.gsa");
    pdi::Read_Profile_Data(1);
    const auto& p = Pattern(1);
    ASSERT_EQ(p.NPTS, 6824);
    for (int i : {1, 3413, 6824}) {
      SCOPED_TRACE(i);
      const auto& a = v[std::size_t(i - 1)];
      // The bin width, 0.0004 of the time of flight, is the difference of two single-precision
      // times: good to 2e-4 of itself.
      const double dt = v[std::size_t(i)][0] - a[0];
      EXPECT_FLOAT_EQ(rd::TXV(i, 1), float(a[0]));
      EXPECT_NEAR(rd::Y(i, 1), 1000.0 * a[1] / dt, 2e-4 * 1000.0 * a[1] / dt);
      EXPECT_NEAR(std::sqrt(rd::VAR(i, 1)), 1000.0 * a[2] / dt, 2e-4 * 1000.0 * a[2] / dt);
    }
    EXPECT_FLOAT_EQ(p.Thmax, float(v[6823][0]));
  }
}

}  // namespace

}  // namespace profile_per_bin_test
