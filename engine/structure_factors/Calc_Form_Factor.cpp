// Form factor of a "SASH" atom: a scattering density expanded in symmetry-adapted spherical
// harmonics (real harmonics with parity, "ylmp", or cubic harmonics, "klj") about the atom,
// with radial parts that give spherical Bessel functions of Q R:
//   f(h) = 2 sqrt(pi) c0 (f_s + i f_s'') sum_i i^l_i Y_i(u') c_i j_l_i(Q R),
// u' the unit reflection vector in the atom's local axes.
#include "engine/structure_factors/Structure_Factors.h"

#include "crystal/QZTV_Reflections.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Spherical_Harmonics.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace Structure_Factors {

namespace {

constexpr float Four_Pi = 12.566371f;
constexpr float Two_Sqrt_Pi = 3.5449077f;

// i^l.
std::complex<double> I_Power(int l) {
  switch (((l % 4) + 4) % 4) {
    case 0: return {1.0, 0.0};
    case 1: return {0.0, 1.0};
    case 2: return {-1.0, 0.0};
    default: return {0.0, -1.0};
  }
}

}  // namespace

void Calc_Form_Factor(int pattern, int phase, int species, int atom, float s2, const Vec3& h_s, float& f_re,
                      float& f_im, Object_Derivative_Vector* dfre, Object_Derivative_Vector* dfim) {
  f_re = 1.0f;
  f_im = 0.0f;
  if (dfre) dfre->fill(0.0f);
  if (dfim) dfim->fill(0.0f);
  const auto& at = Engine_State::Atom(atom);
  const int record = at.Spc;
  if (record < 1 || record > int(Engine_State::Job.SASH_Table.size())) return;
  const auto& sash = Engine_State::Job.SASH_Table[std::size_t(record - 1)];
  const auto& v = at.Slots.Value;

  float f, fpp;
  Species_Scattering_Factor(pattern, species, s2, Electron_Radiation(phase, pattern), f, fpp);
  const float Q = Four_Pi * std::sqrt(s2);
  const float R = v[18], c0 = v[19];
  const double x = double(Q * R);
  const float G = Two_Sqrt_Pi * c0;

  // The reflection in the atom's local axes (the axes are stored column by column).
  const Vec3 u = QZTV_Reflections::Hkl_Unit_Cartesian(h_s, Engine_State::Phase(phase).Phase_Cell_Record);
  Vec3 ul{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) ul[std::size_t(r)] += sash.Sash_Axes[std::size_t(c)][std::size_t(r)] * u[std::size_t(c)];

  const int n = std::clamp(sash.Sash_Terms, 0, int(sash.Sash_Index.size()));
  const bool cubic = sash.Sash_Kind.compare(0, 3, "klj") == 0;
  std::array<float, 12> Y{};
  int lmax = 0;
  for (int i = 0; i < n; ++i) {
    const auto& ix = sash.Sash_Index[std::size_t(i)];
    Y[std::size_t(i)] = cubic ? QZTV_Spherical_Harmonics::Cubic_Harmonic_Value(ix[0], ix[1], ul)
                              : QZTV_Spherical_Harmonics::Real_Spherical_Harmonic(ix[0], ix[1], ix[2], ul);
    lmax = std::max(lmax, ix[0]);
  }
  // Every order the record uses, whatever the order of its terms.
  std::vector<double> sj(std::size_t(std::max(lmax, 1) + 1)), dj(sj.size());
  int done = 0;
  QZTV_Spherical_Harmonics::Spherical_Bessel_Functions(lmax, x, done, sj, dj);

  std::complex<double> S{}, dS{};
  for (int i = 0; i < n; ++i) {
    const int l = sash.Sash_Index[std::size_t(i)][0];
    const double ci = v[std::size_t(20 + i)];
    const double jl = l >= 0 && l <= done ? sj[std::size_t(l)] : 0.0;
    const double djl = l >= 0 && l <= done ? dj[std::size_t(l)] : 0.0;
    S += I_Power(l) * double(Y[std::size_t(i)]) * ci * jl;
    dS += I_Power(l) * double(Y[std::size_t(i)]) * ci * djl;
  }
  const std::complex<double> species_factor(double(G * f), double(G * fpp));
  const std::complex<double> F = S * species_factor;
  f_re = float(F.real());
  f_im = float(F.imag());

  if (!dfre || !dfim || !Derivatives_Wanted(phase)) return;
  const auto& codes = at.Slots.Lcode;
  const auto put = [&](int slot, std::complex<double> d) {
    (*dfre)[std::size_t(slot - 1)] = float(d.real());
    (*dfim)[std::size_t(slot - 1)] = float(d.imag());
  };
  if (codes[18] != 0) put(19, double(Q) * dS * species_factor);
  // d/dc0 formed from 2 sqrt(pi) directly, so that c0 = 0 has its derivative too.
  if (codes[19] != 0) put(20, S * std::complex<double>(double(Two_Sqrt_Pi * f), double(Two_Sqrt_Pi * fpp)));
  for (int i = 0; i < n; ++i) {
    if (codes[std::size_t(20 + i)] == 0) continue;
    const int l = sash.Sash_Index[std::size_t(i)][0];
    const double jl = l >= 0 && l <= done ? sj[std::size_t(l)] : 0.0;
    put(21 + i, I_Power(l) * double(Y[std::size_t(i)]) * jl * species_factor);
  }
}

}  // namespace Structure_Factors
