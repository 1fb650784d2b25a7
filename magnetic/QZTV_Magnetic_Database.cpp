// The magnetic group table: module state, location of the table file and its text reader.
//
// The table file holds the magnetic space-group tables of H. T. Stokes and B. J. Campbell (ISO-MAG,
// ISOTROPY Software Suite, iso.byu.edu), compiled from D. B. Litvin, Magnetic Group Tables (IUCr,
// 2013); magnetic/data/README.md says how the shipped copy was made.
#include "magnetic/QZTV_Magnetic_Database.h"
#include "magnetic/QZTV_Magnetic_Database_Internal.h"

#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/system.h"
#include "platform/units.h"

#include <charconv>
#include <cstdint>
#include <span>

namespace QZTV_Magnetic_Database {

// Finds the magnetic group table, reads it and holds it for the library. One set of templates
// reads both the text file and the binary form, since Step_Reader and Byte_Source offer the same
// calls: Begin_Step, Int, Text and Where. A bad value is thrown as Read_Failure and turned into
// the module's error flag and message by the outer functions. Read_Magnetic_Database fills a local
// table and installs it after the last group, so a failed read leaves the table in memory as it
// was.
Magnetic_Database_Type Magnetic_Database;
bool Magnetic_Database_Allocated = false;
bool Magnetic_Database_Error_Flag = false;
std::string Magnetic_Database_Error_Message;

// The flag alone is not enough: Allocate_Magnetic_Database sets it while the group list may still
// be empty.
bool Magnetic_Database_Loaded() {
  return Magnetic_Database_Allocated && int(Magnetic_Database.Groups.size()) == Magnetic_Group_Count;
}

void Allocate_Magnetic_Database() { Magnetic_Database_Allocated = true; }

// Assigning a fresh value drops the groups along with everything else; the error flag and message
// are left alone.
void Deallocate_Magnetic_Database() {
  if (!Magnetic_Database_Allocated) return;
  Magnetic_Database = Magnetic_Database_Type{};
  Magnetic_Database_Allocated = false;
}

namespace detail {

// Longer messages are cut to Database_Message_Length, so the end of a message with a long path can
// be lost.
void Set_Error(std::string_view message) {
  Magnetic_Database_Error_Flag = true;
  Magnetic_Database_Error_Message.assign(message.substr(0, std::min(message.size(), Database_Message_Length)));
}

void Clear_Error() {
  Magnetic_Database_Error_Flag = false;
  Magnetic_Database_Error_Message.clear();
}

// Cuts to the width first and trims afterwards, so "P1  x" at width 4 gives "P1".
std::string Cut(std::string_view text, std::size_t width) {
  return std::string(QZTV_Strings::Trim(text.substr(0, std::min(text.size(), width))));
}

void Install_Table(Magnetic_Database_Type&& table) {
  Magnetic_Database = std::move(table);
  Magnetic_Database_Allocated = true;
}

// Space groups 143 to 167 are trigonal and 168 to 194 hexagonal; both use the hexagonal point
// operators. The number parts must therefore be read before the descriptions that depend on this
// answer.
bool Is_Hexagonal_Family(const Magnetic_Group_Entry& g) {
  return g.BNS_Number_Parts[0] >= 143 && g.BNS_Number_Parts[0] <= 194;
}

}  // namespace detail

namespace {

using detail::Cut;

// The default folder of the table: the project's data folder, fixed by the build.
#ifdef HELVORIN_MAGNETIC_DATA_DIR
constexpr std::string_view Default_Data_Dir = HELVORIN_MAGNETIC_DATA_DIR;
#else
// Without a folder from the build, Magnetic_Database_File returns an empty path unless HELVORIN is
// set.
constexpr std::string_view Default_Data_Dir = "";
#endif

constexpr std::string_view Table_File_Name = "magnetic_data.txt";

using detail::Read_Failure;

// Free-format values of the table file: every step starts on a new line, its values may run
// over lines, and what follows its last value on its line is skipped.  Values are separated by
// blanks or one comma; texts may be quoted with ' or " (the quote doubled inside).
class Step_Reader {
 public:
  // The unit must already be open; the reader never closes it, so that stays with the caller.
  explicit Step_Reader(int unit) : unit_(unit) {}

  std::string Where() const { return platform::Format("(A,I0)", ", line ", line_number_); }

