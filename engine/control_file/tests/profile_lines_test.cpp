// Scale, width and extinction lines of the profile block: fixtures in the writer's layout
// read and written back byte for byte, the values the reader repairs, the domain fractions
// and the zero-width error.
#include "engine/control_file/Profile_Block.h"
#include "engine/control_file/tests/section_io.h"
#include "engine/data/Resolution_Function.h"

#include <gtest/gtest.h>

namespace profile_lines_test {

namespace {

using namespace Engine_State;
using QZTV_Strings::FindFMT_Line_Number;
using QZTV_Strings::FindFMT_Status;

struct Block_Setup {
  int npr = 5, uni = 0, res = 0, irf = 0, domains = 0, jbt = 0, str = 0;
};

void Block_Job(const Block_Setup& b) {
  pcr_test::Fresh_Job(1, true);
  Job.Nph = 1;
  Job.Cry = 0;
  Phase(1) = Phase_Record{};
  Phase_Pattern(1, 1) = Phase_Pattern_Record{};
  Phase(1).Jbt = b.jbt;
  Phase(1).Str = b.str;
  Phase(1).N_Domains = b.domains;
  Phase_Pattern(1, 1).Npr = b.npr;
  Phase_Pattern(1, 1).Irf = b.irf;
  auto& pattern = Pattern(1);
  pattern.Uni = b.uni;
  pattern.Res = b.res;
  Resolution_Function::Resolution(1).IRF_Has_SigGam = false;
  pattern.Sig2_i = 1.5f;
  pattern.Sig1_i = 30.0f;
  pattern.Sig0_i = 0.0f;
  pattern.Gamma2_i = 0.0f;
  pattern.Gamma1_i = 2.5f;
  pattern.Gamma0_i = 0.0f;
}

void Read_Block() {
  Control_File::Read_Scale_Lines(1, 1);
  if (FindFMT_Status == 0) Control_File::Read_Width_Lines(1, 1);
}

void Write_Block(int unit) { Control_File::Write_Scale_And_Width_Lines(unit, 1, 1); }

int Line_Count(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

void Round_Trip(const std::string& fixture, const Block_Setup& setup) {
  SCOPED_TRACE(fixture);
  const std::string expected = pcr_test::File_Text(pcr_test::Fixture(fixture));
  std::string text = expected;
  for (int pass = 1; pass <= 2; ++pass) {
    Block_Job(setup);
    ASSERT_TRUE(pcr_test::Read_With(text, Read_Block, "block.pcr")) << pcr_test::Report();
    EXPECT_EQ(FindFMT_Line_Number, Line_Count(expected));
    text = pcr_test::Write_With(Write_Block, "block.out");
    EXPECT_EQ(text, expected) << "pass " << pass;
  }
}

TEST(ProfileLines, RoundTrips) {
  Round_Trip("profile_cw5.pcr", {});
  EXPECT_FLOAT_EQ(Phase_Pattern(1, 1).Slots.Value[50], 0.5f);  // LorSiz, slot 51
  EXPECT_EQ(Phase_Pattern(1, 1).Slots.Mult[50], 61.0f);
  Round_Trip("profile_cw11.pcr", {.npr = 11, .str = 1});
  EXPECT_FLOAT_EQ(Phase_Pattern(1, 1).Slots.Value[48], 0.4f);  // Etar0, slot 49
  EXPECT_EQ(Phase(1).Size_Model, -10);
  Round_Trip("profile_tof.pcr", {.npr = 9, .uni = 1, .res = 1});
  EXPECT_FLOAT_EQ(Phase_Pattern(1, 1).Slots.Value[16], 0.1f);  // Extinc
  Round_Trip("profile_scale8.pcr", {.irf = 4});
  EXPECT_EQ(Phase_Pattern(1, 1).Num_ScaleFact, 8);
  EXPECT_FLOAT_EQ(Phase_Pattern(1, 1).Slots.Value[20], 6.5f);  // Sc8, slot 21
  EXPECT_EQ(Phase_Pattern(1, 1).Slots.Mult[19], 31.0f);
  EXPECT_EQ(Phase(1).Ext_Model, 1);
  for (const auto& [fixture, n] : {std::pair{"profile_domains3.pcr", 3}, {"profile_domains7.pcr", 7}, {"profile_domains19.pcr", 19}})
    Round_Trip(fixture, {.irf = 4, .domains = n});
}

TEST(ProfileLines, DomainFractions) {
  // Three domains with 0.5 and 0.3: the third is 0.2, written on the scale line and stored
  // (and ignored) in slot 4 when read back.
  Round_Trip("profile_domains3.pcr", {.irf = 4, .domains = 3});
  const auto& v = Phase_Pattern(1, 1).Slots.Value;
  EXPECT_FLOAT_EQ(v[1], 0.5f);
  EXPECT_FLOAT_EQ(v[2], 0.3f);
  EXPECT_FLOAT_EQ(v[3], 0.2f);
  const std::string text = pcr_test::File_Text(pcr_test::Fixture("profile_domains3.pcr"));
  EXPECT_NE(text.find("!    Scale           Dom1        Dom2        Dom3\n    1.500        0.500000    0.300000    0.200000\n"),
            std::string::npos);
  // Fraction 19 of 19 domains is computed from the 18 in their slots (6-11: 20-25, 12-17:
  // 26-31, 18: 32).
  Round_Trip("profile_domains19.pcr", {.irf = 4, .domains = 19});
  EXPECT_FLOAT_EQ(Phase_Pattern(1, 1).Slots.Value[31], 0.03125f);
}

TEST(ProfileLines, RepairsAndErrors) {
  // Gaussian: no shape and no strains; pseudo-Voigt: a zero shape becomes 1e-5; Npr 7 keeps
  // the codeword of a zeroed shape.
  const std::string lines = "1.0 0.3 0.0 0.1 0.2 0.3 0\n11 41 0 51 61 71\n 0.01 0 0 0 0 0 0 0\n 0 0 0 0 0 0 0\n";
  Block_Job({.npr = 0});
  ASSERT_TRUE(pcr_test::Read_With(lines, Read_Block, "gauss.pcr"));
  EXPECT_EQ(Phase_Pattern(1, 1).Slots.Value[16], 0.0f);
  for (int s = 17; s <= 20; ++s) EXPECT_EQ(Phase_Pattern(1, 1).Slots.Mult[std::size_t(s - 1)], 0.0f) << s;
  Block_Job({.npr = 5});
  ASSERT_TRUE(pcr_test::Read_With("1.0 0.0 0 0 0 0 0\n 0 0 0 0 0 0\n 0.01 0 0 0 0 0 0 0\n 0 0 0 0 0 0 0\n", Read_Block, "pv.pcr"));
  EXPECT_EQ(Phase_Pattern(1, 1).Slots.Value[16], 1.0e-5f);
  // Held, that shape of 0 (a pure Gaussian) is written back as 0, which reads as the same 1e-5;
  // refined, the repaired value is the one written.
  EXPECT_NE(pcr_test::Write_With(Write_Block, "pv.out").find("\n  1.0000       0.00000   0.00000"), std::string::npos)
      << pcr_test::Write_With(Write_Block, "pv.out");
  Block_Job({.npr = 5});
  ASSERT_TRUE(pcr_test::Read_With("1.0 0.0 0 0 0 0 0\n 0 41 0 0 0 0\n 0.01 0 0 0 0 0 0 0\n 0 0 0 0 0 0 0\n", Read_Block, "pvr.pcr"));
  EXPECT_NE(pcr_test::Write_With(Write_Block, "pvr.out").find("\n  1.0000       0.00001   0.00000"), std::string::npos)
      << pcr_test::Write_With(Write_Block, "pvr.out");
  Block_Job({.npr = 7});
  ASSERT_TRUE(pcr_test::Read_With(lines, Read_Block, "tch.pcr"));
  EXPECT_EQ(Phase_Pattern(1, 1).Slots.Value[16], 0.0f);
  EXPECT_EQ(Phase_Pattern(1, 1).Slots.Mult[16], 41.0f);
  // A phase with Str 2 writes zero strains on the scale line.
  Block_Job({.npr = 7, .str = 2});
  ASSERT_TRUE(pcr_test::Read_With(lines, Read_Block, "str2.pcr"));
  const std::string written = pcr_test::Write_With(Write_Block, "str2.out");
  EXPECT_NE(written.find("  1.0000       0.00000   0.00000   0.00000   0.00000   0.00000       0\n"), std::string::npos) << written;

  // No widths and no resolution file.
  const std::string zero = "1.0 0 0 0 0 0 0\n 0 0 0 0 0 0\n 0 0 0 0 0 0 0 0\n 0 0 0 0 0 0 0\n";
  Block_Job({});
  EXPECT_FALSE(pcr_test::Read_With(zero, Read_Block, "zero.pcr"));
  EXPECT_EQ(FindFMT_Status, 100);
  EXPECT_EQ(FindFMT_Line_Number, 3);
  EXPECT_EQ(pcr_test::Report(),
            " Zero half-width parameters for phase 1 and NO resolution-file provided! \n"
            " Please provide a resolution file (Res/=0) or give appropriate values for U,V,W,X,Y ..\n");
  Block_Job({.res = 1});
  EXPECT_TRUE(pcr_test::Read_With(zero, Read_Block, "zerores.pcr"));
}

}  // namespace

}  // namespace profile_lines_test
