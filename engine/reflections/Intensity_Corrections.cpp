// The intensity correction of one reflection: overall temperature factor, preferred
// orientation and, by the pattern's kind, microabsorption and the wavelength weight
// (constant wavelength) or absorption and extinction (time of flight), with the derivatives
// of every refined parameter of the correction.
#include <algorithm>
#include <cmath>

#include "crystal/QZTV_Reflections.h"
#include "engine/data/Profile_Data_Input.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/reflections/Current_Lorentz.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Slot_Ref.h"
#include "platform/format.h"

namespace Reflection_Input {

using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;

namespace {

// Phase slots of the parameters read here.
constexpr int Bov_Slot = 2, Pref1_Slot = 12, Pref2_Slot = 13, Extinc_Slot = 17;
constexpr int TOF_Abs1_Slot = 41, TOF_Abs2_Slot = 42;
// Slots run in pairs, so axis 1 takes 85 and 86 and axis 5 takes 93 and 94.
int MD_Slot(int axis) { return 83 + 2 * axis; }        // MD-r of axis 1..5
int Fraction_Slot(int axis) { return 84 + 2 * axis; }  // its fraction
// Global slots: the microabsorption parameters and the intensity ratio of the second line.
constexpr int P0_Slot = 10, Cp_Slot = 11, Tau_Slot = 12, Ratio_Slot = 13, Lambda_Slot = 9;

// Selects which public correction is asking. It decides which texture models are allowed, how
// equivalents are averaged and which derivatives are written.
enum class Member { Corr, TOF, Factor };

// Slot numbers are 1-based while the arrays start at 0, hence the -1 here and in Code. The phase
// comes before the pattern in Phase_Pattern, the reverse of the argument order here.
float Slot(int p, int ph, int slot) { return Phase_Pattern(ph, p).Slots.Value[std::size_t(slot - 1)]; }
int Code(int p, int ph, int slot) { return Phase_Pattern(ph, p).Slots.Lcode[std::size_t(slot - 1)]; }

// An index of 0 or less marks a parameter that is not refined and is dropped. The value is added
// rather than assigned, because several slots may carry the same code and their contributions must
// sum.
void Add_Derivative(int index, float value) {
  if (index > 0) Run_Dimensions::DERIV(index) += value;
}
// A slot's derivative reaches its parameter times the slot's multiplier.
void Add_Derivative(Engine_State::Slot_Ref s, float value) { Add_Derivative(s.Code, s.Mult * value); }
Engine_State::Slot_Ref Ref(int p, int ph, int slot) { return Engine_State::Slot_Of(Phase_Pattern(ph, p).Slots, slot); }

// Only the upper triangle of G is read. The halves imply that its off-diagonal terms are stored
// already doubled: with u = P the mixed term comes out as G[0][1] P[0] P[1], once.
float Through_Metric(const Vec3& u, const Metric& G, const Vec3& P) {
  return G[0][0] * u[0] * P[0] + G[1][1] * u[1] * P[1] + G[2][2] * u[2] * P[2] +
         0.5f * G[0][1] * (u[0] * P[1] + u[1] * P[0]) + 0.5f * G[0][2] * (u[0] * P[2] + u[2] * P[0]) +
         0.5f * G[1][2] * (u[1] * P[2] + u[2] * P[1]);
}

// Squared cosine of the angle between the reflection u and the direction P.
float Cosine2(const Vec3& u, const Metric& G, const Vec3& P, float q2) {
  // q2 must be the squared length of u in the same metric G, and P must not be null, or the
  // quotient loses its meaning. A symmetry operation keeps the length, so callers pass the same q2
  // for every equivalent of a reflection.
  const float c = Through_Metric(u, G, P);
  return c * c / (q2 * Through_Metric(P, G, P));
}

// m is the texture term. delta is its derivative by g without the factor -1.5, which the callers
// put in after averaging.
struct MD_Term {
  float m = 0.0f, delta = 0.0f;
};
MD_Term March_Dollase(float c2, float g) {
  // With tau = g^2 c2 + (1 - c2)/g the term is tau^-1.5 and delta is (dtau/dg) tau^-2.5. For c2 =
  // 1 and g = 0.5, tau is 0.25, m is 8 and delta is 32, so dm/dg = -48. The absolute value keeps Q
  // from changing sign when rounding puts c2 slightly above 1.
  const float Q = std::abs(1.0f - c2) / g;
  const float tau = g * g * c2 + Q;
  return {std::pow(tau, -1.5f), (2.0f * g * c2 - Q / g) / std::pow(tau, 2.5f)};
}

[[noreturn]] void Stop(const char* text) {
  Run_IO::Stop_With_Message(text, 1);
  std::abort();  // not reached: a non-zero flag ends the run
}

// A March-Dollase G1 of 0 has no meaning (the term divides by it): it is taken as 1 (no
// texture), as the control file takes a vanishing Pref1, and the change is said once.
float Repaired_G1(int p, int ph, int slot) {
  // This is a reference into the shared phase state, so the replacement stays: later calls read 1
  // and print nothing. Code that must not alter shared state has to test the value first, as
  // Correction_Acts_Alone does.
  float& g = Phase_Pattern(ph, p).Slots.Value[std::size_t(slot - 1)];
  if (std::abs(g) < 1.0e-5f) {
    Run_IO::Write_Screen_Line(platform::Format("(A,F8.5,A,I3,A,I3)", " => March-Dollase parameter ", g,
                                               " replaced by 1.0 for phase #", ph, " in pattern #", p));
    g = 1.0f;
  }
  return g;
}

// The defaults are the neutral result: a factor of 1 and zero derivatives, used as they stand when
// texture is off. dG1 and dG2 serve models 0 and 1, the arrays and axes serve the multi-axial
// models.
struct Texture {
  bool on = false;
  float o = 1.0f, dG1 = 0.0f, dG2 = 0.0f;
  int axes = 0;
  std::array<float, 5> dMD{}, dFraction{};
};

bool Texture_On(Member member, int p, int ph) {
  const float G1 = Slot(p, ph, Pref1_Slot), G2 = Slot(p, ph, Pref2_Slot);
  // A parameter that stands at zero but is refined still switches texture on, because its
  // derivative is needed to move it. Models above 1 keep their parameters in the axis slots, so
  // Pref1 and Pref2 alone cannot tell whether they are in use.
  return std::abs(G1) >= 1.0e-7f || Code(p, ph, Pref1_Slot) != 0 || std::abs(G2) >= 1.0e-7f ||
         Code(p, ph, Pref2_Slot) != 0 || (member != Member::Factor && Pattern(p).Nor > 1);
}

// The highest Nor each caller accepts; Correction_Acts_Alone uses the same limit, so both agree on
// what is valid.
int Last_Texture_Model(Member member) { return member == Member::Corr ? 3 : member == Member::TOF ? 2 : 1; }

// Returns the texture factor o and its plain derivatives, not yet multiplied by the intensity. st
// is sin(theta) and is read only by model 3, which is why the callers that exclude that model can
// pass 0.
Texture Texture_Factor(Member member, int p, int ph, float q2, const Vec3& v, const Metric& G, float st) {
  const int nor = Pattern(p).Nor;
  const auto& pp = Phase_Pattern(ph, p);
  Texture t;
  const float G1 = Slot(p, ph, Pref1_Slot), G2 = Slot(p, ph, Pref2_Slot);
  t.on = Texture_On(member, p, ph);
  if (!t.on) return t;
  // These two tests come before the general range test so that the more specific message is the
  // one shown.
  if (member == Member::TOF && nor == 3) Stop(" Illegal value of NORI for TOF ");
  if (member == Member::Factor && nor == 2) Stop(" P.Orient. Model not available ");
  const int last_model = Last_Texture_Model(member);
  if (nor < 0 || nor > last_model) Stop(" Illegal value of NORI  ");

  const Vec3 P = pp.Pr;
  if (nor == 0) {
    const float c2 = Cosine2(v, G, P, q2);
    const float eps = member == Member::Factor ? 1.0e-7f : 1.0e-8f;
    // This is (pi/2)^2, the limit of the squared angle as c2 goes to 0. It stands in for the
    // arctangent there, where the quotient would divide by zero.
    float alpha2 = 2.4674013f;
    if (std::abs(c2) >= eps) {
      const float a = std::atan(std::sqrt(std::abs((1.0f - c2) / c2)));
      alpha2 = a * a;
    }
    // The exponential model takes the squared angle between reflection and axis. With c2 = 0.5 the
    // angle is 0.7854 and alpha2 is 0.6169, so G1 = 1 and G2 = 0 give o = 1.853. G2 is the
    // untextured share: at G2 = 1 the factor is 1 whatever G1 is.
    const float u = std::exp(G1 * alpha2);
    t.o = (1.0f - G2) * u + G2;
    t.dG1 = (1.0f - G2) * alpha2 * u;
    t.dG2 = 1.0f - u;
    return t;
  }

  // Equivalent reflections of the averaged models: the first E operators of the phase.
  const auto& group = Phase(ph).Phase_Space_Group;
  const int n_op = group.Reduced_Count;
  // A zero product falls back to twice the operator count, and the clamp then limits E to the
  // operators really listed. With Centro_Code 0, 4 reduced operators and 4 listed, E goes from 8
  // to 4. It is at least 1, so the averages below never divide by zero.
  int E = group.Centro_Code * n_op != 0 ? group.Centro_Code * n_op : 2 * n_op;
  if (member == Member::Corr && Phase(ph).Fixed_Operators) E = n_op;
  E = std::clamp(E, 1, std::max(1, int(group.Operators.size())));
  const auto equivalent = [&](int k) {
    // With no operators E is 1, so the single equivalent is the reflection itself.
    return group.Operators.empty() ? v : QZTV_Reflections::Vector_Times_Rotation(v, group.Operators[std::size_t(k)]);
  };

  if (nor == 1) {
    const float g = Repaired_G1(p, ph, Pref1_Slot);
    MD_Term mean;
    // This caller takes the reflection as given, with no average over its equivalents.
    if (member == Member::Factor) {
      mean = March_Dollase(Cosine2(v, G, P, q2), g);
    } else {
      // Both the term and delta are averaged. Since the average is linear, the mean delta still
      // gives the exact derivative of the mean term.
      for (int k = 0; k < E; ++k) {
        const MD_Term one = March_Dollase(Cosine2(equivalent(k), G, P, q2), g);
        mean.m += one.m;
        mean.delta += one.delta;
      }
      mean.m /= float(E);
      mean.delta /= float(E);
    }
    t.o = (1.0f - G2) * mean.m + G2;
    // The factor -1.5 left out of delta enters here, once, after the average.
    t.dG1 = -1.5f * (1.0f - G2) * mean.delta;
    t.dG2 = 1.0f - mean.m;
    return t;
  }

  // Multi-axial models.
  const int naxes = pp.naxes;
  // The axis arrays hold five entries, so the count must be checked before anything is indexed by
  // it.
  if (naxes < 1 || naxes > 5)
    Run_IO::Stop_With_Message(platform::Format("(A,I3,A,I3)", " => Number of preferred-orientation axes out of 1..5: ",
                                               naxes, " for phase #", ph),
                              1);
  const int steps = pp.N_Int_steps;
  if (nor == 3 && steps < 1)
    Run_IO::Stop_With_Message(
        platform::Format("(A,I6,A,I3)", " => Number of integration steps below 1: ", steps, " for phase #", ph), 1);
  std::array<float, 5> mbar{}, dbar{}, fraction{};
  float others = 0.0f;
  for (int j = 1; j <= naxes; ++j) {
    const auto& d = pp.PO_Directions[std::size_t(j - 1)];
    const Vec3 Pj{d[0], d[1], d[2]};
    // The repair may write to the slot, so the value is taken once per axis, ahead of the loop
    // over equivalents.
    const float g = Repaired_G1(p, ph, MD_Slot(j));
    float ms = 0.0f, ds = 0.0f;
    for (int k = 0; k < E; ++k) {
      const float c2 = Cosine2(equivalent(k), G, Pj, q2);
      if (nor == 2) {
        const MD_Term one = March_Dollase(c2, g);
        ms += one.m;
        ds += one.delta;
      } else {
        float mi = 0.0f, di = 0.0f;
        // Model 3 averages over one full turn in equal steps; the last step, at 2 pi, stands for
        // the angle 0. The cost is E times steps evaluations for each axis.
        for (int i = 1; i <= steps; ++i) {
          const float sphi = std::sin(float(i) * (6.2831855f / float(steps)));
          // At st = 1 the first term vanishes and ci is c2, so the result falls back to that of
          // model 2. The absolute values guard against factors slightly below zero from rounding.
          const float ci = std::abs(1.0f - c2) * std::abs(1.0f - st * st) * sphi * sphi + c2 * st * st;
          const MD_Term one = March_Dollase(ci, g);
          mi += one.m;
          di += one.delta;
        }
        ms += mi / float(steps);
        ds += di / float(steps);
      }
    }
    mbar[std::size_t(j - 1)] = ms / float(E);
    dbar[std::size_t(j - 1)] = ds / float(E);
    fraction[std::size_t(j - 1)] = Slot(p, ph, Fraction_Slot(j));
    if (j < naxes) others += fraction[std::size_t(j - 1)];
  }
  // The fractions must sum to 1, so the last axis takes what the others leave and its own slot is
  // not used in the factor. With a single axis the fraction is 1.
  fraction[std::size_t(naxes - 1)] = 1.0f - others;
  t.o = 0.0f;
  t.axes = naxes;
  for (int j = 0; j < naxes; ++j) {
    t.o += fraction[std::size_t(j)] * mbar[std::size_t(j)];
    t.dMD[std::size_t(j)] = -1.5f * fraction[std::size_t(j)] * dbar[std::size_t(j)];
    // Raising one fraction lowers the last one by the same amount, hence the difference of two
    // means. With means 1.2 and 0.9 and a first fraction of 0.3, o is 0.99, the first derivative
    // is 0.3 and the one of the last axis is 0.
    t.dFraction[std::size_t(j)] = mbar[std::size_t(j)] - mbar[std::size_t(naxes - 1)];
  }
  return t;
}

// The derivatives accumulated so far for the reflection now include the correction C.
void Scale_Derivatives(float C) {
  // This must run before the correction's own derivatives are added: those are built from the
  // corrected intensity and already contain C, so scaling them again would count it twice.
  const int n_refined = Engine_State::Job.N_Refined_Par;
  for (int i = 1; i <= n_refined; ++i) Run_Dimensions::DERIV(i) *= C;
}

// The derivatives of the temperature factor and of the texture, common to every member.
void Texture_Derivatives(Member member, int p, int ph, const Texture& t, float s2, float I) {
  Add_Derivative(Ref(p, ph, Bov_Slot), -2.0f * s2 * I);
  const int nor = Pattern(p).Nor;
  if (nor == 0 || nor == 1) {
    // I / t.o is the intensity without its texture factor, so multiplying by the derivative of o
    // gives the derivative of I.
    Add_Derivative(Ref(p, ph, Pref1_Slot), t.dG1 * I / t.o);
    Add_Derivative(Ref(p, ph, Pref2_Slot), t.dG2 * I / t.o);
  } else if ((nor == 2 || nor == 3) && member != Member::Factor) {
    for (int j = 1; j <= t.axes; ++j) {
      Add_Derivative(Ref(p, ph, MD_Slot(j)), t.dMD[std::size_t(j - 1)] * I / t.o);
      Add_Derivative(Ref(p, ph, Fraction_Slot(j)), t.dFraction[std::size_t(j - 1)] * I / t.o);
    }
  } else {
    Stop(" P.Orient. Model not available ");
  }
}

bool Derivatives_Asked(int deriv) { return deriv != 0 && Engine_State::Job.N_Refined_Par != 0; }

}  // namespace

// True when Texture_Factor would neither stop the run nor replace a G1 for this phase and pattern,
// so that evaluating it leaves the phase slots untouched. Its tests mirror those of Texture_Factor
// and Repaired_G1 and must change with them.
bool Correction_Acts_Alone(int p, int ph) {
  const int uni = Pattern(p).Uni;
  // The member follows from Uni: 1 is time of flight, 2 is the plain factor, and other values take
  // the constant-wavelength rules.
  const Member member = uni == 1 ? Member::TOF : uni == 2 ? Member::Factor : Member::Corr;
  if (!Texture_On(member, p, ph)) return true;
  const int nor = Pattern(p).Nor;
  if (nor < 0 || nor > Last_Texture_Model(member)) return false;
  if (nor == 0) return true;
  const auto usable = [&](int slot) { return std::abs(Slot(p, ph, slot)) >= 1.0e-5f; };  // else Repaired_G1
  if (nor == 1) return usable(Pref1_Slot);
  const auto& pp = Phase_Pattern(ph, p);
  if (pp.naxes < 1 || pp.naxes > 5 || (nor == 3 && pp.N_Int_steps < 1)) return false;
  for (int j = 1; j <= pp.naxes; ++j)
    if (!usable(MD_Slot(j))) return false;
  return true;
}

void Preferred_Orientation_Corr(int p, int w, int n, int ph, float q2, float s2, const Vec3& v, const Metric& G,
                                float sin_theta, float& I, int deriv) {
  const auto& pt = Pattern(p);
  const Texture t = Texture_Factor(Member::Corr, p, ph, q2, v, G, sin_theta);
  // Without microabsorption SR stays 1, and x and r stay 0, which makes the Cp and Tau derivatives
  // below vanish.
  float SR = 1.0f, x = 0.0f, r = 0.0f;
  const float P0 = pt.Global.Value[P0_Slot - 1], Cp = pt.Global.Value[Cp_Slot - 1];
  const float Tau = pt.Global.Value[Tau_Slot - 1];
  if ((pt.MORE == 1 || pt.MORE == 3) && (pt.Ilo == 0 || pt.Ilo == 3 || pt.Ilo == -1 || pt.Ilo == -2) &&
      (pt.Job == 0 || pt.Job == 2)) {
    r = 1.0f / std::sqrt(sin_theta);
    x = Tau * r;
    SR = 1.0f - P0 - Cp * x * (1.0f - x);
  }
  const float wt = pt.Wavelength_Weights[std::size_t(w == 2 ? 1 : 0)];
  const float C = std::exp(-2.0f * Phase_Pattern(ph, p).Slots.Value[Bov_Slot - 1] * s2) * t.o * SR * wt;
  Run_Dimensions::CORR(n, p) = C;
  I *= C;
  // The row's Lorentz factor at this angle, with the other structure-independent factors of
  // the intensity: every constant-wavelength pass comes here once per reflection.
  const Lorentz_Now lorentz = Follow_Lorentz_Factor(p, n, w, sin_theta, Run_Dimensions::REFS(n, 2, p));
  if (!Derivatives_Asked(deriv)) return;
  Scale_Derivatives(C);
  // The correction is proportional to the weight of the line, so dividing by wt gives the
  // derivative by the ratio. Only reflections of the second line depend on it.
  if (w == 2) Add_Derivative(Engine_State::Slot_Of(pt.Global, Ratio_Slot), I / wt);
  Texture_Derivatives(Member::Corr, p, ph, t, s2, I);
  // Dividing out SR leaves the factor common to the three microabsorption derivatives, each of
  // which is Ip times the derivative of SR.
  const float Ip = I / SR;
  Add_Derivative(Engine_State::Slot_Of(pt.Global, P0_Slot), -Ip);
  Add_Derivative(Engine_State::Slot_Of(pt.Global, Cp_Slot), -x * (1.0f - x) * Ip);
  Add_Derivative(Engine_State::Slot_Of(pt.Global, Tau_Slot), -Cp * r * (1.0f - 2.0f * x) * Ip);
  // The factor's own change with the angle, as an intensity term: sin(theta) = lambda sqrt(q2)/2
  // moves with 1/d^2 by half its logarithm and with both lines' wavelength, which keep their
  // ratio, as lambda1.  Not for profile matching, whose intensities are settled anew from the
  // counts after each pass: the factor they are divided by there cancels.
  if (lorentz.slope == 0.0f || !(q2 > 0.0f) || Lorentz_Cancels(ph)) return;
  // The slope acts as the logarithmic derivative by sin(theta). A change dt of q2 changes ln
  // sin(theta) by dt / (2 q2): with slope -2, q2 = 0.04 and dt = 0.001 the added term is -0.025 I.
  const float c = I * lorentz.slope;
  For_Each_Cell_Term(p, ph, Run_Dimensions::IHKL(n, p), v,
                     [&](Engine_State::Slot_Ref s, float dt) { Add_Derivative(s, c * dt / (2.0f * q2)); });
  if (pt.Lambda1 != 0.0f) Add_Derivative(Engine_State::Slot_Of(pt.Global, Lambda_Slot), c / pt.Lambda1);
}

void Preferred_Orientation_TOF(int p, int n, int ph, float q2, float s2, const Vec3& v, const Metric& G, float& I,
                               int deriv) {
  const auto& pt = Pattern(p);
  const Texture t = Texture_Factor(Member::TOF, p, ph, q2, v, G, 0.0f);
  const float bank = pt.Global.Value[8];  // 2 sin(theta_B)
  // Bragg's law, with the fourth REFS column as the d spacing: 1.5 times a bank value of 1.4142
  // gives 2.1213.
  const float lambda = Run_Dimensions::REFS(n, 4, p) * bank;
  const auto& a = Profile_Data_Input::Tof_Abs_Coeff(p);
  const float abs1 = Slot(p, ph, TOF_Abs1_Slot), abs2 = Slot(p, ph, TOF_Abs2_Slot);
  // dA1 and dA2 are derivatives of ln A, not of A, so they are simply multiplied by the corrected
  // intensity at the end. Models that do not use abs2 leave dA2 at 0.
  float A = 1.0f, dA1 = 0.0f, dA2 = 0.0f;
  switch (pt.Iabscor) {
    case 1: {
      const float tt = abs1 * lambda + abs2;
      float g;
      // At small tt the closed form tends to 0/0, so its series 1 - tt + 2 tt^2 / 3 is used
      // instead, for zero and negative values too. At tt = 0.5 the closed form gives A = 0.632 and
      // g = -0.836.
      if (tt > 0.001f) {
        const float e = std::exp(-2.0f * tt);
        A = (1.0f - e) / (2.0f * tt);
        g = (e / A - 1.0f) / tt;
      } else {
        A = 1.0f - tt * (1.0f - 2.0f * tt / 3.0f);
        g = (4.0f * tt / 3.0f - 1.0f) / A;
      }
      dA1 = lambda * g;
      dA2 = g;
      break;
    }
    case 2: {
      const float x = abs1 * lambda;
      A = std::exp(-x * (a[0] + a[1] * x));
      dA1 = -lambda * (a[0] + 2.0f * a[1] * x);
      break;
    }
    case 3:
      A = std::exp(-abs1 * lambda);
      dA1 = -lambda;
      break;
    case 4: {
      const float x = abs1 * lambda;
      // Below x = 3 the logarithm of A is a polynomial in x; from 3 on A follows a power law that
      // starts at a[6], since z is 1 there, and tends to a[9] for positive a[7] and a[8].
      if (x < 3.0f) {
        A = std::exp(-x * (a[2] + a[3] * x + a[4] * x * x + a[5] * x * x * x));
        dA1 = -lambda * (a[2] + 2.0f * a[3] * x + 3.0f * a[4] * x * x + 4.0f * a[5] * x * x * x);
      } else {
        const float z = 1.0f + a[7] * (x - 3.0f);
        A = a[9] + (a[6] - a[9]) / std::pow(z, a[8]);
        dA1 = -lambda * a[7] * a[8] * (a[6] - a[9]) / (std::pow(z, a[8] + 1.0f) * A);
      }
      break;
    }
    default:
      break;
  }
  // Extinction: the Bragg and Laue limits mixed by sin^2(theta_B).
  float Ex = 1.0f, dEx = 0.0f;
  const float extinc = Slot(p, ph, Extinc_Slot);
  // A zero or negative coefficient leaves the factor at 1 and its derivative at 0, so a refined
  // extinction has to start above zero to move.
  if (extinc > 0.0f) {
    const float V = Phase_Pattern(ph, p).Phase_Cell_Volume;
    const float lv2 = (lambda / V) * (lambda / V);
    // FF of this reflection must be set before the call, since it scales the extinction.
    const float F2 = Run_Dimensions::FF(n, p);
    const float y = extinc * F2 * lv2;
    const float EB = 1.0f / std::sqrt(1.0f + y);
    const float dEB = -0.5f / ((1.0f + y) * std::sqrt(1.0f + y));
    float EL, dEL;
    // The Laue limit uses a power series for small y and an asymptotic series for large y, each
    // with its own derivative. For y = 0.5, EL is 0.7995 and EB is 0.8165; a bank with sin^2 = 0.5
    // gives Ex = 0.808.
    if (y < 1.0f) {
      EL = 1.0f - y / 2.0f + y * y / 4.0f - 5.0f * y * y * y / 48.0f;
      dEL = -0.5f + y / 2.0f - 15.0f * y * y / 48.0f;
    } else {
      const float root = 0.7978846f / std::sqrt(y);
      const float series = 1.0f - 1.0f / (8.0f * y) - 3.0f / (128.0f * y * y) - 15.0f / (1024.0f * y * y * y);
      const float dseries = 1.0f / (8.0f * y * y) + 6.0f / (128.0f * y * y * y) + 45.0f / (1024.0f * y * y * y * y);
      EL = root * series;
      dEL = root * (dseries - series / (2.0f * y));
    }
    const float sb2 = bank * bank / 4.0f;
    Ex = EL + (EB - EL) * sb2;
    // The chain rule through y gives the factor F2 * lv2, and the division by Ex turns the result
    // into a derivative of ln Ex.
    dEx = F2 * lv2 * ((1.0f - sb2) * dEL + sb2 * dEB) / Ex;
  }
  const float C = A * t.o * std::exp(-2.0f * Slot(p, ph, Bov_Slot) * s2) * Ex;
  Run_Dimensions::CORR(n, p) = C;
  I *= C;
  if (!Derivatives_Asked(deriv)) return;
  // The derivatives gathered earlier are scaled first; the terms added below use I, which already
  // holds C.
  Scale_Derivatives(C);
  Texture_Derivatives(Member::TOF, p, ph, t, s2, I);
  Add_Derivative(Ref(p, ph, TOF_Abs1_Slot), dA1 * I);
  Add_Derivative(Ref(p, ph, TOF_Abs2_Slot), dA2 * I);
  Add_Derivative(Ref(p, ph, Extinc_Slot), dEx * I);
}

// The plain form of the correction: temperature factor and texture only, with Nor limited to 0 or
// 1 when texture is on.
void Preferred_Orientation_Factor(int p, int n, int ph, float q2, float s2, const Vec3& v, const Metric& G, float& I,
                                  int deriv) {
  const Texture t = Texture_Factor(Member::Factor, p, ph, q2, v, G, 0.0f);
  const float C = std::exp(-2.0f * Slot(p, ph, Bov_Slot) * s2) * t.o;
  Run_Dimensions::CORR(n, p) = C;
  I *= C;
  if (!Derivatives_Asked(deriv)) return;
  Scale_Derivatives(C);
  Texture_Derivatives(Member::Factor, p, ph, t, s2, I);
}

void Preferred_Orientation_Energy(int p, int n, int ph, float q2, float s2, const Vec3& v, const Metric& G, float& I,
                                  int deriv) {
  // The energy case has no terms of its own and follows the same limits on the texture model.
  Preferred_Orientation_Factor(p, n, ph, q2, s2, v, G, I, deriv);
}

}  // namespace Reflection_Input
