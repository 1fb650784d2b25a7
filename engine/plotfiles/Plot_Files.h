// Routines of the output writers: small geometry conversions shared by the exchange-file,
// annealing and analysis writers, and the Fourier filter that smooths a profile.
#pragma once

#include <array>
#include <span>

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

}  // namespace Plot_Files
