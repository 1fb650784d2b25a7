// The magnetic results of one phase in the cycle listing, as the cycle's shifts left them:
// domain populations, the moment parameters, occupancies and moments from symmetry modes, and
// the closing summary.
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

// Turns the moments left by the cycle's shifts into listing lines and stored tables for one phase.
// Write_Magnetic_Results copies the applied cell and model into a Call, then runs one of two atom
// loops: moments summed from mode amplitudes, or per-atom lines written by the support module.
// Both loops advance the counter m in the Call, which indexes the stored moments and the
// occupancies. The closing summary takes that count and the occupancies, so it has to come after
// the loop. Full listings go to Out_Unit and last-call results to Sum_Unit.
constexpr int First_Amplitude_Slot = 97;  // phase slot of amplitude k: 97 + k

// Value, parameter number and multiplier of amplitude k of the phase (from 1) before the
// phase's profile shifts; parameter -1 when k has no slot.
struct Amplitude {
  float value = 0.0f, mult = 0.0f;
  int code = -1;
};
Amplitude Mode_Amplitude(int phase, int k) {
  const int slot = First_Amplitude_Slot + k;
  if (k < 1 || slot > Engine_Limits::MPAR) return {};
  const auto& a = Least_Squares::Applied_Of_Phase(phase).magnetic;
  // Slots count from 1 and the tables from 0: amplitude 1 is slot 98, held at index 97. A table
  // too short for the index gives the same empty result as an amplitude without a slot.
  const std::size_t i = std::size_t(slot - 1);
  if (i >= a.mode_value.size()) return {};
  return {a.mode_value[i], a.mode_mult[i], a.mode_code[i]};
}

bool Same_Label(const std::string& a, const std::string& b) { return Padded(a, 6) == Padded(b, 6); }

