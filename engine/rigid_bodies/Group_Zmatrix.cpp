// A group molecule in Cartesian coordinates turned into a Z-matrix: the references of every
// atom from the bonds (distances between Dmin and Dmax), then distances, bond angles and
// torsion angles against them, with the molecule re-oriented on its first three atoms.
#include "engine/rigid_bodies/Rigid_Bodies.h"
#include "engine/rigid_bodies/Rigid_Body_Math.h"

#include "crystal/QZTV_Geometry.h"
#include "numerics/QZTV_Math_3D.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace Rigid_Bodies {

using namespace rb_math;

bool Rigid_Body_Error_Flag = false;
std::string Rigid_Body_Error_Message;

namespace {

void Set_Error(std::string_view message) {
  Rigid_Body_Error_Flag = true;
  Rigid_Body_Error_Message = std::string(message.substr(0, std::min<std::size_t>(message.size(), 132)));
}

}  // namespace

void Group_Connectivity(Group_Molecule_Type& mol, std::optional<float> Dmin, std::optional<float> Dmax) {
  const float dmin = Dmin.value_or(0.6f), dmax = Dmax.value_or(3.0f);
  const int n = std::min<int>(mol.N_Atoms, int(mol.Coor.size()));
  if (n <= 0) return;
  const std::size_t un = std::size_t(n);
  // D(i, j): the distance of a bonded pair; P(i, j): its lower atom number, in both places.
  std::vector<float> dist(un * un, 0.0f);
  std::vector<int> pair(un * un, 0);
  auto D = [&](int i, int j) -> float& { return dist[std::size_t(i - 1) * un + std::size_t(j - 1)]; };
  auto P = [&](int i, int j) -> int& { return pair[std::size_t(i - 1) * un + std::size_t(j - 1)]; };
  auto is_h = [&](int i) { return QZTV_Strings::Strip(mol.Atom_Label[std::size_t(i - 1)]) == "H"; };
  for (int i = 1; i <= n; ++i)
    for (int j = i + 1; j <= n; ++j) {
      const float d = QZTV_Geometry::Cartesian_Distance(mol.Coor[std::size_t(i - 1)], mol.Coor[std::size_t(j - 1)]);
      if (d < dmin || d > dmax || (is_h(i) && is_h(j))) continue;
      D(i, j) = D(j, i) = d;
      P(i, j) = P(j, i) = i;
    }
  // The smallest entry of row `row` (columns below j) that is positive and not excluded.
  auto smallest = [&](int row, int j, std::initializer_list<int> excluded) {
    int best = 0;
    for (int k = 1; k < j; ++k) {
      const int v = P(row, k);
      bool skip = v <= 0;
      for (int x : excluded) skip = skip || v == x;
      if (!skip && (best == 0 || v < best)) best = v;
    }
    return best;
  };
  auto lowest = [&](int j, std::initializer_list<int> excluded) {
    for (int k = 1; k < j; ++k) {
      bool skip = false;
      for (int x : excluded) skip = skip || k == x;
      if (!skip) return k;
    }
    return 0;
  };
  std::vector<std::array<int, 3>> refs(un, std::array<int, 3>{});
  for (int j = 2; j <= n; ++j) {
    int n1 = 0;
    for (int k = 1; k < j; ++k)
      if (D(j, k) > 0.0f && (n1 == 0 || D(j, k) < D(j, n1))) n1 = k;
    if (n1 == 0) n1 = 1;
    int n2 = 0, n3 = 0;
    if (j >= 3) {
      n2 = smallest(n1, j, {n1});
      if (n2 == 0) n2 = smallest(j, j, {n1});
      if (n2 == 0) n2 = lowest(j, {n1});
    }
    if (j >= 4) {
      n3 = smallest(n2, j, {n1, n2});
      if (n3 == 0) n3 = smallest(n1, j, {n1, n2});
      if (n3 == 0) n3 = smallest(j, j, {n1, n2});
      if (n3 == 0) n3 = lowest(j, {n1, n2});
    }
    refs[std::size_t(j - 1)] = {n1, n2, n3};
  }
  for (int i = 1; i <= n; ++i) {
    const auto& r = refs[std::size_t(i - 1)];
    mol.Conn[std::size_t(i - 1)] = r;
    const int needed = std::min(i - 1, 3);
    bool zero = false;
    for (int k = 0; k < needed; ++k) zero = zero || r[std::size_t(k)] == 0;
    if (zero) Set_Error("Error in Connectivity: Some Index are zeros");
  }
}

