// Atoms with a magnetic moment in one of five descriptions (components, basis-function
// coefficients, multi-helix, spherical, cone): four lines per atom, read and written.
#include "engine/control_file/Control_File.h"
#include "engine/control_file/Control_File_Text.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/parameters/Refinement_Codes.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Phase_Kinds.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace Control_File {

using Engine_State::Atom;
using Engine_State::Phase;

namespace {

// Slots of the second value line, in their order on the line (from 1).
constexpr std::array<int, 7> Second_Line_Slots = {9, 10, 11, 13, 14, 15, 12};

// A magnetic slot that a code cannot refine in the least squares: the description's structure
// factor takes nothing from it, or uses it as given, so it has no derivative and the run would
// stop at its first solution on a parameter with nothing depending on it.  The searches move
// any coded slot without derivatives, so there a code does move it.  The words say what the
// slot is, why it is not refined and what to give it.
struct Held_Slot {
  std::string what, why, remedy;
};

// The slot's place on its line (from 1).
int Place_On_Line(int slot) {
  for (std::size_t i = 0; i < Second_Line_Slots.size(); ++i)
    if (Second_Line_Slots[i] == slot) return int(i) + 1;
  return 0;
}

// For atom k of the phase (from 1), `first` the first atom of the phase.  `own_number` is the
// parameter number of the slot's codeword.
std::optional<Held_Slot> Held_Slot_Of(const Engine_State::Phase_Record& ph, int k, int slot, int own_number,
                                      const Engine_State::Atom_Record& first) {
  if (std::abs(Engine_State::Job.Cry) >= 2) return std::nullopt;
  const auto& kind = Engine_State::Phase_Kind(ph.Jbt);
  // The moment line of a crystal-and-magnetic helix (Jbt -10): Mr Mi Chi Phi Theta, unused, MagPh.
  if (kind.crystal_and_magnetic) {
    if (ph.Jbt < 0 && ph.Hel == 2 && slot == 11)
      return Held_Slot{"value 6 of the moment line", "a helix does not use it", " => Give it the code 0: nothing depends on it"};
    return std::nullopt;
  }
  const bool moment_atom = std::abs(ph.Jbt) == 1;
  const bool helix = moment_atom && ph.Hel == 2;
  // The moment of a components, spherical or helix description scatters through its betas,
  // used as given (those of the crystal-and-magnetic layout are refined on atoms that carry
  // the line of six betas).  The basis-function description keeps its coefficients C7 to C9
  // there, which are refined.
  if (moment_atom && (helix || ph.Isy != -2) && slot >= 13 && slot <= 15)
    return Held_Slot{"beta" + std::string(2, char('1' + (slot - 13))),
                     "the betas of a moment atom of Jbt 1 or -1 are not refined",
                     " => Give beta11, beta22 and beta33 the code 0: the values given are used as they stand"};
  const std::string place = "value " + std::to_string(Place_On_Line(slot)) + " of the line of Phi and Theta";
  if (helix && slot == 11) return Held_Slot{place, "a helix does not use it", " => Give it the code 0: nothing depends on it"};
  if (!kind.conical_spiral) return std::nullopt;
  if (slot >= 11)
    return Held_Slot{place, "a conical spiral does not use it",
                     " => Give values 3 to 7 of that line the code 0; the spiral's phase is the Phase on the atom line"};
  // The cone axis is the first atom's; the same angle of a later atom may move with it (the
  // first atom's parameter number), but no number of its own refines anything.
  const int first_number = Refinement_Codes::Codeword_Number(first.Slots.Mult[std::size_t(slot - 1)]);
  if (k == 1 || (own_number != 0 && own_number == first_number)) return std::nullopt;
  const std::string label(QZTV_Strings::Trim(first.Atom_Label));
  return Held_Slot{std::string(slot == 9 ? "Phi" : "Theta") + " of the cone axis",
                   "the cone axis is the first atom's, " + label,
                   " => Refine the axis on atom " + label +
                       "; give this one the code 0, or the code of the first atom to keep the two alike"};
}

// Whether a codeword read from the file makes its slot a refined parameter of the run: one
// with a number, or under automatic numbering one with a multiplier.  A job that gives no
// refined parameters and numbers none refines nothing, whatever its codewords.  As at the
// decode, a pattern left out of the job turns the automatic numbering on.
bool Codeword_Refines(float c) {
  const auto& job = Engine_State::Job;
  if (!job.Aut && job.N_Refined_Par == 0) return false;
  bool automatic = job.Aut;
  for (int p = 1; p <= Run_Dimensions::NPATT; ++p)
    if (Engine_State::Pattern(p).Pattern_Flag == 0) automatic = true;
  int n = 0;
  float m = 0.0f;
  if (!Refinement_Codes::Split_Codeword(c, n, m)) return true;  // refused as a codeword at the decode
  return n != 0 || (automatic && std::fabs(m) > 0.001f);
}

const char* const Magnetic_Atom_Layout =
    "(a,1x,a,i3,1x,i2,1x,4f8.5,f9.5,3f8.3,2x,a/tr18,4f8.2,f9.2,3f8.2/tr2,6f8.3,f9.5/tr2,6f8.2,f9.2)";

}  // namespace

