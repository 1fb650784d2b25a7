// The orbital models and their dispatchers: the form factor at k = 0, pure orbitals against
// their closed forms with radial integrals taken from published coefficients or quadrature,
// symmetries (p_x along x as p_z along z, amplitudes scaled or negated, MULT's direction
// reversed, DISP without s part as DIPO), the phase write-back, every derivative against
// central differences, the dispatchers' scaling and clearing, MPOL, the stops and the
// zero-norm message.
#include "engine/orbital/Orbital_Models.h"
#include "engine/orbital/tests/test_support.h"
#include "engine/services/tests/test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace models_test {

namespace om = Orbital_Models;
using namespace orbital_test;
using om::Slot_Vector;

namespace {

// Shared by the tests of this fixture: Record_Message appends to it and SetUp empties it, so a
// test sees only the messages raised since its own start.
std::vector<std::string> Messages;
// Stands in for the front end's error display. The unit is appended to the text, so a message for
// unit 6 ends in " @6", and one without a unit ends in " @-1".
void Record_Message(std::string_view text, std::optional<int> unit) {
  Messages.push_back(std::string(text) + " @" + std::to_string(unit.value_or(-1)));
}

// Engine_State and Run_IO are global and outlive a test, so each test starts from blank atoms 1 to
// 3, a blank species 1 and cleared zero-norm marks. Without the last step, an atom already
// reported in one test would stay silent in the next.
class Models : public testing::Test {
 protected:
  void SetUp() override {
    for (int a = 1; a <= 3; ++a) Engine_State::Atom(a) = {};
    Engine_State::Species_Form_Factors(1) = {};
    Engine_State::Atom_Species.fill({});
    om::Clear_Zero_Norm_Marks();
    Run_IO::Show_Error_Form = &Record_Message;
    Messages.clear();
  }
  // Takes the recorder out again, so code that runs after this fixture does not report into
  // Messages.
  void TearDown() override { Run_IO::Show_Error_Form = nullptr; }
};

// Starts at zero, so a value that a model leaves alone reads as zero. The derivative for slot s is
// at index s - 1.
struct Result {
  float re = 0.0f, im = 0.0f;
  Slot_Vector d_re{}, d_im{};
};

// The model of the atom's code, before the factor 0.269542.
Result Model(int atom, float s2, const std::array<float, 3>& d, bool derivatives = true) {
  // The derivative pointers refer to arrays inside r, or are null when only the value is wanted. A
  // code that matches none of the five names returns the zero Result.
  Result r;
  Slot_Vector* dr = derivatives ? &r.d_re : nullptr;
  Slot_Vector* di = derivatives ? &r.d_im : nullptr;
  const std::string typ = Engine_State::Atom(atom).Typ;
  if (typ == "DIPO") om::Dipole_Form_Factor(1, atom, s2, d, r.re, r.im, dr, di);
  if (typ == "QUAD") om::Quadrupole_Form_Factor(1, atom, s2, d, r.re, r.im, dr, di);
  if (typ == "HXAP") om::Hexapole_Form_Factor(1, atom, s2, d, r.re, r.im, dr, di);
  if (typ == "DISP") om::Disp_Radial_Form_Factor(atom, s2, d, r.re, r.im, dr, di);
  if (typ == "MULT") om::Multipole_Form_Factor(atom, s2, d, r.re, r.im, dr, di);
  return r;
}

// A model atom of each kind: its slots, radial integers, amplitude and phase slots, last slot.
struct Model_Case {
  const char* name;
  const char* typ;
  // Pairs of slot number, counted from 1, and value.
  std::vector<std::pair<int, float>> slots;
  // For the single-shell models the second integer selects the radial function: l itself (1 for
  // DIPO, 2 for QUAD, 3 for HXAP) takes the tabulated integrals, a larger value is the n of a
  // hydrogen-like function, and a negative one is a Slater function of power |n|.
  std::array<int, 6> radial;
  // Both stay empty for MULT, which has no amplitudes to normalise; the scaling test skips a case
  // on that condition.
  std::vector<int> amplitudes, phases;
  // The derivative test walks slots 19 to this one, so it must cover the radial exponents as well
  // as the amplitudes and phases.
  int last;
};

// The order matters: tests pick entry 5 (HXAP 4f), entry 7 (DISP hydrogen) and the last entry
// (MULT) by position. Add a new case between them only together with those uses.
const std::vector<Model_Case>& Cases() {
  static const std::vector<Model_Case> cases{
      {"DIPO 2p", "DIPO", {{19, 0.8f}, {20, 0.6f}, {21, -0.3f}, {22, 35}, {23, 0.7f}, {24, -50}, {25, 3.0f}},
       {0, 2}, {20, 21, 23}, {22, 24}, 25},
      {"DIPO Slater", "DIPO", {{19, 1.3f}, {20, 0.2f}, {21, 0.5f}, {22, 120}, {23, -0.4f}, {24, 15}, {25, 4.5f}},
       {0, -2}, {20, 21, 23}, {22, 24}, 25},
      {"DIPO table", "DIPO", {{19, 0.9f}, {20, -0.4f}, {21, 0.5f}, {22, 60}, {23, 0.3f}, {24, 200}, {25, 2.0f}},
       {0, 1}, {20, 21, 23}, {22, 24}, 25},
      {"QUAD 3d", "QUAD",
       {{19, 1.1f}, {20, 0.4f}, {21, 0.3f}, {22, 20}, {23, -0.5f}, {24, 75}, {25, 0.2f}, {26, -130}, {27, 0.6f}, {28, 10},
        {29, 4.0f}},
       {0, 3}, {20, 21, 23, 25, 27}, {22, 24, 26, 28}, 29},
      {"QUAD Slater", "QUAD",
       {{19, 0.6f}, {20, -0.2f}, {21, 0.7f}, {22, 40}, {23, 0.1f}, {24, -20}, {25, 0.5f}, {26, 95}, {27, -0.3f}, {28, 170},
        {29, 5.0f}},
       {0, -3}, {20, 21, 23, 25, 27}, {22, 24, 26, 28}, 29},
      {"HXAP 4f", "HXAP",
       {{19, 0.9f}, {20, 0.3f}, {21, -0.2f}, {22, 25}, {23, 0.4f}, {24, 80}, {25, 0.1f}, {26, -60}, {27, -0.5f},
        {28, 130}, {29, 0.35f}, {30, 10}, {31, 0.45f}, {32, -100}, {33, 6.0f}},
       {0, 4}, {20, 21, 23, 25, 27, 29, 31}, {22, 24, 26, 28, 30, 32}, 33},
      {"HXAP Slater", "HXAP",
       {{19, 1.2f}, {20, -0.3f}, {21, 0.25f}, {22, 50}, {23, 0.2f}, {24, -30}, {25, 0.6f}, {26, 160}, {27, 0.15f},
        {28, 70}, {29, -0.4f}, {30, 220}, {31, 0.3f}, {32, 5}, {33, 6.5f}},
       {0, -4}, {20, 21, 23, 25, 27, 29, 31}, {22, 24, 26, 28, 30, 32}, 33},
      {"DISP hydrogen", "DISP",
       {{19, 0.7f}, {20, 0.5f}, {21, 0.4f}, {22, 30}, {23, -0.6f}, {24, 100}, {25, 0.45f}, {26, -40}, {27, 3.2f},
        {28, 2.6f}},
       {2, 2, 0}, {20, 21, 23, 25}, {22, 24, 26}, 28},
      {"DISP Slater", "DISP",
       {{19, 1.1f}, {20, -0.3f}, {21, 0.6f}, {22, 80}, {23, 0.2f}, {24, -25}, {25, 0.55f}, {26, 140}, {27, 3.5f},
        {28, 2.5f}},
       {2, 1, -1}, {20, 21, 23, 25}, {22, 24, 26}, 28},
      {"MULT", "MULT",
       {{19, 1.2f}, {20, 2.0f}, {21, 0.3f}, {22, 1.5f}, {23, 0.2f}, {24, -0.1f}, {25, 0.15f}, {26, 1.8f}, {27, 0.05f},
        {28, -0.12f}, {29, 0.2f}, {30, 0.07f}, {31, -0.09f}, {32, 2.2f}, {33, 0.03f}, {34, -0.06f}, {35, 0.08f},
        {36, 0.1f}, {37, -0.04f}, {38, 0.05f}, {39, 0.02f}, {40, 2.4f}, {41, 0.01f}, {42, -0.03f}, {43, 0.04f},
        {44, 0.06f}, {45, 0.09f}, {46, -0.05f}, {47, 0.02f}, {48, 0.03f}, {49, -0.01f}, {50, 2.6f}},
       {2, 4, 2, 2, 4, 4}, {}, {}, 50},
  };
  return cases;
}

void Make(const Model_Case& c, int atom = 1) {
  Make_Atom(atom, c.typ, c.slots, c.radial);
  Give_Nd3_Species(atom, 2);
}

// A unit vector (0.1296 + 0.2304 + 0.64 = 1) with no zero component, so it lies in none of the
// coordinate planes, where many harmonics vanish.
const std::array<float, 3> Direction{0.36f, -0.48f, 0.8f};

// <j_L> of the hydrogen-like and Slater functions by quadrature.
double Hydrogen_j(int n, int l, double Z, int L, double k) {
  // The squared radial function falls as exp(-2Zr / (n a0)), so at the cut-off of 40 n a0 / Z it
  // has dropped by a factor of about exp(-80), whatever n and Z are.
  return Radial_Quadrature([&](double r) { return std::pow(Hydrogen_R(n, l, Z, r), 2); }, L, k, 40.0 * n * a0 / Z);
}
double Slater_j(int n, double zeta, int L, double k) {
  // Here zeta is an inverse length taken straight from the slot, unlike the MULT exponent, which
  // is divided by a0 first. The cut-off scales with 1/zeta to span the same number of decay
  // lengths each time.
  return Radial_Quadrature([&](double r) { return std::pow(Slater_R(n, zeta, r), 2); }, L, k, 60.0 / zeta);
}
// Second Legendre polynomial: 1 along the axis and -0.5 across it, so the p_z form j0 - 2 P2 j2
// becomes j0 - 2 j2 along z and j0 + j2 along x.
double P2(double x) { return 1.5 * x * x - 0.5; }

}  // namespace

