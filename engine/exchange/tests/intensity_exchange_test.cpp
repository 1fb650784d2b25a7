// The maximum-entropy data set and preferences, and the grouped overlapped intensities: the
// worked groups, the grouping conditions and constants, the marks of the .pow list, the
// time-of-flight order, the template's lattice code and content, the header numbers, the
// preferences text written out by hand, and _cltr.int files read back by the intensity reader.
#include "engine/control_file/Control_File_Frame.h"
#include "engine/exchange/Intensity_Exchange.h"
#include "engine/reflections/Integrated_Intensities.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/reflections/tests/test_support.h"
#include "engine/services/Run_IO.h"
#include "engine/services/tests/test_support.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace intensity_exchange_test {

namespace {

namespace ix = Intensity_Exchange;
using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using namespace Run_Dimensions;
using engine_test::File_Lines;

// Condition a with cw 0.5 and widths of 0.1 merges neighbours closer than (0.1 + 0.1) x 0.5 / 2 =
// 0.05, so the two gaps of 0.02 chain all three reflections into one group. The last member takes
// the sum 10 + 20 + 30 = 60 and the sigma sqrt(9 + 16 + 144) = 13. The earlier members are marked
// with -1 and keep their own sigmas.
TEST(GroupedIntensities, WorkedGroupAndTheTwoConditions) {
  std::vector<float> v{10, 20, 30}, s{3, 4, 12};
  const std::vector<float> tw{10.0f, 10.02f, 10.04f}, fw{0.1f, 0.1f, 0.1f};
  ix::Group_Overlapped_Reflections(11, 0.5f, 0.2f, tw, fw, v, s);
  EXPECT_EQ(v, (std::vector<float>{-1.0f, -1.0f, 60.0f}));
  EXPECT_EQ(s, (std::vector<float>{3.0f, 4.0f, 13.0f}));

  struct Case {
    float gap, second;
    bool merged;
  };
  // The limits are 0.05 for condition a and 0.1 for condition b, which also asks that the second
  // value lie below 0.2 x 10 = 2. A gap of 0.04 merges by a whatever the intensity. A gap of 0.08
  // merges by b for the value 1 but not for 3, and 0.12 is beyond both limits even for a value as
  // weak as 0.1.
  for (const Case& c : {Case{0.04f, 50.0f, true}, Case{0.08f, 1.0f, true}, Case{0.08f, 3.0f, false},
                        Case{0.12f, 0.1f, false}}) {
    std::vector<float> val{10.0f, c.second}, sig{1.0f, 1.0f};
    const std::vector<float> t{20.0f, 20.0f + c.gap}, f{0.1f, 0.1f};
    ix::Group_Overlapped_Reflections(11, 0.5f, 0.2f, t, f, val, sig);
    // A merged pair shows in its first member, which turns negative when the sum moves to the
    // second.
    EXPECT_EQ(val[0] < 0.0f, c.merged) << c.gap << " " << c.second;
  }
}

// Spread_Groups undoes the -1 marks of the grouping: each member gets its group's sum, here 2 x 5
// = 10, 5 and 3 x 5 = 15. The sign of jvi changes only the marks: 12 numbers the groups 1, 2, 3,
// while -12 puts 1 on the first member of a group and 0 on the rest.
TEST(GroupedIntensities, MarksSizesAndTimeOfFlightOrder) {
  // Groups {1,2}, {3}, {4,5,6}: far apart between groups, close inside.
  const std::vector<float> tw{1.0f, 1.01f, 2.0f, 3.0f, 3.01f, 3.02f}, fw(6, 0.1f);
  for (int jvi : {12, -12}) {
    std::vector<float> v(6, 5.0f), s(6, 1.0f);
    auto g = ix::Group_Overlapped_Reflections(jvi, 0.5f, 0.2f, tw, fw, v, s);
    ix::Spread_Groups(jvi, v, g);
    EXPECT_EQ(g.Size, (std::vector<int>{2, 2, 1, 3, 3, 3}));
    EXPECT_EQ(v, (std::vector<float>{10, 10, 5, 15, 15, 15}));
    const std::vector<int> marks = jvi == 12 ? std::vector<int>{1, 1, 2, 3, 3, 3} : std::vector<int>{1, 0, 1, 1, 0, 0};
    EXPECT_EQ(g.Mark, marks);
  }
  // The order is a list of 1-based indices that reverses the reflections but keeps each sum after
  // its -1 members. The groups here are {1,2,3}, {4} and {5,6}; the last comes first as 5, 6, then
  // 4, then 2, 1, 3. A plain reversal would put a sum ahead of its members and break the rule that
  // -1 rows lead up to their total.
  EXPECT_EQ(ix::Time_Of_Flight_Order(std::vector<float>{-1, -1, 6, 4, -1, 11}), (std::vector<int>{5, 6, 4, 2, 1, 3}));
  EXPECT_EQ(ix::Time_Of_Flight_Order(std::vector<float>{7}), (std::vector<int>{1}));
}

TEST(MemDataSet, HeaderNumbers) {
  EXPECT_EQ(ix::MEM_Grid_Points(12.3f), 256);
  EXPECT_EQ(ix::MEM_Grid_Points(5.04f), 200);
  EXPECT_EQ(ix::MEM_Grid_Points(30.0f), 256);
  // Group 227 (F d -3 m) is tabulated with two origins and the second is expected; 225 has a
  // single one.
  EXPECT_EQ(ix::MEM_Origin_Choice(227), 2);
  EXPECT_EQ(ix::MEM_Origin_Choice(225), 1);
  QZTV_Symmetry::SpaceGroup_Type g;
  QZTV_Symmetry::Set_SpaceGroup("I m -3 m", g);
  // The code is negative for this group, which has an inversion centre, and positive for P 21 21
  // 21, which has none. That is the reverse of the sign of the SHELX LATT number.
  EXPECT_EQ(ix::Lattice_Code(g), -6);
  QZTV_Symmetry::Set_SpaceGroup("P 21 21 21", g);
  EXPECT_EQ(ix::Lattice_Code(g), 1);
}

// A job of two phases in one pattern, phase 1 in P 1 with reflections r = 1..n listed in the
// work lists, in the scratch directory as "job".
void Grouping_Job(int n, int jvi, int jtyp = 0, int uni = 0) {
  // New_Job comes first because everything below fills the state it sets up. A test that needs
  // other values must change them after calling this function.
  refl_test::New_Job(1, 2, 100, 200);
  Run_IO::Job_Code = "job";
  Run_IO::Pattern_Suffix = "";
  auto& ph = Phase(1);
  QZTV_Symmetry::Set_SpaceGroup("P 1", ph.Phase_Space_Group);
  refl_test::Set_Cell(1, {5.0f, 6.0f, 7.0f, 90.0f, 90.0f, 90.0f});
  ph.Jvi = jvi;
  ph.Phase_Name = "Test phase";
  auto& pp = Phase_Pattern(1, 1);
  pp.Jtyp = jtyp;
  pp.Phase_Pattern_Cell = {5.0f, 6.0f, 7.0f, 90.0f, 90.0f, 90.0f};
  // The second and third entries reach the grouping as cw and ci, and the listing lines show them
  // as 0.50 and 0.20.
  pp.RMu = {0.0f, 0.5f, 0.2f};
  auto& pt = Pattern(1);
  pt.Uni = uni;
  pt.Lambda1 = 1.5406f;
  pt.Cthm = 0.8f;
  pt.Rpolarz = 0.5f;
  pt.TwoThetaBank = 90.0f;
  for (int r = 1; r <= n; ++r) {
    // The arguments are h, k, l, the phase and the wavelength number, so reflection r has the
    // indices (r, 0, 1).
    IREFS(r, 1) = Reflection_Input::Pack_Irefs(r, 0, 1, 1, 1);
    REFS(r, 1, 1) = 0.1f;
    REFS(r, 2, 1) = 10.0f + (r == 2 || r == 3 ? 0.02f * float(r) : 1.0f * float(r));  // {1}, {2,3}, {4}, ...
    REFS(r, 4, 1) = 0.1f * float(r);
    MLT(r, 1) = 2;
    ASFA(r, 1) = 1.5f;
    PHASEN(r, 1) = float(r);
    FOBS(r, 1) = 100.0f * float(r);
    SIGM(r, 1) = 2.0f;
  }
  // The final positions are 11, 12, 12.02, 14 and 15. Only 2 and 3 lie closer than the 0.05 limit,
  // and with the values 200 and 300 they form the one group, of sum 500. Both lines must follow
  // the loop, which writes the same entries, and the second builds on the first.
  REFS(2, 2, 1) = REFS(1, 2, 1) + 1.0f;
  REFS(3, 2, 1) = REFS(2, 2, 1) + 0.02f;
}

TEST(GroupedIntensities, PowListAndTemplate) {
  engine_test::In_Scratch_Directory here;
  Grouping_Job(5, 12);
  Control_File::PCR_Title = "COMM My sample";
  refl_test::Open_Listing();
  ix::Write_Grouped_Intensities(5, 1, 1);
  const auto listing = refl_test::Listing();
  EXPECT_TRUE(refl_test::Has_Line(listing, "   a) twth(i+1)-twth(i) < (fwhm(i)+fwhm(i+1))*cw/2  cw =  0.50"));
  EXPECT_TRUE(refl_test::Has_Line(listing, "   b) twth(i+1)-twth(i) < (fwhm(i)+fwhm(i+1))/2 and io(i+1)<isum*ci  ci =  0.20"));
  const auto pow = File_Lines(test_scratch::Path("job.pow"));
  ASSERT_EQ(pow.size(), 5u);  // every reflection, the last two included
  // After the value come the multiplicity, the group size and the group number. Reflection 2
  // shares the sum 500 with reflection 3 in group 2, of size 2. Reflection 5 also has 500, but as
  // its own value 100 x 5, alone in group 4.
  EXPECT_EQ(pow[1], platform::Format("(3i4,f16.4,2i3,i5,f12.3,f11.5)", 2, 0, 1, 500.0f, 2, 2, 2, REFS(2, 2, 1), 0.2f));
  EXPECT_EQ(pow[4], platform::Format("(3i4,f16.4,2i3,i5,f12.3,f11.5)", 5, 0, 1, 500.0f, 2, 1, 4, REFS(5, 2, 1), 0.5f));
  // The spread sums are left in FOBS itself, not only in the file, so later users of the array see
  // 500 for reflection 2 instead of 200.
  EXPECT_FLOAT_EQ(FOBS(2, 1), 500.0f);
  const auto cdr = File_Lines(test_scratch::Path("job.cdr"));
  const std::vector<std::string> expected = {
      " Template of CDR-file generated by Helvorin: COMM My sample",
      "CELL   5.0000  6.0000  7.0000   90.00   90.00   90.00",
      "LATTICE 1",
      "SYMMETRY",
      QZTV_Strings::Padded(QZTV_Strings::Upper_Case(Phase(1).Phase_Space_Group.Operator_Texts[0]), 50),
      "CONTENT",
      "  7   22     <--- Put here the correct numbers",
      "  6   44     <--- Put here the correct numbers",
      "  1  100     <--- Put here the correct numbers",
      "&CONTROL  IPOW=1, RVMIN=1 /"};
  // Content_Given is not set here, so the CONTENT block holds three placeholder rows for the user
  // to correct.
  EXPECT_EQ(cdr, expected);

  // Defaults of the constants, the -12 list with widths, and a CONTENT line.
  Grouping_Job(3, -12);
  // A zero entry selects the default: cw becomes 1.00, while the given ci of 0.01 is kept. The
  // third job below does the opposite, with cw 0.01 given and ci falling back to 0.20.
  Phase_Pattern(1, 1).RMu = {0.0f, 0.0f, 0.01f};
  Phase(1).Content_Given = true;
  Job.Content_Count = 2;
  Job.Content_Z = {26, 8};
  Job.Content_Number = {4, 6};
  refl_test::Open_Listing();
  ix::Write_Grouped_Intensities(3, 1, 1);
  const auto listing2 = refl_test::Listing();
  EXPECT_TRUE(refl_test::Has_Line(listing2, "   a) twth(i+1)-twth(i) < (fwhm(i)+fwhm(i+1))*cw/2  cw =  1.00"));
  EXPECT_TRUE(refl_test::Has_Line(listing2, "   b) twth(i+1)-twth(i) < (fwhm(i)+fwhm(i+1))/2 and io(i+1)<isum*ci  ci =  0.01"));
  const auto cdr2 = File_Lines(test_scratch::Path("job.cdr"));
  ASSERT_GE(cdr2.size(), 8u);
  // The rows are counted from the end, where the two Z and number pairs stand just before the
  // closing control line.
  EXPECT_EQ(cdr2[cdr2.size() - 3], "   26    4");
  EXPECT_EQ(cdr2[cdr2.size() - 2], "    8    6");
  const auto pow2 = File_Lines(test_scratch::Path("job.pow"));
  ASSERT_EQ(pow2.size(), 3u);
  // The columns of the 12 list take 12 + 16 + 6 + 5 + 12 + 11 = 62 characters, and the width adds
  // 12.
  EXPECT_EQ(pow2[0].size(), 74u);  // the width column after the D layout

  Grouping_Job(3, 12);
  Phase_Pattern(1, 1).RMu = {0.0f, 0.01f, 0.0f};
  refl_test::Open_Listing();
  ix::Write_Grouped_Intensities(3, 1, 1);
  const auto listing3 = refl_test::Listing();
  EXPECT_TRUE(refl_test::Has_Line(listing3, "   a) twth(i+1)-twth(i) < (fwhm(i)+fwhm(i+1))*cw/2  cw =  0.01"));
  EXPECT_TRUE(refl_test::Has_Line(listing3, "   b) twth(i+1)-twth(i) < (fwhm(i)+fwhm(i+1))/2 and io(i+1)<isum*ci  ci =  0.20"));
}

// The _cltr.int file read back as the phase's intensity file.
void Read_Back() {
  // The reader looks for the phase's data under the .hkl name. Overwriting is needed because the
  // calling test repeats the round trip for each of its cases in one directory.
  std::filesystem::copy_file(test_scratch::Path("job1_cltr.int"), test_scratch::Path("job1.hkl"),
                             std::filesystem::copy_options::overwrite_existing);
  auto& pp = Phase_Pattern(1, 1);
  pp.Irf = 4;
  // This replaces the grouping constants that Grouping_Job left in the same array, so they do not
  // carry over into the reading.
  pp.RMu = {1.0f, 0.0f, 0.0f};
  refl_test::Open_Listing();
  Integrated_Intensities::Read_Integrated_Intensities(1, 1);
  refl_test::Listing();
}

TEST(GroupedIntensities, ClusterFileReadBackByTheIntensityReader) {
  engine_test::In_Scratch_Directory here;
  struct Case {
    const char* name;
    int jtyp, uni, nvk;
  };
  for (const Case& c : {Case{"X-ray", 0, 0, 0}, Case{"time of flight", -1, 1, 0}, Case{"vectors", 0, 0, 1}}) {
    SCOPED_TRACE(c.name);
    // The job is rebuilt for each case because writing changes FOBS and SIGM in place.
    Grouping_Job(4, 11, c.jtyp, c.uni);
    Phase(1).Nvk = c.nvk;
    Phase(1).Kvec_Value[0] = {0.5f, 0.0f, 0.0f};
    // Reflection 4 stands alone, so its tiny value must come through the file unchanged, while its
    // zero sigma is expected to be replaced by 1.
    FOBS(4, 1) = 0.0005f;
    SIGM(4, 1) = 0.0f;
    refl_test::Open_Listing();
    ix::Write_Grouped_Intensities(4, 1, 1);
    refl_test::Listing();
    const auto lines = File_Lines(test_scratch::Path("job1_cltr.int"));
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[0], "! Phase No.:   1 Test phase                      Overlapped reflections re-grouped  -> Obs = j LP F^2                      ");
    // With jvi 11 the sums are not spread: reflection 2 holds the -1 mark and reflection 3 the
    // total.
    EXPECT_EQ(FOBS(2, 1), -1.0f);
    EXPECT_FLOAT_EQ(FOBS(3, 1), 500.0f);
    EXPECT_FLOAT_EQ(SIGM(4, 1), 1.0f);  // a zero value keeps a usable sigma
    if (c.jtyp == 0 && c.nvk == 0) {
      EXPECT_EQ(lines[3], "    0.8000    0.5000");
    }

    Read_Back();
    const auto& d = Phase_Pattern(1, 1).Integrated;
    // A merged reflection still has its own row, so the group of two counts as two observations.
    EXPECT_EQ(d.Nobs_Phase, 4);
    EXPECT_EQ(Phase_Pattern(1, 1).iPow, c.jtyp == -1 ? -2 : 2);
    // The wavelength, or for time of flight sin(theta) of the 90 degree bank.
    EXPECT_FLOAT_EQ(d.Lambda, c.jtyp == 0 ? 1.5406f : 0.70711f);
    // Observations from the top of the arrays, in the file's order.
    std::vector<float> read;
    // Observation i is stored at MaxREFLX + 1 - i, so the first of the file takes the last place
    // of the array.
    for (int i = 1; i <= 4; ++i) read.push_back(FOBS(MaxREFLX + 1 - i, 1));
    // For time of flight the rows follow Time_Of_Flight_Order, here 4, 2, 3, 1: the groups are
    // reversed but -1 still precedes its sum 500.
    const std::vector<float> order = c.jtyp == -1 ? std::vector<float>{0.0005f, -1.0f, 500.0f, 100.0f}
                                                  : std::vector<float>{100.0f, -1.0f, 500.0f, 0.0005f};
    EXPECT_EQ(read, order);
  }
}

