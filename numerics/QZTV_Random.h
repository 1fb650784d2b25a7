// Random deviates of many distributions, all drawn from the uniform source of the platform.
// Methods whose set-up is costly keep it between calls: pass first = true on the first call
// and whenever the parameters change, false to reuse the kept set-up.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace QZTV_Random {

// Error state: the routines that can fail clear it on entry; a failure sets the flag and
// the message (at most 150 characters) and returns without drawing a deviate.
inline constexpr int Error_Message_Length = 150;
extern bool Random_Error_Flag;
extern std::string Random_Error_Message;
void Init_Err_Random();

void Normal_Deviate(float& z);
// Method 2: Box-Muller; method 3: plain ratio of uniforms; any other leaves z unchanged.
void Normal_Deviate_Method(int method, float& z);

// Poisson count of mean mu, never negative (a mean at or below zero gives 0).
void Poisson_Deviate(float mu, int& n);
void Poisson_Deviate_Product(float mu, int& n);
// From a normal deviate of the method: variant 1 (and above) the shifted square-root form,
// variant 0 or below mu + z sqrt(mu); never negative.
void Poisson_Deviate_Normal(float mu, int method, int variant, int& n);

void Binomial_Deviate(int n, float pp, bool first, int& ival);
void Binomial_Deviate_Inversion(int n, float p, bool first, int& ival);
void Binomial_Probability(int n, float p, int r, float& prob);
void Log_Gamma(double x, double& value);
void Negative_Binomial_Deviate(float sk, float p, int& ival);

void Gamma_Deviate(float s, bool first, float& x);
void Gamma_Deviate_Large_Shape(float s, bool first, float& x);
void Gamma_Deviate_Small_Shape(float s, bool first, float& x);
void Chi_Square_Deviate(int ndf, bool first, float& x);
void Exponential_Deviate(float& x);
void Weibull_Deviate(float a, float& x);

void Beta_Deviate(float aa, float bb, bool first, float& x);
void T_Deviate(int m, float& x);
void Cauchy_Deviate(float& x);
void random_von_Mises(float k, bool first, float& x);
void VonMises_Integral(float a, float b, float& value, double k);
// Density proportional to x^(h-1) exp(-b (x + 1/x) / 2).
void Inverse_Gaussian_Deviate(float h, float b, bool first, float& x);
// d: covariance packed by columns (i <= j at j(j-1)/2 + i); f: its Cholesky factor packed
// by columns (i >= j at (j-1)(2n-j)/2 + i), built on a first call; ier = 1 when d is not
// positive (semi-)definite.
void Multivariate_Normal_Deviate(int n, std::span<const float> h, std::span<const float> d, std::span<float> f,
                                 bool first, std::span<float> x, int& ier);
void Random_Permutation(std::span<int> order, int n);

// Asks on the console for the seed integers, reads them from the input unit (default 5),
// echoes them on the output unit (default 6) and seeds the generator.
void Set_Random_Seeds(std::optional<int> input_unit = std::nullopt, std::optional<int> output_unit = std::nullopt);

}  // namespace QZTV_Random