TEST_F(Models, AtZeroTheFormFactorIsThePopulation) {
  for (const Model_Case& c : Cases()) {
    Make(c);
    const Result r = Model(1, 0.0f, Direction);
    // At k = 0 only <j0> survives and equals 1, so amplitudes and phases drop out and the scale in
    // slot 19 remains. MULT has two populations of order zero, in slots 19 and 21, giving 1.5. The
    // std::string makes this a comparison of text, not of pointers.
    const float expected = c.typ == std::string("MULT") ? 1.2f + 0.3f : Slot(1, 19);
    EXPECT_NEAR(r.re, expected, 3e-6) << c.name;
    EXPECT_EQ(r.im, 0.0f) << c.name;
  }
}

// p_z, d(z^2), d(x^2-y^2) and the f orbital A(30+), each with the closed form of its density's
// expansion, through each radial selector: tabulated, hydrogen-like and Slater-type.
TEST_F(Models, PureOrbitalsAgainstClosedForms) {
  const float s2 = 0.08f;
  // s2 is (sin theta / lambda) squared, so k = 4 pi sqrt(s2); for 0.08 that is about 3.554.
  const double k = 4 * Pi * std::sqrt(double(s2));
  for (const auto& [v, name] : {std::pair{1, "table"}, std::pair{2, "2p"}, std::pair{-1, "Slater"}}) {
    // Slot 23 is the only nonzero amplitude, so the normalisation must remove its size and sign,
    // and the phases 30 and 40 must have no effect. Only the scale 0.75 may show in the result.
    Make_Atom(1, "DIPO", {{19, 0.75f}, {23, -2.0f}, {22, 30}, {24, 40}, {25, 2.5f}}, {0, v});
    Give_Nd3_Species(1, 2);
    const double j0 = v == 1 ? Nd3_j(0, s2) : v == 2 ? Hydrogen_j(2, 1, 2.5, 0, k) : Slater_j(1, 2.5, 0, k);
    const double j2 = v == 1 ? Nd3_j(1, s2) : v == 2 ? Hydrogen_j(2, 1, 2.5, 2, k) : Slater_j(1, 2.5, 2, k);
    for (const std::array<float, 3>& d : {std::array<float, 3>{0, 0, 1}, std::array<float, 3>{1, 0, 0}, Direction}) {
      const Result r = Model(1, s2, d, false);
      // The three directions give P2 = 1, -0.5 and 0.46, so the weight of <j2> is tested with both
      // signs.
      EXPECT_NEAR(r.re, 0.75 * (j0 - 2 * P2(d[2]) * j2), 2e-6) << name << " " << d[2];
    }
  }
  // The d orbitals with the tabulated integrals, along z.
  const std::array<float, 3> z{0, 0, 1};
  Make_Atom(1, "QUAD", {{19, 1.0f}, {27, 0.5f}, {29, 3.0f}}, {0, 2});
  // The later tabulated cases of this test, including the f orbital, rely on this species without
  // setting it again.
  Give_Nd3_Species(1, 2);
  // The weights are i^L 4 pi a(L,0) Y(L,0) at the pole. For d(z^2), L = 2 gives -12.566 *
  // 0.1802238 * 0.63078 = -10/7, and L = 4 gives +12.566 * 0.2417955 * 0.84628 = 18/7.
  EXPECT_NEAR(Model(1, s2, z).re, Nd3_j(0, s2) - 10.0 / 7 * Nd3_j(1, s2) + 18.0 / 7 * Nd3_j(2, s2), 2e-6);
  Make_Atom(1, "QUAD", {{19, 1.0f}, {20, 0.5f}, {29, 3.0f}}, {0, 2});
  // For d(x^2-y^2) the L = 2 coefficient is negative, which turns the <j2> term positive. Its
  // Y(4,4) term vanishes along z, so only 3/7 <j4> is left from degree 4.
  EXPECT_NEAR(Model(1, s2, z).re, Nd3_j(0, s2) + 10.0 / 7 * Nd3_j(1, s2) + 3.0 / 7 * Nd3_j(2, s2), 2e-6);
  // ... and with the hydrogen-like 3d function.
  Make_Atom(1, "QUAD", {{19, 1.0f}, {27, 0.5f}, {29, 3.0f}}, {0, 3});
  EXPECT_NEAR(Model(1, s2, z).re,
              Hydrogen_j(3, 2, 3, 0, k) - 10.0 / 7 * Hydrogen_j(3, 2, 3, 2, k) + 18.0 / 7 * Hydrogen_j(3, 2, 3, 4, k), 2e-6);
  // The f orbital A(30+): every tabulated order enters.
  Make_Atom(1, "HXAP", {{19, 1.0f}, {31, 0.7f}, {32, 77}, {33, 3.0f}}, {0, 3});
  // Nd3_j takes the position of the order, not the order: 0, 1, 2, 3 stand for <j0>, <j2>, <j4>,
  // <j6>. The signs alternate as i^L does.
  EXPECT_NEAR(Model(1, s2, z).re,
              Nd3_j(0, s2) - 4.0 / 3 * Nd3_j(1, s2) + 18.0 / 11 * Nd3_j(2, s2) - 100.0 / 33 * Nd3_j(3, s2), 2e-6);
}

