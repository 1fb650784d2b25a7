// Magnetic structure factors of phases described by the Fourier components of their moments
// and magnetic matrices: the moment description (components or modulus and angles), its
// search twin, and the helices in real space.  The three share one calculation and differ in
// the moment model, the factor f, the treatment of a primed centre and the form factors.
#include "engine/structure_factors/Magnetic_Common.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Math_3D.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <string>
#include <vector>

namespace Structure_Factors {

using Engine_State::Atom;
using Engine_State::Phase;

namespace {

enum class Member { Moments, Moments_Fast, Helix };

// The Fourier component S = R + iI of an atom's moment (components along a, b, c) and, for the
// moment slots 6..11, the derivatives of R and I with respect to the slot.
struct Atom_Moment {
  Vec3 R{}, I{};
  std::array<Vec3, 6> dR{}, dI{};
};

struct Moment_Table {
  std::vector<Atom_Moment> Atoms = std::vector<Atom_Moment>(Engine_Limits::NATS + 1);
  std::array<int, Engine_Limits::NPHT> Stamp{};
};

// Made on first use: a job without such a phase never needs them.
Moment_Table& Table_Of(Member member) {
  static Moment_Table moments, helix, fast;
  return member == Member::Moments ? moments : member == Member::Helix ? helix : fast;
}

float Magnetic_Slot(int atom, int k) { return Atom(atom).Slots.Value[std::size_t(k - 1)]; }

// (m sin theta cos phi, m sin theta sin phi, m cos theta), angles in radians.
Vec3 Magnetic_Spherical(float m, float theta, float phi) {
  Vec3 v{};
  QZTV_Math_3D::Get_Cartesian_From_Spherical(m, theta, phi, v);
  return v;
}

// Moments of a phase given as components (Jbt > 0) or as modulus, azimuth and polar angle
// (Jbt < 0: slots 6 Rm, 7 Rphi, 8 Rtheta and 9 Im, 10 Iphi, 11 Itheta).
void Build_Group_Moments(Moment_Table& table, int phase, const Vec3& lengths, int nat, int first) {
  const bool spherical = Phase(phase).Jbt < 0;
  for (int i = first + 1; i <= first + nat; ++i) {
    Reduce_Refined_Slot(i, 12);
    Atom_Moment& m = table.Atoms[std::size_t(i)];
    m = Atom_Moment{};
    for (int part = 0; part < 2; ++part) {
      const int s0 = 6 + 3 * part;
      Vec3& v = part == 0 ? m.R : m.I;
      auto& d = part == 0 ? m.dR : m.dI;
      if (!spherical) {
        v = {Magnetic_Slot(i, s0), Magnetic_Slot(i, s0 + 1), Magnetic_Slot(i, s0 + 2)};
        for (int c = 0; c < 3; ++c) d[std::size_t(3 * part + c)][std::size_t(c)] = 1.0f;
        continue;
      }
      const float mod = Magnetic_Slot(i, s0), phi = Magnetic_Slot(i, s0 + 1) * Deg_To_Rad, theta = Magnetic_Slot(i, s0 + 2) * Deg_To_Rad;
      v = Cell_Components(phase, lengths, Magnetic_Spherical(mod, theta, phi));
      const float st = std::sin(theta), ct = std::cos(theta), sp = std::sin(phi), cp = std::cos(phi);
      d[std::size_t(3 * part)] = Cell_Components(phase, lengths, Magnetic_Spherical(1.0f, theta, phi));
      d[std::size_t(3 * part + 1)] = Cell_Components(phase, lengths, {-Deg_To_Rad * mod * st * sp, Deg_To_Rad * mod * st * cp, 0.0f});
      d[std::size_t(3 * part + 2)] =
          Cell_Components(phase, lengths, {Deg_To_Rad * mod * ct * cp, Deg_To_Rad * mod * ct * sp, -Deg_To_Rad * mod * st});
    }
  }
}

// The rotation Q = Rz(Phi) Ry(Theta) Rz(chi) of the Cartesian frame "A", and its derivatives.
Mat3 Rz(float a) { return {{{std::cos(a), -std::sin(a), 0.0f}, {std::sin(a), std::cos(a), 0.0f}, {0.0f, 0.0f, 1.0f}}}; }
Mat3 Ry(float a) { return {{{std::cos(a), 0.0f, std::sin(a)}, {0.0f, 1.0f, 0.0f}, {-std::sin(a), 0.0f, std::cos(a)}}}; }
Mat3 dRz(float a) { return {{{-std::sin(a), -std::cos(a), 0.0f}, {std::cos(a), -std::sin(a), 0.0f}, {0.0f, 0.0f, 0.0f}}}; }
Mat3 dRy(float a) { return {{{-std::sin(a), 0.0f, std::cos(a)}, {0.0f, 0.0f, 0.0f}, {-std::cos(a), 0.0f, -std::sin(a)}}}; }
Vec3 Column(const Mat3& m, int c) { return {m[0][c], m[1][c], m[2][c]}; }
Vec3 Magnetic_Scaled(const Vec3& v, float x) { return {v[0] * x, v[1] * x, v[2] * x}; }

// Helices: R = Mr (first column of Q), I = Mi (second column of Q); slots 6 Mr, 7 Mi, 8 chi,
// 9 Phi, 10 Theta (degrees).
void Build_Helices(Moment_Table& table, int phase, const Vec3& lengths, int nat, int first) {
  for (int i = first + 1; i <= first + nat; ++i) {
    Reduce_Refined_Slot(i, 12);
    Atom_Moment& m = table.Atoms[std::size_t(i)];
    m = Atom_Moment{};
    const float mr = Magnetic_Slot(i, 6), mi = Magnetic_Slot(i, 7);
    const float chi = Magnetic_Slot(i, 8) * Deg_To_Rad, phi = Magnetic_Slot(i, 9) * Deg_To_Rad, theta = Magnetic_Slot(i, 10) * Deg_To_Rad;
    const Mat3 q = Product(Product(Rz(phi), Ry(theta)), Rz(chi));
    const Mat3 q_chi = Product(Product(Rz(phi), Ry(theta)), dRz(chi));
    const Mat3 q_phi = Product(Product(dRz(phi), Ry(theta)), Rz(chi));
    const Mat3 q_theta = Product(Product(Rz(phi), dRy(theta)), Rz(chi));
    auto cell = [&](const Vec3& v) { return Cell_Components(phase, lengths, v); };
    m.R = cell(Magnetic_Scaled(Column(q, 0), mr));
    m.I = cell(Magnetic_Scaled(Column(q, 1), mi));
    m.dR[0] = cell(Column(q, 0));
    m.dI[1] = cell(Column(q, 1));
    const std::array<const Mat3*, 3> dq = {&q_chi, &q_phi, &q_theta};
    for (int a = 0; a < 3; ++a) {
      m.dR[std::size_t(2 + a)] = cell(Magnetic_Scaled(Column(*dq[std::size_t(a)], 0), mr * Deg_To_Rad));
      m.dI[std::size_t(2 + a)] = cell(Magnetic_Scaled(Column(*dq[std::size_t(a)], 1), mi * Deg_To_Rad));
    }
  }
}

Vec3 Mat_Vec(const Mat3& m, const Vec3& v) { return Apply(m, v); }
Vec3 Add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
float Magnetic_Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void Magnetic_Add_Scaled(Mat3& m, const Mat3& a, float x) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] += a[i][j] * x;
}
Mat3 Times(const Mat3& a, float x) {
  Mat3 m{};
  Magnetic_Add_Scaled(m, a, x);
  return m;
}

