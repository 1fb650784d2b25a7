// The magnetic results of one phase in the cycle listing: domain populations, the shift and
// repair loop of the moment parameters with the perpendicularity of the real and imaginary
// parts, positions, occupancies and moments from symmetry modes, and the closing summary.
#include "engine/results/Magnetic_Results.h"
#include "engine/results/Magnetic_Results_Support.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/results/Cycle_Results.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Phase_Kinds.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace Cycle_Results {

namespace {

using namespace Engine_State;
using QZTV_Strings::Padded;
namespace MR = Magnetic_Results_Support;
using MR::Vec3;

constexpr int First_Amplitude_Slot = 97;  // phase slot of amplitude k: 97 + k

// Value, parameter number and multiplier of amplitude k of the phase (from 1); parameter -1
// when k has no slot.
struct Amplitude {
  float value = 0.0f, mult = 0.0f;
  int code = -1;
};
Amplitude Mode_Amplitude(int phase, int k) {
  const int slot = First_Amplitude_Slot + k;
  if (k < 1 || slot > Engine_Limits::MPAR) return {};
  const auto& s = Phase_Pattern(phase, 1).Slots;
  const std::size_t i = std::size_t(slot - 1);
  return {s.Value[i], s.Mult[i], s.Lcode[i]};
}

bool Same_Label(const std::string& a, const std::string& b) { return Padded(a, 6) == Padded(b, 6); }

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
      const float a = Mode_Amplitude(j, line.Nm).value;
      for (int c = 0; c < 3; ++c) d.x[std::size_t(c)] += a * line.Coeff * line.V[std::size_t(c)];
    }
    list.push_back(d);
  }
  return list;
}

// Occupancy of each atom of the phase from its occupational modes.
std::vector<float> Mode_Occupancies(int phase, int first_atom, int nat) {
  const auto& ph = Phase(phase);
  std::vector<float> occ(std::size_t(std::max(nat, 0)), 0.0f);
  const int before = ph.N_amplitudes + ph.N_magnetic_amplitudes;
  for (int i = 1; i <= nat; ++i) {
    const auto& atom = Atom(first_atom + i);
    float o = atom.Slots.Value[4];
    for (const auto& line : ph.Scalar_Modes)
      if (Same_Label(line.Atm, atom.Atom_Label)) o += line.Occ_funct * Mode_Amplitude(phase, before + line.Nm).value;
    occ[std::size_t(i - 1)] = o;
  }
  return occ;
}

// The moments of a Jbt -6 phase built from its magnetic-mode amplitudes, with their listing.
void Moments_From_Modes(MR::Call& call, const std::vector<float>& mode_occ, std::vector<float>& occupancies) {
  const auto& ph = Phase(call.phase);
  const bool occupational = ph.N_occupational_amplitudes > 0;
  for (int i = 1; i <= call.nat; ++i) {
    const auto& atom = Atom(call.first_atom + i);
    if (atom.N_t != 1 && atom.N_t != 3) continue;
    const int m = ++call.m;
    std::array<double, 3> M{atom.Slots.Value[5], atom.Slots.Value[6], atom.Slots.Value[7]}, V{};
    for (const auto& line : ph.Magnetic_Modes) {
      if (!Same_Label(line.Atm, atom.Atom_Label)) continue;
      const Amplitude A = Mode_Amplitude(call.phase, ph.N_amplitudes + line.Nm);
      for (int c = 0; c < 3; ++c) {
        const double g = double(line.Coeff) * call.abc[std::size_t(c)] * line.V[std::size_t(c)];
        M[std::size_t(c)] += A.value * g;
        if (A.code > 0) V[std::size_t(c)] += g * g * std::fabs(A.mult) * Run_Dimensions::RJAC(A.code, A.code);
      }
    }
    Vec3 Mf{}, Sf{};
    for (int c = 0; c < 3; ++c) {
      Mf[std::size_t(c)] = float(M[std::size_t(c)]);
      Sf[std::size_t(c)] = float(std::sqrt(std::fabs(V[std::size_t(c)])));
    }
    const float modulus = Moment_Modulus(call.cr_orth, call.abc, Mf);
    const float sigma = Moment_Modulus(call.cr_orth, call.abc, Sf);
    MR::Store_Moment(call, m, Mf, Sf);
    occupancies[std::size_t(m - 1)] = occupational ? mode_occ[std::size_t(i - 1)] : atom.Slots.Value[4];
    const char* layout = "(1X,A,2X,3(2F8.4,1X),2(F8.4,1X))";
    const std::string label = Padded(atom.Atom_Label, 6);
    if (full_listing)
      platform::Write(Out_Unit, layout, label, Mf[0], Sf[0], Mf[1], Sf[1], Mf[2], Sf[2], modulus, sigma);
    if (last_call)
      platform::Write(Sum_Unit, layout, label, Mf[0], Sf[0], Mf[1], Sf[1], Mf[2], Sf[2], modulus, sigma);
  }
}

