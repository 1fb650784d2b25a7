// The magnetic CIF of a phase with a magnetic space group, read back by the library's magnetic
// CIF reader (operators with their time inversions, moments); the P1 expansion of a
// commensurate antiferromagnet over its supercell with the moments worked by hand.
#include "engine/control_file/Control_File.h"
#include "engine/exchange/Cif_Files.h"
#include "engine/exchange/tests/cif_test_support.h"
#include "engine/reflections/tests/test_support.h"
#include "engine/structure_factors/Magnetic_Structure_Factors.h"
#include "magnetic/QZTV_Magnetic_Atom_Data.h"
#include "magnetic/QZTV_Magnetic_Symmetry.h"
#include "magnetic/QZTV_Magnetic_Symmetry_CIF.h"
#include "numerics/QZTV_Strings.h"
#include "symmetry/QZTV_Symmetry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

namespace cif_magnetic_test {

namespace {

using namespace Engine_State;
using namespace Run_Dimensions;
using cif_test::Has;
using cif_test::Lines;

constexpr double Two_Pi = 6.283185307179586;

// Resets the whole record before filling it, so a caller sets moments, a partial occupancy or
// refinement codes after this call; set earlier, they would be lost. Slots 0 to 2 take the
// fractional coordinates and slot 4 the occupancy. A nonzero n_t makes the atom magnetic: the
// moment loop is expected to vanish once N_t is 0.
void Magnetic_Atom(int a, const char* label, const char* typ, int n_t, std::array<float, 3> x, int mult) {
  auto& at = Atom(a);
  at = Atom_Record{};
  at.Atom_Label = label;
  at.Typ = typ;
  at.N_t = n_t;
  for (int k = 0; k < 3; ++k) at.Slots.Value[std::size_t(k)] = x[std::size_t(k)];
  at.Slots.Value[4] = 1.0f;
  at.Site_Multiplicity = mult;
}

// Takes the three lengths, then the three angles. The metrics record of the phase and the cell of
// pattern 1 are set together so that the two copies agree.
void Cell(int p, std::array<float, 6> c) {
  QZTV_Cell_Metrics::Set_Cell_Record({c[0], c[1], c[2]}, {c[3], c[4], c[5]}, Phase(p).Phase_Cell_Record, "A");
  Phase_Pattern(p, 1).Phase_Pattern_Cell = c;
}

using Op_Key = std::tuple<QZTV_Symmetry::Mat3I, std::array<long, 3>, long>;
// Turns a group into a set of (rotation, translation, time inversion) keys, so two groups compare
// equal whatever the order in which their operators are listed. Duplicates collapse, hence the set
// says nothing about how often an operator occurs.
std::set<Op_Key> Operator_Set(const QZTV_Magnetic_Symmetry::Magnetic_Space_Group_Type& g) {
  std::set<Op_Key> s;
  for (int k = 0; k < g.General_Multiplicity; ++k) {
    std::array<long, 3> t{};
    // Translations become whole 24ths in 0..23, which removes float noise and whole-cell shifts:
    // 1/3 gives 8, and -1/2 gives -12, then 12, the same key as +1/2. The added 24 is needed
    // because % keeps the sign of a negative dividend.
    for (int i = 0; i < 3; ++i) t[std::size_t(i)] = (std::lround(24.0 * g.Operators[std::size_t(k)].Translation[std::size_t(i)]) % 24 + 24) % 24;
    s.insert({g.Operators[std::size_t(k)].Rotation, t, std::lround(g.Moment_Operators[std::size_t(k)].Phase)});
  }
  return s;
}

// Phase 1: Fe1 (magnetic, general position) and O1 in C2'/m' from the magnetic group table.
void Magnetic_Group_Job() {
  refl_test::New_Job(1, 1, 20, 20);
  Run_IO::Job_Code = "abc";
  auto& ph = Phase(1);
  ph.Jbt = 10;
  ph.Isy = 2;
  ph.Shubnikov_Flag = true;
  ph.Phase_Name = "Magnetic phase";
  QZTV_Magnetic_Symmetry::Set_Magnetic_Space_Group("C2'/m'", "", ph.Phase_Magnetic_Group);
  ASSERT_FALSE(QZTV_Magnetic_Symmetry::Magnetic_Symmetry_Error_Flag) << QZTV_Magnetic_Symmetry::Magnetic_Symmetry_Error_Message;
  Cell(1, {5.0f, 6.0f, 7.0f, 90.0f, 100.0f, 90.0f});
  ph.Phase_Laue_Class = 2;
  ph.Nat = 2;
  const int M = ph.Phase_Magnetic_Group.General_Multiplicity;
  Magnetic_Atom(1, "Fe1", "MFE3", 1, {0.1f, 0.2f, 0.3f}, M);
  Atom(1).Slots.Value[4] = 0.9995f;  // written as 1
  Atom(1).Slots.Value[5] = 1.5f;
  Atom(1).Slots.Value[6] = -0.5f;
  Atom(1).Slots.Value[7] = 2.0f;
  // Refinement code 1 links slot 5, the first moment component, to parameter 1, whose value and
  // sigma follow. The other two components have no code and so are expected without a bracketed
  // sigma.
  Atom(1).Slots.Lcode[5] = 1;
  VALX(1) = 1.5f;
  SVALX(1) = 0.02f;
  Magnetic_Atom(2, "O1", "O", 0, {0.0f, 0.0f, 0.0f}, M / 2);
  Atom(2).Slots.Value[4] = 0.5f;
}

TEST(MagneticCif, ReadBackByTheMagneticReader) {
  Magnetic_Group_Job();
  const std::string file = test_scratch::Path("abc1.mcif");
  Cif_Files::Write_Mcif(file, 1);
  const auto l = Lines(file);
  EXPECT_TRUE(Has(l, "data_abc1"));
  // One data block, no empty data_global block before it.
  EXPECT_EQ(std::count_if(l.begin(), l.end(), [](const std::string& x) {
              const auto at = x.find_first_not_of(' ');
              return at != std::string::npos && x.compare(at, 5, "data_") == 0;
            }),
            1);
  EXPECT_TRUE(Has(l, "   1  x,y,z,+1"));
  EXPECT_TRUE(Has(l, "_space_group_magn.name_BNS   C2'/m'"));
  using W = std::vector<std::string>;
  // An occupancy of 0.9995 would print as 0.99950 with five decimals, so 1.00000 shows that the
  // writer sets a nearly full site to 1. The type MFE3 comes out as the bare element Fe.
  EXPECT_EQ(cif_test::Words_Of(l, "Fe1"), (W{"Fe1", "Fe", "0.10000", "0.20000", "0.30000", "0.00000", "1.00000", "Uiso"}));
  EXPECT_EQ(cif_test::Words_Of(l, "_cell_angle_beta"), (W{"_cell_angle_beta", "100.000"}));
  EXPECT_EQ(l.back(), "");
  std::vector<std::string> moment;
  // Fe1 starts a row in the atom loop and another in the moment loop. The moment row is recognised
  // by its single leading blank and put in a vector of its own, so that Words_Of cannot pick the
  // atom row.
  for (const auto& x : l)
    if (x.rfind(" Fe1 ", 0) == 0) moment = {x};
  ASSERT_EQ(moment.size(), 1u);
  // The sigma 0.02 appears as (20), counted in units of the last printed decimal, 0.001.
  EXPECT_EQ(cif_test::Words_Of(moment, "Fe1"), (W{"Fe1", "1.500(20)", "-0.5000", "2.00000"}));
  EXPECT_TRUE(Has(l, "    _space_group_symop_magn_centering.xyz"));

  QZTV_Magnetic_Symmetry::Cell_Type cell;
  QZTV_Magnetic_Symmetry::Magnetic_Space_Group_Type group;
  QZTV_Magnetic_Symmetry::Magnetic_Atom_Set_Type atoms;
  QZTV_Magnetic_Symmetry::Read_Magnetic_CIF(file, cell, group, atoms);
  ASSERT_FALSE(QZTV_Magnetic_Symmetry::Magnetic_Symmetry_Error_Flag) << QZTV_Magnetic_Symmetry::Magnetic_Symmetry_Error_Message;
  // Compared as sets, since the order of operators carries no meaning; the time inversions are
  // part of each key.
  EXPECT_EQ(Operator_Set(group), Operator_Set(Phase(1).Phase_Magnetic_Group));
  EXPECT_FLOAT_EQ(cell.Cell_Angles[1], 100.0f);
  ASSERT_EQ(atoms.N_Atoms, 2);
  // The moment must come back as a plain number, with the bracketed sigma of 1.500(20) dropped.
  const auto m = QZTV_Magnetic_Symmetry::Real_Part(atoms.Atom[0], 1);
  EXPECT_FLOAT_EQ(m[0], 1.5f);
  EXPECT_FLOAT_EQ(m[1], -0.5f);
  EXPECT_FLOAT_EQ(m[2], 2.0f);
  if (cif_test::Parser_Available()) cif_test::Parse(file);

  // Without magnetic atoms the moment loop is left out; the moments of a Jbt -10 phase come
  // from the listing's tables.
  Atom(1).N_t = 0;
  Cif_Files::Write_Mcif(file, 1);
  for (const auto& line : Lines(file)) EXPECT_EQ(line.find("_atom_site_moment"), std::string::npos);
  Atom(1).N_t = 1;
  Phase(1).Jbt = -10;
  // Slots 5 to 7 of Fe1 still hold 1.5, -0.5 and 2, so finding 0.25, 0.5 and -1 in the file proves
  // that the table was used. Entry 0 belongs to atom 1.
  Structure_Factors::Moment_Component_Table[0] = {{0.25f, 0.5f, -1.0f}};
  // Covers three cases of the sigma: 0.00005 is too small to be shown, 0.02 gives 0.500(20), and
  // zero gives no bracket.
  Structure_Factors::Moment_Sigma_Table[0] = {{0.00005f, 0.02f, 0.0f}};
  Cif_Files::Write_Mcif(file, 1);
  EXPECT_TRUE(Has(Lines(file), " Fe1   0.25000  0.500(20)   -1.0000"));
}

// Phase 1 in P -1 (one operator and the centre), k = (1/2, 0, 0): an antiferromagnet.
void Antiferromagnet_Job() {
  refl_test::New_Job(1, 1, 20, 20);
  Run_IO::Job_Code = "afm";
  auto& ph = Phase(1);
  ph.Jbt = 1;
  ph.Phase_Name = "AFM test";
  ph.Phase_SpG_Symbol = "P -1";
  QZTV_Symmetry::Set_SpaceGroup("P -1", ph.Phase_Space_Group);
  // One operator and a centre make two general positions, which is the multiplicity of 2 given to
  // the atoms below.
  ph.Nsym = 1;
  ph.Cen = 2;
  ph.Nvk = 1;
  ph.Kvec_Value[0] = {0.5f, 0.0f, 0.0f};
  ph.TimeRev_Ops[0] = 1;
  ph.TimeRev_Ops[1] = -1;  // the centre with time reversal: -1'
  ph.Mag_Rot_Index[0][0] = 1;
  Cell(1, {4.0f, 5.0f, 6.0f, 90.0f, 90.0f, 90.0f});
  ph.Nat = 3;
  Magnetic_Atom(1, "Fe1", "MFE3", 1, {0.1f, 0.2f, 0.3f}, 2);
  Atom(1).Mag = 1;
  Atom(1).Slots.Value[5] = 2.0f;   // R = (2, 0, 0)
  Atom(1).Slots.Value[9] = 1.0f;   // I = (0, 1, 0)
  Atom(1).Slots.Value[11] = 0.1f;  // MagPh
  Magnetic_Atom(2, "Fe2", "MFE3", 1, {0.1005f, 0.2f, 0.3f}, 2);  // on Fe1's site: a mixed site
  Atom(2).Mag = 1;
  Atom(2).Slots.Value[4] = 0.25f;
  Magnetic_Atom(3, "Mn12345", "MMN2", 1, {0.4f, 0.4f, 0.4f}, 2);  // labels of 9 characters
}

TEST(MagneticCifP1, SupercellOfThePropagationVectors) {
  refl_test::New_Job(1, 1, 20, 20);
  struct Case {
    std::vector<std::array<float, 3>> k;
    std::string flag;
    std::array<int, 3> n;
  };
  // Each axis takes the smallest multiple that makes the k components whole: 1/3 and 1/8 give 3
  // and 8. 1/9 and 0.123 leave their axes at 1, so 0.123 must not pass for 1/8. With the flag "Y"
  // the second vector is ignored, and its 1/3 along b does not triple that axis.
  for (const Case& c : {Case{{{0.5f, 0.0f, 0.0f}}, "N", {2, 1, 1}}, Case{{{1.0f / 3.0f, 0.0f, 0.0f}, {0.0f, 0.125f, 0.0f}}, "N", {3, 8, 1}},
                        Case{{{1.0f / 9.0f, 0.123f, 0.0f}}, "N", {1, 1, 1}}, Case{{}, "N", {1, 1, 1}},
                        Case{{{0.5f, 0.0f, 0.0f}, {0.0f, 1.0f / 3.0f, 0.0f}}, "Y", {2, 1, 1}}}) {
    // Nvk limits how many vectors count; those of earlier cases stay in Kvec_Value, so the case
    // without vectors also checks that leftovers are not read.
    Phase(1).Nvk = int(c.k.size());
    Phase(1).Minus_K_Flag = c.flag;
    for (std::size_t m = 0; m < c.k.size(); ++m) Phase(1).Kvec_Value[m] = c.k[m];
    EXPECT_EQ(Cif_Files::Magnetic_Supercell(1), c.n) << c.k.size() << c.flag;
  }
}

TEST(MagneticCifP1, AntiferromagnetMomentsAtEachTranslation) {
  Antiferromagnet_Job();
  // Write_Mcif_P1 is given no path; the file takes its name from the job code and the phase
  // number, and is looked for in the scratch directory.
  engine_test::In_Scratch_Directory here;
  Cif_Files::Write_Mcif_P1(1, 0);
  const std::string file = test_scratch::Path("afm1.mcif");
  const auto l = Lines(file);
  EXPECT_TRUE(Has(l, "data_afm1"));
  EXPECT_TRUE(Has(l, "Kv_1  '1/2,0,0'"));
  EXPECT_EQ(cif_test::Words_Of(l, "_cell_length_a"), (std::vector<std::string>{"_cell_length_a", "8.00000"}));
  EXPECT_EQ(cif_test::Words_Of(l, "_cell_length_b"), (std::vector<std::string>{"_cell_length_b", "5.00000"}));
  EXPECT_TRUE(Has(l, "_parent_space_group.name_H-M  \"P -1\""));
  // m(L) = R cos 2pi(k.L + phi) + I sin 2pi(k.L + phi); the inverted copy reversed under -1'.
  struct Site {
    const char* label;
    std::array<double, 3> x;
    double phase, sign;
  };
  // The inverted copies, at -x + L, are listed with their coordinates taken into the cell.
  const Site sites[4] = {{"Fe1_1", {0.05, 0.2, 0.3}, 0.1, 1}, {"Fe1_2", {0.95, 0.8, 0.7}, 0.1, -1},
                         {"Fe1_3", {0.55, 0.2, 0.3}, 0.6, 1}, {"Fe1_4", {0.45, 0.8, 0.7}, 0.6, -1}};
  for (int s = 0; s < 4; ++s) {
    const float c = float(std::cos(Two_Pi * sites[s].phase)), n = float(std::sin(Two_Pi * sites[s].phase));
    const float R[3] = {2.0f, 0.0f, 0.0f}, I[3] = {0.0f, 1.0f, 0.0f};
    std::array<float, 3> m{};
    for (int k = 0; k < 3; ++k) m[std::size_t(k)] = float(sites[s].sign) * (R[k] * c + I[k] * n);
    EXPECT_TRUE(Has(l, platform::Format("(A8,A6,3F14.5,F8.4)", sites[s].label, "Fe", float(sites[s].x[0]), float(sites[s].x[1]),
                                        float(sites[s].x[2]), 1.0f)))
        << sites[s].label;
    EXPECT_TRUE(Has(l, platform::Format("(A8,3F14.5)", sites[s].label, m[0], m[1], m[2]))) << sites[s].label;
  }
  // The second atom of Fe1's site keeps its own rows, with its occupancy.
  EXPECT_TRUE(Has(l, platform::Format("(A8,A6,3F14.5,F8.4)", "Fe2_1", "Fe", 0.05025f, 0.2f, 0.3f, 0.25f)));
  if (!cif_test::Parser_Available()) return;
  auto blocks = cif_test::Parse(file);
  auto& b = blocks["afm1"];
  // Rows go atom by atom, two translations times two operators each, which gives the 12 atoms read
  // back below.
  EXPECT_EQ(b["_atom_site_label"], (std::vector<std::string>{"Fe1_1", "Fe1_2", "Fe1_3", "Fe1_4", "Fe2_1", "Fe2_2", "Fe2_3",
                                                             "Fe2_4", "Mn12345_1", "Mn12345_2", "Mn12345_3", "Mn12345_4"}));
  EXPECT_EQ(b["_atom_site_type_symbol"][8], "Mn");
  EXPECT_EQ(b["_atom_site_moment.label"], b["_atom_site_label"]);

  QZTV_Magnetic_Symmetry::Cell_Type cell;
  QZTV_Magnetic_Symmetry::Magnetic_Space_Group_Type group;
  QZTV_Magnetic_Symmetry::Magnetic_Atom_Set_Type atoms;
  QZTV_Magnetic_Symmetry::Read_Magnetic_CIF(file, cell, group, atoms);
  ASSERT_FALSE(QZTV_Magnetic_Symmetry::Magnetic_Symmetry_Error_Flag) << QZTV_Magnetic_Symmetry::Magnetic_Symmetry_Error_Message;
  EXPECT_EQ(atoms.N_Atoms, 12);
  // The expansion leaves the identity alone; every atom of the supercell is listed explicitly.
  EXPECT_EQ(group.General_Multiplicity, 1);
}

// The moment of Fe1 at the origin translation and of its inverted copy, for each description:
// components, spherical (modulus, phi, theta), the helix in real space and basis functions.
TEST(MagneticCifP1, MomentDescriptions) {
  struct Case {
    const char* name;
    int jbt, isy, hel;
    std::array<float, 6> slots;  // 6..11
    std::array<float, 3> R, I;   // worked by hand, crystal axes
    float inverted;              // -1: reversed by -1'
  };
  const Case cases[] = {
      {"components", 1, 0, 0, {2, 0, 0, 0, 1, 0}, {2, 0, 0}, {0, 1, 0}, -1},
      {"spherical", -1, 0, 0, {2, 0, 90, 1, 90, 90}, {2, 0, 0}, {0, 1, 0}, -1},
      {"helix", 1, 0, 2, {2, 1, 0, 0, 90, 0}, {0, 0, -2}, {0, 1, 0}, -1},
      {"basis functions", 1, -2, 0, {2, 0, 0, 0, 0, 0}, {2, 0, 0}, {0, 1, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuilt for each case, so that no description inherits the settings of the one before.
    Antiferromagnet_Job();
    auto& ph = Phase(1);
    ph.Nat = 1;
    ph.Jbt = c.jbt;
    ph.Isy = c.isy;
    ph.Hel = c.hel;
    ph.N_Bas = 1;
    ph.MagMat = 1;
    Control_File::BASR(0, 0, 0, 0) = 1.0f;  // basis function 1 of representation 1: (1, i/2, 0)
    Control_File::BASI(1, 0, 0, 0) = 0.5f;
    // Fills slots 5 to 10 only; slot 11 keeps the phase of 0.1 set by the job, which the cosine
    // and sine below rely on.
    for (int k = 0; k < 6; ++k) Atom(1).Slots.Value[std::size_t(5 + k)] = c.slots[std::size_t(k)];
    engine_test::In_Scratch_Directory here;
    Cif_Files::Write_Mcif_P1(1, 0);
    const auto l = Lines(test_scratch::Path("afm1.mcif"));
    const float cs = float(std::cos(Two_Pi * 0.1)), sn = float(std::sin(Two_Pi * 0.1));
    for (const auto& [label, sign] : {std::pair<const char*, float>{"Fe1_1", 1.0f}, {"Fe1_2", c.inverted}}) {
      std::array<float, 3> m{};
      for (int k = 0; k < 3; ++k) m[std::size_t(k)] = c.R[std::size_t(k)] * cs + c.I[std::size_t(k)] * sn;
      // The moment loop closes the file, and its four rows fit in the last six lines; searching
      // the whole file could return the atom row with the same label.
      const auto w = cif_test::Words_Of(std::vector<std::string>(l.end() - 6, l.end()), label);
      ASSERT_EQ(w.size(), 4u) << label;
      // Printing with five decimals rounds by up to 0.000005, so the tolerance leaves room for
      // that and for float arithmetic.
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(std::stof(w[std::size_t(k + 1)]), sign * m[std::size_t(k)], 2e-5) << label << k;
    }
  }
}

// A site on a face of the MULTCELL box is listed once: its copy on the opposite face is the
// same site one cell further.
TEST(MagneticCifP1, MultcellListsAFaceSiteOnce) {
  Antiferromagnet_Job();
  auto& ph = Phase(1);
  // The group, the centre flag and the multiplicity are all reduced together, leaving one position
  // per parent cell.
  QZTV_Symmetry::Set_SpaceGroup("P 1", ph.Phase_Space_Group);
  ph.Phase_SpG_Symbol = "P 1";
  ph.Cen = 1;
  ph.Nat = 1;
  Atom(1).Site_Multiplicity = 1;
  Atom(1).Slots.Value[0] = 0.0f;
  Atom(1).Slots.Value[1] = 0.5f;
  Atom(1).Slots.Value[2] = 0.5f;
  engine_test::In_Scratch_Directory here;
  Cif_Files::Write_Mcif_P1(1, 0, std::array<int, 3>{2, 1, 1});
  const auto l = Lines(test_scratch::Path("afm1.mcif"));
  EXPECT_EQ(cif_test::Words_Of(l, "_cell_length_a"), (std::vector<std::string>{"_cell_length_a", "8.00000"}));
  EXPECT_EQ(cif_test::Words_Of(l, "_cell_length_c"), (std::vector<std::string>{"_cell_length_c", "6.00000"}));
  int rows = 0;
  for (const auto& line : l)
    if (line.rfind("   Fe1_", 0) == 0 && line.size() == 64) ++rows;
  EXPECT_EQ(rows, 2);  // x = 0 and 1/2; x = 1 is x = 0 again
  EXPECT_TRUE(Has(l, platform::Format("(A8,A6,3F14.5,F8.4)", "Fe1_1", "Fe", 0.0f, 0.5f, 0.5f, 1.0f)));
  EXPECT_TRUE(Has(l, platform::Format("(A8,A6,3F14.5,F8.4)", "Fe1_2", "Fe", 0.5f, 0.5f, 0.5f, 1.0f)));
  if (cif_test::Parser_Available()) cif_test::Parse(test_scratch::Path("afm1.mcif"));
}

}  // namespace

}  // namespace cif_magnetic_test
