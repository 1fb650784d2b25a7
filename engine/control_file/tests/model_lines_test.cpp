// Model lines of the profile block (hkl-dependent shifts, size and strain models) over every
// row of the committed model tables, hand-written blocks in the writer's layout, and a whole
// pattern block of a cubic phase read, closed and written back.
#include "engine/control_file/Profile_Block.h"
#include "engine/control_file/tests/section_io.h"
#include "engine/parameters/Symmetry_Constraints.h"

#include <gtest/gtest.h>

#include <set>

namespace model_lines_test {

namespace {

using namespace Engine_State;
using QZTV_Strings::FindFMT_Line_Number;
using QZTV_Strings::FindFMT_Status;

void Model_Job(int str, int size_model, int strain_model, int npr = 5) {
  pcr_test::Fresh_Job(1, true);
  Job.Nph = 1;
  Job.Cry = 0;
  Phase(1) = Phase_Record{};
  Phase_Pattern(1, 1) = Phase_Pattern_Record{};
  Phase(1).Str = str;
  Phase(1).Size_Model = size_model;
  Phase(1).IstrainModel = strain_model;
  Phase_Pattern(1, 1).Npr = npr;
  Phase_Pattern(1, 1).Phase_Contrib = 1;
  Pattern(1).Uni = 0;
  Pattern(1).Nor = 0;
  Pattern(1).Res = 0;
  Pattern(1).Ratio_Negative = 0;
  Pattern(1).Vary_Present = Pattern(1).Fix_Present = false;
  for (int n = 1; n <= Engine_Limits::NPHT; ++n) Engine_State::Phase(n).Phase_Cell_Stored = false;
}

void Read_Models() {
  Control_File::Read_Anisotropic_Shift_Lines(1, 1);
  if (FindFMT_Status == 0) Control_File::Read_Size_Lines(1, 1);
  if (FindFMT_Status == 0) Control_File::Read_Strain_Lines(1, 1);
}
void Write_Models(int unit) {
  Control_File::Write_Anisotropic_Shift_Lines(unit, 1, 1);
  Control_File::Write_Size_Lines(unit, 1, 1);
  Control_File::Write_Strain_Lines(unit, 1, 1);
}

// Selects the model of a table row.
void Select(const std::string& table, int key, bool negative_size = false) {
  if (table == "shift") {
    Model_Job(0, 0, 0);
    Phase(1).Sol = 1;
    Phase(1).ModS = key;
  } else if (table == "size") {
    Model_Job(0, negative_size ? -key : key, 0);
  } else {
    Model_Job(table == "harmonic" ? 4 : 1, 0, key);
  }
}

TEST(ModelLines, EveryTableRowReadsBackWhatItWrites) {
  std::set<std::pair<std::string, int>> models;
  for (const auto& g : Control_File::Profile_Model_Groups) models.insert({g.table, g.key});
  EXPECT_EQ(models.size(), 15u + 8u + 15u + 15u);
  for (const auto& [table, key] : models) {
    for (bool negative : {false, true}) {
      if (negative && table != "size") continue;
      SCOPED_TRACE(table + " " + std::to_string(key) + (negative ? " negative" : ""));
      Select(table, key, negative);
      const auto groups = Control_File::Model_Groups(table, key);
      auto& s = Phase_Pattern(1, 1).Slots;
      std::string expected_headers;
      for (const auto* g : groups) {
        expected_headers += std::string(g->header) + "\n";
        for (int k = 0; k < g->written; ++k) {
          const int slot = g->first_slot + k;
          s.Value[std::size_t(slot - 1)] = 0.01f * float(slot);
          s.Mult[std::size_t(slot - 1)] = float(10 * slot + 1);
        }
      }
      const std::string first = pcr_test::Write_With(Write_Models, "models.out");
      std::string headers;
      for (std::size_t at = 0; at < first.size();) {
        const std::size_t end = first.find('\n', at);
        if (first[at] == '!') headers += first.substr(at, end - at + 1);
        at = end + 1;
      }
      EXPECT_EQ(headers, expected_headers);
      EXPECT_EQ(int(std::count(first.begin(), first.end(), '\n')), 3 * int(groups.size()));
      Select(table, key, negative);
      ASSERT_TRUE(pcr_test::Read_With(first, Read_Models, "models.pcr")) << pcr_test::Report();
      for (const auto* g : groups)
        for (int k = 0; k < g->read_fields; ++k) {
          const int slot = g->first_slot + k;
          const bool written = k < g->written;
          EXPECT_FLOAT_EQ(s.Value[std::size_t(slot - 1)], written ? 0.01f * float(slot) : 0.0f) << slot;
          EXPECT_FLOAT_EQ(s.Mult[std::size_t(slot - 1)], written ? float(10 * slot + 1) : 0.0f) << slot;
        }
      EXPECT_EQ(pcr_test::Write_With(Write_Models, "models2.out"), first);
    }
  }
}

TEST(ModelLines, HandWrittenBlocks) {
  // Cubic shifts: one value, one codeword, two values, two codewords after the headers.
  Select("shift", 113);
  ASSERT_TRUE(pcr_test::Read_With("!   D2_200     (Laue: m3)\n  0.5\n 11\n!   D4_400      D4_220    \n 0.1 0.2\n 21 0\n",
                                  Read_Models, "m3.pcr"));
  EXPECT_EQ(FindFMT_Line_Number, 6);
  EXPECT_FLOAT_EQ(Phase_Pattern(1, 1).Slots.Value[70], 0.2f);  // D4_220, slot 71
  EXPECT_EQ(pcr_test::Write_With(Write_Models, "m3.out"),
            "!   D2_200     (Laue: m3)\n     0.50000\n       11.00\n!   D4_400      D4_220    \n"
            "     0.10000     0.20000\n       21.00        0.00\n");
  // No coefficients for these shift models.
  for (int mods : {0, 2, 100}) {
    Select("shift", mods);
    EXPECT_EQ(pcr_test::Write_With(Write_Models, "none.out"), "");
  }

  // Harmonic strain of the triclinic class: the second value line holds Y22- alone.
  Select("harmonic", 1);
  ASSERT_TRUE(pcr_test::Read_With(" 1 2 3 4 5\n 0 0 0 0 0\n 6\n 61\n", Read_Models, "y1.pcr"));
  EXPECT_FLOAT_EQ(Phase_Pattern(1, 1).Slots.Value[22], 6.0f);   // slot 23
  EXPECT_FLOAT_EQ(Phase_Pattern(1, 1).Slots.Mult[22], 61.0f);
  // Cubic quartic form: two values set slots 18 and 19 and clear 20 to 22.
  Select("quartic", 13);
  Phase_Pattern(1, 1).Slots.Value[21] = 9.0f;
  ASSERT_TRUE(pcr_test::Read_With(" 0.1 0.2\n 0 0\n", Read_Models, "s13.pcr"));
  EXPECT_EQ(Phase_Pattern(1, 1).Slots.Value[21], 0.0f);
  EXPECT_FLOAT_EQ(Phase_Pattern(1, 1).Slots.Value[18], 0.2f);

  // Str -1 with model 3: the quadratic size pair comes first; Str 3 with size model 30 reads
  // the quadratic pair twice, the second wins.
  Model_Job(-1, 0, 3);
  ASSERT_TRUE(pcr_test::Read_With(" 1 2 3 4 5 6\n 0 0 0 0 0 0\n 7 8 9 10 11 12\n 0 0 0 0 0 0\n", Read_Models, "m1.pcr"));
  EXPECT_EQ(Phase_Pattern(1, 1).Slots.Value[55], 6.0f);  // slot 56
  EXPECT_EQ(Phase_Pattern(1, 1).Slots.Value[22], 12.0f);  // slot 23
  Model_Job(3, 30, 0);
  std::string six;
  for (int pair = 1; pair <= 4; ++pair) six += " " + std::to_string(pair) + " 0 0 0 0 0\n 0 0 0 0 0 0\n";
  ASSERT_TRUE(pcr_test::Read_With(six, Read_Models, "str3.pcr"));
  EXPECT_EQ(Phase_Pattern(1, 1).Slots.Value[50], 2.0f);
  EXPECT_EQ(Phase_Pattern(1, 1).Slots.Value[26], 4.0f);  // slot 27

  // Str 0: model 8 has no line, model 9 its five additional parameters, model 7 its axis.
  Model_Job(0, 0, 8);
  EXPECT_EQ(pcr_test::Write_With(Write_Models, "m8.out"), "");
  Model_Job(0, 0, 7);
  Phase(1).Microstrain_Axis = {0, 0, 1, 0};
  EXPECT_EQ(pcr_test::Write_With(Write_Models, "m7.out"), "  0.0000  0.0000  1.0000             Axial vector for microstrains\n");
  // The Lorentzian strain follows with Npr 7, not with Npr 5; with model 0 it is neither read
  // nor written.
  Model_Job(1, 0, 13, 7);
  ASSERT_TRUE(pcr_test::Read_With(" 0.1 0.2\n 0 0\n 0.05 31\n", Read_Models, "lor.pcr"));
  EXPECT_FLOAT_EQ(Phase_Pattern(1, 1).Slots.Value[32], 0.05f);
  Model_Job(1, 0, 0, 7);
  EXPECT_EQ(pcr_test::Write_With(Write_Models, "lor0.out").find("Lorentzian"), std::string::npos);

  // Size: a needle axis, selective broadening (conditions with n1 = n2 = n3 = 0 counted),
  // and a model beyond the tables that still has its pair of six coefficients.
  Model_Job(0, -1, 0);
  ASSERT_TRUE(pcr_test::Read_With("  0.0 0.0 1.0  Platelet-Needle vector (Size)\n", Read_Models, "needle.pcr"));
  EXPECT_EQ(pcr_test::Write_With(Write_Models, "needle.out"), "  0.0000  0.0000  1.0000             Platelet-Needle vector (Size)\n");
  const std::string selective = "! Selective Size-Broadening:\n"
                                "! hkl cond.      (n1.h + n2.k + n3.l=n n4 +/- n5)   Size-par      Code\n"
                                "  1  0  0       1.00   0.00   0.00   2.00   0.00     0.50000    41.000\n"
                                "  0  0  1       0.00   0.00   0.00   1.00   0.00     1.25000     0.000\n";
  Model_Job(0, -2, 0);
  ASSERT_TRUE(pcr_test::Read_With(selective, Read_Models, "sel.pcr"));
  EXPECT_EQ(Phase(1).Selective_Size_Zero_Count, 1);
  EXPECT_FLOAT_EQ(Phase_Pattern(1, 1).Slots.Value[51], 1.25f);  // slot 52
  EXPECT_EQ(pcr_test::Write_With(Write_Models, "sel.out"), selective);
  Model_Job(0, 25, 0);
  ASSERT_TRUE(pcr_test::Read_With(" 1 2 3 4 5 6\n 0 0 0 0 0 0\n", Read_Models, "s25.pcr"));
  const std::string s25 = pcr_test::Write_With(Write_Models, "s25.out");
  Model_Job(0, 25, 0);
  ASSERT_TRUE(pcr_test::Read_With(s25, Read_Models, "s25b.pcr"));
  EXPECT_EQ(Phase_Pattern(1, 1).Slots.Value[55], 6.0f);
  // With Str 2 the size lines are neither read nor written.
  Model_Job(2, 17, 0);
  EXPECT_EQ(pcr_test::Write_With([](int unit) { Control_File::Write_Size_Lines(unit, 1, 1); }, "str2.out"), "");
}

TEST(ModelLines, WholeCubicBlock) {
  const std::string expected = pcr_test::File_Text(pcr_test::Fixture("profile_block_cubic.pcr"));
  std::string text = expected;
  for (int pass = 1; pass <= 2; ++pass) {
    Model_Job(1, 0, 0, 7);
    Phase(1).Sol = 1;
    Phase(1).Phase_Laue_Class = 14;
    ASSERT_TRUE(pcr_test::Read_With(text, [] { Control_File::Read_Phase_Profile_Block(1); }, "cubic.pcr"))
        << pcr_test::Report();
    EXPECT_EQ(FindFMT_Line_Number, 30);
    EXPECT_EQ(Phase(1).IstrainModel, 13);
    EXPECT_EQ(Phase(1).Size_Model, 17);
    EXPECT_EQ(Phase(1).ModS, 114);
    EXPECT_NEAR(Phase_Pattern(1, 1).Slots.Value[5], 1.0 / (5.431 * 5.431), 1e-7);  // A of the reciprocal form
    text = pcr_test::Write_With([](int unit) { Control_File::Write_Phase_Profile_Block(unit, 1); }, "cubic.out");
    EXPECT_EQ(text, expected) << "pass " << pass;
  }
}

}  // namespace

}  // namespace model_lines_test
