#include "numerics/profiles/QZTV_CW_Profiles.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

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

// The axial-divergence geometry.  A ray leaves the sample at axial height z_s (|z_s| <= S, in
// units of the detector distance) on the Debye cone of half-angle 2theta0, at azimuth psi
// about the incident beam (psi = 0 in the scattering plane); it meets the detector's circle
// at the angle 2phi(psi) and at the height z_s + h(psi), and is counted when that height lies
// within the detector's half-width D.  The intensity of the cone is uniform in psi and in z_s,
// so the shape is the pseudo-Voigt averaged over psi with the weight w(h(psi)): the share of
// the narrower of the two slits whose rays at h fall within the wider one, 1 up to
// h = |S - D|, falling linearly to 0 at h = S + D.  In psi neither the weight nor the angle
// has a singularity (the weight in 2phi has one at the peak), at the peak (psi = 0) as well
// as where the cone leaves the detector's circle (psi = pi/2, 2phi at 0 or 180 degrees), so a
// plain Gauss-Legendre rule converges; and with the angles worked out in double precision
// the shift of every node is exact down to S = D = 0, where the shape is the pseudo-Voigt.
// The shape is symmetric in S and D and even in each (a slit of half-width S).

// sin 2theta0, cos 2theta0 and the functions of psi.
struct Cone {
  double s0, c0;
  double q(double psi) const { return c0 * c0 + s0 * s0 * std::cos(psi) * std::cos(psi); }
  double height(double psi) const { return s0 * std::sin(psi) / std::sqrt(q(psi)); }
  double dheight_dpsi(double psi) const { return s0 * std::cos(psi) / std::pow(q(psi), 1.5); }
  double dheight_dt0(double psi) const { return c0 * std::sin(psi) / std::pow(q(psi), 1.5); }
  double angle(double psi) const { return std::atan2(s0 * std::cos(psi), c0); }  // radians
  double dangle_dpsi(double psi) const { return -s0 * std::sin(psi) * c0 / q(psi); }
  double dangle_dt0(double psi) const { return std::cos(psi) / q(psi); }
  // The azimuth at which the height reaches h, pi/2 where the cone leaves the detector's
  // circle first; with its derivatives by h and by 2theta0 (radians), 0 on the clamp.
  double azimuth(double h, double& d_h, double& d_t0) const {
    const double r = std::sqrt(1.0 + h * h);
    const double sp = h / (s0 * r);
    if (!(sp < 1.0)) {
      d_h = d_t0 = 0.0;
      return Half_Pi_D;
    }
    const double psi = std::asin(sp), cp = std::sqrt((1.0 - sp) * (1.0 + sp));
    d_h = 1.0 / (s0 * r * r * r * cp);
    d_t0 = -sp * c0 / (s0 * cp);
    return psi;
  }
  static constexpr double Half_Pi_D = 1.5707963267948966;
};

constexpr double Rad_To_Deg = 57.29577951308232;

// Nodes of one stretch [a, b] of the azimuth, in panels whose ends are evenly spaced in psi^2
// (the shift grows as psi^2 near the peak), each panel a Gauss-Legendre rule; per node the
// azimuth, its weight, and how both move with a and b.
void add_stretch(std::vector<Asym_Node>& nodes, double a, double b, int panels, int k_rule) {
  const int half = GL_Orders[size_t(k_rule)] / 2;
  const int offset = GL_Offsets[size_t(k_rule)];
  const double a2 = a * a, span2 = b * b - a * a;
  auto end = [&](int k, double& d_a, double& d_b) {
    if (k == 0) {
      d_a = 1.0, d_b = 0.0;
      return a;
    }
    if (k == panels) {
      d_a = 0.0, d_b = 1.0;
      return b;
    }
    const double f = double(k) / panels;
    const double e = std::sqrt(a2 + span2 * f);
    d_a = e > 0.0 ? a * (1.0 - f) / e : 0.0;
    d_b = e > 0.0 ? b * f / e : 0.0;
    return e;
  };
  double lo_a, lo_b;
  double lo = end(0, lo_a, lo_b);
  for (int k = 1; k <= panels; ++k) {
    double hi_a, hi_b;
    const double hi = end(k, hi_a, hi_b);
    const double mid = (lo + hi) / 2, rad = (hi - lo) / 2;
    for (int j = 1; j <= half; ++j) {
      const double x = GL_Nodes[size_t(offset + j)], wt = GL_Weights[size_t(offset + j)];
      for (const double sx : {x, -x}) {
        Asym_Node n;
        n.psi = mid + rad * sx;
        n.psi_a = (lo_a + hi_a) / 2 + (hi_a - lo_a) / 2 * sx;
        n.psi_b = (lo_b + hi_b) / 2 + (hi_b - lo_b) / 2 * sx;
        n.wt = rad * wt;
        n.wt_a = (hi_a - lo_a) / 2 * wt;
        n.wt_b = (hi_b - lo_b) / 2 * wt;
        nodes.push_back(n);
      }
    }
    lo = hi, lo_a = hi_a, lo_b = hi_b;
  }
}

