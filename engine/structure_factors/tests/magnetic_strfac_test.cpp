// The magnetic structure factor from moments and magnetic matrices, and its search twin.
#include "engine/structure_factors/Magnetic_Common.h"
#include "engine/structure_factors/tests/magnetic_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace magnetic_strfac_test {

namespace {

using namespace mag_test;

// Parses a triplet such as "-x+y,-x,z" into its integer matrix.
Mat3I Triplet(const std::string& text) {
  Mat3I m{};
  std::stringstream ss(text);
  std::string part;
  for (int row = 0; std::getline(ss, part, ','); ++row) {
    int sign = 1;
    for (char ch : part) {
      if (ch == '-') sign = -1;
      if (ch == '+') sign = 1;
      if (ch >= 'x' && ch <= 'z') {
        m[std::size_t(row)][std::size_t(ch - 'x')] = sign;
        sign = 1;
      }
    }
  }
  return m;
}

TEST(MagneticMatrixTable, HoldsTheCubicAndHexagonalRotationsInTablesOrder) {
  const char* all[36] = {"x,y,z",    "-x,-y,z",   "-x,y,-z",   "x,-y,-z",  "z,x,y",     "z,-x,-y",  "-z,-x,y",
                         "-z,x,-y",  "y,z,x",     "-y,z,-x",   "y,-z,-x",  "-y,-z,x",   "y,x,-z",   "-y,-x,-z",
                         "y,-x,z",   "-y,x,z",    "x,z,-y",    "-x,z,y",   "-x,-z,-y",  "x,-z,y",   "z,y,-x",
                         "z,-y,x",   "-z,y,x",    "-z,-y,-x",  "x,y,z",    "-y,x-y,z",  "-x+y,-x,z", "-x,-y,z",
                         "y,-x+y,z", "x-y,x,z",   "y,x,-z",    "x-y,-y,-z", "-x,-x+y,-z", "-y,-x,-z", "-x+y,y,-z",
                         "x,x-y,-z"};
  for (int n = 1; n <= 36; ++n) EXPECT_EQ(SF::Magnetic_Matrix_Table[std::size_t(n - 1)], Triplet(all[n - 1])) << n;
}

// The cell of the tests: a, b, c = 5, 6, 7 with the angles given.
class MagneticStrfac : public ::testing::Test {
 protected:
  void SetUp() override { Fresh_Magnetic_Job(); }
  float F2(SF::Strfac_Arguments a, const SF::Magnetic_Options& opt = {}) {
    SF::Magnetic_Strfac(a, opt);
    return a.F2;
  }
};

// Hand-worked moments in P1 (orthogonal cell): a ferromagnet, a body-centred antiferromagnet
// of two opposite moments, and one moment modulated by k = (1/2, 0, 0).  Form factor 1.
TEST_F(MagneticStrfac, HandWorkedFerroAndAntiferromagnets) {
  Magnetic_Species(1, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f});
  const double pm2 = P_Mag * P_Mag;
  struct Case {
    const char* what;
    int atoms;
    Vec3 H;
    int kn;
    double expected;  // in units of p^2
  } cases[] = {
      {"ferro, moment 2 along c, H along a", 1, {1, 0, 0}, 0, 4.0},
      {"ferro, H along the moment", 1, {0, 0, 1}, 0, 0.0},
      {"antiferro, h+k+l odd, H along a", 2, {1, 0, 0}, 0, 16.0},
      {"antiferro, h+k+l even", 2, {1, 1, 0}, 0, 0.0},
      {"antiferro, H along the moments", 2, {0, 0, 1}, 0, 0.0},
      {"k = (1/2,0,0), H = k", 1, {0.5f, 0, 0}, 1, 4.0},
      // cos^2 of (1/2/5, 0, 1/7) with c: (1/49) / (0.01 + 1/49)
      {"k = (1/2,0,0), H = (1/2,0,1)", 1, {0.5f, 0, 1}, 1, 4.0 * (1.0 - (1.0 / 49) / (0.01 + 1.0 / 49))},
  };
  for (const Case& c : cases) {
    Magnetic_Phase(1, "P 1", 1, c.atoms);
    Magnetic_Atom(1, {0, 0, 0}, {0, 0, 2}, {0, 0, 0});
    if (c.atoms == 2) Magnetic_Atom(2, {0.5f, 0.5f, 0.5f}, {0, 0, -2}, {0, 0, 0});
    if (c.kn != 0) {
      Phase(1).Nvk = 1;
      Phase(1).Kvec_Value[0] = {0.5f, 0, 0};
      Phase(1).Kvec_Equiv[0] = 1;  // 2k is a lattice vector
    }
    Run_Dimensions::IHKL(1, 1) = c.kn;
    EXPECT_NEAR(F2(Args(1, 0, c.H)), c.expected * pm2, 1e-5) << c.what;
  }
}

