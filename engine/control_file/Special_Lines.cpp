// The last lines of a phase's profile block: TLS parameters of a rigid-body phase and the
// special reflections of each pattern, then the propagation vectors and chiral fractions.
#include "engine/control_file/Control_File.h"
#include "engine/control_file/Control_File_Text.h"
#include "engine/control_file/Profile_Block.h"

#include "crystal/QZTV_Propagation_Vectors.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/parameters/Symmetry_Constraints.h"
#include "engine/services/Input_Line_Text.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"

#include <cstdlib>

namespace Control_File {

using namespace QZTV_Strings;
using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using Engine_State::Special_Reflections;
using Run_Dimensions::NPATT;

namespace {

// Parses and writes the tail of a phase's profile block in text form. TLS values take phase slots
// from 98 upward and move the base after which the special reflections place their five value and
// code pairs, so the TLS lines have to be read first. A special reflection is split between two
// stores: h, k, l and nvk go to a job-wide table, the rest to the phase's slots in that pattern.
// Propagation vectors belong to the phase, while the chiral fraction that may follow them is kept
// per pattern.
constexpr int Special_Entry_Bytes = 16;  // four integers

// Room for n special reflections of every phase and pattern of the job, keeping the
// entries already read; the bytes added count in the engine's memory.
void Reserve_Special_Reflections(int n) {
  auto& table = Special_Reflections;
  const int phases = std::max({table.Phases, Job.Nph, 1});
  const int patterns = std::max({table.Patterns, NPATT, 1});
  // The first allocation takes at least 200 entries and later ones only grow. With a capacity of
  // 200, a set of 150 reflections needs no more room, while one of 250 raises the capacity to 250
  // for each phase and pattern.
  const int capacity = table.Capacity == 0 ? std::max(200, n) : std::max(table.Capacity, n);
  if (capacity == table.Capacity && phases == table.Phases && patterns == table.Patterns) return;
  Engine_State::Special_Reflection_Table grown;
  grown.Capacity = capacity;
  grown.Phases = phases;
  grown.Patterns = patterns;
  grown.Entries.resize(std::size_t(capacity) * std::size_t(phases) * std::size_t(patterns));
  // Entries are carried over by phase, pattern and reflection number, not as one block, because a
  // changed dimension can move them within the flat array.
  for (int l = 1; l <= table.Patterns; ++l)
    for (int i = 1; i <= table.Phases; ++i)
      for (int j = 1; j <= table.Capacity; ++j) grown(i, l, j) = table(i, l, j);
  // No dimension shrinks here, so the unsigned difference cannot wrap below zero.
  Run_Dimensions::Array_Memory +=
      std::int64_t(grown.Entries.size() - table.Entries.size()) * Special_Entry_Bytes;
  table = std::move(grown);
}

// Slot numbers count from 1, so a last slot equal to MPAR still fits.
bool Slot_Beyond_Phase(int last_slot, int phase, const char* what) {
  if (last_slot <= Engine_Limits::MPAR) return false;
  Report_Error({platform::Format("(A,A,I2)", what, " need slots beyond the 1800 parameters of phase", phase)});
  return true;
}

}  // namespace

// Each line gives a label, a value and a code. Slot 97 + k lies at index 96 + k: with Furth = 6
// the parameters fill slots 98 to 103 and Special_Ref_Base becomes 103.
void Read_TLS_Lines(int phase, int pattern) {
  auto& ph = Phase(phase);
  if (ph.Furth == 0 || std::abs(ph.Jbt) != 4) return;
  if (Slot_Beyond_Phase(97 + ph.Furth, phase, " The TLS parameters")) return;
  auto& slots = Phase_Pattern(phase, pattern).Slots;
  for (int k = 1; k <= ph.Furth; ++k) {
    std::string name;
    if (!Read_Data_Line("9ff") ||
        !Read_Fields(name, slots.Value[std::size_t(96 + k)], slots.Mult[std::size_t(96 + k)]))
      return;
    ph.Furth_Label[std::size_t(k - 1)] = Padded(Trim(name), 14);
  }
  ph.Special_Ref_Base = 97 + ph.Furth;
}

void Write_TLS_Lines(int unit, int phase, int pattern) {
  const auto& ph = Phase(phase);
  if (ph.Furth == 0 || std::abs(ph.Jbt) != 4) return;
  const auto& slots = Phase_Pattern(phase, pattern).Slots;
  platform::Write(unit, "(A)", "! TLS parameters: ");
  for (int k = 1; k <= std::min(ph.Furth, Engine_Limits::MPAR - 97); ++k)
    platform::Write(unit, "(A,F14.6,F14.6)", Padded(ph.Furth_Label[std::size_t(k - 1)], 14),
                    slots.Value[std::size_t(96 + k)], slots.Mult[std::size_t(96 + k)]);
}

// Number, from 1, of the first of the five slots of reflection j. Reflections of earlier phases in
// the same pattern shift it, so their Nsp_Ref must already be set: with base 103 and two earlier
// reflections, j = 1 gives 103 + 5 * 2 + 1 = 114 and uses slots 114 to 118.
int Special_Reflection_Slot(int phase, int pattern, int j) {
  int before = 0;
  for (int i = 1; i < phase; ++i) before += Phase_Pattern(i, pattern).Nsp_Ref;
  return Phase(phase).Special_Ref_Base + 5 * (before + j - 1) + 1;
}

void Read_Special_Reflections(int phase, int pattern) {
  const int n = Phase_Pattern(phase, pattern).Nsp_Ref;
  if (n <= 0) return;
  // Slots rise with j, so testing the fifth slot of the last reflection covers the whole set
  // before anything is stored.
  if (Slot_Beyond_Phase(Special_Reflection_Slot(phase, pattern, n) + 4, phase, " The special reflections")) return;
  Reserve_Special_Reflections(n);
  auto& slots = Phase_Pattern(phase, pattern).Slots;
  for (int j = 1; j <= n; ++j) {
    auto& entry = Special_Reflections(phase, pattern, j);
    const std::size_t s = std::size_t(Special_Reflection_Slot(phase, pattern, j) - 1);
    auto& v = slots.Value;
    auto& c = slots.Mult;
    if (!Read_Data_Line("iiiiffffffffff") ||
        !Read_Fields(entry.h, entry.k, entry.l, entry.nvk, v[s], c[s], v[s + 1], c[s + 1], v[s + 2], c[s + 2], v[s + 3],
                     c[s + 3], v[s + 4], c[s + 4]))
      return;
  }
}

void Write_Special_Reflections(int unit, int phase, int pattern) {
  const int n = Phase_Pattern(phase, pattern).Nsp_Ref;
  if (n == 0) return;
  platform::Write(unit, "(A)", "! Special reflections: ");
  platform::Write(unit, "(A)",
                  "!  h   k   l  nvk       D-HG^2  Cod_D-HG^2      D-HL      Cod_D-HL      Shift    Cod_Shift    "
                  "Del_U/sig1      Code     Del_Y/gam2     Code");
  // The two layouts differ only in the first value, D-HG^2: fixed with three decimals when Uni is
  // 1, otherwise the general format, which keeps significant digits of very small or large values.
  const char* layout = Pattern(pattern).Uni == 1 ? "(3i4,i5,2f12.3,4(f12.5,f12.3))" : "(3i4,i5,g13.5,f12.3,4(f12.5,f12.3))";
  const auto& slots = Phase_Pattern(phase, pattern).Slots;
  for (int j = 1; j <= std::min(n, Special_Reflections.Capacity); ++j) {
    const auto& e = Special_Reflections(phase, pattern, j);
    const std::size_t s = std::size_t(Special_Reflection_Slot(phase, pattern, j) - 1);
    const auto& v = slots.Value;
    const auto& c = slots.Mult;
    platform::Write(unit, layout, e.h, e.k, e.l, e.nvk, v[s], c[s], v[s + 1], c[s + 1], v[s + 2], c[s + 2], v[s + 3],
                    c[s + 3], v[s + 4], c[s + 4]);
  }
}

void Read_Propagation_Vectors(int phase) {
  auto& ph = Phase(phase);
  if (ph.Nvk == 0) return;
  if (ph.Nvk > Engine_Limits::N_EQ) {
    Report_Error({Phase_Message2(" More than 384 propagation vectors given for phase", phase)});
    return;
  }
  for (int i = 0; i < ph.Nvk; ++i)
    if (!Read_Data_Line("fff") || !Read_Fields(ph.Kvec_Value[std::size_t(i)]) || !Read_Data_Line("fff") ||
        !Read_Fields(ph.Kvec_Mult[std::size_t(i)]))
      return;
  // A vector for which no line of time reversals describes a magnetic structure is refused
  // with that line: whatever signs it gives, the moments it describes contradict themselves.
  const int aj = std::abs(ph.Jbt);
  if ((aj == 10 || aj == 15) && ph.Isy == 0 && ph.TimeRev_Flag == 1)
    for (int i = 0; i < ph.Nvk; ++i)
      if (auto lines = Refinement_Codes::Time_Reversal_Obstacle(phase, ph.Kvec_Value[std::size_t(i)])) {
        lines->push_back(Run_IO::Input_Line_Text(ph.TimeRev_Line));
        Report_Error(*lines);
        return;
      }
  if (std::abs(ph.Jbt) != 1) return;
  // K_Not_Equiv starts as the result of the symmetry test, true once one vector differs from its
  // opposite. After a complete read it marks that a chiral fraction was given, which
  // Write_Propagation_Vectors relies on.
  ph.K_Not_Equiv = false;
  for (int i = 0; i < ph.Nvk; ++i)
    if (!QZTV_Propagation_Vectors::K_Equal_To_Minus_K(ph.Kvec_Value[std::size_t(i)], ph.Phase_Space_Group.Lattice_Letter)) {
      ph.K_Not_Equiv = true;
      break;
    }
  if (ph.K_Not_Equiv) {
    if (ph.Nvk == 1 && ph.Minus_K_Flag != "Y") {
      FindFMT_Status = -2;
      FindFMT_Report = {};
      FindFMT_Report.count = 1;
      FindFMT_Report.lines[0] = "  K is not equivalent to -K and you have provided only a single vector: put Nvk=-1!";
      return;
    }
    std::string line;
    // The chiral fraction is optional. A failed read here clears the error status, and a line
    // without the keyword is put back for the next reader; both reset the flag so that no fraction
    // is written later.
    if (Read_Direct_Line(line) != 0) {
      ph.K_Not_Equiv = false;
      FindFMT_Status = 0;
    } else if (Index_Of(line, "Chiral") > 0) {
      PCR_Line = line;
      Add_To_Line_Number(1);
      for (int l = 1; l <= NPATT; ++l) {
        auto& slots = Phase_Pattern(phase, l).Slots;
        if (!Read_Data_Line("ff") || !Read_Fields(slots.Value[38], slots.Mult[38])) return;
      }
    } else {
      ph.K_Not_Equiv = false;
      Put_Back_Line(true);
    }
  }
  // Irf values other than zero stay as they are; this step is reached only for phases with Jbt of
  // 1 or -1.
  for (int l = 1; l <= NPATT; ++l)
    if (Phase_Pattern(phase, l).Irf == 0) Phase_Pattern(phase, l).Irf = -1;
}

void Write_Propagation_Vectors(int unit, int phase) {
  const auto& ph = Phase(phase);
  if (ph.Nvk == 0) return;
  platform::Write(unit, "(A)", "! Propagation vectors: ");
  // The opposite vectors added at the read are not written: the phase line gives -Nvk/2.
  const int n = std::min(ph.Minus_K_Flag == "Y" ? std::abs(ph.Nvk) / 2 : std::abs(ph.Nvk), Engine_Limits::N_EQ);
  for (int i = 0; i < n; ++i) {
    platform::Write(unit, "(3F12.7,10X,A,I2)", ph.Kvec_Value[std::size_t(i)], "Propagation Vector ", i + 1);
    platform::Write(unit, "(3F12.6)", ph.Kvec_Mult[std::size_t(i)]);
  }
  if (!ph.K_Not_Equiv) return;
  platform::Write(unit, "(A)", "! Chiral fraction + code");
  for (int l = 1; l <= NPATT; ++l)
    platform::Write(unit, "(2F14.5)", Phase_Pattern(phase, l).Slots.Value[38], Phase_Pattern(phase, l).Slots.Mult[38]);
}

}  // namespace Control_File