TEST_F(Models, SymmetriesOfTheDensity) {
  // A p_x orbital seen along x is a p_z orbital seen along z.
  Make_Atom(1, "DIPO", {{19, 1.0f}, {20, 1.0f}, {25, 3.0f}}, {0, 2});
  Make_Atom(2, "DIPO", {{19, 1.0f}, {23, 1.0f}, {25, 3.0f}}, {0, 2});
  EXPECT_NEAR(Model(1, 0.05f, {1, 0, 0}).re, Model(2, 0.05f, {0, 0, 1}).re, 1e-6);

  // Scaling or negating all amplitudes changes nothing; the amplitude derivatives are then
  // orthogonal to the amplitude vector.
  for (const Model_Case& c : Cases()) {
    if (c.amplitudes.empty()) continue;
    Make(c);
    const Result r = Model(1, 0.07f, Direction);
    float along_re = 0.0f, along_im = 0.0f;
    for (int s : c.amplitudes) {
      // The model divides by the norm, so it is homogeneous of degree zero in the amplitudes, and
      // by Euler's identity the sum of amplitude times derivative is zero.
      along_re += Slot(1, s) * r.d_re[std::size_t(s - 1)];
      along_im += Slot(1, s) * r.d_im[std::size_t(s - 1)];
    }
    EXPECT_NEAR(along_re, 0.0f, 1e-6) << c.name;
    EXPECT_NEAR(along_im, 0.0f, 1e-6) << c.name;
    for (float factor : {3.0f, -1.0f}) {
      // The factors accumulate: the second pass sees -3 times the original amplitudes. Both passes
      // are still compared with the unscaled result.
      for (int s : c.amplitudes) Slot(1, s) *= factor;
      const Result scaled = Model(1, 0.07f, Direction);
      EXPECT_NEAR(scaled.re, r.re, 2e-6) << c.name << " x" << factor;
      EXPECT_NEAR(scaled.im, r.im, 2e-6) << c.name << " x" << factor;
    }
  }

  // DISP without its s part is DIPO with the same p amplitudes and radial function.
  const Model_Case& disp = Cases()[7];
  Make(disp);
  // Slot 25 is the s amplitude in DISP but the radial exponent in DIPO, so the DIPO atom below
  // takes its 3.2 from DISP slot 27.
  Slot(1, 25) = 0.0f;
  Make_Atom(2, "DIPO", {{19, 0.7f}, {20, 0.5f}, {21, 0.4f}, {22, 30}, {23, -0.6f}, {24, 100}, {25, 3.2f}}, {0, 2});
  const Result sp = Model(1, 0.06f, Direction), p = Model(2, 0.06f, Direction);
  EXPECT_NEAR(sp.re, p.re, 1e-6);
  // The imaginary part comes only from the degree 1 term, the product of s and p amplitudes, so
  // without s it is exactly zero.
  EXPECT_EQ(sp.im, 0.0f);

  // MULT: reversing the direction reverses the odd orders (the imaginary part) only.
  Make(Cases().back());
  const Result ahead = Model(1, 0.05f, Direction), back = Model(1, 0.05f, {-Direction[0], -Direction[1], -Direction[2]});
  // Without this check the sign comparison below would also pass if the odd orders were missing.
  EXPECT_NE(ahead.im, 0.0f);
  EXPECT_NEAR(back.im, -ahead.im, 1e-6);
  EXPECT_NEAR(back.re, ahead.re, 1e-6);
}