// Panels and rule for a stretch whose shift runs over span degrees: within a panel the shift
// moves by at most about one FWHM (a 10-point rule integrates the pseudo-Voigt over it to far
// below the single-precision rounding), a quarter of one on a single 6-point panel.
void rule_for_span(double span, double fwhm, int& panels, int& k_rule) {
  const double ratio = std::fabs(span) / fwhm;
  if (!(ratio > 0.25)) {
    panels = 1, k_rule = 0;
    return;
  }
  k_rule = 1;
  panels = int(std::min(400.0, std::ceil(1.3 * ratio)));
}

// Sets c up for a peak at two_theta0 of the given FWHM: every field the shape reads is set
// from the arguments alone, whatever c held before.
void set_up(Asym_Cache_Type& c, float two_theta0, float fwhm, float S_L, float D_L, bool converted) {
  c.filled = true;
  c.two_theta0 = two_theta0;
  c.fwhm = fwhm;
  c.S_L = S_L;
  c.D_L = D_L;
  c.converted = converted;
  c.nodes.clear();

  double S = S_L, D = D_L;
  if (converted) {
    S = (double(S_L) - D_L) / 2.0;
    D = (double(S_L) + D_L) / 2.0;
  }
  // A slit of half-width -S is one of half-width S.
  c.sign_S = S < 0.0 ? -1.0 : 1.0;
  c.sign_D = D < 0.0 ? -1.0 : 1.0;
  S = std::fabs(S), D = std::fabs(D);
  c.S = float(S);
  c.D = float(D);
  const double t0 = double(two_theta0) * Deg_To_Rad;
  const Cone cone{std::sin(t0), std::cos(t0)};
  c.plain = !(S + D > 0.0) || cone.s0 == 0.0 || !(fwhm > 0.0f);
  if (c.plain) return;
  c.S_is_narrower = S <= D;
  const double m = std::min(S, D), M = std::max(S, D);

  // The two stretches: the whole narrower slit seen (weight 1) up to psi1, then the falling
  // part up to psi2.  Each end moves with m, M and 2theta0.
  double p1_h, p1_t, p2_h, p2_t;
  const double psi1 = cone.azimuth(M - m, p1_h, p1_t);
  const double psi2 = cone.azimuth(M + m, p2_h, p2_t);
  struct End {
    double m, M, t;
  };
  const End e1{-p1_h, p1_h, p1_t}, e2{p2_h, p2_h, p2_t};
  const double tt0 = double(two_theta0);
  const auto shift = [&](double psi) { return cone.angle(psi) * Rad_To_Deg - tt0; };

  struct Stretch {
    double a, b;
    End ea, eb;
    bool falling;
  };
  const End fixed{0.0, 0.0, 0.0};
  const Stretch stretches[2] = {{0.0, psi1, fixed, e1, false}, {psi1, psi2, e1, e2, true}};
  c.sum_w = c.sum_w_m = c.sum_w_M = c.sum_w_t = 0.0;
  for (const Stretch& st : stretches) {
    // An empty stretch of full weight (S = D) still moves its end, and with it the weight and
    // shape of the falling part: its nodes, all of weight 0, carry that move.
    if (st.falling ? !(st.b > st.a) || m == 0.0 : st.b < st.a) continue;
    int panels, k_rule;
    rule_for_span(shift(st.b) - shift(st.a), double(fwhm), panels, k_rule);
    std::vector<Asym_Node> nodes;
    add_stretch(nodes, st.a, st.b, panels, k_rule);
    for (Asym_Node& n : nodes) {
      const double psi = n.psi;
      // How the node moves with m, M and 2theta0 (radians), and its weight with it.
      const double dpsi_m = n.psi_a * st.ea.m + n.psi_b * st.eb.m;
      const double dpsi_M = n.psi_a * st.ea.M + n.psi_b * st.eb.M;
      const double dpsi_t = n.psi_a * st.ea.t + n.psi_b * st.eb.t;
      const double dwt_m = n.wt_a * st.ea.m + n.wt_b * st.eb.m;
      const double dwt_M = n.wt_a * st.ea.M + n.wt_b * st.eb.M;
      const double dwt_t = n.wt_a * st.ea.t + n.wt_b * st.eb.t;
      double w = 1.0, w_m = 0.0, w_M = 0.0, w_t = 0.0;
      if (st.falling) {
        const double h = cone.height(psi);
        const double dh_psi = cone.dheight_dpsi(psi);
        w = (M + m - h) / (2.0 * m);
        const double w_h = -1.0 / (2.0 * m);
        w_m = (h - M) / (2.0 * m * m) + w_h * dh_psi * dpsi_m;
        w_M = 1.0 / (2.0 * m) + w_h * dh_psi * dpsi_M;
        w_t = w_h * (dh_psi * dpsi_t + cone.dheight_dt0(psi));
      }
      const double da_psi = cone.dangle_dpsi(psi);
      Asym_Node out = n;
      out.position = tt0 + shift(psi);
      out.weight = n.wt * w;
      out.a_m = dwt_m * w + n.wt * w_m;
      out.a_M = dwt_M * w + n.wt * w_M;
      out.a_t = (dwt_t * w + n.wt * w_t) * Deg_To_Rad;  // per degree of 2theta0
      out.b_m = out.weight * da_psi * dpsi_m * Rad_To_Deg;
      out.b_M = out.weight * da_psi * dpsi_M * Rad_To_Deg;
      out.b_t = out.weight * (da_psi * dpsi_t + cone.dangle_dt0(psi));
      c.sum_w += out.weight;
      c.sum_w_m += out.a_m;
      c.sum_w_M += out.a_M;
      c.sum_w_t += out.a_t;
      c.nodes.push_back(out);
    }
  }
  c.plain = c.nodes.empty() || !(c.sum_w > 0.0);
  // At m = 0 the narrower slit has no falling part; the shape is even in m, so its derivative
  // there is 0, the limit of the one from above (which is of the order of m).
  c.m_vanishes = m == 0.0;
}

