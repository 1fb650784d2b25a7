// Flipping ratios worked by hand from the structure-factor sums: one MPOL atom (w0 = 1) with
// the published <j0> of Nd3+, the stored listing values, the scale identifiers, extinction of
// the two beam states by their closed forms, derivatives against central differences, the
// observed amplitudes of the Fourier output and the map variant.
#include "engine/orbital/Flipping_Ratios.h"
#include "engine/orbital/tests/test_support.h"
#include "engine/services/Run_IO.h"
#include "engine/structure_factors/tests/test_support.h"
#include "numerics/QZTV_Strings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace flipping_ratio_test {

namespace {

namespace om = Orbital_Models;
using Engine_State::Atom;
using Engine_State::Job;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using namespace Run_Dimensions;
using cd = std::complex<double>;

constexpr double TwoPi = 6.283185307179586;
constexpr float b_nuc = 0.62f, Scale = 1.3f;
const om::Vec3 X0{0.13f, 0.27f, 0.41f};

// One MPOL atom of nuclear length b_nuc and the Nd3+ <j0> in the phase of `symbol`.
void Make_Job(const std::string& symbol, const std::string& typ = "MPOL") {
  sf_test::Fresh_Job(120);
  sf_test::Set_Phase(1, symbol);
  Phase(1).Nat = 1;
  Phase(1).Occupation_Multiplier = 1.0f;
  auto& pp = Phase_Pattern(1, 1);
  pp.Integrated.polarp = pp.Integrated.polarm = 0.9f;
  pp.Integrated.Itypdata = 2;
  pp.Integrated.Lambda = 0.84f;
  pp.Slots.Value[0] = Scale;
  orbital_test::Make_Atom(1, typ, {{1, X0[0]}, {2, X0[1]}, {3, X0[2]}, {4, 0.5f}, {5, 0.8f}, {19, 1.0f}});
  for (int s = 1; s <= 18; ++s) Atom(1).Slots.Lcode[std::size_t(s - 1)] = 0;
  Engine_State::Species_Form_Factors(1).Species_Fp[1] = b_nuc;
  Engine_State::Atom_Species(1)[0][0] = -2;
  orbital_test::Give_Nd3_Species(1, 3);
  ICOD(1, 1) = 1;
  GAM(1, 1) = 0.7f;
}

Structure_Factors::Strfac_Arguments Args(const om::Vec3& h) {
  Structure_Factors::Strfac_Arguments a;
  a.Nsym = Phase(1).Nsym;
  a.Nat = 1;
  a.Cen = Phase(1).Cen;
  a.H = h;
  a.S2 = sf_test::S2_Of(1, h);
  return a;
}

float Ratio(const om::Vec3& h) {
  auto a = Args(h);
  om::Orbital_Form_Factors(a);
  return a.F2;
}

// FN and scaled FM of the MPOL atom summed by hand (without D).
struct Hand {
  cd FN, FM;
};
Hand Hand_Sums(const om::Vec3& h, bool centric, double u = Scale) {
  const double s2 = sf_test::S2_Of(1, h);
  const double phi = TwoPi * (h[0] * X0[0] + h[1] * X0[1] + h[2] * X0[2]);
  const double t = std::exp(-0.5 * s2) * 0.8;
  const cd e = centric ? cd(std::cos(phi), 0.0) : std::polar(1.0, phi);
  return {b_nuc * t * e, u * 0.269542 * orbital_test::Nd3_j(0, s2) * t * e};
}
double Hand_R(const Hand& f, double q, double Pp, double Pm, double yp = 1, double ym = 1, double ys = 1,
              bool ext = false) {
  const double FN2 = std::norm(f.FN), FM2 = std::norm(f.FM);
  const double X = (f.FN * std::conj(f.FM)).real();
  if (!ext) return (FN2 + q * FM2 + 2 * Pp * q * X) / (FN2 + q * FM2 - 2 * Pm * q * X);
  const double av = (yp * (1 + Pp) + ym * (1 - Pp)) / 2, aw = (yp * (1 + Pp) - ym * (1 - Pp)) / 2;
  const double ay = (yp * (1 - Pm) + ym * (1 + Pm)) / 2, az = (yp * (1 - Pm) - ym * (1 + Pm)) / 2;
  const double Kx = FN2 + q * q * FM2, E = ys * q * (1 - q) * FM2;
  return (Kx * av + 2 * q * X * aw + E) / (Kx * ay + 2 * q * X * az + E);
}

TEST(FlippingRatio, MpolAtomWorkedByHandInCentricAndAcentricGroups) {
  const om::Vec3 h{1, 2, -1};
  for (const auto& [symbol, centric, D] : {std::tuple{"P -1", true, 2.0}, std::tuple{"P 1", false, 1.0}}) {
    SCOPED_TRACE(symbol);
    Make_Job(symbol);
    ASSERT_EQ(Phase(1).Cen, centric ? 2 : 1);
    const Hand f = Hand_Sums(h, centric);
    EXPECT_NEAR(Ratio(h), Hand_R(f, 0.7, 0.9, 0.9), 2e-5);
    EXPECT_NEAR(GGI(1, 1), D * f.FN.real(), 1e-5);
    EXPECT_NEAR(CCI(1, 1), D * f.FN.imag(), 1e-5);
    EXPECT_NEAR(ASFA(1, 1), D * f.FM.real() / 0.269542, 1e-5);
    EXPECT_NEAR(BSFA(1, 1), D * f.FM.imag() / 0.269542, 1e-5);
    EXPECT_NEAR(BK(MaxPOINT - MaxREFLX + 1, 1), D * D * std::norm(f.FM), 1e-6);
    if (centric) {
      EXPECT_EQ(CCI(1, 1), 0.0f);
    }
  }
}

// An atom with a moment and a tabulated form factor adds nothing to the magnetic part: the
// ratio is 1 at every reflection, which the run says once per phase and job.
TEST(FlippingRatio, PositiveSpeciesOnlyGiveUnitRatioAndNoMagneticResult) {
  Make_Job("P 1");
  Engine_State::Atom_Species(1)[0][0] = 2;
  Atom(1).N_t = 1;
  Atom(1).Slots.Value[6] = 2.0f;  // My
  static std::vector<std::string>* screen = nullptr;
  std::vector<std::string> lines;
  screen = &lines;
  Run_IO::Screen_Line_Form = [](std::string_view t) { screen->emplace_back(t); };
  om::Clear_Zero_Norm_Marks();
  EXPECT_FLOAT_EQ(Ratio({1, 0, 2}), 1.0f);
  EXPECT_FLOAT_EQ(Ratio({1, 1, 2}), 1.0f);
  Run_IO::Screen_Line_Form = nullptr;
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], " => Warning: atom " + std::string(QZTV_Strings::Trim(Atom(1).Atom_Label)) +
                          " of the flipping-ratio phase 1 has a moment with a tabulated form factor: it does not"
                          " enter the flipping ratios (only MPOL and orbital-model atoms do)");
  EXPECT_EQ(ASFA(1, 1), 0.0f);
  EXPECT_EQ(BSFA(1, 1), 0.0f);
  EXPECT_EQ(BK(MaxPOINT - MaxREFLX + 1, 1), 0.0f);
  EXPECT_NE(GGI(1, 1), 0.0f);
}

