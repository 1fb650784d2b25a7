// Form factors of atoms that scatter as extended objects: an anomalous scatterer with its own
// f' and f'', a spherical shell, a sphere, and shaped objects whose factor depends on the
// direction of the reflection in the object's own frame (three concentric ellipsoids of
// revolution, two coaxial cylinders, two rectangular blocks).  Shaped objects are set up once
// per refinement cycle: their orientation matrix is built from the cycle's angles, and a
// listing block shows the parameters in use.
#include "engine/structure_factors/Structure_Factors.h"

#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Species_Form_Factor_Arrays.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

#include <climits>
#include <algorithm>
#include <cmath>
#include <vector>

namespace Structure_Factors {

namespace {

using Engine_State::Atom;
using Engine_State::Job;

constexpr int Max_Objects = 100;
constexpr double Four_Pi = 12.566371;          // single-precision 4 pi
constexpr double Four_Pi_Third = 4.1887903;    // single-precision 4 pi / 3
constexpr double Pi = 3.141592653589793;
// Shared cut-off below which a quantity counts as zero, either to take a limit value or to keep it
// out of a divisor.
constexpr double Tiny = 1.0e-8;

// The set-up of one shaped object for the current cycle.
struct Object_Setup {
  // Cleared for every entry when the cycle number changes and set by Set_Up_Object, so the angles
  // and shape stay as read for the rest of that cycle.
  bool Ready = false;
  Vec3 Angles{};
  std::array<float, 9> Shape{};  // slots 19..24, 29..31
  Mat3 M{};
};
// Indexed by global atom number minus 1, so atoms of different phases do not clash and atoms 1 to
// 100 have an entry.
std::array<Object_Setup, Max_Objects> Setups;
int Setup_Cycle = INT_MIN;

using Mat3D = std::array<std::array<double, 3>, 3>;

Mat3D Multiply(const Mat3D& a, const Mat3D& b) {
  Mat3D c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) c[i][j] += a[i][k] * b[k][j];
  return c;
}

// Rz(t) = ((cos t, sin t, 0), (-sin t, cos t, 0), (0, 0, 1)) and its derivative.
Mat3D Rz(double t, bool derivative = false) {
  const double c = std::cos(t), s = std::sin(t);
  // The constant 1 on the axis differentiates to 0, so this matrix is no rotation; it stands in
  // for one factor of a product at a time.
  if (derivative) return Mat3D{{{-s, c, 0.0}, {-c, -s, 0.0}, {0.0, 0.0, 0.0}}};
  return Mat3D{{{c, s, 0.0}, {-s, c, 0.0}, {0.0, 0.0, 1.0}}};
}
// Ry(t) = ((cos t, 0, -sin t), (0, 1, 0), (sin t, 0, cos t)) and its derivative.
Mat3D Ry(double t, bool derivative = false) {
  const double c = std::cos(t), s = std::sin(t);
  if (derivative) return Mat3D{{{-s, 0.0, -c}, {0.0, 0.0, 0.0}, {c, 0.0, -s}}};
  return Mat3D{{{c, 0.0, -s}, {0.0, 1.0, 0.0}, {s, 0.0, c}}};
}

std::array<double, 3> Apply(const Mat3D& m, const Vec3& g) {
  std::array<double, 3> w{};
  for (int i = 0; i < 3; ++i) w[i] = m[i][0] * g[0] + m[i][1] * g[1] + m[i][2] * g[2];
  return w;
}

// Phi(y) = 3 (sin y - y cos y) / y^3 (1 for |y| <= 1e-8) and its derivative.
void Sphere_Phi(double y, double& phi, double& dphi) {
  if (std::abs(y) <= Tiny) {
    phi = 1.0;
    dphi = 0.0;
    return;
  }
  phi = 3.0 * (std::sin(y) - y * std::cos(y)) / (y * y * y);
  // Since d(sin y - y cos y)/dy = y sin y, the quotient rule reduces to these two terms. At y =
  // pi, phi = 3 / pi^2 = 0.304 and dphi = -3 * 0.304 / pi = -0.290.
  dphi = 3.0 * std::sin(y) / (y * y) - 3.0 * phi / y;
}

// The polar-angle derivatives d(theta)/d(alpha_k), d(phi)/d(alpha_k) of w = M g, k = 1, 2, 3.
void Angle_Factors(const Vec3& angles, const Vec3& g, std::array<double, 3>& dtheta, std::array<double, 3>& dphi) {
  const Mat3D R1 = Rz(angles[0]), R2 = Ry(angles[1]), R3 = Rz(angles[2]);
  // Product rule on R3 R2 R1: entry k differentiates the factor that holds angle k and keeps the
  // other two. The order must match Object_Orientation_Matrix, or the derivatives would belong to
  // another rotation.
  const std::array<Mat3D, 3> dM = {Multiply(R3, Multiply(R2, Rz(angles[0], true))),
                                   Multiply(R3, Multiply(Ry(angles[1], true), R1)),
                                   Multiply(Rz(angles[2], true), Multiply(R2, R1))};
  const auto w = Apply(Multiply(R3, Multiply(R2, R1)), g);
  const double norm = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
  const double cz = norm > 0.0 ? w[2] / norm : 0.0;
  const double sin2 = 1.0 - cz * cz;
  const double rho2 = w[0] * w[0] + w[1] * w[1];
  for (int k = 0; k < 3; ++k) {
    const auto dw = Apply(dM[std::size_t(k)], g);
    // Turning g does not change its length, so theta = acos(w[2] / norm) varies through w[2]
    // alone. On the object's axis sin(theta) would be a zero divisor, and 0 is used instead.
    dtheta[std::size_t(k)] = sin2 > Tiny && norm > 0.0 ? -dw[2] / (norm * std::sqrt(sin2)) : 0.0;
    // Derivative of the angle whose tangent is w[1] / w[0]; on the axis that angle is undefined
    // and the entry stays 0.
    dphi[std::size_t(k)] = rho2 > Tiny ? (w[0] * dw[1] - w[1] * dw[0]) / rho2 : 0.0;
  }
}

// The 4-character object code of an atom, upper case.
std::string Object_Code(const std::string& typ) {
  return QZTV_Strings::Upper_Case(QZTV_Strings::Padded(typ, 4));
}

void Set_Up_Object(int atom, const std::string& code) {
  // The global atom number is tested because it indexes Setups. The return below keeps the array
  // from being indexed past its end, and Object_Form_Factor repeats the test after the call.
  if (atom > Max_Objects) {
    Run_IO::Write_Message_Value(" Number of objects greater than the maximum:", Max_Objects, 0.0f, 1);
    Run_IO::Stop_With_Message(" Too many form factors ", 1);
    return;
  }
  constexpr int Listing = 7;
  platform::List_Write(Listing, "Form factor option");
  platform::List_Write(Listing, "Shaped objects: ellipsoids, cylinders and parallelepipeds");
  platform::List_Write(Listing, std::string(52, '='));
  auto& s = Setups[std::size_t(atom - 1)];
  const auto& v = Atom(atom).Slots.Value;
  // Set before the code is looked at, so an object code without a formula also counts as set up
  // and its heading is not listed again in the same cycle.
  s.Ready = true;
  s.Angles = {v[25], v[26], v[27]};
  s.M = Object_Orientation_Matrix(s.Angles);
  for (int i = 0; i < 6; ++i) s.Shape[std::size_t(i)] = v[std::size_t(18 + i)];
  for (int i = 0; i < 3; ++i) s.Shape[std::size_t(6 + i)] = v[std::size_t(28 + i)];
  // How many shape and amplitude slots the listing shows. ELLI, for example, gives 3 leading
  // values, 4 shape values, 3 angles and 3 amplitudes, 13 in all.
  int n_shape = 0, n_amplitude = 0;
  if (code == "ELLI") n_shape = 4, n_amplitude = 3;
  if (code == "CYLI") n_shape = 3, n_amplitude = 2;
  if (code == "PARA") n_shape = 6, n_amplitude = 2;
  if (n_shape == 0) return;
  std::vector<float> values = {v[0], v[1], v[2]};
  for (int i = 0; i < n_shape; ++i) values.push_back(v[std::size_t(18 + i)]);
  // The listing puts the second angle before the first, whereas s.Angles keeps them in slot order
  // 26, 27, 28.
  values.push_back(v[26]);
  values.push_back(v[25]);
  values.push_back(v[27]);
  for (int i = 0; i < n_amplitude; ++i) values.push_back(v[std::size_t(28 + i)]);
  platform::List_Write(Listing, QZTV_Strings::Padded(Atom(atom).Atom_Label, 6), values);
}

}  // namespace