// The set-up is shared by the points of one peak; it is redone when the peak, its width, the
// asymmetry values or their conversion change.  The sum at a point runs over every peak that
// reaches it, point after point, so the set-ups of the peaks met lately are kept, one table
// per thread, each in the slot its arguments pick: with the last one alone kept, every peak
// after the first at a point would put out the one before and be set up again at every point.
// A set-up is used again only for the very same arguments and depends on them alone, so a
// kept one is the fresh one to the last bit.  Past a budget of nodes the table starts afresh
// (a few peaks at low angles can take thousands of nodes each).
constexpr std::size_t Kept_Slots = 1024;
constexpr std::size_t Kept_Node_Budget = std::size_t(1) << 15;  // some 3.7 MB a thread
struct Kept_Set_Ups {
  std::array<Asym_Cache_Type, Kept_Slots> slots{};
  std::size_t nodes = 0;
  std::size_t last = 0;  // the slot used last: successive points of one peak look there first
};
thread_local Kept_Set_Ups Kept{};

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

bool is_set_up_for(const Asym_Cache_Type& c, float two_theta0, float fwhm, float S_L, float D_L, bool converted) {
  return c.filled && bits(two_theta0) == bits(c.two_theta0) && bits(fwhm) == bits(c.fwhm) && bits(S_L) == bits(c.S_L) &&
         bits(D_L) == bits(c.D_L) && converted == c.converted;
}

std::size_t slot_of(float two_theta0, float fwhm, float S_L, float D_L, bool converted) {
  std::uint64_t h = converted ? 0x9E3779B97F4A7C15u : 0u;
  for (const float v : {two_theta0, fwhm, S_L, D_L}) {
    h = (h ^ bits(v)) * 0xFF51AFD7ED558CCDu;
    h ^= h >> 32;
  }
  return std::size_t(h % Kept_Slots);
}

