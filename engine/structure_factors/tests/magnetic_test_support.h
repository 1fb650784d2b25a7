// Small magnetic phases for the tests of the magnetic members, and the reference they are
// compared with: M(H) summed directly over every image of every atom, and |M_perp|^2 formed
// in Cartesian axes.
#pragma once

#include "engine/services/Run_IO.h"
#include "engine/state/Atom_Reflection_Table.h"
#include "engine/structure_factors/Magnetic_Structure_Factors.h"
#include "engine/structure_factors/tests/test_support.h"

#include <gtest/gtest.h>

#include <complex>
#include <stdexcept>
#include <string>
#include <vector>

namespace mag_test {

using namespace sf_test;
using CVec = std::array<std::complex<double>, 3>;
using Mat3I = SF::Mat3I;

inline constexpr double P_Mag = 0.269542;

// The magnetic form factor of a row of the searches' atom-reflection table, grown to hold it.
inline float& Table_Magnetic_Factor(int row) {
  auto& rows = Engine_State::Atom_Reflection_Rows;
  if (rows.size() < std::size_t(row)) rows.resize(std::size_t(row), {0.0f, 0.0f});
  return Engine_State::Atom_Reflection_Table(row, 2);
}

// Magnetic form-factor species k of pattern 1: A e^(-a s2) + B e^(-b s2) + C e^(-c s2) + D.
inline void Magnetic_Species(int k, const std::array<float, 7>& c) {
  auto& s = Engine_State::Species_Form_Factors(1);
  for (int i = 0; i < 7; ++i) s.Species_Values[std::size_t(k - 1)][std::size_t(i)] = c[std::size_t(i)];
  s.Species_Count = std::max(s.Species_Count, k);
}
inline double Magnetic_F(int k, double s2) {
  const auto& c = Engine_State::Species_Form_Factors(1).Species_Values[std::size_t(k - 1)];
  return c[0] * std::exp(-c[1] * s2) + c[2] * std::exp(-c[3] * s2) + c[4] * std::exp(-c[5] * s2) + c[6];
}

// Phase n as a magnetic phase: the operators of the symbol, the cell in pattern 1, the
// Cartesian-to-fractional copy, one magnetic-matrix set carrying each moment by the proper
// rotation of its operator (time reversal +1), no propagation vectors.
inline void Magnetic_Phase(int n, const std::string& symbol, int jbt, int nat, const Vec3& lengths = {5.0f, 6.0f, 7.0f},
                           const Vec3& angles = {90.0f, 90.0f, 90.0f}) {
  Phase(n) = Engine_State::Phase_Record{};
  Set_Phase(n, symbol, lengths, angles);
  auto& ph = Phase(n);
  ph.Jbt = jbt;
  ph.Nat = nat;
  ph.MagMat = 1;
  ph.Minus_K_Flag = "N";
  ph.Phase_Orth_Cr = ph.Phase_Cell_Record.Orth_Cr_cel;
  Phase_Pattern(n, 1).Phase_Pattern_Cell = {lengths[0], lengths[1], lengths[2], angles[0], angles[1], angles[2]};
  for (int k = 0; k < ph.Nsym; ++k) ph.Mag_Rot_Index[std::size_t(k)][0] = std::abs(ph.Sym_Rot_Index[std::size_t(k)]);
  SF::Moments_Ready[std::size_t(n - 1)] = 0;
}

// Atom g: position, real and imaginary parts (slots 6..11), magnetic phase, with magnetic
// species 1 (or the one given); a magnetic atom of set 1 for every vector.
inline void Magnetic_Atom(int g, const Vec3& x, const Vec3& R, const Vec3& I, float magph = 0.0f, float biso = 0.0f,
                          float occ = 1.0f, int species = 1) {
  Atom_Spec a;
  a.x = x;
  a.biso = biso;
  a.occ = occ;
  a.n_t = 1;
  Set_Atom(g, a);
  auto& at = Atom(g);
  for (int c = 0; c < 3; ++c) {
    at.Slots.Value[std::size_t(5 + c)] = R[std::size_t(c)];
    at.Slots.Value[std::size_t(8 + c)] = I[std::size_t(c)];
  }
  at.Slots.Value[11] = magph;
  at.Mag = 1;
  at.Vek = 0;
  Engine_State::Atom_Species(g)[0][1] = species;
}

// One image operator: rotation, translation, magnetic matrix and magnetic phase (cycles).
struct Image_Operator {
  Mat3I R{};
  Vec3 t{};
  Mat3I M{};
  double psi = 0.0;
};

// The phase's kept operators with their magnetic matrices of set 1.
inline std::vector<Image_Operator> Kept_Operators(int n) {
  std::vector<Image_Operator> ops;
  const auto& ph = Phase(n);
  for (int k = 1; k <= ph.Nsym; ++k) {
    Image_Operator op;
    SF::Phase_Operator(n, k, op.R, op.t);
    const int code = ph.Mag_Rot_Index[std::size_t(k - 1)][0];
    op.M = SF::Magnetic_Matrix_Table[std::size_t(std::abs(code) - 1)];
    if (code < 0)
      for (auto& row : op.M)
        for (int& x : row) x = -x;
    op.psi = ph.MPhas[std::size_t(k - 1)][0];
    ops.push_back(op);
  }
  return ops;
}

// One atom of the reference sum: position, Fourier component S (cell components), magnetic
// phase, Debye-Waller and occupancy, form factor.
struct Ref_Atom {
  Vec3 x{};
  CVec S{};
  double magph = 0.0, biso = 0.0, occ = 1.0, ff = 1.0;
};

// M(H) = sum over atoms and images of p occ exp(-B s2) ff (M_n S) exp(2 pi i (H.(R_n x + t_n)
// + kappa (psi_n + MagPh))), times `scale` (the centre count of a centric phase).
inline CVec Direct_M(const std::vector<Ref_Atom>& atoms, const std::vector<Image_Operator>& ops, const Vec3& H,
                     double s2, double kappa, double p = P_Mag) {
  CVec M{};
  for (const auto& a : atoms) {
    const double amp = p * a.occ * std::exp(-a.biso * s2) * a.ff;
    for (const auto& op : ops) {
      double arg = kappa * (op.psi + a.magph);
      for (int i = 0; i < 3; ++i) {
        double xi = op.t[std::size_t(i)];
        for (int k = 0; k < 3; ++k) xi += op.R[std::size_t(i)][std::size_t(k)] * double(a.x[std::size_t(k)]);
        arg += H[std::size_t(i)] * xi;
      }
      const std::complex<double> e = std::polar(1.0, 2.0 * Pi * arg);
      for (int i = 0; i < 3; ++i) {
        std::complex<double> m = 0.0;
        for (int k = 0; k < 3; ++k) m += double(op.M[std::size_t(i)][std::size_t(k)]) * a.S[std::size_t(k)];
        M[std::size_t(i)] += amp * m * e;
      }
    }
  }
  return M;
}

// |M_perp|^2 = |M|^2 - |e.M|^2 in Cartesian axes of the phase's cell (M along the unit cell
// vectors); only_real keeps the real part of M.
inline double Perp_Square(int phase, const CVec& M, const Vec3& H, bool only_real = false) {
  const auto& cell = Phase(phase).Phase_Cell_Record;
  std::array<std::complex<double>, 3> mc{};
  for (int i = 0; i < 3; ++i) {
    const std::complex<double> m = only_real ? std::complex<double>(M[std::size_t(i)].real(), 0.0) : M[std::size_t(i)];
    for (int r = 0; r < 3; ++r)
      mc[std::size_t(r)] += m * double(cell.Cr_Orth_cel[std::size_t(r)][std::size_t(i)]) / double(cell.Cell_Lengths[std::size_t(i)]);
  }
  std::array<double, 3> e{};
  double norm = 0.0;
  for (int r = 0; r < 3; ++r) {
    for (int i = 0; i < 3; ++i) e[std::size_t(r)] += double(cell.Orth_Cr_cel[std::size_t(i)][std::size_t(r)]) * H[std::size_t(i)];
    norm += e[std::size_t(r)] * e[std::size_t(r)];
  }
  std::complex<double> em = 0.0;
  double m2 = 0.0;
  for (int r = 0; r < 3; ++r) {
    e[std::size_t(r)] /= std::sqrt(norm);
    em += e[std::size_t(r)] * mc[std::size_t(r)];
    m2 += std::norm(mc[std::size_t(r)]);
  }
  return m2 - std::norm(em);
}

// A run stop seen by the tests: the stop service throws with its text instead of ending the
// process.
struct Run_Stopped : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct Stop_Catcher {
  Stop_Catcher() {
    Run_IO::Stop_Form = [](std::string_view text, int flag) {
      if (flag != 0) throw Run_Stopped(std::string(text));
    };
  }
  ~Stop_Catcher() { Run_IO::Stop_Form = nullptr; }
};

// A fresh job whose point arrays have the second column the annealing table uses.
inline void Fresh_Magnetic_Job() {
  Fresh_Job();
  Run_Dimensions::NPATT = 2;
  Run_Dimensions::Allocate_Arrays();
  for (int n = 1; n <= 3; ++n) SF::Moments_Ready[std::size_t(n - 1)] = 0;
  Magnetic_Species(1, {0.5f, 10.0f, 0.3f, 3.0f, 0.0f, 0.0f, 0.2f});
}

}  // namespace mag_test
