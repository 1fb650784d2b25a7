#include "numerics/profiles/QZTV_CW_Profiles.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace QZTV_CW_Profiles {

std::array<float, GL_Table_Size + 1> GL_Nodes{};
std::array<float, GL_Table_Size + 1> GL_Weights{};
bool Prof_Tables_Ready = false;

void Init_Prof_Tables() {
  GL_Nodes[0] = 0.0f;
  GL_Weights[0] = 0.0f;
  std::copy(GL_Node_Values.begin(), GL_Node_Values.end(), GL_Nodes.begin() + 1);
  std::copy(GL_Weight_Values.begin(), GL_Weight_Values.end(), GL_Weights.begin() + 1);
  Prof_Tables_Ready = true;
}

namespace {

constexpr float Half_Pi = 1.5707964f;
constexpr double Deg_To_Rad = 0.017453292519943295;

// The three shapes at a distance delta = x - x0 from the peak; derivatives by x0.
void gaussian_at(float delta, float h, float& d_x0, float& d_h, float& g) {
  if (std::fabs(delta) / h > 6.0f) {
    g = d_x0 = d_h = 0.0f;
    return;
  }
  const float a = 1.6651093f * delta / h;
  const float z = a * a;
  g = 0.93943727f * std::exp(-z) / h;
  d_x0 = 5.545178f * delta * g / (h * h);
  d_h = (2.0f * z - 1.0f) * g / h;
}

void lorentzian_at(float delta, float h, float& d_x0, float& d_h, float& l) {
  const float d2 = 4.0f * delta * delta;
  const float b = d2 + h * h;
  l = 0.63661975f * h / b;
  d_x0 = 5.092958f * h * delta / (b * b);
  d_h = 0.63661975f * (d2 - h * h) / (b * b);
}

// Pseudo-Voigt at delta; d_eta is L - G.
void pv_at(float delta, float eta, float h, float& d_x0, float& d_h, float& d_eta, float& p) {
  float gx, gh, g, lx, lh, l;
  gaussian_at(delta, h, gx, gh, g);
  lorentzian_at(delta, h, lx, lh, l);
  p = (1.0f - eta) * g + eta * l;
  d_x0 = (1.0f - eta) * gx + eta * lx;
  d_h = (1.0f - eta) * gh + eta * lh;
  d_eta = l - g;
}

// An arcsine argument, clipped to [-1, 1]; 0/0 (a peak at 0 or 180 degrees, where sin theta0
// vanishes, and sin phi = 0) takes the value 0 of its limit, so the result stays finite.
float clipped(float v) {
  if (std::isnan(v)) return 0.0f;
  return std::clamp(v, -1.0f, 1.0f);
}

float arcsin_integral(float phi, float r0, float s0) {
  if (std::fabs(phi - r0) < 1.0e-5f) return Half_Pi;
  const float sp = std::sin(phi);
  const float s02 = s0 * s0;
  const float a = clipped((sp - s02) / std::fabs(s0 * (sp - 1.0f)));
  const float b = clipped(-(s02 + sp) / std::fabs(s0 * (1.0f + sp)));
  return (std::asin(a) - std::asin(b)) / 2.0f;
}

float log_integral(float s) { return std::log(std::fabs(1.0f + s)) - std::log(std::fabs(s - 1.0f)); }

// Refreshes Asym_Cache for a peak at two_theta0 with the working asymmetry values S, D.
void set_up(float two_theta0, float S_L, float D_L, bool converted) {
  Asym_Cache_Type& c = Asym_Cache;
  c.filled = true;
  c.two_theta0 = two_theta0;
  c.S_L = S_L;
  c.D_L = D_L;
  c.converted = converted;

  const float r0 = static_cast<float>(static_cast<double>(two_theta0) * 0.017453292519943295);
  const float s0 = std::sin(r0);
  const float c0 = std::cos(r0);
  c.cos_two_theta0 = c0;
  float S, D;
  if (converted) {
    S = (S_L - D_L) / 2.0f;
    D = (S_L + D_L) / 2.0f;
  } else {
    S = S_L;
    D = D_L;
  }
  const bool equal = std::fabs(S - D) <= 1.0e-6f;
  // One of the two values vanishing (and not the other) gives the shape of its limit at 0 from
  // above: the whole span is the inner part of the weight, 2 min(S, D) g / |cos 2phi|, whose
  // factor min(S, D) drops out of the normalised shape.  Taking the part near the minimum
  // angle for the whole span instead, as the values' own formula does at 0, gave another
  // shape (chi2 3.25 at S_L = 0 against 3.35 just above it, D_L = 0.045), a step on which a
  // refinement of S_L stopped.  The shape is even in the vanishing value (a source of width
  // S_L seen by a detector of width D_L is symmetric in the two), so its derivative is 0 there.
  c.vanishing = 0;
  if (!equal && std::fabs(S) <= 1.0e-6f) {
    c.vanishing = 1;
    S = 0.0f;
  } else if (!equal && std::fabs(D) <= 1.0e-6f) {
    c.vanishing = 2;
    D = 0.0f;
  }
  const float u = S + D;
  c.S = S;
  c.D = D;
  c.S_plus_D = u;

  // Inflection angle.
  float phi_i, s_i;
  const float a = std::sqrt((S - D) * (S - D) + 1.0f) * c0;
  if (std::fabs(a) > 1.0f || std::fabs(c0) >= std::fabs(a)) {
    phi_i = 0.017453292f * two_theta0;
    c.two_phi_infl = two_theta0;
  } else {
    phi_i = std::acos(a);
    c.two_phi_infl = 57.29578f * phi_i;
  }
  c.cos_phi_infl = std::cos(phi_i);
  s_i = std::sin(phi_i);
  const float b = std::sqrt(u * u + 1.0f) * c0;
  if (c.vanishing != 0 || equal) {
    phi_i = 0.017453292f * two_theta0;
    c.two_phi_infl = two_theta0;
    s_i = std::sin(phi_i);
  }

  // Minimum angle.
  float phi_m;
  if (std::fabs(b) <= 1.0f) {
    phi_m = std::acos(b);
    c.two_phi_min = 57.29578f * phi_m;
  } else if (b > 0.0f) {
    phi_m = 0.0f;
    c.two_phi_min = 0.0f;
  } else {
    phi_m = 3.1415927f;
    c.two_phi_min = 180.0f;
  }
  const float s_m = std::sin(phi_m);
  c.sin_two_theta0 = s0;
  c.d_two_phi_min_du = c.d_two_phi_min_dtt0 = 0.0;
  if (std::fabs(b) <= 1.0f) {
    const double slope = 1.0 - double(b) * double(b);
    if (slope > 0.0) {
      const double root = std::sqrt(double(u) * u + 1.0);
      const double dphi_db = -57.29578 / std::sqrt(slope);
      c.d_two_phi_min_du = dphi_db * double(u) * double(c0) / root;
      c.d_two_phi_min_dtt0 = dphi_db * root * -double(s0) * Deg_To_Rad;
    }
  }

  // Normalisation and its derivatives.  With D = 0 (no asymmetry yet, S_L = D_L = 0 before
  // they are refined) there is none: with S = 0 too, the evaluation falls back to the
  // symmetric shape.
  if (D == 0.0f) {
    c.norm = c.dnorm_S = c.dnorm_D = 0.0f;
  } else {
    const float f_m = arcsin_integral(phi_m, r0, s0);
    const float p = 0.5f / D;
    const float logs = (log_integral(s_i) - log_integral(s_m)) / 4.0f;
    if (equal) {
      c.norm = (Half_Pi - f_m) - (1.0f / D) * logs;
      c.dnorm_S = p * (Half_Pi - f_m);
      c.dnorm_D = c.dnorm_S - c.norm / D;
    } else {
      const float f_i = arcsin_integral(phi_i, r0, s0);
      c.norm = u * p * (f_i - f_m) - (1.0f / D) * logs + (std::min(S, D) / D) * (Half_Pi - f_i);
      const float A = p * (f_i - f_m);
      const float B = static_cast<float>(static_cast<double>(p) *
                                         (3.141592653589793 - static_cast<double>(f_m) - static_cast<double>(f_i)));
      if (S > D) {
        c.dnorm_S = A;
        c.dnorm_D = B - c.norm / D;
      } else {
        c.dnorm_S = B;
        c.dnorm_D = A - c.norm / D;
      }
    }
  }

  // Quadrature order from the signed span in millidegrees: a peak above 90 degrees has its
  // minimum angle above the peak and takes the 6-point rule.
  const int m = static_cast<int>((two_theta0 - c.two_phi_min) * 1000.0f);
  int k = 13;
  for (int i = 0; i < 13; ++i) {
    if (m <= GL_Orders[i]) {
      k = i;
      break;
    }
  }
  c.order = GL_Orders[k];
  c.half_order = c.order / 2;
  c.node_offset = GL_Offsets[k] - c.half_order;
}

// The set-up is shared by successive points of one peak; it is redone when the peak, the
// asymmetry values or their conversion change.
void use_set_up(float two_theta0, float S_L, float D_L, bool converted) {
  if (!Prof_Tables_Ready) Init_Prof_Tables();
  const Asym_Cache_Type& c = Asym_Cache;
  const auto same = [](float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); };
  if (!c.filled || !same(two_theta0, c.two_theta0) || !same(S_L, c.S_L) || !same(D_L, c.D_L) ||
      converted != c.converted)
    set_up(two_theta0, S_L, D_L, converted);
}

