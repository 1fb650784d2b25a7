// The symmetry constraints of every phase, applied once per control-file read after all
// patterns and phases are read, while the slots still hold codewords.
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/parameters/Refinement_Codes.h"
#include "engine/parameters/Slot_Walk.h"
#include "engine/parameters/Symmetry_Constraints.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Phase_Kinds.h"
#include "magnetic/QZTV_Magnetic_Symmetry.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <cmath>

namespace Refinement_Codes {

using namespace Engine_State;
using platform::Write;

namespace {

// Vectors k become k and -k when the file lists only k of a pair that is not equivalent.
void Add_Opposite_Vectors(int p) {
  Phase_Record& ph = Phase(p);
  // The flag must be exactly Y; with any other text the phase keeps just the vectors the file
  // lists.
  if (ph.Minus_K_Flag != "Y") return;
  const int nvk = Kvec_Count(ph);
  // The room is tested before anything is written, so a phase that fails keeps its vectors and
  // codewords as read, and the error travels only through FindFMT_Status and the report lines.
  if (2 * nvk > Engine_Limits::N_EQ) {
    // No room for the opposite vectors: an error of the control file.
    auto& report = QZTV_Strings::FindFMT_Report;
    QZTV_Strings::FindFMT_Status = 100;
    report.count = 2;
    report.lines[0] = platform::Format("(a,i2)", " => Too many propagation vectors with their opposites in phase: ", p);
    report.lines[1] = platform::Format("(a,i4,a,i4)", "    Vectors given: ", nvk, "  room: ", Engine_Limits::N_EQ);
    return;
  }
  for (int k = 0; k < nvk; ++k) {
    for (int i = 0; i < 3; ++i) {
      float& c = ph.Kvec_Mult[std::size_t(k)][std::size_t(i)];
      // A refined component without a number gets one here rather than at the decode, because
      // Renumber_Parameters would give k and -k separate numbers. With Maximum_Lcode at 7, a
      // codeword of 1.0 becomes 81 and its opposite -81, which decode to number 8 with multipliers
      // 1 and -1, so one shift moves the pair in opposite senses.
      if (Codeword_Number(c) == 0 && std::fabs(c) > 1.0e-4f && Job.Aut) {
        ++Maximum_Lcode;
        c = Codeword_Sign(c) * (std::fabs(c) + 10.0f * float(Maximum_Lcode));
      }
      ph.Kvec_Value[std::size_t(nvk + k)][std::size_t(i)] = -ph.Kvec_Value[std::size_t(k)][std::size_t(i)];
      ph.Kvec_Mult[std::size_t(nvk + k)][std::size_t(i)] = -c;
    }
  }
  // The count is raised only once the upper half is filled; nvk was read before the loop, so the
  // originals stay at 0..nvk-1 and vector k has its opposite at nvk + k.
  ph.Nvk = 2 * nvk;
}

// Position of text in the name line counted from column `from` (1-based; 0 when absent).
int Position_From(const std::string& name, std::size_t from, std::string_view text) {
  const std::size_t at = from < name.size() ? name.find(text, from) : std::string::npos;
  return at == std::string::npos ? 0 : int(at - from) + 1;
}

Vec3 Position_Of(const Atom_Record& atom) { return {atom.Slots.Value[0], atom.Slots.Value[1], atom.Slots.Value[2]}; }

// Atom g takes the position, and the codewords, of an earlier atom on the same site.
bool Take_Same_Site(int g, int first_atom) {
  Atom_Record& atom = Atom(g);
  const Vec3 x = Position_Of(atom);
  // The search runs back from the nearest atom and stops within the phase, first_atom being the
  // number of atoms in earlier phases. Atoms below g have already been through Constrain_Atom, so
  // the codewords copied are constrained ones.
  for (int j = g - 1; j > first_atom; --j) {
    const Atom_Record& other = Atom(j);
    const Vec3 y = Position_Of(other);
    if (!QZTV_Math_General::Equal_Vector_R(x, y, 3) || other.N_t != atom.N_t) continue;
    for (int k = 0; k < 3; ++k) {
      atom.Slots.Value[std::size_t(k)] = other.Slots.Value[std::size_t(k)];
      atom.Slots.Mult[std::size_t(k)] = other.Slots.Mult[std::size_t(k)];
    }
    // Only the codewords of the thermal terms are shared, slot 3 for N_t = 0 and slots 12..17
    // otherwise: both atoms then move with the same parameters but keep their own starting values.
    if (atom.N_t == 0)
      atom.Slots.Mult[3] = other.Slots.Mult[3];
    else
      for (int k = 12; k < 18; ++k) atom.Slots.Mult[std::size_t(k)] = other.Slots.Mult[std::size_t(k)];
    return true;
  }
  return false;
}

// Works on one atom in a fixed order: thermal form, same-site copy, phase commands, then position,
// beta and moment constraints. Each constraint works on a copy of the slots and its result is
// written back.
void Constrain_Atom(int p, int g, int first_atom, const Phase_Command_Settings& settings, std::optional<int> unit) {
  Phase_Record& ph = Phase(p);
  Atom_Record& atom = Atom(g);
  auto& value = atom.Slots.Value;
  auto& code = atom.Slots.Mult;
  if (atom.N_t == -2 || atom.N_t == -3 || atom.N_t == -5) {
    // The negative N_t is the request to turn the isotropic term into six betas. Flipping the sign
    // marks it as done and also lets the atom enter the beta constraints below: -2 becomes 2.
    atom.N_t = -atom.N_t;
    Beta6 betas{}, codes{};
    Biso_To_Betas(p, value[3], code[3], betas, codes);
    for (std::size_t k = 0; k < 6; ++k) {
      value[12 + k] = betas[k];
      code[12 + k] = codes[k];
    }
    // Value and codeword of the isotropic slot are cleared, since the betas now carry both; a
    // codeword left here would still be decoded as a refined parameter.
    value[3] = 0.0f;
    code[3] = 0.0f;
  }
  Apply_Vary_B(settings, g);
  // An atom that copies an earlier one is finished here: the phase commands and the site
  // constraints below are not applied to it again.
  if (Take_Same_Site(g, first_atom)) return;
  // The reduced position serves only to find the stabilizer and the constraints; the coordinates
  // stored in the atom stay as they were given.
  const Vec3 x = QZTV_Math_General::Modulo_Lat(Position_Of(atom));
  const QZTV_Symmetry::SpaceGroup_Type& group = ph.Phase_Space_Group;
  const Site_Stabilizer_Lists st = Stabilizer_Of(x, group);
  // The commands come before the constraints, so that the codewords they set are constrained as
  // well.
  Apply_Phase_Commands(settings, g);
  Vec3 xyz_codes = {code[0], code[1], code[2]};
  Get_atompos_ctr(x, group, Maximum_Lcode, xyz_codes, &st, unit);
  std::copy(xyz_codes.begin(), xyz_codes.end(), code.begin());
  if (atom.N_t == 2 || atom.N_t == 3 || atom.N_t == 5) {
    Beta6 betas, codes;
    std::copy(value.begin() + 12, value.begin() + 18, betas.begin());
    std::copy(code.begin() + 12, code.begin() + 18, codes.begin());
    get_atombet_ctr(x, betas, group, Maximum_Lcode, codes, &st, unit);
    // The betas themselves are written back along with their codes, so the constraint can change
    // the values and not just what is refined.
    std::copy(betas.begin(), betas.end(), value.begin() + 12);
    std::copy(codes.begin(), codes.end(), code.begin() + 12);
  }
  const bool moment_atom = atom.N_t == 1 || (atom.N_t == 3 && ((Engine_State::Phase_Kind(ph.Jbt).crystal_and_magnetic && ph.Isy == 2) || Engine_State::Phase_Kind(ph.Jbt).magnetic_modes));
  // The moment is taken from slots 5..7 and uses the stabilizer found for the position, cut to its
  // first Order entries.
  if (moment_atom && ph.Jbt != -10) {
    Vec3 moment = {value[5], value[6], value[7]};
    Vec3 moment_codes = {code[5], code[6], code[7]};
    QZTV_Magnetic_Symmetry::Magnetic_Moment_Constraints(
        x, moment, ph.Phase_Magnetic_Group, Maximum_Lcode, moment_codes, st.Order,
        std::span<const int>(st.Operators.data(), std::size_t(st.Order)),
        std::span<const Vec3>(st.Translations.data(), std::size_t(st.Order)), unit);
    std::copy(moment.begin(), moment.end(), value.begin() + 5);
    std::copy(moment_codes.begin(), moment_codes.end(), code.begin() + 5);
  }
}

}  // namespace

void Set_Symmetry_Constraints(bool debug) {
  Hold_Lattice_Fixed_Cell_Codes();
  // The highest number is counted afresh from the codewords, and must be known before
  // Add_Opposite_Vectors and the constraints hand out new numbers above it.
  Highest_Codeword_Number(Maximum_Lcode);
  // This setting is shared by the whole walk and is put back after the loop, so a return added in
  // between would have to restore it too.
  QZTV_Math_General::Set_Epsg(0.001f);
  // Left empty, it means no trace; the same optional is passed down to the constraint routines.
  std::optional<int> unit;
  if (debug) {
    const std::string code(QZTV_Strings::Trim(Run_IO::Job_Code));
    const std::string file = code + "_debug.inf";
    platform::Open_Options replace;
    replace.status = platform::File_Status::Replace;
    if (platform::Open_Unit(Symmetry_Debug_Unit, file, replace) == 0) {
      unit = Symmetry_Debug_Unit;
      const char* dashes = "    -----------------------------------------------------------------";
      Write(*unit, "(a)", dashes);
      Write(*unit, "(a)", "    Debug symmetry constraints on PCR-file: " + code + ".pcr");
      Write(*unit, "(a)", dashes);
    } else {
      // The constraints do not depend on the trace: they are applied without it, but the run
      // has not written all it was asked to, and ends saying so.
      const std::string reason = platform::Iostat_Message(platform::IOSTAT_OS);
      Run_IO::Write_Screen_Line(" => The symmetry debug file could not be opened: " + file + " (" + reason + ")");
      platform::Note_Unwritten(file, reason);
    }
  }
  int first_atom = 0;
  for (int p = 1; p <= std::min(Job.Nph, Engine_Limits::NPHT); ++p) {
    Phase_Record& ph = Phase(p);
    const int phase_first = first_atom;
    // Advanced before the continue below, or later phases would start at the wrong atom. With 3
    // and 2 atoms, the first phase covers atoms 1..3 and the second, with phase_first = 3, atoms
    // 4..5.
    first_atom += ph.Nat;
    Add_Opposite_Vectors(p);
    const QZTV_Symmetry::SpaceGroup_Type& group = ph.Phase_Space_Group;
    if (unit) {
      Write(*unit, "(a)", "");
      Write(*unit, "(a)", "");
      Write(*unit, "(a,i4,4x,a)", "    Space Group        of phase: ", p, group.HM_Symbol);
      Write(*unit, "(a,i4,a,i3)", "    Space Group number of phase: ", p, " -> ", group.Number);
      Write(*unit, "(a,a)", "    Hall Symbol of Space Group : ", group.Hall_Symbol);
      Write(*unit, "(a,i4)", "    Maximum_Lcode before CELL_const: ", Maximum_Lcode);
    }
    Read_Dlim_Keywords(p, ph.Phase_Name, false);
    const int last_atom = std::min(phase_first + ph.Nat, Engine_Limits::NATS);
    // Forbidden moment components are held whatever the numbering; with the automatic one,
    // after the phase commands (VARY mxmymz) have given the moments their codewords.
    if (!Job.Aut) {
      const int jbt = ph.Jbt;
      // A search (Cry 2 or 3) moves its atoms over the whole cell from wherever they start: a start on
      // a special position says nothing of where the atom belongs.
      if (std::abs(Job.Cry) != 2 && std::abs(Job.Cry) != 3 && (jbt == 0 || jbt == 6 || jbt == -6 || jbt == 10 || jbt == -10)) {
        QZTV_Symmetry::Set_Lattice_From_Symbol(group.Lattice_Letter);
        for (int g = phase_first + 1; g <= last_atom; ++g) Hold_Site_Fixed_Codes(p, g);
      }
      for (int g = phase_first + 1; g <= last_atom; ++g) Hold_Forbidden_Moments(p, g);
      Hold_Floating_Origin(p, phase_first, last_atom);
      // With the numbering of the file, the phase commands, CELL_const and Constrain_Atom are all
      // passed over.
      continue;
    }

    // The settings are new for each phase, so a VARY or FIX does not carry over to the next one.
    // The name line is read first and the command lines then add to the same settings.
    Phase_Command_Settings settings;
    Read_Name_Line_Keywords(ph.Phase_Name, settings);
    if (unit) {
      const std::string& name = ph.Phase_Name;
      const std::string trimmed(QZTV_Strings::Trim(name));
      const std::size_t iv = name.find("VARY"), fx = name.find("FIX");
      // These positions go only to the trace. For "Fe VARY xyz" they are 4 for VARY and 0 for the
      // absent FIX, and the search for " xyz" then starts at the beginning of the name.
      const int v_pos = iv == std::string::npos ? 0 : int(iv) + 1;
      const int f_pos = fx == std::string::npos ? 0 : int(fx) + 1;
      const std::size_t from = fx == std::string::npos ? 0 : fx;
      Write(*unit, "(a,2i3,2x,a)", " => Positions of VARY and FIX: ", v_pos, f_pos, trimmed);
      Write(*unit, "(a,a,i3,a)", " => ", trimmed, Position_From(name, from, " xyz"), " <-- Position of xyz");
      Write(*unit, "(a,a,i3,a)", " => ", trimmed, Position_From(name, from, " mxmymz"), " <-- Position of mxmymz");
    }
    for (int k = 0; k < std::min(ph.Phase_Command_Count, int(ph.Phase_Command_Lines.size())); ++k)
      Read_Command_Line(p, ph.Phase_Command_Lines[std::size_t(k)], settings);
    if (unit) {
      Write(*unit, "(a,f8.4)", "    Multiplier for    xyz: ", settings.Xyz_Multiplier);
      Write(*unit, "(a,f8.4)", "    Multiplier for      b: ", settings.B_Multiplier);
      Write(*unit, "(a,f8.4)", "    Multiplier for mxmymz: ", settings.Mxmymz_Multiplier);
    }
    for (int n = 1; n <= std::min(Run_Dimensions::NPATT, Engine_Limits::Max_Patterns); ++n) {
      auto& code = Phase_Pattern(p, n).Slots.Mult;
      for (int k = 5; k <= 10; ++k) {
        // A codeword of 1.0 means multiplier 1 and no number yet; codewords already set are kept.
        // The FIX test follows, so it wins when both are asked.
        if (settings.Vary_Cell && std::fabs(code[std::size_t(k)]) < 0.001f) code[std::size_t(k)] = 1.0f;
        if (settings.Fix_Cell) code[std::size_t(k)] = 0.0f;
      }
      CELL_const(p, n, &Maximum_Lcode);
    }
    if (unit) Write(*unit, "(a,i4)", "    Maximum_Lcode  after CELL_const: ", Maximum_Lcode);

    const int jbt = ph.Jbt;
    if (jbt == 0 || jbt == 6 || jbt == -6 || jbt == 10 || jbt == -10) {
      QZTV_Symmetry::Set_Lattice_From_Symbol(group.Lattice_Letter);
      // Ascending order matters, because Take_Same_Site copies from atoms already constrained.
      for (int g = phase_first + 1; g <= last_atom; ++g) Constrain_Atom(p, g, phase_first, settings, unit);
    }
    for (int g = phase_first + 1; g <= last_atom; ++g) Hold_Forbidden_Moments(p, g);
    Hold_Floating_Origin(p, phase_first, last_atom);
    if (unit) Write(*unit, "(a,i4)", "    Maximum_Lcode after Get_atompos_ctr/get_atombet_ctr: ", Maximum_Lcode);
  }
  QZTV_Math_General::Set_Epsg_Default();
  if (unit) platform::Close_Unit(*unit);
}

}  // namespace Refinement_Codes
