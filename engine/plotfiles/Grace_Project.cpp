// The Grace project file (.agr) of a pattern: the plotting program's settings for one graph
// (page, fonts, colours, defaults, regions, world and view, title, axes, legend, frame and the
// styles of four sets) and the four sets: observed, calculated, the difference shifted below
// the curves, and the Bragg positions of every phase on a level of its own.  Every line is
// written exactly as the plotting program's own project files hold it, trailing blanks too.
#include "engine/dimensions/Irefs_Code.h"
#include "engine/dimensions/Pattern_Points.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/plotfiles/Plot_Files.h"
#include "engine/plotfiles/Prf_Blocks.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Profile_Kinds.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace Plot_Files {

using namespace Run_Dimensions;
using Engine_State::Pattern;

namespace {

// Put writes to this one fixed unit, so the file must be open before the first Put, and two
// projects cannot be written at the same time.
constexpr int Grace_Unit = 98;

// A line of fixed text followed by a number of blanks.
struct Text_Line {
  const char* text;
  int blanks;
};

// Trailing blanks are appended from the count; zero or a negative count writes the text unchanged.
void Put(const std::string& text, int blanks = 0) {
  platform::Write_Line(Grace_Unit, blanks > 0 ? text + std::string(std::size_t(blanks), ' ') : text);
}
// Serves the short lists written in place; the named tables below are looped over directly in
// Write_Grace_Project.
void Put_All(std::initializer_list<Text_Line> lines) {
  for (const auto& l : lines) Put(l.text, l.blanks);
}

const Text_Line Head[] = {{"# Grace project file", 0}, {"#", 0},           {"@version 50110", 0},
                          {"@page size 792, 612", 0},  {"@page scroll 5%", 0}, {"@page inout 5%", 1},
                          {"@link page off", 1}};

struct Font_Entry {
  const char* name;
  int blanks;
};
// The position in the table is the font number written in the file, so \"font 0\" elsewhere means
// Times-Roman. The writing loop counts 14 entries by hand and must change with the table.
const Font_Entry Fonts[] = {{"Times-Roman", 2},  {"Times-Italic", 0},          {"Times-Bold", 4},
                            {"Times-BoldItalic", 1}, {"Helvetica", 2},         {"Helvetica-Oblique", 1},
                            {"Helvetica-Bold", 1},   {"Helvetica-BoldOblique", 0}, {"Courier", 2},
                            {"Courier-Oblique", 1},  {"Courier-Bold", 2},      {"Courier-BoldOblique", 1},
                            {"Symbol", 1},           {"ZapfDingbats", 2}};

struct Colour_Entry {
  int r, g, b;
  const char* name;
  int blanks;
};
// Here too the position is the number the other settings use: the colours 1, 2, 4 and 15 in
// Set_Rows are black, red, blue and green4. Inserting an entry renumbers those after it, and the
// writing loop has its own count of 16.
const Colour_Entry Colours[] = {
    {255, 255, 255, "white", 2},   {0, 0, 0, "black", 3},        {255, 0, 0, "red", 3},       {0, 255, 0, "green", 1},
    {0, 0, 255, "blue", 2},        {255, 255, 0, "yellow", 1},   {188, 143, 143, "brown", 0}, {220, 220, 220, "grey", 1},
    {148, 0, 211, "violet", 1},    {0, 255, 255, "cyan", 3},     {255, 0, 255, "magenta", 0}, {255, 165, 0, "orange", 1},
    {114, 33, 188, "indigo", 0},   {103, 7, 72, "maroon", 2},    {64, 224, 208, "turquoise", 0},
    {0, 139, 0, "green4", 0}};

// These lines stop short of the timestamp text, which Write_Grace_Project adds right after the
// table because it changes from run to run.
const Text_Line Defaults[] = {
    {"@reference date 0", 6},       {"@date wrap off", 9},         {"@date wrap year 1950", 3},
    {"@default linewidth 1.0", 1},  {"@default linestyle 1", 3},   {"@default color 1", 7},
    {"@default pattern 1", 5},      {"@default font 0", 8},        {"@default char size 1.00", 0},
    {"@default symbol size 1.00", 0}, {"@default sformat \"%.8g\"", 1}, {"@background color 0", 5},
    {"@page background fill on", 0}, {"@timestamp off", 10},       {"@timestamp 0.03, 0.03", 3},
    {"@timestamp color 1", 6},      {"@timestamp rot 0", 8},       {"@timestamp font 0", 7},
    {"@timestamp char size 1.0", 0}};

// The closing \"@with g0\" makes g0 the current graph for the indented settings that follow, so it
// has to stay last.
const Text_Line Graph_Head[] = {{"@g0 on", 13},
                                {"@g0 hidden false", 3},
                                {"@g0 type XY", 8},
                                {"@g0 stacked false", 2},
                                {"@g0 bar hgap 0.000000", 0},
                                {"@g0 fixedpoint off", 3},
                                {"@g0 fixedpoint type 0", 0},
                                {"@g0 fixedpoint xy 0.000000, 0.000000", 1},
                                {"@g0 fixedpoint format general general", 0},
                                {"@g0 fixedpoint prec 6, 6", 13},
                                {"@with g0", 0}};

// One row of the axis settings: the x and the y axis text with their trailing blanks.  Rows
// 8 (the x label) and 16 (the major tick spacing) are made from the pattern.
struct Axis_Row {
  const char* x;
  int x_blanks;
  const char* y;
  int y_blanks;
};
// Rows are counted from 1, so row 8 is element 7 of the table. A row inserted above either one
// shifts it, and these constants must move along with the row count of 51 in the writing loop.
constexpr int Label_Row = 8, Tick_Row = 16;
// The two axes differ in number spelling and trailing blanks, so their texts cannot be merged into
// one column. Row 8 is empty just for x, since the y label is fixed; row 16 is empty for both.
const Axis_Row Axis_Rows[] = {
    {"on", 0, "on", 0},
    {"type zero false", 1, "type zero false", 1},
    {"offset 0.000000 , 0.000000", 0, "offset 0.0 , 0.0", 0},
    {"bar on", 1, "bar on", 0},
    {"bar color 1", 0, "bar color 1", 0},
    {"bar linestyle 1", 0, "bar linestyle 1", 0},
    {"bar linewidth 1.0", 0, "bar linewidth 1.0", 0},
    {"", 0, "label \"Intensity (a. u.)\"", 0},
    {"label layout para", 0, "label layout para", 0},
    {"label place auto", 0, "label place auto", 0},
    {"label char size 1.0", 0, "label char size 1.000000", 1},
    {"label font 0", 0, "label font 0", 1},
    {"label color 1", 0, "label color 1", 0},
    {"label place normal", 0, "label place normal", 1},
    {"tick on", 0, "tick on", 0},
    {"", 0, "", 0},
    {"tick minor ticks 1", 0, "tick minor ticks 1", 0},
    {"tick default 6", 0, "tick default 6", 0},
    {"tick place rounded true", 1, "tick place rounded true", 0},
    {"tick in", 0, "tick in", 1},
    {"tick major size 1.000000", 0, "tick major size 1.00", 0},
    {"tick major color 1", 0, "tick major color 1", 0},
    {"tick major linewidth 1.0", 0, "tick major linewidth 1.0", 0},
    {"tick major linestyle 1", 0, "tick major linestyle 1", 0},
    {"tick major grid off", 0, "tick major grid off", 0},
    {"tick minor color 1", 1, "tick minor color 1", 0},
    {"tick minor linewidth 1.0", 0, "tick minor linewidth 1.0", 1},
    {"tick minor linestyle 1", 0, "tick minor linestyle 1", 0},
    {"tick minor grid off", 0, "tick minor grid off", 0},
    {"tick minor size 0.500", 0, "tick minor size 0.500000", 0},
    {"ticklabel on", 0, "ticklabel on", 0},
    {"ticklabel format general", 0, "ticklabel format general", 0},
    {"ticklabel prec 5", 0, "ticklabel prec 5", 0},
    {"ticklabel formula \"\"", 0, "ticklabel formula \"\"", 0},
    {"ticklabel append \"\"", 1, "ticklabel append \"\"", 0},
    {"ticklabel prepend \"\"", 0, "ticklabel prepend \"\"", 0},
    {"ticklabel angle 0", 0, "ticklabel angle 0", 0},
    {"ticklabel skip 0", 1, "ticklabel skip 0", 0},
    {"ticklabel stagger 0", 1, "ticklabel stagger 0", 0},
    {"ticklabel place normal", 0, "ticklabel place normal", 0},
    {"ticklabel offset auto", 1, "ticklabel offset auto", 0},
    {"ticklabel offset 0.000000 , 0.010000", 0, "ticklabel offset 0.000000 , 0.010", 0},
    {"ticklabel start type auto", 1, "ticklabel start type auto", 0},
    {"ticklabel start 0.000000", 2, "ticklabel start 0.000000", 0},
    {"ticklabel stop type auto", 2, "ticklabel stop type auto", 0},
    {"ticklabel stop 0.000000", 0, "ticklabel stop 0.000000", 0},
    {"ticklabel char size 1.000000", 0, "ticklabel char size 1.000", 0},
    {"ticklabel font 0", 0, "ticklabel font 0", 0},
    {"ticklabel color 1", 0, "ticklabel color 1", 0},
    {"tick place both", 0, "tick place both", 0},
    {"tick spec type none", 0, "tick spec type none", 0}};

// These entries carry their full \"@    \" prefix, unlike the axis and set rows, whose prefix is
// put on when they are written.
const Text_Line Legend_And_Frame[] = {
    {"@    altxaxis  off", 0},           {"@    altyaxis  off", 0},         {"@    legend on", 0},
    {"@    legend loctype view", 0},     {"@    legend 0.85, 0.8", 0},      {"@    legend box color 1", 0},
    {"@    legend box pattern 1", 0},    {"@    legend box linewidth 1.0", 0}, {"@    legend box linestyle 1", 0},
    {"@    legend box fill color 0", 0}, {"@    legend box fill pattern 1", 0}, {"@    legend font 0", 0},
    {"@    legend char size 1.000000", 0}, {"@    legend color 1", 0},      {"@    legend length 4", 0},
    {"@    legend vgap 1", 0},           {"@    legend hgap 1", 0},         {"@    legend invert false", 0},
    {"@    frame type 0", 1},            {"@    frame linestyle 1", 0},     {"@    frame linewidth 1.0", 0},
    {"@    frame color 1", 0},           {"@    frame pattern 1", 0},       {"@    frame background color 0", 2},
    {"@    frame background pattern 0", 0}};

// The style of the four sets: per row the text and, per set, the value that follows it (none
// when empty) and the trailing blanks.
struct Set_Cell {
  const char* value;
  int blanks;
};
// The four cells follow the set numbers: observed, calculated, difference, Bragg positions. The
// same order is used when the data are written as G0.S0 to G0.S3.
struct Set_Row {
  const char* text;
  Set_Cell s[4];
};
// The text and a non-empty value are joined by one blank: \"symbol color\" with \"2\" for set 1
// gives \"@    s1 symbol color 2\". A setting that has the same value in the four sets carries it
// in the text and leaves the cells empty, where just the blank counts may differ.
const Set_Row Set_Rows[] = {
    {"hidden false", {{"", 0}, {"", 0}, {"", 0}, {"", 0}}},
    {"type xy", {{"", 0}, {"", 1}, {"", 1}, {"", 2}}},
    {"symbol", {{"1", 0}, {"0", 0}, {"0", 0}, {"11", 0}}},
    {"symbol size", {{"0.250000", 0}, {"1.0000", 0}, {"1.0", 0}, {"1.000000", 0}}},
    {"symbol color", {{"1", 0}, {"2", 0}, {"4", 1}, {"15", 1}}},
    {"symbol pattern 1", {{"", 0}, {"", 0}, {"", 0}, {"", 0}}},
    {"symbol fill color", {{"1", 0}, {"2", 0}, {"4", 0}, {"15", 0}}},
    {"symbol fill pattern 0", {{"", 0}, {"", 0}, {"", 0}, {"", 0}}},
    {"symbol linewidth 1.0", {{"", 0}, {"", 1}, {"", 1}, {"", 1}}},
    {"symbol linestyle 1", {{"", 0}, {"", 0}, {"", 0}, {"", 0}}},
    {"symbol char", {{"65", 0}, {"65", 1}, {"65", 0}, {"124", 0}}},
    {"symbol char font 0", {{"", 0}, {"", 0}, {"", 0}, {"", 0}}},
    {"symbol skip 0", {{"", 0}, {"", 1}, {"", 1}, {"", 0}}},
    {"line type", {{"0", 0}, {"1", 0}, {"1", 0}, {"0", 0}}},
    {"line linestyle 1", {{"", 0}, {"", 0}, {"", 0}, {"", 0}}},
    {"line linewidth 1.0", {{"", 0}, {"", 0}, {"", 0}, {"", 0}}},
    {"line color", {{"1", 0}, {"2", 3}, {"4", 0}, {"4", 0}}},
    {"line pattern 1", {{"", 0}, {"", 1}, {"", 0}, {"", 0}}},
    {"baseline type 0", {{"", 0}, {"", 0}, {"", 0}, {"", 0}}},
    {"baseline off", {{"", 0}, {"", 0}, {"", 0}, {"", 0}}},
    {"dropline off", {{"", 0}, {"", 0}, {"", 0}, {"", 0}}},
    {"fill type 0", {{"", 0}, {"", 1}, {"", 1}, {"", 0}}},
    {"fill rule 0", {{"", 0}, {"", 1}, {"", 1}, {"", 0}}},
    {"fill color 1", {{"", 0}, {"", 0}, {"", 0}, {"", 0}}},
    {"fill pattern 1", {{"", 0}, {"", 1}, {"", 0}, {"", 0}}},
    {"avalue off", {{"", 0}, {"", 0}, {"", 0}, {"", 0}}},
    {"avalue type 2", {{"", 0}, {"", 0}, {"", 0}, {"", 0}}},
    {"avalue char size 1.00", {{"", 0}, {"", 0}, {"", 0}, {"", 0}}},
    {"avalue font 0", {{"", 0}, {"", 0}, {"", 0}, {"", 0}}},
    {"avalue color 1", {{"", 0}, {"", 0}, {"", 0}, {"", 0}}},
    {"avalue rot 0", {{"", 0}, {"", 0}, {"", 0}, {"", 0}}},
    {"avalue format general", {{"", 0}, {"", 0}, {"", 0}, {"", 0}}},
    {"avalue prec 3", {{"", 0}, {"", 0}, {"", 0}, {"", 0}}},
    {"avalue prepend \"\"", {{"", 0}, {"", 0}, {"", 0}, {"", 0}}},
    {"avalue append \"\"", {{"", 1}, {"", 0}, {"", 0}, {"", 0}}},
    {"avalue offset 0.00 , 0.00", {{"", 0}, {"", 0}, {"", 0}, {"", 0}}},
    {"errorbar on", {{"", 1}, {"", 0}, {"", 1}, {"", 1}}},
    {"errorbar place both", {{"", 0}, {"", 0}, {"", 1}, {"", 0}}},
    {"errorbar color", {{"1", 1}, {"2", 0}, {"4", 0}, {"15", 0}}},
    {"errorbar pattern 1", {{"", 0}, {"", 0}, {"", 0}, {"", 0}}},
    {"errorbar size", {{"1.000", 0}, {"1.000", 0}, {"1.0000", 0}, {"1.000", 0}}},
    {"errorbar linewidth 1.0", {{"", 0}, {"", 0}, {"", 1}, {"", 0}}},
    {"errorbar linestyle 1", {{"", 0}, {"", 2}, {"", 3}, {"", 0}}},
    {"errorbar riser linewidth 1.0", {{"", 0}, {"", 0}, {"", 0}, {"", 0}}},
    {"errorbar riser linestyle 1", {{"", 0}, {"", 0}, {"", 0}, {"", 0}}},
    {"errorbar riser clip off", {{"", 0}, {"", 0}, {"", 0}, {"", 0}}},
    {"errorbar riser clip length 0.10", {{"", 0}, {"", 0}, {"", 0}, {"", 0}}},
    {"comment", {{"\"Cols 1:2\"", 0}, {"\"Cols 1:3\"", 0}, {"\"Cols 1:4\"", 2}, {"\"Cols 1:2\"", 0}}},
    // The legend keeps two blanks before its quoted name.
    {"legend ", {{"\"Yobs\"", 0}, {"\"Ycalc\"", 0}, {"\"Yobs-Ycalc\"", 0}, {"\"Bragg Pos.\"", 0}}}};

// Plot-maximum ranges of the ordinate decimals and the first y tick spacing.
int Ordinate_Decimals(float M) { return M < 1000.0f ? 4 : M < 10000.0f ? 3 : M < 100000.0f ? 2 : M < 1000000.0f ? 1 : 0; }
// The limits match those of Ordinate_Decimals, and the spacing is a starting value that
// Doubled_Spacing may raise. A maximum of 45000 gives 10000 here and 2 decimals there.
int First_Y_Spacing(float M) {
  return M < 1000.0f ? 100 : M < 10000.0f ? 1000 : M < 100000.0f ? 10000 : M < 1000000.0f ? 100000 : 1000000;
}

// A real cut toward zero to a 32-bit integer, held inside the integer range.
int Truncated(float v) {
  // Written as a negated comparison so that a NaN also lands here, where v != v tells it apart and
  // gives 0. Converting a NaN or an out-of-range float to int is undefined, so both must be caught
  // before the cast.
  if (!(v > float(INT_MIN))) return v != v ? 0 : INT_MIN;
  // The limit is 2 to the power 31, because INT_MAX itself has no exact float value.
  if (v >= 2147483648.0f) return INT_MAX;
  return int(v);
}

// The tick position of reflection k: its stored position with the pattern's zero and shifts.
float Bragg_Tick_Position(const Engine_State::Pattern_Record& pt, int k, int n) {
  // Column 2 is the stored position; column 4 enters the shifts below through its square.
  const float P = REFS(k, 2, n), dk = REFS(k, 4, n);
  const float zero = pt.Global.Value[0], sycos = pt.Global.Value[1], sysin = pt.Global.Value[2];
  // On the time-of-flight axis, a profile kind with two regimes keeps its stored position, without
  // even the zero. For the others, P = 10000, Dtt2_Total = 2, dk = 3 and a zero sum of 6 give
  // 10000 + 18 + 6 = 10024.
  if (pt.Uni == 1) return Engine_State::Profile_Kind(pt.Npr).two_regimes ? P : P + pt.Dtt2_Total * dk * dk + (zero + pt.Zero_i);
  // On the energy axis the square divides instead of multiplying, and the zero is not added.
  if (pt.Uni == 2) return P + pt.Dtt2_Total / (dk * dk);
  // Degrees become radians, t for the full angle and h for half of it. The marked kind takes the
  // cosine of the full angle, the others that of the half angle, while the sine uses the full
  // angle in both. With P = 60, sycos = 0.1 and sysin = 0 the shift is 0.05 for the marked kind
  // and about 0.087 otherwise.
  const float t = P / 57.2958f, h = 0.5f * P / 57.2958f;
  const float s = pt.Pattern_Kind_Mark ? sycos * std::cos(t) + sysin * std::sin(t) : sycos * std::cos(h) + sysin * std::sin(t);
  return (P + s) + zero;
}

}  // namespace

