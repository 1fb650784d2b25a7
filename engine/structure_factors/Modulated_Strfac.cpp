// The structure factor of a displacively modulated phase in the commensurate approximation.
//
// Each propagation vector that carries a displacement is approximated by fractions p/q; per
// axis the supercell is the least common multiple of the denominators.  Every atom and every
// symmetry image of it is placed in each cell L of the supercell with its displacement there,
//   u = sum over waves of M (R/e cos(theta + 2 pi k.L) + I/e sin(theta + 2 pi k.L)),
// and the scattering of all of them is summed and divided by the number of cells, so that a
// satellite H = hkl + k picks up the Fourier component of the displacement wave directly,
// without an expansion in Bessel functions.  A centric phase (Cen 2) takes the mean of each
// image and its partner through the origin.
#include "engine/structure_factors/Magnetic_Group_Common.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Species_Form_Factor_Arrays.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/system.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace Structure_Factors {

namespace {

using Engine_State::Atom;
using Engine_State::Job;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;

constexpr int Max_Waves = 6;
constexpr int First_Wave_Slot = 19;  // wave w: slots 19 + 7(w - 1) .. 25 + 7(w - 1)
constexpr float Fraction_Tolerance = 0.001f;
constexpr int Max_Numerator = 500, Max_Denominator = 1000;

// The denominators of the last supercell search, per vector and axis, and its size.
std::vector<std::array<int, 3>> K_Denominators;
std::array<int, 3> Supercell_Size{1, 1, 1};

[[noreturn]] void Stop_For_Phase(const std::string& text) {
  Run_IO::Stop_With_Message(text, 1);
  platform::Error_Stop();
}

// The first q (p = 1..500 outer, q = 2..1000 inner) with |p/q - |v|| < 0.001; 0 when none.
// For each p only the q near p/|v| can match, so only those are tried, in increasing order.
int Denominator(float v) {
  const float a = std::abs(v);
  for (int p = 1; p <= Max_Numerator; ++p) {
    const int lo = std::max(2, int(float(p) / (a + Fraction_Tolerance)) - 1);
    const int hi = a > Fraction_Tolerance ? std::min(Max_Denominator, int(float(p) / (a - Fraction_Tolerance)) + 2)
                                          : Max_Denominator;
    for (int q = lo; q <= hi; ++q)
      if (std::abs(float(p) / float(q) - a) < Fraction_Tolerance) return q;
  }
  return 0;
}

// The displacement matrix of set s for operator op (1..Nsym) of the phase: the identity for
// operator 1 and for a code the reader left empty.
Mat3I Displacement_Matrix(int phase, int s, int op) {
  const int code = op == 1 ? 0 : Phase(phase).Dep_Rot_Index[std::size_t(op - 1)][std::size_t(s - 1)];
  if (code == 0 || std::abs(code) > int(Magnetic_Matrix_Table.size())) return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  Mat3I m = Magnetic_Matrix_Table[std::size_t(std::abs(code) - 1)];
  if (code < 0)
    for (auto& row : m)
      for (int& x : row) x = -x;
  return m;
}

// One displacement wave of an atom: its vector, matrix set, amplitudes and phase; invalid when
// it names no vector or matrix set of the phase.
struct Wave {
  bool Valid = false;
  Vec3 k{};
  int Set = 0;
  Vec3 R{}, I{};
  float Phase = 0.0f;
};

Wave Atom_Wave(int phase, int atom, int w) {
  const auto& ph = Phase(phase);
  const auto& at = Atom(atom);
  Wave wave;
  const int dvek = at.Wave_Dvek[std::size_t(w - 1)], dep = at.Wave_Dep[std::size_t(w - 1)];
  if (dvek < 1 || dvek > std::min(ph.Nvk, Engine_Limits::N_EQ) || dep < 1 || dep > std::min(ph.DepMat, Engine_Limits::NMAGM))
    return wave;
  wave.Valid = true;
  wave.k = ph.Kvec_Value[std::size_t(dvek - 1)];
  wave.Set = dep;
  const auto& sv = at.Slots.Value;
  const std::size_t first = std::size_t(First_Wave_Slot + 7 * (w - 1) - 1);
  wave.R = {sv[first], sv[first + 1], sv[first + 2]};
  wave.I = {sv[first + 3], sv[first + 4], sv[first + 5]};
  wave.Phase = sv[first + 6];
  return wave;
}

int Wave_Count(int atom) { return std::clamp(Atom(atom).Nki, 0, Max_Waves); }

// The anisotropic pairs in slot order 13..18 and their factor in the exponent.
constexpr int Beta_I[6] = {0, 1, 2, 0, 0, 1};
constexpr int Beta_J[6] = {0, 1, 2, 1, 2, 2};
constexpr float Beta_M[6] = {1.0f, 1.0f, 1.0f, 2.0f, 2.0f, 2.0f};

// The four operator sums of one quantity: cos and sin parts of the real and the imaginary
// part of the atom's factor (Cre, Cim, Sre, Sim).
using Sums4 = std::array<float, 4>;

// One wave at one operator: the products H M (per axis, divided by the cell length) and the
// angles theta and theta' of the atom and its centric partner.
struct Wave_Term {
  Wave W;
  int Number = 0;  // the wave's number in the atom (its slots)
  float ca = 0, sa = 0, cp = 0, sp = 0;  // cos and sin of alpha + theta, alpha + theta' in a cell
  Vec3 d{};  // d(s, n)_j / e_j
  float Theta = 0.0f, Theta_Partner = 0.0f;
};

}  // namespace

