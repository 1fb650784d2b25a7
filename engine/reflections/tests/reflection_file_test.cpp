// Reflection list files written by hand: a named file with phase blocks, a title with ATZ,
// intensities of a fixed-intensity phase; propagation vectors with the magnetic header lines
// in a doublet pattern; structure factors from the job's default file; the limit lines; the
// refusals, each naming the file and the line.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/reflections/Reflection_Input.h"
#include "engine/reflections/tests/test_support.h"
#include "engine/services/tests/test_support.h"
#include "symmetry/QZTV_Symmetry.h"

namespace reflection_file_test {

namespace ri = Reflection_Input;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using namespace Run_Dimensions;

namespace {

// NaCl in a 2theta pattern from 10 to 100 degrees, reflections from `file` (blank: default).
void File_Job(int irf, int jbt, const std::string& file) {
  refl_test::New_Job(1, 1);
  auto& pt = Pattern(1);
  pt.Lambda1 = 1.5406f;
  pt.Thmin = 10.0f;
  pt.Thmax = 100.0f;
  pt.W_w = {1.0e-3f, 1.0e-3f};
  auto& ph = Phase(1);
  QZTV_Symmetry::Set_SpaceGroup("F m -3 m", ph.Phase_Space_Group);
  ph.Jbt = jbt;
  ph.Nat = 1;
  ph.Hkl_File[0] = file;
  auto& pp = Phase_Pattern(1, 1);
  pp.Irf = irf;
  pp.Npr = 5;
  pp.Slots.Value[0] = 1.0f;
  pp.Slots.Value[2] = 1.0e-3f;
  pp.Pr = {0.0f, 0.0f, 1.0f};
  refl_test::Set_Cell(1, {5.64f, 5.64f, 5.64f, 90.0f, 90.0f, 90.0f});
  refl_test::Open_Listing();
}

std::string Count_Line(int n) { return platform::Format("(A31,I3)", " Number of propagation vectors:", n); }

}  // namespace

TEST(ReflectionFile, NamedFileBlockTitleAndIntensities) {
  const std::string path = test_scratch::Path("nacl.hkl");
  refl_test::Write_File(path,
                        "Reflections of two phases\n"
                        "Phase No.: 1\n"
                        "First phase ATZ: 99.0\n"
                        "  1  0  0  6  10.0\n"
                        "Phase No.: 2\n"
                        "! a comment, the next line is the title\n"
                        "Second phase ATZ: 123.5\n"
                        "  1  1  1  8  100.0\n"
                        "  2  2  0 12   25.0\n"
                        "  2  0  0  6   50.0\n"
                        " 40  0  0  6    1.0\n"
                        "end of list\n"
                        "  3  1  1 24   10.0\n");
  File_Job(2, 3, path);
  Phase(1).Hkl_File_Phase = 2;
  Phase_Pattern(1, 1).Slots.Value[1] = 0.3f;  // Bov
  // 2 0 0 is a special reflection: its five parameters start after the slot base.
  auto& special = Engine_State::Special_Reflections;
  special.Capacity = 4;
  special.Phases = 1;
  special.Patterns = 1;
  special.Entries.assign(4, {});
  special(1, 1, 1) = {2, 0, 0, 0};
  Phase_Pattern(1, 1).Nsp_Ref = 1;
  Phase_Pattern(1, 1).Npr = 7;  // the profile code whose rows carry their special marks
  ri::Read_Reflection_File(1, MaxREFLX, 1);
  const auto lines = refl_test::Listing();
  EXPECT_FLOAT_EQ(Phase(1).ATZ, 123.5f);
  ASSERT_EQ(Phase_Pattern(1, 1).NREF, 3);
  const int h[] = {1, 2, 2}, k[] = {1, 0, 2}, m[] = {8, 6, 12};
  const float F[] = {100.0f, 50.0f, 25.0f};
  for (int n = 1; n <= 3; ++n) {
    const auto f = ri::Decode_Irefs(IREFS(n, 1));
    EXPECT_EQ(f.h, h[n - 1]);
    EXPECT_EQ(f.k, k[n - 1]);
    EXPECT_EQ(MLT(n, 1), m[n - 1]);
    // Fixed intensities: F = FF m L CORR, CORR the temperature factor.
    const double d = 5.64 / std::sqrt(double(f.h * f.h + f.k * f.k + f.l * f.l));
    EXPECT_NEAR(CORR(n, 1), std::exp(-2 * 0.3 / (4 * d * d)), 1e-6);
    EXPECT_NEAR(FF(n, 1) * MLT(n, 1) * REFS(n, 3, 1) * CORR(n, 1), F[n - 1], 1e-3);
    EXPECT_EQ(SPEC_REF(n, 1), n == 2);
    EXPECT_EQ(ICOD(n, 1), n == 2 ? Phase(1).Special_Ref_Base + 1 : 0);
  }
  special = {};
  EXPECT_TRUE(refl_test::Has_Line(lines, " => Reflections file name: " + path));
  EXPECT_TRUE(refl_test::Has_Line(lines, " => Given Laue symmetry m-3m  Indices are read from file"));
  EXPECT_TRUE(
      refl_test::Has_Line(lines, " => The Number of Reflections read for phase     1 and pattern#   1 is:   3"));
}

TEST(ReflectionFile, PropagationVectorsInADoubletPattern) {
  const std::string path = test_scratch::Path("mag.hkl");
  refl_test::Write_File(path, "Phase No.: 1\nMagnetic reflections\n" + Count_Line(1) +
                                  "\n vectors\n 1  0.5 0.0 0.0\n h k l nv m\n"
                                  "  0  0  0  1  2\n"
                                  "  1  0  0  1  6\n");
  File_Job(1, 1, path);
  Pattern(1).Thmin = 5.0f;
  Pattern(1).Lambda2 = 1.5444f;
  auto& ph = Phase(1);
  ph.Nvk = 1;
  ph.Kvec_Value[0] = {0.5f, 0.0f, 0.0f};
  ri::Read_Reflection_File(1, MaxREFLX, 1);
  refl_test::Listing();
  ASSERT_EQ(Phase_Pattern(1, 1).NREF, 4);
  for (int n = 1; n <= 4; ++n) {
    const auto f = ri::Decode_Irefs(IREFS(n, 1));
    EXPECT_EQ(IHKL(n, 1), 1);
    EXPECT_EQ(f.wavelength, (n - 1) % 2 + 1);  // each line, then its second wavelength
    const double d = 5.64 / (n <= 2 ? 0.5 : 1.5);
    EXPECT_NEAR(REFS(n, 2, 1), 2 * std::asin((n % 2 ? 1.5406 : 1.5444) / (2 * d)) * 57.29577951, 2e-4);
  }
  // With Lambda2 equal to Lambda1: one row a reflection.
  File_Job(1, 1, path);
  Pattern(1).Thmin = 5.0f;
  Pattern(1).Lambda2 = 1.5406f;
  Phase(1).Nvk = 1;
  Phase(1).Kvec_Value[0] = {0.5f, 0.0f, 0.0f};
  ri::Read_Reflection_File(1, MaxREFLX, 1);
  refl_test::Listing();
  EXPECT_EQ(Phase_Pattern(1, 1).NREF, 2);
}

TEST(ReflectionFile, DefaultFileStructureFactorsAndLimits) {
  engine_test::In_Scratch_Directory here;
  Run_IO::Job_Code = "job";
  refl_test::Write_File(test_scratch::Path("job1.hkl"),
                        "ignored first line\nStructure factors\n"
                        "  1  1  1  8  1.5 -0.5\n"
                        "  5  5  5  8  1.0  1.0\n");
  File_Job(3, 0, "");
  Pattern(1).Thmax = 120.0f;
  Phase_Pattern(1, 1).Phase_Dlim = 1.0f;
  ri::Read_Reflection_File(1, MaxREFLX, 1);
  const auto lines = refl_test::Listing();
  ASSERT_EQ(Phase_Pattern(1, 1).NREF, 1);  // 5 5 5 (d 0.65) lies beyond dmin
  EXPECT_FLOAT_EQ(ASFA(1, 1), 1.5f);
  EXPECT_FLOAT_EQ(BSFA(1, 1), -0.5f);
  EXPECT_TRUE(refl_test::Has_Line(lines, " => Reading of reflections limited by user to d >       1.000000 Angtroms"));
  EXPECT_TRUE(refl_test::Has_Line(lines, "                                2Theta(max) =     100.761665 degrees "));
  // Codes -2 and -3 have no line layout: nothing is read, and the reading ends.
  File_Job(-2, 0, "");
  ri::Read_Reflection_File(1, MaxREFLX, 1);
  refl_test::Listing();
  EXPECT_EQ(Phase_Pattern(1, 1).NREF, 0);
}

TEST(ReflectionFile, RefusalsNameTheFileAndTheLine) {
  struct Case {
    const char* name;
    std::string text;
    int block, nvk;
    std::string message;
  };
  const std::string head = "Phase No.: 1\nTitle\n";
  const Case cases[] = {
      {"index.hkl", head + "  1  1  1  8\n200  0  0  6\n", 1, 0, " => Reflection index outside -128 to 127 in file: "},
      {"vector.hkl", head + Count_Line(1) + "\n 1 0.5 0 0\n  1  1  1  2  8\n", 1, 1,
       " => Propagation-vector number outside 0 to Nvk in file: "},
      {"block.hkl", head + "  1  1  1  8\nPhase No.: 2\nTitle\n", 3, 0, " Error reading the phase number in file:"},
      {"count.hkl", head + Count_Line(2) + "\n", 1, 1, " Wrong number of k-vectors!!"},
  };
  for (const Case& c : cases) {
    const std::string path = test_scratch::Path(c.name);
    refl_test::Write_File(path, c.text);
    File_Job(1, 0, path);
    Phase(1).Hkl_File_Phase = c.block;
    Phase(1).Nvk = c.nvk;
    Phase(1).Kvec_Value[0] = {0.5f, 0.0f, 0.0f};
    const auto screen = engine_test::Screen_Of_Failing_Child([] { ri::Read_Reflection_File(1, MaxREFLX, 1); });
    refl_test::Listing();
    ASSERT_FALSE(screen.empty()) << c.name;
    EXPECT_NE(screen.back().find(c.message), std::string::npos) << screen.back();
    if (c.message.find("in file: ") != std::string::npos) {
      EXPECT_NE(screen.back().find(path), std::string::npos);
      EXPECT_NE(screen.back().find("at line: "), std::string::npos);
    }
  }
  // A named file that does not exist.
  File_Job(1, 0, test_scratch::Path("none.hkl"));
  const auto screen = engine_test::Screen_Of_Failing_Child([] { ri::Read_Reflection_File(1, MaxREFLX, 1); });
  refl_test::Listing();
  EXPECT_NE(screen.back().find(" => Error opening the file " + test_scratch::Path("none.hkl")), std::string::npos);
}

// A list read back is taken over the range the generation made it for: the reflections within
// the generation's margin beyond Thmax reach the last points with their tails, and a rerun of a
// profile matching from the list it wrote calculates the pattern the run ended with only if
// they are read back.  Widths of 0.3 degrees at Wdt 12 give a margin of about 11 degrees: 440
// (101.2), 531 (107.9) and 600/442 (110.1) beyond 100 degrees, where a margin of one window
// (3.6 degrees) keeps 440 alone.
TEST(ReflectionFile, ListReadBackOverTheGeneratedRange) {
  const auto wide_job = [](int irf, const std::string& file) {
    File_Job(irf, 2, file);
    Pattern(1).Wdt = 12.0f;
    Pattern(1).W_w = {0.09f, 0.09f};
    Pattern(1).Lambda2 = 0.0f;
    Phase(1).Minus_K_Flag = "N";
    Phase(1).Phase_SpG_Symbol = "F m -3 m";
  };
  wide_job(0, "");
  ri::Generate_Reflections(1, MaxREFLX, 1);
  refl_test::Listing();
  const int made = Phase_Pattern(1, 1).NREF;
  ASSERT_GT(made, 0);
  EXPECT_GT(REFS(made, 2, 1), 107.0f) << "the generation keeps the reflections of its margin";
  std::vector<int> codes;
  std::string list = "Phase No.: 1\nNaCl\n";
  for (int n = 1; n <= made; ++n) {
    const auto f = ri::Decode_Irefs(IREFS(n, 1));
    codes.push_back(IREFS(n, 1));
    list += platform::Format("(3I4,I5,F15.3)", f.h, f.k, f.l, MLT(n, 1), 100.0f);
    list += "\n";
  }
  const std::string path = test_scratch::Path("nacl_margin.hkl");
  refl_test::Write_File(path, list);
  wide_job(2, path);
  ri::Read_Reflection_File(1, MaxREFLX, 1);
  refl_test::Listing();
  ASSERT_EQ(Phase_Pattern(1, 1).NREF, made);
  for (int n = 1; n <= made; ++n) EXPECT_EQ(IREFS(n, 1), codes[std::size_t(n - 1)]) << "row " << n;
}

}  // namespace reflection_file_test