// On false, the callers here return at once, writing nothing and not closing the unit.
bool Create_Plot_File(int unit, const std::string& name) {
  return Run_IO::Open_Output(unit, name);
}

// Start 500 and range 20000 go through ratios 40, 20 and 10 and stop at 4000 with ratio 5. A range
// that is small or negative returns start unchanged. Start must be above zero: zero doubled stays
// zero, and the loop would not end for a positive range.
int Doubled_Spacing(int start, float range) {
  int s = start;
  // Halves round away from zero: nint(range / s) >= 10 once range / s reaches 9.5.  The
  // spacing stops short of the integer limit for absurd ranges.
  while (std::round(range / float(s)) >= 10.0f && s <= INT_MAX / 2) s *= 2;
  return s;
}

// Limits, tick spacings and number formats depend on the data, so they are worked out before the
// file is opened. After that the lines go out strictly in sequence: settings first, then the
// points of the four sets.
void Write_Grace_Project(int n, int reflection_count, float M, int N) {
  std::string date, time;
  Run_IO::Get_Date_Time(date, time);
  const auto& pt = Pattern(n);

  // Values derived from the pattern.
  const int L = Truncated(M * 0.0625f);
  // A negative N is held at zero, since the cast to an unsigned size would otherwise ask for an
  // enormous vector.
  std::vector<float> d(std::size_t(std::max(N, 0)));
  float y_min = 3.4028235e38f;
  for (int i = 1; i <= N; ++i) {
    // A point in an excluded region counts as zero difference, so odd data there cannot pull y_min
    // down.
    float di = Pattern_Points::In_Excluded_Region(n, TXV(i, n)) ? 0.0f : Y(i, n) - YC(i, n);
    // The difference curve is centred a quarter of the plot maximum below zero: with M = 8000, a
    // difference of 150 is stored as -1850.
    di -= 0.25f * M;
    d[std::size_t(i - 1)] = di;
    if (di < y_min) y_min = di;
  }
  const int D = Ordinate_Decimals(M);
  // Time-of-flight abscissas get 3 decimals, the other two kinds 5; the point and tick formats
  // below share this number.
  const int A = pt.Uni == 1 ? 3 : 5;
  // The range covers the shifted difference curve too. M = 8000 and y_min = -2500 start at 1000;
  // the ratio 10.5 rounds to 11, so the spacing doubles once to 2000.
  const int S_y = Doubled_Spacing(First_Y_Spacing(M), M - y_min);
  // A pattern without points spans 0 to 1.
  const float x_first = N >= 1 ? TXV(1, n) : 0.0f, x_last = N >= 1 ? TXV(N, n) : 1.0f;
  // Angles and energies take a fixed spacing of 10; only time of flight, with its much wider
  // range, is fitted to the data.
  const int S_x = pt.Uni == 1 ? Doubled_Spacing(500, x_last - x_first) : 10;

  // The pattern number is added just when there are several patterns, so that their projects do
  // not overwrite one another.
  std::string name(QZTV_Strings::Trim(Run_IO::Job_Code));
  if (NPATT > 1) name += "_" + std::to_string(n);
  // This has to come before the first Put, which writes to the unit opened here.
  if (!Create_Plot_File(Grace_Unit, name + ".agr")) return;

  for (const auto& l : Head) Put(l.text, l.blanks);
  for (int f = 0; f < 14; ++f)
    Put("@map font " + std::to_string(f) + " to \"" + Fonts[f].name + "\", \"" + Fonts[f].name + "\"", Fonts[f].blanks);
  for (int c = 0; c < 16; ++c) {
    const auto& e = Colours[c];
    // Entry 2 becomes \"@map color 2 to (255, 0, 0), \"red\"\" followed by three blanks.
    Put("@map color " + std::to_string(c) + " to (" + std::to_string(e.r) + ", " + std::to_string(e.g) + ", " +
            std::to_string(e.b) + "), \"" + e.name + "\"",
        e.blanks);
  }
  for (const auto& l : Defaults) Put(l.text, l.blanks);
  Put("@timestamp def  \"" + std::string(QZTV_Strings::Trim(Run_IO::Date_Time_Text)) + "\"", 1);
  // Five unused regions r0 to r4 are declared. Their text is the same but for the number, and the
  // conditions reproduce the trailing blanks, which differ by region.
  for (int r = 0; r < 5; ++r) {
    const std::string rn = "r" + std::to_string(r);
    Put("@" + rn + " off", r == 0 ? 4 : 0);
    Put("@link " + rn + " to g0", r == 0 ? 1 : 0);
    Put("@" + rn + " type above", r == 0 ? 1 : 0);
    Put("@" + rn + " linestyle 1");
    Put("@" + rn + " linewidth 1.0");
    Put("@" + rn + " color 1", r == 1 || r == 4 ? 1 : 0);
    Put("@" + rn + " line 0, 0, 0, 0");
  }
  for (const auto& l : Graph_Head) Put(l.text, l.blanks);
  // The world window runs from the first to the last point in x, and from the lowest shifted
  // difference up to the plot maximum in y.
  Put(platform::Format("(A,F14.5)", "@    world xmin ", x_first));
  Put(platform::Format("(A,F14.5)", "@    world xmax ", x_last));
  Put(platform::Format("(A,F14.2)", "@    world ymin ", y_min));
  Put(platform::Format("(A,F14.2)", "@    world ymax ", M));
  Put_All({{"@    stack world 0, 0, 0, 0", 0},
           {"@    znorm 1", 1},
           {"@    view xmin 0.1500", 0},
           {"@    view xmax 1.1500", 0},
           {"@    view ymin 0.1500", 0},
           {"@    view ymax 0.8500", 0}});
  // The title keeps one blank inside each quotation mark, besides the trailing blank of the line.
  Put("@    title \" " + Plot_Title() + " \"", 1);
  Put_All({{"@    title font 0", 0},
           {"@    title size 1.50000", 0},
           {"@    title color 1", 0},
           {"@    subtitle \"\"", 0},
           {"@    subtitle font 0", 0},
           {"@    subtitle size 1.00", 0},
           {"@    subtitle color 1", 0},
           {"@    xaxes scale Normal", 0},
           {"@    yaxes scale Normal", 0},
           {"@    xaxes invert off", 0},
           {"@    yaxes invert off", 0}});
  // The x axis is finished before the y axis begins; both walk the same table and differ in the
  // cells chosen and in the two rows made here.
  for (const bool x_axis : {true, false}) {
    const std::string head = x_axis ? "@    xaxis  " : "@    yaxis  ";
    for (int row = 1; row <= 51; ++row) {
      const Axis_Row& a = Axis_Rows[row - 1];
      if (row == Tick_Row) {
        // The spacing fills eight places, so 2000 is written as \"tick major    2000\".
        Put(head + platform::Format("(A,I8)", "tick major", x_axis ? S_x : S_y));
      } else if (row == Label_Row && x_axis) {
        // The label names the unit of the abscissa, and the energy label alone has two trailing
        // blanks. The y axis does not come here: its fixed label is taken from the table below.
        if (pt.Uni == 0) Put(head + "label \"2Theta (degrees)\"");
        else if (pt.Uni == 1) Put(head + "label \"T.O.F.(micro-seconds)\"");
        else Put(head + "label \"Energy(KeV)\"", 2);
      } else {
        Put(head + (x_axis ? a.x : a.y), x_axis ? a.x_blanks : a.y_blanks);
      }
    }
  }
  for (const auto& l : Legend_And_Frame) Put(l.text, l.blanks);
  // Sets are the outer loop, so the full style of one set is written before the next set starts.
  for (int s = 0; s < 4; ++s)
    for (const auto& row : Set_Rows) {
      const Set_Cell& c = row.s[s];
      std::string line = "@    s" + std::to_string(s) + " " + row.text;
      // The blank goes in together with the value; adding it for empty cells too would lengthen
      // the trailing blanks that c.blanks sets exactly.
      if (*c.value != '\0') line += std::string(" ") + c.value;
      Put(line, c.blanks);
    }

  // The data sets.
  const std::string point_format = platform::Format("(A,I0,A,I0,A)", "(F12.", A, ",F12.", D, ")");
  // Angles with M = 8000 give A = 5 and D = 3, hence the point format \"(F12.5,F12.3)\".
  for (int J = 0; J < 3; ++J) {
    Put("@target G0.S" + std::to_string(J));
    Put("@type xy");
    for (int i = 1; i <= N; ++i) {
      const float x = TXV(i, n);
      // Excluded points leave a gap in the three curves. The difference is still looked up by i
      // below, because d has a place for each point, excluded or not.
      if (Pattern_Points::In_Excluded_Region(n, x)) continue;
      const float v = J == 0 ? Y(i, n) : J == 1 ? YC(i, n) : d[std::size_t(i - 1)];
      platform::Write(Grace_Unit, point_format, x, v);
    }
  }
  // The Bragg positions are the fourth set, matching the s3 column of Set_Rows.
  Put("@target G0.S3");
  Put("@type xy");
  // Same abscissa decimals as the curves, but the level is a whole number: \"(F12.5,I10)\" for
  // angles.
  const std::string tick_format = platform::Format("(A,I0,A)", "(F12.", A, ",I10)");
  for (int k = 1; k <= reflection_count; ++k) {
    const float x = Bragg_Tick_Position(pt, k, n);
    // The shifted position is tested, not the stored one, so a tick is dropped according to where
    // it would be drawn.
    if (Pattern_Points::In_Excluded_Region(n, x)) continue;
    // The phase is packed in the reflection's code and picks the level: with M = 16000, L is 1000,
    // so phase 1 lies at 0 and phase 3 at -2000.
    const int p = Reflection_Input::Decode_Irefs(IREFS(k, n)).phase;
    // Phase p sits (p - 1) levels below phase 1, in 32-bit arithmetic.
    const auto tick = static_cast<std::int32_t>(static_cast<std::uint32_t>(std::int64_t(L) * (1 - p)));
    platform::Write(Grace_Unit, tick_format, x, tick);
  }
  platform::Close_Unit(Grace_Unit);
}

}  // namespace Plot_Files