TEST(FlippingRatio, GivenNuclearStructureFactorsComeFromTheReflection) {
  Make_Job("P 1");
  Phase_Pattern(1, 1).Integrated.Nuc_Flag = 1;
  REFS(1, 5, 1) = 1.7f;
  REFS(1, 6, 1) = -0.4f;
  const om::Vec3 h{1, 2, -1};
  Hand f = Hand_Sums(h, false);
  f.FN = cd(1.7, -0.4);
  EXPECT_NEAR(Ratio(h), Hand_R(f, 0.7, 0.9, 0.9), 2e-5);
  EXPECT_FLOAT_EQ(GGI(1, 1), 1.7f);
  EXPECT_FLOAT_EQ(CCI(1, 1), -0.4f);
}

// 1 0 0 in P 21 21 21 is a systematic absence: the four images of the atom cancel, and what
// the sums leave is rounding. Such a reflection has no ratio: it is excluded (code 0) with R 1
// and no derivatives, while an allowed reflection of the same phase keeps its ratio and code.
TEST(FlippingRatio, ReflectionWithoutScatteringHasNoRatio) {
  Make_Job("P 21 21 21");
  ASSERT_EQ(Phase(1).Nsym, 4);
  // The scale refined: its derivative would be noise too.
  auto& slots = Phase_Pattern(1, 1).Slots;
  slots.Lcode[0] = 1;
  slots.Mult[0] = 1.0f;
  Job.N_Refined_Par = 1;
  for (const om::Vec3& h : {om::Vec3{1, 0, 0}, om::Vec3{0, 3, 0}, om::Vec3{0, 0, 5}}) {
    ICOD(1, 1) = 1;
    DERIV.fill(0.0f);
    EXPECT_EQ(Ratio(h), 1.0f) << h[0] << h[1] << h[2];
    EXPECT_EQ(ICOD(1, 1), 0);
    EXPECT_EQ(DERIV(1), 0.0f);
  }
  ICOD(1, 1) = 1;
  DERIV.fill(0.0f);
  const om::Vec3 h{1, 2, -1};
  EXPECT_GT(std::abs(Ratio(h) - 1.0f), 0.01f);
  EXPECT_EQ(ICOD(1, 1), 1);
  EXPECT_NE(DERIV(1), 0.0f);
  Job.N_Refined_Par = 0;
}

