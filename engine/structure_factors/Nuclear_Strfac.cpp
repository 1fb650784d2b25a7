// The nuclear structure factor of a crystal phase and its derivatives with respect to every
// refined atom parameter.
//
// F(H) = sum over atoms j and operators k of (f_j + i f''_j) occ_j exp(-B_j s^2) T_jk
//        (fre + i fim)_jk exp(2 pi i (H R_k . x_j + H . t_k)),
// accumulated in eight phase sums a1..a8 so that one pass gives both F(H) and the Friedel
// average of |F(H)|^2 and |F(-H)|^2 that powder intensities need.  The derivative sums of each
// atom are accumulated in the same operator loop, so the operators are visited once.
#include "engine/structure_factors/Nuclear_Core.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Species_Form_Factor_Arrays.h"
#include "numerics/QZTV_Strings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace Structure_Factors {

namespace {

using Engine_State::Atom;
using Engine_State::Job;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;

constexpr int N_Slots = Engine_Limits::NAT_P;
constexpr int First_Object_Slot = 19;
constexpr int First_Amplitude_Slot = 97;  // phase slot of amplitude k: 97 + k

// The four operator sums of one derivative quantity: d(Cre), d(Cim), d(Sre), d(Sim).
using Nuclear_Sums4 = std::array<float, 4>;

// Per-atom work of one call.
struct Atom_Work {
  bool Skip = true;        // contributes nothing (empty or invalid operator range)
  bool Object = false;     // species < 0: an object atom
  bool Extended = false;   // derivatives of slots 13-64 wanted (N_t >= 2)
  float fr = 0, fi = 0;    // f occ DW, f'' occ DW
  float fdw = 0, fpdw = 0;  // f DW, f'' DW (the occupancy derivative)
  Nuclear_Sums4 C{};               // Cre, Cim, Sre, Sim
  std::array<Nuclear_Sums4, 3> Position{};
  std::array<Nuclear_Sums4, 6> Beta{};
  int Object_Index = -1;  // row of Object_Work of an object atom
};
using Object_Sums = std::array<Nuclear_Sums4, N_Slots - First_Object_Slot + 1>;

// Scratch of a call, sized by the phase's Nat and Nsym; one set per thread, as the
// reflections of a pass may be worked out on several.
thread_local std::vector<Atom_Work> Work;
thread_local std::vector<Object_Sums> Object_Work;  // only object atoms need the sums of slots 19-64
struct Operator_Work {
  Vec3 hs{};     // H R
  float ht = 0;  // H . t
};
thread_local std::vector<Operator_Work> Ops;

// The anisotropic pairs in slot order 13..18 and their factor m.
constexpr int Nuclear_Beta_I[6] = {0, 1, 2, 0, 0, 1};
constexpr int Nuclear_Beta_J[6] = {0, 1, 2, 1, 2, 2};
constexpr float Nuclear_Beta_M[6] = {1.0f, 1.0f, 1.0f, 2.0f, 2.0f, 2.0f};

}  // namespace

