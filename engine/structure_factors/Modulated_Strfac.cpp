// The structure factor of a displacively modulated phase.
//
// Every atom and every symmetry image of it is placed, with its displacement
//   u = sum over waves of M (R/e cos(theta + 2 pi x4) + I/e sin(theta + 2 pi x4)),
// at every point of the average over the modulation, and the scattering of all of them is
// summed and divided by the number of points, so that a satellite H = hkl + m k picks up the
// Fourier component of the displacement wave directly, without an expansion in Bessel
// functions.  The route depends on the vectors (Phase_Modulation_Route):
//   - commensurate: x4 = k.L over the cells L of the supercell, which holds the whole periods
//     (aliasing of high harmonics and the lock-in of the global phase included, as they are
//     real for such a structure);
//   - incommensurate: k.L over the cells of the supercell of the commensurate components
//     plus the internal coordinates, integrated by a quadrature exact for the harmonics
//     present; the result is then the Bessel expansion's without truncating it.
// A centric phase (Cen 2) takes the mean of each image and its partner through the origin,
// whose wave is the inverted one: -u(-x4).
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
// A component is commensurate when it lies within Fraction_Tolerance of p/q with q up to
// Max_Commensurate_Denominator: the four-decimal rounding of such a fraction (0.3333, 0.1429)
// still counts, while an incommensurate value such as 0.2887 is not pulled onto a long
// approximant (11/38) whose supercell would not close the wave's period.  A long rational
// period is harmless on the other route: it only loses aliasing of order q.
constexpr double Fraction_Tolerance = 6e-5;
constexpr int Max_Commensurate_Denominator = 24;
// Relations k = sum c_b q_b + rational between the vectors, and satellite orders of H.
constexpr int Max_Vector_Order = 4, Max_Satellite_Order = 8;
constexpr double Order_Tolerance = 2e-4;

std::array<int, 3> Supercell_Size{1, 1, 1};

[[noreturn]] void Stop_For_Phase(const std::string& text) {
  Run_IO::Stop_With_Message(text, 1);
  platform::Error_Stop();
}

