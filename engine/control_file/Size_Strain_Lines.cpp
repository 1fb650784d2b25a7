// The model lines of a pattern's profile block: hkl-dependent shift coefficients of a Laue
// class, size models (platelet or needle axis, selective broadening, harmonics) and strain
// models (axis, additional and general parameters, quadratic size form, quartic forms or
// harmonics of a Laue class, Lorentzian strain).
#include "engine/control_file/Control_File.h"
#include "engine/control_file/Profile_Block.h"

#include "engine/state/Engine_State.h"
#include "engine/state/Profile_Kinds.h"
#include "numerics/QZTV_Strings.h"

#include <cstdlib>
#include <string>

namespace Control_File {

using namespace QZTV_Strings;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;

// The pointers refer to the entries of Profile_Model_Groups and keep the table's order. Readers
// and writers both walk this list, so reordering entries that share a table name and key changes
// the order of their lines in the file. A key without an entry gives an empty list, and then no
// line is read or written.
std::vector<const Profile_Model_Group*> Model_Groups(std::string_view table, int key) {
  std::vector<const Profile_Model_Group*> groups;
  for (const Profile_Model_Group& g : Profile_Model_Groups)
    if (table == g.table && g.key == key) groups.push_back(&g);
  return groups;
}

namespace {

// Slots are numbered from 1 and the array from 0, so first 51 with count 6 covers elements 50 to
// 55. Nothing is checked here: first must be at least 1 and first + count - 1 at most MPAR.
std::span<float> Slot_Span(std::array<float, Engine_Limits::MPAR>& a, int first, int count) {
  return {a.data() + (first - 1), std::size_t(count)};
}
std::span<const float> Slot_Span(const std::array<float, Engine_Limits::MPAR>& a, int first, int count) {
  return {a.data() + (first - 1), std::size_t(count)};
}

// A value line and its codeword line over `count` slots from `first`.
bool Read_Slot_Pair(int phase, int pattern, int first, int count, int fields) {
  auto& s = Phase_Pattern(phase, pattern).Slots;
  // One f for each number expected on the line; the same descriptor serves both lines, since each
  // value has its codeword.
  const std::string descriptor(std::size_t(fields), 'f');
  // The order of the chain is the order of the lines: values first, codewords second. A failure
  // stops the chain, so the later line is not consumed.
  return Read_Data_Line(descriptor) && Read_Fields(Slot_Span(s.Value, first, count)) && Read_Data_Line(descriptor) &&
         Read_Fields(Slot_Span(s.Mult, first, count));
}
bool Read_Slot_Pair(int phase, int pattern, int first, int count) { return Read_Slot_Pair(phase, pattern, first, count, count); }

// The layout has to print count values and then count codewords, with a slash between them,
// because Read_Slot_Pair takes them from two separate lines.
void Write_Slot_Pair(int unit, int phase, int pattern, int first, int count, const char* layout) {
  const auto& s = Phase_Pattern(phase, pattern).Slots;
  platform::Write(unit, layout, Slot_Span(s.Value, first, count), Slot_Span(s.Mult, first, count));
}

bool Read_Groups(int phase, int pattern, std::string_view table, int key) {
  // Reading takes its slot count from read_fields, while Write_Groups takes its own from written;
  // a change to a table entry has to consider both.
  for (const Profile_Model_Group* g : Model_Groups(table, key))
    if (!Read_Slot_Pair(phase, pattern, g->first_slot, g->read_fields)) return false;
  return true;
}

void Write_Groups(int unit, int phase, int pattern, std::string_view table, int key) {
  for (const Profile_Model_Group* g : Model_Groups(table, key)) {
    platform::Write(unit, "(A)", g->header);
    Write_Slot_Pair(unit, phase, pattern, g->first_slot, g->written, g->layout);
  }
}

// Reader and writer both ask this test, so the shift lines are expected exactly where they are
// written. ModS is then also the key into the "shift" table, with its sign kept: -102 and 102 are
// different keys.
bool Has_Shift_Coefficients(int phase) {
  const auto& ph = Phase(phase);
  return ph.Sol == 1 && (ph.ModS == -102 || (ph.ModS >= 101 && ph.ModS <= 114));
}

// The size lines stand only in the blocks of these strain flags (the others give the size
// model by the quadratic form of the strain lines).
bool Size_Lines_Read(int phase) { return Phase(phase).Str <= 1 || Phase(phase).Str == 4; }

// A size model beyond the tabulated ones still reads a pair of six coefficients.
bool Untabulated_Harmonics(int model) { return std::abs(model) >= 15 && model != 30 && std::abs(model) > 22; }

const char* const Quadratic_Size_Header = "! Generalised size parameters (quadratic form):";

}  // namespace

// ---------------------------------------------------------------------------------------
// hkl-dependent shifts
// ---------------------------------------------------------------------------------------

void Read_Anisotropic_Shift_Lines(int phase, int pattern) {
  if (Has_Shift_Coefficients(phase)) Read_Groups(phase, pattern, "shift", Phase(phase).ModS);
}

void Write_Anisotropic_Shift_Lines(int unit, int phase, int pattern) {
  if (Has_Shift_Coefficients(phase)) Write_Groups(unit, phase, pattern, "shift", Phase(phase).ModS);
}

// ---------------------------------------------------------------------------------------
// Size models
// ---------------------------------------------------------------------------------------

void Read_Size_Lines(int phase, int pattern) {
  auto& ph = Phase(phase);
  // Str 2 and 3 leave here without consuming a line; their six size coefficients are read by
  // Read_Strain_Lines into slots 51 to 56.
  if (!Size_Lines_Read(phase)) return;
  const int model = ph.Size_Model;
  if (model == 1 || model == -1) {
    auto& v = ph.Platelet_Needle_Vector;
    if (Read_Data_Line("fff")) Read_Fields(v[0], v[1], v[2]);
  } else if (model >= -9 && model <= -2) {
    // The loop below only adds to this count, so it has to start from zero on every read.
    ph.Selective_Size_Zero_Count = 0;
    auto& s = Phase_Pattern(phase, pattern).Slots;
    // The negated model is the number of conditions, one line each: model -3 reads three lines.
    for (int k = 1; k <= -model; ++k) {
      auto& hkl = ph.Selective_Size_Hkl[std::size_t(k - 1)];
      auto& n = ph.Selective_Size_Condition[std::size_t(k - 1)];
      // Three integers, five condition numbers, then the size value and its codeword on the same
      // line, not as a pair of lines. Index 49 + k is slot 50 + k, so conditions 1 to 9 fill slots
      // 51 to 59.
      if (!Read_Data_Line("iiifffffff") ||
          !Read_Fields(hkl, n, s.Value[std::size_t(49 + k)], s.Mult[std::size_t(49 + k)]))
        return;
      // Only the three multipliers of h, k and l decide; the last two numbers of the condition may
      // be anything.
      if (n[0] == 0.0f && n[1] == 0.0f && n[2] == 0.0f) ++ph.Selective_Size_Zero_Count;
    }
  } else if (std::abs(model) >= 15 && model != 30) {
    // Model 30 has been excluded above because its coefficients come with the strain lines. Model
    // -30 is not excluded: its absolute value is beyond 22, so it reads the six coefficients here.
    if (Untabulated_Harmonics(model))
      Read_Slot_Pair(phase, pattern, 51, 6);
    else
      Read_Groups(phase, pattern, "size", std::abs(model));
  }
}

void Write_Size_Lines(int unit, int phase, int pattern) {
  using platform::Write;
  const auto& ph = Phase(phase);
  if (!Size_Lines_Read(phase)) return;
  const int model = ph.Size_Model;
  if (model == 1 || model == -1) {
    const auto& v = ph.Platelet_Needle_Vector;
    Write(unit, "(3F8.4,12X,A)", v[0], v[1], v[2], " Platelet-Needle vector (Size)");
  } else if (model >= -9 && model <= -2) {
    const auto& s = Phase_Pattern(phase, pattern).Slots;
    Write(unit, "(A)", "! Selective Size-Broadening:");
    Write(unit, "(A)", "! hkl cond.      (n1.h + n2.k + n3.l=n n4 +/- n5)   Size-par      Code");
    for (int k = 1; k <= -model; ++k)
      Write(unit, "(1(3I3,4X,5F7.2,F12.5,F10.3))", ph.Selective_Size_Hkl[std::size_t(k - 1)],
            ph.Selective_Size_Condition[std::size_t(k - 1)], s.Value[std::size_t(49 + k)], s.Mult[std::size_t(49 + k)]);
  } else if (Untabulated_Harmonics(model)) {
    // This branch has to come before the next one, whose wider range also includes these models:
    // 25, for example, would otherwise be looked up in the "size" table.
    Write(unit, "(A)", "!   Size-model coefficients");
    Write_Slot_Pair(unit, phase, pattern, 51, 6, "(6F11.6/6F11.2)");
  } else if (std::abs(model) >= 15 && model != 30) {
    Write_Groups(unit, phase, pattern, "size", std::abs(model));
  }
}

// ---------------------------------------------------------------------------------------
// Strain models
// ---------------------------------------------------------------------------------------

namespace {
bool Laue_Strain_Model(int model) { return model == -2 || (model >= 1 && model <= 14); }
// The answer depends on the pattern as well as the phase, through the profile kind, so one phase
// can have this line in one pattern and not in another.
bool Lorentzian_Strain(int phase, int pattern) {
  return Phase(phase).IstrainModel != 0 && Engine_State::Profile_Kind(Phase_Pattern(phase, pattern).Npr).separate_widths;
}
}  // namespace

// The order of the blocks below is the order of lines in the file, and Write_Strain_Lines follows
// the same order; a block moved or added in one has to be matched in the other.
void Read_Strain_Lines(int phase, int pattern) {
  auto& ph = Phase(phase);
  const int str = ph.Str, model = ph.IstrainModel;
  if (str == 0) {
    if (model == 7) {
      auto& v = ph.Microstrain_Axis;
      if (!Read_Data_Line("fff") || !Read_Fields(v[0], v[1], v[2])) return;
    } else if (model > 8 && !Read_Slot_Pair(phase, pattern, 21, 5)) {
      return;
    }
  }
  // Size model 30 brings this pair in whatever Str is, which is why Read_Size_Lines skips that
  // model.
  if ((str == 2 || ph.Size_Model == 30) && !Read_Slot_Pair(phase, pattern, 51, 6)) return;
  if (str == 1 || str == -1 || str == 4) {
    if (model == 0) {
      // Twelve parameters stand as two pairs of six: values and codewords of slots 21 to 26, then
      // those of 27 to 32.
      if (!Read_Slot_Pair(phase, pattern, 21, 6) || !Read_Slot_Pair(phase, pattern, 27, 6)) return;
    } else {
      if (str == -1 && !Read_Slot_Pair(phase, pattern, 51, 6)) return;
      // The same model number is looked up in a different table for Str 4. A model outside -2 and
      // 1 to 14 reads no coefficients.
      if (Laue_Strain_Model(model) && !Read_Groups(phase, pattern, str == 4 ? "harmonic" : "quartic", model)) return;
    }
  }
  if (str == 3 &&
      (!Read_Slot_Pair(phase, pattern, 51, 6) || !Read_Slot_Pair(phase, pattern, 21, 6) || !Read_Slot_Pair(phase, pattern, 27, 6)))
    return;
  // This line comes last and does not depend on Str. Index 32 is slot 33, just after the twelve
  // strain parameters, and value and codeword share one line.
  if (Lorentzian_Strain(phase, pattern)) {
    auto& s = Phase_Pattern(phase, pattern).Slots;
    if (Read_Data_Line("ff")) Read_Fields(s.Value[32], s.Mult[32]);
  }
}

void Write_Strain_Lines(int unit, int phase, int pattern) {
  using platform::Write;
  const auto& ph = Phase(phase);
  const int str = ph.Str, model = ph.IstrainModel;
  const char* general = "(6G13.5/6F13.2)";
  if (str == 0 && model == 7) {
    const auto& v = ph.Microstrain_Axis;
    Write(unit, "(3F8.4,12X,A)", v[0], v[1], v[2], " Axial vector for microstrains");
  }
  if (str == 0 && model > 8) {
    Write(unit, "(A)", "! 5 additional strain parameters (IstrainModel>8)");
    Write_Slot_Pair(unit, phase, pattern, 21, 5, "(5F14.5/5F14.2)");
  }
  if (str == 2 || ph.Size_Model == 30) {
    Write(unit, "(A)", std::string(Quadratic_Size_Header) + " ");
    Write(unit, "(A)", "!      h2           k2           l2          2hk          2hl          2kl");
    Write_Slot_Pair(unit, phase, pattern, 51, 6, general);
  }
  if (str == 1 || str == -1 || str == 4) {
    if (model == 0) {
      Write(unit, "(A)", "! 12 General strain parameters:");
      Write_Slot_Pair(unit, phase, pattern, 21, 6, general);
      Write_Slot_Pair(unit, phase, pattern, 27, 6, general);
    } else {
      // The size form goes before the strain coefficients, as the reader expects for Str -1.
      if (str == -1) {
        Write(unit, "(A)", Quadratic_Size_Header);
        Write_Slot_Pair(unit, phase, pattern, 51, 6, general);
      }
      if (Laue_Strain_Model(model)) Write_Groups(unit, phase, pattern, str == 4 ? "harmonic" : "quartic", model);
    }
  }
  if (str == 3) {
    Write(unit, "(A)", Quadratic_Size_Header);
    Write_Slot_Pair(unit, phase, pattern, 51, 6, general);
    Write(unit, "(A)", "! 12 Additional strain parameters:");
    Write_Slot_Pair(unit, phase, pattern, 21, 6, general);
    Write_Slot_Pair(unit, phase, pattern, 27, 6, general);
  }
  // The Lorentzian strain line goes where the reader takes it.
  if (Lorentzian_Strain(phase, pattern)) {
    const auto& s = Phase_Pattern(phase, pattern).Slots;
    Write(unit, "(A)", "!  Lorentzian strain coeff.+ code ");
    Write(unit, "(2F14.5)", s.Value[32], s.Mult[32]);
  }
}

}  // namespace Control_File
