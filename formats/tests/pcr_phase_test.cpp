// Phases of control files written by hand for these tests: single- and multi-pattern layouts,
// anisotropic atoms, comments, the counters and the failures.
#include "formats/QZTV_Structure_Files.h"
#include "formats/tests/test_support.h"

#include <gtest/gtest.h>

namespace pcr_phase_test {

using namespace QZTV_Structure_Files;
using formats_test::Find_Atom;
using formats_test::Fixture;
using formats_test::Lines_Of;
using Structure = formats_test::Structure;

namespace {

// Clears the error state before reading, so a failure left by an earlier read cannot show up in
// the caller's checks. After it returns, Structure_Files_Error speaks of this read alone. Without
// a phase number the reader gets nullopt, as for the files of which only one phase is wanted.
Structure Read(const std::vector<std::string>& lines, std::optional<int> phase = std::nullopt) {
  Init_Err_Structure_Files();
  Structure s;
  Read_PCR_Phase(lines, int(lines.size()), s.cell, s.spg, s.atoms, std::nullopt, phase);
  return s;
}

}  // namespace

TEST(PCR_Phase, TwoPhasesOfTheSinglePatternLayout) {
  const auto lines = Fixture("two_phases.pcr");
  // Phases are numbered from 1. This fixture holds two, so 1 and 2 are read here and the failure
  // test asks for 3.
  Structure s = Read(lines, 1);
  ASSERT_FALSE(Structure_Files_Error) << Structure_Files_Error_Message;
  EXPECT_FLOAT_EQ(s.cell.Cell_Lengths[2], 13.75f);
  EXPECT_FLOAT_EQ(s.cell.Cell_Angles[2], 120.0f);
  EXPECT_EQ(s.spg.Number, 167);
  // The tensor line of Fe1 and its codes are no atoms.
  ASSERT_EQ(s.atoms.N_Atoms, 2);
  const auto* fe = Find_Atom(s.atoms, "Fe1");
  ASSERT_TRUE(fe);
  EXPECT_EQ(fe->Chem_Symbol, "Fe");
  EXPECT_EQ(fe->Thermal_Type, "aniso");
  EXPECT_EQ(fe->Aniso_Kind, "beta");
  EXPECT_FLOAT_EQ(fe->Aniso[0], 0.001f);
  EXPECT_FLOAT_EQ(fe->Aniso[3], 0.0005f);
  // The multiplicity and the occupancy agree: group 167 has 36 general positions in hexagonal
  // axes, and 12/36 = 0.33333.
  EXPECT_EQ(fe->Mult, 12);
  EXPECT_FLOAT_EQ(fe->Occ, 0.33333f);
  const auto* o = Find_Atom(s.atoms, "O1");
  ASSERT_TRUE(o);
  EXPECT_EQ(o->Chem_Symbol, "O");  // from O2-: the digit is not part of the symbol
  EXPECT_FLOAT_EQ(o->Biso, 0.4f);
  EXPECT_EQ(o->Thermal_Type, "isotr");

  // Phase 2: "!Nat" says 3, but the third atom line has four numbers: two atoms.
  s = Read(lines, 2);
  ASSERT_FALSE(Structure_Files_Error) << Structure_Files_Error_Message;
  EXPECT_FLOAT_EQ(s.cell.Cell_Lengths[0], 4.3f);
  EXPECT_EQ(s.spg.Multiplicity, 192);
  ASSERT_EQ(s.atoms.N_Atoms, 2);
  EXPECT_EQ(s.atoms.Atom[0].Chem_Symbol, "Fe");
  EXPECT_EQ(s.atoms.Atom[1].Label, "O");
}

TEST(PCR_Phase, MultiPatternLayoutCountsFromNph) {
  const Structure s = Read(Fixture("multi.pcr"));
  ASSERT_FALSE(Structure_Files_Error) << Structure_Files_Error_Message;
  EXPECT_EQ(s.spg.Number, 227);
  ASSERT_EQ(s.atoms.N_Atoms, 1);
  EXPECT_EQ(s.atoms.Atom[0].Chem_Symbol, "Si");
  EXPECT_FLOAT_EQ(s.cell.Cell_Lengths[0], 5.431f);
}

TEST(PCR_Phase, Failures) {
  const auto good = Fixture("two_phases.pcr");
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::string message;
  };
  // Takes the line number as an editor counts it, from 1, and changes a copy of the good file.
  // Each case thus breaks one line and keeps the total of 47: edited(10, "!") replaces l[9].
  auto edited = [&](int line, const std::string& text) {
    auto l = good;
    l[std::size_t(line - 1)] = text;
    return l;
  };
  // The messages place the failure in two ways: something not found gives the range searched
  // (1-47, or 1-2 for the two-line text), while a line that cannot be read gives that line.
  const Case cases[] = {
      {"no phase count", Lines_Of("title\n! nothing\n"),
       " No Phase information was found in this PCR file. Please, check it!  (file: c.pcr, lines: 1-2)"},
      {"phases not found", edited(10, "!"), " Locating Phases failed in this PCR. Please, check it! (file: c.pcr, lines: 1-47)"},
      {"five cell numbers", edited(28, "   5.034   5.034  13.75  90.0  90.0  # comment"),
       " => Problems reading Cell Parameters on PCR file  (file: c.pcr, line: 28)"},
      {"blank group", edited(17, "                         <--Space group symbol"),
       " => Problems reading Space group on PCR file  (file: c.pcr, line: 17)"},
  };
  for (const Case& c : cases) {
    // The source name is set outside Read, whose reset of the error state leaves it alone, as the
    // "file: c.pcr" in the messages shows. It is cleared right after, so the phase 3 message
    // further down carries lines but no file.
    Structure_Files_Source = "c.pcr";
    Read(c.lines);
    Structure_Files_Source.clear();
    EXPECT_TRUE(Structure_Files_Error) << c.name;
    EXPECT_EQ(Structure_Files_Error_Message, c.message) << c.name;
  }
  Read(good, 3);
  EXPECT_EQ(Structure_Files_Error_Message, " => The phase 3 is not in this PCR file (it holds 2) (lines: 1-47)");
  // A phase without "!Nat" has no atoms and no error.
  const Structure s = Read(edited(14, "!"));
  EXPECT_FALSE(Structure_Files_Error) << Structure_Files_Error_Message;
  EXPECT_EQ(s.atoms.N_Atoms, 0);
}