Mat3 Object_Orientation_Matrix(const Vec3& angles) {
  // Multiplied out in double and rounded once at the end. Applied to a vector, the turn by
  // angles[0] acts first and the one by angles[2] last.
  const Mat3D m = Multiply(Rz(angles[2]), Multiply(Ry(angles[1]), Rz(angles[0])));
  Mat3 M{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) M[std::size_t(i)][std::size_t(j)] = float(m[i][j]);
  return M;
}

float Parallelepiped_Factor(double Q, float a, float b, float c, float theta, float phi, std::array<float, 5>& d) {
  d.fill(0.0f);
  const double st = std::sin(theta), ct = std::cos(theta), sp = std::sin(phi), cp = std::cos(phi);
  const double s2p = std::sin(2.0 * phi);
  const double D = Q * Q * Q * st * st * ct * s2p;
  // D is the divisor of everything below. It vanishes at Q = 0 and when the reflection lies in a
  // coordinate plane of the object, where cos(theta), sin(theta) or sin(2 phi) is 0.
  if (std::abs(a) <= Tiny || std::abs(b) <= Tiny || std::abs(c) <= Tiny || std::abs(D) <= Tiny) return 1.0f;
  const double ua = Q * a * st * cp, ub = Q * b * st * sp, uc = Q * c * ct;
  const double sa = std::sin(ua), sb = std::sin(ub), sc = std::sin(uc);
  const double ca = std::cos(ua), cb = std::cos(ub), cc = std::cos(uc);
  const double N = 16.0 * sa * sb * sc;
  // Because ua * ub * uc = a * b * c * D / 2, this equals 8abc times the product of sin(u) / u
  // over the three arguments.
  const double P = N / D;
  // D does not contain the edges, so the edge derivatives need only the numerator: one sine turns
  // into a cosine times the inner derivative.
  d[0] = float(16.0 * Q * st * cp * ca * sb * sc / D);
  d[1] = float(16.0 * Q * st * sp * sa * cb * sc / D);
  d[2] = float(16.0 * Q * ct * sa * sb * cc / D);
  // d/dtheta and d/dphi of N / D.
  const double dN_theta = 16.0 * (Q * a * ct * cp * ca * sb * sc + Q * b * ct * sp * sa * cb * sc - Q * c * st * sa * sb * cc);
  // From d(st^2 ct)/dtheta = 2 st ct^2 - st^3, with st taken out.
  const double dD_theta = Q * Q * Q * s2p * st * (2.0 * ct * ct - st * st);
  const double dN_phi = 16.0 * (-Q * a * st * sp * ca * sb * sc + Q * b * st * cp * sa * cb * sc);
  const double dD_phi = Q * Q * Q * st * st * ct * 2.0 * std::cos(2.0 * phi);
  // Quotient rule written with P = N / D already known: (N / D)' = (N' - P D') / D.
  d[3] = float((dN_theta - P * dD_theta) / D);
  d[4] = float((dN_phi - P * dD_phi) / D);
  return float(P);
}

