// Laboratory X-ray scans in the four file formats of the instrument maker PANalytical,
// chosen by the extension of the data file: CSV, UDF, JCP and XRDML.  Each has a keyword
// heading with the angular range, then the intensities.
#include "engine/data/Profile_Data_Input.h"
#include "engine/data/Profile_Data_Lines.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/services/Engine_Units.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

using Engine_Units::Out_Unit;

namespace Profile_Data_Input {

namespace {

namespace dl = Data_Lines;
namespace rd = Run_Dimensions;
using Data_Lines::Trimmed;

// The key must begin in the first column and match in case. A line shorter than the key compares
// unequal, so short and empty lines need no test of their own.
bool Starts(const std::string& line, std::string_view key) { return line.compare(0, key.size(), key) == 0; }

// The value text from column `first` to the end of the line (less `cut` columns).
std::string Value_Text(const std::string& line, std::size_t first, std::size_t cut = 0) {
  // Columns count from one, and the cut is taken from the end of the trimmed text. With first 14
  // and cut 2, "ScanStepSize,0.020,/" has 20 characters and gives the 5 from column 14, "0.020".
  const std::string t = Trimmed(line);
  // At least one character must remain between the start column and the cut. Without this test the
  // unsigned length could wrap round, or substr could throw on a short line.
  if (t.size() < first + cut) return std::string();
  return t.substr(first - 1, t.size() - cut - (first - 1));
}

// Puts the reason on the screen first, because Stop_On_Line does not return.
[[noreturn]] void Interrupted(int n, const std::string& what) {
  Run_IO::Write_Screen_Line(what);
  dl::Stop_On_Line(n, " Program interrupted");
}

// The end of the file is an error anywhere in a heading. The heading loops of the CSV, UDF and JCP
// readers therefore leave only at their own marker line and need no test for a failed read.
std::string Panalytical_Heading_Line(int n, const char* format_name) {
  std::string line;
  if (dl::Read_Record(line) != 0)
    Interrupted(n, std::string(" Error reading a profile ") + format_name + "-DATA file: end of file!");
  return line;
}

// A value that only goes to the listing: an unreadable one changes nothing.
void Echo_Value(const std::string& text, const char* label) {
  float v = 0.0f;
  if (platform::List_Read(text, v) == 0) platform::Write(Out_Unit, "(A,F10.5)", label, v);
}

// Counterpart of Echo_Value for numbers the pattern is built from: an unreadable one stops the
// run. Several values may be read from one text, and all of them share the one name in the
// message.
template <class... A>
void Required_Values(int n, const std::string& text, const char* what, A&... values) {
  if (platform::List_Read(text, values...) != 0) dl::Stop_On_Line(n, std::string(" The ") + what + " cannot be read ");
}

// Five columns hold the count up to 99999; a larger one is written whole after a blank.
void Write_Point_Count(int points) {
  platform::Write(Out_Unit, points <= 99999 ? "(A,I5)" : "(A,1X,I0)", " -> No. of points: ", points);
}

// Works on points 1 to NPTS as they stand, so it is called last, when the point count and the
// intensities are final.
void Variances(int n) {
  const int count = Engine_State::Pattern(n).NPTS;
  // With no points there is nothing to do, and the addresses of the first elements are not taken.
  if (count < 1) return;
  // A column is contiguous: every point passes here.
  const float* const y = &rd::Y(1, n);
  float* const var = &rd::VAR(1, n);
  for (int i = 0; i < count; ++i) var[i] = dl::Count_Variance(y[i]);
}

}  // namespace

// Counts the steps from a blank to a non-blank, so runs of blanks count once: "10 20  30" gives 3.
// A blank or empty text gives 1, not 0, which the XRDML reader then refuses as a scan of one
// value.
int Count_Words(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return 1;
  const std::string t = Trimmed(text.substr(first));
  int words = 1;
  for (std::size_t l = 1; l < t.size(); ++l)
    if (t[l] != ' ' && t[l - 1] == ' ') ++words;
  return words;
}

// The heading is read up to "[Scan points]", one line of column titles is passed over, and the
// rows follow. The declared count is the most that is stored; fewer readable rows lower NPTS.
void Read_CSV_Data(int n) {
  auto& p = Engine_State::Pattern(n);
  platform::Write(Out_Unit, "(/,A)", " => Reading a profile DATA file in format: Philips_Xcelerator (csv)");
  // Each row brings its own angle, so the abscissae are stored as read and not built from the
  // step.
  p.Constant_Step = 0;
  bool counted = false;
  for (;;) {
    const std::string line = Panalytical_Heading_Line(n, "CSV");
    if (Starts(line, "Title 1")) {
      dl::Write_Heading_Line(" -> Title of data file: ", Trimmed(line.substr(7)));
    } else if (Starts(line, "K-Alpha1 wavelength")) {
      Echo_Value(Value_Text(line, 21), " -> K-Alpha1 wavelength: ");
    } else if (Starts(line, "K-Alpha2 wavelength")) {
      Echo_Value(Value_Text(line, 21), " -> K-Alpha2 wavelength: ");
    } else if (Starts(line, "Ratio K-Alpha2/K-Alpha1")) {
      Echo_Value(Value_Text(line, 25), " -> Ratio K-Alpha2/K-Alpha1: ");
    } else if (Starts(line, "Data angle range")) {
      Required_Values(n, Value_Text(line, 18), "data angle range", p.Thmin, p.Thmax);
      platform::Write(Out_Unit, "(A,2F10.5)", " -> Data angle range: ", p.Thmin, p.Thmax);
    } else if (Starts(line, "Scan step size")) {
      Required_Values(n, Value_Text(line, 16), "scan step size", p.Step);
      platform::Write(Out_Unit, "(A,F10.6)", " -> Scan step size: ", p.Step);
    } else if (Starts(line, "No. of points")) {
      Required_Values(n, Value_Text(line, 15), "number of points", p.NPTS);
      Write_Point_Count(p.NPTS);
      // No scan holds no point: a count below 1 is no count of this file's rows.
      if (p.NPTS < 1)
        dl::Stop_On_Line(n, platform::Format("(A,I0,A)", " The heading of the CSV file gives ", p.NPTS,
                                             " points: a scan holds one point or more "));
      counted = true;
    } else if (Starts(line, "[Scan points]")) {
      break;
    }
  }
  // NPTS belongs to the pattern and may hold a number from elsewhere, so the flag, not the value,
  // tells whether this heading gave a count.
  if (!counted) dl::Stop_On_Line(n, " The heading of the CSV file gives no number of points ");
  dl::Check_Point_Limit(n, p.NPTS);
  std::string line;
  if (dl::Read_Record(line) != 0) {  // the column titles
    p.NPTS = 0;
    dl::Points_End(n, 0);
  }
  // Gives true only when the row yields both numbers. The end of the file and an unreadable row
  // both give false, which is how the rows end. The two loops below share it, so each continues
  // where the last read stopped.
  auto read_row = [&](float& angle, float& y) {
    std::string_view record;
    int ios = dl::Read_Record_View(record);
    if (ios == 0) {
      // A row of two plain numbers, split by a comma or by blanks, is taken at once; the
      // columns past Line_Length are not read, as Read_Record cuts them.
      record = record.substr(0, std::min<std::size_t>(record.size(), dl::Line_Length));
      const auto comma = record.find(',');
      float v[2] = {0.0f, 0.0f};
      // Without a comma the record must hold two plain numbers; with one, each side must give its
      // own. "10.02,153" is split into 10.02 and 153. Anything less falls through to the slower
      // list read.
      if (comma == std::string_view::npos ? dl::Plain_Numbers(record, v) >= 2
                                          : dl::Plain_Numbers(record.substr(0, comma), std::span<float>(v, 1)) >= 1 &&
                                                dl::Plain_Numbers(record.substr(comma + 1), std::span<float>(v + 1, 1)) >= 1) {
        angle = v[0];
        y = v[1];
        return true;
      }
      // The record is copied from its first column, so the comma position found in the view still
      // holds in the padded line.
      line.assign(record);
      line.resize(dl::Line_Length, ' ');
      if (comma == std::string::npos) {
        ios = platform::List_Read(line, angle, y);
      } else {
        ios = platform::List_Read(line.substr(0, comma), angle);
        if (ios == 0) ios = platform::List_Read(line.substr(comma + 1), y);
      }
    }
    return ios == 0;
  };
  // Kept apart because NPTS is lowered when the rows end early, and the comparison after the loop
  // needs the number the heading gave.
  const int declared = p.NPTS;
  for (int i = 1; i <= declared; ++i) {
    float angle = 0.0f, y = 0.0f;
    if (!read_row(angle, y)) {  // the points end at a line that does not read, or at the end of the file
      // Row i failed, so the points before it are the ones kept: a failure at row 4001 leaves NPTS
      // at 4000.
      p.NPTS = i - 1;
      dl::Points_End(n, p.NPTS);
      break;
    }
    // Has to stay in front of the angle test: a NaN compares false with 180 and would pass it.
    dl::Check_Finite(n, {angle, y});
    // The rows give 2theta in degrees: a number beyond half a turn is no angle of the scan.
    if (std::fabs(angle) > 180.0f) {
      const std::string value = platform::Format("(G14.6)", angle);
      dl::Stop_On_Line(n, " The angle of this row, " + Trimmed(value.substr(value.find_first_not_of(' '))) +
                              ", lies beyond 180 degrees: the rows of a CSV file give 2theta ");
    }
    rd::TXV(i, n) = angle;
    rd::Y(i, n) = y;
  }
  // A heading that declares another number of points than the rows give is worth a note:
  // rows beyond the declared number are not read, and fewer rows give fewer points.
  int rows = p.NPTS;
  // Surplus rows are counted but not stored. A heading of 3 points over 5 rows brings rows from 3
  // to 5, and the note reports 3 declared, 5 given and 3 read. After an early end the count is
  // already different, so no further row is read.
  if (rows == declared)
    for (float angle = 0.0f, y = 0.0f; read_row(angle, y);) ++rows;
  if (rows != declared) {
    const std::string note = platform::Format("(A,I0,A,I0,A,I0,A)", " => The heading of the CSV file declares ", declared,
                                              " points, its rows give ", rows, ": ", p.NPTS, " points are read");
    platform::Write(Out_Unit, "(A)", note);
    Run_IO::Write_Screen_Line(note);
  }
  Variances(n);
}

// The file gives intensities only. The angles come from the start and step in the heading, and the
// number of points is worked out from the range and the step.
void Read_UDF_Data(int n) {
  auto& p = Engine_State::Pattern(n);
  platform::Write(Out_Unit, "(/,A)", " => Reading a profile DATA file in format: PANalytical-UDF");
  p.Constant_Step = 1;
  for (;;) {
    const std::string line = Panalytical_Heading_Line(n, "UDF");
    if (Starts(line, "SampleIdent,")) {
      dl::Write_Heading_Line(" -> Sample Identification: ", Trimmed(line.substr(12)));
    } else if (Starts(line, "LabdaAlpha1,")) {
      Echo_Value(Value_Text(line, 23, 2), " -> K-Alpha1 wavelength: ");
    } else if (Starts(line, "LabdaAlpha2,")) {
      Echo_Value(Value_Text(line, 23, 2), " -> K-Alpha2 wavelength: ");
    } else if (Starts(line, "RatioAlpha21,")) {
      Echo_Value(Value_Text(line, 14, 2), " -> Ratio K-Alpha2/K-Alpha1: ");
    } else if (Starts(line, "DataAngleRange,")) {
      // The two closing columns are cut before the split: "DataAngleRange,5.0000,80.0000,/" leaves
      // "5.0000,80.0000", whose comma parts the start angle from the end angle.
      const std::string text = Value_Text(line, 16, 2);
      const auto comma = text.find(',');
      if (comma == std::string::npos) dl::Stop_On_Line(n, " The data angle range cannot be read ");
      Required_Values(n, text.substr(0, comma), "data angle range", p.Thmin);
      Required_Values(n, text.substr(comma + 1), "data angle range", p.Thmax);
      platform::Write(Out_Unit, "(A,2F10.5)", " -> Data angle range: ", p.Thmin, p.Thmax);
    } else if (Starts(line, "ScanStepSize,")) {
      Required_Values(n, Value_Text(line, 14, 2), "scan step size", p.Step);
      // Uses the range as it stands at this moment, so the DataAngleRange line has to come before
      // the ScanStepSize line in the heading.
      p.NPTS = dl::Scan_Points(n, p.Thmin, p.Step, p.Thmax, 1.2f);
      platform::Write(Out_Unit, "(A,F10.6)", " -> Scan step size: ", p.Step);
      Write_Point_Count(p.NPTS);
    } else if (Starts(line, "RawScan")) {
      break;
    }
  }
  dl::Check_Point_Limit(n, p.NPTS);
  // Intensities stand eight to a line: 1003 points make 125 full lines and a last line of 3.
  const int full = p.NPTS / 8, rest = p.NPTS - 8 * full;
  // Reads one line into points first to first + count - 1. The format must describe exactly count
  // values, and a missing or unreadable line stops the run, so no gap is left within the points.
  auto read_line = [&](int first, int count, const std::string& format) {
    std::vector<float> v(std::size_t(count), 0.0f);
    std::string line;
    if (dl::Read_Record(line) != 0 || platform::Read(line, format, v) != 0)
      dl::Stop_On_Line(n, " Error reading a profile UDF-DATA file: an intensity line cannot be read ");
    dl::Check_Finite(n, v);
    for (int k = 0; k < count; ++k) rd::Y(first + k, n) = v[std::size_t(k)];
  };
  for (int j = 1; j <= full; ++j) read_line(8 * (j - 1) + 1, 8, "(7(F8.0,1X),F8.0)");
  // The format is built for the values that remain: 3 left over give "(3(f8.0,tr1))", stored from
  // point 1001 when there are 1003. With no remainder no further line may be asked for.
  if (rest != 0) read_line(8 * full + 1, rest, "(" + std::to_string(rest) + "(f8.0,tr1))");
  dl::Constant_Step_Abscissae(n);
  Variances(n);
}

// Heading and data pass through one loop, which ends at "## END=". The data block is read when its
// keyword is met, so the step and the number of points have to stand above it.
void Read_JCP_Data(int n) {
  auto& p = Engine_State::Pattern(n);
  platform::Write(Out_Unit, "(/,A)", " => Reading a profile DATA file in format: PANalytical-JCP");
  p.Constant_Step = 0;
  bool counted = false;
  for (;;) {
    const std::string line = Panalytical_Heading_Line(n, "JCP");
    if (Starts(line, "## END=")) break;
    if (Starts(line, "## TITLE=")) {
      dl::Write_Heading_Line(" -> Title: ", Trimmed(line.substr(9)));
    } else if (Starts(line, "##$WAVELENGTH ALPHA1=")) {
      Echo_Value(Value_Text(line, 22), " -> K-Alpha1 wavelength: ");
    } else if (Starts(line, "##$WAVELENGTH ALPHA2=")) {
      Echo_Value(Value_Text(line, 22), " -> K-Alpha2 wavelength: ");
    } else if (Starts(line, "##$INTENSITY RATIO ALPHA2/ALPHA1=")) {
      Echo_Value(Value_Text(line, 34), " -> Ratio K-Alpha2/K-Alpha1: ");
    } else if (Starts(line, "## FIRSTX=")) {
      Required_Values(n, Value_Text(line, 11), "initial angle", p.Thmin);
      platform::Write(Out_Unit, "(A,F10.5)", " -> Initial angle: ", p.Thmin);
    } else if (Starts(line, "## LASTX= ")) {
      Required_Values(n, Value_Text(line, 11), "final angle", p.Thmax);
      platform::Write(Out_Unit, "(A,F10.5)", " -> Final   angle: ", p.Thmax);
    } else if (Starts(line, "## DELTAX=")) {
      Required_Values(n, Value_Text(line, 11), "scan step size", p.Step);
      dl::Check_Step(n, p.Step);
      platform::Write(Out_Unit, "(A,F10.6)", " -> Scan step size: ", p.Step);
    } else if (Starts(line, "## NPOINTS=")) {
      Required_Values(n, Value_Text(line, 12), "number of points", p.NPTS);
      Write_Point_Count(p.NPTS);
      dl::Check_Point_Limit(n, p.NPTS);
      counted = true;
    } else if (Starts(line, "## XYDATA= X++<Y..Y>")) {
      if (!counted) dl::Stop_On_Line(n, " The heading of the JCP file gives no number of points ");
      // Five intensities a line after the angle of the first; entries past the last point
      // are not kept.  The points of a line are placed by the heading's step, so a step that
      // the angles of the lines contradict would make an uneven pattern without a word: the
      // angles, written with three decimals, must go up by five steps a line.
      float line_x = 0.0f;
      // k is the number of the first point on the line, so 12 points are read from three lines, at
      // k = 1, 6 and 11.
      for (int k = 1; k <= p.NPTS; k += 5) {
        std::string data;
        float x = 0.0f;
        std::array<float, 5> y{};
        if (dl::Read_Record(data) != 0 || platform::Read(data, "(F9.3,1X,5F11.3)", x, y) != 0)
          dl::Stop_On_Line(n, " Error reading a profile JCP-DATA file: a data line cannot be read ");
        dl::Check_Finite(n, x);
        dl::Check_Finite(n, y);
        // The first line has none before it to compare with. For a step of 0.02 a line at 5.000
        // must be followed by 5.100 within 0.0015 + 0.001 = 0.0025. A heading step of 0.021 would
        // expect 5.105, off by 0.005, and stops the run.
        if (k > 1 && std::fabs(x - (line_x + 5.0f * p.Step)) > 0.0015f + 0.05f * p.Step)
          dl::Stop_On_Line(n, platform::Format("(A,F0.4,A,F0.4,A,F0.6,A)", " The angle of this data line (", x,
                                               ") is not the angle of the line before (", line_x,
                                               ") plus five steps of ## DELTAX= (", p.Step,
                                               "): the heading and the data disagree "));
        // The next comparison starts from the angle as read, not from a running sum, so rounding
        // does not build up along the scan.
        line_x = x;
        // The second condition trims the last line: with 12 points the line at k = 11 keeps two
        // intensities and drops three.
        for (int j = 0; j < 5 && k + j <= p.NPTS; ++j) {
          rd::TXV(k + j, n) = x + float(j) * p.Step;
          rd::Y(k + j, n) = y[std::size_t(j)];
        }
      }
    }
  }
  // Repeated here for a file that reaches "## END=" without a data block, where the test above is
  // not met.
  if (!counted) dl::Stop_On_Line(n, " The heading of the JCP file gives no number of points ");
  Variances(n);
}

// Reads the file twice. The first pass counts the intensity lists up to the first closing
// xrdMeasurement tag; the second takes the 2Theta range and that many lists. The lists are added
// point by point into one pattern.
void Read_XRDML_Data(int n) {
  auto& p = Engine_State::Pattern(n);
  const std::string counts_tag = "<intensities unit=\"counts\">";
  std::string line;
  int scans = 0;
  // Lines are taken whole: an intensity list of a long scan may hold hundreds of thousands
  // of characters.
  platform::Rewind_Unit(dl::Data_Unit);
  dl::Opened();
  auto next = [&](std::string& text) { return dl::Read_Record(text, 0) == 0; };
  while (next(line)) {
    // Lines are counted, not tags, in step with the second pass, which takes one list from each
    // matching line. The test precedes the one for the closing tag, so a line holding both still
    // counts.
    if (line.find(counts_tag) != std::string::npos) ++scans;
    if (line.find("</xrdMeasurement>") != std::string::npos) break;
  }
  platform::Rewind_Unit(dl::Data_Unit);
  dl::Opened();
  // Moves forward to the next line holding the key and leaves it in line for between to cut. The
  // search begins after the current line, so keys sought in turn must stand on separate lines and
  // in that order.
  auto find = [&](const std::string& key, const std::string& failure) {
    for (;;) {
      if (!next(line)) Interrupted(n, " Error reading a profile XRDML-DATA file: " + failure);
      if (line.find(key) != std::string::npos) return;
    }
  };
  // Needs the opening tag to be in line, which a preceding find ensures. A closing tag missing
  // from the line makes the text run to the line's end.
  auto between = [&](const std::string& open, const std::string& close) {
    const auto a = line.find(open) + open.size();
    const auto b = line.find(close, a);
    return line.substr(a, b == std::string::npos ? std::string::npos : b - a);
  };
  // Passing this tag first makes the start and end positions those of the 2Theta axis and not of
  // another axis listed before it.
  find("<positions axis=\"2Theta\" unit=\"deg\">", "end of file while trying to read Wavelength");
  find("<startPosition>", "<startPosition> string not found!");
  Required_Values(n, between("<startPosition>", "</startPosition>"), "start position", p.Thmin);
  find("<endPosition>", "<endPosition> string not found!");
  Required_Values(n, between("<endPosition>", "</endPosition>"), "end position", p.Thmax);
  std::vector<std::string> lists;
  std::vector<int> list_lines;
  // Stops at the counted number, so lists of a later measurement are not added in.
  while (int(lists.size()) < scans) {
    find(counts_tag, counts_tag + " string not found!");
    lists.push_back(between(counts_tag, "</intensities>"));
    // The values are checked only after every list has been read, so the line of each list is kept
    // for the check to refer to.
    list_lines.push_back(dl::Line_Number());
  }
  // Must precede the use of lists[0], which does not exist when no list was counted.
  if (lists.empty()) Interrupted(n, " Error reading a profile XRDML-DATA file: " + counts_tag + " string not found!");
  // The first list sets the number of points for all. A later list with fewer readable values
  // stops the run, and values beyond that number are ignored.
  p.NPTS = Count_Words(lists[0]);
  // The step divides by the number of points less one, so two values are the least that can be
  // used.
  if (p.NPTS < 2) dl::Stop_On_Line(n, " An XRDML scan of one value gives no step ");
  dl::Check_Point_Limit(n, p.NPTS);
  // The range spans one interval fewer than there are points: 5 to 80 degrees over 3751 values
  // gives 75 / 3750 = 0.02.
  p.Step = (p.Thmax - p.Thmin) / float(p.NPTS - 1);
  std::vector<float> values(std::size_t(p.NPTS));
  for (std::size_t s = 0; s < lists.size(); ++s) {
    const std::string& list = lists[s];
    std::size_t pos = 0, filled = 0;
    // Takes one value a turn, with blanks and commas as separators. It ends when the scan is full,
    // the text runs out or a value does not read; the last two leave filled short, which the test
    // after the loop catches.
    while (filled < values.size()) {
      pos = list.find_first_not_of(" ,", pos);
      if (pos == std::string::npos) break;
      // After the last value no separator is found, and the minimum turns that result into the end
      // of the list.
      const auto end = std::min(list.find_first_of(" ,", pos), list.size());
      if (platform::List_Read(std::string_view(list).substr(pos, end - pos), values[filled]) != 0) break;
      ++filled;
      pos = end;
    }
    if (filled < values.size())
      Interrupted(n, " Error reading a profile XRDML-DATA file: error reading the intensities");
    dl::Check_Finite(n, values, list_lines[s]);
    // Scans add up: 10 and 14 counts at one point give 24. The sum starts from what Y already
    // holds, so these points must be zero on entry.
    for (int i = 1; i <= p.NPTS; ++i) rd::Y(i, n) += values[std::size_t(i - 1)];
  }
  dl::Constant_Step_Abscissae(n);
  // Comes after the summing, so that each variance belongs to the total count and not to one scan.
  Variances(n);
}

void Read_PANalytical_Data(int n) {
  platform::Write(Out_Unit, "(A)", "      Data from PANalytical formats");
  std::string ext = Run_IO::Data_File_Ext(n);
  ext.resize(6, ' ');
  platform::Write(Out_Unit, "(A,A)", "      Extension:  ", ext);
  // The extension was padded or cut to six columns for the listing, which ".xrdml" just fills.
  // Trimming takes the padding of the shorter ones off again, so that ".csv" compares equal.
  const std::string e = Trimmed(ext);
  // The comparison is exact, so only the spellings listed select a reader; ".cSV", for one, goes
  // on to the stop at the end.
  auto one_of = [&](std::initializer_list<const char*> list) {
    return std::any_of(list.begin(), list.end(), [&](const char* x) { return e == x; });
  };
  if (one_of({".csv", ".CSV", ".Csv", ".CSv"})) return Read_CSV_Data(n);
  if (one_of({".udf", ".UDF", ".Udf", ".UDf"})) return Read_UDF_Data(n);
  if (one_of({".jcp", ".JCP", ".Jcp", ".JCp"})) return Read_JCP_Data(n);
  if (one_of({".XRDML", ".xrdml", ".Xrdml", ".XRdml", ".XRDml", ".XRDMl", ".xrdML"})) return Read_XRDML_Data(n);
  dl::Stop_On_File(n, " The extension of the data file selects no PANalytical format (csv, udf, jcp, xrdml) ");
}

}  // namespace Profile_Data_Input
