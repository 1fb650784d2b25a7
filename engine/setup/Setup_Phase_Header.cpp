// The head of a phase's block in the listings: its number and title, the structure files it
// asks for, and for every pattern it contributes to, the kind of model it is, how its magnetic
// structure is described, its magnetic domains, profile matching, its own profile function
// and preferred orientation.  A variable-scale profile-matching phase must take its
// intensities from a file (Irf 2); anything else stops the run here.
#include "engine/setup/Setup_Phase_Stages.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Profile_Kinds.h"
#include "numerics/QZTV_Strings.h"
#include "numerics/profiles/QZTV_CW_Profiles.h"
#include "platform/format.h"
#include "platform/units.h"

#include <cstdlib>
#include <string>

namespace Setup_Phase {

namespace {

using namespace Engine_State;
using platform::Format;
using platform::Write;

// For lines that read the same on both listings; Model_Line serves those that need the phase
// number on .sum only.
void Both(const std::string& line) {
  Write(Out, "(A)", line);
  Write(Sum, "(A)", line);
}

void Both_With_Phase(std::string_view text, int phase) {
  Write(Out, "(A,I2)", text, phase);
  Write(Sum, "(A,I2)", text, phase);
}

// A model line: the text on .out, the text with " for phase:" and the number on .sum.
void Model_Line(std::string_view text, int phase) {
  Write(Out, "(A)", text);
  Write(Sum, "(A,A,I2)", text, " for phase:", phase);
}

void Structure_Output_Lines(int phase) {
  const auto& ph = Phase(phase);
  // More = 0 suppresses these lines whatever Jvi holds, and a Jvi without a case prints nothing.
  if (ph.More == 0) return;
  switch (ph.Jvi) {
    case 1: Both_With_Phase(" => Schakal File (*.sch) is output for phase:", phase); break;
    case 2: Both_With_Phase(" => STRUPLO File (*.sch) is output for phase:", phase); break;
    case 11: case -11: case 12: case -12:
      Both_With_Phase(" => Clusters of overlapped reflections is output for phase:", phase);
      break;
    default: break;
  }
}

void Rigid_Body_Banner(int phase) {
  Write(Out, "(A)", " => Structural model: Rigid-Body refinement");
  Write(Sum, "(A,I2)", " => Rigid-Body refinement for phase:", phase);
  // The slash in the format starts a new record, so this one call writes two blank lines.
  Write(Out, "(A/A)", "", "");
  Write(Out, "(A,I2)", " ==>  Rigid Body constraints for phase ", phase);
  Write(Out, "(A)", "==>   General Rigid-Body-constraints/TLS Subroutine for Rietveld Refinements   <==");
  Write(Out, "(A)", "     ");
  Write(Out, "(A)", "                 See Helvorin Manual for more informations");
  Write(Out, "(A)", "                 =========================================");
  Write(Out, "(A)", "");
}

void Conical_Comments(int phase) {
  Model_Line(" => Magnetic model: conical spiral", phase);
  Write(Out, "(A,I3)", " ==> Comments on Magnetic Refinement of phase:", phase);
  for (const char* line :
       {"    Magnetic structure factor calculated for a conical", "    structure following the reference:", "",
        "  -> Phys. Rev. 126(2), 556 (1962)", "", "  -> P6 is the magnetic moment of the atom (in Bohr magnetons)",
        "  -> P7 is the half-angle cone of the atom (degrees)", "  -> P8 is the magnetic phase of the atom ",
        "  -> P9    of the first atom correspond to Phi", "  -> P10   of the first atom correspond to Theta",
        "  (Phi,Theta) are the spherical angles(degrees) of the cone axis", "",
        "   It is recommended to generate the reflections using L-1 as ",
        "   Space group symbol and use for conical structures the value",
        "   IRF=0 (Generates satellites+ fundamentals). For a pure helix", "   IFR=-1 (only satellites are generated)",
        "   L=P,A,B,C,F,I,R is the lattice type -> Primitive or Centered)", "   ", ""})
    Write(Out, "(A)", line);
}

void Helix_Lines(int phase) {
  // Hel is tested for every kind of phase, whatever its Jbt; values other than 1 and 2 add
  // nothing.
  const int hel = Phase(phase).Hel;
  if (hel == 1) {
    Write(Out, "(A)", " => Fourier coefficients: S=1/2 (m1 u+ i m2 v), with u.v=0");
    Write(Out, "(A)", "    ( -> M3(imag) or Phi(imag) is calculated to satisfy u.v=0 )");
    Write(Sum, "(A,I2)", " => Fourier coefficients: S=1/2 (m1 u+ i m2 v), with u.v=0", phase);
  } else if (hel == 2) {
    for (const char* line :
         {" => Multi Helical structure described in real space",
          "    Parameters/atom: Mr, Mi, Chi, Phi, Theta, Phase (Chi & Phase should not be refined simultaneously)",
          "    Fourier coefficients: Sk=1/2 (Mr u + i Mi v) exp{-2pii Phase}",
          "    The angles Chi,Phi,Theta correspond to the orientation of the orthonormal frame (u,v,w)",
          "    The moment amplitudes Mr and Mi should be equal for a circular enveloppe helix"})
      Write(Out, "(A)", line);
    Write(Sum, "(A,I2)", " => Multi Helical structure described in real space: Mr, Mi, Chi, Phi, Theta, Phase ", phase);
  }
}

// The domain matrices of a set as the listing and the domain file show them.
void Domain_Matrices(int unit, const Magnetic_Domain_Set& set, bool row_extra) {
  // With chirality each domain has two populations and two codes, without it just the first of
  // each pair is shown. Domains are numbered from one in the text and from zero in the arrays.
  for (int d = 0; d < set.N_Dom; ++d) {
    const auto i = std::size_t(d);
    if (set.Chirality)
      Write(unit, "(A,I2,A,2F12.4,A,2F12.4)", "      Matrix of Magnetic Domain #:", d + 1, " -> Populations: ",
            set.Pop_Value[i][0], set.Pop_Value[i][1], "  Codes:", set.Pop_Mult[i][0], set.Pop_Mult[i][1]);
    else
      Write(unit, "(A,I2,A,F12.4,A,F12.4)", "      Matrix of Magnetic Domain #:", d + 1, " -> Population: ",
            set.Pop_Value[i][0], "  Code:", set.Pop_Mult[i][0]);
    for (int r = 0; r < 3; ++r) {
      const auto& row = set.Dom_Matrix[i][std::size_t(r)];
      // The translation column needs both conditions: the caller asks for it, as
      // Write_Domain_File_Header does and Model_Lines does not, and the set has chirality domains.
      if (row_extra && set.Chirality)
        Write(unit, "(20X,3I4,F8.4)", row[0], row[1], row[2], set.Dom_Translation[i][std::size_t(r)]);
      else
        Write(unit, "(20X,3I4)", row[0], row[1], row[2]);
    }
  }
}

// Most of these tests stand alone, so one phase can collect several lines: a layered structure
// with Jbt = 0 gets the crystal structure line and then the layer line. A Jbt of 2 or 3 gets its
// line later, in Pattern_Lines.
void Model_Lines(int phase, int pattern) {
  auto& ph = Phase(phase);
  const int jbt = ph.Jbt, ajbt = std::abs(jbt);
  if (jbt == 0) Model_Line(" => Crystal Structure Refinement", phase);
  if (ph.Layer_Axis >= 1 && ph.Layer_Axis <= 3) {
    static const char* const axis[] = {"a: x", "b: y", "c: z"};
    // Layer_Axis runs from 1 to 3, so the subscript is one lower; the range test above keeps it
    // inside the array.
    const std::string text =
        std::string(" => Layered structure along ") + axis[ph.Layer_Axis - 1] + "-coordinates in Angstroms trasformed to fractional";
    Write(Out, "(A)", text + " ");
    Write(Sum, "(A,I2)", text + " for phase:", phase);
  }
  if (ajbt == 4) Rigid_Body_Banner(phase);
  if (jbt == 6)
    Model_Line(" => Structural model: Refinement in terms of amplitudes of symmetry modes", phase);
  else if (jbt == -6)
    Model_Line(" => Structural & Magnetic model: Refinement in terms of amplitudes of structural/magnetic symmetry modes",
               phase);
  if (jbt == 1) Model_Line(" => Magnetic Structure Refinement", phase);
  if (jbt == -1) Model_Line(" => Magnetic Structure Refinement (Spherical)", phase);
  // Jbt of 15 or -15 is announced as modulated and then shares the line of 10 or -10, where the
  // negative sign selects the spherical description.
  if (ajbt == 10 || ajbt == 15) {
    if (ajbt == 15) Write(Out, "(A)", " => Modulated structure description");
    Model_Line(jbt < 0 ? " => Crystal+Magnetic(Spherical) Structure or Magnetic Form-Factor Refinement"
                       : " => Crystal+Magnetic Structure or Magnetic Form-Factor Refinement",
               phase);
  }
  Helix_Lines(phase);
  if (ajbt == 5) Conical_Comments(phase);
  if (ph.TimeRev_Flag == 1) Write(Out, "(A)", " => Time reversal operations used to describe magnetic symmetry");
  // An index of zero means that the phase has no domain set. Write_Domain_File_Header looks the
  // set up without a test of its own, so its call has to stay inside this block.
  if (ph.Domain_Set_Index > 0) {
    const auto& set = Magnetic_Domain_Sets(ph.Domain_Set_Index);
    Both_With_Phase(" => Magnetic Domains read for phase:", phase);
    if (set.Chirality) Write(Out, "(A)", "    Chirality domains are included for this phase");
    Domain_Matrices(Out, set, false);
    if (Job.Hkl[std::size_t(pattern - 1)] == 10) Write_Domain_File_Header(phase);
  }
}

// This step also changes state that later stages read: it can clear the Str of the phase, switch
// off the convergence test and build the profile tables. A reordering must keep those effects
// ahead of their users.
void Pattern_Lines(int phase, int p) {
  auto& ph = Phase(phase);
  const auto& pp = Phase_Pattern(phase, p);
  const auto& pat = Pattern(p);
  const int jbt = ph.Jbt, ajbt = std::abs(jbt);
  Write(Out, "(A,I3)", " =>-------> Pattern#", p);
  Write(Sum, "(A,I3)", " =>-------> Pattern#", p);
  // The radiation is named only where the phase departs from the job of its pattern; a Jtyp
  // without a case leaves just the first line.
  if (pp.Jtyp != pat.Job) {
    Both_With_Phase(" => Different job for phase: ", phase);
    switch (pp.Jtyp) {
      case 0: Both("    X-ray diffraction data"); break;
      case 1: Both("    Neutron diffraction data"); break;
      case -1: Both("    Neutron T.O.F. diffraction data"); break;
      case 4: Both("    Electron diffraction data"); break;
      default: break;
    }
  }
  if (std::abs(pp.Irf) == 4) {
    // Str belongs to the phase and not to the pattern, so a single pattern with integrated
    // intensities clears it for all of them, and Strain_Size_Codes then lists neither generalised
    // strain nor size for the phase.
    ph.Str = 0;
    Both_With_Phase(" => Integrated intensities or Flipping Ratios as observations for phase: ", phase);
    if (pp.Irf == -4) Both("    Partial Structure Factors, Fp=A+iB, read from file");
  }
  Model_Lines(phase, p);
  // An integrated pattern ends here, so the profile-matching lines, the Irf check for Jbt of 3 or
  // -3, the profile function and the orientation vector are all passed over.
  if (pat.Integrated_Pattern) return;
  // The sign of Jbt decides what an intensity file holds: 2 and 3 take integrated intensities, -2
  // and -3 take F(H)^2.
  const char* const input_line = jbt > 0 ? " => Input data if irf=2: Integrated Intensities" : " => Input data if irf=2: F(H)^2";
  if (ajbt == 2) {
    Model_Line(" => Profile Matching (fixed scale)", phase);
    // Refinement_Controls is not kept by phase, so one phase of this kind turns the test off for
    // the whole refinement.
    Refinement_Controls.Convergence_Test = 0;
    Write(Out, "(A)", input_line);
  }
  if (ajbt == 3) {
    Model_Line(" => Profile Matching (variable scale)", phase);
    Write(Out, "(A)", input_line);
    // Checked after the model lines are written, so the listing shows which phase and pattern led
    // to the stop. The return keeps the remaining lines out should the stop call come back.
    if (pp.Irf != 2) {
      Run_IO::Write_Message_Value("  Illegal JBT and IRF for phase:", phase, 0.0f, 1);
      Run_IO::Write_Screen_Line("  If ABS(JBT)=3 then IRF must be = 2");
      Run_IO::Stop_With_Message(" Illegal JBT and IRF ", 1);
      return;
    }
  }
  if (pp.Irf == 3) Write(Out, "(A)", " => Reflection list & partial structure factors read from file");
  // Single-crystal data, known by an Irf of 4 or -4 or by Job.Cry = 4, have no profile to report,
  // so a different Npr is ignored for them.
  if (pp.Npr != pat.Npr && std::abs(pp.Irf) != 4 && Job.Cry != 4) {
    Both(Format("(A,I4,A,I2)", " => The ", pp.Npr, "th profile function was selected for phase no. ", phase));
    // The tables are built at the first phase whose profile needs them; the ready flag prevents a
    // second build for later phases and patterns.
    if (Engine_State::Profile_Kind(pp.Npr).axial_divergence && !QZTV_CW_Profiles::Prof_Tables_Ready) QZTV_CW_Profiles::Init_Prof_Tables();
  }
  Write(Out, "(A,3F8.4)", " => Preferred orientation vector: ", pp.Pr);
}

}  // namespace

// Atoms of all phases are numbered in one sequence, so the atoms of a phase run from offset + 1 to
// offset + Nat. With 3 and 5 atoms in the first two phases, the third has offset 8 and starts at
// atom 9; phase 1 has offset 0. A changed Nat moves the offsets of all later phases.
int First_Atom_Offset(int phase) {
  int offset = 0;
  for (int k = 1; k < phase; ++k) offset += Phase(k).Nat;
  return offset;
}

void Phase_Header_Stage(int phase) {
  const auto& ph = Phase(phase);
  const std::string rule = " " + std::string(80, '-');
  Write(Out, "(A)", rule);
  Write(Out, "(A,I2)", " => Phase  No.", phase);
  Write(Out, "(A,A)", "      ", QZTV_Strings::Trim(QZTV_Strings::Field(ph.Phase_Name, 70)));
  Write(Out, "(A)", rule);
  Structure_Output_Lines(phase);
  // Patterns are numbered from one up to the dimension NPATT; those without a contribution from
  // the phase get no lines and none of the side effects of Pattern_Lines.
  for (int p = 1; p <= Run_Dimensions::NPATT; ++p)
    if (Phase_Pattern(phase, p).Phase_Contrib != 0) Pattern_Lines(phase, p);
}

// Needs a phase with a domain set. On success the unit Mdom stays open, since the contributions
// are written below this header later.
void Write_Domain_File_Header(int phase) {
  const auto& set = Magnetic_Domain_Sets(Phase(phase).Domain_Set_Index);
  platform::Open_Options options;
  // Replace discards an existing file of the same name, so the header starts an empty file.
  options.status = platform::File_Status::Replace;
  options.action = platform::File_Action::ReadWrite;
  const std::string name = std::string(QZTV_Strings::Trim(Run_IO::Job_Code)) + "_mdom.hkl";
  if (platform::Open_Unit(Mdom, name, options) != 0) {
    // The structure factors write into this file in the first cycle: without it the run stops.
    Run_IO::Stop_With_Message(" => Error opening the magnetic-domain file: " + name, 1);
    return;
  }
  Write(Mdom, "(A,I2)",
        " => Contributions to the square of Magnetic interaction vector of Magnetic Domains for phase:", phase);
  Write(Mdom, "(A)", " => Calculations displayed only for the first cycle");
  std::string head;
  if (set.Chirality) {
    Write(Mdom, "(A)", "  => Chirality domains are included for this phase");
    head = "  = h      k      l      F2mag      F2-for each domain + F2-for each chirality domain =";
  } else {
    head = "  = h      k      l      F2mag                  F2-for each domain                    =";
  }
  // Here the matrices carry the translation column, which the main listing leaves out.
  Domain_Matrices(Mdom, set, true);
  const std::string rule = "  " + std::string(85, '=');
  Write(Mdom, "(A)", "   ");
  Write(Mdom, "(A)", rule);
  Write(Mdom, "(A)", head);
  Write(Mdom, "(A)", rule);
  // The 31 blanks span the columns before the domain values, and each label takes ten characters,
  // eight of text and two for the number. Labels for all domains come first and those for
  // chirality after them: two domains with chirality give D: 1, D: 2, Ch: 1, Ch: 2 and a line of
  // 71 characters.
  std::string labels(31, ' ');
  for (int d = 1; d <= set.N_Dom; ++d) labels += Format("(A,I2)", "      D:", d);
  if (set.Chirality)
    for (int d = 1; d <= set.N_Dom; ++d) labels += Format("(A,I2)", "     Ch:", d);
  Write(Mdom, "(A)", labels);
}

}  // namespace Setup_Phase
