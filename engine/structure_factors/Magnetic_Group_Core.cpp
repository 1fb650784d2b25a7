// The reflection sum of the magnetic-group members: every atom under every operator of the
// phase's magnetic space group, nuclear and magnetic at once.
//
// Per atom the operators are summed into the scalars Sc = sum T cos(phi), Ss = sum T sin(phi)
// (nuclear) and the matrices Kc = sum T cos(phi) M', Ks = sum T sin(phi) M' (magnetic), so the
// moment is rotated once per atom, not once per operator.  The derivative sums (by position
// component, anisotropic term and, for the moments, the position-weighted matrices) are kept
// in the same operator loop; every derivative is that of the value as computed, domain
// transformation of the positions included.
#include "engine/structure_factors/Magnetic_Group_Common.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/scattering/Species_Scattering.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Species_Form_Factor_Arrays.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Structure_Factors {

using Engine_State::Atom;
using Engine_State::Job;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;

namespace {

constexpr Mat3 Identity = {{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
// The anisotropic pairs in slot order 13..18 and their factor in the exponent.
constexpr int Beta_I[6] = {0, 1, 2, 0, 0, 1};
constexpr int Beta_J[6] = {0, 1, 2, 1, 2, 2};
constexpr float Beta_M[6] = {1.0f, 1.0f, 1.0f, 2.0f, 2.0f, 2.0f};

float Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void Add_Scaled(Mat3& m, const Mat3& a, float x) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] += a[i][j] * x;
}

Vec3 Scaled(const Vec3& v, float x) { return {v[0] * x, v[1] * x, v[2] * x}; }

// What one atom keeps from its operator loop.
struct Atom_Work {
  bool Magnetic = false;
  float fe = 0, fe2 = 0;   // f Occ E, f'' Occ E
  float g = 0, g2 = 0;     // f E, f'' E: per unit occupancy
  float p = 0, p_unit = 0;  // magnetic amplitude, and per unit occupancy
  float Sc = 0, Ss = 0;
  std::array<float, 9> SA{}, SB{};  // positions 1-3, anisotropic terms 13-18
  Mat3 Kc{}, Ks{};
  std::array<Mat3, 3> Pc{}, Ps{};  // sum h'_k T cos(phi) M', sum h'_k T sin(phi) M'
  std::array<Mat3, 6> Bc{}, Bs{};  // sum h'_k h'_l T cos(phi) M', the same with sin: anisotropic terms
};

}  // namespace

void Spherical_Moment(int phase, const Vec3& lengths, float m, float phi, float theta, Vec3& mu,
                      std::array<Vec3, 3>& d_mu) {
  const float p = phi * Deg_To_Rad, t = theta * Deg_To_Rad;
  const float st = std::sin(t), ct = std::cos(t), sp = std::sin(p), cp = std::cos(p);
  const Vec3 unit = {st * cp, st * sp, ct};
  mu = Cell_Components(phase, lengths, Scaled(unit, m));
  d_mu[0] = Cell_Components(phase, lengths, unit);
  d_mu[1] = Cell_Components(phase, lengths, {-Deg_To_Rad * m * st * sp, Deg_To_Rad * m * st * cp, 0.0f});
  d_mu[2] = Cell_Components(phase, lengths, {Deg_To_Rad * m * ct * cp, Deg_To_Rad * m * ct * sp, -Deg_To_Rad * m * st});
}

Vec3 Lattice_Rotation(const Mat3& K, const Vec3& v, const Vec3& lengths) {
  const Vec3 u = {v[0] / lengths[0], v[1] / lengths[1], v[2] / lengths[2]};
  const Vec3 r = Apply(K, u);
  return {lengths[0] * r[0], lengths[1] * r[1], lengths[2] * r[2]};
}