TEST(FlippingRatio, ScaleIdentifierChoosesTheSlotAndWarnsOncePerJobOutsideOneToSix) {
  Make_Job("P 1");
  const om::Vec3 h{1, 2, -1};
  Phase_Pattern(1, 1).Slots.Value[2] = 2.1f;  // Sc3
  ICOD(1, 1) = -3;
  EXPECT_NEAR(Ratio(h), Hand_R(Hand_Sums(h, false, 2.1), 0.7, 0.9, 0.9), 2e-5);

  int warnings = 0;
  std::string text;
  static int* counter = nullptr;
  static std::string* last = nullptr;
  counter = &warnings;
  last = &text;
  Run_IO::Show_Error_Form = [](std::string_view t, std::optional<int> unit) {
    ++*counter;
    *last = std::string(t);
    EXPECT_FALSE(unit.has_value());
  };
  om::Clear_Zero_Norm_Marks();
  for (int code : {0, 7, 0}) {
    ICOD(1, 1) = code;
    EXPECT_FLOAT_EQ(Ratio(h), 1.0f);
    EXPECT_EQ(ASFA(1, 1), 0.0f);
  }
  Run_IO::Show_Error_Form = nullptr;
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(text, "  Warning!!, Integer identifying scale factor larger than 6. A zero is assumed.");
}

// ---------------------------------------------------------------------------------------
// Extinction
// ---------------------------------------------------------------------------------------

struct Beam_I {
  double p, m, s;
};
Beam_I Intensities(const Hand& f, double q) {
  const double FN2 = std::norm(f.FN), FM2 = std::norm(f.FM), X = (f.FN * std::conj(f.FM)).real();
  return {FN2 + q * (FM2 + 2 * X), FN2 + q * (FM2 - 2 * X), q * (1 - q) * FM2};
}

TEST(FlippingRatio, ExtinctionModelsOneAndFourFollowTheirClosedForms) {
  const om::Vec3 h{1, 2, -1};
  for (int model : {1, 4}) {
    SCOPED_TRACE(model);
    Make_Job("P 1");
    Phase(1).Ext_Model = model;
    auto& v = Phase_Pattern(1, 1).Slots.Value;
    const std::array<float, 6> e = {0.8f, 0.5f, 0.3f, 0.1f, -0.05f, 0.07f};
    for (int k = 0; k < 6; ++k) v[std::size_t(12 + k)] = e[std::size_t(k)];
    const double lambda = 0.84, s2 = sf_test::S2_Of(1, h), c = lambda * lambda * lambda * 0.001;
    const Hand f = Hand_Sums(h, false);
    const Beam_I I = Intensities(f, 0.7);
    double g, scale;
    if (model == 1) {
      g = e[0];
      scale = c / (2 * std::sqrt(lambda * lambda * s2 * (1 - lambda * lambda * s2)));
    } else {
      g = e[0] * h[0] * h[0] + e[1] * h[1] * h[1] + e[2] * h[2] * h[2] + e[3] * h[0] * h[1] + e[4] * h[0] * h[2] +
          e[5] * h[1] * h[2];
      scale = c / std::sin(2 * std::asin(lambda * std::sqrt(s2))) * 0.25 / s2;
    }
    auto y = [&](double i) { return 1 / std::sqrt(1 + g * scale * i); };
    const float R = Ratio(h);
    EXPECT_NEAR(HALFL(1, 1), y(I.p), 1e-5);
    EXPECT_NEAR(HALFG(1, 1), y(I.m), 1e-5);
    EXPECT_NEAR(CORR(1, 1), y(I.s), 1e-5);
    EXPECT_NEAR(R, Hand_R(f, 0.7, 0.9, 0.9, y(I.p), y(I.m), y(I.s), true), 3e-5);
  }
}