void Nuclear_Structure_Factor(Strfac_Arguments& a, bool from_modes) {
  const int pattern = a.Pattern, phase = a.Phase, nat = a.Nat, nsym = a.Nsym;
  const float s2 = a.S2;
  const Vec3& H = a.H;
  const bool centric = a.Cen != 1;
  const auto& ph = Phase(phase);
  const auto& pp = Phase_Pattern(phase, pattern);
  const float K = float(ph.Lattice_Mult_Sq);
  const bool deriv = Derivatives_Wanted(phase);
  const bool electrons = Electron_Radiation(phase, pattern);

  // The operators turned onto the reflection once for all atoms.
  Ops.resize(std::size_t(std::max(nsym, 0)));
  for (int k = 1; k <= nsym; ++k) {
    Mat3I R;
    Vec3 t;
    Phase_Operator(phase, k, R, t);
    auto& op = Ops[std::size_t(k - 1)];
    for (int j = 0; j < 3; ++j) op.hs[std::size_t(j)] = H[0] * float(R[0][j]) + H[1] * float(R[1][j]) + H[2] * float(R[2][j]);
    op.ht = H[0] * t[0] + H[1] * t[1] + H[2] * t[2];
  }

  auto& odv = Object_Derivative_Vectors;
  odv.Re.fill(0.0f);
  odv.Im.fill(0.0f);
  Work.assign(std::size_t(std::max(nat, 0)), Atom_Work{});
  Object_Work.clear();
  float a1 = 0, a2 = 0, a3 = 0, a4 = 0, a5 = 0, a6 = 0, a7 = 0, a8 = 0;
  // Atoms of one species share their factor at this s^2: worked out once per call.
  std::array<bool, Engine_Limits::N_SPE + 1> known{};
  std::array<std::array<float, 2>, Engine_Limits::N_SPE + 1> factors{};

  for (int j = 1; j <= nat; ++j) {
    const int g = a.First_Atom + j;
    const auto& atom = Atom(g);
    const auto& v = atom.Slots.Value;
    auto& w = Work[std::size_t(j - 1)];
    const int n = Engine_State::Atom_Species(g)[std::size_t(pattern - 1)][0];

    float f, fpp;
    if (n > 0 && n <= Engine_Limits::N_SPE) {
      auto& ff = factors[std::size_t(n)];
      if (!known[std::size_t(n)]) {
        Atom_Scattering(pattern, n, s2, electrons, ff[0], ff[1]);
        known[std::size_t(n)] = true;
      }
      f = ff[0];
      fpp = ff[1];
    } else {
      Atom_Scattering(pattern, n, s2, electrons, f, fpp);
    }
    const float dw = std::exp(-v[3] * s2);
    w.fr = f * v[4] * dw;
    w.fi = fpp * v[4] * dw;
    w.fdw = f * dw;
    w.fpdw = fpp * dw;
    w.Object = n < 0;
    w.Extended = atom.N_t >= 2;

    // Operator range; one that leaves the phase's list, like an empty one, drops the atom.
    int first = atom.Atom_In_Fin[0], last = atom.Atom_In_Fin[1];
    if (first == 0 || last == 0) {
      first = 1;
      last = nsym;
    }
    if (first < 1 || last > nsym || last < first) continue;
    w.Skip = false;

    const Vec3 x = from_modes ? Mode_Positions[std::size_t(g - 1)] : Vec3{v[0], v[1], v[2]};
    const float b[6] = {v[12], v[13], v[14], v[15], v[16], v[17]};
    const bool aniso = b[0] != 0.0f || b[1] != 0.0f || b[2] != 0.0f || b[3] != 0.0f || b[4] != 0.0f || b[5] != 0.0f;
    const bool sash = w.Object && Is_Sash(atom.Typ);
    const bool dpos = deriv;
    const bool dext = deriv && w.Extended;
    if (dext && w.Object) {
      w.Object_Index = int(Object_Work.size());
      Object_Work.emplace_back();
    }
    float Cre = 0, Cim = 0, Sre = 0, Sim = 0;

    for (int k = first; k <= last; ++k) {
      const auto& op = Ops[std::size_t(k - 1)];
      const Vec3& hs = op.hs;
      float T = 1.0f;
      if (aniso)
        T = std::exp(-(b[0] * hs[0] * hs[0] + b[1] * hs[1] * hs[1] + b[2] * hs[2] * hs[2] + 2.0f * b[3] * hs[0] * hs[1] +
                       2.0f * b[4] * hs[0] * hs[2] + 2.0f * b[5] * hs[1] * hs[2]));
      const float phi = Two_Pi * (hs[0] * x[0] + hs[1] * x[1] + hs[2] * x[2] + op.ht);
      const float c = std::cos(phi), s = std::sin(phi);
      float fre = 1.0f, fim = 0.0f;
      if (w.Object) {
        Object_Derivative_Vector* dre = deriv ? &odv.Re : nullptr;
        Object_Derivative_Vector* dim = deriv ? &odv.Im : nullptr;
        if (sash)
          Calc_Form_Factor(pattern, phase, -n, g, s2, hs, fre, fim, dre, dim);
        else
          Object_Form_Factor(pattern, phase, -n, g, s2, hs, fre, fim, dre, dim);
      }
      const float Tre = T * fre, Tim = T * fim;
      Cre += Tre * c;
      Cim += Tim * c;
      if (!centric) {
        Sre += Tre * s;
        Sim += Tim * s;
      }
      if (dpos) {
        for (int i = 0; i < 3; ++i) {
          auto& d = w.Position[std::size_t(i)];
          d[0] -= Two_Pi * Tre * s * hs[std::size_t(i)];
          d[1] -= Two_Pi * Tim * s * hs[std::size_t(i)];
          if (!centric) {
            d[2] += Two_Pi * Tre * c * hs[std::size_t(i)];
            d[3] += Two_Pi * Tim * c * hs[std::size_t(i)];
          }
        }
      }
      if (dext) {
        for (int q = 0; q < 6; ++q) {
          const float hh = Nuclear_Beta_M[q] * hs[std::size_t(Nuclear_Beta_I[q])] * hs[std::size_t(Nuclear_Beta_J[q])];
          auto& d = w.Beta[std::size_t(q)];
          d[0] -= hh * Tre * c;
          d[1] -= hh * Tim * c;
          if (!centric) {
            d[2] -= hh * Tre * s;
            d[3] -= hh * Tim * s;
          }
        }
        if (w.Object) {
          for (int q = First_Object_Slot; q <= N_Slots; ++q) {
            const float dre = odv.Re[std::size_t(q - 1)], dim = odv.Im[std::size_t(q - 1)];
            if (dre == 0.0f && dim == 0.0f) continue;
            auto& d = Object_Work[std::size_t(w.Object_Index)][std::size_t(q - First_Object_Slot)];
            d[0] += T * dre * c;
            d[1] += T * dim * c;
            if (!centric) {
              d[2] += T * dre * s;
              d[3] += T * dim * s;
            }
          }
        }
      }
    }
    w.C = {Cre, Cim, Sre, Sim};
    a1 += w.fr * Cre;
    a2 += w.fi * Cim;
    a3 += w.fi * Cre;
    a4 += w.fr * Cim;
    if (!centric) {
      a5 += w.fr * Sim;
      a6 += w.fi * Sre;
      a7 += w.fi * Sim;
      a8 += w.fr * Sre;
    }
  }

  float A = a1 - a5 - a6 - a2;
  float B = a3 - a7 + a8 + a4;
  const float FA = ph.Lattice_Mult;
  const int r = a.Reflection;
  if (pp.Irf == 3 || pp.Irf == -4) {
    const float fa = Run_Dimensions::ASFA(r, pattern) / FA, fb = Run_Dimensions::BSFA(r, pattern) / FA;
    A += fa;
    B += fb;
    a1 += fa;
    a3 += fb;
  } else {
    Run_Dimensions::ASFA(r, pattern) = A * FA;
    Run_Dimensions::BSFA(r, pattern) = B * FA;
  }

  const bool plain = std::abs(pp.Irf) == 4 && std::abs(pp.iPow) < 2;
  float P;
  if (plain)
    P = A * A + B * B;
  else
    P = a1 * a1 + a2 * a2 + a3 * a3 + a4 * a4 + a5 * a5 + a6 * a6 + a7 * a7 + a8 * a8 +
        2.0f * (a5 * a6 - a7 * a8 - a1 * a2 + a3 * a4);

  if (Job.Fou[std::size_t(pattern - 1)] != 0 || Job.Rpa == -1 || Job.Rpa == -4 || Job.Rpa == -5) {
    Run_Dimensions::PHASEN(r, pattern) = Nuclear_Phase_Angle(A, B);
  }

  a.F2 = P * K;
  if (!deriv) return;

  // dP for the operator-sum derivatives d of an atom whose factors are (fr, fi).  In the
  // averaged mode P = (a1 - a2)^2 + (a5 + a6)^2 + (a3 + a4)^2 + (a7 - a8)^2, differentiated whole.
  const auto dP = [&](const Nuclear_Sums4& d, float fr, float fi) {
    const float da1 = fr * d[0], da2 = fi * d[1], da3 = fi * d[0], da4 = fr * d[1];
    const float da5 = fr * d[3], da6 = fi * d[2], da7 = fi * d[3], da8 = fr * d[2];
    if (plain) {
      const float dA = da1 - da5 - da6 - da2, dB = da3 - da7 + da8 + da4;
      return 2.0f * (A * dA + B * dB);
    }
    return 2.0f * ((a1 - a2) * (da1 - da2) + (a5 + a6) * (da5 + da6) + (a3 + a4) * (da3 + da4) + (a7 - a8) * (da7 - da8));
  };
  auto& DERIV = Run_Dimensions::DERIV;
  const auto& amplitude_slots = Phase_Pattern(phase, 1).Slots;
  const int n_amplitudes = std::min(ph.N_amplitudes, Engine_Limits::MPAR - First_Amplitude_Slot);

  for (int j = 1; j <= nat; ++j) {
    const auto& w = Work[std::size_t(j - 1)];
    if (w.Skip) continue;
    const int g = a.First_Atom + j;
    const auto& slots = Atom(g).Slots;
    const auto add = [&](int slot, float value) {
      const int code = slots.Lcode[std::size_t(slot - 1)];
      if (code != 0) DERIV(code) += K * value * slots.Mult[std::size_t(slot - 1)];
    };
    for (int i = 0; i < 3; ++i) {
      const float d = dP(w.Position[std::size_t(i)], w.fr, w.fi);
      if (!from_modes || slots.Lcode[std::size_t(i)] != 0) {
        add(i + 1, d);
        continue;
      }
      for (int k = 1; k <= n_amplitudes; ++k) {
        const std::size_t s = std::size_t(First_Amplitude_Slot + k - 1);
        const int code = amplitude_slots.Lcode[s];
        if (code == 0) continue;
        DERIV(code) += Position_Mode_Derivative(g, k)[std::size_t(i)] * K * d * amplitude_slots.Mult[s];
      }
    }
    const Nuclear_Sums4& C = w.C;
    add(4, dP(Nuclear_Sums4{-s2 * C[0], -s2 * C[1], -s2 * C[2], -s2 * C[3]}, w.fr, w.fi));
    add(5, dP(C, w.fdw, w.fpdw));
    if (!w.Extended) continue;
    for (int q = 0; q < 6; ++q) add(13 + q, dP(w.Beta[std::size_t(q)], w.fr, w.fi));
    if (w.Object_Index < 0) continue;
    const auto& objects = Object_Work[std::size_t(w.Object_Index)];
    for (int q = First_Object_Slot; q <= N_Slots; ++q) {
      if (slots.Lcode[std::size_t(q - 1)] == 0) continue;
      add(q, dP(objects[std::size_t(q - First_Object_Slot)], w.fr, w.fi));
    }
  }
}

void Nuclear_Strfac(Strfac_Arguments& args) { Nuclear_Structure_Factor(args, false); }

}  // namespace Structure_Factors
