// The rigid-body structure factor against a direct summation written here over
// every image of the generated atoms (f from the species coefficients, f'', and
// for TLS atoms the displacement tensor U = T + A L A^T + A S + S^T A^T of
// Schomaker and Trueblood, A from the atom's offset from the libration centre);
// its derivatives against central differences of the value; the once-per-cycle
// rule, the stored parts and phase angle, the orientation file; the fast twin.
#include <complex>
#include <functional>

#include "engine/rigid_bodies/Rigid_Body_Strfac.h"
#include "engine/rigid_bodies/tests/test_support.h"
#include "engine/structure_factors/tests/test_support.h"

namespace strfac_test {

namespace rb_test {
using namespace ::rb_test;  // the shared helpers of test_support.h
namespace {

using namespace Rigid_Bodies;
namespace SF = Structure_Factors;
using Engine_State::Phase_Pattern;
using cplx = std::complex<double>;
using M3 = std::array<std::array<double, 3>, 3>;

std::vector<float> Head(float p6, float theta_deg = 0.0f, float phi_deg = 0.0f, float biso = 0.5f) {
  return {0.0f, 0.0f, 0.0f, biso, 1.0f, p6, theta_deg * Deg, phi_deg * Deg};
}
std::vector<float> Frame(Vec3 internal, Vec3 origin, float chi_deg = 0.0f, float p16 = 0.0f) {
  return {internal[0], internal[1], internal[2], origin[0], origin[1], origin[2], chi_deg * Deg, p16};
}
std::vector<float> Member(float biso = 0.8f, float occ = 1.0f) { return {0.0f, 0.0f, 0.0f, biso, occ}; }
std::vector<float> Internal(Vec3 v) { return {v[0], v[1], v[2]}; }

// The TLS tensors of the test group (T in square angstroms, L in square
// radians, S in radian angstroms; S22 as the set-up makes it).
constexpr std::array<float, 6> T_Test = {0.020f, 0.015f, 0.025f, 0.002f, -0.003f, 0.001f};
constexpr std::array<float, 6> L_Test = {0.0030f, 0.0020f, 0.0040f, 0.0005f, -0.0004f, 0.0003f};
constexpr std::array<float, 9> S_Test = {0.0010f, -0.0025f, 0.0015f,  0.0008f, -0.0006f,
                                         0.0004f, 0.0007f,  -0.0003f, 0.0005f};

class Strfac_Test : public Rigid_Test {
 protected:
  void SetUp() override {
    Rigid_Test::SetUp();
    sf_test::Fresh_Job(200);
    sf_test::Set_Species(1, sf_test::Cl_Minus, 17.0f, 0.2f, 0.7f);
    sf_test::Set_Species(2, sf_test::Na_Plus, 11.0f, 0.1f, 0.3f);
  }

  int Add(const std::string& label, const std::string& type, std::vector<float> first8, std::vector<float> next8 = {},
          int kind = 0, int species = 1) {
    const int a = Put(label, type, std::move(first8), std::move(next8), kind);
    Engine_State::Atom_Species(a)[0][0] = species;
    return a;
  }

  // Atoms of every kind: a free anisotropic atom, a standard group with members
  // of KIND 0, 1 and 2, a TLS group and a satellite of it.  Returns the atoms
  // of the TLS group and of the satellite (whose U the reference builds).
  std::vector<int> Build(bool tls = true) {
    Free = Add("Cl", "Cl", {0.11f, 0.23f, 0.37f, 0.6f, 1.0f}, {0, 0, 0, 0, 0.004f, 0.006f, 0.005f, 0.001f});
    Slot(Free, 17) = -0.0008f;
    Slot(Free, 18) = 0.0005f;
    Atom(Free).N_t = 2;
    Zero = Add("Na", "Na", {0.61f, 0.12f, 0.81f, 1.1f, 0.0f}, {}, 0, 2);
    C1 = Add("C1", "C", Head(1.0f, 30.0f, 40.0f), Frame({0.3f, 0.5f, 0.2f}, {0.31f, 0.12f, 0.18f}, 20.0f), 0);
    C2 = Add("C2", "C", Member(), Internal({1.4f, 60.0f * Deg, 30.0f * Deg}), 0, 2);
    C3 = Add("C3", "C", Member(), Internal({0.5f, 1.0f, -0.3f}), 1);
    C4 = Add("C4", "C", Member(), Internal({1.2f, 50.0f * Deg, 0.7f}), 2, 2);
    std::vector<int> tls_atoms;
    if (!tls) return tls_atoms;
    auto& ps = Phase_Pattern(1, 1).Slots.Value;
    for (int k = 0; k < 6; ++k) ps[std::size_t(97 + k)] = T_Test[std::size_t(k)];
    for (int k = 0; k < 6; ++k) ps[std::size_t(103 + k)] = L_Test[std::size_t(k)];
    for (int k = 0; k < 9; ++k) ps[std::size_t(109 + k)] = S_Test[std::size_t(k)];
    S1 = Add("S1", "S", Head(5.0f, 70.0f, -20.0f), Frame({0, 0, 0}, {0.62f, 0.41f, 0.27f}, 35.0f));
    S2 = Add("S2", "S", Member(), Internal({1.6f, 40.0f * Deg, 80.0f * Deg}), 0, 2);
    S3 = Add("S3", "S", Member(), Internal({1.1f, 100.0f * Deg, -60.0f * Deg}), 0);
    // The satellite hangs on S2 (atom 8 of the job) and takes the TLS group's
    // Theta and Phi.
    O1 = Add("O1", "O", Head(2.02f), Frame({0.9f, 70.0f * Deg, 10.0f * Deg}, {0, 0, 0}, 25.0f, float(S2)), 0, 2);
    O2 = Add("O2", "O", Member(), Internal({1.3f, 120.0f * Deg, 200.0f * Deg}), 0);
    tls_atoms = {S1, S2, S3, O1, O2};
    return tls_atoms;
  }