TEST(FlippingRatio, BeckerCoppensModelsApplyTheFactorToEachBeamState) {
  const om::Vec3 h{1, 2, -1};
  for (int model : {2, 3}) {
    Make_Job("P 1");
    Phase(1).Ext_Model = model;
    auto& v = Phase_Pattern(1, 1).Slots.Value;
    v[12] = 0.4f;
    v[13] = 0.3f;
    REFS(1, 1, 1) = 0.05f;
    REFS(1, 2, 1) = 0.2f;
    REFS(1, 3, 1) = 0.1f;
    const double lambda = 0.84, s2 = sf_test::S2_Of(1, h);
    const float sin2t = float(2 * std::sqrt(lambda * lambda * s2 * (1 - lambda * lambda * s2)));
    const Hand f = Hand_Sums(h, false);
    const Beam_I I = Intensities(f, 0.7);
    // Becker and Coppens (Acta Cryst. A30 (1974) 129), type I: y = (1 + 2x + A x^2/(1 + B x))^(-1/2),
    // x = K I r* h / L with L = lambda / sin 2theta, r* = Ext1 and the mosaic factor of width
    // g = Ext2: Gaussian h = (1 + (1.5 r*/L)^2 / (2 g^2))^(-1/2), Lorentzian h = 1 / (1 + r*/(L g)).
    const double L = 0.84 / sin2t, rs = 0.4, g = 0.3, fr = 1.5 * rs / L;
    const double mosaic = model == 2 ? 1 / std::sqrt(1 + fr * fr / (2 * g * g)) : 1 / (1 + fr / (1.5 * g));
    auto y = [&](double i) {
      const double x = 0.05 * i * rs * mosaic / L;
      return 1 / std::sqrt(1 + 2 * x + 0.2 * x * x / (1 + 0.1 * x));
    };
    const float R = Ratio(h);
    EXPECT_LT(y(I.p), 1.0);
    EXPECT_NEAR(HALFL(1, 1), y(I.p), 1e-5);
    EXPECT_NEAR(HALFG(1, 1), y(I.m), 1e-5);
    EXPECT_NEAR(CORR(1, 1), y(I.s), 1e-5);
    EXPECT_NEAR(R, Hand_R(f, 0.7, 0.9, 0.9, y(I.p), y(I.m), y(I.s), true), 3e-5);
  }
}

TEST(FlippingRatio, ExtinctionFactorsOfOneGiveThePathWithoutExtinction) {
  const om::Vec3 h{1, 2, -1};
  Make_Job("P 1");
  GAM(1, 1) = 0.6f;
  const float plain = Ratio(h);
  Phase(1).Ext_Model = 1;  // Ext1 = 0
  EXPECT_NEAR(Ratio(h), plain, 1e-6);
  EXPECT_FLOAT_EQ(HALFL(1, 1), 1.0f);
  // The zero reflection and an intensity kind |iPow| >= 2 take factors 1 whatever Ext1 is.
  Phase_Pattern(1, 1).Slots.Value[12] = 5.0f;
  om::Polarised_Extinction_Result r;
  om::Polarised_Extinction(1, 1, 1, {0, 0, 0}, 0.0f, 1, 0, 1, 0, r);
  EXPECT_EQ(r.y_plus, 1.0f);
  Phase_Pattern(1, 1).iPow = -2;
  om::Polarised_Extinction(1, 1, 1, h, sf_test::S2_Of(1, h), 1, 0, 1, 0, r);
  EXPECT_EQ(r.y_minus, 1.0f);
  EXPECT_EQ(r.D_m[0], 0.0f);
  // A negative 1 + g x gives 1, not a NaN.
  Phase_Pattern(1, 1).iPow = 0;
  Phase_Pattern(1, 1).Slots.Value[12] = -1e6f;
  om::Polarised_Extinction(1, 1, 1, h, sf_test::S2_Of(1, h), 1, 0, 1, 0, r);
  EXPECT_EQ(r.y_plus, 1.0f);
  EXPECT_EQ(r.D_plus[0], 0.0f);
}

