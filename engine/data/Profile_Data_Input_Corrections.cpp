/*
 * Evaluates closed formulas from the arguments alone: the extinction factor with its analytic
 * derivatives, and ten absorption coefficients that depend only on sin(theta). Neither function
 * touches Tof_Abs_Coeff, so the caller must store a pattern's coefficients there itself.
 */
#include "engine/data/Profile_Data_Input.h"

#include <cmath>

namespace Profile_Data_Input {

platform::Array1<std::array<float, 10>> Tof_Abs_Coeff(1, 80);

void Becker_Coppens_Extinction(float P, const Extinction_Terms& Terms, float c, float d, int Mosaic_Type, float& y,
                               float* dy_dc, float* dy_dd) {
  const float K = Terms.K, L = Terms.L, A = Terms.A, B = Terms.B;
  const bool mosaic = Mosaic_Type == 1 || Mosaic_Type == 2;
  if (L <= 0.0f || (mosaic && d <= 0.0f)) {
    y = 1.0f;
    if (dy_dc) *dy_dc = 0.0f;
    if (dy_dd) *dy_dd = 0.0f;
    return;
  }
  const float f = 1.5f * c / L;
  float h = 0.0f;
  if (Mosaic_Type == 1)
    h = 1.0f / std::sqrt(1.0f + f * f / (2.0f * d * d));
  else if (Mosaic_Type == 2)
    h = 1.0f / (1.0f + f / (1.5f * d));
  const float x = K * P * c * h / L;
  y = 1.0f / std::sqrt(1.0f + 2.0f * x + A * x * x / (1.0f + B * x));
  if (!dy_dc && !dy_dd) return;
  // w is set so that f h w equals -d(ln h)/d(ln f) for both mosaic types, which lets the two
  // derivative lines serve both without a case of their own. For any other type h and w stay 0,
  // and so do both derivatives.
  float w = 0.0f;
  if (Mosaic_Type == 1)
    w = f * h / (2.0f * d * d);
  else if (Mosaic_Type == 2)
    w = 1.0f / (1.5f * d);
  const float bx = 1.0f + B * x;
  // u is dy/dx: with y = D^(-1/2) it is -y^3 / 2 times dD/dx, the 2 cancelled inside the bracket.
  const float u = -y * y * y * (1.0f + A * x * (1.0f + B * x / 2.0f) / (bx * bx));
  if (dy_dc) *dy_dc = u * (K * P * h / L) * (1.0f - f * h * w);
  if (dy_dd) *dy_dd = u * x * f * h * w / d;
}

// The array counts from 0, so Coeff[k] holds C(k+1).
void Absorption_Coefficients(float s, std::array<float, 10>& Coeff) {
  const float s2 = s * s;
  Coeff[0] = 1.7133f - 0.0368f * s2;
  Coeff[1] = -0.0927f - 0.375f * s2;
  Coeff[2] = 1.697653f;
  Coeff[3] = (25.99978f - 0.01911f * std::pow(s, 0.25f)) * std::exp(-0.024514f * s) - 26.0456f +
             0.109561f * std::sqrt(s);
  Coeff[4] = (0.871081f * s + 1.219077f) * std::pow(s, 1.5f) +
             (-0.02489f - 0.2327f * s * s * s - 0.39499f * s - 1.31268f * s2);
  Coeff[5] = 0.003045f + 0.018167f * s - 0.03305f * s2;
  Coeff[6] = (((-0.0336778f * s + 0.1002088f) * s - 0.0877629f) * s + 0.11075504f) * s + 0.01433902f;
  Coeff[7] = (0.013869f - 0.01249f * s) * std::exp(3.27094f * s) +
             (0.337894f + 13.77317f * s) / std::pow(1.0f + 11.53544f * s, 1.555039f);
  Coeff[8] = 1.933433f / std::pow(1.0f + 23.12967f * s, 1.686715f) + 1.163198f - 0.13576f * std::sqrt(s);
  Coeff[9] = 0.00044365f - 0.004259f / std::pow(1.0f + 0.41051f * s, 148.4202f);
}

}  // namespace Profile_Data_Input
