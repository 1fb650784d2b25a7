// The instrumental resolution function of each pattern: read from the pattern's resolution
// file, listed in the .out file, and turned into the instrumental part of every reflection's
// peak shape.
//
// A file holds analytic coefficients (U..Z per wavelength), a look-up table of widths against
// 2theta or energy, or time-of-flight keyword sections with tables against d.  Consecutive
// patterns that name the same file read consecutive sections of it: the file stays open on
// unit 13 from the first of them to the last.  Values the file gives (wavelengths, Cthm,
// Rpolarz, range, geometry, profile function) win over the control file: the IRF_Has_*
// flags tell the control-file reader not to overwrite them.
#pragma once

#include "platform/array.h"

#include <array>
#include <string>
#include <string_view>

namespace Resolution_Function {

inline constexpr int IRF_Max_Rows = 400;
inline constexpr int IRF_Line_Length = 132;

// Resolution data of one pattern.  The time-of-flight tables share IRF_X and IRF_Rows: every
// table keyword rewrites both.  Column meanings: types 4 and 8 position (2theta in degrees or
// energy in keV), Gaussian and Lorentzian half widths, S_L and D_L (type 8; row 1 also holds
// the ASYM values of the analytic files); time of flight d-spacing, sigma squared, gamma,
// alpha, beta and the shift in microseconds.
struct Pattern_Resolution {
  std::string IRF_Title;  // first line of the file, 132 characters
  std::array<float, 2> U_inst{}, V_inst{}, W_inst{}, X_inst{}, Y_inst{}, Z_inst{};  // per wavelength
  int IRF_Rows = 0;
  std::array<float, IRF_Max_Rows> IRF_X{}, IRF_Sigma{}, IRF_Gamma{}, IRF_Alpha{}, IRF_Beta{}, IRF_Shift{};
  std::array<float, IRF_Max_Rows> IRF_SL{}, IRF_DL{};
  bool IRF_Has_SigGam = false, IRF_Has_AlfBet = false, IRF_Has_Shift = false, IRF_Has_Asym = false;
  bool IRF_Has_Geom = false, IRF_Has_Cthm = false, IRF_Has_Range = false, IRF_Has_Rpolarz = false;
  bool IRF_Has_Wave = false;
};

extern platform::Lazy_Array1<Pattern_Resolution> Resolution;  // 1..80, made on first use

// True while the open resolution file also holds the next pattern's section.
extern bool IRF_Continues;
// The line read last from the resolution file (132 characters at most, left-adjusted).
extern std::string IRF_Line;

// The unit of the control-file echo while the control file asks for it, 0 otherwise: the
// control-file reader sets it, and the rows of the LIST_SIG_GAM_ALF_BET tables are copied
// there.
extern int IRF_Echo_Unit;

// Clears every pattern's resolution data and flags and closes a file left open: the state
// a job starts from.
void Reset_Resolution_Data();

// Reads pattern n's section of its resolution file (unit 13).  A pattern number above 80 or
// a file that cannot be opened sets Run_IO::IO_Error_Flag with its message and returns; a
// malformed table, count or parameter line stops the run with a message naming the file and
// the line.
void Read_Resolution_File(int n);

// Words of the text separated by runs of `separator`, on a left-adjusted copy cut to its last
// non-blank character and to at most length - 1 characters.
int Count_Separated_Words(std::string_view text, char separator, int length);

// Lists pattern n's resolution function in the .out listing (unit 7); for a time-of-flight
// pattern of type 5 whose tables replace analytic coefficients those coefficients are set
// to 0.
void Write_Resolution_Info(int n);

// Instrumental terms of reflection r of pattern n for wavelength k (1 or 2): GGI, CCI and,
// with asymmetry values, SL_I and DL_I.  For 2theta patterns s = 2theta (degrees),
// t2 = tan^2(theta), t1 = tan(theta), c = cos(theta); for energy patterns s = E (keV),
// t2 = E^2, t1 = E, c = 1.
void Instrumental_Widths(int n, int k, int r, float s, float t2, float t1, float c);

// Time-of-flight terms of reflection r of pattern n at d-spacing d from the pattern's
// tables: GGI (sigma squared) and CCI (gamma), ALFI and BETI, SL_I (shift), each from its
// table when one was read.
void Interpolate_Resolution_Tables(int n, int r, float d);

}  // namespace Resolution_Function