TEST(MemDataSet, HeaderAndReflectionCount) {
  engine_test::In_Scratch_Directory here;
  Grouping_Job(0, 0);
  // Only the number is changed; the group set up by Grouping_Job is P 1. The header line below
  // must therefore take 227 and its origin choice 2 from this field.
  Phase(1).Phase_Space_Group.Number = 227;
  Phase_Pattern(1, 1).Phase_Pattern_Cell = {12.3f, 5.04f, 30.0f, 90.0f, 90.0f, 120.0f};
  Job.Nph = 2;
  // Reflections of the pattern: phase 1 at wavelengths 1, 1, 2; phase 2 once.
  IREFS(1, 1) = Reflection_Input::Pack_Irefs(1, 0, 0, 1, 1);
  IREFS(2, 1) = Reflection_Input::Pack_Irefs(1, 1, 0, 1, 2);
  IREFS(3, 1) = Reflection_Input::Pack_Irefs(1, 1, 1, 1, 1);
  IREFS(4, 1) = Reflection_Input::Pack_Irefs(1, 1, 1, 2, 1);
  Phase_Pattern(1, 1).NREF = 3;
  Phase_Pattern(2, 1).NREF = 1;
  // Entry 2 drops out for its wavelength and entry 4 for its phase, which leaves 2.
  EXPECT_EQ(ix::MEM_Reflection_Count(1, 1), 2);
  Phase_Pattern(1, 1).Irf = 4;
  Phase_Pattern(1, 1).Integrated.Nobs_Phase = 17;
  // With Irf 4 the count is that of the integrated observations, and the reflection list no longer
  // matters.
  EXPECT_EQ(ix::MEM_Reflection_Count(1, 1), 17);

  for (const char* title : {"COMM Nd2Fe14B at 10 K", "Nd2Fe14B at 10 K"}) {
    Control_File::PCR_Title = title;
    int unit = 0;
    // The unit comes back open after the header, and the caller adds the reflection rows and
    // closes it. The file must be closed before it is read; its 18 lines are 17 of header and the
    // one row written here.
    ix::Write_MEM_Data_Set(1, 1, unit);
    ASSERT_GT(unit, 0);
    platform::Write(unit, "(3I4,3F14.6)", 1, 0, 0, 1.0f, 0.0f, 0.1f);
    platform::Close_Unit(unit);
    const auto lines = File_Lines(test_scratch::Path("job_dys.mem"));
    ASSERT_EQ(lines.size(), 18u);
    // Only the four letters COMM are removed, so the blank after them stays at the start of the
    // title.
    EXPECT_EQ(lines[1], std::string(title).rfind("COMM", 0) == 0 ? " Nd2Fe14B at 10 K" : "Nd2Fe14B at 10 K");
    EXPECT_EQ(lines[3], "  12.30000   5.04000  30.00000  90.00000  90.00000 120.00000");
    EXPECT_EQ(lines[10], "  227    2  256  200  256");
    EXPECT_EQ(lines[15], "     17");
    EXPECT_EQ(lines[16], "#  h   k   l      Fo(R)          Fo(I)        sigma(F)");
  }
}