// What an atom keeps for its derivatives: its amplitude (and the amplitude per unit
// occupancy), the operator sums C = sum c_n M_n and S = sum s_n M_n, and the sums weighted by
// the k-th component of the position derivative of the phase, Wc[k] and Ws[k].
// Wt[k] adds the moduli |w_k| e^-q of the operators' factors in Wc[k] and Ws[k]: a position
// derivative that the operators of the atom's site cancel is left with the rounding of its
// terms only, and must not pass for a derivative (a coordinate that the site fixes would run
// away instead of stopping the run).
// Bc[k] and Bs[k] are C and S with each operator's factor times d(-q_n)/d(beta) for the k-th
// beta (beta11, beta22, beta33, beta12, beta13, beta23), kept for an atom whose betas are
// refined: the magnetic share of their derivative, beside the nuclear one.
struct Atom_Sums {
  int atom = 0;
  float amp = 0.0f, amp_per_occ = 0.0f;
  Mat3 C{}, S{};
  std::array<Mat3, 3> Wc{}, Ws{};
  std::array<float, 3> Wt{};
  bool betas = false;
  std::array<Mat3, 6> Bc{}, Bs{};
};

// Whether atom i carries betas (the line of six, N_t 2 or more) of which one is refined.
bool Betas_Refined(int i) {
  const auto& atom = Atom(i);
  if (atom.N_t < 2) return false;
  for (int k = 13; k <= 18; ++k)
    if (atom.Slots.Lcode[std::size_t(k - 1)] != 0) return true;
  return false;
}

