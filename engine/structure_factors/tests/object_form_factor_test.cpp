// Object form factors against their closed forms (sphere 3(sin x - x cos x)/x^3, shell
// sin x / x, an ellipsoid of axial ratio 1 as that sphere, a cylinder along its axis, a block
// with a zero edge), every derivative against central differences, the per-cycle set-up with
// its listing block and its limit, and object atoms inside the nuclear structure factor.
#include "engine/structure_factors/tests/test_support.h"

#include "platform/tests/scratch.h"
#include "platform/units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include <sys/wait.h>

namespace object_form_factor_test {

namespace {

using namespace sf_test;
namespace RD = Run_Dimensions;


double Sphere(double x) { return 3.0 * (std::sin(x) - x * std::cos(x)) / (x * x * x); }

class Objects : public testing::Test {
 protected:
  void SetUp() override {
    Fresh_Job();
    Set_Species(1, Na_Plus, 11, 0.1f, 0.3f);
    Set_Species(2, Cl_Minus, 17, 0.2f, 0.6f);
    Set_Phase(1, "P 1", {5.0f, 6.0f, 7.0f}, {90.0f, 90.0f, 90.0f});
    Phase(1).Nat = 1;
    Job.N_Refined_Par = 1;
    Job.Current_Cycle = 1;
    ASSERT_EQ(platform::Open_Unit(7, test_scratch::Path("listing.out"), {.status = platform::File_Status::Replace}), 0);
  }
  void TearDown() override { platform::Close_Unit(7); }

