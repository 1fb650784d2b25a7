// The distance and bond-valence lines and the space group of a phase, read and written, and
// the phase head as a whole.
#include "engine/control_file/Control_File.h"
#include "engine/control_file/Control_File_Text.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Phase_Kinds.h"
#include "magnetic/QZTV_Magnetic_Family.h"
#include "numerics/QZTV_Strings.h"
#include "platform/units.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace Control_File {

using namespace QZTV_Strings;
using Engine_State::Job;
using Engine_State::Phase;
using Run_Dimensions::NPATT;

namespace {

inline constexpr int Max_Symmetry_Lines = 7680;
inline constexpr int Symmetry_Line_Width = 256;
inline constexpr int Hkl_Unit = 15;

std::string Stored(std::string_view line) { return std::string(Trim(line.substr(0, std::min<std::size_t>(line.size(), Symmetry_Line_Width)))); }

// The symbol without a trailing "<" comment, left-adjusted, with single blanks between its parts.
std::string Clean_Symbol(std::string symbol) {
  if (const int k = Index_Of(symbol, "<"); k > 0) symbol.replace(std::size_t(k - 1), symbol.size() - std::size_t(k - 1), symbol.size() - std::size_t(k - 1), ' ');
  symbol = Left_Adjusted(symbol);
  for (;;) {
    const int k = Index_Of(std::string_view(symbol).substr(0, std::size_t(Len_Trim(symbol))), "  ");
    if (k == 0) break;
    symbol.erase(std::size_t(k - 1), 1);
    symbol.push_back(' ');
  }
  return std::string(Trim(symbol));
}

// The symbol that a reflection file gives for the phase replaces the control file's when it
// does not contain it.
void Check_Symbol_Against_Hkl_File(int phase) {
  auto& ph = Phase(phase);
  for (int p = 1; p <= NPATT; ++p) {
    const std::string file(Trim(ph.Hkl_File[std::size_t(p - 1)]));
    if (file.empty()) continue;
    platform::Open_Options options;
    options.status = platform::File_Status::Old;
    options.action = platform::File_Action::Read;
    if (platform::Open_Unit(Hkl_Unit, file, options) != 0)
      Run_IO::Stop_With_Message(" => Error opening the file " + file + " when checking space group", 1);
    std::string line;
    int number = 0;
    for (;;) {
      if (platform::Read_Line(Hkl_Unit, line) != 0) {
        platform::Close_Unit(Hkl_Unit);
        Run_IO::Stop_With_Message(" => Error reading the phase number in the file " + file + " when checking space group", 1);
        return;
      }
      line.resize(std::min<std::size_t>(line.size(), 132));
      const int q = Index_Of(line, "Phase No.:");
      if (q == 0) continue;
      int read = 0;
      if (platform::List_Read(Columns(line, q + 10, 132), read) == 0) number = read;
      if (number == ph.Hkl_File_Phase) break;
    }
    if (platform::Read_Line(Hkl_Unit, line) != 0) line.clear();
    platform::Close_Unit(Hkl_Unit);
    const int c1 = Index_Of(line, ":");
    const int c2 = Index_Of(line, ";");
    if (c1 > 0 && c2 > c1) {
      const std::string text = Columns(line, c1 + 1, c2 - 1);
      const std::string_view symbol = Trim(ph.Phase_SpG_Symbol);
      if (Index_Of(text, symbol) == 0) ph.Phase_SpG_Symbol = std::string(Trim(Left_Adjusted(text).substr(0, 20)));
    }
  }
}

// The library's reason, in lines of the report's width cut between words, and the text of the
// line when the reason does not quote it, so that the user sees what was refused.
bool Symmetry_Failed(int phase) {
  if (!QZTV_Symmetry::Symmetry_Error) return false;
  const std::string reason = platform::Format("(A,A,I3)", Trim(QZTV_Symmetry::Symmetry_Error_Message), " Phase: ", phase);
  std::vector<std::string> lines;
  const std::size_t width = std::size_t(QZTV_Strings::FindFMT_Report_Line_Length);
  std::string_view rest = reason;
  while (rest.size() > width) {
    std::size_t cut = rest.rfind(' ', width);
    if (cut == std::string_view::npos || cut == 0) cut = width;
    lines.emplace_back(rest.substr(0, cut));
    rest = rest.substr(cut);
  }
  lines.emplace_back(rest);
  const std::string symbol(Trim(Phase(phase).Phase_SpG_Symbol));
  if (reason.find(symbol) == std::string::npos && Upper_Case(reason).find(Upper_Case(symbol)) == std::string::npos)
    lines.push_back(" The space-group text was \"" + symbol + "\"");
  Report_Error(lines);
  QZTV_Symmetry::Init_Err_Symmetry();
  return true;
}

// A line of the block that is the phase's first atom line: a label and a scattering type, then
// numbers (Mag, Vek, x, y, z, Biso, Occ, ...). No line of a magnetic-group block has five or more
// numbers after two words.
bool Atom_Line(std::string_view line) {
  std::array<std::string, 64> words;
  int count = 0;
  Get_Words(line, words, count);
  count = std::min(count, int(words.size()));
  const auto number = [](const std::string& w) {
    char* end = nullptr;
    std::strtod(w.c_str(), &end);
    return end != w.c_str() && *end == '\0';
  };
  if (count < 7 || number(words[0])) return false;
  int numbers = 0;
  for (int k = 2; k < count; ++k) numbers += number(words[std::size_t(k)]) ? 1 : 0;
  return numbers >= 5;
}

// The Shubnikov-group block up to its "Atom" line, read by the magnetic-group library. The
// comment line that heads the atoms may be left out: the block then ends before the first
// atom line.
void Read_Shubnikov_Block(int phase) {
  auto& ph = Phase(phase);
  // The lines kept before the block (the symbol line) end at the last line counted.
  const int first_line = FindFMT_Line_Number + 1 - int(ph.Symmetry_Lines.size());
  int count = 0;
  std::string line;
  for (;;) {
    if (Read_Direct_Line(line) != 0) {
      Add_To_Line_Number(count);
      Append_Error("Error trying to read Shubnikov Group information ");
      return;
    }
    if (Atom_Line(line)) {
      Put_Back_Line(true);
      break;
    }
    ++count;
    if (Index_Of(line, "Atom") > 0) break;
    if (int(ph.Symmetry_Lines.size()) >= Max_Symmetry_Lines) {
      Add_To_Line_Number(count);
      Append_Error(Phase_Message(" Too many lines in the Shubnikov Group block of Phase: ", phase));
      return;
    }
    ph.Symmetry_Lines.push_back(Stored(line));
  }
  ph.N_Symmetry_Lines = int(ph.Symmetry_Lines.size());
  Add_To_Line_Number(count);
  namespace MS = QZTV_Magnetic_Symmetry;
  MS::Clear_Module_Error();
  MS::Read_Magnetic_Group_PCR(ph.Symmetry_Lines, 1, ph.N_Symmetry_Lines, ph.Phase_Magnetic_Group, "PCR", "uvw");
  if (MS::Magnetic_Symmetry_Error_Flag) {
    // The library quotes the line it refuses: named here by its number in the file.
    const std::string_view message = Trim(MS::Magnetic_Symmetry_Error_Message);
    for (int k = 0; k < ph.N_Symmetry_Lines; ++k) {
      const std::string_view text = Trim(ph.Symmetry_Lines[std::size_t(k)]);
      if (!text.empty() && message.size() >= text.size() && message.substr(message.size() - text.size()) == text) {
        Append_Error(message);
        Append_Error(Run_IO::Input_Line_Text(first_line + k));
        return;
      }
    }
    Append_Error(MS::Magnetic_Symmetry_Error_Message);
    return;
  }
  const auto& group = ph.Phase_Magnetic_Group;
  const int c = std::max(1, group.Centre_Code);
  const int l = group.Lattice_Point_Count + group.Anti_Translation_Count;
  ph.Cen = c;
  ph.Lattice_Mult = float(c * l);
  QZTV_Symmetry::Lattice_State.Count = l;
  ph.Lattice_Mult_Sq = (c * l) * (c * l);
  Magnetic_Group_To_SpaceGroup(group, ph.Phase_Space_Group);
  // The cell ties, the hexagonal rotations and the listings follow the Laue class of the
  // group's nuclear part, as they follow a space group's.
  ph.Phase_Laue_Class = QZTV_Symmetry::Laue_Symbol_To_Number(ph.Phase_Space_Group.Laue_Class);
}

}  // namespace