float Largest_Modulus(const Vec3& v) { return std::max({std::abs(v[0]), std::abs(v[1]), std::abs(v[2])}); }

float Largest_Modulus(const Mat3& m) {
  return std::max({Largest_Modulus(m[0]), Largest_Modulus(m[1]), Largest_Modulus(m[2])});
}

void Strfac(Member member, Strfac_Arguments& args, int table_reflection, const Magnetic_Options& opt) {
  const int n = args.Pattern, r = args.Reflection, phase = args.Phase;
  const auto& ph = Phase(phase);
  const bool fast = member == Member::Moments_Fast;

  // 1. The vector, the chirality and the domain.
  const int kn = (!fast && opt.Kvec_Number) ? *opt.Kvec_Number : Run_Dimensions::IHKL(r, n);
  const float sigma = opt.Minus_K ? -1.0f : 1.0f;
  const char kind = (opt.Domain_Matrix && opt.Domain_Kind) ? *opt.Domain_Kind : 'N';
  const Mat3I* D = opt.Domain_Matrix;
  const Vec3* tD = opt.Domain_Translation;

  // 2. The scattering vector.
  const Vec3 H = kind == 'T' ? Row_Times(args.H, *D) : args.H;

  // 3. The effective symmetry and factors.
  int cen = args.Cen, nsym = args.Nsym;
  float f = 1.0f;
  const int aj = std::abs(ph.Jbt);
  const bool primed = (aj == 10 || aj == 15) && ph.TimeRev_Ops[std::size_t(std::max(nsym, 0))] == -1;
  if (primed) {
    cen = 1;
    if (member == Member::Moments) {
      nsym *= 2;
      f = 0.5f;
    }
  }
  if (member == Member::Helix)
    f = 0.5f;
  else if (Vector_Factor(phase, kn) == 0.5f)
    f = 0.5f;
  const float kappa = Kappa(phase, kn);
  const float s = kappa * sigma * f;

  // 4. The cell in the pattern.
  const Pattern_Cell cell = Phase_Cell_In_Pattern(phase, n);
  const float x_table = 2000.0f * std::sqrt(args.S2);

  // 5. The moment table, once per cycle.
  Moment_Table& table = Table_Of(member);
  if (Moment_Table_Stale(phase, table.Stamp)) {
    if (member == Member::Helix)
      Build_Helices(table, phase, cell.Lengths, args.Nat, args.First_Atom);
    else
      Build_Group_Moments(table, phase, cell.Lengths, args.Nat, args.First_Atom);
  }

  // 6. Operators and magnetic matrices.
  const int nsets = std::max(ph.MagMat, 0);
  std::vector<Vec3> h(std::size_t(std::max(nsym, 0)));
  std::vector<float> ht(h.size());
  std::vector<Mat3> M(h.size() * std::size_t(nsets));
  std::vector<char> bad(M.size(), 0);
  const Mat3 Dr = D ? To_Real(*D) : Mat3{};
  for (int op = 1; op <= nsym; ++op) {
    Mat3I R{};
    Vec3 t{};
    if (op <= args.Nsym) {
      Phase_Operator(phase, op, R, t);
    } else {
      // The copies of the primed centre: the operators of the phase composed with the
      // inversion at the origin.
      Phase_Operator(phase, op - args.Nsym, R, t);
      for (auto& row : R)
        for (int& x : row) x = -x;
      t = {-t[0], -t[1], -t[2]};
    }
    const std::size_t o = std::size_t(op - 1);
    if (op == 1) {
      h[o] = H;
      ht[o] = 0.0f;
    } else {
      h[o] = Row_Times(H, R);
      ht[o] = Magnetic_Dot(H, t);
    }
    for (int j = 1; j <= nsets; ++j) {
      const int code = ph.Mag_Rot_Index[o][std::size_t(j - 1)];
      const std::size_t jm = o * std::size_t(nsets) + std::size_t(j - 1);
      if (code == 0 || std::abs(code) > 36) {
        bad[jm] = 1;
        continue;
      }
      Mat3 m = Times(To_Real(Magnetic_Matrix_Table[std::size_t(std::abs(code) - 1)]), code < 0 ? -1.0f : 1.0f);
      if (D && kind != 'T') m = Product(m, Dr);
      M[jm] = m;
    }
  }

  // 7-9. The structure-factor vector A + iB over the selected atoms.
  const bool derivatives = !fast && Derivatives_Wanted(phase);
  const float p_mag = ((aj == 10 || aj == 15) && cen == 2) ? 0.5f * Magnetic_Amplitude : Magnetic_Amplitude;
  Vec3 A{}, B{};
  std::vector<Atom_Sums> kept;
  for (int a = 1; a <= args.Nat; ++a) {
    const int i = args.First_Atom + a;
    if (!Atom_Takes_Part(i, phase, kn)) continue;
    const int j = Atom(i).Mag;
    if (j < 1 || j > nsets) Stop_For_Atom("Magnetic-matrix set " + std::to_string(j) + " outside 1.." + std::to_string(nsets), phase, i);
    for (int op = 1; op <= nsym; ++op)
      if (bad[std::size_t(op - 1) * std::size_t(nsets) + std::size_t(j - 1)])
        Stop_For_Atom("Magnetic-matrix code " + std::to_string(ph.Mag_Rot_Index[std::size_t(op - 1)][std::size_t(j - 1)]) +
                          " (operator " + std::to_string(op) + ") outside +-1..36",
                      phase, i);
    Vec3 x = {Magnetic_Slot(i, 1), Magnetic_Slot(i, 2), Magnetic_Slot(i, 3)};
    Mat3 chain = {{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
    if (tD && D) {
      x = Add(Mat_Vec(Dr, x), *tD);
      chain = Dr;
    }
    const float b11 = Magnetic_Slot(i, 13), b22 = Magnetic_Slot(i, 14), b33 = Magnetic_Slot(i, 15), b12 = Magnetic_Slot(i, 16), b13 = Magnetic_Slot(i, 17),
                b23 = Magnetic_Slot(i, 18);
    const float magph = Magnetic_Slot(i, 12);
    const float ff = fast ? Table_Form_Factor(args, table_reflection, a) : Magnetic_Form_Factor(n, i, args.S2, x_table);
    const float occ = Magnetic_Slot(i, 5);
    const float amp_per_occ = std::exp(-Magnetic_Slot(i, 4) * args.S2) * p_mag * ff;
    Atom_Sums sums;
    sums.atom = i;
    sums.amp = amp_per_occ * occ;
    sums.amp_per_occ = amp_per_occ;
    sums.betas = derivatives && Betas_Refined(i);
    for (int op = 1; op <= nsym; ++op) {
      const std::size_t o = std::size_t(op - 1);
      const Vec3& hh = h[o];
      const float phi =
          Two_Pi * (Magnetic_Dot(hh, x) + ht[o] + kappa * (ph.MPhas[o][std::size_t(j - 1)] + magph));
      const float q = b11 * hh[0] * hh[0] + b22 * hh[1] * hh[1] + b33 * hh[2] * hh[2] + 2.0f * b12 * hh[0] * hh[1] +
                      2.0f * b13 * hh[0] * hh[2] + 2.0f * b23 * hh[1] * hh[2];
      const float damp = std::exp(-q);
      const float c_n = damp * std::cos(phi), s_n = damp * std::sin(phi);
      const Mat3& Mj = M[o * std::size_t(nsets) + std::size_t(j - 1)];
      Magnetic_Add_Scaled(sums.C, Mj, c_n);
      Magnetic_Add_Scaled(sums.S, Mj, s_n);
      if (derivatives) {
        // d(phase)/d(x_k) = 2 pi (h chain)_k: the position moved by the domain is D x + t_D.
        for (int k = 0; k < 3; ++k) {
          const float hk = hh[0] * chain[0][k] + hh[1] * chain[1][k] + hh[2] * chain[2][k];
          Magnetic_Add_Scaled(sums.Wc[std::size_t(k)], Mj, hk * c_n);
          Magnetic_Add_Scaled(sums.Ws[std::size_t(k)], Mj, hk * s_n);
          sums.Wt[std::size_t(k)] += std::abs(hk) * damp;
        }
        if (sums.betas) {
          const std::array<float, 6> dq = {hh[0] * hh[0],        hh[1] * hh[1],        hh[2] * hh[2],
                                           2.0f * hh[0] * hh[1], 2.0f * hh[0] * hh[2], 2.0f * hh[1] * hh[2]};
          for (std::size_t k = 0; k < 6; ++k) {
            Magnetic_Add_Scaled(sums.Bc[k], Mj, -dq[k] * c_n);
            Magnetic_Add_Scaled(sums.Bs[k], Mj, -dq[k] * s_n);
          }
        }
      }
    }
    const Atom_Moment& mom = table.Atoms[std::size_t(i)];
    const Mat3 Sc = Times(sums.C, float(cen));
    const Vec3 scR = Mat_Vec(Sc, mom.R), scI = Mat_Vec(Sc, mom.I);
    if (cen == 1) {
      const Vec3 ssR = Mat_Vec(sums.S, mom.R), ssI = Mat_Vec(sums.S, mom.I);
      for (int c = 0; c < 3; ++c) {
        A[c] += sums.amp * (f * scR[c] + s * ssI[c]);
        B[c] += sums.amp * (f * ssR[c] - s * scI[c]);
      }
    } else {
      // A centric phase without a primed centre: the sine sums vanish, and so does B.
      for (int c = 0; c < 3; ++c) A[c] += sums.amp * f * scR[c];
    }
    if (derivatives) kept.push_back(sums);
  }

  // 10. The intensity.
  const Perpendicular_Square perp = Perpendicular_Part(A, B, cen == 1, H, args.S2, cell);
  const float pif = float(ph.Lattice_Mult_Sq);
  args.F2 = pif * perp.Value;

  // 11. The vector kept for the reflection lists.
  for (int c = 1; c <= 3; ++c)
    Run_Dimensions::Mhv(c, r, n) = std::complex<float>(A[std::size_t(c - 1)], B[std::size_t(c - 1)]) * ph.Lattice_Mult;

  if (!derivatives) return;

  // 12. Derivatives: every slot changes A and B through the operator sums or the moments, so
  // each is the contribution amp (f Sc R + s Ss I, f Ss R - s Sc I) with one factor replaced
  // by its derivative.
  for (const Atom_Sums& sums : kept) {
    const int i = sums.atom;
    const auto& atom = Atom(i);
    const Atom_Moment& mom = table.Atoms[std::size_t(i)];
    auto contribution = [&](float amp, const Mat3& C, const Mat3& S, const Vec3& R, const Vec3& I) {
      const Mat3 Sc = Times(C, float(cen));
      const Vec3 scR = Mat_Vec(Sc, R), scI = Mat_Vec(Sc, I);
      float g = 0.0f;
      if (cen == 1) {
        const Vec3 ssR = Mat_Vec(S, R), ssI = Mat_Vec(S, I);
        for (int c = 0; c < 3; ++c)
          g += perp.GA[c] * amp * (f * scR[c] + s * ssI[c]) + perp.GB[c] * amp * (f * ssR[c] - s * scI[c]);
      } else {
        for (int c = 0; c < 3; ++c) g += perp.GA[c] * amp * f * scR[c];
      }
      return g;
    };
    // A bound of the moduli of the terms of a position derivative: every factor of the
    // contribution replaced by the largest modulus it can take.
    float moduli = 0.0f;
    if (atom.Slots.Lcode[0] != 0 || atom.Slots.Lcode[1] != 0 || atom.Slots.Lcode[2] != 0) {
      float g_max = 0.0f, m_max = 0.0f;
      for (int c = 0; c < 3; ++c) g_max = std::max({g_max, std::abs(perp.GA[c]), std::abs(perp.GB[c])});
      for (const Mat3& m : M) m_max = std::max(m_max, Largest_Modulus(m));
      moduli = 18.0f * Two_Pi * g_max * std::abs(sums.amp) * (std::abs(f) + std::abs(s)) * float(cen) * m_max *
               (Largest_Modulus(mom.R) + Largest_Modulus(mom.I));
    }
    for (int k = 1; k <= 12; ++k) {
      const int code = atom.Slots.Lcode[std::size_t(k - 1)];
      if (code == 0) continue;
      float g = 0.0f;
      if (k <= 3) {
        // d c_n = -2 pi w_k s_n, d s_n = 2 pi w_k c_n.
        g = contribution(sums.amp, Times(sums.Ws[std::size_t(k - 1)], -Two_Pi), Times(sums.Wc[std::size_t(k - 1)], Two_Pi),
                         mom.R, mom.I);
        // Some millionths of its terms in single precision, for phases of some tens of radians:
        // a derivative the site's symmetry makes zero.
        constexpr float Cancelled = 1.0e-4f;
        if (std::abs(g) <= Cancelled * moduli * sums.Wt[std::size_t(k - 1)]) g = 0.0f;
      } else if (k == 4) {
        g = -args.S2 * contribution(sums.amp, sums.C, sums.S, mom.R, mom.I);
      } else if (k == 5) {
        g = contribution(sums.amp_per_occ, sums.C, sums.S, mom.R, mom.I);
      } else if (k <= 11) {
        g = contribution(sums.amp, sums.C, sums.S, mom.dR[std::size_t(k - 6)], mom.dI[std::size_t(k - 6)]);
      } else {
        // The magnetic phase enters every operator as 2 pi kappa MagPh.
        g = contribution(sums.amp, Times(sums.S, -Two_Pi * kappa), Times(sums.C, Two_Pi * kappa), mom.R, mom.I);
      }
      Run_Dimensions::DERIV(code) += atom.Slots.Mult[std::size_t(k - 1)] * pif * g;
    }
    if (!sums.betas) continue;
    // The betas damp every operator's factor by e^-q_n.
    for (int k = 13; k <= 18; ++k) {
      const int code = atom.Slots.Lcode[std::size_t(k - 1)];
      if (code == 0) continue;
      const std::size_t b = std::size_t(k - 13);
      const float g = contribution(sums.amp, sums.Bc[b], sums.Bs[b], mom.R, mom.I);
      Run_Dimensions::DERIV(code) += atom.Slots.Mult[std::size_t(k - 1)] * pif * g;
    }
  }
}

}  // namespace

void Magnetic_Strfac(Strfac_Arguments& args, const Magnetic_Options& opt) { Strfac(Member::Moments, args, 0, opt); }

void Magnetic_Strfac_Fast(Strfac_Arguments& args, int table_reflection, const Magnetic_Options& opt) {
  Strfac(Member::Moments_Fast, args, table_reflection, opt);
}

void Helix_Strfac(Strfac_Arguments& args, const Magnetic_Options& opt) { Strfac(Member::Helix, args, 0, opt); }

}  // namespace Structure_Factors