bool Refinable_Moment_Codes(int phase, int k, std::span<const int> slots) {
  const auto& ph = Phase(phase);
  const int first = Atom_Offset(phase) + 1;
  const auto& atom = Atom(first + k - 1);
  for (int s : slots) {
    const float code = atom.Slots.Mult[std::size_t(s - 1)];
    if (!Codeword_Refines(code)) continue;
    const auto held = Held_Slot_Of(ph, k, s, Refinement_Codes::Codeword_Number(code), Atom(first));
    if (!held) continue;
    Report_Error({platform::Format("(A,A,A,I0,A,A,A,A)", " => Atom ", std::string(QZTV_Strings::Trim(atom.Atom_Label)),
                                   " of phase ", phase, ": ", held->what, " has a refinement code, but ", held->why),
                  held->remedy});
    return false;
  }
  return true;
}

void Read_Magnetic_Atoms(int phase) {
  auto& ph = Phase(phase);
  const int offset = Atom_Offset(phase);
  for (int k = 1; k <= ph.Nat; ++k) {
    const int n = offset + k;
    auto& atom = Atom(n);
    auto& v = atom.Slots.Value;
    auto& c = atom.Slots.Mult;
    atom.N_t = 1;
    if (!Read_Atom_Line("64iiffffffff", phase, k) ||
        !Read_Fields(atom.Atom_Label, atom.Typ, atom.Mag, atom.Vek, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]))
      return;
    if (!Atom_Codes_Within(n, {{Integer_Field::Mag, atom.Mag}})) return;
    Take_Atom_Info(n);
    if (!Take_Vek(n, phase)) return;
    if (!Read_Data_Line("ffffffff") || !Read_Fields(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7])) return;
    if (!Read_Data_Line("fffffff") || !Read_Fields(v[8], v[9], v[10], v[12], v[13], v[14], v[11])) return;
    if (!Read_Data_Line("fffffff") || !Read_Fields(c[8], c[9], c[10], c[12], c[13], c[14], c[11])) return;
    // Refused on its line: the run would go on to stop at its first solution on a parameter
    // with no derivative, as if nothing depended on it.
    if (!Refinable_Moment_Codes(phase, k, Second_Line_Slots)) return;
    Warn_Atom_Values(n, phase);
    Warn_Betas(n);
    if (ph.Jbt == 1) {
      const std::string label = Padded(atom.Atom_Label, 6);
      for (int s = 5; s < 11; ++s)
        if (std::abs(v[std::size_t(s)]) > 14.0f)
          Run_IO::Write_Screen_Line(" Warning!!, Some magnetic moment component of atom " + label + " exceeds 14 muB!");
    }
  }
}

void Write_Magnetic_Atoms(int unit, int phase) {
  const auto& ph = Phase(phase);
  const std::string first = "!Atom   Typ  Mag Vek    X      Y      Z    ";
  std::string rest, second;
  if (ph.Jbt == 1 && ph.Isy == -2) {
    rest = "   Biso    Occ      C1      C2      C3";
    second = "!     C4     C5     C6      C7      C8      C9      MagPh";
  } else if (ph.Jbt == 1) {
    rest = "   Biso    Occ      Rx      Ry      Rz";
    second = "!     Ix     Iy     Iz    beta11  beta22  beta33    MagPh";
  } else if (ph.Jbt == -1 && ph.Hel == 2) {
    rest = "   Biso    Occ      Mr       Mi     Chi";
    second = "!   Phi    Theta  unused  beta11  beta22  beta33    MagPh";
  } else if (ph.Jbt == -1) {
    rest = "   Biso    Occ      Rm      Rphi  Rtheta";
    second = "!     Im   Iphi   Itheta  beta11  beta22  beta33    MagPh";
  } else {
    rest = "   Biso    Occ      Mom     Phic   Phase";
    second = "!   Phi & Theta  of Cone-axis + unused params";
  }
  platform::Write(unit, "(A)", first + rest);
  platform::Write(unit, "(A)", second);
  const int offset = Atom_Offset(phase);
  for (int k = 1; k <= ph.Nat; ++k) {
    const auto& atom = Atom(offset + k);
    const auto& v = atom.Slots.Value;
    const auto& c = atom.Slots.Mult;
    // The texts outlive the list, which refers to them.
    const std::string label = Padded(atom.Atom_Label, 6), type = Padded(atom.Typ, 4);
    const std::string info(QZTV_Strings::Trim(atom.Atom_Info));
    platform::Out_List items = platform::Make_Out_List(label, type, atom.Mag, atom.Vek);
    for (int s = 1; s <= 5; ++s) platform::detail::add_item(items, v[std::size_t(s - 1)] * Output_Factor(phase, s));
    for (int s = 6; s <= 8; ++s) platform::detail::add_item(items, v[std::size_t(s - 1)]);
    platform::detail::add_item(items, info);
    for (int s = 1; s <= 8; ++s) platform::detail::add_item(items, c[std::size_t(s - 1)]);
    for (int s : Second_Line_Slots) platform::detail::add_item(items, v[std::size_t(s - 1)]);
    for (int s : Second_Line_Slots) platform::detail::add_item(items, c[std::size_t(s - 1)]);
    platform::Write_List(unit, Magnetic_Atom_Layout, items);
  }
}

}  // namespace Control_File
