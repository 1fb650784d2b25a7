// What the layouts of the profile data reader share: the data file on unit 4 read record by
// record with the number of the line last read, the stops that name the file and that line,
// the point limit, the TSAMP keyword and the "DATT " line of the .rpa file.
#pragma once

#include "platform/format.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Profile_Data_Input::Data_Lines {

inline constexpr int Data_Unit = 4;
inline constexpr int Line_Length = 132;
// The stop of the layouts of codes 0 to 8 at any failed read.
inline constexpr const char* Read_Failure = " Error on Intensity file, check your instr parameter! ";

// The text without its trailing blanks.
std::string Trimmed(std::string_view s);

// The file was just opened: lines count from 0 again, and no line may be longer than
// Longest_Line.
void Opened();
// Pattern n is being read: the stops of the reads below name its data file.  `reads_on`: the
// file is the one the pattern before named and stays open, so pattern n takes what follows
// that pattern's data; a stop then says so, since the line it names lies past those data.
void Reading_Pattern(int n, bool reads_on = false);
// The longest line a data file may hold: the intensity list of an XRDML scan of MaxPOINT
// values, with room to spare, is the longest any format writes.  A longer line (a file that
// is an endless stream, a binary file) is refused with its number before it fills the memory.
std::size_t Longest_Line();
// Number of the data-file line read last.
int Line_Number();
// The next record, cut or blank-padded to `length` characters (0: the line as it stands);
// returns the iostat.  A line longer than Longest_Line stops the run.
int Read_Record(std::string& line, int length = Line_Length);
// The next record as it stands, a view into the unit's buffer valid until the next read;
// returns the iostat.  A line longer than Longest_Line stops the run.
int Read_Record_View(std::string_view& record);
// The numbers of a line of plain decimal numbers separated by blanks ([sign] digits, a point
// and digits, an exponent E or e with its digits): the first values.size() of them into
// `values` (the others untouched), and the count of words; -1 when the line holds anything
// else (a tab, a comma, any other word), which the caller reads by its general rules.  Such
// a line gives by either way the same values to the bit: both convert the written decimal
// number to the nearest single.
int Plain_Numbers(std::string_view text, std::span<float> values);
// The last record read is read again next time.
void Step_Back();
// The next record; the end of the file stops the run with Read_Failure, and so does a line
// that opens the heading of another format (Refuse_Other_Format).
std::string Next_Line(int n);
// Stops the run when the line opens the heading of a format other than pattern n's.
void Refuse_Other_Format(int n, std::string_view line);
// Reads the items from the line by the format; a failure stops the run with Read_Failure.
template <class... A>
void Read_Line_As(int n, const std::string& line, std::string_view format, A&&... items);

// FindFMT on unit 4 with the line count kept in step with it.
void Find_Format(std::string& line, std::string_view descriptor, std::string& format);
// The data file of pattern n as it was opened: the name followed by its extension.
std::string File_Name(int n);
// Stops on a data file (at path, opened for pattern n) that is not text: every data format is.
void Refuse_Binary_File(int n, const std::string& path);

// Ends the run with `message` after a screen line naming the data file of pattern n and
// the line read last (or line `line` when it is given).
[[noreturn]] void Stop_On_Line(int n, std::string_view message, int line = 0);
// Ends the run with `message` after a screen line naming the data file of pattern n.
[[noreturn]] void Stop_On_File(int n, std::string_view message);
// Shows the FindFMT report and ends the run (" Program interrupted").
[[noreturn]] void Stop_On_FindFMT_Error(int n);

// Every number a data file gives must be finite: a NaN or an infinity (a word such as "inf",
// or a value beyond the range of a real) stops the run at the line read last (or `line`).
void Check_Finite(int n, std::span<const float> values, int line = 0);
inline void Check_Finite(int n, float value, int line = 0) { Check_Finite(n, std::span<const float>(&value, 1), line); }
inline void Check_Finite(int n, std::initializer_list<float> values) {
  Check_Finite(n, std::span<const float>(values.begin(), values.size()));
}
// A scan placed at a constant step needs a step above 0: a zero or negative one (or one
// that is no finite number) stops the run at the line read last, which gave it.
void Check_Step(int n, float step);
// The name of the file format whose heading the line opens, when that format is not the one
// of format code `ins` ("" otherwise): a file read with the wrong format code is refused at
// such a line rather than read as numbers that mean something else.
std::string_view Other_Format_Heading(std::string_view line, int ins);