TEST_F(Models, MultipoleTermsAndExponents) {
  const float s2 = 0.05f;
  const double k = 4 * Pi * std::sqrt(double(s2));
  // A single dipole population: f = 4 pi i <j1> A(10+) y(1,0,+), the radial density
  // zeta^(n+3)/(n+2)! r^n e^(-zeta r) with zeta = Zed/a0.
  Make_Atom(1, "MULT", {{24, 0.4f}, {26, 1.7f}}, {0, 0, 1, 0, 0, 0});
  const double zeta = 1.7 / a0;
  // With n = 1 the normalising factor is zeta^4 / 3!, which makes the integral of r^2 times the
  // density equal to 1.
  const double j1 = Radial_Quadrature([&](double r) { return std::pow(zeta, 4) / 6 * r * std::exp(-zeta * r); }, 1, k,
                                      60.0 / zeta);
  const double y10 = 0.65147001 * Y_Real(1, 0, 1, std::acos(Direction[2]), std::atan2(Direction[1], Direction[0]));
  const Result r = Model(1, s2, Direction);
  EXPECT_EQ(r.re, 0.0f);
  EXPECT_NEAR(r.im, 4 * Pi * j1 * 0.4 * y10, 2e-6);
  // Exponents of 0 or below switch every term off.
  auto all = Cases().back();
  for (auto& [slot, value] : all.slots)
    if (slot == 20 || slot == 22 || slot == 26 || slot == 32 || slot == 40 || slot == 50) value = slot == 26 ? -1.0f : 0.0f;
  Make(all);
  const Result off = Model(1, s2, Direction);
  EXPECT_EQ(off.re, 0.0f);
  EXPECT_EQ(off.im, 0.0f);
  EXPECT_EQ(off.d_re, Slot_Vector{});
  EXPECT_EQ(off.d_im, Slot_Vector{});
  // An order beyond n + 1 of its power gives nothing (order 4 with n4 = 2).
  Make_Atom(1, "MULT", {{45, 0.5f}, {50, 2.0f}}, {0, 0, 0, 0, 0, 2});
  // Order 4 exceeds n + 1 = 3. In the MULT case of Cases the same power is 4, so there order 4 is
  // within the limit of 5.
  EXPECT_EQ(Model(1, s2, Direction).re, 0.0f);
}

