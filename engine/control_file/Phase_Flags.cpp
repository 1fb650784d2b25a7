// The flag lines of a phase (single- and multi-pattern layouts), the values derived from
// them, read and written.
#include "engine/control_file/Control_File.h"
#include "engine/control_file/Control_File_Text.h"
#include "engine/control_file/Integer_Fields.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Phase_Kinds.h"
#include "numerics/QZTV_Strings.h"

#include <cmath>
#include <cstdlib>

namespace Control_File {

using namespace QZTV_Strings;
using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using Run_Dimensions::NPATT;

namespace {

bool Single_Layout() { return NPATT == 1 && Single_Pattern_Layout; }

const char* const No_Atoms_Message =
    "  ERROR: You are trying to perform a calculation of intensities without atoms for phase ";
const char* const No_Atoms_Advice =
    "  Introduce atoms or, if you have experimental data, just do a Profile Matching refinement!!! ";

// The reflection files of a phase whose intensities come from them: FILE_HKL commands.
bool Read_Hkl_File_Commands(int phase) {
  auto& ph = Phase(phase);
  for (int k = 0; k < std::min(ph.Phase_Command_Count, 20); ++k) {
    const std::string& raw = ph.Phase_Command_Lines[std::size_t(k)];
    if (Left_Adjusted(Upper_Case(raw)).compare(0, 8, "FILE_HKL") != 0) continue;
    const std::string numbers = Columns(raw, 9, 132);
    int q = 1;
    if (platform::List_Read(numbers, q, ph.Hkl_File_Phase) != 0) {
      ph.Hkl_File_Phase = 1;
      if (platform::List_Read(numbers, q) != 0) q = 1;
    }
    if (q < 1 || q > NPATT) {
      Report_Error({Phase_Message(" Wrong pattern number in a FILE_HKL command of Phase: ", phase)});
      return false;
    }
    const std::string_view trimmed = Trim(raw);
    const auto blank = trimmed.rfind(' ');
    ph.Hkl_File[std::size_t(q - 1)] = std::string(blank == std::string_view::npos ? trimmed : trimmed.substr(blank + 1));
  }
  return true;
}

// A mode phase refines its modes with the atoms fixed: its name carries "FIX xyz".
void Mark_Mode_Phase_Name(std::string& name) {
  if (const int k = Index_Of(name, "VARY xyz"); k > 0) name.replace(std::size_t(k - 1), 8, 8, ' ');
  if (Index_Of(name, "FIX xyz") == 0) {
    const int length = Len_Trim(name);
    const int start = length <= 30 ? 32 : length + 2;
    name.resize(std::max<std::size_t>(name.size(), std::size_t(start + 6)), ' ');
    name.replace(std::size_t(start - 1), 7, "FIX xyz");
    if (name.size() > 164) name.resize(164);
  }
  name = std::string(Trim(name));
}

std::string Of_Phase(int phase) { return platform::Format("(A,I0)", " of phase ", phase); }

// A count refused with the message of its own and the value against its range (the table's,
// or the narrower one the job leaves).
bool Within_Or_Report(Integer_Field field, int n, const std::string& message, int high) {
  if (Field_In_Range(field, n) && n <= high) return true;
  Report_Error({message, platform::Format("(A,A,I0,A,I0,A,I0)", Range_Of(field).name, " = ", n, " is outside its range ",
                                          Range_Of(field).low, " to ", high)});
  return false;
}

// Counts that size or loop over fixed tables, checked on the line that gives them (the lines
// of the patterns follow it in the multi-pattern layout): the atoms of all phases share one
// table, the further parameters follow slot 97 of the phase's slots.
bool Phase_Counts_Within(int phase) {
  const auto& ph = Phase(phase);
  return Within_Or_Report(Integer_Field::Nat, ph.Nat,
                          Phase_Message(" Wrong number of atoms (all phases together at most 830) in Phase: ", phase),
                          Engine_Limits::NATS - Atom_Offset(phase)) &&
         Field_Within(Integer_Field::Furth, ph.Furth, Of_Phase(phase));
}

// The kind of phase Jbt, from -15 to 15, with the other codes of its line.  A code without a
// row of the phase kinds (-4 among them) is read and takes nothing, no structure factor; the
// sign of a code counts where its row says so (-1 moments in spherical coordinates, -6 magnetic
// modes as well, 4 alone rigid bodies).
bool Phase_Kind_Within(int phase) {
  using F = Integer_Field;
  const auto& ph = Phase(phase);
  // The propagation vectors are read from the count; a negative count adds their opposites.
  return Field_Within(F::Jbt, ph.Jbt, Of_Phase(phase)) && Field_Within(F::Nvk, ph.Nvk, Of_Phase(phase)) &&
         Fields_Within({{F::Dis, ph.Dis}, {F::Ang, ph.Ang}, {F::Isy, ph.Isy}, {F::Str, ph.Str}, {F::More, ph.More}}, Of_Phase(phase));
}

// The codes of the phase's More line; the soft moment constraints are counted there.
bool More_Codes_Within(int phase) {
  using F = Integer_Field;
  const auto& ph = Phase(phase);
  return Fields_Within({{F::Jvi, ph.Jvi}, {F::Jdi, ph.Jdi}, {F::Hel, ph.Hel}, {F::Sol, ph.Sol}, {F::Mom, ph.Mom}, {F::Ter, ph.Ter}},
                       Of_Phase(phase));
}

// The codes of the phase in a pattern, on the More line of the single-pattern layout or the
// phase's line of the pattern.
bool Phase_Pattern_Codes_Within(int phase, int pattern) {
  const auto& pp = Phase_Pattern(phase, pattern);
  return Fields_Within({{Integer_Field::Jtyp, pp.Jtyp}, {Integer_Field::Ph_Shift, pp.Ph_Shift}},
                       Of_Phase(phase) + platform::Format("(A,I0)", " in pattern ", pattern));
}

// The reflection input of the phase in a pattern: -4 to 4 name a source, any other value none.
bool Reflection_Input_Known(int phase, int pattern) {
  const int irf = Phase_Pattern(phase, pattern).Irf;
  if (Field_In_Range(Integer_Field::Irf, irf)) return true;
  Report_Error({platform::Format("(A,I0,A,I0,A,I0)", "Irf = ", irf, " of phase ", phase, " in pattern ", pattern),
                " Illegal IRF value"});
  return false;
}

bool Domains_Within(int phase) {
  return Within_Or_Report(Integer_Field::N_Domains, Phase(phase).N_Domains,
                          Phase_Message(" Wrong number of crystal domains (at most 24) in Phase: ", phase),
                          Engine_State::Max_Magnetic_Domains);
}

// The special reflections of the phase in a pattern: five phase slots each, after the phase's
// own 97 and its further parameters (their table is allocated from the count).
bool Special_Reflections_Within(int phase, int pattern) {
  return Field_Within(Integer_Field::Nsp_Ref, Phase_Pattern(phase, pattern).Nsp_Ref,
                      Of_Phase(phase) + platform::Format("(A,I0)", " in pattern ", pattern), 0,
                      (Engine_Limits::MPAR - 97 - Phase(phase).Furth) / 5);
}

// The profile function of the phase in a pattern (0: the pattern's own).  Its row gives the
// layout of the phase's profile lines, so a code without a row is refused in every block, an
// integrated or single-crystal one too (whose lines still follow the code); in a powder pattern
// the shape must also suit the pattern's abscissa.
bool Phase_Profile_Known(int phase, int pattern) {
  const std::string in = Of_Phase(phase) + platform::Format("(A,I0)", " in pattern ", pattern);
  const int npr = Phase_Pattern(phase, pattern).Npr;
  if (!Field_Within(Integer_Field::Phase_Npr, npr, in)) return false;
  if (Job.Cry != 0 || Pattern(pattern).Integrated_Pattern) return true;
  return Profile_Fits_Pattern(npr, Pattern(pattern).Uni, Range_Of(Integer_Field::Phase_Npr).name + in);
}

}  // namespace

void Read_Phase_Flags(int phase) {
  auto& ph = Phase(phase);
  if (Single_Layout()) {
    auto& pp = Phase_Pattern(phase, 1);
    if (!Read_Data_Line("iiifffiiiiifiii") ||
        !Read_Fields(ph.Nat, ph.Dis, ph.Ang, pp.Pr[0], pp.Pr[1], pp.Pr[2], ph.Jbt, pp.Irf, ph.Isy, ph.Str, ph.Furth,
                     ph.ATZ, ph.Nvk, pp.Npr, ph.More))
      return;
    if (!Phase_Counts_Within(phase) || !Phase_Kind_Within(phase) || !Phase_Profile_Known(phase, 1) ||
        !Reflection_Input_Known(phase, 1))
      return;
    Irf_Line(phase, 1) = FindFMT_Line_Number;
    pp.Jtyp = Pattern(1).Job;
    if (Engine_State::Phase_Kind(ph.Jbt).profile_matching_fixed_scale && pp.Irf == 0 && Pattern(1).Job > 1) {
      Report_Error({platform::Format("(A,I2)", No_Atoms_Message, phase), No_Atoms_Advice});
      return;
    }
    if (ph.More != 0) {
      if (!Read_Data_Line("iiiiiiffffiiii") ||
          !Read_Fields(ph.Jvi, ph.Jdi, ph.Hel, ph.Sol, ph.Mom, ph.Ter, pp.Brind, pp.RMu[0], pp.RMu[1], pp.RMu[2],
                       pp.Jtyp, pp.Nsp_Ref, pp.Ph_Shift, ph.N_Domains))
        return;
      if (!More_Codes_Within(phase) || !Phase_Pattern_Codes_Within(phase, 1) || !Domains_Within(phase) ||
          !Special_Reflections_Within(phase, 1))
        return;
      if (ph.N_Domains != 0) Job.Any_Domains = true;
      pp.Jtyp = Pattern(1).Job;
    }
    pp.Phase_Contrib = 1;
    return;
  }
  if (!Read_Data_Line("iiiiiiifii") ||
      !Read_Fields(ph.Nat, ph.Dis, ph.Ang, ph.Jbt, ph.Isy, ph.Str, ph.Furth, ph.ATZ, ph.Nvk, ph.More))
    return;
  if (!Phase_Counts_Within(phase) || !Phase_Kind_Within(phase)) return;
  if (ph.More != 0) {
    if (!Read_Data_Line("iiiiiii") || !Read_Fields(ph.Jvi, ph.Jdi, ph.Hel, ph.Sol, ph.Mom, ph.Ter, ph.N_Domains)) return;
    if (!More_Codes_Within(phase) || !Domains_Within(phase)) return;
    if (ph.N_Domains != 0) Job.Any_Domains = true;
  }
  std::vector<int> contributions(std::size_t(NPATT), 0);
  if (!Read_Data_Line(std::string(82, 'i')) || !Read_Fields(contributions)) return;
  for (int p = 1; p <= NPATT; ++p)
    if (!Field_Within(Integer_Field::Phase_Contrib, contributions[std::size_t(p - 1)],
                      Of_Phase(phase) + platform::Format("(A,I0)", " to pattern ", p)))
      return;
  for (int p = 1; p <= NPATT; ++p) Phase_Pattern(phase, p).Phase_Contrib = contributions[std::size_t(p - 1)];
  for (int p = 1; p <= NPATT; ++p) {
    auto& pp = Phase_Pattern(phase, p);
    if (pp.Phase_Contrib == 0) continue;
    if (!Read_Data_Line("iiiii") || !Read_Fields(pp.Irf, pp.Npr, pp.Jtyp, pp.Nsp_Ref, pp.Ph_Shift)) return;
    if (!Phase_Profile_Known(phase, p) || !Reflection_Input_Known(phase, p) || !Phase_Pattern_Codes_Within(phase, p) ||
        !Special_Reflections_Within(phase, p))
      return;
    Irf_Line(phase, p) = FindFMT_Line_Number;
    if (Engine_State::Phase_Kind(ph.Jbt).profile_matching_fixed_scale && pp.Irf == 0 && Pattern(p).Job > 1) {
      Report_Error({platform::Format("(2(A,I2))", No_Atoms_Message, phase, " and pattern #", p), No_Atoms_Advice});
      return;
    }
    pp.Jtyp = Pattern(p).Job;
    if (!Read_Data_Line("fffffff") ||
        !Read_Fields(pp.Pr[0], pp.Pr[1], pp.Pr[2], pp.Brind, pp.RMu[0], pp.RMu[1], pp.RMu[2]))
      return;
  }
}

void Repair_Phase_Values(int phase, int& nat) {
  auto& ph = Phase(phase);
  ph.Shubnikov_Flag = (Engine_State::Phase_Kind(ph.Jbt).crystal_and_magnetic && ph.Isy == 2) || Engine_State::Phase_Kind(ph.Jbt).magnetic_modes;
  if (Engine_State::Phase_Kind(ph.Jbt).symmetry_modes) Mark_Mode_Phase_Name(ph.Phase_Name);
  if (ph.Isy == -2 && ph.Jbt == -1) ph.Jbt = 1;
  if (Engine_State::Phase_Kind(ph.Jbt).profile_matching_variable_scale && !Read_Hkl_File_Commands(phase)) return;
  nat = ph.Nat;
  for (int p = 1; p <= NPATT; ++p) {
    auto& pp = Phase_Pattern(phase, p);
    if (Pattern(p).Integrated_Pattern) pp.Irf = 4;
    if (std::abs(pp.Irf) == 4) {
      Job.Integrated_Phase_Present = 1;
      if (std::abs(ph.Jbt) == 1 && pp.Irf == -4) pp.Irf = 4;
    } else {
      if (Job.Cry == 4) Job.Integrated_Phase_Present = 1;
      if (Job.Cry != 0 && Job.Cry != 4) pp.Irf = 4;
    }
    if (std::abs(pp.Pr[0]) + std::abs(pp.Pr[1]) + std::abs(pp.Pr[2]) < 0.01f) pp.Pr[2] = 1.0f;
    if (ph.Sol == 1 && pp.Irf == 1) Job.Hkl[std::size_t(p - 1)] = 0;
    if (std::abs(pp.Irf) == 4 || Job.Cry == 4) ph.Sol = 0;
    if (std::abs(pp.Irf) == 4 && pp.RMu[0] < 1.0e-5f) pp.RMu[0] = 1.0f;
    if (pp.Brind < 1.0e-15f) pp.Brind = 1.0f;
    if (pp.Npr == 0) pp.Npr = Pattern(p).Npr;
    if (pp.Jtyp == 0 && ph.More == 0) pp.Jtyp = Pattern(p).Job;
  }
  if (ph.Dis != 0 || ph.Mom != 0 || ph.Ang != 0) Job.Soft_Constraints_Given = true;
  if (ph.Nvk >= 0) {
    ph.Minus_K_Flag = "N";
  } else {
    ph.Minus_K_Flag = "Y";
    ph.Nvk = -ph.Nvk;
  }
}

void Write_Phase_Flags(int unit, int phase) {
  auto& ph = Phase(phase);
  const int nvk = ph.Minus_K_Flag == "Y" ? -(ph.Nvk / 2) : ph.Nvk;
  if (Single_Layout()) {
    const auto& pp = Phase_Pattern(phase, 1);
    platform::Write(unit, "(A,A)", "!Nat Dis Ang Pr1 Pr2 Pr3 Jbt", " Irf Isy Str Furth       ATZ    Nvk Npr More");
    platform::Write(unit, "(3I4,3F4.1,5I4,F15.3,3I4)", ph.Nat, ph.Dis, ph.Ang, pp.Pr[0], pp.Pr[1], pp.Pr[2], ph.Jbt,
                    pp.Irf, ph.Isy, ph.Str, ph.Furth, ph.ATZ, nvk, pp.Npr, ph.More);
    platform::Write(unit, "(A)", "!");
    if (ph.More != 0) {
      platform::Write(unit, "(A,A)", "!Jvi Jdi Hel Sol Mom Ter  Brind",
                      "   RMua    RMub    RMuc   Jtyp  Nsp_Ref Ph_Shift N_Domains");
      platform::Write(unit, "(6I4,4F8.4,I5,3I7)", ph.Jvi, ph.Jdi, ph.Hel, ph.Sol, ph.Mom, ph.Ter, pp.Brind, pp.RMu[0],
                      pp.RMu[1], pp.RMu[2], pp.Jtyp, pp.Nsp_Ref, pp.Ph_Shift, ph.N_Domains);
      platform::Write(unit, "(A)", "!");
    }
    return;
  }
  platform::Write(unit, "(A)", "!Nat Dis Ang Jbt Isy Str Furth        ATZ     Nvk More");
  platform::Write(unit, "(7I4,F16.4,2I4)", ph.Nat, ph.Dis, ph.Ang, ph.Jbt, ph.Isy, ph.Str, ph.Furth, ph.ATZ, nvk,
                  ph.More);
  if (ph.More != 0) {
    platform::Write(unit, "(A)", "!Jvi Jdi Hel Sol Mom Ter  N_Domains");
    platform::Write(unit, "(6I4,I7)", ph.Jvi, ph.Jdi, ph.Hel, ph.Sol, ph.Mom, ph.Ter, ph.N_Domains);
  }
  platform::Write(unit, "(A,I3,A)", "!Contributions (0/1) of this phase to the", NPATT, " patterns");
  std::vector<int> contributions;
  for (int p = 1; p <= NPATT; ++p) contributions.push_back(Phase_Pattern(phase, p).Phase_Contrib);
  platform::Write(unit, "(90I2)", contributions);
  for (int p = 1; p <= NPATT; ++p) {
    auto& pp = Phase_Pattern(phase, p);
    if (pp.Phase_Contrib == 0) continue;
    if (Engine_State::Phase_Kind(ph.Jbt).profile_matching_fixed_scale && pp.Irf != 2) pp.Irf = 2;
    platform::Write(unit, "(A,I3)", "!Irf Npr Jtyp  Nsp_Ref Ph_Shift for Pattern#", p);
    platform::Write(unit, "(2I4,I5,2I7)", pp.Irf, pp.Npr, pp.Jtyp, pp.Nsp_Ref, pp.Ph_Shift);
    platform::Write(unit, "(A,I3)", "! Pr1    Pr2    Pr3   Brind.   Rmua   Rmub   Rmuc     for Pattern#", p);
    platform::Write(unit, "(7F7.3)", pp.Pr[0], pp.Pr[1], pp.Pr[2], pp.Brind, pp.RMu[0], pp.RMu[1], pp.RMu[2]);
  }
  platform::Write(unit, "(A)", "!");
}

}  // namespace Control_File
