/*
 * Checks which global records and arrays Clear_Work_Arrays brings back to their defaults and which
 * it leaves alone, and that Clear_Job_Settings resets a smaller part of them. The first two tests
 * prepare a job, overwrite it with Scribble and run one of the two clearings, so a value that
 * still reads as written was kept. The last test runs the full clearing both on newly allocated
 * arrays and on arrays written since, and expects the same readings from both. The state is
 * global, so a test that allocates arrays itself also frees them.
 */
#include "engine/parameters/Refinement_Codes.h"
#include "engine/parameters/tests/test_support.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Species_Form_Factor_Arrays.h"

#include <gtest/gtest.h>

namespace clear_test {

using namespace Refinement_Codes;
using namespace Engine_State;
using namespace param_test;
namespace RD = Run_Dimensions;

namespace {

// Puts a value into every record and every allocated array that the clearing resets.
void Scribble() {
  Run_IO::IO_Error_Flag = true;
  Run_IO::IO_Error_Message = "old";
  Job.Nph = 5;
  Job.Aut = true;
  Job.NCY = 30;
  Job.Ioc[79] = 0;
  Job.Nsc[3] = 4;
  Job.Orbital_Models[2].Kind = 3;
  Job.Orbital_Models[2].Coefficients = {1.0f, 2.0f, 3.0f, 4.0f};
  for (int p = 1; p <= Engine_Limits::Max_Patterns; ++p) {
    // Alternates with the pattern number, so patterns 1, 2 and 80 must still hold 1, 0 and 0
    // afterwards; a clearing that put one constant into all of them would fail.
    Pattern(p).Pattern_Flag = p % 2;
    Pattern(p).Lambda1 = 0.7f;
    Pattern(p).Uni = 1;
    Pattern(p).Thmax = 12.0f;
    Pattern(p).Global.Mult[7] = 31.0f;
    for (int n = 1; n <= Engine_Limits::NPHT; ++n) {
      Phase_Pattern(n, p).Irf = 4;
      Phase_Pattern(n, p).Slots.Value[0] = 9.0f;
      Phase_Pattern(n, p).Slots.Lcode[1799] = 4;
    }
  }
  Refinement_Controls.Eps = 0.5f;
  for (int n = 1; n <= Engine_Limits::NPHT; ++n) {
    Phase(n).Nat = 3;
    Phase(n).Special_Ref_Base = 110;
    Phase(n).Furth_Label[4] = "TLS";
    Phase(n).Minus_K_Flag = "Y";
    Phase(n).Kvec_Value[2][1] = 0.5f;
    Phase(n).Unrefined_Phase = true;
    // The phase's own number, so that a kept index reads 1, 2 and 16 in the phases checked later,
    // which no single default could give.
    Phase(n).Domain_Set_Index = n;
    Phase(n).Max_Mode_Amplitude = 7.0f;
  }
  for (int i = 1; i <= Engine_Limits::NATS; ++i) {
    Atom(i).Atom_Label = "Fe1";
    Atom(i).N_t = 2;
    Atom(i).Slots.Mult[63] = 11.0f;
  }
  for (int i = 1; i <= RD::MaxPARAM; ++i) RD::NAMPAR(i) = "X_Fe1_ph1";
  RD::VALX.fill(2.0f);
  // Zero is the scribbled value here because a cleared Code_ph reads 1; the arrays filled around
  // it clear to zero, false or blank.
  RD::Code_ph.fill(0);
  RD::SPEC_REF.fill(true);
  RD::REFS.fill(1.0f);
  Species_Form_Factors(3).Species_Name[29] = "fe";
  Species_Form_Factors(3).Species_Values[29][59] = 2.5f;
  Species_Form_Factors(3).Species_Count = 7;
}

}  // namespace

TEST(ClearWorkArrays, EveryRecordReadsAsTheDefaults) {
  Fresh_Job(1, 1, 800);  // a dimension file that raised MaxPARAM
  // Bounds come in pairs, low then high. The checks at the end read the far corners of these
  // sizes, such as Code_ph(10, 80) and REFS(10, 6, 2), so a clearing that stopped short of the
  // last element would show.
  RD::Code_ph.allocate(1, 10, 1, 80);
  RD::SPEC_REF.allocate(1, 10, 1, 2);
  RD::REFS.allocate(1, 10, 1, 6, 1, 2);
  Scribble();
  Clear_Work_Arrays();

  EXPECT_FALSE(Run_IO::IO_Error_Flag);
  EXPECT_EQ(Run_IO::IO_Error_Message, "");
  EXPECT_EQ(Job.Nph, 1);
  EXPECT_EQ(Job.NCY, 1);
  EXPECT_EQ(Job.Pcr, 1);
  EXPECT_EQ(Job.Ioc[79], 1);
  EXPECT_EQ(Job.Nsc[3], 0);
  EXPECT_TRUE(Job.Aut);  // the job line's, kept
  // Only the kind of an orbital model returns to 0. The coefficients stay as written, so the
  // fourth still reads 4.0.
  EXPECT_EQ(Job.Orbital_Models[2].Kind, 0);
  EXPECT_EQ(Job.Orbital_Models[2].Coefficients[3], 4.0f);
  // The scattering entries are blanked and zeroed, all but their count.
  EXPECT_EQ(Species_Form_Factors(3).Species_Name[29], "");
  EXPECT_EQ(Species_Form_Factors(3).Species_Values[29][59], 0.0f);
  EXPECT_EQ(Species_Form_Factors(3).Species_Count, 7);

  for (int p : {1, 2, 80}) {
    const Pattern_Record& pat = Pattern(p);
    EXPECT_EQ(pat.Pattern_Flag, p % 2) << "set by the reader before the clearing";
    EXPECT_EQ(pat.Job, 2);
    EXPECT_EQ(pat.Npr, 7);
    EXPECT_EQ(pat.Iabscor, 2);
    EXPECT_EQ(pat.Uni, 0);
    EXPECT_EQ(pat.Thmin, 1.0f);
    EXPECT_EQ(pat.Step, 0.02f);
    EXPECT_EQ(pat.Thmax, 150.0f);
    EXPECT_EQ(pat.Cthm, 0.91f);
    EXPECT_EQ(pat.Bkpos, 40.0f);
    EXPECT_EQ(pat.Wdt, 8.0f);
    EXPECT_EQ(pat.Point_Weight_Factor, 1.0f);
    EXPECT_EQ(pat.Global.Mult[7], 0.0f);
    // Scribble wrote 0.7 into every pattern, but the default wavelengths and their weights belong
    // to pattern 1 alone; the other patterns go to zero.
    EXPECT_EQ(pat.Lambda1, p == 1 ? 1.54056f : 0.0f);
    EXPECT_EQ(pat.Lambda2, p == 1 ? 1.54439f : 0.0f);
    EXPECT_EQ(pat.Wavelength_Weights[0], p == 1 ? 1.0f : 0.0f);
    EXPECT_EQ(pat.Wavelength_Weights[1], p == 1 ? 0.5f : 0.0f);
  }
  EXPECT_EQ(Refinement_Controls.Eps, 0.1f);
  EXPECT_EQ(Refinement_Controls.R_gl, 1.0f);
  EXPECT_EQ(Refinement_Controls.Pattern_To_Plot, 1);

  for (int n : {1, 2, 16}) {
    const Phase_Record& ph = Phase(n);
    EXPECT_EQ(ph.Nat, 0);
    // The base is the slot number just before the first special reflection, so 97 puts that
    // reflection at slot 98 for a phase without further parameters.
    EXPECT_EQ(ph.Special_Ref_Base, 97);
    EXPECT_EQ(ph.Furth_Label[4], "");
    EXPECT_EQ(ph.Minus_K_Flag, "");
    EXPECT_EQ(ph.Kvec_Value[2][1], 0.0f);
    EXPECT_FALSE(ph.Unrefined_Phase);
    EXPECT_EQ(ph.Domain_Set_Index, n) << "kept with the domain sets";
    EXPECT_EQ(ph.Max_Mode_Amplitude, 2.0f);
    EXPECT_EQ(ph.Hkl_File_Phase, 1);
    EXPECT_EQ(ph.Max_dst, 2.5f);
    for (int p : {1, 2}) {
      const Phase_Pattern_Record& pp = Phase_Pattern(n, p);
      EXPECT_EQ(pp.Irf, 0);
      // The defaults of a phase-pattern pair are not uniform: just phase 1 in pattern 1 gets a
      // Jtyp of 2 and starting values in its slots, while the other pairs checked read zero.
      EXPECT_EQ(pp.Jtyp, n == 1 && p == 1 ? 2 : 0);
      EXPECT_EQ(pp.Slots.Lcode[1799], 0);
      const bool first = n == 1 && p == 1;
      EXPECT_EQ(pp.Slots.Value[0], first ? 0.001f : 0.0f);
      EXPECT_EQ(pp.Slots.Value[1], 0.0f);
      EXPECT_EQ(pp.Slots.Value[2], first ? 0.004133f : 0.0f);
      EXPECT_EQ(pp.Slots.Value[3], first ? -0.007618f : 0.0f);
      EXPECT_EQ(pp.Slots.Value[4], first ? 0.006255f : 0.0f);
      EXPECT_EQ(pp.Slots.Value[14], first ? 0.018961f : 0.0f);
    }
  }
  for (int i : {1, 830}) {
    EXPECT_EQ(Atom(i).Atom_Label, "");
    EXPECT_EQ(Atom(i).N_t, 0);
    EXPECT_EQ(Atom(i).Slots.Mult[63], 0.0f);
  }
  EXPECT_EQ(RD::NAMPAR(1), "");
  // Element 800 exists because the job was made with MaxPARAM 800; the clearing has to follow the
  // current size and not a fixed one.
  EXPECT_EQ(RD::NAMPAR(800), "");
  // VALX has an element 0 below the first parameter number, and the clearing must cover it too.
  EXPECT_EQ(RD::VALX(0), 0.0f);
  EXPECT_EQ(RD::VALX(800), 0.0f);
  EXPECT_EQ(RD::Code_ph(10, 80), 1);
  EXPECT_FALSE(RD::SPEC_REF(3, 2));
  EXPECT_EQ(RD::REFS(10, 6, 2), 0.0f);
  // These arrays were allocated by hand in this test and are global, so they are released here to
  // keep them from reaching the next test.
  RD::Code_ph.release();
  RD::SPEC_REF.release();
  RD::REFS.release();
}

TEST(ClearWorkArrays, JobSettingsAloneLeaveTheRest) {
  Fresh_Job(1, 1);
  Scribble();
  // Runs on the same scribbled state as the full clearing, so the two tests together show where
  // the job settings end and the work arrays begin.
  Clear_Job_Settings();
  EXPECT_EQ(Job.Nph, 1);
  EXPECT_EQ(Job.Ioc[79], 1);
  EXPECT_FALSE(Run_IO::IO_Error_Flag);
  // Special_Ref_Base sits in the phase record but is reset along with the job settings, whereas
  // Nat and Furth_Label of the same record stay as written.
  EXPECT_EQ(Phase(3).Special_Ref_Base, 97);
  EXPECT_EQ(Pattern(2).Lambda1, 0.7f);
  EXPECT_EQ(Pattern(2).Global.Mult[7], 31.0f);
  EXPECT_EQ(Refinement_Controls.Eps, 0.5f);
  EXPECT_EQ(Phase(3).Nat, 3);
  EXPECT_EQ(Phase(3).Furth_Label[4], "TLS");
  EXPECT_EQ(Phase_Pattern(2, 2).Irf, 4);
  EXPECT_EQ(Phase_Pattern(2, 2).Slots.Value[0], 9.0f);
  EXPECT_EQ(Atom(5).Atom_Label, "Fe1");
  EXPECT_EQ(Atom(5).Slots.Mult[63], 11.0f);
  EXPECT_EQ(RD::NAMPAR(7), "X_Fe1_ph1");
  EXPECT_EQ(RD::VALX(7), 2.0f);
}

// The reader clears straight after making the arrays and says so: the arrays it then leaves
// untouched must read as those that a clearing of written arrays resets.
TEST(ClearWorkArrays, FreshArraysReadAsClearedOnes) {
  for (const Arrays_State state : {Arrays_State::Written, Arrays_State::Just_Allocated}) {
    SCOPED_TRACE(state == Arrays_State::Written ? "written" : "just allocated");
    // The dimensions must be set before Allocate_Arrays, which takes its sizes from them. The
    // later checks use the same numbers as last indices, such as 12 for reflections and 40 for
    // points.
    RD::MaxPOINT = 40;
    RD::MaxREFLX = 12;
    RD::MaxPARAM = 30;
    RD::MaxOVERL = 5;
    RD::NPATT = 2;
    RD::Allocate_Arrays();
    for (int p = 1; p <= Engine_Limits::Max_Patterns; ++p) Pattern(p).Pattern_Flag = 1;
    Job.Nph = 4;
    // Written in both passes, because the records and slot values must be reset even when the
    // caller says the arrays were just allocated.
    Phase_Pattern(1, 1).Slots.Value[0] = 9.0f;
    Atom(2).Atom_Label = "O2";
    if (state == Arrays_State::Written) {
      // Only the first pass dirties these arrays. The second must leave them as allocated, since
      // Just_Allocated promises that nothing has been written to them.
      for (int i = 1; i <= RD::MaxPARAM; ++i) RD::NAMPAR(i) = "Scale_ph1_pat1";
      RD::Code_ph.fill(3);
      RD::SPEC_REF.fill(true);
      RD::REFS.fill(1.0f);
      RD::Y.fill(5.0f);
      RD::KR.fill(7);
      RD::extraSXinfo.fill("old");
    }
    Clear_Work_Arrays(state);
    EXPECT_EQ(Job.Nph, 1);
    EXPECT_EQ(Phase_Pattern(1, 1).Slots.Value[0], 0.001f);
    EXPECT_EQ(Atom(2).Atom_Label, "");
    for (int i = 1; i <= RD::MaxPARAM; ++i) EXPECT_EQ(RD::NAMPAR(i), "") << i;
    // Code_ph must read 1 in both passes, so zero-filled storage would not be enough for it. It
    // spans all 80 patterns even though NPATT is 2.
    for (int p : {1, 2, 80})
      for (int k : {1, 12}) EXPECT_EQ(RD::Code_ph(k, p), 1) << k << ' ' << p;
    for (int p : {1, 2}) {
      EXPECT_FALSE(RD::SPEC_REF(12, p));
      EXPECT_EQ(RD::REFS(12, 6, p), 0.0f);
      EXPECT_EQ(RD::Y(40, p), 0.0f);
      EXPECT_EQ(RD::KR(1, p), 0);
      EXPECT_EQ(RD::extraSXinfo(3, p), "");
    }
    // Freed inside the loop, so that the second pass allocates new arrays and does not see what
    // the first one wrote.
    RD::Deallocate_Arrays();
  }
}

}  // namespace clear_test
