// Derivatives of the nuclear structure factor against central differences of the value: every
// atom parameter kind (positions, B, occupancy, the six betas) in centric and acentric phases,
// with anomalous scattering in both intensity modes and with a fixed contribution; a zero
// occupancy; the sign of the multiplier; the conditions under which no derivative is formed.
#include "engine/structure_factors/tests/test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nuclear_derivative_test {

namespace {

using namespace sf_test;
namespace RD = Run_Dimensions;


float F2(const SF::Strfac_Arguments& args) {
  auto a = args;
  SF::Nuclear_Strfac(a);
  return a.F2;
}

// Refines slots 1-5 and 13-18 of every atom of the phase (parameters numbered in turn), then
// compares each DERIV with the central difference of F2 in that slot.
void Check_All_Slots(const SF::Strfac_Arguments& args, const std::string& what) {
  const auto& ph = Phase(args.Phase);
  int p = 0;
  std::vector<std::pair<int, int>> refined;  // (atom, slot)
  for (int j = 1; j <= ph.Nat; ++j)
    for (int slot : {1, 2, 3, 4, 5, 13, 14, 15, 16, 17, 18}) {
      Refine_Atom_Slot(args.First_Atom + j, slot, ++p);
      refined.push_back({args.First_Atom + j, slot});
    }
  Clear_Deriv();
  const float value = F2(args);
  std::vector<float> deriv(refined.size());
  for (std::size_t i = 0; i < refined.size(); ++i) deriv[i] = RD::DERIV(int(i) + 1);
  const float fixed_asfa = RD::ASFA(1, 1), fixed_bsfa = RD::BSFA(1, 1);
  for (std::size_t i = 0; i < refined.size(); ++i) {
    const auto [g, slot] = refined[i];
    const float step = slot == 4 ? 1e-2f : slot == 5 ? 1e-2f : slot >= 13 ? 2e-4f : 1e-3f;
    const double fd = Central_Difference(
        [&] {
          // The fixed part of Irf 3 must stay what it was.
          RD::ASFA(1, 1) = fixed_asfa;
          RD::BSFA(1, 1) = fixed_bsfa;
          return F2(args);
        },
        Atom(g).Slots.Value[std::size_t(slot - 1)], step);
    const double d = deriv[i];
    EXPECT_NEAR(d, fd, 2e-3 * std::max(std::abs(fd), double(value)))
        << what << " atom " << g << " slot " << slot << " F2 " << value;
  }
  RD::ASFA(1, 1) = fixed_asfa;
  RD::BSFA(1, 1) = fixed_bsfa;
}

class Nuclear_Derivatives : public testing::Test {
 protected:
  void SetUp() override {
    Fresh_Job(80);
    Set_Species(1, Na_Plus, 11, 0.12f, 0.0f);
    Set_Species(2, Cl_Minus, 17, 0.35f, 0.70f);
  }
  void Two_Atoms(const char* group, float beta_angle = 90.0f) {
    Set_Phase(1, group, {5.1f, 6.3f, 7.2f}, {90.0f, beta_angle, 90.0f});
    Phase(1).Nat = 2;
    Set_Atom(1, {.x = {0.21f, 0.13f, 0.37f}, .biso = 0.7f, .occ = 0.9f, .species = 1,
                 .beta = {0.004f, 0.006f, 0.003f, 0.001f, -0.0005f, 0.0008f}, .n_t = 2});
    Set_Atom(2, {.x = {0.31f, 0.72f, 0.05f}, .biso = 0.9f, .occ = 0.6f, .species = 2,
                 .beta = {0.003f, 0.002f, 0.005f, -0.001f, 0.0007f, 0.0002f}, .n_t = 3});
  }
};

TEST_F(Nuclear_Derivatives, EveryAtomParameterAgainstCentralDifferences) {
  struct Case {
    const char* group;
    float beta_angle;
    int irf, ipow;
  };
  // Acentric with f'' in the averaged mode (the whole of the Friedel average differentiated)
  // and in the plain mode; centric; a fixed contribution.
  for (const Case c : {Case{"P 1", 90.0f, 0, 0}, Case{"P 21 21 21", 90.0f, 0, 0}, Case{"P 21 21 21", 90.0f, 4, 0},
                       Case{"P 21/c", 104.0f, 0, 0}, Case{"P 21 21 21", 90.0f, 3, 0}}) {
    SetUp();
    Two_Atoms(c.group, c.beta_angle);
    Phase_Pattern(1, 1).Irf = c.irf;
    Phase_Pattern(1, 1).iPow = c.ipow;
    RD::ASFA(1, 1) = 2.5f;
    RD::BSFA(1, 1) = -1.5f;
    for (const Vec3 h : {Vec3{1, 2, 3}, Vec3{2, -1, 1}})
      Check_All_Slots(Args(1, 0, h), std::string(c.group) + " Irf " + std::to_string(c.irf));
  }
}

// A zero occupancy still has its derivative; a negative multiplier negates it; beta codes of
// an atom with N_t below 2 get nothing; nothing is formed when the job refines nothing, in a
// search run or for a phase flagged without refined parameters.
TEST_F(Nuclear_Derivatives, ZeroOccupancySignsAndConditions) {
  Two_Atoms("P 21 21 21");
  const auto args = Args(1, 0, {1, 2, 3});
  Atom(2).Slots.Value[4] = 0.0f;
  Refine_Atom_Slot(2, 5, 1);
  Refine_Atom_Slot(2, 1, 2, -1.0f);
  Refine_Atom_Slot(1, 13, 3);
  Atom(1).N_t = 0;
  Clear_Deriv();
  F2(args);
  const float d1 = RD::DERIV(1), d2 = RD::DERIV(2), d3 = RD::DERIV(3);
  const double d_occ = Central_Difference([&] { return F2(args); }, Atom(2).Slots.Value[4], 1e-2f);
  EXPECT_NEAR(d1, d_occ, 1e-3 * std::abs(d_occ));
  EXPECT_NE(d1, 0.0f);
  const double d_x = Central_Difference([&] { return F2(args); }, Atom(2).Slots.Value[0], 1e-3f);
  EXPECT_NEAR(d2, -d_x, 2e-3 * std::abs(d_x));
  EXPECT_EQ(d3, 0.0f);

  const auto none = [&] {
    Clear_Deriv();
    F2(args);
    return RD::DERIV(1) == 0.0f && RD::DERIV(2) == 0.0f;
  };
  Job.Cry = 2;
  EXPECT_TRUE(none());
  Job.Cry = -1;
  EXPECT_FALSE(none());
  Phase(1).Unrefined_Phase = true;
  EXPECT_TRUE(none());
  Phase(1).Unrefined_Phase = false;
  Job.N_Refined_Par = 0;
  EXPECT_TRUE(none());
}

}  // namespace

}  // namespace nuclear_derivative_test
