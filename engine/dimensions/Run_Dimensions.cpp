/*
 * Settles the size limits of a run and owns the global arrays built to them. Read_Dimensions takes
 * the four Max values from helvorin.dim, with the standard value for whatever cannot be read.
 * Allocate_Arrays then sizes the arrays by those limits and NPATT, so both must be settled before
 * it runs; a later change resizes nothing. Each allocation passes through Make, which adds its
 * bytes to Array_Memory, or on failure through Allocation_Error, which reports, releases the
 * arrays and stops. Allocate_Annealing_Profile can afterwards give Y another shape.
 */
#include "engine/dimensions/Run_Dimensions.h"

#include "engine/services/Engine_Limits.h"
#include "engine/services/Run_IO.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/system.h"
#include "platform/units.h"

#include <algorithm>

namespace Run_Dimensions {

int MaxPOINT = Standard_MaxPOINT;
int MaxREFLX = Standard_MaxREFLX;
int MaxPARAM = Standard_MaxPARAM;
int MaxOVERL = Standard_MaxOVERL;
int NPATT = 1;
// Running total in bytes: it starts from the fixed share, and Make adds each array to it.
std::int64_t Array_Memory = Fixed_Array_Memory;
// True while Y has the MaxPOINT by 2 shape of Allocate_Annealing_Profile instead of one column per
// pattern.
bool Y_Annealing_Shape = false;

platform::Array1<std::string> NAMPAR;
platform::Array1<int> ILI, NUMPAR, JPOUT, IANA;
platform::Array1<float> SHF, VLIM1, VLIM2;
platform::Array1<bool> VL_Ch;
platform::Array1<float> VX, DVX;
platform::Array1<float> VALX, SVALX;
platform::Array2<float> RJAC;
platform::Array1<float> TANN, TANN2, HSS;
platform::Array2<float> DERSTO;
platform::Array2<float> SOLUC;
platform::Array2<bool> SPEC_REF;
platform::Array2<int> IREFS;
platform::Array2<std::string> extraSXinfo;
platform::Array1<Pattern_Weights> WGHT;
platform::Array2<int> MLT, ICOD, IHKL;
platform::Array2<std::int8_t> Code_ph;
platform::Array2<float> FF, PHASEN, HALFL, HALFG, GAM, GGI, CCI, ALFI;
platform::Array2<float> Aux_Arr;
platform::Array2<float> BETI, SL_I, DL_I, ASFA, BSFA, FOBS, SIGM, CORR;
platform::Array3<float> REFS;
platform::Array3<std::complex<float>> Mhv;
platform::Array2<float> TXV, Y, VAR, YC, BK;
platform::Array2<int> IWW;
platform::Array2<std::int64_t> KR;

// ---------------------------------------------------------------------------------------
// Dimension file
// ---------------------------------------------------------------------------------------

namespace {

constexpr int Dimension_Unit = 99;
constexpr int Dimension_Line_Length = 80;

// One line of the dimension file: the global it sets, the fallback, and the two screen lines
// written when the fallback is taken.
struct Dimension {
  int* value;
  int standard;
  const char* read_warning;
  const char* standard_line;
};

// The order is the file format: the first line read sets MaxPOINT, the second MaxREFLX, and so on.
// The name written on a line is not compared with anything, so reordering this table would change
// what existing files mean.
const std::array<Dimension, 4> Dimensions = {{
    {&MaxPOINT, Standard_MaxPOINT, "=>       WARNING: error reading MaxPOINT in file helvorin.dim",
     "                  Standard value MaxPOINT = 70000 adopted"},
    {&MaxREFLX, Standard_MaxREFLX, "=>       WARNING: error reading MaxREFLX  in file helvorin.dim",
     "                  Standard value MaxREFLX = 20000 adopted"},
    {&MaxPARAM, Standard_MaxPARAM, "=>       WARNING: error reading MaxPARAM  in file helvorin.dim",
     "                  Standard value MaxPARAM = 500 adopted"},
    {&MaxOVERL, Standard_MaxOVERL, "=>       WARNING: error reading MaxOVERL  in file helvorin.dim",
     "                  Standard value MaxOVERL = 2024 adopted"},
}};

void Set_Standard_Dimensions() {
  for (const Dimension& d : Dimensions) *d.value = d.standard;
}

// The dimension file: in the current directory, else in the directory named by HELVORIN;
// blank when there is none.
std::string Find_Dimension_File() {
  const std::string name = "helvorin.dim";
  if (platform::File_Exists(name)) return name;
  std::string dir(QZTV_Strings::Trim(platform::Get_Environment("HELVORIN")));
  // Besides treating a blank variable as no directory, this return guarantees that dir has a last
  // character for dir.back() below.
  if (QZTV_Strings::Strip(dir).empty()) return {};
  std::string sep;
  if (Run_IO::OS_Tag == "WIN") sep = "\\";
  else if (Run_IO::OS_Tag == "LIN" || Run_IO::OS_Tag == "SOL" || Run_IO::OS_Tag == "MAC") sep = "/";
  // A directory that already ends in the separator gets no second one.
  if (!sep.empty() && dir.back() != sep[0]) dir += sep;
  const std::string path = dir + name;
  return platform::File_Exists(path) ? path : std::string();
}

// The value of one line: the integer between the first "=" and the first "!" of its first
// 80 characters.  False when that field is empty or is not an integer.
bool Read_Dimension_Value(std::string line, int& value) {
  // Cutting comes before the search, so a "!" beyond column 80 is not found and the line counts as
  // unreadable.
  if (int(line.size()) > Dimension_Line_Length) line.resize(Dimension_Line_Length);
  const std::size_t equals = line.find('=');
  const std::size_t bang = line.find('!');
  // The "!" is required, since it closes the field. "MaxPOINT = 90000 ! points" gives the field "
  // 90000 ", while the same line without "!" is refused.
  if (bang == std::string::npos) return false;
  // Without an "=" the field starts at the first character, so "90000 ! points" is read too. An
  // "=" that stands after the "!" puts start past bang, and the next test refuses the line.
  const std::size_t start = equals == std::string::npos ? 0 : equals + 1;
  if (bang <= start) return false;
  // Read into a local, so that value is left alone when the conversion fails.
  int v = 0;
  if (platform::List_Read(line.substr(start, bang - start), v) != 0) return false;
  value = v;
  return true;
}

}  // namespace

void Read_Dimensions() {
  const std::string file = Find_Dimension_File();
  if (file.empty()) {
    Set_Standard_Dimensions();
    return;
  }
  if (platform::Open_Unit(Dimension_Unit, file, {platform::File_Status::Old, platform::File_Action::Read}) != 0) {
    Run_IO::Write_Screen_Line("=>       WARNING: error opening file helvorin.dim");
    Run_IO::Write_Screen_Line("                  Standard dimensions are adopted");
    Set_Standard_Dimensions();
    return;
  }
  // Once a read fails, at_end stays true and no further read is tried; the remaining dimensions
  // each get their warning and standard value.
  bool at_end = false;
  for (const Dimension& d : Dimensions) {
    std::string line;
    // A file that ends early: each missing line counts as an unreadable value.
    if (!at_end && platform::Read_Line(Dimension_Unit, line) != 0) at_end = true;
    if (at_end || !Read_Dimension_Value(line, *d.value)) {
      Run_IO::Write_Screen_Line(d.read_warning);
      Run_IO::Write_Screen_Line(d.standard_line);
      *d.value = d.standard;
    }
  }
  platform::Close_Unit(Dimension_Unit);
}

// ---------------------------------------------------------------------------------------
// Allocation and release
// ---------------------------------------------------------------------------------------

namespace {

// Bytes of one entry as the memory figure counts them.
constexpr std::int64_t Int32_Bytes = 4, Int64_Bytes = 8, Real_Bytes = 4, Double_Bytes = 8, Flag_Bytes = 1, Int8_Bytes = 1;

// An extent below zero counts as zero: the upper bound is kept at least lo - 1.
int Upper(int lo, int hi) { return std::max(hi, lo - 1); }

// Worked out in 64 bits, because products of extents can pass the int range: 50000 parameters give
// RJAC 2500000000 entries. Bounds 0..500 count 501, and an empty range such as 1..0 counts 0.
std::int64_t Extent(int lo, int hi) { return hi >= lo ? std::int64_t(hi) - lo + 1 : 0; }

template <class T>
std::int64_t Entries(const platform::Array1<T>& a) { return Extent(a.lbound(), a.ubound()); }
template <class T>
std::int64_t Entries(const platform::Array2<T>& a) {
  return Extent(a.lbound(1), a.ubound(1)) * Extent(a.lbound(2), a.ubound(2));
}
template <class T>
std::int64_t Entries(const platform::Array3<T>& a) {
  return Extent(a.lbound(1), a.ubound(1)) * Extent(a.lbound(2), a.ubound(2)) * Extent(a.lbound(3), a.ubound(3));
}

// Old storage is released before the new is requested, so the contents are lost and the two never
// coexist. The bytes of the old array are not taken off Array_Memory: a caller that remakes an
// array must reset the total or subtract them first. On failure the reported figure excludes the
// array that failed.
template <class T>
void Make(platform::Array1<T>& a, std::string_view name, std::int64_t bytes, int lo, int hi) {
  a.release();
  if (!a.try_allocate(lo, Upper(lo, hi))) Allocation_Error(name, Array_Memory);
  Array_Memory += Entries(a) * bytes;
}

template <class T>
void Make(platform::Array2<T>& a, std::string_view name, std::int64_t bytes, int n1, int n2) {
  a.release();
  if (!a.try_allocate(1, Upper(1, n1), 1, Upper(1, n2))) Allocation_Error(name, Array_Memory);
  Array_Memory += Entries(a) * bytes;
}

template <class T>
void Make(platform::Array3<T>& a, std::string_view name, std::int64_t bytes, int n1, int n2, int n3) {
  a.release();
  if (!a.try_allocate(1, Upper(1, n1), 1, Upper(1, n2), 1, Upper(1, n3))) Allocation_Error(name, Array_Memory);
  Array_Memory += Entries(a) * bytes;
}

}  // namespace

void Allocate_Arrays() {
  const int P = MaxPARAM, O = MaxOVERL, R = MaxREFLX, N = MaxPOINT, NP = NPATT;
  // Make only adds, so without this reset a second call would count every array twice.
  Array_Memory = Fixed_Array_Memory;

  // The 20 is a nominal size per string for the memory figure, not the storage a std::string
  // takes; the 60 for extraSXinfo is likewise.
  Make(NAMPAR, "NAMPAR", 20, 1, P);
  Make(ILI, "ILI", Int32_Bytes, 1, P);
  Make(NUMPAR, "NUMPAR", Int32_Bytes, 1, P);
  Make(JPOUT, "JPOUT", Int32_Bytes, 1, P);
  Make(IANA, "IANA", Int32_Bytes, 1, P);
  Make(SHF, "SHF", Real_Bytes, 1, P);
  Make(VLIM1, "VLIM1", Real_Bytes, 1, P);
  Make(VLIM2, "VLIM2", Real_Bytes, 1, P);
  Make(VL_Ch, "VL_Ch", Flag_Bytes, 1, P);
  Make(DERIV, "DERIV", Real_Bytes, 1, P);
  Make(VX, "VX", Real_Bytes, 1, P);
  Make(DVX, "DVX", Real_Bytes, 1, P);
  // VALX and SVALX start at index 0 and so hold P + 1 entries.
  Make(VALX, "VALX", Real_Bytes, 0, P);
  Make(SVALX, "SVALX", Real_Bytes, 0, P);
  // Grows with the square of P: 500 parameters take 250000 entries, or 1000000 bytes.
  // Add_Rank1_Normal_Equations walks it by address, from RJAC(1, 1) with the distance to RJAC(1,
  // 2) as column stride.
  Make(RJAC, "RJAC", Real_Bytes, P, P);

  Make(TANN, "TANN", Real_Bytes, 1, O);
  Make(TANN2, "TANN2", Real_Bytes, 1, O);
  Make(HSS, "HSS", Real_Bytes, 1, O);
  Make(DERSTO, "DERSTO", Real_Bytes, O, P);
  Make(SOLUC, "SOLUC", Real_Bytes, P, Engine_Limits::NSOL);

  Make(SPEC_REF, "SPEC_REF", Flag_Bytes, R, NP);
  Make(IREFS, "IREFS", Int32_Bytes, R, NP);
  Make(extraSXinfo, "extraSXinfo", 60, R, NP);
  Make(WGHT, "WGHT", Pattern_Weights_Bytes, 1, NP);
  WGHT.fill(Pattern_Weights{});
  Make(MLT, "MLT", Int32_Bytes, R, NP);
  Make(ICOD, "ICOD", Int32_Bytes, R, NP);
  Make(IHKL, "IHKL", Int32_Bytes, R, NP);
  // The second extent is Max_Patterns whatever NPATT is, unlike the neighbouring arrays.
  Make(Code_ph, "Code_ph", Int8_Bytes, R, Engine_Limits::Max_Patterns);
  Make(FF, "FF", Real_Bytes, R, NP);
  Make(PHASEN, "FHASEN", Real_Bytes, R, NP);  // the failure report has always read so
  Make(HALFL, "HALFL", Real_Bytes, R, NP);
  Make(HALFG, "HALFG", Real_Bytes, R, NP);
  Make(GAM, "GAM", Real_Bytes, R, NP);
  Make(GGI, "GGI", Real_Bytes, R, NP);
  Make(CCI, "CCI", Real_Bytes, R, NP);
  Make(ALFI, "ALFI", Real_Bytes, R, NP);
  // Here the reflection is the second index, with four values for each.
  Make(Aux_Arr, "Aux_Arr", Real_Bytes, 4, R);
  Aux_Arr.fill(0.0f);
  Make(BETI, "BETI", Real_Bytes, R, NP);
  Make(SL_I, "SL_I", Real_Bytes, R, NP);
  Make(DL_I, "DL_I", Real_Bytes, R, NP);
  Make(ASFA, "ASFA", Real_Bytes, R, NP);
  Make(BSFA, "BSFA", Real_Bytes, R, NP);
  Make(FOBS, "FOBS", Real_Bytes, R, NP);
  Make(SIGM, "SIGM", Real_Bytes, R, NP);
  Make(CORR, "CORR", Real_Bytes, R, NP);
  Make(REFS, "REFS", Real_Bytes, R, 6, NP);
  // Double_Bytes is the size of one complex<float>, two reals of 4 bytes.
  Make(Mhv, "Mhv", Double_Bytes, 3, R, NP);

  // The point is the first index and the pattern the second; Point_Index views a pattern's points
  // as one contiguous span from TXV(1, n).
  Make(TXV, "TXV", Real_Bytes, N, NP);
  Make(Y, "Y", Real_Bytes, N, NP);
  Make(VAR, "VAR", Real_Bytes, N, NP);
  Make(YC, "YC", Real_Bytes, N, NP);
  Make(BK, "BK", Real_Bytes, N, NP);
  Make(KR, "KR", Int64_Bytes, N, NP);
  Make(IWW, "IWW", Int32_Bytes, N, NP);
  Y_Annealing_Shape = false;
}

void Allocate_Annealing_Profile() {
  // Must come before Make, which replaces the old extents. With MaxPOINT = 70000 and one pattern,
  // 280000 bytes come off here and Make adds 560000 for the two columns.
  Array_Memory -= Entries(Y) * Real_Bytes;
  Make(Y, "Y_SimAnneal", Real_Bytes, MaxPOINT, 2);
  Y_Annealing_Shape = true;
}

// Array_Memory keeps its last figure here; the next Allocate_Arrays starts it afresh.
void Deallocate_Arrays() {
  // Releasing storage cannot fail here, so there is no failure line to write.
  NAMPAR.release(); ILI.release(); NUMPAR.release(); JPOUT.release(); IANA.release();
  SHF.release(); VLIM1.release(); VLIM2.release(); VL_Ch.release(); DERIV.release();
  VX.release(); DVX.release(); VALX.release(); SVALX.release(); RJAC.release();
  TANN.release(); TANN2.release(); HSS.release(); DERSTO.release(); SOLUC.release();
  SPEC_REF.release(); IREFS.release(); extraSXinfo.release(); MLT.release(); ICOD.release();
  IHKL.release(); Code_ph.release(); FF.release(); PHASEN.release(); HALFL.release();
  HALFG.release(); GAM.release(); GGI.release(); CCI.release(); ALFI.release();
  Aux_Arr.release(); BETI.release(); SL_I.release(); DL_I.release(); ASFA.release();
  BSFA.release(); FOBS.release(); SIGM.release(); CORR.release(); REFS.release();
  Mhv.release();
  TXV.release(); Y.release(); VAR.release(); YC.release(); BK.release(); KR.release();
  IWW.release(); WGHT.release();
  Y_Annealing_Shape = false;
}

// The total arrives by value. The name is the label given to Make, so a failure while reshaping Y
// reads Y_SimAnneal.
void Allocation_Error(std::string_view name, std::int64_t memory) {
  std::string line = " => Error allocating " + std::string(QZTV_Strings::Trim(name));
  // Only shortens: a line under 80 characters is not padded.
  line.resize(std::min<std::size_t>(line.size(), 80));
  Run_IO::Write_Screen_Line(line);
  Run_IO::Write_Screen_Line(platform::Format("(A,I10,A)", "    Already allocated memory: ", (long long)memory, " bytes"));
  Run_IO::Write_Screen_Line("    Deallocation of memory and stop proceeds");
  // May run with just some of the arrays made; releasing one not yet allocated is what Make also
  // does on a first allocation.
  Deallocate_Arrays();
  platform::Error_Stop();
}

}  // namespace Run_Dimensions
