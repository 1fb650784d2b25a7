// Atom labels and the soft constraints of a phase.
#include "engine/control_file/tests/test_support.h"

#include <gtest/gtest.h>

namespace atom_lines_test {

namespace {

using namespace Engine_State;
using QZTV_Strings::FindFMT_Line_Number;
using QZTV_Strings::FindFMT_Status;

// One own error of a layout reader: its report line, status 100 and the line it names.
void Expect_Own_Error(void (*set_up)(), void (*read)(int), const std::string& text, const std::string& report, int line) {
  set_up();
  Phase(1).Nat = 1;
  pcr_test::Open_Text(text, "own_error.pcr");
  read(1);
  platform::Close_Unit(Control_File::Control_Unit);
  EXPECT_EQ(FindFMT_Status, 100) << report;
  EXPECT_EQ(pcr_test::Report(), report);
  EXPECT_EQ(FindFMT_Line_Number, line) << report;
}

TEST(AtomLabels, DigitTests) {
  const struct {
    const char* label;
    bool number_is_one;
  } numbers[] = {{"O1", true},   {"O1    more", true}, {"O12", false}, {"O2", false},  {"O", false},
                 {"Fe1", true},  {"Fe10", false},      {"C-1", true},  {"C1A", false}, {"C1,xy", true},
                 {"O01", true},  {"", false},          {"1", false},   {"Fe1   ", true}};
  for (const auto& c : numbers) EXPECT_EQ(Control_File::Label_Number_Is_One(c.label), c.number_is_one) << c.label;
  const struct {
    const char* label;
    bool no_digit;
  } digits[] = {{"Ph", true}, {"CENTRE", true}, {"C1", false}, {"Ph0a9", false}, {"      ", true}, {"O0", true}};
  for (const auto& c : digits) EXPECT_EQ(Control_File::Label_Has_No_Digit(c.label), c.no_digit) << c.label;
}

// A phase of three atoms with its constraint counts.
void Phase_With_Atoms(int dis, int ang, int mom) {
  pcr_test::Fresh_Job(1, true);
  Job.Nph = 2;
  Phase(1).Nat = 2;  // the atoms of an earlier phase come first
  Atom(1).Atom_Label = "O1";
  Atom(2).Atom_Label = "Fe1";
  auto& ph = Phase(2);
  ph.Nat = 3;
  ph.Dis = dis;
  ph.Ang = ang;
  ph.Mom = mom;
  Atom(3).Atom_Label = "O1";
  Atom(4).Atom_Label = "Fe1";
  Atom(5).Atom_Label = "O2";
}

TEST(SoftConstraints, RoundTripAndAtomSearch) {
  const std::string expected = pcr_test::File_Text(pcr_test::Fixture("soft_constraints.pcr"));
  for (int pass = 1; pass <= 2; ++pass) {
    Phase_With_Atoms(2, 1, 1);
    pcr_test::Open_Control(pass == 1 ? pcr_test::Fixture("soft_constraints.pcr") : test_scratch::Path("soft1.pcr"));
    Control_File::Read_Soft_Constraints(2);
    platform::Close_Unit(Control_File::Control_Unit);
    ASSERT_EQ(FindFMT_Status, 0) << pcr_test::Report();
    EXPECT_EQ(FindFMT_Line_Number, 7);
    const std::string path = test_scratch::Path("soft" + std::to_string(pass) + ".pcr");
    platform::Open_Options options;
    options.status = platform::File_Status::Replace;
    ASSERT_EQ(platform::Open_Unit(19, path, options), 0);
    Control_File::Write_Soft_Constraints(19, 2);
    platform::Close_Unit(19);
    EXPECT_EQ(pcr_test::File_Text(path), expected);
  }
  const auto& ph = Phase(2);
  // The labels in either order find the same atoms of the phase.
  EXPECT_EQ(ph.Distance_Constraints[0].Atoms, (std::array<int, 2>{3, 4}));
  EXPECT_EQ(ph.Distance_Constraints[1].Atoms, (std::array<int, 2>{4, 3}));
  EXPECT_EQ(ph.Distance_Constraints[1].Sym_Op, -2);
  EXPECT_EQ(ph.Angle_Constraints[0].Atoms, (std::array<int, 3>{3, 4, 5}));
  EXPECT_EQ(ph.Angle_Constraints[0].Translation[0][2], 0.5f);
  EXPECT_EQ(ph.Moment_Constraints[0].Moment, 4.5f);
}

TEST(SoftConstraints, RepairsAndLimits) {
  // A Sigma above 0 but below 1e-8 becomes 1e-5 for a distance, below 1e-7 1e-4 for an angle;
  // a label that no atom has keeps the atom number 0; both labels may name one atom.
  Phase_With_Atoms(2, 1, 0);
  pcr_test::Open_Text("O1 O2 1 0 0 0 2.0 1e-9\nFe1 Fe1 1 0 0 0 0 0.1\nO1 Fe1 Cl1 1 1 0 0 0 0 0 0 90 1e-8\n", "soft.pcr");
  Control_File::Read_Soft_Constraints(2);
  platform::Close_Unit(Control_File::Control_Unit);
  ASSERT_EQ(FindFMT_Status, 0) << pcr_test::Report();
  const auto& ph = Phase(2);
  EXPECT_EQ(ph.Distance_Constraints[0].Sigma, 1.0e-5f);
  EXPECT_EQ(ph.Distance_Constraints[1].Atoms, (std::array<int, 2>{4, 4}));
  EXPECT_EQ(ph.Angle_Constraints[0].Sigma, 1.0e-4f);
  EXPECT_EQ(ph.Angle_Constraints[0].Atoms, (std::array<int, 3>{3, 4, 0}));

  const struct {
    int dis, ang, mom;
    std::string text;
    const char* report;
    int status, line;
  } errors[] = {
      {501, 0, 0, "", " Too many soft constraints (at most 500 of each kind) in Phase:   2\n", 100, 0},
      {0, 1, 0, "O1 Fe1 OOOOO 1 1 0 0 0 0 0 0 90 1\n", nullptr, 0, 1},  // a label of 5 characters on an angle line
      // An operator that is no row of the table (the most negative integer has no absolute
      // value) and a Sigma of 0 or below are refused at their line, never left out of the cycles
      // or given the heaviest weight.
      {2, 0, 0, "O1 O2 1 0 0 0 2.0 0.1\nO1 O2 -2147483648 0 0 0 2.0 0.1\n",
       " Distance constraint 2 of phase 2: the operator -2147483648 names no operator (1 to 36, or -1 to -36 with the inversion)\n",
       100, 2},
      {1, 0, 0, "O1 O2 0 0 0 0 2.0 0.1\n",
       " Distance constraint 1 of phase 2: the operator 0 names no operator (1 to 36, or -1 to -36 with the inversion)\n", 100, 1},
      {1, 0, 0, "O1 O2 37 0 0 0 2.0 0.1\n",
       " Distance constraint 1 of phase 2: the operator 37 names no operator (1 to 36, or -1 to -36 with the inversion)\n", 100, 1},
      {1, 0, 0, "O1 O2 -37 0 0 0 2.0 0.1\n",
       " Distance constraint 1 of phase 2: the operator -37 names no operator (1 to 36, or -1 to -36 with the inversion)\n", 100, 1},
      {1, 0, 0, "O1 O2 -36 0 0 0 2.0 0.0\n", " Distance constraint 1 of phase 2: the standard deviation Sigma must be above 0, not 0.00000\n",
       100, 1},
      {0, 1, 0, "O1 Fe1 Cl1 1 2147483647 0 0 0 0 0 0 90 1\n",
       " Angle constraint 1 of phase 2: the operator 2147483647 names no operator (1 to 36, or -1 to -36 with the inversion)\n", 100, 1},
      {0, 1, 0, "O1 Fe1 Cl1 36 -36 0 0 0 0 0 0 90 -1\n",
       " Angle constraint 1 of phase 2: the standard deviation Sigma must be above 0, not -1.00000\n", 100, 1},
      {0, 0, 1, "Fe1 4.5 0.0\n", " Moment constraint 1 of phase 2: the standard deviation Sigma must be above 0, not 0.00000\n", 100, 1},
  };
  for (const auto& e : errors) {
    Phase_With_Atoms(e.dis, e.ang, e.mom);
    pcr_test::Open_Text(e.text, "soft_error.pcr");
    Control_File::Read_Soft_Constraints(2);
    platform::Close_Unit(Control_File::Control_Unit);
    if (e.report != nullptr) {
      EXPECT_EQ(FindFMT_Status, e.status);
      EXPECT_EQ(pcr_test::Report(), e.report);
    } else {
      EXPECT_GT(FindFMT_Status, 0) << pcr_test::Report();  // a format error of FindFMT
    }
    EXPECT_EQ(FindFMT_Line_Number, e.line);
  }
}

// Five phases of magnetic atoms, one in each description.
void Magnetic_Phases() {
  pcr_test::Fresh_Job(1, true);
  Job.Nph = 5;
  const struct {
    int jbt, isy, hel, nat;
  } phases[] = {{1, 0, 0, 2}, {1, -2, 0, 1}, {-1, 0, 2, 1}, {-1, 0, 0, 1}, {5, 0, 0, 1}};
  for (int n = 1; n <= 5; ++n) {
    const auto& p = phases[n - 1];
    Phase(n).Jbt = p.jbt;
    Phase(n).Isy = p.isy;
    Phase(n).Hel = p.hel;
    Phase(n).Nat = p.nat;
    Phase(n).Nvk = 1;
  }
}

TEST(MagneticAtoms, FiveDescriptionsRoundTrip) {
  const std::string fixture = pcr_test::Fixture("magnetic_atoms.pcr");
  const std::string expected = pcr_test::File_Text(fixture);
  for (int pass = 1; pass <= 2; ++pass) {
    Magnetic_Phases();
    pcr_test::Open_Control(pass == 1 ? fixture : test_scratch::Path("magnetic1.pcr"));
    for (int n = 1; n <= 5; ++n) {
      Control_File::Read_Magnetic_Atoms(n);
      ASSERT_EQ(FindFMT_Status, 0) << pcr_test::Report();
    }
    platform::Close_Unit(Control_File::Control_Unit);
    EXPECT_EQ(FindFMT_Line_Number, 34);
    const std::string path = test_scratch::Path("magnetic" + std::to_string(pass) + ".pcr");
    platform::Open_Options options;
    options.status = platform::File_Status::Replace;
    ASSERT_EQ(platform::Open_Unit(19, path, options), 0);
    for (int n = 1; n <= 5; ++n) Control_File::Write_Magnetic_Atoms(19, n);
    platform::Close_Unit(19);
    EXPECT_EQ(pcr_test::File_Text(path), expected);
  }
  const auto& fe = Atom(1);
  EXPECT_EQ(fe.Atom_Info, "# CONN Fe O");
  EXPECT_EQ(fe.N_t, 1);
  EXPECT_EQ(fe.Slots.Value[11], 0.25f);  // MagPh last on the second value line
  EXPECT_EQ(fe.Slots.Value[12], 0.001f);
  EXPECT_EQ(fe.Slots.Mult[8], 41.0f);
  EXPECT_EQ(Atom(3).Slots.Value[14], 9.0f);  // C9 in the place of beta33
  EXPECT_EQ(Phase(1).Kvec_Has_Moments[0], 1);
}

TEST(MagneticAtoms, VectorsAndWarnings) {
  // Without propagation vectors Vek is 0; a vector number beyond the table is refused.
  Magnetic_Phases();
  Phase(1).Nvk = 0;
  Phase(1).Nat = 1;
  const std::string lines = " 0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0\n0 0 0 0 0 0 0\n";
  pcr_test::Open_Text("Fe1 MFE3 1 2 0.1 0.2 0.3 0 1 20 0 0\n" + lines, "vek.pcr");
  testing::internal::CaptureStdout();
  Control_File::Read_Magnetic_Atoms(1);
  const std::string screen = testing::internal::GetCapturedStdout();
  platform::Close_Unit(Control_File::Control_Unit);
  ASSERT_EQ(FindFMT_Status, 0) << pcr_test::Report();
  EXPECT_EQ(Atom(1).Vek, 0);
  EXPECT_EQ(screen, " =>  Warning!!, Some magnetic moment component of atom Fe1    exceeds 14 muB!\n");

  Magnetic_Phases();
  Phase(1).Nat = 1;
  pcr_test::Open_Text("Fe1 MFE3 1 385 0.1 0.2 0.3 0 1 0 0 0\n" + lines, "vek385.pcr");
  Control_File::Read_Magnetic_Atoms(1);
  platform::Close_Unit(Control_File::Control_Unit);
  EXPECT_EQ(FindFMT_Status, 100);
  EXPECT_EQ(pcr_test::Report(), " Wrong propagation vector (Vek) of atom Fe1 in Phase:   1\n");
  EXPECT_EQ(FindFMT_Line_Number, 1);

  // A negative Vek (the vector with its opposite) is taken; its size is bounded alike.
  for (const auto& [vek, status] : {std::pair{"-1", 0}, std::pair{"-385", 100}}) {
    SCOPED_TRACE(vek);
    Magnetic_Phases();
    Phase(1).Nat = 1;
    pcr_test::Open_Text(std::string("Fe1 MFE3 1 ") + vek + " 0.1 0.2 0.3 0 1 0 0 0\n" + lines, "vekneg.pcr");
    Control_File::Read_Magnetic_Atoms(1);
    platform::Close_Unit(Control_File::Control_Unit);
    EXPECT_EQ(FindFMT_Status, status) << pcr_test::Report();
    if (status == 0) {
      EXPECT_EQ(Atom(1).Vek, -1);
    }
  }
}

// A code on a beta of a components, spherical or helix moment atom (slots 13 to 15) is refused
// on its code line, naming the atom: no derivative and no shift reaches those betas in the least
// squares.  The coefficients C7 to C9 of a basis-function phase sit there and keep their codes;
// so does a code that refines nothing (no number under hand numbering, or a job that refines
// nothing), and a code of the searches, which move every coded slot.
TEST(MagneticAtoms, CodedBetasOfAMomentAtomAreRefused) {
  const auto codes = [](const char* b11, const char* b22, const char* b33) {
    return std::string("0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0\n0 0 0 ") + b11 + " " + b22 + " " + b33 + " 0\n";
  };
  const auto refusal = [](const char* beta) {
    return std::string(" => Atom Fe1 of phase 1: ") + beta +
           " has a refinement code, but the betas of a moment atom of Jbt 1 or -1 are not refined\n"
           " => Give beta11, beta22 and beta33 the code 0: the values given are used as they stand\n";
  };
  const struct {
    const char* what;
    int jbt, isy, hel, cry;
    bool aut;
    int refined;  // the count of refined parameters the job line gives
    std::string codes;
    std::string report;  // empty: read without a word
    bool excluded_pattern = false;  // a second pattern left out of the job, which numbers the codes itself
  } cases[] = {
      {"components, beta11", 1, 0, 0, 0, false, 1, codes("11.00", "0", "0"), refusal("beta11")},
      {"components, beta33 of a negative multiplier", 1, 0, 0, 0, false, 3, codes("0", "0", "-31.00"), refusal("beta33")},
      {"spherical, beta22", -1, 0, 0, 0, false, 2, codes("0", "21.00", "0"), refusal("beta22")},
      {"helix, beta11", -1, 0, 2, 0, false, 1, codes("11.00", "0", "0"), refusal("beta11")},
      {"helix of Jbt 1 with Isy -2", 1, -2, 2, 0, false, 1, codes("0", "0", "11.00"), refusal("beta33")},
      {"automatic numbering, a bare multiplier", 1, 0, 0, 0, true, 0, codes("0", "1.00", "0"), refusal("beta22")},
      {"single-crystal least squares", 1, 0, 0, 1, false, 1, codes("11.00", "0", "0"), refusal("beta11")},
      {"basis functions: C7 to C9", 1, -2, 0, 0, false, 3, codes("11.00", "21.00", "31.00"), ""},
      {"basis functions of Jbt -1", -1, -2, 0, 0, false, 1, codes("0", "11.00", "0"), ""},
      {"hand numbering, no number", 1, 0, 0, 0, false, 1, codes("1.00", "0.50", "0"), ""},
      {"hand numbering with a pattern left out", 1, 0, 0, 0, false, 1, codes("1.00", "0", "0"), refusal("beta11"), true},
      {"a job that refines nothing", 1, 0, 0, 0, false, 0, codes("11.00", "0", "0"), ""},
      {"simulated annealing", 1, 0, 0, 2, false, 1, codes("11.00", "0", "0"), ""},
      {"Monte Carlo search", -1, 0, 0, -3, false, 1, codes("0", "0", "11.00"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pcr_test::Fresh_Job(c.excluded_pattern ? 2 : 1, !c.excluded_pattern);
    if (c.excluded_pattern) Pattern(2).Pattern_Flag = 0;
    Job.Nph = 1;
    Job.Cry = c.cry;
    Job.Aut = c.aut;
    Job.N_Refined_Par = c.refined;
    Phase(1).Jbt = c.jbt;
    Phase(1).Isy = c.isy;
    Phase(1).Hel = c.hel;
    Phase(1).Nat = 1;
    Phase(1).Nvk = 1;
    pcr_test::Open_Text("Fe1 MFE3 1 1 0.1 0.2 0.3 0.2 1 2 0 0\n" + c.codes, "coded_betas.pcr");
    Control_File::Read_Magnetic_Atoms(1);
    platform::Close_Unit(Control_File::Control_Unit);
    if (c.report.empty()) {
      EXPECT_EQ(FindFMT_Status, 0) << pcr_test::Report();
      EXPECT_NE(Atom(1).Slots.Mult[12] + Atom(1).Slots.Mult[13] + Atom(1).Slots.Mult[14], 0.0f);
    } else {
      EXPECT_EQ(FindFMT_Status, 100);
      EXPECT_EQ(pcr_test::Report(), c.report);
      EXPECT_EQ(FindFMT_Line_Number, 4);  // the line of the betas' codes
    }
  }
  Job.Cry = 0;
  Job.Aut = false;
  Job.N_Refined_Par = 0;
}

// A code on a slot of the line of Phi and Theta that the description's structure factor does
// not use is refused on its code line, naming the atom and the value: value 3 of a helix (slot
// 11), values 3 to 7 of a conical spiral (slots 11 to 15), and Phi and Theta on a later atom of
// a conical spiral, whose axis is its first atom's, unless they move with the first atom's
// (its parameter number).  Where the value is used it keeps its code, and so does a code of
// the searches.  Two atoms: the second one's codes are those given, the first one's the
// axis codes below.  Then the moment line of the crystal-and-magnetic layout.
TEST(MagneticAtoms, CodesWhereNothingDependsOnThemAreRefused) {
  // The codes of the line of Phi and Theta, in their order on the line.
  const auto line = [](const char* phi, const char* theta, const char* third, const char* seventh = "0") {
    return std::string(phi) + " " + theta + " " + third + " 0 0 0 " + seventh + "\n";
  };
  const auto refusal = [](const std::string& what, const std::string& why, const std::string& remedy) {
    return " => Atom Fe2 of phase 1: " + what + " has a refinement code, but " + why + "\n" + remedy + "\n";
  };
  const std::string unused_helix = refusal("value 3 of the line of Phi and Theta", "a helix does not use it",
                                           " => Give it the code 0: nothing depends on it");
  const auto unused_cone = [&](int place) {
    return refusal("value " + std::to_string(place) + " of the line of Phi and Theta", "a conical spiral does not use it",
                   " => Give values 3 to 7 of that line the code 0; the spiral's phase is the Phase on the atom line");
  };
  const auto later_axis = [&](const char* angle) {
    return refusal(std::string(angle) + " of the cone axis", "the cone axis is the first atom's, Fe1",
                   " => Refine the axis on atom Fe1; give this one the code 0, or the code of the first atom to keep the "
                   "two alike");
  };
  const struct {
    const char* what;
    int jbt, isy, hel, cry;
    bool aut;
    std::string codes;     // of the second atom's line of Phi and Theta
    std::string report;    // empty: read without a word
  } cases[] = {
      {"helix, value 3", -1, 0, 2, 0, false, line("0", "0", "81.00"), unused_helix},
      {"helix of Jbt 1, value 3", 1, 0, 2, 0, false, line("0", "0", "-81.00"), unused_helix},
      {"helix, Phi and Theta", -1, 0, 2, 0, false, line("81.00", "91.00", "0", "101.00"), ""},
      {"components, Iz", 1, 0, 0, 0, false, line("0", "0", "81.00"), ""},
      {"spherical, Itheta", -1, 0, 0, 0, false, line("0", "0", "81.00"), ""},
      {"basis functions, C6", 1, -2, 0, 0, false, line("0", "0", "81.00"), ""},
      {"cone, value 3", 5, 0, 0, 0, false, line("0", "0", "81.00"), unused_cone(3)},
      {"cone of Jbt -5, value 7", -5, 0, 0, 0, false, line("0", "0", "0", "81.00"), unused_cone(7)},
      {"cone, value 5", 5, 0, 0, 0, false, "0 0 0 0 81.00 0 0\n", unused_cone(5)},
      {"cone, automatic numbering", 5, 0, 0, 0, true, line("0", "0", "1.00"), unused_cone(3)},
      {"cone, Phi of its own", 5, 0, 0, 0, false, line("81.00", "0", "0"), later_axis("Phi")},
      {"cone, Theta of its own", 5, 0, 0, 0, false, line("0", "-91.00", "0"), later_axis("Theta")},
      {"cone, Theta with Phi's number", 5, 0, 0, 0, false, line("0", "41.00", "0"), later_axis("Theta")},
      {"cone, a bare multiplier on Phi", 5, 0, 0, 0, true, line("1.00", "0", "0"), later_axis("Phi")},
      {"cone, the first atom's Phi and Theta", 5, 0, 0, 0, false, line("41.00", "-51.00", "0"), ""},
      {"cone, the first atom's numbers, automatic", 5, 0, 0, 0, true, line("41.00", "51.00", "0"), ""},
      {"cone, hand numbering without a number", 5, 0, 0, 0, false, line("1.00", "0", "0.50"), ""},
      {"cone, simulated annealing", 5, 0, 0, 2, false, line("81.00", "0", "91.00"), ""},
      {"helix, Monte Carlo search", -1, 0, 2, -3, false, line("0", "0", "81.00"), ""},
  };
  const std::string first = "Fe1 MFE3 1 1 0.1 0.2 0.3 0.2 1 2 40 0.1\n0 0 0 0 0 11.00 21.00 31.00\n"
                            "30 60 0 0 0 0 0\n41.00 51.00 0 0 0 0 0\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pcr_test::Fresh_Job(1, true);
    Job.Nph = 1;
    Job.Cry = c.cry;
    Job.Aut = c.aut;
    Job.N_Refined_Par = 10;
    Phase(1).Jbt = c.jbt;
    Phase(1).Isy = c.isy;
    Phase(1).Hel = c.hel;
    Phase(1).Nat = 2;
    Phase(1).Nvk = 1;
    pcr_test::Open_Text(first + "Fe2 MFE3 1 1 0.6 0.4 0.7 0.4 1 2 25 0.3\n0 0 0 0 0 0 0 0\n30 60 0 0 0 0 0\n" + c.codes,
                        "coded_unused.pcr");
    Control_File::Read_Magnetic_Atoms(1);
    platform::Close_Unit(Control_File::Control_Unit);
    if (c.report.empty()) {
      EXPECT_EQ(FindFMT_Status, 0) << pcr_test::Report();
    } else {
      EXPECT_EQ(FindFMT_Status, 100);
      EXPECT_EQ(pcr_test::Report(), c.report);
      EXPECT_EQ(FindFMT_Line_Number, 8);  // the second atom's codes of that line
    }
  }
  // The moment line of a crystal-and-magnetic helix (Jbt -10) leaves its value 6 unused too.
  const struct {
    const char* what;
    int jbt, hel, cry;
    bool refused;
  } moment_lines[] = {
      {"helix of Jbt -10", -10, 2, 0, true},
      {"spherical of Jbt -10: Itheta", -10, 1, 0, false},
      {"modes of Jbt -6", -6, 2, 0, false},
      {"helix of Jbt -10, simulated annealing", -10, 2, 2, false},
  };
  for (const auto& c : moment_lines) {
    SCOPED_TRACE(c.what);
    pcr_test::Fresh_Job(1, true);
    Job.Nph = 1;
    Job.Cry = c.cry;
    Job.N_Refined_Par = 10;
    Phase(1).Jbt = c.jbt;
    Phase(1).Hel = c.hel;
    Phase(1).Nat = 1;
    Phase(1).Nvk = 1;
    pcr_test::Open_Text("Fe1 MFE3 1 1 0.1 0.2 0.3 0.2 1 1 0\n0 0 0 0 0\n2 1.5 20 40 70 0 0.05\n0 0 0 0 0 -81.00 0\n",
                        "coded_moment_line.pcr");
    Control_File::Read_Crystal_Magnetic_Atoms(1);
    platform::Close_Unit(Control_File::Control_Unit);
    if (!c.refused) {
      EXPECT_EQ(FindFMT_Status, 0) << pcr_test::Report();
      continue;
    }
    EXPECT_EQ(FindFMT_Status, 100);
    EXPECT_EQ(pcr_test::Report(),
              " => Atom Fe1 of phase 1: value 6 of the moment line has a refinement code, but a helix does not use it\n"
              " => Give it the code 0: nothing depends on it\n");
    EXPECT_EQ(FindFMT_Line_Number, 4);
  }
  Job.Cry = 0;
  Job.Aut = false;
  Job.N_Refined_Par = 0;
}

// Reads a layout of one phase from a fixture and writes it back, twice over.
void Atom_Round_Trip(const std::string& fixture, void (*set_up)(), void (*read)(int), void (*write)(int, int), int lines) {
  const std::string expected = pcr_test::File_Text(pcr_test::Fixture(fixture));
  for (int pass = 1; pass <= 2; ++pass) {
    set_up();
    pcr_test::Open_Control(pass == 1 ? pcr_test::Fixture(fixture) : test_scratch::Path("atoms1.pcr"));
    read(1);
    platform::Close_Unit(Control_File::Control_Unit);
    ASSERT_EQ(FindFMT_Status, 0) << pcr_test::Report();
    EXPECT_EQ(FindFMT_Line_Number, lines);
    // The writer numbers the SASH and orbital records again in file order.
    Job.SASH_Count = 0;
    Job.Orbital_Model_Count = 0;
    const std::string path = test_scratch::Path("atoms" + std::to_string(pass) + ".pcr");
    platform::Open_Options options;
    options.status = platform::File_Status::Replace;
    ASSERT_EQ(platform::Open_Unit(19, path, options), 0);
    write(19, 1);
    platform::Close_Unit(19);
    EXPECT_EQ(pcr_test::File_Text(path), expected) << "pass " << pass;
  }
}

void Crystal_Magnetic_Phase() {
  pcr_test::Fresh_Job(1, true);
  Phase(1).Jbt = 10;
  Phase(1).Nat = 10;
  Phase(1).Nvk = 1;
}

TEST(CrystalMagneticAtoms, EveryLineKindRoundTrip) {
  Atom_Round_Trip("crystal_magnetic_atoms.pcr", Crystal_Magnetic_Phase, Control_File::Read_Crystal_Magnetic_Atoms,
                  Control_File::Write_Crystal_Magnetic_Atoms, 103);
  EXPECT_EQ(Atom(1).Atom_Info, "# CONN Fe O");
  EXPECT_EQ(Atom(3).Slots.Value[6], 3.0f);       // the moment line first,
  EXPECT_EQ(Atom(3).Slots.Mult[12], 51.0f);      // then the betas
  EXPECT_EQ(Atom(4).Slots.Value[49], 2.5f);      // the fifth multipole line holds 47-50
  EXPECT_EQ(Atom(6).Slots.Value[28], 4.1f);      // the second QUAD line holds 26-29
  EXPECT_EQ(Job.Orbital_Model_Count, 5);
  const auto& frames = Job.Orbital_Models;
  EXPECT_EQ(frames[0].Frame_Angle, 30.0f);
  EXPECT_TRUE(frames[1].Frame_By_Atoms);
  EXPECT_EQ(frames[1].Text, "1 2 Di1 O1 O2 O3");
  EXPECT_EQ(frames[2].Frame_Axis, (std::array<float, 3>{1.0f, 0.0f, 0.0f}));
  EXPECT_EQ(frames[4].Slater_Exponents[2], 1);
  EXPECT_EQ(Atom(5).Spc, 2);
  EXPECT_EQ(Job.SASH_Count, 1);
  EXPECT_EQ(Job.SASH_Table[0].Sash_Index[11], (std::array<int, 3>{4, 1, 1}));
}

TEST(CrystalMagneticAtoms, FrameAndSashEdges) {
  // An angle with a zero axis turns about c; a SASH kind in capitals is taken, any other
  // kind refused; a 51st orbital-model atom is refused.
  const std::string atom = "Mu1 MULT 1 1 0 0 0 0 1 4 0\n0 0 0 0 0\n";
  std::string pairs;
  for (int j = 0; j < 10; ++j) pairs += "0 0 0 0 0 0 0\n";
  Crystal_Magnetic_Phase();
  Phase(1).Nat = 1;
  pcr_test::Open_Text(atom + pairs + "4 4 4 4 4 4\n30 0 0 0\n", "frame.pcr");
  Control_File::Read_Crystal_Magnetic_Atoms(1);
  platform::Close_Unit(Control_File::Control_Unit);
  ASSERT_EQ(FindFMT_Status, 0) << pcr_test::Report();
  EXPECT_EQ(Job.Orbital_Models[0].Frame_Axis, (std::array<float, 3>{0.0f, 0.0f, 1.0f}));

  const std::string sash = "Sa1 SASH 0 0 0 0 0 0 1 4 0\n0 0 0 0 0\n0 0 0 0 0 0 0\n0 0 0 0 0 0 0\n0 0 0 0 0 0 0\n0 0 0 0 0 0 0\n";
  Crystal_Magnetic_Phase();
  Phase(1).Nat = 1;
  pcr_test::Open_Text(sash + "KLJ 1 0 0 0 0 0 0 0 0 0\n2 3\n", "klj.pcr");
  Control_File::Read_Crystal_Magnetic_Atoms(1);
  platform::Close_Unit(Control_File::Control_Unit);
  ASSERT_EQ(FindFMT_Status, 0) << pcr_test::Report();
  EXPECT_EQ(Job.SASH_Table[0].Sash_Kind, "klj ");
  EXPECT_EQ(Job.SASH_Table[0].Sash_Axes[2][2], 1.0f);
  EXPECT_EQ(Job.SASH_Table[0].Sash_Index[0], (std::array<int, 3>{2, 3, 0}));

  const struct {
    std::string text;
    int phases_atoms;
    const char* report;
    int line;
  } errors[] = {
      {sash + "kljx 1 0 0 0 0 0 0 0 0 0\n2 3\n", 1, " Error in the type of SASH! allowed types: ylmp or klj ! \n", 7},
      // The record holds 12 entries: 12 triples, all on the one line of indices that is read,
      // or 12 pairs (the line's 36 integers would hold 18).
      {sash + "ylmp 13 0 0 0 0 0 0 0 0 0\n", 1, " Too many SASH terms (at most 12) for atom Sa1\n", 7},
      {sash + "klj  13 0 0 0 0 0 0 0 0 0\n", 1, " Too many SASH terms (at most 12) for atom Sa1\n", 7},
      {atom + pairs + "4 4 4 4 4 4\n30 0 0 0\n", 51,
       " Too many atoms with an orbital form-factor model (at most 50) in the control file\n", 12},
  };
  for (const auto& e : errors) {
    Crystal_Magnetic_Phase();
    Phase(1).Nat = 1;
    Job.Orbital_Model_Count = e.phases_atoms - 1;
    pcr_test::Open_Text(e.text, "edge.pcr");
    Control_File::Read_Crystal_Magnetic_Atoms(1);
    platform::Close_Unit(Control_File::Control_Unit);
    EXPECT_EQ(FindFMT_Status, 100);
    EXPECT_EQ(pcr_test::Report(), e.report);
    EXPECT_EQ(FindFMT_Line_Number, e.line);
  }
}

void Modulated_Phase() {
  pcr_test::Fresh_Job(1, true);
  Phase(1).Jbt = 15;
  Phase(1).Nat = 4;
  Phase(1).Nvk = 2;
}

TEST(ModulatedAtoms, WavesRoundTrip) {
  Atom_Round_Trip("modulated_atoms.pcr", Modulated_Phase, Control_File::Read_Modulated_Atoms,
                  Control_File::Write_Modulated_Atoms, 30);
  const auto& mn = Atom(1);
  EXPECT_EQ(mn.Nki, 2);
  EXPECT_EQ(mn.Slots.Value[18], 0.01f);  // wave 1 in slots 19-25
  EXPECT_EQ(mn.Slots.Mult[18], 31.0f);
  EXPECT_EQ(mn.Slots.Value[31], 0.5f);   // wave 2 in slots 26-32
  EXPECT_EQ(mn.Slots.Value[11], 0.25f);  // the moment pair only for N_t 3
  EXPECT_EQ(mn.Slots.Value[12], 0.0f);
  // Waves with Dep mark their vectors; a wave with Dep 0 marks none.
  EXPECT_EQ(Phase(1).Kvec_Has_Displacements[0], 1);
  EXPECT_EQ(Phase(1).Kvec_Has_Displacements[1], 1);
  EXPECT_EQ(Phase(1).Kvec_Has_Displacements[2], 1);  // from the betas atom's wave
  EXPECT_EQ(Atom(2).Slots.Value[12], 0.001f);
}

TEST(ModulatedAtoms, OwnErrors) {
  const std::string codes = "0 0 0 0 0\n";
  const struct {
    std::string text;
    const char* report;
    int line;
  } errors[] = {
      {"Mn1 MMN2 1 1 0 0 0 0 1 1 7\n", " Wrong number of modulation waves (Nki, at most 6) of atom Mn1 in Phase:   1\n", 1},
      {"Mn1 MMN2 1 1 0 0 0 0 1 4 1\n", " Form-factor lines and modulation waves together for atom Mn1 in Phase:   1\n", 1},
      {"Mn1 MMN2 1 1 0 0 0 0 1 0 1\n" + codes + "0 0 0 0 0 0 0 1 385\n",
       " Wrong propagation vector (Dvek) of a wave of atom Mn1 in Phase:   1\n", 3},
  };
  for (const auto& e : errors) Expect_Own_Error(Modulated_Phase, Control_File::Read_Modulated_Atoms, e.text, e.report, e.line);
}

void Rigid_Body_Phase() {
  pcr_test::Fresh_Job(1, true);
  Phase(1).Jbt = 4;
  Phase(1).Nat = 8;
}

// The run set-up works in radians: what the writer turns back into degrees.
void To_Radians() {
  const float factor = 57.29577951308232f;
  for (int n = 1; n <= Phase(1).Nat; ++n) {
    auto& v = Atom(n).Slots.Value;
    if (Atom(n).Vek <= 0) continue;
    if (Control_File::Label_Number_Is_One(Atom(n).Atom_Label)) {
      v[6] /= factor;
      v[7] /= factor;
      v[14] /= factor;
    }
    const int kind = Atom(n).Mag;
    if (kind == 0 || kind == 3) {
      v[9] /= factor;
      v[10] /= factor;
    } else if (kind == 2) {
      v[9] /= factor;
    }
  }
}

TEST(RigidBodyAtoms, FreeAtomAndGroupsOfEachKindRoundTrip) {
  const std::string fixture = pcr_test::Fixture("rigid_body_atoms.pcr");
  const std::string expected = pcr_test::File_Text(fixture);
  for (int pass = 1; pass <= 2; ++pass) {
    Rigid_Body_Phase();
    pcr_test::Open_Control(pass == 1 ? fixture : test_scratch::Path("rigid1.pcr"));
    Control_File::Read_Rigid_Body_Atoms(1);
    platform::Close_Unit(Control_File::Control_Unit);
    ASSERT_EQ(FindFMT_Status, 0) << pcr_test::Report();
    EXPECT_EQ(FindFMT_Line_Number, 34);
    EXPECT_EQ(Atom(1).N_t, 2);
    EXPECT_EQ(Atom(4).Vek, 1);  // O10 is a further atom of the C1 group, with its DEG and KIND
    EXPECT_EQ(Atom(4).Mag, 0);
    EXPECT_EQ(Atom(8).Mag, 2);
    EXPECT_EQ(Atom(2).Slots.Mult[14], 71.0f);
    To_Radians();
    const std::string path = test_scratch::Path("rigid" + std::to_string(pass) + ".pcr");
    platform::Open_Options options;
    options.status = platform::File_Status::Replace;
    ASSERT_EQ(platform::Open_Unit(19, path, options), 0);
    Control_File::Write_Rigid_Body_Atoms(19, 1);
    platform::Close_Unit(19);
    EXPECT_EQ(pcr_test::File_Text(path), expected) << "pass " << pass;
  }
}

// A group of two atoms given in free format; the result of its reading.
void Read_Group(const std::string& group_line, const std::string& member_xyz) {
  pcr_test::Fresh_Job(1, true);
  Phase(1).Jbt = 4;
  Phase(1).Nat = 2;
  const std::string zeros = "0 0 0 0 0 0 0 0\n";
  pcr_test::Open_Text("C1 C 0 0 0 0 1 1 0.5 0.25 0\n" + zeros + group_line + "\n" + zeros + "C2 C 0 0 0 0 1 0 0 0 0\n" +
                          zeros + member_xyz + "\n" + zeros,
                      "group.pcr");
  Control_File::Read_Rigid_Body_Atoms(1);
  platform::Close_Unit(Control_File::Control_Unit);
}

TEST(RigidBodyAtoms, ConversionsAndRadians) {
  // Spherical (1, 90, 0) in degrees is the Cartesian (1, 0, 0); cylindrical (2, 90, 3) is
  // (0, 2, 3).
  Read_Group("0 0 0 0 0 0 0 0 1 -1", "1 90 0");
  ASSERT_EQ(FindFMT_Status, 0) << pcr_test::Report();
  EXPECT_EQ(Atom(2).Mag, 1);
  EXPECT_NEAR(Atom(2).Slots.Value[8], 1.0f, 1e-6f);
  EXPECT_NEAR(Atom(2).Slots.Value[9], 0.0f, 1e-6f);
  EXPECT_NEAR(Atom(2).Slots.Value[10], 0.0f, 1e-6f);
  Read_Group("0 0 0 0 0 0 0 0 1 -21", "2 90 3");
  ASSERT_EQ(FindFMT_Status, 0) << pcr_test::Report();
  EXPECT_NEAR(Atom(2).Slots.Value[8], 0.0f, 1e-6f);
  EXPECT_NEAR(Atom(2).Slots.Value[9], 2.0f, 1e-6f);
  EXPECT_EQ(Atom(2).Slots.Value[10], 3.0f);

  // Angles in radians (DEG -1) are kept in degrees with DEG 1.
  Read_Group("0 0 0 0 0 0 0.7853982 0 -1 0", "1.5 1.5707963 3.1415927");
  ASSERT_EQ(FindFMT_Status, 0) << pcr_test::Report();
  EXPECT_EQ(Atom(1).Vek, 1);
  EXPECT_EQ(Atom(2).Vek, 1);
  EXPECT_NEAR(Atom(1).Slots.Value[6], 28.647890f, 1e-4f);  // theta 0.5 rad
  EXPECT_NEAR(Atom(1).Slots.Value[14], 45.0f, 1e-4f);
  EXPECT_NEAR(Atom(2).Slots.Value[9], 90.0f, 1e-4f);
  EXPECT_NEAR(Atom(2).Slots.Value[10], 180.0f, 1e-4f);
  EXPECT_EQ(Atom(2).Slots.Value[8], 1.5f);

  const struct {
    std::string text;
    const char* report;
    int line;
  } errors[] = {
      {"C1 C 0 0 0 0 1 1 0 0 0\n0\n0 0 0 0 0 0 0 0 1 7\n", " Wrong KIND of internal coordinates of group atom C1 in Phase:   1\n", 3},
      {"C2 C 0 0 0 0 1 0 0 0 0\n", " No group (label number 1) before the group atom C2 in Phase:   1\n", 1},
  };
  for (const auto& e : errors) Expect_Own_Error(Rigid_Body_Phase, Control_File::Read_Rigid_Body_Atoms, e.text, e.report, e.line);
}

void Mode_Phases() {
  pcr_test::Fresh_Job(1, true);
  Job.Nph = 2;
  Phase(1).Jbt = -6;
  Phase(2).Jbt = 6;
}

TEST(SymmetryModes, TwoModePhasesRoundTrip) {
  const std::string fixture = pcr_test::Fixture("symmetry_modes.pcr");
  const std::string expected = pcr_test::File_Text(fixture);
  for (int pass = 1; pass <= 2; ++pass) {
    Mode_Phases();
    pcr_test::Open_Control(pass == 1 ? fixture : test_scratch::Path("modes1.pcr"));
    for (int phase = 1; phase <= 2; ++phase) {
      Control_File::Read_Symmetry_Modes(phase);
      ASSERT_EQ(FindFMT_Status, 0) << pcr_test::Report();
    }
    platform::Close_Unit(Control_File::Control_Unit);
    EXPECT_EQ(FindFMT_Line_Number, 40);
    const std::string path = test_scratch::Path("modes" + std::to_string(pass) + ".pcr");
    platform::Open_Options options;
    options.status = platform::File_Status::Replace;
    ASSERT_EQ(platform::Open_Unit(19, path, options), 0);
    for (int phase = 1; phase <= 2; ++phase) Control_File::Write_Symmetry_Modes(19, phase);
    platform::Close_Unit(19);
    EXPECT_EQ(pcr_test::File_Text(path), expected) << "pass " << pass;
  }
  const auto& p1 = Phase(1);
  EXPECT_TRUE(Job.Symmetry_Modes_Present);
  EXPECT_EQ(p1.Furth, 10);
  EXPECT_EQ(p1.Special_Ref_Base, 107);
  EXPECT_EQ(p1.Max_Mode_Amplitude, 1.5f);
  EXPECT_EQ((std::vector<int>(p1.Amplitude_Flags.begin(), p1.Amplitude_Flags.begin() + 8)),
            (std::vector<int>{-1, 1, -1, -1, 0, -1, 1, -1}));
  EXPECT_EQ(p1.Furth_Label[9], "Occ1");
  EXPECT_EQ(Phase_Pattern(1, 1).Slots.Value[106], 0.5f);  // slot 107: the occupational amplitude
  EXPECT_TRUE(p1.Occupational_Amplitudes_Active);
  EXPECT_EQ(p1.Magnetic_Modes[0].V[1], 1.0f);
  EXPECT_TRUE(p1.Magnetic_Amplitudes_Active);
  EXPECT_EQ(p1.Max_Magnetic_Amplitude, 3.0f);
  const auto& p2 = Phase(2);
  EXPECT_EQ(p2.Furth, 2);
  EXPECT_EQ(p2.Amplitude_Flags[0], 1);
  EXPECT_EQ(p2.Amplitude_Flags[1], 0);
}

// The flags of one flag line (count n and its values) and the line written back for them.
TEST(SymmetryModes, FlagForms) {
  const struct {
    std::string values;
    std::vector<int> flags;
    std::string written;
  } cases[] = {
      {"10", std::vector<int>(10, -1), "A_MODES   10    -3"},
      {"10 10", std::vector<int>(10, 1), "A_MODES   10       10"},
      {"10 -10", std::vector<int>(10, 0), "A_MODES   10      -10"},
      {"10 3 2 -5 7", {-1, 1, -1, -1, 0, -1, 1, -1, -1, -1}, "A_MODES   10        3    2   -5    7"},
      {"4 1 0 1 1", {1, 0, 1, 1}, "A_MODES    4     1 0 1 1"},
      {"3", {0, 0, 0}, "A_MODES    3       -3"},
      {"2 2", {2, 0}, "A_MODES    2     2"},
      // One listed amplitude: written as a list, since a count of 1 reads as a list.
      {"5 4 -1 0 0 3", {0, -1, 1, -1, -1}, "A_MODES    5     0-1 1-1-1"},
      {"3 -1 -1 -1", {-1, -1, -1}, "A_MODES    3    -1-1-1"},
  };
  for (const auto& c : cases) {
    Mode_Phases();
    Phase(1).Jbt = 6;
    pcr_test::Open_Text("V_MODES 1\n1 Ti1 GM1 0 0 1 1\n! amplitudes\nA_MODES " + c.values + "\n", "flags.pcr");
    Control_File::Read_Symmetry_Modes(1);
    platform::Close_Unit(Control_File::Control_Unit);
    // The amplitude lines are missing: the reading stops there, after the flags.
    const auto& ph = Phase(1);
    EXPECT_EQ((std::vector<int>(ph.Amplitude_Flags.begin(), ph.Amplitude_Flags.begin() + long(c.flags.size()))), c.flags)
        << c.values;
    const std::string path = test_scratch::Path("flags_written.pcr");
    platform::Open_Options options;
    options.status = platform::File_Status::Replace;
    ASSERT_EQ(platform::Open_Unit(19, path, options), 0);
    Phase(1).N_amplitudes = int(c.flags.size());
    Control_File::Write_Symmetry_Modes(19, 1);
    platform::Close_Unit(19);
    EXPECT_NE(pcr_test::File_Text(path).find("\n" + c.written + "\n"), std::string::npos) << c.values << "\n"
                                                                                           << pcr_test::File_Text(path);
  }
}

TEST(SymmetryModes, OwnErrors) {
  const std::string v1 = "V_MODES 1\n1 Ti1 GM1 0 0 1 1\n";
  const struct {
    std::string text;
    int phase;
    std::string report;
    int status, line;
  } errors[] = {
      {"V_MODES 0\n", 1, " Number of vector modes equal to ZERO ! \n", 100, 1},
      {v1, 2,
       " Allocation problem: The first phase must have the highest number of modes! \n"
       " Change the order of phases in order to have N_vector_modes(Phase-1) > N_vector_modes(Phase-n) \n",
       100, 1},
      {v1 + "O_MODES x\n", 1, " Error reading he number of scalar modes     0\n", 100, 3},
      {v1 + "A_MODES 831\n", 1, " Wrong number of amplitudes (at most 830) of the symmetry modes. Phase:   1\n", 100, 3},
      {v1 + "A_MODES 10 4 1 2\n", 1, " The amplitude flags list fewer modes than their count. Phase:   1\n", 100, 3},
      {v1 + "A_MODES 10 3 1 2 11\n", 1, " A mode number of the amplitude flags is out of range. Phase:   1\n", 100, 3},
      {v1 + "A_MODES 2\nA1 0 0\nA2 x 0\n", 1, "", 7, 5},  // FindFMT's status, with the line of the block
      {v1 + "A_MODES 1\n", 1, " => Non FATAL End of file !,  logical unit:    1\n", -1, 3},
  };
  for (const auto& e : errors) {
    Mode_Phases();
    Phase(1).Jbt = 6;
    Phase(2).Jbt = 6;
    pcr_test::Open_Text(e.text, "modes_error.pcr");
    Control_File::Read_Symmetry_Modes(e.phase);
    platform::Close_Unit(Control_File::Control_Unit);
    EXPECT_EQ(FindFMT_Status, e.status) << e.text << pcr_test::Report();
    if (!e.report.empty()) {
      EXPECT_EQ(pcr_test::Report(), e.report);
    } else {
      EXPECT_NE(pcr_test::Report().find(" Is the number of given amplitudes correct? Reading amplitude #      2"),
                std::string::npos)
          << pcr_test::Report();
    }
    EXPECT_EQ(FindFMT_Line_Number, e.line) << e.text;
  }
}

void Nuclear_Phase() {
  pcr_test::Fresh_Job(1, true);
  Phase(1).Jbt = 0;
  Phase(1).Jdi = -2;
  Phase(1).Atom_Extra_Lines = 3;  // some atom has form-factor lines
}

TEST(NuclearAtoms, EveryNtWithTransformationRoundTrip) {
  const std::string fixture = pcr_test::Fixture("nuclear_atoms.pcr");
  const std::string expected = pcr_test::File_Text(fixture);
  for (int pass = 1; pass <= 2; ++pass) {
    Nuclear_Phase();
    pcr_test::Open_Control(pass == 1 ? fixture : test_scratch::Path("nuclear1.pcr"));
    Control_File::Read_Atom_Lines(1, 6);
    platform::Close_Unit(Control_File::Control_Unit);
    ASSERT_EQ(FindFMT_Status, 0) << pcr_test::Report();
    EXPECT_EQ(FindFMT_Line_Number, 40);
    Job.SASH_Count = 0;
    const std::string path = test_scratch::Path("nuclear" + std::to_string(pass) + ".pcr");
    platform::Open_Options options;
    options.status = platform::File_Status::Replace;
    ASSERT_EQ(platform::Open_Unit(19, path, options), 0);
    Control_File::Write_Atom_Lines(19, 1);
    platform::Close_Unit(19);
    EXPECT_EQ(pcr_test::File_Text(path), expected) << "pass " << pass;
  }
  EXPECT_EQ(Atom(2).Atom_In_Fin, (std::array<int, 2>{1, 4}));
  EXPECT_EQ(Atom(2).Slots.Value[17], 0.0001f);
  EXPECT_EQ(Atom(3).Slots.Value[31], 14.0f);
  EXPECT_EQ(Atom(4).Spc, 1);
  EXPECT_EQ(Atom(5).Slots.Value[14], 0.002f);
  EXPECT_EQ(Phase(1).Cell_Transform[0][0], 2.0f);
  EXPECT_EQ(Phase(1).Cell_Transform_Origin[2], 0.25f);
}

TEST(NuclearAtoms, ConnSpeciesAndDispatch) {
  const struct {
    const char* info;
    const char* normalised;
  } conn[] = {{"# CONN fe+3 o-2", "# CONN Fe   O"},
              {"# CONN SI O", "# CONN Si O"},
              {"#conn cu O 2.1", "#conn Cu O 2.1"},
              {"# CONN", "# CONN"},
              {"# no keyword fe", "# no keyword fe"}};
  for (const auto& c : conn) {
    std::string info = c.info;
    Control_File::Normalise_Conn_Species(info);
    EXPECT_EQ(info, c.normalised) << c.info;
  }
  // Near the end of the 80 characters the scan never writes past them.
  std::string edge = std::string(74, ' ') + "CONN f";
  Control_File::Normalise_Conn_Species(edge);
  EXPECT_EQ(edge, std::string(74, ' ') + "CONN F");

  // Profile matching: the codes of every atom are cleared; with Nat 0 the transformation
  // lines are still read.
  Nuclear_Phase();
  Phase(1).Jbt = 2;
  Phase(1).Jdi = 0;
  pcr_test::Open_Text("Na1 NA 0 0 0 0.5 1.0 0 0 0 0\n11 21 31 41 51\n", "profile.pcr");
  Control_File::Read_Atom_Lines(1, 1);
  platform::Close_Unit(Control_File::Control_Unit);
  ASSERT_EQ(FindFMT_Status, 0) << pcr_test::Report();
  EXPECT_EQ(Atom(1).Slots.Mult[0], 0.0f);
  Nuclear_Phase();
  Phase(1).Jdi = 2;
  pcr_test::Open_Text("1 0 0 0\n0 1 0 0\n0 0 3 0.5\n", "transform.pcr");
  Control_File::Read_Atom_Lines(1, 0);
  platform::Close_Unit(Control_File::Control_Unit);
  ASSERT_EQ(FindFMT_Status, 0) << pcr_test::Report();
  EXPECT_EQ(Phase(1).Cell_Transform[2][2], 3.0f);
  EXPECT_EQ(FindFMT_Line_Number, 3);
  // A profile-matching phase without atoms and a phase of reflection intensities have no
  // atom lines written, no transformation lines either.
  for (int jbt : {2, 3}) {
    Phase(1).Jbt = jbt;
    const std::string path = test_scratch::Path("skipped.pcr");
    platform::Open_Options options;
    options.status = platform::File_Status::Replace;
    ASSERT_EQ(platform::Open_Unit(19, path, options), 0);
    Control_File::Write_Atom_Lines(19, 1);
    platform::Close_Unit(19);
    EXPECT_EQ(pcr_test::File_Text(path), "") << jbt;
  }
}

}  // namespace

}  // namespace atom_lines_test
