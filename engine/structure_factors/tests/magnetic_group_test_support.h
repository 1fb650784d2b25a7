// Phases whose symmetry is a magnetic space group, read from control-file lines as the phase
// reader reads them, and the central differences the derivative tests compare with.
#pragma once

#include "engine/structure_factors/Magnetic_Group_Structure_Factors.h"
#include "engine/structure_factors/tests/magnetic_test_support.h"
#include "magnetic/QZTV_Magnetic_Symmetry.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace msg_test {

using namespace mag_test;

// The group block of a phase: reduced operators "SYMM op,+1" (or with -1), the centre code,
// the centring and anti-centring vectors.
struct Group_Lines {
  std::vector<std::string> Operators;  // e.g. "x+1/2,y,-z,-1"
  int Centre = 1;
  std::vector<Vec3> Centring, Anti;
};

inline std::vector<std::string> Lines_Of(const Group_Lines& g) {
  std::vector<std::string> lines = {"P_test  number: 1.1  <--Magnetic Space Group (BNS symbol and number)", "N_Clat N_Cent N_Clat N_Ant",
                                    std::to_string(g.Operators.size()) + " " + std::to_string(g.Centre) + " " +
                                        std::to_string(g.Centring.size()) + " " + std::to_string(g.Anti.size())};
  const auto vectors = [&](const char* head, const std::vector<Vec3>& v) {
    if (v.empty()) return;
    lines.push_back(head);
    for (const auto& t : v)
      lines.push_back(std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]));
  };
  vectors("Centring vectors", g.Centring);
  vectors("Anti-Centring vectors", g.Anti);
  for (const auto& op : g.Operators) lines.push_back("SYMM " + op);
  return lines;
}

// Phase n as a magnetic-group phase (Jbt 10 or -10, Isy 2) of nat atoms: the group read from
// its lines, Cen the group's centre code, the amplitude factor its centre code times its
// lattice and anti-centring translations, the cell in pattern 1 and its Cartesian frame.
inline void Group_Phase(int n, const Group_Lines& lines, int jbt, int nat, const Vec3& lengths = {4.0f, 5.0f, 6.0f},
                        const Vec3& angles = {90.0f, 90.0f, 90.0f}) {
  Phase(n) = Engine_State::Phase_Record{};
  auto& ph = Phase(n);
  auto& g = ph.Phase_Magnetic_Group;
  const auto text = Lines_Of(lines);
  QZTV_Magnetic_Symmetry::Read_Magnetic_Group_PCR(text, 1, int(text.size()), g, "PCR");
  ASSERT_FALSE(QZTV_Magnetic_Symmetry::Magnetic_Symmetry_Error_Flag) << QZTV_Magnetic_Symmetry::Magnetic_Symmetry_Error_Message;
  ph.Jbt = jbt;
  ph.Isy = 2;
  ph.Nat = nat;
  ph.Cen = g.Centre_Code;
  ph.Lattice_Mult = float(g.Centre_Code * (g.Lattice_Point_Count + g.Anti_Translation_Count));
  ph.Lattice_Mult_Sq = int(ph.Lattice_Mult * ph.Lattice_Mult);
  QZTV_Cell_Metrics::Set_Cell_Record(lengths, angles, ph.Phase_Cell_Record, "A");
  ph.Phase_Orth_Cr = ph.Phase_Cell_Record.Orth_Cr_cel;
  Phase_Pattern(n, 1).Phase_Pattern_Cell = {lengths[0], lengths[1], lengths[2], angles[0], angles[1], angles[2]};
  SF::Moments_Ready[std::size_t(n - 1)] = 0;
  Job.Atom_Tables_Ready[std::size_t(n - 1)] = 0;
}

// The group lines of the kept operators of phase `from` (built by Set_Phase): reduced
// operators with the proper part of each rotation acting on the moments, its centre and
// centring vectors.
inline Group_Lines Lines_Of_Phase(int from) {
  Group_Lines g;
  const auto& ph = Phase(from);
  for (int k = 1; k <= ph.Nsym; ++k) {
    Mat3I R;
    Vec3 t;
    SF::Phase_Operator(from, k, R, t);
    g.Operators.push_back(QZTV_Symmetry::Symop_To_Text(R, t) + ",+1");
  }
  g.Centre = ph.Cen;
  const auto& c = ph.Phase_Space_Group.Centring_Vectors;
  for (std::size_t i = 1; i < c.size(); ++i) g.Centring.push_back(c[i]);
  return g;
}

// Atom g of a magnetic-group phase: position, moment slots 6-8, Biso, Occ, N_t, nuclear
// species 2 and magnetic species 1.
inline void Group_Atom(int g, const Vec3& x, const Vec3& moment, float biso = 0.0f, float occ = 1.0f, int n_t = 1,
                       const std::array<float, 6>& beta = {}) {
  Atom_Spec a;
  a.x = x;
  a.biso = biso;
  a.occ = occ;
  a.n_t = n_t;
  a.beta = beta;
  a.label = "At" + std::to_string(g);
  a.species = 2;
  Set_Atom(g, a);
  for (int c = 0; c < 3; ++c) Atom(g).Slots.Value[std::size_t(5 + c)] = moment[std::size_t(c)];
  Engine_State::Atom_Species(g)[0][1] = 1;
}

// A fresh job with a neutron species 2 (scattering length in f') and a magnetic form factor,
// species 1, that falls with s2.
inline void Fresh_Group_Job(float b = 0.945f, float fpp = 0.0f) {
  Fresh_Magnetic_Job();
  Set_Species(2, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 0.0f, b, fpp);
  Magnetic_Species(1, {0.6f, 8.0f, 0.3f, 2.0f, 0.0f, 0.0f, 0.1f});
}

// Both results of a call at reflection 1 of pattern 1 with contribution code `code`.
struct Results {
  float Nuclear = 0.0f, Magnetic = 0.0f;
};
using Member = void (*)(SF::Strfac_Arguments&, float&, float&, const SF::Magnetic_Options&);
inline Results Call(Member member, SF::Strfac_Arguments args, int code, const SF::Magnetic_Options& opt = {}) {
  Run_Dimensions::IHKL(1, 1) = code;
  Results r;
  member(args, r.Nuclear, r.Magnetic, opt);
  return r;
}

// The central difference of F2 nuclear + F2 magnetic by a value the caller varies; `reset`
// clears the per-cycle tables before each evaluation.
inline double Central(const std::function<Results()>& call, float& value, float step, const std::function<void()>& reset) {
  const float keep = value;
  value = keep + step;
  reset();
  const Results up = call();
  value = keep - step;
  reset();
  const Results down = call();
  value = keep;
  reset();
  return ((double(up.Nuclear) + up.Magnetic) - (double(down.Nuclear) + down.Magnetic)) / (2.0 * double(step));
}

}  // namespace msg_test
