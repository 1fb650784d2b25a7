/*
 * Computes the microstrain contribution to a reflection's width and its derivatives by the strain
 * parameters. STRAIN copies the parameters from the phase's slots and lets Str choose between the
 * special models, a quartic form, a squared harmonic series and an error propagation from the
 * cell. Result and derivatives are built side by side in each branch, so a change to one formula
 * has to be made in both.
 */
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/profiles/Microstructure.h"
#include "engine/profiles/Microstructure_Terms.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"

#include <cmath>

namespace Peak_Profiles {

using namespace Microstructure_Terms;

namespace {

constexpr float Deg = 0.017453292f;  // pi / 180
constexpr int First_Strain_Slot = 18;

// The strain constant of the pattern: 8 ln2 (180/pi)^2 1e-8 on a scattering-angle pattern.
float Strain_Constant(int pattern) {
  // Doubling the d-spacing coefficient multiplies the constant by 4 for Uni 1 but by 2 for Uni 2.
  // An unlisted Uni gives 0.
  switch (Engine_State::Pattern(pattern).Uni) {
    case 0: return 1.8203743e-4f;
    case 1: {
      const float d = Pattern_Dtt1(pattern);
      return 2.5e-9f * d * d;
    }
    case 2: return 1.0e-8f * Pattern_Dtt1(pattern);
    default: return 0.0f;
  }
}

bool Laue_Class_Model(int model) { return model == -2 || (model >= 1 && model <= 14); }

// The special models; P are the phase's strain parameters P1.. (P[0] is P1).
float Special_Strain(int model, int phase, int pattern, float h, float k, float l, float SQ, const Metric3& metric,
                     float K, const std::array<float, 15>& P, std::array<float, 21>& d) {
  const auto& cell = Engine_State::Phase_Pattern(phase, pattern).Phase_Pattern_Cell;
  const float a = cell[0], b = cell[1], c = cell[2], gamma = cell[5];
  const float SQ2 = SQ * SQ;
  // Models whose result is K (E t)^2.
  const auto squared_e = [&](float t) {
    // The result is quadratic in P1, so this derivative vanishes at P1 = 0: a parameter that
    // starts at zero gets no gradient.
    d[0] = 2.0f * K * P[0] * t * t;
    const float v = P[0] * t;
    return K * v * v;
  };
  switch (model) {
    // Reflections with |h| = |k| get no broadening, while h 0 0 with SQ = h^2/a^2 gives t = 2.
    case 1: return squared_e(2.0f * std::abs(h * h - k * k) / (a * a * SQ));
    case 2: return squared_e(2.0f * h * h / (a * a * SQ));
    case 3: {
      // The cell angle is in degrees, hence Deg. For gamma = 90 and 1 1 0 with SQ = 2/a^2, t = 2;
      // reflections with h = -k get 0.
      const float u = std::abs(h + k) / (a * std::cos(0.5f * gamma * Deg));
      return squared_e(u * u / (2.0f * SQ));
    }
    case 4: {
      const float u1 = std::abs(h + k) / (a * std::cos(0.5f * gamma * Deg));
      const float u2 = std::abs(h - k) / (b * std::sin(0.5f * gamma * Deg));
      // P1 acts through h + k and P2 through h - k, with no cross term. For a = b, gamma = 90 and
      // 1 1 0, u14 = 64/a^4 and SQ2 = 4/a^4, so the result is K P1^2.
      const float f = K / (16.0f * SQ2), u14 = u1 * u1 * u1 * u1, u24 = u2 * u2 * u2 * u2;
      d[0] = 2.0f * f * P[0] * u14;
      d[1] = 2.0f * f * P[1] * u24;
      return f * (P[0] * P[0] * u14 + P[1] * P[1] * u24);
    }
    case 5: {
      const float u = h / a, w = k / b, sx = P[0], sy = P[1], corr = P[2];
      // P3 is the correlation of the two strains: at 1 the result is f (sx u^2 + sy w^2)^2, at -1
      // the square of the difference.
      const float f = 4.0f * K / SQ2, u4 = u * u * u * u, w4 = w * w * w * w, uw = u * u * w * w;
      d[0] = f * (2.0f * sx * u4 + 2.0f * corr * sy * uw);
      d[1] = f * (2.0f * corr * sx * uw + 2.0f * sy * w4);
      d[2] = f * 2.0f * sx * sy * uw;
      return f * (sx * sx * u4 + 2.0f * corr * sx * sy * uw + sy * sy * w4);
    }
    case 6: {
      const float u = h / a, w = k / b, t = l / c, sx = P[0], sy = P[1], sz = P[2];
      // The correlations are fixed here: sx with sy enters negatively, sx with sz positively, and
      // sy with sz has no cross term. That is why d[1] does not contain sz.
      const float f = 4.0f * K / SQ2;
      const float u2 = u * u, w2 = w * w, t2 = t * t;
      d[0] = f * (2.0f * sx * u2 * u2 - 2.0f * sy * u2 * w2 + 2.0f * sz * u2 * t2);
      d[1] = f * (2.0f * sy * w2 * w2 - 2.0f * sx * u2 * w2);
      d[2] = f * (2.0f * sz * t2 * t2 + 2.0f * sx * u2 * t2);
      return f * (sx * sx * u2 * u2 + sy * sy * w2 * w2 + sz * sz * t2 * t2 - 2.0f * sx * sy * u2 * w2 +
                  2.0f * sx * sz * u2 * t2);
    }
    case 7: {
      const float cosine = Axis_Cosine(metric, h, k, l, SQ, Engine_State::Phase(phase).Microstrain_Axis);
      // t is the squared cosine to the axis, so a reflection along it gets K P1^2 and one
      // perpendicular to it gets 0.
      return squared_e(cosine * cosine);
    }
    case 8: {
      // The same correlated form as in model 5, with m2 for the basal plane and l2 for the axis;
      // P3 is the correlation. For 1 1 0, m2 = 3.
      const float m2 = h * h + h * k + k * k, l2 = l * l, f = K / SQ2;
      d[0] = f * (2.0f * P[0] * m2 * m2 + 2.0f * P[2] * P[1] * m2 * l2);
      d[1] = f * (2.0f * P[2] * P[0] * m2 * l2 + 2.0f * P[1] * l2 * l2);
      d[2] = f * 2.0f * P[0] * P[1] * m2 * l2;
      return f * (P[0] * P[0] * m2 * m2 + 2.0f * P[2] * P[0] * P[1] * m2 * l2 + P[1] * P[1] * l2 * l2);
    }
    case 9: {
      const float q = h * h + k * k + l * l, q2 = q * q;
      const float h2 = h * h, k2 = k * k, l2 = l * l;
      // This model is linear in its parameters and K does not enter, so the derivatives are the
      // bare geometric terms. For 1 1 1 they are 1, 1/9, 2/9 and 1/9.
      d[0] = 1.0f;
      d[1] = l2 * l2 / q2;
      d[2] = (h2 * k2 + k2 * l2) / q2;
      d[3] = h2 * k2 / q2;
      return P[0] + P[1] * d[1] + P[2] * d[2] + P[3] * d[3];
    }
    case 10: {
      // P1..P3 are amplitudes on h^2, k^2 and l^2; P4, P5 and P6 correlate the pairs (1,2), (1,3)
      // and (2,3). With all six at 1, the reflection 1 1 1 gives 9 f, a perfect square.
      const float f = K / SQ2, h2 = h * h, k2 = k * k, l2 = l * l;
      d[0] = f * (2.0f * P[0] * h2 * h2 + 2.0f * P[3] * P[1] * h2 * k2 + 2.0f * P[4] * P[2] * h2 * l2);
      d[1] = f * (2.0f * P[1] * k2 * k2 + 2.0f * P[3] * P[0] * h2 * k2 + 2.0f * P[5] * P[2] * k2 * l2);
      d[2] = f * (2.0f * P[2] * l2 * l2 + 2.0f * P[4] * P[0] * h2 * l2 + 2.0f * P[5] * P[1] * k2 * l2);
      d[3] = f * 2.0f * P[0] * P[1] * h2 * k2;
      d[4] = f * 2.0f * P[0] * P[2] * h2 * l2;
      d[5] = f * 2.0f * P[1] * P[2] * k2 * l2;
      return f * (P[0] * P[0] * h2 * h2 + P[1] * P[1] * k2 * k2 + P[2] * P[2] * l2 * l2 +
                  2.0f * P[3] * P[0] * P[1] * h2 * k2 + 2.0f * P[4] * P[0] * P[2] * h2 * l2 +
                  2.0f * P[5] * P[1] * P[2] * k2 * l2);
    }
    case 11: {
      // Extends model 10 with a fourth amplitude P4 on hk, which moves the correlations up to
      // P5..P7, and P8 couples P3 with P4. That coupling goes with hkl2, which changes sign with h
      // or k, so h k l and -h k l can differ.
      const float f = K / SQ2, h2 = h * h, k2 = k * k, l2 = l * l, hkl2 = h * k * l2;
      d[0] = f * (2.0f * P[0] * h2 * h2 + 2.0f * P[4] * P[1] * h2 * k2 + 2.0f * P[5] * P[2] * h2 * l2);
      d[1] = f * (2.0f * P[1] * k2 * k2 + 2.0f * P[4] * P[0] * h2 * k2 + 2.0f * P[6] * P[2] * k2 * l2);
      d[2] = f * (2.0f * P[2] * l2 * l2 + 2.0f * P[5] * P[0] * h2 * l2 + 2.0f * P[6] * P[1] * k2 * l2 +
                  2.0f * P[7] * P[3] * hkl2);
      d[3] = f * (2.0f * P[3] * h2 * k2 + 2.0f * P[7] * P[2] * hkl2);
      d[4] = f * 2.0f * P[0] * P[1] * h2 * k2;
      d[5] = f * 2.0f * P[0] * P[2] * h2 * l2;
      d[6] = f * 2.0f * P[1] * P[2] * k2 * l2;
      d[7] = f * 2.0f * P[2] * P[3] * hkl2;
      return f * (P[0] * P[0] * h2 * h2 + P[1] * P[1] * k2 * k2 + P[2] * P[2] * l2 * l2 + P[3] * P[3] * h2 * k2 +
                  2.0f * P[4] * P[0] * P[1] * h2 * k2 + 2.0f * P[5] * P[0] * P[2] * h2 * l2 +
                  2.0f * P[6] * P[1] * P[2] * k2 * l2 + 2.0f * P[7] * P[2] * P[3] * hkl2);
    }
    default:
      return 0.0f;
  }
}

// Variance of 1/d^2 propagated from the standard deviations of the cell and their
// correlations (angles in degrees, rho = sin(angle)), over SQ^2.
float Cell_Error_Strain(int phase, int pattern, float h, float k, float l, float SQ, float K,
                        const std::array<float, 15>& P, std::array<float, 21>& d) {
  const auto& cell = Engine_State::Phase_Pattern(phase, pattern).Phase_Pattern_Cell;
  const float a = cell[0], b = cell[1], c = cell[2];
  const float f = K / (SQ * SQ);
  const int laue = Engine_State::Phase(phase).Phase_Laue_Class;
  // Classes 6 to 12 use hexagonal axes with 1/d^2 = 4(h^2 + hk + k^2)/(3a^2) + l^2/c^2, so two
  // deviations and one correlation angle suffice.
  if (laue >= 6 && laue <= 12) {
    const float Qa = -8.0f * (h * h + h * k + k * k) / (3.0f * a * a * a);
    const float Qc = -2.0f * l * l / (c * c * c);
    // Taking the sine of a free angle keeps the correlation within -1..1 whatever value the
    // parameter takes: 30 degrees gives 0.5.
    const float sa = P[0], sc = P[1], rho = std::sin(P[2] * Deg);
    d[0] = f * (2.0f * sa * Qa * Qa + 2.0f * rho * sc * Qa * Qc);
    d[1] = f * (2.0f * rho * sa * Qa * Qc + 2.0f * sc * Qc * Qc);
    // The parameter is an angle in degrees, so its derivative carries the cosine and the factor
    // Deg.
    d[2] = f * 2.0f * sa * sc * Qa * Qc * std::cos(P[2] * Deg) * Deg;
    return f * (sa * sa * Qa * Qa + 2.0f * rho * sa * sc * Qa * Qc + sc * sc * Qc * Qc);
  }
  const float beta = cell[4] * Deg;
  const float sb = std::sin(beta), cb = std::cos(beta), s2 = sb * sb;
  // dQ/da, dQ/db, dQ/dc and dQ/d(beta in degrees) of
  // Q = (h^2/a^2 + l^2/c^2 - 2 hl cos(beta)/(ac)) / sin^2(beta) + k^2/b^2.
  std::array<float, 4> Q{};
  Q[0] = (-2.0f * h * h / (a * a * a) + 2.0f * h * l * cb / (a * a * c)) / s2;
  Q[1] = -2.0f * k * k / (b * b * b);
  Q[2] = (-2.0f * l * l / (c * c * c) + 2.0f * h * l * cb / (c * c * a)) / s2;
  // SQ - k^2/b^2 is the part of Q that is divided by sin^2(beta), reused here instead of being
  // formed again. The closing Deg makes this a slope per degree, so P4 is a deviation in degrees.
  Q[3] = (2.0f * h * l / (a * c * sb) - 2.0f * (SQ - k * k / (b * b)) * cb / sb) * Deg;
  // Correlation angles P5..P10 for the pairs (a,b), (a,c), (a,beta), (b,c), (b,beta), (c,beta).
  constexpr std::array<std::array<int, 2>, 6> pairs{{{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}};
  float sum = 0.0f;
  for (std::size_t i = 0; i < 4; ++i) {
    sum += P[i] * P[i] * Q[i] * Q[i];
    // The squares must come first: they assign d[i], and the pair loop below adds to it.
    d[i] = 2.0f * P[i] * Q[i] * Q[i];
  }
  for (std::size_t n = 0; n < 6; ++n) {
    const std::size_t i = std::size_t(pairs[n][0]), j = std::size_t(pairs[n][1]);
    const float angle = P[4 + n] * Deg, rho = std::sin(angle);
    const float qq = 2.0f * Q[i] * Q[j];
    sum += rho * P[i] * P[j] * qq;
    d[i] += rho * P[j] * qq;
    d[j] += rho * P[i] * qq;
    // The pair number n leads to P5..P10, stored from d[4] on.
    d[4 + n] = P[i] * P[j] * qq * std::cos(angle) * Deg;
  }
  // f is left out of both loops and applied once at the end, to the ten derivatives here and to
  // the sum on return.
  for (std::size_t i = 0; i < 10; ++i) d[i] *= f;
  return f * sum;
}

}  // namespace

void STRAIN(int pattern, int reflection, float h, float k, float l, int phase, float& result, float SQ,
            const Metric3& metric, Micro_Derivatives* deriv) {
  const float K = Strain_Constant(pattern);
  // After a stop that returns, result and deriv are left as the caller had them.
  if (reflection > Run_Dimensions::MaxREFLX) {
    Run_IO::Stop_With_Message("  Too many reflections passed to STRAIN!", 1);
    return;
  }
  std::array<float, 21> d{};
  std::array<float, 15> P{};
  // P1 is read from slot 18 and P15 from slot 32, whether or not the model uses them.
  for (int i = 0; i < 15; ++i) P[std::size_t(i)] = Phase_Slot(phase, pattern, First_Strain_Slot + i);
  const auto& ph = Engine_State::Phase(phase);
  const int model = ph.IstrainModel;
  result = 0.0f;
  if (ph.Str == 0) {
    result = Special_Strain(model, phase, pattern, h, k, l, SQ, metric, K, P, d);
  } else if (ph.Str == 1 && Laue_Class_Model(model)) {
    std::array<float, 15> T{};
    const int n = Quartic_Terms(model, h, k, l, T);
    // The quartic form is linear in the parameters and is not squared or clamped, so negative
    // coefficients can make the result negative.
    const float f = K / (SQ * SQ);
    for (std::size_t i = 0; i < std::size_t(n); ++i) {
      result += P[i] * T[i];
      d[i] = f * T[i];
    }
    result *= f;
  } else if (ph.Str == 4) {
    if (Laue_Class_Model(model)) {
      const auto u = Unit_Reciprocal_Vector(phase, h, k, l, SQ);
      std::array<float, 9> T{};
      const int n = Harmonic_Terms(model, u[0], u[1], u[2], T);
      float S = 0.0f;
      // The whole sum S is needed before any derivative, because the result is K S^2; hence two
      // loops. A model that is no Laue class leaves result and derivatives at 0.
      for (std::size_t i = 0; i < std::size_t(n); ++i) S += P[i] * T[i];
      for (std::size_t i = 0; i < std::size_t(n); ++i) d[i] = 2.0f * K * S * T[i];
      result = K * S * S;
    }
  } else {
    // Reached by the remaining Str values, and also by Str 1 when the model is not a Laue class.
    result = Cell_Error_Strain(phase, pattern, h, k, l, SQ, K, P, d);
  }
  if (deriv) *deriv = d;
}

}  // namespace Peak_Profiles
