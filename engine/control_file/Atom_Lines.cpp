// The atom lines of a phase: the layout chosen by the phase's job code, the nuclear layout,
// the cell-transformation lines and the species named after CONN in the atom comments.
#include "engine/control_file/Control_File.h"
#include "engine/control_file/Control_File_Text.h"

#include "engine/state/Engine_State.h"
#include "engine/state/Phase_Kinds.h"
#include "numerics/QZTV_Strings.h"

#include <cctype>
#include <cstdlib>

namespace Control_File {

using Engine_State::Atom;
using Engine_State::Phase;

namespace {

// Reads and writes a phase's atom lines, choosing the layout by Jbt; the nuclear layout is handled
// here and the others are passed on. The atoms of all phases share one numbering: atom j of a
// phase is Atom(Atom_Offset(phase) + j), and the offset sums the Nat of the earlier phases, so
// those must be set before a phase is read. A reader gives up by returning early, and
// Read_Atom_Lines then looks at FindFMT_Status before going on.
inline constexpr int Info_Length = 80;

// The phases whose atoms the reader reads (the others have none in the file).
bool Atoms_Read(int phase) {
  // With Jbt 0 and Nat 0 the phase still counts as read, so its transformation lines are written;
  // with Jbt 2 or -2 a zero Nat skips everything.
  const int jbt = std::abs(Phase(phase).Jbt);
  return jbt != 3 && !(jbt == 2 && Phase(phase).Nat == 0);
}

}  // namespace

// N_t decides how many lines follow the atom's own two, and other values than those tested read
// nothing. Slots are numbered from 1, so the pair 13, 6 fills elements 12 to 17, values from one
// line and codewords from the next. False tells the caller to stop reading atoms.
bool Read_Nuclear_Extra_Lines(int n) {
  const int nt = Atom(n).N_t;
  if (nt == 2 || nt == 3) {
    if (!Read_Slot_Pair(n, 13, 6)) return false;
    Warn_Betas(n);
    return true;
  }
  if (std::abs(nt) == 4 || std::abs(nt) == 5) {
    if (!Read_Slot_Pair(n, 19, 7) || !Read_Slot_Pair(n, 26, 7)) return false;
    // The SASH block stands between the form-factor lines and the betas. Reading it also replaces
    // the atom's Spc with the number of its record in the SASH table.
    if (QZTV_Strings::Trim(Atom(n).Typ) == "SASH" && !Read_SASH_Block(n)) return false;
    if (nt == 5) {
      if (!Read_Slot_Pair(n, 13, 6)) return false;
      Warn_Betas(n);
    }
  }
  return true;
}

void Write_Nuclear_Extra_Lines(int unit, int n, std::string_view beta_format) {
  const auto& atom = Atom(n);
  const auto& v = atom.Slots.Value;
  const auto& c = atom.Slots.Mult;
  // Copies count slots from slot first, counted from 1: 19, 7 gives elements 18 to 24.
  const auto slots = [&](const auto& a, int first, int count) {
    return std::vector<float>(a.begin() + first - 1, a.begin() + first - 1 + count);
  };
  const int nt = atom.N_t;
  if (nt == 2 || nt == 3) {
    platform::Write(unit, beta_format, slots(v, 13, 6), slots(c, 13, 6));
    return;
  }
  if (std::abs(nt) != 4 && std::abs(nt) != 5) return;
  platform::Write(unit, "(A)", "! Form-factor refinable parameters");
  platform::Write(unit, "(7F10.4/7F10.2)", slots(v, 19, 7), slots(c, 19, 7));
  platform::Write(unit, "(7F10.4/7F10.2)", slots(v, 26, 7), slots(c, 26, 7));
  // No atom is passed: the call advances Job.SASH_Count and writes the record of that number. The
  // count must therefore start at zero and the atoms be written in the order they were read.
  if (QZTV_Strings::Trim(atom.Typ) == "SASH") Write_SASH_Lines(unit);
  if (std::abs(nt) == 5)
    platform::Write(unit, "(4X,5F9.5,F10.5,A/4X,5F9.2,F10.2)", slots(v, 13, 6), " <- Betas 11,22,33,12,13,21", slots(c, 13, 6));
}

// Puts up to two species after CONN into symbol form and blanks their charges, a sign and one
// digit, without moving other columns. "CONN FE+3 O-2" keeps Fe in columns 6 and 7 and O in column
// 11, with columns 8, 9, 12 and 13 blanked.
void Normalise_Conn_Species(std::string& info) {
  std::string t = Padded(info, Info_Length);
  const int length = QZTV_Strings::Len_Trim(t);
  const int k = Index_Of(QZTV_Strings::Upper_Case(t), "CONN");
  // Index_Of counts from 1 and gives 0 when CONN is absent; a comment that ends with CONN is left
  // alone too.
  if (k == 0 || length < k + 4) return;
  // Columns from 1; those past the comment's 80 read as blanks and are never written.
  const auto at = [&](int p) { return p >= 1 && p <= Info_Length ? t[std::size_t(p - 1)] : ' '; };
  const auto set = [&](int p, char c) {
    if (p >= 1 && p <= Info_Length) t[std::size_t(p - 1)] = c;
  };
  const auto sign = [](char c) { return c == '+' || c == '-'; };
  int p = k + 4, species = 0;
  // The bound is the number of columns after CONN, and each step moves on by at least one, so the
  // loop ends even when fewer than two species are given.
  for (int step = 0; step < length - k - 3 && species < 2; ++step) {
    if (at(p) == ' ') {
      ++p;
      continue;
    }
    set(p, char(std::toupper(static_cast<unsigned char>(at(p)))));
    if (at(p + 1) == ' ') {
      p += 1;
    } else if (sign(at(p + 1))) {
      set(p + 1, ' ');
      set(p + 2, ' ');
      p += 3;
    } else {
      set(p + 1, char(std::tolower(static_cast<unsigned char>(at(p + 1)))));
      if (sign(at(p + 2))) {
        set(p + 2, ' ');
        set(p + 3, ' ');
        // Two letters, sign, digit and the separating column make five.
        p += 5;
      } else {
        p += 2;
      }
    }
    ++species;
  }
  info = std::string(QZTV_Strings::Trim(t));
}

void Read_Nuclear_Atoms(int phase) {
  const auto& ph = Phase(phase);
  const int offset = Atom_Offset(phase);
  for (int j = 1; j <= ph.Nat; ++j) {
    const int n = offset + j;
    auto& atom = Atom(n);
    auto& v = atom.Slots.Value;
    auto& c = atom.Slots.Mult;
    if (!Read_Atom_Line("64fffffiiii", phase, j) || !Read_Fields(atom.Atom_Label, atom.Typ, v[0], v[1], v[2], v[3], v[4],
                                                       atom.Atom_In_Fin[0], atom.Atom_In_Fin[1], atom.N_t, atom.Spc))
      return;
    // N_t must be known to be in range before Read_Nuclear_Extra_Lines uses it to choose the lines
    // to read.
    if (!Atom_Codes_Within(n, {{Integer_Field::In, atom.Atom_In_Fin[0]}, {Integer_Field::Fin, atom.Atom_In_Fin[1]},
                               {Integer_Field::N_t, atom.N_t}, {Integer_Field::Spc, atom.Spc}}))
      return;
    // Both calls need the atom line to be the last one read: the comment comes from PCR_Line and
    // the place from the current line number, which the codeword line would replace.
    Take_Atom_Info(n);
    Warn_Atom_Values(n, phase);
    if (!Read_Data_Line("fffff") || !Read_Fields(c[0], c[1], c[2], c[3], c[4])) return;
    if (!Read_Nuclear_Extra_Lines(n)) return;
    // Cleared only after all the atom's lines are read, so the codewords are still consumed from
    // the file but no atom parameter keeps one in profile matching.
    if (Engine_State::Phase_Kind(ph.Jbt).profile_matching()) c.fill(0.0f);
  }
}

void Write_Nuclear_Atoms(int unit, int phase) {
  const auto& ph = Phase(phase);
  platform::Write(unit, "(A,A)", "!Atom   Typ       X        Y        Z     Biso", "       Occ     In Fin N_t Spc /Codes");
  if (ph.Atom_Extra_Lines != 0)
    platform::Write(unit, "(A,A)", "!    beta11   beta22   beta33   beta12", "   beta13   beta23  /Codes");
  const int offset = Atom_Offset(phase);
  for (int j = 1; j <= ph.Nat; ++j) {
    const int n = offset + j;
    const auto& atom = Atom(n);
    const auto& v = atom.Slots.Value;
    const auto& c = atom.Slots.Mult;
    // Along the phase's layer axis the coordinate is written times the cell length of pattern 1:
    // 0.25 on an axis of 20 is written as 5. The other factors are 1.
    platform::Write(unit, "(a,1x,a,2x,4f9.5,f10.5,3i4,i5,2x,a/13x,4f9.2,f10.2)", Padded(atom.Atom_Label, 6),
                    Padded(atom.Typ, 4), v[0] * Output_Factor(phase, 1), v[1] * Output_Factor(phase, 2),
                    v[2] * Output_Factor(phase, 3), v[3], v[4], atom.Atom_In_Fin[0], atom.Atom_In_Fin[1], atom.N_t,
                    atom.Spc, QZTV_Strings::Trim(atom.Atom_Info), c[0], c[1], c[2], c[3], c[4]);
    Write_Nuclear_Extra_Lines(unit, n, "(4X,5F9.5,F10.5/4X,5F9.2,F10.2)");
  }
}

void Read_Atom_Lines(int phase, int nat) {
  auto& ph = Phase(phase);
  ph.Nat = nat;
  // The sign of Jbt matters here: 6 is read as nuclear but -6 as crystal magnetic. Codes not
  // listed, such as 1 or 5, take the magnetic layout.
  switch (ph.Jbt) {
    case 0: case 2: case -2: case 6:
      Read_Nuclear_Atoms(phase);
      break;
    case -6: case 10: case -10:
      Read_Crystal_Magnetic_Atoms(phase);
      break;
    case 4: case -4:
      Read_Rigid_Body_Atoms(phase);
      break;
    case 15: case -15:
      Read_Modulated_Atoms(phase);
      break;
    default:
      Read_Magnetic_Atoms(phase);
  }
  if (QZTV_Strings::FindFMT_Status != 0) return;
  if (Engine_State::Phase_Kind(ph.Jbt).symmetry_modes) {
    Read_Symmetry_Modes(phase);
    if (QZTV_Strings::FindFMT_Status != 0) return;
  }
  // Set for each phase, so that one without transformation lines holds the identity and a zero
  // origin.
  ph.Cell_Transform = {{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
  ph.Cell_Transform_Origin = {};
  if (std::abs(ph.Jdi) == 2)
    for (int k = 0; k < 3; ++k) {
      auto& row = ph.Cell_Transform[std::size_t(k)];
      if (!Read_Data_Line("ffff") || !Read_Fields(row, ph.Cell_Transform_Origin[std::size_t(k)])) return;
    }
  const int offset = Atom_Offset(phase);
  for (int j = 1; j <= ph.Nat; ++j) Normalise_Conn_Species(Atom(offset + j).Atom_Info);
}

void Write_Atom_Lines(int unit, int phase) {
  const auto& ph = Phase(phase);
  // Written as the reader reads: nothing for a phase whose atoms it skips, the modes and the
  // transformation lines also without atoms.
  if (!Atoms_Read(phase)) return;
  if (ph.Nat > 0) {
    switch (ph.Jbt) {
      case 0: case 2: case -2: case 6:
        Write_Nuclear_Atoms(unit, phase);
        break;
      case -6: case 10: case -10:
        Write_Crystal_Magnetic_Atoms(unit, phase);
        break;
      case 4: case -4:
        Write_Rigid_Body_Atoms(unit, phase);
        break;
      case 15: case -15:
        Write_Modulated_Atoms(unit, phase);
        break;
      default:
        Write_Magnetic_Atoms(unit, phase);
    }
  }
  if (Engine_State::Phase_Kind(ph.Jbt).symmetry_modes) Write_Symmetry_Modes(unit, phase);
  if (std::abs(ph.Jdi) == 2) {
    platform::Write(unit, "(A)", "! Multiple Cell Transformation (origin in old cell)");
    // The sign of Jdi changes only this caption; the matrix is written row by row as stored.
    platform::Write(unit, "(A)", ph.Jdi == 2 ? "! IT convention : (a',b',c') = (a, b, c) . M "
                                             : "! Transpose of IT convention : (a',b',c')t = M . (a, b, c)t ");
    for (int k = 0; k < 3; ++k)
      platform::Write(unit, "(3F6.1,F9.4)", ph.Cell_Transform[std::size_t(k)], ph.Cell_Transform_Origin[std::size_t(k)]);
  }
}

}  // namespace Control_File