  // Atom 1 as an object with the given slots 19.. (and angles 26-28).
  void Object(const std::string& typ, const std::vector<float>& shape, const Vec3& angles = {},
              const std::vector<float>& amplitudes = {}) {
    Set_Atom(1, {.x = {0.1f, 0.2f, 0.3f}, .species = -1, .n_t = 4, .typ = typ, .label = "Obj1"});
    auto& v = Atom(1).Slots.Value;
    for (std::size_t i = 0; i < shape.size(); ++i) v[18 + i] = shape[i];
    for (int i = 0; i < 3; ++i) v[std::size_t(25 + i)] = angles[std::size_t(i)];
    for (std::size_t i = 0; i < amplitudes.size(); ++i) v[28 + i] = amplitudes[i];
    ++Job.Current_Cycle;  // a fresh set-up with these values
  }
  std::complex<double> Factor(const Vec3& h, SF::Object_Derivative_Vector* dre = nullptr,
                              SF::Object_Derivative_Vector* dim = nullptr) {
    float re, im;
    SF::Object_Form_Factor(1, 1, 1, 1, S2_Of(1, h), h, re, im, dre, dim);
    return {re, im};
  }
  // Central difference of f_re in slot `slot`, each evaluation with a fresh set-up.
  double Slot_Difference(const Vec3& h, int slot, float step) {
    return Central_Difference(
        [&] {
          ++Job.Current_Cycle;
          return float(Factor(h).real());
        },
        Atom(1).Slots.Value[std::size_t(slot - 1)], step);
  }
};

TEST_F(Objects, ClosedForms) {
  const Vec3 h = {1, 2, 1};
  const double Q = 4.0 * Pi * std::sqrt(S2_Of(1, h));
  const double f1 = Species_F(1, S2_Of(1, h));
  // Sphere, model 1: H 3(sin x - x cos x)/x^3; radius 0: its limit H.
  Object("SPHE", {1.7f, 2.5f, 1.0f});
  EXPECT_NEAR(Factor(h).real(), 2.5 * Sphere(Q * 1.7), 1e-5);
  EXPECT_EQ(Factor(h).imag(), 0.0);
  Object("SPHE", {0.0f, 2.5f, 1.0f});
  EXPECT_NEAR(Factor(h).real(), 2.5, 1e-6);
  Object("SPHE", {0.0f, 2.5f, 2.0f});
  EXPECT_NEAR(Factor(h).real(), 2.5, 1e-6);
  Object("SPHE", {1.7f, 2.5f, 3.0f});  // no such model
  EXPECT_EQ(Factor(h), std::complex<double>(1.0, 0.0));
  // Shell: f S sin(x)/x with f'' unscaled; radius 0: f S.
  Object("SPHS", {1.3f, 0.8f});
  EXPECT_NEAR(Factor(h).real(), f1 * 0.8 * std::sin(Q * 1.3) / (Q * 1.3), 1e-5);
  EXPECT_FLOAT_EQ(float(Factor(h).imag()), 0.3f);
  Object("SPHS", {0.0f, 0.8f});
  EXPECT_NEAR(Factor(h).real(), f1 * 0.8, 1e-5);
  // Anomalous scatterer: its own f' and f''.
  Object("ANOM", {0.7f, 1.9f});
  EXPECT_NEAR(Factor(h).real(), f1 - 0.1 + 0.7, 1e-5);
  EXPECT_FLOAT_EQ(float(Factor(h).imag()), 1.9f);
  // An ellipsoid of axial ratio 1 with one shell is that sphere, in any orientation:
  // (4 pi / 3) A1 R1^3 Phi(Q R1).
  for (const Vec3 angles : {Vec3{0, 0, 0}, Vec3{0.4f, 1.1f, -0.3f}}) {
    Object("ELLI", {1.2f, 0.0f, 0.0f, 1.0f}, angles, {0.9f, 0.0f, 0.0f});
    EXPECT_NEAR(Factor(h).real(), 4.1887903 * 0.9 * std::pow(1.2, 3) * Sphere(Q * 1.2), 1e-5);
  }
  // A cylinder with the reflection along its axis (c* is z of the frame, theta = 0): 0.
  Object("CYLI", {1.0f, 0.5f, 2.0f}, {}, {1.0f, 0.5f});
  EXPECT_EQ(Factor({0, 0, 2}).real(), 0.0);
  EXPECT_NE(Factor(h).real(), 0.0);
  // Blocks: a zero edge makes that block's factor 1, as does phi = 0 (h along x).
  Object("PARA", {1.0f, 0.0f, 2.0f, 0.0f, 1.0f, 1.0f}, {}, {0.6f, 0.3f});
  EXPECT_NEAR(Factor(h).real(), 0.9, 1e-6);
  Object("PARA", {1.0f, 1.5f, 2.0f, 0.7f, 1.0f, 1.2f}, {}, {0.6f, 0.3f});
  EXPECT_NEAR(Factor({1, 0, 1}).real(), 0.9, 1e-6);
  // Orbital models and codes without a formula: (1, 0).
  for (const char* code : {"TORE", "DIPO", "MPOL", "QUAD"}) {
    Object(code, {1.0f, 2.0f, 3.0f});
    EXPECT_EQ(Factor(h), std::complex<double>(1.0, 0.0)) << code;
  }
}

// Every derivative element against the central difference of f_re in its slot, for every
// object code with parameters, in a general orientation (the angle derivatives of slots 26-28
// come from the orientation matrix).
TEST_F(Objects, DerivativesAgainstCentralDifferences) {
  struct Case {
    const char* code;
    std::vector<float> shape;
    std::vector<float> amplitudes;
    std::vector<int> slots;
  };
  const std::vector<Case> cases = {
      {"SPHE", {1.7f, 2.5f, 1.0f}, {}, {19, 20}},
      {"SPHE", {1.7f, 2.5f, 2.0f}, {}, {19, 20}},
      {"SPHS", {1.3f, 0.8f}, {}, {19, 20}},
      {"ANOM", {0.7f, 1.9f}, {}, {19}},
      {"ELLI", {1.2f, 0.8f, 0.5f, 1.4f}, {0.9f, 0.4f, 0.2f}, {19, 20, 21, 22, 26, 27, 28, 29, 30, 31}},
      {"CYLI", {1.0f, 0.6f, 2.0f}, {1.0f, 0.5f}, {19, 20, 21, 26, 27, 28, 29, 30}},
      {"PARA", {1.0f, 1.5f, 2.0f, 0.7f, 1.1f, 1.3f}, {0.6f, 0.3f}, {19, 20, 21, 22, 23, 24, 26, 27, 28, 29, 30}},
  };
  const Vec3 angles = {0.4f, 1.1f, -0.3f};
  for (const auto& c : cases) {
    Object(c.code, c.shape, angles, c.amplitudes);
    for (int s = 19; s <= 31; ++s) Atom(1).Slots.Lcode[std::size_t(s - 1)] = 1;
    for (const Vec3 h : {Vec3{1, 2, 1}, Vec3{2, -1, 3}}) {
      SF::Object_Derivative_Vector dre, dim;
      Factor(h, &dre, &dim);
      for (int slot : c.slots) {
        const float step = slot >= 26 && slot <= 28 ? 1e-3f : 1e-3f;
        const double fd = Slot_Difference(h, slot, step);
        EXPECT_NEAR(dre[std::size_t(slot - 1)], fd, 2e-3 * std::max(1.0, std::abs(fd))) << c.code << " slot " << slot;
      }
      if (std::string(c.code) == "ANOM") {
        EXPECT_EQ(dim[19], 1.0f);
      }
    }
  }
  // The third angle turns the object about its own z axis: its derivative is minus the phi one,
  // zero for a figure of revolution.
  Object("ELLI", {1.2f, 0.8f, 0.5f, 1.4f}, angles, {0.9f, 0.4f, 0.2f});
  SF::Object_Derivative_Vector dre, dim;
  Factor({1, 2, 1}, &dre, &dim);
  EXPECT_EQ(dre[27], 0.0f);
}

// The shaped objects are set up once per cycle with a listing block; a 101st object atom
// stops the run.
TEST_F(Objects, SetUpOncePerCycleWithItsListing) {
  Object("ELLI", {1.2f, 0.8f, 0.5f, 1.4f}, {0.1f, 0.2f, 0.3f}, {0.9f, 0.4f, 0.2f});
  Factor({1, 2, 1});
  Factor({2, 1, 1});
  Atom(1).Slots.Value[18] = 5.0f;  // changed within the cycle: not seen until the next one
  const double before = Factor({1, 2, 1}).real();
  ++Job.Current_Cycle;
  EXPECT_NE(Factor({1, 2, 1}).real(), before);
  platform::Close_Unit(7);
  std::ifstream in(test_scratch::Path("listing.out"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], " Form factor option");
  EXPECT_EQ(lines[2], " " + std::string(52, '='));
  // Label, x y z, R1 R2 R3 nu, the angles of slots 27, 26, 28, then A1 A2 A3.
  std::istringstream fields(lines[3]);
  std::string label;
  std::vector<float> values;
  fields >> label;
  for (float x; fields >> x;) values.push_back(x);
  EXPECT_EQ(label, "Obj1");
  EXPECT_EQ(values, (std::vector<float>{0.1f, 0.2f, 0.3f, 1.2f, 0.8f, 0.5f, 1.4f, 0.2f, 0.1f, 0.3f, 0.9f, 0.4f, 0.2f}));
  EXPECT_EQ(lines[7].substr(0, 5), " Obj1");

  const auto failed = [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; };
  const auto too_many = [] {
    Set_Atom(101, {.species = -1, .n_t = 4, .typ = "CYLI"});
    float re, im;
    SF::Object_Form_Factor(1, 1, 1, 101, 0.1f, {1, 0, 0}, re, im);
  };
  EXPECT_EXIT(too_many(), failed, "");
}

// Object atoms inside the nuclear structure factor: the direct sum with the object factor at
// every turned reflection, and the derivatives of the object parameters through F2, with an
// anomalous scatterer in an acentric phase (the whole Friedel average differentiated).
TEST_F(Objects, ObjectAtomsInTheNuclearStructureFactor) {
  Set_Phase(1, "P 21 21 21", {5.0f, 6.0f, 7.0f});
  Phase(1).Nat = 3;
  Set_Atom(1, {.x = {0.1f, 0.2f, 0.3f}, .biso = 0.4f, .species = -1, .n_t = 4, .typ = "ELLI", .label = "E1"});
  auto& v = Atom(1).Slots.Value;
  const std::vector<float> elli = {1.2f, 0.8f, 0.5f, 1.4f};
  for (std::size_t i = 0; i < elli.size(); ++i) v[18 + i] = elli[i];
  v[25] = 0.4f, v[26] = 1.1f, v[27] = -0.3f, v[28] = 0.9f, v[29] = 0.4f, v[30] = 0.2f;
  Set_Atom(2, {.x = {0.31f, 0.72f, 0.05f}, .biso = 0.9f, .occ = 0.6f, .species = -2, .n_t = 4, .typ = "ANOM"});
  Atom(2).Slots.Value[18] = 0.5f;
  Atom(2).Slots.Value[19] = 1.3f;
  Set_Atom(3, {.x = {0.41f, 0.12f, 0.65f}, .biso = 0.5f, .species = 2, .n_t = 2});
  const Vec3 h = {1, 2, 3};

  const auto object = [&](int g, const Vec3& hs) {
    float re, im;
    if (g == 1) SF::Object_Form_Factor(1, 1, 1, 1, S2_Of(1, h), hs, re, im);
    else SF::Object_Form_Factor(1, 1, 2, 2, S2_Of(1, h), hs, re, im);
    return std::complex<double>(re, im);
  };
  auto args = Args(1, 0, h);
  SF::Nuclear_Strfac(args);
  // The object factor of an atom depends on the direction of the turned reflection; the
  // anomalous one does not change sign with -h, so the average is taken as the engine's.
  EXPECT_NEAR(RD::ASFA(1, 1), Direct_F(1, 0, h, object).real(), 1e-4 * std::abs(Direct_F(1, 0, h, object)));
  EXPECT_NEAR(RD::BSFA(1, 1), Direct_F(1, 0, h, object).imag(), 1e-4 * std::abs(Direct_F(1, 0, h, object)));

  int p = 0;
  std::vector<std::pair<int, int>> refined;
  for (int slot : {1, 4, 5, 19, 20, 21, 22, 26, 27, 29, 30}) refined.push_back({1, slot});
  for (int slot : {2, 5, 19, 20}) refined.push_back({2, slot});
  for (auto [g, slot] : refined) Refine_Atom_Slot(g, slot, ++p);
  Clear_Deriv();
  SF::Nuclear_Strfac(args);
  std::vector<float> deriv;
  for (int i = 1; i <= p; ++i) deriv.push_back(RD::DERIV(i));
  const float value = args.F2;
  for (std::size_t i = 0; i < refined.size(); ++i) {
    const auto [g, slot] = refined[i];
    const double fd = Central_Difference(
        [&] {
          ++Job.Current_Cycle;
          auto a = args;
          SF::Nuclear_Strfac(a);
          return a.F2;
        },
        Atom(g).Slots.Value[std::size_t(slot - 1)], 1e-3f);
    EXPECT_NEAR(deriv[i], fd, 2e-3 * std::max(std::abs(fd), double(value))) << "atom " << g << " slot " << slot;
  }
}

}  // namespace

}  // namespace object_form_factor_test