// The shift and repair of the magnetic slots 6..last of one atom.
void Shift_Magnetic_Slots(MR::Call& call, Atom_Record& atom) {
  const auto& ph = Phase(call.phase);
  auto& v = atom.Slots.Value;
  const float R_at = Refinement_Controls.R_at;
  for (int k = 6; k <= call.last_slot; ++k) {
    const std::size_t s = std::size_t(k - 1);
    const int n = atom.Slots.Lcode[s];
    const float mult = atom.Slots.Mult[s];
    if (n == 0) {
      call.shift[std::size_t(k)] = call.sigma[std::size_t(k)] = 0.0f;
      continue;
    }
    const float sigma = std::fabs(mult * std::sqrt(std::fabs(Run_Dimensions::RJAC(n, n))));
    const float shift = mult * R_at * Run_Dimensions::VX(n);
    call.sigma[std::size_t(k)] = sigma;
    call.shift[std::size_t(k)] = shift;
    Add_Shift(v[s], shift, mult, n);
    bool phase_rule = true;
    if (ph.Hel == 2) {
      // Helix lengths stay away from zero; a length is positive once repaired.
      if (std::fabs(v[5]) < 1.0e-4f) v[5] = 1.0e-4f;
      if (std::fabs(v[6]) < 1.0e-4f) v[6] = 1.0e-4f;
      if (k == 8 || k == 9 || k == 10) v[s] = Angle_Remainder(v[s]);
      phase_rule = false;
    } else {
      if (call.spherical && k > 6 && k != 9 && k != 12) v[s] = Angle_Remainder(v[s]);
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
void Perpendicular_Parts(const MR::Call& call, Atom_Record& atom) {
  const auto& ph = Phase(call.phase);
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
    const float ca = call.cos_angles[0], cb = call.cos_angles[1], cg = call.cos_angles[2];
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

}  // namespace

float Angle_Remainder(float degrees) { return std::fmod(degrees, 360.0f); }

float Moment_Modulus(const QZTV_Cell_Metrics::Mat3& cr_orth, const QZTV_Cell_Metrics::Vec3& abc,
                     const QZTV_Cell_Metrics::Vec3& components) {
  double sum = 0.0;
  for (int i = 0; i < 3; ++i) {
    double x = 0.0;
    for (int j = 0; j < 3; ++j)
      x += double(cr_orth[std::size_t(i)][std::size_t(j)]) * (components[std::size_t(j)] / abc[std::size_t(j)]);
    sum += x * x;
  }
  return float(std::sqrt(sum));
}

Magnetic_Model Choose_Magnetic_Model(int phase, bool spherical_moments) {
  const auto& ph = Phase(phase);
  if (Engine_State::Phase_Kind(ph.Jbt).conical_spiral) return Magnetic_Model::Conical;
  if (ph.Hel == 2) return Magnetic_Model::Helix;
  if (std::abs(ph.Jbt) == 1 && ph.Isy == -2) return Magnetic_Model::Basis_Functions;
  if (spherical_moments) return Magnetic_Model::Spherical;
  return Magnetic_Model::Components;
}

void Shift_Domain_Populations(int phase) {
  const int index = Phase(phase).Domain_Set_Index;
  if (index == 0) return;
  auto& set = Magnetic_Domain_Sets(index);
  const int N = std::clamp(set.N_Dom, 0, Max_Magnetic_Domains);
  std::array<std::array<float, 2>, Max_Magnetic_Domains> shift{}, sigma{};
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
  if (full_listing) platform::Write(Out_Unit, "(/,/,A,/)", " ==>  MAGNETIC DOMAIN POPULATIONS (value, shift, sigma): ");
  if (last_call) platform::Write(Sum_Unit, "(/,/,A,/)", " ==>  MAGNETIC DOMAIN POPULATIONS (value, sigma): ");
  const char* names[2] = {"      Domain #", " Chir-Domain #"};
  const int kinds = set.Chirality ? 2 : 1;
  if (full_listing) {
    for (int i = 0; i < N; ++i)
      for (int j = 0; j < kinds; ++j)
        platform::Write(Out_Unit, "(A,I2,A,3F12.5)", names[j], i + 1, " Pop:", set.Pop_Value[std::size_t(i)][std::size_t(j)],
                        shift[std::size_t(i)][std::size_t(j)], sigma[std::size_t(i)][std::size_t(j)]);
    platform::Write(Out_Unit, "(A)", " ");
  }
  if (last_call) {
    for (int i = 0; i < N; ++i)
      for (int j = 0; j < kinds; ++j)
        platform::Write(Sum_Unit, "(A,I2,A,2F12.5)", names[j], i + 1, " Pop:", set.Pop_Value[std::size_t(i)][std::size_t(j)],
                        sigma[std::size_t(i)][std::size_t(j)]);
    platform::Write(Sum_Unit, "(A)", " ");
  }
}

void Write_Magnetic_Results(int nat, int phase, int first_atom, bool spherical_moments) {
  const auto& ph = Phase(phase);
  MR::Call call;
  call.phase = phase;
  call.nat = nat;
  call.first_atom = first_atom;
  call.spherical = spherical_moments;
  call.abc = ph.Phase_Cell_Record.Cell_Lengths;
  call.cr_orth = ph.Phase_Cell_Record.Cr_Orth_cel;
  call.orth_cr = ph.Phase_Cell_Record.Orth_Cr_cel;
  call.cos_angles = Cell_Angle_Cosines(phase);
  call.model = Choose_Magnetic_Model(phase, spherical_moments);
  call.last_slot = (call.model == Magnetic_Model::Conical || ph.Isy == -2) ? 15 : 12;

  Shift_Domain_Populations(phase);
  Write_Magnetic_Headers(phase, spherical_moments);

  std::vector<float> mode_occ(std::size_t(std::max(nat, 0)), 0.0f), occupancies(std::size_t(std::max(nat, 0)), 0.0f);
  std::vector<Displaced_Atom> linked;
  bool has_link = false;
  if (Job.Symmetry_Modes_Present) {
    if (const int j = Linked_Mode_Phase(phase); j != 0) {
      linked = Displaced_Positions(j);
      has_link = true;
    }
    if (ph.N_occupational_amplitudes > 0) mode_occ = Mode_Occupancies(phase, first_atom, nat);
  }

  if (Engine_State::Phase_Kind(ph.Jbt).magnetic_modes && ph.N_magnetic_amplitudes > 0) {
    Moments_From_Modes(call, mode_occ, occupancies);
  } else {
    for (int i = 1; i <= nat; ++i) {
      auto& atom = Atom(first_atom + i);
      if (atom.N_t == 0 || atom.N_t == 2) continue;
      ++call.m;
      if (has_link)
        for (const auto& d : linked)
          if (Same_Label(d.label, atom.Atom_Label)) {
            for (int c = 0; c < 3; ++c) atom.Slots.Value[std::size_t(c)] = d.x[std::size_t(c)];
            break;
          }
      Shift_Magnetic_Slots(call, atom);
      if (ph.Hel == 1 && (call.model == Magnetic_Model::Components || call.model == Magnetic_Model::Spherical))
        Perpendicular_Parts(call, atom);
      MR::Write_Atom_Lines(call, i, occupancies);
    }
  }
  Write_Magnetic_Summary(phase, call.m, occupancies);
}

}  // namespace Cycle_Results
