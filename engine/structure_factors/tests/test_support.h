// Small jobs for the structure-factor tests: one pattern, phases built from a space-group
// symbol and a cell, atoms placed by hand, species given by their coefficients; and the
// reference every nuclear test compares with: the structure factor summed directly over every
// image of every atom under the group's full operator list.
#pragma once

#include "crystal/QZTV_Cell_Metrics.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Species_Form_Factor_Arrays.h"
#include "engine/structure_factors/Structure_Factors.h"
#include "symmetry/QZTV_Symmetry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <vector>

namespace sf_test {

namespace SF = Structure_Factors;
using Engine_State::Atom;
using Engine_State::Job;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using Vec3 = std::array<float, 3>;

inline constexpr double Pi = 3.14159265358979323846;

// Published X-ray coefficients (International Tables for Crystallography, Vol. C, Table
// 6.1.1.4): a1 b1 a2 b2 a3 b3 a4 b4 c.
inline constexpr std::array<float, 9> Na_Plus = {3.2565f, 2.6671f, 3.9362f, 6.1153f, 1.3998f, 0.2001f, 1.0032f, 14.039f, 0.404f};
inline constexpr std::array<float, 9> Cl_Minus = {18.2915f, 0.0066f, 7.2084f, 1.1717f, 6.5337f, 19.5424f, 2.3386f, 60.4486f, -16.378f};
inline constexpr std::array<float, 9> Cs_Plus = {20.3524f, 3.552f, 19.1278f, 0.3086f, 10.2821f, 23.7128f, 0.9615f, 59.4565f, 3.2791f};
// A unit scatterer given as a species: c = 1.
inline constexpr std::array<float, 9> Unit_Factor = {0, 0, 0, 0, 0, 0, 0, 0, 1.0f};

// A fresh job: small global arrays, every record cleared, no species.
inline void Fresh_Job(int max_param = 60) {
  Run_Dimensions::MaxPARAM = max_param;
  Run_Dimensions::MaxPOINT = 200;
  Run_Dimensions::MaxREFLX = 100;
  Run_Dimensions::MaxOVERL = 20;
  Run_Dimensions::NPATT = 1;
  Run_Dimensions::Allocate_Arrays();
  Job = Engine_State::Job_Record{};
  // A phase or pattern slot that a test numbers moves one for one with its parameter, as a
  // decoded codeword of multiplier 1 has it.
  for (int n = 1; n <= 3; ++n) {
    Phase(n) = Engine_State::Phase_Record{};
    Phase_Pattern(n, 1) = Engine_State::Phase_Pattern_Record{};
    Phase_Pattern(n, 1).Slots.Mult.fill(1.0f);
  }
  Engine_State::Pattern(1).Global.Mult.fill(1.0f);
  for (int g = 1; g <= 40; ++g) Atom(g) = Engine_State::Atom_Record{};
  Engine_State::Clear_Species_Form_Factor_Arrays();
  Engine_State::Atom_Species.fill({});
}

// Species k of pattern 1: a1 b1 .. a4 b4 c, Z, f', f''.
inline void Set_Species(int k, const std::array<float, 9>& coeff, float z = 0.0f, float fp = 0.0f, float fpp = 0.0f) {
  auto& s = Engine_State::Species_Form_Factors(1);
  for (int i = 0; i < 9; ++i) s.Species_Values[std::size_t(k - 1)][std::size_t(i)] = coeff[std::size_t(i)];
  s.Species_Values[std::size_t(k - 1)][10] = z;
  s.Species_Fp[std::size_t(k - 1)] = fp;
  s.Species_Fpp[std::size_t(k - 1)] = fpp;
  s.Species_Count = std::max(s.Species_Count, k);
}

// The scattering factor of species k at s2 from its coefficients (X-rays), written out.
inline double Species_F(int k, double s2) {
  const auto& s = Engine_State::Species_Form_Factors(1);
  const auto& c = s.Species_Values[std::size_t(k - 1)];
  double f = s.Species_Fp[std::size_t(k - 1)] + c[8];
  for (int i = 0; i < 4; ++i) f += c[std::size_t(2 * i)] * std::exp(-c[std::size_t(2 * i + 1)] * s2);
  return f;
}

// Phase n from a space-group symbol and a cell: the kept operator list as the symmetry reader
// keeps it (centring copies dropped; for a centre at the origin only the proper half), Cen,
// and the lattice multiplier; with `first_atom` atoms before it.
inline void Set_Phase(int n, const std::string& symbol, const Vec3& lengths = {5.0f, 6.0f, 7.0f},
                      const Vec3& angles = {90.0f, 90.0f, 90.0f}) {
  auto& ph = Phase(n);
  auto& spg = ph.Phase_Space_Group;
  QZTV_Symmetry::Set_SpaceGroup(symbol, spg);
  ASSERT_FALSE(QZTV_Symmetry::Symmetry_Error) << symbol;
  ASSERT_EQ(int(spg.Operators.size()), spg.Multiplicity);
  ph.Cen = std::max(1, spg.Centro_Code);
  const int lattice = spg.Lattice_Count;
  ph.Lattice_Mult = float(lattice * ph.Cen);
  ph.Lattice_Mult_Sq = (lattice * ph.Cen) * (lattice * ph.Cen);
  const bool hexagonal = spg.Hexagonal_Axes || spg.Crystal_System == "Trigonal" || spg.Crystal_System == "Hexagonal";
  int kept = 0;
  std::vector<std::pair<int, Vec3>> list;
  for (const auto& op : spg.Operators) {
    int index = 0;
    QZTV_Symmetry::Get_Rotation_Index(op.Rotation, hexagonal ? 25 : 1, hexagonal ? 36 : 24, index);
    ASSERT_NE(index, 0);
    if (ph.Cen == 2 && index < 0) continue;
    bool copy = false;
    for (const auto& [i, t] : list) {
      if (i != index) continue;
      for (int c = 1; c < lattice && !copy; ++c) {
        float d = 0.0f;
        for (int x = 0; x < 3; ++x) {
          float v = t[std::size_t(x)] + spg.Centring_Vectors[std::size_t(c)][std::size_t(x)];
          v -= std::floor(v);
          float u = op.Translation[std::size_t(x)] - std::floor(op.Translation[std::size_t(x)]);
          float diff = std::abs(v - u);
          d += std::min(diff, 1.0f - diff);
        }
        if (d < 1e-4f) copy = true;
      }
    }
    if (copy) continue;
    list.push_back({index, op.Translation});
    ph.Sym_Rot_Index[std::size_t(kept)] = index;
    ph.Sym_Trans[std::size_t(kept)] = op.Translation;
    ++kept;
  }
  ASSERT_EQ(kept * lattice * ph.Cen, spg.Multiplicity) << symbol;
  ph.Nsym = kept;
  QZTV_Cell_Metrics::Set_Cell_Record(lengths, angles, ph.Phase_Cell_Record, "A");
}

struct Atom_Spec {
  Vec3 x{};
  float biso = 0.0f;
  float occ = 1.0f;
  int species = 1;  // negative: an object of that species; 0 a unit scatterer
  std::array<float, 6> beta{};
  int n_t = 0;
  std::string typ = "";
  std::string label = "";
};

// Atom g: its slots and species.
inline void Set_Atom(int g, const Atom_Spec& a) {
  auto& at = Atom(g);
  at = Engine_State::Atom_Record{};
  for (int i = 0; i < 3; ++i) at.Slots.Value[std::size_t(i)] = a.x[std::size_t(i)];
  at.Slots.Value[3] = a.biso;
  at.Slots.Value[4] = a.occ;
  for (int i = 0; i < 6; ++i) at.Slots.Value[std::size_t(12 + i)] = a.beta[std::size_t(i)];
  at.N_t = a.n_t;
  at.Typ = a.typ;
  at.Atom_Label = a.label.empty() ? "A" + std::to_string(g) : a.label;
  Engine_State::Atom_Species(g)[0][0] = a.species;
}

// s^2 = (sin theta / lambda)^2 = |h|^2 / 4 in the phase's reciprocal metric.
inline float S2_Of(int phase, const Vec3& h) {
  const auto& gr = Phase(phase).Phase_Cell_Record.GR;
  double q = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) q += h[std::size_t(i)] * gr[std::size_t(i)][std::size_t(j)] * h[std::size_t(j)];
  return float(q / 4.0);
}