void Group_Reflection_Sum(Strfac_Arguments& args, const Magnetic_Options& opt, const Group_Atom_Tables& tables,
                          bool from_modes, bool derivatives, bool phase_angle, float& F2_nuclear, float& F2_magnetic,
                          Group_Reflection& out) {
  const int n = args.Pattern, r = args.Reflection, phase = args.Phase, nat = std::max(args.Nat, 0);
  const auto& ph = Phase(phase);
  const auto& pp = Phase_Pattern(phase, n);
  const auto& group = ph.Phase_Magnetic_Group;
  const int mult = std::min({group.General_Multiplicity, int(group.Operators.size()), int(group.Moment_Operators.size())});
  const int code = Run_Dimensions::IHKL(r, n);
  out.Nuclear = (code == 0 || code == 2) && !ph.Mag_Only;
  out.Magnetic = code != 0;
  const float s2 = args.S2;
  const bool acentric = args.Cen == 1;

  // The domain: "T" turns the scattering vector, any other kind the magnetic rotations; a
  // translation moves every position to D x + v.
  const Mat3I* D = opt.Domain_Matrix;
  const char kind = (D && opt.Domain_Kind) ? *opt.Domain_Kind : 'N';
  const Vec3 H = (D && kind == 'T') ? Row_Times(args.H, *D) : args.H;
  const Mat3 Dr = D ? To_Real(*D) : Identity;
  const Vec3* v = opt.Domain_Translation;

  const Pattern_Cell& cell = tables.Cell[std::size_t(phase - 1)];
  const float x_table = 2000.0f * std::sqrt(s2);

  // The operators turned onto the reflection once for all atoms.
  std::vector<Vec3> hj(std::size_t(std::max(mult, 0)));
  std::vector<float> htj(hj.size());
  std::vector<Mat3> Mj(out.Magnetic ? hj.size() : 0);
  for (int j = 0; j < mult; ++j) {
    const auto& op = group.Operators[std::size_t(j)];
    hj[std::size_t(j)] = Row_Times(H, op.Rotation);
    htj[std::size_t(j)] = Dot(H, op.Translation);
    if (out.Magnetic) {
      Mat3 m = To_Real(group.Moment_Operators[std::size_t(j)].Rotation);
      if (D && kind != 'T') m = Product(m, Dr);
      Mj[std::size_t(j)] = m;
    }
  }

  std::vector<Atom_Work> work(static_cast<std::size_t>(nat));
  float A = 0, B = 0, A2 = 0, B2 = 0;
  Vec3 Fre{}, Fim{};
  for (int l = 1; l <= nat; ++l) {
    const int g = args.First_Atom + l;
    const auto& atom = Atom(g);
    const auto& sv = atom.Slots.Value;
    auto& w = work[std::size_t(l - 1)];
    Vec3 x = from_modes ? tables.Position[std::size_t(g)] : Vec3{sv[0], sv[1], sv[2]};
    if (v) {
      x = Apply(Dr, x);
      for (int c = 0; c < 3; ++c) x[c] += (*v)[c];
    }
    const float occ = from_modes ? tables.Occupancy[std::size_t(g)] : sv[4];
    const float E = std::exp(-sv[3] * s2);
    float f = 0.0f, fpp = 0.0f;
    if (out.Nuclear) {
      Atom_Scattering(n, Engine_State::Atom_Species(g)[std::size_t(n - 1)][0], s2, false, f, fpp);
      w.g = f * E;
      w.g2 = fpp * E;
      w.fe = f * occ * E;
      w.fe2 = fpp * occ * E;
    }
    w.Magnetic = out.Magnetic && (atom.N_t == 1 || atom.N_t == 3);
    if (w.Magnetic) {
      const double fm = Magnetic_Form_Factor(n, g, s2, x_table);
      w.p = float(double(occ) * double(Magnetic_Amplitude) * double(E) * fm);
      w.p_unit = float(double(Magnetic_Amplitude) * double(E) * fm);
    }
    const float b[6] = {sv[12], sv[13], sv[14], sv[15], sv[16], sv[17]};

    for (int j = 0; j < mult; ++j) {
      const Vec3& h = hj[std::size_t(j)];
      const float T = std::exp(-(b[0] * h[0] * h[0] + b[1] * h[1] * h[1] + b[2] * h[2] * h[2] + 2.0f * b[3] * h[0] * h[1] +
                                 2.0f * b[4] * h[0] * h[2] + 2.0f * b[5] * h[1] * h[2]));
      const float phi = Two_Pi * (htj[std::size_t(j)] + Dot(h, x));
      const float c = T * std::cos(phi), s = T * std::sin(phi);
      w.Sc += c;
      if (acentric) w.Ss += s;
      if (w.Magnetic) {
        Add_Scaled(w.Kc, Mj[std::size_t(j)], c);
        Add_Scaled(w.Ks, Mj[std::size_t(j)], s);
      }
      if (!derivatives) continue;
      if (out.Nuclear) {
        for (int k = 0; k < 3; ++k) {
          w.SA[std::size_t(k)] += s * h[k];
          if (acentric) w.SB[std::size_t(k)] += c * h[k];
        }
        for (int q = 0; q < 6; ++q) {
          const float hh = h[Beta_I[q]] * h[Beta_J[q]];
          w.SA[std::size_t(3 + q)] += c * hh;
          if (acentric) w.SB[std::size_t(3 + q)] += s * hh;
        }
      }
      if (w.Magnetic) {
        for (int k = 0; k < 3; ++k) {
          Add_Scaled(w.Pc[std::size_t(k)], Mj[std::size_t(j)], c * h[k]);
          Add_Scaled(w.Ps[std::size_t(k)], Mj[std::size_t(j)], s * h[k]);
        }
        if (atom.N_t >= 2)
          for (int q = 0; q < 6; ++q) {
            const float hh = h[Beta_I[q]] * h[Beta_J[q]];
            Add_Scaled(w.Bc[std::size_t(q)], Mj[std::size_t(j)], c * hh);
            Add_Scaled(w.Bs[std::size_t(q)], Mj[std::size_t(j)], s * hh);
          }
      }
    }

    if (out.Nuclear) {
      A += w.fe * w.Sc;
      A2 += w.fe2 * w.Sc;
      if (acentric) {
        B += w.fe * w.Ss;
        B2 += w.fe2 * w.Ss;
      }
    }
    if (w.Magnetic) {
      const Vec3& mu = tables.Moment[std::size_t(g)];
      const Vec3 kc = Lattice_Rotation(w.Kc, mu, cell.Lengths), ks = Lattice_Rotation(w.Ks, mu, cell.Lengths);
      for (int c = 0; c < 3; ++c) {
        Fre[c] += w.p * kc[c];
        Fim[c] += w.p * ks[c];
      }
    }
  }

  // Nuclear outputs.
  F2_nuclear = 0.0f;
  const float As = A - B2, Bs = B + A2;
  const bool plain = std::abs(pp.Irf) == 4 && std::abs(pp.iPow) < 2;
  if (out.Nuclear) {
    Run_Dimensions::ASFA(r, n) = As;
    Run_Dimensions::BSFA(r, n) = Bs;
    F2_nuclear = plain ? As * As + Bs * Bs : A * A + B * B + A2 * A2 + B2 * B2;
    if (phase_angle && (Job.Fou[std::size_t(n - 1)] != 0 || Job.Rpa == -5 || Job.Rpa == -4 || Job.Rpa == -1))
      Run_Dimensions::PHASEN(r, n) = Nuclear_Phase_Angle(As, Bs);
  }

  // Magnetic outputs.
  F2_magnetic = 0.0f;
  Perpendicular_Square perp;
  if (out.Magnetic) {
    perp = Perpendicular_Part(Fre, Fim, acentric, H, s2, cell);
    F2_magnetic = perp.Value;
  }
  for (int c = 1; c <= 3; ++c)
    Run_Dimensions::Mhv(c, r, n) =
        out.Magnetic ? std::complex<float>(Fre[std::size_t(c - 1)], Fim[std::size_t(c - 1)]) * ph.Lattice_Mult
                     : std::complex<float>(0.0f, 0.0f);

  if (!derivatives) return;

  // Per-atom derivatives.  A position x of the atom enters as D x + v when the domain moves
  // it, so its derivatives are D^T times those by the moved position.
  out.Atoms.assign(std::size_t(nat), {});
  const auto dP = [&](float dA, float dB, float dA2, float dB2) {
    return plain ? 2.0f * (As * (dA - dB2) + Bs * (dB + dA2)) : 2.0f * (A * dA + B * dB + A2 * dA2 + B2 * dB2);
  };
  const auto by_position = [&](const Vec3& d) {
    return v ? Vec3{Dr[0][0] * d[0] + Dr[1][0] * d[1] + Dr[2][0] * d[2], Dr[0][1] * d[0] + Dr[1][1] * d[1] + Dr[2][1] * d[2],
                    Dr[0][2] * d[0] + Dr[1][2] * d[1] + Dr[2][2] * d[2]}
             : d;
  };
  for (int l = 1; l <= nat; ++l) {
    const int g = args.First_Atom + l;
    const auto& w = work[std::size_t(l - 1)];
    auto& d = out.Atoms[std::size_t(l - 1)];
    d.Magnetic_Atom = w.Magnetic;
    if (out.Nuclear) {
      Vec3 dx{};
      for (int k = 0; k < 3; ++k) {
        const float dSc = -Two_Pi * w.SA[std::size_t(k)], dSs = Two_Pi * w.SB[std::size_t(k)];
        dx[k] = dP(w.fe * dSc, w.fe * dSs, w.fe2 * dSc, w.fe2 * dSs);
      }
      dx = by_position(dx);
      for (int k = 0; k < 3; ++k) d.Nuclear[std::size_t(k)] = dx[k];
      d.Nuclear[3] = dP(-s2 * w.fe * w.Sc, -s2 * w.fe * w.Ss, -s2 * w.fe2 * w.Sc, -s2 * w.fe2 * w.Ss);
      d.Nuclear[4] = dP(w.g * w.Sc, w.g * w.Ss, w.g2 * w.Sc, w.g2 * w.Ss);
      for (int q = 0; q < 6; ++q) {
        const float dSc = -Beta_M[q] * w.SA[std::size_t(3 + q)], dSs = -Beta_M[q] * w.SB[std::size_t(3 + q)];
        d.Nuclear[std::size_t(12 + q)] = dP(w.fe * dSc, w.fe * dSs, w.fe2 * dSc, w.fe2 * dSs);
      }
    }
    if (!w.Magnetic) continue;
    const Vec3& L = cell.Lengths;
    const Vec3& mu = tables.Moment[std::size_t(g)];
    // dF2/d(slot) from the derivatives of the atom's F_re and F_im.
    const auto g_of = [&](const Vec3& dre, const Vec3& dim) { return Dot(perp.GA, dre) + (acentric ? Dot(perp.GB, dim) : 0.0f); };
    Vec3 dx{};
    for (int k = 0; k < 3; ++k)
      dx[k] = g_of(Scaled(Lattice_Rotation(w.Ps[std::size_t(k)], mu, L), -Two_Pi * w.p),
                   Scaled(Lattice_Rotation(w.Pc[std::size_t(k)], mu, L), Two_Pi * w.p));
    dx = by_position(dx);
    for (int k = 0; k < 3; ++k) d.Magnetic[std::size_t(k)] = dx[k];
    const Vec3 kc = Lattice_Rotation(w.Kc, mu, L), ks = Lattice_Rotation(w.Ks, mu, L);
    d.Magnetic[3] = g_of(Scaled(kc, -s2 * w.p), Scaled(ks, -s2 * w.p));
    d.Magnetic[4] = g_of(Scaled(kc, w.p_unit), Scaled(ks, w.p_unit));
    const auto& dmu = tables.Moment_Slot[std::size_t(g)];
    for (int k = 0; k < 3; ++k)
      d.Magnetic[std::size_t(5 + k)] = g_of(Scaled(Lattice_Rotation(w.Kc, dmu[std::size_t(k)], L), w.p),
                                            Scaled(Lattice_Rotation(w.Ks, dmu[std::size_t(k)], L), w.p));
    // The anisotropic terms damp the magnetic images too.
    for (int q = 0; q < 6; ++q)
      d.Magnetic[std::size_t(12 + q)] = g_of(Scaled(Lattice_Rotation(w.Bc[std::size_t(q)], mu, L), -Beta_M[q] * w.p),
                                             Scaled(Lattice_Rotation(w.Bs[std::size_t(q)], mu, L), -Beta_M[q] * w.p));
  }
}