float Object_Shape_Factor(const std::string& code, const Vec3& angles, double Q, const std::array<float, 9>& sh,
                          float theta, float phi, bool derivatives, const Vec3& g, std::array<float, 12>& d) {
  d.fill(0.0f);
  const double st = std::sin(theta), ct = std::cos(theta);
  double f = 1.0, F_theta = 0.0, F_phi = 0.0;
  // Derivatives with respect to slots 19..24 and 29..31, before the angles are added.
  std::array<double, 9> F{};

  if (code == "ELLI") {
    const double nu = sh[3];
    // Scales each radius to that of the sphere giving the same phase argument in this direction.
    // With nu = 2, u is 2 along the axis (theta = 0) and 1 at the equator, so R acts as 2R and R.
    const double u = std::sqrt(st * st + nu * nu * ct * ct);
    const double du_theta = u > Tiny ? st * ct * (1.0 - nu * nu) / u : 0.0;
    const double du_nu = u > Tiny ? nu * ct * ct / u : 0.0;
    double sum = 0.0, dsum_u = 0.0;
    for (int k = 0; k < 3; ++k) {
      const double R = sh[std::size_t(k)], A = sh[std::size_t(6 + k)];
      double phi_k, dphi_k;
      Sphere_Phi(Q * u * R, phi_k, dphi_k);
      sum += A * R * R * R * phi_k;
      dsum_u += A * R * R * R * dphi_k * Q * R;
      // R occurs both in the volume R^3 and in the argument Q u R, hence the two terms.
      F[std::size_t(k)] = Four_Pi_Third * nu * A * (3.0 * R * R * phi_k + R * R * R * dphi_k * Q * u);
      F[std::size_t(6 + k)] = Four_Pi_Third * nu * R * R * R * phi_k;
    }
    f = Four_Pi_Third * nu * sum;
    // nu acts directly through the volume and indirectly through u; dropping either term would
    // leave the derivative incomplete.
    F[3] = Four_Pi_Third * sum + Four_Pi_Third * nu * dsum_u * du_nu;
    F_theta = Four_Pi_Third * nu * dsum_u * du_theta;
  } else if (code == "CYLI") {
    const double s2t = std::sin(2.0 * theta);
    // Q^2 and sin(2 theta) are divisors below, so Q near 0 and reflections along the axis or the
    // equator leave here with d still cleared.
    if (std::abs(Q) <= Tiny || std::abs(s2t) <= Tiny) return 0.0f;
    const double L = sh[2];
    const double C0 = Four_Pi / (Q * Q);
    const double arg = Q * L * ct;
    const double Z = std::sin(arg) / s2t;
    double sum = 0.0, dsum_theta = 0.0;
    std::array<double, 2> y{}, j1{}, dj1{};
    for (int k = 0; k < 2; ++k) {
      const double R = sh[std::size_t(k)], A = sh[std::size_t(6 + k)];
      y[k] = Q * R * st;
      j1[k] = QZTV_Math_General::Bessj1(float(y[k]));
      // J1'(y) = J0(y) - J1(y) / y; as y goes to 0 this tends to 1 - 1/2 = 0.5.
      dj1[k] = std::abs(y[k]) > Tiny ? QZTV_Math_General::Bessj0(float(y[k])) - j1[k] / y[k] : 0.5;
      sum += A * R * j1[k];
      dsum_theta += A * R * dj1[k] * Q * R * ct;
    }
    f = C0 * Z * sum;
    // A vanishing argument for either cylinder turns off the derivatives of both; the factor
    // itself is still returned.
    if (std::abs(y[0]) < Tiny || std::abs(y[1]) < Tiny) derivatives = false;
    for (int k = 0; k < 2; ++k) {
      const double R = sh[std::size_t(k)], A = sh[std::size_t(6 + k)];
      F[std::size_t(k)] = C0 * Z * A * (j1[k] + y[k] * dj1[k]);
      F[std::size_t(6 + k)] = C0 * Z * R * j1[k];
    }
    F[2] = C0 * Q * ct * std::cos(arg) / s2t * sum;
    // Quotient rule for sin(arg) / sin(2 theta), where d(arg)/dtheta = -Q L st.
    const double dZ = (-Q * L * st * std::cos(arg) * s2t - std::sin(arg) * 2.0 * std::cos(2.0 * theta)) / (s2t * s2t);
    F_theta = C0 * (dZ * sum + Z * dsum_theta);
  } else if (code == "PARA") {
    std::array<float, 5> d1{}, d2{};
    const double P1 = Parallelepiped_Factor(Q, sh[0], sh[1], sh[2], theta, phi, d1);
    const double P2 = Parallelepiped_Factor(Q, sh[3], sh[4], sh[5], theta, phi, d2);
    const double A1 = sh[6], A2 = sh[7];
    f = A1 * P1 + A2 * P2;
    for (int k = 0; k < 3; ++k) {
      F[std::size_t(k)] = A1 * d1[std::size_t(k)];
      F[std::size_t(3 + k)] = A2 * d2[std::size_t(k)];
    }
    // The factor is linear in the two amplitudes, so their derivatives are the block factors
    // themselves. F[8], slot 31, stays 0 for this shape.
    F[6] = P1;
    F[7] = P2;
    F_theta = A1 * d1[3] + A2 * d2[3];
    F_phi = A1 * d1[4] + A2 * d2[4];
  } else {
    return 1.0f;
  }
  if (!derivatives) return float(f);

  std::array<double, 3> dtheta{}, dphi{};
  Angle_Factors(angles, g, dtheta, dphi);
  // The orientation angles enter through theta and phi, so the chain rule joins the shape's slopes
  // with those of Angle_Factors. F_phi stays 0 for ellipsoids and cylinders, which look the same
  // all round their axis.
  for (int k = 0; k < 3; ++k) d[std::size_t(k)] = float(F_theta * dtheta[std::size_t(k)] + F_phi * dphi[std::size_t(k)]);
  for (int k = 0; k < 9; ++k) d[std::size_t(3 + k)] = float(F[std::size_t(k)]);
  return float(f);
}

