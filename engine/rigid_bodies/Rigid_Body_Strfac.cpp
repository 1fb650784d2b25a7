// The structure factor of a rigid-body phase with its derivatives, and the searches' twin.
//
// F(H) = sum over atoms and operators of (f + i f'') (fr + i fi) occ T0 T exp(i phi), kept in
// eight sums (X1..X4 the cosine sums, Y1..Y4 the sine sums of f and f'' with the real and
// imaginary object factor) so that one pass gives F(H) and the Friedel mean of |F(H)|^2 and
// |F(-H)|^2.  The derivative sums of every atom are formed in the same loop over operators;
// the derivative stage then turns them into the derivatives of the returned F^2 with respect
// to the atom slots, the group origins and angles, the internal coordinates of the members and
// the 21 tensor parameters of every TLS group.
#include "engine/rigid_bodies/Rigid_Body_Strfac.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/rigid_bodies/Rigid_Body_Internal.h"
#include "engine/rigid_bodies/Rigid_Body_Math.h"
#include "engine/scattering/Species_Scattering.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Species_Form_Factor_Arrays.h"
#include "numerics/QZTV_Math_3D.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace Rigid_Bodies {

namespace SF = Structure_Factors;
using Engine_State::Atom;
using Engine_State::Job;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using namespace rb_math;
using rb_detail::Type_Text;