TEST_F(MagneticStrfac, IntensityAndVectorCarryThePhaseFactors) {
  Magnetic_Species(1, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f});
  Magnetic_Phase(1, "P 1", 1, 1);
  Phase(1).Lattice_Mult = 2.0f;
  Phase(1).Lattice_Mult_Sq = 4;
  Magnetic_Atom(1, {0, 0, 0}, {1.5f, 0, 0}, {0, 0, 0});
  EXPECT_NEAR(F2(Args(1, 0, {0, 1, 0})), 4.0 * std::pow(P_Mag * 1.5, 2), 1e-5);
  EXPECT_NEAR(Run_Dimensions::Mhv(1, 1, 1).real(), 2.0 * P_Mag * 1.5, 1e-6);
  EXPECT_EQ(Run_Dimensions::Mhv(2, 1, 1), std::complex<float>(0.0f, 0.0f));
  // The vector is kept per pattern: pattern 2 has its own.
  auto a = Args(1, 0, {0, 1, 0});
  a.Pattern = 2;
  Phase_Pattern(1, 2).Phase_Pattern_Cell = Phase_Pattern(1, 1).Phase_Pattern_Cell;
  Engine_State::Atom_Species(1)[1][1] = 1;
  Engine_State::Species_Form_Factors(2) = Engine_State::Species_Form_Factors(1);
  Atom(1).Slots.Value[5] = 3.0f;
  Phase(1).Jbt = 1;
  SF::Moments_Ready[0] = 0;
  SF::Magnetic_Strfac(a);
  EXPECT_NEAR(Run_Dimensions::Mhv(1, 1, 2).real(), 2.0 * P_Mag * 3.0, 1e-6);
  EXPECT_NEAR(Run_Dimensions::Mhv(1, 1, 1).real(), 2.0 * P_Mag * 1.5, 1e-6);
}

// Spherical moments: Rm 2, Rtheta 90, Rphi 0 is (2, 0, 0) along a in an orthogonal cell.
TEST_F(MagneticStrfac, SphericalMomentsAlongTheCellAxes) {
  Magnetic_Species(1, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f});
  Magnetic_Phase(1, "P 1", -1, 1);
  Magnetic_Atom(1, {0, 0, 0}, {2, 0, 90}, {0, 0, 0});  // Rm, Rphi, Rtheta
  EXPECT_NEAR(F2(Args(1, 0, {0, 1, 0})), std::pow(2.0 * P_Mag, 2), 1e-5);
  EXPECT_NEAR(Run_Dimensions::Mhv(1, 1, 1).real(), 2.0 * P_Mag, 1e-6);
  EXPECT_NEAR(std::abs(Run_Dimensions::Mhv(2, 1, 1)) + std::abs(Run_Dimensions::Mhv(3, 1, 1)), 0.0, 1e-6);
  EXPECT_NEAR(F2(Args(1, 0, {1, 0, 0})), 0.0, 1e-6);  // parallel to H
}

