// The side-by-side pseudo-Voigt peaks of PV_Point_Block.h.
#include "engine/profiles/pattern/PV_Point_Block.h"

#include "engine/profiles/pseudo_voigt.h"

#include <cmath>

namespace Peak_Profiles {

namespace {

// The lanes j .. j + 7 of input field f.
const PV_Vec_At& Ring_At(const PV_Ring_Inputs& in, int f, std::size_t j) {
  // The type's float alignment lets j be any slot. A load may run up to seven slots past a run's
  // end, which the ring's padding covers.
  return *reinterpret_cast<const PV_Vec_At*>(in.Field(f) + j);
}

}  // namespace

// Work goes in whole vectors, so up to seven lanes past the run are written too. A point's runs
// must therefore go in ascending lane order: a first run of 5 lanes fills 0 to 7, and the second,
// from lane 5, then overwrites 5 to 7.
__attribute__((target_clones("avx2", "default"))) void PV_Point_Block::Distances(const In& in, std::size_t j0,
                                                                                std::size_t r0, std::size_t len, float x,
                                                                                float wdt2, bool x_from_z) {
  for (std::size_t b = 0; b < len; b += PV_Lanes) {
    const PV_Vec tth = Ring_At(in, In::Tth, j0 + b), H = Ring_At(in, In::H, j0 + b);
    const PV_Vec delta = x - tth;
    const PV_Vec z = delta / H;
    const PV_Vec xx = x_from_z ? z * z : delta * delta / (H * H);
    // A cleared slot has an infinite Tth and width 1, so xw is infinite there and the lane falls
    // outside the window.
    const PV_Vec W = Ring_At(in, In::Window_H, j0 + b), zw = delta / W;
    const PV_Vec xw = x_from_z ? zw * zw : delta * delta / (W * W);
    At(Delta, r0 + b) = delta;
    At(XX, r0 + b) = xx;
    At(Z, r0 + b) = z;
    // As the scalar test: a lane is left out only where xw > wdt2 (a NaN stays in).
    At(In_Window, r0 + b) = xw > wdt2 ? PV_Vec{} : PV_Vec{} + 1.0f;
  }
}

// Runs after Distances, whose XX, Z and In_Window it reads, and before Values, which takes G and E
// from it.
void PV_Point_Block::Exponentials(const In& in, std::size_t j0, std::size_t ring, std::size_t count,
                                  const unsigned char* fast, bool slopes) {
  const float *xx = Field(XX), *z = Field(Z), *inside = Field(In_Window);
  const float *cut = in.Field(In::Cut), *asym = in.Field(In::Asym);
  const float *a1 = in.Field(In::A1), *a2 = in.Field(In::A2), *a3 = in.Field(In::A3), *a4 = in.Field(In::A4);
  // With slopes the exponential is needed even at zero coefficients, because AsyA and AsyB are
  // formed from it and not from the coefficients.
  const auto unread = [&](std::size_t j) {
    return !slopes && a1[j] == 0.0f && a2[j] == 0.0f && a3[j] == 0.0f && a4[j] == 0.0f;
  };
  float *g = Field(G), *e = Field(E);
  std::size_t j = j0;
  // Slots count from 1: with ring 10 and j0 9, four lanes read slots 9, 10, 1, 2.
  for (std::size_t l = 0; l < count; ++l, j = j == ring ? 1 : j + 1) {
    if (!fast[l] || inside[l] == 0.0f) {
      g[l] = e[l] = 0.0f;
      continue;
    }
    g[l] = 2.7725887f * xx[l] >= cut[j] ? 0.0f : Gaussian_Factor(xx[l]);
    const float a = z[l] * z[l];
    // From 104 on, exp(-a) is below half the smallest float and would round to 0 anyway, so the
    // call is spared.
    e[l] = asym[j] == 0.0f || a >= 104.0f || unread(j) ? 0.0f : std::exp(-a);
  }
  // Values also reads the padding lanes; they get 0 instead of leftovers from an earlier point.
  for (std::size_t l = count; l < stride_; ++l) g[l] = e[l] = 0.0f;
}

__attribute__((target_clones("avx2", "default"))) void PV_Point_Block::Values(const In& in, std::size_t j0,
                                                                             std::size_t r0, std::size_t len,
                                                                             bool factors) {
  const PV_Vec zero{};
  for (std::size_t b = 0; b < len; b += PV_Lanes) {
    const std::size_t j = j0 + b, r = r0 + b;
    const PV_Vec H = Ring_At(in, In::H, j), eta = Ring_At(in, In::Eta, j);
    const PV_Vec T = Ring_At(in, In::T, j), T2 = Ring_At(in, In::T2, j);
    const PV_Vec a1 = Ring_At(in, In::A1, j), a2 = Ring_At(in, In::A2, j);
    const PV_Vec a3 = Ring_At(in, In::A3, j), a4 = Ring_At(in, In::A4, j);
    const PV_Mask asym = Ring_At(in, In::Asym, j) != 0.0f;
    const PV_Vec xx = At(XX, r), delta = At(Delta, r), z = At(Z, r), gauss = At(PV_Point_Block::G, r), e = At(E, r);
    // PV_Value and omega.
    const PV_Vec lorentz = 1.0f + 4.0f * xx;
    const PV_Vec value = (1.0f - eta) * 0.93943727f * gauss + eta * 0.63661975f / lorentz;
    const PV_Vec omega = value / H;
    At(Omega, r) = omega;
    // Asymmetry_Hermite_Terms and Asymmetry_Factor.
    const PV_Vec fa = 2.0f * z * e;
    const PV_Vec four_zz_3 = 4.0f * z * z - 3.0f;
    const PV_Vec fb = fa * four_zz_3;
    const PV_Vec sa = (a1 * fa + a2 * fb) / T + (a3 * fa + a4 * fb) / T2;
    const PV_Vec a_raw = 1.0f - sa;
    const PV_Mask floored = a_raw <= 0.0f;
    // Both branches are computed in every lane and the masks pick one: sa = 0.3 gives 0.7, sa =
    // 1.2 gives 1e-4, and a lane without asymmetry gives 1.
    const PV_Vec asym_factor = asym ? (floored ? zero + 1.0e-4f : a_raw) : zero + 1.0f;
    At(PV_Point_Block::A, r) = asym_factor;
    // Width, Position, AsyA, AsyB and Mix then keep what an earlier call left, so they may be read
    // only after a call with factors.
    if (!factors) continue;
    // PV_Derivative_X over the value, dSa/dz, and Shape_Factors of code 5.
    const PV_Vec dfac = (2.546479f * eta / (lorentz * lorentz) + 2.6046731f * (1.0f - eta) * gauss) / value;
    // Slopes of fa and fb by z, the second by the product rule.
    const PV_Vec dfa = 2.0f * e * (1.0f - 2.0f * z * z);
    const PV_Vec dfb = dfa * four_zz_3 + 8.0f * z * fa;
    const PV_Vec dsa = floored ? zero : (a1 * dfa + a2 * dfb) / T + (a3 * dfa + a4 * dfb) / T2;
    const PV_Vec lnA_pos = asym ? dsa / (asym_factor * H) : zero;
    // z falls as H grows (dz/dH = -z / H), hence the extra delta / H compared with lnA_pos.
    const PV_Vec lnA_H = asym ? dsa * (delta / H) / (asym_factor * H) : zero;
    // The scalar form adds +0 where neither applies (which turns a -0 into +0): so here.
    At(Width, r) = (2.0f * dfac * xx - 1.0f) / (2.0f * H * H) + (asym | ~(H > 0.0f) ? lnA_H / (2.0f * H) : zero);
    // The logarithmic slope by peak position: xx changes by -2 delta / H^2 per unit of position
    // and dfac is minus the slope of ln(value) by xx, so the signs cancel.
    At(Position, r) = 2.0f * dfac * delta / (H * H) + lnA_pos;
    // A floored factor is a constant: no asymmetry parameter moves it.
    At(AsyA, r) = asym & ~floored ? fa / asym_factor : zero;
    At(AsyB, r) = asym & ~floored ? fb / asym_factor : zero;
    // Mix divides by omega, so lanes with omega within 1e-10 of zero, or NaN, get 0.
    const PV_Mask usable = (omega >= 1.0e-10f) | (omega <= -1.0e-10f);
    At(Mix, r) = usable ? (0.63661975f / lorentz - 0.93943727f * gauss) / (H * omega) : zero;
  }
}

}  // namespace Peak_Profiles
