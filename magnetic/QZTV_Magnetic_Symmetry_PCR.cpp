// The magnetic group of a control-file phase: either named (symbol, setting and parent lines,
// built from the magnetic group table) or listed operator by operator with the centring and
// anti-centring vectors, from which the whole operator list is generated.
#include "magnetic/QZTV_Magnetic_Symmetry.h"
#include "magnetic/QZTV_Magnetic_Symmetry_Internal.h"

#include "numerics/QZTV_Math_3D.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"
#include "symmetry/QZTV_Symmetry_Settings.h"

namespace QZTV_Magnetic_Symmetry {

namespace {

using QZTV_Symmetry::Mat3I;
using detail::Cut;

// Fills one magnetic group record from the lines of a control-file phase. Read_Magnetic_Group_PCR
// resets the record and the module error, picks a form from the mode or from marks found in the
// lines, and hands a Phase_Lines view to the reader of that form. The named form gathers texts for
// Set_Magnetic_Space_Group. The listed form reads counts, vectors and operators in that order,
// because the counts size the tables and the vectors move the reading position, and then generates
// the remaining operators. Failures go through Set_Module_Error and an early return, so the record
// may then be partly filled.
constexpr std::size_t Line_Width = 132;

std::string left_justified(std::string_view t) {
  const std::size_t a = t.find_first_not_of(' ');
  return a == std::string_view::npos ? std::string() : std::string(QZTV_Strings::Trim(t.substr(a)));
}

// The characters of columns [from, to] (counted from 1) of a line; empty when the range lies
// past the line's end or ends before it starts.
std::string columns(std::string_view line, std::size_t from, std::size_t to) {
  // The end column is clipped to the line, so a caller may pass one past the end. On a line of 10
  // characters, columns 8 to 20 give the last three.
  if (from < 1 || to < from || from > line.size()) return {};
  return std::string(line.substr(from - 1, std::min(to, line.size()) - from + 1));
}

// Column (from 1) of the first occurrence of the key, 0 when absent.
std::size_t position(std::string_view line, std::string_view key) {
  const std::size_t p = line.find(key);
  return p == std::string_view::npos ? 0 : p + 1;
}

bool contains(std::string_view line, std::string_view key) { return line.find(key) != std::string_view::npos; }

// The rest of the line after the key, left-justified.
std::string after(std::string_view line, std::string_view key) {
  const std::size_t p = line.find(key);
  return p == std::string_view::npos ? std::string() : left_justified(line.substr(p + key.size()));
}

// The text after column `from` (from 1) up to the character before "<--", or empty without it.
std::string up_to_arrow(std::string_view line, std::size_t from) {
  const std::size_t arrow = position(line, "<--");
  // The arrow's own column is left out: with "<--" at column 40 and from = 23 the result is
  // columns 23 to 39, inner and outer blanks included.
  return arrow == 0 ? std::string() : columns(line, from, arrow - 1);
}

// The rotation is written with a zero translation, so the text holds axis terms alone before the
// letters are changed to the moment notation.
std::string moment_text_of(const Mat3I& moment_rotation, bool magnetic_cif) {
  return Cut(Magnetic_Symop_Text(QZTV_Symmetry::Symop_To_Text(moment_rotation, Vec3{}), magnetic_cif),
             Operator_Text_Length);
}

// A window on the caller's lines, numbered from 1. It holds a span and copies no text up front, so
// the lines must outlive it.
class Phase_Lines {
 public:
  Phase_Lines(std::span<const std::string> lines, int first, int last) : lines_(lines), first_(first), last_(last) {}
  int first() const { return first_; }
  // The end is clipped to the lines that exist, so loops up to last() stay inside the span even
  // when the caller's range is too long.
  int last() const { return std::min(last_, int(lines_.size())); }
  // Line i (from 1), left-justified and cut to the width the control file allows.
  std::string operator()(int i) const {
    // A number outside the range gives an empty string, which lets the readers look one line ahead
    // before they test for the end.
    if (i < 1 || i > last()) return {};
    const std::string t = left_justified(lines_[std::size_t(i - 1)]);
    return Cut(t, Line_Width);
  }