// Sums of the quadrature over the shifted pseudo-Voigt.  The value is p / w.  The
// derivatives by S, D and the peak position are those of that ratio itself: the weight of a
// node changes with S + D, min(S, D) and cos 2theta0, and every node moves with the peak and
// with the minimum angle, carrying its shifted pseudo-Voigt along.  For a parameter a,
// dvalue/da = (a_wp + a_pw - value a_w) / w, with a_w the sum of wt dW/da, a_wp that of
// wt dW/da P and a_pw that of wt W dP/da (kept in double: the first and last nearly cancel).
struct Quadrature_Sums {
  float w = 0, p = 0, g = 0, e = 0;
  double S_w = 0, S_wp = 0, S_pw = 0;
  double D_w = 0, D_wp = 0;  // the nodes move with S + D only: D shares S_pw
  double T_w = 0, T_wp = 0, T_pw = 0;
};

template <bool With_Derivatives>
Quadrature_Sums integrate(float eta, float fwhm, float two_theta, float two_theta0) {
  const Asym_Cache_Type& c = Asym_Cache;
  const float mid = (two_theta0 + c.two_phi_min) / 2.0f;
  const float half = (two_theta0 - c.two_phi_min) / 2.0f;
  const float c0 = c.cos_two_theta0;
  const float c02 = c0 * c0;
  const float ac0 = std::fabs(c0);
  const float span_infl = std::fabs(c.two_phi_infl - c.two_phi_min);
  const bool in_limit = c.vanishing != 0;
  const float two_min_sd = in_limit ? 1.0f : 2.0f * std::min(c.S, c.D);
  const float u = c.S_plus_D;
  const bool d_above_s = c.D > c.S;
  const double dc0_dtt0 = -c.sin_two_theta0 * Deg_To_Rad;
  // The weight's inverse-square-root singularity at the peak is cut where cos^2 2phi - cos^2
  // 2theta0 falls below 1e-5; over a span where it stays below that everywhere (S + D below
  // about 0.003 / |cos 2theta0|) the cut took every node, and with it the peak (the limit of a
  // vanishing S below a small D), so there it keeps the outer nine tenths of the span.
  const float t_cut = std::min(1.0e-5f, 0.1f * c02 * u * u);
  Quadrature_Sums q;
  const int first = c.node_offset + c.half_order + 1;
  const int last = c.node_offset + c.order;
  for (int j = first; j <= last; ++j) {
    const float wt = GL_Weights[static_cast<size_t>(j)];
    const float node = half * GL_Nodes[static_cast<size_t>(j)];
    for (int sign = 0; sign < 2; ++sign) {
      const float two_phi = sign == 0 ? mid + node : mid - node;
      float cs = static_cast<float>(std::cos(static_cast<double>(two_phi) * Deg_To_Rad));
      const bool raised = std::fabs(cs) < 1.0e-15f;
      if (raised) cs = 1.0e-15f;
      const float ic = std::fabs(1.0f / cs);
      const float t = cs * cs - c02;
      const float g = t > t_cut ? ac0 / std::sqrt(t) : 0.0f;
      const bool near_min = !in_limit && std::fabs(two_phi - c.two_phi_min) <= span_infl;
      const float W = near_min ? ic * (g * u - 1.0f) : ic * two_min_sd * g;
      const float delta = ((two_theta + two_theta0) - two_phi) - two_theta0;
      float dx0, dh, de, p;
      pv_at(delta, eta, fwhm, dx0, dh, de, p);
      const float wW = wt * W;
      q.w += wW;
      q.p += wW * p;
      if constexpr (With_Derivatives) {
        q.g += wW * dh;
        q.e += wW * de;
        // The weight's partial derivatives by the node angle, by S + D, by min(S, D) and by
        // cos 2theta0 (the pseudo-Voigt's by the node angle is its position derivative).
        const double icd = ic, gd = g, td = t, csd = cs;
        const double dic = raised ? 0.0 : icd * Deg_To_Rad * std::tan(double(two_phi) * Deg_To_Rad);
        const double dg_dphi = g > 0.0f ? gd * csd / td * std::sin(double(two_phi) * Deg_To_Rad) * Deg_To_Rad : 0.0;
        const double dg_dc0 = g > 0.0f ? gd * (1.0 / c0 + c0 / td) : 0.0;
        double dW_dphi, dW_du = 0.0, dW_dmin = 0.0, dW_dc0;
        if (near_min) {
          dW_dphi = dic * (gd * u - 1.0) + icd * u * dg_dphi;
          dW_du = icd * gd;
          dW_dc0 = icd * u * dg_dc0;
        } else {
          dW_dphi = two_min_sd * (dic * gd + icd * dg_dphi);
          dW_dmin = in_limit ? 0.0 : 2.0 * icd * gd;
          dW_dc0 = two_min_sd * icd * dg_dc0;
        }
        const double x = GL_Nodes[static_cast<size_t>(j)];
        const double along_min = sign == 0 ? (1.0 - x) / 2.0 : (1.0 + x) / 2.0;  // d2phi / d2phi_min
        const double dphi_du = along_min * c.d_two_phi_min_du;
        const double dphi_dtt0 = (1.0 - along_min) + along_min * c.d_two_phi_min_dtt0;
        const double wd = wt, pd = p, wWd = double(wt) * W;
        const double dW_S = dW_du + (d_above_s ? dW_dmin : 0.0) + dW_dphi * dphi_du;
        const double dW_D = dW_du + (d_above_s ? 0.0 : dW_dmin) + dW_dphi * dphi_du;
        const double dW_T = dW_dphi * dphi_dtt0 + dW_dc0 * dc0_dtt0;
        q.S_w += wd * dW_S;
        q.S_wp += wd * dW_S * pd;
        q.S_pw += wWd * dx0 * dphi_du;
        q.D_w += wd * dW_D;
        q.D_wp += wd * dW_D * pd;
        q.T_w += wd * dW_T;
        q.T_wp += wd * dW_T * pd;
        q.T_pw += wWd * dx0 * dphi_dtt0;
      }
    }
  }
  return q;
}

