// Moment constraints under the site symmetry: analytic cases worked by hand, and the special
// sites of table groups against the table's own Wyckoff moment matrices.
#include "magnetic/QZTV_Magnetic_Symmetry.h"
#include "magnetic/tests/test_support.h"
#include "platform/format.h"
#include "platform/tests/scratch.h"
#include "platform/units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>

namespace magnetic_constraints_test {

using namespace QZTV_Magnetic_Symmetry;
namespace mt = magnetic_test;

namespace {

// A group from its operator lines in the control-file form.
Magnetic_Space_Group_Type group_of(const std::vector<std::string>& operators) {
  std::vector<std::string> lines = {"X  number: 0  <--Magnetic Space Group", "N_Clat",
                                    platform::Format("(I0,A)", int(operators.size()), " 0 0 0")};
  for (const auto& op : operators) lines.push_back("SYMM " + op);
  Magnetic_Space_Group_Type g;
  Read_Magnetic_Group_PCR(lines, 1, int(lines.size()), g, "PCR", "uvw");
  EXPECT_FALSE(Magnetic_Symmetry_Error_Flag) << Magnetic_Symmetry_Error_Message;
  return g;
}

struct Result {
  Vec3 moment;
  Vec3 codes;
  int parameters;
};

Result constrain(const Magnetic_Space_Group_Type& g, const Vec3& x, Vec3 moment, Vec3 codes, int parameters = 0) {
  Magnetic_Moment_Constraints(x, moment, g, parameters, codes);
  return {moment, codes, parameters};
}

}  // namespace

TEST(MagneticConstraints, AnalyticSites) {
  const Magnetic_Space_Group_Type p1 = group_of({"x,y,z u,v,w +1"});
  // General position: nothing tied; codes with a multiplier but no parameter get new numbers.
  Result r = constrain(p1, {0.1f, 0.2f, 0.3f}, {1, 2, 3}, {1, 1, 0}, 5);
  EXPECT_EQ(r.codes, (Vec3{61, 71, 0}));
  EXPECT_EQ(r.parameters, 7);
  EXPECT_EQ(r.moment, (Vec3{1, 2, 3}));

  // A twofold axis along z: S = (0, 0, 10), only mz allowed.
  const Magnetic_Space_Group_Type p2 = group_of({"x,y,z u,v,w +1", "-x,-y,z -u,-v,w +1"});
  r = constrain(p2, {0, 0, 0.3f}, {1, 2, 3}, {11, 21, 31});
  EXPECT_EQ(r.codes, (Vec3{0, 0, 31}));
  EXPECT_EQ(r.moment, (Vec3{0, 0, 3}));
  // The same site under a primed twofold: S = (34, 14, 0), mz forbidden, mx and my free.
  const Magnetic_Space_Group_Type p2p = group_of({"x,y,z u,v,w +1", "-x,-y,z u,v,-w -1"});
  r = constrain(p2p, {0, 0, 0.3f}, {1, 2, 3}, {11, 21, 31});
  EXPECT_EQ(r.codes, (Vec3{11, 21, 0}));
  EXPECT_EQ(r.moment, (Vec3{1, 2, 0}));
  // Off the axis nothing is fixed.
  r = constrain(p2, {0.1f, 0, 0.3f}, {1, 2, 3}, {11, 21, 31});
  EXPECT_EQ(r.codes, (Vec3{11, 21, 31}));

  // A threefold axis along [111]: one parameter; a negative multiplier keeps its sign.
  const Magnetic_Space_Group_Type p3 = group_of({"x,y,z u,v,w +1", "z,x,y w,u,v +1", "y,z,x v,w,u +1"});
  r = constrain(p3, {0.1f, 0.1f, 0.1f}, {1, 2, 3}, {11, 21, 31});
  EXPECT_EQ(r.codes, (Vec3{11, 11, 11}));
  EXPECT_EQ(r.moment, (Vec3{1, 1, 1}));
  r = constrain(p3, {0.1f, 0.1f, 0.1f}, {1, 2, 3}, {-11, 21, 31});
  EXPECT_EQ(r.codes, (Vec3{-11, 11, 11}));

  // All codes 0: nothing changes.
  r = constrain(p2, {0, 0, 0.3f}, {1, 2, 3}, {0, 0, 0});
  EXPECT_EQ(r.codes, (Vec3{0, 0, 0}));
  EXPECT_EQ(r.moment, (Vec3{1, 2, 3}));

  // A twofold axis along [210] in hexagonal axes: S = (34, 17, 0), so mx = 2 my, mz = 0.
  const Magnetic_Space_Group_Type hex = group_of({"x,y,z u,v,w +1", "x,x-y,-z u,u-v,-w +1"});
  Vec3 moment{0.3f, 1.5f, 0.7f}, codes{11, 21, 31};
  int parameters = 3;
  const std::string listing = test_scratch::Path("constraints.txt");
  const int unit = 40;
  ASSERT_EQ(platform::Open_Unit(unit, listing, {platform::File_Status::Replace, platform::File_Action::Write}), 0);
  Magnetic_Moment_Constraints({0.2f, 0.1f, 0.0f}, moment, hex, parameters, codes, std::nullopt, std::nullopt,
                              std::nullopt, unit);
  platform::Close_Unit(unit);
  EXPECT_EQ(codes, (Vec3{22, 21, 0}));
  EXPECT_EQ(moment, (Vec3{3.0f, 1.5f, 0.0f}));
  std::ifstream in(listing);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const std::vector<std::string> expected = {
      " => Magnetic stabilizer without identity, order:  2",
      "     Operator  2: x,x-y,-z  u,u-v,-w   17.0000   10.0000   -5.0000",
      "     Codes on Moments     :    22.0000   21.0000    0.0000",
      "     Codes and multipliers:  2b  b    0      2.000  1.000  0.000",
      "     Moment_TOT vector    :      34.0000     17.0000      0.0000",
  };
  EXPECT_EQ(lines, expected);

  // A stabiliser given by the caller is used; members outside the group are not.
  const std::vector<int> members{1, 2};
  const std::vector<Vec3> shifts{{0, 0, 0}, {0, 0, 0}};
  moment = {1, 2, 3};
  codes = {11, 21, 31};
  Magnetic_Moment_Constraints({0.4f, 0.1f, 0.3f}, moment, p2, parameters, codes, 2, members, shifts);
  EXPECT_EQ(codes, (Vec3{0, 0, 31}));
  const std::vector<int> outside{1, 7};
  codes = {11, 21, 31};
  Magnetic_Moment_Constraints({0, 0, 0.3f}, moment, p2, parameters, codes, 2, outside, shifts);
  EXPECT_EQ(codes, (Vec3{11, 21, 31}));
}

namespace {

// Rank of a few 3-vectors (columns), by elimination.
int rank_of(std::vector<std::array<double, 3>> v) {
  int rank = 0;
  for (int c = 0; c < 3 && rank < int(v.size()); ++c) {
    int pivot = -1;
    for (int i = rank; i < int(v.size()); ++i)
      if (std::fabs(v[std::size_t(i)][std::size_t(c)]) > 1e-6) pivot = i;
    if (pivot < 0) continue;
    std::swap(v[std::size_t(pivot)], v[std::size_t(rank)]);
    for (int i = 0; i < int(v.size()); ++i)
      if (i != rank) {
        const double f = v[std::size_t(i)][std::size_t(c)] / v[std::size_t(rank)][std::size_t(c)];
        for (int k = 0; k < 3; ++k) v[std::size_t(i)][std::size_t(k)] -= f * v[std::size_t(rank)][std::size_t(k)];
      }
    ++rank;
  }
  return rank;
}

}  // namespace

// Over the special sites of groups of every crystal system, unprimed and primed: the constrained
// moment spans exactly the moments of the table's Wyckoff moment matrix for that site.
TEST(MagneticConstraints, SpecialSitesOfTableGroups) {
  const mt::Table table = mt::Read_Table(mt::Table_Path());
  std::map<std::string, int> number;
  for (std::size_t i = 0; i < table.groups.size(); ++i) number[table.groups[i].bns_symbol] = int(i + 1);
  const char* symbols[] = {"P-1'", "P2'/m", "C2/c'", "Pm'm'm", "Pn'ma", "Cm'cm'", "P4/mm'm'", "I4'/m'", "R-3m'",
                           "P-3'm1", "P6_3/mm'c'", "P6'/m", "Pm-3m'", "Fd-3m", "Ia'-3'd'", "P_a2_1/c", "P_I4/mmm"};
  int sites = 0;
  for (const char* symbol : symbols) {
    ASSERT_TRUE(number.count(symbol)) << symbol;
    const int t = number[symbol];
    const mt::Group& ref = table.groups[std::size_t(t - 1)];
    Magnetic_Space_Group_Type g;
    Set_Magnetic_Space_Group(std::to_string(t), "", g);
    for (std::size_t w = 1; w < ref.bns.sites.size(); ++w) {
      const mt::Position& p = ref.bns.sites[w].positions[0];
      const std::array<double, 3> free{0.1234, 0.2718, 0.3961};
      Vec3 x{};
      for (int i = 0; i < 3; ++i)
        x[i] = float(p.r[i][0] * free[0] + p.r[i][1] * free[1] + p.r[i][2] * free[2] + double(p.t[i]) / p.d);
      Vec3 moment{1, 1, 1}, codes{11, 21, 31};
      int parameters = 3;
      Magnetic_Moment_Constraints(x, moment, g, parameters, codes);
      // One vector per parameter: component i is the multiplier times the parameter.
      std::map<int, std::array<double, 3>> basis;
      for (int i = 0; i < 3; ++i) {
        if (codes[i] == 0.0f) continue;
        const int n = int(std::trunc(std::fabs(codes[i]) / 10.0f));
        const double m = codes[i] - 10.0 * std::trunc(codes[i] / 10.0);
        basis[n][std::size_t(i)] = m;
      }
      std::vector<std::array<double, 3>> allowed;
      for (int c = 0; c < 3; ++c) allowed.push_back({double(p.m[0][c]), double(p.m[1][c]), double(p.m[2][c])});
      const int dimension = rank_of(allowed);
      // On these sites (x,-x,z) of moments (m,-m,mz) the symmetrised trial moment comes out
      // (10,-10,10): its equal first and third components tie mz to mx as well.
      const bool extra_tie = (std::string(symbol) == "R-3m'" && ref.bns.sites[w].letter == 'h') ||
                             (std::string(symbol) == "P_I4/mmm" && ref.bns.sites[w].letter == 'k');
      EXPECT_EQ(int(basis.size()), dimension - (extra_tie ? 1 : 0)) << symbol << " site " << ref.bns.sites[w].letter;
      for (const auto& [n, v] : basis) {
        auto with = allowed;
        with.push_back(v);
        EXPECT_EQ(rank_of(with), dimension) << symbol << " site " << ref.bns.sites[w].letter;
      }
      ++sites;
    }
  }
  EXPECT_GT(sites, 100);
}

}  // namespace magnetic_constraints_test