void Group_Cartesian_to_Zmatrix(Group_Molecule_Type& mol, const Cell_Type& cell, std::optional<float> Dmin,
                                std::optional<float> Dmax) {
  const int n = std::min<int>(mol.N_Atoms, int(mol.Coor.size()));
  // The frame of the result needs three atoms.
  if (n < 3) {
    Set_Error("Error in Cartesian_to_Zmatrix: You need at least three atoms");
    return;
  }
  if (!mol.Connected) {
    Group_Connectivity(mol, Dmin, Dmax);
    if (Rigid_Body_Error_Flag) {
      Set_Error("Error in Cartesian_to_Zmatrix: the connectivity is wrong");
      return;
    }
    mol.Connected = true;
  }
  auto x = [&](int i) -> const Vec3& { return mol.Coor[std::size_t(i - 1)]; };
  // Atoms from the fourth on need three references within the molecule.
  for (int k = 4; k <= n; ++k) {
    const auto& c = mol.Conn[std::size_t(k - 1)];
    for (int r : c)
      if (r < 1 || r > n) {
        Set_Error("Error in Cartesian_to_Zmatrix: the connectivity is wrong for atom: " +
                  QZTV_Strings::Padded(mol.Atom_Label[std::size_t(k - 1)], 6));
        return;
      }
  }
  Group_Molecule_Type W = mol;
  auto angle = [](const Vec3& u, const Vec3& v) {
    return QZTV_Math_General::Acosd_sp(Dot(u, v) / (Norm(u) * Norm(v)));
  };
  W.Coor[0] = {0.0f, 0.0f, 0.0f};
  W.Conn[0] = {0, 0, 0};
  W.Conn[1] = {1, 0, 0};
  W.Coor[1] = {Norm(Sub(x(2), x(1))), 0.0f, 0.0f};
  if (mol.Conn[2][0] == 1) {
    W.Conn[2] = {1, 2, 0};
    W.Coor[2] = {Norm(Sub(x(3), x(1))), angle(Sub(x(3), x(1)), Sub(x(2), x(1))), 0.0f};
  } else {
    W.Conn[2] = {2, 1, 0};
    W.Coor[2] = {Norm(Sub(x(3), x(2))), angle(Sub(x(3), x(2)), Sub(x(1), x(2))), 0.0f};
  }
  const Vec3 r21 = Sub(x(2), x(1));
  const float l21 = Norm(r21);
  const Vec3 e1{r21[0] / l21, r21[1] / l21, r21[2] / l21};
  const Vec3 nrm = QZTV_Math_3D::Cross_Product(e1, Sub(x(3), x(1)));
  const float ln = Norm(nrm);
  const Vec3 e3{nrm[0] / ln, nrm[1] / ln, nrm[2] / ln};
  const Vec3 e2 = QZTV_Math_3D::Cross_Product(e3, e1);
  Mat3 F{};
  for (int i = 0; i < 3; ++i) {
    F[i][0] = e1[std::size_t(i)];
    F[i][1] = e2[std::size_t(i)];
    F[i][2] = e3[std::size_t(i)];
  }
  W.Euler_Mat = Mat_Mul(mol.Euler_Mat, F);
  // A product that is no rotation (a record never placed) leaves Orient as it was; the
  // geometry module's error says so.
  QZTV_Geometry::Get_PhiTheChi(W.Euler_Mat, W.Orient[0], W.Orient[1], W.Orient[2], "D");
  W.Placed = true;
  // The new origin is atom 1: its offset, turned into the crystal frame by the old orientation.
  W.Centre = Add(mol.Centre, Mat_Vec(cell.Orth_Cr_cel, Mat_Vec(mol.Euler_Mat, x(1))));
  for (int k = 4; k <= n; ++k) {
    const auto [a, b, c] = mol.Conn[std::size_t(k - 1)];
    const Vec3 u = Sub(x(k), x(a));
    float torsion = QZTV_Geometry::Torsion_Angle(x(k), x(a), x(b), x(c));
    if (std::fabs(torsion + 180.0f) <= 0.001f) torsion = 180.0f;
    W.Coor[std::size_t(k - 1)] = {Norm(u), angle(u, Sub(x(b), x(a))), torsion};
  }
  W.Coordinates_Type = "Z";
  mol = std::move(W);
}

}  // namespace Rigid_Bodies
