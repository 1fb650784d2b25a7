/*
 * Computes the size contribution to a reflection's width, together with its derivatives by the
 * size parameters. The phase's Str and Size_Model select one branch: a quadratic form in the
 * indices, an axis angle, an index condition, user-given condition lines, a harmonic series or a
 * plain isotropic term. The branches are linear in the parameters and scaled by one constant of
 * the pattern, so a derivative is that constant times the parameter's geometric term.
 */
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/profiles/Microstructure.h"
#include "engine/profiles/Microstructure_Terms.h"
#include "engine/state/Engine_State.h"

#include <cmath>
#include <cstdlib>

namespace Peak_Profiles {

using namespace Microstructure_Terms;

namespace {

constexpr int First_Size_Slot = 51;

// The size constant of the pattern: 0.360/pi^2 lambda on a scattering-angle pattern.
float Size_Constant(int pattern, int wavelength) {
  // The wavelength number matters for Uni 0 alone: 1.54 gives 0.05617. An unlisted Uni gives 0 and
  // so switches size broadening off.
  switch (Engine_State::Pattern(pattern).Uni) {
    case 0: return 0.036475625f * Pattern_Wavelength(pattern, wavelength);
    case 1:
    case 2: return 0.00063661975f * Pattern_Dtt1(pattern);
    default: return 0.0f;
  }
}

// Comparing with 0 and not with 1 matters for negative indices, since -3 % 2 is -1.
bool Odd(int n) { return n % 2 != 0; }
int Sign(int n) { return (n > 0) - (n < 0); }

// Whether the fixed index condition of size models 2..14 broadens the reflection.
bool Index_Condition(int model, int H, int K, int L, int pattern, int reflection) {
  switch (model) {
    case 2: return H == 0 && K == 0 && L != 0;
    case 3: return H == 0 && K != 0 && L == 0;
    case 4: return H != 0 && K == 0 && L == 0;
    case 5: return H != 0 && K != 0 && L == 0;
    case 6: return H != 0 && K == 0 && L != 0;
    case 7: return H == 0 && K != 0 && L != 0;
    // This case ignores the indices and relies on a flag stored beforehand for the reflection in
    // this pattern.
    case 8: return Run_Dimensions::IHKL(reflection, pattern) != 0;
    case 9: return Odd(H) && Odd(K);
    case 10: return K == 0 && !Odd(H + L);
    case 11: return H != K;
    case 12: return Odd(H);
    case 13: return !Odd(H) && Odd(K);
    case 14: return Odd(L) && (Odd(H) || Odd(K));
    default: return false;
  }
}

// Size-model harmonic series 15..22 by the Laue class whose terms they use.
int Harmonic_Size_Class(int model) {
  // The model must lie in 15..22, as the index is not checked: 15 gives class 2 (2/m) and 22 gives
  // class 1 (-1).
  constexpr std::array<int, 8> classes{2, 7, 13, 3, 11, 6, 4, 1};
  return classes[std::size_t(model - 15)];
}

}  // namespace

void Size_Broadening(int pattern, int reflection, int wavelength, float h, float k, float l, int phase, float& result,
                     float SQ, const Metric3& metric, Micro_Derivatives* deriv) {
  const float C = Size_Constant(pattern, wavelength);
  // Parameters that the chosen branch does not use keep a zero derivative.
  std::array<float, 21> d{};
  const auto P = [&](int i) { return Phase_Slot(phase, pattern, First_Size_Slot + i - 1); };
  const auto& ph = Engine_State::Phase(phase);
  const int model = ph.Size_Model;
  // The parity, sign and zero tests need whole numbers; the other branches use h, k, l as given.
  const int H = Nearest(h), K = Nearest(k), L = Nearest(l);
  // Broadening by parameter i alone.
  const auto broadened = [&](int i) {
    d[std::size_t(i - 1)] = C;
    return C * P(i);
  };
  result = 0.0f;
  // This test comes first, so Str 2 or 3 overrides whatever Size_Model says. Cross terms are
  // doubled as in a symmetric tensor: 1 1 0 gives C/SQ (P1 + P2 + 2 P6).
  if (ph.Str == 2 || ph.Str == 3 || model == 30) {
    const float f = C / SQ;
    const std::array<float, 6> T{h * h, k * k, l * l, 2.0f * k * l, 2.0f * h * l, 2.0f * h * k};
    for (std::size_t i = 0; i < 6; ++i) {
      result += P(int(i) + 1) * T[i];
      d[i] = f * T[i];
    }
    result *= f;
  } else if (model == 0) {
    result = 0.0f;
  } else if (model == 1 || model == -1) {
    const float c = Axis_Cosine(metric, h, k, l, SQ, ph.Platelet_Needle_Vector);
    // Model 1 uses the cosine to the axis, model -1 the sine. The absolute value keeps the root
    // real when rounding lifts c slightly above 1.
    const float t = model == 1 ? c : std::sqrt(std::abs(1.0f - c * c));
    d[0] = C * t;
    result = C * P(1) * t;
  } else if (model >= 2 && model <= 14) {
    if (Index_Condition(model, H, K, L, pattern, reflection)) result = broadened(1);
  } else if (model == -14) {
    // Antiphase domains: every reflection whose indices do not all share one parity.
    const bool same = Odd(H) == Odd(K) && Odd(K) == Odd(L);
    // So 1 1 0 is broadened, while 1 1 1 and 2 0 0 are not.
    if (!same) result = broadened(1);
  } else if (model >= -9 && model <= -2) {
    const int lines = -model - ph.Selective_Size_Zero_Count;
    // Signs are coded by position to compare with the stored patterns: 1 -1 0 becomes {1, -2, 0}.
    // An all-zero stored pattern accepts any reflection.
    const std::array<int, 3> signs{Sign(H), 2 * Sign(K), 3 * Sign(L)};
    for (int i = 1; i <= lines; ++i) {
      const auto& pattern_of_signs = ph.Selective_Size_Hkl[std::size_t(i - 1)];
      const auto& e = ph.Selective_Size_Condition[std::size_t(i - 1)];
      if (pattern_of_signs != std::array<int, 3>{} && pattern_of_signs != signs) continue;
      const int t = Nearest(e[0] * h + e[1] * k + e[2] * l);
      const int m4 = Nearest(e[3]), m5 = Nearest(e[4]);
      // For a line reading l = 3N + 1, l = 4 and l = -2 match and l = 3 does not. The first
      // matching line ends the search and its number selects the parameter, so the order of the
      // lines matters.
      if ((m4 == m5 && t == 0) || Matches_Remainder(t, m4, m5)) {
        result = broadened(i);
        break;
      }
    }
  } else if (model >= 15 && model <= 22) {
    const auto u = Unit_Reciprocal_Vector(phase, h, k, l, SQ);
    std::array<float, 9> T{};
    const int n = Harmonic_Terms(Harmonic_Size_Class(model), u[0], u[1], u[2], T);
    for (std::size_t i = 0; i < std::size_t(n); ++i) {
      result += P(int(i) + 1) * T[i];
      d[i] = C * T[i];
    }
    result *= C;
  } else {
    // -13..-10 and the untabulated models: one isotropic term.
    result = broadened(1);
  }
  if (deriv) *deriv = d;
}

}  // namespace Peak_Profiles