namespace {

constexpr double Two_Pi = 6.283185307179586;
constexpr double Two_Pi_Squared_Strfac = 19.739208802178716;
constexpr float Pi_Squared = 9.869604f;
constexpr int First_Object_Slot = 19;
constexpr int N_Object_Slots = Engine_Limits::NAT_P - First_Object_Slot + 1;

// The derivatives of the four operator sums of an atom (real and imaginary object factor,
// cosine and sine): d(Cr), d(Ci), d(Sr), d(Si).
using Sums4 = std::array<float, 4>;

struct Operator_Work {
  Vec3 hs{};     // H R
  float ht = 0;  // H . t
};

struct Atom_Work {
  int Group = 0;      // the atom's group (0 free)
  int TLS_Group = 0;  // the group whose tensors act on it (0 none)
  bool Free = true, Extended = false, Object = false;
  float fT = 0, fpT = 0;    // f occ T0, f'' occ T0
  float fT0 = 0, fpT0 = 0;  // f T0, f'' T0 (the occupancy derivative)
  Sums4 C{};                // Cr, Ci, Sr, Si
  std::array<Sums4, 3> Position{};
  std::array<Sums4, 6> Beta{};
  std::array<Sums4, N_Object_Slots> Objects{};
  std::array<Sums4, 21> TLS{};
  std::array<Sums4, 3> TLS_Position{};  // by the Cartesian offset from the libration centre
  Vec3 Gradient{};  // Cartesian gradient of F^2 / K^2 by the atom's position
};

std::vector<Operator_Work> Ops;
std::vector<Atom_Work> Work;

void Turn_Operators(int phase, int nsym, const Vec3& H) {
  Ops.resize(std::size_t(std::max(nsym, 0)));
  for (int k = 1; k <= nsym; ++k) {
    SF::Mat3I R;
    Vec3 t;
    SF::Phase_Operator(phase, k, R, t);
    auto& op = Ops[std::size_t(k - 1)];
    for (int j = 0; j < 3; ++j)
      op.hs[std::size_t(j)] = H[0] * float(R[0][j]) + H[1] * float(R[1][j]) + H[2] * float(R[2][j]);
    op.ht = H[0] * t[0] + H[1] * t[1] + H[2] * t[2];
  }
}

float Phase_Angle(const Vec3& hs, const Vec3& x, float ht) {
  return float(Two_Pi * double(hs[0] * x[0] + hs[1] * x[1] + hs[2] * x[2] + ht));
}

// h^T beta h with the six betas in slot order (the off-diagonal ones counted twice).
float Beta_Exponent(const float* b, const Vec3& h) {
  return b[0] * h[0] * h[0] + b[1] * h[1] * h[1] + b[2] * h[2] * h[2] + 2.0f * b[3] * h[0] * h[1] +
         2.0f * b[4] * h[0] * h[2] + 2.0f * b[5] * h[1] * h[2];
}

// The groups are rebuilt on the first call of each cycle for each phase, never more often.
void Keep_Atoms_In_Step(int pattern, int phase, int nat, int first, bool full) {
  if (Job.Current_Cycle != Job.Rigid_Body_Cycle) {
    for (int q = 1; q <= std::min(Job.Nph, Engine_Limits::NPHT); ++q) Phase(q).Setup_Done = Setup_None;
    Job.Rigid_Body_Cycle = Job.Current_Cycle;
  }
  const int done = Phase(phase).Setup_Done;
  if (full ? done == Setup_Full : done != Setup_None) return;
  if (full)
    Set_Rigid_Body_Groups(pattern, phase, nat, first);
  else
    Set_Rigid_Body_Groups_Fast(phase, nat, first);
  if (Phase(phase).Zmatrix_Groups != 0) Group_To_Atoms(phase);
}

// The group whose TLS tensors act on a group atom of group g: g itself (kind 5) or the
// reference group of a satellite of a kind-5 group; 0 for any other.
int TLS_Group_Of(int g) {
  if (g <= 0) return 0;
  const Rigid_Group_Type& G = Rigid_Group_Table(g);
  if (std::abs(G.Kind) == 5) return g;
  if (std::abs(G.Kind) == 2 && G.Ref_Group > 0 && std::abs(Rigid_Group_Table(G.Ref_Group).Kind) == 5) return G.Ref_Group;
  return 0;
}

// The atom's position from the libration centre of its TLS group G (orthonormal frame).
Vec3 TLS_Position(int a, int g, int G) {
  Vec3 r = Group_Cartesian(a);
  if (G != g) r = Add(r, Group_Cartesian(Rigid_Group_Table(g).Ref_Atom_1));
  return Sub(r, Rigid_Group_Table(G).Centre_Of_Mass);
}

// The gradient of ln T by the atom's offset r from the libration centre: with q the
// orthonormal reciprocal vector and v = r x q (= N^T q), ln T = -2 pi^2 (q^T T q + v^T L v +
// 2 v^T S q), whose gradient is -4 pi^2 q x (L v + S q).
Vec3 TLS_Position_Gradient(const Rigid_Group_Type& G, const Vec3& r, const Vec3& q) {
  const Vec3 v = {r[1] * q[2] - r[2] * q[1], r[2] * q[0] - r[0] * q[2], r[0] * q[1] - r[1] * q[0]};
  const auto& L = G.L;
  const auto& S = G.S;
  const Vec3 w = {L[0] * v[0] + L[3] * v[1] + L[4] * v[2] + S[0] * q[0] + S[3] * q[1] + S[4] * q[2],
                  L[3] * v[0] + L[1] * v[1] + L[5] * v[2] + S[6] * q[0] + S[1] * q[1] + S[5] * q[2],
                  L[4] * v[0] + L[5] * v[1] + L[2] * v[2] + S[7] * q[0] + S[8] * q[1] + S[2] * q[2]};
  const float c = -4.0f * Pi_Squared;
  return {c * (q[1] * w[2] - q[2] * w[1]), c * (q[2] * w[0] - q[0] * w[2]), c * (q[0] * w[1] - q[1] * w[0])};
}

// O^T h: a reciprocal vector in the orthonormal frame.
Vec3 Orthonormal_Reciprocal(const Mat3& O, const Vec3& h) { return Mat_T_Vec(O, h); }

float Quadratic(const Mat3& U, const Vec3& q) {
  float s = 0.0f;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s += q[std::size_t(i)] * U[std::size_t(i)][std::size_t(j)] * q[std::size_t(j)];
  return s;
}

bool Is_Sash(int a) { return QZTV_Strings::Upper_Case(Type_Text(a)) == "SASH"; }

// The orientation-file records of one atom: position and the six betas.
void Write_Orientation_Lines(int unit, int a, int i, const std::array<float, 6>& betas) {
  const std::string type = Type_Text(a).substr(0, 2);
  const Vec3 x = rb_detail::Slot_Vector(a, 1);
  platform::Write(unit, "(A,A2,I2,3F8.5,/,A,A2,I2,1X,6F8.5)", "ATOM      ", type, i, x, "BETA      ", type, i, betas);
}

}  // namespace

void Species_Factor(int pattern, int n, float s2, bool electrons, float& f, float& fpp) {
  if (n <= 0) {
    f = 1.0f;
    fpp = 0.0f;
    return;
  }
  const auto& s = Engine_State::Species_Form_Factors(pattern);
  const int nsc = Job.Nsc[std::size_t(pattern - 1)];
  fpp = s.Species_Fpp[std::size_t(n - 1)];
  if (nsc < 0 && n <= -nsc && s.Table_Count[std::size_t(n - 1)] > 0) {
    f = 0.0f;
    Species_Scattering::Interpolate_Species_Table(pattern, 2000.0f * std::sqrt(s2), n, f);
    f += s.Species_Fp[std::size_t(n - 1)];
    return;
  }
  // The Mott-Bethe form divides by s^2: only the 000 reflection has s^2 = 0, and it gets 0.
  if (electrons && s2 <= 0.0f) {
    f = 0.0f;
    return;
  }
  SF::Species_Scattering_Factor(pattern, n, s2, electrons, f, fpp);
}