// The denominator q of a commensurate component (1 for an integer), 0 for an incommensurate one.
int Commensurate_Denominator(double v) {
  const double f = std::abs(v - std::round(v));
  if (f < Fraction_Tolerance) return 1;
  for (int q = 2; q <= Max_Commensurate_Denominator; ++q)
    if (std::abs(f * q - std::round(f * q)) < Fraction_Tolerance * q) return q;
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
  int Vector = 0, Set = 0;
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
  wave.Vector = dvek;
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
// part of the atom's factor (Cre, Cim, Sre, Sim).  They and the structure factor are summed in
// double precision: a weak satellite is a small remainder of terms of the size of the main
// reflection, and single precision would leave it only a few significant digits.
using Sums4 = std::array<double, 4>;

// One wave at one operator: the products H M (per axis, divided by the cell length), the
// wave's orders on the internal coordinates and its angle theta; the cos and sin of the
// image's and the partner's wave argument at the current point of the average.
struct Wave_Term {
  Wave W;
  int Number = 0;  // the wave's number in the atom (its slots)
  std::array<int, 3> Order{};  // on the internal coordinates
  std::array<double, 3> Cell_K{};  // the vector less its internal part (Cell_Part)
  double ca = 0, sa = 0, cp = 0, sp = 0;
  std::array<double, 3> d{};  // d(s, n)_j / e_j
  double Theta = 0.0;
};

constexpr double Two_Pi_D = 6.283185307179586;
double Cycles_Angle(double cycles) { return Two_Pi_D * (cycles - std::floor(cycles)); }

using Orders = std::array<int, Max_Internal>;

void Fold_Denominator(std::array<int, 3>& N, int j, int den) {
  N[std::size_t(j)] = QZTV_Math_General::Ppcm(den, N[std::size_t(j)]);
}

// Whether every component of v is commensurate; the denominators folded into N when it is.
bool Commensurate_Vector(const std::array<double, 3>& v, std::array<int, 3>& N) {
  std::array<int, 3> den{};
  for (int j = 0; j < 3; ++j)
    if ((den[std::size_t(j)] = Commensurate_Denominator(v[std::size_t(j)])) == 0) return false;
  for (int j = 0; j < 3; ++j) Fold_Denominator(N, j, den[std::size_t(j)]);
  return true;
}

void Check_Supercell(int phase, const std::array<int, 3>& N) {
  const long long cells = (long long)N[0] * N[1] * N[2];
  if (cells > Max_Supercell_Cells)
    Stop_For_Phase(platform::Format("(A,I0,A,I0,A,I0,A,I0,A,I0,A)", " => Propagation vectors of phase ", phase,
                                    ": the commensurate supercell ", N[0], " x ", N[1], " x ", N[2], " exceeds ",
                                    int(Max_Supercell_Cells), " cells"));
}

// Every c in the box [-limit, limit]^d (d <= Max_Internal, the rest 0) in turn, while `visit`
// returns true.
template <class Visit>
void For_Each_Order(int d, int limit, Visit visit) {
  Orders c{};
  for (int b = 0; b < d; ++b) c[std::size_t(b)] = -limit;
  while (true) {
    if (!visit(c)) return;
    int b = 0;
    while (b < d && c[std::size_t(b)] == limit) c[std::size_t(b++)] = -limit;
    if (b == d) return;
    ++c[std::size_t(b)];
  }
}

int Order_Size(const Orders& c) { return std::abs(c[0]) + std::abs(c[1]) + std::abs(c[2]); }

std::array<double, 3> Minus_Orders(const Vec3& v, const Modulation_Route& route, const Orders& c) {
  std::array<double, 3> r{double(v[0]), double(v[1]), double(v[2])};
  for (int b = 0; b < route.Internal; ++b)
    for (int j = 0; j < 3; ++j) r[std::size_t(j)] -= c[std::size_t(b)] * double(route.Basis[std::size_t(b)][std::size_t(j)]);
  return r;
}

// v - sum_b c_b q_b, each component put on the supercell's grid 1/N_j when it lies on it: the
// cycles the cells add then close whole periods exactly (0.3333 is taken as the 1/3 it stands
// for).  The internal part of an incommensurate route runs with the internal coordinates,
// which absorb the shift q_b.L of each cell.
std::array<double, 3> Cell_Part(const Vec3& v, const Modulation_Route& route, const Orders& c) {
  auto r = Minus_Orders(v, route, c);
  for (int j = 0; j < 3; ++j) {
    const double N = route.Supercell[std::size_t(j)], n = N * r[std::size_t(j)];
    if (std::abs(n - std::round(n)) < Order_Tolerance * N) r[std::size_t(j)] = std::round(n) / N;
  }
  return r;
}

// The satellite orders m of H: H - sum m_b q_b a vector of the supercell's reciprocal lattice
// (N_j times each component an integer), the closest such m; false when H is no satellite of
// the internal coordinates, so that its average over them vanishes.
bool Satellite_Orders(const Modulation_Route& route, const Vec3& H, Orders& m) {
  double best = Order_Tolerance;
  bool found = false;
  For_Each_Order(route.Internal, Max_Satellite_Order, [&](const Orders& c) {
    const auto r = Minus_Orders(H, route, c);
    double error = 0.0;
    for (int j = 0; j < 3; ++j) {
      const double n = route.Supercell[std::size_t(j)] * r[std::size_t(j)];
      error = std::max(error, std::abs(n - std::round(n)) / route.Supercell[std::size_t(j)]);
    }
    if (error < best || (found && error == best && Order_Size(c) < Order_Size(m))) {
      best = error;
      m = c;
      found = true;
    }
    return true;
  });
  return found;
}

}  // namespace

void Commensurate_Supercell(int phase, int count, std::array<int, 3>& N) {
  N = {1, 1, 1};
  if (count < 1) return;
  const auto& ph = Phase(phase);
  count = std::min(count, Engine_Limits::N_EQ);
  for (int k = 1; k <= count; ++k) {
    if (ph.Kvec_Has_Moments[std::size_t(k - 1)] == 1) continue;
    for (int j = 0; j < 3; ++j) {
      const int den = Commensurate_Denominator(ph.Kvec_Value[std::size_t(k - 1)][std::size_t(j)]);
      if (den > 0) Fold_Denominator(N, j, den);
    }
  }
  Check_Supercell(phase, N);
}

