// The KXQ reader: phases, cell, space group, atoms and their displacement tensors, and the
// item readers that read one keyword each.
#include "formats/QZTV_Structure_Files.h"

#include "formats/QZTV_Structure_Files_Internal.h"
#include "numerics/QZTV_Strings.h"

#include <algorithm>
#include <cmath>

namespace QZTV_Structure_Files {

using detail::Begins_With;
using detail::Fail;
using detail::Find_Keyword_Line;
using detail::Left_Adjusted;
using detail::Place;
using detail::Place_Range;
using QZTV_Strings::Strings_Error_Flag;

namespace {

// Below this size a charge or an occupation counts as not given.
constexpr float Tiny = 1.0e-5f;

// Cuts first and trims afterwards, so a cut that falls just after a blank leaves no blank at the
// end.
std::string Cut_Kxq_Field(std::string_view text, std::size_t length) {
  return std::string(QZTV_Strings::Trim(text.substr(0, std::min(text.size(), length))));
}

// Exactly `length` characters, cut or blank-filled; callers may index any column up to that
// length.
std::string Pad(std::string_view text, std::size_t length) {
  std::string s(text.substr(0, std::min(text.size(), length)));
  s.resize(length, ' ');
  return s;
}

// "Fe" for Fe3+, FE3+ and Fe; "O " for O2- and O-2.
std::string Chemical_Symbol_Of_Species(std::string_view species) {
  std::string s(2, ' ');
  if (species.empty()) return s;
  s[0] = QZTV_Strings::Upper_Case(species.substr(0, 1))[0];
  // A digit or a sign in second place belongs to the charge, so the symbol has one letter and the
  // blank stays. Any other character is taken in lower case, which turns "FE" into "Fe".
  if (species.size() > 1 && std::string_view("0123456789+-").find(species[1]) == std::string_view::npos)
    s[1] = QZTV_Strings::Lower_Case(species.substr(1, 1))[0];
  return s;
}

// The charge that a species such as Fe3+, Fe+3, O2- or O-2 names; 0 when it names none.
float Charge_Of_Species(std::string_view species) {
  // Five columns at least, so the fixed column numbers below exist even for a short species.
  const std::string s = Pad(species, 5);
  auto integer_of = [&](int from, int to) -> int {  // columns from..to, counted from 1
    const std::string field(QZTV_Strings::Strip(std::string_view(s).substr(std::size_t(from - 1), std::size_t(to - from + 1))));
    if (field.empty()) return 0;
    int v = 0;
    for (char c : field) {
      // One character that is no digit voids the whole field; a blank field also counts as 0.
      if (c < '0' || c > '9') return 0;
      v = 10 * v + (c - '0');
    }
    return v;
  };
  auto is_digit = [&](int col) { return s[std::size_t(col - 1)] >= '0' && s[std::size_t(col - 1)] <= '9'; };
  for (const char sign : {'+', '-'}) {
    const auto pos = s.find(sign);
    if (pos == std::string::npos) continue;
    const int p = int(pos) + 1;
    int q = 0;
    // The sign's column tells where the digits are. "O-2" has it in column 2 and reads columns 3
    // to 5; "O2-" and "Fe+3" both have it in column 3, and a digit in column 2 separates them;
    // "Fe3+" has it in column 4 and reads column 3. The results are -2, -2, 3 and 3.
    if (p == 2) q = integer_of(3, 5);
    else if (p == 3) q = is_digit(2) ? integer_of(2, 2) : integer_of(4, 4);
    else if (p == 4) q = integer_of(3, 3);
    return float(sign == '+' ? q : -q);
  }
  return 0.0f;
}

// The text after "spgr" (or the alternative key), else after "spaceg"; blank when neither.
std::string Symbol_Text(std::span<const std::string> lines, int first, int last, std::string_view key) {
  detail::Keyword_Line k = Find_Keyword_Line(lines, first, last, key);
  // The fallback also applies when the first keyword is there but nothing follows it.
  if (QZTV_Strings::Len_Trim(k.rest) == 0) k = Find_Keyword_Line(lines, first, last, "spaceg");
  return Cut_Kxq_Field(k.rest, 20);
}

// Reads the atom lines of first..last (with their tensor lines) into room entries of out;
// returns the number stored.  The first failure of an atom or tensor line is the one
// reported; later lines are still read.
int Read_Atom_Lines(std::span<const std::string> lines, int first, int last, int n, std::span<Atom_Entry_Type> out,
                    bool& overflow) {
  overflow = false;
  bool failed = false;
  std::string first_message;
  int stored = 0;
  for (int i = first; i <= last; ++i) {
    const std::string_view line = Left_Adjusted(lines[std::size_t(i - 1)]);
    if (!Begins_With(line, "ATOM")) continue;
    Atom_Entry_Type atom;
    // KXQ_Atom_Line cuts words off the text it is given, so it works on a copy.
    std::string work(line);
    KXQ_Atom_Line(work, atom);
    int bad_line = Structure_Files_Error ? i : 0;
    // lines[i] is line i + 1, the one after the atom. The limit is n and not last, so an atom on
    // the last line of the range still gets its tensor. Only the line directly after the atom is
    // looked at.
    if (bad_line == 0 && i < n) {
      const std::string_view next = Left_Adjusted(lines[std::size_t(i)]);
      for (const std::string_view kind : {"u_ij", "b_ij", "beta"}) {
        if (!Begins_With(next, kind)) continue;
        KXQ_Aniso_Line(next, atom, kind);
        if (Structure_Files_Error) bad_line = i + 1;
        break;
      }
    }
    // The next KXQ_Atom_Line call clears the error state, so the first message is kept aside here.
    // An atom with a bad line is not stored, and the atoms after it move up one place.
    if (bad_line > 0) {
      if (!failed) first_message = Structure_Files_Error_Message + Place(bad_line);
      failed = true;
      continue;
    }
    // Running out of room stops the read at once, and this message replaces any failure noted
    // earlier.
    if (std::size_t(stored) >= out.size()) {
      overflow = true;
      Fail(" More atom lines than the atom list holds", Place(i));
      return stored;
    }
    out[std::size_t(stored++)] = atom;
  }
  // The state now reflects only the last line read; it is cleared and the first failure, if there
  // was one, is put back.
  Init_Err_Structure_Files();
  if (failed) {
    Structure_Files_Error = true;
    Structure_Files_Error_Message = first_message;
  }
  return stored;
}

// Builds the group from "gen" lines (as generators) or else "symm" lines (the whole list).
// False with the error state set when there are neither or too many.
bool Group_From_Operator_Lines(std::span<const std::string> lines, int first, int last, SpaceGroup_Type& spg) {
  std::vector<std::string> gen, symm;
  for (int i = first; i <= last; ++i) {
    const std::string_view line = Left_Adjusted(lines[std::size_t(i - 1)]);
    const bool is_gen = Begins_With(line, "gen"), is_symm = Begins_With(line, "symm");
    if (!is_gen && !is_symm) continue;
    auto& list = is_gen ? gen : symm;
    // The limit holds for each of the two lists separately.
    if (list.size() >= std::size_t(Max_Operator_Lines)) {
      Fail(" More than 192 operator lines (gen or symm)", Place(i));
      return false;
    }
    // The keyword and one separator, then the operator.
    const std::size_t from = is_gen ? 4 : 5;
    // A line with the keyword alone adds a blank operator. "gen x,y,z" gives "x,y,z" from offset
    // 4.
    const std::string_view text = line.size() > from ? line.substr(from) : std::string_view();
    list.push_back(Cut_Kxq_Field(QZTV_Strings::Lower_Case(Left_Adjusted(text)), 40));
  }
  const bool use_gen = !gen.empty();
  const auto& texts = use_gen ? gen : symm;
  // Returns without a message, so the caller can tell "no operator lines" from "too many", for
  // which the error state is set.
  if (texts.empty()) return false;
  // A single "gen" line makes the "symm" lines ignored. True is returned even when the symmetry
  // module rejects the operators; the caller has to look at Symmetry_Error.
  QZTV_Symmetry::Set_SpaceGroup(" ", spg, std::span<const std::string>(texts), int(texts.size()),
                                use_gen ? "gen" : "fix");
  return true;
}

}  // namespace

// Reads keyword, label, species and then up to seven values in fixed order: x, y, z, Biso,
// occupation, moment, charge. Three are required, and those left out keep what Init_Atom set. Line
// is consumed word by word, so its content is changed on return. Failure messages carry no place,
// which Read_Atom_Lines adds.
void KXQ_Atom_Line(std::string& Line, Atom_Entry_Type& Atom) {
  Init_Err_Structure_Files();
  QZTV_Atoms::Init_Atom(Atom);
  const auto hash = Line.find('#');
  // Left-adjusted: the writer puts a blank after "#", which must not pile up over rewrites.
  if (hash != std::string::npos) Atom.Info = Cut_Kxq_Field(Left_Adjusted(std::string_view(Line).substr(hash + 1)), 40);
  std::string word;
  QZTV_Strings::Cut_First_Word(Line, word);
  // The whole word must match here, while Read_Atom_Lines tests only the beginning: a line
  // starting with "ATOM1" gets this far and is then reported as an error.
  if (QZTV_Strings::Upper_Case(word) != "ATOM") {
    Fail(" Error reading the ATOM keyword", "");
    return;
  }
  QZTV_Strings::Cut_First_Word(Line, word);
  Atom.Label = Cut_Kxq_Field(word, 5);
  QZTV_Strings::Cut_First_Word(Line, word);
  const std::string species = Cut_Kxq_Field(word, 5);
  Atom.Chem_Symbol = std::string(QZTV_Strings::Trim(Chemical_Symbol_Of_Species(species)));
  Atom.Scatt_Symbol = Cut_Kxq_Field(species, 4);
  std::array<float, 10> v{}, s{};
  int n = 0;
  QZTV_Strings::Get_Numbers_Sigma(Line, v, s, n);
  if (n == 0) {
    Fail("Error reading parameters of atom:" + Pad(Atom.Label, 20), "");
    return;
  }
  if (n < 3) {
    Fail("Error reading Coordinates of atom:" + Pad(Atom.Label, 20), "");
    return;
  }
  Atom.X = {v[0], v[1], v[2]};
  Atom.X_Sigma = {s[0], s[1], s[2]};
  if (n > 3) {
    Atom.Biso = v[3];
    Atom.Biso_Sigma = s[3];
  }
  if (n > 4) {
    Atom.Occ = v[4];
    Atom.Occ_Sigma = s[4];
  }
  if (n > 5) Atom.Moment = v[5];
  if (n > 6) Atom.Charge = v[6];
  // A charge written on the line wins; the species is used only when that charge is missing or
  // practically zero. "Fe3+" without a charge value gives 3.
  if (std::fabs(Atom.Charge) < Tiny) Atom.Charge = Charge_Of_Species(species);
}

// Stores the six tensor values in the convention named by Kind, without converting them;
// Read_KXQ_File turns them into beta once the cell is known. Thermal_Type becomes "aniso" only
// after six values were read, and that mark is what selects the atom for conversion.
void KXQ_Aniso_Line(std::string_view Line, Atom_Entry_Type& Atom, std::string_view Kind) {
  Init_Err_Structure_Files();
  Atom.Aniso_Kind = std::string(Kind);
  std::string work(Line);
  std::string word;
  QZTV_Strings::Cut_First_Word(work, word);
  std::array<float, 6> v{}, s{};
  int n = 0;
  QZTV_Strings::Get_Numbers_Sigma(work, v, s, n);
  if (n != 6) {
    Fail("  Error reading the anisotropic thermal parameters of atom:" + Pad(Atom.Label, 20), "");
    return;
  }
  Atom.Aniso = v;
  Atom.Aniso_Sigma = s;
  Atom.Thermal_Type = "aniso";
}

namespace detail {

bool KXQ_Phase_Range(std::span<const std::string> Lines, int n, int Phase, int& First, int& Last) {
  // Phase k runs from its own "phase_" line to the next one (included).
  std::array<int, Max_Phase_Lines + 1> start{};
  // Entries without a "phase_" line of their own point to the last line, which gives the last
  // phase its end. Entry 0 is not used.
  start.fill(n);
  start[1] = 1;
  int found = 0;
  for (int i = 1; i <= n; ++i) {
    if (!Begins_With(Lines[std::size_t(i - 1)], "phase_")) continue;
    // Tested before the store below, which would otherwise write past the end of the array.
    if (found == Max_Phase_Lines) {
      Fail(" More than 21 phase_ lines", Place(i));
      return false;
    }
    start[std::size_t(++found)] = i;
  }
  if (Phase < 1 || Phase > Max_Phase) {
    Fail(" The phase number " + std::to_string(Phase) + " is outside 1 to 20", Place_Range(1, n));
    return false;
  }
  // With "phase_" lines at 3 and 40 in a file of 90 lines, phase 1 is 3 to 40 and phase 2 is 40 to
  // 90. A phase number within the limit but beyond those in the file gets only the last line, 90
  // to 90.
  First = start[std::size_t(Phase)];
  Last = start[std::size_t(Phase + 1)];
  return true;
}

}  // namespace detail

// Reads in a fixed order: phase range, job block, cell, space group, atoms. The atoms come last
// because multiplicities need the group and tensor conversion needs the cell. The first stage that
// fails ends the read with the error state set, and what earlier stages filled stays. A phase
// without atom lines is no error.
void Read_KXQ_File(std::span<const std::string> Lines, int n, Cell_Type& Cell, SpaceGroup_Type& SpG,
                   Atom_Set_Type& Atoms, std::optional<std::string_view> Frame, std::optional<int> Phase,
                   Job_Description_Type* Job) {
  if (Job) *Job = Job_Description_Type{};
  Atoms = Atom_Set_Type{};
  SpG = SpaceGroup_Type{};
  n = std::clamp(n, 0, int(Lines.size()));
  Init_Err_Structure_Files();

  int first = 0, last = 0;
  if (!detail::KXQ_Phase_Range(Lines, n, Phase.value_or(1), first, last)) return;

  if (Job) Read_Job_Description(Lines, first, last, *Job);

  KXQ_Cell_Line_Frame(Lines, first, last, Cell, Frame.value_or("A"));
  if (Structure_Files_Error) return;

  // Space group: a symbol, else the "gen" lines, else the "symm" lines.
  Init_Err_Structure_Files();
  const std::string symbol = Symbol_Text(Lines, first, last, "spgr");
  if (!symbol.empty()) {
    QZTV_Symmetry::Set_SpaceGroup(symbol, SpG);
  } else if (!Group_From_Operator_Lines(Lines, first, last, SpG)) {
    if (!Structure_Files_Error) Fail(" Problems reading the Space Group symbol/number", Place_Range(first, last));
    return;
  }
  // A group the symmetry module rejects would give every atom a wrong multiplicity and
  // occupancy: it ends the read.
  if (QZTV_Symmetry::Symmetry_Error) {
    Fail(" Problems reading the Space Group symbol/number -> " +
             std::string(QZTV_Strings::Strip(QZTV_Symmetry::Symmetry_Error_Message)),
         Place_Range(first, last));
    return;
  }

  int count = 0;
  // Counts by the same keyword test that Read_Atom_Lines uses, so the list has room for each atom
  // line of the range.
  for (int i = first; i <= last; ++i)
    if (Begins_With(Lines[std::size_t(i - 1)], "atom")) ++count;
  if (count == 0) return;
  QZTV_Atoms::Allocate_Atom_List(count, Atoms);
  bool overflow = false;
  const int stored = Read_Atom_Lines(Lines, first, last, n, Atoms.Atom, overflow);
  // Drops the entries reserved for atom lines that failed.
  Atoms.Atom.resize(std::size_t(stored));
  Atoms.N_Atoms = stored;
  // After a failed line the good atoms stay in the list, but without multiplicities and with their
  // tensors as read.
  if (Structure_Files_Error || stored == 0) return;

  const float general = float(SpG.Multiplicity);
  for (Atom_Entry_Type& atom : Atoms.Atom) {
    atom.Mult = QZTV_Symmetry::Position_Multiplicity(atom.X, SpG);
    // An occupation that is practically zero is replaced by that of a full site, the site
    // multiplicity over the general one: 4 in a group of 192 gives 4/192 = 0.0208.
    if (atom.Occ < Tiny && general > 0.0f) atom.Occ = float(atom.Mult) / general;
    if (atom.Thermal_Type != "aniso") continue;
    // The conversions are linear, so the deviations go through them as the values do.
    if (atom.Aniso_Kind == "u_ij") {
      atom.Aniso = QZTV_Cell_Metrics::U_To_Beta(atom.Aniso, Cell);
      atom.Aniso_Sigma = QZTV_Cell_Metrics::U_To_Beta(atom.Aniso_Sigma, Cell);
    } else if (atom.Aniso_Kind == "b_ij") {
      atom.Aniso = QZTV_Cell_Metrics::B_To_Beta(atom.Aniso, Cell);
      atom.Aniso_Sigma = QZTV_Cell_Metrics::B_To_Beta(atom.Aniso_Sigma, Cell);
    }
    atom.Aniso_Kind = "beta";
  }
}

// ---------------------------------------------------------------------------------------
// Item readers
// ---------------------------------------------------------------------------------------

void KXQ_Cell_Line(std::span<const std::string> Lines, int First, int Last, Cell_Type& Cell) {
  KXQ_Cell_Line_Frame(Lines, First, Last, Cell, "A");
}

// Needs exactly six numbers: three lengths, then three angles, each with an optional deviation.
// The buffer holds 30, so a seventh number is noticed and rejected. On failure Cell is left as it
// was.
void KXQ_Cell_Line_Frame(std::span<const std::string> Lines, int First, int Last, Cell_Type& Cell,
                         std::optional<std::string_view> Frame) {
  Init_Err_Structure_Files();
  const detail::Keyword_Line k = Find_Keyword_Line(Lines, First, Last, "cell");
  std::array<float, 30> v{}, s{};
  int n = 0;
  if (k.index > 0) QZTV_Strings::Get_Numbers_Sigma(k.rest, v, s, n);
  if (n != 6) {
    // Names the cell line when there is one, else the range that was searched.
    Fail(" Bad Cell Parameters...", k.index > 0 ? Place(k.index) : Place_Range(First, Last));
    return;
  }
  const Vec3 lengths{v[0], v[1], v[2]}, angles{v[3], v[4], v[5]};
  const Vec3 ls{s[0], s[1], s[2]}, as{s[3], s[4], s[5]};
  QZTV_Cell_Metrics::Set_Cell_Record(lengths, angles, Cell, Frame, &ls, &as);
}

// Gives the six plain numbers without building a cell record. Values are all 0 after a failure, so
// nothing from an earlier call remains.
void KXQ_Cell_Values(std::span<const std::string> Lines, int First, int Last, std::array<float, 6>& Values) {
  Init_Err_Structure_Files();
  Values.fill(0.0f);
  detail::Keyword_Line k;
  std::array<float, 30> v{};
  const int n = detail::Keyword_Numbers(Lines, First, Last, "cell", v, k);
  if (n != 6 || Strings_Error_Flag) {
    Fail(" Bad Cell Parameters...", k.index > 0 ? Place(k.index) : Place_Range(First, Last));
    return;
  }
  std::copy_n(v.begin(), 6, Values.begin());
}

// Returns only the text of the symbol, at most 20 characters, and does not check it against the
// symmetry module. With Subgroup the key is "subg"; either way "spaceg" is the second choice.
void KXQ_Spacegroup_Line(std::span<const std::string> Lines, int First, int Last, std::string& Symbol,
                         bool Subgroup) {
  Init_Err_Structure_Files();
  Symbol = Symbol_Text(Lines, First, Last, Subgroup ? "subg" : "spgr");
  if (Symbol.empty()) Fail(" Problems reading the Space Group symbol/number", Place_Range(First, Last));
}

// Accepts two forms: twelve numbers, or a setting text that the string module turns into matrix
// and origin. Lines beginning with "#" are passed over.
void KXQ_Transform_Line(std::span<const std::string> Lines, int First, int Last, Mat3& Matrix, Vec3& Origin) {
  Init_Err_Structure_Files();
  Matrix = Mat3{};
  Origin = Vec3{};
  detail::Keyword_Line k;
  std::array<float, 30> v{};
  const int n = detail::Keyword_Numbers(Lines, First, Last, "trans", v, k, '#');
  if (n == 12 && !Strings_Error_Flag) {
    // The first nine numbers fill the matrix row by row, so v[5] goes to the second row, third
    // column; the last three are the origin.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) Matrix[std::size_t(r)][std::size_t(c)] = v[std::size_t(3 * r + c)];
    Origin = {v[9], v[10], v[11]};
    return;
  }
  const std::string text(QZTV_Strings::Trim(k.rest));
  // Empty both when the keyword is absent and when nothing follows it; the place reported tells
  // which.
  if (text.empty()) {
    Fail(" Bad matrix/origin setting...", k.index > 0 ? Place(k.index) : Place_Range(First, Last));
    return;
  }
  QZTV_Strings::Setting_Text_To_Matrix(text, Matrix, Origin);
  if (Strings_Error_Flag)
    Fail(" Bad matrix/origin setting in string: " + text + " -> " +
             std::string(QZTV_Strings::Trim(QZTV_Strings::Strings_Error_Message)),
         Place(k.index));
}

void KXQ_Wave_Line(std::span<const std::string> Lines, int First, int Last, float& Lambda1, float& Lambda2,
                   float& Ratio) {
  Init_Err_Structure_Files();
  detail::Keyword_Line k;
  std::array<float, 30> v{};
  const int n = detail::Keyword_Numbers(Lines, First, Last, "wave", v, k);
  // The defaults are set after the search and stay when no number is found; a missing "wave" line
  // is not an error here.
  Lambda1 = Lambda2 = 1.54056f;
  Ratio = 0.0f;
  if (n == 1) {
    Lambda1 = Lambda2 = v[0];
  } else if (n == 2) {
    Lambda1 = v[0];
    Lambda2 = v[1];
    // Two wavelengths without a ratio get 0.5; a third number replaces it.
    Ratio = 0.5f;
  } else if (n >= 3) {
    Lambda1 = v[0];
    Lambda2 = v[1];
    Ratio = v[2];
  }
}

void KXQ_Sintl_Range_Line(std::span<const std::string> Lines, int First, int Last, float& Stl_Min,
                          float& Stl_Max) {
  Init_Err_Structure_Files();
  detail::Keyword_Line k;
  std::array<float, 30> v{};
  const int n = detail::Keyword_Numbers(Lines, First, Last, "rngsl", v, k);
  Stl_Min = 0.0f;
  Stl_Max = 1.0f;
  // A single number is the upper limit, with 0 as the lower: "rngsl 0.6" gives 0 to 0.6.
  if (n == 1) {
    Stl_Max = v[0];
  } else if (n >= 2) {
    Stl_Min = v[0];
    Stl_Max = v[1];
  }
}

// The caller must size Atoms.Atom beforehand, since its length is the room available and further
// atom lines are an error. N_Atoms tells how many entries were filled; the list is not shortened.
// Multiplicities are not computed, and tensors stay in the convention they were written in.
void KXQ_Atom_Block(std::span<const std::string> Lines, int First, int Last, Atom_Set_Type& Atoms) {
  Init_Err_Structure_Files();
  First = std::max(First, 1);
  Last = std::min(Last, int(Lines.size()));
  bool overflow = false;
  Atoms.N_Atoms = Read_Atom_Lines(Lines, First, Last, int(Lines.size()), Atoms.Atom, overflow);
}

}  // namespace QZTV_Structure_Files