Mat3 TLS_U_Tensor(const Rigid_Group_Type& G, const Vec3& r) {
  const float x = r[0], y = r[1], z = r[2];
  const Mat3 N = {{{0.0f, z, -y}, {-z, 0.0f, x}, {y, -x, 0.0f}}};
  const auto& T = G.T;
  const auto& L = G.L;
  const auto& S = G.S;
  const Mat3 Tm = {{{T[0], T[3], T[4]}, {T[3], T[1], T[5]}, {T[4], T[5], T[2]}}};
  const Mat3 Lm = {{{L[0], L[3], L[4]}, {L[3], L[1], L[5]}, {L[4], L[5], L[2]}}};
  const Mat3 Sm = {{{S[0], S[3], S[4]}, {S[6], S[1], S[5]}, {S[7], S[8], S[2]}}};
  Mat3 Nt{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) Nt[std::size_t(i)][std::size_t(j)] = N[std::size_t(j)][std::size_t(i)];
  const Mat3 NLN = Mat_Mul(Mat_Mul(N, Lm), Nt);
  const Mat3 NS = Mat_Mul(N, Sm);
  Mat3 U{};
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) U[i][j] = Tm[i][j] + NLN[i][j] + NS[i][j] + NS[j][i];
  return U;
}

void TLS_Beta_Derivatives(const Vec3& h, const Mat3& O, const Vec3& r, std::array<float, 21>& d) {
  const Vec3 q = Orthonormal_Reciprocal(O, h);
  // v = N^T q, N the cross-product matrix of r: q^T N L N^T q = v^T L v, q^T (N S + S^T N^T) q
  // = 2 v^T S q.
  const Vec3 v = {-r[2] * q[1] + r[1] * q[2], r[2] * q[0] - r[0] * q[2], -r[1] * q[0] + r[0] * q[1]};
  const float c2 = -2.0f * Pi_Squared, c4 = -4.0f * Pi_Squared;
  // The T block is the quadratic form of q, the L block that of v.
  const auto quadratic = [&](const Vec3& u, std::size_t at) {
    d[at] = c2 * u[0] * u[0];
    d[at + 1] = c2 * u[1] * u[1];
    d[at + 2] = c2 * u[2] * u[2];
    d[at + 3] = c4 * u[0] * u[1];
    d[at + 4] = c4 * u[0] * u[2];
    d[at + 5] = c4 * u[1] * u[2];
  };
  quadratic(q, 0);
  quadratic(v, 6);
  const auto dS = [&](int k, int l) { return c4 * v[std::size_t(k)] * q[std::size_t(l)]; };
  // S22 = -(S11 + S33): S11 and S33 carry S22 along, S22 itself is no parameter.
  d[12] = dS(0, 0) - dS(1, 1);
  d[13] = 0.0f;
  d[14] = dS(2, 2) - dS(1, 1);
  d[15] = dS(0, 1);
  d[16] = dS(0, 2);
  d[17] = dS(1, 2);
  d[18] = dS(1, 0);
  d[19] = dS(2, 0);
  d[20] = dS(2, 1);
}

void Position_Angle_Derivatives(float theta, float phi, float chi, float r, float t, float p,
                                std::array<float, 18>& jac) {
  const float ct = std::cos(theta), st = std::sin(theta), cp = std::cos(phi), sp = std::sin(phi);
  const float cc = std::cos(chi + p), sc = std::sin(chi + p), ca = std::cos(t), sa = std::sin(t);
  const auto put = [&](int v, float dx, float dy, float dz) {
    jac[std::size_t(v - 1)] = dx;
    jac[std::size_t(6 + v - 1)] = dy;
    jac[std::size_t(12 + v - 1)] = dz;
  };
  const float x = r * (st * cp * ca + sa * (ct * cp * cc - sp * sc));
  const float y = r * (st * sp * ca + sa * (ct * sp * cc + cp * sc));
  put(1, r * (ct * cp * ca - st * cp * sa * cc), r * (ct * sp * ca - st * sp * sa * cc), r * (-st * ca - ct * sa * cc));
  put(2, -y, x, 0.0f);
  const float dxc = r * sa * (-ct * cp * sc - sp * cc), dyc = r * sa * (-ct * sp * sc + cp * cc), dzc = r * st * sa * sc;
  put(3, dxc, dyc, dzc);
  put(4, st * cp * ca + sa * (ct * cp * cc - sp * sc), st * sp * ca + sa * (ct * sp * cc + cp * sc), ct * ca - st * sa * cc);
  put(5, r * (-st * cp * sa + ca * (ct * cp * cc - sp * sc)), r * (-st * sp * sa + ca * (ct * sp * cc + cp * sc)),
      r * (-ct * sa - st * ca * cc));
  put(6, dxc, dyc, dzc);
}

