// The full, simple and profile CIF files of small refined jobs: every file is read by a standard
// CIF parser and by the library's reader, and the values come back as worked by hand (U from
// beta in a monoclinic cell, occupancies from m/M); the template lines of each radiation and data
// kind, the unique block names, the profile points and the reflections kept.
#include "engine/control_file/Control_File_Frame.h"
#include "engine/dimensions/Irefs_Code.h"
#include "engine/exchange/Cif_Files.h"
#include "engine/exchange/Cif_Rows.h"
#include "engine/exchange/tests/cif_test_support.h"
#include "engine/reflections/tests/test_support.h"
#include "engine/state/Species_Form_Factor_Arrays.h"
#include "formats/QZTV_Structure_Files.h"
#include "numerics/QZTV_Strings.h"
#include "symmetry/QZTV_Symmetry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>

namespace cif_files_test {

namespace {

using namespace Engine_State;
using namespace Run_Dimensions;
using cif_test::Has;
using cif_test::Lines;

constexpr double Pi = 3.14159265358979323846;

// Refined parameter n with its value and deviation.
void Refine(int& code, int n, float value, float sigma) {
  // The code ties a slot to parameter n, where the writers find the deviation. The slot's own
  // value is not set here, and n must be unused in the job, or two slots would share one
  // deviation.
  code = n;
  VALX(n) = value;
  SVALX(n) = sigma;
}

void Set_Atom(int a, const char* label, const char* typ, int n_t, std::array<float, 3> x, float b, float occ, int mult) {
  auto& at = Atom(a);
  // Clearing the record drops values and codes of an earlier job, so Refine calls and further
  // slots have to come after this one. Slots 0 to 2 are the coordinates, 3 is B and 4 the
  // occupancy as m/M.
  at = Atom_Record{};
  at.Atom_Label = label;
  at.Typ = typ;
  at.N_t = n_t;
  at.Slots.Value[0] = x[0];
  at.Slots.Value[1] = x[1];
  at.Slots.Value[2] = x[2];
  at.Slots.Value[3] = b;
  at.Slots.Value[4] = occ;
  at.Site_Multiplicity = mult;
}

// The title matters because its first word names the CIF block. The cell goes into every pattern,
// as each one keeps its own copy; atoms and parameter codes stay as they were.
void Set_Phase(int p, const char* title, const char* group, std::array<float, 6> c, int laue) {
  auto& ph = Phase(p);
  ph.Phase_Name = title;
  QZTV_Symmetry::Set_SpaceGroup(group, ph.Phase_Space_Group);
  ph.Phase_SpG_Symbol = group;
  ph.Phase_Laue_Class = laue;
  QZTV_Cell_Metrics::Set_Cell_Record({c[0], c[1], c[2]}, {c[3], c[4], c[5]}, ph.Phase_Cell_Record, "A");
  for (int n = 1; n <= NPATT; ++n) Phase_Pattern(p, n).Phase_Pattern_Cell = c;
}

void Set_Species(int n, int s, const char* name, float fp, std::array<float, 9> cm = {}) {
  auto& sp = Species_Form_Factors(n);
  sp.Species_Name[std::size_t(s - 1)] = name;
  sp.Species_Fp[std::size_t(s - 1)] = fp;
  for (int k = 0; k < 9; ++k) sp.Species_Values[std::size_t(s - 1)][std::size_t(k)] = cm[std::size_t(k)];
  // The count only grows, so rows may be set in any order and set again.
  sp.Species_Count = std::max(sp.Species_Count, s);
}

const std::array<float, 6> Mono{5.0f, 6.0f, 7.0f, 90.0f, 100.0f, 90.0f};
// In the order 11, 22, 33, 12, 13, 23, the one that Hand_U and the tag lists of the tests follow.
const std::array<float, 6> Beta{0.004f, 0.003f, 0.002f, 0.0001f, 0.0005f, -0.0002f};

// A constant-wavelength neutron job: phase 1 in P 1 21/c 1 with a refined a, the anisotropic
// Fe1 on a general position and O1 at a centre (m = 2 of M = 4) with a refined B.
void Monoclinic_Job(int patterns = 1, int phases = 1) {
  refl_test::New_Job(patterns, phases, 50, 60);
  Run_IO::Job_Code = "job";
  for (int n = 1; n <= patterns; ++n) Run_IO::Data_File_Names(n) = "data" + std::to_string(n);
  Control_File::PCR_Title = "Monoclinic test";
  // The figures are shared state that would otherwise carry over from the test before.
  Cif_Files::Figures = {};
  Set_Phase(1, "Fe2O3 monoclinic", "P 1 21/c 1", Mono, 2);
  auto& ph = Phase(1);
  ph.Nat = 2;
  ph.Atom_Extra_Lines = 1;
  // Index 5 of the phase's codes is the cell length a; 0.0012 comes back as 5.0000(12).
  Refine(Phase_Pattern(1, 1).Slots.Lcode[5], 1, 5.0f, 0.0012f);
  // N_t 2 marks the anisotropic atom. A general position has m = M = 4, so its occupancy slot is
  // 1.
  Set_Atom(1, "Fe1", "FE", 2, {0.1f, 0.2f, 0.3f}, 0.0f, 1.0f, 4);
  Refine(Atom(1).Slots.Lcode[0], 2, 0.1f, 0.0005f);
  // The betas sit at indices 12 to 17 and take the parameters 3 to 8.
  for (int k = 0; k < 6; ++k) {
    Atom(1).Slots.Value[std::size_t(12 + k)] = Beta[std::size_t(k)];
    Refine(Atom(1).Slots.Lcode[std::size_t(12 + k)], 3 + k, Beta[std::size_t(k)], 0.0001f);
  }
  // The slot holds 2/4 = 0.5 for a full site, which the file must show as 1.00000.
  Set_Atom(2, "O1", "O", 0, {0.0f, 0.0f, 0.0f}, 0.8f, 0.5f, 2);
  // Parameter 9 is the last one used here; tests that refine more begin at 10.
  Refine(Atom(2).Slots.Lcode[3], 9, 0.8f, 0.05f);
  for (int n = 1; n <= patterns; ++n) {
    Set_Species(n, 1, "FE", 0.945f, {11.7695f, 4.7611f, 7.3573f, 0.3072f, 3.5222f, 15.3535f, 2.3045f, 76.8805f, 1.0369f});
    Set_Species(n, 2, "O", 0.5803f, {3.0485f, 13.2771f, 2.2868f, 5.7011f, 1.5463f, 0.3239f, 0.867f, 32.9089f, 0.2508f});
    // Links each atom to its species row, which is chosen separately for every pattern.
    Atom_Species(1)[std::size_t(n - 1)][0] = 1;
    Atom_Species(2)[std::size_t(n - 1)][0] = 2;
    Phase_Pattern(1, n).Jtyp = 1;
    auto& pt = Pattern(n);
    pt.Job = 1;
    pt.Lambda1 = 1.5f;
    pt.Thmin = 10.0f;
    pt.Step = 0.05f;
    // Sixty points from 10 by 0.05 end at 10 + 59 x 0.05 = 12.95; the three numbers have to agree
    // with NPTS.
    pt.Thmax = 12.95f;
    pt.NPTS = 60;
    // The second number is a variance: the root of 0.0004 is 0.02, hence 206.800(20).
    Cif_Files::Figures.Volume[1][std::size_t(n)] = {206.8f, 0.0004f};
  }
}

// U_ij = beta_ij / (2 pi^2 a*_i a*_j), with a* = 1/(a sin beta), b* = 1/b, c* = 1/(c sin beta).
std::array<double, 6> Hand_U() {
  // Worked apart from the engine's own conversion, so that an error there cannot hide. For the 22
  // term: 0.003 x 36 / 19.739 = 0.00547.
  const double sb = std::sin(100.0 * Pi / 180.0);
  const double r[3] = {1.0 / (5.0 * sb), 1.0 / 6.0, 1.0 / (7.0 * sb)};
  const int i[6] = {0, 1, 2, 0, 0, 1}, j[6] = {0, 1, 2, 1, 2, 2};
  std::array<double, 6> u{};
  for (int k = 0; k < 6; ++k) u[std::size_t(k)] = double(Beta[std::size_t(k)]) / (2.0 * Pi * Pi * r[i[k]] * r[j[k]]);
  return u;
}

// The value (deviation) of a text agrees with x to the digits it shows.
double Last_Digit(const std::string& text) {
  // "0.1000(5)" has its point at 1 and its bracket at 6, so 4 decimals and a unit of 0.0001. A
  // text without a point counts in whole units.
  const std::size_t dot = text.find('.'), end = text.find('(');
  const int decimals = dot == std::string::npos ? 0 : int((end == std::string::npos ? text.size() : end) - dot - 1);
  return std::pow(10.0, -decimals);
}
void Expect_Value(const std::string& text, double x) {
  // Half a unit of the last digit is what rounding may take; the extra 0.01 leaves room for single
  // precision.
  EXPECT_NEAR(cif_test::Number(text).first, x, 0.51 * Last_Digit(text)) << text;
}
void Expect_Sigma(const std::string& text, double s) {
  EXPECT_NEAR(cif_test::Number(text).second, s, 0.51 * Last_Digit(text)) << text;
}

// Operators are compared as sets, without blanks and in lower case, since two programs may order
// and space them differently. A repeated operator would collapse into one entry.
std::set<std::string> Operator_Texts(const std::vector<std::string>& texts) {
  std::set<std::string> s;
  for (const auto& t : texts) s.insert(QZTV_Strings::Lower_Case(QZTV_Strings::Remove_Blanks(t)));
  return s;
}

TEST(FullCif, MonoclinicNeutronPhaseReadBack) {
  if (!cif_test::Parser_Available()) GTEST_SKIP() << "no standard CIF parser installed";
  Monoclinic_Job();
  // Both writers have to give the same cell, symmetry and atom rows; only the species and
  // radiation items are asked of the full file alone.
  for (const bool full : {true, false}) {
    SCOPED_TRACE(full ? "full" : "simple");
    const std::string file = test_scratch::Path(full ? "job.cif" : "job_parent.cif");
    if (full) Cif_Files::Write_Full_Cif(file, 1, 1);
    else Cif_Files::Write_Simple_Cif(file, 1, 1);
    auto blocks = cif_test::Parse(file);
    // The key is the first word of the phase title, in lower case as the parser returns names.
    ASSERT_EQ(blocks.count("fe2o3"), 1u);
    auto& b = blocks["fe2o3"];
    EXPECT_EQ(b["_cell_length_a"], (std::vector<std::string>{"5.0000(12)"}));
    Expect_Value(b["_cell_angle_beta"][0], 100.0);
    // The angle is not refined, so no bracket may appear.
    EXPECT_EQ(b["_cell_angle_beta"][0].find('('), std::string::npos);
    EXPECT_EQ(b["_cell_volume"], (std::vector<std::string>{"206.800(20)"}));
    const auto& g = Phase(1).Phase_Space_Group;
    EXPECT_EQ(Operator_Texts(b["_symmetry_equiv_pos_as_xyz"]),
              Operator_Texts({g.Operator_Texts.begin(), g.Operator_Texts.begin() + g.Multiplicity}));
    EXPECT_EQ(b["_atom_site_label"], (std::vector<std::string>{"Fe1", "O1"}));
    EXPECT_EQ(b["_atom_site_fract_x"][0], "0.1000(5)");
    // Spacing is lost in the parser, so the column rule is checked on the raw line.
    const auto l = Lines(file);
    const auto row = std::find_if(l.begin(), l.end(), [](const std::string& x) { return x.rfind(" Fe1 ", 0) == 0; });
    ASSERT_NE(row, l.end());
    EXPECT_EQ(row->substr(0, 15), " Fe1  0.1000(5)");  // two blanks before a non-negative value
    EXPECT_EQ(b["_atom_site_adp_type"], (std::vector<std::string>{"Uani", "Uiso"}));
    const auto u = Hand_U();
    // The equivalent value is the mean of the three diagonal terms, here about 0.00507.
    Expect_Value(b["_atom_site_u_iso_or_equiv"][0], (u[0] + u[1] + u[2]) / 3.0);
    // B = 0.8 gives U = 0.8 / 78.957 = 0.01013, and its deviation of 0.05 scales by the same
    // factor to 0.00063.
    Expect_Value(b["_atom_site_u_iso_or_equiv"][1], 0.8 / (8.0 * Pi * Pi));
    Expect_Sigma(b["_atom_site_u_iso_or_equiv"][1], 0.05 / (8.0 * Pi * Pi));
    // 1.0 / (4/4) and 0.5 / (2/4): both sites are full.
    EXPECT_EQ(b["_atom_site_occupancy"], (std::vector<std::string>{"1.00000", "1.00000"}));
    EXPECT_EQ(b["_atom_site_type_symbol"], (std::vector<std::string>{"Fe", "O"}));
    const char* tags[6] = {"_atom_site_aniso_u_11", "_atom_site_aniso_u_22", "_atom_site_aniso_u_33",
                           "_atom_site_aniso_u_12", "_atom_site_aniso_u_13", "_atom_site_aniso_u_23"};
    // Stops the test here if the loop is missing, because the lines below take element 0 of each
    // column.
    ASSERT_EQ(b["_atom_site_aniso_label"], (std::vector<std::string>{"Fe1"}));
    for (int k = 0; k < 6; ++k) Expect_Value(b[tags[k]][0], u[std::size_t(k)]);
    if (full) {
      EXPECT_EQ(b["_atom_type_symbol"], (std::vector<std::string>{"FE", "O"}));
      EXPECT_EQ(b["_atom_type_scat_length_neutron"], (std::vector<std::string>{"0.94500", "0.58030"}));
      EXPECT_EQ(b["_diffrn_radiation_wavelength"], (std::vector<std::string>{"1.50000"}));
    }

    // The library's reader gives the same cell, group and atoms.
    QZTV_Structure_Files::Cell_Type cell;
    QZTV_Structure_Files::SpaceGroup_Type spg;
    QZTV_Structure_Files::Atom_Set_Type atoms;
    QZTV_Structure_Files::Read_Structure_File(file, cell, spg, atoms, "cif");
    // The reader reports through a global flag, so it is tested before its results are used.
    ASSERT_FALSE(QZTV_Structure_Files::Structure_Files_Error) << QZTV_Structure_Files::Structure_Files_Error_Message;
    EXPECT_FLOAT_EQ(cell.Cell_Lengths[0], 5.0f);
    EXPECT_FLOAT_EQ(cell.Cell_Angles[1], 100.0f);
    EXPECT_EQ(spg.Multiplicity, 4);
    ASSERT_EQ(atoms.N_Atoms, 2);
    EXPECT_EQ(QZTV_Strings::Trim(atoms.Atom[1].Label), "O1");
    EXPECT_NEAR(atoms.Atom[0].X[0], 0.1f, 1e-6);
  }
}

// Groups whose Hermann-Mauguin name alone does not tell the setting: the name carries its origin
// or axes qualifier, under the current item as under the older one, and the library's reader
// builds the same group from the file.
TEST(FullCif, SettingOfTheGroupUnderEveryItem) {
  if (!cif_test::Parser_Available()) GTEST_SKIP() << "no standard CIF parser installed";
  struct Case {
    const char* symbol;
    std::array<float, 6> cell;
    int laue;
    const char* name;
  };
  // R -3 c without a qualifier gets :H added, while names that already show their axes, such as P
  // b n m, stay as given.
  for (const Case& c : {Case{"F d d d :2", {7.71f, 8.53f, 7.72f, 90.0f, 90.0f, 90.0f}, 3, "F d d d :2"},
                        Case{"F d d d :1", {7.71f, 8.53f, 7.72f, 90.0f, 90.0f, 90.0f}, 3, "F d d d :1"},
                        Case{"R -3 c", {4.759f, 4.759f, 12.991f, 90.0f, 90.0f, 120.0f}, 9, "R -3 c :H"},
                        Case{"R -3 c :R", {5.128f, 5.128f, 5.128f, 55.28f, 55.28f, 55.28f}, 9, "R -3 c :R"},
                        Case{"P b n m", {5.54f, 5.75f, 7.70f, 90.0f, 90.0f, 90.0f}, 3, "P b n m"},
                        Case{"P 1 21/n 1", {5.0f, 6.0f, 7.0f, 90.0f, 100.0f, 90.0f}, 2, "P 1 21/n 1"}}) {
    SCOPED_TRACE(c.symbol);
    // A fresh job for each group; Set_Phase then replaces group, cell and title but leaves the two
    // atoms, which these checks do not look at.
    Monoclinic_Job();
    Set_Phase(1, "Test", c.symbol, c.cell, c.laue);
    const std::string file = test_scratch::Path("setting.cif");
    Cif_Files::Write_Simple_Cif(file, 1, 1);
    auto blocks = cif_test::Parse(file);
    auto& b = blocks["test"];
    const auto& g = Phase(1).Phase_Space_Group;
    const std::string name = std::string("'") + c.name + "'";
    // Both the current and the older item must carry the qualifier, as a reader may look at either
    // one.
    EXPECT_EQ(b["_space_group_name_h-m_alt"], (std::vector<std::string>{c.name})) << name;
    EXPECT_EQ(b["_symmetry_space_group_name_h-m"], (std::vector<std::string>{c.name}));
    EXPECT_EQ(b["_space_group_name_hall"], b["_symmetry_space_group_name_hall"]);
    EXPECT_EQ(b["_space_group_it_number"], (std::vector<std::string>{std::to_string(g.Number)}));
    const std::set<std::string> ops = Operator_Texts({g.Operator_Texts.begin(), g.Operator_Texts.begin() + g.Multiplicity});
    EXPECT_EQ(Operator_Texts(b["_symmetry_equiv_pos_as_xyz"]), ops);
    EXPECT_EQ(Operator_Texts(b["_space_group_symop_operation_xyz"]), ops);
    QZTV_Structure_Files::Cell_Type cell;
    QZTV_Structure_Files::SpaceGroup_Type spg;
    QZTV_Structure_Files::Atom_Set_Type atoms;
    QZTV_Structure_Files::Read_Structure_File(file, cell, spg, atoms, "cif");
    ASSERT_FALSE(QZTV_Structure_Files::Structure_Files_Error) << QZTV_Structure_Files::Structure_Files_Error_Message;
    // The round trip: the group the reader builds from the file must have the operators of the
    // phase it was written from.
    EXPECT_EQ(Operator_Texts({spg.Operator_Texts.begin(), spg.Operator_Texts.begin() + spg.Multiplicity}), ops);
  }
}

// The structure factors multiply an anisotropic atom's betas by its isotropic term, so the U a
// reader gets is the sum: Uiso (B / 8 pi^2) adds Uiso cos(angle*) to each U_ij, with beta* = 80
// degrees in this cell and the other reciprocal angles 90.
TEST(FullCif, AnisotropicAtomWithBisoGivesTheSumOfBoth) {
  if (!cif_test::Parser_Available()) GTEST_SKIP() << "no standard CIF parser installed";
  Monoclinic_Job();
  // Index 3 is the isotropic B, which the base job leaves at zero for this atom.
  Atom(1).Slots.Value[3] = 0.6f;
  const std::string file = test_scratch::Path("biso.cif");
  Cif_Files::Write_Simple_Cif(file, 1, 1);
  auto blocks = cif_test::Parse(file);
  auto& b = blocks["fe2o3"];
  // 0.6 / 78.957 = 0.0076, and cos 80 = 0.1737, so U13 grows by 0.00132.
  const double uiso = 0.6 / (8.0 * Pi * Pi), cos_beta_star = std::cos(80.0 * Pi / 180.0);
  // The 12 and 23 terms stay zero because the cosines of gamma* and alpha* are zero in a
  // monoclinic cell.
  const std::array<double, 6> iso{uiso, uiso, uiso, 0.0, uiso * cos_beta_star, 0.0};
  auto u = Hand_U();
  for (int k = 0; k < 6; ++k) u[std::size_t(k)] += iso[std::size_t(k)];
  const char* tags[6] = {"_atom_site_aniso_u_11", "_atom_site_aniso_u_22", "_atom_site_aniso_u_33",
                         "_atom_site_aniso_u_12", "_atom_site_aniso_u_13", "_atom_site_aniso_u_23"};
  for (int k = 0; k < 6; ++k) Expect_Value(b[tags[k]][0], u[std::size_t(k)]);
  // Here u already holds the sum, so the equivalent value has to include the isotropic part as
  // well.
  Expect_Value(b["_atom_site_u_iso_or_equiv"][0], (u[0] + u[1] + u[2]) / 3.0);
}

TEST(FullCif, TemplateLinesByRadiationAndDataKind) {
  struct Case {
    // Lines to be found and lines that must be missing for one setting of the four switches; the
    // second list catches a template that writes an item for the wrong kind of data.
    const char* name;
    int jtyp, ilo, uni, cry;
    std::vector<std::string> present, absent;
  };
  // Shared by several cases: the laboratory, time-of-flight and energy files must not have it.
  const std::string wl = "_diffrn_radiation_wavelength           1.50000";
  const std::vector<Case> cases = {
      {"neutron", 1, 0, 0, 0,
       {"_diffrn_source           'nuclear reactor' ", wl, "# 6. POWDER SPECIMEN AND CRYSTAL DATA",
        "_pd_meas_number_of_points         60", "_pd_meas_2theta_range_inc         0.050000",
        "_pd_proc_wavelength                    1.500000"},
       {"# 6. CRYSTAL DATA"}},
      {"laboratory", 0, 0, 0, 0, {"_diffrn_radiation_type     'X-ray' "}, {wl}},
      {"synchrotron", 2, 3, 0, 0, {"_diffrn_radiation_type  ?  # Put here the name of the beam-line and site ", wl}, {}},
      {"electrons", 4, 0, 0, 0, {"_diffrn_radiation_type           'Electrons' ", wl}, {}},
      {"time of flight", 1, 0, 1, 0,
       {"_diffrn_radiation_type   'TOF Neutron Diffraction' ", "_pd_meas_2theta_fixed             145.0000"},
       {wl, "_pd_proc_wavelength                    1.500000"}},
      {"energy", 1, 0, 2, 0, {}, {"_pd_meas_2theta_fixed             145.0000", "_pd_proc_wavelength                    1.500000"}},
      {"single crystal", 1, 0, 0, 1,
       {"# 6. CRYSTAL DATA", "_computing_data_reduction            'VORNASK (QZTV-v.1)'", "_refine_ls_R_I_factor                ?"},
       {"_pd_meas_number_of_points         60", "_pd_instr_location"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuilt for every case, so that no switch set for one kind reaches the next.
    Monoclinic_Job();
    Phase_Pattern(1, 1).Jtyp = c.jtyp;
    Pattern(1).Ilo = c.ilo;
    Pattern(1).Uni = c.uni;
    // Set in all cases, so the fixed angle appears or stays away because of the data kind and not
    // for want of a value.
    Pattern(1).TwoThetaBank = 145.0f;
    Job.Cry = c.cry;
    const std::string file = test_scratch::Path("kind.cif");
    Cif_Files::Write_Full_Cif(file, 1, 1);
    const auto l = Lines(file);
    for (const auto& p : c.present) EXPECT_TRUE(Has(l, p)) << p;
    for (const auto& a : c.absent) EXPECT_FALSE(Has(l, a)) << a;
    EXPECT_EQ(l[1], "###      Helvorin-generated CIF output file  (version: December 2016)      ###");
    EXPECT_EQ(l.back(), "# !@#$%^&*()_+{}:\"~<>?|\\-=[];'`,./ ");
    EXPECT_EQ(l.back().size(), 35u);
    // The result is not used: the call makes sure that each variant of the template is accepted by
    // a standard parser.
    if (cif_test::Parser_Available()) cif_test::Parse(file);
  }
}

// Two patterns, two phases whose titles share their first word and a species; a hexagonal phase
// with a refined a; pattern 2 without least squares (|JOBTYP| 2).
TEST(FullCif, BlocksOfTwoPhasesInTwoPatterns) {
  if (!cif_test::Parser_Available()) GTEST_SKIP() << "no standard CIF parser installed";
  Monoclinic_Job(2, 2);
  // The keyword COMM is dropped and the blank after it is kept, as the title line checked below
  // shows.
  Control_File::PCR_Title = "COMM Two phases";
  Job.Nph = 2;
  // The leading blanks must not count as an empty first word: the title still gives Fe2O3, which
  // phase 1 has taken, so the phase number is added.
  Set_Phase(2, "  Fe2O3 hexagonal", "P 63/m m c", {5.0f, 5.0f, 13.7f, 90.0f, 90.0f, 120.0f}, 12);
  Phase(2).Nat = 1;
  // Atom 3 follows the two atoms of phase 1 in the global list. Its type is not a chemical symbol,
  // so the Fe expected below has to come from the label.
  Set_Atom(3, "Fe2", "MULT", 4, {1.0f / 3.0f, 2.0f / 3.0f, 0.25f}, 0.5f, 1.0f / 6.0f, 4);
  for (int n = 1; n <= 2; ++n) {
    Atom_Species(3)[std::size_t(n - 1)][0] = 1;
    Phase_Pattern(2, n).Jtyp = 2;
    Refine(Phase_Pattern(2, n).Slots.Lcode[5], 10, 5.0f, 0.0005f);
    Refine(Phase_Pattern(2, n).Slots.Lcode[9], 11, 90.0f, 0.01f);  // held by the hexagonal rule
  }
  // A refined a is printed plain for this pattern although its code and deviation are set.
  Pattern(2).Job = 2;
  const std::string file = test_scratch::Path("two_2.cif");
  Cif_Files::Write_Full_Cif(file, 2, 2);
  auto blocks = cif_test::Parse(file);
  // One block for each of the two phases and one more beside them.
  ASSERT_EQ(blocks.size(), 3u);
  auto& one = blocks["fe2o3"];
  auto& two = blocks["fe2o3_2"];
  EXPECT_EQ(one["_cell_length_a"], (std::vector<std::string>{"5.00000"}));  // |JOBTYP| 2: plain
  // The pattern has two species, but the atom of this phase points to the first row alone, so O
  // must not be listed.
  EXPECT_EQ(two["_atom_type_symbol"], (std::vector<std::string>{"FE"}));   // its own species row
  EXPECT_EQ(two["_atom_type_scat_cromer_mann_a1"], (std::vector<std::string>{"11.76950"}));
  EXPECT_EQ(two["_atom_site_type_symbol"], (std::vector<std::string>{"Fe"}));
  EXPECT_EQ(two["_atom_site_occupancy"], (std::vector<std::string>{"1.00000"}));  // 1/6 / (4/24)
  // No anisotropic atom, hence no empty loop.
  EXPECT_EQ(two.count("_atom_site_aniso_label"), 0u);
  const auto l = Lines(file);
  EXPECT_TRUE(Has(l, "; ' Two phases'"));
  EXPECT_TRUE(Has(l, "data_Fe2O3_2 "));

  // Pattern 1: the hexagonal b repeats a with its deviation, the angles are plain.
  Cif_Files::Write_Full_Cif(file, 2, 1);
  blocks = cif_test::Parse(file);
  auto& hex = blocks["fe2o3_2"];
  EXPECT_EQ(hex["_cell_length_a"], (std::vector<std::string>{"5.0000(5)"}));
  // Only a was given a code here; b has to take value and deviation from it through the symmetry.
  EXPECT_EQ(hex["_cell_length_b"], (std::vector<std::string>{"5.0000(5)"}));
  EXPECT_EQ(hex["_cell_angle_alpha"], (std::vector<std::string>{"90.0000"}));
  EXPECT_EQ(hex["_cell_angle_gamma"], (std::vector<std::string>{"120.000"}));
}

// A phase refined through symmetry-mode amplitudes: the deviations of the coordinates and of the
// occupancy come from the refined amplitudes that move the atom, not from its own slots.
TEST(FullCif, DeviationsFromModeAmplitudes) {
  if (!cif_test::Parser_Available()) GTEST_SKIP() << "no standard CIF parser installed";
  Monoclinic_Job();
  auto& ph = Phase(1);
  // This phase kind takes the deviations through the modes; the x of Fe1 still has its own code
  // with 0.0005, which must not show up.
  ph.Jbt = 6;
  ph.N_vector_modes = 3;
  // Each mode has its amplitude number, the atom it moves, a label, a factor and a direction. A
  // coordinate's share is factor x direction x amplitude.
  ph.Vector_Modes = {{1, "Fe1", "GM1+", 0.5f, {1.0f, 0.0f, 2.0f}}, {2, "Fe1", "GM2+", 2.0f, {0.0f, 0.0f, 1.0f}},
                     {3, "O1", "GM1+", 1.0f, {1.0f, 1.0f, 1.0f}}};
  // Displacive amplitudes come first and the occupational ones continue the count, so this number
  // fixes where the latter begin.
  ph.N_amplitudes = 3;
  ph.N_scalar_modes = 1;
  ph.N_occupational_amplitudes = 1;
  ph.Scalar_Modes = {{1, "Fe1", "GM1+", 0.25f}};
  auto& amp = Phase_Pattern(1, 1).Slots.Lcode;  // amplitude k in phase slot 97 + k
  // Index 99, the amplitude of O1, is left without a code on purpose of the last check.
  Refine(amp[97], 12, 0.1f, 0.004f);
  Refine(amp[98], 13, 0.2f, 0.003f);
  Refine(amp[100], 14, 0.3f, 0.08f);  // occupational amplitude 1, after the three displacive ones
  const std::string file = test_scratch::Path("modes.cif");
  Cif_Files::Write_Full_Cif(file, 1, 1);
  // Copied by value, since the parsed blocks are a temporary that is gone after this statement.
  auto b = cif_test::Parse(file)["fe2o3"];
  Expect_Sigma(b["_atom_site_fract_x"][0], 0.5 * 0.004);                                   // mode 1 only
  // Independent parameters add in squares: 0.004 and 0.006 give 0.0072.
  Expect_Sigma(b["_atom_site_fract_z"][0], std::hypot(0.5 * 2.0 * 0.004, 2.0 * 0.003));  // modes 1 and 2
  EXPECT_EQ(b["_atom_site_fract_y"][0].find('('), std::string::npos);                    // no mode moves y
  Expect_Sigma(b["_atom_site_occupancy"][0], 0.25 * 0.08);                                 // m/M = 1
  EXPECT_EQ(b["_atom_site_fract_x"][1].find('('), std::string::npos);  // O1's amplitude is fixed
}

TEST(CifRows, TypeSymbolsBlockNamesAndUnknownKinds) {
  Monoclinic_Job();
  struct Case {
    const char *label, *typ;
    int n_t, jbt;
    const char* symbol;
  };
  // MULT and MPOL say nothing of the element, so the label supplies it. The M in front of FE3 and
  // U3 is dropped for a magnetic atom, but MN2+ with N_t 2 keeps its M because it belongs to
  // manganese. Results are blank-padded to six characters.
  for (const Case& c : {Case{"Fe2", "MULT", 0, 1, "Fe    "}, Case{"O1", "MPOL", 0, 1, "O     "},
                        Case{"Fe1", "MFE3", 1, 10, "Fe    "}, Case{"Mn1", "MN2+", 2, 10, "Mn2+  "},
                        Case{"U1", "MU3", 3, -10, "U     "}, Case{"Fe1", "FE", 1, 1, "Fe    "}}) {
    Atom(1).Atom_Label = c.label;
    Atom(1).Typ = c.typ;
    Atom(1).N_t = c.n_t;
    Phase(1).Jbt = c.jbt;
    EXPECT_EQ(Cif_Files::Rows::Type_Symbol(1, 1), c.symbol) << c.typ;
  }
  // The object remembers the names it has given, so the order of these calls is part of the check.
  // GLOBAL clashes with global because block names do not differ by case; an empty name falls back
  // on the phase number, and a blank becomes an underscore.
  Cif_Files::Rows::Block_Names names;
  EXPECT_EQ(names.Unique("global", 0), "global");
  EXPECT_EQ(names.Unique("GLOBAL", 3), "GLOBAL_3");
  EXPECT_EQ(names.Unique("", 3), "phase3");
  EXPECT_EQ(names.Unique("my data", 4), "my_data");

  // A kind without displacement keeps one value per tag.
  Atom(2).N_t = 7;
  EXPECT_EQ(Cif_Files::Rows::Atom_Displacement(1, 2).u_text, "?");
  const std::string file = test_scratch::Path("odd.cif");
  Cif_Files::Write_Simple_Cif(file, 1, 1);
  // The row must keep eight entries, with ? and . as placeholders; one missing would shift every
  // later value of the loop to the wrong tag.
  std::vector<std::string> tokens;
  for (const auto& line : Lines(file))
    if (line.rfind(" O1 ", 0) == 0) {
      std::istringstream in(line);
      for (std::string t; in >> t;) tokens.push_back(t);
    }
  EXPECT_EQ(tokens, (std::vector<std::string>{"O1", "0.00000", "0.00000", "0.00000", "?", "1.00000", ".", "O"}));
  if (cif_test::Parser_Available()) cif_test::Parse(file);
}

TEST(CifFiles, UnopenableFileIsReported) {
  Monoclinic_Job();
  engine_test::Screen_Capture screen;
  refl_test::Open_Listing();
  // The directory does not exist, so opening fails for both writers.
  const std::string file = test_scratch::Path("missing_dir/job.cif");
  Cif_Files::Write_Full_Cif(file, 1, 1);
  Cif_Files::Write_Profile_Cif(file, 1);
  const auto listing = refl_test::Listing();
  EXPECT_TRUE(refl_test::Has_Line(listing, " => Error opening file: " + file + " Unit:61"));
  // One screen line for each of the two calls, neither of which may stop the run.
  EXPECT_EQ(screen.lines().size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(file));
}

// ---------------------------------------------------------------------------------- profile

// Points 1..60 from 10 degrees by 0.05; reflections of phase 1 (one satellite) and of phase 12.
void Profile_Job(int uni) {
  Monoclinic_Job();
  auto& pt = Pattern(1);
  pt.Uni = uni;
  // The zero is subtracted from the positions on output: the first point at 10 is written as 9.99.
  pt.Global.Value[0] = 0.01f;  // zero
  pt.Global.Value[1] = 2.0f;   // Dtt1
  pt.Zero_i = 0.5f;
  for (int j = 1; j <= 60; ++j) {
    // The values differ from point to point so that a shifted row is noticed. Point 1 has 101
    // observed, 100 calculated and 50 background; its variance of 100 gives the deviation in
    // 101(10).
    TXV(j, 1) = 10.0f + 0.05f * float(j - 1);
    Y(j, 1) = 100.0f + float(j);
    VAR(j, 1) = 100.0f;
    YC(j, 1) = 99.0f + float(j);
    BK(j, 1) = 50.0f;
  }
  Phase(1).Nvk = 1;
  // The third reflection, 0 0 1 with vector number 1, has to appear as 0.50 0.00 1.00.
  Phase(1).Kvec_Value[0] = {0.5f, 0.0f, 0.0f};
  Phase_Pattern(1, 1).NREF = 3;
  // Phase 12 has a number of two digits, which tests both the unpacking of the code and the column
  // width.
  Phase_Pattern(12, 1).NREF = 1;
  const struct {
    int h, k, l, w, p, ihkl;
    float t;
  } refl[4] = {{1, 0, 0, 1, 1, 0, 10.5f}, {1, 1, 0, 2, 1, 0, 11.0f}, {0, 0, 1, 1, 1, 1, 13.5f}, {2, 0, -1, 1, 12, 0, 12.0f}};
  for (int r = 1; r <= 4; ++r) {
    const auto& f = refl[r - 1];
    // Indices, wavelength number and phase share one packed integer. The second reflection has
    // wavelength number 2 and must be left out of the file.
    IREFS(r, 1) = Reflection_Input::Pack_Irefs(f.h, f.k, f.l, f.w, f.p);
    IHKL(r, 1) = f.ihkl;
    REFS(r, 2, 1) = f.t;
    // Comes back in the last column of the row: 2/3 = 0.66667 for the third reflection.
    REFS(r, 4, 1) = 2.0f / float(r);
    MLT(r, 1) = 2;
    FOBS(r, 1) = 10.0f * float(r);
    FF(r, 1) = 9.0f * float(r);
    // Stored in radians and written in degrees, as 90.00.
    PHASEN(r, 1) = float(Pi / 2.0);
  }
}

TEST(ProfileCif, PointsReflectionsAndAppendedBlock) {
  Profile_Job(0);
  const std::string file = test_scratch::Path("data1_prof.cif");
  Cif_Files::Write_Profile_Cif(file, 1);
  auto l = Lines(file);
  EXPECT_TRUE(Has(l, "data_data1"));
  EXPECT_TRUE(Has(l, "_pd_block_id    data1"));
  EXPECT_TRUE(Has(l, "_diffrn_radiation_probe                neutrons "));
  EXPECT_TRUE(Has(l, "_diffrn_radiation_wavelength            1.5000"));
  EXPECT_TRUE(Has(l, "_pd_proc_2theta_range_min       9.990000"));
  EXPECT_TRUE(Has(l, "_pd_proc_number_of_points     60"));
  EXPECT_TRUE(Has(l, QZTV_Strings::Padded("     1     9.9900    101(10)           100.0000           50.0000", 132)));
  // Without excluded regions every first-wavelength reflection, in or out of the range.
  const std::string r1 = "   1   0   0  2  1  o         10.0000        9.0000   90.00   2.00000";
  const std::string sat = "   0.50   0.00   1.00  2  1  o         30.0000       27.0000   90.00   0.66667";
  const std::string r12 = "   2   0  -1  2 12  o         40.0000       36.0000   90.00   0.50000";
  EXPECT_TRUE(Has(l, r1));
  EXPECT_TRUE(Has(l, sat));
  EXPECT_TRUE(Has(l, r12));
  EXPECT_FALSE(Has(l, "   1   1   0  2  1  o         20.0000       18.0000   90.00   1.00000"));
  // The file keeps to lines of 132 characters, and blanks at the end count.
  for (const auto& line : l) EXPECT_LE(line.size(), 132u);

  // An excluded region: points inside leave gaps, reflections inside it or beyond the range go.
  Pattern(1).Nex = 1;
  // Holds the points 9 to 13, at 10.40 to 10.60, so 55 of 60 remain. The limits apply to positions
  // before the zero is taken off: with it the first would lie at 10.39, outside.
  Pattern(1).Excluded_Regions[0] = {10.4f, 10.62f};
  Run_IO::Data_File_Names(2) = "data1";
  // Writing to an existing file appends, and the second block has to get a name of its own.
  Cif_Files::Write_Profile_Cif(file, 2 - 1);  // the same pattern again, as a second block
  l = Lines(file);
  EXPECT_TRUE(Has(l, "data_data1_1"));
  EXPECT_TRUE(Has(l, "_pd_proc_number_of_points     55"));
  int gaps = 0;
  for (const auto& line : l)
    if (line.rfind("     9    10.", 0) == 0 || line.rfind("    13    10.", 0) == 0) ++gaps;
  EXPECT_EQ(gaps, 2);  // the first block has both points, the second neither
  // The first reflection lies at 10.5 inside the region and the satellite at 13.5 beyond the last
  // point, so both stand in the first block alone; the one at 12.0 is in both.
  EXPECT_EQ(std::count(l.begin(), l.end(), r1), 1);
  EXPECT_EQ(std::count(l.begin(), l.end(), sat), 1);
  EXPECT_EQ(std::count(l.begin(), l.end(), r12), 2);
  if (cif_test::Parser_Available()) {
    auto blocks = cif_test::Parse(file);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks["data1_1"]["_pd_proc_point_id"].size(), 55u);
    EXPECT_EQ(blocks["data1"]["_pd_proc_intensity_total"][0], "101(10)");
  }
}

TEST(ProfileCif, TimeOfFlightAndEnergyRows) {
  if (!cif_test::Parser_Available()) GTEST_SKIP() << "no standard CIF parser installed";
  for (const int uni : {1, 2}) {
    SCOPED_TRACE(uni);
    Profile_Job(uni);
    Pattern(1).Job = -1;
    // A blank in the data file name would end the block name, so it must turn into an underscore.
    Run_IO::Data_File_Names(1) = "my data";
    Pattern(1).Nex = 1;
    // Removes the first point, at 10.0, and no other: 59 remain, and the rows keep their original
    // numbers, beginning with 2.
    Pattern(1).Excluded_Regions[0] = {9.0f, 10.02f};
    const std::string file = test_scratch::Path("tof" + std::to_string(uni) + ".cif");
    Cif_Files::Write_Profile_Cif(file, 1);
    const auto l = Lines(file);
    EXPECT_FALSE(Has(l, "_diffrn_radiation_probe                neutrons "));
    for (const auto& line : l) EXPECT_EQ(line.rfind("_diffrn_radiation_wavelength", 0), std::string::npos);
    EXPECT_TRUE(Has(l, "_pd_block_id    my_data"));
    auto blocks = cif_test::Parse(file);
    auto& b = blocks["my_data"];
    ASSERT_EQ(b["_pd_proc_point_id"].size(), 59u);
    EXPECT_EQ(b["_pd_proc_point_id"][0], "2");
    EXPECT_EQ(b["_pd_proc_intensity_total"][0], "102(10)");
    // The energy row takes off the zero alone and is a thousand times larger: (10.05 - 0.01) x
    // 1000 = 10040.
    if (uni == 1) EXPECT_EQ(b["_pd_proc_d_spacing"][0], "4.7700");  // (10.05 - 0.01 - 0.5) / 2
    else EXPECT_EQ(b["_pd_proc_energy_incident"][0], "10040.000");
  }
}

}  // namespace

}  // namespace cif_files_test
