// The modulated structure factor: the commensurate supercells, the refused ones, the routes
// of commensurate and incommensurate vectors, satellites against their Bessel values (P 1,
// P -1, P 21/c), the unmodulated limit against the nuclear structure factor, a wave with
// k = (1/2, 0, 0) against a direct sum over the doubled cell, the fixed part, the magnetic
// phase, the displacement and every derivative against central differences.
#include "engine/structure_factors/tests/magnetic_group_test_support.h"

#include <cmath>
#include <complex>
#include <functional>

namespace modulated_strfac_test {

using namespace msg_test;

namespace {

// Phase 1 of job code 15 from a space group, one displacement-matrix set carrying each
// displacement by the rotation of its operator, the vectors given.
void Modulated_Phase(const std::string& symbol, int nat, const std::vector<Vec3>& k, const Vec3& lengths = {5, 6, 7},
                     const Vec3& angles = {90, 90, 90}) {
  Phase(1) = Engine_State::Phase_Record{};
  Set_Phase(1, symbol, lengths, angles);
  auto& ph = Phase(1);
  ph.Jbt = 15;
  ph.Nat = nat;
  ph.Minus_K_Flag = "N";
  ph.Nvk = int(k.size());
  for (std::size_t i = 0; i < k.size(); ++i) ph.Kvec_Value[i] = k[i];
  ph.DepMat = 1;
  for (int op = 0; op < ph.Nsym; ++op) ph.Dep_Rot_Index[std::size_t(op)][0] = ph.Sym_Rot_Index[std::size_t(op)];
  Phase_Pattern(1, 1).Phase_Pattern_Cell = {lengths[0], lengths[1], lengths[2], angles[0], angles[1], angles[2]};
  SF::Moments_Ready[0] = 0;
}

// Wave w of atom g on vector 1, set 1: real and imaginary amplitudes (angstroms) and phase.
void Wave(int g, int w, const Vec3& R, const Vec3& I, float phase) {
  auto& at = Atom(g);
  at.Nki = std::max(at.Nki, w);
  at.Wave_Dep[std::size_t(w - 1)] = 1;
  at.Wave_Dvek[std::size_t(w - 1)] = 1;
  auto& v = at.Slots.Value;
  const std::size_t first = std::size_t(19 + 7 * (w - 1) - 1);
  for (int c = 0; c < 3; ++c) {
    v[first + std::size_t(c)] = R[std::size_t(c)];
    v[first + 3 + std::size_t(c)] = I[std::size_t(c)];
  }
  v[first + 6] = phase;
}

const std::array<float, 9> Species_Coefficients = {2.0f, 10.0f, 1.5f, 3.0f, 1.0f, 0.5f, 0.5f, 0.1f, 1.0f};

}  // namespace

TEST(ModulatedStrfac, CommensurateSupercells) {
  struct Case {
    const char* name;
    std::vector<Vec3> k;
    int nvk;
    bool minus_k;
    int magnetic;  // vector flagged as carrying moments (0 none)
    std::array<int, 3> N;
  };
  const Case cases[] = {
      {"(1/2, 0, 1/3)", {{0.5f, 0.0f, 1.0f / 3.0f}}, 1, false, 0, {2, 1, 3}},
      {"with (0, 1/4, 1/2)", {{0.5f, 0.0f, 1.0f / 3.0f}, {0.0f, 0.25f, 0.5f}}, 2, false, 0, {2, 4, 6}},
      {"0.7 and 0.3333", {{0.7f, 0.3333f, -0.25f}}, 1, false, 0, {10, 3, 4}},
      {"incommensurate components count 1", {{0.5f, 0.2887f, 0.7f}}, 1, false, 0, {2, 1, 10}},
      {"beyond 250", {{0.5f, 300.5f, 0.0f}}, 1, false, 0, {2, 2, 1}},
      {"integer components", {{1.0f, 2.0f, 0.5f}}, 1, false, 0, {1, 1, 2}},
      {"Nvk -2 uses vector 1", {{1.0f / 3.0f, 0.0f, 0.0f}, {0.25f, 0.0f, 0.0f}}, 2, true, 0, {3, 1, 1}},
      {"Nvk -1", {{1.0f / 3.0f, 0.0f, 0.0f}}, 1, true, 0, {1, 1, 1}},
      {"Nvk 0", {}, 0, false, 0, {1, 1, 1}},
      {"a magnetic vector", {{0.5f, 0.0f, 0.2f}, {0.0f, 0.5f, 0.0f}}, 2, false, 1, {1, 2, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh_Job();
    Modulated_Phase("P 1", 0, c.k);
    Phase(1).Nvk = c.nvk;
    if (c.minus_k) Phase(1).Minus_K_Flag = "Y";
    if (c.magnetic > 0) Phase(1).Kvec_Has_Moments[std::size_t(c.magnetic - 1)] = 1;
    std::array<int, 3> N{};
    SF::Commensurate_Supercell(1, SF::Supercell_Vector_Count(1), N);
    EXPECT_EQ(N, c.N);
  }
}

TEST(ModulatedStrfac, HugeSupercellsAndTooManyInternalCoordinatesStopTheRun) {
  Stop_Catcher catcher;
  const std::vector<Vec3> huge = {{1 / 23.0f, 1 / 22.0f, 1 / 21.0f}, {1 / 19.0f, 1 / 17.0f, 1 / 13.0f}};
  const std::vector<Vec3> four = {{0.2887f, 0, 0}, {0, 0.3719f, 0}, {0, 0, 0.4142f}, {0.1237f, 0.2711f, 0}};
  for (const auto& [k, text] : {std::pair{huge, std::string("437 x 374 x 273")},
                                std::pair{four, std::string("more than 3 independent incommensurate")}}) {
    Fresh_Job();
    Modulated_Phase("P 1", 1, k);
    Set_Species(1, Species_Coefficients);
    Set_Atom(1, {.x = {0.1f, 0.2f, 0.3f}});
    auto args = Args(1, 0, {1, 0, 0});
    try {
      SF::Modulated_Strfac(args);
      ADD_FAILURE() << "no stop";
    } catch (const Run_Stopped& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find("phase 1"), std::string::npos) << message;
      EXPECT_NE(message.find(text), std::string::npos) << message;
    }
  }
}

TEST(ModulatedStrfac, RouteOfThePhase) {
  struct Case {
    const char* name;
    std::vector<Vec3> k;
    bool minus_k;
    int internal;
    std::array<int, 3> N;
    std::vector<int> first_orders;  // per vector: its order on internal coordinate 1
    const char* line;
  };
  const Case cases[] = {
      {"commensurate", {{1.0f / 3.0f, 0.0f, 0.5f}}, false, 0, {3, 1, 2}, {0},
       " => Modulation: commensurate, summed over the supercell 3 x 1 x 2"},
      {"0.2887 is not 11/38", {{0.0f, 0.0f, 0.2887f}}, false, 1, {1, 1, 1}, {1},
       " => Modulation: incommensurate, integrated over 1 internal coordinate(s) in the supercell 1 x 1 x 1"},
      {"a harmonic with a commensurate part", {{0.5f, 0.0f, 0.2887f}, {0.0f, 0.0f, 0.5774f}}, false, 1, {2, 1, 1}, {1, 2}, nullptr},
      {"the appended opposite", {{0.0f, 0.0f, 0.2887f}, {0.0f, 0.0f, -0.2887f}}, true, 1, {1, 1, 1}, {1, -1}, nullptr},
      {"a commensurate vector beside", {{0.0f, 0.0f, 0.2887f}, {0.25f, 0.0f, 0.0f}}, false, 1, {4, 1, 1}, {1, 0}, nullptr},
      {"two independent", {{0.2887f, 0.0f, 0.0f}, {0.0f, 0.3719f, 0.0f}}, false, 2, {1, 1, 1}, {1, 0}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh_Job();
    Modulated_Phase("P 1", 0, c.k);
    if (c.minus_k) Phase(1).Minus_K_Flag = "Y";
    const auto route = SF::Phase_Modulation_Route(1);
    EXPECT_EQ(route.Internal, c.internal);
    EXPECT_EQ(route.Supercell, c.N);
    ASSERT_EQ(route.Orders.size(), c.first_orders.size());
    for (std::size_t v = 0; v < c.first_orders.size(); ++v) EXPECT_EQ(route.Orders[v][0], c.first_orders[v]) << v;
    if (c.line) {
      EXPECT_EQ(SF::Modulation_Route_Line(1), c.line);
    }
  }
}

namespace {

// One image of the modulated atom as the reference builds it by hand: its position and its
// waves, each a displacement a cos(2 pi c x4) + b sin(2 pi c x4) (fractional) of harmonic
// order c, x4 = k.L in the cell L.
struct Image_Wave {
  int c = 1;
  std::array<double, 3> a{}, b{};
};
struct Image {
  std::array<double, 3> x{};
  std::vector<Image_Wave> waves;
};

double Bessel(int n, double rho) {
  const double j = std::cyl_bessel_j(double(std::abs(n)), rho);
  return n < 0 && n % 2 != 0 ? -j : j;
}

// F(h + m k) of the images, each of weight w.  With 2 pi H.u_w = rho_w cos(2 pi c_w x4 - gamma_w)
// and exp(i rho cos beta) = sum_n i^n J_n(rho) exp(i n beta) (Jacobi-Anger), the mean of
// exp(2 pi i H.L) prod_w exp(i n_w c_w 2 pi k.L) over the cells keeps sum_w n_w c_w = -m, and
// for a commensurate k of period q also its aliases -m + l q.
std::complex<double> Bessel_F(const std::vector<Image>& images, const Vec3& H, int m, int q, double w) {
  std::complex<double> F{};
  for (const auto& im : images) {
    double Hx = 0;
    for (int j = 0; j < 3; ++j) Hx += H[std::size_t(j)] * im.x[std::size_t(j)];
    std::vector<double> rho, gamma;
    for (const auto& wave : im.waves) {
      double P = 0, Q = 0;
      for (int j = 0; j < 3; ++j) {
        P += 2 * Pi * H[std::size_t(j)] * wave.a[std::size_t(j)];
        Q += 2 * Pi * H[std::size_t(j)] * wave.b[std::size_t(j)];
      }
      rho.push_back(std::hypot(P, Q));
      gamma.push_back(std::atan2(Q, P));
    }
    // Every choice of n_w in [-24, 24] whose total order matches.
    std::complex<double> sum{};
    const std::function<void(std::size_t, int, std::complex<double>)> over = [&](std::size_t v, int order,
                                                                                   std::complex<double> term) {
      if (v == im.waves.size()) {
        const int rest = order + m;
        if (q == 0 ? rest == 0 : rest % q == 0) sum += term;
        return;
      }
      for (int n = -24; n <= 24; ++n)
        over(v + 1, order + n * im.waves[v].c,
             term * std::pow(std::complex<double>(0, 1), ((n % 4) + 4) % 4) * Bessel(n, rho[v]) * std::polar(1.0, -n * gamma[v]));
    };
    over(0, 0, 1.0);
    F += w * std::polar(1.0, 2 * Pi * Hx) * sum;
  }
  return F;
}

}  // namespace

// Satellites of one modulated unit scatterer against their Bessel values.  The images are
// written out by hand for each group: a rotation R carries the displacement as R u(x4) (the
// vector lies along the twofold axis, so x4 is kept), the inversion through the origin turns
// the atom at x + u(x4) in cell L into -x - u(x4) in cell -L, that is -x + (-a cos + b sin)
// at -x4.  The phase weighs each image by 1/Cen.
TEST(ModulatedStrfac, SatellitesAgainstBesselValues) {
  struct Case {
    const char* name;
    const char* group;
    Vec3 k;
    int q;  // the period of a commensurate vector, 0 for an incommensurate one
    Vec3 x, R, I;  // position; real and imaginary amplitudes (angstroms)
    float phase;
    std::vector<Vec3> h;
    Vec3 R2{}, I2{};  // a second harmonic on the vector 2k, listed as the phase's vector 2
    float phase2 = 0.0f;
  };
  const std::vector<Vec3> hx = {{1, 0, 0}, {2, 0, 1}, {3, 1, -2}};
  const std::vector<Vec3> hg = {{1, 0, 0}, {2, -1, 1}, {0, 2, 3}};
  const Vec3 x = {0.13f, 0.27f, 0.61f}, R = {0.1f, 0.15f, -0.2f}, I = {0.05f, -0.1f, 0.3f};
  const Case cases[] = {
      {"P 1 incommensurate", "P 1", {0, 0, 0.2887f}, 0, {0.1f, 0.2f, 0.3f}, {0, 0, 0}, {0.25f, 0, 0}, 0.0f, hx},
      {"P 1 incommensurate, both parts", "P 1", {0.1237f, 0, 0.2887f}, 0, x, R, I, 0.17f, hg},
      {"P 1 incommensurate with a second harmonic", "P 1", {0.1237f, 0, 0.2887f}, 0, x, R, I, 0.17f, hg,
       {0.04f, -0.12f, 0.05f}, {0.1f, 0.02f, -0.07f}, -0.31f},
      {"P 1 k = 0.1", "P 1", {0, 0, 0.1f}, 10, {0.1f, 0.2f, 0.3f}, {0, 0, 0}, {0.25f, 0, 0}, 0.0f, hx},
      {"P 1 k = 1/3 with aliases", "P 1", {0, 0, 1.0f / 3.0f}, 3, {0.1f, 0.2f, 0.3f}, {0.2f, 0, 0}, {0.4f, 0, 0}, 0.1f, hx},
      {"P -1 odd wave at the origin", "P -1", {0, 0, 0.1f}, 10, {0, 0, 0}, {0, 0, 0}, {0.25f, 0, 0}, 0.0f, hx},
      {"P -1 k = (0.1, -0.1, 0)", "P -1", {0.1f, -0.1f, 0}, 10, {0, 0, 0}, {0, 0, 0}, {0.25f, 0, 0}, 0.0f, hx},
      {"P -1 incommensurate, general", "P -1", {0.1237f, 0, 0.2887f}, 0, x, R, I, 0.17f, hg},
      {"P 21/c incommensurate", "P 1 21/c 1", {0, 0.2887f, 0}, 0, x, R, I, 0.17f, {{1, 0, 0}, {2, 1, 1}, {1, 2, 3}, {0, 1, 2}}},
      {"P 21/c k = (0, 1/3, 0)", "P 1 21/c 1", {0, 1.0f / 3.0f, 0}, 3, x, R, I, 0.17f, {{1, 0, 0}, {2, 1, 1}, {1, 2, 3}}},
      {"P 21/c with a second harmonic", "P 1 21/c 1", {0, 0.2887f, 0}, 0, x, R, I, 0.17f, {{1, 0, 0}, {2, 1, 1}, {1, 2, 3}},
       {0.04f, -0.12f, 0.05f}, {0.1f, 0.02f, -0.07f}, -0.31f},
  };
  const std::array<double, 3> e = {5, 6, 7};
  // A wave as a cos + b sin of 2 pi c x4, from amplitudes in angstroms and its phase.
  const auto image_wave = [&](int c, const Vec3& re, const Vec3& im, float phase) {
    Image_Wave w{c, {}, {}};
    const double t = 2 * Pi * phase;
    for (std::size_t j = 0; j < 3; ++j) {
      w.a[j] = (re[j] * std::cos(t) + im[j] * std::sin(t)) / e[j];
      w.b[j] = (im[j] * std::cos(t) - re[j] * std::sin(t)) / e[j];
    }
    return w;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh_Job();
    const bool harmonic = c.R2 != Vec3{} || c.I2 != Vec3{};
    const Vec3 k2 = {2 * c.k[0], 2 * c.k[1], 2 * c.k[2]};
    Modulated_Phase(c.group, 1, harmonic ? std::vector<Vec3>{c.k, k2} : std::vector<Vec3>{c.k});
    Set_Atom(1, {.x = c.x, .species = 0});
    Wave(1, 1, c.R, c.I, c.phase);
    Image atom{{c.x[0], c.x[1], c.x[2]}, {image_wave(1, c.R, c.I, c.phase)}};
    if (harmonic) {
      Wave(1, 2, c.R2, c.I2, c.phase2);
      Atom(1).Wave_Dvek[1] = 2;
      atom.waves.push_back(image_wave(2, c.R2, c.I2, c.phase2));
    }
    std::vector<Image> images = {atom};
    if (std::string(c.group) == "P 1 21/c 1") {  // the screw axis 2_1 along b: (-x, y + 1/2, -z + 1/2)
      Image s = atom;
      s.x = {-atom.x[0], atom.x[1] + 0.5, -atom.x[2] + 0.5};
      for (auto& w : s.waves) {
        w.a = {-w.a[0], w.a[1], -w.a[2]};
        w.b = {-w.b[0], w.b[1], -w.b[2]};
      }
      images.push_back(s);
    }
    if (c.group != std::string("P 1")) {
      const std::size_t proper = images.size();
      for (std::size_t i = 0; i < proper; ++i) {
        Image inv = images[i];
        for (std::size_t j = 0; j < 3; ++j) inv.x[j] = -inv.x[j];
        for (auto& w : inv.waves)
          for (auto& v : w.a) v = -v;
        images.push_back(inv);
      }
    }
    const double w = 1.0 / Phase(1).Cen;
    struct Row {
      Vec3 H;
      std::complex<double> expected;
      float F2, A, B;
    };
    std::vector<Row> rows;
    double strongest = 0.0;
    for (const Vec3& h : c.h)
      for (int m = -2; m <= 2; ++m) {
        Vec3 H{};
        for (int j = 0; j < 3; ++j) H[std::size_t(j)] = h[std::size_t(j)] + float(m) * c.k[std::size_t(j)];
        auto a = Args(1, 0, H);
        SF::Modulated_Strfac(a);
        rows.push_back({H, Bessel_F(images, H, m, c.q, w), a.F2, Run_Dimensions::ASFA(1, 1), Run_Dimensions::BSFA(1, 1)});
        strongest = std::max(strongest, std::norm(rows.back().expected));
      }
    for (const auto& row : rows) {
      SCOPED_TRACE(::testing::Message() << "H = " << row.H[0] << " " << row.H[1] << " " << row.H[2]);
      const double expected = std::norm(row.expected);
      if (expected > 1e-6 * strongest)
        EXPECT_NEAR(row.F2, expected, 1e-5 * expected);
      else
        EXPECT_NEAR(row.F2, expected, 1e-11 * strongest);
      EXPECT_NEAR(row.A, row.expected.real(), 1e-5 * std::sqrt(strongest));
      EXPECT_NEAR(row.B, row.expected.imag(), 1e-5 * std::sqrt(strongest));
    }
  }
}

TEST(ModulatedStrfac, ZeroAmplitudesGiveTheNuclearStructureFactor) {
  for (const char* symbol : {"P 21 21 21", "P 1 21/c 1", "C 1 2/c 1"}) {
    SCOPED_TRACE(symbol);
    Fresh_Job();
    Modulated_Phase(symbol, 3, {{0.5f, 0.0f, 0.25f}}, {5, 6, 7}, {90, 97, 90});
    Set_Species(1, Species_Coefficients, 0.0f, 0.2f, 0.4f);
    Set_Species(2, {}, 0.0f, 0.0f, 0.0f);
    Set_Atom(1, {.x = {0.11f, 0.23f, 0.37f}, .biso = 0.4f, .occ = 0.9f});
    Wave(1, 1, {}, {}, 0.3f);
    Set_Atom(2, {.x = {0.41f, 0.07f, 0.29f}, .biso = 0.2f, .species = 1, .beta = {0.004f, 0.003f, 0.002f, 0.001f, 0, 0}, .n_t = 2});
    // An object whose factor is complex (the same at every image).
    Set_Atom(3, {.x = {0.31f, 0.72f, 0.05f}, .biso = 0.9f, .occ = 0.6f, .species = -2, .n_t = 4, .typ = "ANOM"});
    Atom(3).Slots.Value[18] = 0.5f;
    Atom(3).Slots.Value[19] = 1.3f;
    const float K = float(Phase(1).Lattice_Mult_Sq);
    for (const Vec3& H : {Vec3{1, 1, 3}, Vec3{2, 0, 2}, Vec3{1, 3, -1}}) {
      auto a = Args(1, 0, H);
      SF::Nuclear_Strfac(a);
      const float nuclear = a.F2;
      SF::Modulated_Strfac(a);
      EXPECT_NEAR(a.F2 * K, nuclear, 1e-4f * nuclear);
    }
    // A satellite of an unmodulated structure sums to nothing over the whole periods.
    auto s = Args(1, 0, {1.5f, 1, 3.25f});
    SF::Modulated_Strfac(s);
    EXPECT_NEAR(s.F2, 0.0f, 1e-8f);
  }
}

TEST(ModulatedStrfac, HalfVectorEqualsTheDoubledCell) {
  Fresh_Job();
  Modulated_Phase("P 1 2 1", 2, {{0.5f, 0.0f, 0.0f}});
  Phase(1).DPhas[1][0] = 0.1f;  // the phase the second operator adds to the wave
  Set_Species(1, Species_Coefficients, 0.0f, 0.2f, 0.4f);
  Set_Atom(1, {.x = {0.1f, 0.2f, 0.3f}, .biso = 0.4f, .occ = 0.9f});
  Wave(1, 1, {0.05f, 0.1f, -0.08f}, {0.02f, -0.03f, 0.06f}, 0.15f);
  Set_Atom(2, {.x = {0.3f, 0.7f, 0.55f}, .biso = 0.2f, .beta = {0.004f, 0.003f, 0.002f, 0.001f, 0, 0}, .n_t = 2});
  struct Operator {
    Mat3I R;
    Vec3 t;
  };
  std::vector<Operator> ops(2);
  for (int k = 1; k <= 2; ++k) SF::Phase_Operator(1, k, ops[std::size_t(k - 1)].R, ops[std::size_t(k - 1)].t);
  const Vec3 e = {5, 6, 7};
  // F(H) written out over the doubled cell (2a, b, c): every image in both halves with its
  // displacement, H' = (2 h, k, l), divided by the two cells.
  const auto doubled = [&](const Vec3& H) {
    const double s2 = S2_Of(1, H);
    std::complex<double> F{};
    for (int g = 1; g <= 2; ++g) {
      const auto& v = Atom(g).Slots.Value;
      const std::complex<double> f(Species_F(1, s2), 0.4);
      const std::complex<double> fa = f * double(v[4]) * std::exp(-double(v[3]) * s2);
      for (std::size_t n = 0; n < ops.size(); ++n) {
        const auto& op = ops[n];
        Vec3 hn{};
        for (int c = 0; c < 3; ++c)
          for (int r = 0; r < 3; ++r) hn[std::size_t(c)] += H[std::size_t(r)] * float(op.R[std::size_t(r)][std::size_t(c)]);
        const auto& b = v;
        const double T = std::exp(-(b[12] * hn[0] * hn[0] + b[13] * hn[1] * hn[1] + b[14] * hn[2] * hn[2] +
                                    2 * b[15] * hn[0] * hn[1] + 2 * b[16] * hn[0] * hn[2] + 2 * b[17] * hn[1] * hn[2]));
        for (int L1 = 0; L1 < 2; ++L1) {
          std::array<double, 3> u{};
          if (g == 1) {
            const double theta = 2 * Pi * (0.15 + (n == 1 ? 0.1 : 0.0) + 0.5 * L1);
            std::array<double, 3> w{};
            for (int j = 0; j < 3; ++j) w[std::size_t(j)] = (v[std::size_t(18 + j)] * std::cos(theta) + v[std::size_t(21 + j)] * std::sin(theta)) / e[std::size_t(j)];
            for (int i = 0; i < 3; ++i)
              for (int j = 0; j < 3; ++j) u[std::size_t(i)] += op.R[std::size_t(i)][std::size_t(j)] * w[std::size_t(j)];
          }
          std::array<double, 3> pos{};
          for (int i = 0; i < 3; ++i) {
            pos[std::size_t(i)] = op.t[std::size_t(i)] + u[std::size_t(i)] + (i == 0 ? L1 : 0);
            for (int j = 0; j < 3; ++j) pos[std::size_t(i)] += op.R[std::size_t(i)][std::size_t(j)] * double(v[std::size_t(j)]);
          }
          const double arg = 2.0 * H[0] * (pos[0] / 2.0) + H[1] * pos[1] + H[2] * pos[2];
          F += fa * T * std::polar(1.0, 2.0 * Pi * arg) / 2.0;
        }
      }
    }
    return F;
  };
  for (const Vec3& H : {Vec3{1.5f, 1, 2}, Vec3{1, 1, 2}, Vec3{0.5f, 0, 1}, Vec3{-2.5f, 2, 1}}) {
    SCOPED_TRACE(H[0]);
    auto a = Args(1, 0, H);
    SF::Modulated_Strfac(a);
    const std::complex<double> Fp = doubled(H), Fm = doubled({-H[0], -H[1], -H[2]});
    const double expected = 0.5 * (std::norm(Fp) + std::norm(Fm));
    EXPECT_NEAR(a.F2, expected, 2e-4 * std::max(1.0, expected));
    EXPECT_NEAR(Run_Dimensions::ASFA(1, 1), Fp.real(), 1e-4 * std::max(1.0, std::abs(Fp)));
    EXPECT_NEAR(Run_Dimensions::BSFA(1, 1), Fp.imag(), 1e-4 * std::max(1.0, std::abs(Fp)));
    EXPECT_GT(expected, 1e-4);
  }

  // The displacement of atom 1 under operator 2 in cell (1, 0, 0): the twofold about b of
  // (R/e cos theta + I/e sin theta), theta = 2 pi (0.15 + 0.1 + 0.5).
  Vec3 u;
  SF::Modulation_Displacement(u, 1, 1, 2, 1, 0, 0);
  const double theta = 2 * Pi * 0.75;
  EXPECT_NEAR(u[0], -(0.05 * std::cos(theta) + 0.02 * std::sin(theta)) / 5.0, 1e-6);
  EXPECT_NEAR(u[1], (0.1 * std::cos(theta) - 0.03 * std::sin(theta)) / 6.0, 1e-6);
  EXPECT_NEAR(u[2], -(-0.08 * std::cos(theta) + 0.06 * std::sin(theta)) / 7.0, 1e-6);
  SF::Modulation_Displacement(u, 1, 2, 2, 1, 0, 0);
  EXPECT_EQ(u, (Vec3{0, 0, 0}));
}

TEST(ModulatedStrfac, FixedPartAndMagneticPhase) {
  Fresh_Job();
  Modulated_Phase("P 1 2 1", 1, {{0.5f, 0.0f, 0.0f}});
  Set_Species(1, Species_Coefficients);
  Set_Atom(1, {.x = {0.1f, 0.2f, 0.3f}, .biso = 0.4f});
  Wave(1, 1, {0.05f, 0.1f, -0.08f}, {0.02f, -0.03f, 0.06f}, 0.15f);
  Atom(1).Slots.Value[11] = 1.3f;
  Atom(1).Slots.Lcode[11] = 1;
  auto a = Args(1, 0, {1.5f, 1, 2});
  SF::Modulated_Strfac(a);
  const float A = Run_Dimensions::ASFA(1, 1), B = Run_Dimensions::BSFA(1, 1);
  EXPECT_NEAR(Atom(1).Slots.Value[11], 0.3f, 1e-6);
  Atom(1).Slots.Value[11] = 2.7f;  // the reduction runs once per cycle
  // Irf 3: the stored values are added as they stand and kept.
  Phase_Pattern(1, 1).Irf = 3;
  Run_Dimensions::ASFA(1, 1) = 0.3f;
  Run_Dimensions::BSFA(1, 1) = -0.2f;
  SF::Modulated_Strfac(a);
  EXPECT_NEAR(a.F2, (A + 0.3f) * (A + 0.3f) + (B - 0.2f) * (B - 0.2f), 1e-5);
  EXPECT_EQ(Run_Dimensions::ASFA(1, 1), 0.3f);
  EXPECT_EQ(Run_Dimensions::BSFA(1, 1), -0.2f);
  EXPECT_EQ(Atom(1).Slots.Value[11], 2.7f);
}

TEST(ModulatedStrfac, DerivativesAgainstCentralDifferences) {
  struct Config {
    const char* symbol;
    bool plain;
    float k1 = 1.0f / 3.0f;  // the first component of k = (k1, 0, 1/2)
  };
  for (const auto& cfg : {Config{"P 1 2 1", false}, Config{"P 1 21/c 1", true}, Config{"P 1 21/c 1", false},
                          Config{"P 1 21/c 1", false, 0.2887f}, Config{"P -1", true, 0.2887f}}) {
    SCOPED_TRACE(std::string(cfg.symbol) + (cfg.plain ? " plain" : " averaged") + " k1 " + std::to_string(cfg.k1));
    Fresh_Job();
    Modulated_Phase(cfg.symbol, 2, {{cfg.k1, 0.0f, 0.5f}}, {5, 6, 7}, {90, 97, 90});
    Phase(1).DPhas[1][0] = 0.1f;
    if (cfg.plain) {
      Phase_Pattern(1, 1).Irf = 4;
      Phase_Pattern(1, 1).iPow = 0;
    }
    Set_Species(1, Species_Coefficients, 0.0f, 0.2f, 0.4f);
    Set_Atom(1, {.x = {0.1f, 0.2f, 0.3f}, .biso = 0.4f, .occ = 0.9f});
    Wave(1, 1, {0.05f, 0.1f, -0.08f}, {0.02f, -0.03f, 0.06f}, 0.15f);
    Set_Atom(2, {.x = {0.3f, 0.7f, 0.55f}, .biso = 0.2f, .beta = {0.004f, 0.003f, 0.002f, 0.001f, -0.0005f, 0.0007f}, .n_t = 2});
    Wave(2, 1, {0.0f, 0.12f, 0.0f}, {0.07f, 0.0f, 0.03f}, -0.2f);
    for (const Vec3& H : {Vec3{1 + cfg.k1, 1, 2.5f}, Vec3{1, 2, 1}, Vec3{2 - 2 * cfg.k1, 1, 2}}) {
      auto a = Args(1, 0, H);
      const auto f2 = [&] {
        auto b = a;
        SF::Modulated_Strfac(b);
        return b.F2;
      };
      for (int g = 1; g <= 2; ++g)
        for (int slot : {1, 2, 3, 4, 5, 13, 15, 16, 18, 19, 20, 21, 22, 23, 24, 25}) {
          if (slot >= 13 && slot <= 18 && g == 1) continue;
          SCOPED_TRACE("atom " + std::to_string(g) + " slot " + std::to_string(slot));
          const float step = slot >= 13 && slot <= 18 ? 1e-4f : 1e-3f;
          const double expected = Central_Difference(f2, Atom(g).Slots.Value[std::size_t(slot - 1)], step);
          Refine_Atom_Slot(g, slot, 1, -1.0f);
          Clear_Deriv();
          const double value = f2();
          // The differences of a single-precision F2 carry a noise of about 1e-6 F2 / step.
          EXPECT_NEAR(Run_Dimensions::DERIV(1), -expected, 4e-3 * std::max({1.0, std::abs(expected), value}));
          Atom(g).Slots.Lcode[std::size_t(slot - 1)] = 0;
        }
    }
  }
}

}  // namespace modulated_strfac_test