  // For the derivatives: a second TLS group after the satellite (its tensors in the next 21
  // phase slots), and two free object atoms, an ellipsoid and an anomalous scatterer.
  void Build_More() {
    auto& ps = Phase_Pattern(1, 1).Slots.Value;
    for (int k = 0; k < 21; ++k) ps[std::size_t(118 + k)] = 0.5f * ps[std::size_t(97 + k)] + 0.0003f * float(k % 4);
    const int p1 = Add("P1", "P", Head(5.0f, 50.0f, 10.0f), Frame({0, 0, 0}, {0.12f, 0.71f, 0.55f}, -15.0f));
    Add("P2", "P", Member(), Internal({1.5f, 70.0f * Deg, 20.0f * Deg}), 0, 2);
    // A satellite of the first TLS group after the second one opened: it keeps the first block.
    Q2 = Add("Q1", "N", Head(2.02f), Frame({1.1f, 30.0f * Deg, 60.0f * Deg}, {0, 0, 0}, -40.0f, float(S3)), 0, 2);
    Add("Q2", "N", Member(), Internal({1.2f, 80.0f * Deg, 150.0f * Deg}), 0);
    E1 = Add("Ell", "ELLI", {0.21f, 0.33f, 0.64f, 0.4f, 1.0f}, {}, 0, -1);
    Atom(E1).N_t = 4;
    auto& v = Atom(E1).Slots.Value;
    const float shape[] = {1.2f, 0.8f, 0.5f, 1.4f};
    for (std::size_t i = 0; i < 4; ++i) v[18 + i] = shape[i];
    v[25] = 0.4f, v[26] = 1.1f, v[27] = -0.3f, v[28] = 0.9f, v[29] = 0.4f, v[30] = 0.2f;
    An = Add("Anm", "ANOM", {0.31f, 0.72f, 0.05f, 0.9f, 0.6f}, {}, 0, -2);
    Atom(An).N_t = 4;
    Atom(An).Slots.Value[18] = 0.5f;
    Atom(An).Slots.Value[19] = 1.3f;
    (void)p1;
  }

  // Phase 1's atoms as they are placed, given as free atoms of phase 2 (the free atoms of
  // Build keep their betas; a group atom's slots 13-18 are no betas).  Returns their count.
  int Copy_As_Free_Atoms() const {
    const int nat = Phase(1).Nat;
    Phase(2).Nat = nat;
    for (int i = 1; i <= nat; ++i) {
      sf_test::Atom_Spec s;
      s.x = Position(i);
      s.biso = Slot(i, 4);
      s.occ = Slot(i, 5);
      s.species = Engine_State::Atom_Species(i)[0][0];
      if (i == Free || i == Zero)
        for (int k = 0; k < 6; ++k) s.beta[std::size_t(k)] = Slot(i, 13 + k);
      sf_test::Set_Atom(nat + i, s);
    }
    return nat;
  }

  SF::Strfac_Arguments Args(const Vec3& h) { return sf_test::Args(1, 0, h); }
  float F2(const Vec3& h) {
    auto a = Args(h);
    Rigid_Body_Strfac(a);
    return a.F2;
  }

