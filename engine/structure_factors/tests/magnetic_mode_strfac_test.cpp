// The mode-amplitude structure factor: atoms displaced, depopulated and magnetised by hand
// against the magnetic-group structure factor of the moved atoms, the spherical moments that
// no mode changes, the derivatives of amplitudes and atom slots against central differences,
// and the fast variant.
#include "engine/structure_factors/tests/magnetic_group_test_support.h"

#include <cmath>

namespace magnetic_mode_strfac_test {

using namespace msg_test;

namespace {

// P_a222 in a 4 x 5 x 6 cell.
Group_Lines Orthorhombic_Antiferromagnet() {
  Group_Lines g;
  g.Operators = {"x,y,z,+1", "-x,-y,z,+1", "x,-y,-z,+1", "-x,y,-z,+1"};
  g.Anti = {{0.5f, 0.0f, 0.0f}};
  return g;
}

Engine_State::Mode_Vector_Record Line(int nm, const char* atm, const Vec3& v, float coeff) {
  Engine_State::Mode_Vector_Record m;
  m.Nm = nm;
  m.Atm = atm;
  m.V = v;
  m.Coeff = coeff;
  return m;
}

Engine_State::Scalar_Mode_Record Occupation(int nm, const char* atm, float f) {
  Engine_State::Scalar_Mode_Record m;
  m.Nm = nm;
  m.Atm = atm;
  m.Occ_funct = f;
  return m;
}

// Fe1 (magnetic), O1 (not magnetic), Fe2 (magnetic with anisotropic terms); two structural
// amplitudes, one magnetic, two occupational.  Two lines move Fe1 by amplitude 1, a line names
// no atom.
struct Mode_Phase {
  std::array<Vec3, 3> x = {Vec3{0.11f, 0.23f, 0.37f}, Vec3{0.31f, 0.12f, 0.08f}, Vec3{0.41f, 0.07f, 0.29f}};
  std::array<Vec3, 3> mu = {Vec3{1.5f, -0.5f, 2.0f}, Vec3{}, Vec3{0.3f, 1.2f, -0.7f}};
  std::array<float, 3> occ = {0.9f, 0.3f, 1.0f};
  std::array<float, 5> amplitudes = {0.2f, -0.15f, 1.5f, 0.5f, -2.5f};  // Q1, Q2, QM, O1, O2

  void Build() const {
    Group_Phase(1, Orthorhombic_Antiferromagnet(), -6, 3);
    const char* labels[] = {"Fe1", "O1", "Fe2"};
    for (int i = 0; i < 3; ++i) {
      Group_Atom(i + 1, x[i], mu[i], 0.2f + 0.1f * float(i), occ[i], i == 0 ? 1 : i == 1 ? 0 : 3,
                 i == 2 ? std::array<float, 6>{0.004f, 0.003f, 0.002f, 0.001f, -0.0005f, 0.0007f} : std::array<float, 6>{});
      Atom(i + 1).Atom_Label = labels[i];
    }
    auto& ph = Phase(1);
    ph.Vector_Modes = {Line(1, "Fe1", {0.1f, 0.0f, 0.2f}, 0.5f), Line(1, "Fe1", {0.0f, 0.3f, 0.0f}, 1.0f),
                       Line(2, "O1", {0.05f, 0.1f, -0.1f}, 1.0f), Line(2, "Zz", {1.0f, 1.0f, 1.0f}, 1.0f),
                       Line(1, "Fe2", {-0.1f, 0.05f, 0.0f}, 2.0f)};
    ph.Magnetic_Modes = {Line(1, "Fe1", {0.1f, 0.2f, 0.0f}, 1.0f), Line(1, "Fe2", {0.0f, 0.0f, 0.3f}, 2.0f)};
    ph.Scalar_Modes = {Occupation(1, "O1", 0.4f), Occupation(2, "O1", 0.2f)};
    ph.N_vector_modes = 5;
    ph.N_magnetic_modes = 2;
    ph.N_scalar_modes = 2;
    ph.N_amplitudes = 2;
    ph.N_magnetic_amplitudes = 1;
    ph.N_occupational_amplitudes = 2;
    for (int k = 0; k < 5; ++k) Phase_Pattern(1, 1).Slots.Value[std::size_t(97 + k)] = amplitudes[std::size_t(k)];
  }

