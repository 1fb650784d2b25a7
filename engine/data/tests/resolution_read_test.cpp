// Reading resolution files: every keyword of the analytic and time-of-flight layouts with
// its edge cases, the tables, two patterns sharing one file, and the errors.
#include "engine/data/tests/test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace resolution_read_test {

namespace rf = Resolution_Function;
using data_test::New_Job;
using data_test::Resolution_File;
using Engine_State::Pattern;

namespace {

// One row of the table-driven tests. Run_Case hands res and uni to New_Job, runs before, writes
// body under a title line, reads the file as pattern 1 and then calls check on the result.
struct Keyword_Case {
  const char* name;
  int res;
  int uni;
  std::string body;  // lines after the title
  // Runs after New_Job has put the pattern back to its defaults and before the read, so a value
  // preset here is what the reader finds. It stays null where the defaults will do.
  std::function<void()> before;
  std::function<void(const Engine_State::Pattern_Record&, const rf::Pattern_Resolution&)> check;
};

// One line of analytic parameters in the order U, V, W, X, Y, Z. The newline at its end is needed,
// because cases append further lines straight after it.
const std::string Params = "0.01 -0.02 0.03 0.0 0.05 0.0\n";

// The order is fixed: New_Job would wipe whatever before has set, and it also clears the file name
// that Resolution_File then enters for pattern 1.
void Run_Case(const Keyword_Case& c) {
  SCOPED_TRACE(c.name);
  New_Job(1, c.res, c.uni);
  // An empty std::function throws when called, hence the test for cases with nullptr.
  if (c.before) c.before();
  Resolution_File("case.irf", "Title of the case\n" + c.body);
  rf::Read_Resolution_File(1);
  // A failed ASSERT returns from this helper only. The check of this case is skipped, while the
  // loop in the calling test goes on to the next case.
  ASSERT_FALSE(Run_IO::IO_Error_Flag) << Run_IO::IO_Error_Message;
  c.check(Pattern(1), rf::Resolution(1));
}

TEST(ResolutionRead, AnalyticKeywords) {
  using P = const Engine_State::Pattern_Record&;
  using R = const rf::Pattern_Resolution&;
  // Each entry isolates one keyword or edge case. Most bodies end with Params, so that the reader
  // also has to get past the keyword to the parameter line.
  const std::vector<Keyword_Case> cases = {
      {"GEOM SYNC with a number", 1, 0, "GEOM SYNC 0.91\n" + Params, nullptr,
       [](P p, R r) {
         // SYNC selects Ilo 3 and its number becomes the polarisation value, so both the geometry
         // and the Rpolarz flag go up.
         EXPECT_EQ(p.Ilo, 3);
         EXPECT_FLOAT_EQ(p.Rpolarz, 0.91f);
         EXPECT_TRUE(r.IRF_Has_Rpolarz && r.IRF_Has_Geom);
       }},
      {"GEOM TRMF with the PSD value", 1, 0, "GEOM TRMF 12.0\n" + Params, nullptr,
       [](P p, R r) {
         EXPECT_EQ(p.Ilo, 4);
         EXPECT_EQ(p.PSD, 12);
         EXPECT_TRUE(r.IRF_Has_Geom);
         EXPECT_FALSE(r.IRF_Has_Rpolarz);
       }},
      {"GEOM Trmf in mixed case", 1, 0, "GEOM Trmf 12.0\n" + Params, [] { Pattern(1).Ilo = 9; },
       [](P p, R r) {
         // With this spelling only the flag is set: Ilo keeps the preset 9 and the 12.0 does not
         // reach PSD. The preset tells "left alone" from "set to some default".
         EXPECT_EQ(p.Ilo, 9);
         EXPECT_EQ(p.PSD, 0);
         EXPECT_TRUE(r.IRF_Has_Geom);
       }},
      {"GEOM psd, deby by lower case", 1, 0, "GEOM psd 5\n" + Params, nullptr,
       [](P p, R) {
         EXPECT_EQ(p.Ilo, 1);
         EXPECT_EQ(p.PSD, 5);
       }},
      {"GEOM SYNC without a readable number", 1, 0, "GEOM SYNC x\n" + Params, nullptr,
       [](P p, R r) {
         // The geometry is taken even though its number cannot be read; just the polarisation flag
         // stays down.
         EXPECT_EQ(p.Ilo, 3);
         EXPECT_FALSE(r.IRF_Has_Rpolarz);
       }},
      {"GEOM deby", 1, 0, "GEOM deby\n" + Params, nullptr, [](P p, R) { EXPECT_EQ(p.Ilo, -2); }},
      {"JOBT neut keeps 3", 1, 0, "JOBT neut\n" + Params, [] { Pattern(1).Job = 3; },
       [](P p, R) { EXPECT_EQ(p.Job, 3); }},
      {"JOBT NEUT turns 0 to 1", 1, 0, "JOBT NEUT\n" + Params, [] { Pattern(1).Job = 0; },
       [](P p, R) { EXPECT_EQ(p.Job, 1); }},
      {"JOBT XRC ends at 2", 1, 0, "JOBT XRC\n" + Params, [] { Pattern(1).Job = 1; },
       [](P p, R) { EXPECT_EQ(p.Job, 2); }},
      {"JOBT xr keeps 2", 1, 0, "JOBT xr\n" + Params, [] { Pattern(1).Job = 2; }, [](P p, R) { EXPECT_EQ(p.Job, 2); }},
      {"JOBT neuc", 1, 0, "JOBT neuc\n" + Params, nullptr, [](P p, R) { EXPECT_EQ(p.Job, 3); }},
      {"PROF 7 leaves the phases", 1, 0, "PROF 7 0.1 0.2 0.3\n" + Params, [] { Engine_State::Job.Nph = 2; },
       [](P p, R) {
         EXPECT_EQ(p.Npr, 7);
         // Nph is 2 and three numbers follow the 7, yet the slot still holds the zero written by
         // New_Job. The next case shows the same numbers being stored for profile 5.
         EXPECT_EQ(Engine_State::Phase_Pattern(1, 1).Slots.Value[16], 0.0f);
       }},
      {"PROF 5 sets Shape1, X, Y of every phase", 1, 0, "PROF 5 0.1 0.2 0.3\n" + Params,
       [] { Engine_State::Job.Nph = 2; },
       [](P p, R) {
         EXPECT_EQ(p.Npr, 5);
         // The numbers do not go to slots in ascending order: 0.1 lands in slot 16, 0.2 in slot 14
         // and 0.3 in slot 15. Two phases are the limit here, since New_Job zeroes the slots of
         // phases 1 and 2 only.
         for (int ph = 1; ph <= 2; ++ph) {
           const auto& v = Engine_State::Phase_Pattern(ph, 1).Slots.Value;
           EXPECT_FLOAT_EQ(v[16], 0.1f);
           EXPECT_FLOAT_EQ(v[14], 0.2f);
           EXPECT_FLOAT_EQ(v[15], 0.3f);
         }
       }},
      {"RKK then the parameter line", 1, 0, "RKK 0.8\n" + Params, nullptr,
       [](P p, R r) {
         EXPECT_FLOAT_EQ(p.Rpolarz, 0.8f);
         EXPECT_TRUE(r.IRF_Has_Rpolarz);
         // Shows that RKK takes just its own line and that the line after it is still read as
         // parameters.
         EXPECT_FLOAT_EQ(r.U_inst[0], 0.01f);
       }},
      {"WAVE, THRG, TWOTH, S2ENRG and comments", 1, 0,
       "! comment\n\n  WAVE 1.5406 1.5443 0.5\n# another\nTHRG 10.0 0.05 120.0\nTWOTH 145.0\nS2ENRG 0.5,0.01,0.2\n" +
           Params,
       nullptr,
       [](P p, R r) {
         EXPECT_FLOAT_EQ(p.Lambda1, 1.5406f);
         EXPECT_FLOAT_EQ(p.Lambda2, 1.5443f);
         // The third number of WAVE is the weight of the second wavelength; the first weight stays
         // 1.
         EXPECT_EQ(p.Wavelength_Weights[0], 1.0f);
         EXPECT_FLOAT_EQ(p.Wavelength_Weights[1], 0.5f);
         EXPECT_TRUE(r.IRF_Has_Wave && r.IRF_Has_Range);
         // THRG gives minimum, step, maximum in that order, so the step is the middle number.
         EXPECT_FLOAT_EQ(p.Thmin, 10.0f);
         EXPECT_FLOAT_EQ(p.Step, 0.05f);
         EXPECT_FLOAT_EQ(p.Thmax, 120.0f);
         EXPECT_FLOAT_EQ(p.TwoThetaBank, 145.0f);
         // The S2ENRG line is separated by commas, which the reader must accept like blanks. The
         // zero comes last here, while ZD2TOF puts it first.
         EXPECT_FLOAT_EQ(p.Dtt1_i, 0.5f);
         EXPECT_FLOAT_EQ(p.Dtt2_i, 0.01f);
         EXPECT_FLOAT_EQ(p.Zero_i, 0.2f);
       }},
      {"CTHM of a neutron pattern ends at 0", 1, 0, "CTHM 0.8\n" + Params, [] { Pattern(1).Job = 1; },
       [](P p, R r) {
         // The keyword counts as found although the value ends at 0, so the flag alone does not
         // mean that Cthm holds the number in the file.
         EXPECT_EQ(p.Cthm, 0.0f);
         EXPECT_TRUE(r.IRF_Has_Cthm);
       }},
      {"CTHM of an X-ray pattern", 1, 0, "CTHM 0.8\n" + Params, [] { Pattern(1).Job = 0; },
       [](P p, R) { EXPECT_FLOAT_EQ(p.Cthm, 0.8f); }},
      {"unreadable keyword values are ignored", 1, 0, "CTHM abc\nWAVE 1.5\n" + Params, nullptr,
       [](P p, R r) {
         // Neither line changes anything: abc is no number, and WAVE has one number where it needs
         // three. 0.91 is what Cthm holds when the file gives no usable value.
         EXPECT_FLOAT_EQ(p.Cthm, 0.91f);
         EXPECT_FALSE(r.IRF_Has_Cthm || r.IRF_Has_Wave);
       }},
      {"ASYM and two parameter lines", 1, 0, "ASYM 0.02 0.03\n" + Params + "1 2 3 4 5 6\n", nullptr,
       [](P, R r) {
         EXPECT_TRUE(r.IRF_Has_Asym);
         // The ASYM pair is kept as row 1 of the table arrays, which is why IRF_Rows becomes 1 for
         // an analytic type.
         EXPECT_EQ(r.IRF_Rows, 1);
         EXPECT_FLOAT_EQ(r.IRF_SL[0], 0.02f);
         EXPECT_FLOAT_EQ(r.IRF_DL[0], 0.03f);
         EXPECT_FLOAT_EQ(r.V_inst[0], -0.02f);
         EXPECT_FLOAT_EQ(r.Y_inst[0], 0.05f);
         // The second parameter line belongs to wavelength 2, stored at index 1, so it runs from U
         // = 1 to Z = 6.
         EXPECT_EQ(r.U_inst[1], 1.0f);
         EXPECT_EQ(r.Z_inst[1], 6.0f);
       }},
      {"one parameter line: wavelength 2 copies 1", -1, 0, Params, nullptr,
       [](P, R r) {
         EXPECT_EQ(r.U_inst[1], r.U_inst[0]);
         EXPECT_EQ(r.Y_inst[1], 0.05f);
       }},
      {"no parameter line keeps the values", 1, 0, "CTHM 0.7\n", nullptr,
       [](P, R r) { EXPECT_EQ(r.U_inst[0], 0.0f); }},
  };
  // Cases do not depend on each other: New_Job resets the data each time, and case.irf is
  // overwritten.
  for (const auto& c : cases) Run_Case(c);
}

TEST(ResolutionRead, TimeOfFlightKeywords) {
  using P = const Engine_State::Pattern_Record&;
  using R = const rf::Pattern_Resolution&;
  // Columns are d, sigma squared, gamma, alpha, beta. Row 2 reads 2, 20, 2, 0.2, 0.02, so a value
  // taken from a wrong row shows up in the checks.
  const std::string table3 = "1.0 10.0 1.0 0.1 0.01\n2.0 20.0 2.0 0.2 0.02\n3.0 30.0 3.0 0.3 0.03\n";
  // END closes most bodies, but the NPROF 13 case has none: reaching the end of the file closes
  // the section too, without an error.
  const std::vector<Keyword_Case> cases = {
      {"JOBT TOF", 5, 1, "JOBT TOF\nEND\n", nullptr, [](P p, R) { EXPECT_EQ(p.Job, -1); }},
      {"JOBT tofc", 5, 1, "JOBT tofc\nEND\n", nullptr, [](P p, R) { EXPECT_EQ(p.Job, -3); }},
      {"NPROF 13", 5, 1, "NPROF 13\n", nullptr, [](P p, R) { EXPECT_EQ(p.Npr, 13); }},
      {"NPROF without an integer", 5, 1, "NPROF x\nEND\n", nullptr, [](P p, R) { EXPECT_EQ(p.Npr, 7); }},
      {"PROF 9", 5, 1, "PROF 9\nEND\n", nullptr, [](P p, R) { EXPECT_EQ(p.Npr, 9); }},
      {"ZD2TOF type 5", 5, 1, "ZD2TOF 3.2 5000.0 -1.5\nEND\n", nullptr,
       [](P p, R) {
         EXPECT_FLOAT_EQ(p.Zero_i, 3.2f);
         EXPECT_FLOAT_EQ(p.Dtt1_i, 5000.0f);
         EXPECT_FLOAT_EQ(p.Dtt2_i, -1.5f);
       }},
      {"ZD2TOF type 6", 6, 1, "ZD2TOF 3.2 5000.0\nEND\n", [] { Pattern(1).Dtt2_i = 9.0f; },
       [](P p, R) {
         EXPECT_FLOAT_EQ(p.Zero_i, 3.2f);
         EXPECT_FLOAT_EQ(p.Dtt1_i, 5000.0f);
         // Type 6 takes two numbers and clears Dtt2_i. The preset 9 is there to prove the
         // clearing, as a fresh record might already hold 0.
         EXPECT_EQ(p.Dtt2_i, 0.0f);
       }},
      {"D2TOF with two words", 5, 1, "D2TOF 5000.0 -1.5\nEND\n", [] { Pattern(1).Zero_i = 7.0f; },
       [](P p, R) {
         EXPECT_FLOAT_EQ(p.Dtt1_i, 5000.0f);
         EXPECT_FLOAT_EQ(p.Dtt2_i, -1.5f);
         // With two words the zero is not part of the line, so the preset 7 must survive.
         EXPECT_EQ(p.Zero_i, 7.0f);
       }},
      {"D2TOF with three words", 5, 1, "D2TOF   5000.0  -1.5  4.0\nEND\n", nullptr,
       [](P p, R) {
         EXPECT_FLOAT_EQ(p.Dtt1_i, 5000.0f);
         EXPECT_FLOAT_EQ(p.Dtt2_i, -1.5f);
         // A third word is the zero shift. The repeated blanks in this line must not raise the
         // word count that decides between the two forms.
         EXPECT_FLOAT_EQ(p.Zero_i, 4.0f);
       }},
      {"D2TOF type 6 sets the profile", 6, 1, "D2TOF 7.0\nEND\n", nullptr,
       [](P p, R) {
         // For type 6 the keyword switches the profile to 10, and its number does not end up in
         // Dtt1_i.
         EXPECT_EQ(p.Npr, 10);
         EXPECT_EQ(p.Dtt1_i, 0.0f);
       }},
      {"TOFRG, D2TOT, ZD2TOT, TWOTH, ALFBT", 6, 1,
       "TOFRG 1000.0 5.0 20000.0\nD2TOT 1 2 3 4\nZD2TOT 5 6 7 8 9\nTWOTH 90.0\nALFBT 0.1 0.2 0.3 0.4\nEND\n", nullptr,
       [](P p, R r) {
         EXPECT_TRUE(r.IRF_Has_Range);
         EXPECT_EQ(p.TOF_Range_Min, 1000.0f);
         EXPECT_EQ(p.TOF_Range_Max, 20000.0f);
         // TOFRG is stored twice: as the time-of-flight range and as Thmin and Step of the
         // pattern.
         EXPECT_EQ(p.Thmin, 1000.0f);
         EXPECT_EQ(p.Step, 5.0f);
         // ZD2TOT follows D2TOT in the file and its numbers are the ones that stand: the zero 5
         // first, then 6, with 9 as the last of the five.
         EXPECT_EQ(p.Zerot_i, 5.0f);
         EXPECT_EQ(p.Dtt1t_i, 6.0f);
         EXPECT_EQ(p.wcross_i, 9.0f);
         EXPECT_EQ(p.TwoThetaBank, 90.0f);
         EXPECT_FLOAT_EQ(p.Beta1t_i, 0.4f);
       }},
      {"coefficients without tables", 5, 1, "SIGMA 1 2 3\nGAMMA 4 5 6\nALFBE 0.1 0.2 0.3 0.4\nEND\n", nullptr,
       [](P p, R r) {
         EXPECT_EQ(p.Sig2_i, 1.0f);
         // SIGMA runs from the highest coefficient down, so Sig2_i is the first number and Sig0_i
         // the third.
         EXPECT_EQ(p.Sig0_i, 3.0f);
         EXPECT_EQ(p.Gamma1_i, 5.0f);
         EXPECT_FLOAT_EQ(p.Alpha0_i, 0.1f);
         EXPECT_FLOAT_EQ(p.Beta1_i, 0.4f);
         // Single coefficient lines must not raise the table flags, which stand for tabulated
         // values.
         EXPECT_FALSE(r.IRF_Has_SigGam || r.IRF_Has_AlfBet || r.IRF_Has_Shift);
       }},
      {"five-column row table", 5, 1, "LIST_SIG_GAM_ALF_BET 3\n" + table3 + "END\n", nullptr,
       [](P, R r) {
         EXPECT_EQ(r.IRF_Rows, 3);
         EXPECT_TRUE(r.IRF_Has_SigGam && r.IRF_Has_AlfBet);
         EXPECT_FALSE(r.IRF_Has_Shift);
         EXPECT_EQ(r.IRF_X[2], 3.0f);
         EXPECT_EQ(r.IRF_Sigma[1], 20.0f);
         EXPECT_FLOAT_EQ(r.IRF_Beta[2], 0.03f);
         EXPECT_EQ(r.IRF_Shift[0], 0.0f);
       }},
      {"six-column row table", 5, 1, "LIST_SIG_GAM_ALF_BET_SHIFT 2\n1 2 3 4 5 6\n2 3 4 5 6 7\nEND\n", nullptr,
       [](P, R r) {
         EXPECT_EQ(r.IRF_Rows, 2);
         EXPECT_TRUE(r.IRF_Has_SigGam && r.IRF_Has_AlfBet && r.IRF_Has_Shift);
         EXPECT_EQ(r.IRF_Shift[1], 7.0f);
       }},
      {"LISTSIGGAM 4 with seven numbers", 5, 1, "LISTSIGGAM 4\n1 2 3 2 3 4\n3 4 5\nLISTALFBET 1\n1.5 0.1 0.2\nEND\n",
       nullptr,
       [](P, R r) {
         // Four rows of three need 12 numbers, but 9 stand before LISTALFBET. The incomplete table
         // is dropped without stopping the run, and the row count then comes from the next table.
         EXPECT_FALSE(r.IRF_Has_SigGam);
         EXPECT_TRUE(r.IRF_Has_AlfBet);  // the keyword after the short table is still read
         EXPECT_EQ(r.IRF_Rows, 1);
       }},
      {"later free table sets the shared d column", 5, 1,
       "LISTSIGGAM 2\n1 2 3\n2 3 4\nLISTALFBET 3\n1.0 0.1 0.2\n2.5 0.3 0.4\n3.5 0.5 0.6\nLIST_SHIFT 3\n1 2 3 4 5 6\nEND\n",
       nullptr,
       [](P, R r) {
         EXPECT_TRUE(r.IRF_Has_SigGam && r.IRF_Has_AlfBet && r.IRF_Has_Shift);
         EXPECT_EQ(r.IRF_Rows, 3);
         EXPECT_FLOAT_EQ(r.IRF_X[0], 1.0f);
         // LIST_SHIFT holds pairs of d and shift: (1, 2), (3, 4), (5, 6). Its d values replace
         // those of LISTALFBET, so the last one is 5 and no longer 3.5.
         EXPECT_FLOAT_EQ(r.IRF_X[2], 5.0f);
         // Values of the earlier tables stay at their index: 0.3 was read beside d = 2.5, and only
         // the d column has been rewritten since.
         EXPECT_FLOAT_EQ(r.IRF_Alpha[1], 0.3f);
         EXPECT_EQ(r.IRF_Shift[2], 6.0f);
         EXPECT_EQ(r.IRF_Sigma[1], 3.0f);
       }},
  };
  for (const auto& c : cases) Run_Case(c);
}

TEST(ResolutionRead, LookUpTables) {
  New_Job(1, 4, 0);
  // Three rows of three columns make nine numbers, which may run across line ends: six on the
  // first line, two on the next, one on the last. What follows the ninth number is not read.
  Resolution_File("t4.irf", "Table\nWAVE 1.54 1.54 0.0\n! rows\n3\n10 0.1 0.01 20 0.2 0.02\n30 0.3\n 0.03 junk\n");
  rf::Read_Resolution_File(1);
  const auto& r = rf::Resolution(1);
  EXPECT_TRUE(r.IRF_Has_Wave);
  EXPECT_EQ(r.IRF_Rows, 3);
  EXPECT_EQ(r.IRF_X[2], 30.0f);
  EXPECT_FLOAT_EQ(r.IRF_Gamma[2], 0.03f);

  // Type 8 has five columns, the last two being S_L and D_L. New_Job first clears the type 4
  // table, so nothing from it can satisfy the checks below.
  New_Job(1, 8, 2);
  Resolution_File("t8.irf", "Table 8\n2\n10 0.1 0.01 0.5 0.6\n20 0.2 0.02 0.7 0.8\n");
  rf::Read_Resolution_File(1);
  EXPECT_EQ(rf::Resolution(1).IRF_DL[1], 0.8f);
  EXPECT_EQ(rf::Resolution(1).IRF_SL[0], 0.5f);
}

TEST(ResolutionRead, CountSeparatedWords) {
  EXPECT_EQ(rf::Count_Separated_Words("", ' ', 127), 0);
  EXPECT_EQ(rf::Count_Separated_Words("   ", ' ', 127), 0);
  // A run of separators counts as one, and leading or trailing ones add no word.
  EXPECT_EQ(rf::Count_Separated_Words("  5000.0   -1.5  4.0  ", ' ', 127), 3);
  // Only the given separator splits: the comma is an ordinary character here, leaving "a,b" and
  // "c".
  EXPECT_EQ(rf::Count_Separated_Words("a,b c", ' ', 127), 2);
  EXPECT_EQ(rf::Count_Separated_Words("a;b;;c", ';', 127), 3);
  // The last argument limits how many characters are looked at. With 4 the second word is out of
  // reach, with 5 its first letter counts.
  EXPECT_EQ(rf::Count_Separated_Words("ab cd", ' ', 4), 1);  // cut to "ab "
  EXPECT_EQ(rf::Count_Separated_Words("ab cd", ' ', 5), 2);
}

// Two patterns on one file: opened once, the second section after the first's END, with the
// title of the file.
TEST(ResolutionRead, SharedFileTimeOfFlight) {
  New_Job(2, 5, 1);
  const std::string path = Resolution_File("two.irf",
                                           "Two banks\nNPROF 9\nEND\n"
                                           "NPROF 10\nTWOTH 90.0\nEND\n",
                                           {1, 2});
  rf::Read_Resolution_File(1);
  // The flag tells the next call to read on from the open unit instead of opening the file again.
  EXPECT_TRUE(rf::IRF_Continues);
  EXPECT_EQ(platform::Unit_File_Name(13).empty(), false);
  std::remove(path.c_str());  // only the open unit can serve the second section now
  rf::Read_Resolution_File(2);
  ASSERT_FALSE(Run_IO::IO_Error_Flag) << Run_IO::IO_Error_Message;
  // After the last pattern that uses the file, the flag drops and unit 13 is closed.
  EXPECT_FALSE(rf::IRF_Continues);
  EXPECT_FALSE(platform::Unit_Connected(13));
  EXPECT_EQ(Pattern(1).Npr, 9);
  EXPECT_EQ(Pattern(2).Npr, 10);
  EXPECT_EQ(Pattern(2).TwoThetaBank, 90.0f);
  // The second section has no title line of its own, so the title must be carried over from the
  // first.
  EXPECT_EQ(rf::Resolution(2).IRF_Title, "Two banks");
}

// A first section with one parameter line leaves the next line to the second section.
TEST(ResolutionRead, SharedFileAnalyticSingleParameterLine) {
  New_Job(2, 1, 0);
  // After its parameter line the first section finds CTHM, which is no second parameter line. That
  // line has to be handed back, or pattern 2 would lose its keyword.
  Resolution_File("two.irf", "Two patterns\n0.1 0.2 0.3 0.4 0.5 0.6\nCTHM 0.75\n2 3 4 5 6 7\n", {1, 2});
  rf::Read_Resolution_File(1);
  rf::Read_Resolution_File(2);
  const auto& r1 = rf::Resolution(1);
  const auto& r2 = rf::Resolution(2);
  // Having one line only, pattern 1 uses it for both wavelengths.
  EXPECT_FLOAT_EQ(r1.U_inst[1], 0.1f);
  EXPECT_FLOAT_EQ(r1.Z_inst[1], 0.6f);
  EXPECT_TRUE(r2.IRF_Has_Cthm);
  EXPECT_FLOAT_EQ(Pattern(2).Cthm, 0.75f);
  EXPECT_FALSE(r1.IRF_Has_Cthm);
  EXPECT_EQ(r2.U_inst[0], 2.0f);
  EXPECT_EQ(r2.U_inst[1], 2.0f);
}

TEST(ResolutionRead, OpenErrorsReturnToTheCaller) {
  New_Job(1, 1, 0);
  // 81 is one above the limit of 80 patterns. Such errors come back through the flag and the
  // message, unlike the malformed files below, which end the process.
  rf::Read_Resolution_File(81);
  EXPECT_TRUE(Run_IO::IO_Error_Flag);
  EXPECT_EQ(Run_IO::IO_Error_Message, "The external instrumental function can be given only for  80 patterns!");

  // Also clears the error flag and message, so the second half cannot pass on what the first left
  // behind.
  New_Job(1, 1, 0);
  const std::string missing = test_scratch::Path("missing.irf");
  // The name is entered directly because Resolution_File would create the file.
  Run_IO::Resolution_File_Names(1) = missing;
  rf::Read_Resolution_File(1);
  EXPECT_TRUE(Run_IO::IO_Error_Flag);
  EXPECT_EQ(Run_IO::IO_Error_Message, "Error opening Instrumental Resolution File: " + missing);
}

// Malformed files stop the run; the screen line names the file and the line.
TEST(ResolutionRead, MalformedFilesStop) {
  // text is the whole file including its title line, unlike Keyword_Case::body; message is a part
  // of the expected screen line.
  struct Bad {
    const char* name;
    int res, uni;
    std::string text;
    std::string message;
  };
  const std::vector<Bad> cases = {
      {"empty file", 1, 0, "", "line 0: the file is empty"},
      {"bad parameter line", 1, 0, "T\nCTHM 0.5\n0.1 0.2 x 0.4 0.5 0.6\n", "line 3: the resolution parameters"},
      {"short parameter line", 1, 0, "T\n0.1 0.2\n", "line 2: the resolution parameters"},
      {"no table", 4, 0, "T\nWAVE 1 1 0\n", "the file ends before the table"},
      {"bad count", 4, 0, "T\nthree\n", "line 2: the number of table rows cannot be read"},
      {"count above 400", 4, 0, "T\n401\n", "must be 1 to 400, not 401"},
      {"count 0", 8, 0, "T\n0\n", "must be 1 to 400, not 0"},
      {"table ends early", 4, 0, "T\n2\n10 0.1 0.01\n20 0.2\n", "line 4: the table of 2 rows cannot be read"},
      {"bad table value", 8, 0, "T\n1\n10 0.1 0.01 a 0.0\n", "line 3: the table"},
      {"time-of-flight count above 400", 5, 1, "T\nLISTSIGGAM 500\n", "must be 1 to 400, not 500"},
      {"five-column row missing", 5, 1, "T\nLIST_SIG_GAM_ALF_BET 2\n1 2 3 4 5\nEND\n",
       " => Error reading the LOOKUP table with items: d-spacing, sigma^2, gamma, alpha & beta"},
      {"six-column row short", 5, 1, "T\nLIST_SIG_GAM_ALF_BET_SHIFT 1\n1 2 3 4 5\n",
       " => Error reading the LOOKUP table with items: d-spacing, sigma^2, gamma, alpha, beta & Shift"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    New_Job(1, c.res, c.uni);
    const std::string file = Resolution_File("bad.irf", c.text);
    const std::string screen = test_scratch::Path("screen.txt");
    // The block runs in a child process, so unit 60 and the changed Screen_Unit do not carry over
    // to the next case. The screen text must go through a file for the parent to see it. The empty
    // pattern accepts whatever is on stderr.
    EXPECT_EXIT(
        {
          platform::Open_Unit(60, screen, {platform::File_Status::Replace, platform::File_Action::Write});
          Run_IO::Screen_Unit = 60;
          rf::Read_Resolution_File(1);
        },
        testing::ExitedWithCode(1), "");
    const auto lines = data_test::File_Lines(screen);
    // An ASSERT, because lines[0] is used next and does not exist if nothing was written.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
    // The two messages for the LIST_SIG_GAM_ALF_BET tables begin with a blank and are not checked
    // for the file name; the first character tells the two kinds apart.
    if (c.message[0] != ' ') {
      EXPECT_NE(lines[0].find(file), std::string::npos) << lines[0];
    }
  }
}

}  // namespace

}  // namespace resolution_read_test
