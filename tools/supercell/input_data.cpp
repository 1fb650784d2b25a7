// The .sat reader: title, counts, cell and wavelength, observations, then the block of the
// chosen search; the echo of the input in the report and the expected R-factor.
#include <algorithm>
#include <array>
#include <cmath>

#include "platform/format.h"
#include "platform/units.h"
#include "tools/supercell/supercell_var.h"
#include "tools/supercell/window_module.h"

namespace supercell_var {

using window_module::mess;

namespace {

constexpr std::size_t Line_Length = 120;
// A line of the file is taken to its 120th character, and no input file holds a line of
// this length: a file that is an endless stream without line ends must not fill the memory.
constexpr std::size_t Longest_Line = 65536;
// The largest cell edge (angstroms) and S = 1/d (1/angstroms) the searches are given: beyond
// them the reflections to generate or the grid of trial vectors have no bound the searches
// can hold.
constexpr float Longest_Edge = 1000.0f;
constexpr float Largest_S = 100.0f;

void Report(std::string_view text) { platform::Write_Line(Report_Unit, text); }

constexpr std::string_view Close_Prompt = "... press <enter> to close";

std::string Where() {
  return "file " + Input_File + ", line " + std::to_string(Input_Line_Number);
}

// The message with the place of the refusal before its closing prompt.
std::string Placed(std::string_view message, const std::string& place) {
  std::string text(message);
  const auto at = text.rfind(Close_Prompt);
  if (at != std::string::npos) text.erase(at);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text + " (" + place + ")" + std::string(Close_Prompt);
}

// Reads the next data line or stops with the message of that line, naming where the file
// ended (or could not be read).
std::string Required_Line(const char* message) {
  std::string line;
  int status = 0;
  get_texte(Input_Unit, line, status);
  if (status != 0)
    Stop_With(Placed(message, "file " + Input_File + (status < 0 ? " ends after line " : ": line ") +
                                  std::to_string(Input_Line_Number + (status < 0 ? 0 : 1))));
  return line;
}

bool Finite(float v) { return std::isfinite(v); }
bool Finite(int) { return true; }
template <std::size_t N>
bool Finite(const std::array<float, N>& v) {
  return std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
}

// A refusal of the value on the line just read.
[[noreturn]] void Refuse(const std::string& why) {
  Stop_With(" => Error: " + why + " (" + Where() + ")... press <enter> to close");
}

// A data line must give every value it holds: a word that is not a number, or too few
// values, would leave a value of the search unset and the search would end as if it had
// found nothing.  A NaN or an infinity (also a number too large for a real, such as 1e300)
// would reach the searches as an index or a bound: it is refused at its line likewise.
template <class... A>
void Parse_Strict(const std::string& line, const char* what, A&... a) {
  if (platform::List_Read(line, a...) != 0)
    Stop_With(" => Error in the " + std::string(what) + " (" + Where() + ")... press <enter> to close");
  if (!(Finite(a) && ...)) Refuse("a number of the " + std::string(what) + " is not finite");
}

void Check_Tolerance() {
  const float largest = Idat == 1 ? 180.0f : Largest_S;
  if (!(Tol >= 0 && Tol <= largest))
    Refuse(platform::Format("(A,F0.1)", "the tolerance must lie from 0 to ", largest));
}

std::string Left_Adjusted(const std::string& text) { return text.substr(std::min(text.find_first_not_of(' '), text.size())); }

void Check_Cell() {
  for (int j = 0; j < 3; ++j)
    if (Cell[std::size_t(j)] > Longest_Edge)
      Refuse(platform::Format("(A,I0,A)", "a cell edge above ", int(Longest_Edge),
                              " angstroms is not a basic cell for the search"));
  // An angle of 0 or below, or of 180 or more, is no angle between two edges of a cell (its
  // cosine may still give the metric a volume).
  for (int j = 3; j < 6; ++j)
    if (!(Cell[std::size_t(j)] > 0.0f && Cell[std::size_t(j)] < 180.0f))
      Refuse("a cell angle must lie above 0 and below 180 degrees, not " + Left_Adjusted(platform::Format("(F12.4)", Cell[std::size_t(j)])));
}

// A peak where no reflection can lie: at 2theta 0 or beyond 180 degrees, or at S = 0.
void Check_Peak(float x) {
  if (Idat == 1 && !(x > 0 && x < 180.0f)) Refuse("a peak must lie above 0 and below 180 degrees 2theta");
  if (Idat == 2 && !(x > 0 && x <= Largest_S))
    Refuse(platform::Format("(A,F0.1,A)", "a peak must lie above 0 and at most ", Largest_S, " (1/angstroms)"));
}

void Echo_Common() {
  Report("");
  Report("");
  Report("   *********************************************");
  Report("   *            PROGRAM SUPERCELL              *");
  Report("   *********************************************");
  Report("     (Search of supercells and propagation vectors)");
  Report("       (Helvorin suite, crystallography tools)");
  Report("");
  Report(" => Title: ");
  Report("");
  Report("");
  Report(Title);
  Report("");
  platform::Write(Report_Unit, "(A,I5)", " => NO. of observations:", NOBS);
  if (Idat == 1)
    platform::Write(Report_Unit, "(A,F8.4)", " => Angular tolerance (degrees 2theta):", Tol);
  else
    platform::Write(Report_Unit, "(A,F8.6)", " => Tolerance in 1/d=2sin(theta)/Lambda (1/angstroms):", Err[0]);
  Report(" => Cell parameters & Lambda:");
  platform::Write(Report_Unit, "(A,F10.4,A,F10.4,A,F10.4)", "              a=", Cell[0], "    b=", Cell[1],
                  "      c=", Cell[2]);
  platform::Write(Report_Unit, "(A,F10.4,A,F10.4,A,F10.4)", "          alpha=", Cell[3], " beta=", Cell[4],
                  "  gamma=", Cell[5]);
  platform::Write(Report_Unit, "(A,F8.5)", "     Wavelength=", Lambda);
  Report("");
  Report("");
  platform::Write(Report_Unit, "(A,I2)", " => Number of solutions to be retained: ", Nsol);
  Report(" => Input superstructure reflections:");
  Report("");
  Report("    2*Theta      Dstar      Error");
  for (int i = 0; i < NOBS; ++i)
    platform::Write(Report_Unit, "(5X,F6.2,5X,F6.4,5X,F6.4,I5)", Tth[i], Sobs[i], Err[i], i + 1);
  Report("");
  Report(" => The R_factor used below is defined as:");
  Report("    R_factor= Sum[abs{Sobs-Scal(closest)}/Sobs]    S=2sin(Theta)/Lambda=1/d");
  platform::Write(Report_Unit, "(A,I3,A)", "    (where the sum is extended to", NOBS, " terms)");
  const char* expected = " => The expected maximum R-factor for a solution is: ";
  platform::Write(Report_Unit, "(A,F6.4)", expected, Rexp);
  mess(" ");
  window_module::Window_Line = platform::Format("(A,F6.4)", expected, Rexp);
  mess(window_module::Window_Line);
}

void Echo_Supercell() {
  Report("");
  platform::Write(Report_Unit, "(A,I2,A,I2,A,I2,A)", " => Maximum cell:", IaMax, "a x", IbMax, "b x", IcMax, "c");
  Report("");
  Report(" => The Figure of Merit is defined as:  ");
  Report("    F.O.M.  = 100/(R_factor x NRef)");
  Report("    (where NRef is the total number of generated reflections)");
  Report("");
}

void Read_K_Block() {
  std::string line = Required_Line(" => Error reading lattice and harmonic index... press <enter> to close");
  Parse_Strict(line, "lattice and harmonic index", Latt, Harm);
  Report("");
  platform::Write(Report_Unit, "(A,I2,A,I2)", " => Lattice = ", Latt, " => Harmonic index = ", Harm);
  static const char* const lattices[] = {" => Primitive lattice", " => Rhombohedral lattice on hexagonal indices",
                                         " => F-Centered lattice", " => I-Centered lattice", " => C-Centered lattice"};
  if (Latt >= 1 && Latt <= 5) Report(lattices[Latt - 1]);

  line = Required_Line(" => Error reading conditions on k-vector search... press <enter> to close");
  Parse_Strict(line, "conditions on k-vector search", Kpar, Kxy, Kz0, Kyz, Kx0, Kxz, Ky0, Kran);
  if (Kran != 0) {
    line = Required_Line(" => Error reading k-vector ranges... press <enter> to close");
    Parse_Strict(line, "k-vector ranges", Kxmin, Kxmax, Kymin, Kymax, Kzmin, Kzmax);
    line = Required_Line(" => Error reading number of divisions of k-vector ranges... press <enter> to close");
    Parse_Strict(line, "number of divisions of k-vector ranges", Nkx, Nky, Nkz);
    Report("");
    Report(" => Propagation vector to be searched between:");
    platform::Write(Report_Unit, "(A,2F8.4,A)", "     (Kxmin, Kxmax) =  (", Kxmin, Kxmax, ")");
    platform::Write(Report_Unit, "(A,2F8.4,A)", "     (Kymin, Kymax) =  (", Kymin, Kymax, ")");
    platform::Write(Report_Unit, "(A,2F8.4,A)", "     (Kzmin, Kzmax) =  (", Kzmin, Kzmax, ")");
    Report("");
  }
  const struct {
    bool holds;
    const char* text;
  } conditions[] = {
      {Kpar == 1, " => Propagation vector : // A*"},
      {Kpar == 2, " => Propagation vector : // B*"},
      {Kpar == 3, " => Propagation vector : // C*"},
      {Kxy == 1, " => Propagation vector : Components X & Y equal"},
      {Kyz == 1, " => Propagation vector : Components Y & Z equal"},
      {Kxz == 1, " => Propagation vector : Components X & Z equal"},
      {Kx0 == 1, " => Propagation vector : Component X zero "},
      {Ky0 == 1, " => Propagation vector : Component Y zero "},
      {Kz0 == 1, " => Propagation vector : Component Z zero "},
  };
  for (const auto& c : conditions)
    if (c.holds) {
      Report("");
      Report(c.text);
    }
  line = Required_Line(" => Error reading R-max to output solutions... press <enter> to close");
  Parse_Strict(line, "R-max to output solutions", Rmax);
}

[[noreturn]] void Refuse_Long_Line() {
  ++Input_Line_Number;
  Refuse(platform::Format("(A,I0,A)", "the line is longer than ", int(Longest_Line),
                          " characters: no input file holds such lines"));
}

}  // namespace

void get_texte(int unit, std::string& line, int& status) {
  status = 0;
  for (;;) {
    status = platform::Read_Line(unit, line);
    if (status == platform::IOSTAT_LONG_RECORD && unit == Input_Unit) Refuse_Long_Line();
    if (status != 0) return;
    if (unit == Input_Unit) ++Input_Line_Number;
    if (line.size() > Line_Length) line.resize(Line_Length);
    std::size_t first = line.find_first_not_of(' ');
    line.erase(0, first == std::string::npos ? line.size() : first);
    if (line.empty() || line[0] != '!') return;
  }
}

bool Cell_Is_Valid(const std::array<float, 6>& c) {
  if (!(c[0] > 0 && c[1] > 0 && c[2] > 0)) return false;
  const double rad = 0.017453292f;
  double ca = std::cos(c[3] * rad), cb = std::cos(c[4] * rad), cg = std::cos(c[5] * rad);
  return 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg > 0.0;
}

constexpr int Max_Multiple = 99;

void input_data() {
  std::string line;
  platform::Set_Record_Limit(Input_Unit, Longest_Line);
  int status = platform::Read_Line(Input_Unit, line);
  if (status == platform::IOSTAT_LONG_RECORD) Refuse_Long_Line();
  if (status != 0)
    Stop_With(" => Error reading the title line of the file " + Input_File + " (the file has no line 1)" +
              std::string(Close_Prompt));
  ++Input_Line_Number;
  Title = line.substr(0, std::min<std::size_t>(line.size(), 80));
  Title.resize(80, ' ');

  line = Required_Line(" => Error reading NOBS, Nsol, Idat, Ind & Kvt ... press <enter> to close");
  Parse_Strict(line, "line of NOBS, Tol, Nsol, Idat, Ind & Kvt", NOBS, Tol, Nsol, Idat, Ind, Kvt);
  Check_Tolerance();
  if (NOBS > Max_Obs)
    Stop_With(Placed(platform::Format("(A,I2,A)", " => Too many lines!, the maximum is: ", Max_Obs,
                                      "   ... press <enter> to close"),
                     Where()));
  // A count of peaks below zero would read the lines that follow as something else and stop
  // far from this line.
  if (NOBS < 0) Refuse(platform::Format("(A,I0,A)", "NOBS = ", NOBS, " is a count of peaks: it must be 0 or more"));
  // The kind of the peak values and the search: any other value would leave every peak unset
  // (an R-factor of NaN) or run no search at all, and the run would still end as if it had.
  if (Idat != 1 && Idat != 2)
    Refuse(platform::Format("(A,I0,A)", "Idat = ", Idat, " must be 1 (peaks in degrees 2theta) or 2 (peaks as d* = 1/d)"));
  if (Kvt != 0 && Kvt != 1)
    Refuse(platform::Format("(A,I0,A)", "Kvt = ", Kvt, " must be 0 (supercell search) or 1 (propagation-vector search)"));
  if (Nsol < 1 || Nsol > Max_Sol)
    Refuse(platform::Format("(A,I0,A,I0)", "Nsol = ", Nsol, " is the number of solutions to keep: it must lie from 1 to ", Max_Sol));
  // The region of the reflections the supercell search generates: another value would be taken
  // as 1 without a word.
  if (Ind < 1 || Ind > 3)
    Refuse(platform::Format("(A,I0,A)", "Ind = ", Ind,
                            " must be 1 (h >= 0), 2 (h, k >= 0) or 3 (h, k, l >= 0): the region of the reflections generated"));

  line = Required_Line(" => Error reading cell parameters & Wavelength... press <enter> to close");
  Parse_Strict(line, "cell parameters & Wavelength", Cell, Lambda);
  // A cell without volume or a wavelength of zero would turn every derived value infinite.
  Check_Cell();
  if (!Cell_Is_Valid(Cell))
    Stop_With(" => Error: the cell parameters form no cell (" + Where() + ")... press <enter> to close");
  if (Idat == 1 && !(Lambda > 0))
    Stop_With(" => Error: the wavelength must be above zero (" + Where() + ")... press <enter> to close");
  // A wavelength so short puts every peak beyond the largest S a search takes (2 / Lambda).
  if (Idat == 1 && Lambda < 2.0f / Largest_S)
    Refuse("the wavelength must be at least " + Left_Adjusted(platform::Format("(F12.2)", 2.0f / Largest_S)) + " angstroms");

  const float c = 0.01745329f;
  for (int i = 0; i < NOBS; ++i) {
    line = Required_Line(" => Error reading list of input data (2theta/ d*)... press <enter> to close");
    Parse_Strict(line, "list of input data (2theta/ d*)", Xobs[i]);
    Check_Peak(Xobs[i]);
    if (Idat == 1) {
      Tth[i] = Xobs[i];
      float theta = 0.5f * c * Tth[i];
      Sobs[i] = 2.0f * std::sin(theta) / Lambda;
      Err[i] = c * Tol * std::cos(theta) / Lambda;
    } else if (Idat == 2) {
      Sobs[i] = Xobs[i];
      Err[i] = Tol;
      Tth[i] = 2.0f * std::asin(0.5f * Lambda * Xobs[i]) * 57.29578f;
    }
  }
  Rexp = 0;
  for (int i = 0; i < NOBS; ++i) Rexp += Err[i] / Sobs[i];
  Rexp *= 100.0f;

  if (Kvt == 0) {
    line = Required_Line(" => IaMax, IbMax & IcMax... press <enter> to close");
    Parse_Strict(line, "line of IaMax, IbMax & IcMax", IaMax, IbMax, IcMax);
    // Every product of multiples up to these is tried, each cell with all its reflections:
    // beyond two digits the search would not end, and below 1 it tries no cell at all.
    for (const int m : {IaMax, IbMax, IcMax})
      if (m < 1 || m > Max_Multiple)
        Refuse(platform::Format("(A,I0,A,I0)", "the multiples IaMax, IbMax and IcMax must lie from 1 to ", Max_Multiple,
                                ": one is ", m));
    get_texte(Input_Unit, line, status);
    bool trials = status == 0 && platform::List_Read(line, Ncell, Isys) == 0;
    get_texte(Input_Unit, line, status);
    std::array<float, 6> half{};
    bool ranges = status == 0 && platform::List_Read(line, half) == 0;
    if (ranges && !Finite(half)) Refuse("a number of the cell ranges is not finite");
    if (!trials || !ranges) Ncell = 1;
    if (ranges)
      for (int j = 0; j < 6; ++j) {
        CellMin[j] = Cell[j] - half[j];
        CellMax[j] = Cell[j] + half[j];
      }
  }

  Echo_Common();
  if (Kvt == 0) Echo_Supercell();
  if (Kvt == 1) Read_K_Block();

  Report("");
  Report(" => Writing partial results ...");
  Report("");
  mess(" ");
  mess(" => Writing partial results ...");
  mess(" ");

  Smax = 0;
  for (int i = 0; i < NOBS; ++i) {
    float v = Sobs[i] + 10.0f * Err[i];
    if (v > Smax) Smax = v;
  }
}

}  // namespace supercell_var
