/*
 * Checks that parameter names and slots map onto each other in both directions. Hand-written names
 * go through the parser, and their kind, slot, atom, vector, phase and pattern are compared; then
 * jobs are set up, their name lists built and single entries checked by position. The last test
 * joins the two by parsing listed names back to the slots they came from. The tests share the
 * global job state, so they call Fresh_Job first and set phases, atoms and patterns before parsing
 * or counting.
 */
#include "engine/parameters/Parameter_Names.h"
#include "engine/parameters/tests/test_support.h"

#include <gtest/gtest.h>

namespace parse_names_test {

using namespace Parameter_Names;
using namespace Engine_State;
using namespace param_test;

namespace {

// Hands status straight through, so a caller can preset it and see whether the parser wrote it.
Parsed_Name_Type Parse(const std::string& name, int& status) {
  Parsed_Name_Type parsed;
  Parse_Parameter_Name(name, parsed, status);
  return parsed;
}

void Expect_Parsed(const std::string& name, int kind, int slot, int atom, int kvector, int phase, int pattern) {
  // Neither a success nor a failure code, so a parser that left status alone would not pass.
  int status = -7;
  const Parsed_Name_Type p = Parse(name, status);
  EXPECT_EQ(status, 0) << name;
  EXPECT_EQ(p.Name_Kind, kind) << name;
  EXPECT_EQ(p.Name_Slot, slot) << name;
  EXPECT_EQ(p.Name_Atom, atom) << name;
  EXPECT_EQ(p.Name_Kvector, kvector) << name;
  EXPECT_EQ(p.Name_Phase, phase) << name;
  EXPECT_EQ(p.Name_Pattern, pattern) << name;
}

void Expect_Unrecognised(const std::string& name) {
  int status = 0;
  const Parsed_Name_Type p = Parse(name, status);
  EXPECT_EQ(status, 1) << name;
  // A name can fail late, as X_Zr_ph1 does after a good prefix, so the fields are checked to be
  // back at zero and not half filled.
  EXPECT_EQ(p.Name_Kind, 0) << name;
  EXPECT_EQ(p.Name_Slot, 0) << name;
  EXPECT_EQ(p.Name_Phase, 0) << name;
}

}  // namespace

TEST(ParseParameterNames, Examples) {
  Fresh_Job(2, 2);
  Phase(1).Nat = 5;
  Phase(2).Nat = 3;
  const char* labels[] = {"Fe1", "O1", "O12", "Ba", "Rx", "Fe1", "Ti", "Mn"};
  // Atom numbers run on through the phases: phase 1 holds atoms 1 to 5 and phase 2 atoms 6 to 8.
  // Fe1 occurs in both, so the phase suffix decides which atom is meant.
  for (int a = 1; a <= 8; ++a) Atom(a).Atom_Label = labels[a - 1];
  Phase_Pattern(1, 1).Nsp_Ref = 3;
  Expect_Parsed("X_Fe1_ph1", 2, 1, 1, 0, 1, 0);
  // Mn is the third atom of phase 2, hence atom 5 + 3 = 8.
  Expect_Parsed("FF12_Mn_ph2", 2, 30, 8, 0, 2, 0);
  Expect_Parsed("X_O12_ph1", 2, 1, 3, 0, 1, 0);  // not atom O1
  Expect_Parsed("Rx_O1_ph1", 2, 6, 2, 0, 1, 0);  // not an x coordinate
  Expect_Parsed("X_Rx_ph1", 2, 1, 5, 0, 1, 0);
  Expect_Parsed("X_RGB_Ba_ph1", 2, 12, 4, 0, 1, 0);
  Expect_Parsed("Zero_pat2", 1, 1, 0, 0, 0, 2);
  Expect_Parsed("Bck_3_pat2", 1, 17, 0, 0, 0, 2);
  Expect_Parsed("Dtt1t_pat1", 1, 5, 0, 0, 0, 1);
  Expect_Parsed("Lambda_rat_pat1", 1, 13, 0, 0, 0, 1);
  Expect_Parsed("Cell_C_ph2_pat1", 3, 8, 0, 0, 2, 1);
  Expect_Parsed("Scale12_ph1_pat1", 3, 25, 0, 0, 1, 1);
  Expect_Parsed("U-Cagl_ph1_pat1", 3, 3, 0, 0, 1, 1);
  Expect_Parsed("Shf7_ph1_pat1", 3, 70, 0, 0, 1, 1);
  Expect_Parsed("D4_Shf2_ph1_pat1", 3, 71, 0, 0, 1, 1);
  Expect_Parsed("PO_Frac_3_ph1_pat1", 3, 90, 0, 0, 1, 1);
  Expect_Parsed("DUS1_ref2_ph1_pat1", 3, 106, 0, 0, 1, 1);
  // Accepted although the job has two phases, while the atom name X_Fe1_ph3 below is refused.
  Expect_Parsed("Kz_4_ph3", 4, 3, 0, 4, 3, 0);
  Expect_Unrecognised("KX_1_ph1");
  Expect_Unrecognised("Foo_ph1");
  Expect_Unrecognised("X_Fe1_ph17");
  Expect_Unrecognised("X_Fe1_ph3");
  Expect_Unrecognised("X_Zr_ph1");
  Expect_Unrecognised("DHG2_ref1_ph2_pat1");  // phase 2 has no special reflections
  // A number that does not read: the field stays 0 and the status says so.
  int status = 0;
  const Parsed_Name_Type p = Parse("Bck_x_pat1", status);
  // Neither success nor the 1 of an unrecognised name: the kind was found, but its number was not.
  EXPECT_NE(status, 0);
  EXPECT_NE(status, 1);
  EXPECT_EQ(p.Name_Kind, 1);
  EXPECT_EQ(p.Name_Slot, 0);
}

TEST(CountParameterNames, IntegratedIntensityJob) {
  Fresh_Job(1, 1);
  Job.Cry = 2;
  Phase(1).Nat = 3;
  Phase(1).Furth = 2;
  for (int a = 1; a <= 3; ++a) Atom(a).Atom_Label = "A" + std::to_string(a);
  int count = 0;
  Count_Parameter_Names(count);
  // The list is sized for 32 names per atom, 3 * 32 = 96, while count covers just the names in
  // use: five for each of the three atoms, then 19 for the phase.
  ASSERT_EQ(Parameter_Name_List.size(), 96u + 20u + 2u);
  EXPECT_EQ(count, 15 + 19);
  EXPECT_EQ(Parameter_Name_List[0], "X_A1_ph1");
  EXPECT_EQ(Parameter_Name_List[14], "Occ_A3_ph1");
  EXPECT_EQ(Parameter_Name_List[15], "Scale_ph1_pat1");
  EXPECT_EQ(Parameter_Name_List[33], "Strain2_ph1_pat1");
}

TEST(CountParameterNames, ProfileJob) {
  Fresh_Job(1, 1);
  Pattern(1).Nba = -3;
  Phase(1).Nat = 2;
  Phase(1).Nvk = 1;
  Atom(1).N_t = 2;
  Atom(2).N_t = 2;
  Atom(1).Atom_Label = "Fe";
  Atom(2).Atom_Label = "O";
  int count = 0;
  Count_Parameter_Names(count);
  EXPECT_EQ(Pattern_Name_Count[1], 25);
  EXPECT_EQ(Parameter_Name_List.size(), std::size_t(64 + 25 + 1800 + 3));
  // Names in use are packed in the order pattern, atoms, vectors, phase: 25, then 2 * 18, then 3,
  // then 1800. The sums in the index checks below are these block starts.
  EXPECT_EQ(count, 25 + 36 + 3 + 1800);
  EXPECT_EQ(Parameter_Name_List[24], "Bck_11_pat1");
  EXPECT_EQ(Parameter_Name_List[25 + 35], "bet23_O_ph1");
  EXPECT_EQ(Parameter_Name_List[25 + 36 + 2], "Kz_1_ph1");
  EXPECT_EQ(Parameter_Name_List[25 + 36 + 3], "Scale_ph1_pat1");
}

// Every listed name that the name tables cover parses back to the slot it was made for.
TEST(CountParameterNames, ListedNamesParseBack) {
  Fresh_Job(2, 2);
  Pattern(1).Nba = -3;
  Pattern(2).Uni = 1;
  Pattern(2).Nba = 4;
  Phase(1).Nat = 2;
  Phase(1).Nvk = 2;
  Phase(1).Minus_K_Flag = "Y";
  Phase(1).Jbt = 1;
  Atom(1).N_t = 2;
  Atom(1).Atom_Label = "Fe1";
  Atom(2).N_t = 4;
  Atom(2).Atom_Label = "O1";
  Phase(2).Nat = 1;
  Phase(2).Jbt = 4;
  Atom(3).Atom_Label = "Rb";
  Phase(2).Furth = 2;
  Phase(2).Special_Ref_Base = 99;
  Phase(2).Furth_Label[0] = "T11";
  Phase(2).Furth_Label[1] = "L33";
  Phase_Pattern(2, 1).Nsp_Ref = 2;
  Phase_Pattern(1, 2).Irf = 4;
  Phase_Pattern(1, 1).Npr = 7;
  Phase(1).ModS = 101;

  int count = 0;
  Count_Parameter_Names(count);
  ASSERT_GT(count, 0);
  int atom_names = 0, vector_names = 0, phase_names = 0, pattern_names = 0;
  // Walk the list in its order, knowing what each entry was made from.
  std::size_t i = 0;
  auto check = [&](int kind, int slot, int atom, int kvector, int phase, int pattern) {
    // The index advances before any early return, so a skipped entry cannot shift the later ones
    // against their slots.
    const std::string& name = Parameter_Name_List[i++];
    if (name.empty()) return;
    int status = 0;
    Parsed_Name_Type p;
    Parse_Parameter_Name(name, p, status);
    // Names outside the tables (domain fractions, the integrated layout's extras) are left.
    if (status == 1 && kind == 3) return;
    // A fatal failure leaves the lambda only; the walk goes on with the next entry.
    ASSERT_EQ(status, 0) << name;
    EXPECT_EQ(p.Name_Kind, kind) << name;
    EXPECT_EQ(p.Name_Slot, slot) << name;
    EXPECT_EQ(p.Name_Atom, atom) << name;
    EXPECT_EQ(p.Name_Kvector, kvector) << name;
    EXPECT_EQ(p.Name_Phase, phase) << name;
    EXPECT_EQ(p.Name_Pattern, pattern) << name;
    (kind == 1 ? pattern_names : kind == 2 ? atom_names : kind == 3 ? phase_names : vector_names)++;
  };
  for (int f = 1; f <= 2; ++f)
    for (int s = 1; s <= Pattern_Name_Count[std::size_t(f)]; ++s) check(1, s, 0, 0, 0, f);
  // Names per atom, in atom order; the first two atoms belong to phase 1 and the third to phase 2.
  const int slots[] = {18, 32, 15};
  for (int a = 1; a <= 2; ++a)
    for (int s = 1; s <= slots[a - 1]; ++s) check(2, s, a, 0, 1, 0);
  // The vectors of phase 1 stand between its own atoms and those of phase 2, so this loop cannot
  // move.
  for (int k = 1; k <= 2; ++k)
    for (int c = 1; c <= 3; ++c) check(4, c, 0, k, 1, 0);
  for (int s = 1; s <= slots[2]; ++s) check(2, s, 3, 0, 2, 0);
  // The phase block may end before all 4 * 1800 slots are used, so the walk stops at count.
  for (int f = 1; f <= 2; ++f)
    for (int p = 1; p <= 2; ++p)
      for (int s = 1; s <= 1800 && int(i) < count; ++s) check(3, s, 0, 0, p, f);
  EXPECT_EQ(int(i), count);
  EXPECT_EQ(pattern_names, 25 + 17);
  EXPECT_EQ(atom_names, 18 + 32 + 15);
  EXPECT_EQ(vector_names, 6);
  // Unrecognised phase names are skipped above, so this lower bound keeps the test from passing
  // with hardly any of them checked.
  EXPECT_GT(phase_names, 300);
}

}  // namespace parse_names_test
