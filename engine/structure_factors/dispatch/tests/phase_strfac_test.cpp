// The dispatcher: the member of every job code, the +-k mix by the chiral fraction, the sums
// over magnetic domains with their population derivatives, derivatives inside the sums
// against central differences of the dispatcher's own result, and the _mdom.hkl rows.
#include "engine/structure_factors/Magnetic_Group_Structure_Factors.h"
#include "engine/structure_factors/dispatch/Strfac_Dispatch.h"
#include "engine/structure_factors/tests/magnetic_test_support.h"
#include "platform/tests/scratch.h"
#include "platform/units.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace phase_strfac_test {

namespace {

using namespace mag_test;
namespace SD = Strfac_Dispatch;
using Run_Dimensions::BK;
using Run_Dimensions::DERIV;
using Run_Dimensions::ICOD;
using Run_Dimensions::IHKL;

const SD::Hkl Hkl0 = {1, 2, -1};

// F^2 of the dispatcher for H (reflection 1 of pattern 1).
float Dispatch_F2(const Vec3& H) {
  auto a = Args(1, 0, H);
  SD::Phase_Strfac(a, Hkl0);
  return a.F2;
}

// A Jbt phase with one magnetic atom (nuclear species 1 as well) and one vector (1/2, 0, 0),
// equivalent to its opposite.
class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    Fresh_Magnetic_Job();
    Set_Species(1, Na_Plus);
    Make_Phase(1);
  }
  void Make_Phase(int jbt) {
    Magnetic_Phase(1, "P 1 21 1", jbt, 1, {5, 6, 7}, {90, 104, 90});
    for (int k = 0; k < Phase(1).Nsym; ++k) Phase(1).MPhas[std::size_t(k)][0] = 0.1f * float(k);
    Magnetic_Atom(1, {0.11f, 0.23f, 0.37f}, {1.0f, 0.5f, -0.7f}, {0.3f, -0.4f, 0.9f}, 0.05f, 0.4f, 0.9f);
    auto& ph = Phase(1);
    ph.Nvk = 1;
    ph.Kvec_Value[0] = {0.5f, 0.0f, 0.0f};
    ph.Kvec_Equiv[0] = 1;
    ph.Kvec_Has_Moments[0] = 1;
    IHKL(1, 1) = 0;
    ICOD(1, 1) = 1;
  }
  static float Dispatched(const Vec3& H) { return Dispatch_F2(H); }
  // A member called directly.
  static float Direct(const Vec3& H, const std::function<void(SF::Strfac_Arguments&)>& member) {
    auto a = Args(1, 0, H);
    a.F2 = 0.0f;
    member(a);
    return a.F2;
  }
};