// ---------------------------------------------------------------------------------------
// Derivatives
// ---------------------------------------------------------------------------------------

// Every refined slot's DERIV entry against the central difference of the ratio, the sign of
// the slot's multiplier applied.
struct Slot_Ref {
  float* value;
  int param;
  float mult;
};
void Check_Derivatives(const om::Vec3& h, const std::vector<Slot_Ref>& slots, double tol) {
  Job.N_Refined_Par = 1;
  DERIV.fill(0.0f);
  Ratio(h);
  std::vector<float> analytic;
  for (const auto& s : slots) analytic.push_back(DERIV(s.param));
  Job.N_Refined_Par = 0;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    float& x = *slots[i].value;
    const float x0 = x, d = std::max(1e-3f, std::abs(x0) * 1e-3f);
    x = x0 + d;
    const double rp = Ratio(h);
    x = x0 - d;
    const double rm = Ratio(h);
    x = x0;
    const double numeric = (rp - rm) / (2 * d) * (slots[i].mult < 0 ? -1 : 1);
    EXPECT_NEAR(analytic[i], numeric, tol * std::max(1.0, std::abs(numeric))) << "param " << slots[i].param;
  }
}

TEST(FlippingRatio, DerivativesAgreeWithCentralDifferences) {
  const om::Vec3 h{1, 2, -1};
  for (int model : {0, 1, 2, 4}) {
    SCOPED_TRACE(model);
    Make_Job("P 1");
    Phase(1).Ext_Model = model;
    auto& slots = Phase_Pattern(1, 1).Slots;
    const std::array<float, 6> e = {0.8f, 0.5f, 0.3f, 0.1f, -0.05f, 0.07f};
    for (int k = 0; k < 6; ++k) slots.Value[std::size_t(12 + k)] = e[std::size_t(k)];
    REFS(1, 1, 1) = 0.05f;
    REFS(1, 2, 1) = 0.2f;
    REFS(1, 3, 1) = 0.1f;
    if (model == 2) slots.Value[12] = 40.0f;
    std::vector<Slot_Ref> refs;
    slots.Lcode[0] = 101;
    slots.Mult[0] = -1.0f;
    refs.push_back({&slots.Value[0], 101, -1.0f});
    const int n_ext = model == 4 ? 6 : model == 0 ? 0 : model == 1 ? 1 : 2;
    for (int k = 0; k < n_ext; ++k) {
      slots.Lcode[std::size_t(12 + k)] = 102 + k;
      slots.Mult[std::size_t(12 + k)] = 1.0f;
      refs.push_back({&slots.Value[std::size_t(12 + k)], 102 + k, 1.0f});
    }
    Atom(1).N_t = 4;
    Atom(1).Slots.Value[19] = 0.3f;  // w2
    Atom(1).Slots.Mult[18] = 1.0f;
    Atom(1).Slots.Mult[19] = -1.0f;
    refs.push_back({&Atom(1).Slots.Value[18], 19, 1.0f});
    // Becker-Coppens factors carry no derivative by FM: the scale and the atom slots, which act
    // through FM, are checked with the other models only.
    if (model == 2) {
      refs.resize(refs.size() - 1);
      refs.erase(refs.begin());
    } else {
      refs.push_back({&Atom(1).Slots.Value[19], 20, -1.0f});
    }
    Check_Derivatives(h, refs, 2e-3);
  }
}