// Stops when `count` points exceed MaxPOINT, with the listing and screen lines of the limit.
void Check_Point_Limit(int n, int count);
// int((last - first) / step + add): the points of a scan given by its range and step (add
// 1.5 rounds to the nearest whole number of steps); a step of zero or a range that gives no
// point is refused.
int Scan_Points(int n, float first, float step, float last, float add = 1.5f);
// Thmin, Step and Thmax of pattern n in free format from the next records, and NPTS from
// them by Scan_Points; a failed read stops the run with `failure`.
void Read_Scan_Range(int n, std::string_view failure, float add = 1.5f);

// Fills `values` from the next records in free format (numbers separated by blanks or
// commas, as many records as needed; the rest of the last record is ignored).  Returns 0,
// IOSTAT_END when the file ends first, or a positive iostat at a word that is not a number.
int Read_Free_Values(std::span<float> values);

// The fields of one record read by a format of I, F, X and TR descriptors, with at most one
// level of repeated groups: each field's kind ('i' or 'f'), first column from 0, width and
// decimals.  Empty for any other format.
struct Fixed_Field {
  char kind;
  int column, width, decimals;
};
std::vector<Fixed_Field> Fixed_Fields(std::string_view format);
// The first `count` fields of the record by `fields`, of the kinds `kinds` repeated, into
// ints[v] or reals[v] as the formatted read gives them, to the bit: false, with the values
// unfinished, when a field is not plain (a blank inside a number, any other character, a
// negative zero) or the kinds do not match, for the formatted read to take the record.
bool Plain_Fields(std::string_view record, std::span<const Fixed_Field> fields, std::string_view kinds,
                  std::size_t count, int* ints, float* reals);

// Reads `count` points from fixed-column records of `length` characters, `per_record`
// points of kinds.size() values a record by `format` (kinds: 'i' an integer, 'f' a real),
// and hands each point's values to `store` (point number from 1, its integers, its reals).
// The format "*" reads each record in free format, and a record that gives fewer values
// than its points need (a slash ends the values early) does not fit.
// A record that ends the file or does not fit stops the run with `failure(done, at_end)`,
// done the points read before it, at_end true at the end of the file; a failure that gives
// no message instead ends the reading there, with the record that did not fit stepped back
// over.  Returns the points read.
template <class Store, class Failure>
int Read_Fixed_Points(int n, int count, int length, int per_record, const char* format, std::string_view kinds,
                      Store store, Failure failure) {
  const std::size_t k = kinds.size();
  std::vector<int> ints(std::size_t(per_record) * k);
  std::vector<float> reals(std::size_t(per_record) * k);
  auto stop = [&](int done, bool at_end) {
    const std::string message = failure(done, at_end);
    if (!message.empty()) Stop_On_Line(n, message);
    if (!at_end) Step_Back();
  };
  // Records of plain numbers are taken field by field without the formatted read, whose
  // general rules cost many times more a value; any other record goes through it.
  const bool free_format = std::string_view(format) == "*";
  const std::vector<Fixed_Field> fields = free_format ? std::vector<Fixed_Field>() : Fixed_Fields(format);
  const bool only_reals = kinds.find_first_not_of('f') == std::string_view::npos;
  std::string record;
  const auto cut = [length](std::string_view v) {
    return length > 0 ? v.substr(0, std::min<std::size_t>(v.size(), std::size_t(length))) : v;
  };
  for (int done = 0; done < count;) {
    std::string_view view;
    if (Read_Record_View(view) != 0) {
      stop(done, true);
      return done;
    }
    const int m = std::min(per_record, count - done);
    const std::size_t values = std::size_t(m) * k;
    bool plain = false;
    if (free_format) {
      // Only reals: a line of plain numbers that gives every value the points need.
      plain = only_reals && Plain_Numbers(cut(view), std::span<float>(reals.data(), values)) >= int(values);
    } else if (!fields.empty()) {
      plain = Plain_Fields(cut(view), fields, kinds, values, ints.data(), reals.data());
    }
    const auto take = [&] {
      for (std::size_t v = 0; v < values; ++v)
        if (kinds[v % k] == 'f') Check_Finite(n, reals[v]);
      for (int j = 0; j < m; ++j) store(done + j + 1, &ints[std::size_t(j) * k], &reals[std::size_t(j) * k]);
      done += m;
    };
    if (plain) {
      take();
      continue;
    }
    record.assign(cut(view));
    if (length > 0) record.resize(std::size_t(length), ' ');
    platform::In_List items;
    for (std::size_t v = 0; v < values; ++v) {
      if (kinds[v % k] == 'i') {
        platform::detail::add_target(items, ints[v]);
      } else {
        platform::detail::add_target(items, reals[v]);
      }
    }
    int ios = 0;
    if (free_format) {
      // A value the record does not give must not be left over from the record before.
      std::fill(reals.begin(), reals.end(), std::numeric_limits<float>::quiet_NaN());
      ios = platform::List_Read_Text(record, items);
      for (std::size_t v = 0; ios == 0 && v < values; ++v)
        if (kinds[v % k] == 'f' && std::isnan(reals[v])) ios = 1;
    } else {
      ios = platform::Read_Text_List(record, format, items);
    }
    if (ios != 0) {
      stop(done, false);
      return done;
    }
    take();
  }
  return count;
}