void Read_Space_Group_Lines(int phase) {
  auto& ph = Phase(phase);
  if (ph.More != 0 && (ph.Jdi == 3 || ph.Jdi == 4)) {
    if (!Read_Data_Line("ff3") || !Read_Fields(ph.Max_dst, ph.Max_dst_Angles, ph.BV_Calc_Text)) return;
    Upper_Case_In_Place(ph.BV_Calc_Text);
    if (Trim(ph.BV_Calc_Text) == "BVS") {
      if (!Read_Data_Line("iif") || !Read_Fields(ph.N_cations, ph.N_anions, ph.BV_Tolerance)) return;
      const std::string owner = platform::Format("(A,I0)", " of phase ", phase);
      if (!Count_Within(ph.N_cations, 0, 16, " Bond-valence cations N_cations" + owner) ||
          !Count_Within(ph.N_anions, 0, 16, " Bond-valence anions N_anions" + owner))
        return;
      for (auto* names : {&ph.BV_Cation_Names, &ph.BV_Anion_Names}) {
        const int n = names == &ph.BV_Cation_Names ? ph.N_cations : ph.N_anions;
        if (!Read_Data_Line("4444444444444444")) return;
        std::array<std::string, 16> read;
        platform::Read(PCR_Line, PCR_Format, read);  // names missing at the end stay blank
        for (int k = 0; k < n; ++k) (*names)[std::size_t(k)] = read[std::size_t(k)];
      }
    }
  }

  // Comment lines before the symbol are counted too, so that later reports name their line.
  std::string line;
  int count = 0;
  do {
    if (Read_Direct_Line(line, 512, false) != 0) {
      Add_To_Line_Number(count);
      Append_Error(Phase_Message2("  Error reading the space group symbol of phase ", phase));
      return;
    }
    ++count;
    line = Left_Adjusted(line);
  } while (line[0] == '!');
  ph.Symmetry_Lines.clear();
  ph.N_Symmetry_Lines = 0;
  if (ph.Shubnikov_Flag) ph.Symmetry_Lines.push_back(Stored(line));
  ph.Phase_SpG_Symbol = Columns(line, 1, 20);
  std::string tail = Columns(line, 21, 30);
  // "Magnetic symmetry below" written right after a short symbol, inside its 20 columns: no
  // symbol holds "Mag", so the symbol ends before it and the words mark the magnetic lines as
  // they do from column 21.
  if (const int k = Index_Of(Columns(line, 1, 24), " Mag"); !ph.Shubnikov_Flag && k > 1 && k < 21) {
    ph.Phase_SpG_Symbol = Columns(line, 1, k);
    tail = Columns(line, k + 1, k + 10);
  }
  Add_To_Line_Number(count);
  if (!ph.Shubnikov_Flag) ph.Phase_SpG_Symbol = Clean_Symbol(ph.Phase_SpG_Symbol);

  if (Engine_State::Phase_Kind(ph.Jbt).profile_matching_variable_scale) Check_Symbol_Against_Hkl_File(phase);
  if (Engine_State::Phase_Kind(ph.Jbt).profile_matching_fixed_scale) {
    Job.Ias = 1;
    if (Job.Dum == 0) Job.Dum = 1;
  }
  ph.TimeRev_Flag = 0;
  if ((Engine_State::Phase_Kind(ph.Jbt).crystal_and_magnetic || Engine_State::Phase_Kind(ph.Jbt).modulated || ph.Shubnikov_Flag) && Index_Of(tail, "Mag") > 0)
    ph.TimeRev_Flag = 1;

  QZTV_Symmetry::Init_Err_Symmetry();
  if (ph.Isy == 0) {
    std::string symbol = ph.Phase_SpG_Symbol;
    if (Upper_Case(Columns(symbol, 1, 4)) == "HALL") {
      ph.Symbol_Form = 1;
      ph.Phase_SpG_Symbol = std::string(Trim(Left_Adjusted(Columns(symbol, 5, 20))));
      QZTV_Symmetry::Set_SpaceGroup(ph.Phase_SpG_Symbol, ph.Phase_Space_Group, std::nullopt, std::nullopt, "HAL");
    } else {
      ph.Symbol_Form = 0;
      QZTV_Symmetry::Set_SpaceGroup(std::string(Trim(ph.Phase_SpG_Symbol)), ph.Phase_Space_Group);
    }
    if (Symmetry_Failed(phase)) return;
    ph.Nsym = ph.Phase_Space_Group.Reduced_Count;
    if (ph.Shubnikov_Flag) {
      // The space-group line is kept and written back.
      ph.N_Symmetry_Lines = int(ph.Symmetry_Lines.size());
      return;
    }
    ph.Lattice_Mult_Sq = 1;
    ph.Lattice_Mult = 1.0f;
    Read_Magnetic_Symmetry(phase, ph.Phase_SpG_Symbol, 8);
    return;
  }
  if (ph.Shubnikov_Flag) {
    Read_Shubnikov_Block(phase);
    return;
  }
  ph.Symbol_Form = 2;
  ph.Lattice_Mult_Sq = 1;
  ph.Lattice_Mult = 1.0f;
  Read_Magnetic_Symmetry(phase, ph.Phase_SpG_Symbol, 8);
}

