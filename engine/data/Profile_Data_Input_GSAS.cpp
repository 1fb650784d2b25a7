// One bank of a GSAS powder data file: the BANK line and its 80-column data records, as
// counts with count numbers (STD), intensity and deviation pairs (ESD), or time of flight,
// intensity and deviation triplets (ALT) at constant or RALF binning, or one abscissa,
// intensity and deviation a line in free format (FXYE) at any binning.  Consecutive patterns
// naming one file take its banks in file order.
#include "engine/data/Profile_Data_Input.h"
#include "engine/data/Profile_Data_Lines.h"
#include "engine/services/Engine_Units.h"
#include "engine/services/Run_IO.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

#include <algorithm>
#include <array>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

using Engine_Units::Out_Unit;

namespace Profile_Data_Input {

namespace {

namespace dl = Data_Lines;
using Data_Lines::Trimmed;
namespace rd = Run_Dimensions;

constexpr int Record_Length = 80;

// The BANK line and its items, kept from bank to bank: an item the line does not give keeps
// the value of the bank before.
std::string BANK_Line;
int IBANK = 0, NCHAN = 0, NREC = 0;
std::string BINTYP, DATTYP;
std::array<float, 4> COEFFS{};
// The file's heading says its intensities were multiplied by the bin widths.
bool Heading_Per_Bin = false;
// Time-of-flight intensities per bin are made per microsecond and multiplied by 1000, as the
// RALF transformation has them: a bank reads alike whatever its binning says.
constexpr float Per_Bin_Factor = 1000.0f;

void Find_BANK_Line(int n) {
  if (Data_Unit_Kept_Open) {
    if (dl::Read_Record(BANK_Line, Record_Length) != 0)
      dl::Stop_On_Line(n, " => Error in the input GSAS-file: BANK not found!");
    return;
  }
  platform::Write(Out_Unit, "(/,A)", " => Heading of GSAS file:");
  Heading_Per_Bin = false;
  // At most seven title and heading lines; '#' comment lines, which files written by other
  // programs put before the BANK line in any number, are listed but not counted.
  for (int k = 1; k <= 7;) {
    if (dl::Read_Record(BANK_Line, Record_Length) != 0) break;
    dl::Write_Heading_Line("    ", BANK_Line);
    if (BANK_Line.compare(0, 4, "BANK") == 0) return;
    if (dl::Says_Counts_Per_Bin(BANK_Line)) Heading_Per_Bin = true;
    if (BANK_Line[0] != '#') ++k;
  }
  dl::Stop_On_Line(n, " => Error in the input GSAS-file: BANK not found!");
}

template <class T>
void Read_Word(int n, const std::vector<std::string>& words, std::size_t k, T& item) {
  if (k > words.size()) return;
  if (platform::List_Read(words[k - 1], item) != 0)
    dl::Stop_On_Line(n, " => Error in the input GSAS-file: item " + std::to_string(k) + " of the BANK line (" +
                            words[k - 1] + ") cannot be read");
  if constexpr (std::is_same_v<T, float>) dl::Check_Finite(n, item);
}

void Read_BANK_Items(int n) {
  std::vector<std::string> words;
  std::istringstream in(BANK_Line.substr(4));
  for (std::string w; in >> w;) words.push_back(w);
  platform::Write(Out_Unit, "(A,I2)", " => Number of items read in BANK line: ", int(words.size()));
  Read_Word(n, words, 1, IBANK);
  Read_Word(n, words, 2, NCHAN);
  Read_Word(n, words, 3, NREC);
  if (words.size() >= 4) BINTYP = words[3].substr(0, 8);
  for (std::size_t k = 0; k < 4; ++k) Read_Word(n, words, 5 + k, COEFFS[k]);
  DATTYP = "STD";
  if (words.size() >= 9) DATTYP = words[8].substr(0, 8);
  auto padded = [](std::string s) { s.resize(8, ' '); return s; };
  platform::Write(Out_Unit, "(A,3I5)", " -> IBANK,NCHAN,NREC: ", IBANK, NCHAN, NREC);
  platform::Write(Out_Unit, "(A,A)", " -> BINTYP          : ", padded(BINTYP));
  platform::Write(Out_Unit, "(A,4F14.3)", " -> COEFFS          : ", COEFFS);
  platform::Write(Out_Unit, "(A,A)", " -> DATTYP          : ", padded(DATTYP));
}

// A bank whose points go on after the count its BANK line gives: the records after it are not
// read, and the listing and the screen say so (a record that does not open with a number, such
// as the next BANK line, a blank line or the end of the file, is no such point).
// A record that repeats the bank's last one word for word (PBSO4.CWN of the round robin ends
// so) loses nothing, and the warning says so.
void Warn_Points_Beyond_Count(int n, int count) {
  std::string last, record;
  dl::Step_Back();
  if (dl::Read_Record(last) != 0) return;
  if (dl::Read_Record(record) != 0) return;
  dl::Step_Back();
  float x = 0.0f;
  if (record.compare(0, 4, "BANK") == 0 || platform::List_Read(record, x) != 0) return;
  const int line = dl::Line_Number() + 1;
  std::vector<std::string> warning = {" => Warning: the bank of " + dl::File_Name(n) + " goes on after the " +
                                      std::to_string(count) + " points its BANK line announces (line " +
                                      std::to_string(line) + "): those are not read"};
  if (record == last)
    warning.push_back(" => Line " + std::to_string(line) + " repeats the last line of the bank: no point of the pattern is lost");
  for (const std::string& text : warning) {
    Run_IO::Write_Screen_Line(text);
    platform::Write(Out_Unit, "(A)", text);
  }
}

std::string Short_Bank_Message(int count, int done, bool at_end) {
  return " => Error in the input GSAS-file: " +
         (at_end ? std::string("the data records end before ") + std::to_string(count) + " points"
                 : "a data record cannot be read after " + std::to_string(done) + " of " + std::to_string(count) +
                       " points");
}

// Reads the bank's points from its 80-column records (whole lines at length 0) and returns
// how many it holds.  A bank that ends (the file ends, or the next BANK line comes) before
// the `count` points its BANK line announces keeps the points it holds, with a warning that
// names both numbers: such files are written by programs that count their points wrong.  A
// bank without a point, or a record that does not fit and opens no bank, is refused.
template <class Store>
int Read_Points(int n, int count, int per_record, const char* format, std::string_view kinds, Store store,
                int length = Record_Length) {
  bool ended = false;
  const int done = dl::Read_Fixed_Points(n, count, length, per_record, format, kinds, store,
                                         [&](int read, bool at_end) {
                                           ended = at_end;
                                           return read > 0 ? std::string() : Short_Bank_Message(count, read, at_end);
                                         });
  if (done == count) {
    Warn_Points_Beyond_Count(n, count);
    return done;
  }
  if (!ended) {
    std::string record;
    const bool bank = dl::Read_Record(record) == 0 && record.compare(0, 4, "BANK") == 0;
    if (!bank) dl::Stop_On_Line(n, Short_Bank_Message(count, done, false));
    dl::Step_Back();
  }
  const std::string warning = " => Warning: the BANK line of " + dl::File_Name(n) + " announces " +
                              std::to_string(count) + " points, the bank holds " + std::to_string(done) +
                              ": the " + std::to_string(done) + " points are read";
  Run_IO::Write_Screen_Line(warning);
  platform::Write(Out_Unit, "(A)", warning);
  return done;
}

// The points read with the deviation in VAR, counts per bin, made counts per unit of time of
// flight times Per_Bin_Factor (the last point dropped), with Cnorm from them.
void Per_Bin_To_Per_Time(int n, int count, const std::string& bank) {
  auto& p = Engine_State::Pattern(n);
  for (int i = 1; i <= count; ++i) {
    rd::Y(i, n) *= Per_Bin_Factor;
    const float sigma = Per_Bin_Factor * rd::VAR(i, n);
    rd::VAR(i, n) = sigma * sigma;
  }
  if (!dl::Divide_By_Bin_Width(n, count))
    dl::Stop_On_Line(n, " => Error in the input GSAS-file: two equal times of flight in " + bank);
  p.NPTS = count - 1;
  p.Cnorm = dl::Mean_Variance_Ratio(n, p.NPTS);
}

// Keeps the points inside the time-of-flight window of the pattern, in their order.
void Apply_TOF_Window(int n) {
  auto& p = Engine_State::Pattern(n);
  if (!(p.TOF_Range_Min > 1.0f && p.TOF_Range_Max > 1.0f)) return;
  int kept = 0;
  for (int i = 1; i <= p.NPTS; ++i) {
    const float t = rd::TXV(i, n);
    if (t < p.TOF_Range_Min) continue;
    if (t > p.TOF_Range_Max) break;
    ++kept;
    rd::TXV(kept, n) = t;
    rd::Y(kept, n) = rd::Y(i, n);
    rd::VAR(kept, n) = rd::VAR(i, n);
  }
  p.NPTS = kept;
  if (kept == 0) dl::Stop_On_File(n, " => Error in the input GSAS-file: no point inside the time-of-flight range");
  p.Thmin = rd::TXV(1, n);
  p.Thmax = rd::TXV(kept, n);
}

}  // namespace

void Read_GSAS_Data(int n) {
  auto& p = Engine_State::Pattern(n);
  Find_BANK_Line(n);
  const bool tof = p.Job < 0;
  const float scale = tof ? 1.0f : 100.0f;
  Read_BANK_Items(n);
  if (NCHAN < 1) dl::Stop_On_Line(n, " => Error in the input GSAS-file: the bank has no point");
  dl::Check_Point_Limit(n, NCHAN);
  p.NPTS = NCHAN;
  int points = NCHAN;  // what the bank holds, which may fall short of what its BANK line says
  const std::string bintyp = Trimmed(BINTYP), dattyp = Trimmed(DATTYP);
  // Logarithmic, RALF and time-map bins are bins of times of flight: read as angles they give
  // a pattern no angle-dispersive job can fit.
  const auto refuse_time_bins = [&] {
    if (!tof && (bintyp == "SLOG" || bintyp == "RALF" || bintyp == "TIME_MAP"))
      dl::Stop_On_Line(n, " The bank's binning " + bintyp +
                              " is one of time-of-flight data, and the pattern is not of time of flight (Job 0 or above) ");
  };

  if (dattyp == "STD" || dattyp == "ESD") {
    if (bintyp != "CONST")
      dl::Stop_On_Line(n, dattyp == "STD" ? " => Only BINTYP=CONST is allowed for standard data"
                                          : " => Only BINTYP=CONST is allowed for ESD data");
    dl::Check_Step(n, COEFFS[1]);  // the step places every point
    p.Constant_Step = 1;
    p.Thmin = COEFFS[0] / scale;
    p.Step = COEFFS[1] / scale;
    for (int i = 1; i <= NCHAN; ++i) rd::TXV(i, n) = p.Thmin + float(i - 1) * p.Step;
  }
  if (dattyp == "STD") {
    if (tof) {
      points = Read_Points(n, NCHAN, 10, "(10F8.0)", "f", [&](int i, const int*, const float* r) { rd::Y(i, n) = r[0]; });
    } else {
      points = Read_Points(n, NCHAN, 10, "(10(I2,F6.0))", "if", [&](int i, const int* c, const float* r) {
        rd::IWW(i, n) = c[0];
        rd::Y(i, n) = r[1];
      });
    }
    p.NPTS = points;
    p.Thmax = p.Thmin + float(points - 1) * p.Step;
    dl::Finish_Counted_Points(n);
    p.Cnorm = 1.0f;
  } else if (dattyp == "ESD") {
    points = Read_Points(n, NCHAN, 5, "(10F8.0)", "ff", [&](int i, const int*, const float* r) {
      rd::Y(i, n) = r[0];
      rd::VAR(i, n) = r[1] * r[1];
    });
    p.NPTS = points;
    p.Thmax = p.Thmin + float(points - 1) * p.Step;
    p.Cnorm = dl::Mean_Variance_Ratio(n, points);
    Apply_TOF_Window(n);
  } else if (dattyp == "ALT") {
    auto store = [&](int i, const int*, const float* r) {
      rd::TXV(i, n) = r[0] / 32.0f;
      rd::Y(i, n) = r[1];
      rd::VAR(i, n) = r[2];  // the deviation until the binning is known
    };
    if (bintyp == "CONST" || bintyp == "RALF") dl::Check_Step(n, COEFFS[1]);
    if (bintyp == "CONST") {
      p.Constant_Step = 1;
      points = Read_Points(n, NCHAN, 4, "(4(F8.0,F7.4,F5.4))", "fff", store);
      p.NPTS = points;
      for (int i = 1; i <= points; ++i) rd::VAR(i, n) *= rd::VAR(i, n);
      p.Cnorm = dl::Mean_Variance_Ratio(n, points);
      p.Thmin = COEFFS[0];
      p.Step = COEFFS[1];
      p.Thmax = rd::TXV(points, n);
    } else if (bintyp == "RALF") {
      refuse_time_bins();
      p.Constant_Step = 0;
      platform::Write(Out_Unit, "(A)", " => Input Data for format RALF are internally modified");
      platform::Write(Out_Unit, "(A,/,A)", " => The format of the triplets TOF,Y,Sigma is read as",
                      "                FMT = 4(F8.0,F7.4,F5.4)");
      platform::Write(Out_Unit, "(A)", "    The input TOF is divided by 32 and then ");
      platform::Write(Out_Unit, "(A)", "    Intensities and Standard deviations are trasformed as:");
      platform::Write(Out_Unit, "(A,/,A)", "          Ycorr(i)=1000*Yread(i)/(TOF(i+1)-TOF(i))",
                      "          Scorr(i)=1000*Sread(i)/(TOF(i+1)-TOF(i))");
      points = Read_Points(n, NCHAN, 4, "(4(F8.0,F7.4,F5.4))", "fff", store);
      if (points < 2) dl::Stop_On_Line(n, " => Error in the input GSAS-file: a RALF bank needs two points or more");
      Per_Bin_To_Per_Time(n, points, "a RALF bank");
      p.Thmin = COEFFS[0] / 32.0f;
      p.Step = COEFFS[1] / 32.0f;
      p.Thmax = rd::TXV(points - 1, n);
    } else {
      dl::Stop_On_Line(n, " => Only BINTYP=RALF or CONST is allowed for ALT data");
    }
    Apply_TOF_Window(n);
  } else if (dattyp == "FXYE") {
    // The abscissae come from the file whatever the binning: times of flight in microseconds,
    // or hundredths of a degree.  Free-format lines are taken whole, not cut at 80 columns.
    // Times of flight binned otherwise than at a constant step, or noted in the heading as
    // multiplied by the bin widths, are counts per bin.
    refuse_time_bins();
    p.Constant_Step = 0;
    const bool per_bin = tof && (Heading_Per_Bin || bintyp != "CONST");
    points = Read_Points(
        n, NCHAN, 1, "*", "fff",
        [&](int i, const int*, const float* r) {
          rd::TXV(i, n) = r[0] / scale;
          rd::Y(i, n) = r[1];
          rd::VAR(i, n) = per_bin ? r[2] : r[2] * r[2];
        },
        0);
    p.NPTS = points;
    if (per_bin) {
      if (points < 2) dl::Stop_On_Line(n, " => Error in the input GSAS-file: a bank read per bin needs two points or more");
      dl::Write_Per_Bin_Note(Heading_Per_Bin ? "the heading says Y was multiplied by the bin widths"
                                             : "binning type " + bintyp,
                             Per_Bin_Factor);
      Per_Bin_To_Per_Time(n, points, "a bank read per bin");
    } else {
      p.Cnorm = dl::Mean_Variance_Ratio(n, points);
    }
    p.Thmin = rd::TXV(1, n);
    p.Thmax = rd::TXV(p.NPTS, n);
    p.Step = p.NPTS > 1 ? (p.Thmax - p.Thmin) / float(p.NPTS - 1) : 0.0f;  // the mean step
    Apply_TOF_Window(n);
  } else {
    dl::Stop_On_Line(n, " => Error in the input GSAS-file: unknown data type DATTYP=" + dattyp +
                            " (STD, ESD, ALT or FXYE)");
  }
  if (tof) {
    for (int i = 1; i <= rd::MaxPOINT; ++i) rd::IWW(i, n) = 1;
  }
}

}  // namespace Profile_Data_Input