Modulation_Route Phase_Modulation_Route(int phase) {
  Modulation_Route route;
  const auto& ph = Phase(phase);
  Commensurate_Supercell(phase, Supercell_Vector_Count(phase), route.Supercell);
  const int nvk = std::clamp(ph.Nvk, 0, Engine_Limits::N_EQ);
  route.Orders.assign(std::size_t(nvk), Orders{});
  for (int v = 1; v <= nvk; ++v) {
    if (ph.Kvec_Has_Moments[std::size_t(v - 1)] == 1) continue;
    const Vec3& k = ph.Kvec_Value[std::size_t(v - 1)];
    if (Commensurate_Vector({k[0], k[1], k[2]}, route.Supercell)) continue;
    // A multiple (or combination) of the incommensurate vectors met so far, up to a
    // commensurate part, follows their internal coordinates; any other opens a new one.
    Orders best{};
    bool related = false;
    For_Each_Order(route.Internal, Max_Vector_Order, [&](const Orders& c) {
      std::array<int, 3> N = route.Supercell;
      if (Order_Size(c) > 0 && (!related || Order_Size(c) < Order_Size(best)) &&
          Commensurate_Vector(Minus_Orders(k, route, c), N)) {
        best = c;
        related = true;
      }
      return true;
    });
    if (related) {
      Commensurate_Vector(Minus_Orders(k, route, best), route.Supercell);
      route.Orders[std::size_t(v - 1)] = best;
      continue;
    }
    if (route.Internal == Max_Internal)
      Stop_For_Phase(platform::Format("(A,I0,A,I0,A,I0,A)", " => Propagation vector ", v, " of phase ", phase,
                                      ": more than ", Max_Internal, " independent incommensurate vectors"));
    route.Basis.push_back(k);
    route.Orders[std::size_t(v - 1)][std::size_t(route.Internal++)] = 1;
  }
  Check_Supercell(phase, route.Supercell);
  return route;
}

