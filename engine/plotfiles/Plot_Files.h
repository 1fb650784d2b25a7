// Routines of the output writers: small geometry conversions shared by the exchange-file,
// annealing and analysis writers, the Fourier filter that smooths a profile, the Grace
// project of a pattern and the difference files of patterns measured at several wavelengths.
#pragma once

#include <array>
#include <span>
#include <string>

namespace Plot_Files {

// A 3 x 3 matrix as nine reals in column order: element (i, j) at [i - 1 + 3 (j - 1)].
using Matrix9 = std::array<float, 9>;
using Vec3 = std::array<float, 3>;

// a <= x <= b.
bool In_Range(float x, float a, float b);

// A moment of modulus m, azimuth phi from a in the a-b plane and angle theta from the
// normal to that plane (degrees), in components along a, b and the normal of a cell whose
// angle between a and b is gamma.
void Moment_Spherical_To_Crystal(float m, float phi, float theta, float gamma, Vec3& out);
// The moment in an orthonormal frame taken through the Cartesian-to-crystal matrix M and
// scaled per axis by s.
void Moment_Spherical_To_Crystal_Matrix(float m, float phi, float theta, const Matrix9& M, const Vec3& s, Vec3& out);
// out = R v + n t.
void Apply_Affine_Transform(const Matrix9& R, const Vec3& v, Vec3& out, const Vec3& t, int n);
// b = (b - a) M, the difference taken as a row vector.
void Transform_Difference_Vector(const Matrix9& M, const Vec3& a, Vec3& b);

// Low-pass filter of y(1..n) (y[0..n-1]) in Fourier space by a parabolic window w points
// wide: the values, padded with zeros to M = the power of two at least int(n + 2w), are
// transformed over L = M / 2 points; on return y(1..L) holds half the filtered sequence.
// capacity is the number of values y can hold (y.size() is not used for it); an M above it
// stops the run.  The fourth argument is not used.
void Fourier_Filter_Pattern(std::span<float> y, int n, float w, int unused, int capacity);

// The real transform packed in place (y(1) the zero frequency, y(2) frequency L/2, then the
// real and imaginary parts of frequencies 1 to L/2 - 1) of y(1..L), forward for sign 1 and
// inverse (times L/2) for sign -1; and the radix-2 complex transform of nn complex values
// stored as real, imaginary pairs.
void Real_FFT(std::span<float> y, int L, int sign);
void Complex_FFT(std::span<float> data, int nn, int sign);

// Reflections of pattern p, and propagation vectors, of the phases 1..nph that are not left
// out of the job.
int Reflections_In_Use(int p, int nph);
int Kvectors_In_Use(int nph);

// Creates (or empties) the named plot file on the unit for writing; a failure sets the job's
// I/O error state (IO_Error_Flag, IO_Error_Message), is said on the screen and noted as an
// output not written (Run_IO::Open_Output), and returns false.
bool Create_Plot_File(int unit, const std::string& name);
// A major tick spacing: start, doubled while range / spacing rounds to 10 or more (never past
// the 32-bit integer range).
int Doubled_Spacing(int start, float range);

// The Grace project (job code, "_n" in a job of several patterns, ".agr") of pattern n with
// its first reflection_count reflections, plot maximum M and N points; YC holds the calculated
// profile with its background.
void Write_Grace_Project(int n, int reflection_count, float M, int N);

// Patterns measured at several wavelengths: the difference files of a resonant pattern p
// against the non-resonant reference R, named after the job with "_", p, R and the extension.
std::string Difference_File_Name(int p, int R, const char* extension);
// "name of p minus name of R", the data files without trailing blanks.
std::string Difference_File_Names(int p, int R);

// The values of a curve given at ascending x(1..n_in) in y(1..n_in), resampled onto
// start + (k - 1) step, k = 1..n_out, by linear interpolation (0 outside the curve and at
// every grid point after the first one beyond it); y's whole extent is cleared first.
void Interpolate_To_Constant_Step(int n_in, std::span<const float> x, std::span<float> y, float start, float step, int n_out);

// The .zkq graphics file of the resonant difference of pattern p (N1 points) against R (N2
// points): the differences of the observed and of the calculated intensities, freed of the
// Lorentz-polarisation factor on 2 sin(theta)/lambda, and their misfit.  YC holds the
// calculated profile without background.  Not written, with a screen line, when a pattern
// has fewer than two points.
void Write_Resonant_Difference(int p, int R, int N1, int N2);

// The records of a .zkq file on an open unit: the head (a second main legend when not empty,
// the abscissa legend, the ranges, the number of curves), one block per curve with its
// points, and the closing record.
inline constexpr int Zkq_Unit = 61;
struct Zkq_Curve {
  const char* label;   // before the file names
  const char* title;
  const char* size;    // the SIZE, RGBCOLOR and STYLE records as written
  const char* colour;
  const char* style;
};
void Write_Zkq_Head(int unit, const std::string& second_legend, const std::string& x_legend, float x_min, float x_max,
                    float y_min, float y_max, int curves);
void Write_Zkq_Curve(int unit, int b, const Zkq_Curve& c, const std::string& file_names, std::span<const float> x,
                     std::span<const float> v);
void Write_Zkq_End(int unit);

}  // namespace Plot_Files
