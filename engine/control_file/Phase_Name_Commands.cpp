// The phase-name line and the COMMANDS block of a phase, read and written.
#include "engine/control_file/Control_File.h"
#include "engine/control_file/Control_File_Text.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "scattering/QZTV_Element_Tables.h"
#include "symmetry/QZTV_Symmetry_Settings.h"

namespace Control_File {

using namespace QZTV_Strings;
using Engine_State::Job;
using Engine_State::Magnetic_Domain_Sets;
using Engine_State::Phase;

namespace {

// Reads and writes the head of a phase: its name line and the optional block from COMMANDS to END.
// Begin_Phase_Heads has to run before the first phase is read, and phases are then read in
// ascending order, since each one looks back at the names and domain sets of those before it.
// Every command line is applied as it is read and its text kept in the phase record, up to
// Max_Command_Lines. The writer puts these texts back, with the current populations filled into
// the domain lines. Lines are read directly, so the code adds them to the line number itself.
inline constexpr int Max_Command_Lines = 20;
inline constexpr int Command_Width = 132;

// The cell content: pairs of a 2-character element text and a number of atoms, from column 8
// of the raw line.  A text that does not read leaves the table as it was and is no error.
void Read_Content(const std::string& raw, int phase) {
  std::string text = Columns(raw, 8, Command_Width);
  std::string format;
  const int line_number = FindFMT_Line_Number;  // checking a text is no line of the file
  FindFMT(0, text, "2i2i2i2i2i2i2i2i2i2i2i2i2i2i2i2i", format);
  FindFMT_Line_Number = line_number;
  // The values go to local arrays first, so a text that fails halfway changes nothing in Job.
  std::array<std::string, 16> symbols;
  std::array<int, 16> numbers{};
  bool ok = FindFMT_Status == 0;
  if (ok) {
    platform::In_List items;
    for (int k = 0; k < 16; ++k) {
      platform::detail::add_target(items, symbols[std::size_t(k)]);
      platform::detail::add_target(items, numbers[std::size_t(k)]);
    }
    ok = platform::Read_Text_List(text, format, items) == 0;
  }
  if (!ok) {
    // The status is shared with the readers of the file, which would take a value left here for a
    // failure of their own.
    FindFMT_Status = 0;
    FindFMT_Report = {};
    return;
  }
  for (int k = 0; k < 16; ++k) {
    Job.Content_Symbol[std::size_t(k)] = symbols[std::size_t(k)];
    Job.Content_Number[std::size_t(k)] = numbers[std::size_t(k)];
  }
  // Counting stops at the first zero: numbers 2, 4, 0, 8 give a count of 2, and the fourth pair is
  // not looked up. With a zero in front Content_Count keeps its earlier value.
  int count = 0;
  while (count < 16 && numbers[std::size_t(count)] != 0) ++count;
  if (count > 0) Job.Content_Count = count;
  for (int k = 0; k < Job.Content_Count; ++k) {
    std::string& symbol = Job.Content_Symbol[std::size_t(k)];
    int z = Job.Content_Z[std::size_t(k)];
    QZTV_Element_Tables::Element_Symbol_From_Label(symbol, symbol, z);
    Job.Content_Z[std::size_t(k)] = z;
  }
  // The table itself lies in Job and is shared, so a CONTENT line of a later phase replaces it;
  // the phase gets only this flag.
  Phase(phase).Content_Given = true;
}

// One MAGDOM or MAGDOMT line of domain set s, the n-th domain of the phase.
bool Read_Domain(const std::string& up, int phase, int s, int& n) {
  // Tested before n is raised, so that the index n - 1 used below stays inside the tables of the
  // set.
  if (n >= Engine_State::Max_Magnetic_Domains) {
    Report_Error({Phase_Message(" Too many magnetic domains (at most 24) in Phase: ", phase)});
    return false;
  }
  ++n;
  auto& set = Magnetic_Domain_Sets(s);
  Phase(phase).Domain_Set_Index = s;
  set.N_Dom = n;
  // The flag holds for the whole set, even if one line alone carries the word.
  if (Index_Of(up, "TWIN") > 0) set.Twin = true;
  const int m = Index_Of(up, "MAGDOM");
  const int p = Index_Of(up, ":");
  const std::string population_error = Phase_Message(" Error reading population of magnetic domains. Phase: ", phase);
  if (p == 0) {
    Report_Error({population_error});
    return false;
  }
  const std::size_t d = std::size_t(n - 1);
  // The text starts after the keyword and one blank. With the keyword in column 1, MAGDOM has its
  // operator from column 8 and MAGDOMT from column 9, in both cases up to the colon and at most 30
  // characters.
  if (Index_Of(up, "MAGDOMT") == 0) {
    std::string text = Columns(up, m + 7, p - 1).substr(0, 30);
    float v = 0.0f;
    QZTV_Symmetry::Read_Magnetic_Rotation_Text(text, set.Dom_Matrix[d], v);
    set.Dom_Translation[d] = {0.0f, 0.0f, 0.0f};
    if (v > 0.001f) set.Chirality = true;
  } else {
    set.With_Translation = true;
    std::string text = Columns(up, m + 8, p - 1).substr(0, 30);
    QZTV_Symmetry::Read_Symop_Text(text, 1, set.Dom_Matrix[d], set.Dom_Translation[d]);
  }
  const std::string rest = Columns(up, p + 1, Command_Width);
  int ios;
  // Chirality has to be settled by the operator before this point, as it decides whether two
  // numbers or four follow the colon. Once set, it also holds for the later lines of the set.
  if (set.Chirality)
    ios = platform::List_Read(rest, set.Pop_Value[d][0], set.Pop_Value[d][1], set.Pop_Mult[d][0], set.Pop_Mult[d][1]);
  else
    ios = platform::List_Read(rest, set.Pop_Value[d][0], set.Pop_Mult[d][0]);
  if (ios != 0) {
    Report_Error({population_error});
    return false;
  }
  return true;
}

// The commands of one line, in their order of precedence; false on an error.
bool Apply_Command(const std::string& raw, const std::string& up, int phase, int s, int& n) {
  auto& ph = Phase(phase);
  // Takes the raw line because its columns are counted from the true start of the line, while up
  // has been shifted left. CONTENT and NN_GRID do not end the search for further keywords.
  if (Index_Of(up, "CONTENT") > 0) Read_Content(raw, phase);
  if (const int k = Index_Of(up, "NN_GRID"); k > 0) {
    if (platform::List_Read(Columns(up, k + 8, Command_Width), ph.Density_Grid[0], ph.Density_Grid[1],
                            ph.Density_Grid[2]) != 0) {
      Report_Error({Phase_Message(" Error reading the grid for density map in phase number: ", phase)});
      return false;
    }
  }
  static constexpr std::array<std::string_view, 3> layers = {"LAYER_A", "LAYER_B", "LAYER_C"};
  for (int axis = 1; axis <= 3; ++axis) {
    if (const int k = Index_Of(up, layers[std::size_t(axis - 1)]); k > 0) {
      ph.Layer_Axis = axis;
      if (platform::List_Read(Columns(up, k + 7, Command_Width), ph.Layer_Order) != 0) {
        Report_Error({Phase_Message(" Error reading the order of the supercell in layered structure. Phase: ", phase)});
        return false;
      }
      // A layer command ends the line here: the keywords below are not looked for, and the first
      // axis found wins.
      return true;
    }
  }
  if (Index_Of(up, "MAG_MERGE") > 0) {
    ph.Mag_Merge = true;
  } else if (Index_Of(up, "EFF_MOMENT") > 0) {
    ph.Eff_Moment = true;
  } else if (Index_Of(up, "SAVE_MAG_STRF") > 0) {
    ph.Save_Mag_Strf = true;
  } else if (Index_Of(up, "MAG_ONLY") > 0) {
    // The same flag can be raised from the phase-name line.
    ph.Mag_Only = true;
  } else if (Index_Of(up, "MAGDOM") > 0 && s <= 3) {
    // With three sets in use, the domain line of a further phase is kept as text only and raises
    // no error.
    return Read_Domain(up, phase, s, n);
  }
  return true;
}

}  // namespace

void Begin_Phase_Heads() {
  Phase.for_all([](Engine_State::Phase_Record& r) { r.Domain_Set_Index = 0; });
  // A full reset is needed because Read_Domain sets Twin, Chirality and With_Translation to true
  // and does not clear them.
  for (int n = 1; n <= Engine_Limits::NPHT; ++n) Magnetic_Domain_Sets(n) = Engine_State::Magnetic_Domain_Set{};
  Job.Total_Ireps = 0;
}

void Read_Phase_Name_And_Commands(int phase) {
  auto& ph = Phase(phase);
  // The domain set of the phase follows the set of the last earlier phase with domains.
  int s = 1;
  for (int j = 1; j < phase; ++j)
    if (Phase(j).Domain_Set_Index > 0) s = Phase(j).Domain_Set_Index + 1;
  int n = 0;

  int count = 0;
  std::string name;
  // Comment lines before the name are passed over; a blank line is not, and gives an empty name.
  do {
    if (Read_Direct_Line(name, 164) != 0) {
      Add_To_Line_Number(count);
      Report_Error({Phase_Message(" Error reading the phase name in PCR file. Phase: ", phase)});
      return;
    }
    ++count;
  } while (name[0] == '!');
  Add_To_Line_Number(count);
  ph.Phase_Name = std::string(Trim(name));
  // Listings, summaries and the files of other programs tell phases apart by their names.
  for (int j = 1; j < phase; ++j) {
    // A repeated name is only warned about and reading goes on; the first earlier phase that
    // matches is the one named.
    if (Phase(j).Phase_Name != ph.Phase_Name) continue;
    Run_IO::Write_Screen_Line(platform::Format("(A,I0,A,I0,A)", " => Warning! Phase ", phase, " has the name of phase ", j, ", \"" +
                                               ph.Phase_Name + "\": give each phase a name of its own"));
    Run_IO::Write_Control_File_Place(FindFMT_Line_Number);
    break;
  }
  if (Index_Of(Left_Adjusted(Upper_Case(name)).substr(0, Command_Width), "MAG_ONLY") > 0) ph.Mag_Only = true;

  count = 0;
  std::string raw, up;
  auto read_command = [&]() {
    if (Read_Direct_Line(raw, Command_Width) != 0) {
      Add_To_Line_Number(count);
      Report_Error({Phase_Message(" Error reading the command lines of Phase: ", phase)});
      return false;
    }
    ++count;
    up = Left_Adjusted(Upper_Case(raw));
    return true;
  };
  do {
    if (!read_command()) return;
  } while (up[0] == '!' || up[0] == '#');
  // A phase without commands has its first data line here. It is put back and left out of the
  // count: two comments and a data line make count 3, of which 2 are added.
  if (up.compare(0, 8, "COMMANDS") != 0) {
    Put_Back_Line(true);
    Add_To_Line_Number(count - 1);
    return;
  }
  int nc = 0;
  for (;;) {
    if (!read_command()) return;
    // Three letters are compared, so both END and the END COMMANDS of the writer close the block.
    if (up.compare(0, 3, "END") == 0) break;
    ++nc;
    // Lines beyond the twentieth are still read, applied and counted, so that the error after the
    // loop comes once the whole block has been passed.
    if (nc <= Max_Command_Lines) ph.Phase_Command_Lines[std::size_t(nc - 1)] = std::string(Trim(raw));
    if (!Apply_Command(raw, up, phase, s, n)) {
      Add_To_Line_Number(count);
      return;
    }
  }
  Add_To_Line_Number(count);
  if (nc > Max_Command_Lines) {
    Report_Error({platform::Format("(2(A,I3))", " Too many command lines for Phase: ", phase, " # limited to: ",
                                   Max_Command_Lines)});
    return;
  }
  // Stored only after the limit was checked, so the count does not exceed the lines kept.
  ph.Phase_Command_Count = nc;
}

void Write_Phase_Name_And_Commands(int unit, int phase) {
  auto& ph = Phase(phase);
  // Starts with an exclamation mark, as do the lines written before the name, so the reader skips
  // them on the next run.
  const std::string separator = "!" + std::string(79, '-');
  platform::Write(unit, "(A)", separator);
  for (int p = 1; p <= Run_Dimensions::NPATT; ++p) {
    const auto& pp = Engine_State::Phase_Pattern(phase, p);
    if (Engine_State::Pattern(p).Pattern_Flag != 0 && pp.Phase_Contrib != 0)
      platform::Write(unit, "(A,I3,A,I3,A,F8.2)", "!  Data for PHASE number: ", phase,
                      "  ==> Current R_Bragg for Pattern#", p, ": ", pp.R_Bragg);
  }
  platform::Write(unit, "(A)", separator);
  platform::Write(unit, "(A)", Trim(ph.Phase_Name));
  platform::Write(unit, "(A)", "!");
  if (ph.Phase_Command_Count <= 0) return;
  platform::Write(unit, "(A)", "COMMANDS");
  const int s = ph.Domain_Set_Index;
  Engine_State::Magnetic_Domain_Set* set = s > 0 ? &Magnetic_Domain_Sets(s) : nullptr;
  // This changes the set in memory as well as the text written. In a chiral set of three domains
  // the second multiplier of the third is cleared and its first one is kept.
  if (set != nullptr && set->N_Dom > 0) {
    // The population that closes the list is fixed by the others.
    set->Pop_Mult[std::size_t(set->N_Dom - 1)][set->Chirality ? 1 : 0] = 0.0f;
  }
  // Counts domain lines, not commands: the first MAGDOM line belongs to domain 1 wherever it
  // stands in the block, which holds because the lines are kept in reading order.
  int j = 0;
  for (int k = 0; k < std::min(ph.Phase_Command_Count, Max_Command_Lines); ++k) {
    std::string& line = ph.Phase_Command_Lines[std::size_t(k)];
    const int p = Index_Of(line, ":");
    if (set != nullptr && Index_Of(Upper_Case(line), "MAGDOM") > 0 && p > 0 && j < set->N_Dom) {
      const std::size_t d = std::size_t(j++);
      const std::string word = set->Twin ? "TWIN" : "    ";
      const std::string values =
          set->Chirality ? platform::Format("(2F10.5,2F8.2,4X,A)", set->Pop_Value[d][0], set->Pop_Value[d][1],
                                            set->Pop_Mult[d][0], set->Pop_Mult[d][1], word)
                         : platform::Format("(F10.5,F8.2,4X,A)", set->Pop_Value[d][0], set->Pop_Mult[d][0], word);
      // The position p counts from 1, so the operator and its colon are kept and everything after
      // them is replaced. The line is a reference, so the stored command changes too.
      line = line.substr(0, std::size_t(p)) + values;
      line = std::string(Trim(line));
    }
    platform::Write(unit, "(A)", Trim(line));
  }
  platform::Write(unit, "(A)", "END COMMANDS");
}

}  // namespace Control_File
