// The magnetic-space-group structure factor: an antiferromagnet worked by hand, the
// contribution codes, the domains, the moment-described phases of the same symmetry, the
// annealing twin and every derivative against central differences.
#include "engine/structure_factors/tests/magnetic_group_test_support.h"

#include <cmath>

namespace magnetic_group_strfac_test {

using namespace msg_test;

namespace {

constexpr double Two_Pi_D = 2.0 * Pi;

// P_a1: the identity and its copy shifted by a/2 with the moments reversed.
Group_Lines Antiferromagnet() {
  Group_Lines g;
  g.Operators = {"x,y,z,+1"};
  g.Anti = {{0.5f, 0.0f, 0.0f}};
  return g;
}

Group_Lines Ferromagnet() {
  Group_Lines g;
  g.Operators = {"x,y,z,+1"};
  return g;
}

// P_a4 (tetragonal): the fourfold about c with its anti-translated copies.
Group_Lines Tetragonal_Antiferromagnet() {
  Group_Lines g;
  g.Operators = {"x,y,z,+1", "-y,x,z,+1", "-x,-y,z,+1", "y,-x,z,+1"};
  g.Anti = {{0.5f, 0.5f, 0.0f}};
  return g;
}

// The magnetic amplitude of an atom worked out for the test's form factor.
double Amplitude(double s2, double biso, double occ) {
  const double fm = 0.6 * std::exp(-8.0 * s2) + 0.3 * std::exp(-2.0 * s2) + 0.1;
  return 0.269542 * occ * std::exp(-biso * s2) * fm;
}

}  // namespace

TEST(MagneticGroupStrfac, HandWorkedAntiferromagnetAndFerromagnet) {
  // One atom at x = (0.1, 0.2, 0.3) in a 4 x 5 x 6 cell.  In the antiferromagnet its image at
  // x + a/2 carries the reversed moment: F_mag = 2 p m exp(2 pi i H.x) for odd h and 0 for
  // even h; F_nuc = 2 b occ E exp(2 pi i H.x) for even h and 0 for odd h.
  struct Case {
    const char* name;
    bool antiferro;
    Vec3 H, moment;
    int code, cen;
    double coef_nuc, coef_mag;  // F2 / (b occ E)^2 and F2 / p^2
  };
  const double cos2 = std::pow(std::cos(Two_Pi_D * 0.1), 2.0);
  const Case cases[] = {
      {"moment along b, H along a*", true, {1, 0, 0}, {0, 2, 0}, 1, 1, 0.0, 16.0},
      {"moment parallel to H", true, {1, 0, 0}, {2, 0, 0}, 1, 1, 0.0, 0.0},
      {"moment at an angle to H", true, {1, 1, 0}, {2, 0, 0}, 1, 1, 0.0, 16.0 * 16.0 / 41.0},
      {"nuclear reflection", true, {2, 0, 0}, {0, 2, 0}, 0, 1, 4.0, 0.0},
      {"nuclear code at a magnetic reflection", true, {1, 0, 0}, {0, 2, 0}, 0, 1, 0.0, 0.0},
      {"centric code keeps the real part", true, {1, 0, 0}, {0, 2, 0}, 1, 2, 0.0, 16.0 * cos2},
      {"ferromagnet, moment parallel to H", false, {1, 0, 0}, {2, 0, 0}, 2, 1, 1.0, 0.0},
      {"ferromagnet, moment perpendicular to H", false, {1, 0, 0}, {0, 0, 2}, 2, 1, 1.0, 4.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh_Group_Job();
    Group_Phase(1, c.antiferro ? Antiferromagnet() : Ferromagnet(), 10, 1);
    Group_Atom(1, {0.1f, 0.2f, 0.3f}, c.moment, 0.4f, 0.8f);
    auto args = Args(1, 0, c.H);
    args.Cen = c.cen;
    const double s2 = args.S2;
    const double p = Amplitude(s2, 0.4, 0.8), fe = 0.945 * 0.8 * std::exp(-0.4 * s2);
    Run_Dimensions::ASFA(1, 1) = 7.0f;
    Run_Dimensions::Mhv(1, 1, 1) = {5.0f, 5.0f};
    const Results r = Call(SF::Magnetic_Strfac_Matrices, args, c.code);
    EXPECT_NEAR(r.Nuclear, c.coef_nuc * fe * fe, 1e-5);
    EXPECT_NEAR(r.Magnetic, c.coef_mag * p * p, 1e-6);
    if (c.code == 1) {
      EXPECT_EQ(Run_Dimensions::ASFA(1, 1), 7.0f);  // nuclear part not computed
    }
    if (c.code == 0) {
      EXPECT_EQ(Run_Dimensions::Mhv(1, 1, 1), std::complex<float>(0.0f, 0.0f));
    }
  }

  // Mhv holds the vector times the amplitude factor (here 2: one lattice point, one
  // anti-translation), the imaginary part kept for a centric code too.
  Fresh_Group_Job();
  Group_Phase(1, Antiferromagnet(), 10, 1);
  Group_Atom(1, {0.1f, 0.2f, 0.3f}, {0, 2, 0}, 0.4f, 0.8f);
  auto args = Args(1, 0, {1, 0, 0});
  args.Cen = 2;
  Call(SF::Magnetic_Strfac_Matrices, args, 1);
  const double p = Amplitude(args.S2, 0.4, 0.8);
  const std::complex<double> F = 2.0 * 4.0 * p * std::polar(1.0, Two_Pi_D * 0.1);
  EXPECT_NEAR(Run_Dimensions::Mhv(2, 1, 1).real(), F.real(), 1e-5);
  EXPECT_NEAR(Run_Dimensions::Mhv(2, 1, 1).imag(), F.imag(), 1e-5);
  EXPECT_EQ(Run_Dimensions::Mhv(1, 1, 1), std::complex<float>(0.0f, 0.0f));

  // The nuclear structure factor of (2 0 0) and its phase angle 2 pi H.x = 0.4 pi.
  Job.Fou[0] = 1;
  Call(SF::Magnetic_Strfac_Matrices, Args(1, 0, {2, 0, 0}), 2);
  const double fe = 0.945 * 0.8 * std::exp(-0.4 * double(Args(1, 0, {2, 0, 0}).S2));
  EXPECT_NEAR(Run_Dimensions::ASFA(1, 1), 2.0 * fe * std::cos(0.4 * Pi), 1e-5);
  EXPECT_NEAR(Run_Dimensions::BSFA(1, 1), 2.0 * fe * std::sin(0.4 * Pi), 1e-5);
  EXPECT_NEAR(Run_Dimensions::PHASEN(1, 1), 0.4 * Pi, 1e-5);

  // MAG_ONLY: no nuclear part, ASFA untouched.
  Phase(1).Mag_Only = true;
  Run_Dimensions::ASFA(1, 1) = 7.0f;
  const Results m = Call(SF::Magnetic_Strfac_Matrices, Args(1, 0, {2, 0, 0}), 2);
  EXPECT_EQ(m.Nuclear, 0.0f);
  EXPECT_EQ(Run_Dimensions::ASFA(1, 1), 7.0f);
}

TEST(MagneticGroupStrfac, SphericalMomentAlongCartesianZ) {
  // Jbt -10: theta = 0 puts the moment along z (here c) whatever phi is, so a reflection
  // along c* sees nothing and one along a* the whole moment.
  for (float phi : {0.0f, 37.0f, 123.0f}) {
    Fresh_Group_Job();
    Group_Phase(1, Ferromagnet(), -10, 1, {4, 5, 6}, {90, 100, 90});
    Group_Atom(1, {0.1f, 0.2f, 0.3f}, {2.5f, phi, 0.0f});
    EXPECT_NEAR(Call(SF::Magnetic_Strfac_Matrices, Args(1, 0, {0, 0, 1}), 1).Magnetic, 0.0f, 1e-6);
    const auto args = Args(1, 0, {0, 1, 0});
    const double p = Amplitude(args.S2, 0.0, 1.0);
    EXPECT_NEAR(Call(SF::Magnetic_Strfac_Matrices, args, 1).Magnetic, 6.25 * p * p, 1e-5);
  }
}

TEST(MagneticGroupStrfac, SameAsMomentPhaseAndNuclearStrfacOfTheSameSymmetry) {
  // The magnetic group made of the kept operators of a space group, each moment carried by
  // the proper part of its rotation, against the moment description of the same phase (its
  // reduced list and intensity factor) and the nuclear structure factor.
  for (const char* symbol : {"P 21 21 21", "I 2 2 2", "P 1 21/c 1"}) {
    SCOPED_TRACE(symbol);
    Fresh_Group_Job();
    const Vec3 lengths = {5.0f, 6.0f, 7.0f}, angles = {90.0f, symbol[2] == '1' ? 98.0f : 90.0f, 90.0f};
    Magnetic_Phase(1, symbol, 10, 2, lengths, angles);
    const std::array<Vec3, 2> x = {Vec3{0.11f, 0.23f, 0.37f}, Vec3{0.41f, 0.07f, 0.29f}};
    const std::array<Vec3, 2> mu = {Vec3{1.5f, -0.5f, 2.0f}, Vec3{0.0f, 1.2f, -0.7f}};
    for (int i = 0; i < 2; ++i) {
      Magnetic_Atom(i + 1, x[i], mu[i], {}, 0.0f, 0.3f + 0.2f * float(i), 1.0f - 0.1f * float(i));
      Engine_State::Atom_Species(i + 1)[0][0] = 2;
    }
    Atom(2).Slots.Value[12] = 0.004f;  // an anisotropic term, left to the operators
    Atom(2).Slots.Value[15] = 0.001f;
    Group_Phase(2, Lines_Of_Phase(1), 10, 2, lengths, angles);
    for (int i = 0; i < 2; ++i) Group_Atom(i + 3, x[i], mu[i], 0.3f + 0.2f * float(i), 1.0f - 0.1f * float(i));
    Atom(4).Slots.Value[12] = 0.004f;
    Atom(4).Slots.Value[15] = 0.001f;
    ASSERT_EQ(Phase(2).Phase_Magnetic_Group.General_Multiplicity, Phase(1).Phase_Space_Group.Multiplicity);
    // Reflections the centring allows: the reduced list times the lattice factor holds only there.
    for (const Vec3& H : {Vec3{1, 2, 3}, Vec3{2, 1, 1}, Vec3{0, 1, 1}, Vec3{3, 0, -1}}) {
      auto a1 = Args(1, 0, H);
      SF::Nuclear_Strfac(a1);
      const float nuclear = a1.F2;
      SF::Magnetic_Options opt;
      opt.Kvec_Number = 0;
      SF::Magnetic_Strfac(a1, opt);
      const Results r = Call(SF::Magnetic_Strfac_Matrices, Args(2, 2, H), 2);
      EXPECT_NEAR(r.Nuclear, nuclear, 1e-4 * std::max(1.0f, nuclear));
      EXPECT_NEAR(r.Magnetic, a1.F2, 1e-4 * std::max(1.0f, a1.F2));
    }
  }
}

TEST(MagneticGroupStrfac, DomainsTurnTheVectorTheRotationsOrThePositions) {
  Fresh_Group_Job();
  const Mat3I D = {{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}};  // a and b exchanged (a = b)
  const Vec3 v = {0.1f, 0.25f, 0.05f};
  const std::array<Vec3, 2> x = {Vec3{0.11f, 0.23f, 0.37f}, Vec3{0.41f, 0.07f, 0.29f}};
  const std::array<Vec3, 2> mu = {Vec3{1.5f, -0.5f, 2.0f}, Vec3{0.3f, 1.2f, -0.7f}};
  const auto setup = [&](const std::array<Vec3, 2>& pos, const std::array<Vec3, 2>& mom) {
    Group_Phase(1, Tetragonal_Antiferromagnet(), 10, 2, {4, 4, 6});
    for (int i = 0; i < 2; ++i) Group_Atom(i + 1, pos[i], mom[i], 0.3f, 0.9f);
  };
  const Vec3 H = {1, 2, 3}, HD = {2, 1, 3};
  struct Out {
    Results r;
    std::complex<float> asfa, mhv[3];
  };
  const auto run = [&](const Vec3& h, const SF::Magnetic_Options& opt) {
    Out o;
    o.r = Call(SF::Magnetic_Strfac_Matrices, Args(1, 0, h), 2, opt);
    o.asfa = {Run_Dimensions::ASFA(1, 1), Run_Dimensions::BSFA(1, 1)};
    for (int c = 0; c < 3; ++c) o.mhv[c] = Run_Dimensions::Mhv(c + 1, 1, 1);
    return o;
  };
  const auto same = [](const Out& a, const Out& b) {
    EXPECT_NEAR(a.r.Nuclear, b.r.Nuclear, 1e-5);
    EXPECT_NEAR(a.r.Magnetic, b.r.Magnetic, 1e-5);
    EXPECT_NEAR(std::abs(a.asfa - b.asfa), 0.0f, 1e-5);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(std::abs(a.mhv[c] - b.mhv[c]), 0.0f, 1e-5);
  };

  // "T": only the scattering vector turns, to H D.
  setup(x, mu);
  SF::Magnetic_Options twin;
  twin.Domain_Matrix = &D;
  twin.Domain_Kind = 'T';
  const Out t = run(H, twin);
  same(t, run(HD, {}));

  // "N": the magnetic rotations become M D, as if every moment were D mu.
  SF::Magnetic_Options normal = twin;
  normal.Domain_Kind = 'N';
  const Out nd = run(H, normal);
  setup(x, {Vec3{mu[0][1], mu[0][0], mu[0][2]}, Vec3{mu[1][1], mu[1][0], mu[1][2]}});
  const Out moved_moments = run(H, {});
  same(nd, moved_moments);
  EXPECT_GT(std::abs(nd.r.Magnetic - t.r.Magnetic), 1e-3f);

  // A translation moves the positions to D x + v whatever the kind: with "T" both the vector
  // and the positions change.
  setup(x, mu);
  SF::Magnetic_Options moved = twin;
  moved.Domain_Translation = &v;
  const Out tv = run(H, moved);
  std::array<Vec3, 2> xd;
  for (int i = 0; i < 2; ++i) xd[i] = {x[i][1] + v[0], x[i][0] + v[1], x[i][2] + v[2]};
  setup(xd, mu);
  same(tv, run(HD, {}));
}

TEST(MagneticGroupStrfac, TwinAndStoredMoments) {
  Fresh_Group_Job();
  Group_Phase(1, Tetragonal_Antiferromagnet(), -10, 2, {4, 4, 6});
  Group_Atom(1, {0.11f, 0.23f, 0.37f}, {2.0f, 30.0f, 60.0f}, 0.3f, 0.9f);
  Group_Atom(2, {0.41f, 0.07f, 0.29f}, {1.0f, -20.0f, 100.0f}, 0.2f, 1.0f, 3, {0.004f, 0.003f, 0.002f, 0.001f, 0, 0});
  const auto args = Args(1, 0, {1, 2, 3});
  const Results full = Call(SF::Magnetic_Strfac_Matrices, args, 2);
  const auto mhv = Run_Dimensions::Mhv(3, 1, 1);
  const Results twin = Call(SF::Magnetic_Strfac_Matrices_SA, args, 2);
  EXPECT_EQ(full.Nuclear, twin.Nuclear);
  EXPECT_EQ(full.Magnetic, twin.Magnetic);
  EXPECT_EQ(mhv, Run_Dimensions::Mhv(3, 1, 1));
  // A moment changed within the cycle takes effect only once the cycle clears the flag.
  Atom(1).Slots.Value[5] = 3.0f;
  EXPECT_EQ(Call(SF::Magnetic_Strfac_Matrices, args, 2).Magnetic, full.Magnetic);
  SF::Moments_Ready[0] = 0;
  EXPECT_NE(Call(SF::Magnetic_Strfac_Matrices, args, 2).Magnetic, full.Magnetic);
}

TEST(MagneticGroupStrfac, DerivativesAgainstCentralDifferences) {
  struct Config {
    const char* name;
    int jbt;
    bool plain;
    int domain;  // 0 none, 1 D with v ("N"), 2 D ("T")
    int code, cen;
  };
  const Config configs[] = {
      {"components, averaged", 10, false, 0, 2, 1},
      {"spherical, plain, translated domain", -10, true, 1, 2, 1},
      {"components, twin domain, magnetic only", 10, false, 2, 1, 1},
      {"spherical, centric code, nuclear only", -10, false, 0, 0, 2},
      {"components, centric code, translated domain", 10, false, 1, 2, 2},
  };
  const Mat3I D = {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}};
  const Vec3 v = {0.1f, 0.25f, 0.05f};
  for (const auto& cfg : configs) {
    SCOPED_TRACE(cfg.name);
    Fresh_Group_Job(0.945f, 0.3f);
    Group_Phase(1, Tetragonal_Antiferromagnet(), cfg.jbt, 2, {4, 4, 6});
    const Vec3 m1 = cfg.jbt > 0 ? Vec3{1.5f, -0.5f, 2.0f} : Vec3{2.0f, 30.0f, 60.0f};
    const Vec3 m2 = cfg.jbt > 0 ? Vec3{0.3f, 1.2f, -0.7f} : Vec3{1.0f, -20.0f, 100.0f};
    Group_Atom(1, {0.11f, 0.23f, 0.37f}, m1, 0.3f, 0.9f);
    Group_Atom(2, {0.41f, 0.07f, 0.29f}, m2, 0.2f, 1.0f, 3, {0.004f, 0.003f, 0.002f, 0.001f, -0.0005f, 0.0007f});
    if (cfg.plain) {
      Phase_Pattern(1, 1).Irf = 4;
      Phase_Pattern(1, 1).iPow = 0;
    }
    SF::Magnetic_Options opt;
    if (cfg.domain > 0) {
      opt.Domain_Matrix = &D;
      opt.Domain_Kind = cfg.domain == 2 ? 'T' : 'N';
      if (cfg.domain == 1) opt.Domain_Translation = &v;
    }
    auto args = Args(1, 0, {1, 2, 3});
    args.Cen = cfg.cen;
    const auto call = [&] { return Call(SF::Magnetic_Strfac_Matrices, args, cfg.code, opt); };
    const auto reset = [] { SF::Moments_Ready[0] = 0; };
    for (int g = 1; g <= 2; ++g)
      for (int slot : {1, 2, 3, 4, 5, 6, 7, 8, 13, 14, 15, 16, 17, 18}) {
        SCOPED_TRACE("atom " + std::to_string(g) + " slot " + std::to_string(slot));
        const float step = slot <= 3 ? 1e-3f : slot == 4 ? 1e-2f : slot == 5 ? 1e-3f : slot <= 8 ? (cfg.jbt > 0 || slot == 6 ? 1e-2f : 0.1f) : 1e-4f;
        const double expected = (slot >= 13 && g == 1) ? 0.0 : Central(call, Atom(g).Slots.Value[std::size_t(slot - 1)], step, reset);
        Refine_Atom_Slot(g, slot, 1);
        Clear_Deriv();
        reset();
        call();
        EXPECT_NEAR(Run_Dimensions::DERIV(1), expected, 2e-3 * std::max(1.0, std::abs(expected)));
        Atom(g).Slots.Lcode[std::size_t(slot - 1)] = 0;
      }
  }

  // A multiplier of -0.5: the nuclear and the magnetic part both take its value.
  Fresh_Group_Job();
  Group_Phase(1, Ferromagnet(), 10, 1);
  Group_Atom(1, {0.11f, 0.23f, 0.37f}, {1.5f, -0.5f, 2.0f}, 0.3f, 0.9f);
  const auto args = Args(1, 0, {1, 2, 3});
  for (int code : {0, 1}) {
    const auto call = [&] { return Call(SF::Magnetic_Strfac_Matrices, args, code); };
    const double fd = Central(call, Atom(1).Slots.Value[4], 1e-3f, [] { SF::Moments_Ready[0] = 0; });
    ASSERT_GT(std::abs(fd), 1e-3);
    Refine_Atom_Slot(1, 5, 1, -0.5f);
    Clear_Deriv();
    call();
    EXPECT_NEAR(Run_Dimensions::DERIV(1), -0.5 * fd, 1e-3 * std::abs(fd));
    Atom(1).Slots.Lcode[4] = 0;
  }
}

}  // namespace magnetic_group_strfac_test
