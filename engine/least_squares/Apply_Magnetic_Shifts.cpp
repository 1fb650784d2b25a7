// The shifts of a magnetic phase: the domain populations with their sum rule, the positions a
// linked phase of symmetry modes gives, the moment slots of every magnetic atom with the
// repairs of lengths and angles, and the real and imaginary parts of a Fourier coefficient
// made perpendicular.
#include "engine/least_squares/Apply_Shifts.h"

#include "engine/control_file/Control_File.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Phase_Kinds.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace Least_Squares {

namespace {

using namespace Engine_State;
using QZTV_Strings::Padded;

constexpr int First_Amplitude_Slot = 97;  // phase slot of amplitude k: 97 + k

bool Same_Label(const std::string& a, const std::string& b) { return Padded(a, 6) == Padded(b, 6); }

float Amplitude_Value(int phase, int k) {
  const int slot = First_Amplitude_Slot + k;
  if (k < 1 || slot > Engine_Limits::MPAR) return 0.0f;
  return Phase_Pattern(phase, 1).Slots.Value[std::size_t(slot - 1)];
}

// The earlier mode phase whose distorted structure gives the positions of this magnetic phase:
// the first phase j < d of job code +-6 whose name holds "magph" and j in a field of one
// column (j < 10, then a blank) or two.
int Linked_Mode_Phase(int phase) {
  for (int j = 1; j < phase; ++j) {
    if (std::abs(Phase(j).Jbt) != 6) continue;
    const std::string key = j < 10 ? "magph" + std::to_string(j) + " " : "magph" + std::to_string(j);
    if (Padded(Phase(j).Phase_Name, 164).find(key) != std::string::npos) return j;
  }
  return 0;
}

struct Displaced_Atom {
  std::string label;
  std::array<float, 3> x{};
};

std::vector<Displaced_Atom> Displaced_Positions(int j) {
  std::vector<Displaced_Atom> list;
  const auto& ph = Phase(j);
  int first = 0;
  for (int q = 1; q < j; ++q) first += Phase(q).Nat;
  for (int t = 1; t <= ph.Nat; ++t) {
    const auto& atom = Atom(first + t);
    Displaced_Atom d{atom.Atom_Label, {atom.Slots.Value[0], atom.Slots.Value[1], atom.Slots.Value[2]}};
    for (const auto& line : ph.Vector_Modes) {
      if (!Same_Label(line.Atm, atom.Atom_Label)) continue;
      const float a = Amplitude_Value(j, line.Nm);
      for (int c = 0; c < 3; ++c) d.x[std::size_t(c)] += a * line.Coeff * line.V[std::size_t(c)];
    }
    list.push_back(d);
  }
  return list;
}

// The shift and repair of the magnetic slots 6..last of atom `index` (of the job).  Where the
// phase's atoms carry betas the slots from 13 on are theirs (the crystal-and-magnetic layout of
// a basis-function phase has six coefficients and the betas): they keep the shift of the
// anisotropic block.
void Shift_Magnetic_Slots(int phase, int index, Applied_Magnetic& rec, std::array<float, 16>& shifts,
                          std::array<float, 16>& sigmas) {
  const auto& ph = Phase(phase);
  auto& atom = Atom(index);
  auto& v = atom.Slots.Value;
  const float R_at = Refinement_Controls.R_at;
  const Slot_Range betas = Anisotropic_Slots(phase);
  for (int k = 6; k <= rec.last_slot; ++k) {
    const std::size_t s = std::size_t(k - 1);
    if (betas.Holds(k)) {
      const Atom_Block& owner = Applied_Of_Atom(phase, index).anisotropic;
      shifts[std::size_t(k)] = owner.shift[std::size_t(k)];
      sigmas[std::size_t(k)] = owner.sigma[std::size_t(k)];
      continue;
    }
    const int n = atom.Slots.Lcode[s];
    const float mult = atom.Slots.Mult[s];
    if (n == 0) {
      shifts[std::size_t(k)] = sigmas[std::size_t(k)] = 0.0f;
      continue;
    }
    const float sigma = std::fabs(mult * std::sqrt(std::fabs(Run_Dimensions::RJAC(n, n))));
    const float shift = mult * R_at * Run_Dimensions::VX(n);
    sigmas[std::size_t(k)] = sigma;
    shifts[std::size_t(k)] = shift;
    Add_Shift(v[s], shift, mult, n);
    bool phase_rule = true;
    if (ph.Hel == 2) {
      // Helix lengths stay away from zero; a length is positive once repaired.
      if (std::fabs(v[5]) < 1.0e-4f) v[5] = 1.0e-4f;
      if (std::fabs(v[6]) < 1.0e-4f) v[6] = 1.0e-4f;
      if (k == 8 || k == 9 || k == 10) v[s] = Angle_Remainder(v[s]);
      phase_rule = false;
    } else {
      if (rec.spherical && k > 6 && k != 9 && k != 12) v[s] = Angle_Remainder(v[s]);
      if (ph.Jbt < 0) {
        if (std::fabs(v[5]) < 0.001f) v[5] = 0.001f;
      } else if (ph.Jbt == 5) {
        if (k == 7 || k >= 9) v[s] = Angle_Remainder(v[s]);
        phase_rule = false;
      }
    }
    if (phase_rule && k == 12) v[s] = v[s] - std::trunc(v[s]);
    Book_Parameter(n, mult, v[s], sigma, shift);
  }
}

// The real and imaginary parts of a Fourier coefficient made perpendicular (Hel 1).
void Perpendicular_Parts(int phase, const Applied_Magnetic& rec, Atom_Record& atom) {
  const auto& ph = Phase(phase);
  auto& v = atom.Slots.Value;
  if (std::abs(ph.Isy) == 2) return;
  if (ph.Jbt == -1 && atom.Slots.Lcode[6] != 0) {
    const float rphi = v[6], rtheta = v[7], itheta = v[10];
    if (std::fabs(rtheta - itheta) > 90.0f) {
      v[10] = rtheta + 90.0f;
      v[9] = rphi;
      return;
    }
    using QZTV_Math_General::Cosd_sp;
    using QZTV_Math_General::Sind_sp;
    const double arg = -(double(Cosd_sp(rtheta)) / Sind_sp(rtheta)) * (double(Cosd_sp(itheta)) / Sind_sp(itheta));
    // A polar angle of 0 or 180 makes the cotangent infinite; without a defined product the
    // azimuth is left as it is, otherwise the argument is held inside the arc-cosine's range.
    if (std::isnan(arg)) return;
    v[9] = rphi + QZTV_Math_General::Acosd_sp(float(std::clamp(arg, -1.0, 1.0)));
  } else if (ph.Jbt == 1 && atom.Slots.Lcode[7] != 0) {
    const float ca = rec.cos_angles[0], cb = rec.cos_angles[1], cg = rec.cos_angles[2];
    const float rx = v[5], ry = v[6], rz = v[7], ix = v[8], iy = v[9];
    const float den = rz + cb * rx + ca * ry;
    // No Iz makes the two parts perpendicular when the real part lies in the plane the rule
    // divides by: the value is left as it is.
    if (den == 0.0f) return;
    v[10] = -(ix * rx + iy * ry + cg * (ix * ry + iy * rx) + rz * (cb * ix + ca * iy)) / den;
  }
}

// Cosines of the phase's cell angles as the first refined pattern it contributes to holds
// them; the phase cell's own angles when there is no such pattern.
std::array<float, 3> Cell_Angle_Cosines(int phase) {
  std::array<float, 3> angles = Phase(phase).Phase_Cell_Record.Cell_Angles;
  for (int p = 1; p <= Run_Dimensions::NPATT; ++p) {
    const auto& pp = Phase_Pattern(phase, p);
    if (Pattern(p).Pattern_Flag == 0 || pp.Phase_Contrib == 0) continue;
    angles = {pp.Phase_Pattern_Cell[3], pp.Phase_Pattern_Cell[4], pp.Phase_Pattern_Cell[5]};
    break;
  }
  return {QZTV_Math_General::Cosd_sp(angles[0]), QZTV_Math_General::Cosd_sp(angles[1]),
          QZTV_Math_General::Cosd_sp(angles[2])};
}

void Shift_Domain_Populations(int phase, Applied_Magnetic& rec) {
  const int index = Phase(phase).Domain_Set_Index;
  if (index == 0) return;
  auto& set = Magnetic_Domain_Sets(index);
  const int N = std::clamp(set.N_Dom, 0, Max_Magnetic_Domains);
  auto& shift = rec.domain_shift;
  auto& sigma = rec.domain_sigma;
  for (auto& s : shift) s.fill(0.0f);
  for (auto& s : sigma) s.fill(0.0f);
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < 2; ++j) {
      const int n = int(set.Pop_Lcode[std::size_t(i)][std::size_t(j)]);
      const float m = set.Pop_Mult[std::size_t(i)][std::size_t(j)];
      if (n == 0) continue;
      float& pop = set.Pop_Value[std::size_t(i)][std::size_t(j)];
      sigma[std::size_t(i)][std::size_t(j)] = m * std::sqrt(std::fabs(Run_Dimensions::RJAC(n, n)));
      shift[std::size_t(i)][std::size_t(j)] = m * Refinement_Controls.R_pr * Run_Dimensions::VX(n);
      Add_Shift(pop, shift[std::size_t(i)][std::size_t(j)], m, n);
      Book_Parameter(n, m, pop, sigma[std::size_t(i)][std::size_t(j)], shift[std::size_t(i)][std::size_t(j)]);
    }
  // The populations add up to one: the last one takes what the others leave.  A set without
  // domains has no last population.
  if (N > 0) {
    auto& pop = set.Pop_Value;
    float domains = 0.0f, chiral = 0.0f;
    if (set.Chirality) {
      for (int i = 0; i < N; ++i) domains += pop[std::size_t(i)][0];
      for (int i = 0; i < N - 1; ++i) chiral += pop[std::size_t(i)][1];
      pop[std::size_t(N - 1)][1] = 1.0f - domains - chiral;
    } else {
      for (int i = 0; i < N - 1; ++i) domains += pop[std::size_t(i)][0];
      pop[std::size_t(N - 1)][0] = 1.0f - domains;
    }
  }
}

}  // namespace

