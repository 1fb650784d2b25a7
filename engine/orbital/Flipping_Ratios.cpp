// The flipping ratio of a polarised-neutron reflection and the magnetic structure factor of
// the density maps, from the refinable magnetic form factors of the phase's atoms.
//
// Per atom the operator sums are kept (nuclear: Ac, As with the real part of the object
// factor, Acp, Asp with its imaginary part; magnetic: Mc, Ms of the model's real part K, Nc,
// Ns of its imaginary part J) so that the derivatives by the model slots can be formed once
// the ratio is known.  MPOL atoms have an isotropic factor: their radial sum is evaluated
// once per atom and carried by the amplitude M1, with K = 1 at every operator.
#include "engine/orbital/Flipping_Ratios.h"

#include "crystal/QZTV_Reflections.h"
#include "engine/data/Profile_Data_Input.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/orbital/Orbital_Common.h"
#include "engine/services/Engine_Units.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Species_Form_Factor_Arrays.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <vector>

using Engine_Units::Out_Unit;

namespace Orbital_Models {

namespace {

using Engine_State::Atom;
using Engine_State::Job;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using Run_Dimensions::DERIV;
namespace SF = Structure_Factors;
using Cplx = std::complex<float>;

constexpr double Two_Pi_D = 6.283185307179586;
constexpr float Pi_F = 3.14159265f;

// Per-atom work of one reflection: twelve sums and factors, and six slot vectors (the
// derivative sums of the model, and the relative derivatives of an MPOL amplitude).  Kept in
// module storage that only grows, so that a reflection allocates nothing.
struct Atom_Sums {
  float Ac = 0, As = 0, Acp = 0, Asp = 0, Mc = 0, Ms = 0, Nc = 0, Ns = 0;
  float b1 = 0, b2 = 0, M1 = 0, M2 = 0;
};
struct Atom_Derivative_Sums {
  Slot_Vector dMc, dMs, dNc, dNs, Rel_Re, Rel_Im;
  // The operator sums of the atom, nuclear S_N = sum T f e^(i phi) and magnetic S_M = sum T
  // (K + i J) e^(i phi) (cosines alone in a centric phase), with their derivatives by x, y, z
  // (0..2) and by the six betas (3..8): the structure factors move with the atom's own slots.
  Cplx SN, SM;
  std::array<Cplx, 9> dSN{}, dSM{};
  // The sums of the moduli of the terms of each derivative sum: a sum that the symmetry of the
  // atom's site cancels is left with the rounding of its terms only, which must not pass for a
  // derivative (a coordinate fixed by the site would run away instead of stopping the run).
  std::array<float, 9> dSN_terms{}, dSM_terms{};
  Cplx Nuclear_Amplitude, Magnetic_Amplitude;  // b' + i b'' and m1 + i m2, without T_iso and occ
};
std::vector<Atom_Sums> Sums;
std::vector<Atom_Derivative_Sums> Derivative_Sums;

// The warning for a scale identifier outside 1..6 is given once per job.
bool Scale_Warning_Shown = false;
// The phases already warned of magnetic atoms that cannot enter their flipping ratios.
std::array<bool, Engine_Limits::NPHT + 1> Plain_Moment_Warned{};

bool Is_Orbital_Type(std::string_view typ) {
  typ = QZTV_Strings::Trim(typ);
  return typ == "DIPO" || typ == "QUAD" || typ == "HXAP" || typ == "OCTU" || typ == "DISP" || typ == "MULT";
}

// |F|^2 below which a structure factor counts as vanishing (the map variant's threshold too).
constexpr float Vanishing_F2 = 1.0e-6f;

// 1/sqrt(a), refined by one Newton step.
float Reciprocal_Sqrt(float a) {
  const float y = 1.0f / std::sqrt(a);
  return y * (1.5f - 0.5f * a * y * y);
}

// One operator's terms of the derivative sums by x, y, z (0..2) and the six betas (3..8), and
// the moduli of those terms.
void Add_Derivative_Terms(const Vec3& hs, const std::array<float, 6>& w_beta, const Cplx& z, const Cplx& e,
                          const Cplx& de_dx, std::array<Cplx, 9>& d, std::array<float, 9>& terms) {
  for (std::size_t k = 0; k < 3; ++k) {
    const Cplx t = hs[k] * z * de_dx;
    d[k] += t;
    terms[k] += std::abs(t);
  }
  for (std::size_t k = 0; k < 6; ++k) {
    const Cplx t = w_beta[k] * z * e;
    d[3 + k] -= t;
    terms[3 + k] += std::abs(t);
  }
}

// A derivative sum that its terms cancel to their rounding (some millionths of them in single
// precision, for phases of some tens of radians) is a sum the site's symmetry makes zero.
void Drop_Cancelled_Sums(std::array<Cplx, 9>& d, const std::array<float, 9>& terms) {
  constexpr float Cancelled = 1.0e-4f;
  for (std::size_t k = 0; k < 9; ++k)
    if (std::abs(d[k]) <= Cancelled * terms[k]) d[k] = Cplx{};
}

struct Sum_Request {
  int Pattern = 1, Phase = 1, Nsym = 0, Nat = 0, First_Atom = 0, Cen = 1;
  Vec3 H{};
  float S2 = 0.0f;
  bool Nuclear = true;      // form FN (the flipping ratio without given nuclear factors)
  bool Objects = true;      // the object factors of negative species enter FN
  bool Map = false;         // the density-map variant: magnetic atoms only, no derivatives
  bool Derivatives = false;
};

// FN and FM of the phase (without normalisation or scale), with the per-atom sums in Sums
// and, when asked, the derivative sums in Derivative_Sums.
void Sum_Over_Atoms(const Sum_Request& q, Cplx& FN, Cplx& FM) {
  FN = FM = Cplx{};
  const int nat = std::max(q.Nat, 0);
  if (int(Sums.size()) < nat) Sums.resize(std::size_t(nat));
  if (q.Derivatives && int(Derivative_Sums.size()) < nat) Derivative_Sums.resize(std::size_t(nat));
  Orbital_Deriv_Re.fill(0.0f);
  Orbital_Deriv_Im.fill(0.0f);
  const bool acentric = q.Cen == 1;
  const auto& ph = Phase(q.Phase);
  const auto& cell = ph.Phase_Cell_Record;
  const auto& species_data = Engine_State::Species_Form_Factors(q.Pattern);
  bool have_direction = false;
  Vec3 u{};

  for (int j = 1; j <= nat; ++j) {
    const int g = q.First_Atom + j;
    const auto& atom = Atom(g);
    const auto& v = atom.Slots.Value;
    auto& w = Sums[std::size_t(j - 1)];
    w = Atom_Sums{};
    Atom_Derivative_Sums* dw = q.Derivatives ? &Derivative_Sums[std::size_t(j - 1)] : nullptr;
    if (dw) *dw = Atom_Derivative_Sums{};
    const auto& columns = Engine_State::Atom_Species(g)[std::size_t(q.Pattern - 1)];
    const int s = columns[0];
    if (q.Map && s > 0) continue;

    float bp = 0.0f, bpp = 0.0f;
    const int ks = std::abs(s);
    if (ks >= 1 && ks <= Engine_Limits::N_SPE) {
      bp = species_data.Species_Fp[std::size_t(ks - 1)];
      bpp = species_data.Species_Fpp[std::size_t(ks - 1)];
    }
    float m1 = 0.0f, m2 = 0.0f;
    float K = 0.0f, J = 0.0f;
    const std::string_view typ = QZTV_Strings::Trim(atom.Typ);
    const bool mpol = s <= 0 && typ == "MPOL";
    const bool orbital = s < 0 && !mpol && Is_Orbital_Type(typ);
    std::array<std::array<float, 3>, 3> L{};
    if (s <= 0) {
      if (mpol) {
        K = 1.0f;
        if (q.Map) {
          Radial_Integrals_Exp_Value(q.Pattern, -columns[1], g, q.S2, m1, m2);
        } else {
          Radial_Integrals_Exp(q.Pattern, -columns[1], g, q.S2, m1, m2, Orbital_Deriv_Re, Orbital_Deriv_Im);
          if (dw) {
            if (std::abs(m1) > 1e-6f)
              for (int k = 0; k < 64; ++k) dw->Rel_Re[std::size_t(k)] = Orbital_Deriv_Re[std::size_t(k)] / m1;
            if (std::abs(m2) > 1e-6f)
              for (int k = 0; k < 64; ++k) dw->Rel_Im[std::size_t(k)] = Orbital_Deriv_Im[std::size_t(k)] / m2;
          }
        }
      } else {
        m1 = 1.0f;
        L = detail::Model_Record(g).Frame_Rotation;
      }
    }
    if (orbital && !have_direction) {
      u = QZTV_Reflections::Hkl_Unit_Cartesian(q.H, cell);
      have_direction = true;
    }
    const float Tiso = std::exp(-v[3] * q.S2), occ = v[4];
    const float* b = &v[12];
    if (dw) {
      dw->Nuclear_Amplitude = Cplx(bp, bpp);
      dw->Magnetic_Amplitude = Cplx(m1, m2);
    }
    const bool octu = typ == "OCTU";

    for (int op = 1; op <= q.Nsym; ++op) {
      SF::Mat3I R;
      SF::Vec3 t;
      SF::Phase_Operator(q.Phase, op, R, t);
      Vec3 hs{};
      for (int c = 0; c < 3; ++c)
        hs[std::size_t(c)] = q.H[0] * float(R[0][std::size_t(c)]) + q.H[1] * float(R[1][std::size_t(c)]) +
                             q.H[2] * float(R[2][std::size_t(c)]);
      const float dot = hs[0] * v[0] + hs[1] * v[1] + hs[2] * v[2] + (q.H[0] * t[0] + q.H[1] * t[1] + q.H[2] * t[2]);
      const float phi = float(Two_Pi_D * double(dot));
      const float T = std::exp(-(b[0] * hs[0] * hs[0] + b[1] * hs[1] * hs[1] + b[2] * hs[2] * hs[2] +
                                 2.0f * b[3] * hs[0] * hs[1] + 2.0f * b[4] * hs[0] * hs[2] + 2.0f * b[5] * hs[1] * hs[2]));
      const float c = std::cos(phi), sn = acentric ? std::sin(phi) : 0.0f;
      // What the derivative sums of this operator take from its phase factor and its betas.
      Cplx de_dx, e;
      std::array<float, 6> w_beta{};
      if (dw) {
        de_dx = float(Two_Pi_D) * Cplx(-std::sin(phi), acentric ? c : 0.0f);
        e = Cplx(c, sn);
        w_beta = {hs[0] * hs[0], hs[1] * hs[1], hs[2] * hs[2], 2.0f * hs[0] * hs[1], 2.0f * hs[0] * hs[2], 2.0f * hs[1] * hs[2]};
      }

      if (q.Nuclear) {
        float fre = 1.0f, fim = 0.0f;
        if (s < 0 && q.Objects) SF::Object_Form_Factor(q.Pattern, q.Phase, -s, g, q.S2, hs, fre, fim);
        w.Ac += T * fre * c;
        w.Acp += T * fim * c;
        if (acentric) {
          w.As += T * fre * sn;
          w.Asp += T * fim * sn;
        }
        if (dw) {
          const Cplx z = T * Cplx(fre, fim);
          dw->SN += z * e;
          Add_Derivative_Terms(hs, w_beta, z, e, de_dx, dw->dSN, dw->dSN_terms);
        }
      }
      if (orbital && !octu) {
        // The reflection in the atom's local frame, turned by the operator.
        Vec3 lu{}, f{}, rf{}, d{};
        for (int i = 0; i < 3; ++i)
          lu[std::size_t(i)] = L[std::size_t(i)][0] * u[0] + L[std::size_t(i)][1] * u[1] + L[std::size_t(i)][2] * u[2];
        const auto& oc = cell.Orth_Cr_cel;
        const auto& co = cell.Cr_Orth_cel;
        for (int i = 0; i < 3; ++i)
          f[std::size_t(i)] = oc[std::size_t(i)][0] * lu[0] + oc[std::size_t(i)][1] * lu[1] + oc[std::size_t(i)][2] * lu[2];
        for (int i = 0; i < 3; ++i)
          rf[std::size_t(i)] = float(R[std::size_t(i)][0]) * f[0] + float(R[std::size_t(i)][1]) * f[1] +
                               float(R[std::size_t(i)][2]) * f[2];
        for (int i = 0; i < 3; ++i)
          d[std::size_t(i)] = co[std::size_t(i)][0] * rf[0] + co[std::size_t(i)][1] * rf[1] + co[std::size_t(i)][2] * rf[2];
        Current_Local_Axes = L;
        Current_Operator = R;
        Local_Direction = d;
        if (dw)
          Orbital_Model_Form_Factor(q.Pattern, g, q.S2, d, K, J, &Orbital_Deriv_Re, &Orbital_Deriv_Im);
        else
          Orbital_Model_Dispatch(q.Pattern, g, q.S2, d, K, J);
        if (dw) {
          // Only a model evaluated per operator has derivative sums: the MPOL amplitude's
          // derivatives are carried by its relative derivatives instead.
          if (std::abs(K) > 1e-6f)
            for (std::size_t k = 18; k < 64; ++k) {
              dw->dMc[k] += T * c * Orbital_Deriv_Re[k];
              if (acentric) dw->dMs[k] += T * sn * Orbital_Deriv_Re[k];
            }
          if (std::abs(J) > 1e-6f)
            for (std::size_t k = 18; k < 64; ++k) {
              dw->dNc[k] += T * c * Orbital_Deriv_Im[k];
              if (acentric) dw->dNs[k] += T * sn * Orbital_Deriv_Im[k];
            }
        }
      }
      w.Mc += T * K * c;
      w.Nc += T * J * c;
      if (acentric) {
        w.Ms += T * K * sn;
        w.Ns += T * J * sn;
      }
      if (dw) {
        const Cplx z = T * Cplx(K, J);
        dw->SM += z * e;
        Add_Derivative_Terms(hs, w_beta, z, e, de_dx, dw->dSM, dw->dSM_terms);
      }
    }
    if (dw) {
      Drop_Cancelled_Sums(dw->dSN, dw->dSN_terms);
      Drop_Cancelled_Sums(dw->dSM, dw->dSM_terms);
    }
    w.b1 = bp * Tiso * occ;
    w.b2 = bpp * Tiso * occ;
    w.M1 = m1 * Tiso * occ;
    w.M2 = m2 * Tiso * occ;
    if (q.Nuclear) FN += Cplx(w.b1, w.b2) * Cplx(w.Ac - w.Asp, w.As + w.Acp);
    FM += Cplx(w.M1, w.M2) * Cplx(w.Mc - w.Ns, w.Ms + w.Nc);
  }
}

// Cen x lattice points / occupation multiplier.
float Normalisation(int phase, int cen) {
  const auto& ph = Phase(phase);
  return float(cen) * float(ph.Phase_Space_Group.Lattice_Count) / ph.Occupation_Multiplier;
}

void Add_Derivative(int n, float multiplier, float value) {
  if (n >= 1 && n <= Run_Dimensions::MaxPARAM) DERIV(n) += multiplier * value;
}

}  // namespace

void detail::Clear_Flipping_Ratio_Warning() {
  Scale_Warning_Shown = false;
  Plain_Moment_Warned.fill(false);
}

namespace {

// The magnetic part of a flipping ratio comes from the refinable form factors alone (MPOL and
// the orbital models): an atom that carries a moment with a tabulated form factor adds nothing
// to it, and a phase of such atoms gives a ratio of 1 at every reflection.  Said once per phase
// and job, on the screen and in the .out listing.
void Warn_Plain_Moments(int pattern, int phase, int nat, int first_atom) {
  if (phase < 1 || phase > Engine_Limits::NPHT || Plain_Moment_Warned[std::size_t(phase)]) return;
  Plain_Moment_Warned[std::size_t(phase)] = true;
  for (int j = 1; j <= nat; ++j) {
    const int g = first_atom + j;
    const auto& atom = Atom(g);
    const auto& v = atom.Slots.Value;
    const bool moment = (atom.N_t == 1 || atom.N_t == 3) && std::abs(v[5]) + std::abs(v[6]) + std::abs(v[7]) > 0.0f;
    if (!moment || Engine_State::Atom_Species(g)[std::size_t(pattern - 1)][0] <= 0) continue;
    const std::string line = " => Warning: atom " + std::string(QZTV_Strings::Trim(atom.Atom_Label)) +
                             platform::Format("(A,I2,A)", " of the flipping-ratio phase", phase,
                                              " has a moment with a tabulated form factor: it does not enter the"
                                              " flipping ratios (only MPOL and orbital-model atoms do)");
    Run_IO::Write_Screen_Line(line);
    if (platform::Unit_Connected(Out_Unit)) platform::Write_Line(Out_Unit, line);
  }
}

}  // namespace

float Magnetic_Phase(float FM_re, float FM_im, int cen) {
  if (cen != 1) return FM_re < 0.0f ? Pi_F : 0.0f;
  const float m2 = FM_re * FM_re + FM_im * FM_im;
  float c = m2 >= 1e-5f ? FM_im / std::sqrt(m2) : 0.0f;
  c = std::clamp(c, -1.0f, 1.0f);
  const float g = m2 >= Vanishing_F2 ? std::asin(c) : 0.0f;
  float phase = FM_re < 0.0f ? Pi_F - g : g;
  if (phase < 0.0f) phase += 2.0f * Pi_F;
  return phase;
}

void Polarised_Extinction(int p, int r, int ph, const Vec3& h, float s2, float FN_re, float FN_im, float FM_re,
                          float FM_im, Polarised_Extinction_Result& out) {
  out = Polarised_Extinction_Result{};
  const auto& pp = Phase_Pattern(ph, p);
  const int model = Phase(ph).Ext_Model;
  if (std::lround(std::abs(h[0]) + std::abs(h[1]) + std::abs(h[2])) == 0 || std::abs(pp.iPow) >= 2 || model < 1 ||
      model > 4)
    return;
  const float q = Run_Dimensions::GAM(r, p);
  const float X = FN_re * FM_re + FN_im * FM_im;
  const float FN2 = FN_re * FN_re + FN_im * FN_im, FM2 = FM_re * FM_re + FM_im * FM_im;
  const std::array<float, 3> I = {FN2 + q * (FM2 + 2.0f * X), FN2 + q * (FM2 - 2.0f * X), q * (1.0f - q) * FM2};
  // d I / d FM_re and d FM_im over 2 of each intensity.
  const std::array<std::array<float, 2>, 3> dI = {{{q * (FN_re + FM_re), q * (FN_im + FM_im)},
                                                    {q * (FM_re - FN_re), q * (FM_im - FN_im)},
                                                    {q * (1.0f - q) * FM_re, q * (1.0f - q) * FM_im}}};
  // The same by FN_re and FN_im (the spin-flip intensity does not hold FN).
  const std::array<std::array<float, 2>, 3> dIN = {{{FN_re + q * FM_re, FN_im + q * FM_im},
                                                     {FN_re - q * FM_re, FN_im - q * FM_im},
                                                     {0.0f, 0.0f}}};
  const float lambda = pp.Integrated.Lambda;
  const float c = lambda * lambda * lambda * 0.001f;
  const auto& v = pp.Slots.Value;
  std::array<float*, 3> y = {&out.y_plus, &out.y_minus, &out.y_m};
  std::array<std::array<float, 6>*, 3> D = {&out.D_plus, &out.D_minus, &out.D_m};

  if (model <= 3) {
    const float l2s2 = lambda * lambda * s2;
    const float sin2t = 2.0f * std::sqrt(l2s2 * (1.0f - l2s2));
    if (!(sin2t > 0.0f)) return;
    if (model == 1) {
      const float g = v[12];
      for (int i = 0; i < 3; ++i) {
        const float x = c * I[std::size_t(i)] / sin2t;
        const float a = 1.0f + g * x;
        if (!(a > 0.0f)) continue;
        const float yy = Reciprocal_Sqrt(a);
        *y[std::size_t(i)] = yy;
        (*D[std::size_t(i)])[0] = -(x / 2.0f) * yy * yy * yy;
        if (std::abs(I[std::size_t(i)]) > 0.001f)
          for (int k = 0; k < 2; ++k) {
            out.DF[std::size_t(2 * i + k)] = (yy * yy * yy - yy) * dI[std::size_t(i)][std::size_t(k)] / I[std::size_t(i)];
            out.DN[std::size_t(2 * i + k)] = (yy * yy * yy - yy) * dIN[std::size_t(i)][std::size_t(k)] / I[std::size_t(i)];
          }
      }
    } else {
      const Profile_Data_Input::Extinction_Terms terms{Run_Dimensions::REFS(r, 1, p), lambda / sin2t,
                                                       Run_Dimensions::REFS(r, 2, p), Run_Dimensions::REFS(r, 3, p)};
      const bool refined = pp.Slots.Lcode[12] != 0 || pp.Slots.Lcode[13] != 0;
      for (int i = 0; i < 3; ++i) {
        float dc = 0.0f, dd = 0.0f;
        Profile_Data_Input::Becker_Coppens_Extinction(I[std::size_t(i)], terms, v[12], v[13], model - 1, *y[std::size_t(i)],
                                                      refined ? &dc : nullptr, refined ? &dd : nullptr);
        (*D[std::size_t(i)])[0] = dc;
        (*D[std::size_t(i)])[1] = dd;
      }
    }
    return;
  }
  // Anisotropic.
  if (!(s2 > 0.0f)) return;
  const float st = lambda * std::sqrt(s2);
  const float sin2t = std::sin(2.0f * std::asin(st));
  if (!(sin2t > 0.0f)) return;
  const std::array<float, 6> hh = {h[0] * h[0], h[1] * h[1], h[2] * h[2], h[0] * h[1], h[0] * h[2], h[1] * h[2]};
  float E = 0.0f;
  for (int k = 0; k < 6; ++k) E += v[std::size_t(12 + k)] * hh[std::size_t(k)];
  for (int i = 0; i < 3; ++i) {
    const float x = c * I[std::size_t(i)] / sin2t * 0.25f / s2;
    const float a = 1.0f + E * x;
    if (!(a > 0.0f)) continue;
    const float yy = Reciprocal_Sqrt(a);
    *y[std::size_t(i)] = yy;
    for (int k = 0; k < 6; ++k) (*D[std::size_t(i)])[std::size_t(k)] = -(x / 2.0f) * yy * yy * yy * hh[std::size_t(k)];
    if (I[std::size_t(i)] >= 1e-5f)
      for (int k = 0; k < 2; ++k) {
        out.DF[std::size_t(2 * i + k)] = (yy * yy * yy - yy) * dI[std::size_t(i)][std::size_t(k)] / I[std::size_t(i)];
        out.DN[std::size_t(2 * i + k)] = (yy * yy * yy - yy) * dIN[std::size_t(i)][std::size_t(k)] / I[std::size_t(i)];
      }
  }
}

void Orbital_Form_Factors(SF::Strfac_Arguments& a) {
  using namespace Run_Dimensions;
  const int p = a.Pattern, r = a.Reflection, ph = a.Phase;
  auto& pp = Phase_Pattern(ph, p);
  const auto& data = pp.Integrated;
  const bool nuclear_given = data.Nuc_Flag != 0;
  const bool deriv = Job.N_Refined_Par != 0 && std::abs(Job.Cry) < 2;

  Sum_Request req;
  req.Pattern = p;
  req.Phase = ph;
  req.Nsym = a.Nsym;
  req.Nat = a.Nat;
  req.First_Atom = a.First_Atom;
  req.Cen = a.Cen;
  req.H = a.H;
  req.S2 = a.S2;
  req.Nuclear = !nuclear_given;
  req.Objects = !nuclear_given;
  req.Derivatives = deriv;
  Warn_Plain_Moments(p, ph, a.Nat, a.First_Atom);
  Cplx FN, FM;
  Sum_Over_Atoms(req, FN, FM);
  if (nuclear_given) FN = Cplx(REFS(r, 5, p), REFS(r, 6, p));

  // Scale chosen by the reflection's identifier.
  const int n = std::abs(ICOD(r, p));
  int scale_slot = 0;
  float u = 0.0f;
  if (n >= 1 && n <= 5)
    scale_slot = n;
  else if (n == 6)
    scale_slot = 12;
  if (scale_slot > 0) {
    u = pp.Slots.Value[std::size_t(scale_slot - 1)];
  } else if (!Scale_Warning_Shown) {
    Scale_Warning_Shown = true;
    detail::Show_Error("  Warning!!, Integer identifying scale factor larger than 6. A zero is assumed.", std::nullopt);
  }
  FM *= u;

  const float D = Normalisation(ph, a.Cen);
  GGI(r, p) = D * FN.real();
  CCI(r, p) = D * FN.imag();
  ASFA(r, p) = D * FM.real() / Magnetic_Amplitude_Factor;
  BSFA(r, p) = D * FM.imag() / Magnetic_Amplitude_Factor;
  const float FN2 = std::norm(FN), FM2 = std::norm(FM);
  BK(MaxPOINT - MaxREFLX + r, p) = D * D * FM2;

  const float q = GAM(r, p);
  const float Pp = data.polarp, Pm = data.polarm;
  const float X = FN.real() * FM.real() + FN.imag() * FM.imag();
  const bool extinction = Phase(ph).Ext_Model != 0;
  Polarised_Extinction_Result ext;
  // The beam factors; without extinction those of y+ = y- = ym = 1.
  float av = 1.0f, aw = Pp, ay = 1.0f, az = -Pm;
  float Ip, Im;
  // d(I+)/d(FM_re, FM_im) and d(I-)/d(...) at fixed extinction factors.
  std::array<float, 2> dIp{}, dIm{};
  const std::array<float, 2> fm = {FM.real(), FM.imag()}, fn = {FN.real(), FN.imag()};
  if (!extinction) {
    const float K0 = FN2 + q * FM2;
    Ip = K0 + 2.0f * Pp * q * X;
    Im = K0 - 2.0f * Pm * q * X;
    for (int k = 0; k < 2; ++k) {
      dIp[std::size_t(k)] = 2.0f * q * fm[std::size_t(k)] + 2.0f * Pp * q * fn[std::size_t(k)];
      dIm[std::size_t(k)] = 2.0f * q * fm[std::size_t(k)] - 2.0f * Pm * q * fn[std::size_t(k)];
    }
  } else {
    Polarised_Extinction(p, r, ph, a.H, a.S2, FN.real(), FN.imag(), FM.real(), FM.imag(), ext);
    HALFL(r, p) = ext.y_plus;
    HALFG(r, p) = ext.y_minus;
    CORR(r, p) = ext.y_m;
    const float yp = ext.y_plus, ym = ext.y_minus;
    av = (yp * (1.0f + Pp) + ym * (1.0f - Pp)) / 2.0f;
    aw = (yp * (1.0f + Pp) - ym * (1.0f - Pp)) / 2.0f;
    ay = (yp * (1.0f - Pm) + ym * (1.0f + Pm)) / 2.0f;
    az = (yp * (1.0f - Pm) - ym * (1.0f + Pm)) / 2.0f;
    // The spin-flip part enters once, through E: the non-spin-flip intensity holds q^2 |FM|^2.
    const float Kx = FN2 + q * q * FM2;
    const float Sf = q * (1.0f - q) * FM2;
    const float E = ext.y_m * Sf;
    Ip = Kx * av + 2.0f * q * X * aw + E;
    Im = Kx * ay + 2.0f * q * X * az + E;
    for (int k = 0; k < 2; ++k) {
      const float dKx = 2.0f * q * q * fm[std::size_t(k)], dX = fn[std::size_t(k)];
      const float dE = ext.y_m * 2.0f * q * (1.0f - q) * fm[std::size_t(k)];
      dIp[std::size_t(k)] = dKx * av + 2.0f * q * dX * aw + dE;
      dIm[std::size_t(k)] = dKx * ay + 2.0f * q * dX * az + dE;
    }
  }
  // A reflection without scattering (a systematic absence: FN and FM vanish but for rounding)
  // has no ratio: Ip / Im would be a ratio of rounding noise. It is marked as excluded, as the
  // reader marks an observation it does not fit, and listed once.
  const bool vanishing = FN2 < Vanishing_F2 && FM2 < Vanishing_F2;
  if (vanishing && ICOD(r, p) != 0) {
    ICOD(r, p) = 0;
    if (platform::Unit_Connected(Out_Unit))
      platform::Write(Out_Unit, "(A,3I4,A)", " -> Reflection: (", int(a.H[0]), int(a.H[1]), int(a.H[2]),
                      ")  has no flipping ratio (nuclear and magnetic structure factors vanish): excluded");
  }
  const bool zero = Im == 0.0f || vanishing;
  const float R = zero ? 1.0f : Ip / Im;
  a.F2 = R;

  if (deriv && !zero) {
    // dR/dy for y+, y-, ym (extinction only), then dR/dFM in full.
    std::array<float, 3> dRdy{};
    if (extinction) {
      const float Kx = FN2 + q * q * FM2, Sf = q * (1.0f - q) * FM2;
      const float dIp_dyp = (Kx + 2.0f * q * X) * (1.0f + Pp) / 2.0f, dIp_dym = (Kx - 2.0f * q * X) * (1.0f - Pp) / 2.0f;
      const float dIm_dyp = (Kx + 2.0f * q * X) * (1.0f - Pm) / 2.0f, dIm_dym = (Kx - 2.0f * q * X) * (1.0f + Pm) / 2.0f;
      dRdy = {(dIp_dyp - R * dIm_dyp) / Im, (dIp_dym - R * dIm_dym) / Im, (Sf - R * Sf) / Im};
      // The pass fits R times the spin-flip factor ym it finds in CORR, and multiplies DERIV by
      // CORR: d(R ym) = ym (dR + (R / ym) dym), so ym enters DERIV once more through R / ym.
      if (ext.y_m > 0.0f) dRdy[2] += R / ext.y_m;
    }
    std::array<float, 2> dRdF{};
    for (int k = 0; k < 2; ++k)
      dRdF[std::size_t(k)] = (dIp[std::size_t(k)] - R * dIm[std::size_t(k)]) / Im +
                             dRdy[0] * ext.DF[std::size_t(k)] + dRdy[1] * ext.DF[std::size_t(2 + k)] +
                             dRdy[2] * ext.DF[std::size_t(4 + k)];
    // dR/dFN likewise, for the atoms' own slots (positions, displacements, occupancy), which
    // move FN as well as FM.
    std::array<float, 2> dRdN{};
    if (!nuclear_given)
      for (int k = 0; k < 2; ++k) {
        float dNp, dNm;
        if (extinction) {
          dNp = 2.0f * fn[std::size_t(k)] * av + 2.0f * q * fm[std::size_t(k)] * aw;
          dNm = 2.0f * fn[std::size_t(k)] * ay + 2.0f * q * fm[std::size_t(k)] * az;
        } else {
          dNp = 2.0f * fn[std::size_t(k)] + 2.0f * Pp * q * fm[std::size_t(k)];
          dNm = 2.0f * fn[std::size_t(k)] - 2.0f * Pm * q * fm[std::size_t(k)];
        }
        dRdN[std::size_t(k)] = (dNp - R * dNm) / Im + dRdy[0] * ext.DN[std::size_t(k)] +
                               dRdy[1] * ext.DN[std::size_t(2 + k)] + dRdy[2] * ext.DN[std::size_t(4 + k)];
      }
    const auto& slots = pp.Slots;
    if (scale_slot > 0 && u > 1e-4f) {
      const int np = slots.Lcode[std::size_t(scale_slot - 1)];
      if (np != 0)
        Add_Derivative(np, slots.Mult[std::size_t(scale_slot - 1)], fm[0] / u * dRdF[0] + fm[1] / u * dRdF[1]);
    }
    if (extinction)
      for (int k = 0; k < 6; ++k) {
        const int np = slots.Lcode[std::size_t(12 + k)];
        if (np == 0) continue;
        Add_Derivative(np, slots.Mult[std::size_t(12 + k)],
                       dRdy[0] * ext.D_plus[std::size_t(k)] + dRdy[1] * ext.D_minus[std::size_t(k)] +
                           dRdy[2] * ext.D_m[std::size_t(k)]);
      }
    for (int j = 1; j <= a.Nat; ++j) {
      const int g = a.First_Atom + j;
      const auto& atom = Atom(g);
      const auto& w = Sums[std::size_t(j - 1)];
      const auto& dw = Derivative_Sums[std::size_t(j - 1)];
      // Positions (slots 1-3), Biso (4), occupancy (5) and betas (13-18): d FN and d FM of the
      // atom through its operator sums and its amplitudes T_iso occ.
      {
        const auto& v = atom.Slots.Value;
        const float Tiso = std::exp(-v[3] * a.S2), occ = v[4];
        const Cplx aN = dw.Nuclear_Amplitude * (Tiso * occ), aM = u * dw.Magnetic_Amplitude * (Tiso * occ);
        const auto add = [&](int slot, const Cplx& dN, const Cplx& dM) {
          const int np = atom.Slots.Lcode[std::size_t(slot - 1)];
          if (np == 0) return;
          const float value = (nuclear_given ? 0.0f : dRdN[0] * dN.real() + dRdN[1] * dN.imag()) +
                              dRdF[0] * dM.real() + dRdF[1] * dM.imag();
          Add_Derivative(np, atom.Slots.Mult[std::size_t(slot - 1)], value);
        };
        for (int c = 0; c < 3; ++c) add(c + 1, aN * dw.dSN[std::size_t(c)], aM * dw.dSM[std::size_t(c)]);
        add(4, -a.S2 * aN * dw.SN, -a.S2 * aM * dw.SM);
        const Cplx tN = dw.Nuclear_Amplitude * Tiso, tM = u * dw.Magnetic_Amplitude * Tiso;
        add(5, tN * dw.SN, tM * dw.SM);
        for (int b = 0; b < 6; ++b) add(13 + b, aN * dw.dSN[std::size_t(3 + b)], aM * dw.dSM[std::size_t(3 + b)]);
      }
      if (atom.N_t < 4) continue;
      const Cplx Z(w.Mc - w.Ns, w.Ms + w.Nc);
      for (std::size_t k = 18; k < 64; ++k) {
        const int np = atom.Slots.Lcode[k];
        if (np == 0) continue;
        const Cplx dZ(dw.dMc[k] - dw.dNs[k], dw.dMs[k] + dw.dNc[k]);
        const Cplx dF = u * (Cplx(w.M1 * dw.Rel_Re[k], w.M2 * dw.Rel_Im[k]) * Z + Cplx(w.M1, w.M2) * dZ);
        Add_Derivative(np, atom.Slots.Mult[k], dRdF[0] * dF.real() + dRdF[1] * dF.imag());
      }
    }
  }

  const int fou = Job.Fou[std::size_t(p - 1)];
  if (fou == 0) return;
  PHASEN(r, p) = Magnetic_Phase(FM.real(), FM.imag(), a.Cen);
  if (std::abs(fou) != 6) {
    ALFI(r, p) = ASFA(r, p);
    BETI(r, p) = 0.0f;
    return;
  }
  // Observed magnetic amplitudes from the observed ratio, for real structure factors: the
  // roots of I g^2 + fL g + fK = 0 with g = FM/FN.
  const float Ro = FOBS(r, p);
  const float yspin = extinction ? ext.y_m : 1.0f;
  const float fK = ay * Ro - av, fL = 2.0f * (az * Ro - aw);
  const float I = (1.0f - q) * yspin * (Ro - 1.0f) + fK;
  const float disc = fL * fL - 4.0f * I * fK;
  const float o = disc > 0.0f ? std::sqrt(disc) : 0.0f;
  if (I == 0.0f || o == 0.0f || q == 0.0f) {
    Aux_Arr(2, r) = Aux_Arr(3, r) = 0.0f;
    ALFI(r, p) = 0.0f;
    BETI(r, p) = 0.0f;
    return;
  }
  const float g1 = (o - fL) / (2.0f * I), g2 = -(fL + o) / (2.0f * I);
  const float A1 = std::abs(g1 * GGI(r, p)) / Magnetic_Amplitude_Factor;
  const float A2 = std::abs(g2 * GGI(r, p)) / Magnetic_Amplitude_Factor;
  Aux_Arr(2, r) = A1;
  Aux_Arr(3, r) = A2;
  const float A = std::abs(ASFA(r, p));
  const bool second = std::abs(A - A2) < std::abs(A - A1);
  ALFI(r, p) = second ? A2 : A1;
  const float sg = second ? 1.0f : -1.0f;
  const float G = ay * (2.0f * sg * fK * I + (o * sg + fL) * o) / (2.0f * I * I * o) + az * (-o - fL * sg) / (o * I) +
                  ay * sg / (o * q);
  BETI(r, p) = std::abs(SIGM(r, p) * GGI(r, p) * G) / Magnetic_Amplitude_Factor;
}

void Orbital_Form_Factor_Map(int pattern, int phase, int nsym, int nat, int first_atom, int cen, const Vec3& h,
                             float s2, std::array<float, 2>& F, std::array<float, 2>* FC) {
  Sum_Request req;
  req.Pattern = pattern;
  req.Phase = phase;
  req.Nsym = nsym;
  req.Nat = nat;
  req.First_Atom = first_atom;
  req.Cen = cen;
  req.H = h;
  req.S2 = s2;
  req.Nuclear = false;
  req.Objects = false;
  req.Map = true;
  Cplx FN, FM;
  Sum_Over_Atoms(req, FN, FM);
  FM *= Normalisation(phase, cen) / Magnetic_Amplitude_Factor;
  F = {std::abs(FM), Magnetic_Phase(FM.real(), FM.imag(), cen)};
  if (FC) *FC = {FM.real(), FM.imag()};
}

}  // namespace Orbital_Models