TEST_F(Models, PhasesAreReducedAndWrittenBack) {
  struct Case {
    const char* typ;
    int slot;
  };
  // The reduction keeps the sign and acts only from a full turn on: -400 becomes -40, while -359.5
  // stays and is not moved to 0.5.
  for (const Case c : {Case{"DIPO", 22}, Case{"QUAD", 28}, Case{"HXAP", 32}, Case{"DISP", 26}})
    for (auto [given, stored] : {std::pair{400.0f, 40.0f}, std::pair{-400.0f, -40.0f}, std::pair{370.0f, 10.0f},
                                 std::pair{-359.5f, -359.5f}}) {
      // One slot list serves all four types, with a positive value wherever one of them reads a
      // radial exponent. For QUAD, slot 28 appears twice, and the test depends on the later pair,
      // the phase under test, replacing the earlier 2.0.
      Make_Atom(1, c.typ, {{19, 1.0f}, {20, 0.5f}, {25, 2.0f}, {27, 2.0f}, {28, 2.0f}, {29, 3.0f}, {33, 4.0f}, {c.slot, given}},
                {2, 5, 0});
      // Derivatives are off here, so the write-back must not depend on them being asked for.
      Model(1, 0.02f, Direction, false);
      EXPECT_EQ(Slot(1, c.slot), stored) << c.typ << " " << given;
    }
  // Written back before the norm test: a zero-norm atom gets its phase reduced too.
  Make_Atom(1, "DIPO", {{22, 725.0f}}, {0, 2});
  Model(1, 0.02f, Direction);
  EXPECT_EQ(Slot(1, 22), 5.0f);
}