TEST(FlippingRatio, DipoleAtomDerivativesAgreeWithCentralDifferences) {
  Make_Job("P 1", "DIPO");
  orbital_test::Make_Atom(1, "DIPO",
                          {{1, X0[0]}, {2, X0[1]}, {3, X0[2]}, {4, 0.5f}, {5, 0.8f}, {19, 0.8f}, {20, 0.6f},
                           {21, -0.3f}, {22, 35}, {23, 0.7f}, {24, -50}, {25, 3.0f}},
                          {0, 2});
  for (int s = 1; s <= 18; ++s) Atom(1).Slots.Lcode[std::size_t(s - 1)] = 0;
  auto& frame = Job.Orbital_Models[0].Frame_Rotation;
  frame = {{{0.0f, 0.6f, 0.8f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.8f, -0.6f}}};
  Engine_State::Atom_Species(1)[0][0] = -2;
  Phase(1).Ext_Model = 1;
  Phase_Pattern(1, 1).Slots.Value[12] = 0.8f;
  std::vector<Slot_Ref> refs;
  for (int s : {20, 21, 22, 23, 24, 25}) {
    Atom(1).Slots.Mult[std::size_t(s - 1)] = s == 22 ? -1.0f : 1.0f;
    refs.push_back({&Atom(1).Slots.Value[std::size_t(s - 1)], s, Atom(1).Slots.Mult[std::size_t(s - 1)]});
  }
  EXPECT_NE(Ratio({1, 2, -1}), 1.0f);
  Check_Derivatives({1, 2, -1}, refs, 3e-3);
}

// ---------------------------------------------------------------------------------------
// Fourier output and the map variant
// ---------------------------------------------------------------------------------------

TEST(FlippingRatio, ObservedRatioGivesBackTheStoredAmplitude) {
  // Real FN and FM (a centric group), q = 1 and model-1 extinction: the ratio fed back as the
  // observation gives |ASFA| as the kept root.
  const om::Vec3 h{1, 2, -1};
  Make_Job("P -1");
  GAM(1, 1) = 1.0f;
  Job.Fou[0] = -6;
  Phase(1).Ext_Model = 1;
  Phase_Pattern(1, 1).Slots.Value[12] = 0.8f;
  FOBS(1, 1) = Ratio(h);
  SIGM(1, 1) = 0.01f;
  Ratio(h);
  EXPECT_NEAR(ALFI(1, 1), std::abs(ASFA(1, 1)), 2e-3 * std::abs(ASFA(1, 1)));
  EXPECT_TRUE(Aux_Arr(2, 1) == ALFI(1, 1) || Aux_Arr(3, 1) == ALFI(1, 1));
  EXPECT_GT(BETI(1, 1), 0.0f);
  const float phase = PHASEN(1, 1);
  EXPECT_TRUE(phase == 0.0f || std::abs(phase - 3.14159265f) < 1e-6f);
  // Another output code stores the calculated amplitude.
  Job.Fou[0] = 3;
  Ratio(h);
  EXPECT_EQ(ALFI(1, 1), ASFA(1, 1));
  EXPECT_EQ(BETI(1, 1), 0.0f);
}

TEST(FlippingRatio, MapVariantAgreesWithTheRatioRoutineAndItsPhases) {
  for (const char* symbol : {"P 1", "P -1"}) {
    Make_Job(symbol);
    Phase_Pattern(1, 1).Slots.Value[0] = 1.0f;
    const int cen = Phase(1).Cen;
    for (const om::Vec3& h : {om::Vec3{1, 0, 0}, om::Vec3{1, 2, -1}, om::Vec3{0, 3, 1}, om::Vec3{2, -1, 3}, om::Vec3{1, 1, 1}}) {
      Ratio(h);
      std::array<float, 2> F{}, FC{};
      om::Orbital_Form_Factor_Map(1, 1, Phase(1).Nsym, 1, 0, cen, h, sf_test::S2_Of(1, h), F, &FC);
      EXPECT_NEAR(FC[0], ASFA(1, 1), 1e-5);
      EXPECT_NEAR(FC[1], BSFA(1, 1), 1e-5);
      EXPECT_NEAR(F[0], std::hypot(FC[0], FC[1]), 1e-5);
      if (cen == 2) {
        EXPECT_EQ(F[1], FC[0] < 0 ? 3.14159265f : 0.0f);
      } else {
        double expected = std::atan2(double(FC[1]), double(FC[0]));
        if (expected < 0) expected += TwoPi;
        EXPECT_NEAR(F[1], expected, 1e-4);
      }
    }
  }
  // Quadrants of the acentric phase through the phase rule alone.
  for (double angle : {0.3, 2.0, 3.6, 5.5}) {
    const float re = float(std::cos(angle)), im = float(std::sin(angle));
    EXPECT_NEAR(om::Magnetic_Phase(re, im, 1), angle, 1e-5);
  }
  EXPECT_EQ(om::Magnetic_Phase(1e-4f, 1e-4f, 1), 0.0f);
}

}  // namespace

}  // namespace flipping_ratio_test
