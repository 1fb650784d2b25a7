/*
 * Maps the numeric code of a data file format to its reader, its listing text and the headings by
 * which such a file can be recognised. One constant table holds everything, and the functions
 * below search it or describe it without changing any state. Codes are signed: a negative code is
 * a row of its own, but recognition by heading goes by the absolute value. The order of the rows
 * matters, because the text of known codes is built from runs of consecutive neighbours.
 */
#include "engine/data/Data_Formats.h"

#include "engine/data/Profile_Data_Input.h"
#include "engine/data/Profile_Data_Lines.h"

#include <cstdlib>

namespace Profile_Data_Input {

namespace {

// A UXD file gives its scan by its range and step: the abscissae follow from them.
void Read_UXD_Scan(int n) {
  // Must come first: the abscissae are worked out from the scan data that this call reads.
  Read_UXD_Data(n);
  Data_Lines::Constant_Step_Abscissae(n);
}

// The listing texts are the program's own: kept to the character.
constexpr Data_Format Formats[] = {
    {0, "free format", &Read_Free_Format_Data, " => Data supplied in free format for pattern:", {"BANK"}},
    {1, "Q3X,Q5Z (KQY)", &Read_Fixed_Format_Data, " => Data in Q3X,Q5Z (KQY) format for pattern:"},
    {2, "Q3J (KQY), numors", &Read_Numor_Q3J_Data, " => Data in Q3J(KQY) format, Step=0.2 in 2theta for pattern:"},
    {3, "Q3J,Q7Z, numors", &Read_Numor_Q7Z_Data, " => Data in Q3J,Q7Z format for pattern:"},
    {4, "synchrotron (BNBL)", &Read_Synchrotron_Data, " => Data in BNBL(Synchrotron) format for pattern:"},
    {5, "general two-axis", &Read_Two_Axis_Data, " => Data in GENERAL FORMAT for TWO AXIS instrument for pattern:"},
    {6, "summed Q3X,Q5Z", &Read_Summed_Data, " => Data in Q3X,Q5Z format as prepared by Q3X(Q5Z)SUM for pattern:"},
    {7, "Y7Q,Q7ZL triplets", &Read_Triplet_Data, " => Data in Y7Q,Q7ZL format for pattern:"},
    {8, "DMC, two titles", &Read_Two_Title_Data, " => Data in DMC format at Wurenlingen for pattern:"},
    {9, "UXD", &Read_UXD_Scan, " => UXD data from Socabim Eva-2 Software for pattern:",
     {"_2THETA", "_COUNTS", "_STEPSIZE", "_FILEVERSION"}},
    {10, "X, Y, sigma", &Read_XY_Sigma_Data, " => X-Y type of data: 2theta/TOF/E(Kev) Intens sigma for pattern:",
     {"XYDATA"}},
    {11, "variable counting time", &Read_Variable_Time_Data,
     " => Variable time data collection (format as LHPM) for pattern:"},
    {12, "GSAS", &Read_GSAS_Data, " => Data read from GSAS file for pattern:", {"BANK"}},
    {13, "PANalytical (XRDML, CSV, UDF, JCP)", &Read_PANalytical_Data,
     " => Data in PANalytical format (XRDML, CSV, UDF or JCP) for pattern:",
     {"<?xml", "[Scan points]", "RawScan", "##TITLE=", "## TITLE="}},
    {14, "multi-bank time of flight", &Read_Multibank_TOF_Data, " => Data in multi-bank TOF format for pattern:",
     {"BANK"}},
    {-4, "synchrotron (BNBL), counts", &Read_Synchrotron_Counts, " => Data in BNBL(Synchrotron) format for pattern:"},
    {-11, "variable counting time, another layout", &Read_Variable_Time_Data,
     " => Variable time data collection (format as LHPM) for pattern:"},
    {-14, "multi-bank time of flight, another layout", &Read_Multibank_TOF_Data,
     " => Data in multi-bank TOF format for pattern:"},
};

}  // namespace

// The view refers to the static table, so it stays valid for the whole run.
std::span<const Data_Format> Data_Formats() { return Formats; }

// The sign counts: -4 finds its own row, while -1 gives null although 1 exists. Callers must test
// for null before use.
const Data_Format* Find_Data_Format(int ins) {
  for (const Data_Format& f : Formats)
    if (f.code == ins) return &f;
  return nullptr;
}

// For the present table the result is "0 to 14, -4, -11 or -14".
std::string Known_Data_Formats_Text() {
  std::string text;
  int parts = 0;
  std::string last;
  // Holds back the newest part and appends the one before it, because only at the end is it known
  // which part is last and needs " or " in front.
  const auto add = [&](const std::string& part) {
    if (parts++ > 0) text += (text.empty() ? "" : ", ") + last;
    last = part;
  };
  // The codes from 0 up, in runs of consecutive codes.
  for (std::size_t k = 0; k < std::size(Formats);) {
    // Negative codes are passed over here and listed singly after the runs.
    if (Formats[k].code < 0) {
      ++k;
      continue;
    }
    // Extends the run while the next row's code is exactly one higher. From 0 it reaches 14 and
    // stops at -4; rows out of order would split the range.
    std::size_t end = k;
    while (end + 1 < std::size(Formats) && Formats[end + 1].code == Formats[end].code + 1) ++end;
    add(end == k ? std::to_string(Formats[k].code)
                 : std::to_string(Formats[k].code) + " to " + std::to_string(Formats[end].code));
    k = end + 1;
  }
  for (const Data_Format& f : Formats)
    if (f.code < 0) add(std::to_string(f.code));
  // A single part gets no " or ", and with no parts the text stays empty.
  if (parts > 1) text += " or ";
  return text + last;
}

bool Format_Opens_With(int ins, std::string_view keyword) {
  // The absolute value lets -14 use the BANK heading of row 14, as its own row lists none.
  const Data_Format* f = Find_Data_Format(std::abs(ins));
  if (f == nullptr) return false;
  // Empty entries are skipped, so an empty keyword matches nothing. The comparison is exact,
  // including case.
  for (const std::string_view h : f->headings)
    if (!h.empty() && h == keyword) return true;
  return false;
}

}  // namespace Profile_Data_Input