// Every derivative of every model against central differences of the form factor.
TEST_F(Models, DerivativesAgainstCentralDifferences) {
  const float s2 = 0.1f;
  for (const Model_Case& c : Cases()) {
    Make(c);
    const Result r = Model(1, s2, Direction);
    for (int s = 19; s <= c.last; ++s) {
      const bool phase = std::find(c.phases.begin(), c.phases.end(), s) != c.phases.end();
      // The step trades truncation against single-precision rounding: an error near 1e-7 in the
      // values, divided by 4e-3, stays below the 2e-4 tolerance. Phases are in degrees, so their
      // derivatives are per degree and need the larger step.
      const float h = phase ? 0.25f : 2e-3f;
      const float saved = Slot(1, s);
      Slot(1, s) = saved + h;
      const Result up = Model(1, s2, Direction, false);
      Slot(1, s) = saved - h;
      const Result down = Model(1, s2, Direction, false);
      // Restored before the next slot is moved, since r was computed at the unshifted point.
      Slot(1, s) = saved;
      const float n_re = (up.re - down.re) / (2 * h), n_im = (up.im - down.im) / (2 * h);
      EXPECT_NEAR(r.d_re[std::size_t(s - 1)], n_re, 2e-4 + 2e-3 * std::abs(n_re)) << c.name << " slot " << s;
      EXPECT_NEAR(r.d_im[std::size_t(s - 1)], n_im, 2e-4 + 2e-3 * std::abs(n_im)) << c.name << " slot " << s;
    }
  }
}

TEST_F(Models, DispatchersScaleSelectAndClear) {
  const float s2 = 0.04f;
  for (const Model_Case& c : Cases()) {
    Make(c);
    const Result direct = Model(1, s2, Direction);
    Result via;
    // Stale values that the dispatcher must overwrite in all 64 elements, including slots the
    // model does not use.
    via.d_re.fill(7.0f);
    via.d_im.fill(7.0f);
    om::Orbital_Model_Form_Factor(1, 1, s2, Direction, via.re, via.im, &via.d_re, &via.d_im);
    // Exact equality is meant: the dispatcher may do no more than one float multiplication by the
    // factor.
    EXPECT_EQ(via.re, direct.re * om::Magnetic_Amplitude_Factor) << c.name;
    EXPECT_EQ(via.im, direct.im * om::Magnetic_Amplitude_Factor) << c.name;
    for (std::size_t i = 0; i < 64; ++i) {
      EXPECT_EQ(via.d_re[i], direct.d_re[i] * om::Magnetic_Amplitude_Factor) << c.name << " " << i + 1;
      EXPECT_EQ(via.d_im[i], direct.d_im[i] * om::Magnetic_Amplitude_Factor) << c.name << " " << i + 1;
    }
    float re = 0.0f, im = 0.0f;
    om::Orbital_Model_Dispatch(1, 1, s2, Direction, re, im);
    EXPECT_EQ(re, via.re) << c.name;
    EXPECT_EQ(im, via.im) << c.name;
  }
  // Unrefined slots 19 to 32 lose their derivatives; slots beyond 32 keep theirs.
  Make(Cases()[5]);  // HXAP
  // A zero Lcode marks a slot as unrefined. Slot 33 is the HXAP exponent and lies beyond 32, so
  // its derivative must survive, and slot 23, left refined, is the control.
  for (int s : {19, 24, 33}) Engine_State::Atom(1).Slots.Lcode[std::size_t(s - 1)] = 0;
  Result r;
  om::Orbital_Model_Form_Factor(1, 1, s2, Direction, r.re, r.im, &r.d_re, &r.d_im);
  EXPECT_EQ(r.d_re[18], 0.0f);
  EXPECT_EQ(r.d_re[23], 0.0f);
  EXPECT_NE(r.d_re[22], 0.0f);
  EXPECT_NE(r.d_re[32], 0.0f);
  // OCTU (and a code in lower case) runs no model: the values passed in are only scaled.
  for (const char* typ : {"OCTU", "dipo"}) {
    Make_Atom(1, typ, {{19, 1.0f}, {20, 1.0f}, {25, 2.0f}}, {0, 2});
    Result o;
    o.re = 2.0f;
    o.im = -1.0f;
    o.d_re.fill(3.0f);
    om::Orbital_Model_Form_Factor(1, 1, s2, Direction, o.re, o.im, &o.d_re, &o.d_im);
    EXPECT_EQ(o.re, 2.0f * 0.269542f) << typ;
    EXPECT_EQ(o.im, -1.0f * 0.269542f) << typ;
    // Unlike the two values, the derivatives are cleared, not scaled: 3.0 goes in and 0 comes out.
    EXPECT_EQ(o.d_re, Slot_Vector{}) << typ;
  }
}

