// Syntax check of Hermann-Mauguin positions, displacement-parameter constraints and the product of
// operator texts.
#include "symmetry/QZTV_Symmetry_Settings.h"

#include <gtest/gtest.h>

#include <vector>

namespace settings_syntax_test {

using namespace QZTV_Symmetry;

namespace {

HM_Symbol_Grid grid(std::string_view r1, std::string_view r2 = "", std::string_view r3 = "") {
  HM_Symbol_Grid g{};
  const std::string_view rows[3] = {r1, r2, r3};
  for (int p = 0; p < 3; ++p)
    for (int j = 0; j < 4; ++j) g[p][j] = j < int(rows[p].size()) ? rows[p][j] : ' ';
  return g;
}

const std::string CR(1, char(13));

}  // namespace

TEST(HMSymbolSyntax, MessagesInOrderOfChecks) {
  struct Case {
    HM_Symbol_Grid g;
    std::string message;  // empty: no error
  };
  const Case cases[] = {
      {grid("21/C"), ""},
      {grid("1", "21/C", "1"), ""},
      {grid("4", "3", "2"), ""},
      {grid("-5"), ""},
      {grid("63"), ""},
      {grid("MA"), " There is more than one plane within the same symmetry direction"},
      {grid("M/A"), " There is more than one plane within the same symmetry direction"},
      {grid("2M"), " A rotation axis cannot be immediately followed by a plane" + CR + " within the same symmetry direction"},
      {grid("M2"), " A mirror plane cannot be immediately followed by a rotation axis" + CR +
                       " within the same symmetry direction"},
      {grid("5"), " The fivefold axis is not allowed"},
      {grid("E"), " The symbol: E is not allowed"},
      {grid("1", "p"), " The symbol: p is not allowed"},
      {grid("12"), " Screw axis: 1 2 not allowed"},
      {grid("2", "36"), " Screw axis: 3 6 not allowed"},
      {grid("MM"), " The symbol: M has been repeated within the same symmetry direction"},
      {grid("2/M/"), " The symbol: / has been repeated within the same symmetry direction"},
  };
  for (const Case& c : cases) {
    Set_Symmetry_Error("left over");
    Check_HM_Symbol_Syntax(c.g);
    EXPECT_EQ(Symmetry_Error, !c.message.empty()) << c.message;
    EXPECT_EQ(Symmetry_Error_Message, c.message);
  }
}

TEST(HMSymbolSyntax, CharacterTests) {
  EXPECT_TRUE(Is_Rotation_Order_Digit("1"));
  EXPECT_TRUE(Is_Rotation_Order_Digit("6 "));
  EXPECT_FALSE(Is_Rotation_Order_Digit("7"));
  EXPECT_FALSE(Is_Rotation_Order_Digit("12"));
  EXPECT_TRUE(Is_Plane_Letter("N"));
  EXPECT_FALSE(Is_Plane_Letter("m"));
  EXPECT_TRUE(Is_Digit_Text("0"));
  EXPECT_TRUE(Is_Digit_Text("345"));
  EXPECT_TRUE(Is_Digit_Text(""));
  EXPECT_FALSE(Is_Digit_Text("a"));
  EXPECT_TRUE(Is_Coordinate_Letter("Y"));
  EXPECT_FALSE(Is_Coordinate_Letter("w"));
}

// The cases of the edge list, with the exact codes and multipliers they give.
TEST(DisplacementConstraints, ExactCodes) {
  struct Case {
    const char* op;
    std::array<int, 6> codes;
    std::array<float, 6> multipliers;
  };
  const Case cases[] = {
      {"x,y,z", {1, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 1, 1}},
      {"-x,-y,-z", {1, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 1, 1}},
      {"-x,-y,z", {1, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 0, 0}},
      {"x,-y,-z", {1, 2, 3, 4, 5, 6}, {1, 1, 1, 0, 0, 1}},
      {"x,y,-z", {1, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 0, 0}},
      {"z,x,y", {1, 1, 1, 4, 4, 5}, {1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    std::array<int, 6> codes{};
    std::array<float, 6> multipliers{};
    B_Factor_Symmetry_Constraints_Text(c.op, codes, multipliers);
    EXPECT_FALSE(Symmetry_Error) << c.op;
    EXPECT_EQ(codes, c.codes) << c.op;
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(multipliers[i], c.multipliers[i]) << c.op << " " << i;
  }
}

// Site symmetries against the relations that the International Tables list for them: every tensor
// that the returned relations allow obeys the listed equations, and it has as many free
// parameters as the Tables give.
TEST(DisplacementConstraints, MatchTablesOfSiteSymmetry) {
  using Equation = std::array<float, 6>;  // sum of c_i B_i = 0, order B11 B22 B33 B12 B13 B23
  struct Case {
    const char* op;
    int free;
    std::vector<Equation> equations;
  };
  const Case cases[] = {
      {"-x,-y,z", 4, {{0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1}}},                               // 2 || z
      {"-y,x,z", 2, {{1, -1, 0, 0, 0, 0}, {0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1}}},  // 4 || z
      {"y,-x,-z", 2, {{1, -1, 0, 0, 0, 0}, {0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1}}},  // -4 || z
      {"-y,x-y,z", 2, {{1, -1, 0, 0, 0, 0}, {1, 0, 0, -2, 0, 0}, {0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1}}},  // 3 || z, hexagonal axes
      {"x-y,x,z", 2, {{1, -1, 0, 0, 0, 0}, {1, 0, 0, -2, 0, 0}, {0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1}}},   // 6 || z
      {"z,x,y", 2, {{1, -1, 0, 0, 0, 0}, {1, 0, -1, 0, 0, 0}, {0, 0, 0, 1, -1, 0}, {0, 0, 0, 1, 0, -1}}},   // 3 || [111]
      {"y,x,-z", 4, {{1, -1, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 1}}},                                // 2 || [110]: B13 = -B23
  };
  for (const Case& c : cases) {
    std::array<int, 6> codes{};
    std::array<float, 6> multipliers{};
    B_Factor_Symmetry_Constraints_Text(c.op, codes, multipliers);
    ASSERT_FALSE(Symmetry_Error) << c.op << Symmetry_Error_Message;
    // Follow each component to the free one it is a multiple of.
    std::array<int, 6> root{};
    std::array<float, 6> factor{};
    for (int i = 0; i < 6; ++i) {
      int k = i;
      float f = 1.0f;
      for (int step = 0; step < 6 && codes[k] - 1 != k; ++step) {
        f *= multipliers[k];
        k = codes[k] - 1;
      }
      ASSERT_EQ(codes[k] - 1, k) << c.op;
      root[i] = k;
      factor[i] = f * multipliers[k];
    }
    int free = 0;
    for (int r = 0; r < 6; ++r) {
      if (!(codes[r] - 1 == r && multipliers[r] == 1.0f)) continue;
      ++free;
      std::array<float, 6> b{};
      for (int i = 0; i < 6; ++i)
        if (root[i] == r) b[i] = factor[i];
      for (const Equation& e : c.equations) {
        float sum = 0.0f;
        for (int i = 0; i < 6; ++i) sum += e[i] * b[i];
        EXPECT_NEAR(sum, 0.0f, 1e-6f) << c.op << " free component " << r + 1;
      }
    }
    EXPECT_EQ(free, c.free) << c.op;
  }
}

TEST(SymopTextProduct, ReducesUnlessAsked) {
  EXPECT_EQ(Symop_Text_Product("x,y,z+1/2", "x,y,z+1/2"), "x,y,z");
  EXPECT_EQ(Symop_Text_Product("x,y,z+1/2", "x,y,z+1/2", false), "x,y,z+1");
  EXPECT_EQ(Symop_Text_Product("-y,x,z", "x+1/2,y,z"), "-y,x+1/2,z");
  EXPECT_EQ(Symop_Text_Product("x,y,z", "-x,-y,-z+1/4"), "-x,-y,-z+1/4");
  // A faulty first text stays reported although the second one reads cleanly.
  Symop_Text_Product("x,y,q", "x,y,z");
  EXPECT_TRUE(Symmetry_Error);
}

// Every point operation of the cubic and hexagonal tables, proper and improper: the relations
// describe exactly the tensors with R B R^T = B.  The number of free components is the dimension
// of that space, (1/n) sum over the powers R^k of (tr(R^k)^2 + tr(R^2k)) / 2 for R of order n.
TEST(DisplacementConstraints, EveryTabulatedOperationGivesItsInvariantTensors) {
  auto product = [](const Mat3I& a, const Mat3I& b) {
    Mat3I c{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) c[i][j] += a[i][k] * b[k][j];
    return c;
  };
  auto trace = [](const Mat3I& a) { return a[0][0] + a[1][1] + a[2][2]; };
  const Mat3I unit{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  constexpr int pair[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
  for (int sign : {1, -1})
    for (std::size_t index = 0; index < Rotation_Matrices.size(); ++index) {
      Mat3I r = Rotation_Matrices[index];
      for (auto& row : r)
        for (int& e : row) e *= sign;
      int order = 1, sum = 0;
      for (Mat3I power = r;; power = product(power, r), ++order) {
        sum += (trace(power) * trace(power) + trace(product(power, power))) / 2;
        if (power == unit) break;
      }
      const int dimension = sum / order;

      std::array<int, 6> codes{};
      std::array<float, 6> multipliers{};
      B_Factor_Symmetry_Constraints(r, codes, multipliers);
      const std::string which = std::to_string(sign * int(index + 1));
      ASSERT_FALSE(Symmetry_Error) << which << Symmetry_Error_Message;
      int free = 0;
      for (int f = 0; f < 6; ++f) {
        if (!(codes[f] == f + 1 && multipliers[f] == 1.0f)) continue;
        ++free;
        // The tensor with this free component 1 and every other free one 0.
        std::array<float, 6> b{};
        for (int i = 0; i < 6; ++i) {
          int k = i;
          float factor = 1.0f;
          for (int step = 0; step < 6 && codes[k] - 1 != k; ++step) {
            factor *= multipliers[k];
            k = codes[k] - 1;
          }
          if (k == f) b[i] = factor * multipliers[k];
        }
        float t[3][3]{};
        for (int c = 0; c < 6; ++c) t[pair[c][0]][pair[c][1]] = t[pair[c][1]][pair[c][0]] = b[c];
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) {
            float v = 0.0f;
            for (int k = 0; k < 3; ++k)
              for (int l = 0; l < 3; ++l) v += float(r[i][k]) * t[k][l] * float(r[j][l]);
            EXPECT_NEAR(v, t[i][j], 1e-5f) << which << " free " << f + 1;
          }
      }
      EXPECT_EQ(free, dimension) << which;
    }
}

}  // namespace settings_syntax_test