  // Drops whatever is left of the current line, so the calls must match the layout of the file
  // exactly: one too many loses a line of values. A blank line does no harm, as token() passes
  // over it.
  void Begin_Step() {
    next_line();
  }

  int Int() {
    const std::string tok = token();
    const char* first = tok.data();
    const char* last = tok.data() + tok.size();
    // std::from_chars takes a minus sign but not a plus, so "+3" has its sign removed here.
    if (first != last && *first == '+') ++first;
    int value = 0;
    auto [ptr, ec] = std::from_chars(first, last, value);
    // Rejects overflow through ec and a partly numeric word such as "12a" through ptr.
    if (ec != std::errc() || ptr != last || first == last)
      throw Read_Failure{"\"" + tok + "\" is not an integer"};
    return value;
  }

  std::string Text(std::size_t width) { return Cut(token(), width); }

 private:
  void next_line() {
    const int ios = platform::Read_Line(unit_, line_);
    if (ios == platform::IOSTAT_END) throw Read_Failure{"end of file"};
    if (ios != 0) throw Read_Failure{"read error"};
    // Counted after a successful read, so an end-of-file message names the last line that was
    // there.
    ++line_number_;
    pos_ = 0;
  }

  std::string token() {
    for (;;) {
      while (pos_ < line_.size() && (line_[pos_] == ' ' || line_[pos_] == '\t')) ++pos_;
      if (pos_ < line_.size()) break;
      // A value list may go on over line ends, and empty lines are passed the same way.
      next_line();
    }
    std::string tok;
    const char c = line_[pos_];
    // The comma after a value is consumed with that value, so one found here means an empty place,
    // as between the commas of "1,,2".
    if (c == ',') throw Read_Failure{"missing value"};
    if (c == '\'' || c == '"') {
      ++pos_;
      for (;;) {
        // A quoted text must close on its own line; it is not continued on the next.
        if (pos_ >= line_.size()) throw Read_Failure{"unbalanced quote"};
        if (line_[pos_] == c) {
          // A doubled quote stands for one: 'a''b' gives a'b.
          if (pos_ + 1 < line_.size() && line_[pos_ + 1] == c) {
            tok += c;
            pos_ += 2;
            continue;
          }
          ++pos_;
          break;
        }
        tok += line_[pos_++];
      }
    } else {
      while (pos_ < line_.size() && line_[pos_] != ' ' && line_[pos_] != '\t' && line_[pos_] != ',')
        tok += line_[pos_++];
    }
    // One comma after the value belongs to it.
    while (pos_ < line_.size() && (line_[pos_] == ' ' || line_[pos_] == '\t')) ++pos_;
    // Taken here so that "5 , 7" reads as two values and the comma is not mistaken for a missing
    // one.
    if (pos_ < line_.size() && line_[pos_] == ',') ++pos_;
    return tok;
  }

  int unit_;
  std::string line_;
  std::size_t pos_ = 0;
  int line_number_ = 0;
};

// Byte source of the binary form: the same values in the same order, int32 little-endian and
// texts at their widths; steps have no line structure.
class Byte_Source {
 public:
  explicit Byte_Source(std::span<const std::uint8_t> bytes) { in_.bytes = bytes; }
  std::string Where() const { return platform::Format("(A,I0)", ", byte ", (long long)(in_.pos)); }
  void Begin_Step() {}
  int Int() {
    const int v = in_.get_int();
    // The byte reader reports a short input by a flag; throwing at once keeps the value from being
    // used.
    if (in_.failed) throw Read_Failure{"end of file"};
    return v;
  }
  std::string Text(std::size_t width) {
    const std::string t = in_.get_text(int(width));
    if (in_.failed) throw Read_Failure{"end of file"};
    return Cut(t, width);
  }