TEST_F(Dispatch, EveryJobCodeGoesToItsMember) {
  const Vec3 H = {1, 2, -1}, Hs = {1.5f, 2, -1};
  auto nuclear = [](SF::Strfac_Arguments& a) { SF::Nuclear_Strfac(a); };
  auto moments = [](SF::Strfac_Arguments& a) { SF::Magnetic_Strfac(a); };
  auto helix = [](SF::Strfac_Arguments& a) { SF::Helix_Strfac(a); };
  auto conical = [](SF::Strfac_Arguments& a) { SF::Conical_Strfac(a, Hkl0); };
  auto modulated = [](SF::Strfac_Arguments& a) { SF::Modulated_Strfac(a); };
  auto none = [](SF::Strfac_Arguments& a) { a.F2 = 0.0f; };
  struct Case {
    const char* what;
    int jbt, hel, magmat, ihkl, icod;
    Vec3 H;
    std::vector<std::function<void(SF::Strfac_Arguments&)>> nuclear_part, magnetic_part;  // summed
    bool stores;  // the magnetic store receives the magnetic part
  } cases[] = {
      {"nuclear", 0, 0, 1, 0, 1, H, {nuclear}, {}, false},
      {"moments", 1, 0, 1, 1, 1, Hs, {}, {moments}, true},
      {"helix", 1, 2, 1, 1, 1, Hs, {}, {helix}, true},
      {"conical spiral", 5, 0, 1, 1, 1, Hs, {}, {conical}, true},
      {"crystal and magnetic fundamental", 10, 0, 1, 0, 1, H, {nuclear}, {moments}, true},
      {"fundamental without an observation", 10, 0, 1, 0, 0, H, {}, {moments}, true},
      {"fundamental without representations", 10, 0, 0, 0, 1, H, {nuclear}, {}, false},
      {"satellite: no nuclear part", 10, 2, 1, 1, 1, Hs, {}, {helix}, true},
      {"modulated fundamental", 15, 0, 1, 0, 1, H, {modulated}, {}, false},
      {"modulated satellite of a magnetic vector", 15, 0, 1, 1, 1, Hs, {}, {moments}, true},
      {"-4", -4, 0, 1, 0, 1, H, {none}, {}, false},
      {"2", 2, 0, 1, 0, 1, H, {none}, {}, false},
      {"3", 3, 0, 1, 0, 1, H, {none}, {}, false},
      {"-13", -13, 0, 1, 0, 1, H, {none}, {}, false},
      {"beyond 15", 16, 0, 1, 0, 1, H, {none}, {}, false},
  };
  for (const Case& c : cases) {
    Make_Phase(c.jbt);
    Phase(1).Hel = c.hel;
    Phase(1).MagMat = c.magmat;
    IHKL(1, 1) = c.ihkl;
    if (c.jbt == 10) Phase(1).Nvk = c.ihkl;  // a fundamental has magnetic part only without vectors
    ICOD(1, 1) = c.icod;
    BK(Run_Dimensions::MaxPOINT - Run_Dimensions::MaxREFLX + 1, 1) = -7.0f;
    float nuc = 0.0f, mag = 0.0f;
    for (const auto& m : c.nuclear_part) nuc += Direct(c.H, m);
    for (const auto& m : c.magnetic_part) mag += Direct(c.H, m);
    const float f2 = Dispatched(c.H);
    EXPECT_NEAR(f2, nuc + mag, 1e-5f * (1.0f + f2)) << c.what;
    if (c.jbt != 2 && c.jbt != 3 && std::abs(c.jbt) != 4 && c.jbt != -13 && c.jbt != 16) {
      EXPECT_GT(f2, 0.0f) << c.what;
    }
    EXPECT_FLOAT_EQ(SD::Magnetic_Store(1, 1), c.stores ? mag : -7.0f) << c.what;
  }
}

// A new kind is a row of the phase kinds; without its member here its reflections would come out
// with no intensity and no word.  Every row but profile matching names a member that is found.
TEST(DispatchTable, EveryPhaseKindHasItsMember) {
  for (const auto& row : Engine_State::Phase_Kinds()) {
    const std::string kind = "Jbt " + std::to_string(row.code) + " (" + std::string(row.name) + ")";
    if (row.profile_matching()) {
      EXPECT_FALSE(row.has_structure_factor()) << kind << ": profile matching names a structure-factor member";
      continue;
    }
    EXPECT_TRUE(row.has_structure_factor()) << kind << " names no structure-factor member";
    EXPECT_TRUE(SD::Has_Strfac_Member(row.structure_factor))
        << kind << " has no structure-factor member in Phase_Strfac.cpp";
  }
}

// Checks DERIV(1 .. 3), driven by the real part of the atom's moment, against central
// differences of the dispatcher's own F^2.
void Expect_Moment_Derivatives(const Vec3& H, const std::string& what) {
  for (int p = 1; p <= 3; ++p) Refine_Atom_Slot(1, 5 + p, p);
  Clear_Deriv();
  SF::Moments_Ready[0] = 0;
  (void)Dispatch_F2(H);
  std::vector<float> analytic;
  for (int p = 1; p <= 3; ++p) analytic.push_back(DERIV(p));
  auto f2 = [&] {
    SF::Moments_Ready[0] = 0;
    return Dispatch_F2(H);
  };
  for (int p = 1; p <= 3; ++p) {
    float& value = Atom(1).Slots.Value[std::size_t(5 + p - 1)];
    Clear_Deriv();
    const double numeric = Central_Difference(f2, value, 1e-3f);
    EXPECT_NEAR(analytic[std::size_t(p - 1)], numeric, 2e-3 * (1.0 + std::abs(numeric))) << what << " moment " << p;
  }
  SF::Moments_Ready[0] = 0;
}

