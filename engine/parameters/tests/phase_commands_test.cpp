/*
 * Checks how VARY, FIX, SAME and DLIM commands are read and what they do to an atom's codewords.
 * Keywords from a phase's name line or its command lines are gathered in a Phase_Command_Settings,
 * which the apply functions then use atom by atom. A codeword is ten times the parameter number
 * plus a multiplier, and new numbers are drawn from the shared Maximum_Lcode, so the tests set
 * that counter where they expect exact numbers.
 */
#include "engine/parameters/Symmetry_Constraints.h"
#include "engine/parameters/tests/test_support.h"
#include "engine/services/Run_IO.h"
#include "platform/tests/scratch.h"
#include "platform/units.h"

#include <gtest/gtest.h>

namespace phase_commands_test {

using namespace Refinement_Codes;
using namespace Engine_State;
using namespace param_test;

namespace {

// Screen lines go to a scratch file while the test runs.
struct Screen_Capture {
  std::string file = test_scratch::Path("screen.txt");
  Screen_Capture() {
    platform::Open_Unit(77, file);
    Run_IO::Screen_Unit = 77;
  }
  // Ends the capture: the unit is closed before the file is read, and later screen lines go to
  // unit 6 again.
  std::string Text() {
    platform::Close_Unit(77);
    Run_IO::Screen_Unit = 6;
    return param_test::Read_File(file);
  }
  // Covers a test that leaves before calling Text, so that Screen_Unit does not stay on 77 for the
  // tests after it.
  ~Screen_Capture() {
    if (Run_IO::Screen_Unit == 77) Text();
  }
};

Phase_Command_Settings Name_Line(const std::string& name) {
  Phase_Command_Settings s;
  Read_Name_Line_Keywords(name, s);
  return s;
}

// Takes the lines by value because Read_Command_Line may change the text it reads; one settings
// object collects the results of all lines.
Phase_Command_Settings Command_Lines(std::vector<std::string> lines) {
  Phase_Command_Settings s;
  for (std::string& line : lines) Read_Command_Line(1, line, s);
  return s;
}

}  // namespace

TEST(PhaseCommands, NameLineKeywords) {
  Fresh_Job(1, 1);
  Phase_Command_Settings s = Name_Line("Fe2O3 hematite   VARY xyz 0.5");
  EXPECT_TRUE(s.Vary_Xyz);
  EXPECT_EQ(s.Xyz_Multiplier, 0.5f);
  s = Name_Line("Fe2O3 VARY xyz abc b 2.0 cell");
  // The word after xyz is abc and not a number, so the multiplier is 1.0.
  EXPECT_EQ(s.Xyz_Multiplier, 1.0f);
  EXPECT_TRUE(s.Vary_B);
  EXPECT_EQ(s.B_Multiplier, 2.0f);
  EXPECT_TRUE(s.Vary_Cell);
  // FIX before VARY leaves the VARY section empty; everything after FIX fixes.
  s = Name_Line("Fe2O3 FIX cell VARY xyz mxmymz b");
  EXPECT_FALSE(s.Vary_Xyz);
  EXPECT_FALSE(s.Vary_B);
  EXPECT_TRUE(s.Fix_Cell);
  EXPECT_TRUE(s.Fix_Xyz);
  EXPECT_TRUE(s.Fix_Mxmymz);
  EXPECT_TRUE(s.Fix_B);
  // A b inside a word is no keyword.
  s = Name_Line("Nb2O5 VARY xyz_Nb1 FIX xyz_Nb1");
  EXPECT_FALSE(s.Vary_B);
  EXPECT_FALSE(s.Fix_B);
}

TEST(PhaseCommands, CommandLines) {
  Fresh_Job(1, 1);
  Phase_Command_Settings s = Command_Lines({"VARY xyz_O1 xyz_O2", "  VARY x_Fe1  z_Fe2 b_Oxygen12 mxmymz 0.2"});
  EXPECT_FALSE(s.Vary_Xyz);
  EXPECT_EQ(s.Vary_Labels.Xyz, (std::vector<std::string>{"O1", "O2"}));
  EXPECT_EQ(s.Vary_Labels.X, (std::vector<std::string>{"Fe1"}));
  EXPECT_EQ(s.Vary_Labels.Z, (std::vector<std::string>{"Fe2"}));
  // Labels are cut to six characters, so Oxygen12 becomes Oxygen; Fe1 above is short enough to
  // keep its digit.
  EXPECT_EQ(s.Vary_Labels.B, (std::vector<std::string>{"Oxygen"}));
  EXPECT_TRUE(s.Vary_Mxmymz);
  EXPECT_EQ(s.Mxmymz_Multiplier, 0.2f);
  s = Command_Lines({"VARY xyz_O1 xyz 0.3", "VARY xyz_Nb1 b_Nb1"});
  // The labelled xyz_O1 on the same line keeps the plain xyz 0.3 from freeing every atom.
  EXPECT_FALSE(s.Vary_Xyz);
  EXPECT_FALSE(s.Vary_B);
  s = Command_Lines({"FIX b", "FIX b_Fe1 xyz cell"});
  EXPECT_TRUE(s.Fix_B);
  EXPECT_TRUE(s.Fix_Xyz);
  EXPECT_TRUE(s.Fix_Cell);
  EXPECT_EQ(s.Fix_Labels.B, (std::vector<std::string>{"Fe1"}));

  // Capacities: 48 labels in a list, 10 fixed types.
  std::string many = "VARY";
  for (int i = 0; i < 60; ++i) many += " x_A" + std::to_string(i);
  std::string fixes = "FIX_   ";
  for (int i = 0; i < 12; ++i) fixes += " T" + std::to_string(i);
  s = Command_Lines({many, many, fixes});
  // The two lines offer 120 labels and the third 12 types; what exceeds the capacity is dropped.
  EXPECT_EQ(s.Vary_Labels.X.size(), 48u);
  EXPECT_EQ(s.Fixed_Types.size(), 10u);
}

TEST(PhaseCommands, SameLines) {
  Fresh_Job(1, 1);
  Maximum_Lcode = 7;
  Phase_Command_Settings s;
  std::string first = "SAME     O -0.5 Fe 0.3 Mn";
  std::string second = "SAME     O2- -0.5 Fe 0.3 Mn x";
  Read_Command_Line(1, first, s);
  // Only a type followed by a value takes a number: O and Fe take 8 and 9, the last Mn none.
  EXPECT_EQ(Maximum_Lcode, 9);
  Read_Command_Line(1, second, s);
  EXPECT_EQ(Maximum_Lcode, 12);
  // The second line replaces the numbers of the first, but 8 and 9 stay used up.
  EXPECT_EQ(s.Same_Numbers, (std::vector<int>{10, 11, 12}));
  // The minus sign of the value is blanked in the caller's string, while the one that belongs to
  // the type O2- stays.
  EXPECT_EQ(first, "SAME     O  0.5 Fe 0.3 Mn");
  EXPECT_EQ(second, "SAME     O2-  0.5 Fe 0.3 Mn x");

  Phase(1).Nat = 4;
  const char* types[] = {"O2-", "Fe", "Mn", "Co"};
  for (int a = 1; a <= 4; ++a) {
    Atom(a).Typ = types[a - 1];
    Atom_Val(a, 4) = 0.7f;
    Apply_Phase_Commands(s, a);
  }
  // Number 10 with multiplier 1 gives 10 * 10 + 1 = 101. Atoms are matched by type, so Co, which
  // the line does not name, keeps code 0.
  EXPECT_EQ(Atom_Code(1, 4), 101.0f);
  EXPECT_EQ(Atom_Val(1, 4), 0.5f);
  EXPECT_EQ(Atom_Code(2, 4), 111.0f);
  EXPECT_EQ(Atom_Val(2, 4), 0.7f);
  EXPECT_EQ(Atom_Code(3, 4), 121.0f);  // a value that is not a number counts as 1.0
  EXPECT_EQ(Atom_Val(3, 4), 0.7f);
  EXPECT_EQ(Atom_Code(4, 4), 0.0f);
}

TEST(PhaseCommands, AtomEffects) {
  Fresh_Job(1, 1);
  Phase(1).Nat = 4;
  const char* labels[] = {"O1", "Fe1", "Fe2", "Mn1"};
  for (int a = 1; a <= 4; ++a) Atom(a).Atom_Label = labels[a - 1];
  Atom(2).N_t = 2;
  Atom(4).N_t = 1;
  Atom(4).Typ = "MN";
  Atom_Code(1, 2) = 31.0f;
  Phase_Command_Settings s;
  for (std::string line : {"VARY xyz 0.5 mxmymz 0.25", "VARY z_O1 b_Fe1", "FIX b_Fe2 y_Fe2", "FIX_   MN"})
    Read_Command_Line(1, line, s);
  // Set after the lines are read, so the next number handed out is 41.
  Maximum_Lcode = 40;
  for (int a = 1; a <= 4; ++a) {
    Apply_Vary_B(s, a);
    Apply_Phase_Commands(s, a);
  }
  // A bare multiplier below 10 carries no parameter number yet.
  EXPECT_EQ(Atom_Code(1, 1), 0.5f);
  EXPECT_EQ(Atom_Code(1, 2), 31.0f);  // not free
  EXPECT_EQ(Atom_Code(1, 3), 1.0f);   // the label list comes before VARY xyz
  // Fe1 is anisotropic, so its six betas are freed, each with its own number: slot 13 gets 41 and
  // code 411, slot 18 gets 46 and code 461.
  for (int k = 13; k <= 18; ++k) EXPECT_EQ(Atom_Code(2, k), 10.0f * float(40 + k - 12) + 1.0f) << k;
  EXPECT_EQ(Maximum_Lcode, 46);
  EXPECT_EQ(Atom_Code(3, 1), 0.5f);
  // FIX y_Fe2 wins over the phase-wide VARY xyz, while x of the same atom stays free.
  EXPECT_EQ(Atom_Code(3, 2), 0.0f);
  for (int k : {1, 4, 6, 7, 8}) EXPECT_EQ(Atom_Code(4, k), 0.0f) << "fixed type";
}

TEST(PhaseCommands, DlimKeywords) {
  Fresh_Job(2, 1);
  Screen_Capture screen;
  Read_Dlim_Keywords(1, "Phase DLIM 2 0.8 DLIM 1 1.5", false);
  Read_Dlim_Keywords(1, "DLIM 0 0.4", true);
  Read_Dlim_Keywords(1, "DLIM 3 0.4", true);
  Read_Dlim_Keywords(1, "DLIM x", true);
  // One line may hold several pairs of pattern number and limit. Patterns 0 and 3 lie outside the
  // job's 1 to 2, so they are echoed with a warning.
  EXPECT_EQ(Phase_Pattern(1, 2).Phase_Dlim, 0.8f);
  EXPECT_EQ(Phase_Pattern(1, 1).Phase_Dlim, 1.5f);
  const std::string text = screen.Text();
  EXPECT_NE(text.find(" Values of n_pat and dlim:   2   0.800\n"), std::string::npos) << text;
  // Echo and warning are searched as one string, which ties the warning to this very pair.
  EXPECT_NE(text.find(" Values of n_pat and dlim:   0   0.400\n => W A R N I N G: Dlim not applied!\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(" Values of n_pat and dlim:   3   0.400\n => W A R N I N G: Dlim not applied!\n"),
            std::string::npos)
      << text;
}

}  // namespace phase_commands_test