  // The reference: F(h) over every image of every atom, with the TLS atoms' U
  // from the tensors of the test and their offsets from the TLS group's origin
  // (no centre of mass asked).
  cplx Reference_F(const Vec3& h, const std::vector<int>& tls_atoms) const {
    const auto& ph = Phase(1);
    const double s2 = sf_test::S2_Of(1, h);
    cplx F{};
    for (int a = 1; a <= ph.Nat; ++a) {
      const auto& v = Atom(a).Slots.Value;
      const int n = Engine_State::Atom_Species(a)[0][0];
      const double f = sf_test::Species_F(n, s2);
      const double fpp = Engine_State::Species_Form_Factors(1).Species_Fpp[std::size_t(n - 1)];
      const cplx fa = cplx(f, fpp) * double(v[4]) * std::exp(-double(v[3]) * s2);
      // Fractional displacement tensor (exponent 2 pi^2 h'^T Uf h') or betas.
      M3 Uf{};
      const bool use_u = std::find(tls_atoms.begin(), tls_atoms.end(), a) != tls_atoms.end();
      if (use_u) Uf = Fractional_U(a);
      const bool free = a == Free || a == Zero;
      for (const auto& op : ph.Phase_Space_Group.Operators) {
        double hs[3] = {0, 0, 0};
        for (int c = 0; c < 3; ++c)
          for (int r = 0; r < 3; ++r) hs[c] += h[std::size_t(r)] * op.Rotation[std::size_t(r)][std::size_t(c)];
        double ex = 0.0;
        if (use_u) {
          for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
              ex += 2.0 * sf_test::Pi * sf_test::Pi * hs[i] * Uf[std::size_t(i)][std::size_t(j)] * hs[j];
        } else if (free) {
          const double b[6] = {v[12], v[13], v[14], v[15], v[16], v[17]};
          ex = b[0] * hs[0] * hs[0] + b[1] * hs[1] * hs[1] + b[2] * hs[2] * hs[2] +
               2.0 * (b[3] * hs[0] * hs[1] + b[4] * hs[0] * hs[2] + b[5] * hs[1] * hs[2]);
        }
        double arg = 0.0;
        for (int i = 0; i < 3; ++i) {
          double xi = op.Translation[std::size_t(i)];
          for (int k = 0; k < 3; ++k) xi += op.Rotation[std::size_t(i)][std::size_t(k)] * double(v[std::size_t(k)]);
          arg += h[std::size_t(i)] * xi;
        }
        F += fa * std::exp(-ex) * std::polar(1.0, 2.0 * sf_test::Pi * arg);
      }
    }
    return F;
  }
  // The fractional displacement tensor of a TLS atom (whose h'^T Uf h' times 2
  // pi^2 is the exponent of an image): U from the tensors of the test at the
  // atom's offset from the TLS group's origin, turned into fractional
  // components by Orth_Cr_cel.
  M3 Fractional_U(int a) const {
    const auto& cell = Phase(1).Phase_Cell_Record;
    const auto& v = Atom(a).Slots.Value;
    const Vec3 centre = {Slot(S1, 12), Slot(S1, 13), Slot(S1, 14)};
    M3 Uf{};
    double rr[3];
    for (int i = 0; i < 3; ++i) {
      rr[i] = 0.0;
      for (int k = 0; k < 3; ++k)
        rr[i] +=
            double(cell.Cr_Orth_cel[std::size_t(i)][std::size_t(k)]) * (v[std::size_t(k)] - centre[std::size_t(k)]);
    }
    const double x = rr[0], y = rr[1], z = rr[2];
    const M3 A = {{{0, z, -y}, {-z, 0, x}, {y, -x, 0}}};
    const auto& T = T_Test;
    const auto& L = L_Test;
    std::array<float, 9> S = S_Test;
    S[1] = -(S[0] + S[2]);
    const M3 Tm = {{{T[0], T[3], T[4]}, {T[3], T[1], T[5]}, {T[4], T[5], T[2]}}};
    const M3 Lm = {{{L[0], L[3], L[4]}, {L[3], L[1], L[5]}, {L[4], L[5], L[2]}}};
    const M3 Sm = {{{S[0], S[3], S[4]}, {S[6], S[1], S[5]}, {S[7], S[8], S[2]}}};
    M3 U{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double u = Tm[std::size_t(i)][std::size_t(j)];
        for (int k = 0; k < 3; ++k) {
          u += A[std::size_t(i)][std::size_t(k)] * Sm[std::size_t(k)][std::size_t(j)] +
               Sm[std::size_t(k)][std::size_t(i)] * A[std::size_t(j)][std::size_t(k)];
          for (int l = 0; l < 3; ++l)
            u += A[std::size_t(i)][std::size_t(k)] * Lm[std::size_t(k)][std::size_t(l)] *
                 A[std::size_t(j)][std::size_t(l)];
        }
        U[std::size_t(i)][std::size_t(j)] = u;
      }
    // Orthonormal displacements become fractional ones by Orth_Cr_cel.
    const auto& O = cell.Orth_Cr_cel;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double u = 0.0;
        for (int k = 0; k < 3; ++k)
          for (int l = 0; l < 3; ++l)
            u += double(O[std::size_t(i)][std::size_t(k)]) * U[std::size_t(k)][std::size_t(l)] *
                 double(O[std::size_t(j)][std::size_t(l)]);
        Uf[std::size_t(i)][std::size_t(j)] = u;
      }
    return Uf;
  }

  double Reference_F2(const Vec3& h, const std::vector<int>& tls_atoms, bool plain) const {
    const cplx Fp = Reference_F(h, tls_atoms), Fm = Reference_F({-h[0], -h[1], -h[2]}, tls_atoms);
    return plain ? std::norm(Fp) : 0.5 * (std::norm(Fp) + std::norm(Fm));
  }

