// The final structure of a phase refined through symmetry-mode amplitudes: every displacive
// mode added to the parent positions and every occupational mode to the parent occupancies,
// the deviations propagated from the refined amplitudes, the structure listed, written as a
// KXQ file and put back into the phase's atom slots, so that every later output sees it.
#include "engine/exchange/Scene_Files.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/exchange/Cif_Rows.h"
#include "engine/exchange/Exchange_Open.h"
#include "engine/exchange/Mode_Internal.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <cmath>

namespace Scene_Files {

using Engine_State::Atom;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using QZTV_Strings::Padded;
using QZTV_Strings::Trim;

namespace detail {

namespace {
constexpr int First_Amplitude_Slot = 97;  // amplitude m sits in phase slot 97 + m of pattern 1

// Both labels are brought to six characters before the comparison, so trailing blanks make no
// difference between a mode row and an atom.
bool Same_Label(std::string_view a, std::string_view b) { return Padded(a, 6) == Padded(b, 6); }
}  // namespace

std::string Phase_Base_Name(int phase) { return Exchange_Files::Job_Stem() + "_" + std::to_string(phase); }

// Atoms of all phases share one numbering, and atom i of a phase is Atom(offset + i) with i from
// 1. With 5 and 8 atoms in the first two phases, phase 3 gets 13; phase 1 gets 0.
int Atom_Offset(int phase) {
  int offset = 0;
  for (int q = 1; q < phase; ++q) offset += Phase(q).Nat;
  return offset;
}

// The sign of a code is ignored. Zero and codes past the end of SVALX give 0, so callers can pass
// a raw Lcode without testing it.
float Sigma_Of(int code) {
  code = std::abs(code);
  return code > 0 && code <= Run_Dimensions::SVALX.ubound() ? Run_Dimensions::SVALX(code) : 0.0f;
}

// Amplitude 1 sits in slot 98, which is element 97 of the zero-based array. A number below 1 or a
// slot beyond MPAR gives 0, so a mode row with a bad number moves nothing. The value is read from
// pattern 1 whatever pattern is being written.
float Mode_Amplitude(int phase, int m) {
  const int slot = First_Amplitude_Slot + m;
  if (m < 1 || slot > Engine_Limits::MPAR) return 0.0f;
  return Phase_Pattern(phase, 1).Slots.Value[std::size_t(slot - 1)];
}

// Uses the same slot and the same limits as Mode_Amplitude, so value and parameter belong
// together. An out-of-range number looks like a fixed amplitude.
int Mode_Amplitude_Param(int phase, int m) {
  const int slot = First_Amplitude_Slot + m;
  if (m < 1 || slot > Engine_Limits::MPAR) return 0;
  return std::abs(Phase_Pattern(phase, 1).Slots.Lcode[std::size_t(slot - 1)]);
}

std::array<std::string, 6> Cell_Value_Texts(int phase) { return Cif_Files::Rows::Cell_Texts(phase, 1, true); }

std::string Kxq_Title_Line(int phase) {
  return "Title " +
         std::string(Trim(" KXQ-file generated from Helvorin for phase: " + Padded(Phase(phase).Phase_Name, 164)));
}

// Spc numbers the cations first and the anions after them: with 3 cations, Spc 5 is the second
// anion. A number that fits neither list falls through to Typ.
std::string Kxq_Species(int phase, int atom) {
  const auto& ph = Phase(phase);
  const auto& a = Atom(atom);
  if (QZTV_Strings::Upper_Case(Trim(ph.BV_Calc_Text)) == "BVS") {
    const int s = a.Spc;
    if (s >= 1 && s <= ph.N_cations && s <= int(ph.BV_Cation_Names.size()))
      return Padded(ph.BV_Cation_Names[std::size_t(s - 1)], 4);
    const int anion = s - ph.N_cations;
    if (s > ph.N_cations && anion <= int(ph.BV_Anion_Names.size())) return Padded(ph.BV_Anion_Names[std::size_t(anion - 1)], 4);
  }
  return Padded(a.Typ, 4);
}

// The text is taken by value, so the caller's string stays as it was. For column 19 it is brought
// to 18 characters and the piece starts in the nineteenth.
std::string Place_At(std::string text, int column, std::string_view piece) {
  text = Padded(text, std::size_t(column - 1));
  text += piece;
  return text;
}

std::string Kxq_Atom_Line(std::string_view label, std::string_view species, const std::array<std::string, 5>& values) {
  std::string line = "Atom " + Padded(label, 6) + " " + Padded(species, 4);
  const std::array<int, 5> columns{19, 33, 47, 61, 75};
  for (std::size_t k = 0; k < 5; ++k) line = Place_At(line, columns[k], values[k]);
  return std::string(Trim(line));
}

// Reads the parent position and occupancy from the atom's slots and adds the modes to them.
// Write_Mode_Structures later overwrites those slots, so this must be called before that happens;
// a later call would add the modes a second time.
Mode_Atom_Values Mode_Derived_Values(int phase, int atom) {
  const auto& ph = Phase(phase);
  const auto& a = Atom(atom);
  Mode_Atom_Values v;
  // Squared deviations are summed in double precision and the root is taken at the end, which
  // treats the contributions as uncorrelated.
  std::array<double, 3> s2{};
  for (int j = 0; j < 3; ++j) v.x[std::size_t(j)] = a.Slots.Value[std::size_t(j)];
  const int nv = std::min(ph.N_vector_modes, int(ph.Vector_Modes.size()));
  for (int r = 0; r < nv; ++r) {
    const auto& mode = ph.Vector_Modes[std::size_t(r)];
    if (!Same_Label(mode.Atm, a.Atom_Label)) continue;
    const float q = Mode_Amplitude(phase, mode.Nm);
    const int n = Mode_Amplitude_Param(phase, mode.Nm);
    for (std::size_t j = 0; j < 3; ++j) {
      // A row with V 0.5, Coeff 0.2 and amplitude 0.3 shifts the coordinate by 0.03. If the
      // amplitude's deviation is 0.01, the row contributes a deviation of 0.001.
      v.x[j] += mode.V[j] * mode.Coeff * q;
      // A fixed amplitude moves the atom but adds no deviation.
      if (n != 0) {
        const double s = double(mode.V[j]) * double(mode.Coeff) * double(Sigma_Of(n));
        s2[j] += s * s;
      }
    }
  }
  for (std::size_t j = 0; j < 3; ++j) v.sx[j] = float(std::sqrt(s2[j]));

  v.occ = a.Slots.Value[4];
  // Without occupational amplitudes the occupancy is an ordinary parameter, so its own code
  // supplies the deviation.
  if (ph.N_occupational_amplitudes <= 0) {
    v.socc = Sigma_Of(a.Slots.Lcode[4]);
    return v;
  }
  // Occupational amplitudes are numbered after the displacive and magnetic ones. With 6 and 2 of
  // those, the first occupational one is amplitude 9, in slot 106.
  const int before = ph.N_amplitudes + ph.N_magnetic_amplitudes;
  double o2 = 0.0;
  const int ns = std::min(ph.N_scalar_modes, int(ph.Scalar_Modes.size()));
  for (int r = 0; r < ns; ++r) {
    const auto& mode = ph.Scalar_Modes[std::size_t(r)];
    if (!Same_Label(mode.Atm, a.Atom_Label)) continue;
    v.occ += Mode_Amplitude(phase, before + mode.Nm) * mode.Occ_funct;
    if (const int n = Mode_Amplitude_Param(phase, before + mode.Nm); n != 0) {
      const double s = double(mode.Occ_funct) * double(Sigma_Of(n));
      o2 += s * s;
    }
  }
  // An atom that no occupational mode names keeps its parent occupancy with a deviation of zero.
  v.socc = float(std::sqrt(o2));
  return v;
}

}  // namespace detail

using namespace detail;

namespace {

const std::string Rule_Line = "   " + std::string(71, '=');
constexpr std::string_view Structure_Header =
    "                           X             Y             Z           Biso           Occ             dx        "
    "dy        dz       Dist(A)";

std::string Value_Text(float value, float sigma) { return Cif_Files::Rows::Value_Text(value, sigma); }

// Drops the line when the file could not be opened, so the writer below needs no test at each
// call.
void Kxq(int unit, std::string_view text) {
  if (unit > 0) platform::Write(unit, "(A)", text);
}

}  // namespace

// For each atom the final values are derived, listed and compared with the parent, and then stored
// over the parent values. It is therefore meant to run once on a given set of parent positions.
void Write_Mode_Structures(int phase, int atom_count) {
  auto& ph = Phase(phase);
  const int offset = Atom_Offset(phase);
  const std::string title = "   === FINAL ATOMS POSITIONS CALCULATED FROM SYMMETRY MODES FOR PHASE: ";
  Out("(/,A)", Rule_Line);
  Out("(A,I3)", title, phase);
  Out("(A)", "   ===    Preceded by the structures corresponding to single modes     ===");
  Out("(A,/)", Rule_Line);
  Sum("(/,A)", Rule_Line);
  Sum("(A,I3)", title, phase);
  Sum("(A,/)", Rule_Line);

  // A KXQ file that cannot be opened is named on the screen and in the listing and left out;
  // the listing and the atom slots are still brought up to date.
  const int kxq = Exchange_Files::Open_For_Writing(Phase_Base_Name(phase) + ".kxq");
  Kxq(kxq, "!");
  Kxq(kxq, Kxq_Title_Line(phase));
  std::string cell = "CELL";
  for (const std::string& t : Cell_Value_Texts(phase)) cell += " " + t;
  Kxq(kxq, Padded(cell, 80));
  Kxq(kxq, "!");
  const auto& g = ph.Phase_Space_Group;
  // A magnetic group is written operator by operator, any other group by its symbol alone.
  if (ph.Shubnikov_Flag) {
    Kxq(kxq, "! Symmetry operators of the Shubnikov Group " + std::string(Trim(ph.Phase_Magnetic_Group.BNS_Symbol_Text)));
    for (int k = 0; k < g.Multiplicity && k < int(g.Operator_Texts.size()); ++k)
      Kxq(kxq, "SYMM  " + std::string(Trim(g.Operator_Texts[std::size_t(k)])));
  } else {
    Kxq(kxq, "SpGR  " + std::string(Trim(g.HM_Symbol)));
  }
  Kxq(kxq, "!");

  // This must stay ahead of the atom loop: the viewer files take the parent positions from the
  // slots that the loop replaces.
  if (ph.Nat > 0) Write_Mode_Viewer_Files(phase);

  Out("(/,A)", " => Final Complete Structure with contribution of all modes ");
  Out("(A)", Structure_Header);
  // The first 90 characters end after the Occ heading, because the summary lines carry no
  // displacement columns.
  Sum("(/,A)", Structure_Header.substr(0, 90));
  Kxq(kxq, "!  Atom-strings in the order: Label, Species, x, y, z, Biso, Occ [,2*Spin, charge]");

  const auto& cp = Phase_Pattern(phase, 1).Phase_Pattern_Cell;
  const auto G = QZTV_Cell_Metrics::Metric_Tensor({cp[0], cp[1], cp[2]}, {cp[3], cp[4], cp[5]});
  for (int i = 1; i <= atom_count; ++i) {
    auto& a = Atom(offset + i);
    const Mode_Atom_Values v = Mode_Derived_Values(phase, offset + i);
    const float biso = a.Slots.Value[3], sbiso = Sigma_Of(a.Slots.Lcode[3]);
    const std::string line = Kxq_Atom_Line(a.Atom_Label, Kxq_Species(phase, offset + i),
                                           {Value_Text(v.x[0], v.sx[0]), Value_Text(v.x[1], v.sx[1]),
                                            Value_Text(v.x[2], v.sx[2]), Value_Text(biso, sbiso), Value_Text(v.occ, v.socc)});
    Kxq(kxq, line);
    Sum("(5X,A)", line);
    std::array<float, 3> d{};
    for (std::size_t j = 0; j < 3; ++j) d[j] = v.x[j] - a.Slots.Value[j];
    double dist2 = 0.0;
    for (std::size_t r = 0; r < 3; ++r)
      for (std::size_t c = 0; c < 3; ++c) dist2 += double(d[r]) * double(G[r][c]) * double(d[c]);
    // Rounding could leave a tiny negative sum, which the square root must not receive.
    const float dist = float(std::sqrt(std::max(dist2, 0.0)));
    Out("(5X,A)", Trim(Place_At(line, 89, platform::Format("(3F10.5,F12.5)", d, dist))));
    // The store comes last because the shift above needs the parent values. Biso is not touched,
    // since no mode acts on it.
    for (std::size_t j = 0; j < 3; ++j) a.Slots.Value[j] = v.x[j];
    a.Slots.Value[4] = v.occ;
  }

  Kxq(kxq, "!");
  Sum("(A)", "");
  Out("(A)", "");
  Kxq(kxq, "!   Tarvolt instructions ");
  if (ph.Jdi != 4) {
    Kxq(kxq, "DISTANCE ");
    Kxq(kxq, "RESTRAINTS ");
  }
  // These records go straight to the unit and not through Kxq, so they need their own test for an
  // open file.
  if (kxq > 0) {
    platform::Write(kxq, "(A,2F8.4)", "DMAX ", ph.Max_dst, ph.Max_dst_Angles);
    platform::Write(kxq, "(A,F8.4)", "TOL  ", ph.BV_Tolerance);
    platform::Close_Unit(kxq);
  }
}

}  // namespace Scene_Files