// A collinear antiferromagnet and a non-collinear structure with complex Fourier components in
// a monoclinic cell, against the direct sum over every image.
TEST_F(MagneticStrfac, MonoclinicStructuresAgainstTheDirectSum) {
  const Vec3 lengths = {5.0f, 6.0f, 7.0f}, angles = {90.0f, 104.0f, 90.0f};
  struct Case {
    const char* what;
    Vec3 R1, I1, R2, I2;
    int code2;  // magnetic matrix of the 2-fold screw axis
  } cases[] = {
      {"collinear, time-reversed screw axis", {0, 2.5f, 0}, {0, 0, 0}, {0, -2.5f, 0}, {0, 0, 0}, -3},
      {"non-collinear, complex", {1.0f, 0.5f, -0.7f}, {0.3f, -0.4f, 0.9f}, {-0.6f, 1.2f, 0.2f}, {0.1f, 0.8f, -0.5f}, 3},
  };
  for (const Case& c : cases) {
    Magnetic_Phase(1, "P 1 21 1", 1, 2, lengths, angles);
    ASSERT_EQ(Phase(1).Nsym, 2);
    Phase(1).Mag_Rot_Index[1][0] = c.code2;
    Phase(1).MPhas[1][0] = 0.125f;
    Magnetic_Atom(1, {0.11f, 0.23f, 0.37f}, c.R1, c.I1, 0.05f, 0.4f, 0.9f);
    Magnetic_Atom(2, {0.61f, 0.05f, 0.82f}, c.R2, c.I2, -0.2f, 0.7f, 1.0f);
    Atom(2).Slots.Value[12] = 0.004f;  // beta11
    Atom(2).Slots.Value[17] = -0.002f;  // beta23
    for (const Vec3 H : {Vec3{1, 0, 0}, Vec3{1, 2, -1}, Vec3{0, 1, 3}, Vec3{2, -1, 1}}) {
      const auto a = Args(1, 0, H);
      std::vector<Ref_Atom> atoms(2);
      for (int g = 1; g <= 2; ++g) {
        const auto& v = Atom(g).Slots.Value;
        auto& r = atoms[std::size_t(g - 1)];
        r.x = {v[0], v[1], v[2]};
        for (int i = 0; i < 3; ++i) r.S[std::size_t(i)] = {v[std::size_t(5 + i)], v[std::size_t(8 + i)]};
        r.magph = v[11];
        r.biso = v[3];
        r.occ = v[4];
        r.ff = Magnetic_F(1, a.S2);
      }
      // The anisotropic factor of atom 2 per image goes into the reference through its own
      // operators: H R for the identity and the screw axis.
      std::vector<Image_Operator> ops = Kept_Operators(1);
      CVec M{};
      for (std::size_t g = 0; g < 2; ++g)
        for (const auto& op : ops) {
          Vec3 h{};
          for (int col = 0; col < 3; ++col)
            for (int row = 0; row < 3; ++row) h[std::size_t(col)] += H[std::size_t(row)] * float(op.R[std::size_t(row)][std::size_t(col)]);
          const auto& b = Atom(int(g) + 1).Slots.Value;
          const double q = b[12] * h[0] * h[0] + b[13] * h[1] * h[1] + b[14] * h[2] * h[2] + 2 * b[15] * h[0] * h[1] +
                           2 * b[16] * h[0] * h[2] + 2 * b[17] * h[1] * h[2];
          const CVec m = Direct_M({atoms[g]}, {op}, H, a.S2, -1.0);
          for (int i = 0; i < 3; ++i) M[std::size_t(i)] += std::exp(-q) * m[std::size_t(i)];
        }
      const double expected = Perp_Square(1, M, H);
      EXPECT_NEAR(F2(a), expected, 1e-5 * (1.0 + expected)) << c.what << " H " << H[0] << H[1] << H[2];
      for (int i = 1; i <= 3; ++i) {
        EXPECT_NEAR(Run_Dimensions::Mhv(i, 1, 1).real(), M[std::size_t(i - 1)].real(), 1e-5) << c.what;
        EXPECT_NEAR(Run_Dimensions::Mhv(i, 1, 1).imag(), M[std::size_t(i - 1)].imag(), 1e-5) << c.what;
      }
    }
  }
}