TEST(PCR_Phase, CountersByFileKind) {
  int n = 0;
  std::vector<std::string> names;
  std::vector<std::array<int, 2>> ranges;
  Count_PCR_Phases(std::string(TESTDATA_DIR) + "/two_phases.pcr", n, names, ranges);
  ASSERT_FALSE(Structure_Files_Error) << Structure_Files_Error_Message;
  ASSERT_EQ(n, 2);
  EXPECT_EQ(names[0], "Hematite");
  EXPECT_EQ(names[1], "Wustite");
  EXPECT_EQ(ranges[0], (std::array<int, 2>{12, 32}));
  EXPECT_EQ(ranges[1], (std::array<int, 2>{33, 47}));

  // The same n, names and ranges serve all these calls, so each successful count must replace what
  // the one before left: n goes from 2 here to 1 for the next file.
  Count_File_Phases(std::string(TESTDATA_DIR) + "/blocks.cif", n, names, ranges);
  EXPECT_EQ(n, 2);
  const std::string pcr = std::string(TESTDATA_DIR) + "/multi.pcr";
  const auto bytes = formats_test::Read_Bytes(pcr);
  // A byte copy under a mixed-case name: the kind must be found from ".Pcr" just as from ".pcr".
  const std::string mixed = formats_test::Write_File("Multi.Pcr", std::string(bytes.begin(), bytes.end()));
  Count_File_Phases(mixed, n, names, ranges);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(names[0], "Silicon");
  Count_File_Phases("phases.dat", n, names, ranges);
  EXPECT_EQ(Structure_Files_Error_Message, "Extension for this file not valid!");
  Count_File_Phases("phases", n, names, ranges);
  EXPECT_EQ(Structure_Files_Error_Message, "No extension was found in the name of the file!");
}

TEST(PCR_Phase, TruncatedFilesDoNotCrash) {
  const auto good = Fixture("two_phases.pcr");
  // The bounds take in both ends: n = 0 gives the reader no lines at all, and n = good.size() the
  // whole file.
  for (std::size_t n = 0; n <= good.size(); ++n) {
    const std::vector<std::string> cut(good.begin(), good.begin() + long(n));
    for (int phase : {1, 2}) {
      const Structure s = Read(cut, phase);
      // A cut file may fail or may give fewer atoms, and either passes. It may not give more than
      // the two atoms each phase holds when whole.
      EXPECT_LE(s.atoms.N_Atoms, 2) << n;
      if (Structure_Files_Error) {
        // "line" is found in both "line:" and "lines:", so any message that gives a place passes.
        EXPECT_NE(Structure_Files_Error_Message.find("line"), std::string::npos) << n;
      }
    }
  }
}

}  // namespace pcr_phase_test