void Object_Form_Factor(int pattern, int phase, int species, int atom, float s2, const Vec3& h_s, float& f_re,
                        float& f_im, Object_Derivative_Vector* dfre, Object_Derivative_Vector* dfim) {
  f_re = 1.0f;
  f_im = 0.0f;
  if (dfre) dfre->fill(0.0f);
  if (dfim) dfim->fill(0.0f);
  const auto& at = Atom(atom);
  const auto& v = at.Slots.Value;
  const auto& codes = at.Slots.Lcode;
  const std::string code = Object_Code(at.Typ);
  const double Q = Four_Pi * std::sqrt(double(s2));
  // Derivatives need both vectors; passing one alone gets it zeroed and nothing more.
  const bool present = dfre != nullptr && dfim != nullptr;
  const bool deriv = present && Derivatives_Wanted(phase);

  if (code == "ANOM") {
    const auto& s = Engine_State::Species_Form_Factors(pattern);
    const auto& c = s.Species_Values[std::size_t(species - 1)];
    // The object's own slot 19 stands where the species' f' would otherwise be added, and slot 20
    // supplies f''.
    f_re = v[18] + c[8] + c[0] * std::exp(-c[1] * s2) + c[2] * std::exp(-c[3] * s2) + c[4] * std::exp(-c[5] * s2) +
           c[6] * std::exp(-c[7] * s2);
    f_im = v[19];
    if (deriv && codes[18] != 0) (*dfre)[18] = 1.0f;
    if (deriv && codes[19] != 0) (*dfim)[19] = 1.0f;
    return;
  }
  if (code == "DIPO" || code == "DISP" || code == "HXAP" || code == "MPOL" || code == "MULT" || code == "OCTU" ||
      code == "QUAD")
    return;
  if (code == "SPHS") {
    float f, fpp;
    Species_Scattering_Factor(pattern, species, s2, Electron_Radiation(phase, pattern), f, fpp);
    const double R = v[18], S = v[19];
    const double x = Q * R;
    // A shell of radius 0 (or the reflection 000) takes the limit sin(x)/x = 1.
    const double sinc = x == 0.0 ? 1.0 : std::sin(x) / x;
    f_re = float(f * S * sinc);
    f_im = fpp;
    // From d(sin x / x)/dR = (cos x - sin x / x) / R. R cannot be 0 in this branch, since x = Q R
    // is not.
    if (deriv && codes[18] != 0) (*dfre)[18] = x == 0.0 ? 0.0f : float((f * S * std::cos(x) - f_re) / R);
    if (deriv && codes[19] != 0) (*dfre)[19] = float(f * sinc);
    return;
  }
  if (code == "SPHE") {
    const int model = int(v[20]);
    const double R = v[18], H = v[19];
    const double x = Q * R;
    double J = 1.0, dR = 0.0;
    if (model == 1) {
      if (x != 0.0) {
        J = 3.0 * (std::sin(x) - x * std::cos(x)) / (x * x * x);
        dR = 9.0 * H * (std::sin(x) / 3.0 + std::cos(x) / x - std::sin(x) / (x * x)) / (x * R);
      }
    } else if (model == 2) {
      if (x != 0.0) {
        // The terms in x and x^3 cancel in the series, leaving 60 * x^5 / 60, so J2 / x^5 tends to
        // 1, the value J starts with.
        const double J2 = 60.0 * (x * std::cos(x) - 3.0 * std::sin(x) + 2.0 * x);
        const double x4 = x * x * x * x;
        J = J2 / (x4 * x);
        dR = H * (60.0 * (2.0 - 2.0 * std::cos(x) - x * std::sin(x)) - 5.0 * J2 / x) / (x4 * R);
      }
    }
    // A sphere of radius 0 scatters as its limit H, with zero radius derivative.
    f_re = float(model == 1 || model == 2 ? H * J : 1.0);
    // Filled whenever both vectors are given, without asking Derivatives_Wanted.
    if (present && codes[19] != 0) (*dfre)[19] = model == 1 || model == 2 ? float(J) : 0.0f;
    if (present && codes[18] != 0) (*dfre)[18] = model == 1 || model == 2 ? float(dR) : 0.0f;
    return;
  }

  // Shaped objects (and object codes without a formula), set up once per cycle.
  if (Job.Current_Cycle != Setup_Cycle) {
    for (auto& s : Setups) s.Ready = false;
    Setup_Cycle = Job.Current_Cycle;
  }
  // The range test comes first so that an atom number above the limit never reaches the array.
  if (atom > Max_Objects || !Setups[std::size_t(atom - 1)].Ready) {
    Set_Up_Object(atom, code);
    if (atom > Max_Objects) return;
  }
  const auto& s = Setups[std::size_t(atom - 1)];
  const auto& cell = Engine_State::Phase(phase).Phase_Cell_Record;
  // Kept apart from w because Angle_Factors differentiates the rotation and needs the vector
  // before it is turned.
  Vec3 g{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) g[std::size_t(i)] += cell.Orth_Cr_cel[std::size_t(i)][std::size_t(j)] * h_s[std::size_t(j)];
  Vec3 w{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) w[std::size_t(i)] += s.M[std::size_t(i)][std::size_t(j)] * g[std::size_t(j)];
  const double norm = std::sqrt(double(w[0]) * w[0] + double(w[1]) * w[1] + double(w[2]) * w[2]);
  double theta = 0.0;
  // Rounding can push the ratio slightly beyond 1, where acos would return NaN; the clamp prevents
  // that.
  if (Q > Tiny && norm > 0.0) theta = std::acos(std::clamp(double(w[2]) / norm, -1.0, 1.0));
  double phi;
  // Here atan's argument would blow up. Otherwise atan covers the right half-plane, and pi is
  // added for negative w[0]: w = (-1, 1) gives -pi/4 + pi = 3 pi/4.
  if (std::abs(w[0]) <= Tiny)
    phi = w[1] > 0.0f ? Pi / 2.0 : -Pi / 2.0;
  else
    phi = std::atan(double(w[1]) / double(w[0])) + (w[0] < 0.0f ? Pi : 0.0);
  std::array<float, 12> d{};
  f_re = Object_Shape_Factor(code, s.Angles, Q, s.Shape, float(theta), float(phi), deriv, g, d);
  if (!deriv) return;
  constexpr int Slot_Of[12] = {26, 27, 28, 19, 20, 21, 22, 23, 24, 29, 30, 31};
  // Must follow the order in which Object_Shape_Factor fills d: d[3], for instance, belongs to
  // slot 19 and lands in element 18. The imaginary vector stays zero, as f_im does.
  for (int k = 0; k < 12; ++k) (*dfre)[std::size_t(Slot_Of[k] - 1)] = d[std::size_t(k)];
}

}  // namespace Structure_Factors