  int E1 = 0, An = 0, Q2 = 0;
  int Free = 0, Zero = 0, C1 = 0, C2 = 0, C3 = 0, C4 = 0, S1 = 0, S2 = 0, S3 = 0, O1 = 0, O2 = 0;
};

const std::vector<Vec3> Reflections = {{1, 0, 0}, {0, 1, 1}, {1, 2, -1}, {2, -1, 3}, {-3, 1, 2}};

// Standard, satellite and TLS groups with free atoms, in three groups and two
// kinds of cell, in both intensity modes.
TEST_F(Strfac_Test, EqualsTheDirectSumOverEveryImage) {
  struct Case {
    std::string symbol;
    Vec3 lengths, angles;
  };
  for (const Case& c : std::vector<Case>{{"P 1", {5.1f, 6.2f, 7.3f}, {90.0f, 103.0f, 90.0f}},
                                         {"P 1 21/c 1", {5.1f, 6.2f, 7.3f}, {90.0f, 103.0f, 90.0f}},
                                         {"P 63/m", {6.0f, 6.0f, 8.0f}, {90.0f, 90.0f, 120.0f}}}) {
    for (int plain = 0; plain <= 1; ++plain) {
      SetUp();
      sf_test::Set_Phase(1, c.symbol, c.lengths, c.angles);
      const auto tls = Build();
      Phase_Pattern(1, 1).Irf = plain ? 4 : 0;
      for (const Vec3& h : Reflections) {
        const float got = F2(h);  // the first call places the atoms
        const double want = Reference_F2(h, tls, plain == 1);
        EXPECT_NEAR(got, want, 2e-4 * want + 1e-3) << c.symbol << " plain " << plain << " h " << h[0] << h[1] << h[2];
      }
    }
  }
}

// Without TLS the groups scatter as their generated atoms given as free atoms;
// the fast twin gives the same.
TEST_F(Strfac_Test, GroupsScatterAsTheirPlacedAtomsAndTheFastTwinAgrees) {
  sf_test::Set_Phase(1, "P 1 21 1", {5.1f, 6.2f, 7.3f}, {90.0f, 103.0f, 90.0f});
  sf_test::Set_Phase(2, "P 1 21 1", {5.1f, 6.2f, 7.3f}, {90.0f, 103.0f, 90.0f});
  Build(false);
  // A Z-matrix group: distances, bond angles and torsions on the atoms named in slots 6-8.
  const int z1 = Add("Z1", "N", Head(4.0f, 20.0f, 30.0f), Frame({0, 0, 0}, {0.7f, 0.3f, 0.6f}, 10.0f));
  Add("Z2", "N", {0, 0, 0, 0.7f, 1.0f, 1.0f}, Internal({1.5f, 0, 0}), 0, 2);
  Add("Z3", "N", {0, 0, 0, 0.7f, 1.0f, 2.0f, 1.0f}, Internal({1.4f, 110.0f * Deg, 0}), 0);
  const int z4 = Add("Z4", "N", {0, 0, 0, 0.7f, 1.0f, 3.0f, 2.0f, 1.0f}, Internal({1.3f, 115.0f * Deg, 60.0f * Deg}), 0, 2);
  Job.Nph = 1;
  const Vec3 h0 = {1, 1, 1};
  F2(h0);  // places the atoms
  EXPECT_EQ(Phase(1).Zmatrix_Groups, 1);
  const Vec3 first = Position(z1);
  EXPECT_GT(std::abs(Position(z4)[0] - first[0]) + std::abs(Position(z4)[1] - first[1]), 0.01f);
  const int nat = Copy_As_Free_Atoms();
  for (const Vec3& h : Reflections) {
    auto free_args = sf_test::Args(2, nat, h);
    SF::Nuclear_Strfac(free_args);
    auto rigid = Args(h);
    Rigid_Body_Strfac(rigid);
    EXPECT_NEAR(rigid.F2, free_args.F2, 1e-4f * free_args.F2) << h[0] << h[1] << h[2];
    const float A = Run_Dimensions::ASFA(1, 1), B = Run_Dimensions::BSFA(1, 1);
    auto fast = Args(h);
    Rigid_Body_Atoms_Fast(fast);
    EXPECT_NEAR(fast.F2, rigid.F2, 1e-4f * rigid.F2);
    EXPECT_NEAR(Run_Dimensions::ASFA(1, 1), A, 1e-4f * (1.0f + std::abs(A)));
    EXPECT_NEAR(Run_Dimensions::BSFA(1, 1), B, 1e-4f * (1.0f + std::abs(B)));
  }
}

// An isotropic T with L = S = 0 gives exp(-8 pi^2 T s^2) in every cell; an atom
// at the libration centre is untouched by pure libration.
TEST_F(Strfac_Test, IsotropicTAndPureLibration) {
  for (const Vec3 angles : {Vec3{90.0f, 90.0f, 90.0f}, Vec3{90.0f, 90.0f, 120.0f}, Vec3{80.0f, 100.0f, 110.0f}}) {
    SetUp();
    sf_test::Set_Phase(1, "P 1", {5.0f, 6.0f, 7.0f}, angles);
    auto& ps = Phase_Pattern(1, 1).Slots.Value;
    const float t = 0.03f;
    ps[97] = ps[98] = ps[99] = t;
    const int s1 = Add("S1", "S", Head(5.0f, 20.0f, 30.0f, 0.0f), Frame({0, 0, 0}, {0.1f, 0.2f, 0.3f}));
    Add("S2", "S", Member(0.0f), Internal({1.5f, 1.0f, 0.5f}));
    for (const Vec3& h : Reflections) {
      const float s2 = sf_test::S2_Of(1, h);
      ps[97] = ps[98] = ps[99] = t;
      ps[103] = ps[104] = ps[105] = 0.0f;
      ++Job.Current_Cycle;
      const float with_t = F2(h);
      ps[97] = ps[98] = ps[99] = 0.0f;
      ++Job.Current_Cycle;
      const float without = F2(h);
      EXPECT_NEAR(with_t / without, std::exp(-2.0 * 8.0 * sf_test::Pi * sf_test::Pi * t * s2), 1e-5) << angles[2];
      // Pure libration: the header at the centre keeps its scattering, the
      // member loses some.
      ps[103] = ps[104] = ps[105] = 0.01f;
      Phase(1).Nat = 1;
      ++Job.Current_Cycle;
      EXPECT_NEAR(F2(h),
                  sf_test::Species_F(1, s2) * sf_test::Species_F(1, s2) +
                      std::pow(Engine_State::Species_Form_Factors(1).Species_Fpp[0], 2.0f),
                  1e-3);
      Phase(1).Nat = 2;
    }
    (void)s1;
  }
}

// Every derivative against central differences of the value, in both intensity
// modes, with f'', in an acentric and a centric group (whose cosine sums alone still move
// with every position and angle).
TEST_F(Strfac_Test, DerivativesMatchCentralDifferences) {
  for (int run = 0; run < 4; ++run) {
    const int plain = run % 2;
    const char* group = run < 2 ? "P 1 21 1" : "P 1 21/c 1";
    SetUp();
    sf_test::Set_Phase(1, group, {5.1f, 6.2f, 7.3f}, {90.0f, 103.0f, 90.0f});
    Build();
    Build_More();
    Phase_Pattern(1, 1).Irf = plain ? 4 : 0;
    struct Param {
      std::string name;
      float* value;
      int* code;
      float* mult;
      float step;
    };
    std::vector<Param> params;
    const auto atom_slot = [&](int a, int j, float step) {
      auto& s = Atom(a).Slots;
      params.push_back({Atom(a).Atom_Label + " slot " + std::to_string(j), &s.Value[std::size_t(j - 1)],
                        &s.Lcode[std::size_t(j - 1)], &s.Mult[std::size_t(j - 1)], step});
    };
    for (int j : {1, 2, 3}) atom_slot(Free, j, 1e-3f);
    atom_slot(Free, 4, 1e-2f);
    atom_slot(Free, 5, 1e-2f);
    for (int j = 13; j <= 18; ++j) atom_slot(Free, j, 2e-4f);
    atom_slot(Zero, 5,
              1e-2f);  // an empty site still has its occupancy derivative
    for (int a : {C1, S1})
      for (int j : {12, 13, 14, 7, 8, 15}) atom_slot(a, j, 1e-3f);
    for (int a : {C2, C3, C4, S2, O2})
      for (int j : {9, 10, 11}) atom_slot(a, j, 1e-3f);
    atom_slot(O1, 15, 1e-3f);  // the satellite's own Chi
    atom_slot(C2, 4, 1e-2f);
    atom_slot(S3, 5, 1e-2f);
    auto& ps = Phase_Pattern(1, 1).Slots;
    for (int j : {19, 20, 21, 22, 26, 27, 29, 30}) atom_slot(E1, j, 1e-3f);
    for (int j : {19, 20}) atom_slot(An, j, 1e-3f);
    for (int j : {9, 10, 11, 15}) atom_slot(Q2, j, 1e-3f);
    // Both TLS blocks: the satellite's atoms belong to the first.
    for (int k = 98; k <= 139; ++k)
      params.push_back({"TLS slot " + std::to_string(k), &ps.Value[std::size_t(k - 1)], &ps.Lcode[std::size_t(k - 1)],
                        &ps.Mult[std::size_t(k - 1)], (k - 98) % 21 < 6 ? 2e-3f : 2e-4f});
    for (std::size_t p = 0; p < params.size(); ++p) {
      *params[p].code = int(p) + 1;
      // A slot moves by its multiplier times the shift of its parameter: the derivative by the
      // parameter is the multiplier times the derivative by the slot.
      *params[p].mult = p % 5 == 3 ? -2.5f : 1.0f;
    }
    Job.N_Refined_Par = int(params.size());
    for (const Vec3& h : {Vec3{1, 2, -1}, Vec3{2, -1, 3}}) {
      const auto value = [&] {
        ++Job.Current_Cycle;
        sf_test::Clear_Deriv();
        return F2(h);
      };
      const float f2 = value();
      std::vector<float> deriv(params.size());
      for (std::size_t p = 0; p < params.size(); ++p) deriv[p] = Run_Dimensions::DERIV(int(p) + 1);
      for (std::size_t p = 0; p < params.size(); ++p) {
        const double numeric = sf_test::Central_Difference(value, *params[p].value, params[p].step);
        const double multiplier = *params[p].mult;
        EXPECT_NEAR(deriv[p], multiplier * numeric,
                    1e-2 * std::abs(multiplier * numeric) + 2e-6 * std::abs(multiplier) * f2 / params[p].step)
            << params[p].name << " plain " << plain << " " << group << " h " << h[0] << h[1] << h[2];
      }
      value();
    }
  }
}

TEST_F(Strfac_Test, PositionAngleDerivativesMatchCentralDifferences) {
  // Rz(phi) Ry(theta) Rz(chi) (r sin t cos p, r sin t sin p, r cos t), written
  // out in double.
  const auto position = [](const std::array<double, 6>& v) {
    const double th = v[0], ph = v[1], ch = v[2], r = v[3], t = v[4], p = v[5];
    double s[3] = {r * std::sin(t) * std::cos(p), r * std::sin(t) * std::sin(p), r * std::cos(t)};
    const double z1[3] = {std::cos(ch) * s[0] - std::sin(ch) * s[1], std::sin(ch) * s[0] + std::cos(ch) * s[1], s[2]};
    const double y1[3] = {std::cos(th) * z1[0] + std::sin(th) * z1[2], z1[1],
                          -std::sin(th) * z1[0] + std::cos(th) * z1[2]};
    return std::array<double, 3>{std::cos(ph) * y1[0] - std::sin(ph) * y1[1],
                                 std::sin(ph) * y1[0] + std::cos(ph) * y1[1], y1[2]};
  };
  for (const std::array<float, 6> v : {std::array<float, 6>{0.4f, 0.9f, -0.3f, 1.5f, 1.1f, 0.7f},
                                       std::array<float, 6>{2.0f, -1.2f, 0.8f, 0.9f, 2.5f, -2.0f}}) {
    std::array<float, 18> jac{};
    Position_Angle_Derivatives(v[0], v[1], v[2], v[3], v[4], v[5], jac);
    for (int k = 0; k < 6; ++k) {
      std::array<double, 6> up{}, down{};
      for (int i = 0; i < 6; ++i) up[std::size_t(i)] = down[std::size_t(i)] = v[std::size_t(i)];
      up[std::size_t(k)] += 1e-5;
      down[std::size_t(k)] -= 1e-5;
      const auto a = position(up), b = position(down);
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(jac[std::size_t(c * 6 + k)], (a[std::size_t(c)] - b[std::size_t(c)]) / 2e-5, 2e-5) << k << c;
    }
    for (int c = 0; c < 3; ++c) EXPECT_EQ(jac[std::size_t(c * 6 + 2)], jac[std::size_t(c * 6 + 5)]);
    EXPECT_EQ(jac[13], 0.0f);
  }
}

// A plane six-atom ring of one standard group (members in Cartesian internal
// coordinates), in P 1 and P -1: the fast twin, the full member and the nuclear
// member over the placed atoms (copied as free atoms into a second phase) all
// give the F^2 of the hand sum over every image of the placed atoms.  The
// nuclear member reads slots 13-18 as betas, so it must see the placed atoms as
// free atoms (betas 0), never the group's own slots (origin and Chi there).
TEST_F(Strfac_Test, RingInP1AndPMinus1MatchesTheHandSum) {
  for (const std::string symbol : {"P 1", "P -1"}) {
    SetUp();
    sf_test::Set_Phase(1, symbol, {6.1f, 7.2f, 8.3f}, {90.0f, 97.0f, 90.0f});
    sf_test::Set_Phase(2, symbol, {6.1f, 7.2f, 8.3f}, {90.0f, 97.0f, 90.0f});
    const float r = 1.39f;
    Add("C1", "C", Head(1.0f, 35.0f, 50.0f, 0.6f), Frame({r, 0, 0}, {0.21f, 0.33f, 0.12f}, 20.0f), 1);
    for (int i = 1; i < 6; ++i) {
      const float angle = 60.0f * Deg * float(i);
      Add("C" + std::to_string(i + 1), "C", Member(0.6f), Internal({r * std::cos(angle), r * std::sin(angle), 0.0f}), 1);
    }
    Job.Current_Cycle = 1;
    const Vec3 h0 = {1, 0, 0};
    auto place = Args(h0);
    Rigid_Body_Atoms_Fast(place);  // places the atoms from the group parameters
    // A hexagon: every atom 1.39 A from the centre and from its neighbours.
    const auto& cell = Phase(1).Phase_Cell_Record;
    const auto cart = [&](const Vec3& x) {
      Vec3 c{};
      for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t k = 0; k < 3; ++k) c[i] += cell.Cr_Orth_cel[i][k] * x[k];
      return c;
    };
    const auto distance = [&](const Vec3& a, const Vec3& b) {
      const Vec3 ca = cart(a), cb = cart(b);
      return std::hypot(ca[0] - cb[0], ca[1] - cb[1], ca[2] - cb[2]);
    };
    for (int i = 1; i <= 6; ++i) {
      EXPECT_NEAR(distance(Position(i), Position(i % 6 + 1)), r, 1e-4f) << symbol << " atom " << i;
      EXPECT_NEAR(distance(Position(i), {0.21f, 0.33f, 0.12f}), r, 1e-4f) << symbol << " atom " << i;
    }
    const int nat = Copy_As_Free_Atoms();
    Job.Nph = 1;
    for (const Vec3& h : Reflections) {
      // The hand sum over the placed atoms of phase 1 (every image of the full
      // operator list), taken as the Friedel mean.
      const double s2 = sf_test::S2_Of(1, h);
      const auto hand = [&](const Vec3& k) {
        const cplx fa = cplx(sf_test::Species_F(1, s2), 0.7) * std::exp(-0.6 * s2);
        cplx F{};
        for (int a = 1; a <= nat; ++a)
          for (const auto& op : Phase(1).Phase_Space_Group.Operators) {
            double arg = 0.0;
            for (std::size_t i = 0; i < 3; ++i) {
              double xi = op.Translation[i];
              for (std::size_t j = 0; j < 3; ++j) xi += op.Rotation[i][j] * double(Position(a)[j]);
              arg += k[i] * xi;
            }
            F += fa * std::polar(1.0, 2.0 * sf_test::Pi * arg);
          }
        return F;
      };
      const double want = 0.5 * (std::norm(hand(h)) + std::norm(hand({-h[0], -h[1], -h[2]})));
      const auto tag = symbol + " h " + std::to_string(int(h[0])) + std::to_string(int(h[1])) + std::to_string(int(h[2]));
      auto fast = Args(h);
      Rigid_Body_Atoms_Fast(fast);
      EXPECT_NEAR(fast.F2, want, 2e-4 * want + 1e-3) << tag;
      EXPECT_NEAR(F2(h), want, 2e-4 * want + 1e-3) << tag;
      auto nuclear = sf_test::Args(2, nat, h);
      SF::Nuclear_Strfac(nuclear);
      EXPECT_NEAR(nuclear.F2, want, 2e-4 * want + 1e-3) << tag;
    }
  }
}

// The groups follow their parameters once per cycle: a slot changed within a
// cycle changes nothing until the cycle number moves.  Without refined
// parameters DERIV is not touched.
TEST_F(Strfac_Test, GroupsAreRebuiltOncePerCycle) {
  sf_test::Set_Phase(1, "P 1 21 1", {5.1f, 6.2f, 7.3f}, {90.0f, 103.0f, 90.0f});
  Build();
  Slot(C1, 12) = 0.31f;
  Atom(C1).Slots.Lcode[11] = 1;  // a code, but no refined parameter in the job
  Job.Current_Cycle = 1;
  const Vec3 h = {1, 2, -1};
  const float before = F2(h);
  const Vec3 placed = Position(C2);
  Slot(C1, 12) = 0.35f;
  EXPECT_EQ(F2(h), before);
  Expect_Near(Position(C2), placed, 0.0f);
  Job.Current_Cycle = 2;
  EXPECT_NE(F2(h), before);
  EXPECT_NEAR(Position(C2)[0], placed[0] + 0.04f, 1e-6f);
  for (int p = 1; p <= 5; ++p) EXPECT_EQ(Run_Dimensions::DERIV(p), 0.0f);
  // After a fast set-up in the same cycle the full routine runs the full one.
  Job.Current_Cycle = 3;
  auto fast = Args(h);
  Rigid_Body_Atoms_Fast(fast);
  EXPECT_EQ(Phase(1).Setup_Done, Setup_Fast);
  F2(h);
  EXPECT_EQ(Phase(1).Setup_Done, Setup_Full);
}

// Irf 3 and -4 add the stored parts on the family's scale and leave them as
// they were; the phase angle is that of A + iB in [0, 2 pi).
TEST_F(Strfac_Test, StoredPartsAndPhaseAngle) {
  sf_test::Set_Phase(1, "P 1 21 1", {5.1f, 6.2f, 7.3f}, {90.0f, 103.0f, 90.0f});
  const auto tls = Build();
  Job.Fou[0] = 1;
  for (const Vec3& h : Reflections) {
    Phase_Pattern(1, 1).Irf = 0;
    F2(h);
    const float A = Run_Dimensions::ASFA(1, 1), B = Run_Dimensions::BSFA(1, 1);
    const cplx F = Reference_F(h, tls);
    EXPECT_NEAR(A, F.real(), 1e-4 * std::abs(F) + 1e-3);
    EXPECT_NEAR(B, F.imag(), 1e-4 * std::abs(F) + 1e-3);
    double want = std::atan2(F.imag(), F.real());
    if (want < 0.0) want += 2.0 * sf_test::Pi;
    EXPECT_NEAR(Run_Dimensions::PHASEN(1, 1), want, 1e-4);
    const cplx fixed(7.5, -3.25);
    for (int irf : {3, -4}) {
      Phase_Pattern(1, 1).Irf = irf;
      Run_Dimensions::ASFA(1, 1) = float(fixed.real());
      Run_Dimensions::BSFA(1, 1) = float(fixed.imag());
      const cplx Fp = Reference_F(h, tls) + fixed, Fm = Reference_F({-h[0], -h[1], -h[2]}, tls) + fixed;
      const double want2 = irf == -4 ? std::norm(Fp) : 0.5 * (std::norm(Fp) + std::norm(Fm));
      EXPECT_NEAR(F2(h), want2, 2e-4 * want2) << irf;
      EXPECT_EQ(Run_Dimensions::ASFA(1, 1), float(fixed.real()));
      EXPECT_EQ(Run_Dimensions::BSFA(1, 1), float(fixed.imag()));
    }
  }
  // A centrosymmetric phase without f'': 0 or pi.
  SetUp();
  sf_test::Set_Phase(1, "P -1", {5.1f, 6.2f, 7.3f}, {80.0f, 103.0f, 95.0f});
  sf_test::Set_Species(1, sf_test::Cl_Minus, 17.0f, 0.2f, 0.0f);
  sf_test::Set_Species(2, sf_test::Na_Plus, 11.0f, 0.1f, 0.0f);
  Build(false);
  Job.Fou[0] = 1;
  for (const Vec3& h : Reflections) {
    F2(h);
    const float angle = Run_Dimensions::PHASEN(1, 1);
    EXPECT_TRUE(angle == 0.0f || std::abs(angle - 3.1415927f) < 1e-6f) << angle;
    EXPECT_EQ(angle == 0.0f, Run_Dimensions::ASFA(1, 1) >= 0.0f);
  }
}

// Each rigid-body phase of a job writes its orientation file at its first call:
// a position and a beta record for every free and TLS atom, none for the other
// group atoms.
TEST_F(Strfac_Test, OrientationFilesOfTwoPhases) {
  sf_test::Set_Phase(1, "P 1 21 1", {5.1f, 6.2f, 7.3f}, {90.0f, 103.0f, 90.0f});
  const auto tls = Build();
  const Vec3 h = {1, 1, 1};
  F2(h);
  // Phase 2: one free atom.
  sf_test::Set_Phase(2, "P 1", {4.0f, 4.0f, 4.0f}, {90.0f, 90.0f, 90.0f});
  const int fe = Put(2, "Fe", "Fe", {0.25f, 0.5f, 0.125f, 0.3f, 1.0f}, {0, 0, 0, 0, 0.01f, 0.02f, 0.03f, 0.004f});
  Slot(fe, 17) = 0.005f;
  Slot(fe, 18) = 0.006f;
  Engine_State::Atom_Species(fe)[0][0] = 1;
  auto args2 = sf_test::Args(2, Phase(1).Nat, h);
  Rigid_Body_Strfac(args2);
  F2(h);  // later calls write nothing more
  Rigid_Body_Strfac(args2);
  const Lines one = File_Lines(Run_IO::Job_Code + "1.ort"), two = File_Lines(Run_IO::Job_Code + "2.ort");
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0], "ATOM      Fe 1 0.25000 0.50000 0.12500");
  EXPECT_EQ(two[1], "BETA      Fe 1  0.01000 0.02000 0.03000 0.00400 0.00500 0.00600");
  ASSERT_EQ(one.size(), 2u * 7u);  // Cl, Na and the five TLS atoms
  EXPECT_EQ(one[0], "ATOM      Cl 1 0.11000 0.23000 0.37000");
  EXPECT_EQ(one[1], "BETA      Cl 1  0.00400 0.00600 0.00500 0.00100-0.00080 0.00050");
  // The record of S2 (atom 8): 2 pi^2 times the fractional U of the reference.
  EXPECT_EQ(one[6].substr(0, 14), "ATOM      S  8");
  const M3 Uf = Fractional_U(S2);
  const double f = 2.0 * sf_test::Pi * sf_test::Pi;
  const double want[6] = {f * Uf[0][0], f * Uf[1][1], f * Uf[2][2], f * Uf[0][1], f * Uf[0][2], f * Uf[1][2]};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(std::stod(one[7].substr(std::size_t(15 + 8 * k), 8)), want[k], 6e-6) << k;
  (void)tls;
}

}  // namespace
}  // namespace rb_test

