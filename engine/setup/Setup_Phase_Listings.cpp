// The atom listings of the phases that are not plain crystal structures: magnetic phases,
// crystal-and-magnetic phases, rigid bodies (whose angles turn into radians here for the rest
// of the job), modulated phases, and the symmetry-mode blocks of a mode phase.
#include "engine/setup/Setup_Phase_Stages.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/control_file/Control_File.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Phase_Kinds.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

#include <cstdlib>
#include <span>
#include <string>
#include <vector>

namespace Setup_Phase {

namespace {

using namespace Engine_State;
using platform::Write;
using QZTV_Strings::Padded;
using QZTV_Strings::Trim;

// Degrees to radians: the single-precision value scaled in double precision.
constexpr double Radians_Per_Degree = 0.017453292519943295;
// The scaling is done in place, so a second call on the same value would scale it again. Callers
// must make sure that each angle passes through here once: 90 becomes about 1.5708 the first time
// and about 0.0274 the second.
void To_Radians(float& v) { v = float(double(v) * Radians_Per_Degree); }

// Copies slots in the order asked for, which need not be ascending. Slot numbers count from 1, as
// in the P1, P2 names of the listing, so slot 9 is array element 8.
std::vector<float> Pick(const std::array<float, Engine_Limits::NAT_P>& a, std::initializer_list<int> slots) {
  std::vector<float> v;
  for (int s : slots) v.push_back(a[std::size_t(s - 1)]);
  return v;
}
// A view and not a copy: it shows the slots as they are when the row is written. First counts from
// 1, and first + count - 1 must not pass NAT_P because subspan does not check it. Range(a, 9, 8)
// covers slots 9 to 16.
std::span<const float> Range(const std::array<float, Engine_Limits::NAT_P>& a, int first, int count) {
  return std::span<const float>(a).subspan(std::size_t(first - 1), std::size_t(count));
}

// Writes one run of slots as two lines, values above refinement codes. The indent applies to the
// value line alone: the eight-character label "Mag Par " goes with 16 and the seven-character
// labels with 17, so the numbers start after column 24 on both lines (16 + 8 = 17 + 7).
void Pair(int n, std::string_view indent_label, int first, int count, const char* value_edit, const char* code_edit,
          int indent = 17) {
  const auto& s = Atom(n).Slots;
  // The count becomes the repeat factor of the edit descriptor: 7 with "F10.5" gives
  // "(17X,A,7F10.5)". It must equal the length of the range passed with it.
  const std::string c = std::to_string(count);
  Write(Out, "(" + std::to_string(indent) + "X,A," + c + value_edit + ")", indent_label, Range(s.Value, first, count));
  Write(Out, "(17X,A," + c + code_edit + ")", "Codes: ", Range(s.Mult, first, count));
}

void Heading(std::initializer_list<const char*> lines) {
  Write(Out, "(A)", "");
  for (const char* line : lines) Write(Out, "(A)", line);
}

}  // namespace

// Jbt, Isy and Hel choose only the wording of the heading and the prefix of the second row; the
// slots printed are the same for each kind. A caller that passes heading as false gets the atom
// rows alone. Besides listing, the loop records in Magnetic_Kvec_Flag which propagation vectors
// the magnetic atoms use.
void Magnetic_Listing(int phase, bool heading) {
  auto& ph = Phase(phase);
  const int a = std::abs(ph.Jbt);
  if (heading) {
    // The narrower tests must stay ahead of the general ones. Jbt 1 with Isy -2 would otherwise
    // take the plain Jbt 1 heading, and its coefficients C1 to C9 would be titled as moment
    // components.
    if (ph.Jbt == 1 && ph.Isy == -2)
      Heading({" => Initial parameters (Ci-> Coefficients of basis vectors) ==>",
               " Atom    Ntyp   R-Mag          x         y         z         B      occ.       C1        C2        C3 ",
               "                              C4        C5        C6        C7        C8       C9     MagPhase"});
    else if (ph.Jbt == 1)
      Heading({" => Initial parameters ==>",
               " Atom    Ntyp   R-Mag          x         y         z         B      occ.      Mxr       Myr       Mzr",
               "                             Mxi       Myi       Mzi       b11       b22      b33    Magnetic Phase"});
    else if (ph.Jbt == -1 && ph.Hel == 2)
      Heading({" => Initial parameters ==>",
               " Atom    Ntyp   R-Mag          x         y         z         B      occ.       Mr        Mi        Chi",
               "                            Phi       Theta    unused       b11       b22      b33    Mag-Phase"});
    else if (ph.Jbt == -1)
      Heading({" => Initial parameters ==>",
               " Atom    Ntyp   R-Mag          x         y         z         B      occ.      Momr     Phir     Thetr",
               "                             Moi       Phi       Thi       b11       b22      b33    Magnetic Phase"});
    else
      Heading({" => Initial parameters ==>",
               " Atom   Ntyp   R-Mag          x         y         z         B      occ.       Mom     Theta     Phase  ",
               "                            THETA       PHI       P11       P13       P14       P15       P12"});
  }
  // Later tests override earlier ones, so an absolute Jbt of 5 wins over Isy -2 or Hel 2. The
  // three prefixes are seven characters long, like "Codes: ", which keeps the value and code
  // columns aligned.
  std::string prefix = " Imm-> ";
  if (ph.Isy == -2 || ph.Hel == 2) prefix = "       ";
  if (a == 5) prefix = "P9-15->";
  // The atoms of a phase lie one after another in the common atom list, at offset + 1 to offset +
  // Nat. Here i is the number within the phase and n the number in that list; Atom_Setup takes
  // both.
  const int offset = First_Atom_Offset(phase);
  for (int i = 1; i <= ph.Nat; ++i) {
    const int n = offset + i;
    const auto& atom = Atom(n);
    const auto& s = atom.Slots;
    // The setup call comes before the row because the number it returns is the last column of that
    // row.
    const int m = Atom_Setup(phase, n, i, false, false);
    Write(Out, "(1X,A,1X,A,3X,I4,2X,I2,1X,8F10.5,I5)", Padded(atom.Atom_Label, 6), Padded(atom.Typ, 4), atom.Mag,
          atom.Vek, Range(s.Value, 1, 8), m);
    Write(Out, "(17X,A,8F10.2)", "Codes: ", Range(s.Mult, 1, 8));
    // Slot 12 is moved to the end because the heading names it last, as the magnetic phase or P12.
    // The codes below use the same order and must change together with this line.
    Write(Out, "(17X,A,7F10.5)", prefix, Pick(s.Value, {9, 10, 11, 13, 14, 15, 12}));
    Write(Out, "(17X,A,7F10.5)", "Codes: ", Pick(s.Mult, {9, 10, 11, 13, 14, 15, 12}));
    // Only a vector of the phase is marked: Vek 0 names none.
    if (atom.Mag != 0 && atom.Vek >= 1 && atom.Vek <= ph.Nvk && atom.Vek <= Engine_Limits::N_EQ)
      ph.Magnetic_Kvec_Flag[std::size_t(atom.Vek - 1)] = 1;
  }
}

// N_t decides which blocks follow the basic row: 1 gives magnetic parameters, 2 betas, 3 both of
// these, 4 form-factor parameters, and 5 betas with form-factor parameters. Other values get the
// basic row only.
void Crystal_Magnetic_Listing(int phase) {
  const auto& ph = Phase(phase);
  Heading({" => Initial parameters ==>",
           " Atom    Ntyp  Imag  Ikv      x         y         z         B         occ.     Icod  Spc  Mult"});
  const int offset = First_Atom_Offset(phase);
  for (int i = 1; i <= ph.Nat; ++i) {
    const int n = offset + i;
    const auto& atom = Atom(n);
    const auto& s = atom.Slots;
    const int m = Atom_Setup(phase, n, i, true, true);
    Write(Out, "(1X,A,1X,A,3X,I4,2X,I2,1X,5F10.5,I8,I5,I5)", Padded(atom.Atom_Label, 6), Padded(atom.Typ, 4), atom.Mag,
          atom.Vek, Range(s.Value, 1, 5), atom.N_t, atom.Spc, m);
    Write(Out, "(17X,A,5F10.2)", "Codes: ", Range(s.Mult, 1, 5));
    const int nt = atom.N_t;
    if (nt == 0) continue;
    // The seven magnetic parameters are slots 6 to 12 and the six betas slots 13 to 18, so N_t 3
    // prints one unbroken run from 6 to 18 in two blocks.
    if (nt == 1 || nt == 3) Pair(n, "Mag Par ", 6, 7, "F10.5", "F10.2", 16);
    if (nt == 2 || nt == 3 || nt == 5) Pair(n, "Betas: ", 13, 6, "F10.5", "F10.2");
    if (nt == 4 || nt == 5) {
      // Form-factor parameters come in groups of seven from slot 19. Two groups end at slot 32;
      // the five groups of a MULT atom end at slot 53 (19 + 7 * 4 = 47 for the last), so NAT_P
      // must not drop below that. Trim is needed because the type may carry blanks.
      const int pairs = Trim(atom.Typ) == "MULT" ? 5 : 2;
      for (int k = 0; k < pairs; ++k) Pair(n, "Formf: ", 19 + 7 * k, 7, "F10.5", "F10.5");
      Write_Density_Model_Lines(n);
    }
  }
}

// Each atom is printed first and converted afterwards, so the listing shows degrees while the
// stored values end up in radians. Because the slots are changed in place, running this twice for
// a phase would scale its angles twice.
void Rigid_Body_Listing(int phase) {
  const auto& ph = Phase(phase);
  Heading({" => Initial parameters ==>", "", " => The meaning of the following list of 15 (Pi,i=1,15) atomic parameters",
           "    is:=> x,y,z,Biso,occ, P6:indicator for RGB, Theta_RGB, Phi_RGB",
           "    (r/xc/rho),(theta/yc/phi),(phi/zc/zeta), Xo_RGB,Yo_RGB,Zo_RGB, Chi_RGB, P16:indicator   OR",
           "     dist,       Bond-Angle,  Torsion-angle, Xo_RGB,Yo_RGB,Zo_RGB, Chi_RGB, CONNECTIVITY", "",
           " Atom    Ntyp                  P1        P2        P3        P4        P5        P6        P7        P8     Spc   Mult ",
           "                               P9       P10       P11       P12       P13       P14       P15       P16", ""});
  const int offset = First_Atom_Offset(phase);
  for (int i = 1; i <= ph.Nat; ++i) {
    const int n = offset + i;
    auto& atom = Atom(n);
    auto& v = atom.Slots.Value;
    const auto& c = atom.Slots.Mult;
    const int m = Atom_Setup(phase, n, i, true, false);
    // Zero marks an atom with the plain row format. Any other value prints P7, P8, P10, P11, P15
    // and P16 with three decimals, but only a positive one goes on to the conversion below.
    const int indicator = atom.Vek;
    const std::string label = Padded(atom.Atom_Label, 6);
    if (indicator == 0) {
      Write(Out, "(1X,A,1X,A,12X,8F10.5,2I5)", label, Padded(atom.Typ, 4), Range(v, 1, 8), atom.Spc, m);
      Write(Out, "(17X,A,8F10.2)", "Codes: ", Range(c, 1, 8));
      Write(Out, "(17X,A,8F10.5)", " P9--> ", Range(v, 9, 8));
    } else {
      Write(Out, "(1X,A,1X,A,12X,6F10.5,2F10.3,2I5)", label, Padded(atom.Typ, 4), Range(v, 1, 8), atom.Spc, m);
      Write(Out, "(17X,A,8F10.2)", "Codes: ", Range(c, 1, 8));
      Write(Out, "(17X,A,F10.5,2F10.3,3F10.5,2F10.3)", " P9--> ", Range(v, 9, 8));
    }
    // Seven codes stand below eight values: P16 is described in the heading as an indicator, and
    // no code is printed for it.
    Write(Out, "(17X,A,7F10.2)", "Codes: ", Range(c, 9, 7));
    if (indicator <= 0) continue;
    // The orientation angles Theta, Phi and Chi (P7, P8 and P15) are converted only on an atom
    // whose label number is one. The indices 6, 7 and 14 count from 0, while angle_slots below
    // holds the same slots counted from 1; the two lists must agree.
    if (Control_File::Label_Number_Is_One(label)) {
      To_Radians(v[6]);
      To_Radians(v[7]);
      To_Radians(v[14]);
    }
    const int kind = atom.Mag;
    // The parameters that these angles are: the search limits of the same parameters are
    // turned with them, whatever name the limit line gives.
    std::vector<int> angle_slots;
    if (Control_File::Label_Number_Is_One(label)) angle_slots = {7, 8, 15};
    // Mag tells how P9 to P11 describe the position. Kinds 0 and 3 have angles in both P10 and
    // P11, kind 2 has one in P10 only, and other kinds have none to convert, as with the Cartesian
    // xc, yc, zc of the heading.
    if (kind == 0 || kind == 3) {
      To_Radians(v[9]);
      To_Radians(v[10]);
      angle_slots.insert(angle_slots.end(), {10, 11});
    } else if (kind == 2) {
      To_Radians(v[9]);
      angle_slots.push_back(10);
    }
    // What follows concerns the limits and steps of simulated annealing, so other jobs are
    // finished with this atom here.
    if (Job.Cry != 3) continue;
    using namespace Run_Dimensions;
    // k counts the refined parameters of the annealing list, and ILI(k) gives the parameter number
    // p. Name and limits are looked up by p, but the step DVX and the flag VL_Ch by k.
    for (int k = 1; k <= Job.Nre; ++k) {
      const int p = ILI(k);
      const std::string name = Padded(NAMPAR(p), 20);
      // The comparison starts at the second character, so any first letter before "hRGB" matches.
      // Padding to 20 characters guarantees that both positions exist in a short name.
      bool angle = name.compare(1, 4, "hRGB") == 0 || name.compare(0, 5, "PhiIn") == 0;
      // A slot belongs to parameter p when its Lcode equals p. The test p >= 1 keeps a zero ILI
      // entry from matching slots whose Lcode is zero.
      for (int slot : angle_slots) angle = angle || (p >= 1 && atom.Slots.Lcode[std::size_t(slot - 1)] == p);
      // The parameter loop runs again for each atom that reaches it, and several atoms can lead to
      // the same parameter. The flag lets the first one convert the limits and step, and the
      // others skip them.
      if (!angle || VL_Ch(k)) continue;
      VL_Ch(k) = true;
      To_Radians(VLIM1(p));
      To_Radians(VLIM2(p));
      To_Radians(DVX(k));
      Write(Out, "(15X,A)", "WARNING! (Angular parameters changed internally to radians: ");
      // The listing keeps the unit of the control file and of the annealing listing: degrees.
      constexpr float To_Degrees = 57.29577951308232f;
      Write(Out, "(15X,A,3F10.4,A)", "Limits and step for Simulated Annealing: " + std::string(Trim(name)),
            VLIM1(p) * To_Degrees, VLIM2(p) * To_Degrees, DVX(k) * To_Degrees, " (degrees)");
    }
  }
}

// The basic row is followed by one optional block chosen by N_t and then by the modulation waves.
// Here N_t 4 means two form-factor groups, 2 means betas, and any other nonzero value prints slots
// 6 to 12 as magnetic parameters.
void Modulated_Listing(int phase) {
  const auto& ph = Phase(phase);
  Heading({" => Initial parameters ==>",
           " Atom    Ntyp  Imag  Ikv      x         y         z         B         occ.     Icod   Mult "});
  const int offset = First_Atom_Offset(phase);
  for (int i = 1; i <= ph.Nat; ++i) {
    const int n = offset + i;
    const auto& atom = Atom(n);
    const auto& s = atom.Slots;
    const int m = Atom_Setup(phase, n, i, true, false);
    Write(Out, "(1X,A,1X,A,3X,I4,2X,I2,1X,5F10.5,2I4,I5)", Padded(atom.Atom_Label, 6), Padded(atom.Typ, 4), atom.Mag,
          atom.Vek, Range(s.Value, 1, 5), atom.N_t, atom.Nki, m);
    Write(Out, "(17X,A,5F10.2)", "Codes: ", Range(s.Mult, 1, 5));
    if (atom.N_t == 4) {
      Pair(n, "Formf: ", 19, 7, "F10.5", "F10.2");
      Pair(n, "Formf: ", 26, 7, "F10.5", "F10.2");
    } else if (atom.N_t == 2) {
      Pair(n, "Betas: ", 13, 6, "F10.5", "F10.2");
    } else if (atom.N_t != 0) {
      Pair(n, "Mag Par ", 6, 7, "F10.5", "F10.2", 16);
    }
    // Nki is capped by the size of the wave tables, so a larger count cannot index past Wave_Dep.
    // Zero or a negative count prints no wave.
    const int waves = std::min(atom.Nki, int(atom.Wave_Dep.size()));
    for (int w = 1; w <= waves; ++w) {
      // Wave w takes seven slots from 12 + 7w: wave 1 uses 19 to 25, wave 2 uses 26 to 32. The
      // loop ends at the first wave whose seventh slot would lie beyond NAT_P.
      const int first = 12 + 7 * w;
      if (first + 6 > Engine_Limits::NAT_P) break;
      Write(Out, "(17X,A,7F10.5,2I4)", "depla: ", Range(s.Value, first, 7), atom.Wave_Dep[std::size_t(w - 1)],
            atom.Wave_Dvek[std::size_t(w - 1)]);
      Write(Out, "(17X,A,7F10.2)", "Codes: ", Range(s.Mult, first, 7));
    }
  }
}

namespace {

// The atoms of the phase whose label is the mode's, all six characters compared.
bool Label_In_Phase(int phase, std::string_view label) {
  const int offset = First_Atom_Offset(phase);
  // Both labels are padded to six characters, so a short one matches however many trailing blanks
  // it was stored with. A phase without atoms yields false.
  const std::string want = Padded(label, 6);
  for (int n = offset + 1; n <= offset + Phase(phase).Nat; ++n)
    if (Padded(Atom(n).Atom_Label, 6) == want) return true;
  return false;
}

// The mode line is repeated in the listing so that the entry can be found; the screen gets just
// the label. This only reports: the caller goes on with its next mode.
void Missing_Label(const std::string& first_line, const std::string& mode_line, std::string_view label) {
  const std::string l = Padded(label, 6);
  Write(Out, "(A)", "");
  Write(Out, "(A)", first_line);
  Write(Out, "(A)", mode_line);
  Write(Out, "(A)", "  The atom label " + l + " is not in the asymmetric unit! ");
  Run_IO::Write_Screen_Line("  W A R N I N G! The atom label " + l + " is not in the asymmetric unit! ");
}

void Vector_Block(int phase, const std::vector<Mode_Vector_Record>& modes, int count, const char* title,
                  const char* count_text, const char* head, const char* warning) {
  Write(Out, "(A)", "");
  Write(Out, "(A)", title);
  Write(Out, "(A,I4)", count_text, count);
  Write(Out, "(A)", "");
  Write(Out, "(A)", head);
  // The count printed above is the declared one, while the rows stop at the number of records
  // held, so the table may be shorter than its count.
  const int nv = std::min(count, int(modes.size()));
  for (int k = 0; k < nv; ++k) {
    const auto& md = modes[std::size_t(k)];
    Write(Out, "(I8,8X,A6,8X,A12,2X,3F10.6,F12.6)", md.Nm, Padded(md.Atm, 6), Padded(md.Irrep, 12), md.V, md.Coeff);
  }
  // The labels are checked in a second pass so that warnings come after the complete table and do
  // not break up its rows.
  for (int k = 0; k < nv; ++k) {
    const auto& md = modes[std::size_t(k)];
    if (!Label_In_Phase(phase, md.Atm))
      Missing_Label(warning,
                    platform::Format("(I8,8X,A6,8X,A12,2X,3F10.6)", md.Nm, Padded(md.Atm, 6), Padded(md.Irrep, 12), md.V),
                    md.Atm);
  }
}

// Amplitudes of the three mode kinds share one running number j, which counts from 1 and selects
// both the name and the slot. The caller passes the number of the first one in its block, and the
// values come from the phase's entry for pattern 1.
void Amplitude_Block(int phase, const char* title, int first, int count) {
  const auto& ph = Phase(phase);
  const auto& slots = Phase_Pattern(phase, 1).Slots;
  Write(Out, "(A)", "");
  Write(Out, "(A)", title);
  Write(Out, "(A,I4)", "       Number of independent modes: ", count);
  Write(Out, "(A)", "");
  Write(Out, "(A)", "   Amplitude_Name         Amplitude_value      Refinement_code     ");
  for (int j = first; j < first + count; ++j) {
    // Amplitude j sits at array index 96 + j, so the first is at 97 and the tenth at 106. Both
    // limits below grow with j, so once one is passed no later amplitude could be printed and the
    // loop can stop.
    const std::size_t slot = std::size_t(97 + j - 1);
    if (slot >= slots.Value.size() || j > int(ph.Furth_Label.size())) break;
    Write(Out, "(6X,A14,3X,F14.6,10X,F10.4)", Padded(ph.Furth_Label[std::size_t(j - 1)], 14), slots.Value[slot],
          slots.Mult[slot]);
  }
}

}  // namespace

// The amplitude numbers run through the vector, magnetic and occupational modes in that order.
// With counts 4, 2 and 3 the blocks cover 1 to 4, 5 to 6 and 7 to 9. The occupational block starts
// after the magnetic count even when the phase kind prints no magnetic block.
void Symmetry_Mode_Listing(int phase) {
  const auto& ph = Phase(phase);
  const int na = ph.N_amplitudes, nma = ph.N_magnetic_amplitudes, noa = ph.N_occupational_amplitudes;
  const char* const vector_head = " NumMode    Atom_Label    Mode_label              Vx        Vy        Vz       Coeff";
  Vector_Block(phase, ph.Vector_Modes, ph.N_vector_modes, " ==>  Polarisation Vectors of Symmetry Modes for each atom ",
               "      Number of vector modes: ", vector_head,
               "  W A R N I N G! The following polarisation vector contribution not applied ");
  Amplitude_Block(phase, " ==>   Amplitudes of Symmetry Modes  ", 1, na);
  if (Engine_State::Phase_Kind(ph.Jbt).magnetic_modes) {
    Vector_Block(phase, ph.Magnetic_Modes, ph.N_magnetic_modes,
                 " ==>  Basis Vectors of Magnetic Symmetry Modes for each atom ", "      Number of magnetic vector modes: ",
                 " NumMode    Atom_Label    Mode_label              Mx        My        Mz       Coeff",
                 "  W A R N I N G! The following basis vector contribution not applied ");
    Amplitude_Block(phase, " ==>   Amplitudes of Magnetic Symmetry Modes  ", na + 1, nma);
  }
  // The test is on the number of occupational amplitudes, not on the scalar modes: without
  // amplitudes the basis table is left out too.
  if (noa <= 0) return;
  Write(Out, "(A)", "");
  Write(Out, "(A)", " ==>  Basis Vectors of Occupational Symmetry Modes for each atom ");
  Write(Out, "(A,I4)", "      Number of occuparion scalar modes: ", ph.N_scalar_modes);
  Write(Out, "(A)", "");
  Write(Out, "(A)", " NumMode    Atom_Label    Mode_label              Occ_funct");
  const int no = std::min(ph.N_scalar_modes, int(ph.Scalar_Modes.size()));
  for (int k = 0; k < no; ++k) {
    const auto& md = ph.Scalar_Modes[std::size_t(k)];
    Write(Out, "(I8,8X,A6,8X,A12,2X,F12.6)", md.Nm, Padded(md.Atm, 6), Padded(md.Irrep, 12), md.Occ_funct);
  }
  for (int k = 0; k < no; ++k) {
    const auto& md = ph.Scalar_Modes[std::size_t(k)];
    if (!Label_In_Phase(phase, md.Atm))
      Missing_Label("  W A R N I N G! The following basis function contribution not applied ",
                    platform::Format("(I8,8X,A6,8X,A12,2X,F10.6)", md.Nm, Padded(md.Atm, 6), Padded(md.Irrep, 12), md.Occ_funct),
                    md.Atm);
  }
  Amplitude_Block(phase, " ==>   Amplitudes of Occupational Modes  ", na + nma + 1, noa);
}

}  // namespace Setup_Phase
