// The T and L eigen report against eigenvalues known in advance, and the offset derivatives of a
// group member against central differences of the Euler matrix worked in double precision.
#include "engine/rigid_bodies/tests/test_support.h"

#include <cmath>
#include <cstdio>

namespace tls_eigen_test {

namespace rb_test {
using namespace ::rb_test;  // the shared helpers of test_support.h
namespace {

using namespace Rigid_Bodies;

const std::string Title = "    Eigen Value ---->    Eigen vector(Orth. syst.)";

// An isotropic T (0.01) and L (0.0001 square radians): three equal eigenvalues (1 and 0.3283
// square degrees) with orthonormal vectors, whichever the diagonalisation picks.
TEST_F(Rigid_Test, EigenReportOfIsotropicTensors) {
  Write_TLS_Eigen("C", {0.01f, 0.01f, 0.01f, 0, 0, 0}, {1e-4f, 1e-4f, 1e-4f, 0, 0, 0}, 3, 7, 8, 1, 2);
  const Lines out = Out_Lines();
  ASSERT_EQ(out.size(), 10u);
  EXPECT_EQ(out[0], " => Diagonalization of T-tensor(100xAngstroms**2) of RBG no. 3(C )");
  EXPECT_EQ(out[1], Title);
  EXPECT_EQ(out[5], " => Diagonalization of L-tensor(degrees**2) of RBG no. 3(C )");
  EXPECT_EQ(out[6], Title);
  for (int block : {2, 7}) {
    std::array<Vec3, 3> v{};
    for (int row = 0; row < 3; ++row) {
      const std::string& line = out[std::size_t(block + row)];
      EXPECT_EQ(line.substr(0, 20), block == 2 ? "       1.0000   ----" : "       0.3283   ----") << line;
      float value = 0;
      Vec3& x = v[std::size_t(row)];
      ASSERT_EQ(std::sscanf(line.c_str(), "%f ---- %f %f %f", &value, &x[0], &x[1], &x[2]), 4) << line;
    }
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        const Vec3& a = v[std::size_t(i)];
        const Vec3& b = v[std::size_t(j)];
        EXPECT_NEAR(a[0] * b[0] + a[1] * b[1] + a[2] * b[2], i == j ? 1.0f : 0.0f, 2e-5f) << i << j;
      }
  }
  EXPECT_EQ(Sum_Lines(), Lines{});  // not the last cycle
  // In the last cycle the same block goes to the summary, after its own heading; a group
  // number above 99 does not fit its field.
  Write_TLS_Eigen("C", {0.01f, 0.01f, 0.01f, 0, 0, 0}, {1e-4f, 1e-4f, 1e-4f, 0, 0, 0}, 100, 7, 8, 2, 2);
  Lines sum = {"", " => TL-tensors of RBG defined for the refined phase(s) below:", ""};
  for (std::string line : out) {
    const std::size_t at = line.find("no. 3(");
    if (at != std::string::npos) line.replace(at, 6, "no.**(");
    sum.push_back(line);
  }
  sum.push_back(" ");
  EXPECT_EQ(Sum_Lines(), sum);
}

// T11 = T22 = 0.02, T12 = 0.01, T33 = 0.015: eigenvalues 3, 1.5 and 1 (x 100) with the
// vectors (1, 1, 0)/sqrt 2, (0, 0, 1) and (1, -1, 0)/sqrt 2, up to sign and order.
TEST_F(Rigid_Test, EigenReportOfARotatedTensor) {
  Write_TLS_Eigen("T", {0.02f, 0.02f, 0.015f, 0.01f, 0, 0}, {0, 0, 0, 0, 0, 0}, 1, 7, 8, 1, 1);
  const Lines out = Out_Lines();
  ASSERT_EQ(out.size(), 10u);
  struct Axis {
    float value;
    Vec3 vector;
  };
  const float s = 1.0f / std::sqrt(2.0f);
  const std::vector<Axis> axes = {{3.0f, {s, s, 0}}, {1.5f, {0, 0, 1}}, {1.0f, {s, -s, 0}}};
  std::vector<bool> seen(3, false);
  for (int row = 2; row <= 4; ++row) {
    const std::string& line = out[std::size_t(row)];
    EXPECT_EQ(line.substr(13, 7), "   ----") << line;
    float value = 0, x = 0, y = 0, z = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%f ---- %f %f %f", &value, &x, &y, &z), 4) << line;
    for (std::size_t k = 0; k < axes.size(); ++k) {
      if (std::fabs(value - axes[k].value) > 1e-4f) continue;
      seen[k] = true;
      const float sign = (x * axes[k].vector[0] + y * axes[k].vector[1] + z * axes[k].vector[2]) < 0 ? -1.0f : 1.0f;
      Expect_Near({x, y, z}, {sign * axes[k].vector[0], sign * axes[k].vector[1], sign * axes[k].vector[2]}, 1e-5f, line);
    }
  }
  EXPECT_EQ(seen, std::vector<bool>(3, true));
}

// D against central differences: columns 1-3 by Theta, Phi, Chi; 4-6 by the member's internal
// coordinates read as its KIND says (spherical, Cartesian, cylindrical).
TEST_F(Rigid_Test, GroupAtomJacobianAgainstCentralDifferences) {
  const double theta = 0.7, phi = -0.4, chi = 1.1;
  Put("C1", "C", {0, 0, 0, 1, 1, 1.0f, float(theta), float(phi)}, {0, 0, 0, 0.1f, 0.2f, 0.3f, float(chi)}, 1);
  const int sph = Put("C2", "C", {0, 0, 0, 1, 1}, {1.3f, 0.9f, 0.4f}, 0);
  const int cart = Put("C3", "C", {0, 0, 0, 1, 1}, {0.5f, -1.2f, 0.8f}, 1);
  const int cyl = Put("C4", "C", {0, 0, 0, 1, 1}, {1.1f, 2.0f, -0.6f}, 2);
  Full();
  using M = std::array<std::array<double, 3>, 3>;
  auto mul = [](const M& a, const M& b) {
    M r{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return r;
  };
  auto rz = [](double a) { return M{{{std::cos(a), -std::sin(a), 0}, {std::sin(a), std::cos(a), 0}, {0, 0, 1}}}; };
  auto ry = [](double a) { return M{{{std::cos(a), 0, std::sin(a)}, {0, 1, 0}, {-std::sin(a), 0, std::cos(a)}}}; };
  // The offset of a member as a function of the group's angles and its own three coordinates.
  auto offset = [&](int kind, const std::array<double, 6>& p) {
    std::array<double, 3> u{};
    if (kind == 0) u = {p[3] * std::sin(p[4]) * std::cos(p[5]), p[3] * std::sin(p[4]) * std::sin(p[5]), p[3] * std::cos(p[4])};
    if (kind == 1) u = {p[3], p[4], p[5]};
    if (kind == 2) u = {p[3] * std::cos(p[4]), p[3] * std::sin(p[4]), p[5]};
    const M e = mul(mul(rz(p[1]), ry(p[0])), rz(p[2]));
    std::array<double, 3> r{};
    for (int i = 0; i < 3; ++i) r[std::size_t(i)] = e[i][0] * u[0] + e[i][1] * u[1] + e[i][2] * u[2];
    return r;
  };
  for (const auto& [a, kind] : std::vector<std::pair<int, int>>{{sph, 0}, {cart, 1}, {cyl, 2}}) {
    std::array<std::array<float, 6>, 3> D{};
    Group_Atom_Jacobian(1, a, D);
    const std::array<double, 6> p{theta, phi, chi, Slot(a, 9), Slot(a, 10), Slot(a, 11)};
    for (int j = 0; j < 6; ++j) {
      const double h = 1e-6;
      std::array<double, 6> plus = p, minus = p;
      plus[std::size_t(j)] += h;
      minus[std::size_t(j)] -= h;
      const auto fp = offset(kind, plus), fm = offset(kind, minus);
      for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(D[std::size_t(i)][std::size_t(j)], (fp[std::size_t(i)] - fm[std::size_t(i)]) / (2 * h), 2e-5)
            << "KIND " << kind << " row " << i << " column " << j;
    }
  }
}

}  // namespace
}  // namespace rb_test

}  // namespace tls_eigen_test