TEST_F(Models, MpolExpansion) {
  Make_Atom(1, "MPOL", {{19, 1.0f}});
  Give_Nd3_Species(1, 3);
  for (float s2 : {0.0f, 0.03f, 0.2f}) {
    // f2 starts at 5 to show that it is set to zero rather than left alone.
    float f = 0.0f, f2 = 5.0f;
    om::Radial_Integrals_Exp(1, 3, 1, s2, f, f2);
    EXPECT_NEAR(f, 0.269542 * Nd3_j(0, s2), 1e-7) << s2;
    EXPECT_EQ(f2, 0.0f);
  }
  float f = 0.0f, f2 = 0.0f;
  om::Radial_Integrals_Exp(1, 3, 1, 0.0f, f, f2);
  // At s2 = 0 the exponentials are all 1, so <j0> is the plain sum of its coefficients, which is
  // 1.0000.
  EXPECT_NEAR(f, 0.269542 * (0.054 + 0.3101 + 0.6575 - 0.0216), 1e-7);

  // All four weights; only refined slots get derivatives, every other element is cleared.
  Make_Atom(1, "MPOL", {{19, 0.9f}, {20, 0.4f}, {21, -0.3f}, {22, 0.2f}});
  // Slots 20 and 22 lose their derivatives but still contribute to f, as the sum over all four
  // weights below requires.
  for (int s : {20, 22}) Engine_State::Atom(1).Slots.Lcode[std::size_t(s - 1)] = 0;
  const float s2 = 0.05f;
  Slot_Vector d, d2;
  d.fill(9.0f);
  d2.fill(9.0f);
  om::Radial_Integrals_Exp(1, 3, 1, s2, f, f2, d, d2);
  double expected = 0.0;
  for (int l = 0; l < 4; ++l) expected += Slot(1, 19 + l) * Nd3_j(l, s2);
  EXPECT_NEAR(f, 0.269542 * expected, 2e-7);
  Slot_Vector want{};
  // The expansion is linear in its weights, so each derivative is the factor times one radial
  // integral: slot 19 at index 18 with the first, slot 21 at index 20 with the third.
  want[18] = om::Magnetic_Amplitude_Factor * float(Nd3_j(0, s2));
  want[20] = om::Magnetic_Amplitude_Factor * float(Nd3_j(2, s2));
  for (std::size_t i = 0; i < 64; ++i) EXPECT_NEAR(d[i], want[i], 1e-7) << i + 1;
  EXPECT_EQ(d2, Slot_Vector{});
  float value = 0.0f;
  om::Radial_Integrals_Exp_Value(1, 3, 1, s2, value, f2);
  EXPECT_NEAR(value, f, 1e-7);
}