// The per-atom factor that the direct sum uses: f occ exp(-B s^2) and f'' occ exp(-B s^2)
// for an ordinary atom; a callback for objects (complex factor at the turned reflection).
using Object_Factor = std::function<std::complex<double>(int atom, const Vec3& h_s)>;

// F(h) summed over every image of every atom of the phase under the full operator list.
inline std::complex<double> Direct_F(int phase, int first_atom, const Vec3& h, const Object_Factor& object = nullptr) {
  const auto& ph = Phase(phase);
  const double s2 = S2_Of(phase, h);
  std::complex<double> F{};
  for (int j = 1; j <= ph.Nat; ++j) {
    const int g = first_atom + j;
    const auto& v = Atom(g).Slots.Value;
    const int n = Engine_State::Atom_Species(g)[0][0];
    const auto& s = Engine_State::Species_Form_Factors(1);
    double f = 1.0, fpp = 0.0;
    if (n > 0) {
      f = Species_F(n, s2);
      fpp = s.Species_Fpp[std::size_t(n - 1)];
    }
    const double dw = std::exp(-double(v[3]) * s2) * v[4];
    const std::complex<double> fa(f * dw, fpp * dw);
    for (const auto& op : ph.Phase_Space_Group.Operators) {
      Vec3 hs{};
      for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) hs[std::size_t(c)] += h[std::size_t(r)] * float(op.Rotation[std::size_t(r)][std::size_t(c)]);
      const double* b = nullptr;
      std::array<double, 6> beta{};
      for (int i = 0; i < 6; ++i) beta[std::size_t(i)] = v[std::size_t(12 + i)];
      b = beta.data();
      const double arg = b[0] * hs[0] * hs[0] + b[1] * hs[1] * hs[1] + b[2] * hs[2] * hs[2] + 2 * b[3] * hs[0] * hs[1] +
                         2 * b[4] * hs[0] * hs[2] + 2 * b[5] * hs[1] * hs[2];
      double phase_angle = 0.0;
      for (int i = 0; i < 3; ++i) {
        double xi = op.Translation[std::size_t(i)];
        for (int k = 0; k < 3; ++k) xi += op.Rotation[std::size_t(i)][std::size_t(k)] * double(v[std::size_t(k)]);
        phase_angle += h[std::size_t(i)] * xi;
      }
      std::complex<double> term = fa * std::exp(-arg) * std::polar(1.0, 2.0 * Pi * phase_angle);
      if (n < 0 && object) term *= object(g, hs);
      F += term;
    }
  }
  return F;
}

