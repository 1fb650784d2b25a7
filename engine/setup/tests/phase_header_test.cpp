// The head of a phase's block: the kind of model in every pattern it contributes to, profile
// matching and its Irf rule, its own profile function, the magnetic domains and the header of
// the domain-contributions file.
#include "engine/setup/tests/phase_stages_support.h"

#include "numerics/profiles/QZTV_CW_Profiles.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace phase_header_test {

namespace {

using namespace Engine_State;
using namespace phase_test;
using setup_test::Expect_Lines;
using setup_test::From;

// A profile-matching phase (Jbt -3, Irf 2) over three patterns: the second a neutron job for
// the phase, the third holding integrated intensities.
void Three_Patterns() {
  // Pattern 1 carries a different profile, pattern 2 a different radiation and pattern 3 no
  // profile, so each heading in the expected listing gets its own set of lines.
  setup_test::Fresh_Job(3);
  auto& ph = Phase(1);
  ph.Phase_Name = "Test phase";
  ph.Jbt = -3;
  for (int p = 1; p <= 3; ++p) {
    auto& pp = Phase_Pattern(1, p);
    pp.Phase_Contrib = 1;
    pp.Irf = 2;
    pp.Npr = 5;
    pp.Pr = {0.0f, 0.0f, 1.0f};
    pp.Jtyp = 0;
    Pattern(p).Npr = 5;
  }
  // Only pattern 1 has a phase profile (7) that differs from the pattern's own (5), so the line
  // naming the 7th function is expected there and not under pattern 2, where both are 5.
  Phase_Pattern(1, 1).Npr = 7;
  Phase_Pattern(1, 2).Jtyp = 1;
  // With integrated intensities the expected listing has the heading of pattern 3 and nothing
  // below it, although its Irf and Pr are set like those of the other two.
  Pattern(3).Integrated_Pattern = true;
}

TEST(PhaseHeader, VariableScaleProfileMatchingOverThreePatterns) {
  Three_Patterns();
  // The flag is global and may still be true from an earlier test, so it is cleared here;
  // otherwise the check after the run would prove nothing.
  QZTV_CW_Profiles::Prof_Tables_Ready = false;
  const auto l = Run_Stage([] { Setup_Phase::Phase_Header_Stage(1); });
  const std::string rule = " " + std::string(80, '-');
  Expect_Lines(l.out, {rule,
                       " => Phase  No. 1",
                       "      Test phase",
                       rule,
                       " =>-------> Pattern#  1",
                       " => Profile Matching (variable scale)",
                       " => Input data if irf=2: F(H)^2",
                       " => The    7th profile function was selected for phase no.  1",
                       " => Preferred orientation vector:   0.0000  0.0000  1.0000",
                       " =>-------> Pattern#  2",
                       " => Different job for phase:  1",
                       "    Neutron diffraction data",
                       " => Profile Matching (variable scale)",
                       " => Input data if irf=2: F(H)^2",
                       " => Preferred orientation vector:   0.0000  0.0000  1.0000",
                       " =>-------> Pattern#  3"});
  // The summary is shorter than the listing: it drops the ruled title, the Irf line and the
  // orientation vector, and adds the phase number to the model line, which has no title above it
  // there.
  Expect_Lines(l.sum, {" =>-------> Pattern#  1", " => Profile Matching (variable scale) for phase: 1",
                       " => The    7th profile function was selected for phase no.  1", " =>-------> Pattern#  2",
                       " => Different job for phase:  1", "    Neutron diffraction data",
                       " => Profile Matching (variable scale) for phase: 1", " =>-------> Pattern#  3"});
  EXPECT_TRUE(QZTV_CW_Profiles::Prof_Tables_Ready);
  // Variable-scale matching (Jbt -3) leaves this at 1, while the fixed-scale test below expects 0.
  EXPECT_EQ(Refinement_Controls.Convergence_Test, 1);
}

TEST(PhaseHeader, VariableScaleWithoutIntensityFileStops) {
  Three_Patterns();
  // Patterns 1 and 3 keep the legal Irf of 2, so the stop must come from checking pattern 2
  // itself; a check of the first pattern alone would let this phase through.
  Phase_Pattern(1, 2).Irf = 0;
  setup_test::Expect_Stop([] { Run_Stage([] { Setup_Phase::Phase_Header_Stage(1); }); },
                          {"  Illegal JBT and IRF for phase:       1", "  If ABS(JBT)=3 then IRF must be = 2",
                           " Illegal JBT and IRF "});
}

TEST(PhaseHeader, FixedScaleWithStructureFactorObservations) {
  setup_test::Fresh_Job(1);
  auto& ph = Phase(1);
  ph.Jbt = 2;
  // Str starts at 1 so that the zero expected after the run shows that the stage reset it.
  ph.Str = 1;
  auto& pp = Phase_Pattern(1, 1);
  pp.Phase_Contrib = 1;
  // An Irf of -4 brings the lines on observations and partial structure factors. The line that
  // begins "Input data if irf=2" is expected as well, so it does not depend on Irf being 2.
  pp.Irf = -4;
  pp.Jtyp = 0;
  // The phase and pattern profiles differ (7 against 5) as in the first test, yet no line about a
  // selected profile function is expected for this kind of data.
  pp.Npr = 7;
  Pattern(1).Npr = 5;
  const auto l = Run_Stage([] { Setup_Phase::Phase_Header_Stage(1); });
  Expect_Lines(From(l.out, " =>-------> Pattern#  1", 7),
               {" =>-------> Pattern#  1", " => Integrated intensities or Flipping Ratios as observations for phase:  1",
                "    Partial Structure Factors, Fp=A+iB, read from file", " => Profile Matching (fixed scale)",
                " => Input data if irf=2: Integrated Intensities",
                " => Preferred orientation vector:   0.0000  0.0000  0.0000"});
  EXPECT_EQ(Phase(1).Str, 0);
  EXPECT_EQ(Refinement_Controls.Convergence_Test, 0);
}

TEST(PhaseHeader, ModelLinesOfLayeredHelicalAndRigidBodyPhases) {
  setup_test::Fresh_Job(1);
  auto& ph = Phase(1);
  ph.Jbt = 4;
  // A Layer_Axis of 3 is reported as the c axis in both outputs.
  ph.Layer_Axis = 3;
  ph.More = 1;
  ph.Jvi = -11;
  Phase_Pattern(1, 1).Phase_Contrib = 1;
  Phase_Pattern(1, 1).Jtyp = 0;
  Pattern(1).Integrated_Pattern = true;
  const auto l = Run_Stage([] { Setup_Phase::Phase_Header_Stage(1); });
  Expect_Lines(From(l.out, " => Clusters of overlapped reflections is output for phase: 1", 14),
               {" => Clusters of overlapped reflections is output for phase: 1", " =>-------> Pattern#  1",
                " => Layered structure along c: z-coordinates in Angstroms trasformed to fractional ",
                " => Structural model: Rigid-Body refinement", "", "", " ==>  Rigid Body constraints for phase  1",
                "==>   General Rigid-Body-constraints/TLS Subroutine for Rietveld Refinements   <==", "     ",
                "                 See Helvorin Manual for more informations",
                "                 =========================================", ""});
  // The summary repeats the layered line of the listing with the phase number added, so the two
  // texts have to be kept in step when either is changed.
  EXPECT_TRUE(setup_test::Has_Line(
      l.sum, " => Layered structure along c: z-coordinates in Angstroms trasformed to fractional for phase: 1"));
  EXPECT_TRUE(setup_test::Has_Line(l.sum, " => Rigid-Body refinement for phase: 1"));
}

// Two domains of a magnetic phase, with and without chirality domains; the contributions file
// is written only for a pattern whose Hkl is 10.
TEST(PhaseHeader, MagneticDomainsAndTheirFile) {
  // All four combinations of chirality and Hkl run on a fresh job, so the listing is checked both
  // with and without the file being written.
  for (bool chirality : {false, true}) {
    for (int hkl : {10, 0}) {
      setup_test::Fresh_Job(1);
      auto& ph = Phase(1);
      ph.Jbt = 1;
      ph.Domain_Set_Index = 1;
      Phase_Pattern(1, 1).Phase_Contrib = 1;
      Phase_Pattern(1, 1).Jtyp = 0;
      Job.Hkl[0] = hkl;
      auto& set = Magnetic_Domain_Sets(1);
      // Emptying the shared set drops what the previous pass left in it, and also gives domain 2
      // the zero codes expected below, since only Pop_Mult[0] is filled.
      set = {};
      set.N_Dom = 2;
      set.Chirality = chirality;
      set.Dom_Matrix[0] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
      set.Dom_Matrix[1] = {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}};
      // The first index is the domain, the second its chirality partner. Domain 1 prints 0.6000
      // and 0.3000 with chirality, but 0.6000 alone without it.
      set.Pop_Value[0] = {0.6f, 0.3f};
      set.Pop_Value[1] = {0.4f, 0.7f};
      set.Pop_Mult[0] = {21.0f, 0.0f};
      const std::string file = Run_IO::Job_Code + "_mdom.hkl";
      // The pass with Hkl 10 writes this same name just before the pass with Hkl 0, so a leftover
      // file would make the check that none exists fail.
      std::filesystem::remove(file);
      const auto l = Run_Stage([] { Setup_Phase::Phase_Header_Stage(1); });
      Lines domains;
      if (chirality)
        domains = {"      Matrix of Magnetic Domain #: 1 -> Populations:       0.6000      0.3000  Codes:     21.0000      0.0000",
                   "                       1   0   0", "                       0   1   0", "                       0   0   1",
                   "      Matrix of Magnetic Domain #: 2 -> Populations:       0.4000      0.7000  Codes:      0.0000      0.0000",
                   "                      -1   0   0", "                       0   1   0", "                       0   0  -1"};
      else
        domains = {"      Matrix of Magnetic Domain #: 1 -> Population:       0.6000  Code:     21.0000",
                   "                       1   0   0", "                       0   1   0", "                       0   0   1",
                   "      Matrix of Magnetic Domain #: 2 -> Population:       0.4000  Code:      0.0000",
                   "                      -1   0   0", "                       0   1   0", "                       0   0  -1"};
      Lines want{" => Magnetic Domains read for phase: 1"};
      if (chirality) want.push_back("    Chirality domains are included for this phase");
      want.insert(want.end(), domains.begin(), domains.end());
      // The length follows the case: one title and two blocks of four lines make 9, and the
      // chirality line makes 10.
      Expect_Lines(From(l.out, " => Magnetic Domains read for phase: 1", want.size()), want);
      if (hkl != 10) {
        EXPECT_FALSE(std::filesystem::exists(file));
        continue;
      }
      const std::string rule = "  " + std::string(85, '=');
      Lines head{" => Contributions to the square of Magnetic interaction vector of Magnetic Domains for phase: 1",
                 " => Calculations displayed only for the first cycle"};
      if (chirality) head.push_back("  => Chirality domains are included for this phase");
      for (auto d : domains) {
        // This is a prefix test: matrix rows begin with at least 18 blanks, population lines with
        // six. In the chirality file each matrix row carries one more number, so it is added to a
        // copy and the listing's lines stay as they were.
        if (chirality && d.rfind("                  ", 0) == 0) d += "  0.0000";
        head.push_back(d);
      }
      head.insert(head.end(), {"   ", rule,
                               chirality ? "  = h      k      l      F2mag      F2-for each domain + F2-for each chirality domain ="
                                         : "  = h      k      l      F2mag                  F2-for each domain                    =",
                               rule,
                               std::string(31, ' ') + "      D: 1      D: 2" + (chirality ? "     Ch: 1     Ch: 2" : "")});
      // The unit has to be closed before the file is read back, or text still held in its buffer
      // could be missing from the comparison.
      platform::Close_Unit(Setup_Phase::Mdom);
      Expect_Lines(setup_test::File_Lines(file), head);
    }
  }
}

}  // namespace

}  // namespace phase_header_test