void Magnetic_Group_To_SpaceGroup(const QZTV_Magnetic_Symmetry::Magnetic_Space_Group_Type& group,
                                  QZTV_Symmetry::SpaceGroup_Type& spg) {
  spg = QZTV_Symmetry::SpaceGroup_Type{};
  spg.Number = group.Parent_Group_Number;
  spg.HM_Symbol = group.Parent_Group_Symbol.substr(0, 20);
  spg.Crystal_System = group.Crystal_System;
  spg.Bravais_Symbol = group.Lattice_Type.substr(0, 2);
  spg.Lattice_Letter = group.Lattice_Type.substr(0, 1);
  spg.Bravais_Text = group.Lattice_Type_Symbol;
  spg.Centro_Text = group.Centrosymmetry_Text;
  spg.Setting_Text = std::string(Trim(group.Transform_From_Parent));
  // What the magnetic record does not name is read from its operators: the Laue class of its
  // nuclear part, whether its rotations are those of hexagonal axes, and the unique axis of a
  // monoclinic one (the setting choice of the space-group tables carries it).
  spg.Laue_Class = QZTV_Magnetic_Symmetry::Family_Laue_Class(group);
  const int laue = QZTV_Symmetry::Laue_Symbol_To_Number(spg.Laue_Class);
  spg.Hexagonal_Axes = laue >= 8 && laue <= 12;
  if (const char axis = QZTV_Magnetic_Symmetry::Family_Unique_Axis(group); laue == 2 && axis != ' ')
    spg.Setting_Choice = std::string(1, axis);
  spg.Lattice_Count = group.Lattice_Point_Count + group.Anti_Translation_Count;
  spg.Centring_Vectors.assign(group.Centring_Vectors.begin(), group.Centring_Vectors.end());
  spg.Centring_Vectors.insert(spg.Centring_Vectors.end(), group.Anti_Centring_Vectors.begin(),
                              group.Anti_Centring_Vectors.end());
  spg.Centro_Code = group.Centre_Code;
  spg.Centre = group.Centre_Position;
  spg.Reduced_Count = group.Reduced_Operator_Count;
  spg.Multiplicity = group.General_Multiplicity;
  const std::size_t m = std::min<std::size_t>(std::size_t(std::max(0, spg.Multiplicity)), group.Operators.size());
  spg.Operators.assign(group.Operators.begin(), group.Operators.begin() + std::ptrdiff_t(m));
  for (std::size_t k = 0; k < m && k < group.Operator_Texts.size(); ++k)
    spg.Operator_Texts.push_back(group.Operator_Texts[k].substr(0, 40));
}