void Apply_Magnetic_Shifts(int phase, bool spherical_moments) {
  const auto& ph = Phase(phase);
  const int nat = ph.Nat, first_atom = Control_File::Atom_Offset(phase);
  Applied_Phase& phase_rec = Applied_Of_Phase(phase);
  Applied_Magnetic& rec = phase_rec.magnetic;
  rec.spherical = spherical_moments;
  rec.abc = ph.Phase_Cell_Record.Cell_Lengths;
  rec.cr_orth = ph.Phase_Cell_Record.Cr_Orth_cel;
  rec.orth_cr = ph.Phase_Cell_Record.Orth_Cr_cel;
  rec.cos_angles = Cell_Angle_Cosines(phase);
  rec.model = Choose_Magnetic_Model(phase, rec.spherical);
  rec.last_slot = (rec.model == Magnetic_Model::Conical || ph.Isy == -2) ? 15 : 12;
  const auto& modes = Phase_Pattern(phase, 1).Slots;
  rec.mode_value.assign(modes.Value.begin(), modes.Value.end());
  rec.mode_mult.assign(modes.Mult.begin(), modes.Mult.end());
  rec.mode_code.assign(modes.Lcode.begin(), modes.Lcode.end());
  rec.shift.assign(std::size_t(std::max(nat, 0)), {});
  rec.sigma.assign(std::size_t(std::max(nat, 0)), {});

  Shift_Domain_Populations(phase, rec);
  // Moments built from magnetic-mode amplitudes have no slots of their own to shift.
  if (Phase_Kind(ph.Jbt).magnetic_modes && ph.N_magnetic_amplitudes > 0) return;
  std::vector<Displaced_Atom> linked;
  bool has_link = false;
  if (Job.Symmetry_Modes_Present)
    if (const int j = Linked_Mode_Phase(phase); j != 0) {
      linked = Displaced_Positions(j);
      has_link = true;
    }
  for (int i = 1; i <= nat; ++i) {
    auto& atom = Atom(first_atom + i);
    if (atom.N_t == 0 || atom.N_t == 2) continue;
    if (has_link)
      for (const auto& d : linked)
        if (Same_Label(d.label, atom.Atom_Label)) {
          for (int c = 0; c < 3; ++c) atom.Slots.Value[std::size_t(c)] = d.x[std::size_t(c)];
          break;
        }
    Shift_Magnetic_Slots(phase, first_atom + i, rec, rec.shift[std::size_t(i - 1)], rec.sigma[std::size_t(i - 1)]);
    if (ph.Hel == 1 && (rec.model == Magnetic_Model::Components || rec.model == Magnetic_Model::Spherical))
      Perpendicular_Parts(phase, rec, atom);
  }
}

}  // namespace Least_Squares