void Commensurate_Supercell(int phase, int count, std::array<int, 3>& N) {
  N = {1, 1, 1};
  K_Denominators.clear();
  if (count < 1) return;
  const auto& ph = Phase(phase);
  count = std::min(count, Engine_Limits::N_EQ);
  for (int k = 1; k <= count; ++k) {
    std::array<int, 3> den{1, 1, 1};
    const bool magnetic = ph.Kvec_Has_Moments[std::size_t(k - 1)] == 1;
    for (int j = 0; j < 3; ++j) {
      const float v = ph.Kvec_Value[std::size_t(k - 1)][std::size_t(j)];
      if (magnetic || QZTV_Math_General::ZbelongN(v)) continue;
      den[std::size_t(j)] = Denominator(v);
      if (den[std::size_t(j)] == 0)
        Stop_For_Phase(platform::Format("(A,I0,A,I0,A,I0,A,G0,A)", " => Propagation vector ", k, " of phase ", phase,
                                        ": component ", j + 1, " (", v,
                                        ") has no fraction p/q (q <= 1000) within 0.001: no commensurate supercell"));
    }
    K_Denominators.push_back(den);
    for (int j = 0; j < 3; ++j) N[std::size_t(j)] = QZTV_Math_General::Ppcm(den[std::size_t(j)], N[std::size_t(j)]);
  }
  const long long cells = (long long)N[0] * N[1] * N[2];
  if (cells > Max_Supercell_Cells)
    Stop_For_Phase(platform::Format("(A,I0,A,I0,A,I0,A,I0,A,I0,A)", " => Propagation vectors of phase ", phase,
                                    ": the commensurate supercell ", N[0], " x ", N[1], " x ", N[2], " exceeds ",
                                    int(Max_Supercell_Cells), " cells"));
}

int Supercell_Vector_Count(int phase) {
  const auto& ph = Phase(phase);
  if (QZTV_Strings::Trim(ph.Minus_K_Flag) == "Y") return ph.Nvk / 2;
  return ph.Nvk == 0 ? 1 : ph.Nvk;
}

void Modulation_Displacement(Vec3& u, int phase, int atom, int op, int L1, int L2, int L3) {
  u = {0.0f, 0.0f, 0.0f};
  const auto& cell = Phase_Pattern(phase, 1).Phase_Pattern_Cell;
  const Vec3 L = {float(L1), float(L2), float(L3)};
  for (int w = 1; w <= Wave_Count(atom); ++w) {
    const Wave wave = Atom_Wave(phase, atom, w);
    if (!wave.Valid) continue;
    const float theta = Two_Pi * (wave.Phase + Phase(phase).DPhas[std::size_t(op - 1)][std::size_t(wave.Set - 1)] +
                                  wave.k[0] * L[0] + wave.k[1] * L[1] + wave.k[2] * L[2]);
    Vec3 e{};
    for (int j = 0; j < 3; ++j)
      e[j] = (wave.R[j] * std::cos(theta) + wave.I[j] * std::sin(theta)) / cell[std::size_t(j)];
    const Vec3 m = Apply(To_Real(Displacement_Matrix(phase, wave.Set, op)), e);
    for (int j = 0; j < 3; ++j) u[j] += m[j];
  }
}

