// The solution files of the searches: for every kept solution k, Job_Code.so<k> holds the
// front part of every phase's control-file block (name, commands, phase line, space group,
// symmetry) and its atom lines with the atoms of solution k, ready to go into a control file.
// Codes are written as the control file writes its codewords; the slots' own numbers and
// multipliers are not touched.
#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "engine/annealing/Search_Slots.h"
#include "engine/annealing/Searches.h"
#include "engine/control_file/Control_File.h"
#include "engine/parameters/Refinement_Codes.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/structure_factors/Magnetic_Structure_Factors.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

namespace Annealing {

using Engine_State::Atom;
using Engine_State::Job;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using QZTV_Strings::Padded;
using QZTV_Strings::Trim;

namespace {

// All layouts write to this one unit, so only one solution file can be open at a time.
constexpr int Unit = 50;

// j counts slots from 1, as in the control file, hence the j - 1. The parameter number and its
// multiplier are joined into a single codeword.
float Code_Of(int a, int j) {
  const auto& s = Atom(a).Slots;
  return Refinement_Codes::Join_Codeword(float(s.Lcode[std::size_t(j - 1)]), s.Mult[std::size_t(j - 1)]);
}
// Both ends are counted from 1 and included: 13 to 18 reads indices 12 to 17 and returns six
// numbers. The count must match the repeat count in the format that prints them.
std::vector<float> Values(int a, int from, int to) {
  std::vector<float> v;
  for (int j = from; j <= to; ++j) v.push_back(Atom(a).Slots.Value[std::size_t(j - 1)]);
  return v;
}
std::vector<float> Codes(int a, int from, int to) {
  std::vector<float> v;
  for (int j = from; j <= to; ++j) v.push_back(Code_Of(a, j));
  return v;
}
std::vector<float> Zeros(int count) { return std::vector<float>(std::size_t(count), 0.0f); }

// Padding to a fixed width keeps the columns in place for short names; the continuation lines are
// indented on that basis.
std::string Label(int a) { return Padded(Atom(a).Atom_Label, 6); }
std::string Typ(int a) { return Padded(Atom(a).Typ, 4); }
std::string Info(int a) { return std::string(Trim(Atom(a).Atom_Info)); }

// Slots 13 to 18 hold the six betas; their line of codes is written as zeros, so no refinement
// code is carried over for them.
void Write_Betas(int a) { platform::Write(Unit, "(4X,6F9.5,/,4X,6F9.2)", Values(a, 13, 18), Zeros(6)); }

// Layout of a crystal structure.
void Crystal_Atoms(int p, int first) {
  platform::Write(Unit, "(A,A)", "!Atom   Typ       X        Y        Z     Biso", "      Occ     In Fin N_t  /Codes");
  if (Phase(p).Atom_Extra_Lines != 0)
    platform::Write(Unit, "(A,A)", "!      beta11   beta22   beta33   beta12", "   beta13   beta23  /Codes");
  // first is the number of atoms in the earlier phases, so the phase's own atoms run from first +
  // 1 to first + Nat.
  for (int a = first + 1; a <= first + Phase(p).Nat; ++a) {
    const auto& at = Atom(a);
    // The label, type and blanks take 6 + 1 + 4 + 2 = 13 columns, which is the 13x of the second
    // line; with nine columns per number in both lines, each code stands under its value.
    platform::Write(Unit, "(a,1x,a,2x,5f9.5,3i4/13x,5f9.2)", Label(a), Typ(a), Values(a, 1, 5), at.Atom_In_Fin[0],
                    at.Atom_In_Fin[1], at.N_t, Codes(a, 1, 5));
    // The sign of N_t is kept in the atom line but ignored when choosing the extra lines. 2 or 3
    // adds the betas, 4 the fourteen form-factor parameters of slots 19 to 32, and 5 adds those
    // first and the betas after them.
    const int nt = std::abs(at.N_t);
    if (nt == 2 || nt == 3) Write_Betas(a);
    if (nt == 4 || nt == 5) {
      platform::Write(Unit, "(A)", "! Form-factor refinable parameters");
      platform::Write(Unit, "(4X,7F9.5,/,4X,7F9.2)", Values(a, 19, 25), Zeros(7));
      platform::Write(Unit, "(4X,7F9.5,/,4X,7F9.2)", Values(a, 26, 32), Zeros(7));
      if (nt == 5) Write_Betas(a);
    }
  }
}

// Layout of a crystal-and-magnetic structure.
void Crystal_Magnetic_Atoms(int p, int first) {
  platform::Write(Unit, "(A,A,/,A)", "!Atom   Typ    Mag Vek      X         Y    ", "     Z       Biso      Occ    N_type",
                  "!Line below:Codes");
  // The sign of Jbt changes only the headings, between spherical and Cartesian components; the
  // atom lines below print the same slots 6 to 12 either way.
  if (Phase(p).Jbt < 0)
    platform::Write(Unit, "(A,A,/,A)", "!       Rm      Rphi   Rtheta        Im   ", "    Rphi     Rtheta      MagPh",
                    "!Line below:Codes or...");
  else
    platform::Write(Unit, "(A,A,/,A)", "!       Rx       Ry        Rz        Ix   ", "     Iy        Iz      MagPh",
                    "!Line below:Codes or...");
  platform::Write(Unit, "(A,A)", "!    beta11   beta22   beta33   beta12", "   beta13   beta23  /Line below:Codes");
  for (int a = first + 1; a <= first + Phase(p).Nat; ++a) {
    const auto& at = Atom(a);
    platform::Write(Unit, "(A,1X,A,3X,I4,1X,I2,1X,5F10.5,I5)", Label(a), Typ(a), at.Mag, at.Vek, Values(a, 1, 5), at.N_t);
    platform::Write(Unit, "(22X,5F10.2)", Codes(a, 1, 5));
    // Here N_t selects the optional pairs of lines by its exact value: 1 the magnetic parameters,
    // 2 the betas, 3 both in this order. Unlike the crystal layout, the sign is not dropped, so a
    // negative N_t adds neither.
    if (at.N_t == 1 || at.N_t == 3) {
      platform::Write(Unit, "(7F10.5,A)", Values(a, 6, 12), " <-MagPar");
      platform::Write(Unit, "(7F10.2)", Codes(a, 6, 12));
    }
    if (at.N_t == 2 || at.N_t == 3) {
      platform::Write(Unit, "(6F10.5,A)", Values(a, 13, 18), " <-Betas");
      platform::Write(Unit, "(6F10.2)", Codes(a, 13, 18));
    }
  }
}

// Layout of rigid-body groups: KIND is the atom's Mag, DEG its Vek; every code is written 0.
void Rigid_Body_Atoms(int p, int first) {
  const int nat = Phase(p).Nat;
  // One atom whose sixth slot rounds to 4 in size is enough to give the whole block the Z-matrix
  // heading; the number formats do not depend on it.
  bool zmatrix = false;
  for (int a = first + 1; a <= first + nat; ++a)
    if (std::lround(std::abs(Atom(a).Slots.Value[5])) == 4) zmatrix = true;
  platform::Write(Unit, "(A)", "!Atom   Typ       x        y        z         B      Occ       P6     THETA     PHI  Spc");
  platform::Write(Unit, "(A)",
                  zmatrix ? "!     dist   Bond-ang  Torsion-ang  X0       Y0       Z0      CHI    Connectiv DEG  KIND"
                          : "!    r/xc/rho the/yc/phi phi/zc/z   X0       Y0       Z0      CHI    P16:SAT   DEG  KIND");
  for (int a = first + 1; a <= first + nat; ++a) {
    const auto& at = Atom(a);
    const int deg = at.Vek, kind = at.Mag;
    const auto& v = at.Slots.Value;
    // Angles in the unit the block declares (degrees under DEG 1), as the control file has them.
    const std::vector<float> declared = Control_File::Rigid_Body_Values_As_Declared(a);
    // This local Values hides the function of the same name, so the calls below read the declared
    // values; its first argument is ignored. Write_Betas still reads the slots directly. declared
    // must hold at least 16 numbers, since 9 to 16 is the furthest range taken.
    const auto Values = [&](int, int from, int to) {
      return std::vector<float>(declared.begin() + (from - 1), declared.begin() + to);
    };
    // The label decides how much is written. An atom numbered one carries the full set of 16
    // parameters with deg and kind, a label without a digit is written as an ordinary atom, and
    // any other number gets its own three coordinates from slots 9 to 11.
    if (Control_File::Label_Number_Is_One(at.Atom_Label)) {
      const char* fmt = nullptr;
      // The variants differ only in decimals: fields stay nine columns wide, with three decimals
      // for angles and five for the rest. Kind 1 has three lengths in slots 9 to 11, kind 2 an
      // angle in the second, and kinds 0 and 3 angles in the second and third.
      if (deg <= 0)
        fmt = "(a,1x,a,2x,8f9.5,i3,2x,a/13x,8f9.2/4x,8f9.5,2i6/ 4x,7f9.2)";
      else if (kind == 1)
        fmt = "(A,1X,A,2X,6F9.5,2F9.3,I3,2X,A,/,13X,8F9.2,/,4X,6F9.5,2F9.3,2I6,/,4X,7F9.2)";
      else if (kind == 2)
        fmt = "(A,1X,A,2X,6F9.5,2F9.3,I3,2X,A,/,13X,8F9.2,/,4X,F9.5,F9.3,4F9.5,2F9.3,2I6,/,4X,7F9.2)";
      else if (kind == 0 || kind == 3)
        fmt = "(A,1X,A,2X,6F9.5,2F9.3,I3,2X,A,/,13X,8F9.2,/,4X,F9.5,2F9.3,3F9.5,2F9.3,2I6,/,4X,7F9.2)";
      if (fmt)
        platform::Write(Unit, fmt, Label(a), Typ(a), Values(a, 1, 8), at.Spc, Info(a), Zeros(8), Values(a, 9, 16), deg,
                        kind, Zeros(7));
    } else if (Control_File::Label_Has_No_Digit(at.Atom_Label)) {
      platform::Write(Unit, "(A,1X,A,2X,5F9.5,20X,4I3,2X,A,/,13X,5F9.2)", Label(a), Typ(a), Values(a, 1, 5), at.N_t, 0, 0,
                      at.Spc, Info(a), Zeros(5));
      if (at.N_t == 2) Write_Betas(a);
    } else {
      // Slots 6 to 8 hold whole numbers as floats and are rounded, since plain truncation would
      // turn 2.9999 into 2. The blanks bring Spc to the same column as in the first atom's line:
      // 13 + 45 + 8 + 12 + 7 + 3 = 88 and 13 + 72 + 3 = 88.
      platform::Write(Unit, "(A,1X,A,2X,5F9.5,8X,3I4,7X,I3,2X,A)", Label(a), Typ(a), Values(a, 1, 5),
                      int(std::lround(v[5])), int(std::lround(v[6])), int(std::lround(v[7])), at.Spc, Info(a));
      const char* fmt = nullptr;
      if (deg <= 0 || kind == 1)
        fmt = "(13X,5F9.2,/,4X,3F9.5,/,4X,3F9.2)";
      else if (kind == 2)
        fmt = "(13X,5F9.2,/,4X,F9.5,F9.3,F9.5,/,4X,3F9.2)";
      else if (kind == 0 || kind == 3)
        fmt = "(13X,5F9.2,/,4X,F9.5,2F9.3,/,4X,3F9.2)";
      if (fmt) platform::Write(Unit, fmt, Zeros(5), Values(a, 9, 11), Zeros(3));
    }
  }
}

// Layout of the magnetic phases.
void Magnetic_Atoms(int p, int first) {
  const auto& ph = Phase(p);
  const std::string head = "!Atom   Typ  Mag Vek    X      Y      Z    ";
  // Jbt and Isy choose only the headings here; every magnetic phase then goes through the same
  // atom format.
  if (ph.Jbt == 1 && ph.Isy == -2) {
    platform::Write(Unit, "(A,A)", head, "   Biso   Occ      C1      C2      C3");
    platform::Write(Unit, "(A,A)", "!       C4     C5     C6      C7      C8    ", "  C9     MagPh");
  } else if (ph.Jbt == 1) {
    platform::Write(Unit, "(A,A)", head, "   Biso   Occ      Rx      Ry      Rz");
    platform::Write(Unit, "(A,A)", "!       Ix     Iy     Iz    beta11  beta22  ", "beta33   MagPh");
  } else if (ph.Jbt == -1) {
    platform::Write(Unit, "(A,A)", head, "   Biso   Occ      Rm      Rphi  Rtheta");
    platform::Write(Unit, "(A,A)", "!       Im   Iphi   Itheta  beta11  beta22  ", "beta33   MagPh");
  } else {
    platform::Write(Unit, "(A,A)", head, "   Biso   Occ      Mom     Phic   Phase");
    platform::Write(Unit, "(A)", "!     Phi & Theta  of Cone-axis + unused params");
  }
  // The atoms of the phase are gathered into one list and written by one call. Each atom adds 34
  // items, 12 + 8 + 7 + 7 over four lines, exactly what the format takes, so it starts again from
  // its beginning for the next atom. Adding or dropping an item would shift all later atoms.
  platform::Out_List items;
  // Appending to a deque leaves its earlier elements where they are; a growing vector would move
  // the strings and leave the views dangling.
  std::deque<std::string> texts;  // the list holds views of its texts
  for (int a = first + 1; a <= first + ph.Nat; ++a) {
    const auto& at = Atom(a);
    platform::detail::add_item(items, texts.emplace_back(Label(a)));
    platform::detail::add_item(items, texts.emplace_back(Typ(a)));
    platform::detail::add_item(items, at.Mag);
    platform::detail::add_item(items, at.Vek);
    platform::detail::add_item(items, Values(a, 1, 8));
    platform::detail::add_item(items, Codes(a, 1, 8));
    // Slot 12 is the magnetic phase and belongs in the last column, so it is taken after 13 to 15.
    // The codes follow in the same order to stay under their values.
    for (int j : {9, 10, 11, 13, 14, 15, 12}) platform::detail::add_item(items, at.Slots.Value[std::size_t(j - 1)]);
    for (int j : {9, 10, 11, 13, 14, 15, 12}) platform::detail::add_item(items, Code_Of(a, j));
  }
  platform::Write_List(Unit, "(a,1x,a,i3,1x,i2,1x,5f8.5,3f8.3/18x,8f8.2/2x,6f8.3,f8.5/2x,7f8.2)", items);
}

// The command lines of phase p, a MAGDOM line with a colon carrying the populations of the
// next domain of the phase's set.
void Write_Commands(int p) {
  const auto& ph = Phase(p);
  if (ph.Phase_Command_Count <= 0) return;
  platform::Write(Unit, "(A)", "COMMANDS");
  // d counts the MAGDOM lines with a colon met so far: the first takes the populations of domain
  // 1, the second those of domain 2, so the command lines must stand in the order of the set.
  int d = 0;
  for (int i = 0; i < std::min(ph.Phase_Command_Count, 20); ++i) {
    std::string line = Padded(ph.Phase_Command_Lines[std::size_t(i)], 132);
    const auto colon = line.find(':');
    if (ph.Domain_Set_Index != 0 && colon != std::string::npos &&
        QZTV_Strings::Upper_Case(line).find("MAGDOM") != std::string::npos) {
      const auto& set = Engine_State::Magnetic_Domain_Sets(ph.Domain_Set_Index);
      // A line past the set's domains is left as it stands.
      if (++d <= Domain_Count(set)) {
        const auto& v = set.Pop_Value[std::size_t(d - 1)];
        const auto& m = set.Pop_Mult[std::size_t(d - 1)];
        const auto& c = set.Pop_Lcode[std::size_t(d - 1)];
        const float w1 = Refinement_Codes::Join_Codeword(float(int(c[0])), m[0]);
        const float w2 = Refinement_Codes::Join_Codeword(float(int(c[1])), m[1]);
        // With chirality a domain has two populations, printed first and followed by their two
        // codewords; otherwise there is one of each.
        const std::string pops = set.Chirality ? platform::Format("(2F10.5,2F8.2)", v[0], v[1], w1, w2)
                                               : platform::Format("(F10.5,F8.2)", v[0], w1);
        // The text up to and including the colon is kept and all that followed it is replaced by
        // the current numbers.
        line = Padded(line.substr(0, colon + 1) + pops, 132);
      }
    }
    platform::Write(Unit, "(A)", line);
  }
  platform::Write(Unit, "(A)", "END COMMANDS");
}

void Write_Symmetry(int p) {
  const auto& ph = Phase(p);
  const int aj = std::abs(ph.Jbt);
  if (ph.Isy != 0) {
    platform::Write(Unit, "(A)", "!Nsym Cen Laue MagMat");
    platform::Write(Unit, "(4I4)", ph.Nsym, ph.Cen, ph.Phase_Laue_Class, ph.MagMat);
    // Isy 1 writes the operators as numbers, each followed by its magnetic matrices in a magnetic
    // phase. Any other nonzero Isy repeats the stored symmetry lines and closes them with a
    // comment line.
    if (ph.Isy == 1) {
      if (ph.Nsym != 0) {
        platform::Write(Unit, "(A,A)", "!S11 S12 S13     T1        S21 S22 S23     T2", "    S31 S32 S33       T3");
        if (ph.MagMat != 0) platform::Write(Unit, "(A)", "!M11 M12 M13  M21 M22 M23  M31 M32 M33     Ph");
      }
      const auto& ops = ph.Phase_Space_Group.Operators;
      const bool magnetic = aj == 1 || aj == 5 || aj == 10;
      for (int i = 0; i < ph.Nsym && i < int(ops.size()); ++i) {
        const auto& R = ops[std::size_t(i)].Rotation;
        const auto& t = ops[std::size_t(i)].Translation;
        platform::Write(Unit, "(3(3I4,F12.6))", R[0][0], R[0][1], R[0][2], t[0], R[1][0], R[1][1], R[1][2], t[1],
                        R[2][0], R[2][1], R[2][2], t[2]);
        if (!magnetic) continue;
        for (int m = 0; m < std::min(ph.MagMat, Engine_Limits::NMAGM); ++m) {
          // The index is signed: -5 means entry 5 of the table with every element negated. 0, or a
          // size above 36, leaves the matrix all zero, and its line is written still so that the
          // count of MagMat lines per operator holds.
          const int c = ph.Mag_Rot_Index[std::size_t(i)][std::size_t(m)];
          std::vector<int> e(9, 0);
          if (c != 0 && std::abs(c) <= 36) {
            const auto& M = Structure_Factors::Magnetic_Matrix_Table[std::size_t(std::abs(c) - 1)];
            for (int r = 0; r < 3; ++r)
              for (int s = 0; s < 3; ++s) e[std::size_t(3 * r + s)] = (c < 0 ? -1 : 1) * M[std::size_t(r)][std::size_t(s)];
          }
          platform::Write(Unit, "(9I4,F12.6)", e, ph.MPhas[std::size_t(i)][std::size_t(m)]);
        }
      }
    } else {
      for (int i = 0; i < ph.N_Symmetry_Lines && i < int(ph.Symmetry_Lines.size()); ++i)
        platform::Write(Unit, "(A)", std::string(Trim(ph.Symmetry_Lines[std::size_t(i)])));
      platform::Write(Unit, "(A)", "!");
    }
  } else if (aj == 10 && ph.TimeRev_Flag == 1) {
    platform::Write(Unit, "(A)", "! Time Reversal Operations on Crystal Space Group");
    // There is one flag per operator plus one more when Cen is not 1, so 8 operators with Cen 2
    // give 9. The clamp keeps the range inside the stored array.
    const int count = std::clamp(ph.Nsym + (ph.Cen != 1 ? 1 : 0), 0, int(ph.TimeRev_Ops.size()));
    platform::Write(Unit, "(24I3)", std::vector<int>(ph.TimeRev_Ops.begin(), ph.TimeRev_Ops.begin() + count));
  }
}

void Write_Block(int n, int p, int first, int k) {
  const auto& ph = Phase(p);
  const auto& pp = Phase_Pattern(p, n);
  platform::Write(Unit, "(A)", "!");
  platform::Write(Unit, "(A,I3,A,F8.2)", "!  Data for PHASE number: ", p, "  ==> Current R_Bragg: ",
                  Solution_Cost[std::size_t(k - 1)]);
  platform::Write(Unit, "(A)", Padded(ph.Phase_Name, 164));
  platform::Write(Unit, "(A)", "!");
  Write_Commands(p);
  platform::Write(Unit, "(A,A)", "!Nat Dis Ang Pr1 Pr2 Pr3 Jbt", " Irf Isy Str Furth     ATZ   Nvk Npr More");
  // When the -k flag is set, the count in Nvk includes both k and -k; the control file wants the
  // number of pairs with a minus sign, so 4 is written as -2.
  const int nvk = Trim(ph.Minus_K_Flag) == "Y" ? -(ph.Nvk / 2) : ph.Nvk;
  // The literal 0 fills the Irf column, so the phase's own Irf is not carried into the block.
  platform::Write(Unit, "(3I4,3F4.1,5I4,F12.2,3I4)", ph.Nat, ph.Dis, ph.Ang, pp.Pr, ph.Jbt, 0, ph.Isy, ph.Str, ph.Furth,
                  ph.ATZ, nvk, pp.Npr, ph.More);
  platform::Write(Unit, "(A)", "!");
  if (ph.More != 0) {
    platform::Write(Unit, "(A,A)", "!Jvi Jdi Hel Sol Mom Ter  Brind", "   RMua    RMub    RMuc   Jtyp");
    platform::Write(Unit, "(6I4,4F8.4,I4)", ph.Jvi, ph.Jdi, ph.Hel, ph.Sol, ph.Mom, ph.Ter, pp.Brind, pp.RMu, pp.Jtyp);
    platform::Write(Unit, "(A)", "!");
  }
  if (ph.TimeRev_Flag == 0)
    platform::Write(Unit, "(A20,A)", Padded(ph.Phase_SpG_Symbol, 20), "     <--Space group symbol");
  else
    platform::Write(Unit, "(A20,A)", Padded(ph.Phase_SpG_Symbol, 20), " Magnetic symmetry below");
  Write_Symmetry(p);
  // The layouts read the live atoms, so solution k has to be put into them before any atom line is
  // written. This changes the running state, not just the file.
  Apply_Solution_To_Atoms(p, first, ph.Nat, k);
  // The size of Jbt selects the layout; its sign matters only inside the layouts. Whatever is not
  // 0, 4 or 10 is written as a magnetic phase.
  switch (std::abs(ph.Jbt)) {
    case 0: Crystal_Atoms(p, first); break;
    case 10: Crystal_Magnetic_Atoms(p, first); break;
    case 4: Rigid_Body_Atoms(p, first); break;
    default: Magnetic_Atoms(p, first); break;
  }
}

}  // namespace

void Write_Phase_Block(int n) {
  const int nsolu = Kept_Solutions(false);
  // Counting down makes the best solution the last one put into the atoms when its file opens. The
  // limit of 9 keeps the extension to one digit, as in .so1 to .so9.
  for (int k = std::min(nsolu, 9); k >= 1; --k) {
    // A solution the search never stored has nothing to write.
    if (!Solution_Stored(k)) continue;
    const std::string name = std::string(Trim(Run_IO::Job_Code)) + ".so" + std::to_string(k);
    // A best configuration that cannot be written is named and ends the run with an error;
    // the others are written still.
    if (!Run_IO::Open_Output(Unit, name)) {
      Run_IO::IO_Error_Flag = false;
      continue;
    }
    // first grows by the atoms of each phase written: with 4 and 6 atoms in the first two phases
    // it is 0, 4 and then 10. It restarts at 0 for each solution.
    int first = 0;
    for (int p = 1; p <= Job.Nph; ++p) {
      Write_Block(n, p, first, k);
      first += Phase(p).Nat;
    }
    // The next solution opens the same unit, so this file is closed first.
    platform::Close_Unit(Unit);
  }
}

}  // namespace Annealing