// The ten arguments for reflection r = 1 of pattern 1.
inline SF::Strfac_Arguments Args(int phase, int first_atom, const Vec3& h) {
  SF::Strfac_Arguments a;
  a.Pattern = 1;
  a.Reflection = 1;
  a.Phase = phase;
  a.Nsym = Phase(phase).Nsym;
  a.Nat = Phase(phase).Nat;
  a.First_Atom = first_atom;
  a.Cen = Phase(phase).Cen;
  a.H = h;
  a.S2 = S2_Of(phase, h);
  return a;
}

// Refines slot `slot` of atom g as parameter p (multiplier m).
inline void Refine_Atom_Slot(int g, int slot, int p, float m = 1.0f) {
  Atom(g).Slots.Lcode[std::size_t(slot - 1)] = p;
  Atom(g).Slots.Mult[std::size_t(slot - 1)] = m;
  Job.N_Refined_Par = std::max(Job.N_Refined_Par, p);
}

inline void Clear_Deriv() {
  for (int p = 1; p <= Run_Dimensions::MaxPARAM; ++p) Run_Dimensions::DERIV(p) = 0.0f;
}

// Central difference of the member's F2 with respect to a float the caller varies.
inline double Central_Difference(const std::function<float()>& f2, float& value, float step) {
  const float keep = value;
  value = keep + step;
  const double up = f2();
  value = keep - step;
  const double down = f2();
  value = keep;
  return (up - down) / (2.0 * double(step));
}

}  // namespace sf_test