  // The same atoms moved by hand, as a Jbt 10 phase of the same group.
  void Build_Moved() const {
    Build();
    Phase(1).Jbt = 10;
    const float Q1 = amplitudes[0], Q2 = amplitudes[1], QM = amplitudes[2];
    const Vec3 x1 = {x[0][0] + Q1 * 0.05f, x[0][1] + Q1 * 0.3f, x[0][2] + Q1 * 0.1f};
    const Vec3 x2 = {x[1][0] + Q2 * 0.05f, x[1][1] + Q2 * 0.1f, x[1][2] - Q2 * 0.1f};
    const Vec3 x3 = {x[2][0] - Q1 * 0.2f, x[2][1] + Q1 * 0.1f, x[2][2]};
    const float occ2 = occ[1] + 0.4f * amplitudes[3] + 0.2f * amplitudes[4];
    const Vec3 m1 = {mu[0][0] + QM * 4.0f * 0.1f, mu[0][1] + QM * 5.0f * 0.2f, mu[0][2]};
    const Vec3 m3 = {mu[2][0], mu[2][1], mu[2][2] + QM * 6.0f * 0.3f * 2.0f};
    const std::array<Vec3, 3> xs = {x1, x2, x3}, ms = {m1, Vec3{}, m3};
    for (int i = 0; i < 3; ++i) {
      auto& v = Atom(i + 1).Slots.Value;
      for (int c = 0; c < 3; ++c) {
        v[std::size_t(c)] = xs[i][c];
        v[std::size_t(5 + c)] = ms[i][c];
      }
    }
    Atom(2).Slots.Value[4] = occ2;
  }
};

void Clear_Tables() {
  SF::Moments_Ready[0] = 0;
  Job.Atom_Tables_Ready[0] = 0;
}

struct Everything {
  Results r;
  float asfa = 0, bsfa = 0;
  std::array<std::complex<float>, 3> mhv{};
};
Everything Evaluate(Member member, const Vec3& H, int code) {
  Clear_Tables();
  Everything e;
  e.r = Call(member, Args(1, 0, H), code);
  e.asfa = Run_Dimensions::ASFA(1, 1);
  e.bsfa = Run_Dimensions::BSFA(1, 1);
  for (int c = 0; c < 3; ++c) e.mhv[std::size_t(c)] = Run_Dimensions::Mhv(c + 1, 1, 1);
  return e;
}

void Expect_Near(const Everything& a, const Everything& b, float tol) {
  EXPECT_NEAR(a.r.Nuclear, b.r.Nuclear, tol * std::max(1.0f, b.r.Nuclear));
  EXPECT_NEAR(a.r.Magnetic, b.r.Magnetic, tol * std::max(1.0f, b.r.Magnetic));
  EXPECT_NEAR(a.asfa, b.asfa, tol);
  EXPECT_NEAR(a.bsfa, b.bsfa, tol);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(std::abs(a.mhv[std::size_t(c)] - b.mhv[std::size_t(c)]), 0.0f, tol);
}

}  // namespace

TEST(MagneticModeStrfac, AmplitudesMoveTheAtomsAsByHand) {
  for (const bool zero : {true, false}) {
    SCOPED_TRACE(zero ? "zero amplitudes" : "amplitudes");
    Mode_Phase m;
    if (zero) m.amplitudes = {};
    for (const Vec3& H : {Vec3{1, 2, 3}, Vec3{2, 1, 1}, Vec3{0, 2, 1}}) {
      Fresh_Group_Job(0.945f, 0.2f);
      m.Build();
      const Everything modes = Evaluate(SF::Magnetic_Mode_Strfac, H, 2);
      m.Build_Moved();
      const Everything moved = Evaluate(SF::Magnetic_Strfac_Matrices, H, 2);
      Expect_Near(modes, moved, 2e-5f);
      EXPECT_GT(moved.r.Magnetic + moved.r.Nuclear, 1e-3f);
    }
  }
}

TEST(MagneticModeStrfac, SphericalMomentsIgnoreTheModes) {
  Fresh_Group_Job();
  Mode_Phase m;
  m.Build();
  auto& v = Atom(1).Slots.Value;
  v[11] = 1.5f;  // MagPh above 1: modulus, phi, theta
  v[5] = 2.0f;
  v[6] = 40.0f;
  v[7] = 0.0f;
  Atom(3).Slots.Value[11] = 1.0f;  // exactly 1: from components and modes
  Evaluate(SF::Magnetic_Mode_Strfac, {1, 2, 3}, 2);
  const Vec3 spherical = SF::Mode_Moment(1);
  EXPECT_NEAR(spherical[0], 0.0f, 1e-6);
  EXPECT_NEAR(spherical[1], 0.0f, 1e-6);
  EXPECT_NEAR(spherical[2], 2.0f, 1e-6);
  EXPECT_NEAR(SF::Mode_Moment(3)[2], -0.7f + 1.5f * 6.0f * 0.3f * 2.0f, 1e-5);
  EXPECT_NEAR(SF::Mode_Occupancy(2), 0.0f, 1e-7);  // 0.3 + 0.4 x 0.5 + 0.2 x (-2.5)
  // The stored tables serve the whole cycle.
  Phase_Pattern(1, 1).Slots.Value[97] = 5.0f;
  const Results before = Call(SF::Magnetic_Mode_Strfac, Args(1, 0, {1, 2, 3}), 2);
  EXPECT_EQ(Call(SF::Magnetic_Mode_Strfac, Args(1, 0, {1, 2, 3}), 2).Nuclear, before.Nuclear);
}

TEST(MagneticModeStrfac, DerivativesAgainstCentralDifferences) {
  const auto reset = [] { Clear_Tables(); };
  for (const bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "plain" : "averaged");
    Fresh_Group_Job(0.945f, 0.2f);
    Mode_Phase m;
    m.Build();
    if (plain) {
      Phase_Pattern(1, 1).Irf = 4;
      Phase_Pattern(1, 1).iPow = 1;
    }
    auto& amplitudes = Phase_Pattern(1, 1).Slots;
    for (int code : {0, 1, 2})
      for (const Vec3& H : {Vec3{1, 2, 3}, Vec3{2, 1, 1}}) {
        const auto call = [&] { return Call(SF::Magnetic_Mode_Strfac, Args(1, 0, H), code); };
        // Every amplitude (the occupancy of O1 is 0: its occupational derivatives are those
        // per unit occupancy), then atom slots with codes of their own.
        for (int k = 0; k < 5; ++k) {
          SCOPED_TRACE("amplitude " + std::to_string(k + 1) + " code " + std::to_string(code));
          const double expected = Central(call, amplitudes.Value[std::size_t(97 + k)], 1e-3f, reset);
          amplitudes.Lcode[std::size_t(97 + k)] = 1;
          Job.N_Refined_Par = 1;
          Clear_Deriv();
          reset();
          call();
          EXPECT_NEAR(Run_Dimensions::DERIV(1), expected, 2e-3 * std::max(1.0, std::abs(expected)));
          amplitudes.Lcode[std::size_t(97 + k)] = 0;
        }
        for (int g = 1; g <= 3; ++g)
          for (int slot : {1, 4, 5, 6, 8, 13, 16}) {
            SCOPED_TRACE("atom " + std::to_string(g) + " slot " + std::to_string(slot));
            const double expected = (slot >= 13 && g != 3) ? 0.0
                                    : Central(call, Atom(g).Slots.Value[std::size_t(slot - 1)], slot >= 13 ? 1e-4f : 1e-3f, reset);
            Refine_Atom_Slot(g, slot, 1);
            Clear_Deriv();
            reset();
            call();
            EXPECT_NEAR(Run_Dimensions::DERIV(1), expected, 2e-3 * std::max(1.0, std::abs(expected)));
            Atom(g).Slots.Lcode[std::size_t(slot - 1)] = 0;
          }
      }
  }
}