// One direct call of the moment member, +k or -k, with a domain.
float Moment_F2(const Vec3& H, bool minus_k, const Mat3I* D = nullptr) {
  SF::Moments_Ready[0] = 0;
  auto a = Args(1, 0, H);
  SF::Magnetic_Options opt;
  opt.Minus_K = minus_k;
  if (D != nullptr) {
    opt.Domain_Matrix = D;
    opt.Domain_Kind = 'N';
  }
  SF::Magnetic_Strfac(a, opt);
  SF::Moments_Ready[0] = 0;
  return a.F2;
}

TEST_F(Dispatch, ChiralFractionMixesPlusAndMinusK) {
  auto& ph = Phase(1);
  ph.Nvk = 2;
  ph.Minus_K_Flag = "Y";
  ph.Kvec_Value[0] = {0.3f, 0, 0};
  ph.Kvec_Value[1] = {-0.3f, 0, 0};
  ph.Kvec_Equiv[0] = ph.Kvec_Equiv[1] = 0;
  ph.K_Not_Equiv = true;
  IHKL(1, 1) = 1;
  auto& slots = Phase_Pattern(1, 1).Slots;
  slots.Value[38] = 0.3f;
  slots.Lcode[38] = 5;
  Job.N_Refined_Par = 5;
  const Vec3 H = {1.3f, 2, -1};
  const float plus = Moment_F2(H, false), minus = Moment_F2(H, true);
  ASSERT_GT(std::abs(plus - minus), 1e-3f * plus);  // the two chiralities differ
  Clear_Deriv();
  EXPECT_NEAR(Dispatch_F2(H), 0.7f * plus + 0.3f * minus, 1e-5f * plus);
  EXPECT_NEAR(DERIV(5), minus - plus, 1e-5f * plus);
  Expect_Moment_Derivatives(H, "chiral mix");
  // A vector equivalent to its opposite: one call, the fraction unused.
  ph.K_Not_Equiv = false;
  ph.Kvec_Equiv[0] = 1;
  Clear_Deriv();
  EXPECT_NEAR(Dispatch_F2(H), Moment_F2(H, false), 1e-6f * plus);
  EXPECT_EQ(DERIV(5), 0.0f);
}