void Distribute_Group_Derivatives(const Strfac_Arguments& args, const Group_Reflection& out,
                                  const Unrefined_Slot_Handler& pass_on) {
  auto& DERIV = Run_Dimensions::DERIV;
  const int nat = int(out.Atoms.size());
  if (out.Nuclear)
    for (int l = 1; l <= nat; ++l) {
      const int g = args.First_Atom + l;
      const auto& slots = Atom(g).Slots;
      const auto& d = out.Atoms[std::size_t(l - 1)];
      const int last = Atom(g).N_t >= 2 ? 18 : 5;
      for (int k = 1; k <= last; ++k) {
        if (k > 5 && k < 13) continue;
        const int code = slots.Lcode[std::size_t(k - 1)];
        if (code != 0)
          DERIV(code) += slots.Mult[std::size_t(k - 1)] * d.Nuclear[std::size_t(k - 1)];
        else if (pass_on)
          pass_on(g, k, d.Nuclear[std::size_t(k - 1)], false);
      }
    }
  if (out.Magnetic)
    for (int l = 1; l <= nat; ++l) {
      const auto& d = out.Atoms[std::size_t(l - 1)];
      if (!d.Magnetic_Atom) continue;
      const int g = args.First_Atom + l;
      const auto& slots = Atom(g).Slots;
      const int last = Atom(g).N_t >= 2 ? 18 : 8;
      for (int k = 1; k <= last; ++k) {
        if (k > 8 && k < 13) continue;
        const int code = slots.Lcode[std::size_t(k - 1)];
        if (code != 0)
          DERIV(code) += slots.Mult[std::size_t(k - 1)] * d.Magnetic[std::size_t(k - 1)];
        else if (pass_on)
          pass_on(g, k, d.Magnetic[std::size_t(k - 1)], true);
      }
    }
}

}  // namespace Structure_Factors