TEST_F(Models, ZeroNormIsSaidOncePerAtomAndJob) {
  Make_Atom(1, "QUAD", {{19, 1.0f}, {22, 400.0f}, {29, 3.0f}}, {0, 3});
  Make_Atom(2, "DISP", {{19, 1.0f}, {27, 3.0f}, {28, 3.0f}}, {2, 2, 0});
  for (int i = 0; i < 3; ++i) {
    Result r;
    // The outputs start at 1, and the model is called directly because Model would begin from
    // zeros and hide a failure to clear them.
    r.re = r.im = 1.0f;
    r.d_re.fill(1.0f);
    r.d_im.fill(1.0f);
    om::Quadrupole_Form_Factor(1, 1, 0.1f, Direction, r.re, r.im, &r.d_re, &r.d_im);
    EXPECT_EQ(r.re, 0.0f);
    EXPECT_EQ(r.im, 0.0f);
    EXPECT_EQ(r.d_re, Slot_Vector{});
    EXPECT_EQ(r.d_im, Slot_Vector{});
    Model(2, 0.1f, Direction);
  }
  EXPECT_EQ(Slot(1, 22), 40.0f);
  const std::string said = "Zero norm of an orbital, nothing is calculated @6";
  // Six calls, three per atom, leave two messages of identical text, one for each atom.
  EXPECT_EQ(Messages, (std::vector<std::string>{said, said}));
  om::Clear_Zero_Norm_Marks();  // a new job
  Model(1, 0.1f, Direction);
  EXPECT_EQ(Messages.size(), 3u);
}

TEST_F(Models, ZeroNormMessageWithoutAFrontEnd) {
  Run_IO::Show_Error_Form = nullptr;
  Make_Atom(1, "DIPO", {{19, 1.0f}, {25, 3.0f}}, {0, 2});
  const std::string path = test_scratch::Path("unit6.txt");
  // Empties the buffers before the child process is started, so that it does not inherit pending
  // output and write it a second time.
  platform::Flush_All_Units();
  EXPECT_EXIT(
      {
        std::freopen(path.c_str(), "w", stdout);
        Model(1, 0.1f, Direction);
        Model(1, 0.2f, Direction);
        platform::Flush_All_Units();
        std::fflush(stdout);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
  // Both calls fall in the same child process, yet one block is printed. The exit code 0 also
  // shows that a zero norm does not stop the program.
  EXPECT_EQ(engine_test::File_Lines(path),
            (std::vector<std::string>{"****", "**** ERROR: Zero norm of an orbital, nothing is calculated", "****", " "}));
}

TEST_F(Models, StopsOutsideTheRadialRanges) {
  struct Case {
    const char* typ;
    std::vector<std::pair<int, float>> slots;
    std::array<int, 6> radial;
    const char* line;
  };
  // Each case breaks one limit, for example QUAD with n = 11 and l = 2, where n + l = 13 exceeds
  // 12. The orbital cases keep slot 20 nonzero so that the zero-norm exit is not taken before the
  // radial function is reached.
  const std::vector<Case> cases{
      {"DIPO", {{20, 1.0f}, {25, 0.0f}}, {0, 2}, " => Zeff smaller or equal zero in hydrogen-like radial function"},
      {"DISP", {{20, 1.0f}, {27, 3.0f}, {28, 3.0f}}, {1, 2, 0}, " =>  Invalid n in hydrogen-like radial function"},
      {"QUAD", {{20, 1.0f}, {29, 3.0f}}, {0, 11}, " =>  Radial function of atom At1 (QUAD): hydrogen-like n + l = 13 is above 12"},
      {"DIPO", {{20, 1.0f}, {25, 3.0f}}, {0, -6}, " =>  Radial function of atom At1 (DIPO): Slater power n = 6 is above 5"},
      {"HXAP", {{20, 1.0f}, {33, 0.0f}}, {0, -2}, " =>  Radial function of atom At1 (HXAP): Slater exponent 0.0000 is not positive"},
      {"DISP", {{20, 1.0f}, {27, 3.0f}, {28, -1.0f}}, {2, 2, -1},
       " =>  Radial function of atom At1 (DISP): Slater exponent -1.0000 is not positive"},
      {"DISP", {{20, 1.0f}, {27, 3.0f}, {28, 3.0f}}, {2, 12, 0},
       " =>  Radial function of atom At1 (DISP): sp cross integral n = 12 is above 11"},
      {"MULT", {{19, 1.0f}, {20, 2.0f}}, {11, 0, 0, 0, 0, 0},
       " =>  Radial function of atom At1 (MULT): multipole Slater power n = 11 is above 10"},
  };
  for (const Case& c : cases) {
    Make_Atom(1, c.typ, c.slots, c.radial);
    // A stop ends the process, so each model runs in a child. The lambda captures nothing; the
    // atom reaches it through the global state set on the line before.
    EXPECT_EQ(engine_test::Screen_Of_Failing_Child([] { Model(1, 0.1f, Direction); }),
              (std::vector<std::string>{c.line}))
        << c.typ;
  }
}

}  // namespace models_test
