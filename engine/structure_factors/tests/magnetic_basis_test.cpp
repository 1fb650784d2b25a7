// The magnetic structure factor from basis functions of irreducible representations.
#include "engine/control_file/Control_File.h"
#include "engine/structure_factors/Magnetic_Common.h"
#include "engine/structure_factors/tests/magnetic_test_support.h"

#include <gtest/gtest.h>

namespace magnetic_basis_test {

namespace {

using namespace mag_test;
using Control_File::BASI;
using Control_File::BASR;

// A basis-function phase whose functions are the images of moments: functions 1..3 are the
// unit moments along a, b, c carried by each operator's magnetic matrix, functions 4..6 the
// same with imaginary coefficients.  C1..C3 then play the real part R of a moment and C4..C6
// its imaginary part I, as slots 6..11 of the moment description do.
class MagneticBasis : public ::testing::Test {
 protected:
  void SetUp() override {
    Fresh_Magnetic_Job();
    Clear_Basis();
  }
  static void Clear_Basis() {
    for (int s = 0; s < 4; ++s)
      for (int g = 0; g < Engine_Limits::NIREPS; ++g)
        for (int n = 0; n < Engine_Limits::NBASIS; ++n)
          for (int c = 0; c < 3; ++c) BASR(c, n, g, s) = BASI(c, n, g, s) = 0.0f;
  }
  // Phase n of the symbol with basis functions in representation slot `slot` (0-based).
  void Basis_Phase(int n, const std::string& symbol, int slot = 0) {
    Magnetic_Phase(n, symbol, 1, 1, {5, 6, 7}, {90, 104, 90});
    auto& ph = Phase(n);
    ph.Isy = -2;
    ph.N_Bas = 6;
    // With representations the phase factor leaves out the centre: a primitive lattice gives 1.
    ph.Lattice_Mult = 1.0f;
    ph.Lattice_Mult_Sq = 1;
    for (int b = 3; b < 6; ++b) ph.Coef_Imag_Flags[std::size_t(b)] = 1;
    const auto ops = Kept_Operators(n);
    for (int s = 0; s < ph.Nsym; ++s)
      for (int b = 0; b < 6; ++b)
        for (int c = 0; c < 3; ++c) BASR(c, b, slot, s) = float(ops[std::size_t(s)].M[std::size_t(c)][std::size_t(b % 3)]);
  }
  void Basis_Atom(int g) {
    Magnetic_Atom(g, {0.11f, 0.23f, 0.37f}, {1.0f, 0.5f, -0.7f}, {0.3f, -0.4f, 0.9f}, 0.05f, 0.4f, 0.9f);
  }
  static float Basis_F2(SF::Strfac_Arguments a, const SF::Magnetic_Options& opt = {}) {
    SF::Magnetic_Strfac_Basis(a, opt);
    return a.F2;
  }
  static float Moment_F2(SF::Strfac_Arguments a, const SF::Magnetic_Options& opt = {}) {
    SF::Magnetic_Strfac(a, opt);
    return a.F2;
  }
};

// Basis functions equal to the images of a set of moments reproduce the moment description,
// for every kind of vector (kappa -1 and +1, f 1 and 1/2).
TEST_F(MagneticBasis, ImagesOfMomentsReproduceTheMomentDescription) {
  Basis_Phase(1, "P 1 21 1");
  Basis_Atom(1);
  auto& ph = Phase(1);
  ph.Nvk = 2;
  ph.Minus_K_Flag = "Y";
  struct Case {
    int kn, equiv;
  } cases[] = {{0, 0}, {1, 1}, {1, 0}, {2, 0}};
  for (const Case& c : cases) {
    ph.Kvec_Equiv[0] = ph.Kvec_Equiv[1] = c.equiv;
    Run_Dimensions::IHKL(1, 1) = c.kn;
    for (const Vec3 H : {Vec3{1, 0, 0}, Vec3{1.3f, 2, -1}, Vec3{0, 1, 3}}) {
      const auto a = Args(1, 0, H);
      const float moments = Moment_F2(a);
      const auto mhv = Run_Dimensions::Mhv(3, 1, 1);
      EXPECT_NEAR(Basis_F2(a), moments, 1e-6 * (1 + moments)) << c.kn << c.equiv;
      EXPECT_NEAR(std::abs(Run_Dimensions::Mhv(3, 1, 1) - mhv), 0.0, 1e-6);
    }
  }
}

// The representations of a phase follow those of the earlier phases.
TEST_F(MagneticBasis, RepresentationsFollowThoseOfEarlierPhases) {
  Basis_Phase(1, "P 1 21 1", 0);
  Basis_Atom(1);
  const float alone = Basis_F2(Args(1, 0, {1.3f, 2, -1}));
  Clear_Basis();
  Basis_Phase(2, "P 1 21 1", 2);
  Phase(1).MagMat = 2;  // two representations in phase 1
  Basis_Atom(2);
  EXPECT_NEAR(Basis_F2(Args(2, 1, {1.3f, 2, -1})), alone, 1e-6);
}

// The minus-k request changes only the sign of the imaginary parts of the functions; a
// centric phase builds F2 from the real parts while Mhv keeps the imaginary ones; kind "T"
// turns H.
TEST_F(MagneticBasis, MinusKCentricAndTurnedVector) {
  Basis_Phase(1, "P 1 21 1");
  Basis_Atom(1);
  Phase(1).Nvk = 1;
  Run_Dimensions::IHKL(1, 1) = 1;
  const auto a = Args(1, 0, {1.3f, 2, -1});
  SF::Magnetic_Options minus;
  minus.Minus_K = true;
  EXPECT_NEAR(Basis_F2(a, minus), Basis_F2(a), 1e-6);
  for (int s = 0; s < 2; ++s) BASI(1, 0, 0, s) = 0.6f;
  const float plain = Basis_F2(a);
  EXPECT_GT(std::abs(Basis_F2(a, minus) - plain), 1e-3);
  // -k with the conjugate functions is +k with the functions as given: flip BASI.
  for (int s = 0; s < 2; ++s) BASI(1, 0, 0, s) = -0.6f;
  const float flipped = Basis_F2(a);
  for (int s = 0; s < 2; ++s) BASI(1, 0, 0, s) = 0.6f;
  EXPECT_NEAR(Basis_F2(a, minus), flipped, 1e-6);

  const Mat3I D = {{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}};
  SF::Magnetic_Options turned;
  turned.Domain_Matrix = &D;
  turned.Domain_Kind = 'T';
  auto b = Args(1, 0, SF::Row_Times(a.H, D));
  b.S2 = a.S2;
  EXPECT_NEAR(Basis_F2(a, turned), Basis_F2(b), 1e-6);

  // Centric: one image per kept operator, and the centre's image of each, the complex
  // conjugate: the sum is 2 Re M, as the moments route has it.
  Clear_Basis();
  Basis_Phase(1, "P -1");
  Basis_Atom(1);
  Phase(1).Nvk = 0;
  Run_Dimensions::IHKL(1, 1) = 0;
  const auto c = Args(1, 0, {1, 2, -1});
  const auto& v = Atom(1).Slots.Value;
  Ref_Atom r;
  r.x = {v[0], v[1], v[2]};
  r.magph = v[11];
  r.biso = v[3];
  r.occ = v[4];
  r.ff = Magnetic_F(1, c.S2);
  for (int i = 0; i < 3; ++i) r.S[std::size_t(i)] = {v[std::size_t(5 + i)], v[std::size_t(8 + i)]};
  const CVec M = Direct_M({r}, Kept_Operators(1), c.H, c.S2, -1.0);
  CVec with_centre{};
  for (int i = 0; i < 3; ++i) with_centre[std::size_t(i)] = M[std::size_t(i)] + std::conj(M[std::size_t(i)]);
  const float centric = Basis_F2(c);
  EXPECT_NEAR(centric, Perp_Square(1, with_centre, c.H), 1e-6 * (1.0 + centric));
  EXPECT_GT(centric, 1e-3f);
  EXPECT_NEAR(Run_Dimensions::Mhv(2, 1, 1).imag(), 2.0 * M[1].imag(), 1e-6);
  EXPECT_NE(Run_Dimensions::Mhv(2, 1, 1).imag(), 0.0f);
  // With a real moment (k = 0) the moments route gives the same: both count the centre.
  for (int i = 8; i < 11; ++i) Atom(1).Slots.Value[std::size_t(i)] = 0.0f;
  const float real_moment = Basis_F2(c);
  EXPECT_GT(real_moment, 1e-3f);
  EXPECT_NEAR(Moment_F2(c), real_moment, 1e-6 * (1.0 + real_moment));
}

TEST_F(MagneticBasis, FastTwinEqualsTheFullRoutineAndMovesAtomsByTheDomain) {
  Basis_Phase(1, "P 1 21 1");
  Basis_Atom(1);
  auto a = Args(1, 0, {1.3f, 2, -1});
  Table_Magnetic_Factor(1) = float(Magnetic_F(1, a.S2));
  const float full = Basis_F2(a);
  SF::Magnetic_Strfac_Basis_Fast(a, 1);
  EXPECT_NEAR(a.F2, full, 1e-6);
  // With a domain matrix and translation the fast twin moves the atom to D x + t (the full
  // routine is never given a translation).
  const Mat3I D = {{{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}};
  const Vec3 t = {0.5f, 0.25f, 0.0f};
  SF::Magnetic_Options opt;
  opt.Domain_Matrix = &D;
  opt.Domain_Kind = 'N';
  opt.Domain_Translation = &t;
  SF::Magnetic_Strfac_Basis_Fast(a, 1, opt);
  const float moved = a.F2;
  const Vec3 x = {Atom(1).Slots.Value[0], Atom(1).Slots.Value[1], Atom(1).Slots.Value[2]};
  for (int i = 0; i < 3; ++i) {
    Atom(1).Slots.Value[std::size_t(i)] = t[std::size_t(i)];
    for (int k = 0; k < 3; ++k) Atom(1).Slots.Value[std::size_t(i)] += float(D[std::size_t(i)][std::size_t(k)]) * x[std::size_t(k)];
  }
  opt.Domain_Translation = nullptr;
  EXPECT_NEAR(moved, Basis_F2(a, opt), 1e-6);
}

// Twelve functions take the missing coefficients 10 to 12 as zero; beyond the tables the run
// stops naming phase and atom.
TEST_F(MagneticBasis, LimitsOfTheTables) {
  Stop_Catcher catcher;
  Basis_Phase(1, "P 1 21 1");
  Basis_Atom(1);
  Atom(1).Atom_Label = "Mn2";
  const auto a = Args(1, 0, {1.3f, 2, -1});
  const float six = Basis_F2(a);
  for (int s = 0; s < 2; ++s)
    for (int b = 6; b < 12; ++b) BASR(0, b, 0, s) = 1.0f;
  Phase(1).N_Bas = 12;
  EXPECT_NEAR(Basis_F2(a), six, 1e-6);
  Phase(1).N_Bas = 13;
  EXPECT_THROW(Basis_F2(a), Run_Stopped);
  Phase(1).N_Bas = 6;
  Phase(1).MagMat = 1;
  Atom(1).Mag = 10;
  try {
    Basis_F2(a);
    ADD_FAILURE() << "no stop";
  } catch (const Run_Stopped& e) {
    EXPECT_NE(std::string(e.what()).find("atom Mn2 in phase 1"), std::string::npos) << e.what();
  }
}

TEST_F(MagneticBasis, DerivativesAgainstCentralDifferences) {
  for (const char* symbol : {"P 1 21 1", "P -1"}) {
    Clear_Basis();
    Basis_Phase(1, symbol);
    Basis_Atom(1);
    Phase(1).N_Bas = 8;  // C7 and C8 have functions, C9 none
    for (int s = 0; s < Phase(1).Nsym; ++s) {
      BASR(0, 6, 0, s) = 0.5f;
      BASI(2, 7, 0, s) = 0.8f;
      BASR(1, 2, 0, s) += 0.3f;
      BASI(0, 1, 0, s) = -0.4f;
    }
    Atom(1).Slots.Value[12] = 0.6f;
    Atom(1).Slots.Value[13] = -0.3f;
    Atom(1).Slots.Value[14] = 0.9f;
    Phase(1).Nvk = 1;
    Phase(1).Kvec_Equiv[0] = 0;
    Run_Dimensions::IHKL(1, 1) = 1;
    for (int k = 1; k <= 15; ++k) Refine_Atom_Slot(1, k, k, k == 8 ? -2.0f : 1.0f);
    const auto a = Args(1, 0, {1.3f, 2, -1});
    Clear_Deriv();
    Basis_F2(a);
    std::vector<float> analytic(16);
    for (int k = 1; k <= 15; ++k) analytic[std::size_t(k)] = Run_Dimensions::DERIV(k);
    auto f2 = [&]() {
      SF::Moments_Ready[0] = 0;
      return Basis_F2(a);
    };
    for (int k = 1; k <= 15; ++k) {
      const double numeric = Atom(1).Slots.Mult[std::size_t(k - 1)] * Central_Difference(f2, Atom(1).Slots.Value[std::size_t(k - 1)], 1e-3f);
      EXPECT_NEAR(analytic[std::size_t(k)], numeric, 2e-3 * (1.0 + std::abs(numeric))) << symbol << " slot " << k;
    }
    EXPECT_EQ(analytic[15], 0.0f);  // C9 beyond the functions
  }
}

}  // namespace

}  // namespace magnetic_basis_test
