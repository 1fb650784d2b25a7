// Reading a pattern's section of its instrumental resolution file: analytic lines, the
// look-up table of types 4 and 8, or the time-of-flight keyword section.
#include "engine/data/Resolution_Function.h"
#include "engine/data/Resolution_Function_Lines.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/services/Engine_Units.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <span>
#include <string>

using Engine_Units::Out_Unit;

namespace Resolution_Function {

// Reads one pattern's resolution section per call of Read_Resolution_File, which picks the table,
// time-of-flight or analytic reader and stores the results in the pattern record and in this
// array, indexed 1 to 80. Patterns that share a file have to be read in ascending order, because
// the open unit, its position and the title carry over from one call to the next. The Has flags
// tell later code, such as the width calculations, which optional data were found. Keyword values
// mostly go through local variables, so a line that fails to read leaves the stored values as they
// were.
platform::Lazy_Array1<Pattern_Resolution> Resolution(1, 80);
// True between calls while the next pattern's section is still to come from the open file.
bool IRF_Continues = false;
std::string IRF_Line;
// Read_Row_Table echoes its table only when this is above zero.
int IRF_Echo_Unit = 0;

namespace {

using Engine_State::Pattern_Record;

// Title of the file now open: a section that follows in a shared file takes it.
std::string Open_File_Title;

// Compares case-sensitively. A line shorter than the key gives a shorter substring and so simply
// does not match.
bool Starts(std::string_view line, std::string_view key) { return line.substr(0, key.size()) == key; }

// The text from column `col` (counted from 1) on.
std::string_view From_Column(std::string_view line, std::size_t col) {
  // substr throws when its start lies beyond the end, so short lines get an empty view instead.
  // For "JOBT" and column 5 the test is 4 < 4, which fails.
  return col - 1 < line.size() ? line.substr(col - 1) : std::string_view{};
}

// First word of the values, "" when there is none.
std::string First_Word(std::string_view text) {
  const auto words = Irf_Lines::Value_Tokens(text);
  return words.empty() ? std::string() : words.front();
}

// The word begins with `lower` or with its upper-case form.
bool Word_Is(const std::string& word, std::string_view lower) {
  // This is a prefix test, so "xrc" also satisfies "xr", and callers have to order their tests
  // accordingly. Mixed case such as "Neut" matches neither form.
  return Starts(word, lower) || Starts(word, QZTV_Strings::Upper_Case(lower));
}

// The number after the geometry word, searched in the line first in lower case, then in upper.
bool Number_After(const std::string& line, std::string_view lower, float& value) {
  std::size_t at = line.find(lower);
  if (at == std::string::npos) at = line.find(QZTV_Strings::Upper_Case(lower));
  if (at == std::string::npos) return false;
  // Reading starts right after the word, and false means that the word was missing or no number
  // could be read there.
  return platform::List_Read(std::string_view(line).substr(at + lower.size()), value) == 0;
}

void Read_Job_Word(const std::string& word, Pattern_Record& pat) {
  // The more specific codes 3 and 2 survive a general word: with Job 3 already set, "neut" leaves
  // it at 3, while Job 1 with "xray" becomes 0.
  if (Word_Is(word, "neuc")) pat.Job = 3;
  if (Word_Is(word, "neut") && pat.Job != 3) pat.Job = 1;
  if (Word_Is(word, "xr") && pat.Job != 2) pat.Job = 0;
  // Has to follow the "xr" test, which also matches "xrc" and may just have set Job to 0.
  if (Word_Is(word, "xrc")) pat.Job = 2;
}

void Read_Geometry(const std::string& line, Pattern_Record& pat, Pattern_Resolution& res) {
  const std::string word = First_Word(From_Column(line, 5));
  // Without a geometry word nothing changes and IRF_Has_Geom stays false.
  if (word.empty()) return;
  float v = 0.0f;
  if (Word_Is(word, "brag")) pat.Ilo = 0;
  else if (Word_Is(word, "deby")) pat.Ilo = -2;
  else if (Word_Is(word, "sync")) {
    pat.Ilo = 3;
    // The number is optional: "GEOM sync 0.95" also sets Rpolarz to 0.95, while without a readable
    // number only Ilo is set.
    if (Number_After(line, "sync", v)) {
      pat.Rpolarz = v;
      res.IRF_Has_Rpolarz = true;
    }
  } else if (Word_Is(word, "psd")) {
    pat.Ilo = 1;
    // The value is read as a real and truncated, so 20.7 is stored as 20.
    if (Number_After(line, "psd", v)) pat.PSD = int(v);
  } else if (Word_Is(word, "trmb")) pat.Ilo = 2;
  else if (Word_Is(word, "trmf")) {
    pat.Ilo = 4;
    if (Number_After(line, "trmf", v)) pat.PSD = int(v);
  }
  res.IRF_Has_Geom = true;
}

// WAVE: both wavelengths and the ratio of the second.
bool Wave_Line(const std::string& line, Pattern_Record& pat, Pattern_Resolution& res) {
  // The result says whether the line was a WAVE line, not whether its numbers were good. An
  // unreadable WAVE line is therefore still consumed and does not get taken for parameters or a
  // row count.
  if (!Starts(line, "WAVE")) return false;
  float l1 = 0.0f, l2 = 0.0f, ratio = 0.0f;
  if (platform::List_Read(From_Column(line, 5), l1, l2, ratio) == 0) {
    pat.Lambda1 = l1;
    pat.Lambda2 = l2;
    // The first wavelength has weight 1, so "WAVE 1.5405 1.5443 0.5" gives the weights 1 and 0.5.
    pat.Wavelength_Weights = {1.0f, ratio};
    res.IRF_Has_Wave = true;
  }
  return true;
}

// S2ENRG: the energy calibration StE1, StE2, Zero.
bool Energy_Line(const std::string& line, Pattern_Record& pat) {
  // Returns true for the keyword even when its numbers fail, as Wave_Line does, so that the caller
  // moves on to the next line.
  if (!Starts(line, "S2ENRG")) return false;
  float e1 = 0.0f, e2 = 0.0f, zero = 0.0f;
  if (platform::List_Read(From_Column(line, 7), e1, e2, zero) == 0) {
    pat.Dtt1_i = e1;
    pat.Dtt2_i = e2;
    pat.Zero_i = zero;
  }
  return true;
}

bool Read_Six(std::string_view text, std::array<float, 6>& v) {
  return platform::List_Read(text, v[0], v[1], v[2], v[3], v[4], v[5]) == 0;
}

// k is 0 for the first wavelength and 1 for the second. Instrumental_Widths picks the set by the
// same index.
void Store_Parameters(Pattern_Resolution& res, int k, const std::array<float, 6>& v) {
  res.U_inst[k] = v[0];
  res.V_inst[k] = v[1];
  res.W_inst[k] = v[2];
  res.X_inst[k] = v[3];
  res.Y_inst[k] = v[4];
  res.Z_inst[k] = v[5];
}

// Takes keyword lines in any order until one matches no keyword. That line must hold U, V, W, X,
// Y, Z, and a second line of six numbers may follow for the second wavelength.
void Read_Analytic_Section(int n) {
  Pattern_Record& pat = Engine_State::Pattern(n);
  Pattern_Resolution& res = Resolution(n);
  std::string line;
  for (;;) {
    if (Irf_Lines::Next_Data_Line(line) != 0) return;  // the file ends: parameters kept
    float a = 0.0f, b = 0.0f, c = 0.0f;
    if (Starts(line, "JOBT")) {
      const std::string word = First_Word(From_Column(line, 5));
      if (!word.empty()) Read_Job_Word(word, pat);
    } else if (Wave_Line(line, pat, res)) {
    } else if (Starts(line, "THRG") || Starts(line, "ENRG")) {
      if (platform::List_Read(From_Column(line, 5), a, b, c) == 0) {
        // The file gives minimum, step, maximum: "THRG 10 0.02 120" sets Thmin 10, Step 0.02 and
        // Thmax 120.
        pat.Thmin = a, pat.Step = b, pat.Thmax = c;
        res.IRF_Has_Range = true;
      }
    } else if (Energy_Line(line, pat)) {
    } else if (Starts(line, "TWOTH")) {
      if (platform::List_Read(From_Column(line, 6), a) == 0) pat.TwoThetaBank = a;
    } else if (Starts(line, "CTHM")) {
      // The comma operator keeps both assignments under the if, so the flag is set only after a
      // successful read.
      if (platform::List_Read(From_Column(line, 5), a) == 0) pat.Cthm = a, res.IRF_Has_Cthm = true;
    } else if (Starts(line, "RKK")) {
      if (platform::List_Read(From_Column(line, 4), a) == 0) pat.Rpolarz = a, res.IRF_Has_Rpolarz = true;
    } else if (Starts(line, "GEOM")) {
      Read_Geometry(line, pat, res);
    } else if (Starts(line, "PROF")) {
      int npr = 0;
      if (platform::List_Read(From_Column(line, 5), npr, a, b, c) == 0) {
        pat.Npr = npr;
        // Phase slots 17, 15 and 16 hold Shape1, X and Y of the phase in the pattern.
        if (npr != 7)
          for (int ph = 1; ph <= Engine_State::Job.Nph; ++ph) {
            // Value counts from 0, so index 16 is slot 17. "PROF 5 0.4 0.01 0.02" puts 0.4 in slot
            // 17, 0.01 in slot 15 and 0.02 in slot 16, for each phase.
            auto& value = Engine_State::Phase_Pattern(ph, n).Slots.Value;
            value[16] = a, value[14] = b, value[15] = c;
          }
      }
    } else if (Starts(line, "ASYM")) {
      if (platform::List_Read(From_Column(line, 5), a, b) == 0) {
        res.IRF_SL[0] = a, res.IRF_DL[0] = b;
        // The asymmetry is a single pair in row 0, which Instrumental_Widths applies to every
        // reflection when the flag is set.
        res.IRF_Rows = 1;
        res.IRF_Has_Asym = true;
      }
    } else {
      // The line stays in the variable and is parsed below as the first parameter line, so it must
      // not be read again.
      break;
    }
  }
  std::array<float, 6> v{};
  if (!Read_Six(line, v)) Irf_Lines::Stop_On_Line(n, "the resolution parameters U, V, W, X, Y, Z cannot be read");
  Store_Parameters(res, 0, v);
  // The second wavelength's line; a line that is not one belongs to what follows (in a
  // shared file, the next pattern's section), so it is stepped back over.
  std::array<float, 6> v2{};
  // A separate v2 keeps the first set intact if the second read fails part way, since v may still
  // be needed for both wavelengths.
  const int ios = Irf_Lines::Next_Data_Line(line);
  if (ios == 0 && Read_Six(line, v2)) {
    Store_Parameters(res, 1, v2);
    return;
  }
  // Without a line of its own the second wavelength shares the first one's parameters.
  Store_Parameters(res, 1, v);
  // Only a line that was really read can be stepped back over. At the end of the file there is
  // none.
  if (ios == 0) Irf_Lines::Step_Back();
}

void Check_Row_Count(int n, int rows) {
  // The table columns are fixed arrays of IRF_Max_Rows, so a larger count would write past their
  // end. This check has to come before any buffer is sized or filled.
  if (rows < 1 || rows > IRF_Max_Rows)
    Irf_Lines::Stop_On_Line(n, "the number of table rows must be 1 to 400, not " + std::to_string(rows));
}

void Read_Table_Section(int n, int type) {
  Pattern_Record& pat = Engine_State::Pattern(n);
  Pattern_Resolution& res = Resolution(n);
  std::string line;
  for (;;) {
    // Unlike the analytic section, a table section cannot do without its data, so the end of the
    // file is an error here.
    if (Irf_Lines::Next_Data_Line(line) != 0) Irf_Lines::Stop_On_Line(n, "the file ends before the table");
    if (Wave_Line(line, pat, res)) continue;
    // Only type 4 accepts S2ENRG. In type 8 such a line would end the loop and be parsed as the
    // row count.
    if (type == 4 && Energy_Line(line, pat)) continue;
    break;
  }
  int rows = 0;
  if (platform::List_Read(line, rows) != 0) Irf_Lines::Stop_On_Line(n, "the number of table rows cannot be read");
  Check_Row_Count(n, rows);
  res.IRF_Rows = rows;
  // Type 8 adds the SL and DL columns to X, sigma and gamma.
  const int per_row = type == 8 ? 5 : 3;
  std::vector<float> values(std::size_t(rows * per_row));
  if (Irf_Lines::Read_Free_Values(values) != 0)
    Irf_Lines::Stop_On_Line(n, "the table of " + std::to_string(rows) + " rows cannot be read");
  for (int i = 0; i < rows; ++i) {
    // Rows lie one after another in the flat buffer. In type 8 the second row starts at values[5],
    // so its sigma is values[6] and its SL is values[8].
    const float* row = &values[std::size_t(i * per_row)];
    res.IRF_X[i] = row[0], res.IRF_Sigma[i] = row[1], res.IRF_Gamma[i] = row[2];
    if (type == 8) res.IRF_SL[i] = row[3], res.IRF_DL[i] = row[4];
  }
}

// LIST_SIG_GAM_ALF_BET(_SHIFT): one row per line, no comments inside.
void Read_Row_Table(int n, const std::string& keyword_line, int rows, bool with_shift) {
  // The second column is sigma squared, not sigma as in types 4 and 8, and
  // Interpolate_Resolution_Tables relies on this when it copies the value unsquared.
  Pattern_Resolution& res = Resolution(n);
  Check_Row_Count(n, rows);
  res.IRF_Rows = rows;
  if (IRF_Echo_Unit > 0) platform::Write_Line(IRF_Echo_Unit, QZTV_Strings::Trim(keyword_line));
  for (int i = 0; i < rows; ++i) {
    std::string line;
    float d = 0.0f, s2 = 0.0f, g = 0.0f, a = 0.0f, b = 0.0f, shift = 0.0f;
    // Takes the very next record without skipping comments, so each record has to hold one
    // complete row.
    int ios = Irf_Lines::Read_Record(line);
    if (ios == 0)
      ios = with_shift ? platform::List_Read(line, d, s2, g, a, b, shift) : platform::List_Read(line, d, s2, g, a, b);
    if (ios != 0) {
      const std::string text =
          with_shift ? " => Error reading the LOOKUP table with items: d-spacing, sigma^2, gamma, alpha, beta & Shift"
                     : " => Error reading the LOOKUP table with items: d-spacing, sigma^2, gamma, alpha & beta";
      if (platform::Unit_Connected(Out_Unit)) platform::Write_Line(Out_Unit, text);
      Run_IO::Stop_With_Message(text, 1);
      return;
    }
    if (IRF_Echo_Unit > 0) platform::Write(IRF_Echo_Unit, "(i8,2x,a)", i + 1, std::string(QZTV_Strings::Trim(line)));
    res.IRF_X[i] = d, res.IRF_Sigma[i] = s2, res.IRF_Gamma[i] = g;
    // Without a shift column the local is still 0, which overwrites any shift left in the row by
    // an earlier table.
    res.IRF_Alpha[i] = a, res.IRF_Beta[i] = b, res.IRF_Shift[i] = shift;
  }
  // Set only after the last row, so a table that failed midway is not marked as present.
  res.IRF_Has_SigGam = res.IRF_Has_AlfBet = true;
  if (with_shift) res.IRF_Has_Shift = true;
}

// LISTSIGGAM, LISTALFBET, LIST_SHIFT: tuples over as many lines as needed.  A value that
// cannot be read drops the table; the line that held it is examined again as a keyword
// line, so that an END or a keyword right after a short table is not lost.
void Read_Free_Table(int n, int rows, std::span<std::array<float, IRF_Max_Rows>* const> columns, bool& flag) {
  Pattern_Resolution& res = Resolution(n);
  Check_Row_Count(n, rows);
  // All the tables of a pattern share IRF_Rows and IRF_X, and a later table overwrites both.
  // Separate lists in one section therefore have to use the same positions.
  res.IRF_Rows = rows;
  // One extra value per tuple for X. LISTALFBET with 3 rows reads 9 values, and its second row
  // takes X from values[3], alpha from values[4] and beta from values[5].
  const std::size_t width = columns.size() + 1;
  std::vector<float> values(std::size_t(rows) * width);
  const int ios = Irf_Lines::Read_Free_Values(values);
  if (ios > 0) Irf_Lines::Step_Back();
  if (ios != 0) return;
  for (int i = 0; i < rows; ++i) {
    res.IRF_X[i] = values[std::size_t(i) * width];
    for (std::size_t c = 0; c < columns.size(); ++c) (*columns[c])[i] = values[std::size_t(i) * width + c + 1];
  }
  // The flag is the caller's IRF_Has member for this kind of table, left alone when the values
  // could not be read.
  flag = true;
}

// Everything here is introduced by a keyword, and a line with an unknown one is passed over. The
// section runs to END or the end of the file, and in a shared file END leaves the unit at the next
// pattern's section.
void Read_Tof_Section(int n) {
  Pattern_Record& pat = Engine_State::Pattern(n);
  Pattern_Resolution& res = Resolution(n);
  const int type = pat.Res;
  std::string line;
  for (;;) {
    if (Irf_Lines::Read_Record(line) != 0) return;
    if (Irf_Lines::Is_Comment_Or_Blank(line)) continue;
    if (Starts(line, "END")) return;
    float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f, e = 0.0f;
    int count = 0;
    if (Starts(line, "JOBT")) {
      const std::string word = First_Word(From_Column(line, 5));
      if (Word_Is(word, "tof") && pat.Job != -3) pat.Job = -1;
      // Comes after the "tof" test because "tofc" matches that as well: Job becomes -1 first and
      // then -3. A plain "tof" does not lower an existing -3.
      if (Word_Is(word, "tofc")) pat.Job = -3;
    } else if (Starts(line, "NPROF") || Starts(line, "PROF")) {
      // Column 6 serves both spellings: in "PROF 10" it is the first digit, in "NPROF 10" the
      // blank before it.
      if (platform::List_Read(From_Column(line, 6), count) == 0) pat.Npr = count;
    } else if (Starts(line, "ZD2TOF")) {
      // Zero comes first on this line. Type 5 takes three values, while type 6 takes two and
      // clears Dtt2_i.
      if (type == 5 && platform::List_Read(From_Column(line, 7), a, b, c) == 0)
        pat.Zero_i = a, pat.Dtt1_i = b, pat.Dtt2_i = c;
      else if (type == 6 && platform::List_Read(From_Column(line, 7), a, b) == 0)
        pat.Zero_i = a, pat.Dtt1_i = b, pat.Dtt2_i = 0.0f;
    } else if (Starts(line, "D2TOF")) {
      const std::string_view rest = From_Column(line, 6);
      if (type == 5) {
        // The word count decides whether Zero is given: "D2TOF 7476.9 -1.5 -3.2" has three words
        // and sets it. Any other count reads only the first two values and keeps the present Zero.
        if (Count_Separated_Words(rest, ' ', 127) == 3) {
          if (platform::List_Read(rest, a, b, c) == 0) pat.Dtt1_i = a, pat.Dtt2_i = b, pat.Zero_i = c;
        } else if (platform::List_Read(rest, a, b) == 0) {
          pat.Dtt1_i = a, pat.Dtt2_i = b;
        }
      } else if (type == 6 && platform::List_Read(rest, a) == 0) {
        pat.Npr = 10;
      }
    } else if (Starts(line, "TOFRG")) {
      if (platform::List_Read(From_Column(line, 6), a, b, c) == 0) {
        pat.Thmin = a, pat.Step = b, pat.Thmax = c;
        // The range is stored twice, in the general limits and in the time-of-flight limits, and
        // the two must agree.
        pat.TOF_Range_Min = a, pat.TOF_Range_Max = c;
        res.IRF_Has_Range = true;
      }
    } else if (Starts(line, "D2TOT")) {
      if (platform::List_Read(From_Column(line, 6), a, b, c, d) == 0)
        pat.Dtt1t_i = a, pat.Dtt2t_i = b, pat.xcross_i = c, pat.wcross_i = d;
    } else if (Starts(line, "ZD2TOT")) {
      if (platform::List_Read(From_Column(line, 7), a, b, c, d, e) == 0)
        pat.Zerot_i = a, pat.Dtt1t_i = b, pat.Dtt2t_i = c, pat.xcross_i = d, pat.wcross_i = e;
    } else if (Starts(line, "TWOTH")) {
      if (platform::List_Read(From_Column(line, 6), a) == 0) pat.TwoThetaBank = a;
    } else if (Starts(line, "SIGMA")) {
      // Coefficients come with the highest index first, here and for GAMMA.
      if (platform::List_Read(From_Column(line, 6), a, b, c) == 0) pat.Sig2_i = a, pat.Sig1_i = b, pat.Sig0_i = c;
    } else if (Starts(line, "GAMMA")) {
      if (platform::List_Read(From_Column(line, 6), a, b, c) == 0)
        pat.Gamma2_i = a, pat.Gamma1_i = b, pat.Gamma0_i = c;
    } else if (Starts(line, "ALFBE")) {
      // Alpha and beta alternate: alpha0, beta0, alpha1, beta1.
      if (platform::List_Read(From_Column(line, 6), a, b, c, d) == 0)
        pat.Alpha0_i = a, pat.Beta0_i = b, pat.Alpha1_i = c, pat.Beta1_i = d;
    } else if (Starts(line, "ALFBT")) {
      if (platform::List_Read(From_Column(line, 6), a, b, c, d) == 0)
        pat.Alpha0t_i = a, pat.Beta0t_i = b, pat.Alpha1t_i = c, pat.Beta1t_i = d;
    } else if (Starts(line, "LIST_SIG_GAM_ALF_BET_SHIFT")) {
      // Must be tested before LIST_SIG_GAM_ALF_BET, which is a prefix of it. The shorter match
      // would leave "_SHIFT" in front of the count.
      if (platform::List_Read(From_Column(line, 27), count) == 0) Read_Row_Table(n, line, count, true);
    } else if (Starts(line, "LIST_SIG_GAM_ALF_BET")) {
      if (platform::List_Read(From_Column(line, 21), count) == 0) Read_Row_Table(n, line, count, false);
    } else if (Starts(line, "LISTALFBET")) {
      // The order of the pointers is the order of the values after X in the file.
      std::array<std::array<float, IRF_Max_Rows>*, 2> cols = {&res.IRF_Alpha, &res.IRF_Beta};
      if (platform::List_Read(From_Column(line, 11), count) == 0) Read_Free_Table(n, count, cols, res.IRF_Has_AlfBet);
    } else if (Starts(line, "LIST_SHIFT")) {
      std::array<std::array<float, IRF_Max_Rows>*, 1> cols = {&res.IRF_Shift};
      if (platform::List_Read(From_Column(line, 11), count) == 0) Read_Free_Table(n, count, cols, res.IRF_Has_Shift);
    } else if (Starts(line, "LISTSIGGAM")) {
      std::array<std::array<float, IRF_Max_Rows>*, 2> cols = {&res.IRF_Sigma, &res.IRF_Gamma};
      if (platform::List_Read(From_Column(line, 11), count) == 0) Read_Free_Table(n, count, cols, res.IRF_Has_SigGam);
    }
  }
}

}  // namespace

int Count_Separated_Words(std::string_view text, char separator, int length) {
  std::string_view t = text;
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  t = t.substr(0, std::size_t(QZTV_Strings::Len_Trim(t)));
  // At most length - 1 characters are examined, 126 for a length of 127. A length of 1 or less
  // leaves nothing and gives 0.
  if (length - 1 < int(t.size())) t = t.substr(0, std::size_t(length > 1 ? length - 1 : 0));
  if (t.empty()) return 0;
  int count = 1;
  // Counts the places where a separator is followed by something else, so a run counts once: "a  b
  // c" gives 1 + 2 = 3. Writing the bound as i + 1 avoids unsigned wrap-around.
  for (std::size_t i = 0; i + 1 < t.size(); ++i)
    if (t[i] == separator && t[i + 1] != separator) ++count;
  return count;
}

void Reset_Resolution_Data() {
  Resolution.fill(Pattern_Resolution{});
  // A shared file may still be open halfway through. It is closed before the flag is cleared, so
  // that the next read opens its file from the start.
  if (IRF_Continues) platform::Close_Unit(Irf_Lines::IRF_Unit);
  IRF_Continues = false;
}

void Read_Resolution_File(int n) {
  if (n > 80) {
    Run_IO::Set_IO_Error(platform::Format("(a,i3,a)", "The external instrumental function can be given only for ", 80,
                                          " patterns!"));
    return;
  }
  Pattern_Resolution& res = Resolution(n);
  // Flags are cleared for each section, so that one set by an earlier read cannot vouch for data
  // this section lacks.
  res.IRF_Has_SigGam = res.IRF_Has_AlfBet = res.IRF_Has_Shift = res.IRF_Has_Asym = false;
  res.IRF_Has_Geom = res.IRF_Has_Cthm = res.IRF_Has_Range = res.IRF_Has_Rpolarz = res.IRF_Has_Wave = false;
  // The title is read only when the file is opened. In a continued file the next record already
  // belongs to this pattern's section.
  if (!IRF_Continues) {
    Run_IO::Open_Job_File(13, n, 1);
    if (Run_IO::IO_Error_Flag) return;
    Irf_Lines::Opened(n);
    if (Irf_Lines::Read_Record(Open_File_Title) != 0) Irf_Lines::Stop_On_Line(n, "the file is empty");
  }
  res.IRF_Title = Open_File_Title;

  Pattern_Record& pat = Engine_State::Pattern(n);
  // The table types are tested first and so take precedence over Uni.
  if (pat.Res == 4 || pat.Res == 8) Read_Table_Section(n, pat.Res);
  else if (pat.Uni == 1) Read_Tof_Section(n);
  else Read_Analytic_Section(n);

  const int npatt = Run_Dimensions::NPATT;
  // The index tests come before the name comparison, so that n + 1 is used only within range. With
  // files a, a, b the unit stays open after pattern 1, closes after pattern 2, and pattern 3 opens
  // its own.
  const bool last = npatt <= 1 || n >= npatt || n >= 80 ||
                    QZTV_Strings::Trim(Run_IO::Resolution_File_Names(n + 1)) !=
                        QZTV_Strings::Trim(Run_IO::Resolution_File_Names(n));
  if (last) {
    platform::Close_Unit(Irf_Lines::IRF_Unit);
    IRF_Continues = false;
  } else {
    IRF_Continues = true;
  }
  // Jobs 1, 3, -1 and -3 all end with Cthm 0. This runs after the section is read, so it also
  // overrides a CTHM line.
  const int radiation = pat.Job < 0 ? -pat.Job : pat.Job;
  if (radiation == 1 || radiation == 3) pat.Cthm = 0.0f;
}

}  // namespace Resolution_Function
