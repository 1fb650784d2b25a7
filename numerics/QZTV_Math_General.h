// General mathematics of the crystallographic library.
#pragma once

#include "platform/array.h"

#include <array>
#include <complex>
#include <span>
#include <string>
#include <vector>

namespace QZTV_Math_General {

// ==== Tolerance, error state, trigonometry, sorting, vectors, metrics, splines ====

// Tolerance of the real comparisons of this module and of the symmetry code that calls it.
// Callers that need a looser tolerance for one piece of work raise it with Set_Epsg and go
// back with Set_Epsg_Default (which always restores 1.0e-5, it is not a stack).
inline constexpr float Eps_Default = 1.0e-5f;
extern float eps;

// Error state of the module: a routine that fails sets the flag and the message (at most
// 150 characters) and returns normally; callers clear it, call, then test the flag.
inline constexpr int Error_Message_Length = 150;
extern bool Math_Error_Flag;
extern std::string Math_Error_Message;

void Set_Epsg(float value);
void Set_Epsg_Default();
void Init_Err_MathGen();
// Sets the flag and stores the message cut to 150 characters.
void Set_Math_Error(std::string_view message);

bool NegligibleR(float x);
bool NegligibleC(std::complex<float> z);
bool ZbelongN(float x);
bool ZbelongV(std::span<const float> v);
bool ZbelongM(const platform::Array2<float>& a);
bool ZbelongM(const std::array<std::array<float, 3>, 3>& a);

// Trigonometry in degrees.  The single forms evaluate in double and round the result.
inline constexpr double Deg_To_Rad = 0.017453292519943295;
inline constexpr double Rad_To_Deg = 57.29577951308232;

float Cosd_sp(float x);
double Cosd_dp(double x);
float Sind_sp(float x);
double Sind_dp(double x);
float Tand_sp(float x);
double Tand_dp(double x);
float Acosd_sp(float x);
double Acosd_dp(double x);
float Asind_sp(float x);
double Asind_dp(double x);
float Atand_sp(float x);
double Atand_dp(double x);
float Atan2d_sp(float y, float x);
double Atan2d_dp(double y, double x);
// Polar angle of (x, y) in radians, guarded against tiny coordinates.  The forms with a
// fourth argument give degrees; the value of that argument is never looked at.
void Rtan_sp(float y, float x, float& angle);
void Rtan_sp(float y, float x, float& angle, std::string_view degrees);
void Rtan_dp(double y, double x, double& angle);
void Rtan_dp(double y, double x, double& angle, std::string_view degrees);

// Sorting, ordered search and median.  Positions count from 1.
// Index sorts: index(1..n) orders keys(1..n) ascending (not stable; the order of equal keys
// is fixed by the algorithm and callers depend on it).  Clear the error state on entry and
// set it when the pending-piece stack overflows.
void Sort_I(std::span<const int> keys, int n, std::span<int> index);
void Sort_R(std::span<const float> keys, int n, std::span<int> index);
// Stable counting sort of the positions p(1..n) by keys(p(i)) into q(1..n).
void In_Sort(std::span<const int> keys, int n, std::span<const int> p, std::span<int> q);
// In-place ascending sort of texts (compared as blank-padded byte strings); not stable.
void Sort_Strings(std::span<std::string> texts);
void Partition(std::span<std::string> texts, int& marker);
// Position j in an ascending table with table(j) < x <= table(j+1); 1 at or below the first
// entry, n at or above the last; 0 for an empty table.
int Locate_I(std::span<const int> table, int n, int x);
int Locate_IB(std::span<const int> table, int x);
int Locate_R(std::span<const float> table, int n, float x);
int Locate_RB(std::span<const float> table, float x);
// Median of values(1..n); the values are left reordered.
void Am_Median(std::span<float> values, int n, float& median);

// Integer and vector utilities.
int Pgcd(int a, int b);
int Ppcm(int a, int b);
// The first 1000 primes, 2 .. 7919.
extern const std::array<int, 1000> primes;
bool Co_Prime(std::span<const int> v);
bool Co_Prime(std::span<const int> v, int limit);
void Co_Prime_Vector(std::span<const int> vin, std::span<int> vout);
void Co_Prime_Vector(std::span<const int> vin, std::span<int> vout, int& factor);
bool Co_Linear_I(std::span<const int> a, std::span<const int> b, int n);
bool Co_Linear_R(std::span<const float> a, std::span<const float> b, int n);
bool Co_Linear_C(std::span<const std::complex<float>> a, std::span<const std::complex<float>> b, int n);
bool Equal_Matrix_I(const platform::Array2<int>& a, const platform::Array2<int>& b, int n);
bool Equal_Matrix_I(const std::array<std::array<int, 3>, 3>& a, const std::array<std::array<int, 3>, 3>& b, int n);
bool Equal_Matrix_R(const platform::Array2<float>& a, const platform::Array2<float>& b, int n);
bool Equal_Matrix_R(const std::array<std::array<float, 3>, 3>& a, const std::array<std::array<float, 3>, 3>& b,
                    int n);
bool Equal_Vector_I(std::span<const int> a, std::span<const int> b, int n);
bool Equal_Vector_R(std::span<const float> a, std::span<const float> b, int n);
// limits(1, i) is the lower and limits(2, i) the upper bound of x(i); both inclusive.
bool In_Limits_Int(int n, const platform::Array2<int>& limits, std::span<const int> x);
bool In_Limits_sp(int n, const platform::Array2<float>& limits, std::span<const float> x);
bool In_Limits_dp(int n, const platform::Array2<double>& limits, std::span<const double> x);
// Position of the first largest / smallest entry, 1 for an empty array.
int Imaxloc_I(std::span<const int> arr);
int Imaxloc_R(std::span<const float> arr);
int Iminloc_I(std::span<const int> arr);
int Iminloc_R(std::span<const float> arr);
// Norm of x(1..n) without overflow or underflow in the intermediate sums.
float Euclidean_Norm(int n, std::span<const float> x);

// Metric products, matrix parts, traces and swaps.
// Each component reduced to [0, 1) (to (-1, 0] below -10).
std::vector<float> Modulo_Lat(std::span<const float> u);
std::array<float, 3> Modulo_Lat(const std::array<float, 3>& u);
// Length and scalar product in the metric g; 2^-126 when the extents do not match.
inline constexpr float Metric_Mismatch = 1.17549435e-38f;
float Norm_I(std::span<const int> x, const platform::Array2<float>& g);
float Norm_R(std::span<const float> x, const platform::Array2<float>& g);
float Scalar_I(std::span<const int> x, std::span<const int> y, const platform::Array2<float>& g);
float Scalar_R(std::span<const float> x, std::span<const float> y, const platform::Array2<float>& g);
float Norm_I(const std::array<int, 3>& x, const std::array<std::array<float, 3>, 3>& g);
float Norm_R(const std::array<float, 3>& x, const std::array<std::array<float, 3>, 3>& g);
float Scalar_I(const std::array<int, 3>& x, const std::array<int, 3>& y, const std::array<std::array<float, 3>, 3>& g);
float Scalar_R(const std::array<float, 3>& x, const std::array<float, 3>& y,
               const std::array<std::array<float, 3>, 3>& g);
platform::Array2<int> Lower_Triangular_I(const platform::Array2<int>& a, int n);
platform::Array2<float> Lower_Triangular_R(const platform::Array2<float>& a, int n);
platform::Array2<int> Upper_Triangular_I(const platform::Array2<int>& a, int n);
platform::Array2<float> Upper_Triangular_R(const platform::Array2<float>& a, int n);
int Trace_I(const platform::Array2<int>& a);
float Trace_R(const platform::Array2<float>& a);
std::complex<float> Trace_C(const platform::Array2<std::complex<float>>& a);
int Trace_I(const std::array<std::array<int, 3>, 3>& a);
float Trace_R(const std::array<std::array<float, 3>, 3>& a);
std::complex<float> Trace_C(const std::array<std::array<std::complex<float>, 3>, 3>& a);
void Swap_I(int& a, int& b);
void Swap_R(float& a, float& b);
void Swap_C(std::complex<float>& a, std::complex<float>& b);
void Swap_IV(std::span<int> a, std::span<int> b);
void Swap_RV(std::span<float> a, std::span<float> b);
void Swap_CV(std::span<std::complex<float>> a, std::span<std::complex<float>> b);
void Swap_IM(platform::Array2<int>& a, platform::Array2<int>& b);
void Swap_RM(platform::Array2<float>& a, platform::Array2<float>& b);
void Swap_CM(platform::Array2<std::complex<float>>& a, platform::Array2<std::complex<float>>& b);
void Masked_Swap_R(float& a, float& b, bool mask);
void Masked_Swap_RV(std::span<float> a, std::span<float> b, std::span<const bool> mask);
// The mask is any matrix indexed (i, j) from 1 like a and b whose entries convert to bool.
template <class Mask>
void Masked_Swap_RM(platform::Array2<float>& a, platform::Array2<float>& b, const Mask& mask) {
  for (int j = 1; j <= a.ubound(2); ++j)
    for (int i = 1; i <= a.ubound(1); ++i)
      if (bool(mask(i, j))) {
        const float t = a(i, j);
        a(i, j) = b(i, j);
        b(i, j) = t;
      }
}

// Cubic splines, smoothing and points on a segment.
// Second derivatives of the cubic spline through (x(i), y(i)), i = 1..n; an end slope above
// 1.0e30 asks for a natural end.
void Spline(std::span<const float> x, std::span<const float> y, int n, float yp1, float ypn, std::span<float> y2);
// As Spline, with the end slopes of the first and last chords.
void Second_Derivative(std::span<const float> x, std::span<const float> y, int n, std::span<float> d2y);
void Splint(std::span<const float> xa, std::span<const float> ya, std::span<const float> y2a, int n, float x,
            float& y);
void First_Derivative(std::span<const float> x, std::span<const float> y, int n, std::span<const float> d2y,
                      std::span<float> d1y);
// Smooths y(1..n) by passes of a 10-5-1 weighted mean of the neighbours; into ys when given.
void SmoothingVec(std::span<float> y, int n, int passes);
void SmoothingVec(std::span<float> y, int n, int passes, std::span<float> ys);
// n evenly spaced points, ends included, into points(1..2, 1..n) (indexed from 1).
void Points_In_Line2D(const std::array<float, 2>& start, const std::array<float, 2>& end, int n,
                      platform::Array2<float>& points);


// ==== end of the first section ====

// ==== Linear algebra and special functions ====

// Matrices are platform::Array2 read from their first element whatever bounds they were
// declared with: element (i, j) counted from 1.  An optional interchange record is absent
// when it is passed empty.

// LU factors of a square real matrix (n = number of rows) by elimination with scaled partial
// pivoting.  A row whose largest magnitude is at most 1.0e-7 flags the matrix singular at
// once and leaves it unchanged; a pivot at most 1.0e-7 flags it too, is replaced by 1.0e-7,
// and the factorisation runs to the end.  indx(j) is the row exchanged with row j at step j.
void LU_Decomp(platform::Array2<float>& a, float& d, bool& singular, std::span<int> indx = {});
// Solves A x = b with the factors and record of a successful LU_Decomp; b becomes x.
void LU_Backsub(const platform::Array2<float>& a, std::span<const int> indx, std::span<float> b);
// Determinant of the leading n x n block (0 when the factorisation flags it singular).
void Determinant_R(const platform::Array2<float>& a, int n, float& determ);
// Determinant of the real matrix of order 2n that stands for the complex one: |det A|^2.
void Determinant_C(const platform::Array2<std::complex<float>>& a, int n, float& determ);
// Inverse of a real square matrix (n = rows of a) through its LU factors.  When singular
// (by the factorisation, or a determinant of magnitude at most 1.0e-36), b holds the LU form.
// b is given n x n extents when it has others.
void Invert_Matrix(const platform::Array2<float>& a, platform::Array2<float>& b, bool& singular,
                   std::span<int> indx = {});
// In-place Gauss-Jordan inverse with full pivoting of the leading n x n block.  A zero pivot
// (a singular matrix) stops the elimination and leaves the matrix as it was given; the
// optional flag tells the caller.
void Matinv(platform::Array2<float>& a, int n, bool* singular = nullptr);

// Singular value decomposition A = U diag(w) V^T of an m x n matrix: a becomes U, w the n
// singular values (zero or positive, not sorted), v the n x n matrix V.  Clears the error
// state on entry; sets it when w or v have the wrong extents or the iteration fails.
void SVDcmp_dp(platform::Array2<double>& a, std::span<double> w, platform::Array2<double>& v);
void SVDcmp_sp(platform::Array2<float>& a, std::span<float> w, platform::Array2<float>& v);
double Pythag_dp(double a, double b);
float Pythag_sp(float a, float b);
platform::Array2<double> Outerprod_dp(std::span<const double> a, std::span<const double> b);
platform::Array2<float> Outerprod_sp(std::span<const float> a, std::span<const float> b);

// Number of singular values greater than tol (0 when the decomposition fails).  The
// caller's matrix is not changed.
void Rank_dp(const platform::Array2<double>& a, double tol, int& r);
void Rank_sp(const platform::Array2<float>& a, float tol, int& r);
// Whether v(1..nv) and the nr rows (nv = nc) or the nc columns (nv = nr) of the leading
// block of b are linearly dependent, to an absolute 1.0e-6 on the singular values.  True
// also on an error (flag and message set).  Clears the error state on entry.
void Linear_DependentI(std::span<const int> v, int nv, const platform::Array2<int>& b, int nr, int nc,
                       bool& dep);
void Linear_DependentR(std::span<const float> v, int nv, const platform::Array2<float>& b, int nr,
                       int nc, bool& dep);
void Linear_DependentC(std::span<const std::complex<float>> v, int nv,
                       const platform::Array2<std::complex<float>>& b, int nr, int nc, bool& dep);

// Symmetric eigenproblems in single precision.  Tred2/Tred1: Householder reduction of the
// lower triangle to tridiagonal d, e (e(i) below the diagonal in row i, e(1) = 0), Tred2
// leaving the orthogonal transformation in a.  TQLI2/TQLI1: implicit QL on d, e (clear the
// error state on entry, set it when an eigenvalue needs more than 200 iterations), TQLI2
// rotating the columns of z.  Eigsrt: descending order, columns of v following when mode = 1.
void Tred2(platform::Array2<float>& a, int n, std::span<float> d, std::span<float> e);
void Tred1(platform::Array2<float>& a, int n, std::span<float> d, std::span<float> e);
void TQLI2(std::span<float> d, std::span<float> e, int n, platform::Array2<float>& z);
void TQLI1(std::span<float> d, std::span<float> e, int n);
void Eigsrt(std::span<float> d, platform::Array2<float>& v, int n, int mode);
// Eigenvalues of a real symmetric (lower triangle used) or complex Hermitian matrix of order
// n, in descending order unless keep_order is given (its value is not looked at), with the
// eigenvectors as columns when vectors is given (given n x n extents when smaller).
void Diagonalize_SYMM(const platform::Array2<float>& a, int n, std::span<float> values,
                      platform::Array2<float>* vectors = nullptr, const bool* keep_order = nullptr);
void Diagonalize_HERM(const platform::Array2<std::complex<float>>& a, int n, std::span<float> values,
                      platform::Array2<std::complex<float>>* vectors = nullptr,
                      const bool* keep_order = nullptr);

// Special functions.
float Bessj0(float x);
float Bessj1(float x);
float Bessj(int n, float x);
// Debye function D_n(x) = n / x^n * integral of t^n / (e^t - 1) from 0 to x.  Failures set
// the error state (never cleared here) and give 0.
float Debye_sp(int n, float x);
double Debye_dp(int n, double x);
double Debye1(double x);
double Debye2(double x);
double Debye3(double x);
double Debye4(double x);
double Debyen(int n, double x);  // power series, |x| <= 2 pi
// a(0)/2 + sum of a(k) T_k(t), k = 1..n; a is indexed from 0.
double Cheval(int n, std::span<const double> a, double t);
float Erf(float x);
int Factorial(int n);  // 0 above 12 (13! does not fit)
float Factorial_sp(int n);
double Factorial_dp(int n);

// ==== end of the second section ====

}  // namespace QZTV_Math_General