// The factor f, the sign kappa and the minus-k request of a phase with propagation vectors.
TEST_F(MagneticStrfac, VectorFactorsAndChirality) {
  Magnetic_Phase(1, "P 1", 1, 1);
  Magnetic_Atom(1, {0.1f, 0.2f, 0.3f}, {1, 0.5f, 0}, {0, 0.4f, 1.1f}, 0.1f);
  auto& ph = Phase(1);
  ph.Nvk = 2;
  ph.Minus_K_Flag = "Y";
  ph.Kvec_Value[0] = {0.3f, 0, 0};
  ph.Kvec_Value[1] = {-0.3f, 0, 0};
  const Vec3 H = {1.3f, 1, 0};
  const auto a = Args(1, 0, H);
  auto reference = [&](double f, double kappa, double sigma) {
    const auto& v = Atom(1).Slots.Value;
    Ref_Atom r;
    r.x = {v[0], v[1], v[2]};
    // S = f (R - i kappa sigma I): the component of -k is the conjugate one.
    for (int i = 0; i < 3; ++i) r.S[std::size_t(i)] = f * std::complex<double>(v[std::size_t(5 + i)], -kappa * sigma * v[std::size_t(8 + i)]);
    r.magph = v[11];
    r.ff = Magnetic_F(1, a.S2);
    return Perp_Square(1, Direct_M({r}, Kept_Operators(1), H, a.S2, kappa), H);
  };
  struct Case {
    int kn, equiv, hel;
    bool minus_k;
    double f, kappa;
  } cases[] = {
      {1, 1, 0, false, 1.0, -1.0},  // k equivalent to -k
      {1, 0, 0, false, 0.5, -1.0},  // not equivalent: f = 1/2
      {1, 1, 1, false, 0.5, -1.0},  // Hel 1: f = 1/2 whatever the vector
      {2, 0, 0, false, 0.5, 1.0},   // the appended opposite: kappa = +1
      {1, 0, 0, true, 0.5, -1.0},   // minus-k request
      {0, 0, 0, false, 1.0, -1.0},  // vector 0 counts as its own opposite
  };
  for (const Case& c : cases) {
    ph.Kvec_Equiv[0] = ph.Kvec_Equiv[1] = c.equiv;
    ph.Hel = c.hel;
    Run_Dimensions::IHKL(1, 1) = c.kn;
    SF::Magnetic_Options opt;
    opt.Minus_K = c.minus_k;
    EXPECT_NEAR(F2(a, opt), reference(c.f, c.kappa, c.minus_k ? -1.0 : 1.0), 1e-6) << c.kn << c.equiv << c.hel;
  }
  // The vector given by the caller overrides IHKL.
  ph.Kvec_Equiv[0] = ph.Kvec_Equiv[1] = 0;
  Run_Dimensions::IHKL(1, 1) = 1;
  SF::Magnetic_Options opt;
  opt.Kvec_Number = 2;
  EXPECT_NEAR(F2(a, opt), reference(0.5, 1.0, 1.0), 1e-6);
}