// d(p / w) by one parameter from its three sums.
double ratio_derivative(double a_w, double a_wp, double a_pw, double value, double w) {
  return (a_wp + a_pw - value * a_w) / w;
}

}  // namespace

void Gaussian_Value_Deriv(float x, float x0, float fwhm, float& d_x0, float& d_fwhm, float& value) {
  gaussian_at(x - x0, fwhm, d_x0, d_fwhm, value);
}

void Lorentzian_Value_Deriv(float x, float x0, float fwhm, float& d_x0, float& d_fwhm, float& value) {
  lorentzian_at(x - x0, fwhm, d_x0, d_fwhm, value);
}

void PV_Value_Deriv(float x, float x0, float eta, float fwhm, float& d_x0, float& d_fwhm, float& d_eta,
                    float& value) {
  pv_at(x - x0, eta, fwhm, d_x0, d_fwhm, d_eta, value);
}

float Asym_Integral_Arcsin(float phi, float theta0) { return arcsin_integral(phi, theta0, std::sin(theta0)); }

float Asym_Integral_Log(float phi) { return log_integral(std::sin(phi)) / 4.0f; }

void Profile_Value_Asym(float eta, float fwhm, float S_L, float D_L, float two_theta, float two_theta0,
                        float& d_two_theta0, float& d_fwhm, float& d_eta, float& d_S_L, float& d_D_L,
                        float& value, bool use_asym, bool use_sum_diff) {
  d_S_L = d_D_L = 0.0f;
  if (!use_asym || std::fabs(two_theta0 - 90.0f) < 0.4f) {
    PV_Value_Deriv(two_theta, two_theta0, eta, fwhm, d_two_theta0, d_fwhm, d_eta, value);
    return;
  }
  const bool converted = use_sum_diff || D_L < 1.0e-6f;
  use_set_up(two_theta0, S_L, D_L, converted);
  const Asym_Cache_Type& c = Asym_Cache;
  if (c.S_plus_D == 0.0f) {
    // No axial divergence to weigh with: the shape is the pseudo-Voigt, which depends on the
    // asymmetry values only to second order here.
    PV_Value_Deriv(two_theta, two_theta0, eta, fwhm, d_two_theta0, d_fwhm, d_eta, value);
    return;
  }
  const Quadrature_Sums q = integrate<true>(eta, fwhm, two_theta, two_theta0);
  if (std::fabs(q.w) <= 1.0e-6f) {
    value = d_two_theta0 = d_fwhm = d_eta = 0.0f;
    return;
  }
  value = q.p / q.w;
  d_two_theta0 = static_cast<float>(ratio_derivative(q.T_w, q.T_wp, q.T_pw, value, q.w));
  d_fwhm = q.g / q.w;
  d_eta = q.e / q.w;
  const float dS = c.vanishing == 1 ? 0.0f : static_cast<float>(ratio_derivative(q.S_w, q.S_wp, q.S_pw, value, q.w));
  const float dD = c.vanishing == 2 ? 0.0f : static_cast<float>(ratio_derivative(q.D_w, q.D_wp, q.S_pw, value, q.w));
  if (converted) {
    d_S_L = (dS + dD) / 2.0f;
    d_D_L = (dD - dS) / 2.0f;
  } else {
    d_S_L = dS;
    d_D_L = dD;
  }
}

