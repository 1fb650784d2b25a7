/*
 * Checks the names that the engine builds for refinable parameters from a slot number, the owning
 * atom, phase or pattern, and the settings that change what a slot means. Small helpers call one
 * name builder each and return the text, which the tests compare with tables of expected names.
 * The settings live in global records that Fresh_Job prepares at the start of a test; within a
 * test they pile up, so the order of the blocks matters. The last test covers
 * Build_Parameter_Names, which files these names under parameter numbers.
 */
#include "engine/parameters/Parameter_Names.h"
#include "engine/parameters/tests/test_support.h"

#include <gtest/gtest.h>

namespace names_test {

using namespace Parameter_Names;
using namespace Engine_State;
using namespace param_test;

namespace {

// The text starts as "old" so that a builder which returned without writing its result would be
// noticed; an expected empty name therefore means the builder cleared it.
std::string Atom_Name(int atom, int slot, int phase, int length = 20) {
  std::string name = "old";
  Atom_Parameter_Names(atom, slot, phase, name, length);
  return name;
}
std::string Phase_Name(int phase, int slot, int pattern, int length = 20) {
  std::string name = "old";
  Phase_Parameter_Names(phase, slot, pattern, name, length);
  return name;
}
std::string Pattern_Name(int slot, int pattern, int length = 20) {
  std::string name = "old";
  Pattern_Parameter_Names(slot, pattern, name, length);
  return name;
}

// An atom with the given label as the first atom of the phase (phases before it: one atom).
int Put_Atom(int phase, const std::string& label) {
  // Gives each earlier phase exactly one atom, so the first atom of phase n is atom n and the
  // phase number can be returned as the atom number. For phase 1 the loop does nothing.
  for (int n = 1; n < phase; ++n) Phase(n).Nat = 1;
  Phase(phase).Nat = 1;
  Atom(phase).Atom_Label = label;
  return phase;
}

}  // namespace

TEST(ParameterNames, AtomSlots) {
  Fresh_Job(1, 12);
  int fe = Put_Atom(1, "Fe1");
  EXPECT_EQ(Atom_Name(fe, 1, 1), "X_Fe1_ph1");
  EXPECT_EQ(Atom_Name(fe, 4, 1), "Biso_Fe1_ph1");
  EXPECT_EQ(Atom_Name(fe, 13, 1), "bet11_Fe1_ph1");
  EXPECT_EQ(Atom_Name(fe, 18, 1), "bet23_Fe1_ph1");
  EXPECT_EQ(Atom_Name(fe, 0, 1), "");
  // The label is set directly, without atom counts: the builder is given the phase number and does
  // not have to work it out from the atom.
  Atom(12).Atom_Label = "O2";
  EXPECT_EQ(Atom_Name(12, 5, 12), "Occ_O2_ph12");
  Atom(2).Atom_Label = "Mn";
  // The number in these names is the slot less 18: slot 21 gives FF3, slot 28 gives FF10 and slot
  // 64 gives FF46.
  EXPECT_EQ(Atom_Name(2, 21, 2), "FF3_Mn_ph2");
  EXPECT_EQ(Atom_Name(2, 28, 2), "FF10_Mn_ph2");
  EXPECT_EQ(Atom_Name(2, 64, 2), "FF46_Mn_ph2");
  // A blank label is not replaced by anything, which leaves two underscores in a row.
  Atom(3).Atom_Label = "";
  EXPECT_EQ(Atom_Name(3, 1, 1), "X__ph1");

  // Moment and rigid-body slots 6..15 by the phase's model.
  struct Case {
    int jbt, isy, hel;
    float slot12;
    // Entry 0 belongs to slot 6, so slot s is found at s - 6 and slot 15 at entry 9.
    const char* prefixes[10];
  };
  // Jbt alone does not settle the names. With Jbt 1, an Isy of -2 or a Hel of 2 replaces the plain
  // component names, and the two rows with Jbt -6 differ only in the value held in slot 12.
  const Case cases[] = {
      {1, 0, 0, 0.0f, {"Rx_", "Ry_", "Rz_", "Ix_", "Iy_", "Iz_", "Mphas_", "bet11_", "bet22_", "bet33_"}},
      {-1, 0, 0, 0.0f, {"Rmom_", "RPhi_", "RThet_", "Imon_", "IPhi_", "IThet_", "Mphas_", "bet11_", "bet22_", "bet33_"}},
      {1, -2, 0, 0.0f, {"C1_", "C2_", "C3_", "C4_", "C5_", "C6_", "Mphas_", "C7_", "C8_", "C9_"}},
      {4, 0, 0, 0.0f, {"Rmom_", "ThRGB_", "PhRGB_", "Dm_In_", "TheIn_", "PhiIn_", "X_RGB_", "Y_RGB_", "Z_RGB_", "ChRGB_"}},
      {1, 0, 2, 0.0f, {"Mr_", "Mi_", "HChi_", "HPhi_", "HThet_", "Iz_", "Mphas_", "bet11_", "bet22_", "bet33_"}},
      {5, 0, 0, 0.0f, {"Rmom_", "RPhi_", "Mphas_", "PhCon_", "ThCon_", "PhiIn_", "X_RGB_", "bet11_", "bet22_", "bet33_"}},
      {-6, 0, 0, 1.5f, {"Rmom_", "RPhi_", "RThet_", "Dm_In_", "TheIn_", "PhiIn_", "X_RGB_", "bet11_", "bet22_", "bet33_"}},
      {-6, 0, 0, 1.0f, {"Rx_", "Ry_", "Rz_", "Dm_In_", "TheIn_", "PhiIn_", "X_RGB_", "bet11_", "bet22_", "bet33_"}},
  };
  for (const Case& c : cases) {
    // All the settings are written for each row, zeros included, so nothing carries over from the
    // row before.
    Phase(1).Jbt = c.jbt;
    Phase(1).Isy = c.isy;
    Phase(1).Hel = c.hel;
    Atom_Val(fe, 12) = c.slot12;
    for (int s = 6; s <= 15; ++s)
      EXPECT_EQ(Atom_Name(fe, s, 1), std::string(c.prefixes[s - 6]) + "Fe1_ph1")
          << "Jbt " << c.jbt << " Isy " << c.isy << " Hel " << c.hel << " slot " << s;
  }
}

TEST(ParameterNames, VectorsDomainsAndTheMarker) {
  Fresh_Job(1, 12);
  std::string name;
  // The arguments are phase, vector and component, which the next call shows more clearly: phase
  // 10, vector 12, component 2 gives Ky_12_ph10.
  Kvector_Parameter_Names(2, 3, 2, name, 20);
  EXPECT_EQ(name, "Ky_3_ph2");
  Kvector_Parameter_Names(10, 12, 2, name, 20);
  EXPECT_EQ(name, "Ky_12_ph10");
  // The vector number has a field of two characters, so 100 does not fit and comes out as two
  // asterisks.
  Kvector_Parameter_Names(1, 100, 1, name, 20);
  EXPECT_EQ(name, "Kx_**_ph1");
  // Components run from 1 to 3; a fourth gets the unknown name, which still carries the vector and
  // phase numbers.
  Kvector_Parameter_Names(1, 1, 4, name, 20);
  EXPECT_EQ(name, "PVK_unknown1_ph1");
  Domain_Parameter_Names(2, 1, 3, name, 20);
  EXPECT_EQ(name, "Pop_MagD_3_ph2");
  Domain_Parameter_Names(2, 2, 3, name, 20);
  EXPECT_EQ(name, "Pop_Chir_MagD_3_ph2");
  // The full name Pop_Chir_MagD_12_ph11 has 21 characters. With a length of 20, its first 16 are
  // kept and the marker " ..?" fills the last four; with 30 it fits whole.
  Domain_Parameter_Names(11, 2, 12, name, 20);
  EXPECT_EQ(name, "Pop_Chir_MagD_12 ..?");
  Domain_Parameter_Names(11, 2, 12, name, 30);
  EXPECT_EQ(name, "Pop_Chir_MagD_12_ph11");

  std::string format = "(keep)";
  // The two integer widths follow the two numbers: 12 and 3 give i2 and i1, 5 and 10 give i1 and
  // i2.
  Name_Number_Format(12, 3, format);
  EXPECT_EQ(format, "(a,i2,a,i1)");
  Name_Number_Format(5, 10, format);
  EXPECT_EQ(format, "(a,i1,a,i2)");
  Name_Number_Format(100, -4, format);
  EXPECT_EQ(format, "(a,i3,a,i1)");
  Name_Number_Format(0, 3, format);
  EXPECT_EQ(format, "(a,i3,a,i1)");
}

namespace {

struct Name_Case {
  int slot;
  const char* name;
};

// Takes the pattern before the slots, unlike Phase_Name. The setting text is printed on failure,
// because the same slot has different names in different blocks.
void Expect_Phase_Names(int phase, int pattern, std::initializer_list<Name_Case> cases, const char* setting) {
  for (const Name_Case& c : cases) EXPECT_EQ(Phase_Name(phase, c.slot, pattern), c.name) << setting << ", slot " << c.slot;
}

}  // namespace

TEST(ParameterNames, PhaseSlots) {
  Fresh_Job(12, 12);
  Expect_Phase_Names(1, 1,
                     {{1, "Scale_ph1_pat1"}, {2, "Bover_ph1_pat1"}, {3, "U-Cagl_ph1_pat1"}, {15, "X-tan_ph1_pat1"},
                      {16, "Y-cos_ph1_pat1"}, {17, ""}, {18, "Strain1_ph1_pat1"}, {32, "Strain15_ph1_pat1"},
                      {34, "G-Size_ph1_pat1"}, {35, "Asym2_ph1_pat1"}, {40, "Shift3_ph1_pat1"}, {41, "Shp1_ph1_pat1"},
                      {49, "EtaRght0_ph1_pat1"}, {52, "Size2_ph1_pat1"}, {63, "Beta1t_ph1_pat1"},
                      {64, "Shf1_ph1_pat1"}, {84, "Shf21_ph1_pat1"}, {85, "PO_MDol_1_ph1_pat1"},
                      {94, "PO_Frac_5_ph1_pat1"}, {95, "phZero_ph1_pat1"}, {97, "phSySin_ph1_pat1"},
                      {98, ""}, {0, "PAR_unknown_ph1_pat1"}},
                     "2theta, Irf 0");
  EXPECT_EQ(Phase_Name(12, 6, 3), "Cell_A_ph12_pat3");
  // PAR_unknown_ph12_pat3 is one character too long for 20 and is cut with the marker, while
  // PAR_unknown_ph1_pat1 in the table above just fits.
  EXPECT_EQ(Phase_Name(12, -1, 3), "PAR_unknown_ph12 ..?");
  // The builder leaves the suffix of its last call in this global, whole even though the name
  // itself was cut, so the check must directly follow that call.
  EXPECT_EQ(Phase_Name_Suffix, "_ph12_pat3");

  // Irf 4 turns most profile slots into further scale factors, whose numbers skip the slots kept
  // for other uses. Slots 20 to 34 count as slot less 13, so 34 is Scale21; slot 35 is taken, so
  // slot 36 is Scale22.
  Phase_Pattern(1, 1).Irf = 4;
  Expect_Phase_Names(1, 1,
                     {{1, "Scale1_ph1_pat1"}, {5, "Scale5_ph1_pat1"}, {6, "Cell_A_ph1_pat1"}, {12, "Scale6_ph1_pat1"},
                      {13, "Ext1_ph1_pat1"}, {19, "Ext7_ph1_pat1"}, {20, "Scale7_ph1_pat1"}, {32, "Scale19_ph1_pat1"},
                      {33, "Scale20_ph1_pat1"}, {34, "Scale21_ph1_pat1"}, {35, "x-Lamb1_2_ph1_pat1"},
                      {36, "Scale22_ph1_pat1"}, {38, "Scale24_ph1_pat1"}, {39, "Chir_frac_ph1_pat1"}, {40, ""}},
                     "Irf 4");
  // With domains, slot 1 stays the scale and the remaining scales become domain fractions numbered
  // one lower: slot 12 changes from Scale6 to Dom_x5.
  Phase(1).N_Domains = 2;
  Expect_Phase_Names(1, 1,
                     {{1, "Scale_ph1_pat1"}, {2, "Dom_x1_ph1_pat1"}, {5, "Dom_x4_ph1_pat1"}, {12, "Dom_x5_ph1_pat1"},
                      {22, "Dom_x8_ph1_pat1"}, {23, "Dom_x9_ph1_pat1"}, {24, "Dom_x10_ph1_pat1"},
                      {36, "Dom_x21_ph1_pat1"}, {38, "Dom_x23_ph1_pat1"}},
                     "Irf 4 with domains");
  // The domain count is still 2 here, so this shows that domain names need Irf 4 and not just its
  // magnitude.
  Phase_Pattern(1, 1).Irf = -4;
  Expect_Phase_Names(1, 1, {{2, "Bover_ph1_pat1"}}, "Irf -4");

  Pattern(2).Uni = 1;
  // N_Domains belongs to the phase and not to the pair, so it has to be put back before the same
  // phase is named in pattern 2.
  Phase(1).N_Domains = 0;
  Phase_Pattern(1, 2).Irf = 4;
  Expect_Phase_Names(1, 2,
                     {{3, "Scale3_ph1_pat2"}, {17, "Ext5_ph1_pat2"}, {35, "Beta0_ph1_pat2"}, {41, "TOF_Abs1_ph1_pat2"},
                      {46, "Gam-2_ph1_pat2"}, {51, "Z0_ph1_pat2"}},
                     "TOF, Irf 4");
  Phase_Pattern(1, 2).Irf = 0;
  Expect_Phase_Names(1, 2, {{3, "Sig-2_ph1_pat2"}, {14, "Alpha0_ph1_pat2"}, {17, "ExtTOF_ph1_pat2"}, {34, "Z1_ph1_pat2"}},
                     "TOF");
  // For this Uni, several slots have no meaning and give an empty name, not the unknown one.
  Pattern(3).Uni = 2;
  Expect_Phase_Names(1, 3, {{3, ""}, {5, ""}, {14, "Asym1_ph1_pat3"}, {15, ""}, {17, ""}}, "energy");
  Phase_Pattern(1, 1).Npr = 11;
  Expect_Phase_Names(1, 1, {{3, "U-left_ph1_pat1"}, {15, "X-left_ph1_pat1"}}, "Npr 11");
  Phase_Pattern(1, 1).Npr = 7;
  Expect_Phase_Names(1, 1, {{17, ""}, {41, "SL_asym_ph1_pat1"}}, "Npr 7");
  Phase_Pattern(1, 1).Npr = 12;
  Expect_Phase_Names(1, 1, {{17, "EtaPV_ph1_pat1"}, {42, "DL_asym_ph1_pat1"}}, "Npr 12");
  // ModS 101 splits the shift slots into two series: 64 to 69 become D2 shifts 1 to 6, and the
  // count starts again at slot 70, so slot 84 is D4 shift 15. With -1 the single series returns,
  // and 84 is shift 21.
  Phase(1).ModS = 101;
  Expect_Phase_Names(1, 1, {{64, "D2_Shf1_ph1_pat1"}, {69, "D2_Shf6_ph1_pat1"}, {70, "D4_Shf1_ph1_pat1"},
                            {84, "D4_Shf15_ph1_pat1"}},
                     "ModS 101");
  Phase(1).ModS = -1;
  Expect_Phase_Names(1, 1, {{84, "Shf21_ph1_pat1"}}, "ModS -1");

  // Special reflections after the further parameters.
  Phase_Pattern(1, 1).Nsp_Ref = 2;
  // Each special reflection takes five slots above the base. With base 97, the first fills 98 to
  // 102 and the second starts at 103.
  Expect_Phase_Names(1, 1, {{98, "DHG2_ref1_ph1_pat1"}, {102, "DYG2_ref1_ph1_pat1"}, {103, "DHG2_ref2_ph1_pat1"}},
                     "special reflections");
  Phase(2).Furth = 3;
  // Three further parameters occupy slots 98 to 100, so the base must be 97 + 3 = 100 and the
  // first reflection starts at 101. The test sets both fields itself, and they have to agree.
  Phase(2).Special_Ref_Base = 100;
  Phase(2).Furth_Label[0] = "T11";
  Phase(2).Furth_Label[1] = "L22";
  Phase(2).Furth_Label[2] = "S12";
  Phase_Pattern(2, 1).Nsp_Ref = 1;
  Expect_Phase_Names(2, 1, {{98, "T11_ph2_pat1"}, {100, "S12_ph2_pat1"}, {101, "DHG2_ref1_ph2_pat1"}},
                     "further parameters");
  Phase(10).Furth = 1;
  Phase(10).Special_Ref_Base = 98;
  Phase(10).Furth_Label[0] = "Amplitude_A2u1";
  Phase_Pattern(10, 10).Nsp_Ref = 10;
  // A name from a further label is simply cut at 20 characters, without the marker. The reflection
  // name below it does get one: slot 144 is 98 + 9 * 5 + 1, the start of reflection 10.
  EXPECT_EQ(Phase_Name(10, 98, 10), "Amplitude_A2u1_ph10_");
  EXPECT_EQ(Phase_Name(10, 144, 10), "DHG2_ref10_ph10_ ..?");
  EXPECT_EQ(Phase_Name(10, 144, 10, 30), "DHG2_ref10_ph10_pat10");
}

TEST(ParameterNames, GlobalSlots) {
  Fresh_Job(12, 1);
  Pattern(2).Uni = 1;
  Pattern(3).Uni = 10;
  struct Case {
    int slot, pattern;
    const char* name;
  };
  // Background numbers are the slot less 14, so slot 300 is Bck_286. In the Laue pattern the flux
  // numbers are the slot less 40, and slot 0 gives an empty name where the other patterns give the
  // unknown one.
  for (const Case& c : {Case{1, 1, "Zero_pat1"}, Case{2, 1, "SyCos_pat1"}, Case{9, 1, "Lambda_pat1"},
                        Case{9, 2, "TOF_2Theta_pat2"}, Case{3, 2, "Dtt2_pat2"}, Case{13, 1, "Lambda_rat_pat1"},
                        Case{14, 1, "Bck_0_pat1"}, Case{300, 12, "Bck_286_pat12"}, Case{0, 1, "GLB_unknown_pat1"},
                        Case{11, 3, "Laue_DEff_11_pat3"}, Case{12, 3, "Laue_Abs_0_pat3"},
                        Case{40, 3, "Laue_flux_0_pat3"}, Case{300, 3, "Laue_flux_260_pat3"}, Case{0, 3, ""}})
    EXPECT_EQ(Pattern_Name(c.slot, c.pattern), c.name) << c.slot << " " << c.pattern;
}

TEST(ParameterNames, BuildNamesTheFirstSlotOfEachNumber) {
  Fresh_Job(1, 2);
  Phase(1).Nat = 1;
  Phase(2).Nat = 1;
  Atom(1).Atom_Label = "Fe1";
  Atom(2).Atom_Label = "O1";
  // Codewords hold ten times the parameter number plus the multiplier, so 71 means number 7. Atom
  // 2 is written first to show that the order of the walk decides the name, not the order of
  // writing.
  Atom_Code(2, 1) = 71.0f;
  Atom_Code(1, 1) = 71.0f;  // the same parameter: the first atom names it
  // The sign belongs to the multiplier: -25 is number 2 with multiplier -5.
  Atom_Code(1, 2) = -25.0f;
  Atom_Code(1, 3) = 5.0f;  // no number
  Phase(2).Nvk = 1;
  Phase(2).Kvec_Mult[0][0] = 11.0f;
  Phase_Code(1, 1, 6) = 31.0f;
  Global_Code(1, 14) = 41.0f;
  Global_Code(1, 15) = 91.0f;  // beyond N
  Phase(2).Domain_Set_Index = 1;
  Magnetic_Domain_Sets(1).N_Dom = 1;
  Magnetic_Domain_Sets(1).Pop_Mult[0][1] = 61.0f;
  // No slot uses number 8, so a name that is already there has to survive the build.
  Run_Dimensions::NAMPAR(8) = "From_limits";
  Build_Parameter_Names(8);
  const auto& names = Run_Dimensions::NAMPAR;
  EXPECT_EQ(names(1), "Kx_1_ph2");
  EXPECT_EQ(names(2), "Y_Fe1_ph1");
  EXPECT_EQ(names(3), "Cell_A_ph1_pat1");
  EXPECT_EQ(names(4), "Bck_0_pat1");
  EXPECT_EQ(names(5), "");
  EXPECT_EQ(names(6), "Pop_Chir_MagD_1_ph2");
  EXPECT_EQ(names(7), "X_Fe1_ph1");
  EXPECT_EQ(names(8), "From_limits");
  EXPECT_EQ(names(9), "");

  // Decoded: the numbers come from the number arrays.
  Refinement_Codes::Decode_Codewords();
  // The build leaves names it does not replace, so the old ones are emptied first; otherwise the
  // check on number 7 would read the earlier result.
  for (int n = 1; n <= 9; ++n) Run_Dimensions::NAMPAR(n).clear();
  // Number 3 is now shared with the cell slot of phase 1. The atom's name is expected, so atoms
  // are walked before phase slots. The limit of 3 also keeps number 7 unnamed, although atom 1
  // still holds it.
  Atom_Num(2, 1) = 3;
  Build_Parameter_Names(3);
  EXPECT_EQ(names(7), "");
  EXPECT_EQ(names(3), "X_O1_ph2");
}

}  // namespace names_test