const Asym_Cache_Type& use_set_up(float two_theta0, float fwhm, float S_L, float D_L, bool converted) {
  if (!Prof_Tables_Ready) Init_Prof_Tables();
  if (is_set_up_for(Kept.slots[Kept.last], two_theta0, fwhm, S_L, D_L, converted)) return Kept.slots[Kept.last];
  Kept.last = slot_of(two_theta0, fwhm, S_L, D_L, converted);
  Asym_Cache_Type& c = Kept.slots[Kept.last];
  if (is_set_up_for(c, two_theta0, fwhm, S_L, D_L, converted)) return c;
  if (Kept.nodes > Kept_Node_Budget) {
    for (Asym_Cache_Type& k : Kept.slots) k = Asym_Cache_Type{};
    Kept.nodes = 0;
  }
  Kept.nodes -= c.nodes.size();
  set_up(c, two_theta0, fwhm, S_L, D_L, converted);
  Kept.nodes += c.nodes.size();
  return c;
}

// Sums over the nodes at one point: the value is p / w (w from the set-up); for a parameter
// a of the set-up, dvalue/da = (p_a - value w_a) / w, p_a the sum of a_a P + b_a dP/dx0.
struct Quadrature_Sums {
  double p = 0, g = 0, e = 0, p_m = 0, p_M = 0, p_t = 0;
};

template <bool With_Derivatives>
Quadrature_Sums integrate(const Asym_Cache_Type& c, float eta, float fwhm, float two_theta) {
  Quadrature_Sums q;
  for (const Asym_Node& n : c.nodes) {
    const float delta = float(double(two_theta) - n.position);
    float dx0, dh, de, p;
    pv_at(delta, eta, fwhm, dx0, dh, de, p);
    q.p += n.weight * p;
    if constexpr (With_Derivatives) {
      q.g += n.weight * dh;
      q.e += n.weight * de;
      q.p_m += n.a_m * p + n.b_m * dx0;
      q.p_M += n.a_M * p + n.b_M * dx0;
      q.p_t += n.a_t * p + n.b_t * dx0;
    }
  }
  return q;
}

}  // namespace

void Forget_Set_Ups() {
  for (Asym_Cache_Type& k : Kept.slots) k = Asym_Cache_Type{};
  Kept.nodes = 0;
}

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
  const Asym_Cache_Type* set = use_asym ? &use_set_up(two_theta0, fwhm, S_L, D_L, use_sum_diff) : nullptr;
  if (set == nullptr || set->plain) {
    // No axial divergence to weigh with (or a peak at 0 or 180 degrees, where the cone is a
    // line): the pseudo-Voigt, which depends on the asymmetry values only to second order.
    PV_Value_Deriv(two_theta, two_theta0, eta, fwhm, d_two_theta0, d_fwhm, d_eta, value);
    return;
  }
  const Asym_Cache_Type& c = *set;
  const Quadrature_Sums q = integrate<true>(c, eta, fwhm, two_theta);
  const double w = c.sum_w, v = q.p / w;
  value = float(v);
  d_two_theta0 = float((q.p_t - v * c.sum_w_t) / w);
  d_fwhm = float(q.g / w);
  d_eta = float(q.e / w);
  const double d_m = c.m_vanishes ? 0.0 : (q.p_m - v * c.sum_w_m) / w;
  const double d_M = (q.p_M - v * c.sum_w_M) / w;
  const double dS = (c.S_is_narrower ? d_m : d_M) * c.sign_S;
  const double dD = (c.S_is_narrower ? d_M : d_m) * c.sign_D;
  if (use_sum_diff) {
    d_S_L = float((dS + dD) / 2.0);
    d_D_L = float((dD - dS) / 2.0);
  } else {
    d_S_L = float(dS);
    d_D_L = float(dD);
  }
}

void Profile_Value_Asym_Short(std::span<const float> abscissae, std::span<float> values, float two_theta0,
                              float eta, float fwhm, float S_L, float D_L) {
  const size_t n = std::min(abscissae.size(), values.size());
  const Asym_Cache_Type& c = use_set_up(two_theta0, fwhm, S_L, D_L, false);
  float dx0, dh, de;
  for (size_t i = 0; i < n; ++i) {
    if (c.plain) {
      PV_Value_Deriv(abscissae[i], two_theta0, eta, fwhm, dx0, dh, de, values[i]);
      continue;
    }
    values[i] = float(integrate<false>(c, eta, fwhm, abscissae[i]).p / c.sum_w);
  }
}

}  // namespace QZTV_CW_Profiles