 private:
  std::span<const std::string> lines_;
  int first_, last_;
};

// Takes the four lines by position from the first one: symbol, transformation to standard, parent
// group, transformation from parent. The first two must be there, or the module error is set; the
// last two are optional and just add to the parent text.
void read_database_form(const Phase_Lines& lines, Magnetic_Space_Group_Type& group) {
  const int first = lines.first();
  const std::string line1 = lines(first);
  if (!contains(line1, "Magnetic Space")) {
    Set_Module_Error(" The Magnetic Space Group symbol is not provided in the PCR file! ");
    return;
  }
  // The symbol ends at the first blank. One exists, since the phrase tested above contains a blank
  // itself.
  const std::string symbol = line1.substr(0, line1.find(' '));
  const std::string line2 = first + 1 <= lines.last() ? lines(first + 1) : std::string();
  if (!contains(line2, "Transform to standard:")) {
    Set_Module_Error(" The transformation to standard is needed even if it is: a,b,c;0,0,0 ");
    return;
  }
  // The keyword fills columns 1 to 22.
  std::string setting;
  if (contains(line2, "<--")) {
    setting = left_justified(up_to_arrow(line2, 23));
  } else {
    // Without an arrow the setting is a single word, cut at the first blank; with an arrow it may
    // contain blanks.
    const std::string rest = left_justified(columns(line2, 23, line2.size()));
    setting = rest.substr(0, rest.find(' '));
  }
  std::string parent;
  const std::string line3 = first + 2 <= lines.last() ? lines(first + 2) : std::string();
  const std::size_t it = position(line3, "IT_number:");
  // The keyword is 19 characters long and must open the line, so the symbol starts at column 20.
  // "IT_number:" has 10, so the number starts at it + 10 and is taken up to the arrow.
  if (line3.compare(0, 19, "Parent space group:") == 0 && it != 0)
    parent = left_justified(columns(line3, 20, it - 1)) + " " + up_to_arrow(line3, it + 10);
  const std::string line4 = first + 3 <= lines.last() ? lines(first + 3) : std::string();
  if (line4.compare(0, 22, "Transform from Parent:") == 0)
    parent = std::string(QZTV_Strings::Trim(parent)) + "  " + up_to_arrow(line4, 23);
  std::optional<std::string_view> parent_arg;
  // An empty parent is passed as no parent at all. The view points into the local string, which
  // lives until the call below returns.
  if (!QZTV_Strings::Trim(parent).empty()) parent_arg = parent;
  Set_Magnetic_Space_Group(symbol, setting, group, parent_arg, std::nullopt, std::nullopt, true);
}

// Searches forward from `current` for the keyword line and reads one vector from each line
// directly below it, filling the slots from first_slot to the end. The size of `vectors` thus sets
// how many lines are read. On success `current` is left on the line after the last vector, where
// the next search begins; on failure it is unchanged.
bool read_vectors(const Phase_Lines& lines, int& current, std::string_view keyword, const char* missing,
                  std::vector<Vec3>& vectors, std::size_t first_slot) {
  int i = current;
  while (i <= lines.last() && !contains(lines(i), keyword)) ++i;
  if (i > lines.last()) {
    Set_Module_Error(missing);
    return false;
  }
  for (std::size_t k = first_slot; k < vectors.size(); ++k) {
    ++i;
    const std::string line = lines(i);
    Vec3 v{};
    if (i > lines.last() || platform::List_Read(line, v[0], v[1], v[2]) != 0) {
      Set_Module_Error(" Error reading a vector in line: " + line);
      return false;
    }
    vectors[k] = v;
  }
  current = i + 1;
  return true;
}

// The part of an operator line before its comment.
std::string without_comment(const std::string& line) {
  const std::size_t bang = line.find('!');
  return bang == std::string::npos || bang == 0 ? line : line.substr(0, bang);
}

// Reads the header, the counts, the vectors and the listed operators, then expands the list. The
// listed operators take the first places of the tables and the generated ones follow, so a table
// index below `operators` is a line of the file.
void read_explicit_form(const Phase_Lines& lines, Magnetic_Space_Group_Type& group, bool notation_given) {
  const int first = lines.first();
  const std::string line1 = lines(first);
  if (!contains(line1, "Magnetic Space")) {
    Set_Module_Error(" The Magnetic Space Group symbol is not provided in the PCR file! ");
    return;
  }
  const std::size_t m = position(line1, "number:");
  const std::size_t s = position(line1, "Magnetic Space");
  // Positions count from 1 and 0 means absent, so the tests on m and s also keep the unsigned
  // subtractions from wrapping round to a huge column. The number text starts after the 7
  // characters of the keyword and stops 4 columns before the start of the phrase: with m = 10 and
  // s = 30 it is columns 17 to 26.
  group.BNS_Symbol_Text = m > 1 ? Cut(columns(line1, 1, m - 1), Symbol_Text_Length) : std::string();
  group.BNS_Number_Text =
      m > 0 && s > 4 ? Cut(left_justified(columns(line1, m + 7, s - 4)), Number_Text_Length) : std::string();

  int operators = 0, centre = 0, centrings = 0, anti = 0;
  int current = 0;
  // The header lines may come in any order, but they have to stand before the "N_Clat" line,
  // because the loop ends there.
  for (int i = first + 1; i <= lines.last(); ++i) {
    const std::string line = lines(i);
    if (contains(line, "Transform to standard:"))
      group.Transform_To_Standard = Cut(after(line, "Transform to standard:"), Transformation_Text_Length);
    if (contains(line, "Parent Space Group:")) {
      if (contains(line, "IT_number:")) {
        const std::size_t a = line.find("Parent Space Group:") + 19, b = line.find("IT_number:");
        // The symbol is what lies between the two keywords. If the number comes first on the line,
        // b is not above a and the symbol is left empty, which avoids a negative length.
        group.Parent_Group_Symbol = b > a ? Cut(left_justified(line.substr(a, b - a)), Parent_Symbol_Length) : "";
        int number = 0;
        if (platform::List_Read(after(line, "IT_number:"), number) != 0) number = 0;
        group.Parent_Group_Number = number;
      } else {
        group.Parent_Group_Symbol = Cut(after(line, "Parent Space Group:"), Parent_Symbol_Length);
      }
    }
    if (contains(line, "Transform from Parent:"))
      group.Transform_From_Parent = Cut(after(line, "Transform from Parent:"), Transformation_Text_Length);
    if (contains(line, "N_Clat")) {
      // The four counts stand on the line below the keyword, in the order operators, centre,
      // centring, anti-centring. Negative counts are refused here because they are turned into
      // unsigned table sizes further down.
      const std::string counts = lines(i + 1);
      if (i + 1 > lines.last() || platform::List_Read(counts, operators, centre, centrings, anti) != 0 ||
          operators < 0 || centre < 0 || centrings < 0 || anti < 0) {
        Set_Module_Error(" Error reading the numbers of operators and vectors in line: " +
                         (i + 1 > lines.last() ? line : counts));
        return;
      }
      // No magnetic group has more than 48 operators, a centre, 3 centring and 4 anti-centring
      // vectors: larger counts would size the operator tables from an overflowing product.
      if (operators > 384 || centre > 2 || centrings > 63 || anti > 64) {
        Set_Module_Error(" The numbers of operators and vectors are beyond any magnetic group (at most 384 operators, "
                         "centre 2, 63 centring and 64 anti-centring vectors) in line: " + counts);
        return;
      }
      current = i + 2;
      break;
    }
  }
  // `current` is still 0 when no "N_Clat" line was found, as a found one sets it to at least 2
  // lines further on.
  if (current == 0 || operators == 0) {
    Set_Module_Error(" The number of symmetry operators is not provided in the PCR file! ");
    return;
  }

  // The count includes the zero translation, which stays in slot 0 of the centring vectors. The
  // file lists the others, so they are read from slot 1, while the anti-centring vectors have no
  // such entry and start at slot 0.
  group.Lattice_Point_Count = centrings + 1;
  group.Centring_Vectors.assign(std::size_t(group.Lattice_Point_Count), Vec3{});
  if (anti > 0) {
    group.Anti_Centring_Vectors.assign(std::size_t(anti), Vec3{});
    group.Anti_Translation_Count = anti;
    group.Group_Type = 4;
  }
  group.Centre_Code = centre >= 2 ? centre : 1;
  group.Reduced_Operator_Count = operators;
  // The size of the finished list. With 4 operators, centre 2, one centring and two anti-centring
  // vectors it is 2 * 4 * (2 + 2) = 32. The limits above keep it at or below 2 * 384 * (64 + 64) =
  // 98304. The tables get their full size now, so references into them stay valid while copies are
  // appended.
  group.General_Multiplicity = group.Centre_Code * operators * (group.Lattice_Point_Count + group.Anti_Translation_Count);
  const std::size_t total = std::size_t(group.General_Multiplicity);
  group.Operators.assign(total, {});
  group.Moment_Operators.assign(total, {});
  group.Operator_Texts.assign(total, {});
  group.Moment_Operator_Texts.assign(total, {});

  // The centring block is read before the anti-centring one because both calls move the same
  // `current` forward; the operator lines are then expected from where the last block ended.
  if (centrings > 0 && !read_vectors(lines, current, "Centring vectors",
                                     " 'Centring vectors' line is not provided in the PCR file! ",
                                     group.Centring_Vectors, 1))
    return;
  if (anti > 0 && !read_vectors(lines, current, "Anti-Centring vectors",
                                " 'Anti-Centring vectors' line is not provided in the PCR file! ",
                                group.Anti_Centring_Vectors, 0))
    return;

  // The operator lines: the first one fixes the layout of all.
  int layout = 0;
  bool moments = false, uvw = false, cif = false;
  int k = 0;
  for (int i = current; i <= lines.last() && k < operators; ++i) {
    const std::string full = lines(i);
    // Comment lines do not count towards the operators. A blank line is not skipped here and goes
    // on to the word count.
    if (!full.empty() && full[0] == '!') continue;
    const std::string line = without_comment(full);
    std::array<std::string, 10> words;
    int nw = 0;
    QZTV_Strings::Get_Words(line, words, nw);
    if (layout == 0) {
      if (nw < 2 || nw > 4) {
        Set_Module_Error(" Error in Shubnikov operator: " + full);
        return;
      }
      // The number of words chooses how a line is read: 2 for an operator with the time inversion
      // as its last comma field, 3 for an operator and a moment text, 4 for these plus the time
      // inversion. The first word is not used.
      layout = nw;
      uvw = contains(line, "u") || contains(line, "U");
      moments = uvw || contains(line, "mx") || contains(line, "MX");
      // The "mx" notation for the output texts is taken from the first operator line, unless the
      // caller passed a notation; just its presence counts, not its value.
      cif = (contains(line, "mx") || contains(line, "MX")) && !notation_given;
    }
    // Every line carries what its layout reads: a free first word and layout - 1 words.
    if (nw < layout || nw > 4) {
      Set_Module_Error(" Error in Shubnikov operator: " + full);
      return;
    }
    std::string op_text, mom_text;
    int time_inversion = 1;
    auto read_time_inversion = [&](std::string_view text) {
      if (platform::List_Read(text, time_inversion) != 0) {
        Set_Module_Error(" Error reading the time inversion in line: " + full);
        return false;
      }
      // A sign: any other number would scale the moments it turns (and a large one overflow them).
      if (time_inversion != 1 && time_inversion != -1) {
        Set_Module_Error(platform::Format("(A,I0,A)", " The time inversion ", time_inversion, " is neither +1 nor -1 in line: ") + full);
        return false;
      }
      return true;
    };
    if (layout == 2) {
      // The last comma divides operator and sign: "x,y,z,-1" gives "x,y,z" and -1.
      const std::size_t comma = words[1].rfind(',');
      op_text = comma == std::string::npos ? words[1] : words[1].substr(0, comma);
      if (!read_time_inversion(comma == std::string::npos ? std::string_view() : std::string_view(words[1]).substr(comma + 1)))
        return;
    } else {
      op_text = words[1];
      mom_text = words[2];
      if (layout == 4 && !read_time_inversion(words[3])) return;
    }
    auto& op = group.Operators[std::size_t(k)];
    QZTV_Symmetry::Read_Symop_Text(op_text, 1, op.Rotation, op.Translation);
    Mat3I moment{};
    if (!moments) {
      // Without a moment text the matrix is built for an axial vector, as time inversion times
      // determinant times rotation. For the mirror x,-y,z with +1 the determinant is -1, and the
      // diagonal 1,-1,1 becomes -1,1,-1: the moment along the mirror normal is kept and the others
      // are reversed.
      const int d = QZTV_Math_3D::Determinant_3x3_I(op.Rotation);
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) moment[r][c] = time_inversion * d * op.Rotation[r][c];
    } else {
      std::string t = mom_text;
      if (!uvw) {
        // Brings the CIF notation to the u,v,w letters that the reader below is given: "mx,-my,mz"
        // becomes "u,-v,w" once the blanks left by the letter m are removed.
        for (char& ch : t) {
          if (ch == 'm' || ch == 'M') ch = ' ';
          else if (ch == 'x' || ch == 'X') ch = 'u';
          else if (ch == 'y' || ch == 'Y') ch = 'v';
          else if (ch == 'z' || ch == 'Z') ch = 'w';
        }
        t = QZTV_Strings::Remove_Blanks(t);
      }
      int unused = 0;
      QZTV_Symmetry::Read_Magnetic_Rotation_Text(t + ",0.0", moment, unused);
    }
    auto& mop = group.Moment_Operators[std::size_t(k)];
    mop.Rotation = moment;
    int implied = 1;
    const std::string text =
        QZTV_Symmetry::Get_Shubnikov_Operator_Text(op.Rotation, moment, op.Translation, cif, &implied);
    // Phase takes the value returned through `implied` for this pair of matrices, not the sign
    // read from the line. The generated copies inherit it.
    mop.Phase = float(implied);
    std::string unused_op;
    detail::Split_Shubnikov_Text(text, cif, unused_op, group.Moment_Operator_Texts[std::size_t(k)]);
    group.Operator_Texts[std::size_t(k)] = Cut(op_text, Operator_Text_Length);
    group.Magnetic_CIF_Texts = cif;
    ++k;
  }
  // Checked before the expansion, which would otherwise copy default entries as if they were
  // operators.
  if (k < operators) {
    Set_Module_Error(platform::Format("(A,I0,A,I0,A)", " Only ", k, " of the ", operators,
                                      " Shubnikov operators are given in the PCR file! "));
    return;
  }

