// Symmetry-mode blocks of a mode phase: the polarisation vectors of the displacive modes, the
// basis vectors of the magnetic modes, the occupational modes, and the amplitudes of each
// family with the flags of the displacive ones; read and written.
#include "engine/control_file/Control_File.h"
#include "engine/control_file/Control_File_Text.h"

#include "engine/state/Engine_State.h"
#include "engine/state/Phase_Kinds.h"
#include "numerics/QZTV_Strings.h"

#include <cstdlib>

namespace Control_File {

using Engine_State::Job;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;

namespace {

// Reads and writes the symmetry-mode section of one phase. Mode tables come first: displacive,
// then magnetic where the phase kind has them, then optional occupational ones; the flag line and
// the amplitudes of each family follow. Amplitudes lie one after another in the phase slots of
// pattern 1, each family starting where the one before ended, and Furth and Special_Ref_Base grow
// with them. Phases have to be read in ascending order, because mode counts are compared with
// those of the preceding phase. A failed line ends the read with its report in place.
inline constexpr int First_Slot = 97;  // amplitude k sits in phase slot 97 + k of pattern 1
inline constexpr int Max_Flags = Engine_Limits::NATS;

std::string Line_Message(std::string_view text, int k) { return platform::Format("(A,I6)", text, k); }

// A failed line of a block: the reader's report gets the number of the line in its block.
bool Fail_Block_Line(std::string_view text, int k) {
  // Saved and restored around Append_Error, so the status of the failed read is the one that
  // remains.
  const int status = QZTV_Strings::FindFMT_Status;
  Append_Error(Line_Message(text, k));
  QZTV_Strings::FindFMT_Status = status;
  return false;
}

// The number of values on the flag line after its keyword and count.
int Values_On_Line(std::string_view line) {
  // Blanks and commas separate words. For "A_MODES 10 4 1 3 -5 7" the seven words leave 5, the
  // values after keyword and count.
  int words = 0;
  bool in_word = false;
  for (char ch : line) {
    const bool separator = ch == ' ' || ch == ',';
    if (!separator && !in_word) ++words;
    in_word = !separator;
  }
  return std::max(0, words - 2);
}

// A count line: keyword and count.
bool Read_Count(int& count) {
  // The keyword takes the first 8 columns and is not compared with anything, so these blocks are
  // identified by their position in the input.
  std::string keyword;
  return Read_Data_Line("8i") && Read_Fields(platform::Fixed_Text{keyword, 8}, count);
}

// The count of a family must not exceed that of the phase before (the tables are sized by
// the first phase).
bool Count_Fits(int phase, int count, int before, std::string_view name) {
  // Comparing neighbours makes the counts fall or stay equal from phase to phase, which leaves the
  // first one the largest. It is stricter than that alone needs: 12, 8, 10 is refused at the third
  // phase although 10 is below 12.
  if (phase == 1 || count <= before) return true;
  Report_Error({" Allocation problem: The first phase must have the highest number of modes! ",
                " Change the order of phases in order to have " + std::string(name) + "(Phase-1) > " + std::string(name) +
                    "(Phase-n) "});
  return false;
}

// `count` must not be negative, since it is cast to an unsigned size. The table is replaced at the
// start, so after a failure the entries not yet reached hold their defaults.
bool Read_Mode_Lines(std::vector<Engine_State::Mode_Vector_Record>& modes, int count, std::string_view message) {
  modes.assign(std::size_t(count), {});
  for (int i = 1; i <= count; ++i) {
    auto& m = modes[std::size_t(i - 1)];
    if (!Read_Data_Line("i6cffff") || !Read_Fields(m.Nm, m.Atm, m.Irrep, m.V, m.Coeff)) return Fail_Block_Line(message, i);
  }
  return true;
}

// Direct reads, comment lines skipped: the next line, counted; false at the end of the file.
bool Next_Direct_Line(std::string& line) {
  for (;;) {
    if (Read_Direct_Line(line, 512) != 0) {
      Report_End_Of_File();
      return false;
    }
    // Counted before the comment test, so skipped lines count too. A caller that puts the returned
    // line back has to take one off the line number.
    QZTV_Strings::Add_To_Line_Number(1);
    line = Left_Adjusted(line);
    if (line[0] != '!') return true;
  }
}

// The optional "Max_Amplitude" line (not searched past comments).
bool Read_Max_Amplitude(float& value, bool& given) {
  std::string line;
  if (Read_Direct_Line(line, 80) != 0) {
    Report_End_Of_File();
    return false;
  }
  const std::string lower = QZTV_Strings::Lower_Case(line);
  const int k = Index_Of(lower, "max_amplitude");
  given = k > 0;
  if (!given) {
    Put_Back_Line(true);
    return true;
  }
  // Index_Of counts from 1 and the keyword has 13 characters: found at position 1, the number is
  // read from offset 13. If no number can be read, the limit becomes 2.
  if (platform::List_Read(lower.substr(std::size_t(k - 1 + 13)), value) != 0) value = 2.0f;
  QZTV_Strings::Add_To_Line_Number(1);
  return true;
}

// Amplitude lines k = 1..count into the slots after `before` amplitudes; `active` is set by a
// refined non-zero amplitude.
bool Read_Amplitudes(int phase, int before, int count, std::string_view message, bool* active) {
  auto& ph = Phase(phase);
  auto& slots = Phase_Pattern(phase, 1).Slots;
  for (int k = 1; k <= count; ++k) {
    std::string label;
    float value = 0.0f, code = 0.0f;
    if (!Read_Data_Line("eff") || !Read_Fields(label, value, code)) return Fail_Block_Line(message, k);
    // Slot numbers count from 1: with 10 amplitudes before it, the first of the next family has
    // slot 108, stored at index 107, and its label has index 10.
    const int slot = First_Slot + before + k;
    if (slot > Engine_Limits::MPAR) {
      Report_Error({Line_Message(" Too many amplitudes ! Maximum number: ", Engine_Limits::MPAR - First_Slot)});
      return false;
    }
    ph.Furth_Label[std::size_t(before + k - 1)] = label;
    slots.Value[std::size_t(slot - 1)] = value;
    slots.Mult[std::size_t(slot - 1)] = code;
    // The flag is only raised here, so the caller clears it first; an amplitude that is refined
    // but practically zero does not raise it.
    if (active != nullptr && std::abs(value) > 0.001f && std::abs(code) > 0.001f) *active = true;
  }
  return true;
}

// The flags of the displacive amplitudes from the values of the flag line.
bool Decode_Flags(int phase, const std::vector<int>& values, int present) {
  auto& ph = Phase(phase);
  auto& flags = ph.Amplitude_Flags;
  const int n = ph.N_amplitudes;
  flags.fill(0);
  for (std::size_t i = 0; i < values.size(); ++i) flags[i] = values[i];
  // A line whose values are all zero or absent is treated as if it gave -3.
  if (std::all_of(flags.begin(), flags.end(), [](int f) { return f == 0; })) flags[0] = -3;
  // The first value decides the form. From -2 to 2 the values are the flags themselves; N sets the
  // flags to 1, -N to 0, and -3 to -1. Another count t is followed by t mode numbers, positive for
  // flag 1 and negative for 0, with -1 for modes not listed. With N = 10, the values 4 1 3 -5 7
  // give 1 to modes 1, 3 and 7, 0 to mode 5 and -1 to the others.
  const int t = flags[0];
  if (std::abs(t) <= 2) return true;
  const auto fill = [&](int value) { std::fill(flags.begin(), flags.begin() + n, value); };
  if (t == n) {
    fill(1);
  } else if (t == -n) {
    // Tested before the -3 case, so with three amplitudes -3 means -N and sets the flags to 0.
    fill(0);
  } else if (t == -3) {
    fill(-1);
  } else {
    // The t numbers follow the count itself, so t + 1 values are needed, both on the line and
    // within the at most 100 that were parsed.
    if (t < 0 || t + 1 > present || t + 1 > int(values.size())) {
      Report_Error({Phase_Message(" The amplitude flags list fewer modes than their count. Phase: ", phase)});
      return false;
    }
    fill(-1);
    for (int i = 1; i <= t; ++i) {
      const int v = values[std::size_t(i)];
      // Zeros are filler, added by the writer to bring a short list up to three entries.
      if (v == 0) continue;
      if (std::abs(v) > n) {
        Report_Error({Phase_Message(" A mode number of the amplitude flags is out of range. Phase: ", phase)});
        return false;
      }
      flags[std::size_t(std::abs(v) - 1)] = v > 0 ? 1 : 0;
    }
  }
  return true;
}

}  // namespace

void Read_Symmetry_Modes(int phase) {
  auto& ph = Phase(phase);
  Job.Symmetry_Modes_Present = true;
  const int before = phase > 1 ? Phase(phase - 1).N_vector_modes : 0;
  if (!Read_Count(ph.N_vector_modes)) return;
  if (ph.N_vector_modes < 1) {
    Report_Error({" Number of vector modes equal to ZERO ! "});
    return;
  }
  if (!Count_Fits(phase, ph.N_vector_modes, before, "N_vector_modes")) return;
  if (!Read_Mode_Lines(ph.Vector_Modes, ph.N_vector_modes,
                       " Is the number of given polarisation vectors correct? Reading pol.vec. # "))
    return;
  if (Engine_State::Phase_Kind(ph.Jbt).magnetic_modes) {
    if (!Read_Count(ph.N_magnetic_modes)) return;
    const int magnetic_before = phase > 1 ? Phase(phase - 1).N_magnetic_modes : 0;
    if (!Count_Fits(phase, ph.N_magnetic_modes, magnetic_before, "N_vector_modes")) return;
    if (!Read_Mode_Lines(ph.Magnetic_Modes, std::max(0, ph.N_magnetic_modes),
                         " Is the number of given magnetic polarisation vectors correct? Reading mag.vec. # "))
      return;
  }

  std::string line;
  if (!Next_Direct_Line(line)) return;
  // Cleared first, so that a phase without the occupational block shows zero modes to the next
  // phase's count test.
  ph.N_scalar_modes = 0;
  ph.Scalar_Modes.clear();
  if (Index_Of(line, "O_MODES") == 0) {
    Put_Back_Line(true);
    // Next_Direct_Line has counted this line, so the count is taken back along with the line;
    // comments skipped before it stay counted.
    QZTV_Strings::Add_To_Line_Number(-1);
  } else {
    if (platform::List_Read(Columns(line, 8, 512), ph.N_scalar_modes) != 0) {
      Report_Error({Line_Message(" Error reading he number of scalar modes", ph.N_scalar_modes)});
      return;
    }
    if (ph.N_scalar_modes > 0) {
      const int scalar_before = phase > 1 ? Phase(phase - 1).N_scalar_modes : 0;
      if (!Count_Fits(phase, ph.N_scalar_modes, scalar_before, "N_scalar_modes")) return;
      ph.Scalar_Modes.assign(std::size_t(ph.N_scalar_modes), {});
      for (int i = 1; i <= ph.N_scalar_modes; ++i) {
        auto& m = ph.Scalar_Modes[std::size_t(i - 1)];
        if (!Read_Data_Line("i6cf") || !Read_Fields(m.Nm, m.Atm, m.Irrep, m.Occ_funct)) {
          Fail_Block_Line(" Is the number of given scalar modes correct? Reading scalar mode: # ", i);
          return;
        }
      }
    }
  }

  // The flag line: keyword, count and up to 100 flags.
  std::string keyword;
  // First pass over the line, for the count alone; the flags are read in a second pass, once the
  // count is known to be in range and the vector can be sized.
  if (!Read_Data_Line("8" + std::string(100, 'i')) || !Read_Fields(platform::Fixed_Text{keyword, 8}, ph.N_amplitudes))
    return;
  if (ph.N_amplitudes < 0 || ph.N_amplitudes > Max_Flags) {
    Report_Error({Phase_Message(" Wrong number of amplitudes (at most 830) of the symmetry modes. Phase: ", phase)});
    return;
  }
  std::vector<int> values(std::size_t(std::min(ph.N_amplitudes, 100)), 0);
  if (!Read_Fields(platform::Fixed_Text{keyword, 8}, ph.N_amplitudes, values)) return;
  if (!Decode_Flags(phase, values, std::min(Values_On_Line(PCR_Line), 100))) return;
  ph.Furth = ph.N_amplitudes;
  if (!Read_Max_Amplitude(ph.Max_Mode_Amplitude, ph.Max_Amplitude_Given)) return;
  if (!Read_Amplitudes(phase, 0, ph.N_amplitudes, " Is the number of given amplitudes correct? Reading amplitude # ", nullptr))
    return;
  // Final if no further family follows; each later family moves it on. With 10 displacive, 6
  // magnetic and 4 occupational amplitudes the slots are 98 to 107, 108 to 113 and 114 to 117, and
  // the base ends at 117.
  ph.Special_Ref_Base = ph.N_amplitudes + First_Slot;

  if (Engine_State::Phase_Kind(ph.Jbt).magnetic_modes) {
    if (!Read_Count(ph.N_magnetic_amplitudes)) return;
    ph.Furth += ph.N_magnetic_amplitudes;
    if (!Read_Max_Amplitude(ph.Max_Magnetic_Amplitude, ph.Max_Magnetic_Amplitude_Given)) return;
    ph.Magnetic_Amplitudes_Active = false;
    if (!Read_Amplitudes(phase, ph.N_amplitudes, ph.N_magnetic_amplitudes,
                         " Is the number of given magnetic amplitudes correct? Reading amplitude # ",
                         &ph.Magnetic_Amplitudes_Active))
      return;
    ph.Special_Ref_Base = ph.Furth + First_Slot;
  }

  ph.N_occupational_amplitudes = 0;
  if (ph.N_scalar_modes >= 1) {
    if (!Next_Direct_Line(line)) return;
    // A phase with occupational modes may still have no amplitudes for them; Furth and the base
    // then stay as the earlier families left them.
    if (Index_Of(line, "OA_MODES") == 0) {
      Put_Back_Line(true);
      QZTV_Strings::Add_To_Line_Number(-1);
      return;
    }
    if (platform::List_Read(Columns(line, 9, 512), ph.N_occupational_amplitudes) != 0) {
      Report_Error({Line_Message(" Error reading he number of Amplitudes for scalar modes", ph.N_occupational_amplitudes)});
      return;
    }
    ph.Furth += ph.N_occupational_amplitudes;
    ph.Occupational_Amplitudes_Active = false;
    if (!Read_Amplitudes(phase, ph.N_amplitudes + ph.N_magnetic_amplitudes, ph.N_occupational_amplitudes,
                         " Is the number of given occupational amplitudes correct? Reading amplitude # ",
                         &ph.Occupational_Amplitudes_Active))
      return;
    ph.Special_Ref_Base = ph.Furth + First_Slot;
  }
}

void Write_Symmetry_Modes(int unit, int phase) {
  const auto& ph = Phase(phase);
  const auto& slots = Phase_Pattern(phase, 1).Slots;
  const auto write_modes = [&](const std::vector<Engine_State::Mode_Vector_Record>& modes) {
    for (const auto& m : modes)
      platform::Write(unit, "(I4,2(2X,A),2X,3F10.6,F12.6)", m.Nm, Padded(m.Atm, 6), Padded(m.Irrep, 12), m.V, m.Coeff);
  };
  const auto write_amplitudes = [&](int before, int count, const char* format) {
    for (int k = 1; k <= count; ++k) {
      const std::size_t slot = std::size_t(First_Slot + before + k - 1);
      if (slot >= slots.Value.size()) break;
      platform::Write(unit, format, Padded("      " + ph.Furth_Label[std::size_t(before + k - 1)], 20), slots.Value[slot],
                      slots.Mult[slot]);
    }
  };
  platform::Write(unit, "(A)", "! Polarisation Vectors of Symmetry Modes for each atom ");
  platform::Write(unit, "(A,I4)", "V_MODES ", ph.N_vector_modes);
  platform::Write(unit, "(A)", "! Nm  Atm     Irrep               Vx        Vy        Vz         Coeff");
  write_modes(ph.Vector_Modes);
  if (Engine_State::Phase_Kind(ph.Jbt).magnetic_modes) {
    platform::Write(unit, "(A)", "! Basis Vectors of Magnetic Symmetry Modes for each atom ");
    platform::Write(unit, "(A,I4)", "M_MODES ", ph.N_magnetic_modes);
    platform::Write(unit, "(A)", "! Nm  Atm     Irrep               Mx        My        Mz         Coeff");
    write_modes(ph.Magnetic_Modes);
  }
  if (ph.N_scalar_modes > 0) {
    platform::Write(unit, "(A)", "! Basis functions of Occupational Symmetry Modes for each atom ");
    platform::Write(unit, "(A,I4)", "O_MODES ", ph.N_scalar_modes);
    platform::Write(unit, "(A)", "! No  Atm     Irrep          Occ_funct");
    for (const auto& m : ph.Scalar_Modes)
      platform::Write(unit, "(I4,2(2X,A),2X,F10.6)", m.Nm, Padded(m.Atm, 6), Padded(m.Irrep, 12), m.Occ_funct);
  }
  platform::Write(unit, "(A)", "! Amplitudes of Symmetry Modes  ");

  // The flag line in the shortest form that reads back to the same flags.
  const int n = ph.N_amplitudes;
  const auto& f = ph.Amplitude_Flags;
  std::vector<int> flags(f.begin(), f.begin() + std::clamp(n, 0, Max_Flags));
  const int u = int(std::count(flags.begin(), flags.end(), 1));
  const int z = int(std::count(flags.begin(), flags.end(), 0));
  std::vector<int> listed;
  // Gathers signed mode numbers, i for flag 1 and -i for flag 0. Modes flagged -1 are left out, as
  // the reader gives unlisted ones that value.
  for (int i = 1; i <= n; ++i)
    if (flags[std::size_t(i - 1)] >= 0) listed.push_back(flags[std::size_t(i - 1)] == 1 ? i : flags[std::size_t(i - 1)] == 0 ? -i : 0);
  if (n >= 1 && std::abs(f[0]) == 2) {
    platform::Write(unit, "(A,I4,4X,I2)", "A_MODES ", n, f[0]);
  } else if (u == n && n > 2) {
    platform::Write(unit, "(A,I4,4X,I5)", "A_MODES ", n, n);
  } else if (z == n) {
    platform::Write(unit, "(A,I4,4X,I5)", "A_MODES ", n, -n);
  } else if (u + z == n || (u + z == 0 && n == 3) || (u + z >= 1 && u + z <= 2 && n <= 100)) {
    // An explicit list: also for all flags 1 of one or two amplitudes (N would read as a list),
    // all flags -1 of three amplitudes (-3 would read as -N) and one or two listed amplitudes
    // (a count of 1 or 2 reads as an explicit list).
    platform::Write(unit, "(A,I4,4X,400I2)", "A_MODES ", n, flags);
  } else if (u + z == 0) {
    platform::Write(unit, "(A,I4,4X,I2)", "A_MODES ", n, -3);
  } else {
    // Ten modes with flag 1 for 1, 3 and 7, flag 0 for 5 and -1 elsewhere are written as 4 1 3 -5
    // 7. With 150 amplitudes and only modes 4 and 9 flagged 1, the line holds 3 4 9 0.
    const int c = int(listed.size());
    while (listed.size() < 3) listed.push_back(0);  // a count of 3 or more is read as a count
    platform::Write(unit, "(A,I4,4X,100I5)", "A_MODES ", n, std::max(c, 3), listed);
  }
  if (ph.Max_Amplitude_Given) platform::Write(unit, "(A,F9.4)", "Max_Amplitude ", ph.Max_Mode_Amplitude);
  write_amplitudes(0, n, "(A,2F14.6)");
  if (Engine_State::Phase_Kind(ph.Jbt).magnetic_modes) {
    platform::Write(unit, "(A)", "! Amplitudes of Magnetic Symmetry Modes  ");
    platform::Write(unit, "(A,I4)", "MA_MODES ", ph.N_magnetic_amplitudes);
    if (ph.Max_Magnetic_Amplitude_Given) platform::Write(unit, "(A,F9.4)", "Max_Amplitude ", ph.Max_Magnetic_Amplitude);
    write_amplitudes(n, ph.N_magnetic_amplitudes, "(A,2F18.6)");
  }
  if (ph.N_occupational_amplitudes > 0) {
    platform::Write(unit, "(A)", "! Amplitudes of Occupational Symmetry Modes ");
    platform::Write(unit, "(A,I4)", "OA_MODES ", ph.N_occupational_amplitudes);
    platform::Write(unit, "(A)", "! No  Atm     Irrep               Occ_funct       ");
    write_amplitudes(n + ph.N_magnetic_amplitudes, ph.N_occupational_amplitudes, "(A,2F14.6)");
  }
}

}  // namespace Control_File