void Write_Space_Group_Lines(int unit, int phase) {
  const auto& ph = Phase(phase);
  if (ph.Jdi == 3 || ph.Jdi == 4) {
    platform::Write(unit, "(A)", "! Max_dst(dist) (angles)  Bond-Valence Calc.");
    platform::Write(unit, "(2F12.4,8X,A3)", ph.Max_dst, ph.Max_dst_Angles, Padded(ph.BV_Calc_Text, 3));
    if (Trim(ph.BV_Calc_Text) == "BVS") {
      platform::Write(unit, "(A)", "!  N_cations   N_anions     Tolerance(%) / Name or cations/ and Anions");
      platform::Write(unit, "(2(I8,4X),8X,F8.2)", ph.N_cations, ph.N_anions, ph.BV_Tolerance);
      for (auto [names, n] : {std::pair{&ph.BV_Cation_Names, ph.N_cations}, std::pair{&ph.BV_Anion_Names, ph.N_anions}}) {
        std::vector<std::string> list;
        for (int k = 0; k < std::clamp(n, 0, 16); ++k) list.push_back(Padded((*names)[std::size_t(k)], 4));
        platform::Write(unit, "(16(A,1X))", list);
      }
      platform::Write(unit, "(A)", "!");
    }
  }
  if (ph.Shubnikov_Flag) {
    for (int k = 0; k < ph.N_Symmetry_Lines; ++k) platform::Write(unit, "(A)", Trim(ph.Symmetry_Lines[std::size_t(k)]));
  } else if (ph.TimeRev_Flag != 0) {
    platform::Write(unit, "(A20,A)", Padded(ph.Phase_SpG_Symbol, 20), " Magnetic symmetry below");
  } else if (ph.Symbol_Form == 1) {
    platform::Write(unit, "(A,A20)", "HALL ", Padded(ph.Phase_SpG_Symbol, 20));
  } else {
    platform::Write(unit, "(A)", "!");
    if (std::abs(ph.Jbt) == 1 || Engine_State::Phase_Kind(ph.Jbt).conical_spiral)
      platform::Write(unit, "(A20,'     <--Space group symbol for hkl generation')", Padded(ph.Phase_SpG_Symbol, 20));
    else
      platform::Write(unit, "(A20,'     <--Space group symbol')", Padded(ph.Phase_SpG_Symbol, 20));
  }
  Write_Magnetic_Symmetry(unit, phase);
}

void Read_Phase_Header(int phase, int& nat) {
  if (phase == 1) Begin_Phase_Heads();
  Read_Phase_Name_And_Commands(phase);
  if (FindFMT_Status != 0) return;
  Read_Phase_Flags(phase);
  if (FindFMT_Status != 0) return;
  Repair_Phase_Values(phase, nat);
  if (FindFMT_Status != 0) return;
  Read_Space_Group_Lines(phase);
}

void Write_Phase_Header(int unit, int phase) {
  Write_Phase_Name_And_Commands(unit, phase);
  Write_Phase_Flags(unit, phase);
  Write_Space_Group_Lines(unit, phase);
}

}  // namespace Control_File
