// Atoms of a modulated structure: the atom line with its number of waves, the lines its N_t
// selects, and a value and a code line per wave; read and written.
#include "engine/control_file/Control_File.h"
#include "engine/control_file/Control_File_Text.h"

#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"

#include <cstdlib>

namespace Control_File {

using Engine_State::Atom;
using Engine_State::Phase;

namespace {

// Wave 6 ends at slot 18 + 42 = 60. The reader refuses a larger Nki, which also keeps the index
// into Wave_Dep and Wave_Dvek between 0 and 5.
inline constexpr int Max_Waves = 6;

// The sign is ignored here: N_t of 4, -4, 5 and -5 all bring two form-factor pairs. The betas
// after them belong to +5 alone, which the reader and the writer test for themselves.
bool Form_Factor_Kind(int nt) { return std::abs(nt) == 4 || std::abs(nt) == 5; }

// n counts atoms over all phases (Atom_Offset plus the place in the phase), while phase is only
// printed.
std::string Atom_Message(std::string_view text, int n, int phase) {
  return platform::Format("(A,A,A,I3)", text, std::string(QZTV_Strings::Trim(Atom(n).Atom_Label)), " in Phase: ", phase);
}

}  // namespace

// Reading stops at the first line that fails or value that is refused: atoms already read stay
// stored, and later ones are not touched. Each atom line comes before its other lines because its
// N_t and Nki decide which of them follow.
void Read_Modulated_Atoms(int phase) {
  auto& ph = Phase(phase);
  // Entry 0 is marked whatever the atoms hold; a further entry is marked only by a wave with a
  // nonzero Dep.
  ph.Kvec_Has_Displacements[0] = 1;
  const int offset = Atom_Offset(phase);
  for (int k = 1; k <= ph.Nat; ++k) {
    const int n = offset + k;
    auto& atom = Atom(n);
    auto& v = atom.Slots.Value;
    auto& c = atom.Slots.Mult;
    if (!Read_Atom_Line("44iifffffii", phase, k) ||
        !Read_Fields(atom.Atom_Label, atom.Typ, atom.Mag, atom.Vek, v[0], v[1], v[2], v[3], v[4], atom.N_t, atom.Nki))
      return;
    if (!Atom_Type_Known(n)) return;
    Take_Atom_Info(n);
    if (!Take_Vek(n, phase)) return;
    Warn_Atom_Values(n, phase);
    // Wave w takes slots 12 + 7w to 18 + 7w: beyond 6 waves they run out, and the first
    // waves would overwrite the form-factor slots.
    if (atom.Nki < 0 || atom.Nki > Max_Waves) {
      Report_Error({Atom_Message(" Wrong number of modulation waves (Nki, at most 6) of atom ", n, phase)});
      return;
    }
    // Waves 1 and 2 would take slots 19 to 25 and 26 to 32, exactly those of the two form-factor
    // pairs, so an atom can have one or the other.
    if (Form_Factor_Kind(atom.N_t) && atom.Nki > 0) {
      Report_Error({Atom_Message(" Form-factor lines and modulation waves together for atom ", n, phase)});
      return;
    }
    if (!Read_Data_Line("fffff") || !Read_Fields(c[0], c[1], c[2], c[3], c[4])) return;
    const int nt = atom.N_t;
    if (Form_Factor_Kind(nt)) {
      if (!Read_Slot_Pair(n, 19, 7) || !Read_Slot_Pair(n, 26, 7)) return;
      if (nt == 5) {
        if (!Read_Slot_Pair(n, 13, 6)) return;
        Warn_Betas(n);
      }
    } else if (nt == 2) {
      if (!Read_Slot_Pair(n, 13, 6)) return;
      Warn_Betas(n);
    } else if (nt != 0) {
      // Any other nonzero N_t, negative ones included, fills slots 6 to 12. These, like the betas
      // in 13 to 18, lie below the first wave, so such atoms may also have waves.
      if (!Read_Slot_Pair(n, 6, 7)) return;
    }
    for (int w = 1; w <= atom.Nki; ++w) {
      // Index from 0 of the wave's first slot: 18 for wave 1 (slot 19), 53 for wave 6 (slot 54).
      const std::size_t first = std::size_t(12 + 7 * w - 1);
      int& dep = atom.Wave_Dep[std::size_t(w - 1)];
      int& dvek = atom.Wave_Dvek[std::size_t(w - 1)];
      std::span<float> values(v.data() + first, 7), codes(c.data() + first, 7);
      if (!Read_Data_Line("fffffffii") || !Read_Fields(values, dep, dvek)) return;
      // Dvek is used as an index below, so it is checked first; 0 is accepted.
      if (dvek < 0 || dvek >= int(ph.Kvec_Has_Displacements.size())) {
        Report_Error({Atom_Message(" Wrong propagation vector (Dvek) of a wave of atom ", n, phase)});
        return;
      }
      if (!Read_Data_Line("fffffff") || !Read_Fields(codes)) return;
      if (dep != 0) ph.Kvec_Has_Displacements[std::size_t(dvek)] = 1;
    }
  }
}

// The headings are written once, before the atoms. Jbt changes only the names in them: the numbers
// of a wave are written alike in both cases.
void Write_Modulated_Atoms(int unit, int phase) {
  const auto& ph = Phase(phase);
  platform::Write(unit, "(A,A,A)", "!Atom   Typ    Mag Vek      X         Y    ", "     Z       Biso      Occ    N_type",
                  " Nki");
  platform::Write(unit, "(A)", "!Line below:Codes");
  if (ph.Jbt < 0) {
    platform::Write(unit, "(A,A,A)", "!       Rm      Rphi   Rtheta        Im   ", "    Rphi     Rtheta      MagPh",
                    "  Dep  Dvek");
    platform::Write(unit, "(A)", "!Line below:Codes");
  } else {
    platform::Write(unit, "(A,A,A)", "!       Rx       Ry        Rz        Ix   ", "     Iy        Iz      MagPh",
                    "  Dep  Dvek");
    platform::Write(unit, "(A)", "!Line below:Codes ");
  }
  platform::Write(unit, "(A,A)", "!      beta11   beta22   beta33   beta12", "   beta13   beta23  /Line below:Codes");
  const int offset = Atom_Offset(phase);
  for (int k = 1; k <= ph.Nat; ++k) {
    const int n = offset + k;
    const auto& atom = Atom(n);
    Write_Atom_And_Codes(unit, phase, n, atom.Nki);
    const auto& v = atom.Slots.Value;
    const auto& c = atom.Slots.Mult;
    // Every line the reader reads, in its order: the form-factor pairs (and the betas of
    // N_t 5) as the crystal-and-magnetic atoms write them, the betas of N_t 2, or the moment.
    const int nt = atom.N_t;
    if (Form_Factor_Kind(nt)) {
      Write_Slot_Pair(unit, n, 19, 7, " <-FormFactor");
      Write_Slot_Pair(unit, n, 26, 7, "");
      if (nt == 5) {
        platform::Write(unit, "(A)", "! Anisotropic displacement parameters (bet11, bet22, bet33, bet12, bet13, bet23)");
        Write_Slot_Pair(unit, n, 13, 6, " <-Betas");
      }
    } else if (nt == 2) {
      Write_Slot_Pair(unit, n, 13, 6, " <-Betas");
    } else if (nt != 0) {
      Write_Slot_Pair(unit, n, 6, 7, " <-MagPar");
    }
    // The same limit as in the reader; an Nki of 0 or less writes no wave.
    for (int w = 1; w <= std::min(atom.Nki, 6); ++w) {
      const std::size_t first = std::size_t(12 + 7 * w - 1);
      std::vector<float> values(v.begin() + std::ptrdiff_t(first), v.begin() + std::ptrdiff_t(first + 7));
      std::vector<float> codes(c.begin() + std::ptrdiff_t(first), c.begin() + std::ptrdiff_t(first + 7));
      platform::Write(unit, "(7F10.5,2I5,A)", values, atom.Wave_Dep[std::size_t(w - 1)], atom.Wave_Dvek[std::size_t(w - 1)],
                      " <-DepPar");
      platform::Write(unit, "(7F10.2)", codes);
    }
  }
}

}  // namespace Control_File
