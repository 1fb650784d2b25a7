// Numerical corrections kept beside the profile data readers: the Becker-Coppens extinction
// factor of a reflection with its derivatives by the two extinction parameters, and the
// coefficients of the time-of-flight absorption corrections of a cylindrical sample.
#pragma once

#include "platform/array.h"

#include <array>
#include <string_view>

namespace Profile_Data_Input {

// What the caller fills for one reflection: K the extinction scale term, L = lambda /
// sin(2 theta), A and B the angular coefficients of the mosaic type.
struct Extinction_Terms {
  float K = 0.0f, L = 0.0f, A = 0.0f, B = 0.0f;
};

// y = (1 + 2x + A x^2 / (1 + B x))^(-1/2) with x = K P c h / L, h the mosaic factor of a
// Gaussian (type 1) or Lorentzian (type 2) mosaic spread of width d; any other type gives
// h = 0 and y = 1.  The derivatives by c and d are written only when asked for.  Outside
// the formula's domain (L <= 0, or d <= 0 for types 1 and 2) y is 1 and the derivatives 0,
// so that a refined d passing through 0 gives no infinite factor.
void Becker_Coppens_Extinction(float P, const Extinction_Terms& Terms, float c, float d, int Mosaic_Type, float& y,
                               float* dy_dc = nullptr, float* dy_dd = nullptr);

// C1..C10 of the absorption corrections of a cylinder in Debye-Scherrer geometry at
// s = sin(theta) of the detector bank: C1, C2 the two-term formula of A. W. Hewat (Acta
// Cryst. A35 (1979) 248); C3..C6 the series below mu R = 3 and C7..C10 the power form from
// mu R = 3 on, of N. N. Lobanov and L. Alte da Veiga (6th European Powder Diffraction
// Conference, 1998).
void Absorption_Coefficients(float s, std::array<float, 10>& Coeff);

// One set per pattern (1..80), filled by the run set-up for time-of-flight patterns.
extern platform::Array1<std::array<float, 10>> Tof_Abs_Coeff;

// The observed profile of pattern n (1..NPATT) read from its data file into column n of
// the point arrays, with NPTS, Thmin, Step, Thmax, Cnorm, Constant_Step, Ymax (and Tsample,
// Numor where the file gives them) of the pattern.  The layout is chosen by the pattern's
// format code Ins.  The data file stays open on unit 4 when the next pattern names the same
// file, so that it reads the next section or bank.  Every failure stops the run; a failed
// read is first named on the screen with the file and the line.
void Read_Profile_Data(int n);
// One bank of a GSAS file (format code 12), called by Read_Profile_Data.
void Read_GSAS_Data(int n);

// The four PANalytical formats (format code 13, chosen by the extension of the data file).
void Read_CSV_Data(int n);
void Read_UDF_Data(int n);
void Read_JCP_Data(int n);
void Read_XRDML_Data(int n);
// 1 plus the number of places where a non-blank character follows a blank in the
// left-adjusted text (1 for a blank text).
int Count_Words(std::string_view text);

// Kept from call to call: unit 4 left open for the next pattern; the set number of the
// "DATT " lines; the number of the data-file line last read by the X, Y, sigma layout.
extern bool Data_Unit_Kept_Open;
extern int Data_Set_Number;
extern int Data_Line_Counter;
// Multipliers of the abscissae and of the intensities and deviations (X, Y, sigma files;
// fac_y also of multi-bank time-of-flight files, from their heading).
extern float fac_x, fac_y;
// The first BANK line of the open multi-bank file named RALF binning.
extern bool Ralf_Binning;

}  // namespace Profile_Data_Input