 private:
  platform::Byte_Reader in_;
};

// Nine integers in column order (1,1), (2,1), (3,1), (1,2), ... into m[row][column].
template <class Source>
Mat3I read_matrix(Source& in) {
  Mat3I m{};
  // Columns run in the outer loop, so the second value goes to m[1][0] and the fourth to m[0][1].
  for (int col = 0; col < 3; ++col)
    for (int row = 0; row < 3; ++row) m[row][col] = in.Int();
  return m;
}

template <class Source>
int read_count(Source& in, int capacity, const char* what) {
  const int n = in.Int();
  // Checked before the callers resize their lists: a negative count converted to std::size_t would
  // ask for an enormous size. Zero is accepted.
  if (n < 0 || n > capacity)
    throw Read_Failure{platform::Format("(A,A,I0,A,I0)", what, " count ", n, " outside 0 to ", capacity)};
  return n;
}

template <class Source>
int read_denominator(Source& in) {
  const int d = in.Int();
  if (d == 0) throw Read_Failure{"zero denominator"};
  return d;
}

// The entry numbers are checked in the text file only: the binary form has always been read
// without looking at them.
template <class Source, std::size_t N>
void read_point_operators(Source& in, std::array<std::string, N>& names, std::array<std::string, N>& texts,
                          std::array<Mat3I, N>& matrices, const char* numbering_message, bool check_numbers) {
  for (std::size_t k = 1; k <= N; ++k) {
    in.Begin_Step();
    // The number is read before check_numbers is looked at, so it is consumed in both forms and
    // the following values stay in step.
    if (in.Int() != int(k) && check_numbers) throw Read_Failure{numbering_message, true};
    names[k - 1] = in.Text(Point_Name_Length);
    texts[k - 1] = in.Text(Point_Text_Length);
    matrices[k - 1] = read_matrix(in);
  }
}

template <class Source>
void read_description(Source& in, const Magnetic_Group_Entry& group, Magnetic_Description_Entry& d) {
  // The two families have point tables of different length, and op.Point is a number from 1 into
  // the one chosen here.
  const int points = detail::Is_Hexagonal_Family(group) ? Hex_Point_Count : Nonhex_Point_Count;
  in.Begin_Step();
  d.Operators.resize(std::size_t(read_count(in, Max_Magnetic_Operators, "operator")));
  // All operators share this one step, unlike the site positions below, which begin one each. The
  // step is taken even when the count is zero, so the text file needs a line for it.
  in.Begin_Step();
  for (auto& op : d.Operators) {
    op.Point = in.Int();
    if (op.Point < 1 || op.Point > points)
      throw Read_Failure{platform::Format("(A,I0,A)", "point operator ", op.Point, " outside its table")};
    for (int& t : op.Translation) t = in.Int();
    op.Denominator = read_denominator(in);
    op.Time_Inversion = in.Int();
  }
  in.Begin_Step();
  d.Lattice_Vectors.resize(std::size_t(read_count(in, Max_Lattice_Vectors, "lattice vector")));
  in.Begin_Step();
  for (auto& v : d.Lattice_Vectors) {
    for (int& t : v.Vector) t = in.Int();
    v.Denominator = read_denominator(in);
  }
  in.Begin_Step();
  d.Wyckoff_Sites.resize(std::size_t(read_count(in, Max_Wyckoff_Sites, "Wyckoff site")));
  for (auto& site : d.Wyckoff_Sites) {
    in.Begin_Step();
    site.Positions.resize(std::size_t(read_count(in, Max_Site_Positions, "position")));
    site.Multiplicity = in.Int();
    const std::string letter = in.Text(1);
    // Text() trims, so a blank letter arrives as an empty string and is put back as a blank.
    site.Letter = letter.empty() ? ' ' : letter[0];
    for (auto& p : site.Positions) {
      in.Begin_Step();
      for (int& t : p.Translation) t = in.Int();
      p.Denominator = read_denominator(in);
      p.Matrix = read_matrix(in);
      p.Moment_Matrix = read_matrix(in);
    }
  }
}

template <class Source>
void read_table(Source& in, Magnetic_Database_Type& table, int& group_number, bool check_numbers) {
  read_point_operators(in, table.Nonhex_Point_Names, table.Nonhex_Point_Texts, table.Nonhex_Point_Matrices,
                       "Error in numbering of nonhexagonal point operators", check_numbers);
  read_point_operators(in, table.Hex_Point_Names, table.Hex_Point_Texts, table.Hex_Point_Matrices,
                       "Error in numbering of hexagonal point operators", check_numbers);
  table.Groups.resize(std::size_t(Magnetic_Group_Count));
  // The caller's variable is the loop counter, so after a throw it still tells which group was
  // being read.
  for (group_number = 1; group_number <= Magnetic_Group_Count; ++group_number) {
    Magnetic_Group_Entry& g = table.Groups[std::size_t(group_number - 1)];
    in.Begin_Step();
    for (int& v : g.BNS_Number_Parts) v = in.Int();
    g.BNS_Number_Text = in.Text(Number_Text_Width);
    g.BNS_Symbol = in.Text(Symbol_Width);
    for (int& v : g.OG_Number_Parts) v = in.Int();
    g.OG_Number_Text = in.Text(Number_Text_Width);
    g.OG_Symbol = in.Text(Symbol_Width);
    in.Begin_Step();
    g.Group_Type = in.Int();
    if (g.Group_Type < 1 || g.Group_Type > 4)
      throw Read_Failure{platform::Format("(A,I0)", "magnetic group type ", g.Group_Type)};
    // Types 1 to 3 have no transformation or OG description in the table, and those members keep
    // their defaults.
    if (g.Group_Type == 4) {
      in.Begin_Step();
      g.BNS_To_OG_Matrix = read_matrix(in);
      for (int& v : g.BNS_To_OG_Shift) v = in.Int();
      g.BNS_To_OG_Shift_Denominator = read_denominator(in);
    }
    read_description(in, g, g.BNS);
    if (g.Group_Type == 4) read_description(in, g, g.OG);
  }
  // The loop leaves the counter one past the last group; 0 means that no group is being read, as
  // during the point operators.
  group_number = 0;
}

}  // namespace

std::string Magnetic_Database_File() {
  const std::string value(QZTV_Strings::Trim(platform::Get_Environment("HELVORIN")));
  if (!value.empty()) {
    std::string path = value;
    // Both "/opt/q" and "/opt/q/" give "/opt/q/Docs/magnetic_data.txt".
    if (path.back() != '/') path += '/';
    return path + "Docs/" + std::string(Table_File_Name);
  }
  if (Default_Data_Dir.empty()) return {};
  return std::string(Default_Data_Dir) + "/" + std::string(Table_File_Name);
}

void Read_Magnetic_Database() {
  detail::Clear_Error();
  const std::string path = Magnetic_Database_File();
  // With the variable set, a missing file is left to the open below, whose message names the path;
  // the message about the variable would mislead there.
  const bool named = !QZTV_Strings::Trim(platform::Get_Environment("HELVORIN")).empty();
  if (!named && (path.empty() || !platform::File_Exists(path))) {
    detail::Set_Error(
        " => The HELVORIN environment variable is not defined! \r\n"
        "    This is needed for localizing the data base: magnetic_data.txt\r\n"
        "    that should be within the %HELVORIN%/Docs directory");
    return;
  }
  const int unit = platform::Get_Free_Unit_Number();
  platform::Open_Options opt;
  opt.status = platform::File_Status::Old;
  opt.action = platform::File_Action::Read;
  if (unit < 0 || platform::Open_Unit(unit, path, opt) != 0) {
    detail::Set_Error("     Error opening the data base: " + path);
    return;
  }
  Magnetic_Database_Type table;
  Step_Reader in(unit);
  int group_number = 0;
  try {
    read_table(in, table, group_number, true);
  } catch (const Read_Failure& failure) {
    platform::Close_Unit(unit);
    // Where() uses the reader's own line count, so it still works with the unit closed.
    detail::Set_Read_Error(path, in.Where(), group_number, failure);
    return;
  }
  platform::Close_Unit(unit);
  detail::Install_Table(std::move(table));
}

namespace detail {

void Set_Read_Error(const std::string& path, const std::string& where, int group_number,
                    const Read_Failure& failure) {
  // A numbering message stands by itself, without path, place or group.
  if (failure.numbering) {
    Set_Error(failure.what);
    return;
  }
  std::string place = where;
  if (group_number > 0) place += platform::Format("(A,I0)", ", group ", group_number);
  Set_Error("     Error reading the data base: " + path + place + ": " + failure.what);
}

// On failure the caller's table may be partly filled and should not be installed. A success
// neither installs the table nor clears an earlier error; both are left to the caller.
bool Read_Table_Bytes(std::span<const std::uint8_t> bytes, const std::string& path, Magnetic_Database_Type& table) {
  Byte_Source in(bytes);
  int group_number = 0;
  try {
    read_table(in, table, group_number, false);
  } catch (const Read_Failure& failure) {
    Set_Read_Error(path, in.Where(), group_number, failure);
    return false;
  }
  return true;
}

}  // namespace detail

}  // namespace QZTV_Magnetic_Database