void Rigid_Body_Strfac(SF::Strfac_Arguments& args) {
  const int pattern = args.Pattern, phase = args.Phase, nat = args.Nat, first = args.First_Atom;
  Keep_Atoms_In_Step(pattern, phase, nat, first, true);
  const float s2 = args.S2;
  const bool acentric = args.Cen == 1;
  auto& ph = Phase(phase);
  const auto& pp = Phase_Pattern(phase, pattern);
  const Mat3& O = ph.Phase_Cell_Record.Orth_Cr_cel;
  const float K = ph.Lattice_Mult, K2 = float(ph.Lattice_Mult_Sq);
  const bool deriv = SF::Derivatives_Wanted(phase);
  const bool electrons = SF::Electron_Radiation(phase, pattern);
  const int ort_unit = 139 + phase;
  const bool write_ort = !ph.Ort_Written && platform::Unit_Connected(ort_unit);

  Turn_Operators(phase, args.Nsym, args.H);
  Work.assign(std::size_t(std::max(nat, 0)), Atom_Work{});
  auto& odv = SF::Object_Derivative_Vectors;
  float X1 = 0, X2 = 0, X3 = 0, X4 = 0, Y1 = 0, Y2 = 0, Y3 = 0, Y4 = 0;
  int g = phase == 1 ? 0 : ph.First_Group;

  for (int i = 1; i <= nat; ++i) {
    const int a = first + i;
    const auto& v = Atom(a).Slots.Value;
    auto& w = Work[std::size_t(i - 1)];
    if (Label_Number(a) == 1) ++g;
    w.Free = Label_Number(a) <= 0;
    w.Group = w.Free ? 0 : g;
    w.TLS_Group = TLS_Group_Of(w.Group);
    w.Extended = w.Free && Atom(a).N_t >= 2;
    const int n = Engine_State::Atom_Species(a)[std::size_t(pattern - 1)][0];
    w.Object = n < 0;
    float f = 0.0f, fpp = 0.0f;
    Species_Factor(pattern, n, s2, electrons, f, fpp);
    const float T0 = std::exp(-v[3] * s2);

    Vec3 r{};
    Mat3 U{};
    if (w.TLS_Group != 0) {
      r = TLS_Position(a, w.Group, w.TLS_Group);
      U = TLS_U_Tensor(Rigid_Group_Table(w.TLS_Group), r);
    }
    const Vec3 x = {v[0], v[1], v[2]};
    const bool sash = w.Object && Is_Sash(a);
    const bool dobj = deriv && w.Extended && w.Object;
    float Cr = 0, Ci = 0, Sr = 0, Si = 0;

    for (std::size_t k = 0; k < Ops.size(); ++k) {
      const Vec3& hs = Ops[k].hs;
      const float phi = Phase_Angle(hs, x, Ops[k].ht);
      float ex = 0.0f;
      if (w.Free)
        ex = Beta_Exponent(&v[12], hs);
      else if (w.TLS_Group != 0)
        ex = float(Two_Pi_Squared_Strfac * double(Quadratic(U, Orthonormal_Reciprocal(O, hs))));
      const float T = std::exp(-ex);
      float fr = 1.0f, fi = 0.0f;
      if (w.Object) {
        SF::Object_Derivative_Vector* dre = dobj ? &odv.Re : nullptr;
        SF::Object_Derivative_Vector* dim = dobj ? &odv.Im : nullptr;
        if (sash)
          SF::Calc_Form_Factor(pattern, phase, -n, a, s2, hs, fr, fi, dre, dim);
        else
          SF::Object_Form_Factor(pattern, phase, -n, a, s2, hs, fr, fi, dre, dim);
      }
      const float c = std::cos(phi), sn = acentric ? std::sin(phi) : 0.0f;
      Cr += fr * c * T;
      Ci += fi * c * T;
      Sr += fr * sn * T;
      Si += fi * sn * T;
      if (deriv) {
        // The cosine sums of a centric phase still move with the positions: their slope is the
        // sine of the phase angle, which the sums leave out; the sine sums, left out, do not.
        const float tp = float(Two_Pi);
        const float slope = std::sin(phi), cs = acentric ? c : 0.0f;
        for (std::size_t j = 0; j < 3; ++j) {
          auto& d = w.Position[j];
          d[0] -= tp * hs[j] * fr * slope * T;
          d[1] -= tp * hs[j] * fi * slope * T;
          d[2] += tp * hs[j] * fr * cs * T;
          d[3] += tp * hs[j] * fi * cs * T;
        }
        if (w.Extended) {
          const float p[6] = {hs[0] * hs[0],        hs[1] * hs[1],        hs[2] * hs[2],
                              2.0f * hs[0] * hs[1], 2.0f * hs[0] * hs[2], 2.0f * hs[1] * hs[2]};
          for (std::size_t q = 0; q < 6; ++q) {
            auto& d = w.Beta[q];
            d[0] -= p[q] * fr * c * T;
            d[1] -= p[q] * fi * c * T;
            d[2] -= p[q] * fr * sn * T;
            d[3] -= p[q] * fi * sn * T;
          }
        }
        if (dobj) {
          for (std::size_t q = 0; q < std::size_t(N_Object_Slots); ++q) {
            const float dr = odv.Re[q + First_Object_Slot - 1], di = odv.Im[q + First_Object_Slot - 1];
            auto& d = w.Objects[q];
            d[0] += dr * c * T;
            d[1] += di * c * T;
            d[2] += dr * sn * T;
            d[3] += di * sn * T;
          }
        }
        if (w.TLS_Group != 0) {
          std::array<float, 21> dl{};
          TLS_Beta_Derivatives(hs, O, r, dl);
          // d(ln T) times the four operator terms.
          const Sums4 terms = {fr * c * T, fi * c * T, fr * sn * T, fi * sn * T};
          const auto accumulate = [&](Sums4& d, float dl_dp) {
            for (std::size_t m = 0; m < 4; ++m) d[m] += dl_dp * terms[m];
          };
          for (std::size_t q = 0; q < 21; ++q) accumulate(w.TLS[q], dl[q]);
          const Vec3 gr = TLS_Position_Gradient(Rigid_Group_Table(w.TLS_Group), r, Orthonormal_Reciprocal(O, hs));
          for (std::size_t j = 0; j < 3; ++j) accumulate(w.TLS_Position[j], gr[j]);
        }
      }
    }
    if (write_ort && (w.Free || w.TLS_Group != 0)) {
      std::array<float, 6> betas{};
      if (w.Free) {
        for (std::size_t q = 0; q < 6; ++q) betas[q] = v[12 + q];
      } else {
        Mat3 Ot{};
        for (std::size_t p = 0; p < 3; ++p)
          for (std::size_t q = 0; q < 3; ++q) Ot[p][q] = O[q][p];
        const Mat3 beta = Mat_Mul(Mat_Mul(O, U), Ot);
        const float f2 = float(Two_Pi_Squared_Strfac);
        betas = {f2 * beta[0][0], f2 * beta[1][1], f2 * beta[2][2], f2 * beta[0][1], f2 * beta[0][2], f2 * beta[1][2]};
      }
      Write_Orientation_Lines(ort_unit, a, i, betas);
    }
    const float occ = v[4];
    w.fT0 = f * T0;
    w.fpT0 = fpp * T0;
    w.fT = w.fT0 * occ;
    w.fpT = w.fpT0 * occ;
    w.C = {Cr, Ci, Sr, Si};
    X1 += w.fT * Cr;
    X2 += w.fpT * Cr;
    X3 += w.fT * Ci;
    X4 += w.fpT * Ci;
    Y1 += w.fT * Sr;
    Y2 += w.fpT * Sr;
    Y3 += w.fT * Si;
    Y4 += w.fpT * Si;
  }
  if (!ph.Ort_Written) {
    if (platform::Unit_Connected(ort_unit)) platform::Close_Unit(ort_unit);
    ph.Ort_Written = true;
  }

  float A = X1 - X4 - Y2 - Y3;
  float B = X2 + X3 + Y1 - Y4;
  const int refl = args.Reflection;
  if (pp.Irf == 3 || pp.Irf == -4) {
    const float fa = Run_Dimensions::ASFA(refl, pattern) / K, fb = Run_Dimensions::BSFA(refl, pattern) / K;
    A += fa;
    B += fb;
    X1 += fa;
    X2 += fb;
  } else {
    Run_Dimensions::ASFA(refl, pattern) = A * K;
    Run_Dimensions::BSFA(refl, pattern) = B * K;
  }
  if (Job.Fou[std::size_t(pattern - 1)] != 0 || Job.Rpa == -1 || Job.Rpa == -4 || Job.Rpa == -5) {
    // The angle of A + iB in [0, 2 pi), as every member of the family stores it.
    const float Q = A * A + B * B;
    const float sin_phi = std::clamp(Q >= 1.0e-5f ? B / std::sqrt(Q) : 0.0f, -1.0f, 1.0f);
    float angle = Q < 1.0e-6f ? 0.0f : std::asin(sin_phi);
    if (A < 0.0f) angle = 3.1415927f - angle;
    if (angle < 0.0f) angle += SF::Two_Pi;
    Run_Dimensions::PHASEN(refl, pattern) = angle;
  }
  const bool plain = std::abs(pp.Irf) == 4 && std::abs(pp.iPow) < 2;
  const float F2 = plain ? A * A + B * B
                         : (X1 - X4) * (X1 - X4) + (X2 + X3) * (X2 + X3) + (Y1 - Y4) * (Y1 - Y4) + (Y2 + Y3) * (Y2 + Y3);
  args.F2 = F2 * K2;
  if (!deriv) return;

  // ---- Derivatives of the returned F^2 (the whole expression of the intensity mode) ----
  const auto dP = [&](const Sums4& d, float fr, float fi) {
    const float dX1 = fr * d[0], dX2 = fi * d[0], dX3 = fr * d[1], dX4 = fi * d[1];
    const float dY1 = fr * d[2], dY2 = fi * d[2], dY3 = fr * d[3], dY4 = fi * d[3];
    if (plain) return 2.0f * (A * (dX1 - dX4 - dY2 - dY3) + B * (dX2 + dX3 + dY1 - dY4));
    return 2.0f * ((X1 - X4) * (dX1 - dX4) + (X2 + X3) * (dX2 + dX3) + (Y1 - Y4) * (dY1 - dY4) + (Y2 + Y3) * (dY2 + dY3));
  };
  auto& DERIV = Run_Dimensions::DERIV;
  const auto add = [&](int a, int slot, float value) {
    const auto& s = Atom(a).Slots;
    const int code = s.Lcode[std::size_t(slot - 1)];
    if (code != 0) DERIV(code) += value * s.Mult[std::size_t(slot - 1)];
  };

  // Atom slots, and the fractional gradient of every group atom gathered by group.
  std::array<Vec3, Max_Groups + 1> group_gradient{};
  for (int i = 1; i <= nat; ++i) {
    const int a = first + i;
    auto& w = Work[std::size_t(i - 1)];
    Vec3 gf{};
    for (std::size_t j = 0; j < 3; ++j) {
      gf[j] = dP(w.Position[j], w.fT, w.fpT);
      add(a, int(j) + 1, K2 * gf[j]);
    }
    const Sums4& C = w.C;
    add(a, 4, K2 * dP(Sums4{-s2 * C[0], -s2 * C[1], -s2 * C[2], -s2 * C[3]}, w.fT, w.fpT));
    add(a, 5, K2 * dP(C, w.fT0, w.fpT0));
    if (w.Extended) {
      for (std::size_t q = 0; q < 6; ++q) add(a, 13 + int(q), K2 * dP(w.Beta[q], w.fT, w.fpT));
      if (w.Object)
        for (int q = 0; q < N_Object_Slots; ++q) add(a, First_Object_Slot + q, K2 * dP(w.Objects[std::size_t(q)], w.fT, w.fpT));
    }
    if (w.Free) continue;
    const Rigid_Group_Type& G = Rigid_Group_Table(w.Group);
    Vec3& sum = group_gradient[std::size_t(G.Ref_Group != 0 ? G.Ref_Group : w.Group)];
    sum = Add(sum, gf);
    // The Cartesian gradient by the atom's offset in its group: through its position and,
    // for a TLS atom, through its offset from the libration centre.
    w.Gradient = Mat_T_Vec(O, gf);
    if (w.TLS_Group != 0)
      for (std::size_t j = 0; j < 3; ++j) w.Gradient[j] += dP(w.TLS_Position[j], w.fT, w.fpT);
  }
  // A TLS group that librates about its centre of mass: the centre moves by m_b / M of every
  // move of an atom b that weighs in it, which moves the offsets of all the group's TLS atoms.
  std::array<Vec3, Max_Groups + 1> offset_gradient{};
  bool about_mass = false;
  for (int i = 1; i <= nat; ++i) {
    const auto& w = Work[std::size_t(i - 1)];
    if (w.TLS_Group == 0 || Rigid_Group_Table(w.TLS_Group).IPG != 1) continue;
    about_mass = true;
    Vec3& sum = offset_gradient[std::size_t(w.TLS_Group)];
    for (std::size_t j = 0; j < 3; ++j) sum[j] += dP(w.TLS_Position[j], w.fT, w.fpT);
  }
  for (int i = 1; about_mass && i <= nat; ++i) {
    const int a = first + i;
    auto& w = Work[std::size_t(i - 1)];
    if (w.Free) continue;
    const Rigid_Group_Type& G = Rigid_Group_Table(w.Group);
    const int owner = std::abs(G.Kind) == 2 ? G.Ref_Group : w.Group;
    const Rigid_Group_Type& R = Rigid_Group_Table(owner);
    float m = 0.0f;
    if (R.IPG != 1 || R.Mass <= 0.0f || !rb_detail::Atom_Mass(a, m)) continue;
    const Vec3& sum = offset_gradient[std::size_t(owner)];
    for (std::size_t j = 0; j < 3; ++j) w.Gradient[j] -= m / R.Mass * sum[j];
  }

  // Group parameters.  The n-th TLS group of the phase owns phase slots 97 + 21 (n - 1) + 1..21;
  // a satellite's atoms use the block of their reference group.
  const auto& phase_slots = Phase_Pattern(phase, pattern).Slots;
  std::array<int, Max_Groups + 1> tls_base{};
  int counter = TLS_Slot_Base;
  std::array<int, Max_Groups + 1> header_of{};
  int header = 0;
  for (int i = 1; i <= nat; ++i) {
    const int a = first + i;
    const auto& w = Work[std::size_t(i - 1)];
    if (w.Free) continue;
    const int gr = w.Group;
    const Rigid_Group_Type& G = Rigid_Group_Table(gr);
    const Vec3& gc = w.Gradient;
    const auto along = [&](const std::array<float, 18>& jac, int v) {
      return jac[std::size_t(v - 1)] * gc[0] + jac[std::size_t(6 + v - 1)] * gc[1] + jac[std::size_t(12 + v - 1)] * gc[2];
    };
    if (Label_Number(a) == 1) {
      header = a;
      header_of[std::size_t(gr)] = a;
      if (G.Ref_Group == 0)
        for (std::size_t c = 0; c < 3; ++c) add(a, 12 + int(c), K2 * group_gradient[std::size_t(gr)][c]);
      if (G.TLS_Flag != 0 && std::abs(G.Kind) == 5) {
        tls_base[std::size_t(gr)] = counter;
        counter += 21;
      }
    }
    std::array<std::array<float, 6>, 3> D{};
    const auto column = [&](int v) {
      return D[0][std::size_t(v)] * gc[0] + D[1][std::size_t(v)] * gc[1] + D[2][std::size_t(v)] * gc[2];
    };
    if (G.Ref_Group != 0) {
      // A satellite atom sits at its reference atom plus Rz(Phi) Ry(Theta) Rz(Chi) s(internal)
      // of its own group, whose Theta and Phi are the reference group's when no second
      // reference atom fixes them; the reference atom moves with its group.
      const int q_header = header_of[std::size_t(G.Ref_Group)];
      const Vec3& ic = Internal_Coordinates(a);
      std::array<float, 18> jac{};
      Position_Angle_Derivatives(G.Theta, G.Phi, G.Chi, ic[0], ic[1], ic[2], jac);
      add(header, 15, K2 * along(jac, 3));
      if (G.Ref_Atom_2 == 0 && q_header != 0) {
        add(q_header, 7, K2 * along(jac, 1));
        add(q_header, 8, K2 * along(jac, 2));
      }
      Group_Atom_Jacobian(gr, a, D);
      for (int c = 0; c < 3; ++c) add(a, 9 + c, K2 * column(3 + c));
      const int ref = G.Ref_Atom_1;
      if (q_header != 0 && ref > 0 && Label_Number(ref) >= 1) {
        Group_Atom_Jacobian(G.Ref_Group, ref, D);
        add(q_header, 7, K2 * column(0));
        add(q_header, 8, K2 * column(1));
        add(q_header, 15, K2 * column(2));
        for (int c = 0; c < 3; ++c) add(ref, 9 + c, K2 * column(3 + c));
      }
    } else if (header != 0) {
      Group_Atom_Jacobian(gr, a, D);
      add(header, 7, K2 * column(0));
      add(header, 8, K2 * column(1));
      add(header, 15, K2 * column(2));
      // A Z-matrix member's coordinates are no spherical offset: they are taken below.
      if (std::abs(G.Kind) != 4)
        for (int c = 0; c < 3; ++c) add(a, 9 + c, K2 * column(3 + c));
    }
    if (w.TLS_Group != 0) {
      const int base = tls_base[std::size_t(w.TLS_Group)];
      for (int k = 1; k <= 21; ++k) {
        const std::size_t s = std::size_t(base + k - 1);
        const int code = phase_slots.Lcode[s];
        if (code != 0) DERIV(code) += K2 * dP(w.TLS[std::size_t(k - 1)], w.fT, w.fpT) * phase_slots.Mult[s];
      }
    }
  }

  // Z-matrix groups: a member's distance, bond angle and torsion move it and every member
  // placed from it, in the molecule frame that the group's Euler matrix turns.
  int before = 0;
  for (int q = 1; q < phase; ++q) before += Phase(q).Zmatrix_Groups;
  for (int z = 1; z <= Phase(phase).Zmatrix_Groups; ++z) {
    const int n = before + z;
    const int e = Zmatrix_First_Atom(n), count = Zmatrix_Atom_Count(n);
    const Group_Molecule_Type& M = Group_Molecules(n);
    if (e <= first || e + count - 1 > first + nat || M.N_Atoms < count) continue;
    for (int j = 2; j <= count; ++j)
      for (int c = 0; c < 3; ++c) {
        const int a = e + j - 1;
        if (Atom(a).Slots.Lcode[std::size_t(8 + c)] == 0) continue;
        const std::vector<Vec3> t = Zmatrix_Position_Derivatives(M, j, c);
        float sum = 0.0f;
        for (int i = 1; i <= count; ++i) {
          const Vec3 moved = Mat_Vec(M.Euler_Mat, t[std::size_t(i - 1)]);
          const Vec3& gc = Work[std::size_t(e + i - 1 - first - 1)].Gradient;
          sum += moved[0] * gc[0] + moved[1] * gc[1] + moved[2] * gc[2];
        }
        add(a, 9 + c, K2 * sum);
      }
  }
}

