// Cell lines of the profile block, its closing (constrained cell, reciprocal form, lengths
// of the direction vectors), TLS and special-reflection lines, propagation vectors and
// chiral fractions: round trips on lines in the writer's layout, values worked by hand, and
// the readers' own errors.
#include "engine/control_file/Profile_Block.h"
#include "engine/control_file/tests/section_io.h"
#include "engine/parameters/Symmetry_Constraints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace profile_cell_test {

namespace {

using namespace Engine_State;
using QZTV_Strings::FindFMT_Line_Number;
using QZTV_Strings::FindFMT_Status;

constexpr double Pi = 3.14159265358979323846;

// Gives each test a clean state, because phase, pattern and job records are globals that carry
// over from one test to the next. Phases 1 to nph and their pattern records are replaced whole,
// while in the patterns just the named fields are reset. A test therefore calls this first and
// sets its own fields afterwards.
void Profile_Job(int npatt, int nph) {
  pcr_test::Fresh_Job(npatt, npatt == 1);
  Job.Nph = nph;
  Job.Cry = 0;
  Job.Aut = false;
  for (int n = 1; n <= nph; ++n) {
    Phase(n) = Phase_Record{};
    Phase(n).Phase_Laue_Class = 1;
    for (int p = 1; p <= npatt; ++p) Phase_Pattern(n, p) = Phase_Pattern_Record{};
  }
  for (int p = 1; p <= npatt; ++p) {
    Pattern(p).Uni = 0;
    Pattern(p).Nor = 0;
    Pattern(p).Vary_Present = Pattern(p).Fix_Present = false;
  }
  // Replacing the table drops the entries and the room that another test may have left, which the
  // capacity checks below depend on.
  Special_Reflections = Special_Reflection_Table{};
  // Runs over every phase up to NPHT, not just the nph phases in use, so that no stored-cell flag
  // survives in a phase record the loop above did not replace.
  for (int n = 1; n <= Engine_Limits::NPHT; ++n) Engine_State::Phase(n).Phase_Cell_Stored = false;
}

using pcr_test::Read_With;
using pcr_test::Write_With;

const std::string Cell_Header = "!     a          b         c        alpha      beta       gamma      #Cell Info\n";

// ---------------------------------------------------------------------------------------
// Cell lines and closing
// ---------------------------------------------------------------------------------------

TEST(ProfileCell, CellLinesRoundTripWithComment) {
  // Pattern 1 keeps its comment; the comment of pattern 2 is ignored and pattern 1's is
  // written back on both.
  const std::string block1 = Cell_Header +
                             "   5.431000   6.100000   7.250000  90.000000 100.500000  90.000000   # Si at 295 K\n"
                             "   11.00000   21.00000   31.00000    0.00000   41.00000    0.00000\n";
  const std::string block2 = Cell_Header +
                             "   5.432000   6.100000   7.250000  90.000000 100.500000  90.000000   # Si at 295 K\n"
                             "    0.00000    0.00000    0.00000    0.00000    0.00000    0.00000\n";
  // Differs from block2 only in its comment, so pass 1 shows that the second comment is dropped
  // and pass 2 that the written text reads back to itself.
  const std::string input2 = Cell_Header +
                             "   5.432000   6.100000   7.250000  90.000000 100.500000  90.000000   # ignored\n"
                             "    0.00000    0.00000    0.00000    0.00000    0.00000    0.00000\n";
  for (int pass = 1; pass <= 2; ++pass) {
    Profile_Job(2, 1);
    ASSERT_TRUE(Read_With(
        pass == 1 ? block1 + input2 : block1 + block2,
        [] {
          // Each pattern is closed right after its cell is read. Closing puts the reciprocal form
          // into slots 6 to 11, yet the writer must still give the direct cell afterwards, as the
          // comparison below demands.
          for (int p = 1; p <= 2; ++p) {
            Control_File::Read_Cell_Lines(1, p);
            Control_File::Close_Pattern_Block(1, p);
          }
        },
        "cell.pcr"))
        << pcr_test::Report();
    // Three lines per pattern (header, cell, codewords) for two patterns; the count starts at 0 in
    // Read_With.
    EXPECT_EQ(FindFMT_Line_Number, 6);
    EXPECT_EQ(Phase(1).Cell_Info_Text, "# Si at 295 K");
    EXPECT_EQ(Write_With(
                  [](int unit) {
                    Control_File::Write_Cell_Lines(unit, 1, 1);
                    Control_File::Write_Cell_Lines(unit, 1, 2);
                  },
                  "cell.out"),
              block1 + block2);
  }
}

// The reciprocal form against the inverse of the direct metric, worked in double precision.
std::array<double, 6> Form_By_Hand(const std::array<double, 6>& cell) {
  const double a = cell[0], b = cell[1], c = cell[2];
  const double ca = std::cos(cell[3] * Pi / 180), cb = std::cos(cell[4] * Pi / 180), cg = std::cos(cell[5] * Pi / 180);
  // The direct metric tensor: squared edges on the diagonal, and products of two edges with the
  // cosine of the angle between them elsewhere.
  const double g[3][3] = {{a * a, a * b * cg, a * c * cb}, {a * b * cg, b * b, b * c * ca}, {a * c * cb, b * c * ca, c * c}};
  const double det = g[0][0] * (g[1][1] * g[2][2] - g[1][2] * g[2][1]) - g[0][1] * (g[1][0] * g[2][2] - g[1][2] * g[2][0]) +
                     g[0][2] * (g[1][0] * g[2][1] - g[1][1] * g[2][0]);
  // Inverse by cofactors over the determinant. The metric is symmetric, so six elements are
  // enough.
  const double i11 = (g[1][1] * g[2][2] - g[1][2] * g[1][2]) / det, i22 = (g[0][0] * g[2][2] - g[0][2] * g[0][2]) / det,
               i33 = (g[0][0] * g[1][1] - g[0][1] * g[0][1]) / det, i12 = (g[0][2] * g[1][2] - g[0][1] * g[2][2]) / det,
               i13 = (g[0][1] * g[1][2] - g[0][2] * g[1][1]) / det, i23 = (g[0][1] * g[0][2] - g[0][0] * g[1][2]) / det;
  // Coefficients of h², k², l², kl, hl and hk in 1/d², in that order. The mixed terms are doubled
  // because each occurs twice in the symmetric product. For the hexagonal cell 3, 3, 5 the
  // determinant is 1518.75, so the first is 225/1518.75 = 4/27, the third 1/25 = 0.04 and the last
  // 2 x 112.5/1518.75 = 4/27.
  return {i11, i22, i33, 2 * i23, 2 * i13, 2 * i12};
}

TEST(ProfileCell, ClosingGivesTheReciprocalForm) {
  struct Case {
    const char* name;
    int laue;
    std::array<double, 6> cell;
  };
  const Case cases[] = {
      {"cubic", 14, {5.4, 5.4, 5.4, 90, 90, 90}},
      {"hexagonal", 12, {3.0, 3.0, 5.0, 90, 90, 120}},
      {"monoclinic", 1, {5.0, 6.0, 7.0, 90, 100, 90}},
      {"triclinic", 1, {5.1, 6.2, 7.3, 80, 95, 105}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Profile_Job(1, 1);
    // Class 1 serves the monoclinic cell as well as the triclinic one; the latter shows that this
    // class leaves all six cell values as given. The cubic and hexagonal cells already satisfy the
    // relations of their classes, so the expected form can be taken from the cell unchanged.
    Phase(1).Phase_Laue_Class = c.laue;
    auto& pp = Phase_Pattern(1, 1);
    // Indices 5 to 10 count from zero and are slots 6 to 11. They hold the direct cell on entry to
    // the closing and the reciprocal form after it.
    for (int i = 0; i < 6; ++i) pp.Slots.Value[std::size_t(5 + i)] = float(c.cell[std::size_t(i)]);
    // The first three numbers are a direction and the fourth is the place where the closing stores
    // its squared reciprocal length. It starts at 0, so a length that is not computed shows up in
    // the checks below.
    pp.PO_Directions[0] = {1, 1, 0, 0};
    Phase(1).Shift_Axis = {0, 0, 1, 0};
    Phase(1).Microstrain_Axis = {1, -1, 2, 0};
    Control_File::Close_Pattern_Block(1, 1);
    ASSERT_EQ(FindFMT_Status, 0) << pcr_test::Report();
    const auto form = Form_By_Hand(c.cell);
    for (int i = 0; i < 6; ++i)
      EXPECT_NEAR(pp.Slots.Value[std::size_t(5 + i)], form[std::size_t(i)], 2e-6 + 1e-5 * std::abs(form[std::size_t(i)]))
          << "slot " << 6 + i;
    // For (1,1,0) the squares give the first two coefficients and hk = 1 adds the sixth.
    EXPECT_NEAR(pp.PO_Directions[0][3], form[0] + form[1] + form[5], 1e-5);
    EXPECT_NEAR(Phase(1).Shift_Axis[3], form[2], 1e-6);
    // For (1,-1,2) the squares are 1, 1 and 4, and the products are kl = -2, hl = 2 and hk = -1.
    // The negative index makes the signs of the mixed terms count.
    EXPECT_NEAR(Phase(1).Microstrain_Axis[3], form[0] + form[1] + 4 * form[2] - 2 * form[3] + 2 * form[4] - form[5], 1e-5);
  }
  // Known lengths: d(110) of the hexagonal cell is a/2, d(100) of the cubic cell is a.
  EXPECT_NEAR(Control_File::Reciprocal_Length2({4.0f / 27, 4.0f / 27, 0.04f, 0, 0, 4.0f / 27}, 1, 1, 0), 1 / 2.25, 1e-6);
}

TEST(ProfileCell, LaueConstraintsAndMultiAxialDirections) {
  // A cubic phase given with b = 5.5 is written back with b = c = a.
  Profile_Job(1, 1);
  Phase(1).Phase_Laue_Class = 14;
  ASSERT_TRUE(Read_With(
      "  5.4 5.5 5.6 90 90 90\n 11 21 31 0 0 0\n",
      [] {
        Control_File::Read_Cell_Lines(1, 1);
        Control_File::Close_Pattern_Block(1, 1);
      },
      "cubic.pcr"));
  EXPECT_EQ(Phase_Pattern(1, 1).Phase_Pattern_Cell, (std::array<float, 6>{5.4f, 5.4f, 5.4f, 90, 90, 90}));
  const std::string written = Write_With([](int unit) { Control_File::Write_Cell_Lines(unit, 1, 1); }, "cubic.out");
  // Six fields of 11 characters make the 66 compared, so the test does not depend on what follows
  // gamma on the line.
  EXPECT_EQ(written.substr(Cell_Header.size(), 66), "   5.400000   5.400000   5.400000  90.000000  90.000000  90.000000");
  // The codeword line gave b its own 21; the constraint must replace it with the 11 of a, or the
  // two edges could refine apart.
  EXPECT_EQ(Phase_Pattern(1, 1).Slots.Mult[6], 11.0f);  // b follows a

  // Several preferred-orientation axes each get their length when Nor is 2 or 3.
  Profile_Job(1, 1);
  auto& pp = Phase_Pattern(1, 1);
  // The cell is put straight into the slots without reading any lines. An edge of 2 with right
  // angles gives 1/4 for each squared index, hence 3 x 0.25 = 0.75 for (1,1,1).
  for (int i = 0; i < 3; ++i) pp.Slots.Value[std::size_t(5 + i)] = 2.0f;
  for (int i = 3; i < 6; ++i) pp.Slots.Value[std::size_t(5 + i)] = 90.0f;
  Pattern(1).Nor = 2;
  // Two axes are in use, indices 0 and 1. Index 2 is filled in as well to show that the loop stops
  // at naxes: computed, its length would be 0.25 and not 0.
  pp.naxes = 2;
  pp.PO_Directions[1] = {1, 1, 1, 0};
  pp.PO_Directions[2] = {1, 0, 0, 0};
  Control_File::Close_Pattern_Block(1, 1);
  EXPECT_NEAR(pp.PO_Directions[1][3], 0.75f, 1e-6);
  EXPECT_EQ(pp.PO_Directions[2][3], 0.0f);  // beyond naxes
}

TEST(ProfileCell, VaryFixKeywords) {
  // All six cell codewords are 0, so a nonzero one after the read could come only from a keyword.
  const std::string lines = "  5.4 5.4 5.4 90 90 90\n 0 0 0 0 0 0\n";
  // A null pointer stands for a line that is absent. The codewords come back as a copy, because
  // the next call resets the record they are taken from.
  const auto read = [&](const char* vary, const char* fix, int uni) {
    Profile_Job(1, 1);
    Pattern(1).Uni = uni;
    Pattern(1).Vary_Present = vary != nullptr;
    Pattern(1).Vary_Line = vary ? vary : "";
    Pattern(1).Fix_Present = fix != nullptr;
    Pattern(1).Fix_Line = fix ? fix : "";
    auto& codes = Phase_Pattern(1, 1).Slots.Mult;
    // Slot 2 starts as already refined and slot 16 as held, to tell apart a keyword that sets a
    // codeword from one that finds it set.
    codes[1] = 31.0f;
    codes[15] = 0.0f;
    EXPECT_TRUE(Read_With(lines, [] { Control_File::Read_Cell_Lines(1, 1); }, "vary.pcr"));
    return codes;
  };
  auto codes = read("VARY Scale_Factors Cells Boveralls Ysize", nullptr, 0);
  EXPECT_EQ(codes[0], 1.0f);
  EXPECT_EQ(codes[1], 31.0f);  // a refined codeword is left
  EXPECT_EQ(codes[15], 1.0f);
  EXPECT_EQ(codes[5], 0.0f);  // Cells needs Aut
  // Scale_Factors stands on both lines and ends at 0, so FIX prevails over VARY. Boveralls on the
  // FIX line also clears the 31 that VARY left alone in the case above.
  codes = read("VARY Scale_Factors Ysize", "FIX Scale_Factors Cells Boveralls", 0);
  EXPECT_EQ(codes[0], 0.0f);
  EXPECT_EQ(codes[1], 0.0f);
  EXPECT_EQ(codes[15], 1.0f);
  codes = read("VARY Gsize scale_factors", nullptr, 1);  // time of flight; the keyword's case counts
  EXPECT_EQ(codes[33], 0.0f);
  EXPECT_EQ(codes[0], 0.0f);
}

TEST(ProfileCell, IntegratedBlockRoundTrip) {
  const std::string block = Cell_Header +
                            "   4.213000   4.213000   4.213000  90.000000  90.000000  90.000000   \n"
                            "    0.00000    0.00000    0.00000    0.00000    0.00000    0.00000\n"
                            "! x-Lambda/2  +          Not yet used parameters\n"
                            "     0.01200     0.00000     0.00000     0.00000     0.00000\n"
                            "       51.00        0.00        0.00        0.00        0.00\n";
  Profile_Job(1, 1);
  // With this Irf the cell lines are followed by a further header, a value line and a codeword
  // line, which the same reader and writer handle.
  Phase_Pattern(1, 1).Irf = 4;
  std::string input = block;
  // The replacement has the same 11 characters as the field it covers, so the columns stay in
  // place. The search finds the codeword line of the cell first, since the later lines use wider
  // fields.
  input.replace(input.find("    0.00000    0.00000    0.00000    0.00000"), 11, "   21.00000");  // refined a
  ASSERT_TRUE(Read_With(
      input,
      [] {
        Control_File::Read_Cell_Lines(1, 1);
        Control_File::Close_Pattern_Block(1, 1);
      },
      "integrated.pcr"))
      << pcr_test::Report();
  EXPECT_EQ(Phase_Pattern(1, 1).Slots.Mult[5], 0.0f);  // never refined in an integrated block
  EXPECT_FLOAT_EQ(Phase_Pattern(1, 1).Slots.Value[34], 0.012f);
  // The output equals block and not input: the 21 given for the edge a has been dropped and is
  // written as 0.
  EXPECT_EQ(Write_With([](int unit) { Control_File::Write_Cell_Lines(unit, 1, 1); }, "integrated.out"), block);
}

// The cell of a phase whose intensities come from a reflection file is checked against it.
void Check_Against(const std::string& hkl_text, const std::string& name) {
  // Leaves the cell that was finally adopted in slots 6 to 11, where the callers look. The pattern
  // block is not closed here, so those slots still hold direct edges and angles.
  Profile_Job(1, 1);
  Phase(1).Jbt = 3;
  // Chooses the phase section of the reflection file whose cell is compared, independently of the
  // phase number 1 in the job.
  Phase(1).Hkl_File_Phase = 2;
  const std::string path = test_scratch::Path(name);
  // An empty text creates no file. Otherwise the temporary stream closes at the end of the
  // statement, so the text is on disk before the reader opens it.
  if (!hkl_text.empty()) std::ofstream(path) << hkl_text;
  Phase(1).Hkl_File[0] = path;
  Read_With("  5.4 5.4 5.4 90 90 90\n 0 0 0 0 0 0\n", [] { Control_File::Read_Cell_Lines(1, 1); }, name + ".pcr");
}

TEST(ProfileCell, CellCheckedAgainstReflectionFile) {
  // The first section carries a cell of 9.0 that differs widely from 5.4; were it picked by
  // mistake, the first check below would find 9.0 in place of 5.4.
  const std::string head = " Phase No.:  1\n CELL:  9.0 9.0 9.0 90 90 90\n Phase No.:  2\n";
  Check_Against(head + " CELL:  5.9 5.4 5.4 90 90 90\n", "close.hkl");
  EXPECT_FLOAT_EQ(Phase_Pattern(1, 1).Slots.Value[5], 5.4f);  // 0.5 in all: kept
  // Only gamma differs, by 4.5 against the 0.5 of the case above, so the limit on the summed
  // differences lies between these two.
  Check_Against(head + " CELL:  5.4 5.4 5.4 90 90 94.5\n", "far.hkl");
  EXPECT_FLOAT_EQ(Phase_Pattern(1, 1).Slots.Value[10], 94.5f);  // 4.5 in all: the file's
  // The section of phase 2 is there but has no cell, and the value from the control file stays.
  Check_Against(head + " no cell here\n", "nocell.hkl");
  EXPECT_FLOAT_EQ(Phase_Pattern(1, 1).Slots.Value[10], 90.0f);
}

TEST(ProfileCellDeathTest, CellCheckStops) {
  // This style runs the statement in a newly started copy of the test program instead of a plain
  // fork, which matters when other threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(Check_Against("", "missing.hkl"), testing::ExitedWithCode(1), "");
  // The file holds just phase 1 while phase 2 is asked for, and that ends the program with exit
  // code 1 instead of returning a reader error.
  EXPECT_EXIT(Check_Against(" Phase No.:  1\n CELL: 1 1 1 90 90 90\n", "nophase.hkl"), testing::ExitedWithCode(1), "");
}

// ---------------------------------------------------------------------------------------
// TLS lines, special reflections, propagation vectors
// ---------------------------------------------------------------------------------------

const std::string Special_Header =
    "! Special reflections: \n"
    "!  h   k   l  nvk       D-HG^2  Cod_D-HG^2      D-HL      Cod_D-HL      Shift    Cod_Shift    Del_U/sig1      "
    "Code     Del_Y/gam2     Code\n";

TEST(ProfileSpecial, TlsThenSpecialReflections) {
  const std::string tls = "! TLS parameters: \n"
                          "T11                 0.012000     91.000000\n"
                          "L11                 1.500000      0.000000\n"
                          "S12                -0.250000    101.000000\n";
  // One reflection with its indices and nvk, then five pairs of value and codeword, so each
  // reflection takes five slots.
  const std::string special = Special_Header +
                              "   1   0   0    0  0.50000         111.000     0.00000       0.000     0.00000       0.000"
                              "     0.00000       0.000     0.00000       0.000\n";
  Profile_Job(1, 1);
  Phase(1).Jbt = 4;
  // The number of TLS lines, each taking one slot from 98 on. Three lines fill slots 98 to 100,
  // and the special reflections begin at 101.
  Phase(1).Furth = 3;
  Phase_Pattern(1, 1).Nsp_Ref = 1;
  ASSERT_TRUE(Read_With(
      tls + special,
      [] {
        Control_File::Read_TLS_Lines(1, 1);
        Control_File::Read_Special_Reflections(1, 1);
      },
      "tls.pcr"))
      << pcr_test::Report();
  const auto& slots = Phase_Pattern(1, 1).Slots;
  // Slot numbers count from 1 and array indices from 0, so slot 98 is index 97.
  EXPECT_FLOAT_EQ(slots.Value[97], 0.012f);  // slot 98
  EXPECT_FLOAT_EQ(slots.Mult[99], 101.0f);   // slot 100
  EXPECT_EQ(Phase(1).Special_Ref_Base, 100);
  EXPECT_EQ(Control_File::Special_Reflection_Slot(1, 1, 1), 101);
  EXPECT_FLOAT_EQ(slots.Value[100], 0.5f);
  // The label is stored padded with blanks, and the comparison includes them.
  EXPECT_EQ(Phase(1).Furth_Label[2], "S12           ");
  EXPECT_EQ(Write_With(
                [](int unit) {
                  Control_File::Write_TLS_Lines(unit, 1, 1);
                  Control_File::Write_Special_Reflections(unit, 1, 1);
                },
                "tls.out"),
            tls + special);
}

TEST(ProfileSpecial, TwoPhasesTakeTheirOwnSlots) {
  Profile_Job(1, 2);
  // Both counts are set before the first read. Two reflections of five slots give phase 1 slots 98
  // to 107 and phase 2 slots 108 to 117; phase 2 skips the first ten although its values lie in
  // its own record.
  for (int n = 1; n <= 2; ++n) Phase_Pattern(n, 1).Nsp_Ref = 2;
  const std::string lines = " 1 0 0 0  1 0 2 0 3 0 4 0 5 0\n 0 1 0 0  6 0 7 0 8 0 9 0 10 0\n"
                            " 0 0 1 1  11 0 12 0 13 0 14 0 15 0\n 1 1 1 1  16 0 17 0 18 0 19 0 20 0\n";
  ASSERT_TRUE(Read_With(
      lines,
      [] {
        Control_File::Read_Special_Reflections(1, 1);
        Control_File::Read_Special_Reflections(2, 1);
      },
      "two.pcr"));
  EXPECT_EQ(Control_File::Special_Reflection_Slot(1, 1, 1), 98);
  EXPECT_EQ(Control_File::Special_Reflection_Slot(2, 1, 1), 108);
  EXPECT_FLOAT_EQ(Phase_Pattern(1, 1).Slots.Value[97], 1.0f);    // slot 98
  EXPECT_FLOAT_EQ(Phase_Pattern(1, 1).Slots.Value[106], 10.0f);  // slot 107
  EXPECT_FLOAT_EQ(Phase_Pattern(2, 1).Slots.Value[107], 11.0f);  // slot 108
  EXPECT_FLOAT_EQ(Phase_Pattern(2, 1).Slots.Value[116], 20.0f);  // slot 117
  EXPECT_EQ(Special_Reflections(2, 1, 2).nvk, 1);
  EXPECT_EQ(Special_Reflections(2, 1, 2).l, 1);
  // Four reflections fit in the initial room, so this is the capacity from which the growth below
  // is measured.
  EXPECT_EQ(Special_Reflections.Capacity, 200);

  // A later phase with more reflections than the room grows it, keeping the entries read.
  const std::int64_t memory = Run_Dimensions::Array_Memory;
  Phase_Pattern(2, 1).Nsp_Ref = 250;
  std::string many;
  // These 250 reflections need 1250 slots, within the 1800 of a phase, so the case exercises the
  // growth of the table and not the slot limit.
  for (int j = 0; j < 250; ++j) many += " 2 2 2 0 0 0 0 0 0 0 0 0 0 0\n";
  Phase(2).Special_Ref_Base = 97;
  Phase_Pattern(1, 1).Nsp_Ref = 2;
  Job.Nph = 2;
  ASSERT_TRUE(Read_With(many, [] { Control_File::Read_Special_Reflections(2, 1); }, "many.pcr")) << pcr_test::Report();
  EXPECT_EQ(Special_Reflections.Capacity, 250);
  // Comes from the line "0 1 0 0" of the earlier read, so it holds only if growing the table
  // copied the old entries.
  EXPECT_EQ(Special_Reflections(1, 1, 2).k, 1);
  EXPECT_EQ(Special_Reflections(2, 1, 250).h, 2);
  // Just the added room is counted: from 200 to 250 is 50, and 50 x 2 x 16 = 1600.
  EXPECT_EQ(Run_Dimensions::Array_Memory - memory, std::int64_t(50) * 2 * 16);
}

TEST(ProfileSpecial, PropagationVectorsAndChirality) {
  // k = (0.5, 0, 0) in a P lattice equals -k: no chirality line; Irf 0 becomes -1.
  const auto magnetic = [](const char* letter, int nvk, const char* minus_k) {
    Profile_Job(2, 1);
    Phase(1).Jbt = 1;
    Phase(1).Nvk = nvk;
    Phase(1).Minus_K_Flag = minus_k;
    Phase(1).Phase_Space_Group.Lattice_Letter = letter;
    Phase_Pattern(1, 2).Irf = 2;
  };
  const std::string half = "! Propagation vectors: \n"
                           "   0.5000000   0.0000000   0.0000000          Propagation Vector  1\n"
                           "    0.000000    0.000000    0.000000\n";
  magnetic("P", 1, "N");
  // The line that follows belongs to another section and must not be taken for a chirality line.
  // Twice k is (1,0,0), a reciprocal lattice vector of a P lattice, so k and -k are equivalent.
  ASSERT_TRUE(Read_With(half + "! next section\n", [] { Control_File::Read_Propagation_Vectors(1); }, "half.pcr"));
  EXPECT_FALSE(Phase(1).K_Not_Equiv);
  EXPECT_EQ(Phase_Pattern(1, 1).Irf, -1);
  EXPECT_EQ(Phase_Pattern(1, 2).Irf, 2);
  EXPECT_EQ(Write_With([](int unit) { Control_File::Write_Propagation_Vectors(unit, 1); }, "half.out"), half);

  // k = (0.3, 0, 0) given once with Nvk = 1 is refused.
  magnetic("P", 1, "N");
  // Twice k is (0.6,0,0), which is no lattice vector, so k and -k differ and the single vector
  // with the flag N is an error.
  EXPECT_FALSE(Read_With("0.3 0 0\n0 0 0\n", [] { Control_File::Read_Propagation_Vectors(1); }, "single.pcr"));
  EXPECT_EQ(FindFMT_Status, -2);
  EXPECT_EQ(pcr_test::Report(), "  K is not equivalent to -K and you have provided only a single vector: put Nvk=-1!\n");

  // Given as Nvk = -1 it reads the chiral fractions of both patterns.
  const std::string chiral = "! Propagation vectors: \n"
                             "   0.3000000   0.0000000   0.0000000          Propagation Vector  1\n"
                             "    0.000000    0.000000    0.000000\n"
                             "! Chiral fraction + code\n"
                             "       0.70000      71.00000\n"
                             "       0.50000       0.00000\n";
  // The case is set up as Nvk 1 with the flag Y, the combination that accepts a single vector not
  // equivalent to its negative.
  magnetic("P", 1, "Y");
  ASSERT_TRUE(Read_With(chiral, [] { Control_File::Read_Propagation_Vectors(1); }, "chiral.pcr")) << pcr_test::Report();
  // Header, vector and codewords, then the chirality header and one line for each of the two
  // patterns.
  EXPECT_EQ(FindFMT_Line_Number, 6);
  EXPECT_TRUE(Phase(1).K_Not_Equiv);
  EXPECT_FLOAT_EQ(Phase_Pattern(1, 1).Slots.Value[38], 0.7f);
  Phase(1).Nvk = 2;  // the read doubles the vectors of a phase that lists k only
  EXPECT_EQ(Write_With([](int unit) { Control_File::Write_Propagation_Vectors(unit, 1); }, "chiral.out"), chiral);

  // Without the chirality line the next section's header is read again.
  magnetic("P", 1, "Y");
  // To find out whether a chirality line follows, the reader has to look at the next header. The
  // data line read afterwards must still be the 1 2 3 below it, with nothing lost.
  ASSERT_TRUE(Read_With(
      "0.3 0 0\n0 0 0\n! Soft distance constraints\n 1 2 3\n",
      [] {
        Control_File::Read_Propagation_Vectors(1);
        Control_File::Read_Data_Line("iii");
      },
      "nochiral.pcr"));
  // The vector is the same 0.3 as above, but without chiral fractions the flag is left false.
  EXPECT_FALSE(Phase(1).K_Not_Equiv);
  EXPECT_EQ(Control_File::PCR_Line.substr(0, 5), "1 2 3");

  // A crystal phase reads its vectors and ends there.
  magnetic("P", 1, "N");
  // Set after the helper, which puts Jbt at 1. The vector refused above for the flag N is accepted
  // here, and Irf keeps its 0 instead of becoming -1.
  Phase(1).Jbt = 0;
  ASSERT_TRUE(Read_With("0.3 0 0\n0 0 0\n", [] { Control_File::Read_Propagation_Vectors(1); }, "crystal.pcr"));
  EXPECT_EQ(Phase_Pattern(1, 1).Irf, 0);
}

TEST(ProfileSpecial, OwnErrors) {
  Profile_Job(1, 1);
  Phase(1).Jbt = 4;
  // The TLS slots start after 97, and 97 + 1704 = 1801 is the first count that passes the limit of
  // 1800. The text is empty, so the message shows that the check comes before any line is read.
  Phase(1).Furth = 1704;
  EXPECT_FALSE(Read_With("", [] { Control_File::Read_TLS_Lines(1, 1); }, "tls.pcr"));
  EXPECT_EQ(pcr_test::Report(), " The TLS parameters need slots beyond the 1800 parameters of phase 1\n");
  EXPECT_EQ(FindFMT_Status, 100);

  Profile_Job(1, 1);
  // Three reflections need 15 slots, and 1790 + 15 = 1805 exceeds 1800.
  Phase(1).Special_Ref_Base = 1790;
  Phase_Pattern(1, 1).Nsp_Ref = 3;
  EXPECT_FALSE(Read_With("", [] { Control_File::Read_Special_Reflections(1, 1); }, "sp.pcr"));
  EXPECT_EQ(pcr_test::Report(), " The special reflections need slots beyond the 1800 parameters of phase 1\n");

  Profile_Job(1, 1);
  // One more than the 384 allowed, the smallest count that is refused.
  Phase(1).Nvk = 385;
  EXPECT_FALSE(Read_With("", [] { Control_File::Read_Propagation_Vectors(1); }, "nvk.pcr"));
  EXPECT_EQ(pcr_test::Report(), " More than 384 propagation vectors given for phase 1\n");
}

}  // namespace

}  // namespace profile_cell_test