// Which atoms take part in a reflection of vector kn.
TEST(MagneticAtomSelection, TypeAndVectorOfTheAtom) {
  Fresh_Job();
  auto& ph = Phase(1);
  struct Case {
    int n_t, vek;
    const char* added;
    int nvk, kn;
    bool takes_part;
  } cases[] = {
      {1, 0, "N", 2, 2, true},   {0, 0, "N", 2, 1, false}, {2, 0, "N", 2, 1, false}, {3, 1, "N", 2, 1, true},
      {1, 2, "N", 2, 1, false},  {1, -1, "N", 2, 1, true}, {1, -1, "N", 2, 2, true}, {1, -1, "N", 4, 3, false},
      {1, -1, "Y", 4, 1, true},  {1, -1, "Y", 4, 3, true}, {1, -1, "Y", 4, 2, false},
  };
  for (const Case& c : cases) {
    Atom(1).N_t = c.n_t;
    Atom(1).Vek = c.vek;
    ph.Minus_K_Flag = c.added;
    ph.Nvk = c.nvk;
    EXPECT_EQ(SF::Atom_Takes_Part(1, 1, c.kn), c.takes_part) << c.n_t << " " << c.vek << c.added << c.nvk << c.kn;
  }
}

// A refined magnetic phase is brought to its signed fraction when the table is built; an
// unrefined one is left alone.
TEST_F(MagneticStrfac, RefinedMagneticPhaseReducedOncePerCycle) {
  Magnetic_Phase(1, "P 1", 1, 3);
  Magnetic_Atom(1, {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, 1.3f);
  Magnetic_Atom(2, {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, -1.3f);
  Magnetic_Atom(3, {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, 1.3f);
  Refine_Atom_Slot(1, 12, 1);
  Refine_Atom_Slot(2, 12, 2);
  F2(Args(1, 0, {0, 1, 0}));
  EXPECT_NEAR(Atom(1).Slots.Value[11], 0.3f, 1e-6);
  EXPECT_NEAR(Atom(2).Slots.Value[11], -0.3f, 1e-6);
  EXPECT_EQ(Atom(3).Slots.Value[11], 1.3f);
  // Within the cycle the table is not rebuilt: a value set now stays until the flag is cleared.
  Atom(1).Slots.Value[11] = 2.7f;
  F2(Args(1, 0, {0, 1, 0}));
  EXPECT_EQ(Atom(1).Slots.Value[11], 2.7f);
  SF::Moments_Ready[0] = 0;
  F2(Args(1, 0, {0, 1, 0}));
  EXPECT_NEAR(Atom(1).Slots.Value[11], 0.7f, 1e-6);
}

// Two members of one phase in one cycle: each rebuilds its own moment table after the flag
// was cleared, whichever ran first.
TEST_F(MagneticStrfac, EachMemberRebuildsItsTableAfterTheFlagIsCleared) {
  Magnetic_Phase(1, "P 1", 1, 1);
  Magnetic_Atom(1, {0, 0, 0}, {1, 0, 0}, {0, 0, 0});
  Table_Magnetic_Factor(1) = Magnetic_F(1, S2_Of(1, {0, 1, 0}));
  auto a = Args(1, 0, {0, 1, 0});
  SF::Magnetic_Strfac(a);
  SF::Magnetic_Strfac_Fast(a, 1);
  const float before = a.F2;
  // Next cycle: new moments.  The first member to run sets the flag; the other still sees the
  // new moments.
  Atom(1).Slots.Value[5] = 2.0f;
  SF::Moments_Ready[0] = 0;
  SF::Magnetic_Strfac(a);
  const float full = a.F2;
  SF::Magnetic_Strfac_Fast(a, 1);
  EXPECT_NEAR(a.F2, full, 1e-6);
  EXPECT_NEAR(full, 4.0f * before, 1e-5);
  // A member without a table of its own may set the flag to 1: ours still rebuild.
  Atom(1).Slots.Value[5] = 3.0f;
  SF::Moments_Ready[0] = 1;
  SF::Magnetic_Strfac_Fast(a, 1);
  EXPECT_NEAR(a.F2, 9.0f * before, 1e-5);
}

// Domains: kind "T" turns H by D; any other kind carries the moments by D (the matrices
// become M D); a translation moves the atoms to D x + t.
TEST_F(MagneticStrfac, DomainsTurnTheVectorOrTheMoments) {
  Magnetic_Phase(1, "P 1 21 1", 1, 1, {5, 6, 7}, {90, 104, 90});
  Phase(1).Mag_Rot_Index[1][0] = -3;
  Magnetic_Atom(1, {0.11f, 0.23f, 0.37f}, {1.0f, 0.5f, -0.7f}, {0.3f, -0.4f, 0.9f}, 0.05f);
  const Mat3I D = {{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}};  // not a symmetry of the cell: a test of the algebra
  const Vec3 H = {1, 2, -1};
  SF::Magnetic_Options opt;
  opt.Domain_Matrix = &D;
  opt.Domain_Kind = 'T';
  const float turned = F2(Args(1, 0, H), opt);
  auto plain = Args(1, 0, SF::Row_Times(H, D));
  plain.S2 = Args(1, 0, H).S2;  // s2 stays that of H
  EXPECT_NEAR(turned, F2(plain), 1e-6);
  EXPECT_NE(turned, F2(Args(1, 0, H)));

  // Kind "N": the image moments M_n D S, i.e. the reference with D S for S.
  opt.Domain_Kind = 'N';
  auto a = Args(1, 0, H);
  const auto& v = Atom(1).Slots.Value;
  Ref_Atom r;
  r.x = {v[0], v[1], v[2]};
  r.magph = v[11];
  r.ff = Magnetic_F(1, a.S2);
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k)
      r.S[std::size_t(i)] += double(D[std::size_t(i)][std::size_t(k)]) * std::complex<double>(v[std::size_t(5 + k)], v[std::size_t(8 + k)]);
  EXPECT_NEAR(F2(a, opt), Perp_Square(1, Direct_M({r}, Kept_Operators(1), H, a.S2, -1.0), H), 1e-6);
  // With a translation: the atom at D x + t.
  const Vec3 t = {0.5f, 0.0f, 0.25f};
  opt.Domain_Translation = &t;
  for (int i = 0; i < 3; ++i) {
    r.x[std::size_t(i)] = t[std::size_t(i)];
    for (int k = 0; k < 3; ++k) r.x[std::size_t(i)] += float(D[std::size_t(i)][std::size_t(k)]) * v[std::size_t(k)];
  }
  EXPECT_NEAR(F2(a, opt), Perp_Square(1, Direct_M({r}, Kept_Operators(1), H, a.S2, -1.0), H), 1e-6);
}

// A centric phase: with Cen 2 the moments of the centre's images add (2 cos), the imaginary
// parts play no part and B and the imaginary parts of Mhv stay zero.  With a primed centre
// (|Jbt| 10, time reversal -1) the full routine sums the 2 Nsym operators with f = 1/2, the
// search twin only Nsym with f unchanged.
TEST_F(MagneticStrfac, CentricAndPrimedCentre) {
  Magnetic_Phase(1, "P -1", 10, 1);
  ASSERT_EQ(Phase(1).Cen, 2);
  ASSERT_EQ(Phase(1).Nsym, 1);
  Phase(1).Lattice_Mult = 1.0f;
  Phase(1).Lattice_Mult_Sq = 1;
  Magnetic_Atom(1, {0.1f, 0.2f, 0.3f}, {1.0f, 0.5f, 0.2f}, {0.7f, 0.0f, 0.0f});
  const Vec3 H = {1, 1, 0};
  auto a = Args(1, 0, H);
  const auto& v = Atom(1).Slots.Value;
  Ref_Atom r;
  r.x = {v[0], v[1], v[2]};
  r.ff = Magnetic_F(1, a.S2);
  for (int i = 0; i < 3; ++i) r.S[std::size_t(i)] = v[std::size_t(5 + i)];
  // Cen 2, |Jbt| 10: p/2 and the centre's image (the same moment at -x).
  Image_Operator inv;
  inv.R = {{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};
  inv.M = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  std::vector<Image_Operator> both = Kept_Operators(1);
  both.push_back(inv);
  EXPECT_NEAR(F2(a), Perp_Square(1, Direct_M({r}, both, H, a.S2, -1.0, P_Mag / 2), H), 1e-6);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(Run_Dimensions::Mhv(i, 1, 1).imag(), 0.0f);

  // Primed centre: the image at -x carries -M (time reversal), f = 1/2, p in full.
  Phase(1).TimeRev_Ops[0] = 1;
  Phase(1).TimeRev_Ops[1] = -1;
  Phase(1).Mag_Rot_Index[1][0] = -1;
  for (int i = 0; i < 3; ++i) r.S[std::size_t(i)] = 0.5 * std::complex<double>(v[std::size_t(5 + i)], v[std::size_t(8 + i)]);
  inv.M = {{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};
  both.back() = inv;
  SF::Moments_Ready[0] = 0;
  EXPECT_NEAR(F2(a), Perp_Square(1, Direct_M({r}, both, H, a.S2, -1.0), H), 1e-6);
  Table_Magnetic_Factor(1) = float(r.ff);
  SF::Magnetic_Strfac_Fast(a, 1);
  for (int i = 0; i < 3; ++i) r.S[std::size_t(i)] *= 2.0;
  EXPECT_NEAR(a.F2, Perp_Square(1, Direct_M({r}, Kept_Operators(1), H, a.S2, -1.0), H), 1e-6);
}

// The search twin gives the full routine's result when its table holds the same form factors.
TEST_F(MagneticStrfac, FastTwinEqualsTheFullRoutine) {
  Magnetic_Phase(1, "P 1 21 1", 1, 2, {5, 6, 7}, {90, 104, 90});
  Magnetic_Atom(1, {0.11f, 0.23f, 0.37f}, {1.0f, 0.5f, -0.7f}, {0.3f, -0.4f, 0.9f}, 0.05f, 0.3f);
  Magnetic_Atom(2, {0.61f, 0.05f, 0.82f}, {-0.6f, 1.2f, 0.2f}, {0.1f, 0.8f, -0.5f}, -0.2f, 0.5f, 0.8f);
  Phase(1).Nvk = 1;
  Phase(1).Kvec_Equiv[0] = 0;
  Run_Dimensions::IHKL(3, 1) = 1;
  const Vec3 H = {1.2f, 2, -1};
  auto a = Args(1, 0, H);
  a.Reflection = 3;
  // Table reflection 5: atoms at Nat x (5 - 3) + j.
  Table_Magnetic_Factor(5) = float(Magnetic_F(1, a.S2));
  Table_Magnetic_Factor(6) = float(Magnetic_F(1, a.S2));
  for (bool minus_k : {false, true}) {
    SF::Magnetic_Options opt;
    opt.Minus_K = minus_k;
    SF::Magnetic_Strfac(a, opt);
    const float full = a.F2;
    const auto mhv = Run_Dimensions::Mhv(2, 3, 1);
    a.F2 = -1.0f;
    SF::Magnetic_Strfac_Fast(a, 5, opt);
    EXPECT_NEAR(a.F2, full, 1e-6 * (1 + full));
    EXPECT_NEAR(std::abs(Run_Dimensions::Mhv(2, 3, 1) - mhv), 0.0, 1e-7);
  }
}

// Indices from the control file never leave their tables.
TEST_F(MagneticStrfac, BadMatrixIndicesStopTheRun) {
  Stop_Catcher catcher;
  Magnetic_Phase(1, "P 1 21 1", 1, 1);
  Magnetic_Atom(1, {0.1f, 0.2f, 0.3f}, {1, 0, 0}, {0, 0, 0});
  Atom(1).Atom_Label = "Fe1";
  auto a = Args(1, 0, {1, 1, 1});
  for (int code : {0, 37, -40}) {
    Phase(1).Mag_Rot_Index[1][0] = code;
    try {
      SF::Magnetic_Strfac(a);
      ADD_FAILURE() << "no stop for code " << code;
    } catch (const Run_Stopped& e) {
      EXPECT_NE(std::string(e.what()).find("atom Fe1 in phase 1"), std::string::npos) << e.what();
    }
  }
  Phase(1).Mag_Rot_Index[1][0] = 3;
  for (int mag : {0, 2}) {
    Atom(1).Mag = mag;
    EXPECT_THROW(SF::Magnetic_Strfac(a), Run_Stopped) << mag;
  }
  // An atom that takes no part is not looked at.
  Atom(1).N_t = 0;
  SF::Magnetic_Strfac(a);
  EXPECT_EQ(a.F2, 0.0f);
}

// Derivatives against central differences: every moment slot, positions, Biso, Occ and the
// magnetic phase, for components and spherical moments, acentric and centric phases, plain,
// minus-k and domain calls.
TEST_F(MagneticStrfac, DerivativesAgainstCentralDifferences) {
  struct Case {
    const char* what;
    const char* symbol;
    int jbt;
    bool minus_k, domain;
  } cases[] = {
      {"components", "P 1 21 1", 1, false, false},
      {"spherical", "P 1 21 1", -1, false, false},
      {"minus k", "P 1 21 1", 1, true, false},
      {"centric", "P 1 2/m 1", 1, false, false},
      {"domain with translation", "P 1 21 1", -1, false, true},
  };
  const Mat3I D = {{{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}};
  const Vec3 t = {0.25f, 0.5f, 0.1f};
  for (const Case& c : cases) {
    Magnetic_Phase(1, c.symbol, c.jbt, 1, {5, 6, 7}, {90, 104, 90});
    for (int k = 0; k < Phase(1).Nsym; ++k) Phase(1).MPhas[std::size_t(k)][0] = 0.1f * float(k);
    if (c.jbt > 0)
      Magnetic_Atom(1, {0.11f, 0.23f, 0.37f}, {1.0f, 0.5f, -0.7f}, {0.3f, -0.4f, 0.9f}, 0.05f, 0.4f, 0.9f);
    else
      Magnetic_Atom(1, {0.11f, 0.23f, 0.37f}, {2.0f, 30.0f, 70.0f}, {0.8f, -50.0f, 120.0f}, 0.05f, 0.4f, 0.9f);
    Atom(1).Slots.Value[13] = 0.003f;  // beta22
    Phase(1).Nvk = 1;
    Phase(1).Kvec_Equiv[0] = 0;
    Run_Dimensions::IHKL(1, 1) = 1;
    for (int k = 1; k <= 12; ++k) Refine_Atom_Slot(1, k, k, k == 7 ? -0.5f : 1.0f);
    SF::Magnetic_Options opt;
    opt.Minus_K = c.minus_k;
    if (c.domain) {
      opt.Domain_Matrix = &D;
      opt.Domain_Translation = &t;
      opt.Domain_Kind = 'N';
    }
    const Vec3 H = {1.3f, 2, -1};
    auto a = Args(1, 0, H);
    Clear_Deriv();
    SF::Magnetic_Strfac(a, opt);
    auto f2 = [&]() {
      SF::Moments_Ready[0] = 0;
      auto b = a;
      SF::Magnetic_Strfac(b, opt);
      return b.F2;
    };
    std::vector<float> analytic(13);
    for (int k = 1; k <= 12; ++k) analytic[std::size_t(k)] = Run_Dimensions::DERIV(k);
    Clear_Deriv();
    for (int k = 1; k <= 12; ++k) {
      const float step = (k >= 7 && k != 9 && c.jbt < 0) ? 0.05f : 1e-3f;
      const double numeric = Atom(1).Slots.Mult[std::size_t(k - 1)] * Central_Difference(f2, Atom(1).Slots.Value[std::size_t(k - 1)], step);
      EXPECT_NEAR(analytic[std::size_t(k)], numeric, 2e-3 * (1.0 + std::abs(numeric))) << c.what << " slot " << k;
    }
  }
}

}  // namespace

}  // namespace magnetic_strfac_test