float Fast_Strfac_Result(const SF::Strfac_Arguments& args, float A, float A2, float B, float B2) {
  const auto& ph = Phase(args.Phase);
  const auto& pp = Phase_Pattern(args.Phase, args.Pattern);
  const float K = ph.Lattice_Mult;
  float& stored_a = Run_Dimensions::ASFA(args.Reflection, args.Pattern);
  float& stored_b = Run_Dimensions::BSFA(args.Reflection, args.Pattern);
  if (pp.Irf == 3 || pp.Irf == -4) {
    A += stored_a / K;
    B += stored_b / K;
  } else {
    stored_a = (A - B2) * K;
    stored_b = (A2 + B) * K;
  }
  float F2 = A * A + A2 * A2 + B * B + B2 * B2;
  if (std::abs(pp.Irf) == 4 && std::abs(pp.iPow) < 2) F2 += 2.0f * (A2 * B - B2 * A);
  return float(ph.Lattice_Mult_Sq) * F2;
}

void Rigid_Body_Atoms_Fast(SF::Strfac_Arguments& args) {
  const int pattern = args.Pattern, phase = args.Phase, nat = args.Nat, first = args.First_Atom;
  Keep_Atoms_In_Step(pattern, phase, nat, first, false);
  const float s2 = args.S2;
  const bool acentric = args.Cen == 1;
  const bool electrons = SF::Electron_Radiation(phase, pattern);
  Turn_Operators(phase, args.Nsym, args.H);
  // The atoms of one species share its scattering factor at the reflection: worked out once a
  // species (the first few species met; any further one atom by atom).
  struct Species_At_Reflection {
    int species;
    float f, fpp;
  };
  std::array<Species_At_Reflection, 8> known;
  std::size_t known_count = 0;
  float X1 = 0, X2 = 0, Y1 = 0, Y2 = 0;
  for (int i = 1; i <= nat; ++i) {
    const int a = first + i;
    const auto& v = Atom(a).Slots.Value;
    const bool free = Label_Number(a) <= 0;
    const Vec3 x = {v[0], v[1], v[2]};
    // Without anisotropic terms the exponent is 0 and its factor exactly 1: no exponential.
    const bool anisotropic = free && std::any_of(v.begin() + 12, v.begin() + 18, [](float b) { return b != 0.0f; });
    float C = 0, S = 0;
    for (const auto& op : Ops) {
      const float phi = Phase_Angle(op.hs, x, op.ht);
      const float T = anisotropic ? std::exp(-Beta_Exponent(&v[12], op.hs)) : 1.0f;
      C += std::cos(phi) * T;
      if (acentric) S += std::sin(phi) * T;
    }
    const float w = v[4] * std::exp(-v[3] * s2);
    const int species = Engine_State::Atom_Species(a)[std::size_t(pattern - 1)][0];
    float f = 0.0f, fpp = 0.0f;
    const auto met = std::find_if(known.begin(), known.begin() + std::ptrdiff_t(known_count),
                                  [&](const Species_At_Reflection& k) { return k.species == species; });
    if (met != known.begin() + std::ptrdiff_t(known_count)) {
      f = met->f;
      fpp = met->fpp;
    } else {
      Species_Factor(pattern, species, s2, electrons, f, fpp);
      if (known_count < known.size()) known[known_count++] = {species, f, fpp};
    }
    X1 += f * w * C;
    X2 += fpp * w * C;
    Y1 += f * w * S;
    Y2 += fpp * w * S;
  }
  args.F2 = Fast_Strfac_Result(args, X1, X2, Y1, Y2);
}

}  // namespace Rigid_Bodies