TEST(MagneticModeStrfac, OwnCodeWinsAndMultipliersScale) {
  Fresh_Group_Job(0.945f, 0.2f);
  Mode_Phase m;
  m.Build();
  auto& amplitudes = Phase_Pattern(1, 1).Slots;
  const Vec3 H = {1, 2, 3};
  const auto reset = [] { Clear_Tables(); };
  const auto call = [&] { return Call(SF::Magnetic_Mode_Strfac, Args(1, 0, H), 2); };
  // x of Fe1 refined on its own: amplitude 1 then gets its whole derivative less what flows
  // through that x (dx/dQ1 = 0.05); y and z still pass theirs on.
  const double whole = Central(call, amplitudes.Value[97], 1e-3f, reset);
  Refine_Atom_Slot(1, 1, 1);
  amplitudes.Lcode[97] = 2;
  Job.N_Refined_Par = 2;
  Clear_Deriv();
  reset();
  call();
  EXPECT_NEAR(Run_Dimensions::DERIV(2) + 0.05 * Run_Dimensions::DERIV(1), whole, 2e-3 * std::abs(whole));
  EXPECT_GT(std::abs(Run_Dimensions::DERIV(1)), 1e-3);

  // An amplitude and a moment slot with multiplier -0.5 take its value: the slot moves by -0.5
  // times the shift of the parameter.
  Atom(1).Slots.Lcode[0] = 0;
  amplitudes.Lcode[97] = 1;
  amplitudes.Mult[97] = -0.5f;
  Clear_Deriv();
  reset();
  call();
  EXPECT_NEAR(Run_Dimensions::DERIV(1), -0.5 * whole, 1e-3 * std::abs(whole));
  amplitudes.Lcode[97] = 0;
  const auto magnetic = [&] { return Call(SF::Magnetic_Mode_Strfac, Args(1, 0, H), 1); };
  const double dm = Central(magnetic, Atom(1).Slots.Value[6], 1e-3f, reset);
  Refine_Atom_Slot(1, 7, 1, -0.5f);
  Clear_Deriv();
  reset();
  magnetic();
  EXPECT_NEAR(Run_Dimensions::DERIV(1), -0.5 * dm, 2e-3 * std::abs(dm));
}

