// The magnetic intensity of a conical spiral: every atom carries a moment of fixed length
// turning on a cone about one axis.  The component along the axis is ferromagnetic and
// scatters into the fundamental reflections, the turning component into the satellites.  The
// phase has no symmetry operators: all its atoms are listed, and the first one carries the
// angles of the cone axis.
#include "engine/structure_factors/Magnetic_Common.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"

#include <cmath>
#include <vector>

namespace Structure_Factors {

using Engine_State::Atom;
using Engine_State::Phase;

namespace {

// Per phase: the cone axis (fractional components) and its derivatives by the two angles.
struct Cone_Axis {
  float Phi = 0.0f, Theta = 0.0f;  // radians
  Vec3 e{}, de_Phi{}, de_Theta{};
};
std::array<Cone_Axis, Engine_Limits::NPHT> Axes;
std::array<int, Engine_Limits::NPHT> Cone_Stamp{};

float Slot(int atom, int k) { return Atom(atom).Slots.Value[std::size_t(k - 1)]; }

}  // namespace

void Conical_Strfac(Strfac_Arguments& args, const std::array<int, 3>& /*hkl*/, std::optional<int> kvec) {
  const int n = args.Pattern, phase = args.Phase, first = args.First_Atom + 1;
  const float s2 = args.S2;

  // 1. The vector of the reflection.
  const int kn = kvec ? *kvec : Run_Dimensions::IHKL(args.Reflection, n);
  const bool satellite = kn != 0;
  // The spiral turns by 2 pi (k.t + Phase) from the atom in the first cell to its copy in cell t,
  // as the other helix routes have it: the phase of the atom is 2 pi (H.x + kappa Phase), H the
  // satellite itself, with kappa -1 for the given vectors and +1 for the opposites that Nvk < 0
  // appends, so that Nvk 1 and -1 describe one spiral.
  const auto& ph = Phase(phase);
  const bool appended = QZTV_Strings::Trim(ph.Minus_K_Flag) == "Y" && kn > ph.Nvk / 2 && K_Opposite(phase, kn) == 0;
  const float kappa = appended ? 1.0f : -1.0f;
  const float hmod = 2.0f * std::sqrt(s2);
  const float x_table = 2000.0f * std::sqrt(s2);

  // 2. The cone axis, once per cycle.
  Cone_Axis& axis = Axes[std::size_t(phase - 1)];
  if (Moment_Table_Stale(phase, Cone_Stamp)) {
    axis.Phi = Slot(first, 9) * Deg_To_Rad;
    axis.Theta = Slot(first, 10) * Deg_To_Rad;
    const float sp = std::sin(axis.Phi), cp = std::cos(axis.Phi), st = std::sin(axis.Theta), ct = std::cos(axis.Theta);
    const Mat3& orth_cr = Phase(phase).Phase_Orth_Cr;
    axis.e = Apply(orth_cr, {st * cp, st * sp, ct});
    for (int a = 0; a < args.Nat; ++a) Reduce_Refined_Slot(first + a, 8);
    axis.de_Phi = Apply(orth_cr, {Deg_To_Rad * (-sp * st), Deg_To_Rad * cp * st, 0.0f});
    axis.de_Theta = Apply(orth_cr, {Deg_To_Rad * cp * ct, Deg_To_Rad * sp * ct, -Deg_To_Rad * st});
  }

  // 3. The orientation factor.
  const Vec3& H = args.H;
  const float A = (axis.e[0] * H[0] + axis.e[1] * H[1] + axis.e[2] * H[2]) / hmod;
  const float B = satellite ? (1.0f + A * A) / 4.0f : std::abs(1.0f - A * A);

  // 4. The atoms.
  std::vector<float> w(std::size_t(args.Nat)), amp(w.size()), amp_per_occ(w.size()), Rj(w.size()), Ij(w.size()), cphi(w.size()), sphi(w.size());
  float R = 0.0f, I = 0.0f;
  for (int a = 0; a < args.Nat; ++a) {
    const int i = first + a;
    const std::size_t j = std::size_t(a);
    const float psi = Slot(i, 7) * Deg_To_Rad;
    float phi = Two_Pi * (H[0] * Slot(i, 1) + H[1] * Slot(i, 2) + H[2] * Slot(i, 3) +
                          (satellite ? kappa * Slot(i, 8) : 0.0f));
    w[j] = satellite ? std::sin(psi) : std::cos(psi);
    const float ff = Magnetic_Form_Factor(n, i, s2, x_table);
    const double per_occ = double(Magnetic_Amplitude) * std::exp(-double(Slot(i, 4)) * double(s2)) * double(ff);
    amp[j] = float(double(Slot(i, 5)) * per_occ);
    amp_per_occ[j] = float(per_occ);
    cphi[j] = std::cos(phi);
    sphi[j] = std::sin(phi);
    Rj[j] = w[j] * amp[j] * Slot(i, 6) * cphi[j];
    Ij[j] = w[j] * amp[j] * Slot(i, 6) * sphi[j];
    R += Rj[j];
    I += Ij[j];
  }

  // 5. The intensity.
  args.F2 = (R * R + I * I) * B;

  // 6. Derivatives.
  if (!Derivatives_Wanted(phase)) return;
  const float G = 2.0f * B;
  for (int a = 0; a < args.Nat; ++a) {
    const int i = first + a;
    const std::size_t j = std::size_t(a);
    const auto& atom = Atom(i);
    const int last_slot = a == 0 ? 10 : 8;
    for (int k = 1; k <= last_slot; ++k) {
      const int code = atom.Slots.Lcode[std::size_t(k - 1)];
      if (code == 0) continue;
      float d = 0.0f;
      const float psi = Slot(i, 7) * Deg_To_Rad;
      if (k <= 3) {
        d = G * Two_Pi * H[std::size_t(k - 1)] * (I * Rj[j] - R * Ij[j]);
      } else if (k == 4) {
        d = -G * s2 * (R * Rj[j] + I * Ij[j]);
      } else if (k == 5) {
        d = G * (R * cphi[j] + I * sphi[j]) * w[j] * amp_per_occ[j] * Slot(i, 6);
      } else if (k == 6) {
        d = G * (R * cphi[j] + I * sphi[j]) * w[j] * amp[j];
      } else if (k == 7) {
        d = G * (R * cphi[j] + I * sphi[j]) * amp[j] * Slot(i, 6) * Deg_To_Rad *
            (satellite ? std::cos(psi) : -std::sin(psi));
      } else if (k == 8) {
        d = satellite ? G * Two_Pi * kappa * (I * Rj[j] - R * Ij[j]) : 0.0f;
      } else {
        const Vec3& de = k == 9 ? axis.de_Phi : axis.de_Theta;
        const float Ad = (de[0] * H[0] + de[1] * H[1] + de[2] * H[2]) / hmod;
        d = satellite ? (R * R + I * I) * (A / 2.0f) * Ad : -(R * R + I * I) * 2.0f * A * Ad;
      }
      Run_Dimensions::DERIV(code) += atom.Slots.Mult[std::size_t(k - 1)] * d;
    }
  }
}

}  // namespace Structure_Factors