// A set of three domains: populations as weights, each refined population but the dependent
// last one getting its domain's F^2 less the last one's.
TEST_F(Dispatch, MagneticDomainSumsAndPopulationDerivatives) {
  const Mat3I D[3] = {{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}}, {{{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}}};
  struct Case {
    const char* what;
    int jbt, ihkl;
    bool chirality;
  } cases[] = {
      {"magnetic phase", 1, 1, false},
      {"with chirality partners", 1, 1, true},
      {"crystal and magnetic fundamental", 10, 0, false},
  };
  for (const Case& c : cases) {
    Make_Phase(c.jbt);
    auto& ph = Phase(1);
    if (c.jbt == 10) ph.Nvk = 0;
    IHKL(1, 1) = c.ihkl;
    ph.Domain_Set_Index = 1;
    auto& S = Engine_State::Magnetic_Domain_Sets(1);
    S = Engine_State::Magnetic_Domain_Set{};
    S.N_Dom = 3;
    S.Chirality = c.chirality;
    const float pops[3][2] = {{0.5f, 0.1f}, {0.3f, 0.2f}, {0.2f, 0.15f}};
    for (int i = 0; i < 3; ++i) {
      S.Dom_Matrix[std::size_t(i)] = D[i];
      for (int k = 0; k < 2; ++k) {
        S.Pop_Value[std::size_t(i)][std::size_t(k)] = pops[i][k];
        S.Pop_Lcode[std::size_t(i)][std::size_t(k)] = float(10 + 2 * i + k);
      }
    }
    Job.N_Refined_Par = 15;
    const Vec3 H = c.ihkl == 0 ? Vec3{1, 2, -1} : Vec3{1.5f, 2, -1};
    double expected = 0.0, nuc = 0.0;
    double F[3][2] = {};
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < (c.chirality ? 2 : 1); ++k) {
        F[i][k] = Moment_F2(H, k == 1, &D[i]);
        expected += pops[i][k] * F[i][k];
      }
    if (c.jbt == 10) nuc = Direct(H, [](SF::Strfac_Arguments& a) { SF::Nuclear_Strfac(a); });
    Clear_Deriv();
    const float f2 = Dispatch_F2(H);
    EXPECT_NEAR(f2, expected + nuc, 1e-5 * f2) << c.what;
    EXPECT_NEAR(SD::Magnetic_Store(1, 1), expected, 1e-5 * f2) << c.what;
    const double ref = c.chirality ? F[2][1] : F[2][0];
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 2; ++k) {
        const bool refined = k == 0 || c.chirality;
        const bool last = i == 2 && k == (c.chirality ? 1 : 0);
        const double want = refined && !last ? F[i][k] - ref : 0.0;
        EXPECT_NEAR(DERIV(10 + 2 * i + k), want, 1e-5 * f2) << c.what << " population " << i + 1 << "," << k + 1;
        if (refined) {
          EXPECT_NEAR(SD::Dispatch_State.Domain_Results[std::size_t(i)][std::size_t(k)], F[i][k], 1e-5 * f2);
        }
      }
    Expect_Moment_Derivatives(H, c.what);
    ph.Domain_Set_Index = 0;
  }
}

// The rows of the _mdom.hkl file: H, F2mag and every domain's F^2, in the first cycle of a
// pattern with Hkl 10 only; past 48 values the record goes on in the same layout.
TEST_F(Dispatch, DomainRowsInTheFirstCycleOfAnHkl10Pattern) {
  const std::string file = test_scratch::Path("mdom.hkl");
  ASSERT_EQ(platform::Open_Unit(SD::Domain_Row_Unit, file, {platform::File_Status::Replace}), 0);
  IHKL(1, 1) = 1;
  Phase(1).Domain_Set_Index = 1;
  auto& S = Engine_State::Magnetic_Domain_Sets(1);
  S = Engine_State::Magnetic_Domain_Set{};
  S.Chirality = true;
  for (int i = 0; i < 24; ++i) {
    S.Dom_Matrix[std::size_t(i)] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    S.Pop_Value[std::size_t(i)] = {1.0f / 48.0f, 1.0f / 48.0f};
  }
  const Vec3 H = {1.5f, 2, -1};
  struct Pass {
    int hkl, cycle, domains;
  } passes[] = {{10, 1, 3}, {10, 2, 3}, {0, 1, 3}, {10, 1, 24}};
  for (const Pass& p : passes) {
    Job.Hkl[0] = p.hkl;
    Job.Current_Cycle = p.cycle;
    S.N_Dom = p.domains;
    (void)Dispatch_F2(H);
  }
  platform::Close_Unit(SD::Domain_Row_Unit);
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u);  // 1 + 7 values, then 1 + 48 values over two records
  EXPECT_EQ(lines[0].size(), 21u + 7u * 10u);
  EXPECT_EQ(lines[0].substr(0, 21), "   1.50   2.00  -1.00");
  const float f = Moment_F2(H, false), g = Moment_F2(H, true);
  EXPECT_NEAR(std::stof(lines[0].substr(21, 10)), 3.0f * (f + g) / 48.0f, 1e-3f);
  EXPECT_NEAR(std::stof(lines[0].substr(31, 10)), f, 1e-3f);
  EXPECT_NEAR(std::stof(lines[0].substr(81, 10)), g, 1e-3f);
  EXPECT_EQ(lines[1].size(), 21u + 48u * 10u);
  EXPECT_EQ(lines[2].size(), 7u);  // the 49th value takes the first field of the layout
  EXPECT_NEAR(std::stof(lines[2]), g, 0.01f);
}

}  // namespace

}  // namespace phase_strfac_test
