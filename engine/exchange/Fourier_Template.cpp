// The template input of the makers' Fourier program (Job_Code[suffix].inp) for the reflection
// file the end-of-run outputs write for the pattern: the cell, atoms and space group of the
// phase, the kind of synthesis and the name and layout of the reflection file, ready to edit.
// A job of several phases writes one per phase, beside that phase's reflection file.
#include "engine/control_file/Control_File.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/exchange/Exchange_Open.h"
#include "engine/exchange/Outside_Inputs.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Phase_Kinds.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"
#include "symmetry/QZTV_Symmetry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace Outside_Inputs {

using Engine_State::Atom;
using Engine_State::Phase;

namespace {

constexpr int Inp_Unit = 21;

float Slot(int atom, int slot) { return Atom(atom).Slots.Value[std::size_t(slot - 1)]; }

// Occupancies of the atoms of a phase (its atoms after the first `first` of the job) as
// fractions of their sites, scaled so that the first site (shared by the first two atoms when
// they stand within 0.001 of each other) is full.
std::vector<float> Normalised_Occupancies(int phase, int first) {
  const auto& ph = Phase(phase);
  const auto& group = ph.Phase_Space_Group;
  std::vector<float> q(std::size_t(std::max(ph.Nat, 0)));
  for (int i = 1; i <= ph.Nat; ++i) {
    const int a = first + i;
    const int m = QZTV_Symmetry::Position_Multiplicity({Slot(a, 1), Slot(a, 2), Slot(a, 3)}, group);
    q[std::size_t(i - 1)] = Slot(a, 5) / (float(m) / float(group.Multiplicity));
  }
  if (q.empty()) return q;
  float D = q[0];
  const int a = first + 1, b = first + 2;
  if (ph.Nat >= 2 &&
      std::abs(Slot(a, 1) - Slot(b, 1)) + std::abs(Slot(a, 2) - Slot(b, 2)) + std::abs(Slot(a, 3) - Slot(b, 3)) < 0.001f)
    D = q[0] + q[1];
  // An empty first site gives no scale: the fractions stay as they are.
  if (D != 0.0f)
    for (float& v : q) v /= D;
  return q;
}

std::string Synthesis_Line(int phase, int fou, int itypdata) {
  if (Engine_State::Phase_Kind(Phase(phase).Jbt).profile_matching()) return "Fourier Patt FOSQ";
  if (fou < 0) return "Fourier Diff ";
  if (fou == 6 && itypdata == 2) return "Fourier Fobs msf";
  return "Fourier Fobs ";
}

}  // namespace

void Write_Fourier_Template(int n, int phase) {
  const bool phases = Engine_State::Job.Nph > 1;
  if (phases ? !Open_Phase_File_Or_Stop(Inp_Unit, Shelx_File_Name(n, phase, ".inp")) : !Open_Job_File_Or_Stop(17, n))
    return;
  const auto& ph = Phase(phase);
  const auto& cell = ph.Phase_Cell_Record;
  const int first = Control_File::Atom_Offset(phase);
  const int fou = Engine_State::Job.Fou[std::size_t(n - 1)];
  const int itypdata = Engine_State::Phase_Pattern(phase, n).Integrated.Itypdata;
  const int u = Inp_Unit;
  const auto line = [u](std::string_view text) { platform::Write_Line(u, text); };

  line("  ! Template file to be used with the program VELKARD");
  line("  ! Title of the job");
  platform::Write(u, "(A,2X,A,/)", "Titl", Exchange_Files::Title_Text());
  line("  ! Cell parameters");
  platform::Write(u, "(A,2X,6F10.4,/)", "Cell", cell.Cell_Lengths, cell.Cell_Angles);
  if (ph.Nat >= 1) {
    line("  ! Atoms in the asymmetric unit ");
    const std::vector<float> q = Normalised_Occupancies(phase, first);
    for (int i = 1; i <= ph.Nat; ++i) {
      const int a = first + i;
      platform::Write(u, "(A,A,4F10.5)", "Atom  ", QZTV_Strings::Padded(Atom(a).Atom_Label, 6), Slot(a, 1), Slot(a, 2),
                      Slot(a, 3), q[std::size_t(i - 1)]);
    }
  }
  platform::Write(u, "(/,A)", "  ! Space group symbol");
  platform::Write(u, "(A,A,/)", "Spgr ", QZTV_Strings::Padded(ph.Phase_SpG_Symbol, 20));
  line("  ! Type of Fourier synthesis ");
  platform::Write(u, "(A,/)", Synthesis_Line(phase, fou, itypdata));
  line("  ! Name of the Fourier-reflection file");
  // The file the end-of-run outputs write: .msf for Fou 6 whatever the data.
  std::string file = Exchange_Files::Job_Stem();
  if (phases)
    file = Fourier_File_Name(n, phase);
  else
    file += (Run_Dimensions::NPATT != 1 ? "_" + std::to_string(n) : std::string()) + Fourier_File_Extension(n);
  platform::Write(u, "(A,A,/)", "File  fou ", file);
  line("  ! Format of the Fourier-reflection file");
  const char* layout = nullptr;
  if (std::abs(fou) == 3) layout = "Form    h k l   A  B  fo ";
  else if (std::abs(fou) == 4 || fou == -6) layout = "Form    h k l fo fc phase";
  else if (fou == 6) layout = "Form    h k l fo sfo";
  if (layout) platform::Write(u, "(A,/)", layout);
  line("  ! List distances");
  platform::Write(u, "(A,/)", "List   dist  0.6  2.6");
  line("  ! Standard output binary file");
  platform::Write(u, "(A,/)", "File   bin");
  line("  ! Peak search ");
  platform::Write(u, "(A,I3,/)", "Scan ", std::max(ph.Nat, 5));
  line("  ! End of file");
  line("End ");
  platform::Close_Unit(u);
}

}  // namespace Outside_Inputs
