// Fast Fourier transforms of the crystallographic library.
//
// Three transforms live here side by side, each with its own sign and scaling convention
// (callers rely on them, so they are deliberately not unified):
//  - FFT_Transform / FFT_Transform_Flat / FFT_Dimension_Pass: Singleton's mixed-radix
//    transform of complex arrays of any extents and rank; negative exponent by default,
//    both directions scaled by 1/sqrt(P) so that each direction undoes the other;
//  - HFFT: in-place three-dimensional power-of-two transform; direction +1 takes the
//    positive exponent without scaling, direction -1 the negative exponent with 1/N;
//  - FFT_Power2 / FFT_Power2_Value: one-dimensional split-radix power-of-two transform;
//    negative exponent forward without scaling, the inverse ("INV") divided by n; and the
//    unit-area convolution FFT_Convolution built on it.
#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace QZTV_FFT {

using Complex_SP = std::complex<float>;

// A packed complex array of rank R, first index varying fastest.
template <std::size_t R>
struct Complex_Array {
  std::array<int, R> Extents{};
  std::vector<Complex_SP> Values;
};

// A complex array of rank R addressed through a stride (in complex elements) per dimension,
// so that sections of larger arrays can be handed over without copying.
template <std::size_t R>
struct Complex_Array_View {
  Complex_SP* Base = nullptr;
  std::array<int, R> Extents{};
  std::array<std::ptrdiff_t, R> Strides{};
};

template <std::size_t R>
struct Const_Complex_Array_View {
  const Complex_SP* Base = nullptr;
  std::array<int, R> Extents{};
  std::array<std::ptrdiff_t, R> Strides{};
};

// Column-major views of a packed array.
template <std::size_t R>
Complex_Array_View<R> Make_View(Complex_Array<R>& a) {
  Complex_Array_View<R> v;
  v.Base = a.Values.data();
  v.Extents = a.Extents;
  std::ptrdiff_t s = 1;
  for (std::size_t d = 0; d < R; ++d) {
    v.Strides[d] = s;
    s *= a.Extents[d] > 0 ? a.Extents[d] : 0;
  }
  return v;
}

template <std::size_t R>
Const_Complex_Array_View<R> Make_View(const Complex_Array<R>& a) {
  Const_Complex_Array_View<R> v;
  v.Base = a.Values.data();
  v.Extents = a.Extents;
  std::ptrdiff_t s = 1;
  for (std::size_t d = 0; d < R; ++d) {
    v.Strides[d] = s;
    s *= a.Extents[d] > 0 ? a.Extents[d] : 0;
  }
  return v;
}

// ---------------------------------------------------------------------------------------
// Mixed-radix transform
// ---------------------------------------------------------------------------------------

// Status of the last allocation or release of work storage made for FFT_Transform (0: fine).
extern int FFT_Status;

// Status values other than 0.
constexpr int FFT_Out_Of_Memory = 1;  // the work storage of a pass could not be obtained
constexpr int FFT_Bad_Argument = 2;   // a dimension number, extent, count or span is impossible

// Transformed copy of an array of rank 1 to 7, along the dimensions listed in Dims (in that
// order; absent: all of them), scaled by 1/sqrt(P), P the product of the listed extents.
// Sets FFT_Status; on impossible arguments (a dimension number outside 1..R, more than
// 2^31 - 1 values) FFT_Status is FFT_Bad_Argument and the copy is returned untransformed.
template <std::size_t R>
Complex_Array<R> FFT_Transform(Const_Complex_Array_View<R> Array,
                               std::optional<std::span<const int>> Dims = std::nullopt,
                               bool Inverse = false);

template <std::size_t R>
Complex_Array<R> FFT_Transform(const Complex_Array<R>& Array,
                               std::optional<std::span<const int>> Dims = std::nullopt,
                               bool Inverse = false) {
  return FFT_Transform<R>(Make_View(Array), Dims, Inverse);
}

// Rank 1 on a contiguous vector.
std::vector<Complex_SP> FFT_Transform(std::span<const Complex_SP> Array,
                                      std::optional<std::span<const int>> Dims = std::nullopt,
                                      bool Inverse = false);

// The same transform in place on Data(1..Ntot), which holds an array of extents Shape in
// column-major order, every Stride-th element.  Status (optional) receives the status of
// each pass; FFT_Bad_Argument is returned, with Data untouched, for a negative extent, a
// dimension number outside 1..size(Shape), a Data shorter than Ntot or Ntot above 2^31 - 1.
void FFT_Transform_Flat(std::span<Complex_SP> Data, std::span<const int> Shape,
                        std::optional<std::span<const int>> Dims = std::nullopt, bool Inverse = false,
                        int* Status = nullptr, std::ptrdiff_t Stride = 1);

// One dimension of extent N, whose consecutive values lie Nspan/N apart, of the array in
// Data(1..Ntot) (every Stride-th element); unscaled, exponent sign +1 when Inverse.
// Impossible spans (Nspan not a multiple of N, Ntot not a positive multiple of Nspan, Data
// too short) leave Data untouched and give FFT_Bad_Argument.
void FFT_Dimension_Pass(std::span<Complex_SP> Data, int Ntot, int N, int Nspan, bool Inverse,
                        int* Status = nullptr, std::ptrdiff_t Stride = 1);

// ---------------------------------------------------------------------------------------
// Three-dimensional power-of-two transform
// ---------------------------------------------------------------------------------------

// Every extent must be 2^m with 3 <= m <= 20, and the grid must hold at most 2^29 values;
// otherwise Status = 1 and nothing is done.  Direction +1: positive exponent, unscaled;
// -1: negative exponent, scaled by 1/N; 0: check only.  Other directions act by their sign.
void HFFT(Complex_Array_View<3> Array, int Direction, int& Status);
inline void HFFT(Complex_Array<3>& Array, int Direction, int& Status) {
  HFFT(Make_View(Array), Direction, Status);
}

// ---------------------------------------------------------------------------------------
// One-dimensional power-of-two transform and convolution
// ---------------------------------------------------------------------------------------

// In place; Mode "INV" (trailing blanks ignored, case-sensitive) gives the inverse.  Lengths
// other than 2, 4, ..., 2^20 are refused: Status (when given) = 1 and the array is unchanged.
void FFT_Power2(Complex_Array_View<1> Array, std::string_view Mode = {}, int* Status = nullptr);
void FFT_Power2(std::span<Complex_SP> Array, std::string_view Mode = {}, int* Status = nullptr);

// The transform of Array as a new array; a refused length returns Array unchanged.
std::vector<Complex_SP> FFT_Power2_Value(std::span<const Complex_SP> Array, std::string_view Mode = {});

struct Points_Interval_Type {
  int Np = 0;
  float Low = 0.0f;
  float High = 0.0f;
};

using Convolution_Function = std::function<float(float, std::span<const float>)>;

// Unit-area convolution on the grid Interval (Np a valid length of FFT_Power2; otherwise Np
// zeros are returned).
std::vector<float> FFT_Convolution(const Convolution_Function& F, std::span<const float> Pf,
                                   const Convolution_Function& G, std::span<const float> Pg,
                                   const Points_Interval_Type& Interval);

// Unit-area convolution at N points from -W to +W, W = Pf[0] * Range (N >= 2 and Pf not
// empty; otherwise max(N, 0) zeros are returned).
std::vector<float> FFT_Convolution(const Convolution_Function& F, std::span<const float> Pf,
                                   const Convolution_Function& G, std::span<const float> Pg, float Range,
                                   int N);

}  // namespace QZTV_FFT
