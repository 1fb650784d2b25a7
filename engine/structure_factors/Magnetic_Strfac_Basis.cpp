// Magnetic structure factors of phases described by representation analysis: the Fourier
// component of every image of an atom is a combination of the basis functions of one
// irreducible representation, with the refined mixing coefficients C1..C9 of the atom.
#include "engine/structure_factors/Magnetic_Common.h"

#include "engine/control_file/Control_File.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/state/Engine_State.h"

#include <cmath>
#include <complex>
#include <cstdlib>
#include <string>
#include <vector>

namespace Structure_Factors {

using Engine_State::Atom;
using Engine_State::Phase;

namespace {

using Complex = std::complex<float>;
using CVec3 = std::array<Complex, 3>;

std::array<int, Engine_Limits::NPHT> Basis_Stamp{}, Basis_Fast_Stamp{};

float Slot(int atom, int k) { return Atom(atom).Slots.Value[std::size_t(k - 1)]; }

// The atom slot that holds coefficient m (1..9): C1..C6 in slots 6..11, C7..C9 in 13..15.
int Coefficient_Slot(int m) { return m <= 6 ? m + 5 : m + 6; }

CVec3 Times(const Mat3& U, const CVec3& v) {
  CVec3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i] += U[i][j] * v[j];
  return r;
}

void Basis(bool fast, Strfac_Arguments& args, int table_reflection, const Magnetic_Options& opt) {
  const int n = args.Pattern, r = args.Reflection, phase = args.Phase;
  const auto& ph = Phase(phase);

  // 1-2. Vector, domain, scattering vector and moment matrix.
  const int kn = (!fast && opt.Kvec_Number) ? *opt.Kvec_Number : Run_Dimensions::IHKL(r, n);
  const char kind = (opt.Domain_Matrix && opt.Domain_Kind) ? *opt.Domain_Kind : 'N';
  const Mat3 identity = {{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
  Vec3 H = args.H;
  Mat3 U = identity;
  if (kind == 'T')
    H = Row_Times(args.H, *opt.Domain_Matrix);
  else if (opt.Domain_Matrix)
    U = To_Real(*opt.Domain_Matrix);

  // 3. Factors of the call.
  const int aj = std::abs(ph.Jbt);
  int c = args.Cen;
  if ((aj == 10 || aj == 15) && ph.TimeRev_Ops[std::size_t(std::max(args.Nsym, 0))] == -1) c = 1;
  const float f = Vector_Factor(phase, kn);
  const float kappa = Kappa(phase, kn);
  const float eps = opt.Minus_K ? -kappa : kappa;
  int g0 = 0;
  for (int p = 1; p < phase; ++p) g0 += std::abs(Phase(p).MagMat);
  const double p_mag = ((aj == 10 || aj == 15) && c == 2) ? 0.134771 : double(Magnetic_Amplitude);
  const int nbas = ph.N_Bas;
  const Complex v_imag(0.0f, -kappa);  // the phase -i kappa of an imaginary coefficient

  // 4. Cell in the pattern.
  const Pattern_Cell cell = Phase_Cell_In_Pattern(phase, n);
  const float x_table = 2000.0f * std::sqrt(args.S2);

  // 5. Refined magnetic phases brought to their fraction once per cycle.
  if (Moment_Table_Stale(phase, fast ? Basis_Fast_Stamp : Basis_Stamp))
    for (int a = 1; a <= args.Nat; ++a) Reduce_Refined_Slot(args.First_Atom + a, 12);

  // 6. Operators.
  const int nsym = std::max(args.Nsym, 0);
  std::vector<Vec3> h(static_cast<std::size_t>(nsym));
  std::vector<float> ht(static_cast<std::size_t>(nsym));
  for (int s = 1; s <= nsym; ++s) {
    if (s == 1) {
      h[0] = H;
      continue;
    }
    Mat3I R{};
    Vec3 t{};
    Phase_Operator(phase, s, R, t);
    h[std::size_t(s - 1)] = Row_Times(H, R);
    ht[std::size_t(s - 1)] = H[0] * t[0] + H[1] * t[1] + H[2] * t[2];
  }

  const bool derivatives = !fast && Derivatives_Wanted(phase);
  CVec3 M{};
  struct Atom_Sums {
    int atom = 0;
    float amp = 0.0f, amp_per_occ = 0.0f;
    CVec3 T{};
    std::array<CVec3, 3> P{};                      // sum_s (h_s)_k E S
    std::array<CVec3, Engine_Limits::NBASIS> Y{};  // sum_s v_n E Psi_n
  };
  std::vector<Atom_Sums> kept;

  // 7-8. The selected atoms.
  for (int a = 1; a <= args.Nat; ++a) {
    const int i = args.First_Atom + a;
    if (!Atom_Takes_Part(i, phase, kn)) continue;
    const int g = g0 + Atom(i).Mag;
    if (Atom(i).Mag < 1 || g > Engine_Limits::NIREPS)
      Stop_For_Atom("Representation " + std::to_string(g) + " outside 1.." + std::to_string(Engine_Limits::NIREPS), phase, i);
    if (nbas > Engine_Limits::NBASIS)
      Stop_For_Atom("Number of basis functions " + std::to_string(nbas) + " above " + std::to_string(Engine_Limits::NBASIS),
                    phase, i);
    // An atom holds nine coefficients: functions 10 to 12 take zero.
    std::array<float, Engine_Limits::NBASIS> fc{};
    for (int m = 1; m <= 9; ++m) fc[std::size_t(m - 1)] = f * Slot(i, Coefficient_Slot(m));
    const float ff = fast ? Table_Form_Factor(args, table_reflection, a) : Magnetic_Form_Factor(n, i, args.S2, x_table);
    // A centric phase lists half its operators: the centre's copies add the real part once more,
    // as the moments route counts them by Cen.
    const double per_occ = double(c) * p_mag * std::exp(-double(Slot(i, 4)) * double(args.S2)) * double(ff);
    Atom_Sums sums;
    sums.atom = i;
    sums.amp = float(double(Slot(i, 5)) * per_occ);
    sums.amp_per_occ = float(per_occ);
    Vec3 x = {Slot(i, 1), Slot(i, 2), Slot(i, 3)};
    if (fast && opt.Domain_Translation && opt.Domain_Matrix) {
      x = Apply(U, x);
      for (int k = 0; k < 3; ++k) x[k] += (*opt.Domain_Translation)[k];
    }
    const float magph = Slot(i, 12);
    for (int s = 1; s <= nsym; ++s) {
      const Vec3& hs = h[std::size_t(s - 1)];
      const float phi = Two_Pi * (hs[0] * x[0] + hs[1] * x[1] + hs[2] * x[2] + ht[std::size_t(s - 1)] + kappa * magph);
      const Complex E(std::cos(phi), std::sin(phi));
      CVec3 S{};
      for (int b = 0; b < nbas; ++b) {
        CVec3 psi;
        for (int k = 0; k < 3; ++k)
          psi[k] = Complex(Control_File::BASR(k, b, g - 1, s - 1), -eps * Control_File::BASI(k, b, g - 1, s - 1));
        const Complex v = Phase(phase).Coef_Imag_Flags[std::size_t(b)] == 1 ? v_imag : Complex(1.0f, 0.0f);
        for (int k = 0; k < 3; ++k) {
          S[k] += fc[std::size_t(b)] * v * psi[k];
          if (derivatives) sums.Y[std::size_t(b)][k] += v * E * psi[k];
        }
      }
      const CVec3 Sjs = Times(U, S);
      for (int k = 0; k < 3; ++k) {
        const Complex es = E * Sjs[k];
        M[k] += sums.amp * es;
        sums.T[k] += es;
        if (derivatives)
          for (int q = 0; q < 3; ++q) sums.P[std::size_t(q)][k] += hs[q] * es;
      }
    }
    if (derivatives) kept.push_back(sums);
  }

  // 9. The intensity: the imaginary parts count only for an acentric (or primed) centre.
  const Vec3 A = {M[0].real(), M[1].real(), M[2].real()};
  const Vec3 B = {M[0].imag(), M[1].imag(), M[2].imag()};
  const Perpendicular_Square perp = Perpendicular_Part(A, B, c == 1, H, args.S2, cell);
  const float pif = float(ph.Lattice_Mult_Sq);
  args.F2 = pif * perp.Value;

  // 10. The vector kept for the reflection lists.
  for (int k = 1; k <= 3; ++k) Run_Dimensions::Mhv(k, r, n) = M[std::size_t(k - 1)] * ph.Lattice_Mult;

  if (!derivatives) return;

  // 11. Derivatives, each the derivative of M with respect to one slot.
  const Complex two_pi_i(0.0f, Two_Pi);
  for (const Atom_Sums& sums : kept) {
    const auto& atom = Atom(sums.atom);
    auto add = [&](int slot, const CVec3& dM) {
      const int code = atom.Slots.Lcode[std::size_t(slot - 1)];
      if (code == 0) return;
      float g = 0.0f;
      for (int k = 0; k < 3; ++k) g += perp.GA[k] * dM[k].real() + perp.GB[k] * dM[k].imag();
      Run_Dimensions::DERIV(code) += atom.Slots.Mult[std::size_t(slot - 1)] * pif * g;
    };
    auto scaled = [](const CVec3& v, Complex x) { return CVec3{v[0] * x, v[1] * x, v[2] * x}; };
    for (int k = 1; k <= 3; ++k) add(k, scaled(sums.P[std::size_t(k - 1)], two_pi_i * sums.amp));
    add(4, scaled(sums.T, Complex(-args.S2 * sums.amp, 0.0f)));
    add(5, scaled(sums.T, Complex(sums.amp_per_occ, 0.0f)));
    for (int m = 1; m <= 9; ++m) {
      const CVec3 dM = m <= nbas ? Times(U, scaled(sums.Y[std::size_t(m - 1)], Complex(f * sums.amp, 0.0f))) : CVec3{};
      add(Coefficient_Slot(m), dM);
    }
    add(12, scaled(sums.T, two_pi_i * (kappa * sums.amp)));
  }
}

}  // namespace

void Magnetic_Strfac_Basis(Strfac_Arguments& args, const Magnetic_Options& opt) { Basis(false, args, 0, opt); }

void Magnetic_Strfac_Basis_Fast(Strfac_Arguments& args, int table_reflection, const Magnetic_Options& opt) {
  Basis(true, args, table_reflection, opt);
}

}  // namespace Structure_Factors