void Modulated_Strfac(Strfac_Arguments& a) {
  const int n = a.Pattern, r = a.Reflection, phase = a.Phase, nat = std::max(a.Nat, 0), nsym = std::max(a.Nsym, 0);
  const auto& ph = Phase(phase);
  const auto& pp = Phase_Pattern(phase, n);
  const Vec3& H = a.H;
  const float s2 = a.S2;
  const int cen = a.Cen;

  // 1. The supercell.
  Commensurate_Supercell(phase, Supercell_Vector_Count(phase), Supercell_Size);
  const int N1 = Supercell_Size[0], N2 = Supercell_Size[1], N3 = Supercell_Size[2];
  const float N = float(N1) * float(N2) * float(N3);

  // 2. The magnetic phases of refined atoms brought to their signed fraction, once per cycle.
  int& ready = Moments_Ready[std::size_t(phase - 1)];
  if (ready == 0) {
    for (int i = 1; i <= nat; ++i) Reduce_Refined_Slot(a.First_Atom + i, 12);
    ready = 1;
  }

  // 3. The operators turned onto the reflection.
  std::vector<Vec3> Hn(static_cast<std::size_t>(nsym));
  std::vector<float> Ht(static_cast<std::size_t>(nsym));
  for (int k = 1; k <= nsym; ++k) {
    if (k == 1) {
      Hn[0] = H;
      continue;
    }
    Mat3I R;
    Vec3 t;
    Phase_Operator(phase, k, R, t);
    Hn[std::size_t(k - 1)] = Row_Times(H, R);
    Ht[std::size_t(k - 1)] = H[0] * t[0] + H[1] * t[1] + H[2] * t[2];
  }
  const auto& cell = pp.Phase_Pattern_Cell;

  const bool deriv = Derivatives_Wanted(phase) && nat > 0;
  const bool electrons = Electron_Radiation(phase, n);
  const bool partner = cen == 2;
  const float weight = partner ? 1.0f / (2.0f * N) : 1.0f / (N * float(cen));

  struct Atom_Sums {
    float fr = 0, fi = 0, fdw = 0, fpdw = 0;
    Sums4 C{};
    std::array<Sums4, Engine_Limits::NAT_P> D{};  // by slot (index slot - 1)
  };
  std::vector<Atom_Sums> work(static_cast<std::size_t>(nat));
  float a1 = 0, a2 = 0, a3 = 0, a4 = 0, a5 = 0, a6 = 0, a7 = 0, a8 = 0;
  std::vector<Wave_Term> terms;

  for (int i = 1; i <= nat; ++i) {
    const int g = a.First_Atom + i;
    const auto& atom = Atom(g);
    const auto& sv = atom.Slots.Value;
    auto& w = work[std::size_t(i - 1)];
    const float dw = std::exp(-sv[3] * s2);
    const int species = Engine_State::Atom_Species[std::size_t(g - 1)][std::size_t(n - 1)][0];
    float f, fpp;
    Atom_Scattering(n, species, s2, electrons, f, fpp);
    const bool object = species < 0, sash = object && Is_Sash(atom.Typ);
    const Vec3 x = {sv[0], sv[1], sv[2]};
    const float b[6] = {sv[12], sv[13], sv[14], sv[15], sv[16], sv[17]};
    const bool betas = deriv && (atom.N_t == 2 || atom.N_t == 3);
    const int waves = Wave_Count(g);
    Sums4& C = w.C;

    for (int k = 1; k <= nsym; ++k) {
      const Vec3& h = Hn[std::size_t(k - 1)];
      const float T = std::exp(-(b[0] * h[0] * h[0] + b[1] * h[1] * h[1] + b[2] * h[2] * h[2] + 2.0f * b[3] * h[0] * h[1] +
                                 2.0f * b[4] * h[0] * h[2] + 2.0f * b[5] * h[1] * h[2]));
      float ore = 1.0f, oim = 0.0f;
      if (object) {
        if (sash)
          Calc_Form_Factor(n, phase, -species, g, s2, h, ore, oim);
        else
          Object_Form_Factor(n, phase, -species, g, s2, h, ore, oim);
      }
      const float Tre = T * ore * weight, Tim = T * oim * weight;
      const float phi = Two_Pi * (h[0] * x[0] + h[1] * x[1] + h[2] * x[2] + Ht[std::size_t(k - 1)]);

          // The waves at this operator.
      terms.clear();
      for (int wv = 1; wv <= waves; ++wv) {
        Wave_Term term;
        term.W = Atom_Wave(phase, g, wv);
        if (!term.W.Valid) continue;
        term.Number = wv;
        const Vec3 d = k == 1 ? H : Row_Times(H, Displacement_Matrix(phase, term.W.Set, k));
        for (int j = 0; j < 3; ++j) term.d[j] = d[j] / cell[std::size_t(j)];
        const float psi = ph.DPhas[std::size_t(k - 1)][std::size_t(term.W.Set - 1)];
        term.Theta = Two_Pi * (term.W.Phase + psi);
        term.Theta_Partner = Two_Pi * (term.W.Phase + psi - (term.W.k[0] + term.W.k[1] + term.W.k[2]));
        terms.push_back(term);
      }

      // The cells: cos and sin of the image (and its partner) summed over the supercell, and
      // for the derivatives the same sums weighted by d(Phi)/d(slot), d(Psi)/d(slot).
      float cc = 0, ss = 0, cx = 0, sx = 0;  // cx, sx: by position (d Psi = -d Phi)
      std::array<std::array<float, 2>, Engine_Limits::NAT_P> acc{};
      for (int L1 = 0; L1 < N1; ++L1)
        for (int L2 = 0; L2 < N2; ++L2)
          for (int L3 = 0; L3 < N3; ++L3) {
            const float hl = Two_Pi * (H[0] * float(L1) + H[1] * float(L2) + H[2] * float(L3));
            float D = 0.0f, Dp = 0.0f;
            for (auto& t : terms) {
              const float alpha = Two_Pi * (t.W.k[0] * float(L1) + t.W.k[1] * float(L2) + t.W.k[2] * float(L3));
              t.ca = std::cos(alpha + t.Theta);
              t.sa = std::sin(alpha + t.Theta);
              for (int j = 0; j < 3; ++j) D += Two_Pi * t.d[j] * (t.W.R[j] * t.ca + t.W.I[j] * t.sa);
              if (partner) {
                t.cp = std::cos(alpha + t.Theta_Partner);
                t.sp = std::sin(alpha + t.Theta_Partner);
                for (int j = 0; j < 3; ++j) Dp -= Two_Pi * t.d[j] * (t.W.R[j] * t.cp + t.W.I[j] * t.sp);
              }
            }
            const float Phi = phi + hl + D;
            const float cP = std::cos(Phi), sP = std::sin(Phi);
            float cQ = 0.0f, sQ = 0.0f;
            if (partner) {
              const float Psi = -phi + hl + Dp;
              cQ = std::cos(Psi);
              sQ = std::sin(Psi);
            }
            cc += cP + cQ;
            ss += sP + sQ;
            if (!deriv) continue;
            cx += -sP + sQ;
            sx += cP - cQ;
            // Slot s moves Phi by dphi and Psi by dpsi.
            const auto add = [&](int slot, float dphi, float dpsi) {
              acc[std::size_t(slot - 1)][0] += -sP * dphi - sQ * dpsi;
              acc[std::size_t(slot - 1)][1] += cP * dphi + cQ * dpsi;
            };
            for (const auto& t : terms) {
              const int base = First_Wave_Slot + 7 * (t.Number - 1);
              float dph = 0.0f, dps = 0.0f;
              for (int j = 0; j < 3; ++j) {
                add(base + j, Two_Pi * t.d[j] * t.ca, partner ? -Two_Pi * t.d[j] * t.cp : 0.0f);
                add(base + 3 + j, Two_Pi * t.d[j] * t.sa, partner ? -Two_Pi * t.d[j] * t.sp : 0.0f);
                dph += t.d[j] * (t.W.I[j] * t.ca - t.W.R[j] * t.sa);
                if (partner) dps += t.d[j] * (t.W.I[j] * t.cp - t.W.R[j] * t.sp);
              }
              add(base + 6, Two_Pi * Two_Pi * dph, -Two_Pi * Two_Pi * dps);
            }
          }

      C[0] += Tre * cc;
      C[1] += Tim * cc;
      C[2] += Tre * ss;
      C[3] += Tim * ss;
      if (!deriv) continue;
      const auto add_sums = [&](int slot, float dc, float ds) {
        auto& d = w.D[std::size_t(slot - 1)];
        d[0] += Tre * dc;
        d[1] += Tim * dc;
        d[2] += Tre * ds;
        d[3] += Tim * ds;
      };
      for (int c = 0; c < 3; ++c) add_sums(c + 1, Two_Pi * h[c] * cx, Two_Pi * h[c] * sx);
      if (betas)
        for (int q = 0; q < 6; ++q) {
          const float hh = -Beta_M[q] * h[Beta_I[q]] * h[Beta_J[q]];
          add_sums(13 + q, hh * cc, hh * ss);
        }
      for (const auto& t : terms)
        for (int s = 0; s < 7; ++s) {
          const int slot = First_Wave_Slot + 7 * (t.Number - 1) + s;
          add_sums(slot, acc[std::size_t(slot - 1)][0], acc[std::size_t(slot - 1)][1]);
        }
    }

    w.fr = f * sv[4] * dw;
    w.fi = fpp * sv[4] * dw;
    w.fdw = f * dw;
    w.fpdw = fpp * dw;
    a1 += w.fr * C[0];
    a2 += w.fi * C[1];
    a3 += w.fi * C[0];
    a4 += w.fr * C[1];
    a5 += w.fr * C[3];
    a6 += w.fi * C[2];
    a7 += w.fi * C[3];
    a8 += w.fr * C[2];
  }

  // 6. The structure factor; Irf 3 and -4 keep ASFA and BSFA as a fixed part.
  if (pp.Irf == 3 || pp.Irf == -4) {
    a1 += Run_Dimensions::ASFA(r, n);
    a8 += Run_Dimensions::BSFA(r, n);
  }
  const float A = a1 - a5 - a6 - a2, B = a3 - a7 + a8 + a4;
  if (pp.Irf != 3 && pp.Irf != -4) {
    Run_Dimensions::ASFA(r, n) = A;
    Run_Dimensions::BSFA(r, n) = B;
  }
  const bool plain = std::abs(pp.Irf) == 4 && std::abs(pp.iPow) < 2;
  a.F2 = plain ? A * A + B * B : (a1 - a2) * (a1 - a2) + (a5 + a6) * (a5 + a6) + (a3 + a4) * (a3 + a4) + (a7 - a8) * (a7 - a8);
  if (Job.Fou[std::size_t(n - 1)] != 0) Run_Dimensions::PHASEN(r, n) = Nuclear_Phase_Angle(A, B);
  if (!deriv) return;

  // 7. Derivatives of F2 by every refined slot, through the operator sums of its atom.
  const auto dP = [&](const Sums4& d, float fr, float fi) {
    const float da1 = fr * d[0], da2 = fi * d[1], da3 = fi * d[0], da4 = fr * d[1];
    const float da5 = fr * d[3], da6 = fi * d[2], da7 = fi * d[3], da8 = fr * d[2];
    if (plain) return 2.0f * (A * (da1 - da5 - da6 - da2) + B * (da3 - da7 + da8 + da4));
    return 2.0f * ((a1 - a2) * (da1 - da2) + (a5 + a6) * (da5 + da6) + (a3 + a4) * (da3 + da4) + (a7 - a8) * (da7 - da8));
  };
  auto& DERIV = Run_Dimensions::DERIV;
  for (int i = 1; i <= nat; ++i) {
    const int g = a.First_Atom + i;
    const auto& atom = Atom(g);
    const auto& w = work[std::size_t(i - 1)];
    const int last_wave_slot = First_Wave_Slot + 7 * Wave_Count(g) - 1;
    const bool betas = atom.N_t == 2 || atom.N_t == 3;
    for (int slot = 1; slot <= Engine_Limits::NAT_P; ++slot) {
      const int code = atom.Slots.Lcode[std::size_t(slot - 1)];
      if (code == 0) continue;
      float d;
      if (slot <= 3 || (slot >= First_Wave_Slot && slot <= last_wave_slot) || (betas && slot >= 13 && slot <= 18))
        d = dP(w.D[std::size_t(slot - 1)], w.fr, w.fi);
      else if (slot == 4)
        d = dP(w.C, -s2 * w.fr, -s2 * w.fi);
      else if (slot == 5)
        d = dP(w.C, w.fdw, w.fpdw);
      else
        continue;
      DERIV(code) += Multiplier_Sign(atom.Slots.Mult[std::size_t(slot - 1)]) * d;
    }
  }
}

}  // namespace Structure_Factors