TEST(MemPreferences, SeventyFiveLinesAsWrittenByHand) {
  engine_test::In_Scratch_Directory here;
  refl_test::New_Job();
  Run_IO::Job_Code = "nd";
  Pattern(1).Job = -1;
  ix::Write_MEM_Preferences(1);
  const std::vector<std::string> expected = {
      "$PREFERENCES", " ",
      "# The name of the MEM data set file (*.fos, *.mem, *.fcf, *.BayMEM) or condition file (*.prf).",
      "nd_dys.mem", "nd_dys.out", "nd_dys.pgrid", "nd_dys.fba", "nd_dys_eps.raw", " ",
      "# The type of the MEM data set file.",
      "# 0. (a) X-ray diffraction data or (b) neutron diffraction data of a compound",
      "#    containing no element with a negative bc value.",
      "# 1. Neutron diffraction data of a compound containing at least one element",
      "#    with a negative bc value.", " 1", " ", "# From which densities will you start?",
      "# 0. Uniform densities.", "# 1. Restart from densities recorded in the 3D densities file (*.pgrid).", " 0", " ",
      "# Optimization algorithm.", "# 0. 0th order single-pixel approximation (ZSPA).",
      "# 1. The Limited-memory BFGS algorithm (L-BFGS).", "# 2. The Cambridge algorithm (Obsolete).", " 1", " ",
      "# Will you use the G-constraint?.", "# (This option is a dummy to keep backward compatibility with PRIMA.)", " 1",
      "", "# Which initial Lagrangian multiplier will you use (LM_type)?", "# 0. The value written in this file.",
      "# 1. The value calculated by Dysnomia.", "# 2. The value written in the MEM data set file.", " 1", " ",
      "# The initial Lagrangian multiplier, lambda (dummy if LM_type = 1 or 2), and",
      "# A parameter x to impose weighting factors on the basis of", "# lattice-plane spacing.", "0.001 0", " ",
      "# The coefficient, t, to adjust the Lagrangian multiplier.", "   0.050", " ",
      "# The coefficient, E, to adjust estimated standard uncertainty of", "# structure factors.", " 1", " ",
      "# Will you save a feedback data file?", "# 0. Yes (output only individual F data).",
      "# 1. Yes (output all the F data including those for grouped reflections",
      "#    and estimated for unobserved reflections).", "# 2. No.", " 2", " ",
      "# Will you save a e(GAUSS) distribution data file?", "# 0. Yes (raw data file, * eps.raw).", "# 1. No.", " 1",
      " ", "# Maximum number of cycles.", " 800", " ", "# Save output files (dummy)", " 1", "",
      "# Fractions of lambda for generalized constraints.",
      "# (8 parameters; l_2, l_4, l_6, l_8, l_10, l_12, l_14, l_16)", "  1  1  1  1  1  1  1  1", " ",
      "# Which prior densities will you use?", "# 0. Uniform densities.",
      "# 1. Densities recorded in the 3D densities file (*_prior.pgrid).", " 0"};
  // This guards the list above: a forgotten comma would silently join two neighbouring string
  // literals into one and shorten it.
  ASSERT_EQ(expected.size(), 75u);
  EXPECT_EQ(File_Lines(test_scratch::Path("nd_dys.prf")), expected);
}

TEST(MemDataSet, UnopenableTargetIsReportedWithItsName) {
  engine_test::In_Scratch_Directory here;
  refl_test::New_Job();
  Run_IO::Job_Code = "blocked";
  // A directory that already has the target's name makes opening the file fail.
  std::filesystem::create_directories(test_scratch::Path("blocked_dys.mem"));
  engine_test::Screen_Capture screen;
  // Starting from 5 shows that the call itself sets the unit below 1. A caller has to test this
  // value, since the failure is printed on the screen and the function returns, unlike the SHELX
  // writer, which ends the run.
  int unit = 5;
  ix::Write_MEM_Data_Set(1, 1, unit);
  EXPECT_LT(unit, 1);
  const auto lines = screen.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("blocked_dys.mem"), std::string::npos);
}

}  // namespace

}  // namespace intensity_exchange_test
