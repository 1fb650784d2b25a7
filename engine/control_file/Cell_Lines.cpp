// Cell lines of a phase's profile block, the keywords of the pattern's VARY and FIX lines on
// the block's codewords, and the closing of the block (constrained cell and reciprocal form).
#include "engine/control_file/Control_File.h"
#include "engine/control_file/Control_File_Text.h"
#include "engine/control_file/Profile_Block.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/parameters/Symmetry_Constraints.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Phase_Kinds.h"
#include "numerics/QZTV_Strings.h"
#include "platform/units.h"

#include <cmath>
#include <cstdlib>
#include <span>

namespace Control_File {

using namespace QZTV_Strings;
using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;

namespace {

// Reads a phase's cell and its codewords into slots 6 to 11 of the profile block, writes them back
// and closes the block. Reading may take the cell from the reflection file and then applies the
// pattern's VARY and FIX keywords. Closing constrains the cell, keeps it in Phase_Pattern_Cell and
// puts the reciprocal form into the same value slots. After that the direct cell must be taken
// from Phase_Pattern_Cell, as Write_Cell_Lines does.
constexpr int Reflection_File_Unit = 15;

// A view, not a copy: reading into it fills the block itself. Slots count from 1, so 6, 6 covers
// elements 5 to 10.
std::span<float> Slots(std::array<float, Engine_Limits::MPAR>& a, int first, int count) {
  return {a.data() + (first - 1), std::size_t(count)};
}

[[noreturn]] void Stop_Cell_Check(const char* what, const std::string& file) {
  Run_IO::Stop_With_Message(std::string(what) + std::string(Trim(file)) + " when checking cell parameters", 1);
  std::abort();  // not reached: the stop ends the program
}

// The cell of the phase's block in its reflection file, when that file gives one: taken when
// it differs from the control file's by more than 4 in all.
void Check_Cell_Against_File(int phase, int pattern, std::span<float> cell) {
  const std::string& file = Phase(phase).Hkl_File[std::size_t(pattern - 1)];
  platform::Open_Options options;
  options.status = platform::File_Status::Old;
  options.action = platform::File_Action::Read;
  if (platform::Open_Unit(Reflection_File_Unit, Trim(file), options) != 0)
    Stop_Cell_Check(" => Error opening the file ", file);
  std::string line;
  // Passes over the blocks of other phases until the number equals Hkl_File_Phase. Reaching the
  // end of the file first stops the program.
  for (;;) {
    if (platform::Read_Line(Reflection_File_Unit, line) != 0) {
      platform::Close_Unit(Reflection_File_Unit);
      Stop_Cell_Check(" => Error reading the phase number in the file ", file);
    }
    const int at = Index_Of(line, "Phase No.:");
    int number = 0;
    // The number starts after the ten characters of the mark: found at column 3, it is read from
    // offset 12.
    if (at > 0 && platform::List_Read(line.substr(std::size_t(at - 1 + 10)), number) == 0 &&
        number == Phase(phase).Hkl_File_Phase)
      break;
  }
  // Only the line right after the phase number is searched for the cell. The unit is closed before
  // the status is tested, so it is released either way.
  const int ios = platform::Read_Line(Reflection_File_Unit, line);
  platform::Close_Unit(Reflection_File_Unit);
  if (ios != 0) Stop_Cell_Check(" => Error reading the phase number in the file ", file);
  const int at = Index_Of(line, "CELL:");
  if (at == 0) return;
  std::array<float, 6> given{};
  if (platform::List_Read(line.substr(std::size_t(at - 1 + 5)), given) != 0) return;
  // Lengths and angles are summed together: three lengths off by 1 give 3 and the cell stays,
  // while a further angle off by 2 gives 5 and all six values are replaced.
  float difference = 0.0f;
  for (int i = 0; i < 6; ++i) difference += std::abs(cell[std::size_t(i)] - given[std::size_t(i)]);
  if (difference > 4.0f)
    for (int i = 0; i < 6; ++i) cell[std::size_t(i)] = given[std::size_t(i)];
}

// The keywords of the VARY and FIX lines and the slots they act on.
struct Keyword_Slots {
  const char* keyword;
  // Inclusive slot numbers, counted from 1.
  int first, last;
  // When true, the keyword acts only in patterns whose Uni is 0.
  bool constant_wavelength_only;
};
constexpr Keyword_Slots Block_Keywords[] = {
    {"Scale_Factors", 1, 1, false}, {"Boveralls", 2, 2, false}, {"Ysize", 16, 16, true},
    {"Gsize", 34, 34, true},        {"Xstrain", 15, 15, true},  {"Ustrain", 3, 3, true},
};

void Apply_Vary_Fix(int phase, int pattern) {
  const auto& pat = Pattern(pattern);
  auto& codes = Phase_Pattern(phase, pattern).Slots.Mult;
  const auto each = [&](const std::string& line, bool vary) {
    const auto act = [&](int first, int last) {
      for (int s = first; s <= last; ++s) {
        float& c = codes[std::size_t(s - 1)];
        // FIX clears the codeword. VARY sets 1 only where there is none, so a codeword such as
        // 21.0 already in the file survives.
        if (!vary) c = 0.0f;
        else if (std::abs(c) < 1.0e-5f) c = 1.0f;
      }
    };
    for (const Keyword_Slots& k : Block_Keywords)
      if (Index_Of(line, k.keyword) > 0 && (!k.constant_wavelength_only || pat.Uni == 0)) act(k.first, k.last);
    // Kept out of the table because its condition differs: VARY frees the cell only when Job.Aut
    // is set, while FIX holds it regardless.
    if (Index_Of(line, "Cells") > 0 && (!vary || Job.Aut)) act(6, 11);
  };
  // FIX comes second, so a keyword present on both lines ends with a zero codeword.
  if (pat.Vary_Present) each(pat.Vary_Line, true);
  if (pat.Fix_Present) each(pat.Fix_Line, false);
}

}  // namespace

// Reader and writer both ask this, so the two lines for slots 35 to 39 are read and written under
// the same condition.
bool Integrated_Block(int phase, int pattern) {
  return std::abs(Phase_Pattern(phase, pattern).Irf) == 4 || Job.Cry == 4;
}

void Read_Cell_Lines(int phase, int pattern) {
  auto& ph = Phase(phase);
  auto& slots = Phase_Pattern(phase, pattern).Slots;
  if (!Read_Data_Line("ffffff") || !Read_Fields(Slots(slots.Value, 6, 6))) return;
  // The text belongs to the phase, so only pattern 1 sets it. It has to be taken before the
  // codeword line replaces PCR_Line.
  if (const int at = Index_Of(PCR_Line, "#"); at > 0 && pattern == 1)
    ph.Cell_Info_Text = std::string(Trim(Columns(PCR_Line, at, at + 79)));
  if (Engine_State::Phase_Kind(ph.Jbt).profile_matching_variable_scale && Len_Trim(ph.Hkl_File[std::size_t(pattern - 1)]) > 0)
    Check_Cell_Against_File(phase, pattern, Slots(slots.Value, 6, 6));
  if (!Read_Data_Line("ffffff") || !Read_Fields(Slots(slots.Mult, 6, 6))) return;
  Apply_Vary_Fix(phase, pattern);
  if (!Integrated_Block(phase, pattern)) return;
  // Comes after the keywords, so that VARY Cells cannot free the cell of an integrated block.
  for (int s = 6; s <= 11; ++s) slots.Mult[std::size_t(s - 1)] = 0.0f;
  if (!Read_Data_Line("fffff") || !Read_Fields(Slots(slots.Value, 35, 5))) return;
  if (!Read_Data_Line("fffff")) return;
  Read_Fields(Slots(slots.Mult, 35, 5));
}

void Write_Cell_Lines(int unit, int phase, int pattern) {
  auto& pp = Phase_Pattern(phase, pattern);
  platform::Write(unit, "(A,A)", "!     a          b         c        alpha", "      beta       gamma      #Cell Info");
  platform::Write(unit, "(6F11.6,3X,A/6F11.5)", pp.Phase_Pattern_Cell, Trim(Phase(phase).Cell_Info_Text),
                  Slots(pp.Slots.Mult, 6, 6));
  if (!Integrated_Block(phase, pattern)) return;
  platform::Write(unit, "(A)", "! x-Lambda/2  +          Not yet used parameters");
  platform::Write(unit, "(5F12.5/5F12.2)", Slots(pp.Slots.Value, 35, 5), Slots(pp.Slots.Mult, 35, 5));
}

// The order is hh, kk, ll, kl, hl, hk, and each cross term is added once, so its coefficient must
// be the whole one. With form 0.01, 0.01, 0.04, 0, 0, 0.01 the reflection 1 1 0 gives 0.03.
float Reciprocal_Length2(const std::array<float, 6>& form, float h, float k, float l) {
  return h * h * form[0] + k * k * form[1] + l * l * form[2] + k * l * form[3] + h * l * form[4] + h * k * form[5];
}

// To be called once after each reading of the cell: it replaces the cell in slots 6 to 11, and a
// second call would take the reciprocal form for a cell.
void Close_Pattern_Block(int phase, int pattern) {
  using namespace Refinement_Codes;
  auto& ph = Phase(phase);
  auto& pp = Phase_Pattern(phase, pattern);
  auto& value = pp.Slots.Value;
  // CELL_const works on the shared Working_Cell, which is therefore loaded before the call and
  // copied out after it.
  for (int i = 0; i < 6; ++i) Working_Cell[std::size_t(i)] = value[std::size_t(5 + i)];
  CELL_const(phase, pattern);
  if (FindFMT_Status != 0) return;
  pp.Phase_Pattern_Cell = Working_Cell;
  // A magnetic phase in a hexagonal cell whose gamma is refined is treated as -31m.
  const int jbt = std::abs(ph.Jbt);
  if ((jbt == 1 || jbt == 5 || jbt == 10 || jbt == 15) && !(ph.Phase_Laue_Class >= 8 && ph.Phase_Laue_Class <= 12) &&
      std::abs(Working_Cell[3] - 90.0f) + std::abs(Working_Cell[4] - 90.0f) + std::abs(Working_Cell[5] - 120.0f) < 0.001f &&
      std::abs(pp.Slots.Mult[10]) > 0.5f)
    ph.Phase_Laue_Class = 10;
  const auto& r = Reciprocal_Form;
  const std::array<float, 6> form{r[0][0], r[1][1], r[2][2], r[1][2], r[0][2], r[0][1]};
  for (int i = 0; i < 6; ++i) value[std::size_t(5 + i)] = form[std::size_t(i)];
  // The fourth element receives the squared reciprocal length of the first three, so it has to be
  // computed from the form of the constrained cell.
  const auto length = [&](std::array<float, 4>& v) { v[3] = Reciprocal_Length2(form, v[0], v[1], v[2]); };
  length(pp.PO_Directions[0]);
  length(ph.Microstrain_Axis);
  length(ph.Platelet_Needle_Vector);
  length(ph.Shift_Axis);
  // Direction 0 is computed again here without effect on the result, since the length never enters
  // its own formula. The array size caps naxes.
  const int nor = Pattern(pattern).Nor;
  if ((nor == 2 || nor == 3) && pp.naxes > 0)
    for (int k = 0; k < std::min(pp.naxes, int(pp.PO_Directions.size())); ++k) length(pp.PO_Directions[std::size_t(k)]);
}

}  // namespace Control_File