namespace rb_test {
using namespace ::rb_test;  // the shared helpers of test_support.h
namespace {

// Electron factors by the Mott-Bethe form, 0 at s^2 = 0 (the 000 reflection); no species: a
// unit scatterer without f''.
TEST_F(Strfac_Test, SpeciesFactors) {
  float f = -1.0f, fpp = -1.0f;
  Rigid_Bodies::Species_Factor(1, 1, 0.0f, true, f, fpp);
  EXPECT_EQ(f, 0.0f);
  const float s2 = 0.04f;
  Rigid_Bodies::Species_Factor(1, 1, s2, true, f, fpp);
  EXPECT_NEAR(f, 0.023934 * (17.0 - sf_test::Species_F(1, s2)) / s2, 1e-4);
  EXPECT_FLOAT_EQ(fpp, 0.7f);
  Rigid_Bodies::Species_Factor(1, 0, s2, false, f, fpp);
  EXPECT_EQ(f, 1.0f);
  EXPECT_EQ(fpp, 0.0f);
  Rigid_Bodies::Species_Factor(1, -2, s2, false, f, fpp);
  EXPECT_EQ(f, 1.0f);
  EXPECT_EQ(fpp, 0.0f);
}

}  // namespace
}  // namespace rb_test

}  // namespace strfac_test