std::string Modulation_Route_Line(int phase) {
  const Modulation_Route route = Phase_Modulation_Route(phase);
  const auto& N = route.Supercell;
  if (route.Internal == 0)
    return platform::Format("(A,I0,A,I0,A,I0)", " => Modulation: commensurate, summed over the supercell ", N[0], " x ", N[1],
                            " x ", N[2]);
  return platform::Format("(A,I0,A,I0,A,I0,A,I0)", " => Modulation: incommensurate, integrated over ", route.Internal,
                          " internal coordinate(s) in the supercell ", N[0], " x ", N[1], " x ", N[2]);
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

  // 1. The route: the supercell, and for an incommensurate phase the orders of H on the
  // internal coordinates (none: H is no satellite of them and every image averages to zero).
  const Modulation_Route route = Phase_Modulation_Route(phase);
  Supercell_Size = route.Supercell;
  const int N1 = Supercell_Size[0], N2 = Supercell_Size[1], N3 = Supercell_Size[2];
  const float N = float(N1) * float(N2) * float(N3);
  Orders m{};
  const bool satellite = route.Internal == 0 || Satellite_Orders(route, H, m);
  const std::array<double, 3> Cell_H = Cell_Part(H, route, m);

  // 2. The magnetic phases of refined atoms brought to their signed fraction, once per cycle.
  int& ready = Moments_Ready[std::size_t(phase - 1)];
  if (ready == 0) {
    for (int i = 1; i <= nat; ++i) Reduce_Refined_Slot(a.First_Atom + i, 12);
    ready = 1;
  }

  // 3. The operators turned onto the reflection.
  std::vector<Vec3> Hn(static_cast<std::size_t>(nsym));
  std::vector<double> Ht(static_cast<std::size_t>(nsym));
  for (int k = 1; k <= nsym; ++k) {
    if (k == 1) {
      Hn[0] = H;
      continue;
    }
    Mat3I R;
    Vec3 t;
    Phase_Operator(phase, k, R, t);
    Hn[std::size_t(k - 1)] = Row_Times(H, R);
    Ht[std::size_t(k - 1)] = double(H[0]) * t[0] + double(H[1]) * t[1] + double(H[2]) * t[2];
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
  double a1 = 0, a2 = 0, a3 = 0, a4 = 0, a5 = 0, a6 = 0, a7 = 0, a8 = 0;
  std::vector<Wave_Term> terms;

  for (int i = 1; i <= nat; ++i) {
    const int g = a.First_Atom + i;
    const auto& atom = Atom(g);
    const auto& sv = atom.Slots.Value;
    auto& w = work[std::size_t(i - 1)];
    const float dw = std::exp(-sv[3] * s2);
    const int species = Engine_State::Atom_Species(g)[std::size_t(n - 1)][0];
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
      const double Tre = double(T) * ore * weight, Tim = double(T) * oim * weight;
      const double phi = Cycles_Angle(double(h[0]) * x[0] + double(h[1]) * x[1] + double(h[2]) * x[2] + Ht[std::size_t(k - 1)]);

      // The waves at this operator.
      terms.clear();
      double rho = 0.0;  // bounds the amplitude of the displacement phase D
      for (int wv = 1; wv <= waves; ++wv) {
        Wave_Term term;
        term.W = Atom_Wave(phase, g, wv);
        if (!term.W.Valid) continue;
        term.Number = wv;
        const Vec3 d = k == 1 ? H : Row_Times(H, Displacement_Matrix(phase, term.W.Set, k));
        for (int j = 0; j < 3; ++j) term.d[std::size_t(j)] = double(d[std::size_t(j)]) / cell[std::size_t(j)];
        const float psi = ph.DPhas[std::size_t(k - 1)][std::size_t(term.W.Set - 1)];
        term.Theta = Two_Pi_D * (double(term.W.Phase) + psi);
        if (route.Internal > 0) term.Order = route.Orders[std::size_t(term.W.Vector - 1)];
        term.Cell_K = Cell_Part(term.W.k, route, term.Order);
        for (int j = 0; j < 3; ++j) rho += Two_Pi_D * std::abs(term.d[j]) * (std::abs(term.W.R[j]) + std::abs(term.W.I[j]));
        terms.push_back(term);
      }

      // The points of the average: along each internal coordinate a quadrature of Q_b points,
      // exact for exp(2 pi i m_b t) times the harmonics of exp(i D) up to order
      // c (2 rho + 24), beyond which their Bessel factors are negligible; c the highest order
      // of a wave on the coordinate.
      std::array<int, Max_Internal> Q{1, 1, 1};
      long long points = 1;
      for (int bi = 0; bi < route.Internal; ++bi) {
        int c = 0;
        for (const auto& t : terms) c = std::max(c, std::abs(t.Order[std::size_t(bi)]));
        Q[std::size_t(bi)] = 1 + std::abs(m[std::size_t(bi)]) + c * (int(std::ceil(2.0 * rho)) + 24);
        points *= Q[std::size_t(bi)];
      }
      if (!satellite) points = 0;

      // Over the cells of the supercell and the points of the internal coordinates: cos and
      // sin of the image and of its partner through the origin, and for the derivatives the
      // same sums weighted by d(Phi)/d(slot), d(Psi)/d(slot).  The partner of the image at
      // x + u(x4) is -x - u(-x4): its wave runs with the opposite argument and sign.
      double cc = 0, ss = 0, cx = 0, sx = 0;  // cx, sx: by position (d Psi = -d Phi)
      std::array<std::array<double, 2>, Engine_Limits::NAT_P> acc{};
      for (int L1 = 0; L1 < N1; ++L1)
        for (int L2 = 0; L2 < N2; ++L2)
          for (int L3 = 0; L3 < N3; ++L3)
            for (long long point = 0; point < points; ++point) {
              std::array<double, Max_Internal> tb{};
              for (long long rest = point, bi = 0; bi < route.Internal; ++bi) {
                tb[std::size_t(bi)] = double(rest % Q[std::size_t(bi)]) / Q[std::size_t(bi)];
                rest /= Q[std::size_t(bi)];
              }
              const auto cycles = [&](const std::array<double, 3>& v, const std::array<int, 3>& order) {
                double x4 = v[0] * L1 + v[1] * L2 + v[2] * L3;
                for (int bi = 0; bi < route.Internal; ++bi) x4 += order[std::size_t(bi)] * tb[std::size_t(bi)];
                return x4;
              };
              const double hl = Cycles_Angle(cycles(Cell_H, m));
              double D = 0.0, Dp = 0.0;
              for (auto& t : terms) {
                const double alpha = Cycles_Angle(cycles(t.Cell_K, t.Order));
                t.ca = std::cos(alpha + t.Theta);
                t.sa = std::sin(alpha + t.Theta);
                for (int j = 0; j < 3; ++j) D += Two_Pi_D * t.d[j] * (t.W.R[j] * t.ca + t.W.I[j] * t.sa);
                if (partner) {
                  t.cp = std::cos(t.Theta - alpha);
                  t.sp = std::sin(t.Theta - alpha);
                  for (int j = 0; j < 3; ++j) Dp -= Two_Pi_D * t.d[j] * (t.W.R[j] * t.cp + t.W.I[j] * t.sp);
                }
              }
              const double Phi = phi + hl + D;
              const double cP = std::cos(Phi), sP = std::sin(Phi);
              double cQ = 0.0, sQ = 0.0;
              if (partner) {
                const double Psi = -phi + hl + Dp;
                cQ = std::cos(Psi);
                sQ = std::sin(Psi);
              }
              cc += cP + cQ;
              ss += sP + sQ;
              if (!deriv) continue;
              cx += -sP + sQ;
              sx += cP - cQ;
              // Slot s moves Phi by dphi and Psi by dpsi.
              const auto add = [&](int slot, double dphi, double dpsi) {
                acc[std::size_t(slot - 1)][0] += -sP * dphi - sQ * dpsi;
                acc[std::size_t(slot - 1)][1] += cP * dphi + cQ * dpsi;
              };
              for (const auto& t : terms) {
                const int base = First_Wave_Slot + 7 * (t.Number - 1);
                double dph = 0.0, dps = 0.0;
                for (int j = 0; j < 3; ++j) {
                  add(base + j, Two_Pi_D * t.d[j] * t.ca, partner ? -Two_Pi_D * t.d[j] * t.cp : 0.0);
                  add(base + 3 + j, Two_Pi_D * t.d[j] * t.sa, partner ? -Two_Pi_D * t.d[j] * t.sp : 0.0);
                  dph += t.d[j] * (t.W.I[j] * t.ca - t.W.R[j] * t.sa);
                  if (partner) dps += t.d[j] * (t.W.I[j] * t.cp - t.W.R[j] * t.sp);
                }
                add(base + 6, Two_Pi_D * Two_Pi_D * dph, -Two_Pi_D * Two_Pi_D * dps);
              }
            }
      // The mean over the points of the internal coordinates; the cells' weight is in Tre, Tim.
      if (points > 1) {
        cc /= double(points);
        ss /= double(points);
        cx /= double(points);
        sx /= double(points);
        for (auto& v : acc) v = {v[0] / double(points), v[1] / double(points)};
      }

      C[0] += Tre * cc;
      C[1] += Tim * cc;
      C[2] += Tre * ss;
      C[3] += Tim * ss;
      if (!deriv) continue;
      const auto add_sums = [&](int slot, double dc, double ds) {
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
  const double A = a1 - a5 - a6 - a2, B = a3 - a7 + a8 + a4;
  if (pp.Irf != 3 && pp.Irf != -4) {
    Run_Dimensions::ASFA(r, n) = float(A);
    Run_Dimensions::BSFA(r, n) = float(B);
  }
  const bool plain = std::abs(pp.Irf) == 4 && std::abs(pp.iPow) < 2;
  a.F2 = float(plain ? A * A + B * B
                     : (a1 - a2) * (a1 - a2) + (a5 + a6) * (a5 + a6) + (a3 + a4) * (a3 + a4) + (a7 - a8) * (a7 - a8));
  if (Job.Fou[std::size_t(n - 1)] != 0) Run_Dimensions::PHASEN(r, n) = Nuclear_Phase_Angle(float(A), float(B));
  if (!deriv) return;

  // 7. Derivatives of F2 by every refined slot, through the operator sums of its atom.
  const auto dP = [&](const Sums4& d, double fr, double fi) {
    const double da1 = fr * d[0], da2 = fi * d[1], da3 = fi * d[0], da4 = fr * d[1];
    const double da5 = fr * d[3], da6 = fi * d[2], da7 = fi * d[3], da8 = fr * d[2];
    if (plain) return float(2.0 * (A * (da1 - da5 - da6 - da2) + B * (da3 - da7 + da8 + da4)));
    return float(2.0 * ((a1 - a2) * (da1 - da2) + (a5 + a6) * (da5 + da6) + (a3 + a4) * (da3 + da4) + (a7 - a8) * (da7 - da8)));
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
      DERIV(code) += atom.Slots.Mult[std::size_t(slot - 1)] * d;
    }
  }
}

}  // namespace Structure_Factors