  // The inversion partners, then the centring and the anti-centring copies.
  std::size_t next = std::size_t(operators);
  // Writes the next free entry from a given rotation and translation, and takes the moment part
  // from entry `from`. Time reversal changes the sign of both the moment matrix and Phase.
  // Translations are reduced here, whereas those of the listed operators stay as they were read.
  // The moment text uses the notation flag set while the operators were read.
  auto append = [&](std::size_t from, const Mat3I& rotation, const Vec3& translation, bool time_reversed) {
    auto& op = group.Operators[next];
    op.Rotation = rotation;
    op.Translation = QZTV_Math_General::Modulo_Lat(translation);
    auto& mop = group.Moment_Operators[next];
    mop = group.Moment_Operators[from];
    if (time_reversed) {
      for (auto& row : mop.Rotation)
        for (int& v : row) v = -v;
      mop.Phase = -mop.Phase;
    }
    group.Operator_Texts[next] = Cut(QZTV_Symmetry::Symop_To_Text(op.Rotation, op.Translation), Operator_Text_Length);
    group.Moment_Operator_Texts[next] = moment_text_of(mop.Rotation, group.Magnetic_CIF_Texts);
    ++next;
  };
  if (group.Centre_Code == 2)
    for (std::size_t j = 0; j < std::size_t(operators); ++j) {
      const auto& op = group.Operators[j];
      Mat3I minus{};
      Vec3 t{};
      for (int r = 0; r < 3; ++r) {
        t[r] = -op.Translation[r];
        for (int c = 0; c < 3; ++c) minus[r][c] = -op.Rotation[r][c];
      }
      // The moment matrix is copied unchanged, because inversion leaves an axial vector alone:
      // determinant times rotation is the same for R and -R. A translation of 1/2 becomes -1/2 and
      // is reduced to 1/2.
      append(j, minus, t, false);
    }
  // The centring and anti-centring loops both start from these first entries alone, so no
  // combination is produced twice over. With base = 8, one centring and two anti-centring vectors,
  // entries 8 to 15 are the centred copies and 16 to 31 the time-reversed ones, which fills the
  // total exactly.
  const std::size_t base = next;
  for (std::size_t c = 1; c < group.Centring_Vectors.size(); ++c)
    for (std::size_t j = 0; j < base; ++j) {
      const auto op = group.Operators[j];
      Vec3 t{};
      for (int r = 0; r < 3; ++r) t[r] = op.Translation[r] + group.Centring_Vectors[c][r];
      append(j, op.Rotation, t, false);
    }
  for (const Vec3& a : group.Anti_Centring_Vectors)
    for (std::size_t j = 0; j < base; ++j) {
      const auto op = group.Operators[j];
      Vec3 t{};
      for (int r = 0; r < 3; ++r) t[r] = op.Translation[r] + a[r];
      append(j, op.Rotation, t, true);
    }
}

}  // namespace