// Occupancy of each atom of the phase from its occupational modes.
std::vector<float> Mode_Occupancies(int phase, int first_atom, int nat) {
  const auto& ph = Phase(phase);
  std::vector<float> occ(std::size_t(std::max(nat, 0)), 0.0f);
  // Occupational amplitudes are numbered after the N_amplitudes first ones and the magnetic ones,
  // so with 2 and 3 of those, mode 1 here is amplitude 6.
  const int before = ph.N_amplitudes + ph.N_magnetic_amplitudes;
  for (int i = 1; i <= nat; ++i) {
    const auto& atom = Atom(first_atom + i);
    // The atom's own occupancy is the starting value and the modes add to it: 0.5 with a mode term
    // of 0.25 and an amplitude of 0.2 gives 0.55. The result is indexed by atom, not by magnetic
    // atom.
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
    // Atoms skipped above do not advance m, so m can fall behind i. Moments and occupancies use m,
    // while mode_occ uses i.
    const int m = ++call.m;
    // The atom's own components are the base to which the modes add, and V gathers the variances
    // from zero.
    std::array<double, 3> M{atom.Slots.Value[5], atom.Slots.Value[6], atom.Slots.Value[7]}, V{};
    for (const auto& line : ph.Magnetic_Modes) {
      if (!Same_Label(line.Atm, atom.Atom_Label)) continue;
      const Amplitude A = Mode_Amplitude(call.phase, ph.N_amplitudes + line.Nm);
      for (int c = 0; c < 3; ++c) {
        // Multiplying by the cell length turns a mode vector given along the cell axes into a
        // component along the unit vector. With Coeff 0.5, length 4 and V 0.25, g is 0.5, so an
        // amplitude of 2 adds 1.0.
        const double g = double(line.Coeff) * call.abc[std::size_t(c)] * line.V[std::size_t(c)];
        M[std::size_t(c)] += A.value * g;
        // An amplitude without a positive parameter number has no diagonal element in RJAC to
        // read, so it adds to the moment but not to its variance.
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
    // The summary reads occupancies by magnetic atom, hence the change of index from i to m here.
    occupancies[std::size_t(m - 1)] = occupational ? mode_occ[std::size_t(i - 1)] : atom.Slots.Value[4];
    const char* layout = "(1X,A,2X,3(2F8.4,1X),2(F8.4,1X))";
    const std::string label = Padded(atom.Atom_Label, 6);
    if (full_listing)
      platform::Write(Out_Unit, layout, label, Mf[0], Sf[0], Mf[1], Sf[1], Mf[2], Sf[2], modulus, sigma);
    if (last_call)
      platform::Write(Sum_Unit, layout, label, Mf[0], Sf[0], Mf[1], Sf[1], Mf[2], Sf[2], modulus, sigma);
  }
}

}  // namespace

// Dividing by the cell lengths gives components along the axes themselves, which cr_orth takes to
// Cartesian ones before the squares are summed. The cell lengths must not be zero. For an
// orthogonal cell with a, b, c on the diagonal of cr_orth, (3, 4, 0) gives 5.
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

void Write_Domain_Populations(int phase) {
  const int index = Phase(phase).Domain_Set_Index;
  // Index 0 means the phase has no domain set, and then not even the title is written.
  if (index == 0) return;
  const auto& set = Magnetic_Domain_Sets(index);
  // The clamp keeps the loops inside the fixed tables whatever count the set holds.
  const int N = std::clamp(set.N_Dom, 0, Max_Magnetic_Domains);
  const auto& applied = Least_Squares::Applied_Of_Phase(phase).magnetic;
  const auto& shift = applied.domain_shift;
  const auto& sigma = applied.domain_sigma;
  if (full_listing) platform::Write(Out_Unit, "(/,/,A,/)", " ==>  MAGNETIC DOMAIN POPULATIONS (value, shift, sigma): ");
  if (last_call) platform::Write(Sum_Unit, "(/,/,A,/)", " ==>  MAGNETIC DOMAIN POPULATIONS (value, sigma): ");
  const char* names[2] = {"      Domain #", " Chir-Domain #"};
  // The second column of populations is listed only for a set with chirality, giving two lines per
  // domain.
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
  const Least_Squares::Applied_Phase& applied = Least_Squares::Applied_Of_Phase(phase);
  const Least_Squares::Applied_Magnetic& a = applied.magnetic;
  MR::Call call;
  call.phase = phase;
  call.nat = nat;
  call.first_atom = first_atom;
  call.spherical = spherical_moments;
  call.abc = a.abc;
  call.cr_orth = a.cr_orth;
  call.orth_cr = a.orth_cr;
  call.cos_angles = a.cos_angles;
  call.model = a.model;
  call.last_slot = a.last_slot;

  Write_Domain_Populations(phase);
  Write_Magnetic_Headers(phase, spherical_moments);

  // Both vectors have one place per atom of the phase. That is enough for occupancies too, since m
  // cannot exceed i.
  std::vector<float> mode_occ(std::size_t(std::max(nat, 0)), 0.0f), occupancies(std::size_t(std::max(nat, 0)), 0.0f);
  if (Job.Symmetry_Modes_Present && ph.N_occupational_amplitudes > 0) mode_occ = Mode_Occupancies(phase, first_atom, nat);

  if (Engine_State::Phase_Kind(ph.Jbt).magnetic_modes && ph.N_magnetic_amplitudes > 0) {
    Moments_From_Modes(call, mode_occ, occupancies);
  } else {
    for (int i = 1; i <= nat; ++i) {
      const auto& atom = Atom(first_atom + i);
      if (atom.N_t == 0 || atom.N_t == 2) continue;
      // The count moves before the call because Write_Atom_Lines stores the occupancy at m - 1.
      ++call.m;
      if (std::size_t(i - 1) < a.shift.size()) {
        call.shift = a.shift[std::size_t(i - 1)];
        call.sigma = a.sigma[std::size_t(i - 1)];
      }
      MR::Write_Atom_Lines(call, i, occupancies);
    }
  }
  // The summary gets the cell from before the shifts, the one the moments were refined in, rather
  // than the phase's present cell.
  Write_Magnetic_Summary(phase, call.m, occupancies, &applied.cell_before);
}

}  // namespace Cycle_Results