TEST(MagneticModeStrfac, FastVariantGivesTheSameValues) {
  Fresh_Group_Job(0.945f, 0.2f);
  Mode_Phase m;
  m.Build();
  const Mat3I D = {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}};
  const Vec3 v = {0.1f, 0.0f, 0.2f};
  SF::Magnetic_Options opt;
  opt.Domain_Matrix = &D;
  opt.Domain_Translation = &v;
  opt.Domain_Kind = 'N';
  for (const Vec3& H : {Vec3{1, 2, 3}, Vec3{2, 1, 1}}) {
    Clear_Tables();
    const Results full = Call(SF::Magnetic_Mode_Strfac, Args(1, 0, H), 2, opt);
    const auto asfa = Run_Dimensions::ASFA(1, 1);
    const auto mhv = Run_Dimensions::Mhv(2, 1, 1);
    Clear_Tables();
    Run_Dimensions::PHASEN(1, 1) = 9.0f;
    Job.Fou[0] = 1;
    const Results fast = Call(SF::Magnetic_Mode_Strfac_Fast, Args(1, 0, H), 2, opt);
    Job.Fou[0] = 0;
    EXPECT_EQ(full.Nuclear, fast.Nuclear);
    EXPECT_EQ(full.Magnetic, fast.Magnetic);
    EXPECT_EQ(asfa, Run_Dimensions::ASFA(1, 1));
    EXPECT_EQ(mhv, Run_Dimensions::Mhv(2, 1, 1));
    EXPECT_EQ(Run_Dimensions::PHASEN(1, 1), 9.0f);  // the fast variant writes no phase angle
  }
}

}  // namespace magnetic_mode_strfac_test