// Changes the axis letters of an operator text to moment letters and keeps signs, digits and
// commas: "-x,y,z" becomes "-mx,my,mz" for CIF and "-u,v,w" otherwise. Upper-case letters pass
// through unchanged.
std::string Magnetic_Symop_Text(std::string_view text, bool magnetic_cif) {
  std::string out;
  for (char c : QZTV_Strings::Trim(text)) {
    if (c == 'x' || c == 'y' || c == 'z') {
      if (magnetic_cif) {
        out += 'm';
        out += c;
      } else {
        out += char('u' + (c - 'x'));
      }
    } else {
      out += c;
    }
  }
  return out;
}

// The record is cleared before anything is read, so nothing from an earlier phase survives. The
// function returns no status; success is known from the module error, which is cleared here as
// well.
void Read_Magnetic_Group_PCR(std::span<const std::string> lines, int first, int last, Magnetic_Space_Group_Type& group,
                             std::string_view mode, std::optional<std::string_view> notation) {
  group = Magnetic_Space_Group_Type{};
  Init_Magnetic_Space_Group(group);
  Clear_Module_Error();
  const Phase_Lines phase(lines, first, last);
  // Eight characters are enough for "database", the longest mode compared below.
  std::string kind = QZTV_Strings::Lower_Case(QZTV_Strings::Trim(mode.substr(0, std::min<std::size_t>(mode.size(), 8))));
  if (kind != "database") {
    bool standard = false, nonmagnetic = false;
    for (int i = first; i <= phase.last(); ++i) {
      const std::string line = QZTV_Strings::Lower_Case(phase(i));
      standard = standard || contains(line, "transform to standard:");
      nonmagnetic = nonmagnetic || contains(line, "<--nonmagnetic");
      // The two marks may stand on different lines of the phase. Together they override whatever
      // other mode the caller gave.
      if (standard && nonmagnetic) {
        kind = "database";
        break;
      }
    }
  }
  kind = left_justified(kind);
  if (kind == "pcr") {
    read_explicit_form(phase, group, notation.has_value());
  } else if (kind == "database") {
    read_database_form(phase, group);
  } else if (kind == "kxq") {
    platform::Write_Line(platform::Stdout_Unit, " => KXQ file not yet implemented!");
  }
}

}  // namespace QZTV_Magnetic_Symmetry