void Profile_Value_Asym_Short(std::span<const float> abscissae, std::span<float> values, float two_theta0,
                              float eta, float fwhm, float S_L, float D_L) {
  const size_t n = std::min(abscissae.size(), values.size());
  float dx0, dh, de;
  if (std::fabs(S_L) + std::fabs(D_L) < 1.0e-5f || std::fabs(two_theta0 - 90.0f) < 0.4f) {
    for (size_t i = 0; i < n; ++i) PV_Value_Deriv(abscissae[i], two_theta0, eta, fwhm, dx0, dh, de, values[i]);
    return;
  }
  use_set_up(two_theta0, S_L, D_L, std::fabs(D_L) < 1.0e-5f || D_L < 1.0e-6f);
  const bool no_divergence = Asym_Cache.S_plus_D == 0.0f;
  for (size_t i = 0; i < n; ++i) {
    if (no_divergence) {
      PV_Value_Deriv(abscissae[i], two_theta0, eta, fwhm, dx0, dh, de, values[i]);
      continue;
    }
    const Quadrature_Sums q = integrate<false>(eta, fwhm, abscissae[i], two_theta0);
    values[i] = std::fabs(q.w) <= 1.0e-6f ? 0.0f : q.p / q.w;
  }
}

}  // namespace QZTV_CW_Profiles