// A point without counts: an intensity at or below Zero_Count_Limit whose variance, as the
// file gives it or as the counts give it, is no larger.  Every layout leaves the variance of
// such a point at zero, so that the set-up gives each one the same intensity and weight,
// whatever the format, and lists it; a floor of one would weigh it as one count.
constexpr float Zero_Count_Limit = 1.0e-5f;
inline bool Zero_Count(float y, float variance) { return y <= Zero_Count_Limit && variance <= Zero_Count_Limit; }
// The variance of a point whose variance is its count: zero for a point without counts.
inline float Count_Variance(float y) { return y <= Zero_Count_Limit ? 0.0f : y; }

// Cnorm as the mean ratio of variance to intensity over points 1..count, intensities below
// 0.001 taken as 0.001 in the ratio.
float Mean_Variance_Ratio(int n, int count);

// True when a heading line says that the intensities were multiplied by the bin widths, as
// reduction programs note on the banks they write: such intensities are counts per bin.
bool Says_Counts_Per_Bin(std::string_view line);
// Counts per bin made counts per unit of time of flight, as the profile is computed: Y of
// points 1 .. count - 1 of pattern n divided by the width of its bin d = TXV(i + 1) - TXV(i)
// and VAR by d^2; the last point, which has no following time of flight, is no longer a
// point.  Returns false, with nothing changed, when two times of flight are equal.
bool Divide_By_Bin_Width(int n, int count);
// The listing lines of a bank read as counts per bin for the reason given (not RALF binning,
// whose own lines say so), with the multiplier of the intensities.
void Write_Per_Bin_Note(std::string_view reason, float factor);

// Points 1..NPTS of pattern n read as count number and intensity: a count number below 1
// becomes 1 (a negative one would give a negative variance), VAR = Y / count number, zero for
// a point without counts (Zero_Count), whose intensity becomes 1.0, and the abscissae are
// Thmin + (i - 1) Step.
void Finish_Counted_Points(int n);

// TXV(i) = Thmin + (i - 1) Step for the points of pattern n.
void Constant_Step_Abscissae(int n);
// A layout whose points end early by design says so in the listing: the file, the line
// and the points kept.
void Points_End(int n, int kept);

// The TSAMP keyword anywhere in the line sets Tsample of pattern n (0 when unreadable).
void Read_Tsample(std::string_view line, int n);

// A title or heading line of a data file echoed in the listing after `lead`, its printable
// characters only (Run_IO::Printable_Text); with `gap`, a blank line after it.
void Write_Heading_Line(std::string_view lead, std::string_view line, bool gap = false);
// "DATT " with Numor, the set number and Tsample of pattern n, on unit 2.
void Write_DATT_Line(int n, int set_number);

template <class T>
void Check_Item(int n, const T& item) {
  using V = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<V, float>) {
    Check_Finite(n, item);
  } else if constexpr (requires { std::span<const float>(item); }) {
    Check_Finite(n, std::span<const float>(item));
  }
}

template <class... A>
void Read_Line_As(int n, const std::string& line, std::string_view format, A&&... items) {
  if (platform::Read(line, format, items...) != 0) Stop_On_Line(n, Read_Failure);
  (Check_Item(n, items), ...);
}

}  // namespace Profile_Data_Input::Data_Lines

namespace Profile_Data_Input {
// The layouts chosen by the format code.
void Read_XY_Sigma_Data(int n);
void Read_Free_Format_Data(int n);
void Read_Fixed_Format_Data(int n);
void Read_Variable_Time_Data(int n);
void Read_UXD_Data(int n);
void Read_Numor_Q3J_Data(int n);
void Read_Numor_Q7Z_Data(int n);
void Read_Synchrotron_Data(int n);
void Read_Synchrotron_Counts(int n);
void Read_PANalytical_Data(int n);
void Read_Two_Axis_Data(int n);
void Read_Summed_Data(int n);
void Read_Triplet_Data(int n);
void Read_Two_Title_Data(int n);
void Read_Multibank_TOF_Data(int n);
}  // namespace Profile_Data_Input
